/*
 * Checks how bytes, 16-bit values, strings and arrays are read and written in the slots of the
 * virtual file store. The tests write to a slot, taken with KZC_NEW_FILE or left free, then
 * compare what the routines read back with the slot's FLEN or raw table entries. One rule runs
 * through them: a write past the end lengthens the file with zeros, while a read may pass FLEN as
 * long as it stays inside the store.
 */
#include "kz/core/byte_access.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kz/core/virtual_files.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using kz::test::expect_subscript_error;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using ByteAccess = kz::test::FreshState;

// FLEN sets how much is read, so zero bytes inside the file are kept and a wrong length shows up
// as a wrong string.
std::string content(float f) { return KZC_GET_STRING(f, 0, static_cast<float>(kz::file_record(f).FLEN)); }

TEST_F(ByteAccess, AFreeSlotReadsZeroAndIgnoresWrites) {
  EXPECT_EQ(KZC_GET_BYTE(4, 0), 0);
  EXPECT_EQ(KZC_GET_SHORT(4, 0), 0);
  EXPECT_EQ(KZC_GET_STRING(4, 0, 5), "");
  KZC_PUT_BYTE(4, 0, 1);
  KZC_PUT_SHORT(4, 0, 1);
  KZC_PUT_STRING(4, 0, "abc");
  KZC_PUT_ARRAY(4, 0, kz::test::bytes({1, 2}));
  KZC_PATCH_LENGTH(4, 10);
  KZC_SHIFT_BYTES(4, 0, 5);
  EXPECT_EQ(KZC_FILES[4].FLEN, 0u);
  EXPECT_EQ(KZC_FILEDATA[4][0], 0);

  kz::ByteArray ten = kz::test::counting(10);
  KZC_GET_ARRAY(4, 0, ten);
  EXPECT_EQ(ten, kz::test::bytes({99, 14, 2, 3, 4, 5, 6, 7, 8, 9}));
  kz::ByteArray one = kz::test::bytes({5});
  // An array of one element receives just the 99; the 14 that a longer array gets at index 1 must
  // not be written past its end.
  KZC_GET_ARRAY(4, 0, one);
  EXPECT_EQ(one, kz::test::bytes({99}));
}

TEST_F(ByteAccess, ShortsFollowTheFilesByteOrder) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_ARRAY(f, 0, kz::test::bytes({0x12, 0x34}));
  EXPECT_EQ(KZC_GET_SHORT(f, 0), 4660);
  // Changing the order moves no bytes, only how they are read: 0x12 * 256 + 0x34 = 4660 before,
  // 0x34 * 256 + 0x12 = 13330 after.
  KZC_SMALL_ENDIAN(f);
  EXPECT_EQ(KZC_GET_SHORT(f, 0), 13330);

  struct Case {
    float value;
    bool small;
    std::uint8_t b0, b1;
  };
  // Values keep their low 16 bits: 65536 stores 0, and -1 and 65535 store the same two bytes.
  const Case cases[] = {{4660, false, 0x12, 0x34},  {4660, true, 0x34, 0x12}, {-1, false, 0xFF, 0xFF},
                        {65535, false, 0xFF, 0xFF}, {65536, false, 0, 0},     {-2, true, 0xFE, 0xFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    c.small ? KZC_SMALL_ENDIAN(f) : KZC_BIG_ENDIAN(f);
    KZC_PUT_SHORT(f, 0, c.value);
    EXPECT_EQ(KZC_GET_BYTE(f, 0), c.b0);
    EXPECT_EQ(KZC_GET_BYTE(f, 1), c.b1);
  }
}

TEST_F(ByteAccess, SmallEndianOnAFreeSlotLastsUntilTheSlotIsTaken) {
  KZC_SMALL_ENDIAN(2);
  EXPECT_EQ(KZC_FILES[2].SMALLENDIAN, 1);
  // The files take slots 0, 1 and 2, so the third one clears the flag set above.
  for (int k = 0; k < 3; ++k) KZC_NEW_FILE("f");
  EXPECT_EQ(KZC_FILES[2].SMALLENDIAN, 0);
}

TEST_F(ByteAccess, WritesPastTheEndZeroFillTheGap) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_STRING(f, 0, "ABCDEFGHIJ");
  KZC_PUT_BYTE(f, 13, 0x5A);
  EXPECT_EQ(content(f), std::string("ABCDEFGHIJ\0\0\0Z", 14));

  KZC_PUT_SHORT(f, 13, 0x4142);  // at the last position: one byte longer
  EXPECT_EQ(KZC_FILES[0].FLEN, 15u);

  KZC_PUT_STRING(f, 20, "");  // reaches position 19 and writes nothing
  EXPECT_EQ(KZC_FILES[0].FLEN, 20u);
  EXPECT_EQ(KZC_GET_STRING(f, 15, 5), std::string(5, '\0'));

  KZC_PUT_ARRAY(f, 25, kz::ByteArray());
  EXPECT_EQ(KZC_FILES[0].FLEN, 25u);

  KZC_PATCH_LENGTH(f, 3);  // below the end: nothing
  EXPECT_EQ(KZC_FILES[0].FLEN, 25u);
  KZC_PATCH_LENGTH(f, 25);  // at the end: one zero byte more
  EXPECT_EQ(KZC_FILES[0].FLEN, 26u);
}

TEST_F(ByteAccess, PatchingZeroFillsOverStaleBytes) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_STRING(f, 0, "stale bytes");
  KZC_CLOSE_FILE(f);
  const float g = KZC_NEW_FILE("g");
  EXPECT_EQ(KZC_GET_BYTE(g, 0), 's');  // reads see past the end
  // Positions 0 to 2 must be zeroed, or bytes of the closed file would become part of g. Position
  // 4 lies beyond the write and keeps its old letter.
  KZC_PUT_BYTE(g, 3, '!');
  EXPECT_EQ(content(g), std::string("\0\0\0!", 4));
  EXPECT_EQ(KZC_GET_BYTE(g, 4), 'e');
}

TEST_F(ByteAccess, BytesAreRoundedAndKeptToEightBits) {
  const float f = KZC_NEW_FILE("f");
  struct Case {
    float value;
    std::uint8_t stored;
  };
  // Halves round to the even neighbour, so 2.5 gives 2 but 3.5 gives 4; then the low eight bits
  // stay, so 256 gives 0.
  const Case cases[] = {{2.5f, 2}, {3.5f, 4}, {256, 0}, {-1, 255}, {255, 255}, {127.5f, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    KZC_PUT_BYTE(f, 0, c.value);
    EXPECT_EQ(KZC_GET_BYTE(f, 0), c.stored);
  }
}

TEST_F(ByteAccess, ShiftOpensAndClosesGaps) {
  struct Case {
    float from, to;
    std::string result;
  };
  // The bytes from "from" on move to "to", and the length changes by the difference: 4 to 6 makes
  // 8 bytes 10, 6 to 4 makes them 6.
  const Case cases[] = {
      {4, 6, std::string("ABCD\0\0EFGH", 10)},
      {6, 4, "ABCDGH"},
      {7, 10, std::string("ABCDEFG\0\0\0H", 11)},
      {8, 10, std::string("ABCDEFGH\0\0", 10)},  // from the end: zeros appended
      {8, 5, "ABCDE"},                           // from the end backward: cut
      {0, 0, "ABCDEFGH"},
      {0, 1, std::string("\0ABCDEFGH", 9)},
      {3, 0, "DEFGH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    kz::reset_tables();
    const float f = KZC_NEW_FILE("f");
    KZC_PUT_STRING(f, 0, "ABCDEFGH");
    KZC_SHIFT_BYTES(f, c.from, c.to);
    EXPECT_EQ(content(f), c.result);
  }
}

TEST_F(ByteAccess, ABackwardShiftLeavesTheOldBytesBeyondTheNewEnd) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_STRING(f, 0, "ABCDEFGH");
  KZC_SHIFT_BYTES(f, 6, 4);
  EXPECT_EQ(KZC_GET_STRING(f, 6, 2), "GH");
}

TEST_F(ByteAccess, GetArrayFillsTheWholeArray) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_STRING(f, 0, "ABCDEF");
  kz::ByteArray arr(3);
  KZC_GET_ARRAY(f, 2, arr);
  EXPECT_EQ(arr, kz::test::text_bytes("CDE"));
}

TEST_F(ByteAccess, PositionsOutsideTheStoreAreSubscriptErrors) {
  const float f = KZC_NEW_FILE("f");
  expect_subscript_error([&] { KZC_GET_BYTE(f, 262145); });
  expect_subscript_error([&] { KZC_GET_BYTE(f, -1); });
  expect_subscript_error([&] { KZC_GET_SHORT(f, 262144); });
  expect_subscript_error([&] { KZC_PUT_BYTE(f, 262145, 1); });
  expect_subscript_error([&] { KZC_GET_BYTE(8, 0); });

  KZC_PUT_BYTE(f, 262144, 9);  // the last position of a slot
  EXPECT_EQ(KZC_FILES[0].FLEN, 262145u);
  // The refused short must leave both the length and the last byte alone: the 9 is read again
  // below, where a big-endian 1 would have put 0.
  expect_subscript_error([&] { KZC_PUT_SHORT(f, 262144, 1); });
  EXPECT_EQ(KZC_FILES[0].FLEN, 262145u);

  kz::ByteArray two(2);
  expect_subscript_error([&] { KZC_GET_ARRAY(f, 262144, two); });
  EXPECT_EQ(two[0], 9);  // what lay inside the store was copied before the error
}

}  // namespace
