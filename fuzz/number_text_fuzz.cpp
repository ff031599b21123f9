// Any float formats as the printf reference formats it, and any text reads as the strtof reference
// reads it. Any float formats as standard number text without fault and reads back to within the
// text's seven digits (and formats again to the same text); an integer below 10,000,000 formats as
// its plain digits and reads back as itself; any text is a number exactly when it has the grammar
// of one.
//
// Input: 4 bytes, the bits of a float (high byte first); 4 bytes, a signed integer; the rest, a
// text read as an operator's numeric answer.
#include <regex.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "kz/core/numbers.h"
#include "support/number_reference.h"

namespace {

using kz::fuzz::check;

void check_any_float(float x) {
  const std::string text = kz::number_text(x);
  check(text == kz::test::reference::number_text(x), "the text is the printf reference's text");
  check(text.size() >= 2 && (text[0] == ' ' || text[0] == '-'), "a number text starts with a sign place");
  if (!std::isfinite(x)) return;
  const std::optional<float> back = kz::parse_number(text);
  check(back.has_value(), "a finite number's text reads as a number");
  check(*back == x || std::fabs(*back - x) <= 6e-7f * std::fabs(x), "text reads back within 7 digits");
  check(kz::number_text(*back) == text, "the text read back formats to the same text");
}

void check_integer(std::int32_t raw) {
  const std::int32_t n = raw % 10000000;  // seven digits at most: exact in a float and in the text
  const std::string text = kz::number_text(static_cast<float>(n));
  const std::string digits = std::to_string(n < 0 ? -static_cast<std::int64_t>(n) : n);
  check(text == (n < 0 ? "-" : " ") + digits, "an integer's text is its sign place and digits");
  const std::optional<float> back = kz::parse_number(text);
  check(back.has_value() && *back == static_cast<float>(n), "an integer's text reads back as itself");
}

void check_answer(const std::string& text) {
  const std::optional<float> value = kz::parse_number(text);
  const std::optional<float> reference = kz::test::reference::parse_number(text);
  check(value.has_value() == reference.has_value() &&
            (!value || std::memcmp(&*value, &*reference, sizeof(float)) == 0),
        "an answer reads as the strtof reference reads it, to the sign of a zero");
  if (value) check(std::isfinite(*value), "an answer never reads as an infinity or NaN");
  if (text.size() > 80) return;  // the grammar check below is for answers a person would type
  static const regex_t grammar = [] {
    regex_t compiled;
    const int status =
        regcomp(&compiled, "^ *([+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?) *$", REG_EXTENDED);
    check(status == 0, "the grammar compiles");
    return compiled;
  }();
  regmatch_t m[2];
  if (text.find('\0') != std::string::npos || regexec(&grammar, text.c_str(), 2, m, 0) != 0) {
    check(!value, "text without the grammar of a number is refused");
    return;
  }
  const std::string number =
      text.substr(static_cast<std::size_t>(m[1].rm_so), static_cast<std::size_t>(m[1].rm_eo - m[1].rm_so));
  const float expected = std::strtof(number.c_str(), nullptr);
  if (std::isfinite(expected)) {
    check(value.has_value() && *value == expected, "a number's text reads as the nearest float");
  } else {
    check(!value, "a number beyond a float's range is refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const std::uint32_t bits = static_cast<std::uint32_t>(in.u16()) << 16 | in.u16();
  float x = 0;
  std::memcpy(&x, &bits, sizeof x);
  check_any_float(x);
  const std::uint32_t raw = static_cast<std::uint32_t>(in.u16()) << 16 | in.u16();
  check_integer(static_cast<std::int32_t>(raw));
  check_answer(std::string(reinterpret_cast<const char*>(in.rest()), in.rest_size()));
  return 0;
}
