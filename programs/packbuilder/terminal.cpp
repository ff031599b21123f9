#include "terminal.h"

#include <ostream>

#include "kz/core/platform_console.h"

namespace kzprog {

void restore_terminal() noexcept { kz::platform::restore_terminal(); }

void wait_for_key(std::ostream& out, bool interactive) {
  static const char kMessage[] = "Press any key to continue";
  if (!interactive) {
    out << kMessage << '\n' << std::flush;
    return;
  }
  out << "\x1b[" << kz::platform::terminal_rows() << ";1H" << kMessage << std::flush;
  kz::platform::wait_for_one_key();
  out << '\n' << std::flush;
}

}  // namespace kzprog
