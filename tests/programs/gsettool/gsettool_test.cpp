// The built gsettool run end to end: what it prints, how it exits and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "kz/core/bmp_files.h"
#include "kz/core/image_formats.h"
#include "kz/core/png_files.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/records.h"
#include "kz/startup.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::files_in;
using kz::test::from;
using kz::test::gsettool;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;
using Gsettool = kz::test::FreshState;
using kz::test::hand_set;
using kz::test::kHandData;

// The expected text is spelled out in full and compared whole, so a changed field order, an extra
// record or a missing one fails here. All sixteen palette entries are listed, but of the objects
// and terrain records just object 0 and terrain 5 appear, because the hand set leaves the others
// unused.
TEST_F(Gsettool, ShowPrintsThePaletteAndEveryRecordInUse) {
  write_file("hand.set", hand_set());
  const RunResult r = gsettool({"show", "hand.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // RGB is each level times 4 in hex: 10, 20, 30 -> 0x28, 0x50, 0x78.
  std::string expected =
      "palette 0 EGA_VALUE=0 VGA_RED=1 VGA_GREEN=1 VGA_BLUE=1 RGB=#040404\n"
      "palette 1 EGA_VALUE=21 VGA_RED=10 VGA_GREEN=20 VGA_BLUE=30 RGB=#285078\n"
      "palette 2 EGA_VALUE=42 VGA_RED=40 VGA_GREEN=50 VGA_BLUE=60 RGB=#a0c8f0\n";
  // The digits are picked by hand: entry 15 has red level 15, 4 * 15 = 60, so hex[3] and hex[12]
  // give "3c". Levels here stay at or below 15, so two digits are enough.
  const char* hex = "0123456789abcdef";
  // Entries 0 to 2 have levels of their own in the hand set; from entry 3 on the red level equals
  // the entry number and the other levels are 0, so a loop can write these lines.
  for (int e = 3; e <= 15; ++e) {
    expected += "palette " + std::to_string(e) + " EGA_VALUE=0 VGA_RED=" + std::to_string(e) +
                " VGA_GREEN=0 VGA_BLUE=0 RGB=#" + hex[4 * e / 16] + hex[4 * e % 16] + "0000\n";
  }
  // The terrain words show the byte order: the record's bytes run 1 to 8, and 772 is 3 * 256 + 4,
  // 1286 is 5 * 256 + 6 and 1800 is 7 * 256 + 8, high byte first.
  expected +=
      "object 0 ANIMATION_FLAGS=0 START_ANIMATION_FRAME_INDEX=0 END_ANIMATION_FRAME_INDEX=1 "
      "WIDTH=8 HEIGHT=1 ANIMATION_FRAME_DATA_SIZE=5 MASK_OFFSET_FROM_IMAGE=4 UNKNOWN1=4 "
      "UNKNOWN2=2 TRIGGER_LEFT=0 TRIGGER_TOP=0 TRIGGER_WIDTH=1 TRIGGER_HEIGHT=1 "
      "TRIGGER_EFFECT_ID=0 ANIMATION_FRAMES_BASE_LOC=0 PREVIEW_IMAGE_INDEX=0 UNKNOWN3=0 "
      "TRAP_SOUND_EFFECT_ID=0\n"
      "terrain 5 TERRAIN_BYTE0=1 TERRAIN_BYTE1=2 TERRAIN_WORD2=772 TERRAIN_WORD4=1286 "
      "TERRAIN_WORD6=1800\n";
  EXPECT_EQ(r.out, expected);
}

// Guards the upper end of both record tables. Object 15 gets nonzero values at both ends of its
// record while its width and height stay 0, so a record counts as in use even when it has no
// picture size.
TEST_F(Gsettool, ShowPrintsTheLastObjectAndTerrainRecords) {
  Bytes set = hand_set();
  // Records are 28 bytes, so object 15 starts at 420. ANIMATION_FLAGS is a two-byte word stored
  // high byte first, and setting its second byte makes the value 7 rather than 7 * 256.
  set[15 * 28 + 1] = 7;       // object 15's ANIMATION_FLAGS
  set[15 * 28 + 27] = 9;      // and its TRAP_SOUND_EFFECT_ID, the record's last byte
  // Terrain records follow the sixteen objects at 16 * 28 = 448 and take 8 bytes each, so this is
  // byte 959, the last one before the palette data at 960.
  set[448 + 63 * 8 + 7] = 3;  // terrain record 63's TERRAIN_WORD6, the last record's last byte
  write_file("last.set", set);
  const RunResult r = gsettool({"show", "last.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // The match starts with a line break and runs on into "terrain 5 ", which shows that object 15
  // is a line of its own and that the first terrain record in use follows it directly.
  EXPECT_THAT(r.out, HasSubstr("\nobject 15 ANIMATION_FLAGS=7 START_ANIMATION_FRAME_INDEX=0 "
                               "END_ANIMATION_FRAME_INDEX=0 WIDTH=0 HEIGHT=0 ANIMATION_FRAME_DATA_SIZE=0 "
                               "MASK_OFFSET_FROM_IMAGE=0 UNKNOWN1=0 UNKNOWN2=0 TRIGGER_LEFT=0 "
                               "TRIGGER_TOP=0 TRIGGER_WIDTH=0 TRIGGER_HEIGHT=0 TRIGGER_EFFECT_ID=0 "
                               "ANIMATION_FRAMES_BASE_LOC=0 PREVIEW_IMAGE_INDEX=0 UNKNOWN3=0 "
                               "TRAP_SOUND_EFFECT_ID=9\nterrain 5 "));
  // EndsWith also proves that nothing is printed after terrain record 63.
  EXPECT_THAT(r.out, testing::EndsWith("\nterrain 63 TERRAIN_BYTE0=0 TERRAIN_BYTE1=0 "
                                       "TERRAIN_WORD2=0 TERRAIN_WORD4=0 TERRAIN_WORD6=3\n"));
}

// The JSON document holds every record by its number, the last ones too, with the fields the text
// shows; the highest level, 63, shows as 4 * 63.
TEST_F(Gsettool, ShowJsonHoldsEveryRecordByNumber) {
  Bytes set = hand_set();
  set[15 * 28 + 1] = 7;            // object 15's ANIMATION_FLAGS
  set[15 * 28 + 27] = 9;           // and its TRAP_SOUND_EFFECT_ID, the record's last byte
  set[448 + 63 * 8 + 7] = 3;       // terrain record 63's TERRAIN_WORD6
  // The VGA levels start 48 bytes into the palette data, three bytes an entry in the order red,
  // green, blue. Entry 3's blue is therefore byte 960 + 48 + 9 + 2 = 1019. Its red level stays 3,
  // shown as 12, which gives #0c00fc below.
  set[960 + 48 + 3 * 3 + 2] = 63;  // palette entry 3's blue level: 252 is fc
  write_file("last.set", set);
  const RunResult r = gsettool({"show", "--json", "last.set"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  const nlohmann::json doc = nlohmann::json::parse(r.out);
  // The sizes are asserted first because the lines below index a const document, where nlohmann's
  // operator[] does not check for a missing element. The full counts also show that, unlike the
  // text form, JSON keeps unused records, so an array index is the record number.
  ASSERT_EQ(doc.at("palette").size(), 16u);
  ASSERT_EQ(doc.at("objects").size(), 16u);
  ASSERT_EQ(doc.at("terrain").size(), 64u);
  EXPECT_EQ(doc["palette"][1]["VGA_GREEN"], 20);
  EXPECT_EQ(doc["palette"][1]["RGB"], "#285078");
  EXPECT_EQ(doc["palette"][3]["RGB"], "#0c00fc");
  EXPECT_EQ(doc["objects"][0]["WIDTH"], 8);
  EXPECT_EQ(doc["objects"][15]["ANIMATION_FLAGS"], 7);
  EXPECT_EQ(doc["objects"][15]["TRAP_SOUND_EFFECT_ID"], 9);
  // The neighbouring record must still be 0, which catches an offset that is off by one record.
  EXPECT_EQ(doc["objects"][14]["TRAP_SOUND_EFFECT_ID"], 0);
  EXPECT_EQ(doc["terrain"][5]["TERRAIN_WORD2"], 772);
  EXPECT_EQ(doc["terrain"][63]["TERRAIN_WORD6"], 3);
  // Field names in the record's order, as the text lists them.
  const nlohmann::ordered_json ordered = nlohmann::ordered_json::parse(r.out);
  // The names are taken from the ordered_json parse because plain nlohmann::json sorts an object's
  // keys, which would hide the order the program wrote them in.
  std::vector<std::string> names;
  for (const auto& field : ordered["objects"][15].items()) names.push_back(field.key());
  // The expected order comes from kz::object_fields itself, so a field added there is expected
  // here without a second list to maintain. The values in the empty record do not matter; just the
  // names are used.
  std::vector<std::string> record_names;
  for (const auto& field : kz::object_fields(KZR_OBJECT_DATA{})) record_names.push_back(field.first);
  EXPECT_EQ(names, record_names);
}

// Round trip at its smallest: one object of 5 data bytes, the mask starting at byte 4. The listed
// file names are compared in order too, so reordering what unpack prints breaks this test.
TEST_F(Gsettool, UnpackThenBuildGivesBackTheHandSetByteForByte) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  RunResult r = gsettool({"unpack", "hand.set", "hand.dat", "dir"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "dir/set.ini\ndir/palette.png\ndir/palette.gpl\ndir/palette.pal\ndir/object00.png\n");
  EXPECT_THAT(read_text("dir/set.ini"), HasSubstr("terrain05=1,2,772,1286,1800\r\n"));

  // The build reads just the folder and writes to new names, so the comparisons below cannot pass
  // by reading the input files again.
  r = gsettool({"build", "dir", "out.set", "out.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "out.set: 1 object, 1 terrain record, 1056 bytes\nout.dat: 5 bytes\n");
  EXPECT_TRUE(read_file("out.set") == hand_set());
  EXPECT_EQ(read_file("out.dat"), kHandData);
}

// The palette comes from whichever palette files the folder holds; files that disagree are
// refused with nothing written.
TEST_F(Gsettool, BuildTakesThePaletteFromTheFilesTheFolderHolds) {
  // A case starts from a fresh unpack, deletes some palette files, may edit the GIMP one, and then
  // builds. The err text decides which checks follow: an empty one means the build must succeed.
  struct Case {
    const char* name;
    std::vector<const char*> deleted;
    bool edit_gpl;    // entry 5, which no pixel uses, becomes 100,100,100
    const char* err;  // empty: built
  };
  // The edited GIMP palette is accepted alone and refused beside any file that still has the old
  // colour. The message names the files in the order image, GIMP, JASC, whichever of them was
  // edited.
  const Case cases[] = {
      {"all three, as unpack wrote them", {}, false, ""},
      {"the GIMP palette alone", {"palette.png", "palette.pal"}, false, ""},
      {"the JASC palette alone", {"palette.png", "palette.gpl"}, false, ""},
      {"the image alone", {"palette.gpl", "palette.pal"}, false, ""},
      {"an edited GIMP palette alone", {"palette.png", "palette.pal"}, true, ""},
      {"an edited GIMP palette beside the others",
       {},
       true,
       "gsettool: dir/palette.png and dir/palette.gpl give different colours to palette entry 5 "
       "(20,0,0 against 100,100,100); the folder's palette files must agree: after editing one, "
       "update the others to match or delete them\n"},
      {"an edited GIMP palette beside the JASC one",
       {"palette.png"},
       true,
       "gsettool: dir/palette.gpl and dir/palette.pal give different colours to palette entry 5 "
       "(100,100,100 against 20,0,0); the folder's palette files must agree: after editing one, "
       "update the others to match or delete them\n"},
  };
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder must go before the next unpack, which without --force refuses to replace files.
    // The outputs must go as well, or those of an earlier successful case would fail the checks
    // that a refused build wrote nothing.
    fs::remove_all("dir");
    fs::remove("out.set");
    fs::remove("out.dat");
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
    for (const char* name : c.deleted) fs::remove(fs::path("dir") / name);
    if (c.edit_gpl) {
      std::string gpl = read_text("dir/palette.gpl");
      // Entry 5 has red level 5 in the hand set, and 4 * 5 = 20 is the colour written to the file.
      // The numbers are padded to three columns and a tab comes before the name, so the search
      // text must match that spacing exactly.
      const std::string line = " 20   0   0\tentry 5";
      ASSERT_NE(gpl.find(line), std::string::npos);
      gpl.replace(gpl.find(line), line.size(), "100 100 100\tentry 5");
      write_file("dir/palette.gpl", Bytes(gpl.begin(), gpl.end()));
    }
    const RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.err, c.err);
    // Tests for a non-empty message: an empty C string starts with its terminating 0.
    if (*c.err != 0) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_FALSE(fs::exists("out.set"));
      EXPECT_FALSE(fs::exists("out.dat"));
      continue;
    }
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file("out.dat"), kHandData);
    // An unedited palette must give back the whole SET file. After the edit the bytes differ on
    // purpose, so the change is read back through show instead: colour 100 becomes level 100 / 4 =
    // 25 and is printed as hex 64.
    if (!c.edit_gpl) {
      EXPECT_TRUE(read_file("out.set") == hand_set());
    } else {
      EXPECT_THAT(gsettool({"show", "out.set"}).out,
                  HasSubstr("palette 5 EGA_VALUE=0 VGA_RED=25 VGA_GREEN=25 VGA_BLUE=25 RGB=#646464\n"));
    }
  }
}

const std::string kExampleSet = std::string(KZ_EXAMPLES) + "/graphicset/example.set";
const std::string kExampleData = std::string(KZ_EXAMPLES) + "/graphicset/example.dat";

// The indexed image file at PATH rewritten with the same entry numbers and PALETTE (entry 16, when
// there is one, transparent) as a PNG, or as an 8-bit bitmap for a name ending in .bmp.
void rewrite_indexed(const std::string& path, const std::vector<std::array<std::uint8_t, 3>>& palette,
                     const std::function<void(std::vector<std::uint8_t>&, long)>& edit = {}) {
  // The file is read in full before it is written again under the same name, so the picture size
  // and entry numbers come from the image as it stood.
  const kz::ImageFileContents read = kz::read_image_file(path);
  // A failed ASSERT leaves just this helper; the calling test carries on with the file unchanged
  // and records the failure.
  ASSERT_TRUE(read.indexed.has_value()) << path;
  kz::IndexedPicture p;
  p.width = read.picture.width;
  p.height = read.picture.height;
  p.palette = palette;
  // Entry 16 is marked transparent just when it holds the key colour 255,0,255. A caller that puts
  // another colour there, or passes 16 entries or fewer, gets -1, no transparent entry. The case
  // with 9,9,9 in entry 16 depends on this.
  p.transparent = palette.size() > 16 && palette[16] == std::array<std::uint8_t, 3>{255, 0, 255} ? 16 : -1;
  // The entry numbers are copied unchanged, so a different palette recolours the pixels without
  // renumbering them. This is what an artist's palette edit looks like to --remap-palette.
  p.entries.assign(read.indexed->entries.begin(), read.indexed->entries.end());
  // The hook runs last, on the copied entries, and gets the width so that it can reach pixel (x,
  // y) at y * width + x.
  if (edit) edit(p.entries, p.width);
  write_file(path, from(path.ends_with(".bmp") ? kz::indexed_bitmap_bytes(p, path)
                                               : kz::indexed_png_bytes(p, path)));
}

// The example set's palette as unpack writes it (16 entries and the key colour), entry 4
// (224,32,32, which the flag's pixels use) recoloured 200,40,40.
std::vector<std::array<std::uint8_t, 3>> recoloured_palette() {
  // Reads the current folder, so unpack must have run and dir/palette.png must still be there.
  std::vector<std::array<std::uint8_t, 3>> palette = kz::read_image_file("dir/palette.png").indexed->palette;
  // These colours are multiples of 4, so they turn into whole levels: 200 / 4 = 50 and 40 / 4 =
  // 10, the values the remap test expects from show.
  palette[4] = {200, 40, 40};
  return palette;
}

void replace_text(const std::string& path, const std::string& from_text, const std::string& to_text) {
  std::string text = read_text(path);
  // Changes the first match and no other, so callers pass enough surrounding text to make it the
  // right one. Text that is not found is a test failure, not a silent no-op.
  const std::size_t at = text.find(from_text);
  ASSERT_NE(at, std::string::npos) << path << ": " << from_text;
  text.replace(at, from_text.size(), to_text);
  write_file(path, Bytes(text.begin(), text.end()));
}

// Every entry of the palette files is compared, the first and the last too: one file with entry 0
// or 15 made 100,100,100 is refused beside either other file, naming both and the entry.
TEST_F(Gsettool, PaletteFilesDisagreeingInTheFirstOrLastEntryAreRefused) {
  // The edited file stays and the deleted one goes, which leaves exactly two palette files to
  // compare and so fixes which pair the message names.
  struct Case {
    int entry;
    const char* edited;
    const char* deleted;
    const char* err;
  };
  const char* const agree =
      "; the folder's palette files must agree: after editing one, update the others to match or delete "
      "them\n";
  // Entries 0 and 15 of the hand set have red levels 1 and 15, shown as 4 and 60. The edited
  // file's 100,100,100 stands first or second according to the fixed file order, not according to
  // which file changed.
  const Case cases[] = {
      {0, "palette.gpl", "palette.pal",
       "dir/palette.png and dir/palette.gpl give different colours to palette "
       "entry 0 (4,4,4 against 100,100,100)"},
      {15, "palette.gpl", "palette.pal",
       "dir/palette.png and dir/palette.gpl give different colours to "
       "palette entry 15 (60,0,0 against 100,100,100)"},
      {0, "palette.pal", "palette.png",
       "dir/palette.gpl and dir/palette.pal give different colours to palette "
       "entry 0 (4,4,4 against 100,100,100)"},
      {15, "palette.pal", "palette.png",
       "dir/palette.gpl and dir/palette.pal give different colours to "
       "palette entry 15 (60,0,0 against 100,100,100)"},
      {0, "palette.png", "palette.gpl",
       "dir/palette.png and dir/palette.pal give different colours to palette "
       "entry 0 (100,100,100 against 4,4,4)"},
      {15, "palette.png", "palette.gpl",
       "dir/palette.png and dir/palette.pal give different colours to "
       "palette entry 15 (100,100,100 against 60,0,0)"},
  };
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edited) + " entry " + std::to_string(c.entry));
    fs::remove_all("dir");
    ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
    const std::string name = c.edited;
    // The image cannot be edited as text, so its colour table is changed and the file written
    // again with the same entry numbers.
    if (name == "palette.png") {
      std::vector<std::array<std::uint8_t, 3>> palette =
          kz::read_image_file("dir/palette.png").indexed->palette;
      palette[static_cast<std::size_t>(c.entry)] = {100, 100, 100};
      rewrite_indexed("dir/palette.png", palette);
    } else if (name == "palette.gpl") {
      // The line break at the end of the search text ties the match to the whole entry name.
      replace_text("dir/palette.gpl", c.entry == 0 ? "  4   4   4\tentry 0\n" : " 60   0   0\tentry 15\n",
                   c.entry == 0 ? "100 100 100\tentry 0\n" : "100 100 100\tentry 15\n");
    } else {
      // A JASC line carries no entry name, so the colour itself has to identify it. The line
      // breaks on both sides keep "4 4 4" from matching inside a longer number, and the
      // replacement puts them back.
      replace_text("dir/palette.pal", c.entry == 0 ? "\r\n4 4 4\r\n" : "\r\n60 0 0\r\n",
                   "\r\n100 100 100\r\n");
    }
    fs::remove(fs::path("dir") / c.deleted);
    const RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("gsettool: ") + c.err + agree);
    EXPECT_FALSE(fs::exists("out.set"));
    EXPECT_FALSE(fs::exists("out.dat"));
  }
}

// The artist recoloured one palette entry in the palette files and not in the images: without
// --remap-palette the build is refused and says why; with it, the images' entry numbers are kept,
// so DATA is as before and SET differs in that palette entry alone.
TEST_F(Gsettool, RemapPaletteKeepsTheEntryNumbersOfARecolouredPalette) {
  // A case names the palette files to recolour and those to delete, so the same edit is tried
  // through each format alone and through all three in agreement.
  struct Case {
    const char* name;
    std::vector<const char*> deleted;
    std::vector<const char*> edited;
  };
  const Case cases[] = {
      {"the GIMP palette alone", {"palette.png", "palette.pal"}, {"palette.gpl"}},
      {"the JASC palette alone", {"palette.png", "palette.gpl"}, {"palette.pal"}},
      {"the palette image alone", {"palette.gpl", "palette.pal"}, {"palette.png"}},
      {"all three alike", {}, {"palette.png", "palette.gpl", "palette.pal"}},
  };
  // The expected listing is the example's own with one line exchanged. Comparing it whole after
  // the remapped build proves that no other palette entry, object or terrain record moved, and
  // that EGA_VALUE stays 36.
  std::string shown = gsettool({"show", kExampleSet}).out;
  const std::string entry4 = "palette 4 EGA_VALUE=36 VGA_RED=56 VGA_GREEN=8 VGA_BLUE=8 RGB=#e02020\n";
  ASSERT_NE(shown.find(entry4), std::string::npos);
  shown.replace(shown.find(entry4), entry4.size(),
                "palette 4 EGA_VALUE=36 VGA_RED=50 VGA_GREEN=10 VGA_BLUE=10 RGB=#c82828\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("dir");
    fs::remove("out.set");
    fs::remove("out.dat");
    ASSERT_EQ(gsettool({"unpack", kExampleSet, kExampleData, "dir"}).exit_code, 0);
    for (const std::string name : c.edited) {
      if (name == "palette.png") rewrite_indexed("dir/palette.png", recoloured_palette());
      if (name == "palette.gpl")
        replace_text("dir/palette.gpl", "224  32  32\tentry 4", "200  40  40\tentry 4");
      if (name == "palette.pal") replace_text("dir/palette.pal", "\r\n224 32 32\r\n", "\r\n200 40 40\r\n");
    }
    // With one format recoloured, the files still holding the old colour have to go, or the build
    // would stop at the disagreement between palettes before it looked at any image.
    for (const char* name : c.deleted) fs::remove(fs::path("dir") / name);
    // Taken after the edits and deletions, so the refused build can be shown to add nothing to the
    // folder and remove nothing from it.
    const std::vector<std::string> unpacked = files_in("dir");

    RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("gsettool: dir/object00.png: "));
    EXPECT_THAT(r.err, HasSubstr(" have colours in no palette entry: (5, 1) is (224, 32, 32), "));
    EXPECT_THAT(r.err, testing::EndsWith(
                           "; use the palette's colours or the key colour (255, 0, 255); the palette changed "
                           "since the image was saved: its own palette differs from the set's in entry 4 "
                           "(224,32,32 in the image, 200,40,40 in the set's); build with --remap-palette to "
                           "keep the image's entry numbers and give them the palette's new colours\n"));
    EXPECT_FALSE(fs::exists("out.set"));
    EXPECT_FALSE(fs::exists("out.dat"));
    EXPECT_EQ(files_in("dir"), unpacked);
    // The inputs are read from the examples folder, so the working folder holds nothing but dir; a
    // leftover output or temporary file would show up here.
    EXPECT_EQ(files_in("."), (std::vector<std::string>{"dir"}));

    // The same folder is built again with nothing changed but the option, so the option alone
    // accounts for the different result.
    r = gsettool({"build", "--remap-palette", "dir", "out.set", "out.dat"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "out.set: 3 objects, 2 terrain records, 1056 bytes\nout.dat: 1440 bytes\n");
    EXPECT_TRUE(read_file("out.dat") == read_file(kExampleData));
    EXPECT_EQ(gsettool({"show", "out.set"}).out, shown);
  }
}

// What --remap-palette cannot map is refused, naming the image, the pixel and the entry; a
// true-colour image is looked up by colour as without it; a bitmap whose colour table runs on past
// the 17 entries that its pixels use builds.
TEST_F(Gsettool, RemapPaletteRefusesEntriesBeyondThePalette) {
  // The err text selects one of three checks: empty means the build must succeed, "*" means the
  // start, a middle part and the end of the message are matched, and anything else must equal the
  // message exactly.
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string err;  // empty: built into the example's DATA
  };
  const Case cases[] = {
      {"entry 17 of an 18-colour palette",
       [] {
         // The palette grows to 18 colours, so 17 becomes a valid entry of the image while having
         // no counterpart in the set. The edit puts it at 2 * width + 3, the pixel the message
         // calls (3, 2).
         std::vector<std::array<std::uint8_t, 3>> palette = recoloured_palette();
         palette.push_back({1, 2, 99});  // in no palette entry: (1, 2, 3) would read as entry 0's black
         rewrite_indexed("dir/object01.png", palette, [](std::vector<std::uint8_t>& e, long width) {
           e[static_cast<std::size_t>(2 * width + 3)] = 17;
         });
       },
       "gsettool: dir/object01.png: pixel (3, 2) is entry 17 of the image's own palette of 18 colours, "
       "(1, 2, 99); --remap-palette takes entries 0 to 15 as the palette's entries and only a transparent "
       "entry or one of the key colour (255, 0, 255) beyond them\n"},
      {"entry 16 not transparent",
       [] {
         std::vector<std::array<std::uint8_t, 3>> palette = recoloured_palette();
         // Replacing the key colour also makes rewrite_indexed leave out the transparency, so
         // entry 16 becomes an ordinary opaque colour. Pixel (0, 0) is then set to use it.
         palette[16] = {9, 9, 9};
         rewrite_indexed("dir/object01.png", palette, [](std::vector<std::uint8_t>& e, long) { e[0] = 16; });
       },
       "gsettool: dir/object01.png: pixel (0, 0) is entry 16 of the image's own palette of 17 colours, "
       "(9, 9, 9); --remap-palette takes entries 0 to 15 as the palette's entries and only a transparent "
       "entry or one of the key colour (255, 0, 255) beyond them\n"},
      {"a true-colour image of the old colours",
       [] {
         // Loading and saving through the image functions gives a PNG without a colour table. With
         // no entry numbers to keep, the pixels are matched by colour, and 224,32,32 is no longer
         // in the palette.
         const float k = kz::load_image_file("dir/object00.png");
         kz::save_png(k, "dir/object00.png");
         KZC_CLOSE_IMAGE(k);
       },
       "*"},
      {"an 8-bit bitmap of 256 colours whose pixels use 17",
       [] {
         std::vector<std::array<std::uint8_t, 3>> palette = recoloured_palette();
         // The bitmap has to carry the old colour for this to test remapping: its pixels say
         // 224,32,32 while the set's entry 4 is 200,40,40, and the build must go by the entry
         // number.
         palette[4] = {224, 32, 32};  // the image's old colour, as unpack wrote it
         // Entries 17 to 255 are black filler that no pixel uses. Refusing the image for the size
         // of its table, rather than for the entries its pixels use, would fail this case.
         palette.resize(256, {0, 0, 0});
         // After the rename the file still holds PNG data; rewrite_indexed then reads it and
         // writes a real bitmap because of the new ending. set.ini names the image, so its line
         // has to change along with the file.
         fs::rename("dir/object00.png", "dir/object00.bmp");
         replace_text("dir/set.ini", "object00.image=object00.png", "object00.image=object00.bmp");
         rewrite_indexed("dir/object00.bmp", palette);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    fs::remove_all("dir");
    fs::remove("out.set");
    fs::remove("out.dat");
    ASSERT_EQ(gsettool({"unpack", kExampleSet, kExampleData, "dir"}).exit_code, 0);
    // In every case the set's palette is the recoloured image alone. The two text palettes still
    // hold the old entry 4 and would be refused as disagreeing, so they are removed.
    rewrite_indexed("dir/palette.png", recoloured_palette());
    fs::remove("dir/palette.gpl");
    fs::remove("dir/palette.pal");
    // Runs after the palette change because some of these functions start from dir/palette.png,
    // which by now holds the new colours.
    c.spoil();
    const RunResult r = gsettool({"build", "--remap-palette", "dir", "out.set", "out.dat"});
    if (c.err.empty()) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(read_file("out.dat") == read_file(kExampleData));
      continue;
    }
    EXPECT_EQ(r.exit_code, 1);
    if (c.err == "*") {
      // The plain refusal: nothing about a changed palette, as the file has none of its own.
      EXPECT_THAT(r.err, StartsWith("gsettool: dir/object00.png: "));
      EXPECT_THAT(r.err, HasSubstr(" have colours in no palette entry: (5, 1) is (224, 32, 32), "));
      EXPECT_THAT(r.err, testing::EndsWith("; use the palette's colours or the key colour (255, 0, 255)\n"));
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_FALSE(fs::exists("out.set"));
    EXPECT_FALSE(fs::exists("out.dat"));
  }
}

TEST_F(Gsettool, UnpackThenBuildGivesBackRandomSetsInBothFormats) {
  // Four fixed seeds in two formats make eight round trips, and a failure can be repeated from the
  // seed in its trace.
  for (std::uint32_t seed = 100; seed <= 103; ++seed) {
    for (const char* format : {"png", "bmp"}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << format);
      kz::reset_tables();
      const kz::test::RandomSet set = kz::test::random_graphic_set(seed);
      write_file("in.set", from(set.set));
      write_file("in.dat", from(set.data));
      // The folder is not cleared between runs, so --force is needed to write over files of the
      // same name left by an earlier seed.
      RunResult r = gsettool({"unpack", "--force", "--format", format, "in.set", "in.dat", "dir"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      r = gsettool({"build", "dir", "out.set", "out.dat"});
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_TRUE(read_file("out.set") == from(set.set));
      EXPECT_TRUE(read_file("out.dat") == from(set.data));
    }
  }
}

// The value has 18 digits, far more than the number needs, so a limit on the length of the text
// would wrongly refuse it. It also contains an 8, so a reader that took leading zeros to mean
// octal could not give 258.
TEST_F(Gsettool, ZeroPaddedValuesOfAnyLengthAreTheirNumbers) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  ASSERT_EQ(gsettool({"unpack", "hand.set", "hand.dat", "dir"}).exit_code, 0);
  std::string ini = read_text("dir/set.ini");
  const std::string from_line = "object00.trigger_left=0\r\n";
  ASSERT_NE(ini.find(from_line), std::string::npos);
  ini.replace(ini.find(from_line), from_line.size(), "object00.trigger_left=000000000000000258\r\n");
  write_file("dir/set.ini", Bytes(ini.begin(), ini.end()));
  const RunResult r = gsettool({"build", "dir", "out.set", "out.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const Bytes out = read_file("out.set");
  // Object 0 starts at byte 0 of the file, so its TRIGGER_LEFT is bytes 14 and 15, and 1 * 256 + 2
  // = 258.
  EXPECT_EQ(out[14], 1);  // TRIGGER_LEFT, high byte first: 258
  EXPECT_EQ(out[15], 2);
}

// Just one of the files to be written exists, and it is the last in unpack's order. The folder
// still holds nothing else afterwards, so the check for existing files covers the whole list
// before the first write.
TEST_F(Gsettool, UnpackWritesNothingWhenAFileExistsUnlessForced) {
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  fs::create_directory("dir");
  write_file("dir/object00.png", {1, 2, 3});
  RunResult r = gsettool({"unpack", "hand.set", "hand.dat", "dir"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "gsettool: dir/object00.png: exists; nothing unpacked (--force overwrites)\n");
  EXPECT_EQ(files_in("dir"), std::vector<std::string>{"object00.png"});
  EXPECT_EQ(read_file("dir/object00.png"), (Bytes{1, 2, 3}));

  // This run also covers options placed after the file names and the --format=bmp spelling. The
  // old object00.png is not among the files a bmp unpack writes, so --force leaves its three bytes
  // as they were.
  r = gsettool({"unpack", "hand.set", "hand.dat", "dir", "--force", "--format=bmp"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(files_in("dir"), (std::vector<std::string>{"object00.bmp", "object00.png", "palette.bmp",
                                                       "palette.gpl", "palette.pal", "set.ini"}));
  EXPECT_EQ(read_file("dir/object00.png"), (Bytes{1, 2, 3}));
}

// Mistakes on the command line exit 2 and print the reason with a usage line on standard error,
// while the refusals in the tests above exit 1. Help and version go to standard output and exit 0.
TEST_F(Gsettool, HelpVersionAndCommandLineMistakes) {
  RunResult r = gsettool({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, StartsWith("gsettool "));
  for (const char* verb : {"show", "unpack", "build", "preview"}) {
    SCOPED_TRACE(verb);
    r = gsettool({verb, "--help"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_THAT(r.out, StartsWith(std::string("usage: gsettool ") + verb));
    EXPECT_EQ(r.err, "");
  }
  r = gsettool({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_THAT(r.out, HasSubstr("unpack [--format png|bmp] [--truecolor] [--force] SET DATA DIR"));

  struct Case {
    std::vector<std::string> args;
    const char* err;
  };
  // None of the named files is created for these cases, so the refusals come from the arguments
  // alone. Once a verb is recognised, the usage line is that verb's own.
  const Case cases[] = {
      {{}, "gsettool: no verb given\nusage: gsettool VERB ARGS...  (gsettool --help lists the verbs)\n"},
      {{"pack"},
       "gsettool: unknown verb \"pack\"\nusage: gsettool VERB ARGS...  (gsettool --help lists the verbs)\n"},
      {{"show"}, "gsettool: too few arguments\nusage: gsettool show [--json] SET\n"},
      {{"show", "a", "b"}, "gsettool: too many arguments\nusage: gsettool show [--json] SET\n"},
      {{"build", "--force", "d", "s", "t"},
       "gsettool: unknown option --force\nusage: gsettool build [--nearest] [--remap-palette] DIR SET "
       "DATA\n"},
      {{"unpack", "--format", "gif", "s", "d", "dir"},
       "gsettool: --format takes png or bmp, not \"gif\"\n"
       "usage: gsettool unpack [--format png|bmp] [--truecolor] [--force] SET DATA DIR\n"},
      {{"build", "dir", "same", "same"},
       "gsettool: SET and DATA are the same file, same\nusage: gsettool build [--nearest] [--remap-palette] "
       "DIR SET DATA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    r = gsettool(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Gsettool, AStandardOutputThatRefusesWritesExitsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no device that refuses every write, as /dev/full does";
#else
  write_file("hand.set", hand_set());
  // Both a verb and a plain option are tried. Standard output is usually buffered, so a failed
  // write may not show until the buffer is flushed, and the exit code has to take that late
  // failure into account.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "hand.set"}, {"--version"}}) {
    SCOPED_TRACE(args[0]);
    const RunResult r = gsettool(args, kz::test::RunFaults{.out_file = "/dev/full"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "gsettool: cannot write standard output\n");
  }
#endif
}

// Holds the program at a known point, with its files written and the renames still to come, sends
// it a signal there and checks that the folder is as it was before.
TEST_F(Gsettool, ASignalDuringUnpackLeavesNoFileOfTheRunBehind) {
  const std::vector<int> signals = kz::test::sendable_signals({"TERM"});
  if (signals.empty()) GTEST_SKIP() << "no console here to send Ctrl-C through";
  write_file("hand.set", hand_set());
  write_file("hand.dat", kHandData);
  fs::create_directory("dir");
  // Every file of the run is written beside its target, then the renames wait for the lock held
  // here on the palette the run replaces.
  write_file("dir/palette.png", {7});
  // Declared outside the block so that the program can still be waited for after the lock is gone.
  std::unique_ptr<kz::test::StartedProgram> run;
  {
    // The lock has to be taken before the program starts; otherwise unpack could finish its
    // renames before the signal is sent.
    const kz::FileLock lock("dir/palette.png");
    run = kz::test::start_program(KZ_GSETTOOL, {"unpack", "--force", "hand.set", "hand.dat", "dir"}, "");
    // The count must equal the number of files unpack writes for the hand set: set.ini, three
    // palette files and one object. A set with more objects or another palette format would need a
    // different number.
    auto waiting = [] {  // set.ini, the palette image and files, the object written under temporary names
      const std::vector<std::string> names = files_in("dir");
      return std::count_if(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with(".kzsave-gsettool-"); }) == 5;
    };
    // Polls every 5 ms, up to 6000 times, which is about 30 seconds, so a slow machine has time
    // while a program that never gets there still ends the test.
    for (int tries = 0; tries < 6000 && !waiting(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(waiting());
    // Sent while the lock is still held, so dir/palette.png has not been replaced yet. The lock is
    // released at the end of the block, before the wait.
    kz::test::interrupt(*run, signals[0]);
  }
  const RunResult r = run->wait();
  // The exit code follows the shell's convention for a signal: SIGTERM is 15, which gives 143.
  EXPECT_EQ(r.exit_code, 128 + signals[0]);
  // The five temporary files are gone, and the palette that was there before keeps its single
  // byte, 7.
  EXPECT_EQ(files_in("dir"), std::vector<std::string>{"palette.png"});
  EXPECT_EQ(read_file("dir/palette.png"), std::vector<unsigned char>{7});
}

}  // namespace
