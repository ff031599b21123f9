// What a user loses or is not told, end to end on the built programs: packbuilder saying which
// levels were missing, refusing a folder with none of the plan's levels, naming the DAT file a
// level does not fit, keeping odd names and odd option values readable; dattool pack refusing to
// write over a file it was not asked to replace or over one of its inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::RunResult;
using kz::test::write_file;
using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using Surprises = kz::test::FreshState;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

// Runs packbuilder on `dir` with the answers as options and as a piped dialogue (in a copy of
// `dir`), and checks that both said the same on standard error.
struct BothForms {
  RunResult options;
  RunResult dialogue;
};

BothForms run_both(const fs::path& dir, const std::vector<std::string>& answers) {
  const fs::path copy = dir.string() + "-dialogue";
  fs::copy(dir, copy, fs::copy_options::recursive);
  std::vector<std::string> args = {"-C",       dir.string(), "--base",    answers[0], "--ranks",  answers[1],
                                   "--levels", answers[2],   "--per-dat", answers[3], "--styles", answers[4]};
  BothForms runs;
  runs.options = packbuilder(args);
  std::string piped;
  for (const std::string& a : answers) piped += a + "\n";
  runs.dialogue = packbuilder({"-C", copy.string()}, piped);
  return runs;
}

TEST_F(Surprises, MissingLevelsAreSaidOnStandardErrorInBothFormsAndNothingElseChanges) {
  struct Case {
    const char* what;
    std::string ranks;  // of 4 levels each
    std::map<std::string, unsigned char> levels;
    std::vector<std::string> err;  // the lines expected
  };
  const std::string standby = "; the stand-by level 0000.lvl is packed in its place";
  const Case cases[] = {
      {"two missing",
       "1",
       {{"0101.lvl", 0}, {"0103.lvl", 1}, {"0000.lvl", 1}},
       {"packbuilder: warning: 0102.lvl is missing" + standby,
        "packbuilder: warning: 0104.lvl is missing" + standby}},
      {"none missing", "1", {{"0101.lvl", 0}, {"0102.lvl", 0}, {"0103.lvl", 1}, {"0104.lvl", 1}}, {}},
      {"seven missing: one line naming them",
       "2",
       {{"0101.lvl", 0}, {"0000.lvl", 1}},
       {"packbuilder: warning: 7 level files are missing, and in place of each the stand-by level "
        "0000.lvl is packed: 0102.lvl 0103.lvl 0104.lvl 0201.lvl 0202.lvl 0203.lvl 0204.lvl"}},
      {"the stand-by level missing too",
       "1",
       {{"0101.lvl", 0}, {"0102.lvl", 0}, {"0104.lvl", 1}},
       {"packbuilder: warning: 0103.lvl is missing; an empty level is packed in its place (the "
        "stand-by level 0000.lvl is missing too)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch() / c.what;
    fs::create_directories(dir);
    kz::test::write_levels(dir, c.levels);
    const std::vector<std::string> before = files_in(dir);
    const BothForms runs = run_both(dir, {"P", c.ranks, "4", "2", "2"});
    EXPECT_EQ(runs.options.exit_code, 0) << runs.options.err;
    EXPECT_EQ(runs.dialogue.exit_code, 0) << runs.dialogue.err;
    EXPECT_THAT(lines_of(runs.options.err), ElementsAreArray(c.err));
    EXPECT_EQ(runs.dialogue.err, runs.options.err);
    EXPECT_THAT(runs.options.out, Not(HasSubstr("missing")));
    // The folder gains the DAT files only: no empty 0000.lvl is left behind.
    std::vector<std::string> after = files_in(dir);
    std::erase_if(after, [](const std::string& name) { return name.ends_with(".dat"); });
    EXPECT_EQ(after, before);
    for (const std::string& dat : files_in(dir)) {
      if (dat.ends_with(".dat")) {
        EXPECT_EQ(read_file(dir / dat), read_file(dir.string() + "-dialogue/" + dat));
      }
    }
  }
}

TEST_F(Surprises, AFolderWithNoneOfThePlansLevelsIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::map<std::string, unsigned char> levels;
  };
  const Case cases[] = {
      {"an empty folder", {}},
      {"the stand-by level only", {{"0000.lvl", 1}}},
      {"levels of another plan", {{"0301.lvl", 1}, {"0105.lvl", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = scratch() / c.what;
    fs::create_directories(dir);
    kz::test::write_levels(dir, c.levels);
    const std::vector<std::string> before = files_in(dir);
    const BothForms runs = run_both(dir, {"P", "2", "4", "-1", "2"});
    for (const RunResult* r : {&runs.options, &runs.dialogue}) {
      EXPECT_EQ(r->exit_code, 1);
      EXPECT_THAT(r->err, AllOf(HasSubstr(c.what + std::string(r == &runs.options ? ": " : "-dialogue: ")),
                                HasSubstr("not one level file"), HasSubstr("nothing written")));
      EXPECT_EQ(lines_of(r->err).size(), 1u) << r->err;
    }
    EXPECT_EQ(files_in(dir), before);
    EXPECT_EQ(files_in(dir.string() + "-dialogue"), before);
  }
  // A plan that packs no level at all still runs: there is nothing to look for.
  fs::create_directories(scratch() / "no ranks");
  EXPECT_EQ(run_both(scratch() / "no ranks", {"P", "0", "4", "-1", "2"}).options.exit_code, 0);
}

TEST_F(Surprises, ALevelThatDoesNotFitItsDatFileIsNamedWithTheDatFileAndTheWayOut) {
  // Six levels of 50,000 bytes that hardly pack: the fifth or sixth takes the DAT file past
  // 262,145 bytes.
  fs::current_path(scratch());
  for (int level = 1; level <= 6; ++level) {
    write_file("010" + std::to_string(level) + ".lvl", kz::test::noise_level(level, 50000, 256));
  }
  const RunResult r =
      packbuilder({"--base", "BIG", "--ranks", "1", "--levels", "6", "--per-dat", "6", "--styles", "2"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, AnyOf(HasSubstr("level 0105.lvl"), HasSubstr("level 0106.lvl")));
  EXPECT_THAT(r.err,
              AllOf(HasSubstr("BIG000.dat"), HasSubstr("262145"), HasSubstr("fewer levels per DAT file")));
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_FALSE(fs::exists("BIG000.dat"));
}

TEST_F(Surprises, ValuesAndNamesStayReadableAndLossless) {
  fs::current_path(scratch());
  kz::test::write_levels(".", {{"0101.lvl", 0}});
  const std::vector<std::string> rest = {"--ranks", "1", "--levels", "1", "--per-dat", "1"};
  // A control character in a value is shown escaped on the one line of the message.
  std::vector<std::string> args = rest;
  args.insert(args.end(), {"--base", "P", "--styles", "4\n"});
  const RunResult newline = packbuilder(args);
  EXPECT_EQ(newline.exit_code, 2);
  EXPECT_EQ(newline.err, "packbuilder: --styles 4\\n: not a number\n");

  // With no style counted, the warning says so rather than "styles 0 to -1".
  args = rest;
  args.insert(args.end(), {"--base", "P", "--styles", "0"});
  const RunResult no_styles = packbuilder(args);
  EXPECT_EQ(no_styles.exit_code, 0);
  EXPECT_THAT(no_styles.err, AllOf(HasSubstr("0101.lvl has style 0"), Not(HasSubstr("-1"))));

  // Bases that are not UTF-8: each DAT file's name comes back byte for byte in the JSON report.
  // (Windows names and command lines are UTF-16, which holds no such name.)
#ifndef _WIN32
  for (const std::string base : {"\x80", "\x81", "a\xC3", "\xC3\xA9t\xE9"}) {
    SCOPED_TRACE(base);
    args = rest;
    args.insert(args.end(), {"--base", base, "--styles", "1", "--report", "json"});
    const RunResult r = packbuilder(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    const nlohmann::json& dat = doc.at("dat_files").at(0);
    std::string name;
    for (const int byte : dat.at("name_bytes")) name += static_cast<char>(byte);
    EXPECT_EQ(name, base + "000.dat");
    EXPECT_TRUE(fs::exists(name));
  }
#endif
  // A UTF-8 name is its own text, with no bytes beside it.
  args = rest;
  args.insert(args.end(), {"--base", "\xC3\xA9t\xC3\xA9", "--styles", "1", "--report", "json"});
  const nlohmann::json utf8 = nlohmann::json::parse(packbuilder(args).out);
  EXPECT_EQ(utf8.at("dat_files").at(0).at("name"),
            "\xC3\xA9t\xC3\xA9"
            "000.dat");
  EXPECT_FALSE(utf8.at("dat_files").at(0).contains("name_bytes"));
}

TEST_F(Surprises, RanksAreCountedOneWayInEveryText) {
  // The dialogue asks for rank 0 first and the JSON counts ranks from 0: the help says the same.
  const RunResult help = packbuilder({"--help"});
  EXPECT_THAT(help.out, AllOf(HasSubstr("rank 0 reads 01NN.lvl"), Not(HasSubstr("rrNN"))));
}

TEST_F(Surprises, DattoolPackRefusesToWriteOverAFileItWasNotToldToReplace) {
  fs::current_path(scratch());
  const Bytes level1 = kz::test::level_bytes(1, 0, 300);
  const Bytes old_dat = {'o', 'l', 'd'};
  write_file("0101.lvl", level1);
  write_file("0102.lvl", kz::test::level_bytes(2, 0, 300));
  write_file("old.dat", old_dat);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int exit_code;
    const char* err;
  };
  const Case cases[] = {
      {"the output forgotten",
       {"pack", "0101.lvl", "0102.lvl"},
       1,
       "dattool: 0101.lvl: exists; nothing written (--force overwrites)\n"},
      {"an input as output, even with --force",
       {"pack", "--force", "0101.lvl", "0102.lvl", "0101.lvl"},
       1,
       "dattool: 0101.lvl: is also FILE 2 to pack; nothing written (the DAT file to write comes first)\n"},
      {"an input under another spelling",
       {"pack", "--force", "./0102.lvl", "0101.lvl", "0102.lvl"},
       1,
       "dattool: ./0102.lvl: is also FILE 2 to pack; nothing written (the DAT file to write comes first)\n"},
      {"an existing DAT file",
       {"pack", "old.dat", "0101.lvl"},
       1,
       "dattool: old.dat: exists; nothing written (--force overwrites)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult r = dattool(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file("0101.lvl"), level1);
    EXPECT_EQ(read_file("old.dat"), old_dat);
  }
  const RunResult forced = dattool({"pack", "--force", "old.dat", "0101.lvl"});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_NE(read_file("old.dat"), old_dat);
}

TEST_F(Surprises, DattoolSuffixWithoutItsDotGetsOne) {
  fs::current_path(scratch());
  write_file("a.bin", {'A'});
  ASSERT_EQ(dattool({"pack", "f.dat", "a.bin"}).exit_code, 0);
  for (const char* suffix : {"lvl", ".lvl"}) {
    SCOPED_TRACE(suffix);
    const RunResult r = dattool({"extract", "--force", "--suffix", suffix, "f.dat", "out"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "out/000.lvl 1\n");
    EXPECT_EQ(files_in("out"), std::vector<std::string>{"000.lvl"});
  }
}

}  // namespace
