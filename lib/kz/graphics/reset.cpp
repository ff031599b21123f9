/*
 * Clears before filling, since the reverse order would wipe the default palettes just filled.
 */
#include "kz/graphics/reset.h"

#include "kz/graphics/palette.h"

namespace kz {

void reset_graphics_tables() {
  KZG_ACTIVE_PALLETE.clear();
  KZG_OUT_PAL = {};
  KZG_DEFAULT_LOW8.clear();
  KZG_MENU_PAL.clear();
  fill_default_palettes();
}

}  // namespace kz
