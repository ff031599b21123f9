// The pack builder's plan: the DAT file counts the checks reckon with agree with the DAT files
// the loops write, the name-length rule has its edge where a file name stops fitting, and the
// report holds what the loops packed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kz/builder/pack_plan.h"
#include "support/fresh_state.h"

namespace {

using Plan = kz::test::FreshState;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs the loops and counts the DAT file lines they print.
double dat_lines(const kz::PackPlan& plan, const std::vector<float>& rank_levels = {}) {
  std::ostringstream progress;
  std::ostringstream err;
  const kz::PackReport report = kz::pack(
      plan, [&](float FILNUM, float) { return rank_levels.at(static_cast<std::size_t>(FILNUM)); }, &progress,
      err);
  double lines = 0;
  std::istringstream in(progress.str());
  for (std::string line; std::getline(in, line);) lines += line.ends_with(".dat");
  EXPECT_EQ(lines, static_cast<double>(report.dats.size()));
  return lines;
}

TEST_F(Plan, DatFileCountsAndTheLastNumberAgreeWithTheLoops) {
  struct Case {
    float NRK, NLV, LPD;
  };
  const Case cases[] = {
      {1, 7, 3},  {1, 6, 3},   {1, 1, 5}, {2, 0, 3},  {2, 0, -1}, {3, 4, -1},
      {2, -3, 2}, {2, -3, -1}, {0, 5, 1}, {-2, 5, 1}, {4, 9, 1},  {2, 10, 4},
  };
  kz::test::write_file("0101.lvl", {0});  // a folder holding none of a plan's levels is refused
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.NRK << " ranks of " << c.NLV << ", " << c.LPD << " per DAT file");
    kz::PackPlan plan{.FNB = "P", .NRK = c.NRK, .NLV = c.NLV, .LPD = c.LPD, .SCNT = 0, .rank_levels = {}};
    const double written = dat_lines(plan);
    const double per_rank = kz::dat_files_of_rank(c.NLV, c.LPD);
    EXPECT_EQ(written, (c.NRK > 0 ? c.NRK : 0) * per_rank);
    EXPECT_EQ(kz::last_dat_number(plan), written > 0 ? written - 1 : 0);
  }
}

TEST_F(Plan, TheLongestBaseThatFitsDependsOnTheWidestDatNumber) {
  struct Case {
    double last_dat;
    std::size_t longest_base;  // 255 - ".dat" - the widest number text
  };
  const Case cases[] = {
      {0, 248},     {999, 248},     {1000, 247},     {9999, 247},
      {10000, 246}, {9999999, 244}, {10000000, 239},  // the exponent form, up to 1.677722E+07
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_dat);
    EXPECT_EQ(kz::base_refusal(std::string(c.longest_base, 'x'), c.last_dat), "");
    EXPECT_THAT(
        kz::base_refusal(std::string(c.longest_base + 1, 'x'), c.last_dat),
        StartsWith("Filename base of " + std::to_string(c.longest_base + 1) + " bytes is too long: "));
  }
  // Only the part after the last '/' is a file name.
  EXPECT_EQ(kz::base_refusal("sub/dir/" + std::string(248, 'x'), 0), "");
  EXPECT_THAT(kz::base_refusal(std::string("a\0b", 3), 0), HasSubstr("\"a\\0b\" holds a NUL byte"));
}

TEST_F(Plan, ARanksCountIsRefusedWhereItsDatFilesWouldPassTheNameLimit) {
  const std::string base(248, 'x');  // three-digit DAT numbers only
  // Two per DAT file from DAT number 990: 20 levels reach 999, 21 would reach 1000.
  EXPECT_EQ(kz::rank_levels_refusal(base, 20, 2, 3, 990), "");
  EXPECT_THAT(kz::rank_levels_refusal(base, 21, 2, 3, 990),
              StartsWith("Levels for rank 3 of 21 are too many for this filename base: "));
  EXPECT_EQ(kz::rank_levels_refusal(base, 0, 2, 3, 1000), "");   // no DAT file at all
  EXPECT_NE(kz::rank_levels_refusal(base, 0, -1, 3, 1000), "");  // one DAT file, number 1000
}

TEST_F(Plan, CountsMustBeWholeAndInTheirRanges) {
  struct Case {
    kz::Count count;
    float value;
    bool allowed;
  };
  const Case cases[] = {
      {kz::Count::kRanks, -4, true},
      {kz::Count::kRanks, 2.5f, false},
      {kz::Count::kLevels, -1, true},
      {kz::Count::kLevels, 0.25f, false},
      {kz::Count::kPerDat, -1, true},
      {kz::Count::kPerDat, 1, true},
      {kz::Count::kPerDat, 0, false},
      {kz::Count::kPerDat, -2, false},
      {kz::Count::kPerDat, 2.5f, false},
      {kz::Count::kStyles, 0, true},
      {kz::Count::kStyles, -1, false},
      {kz::Count::kStyles, 1e-7f, false},
      {kz::Count::kRankLevels, 0, true},
      {kz::Count::kRankLevels, -0.5f, false},
      {kz::Count::kRanks, 16777216, true},
      {kz::Count::kRanks, 16777218, false},
      {kz::Count::kStyles, -16777218, false},
      // A level count below 0 packs nothing, yet with LPD -1 would save an empty DAT file.
      {kz::Count::kLevels, 0, true},
      {kz::Count::kLevels, -2, false},
      {kz::Count::kLevels, -5, false},
      {kz::Count::kRankLevels, -1, false},
      {kz::Count::kRankLevels, -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.count) << ": " << c.value);
    EXPECT_EQ(kz::count_refusal(c.count, c.value).empty(), c.allowed);
  }
}

TEST_F(Plan, TheReportHoldsTheStyleCountsAndEachDatFilesLevels) {
  // No level file exists: every level is the stand-by level, counted under no style.
  kz::PackPlan plan{.FNB = "R", .NRK = 2, .NLV = -1, .LPD = 2, .SCNT = 3, .rank_levels = {}};
  std::ostringstream err;
  const kz::PackReport report = kz::pack(
      plan, [](float FILNUM, float) { return FILNUM == 0 ? 3.0f : 1.0f; }, nullptr, err);
  EXPECT_EQ(report.style_counts, (std::vector<float>{0, 0, 0}));
  ASSERT_EQ(report.dats.size(), 3u);
  EXPECT_EQ(report.dats[1].name, "R001.dat");
  ASSERT_EQ(report.dats[1].levels.size(), 1u);
  EXPECT_EQ(report.dats[1].levels[0].level_file, "0103.lvl");
  EXPECT_EQ(report.dats[1].levels[0].packed_file, "0000.lvl");
  EXPECT_EQ(report.dats[2].levels[0].level_file, "0201.lvl");

  std::ostringstream out;
  kz::print_style_report(report, out);
  EXPECT_EQ(out.str(), "\nStyle counts:\n\nVGAGR0: 0 \nVGAGR1: 0 \nVGAGR2: 0 \n\n");
}

}  // namespace
