#include "kz/container/sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using kz::ByteArray;
using kz::test::bytes;
using kz::test::text_bytes;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Sections = kz::test::FreshState;

// Whole sections, header high byte first, as worked out by hand.
const ByteArray kOneA = bytes({0x05, 0x82, 0, 0, 0, 0x01, 0, 0, 0, 0x0C, 0x82, 0x00});
const ByteArray kAbc = bytes({0x06, 0x76, 0, 0, 0, 0x0A, 0, 0, 0, 0x14,  //
                              0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10});
const ByteArray kAbab = bytes({0x07, 0xE5, 0, 0, 0, 0x08, 0, 0, 0, 0x11, 0x82, 0x42, 0x84, 0x01, 0x60, 0x90, 0x50});
const ByteArray kEmpty = bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x00});

ByteArray join(std::initializer_list<ByteArray> parts) {
  ByteArray out;
  for (const ByteArray& p : parts) out.vec().insert(out.vec().end(), p.vec().begin(), p.vec().end());
  return out;
}

ByteArray content(float f) {
  ByteArray out(KZC_FILES[static_cast<long>(f)].FLEN);
  KZC_GET_ARRAY(f, 0, out);
  return out;
}

float dat_with(const ByteArray& bytes_in_file) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_PUT_ARRAY(f, 0, bytes_in_file);
  return f;
}

void encode(float f, float section, const std::string& text, float overwrite) {
  ByteArray data = text_bytes(text);
  KZD_ENCODE_SECTION(f, section, data, overwrite);
}

TEST_F(Sections, AnEmptyFileTakesTheWorkedExampleAsItsOnlySection) {
  for (float overwrite : {0.0f, 2.0f}) {
    SCOPED_TRACE(overwrite);
    kz::test::reset_all_tables();
    const float f = KZC_NEW_FILE("test.dat");
    EXPECT_EQ(KZD_SECTION_COUNT(f), 0);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 0), 0);

    ByteArray data = text_bytes("ABCABCABCA");
    KZD_ENCODE_SECTION(f, 0, data, overwrite);
    EXPECT_EQ(content(f), kAbc);
    EXPECT_EQ(data, bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10}));
    EXPECT_EQ(overwrite, overwrite == 0 ? 0 : 1);
    EXPECT_EQ(KZD_SECTION_COUNT(f), 1);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 1), 20);
  }
}

TEST_F(Sections, InsertingReplacingAndDeletingMoveTheOtherSections) {
  const float f = KZC_NEW_FILE("test.dat");
  encode(f, 0, "A", 0);
  encode(f, 1, "ABCABCABCA", 0);
  encode(f, 2, "", 1);  // at the count an overwrite appends
  ASSERT_EQ(content(f), join({kOneA, kAbc, kEmpty}));

  encode(f, 1, "ABABABAB", 1);
  EXPECT_EQ(content(f), join({kOneA, kAbab, kEmpty}));

  encode(f, 0, "ABCABCABCA", 0);
  EXPECT_EQ(content(f), join({kAbc, kOneA, kAbab, kEmpty}));
  EXPECT_EQ(KZD_SECTION_COUNT(f), 4);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 2), 32);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 4), 60);

  KZD_DELETE_SECTION(f, 4);  // at the count: nothing
  EXPECT_EQ(content(f), join({kAbc, kOneA, kAbab, kEmpty}));
  KZD_DELETE_SECTION(f, 3);  // the last: the file is cut at its start
  EXPECT_EQ(content(f), join({kAbc, kOneA, kAbab}));
  KZD_DELETE_SECTION(f, 1);
  EXPECT_EQ(content(f), join({kAbc, kAbab}));
}

TEST_F(Sections, HeadersFollowTheFilesByteOrder) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_SMALL_ENDIAN(f);
  encode(f, 0, "ABCABCABCA", 0);
  EXPECT_EQ(content(f), join({bytes({0x06, 0x76, 0, 0, 0x0A, 0, 0, 0, 0x14, 0}),
                              bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10})}));
  EXPECT_EQ(KZD_SECTION_COUNT(f), 1);
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(f, 0, header);
  EXPECT_EQ(header, (KZD_SECTIONHEADER{6, 0x76, 0, 10, 0, 20}));
}

TEST_F(Sections, AZeroSectionSizeEndsEveryWalk) {
  struct Case {
    const char* name;
    ByteArray file;
    float count;
    float located_at;  // where indices 1 and beyond are found
  };
  const Case cases[] = {
      {"ten zero bytes", ByteArray(10), 0, 0},
      {"zero header after one section", join({kOneA, ByteArray(10), kAbc}), 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::test::reset_all_tables();
    const float f = dat_with(c.file);
    EXPECT_EQ(KZD_SECTION_COUNT(f), c.count);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 0), 0);
    for (float i : {1.0f, 2.0f, 5.0f}) EXPECT_EQ(KZD_SECTION_LOCATION(f, i), c.located_at);
  }
}

TEST_F(Sections, ALastSectionReachingPastTheEndCountsAndIsCutWhenDeleted) {
  ByteArray truncated = join({kOneA, kAbc});
  truncated.resize(27);
  const float f = dat_with(truncated);
  EXPECT_EQ(KZD_SECTION_COUNT(f), 2);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 2), 32);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 7), 32) << "beyond the count: where the count is";
  KZD_DELETE_SECTION(f, 1);
  EXPECT_EQ(content(f), kOneA);
}

TEST_F(Sections, AClosedFileIsLeftAloneButTheArrayIsStillCompressed) {
  const float f = dat_with(kOneA);
  KZC_CLOSE_FILE(f);
  EXPECT_EQ(KZD_SECTION_COUNT(f), 0);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 1), 0);
  ByteArray data = text_bytes("A");
  float overwrite = 0;
  KZD_ENCODE_SECTION(f, 0, data, overwrite);
  EXPECT_EQ(data, bytes({0x82, 0x00}));
  EXPECT_EQ(KZC_FILES[0].FLEN, 12u);
  for (long i = 0; i < 12; ++i) EXPECT_EQ(KZC_FILEDATA[0][i], kOneA[i]) << i;
}

TEST_F(Sections, EncodeFilePacksTheWholeSourceAndLeavesItAlone) {
  const float dat = dat_with(kOneA);
  const float source = KZC_NEW_FILE("source.lvl");
  KZC_PUT_STRING(source, 0, "ABCABCABCA");
  KZD_ENCODE_FILE(dat, 1, source, 0);
  EXPECT_EQ(content(dat), join({kOneA, kAbc}));
  EXPECT_EQ(content(source), text_bytes("ABCABCABCA"));
}

TEST_F(Sections, AFileThatWouldOutgrowAVirtualFileIsRefusedUnchanged) {
  // 21,839 one-byte sections and 6 empty ones: 262,134 bytes, room for exactly one more empty one.
  ByteArray full;
  for (int i = 0; i < 21839; ++i) full.vec().insert(full.vec().end(), kOneA.vec().begin(), kOneA.vec().end());
  for (int i = 0; i < 6; ++i) full.vec().insert(full.vec().end(), kEmpty.vec().begin(), kEmpty.vec().end());
  const float f = dat_with(full);
  encode(f, 21845, "", 0);
  ASSERT_EQ(KZC_FILES[0].FLEN, 262145u);
  const ByteArray before = content(f);

  const auto refused = ThrowsMessage<kz::LimitError>(AllOf(HasSubstr("\"test.dat\""), HasSubstr("262145")));
  ByteArray data = text_bytes("A");
  float overwrite = 0;
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 21846, data, overwrite); }, refused);
  overwrite = 1;
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 21845, data, overwrite); }, refused) << "12 bytes replacing 11";
  EXPECT_EQ(data, text_bytes("A"));
  EXPECT_EQ(content(f), before);

  // Replacing a section by one of the same size fits.
  KZD_ENCODE_SECTION(f, 0, data, overwrite);
  EXPECT_EQ(content(f), before);
}

TEST_F(Sections, AnInputTooLargeForASectionLeavesTheFileUnchanged) {
  const float f = dat_with(kOneA);
  ByteArray data = kz::test::repeated(0, 65536);
  float overwrite = 1;
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 0, data, overwrite); },
              ThrowsMessage<kz::LimitError>(HasSubstr("65535")));
  EXPECT_EQ(content(f), kOneA);
}

}  // namespace
