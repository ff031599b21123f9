// tests/support/run_program.h: runs a built program in the current directory, with the given text
// as its standard input, and collects what it wrote and how it ended.
#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kz::test {

// The signal a killed program reports: SIGKILL's number, on Windows (which has no signals) too.
inline constexpr int kKillSignal = 9;

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
  long long input_read = 0;  // how far into its standard input the program read
};

// Faults to put on the program, none by default.
struct RunFaults {
  // The largest file the program may write (RLIMIT_FSIZE), in bytes; -1 for no limit. The limit
  // holds for its standard output and error too, which go to files.
  long long file_size_limit = -1;
  // Killed with SIGKILL once this much time has passed, unless it has ended; negative for never.
  std::chrono::microseconds kill_after{-1};
  // Files to take standard output and error in place of the collected text ("/dev/full").
  std::string out_file{};
  std::string err_file{};
};

// A program started and not yet waited for.
class StartedProgram {
 public:
  StartedProgram(int pid, int in_fd, int out_fd, int err_fd, const RunFaults& faults)
      : pid_(pid), in_fd_(in_fd), out_fd_(out_fd), err_fd_(err_fd), faults_(faults) {}
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  int pid() const { return pid_; }
  // Waits for the end (killing it when the faults say so) and collects what it wrote.
  RunResult wait();
  // True once the program has written to its collected standard error.
  bool wrote_to_error() const;

 private:
  int pid_;
  int in_fd_;
  int out_fd_;
  int err_fd_;
  RunFaults faults_;
};

std::unique_ptr<StartedProgram> start_program(const std::string& program,
                                              const std::vector<std::string>& args, const std::string& input,
                                              const RunFaults& faults = {});

// The signals named in NAMES ("INT", "TERM", "HUP", "QUIT") that a test can send a started
// program with interrupt(): all of them on POSIX. Windows has no signals: a console's Ctrl-C event
// stands for them there, sent as SIGINT, and for it this process first takes a console of its own,
// which the programs it starts from then on share; none when no console can be had.
std::vector<int> sendable_signals(const std::vector<std::string>& names);

// Sends SIG, one of sendable_signals(), to the program: on Windows Ctrl-C to every program of the
// console, which this process passes over.
void interrupt(const StartedProgram& program, int sig);

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const RunFaults& faults = {});

// The tree's three programs, as built for the tests, run by run_program(): packbuilder with INPUT
// as its answers, the tools with nothing on their standard input.
inline RunResult packbuilder(const std::vector<std::string>& args, const std::string& input = "",
                             const RunFaults& faults = {}) {
  return run_program(KZ_PACKBUILDER, args, input, faults);
}
inline RunResult dattool(const std::vector<std::string>& args, const RunFaults& faults = {}) {
  return run_program(KZ_DATTOOL, args, "", faults);
}
inline RunResult gsettool(const std::vector<std::string>& args, const RunFaults& faults = {}) {
  return run_program(KZ_GSETTOOL, args, "", faults);
}

}  // namespace kz::test
