// kz/core/number_chars.h: the two float conversions the standard number text is made of, each in
// two forms. The std::to_chars / std::from_chars form is used where the C++ library has them for
// floating point; elsewhere (emscripten's libc++) the C library form stands in, which gives the
// same text and the same floats on the inputs number_text and parse_number hand it. The build picks
// the form (KZ_HAVE_FLOAT_CHARCONV); both stay callable so that a test can hold one to the other.
#pragma once
#include <cstddef>
#include <system_error>

namespace kz {

// "d.dddddde+XX" (or e-XX, more exponent digits when needed): a non-negative finite value to seven
// significant digits, rounded to nearest, ties to even, as scientific text in the C locale. Writes
// into BUF (32 bytes) and returns the text's length.
std::size_t seven_digits(double magnitude, char* buf);
std::size_t seven_digits_charconv(double magnitude, char* buf);
std::size_t seven_digits_printf(double magnitude, char* buf);

// Reads FIRST..LAST, decimal digits with an optional point and an optional exponent (already
// checked, no sign), as the nearest float, ties to even. std::errc::result_out_of_range when the
// value is beyond a float's range or too small to tell from 0 (VALUE is then unspecified);
// std::errc::invalid_argument when the text does not read whole.
std::errc read_float(const char* first, const char* last, float& value);
std::errc read_float_charconv(const char* first, const char* last, float& value);
std::errc read_float_strtof(const char* first, const char* last, float& value);

}  // namespace kz
