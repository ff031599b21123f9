// kz/core/numbers.h: whole numbers carried in 32-bit floats, and the standard number text.
// Counters, sizes, handles and positions are floats holding whole numbers. Where one indexes a
// table or is stored into a byte or integer field it is rounded to the nearest whole number, ties
// to even (kz::whole); where a routine says floor, kz::floor_whole. A value that is not finite or
// lies beyond ±2^53 gives kz::not_whole, which every table subscript rejects.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kz {

inline constexpr std::int64_t not_whole = INT64_MIN;

std::int64_t whole_beyond_2_23(float x);

// 2.5 -> 2, 3.5 -> 4, -2.5 -> -2. Below 2^23, adding and taking away 1.5 x 2^52 leaves the value
// rounded to a whole number, ties to even (the rounding mode the program never changes); inline
// and without a library call, since every table access and section walk goes through it.
inline std::int64_t whole(float x) {
  const double d = x;
  if (d > -8388608.0 && d < 8388608.0)
    return static_cast<std::int64_t>((d + 6755399441055744.0) - 6755399441055744.0);
  return whole_beyond_2_23(x);
}
std::int64_t floor_whole(float x);  // -0.5 -> -1

// The low bits of whole(x), as stored into an unsigned field of that width.
inline std::uint8_t low8(float x) { return static_cast<std::uint8_t>(whole(x)); }
inline std::uint16_t low16(float x) { return static_cast<std::uint16_t>(whole(x)); }

// The standard number text: "-" before a negative value, " " before 0 or a positive one, then the
// magnitude to at most seven significant digits with trailing zeros dropped, no 0 before the point
// below 1 (.5), and the exponent form (1.677722E+07, 1E-08) for magnitudes of 10,000,000 and more
// or a significant digit more than seven places after the point. Infinities and NaN, which no
// routine produces, read " Inf", "-Inf" and " NaN". Neither this nor parse_number depends on the
// locale.
std::string number_text(float x);

// Reads an operator's numeric answer: optional spaces, an optional sign, digits with an optional
// decimal point (at least one digit), an optional exponent (e or E, optional sign, digits), optional
// spaces. The value is rounded to the nearest 32-bit float, ties to even; one too small to tell from
// 0 gives 0 (with its sign). Anything else, or a value beyond a float's range, gives no number.
std::optional<float> parse_number(const std::string& text);

}  // namespace kz
