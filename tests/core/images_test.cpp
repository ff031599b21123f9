/*
 * Drives a fixed table of six images, named by float handles 0 to 5, through making, closing,
 * pixel access, pasting and cutting. Each handle has a row in KZC_IMAGES with its width and
 * height, and a plane of 640 x 480 pixels in KZC_IMAGEDATA. The tests turn on these two being
 * separate: pixel access is bounded by the plane and not by the recorded size, so pixels outside
 * an image but inside its plane can be read and written. The expected handles count up from 0, so
 * each test relies on starting with an empty table. Failing calls are checked for what they had
 * already stored, because nothing is rolled back.
 */
#include "kz/core/images.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"

namespace {

using kz::test::expect_subscript_error;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Images = kz::test::FreshState;
using Rgb = std::array<float, 3>;

Rgb pixel(float k, float x, float y) {
  return {KZC_GET_PIXEL_RED(k, x, y), KZC_GET_PIXEL_GREEN(k, x, y), KZC_GET_PIXEL_BLUE(k, x, y)};
}

void set(float k, float x, float y, Rgb c) { KZC_SET_PIXEL(k, x, y, c[0], c[1], c[2]); }

// The colour a new image is filled with, and the one for which alpha reads 0.
const Rgb kKey{255, 0, 255};

TEST_F(Images, ANewImageIsKeyColourThroughoutAndLeavesThePlaneAroundIt) {
  set(0, 3, 0, {1, 2, 3});  // in handle 0's plane, outside the image about to be made
  const float k = KZC_NEW_IMAGE(3, 2);
  // The checks below index row 0 directly, so any other handle has to stop the test here.
  ASSERT_EQ(k, 0);
  EXPECT_EQ(KZC_IMAGES[0][0], 3);
  EXPECT_EQ(KZC_IMAGES[0][1], 2);
  for (float y = 0; y < 2; ++y) {
    for (float x = 0; x < 3; ++x) {
      EXPECT_EQ(pixel(k, x, y), kKey);
      EXPECT_EQ(KZC_GET_PIXEL_ALPHA(k, x, y), 0);
    }
  }
  // (3, 0) is just right of the 3 x 2 image and (0, 2) just below it: the fill must stop at both
  // edges.
  EXPECT_EQ(pixel(k, 3, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(pixel(k, 0, 2), (Rgb{0, 0, 0}));
}

TEST_F(Images, HandlesAreTakenLowestFirstAndAWidthOfZeroLeavesTheRowFree) {
  EXPECT_EQ(KZC_FREEIMAGE(), 0);
  // A width of 0 is what marks a row as free, so the same handle is given out again even though
  // the height 5 was recorded.
  EXPECT_EQ(KZC_NEW_IMAGE(0, 5), 0);
  EXPECT_EQ(KZC_FREEIMAGE(), 0);
  EXPECT_EQ(KZC_IMAGES[0][1], 5);

  set(0, 0, 0, {1, 2, 3});
  EXPECT_EQ(KZC_NEW_IMAGE(4, 0), 0);  // takes the handle, writes no pixel
  EXPECT_EQ(pixel(0, 0, 0), (Rgb{1, 2, 3}));
  EXPECT_EQ(KZC_FREEIMAGE(), 1);

  // The 4 x 0 image still holds handle 0, so five more fill the table.
  for (int k = 1; k < 6; ++k) EXPECT_EQ(KZC_NEW_IMAGE(1, 1), k);
  EXPECT_EQ(KZC_FREEIMAGE(), -1);
  EXPECT_EQ(KZC_NEW_IMAGE(1, 1), -1);
  KZC_CLOSE_IMAGE(3);
  EXPECT_EQ(KZC_IMAGES[3][0], 0);
  EXPECT_EQ(KZC_IMAGES[3][1], 0);
  EXPECT_EQ(KZC_NEW_IMAGE(2, 2), 3);
}

TEST_F(Images, SizesKeepTheirLow16BitsAndASizeBeyondThePlaneFailsAtItsFirstPixelOutside) {
  // 65539 is 65536 + 3, so 3 is kept; the height of 0 means no pixel is filled.
  EXPECT_EQ(KZC_NEW_IMAGE(65539, 0), 0);
  EXPECT_EQ(KZC_IMAGES[0][0], 3);

  expect_subscript_error([] { KZC_NEW_IMAGE(641, 1); });
  EXPECT_EQ(KZC_IMAGES[1][0], 641);  // recorded, so the handle is in use
  EXPECT_EQ(KZC_FREEIMAGE(), 2);
  EXPECT_EQ(pixel(1, 639, 0), kKey);  // the row was filled up to the plane's edge

  // Handle 1 stays taken by the failed call above, so this one lands in handle 2 and fails at row
  // 480.
  expect_subscript_error([] { KZC_NEW_IMAGE(1, 481); });
  EXPECT_EQ(pixel(2, 0, 479), kKey);
}

TEST_F(Images, SetPixelStoresTheLow8BitsOfTheRoundedValue) {
  struct Case {
    float value, stored;
  };
  // 256 and 511 lose their ninth bit, giving 0 and 255, and -1 wraps to 255. Ties go to the even
  // number: 127.5 and 128.5 both give 128, and 2.5 gives 2.
  const Case cases[] = {{0, 0},        {255, 255},    {256, 0},  {-1, 255},
                        {127.5f, 128}, {128.5f, 128}, {2.5f, 2}, {511, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KZC_SET_PIXEL(0, 5, 7, c.value, c.value, c.value);
    EXPECT_EQ(pixel(0, 5, 7), (Rgb{c.stored, c.stored, c.stored}));
  }
  // Three different values show up swapped channels, which the equal ones above cannot. The raw
  // table is indexed by handle, x, y, then channel, with blue at 2.
  KZC_SET_PIXEL(0, 5, 7, 10, 20, 30);
  EXPECT_EQ(pixel(0, 5, 7), (Rgb{10, 20, 30}));
  EXPECT_EQ(KZC_IMAGEDATA[0][5][7][2], 30);
}

TEST_F(Images, AlphaIsZeroOnlyForTheExactKeyColour) {
  struct Case {
    Rgb colour;
    float alpha;
  };
  const Case cases[] = {{{255, 0, 255}, 0}, {{255, 0, 254}, 1}, {{254, 0, 255}, 1},
                        {{255, 1, 255}, 1}, {{0, 0, 0}, 1},     {{255, 255, 255}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.colour));
    set(2, 1, 1, c.colour);
    EXPECT_EQ(KZC_GET_PIXEL_ALPHA(2, 1, 1), c.alpha);
  }
}

TEST_F(Images, PixelsOutsideThePlaneOrTheTableFail) {
  const float k = KZC_NEW_IMAGE(4, 4);
  EXPECT_NO_THROW(set(k, 639, 479, {1, 1, 1}));  // outside the image, inside its plane
  EXPECT_EQ(pixel(k, 639, 479), (Rgb{1, 1, 1}));
  struct Case {
    float k, x, y;
  };
  // One step past each edge of the plane, then one past each end of the handles.
  const Case cases[] = {{k, 640, 0}, {k, 0, 480}, {k, -1, 0}, {k, 0, -1}, {6, 0, 0}, {-1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.k << " " << c.x << " " << c.y);
    expect_subscript_error([&] { KZC_GET_PIXEL_RED(c.k, c.x, c.y); });
    expect_subscript_error([&] { KZC_SET_PIXEL(c.k, c.x, c.y, 0, 0, 0); });
    expect_subscript_error([&] { KZC_GET_PIXEL_ALPHA(c.k, c.x, c.y); });
  }
  expect_subscript_error([] { KZC_CLOSE_IMAGE(6); });
}

TEST_F(Images, APasteReplacesEveryPixelAndIsClippedOnlyToThePlane) {
  const float dst = KZC_NEW_IMAGE(4, 4);
  const float src = KZC_NEW_IMAGE(2, 2);
  set(src, 0, 0, {1, 1, 1});
  set(src, 1, 0, {2, 2, 2});
  set(src, 0, 1, {3, 3, 3});  // (1, 1) stays key colour and replaces what lies under it
  set(dst, 2, 2, {9, 9, 9});
  set(dst, 1, 1, {8, 8, 8});

  KZC_CLONE_IMAGE(src, dst, 1, 1);
  EXPECT_EQ(pixel(dst, 1, 1), (Rgb{1, 1, 1}));
  EXPECT_EQ(pixel(dst, 2, 1), (Rgb{2, 2, 2}));
  EXPECT_EQ(pixel(dst, 1, 2), (Rgb{3, 3, 3}));
  EXPECT_EQ(pixel(dst, 2, 2), kKey);
  EXPECT_EQ(pixel(dst, 0, 0), kKey);

  KZC_CLONE_IMAGE(src, dst, 3, 3);
  EXPECT_EQ(pixel(dst, 3, 3), (Rgb{1, 1, 1}));  // inside the destination
  EXPECT_EQ(pixel(dst, 4, 3), (Rgb{2, 2, 2}));  // the other three in its plane, outside it
  EXPECT_EQ(pixel(dst, 3, 4), (Rgb{3, 3, 3}));
  EXPECT_EQ(pixel(dst, 4, 4), kKey);
  // Pasting past the destination's edge does not enlarge its recorded size.
  EXPECT_EQ(KZC_IMAGES[0][0], 4);
  EXPECT_EQ(KZC_IMAGES[0][1], 4);
}

TEST_F(Images, APasteBeyondThePlaneFailsAtItsFirstPixelOutsideAfterTheOnesBefore) {
  const float dst = KZC_NEW_IMAGE(1, 1);
  const float src = KZC_NEW_IMAGE(2, 2);
  for (float y = 0; y < 2; ++y) {
    // Each colour encodes its source position, so the checks can tell which pixel was copied.
    for (float x = 0; x < 2; ++x) set(src, x, y, {x + 1, y + 1, 7});
  }
  expect_subscript_error([&] { KZC_CLONE_IMAGE(src, dst, 639, 5); });
  EXPECT_EQ(pixel(dst, 639, 5), (Rgb{1, 1, 7}));  // written before (640, 5) failed
  EXPECT_EQ(pixel(dst, 639, 6), (Rgb{0, 0, 0}));  // the next row was never reached

  // Both pixels of row 479 are written before row 480 fails, so x runs fastest within each row.
  expect_subscript_error([&] { KZC_CLONE_IMAGE(src, dst, 10, 479); });
  EXPECT_EQ(pixel(dst, 10, 479), (Rgb{1, 1, 7}));
  EXPECT_EQ(pixel(dst, 11, 479), (Rgb{2, 1, 7}));

  // The very first pixel falls at x = -1, so nothing is written.
  expect_subscript_error([&] { KZC_CLONE_IMAGE(src, dst, -1, 0); });
  EXPECT_EQ(pixel(dst, 0, 0), kKey);
}

TEST_F(Images, APasteIntoItselfReadsWhatItHasAlreadyOverwritten) {
  struct Case {
    float x, y;
    std::array<Rgb, 4> after;
  };
  // A 3 x 1 image A B C, then a 1 x 3 image A B C top to bottom; plane pixel 3 starts black.
  const Rgb a{10, 0, 0}, b{20, 0, 0}, c{30, 0, 0}, black{0, 0, 0};
  // Pixels are copied left to right. One step right, A lands on B before B is read, so A spreads
  // along the row; two steps right, A and B are copied intact before the overwritten third pixel
  // is read.
  const Case row_cases[] = {{0, 0, {a, b, c, black}}, {1, 0, {a, a, a, a}}, {2, 0, {a, b, a, b}}};
  for (const Case& t : row_cases) {
    SCOPED_TRACE(testing::Message() << "row at " << t.x);
    // Clears the previous case's pixels, so that plane pixel 3 is black again and the image gets a
    // fresh handle.
    kz::reset_tables();
    const float k = KZC_NEW_IMAGE(3, 1);
    set(k, 0, 0, a), set(k, 1, 0, b), set(k, 2, 0, c);
    KZC_CLONE_IMAGE(k, k, t.x, t.y);
    for (float x = 0; x < 4; ++x) EXPECT_EQ(pixel(k, x, 0), t.after[static_cast<int>(x)]);
  }
  // The same overlap downwards: rows are copied top to bottom, so a shift of 1 repeats A and a
  // shift of 2 repeats A B.
  const Case column_cases[] = {{0, 1, {a, a, a, a}}, {0, 2, {a, b, a, b}}};
  for (const Case& t : column_cases) {
    SCOPED_TRACE(testing::Message() << "column at " << t.y);
    kz::reset_tables();
    const float k = KZC_NEW_IMAGE(1, 3);
    set(k, 0, 0, a), set(k, 0, 1, b), set(k, 0, 2, c);
    KZC_CLONE_IMAGE(k, k, t.x, t.y);
    for (float y = 0; y < 4; ++y) EXPECT_EQ(pixel(k, 0, y), t.after[static_cast<int>(y)]);
  }
}

TEST_F(Images, ACutCopiesThePlaneAsItStandsIntoANewImage) {
  const float src = KZC_NEW_IMAGE(2, 2);
  set(src, 1, 1, {5, 6, 7});
  set(src, 2, 1, {8, 8, 8});  // beyond the source's width, inside its plane
  const float t = KZC_SECT_IMAGE(src, 1, 0, 3, 2);
  ASSERT_EQ(t, 1);
  EXPECT_EQ(KZC_IMAGES[1][0], 3);
  EXPECT_EQ(KZC_IMAGES[1][1], 2);
  EXPECT_EQ(pixel(t, 0, 0), kKey);
  EXPECT_EQ(pixel(t, 0, 1), (Rgb{5, 6, 7}));
  EXPECT_EQ(pixel(t, 1, 1), (Rgb{8, 8, 8}));
  // Comes from source (3, 1), which was never written: its black replaces the new image's key
  // colour.
  EXPECT_EQ(pixel(t, 2, 1), (Rgb{0, 0, 0}));
  EXPECT_EQ(pixel(src, 1, 1), (Rgb{5, 6, 7}));

  // Column 639 can be read, but the second column would be 640.
  expect_subscript_error([&] { KZC_SECT_IMAGE(src, 639, 0, 2, 1); });
  EXPECT_EQ(KZC_IMAGES[2][0], 2);  // the new image was made before the copy failed
}

TEST_F(Images, ACutWithEveryHandleInUseCopiesNothingAndReturnsMinusOne) {
  for (int k = 0; k < 6; ++k) KZC_NEW_IMAGE(2, 2);
  set(0, 0, 0, {1, 2, 3});
  // The marked pixel in handle 0 would show up in another image if the copy ran despite the
  // missing handle.
  EXPECT_EQ(KZC_SECT_IMAGE(0, 0, 0, 2, 2), -1);
  for (int k = 1; k < 6; ++k) EXPECT_EQ(pixel(static_cast<float>(k), 0, 0), kKey);
}

}  // namespace
