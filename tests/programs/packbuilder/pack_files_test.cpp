// The pack builder run end to end on real level files: the DAT files it writes, compared byte for
// byte with sections built here from the plain compressor, and the levels it refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kz/container/compressor.h"
#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kz::test::level_bytes;
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::read_text;
using kz::test::write_file;
using ::testing::AllOf;
using ::testing::HasSubstr;
using PackFiles = kz::test::FreshState;

// The section the builder must write for these level bytes: header high byte first, then data.
Bytes section_of(const Bytes& level) {
  // compress_plain works on this copy: after the call `data` holds the packed bytes that follow
  // the header, and `h` the sizes and checksum that go into it.
  kz::ByteArray data(std::vector<std::uint8_t>(level.begin(), level.end()));
  kz::BitArray stream;
  KZD_SECTIONHEADER h{};
  kz::compress_plain(data, stream, h);
  // The ten header bytes are laid out by hand so that the expected order does not depend on the
  // builder's own writer or on the host's byte order. An UNPACKEDSIZE of 3000 (0x0BB8) gives 0x0B
  // at offset 4 and 0xB8 at offset 5.
  Bytes out = {h.LASTBITS,
               h.CHECKSUM,
               0,
               0,
               static_cast<unsigned char>(h.UNPACKEDSIZE >> 8),
               static_cast<unsigned char>(h.UNPACKEDSIZE & 0xFF),
               0,
               0,
               static_cast<unsigned char>(h.SECTIONSIZE >> 8),
               static_cast<unsigned char>(h.SECTIONSIZE & 0xFF)};
  // Growing `out` first keeps the header and gives std::copy room to write; without it the copy
  // would run past the end.
  out.resize(10 + data.size());
  std::copy(data.vec().begin(), data.vec().end(), out.begin() + 10);
  return out;
}

// Sections stand back to back in a DAT file, with nothing between them, so the order of `parts`
// matters.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST_F(PackFiles, TheWorkedRunWritesTheSectionsOfItsLevelFiles) {
  const Bytes l0101 = level_bytes(101, 0);
  const Bytes l0102 = level_bytes(102, 2, 3000);
  const Bytes l0201 = level_bytes(201, 0, 700);
  // Only the stand-by level has style 1. The report's 0 for that style therefore shows that a
  // level packed in place of a missing one is not counted.
  const Bytes l0000 = level_bytes(0, 1, 1500);
  write_file("0101.lvl", l0101);
  write_file("0102.lvl", l0102);
  write_file("0201.lvl", l0201);
  write_file("0000.lvl", l0000);

  const fs::path transcript = fs::path(KZ_TEST_TRANSCRIPTS) / "worked_example";
  const auto result = packbuilder({}, read_text(transcript.string() + ".in"));
  EXPECT_EQ(result.out, read_text(transcript.string() + ".out"));  // report: 2, 0, 1
  EXPECT_EQ(result.err,
            "packbuilder: warning: 0103.lvl is missing; the stand-by level 0000.lvl is packed in its "
            "place\n");
  EXPECT_EQ(result.exit_code, 0);

  EXPECT_EQ(read_file("PACK000.dat"), join({section_of(l0101), section_of(l0102)}));
  // PACK000.dat shows that two levels fit in a DAT file, yet 0201.lvl is not added here: a new
  // rank starts a new DAT file.
  EXPECT_EQ(read_file("PACK001.dat"), section_of(l0000));  // 0103.lvl is missing
  EXPECT_EQ(read_file("PACK002.dat"), section_of(l0201));
  EXPECT_EQ(read_file("0101.lvl"), l0101) << "level files are only read";
}

TEST_F(PackFiles, AMissingStandByLevelIsPackedAsTheEmptySectionAndLeftUnmade) {
  const Bytes l0101 = level_bytes(1, 0);
  write_file("0101.lvl", l0101);
  const auto result = packbuilder({}, "E\n1\n2\n2\n1\n");  // 0102.lvl missing
  EXPECT_EQ(result.exit_code, 0);
  // The empty section is 11 bytes: UNPACKEDSIZE 0, SECTIONSIZE 0x000B, which counts the ten header
  // bytes too, and one data byte.
  EXPECT_EQ(read_file("E000.dat"), join({section_of(l0101), Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0B, 0x00}}));
  EXPECT_FALSE(fs::exists("0000.lvl"));
}

TEST_F(PackFiles, AStyleWithoutACounterIsReportedAndTheLevelStillPacked) {
  const Bytes l0101 = level_bytes(1, 5);
  write_file("0101.lvl", l0101);
  // The last answer, 3, gives counters for styles 0 to 2, so style 5 has none.
  const auto result = packbuilder({}, "S\n1\n1\n1\n3\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_THAT(result.err, AllOf(HasSubstr("0101.lvl"), HasSubstr("style 5")));
  EXPECT_EQ(read_file("S000.dat"), section_of(l0101));
}

TEST_F(PackFiles, ALevelThatCannotBePackedEndsTheRunKeepingSavedDatFiles) {
  struct Case {
    const char* name;
    std::size_t size;
    const char* limit;
  };
  const Case cases[] = {
      {"larger than a section unpacks to", 65536, "65535"},
      {"larger than a virtual file", 262146, "262145"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the previous case would blur this one: an old P000.dat could pass the check
    // below without being written again.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove(entry.path());
    const Bytes first = level_bytes(1, 0);
    write_file("0101.lvl", first);
    // Each size is one byte over its limit. The zeros also make the style byte 0, which has a
    // counter, so no style warning adds a line to standard error.
    write_file("0102.lvl", Bytes(c.size, 0));
    // With one level per DAT file, P000.dat is complete before 0102.lvl is reached.
    const auto result = packbuilder({}, "P\n1\n2\n1\n1\n");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_THAT(result.err, AllOf(HasSubstr("0102.lvl"), HasSubstr(c.limit)));
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(read_file("P000.dat"), section_of(first));
    EXPECT_FALSE(fs::exists("P001.dat"));
  }
}

}  // namespace
