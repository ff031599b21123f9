// The pack builder run end to end with piped answers: its console text, byte for byte, and the DAT
// files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::read_text;
using kz::test::run_program;
using kz::test::write_levels;
using Transcript = kz::test::FreshState;

// Looks only at the top level of the working directory, and compares whole names, so a DAT file
// too many fails a test just as a missing one does.
std::vector<std::string> dat_files() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) {
    if (entry.path().extension() == ".dat") names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order; without the sort the comparisons with literal
  // lists could fail by chance.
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
  // With neither the level nor the stand-by level on disk, an empty 0000.lvl is made and packed.
  const std::string no_standby =
      "packbuilder: warning: 0101.lvl and the stand-by level 0000.lvl are both missing; 0000.lvl "
      "was created empty and packed in its place\n";
  // The warning is expected once even where four DAT files are written: the first miss creates
  // 0000.lvl, so later missing levels find a stand-by on disk.
  const Case cases[] = {
      {"worked_example",
       {{"0101.lvl", 0}, {"0102.lvl", 2}, {"0201.lvl", 0}, {"0000.lvl", 1}},
       {"PACK000.dat", "PACK001.dat", "PACK002.dat"}},
      {"no_ranks", {}, {}},
      {"empty_rank_with_limit", {}, {}},
      {"empty_rank_without_limit", {}, {"P000.dat"}, no_standby},
      {"numbering_across_ranks", {}, {"P000.dat", "P001.dat", "P002.dat", "P003.dat"}, no_standby},
      {"redo_and_refusals", {{"0101.lvl", 1}}, {"LV000.dat"}},
      {"carriage_returns", {}, {"P000.dat"}, no_standby},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory. A 0000.lvl left by an earlier case would silence the next
    // one's warning, and old DAT files would join its list.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    write_levels(".", c.levels, 40);
    // The case name selects both the piped answers (.in) and the expected console text (.out), so
    // the two must match.
    const fs::path base = fs::path(KZ_TEST_TRANSCRIPTS) / c.name;
    const auto result = run_program(KZ_PACKBUILDER, {}, read_text(base.string() + ".in"));
    EXPECT_EQ(result.out, read_text(base.string() + ".out"));
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(dat_files(), c.dats);
  }
}

TEST_F(Transcript, InputEndingBeforeAnAnswerExitsWithTwoAndKeepsSavedDats) {
  const fs::path base = fs::path(KZ_TEST_TRANSCRIPTS) / "input_ends";
  auto result = run_program(KZ_PACKBUILDER, {}, read_text(base.string() + ".in"));
  EXPECT_EQ(result.out, read_text(base.string() + ".out"));
  EXPECT_EQ(result.err,
            "packbuilder: standard input ended before an answer to \"Levels per rank? (-1 to "
            "choose per rank)\"\n");
  EXPECT_EQ(result.exit_code, 2);

  // Rank 0 is packed and saved before the per-rank question of rank 1 finds no answer.
  result = run_program(KZ_PACKBUILDER, {}, "Q\n2\n-1\n-1\n1\n1\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(dat_files(), std::vector<std::string>{"Q000.dat"});
  EXPECT_THAT(result.out, ::testing::EndsWith("Levels for rank  1 ? "));
}

TEST_F(Transcript, DatNumbersFromOneThousandOnKeepEveryDigit) {
  // One level per DAT file and numbering from 0 put level 1000 in B999.dat and level 1001 in
  // B1000.dat, 1001 files in all.
  const auto result = run_program(KZ_PACKBUILDER, {}, "B\n1\n1001\n1\n0\n");
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_THAT(result.out, ::testing::HasSubstr("\nB999.dat\n  Level 1000 \nB1000.dat\n  Level 1001 \n"));
  EXPECT_TRUE(fs::exists("B1000.dat"));
  EXPECT_EQ(dat_files().size(), 1001u);
}

TEST_F(Transcript, AnErrorEndsTheRunWithOneLineAndKeepsSavedDats) {
  write_levels(".", {{"0101.lvl", 0}}, 40);
  fs::create_directory("0102.lvl");  // exists, but cannot be read as a level file
  const auto result = run_program(KZ_PACKBUILDER, {}, "E\n1\n2\n1\n1\n");
  EXPECT_EQ(result.exit_code, 1);
  // The pattern must match the whole text, and [^\n] keeps it to a single line, so a second
  // message would fail here.
  EXPECT_THAT(result.err, ::testing::MatchesRegex("packbuilder: [^\n]*0102\\.lvl[^\n]*\n"));
  EXPECT_EQ(dat_files(), std::vector<std::string>{"E000.dat"});
  // The DAT name and level number are printed before the level is read, so the output names
  // E001.dat although no such file is left.
  EXPECT_THAT(result.out, ::testing::EndsWith("E001.dat\n  Level 2 \n"));
}

}  // namespace
