// The C library stand-ins for the float conversions (used where std::to_chars / std::from_chars
// lack floating point) give the same text and the same floats as the std forms.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "kz/core/number_chars.h"
#include "kz/core/numbers.h"

namespace {

std::string seven(std::size_t (*convert)(double, char*), double x) {
  char buf[32];
  const std::size_t n = convert(x, buf);
  return std::string(buf, n);
}

// Values whose seventh digit is a tie or just beside one, the ends of the float range, subnormals,
// and whole numbers around the exponent form's threshold.
std::vector<float> edge_floats() {
  std::vector<float> v = {
      0.5f,           1.0f,        1.5f,          0.1f,        1234567.5f, 1234568.5f,  9999999.0f,
      9999999.5f,     10000000.0f, 16777216.0f,   16777217.0f, 1e-7f,      1.25e-8f,    3.4028235e38f,
      1.1754944e-38f, 1.4e-45f,    5.877472e-39f, 0.3f,        2.0000005f, 8.589973e9f, 0.0001220703125f,
      123456.75f,     1.0000001f,  0.0f};
  for (float x = 1.0f; x < 3e38f; x *= 7.3f) v.push_back(x), v.push_back(std::nextafter(x, 0.0f));
  for (float x = 1.0f; x > 1e-44f; x /= 5.9f) v.push_back(x), v.push_back(std::nextafter(x, 1.0f));
  // Floats whose exact value ends in ...5 at the eighth significant digit: ties in seven digits.
  for (std::uint32_t m = 1; m < 4000; m += 37) v.push_back(static_cast<float>(m) * 0.5f + 1000000.0f);
  return v;
}

// The stand-ins are for C libraries that round correctly (emscripten's musl, glibc); Windows' C
// runtime writes three exponent digits and is not one of them, and no Windows build uses them.
#ifdef _WIN32
#define KZ_SKIP_ON_WINDOWS() GTEST_SKIP() << "the stand-ins are not used with Windows' C runtime"
#else
#define KZ_SKIP_ON_WINDOWS() (void)0
#endif

TEST(NumberChars, SevenDigitsStandInWritesWhatToCharsWrites) {
  KZ_SKIP_ON_WINDOWS();
  std::vector<float> values = edge_floats();
  std::mt19937 random(12345);  // a fixed spread over every bit pattern of finite floats
  for (int i = 0; i < 200000; ++i) {
    const float x = std::fabs(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    if (std::isfinite(x) && x != 0) values.push_back(x);
  }
  for (const float x : values) {
    ASSERT_EQ(seven(kz::seven_digits_printf, x), seven(kz::seven_digits_charconv, x)) << x;
  }
}

TEST(NumberChars, StrtofStandInReadsWhatFromCharsReads) {
  KZ_SKIP_ON_WINDOWS();
  std::vector<std::string> texts = {"0",
                                    "0.0",
                                    "1",
                                    "1.5",
                                    ".5",
                                    "5.",
                                    "16777217",
                                    "16777219",
                                    "3.4028235e38",
                                    "3.4028236e38",
                                    "3.5e38",
                                    "1e39",
                                    "1e-45",
                                    "7e-46",
                                    "7.1e-46",
                                    "1e-46",
                                    "1e-50",
                                    "0.000000001e-40",
                                    "1.17549435e-38",
                                    "123456789012345678901234567890",
                                    "1e+0010",
                                    "2.5E-3",
                                    "0e999999"};
  std::mt19937 random(54321);
  for (int i = 0; i < 200000; ++i) {
    const float x = std::fabs(std::bit_cast<float>(static_cast<std::uint32_t>(random())));
    if (!std::isfinite(x)) continue;
    // Each float's own shortest-enough text and the text of the midpoint to its neighbour (a tie).
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", x);
    texts.emplace_back(buf[0] == '-' ? buf + 1 : buf);
    const double mid = (static_cast<double>(x) + std::nextafter(x, std::numeric_limits<float>::max())) / 2;
    std::snprintf(buf, sizeof buf, "%.17e", mid);
    texts.emplace_back(buf);
  }
  for (const std::string& t : texts) {
    float a = -1;
    float b = -1;
    const std::errc ea = kz::read_float_strtof(t.data(), t.data() + t.size(), a);
    const std::errc eb = kz::read_float_charconv(t.data(), t.data() + t.size(), b);
    ASSERT_EQ(ea, eb) << t;
    if (ea == std::errc()) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a), std::bit_cast<std::uint32_t>(b)) << t;
    }
  }
}

// The number text and answer reading on the inputs they are given, whichever form the build chose.
TEST(NumberChars, NumberTextAndParseRoundTripThroughTheChosenForm) {
  for (const float x : edge_floats()) {
    const std::optional<float> back = kz::parse_number(kz::number_text(x));
    ASSERT_TRUE(back.has_value()) << x;
    // Seven digits keep a float to within half a unit of the seventh digit.
    EXPECT_NEAR(*back, x, std::fabs(x) * 5e-7) << x;
  }
}

}  // namespace
