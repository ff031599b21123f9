// The pack builder at a terminal: the closing message on the bottom line, keys typed before it
// discarded, and the program ending at the next key.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/fresh_state.h"

namespace {

using Terminal = kz::test::FreshState;

// Reads from the terminal until `text` has appeared or the child has gone quiet for 10 seconds.
bool read_until(int fd, const std::string& text, std::string& seen) {
  while (seen.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST_F(Terminal, WaitsForAKeyPressedAfterTheClosingMessage) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::execl(KZ_PACKBUILDER, KZ_PACKBUILDER, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  std::string seen;
  ASSERT_TRUE(read_until(master, "Filename base? ", seen));
  // The answers, then keys typed ahead of the closing message.
  const std::string typed = "T\n0\n1\n1\n2\nxyz";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  ASSERT_TRUE(read_until(master, "Press any key to continue", seen)) << seen;
  EXPECT_NE(seen.find("VGAGR1: 0 \r\n\r\n\x1b[30;1HPress any key to continue"), std::string::npos)
      << seen;

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the typed-ahead keys must not end the program";

  ASSERT_EQ(::write(master, "k", 1), 1);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(master);
}

}  // namespace
