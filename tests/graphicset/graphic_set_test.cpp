/*
 * Checks that unpacking a graphic set into images and settings and building it again undo each
 * other, and that unpacking says beforehand where they would not. The bytes go through unpack_set
 * into an UnpackedSet, and from there either straight to build_set or through write_unpacked to a
 * folder that build_files reads. The palette and the virtual files are global tables, so the loops
 * that unpack set bytes call reset_tables before each round. Sets worked out by hand pin down
 * exact pixels, text and warnings, while random ones cover the round trips.
 */
#include "kz/graphicset/graphic_set.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/settings.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/palette_block.h"
#include "kz/startup.h"
#include "support/fresh_state.h"
#include "support/hand_graphic_set.h"
#include "support/make_bytes.h"
#include "support/random_graphic_set.h"

namespace {

namespace fs = std::filesystem;
using kz::test::files_in;
using kz::test::from;
using kz::test::read_file;
using kz::test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::IsSupersetOf;
using Bytes = std::vector<unsigned char>;
using GraphicSet = kz::test::FreshState;

const char* format_name(kz::ImageFormat f) { return f == kz::ImageFormat::png ? "png" : "bmp"; }

// A set of one object worked out by hand: palette entry 1 has the levels (10, 20, 30) and entry 2
// (40, 50, 60); the others are 0 except entry 0, (1, 1, 1). Object 0: one 8 x 1 frame at 0,
// pixels 0..7 of palette indices 1, 2, 1, 2, 0, 0, 0, 0 where pixels 4..7 are transparent.
// Plane 0 (bit 0 of each index) 10100000, plane 1 01010000, planes 2 and 3 zero, mask 11110000.
struct HandSet {
  kz::ByteArray set;
  kz::ByteArray data;
};

// Fills the global palette, lets KZR_SAVE_PALLETE and KZR_PUT_OBJECT write it and one record into
// a virtual file, and reads that file back as bytes. The active palette keeps these 16 entries
// after the return.
HandSet hand_set() {
  for (long e = 0; e < 16; ++e) KZG_ACTIVE_PALLETE[e] = {0, 0, 0, 0};
  KZG_ACTIVE_PALLETE[0] = {0, 1, 1, 1};
  // An entry is the EGA code followed by the red, green and blue levels, so this one has code 21
  // and levels (10, 20, 30).
  KZG_ACTIVE_PALLETE[1] = {21, 10, 20, 30};
  KZG_ACTIVE_PALLETE[2] = {42, 40, 50, 60};
  // The other 13 entries must differ from one another too.
  for (long e = 3; e < 16; ++e) KZG_ACTIVE_PALLETE[e] = {0, static_cast<std::uint8_t>(e), 0, 0};
  const float S = KZC_NEW_FILE("hand.set");
  // The palette must be complete before this point, since the save copies it into bytes 960..1055
  // and so makes the file 1056 bytes long.
  KZR_SAVE_PALLETE(S);
  KZR_OBJECT_DATA r{};
  r.END_ANIMATION_FRAME_INDEX = 1;
  r.WIDTH = 8;
  r.HEIGHT = 1;
  // 8 x 1 pixels take 8 / 8 = 1 byte a plane, so a frame is four plane bytes plus one mask byte, 5
  // in all, and the mask starts at offset 4.
  r.ANIMATION_FRAME_DATA_SIZE = 5;
  r.MASK_OFFSET_FROM_IMAGE = 4;
  r.UNKNOWN1 = 4;
  r.UNKNOWN2 = 2;
  r.TRIGGER_WIDTH = 1;
  r.TRIGGER_HEIGHT = 1;
  KZR_PUT_OBJECT(S, 0, r);
  HandSet out;
  // KZC_GET_ARRAY is given no length, so the array gets the file's full size first.
  out.set.assign_zero(1056);
  KZC_GET_ARRAY(S, 0, out.set);
  KZC_CLOSE_FILE(S);
  // The leftmost pixel is the highest bit: 0xA0 is 10100000, which sets bit 0 of the index in
  // pixels 0 and 2.
  out.data = kz::ByteArray{0xA0, 0x50, 0x00, 0x00, 0xF0};
  return out;
}

TEST_F(GraphicSet, UnpacksAHandWorkedSetIntoItsPixelsAndBuildsItBack) {
  const HandSet hand = hand_set();
  std::vector<std::string> warnings;
  const kz::UnpackedSet u =
      kz::unpack_set(hand.set, hand.data, {"hand.set", "hand.dat", "dir"}, kz::ImageFormat::png, warnings);
  EXPECT_THAT(warnings, IsEmpty());
  EXPECT_EQ(u.palette_name, "palette.png");
  ASSERT_EQ(u.palette.width, 16);
  // An image level is the palette level times 4: entry 1's (10, 20, 30) becomes (40, 80, 120).
  // These nine bytes are entries 0, 1 and 2.
  EXPECT_EQ(std::vector<std::uint8_t>(u.palette.rgb.begin(), u.palette.rgb.begin() + 9),
            (std::vector<std::uint8_t>{4, 4, 4, 40, 80, 120, 160, 200, 240}));
  ASSERT_TRUE(u.ega.has_value());
  EXPECT_EQ((*u.ega)[1], 21);
  ASSERT_EQ(u.objects.size(), 1u);
  const kz::UnpackedObject& o = u.objects[0];
  EXPECT_EQ(o.image_name, "object00.png");
  EXPECT_EQ(o.fields.END_ANIMATION_FRAME_INDEX, 1);
  EXPECT_EQ(o.preview_frame, 0);
  ASSERT_EQ(o.image.width, 8);
  ASSERT_EQ(o.image.height, 1);
  // Pixels 4..7 have index 0 but come out as (255, 0, 255) rather than (4, 4, 4), because their
  // mask bits are 0. No palette colour can be mistaken for that key, as the highest level, 63,
  // gives only 63 x 4 = 252.
  EXPECT_EQ(o.image.rgb,
            (std::vector<std::uint8_t>{40,  80, 120, 160, 200, 240, 40,  80, 120, 160, 200, 240,
                                       255, 0,  255, 255, 0,   255, 255, 0,  255, 255, 0,   255}));
  const kz::BuiltSet built = kz::build_set(u, "dir");
  EXPECT_TRUE(built.set == hand.set);
  EXPECT_EQ(from(built.data), from(hand.data));
}

TEST_F(GraphicSet, BuildAfterUnpackGivesBackRandomSetsByteForByte) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    for (kz::ImageFormat format : {kz::ImageFormat::png, kz::ImageFormat::bmp}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << format_name(format));
      kz::reset_tables();
      // An image left in dir by the round before, of the other format or of a set with more
      // objects, must not reach this round's build, so the folder goes first.
      fs::remove_all("dir");
      const kz::test::RandomSet r = kz::test::random_graphic_set(seed);
      write_file("in.set", from(r.set));
      write_file("in.dat", from(r.data));
      std::vector<std::string> warnings;
      const kz::UnpackedSet u = kz::unpack_files({"in.set", "in.dat", "dir"}, format, warnings);
      EXPECT_THAT(warnings, IsEmpty());
      EXPECT_EQ(static_cast<long>(u.objects.size()), r.objects);
      kz::write_unpacked(u, "dir");
      kz::build_files({"out.set", "out.dat", "dir"});
      EXPECT_TRUE(read_file("out.set") == from(r.set));
      EXPECT_TRUE(read_file("out.dat") == from(r.data));
    }
  }
}

// The opposite direction to the test above: starts from an unpacked folder, builds it, unpacks the
// result into a second folder and compares the two file by file.
TEST_F(GraphicSet, UnpackAfterBuildGivesBackTheSameImagesAndSettings) {
  for (std::uint32_t seed = 20; seed <= 23; ++seed) {
    for (kz::ImageFormat format : {kz::ImageFormat::png, kz::ImageFormat::bmp}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << format_name(format));
      kz::reset_tables();
      fs::remove_all("one");
      fs::remove_all("two");
      const kz::test::RandomSet r = kz::test::random_graphic_set(seed);
      std::vector<std::string> warnings;
      kz::write_unpacked(kz::unpack_set(r.set, r.data, {"a", "b", "one"}, format, warnings), "one");
      kz::build_files({"built.set", "built.dat", "one"});
      // Both unpackings add to the same warnings vector, so the one check after them covers both.
      kz::write_unpacked(kz::unpack_files({"built.set", "built.dat", "two"}, format, warnings), "two");
      EXPECT_THAT(warnings, IsEmpty());
      // The lists must agree before the loop, which takes its names from one and opens them in two
      // as well.
      ASSERT_EQ(files_in("one"), files_in("two"));
      for (const std::string& name : files_in("one")) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(read_file("one/" + name) == read_file("two/" + name));
      }
    }
  }
}

TEST_F(GraphicSet, WritesTheSettingsFileWithEveryFieldTheImagesDoNotGive) {
  const HandSet hand = hand_set();
  std::vector<std::string> warnings;
  kz::write_unpacked(
      kz::unpack_set(hand.set, hand.data, {"h.set", "h.dat", "dir"}, kz::ImageFormat::bmp, warnings), "dir");
  EXPECT_THAT(files_in("dir"),
              ElementsAre("object00.bmp", "palette.bmp", "palette.gpl", "palette.pal", "set.ini"));
  // Compares the whole text, so a missing, added or reordered key fails, as does a line end other
  // than CR LF. The codes 21 and 42 in palette.ega come from entries 1 and 2 of hand_set.
  EXPECT_EQ(kz::test::read_text("dir/set.ini"),
            "palette.image=palette.bmp\r\n"
            "palette.ega=0,21,42,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
            "object00.image=object00.bmp\r\n"
            "object00.frames=1\r\n"
            "object00.frame_height=1\r\n"
            "object00.start_frame=0\r\n"
            "object00.animation_flags=0\r\n"
            "object00.preview_frame=0\r\n"
            "object00.trigger_left=0\r\n"
            "object00.trigger_top=0\r\n"
            "object00.trigger_width=1\r\n"
            "object00.trigger_height=1\r\n"
            "object00.trigger_effect=0\r\n"
            "object00.sound_effect=0\r\n"
            "object00.unknown3=0\r\n");
}

TEST_F(GraphicSet, SetIniTextInMemoryReadsAndWritesAsTheFilesDoAndTakesNoVirtualFile) {
  const HandSet hand = hand_set();
  std::vector<std::string> warnings;
  kz::UnpackedSet u =
      kz::unpack_set(hand.set, hand.data, {"h.set", "h.dat", "dir"}, kz::ImageFormat::png, warnings);
  // The hand-worked set gives no terrain line in set.ini, so a reader that dropped terrain would
  // still compare equal; these values make the comparison below count.
  u.terrain[5] = {1, 2, 3, 4, 65535};
  kz::write_unpacked(u, "dir");
  const Bytes file = read_file("dir/set.ini");
  EXPECT_EQ(from(kz::set_ini_bytes(u, "dir/set.ini")), file);
  const kz::UnpackedSet from_files = kz::read_unpacked("dir");
  for (int f = 0; f < 8; ++f) KZC_NEW_FILE("slot" + std::to_string(f));

  const kz::UnpackedSet from_text = kz::read_set_ini(kz::ByteArray(file), "dir/set.ini");
  EXPECT_EQ(from_text.palette_name, from_files.palette_name);
  EXPECT_EQ(from_text.ega, from_files.ega);
  EXPECT_TRUE(from_text.terrain == from_files.terrain);
  ASSERT_EQ(from_text.objects.size(), 1u);
  EXPECT_EQ(from_text.objects[0].index, 0);
  EXPECT_TRUE(from_text.objects[0].fields == from_files.objects[0].fields);
  EXPECT_EQ(from_text.objects[0].image_name, "object00.png");
  EXPECT_EQ(from_text.objects[0].image.width, 0);  // no image is read
  EXPECT_EQ(from_text.palette.width, 0);
  // 16 is the first index past the last allowed, 15. The refusal quotes both the path it was given
  // and the key at fault.
  EXPECT_THAT(
      [] { kz::read_set_ini(kz::test::text_bytes("palette.image=p.png\nobject16.frames=1"), "m/set.ini"); },
      ::testing::ThrowsMessage<kz::LimitError>(
          ::testing::StrEq("m/set.ini: object16.frames: a graphic set holds 16 objects, numbered 00 to 15")));
  // Comes last so that it covers the refused read as well as the good one: neither may leave a
  // slot taken.
  EXPECT_EQ(KZC_FREEINI(), 0);
}

// Each set.ini key fills its own field and no other: a key wired to a neighbouring field would
// still round-trip, so each is read alone with a value no default has.
TEST_F(GraphicSet, EachSetIniKeyGivesItsOwnField) {
  const std::pair<const char*, const char*> keys[] = {
      {"frames", "END_ANIMATION_FRAME_INDEX"},
      {"start_frame", "START_ANIMATION_FRAME_INDEX"},
      {"animation_flags", "ANIMATION_FLAGS"},
      {"trigger_left", "TRIGGER_LEFT"},
      {"trigger_top", "TRIGGER_TOP"},
      {"trigger_width", "TRIGGER_WIDTH"},
      {"trigger_height", "TRIGGER_HEIGHT"},
      {"trigger_effect", "TRIGGER_EFFECT_ID"},
      {"sound_effect", "TRAP_SOUND_EFFECT_ID"},
      {"unknown3", "UNKNOWN3"},
      {"width", "WIDTH"},
      {"height", "HEIGHT"},
  };
  KZR_OBJECT_DATA defaults{};
  KZR_SET_DEFAULTS(defaults);
  for (const auto& [key, field] : keys) {
    SCOPED_TRACE(key);
    // The text has one object, numbered 03, so it is objects[0] whatever its number. 200 still
    // fits in a byte, so one-byte fields can hold it.
    const std::string text = std::string("palette.image=p.png\nobject03.") + key + "=200\n";
    const kz::UnpackedSet u = kz::read_set_ini(kz::test::text_bytes(text), "set.ini");
    ASSERT_EQ(u.objects.size(), 1u);
    const auto got = kz::object_fields(u.objects[0].fields);
    const auto want = kz::object_fields(defaults);
    // Both lists come from object_fields in the same order, so index f is the same field in each.
    // The field under test must hold 200 and the others their defaults; END_ANIMATION_FRAME_INDEX
    // is passed over unless frames is the key being read.
    for (std::size_t f = 0; f < got.size(); ++f) {
      if (got[f].first == field) {
        EXPECT_EQ(got[f].second, 200) << got[f].first;
      } else if (got[f].first != "END_ANIMATION_FRAME_INDEX") {  // 0 without an image
        EXPECT_EQ(got[f].second, want[f].second) << got[f].first;
      }
    }
  }
}

// Every byte of the palette block's second copies is compared with the byte it copies: one changed
// alone, the first, the last or any between, is said; with none changed nothing is.
TEST_F(GraphicSet, UnpackComparesEveryByteOfThePaletteBlocksSecondCopies) {
  const std::string warning =
      "s.set: the palette block's second copies (bytes 976..983 and 1032..1055) differ from the "
      "first (960..967 and 984..1007); build writes them equal";
  const std::vector<std::uint8_t> set = kz::test::hand_set();
  std::vector<long> copies;
  for (long at = 976; at <= 983; ++at) copies.push_back(at);
  for (long at = 1032; at <= 1055; ++at) copies.push_back(at);
  for (const long changed : copies) {
    SCOPED_TRACE(changed);
    kz::reset_tables();
    std::vector<std::uint8_t> spoiled = set;
    // Flipping a bit changes the byte whatever it held, so it is certain to differ from the byte
    // it copies.
    spoiled[static_cast<std::size_t>(changed)] ^= 0x20;
    std::vector<std::string> warnings;
    kz::unpack_set(kz::ByteArray(spoiled), kz::ByteArray(kz::test::kHandData), {"s.set", "s.dat", "dir"},
                   kz::ImageFormat::png, warnings);
    EXPECT_THAT(warnings, testing::Contains(warning));
  }
  std::vector<std::string> warnings;
  kz::unpack_set(kz::ByteArray(set), kz::ByteArray(kz::test::kHandData), {"s.set", "s.dat", "dir"},
                 kz::ImageFormat::png, warnings);
  EXPECT_THAT(warnings, IsEmpty());
}

// A PREVIEW_IMAGE_INDEX that is no frame's start, between two frames of a 3-frame object (frames at
// 0, 5 and 10), names no frame: unpack writes preview frame 0, and says that a build writes 0 for
// it. One at a frame's start names that frame.
TEST_F(GraphicSet, APreviewIndexBetweenFramesIsUnpackedAsFrameZeroWithAWarning) {
  struct Case {
    std::uint8_t preview;
    long frame;
    const char* warning;  // empty: none about PREVIEW_IMAGE_INDEX
  };
  // 7 and 9 lie inside the frame at 5..9, 9 being its last byte; 10 is 2 x 5, the start of frame
  // 2.
  const Case cases[] = {
      {7, 0, "s.set: object 0: build writes PREVIEW_IMAGE_INDEX 0, not 7"},
      {9, 0, "s.set: object 0: build writes PREVIEW_IMAGE_INDEX 0, not 9"},
      {10, 2, ""},
  };
  std::vector<std::uint8_t> set = kz::test::hand_set();
  set[3] = 3;  // END_ANIMATION_FRAME_INDEX
  std::vector<std::uint8_t> data;
  for (int f = 0; f < 3; ++f) data.insert(data.end(), kz::test::kHandData.begin(), kz::test::kHandData.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.preview));
    kz::reset_tables();
    set[24] = c.preview;  // PREVIEW_IMAGE_INDEX, low byte
    std::vector<std::string> warnings;
    const kz::UnpackedSet u = kz::unpack_set(kz::ByteArray(set), kz::ByteArray(data),
                                             {"s.set", "s.dat", "dir"}, kz::ImageFormat::png, warnings);
    ASSERT_EQ(u.objects.size(), 1u);
    EXPECT_EQ(u.objects[0].preview_frame, c.frame);
    // Other warnings may accompany this one, so those on the preview index are picked out and then
    // compared exactly.
    std::vector<std::string> about_preview;
    for (const std::string& w : warnings) {
      if (w.find("PREVIEW_IMAGE_INDEX") != std::string::npos) about_preview.push_back(w);
    }
    if (*c.warning == 0) {
      EXPECT_THAT(about_preview, IsEmpty());
    } else {
      EXPECT_THAT(about_preview, ElementsAre(c.warning));
    }
  }
}

// Each case spoils the hand-worked set in one way; unpacking says what a build would change.
TEST_F(GraphicSet, UnpackWarnsWhatABuildWouldChangeOrRefuse) {
  using Bytes8 = std::vector<std::uint8_t>;
  const Bytes8 set = kz::test::hand_set();
  const Bytes8 data = kz::test::kHandData;
  const std::string set_differs = "s.set: build from dir will not give back this file byte for byte";
  const std::string data_differs = "s.dat: build from dir will not give back this file byte for byte";
  struct Case {
    const char* name;
    Bytes8 set;
    Bytes8 data;
    std::vector<std::string> warnings;  // among the warnings given
  };
  // Takes the bytes by value, so the set and data shared by the cases stay as they are; at throws
  // if an offset lies past the end.
  auto with = [](Bytes8 bytes, std::initializer_list<std::pair<std::size_t, std::uint8_t>> changes) {
    for (const auto& [at, value] : changes) bytes.at(at) = value;
    return bytes;
  };
  Bytes8 longer = set;
  longer.insert(longer.end(), {1, 2});
  // Object 1: object 0's record with its frames 3 bytes in, so that they overlap object 0's.
  Bytes8 two = set;
  std::copy(set.begin(), set.begin() + 28, two.begin() + 28);
  // Records are 28 bytes long and byte 22 starts ANIMATION_FRAMES_BASE_LOC. With base 3 and 5-byte
  // frames object 1 covers bytes 3..7, so it shares 3..4 with object 0 and, in nine bytes of data,
  // leaves byte 8 to neither.
  two[28 + 22] = 3;
  // Object 1 at 0 and object 0 at 5: the frames out of object order.
  Bytes8 swapped = two;
  swapped[22] = 5;
  swapped[28 + 22] = 0;
  // Two equal frames, 10 bytes: exchanging their places changes the two base fields but not the
  // data, so only the set is reported as differing.
  Bytes8 twice = data;
  twice.insert(twice.end(), data.begin(), data.end());
  // Offsets below 28 lie in object 0's record: 2 is the start frame, 4 and 5 the width and height,
  // 13 UNKNOWN2, 24 the preview index. Entry e below 8 has its levels at 1008 + 3 x e, so 1008 + 9
  // is the red level of entry 3. In 0xAF the low four bits colour pixels 4..7, which the mask 0xF0
  // makes transparent, hence 4 pixels. A preview index of 5 is 5 / 5 = frame 1, while a one-frame
  // object has only frame 0.
  const Case cases[] = {
      {"bytes after the palette block",
       longer,
       data,
       {"s.set: 2 bytes follow the palette block (byte 1055); build drops them", set_differs}},
      {"palette copies that differ",
       with(set, {{976, 9}}),
       data,
       {"s.set: the palette block's second copies (bytes 976..983 and 1032..1055) differ from the "
        "first (960..967 and 984..1007); build writes them equal",
        set_differs}},
      {"a level above 63",
       with(set, {{1008 + 9, 127}}),
       data,
       {"s.set: palette entry 3 has the levels (127, 0, 0); an image carries levels 0..63, so build "
        "writes (63, 0, 0)",
        set_differs}},
      {"two entries of one colour",
       with(set, {{1008 + 9, 10}, {1008 + 10, 20}, {1008 + 11, 30}}),
       data,
       {"s.set: palette entries 1, 3 have the same levels (10, 20, 30); build writes every pixel of "
        "that colour as the highest of them, 3",
        data_differs}},
      {"transparent pixels with colour bits",
       set,
       with(data, {{0, 0xAF}}),
       {"s.dat: object 0: 4 transparent pixels carry colour bits, which build writes as colour 0",
        data_differs}},
      {"a derived field that is not derived",
       with(set, {{13, 7}}),
       data,
       {"s.set: object 0: build writes UNKNOWN2 2, not 7", set_differs}},
      {"overlapping frames and a gap",
       two,
       {0, 0, 0, 0xA0, 0x50, 0x00, 0x00, 0xF0, 0xFF},
       {"s.set: objects 0 and 1 overlap in s.dat (bytes 3..4); build gives each object frames of "
        "its own",
        "s.dat: bytes 8..8 belong to no object's frames; build drops them",
        "s.set: object 1: build writes ANIMATION_FRAMES_BASE_LOC 5, not 3", set_differs, data_differs}},
      {"frames out of object order",
       swapped,
       twice,
       {"s.set: the frames of object 0 lie in s.dat after those of object 1; build lays frames out "
        "in object order",
        "s.set: object 0: build writes ANIMATION_FRAMES_BASE_LOC 0, not 5",
        "s.set: object 1: build writes ANIMATION_FRAMES_BASE_LOC 5, not 0", set_differs}},
      {"a start frame outside the frames",
       with(set, {{2, 1}}),
       data,
       {"s.set: object 0: START_ANIMATION_FRAME_INDEX 1 lies outside its 1 frame; build refuses a "
        "start frame outside the frames",
        "s.set: build from dir will refuse this set: dir/set.ini: object00.start_frame=1: the "
        "object's frames are 0 to 0 (object00.frames=1)"}},
      {"a preview frame past the data",
       with(set, {{24, 5}}),
       data,
       {"s.set: object 0: PREVIEW_IMAGE_INDEX 5 points at frame 1 (byte 5 of s.dat, which holds 5 "
        "bytes), outside its 1 frame; build refuses a preview frame outside the frames"}},
      {"frames of 15 pixels",
       with(set, {{4, 5}, {5, 3}}),
       Bytes8(20, 0),
       {"s.set: build from dir will refuse this set: dir/object00.png: frames of 5 x 3 = 15 pixels; "
        "a frame's pixel count must be a multiple of 8, or its planes would end inside a byte"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    std::vector<std::string> warnings;
    kz::unpack_set(kz::ByteArray(c.set), kz::ByteArray(c.data), {"s.set", "s.dat", "dir"},
                   kz::ImageFormat::png, warnings);
    // One change can set off several warnings, so a case lists those it must have and tolerates
    // more.
    EXPECT_THAT(warnings, IsSupersetOf(c.warnings));
  }
}

}  // namespace
