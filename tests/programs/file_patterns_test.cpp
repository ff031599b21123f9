// File patterns in the programs' arguments, where the system leaves them to the program: the
// Windows command line split as its C runtime splits it, which characters were quoted, the
// matching of `*` and `?`, and the expansion a Unix shell would make. End to end under Wine too:
// `dattool pack ALL.dat 01*.lvl` packs the matching levels in order.
#include "common/file_patterns.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kz/core/platform.h"
#include "support/files.h"
#include "support/fresh_state.h"
#include "support/run_program.h"

namespace {

using kz::test::dattool;
using kzprog::CommandWord;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

TEST(FilePatterns, SplitsTheCommandLineAsTheWindowsRuntimeDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
    std::vector<bool> patterns;
  };
  const Case cases[] = {
      {"prog.exe", {}, {}},
      {"\"C:\\my tools\\prog.exe\" a  b\tc", {"a", "b", "c"}, {false, false, false}},
      {"C:\\tools\\prog.exe \"two words\" \"\" x", {"two words", "", "x"}, {false, false, false}},
      // Backslashes are plain unless a quote follows: 2N give N and a quote mark, 2N+1 give N and
      // a quote character.
      {R"(p a\b c\\"d e"\\ f\"g h\\\"i)",
       {R"(a\b)", R"(c\d e\\)", R"(f"g)", R"(h\"i)"},
       {false, false, false, false}},
      {R"(p "say ""hi"""  end)", {R"(say "hi")", "end"}, {false, false}},
      // A pattern is an unquoted `*` or `?` in the last part of the word.
      {"p 01*.lvl level?.lvl", {"01*.lvl", "level?.lvl"}, {true, true}},
      {"p \"01*.lvl\" 01\"*\".lvl 0\"1\"*.lvl", {"01*.lvl", "01*.lvl", "01*.lvl"}, {false, false, true}},
      {R"(p lev*\0101.lvl lev*\01*.lvl C:*.lvl)",
       {R"(lev*\0101.lvl)", R"(lev*\01*.lvl)", "C:*.lvl"},
       {false, true, true}},
      {"p \"my levels\"/*.lvl", {"my levels/*.lvl"}, {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::vector<CommandWord> words = kzprog::split_command_line(c.line);
    std::vector<std::string> texts;
    std::vector<bool> patterns;
    for (const CommandWord& w : words) {
      texts.push_back(w.text);
      patterns.push_back(w.pattern);
    }
    EXPECT_THAT(texts, ElementsAreArray(c.words));
    EXPECT_THAT(patterns, ElementsAreArray(c.patterns));
  }
}

TEST(FilePatterns, MatchesStarsAndQuestionMarksAndEitherCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "0101.lvl", true},
      {"01*.lvl", "0101.lvl", true},
      {"01*.lvl", "01.lvl", true},
      {"01*.lvl", "0201.lvl", false},
      {"01*.lvl", "0101.lvl.bak", false},
      {"*.LVL", "0101.lvl", true},
      {"0?0?.lvl", "0102.lvl", true},
      {"0?0?.lvl", "01002.lvl", false},
      {"?", "", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"*a*a*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
      {"?.lvl", "é.lvl", true},  // one character, two bytes
      {"??.lvl", "é.lvl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
    EXPECT_EQ(kzprog::name_matches(c.pattern, c.name), c.matches);
  }
}

TEST(FilePatterns, ExpandsAsAShellDoesSortedAndLeavingWhatMatchesNothing) {
  const std::map<std::string, std::vector<std::string>> folders = {
      {"", {"0103.lvl", ".01hidden.lvl", "0101.lvl", "0201.lvl", "0102.lvl", ".", ".."}},
      {"levels\\", {"b.set", "a.set"}},
  };
  std::vector<std::string> asked;
  const auto list = [&](const std::string& folder) {
    asked.push_back(folder);
    const auto at = folders.find(folder);
    return at == folders.end() ? std::vector<std::string>{} : at->second;
  };
  const std::vector<CommandWord> words = {{"pack", false}, {"ALL.dat", false},      {"01*.lvl", true},
                                          {"*.txt", true}, {"levels\\*.set", true}, {"01*.lvl", false},
                                          {".01*", true},  {"gone\\*", true}};
  EXPECT_THAT(kzprog::expand_file_patterns(words, list),
              ElementsAre("pack", "ALL.dat", "0101.lvl", "0102.lvl", "0103.lvl", "*.txt", "levels\\a.set",
                          "levels\\b.set", "01*.lvl", ".01hidden.lvl", "gone\\*"));
  EXPECT_THAT(asked, ElementsAre("", "", "levels\\", "", "gone\\"));
}

using FilePatternFiles = kz::test::FreshState;

TEST_F(FilePatternFiles, FolderNamesListsAFolderAndNothingOfOneMissing) {
  kz::test::write_file("0101.lvl", {1});
  kz::test::write_file(".hidden", {2});
  std::filesystem::create_directory("sub");
  EXPECT_THAT(kz::platform::folder_names(""), UnorderedElementsAre("0101.lvl", ".hidden", "sub"));
  EXPECT_THAT(kz::platform::folder_names("sub"), IsEmpty());
  EXPECT_THAT(kz::platform::folder_names("none"), IsEmpty());
}

// On Windows the program expands the pattern, in the order a shell gives; on POSIX the shell has
// done that already, and a word that reaches the program is a name, even with a `*` in it.
TEST_F(FilePatternFiles, DattoolPacksTheLevelsAPatternNames) {
  for (const char* name : {"0104.lvl", "0102.lvl", "0201.lvl", "0101.lvl", "0103.lvl"}) {
    kz::test::write_file(name, std::vector<unsigned char>(40, static_cast<unsigned char>(name[3])));
  }
#ifdef _WIN32
  const std::vector<std::string> named = {"0101.lvl", "0102.lvl", "0103.lvl", "0104.lvl"};
#else
  kz::test::write_file("01*.lvl", {7, 7, 7});
  const std::vector<std::string> named = {"01*.lvl"};
#endif
  const kz::test::RunResult by_pattern = dattool({"pack", "ALL.dat", "01*.lvl"});
  ASSERT_EQ(by_pattern.exit_code, 0) << by_pattern.err;
  std::vector<std::string> by_name = {"pack", "NAMED.dat"};
  by_name.insert(by_name.end(), named.begin(), named.end());
  const kz::test::RunResult named_run = dattool(by_name);
  ASSERT_EQ(named_run.exit_code, 0) << named_run.err;
  EXPECT_EQ(kz::test::read_file("ALL.dat"), kz::test::read_file("NAMED.dat"));
  EXPECT_THAT(by_pattern.out, ::testing::HasSubstr(std::to_string(named.size()) + " section"));
  // A pattern that matches nothing reaches the program as typed, which names it.
  const kz::test::RunResult none = dattool({"pack", "NONE.dat", "09*.lvl"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_THAT(none.err, ::testing::HasSubstr("09*.lvl"));
}

}  // namespace
