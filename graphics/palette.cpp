/*
 * Defines the palette tables and fills two of them from one sequential run of KZC_READ values.
 */
#include "graphics/palette.h"

#include "core/numbers.h"
#include "core/text.h"

kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_ACTIVE_PALLETE;
KZG_PALLETE_ENTRY KZG_OUT_PAL;
kz::Table<KZG_PALLETE_ENTRY, 0, 7> KZG_DEFAULT_LOW8;
kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_MENU_PAL;

namespace {
void read_entry(KZG_PALLETE_ENTRY& entry) {
  // Separate statements fix the read order; each KZC_READ takes the next number.
  entry.EGA_VALUE = kz::low8(KZC_READ());
  entry.VGA_RED = kz::low8(KZC_READ());
  entry.VGA_GREEN = kz::low8(KZC_READ());
  entry.VGA_BLUE = kz::low8(KZC_READ());
}
}  // namespace

namespace kz {
void fill_default_palettes() {
  // Takes numbers 1 to 32, leaving 64 for the menu; swapping the loops would misfill both tables.
  for (long x = 0; x <= 7; ++x) read_entry(KZG_DEFAULT_LOW8[x]);
  for (long x = 0; x <= 15; ++x) read_entry(KZG_MENU_PAL[x]);
}
}  // namespace kz
