/*
 * Shows the closing message, at a terminal on the last row and flushed before the key wait so that
 * it is seen, leaving terminal handling to console.
 */
#include "terminal.h"

#include <ostream>

#include "common/console.h"

namespace kzprog {

void restore_terminal() noexcept { console::restore_terminal(); }

void wait_for_key(std::ostream& out, bool interactive) {
  static const char kMessage[] = "Press any key to continue";
  if (!interactive) {
    out << kMessage << '\n' << std::flush;
    return;
  }
  out << "\x1b[" << console::terminal_rows() << ";1H" << kMessage << std::flush;
  console::wait_for_one_key();
  out << '\n' << std::flush;
}

}  // namespace kzprog
