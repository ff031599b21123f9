// Folders as paint programs and editors leave them: indexed images whose own palette is in an
// order of the program's, a set.ini saved with a byte-order mark. gsettool builds them into the set
// the same edits give without those habits, and says what it changes on its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kz/core/image_formats.h"
#include "kz/core/png_files.h"
#include "support/fresh_state.h"
#include "support/imagemagick.h"
#include "support/make_bytes.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::from;
using kz::test::gsettool;
using kz::test::imagemagick;
using kz::test::kNoImageMagick;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::run_imagemagick;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using Bytes = std::vector<unsigned char>;
using Colour = std::array<std::uint8_t, 3>;
using PaintPrograms = kz::test::FreshState;

const std::string kExampleSet = std::string(KZ_EXAMPLES) + "/graphicset/example.set";
const std::string kExampleData = std::string(KZ_EXAMPLES) + "/graphicset/example.dat";

void unpack_example(const std::string& dir) {
  fs::remove_all(dir);
  ASSERT_EQ(gsettool({"unpack", kExampleSet, kExampleData, dir}).exit_code, 0);
}

// Builds DIR with the options given into DIR.set and DIR.dat; the run's result.
RunResult build(const std::string& dir, std::vector<std::string> options = {}) {
  fs::remove(dir + ".set");
  fs::remove(dir + ".dat");
  options.insert(options.begin(), "build");
  options.insert(options.end(), {dir, dir + ".set", dir + ".dat"});
  return gsettool(options);
}

// The built pair, SET then DATA.
std::pair<Bytes, Bytes> built(const std::string& dir) {
  return {read_file(dir + ".set"), read_file(dir + ".dat")};
}

// Writes PATH again as an indexed PNG of the same pixels: entry e of its palette becomes entry
// ORDER[e] of the new one (ORDER a permutation of the palette's entries), so the picture stays
// as it was and only its palette's order changes. EDIT then changes entry numbers of the pixels,
// counted in the new palette.
void reorder(const std::string& path, const std::vector<long>& order,
             const std::function<void(std::vector<std::uint8_t>&, long)>& edit = {}) {
  const kz::ImageFileContents read = kz::read_image_file(path);
  ASSERT_TRUE(read.indexed.has_value()) << path;
  const std::vector<Colour>& old = read.indexed->palette;
  ASSERT_EQ(order.size(), old.size());
  kz::IndexedPicture p;
  p.width = read.picture.width;
  p.height = read.picture.height;
  p.palette.resize(old.size());
  for (std::size_t e = 0; e < old.size(); ++e) p.palette[static_cast<std::size_t>(order[e])] = old[e];
  p.transparent = static_cast<int>(order.at(16));  // unpack's key colour entry
  for (const std::int16_t e : read.indexed->entries) {
    p.entries.push_back(static_cast<std::uint8_t>(order[static_cast<std::size_t>(e)]));
  }
  if (edit) edit(p.entries, p.width);
  write_file(path, from(kz::indexed_png_bytes(p, path)));
}

// The 17 entries unpack writes (16 and the key colour), reversed: 16 -> 0, 0 -> 16.
std::vector<long> reversed_order() {
  std::vector<long> order;
  for (long e = 0; e <= 16; ++e) order.push_back(16 - e);
  return order;
}

// Pixel (5, 1) of object00.png is entry 4, (224, 32, 32); object00.png's pixel (1, 1), edited
// below, becomes that colour too.
constexpr long kEditedX = 1;
constexpr long kEditedY = 1;

// An image whose own palette holds the set's colours in another order is read by colour: plain
// and with --remap-palette it builds into the set its pixels show, the set of the same edit made
// without the re-order; no word is said.
TEST_F(PaintPrograms, AnImageWhosePaletteIsReorderedIsReadByColour) {
  unpack_example("plain");
  const long width = kz::read_image_file("plain/object00.png").picture.width;
  reorder(
      "plain/object00.png",
      [] {
        std::vector<long> same;
        for (long e = 0; e <= 16; ++e) same.push_back(e);
        return same;
      }(),
      [&](std::vector<std::uint8_t>& entries, long) { entries[kEditedY * width + kEditedX] = 4; });
  ASSERT_EQ(build("plain").exit_code, 0);
  const auto expected = built("plain");
  ASSERT_FALSE(expected.second == read_file(kExampleData)) << "the edit changed no pixel";

  unpack_example("reordered");
  reorder("reordered/object00.png", reversed_order(),
          [&](std::vector<std::uint8_t>& entries, long) { entries[kEditedY * width + kEditedX] = 16 - 4; });
  reorder("reordered/object01.png", reversed_order());
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--remap-palette"}, {"--remap-palette", "--nearest"}, {"--nearest"}}) {
    SCOPED_TRACE(options.empty() ? std::string("plain") : options.front() + " " + options.back());
    const RunResult r = build("reordered", options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(built("reordered") == expected);
  }
}

// Writes the indexed image PATH again with entry ENTRY of its palette given COLOUR.
void recolour(const std::string& path, long entry, Colour colour) {
  const kz::ImageFileContents read = kz::read_image_file(path);
  ASSERT_TRUE(read.indexed.has_value()) << path;
  kz::IndexedPicture p;
  p.width = read.picture.width;
  p.height = read.picture.height;
  p.palette = read.indexed->palette;
  p.palette.at(static_cast<std::size_t>(entry)) = colour;
  p.transparent = p.palette.size() > 16 ? 16 : -1;
  p.entries.assign(read.indexed->entries.begin(), read.indexed->entries.end());
  write_file(path, from(kz::indexed_png_bytes(p, path)));
}

// The palette recoloured (entry 4, 224,32,32 -> 200,40,40) after the images were saved. An image
// in the set's order takes --remap-palette; one whose own palette is in another order has entry
// numbers that mean other entries, so the option refuses it rather than swap colours, and the
// plain refusal does not blame a palette change it cannot tell from a drawn colour.
TEST_F(PaintPrograms, RemapPaletteRefusesAnImageItCannotMapWithoutSwappingColours) {
  unpack_example("dir");
  recolour("dir/palette.png", 4, {200, 40, 40});
  fs::remove("dir/palette.gpl");
  fs::remove("dir/palette.pal");
  RunResult r = build("dir");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("the palette changed since the image was saved"));
  r = build("dir", {"--remap-palette"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto remapped = built("dir");

  reorder("dir/object00.png", reversed_order());
  r = build("dir");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("gsettool: dir/object00.png: "));
  EXPECT_THAT(r.err, HasSubstr(" in no palette entry: (5, 1) is (224, 32, 32)"));
  EXPECT_THAT(r.err, Not(HasSubstr("palette changed")));
  EXPECT_FALSE(fs::exists("dir.set"));
  r = build("dir", {"--remap-palette"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err,
              testing::StartsWith("gsettool: dir/object00.png: its own palette is not in the set's order "
                                  "(its entry "));
  EXPECT_THAT(r.err,
              HasSubstr("so --remap-palette cannot give its entry 12, (224, 32, 32), the colour of the "
                        "set's entry 12 without swapping colours; "));
  EXPECT_FALSE(fs::exists("dir.set"));
  EXPECT_FALSE(fs::exists("dir.dat"));

  // Put back in the set's order, it remaps as before.
  reorder("dir/object00.png", reversed_order());
  r = build("dir", {"--remap-palette"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(built("dir") == remapped);
}

// ImageMagick writes an edited indexed PNG with a palette of its own order (the colours in the
// order it meets them, with the key colour first). A pixel drawn in a palette colour builds into
// the set of the same edit without the re-order, plainly and with --remap-palette --nearest.
TEST_F(PaintPrograms, AnImageEditedByImageMagickBuildsAsTheSameEditWithoutTheReorder) {
  if (!imagemagick()) GTEST_SKIP() << kNoImageMagick;
  unpack_example("plain");
  const long width = kz::read_image_file("plain/object00.png").picture.width;
  std::vector<long> same;
  for (long e = 0; e <= 16; ++e) same.push_back(e);
  reorder("plain/object00.png", same,
          [&](std::vector<std::uint8_t>& entries, long) { entries[kEditedY * width + kEditedX] = 4; });
  ASSERT_EQ(build("plain").exit_code, 0);
  const auto expected = built("plain");

  unpack_example("magick");
  const std::vector<Colour> before = kz::read_image_file("magick/object00.png").indexed->palette;
  run_imagemagick(imagemagick()->convert + " magick/object00.png -fill 'rgb(224,32,32)' -draw 'point " +
                  std::to_string(kEditedX) + "," + std::to_string(kEditedY) + "' magick/object00.png");
  const kz::ImageFileContents edited = kz::read_image_file("magick/object00.png");
  ASSERT_TRUE(edited.indexed.has_value()) << "ImageMagick wrote no indexed image";
  ASSERT_NE(edited.indexed->palette, before) << "ImageMagick kept the palette's order";
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, {"--remap-palette", "--nearest"}, {"--remap-palette"}}) {
    SCOPED_TRACE(options.empty() ? std::string("plain") : options.front() + " " + options.back());
    const RunResult r = build("magick", options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(built("magick") == expected);
  }
}

// What the build changes on its own is said on standard error, one line each: a palette colour
// that is no multiple of 4 held as its VGA levels (channel / 4), and a recoloured entry keeping an
// EGA code from set.ini's palette.ega that its new colour does not give.
TEST_F(PaintPrograms, WhatTheBuildRoundsOrKeepsIsSaid) {
  unpack_example("dir");
  std::string gpl = read_text("dir/palette.gpl");
  const std::string entry3 = " 96  96  96\tentry 3";
  ASSERT_NE(gpl.find(entry3), std::string::npos);
  gpl.replace(gpl.find(entry3), entry3.size(), " 99  96  97\tentry 3");  // levels 24, as the others give
  write_file("dir/palette.gpl", Bytes(gpl.begin(), gpl.end()));
  RunResult r = build("dir");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.err,
      "gsettool: dir/palette.gpl: palette entry 3 is (99, 96, 97), which the set holds as the VGA levels "
      "(24, 24, 24), the colour (96, 96, 96): a VGA level is the 8-bit level over 4\n");
  EXPECT_TRUE(read_file("dir.set") == read_file(kExampleSet));

  // Entry 4, (224, 32, 32) and EGA code 36, recoloured (40, 40, 200), whose code is 9.
  unpack_example("dir");
  recolour("dir/palette.png", 4, {40, 40, 200});
  fs::remove("dir/palette.gpl");
  fs::remove("dir/palette.pal");
  r = build("dir", {"--remap-palette"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.err,
      "gsettool: dir/set.ini: palette entry 4 was recoloured from (224, 32, 32), as dir/object00.png has "
      "it, to (40, 40, 200) and keeps EGA code 36 from palette.ega, where its new colour gives 9; change "
      "palette.ega to give it another\n");
  EXPECT_THAT(gsettool({"show", "dir.set"}).out,
              HasSubstr("palette 4 EGA_VALUE=36 VGA_RED=10 VGA_GREEN=10 VGA_BLUE=50 "));
  // Given the new code, nothing is kept and nothing said.
  std::string ini = read_text("dir/set.ini");
  const std::size_t codes = ini.find("palette.ega=");
  ASSERT_NE(codes, std::string::npos);
  const std::size_t end = ini.find('\r', codes);
  std::string list = ini.substr(codes, end - codes);
  std::vector<std::string> values;
  std::size_t from = std::string("palette.ega=").size();
  for (std::size_t comma; (comma = list.find(',', from)) != std::string::npos; from = comma + 1) {
    values.push_back(list.substr(from, comma - from));
  }
  values.push_back(list.substr(from));
  ASSERT_EQ(values.size(), 16u);
  ASSERT_EQ(values[4], "36");
  values[4] = "9";
  std::string given = "palette.ega=";
  for (std::size_t i = 0; i < values.size(); ++i) given += (i == 0 ? "" : ",") + values[i];
  ini.replace(codes, end - codes, given);
  write_file("dir/set.ini", Bytes(ini.begin(), ini.end()));
  r = build("dir", {"--remap-palette"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(gsettool({"show", "dir.set"}).out, HasSubstr("palette 4 EGA_VALUE=9 VGA_RED=10 "));
}

// Windows editors save UTF-8 with a byte-order mark in front; the folder builds byte for byte as
// without it.
TEST_F(PaintPrograms, ASetIniWithAByteOrderMarkBuildsAsWithout) {
  unpack_example("dir");
  const Bytes ini = read_file("dir/set.ini");
  Bytes marked = {0xef, 0xbb, 0xbf};
  marked.insert(marked.end(), ini.begin(), ini.end());
  write_file("dir/set.ini", marked);
  const RunResult r = build("dir");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(read_file("dir.set") == read_file(kExampleSet));
  EXPECT_TRUE(read_file("dir.dat") == read_file(kExampleData));
  // The mark counts only at the start: further in, it is part of a key.
  Bytes inside = ini;
  inside.insert(inside.end(), {0xef, 0xbb, 0xbf, 'x', '=', '1', '\r', '\n'});
  write_file("dir/set.ini", inside);
  EXPECT_EQ(build("dir").exit_code, 1);
}

}  // namespace
