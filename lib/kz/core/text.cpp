#include "kz/core/text.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "kz/core/numbers.h"

namespace {

// Default palette values: 8 low entries, then 16 menu entries, each EGA code, red, green, blue.
constexpr std::string_view kValueList =
    "0,0,0,0,15,16,16,56,16,0,44,0,63,60,52,52,48,44,44,0,36,56,8,8,56,32,32,32,0,0,0,0,"
    "0,0,0,0,34,32,16,8,0,24,12,8,0,12,0,4,0,8,1,31,0,16,11,36,0,26,22,41,0,38,35,47,"
    "0,0,20,0,0,0,24,04,0,0,28,8,0,0,32,16,0,52,52,52,0,44,44,0,0,16,20,44,0,56,32,36";

std::size_t list_cursor = 0;

}  // namespace

namespace kz {
void rewind_value_list() { list_cursor = 0; }
}  // namespace kz

std::string KZC_STR(float INVL) { return kz::number_text(INVL).substr(1); }

std::string KZC_PAD_STR(float INVL, float TLEN) {
  std::string O = KZC_STR(INVL);
  // Zeros go in front while TLEN is greater than the length: up to ceil(TLEN) characters.
  if (TLEN > static_cast<float>(O.size())) {
    const auto target = static_cast<std::size_t>(std::ceil(TLEN));
    O = std::string(target - O.size(), '0') + O;
  }
  return O;
}

float KZC_READ() {
  if (list_cursor >= kValueList.size()) throw kz::SubscriptError();
  std::size_t end = kValueList.find(',', list_cursor);
  if (end == std::string_view::npos) end = kValueList.size();
  const std::string_view item = kValueList.substr(list_cursor, end - list_cursor);
  list_cursor = end + 1;
  int value = 0;  // every item is plain decimal digits
  std::from_chars(item.data(), item.data() + item.size(), value);
  return static_cast<float>(value);
}

float KZC_ARRAY_SIZE(const kz::ByteArray& ARRY) { return static_cast<float>(ARRY.size()); }
