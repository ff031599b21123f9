// Palettes as GIMP and JASC text: what the writers write reads back, and malformed files are
// refused with the file and the line named.
#include "kz/graphics/palette_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/make_bytes.h"

namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// The list has both ends of the 0 to 255 range. In (255, 254, 7) and (10, 100, 200) the three
// channels differ, so swapping two of them on the way out or back would show.
const std::vector<kz::RgbColour> kColours = {{0, 0, 0}, {255, 254, 7}, {10, 100, 200}, {255, 0, 255}};

TEST(PaletteFiles, WhatTheWritersWriteReadsBack) {
  // Only two names are given for four colours, so this also covers colours with no name. Reading
  // returns colours alone; the names and the title are not compared.
  EXPECT_EQ(kz::read_palette_text(kz::gimp_palette_bytes(kColours, {"a", "b c"}, "t"), "p.gpl"), kColours);
  EXPECT_EQ(kz::read_palette_text(kz::jasc_palette_bytes(kColours), "p.pal"), kColours);
}

TEST(PaletteFiles, ReadsWhatPaintProgramsWrite) {
  const std::vector<kz::RgbColour> two = {{1, 2, 3}, {40, 50, 60}};
  // All four texts hold the same two colours. They differ in line endings, tabs or spaces between
  // the numbers, header, comment and blank lines, colour names with spaces in them, and a last
  // line with no newline.
  const char* texts[] = {
      "GIMP Palette\nName: x\nColumns: 4\n#\n  1   2   3\tUntitled\n 40  50  60\n",
      "GIMP Palette\r\n# a comment\r\n\r\n1\t2\t3\r\n40 50 60 two words\r\n",
      "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n40 50 60\r\n",
      "JASC-PAL\n0100\n2\n1 2 3\n40 50 60",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(kz::read_palette_text(kz::test::text_bytes(text), "p"), two);
  }
}

// A JASC count is the number of colour lines, however it is written: with leading zeros, and of
// more than three digits when that many lines follow.
TEST(PaletteFiles, JascCountsOfAnyLengthThatMatchAreRead) {
  EXPECT_EQ(kz::read_palette_text(kz::test::text_bytes("JASC-PAL\n0100\n0002\n1 2 3\n40 50 60\n"), "p"),
            (std::vector<kz::RgbColour>{{1, 2, 3}, {40, 50, 60}}));
  std::string text = "JASC-PAL\r\n0100\r\n1000\r\n";
  std::vector<kz::RgbColour> colours;
  for (int i = 0; i < 1000; ++i) {
    // Red and green together spell out i, so no two of the 1000 colours are equal: i = 999 gives
    // (231, 3, 7), as 3 * 256 + 231 = 999. A lost or reordered line would change the list.
    colours.push_back({static_cast<std::uint8_t>(i % 256), static_cast<std::uint8_t>(i / 256), 7});
    text += std::to_string(i % 256) + " " + std::to_string(i / 256) + " 7\r\n";
  }
  EXPECT_EQ(kz::read_palette_text(kz::test::text_bytes(text), "p"), colours);
}

TEST(PaletteFiles, MalformedFilesAreRefusedNamingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "p: not a palette file"},
      {"P3\n1 1\n", "p: not a palette file"},
      {"GIMP Palette\n1 2 256\n", "p: line 2 \"1 2 256\": a colour is red, green and blue"},
      {"GIMP Palette\n1 2\n", "p: line 2 \"1 2\""},
      {"GIMP Palette\n1 -2 3\n", "p: line 2 \"1 -2 3\""},
      {"JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", "p: line 3 gives \"3\" colours, but 2 colour lines follow"},
      {"JASC-PAL\n0100\n2\n1 2 3\n", "p: line 3 gives \"2\" colours, but 1 colour line follows"},
      {"JASC-PAL\n0100\n10000000000000000002\n1 2 3\n4 5 6\n",
       "p: line 3 gives \"10000000000000000002\" colours, but 2 colour lines follow"},
      {"JASC-PAL\n0100\n+2\n1 2 3\n4 5 6\n",
       "p: line 3 \"+2\" is not a colour count (a whole decimal number of colours)"},
      {"JASC-PAL\n0100\n\n", "p: line 3 \"\" is not a colour count"},
      {"JASC-PAL\n0200\n1\n1 2 3\n", "p: a JASC palette's second line is 0100"},
      {"JASC-PAL\n0100\n1\n1 2 3 name\n", "p: line 4 \"1 2 3 name\""},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    // ThrowsMessage calls the lambda itself and checks both the exception's type and its text, so
    // the colours returned by a wrongly accepted file are simply dropped and the case fails for
    // want of a throw.
    EXPECT_THAT([&] { kz::read_palette_text(kz::test::text_bytes(text), "p"); },
                ThrowsMessage<kz::LimitError>(HasSubstr(message)));
  }
}

}  // namespace
