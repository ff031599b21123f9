// The pack builder run end to end with piped answers: its console text, byte for byte, and the DAT
// files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::packbuilder;
using kz::test::read_text;
using kz::test::write_levels;
using Transcript = kz::test::FreshState;

std::vector<std::string> dat_files() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().extension() == ".dat") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Transcript, PipedRunsPrintTheDialogueProgressAndReportExactly) {
  struct Case {
    const char* name;
    std::map<std::string, unsigned char> levels;  // level files and their style bytes
    std::vector<std::string> dats;
    std::string err = "";
  };
  // A folder holding none of a plan's levels is refused, so the runs that show the loops on
  // missing levels hold one level of a style with no counter; the stand-by level is missing too.
  const std::map<std::string, unsigned char> one_level = {{"0101.lvl", 5}};
  const std::string uncounted =
      "packbuilder: warning: 0101.lvl has style 5, which has no counter (styles 0 to 0); packed, "
      "not counted\n";
  std::string across_ranks = uncounted;
  for (const char* missing : {"0102.lvl", "0103.lvl", "0201.lvl", "0202.lvl", "0203.lvl"}) {
    across_ranks += "packbuilder: warning: " + std::string(missing) +
                    " is missing; an empty level is packed in its place (the stand-by level "
                    "0000.lvl is missing too)\n";
  }
  const Case cases[] = {
      {"worked_example",
       {{"0101.lvl", 0}, {"0102.lvl", 2}, {"0201.lvl", 0}, {"0000.lvl", 1}},
       {"PACK000.dat", "PACK001.dat", "PACK002.dat"},
       "packbuilder: warning: 0103.lvl is missing; the stand-by level 0000.lvl is packed in its "
       "place\n"},
      {"no_ranks", {}, {}},
      {"empty_rank_with_limit", {}, {}},
      {"empty_rank_without_limit", one_level, {"P000.dat"}, uncounted},
      {"numbering_across_ranks", one_level, {"P000.dat", "P001.dat", "P002.dat", "P003.dat"}, across_ranks},
      {"redo_and_refusals", {{"0101.lvl", 1}}, {"LV000.dat"}},
      {"carriage_returns",
       one_level,
       {"P000.dat"},
       "packbuilder: warning: 0101.lvl has style 5, which has no counter (no style is counted); "
       "packed, not counted\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    write_levels(".", c.levels, 40);
    const fs::path base = fs::path(KZ_TEST_TRANSCRIPTS) / c.name;
    const auto result = packbuilder({}, read_text(base.string() + ".in"));
    EXPECT_EQ(result.out, read_text(base.string() + ".out"));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(dat_files(), c.dats);
  }
}

TEST_F(Transcript, InputEndingBeforeAnAnswerExitsWithTwoAndKeepsSavedDats) {
  const fs::path base = fs::path(KZ_TEST_TRANSCRIPTS) / "input_ends";
  auto result = packbuilder({}, read_text(base.string() + ".in"));
  EXPECT_EQ(result.out, read_text(base.string() + ".out"));
  EXPECT_EQ(result.err,
            "packbuilder: standard input ended before an answer to \"Levels per rank? (-1 to "
            "choose per rank)\"\n");
  EXPECT_EQ(result.exit_code, 2);

  // Rank 0 is packed and saved before the per-rank question of rank 1 finds no answer.
  result = packbuilder({}, "Q\n2\n-1\n-1\n1\n1\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(dat_files(), std::vector<std::string>{"Q000.dat"});
  EXPECT_THAT(result.out, ::testing::EndsWith("Levels for rank  1 ? "));
}

TEST_F(Transcript, DatNumbersFromOneThousandOnKeepEveryDigit) {
  write_levels(".", {{"0101.lvl", 0}}, 40);  // one level of the plan, the others missing
  const auto result = packbuilder({}, "B\n1\n1001\n1\n0\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("\nB999.dat\n  Level 1000 \nB1000.dat\n  Level 1001 \n"));
  EXPECT_TRUE(fs::exists("B1000.dat"));
  EXPECT_EQ(dat_files().size(), 1001u);
}

TEST_F(Transcript, AnErrorEndsTheRunWithOneLineAndKeepsSavedDats) {
  write_levels(".", {{"0101.lvl", 0}}, 40);
  fs::create_directory("0102.lvl");  // exists, but cannot be read as a level file
  const auto result = packbuilder({}, "E\n1\n2\n1\n1\n");
  EXPECT_EQ(result.exit_code, 1);
  // One line naming the level (a plain check: GoogleTest's regular expressions on Windows have no
  // bracket expressions).
  EXPECT_THAT(result.err, ::testing::AllOf(::testing::StartsWith("packbuilder: "),
                                           ::testing::HasSubstr("0102.lvl"), ::testing::EndsWith("\n")));
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
  EXPECT_EQ(dat_files(), std::vector<std::string>{"E000.dat"});
  EXPECT_THAT(result.out, ::testing::EndsWith("E001.dat\n  Level 2 \n"));
}

}  // namespace
