// graphics/palette.h: the palette entry, the four palette tables and their built-in defaults.
// An entry outside a table throws kz::SubscriptError.
#pragma once
#include <cstdint>

#include "core/table.h"

struct KZG_PALLETE_ENTRY {
  std::uint8_t EGA_VALUE;  // EGA colour code 0..63
  std::uint8_t VGA_RED;    // levels 0..63; a level v is the 8-bit channel value 4*v
  std::uint8_t VGA_GREEN;
  std::uint8_t VGA_BLUE;
  bool operator==(const KZG_PALLETE_ENTRY&) const = default;
};

extern kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_ACTIVE_PALLETE;
extern KZG_PALLETE_ENTRY KZG_OUT_PAL;
extern kz::Table<KZG_PALLETE_ENTRY, 0, 7> KZG_DEFAULT_LOW8;
extern kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_MENU_PAL;

namespace kz {
// Start-up: fills KZG_DEFAULT_LOW8 and then KZG_MENU_PAL from the 96 numbers of the built-in value
// list, four per entry in field order, each rounded and kept to 8 bits.
void fill_default_palettes();
}  // namespace kz
