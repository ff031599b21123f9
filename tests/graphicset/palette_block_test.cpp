/*
 * Checks the palette block, the 96 bytes at 960..1055 of a graphic-set file, by moving the global
 * palette through a virtual file with KZR_SAVE_PALLETE and KZR_LOAD_PALLETE. In both its codes and
 * its levels the block puts entries 8..15 before 0..7 and then repeats 8..15. Loading reads the
 * first copies, and saving writes both. The palette is shared state, so a test clears it before
 * loading a second time.
 */
#include "kz/graphicset/palette_block.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using kz::test::file_bytes;
using ::testing::ElementsAreArray;
using PaletteBlock = kz::test::FreshState;

// A copy by value, so clearing or reloading the palette later leaves it alone.
std::vector<KZG_PALLETE_ENTRY> active() {
  std::vector<KZG_PALLETE_ENTRY> out;
  for (long x = 0; x <= 15; ++x) out.push_back(KZG_ACTIVE_PALLETE[x]);
  return out;
}

// A graphic-set file whose block bytes 960 + i hold i + 1, so each byte says where it came from.
float counting_set() {
  const float f = KZC_NEW_FILE("set.dat");
  // The filler 0xEE is 238, which the block's values 1..96 never reach, so a read from before the
  // block shows.
  KZC_PUT_ARRAY(f, 0, kz::test::repeated(0xEE, 960));
  for (int i = 0; i < 96; ++i) KZC_PUT_BYTE(f, static_cast<float>(960 + i), static_cast<float>(i + 1));
  return f;
}

TEST_F(PaletteBlock, LoadTakesHighEntriesFirstFromTheBlock) {
  const float f = counting_set();
  KZR_LOAD_PALLETE(f);
  for (int e = 0; e <= 15; ++e) {
    SCOPED_TRACE(e);
    // Entries 8..15 come first in both halves of the block: codes at 0..7, levels at 24..47.
    const int code_at = e >= 8 ? e - 8 : e + 8;
    const int levels_at = e >= 8 ? 24 + 3 * (e - 8) : 48 + 3 * e;
    EXPECT_EQ(KZG_ACTIVE_PALLETE[e].EGA_VALUE, code_at + 1);
    EXPECT_EQ(KZG_ACTIVE_PALLETE[e].VGA_RED, levels_at + 1);
    EXPECT_EQ(KZG_ACTIVE_PALLETE[e].VGA_GREEN, levels_at + 2);
    EXPECT_EQ(KZG_ACTIVE_PALLETE[e].VGA_BLUE, levels_at + 3);
  }
  EXPECT_EQ(KZG_ACTIVE_PALLETE[0].EGA_VALUE, 9);  // file byte 968
  EXPECT_EQ(KZG_ACTIVE_PALLETE[8].EGA_VALUE, 1);  // file byte 960
  EXPECT_EQ(KZG_ACTIVE_PALLETE[8].VGA_RED, 25);   // file byte 984
  EXPECT_EQ(KZG_ACTIVE_PALLETE[0].VGA_RED, 49);   // file byte 1008
  EXPECT_EQ(KZG_ACTIVE_PALLETE[7].VGA_BLUE, 72);  // file byte 1031
}

TEST_F(PaletteBlock, TheRepeatedCopiesAreNotRead) {
  const float f = counting_set();
  KZR_LOAD_PALLETE(f);
  const auto loaded = active();
  // 200 is outside 1..96 too, so one repeated byte used in loading would change an entry.
  for (int p = 976; p <= 983; ++p) KZC_PUT_BYTE(f, static_cast<float>(p), 200);
  for (int p = 1032; p <= 1055; ++p) KZC_PUT_BYTE(f, static_cast<float>(p), 200);
  KZG_ACTIVE_PALLETE.clear();
  KZR_LOAD_PALLETE(f);
  EXPECT_EQ(active(), loaded);
}

TEST_F(PaletteBlock, SaveWritesBothCopiesAndLeavesThePalette) {
  for (long e = 0; e <= 15; ++e) {
    const auto v = static_cast<std::uint8_t>(e);
    // The four fields get ranges that do not meet: codes 40..55, red 0..15, green 16..31, blue
    // 32..47. A swapped field or entry shows in the bytes, where 48 at byte 960 is entry 8's code,
    // 40 + 8.
    KZG_ACTIVE_PALLETE[e] = {static_cast<std::uint8_t>(40 + v), v, static_cast<std::uint8_t>(16 + v),
                             static_cast<std::uint8_t>(32 + v)};
  }
  const auto before = active();
  const float f = KZC_NEW_FILE("set.dat");
  KZR_SAVE_PALLETE(f);
  EXPECT_EQ(active(), before);
  EXPECT_EQ(KZC_FILES[0].FLEN, 1056u);
  EXPECT_THAT(file_bytes(f, 0, 959), ElementsAreArray(std::vector<int>(960, 0)));
  EXPECT_THAT(file_bytes(f, 960, 975),
              ElementsAreArray({48, 49, 50, 51, 52, 53, 54, 55, 40, 41, 42, 43, 44, 45, 46, 47}));
  EXPECT_EQ(file_bytes(f, 976, 983), file_bytes(f, 960, 967));
  EXPECT_THAT(file_bytes(f, 984, 989), ElementsAreArray({8, 24, 40, 9, 25, 41}));
  EXPECT_THAT(file_bytes(f, 1008, 1010), ElementsAreArray({0, 16, 32}));
  EXPECT_EQ(file_bytes(f, 1032, 1055), file_bytes(f, 984, 1007));
}

TEST_F(PaletteBlock, APaletteSavedAndLoadedComesBackExactly) {
  const kz::ByteArray values = kz::test::noise(12, 64);
  for (long e = 0; e <= 15; ++e) {
    KZG_ACTIVE_PALLETE[e] = {values[4 * e], static_cast<std::uint8_t>(values[4 * e + 1] % 64),
                             static_cast<std::uint8_t>(values[4 * e + 2] % 64),
                             static_cast<std::uint8_t>(values[4 * e + 3] % 64)};
  }
  const auto saved = active();
  const float f = counting_set();  // a longer file: the block is overwritten in place
  // Byte 2000 makes the file 2001 long, and the save must neither shorten nor extend it.
  KZC_PUT_BYTE(f, 2000, 7);
  KZR_SAVE_PALLETE(f);
  EXPECT_EQ(KZC_FILES[0].FLEN, 2001u);
  KZG_ACTIVE_PALLETE.clear();
  KZR_LOAD_PALLETE(f);
  EXPECT_EQ(active(), saved);
}

TEST_F(PaletteBlock, AFileThatIsNotOpenLoadsTheNotOpenMarkAndTakesNoSave) {
  const float f = counting_set();
  KZC_CLOSE_FILE(f);
  KZR_SAVE_PALLETE(f);
  EXPECT_EQ(KZC_FILES[0].FLEN, 1056u);
  KZR_LOAD_PALLETE(f);
  // The mark is the bytes 99 and 14 with zeros after them: block bytes 960 and 961 are the codes
  // of entries 8 and 9, so it lands there and not in entries 0 and 1.
  std::vector<KZG_PALLETE_ENTRY> expected(16, KZG_PALLETE_ENTRY{0, 0, 0, 0});
  expected[8].EGA_VALUE = 99;
  expected[9].EGA_VALUE = 14;
  EXPECT_EQ(active(), expected);
}

}  // namespace
