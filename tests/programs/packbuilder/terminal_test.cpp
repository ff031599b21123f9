// The pack builder at a terminal: the closing message on the bottom line, keys typed before it
// discarded, and the program ending at the next key.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// Waits until the program has set its terminal to read one key (no line editing); false after 10
// seconds. Keys written before then may be discarded with the ones typed ahead.
bool reading_one_key(int master) {
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0) return false;
  bool one_key = false;
  for (int tries = 0; tries < 2000 && !one_key; ++tries) {
    termios now{};
    one_key = ::tcgetattr(terminal, &now) == 0 && (now.c_lflag & ICANON) == 0;
    if (!one_key) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(terminal);
  return one_key;
}

// The child's status once it ends; one still running after 30 seconds is killed, failing the test
// rather than hanging it.
int status_at_end(pid_t pid) {
  int status = 0;
  for (int tries = 0; tries < 6000; ++tries) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << "the program was still running after 30 seconds";
  return status;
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
  EXPECT_NE(seen.find("VGAGR1: 0 \r\n\r\n\x1b[30;1HPress any key to continue"), std::string::npos) << seen;

  ASSERT_TRUE(reading_one_key(master));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the typed-ahead keys must not end the program";

  ASSERT_EQ(::write(master, "k", 1), 1);
  status = status_at_end(pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(master);
}

TEST_F(Terminal, InterruptingTheClosingWaitGivesTheTerminalBackItsLineEditing) {
  struct Case {
    const char* what;
    char key;
    int sig;
  };
  const Case cases[] = {{"Ctrl-C", '\x03', SIGINT}, {"Ctrl-\\", '\x1c', SIGQUIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(KZ_PACKBUILDER, KZ_PACKBUILDER, static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    // The terminal's settings are read through a second handle on its program side.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);
    std::string seen;
    ASSERT_TRUE(read_until(master, "Filename base? ", seen));
    const std::string typed = "T\n0\n1\n1\n2\n";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    ASSERT_TRUE(read_until(master, "Press any key to continue", seen)) << seen;
    // The message is shown before the terminal is set to read one key: wait until it is.
    ASSERT_TRUE(reading_one_key(master));
    termios during{};
    ASSERT_EQ(::tcgetattr(terminal, &during), 0);
    ASSERT_EQ(during.c_lflag & (ICANON | ECHO), 0u);

    ASSERT_EQ(::write(master, &c.key, 1), 1);
    const int status = status_at_end(pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.sig);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    ::close(terminal);
    ::close(master);
  }
}

}  // namespace

#else
// A console to type into: under Wine 8 without a display a console a test makes (AllocConsole)
// takes no input, and a pseudo console (CreatePseudoConsole) is not the standard input of the
// programs started in it, so the closing wait's Windows side (the console's input mode, one key
// event) goes untested there. Ctrl-C is tested through the signal tests of the programs.
TEST(Terminal, WaitsForAKeyPressedAfterTheClosingMessage) {
  GTEST_SKIP() << "Windows has no pseudo-terminal, and under Wine a test has no console to type keys into";
}
TEST(Terminal, InterruptingTheClosingWaitGivesTheTerminalBackItsLineEditing) {
  GTEST_SKIP() << "Windows has no pseudo-terminal, and under Wine a test has no console to type keys into";
}
#endif
