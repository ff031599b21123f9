#include "kz/core/number_chars.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kz {

std::size_t seven_digits_printf(double magnitude, char* buf) {
  const int n = std::snprintf(buf, 32, "%.6e", magnitude);
  // A locale's decimal point other than "." would stand at buf[1]; the text's point is ".".
  if (n > 2) buf[1] = '.';
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::errc read_float_strtof(const char* first, const char* last, float& value) {
  const std::string text(first, last);  // strtof needs the end marked
  char* stop = nullptr;
  errno = 0;
  value = std::strtof(text.c_str(), &stop);
  if (stop != text.c_str() + text.size()) return std::errc::invalid_argument;
  if (std::isinf(value)) return std::errc::result_out_of_range;
  // ERANGE also marks a subnormal result, which is a float all the same; only a result of 0 from
  // digits that are not all 0 is too small.
  if (errno == ERANGE && value == 0) return std::errc::result_out_of_range;
  return std::errc();
}

#if KZ_HAVE_FLOAT_CHARCONV

std::size_t seven_digits_charconv(double magnitude, char* buf) {
  return static_cast<std::size_t>(
      std::to_chars(buf, buf + 32, magnitude, std::chars_format::scientific, 6).ptr - buf);
}

std::errc read_float_charconv(const char* first, const char* last, float& value) {
  const auto [stop, error] = std::from_chars(first, last, value);
  if (error == std::errc() && stop != last) return std::errc::invalid_argument;
  return error;
}

std::size_t seven_digits(double magnitude, char* buf) { return seven_digits_charconv(magnitude, buf); }
std::errc read_float(const char* first, const char* last, float& value) {
  return read_float_charconv(first, last, value);
}

#else

std::size_t seven_digits_charconv(double magnitude, char* buf) { return seven_digits_printf(magnitude, buf); }
std::errc read_float_charconv(const char* first, const char* last, float& value) {
  return read_float_strtof(first, last, value);
}
std::size_t seven_digits(double magnitude, char* buf) { return seven_digits_printf(magnitude, buf); }
std::errc read_float(const char* first, const char* last, float& value) {
  return read_float_strtof(first, last, value);
}

#endif

}  // namespace kz
