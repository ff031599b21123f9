#include "kz/core/numbers.h"

#include "kz/core/number_chars.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace kz {

namespace {
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53
}

std::int64_t whole_beyond_2_23(float x) {
  const double d = x;
  if (!std::isfinite(d) || std::fabs(d) > kWholeLimit) return not_whole;
  return static_cast<std::int64_t>(d);  // a float of 2^23 or more is whole already
}

std::int64_t floor_whole(float x) {
  const double d = x;
  if (!std::isfinite(d) || std::fabs(d) > kWholeLimit) return not_whole;
  return static_cast<std::int64_t>(std::floor(d));
}

namespace {

// The digits of a non-negative whole number, at least `width` of them (zeros in front).
std::string decimal(int n, std::size_t width) {
  char buf[16];
  const auto end = std::to_chars(buf, buf + sizeof buf, n).ptr;
  std::string text(buf, end);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

}  // namespace

std::string number_text(float x) {
  if (std::isnan(x)) return " NaN";
  if (std::isinf(x)) return x < 0 ? "-Inf" : " Inf";
  if (x == 0) return " 0";
  // A whole number below 10,000,000 has at most seven digits, so its text is its digits: the
  // common case (counts, section and level numbers, the numbers in file names) skips the general
  // conversion below. Below 10^7 the cast to long is exact.
  if (std::fabs(x) < 1e7f && static_cast<float>(static_cast<long>(x)) == x) {
    char buf[16];
    buf[0] = x < 0 ? '-' : ' ';
    const long magnitude = std::labs(static_cast<long>(x));
    return std::string(buf, std::to_chars(buf + 1, buf + sizeof buf, magnitude).ptr);
  }
  const std::string sign = x < 0 ? "-" : " ";

  // Seven significant digits of the exact binary value, rounded to nearest, ties to even:
  // d.dddddde+XX (or e-XX), whatever the locale.
  char buf[32];
  const std::size_t length = seven_digits(std::fabs(static_cast<double>(x)), buf);
  std::string digits;
  digits += buf[0];
  digits.append(buf + 2, 6);
  int exponent = 0;                      // the value is d.dddddd x 10^exponent
  const char* exponent_text = buf + 10;  // past "d.dddddde" and the exponent's sign
  std::from_chars(exponent_text, buf + length, exponent);
  if (buf[9] == '-') exponent = -exponent;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int count = static_cast<int>(digits.size());
  const int places_after_point = count - 1 - exponent;  // of the last significant digit

  if (exponent >= 7 || places_after_point > 7) {
    std::string text = sign + digits.substr(0, 1);
    if (count > 1) text.append(1, '.').append(digits, 1);
    return text + "E" + (exponent < 0 ? "-" : "+") + decimal(std::abs(exponent), 2);
  }
  if (exponent < 0) return sign + "." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  const auto int_digits = static_cast<std::size_t>(exponent + 1);
  if (digits.size() <= int_digits) return sign + digits + std::string(int_digits - digits.size(), '0');
  return sign + digits.substr(0, int_digits) + "." + digits.substr(int_digits);
}

std::optional<float> parse_number(const std::string& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto is_digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t mantissa_start = i;
  // The power of ten of the first nonzero mantissa digit, counted from the point; none for zero.
  std::optional<long long> leading_power;
  long long power = -1;
  std::size_t mantissa_digits = 0;
  while (is_digit(i)) ++power, ++i, ++mantissa_digits;
  const long long integer_power = power;
  for (std::size_t k = mantissa_start; k < i; ++k) {
    if (text[k] != '0') {
      leading_power = integer_power - static_cast<long long>(k - mantissa_start);
      break;
    }
  }
  if (i < n && text[i] == '.') {
    ++i;
    long long place = -1;
    while (is_digit(i)) {
      if (!leading_power && text[i] != '0') leading_power = place;
      --place, ++i, ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  long long exponent = 0;  // kept within ±10^15: far beyond any float, and it cannot overflow
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    if (!is_digit(i)) return std::nullopt;
    while (is_digit(i)) {
      exponent = std::min(exponent * 10 + (text[i] - '0'), 1000000000000000LL);
      ++i;
    }
    if (exponent_negative) exponent = -exponent;
  }
  const std::size_t end = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;

  // The decimal text rounds straight to the nearest float, ties to even. The sign is put on after,
  // which gives the same float: rounding to nearest is symmetric.
  float value = 0;
  const std::errc error = read_float(text.data() + mantissa_start, text.data() + end, value);
  if (error == std::errc::result_out_of_range) {
    // Beyond a float's range: too large is no number; too small to tell from 0 is 0. A value of 1
    // or more cannot be too small, one below 1 cannot be too large.
    if (leading_power && *leading_power + exponent >= 0) return std::nullopt;
    value = 0;
  } else if (error != std::errc()) {
    return std::nullopt;  // not reached: the text was checked above
  }
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace kz
