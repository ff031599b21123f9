#include "kz/core/numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

TEST(Whole, RoundsToNearestWithTiesToEven) {
  struct Case { float x; std::int64_t nearest, floor; };
  const Case cases[] = {{2.5f, 2, 2},  {3.5f, 4, 3},   {-2.5f, -2, -3}, {0.5f, 0, 0},
                        {1.5f, 2, 1},  {-0.5f, 0, -1}, {2.9f, 3, 2},    {262144.f, 262144, 262144},
                        {16777216.f, 16777216, 16777216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(kz::whole(c.x), c.nearest);
    EXPECT_EQ(kz::floor_whole(c.x), c.floor);
  }
}

TEST(Whole, NonFiniteValuesAreNoWholeNumber) {
  EXPECT_EQ(kz::whole(std::numeric_limits<float>::quiet_NaN()), kz::not_whole);
  EXPECT_EQ(kz::whole(std::numeric_limits<float>::infinity()), kz::not_whole);
  EXPECT_EQ(kz::floor_whole(-std::numeric_limits<float>::infinity()), kz::not_whole);
  EXPECT_EQ(kz::whole(FLT_MAX), kz::not_whole);
}

TEST(NumberText, SpaceOrMinusThenSevenSignificantDigits) {
  struct Case { float x; const char* text; };
  const Case cases[] = {
      {0.f, " 0"},          {-0.f, " 0"},             {1.f, " 1"},
      {-5.f, "-5"},         {12.f, " 12"},            {100.f, " 100"},
      {0.5f, " .5"},        {-0.5f, "-.5"},           {0.1f, " .1"},
      {2.5f, " 2.5"},       {0.0001f, " .0001"},      {65535.f, " 65535"},
      {3.14159274f, " 3.141593"},                     {123456.7f, " 123456.7"},
      {9999999.f, " 9999999"},                        {1234567.5f, " 1234568"},  // tie to even
      {16777216.f, " 1.677722E+07"},                  {1e7f, " 1E+07"},
      {-1e10f, "-1E+10"},   {1e-7f, " .0000001"},     {1e-8f, " 1E-08"},
      {1.5e-7f, " 1.5E-07"},                          {FLT_MAX, " 3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},                     {1.4e-45f, " 1.401298E-45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(kz::number_text(c.x), c.text);
  }
}

TEST(NumberText, WholeNumbersBelowTenMillionReadBackAsThemselves) {
  for (std::int64_t v = -9999999; v <= 9999999; v += 9973) {
    const std::string text = kz::number_text(static_cast<float>(v));
    ASSERT_EQ(kz::parse_number(text), static_cast<float>(v)) << text;
  }
}

TEST(ParseNumber, AcceptsSignedDecimalsWithExponents) {
  struct Case { const char* text; float value; };
  const Case cases[] = {{"5", 5},    {"5.", 5},     {".5", 0.5f}, {"+3", 3},    {"3.0", 3},
                        {"3e0", 3},  {".3E1", 3},   {"  -1  ", -1}, {"-1", -1}, {"1e-2", 0.01f},
                        {"0", 0},    {"007", 7},    {"16777217", 16777216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<float> got = kz::parse_number(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.value);
  }
}

TEST(ParseNumber, RefusesEverythingElse) {
  for (const char* text : {"", " ", "abc", "5x", "1e", ".", "+", "1 2", "--1", "e5", "1e999",
                           "0x10", "1,5", "\t1", "5\r", "- 1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(kz::parse_number(text).has_value());
  }
}

}  // namespace
