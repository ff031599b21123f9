// tests/support/palettes.h: palettes the graphics tests set up.
#pragma once
#include <cstdint>

#include "kz/graphics/palette.h"

namespace kz::test {

// Entry k gets the levels (k, 2k + 1, 3k + 2) and EGA code 0: sixteen different colours, none of
// them the key colour's (63, 0, 63), and a decoded pixel's red channel is 4 times its index.
inline void use_counting_palette() {
  for (int k = 0; k < 16; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    KZG_SET_PALLETE_ENTRY(static_cast<float>(k),
                          {0, b, static_cast<std::uint8_t>(2 * b + 1), static_cast<std::uint8_t>(3 * b + 2)});
  }
}

}  // namespace kz::test
