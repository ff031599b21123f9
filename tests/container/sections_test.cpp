/*
 * Tests the routines that insert, replace, delete, find, check and extract compressed sections
 * laid end to end in a virtual file. A test builds a file from sections written out by hand, calls
 * one routine, and compares the resulting bytes with another join of such sections, so a wrong
 * header, a wrong stream and a neighbour moved wrongly show up alike. Files and their contents
 * live in global tables shared by the routines, so tests that loop over cases call
 * kz::reset_tables before building the next file. Later tests hold the section walk, which reports
 * layout faults as data, to the routines that count and locate sections.
 */
#include "kz/container/sections.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/worked_sections.h"

namespace {

using kz::ByteArray;
using kz::test::bytes;
using kz::test::dat_with;
using kz::test::expect_subscript_error;
using kz::test::file_content;
using kz::test::join;
using kz::test::kAbabSection;
using kz::test::kAbcSection;
using kz::test::kEmptySection;
using kz::test::kOneASection;
using kz::test::kZerosSection;
using kz::test::text_bytes;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Sections = kz::test::FreshState;

// Takes overwrite by value, so the 1 that KZD_ENCODE_SECTION stores for a non-zero flag stays in
// this copy, and the compressed array is dropped on return. Tests that look at either one call
// KZD_ENCODE_SECTION directly.
void encode(float f, float section, const std::string& text, float overwrite) {
  ByteArray data = text_bytes(text);
  KZD_ENCODE_SECTION(f, section, data, overwrite);
}

// With no sections yet, inserting and replacing at index 0 must both simply append, so the two
// flags have to give identical files.
TEST_F(Sections, AnEmptyFileTakesTheWorkedExampleAsItsOnlySection) {
  for (float overwrite : {0.0f, 2.0f}) {
    SCOPED_TRACE(overwrite);
    kz::reset_tables();
    const float f = KZC_NEW_FILE("test.dat");
    EXPECT_EQ(KZD_SECTION_COUNT(f), 0);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 0), 0);

    // The array is input and output at once: it goes in as ten plain bytes and comes back holding
    // the ten compressed data bytes, without the header.
    ByteArray data = text_bytes("ABCABCABCA");
    KZD_ENCODE_SECTION(f, 0, data, overwrite);
    EXPECT_EQ(file_content(f), kAbcSection);
    EXPECT_EQ(data, bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10}));
    // The loop variable is a copy that the call may change: 0 stays 0, while 2 comes back as 1.
    EXPECT_EQ(overwrite, overwrite == 0 ? 0 : 1);
    EXPECT_EQ(KZD_SECTION_COUNT(f), 1);
    // The location at the count is the end of the last section, where the next one would go: 10
    // header bytes plus 10 data bytes give 20.
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 1), 20);
  }
}

// Sizes decide how far the neighbours move: the sections for A, ABCABCABCA, ABABABAB and the empty
// text take 12, 20, 17 and 11 bytes. Each step builds on the file the step before left, so their
// order matters.
TEST_F(Sections, InsertingReplacingAndDeletingMoveTheOtherSections) {
  const float f = KZC_NEW_FILE("test.dat");
  encode(f, 0, "A", 0);
  encode(f, 1, "ABCABCABCA", 0);
  encode(f, 2, "", 1);  // at the count an overwrite appends
  ASSERT_EQ(file_content(f), join({kOneASection, kAbcSection, kEmptySection}));

  // Replacing 20 bytes by 17 must pull the empty section down from 32 to 29 with its bytes intact.
  encode(f, 1, "ABABABAB", 1);
  EXPECT_EQ(file_content(f), join({kOneASection, kAbabSection, kEmptySection}));

  encode(f, 0, "ABCABCABCA", 0);
  EXPECT_EQ(file_content(f), join({kAbcSection, kOneASection, kAbabSection, kEmptySection}));
  EXPECT_EQ(KZD_SECTION_COUNT(f), 4);
  // The sections now measure 20, 12, 17 and 11 bytes, so index 2 starts at 20 + 12 = 32, and index
  // 4, the count, is the end at 60.
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 2), 32);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 4), 60);

  KZD_DELETE_SECTION(f, 4);  // at the count: nothing
  EXPECT_EQ(file_content(f), join({kAbcSection, kOneASection, kAbabSection, kEmptySection}));
  KZD_DELETE_SECTION(f, 3);  // the last: the file is cut at its start
  EXPECT_EQ(file_content(f), join({kAbcSection, kOneASection, kAbabSection}));
  KZD_DELETE_SECTION(f, 1);
  EXPECT_EQ(file_content(f), join({kAbcSection, kAbabSection}));
}

// Only the two-byte fields depend on the byte order: UNPACKEDSIZE 10 is stored as 0A 00 and
// SECTIONSIZE 20 as 14 00, while the two leading single bytes and the data stay as they are.
// Counting must use the same order, or 14 00 would read as 5120.
TEST_F(Sections, HeadersFollowTheFilesByteOrder) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_SMALL_ENDIAN(f);
  encode(f, 0, "ABCABCABCA", 0);
  EXPECT_EQ(file_content(f), join({bytes({0x06, 0x76, 0, 0, 0x0A, 0, 0, 0, 0x14, 0}),
                                   bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10})}));
  EXPECT_EQ(KZD_SECTION_COUNT(f), 1);
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(f, 0, header);
  EXPECT_EQ(header, (KZD_SECTIONHEADER{6, 0x76, 0, 10, 0, 20}));
}

// A header is read as its fields one by one would read, wherever it lies: at the store's last ten
// bytes, one byte further (past the store: an error), at positions that are not whole (each field
// rounds its own), in either byte order, and in a file that is not open (all zeros).
TEST_F(Sections, AHeaderReadsAsItsBytesReadOneByOne) {
  // The reference reading: each field is fetched by its own call at its own offset, so rounding,
  // byte order and range checks apply per field. KZD_GETHEADER has to agree with it however it
  // gets its bytes.
  auto by_bytes = [](float f, float at) {
    return KZD_SECTIONHEADER{kz::low8(KZC_GET_BYTE(f, at)),       kz::low8(KZC_GET_BYTE(f, at + 1)),
                             kz::low16(KZC_GET_SHORT(f, at + 2)), kz::low16(KZC_GET_SHORT(f, at + 4)),
                             kz::low16(KZC_GET_SHORT(f, at + 6)), kz::low16(KZC_GET_SHORT(f, at + 8))};
  };
  // The highest offset at which a whole ten-byte header still lies inside the store.
  constexpr float kLastTen = KZC_SLOT_CAPACITY - 10;
  for (const bool small_endian : {false, true}) {
    SCOPED_TRACE(small_endian);
    kz::reset_tables();
    const float f = KZC_NEW_FILE("test.dat");
    if (small_endian) KZC_SMALL_ENDIAN(f);
    for (float k = 0; k < 10; ++k) {
      // Twenty distinct values, 11 22 up to AA at the start and F0 down to E7 at the end, so a
      // field read from a wrong offset or in the wrong order cannot match by chance. The last
      // write also stretches the file over the whole store.
      KZC_PUT_BYTE(f, k, 0x11 * (k + 1));
      KZC_PUT_BYTE(f, kLastTen + k, 0xF0 - k);
    }
    for (const float at : {0.0f, 1.0f, 0.5f, 2.5f, kLastTen}) {
      SCOPED_TRACE(at);
      KZD_SECTIONHEADER header{};
      KZD_GETHEADER(f, at, header);
      EXPECT_EQ(header, by_bytes(f, at));
    }
    // Guards the reference itself: offsets 4 and 5 hold 55 and 66, so the two byte orders must
    // give different numbers. Without this, both readings could ignore the order and still agree.
    EXPECT_EQ(by_bytes(f, 0).UNPACKEDSIZE, small_endian ? 0x6655 : 0x5566);
    KZD_SECTIONHEADER header{};
    // One byte further, the second byte of SECTIONSIZE would fall just outside the store; at -1 it
    // is the first field that does.
    expect_subscript_error([&] { KZD_GETHEADER(f, kLastTen + 1, header); });
    expect_subscript_error([&] { KZD_GETHEADER(f, -1, header); });
  }
  kz::reset_tables();
  // Starts with non-zero fields, so a call that returned early without clearing the header would
  // be caught.
  KZD_SECTIONHEADER header{1, 2, 3, 4, 5, 6};
  KZD_GETHEADER(3, 0, header);
  EXPECT_EQ(header, KZD_SECTIONHEADER{});
}

// A SECTIONSIZE of 0 cannot move the walk forward, so the walk must stop there. Sections behind it
// are not counted, and larger indices are all located at the zero header: 12 in the second case,
// although a whole section follows at 22.
TEST_F(Sections, AZeroSectionSizeEndsEveryWalk) {
  struct Case {
    const char* name;
    ByteArray file;
    float count;
    float located_at;  // where indices 1 and beyond are found
  };
  const Case cases[] = {
      {"ten zero bytes", ByteArray(10), 0, 0},
      {"zero header after one section", join({kOneASection, ByteArray(10), kAbcSection}), 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    const float f = dat_with(c.file);
    EXPECT_EQ(KZD_SECTION_COUNT(f), c.count);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, 0), 0);
    for (float i : {1.0f, 2.0f, 5.0f}) EXPECT_EQ(KZD_SECTION_LOCATION(f, i), c.located_at);
  }
}

TEST_F(Sections, ALastSectionReachingPastTheEndCountsAndIsCutWhenDeleted) {
  ByteArray truncated = join({kOneASection, kAbcSection});
  // Keeps the second header whole, at 12 to 21, and only five of its ten data bytes. Its location
  // and size still come from the header, so the end is reported as 12 + 20 = 32 although the file
  // has 27 bytes.
  truncated.resize(27);
  const float f = dat_with(truncated);
  EXPECT_EQ(KZD_SECTION_COUNT(f), 2);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 2), 32);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 7), 32) << "beyond the count: where the count is";
  // Deleting must cut at 12, the section's start, and not try to move bytes down from 32, which is
  // already past the end.
  KZD_DELETE_SECTION(f, 1);
  EXPECT_EQ(file_content(f), kOneASection);
}

// Any OVERWRITE other than 0 replaces, negative ones too, through either entry point, and the
// caller's variable then holds 1. The middle one of three sections shows it: an insert there
// would keep B and move it up.
TEST_F(Sections, EveryNonZeroOverwriteReplacesTheMiddleSectionAndBecomesOne) {
  // Both entry points run through the same three values, and 0.5 shows that the flag is compared
  // with 0 before any rounding to a whole number could turn it into an insert.
  for (const bool whole_file : {false, true}) {
    for (const float given : {-1.0f, 2.0f, 0.5f}) {
      SCOPED_TRACE(testing::Message() << (whole_file ? "KZD_ENCODE_FILE " : "KZD_ENCODE_SECTION ") << given);
      kz::reset_tables();
      const float f = dat_with(join({kOneASection, kAbcSection, kEmptySection}));
      float overwrite = given;
      if (whole_file) {
        const float source = KZC_NEW_FILE("source.lvl");
        KZC_PUT_STRING(source, 0, "ABABABAB");
        KZD_ENCODE_FILE(f, 1, source, overwrite);
      } else {
        ByteArray data = text_bytes("ABABABAB");
        KZD_ENCODE_SECTION(f, 1, data, overwrite);
      }
      EXPECT_EQ(file_content(f), join({kOneASection, kAbabSection, kEmptySection}));
      EXPECT_EQ(overwrite, 1);
    }
  }
}

// The file argument is checked separately from the compression, so a closed handle gives no error:
// the array still changes, the tables do not.
TEST_F(Sections, AClosedFileIsLeftAloneButTheArrayIsStillCompressed) {
  const float f = dat_with(kOneASection);
  KZC_CLOSE_FILE(f);
  EXPECT_EQ(KZD_SECTION_COUNT(f), 0);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 1), 0);
  ByteArray data = text_bytes("A");
  float overwrite = 0;
  KZD_ENCODE_SECTION(f, 0, data, overwrite);
  EXPECT_EQ(data, bytes({0x82, 0x00}));
  // Reads slot 0 of the tables directly, because the handle is closed; the slot keeps its old
  // length and bytes after closing, which makes an unwanted write visible.
  EXPECT_EQ(KZC_FILES[0].FLEN, 12u);
  for (long i = 0; i < 12; ++i) EXPECT_EQ(KZC_FILEDATA[0][i], kOneASection[i]) << i;
}

// Compression works in place on an array, so the source file must be packed from a copy of its
// bytes; comparing it afterwards shows that the copy was made.
TEST_F(Sections, EncodeFilePacksTheWholeSourceAndLeavesItAlone) {
  const float dat = dat_with(kOneASection);
  const float source = KZC_NEW_FILE("source.lvl");
  KZC_PUT_STRING(source, 0, "ABCABCABCA");
  KZD_ENCODE_FILE(dat, 1, source, 0);
  EXPECT_EQ(file_content(dat), join({kOneASection, kAbcSection}));
  EXPECT_EQ(file_content(source), text_bytes("ABCABCABCA"));
}

TEST_F(Sections, AFileThatWouldOutgrowAVirtualFileIsRefusedUnchanged) {
  // 21,839 one-byte sections and 6 empty ones: 262,134 bytes, room for exactly one more empty one.
  ByteArray full;
  for (int i = 0; i < 21839; ++i)
    full.vec().insert(full.vec().end(), kOneASection.vec().begin(), kOneASection.vec().end());
  for (int i = 0; i < 6; ++i)
    full.vec().insert(full.vec().end(), kEmptySection.vec().begin(), kEmptySection.vec().end());
  const float f = dat_with(full);
  // Adds 11 bytes to 262,134 and fills the store to its last byte, 262,145: a size equal to the
  // limit is accepted.
  encode(f, 21845, "", 0);
  ASSERT_EQ(KZC_FILES[0].FLEN, 262145u);
  const ByteArray before = file_content(f);

  const auto refused = ThrowsMessage<kz::LimitError>(AllOf(HasSubstr("\"test.dat\""), HasSubstr("262145")));
  ByteArray data = text_bytes("A");
  float overwrite = 0;
  // A new section for A would need 262,145 + 12 bytes. The refusal has to come before anything
  // moves, since the file is compared with its earlier content below.
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 21846, data, overwrite); }, refused);
  overwrite = 1;
  // A replacement is judged by the difference in size: 262,145 - 11 + 12 is one byte too many.
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 21845, data, overwrite); }, refused) << "12 bytes replacing 11";
  // A refused call hands the caller's array back uncompressed, so the same data can be used again
  // below.
  EXPECT_EQ(data, text_bytes("A"));
  EXPECT_EQ(file_content(f), before);

  // Replacing a section by one of the same size fits.
  KZD_ENCODE_SECTION(f, 0, data, overwrite);
  EXPECT_EQ(file_content(f), before);
}

// 65,536 is one more than the 16-bit UNPACKEDSIZE can hold. The zeros would pack into very little,
// so it is the unpacked length that is refused, and the section to be replaced must still be there
// afterwards.
TEST_F(Sections, AnInputTooLargeForASectionLeavesTheFileUnchanged) {
  const float f = dat_with(kOneASection);
  ByteArray data = kz::test::repeated(0, 65536);
  float overwrite = 1;
  EXPECT_THAT([&] { KZD_ENCODE_SECTION(f, 0, data, overwrite); },
              ThrowsMessage<kz::LimitError>(HasSubstr("65535")));
  EXPECT_EQ(file_content(f), kOneASection);
}

// The walk's view of every section and of the first fault, for files sound and damaged.
TEST_F(Sections, TheWalkGivesEveryPlaceAndTheFirstFault) {
  // Offsets and end describe what the counting routines see; sound is the number of sections
  // before the first fault. The two differ when a faulty section is still counted, as one reaching
  // past the end is. For a fault, left is the bytes from its offset to the end of the file, and
  // size is the SECTIONSIZE found there.
  struct Case {
    const char* name;
    ByteArray file;
    std::vector<long> offsets;  // every section the section routines count
    long end;
    long sound;
    kz::LayoutFault fault;
    long fault_offset, left, size;
  };
  using F = kz::LayoutFault;
  ByteArray past_end = join({kOneASection, kAbcSection});
  past_end.resize(27);
  // Eleven is the smallest valid size, ten header bytes and one data byte, as in the empty
  // section.
  ByteArray below_11 = kOneASection;
  below_11.vec()[9] = 5;  // SECTIONSIZE 5: the next header starts inside this one
  const Case cases[] = {
      {"empty file", ByteArray(), {}, 0, 0, F::none, 0, 0, 0},
      {"three sound sections",
       join({kOneASection, kAbcSection, kEmptySection}),
       {0, 12, 32},
       43,
       3,
       F::none,
       0,
       0,
       0},
      {"zero header after one section",
       join({kOneASection, ByteArray(10), kAbcSection}),
       {0},
       12,
       1,
       F::size_zero,
       12,
       30,
       0},
      {"last section past the end", past_end, {0, 12}, 32, 1, F::past_end, 12, 15, 20},
      // The bytes past the end read 0: SECTIONSIZE 0 ends the walk there.
      {"header cut short",
       join({kOneASection, bytes({0x05, 0x82, 0, 0})}),
       {0},
       12,
       1,
       F::header_cut,
       12,
       4,
       0},
      // The next header starts at 5 and takes 76 00 from the next section as its SECTIONSIZE.
      {"SECTIONSIZE below 11",
       join({below_11, kAbcSection}),
       {0, 5},
       5 + 0x7600,
       0,
       F::size_too_small,
       0,
       32,
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    const float f = dat_with(c.file);
    const kz::SectionWalk w = kz::walk_sections(f);
    std::vector<long> offsets;
    for (const kz::SectionPlace& s : w.sections) {
      EXPECT_EQ(s.index, static_cast<long>(offsets.size()));
      offsets.push_back(s.offset);
    }
    EXPECT_EQ(offsets, c.offsets);
    EXPECT_EQ(w.end, c.end);
    EXPECT_FALSE(w.beyond_store);
    EXPECT_EQ(w.sound, c.sound);
    EXPECT_EQ(w.fault, c.fault);
    // The place, the bytes left and the size mean something only together with a fault.
    if (c.fault != F::none) {
      EXPECT_EQ(w.fault_offset, c.fault_offset);
      EXPECT_EQ(w.left, c.left);
      EXPECT_EQ(w.size, c.size);
    }
    // The section routines see the same sections.
    EXPECT_EQ(KZD_SECTION_COUNT(f), static_cast<float>(c.offsets.size()));
    // Ties the walk to the index-based routines: a change to how one of them steps from header to
    // header has to be made in the other too.
    for (std::size_t i = 0; i < c.offsets.size(); ++i)
      EXPECT_EQ(KZD_SECTION_LOCATION(f, static_cast<float>(i)), c.offsets[i]);
    EXPECT_EQ(KZD_SECTION_LOCATION(f, static_cast<float>(c.offsets.size()) + 3), c.end);
  }
}

// Sections that end five bytes short of the end of the store, which the file fills: the header
// there would reach beyond the store. The walk reports it instead of throwing, and the section
// routines throw where they would read it.
TEST_F(Sections, AHeaderBeyondTheStoreEndsTheWalkAndThrowsInTheRoutines) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_PUT_BYTE(f, KZC_SLOT_CAPACITY - 1, 0);
  // Only SECTIONSIZE is set; the rest of each header is zero, which the walk accepts because it
  // judges layout, not content. Four times 65,535 ends at 262,140, five bytes before the end of
  // the store.
  for (float at : {0.0f, 65535.0f, 131070.0f, 196605.0f}) KZC_PUT_SHORT(f, at + 8, 65535);
  const kz::SectionWalk w = kz::walk_sections(f);
  EXPECT_TRUE(w.beyond_store);
  EXPECT_EQ(w.sections.size(), 4u);
  EXPECT_EQ(w.end, 262140);
  EXPECT_EQ(w.sound, 4);
  EXPECT_EQ(w.fault, kz::LayoutFault::header_cut);
  EXPECT_EQ(w.left, 5);
  EXPECT_EQ(KZD_SECTION_LOCATION(f, 4), 262140) << "the count's location reads no header there";
  // Finding index 5 needs the size of section 4, whose header lies partly outside the store; the
  // count has to read the same header to learn whether the walk goes on.
  expect_subscript_error([&] { KZD_SECTION_LOCATION(f, 5); });
  expect_subscript_error([&] { KZD_SECTION_COUNT(f); });
}

TEST_F(Sections, CheckingASectionComparesItsChecksumLastBitsAndDecode) {
  // Byte 1 is the stored checksum. The computed 0x76 equals the XOR of the ten data bytes of this
  // section, so the damaged header fields in the cases below leave the computed value unchanged.
  ByteArray bad_checksum = kAbcSection;
  bad_checksum.vec()[1] = 0x77;
  ByteArray bad_lastbits = kAbcSection;
  bad_lastbits.vec()[0] = 9;
  ByteArray bad_stream = kOneASection;
  bad_stream.vec()[5] = 2;  // UNPACKEDSIZE 2: the one raw byte leaves position 0 undecoded
  // UNPACKEDSIZE lowered: the decode ends before the stream does, and the bits after its last
  // token are counted (13 bits for no token; 80 - 13 after the one raw byte; 78 - 21 after the
  // raw run of 2).
  auto unpacked = [](ByteArray section, std::uint8_t size) {
    section.vec()[4] = 0;
    section.vec()[5] = size;
    return section;
  };
  struct Case {
    const char* name;
    ByteArray section;
    bool lastbits, checksum;
    int computed;
    bool undecodable;
    long past_end;
  };
  const Case cases[] = {
      {"sound", kAbcSection, false, false, 0x76, false, 0},
      {"sound, ending in a zero filler", kZerosSection, false, false, 0x25, false, 0},
      {"sound and empty", kEmptySection, false, false, 0x00, false, 0},
      {"checksum", bad_checksum, false, true, 0x76, false, 0},
      {"LASTBITS 9, not decoded", bad_lastbits, true, false, 0x76, false, 0},
      {"stream too short", bad_stream, false, false, 0x82, true, 0},
      {"UNPACKEDSIZE 0 over a stream of 13 bits", unpacked(kOneASection, 0), false, false, 0x82, false, 13},
      {"UNPACKEDSIZE 1 over 300 zeros", unpacked(kZerosSection, 1), false, false, 0x25, false, 67},
      {"UNPACKEDSIZE 2 over ABCABCABCA", unpacked(kAbcSection, 2), false, false, 0x76, false, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    // The section under test comes second, at offset 12, so a check that read from the start of
    // the file instead of from the given place would see the wrong one.
    const float f = dat_with(join({kOneASection, c.section}));
    const kz::SectionWalk w = kz::walk_sections(f);
    // None of the damage touches SECTIONSIZE, so the layout stays sound and these faults are found
    // only by check_section.
    ASSERT_EQ(w.sound, 2);
    for (bool decode : {false, true}) {
      // Without decode, only the header and checksum are compared; the stream faults must then
      // stay unset even for a section that has them.
      const kz::SectionFaults found = kz::check_section(f, w.sections[1], decode);
      EXPECT_EQ(found.lastbits_above_max, c.lastbits);
      EXPECT_EQ(found.checksum_differs, c.checksum);
      EXPECT_EQ(found.computed, c.computed);
      EXPECT_EQ(found.does_not_decode, decode && c.undecodable);
      EXPECT_EQ(found.bits_past_end, decode ? c.past_end : 0);
      EXPECT_EQ(found.any(), c.lastbits || c.checksum || (decode && (c.undecodable || c.past_end > 0)));
    }
    if (c.lastbits || c.undecodable) continue;
    // No case expects -5, so a result that was never written cannot pass. The section with the
    // wrong checksum is extracted as well: a differing checksum does not stop extraction.
    long past_end = -5;
    const float k = kz::extract_section_at(f, 12, &past_end);
    ASSERT_NE(k, -1);
    EXPECT_EQ(past_end, c.past_end);
    KZC_CLOSE_FILE(k);
  }
}

TEST_F(Sections, ExtractingAtAPlaceMatchesExtractingByIndex) {
  const float f = dat_with(join({kOneASection, kAbcSection}));
  const float k = kz::extract_section_at(f, 12);
  EXPECT_EQ(kz::disk_name(k), "t1");
  EXPECT_EQ(file_content(k), text_bytes("ABCABCABCA"));
  const float by_index = KZD_EXTRACT_SECTION(f, 1);
  EXPECT_EQ(file_content(by_index), file_content(k));
  while (KZC_FREEFILE() != -1) KZC_NEW_FILE("filler");
  // With every file slot taken there is nowhere to extract to, and the result is -1, not an
  // exception.
  EXPECT_EQ(kz::extract_section_at(f, 12), -1);
}

// Appending at a running end writes what KZD_ENCODE_FILE at the count writes, refusals included.
TEST_F(Sections, AppendingAtTheRunningEndWritesWhatEncodingAtTheCountWrites) {
  const float by_index = KZC_NEW_FILE("by_index.dat");
  const float appended = KZC_NEW_FILE("appended.dat");
  const float source = KZC_NEW_FILE("source.lvl");
  // The caller keeps the end between calls: append_file_section writes there and moves it on,
  // which avoids walking all the sections to find the count each time.
  float end = 0;
  for (const char* text : {"ABCABCABCA", "", "A", "ABABABAB"}) {
    // Closing and reopening empties the source but must give the same handle back; otherwise the
    // empty text would be packed with the ten bytes of the text before it.
    KZC_CLOSE_FILE(source);
    ASSERT_EQ(KZC_NEW_FILE("source.lvl"), source);
    KZC_PUT_STRING(source, 0, text);
    KZD_ENCODE_FILE(by_index, KZD_SECTION_COUNT(by_index), source, 0);
    kz::append_file_section(appended, end, source);
    EXPECT_EQ(end, KZC_FILES[static_cast<long>(appended)].FLEN);
  }
  EXPECT_EQ(file_content(appended), file_content(by_index));
  EXPECT_EQ(file_content(appended), join({kAbcSection, kEmptySection, kOneASection, kAbabSection}));

  // A file of 262,134 bytes has room for one empty section more, not for ABABABAB (17 bytes).
  ByteArray full;
  for (int i = 0; i < 21845; ++i)
    full.vec().insert(full.vec().end(), (i < 21839 ? kOneASection : kEmptySection).vec().begin(),
                      (i < 21839 ? kOneASection : kEmptySection).vec().end());
  ASSERT_EQ(full.size(), 262134u);
  KZC_CLOSE_FILE(appended);
  const float big = dat_with(full);
  float big_end = 262134;
  // The source still holds ABABABAB from the last round, so the file would reach 262,134 + 17 =
  // 262,151 bytes, the number the message must name.
  EXPECT_THAT([&] { kz::append_file_section(big, big_end, source); },
              ThrowsMessage<kz::LimitError>(AllOf(HasSubstr("\"test.dat\""), HasSubstr("262151"))));
  // The end moves only after a successful append, so the caller can go on with the same value
  // after a refusal.
  EXPECT_EQ(big_end, 262134);
  EXPECT_EQ(file_content(big), full);
}

}  // namespace
