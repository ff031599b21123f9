#include "common/program_exit.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "kz/core/virtual_files.h"

namespace kz {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void (*g_restore)() noexcept = nullptr;

extern "C" void end_on_signal(int sig) {
  remove_temporary_file();
  if (g_restore != nullptr) g_restore();
  ::_exit(128 + sig);
}

// True when standard output is a pipe or socket whose reader has gone.
bool reader_quit() {
  struct stat st {};
  if (::fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
    return false;
  }
  pollfd p{STDOUT_FILENO, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

}  // namespace

void end_cleanly_on_signals(void (*restore)() noexcept) {
  g_restore = restore;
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

int close_standard_streams(const char* program, int status) {
  // The stream is flushed and its descriptor closed, not fclose'd: the standard streams are
  // flushed once more when the program ends, and must not find a closed FILE then.
  std::cerr.tie(nullptr);
  std::cout.flush();
  bool lost = std::cout.bad() || std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) != 0) lost = true;
  int reason = errno;
  if (::close(STDOUT_FILENO) != 0 && errno != EBADF) {
    lost = true;
    reason = errno;
  }
  if (lost && reason != EPIPE && !reader_quit()) {
    std::cerr << program << ": cannot write standard output"
              << (reason != 0 ? std::string(": ") + std::strerror(reason) : std::string()) << '\n';
    status = status == 0 ? 1 : status;
  }
  std::cerr.flush();
  if (std::cerr.bad() || std::ferror(stderr) != 0) status = status == 0 ? 1 : status;
  return status;
}

}  // namespace kz
