// The graphic set in examples/graphicset is what the tree makes: draw_example draws the unpacked
// files, and gsettool builds the set's two files from them, byte for byte as committed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::files_in;
using kz::test::gsettool;
using kz::test::read_file;
using kz::test::run_program;
using Example = kz::test::FreshState;

const std::string kExample = std::string(KZ_EXAMPLES) + "/graphicset";

TEST_F(Example, TheCommittedSetIsWhatTheTreeDrawsAndBuilds) {
  ASSERT_EQ(run_program(KZ_DRAW_EXAMPLE, {"drawn"}, "").exit_code, 0);
  ASSERT_EQ(files_in("drawn"), files_in(kExample + "/drawn"));
  for (const std::string& name : files_in("drawn")) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(read_file("drawn/" + name) == read_file(kExample + "/drawn/" + name));
  }
  const kz::test::RunResult r = gsettool({"build", "drawn", "example.set", "example.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "example.set: 3 objects, 2 terrain records, 1056 bytes\nexample.dat: 1440 bytes\n");
  EXPECT_TRUE(read_file("example.set") == read_file(kExample + "/example.set"));
  EXPECT_TRUE(read_file("example.dat") == read_file(kExample + "/example.dat"));
}

}  // namespace
