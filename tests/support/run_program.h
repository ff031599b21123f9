// tests/support/run_program.h: runs a built program in the current directory, with the given text
// as its standard input, and collects what it wrote and how it ended.
#pragma once
#include <string>
#include <vector>

namespace kz::test {

struct RunResult {
  int exit_code = -1;  // the exit status, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  std::string out;
  std::string err;
};

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& input);

}  // namespace kz::test
