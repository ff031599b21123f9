/*
 * Checks that 24-bit bitmap files are written byte for byte as expected and read back to the same
 * pixels, through files on disk and through bytes in memory. Pixel lists, listed by hand or drawn
 * from a seeded generator, go into an image, out to a bitmap and back into a list for comparison.
 * Hand-built headers cover layouts the saver does not write and files that must be refused, and
 * ImageMagick, where present, serves as an independent reader and writer. Images and virtual files
 * are shared tables that last through a test, so loops close their images to get the same handle
 * again in the next case.
 */
#include "kz/core/bmp_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"
#include "support/fresh_state.h"
#include "support/imagemagick.h"

namespace {

using kz::test::capture;
using kz::test::imagemagick;
using kz::test::kNoImageMagick;
using kz::test::read_file;
using kz::test::run_imagemagick;
using kz::test::write_file;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using ImageFiles = kz::test::FreshState;
using Bytes = std::vector<unsigned char>;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Pixels listed row by row from the top, as a caller sees an image.
using Pixels = std::vector<Rgb>;

// The same seed gives the same list within one build. The standard does not fix the distribution's
// algorithm, so the values may differ between libraries; tests must compare with the returned list
// and not with constants.
Pixels noise_pixels(std::uint32_t seed, int count) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, 255);
  Pixels out;
  for (int i = 0; i < count; ++i) {
    if (i % 7 == 3) {
      out.push_back({255, 0, 255});  // the key colour goes through like any other
    } else {
      // Braces evaluate from left to right, so the three draws land in red, green, blue order.
      out.push_back({pick(gen), pick(gen), pick(gen)});
    }
  }
  return out;
}

// The list must hold at least width * height entries, row by row: at width 3, pixel (1, 2) is
// entry 7. With height 0 nothing is read, so an empty list will do. The caller closes the returned
// image.
float make_image(int width, int height, const Pixels& pixels) {
  const float k = KZC_NEW_IMAGE(static_cast<float>(width), static_cast<float>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
      KZC_SET_PIXEL(k, static_cast<float>(x), static_cast<float>(y), static_cast<float>(p.r),
                    static_cast<float>(p.g), static_cast<float>(p.b));
    }
  }
  return k;
}

// The size comes from the image table and not from the caller, so an image loaded with the wrong
// number of pixels gives a list of another length and fails the comparison.
Pixels pixels_of(float k) {
  const int width = KZC_IMAGES[kz::whole(k)][0];
  const int height = KZC_IMAGES[kz::whole(k)][1];
  Pixels out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const float fx = static_cast<float>(x);
      const float fy = static_cast<float>(y);
      out.push_back({static_cast<int>(KZC_GET_PIXEL_RED(k, fx, fy)),
                     static_cast<int>(KZC_GET_PIXEL_GREEN(k, fx, fy)),
                     static_cast<int>(KZC_GET_PIXEL_BLUE(k, fx, fy))});
    }
  }
  return out;
}

// Stores the low byte first and overwrites bytes that must already exist; the vector does not
// grow. Bits above the lowest 16 are dropped.
void put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v & 0xFF);
  b[at + 1] = static_cast<unsigned char>(v >> 8);
}
// The low half goes first: 65590 is 65536 + 54 and becomes the bytes 54, 0, 1, 0.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A 54-byte information header for width x height (negative: top row first), pixels from 54.
Bytes info_header(std::uint32_t width, std::int32_t height) {
  // The file size at byte 2 and the image size at byte 34 stay 0. Files built on this header are
  // still expected to load, so a reader must not depend on either field.
  Bytes b(54, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, width);
  // A negative height is stored in two's complement: -100 becomes 0xFFFFFF9C.
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, 24);
  return b;
}

// Takes the head by value, so the caller's header stays as it was. The pixel offset at byte 10 is
// not adjusted: whoever puts bytes between header and pixels must set it.
Bytes joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// --- Saving -------------------------------------------------------------------------------------

TEST_F(ImageFiles, SavedFilesHaveTheHeaderAndPaddedRowsBottomFirst) {
  // Serves as the pattern for the other sizes too: only the file size at byte 2, the width at 18
  // and the height at 22 are replaced below, so the remaining bytes must be the same for each
  // image.
  const Bytes header_1x1 = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                            1,   0,   0,  0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0,  0, 0, 0,
                            0,   0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
  struct Case {
    const char* name;
    int width, height;
    Pixels pixels;
    Bytes rows;  // what follows the 54 header bytes
  };
  // Pixels are stored blue, green, red, and rows are filled up to a multiple of 4 bytes. At 2 x 2
  // a row has 6 pixel bytes and 2 fill bytes, so the file is 54 + 2 * 8 = 70 bytes long, with the
  // lower row first.
  const Case cases[] = {
      {"1 x 1: 58 bytes", 1, 1, {{10, 20, 30}}, {30, 20, 10, 0}},
      {"2 x 2: 70 bytes",
       2,
       2,
       {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}},
       {9, 8, 7, 12, 11, 10, 0, 0, 3, 2, 1, 6, 5, 4, 0, 0}},
      {"3 x 1 with a key-coloured pixel",
       3,
       1,
       {{255, 0, 255}, {1, 1, 1}, {0, 0, 0}},
       {255, 0, 255, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {"height 0: the header alone", 5, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float k = make_image(c.width, c.height, c.pixels);
    const float length = KZC_SAVE_IMAGE(k, "out.bmp");
    const Bytes file = read_file("out.bmp");
    EXPECT_EQ(length, static_cast<float>(file.size()));
    // This has to stop the test on a mismatch, because the ranges below step 54 bytes into the
    // file.
    ASSERT_EQ(file.size(), 54 + c.rows.size());
    Bytes header = header_1x1;
    put32(header, 2, static_cast<std::uint32_t>(54 + c.rows.size()));
    put32(header, 18, static_cast<std::uint32_t>(c.width));
    put32(header, 22, static_cast<std::uint32_t>(c.height));
    EXPECT_THAT(Bytes(file.begin(), file.begin() + 54), ElementsAreArray(header));
    EXPECT_THAT(Bytes(file.begin() + 54, file.end()), ElementsAreArray(c.rows));
    KZC_CLOSE_IMAGE(k);
    // Slot 0 being free again shows that saving gave back the virtual file it worked through.
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
}

TEST_F(ImageFiles, SavedImagesLoadBackEqual) {
  struct Case {
    int width, height;
  };
  // A row needs width mod 4 fill bytes, and the widths cover all four remainders. 640 and 480 are
  // the limits of the plane; 295 x 295 is the largest square that fits a virtual file: 54 + 295 *
  // 888 = 262014 bytes.
  const Case cases[] = {{1, 1}, {2, 2}, {3, 5}, {5, 3}, {4, 1}, {640, 1}, {1, 480}, {295, 295}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    const Pixels pixels =
        noise_pixels(static_cast<std::uint32_t>(c.width * 1000 + c.height), c.width * c.height);
    const float k = make_image(c.width, c.height, pixels);
    KZC_SAVE_IMAGE(k, "round.bmp");
    const Bytes file = read_file("round.bmp");
    EXPECT_EQ(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24, file.size());
    const float back = KZC_LOAD_IMAGE("round.bmp");
    // The original is still open as image 0, so the loaded copy must take 1 and cannot be mistaken
    // for it.
    ASSERT_EQ(back, 1);
    EXPECT_EQ(KZC_IMAGES[1][0], c.width);
    EXPECT_EQ(KZC_IMAGES[1][1], c.height);
    EXPECT_TRUE(pixels_of(back) == pixels);
    KZC_CLOSE_IMAGE(k);
    KZC_CLOSE_IMAGE(back);
  }
}

TEST_F(ImageFiles, SavingTooLargeAnImageIsRefusedBeforeWriting) {
  write_file("keep.bmp", {1, 2, 3});
  // A row takes 296 * 3 = 888 bytes without fill, so the file would need 54 + 296 * 888 = 262902
  // bytes, although the image itself fits the plane.
  const float k = KZC_NEW_IMAGE(296, 296);
  EXPECT_THAT([&] { KZC_SAVE_IMAGE(k, "keep.bmp"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("image 0 (296 x 296 pixels) saved as \"keep.bmp\" would be 262902 bytes; "
                        "a virtual file holds at most 262145 bytes")));
  // A size recorded beyond the plane (a new image of it fails at its first pixel outside).
  KZC_IMAGES[1][0] = 641;
  KZC_IMAGES[1][1] = 1;
  EXPECT_THAT([] { KZC_SAVE_IMAGE(1, "keep.bmp"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("image 1 is 641 x 1 pixels; an image holds at most 640 x 480 pixels")));
  // Both refusals must come before the file is opened for writing, or these three bytes would be
  // lost.
  EXPECT_THAT(read_file("keep.bmp"), ElementsAreArray({1, 2, 3}));
  EXPECT_EQ(KZC_FREEFILE(), 0);
}

// --- Loading ------------------------------------------------------------------------------------

TEST_F(ImageFiles, FilesWrittenByHandLoadWithTheirRowOrderAndPadding) {
  // Core header: 14-byte file header and a 12-byte header with 16-bit sizes, pixels at 26.
  Bytes core = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0, 0, 2, 0, 2, 0, 1, 0, 24, 0};
  // Fill bytes are 0xEE here: a reader must step over them, not take them as pixels.
  const Bytes two_rows = {9, 8, 7, 12, 11, 10, 0xEE, 0xEE, 3, 2, 1, 6, 5, 4, 0xEE, 0xEE};
  // The reader is expected to take a file without the BM mark like any other, so a check of these
  // two bytes would break this case.
  Bytes not_bm = joined(info_header(2, 2), two_rows);
  not_bm[0] = 'X';
  not_bm[1] = 'Y';
  // A colour table of 4 bytes between header and pixels, skipped by starting at offset 58.
  Bytes with_table = joined(info_header(2, 2), Bytes{0xAA, 0xAA, 0xAA, 0xAA});
  put32(with_table, 10, 58);
  with_table = joined(with_table, two_rows);
  const Pixels two_by_two = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  // Pixels from byte 65,590: the offset's upper half (byte 12) is 1, and its low half alone, 54,
  // points at the filler.
  Bytes far = joined(info_header(2, 2), Bytes(65536, 0x77));
  put32(far, 10, 65536 + 54);
  far = joined(far, two_rows);

  Bytes tall = joined(info_header(1, -100), Bytes(100 * 4, 0));  // row r of the file: red r
  Pixels tall_pixels;
  for (int r = 0; r < 100; ++r) {
    // Each row is one pixel and one fill byte, 4 bytes in all, and red is the third byte of a
    // pixel. The row number as red value makes a swapped or skipped row visible.
    tall[54 + 4 * r + 2] = static_cast<unsigned char>(r);
    tall_pixels.push_back({r, 0, 0});
  }

  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    Pixels pixels;
  };
  // The same two_rows bytes serve both directions: the first stored row, 9 8 7 12 11 10, is the
  // lower row at height 2 and the upper row at height -2. The last case has 57 bytes instead of
  // 58, since the final row may lack its fill.
  const Case cases[] = {
      {"information header, bottom row first", joined(info_header(2, 2), two_rows), 2, 2, two_by_two},
      {"core header, bottom row first", joined(core, two_rows), 2, 2, two_by_two},
      {"height -2, top row first",
       joined(info_header(2, -2), two_rows),
       2,
       2,
       {{7, 8, 9}, {10, 11, 12}, {1, 2, 3}, {4, 5, 6}}},
      {"height -100", tall, 1, 100, tall_pixels},
      {"3 wide: 9 pixel bytes and 3 fill bytes a row",
       joined(info_header(3, 2), {1, 1, 1, 2, 2, 2, 3, 3, 3, 0xEE, 0xEE, 0xEE,  //
                                  4, 4, 4, 5, 5, 5, 6, 6, 6, 0xEE, 0xEE, 0xEE}),
       3,
       2,
       {{4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
      {"first two bytes not BM", not_bm, 2, 2, two_by_two},
      {"colour table passed over", with_table, 2, 2, two_by_two},
      {"pixels from byte 65590", far, 2, 2, two_by_two},
      {"last row without its fill bytes", joined(info_header(1, 1), {30, 20, 10}), 1, 1, {{10, 20, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.bmp", c.file);
    const float k = KZC_LOAD_IMAGE("in.bmp");
    // Holds for each case only because the image is closed at the end of the loop.
    ASSERT_EQ(k, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], c.width);
    EXPECT_EQ(KZC_IMAGES[0][1], c.height);
    EXPECT_TRUE(pixels_of(k) == c.pixels);
    KZC_CLOSE_IMAGE(k);
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
}

// The load succeeds and records height 7, yet image 0 still counts as free. The next new image may
// therefore get the same handle.
TEST_F(ImageFiles, AFileOfWidthZeroGivesAHandleThatStaysFree) {
  write_file("empty.bmp", info_header(0, 7));
  EXPECT_EQ(KZC_LOAD_IMAGE("empty.bmp"), 0);
  EXPECT_EQ(KZC_IMAGES[0][1], 7);
  EXPECT_EQ(KZC_FREEIMAGE(), 0);
}

TEST_F(ImageFiles, BadFilesAreRefusedAndTakeNoHandle) {
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  // A height of -481 is reported as 481. The width 65538 has 2 as its low 16 bits, so a reader
  // that took just those would let it pass. The 2 x 2 file needs 54 + 8 + 6 = 68 bytes, the last
  // row counted without its fill, and has 67.
  const Case cases[] = {
      {"wider than the plane", info_header(641, 1),
       "\"in.bmp\" is 641 x 1 pixels; an image holds at most 640 x 480 pixels"},
      {"taller than the plane", info_header(1, 481),
       "\"in.bmp\" is 1 x 481 pixels; an image holds at most 640 x 480 pixels"},
      {"height -481", info_header(1, -481),
       "\"in.bmp\" is 1 x 481 pixels; an image holds at most 640 x 480 pixels"},
      {"width beyond 16 bits", info_header(65536 + 2, 1),
       "\"in.bmp\" is 65538 x 1 pixels; an image holds at most 640 x 480 pixels"},
      {"pixels past the end", joined(info_header(2, 2), Bytes(13, 0)),
       "\"in.bmp\" is 67 bytes, too short for its 2 x 2 pixels from byte 54, which need 68"},
      {"pixels starting past the end",
       [] {
         // A 0 x 0 image needs no pixel bytes, so only the offset can be refused. Its low half
         // alone, 54, would lie inside the 64 bytes, so the whole 32-bit value must be checked.
         Bytes b = joined(info_header(0, 0), Bytes(10, 0));
         put32(b, 10, 65536 + 54);
         return b;
       }(),
       "\"in.bmp\": its pixels start at byte 65590 (the offset at byte 10), outside the file's 64 "
       "bytes"},
      {"shorter than the header", Bytes(25, 0),
       "\"in.bmp\" is 25 bytes; a bitmap's header needs at least 26"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.bmp", c.file);
    EXPECT_THAT([] { KZC_LOAD_IMAGE("in.bmp"); }, ThrowsMessage<kz::LimitError>(StrEq(c.message)));
    // The same bytes passed in memory must give the same message; here the name only labels the
    // error.
    EXPECT_THAT([&] { kz::load_bitmap(kz::ByteArray(c.file), "in.bmp"); },
                ThrowsMessage<kz::LimitError>(StrEq(c.message)));
    EXPECT_EQ(KZC_FREEIMAGE(), 0);
    // The refused size must not stay behind in the table, where a width or height would be left
    // for an image nobody owns.
    EXPECT_EQ(KZC_IMAGES[0][0], 0);
    EXPECT_EQ(KZC_IMAGES[0][1], 0);
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
  EXPECT_THAT([] { KZC_LOAD_IMAGE("missing.bmp"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("\"missing.bmp\" is 0 bytes; a bitmap's header needs at least 26")));
  // Loading a name that does not exist leaves a file of that name on disk, even though the load
  // fails.
  EXPECT_TRUE(std::filesystem::exists("missing.bmp"));
}

TEST_F(ImageFiles, NoFreeImageOrVirtualFileGivesMinusOneAndTouchesNoFile) {
  for (int k = 0; k < 6; ++k) KZC_NEW_IMAGE(1, 1);
  EXPECT_EQ(KZC_LOAD_IMAGE("absent.bmp"), -1);
  // As loading creates a missing file, its absence shows that the disk was not touched at all.
  EXPECT_FALSE(std::filesystem::exists("absent.bmp"));
  KZC_CLOSE_IMAGE(2);

  for (int f = 0; f < 8; ++f) KZC_NEW_FILE("slot" + std::to_string(f));
  EXPECT_EQ(KZC_LOAD_IMAGE("absent.bmp"), -1);
  EXPECT_FALSE(std::filesystem::exists("absent.bmp"));
  // With image 2 free and all eight virtual files taken, the load fails for want of a file and
  // must not keep the image.
  EXPECT_EQ(KZC_FREEIMAGE(), 2);

  write_file("keep.bmp", {1, 2, 3});
  EXPECT_EQ(KZC_SAVE_IMAGE(0, "keep.bmp"), -1);
  EXPECT_THAT(read_file("keep.bmp"), ElementsAreArray({1, 2, 3}));
}

TEST_F(ImageFiles, BytesInMemoryLoadAndSaveAsFilesDoAndTakeNoVirtualFile) {
  const Pixels pixels = noise_pixels(11, 5 * 3);
  const float made = make_image(5, 3, pixels);
  KZC_SAVE_IMAGE(made, "saved.bmp");
  // Rows top first, a colour table before the pixels, and the last row's fill bytes missing.
  Bytes top_first = joined(info_header(2, -2), {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12});
  put32(top_first, 10, 58);
  write_file("top_first.bmp", top_first);
  // This load needs a virtual file, so it has to come before the loop that takes all eight.
  const float from_file = KZC_LOAD_IMAGE("top_first.bmp");
  const Bytes saved = read_file("saved.bmp");
  for (int f = 0; f < 8; ++f) KZC_NEW_FILE("slot" + std::to_string(f));
  ASSERT_EQ(KZC_LOAD_IMAGE("saved.bmp"), -1);  // the file routines need a virtual file

  const float back = kz::load_bitmap(kz::ByteArray(saved), "saved.bmp");
  // Images 0 and 1 are made and from_file. Getting 2 here also shows that the failed load above
  // took no image.
  ASSERT_EQ(back, 2);
  EXPECT_EQ(pixels_of(back), pixels);
  const float top = kz::load_bitmap(kz::ByteArray(top_first), "top_first.bmp");
  ASSERT_EQ(top, 3);
  EXPECT_EQ(pixels_of(top), pixels_of(from_file));
  EXPECT_EQ(pixels_of(top), (Pixels{{3, 2, 1}, {6, 5, 4}, {9, 8, 7}, {12, 11, 10}}));
  EXPECT_THAT(kz::bitmap_bytes(made, "any.bmp").vec(), ElementsAreArray(saved));

  KZC_IMAGES[0][0] = 296;  // 54 + 296 rows of 888 bytes: 262,902 bytes
  KZC_IMAGES[0][1] = 296;
  EXPECT_THAT([] { kz::bitmap_bytes(0, "big.bmp"); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("image 0 (296 x 296 pixels) saved as \"big.bmp\" would be 262902 bytes; "
                        "a virtual file holds at most 262145 bytes")));
}

// --- Agreement with ImageMagick ----------------------------------------------------------------

Bytes raw_rgb(const Pixels& pixels) {
  // Gives three bytes a pixel in red, green, blue order, with no header and no row fill, as
  // ImageMagick's rgb: format at depth 8 has it. The size is not in the data and must be passed
  // separately.
  Bytes out;
  for (const Rgb& p : pixels) {
    out.push_back(static_cast<unsigned char>(p.r));
    out.push_back(static_cast<unsigned char>(p.g));
    out.push_back(static_cast<unsigned char>(p.b));
  }
  return out;
}

std::string size_arg(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

TEST_F(ImageFiles, ImageMagickReadsOurFilesWithTheSamePixels) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  struct Case {
    int width, height;
  };
  const Case cases[] = {{1, 1}, {2, 3}, {3, 2}, {5, 4}, {8, 2}, {37, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(size_arg(c.width, c.height));
    const Pixels pixels =
        noise_pixels(static_cast<std::uint32_t>(c.width + 17 * c.height), c.width * c.height);
    const float k = make_image(c.width, c.height, pixels);
    KZC_SAVE_IMAGE(k, "ours.bmp");
    KZC_CLOSE_IMAGE(k);
    // Error output is joined to the answer, so a warning about the file also makes the comparison
    // fail.
    EXPECT_EQ(capture(imagemagick()->identify + " -format '%w %h' ours.bmp 2>&1"),
              std::to_string(c.width) + " " + std::to_string(c.height));
    // Without this, a conversion that wrote nothing could be judged by the output of the case
    // before.
    std::filesystem::remove("seen.rgb");
    run_imagemagick(imagemagick()->convert + " ours.bmp -depth 8 rgb:seen.rgb");
    EXPECT_TRUE(read_file("seen.rgb") == raw_rgb(pixels));
  }
}

TEST_F(ImageFiles, FilesImageMagickWritesLoadWithTheSamePixels) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  struct Case {
    const char* name;
    const char* format;  // ImageMagick's output format
    bool flip;           // write the image upside down, then make the height negative
    unsigned header;     // the header size ImageMagick is expected to write
  };
  const Case cases[] = {
      {"information header, bottom row first", "BMP3", false, 40},
      {"core header", "BMP2", false, 12},
      {"information header, top row first", "BMP3", true, 40},
      {"longer (version 5) header", "BMP", false, 124},
  };
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 4}, {5, 3}, {13, 7}};
  for (const Case& c : cases) {
    for (const auto& size : sizes) {
      const int width = size[0];
      const int height = size[1];
      SCOPED_TRACE(testing::Message() << c.name << ", " << size_arg(width, height));
      const Pixels pixels = noise_pixels(static_cast<std::uint32_t>(width * 31 + height), width * height);
      write_file("source.rgb", raw_rgb(pixels));
      std::filesystem::remove("theirs.bmp");
      // TrueColor keeps ImageMagick from choosing a palette for images with few colours; the
      // loader's cases here need 24 bits per pixel.
      run_imagemagick(imagemagick()->convert + " -size " + size_arg(width, height) +
                      " -depth 8 rgb:source.rgb" + (c.flip ? " -flip" : "") + " -type TrueColor " + c.format +
                      ":theirs.bmp");
      Bytes file = read_file("theirs.bmp");
      // The checks below read up to byte 28, so a shorter file must end the test first.
      ASSERT_GE(file.size(), 30u);
      ASSERT_EQ(file[14] + 256 * file[15], c.header);
      // The 12-byte header has 16-bit sizes, which puts its bits per pixel at byte 24 instead of
      // 28.
      ASSERT_EQ(c.header == 12 ? file[24] : file[28], 24) << "not 24 bits per pixel";
      if (c.flip) {
        // ImageMagick writes only bottom-up files: its rows of the flipped image, read top row
        // first, are the original image. A negative height says so; ImageMagick itself must then
        // read the file as the original image.
        const std::uint32_t h =
            file[22] | file[23] << 8 | file[24] << 16 | static_cast<std::uint32_t>(file[25]) << 24;
        // Negated in 64 bits and cut to 32, a height of 3 becomes 0xFFFFFFFD, which is -3 in the
        // file.
        put32(file, 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(h)));
        write_file("theirs.bmp", file);
        std::filesystem::remove("seen.rgb");
        run_imagemagick(imagemagick()->convert + " theirs.bmp -depth 8 rgb:seen.rgb");
        ASSERT_TRUE(read_file("seen.rgb") == raw_rgb(pixels)) << "ImageMagick disagrees";
      }
      const float k = KZC_LOAD_IMAGE("theirs.bmp");
      ASSERT_EQ(k, 0);
      EXPECT_EQ(KZC_IMAGES[0][0], width);
      EXPECT_EQ(KZC_IMAGES[0][1], height);
      EXPECT_TRUE(pixels_of(k) == pixels);
      KZC_CLOSE_IMAGE(k);
    }
  }
}

}  // namespace
