// kz/core/text.h: number texts for names, the built-in value list and the size of a byte array.
#pragma once
#include <string>

#include "kz/core/table.h"

// The standard number text without its first character: 12 -> "12", -5 -> "5", 0.5 -> ".5".
std::string KZC_STR(float INVL);
// KZC_STR(INVL) with zeros in front until it is at least TLEN characters; never cut.
std::string KZC_PAD_STR(float INVL, float TLEN);
// The next number of the built-in value list of 96 (the default palettes). Reading past the last
// item throws kz::SubscriptError.
float KZC_READ();
float KZC_ARRAY_SIZE(const kz::ByteArray& ARRY);

namespace kz {
// Puts the list cursor back on the first item, as at start-up.
void rewind_value_list();
}  // namespace kz
