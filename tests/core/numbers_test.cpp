#include "kz/core/numbers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/number_reference.h"

namespace {

TEST(Whole, RoundsToNearestWithTiesToEven) {
  struct Case {
    float x;
    std::int64_t nearest, floor;
  };
  const Case cases[] = {{2.5f, 2, 2},
                        {3.5f, 4, 3},
                        {-2.5f, -2, -3},
                        {0.5f, 0, 0},
                        {1.5f, 2, 1},
                        {-0.5f, 0, -1},
                        {2.9f, 3, 2},
                        {262144.f, 262144, 262144},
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
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {
      {0.f, " 0"},
      {-0.f, " 0"},
      {1.f, " 1"},
      {-5.f, "-5"},
      {12.f, " 12"},
      {100.f, " 100"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {2.5f, " 2.5"},
      {0.0001f, " .0001"},
      {65535.f, " 65535"},
      {3.14159274f, " 3.141593"},
      {123456.7f, " 123456.7"},
      {9999999.f, " 9999999"},
      {1234567.5f, " 1234568"},  // tie to even
      {16777216.f, " 1.677722E+07"},
      {1e7f, " 1E+07"},
      {-1e10f, "-1E+10"},
      {1e-7f, " .0000001"},
      {1e-8f, " 1E-08"},
      {1.5e-7f, " 1.5E-07"},
      {FLT_MAX, " 3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {1.4e-45f, " 1.401298E-45"},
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
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {{"5", 5},   {"5.", 5},   {".5", 0.5f},          {"+3", 3},  {"3.0", 3},
                        {"3e0", 3}, {".3E1", 3}, {"  -1  ", -1},        {"-1", -1}, {"1e-2", 0.01f},
                        {"0", 0},   {"007", 7},  {"16777217", 16777216}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<float> got = kz::parse_number(c.text);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.value);
  }
}

TEST(ParseNumber, RefusesEverythingElse) {
  for (const char* text : {"", " ", "abc", "5x", "1e", ".", "+", "1 2", "--1", "e5", "1e999", "0x10", "1,5",
                           "\t1", "5\r", "- 1"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(kz::parse_number(text).has_value());
  }
}

// Both give no number, or both give the same float, bit for bit (so -0 differs from 0).
[[maybe_unused]] ::testing::AssertionResult parses_as_reference(const std::string& text) {
  const std::optional<float> got = kz::parse_number(text);
  const std::optional<float> want = kz::test::reference::parse_number(text);
  if (got.has_value() == want.has_value() &&
      (!got || std::bit_cast<std::uint32_t>(*got) == std::bit_cast<std::uint32_t>(*want))) {
    return ::testing::AssertionSuccess();
  }
  auto show = [](const std::optional<float>& v) {
    char buf[48];
    if (!v) return std::string("no number");
    std::snprintf(buf, sizeof buf, "%a", static_cast<double>(*v));
    return std::string(buf);
  };
  return ::testing::AssertionFailure()
         << "\"" << text << "\" reads " << show(got) << ", the reference " << show(want);
}

::testing::AssertionResult formats_as_reference(std::uint32_t bits) {
  const float x = std::bit_cast<float>(bits);
  const std::string got = kz::number_text(x);
  const std::string want = kz::test::reference::number_text(x);
  if (got == want) return ::testing::AssertionSuccess();
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(bits));
  return ::testing::AssertionFailure()
         << "bits " << hex << " give \"" << got << "\", the reference \"" << want << "\"";
}

// The floats where the text changes shape or rounding is closest: every power of ten from 10^-45 to
// 10^38 and the floats on either side of it and of the seven-digit rounding midpoints near it,
// whole numbers at 2^23 and 2^24, the ends of the normal and subnormal ranges, zeros, infinities
// and NaNs.
std::vector<std::uint32_t> edge_bit_patterns() {
  std::vector<float> values = {0.f,
                               1.f,
                               0.5f,
                               8388607.5f,
                               8388608.f,
                               16777215.f,
                               16777216.f,
                               9999999.f,
                               9999999.5f,
                               10000000.f,
                               1234567.5f,
                               FLT_MAX,
                               FLT_MIN,
                               FLT_TRUE_MIN,
                               std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN()};
  for (int k = -46; k <= 38; ++k) {
    for (const char* mantissa : {"1", "9.9999995", "9.999999", "1.0000005", "9.5", "5", "2.5", "1.5"}) {
      const std::string text = std::string(mantissa) + "e" + std::to_string(k);
      values.push_back(std::strtof(text.c_str(), nullptr));
    }
  }
  std::vector<std::uint32_t> bits;
  for (const float v : values) {
    const std::uint32_t b = std::bit_cast<std::uint32_t>(std::fabs(v));
    for (std::uint32_t near = b - 2; near != b + 3; ++near) {
      bits.push_back(near);
      bits.push_back(near | 0x80000000u);
    }
  }
  return bits;
}

// About a million bit patterns spread over the whole range: the multiplier is odd, so i -> i * k
// visits each pattern at most once.
std::vector<std::uint32_t> sampled_bit_patterns() {
  std::vector<std::uint32_t> bits;
  for (std::uint32_t i = 0; i < (1u << 20); ++i) bits.push_back(i * 0x9E3779B1u + 0x7F4A7C15u);
  return bits;
}

TEST(NumberText, MatchesThePrintfReferenceAtTheEdgesAndOnAMillionSampledFloats) {
  for (const std::uint32_t bits : edge_bit_patterns()) ASSERT_TRUE(formats_as_reference(bits));
  for (const std::uint32_t bits : sampled_bit_patterns()) ASSERT_TRUE(formats_as_reference(bits));
}

// Whole numbers below 10^7 take their own short path: every one a 16-bit field or a file position
// can hold, both signs, and those on either side of 10^7, where the exponent form starts.
TEST(NumberText, WholeNumbersMatchThePrintfReferenceOnBothSidesOfTenMillion) {
  for (std::int32_t v = -70000; v <= 70000; ++v) {
    ASSERT_TRUE(formats_as_reference(std::bit_cast<std::uint32_t>(static_cast<float>(v))));
  }
  for (std::int32_t v = 9999000; v <= 10001000; ++v) {
    ASSERT_TRUE(formats_as_reference(std::bit_cast<std::uint32_t>(static_cast<float>(v))));
    ASSERT_TRUE(formats_as_reference(std::bit_cast<std::uint32_t>(static_cast<float>(-v))));
  }
}

// The number texts of the same floats, their shortest exact round-trip texts, the exact midpoints
// between neighbouring floats (ties, which go to the even one) and the decimals just either side of
// them, values beyond a float's range both ways, and texts of every shape the grammar allows or
// nearly allows, drawn at random.
TEST(ParseNumber, MatchesTheStrtofReferenceOnEveryKindOfText) {
#ifdef _WIN32
  GTEST_SKIP() << "mingw-w64's strtof rounds subnormal numbers wrongly, so it is no reference there";
#else
  std::vector<std::uint32_t> floats = edge_bit_patterns();
  const std::vector<std::uint32_t> sampled = sampled_bit_patterns();
  for (std::size_t i = 0; i < sampled.size(); i += 4) floats.push_back(sampled[i]);
  for (const std::uint32_t bits : floats) {
    const float x = std::bit_cast<float>(bits);
    ASSERT_TRUE(parses_as_reference(kz::number_text(x)));
    if (!std::isfinite(x)) continue;
    char buf[200];
    const auto shortest = std::to_chars(buf, buf + sizeof buf, x).ptr;
    ASSERT_TRUE(parses_as_reference(std::string(buf, shortest)));
    // The midpoint between x and the next float away from 0 is exact as a double; 120 digits
    // write it out exactly.
    const float next = std::nextafter(x, x < 0 ? -INFINITY : INFINITY);
    const double mid = (static_cast<double>(x) + static_cast<double>(next)) / 2;
    const auto exact = std::to_chars(buf, buf + sizeof buf, mid, std::chars_format::scientific, 120).ptr;
    std::string text(buf, exact);
    ASSERT_TRUE(parses_as_reference(text));
    const std::size_t last = text.find('e') - 1;  // the last mantissa digit is 5, or 0 for a tie at 0
    if (text[last] == '5') {
      text[last] = '4';
      ASSERT_TRUE(parses_as_reference(text));
      text[last] = '6';
      ASSERT_TRUE(parses_as_reference(text));
    }
  }

  for (const char* text : {"3.4028235e38",
                           "3.40282356e38",
                           "3.40282357e38",
                           "340282356779733661637539395458142568448",
                           "340282356779733661637539395458142568447",
                           "1e39",
                           "-1e39",
                           "7.006492321624085e-46",
                           "7.006492321624086e-46",
                           "1e-46",
                           "-1e-46",
                           "1e-99999999999999999999",
                           "1e99999999999999999999",
                           "0e99999999999999999999",
                           "-0",
                           "-0.0e-5",
                           "000000000000.00000",
                           ".0000000000000000000000000000000000000000000000000000000001e58",
                           "1e-45",
                           "0.7e-45",
                           "100000000000000000000000000000000000000000e-42"}) {
    ASSERT_TRUE(parses_as_reference(text));
  }

  std::mt19937 gen(2718281);
  auto pick = [&](const std::string& from) { return from[gen() % from.size()]; };
  auto some = [&](const std::string& from, unsigned most) {
    std::string out;
    for (unsigned n = gen() % (most + 1); n > 0; --n) out += pick(from);
    return out;
  };
  for (int i = 0; i < 200000; ++i) {
    std::string text = some(" ", 2) + some("+-", 1) + some("0", 3) + some("0123456789", 12);
    if (gen() % 2) text += "." + some("0123456789", 12);
    if (gen() % 2) text += some("eE", 1) + some("+-", 1) + some("0", 2) + some("0123456789", 3);
    text += some(" ", 2);
    if (!text.empty() && gen() % 8 == 0) text[gen() % text.size()] = pick(" +-.eEx5");  // nearly a number
    ASSERT_TRUE(parses_as_reference(text));
  }
#endif
}

}  // namespace
