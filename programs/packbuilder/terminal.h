// programs/packbuilder/terminal.h: the pack builder's closing message at a terminal, and the
// terminal given back as it was when a signal ends the wait.
#pragma once
#include <iosfwd>

namespace kzprog {

// The closing message. At a terminal it shows "Press any key to continue" on the bottom line,
// discards keys typed before and waits for one key; otherwise it prints the message and a line
// break and returns at once.
void wait_for_key(std::ostream& out, bool interactive);

// Gives the terminal back the settings it had before wait_for_key, if a signal came during the
// wait; nothing otherwise. Async-signal-safe.
void restore_terminal() noexcept;

}  // namespace kzprog
