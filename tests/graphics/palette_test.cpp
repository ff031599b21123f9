/*
 * Checks the sixteen-entry active palette: how it is filled from the default tables, from an image
 * row or from a 96-byte block, and how its entries convert to EGA codes, 32-bit colours and
 * pixels. The routines share global tables, so the tests run on a fixture that starts from fresh
 * state, and several clear or refill the active palette between steps. An entry is an EGA code
 * followed by red, green and blue levels, where a level is a quarter of an 8-bit channel value.
 */
#include "kz/graphics/palette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kz/core/images.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

// GoogleTest finds this by argument-dependent lookup on the entry type, so it has to stand outside
// the unnamed namespace below. Widening each byte to int prints a number; a bare uint8_t would go
// out as a character.
void PrintTo(const KZG_PALLETE_ENTRY& e, std::ostream* os) {
  *os << "(" << int{e.EGA_VALUE} << ", " << int{e.VGA_RED} << ", " << int{e.VGA_GREEN} << ", "
      << int{e.VGA_BLUE} << ")";
}

namespace {

using kz::test::expect_subscript_error;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Palette = kz::test::FreshState;
using Entry = KZG_PALLETE_ENTRY;

const Entry kZero{0, 0, 0, 0};

// Entry k of a palette whose every byte differs: EGA k, levels k + 16, k + 32, k + 48.
void fill_counting_palette() {
  // The 64 bytes are the values 0 to 63, each used once, so a value tells which entry and field it
  // came from: 47 can only be the green of entry 15, which is (15, 31, 47, 63).
  for (int k = 0; k < 16; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    KZG_ACTIVE_PALLETE[k] = {b, static_cast<std::uint8_t>(b + 16), static_cast<std::uint8_t>(b + 32),
                             static_cast<std::uint8_t>(b + 48)};
  }
}

TEST_F(Palette, StartUpFillsTheTwoDefaultTablesFromTheValueListAndNothingElse) {
  const Entry low8[8] = {{0, 0, 0, 0},    {15, 16, 16, 56}, {16, 0, 44, 0},   {63, 60, 52, 52},
                         {48, 44, 44, 0}, {36, 56, 8, 8},   {56, 32, 32, 32}, {0, 0, 0, 0}};
  const Entry menu[16] = {{0, 0, 0, 0},    {34, 32, 16, 8}, {0, 24, 12, 8},  {0, 12, 0, 4},
                          {0, 8, 1, 31},   {0, 16, 11, 36}, {0, 26, 22, 41}, {0, 38, 35, 47},
                          {0, 0, 20, 0},   {0, 0, 24, 4},   {0, 0, 28, 8},   {0, 0, 32, 16},
                          {0, 52, 52, 52}, {0, 44, 44, 0},  {0, 16, 20, 44}, {0, 56, 32, 36}};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(KZG_DEFAULT_LOW8[k], low8[k]) << "low-8 entry " << k;
  for (int k = 0; k < 16; ++k) EXPECT_EQ(KZG_MENU_PAL[k], menu[k]) << "menu entry " << k;
  // The value list gives the low-8 table first, as 8 * 4 = 32 values, then the menu table. The
  // blue of menu entry 9 is therefore value 32 + 9 * 4 + 4 = 72.
  EXPECT_EQ(KZG_MENU_PAL[9].VGA_BLUE, 4);  // the 72nd value of the list, written "04" there
  for (int k = 0; k < 16; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], kZero);
  EXPECT_EQ(KZG_OUT_PAL, kZero);
}

TEST_F(Palette, ResetLow8TakesEntry7FromEntry8NotFromTheDefaults) {
  // On a fresh palette entry 8 is zero, and so is default entry 7, so this first half cannot tell
  // which of the two was copied. The counting palette below can, because its entry 8 is (8, 24,
  // 40, 56).
  KZG_RESET_LOW8();
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], KZG_DEFAULT_LOW8[k]);
  for (int k = 7; k <= 15; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], kZero);

  fill_counting_palette();
  const Entry eight = KZG_ACTIVE_PALLETE[8];
  KZG_RESET_LOW8();
  EXPECT_EQ(KZG_ACTIVE_PALLETE[3], (Entry{63, 60, 52, 52}));
  EXPECT_EQ(KZG_ACTIVE_PALLETE[7], eight);
  EXPECT_EQ(KZG_ACTIVE_PALLETE[15], (Entry{15, 31, 47, 63}));

  KZG_USE_MENU_PAL();
  for (int k = 0; k < 16; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], KZG_MENU_PAL[k]);
}

TEST_F(Palette, EgaCodesFollowTheTwoBitLevels) {
  struct Case {
    float r, g, b, code;
  };
  // Each channel is cut to its top two bits. The high bits of red, green and blue become code bits
  // 5, 4 and 3, and the low bits become bits 2, 1 and 0. For (192, 128, 64) the pairs are 3, 2 and
  // 1, giving 32 + 4 + 16 + 1 = 53. The last case sits just below each step: 63, 127 and 191 give
  // 0, 1 and 2, so 2 + 8 = 10.
  const Case cases[] = {{64, 64, 224, 15},   {255, 255, 255, 63}, {128, 64, 0, 34},  {0, 0, 0, 0},
                        {128, 128, 128, 56}, {192, 128, 64, 53},  {63, 127, 191, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    EXPECT_EQ(KZG_EGA_COLOR(c.r, c.g, c.b), c.code);
    // The same colour as levels gives the same code.
    KZG_SET_PALLETE_ENTRY(5, {0, static_cast<std::uint8_t>(c.r / 4), static_cast<std::uint8_t>(c.g / 4),
                              static_cast<std::uint8_t>(c.b / 4)});
    // The entry goes in with code 0, so a matching code must have been worked out here from the
    // levels. Truncating the quarter keeps the top two bits: 191 becomes level 47, still in the
    // third band of sixteen levels.
    KZG_SET_EGA_FROM_VGA();
    EXPECT_EQ(KZG_ACTIVE_PALLETE[5].EGA_VALUE, c.code);
  }
  // The codes stored with the defaults agree with their levels.
  KZG_RESET_LOW8();
  KZG_SET_EGA_FROM_VGA();
  // Entry 7 is left out because the reset copies it from entry 8 and not from the defaults.
  for (int k = 0; k <= 6; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], KZG_DEFAULT_LOW8[k]);
}

TEST_F(Palette, PalentAndRgbaConvertBetweenEntriesAnd32BitColours) {
  struct PalentCase {
    std::uint32_t colour;
    Entry out;
  };
  // The top byte is ignored, and each remaining byte is divided by 4 with the remainder dropped.
  // In 0x120307FF red 3 becomes 0, green 7 becomes 1 and blue 255 becomes 63, and the EGA code is
  // worked out from those levels as 9.
  const PalentCase palent[] = {{0xFFFCFCFC, {63, 63, 63, 63}},
                               {0xFF808080, {56, 32, 32, 32}},
                               {0x00808080, {56, 32, 32, 32}},
                               {0x120307FF, {9, 0, 1, 63}}};
  for (const PalentCase& c : palent) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour);
    KZG_PALENT(c.colour);
    EXPECT_EQ(KZG_OUT_PAL, c.out);
  }
  struct RgbaCase {
    Entry in;
    std::uint32_t colour;
  };
  // In this direction levels are multiplied by 4 and held at 255: 64 gives 0xFF, not 0x00. The top
  // byte comes out as 0xFF, and the entry's EGA code plays no part.
  const RgbaCase rgba[] = {
      {{15, 16, 16, 56}, 0xFF4040E0}, {{0, 63, 0, 64}, 0xFFFC00FF}, {{9, 255, 1, 2}, 0xFFFF0408}};
  for (const RgbaCase& c : rgba) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour);
    EXPECT_EQ(KZG_RGBA(c.in), c.colour);
  }
}

TEST_F(Palette, EntriesGoToPixelsAsFourTimesTheLevelKeptTo8Bits) {
  // Here an oversized level wraps, unlike in KZG_RGBA: 64 * 4 = 256 is stored as 0. The EGA code
  // 99 has no effect on the pixel.
  KZG_SET_PIXEL_PAL(0, 1, 2, {99, 63, 64, 10});
  EXPECT_EQ(KZC_GET_PIXEL_RED(0, 1, 2), 252);
  EXPECT_EQ(KZC_GET_PIXEL_GREEN(0, 1, 2), 0);
  EXPECT_EQ(KZC_GET_PIXEL_BLUE(0, 1, 2), 40);

  KZG_SET_PALLETE_ENTRY(15, {1, 2, 3, 4});
  EXPECT_EQ(KZG_ACTIVE_PALLETE[15], (Entry{1, 2, 3, 4}));
  expect_subscript_error([] { KZG_SET_PALLETE_ENTRY(16, {}); });
}

TEST_F(Palette, APaletteFromAnImageIsItsTopRowOfSixteenPixels) {
  const float k = KZC_NEW_IMAGE(1, 1);  // pixels 1..15 lie outside the image, in its plane
  // The three ramps test the division by 4. At x = 15 the pixel is (63, 79, 240), which gives
  // levels 15, 19 and 60. Red moves up one level per pixel, so reading the wrong column would
  // show.
  for (float x = 0; x < 16; ++x) KZC_SET_PIXEL(k, x, 0, 4 * x + 3, 64 + x, 255 - x);
  KZG_SET_PALLETE_FROM_IMAGE(k);
  EXPECT_EQ(KZG_ACTIVE_PALLETE[0], (Entry{11, 0, 16, 63}));
  EXPECT_EQ(KZG_ACTIVE_PALLETE[1], (Entry{11, 1, 16, 63}));
  EXPECT_EQ(KZG_ACTIVE_PALLETE[15], (Entry{11, 15, 19, 60}));
}

TEST_F(Palette, TheBlockCarriesEntries8To15TwiceAndTheCopiesAreNotRead) {
  fill_counting_palette();
  // The block starts with three bytes of its own; the size of 96 afterwards shows that the output
  // replaces them and does not append.
  kz::ByteArray block = kz::test::bytes({1, 2, 3});
  KZG_OUTPUT_PALLETE_ARRAY(block);
  ASSERT_EQ(block.size(), 96u);
  struct Case {
    long first;
    std::uint8_t values[3];
  };
  // Elements 0 to 23 are EGA codes, for entries 8 to 15, then 0 to 7, then 8 to 15 again. Elements
  // 24 to 95 are red, green and blue triples in the same order of entries. Entry 15 thus has its
  // levels at 24 + 3 * 7 = 45, and entry 7 at 48 + 3 * 7 = 69.
  const Case cases[] = {{0, {8, 9, 10}},    {8, {0, 1, 2}},     {13, {5, 6, 7}},    {16, {8, 9, 10}},
                        {21, {13, 14, 15}}, {24, {24, 40, 56}}, {45, {31, 47, 63}}, {48, {16, 32, 48}},
                        {69, {23, 39, 55}}, {72, {24, 40, 56}}, {93, {31, 47, 63}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    for (long i = 0; i < 3; ++i) EXPECT_EQ(block[c.first + i], c.values[i]);
  }
  for (long i = 0; i < 8; ++i) EXPECT_EQ(block[16 + i], block[i]);
  for (long i = 0; i < 24; ++i) EXPECT_EQ(block[72 + i], block[24 + i]);

  // Spoiling both copies and clearing the palette means that a reader taking entries 8 to 15 from
  // the wrong place would bring back 200 or 201.
  for (long i = 16; i < 24; ++i) block[i] = 200;
  for (long i = 72; i < 96; ++i) block[i] = 201;
  KZG_ACTIVE_PALLETE.clear();
  KZG_INPUT_PALLETE_ARRAY(block);
  for (int k = 0; k < 16; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    EXPECT_EQ(KZG_ACTIVE_PALLETE[k],
              (Entry{b, static_cast<std::uint8_t>(b + 16), static_cast<std::uint8_t>(b + 32),
                     static_cast<std::uint8_t>(b + 48)}));
  }
}

TEST_F(Palette, AShortBlockFailsAtItsFirstMissingElementAfterTheEntriesBefore) {
  // Element i holds the value i, so each entry shows where it was read from. Entry 6 has its code
  // at 8 + 6 = 14 and its levels from 48 + 3 * 6 = 66. Nothing is rolled back on failure: entry 7
  // keeps its code, red and green, and its blue stays 0.
  kz::ByteArray block = kz::test::counting(71);
  expect_subscript_error([&] { KZG_INPUT_PALLETE_ARRAY(block); });
  EXPECT_EQ(KZG_ACTIVE_PALLETE[8], (Entry{0, 24, 25, 26}));
  EXPECT_EQ(KZG_ACTIVE_PALLETE[6], (Entry{14, 66, 67, 68}));
  EXPECT_EQ(KZG_ACTIVE_PALLETE[7], (Entry{15, 69, 70, 0}));  // blue would be element 71
}

TEST_F(Palette, BlockOutThenInLeavesAnyPaletteUnchanged) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    const kz::ByteArray random = kz::test::noise(seed, 64);
    for (long k = 0; k < 16; ++k) {
      KZG_ACTIVE_PALLETE[k] = {random[4 * k], random[4 * k + 1], random[4 * k + 2], random[4 * k + 3]};
    }
    // This is a copy by value, and the palette is cleared before the block is read, so equal
    // entries must have travelled through the block. The levels are raw noise bytes, not limited
    // to 0 to 63, so the block has to carry all eight bits.
    const auto before = KZG_ACTIVE_PALLETE;
    kz::ByteArray block;
    KZG_OUTPUT_PALLETE_ARRAY(block);
    KZG_ACTIVE_PALLETE.clear();
    KZG_INPUT_PALLETE_ARRAY(block);
    for (long k = 0; k < 16; ++k) EXPECT_EQ(KZG_ACTIVE_PALLETE[k], before[k]) << "entry " << k;
  }
}

}  // namespace
