// Image files as paint programs save them: every kind of bitmap read into the same pixels, and
// the indexed images written for paint programs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kz/core/bmp_files.h"
#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/png_files.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "support/fresh_state.h"

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Bytes = std::vector<std::uint8_t>;
using ImageFormats = kz::test::FreshState;

void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A bitmap: file header, a 40-byte information header (or HEADER bytes), COLOURS entries of
// blue, green, red, 0 and then PIXELS.
Bytes bitmap(std::int32_t width, std::int32_t height, int bits, int compression,
             const std::vector<std::array<std::uint8_t, 3>>& colours, const Bytes& pixels,
             std::uint32_t header = 40, const Bytes& after_header = {}) {
  Bytes b(14 + header, 0);
  b[0] = 'B';
  b[1] = 'M';
  put32(b, 14, header);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(height));
  put16(b, 26, 1);
  put16(b, 28, static_cast<std::uint32_t>(bits));
  put32(b, 30, static_cast<std::uint32_t>(compression));
  put32(b, 46, static_cast<std::uint32_t>(colours.size()));
  for (std::size_t i = 0; i < after_header.size(); ++i) b[54 + i] = after_header[i];
  for (const auto& c : colours) b.insert(b.end(), {c[2], c[1], c[0], 0});
  put32(b, 10, static_cast<std::uint32_t>(b.size()));
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

constexpr std::array<std::uint8_t, 3> kRed = {200, 0, 0};
constexpr std::array<std::uint8_t, 3> kGreen = {0, 200, 0};
constexpr std::array<std::uint8_t, 3> kBlue = {0, 0, 200};
constexpr std::array<std::uint8_t, 3> kKey = {255, 0, 255};

std::vector<std::uint8_t> rgb(const std::vector<std::array<std::uint8_t, 3>>& pixels) {
  std::vector<std::uint8_t> out;
  for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(ImageFormats, EveryKindOfBitmapGivesItsPixels) {
  const std::vector<std::array<std::uint8_t, 3>> three = {kRed, kGreen, kBlue};
  // 4 x 2 pixels: top row red, green, blue, red; bottom row blue, blue, green, red.
  const auto top_bottom = rgb({kRed, kGreen, kBlue, kRed, kBlue, kBlue, kGreen, kRed});
  // The same 4 x 2 pixels, rows bottom first, as colour numbers 0 red, 1 green, 2 blue.
  // 32-bit bit fields with alpha: masks red, green, blue, alpha in a 56-byte header.
  Bytes fields_header(16, 0);
  put32(fields_header, 0, 0x0000FF00);   // red
  put32(fields_header, 4, 0x00FF0000);   // green
  put32(fields_header, 8, 0xFF000000);   // blue
  put32(fields_header, 12, 0x000000FF);  // alpha
  auto field_pixel = [](std::array<std::uint8_t, 3> c, std::uint8_t alpha) {
    return Bytes{alpha, c[0], c[1], c[2]};
  };
  Bytes fields_rows;
  for (const auto& p :
       std::vector<Bytes>{field_pixel(kBlue, 255), field_pixel(kBlue, 255), field_pixel(kGreen, 255),
                          field_pixel(kRed, 0), field_pixel(kRed, 255), field_pixel(kGreen, 255),
                          field_pixel(kBlue, 255), field_pixel(kRed, 255)}) {
    fields_rows.insert(fields_rows.end(), p.begin(), p.end());
  }
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::uint8_t> pixels;  // 4 x 2, top row first
  };
  const Case cases[] = {
      {"8 bits, bottom row first", bitmap(4, 2, 8, 0, three, {2, 2, 1, 0, 0, 1, 2, 0}), top_bottom},
      {"8 bits, top row first", bitmap(4, -2, 8, 0, three, {0, 1, 2, 0, 2, 2, 1, 0}), top_bottom},
      {"4 bits", bitmap(4, 2, 4, 0, three, {0x22, 0x10, 0, 0, 0x01, 0x20, 0, 0}), top_bottom},
      {"1 bit", bitmap(4, 2, 1, 0, {kRed, kBlue}, {0x30, 0, 0, 0, 0x60, 0, 0, 0}),
       rgb({kRed, kBlue, kBlue, kRed, kRed, kRed, kBlue, kBlue})},
      {"24 bits", bitmap(4, 2, 24, 0, {}, {200, 0, 0,   200, 0,   0, 0,   200, 0, 0, 0, 200,
                                           0,   0, 200, 0,   200, 0, 200, 0,   0, 0, 0, 200}),
       top_bottom},
      {"32 bits, the fourth byte ignored",
       bitmap(4, 2, 32, 0, {}, {200, 0, 0,   7, 200, 0,   0, 7, 0,   200, 0, 7, 0, 0, 200, 7,
                                0,   0, 200, 7, 0,   200, 0, 7, 200, 0,   0, 7, 0, 0, 200, 7}),
       top_bottom},
      {"32-bit bit fields, alpha 0 transparent", bitmap(4, 2, 32, 3, {}, fields_rows, 56, fields_header),
       rgb({kRed, kGreen, kBlue, kRed, kBlue, kBlue, kGreen, kKey})},
      // RLE8: an absolute run of 4 (blue, blue, green, red), end of line; then a jump 1 right, a
      // run of 2 blue, end of bitmap: (0, 0) and (3, 0) are skipped.
      {"RLE8 with an absolute run, a jump and a run",
       bitmap(4, 2, 8, 1, three, {0, 4, 2, 2, 1, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1}),
       rgb({kKey, kBlue, kBlue, kKey, kBlue, kBlue, kGreen, kRed})},
      // RLE4: a run of 4 alternating blue and green halves, end of line; an absolute run of 4
      // halves (red, green, blue, red) in 2 bytes, end of bitmap.
      {"RLE4", bitmap(4, 2, 4, 2, three, {4, 0x21, 0, 0, 0, 4, 0x01, 0x20, 0, 1}),
       rgb({kRed, kGreen, kBlue, kRed, kBlue, kGreen, kBlue, kGreen})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kz::Picture p = kz::decode_bitmap(kz::ByteArray(c.file), "in.bmp");
    EXPECT_EQ(p.width, 4);
    EXPECT_EQ(p.height, 2);
    EXPECT_EQ(p.rgb, c.pixels);
  }
}

// A bitmap of 1, 4 or 8 bits gives, beside its pixels, each pixel's entry number and its colour
// table; a pixel an RLE bitmap skips names no entry. True-colour bitmaps give pixels alone.
TEST_F(ImageFormats, IndexedBitmapsGiveTheirEntryNumbers) {
  const std::vector<std::array<std::uint8_t, 3>> three = {kRed, kGreen, kBlue};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::int16_t> entries;  // 4 x 2, top row first; empty: not indexed
  };
  const Case cases[] = {
      {"8 bits, bottom row first",
       bitmap(4, 2, 8, 0, three, {2, 2, 1, 0, 0, 1, 2, 0}),
       {0, 1, 2, 0, 2, 2, 1, 0}},
      {"8 bits, top row first",
       bitmap(4, -2, 8, 0, three, {0, 1, 2, 0, 2, 2, 1, 0}),
       {0, 1, 2, 0, 2, 2, 1, 0}},
      {"4 bits", bitmap(4, 2, 4, 0, three, {0x22, 0x10, 0, 0, 0x01, 0x20, 0, 0}), {0, 1, 2, 0, 2, 2, 1, 0}},
      {"1 bit", bitmap(4, 2, 1, 0, {kRed, kBlue}, {0x30, 0, 0, 0, 0x60, 0, 0, 0}), {0, 1, 1, 0, 0, 0, 1, 1}},
      {"RLE8, two pixels skipped",
       bitmap(4, 2, 8, 1, three, {0, 4, 2, 2, 1, 0, 0, 0, 0, 2, 1, 0, 2, 2, 0, 1}),
       {-1, 2, 2, -1, 2, 2, 1, 0}},
      {"24 bits", bitmap(4, 2, 24, 0, {}, Bytes(24, 9)), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kz::ImageFileContents read = kz::decode_bitmap_file(kz::ByteArray(c.file), "in.bmp");
    EXPECT_EQ(read.picture, kz::decode_bitmap(kz::ByteArray(c.file), "in.bmp"));
    ASSERT_EQ(read.indexed.has_value(), !c.entries.empty());
    if (!read.indexed) continue;
    EXPECT_EQ(read.indexed->entries, c.entries);
    const std::vector<std::array<std::uint8_t, 3>> table =
        c.file[46] == 2 ? std::vector<std::array<std::uint8_t, 3>>{kRed, kBlue} : three;
    EXPECT_EQ(read.indexed->palette, table);
  }
}

// A channel narrower than 8 bits is scaled to 0..255 to the nearest: a 5-bit v reads as
// v * 255 / 31 rounded, so red 3 is 25 (24.68), where truncating gives 24 and repeating the top
// bits gives 24; a 6-bit 11 is 45 (44.52), where those give 44 and 46.
TEST_F(ImageFormats, NarrowBitFieldsAreScaledWithRounding) {
  Bytes masks(12, 0);  // 5-6-5 in the low 16 bits, inside a 52-byte header; no alpha mask
  put32(masks, 0, 0xF800);
  put32(masks, 4, 0x07E0);
  put32(masks, 8, 0x001F);
  auto pixel = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t v = r << 11 | g << 5 | b;
    return Bytes{static_cast<std::uint8_t>(v & 0xFF), static_cast<std::uint8_t>(v >> 8), 0, 0};
  };
  Bytes pixels = pixel(3, 11, 31);
  const Bytes second = pixel(0, 63, 16);  // 16 of 31: 131.6, so 132
  pixels.insert(pixels.end(), second.begin(), second.end());
  const kz::Picture p =
      kz::decode_bitmap(kz::ByteArray(bitmap(2, 1, 32, 3, {}, pixels, 52, masks)), "in.bmp");
  EXPECT_EQ(p.rgb, (std::vector<std::uint8_t>{25, 45, 255, 0, 255, 132}));
}

// An absolute run's data is filled to a 16-bit boundary: the byte after an odd run is skipped,
// not read as the next pair.
TEST_F(ImageFormats, RleAbsoluteRunsOfOddLengthAreFilledToAnEvenByteCount) {
  const std::vector<std::array<std::uint8_t, 3>> three = {kRed, kGreen, kBlue};
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::int16_t> entries;
  };
  const Case cases[] = {
      // 3 entries 1, 2, 0 and a fill byte; a run of one 1; end of bitmap.
      {"RLE8, 3 bytes", bitmap(4, 1, 8, 1, three, {0, 3, 1, 2, 0, 0, 1, 1, 0, 1}), {1, 2, 0, 1}},
      // 5 halves 1, 2, 0, 1, 2 in 3 bytes and a fill byte; a run of one 1; end of bitmap.
      {"RLE4, 3 bytes",
       bitmap(6, 1, 4, 2, three, {0, 5, 0x12, 0x01, 0x20, 0, 1, 0x11, 0, 1}),
       {1, 2, 0, 1, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kz::ImageFileContents read = kz::decode_bitmap_file(kz::ByteArray(c.file), "in.bmp");
    ASSERT_TRUE(read.indexed.has_value());
    EXPECT_EQ(read.indexed->entries, c.entries);
  }
}

TEST_F(ImageFormats, BothBitmapReadersTakeTheHeaderAlikeAndAgreeOn24BitFiles) {
  // 3 x 2 pixels in rows of 12 bytes (blue, green, red for each pixel, then 3 fill bytes): top row
  // blue, green, red; bottom row red, green, the key colour.
  const Bytes bottom_first = {0,   0, 255, 0, 255, 0, 255, 0, 255, 0, 0, 0,   // bottom row
                              255, 0, 0,   0, 255, 0, 0,   0, 255, 0, 0, 0};  // top row
  Bytes top_first(bottom_first.begin() + 12, bottom_first.end());
  top_first.insert(top_first.end(), bottom_first.begin(), bottom_first.begin() + 12);
  Bytes core(14 + 12, 0);
  core[0] = 'B';
  core[1] = 'M';
  put32(core, 10, 26);
  put32(core, 14, 12);
  put16(core, 18, 3);
  put16(core, 20, 2);
  put16(core, 22, 1);
  put16(core, 24, 24);
  core.insert(core.end(), bottom_first.begin(), bottom_first.end());
  struct Case {
    const char* name;
    Bytes file;
    bool core, top_first;
    long bits;
  };
  const Case cases[] = {
      {"information header, bottom row first", bitmap(3, 2, 24, 0, {}, bottom_first), false, false, 24},
      {"information header, top row first", bitmap(3, -2, 24, 0, {}, top_first), false, true, 24},
      {"core header", core, true, false, 24},
  };
  const auto pixels = rgb({{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 0, 0}, {0, 255, 0}, kKey});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const kz::ByteArray bytes(c.file);
    const kz::BitmapHeader h = kz::bitmap_header(bytes);
    EXPECT_EQ(h.pixel_start, c.core ? 26 : 54);
    EXPECT_EQ(h.core, c.core);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.top_first, c.top_first);
    EXPECT_EQ(h.bits, c.bits);
    EXPECT_EQ(kz::decode_bitmap(bytes, "in.bmp").rgb, pixels);
    const float k = kz::load_bitmap(bytes, "in.bmp");
    EXPECT_EQ(kz::picture_of(k).rgb, pixels);
    KZC_CLOSE_IMAGE(k);
  }
}

TEST_F(ImageFormats, BadBitmapsAreRefusedNamingTheFile) {
  const std::vector<std::array<std::uint8_t, 3>> two = {kRed, kGreen};
  const Bytes partly = bitmap(1, 1, 32, 3, {}, {128, 200, 0, 0}, 56, [] {
    Bytes h(16, 0);
    put32(h, 0, 0x0000FF00);
    put32(h, 12, 0x000000FF);
    return h;
  }());
  Bytes far = bitmap(1, 1, 24, 0, {}, {1, 2, 3, 0});
  put32(far, 10, 70000);
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  };
  const Case cases[] = {
      {"a header cut short", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
       "\"in.bmp\" is a bitmap whose header is cut short (16 bytes)"},
      {"a partly transparent pixel", partly,
       "\"in.bmp\": pixel (0, 0) is partly transparent (alpha 128 of 255); a pixel is either "
       "opaque or fully transparent"},
      {"pixels beyond the file", far,
       "\"in.bmp\": its pixels start at byte 70000 (the offset at byte 10), outside the file's 58 "
       "bytes"},
      {"rows cut short", bitmap(4, 2, 8, 0, two, {0, 0, 0, 0}),
       "\"in.bmp\" is 66 bytes, too short for its 4 x 2 pixels from byte 62, which need 70"},
      {"an RLE run past its row", bitmap(4, 2, 8, 1, two, {5, 1, 0, 1}),
       "\"in.bmp\": its RLE data runs past the end of row 1"},
      {"an RLE run in the top row, read last", bitmap(4, 2, 8, 1, two, {0, 0, 3, 1, 2, 0}),
       "\"in.bmp\": its RLE data runs past the end of row 0"},
      {"an RLE run below the last row", bitmap(4, 2, 8, 1, two, {0, 0, 0, 0, 1, 1, 0, 1}),
       "\"in.bmp\": its RLE data runs on past the last row of the image"},
      {"RLE without its end", bitmap(4, 2, 8, 1, two, {2, 1}),
       "\"in.bmp\": its RLE data ends before its end-of-bitmap mark"},
      {"an RLE bitmap top row first", bitmap(4, -2, 8, 1, two, {0, 1}),
       "\"in.bmp\": an RLE bitmap with its rows top first (a negative height), which RLE does not "
       "allow"},
      {"no pixels", bitmap(0, 2, 24, 0, {}, {0}),
       "\"in.bmp\" is 0 x 2 pixels; an image holds 1 x 1 to 640 x 480"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT([&] { kz::decode_bitmap(kz::ByteArray(c.file), "in.bmp"); },
                ThrowsMessage<kz::LimitError>(StrEq(c.message)));
  }
}

TEST_F(ImageFormats, IndexedImagesReadBackAsTheirPixels) {
  // A picture of three colours and the key colour, written as an indexed bitmap and read back.
  kz::Picture p;
  p.width = 3;
  p.height = 2;
  p.rgb = rgb({kRed, kKey, kBlue, kGreen, kGreen, kKey});
  const kz::IndexedPicture indexed = kz::indexed_picture(p, {kRed, kGreen, kBlue}, "p.bmp");
  EXPECT_EQ(indexed.entries, (std::vector<std::uint8_t>{0, 3, 2, 1, 1, 3}));
  EXPECT_EQ(indexed.transparent, 3);
  EXPECT_EQ(kz::decode_bitmap(kz::indexed_bitmap_bytes(indexed, "p.bmp"), "p.bmp"), p);
  EXPECT_EQ(kz::sniffed_format(kz::indexed_png_bytes(indexed, "p.png"))->kind, kz::ImageFormat::png);
  p.rgb[0] = 1;
  EXPECT_THAT(
      [&] {
        kz::indexed_picture(p, {kRed, kGreen, kBlue}, "p.png");
      },
      ThrowsMessage<kz::LimitError>(
          StrEq("\"p.png\": pixel (0, 0) is (1, 0, 0), a colour of no palette entry, so it has "
                "no entry number")));
}

TEST_F(ImageFormats, TheTableTellsAFileByItsFirstBytesAndASaveByItsName) {
  using kz::ImageFormat;
  struct Sniff {
    const char* name;
    Bytes bytes;
    std::optional<ImageFormat> format;
  };
  const Sniff sniffs[] = {
      {"PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0}, ImageFormat::png},
      {"PNG signature cut short", {0x89, 'P', 'N', 'G', 13, 10, 26}, std::nullopt},
      {"PNG signature with a wrong line end", {0x89, 'P', 'N', 'G', 10, 10, 26, 10}, std::nullopt},
      {"bitmap", {'B', 'M'}, ImageFormat::bmp},
      {"bitmap signature in lower case", {'b', 'm', 0, 0}, std::nullopt},
      {"GIF", {'G', 'I', 'F', '8', '9', 'a'}, ImageFormat::gif},
      {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0}, ImageFormat::jpeg},
      {"JPEG signature cut short", {0xFF, 0xD8}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Sniff& c : sniffs) {
    SCOPED_TRACE(c.name);
    const kz::ImageFormatRow* row = kz::sniffed_format(kz::ByteArray(c.bytes));
    EXPECT_EQ(row != nullptr ? std::optional(row->kind) : std::nullopt, c.format);
  }
  // A save goes by the name's extension in any letter case, among the formats that write
  // pictures; GIF writes none, so a ".gif" name, like any other, is saved as a bitmap.
  const std::pair<const char*, ImageFormat> names[] = {
      {"a.png", ImageFormat::png}, {"B.PnG", ImageFormat::png},     {".png", ImageFormat::png},
      {"c.Bmp", ImageFormat::bmp}, {"d.gif", ImageFormat::bmp},     {"e.jpg", ImageFormat::bmp},
      {"png", ImageFormat::bmp},   {"f.png.txt", ImageFormat::bmp}, {"", ImageFormat::bmp},
  };
  for (const auto& [name, format] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(kz::saving_format(name).kind, format);
  }
  // The words of the writing formats, as --format and the Python module take them, exactly.
  EXPECT_EQ(kz::writing_format_words("|"), "png|bmp");
  EXPECT_EQ(kz::writing_format("bmp")->kind, ImageFormat::bmp);
  EXPECT_EQ(kz::writing_format("PNG"), nullptr);
  EXPECT_EQ(kz::writing_format("gif"), nullptr);
}

TEST_F(ImageFormats, AWholeFileReadWithNoVirtualFileFreeIsRefusedNamingTheFile) {
  kz::test::write_file("a.bin", {'A', 'B'});
  EXPECT_EQ(kz::read_whole_file("a.bin").size(), 2u);
  for (int k = 0; k <= 7; ++k) KZC_FILES[k].ISOPEN = 1;
  EXPECT_THAT([] { kz::read_whole_file("a.bin"); },
              ThrowsMessage<kz::LimitError>(StrEq("\"a.bin\": every virtual file is in use")));
}

}  // namespace
