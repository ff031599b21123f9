// kz/graphics/palette.h: the palette entry, the four palette tables and their built-in defaults, the
// conversions between entries, 32-bit colours, 8-bit channels and EGA codes, and the 96-byte
// palette block.
// A VGA level v is the 8-bit channel value 4*v; a channel value c is the level floor(c / 4). Every
// division here is followed by floor, never by rounding. An EGA code is built from three 2-bit
// levels L: bits 5, 4, 3 are set when the red, green, blue level is above 1, bits 2, 1, 0 when it
// is 1 or 3; so (1, 1, 3) -> 15, (2, 2, 2) -> 56, (3, 3, 3) -> 63.
// An entry outside a table, or an element outside a byte array, throws kz::SubscriptError; entries
// written before it stay written.
#pragma once
#include <cstdint>

#include "kz/core/table.h"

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

// Active entries 0..6 from the defaults, then entry 7 := active entry 8 (not default entry 7).
void KZG_RESET_LOW8();
void KZG_USE_MENU_PAL();
// 0xAARRGGBB: alpha 255, each channel min(4 * level, 255).
std::uint32_t KZG_RGBA(const KZG_PALLETE_ENTRY& INPAL);
// Sets KZG_OUT_PAL from the colour 0xAARRGGBB (alpha ignored): levels floor(channel / 4) and the
// EGA code of the three channels.
void KZG_PALENT(std::uint32_t INCOL);
// The EGA code of three 8-bit channel values, with the 2-bit levels floor(channel / 64).
float KZG_EGA_COLOR(float VRED, float VGREEN, float VBLUE);
// Recomputes the EGA code of every active entry from its own levels (2-bit levels floor(v / 16)).
void KZG_SET_EGA_FROM_VGA();
// Active entries 0..15 from the pixels (0..15, 0) of image INUM, as its plane holds them.
void KZG_SET_PALLETE_FROM_IMAGE(float INUM);
void KZG_SET_PALLETE_ENTRY(float ENTNUM, const KZG_PALLETE_ENTRY& PALENT);
// Sets the pixel to 4 * each level of PALT, kept to 8 bits; the EGA code plays no part.
void KZG_SET_PIXEL_PAL(float INUM, float X, float Y, const KZG_PALLETE_ENTRY& PALT);

// The palette block, 96 bytes:
//   bytes  0..7   EGA codes of entries 8..15      bytes 24..47  levels of entries 8..15, r g b each
//   bytes  8..15  EGA codes of entries 0..7       bytes 48..71  levels of entries 0..7
//   bytes 16..23  bytes 0..7 again                bytes 72..95  bytes 24..47 again
// Reading takes bytes 0..15 and 24..71 only, so ARRY needs at least 72 elements; a shorter array
// fails at its first missing element.
void KZG_INPUT_PALLETE_ARRAY(const kz::ByteArray& ARRY);
// Replaces ARRY by the 96-byte block of the active palette.
void KZG_OUTPUT_PALLETE_ARRAY(kz::ByteArray& ARRY);

namespace kz {
// Start-up: fills KZG_DEFAULT_LOW8 and then KZG_MENU_PAL from the 96 numbers of the built-in value
// list, four per entry in field order, each rounded and kept to 8 bits.
void fill_default_palettes();
}  // namespace kz
