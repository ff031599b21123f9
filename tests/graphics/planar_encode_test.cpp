/*
 * Encodes image slots back into bit planes in a virtual file and checks the bytes, the returned
 * position and the file length. Each pixel is matched to an active palette entry in colour mode,
 * or turned into an opaque bit in mask mode, and its bits are written plane by plane. The returned
 * position can be passed on as the start of the next run, which is how a frame gets its mask. The
 * later tests use the decoder as the inverse, so both sides must see the same palette between
 * decoding and encoding.
 */
#include "kz/graphics/planar_encode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphics/planar_decode.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/palettes.h"

namespace {

using kz::test::expect_subscript_error;
using kz::test::file_range;
using kz::test::use_counting_palette;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using PlanarEncode = kz::test::FreshState;

// Sixteen entries with random, pairwise different levels, none of them (63, 0, 63), and random
// EGA codes (which matching ignores).
void use_random_palette(std::uint32_t seed) {
  // The seed fixes the palette, so a failing case can be repeated with the same standard library.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> level(0, 63);
  // The key colour (255, 0, 255) divides down to levels (63, 0, 63), so that triple counts as
  // taken from the start. Triples must also differ from each other: of two equal entries the
  // higher one is matched, and the lower index would not survive a round trip.
  std::set<std::tuple<int, int, int>> taken{{63, 0, 63}};
  for (int k = 0; k < 16; ++k) {
    std::tuple<int, int, int> t;
    do t = {level(gen), level(gen), level(gen)};
    while (!taken.insert(t).second);
    KZG_ACTIVE_PALLETE[k] = {static_cast<std::uint8_t>(level(gen)), static_cast<std::uint8_t>(std::get<0>(t)),
                             static_cast<std::uint8_t>(std::get<1>(t)),
                             static_cast<std::uint8_t>(std::get<2>(t))};
  }
}

void set_entry_colour(float k, float x, float y, int entry) {
  // The pixel gets four times each level, and the encoder's division by 4 gives the level back.
  KZG_SET_PIXEL_PAL(k, x, y, KZG_ACTIVE_PALLETE[entry]);
}

TEST_F(PlanarEncode, EightPixelsOfEntries0To7GiveOnePlaneByteEach) {
  use_counting_palette();
  const float k = KZC_NEW_IMAGE(8, 1);
  for (int x = 0; x < 8; ++x) set_entry_colour(k, static_cast<float>(x), 0, x);
  const float f = KZC_NEW_FILE("out.dat");

  // Plane 0 comes first and holds the low bit of each index, with pixel 0 in the high bit of the
  // byte. Indices 0 to 7 have low bits 01010101, which is 85.
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, 0, 4, 0), 4);
  EXPECT_EQ(file_range(f, 0, 4), kz::test::bytes({85, 51, 15, 0}));
  // In mask mode a pixel gives 1 unless it has the key colour. Pixel 0 is index 0 but still
  // opaque, so all eight bits are set.
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, 4, 1, 1), 5);
  EXPECT_EQ(file_range(f, 4, 1), kz::test::bytes({255}));

  // Pixel 3 is the bit worth 16. Made transparent, it turns the mask from 255 into 239, and in
  // colour mode it falls from index 3 to 0, which turns plane 0 from 0x55 into 0x45.
  KZC_SET_PIXEL(k, 3, 0, 255, 0, 255);
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, 5, 2, 1), 7);
  EXPECT_EQ(file_range(f, 5, 2), kz::test::bytes({239, 0}));  // mask mode: plane 1 is all 0
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, 7, 1, 0), 8);
  EXPECT_EQ(file_range(f, 7, 1), kz::test::bytes({0x45}));  // colour mode: key colour is index 0
  EXPECT_EQ(KZC_FILES[0].FLEN, 8u);
}

TEST_F(PlanarEncode, LevelsMatchExactlyAndTheHighestEqualEntryWins) {
  struct Case {
    float r, g, b;
    std::uint8_t byte;
  };
  // Two pixels, four planes: index i in both pixels gives the bits of i doubled, plane 0 first.
  const Case cases[] = {{40, 80, 120, 0xC3},   // 9: 11 00 00 11
                        {43, 83, 123, 0xC3},   // 4v + 3 is still level v
                        {44, 80, 120, 0x0C},   // level 11: entry 4, whatever its EGA code
                        {39, 80, 120, 0x00},   // level 9: no entry, so index 0
                        {255, 0, 255, 0x00}};  // the key colour matches nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r << " " << c.g << " " << c.b);
    kz::reset_tables();
    // Entries 2 and 9 have equal levels and the higher one has to win. Index 9 is binary 1001, so
    // the doubled bits are 11 00 00 11 = 0xC3; a match on entry 2 would give 00 11 00 00 = 0x30.
    KZG_SET_PALLETE_ENTRY(2, {0, 10, 20, 30});
    KZG_SET_PALLETE_ENTRY(9, {0, 10, 20, 30});
    KZG_SET_PALLETE_ENTRY(4, {7, 11, 20, 30});
    // None of the test colours has these levels, so an index of 0 below can only mean that no
    // entry matched.
    KZG_SET_PALLETE_ENTRY(0, {0, 1, 1, 1});
    const float k = KZC_NEW_IMAGE(2, 1);
    KZC_SET_PIXEL(k, 0, 0, c.r, c.g, c.b);
    KZC_SET_PIXEL(k, 1, 0, c.r, c.g, c.b);
    const float f = KZC_NEW_FILE("out.dat");
    KZG_ENCODE_IMAGE(k, f, 0, 4, 0);
    // Two pixels by four planes is exactly 8 bits, so one byte holds the whole result.
    EXPECT_EQ(KZC_GET_BYTE(f, 0), c.byte);
  }
}

TEST_F(PlanarEncode, OnlyCompleteBytesAreWrittenAndThePositionKeepsItsFraction) {
  use_counting_palette();
  const float f = KZC_NEW_FILE("out.dat");
  KZC_PUT_ARRAY(f, 0, kz::test::bytes({0xAA, 0xAA, 0xAA, 0xAA}));
  const float k = KZC_NEW_IMAGE(3, 3);
  for (float y = 0; y < 3; ++y) {
    for (float x = 0; x < 3; ++x) set_entry_colour(k, x, y, 1);
  }
  struct Case {
    float posit, depth, returned;
    kz::ByteArray file;
  };
  // The image has 9 pixels. One plane makes one whole byte and one spare bit: the byte is written,
  // the bit is not, and the position returned is 1 + 9 / 8 = 2.125. Two planes make 18 bits: nine
  // ones, then zeros, so 0xFF and 0x80 are written and two bits are left over. A depth of zero or
  // below writes nothing and returns the position unchanged.
  const Case cases[] = {{1, 1, 2.125f, kz::test::bytes({0xAA, 0xFF, 0xAA, 0xAA})},
                        {1, 2, 3.25f, kz::test::bytes({0xAA, 0xFF, 0x80, 0xAA})},
                        {1, 0, 1, kz::test::bytes({0xAA, 0xAA, 0xAA, 0xAA})},
                        {1, -3, 1, kz::test::bytes({0xAA, 0xAA, 0xAA, 0xAA})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    // The filler 0xAA goes back in before each case, so a byte written outside the expected range,
    // or left from the case before, would show.
    KZC_PUT_ARRAY(f, 0, kz::test::bytes({0xAA, 0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, c.posit, c.depth, 0), c.returned);
    EXPECT_EQ(file_range(f, 0, 4), c.file);
    EXPECT_EQ(KZC_FILES[0].FLEN, 4u);
  }
}

TEST_F(PlanarEncode, NothingIsWrittenForAnEmptySlotAFileNotOpenOrABadHandle) {
  use_counting_palette();
  const float f = KZC_NEW_FILE("out.dat");
  EXPECT_EQ(KZG_ENCODE_IMAGE(4, f, 10, 4, 0), 10);  // slot 4 is free: 0 x 0
  const float k = KZC_NEW_IMAGE(8, 2);
  // The position still moves on by 8 * 2 * 4 / 8 = 8 bytes when the file is not open, so it does
  // not tell whether anything was stored. The file length does.
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, 3, 10, 4, 0), 18);  // file 3 is not open
  EXPECT_EQ(KZC_FILES[0].FLEN, 0u);
  expect_subscript_error([&] { KZG_ENCODE_IMAGE(6, f, 0, 1, 0); });
  // The failing creation leaves its record behind, which gives the next call an image one column
  // wider than a plane. The first 640 pixels would fill 80 whole bytes, so a length of 0
  // afterwards means that no part of the failed encode reached the file.
  expect_subscript_error([&] { KZC_NEW_IMAGE(641, 1); });  // slot 1, recorded as 641 wide
  expect_subscript_error([&] { KZG_ENCODE_IMAGE(1, f, 0, 1, 0); });
  EXPECT_EQ(KZC_FILES[0].FLEN, 0u);
}

TEST_F(PlanarEncode, AFrameIsItsColourPlanesThenItsMaskPlane) {
  use_counting_palette();
  const float k = KZC_NEW_IMAGE(4, 4);
  for (float y = 0; y < 4; ++y) {
    for (float x = 0; x < 4; ++x) set_entry_colour(k, x, y, static_cast<int>(4 * y + x));
  }
  // This pixel already had index 0, so making it transparent leaves the colour planes as they were
  // and shows only in the mask, as 0x7F.
  KZC_SET_PIXEL(k, 0, 0, 255, 0, 255);
  const float f = KZC_NEW_FILE("out.dat");
  // Sixteen pixels by four planes is 8 bytes, so the run ends at 28. That value is the start of
  // the mask run, which adds 2 bytes.
  const float p2 = KZG_ENCODE_IMAGE(k, f, 20, 4, 0);
  EXPECT_EQ(p2, 28);                                // P + W * H / 2
  EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, p2, 1, 1), 30);  // P + W * H * 5 / 8
  // Indices 0..15 row by row (pixel 0 transparent, so 0): plane p is the bit p of each.
  EXPECT_EQ(file_range(f, 20, 10),
            kz::test::bytes({0x55, 0x55, 0x33, 0x33, 0x0F, 0x0F, 0x00, 0xFF, 0x7F, 0xFF}));
}

TEST_F(PlanarEncode, APositionHalfwayBetweenBytesIsRoundedOnceForTheWholeRun) {
  use_counting_palette();
  const float k = KZC_NEW_IMAGE(8, 3);
  const int rows[3][8] = {{1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 1, 1, 1, 1}};
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 8; ++x) set_entry_colour(k, static_cast<float>(x), static_cast<float>(y), rows[y][x]);
  }
  struct Case {
    float posit;
    kz::ByteArray file;
  };
  // Halves round to the even number, so 2.5 starts at byte 2 and 3.5 at byte 4, and the other
  // bytes follow one by one. Rounding each byte's own position would send 2.5, 3.5 and 4.5 to
  // bytes 2, 4 and 4, leaving a gap at 3 and losing 0xAA.
  const Case cases[] = {{2.5f, kz::test::bytes({0, 0, 0xFF, 0xAA, 0x0F, 0, 0})},
                        {3.5f, kz::test::bytes({0, 0, 0, 0, 0xFF, 0xAA, 0x0F})}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.posit);
    KZC_CLOSE_FILE(0);
    const float f = KZC_NEW_FILE("out.dat");
    KZC_PATCH_LENGTH(f, 6);
    EXPECT_EQ(KZG_ENCODE_IMAGE(k, f, c.posit, 1, 0), c.posit + 3);
    EXPECT_TRUE(file_range(f, 0, 7) == c.file);

    // The decoder is given the same fractional position and must round it the same way to find the
    // run. In the counting palette red is four times the index, so index 1 reads as 4.
    const float back = KZG_EXTRACT_IMAGE(8, 3, f, c.posit, 1);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(KZC_GET_PIXEL_RED(back, static_cast<float>(x), static_cast<float>(y)), 4 * rows[y][x]);
      }
    }
    KZC_CLOSE_IMAGE(back);
  }
}

// Decoding data and encoding the image with the same palette gives back the data, for any data
// whose planes fill whole bytes, with indices below 16 and a palette of sixteen different colours.
TEST_F(PlanarEncode, DecodeThenEncodeGivesBackTheSameBytes) {
  struct Case {
    float width, height, depth;
  };
  // In each case width * height * depth is a multiple of 8, so no bits are dropped: 13 * 16 * 3 =
  // 624 bits is 78 bytes. 1 x 1 x 0 is the empty case, and 640 x 480 fills a whole plane.
  const Case cases[] = {{8, 1, 4}, {3, 8, 1}, {5, 8, 3},     {2, 2, 2},     {1, 8, 1},  {13, 16, 3},
                        {7, 8, 4}, {1, 1, 0}, {640, 480, 4}, {640, 480, 1}, {16, 16, 4}};
  std::uint32_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.depth);
    kz::reset_tables();
    use_random_palette(++seed);
    const auto n = static_cast<std::size_t>(c.width * c.height * c.depth / 8);
    const kz::ByteArray data = kz::test::noise(seed, n);
    const float in = KZC_NEW_FILE("in.dat");
    KZC_PUT_ARRAY(in, 5, data);
    // Input is read from position 5 and output goes to position 3, so the round trip cannot rest
    // on both files sharing a layout.
    const float k = KZG_EXTRACT_IMAGE(c.width, c.height, in, 5, c.depth);
    const float out = KZC_NEW_FILE("out.dat");
    EXPECT_EQ(KZG_ENCODE_IMAGE(k, out, 3, c.depth, 0), 3.0f + static_cast<float>(n));
    // An empty run does not lengthen the file, so its length stays 0 and not 3.
    EXPECT_EQ(KZC_FILES[1].FLEN, n == 0 ? 0 : n + 3);
    EXPECT_TRUE(file_range(out, 3, n) == data);
  }
}

// A masked image encoded in mask mode gives back its mask plane; in colour mode its transparent
// pixels come out as index 0, so each colour plane is the data with the mask laid over it.
TEST_F(PlanarEncode, AMaskedImageGivesBackItsMaskAndLosesTheIndicesUnderIt) {
  struct Case {
    float width, height;
  };
  const Case cases[] = {{8, 1}, {3, 8}, {16, 5}, {640, 480}};
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    kz::reset_tables();
    use_random_palette(++seed);
    // This is the size of one plane in bytes, which is exact because each size listed has a
    // multiple of 8 pixels. The mask is stored right after the four colour planes, at 4 * plane.
    const auto plane = static_cast<std::size_t>(c.width * c.height / 8);
    const kz::ByteArray data = kz::test::noise(seed, 4 * plane);
    const kz::ByteArray mask = kz::test::noise(seed + 1000, plane);
    const float in = KZC_NEW_FILE("in.dat");
    KZC_PUT_ARRAY(in, 0, data);
    KZC_PUT_ARRAY(in, static_cast<float>(4 * plane), mask);
    const float k = KZG_EXTRACT_IMAGE_MASK(c.width, c.height, in, 0, static_cast<float>(4 * plane), 4);

    const float out = KZC_NEW_FILE("out.dat");
    EXPECT_EQ(KZG_ENCODE_IMAGE(k, out, 0, 1, 1), static_cast<float>(plane));
    EXPECT_TRUE(file_range(out, 0, plane) == mask);
    // The colour planes overwrite the mask at the start of the same file, so the mask has to be
    // compared before this call.
    KZG_ENCODE_IMAGE(k, out, 0, 4, 0);
    const kz::ByteArray colours = file_range(out, 0, 4 * plane);
    for (std::size_t i = 0; i < 4 * plane; ++i) {
      const auto at = static_cast<long>(i);
      // Each plane starts on a byte boundary, so i % plane is the mask byte for the same eight
      // pixels. For 3 x 8 a plane is 3 bytes, and colour byte 7 lies in plane 2 under mask byte 1.
      // A 0 in the mask clears that pixel's bit in all four planes, which is what index 0 means.
      ASSERT_EQ(colours[at], data[at] & mask[static_cast<long>(i % plane)]) << "byte " << i;
    }
  }
}

}  // namespace
