#include "terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ostream>

namespace kz {

namespace {

// The settings to give back, kept where a signal handler can reach them.
termios g_saved{};
volatile std::sig_atomic_t g_raw = 0;

}  // namespace

void restore_terminal() noexcept {
  if (g_raw != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

void wait_for_key(std::ostream& out, bool interactive) {
  static const char kMessage[] = "Press any key to continue";
  if (!interactive) {
    out << kMessage << '\n' << std::flush;
    return;
  }
  winsize size{};
  const int rows = ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
  out << "\x1b[" << rows << ";1H" << kMessage << std::flush;

  const bool have_terminal = ::tcgetattr(STDIN_FILENO, &g_saved) == 0;
  if (have_terminal) {
    termios raw = g_saved;
    g_raw = 1;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Keys pressed before the message don't count: they are discarded in the same call that
    // sets the terminal to read one key, so none pressed after it can be lost.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw = 0;
  }
  out << '\n' << std::flush;
}

}  // namespace kz
