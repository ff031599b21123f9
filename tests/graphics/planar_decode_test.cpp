/*
 * Decodes bit-plane images from virtual files into image slots and checks the pixels against a
 * known palette. Bytes are put into a file, a decode routine turns them into an image, and the
 * indices helper turns the pixels back into palette indices, with -1 for transparent ones. Files,
 * images and the palette are global tables, so loops over cases reset them or close the image to
 * get slot 0 again. The later tests cover masks, stacked frames, full tables, sizes of zero or
 * below, and failures part way through an image.
 */
#include "kz/graphics/planar_decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/palettes.h"

namespace {

using kz::test::dat_with;
using kz::test::expect_subscript_error;
using kz::test::use_counting_palette;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using PlanarDecode = kz::test::FreshState;
using Rgb = std::array<float, 3>;

// A palette colour is four times a level kept to 8 bits, so it is a multiple of 4. 255 is not, so
// no entry can be mistaken for this key.
const Rgb kKey{255, 0, 255};

// This has to agree with the counting palette, whose entry i has levels i, 2i + 1 and 3i + 2:
// index 15 is the pixel (60, 124, 188).
Rgb colour_of(int index) { return {4.0f * index, 4.0f * (2 * index + 1), 4.0f * (3 * index + 2)}; }

Rgb pixel(float k, float x, float y) {
  return {KZC_GET_PIXEL_RED(k, x, y), KZC_GET_PIXEL_GREEN(k, x, y), KZC_GET_PIXEL_BLUE(k, x, y)};
}

// The palette index of every pixel of image k, row by row, or -1 for the key colour.
std::vector<int> indices(float k) {
  std::vector<int> out;
  for (float y = 0; y < KZC_IMAGES[static_cast<long>(k)][1]; ++y) {
    for (float x = 0; x < KZC_IMAGES[static_cast<long>(k)][0]; ++x) {
      const Rgb c = pixel(k, x, y);
      // Red is four times the index, so red 60 means index 15. Green and blue are then checked
      // against that index, so a pixel with a wrong colour is reported even when its red happens
      // to fit.
      out.push_back(c == kKey ? -1 : static_cast<int>(c[0]) / 4);
      if (c != kKey) {
        EXPECT_EQ(c, colour_of(out.back())) << "pixel " << x << ", " << y;
      }
    }
  }
  return out;
}

TEST_F(PlanarDecode, RowsAndPlanesFollowEachOtherInsideBytes) {
  use_counting_palette();
  struct Case {
    const char* what;
    kz::ByteArray data;
    float depth;
    std::vector<int> expected;
  };
  // A plane is 9 bits here, so planes and rows start in the middle of bytes. Bits are taken from
  // the high end, and pixel (x, y) of plane p is stream bit 9p + 3y + x. In the last case plane 0
  // is 1 0000000 1 and plane 1 is nine ones, so the corner pixels are 1 + 2 = 3 and the others 2.
  const Case cases[] = {
      {"pixel (0, 2) is bit 1 of byte 0", kz::test::bytes({0x02, 0}), 1, {0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"pixel (2, 2) is bit 7 of byte 1", kz::test::bytes({0, 0x80}), 1, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
      {"row 1 starts at bit 4 of byte 0", kz::test::bytes({0x1C, 0}), 1, {0, 0, 0, 1, 1, 1, 0, 0, 0}},
      {"plane 1 starts at bit 6 of byte 1", kz::test::bytes({0, 0x40, 0}), 2, {2, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"planes 0 and 1 end to end", kz::test::bytes({0x80, 0xFF, 0xC0}), 2, {3, 2, 2, 2, 2, 2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kz::reset_tables();
    use_counting_palette();
    // The data lies at position 3 of the file, and the decode below is given the same position.
    const float f = dat_with(c.data, 3);
    const float k = KZG_EXTRACT_IMAGE(3, 3, f, 3, c.depth);
    ASSERT_EQ(k, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], 3);
    EXPECT_EQ(KZC_IMAGES[0][1], 3);
    EXPECT_EQ(indices(k), c.expected);
  }
}

TEST_F(PlanarDecode, PlaneZeroIsTheLowBitOfTheIndex) {
  struct Case {
    kz::ByteArray data;
    std::vector<int> expected;
  };
  // In the third case the bytes are the columns of the binary numbers 0 to 7. Pixel 5 reads 1 from
  // 0x55, 0 from 0x33, 1 from 0x0F and 0 from 0x00, which is 1 + 4 = 5. In the last case pixel 7
  // lacks only its plane 3 bit, so 15 - 8 = 7.
  const Case cases[] = {{kz::test::bytes({255, 0, 0, 0}), {1, 1, 1, 1, 1, 1, 1, 1}},
                        {kz::test::bytes({0, 0, 0, 255}), {8, 8, 8, 8, 8, 8, 8, 8}},
                        {kz::test::bytes({0x55, 0x33, 0x0F, 0x00}), {0, 1, 2, 3, 4, 5, 6, 7}},
                        {kz::test::bytes({0xFF, 0xFF, 0xFF, 0xFE}), {15, 15, 15, 15, 15, 15, 15, 7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    kz::reset_tables();
    use_counting_palette();
    const float k = KZG_EXTRACT_IMAGE(8, 1, dat_with(c.data), 0, 4);
    EXPECT_EQ(indices(k), c.expected);
  }
}

TEST_F(PlanarDecode, DepthZeroReadsNoByteAndColoursEveryPixelFromEntryZero) {
  KZG_SET_PALLETE_ENTRY(0, {0, 5, 6, 7});
  const float f = dat_with(kz::test::bytes({255}));
  const float k = KZG_EXTRACT_IMAGE(2, 2, f, 300000, 0);  // a position no file reaches
  for (float y = 0; y < 2; ++y) {
    for (float x = 0; x < 2; ++x) EXPECT_EQ(pixel(k, x, y), (Rgb{20, 24, 28}));
  }
  // The same position with one plane does raise, which shows that depth 0 passed above because the
  // file was not read.
  expect_subscript_error([&] { KZG_EXTRACT_IMAGE(2, 2, f, 300000, 1); });
}

TEST_F(PlanarDecode, BeforeAnyPaletteRoutineRunsEveryIndexIsBlack) {
  // These bytes give indices 4 to 11, but the active palette is still all zero, so each of them is
  // black and not the key colour.
  const float k = KZG_EXTRACT_IMAGE(8, 1, dat_with(kz::test::bytes({0x55, 0x33, 0x0F, 0xF0})), 0, 4);
  for (float x = 0; x < 8; ++x) EXPECT_EQ(pixel(k, x, 0), (Rgb{0, 0, 0}));
}

TEST_F(PlanarDecode, AMaskBitOfZeroMakesThePixelTransparent) {
  use_counting_palette();
  // Colour plane 0xFF (index 1 everywhere), mask 170 = 1010 1010 two bytes further on.
  const float f = dat_with(kz::test::bytes({0xFF, 0x00, 170}));
  // The mask offset counts from the image's own position, so the mask is read at 0 + 2. A mask bit
  // of 1 keeps the pixel, and a 0 replaces it with the key colour.
  const float k = KZG_EXTRACT_IMAGE_MASK(8, 1, f, 0, 2, 1);
  EXPECT_EQ(indices(k), (std::vector<int>{1, -1, 1, -1, 1, -1, 1, -1}));
  EXPECT_EQ(k, 0);
  EXPECT_EQ(KZC_FREEIMAGE(), 1);  // the mask took no other slot

  // The mask has its own size and is not clipped to the 8 x 1 image: pixel (2, 2) changes although
  // it lies below the image's only row.
  KZG_APPLY_MASK(k, 3, 3, f, 0);  // 1111 1111 0: only pixel (2, 2) goes
  EXPECT_EQ(indices(k), (std::vector<int>{1, -1, 1, -1, 1, -1, 1, -1}));
  EXPECT_EQ(pixel(k, 2, 2), kKey);
  EXPECT_EQ(pixel(k, 1, 2), (Rgb{0, 0, 0}));  // outside the image, left alone
}

TEST_F(PlanarDecode, AFileThatIsNotOpenGivesEntryZeroAndAnAllTransparentMask) {
  use_counting_palette();
  // Bytes of a file that is not open read as 0. As colour planes that is index 0 for each pixel,
  // and as a mask it is a 0 bit for each pixel, so the second image is wholly transparent.
  const float k = KZG_EXTRACT_IMAGE(4, 2, 5, 0, 4);
  EXPECT_EQ(indices(k), (std::vector<int>(8, 0)));
  const float m = KZG_EXTRACT_IMAGE_MASK(4, 2, 5, 0, 10, 4);
  EXPECT_EQ(indices(m), (std::vector<int>(8, -1)));
}

TEST_F(PlanarDecode, AnIndexAbove15StopsAtThatPixelAfterColouringTheOnesBefore) {
  use_counting_palette();
  // 3 x 1, five planes: only pixel 1 has a bit, in plane 4 (stream bit 13, byte 1 value 4).
  const float f = dat_with(kz::test::bytes({0, 4}));
  // Plane 4 alone gives index 16, one past the last entry. The slot is not given back on failure,
  // and a new image starts out filled with the key colour, which is why pixels 1 and 2 still show
  // it.
  expect_subscript_error([&] { KZG_EXTRACT_IMAGE(3, 1, f, 0, 5); });
  EXPECT_EQ(pixel(0, 0, 0), colour_of(0));
  EXPECT_EQ(pixel(0, 1, 0), kKey);
  EXPECT_EQ(pixel(0, 2, 0), kKey);
}

TEST_F(PlanarDecode, FramesAreStackedTopToBottomAndPositAdvancesByEveryGap) {
  use_counting_palette();
  // Three 8 x 2 one-plane frames 40 bytes apart from 100; each frame's two bytes are followed by
  // its mask plane.
  const float f = KZC_NEW_FILE("frames.dat");
  const std::uint8_t colour[3][2] = {{0xFF, 0x00}, {0x0F, 0xF0}, {0x00, 0xFF}};
  const std::uint8_t mask[3][2] = {{0xFF, 0xFE}, {0x7F, 0xFF}, {0x00, 0xFF}};
  for (int i = 0; i < 3; ++i) {
    KZC_PUT_ARRAY(f, 100.0f + 40.0f * i,
                  kz::test::bytes({colour[i][0], colour[i][1], mask[i][0], mask[i][1]}));
  }
  struct Case {
    float maskoff;
    bool masked;
  };
  // A mask offset of zero or below means no mask; only the third case reads the mask bytes.
  for (const Case& c : {Case{0, false}, Case{-2, false}, Case{2, true}}) {
    SCOPED_TRACE(c.maskoff);
    float posit = 100;
    const float t = KZG_EXTRACT_IMAGE_MULTI(8, 2, f, posit, c.maskoff, 40, 3, 1);
    // The position moves on by the gap after each frame, the last one included: 100 + 3 * 40 =
    // 220. It then points to where a fourth frame would start.
    EXPECT_EQ(posit, 220);
    ASSERT_EQ(t, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], 8);
    EXPECT_EQ(KZC_IMAGES[0][1], 6);
    EXPECT_EQ(KZC_FREEIMAGE(), 1);  // the frames' slot is free again
    const std::vector<int> got = indices(t);
    for (int i = 0; i < 48; ++i) {
      // A frame is 16 pixels, so i = 20 is bit 4 of frame 1. Its colour byte 0x0F shifted right by
      // 3 gives 1, and its mask byte 0x7F also has that bit set, so index 1 is expected with or
      // without the mask.
      const int frame = i / 16, bit = i % 16;
      const int colour_bit = (colour[frame][bit / 8] >> (7 - bit % 8)) & 1;
      const int mask_bit = (mask[frame][bit / 8] >> (7 - bit % 8)) & 1;
      EXPECT_EQ(got[static_cast<std::size_t>(i)], c.masked && mask_bit == 0 ? -1 : colour_bit)
          << "row " << i / 8 << " pixel " << i % 8;
    }
    KZC_CLOSE_IMAGE(t);
  }
}

TEST_F(PlanarDecode, AFullImageTableGivesMinusOneAndWritesNothing) {
  use_counting_palette();
  const float f = dat_with(kz::test::bytes({0xFF, 0xFF}));
  for (int k = 0; k < 5; ++k) KZC_NEW_IMAGE(1, 1);
  // The pixel is a marker. Creating an image fills its slot with the key colour, so the marker
  // would be lost if a decode took the slot and freed it again before giving up.
  KZC_SET_PIXEL(5, 0, 0, 1, 2, 3);  // free slot 5 has something in its plane

  // Five in use: one image fits, but a multi-frame decode needs two slots.
  float posit = 0;
  // There are six slots, and this call needs one for the stack and one for the frame being
  // decoded. It gives up before taking either and leaves the position alone.
  EXPECT_EQ(KZG_EXTRACT_IMAGE_MULTI(2, 2, f, posit, 0, 1, 2, 1), -1);
  EXPECT_EQ(posit, 0);
  EXPECT_EQ(KZC_FREEIMAGE(), 5);
  EXPECT_EQ(pixel(5, 0, 0), (Rgb{1, 2, 3}));

  KZC_NEW_IMAGE(1, 1);
  // The image just created took slot 5 and cleared it, so the marker has to be set again.
  KZC_SET_PIXEL(5, 0, 0, 1, 2, 3);
  EXPECT_EQ(KZG_EXTRACT_IMAGE(2, 2, f, 0, 1), -1);
  EXPECT_EQ(KZG_EXTRACT_IMAGE_MASK(2, 2, f, 0, 1, 1), -1);
  EXPECT_EQ(KZG_EXTRACT_IMAGE_MULTI(2, 2, f, posit, 0, 1, 2, 1), -1);
  EXPECT_EQ(posit, 0);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(pixel(static_cast<float>(k), 0, 0), kKey);
  EXPECT_EQ(pixel(5, 0, 0), (Rgb{1, 2, 3}));
}

TEST_F(PlanarDecode, SizesAndCountsOfZeroOrBelowDecodeNothing) {
  const float f = 7;  // not open: every byte reads 0
  struct Case {
    float width, height, frames;
    std::uint16_t stored_width, stored_height;
    bool row_free;
  };
  // A slot counts as free when its stored width is 0, so only the first two cases leave slot 0
  // free. Height and frame count are each cut off at 0 before they are multiplied: -2 rows by -3
  // frames is stored as 0, not 6.
  const Case cases[] = {{-3, 2, 1, 0, 2, true},
                        {0, 2, 1, 0, 2, true},
                        {2, -1, 1, 2, 0, false},
                        {2, 2, -2, 2, 0, false},
                        {2, -2, -3, 2, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.frames);
    kz::reset_tables();
    float posit = 0;
    const float t = KZG_EXTRACT_IMAGE_MULTI(c.width, c.height, f, posit, 0, 1, c.frames, 1);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], c.stored_width);
    EXPECT_EQ(KZC_IMAGES[0][1], c.stored_height);
    EXPECT_EQ(KZC_FREEIMAGE(), c.row_free ? 0 : 1);
    EXPECT_EQ(pixel(0, 0, 0), (Rgb{0, 0, 0}));
    // The position advances by the gap of 1 for each frame even when the frame has no pixels, and
    // a negative frame count leaves it where it was.
    EXPECT_EQ(posit, c.frames > 0 ? c.frames : 0);
  }
  kz::reset_tables();
  use_counting_palette();
  EXPECT_EQ(KZG_EXTRACT_IMAGE(-2, 4, f, 0, 1), 0);
  EXPECT_EQ(KZC_FREEIMAGE(), 0);
  // A negative depth acts like depth 0: no plane is read and the pixels take entry 0, here (0, 4,
  // 8).
  EXPECT_EQ(KZG_EXTRACT_IMAGE(3, 1, f, 0, -1), 0);
  EXPECT_EQ(pixel(0, 2, 0), (Rgb{0, 4, 8}));  // entry 0 everywhere
}

TEST_F(PlanarDecode, ATallerStackThanAPlaneFailsAtItsFirstRowOutside) {
  float posit = 0;
  // Three frames of 200 rows make 600, more than a plane holds. The full height is recorded before
  // the rows are copied, so it is still there after the failure. In width, 641 is one too many.
  expect_subscript_error([&] { KZG_EXTRACT_IMAGE_MULTI(1, 200, 0, posit, 0, 0, 3, 1); });
  EXPECT_EQ(KZC_IMAGES[0][1], 600);
  expect_subscript_error([] { KZG_EXTRACT_IMAGE(641, 1, 0, 0, 1); });
}

}  // namespace
