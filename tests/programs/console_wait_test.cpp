// A program that fails waits for a key only when it is alone in a console of its own, reading it
// (a double click on Windows). Started from a pipe or a script, as here, each program ends at once
// after its message, on Windows too, where the program the test starts may be given a console of
// its own but its standard input is a pipe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/run_program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ConsoleWait = kz::test::FreshState;

TEST_F(ConsoleWait, AFailureFromAPipeEndsWithoutWaiting) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {KZ_DATTOOL, {}, 2, "dattool: no verb given"},
      {KZ_GSETTOOL, {"draw"}, 2, "gsettool: unknown verb \"draw\""},
      {KZ_PACKBUILDER, {"-C", "missing"}, 1, "packbuilder: cannot enter \"missing\""},
      // The dialogue, its answers piped, and no level file to pack.
      {KZ_PACKBUILDER, {}, 1, "packbuilder: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Killed after a minute should it wait after all, so that the failure shows as a kill.
    const kz::test::RunResult run = kz::test::run_program(
        c.program, c.args, "PACK\n1\n2\n-1\n1\n", kz::test::RunFaults{.kill_after = std::chrono::minutes(1)});
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.message));
    EXPECT_THAT(run.out + run.err, Not(HasSubstr("Press any key")));
  }
}

}  // namespace
