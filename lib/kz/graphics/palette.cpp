/*
 * Holds sixteen active colours as levels plus an EGA code, and moves them between built-in tables,
 * packed colours, image pixels and a byte block. Loading and saving share KZG_ACTIVE_PALLETE,
 * while KZG_PALENT leaves its result in KZG_OUT_PAL. fill_default_palettes has to run before
 * KZG_RESET_LOW8 or KZG_USE_MENU_PAL copies from the tables it fills. Levels and EGA code are
 * stored separately, so a change of levels alone needs KZG_SET_EGA_FROM_VGA to bring the codes in
 * line.
 */
#include "kz/graphics/palette.h"

#include <algorithm>

#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/text.h"

kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_ACTIVE_PALLETE;
KZG_PALLETE_ENTRY KZG_OUT_PAL;
kz::Table<KZG_PALLETE_ENTRY, 0, 7> KZG_DEFAULT_LOW8;
kz::Table<KZG_PALLETE_ENTRY, 0, 15> KZG_MENU_PAL;

namespace {

// The EGA code of three 2-bit levels; a level outside 0..3 sets only what the rule says of it.
std::uint8_t ega_code(std::int64_t red, std::int64_t green, std::int64_t blue) {
  // Levels (1, 2, 3) give 16 + 8 from the high bits and 4 + 1 from the low bits, so 29.
  auto high = [](std::int64_t level) { return level > 1 ? 1 : 0; };
  auto low = [](std::int64_t level) { return level == 1 || level == 3 ? 1 : 0; };
  return static_cast<std::uint8_t>(32 * high(red) + 16 * high(green) + 8 * high(blue) + 4 * low(red) +
                                   2 * low(green) + low(blue));
}

void read_levels(const kz::ByteArray& ARRY, long NB, KZG_PALLETE_ENTRY& entry) {
  entry.VGA_RED = ARRY[NB];
  entry.VGA_GREEN = ARRY[NB + 1];
  entry.VGA_BLUE = ARRY[NB + 2];
}

void write_levels(const KZG_PALLETE_ENTRY& entry, long NB, kz::ByteArray& ARRY) {
  ARRY[NB] = entry.VGA_RED;
  ARRY[NB + 1] = entry.VGA_GREEN;
  ARRY[NB + 2] = entry.VGA_BLUE;
}

void read_entry(KZG_PALLETE_ENTRY& entry) {
  // Separate statements fix the order of the reads; as arguments of one function call they could
  // run in any order and swap the fields.
  entry.EGA_VALUE = kz::low8(KZC_READ());
  entry.VGA_RED = kz::low8(KZC_READ());
  entry.VGA_GREEN = kz::low8(KZC_READ());
  entry.VGA_BLUE = kz::low8(KZC_READ());
}
}  // namespace

namespace kz {
void fill_default_palettes() {
  for (long x = 0; x <= 7; ++x) read_entry(KZG_DEFAULT_LOW8[x]);
  // Both tables draw on one list, so this loop has to come second: menu entry 0 takes the 33rd to
  // 36th numbers.
  for (long x = 0; x <= 15; ++x) read_entry(KZG_MENU_PAL[x]);
}
}  // namespace kz

// Entry 8 has to be set beforehand; after KZG_USE_MENU_PAL, entry 7 becomes menu entry 8. Entries
// 8..15 are left alone.
void KZG_RESET_LOW8() {
  for (long x = 0; x <= 6; ++x) KZG_ACTIVE_PALLETE[x] = KZG_DEFAULT_LOW8[x];
  // Deliberate: entry 7 follows entry 8, whatever the defaults hold for it.
  KZG_ACTIVE_PALLETE[7] = KZG_ACTIVE_PALLETE[8];
}

void KZG_USE_MENU_PAL() {
  for (long x = 0; x <= 15; ++x) KZG_ACTIVE_PALLETE[x] = KZG_MENU_PAL[x];
}

std::uint32_t KZG_RGBA(const KZG_PALLETE_ENTRY& INPAL) {
  // Level 63 gives 252, not 255. The cap matters from level 64 on, where 256 would spill into the
  // neighbouring channel's bits.
  auto channel = [](std::uint8_t level) { return std::min<std::uint32_t>(4u * level, 255u); };
  return 0xFF000000u | channel(INPAL.VGA_RED) << 16 | channel(INPAL.VGA_GREEN) << 8 | channel(INPAL.VGA_BLUE);
}

void KZG_PALENT(std::uint32_t INCOL) {
  const std::uint32_t RED = (INCOL >> 16) & 255u;
  const std::uint32_t GREEN = (INCOL >> 8) & 255u;
  const std::uint32_t BLUE = INCOL & 255u;
  KZG_OUT_PAL.VGA_RED = static_cast<std::uint8_t>(RED / 4);
  KZG_OUT_PAL.VGA_GREEN = static_cast<std::uint8_t>(GREEN / 4);
  KZG_OUT_PAL.VGA_BLUE = static_cast<std::uint8_t>(BLUE / 4);
  // Takes the full channels, not the levels just stored, because KZG_EGA_COLOR divides by 64. For
  // 0x00FF8040 the levels are 63, 32, 16 and the code is 48 + 5 = 53.
  KZG_OUT_PAL.EGA_VALUE =
      kz::low8(KZG_EGA_COLOR(static_cast<float>(RED), static_cast<float>(GREEN), static_cast<float>(BLUE)));
}

float KZG_EGA_COLOR(float VRED, float VGREEN, float VBLUE) {
  return ega_code(kz::floor_whole(VRED / 64), kz::floor_whole(VGREEN / 64), kz::floor_whole(VBLUE / 64));
}

void KZG_SET_EGA_FROM_VGA() {
  for (long x = 0; x <= 15; ++x) {
    KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[x];
    // Agrees with KZG_EGA_COLOR on the original channel: 200 is level 50, and 50 / 16 and 200 / 64
    // both floor to 3.
    entry.EGA_VALUE = ega_code(entry.VGA_RED / 16, entry.VGA_GREEN / 16, entry.VGA_BLUE / 16);
  }
}

void KZG_SET_PALLETE_FROM_IMAGE(float INUM) {
  for (long x = 0; x <= 15; ++x) {
    const auto X = static_cast<float>(x);
    KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[x];
    entry.VGA_RED = static_cast<std::uint8_t>(kz::floor_whole(KZC_GET_PIXEL_RED(INUM, X, 0) / 4));
    entry.VGA_GREEN = static_cast<std::uint8_t>(kz::floor_whole(KZC_GET_PIXEL_GREEN(INUM, X, 0) / 4));
    entry.VGA_BLUE = static_cast<std::uint8_t>(kz::floor_whole(KZC_GET_PIXEL_BLUE(INUM, X, 0) / 4));
  }
  // Has to follow the loop, since the codes are derived from the new levels.
  KZG_SET_EGA_FROM_VGA();
}

void KZG_SET_PALLETE_ENTRY(float ENTNUM, const KZG_PALLETE_ENTRY& PALENT) {
  KZG_ACTIVE_PALLETE[kz::whole(ENTNUM)] = PALENT;
}

void KZG_SET_PIXEL_PAL(float INUM, float X, float Y, const KZG_PALLETE_ENTRY& PALT) {
  KZC_SET_PIXEL(INUM, X, Y, 4.0f * PALT.VGA_RED, 4.0f * PALT.VGA_GREEN, 4.0f * PALT.VGA_BLUE);
}

void KZG_INPUT_PALLETE_ARRAY(const kz::ByteArray& ARRY) {
  for (long x = 0; x <= 7; ++x) KZG_ACTIVE_PALLETE[x + 8].EGA_VALUE = ARRY[x];
  for (long x = 0; x <= 7; ++x) KZG_ACTIVE_PALLETE[x].EGA_VALUE = ARRY[x + 8];
  long NB = 24;
  // NB runs on from one loop to the next: eight entries of three bytes take it from 24 to 48,
  // where entry 0 starts.
  for (long x = 8; x <= 15; ++x, NB += 3) read_levels(ARRY, NB, KZG_ACTIVE_PALLETE[x]);
  for (long x = 0; x <= 7; ++x, NB += 3) read_levels(ARRY, NB, KZG_ACTIVE_PALLETE[x]);
}

void KZG_OUTPUT_PALLETE_ARRAY(kz::ByteArray& ARRY) {
  ARRY.assign_zero(96);
  for (long x = 0; x <= 7; ++x) {
    ARRY[x] = KZG_ACTIVE_PALLETE[x + 8].EGA_VALUE;
    ARRY[x + 8] = KZG_ACTIVE_PALLETE[x].EGA_VALUE;
    ARRY[x + 16] = KZG_ACTIVE_PALLETE[x + 8].EGA_VALUE;
  }
  long NB = 24;
  for (long x = 8; x <= 15; ++x, NB += 3) write_levels(KZG_ACTIVE_PALLETE[x], NB, ARRY);
  for (long x = 0; x <= 7; ++x, NB += 3) write_levels(KZG_ACTIVE_PALLETE[x], NB, ARRY);
  for (long x = 8; x <= 15; ++x, NB += 3) write_levels(KZG_ACTIVE_PALLETE[x], NB, ARRY);
}
