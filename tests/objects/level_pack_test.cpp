// Packing a folder of levels through the layer, against packbuilder --report json in a twin folder.
#include "kz/level_pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "kz/core/errors.h"
#include "support/files.h"
#include "support/fresh_state.h"
#include "support/level_files.h"
#include "support/run_program.h"

namespace kz::test {
namespace {

namespace fs = std::filesystem;

// The report as packbuilder prints it.
nlohmann::ordered_json as_json(const LevelPackReport& report) {
  // ordered_json keeps keys in the order they are added, so the keys are added here in the order
  // of the printed report.
  nlohmann::ordered_json dats = nlohmann::ordered_json::array();
  for (const PackedDatFile& dat : report.dat_files) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const PackedLevelFile& l : dat.levels) {
      // A list of pairs that each start with a string becomes a JSON object, one key for each
      // pair.
      levels.push_back({{"rank", l.rank}, {"level", l.level}, {"file", l.file}, {"packed", l.packed}});
    }
    dats.push_back({{"name", dat.name}, {"levels", levels}});
  }
  return {{"style_counts", report.style_counts}, {"dat_files", dats}};
}

using LevelPackTest = FreshState;

TEST_F(LevelPackTest, WritesAndReportsWhatPackbuilderDoes) {
  struct Case {
    const char* name;
    PackAnswers answers;
    std::vector<std::string> options;
  };
  // Each row gives the same request twice, as answers for the library and as options for
  // packbuilder, and the two must be changed together. A levels value of -1 means that the counts
  // come from the list at the end, here 3 for rank 1 and 1 for rank 2.
  const Case cases[] = {
      {"three per DAT file",
       {"pk", 2, 4, 3, 4, {}},
       {"--base", "pk", "--ranks", "2", "--levels", "4", "--per-dat", "3", "--styles", "4"}},
      {"a level missing, one DAT per rank",
       {"one", 2, 5, -1, 2, {}},
       {"--base", "one", "--ranks", "2", "--levels", "5", "--per-dat", "-1", "--styles", "2"}},
      {"levels per rank",
       {"r", 2, -1, 2, 3, {3, 1}},
       {"--base", "r", "--ranks", "2", "--levels-per-rank", "3,1", "--per-dat", "2", "--styles", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* side : {"tool", "layer"}) {
      fs::remove_all(side);
      fs::create_directory(side);
      // Both folders get 2 ranks of 4 levels, so the row that asks for 5 levels finds the fifth
      // missing. The seed 10 * rank + level differs for each level, 23 for rank 2 level 3, so that
      // mixed-up levels can show in the packed bytes.
      write_level_folder(side, 2, 4, [](int rank, int level) {
        return level_like(static_cast<std::uint32_t>(10 * rank + level));
      });
      write_file(fs::path(side) / "0000.lvl", level_bytes(99, 1, 100));
    }
    std::vector<std::string> args = {"-C", "tool", "--report", "json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult run = run_program(KZ_PACKBUILDER, args, "");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const LevelPackReport report = pack_levels("layer", c.answers);
    EXPECT_EQ(as_json(report), nlohmann::ordered_json::parse(run.out));
    std::string said;
    // The report holds bare warning lines, so the tool's prefix is put back before comparing. The
    // whole error output must match, which means anything else the tool prints there fails the
    // test.
    for (const std::string& line : report.warnings) said += "packbuilder: warning: " + line + "\n";
    EXPECT_EQ(said, run.err);
    // The names are compared first; the loop then checks the contents of every file, the levels
    // included, so a changed input would be noticed too.
    EXPECT_EQ(files_in("tool"), files_in("layer"));
    for (const std::string& name : files_in("tool")) {
      SCOPED_TRACE(name);
      EXPECT_EQ(read_file(fs::path("tool") / name), read_file(fs::path("layer") / name));
    }
  }
  EXPECT_EQ(fs::current_path(), scratch());  // back where it was
}

TEST_F(LevelPackTest, RefusedAnswersAndFoldersWriteNothing) {
  fs::create_directory("levels");
  write_level_folder("levels", 1, 2,
                     [](int, int level) { return level_like(static_cast<std::uint32_t>(level)); });
  // Refused as packbuilder refuses its options, each answer named as it is named here.
  const std::pair<PackAnswers, std::string> refused[] = {
      {{"pk", 1, 2, 0, 1, {}}, "per_dat 0: Levels per DAT file must be -1 (no limit) or 1 or more."},
      {{"pk", 1, 2, 1, -1, {}}, "styles -1: Number of styles must be 0 or more."},
      {{"pk", 1, -1, 1, 1, {}}, "levels_per_rank gives 0 counts for 1 ranks"},
      {{"pk", 1, 2, 1, 1, {2}}, "levels_per_rank goes with levels -1, not levels 2"},
      {{"pk", 2, -1, 1, 1, {2, -3}}, "levels_per_rank -3: Levels for rank 1 must be 0 or more."},
      {{"pk", 1, 2, 1, 1 << 25, {}}, "styles 33554432: Numbers must lie between -16777216 and 16777216."},
      {{"pk", 1, 2, 1, 16777217, {}}, "styles 16777217: beyond what the counters hold"},
      {{std::string(300, 'b'), 1, 2, 1, 1, {}},
       "base: Filename base of 300 bytes is too long: its DAT file names, up to number 0, take 307 bytes, "
       "more than the 255 a file name holds."},
  };
  for (const auto& [answers, message] : refused) {
    SCOPED_TRACE(message);
    try {
      pack_levels("levels", answers);
      // ADD_FAILURE does not return, unlike FAIL, so the remaining refusals are still tried.
      ADD_FAILURE() << "packed";
    } catch (const std::invalid_argument& e) {
      // The full text is compared, so rewording a message means changing the table above. In the
      // last row, 307 is the 300 bytes of the base plus 7 for the rest of the DAT file name.
      EXPECT_EQ(e.what(), message);
    }
  }
  // Checked once after all the refusals: only the two input levels may be there, so no refused
  // call left a DAT file behind.
  EXPECT_EQ(files_in("levels"), (std::vector<std::string>{"0101.lvl", "0102.lvl"}));
  try {
    pack_levels("nowhere", {"pk", 1, 2, 1, 1, {}});
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.file(), "nowhere");
    EXPECT_TRUE(e.missing());
  }
  fs::create_directory("empty");
  // The folder exists but holds none of the levels asked for, which is also a file error and must
  // leave the folder empty.
  EXPECT_THROW(pack_levels("empty", {"pk", 1, 2, 1, 1, {}}), FileError);
  EXPECT_TRUE(files_in("empty").empty());
  // The working directory must be back in place even though every call in this test ended in an
  // exception.
  EXPECT_EQ(fs::current_path(), scratch());
}

}  // namespace
}  // namespace kz::test
