// Previews of a graphic set: the GIF holds the object's frames with its pixels (decoded here with
// giflib itself), the contact sheet lays the frames out on a checkerboard, and the limits and the
// folder rules refuse before anything is written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef KZ_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kz/core/gif_files.h"
#include "kz/core/images.h"
#include "kz/core/png_files.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/preview.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Colour = std::array<std::uint8_t, 3>;
using Preview = kz::test::FreshState;

// The colour that stands for transparent in unpacked images. Palette levels reach images times 4,
// at most 252, so no palette colour equals it.
constexpr Colour kKey = {255, 0, 255};
constexpr Colour T = kKey;  // a transparent pixel in the pictures below
constexpr Colour c1 = {40, 80, 120};
constexpr Colour c2 = {160, 200, 240};
constexpr Colour c3 = {4, 4, 4};
constexpr Colour c4 = {252, 0, 0};
constexpr Colour kLight = {204, 204, 204};
constexpr Colour kDark = {153, 153, 153};
constexpr Colour kBorder = {64, 64, 64};

// Pixels go in row by row from the top left; the caller has to give width x height of them.
kz::Picture picture(long width, long height, const std::vector<Colour>& pixels) {
  kz::Picture p{width, height, {}};
  for (const Colour& c : pixels) p.rgb.insert(p.rgb.end(), c.begin(), c.end());
  return p;
}

// Three bytes a pixel, so (1, 2) in a picture 2 wide starts at 3 x (2 x 2 + 1) = 15. at throws
// past the last byte, but an x beyond the width lands in the next row.
Colour pixel(const kz::Picture& p, long x, long y) {
  const std::size_t at = static_cast<std::size_t>(3 * (y * p.width + x));
  return {p.rgb.at(at), p.rgb.at(at + 1), p.rgb.at(at + 2)};
}

// The image holds the frames stacked from top to bottom, so its height must be a multiple of
// frames. The name has a fixed 0 before the number, which suits indices 0..9.
kz::UnpackedObject object(long index, long frames, kz::Picture image) {
  kz::UnpackedObject o;
  o.index = index;
  o.fields.END_ANIMATION_FRAME_INDEX = static_cast<std::uint8_t>(frames);
  o.image_name = "object0" + std::to_string(index) + ".png";
  o.image = std::move(image);
  return o;
}

// A palette of c1, c2, c3, c4 and then greys; object 3 has two frames of 2 x 3, object 5 one of
// 1 x 1, object 7 no image.
kz::UnpackedSet small_set() {
  kz::UnpackedSet set;
  std::vector<Colour> palette = {c1, c2, c3, c4};
  // Red rises from 32 to 120 in steps of 8, so the 16 entries stay different from one another.
  for (std::uint8_t e = 4; e < 16; ++e) palette.push_back({static_cast<std::uint8_t>(8 * e), 8, 8});
  set.palette_name = "palette.png";
  set.palette = picture(16, 1, palette);
  // Frame 0 is the first three rows, with c1 at its top left and c2 at its bottom right; frame 1
  // has c3 across its top row.
  set.objects.push_back(object(3, 2, picture(2, 6, {c1, T, T, T, T, c2, c3, c3, T, T, T, T})));
  set.objects.push_back(object(5, 1, picture(1, 1, {c4})));
  kz::UnpackedObject none;
  none.index = 7;
  set.objects.push_back(none);
  return set;
}

// files must not be empty, and the sheet must come last. The picture is taken before the image is
// closed.
kz::Picture sheet_of(const std::vector<kz::PreviewFile>& files) {
  EXPECT_EQ(files.back().name, "sheet.png");
  const float k = kz::load_png(files.back().bytes, "sheet.png");
  const kz::Picture p = kz::picture_of(k);
  KZC_CLOSE_IMAGE(k);
  return p;
}

TEST_F(Preview, TheSheetLaysEachObjectsFramesInARowOnACheckerboard) {
  const kz::Picture sheet = sheet_of(kz::preview_files(small_set(), {.scale = 1, .delay = 100}));
  // Rows: object 3 at y 2..4 (frames at x 2..3 and 6..7), object 5 at y 7; a border of 2 around.
  ASSERT_EQ(sheet.width, 10);
  // Width is 2 + 2 x (2 + 2) = 10 for object 3's two frames, the widest row; height is 2 + (3 + 2)
  // + (1 + 2) = 10 for the two rows. Object 7 adds nothing.
  ASSERT_EQ(sheet.height, 10);
  struct Case {
    long x, y;
    Colour colour;
  };
  // The ground under transparent pixels is light at y 2 and 3 and dark at y 4. (3, 7) is border
  // because object 5's row ends after one pixel.
  const Case cases[] = {
      {2, 2, c1},      {3, 2, kLight},  {2, 3, kLight},  {3, 3, kLight},  {2, 4, kDark},   {3, 4, c2},
      {6, 2, c3},      {7, 2, c3},      {6, 4, kDark},   {7, 4, kDark},   {2, 7, c4},      {0, 0, kBorder},
      {4, 2, kBorder}, {5, 3, kBorder}, {8, 2, kBorder}, {9, 9, kBorder}, {3, 7, kBorder}, {2, 5, kBorder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
    EXPECT_EQ(pixel(sheet, c.x, c.y), c.colour);
  }
}

TEST_F(Preview, TheSheetScalesEveryPixelAndTheBorderWithoutSmoothing) {
  const kz::Picture one = sheet_of(kz::preview_files(small_set(), {.scale = 1, .delay = 100}));
  const long s = 3;
  const kz::Picture scaled = sheet_of(kz::preview_files(small_set(), {.scale = s, .delay = 100}));
  ASSERT_EQ(scaled.width, s * one.width);
  ASSERT_EQ(scaled.height, s * one.height);
  for (long y = 0; y < scaled.height; ++y) {
    for (long x = 0; x < scaled.width; ++x) {
      // Integer division sends each 3 x 3 block back to the one pixel it came from, border and
      // checkerboard included. ASSERT stops at the first mismatch instead of reporting up to 900.
      ASSERT_EQ(pixel(scaled, x, y), pixel(one, x / s, y / s)) << "(" << x << ", " << y << ")";
    }
  }
}

#ifdef KZ_HAVE_GIFLIB

struct DecodedGif {
  long width = 0;
  long height = 0;
  long loops = -1;  // the NETSCAPE2.0 repeat count; -1 without one
  std::vector<GraphicsControlBlock> controls;
  std::vector<kz::Picture> frames;  // the transparent entry as the key colour
};

// Feeds the bytes to giflib through a callback, reads the whole file and copies out what the test
// compares, with frames as pictures of their own so that nothing refers to giflib's memory after
// the close.
DecodedGif decode_gif(const kz::ByteArray& bytes) {
  struct Reader {
    const kz::ByteArray* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  // giflib takes a plain function pointer, so the lambda captures nothing and finds its reading
  // position through UserData.
  auto read = [](GifFileType* gif, GifByteType* out, int n) -> int {
    auto* r = static_cast<Reader*>(gif->UserData);
    // Near the end this gives fewer bytes than asked for instead of reading past the array.
    const std::size_t count = std::min(static_cast<std::size_t>(n), r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, count);
    r->at += count;
    return static_cast<int>(count);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  EXPECT_NE(gif, nullptr) << GifErrorString(error);
  DecodedGif out;
  if (gif == nullptr) return out;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    // Stops one short of the last block, because the repeat count is in the block after the
    // NETSCAPE2.0 one.
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
        // Byte 0 is the sub-block's id; the count follows low byte first, so bytes 1, 5, 1 mean 5
        // + 256 = 261.
        out.loops = data.Bytes[1] | data.Bytes[2] << 8;
      }
    }
    GraphicsControlBlock control{};
    EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    out.controls.push_back(control);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    kz::Picture p{image.ImageDesc.Width, image.ImageDesc.Height, {}};
    for (long at = 0; at < p.width * p.height; ++at) {
      const int entry = image.RasterBits[at];
      const GifColorType c = map->Colors[entry];
      // Turning the transparent entry into kKey lets frames be compared directly with unpacked
      // images, whose transparent pixels have that colour.
      const Colour colour = entry == control.TransparentColor ? kKey : Colour{c.Red, c.Green, c.Blue};
      p.rgb.insert(p.rgb.end(), colour.begin(), colour.end());
    }
    out.frames.push_back(std::move(p));
  }
  DGifCloseFile(gif, &error);
  return out;
}

TEST_F(Preview, EachObjectsGifHoldsItsFramesWithItsPixelsScaled) {
  struct Case {
    std::uint32_t seed;
    long scale;
    long delay;
  };
  // The delays include both ends of the range: 10 ms is 1 and 655350 ms is 65535 in the GIF's
  // hundredths of a second, the most 16 bits hold.
  const Case cases[] = {{300, 1, 100}, {301, 3, 10}, {302, 2, 655350}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed << ", scale " << c.scale);
    const kz::test::RandomSet random = kz::test::random_graphic_set(c.seed);
    std::vector<std::string> warnings;
    const kz::UnpackedSet set =
        kz::unpack_set(random.set, random.data, {"r.set", "r.dat", "dir"}, kz::ImageFormat::png, warnings);
    const std::vector<kz::PreviewFile> files = kz::preview_files(set, {.scale = c.scale, .delay = c.delay});
    std::size_t file = 0;
    for (const kz::UnpackedObject& o : set.objects) {
      const long frames = o.fields.END_ANIMATION_FRAME_INDEX;
      // These objects have no GIF, so file does not advance. Leaving here also keeps the division
      // by frames below from dividing by zero.
      if (o.image_name.empty() || frames == 0) continue;
      ASSERT_LT(file, files.size());
      SCOPED_TRACE(files[file].name);
      EXPECT_EQ(files[file].name,
                "object" + std::string(o.index < 10 ? "0" : "") + std::to_string(o.index) + ".gif");
      const DecodedGif gif = decode_gif(files[file++].bytes);
      const long frame_height = o.image.height / frames;
      EXPECT_EQ(gif.width, o.image.width * c.scale);
      EXPECT_EQ(gif.height, frame_height * c.scale);
      EXPECT_EQ(gif.loops, 0);  // for ever
      ASSERT_EQ(static_cast<long>(gif.frames.size()), frames);
      for (long f = 0; f < frames; ++f) {
        EXPECT_EQ(gif.controls[static_cast<std::size_t>(f)].DelayTime, c.delay / 10);
        // The palette takes entries 0..15, so transparency gets the next one, 16.
        EXPECT_EQ(gif.controls[static_cast<std::size_t>(f)].TransparentColor, 16);
        // Without clearing to the background, a frame's transparent pixels would show the frame
        // before it.
        EXPECT_EQ(gif.controls[static_cast<std::size_t>(f)].DisposalMode, DISPOSE_BACKGROUND);
        const kz::Picture& frame = gif.frames[static_cast<std::size_t>(f)];
        bool same = true;
        for (long y = 0; y < gif.height && same; ++y) {
          for (long x = 0; x < gif.width && same; ++x) {
            // f x frame_height skips the frames above: at scale 3 with frames 8 high, GIF pixel
            // (7, 4) of frame 1 is image pixel (2, 9).
            same = pixel(frame, x, y) == pixel(o.image, x / c.scale, f * frame_height + y / c.scale);
            EXPECT_TRUE(same) << "frame " << f << " (" << x << ", " << y << ")";
          }
        }
      }
    }
    EXPECT_EQ(file + 1, files.size());  // and then sheet.png
  }
}

#endif

TEST_F(Preview, WithoutAGifWriterOnlyTheSheetIsMade) {
  if (kz::gif_supported()) GTEST_SKIP() << "this library writes GIF files";
  const std::vector<kz::PreviewFile> files = kz::preview_files(small_set(), {});
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "sheet.png");
}

TEST_F(Preview, LimitsAreRefusedNamingTheValueAndTheLimit) {
  struct Case {
    kz::PreviewOptions options;
    const char* message;
  };
  // The bounds are tried from outside: scales 0 and 17, delays 0 and 655360. A delay of 15 lies in
  // the range but is no multiple of 10.
  const Case cases[] = {
      {{.scale = 0, .delay = 100}, "--scale 0: a preview is scaled 1 to 16 times"},
      {{.scale = 17, .delay = 100}, "--scale 17: a preview is scaled 1 to 16 times"},
      {{.scale = 1, .delay = 0}, "--delay 0: a GIF's delay is 10 to 655350 milliseconds, a multiple of 10"},
      {{.scale = 1, .delay = 15}, "--delay 15: a GIF's delay is 10 to 655350 milliseconds, a multiple of 10"},
      {{.scale = 1, .delay = 655360}, "--delay 655360: a GIF's delay is 10 to 655350 milliseconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_THAT([&] { kz::preview_files(small_set(), c.options); },
                ThrowsMessage<kz::LimitError>(HasSubstr(c.message)));
  }
  // Four frames of 255 pixels: 2 + 4 x 257 = 1,030 pixels wide, 8,240 at scale 8.
  kz::UnpackedSet wide = small_set();
  wide.objects.push_back(object(9, 4, picture(255, 4, std::vector<Colour>(255 * 4, c1))));
  // At scale 7 the width is 7 x 1,030 = 7,210 and fits. At scale 8 the height is 8 x 13 = 104,
  // from the 10 rows of the small sheet plus one frame row of 1 and its border of 2.
  EXPECT_NO_THROW(kz::contact_sheet(wide, 7));
  EXPECT_THAT([&] { kz::preview_files(wide, {.scale = 8, .delay = 100}); },
              ThrowsMessage<kz::LimitError>(
                  HasSubstr("sheet.png would be 8240 x 104 pixels at --scale 8; a sheet holds at most 8192 x "
                            "8192 (a smaller --scale fits)")));
  kz::UnpackedSet empty = small_set();
  empty.objects.clear();
  EXPECT_THAT(
      [&] { kz::preview_files(empty, {}); },
      ThrowsMessage<kz::LimitError>(HasSubstr("no object with frames; a preview has nothing to show")));
}

TEST_F(Preview, WritingRefusesTakenNamesAndAFolderInTheWayWritingNothing) {
  const std::vector<kz::PreviewFile> files = kz::preview_files(small_set(), {});
  kz::write_preview(files, "out/deeper", false);
  for (const kz::PreviewFile& f : files) {
    EXPECT_EQ(kz::test::read_file("out/deeper/" + f.name), kz::test::from(f.bytes)) << f.name;
  }
  // A name taken: nothing written without replace, everything with it.
  fs::create_directory("taken");
  kz::test::write_file("taken/sheet.png", {1, 2, 3});
  EXPECT_THROW(kz::write_preview(files, "taken", false), kz::OutputExists);
  EXPECT_EQ(kz::test::files_in("taken"), (std::vector<std::string>{"sheet.png"}));
  EXPECT_EQ(kz::test::read_file("taken/sheet.png"), (std::vector<unsigned char>{1, 2, 3}));
  kz::write_preview(files, "taken", true);
  EXPECT_EQ(kz::test::files_in("taken").size(), files.size());
  EXPECT_EQ(kz::test::read_file("taken/sheet.png"), kz::test::from(files.back().bytes));
  // A folder at a name is refused even with replace; a folder the run made is removed again.
  fs::create_directories("other/sheet.png");
  // replace covers files, not folders. The listing afterwards still shows sheet.png alone, so the
  // refusal leaves no GIF behind.
  EXPECT_THROW(kz::write_preview(files, "other", true), kz::DiskError);
  EXPECT_EQ(kz::test::files_in("other"), (std::vector<std::string>{"sheet.png"}));
  kz::test::write_file("file", {1});
  EXPECT_THROW(kz::write_preview(files, "file/made", true), kz::DiskError);
}

}  // namespace
