// programs/common/console_posix.cpp: the programs' console calls on POSIX (console.h).
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "common/console.h"

namespace kzprog::console {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void (*g_clean_up)() noexcept = nullptr;

extern "C" void end_on_signal(int sig) {
  if (g_clean_up != nullptr) g_clean_up();
  ::_exit(128 + sig);
}

// The terminal settings to give back, kept where a signal handler can reach them.
termios g_saved{};
volatile std::sig_atomic_t g_raw = 0;

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void end_program_on_interruption(void (*clean_up)() noexcept) {
  g_clean_up = clean_up;
  struct sigaction action {};
  action.sa_handler = end_on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : kEndingSignals) sigaddset(&action.sa_mask, sig);
  for (int sig : kEndingSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

void use_binary_standard_output() {}

bool standard_input_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }

bool console_of_its_own() { return false; }

int terminal_rows() {
  winsize size{};
  return ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 ? size.ws_row : 24;
}

void wait_for_one_key() {
  const bool have_terminal = ::tcgetattr(STDIN_FILENO, &g_saved) == 0;
  if (have_terminal) {
    termios raw = g_saved;
    g_raw = 1;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Keys pressed before don't count: they are discarded in the same call that sets the
    // terminal to read one key, so none pressed after it can be lost.
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
  }
  char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  if (have_terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_raw = 0;
  }
}

void restore_terminal() noexcept {
  if (g_raw != 0) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
}

int close_standard_output() {
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) return errno;
  return 0;
}

bool standard_output_reader_quit() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return false;
  }
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

}  // namespace kzprog::console
