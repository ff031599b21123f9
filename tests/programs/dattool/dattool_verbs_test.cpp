// dattool as zip and unzip users reach for it: list and test of several files, cat of one
// section, extract of the sections named, and --json for scripts; end to end on the built tool.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kz::test::dattool;
using kz::test::files_in;
using kz::test::read_file;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using DattoolVerbs = kz::test::FreshState;

// a.dat of three levels, b.dat of one, bad.dat with section 1's checksum spoilt.
struct Packs {
  // levels[i] holds the bytes packed as section i of a.dat, so a test can compare what the tool
  // gives back without reading the .lvl files again.
  std::vector<Bytes> levels;
  Packs() {
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The sizes come out as 300, 400 and 500 bytes, all different, so a section mistaken for
      // another shows up in the sizes the tests expect.
      levels.push_back(kz::test::level_bytes(i + 1, 0, 300 + 100 * i));
      write_file("l" + std::to_string(i) + ".lvl", levels.back());
    }
    // These are EXPECT and not ASSERT because a fatal assertion returns from its function, which a
    // constructor does not allow.
    EXPECT_EQ(dattool({"pack", "a.dat", "l0.lvl", "l1.lvl", "l2.lvl"}).exit_code, 0);
    EXPECT_EQ(dattool({"pack", "b.dat", "l2.lvl"}).exit_code, 0);
    Bytes bad = read_file("a.dat");
    // Bytes 8 and 9, high byte first, give the place where section 1 begins: 0x01 and 0x90, for
    // example, would make 256 + 144 = 400.
    const std::size_t second = static_cast<std::size_t>(bad[8]) * 256 + bad[9];
    // XOR with 0xFF changes the byte whatever it held, where storing a fixed value could leave it
    // as it was. Sections 0 and 2 stay sound, which "damaged, 1 of 3 sections" relies on.
    bad[second + 1] ^= 0xFF;
    write_file("bad.dat", bad);
  }
};

TEST_F(DattoolVerbs, CatWritesOneSectionsBytesAndNothingElse) {
  const Packs packs;
  for (int i = 0; i < 3; ++i) {
    const RunResult r = dattool({"cat", "a.dat", std::to_string(i)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Comparing the whole output also catches an added newline or heading. Both sides are unsigned
    // char, so bytes from 0x80 up compare equal where char is signed.
    EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), packs.levels[static_cast<std::size_t>(i)]) << i;
  }
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case refused[] = {
      {{"cat", "a.dat", "3"}, "dattool: a.dat: INDEX 3 is outside 0 to 2 (3 sections); nothing written\n"},
      {{"cat", "bad.dat", "1"}, "dattool: bad.dat: section 1: CHECKSUM "},
      {{"cat", "missing.dat", "0"}, "dattool: cannot open \"missing.dat\": No such file or directory\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[1]);
    const RunResult r = dattool(c.args);
    EXPECT_EQ(r.exit_code, 1);
    // Empty output shows that the checksum is settled before the first byte goes out, so a pipe
    // never gets part of a damaged section.
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.err));
  }
}

TEST_F(DattoolVerbs, ExtractWritesTheSectionsNamedOnly) {
  const Packs packs;
  const RunResult r = dattool({"extract", "a.dat", "out", "2", "0", "2"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Sections come out in the order of the arguments, not of the file, and the repeated 2 is
  // extracted and reported once.
  EXPECT_EQ(r.out, "out/002.bin 500\nout/000.bin 300\n");
  EXPECT_EQ(files_in("out"), (std::vector<std::string>{"000.bin", "002.bin"}));
  EXPECT_EQ(read_file("out/002.bin"), packs.levels[2]);
  // One number outside the sections: nothing written.
  const RunResult outside = dattool({"extract", "a.dat", "none", "1", "3"});
  EXPECT_EQ(outside.exit_code, 1);
  EXPECT_EQ(outside.err, "dattool: a.dat: INDEX 3 is outside 0 to 2 (3 sections); nothing extracted\n");
  // Index 1 is valid and comes first, yet not even the directory is made: every index is checked
  // before the first write.
  EXPECT_FALSE(fs::exists("none"));
}

TEST_F(DattoolVerbs, ListAndTestTakeSeveralFilesAndGoOnPastABadOne) {
  const Packs packs;
  // A list of one file has no "a.dat:" heading, so its output can serve below as the body expected
  // under that heading.
  const RunResult one = dattool({"list", "a.dat"});
  const RunResult two = dattool({"list", "a.dat", "missing.dat", "b.dat"});
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_EQ(two.err, "dattool: cannot open \"missing.dat\": No such file or directory\n");
  // The missing file keeps its heading with nothing under it, and a blank line parts the files.
  // The match stops at b.dat's heading, leaving its table unchecked.
  EXPECT_THAT(two.out, StartsWith("a.dat:\n" + one.out + "\nmissing.dat:\n\nb.dat:\n"));

  const RunResult tested = dattool({"test", "a.dat", "bad.dat", "b.dat"});
  EXPECT_EQ(tested.exit_code, 1);
  EXPECT_EQ(tested.out, "a.dat: ok, 3 sections\nbad.dat: damaged, 1 of 3 sections\nb.dat: ok, 1 section\n");
}

TEST_F(DattoolVerbs, JsonIsOneDocumentWithWhatTheTextSays) {
  const Packs packs;
  const RunResult listed = dattool({"list", "--json", "a.dat", "bad.dat", "missing.dat"});
  EXPECT_EQ(listed.exit_code, 1);
  // parse throws on text after the document, so this also fails if a message or a second document
  // reaches standard output.
  const nlohmann::json list = nlohmann::json::parse(listed.out);
  ASSERT_EQ(list.at("files").size(), 3u);
  const nlohmann::json& a = list.at("files").at(0);
  EXPECT_EQ(a.at("name"), "a.dat");
  EXPECT_EQ(a.at("sections").size(), 3u);
  EXPECT_EQ(a.at("sections").at(2).at("unpacked"), 500);
  // "packed" is the size of the whole file, headers included, while "unpacked" below is the sum
  // 300 + 400 + 500.
  EXPECT_EQ(a.at("packed"), fs::file_size("a.dat"));
  EXPECT_EQ(a.at("unpacked"), 1200);
  EXPECT_TRUE(a.at("damage").empty());
  const nlohmann::json& bad = list.at("files").at(1);
  EXPECT_EQ(bad.at("sections").at(1).at("checksum_ok"), false);
  EXPECT_EQ(bad.at("damage").size(), 1u);
  EXPECT_THAT(list.at("files").at(2).at("error").get<std::string>(), HasSubstr("No such file or directory"));

  const RunResult tested = dattool({"test", "--json", "a.dat", "bad.dat"});
  EXPECT_EQ(tested.exit_code, 1);
  const nlohmann::json test = nlohmann::json::parse(tested.out);
  EXPECT_EQ(test.at("files").at(0).at("ok"), true);
  // Here "sections" is a count, whereas list gives an array under the same key.
  EXPECT_EQ(test.at("files").at(0).at("sections"), 3);
  EXPECT_EQ(test.at("files").at(1).at("ok"), false);
  EXPECT_EQ(test.at("files").at(1).at("damaged"), 1);
  EXPECT_THAT(test.at("files").at(1).at("damage").at(0).get<std::string>(),
              StartsWith("bad.dat: section 1: CHECKSUM"));
}

// A name that is not UTF-8 cannot be JSON text: "name" holds U+FFFD for each bad byte and
// "name_bytes", right after it, the bytes themselves, for a file read and for one that is not;
// a UTF-8 name has no "name_bytes".
TEST_F(DattoolVerbs, JsonGivesTheBytesOfANameThatIsNotUtf8) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows file names are UTF-16; a name of Latin-1 bytes names no file there";
#else
  const Packs packs;
  // 0xe9 opens a three-byte sequence in UTF-8, and the '.' after it cannot continue one. The '.'
  // also ends the hex escape, which would take in a following hex digit such as 'd'.
  const std::string latin = "caf\xe9.dat";
  fs::copy_file("b.dat", latin);
  const std::string missing = "gone\xff.dat";
  // The values are int because "name_bytes" holds numbers from 0 to 255; as a signed char, 0xe9
  // would be -23.
  const std::vector<int> latin_bytes = {'c', 'a', 'f', 0xe9, '.', 'd', 'a', 't'};
  const std::vector<int> missing_bytes = {'g', 'o', 'n', 'e', 0xff, '.', 'd', 'a', 't'};
  for (const char* verb : {"list", "test"}) {
    SCOPED_TRACE(verb);
    const RunResult r = dattool({verb, "--json", "b.dat", latin, missing});
    EXPECT_EQ(r.exit_code, 1);
    // ordered_json keeps the keys as written; plain json sorts them, and the checks on the first
    // two keys would then say nothing about the output.
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(r.out);
    const nlohmann::ordered_json& files = doc.at("files");
    // This must be fatal, as indexing a const array past its end below is undefined.
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].at("name"), "b.dat");
    EXPECT_FALSE(files[0].contains("name_bytes"));
    EXPECT_EQ(files[1].at("name"), "caf\xef\xbf\xbd.dat");
    EXPECT_EQ(files[1].at("name_bytes").get<std::vector<int> >(), latin_bytes);
    EXPECT_EQ(files[1].begin().key(), "name");
    EXPECT_EQ(std::next(files[1].begin()).key(), "name_bytes");
    // The file is a copy of b.dat, so its sections must match for both verbs, showing that it was
    // opened by its real bytes and not by the replaced name.
    EXPECT_EQ(files[1].at("sections"), files[0].at("sections"));
    EXPECT_EQ(files[2].at("name_bytes").get<std::vector<int> >(), missing_bytes);
    EXPECT_THAT(files[2].at("error").get<std::string>(), HasSubstr("No such file or directory"));
  }
#endif
}

}  // namespace
