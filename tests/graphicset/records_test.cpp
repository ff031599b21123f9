/*
 * Checks how object records of 28 bytes and terrain records of 8 bytes lie in a virtual file, and
 * how some record fields are worked out from an image or from other fields. The layout tests put
 * records and then either compare the raw bytes or get the records back; the later tests call the
 * setters on a plain struct and look at its fields. Each test starts from the FreshState fixture.
 * Several read KZC_FILES[0] directly, so they need their file to sit in slot 0, and loops that
 * create a file on each pass close that slot first.
 */
#include "kz/graphicset/records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/virtual_files.h"
#include "support/checks.h"
#include "support/fresh_state.h"

namespace {

using kz::test::expect_subscript_error;
using kz::test::file_bytes;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Records = kz::test::FreshState;

// Field values chosen so that, high byte first, the record's 28 bytes read 1, 2, ..., 28.
KZR_OBJECT_DATA counting_object() {
  KZR_OBJECT_DATA r{};
  // A two-byte field carries two neighbouring numbers, so 0x0102 gives 1 and then 2. Since no byte
  // value repeats, a field that is swapped, shifted or dropped breaks the run at a place that
  // names it.
  r.ANIMATION_FLAGS = 0x0102;
  r.START_ANIMATION_FRAME_INDEX = 3;
  r.END_ANIMATION_FRAME_INDEX = 4;
  r.WIDTH = 5;
  r.HEIGHT = 6;
  r.ANIMATION_FRAME_DATA_SIZE = 0x0708;
  r.MASK_OFFSET_FROM_IMAGE = 0x090A;
  r.UNKNOWN1 = 0x0B0C;
  r.UNKNOWN2 = 0x0D0E;
  r.TRIGGER_LEFT = 0x0F10;
  r.TRIGGER_TOP = 0x1112;
  r.TRIGGER_WIDTH = 19;
  r.TRIGGER_HEIGHT = 20;
  r.TRIGGER_EFFECT_ID = 21;
  r.ANIMATION_FRAMES_BASE_LOC = 0x1617;
  r.PREVIEW_IMAGE_INDEX = 0x1819;
  r.UNKNOWN3 = 0x1A1B;
  r.TRAP_SOUND_EFFECT_ID = 28;
  return r;
}

TEST_F(Records, ObjectFieldsLieAtTheirOffsetsInTheFilesByteOrder) {
  const float f = KZC_NEW_FILE("set.dat");
  // Entry 1 rather than 0 shows that the entry number is scaled by the record size: the record
  // starts at 1 * 28 = 28 and ends at 56, and the skipped entry 0 must read as zeros.
  KZR_PUT_OBJECT(f, 1, counting_object());
  EXPECT_EQ(KZC_FILES[0].FLEN, 56u);
  EXPECT_THAT(file_bytes(f, 0, 27), ElementsAreArray(std::vector<int>(28, 0)));
  EXPECT_THAT(file_bytes(f, 28, 55),
              ElementsAreArray({1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28}));
  EXPECT_THAT(file_bytes(f, 49, 50), ElementsAreArray({0x16, 0x17}));  // frames base location

  const float g = KZC_NEW_FILE("small.dat");
  // The byte order is set before the put because it decides how the 16-bit fields are written.
  // Only those fields swap: 0x0102 now goes out as 2, 1, while the single bytes 3 to 6 keep their
  // places.
  KZC_SMALL_ENDIAN(g);
  KZR_PUT_OBJECT(g, 0, counting_object());
  EXPECT_THAT(file_bytes(g, 0, 27),
              ElementsAreArray({2,  1,  3,  4,  5,  6,  8,  7,  10, 9,  12, 11, 14, 13,
                                16, 15, 18, 17, 19, 20, 21, 23, 22, 25, 24, 27, 26, 28}));
}

TEST_F(Records, AnimationFlagsThreeIsStoredAsZeroThree) {
  const float f = KZC_NEW_FILE("set.dat");
  KZR_OBJECT_DATA r{};
  r.ANIMATION_FLAGS = 3;
  KZR_PUT_OBJECT(f, 0, r);
  EXPECT_THAT(file_bytes(f, 0, 1), ElementsAreArray({0, 3}));
}

TEST_F(Records, TerrainRecordsFollowTheSixteenObjectRecords) {
  const KZR_TERRAIN_DATA t{1, 2, 0x0304, 0x0506, 0x0708};
  struct Case {
    float entry;
    int first;
  };
  // The sixteen object records take 16 * 28 = 448 bytes, so terrain entry 0 starts there, and the
  // last entry starts at 448 + 63 * 8 = 952.
  const Case cases[] = {{0, 448}, {63, 952}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    // Frees slot 0 for the file created next, since the length check below reads that slot by
    // number.
    KZC_CLOSE_FILE(0);
    const float f = KZC_NEW_FILE("set.dat");
    KZR_PUT_TERRAIN(f, c.entry, t);
    EXPECT_EQ(KZC_FILES[0].FLEN, static_cast<unsigned>(c.first + 8));
    // The byte just before the record must still be 0, which catches a record that starts too
    // early.
    EXPECT_EQ(KZC_GET_BYTE(f, static_cast<float>(c.first - 1)), 0);
    EXPECT_THAT(file_bytes(f, c.first, c.first + 7), ElementsAreArray({1, 2, 3, 4, 5, 6, 7, 8}));
  }
}

TEST_F(Records, RecordsPutThenGotComeBackEqualInEitherByteOrder) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 gen(5);
  auto any = [&](unsigned top) { return std::uniform_int_distribution<unsigned>(0, top)(gen); };
  for (const bool small : {false, true}) {
    SCOPED_TRACE(small ? "low byte first" : "high byte first");
    KZC_CLOSE_FILE(0);
    const float f = KZC_NEW_FILE("set.dat");
    if (small) KZC_SMALL_ENDIAN(f);
    std::vector<KZR_OBJECT_DATA> objects(16);
    for (KZR_OBJECT_DATA& r : objects) {
      // The list fills the fields in declaration order, and each draw is capped at what its field
      // can hold, so the casts lose nothing. A field added to or moved within the struct means
      // changing this list too.
      r = {static_cast<std::uint16_t>(any(65535)), static_cast<std::uint8_t>(any(255)),
           static_cast<std::uint8_t>(any(255)),    static_cast<std::uint8_t>(any(255)),
           static_cast<std::uint8_t>(any(255)),    static_cast<std::uint16_t>(any(65535)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint16_t>(any(65535)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint16_t>(any(65535)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint8_t>(any(255)),
           static_cast<std::uint8_t>(any(255)),    static_cast<std::uint8_t>(any(255)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint16_t>(any(65535)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint8_t>(any(255))};
    }
    // The last object gets the largest value in every field, so the upper limits are covered
    // whatever the generator draws.
    objects[15] = {65535, 255,   255, 255, 255, 65535, 65535, 65535, 65535,
                   65535, 65535, 255, 255, 255, 65535, 65535, 65535, 255};
    std::vector<KZR_TERRAIN_DATA> terrain(64);
    for (KZR_TERRAIN_DATA& t : terrain) {
      t = {static_cast<std::uint8_t>(any(255)), static_cast<std::uint8_t>(any(255)),
           static_cast<std::uint16_t>(any(65535)), static_cast<std::uint16_t>(any(65535)),
           static_cast<std::uint16_t>(any(65535))};
    }
    // Terrain goes in first, so an object that wrote past its own 28 bytes would spoil a neighbour
    // already in place: object 15 ends at 448, where terrain 0 begins.
    for (int e = 0; e < 64; ++e) KZR_PUT_TERRAIN(f, static_cast<float>(e), terrain[e]);
    for (int e = 0; e < 16; ++e) KZR_PUT_OBJECT(f, static_cast<float>(e), objects[e]);
    // 448 bytes of objects plus 64 * 8 = 512 bytes of terrain.
    EXPECT_EQ(KZC_FILES[0].FLEN, 960u);
    for (int e = 0; e < 16; ++e) {
      KZR_OBJECT_DATA back{};
      KZR_GET_OBJECT(f, static_cast<float>(e), back);
      EXPECT_EQ(back, objects[e]) << "object " << e;
    }
    for (int e = 0; e < 64; ++e) {
      KZR_TERRAIN_DATA back{};
      KZR_GET_TERRAIN(f, static_cast<float>(e), back);
      EXPECT_EQ(back, terrain[e]) << "terrain " << e;
    }
  }
}

TEST_F(Records, AFileThatIsNotOpenReadsAsZerosAndIgnoresWrites) {
  const float f = KZC_NEW_FILE("set.dat");
  KZR_PUT_OBJECT(f, 0, counting_object());
  KZC_CLOSE_FILE(f);
  // Filled beforehand so that the zeros expected below can only come from the get, which has to
  // clear the record and not merely leave it alone.
  KZR_OBJECT_DATA object = counting_object();
  KZR_GET_OBJECT(f, 0, object);
  EXPECT_EQ(object, KZR_OBJECT_DATA{});
  KZR_TERRAIN_DATA terrain{9, 9, 9, 9, 9};
  KZR_GET_TERRAIN(f, 0, terrain);
  EXPECT_EQ(terrain, KZR_TERRAIN_DATA{});

  KZR_PUT_TERRAIN(f, 5, KZR_TERRAIN_DATA{1, 2, 3, 4, 5});
  // The length of the closed file can still be read in its slot and stays at the one object
  // record. Had terrain entry 5 been stored, it would have ended at 448 + 6 * 8 = 496.
  EXPECT_EQ(KZC_FILES[0].FLEN, 28u);
}

TEST_F(Records, ARecordReachingPastAVirtualFileKeepsTheFieldsBeforeTheEnd) {
  const float f = KZC_NEW_FILE("set.dat");
  // Entry 9362 starts at 262,136: offsets 0..7 fit, the 16-bit field at offset 8 does not.
  expect_subscript_error([&] { KZR_PUT_OBJECT(f, 9362, counting_object()); });
  // A put that fails partway is not undone: the fields already written stay. Neither byte of the
  // field that failed is stored, so its first position, 262,136 + 8 = 262,144, still reads 0.
  EXPECT_THAT(file_bytes(f, 262136, 262144), ElementsAreArray({1, 2, 3, 4, 5, 6, 7, 8, 0}));
}

TEST_F(Records, DefaultsStoreZerosExceptTheTriggerSize) {
  // Every field starts out nonzero, so a field the defaults forgot to clear would show up in the
  // bytes.
  KZR_OBJECT_DATA r = counting_object();
  KZR_SET_DEFAULTS(r);
  const float f = KZC_NEW_FILE("set.dat");
  KZR_PUT_OBJECT(f, 0, r);
  std::vector<int> expected(28, 0);
  // Offsets 18 and 19 are the trigger width and height, the places where the counting record holds
  // 19 and 20.
  expected[18] = 1;
  expected[19] = 1;
  EXPECT_THAT(file_bytes(f, 0, 27), ElementsAreArray(expected));
}

TEST_F(Records, FrameSizeComesFromAnImageOfStackedFrames) {
  struct Case {
    float width, height;
    std::uint8_t frames, frame_width, frame_height;
  };
  // The frames are stacked downwards, so the width is taken whole and only the height is divided:
  // 16 x 64 with 4 frames gives frames of 16 x 16. A width above 255 keeps its low 8 bits, 300 -
  // 256 = 44.
  const Case cases[] = {
      {16, 64, 4, 16, 16}, {300, 30, 4, 44, 8},  // 300 kept to 8 bits; 30 / 4 = 7.5 goes to the even 8
      {20, 32, 8, 20, 4},  {3, 18, 4, 3, 4},     // 4.5 goes to the even 4
      {1, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " / " << int{c.frames});
    const float image = KZC_NEW_IMAGE(c.width, c.height);
    KZR_OBJECT_DATA r = counting_object();
    r.END_ANIMATION_FRAME_INDEX = c.frames;
    KZR_SET_OBJ_VALUES_FROM_IMAGE(image, r);
    EXPECT_EQ(r.WIDTH, c.frame_width);
    EXPECT_EQ(r.HEIGHT, c.frame_height);
    KZR_OBJECT_DATA others = counting_object();  // every other field as it was
    others.END_ANIMATION_FRAME_INDEX = c.frames;
    others.WIDTH = c.frame_width;
    others.HEIGHT = c.frame_height;
    EXPECT_EQ(r, others);
    KZC_CLOSE_IMAGE(image);
  }
}

TEST_F(Records, NoFramesOrNoImageIsRefusedAndTheRecordKept) {
  const float image = KZC_NEW_IMAGE(16, 16);
  KZR_OBJECT_DATA r = counting_object();
  // The frame count is the divisor for the height, so 0 has no answer and must be refused.
  r.END_ANIMATION_FRAME_INDEX = 0;
  const KZR_OBJECT_DATA before = r;
  EXPECT_THAT([&] { KZR_SET_OBJ_VALUES_FROM_IMAGE(image, r); },
              ThrowsMessage<kz::LimitError>(
                  StrEq("END_ANIMATION_FRAME_INDEX is 0: image 0 must hold at least 1 frame to give a "
                        "frame height")));
  // The refusal has to come before any field is written. The image is 16 wide and the record says
  // 5, so a width stored too early would show here.
  EXPECT_EQ(r, before);
  // The count is made valid again so that the image number is the only thing left to refuse in the
  // next call.
  r.END_ANIMATION_FRAME_INDEX = 1;
  expect_subscript_error([&] { KZR_SET_OBJ_VALUES_FROM_IMAGE(6, r); });
}

TEST_F(Records, DerivedValuesRoundTiesToEven) {
  struct Case {
    std::uint8_t width, height;
    std::uint16_t frame, mask, half;
  };
  // With p as width times height, frame is 5p / 8, mask is 4p / 8 and half is half the mask. For
  // 16 x 16, p is 256, which gives 160, 128 and 64.
  const Case cases[] = {
      {16, 16, 160, 128, 64},
      {5, 3, 9, 8, 4},  // 75/8 = 9.375; 60/8 = 7.5 goes to the even 8
      {1, 1, 1, 0, 0},  // 5/8 = 0.625; 4/8 = 0.5 goes to the even 0
      {3, 1, 2, 2, 1},  // 15/8 = 1.875; 12/8 = 1.5 goes to 2; 2/2 = 1
      // A mask offset of 3 modulo 4 halves to a tie that goes up to the even number, where
      // cutting the fraction off would go down.
      {2, 3, 4, 3, 2},                  // 30/8 = 3.75; 24/8 = 3; 3/2 = 1.5 goes to the even 2
      {7, 2, 9, 7, 4},                  // 70/8 = 8.75; 56/8 = 7; 7/2 = 3.5 goes to the even 4
      {255, 255, 40641, 32512, 16256},  // 40640.625; 32512.5 goes to the even 32512
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.width} << " x " << int{c.height});
    KZR_OBJECT_DATA r{};
    r.WIDTH = c.width;
    r.HEIGHT = c.height;
    // The preview index is still 0 here, and that is the case in which the base location is copied
    // into it. The next test covers a preview that is already set.
    r.ANIMATION_FRAMES_BASE_LOC = 1000;
    KZR_SET_OBJ_DERIV_VALUES(r);
    EXPECT_EQ(r.ANIMATION_FRAME_DATA_SIZE, c.frame);
    EXPECT_EQ(r.MASK_OFFSET_FROM_IMAGE, c.mask);
    EXPECT_EQ(r.UNKNOWN1, c.mask);
    EXPECT_EQ(r.UNKNOWN2, c.half);
    EXPECT_EQ(r.PREVIEW_IMAGE_INDEX, 1000);
  }
}

TEST_F(Records, DerivedValuesKeepAPreviewAlreadySet) {
  KZR_OBJECT_DATA r{};
  r.WIDTH = 16;
  r.HEIGHT = 16;
  r.ANIMATION_FRAMES_BASE_LOC = 1000;
  r.PREVIEW_IMAGE_INDEX = 7;
  KZR_SET_OBJ_DERIV_VALUES(r);
  EXPECT_EQ(r.PREVIEW_IMAGE_INDEX, 7);
}

TEST_F(Records, PreviewAndWindowValuesPointAtAFrame) {
  struct Case {
    std::uint16_t base, size;
    float frame;
    std::uint16_t preview, window;
  };
  // The preview is base + size * frame, so 1000 + 160 * 3 = 1480. The window value is base + size
  // whatever the frame, 1160 in the first two rows. The last row wraps: 66,000 - 65,536 = 464.
  const Case cases[] = {
      {1000, 160, 3, 1480, 1160},
      {1000, 160, 0, 1000, 1160},
      {65000, 1000, 1, 464, 464},  // 66,000 kept to 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " + " << c.size << " * " << c.frame);
    KZR_OBJECT_DATA r{};
    r.ANIMATION_FRAMES_BASE_LOC = c.base;
    r.ANIMATION_FRAME_DATA_SIZE = c.size;
    KZR_SET_PREVIEW_IMAGE(c.frame, r);
    EXPECT_EQ(r.PREVIEW_IMAGE_INDEX, c.preview);

    // Called on the same record, so it must replace the preview stored just above with that of
    // frame 1.
    KZR_SET_WINDOW_VALUES(r);
    EXPECT_EQ(r.ANIMATION_FLAGS, 3);
    EXPECT_EQ(r.START_ANIMATION_FRAME_INDEX, 1);
    EXPECT_EQ(r.PREVIEW_IMAGE_INDEX, c.window);
  }
}

}  // namespace
