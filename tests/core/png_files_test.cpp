/*
 * Checks that images survive a save as PNG and a load back, that the PNG colour types and depths
 * load as plain RGB, and that unfit files or images are refused with nothing left behind. Pixels
 * go from a byte list into the image table through image_of, out to a file or byte array, back
 * through a loader, and out of the table through pixels_of. Fully transparent pixels load as the
 * key colour (255, 0, 255). Image and virtual file tables are global, and many checks name exact
 * handles, so images must be closed before their slot is expected again.
 */
#include "kz/core/png_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kz/core/bmp_files.h"
#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/virtual_files.h"
#include "support/fresh_state.h"
#include "support/imagemagick.h"
#include "support/png_bytes.h"

namespace {

namespace fs = std::filesystem;
using kz::test::capture;
using kz::test::imagemagick;
using kz::test::kNoImageMagick;
using kz::test::png_bytes;
using kz::test::read_file;
using kz::test::run_imagemagick;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Bytes = std::vector<unsigned char>;
using PngFiles = kz::test::FreshState;

// Pixels row by row from the top, three bytes each.
Bytes pixels_of(float k) {
  Bytes out;
  // The table is indexed column first, [x][y][c], so y has to be the outer loop to give rows.
  // Pixel (x, y) lands at 3 * (y * width + x): in a 2 x 1 image, pixel (1, 0) is bytes 3 to 5.
  for (long y = 0; y < KZC_IMAGES[static_cast<long>(k)][1]; ++y) {
    for (long x = 0; x < KZC_IMAGES[static_cast<long>(k)][0]; ++x) {
      for (long c = 0; c < 3; ++c) out.push_back(KZC_IMAGEDATA[static_cast<long>(k)][x][y][c]);
    }
  }
  return out;
}

// The inverse of pixels_of: takes a new image and fills it from row-by-row bytes. rgb must hold at
// least 3 * width * height bytes, since it is read without a bounds check. The image stays open,
// and closing it is up to the caller.
float image_of(int width, int height, const Bytes& rgb) {
  const float k = KZC_NEW_IMAGE(static_cast<float>(width), static_cast<float>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = static_cast<std::size_t>(3 * (y * width + x));
      KZC_SET_PIXEL(k, static_cast<float>(x), static_cast<float>(y), rgb[at], rgb[at + 1], rgb[at + 2]);
    }
  }
  return k;
}

// Noise with every fifth pixel the key colour.
Bytes noise_rgb(std::uint32_t seed, int count) {
  // A given seed repeats the same bytes within one build, but the standard does not fix how
  // uniform_int_distribution maps its numbers. Tests therefore compare against the returned bytes,
  // not against stored ones.
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> pick(0, 255);
  Bytes out;
  for (int i = 0; i < count; ++i) {
    // Pixel 0 is always a key pixel, so even a 1 x 1 image covers the key colour; a 3 x 2 image
    // has it at pixels 0 and 5. Key pixels draw nothing from the generator.
    const bool key = i % 5 == 0;
    out.push_back(static_cast<unsigned char>(key ? 255 : pick(gen)));
    out.push_back(static_cast<unsigned char>(key ? 0 : pick(gen)));
    out.push_back(static_cast<unsigned char>(key ? 255 : pick(gen)));
  }
  return out;
}

// The chunk's data, or nothing when the file has no chunk of that type.
Bytes chunk_data(const Bytes& png, const std::string& type) {
  // The first chunk follows the 8-byte PNG signature. A chunk is a 4-byte big-endian length, a
  // 4-byte type, the data and a 4-byte CRC; the CRC is not checked here.
  std::size_t at = 8;
  while (at + 8 <= png.size()) {
    const std::size_t length =
        static_cast<std::size_t>(png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3]);
    if (std::string(png.begin() + static_cast<long>(at) + 4, png.begin() + static_cast<long>(at) + 8) ==
        type) {
      return Bytes(png.begin() + static_cast<long>(at) + 8, png.begin() + static_cast<long>(at + 8 + length));
    }
    // Length, type and CRC take 12 bytes beside the data, so a 13-byte IHDR at 8 puts the next
    // chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  // A chunk that is present with no data gives this same empty result.
  return {};
}

// Scanlines with filter 0 from rows of bytes.
Bytes scanlines(const std::vector<Bytes>& rows) {
  Bytes out;
  for (const Bytes& row : rows) {
    // PNG puts a filter number before each row, and 0 means the bytes are stored as they are. The
    // single row {7, 200} becomes 0, 7, 200.
    out.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST_F(PngFiles, SavedImagesLoadBackWithTheSamePixelsKeyColourIncluded) {
  // The sizes include a single pixel, a full-height column of 480 and full-width rows of 640, the
  // largest dimensions an image can have.
  const int sizes[][2] = {{1, 1}, {3, 2}, {16, 1}, {37, 11}, {1, 480}, {640, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    const Bytes rgb = noise_rgb(static_cast<std::uint32_t>(size[0] * 7 + size[1]), size[0] * size[1]);
    const float k = image_of(size[0], size[1], rgb);
    const float length = kz::save_png(k, "ours.png");
    // Closing before the load frees handle 0, which the load is then expected to take. It also
    // means the pixels compared below come from the file.
    KZC_CLOSE_IMAGE(k);
    // save_png returns the length of the file it wrote, in bytes.
    EXPECT_EQ(length, static_cast<float>(read_file("ours.png").size()));
    const float loaded = kz::load_png("ours.png");
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], size[0]);
    EXPECT_EQ(KZC_IMAGES[0][1], size[1]);
    EXPECT_TRUE(pixels_of(loaded) == rgb);
    KZC_CLOSE_IMAGE(loaded);
  }
}

TEST_F(PngFiles, ASavedFileIsEightBitRgbWithTheKeyColourMarkedTransparent) {
  // One ordinary pixel and one key pixel, so the file has something for the transparent colour to
  // apply to.
  const float k = image_of(2, 1, {1, 2, 3, 255, 0, 255});
  kz::save_png(k, "ours.png");
  const Bytes png = read_file("ours.png");
  // Width 2, height 1, depth 8, colour type 2 (RGB), no interlace.
  EXPECT_EQ(chunk_data(png, "IHDR"), (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  // For an RGB image, tRNS holds one colour as three 16-bit big-endian samples, even at depth 8:
  // (0, 255), (0, 0), (0, 255) is 255, 0, 255.
  EXPECT_EQ(chunk_data(png, "tRNS"), (Bytes{0, 255, 0, 0, 0, 255}));
  EXPECT_EQ(chunk_data(png, "gAMA"), Bytes{});
  // A tIME chunk holds a modification time, which could make two saves of one image differ.
  EXPECT_EQ(chunk_data(png, "tIME"), Bytes{});
  // The same image saves as the same bytes.
  kz::save_png(k, "again.png");
  EXPECT_EQ(read_file("again.png"), png);
}

TEST_F(PngFiles, LoadsEveryColourTypeAndDepthAsRgbWithTransparencyAsTheKeyColour) {
  struct Case {
    const char* name;
    Bytes file;
    Bytes rgb;  // what the two pixels of the 2 x 1 image load as
  };
  // The numbers after the size are bit depth and PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey
  // with alpha, 6 RGBA. Samples are packed from the high bit, so 0x80 at 1 bit is 1 then 0,
  // loading as 255 and 0, and 0x01 at 4 bits is entries 0 and 1. A 16-bit 0x1212 is 257 * 0x12 and
  // loads as 0x12. Where a pixel is transparent, its own colour gives way to 255, 0, 255.
  const Case cases[] = {
      {"grey, 1 bit", png_bytes(2, 1, 1, 0, scanlines({{0x80}})), {255, 255, 255, 0, 0, 0}},
      {"grey, 8 bits", png_bytes(2, 1, 8, 0, scanlines({{7, 200}})), {7, 7, 7, 200, 200, 200}},
      {"grey, 16 bits, scaled",
       png_bytes(2, 1, 16, 0, scanlines({{0x12, 0x12, 0xFF, 0xFF}})),
       {0x12, 0x12, 0x12, 255, 255, 255}},
      {"grey with a transparent value",
       png_bytes(2, 1, 8, 0, scanlines({{7, 200}}), {{"tRNS", {0, 200}}}),
       {7, 7, 7, 255, 0, 255}},
      {"grey and alpha", png_bytes(2, 1, 8, 4, scanlines({{9, 255, 9, 0}})), {9, 9, 9, 255, 0, 255}},
      {"RGB, 16 bits",
       png_bytes(2, 1, 16, 2, scanlines({{1, 1, 2, 2, 3, 3, 0xAB, 0xAB, 0, 0, 0xFF, 0xFF}})),
       {1, 2, 3, 0xAB, 0, 0xFF}},
      {"RGB with a transparent colour",
       png_bytes(2, 1, 8, 2, scanlines({{1, 2, 3, 4, 5, 6}}), {{"tRNS", {0, 4, 0, 5, 0, 6}}}),
       {1, 2, 3, 255, 0, 255}},
      {"palette, 4 bits, entry 1 transparent",
       png_bytes(2, 1, 4, 3, scanlines({{0x01}}), {{"PLTE", {10, 20, 30, 40, 50, 60}}, {"tRNS", {255, 0}}}),
       {10, 20, 30, 255, 0, 255}},
      {"RGBA", png_bytes(2, 1, 8, 6, scanlines({{1, 2, 3, 255, 4, 5, 6, 0}})), {1, 2, 3, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.png", c.file);
    const float k = kz::load_png("in.png");
    // Holds for every case because the image is closed at the end of each pass.
    ASSERT_EQ(k, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], 2);
    EXPECT_EQ(KZC_IMAGES[0][1], 1);
    EXPECT_EQ(pixels_of(k), c.rgb);
    KZC_CLOSE_IMAGE(k);
  }
}

// A palette PNG gives, beside its pixels, each pixel's entry number and its own palette, at every
// depth; other colour types give pixels alone. A bitmap read through the same routine does alike.
TEST_F(PngFiles, PaletteImagesGiveTheirEntryNumbersBesideTheirPixels) {
  const Bytes plte = {10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 255};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::int16_t> entries;  // empty: not indexed
    Bytes rgb;                          // the 3 x 2 pixels
    std::size_t colours = 4;            // of PLTE
  };
  // All indexed cases but the 1-bit one spell the same entries, 0 1 2 over 3 2 1, packed
  // differently. At 2 bits, 0x18 is 00 01 10 and then padding, and 0xE4 is 11 10 01 and then
  // padding. At 1 bit, 0x40 gives 0 1 0 and 0xA0 gives 1 0 1. Rows start on a whole byte, so the
  // unused low bits are skipped.
  const Case cases[] = {
      {"8 bits",
       png_bytes(3, 2, 8, 3, scanlines({{0, 1, 2}, {3, 2, 1}}), {{"PLTE", plte}}),
       {0, 1, 2, 3, 2, 1},
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 255, 70, 80, 90, 40, 50, 60}},
      {"4 bits, entry 1 marked transparent",
       png_bytes(3, 2, 4, 3, scanlines({{0x01, 0x20}, {0x32, 0x10}}), {{"PLTE", plte}, {"tRNS", {255, 0}}}),
       {0, 1, 2, 3, 2, 1},
       {10, 20, 30, 255, 0, 255, 70, 80, 90, 255, 0, 255, 70, 80, 90, 255, 0, 255}},
      {"2 bits",
       png_bytes(3, 2, 2, 3, scanlines({{0x18}, {0xE4}}), {{"PLTE", plte}}),
       {0, 1, 2, 3, 2, 1},
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 255, 0, 255, 70, 80, 90, 40, 50, 60}},
      {"1 bit",
       png_bytes(3, 2, 1, 3, scanlines({{0x40}, {0xA0}}), {{"PLTE", Bytes(plte.begin(), plte.begin() + 6)}}),
       {0, 1, 0, 1, 0, 1},
       {10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60, 10, 20, 30, 40, 50, 60},
       2},
      {"RGB",
       png_bytes(3, 2, 8, 2, scanlines({{10, 20, 30, 40, 50, 60, 70, 80, 90}, Bytes(9, 7)})),
       {},
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 7, 7, 7, 7, 7, 7, 7, 7, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.png", c.file);
    const kz::ImageFileContents read = kz::read_image_file("in.png");
    EXPECT_EQ(read.picture.width, 3);
    EXPECT_EQ(read.picture.height, 2);
    EXPECT_EQ(read.picture.rgb, c.rgb);
    // An empty entries list marks the RGB case, which must come back without an index.
    EXPECT_EQ(read.indexed.has_value(), !c.entries.empty());
    if (read.indexed) {
      EXPECT_EQ(read.indexed->entries, c.entries);
      // The expected palette keeps the file's own colours even where tRNS marks an entry
      // transparent: in the 4-bit case entry 1 is still 40, 50, 60 here, while its pixels read as
      // the key colour.
      std::vector<std::array<std::uint8_t, 3>> palette = {
          {10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {255, 0, 255}};
      // Cuts the list to the colours in the case's PLTE, so the 1-bit case expects two.
      palette.resize(c.colours);
      EXPECT_EQ(read.indexed->palette, palette);
    }
    // The image table gets the same pixels.
    const float k = kz::load_image_file("in.png");
    EXPECT_EQ(pixels_of(k), c.rgb);
    KZC_CLOSE_IMAGE(k);
  }
  // An 8-bit bitmap as unpack writes it: its colour table and entry numbers come back.
  kz::IndexedPicture bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.palette = {{10, 20, 30}, {40, 50, 60}, {255, 0, 255}};
  bmp.transparent = 2;
  // The two rows mirror each other, so an image read back upside down would not match. Entry 2 is
  // both the transparent entry and the key colour in the palette.
  bmp.entries = {2, 1, 0, 0, 1, 2};
  const kz::ImageFileContents read = kz::decode_image_file(kz::indexed_bitmap_bytes(bmp, "in.bmp"), "in.bmp");
  ASSERT_TRUE(read.indexed.has_value());
  EXPECT_EQ(read.indexed->palette, bmp.palette);
  EXPECT_EQ(read.indexed->entries, (std::vector<std::int16_t>{2, 1, 0, 0, 1, 2}));
  EXPECT_EQ(read.picture.rgb,
            (Bytes{255, 0, 255, 40, 50, 60, 10, 20, 30, 10, 20, 30, 40, 50, 60, 255, 0, 255}));
}

TEST_F(PngFiles, DamagedForeignOrUnfitFilesAreRefusedWithNoImageTaken) {
  const Bytes good = png_bytes(2, 1, 8, 2, scanlines({{1, 2, 3, 4, 5, 6}}));
  Bytes cut = good;
  // The last 12 bytes of a PNG are its empty IEND chunk and the 4 before them the previous chunk's
  // CRC, so dropping 20 also cuts into that chunk's data.
  cut.resize(cut.size() - 20);
  Bytes bad_crc = good;
  // By the same count this byte lies in the data of the chunk before IEND. Flipping one bit there
  // leaves the stored CRC no longer matching.
  bad_crc[bad_crc.size() - 20] ^= 1;
  struct Case {
    const char* name;
    Bytes file;
    std::string message;  // a trailing "*" matches any rest
  };
  // Several cases sit just past a limit: 641 pixels wide against 640, alpha 254 against 255, and
  // entry 2 in a palette whose last entry is 1.
  const Case cases[] = {
      {"not a PNG",
       {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0},
       "\"in.png\" is not a PNG file (it does not start with the PNG signature)"},
      {"empty", {}, "\"in.png\" is not a PNG file (it does not start with the PNG signature)"},
      {"cut short", cut, "\"in.png\" is a damaged PNG file: the file ends early"},
      {"a chunk's CRC wrong", bad_crc, "\"in.png\" is a damaged PNG file: *"},
      {"wider than an image", png_bytes(641, 1, 8, 0, scanlines({Bytes(641, 0)})),
       "\"in.png\" is 641 x 1 pixels; an image holds at most 640 x 480 pixels"},
      {"partly transparent", png_bytes(2, 1, 8, 6, scanlines({{1, 2, 3, 255, 4, 5, 6, 254}})),
       "\"in.png\": pixel (1, 0) is partly transparent (alpha 254 of 255); a pixel is either "
       "opaque or fully transparent"},
      {"a palette entry partly transparent",
       png_bytes(2, 1, 8, 3, scanlines({{0, 1}}), {{"PLTE", {1, 2, 3, 4, 5, 6}}, {"tRNS", {255, 7}}}),
       "\"in.png\": pixel (1, 0) is partly transparent (alpha 7 of 255); a pixel is either opaque or "
       "fully transparent"},
      {"an entry beyond the palette",
       png_bytes(2, 1, 8, 3, scanlines({{0, 2}}), {{"PLTE", {1, 2, 3, 4, 5, 6}}}),
       "\"in.png\": pixel (1, 0) is entry 2, beyond its palette of 2 colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file("in.png", c.file);
    const std::string& m = c.message;
    const kz::ByteArray bytes(c.file);
    // Both ways of loading, by file name and from bytes in memory, must fail with the same
    // message. The star is cut off before the prefix comparison.
    if (m.back() == '*') {
      EXPECT_THAT([] { kz::load_png("in.png"); },
                  ThrowsMessage<kz::LimitError>(StartsWith(m.substr(0, m.size() - 1))));
      EXPECT_THAT([&] { kz::load_png(bytes, "in.png"); },
                  ThrowsMessage<kz::LimitError>(StartsWith(m.substr(0, m.size() - 1))));
    } else {
      EXPECT_THAT([] { kz::load_png("in.png"); }, ThrowsMessage<kz::LimitError>(StrEq(m)));
      EXPECT_THAT([&] { kz::load_png(bytes, "in.png"); }, ThrowsMessage<kz::LimitError>(StrEq(m)));
    }
    // Handle 0 of both tables is free again after the failed loads, so a refusal holds on to
    // neither an image nor a virtual file.
    EXPECT_EQ(KZC_FREEIMAGE(), 0);
    EXPECT_EQ(KZC_FREEFILE(), 0);
  }
  EXPECT_THAT([] { kz::load_png("missing.png"); },
              ThrowsMessage<kz::DiskError>(StrEq("cannot open \"missing.png\": No such file or directory")));
  // A failed load must not create the file, unlike KZC_LOAD_INI, which creates a missing one.
  EXPECT_FALSE(fs::exists("missing.png"));
}

TEST_F(PngFiles, BytesInMemoryLoadAndSaveAsFilesDoAndTakeNoVirtualFile) {
  const Bytes rgb = noise_rgb(5, 7 * 3);
  const float made = image_of(7, 3, rgb);
  // Saved while virtual files are still free, because the loop below takes all eight.
  kz::save_png(made, "saved.png");
  const Bytes saved = read_file("saved.png");
  for (int f = 0; f < 8; ++f) KZC_NEW_FILE("slot" + std::to_string(f));
  ASSERT_EQ(kz::load_png("saved.png"), -1);  // the file routines need a virtual file

  EXPECT_EQ(kz::png_bytes(made, "any.png").vec(), saved);
  const float back = kz::load_png(kz::ByteArray(saved), "saved.png");
  // The image made above still holds handle 0, so this one gets 1.
  ASSERT_EQ(back, 1);
  EXPECT_EQ(pixels_of(back), rgb);
  // Sets the height of the first image to 0 directly in the table, which makes it an empty 7 x 0
  // image without touching the loaded one.
  KZC_IMAGES[0][1] = 0;
  EXPECT_THAT(
      [&] { kz::png_bytes(made, "empty.png"); },
      ThrowsMessage<kz::LimitError>(StrEq("image 0 is 7 x 0 pixels; a PNG file holds at least one pixel")));
}

TEST_F(PngFiles, SavingRefusesAnEmptyImageAndAFileLargerThanAVirtualFile) {
  const float empty = KZC_NEW_IMAGE(4, 0);
  EXPECT_THAT(
      [&] { kz::save_png(empty, "empty.png"); },
      ThrowsMessage<kz::LimitError>(StrEq("image 0 is 4 x 0 pixels; a PNG file holds at least one pixel")));
  // Frees handle 0 so that the noise image takes it, as the message expected below names image 0.
  KZC_CLOSE_IMAGE(empty);
  // Noise does not compress: 640 x 240 pixels take more than 262,145 bytes.
  const float noise = image_of(640, 240, noise_rgb(3, 640 * 240));
  // The raw pixels are 460,800 bytes; with a fifth of them key colour, 368,640 random bytes
  // remain, still well above the limit. The exact compressed size depends on the build, so the
  // message is matched around that number.
  EXPECT_THAT([&] { kz::save_png(noise, "noise.png"); },
              ThrowsMessage<kz::LimitError>(
                  AllOf(StartsWith("image 0 (640 x 240 pixels) saved as \"noise.png\" would be "),
                        HasSubstr(" bytes; a virtual file holds at most 262145 bytes"))));
  // Both refusals come before anything is written to disk.
  EXPECT_FALSE(fs::exists("empty.png"));
  EXPECT_FALSE(fs::exists("noise.png"));
  EXPECT_EQ(KZC_FREEFILE(), 0);
}

TEST_F(PngFiles, ImageFilesAreChosenByTheirExtension) {
  const Bytes rgb = {1, 2, 3, 255, 0, 255};
  const float k = image_of(2, 1, rgb);
  // The upper-case extension still selects PNG, and the unknown one falls to bitmap.
  for (const char* name : {"a.png", "b.PNG", "c.bmp", "d.image"}) {
    SCOPED_TRACE(name);
    kz::save_image_file(k, name);
    const Bytes file = read_file(name);
    const bool png = kz::saving_format(name).kind == kz::ImageFormat::png;
    // The names starting with a and b are the PNG ones.
    EXPECT_EQ(png, name[0] < 'c');
    // Bytes 1 and 2 tell the formats apart. A PNG starts 0x89, P, N; a bitmap starts B, M and then
    // the low byte of its size, here 54 header bytes plus one 6-byte row padded to 8, which is 62
    // or '>'.
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 3), png ? "PN" : "M>");  // BM, 62 bytes
    const float loaded = kz::load_image_file(name);
    EXPECT_EQ(pixels_of(loaded), rgb);
    KZC_CLOSE_IMAGE(loaded);
  }
}

// --- Agreement with ImageMagick ----------------------------------------------------------------

Bytes raw_rgb_by_imagemagick(const std::string& file) {
  // Removing the old output first keeps a failed conversion from passing off an earlier result as
  // its own. imagemagick() is dereferenced next, so callers must have checked that it holds a
  // value.
  fs::remove("seen.rgb");
  run_imagemagick(imagemagick()->convert + " " + file + " -depth 8 rgb:seen.rgb");
  return read_file("seen.rgb");
}

TEST_F(PngFiles, ImageMagickReadsOurFilesWithTheSamePixels) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  const int sizes[][2] = {{1, 1}, {2, 3}, {5, 4}, {37, 11}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
    const Bytes rgb = noise_rgb(static_cast<std::uint32_t>(size[0] + 31 * size[1]), size[0] * size[1]);
    const float k = image_of(size[0], size[1], rgb);
    kz::save_png(k, "ours.png");
    KZC_CLOSE_IMAGE(k);
    // Raw RGB output carries no dimensions, so width and height are checked separately. With 2>&1,
    // anything ImageMagick prints as an error joins the text and fails the comparison.
    EXPECT_EQ(capture(imagemagick()->identify + " -format '%w %h' ours.png 2>&1"),
              std::to_string(size[0]) + " " + std::to_string(size[1]));
    EXPECT_TRUE(raw_rgb_by_imagemagick("ours.png") == rgb);
  }
}

TEST_F(PngFiles, FilesImageMagickWritesLoadWithTheSamePixels) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  // PNG forms ImageMagick writes: RGB, palette, grey, 16-bit RGB.
  struct Case {
    const char* name;
    const char* options;
    const char* format;  // ImageMagick's output format prefix
  };
  // The prefix picks the PNG form where options alone do not: PNG8 for a palette, PNG48 for three
  // 16-bit samples per pixel.
  const Case cases[] = {
      {"RGB", "-define png:color-type=2", ""},
      {"palette", "-type Palette", "PNG8:"},
      {"grey", "-colorspace Gray", ""},
      {"16-bit RGB", "-depth 16", "PNG48:"},
  };
  const Bytes rgb = noise_rgb(5, 13 * 7);
  write_file("source.rgb", rgb);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove("theirs.png");
    // The source is headerless bytes, so -size and -depth have to tell ImageMagick how to read its
    // 13 * 7 * 3 = 273 bytes.
    run_imagemagick(imagemagick()->convert + " -size 13x7 -depth 8 rgb:source.rgb " + c.options + " " +
                    c.format + "theirs.png");
    // Palette and grey conversion can change the colours, so the reference is ImageMagick's own
    // reading of the file it wrote, not the source pixels.
    const Bytes expected = raw_rgb_by_imagemagick("theirs.png");
    const float k = kz::load_png("theirs.png");
    ASSERT_EQ(k, 0);
    EXPECT_EQ(KZC_IMAGES[0][0], 13);
    EXPECT_EQ(KZC_IMAGES[0][1], 7);
    EXPECT_TRUE(pixels_of(k) == expected);
    KZC_CLOSE_IMAGE(k);
  }
  // A transparent pixel ImageMagick writes (as alpha 0 in an RGBA file) loads as the key colour.
  fs::remove("theirs.png");
  // +append joins the two 1 x 1 images side by side into one 2 x 1 image.
  run_imagemagick(imagemagick()->convert +
                  " -size 1x1 xc:'rgb(10,20,30)' xc:none +append -define png:color-type=6 theirs.png");
  const float k = kz::load_png("theirs.png");
  EXPECT_EQ(pixels_of(k), (Bytes{10, 20, 30, 255, 0, 255}));
}

}  // namespace
