// The built dattool run end to end: what it prints, how it exits and the files it leaves.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kz/core/version.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/run_program.h"
#include "support/worked_sections.h"

namespace {

namespace fs = std::filesystem;
using kz::test::dattool;
using kz::test::files_in;
using kz::test::from;
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using Bytes = std::vector<unsigned char>;
using Dattool = kz::test::FreshState;

// Appends the parts in the order given. An empty part adds nothing, and the same part may appear
// twice, as kAbcSection does in one of the index cases.
Bytes joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Four small files.
const Bytes kNothing = {};
const Bytes kA = {0x41};
// ABC three times and one more A: ten bytes with a period of three.
const Bytes kAbc = {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41};
// Parentheses make this 300 zero bytes; braces would be read as a list of two elements.
const Bytes kZeros(300, 0);
// Their sections, worked out by hand (tests/support/worked_sections.h).
const Bytes kNothingSection = from(kz::test::kEmptySection);
// Twelve bytes, a 10-byte header and two of data. Globals of one file are initialised from top to
// bottom, so the sections must stay above kFourSections, which joins them.
const Bytes kASection = from(kz::test::kOneASection);
const Bytes kAbcSection = from(kz::test::kAbcSection);
// 21 bytes for 300 zeros. With the 11, 12 and 20 bytes of the sections before it, that gives the
// total of 64.
const Bytes kZerosSection = from(kz::test::kZerosSection);
// Sections at offsets 0, 11, 23 and 43; 64 bytes in all.
const Bytes kFourSections = joined({kNothingSection, kASection, kAbcSection, kZerosSection});

// The inputs of kFourSections under names of their own. Packed in this order they must give
// exactly those bytes.
void write_four_files() {
  write_file("nothing.bin", kNothing);
  write_file("a.bin", kA);
  write_file("abc.bin", kAbc);
  write_file("zeros.bin", kZeros);
}

// The verdict of a run on a damaged file: exit 1, a message naming the file, no crash and no
// sanitizer report (those would show on standard error).
void expect_refused(const RunResult& r, const std::string& file) {
  // A damaged file is exit 1; exit 2 is kept for mistakes on the command line.
  EXPECT_EQ(r.exit_code, 1);
  // A nonzero signal would mean that the program was killed and did not end by itself.
  EXPECT_EQ(r.signal, 0);
  EXPECT_THAT(r.err, StartsWith("dattool: " + file));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("Sanitizer")));
  // UndefinedBehaviorSanitizer words its reports this way, without the word looked for above.
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("runtime error")));
}

TEST_F(Dattool, PackWritesTheSectionsByteForByte) {
  write_four_files();
  // The order of the arguments is the order of the sections: nothing.bin becomes section 0 and
  // zeros.bin section 3.
  const RunResult r = dattool({"pack", "OUT.dat", "nothing.bin", "a.bin", "abc.bin", "zeros.bin"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "OUT.dat: 4 sections, 64 bytes\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file("OUT.dat"), kFourSections);
}

TEST_F(Dattool, ListPrintsOneLinePerSectionAndTheTotals) {
  write_file("four.dat", kFourSections);
  // Each offset is the sum of the sizes before it: 0, 11, 11 + 12 = 23 and 23 + 20 = 43. The ratio
  // is 311 / 64 = 4.859, printed as 4.86.
  const RunResult r = dattool({"list", "four.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // 311 unpacked bytes over 64 packed ones.
  EXPECT_EQ(r.out,
            "index  offset   size  unpacked  checksum\n"
            "    0       0     11         0  ok\n"
            "    1      11     12         1  ok\n"
            "    2      23     20        10  ok\n"
            "    3      43     21       300  ok\n"
            "total: 4 sections, 64 packed bytes, 311 unpacked bytes, ratio 4.86\n");
}

TEST_F(Dattool, PackThenTestAndExtractGiveBackTheFilesByteForByte) {
  write_four_files();
  // Bytes with little to copy, against the few symbols of the level below, so that both raw runs
  // and copies pass through packing and unpacking.
  const Bytes noise = from(kz::test::noise(7, 3000));
  const Bytes level = from(kz::test::noise(8, 2048, 4));  // few symbols: many copies
  write_file("noise.bin", noise);
  write_file("level.bin", level);
  const std::vector<std::string> inputs = {"nothing.bin", "a.bin",     "abc.bin",
                                           "zeros.bin",   "noise.bin", "level.bin"};
  std::vector<std::string> pack = {"pack", "P.dat"};
  pack.insert(pack.end(), inputs.begin(), inputs.end());
  // ASSERT stops the test here, since the checks below mean nothing without P.dat.
  ASSERT_EQ(dattool(pack).exit_code, 0);

  RunResult r = dattool({"test", "P.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "P.dat: ok, 6 sections\n");
  EXPECT_EQ(r.err, "");

  r = dattool({"extract", "P.dat", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "out/000.bin 0\nout/001.bin 1\nout/002.bin 10\nout/003.bin 300\n"
            "out/004.bin 3000\nout/005.bin 2048\n");
  // "out/00" plus one digit names the file only for indexes below ten, so a longer list of inputs
  // needs wider padding here.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i]);
    EXPECT_EQ(read_file("out/00" + std::to_string(i) + ".bin"), read_file(inputs[i]));
  }
}

TEST_F(Dattool, ExtractNamesFilesByIndexAndOverwritesOnlyWithForce) {
  write_file("four.dat", kFourSections);
  // The directory is made, parents included; the suffix replaces .bin.
  RunResult r = dattool({"extract", "--suffix", ".lvl", "four.dat", "deep/levels"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(files_in("deep/levels"), (std::vector<std::string>{"000.lvl", "001.lvl", "002.lvl", "003.lvl"}));

  // One existing name refuses the whole extraction: nothing is written, nothing is lost.
  write_file("deep/levels/002.lvl", {1, 2, 3});
  // 000.lvl comes before the first name that exists. A program that checked each name only as it
  // wrote would have made this file again before it met 001.lvl.
  fs::remove("deep/levels/000.lvl");
  // The option stands after the operands and uses "=", unlike the first call. Both spellings must
  // lead to the same names.
  r = dattool({"extract", "four.dat", "deep/levels", "--suffix=.lvl"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "dattool: deep/levels/001.lvl: exists; nothing extracted (--force overwrites)\n");
  // These three bytes differ from what section 2 holds, so an overwrite would show.
  EXPECT_EQ(read_file("deep/levels/002.lvl"), (Bytes{1, 2, 3}));
  EXPECT_FALSE(fs::exists("deep/levels/000.lvl"));

  // With --force, the 002.lvl that was replaced and the 000.lvl that was removed both come back
  // with the contents of their sections.
  r = dattool({"extract", "--force", "--suffix", ".lvl", "four.dat", "deep/levels"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(read_file("deep/levels/002.lvl"), kAbc);
  EXPECT_EQ(read_file("deep/levels/000.lvl"), kNothing);

  // A regular file where the directory should be: the run must end with a message and not write
  // beside it.
  write_file("plain", {});
  r = dattool({"extract", "four.dat", "plain"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "dattool: plain: cannot make the directory: Not a directory\n");
}

TEST_F(Dattool, ExtractWritesEveryDigitFrom1000On) {
  write_file("empty.lvl", {});
  std::vector<std::string> pack = {"pack", "many.dat"};
  // Adds the same name 1001 times, which gives the indexes 0 to 1000, the last being the first
  // with four digits.
  pack.insert(pack.end(), 1001, "empty.lvl");
  ASSERT_EQ(dattool(pack).exit_code, 0);
  ASSERT_EQ(dattool({"extract", "many.dat", "out"}).exit_code, 0);
  const std::vector<std::string> names = files_in("out");
  ASSERT_EQ(names.size(), 1001u);
  EXPECT_EQ(names.front(), "000.bin");
  // Sorted by name, 1000.bin stands between 100.bin and 101.bin, so the last entry of the list
  // would not show it. Both sides of the step to four digits are therefore looked up directly.
  EXPECT_TRUE(fs::exists("out/999.bin"));
  EXPECT_TRUE(fs::exists("out/1000.bin"));
}

TEST_F(Dattool, PackAgreesWithThePackBuilder) {
  // Three levels of rank 1, style byte 0, in one DAT file of one style.
  const std::vector<std::string> levels = {"0101.lvl", "0102.lvl", "0103.lvl"};
  for (std::size_t i = 0; i < levels.size(); ++i) {
    // Seeds 20 to 22 and lengths of 1500, 1700 and 1900 bytes, so the three levels differ and a
    // swapped order would change the DAT file.
    Bytes level = from(kz::test::noise(static_cast<std::uint32_t>(20 + i), 1500 + 200 * i, 8));
    // The noise leaves an arbitrary value in the style byte. Zero in each level puts all three
    // into the same DAT file, P000.dat.
    level[27] = 0;
    write_file(levels[i], level);
  }
  // The second argument holds the answers to the program's dialogue, one a line. The first, P, is
  // the start of the name of the file it writes.
  const RunResult built = packbuilder({}, "P\n1\n3\n-1\n1\n");
  ASSERT_EQ(built.exit_code, 0) << built.err;
  const RunResult packed = dattool({"pack", "D.dat", levels[0], levels[1], levels[2]});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  EXPECT_EQ(read_file("D.dat"), read_file("P000.dat"));
  // Three section headers alone take 30 bytes, so a larger file shows that the equality above
  // compared real data.
  EXPECT_GT(fs::file_size("D.dat"), 30u);
}

TEST_F(Dattool, EditsGiveTheBytesOfThePackRebuiltFromTheEditedList) {
  for (const char* name : {"A", "B", "C", "N"}) {
    // The letter sets both seed and length: A is 65 and gives 850 bytes, B 860, C 870 and N 980.
    // No two files are alike, so a section in the wrong place changes the result.
    write_file(name, from(kz::test::noise(static_cast<std::uint32_t>(name[0]), 200 + 10 * name[0], 16)));
  }
  struct Case {
    std::vector<std::string> edit;  // after "X.dat"
    // The files the pack should hold after the edit, in order; packing them afresh gives the
    // expected bytes.
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {{"replace", "0", "N"}, {"N", "B", "C"}},
      {{"replace", "2", "N"}, {"A", "B", "N"}},
      {{"insert", "0", "N"}, {"N", "A", "B", "C"}},
      {{"insert", "1", "N"}, {"A", "N", "B", "C"}},
      {{"insert", "3", "N"}, {"A", "B", "C", "N"}},
      {{"delete", "0"}, {"B", "C"}},
      {{"delete", "1"}, {"A", "C"}},
      {{"delete", "2"}, {"A", "B"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit[0] + " " + c.edit[1]);
    // --force because X.dat is still there, edited, from the case before. Each case must start
    // from A, B, C.
    ASSERT_EQ(dattool({"pack", "--force", "X.dat", "A", "B", "C"}).exit_code, 0);
    std::vector<std::string> edit = {c.edit[0], "X.dat"};
    // Puts the rest of the case after the file name: {"insert", "1", "N"} becomes insert X.dat 1
    // N.
    edit.insert(edit.end(), c.edit.begin() + 1, c.edit.end());
    const RunResult r = dattool(edit);
    std::vector<std::string> rebuild = {"pack", "--force", "R.dat"};
    rebuild.insert(rebuild.end(), c.files.begin(), c.files.end());
    ASSERT_EQ(dattool(rebuild).exit_code, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // The size comes from the rebuilt R.dat, so this check has to follow the rebuild. The plural
    // is right for each case, as two to four sections remain.
    EXPECT_EQ(r.out, "X.dat: " + std::to_string(c.files.size()) + " sections, " +
                         std::to_string(fs::file_size("R.dat")) + " bytes\n");
    EXPECT_EQ(read_file("X.dat"), read_file("R.dat"));
  }
}

TEST_F(Dattool, RefusedEditsLeaveTheFileAsItWas) {
  write_file("N", kAbc);
  write_file("four.dat", kFourSections);
  write_file("empty.dat", {});
  Bytes cut = kFourSections;
  // Section 3 runs from 43 to 64, so 60 bytes leave 17 of its 21. Inserting at 0 does not touch
  // that section and is refused all the same.
  cut.resize(60);
  write_file("cut.dat", cut);
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // insert accepts one index more than replace and delete, since the count itself means the end:
  // with four sections 4 is allowed and 5 is not. Messages repeat the index as typed, "00"
  // included, and a number too large for 32 bits appears whole.
  const Case cases[] = {
      {{"replace", "four.dat", "4", "N"},
       "dattool: four.dat: INDEX 4 is outside 0 to 3 (4 sections); not changed\n"},
      {{"insert", "four.dat", "5", "N"},
       "dattool: four.dat: INDEX 5 is outside 0 to 4 (4 sections); not changed\n"},
      {{"delete", "four.dat", "4"},
       "dattool: four.dat: INDEX 4 is outside 0 to 3 (4 sections); not changed\n"},
      {{"delete", "four.dat", "12345678901234"},
       "dattool: four.dat: INDEX 12345678901234 is outside 0 to 3 (4 sections); not changed\n"},
      {{"replace", "four.dat", "1", "missing"},
       "dattool: cannot open \"missing\": No such file or directory\n"},
      {{"replace", "empty.dat", "0", "N"},
       "dattool: empty.dat: INDEX 0: the file holds no section; not changed\n"},
      {{"delete", "empty.dat", "00"},
       "dattool: empty.dat: INDEX 00: the file holds no section; not changed\n"},
      {{"insert", "cut.dat", "0", "N"},
       "dattool: cut.dat: section 3 at offset 43: SECTIONSIZE 21 reaches past the end of the file "
       "(17 bytes left); not changed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args[2]);
    // Read again for each case, because the cases edit different files.
    const Bytes before = read_file(c.args[1]);
    const RunResult r = dattool(c.args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file(c.args[1]), before);
  }
}

// A FILE is read with one open; only one that cannot be read as a regular file is looked at again,
// to say why, so every kind of refusal is worded here.
TEST_F(Dattool, PackWritesNothingUnlessEveryFileIsPacked) {
  write_four_files();
  // Three bytes that no pack would write, so that a change to the output file shows.
  write_file("OUT.dat", {9, 9, 9});
  write_file("big.bin", Bytes(70000, 1));
  // One byte over the limit of 262145.
  write_file("huge.bin", Bytes(262146, 1));
  struct Case {
    const char* file;
    // Only the start of the message; for big.bin the rest is left open.
    const char* err;
  };
  // A vector and not an array, because the cases that need links and FIFOs are added below.
  std::vector<Case> cases = {
      {"missing.bin", "dattool: cannot open \"missing.bin\": No such file or directory\n"},
      {"big.bin", "dattool: big.bin: "},  // more than a section's 65535 unpacked bytes
      {"huge.bin", "dattool: \"huge.bin\" is 262146 bytes; a virtual file holds at most 262145 bytes\n"},
      {".", "dattool: cannot read \".\": a directory, not a regular file\n"},
  };
#ifndef _WIN32
  // The link exists but its target does not, so the message is that of a missing file, under the
  // name of the link.
  fs::create_symlink("gone.bin", "dangling.bin");
  // An ordinary open of a FIFO for reading waits until something opens it for writing. Nothing
  // here does, so a program that waited would hang on this case.
  ASSERT_EQ(::mkfifo("pipe.bin", 0644), 0);
  cases.push_back({"dangling.bin", "dattool: cannot open \"dangling.bin\": No such file or directory\n"});
  cases.push_back({"a.bin/inside", "dattool: cannot open \"a.bin/inside\": Not a directory\n"});
  cases.push_back({"pipe.bin", "dattool: cannot read \"pipe.bin\": a FIFO, not a regular file\n"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // a.bin can be packed and comes first, so the fault is met after some work is done. --force
    // keeps the existing OUT.dat from being the reason for the refusal.
    const RunResult r = dattool({"pack", "--force", "OUT.dat", "a.bin", c.file});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.err));
    EXPECT_EQ(read_file("OUT.dat"), (Bytes{9, 9, 9}));
  }
}

TEST_F(Dattool, DamagedFilesAreNamedByFileAndSectionAndNeverCrash) {
  struct Case {
    const char* name;
    // 64 keeps the whole file. 53 ends right after the 10-byte header of section 3, which starts
    // at 43.
    std::size_t keep;                                        // bytes of kFourSections kept
    // Offsets count from the start of the file. SECTIONSIZE is the last two bytes of a header,
    // high byte first, so its low byte is at 9, 11 + 9 = 20 and 43 + 9 = 52. In section 2, at 23,
    // LASTBITS is at 23, the low byte of UNPACKEDSIZE at 28 and the first data byte at 33.
    std::vector<std::pair<std::size_t, unsigned char>> set;  // then these bytes changed
    // What test prints after the file name. The total counts the sections up to the one where a
    // bad size ends the walk, so a zero size in section 1 gives "1 of 2".
    std::string test_out;
    std::string test_err;  // after "dattool: <name>: "
  };
  const Case cases[] = {
      {"flipped",
       64,
       {{33, 0x83}},
       "damaged, 1 of 4 sections",
       "section 2: CHECKSUM 118 stored, the data gives 119"},
      {"truncated",
       60,
       {},
       "damaged, 1 of 4 sections",
       "section 3 at offset 43: SECTIONSIZE 21 reaches past the end of the file (17 bytes left)"},
      {"cut_header",
       48,
       {},
       "damaged, 1 of 4 sections",
       "section 3 at offset 43: the file ends 5 bytes into the 10-byte section header"},
      {"size_zero",
       64,
       {{20, 0}},
       "damaged, 1 of 2 sections",
       "section 1 at offset 11: SECTIONSIZE 0 ends the sections, yet 53 bytes of the file remain"},
      {"size_past_end",
       64,
       {{9, 200}},
       "damaged, 1 of 1 section",
       "section 0 at offset 0: SECTIONSIZE 200 reaches past the end of the file (64 bytes left)"},
      {"size_small",
       64,
       {{9, 5}},
       "damaged, 1 of 1 section",
       "section 0 at offset 0: SECTIONSIZE 5 is below 11 (10 header bytes and at least one data "
       "byte)"},
      // A whole header is left, its 10 bytes the last of the file: the fault is its SECTIONSIZE,
      // not a cut header.
      {"ten_left_size_zero",
       53,
       {{51, 0}, {52, 0}},
       "damaged, 1 of 4 sections",
       "section 3 at offset 43: SECTIONSIZE 0 ends the sections, yet 10 bytes of the file remain"},
      {"ten_left_size_small",
       53,
       {{52, 5}},
       "damaged, 1 of 4 sections",
       "section 3 at offset 43: SECTIONSIZE 5 is below 11 (10 header bytes and at least one data "
       "byte)"},
      {"ten_left_size_past_end",
       53,
       {{52, 20}},
       "damaged, 1 of 4 sections",
       "section 3 at offset 43: SECTIONSIZE 20 reaches past the end of the file (10 bytes left)"},
      {"lastbits", 64, {{23, 9}}, "damaged, 1 of 4 sections", "section 2: LASTBITS 9 is above 7"},
      // The stream of ABCABCABCA ends after 10 bytes; asking 40 reads past its end.
      {"unpacked",
       64,
       {{28, 40}},
       "damaged, 1 of 4 sections",
       "section 2: the stream does not decode into its 40 bytes (a token reads past the end of "
       "the stream or copies from outside the output)"},
      // UNPACKEDSIZE 0 over the stream of ABCABCABCA: it decodes to nothing, its 78 bits unread.
      {"unpacked_zero",
       64,
       {{28, 0}},
       "damaged, 1 of 4 sections",
       "section 2: the stream holds 78 bits past its last token: its 0 bytes (UNPACKEDSIZE) are "
       "decoded before its data ends"},
      // UNPACKEDSIZE 2: the first raw run fills it, and 57 bits remain.
      {"unpacked_short",
       64,
       {{28, 2}},
       "damaged, 1 of 4 sections",
       "section 2: the stream holds 57 bits past its last token: its 2 bytes (UNPACKEDSIZE) are "
       "decoded before its data ends"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".dat";
    Bytes bytes(kFourSections.begin(), kFourSections.begin() + static_cast<long>(c.keep));
    // Applied after the cut and without a range check, so an offset in a case must be below its
    // keep.
    for (const auto& [at, value] : c.set) bytes[at] = value;
    write_file(file, bytes);

    RunResult r = dattool({"test", file});
    expect_refused(r, file);
    // The verdict goes to standard output and the reason to standard error, so each is compared
    // whole on its own.
    EXPECT_EQ(r.out, file + ": " + c.test_out + "\n");
    EXPECT_EQ(r.err, "dattool: " + file + ": " + c.test_err + "\n");

    // list reads headers and data bytes but decodes nothing.
    const bool decode_fault = std::string(c.name).starts_with("unpacked");
    r = dattool({"list", file});
    // In the three cases whose names start with "unpacked" the header and checksum still pass, so
    // list succeeds. The other cases fail there too, the flipped data byte by its checksum.
    if (decode_fault) {
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(r.err, "");
    } else {
      expect_refused(r, file);
    }

    // The sound sections are still extracted.
    const fs::path dir = std::string("out_") + c.name;
    r = dattool({"extract", file, dir.string()});
    expect_refused(r, file);
    // In these cases section 2 is damaged but its SECTIONSIZE is not, so section 3 can still be
    // found. 002.bin is missing and 003.bin keeps its number.
    if (std::string(c.name) == "flipped" || decode_fault) {
      EXPECT_EQ(files_in(dir), (std::vector<std::string>{"000.bin", "001.bin", "003.bin"}));
      EXPECT_EQ(read_file(dir / "003.bin"), kZeros);
    }
    // cat of the damaged section writes nothing; of a sound one, its bytes.
    if (decode_fault) {
      // Standard output must stay empty here: bytes decoded before the fault was met would look
      // like a short but good section.
      r = dattool({"cat", file, "2"});
      expect_refused(r, file);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "dattool: " + file + ": " + c.test_err + "; nothing written\n");
      r = dattool({"cat", file, "3"});
      EXPECT_EQ(r.exit_code, 0);
      // Built from iterators, so the string holds all 300 zero bytes and the comparison covers the
      // length as well.
      EXPECT_EQ(r.out, std::string(kZeros.begin(), kZeros.end()));
    }
  }
}

TEST_F(Dattool, FilesThatAreNoDatFilesAreRefusedByEveryVerb) {
  // One byte too long. The size is refused before the contents matter, so the message names no
  // section.
  write_file("huge.dat", Bytes(262146, 0));
  struct Case {
    const char* file;
    const char* err;
  };
  const Case cases[] = {
      {"huge.dat", "dattool: \"huge.dat\" is 262146 bytes; a virtual file holds at most 262145 bytes\n"},
      {"none.dat", "dattool: cannot open \"none.dat\": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The first list spells out its type because the loop takes the element type from it; the bare
    // braces after it have none of their own.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"list", c.file},
                                                 {"test", c.file},
                                                 {"extract", c.file, "out"},
                                                 {"delete", c.file, "0"}}) {
      SCOPED_TRACE(args[0]);
      const RunResult r = dattool(args);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
    }
  }
  // delete writes its file back after an edit, so a failed open must not leave a new file of that
  // name.
  EXPECT_FALSE(fs::exists("none.dat"));
}

TEST_F(Dattool, AnEmptyFileIsADatFileOfNoSection) {
  write_file("E000.dat", kNothing);

  RunResult r = dattool({"list", "E000.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  // Nothing divided by nothing is printed as 0.00.
  EXPECT_EQ(r.out, "total: 0 sections, 0 packed bytes, 0 unpacked bytes, ratio 0.00\n");
  r = dattool({"test", "E000.dat"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "E000.dat: ok, 0 sections\n");
  r = dattool({"extract", "E000.dat", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(files_in("out").empty());

  // Sections go in and come out again down to none.
  write_file("abc.bin", kAbc);
  // With no section, 0 is the one index insert accepts, whereas replace and delete have none. The
  // count is worded in the singular for one section.
  r = dattool({"insert", "E000.dat", "0", "abc.bin"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "E000.dat: 1 section, 20 bytes\n");
  // The first section of a file is the same bytes as that section packed by hand: an inserted
  // section brings no header for the file itself.
  EXPECT_EQ(read_file("E000.dat"), kAbcSection);
  r = dattool({"delete", "E000.dat", "0"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "E000.dat: 0 sections, 0 bytes\n");
  EXPECT_EQ(read_file("E000.dat"), kNothing);
}

TEST_F(Dattool, AnIndexWithLeadingZerosIsTheNumberItsDigitsSpell) {
  write_file("abc.bin", kAbc);
  struct Case {
    std::vector<std::string> args;
    Bytes after;
  };
  // The indexes have 11, 21 and 13 digits and mean 1, 3 and 4. A limit on the number of digits
  // would refuse them, and 21 digits are more than any 64-bit number has. The last one equals the
  // count, so the section is appended.
  const Case cases[] = {
      {{"delete", "four.dat", "00000000001"}, joined({kNothingSection, kAbcSection, kZerosSection})},
      {{"replace", "four.dat", "000000000000000000003", "abc.bin"},
       joined({kNothingSection, kASection, kAbcSection, kAbcSection})},
      {{"insert", "four.dat", "0000000000004", "abc.bin"}, joined({kFourSections, kAbcSection})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    // Written anew for each case, as the edit before has changed it.
    write_file("four.dat", kFourSections);
    const RunResult r = dattool(c.args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("four.dat"), c.after);
  }
}

TEST_F(Dattool, TestChecksEveryFileAndExitsOneIfAnyIsDamaged) {
  write_file("good.dat", kFourSections);
  Bytes flipped = kFourSections;
  // The first data byte of section 2, at 23 + 10. The checksum of the data then comes to 119
  // against the stored 118.
  flipped[33] = 0x83;
  write_file("bad.dat", flipped);
  // The missing and the damaged file stand between two good ones, so the second good.dat shows
  // that the run goes on after both kinds of failure and still ends with 1.
  const RunResult r = dattool({"test", "good.dat", "missing.dat", "bad.dat", "good.dat"});
  EXPECT_EQ(r.exit_code, 1);
  // missing.dat has no line here: a file that cannot be opened gets a message on standard error
  // but no verdict.
  EXPECT_EQ(r.out, "good.dat: ok, 4 sections\nbad.dat: damaged, 1 of 4 sections\ngood.dat: ok, 4 sections\n");
  EXPECT_EQ(r.err,
            "dattool: cannot open \"missing.dat\": No such file or directory\n"
            "dattool: bad.dat: section 2: CHECKSUM 118 stored, the data gives 119\n");
}

TEST_F(Dattool, CommandLineMistakesExitTwoWithAUsageLine) {
  // Printed while no known verb has been given. Once the verb is known, the usage line is that of
  // the verb.
  const std::string tool_usage = "usage: dattool VERB ARGS...  (dattool --help lists the verbs)\n";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // No a.dat exists in this test, yet these cases exit 2 and not 1, so the arguments are checked
  // before the file is opened. "-1" passes the parser as an operand and is refused only when it is
  // read as an INDEX.
  const Case cases[] = {
      {{}, "dattool: no verb given\n" + tool_usage},
      {{"frob"}, "dattool: unknown verb \"frob\"\n" + tool_usage},
      {{"--frob"}, "dattool: unknown option --frob\n" + tool_usage},
      {{"list"}, "dattool: too few arguments\nusage: dattool list [--json] DAT...\n"},
      {{"cat", "a.dat", "1", "2"}, "dattool: too many arguments\nusage: dattool cat DAT INDEX\n"},
      {{"pack", "OUT.dat"}, "dattool: too few arguments\nusage: dattool pack [--force] OUT.dat FILE...\n"},
      {{"list", "--force", "a.dat"},
       "dattool: unknown option --force\nusage: dattool list [--json] DAT...\n"},
      {{"delete", "a.dat", "x"},
       "dattool: INDEX must be a section number (0, 1, 2, ...), not \"x\"\n"
       "usage: dattool delete DAT INDEX\n"},
      {{"insert", "a.dat", "-1", "f"},
       "dattool: INDEX must be a section number (0, 1, 2, ...), not \"-1\"\n"
       "usage: dattool insert DAT INDEX FILE\n"},
      {{"extract", "a.dat", "d", "--suffix"},
       "dattool: --suffix needs a value\nusage: dattool extract [--force] [--suffix S] DAT DIR [INDEX...]\n"},
      {{"extract", "--suffix=x/y", "a.dat", "d"},
       "dattool: --suffix \"x/y\" must not contain /\n"
       "usage: dattool extract [--force] [--suffix S] DAT DIR [INDEX...]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const RunResult r = dattool(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(Dattool, HelpAndVersionGoToStandardOutput) {
  RunResult r = dattool({"--help"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(r.out, StartsWith("usage: dattool VERB ARGS...\n"));
  for (const char* verb : {"list", "test", "extract", "pack", "replace", "insert", "delete"}) {
    SCOPED_TRACE(verb);
    // The line feed and two spaces tie the verb to the start of an entry, and the space after it
    // keeps a longer word from matching.
    EXPECT_THAT(r.out, HasSubstr(std::string("\n  ") + verb + " "));
    // --help stands in for the operands the verb would otherwise require, so the run succeeds
    // without any file.
    const RunResult v = dattool({verb, "--help"});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.err, "");
    EXPECT_THAT(v.out, StartsWith(std::string("usage: dattool ") + verb + " "));
  }
  r = dattool({"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // Compared with the constant from the library's header, so a new version number needs no change
  // here.
  EXPECT_EQ(r.out, "dattool " + std::string(kz::version) + "\n");
}

}  // namespace
