/*
 * Starts a program by fork and exec with its three standard streams on files, then waits for it
 * and turns its status and output into a result. Since files and not pipes carry the text, a
 * program with much output never blocks for want of a reader. The descriptors opened at the start
 * stay with the started program's object until its wait closes them, so wait may be called only
 * once.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace kz::test {

namespace {

// An unlinked temporary file, open for reading and writing, not inherited by other programs
// started meanwhile.
int scratch_fd() {
  char name[] = "/tmp/kz-run-XXXXXX";
  // The close-on-exec flag does not carry over to the copies dup2 makes, so the program keeps just
  // its three standard streams.
  const int fd = ::mkostemp(name, O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::unlink(name);
  return fd;
}

std::string slurp(int fd) {
  // The program's writes moved the shared file offset to the end, hence the rewind before reading.
  std::string text;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  ssize_t n = 0;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return text;
}

}  // namespace

std::unique_ptr<StartedProgram> start_program(const std::string& program,
                                              const std::vector<std::string>& args, const std::string& input,
                                              const RunFaults& faults) {
  const int in_fd = scratch_fd();
  if (::write(in_fd, input.data(), input.size()) != static_cast<ssize_t>(input.size())) {
    throw std::runtime_error("cannot write a program's input");
  }
  ::lseek(in_fd, 0, SEEK_SET);
  const auto open_output = [](const std::string& file) {
    if (file.empty()) return scratch_fd();
    // Without O_CREAT a named file must already exist.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + file);
    return fd;
  };
  const int out_fd = open_output(faults.out_file);
  const int err_fd = open_output(faults.err_file);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    ::dup2(in_fd, STDIN_FILENO);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // Set in the child, so the limit survives the exec but does not touch the test process.
    if (faults.file_size_limit >= 0) {
      const auto limit = static_cast<rlim_t>(faults.file_size_limit);
      const rlimit fsize{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) std::_Exit(126);
    }
    ::execv(program.c_str(), argv.data());
    // Reached only when execv fails, so a program that cannot be started shows up as exit code 127
    // and not as an exception. _Exit also skips the exit handlers and buffered output copied from
    // the parent.
    std::_Exit(127);
  }
  return std::make_unique<StartedProgram>(pid, in_fd, out_fd, err_fd, faults);
}

bool StartedProgram::wrote_to_error() const {
  struct stat s {};
  // Asking for the size leaves the shared offset alone, so this can be called while the program is
  // still writing.
  return ::fstat(err_fd_, &s) == 0 && s.st_size > 0;
}

RunResult StartedProgram::wait() {
  int status = 0;
  if (faults_.kill_after.count() >= 0) {
    // Polls until the program ends or its time is up, then kills it.
    const auto deadline = std::chrono::steady_clock::now() + faults_.kill_after;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      // If the program ends just before the kill, its unreaped process still holds the id, so the
      // signal hits nothing else and the second waitpid returns the real status.
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  } else {
    ::waitpid(pid_, &status, 0);
  }
  RunResult result;
  // Counts what the program took from the file, including bytes it buffered but never used.
  result.input_read = ::lseek(in_fd_, 0, SEEK_CUR);  // the child shared the open file
  ::close(in_fd_);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (faults_.out_file.empty()) {
    result.out = slurp(out_fd_);
  } else {
    ::close(out_fd_);
  }
  if (faults_.err_file.empty()) {
    result.err = slurp(err_fd_);
  } else {
    ::close(err_fd_);
  }
  return result;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input, const RunFaults& faults) {
  return start_program(program, args, input, faults)->wait();
}

std::vector<int> sendable_signals(const std::vector<std::string>& names) {
  std::vector<int> signals;
  for (const std::string& name : names) {
    if (name == "INT")
      signals.push_back(SIGINT);
    else if (name == "TERM")
      signals.push_back(SIGTERM);
    else if (name == "HUP")
      signals.push_back(SIGHUP);
    else if (name == "QUIT")
      signals.push_back(SIGQUIT);
    else
      throw std::invalid_argument("no signal " + name);
  }
  return signals;
}

// Call this before wait: once the process is reaped, its id may be given to another.
void interrupt(const StartedProgram& program, int sig) { ::kill(program.pid(), sig); }

}  // namespace kz::test
