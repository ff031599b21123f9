// packbuilder's command line, end to end on the built program: the answers given as options build
// the same DAT files and print the same lines as the piped dialogue; a refused value gets the
// dialogue's line and exit 2 in the option form, and is asked again in the dialogue; --help,
// --version and usage errors read nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kz/core/version.h"
#include "support/fresh_state.h"
#include "support/levels.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using kz::test::packbuilder;
using kz::test::read_file;
using kz::test::run_program;
using kz::test::RunResult;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using PackbuilderOptions = kz::test::FreshState;

// Level files of ranks 1 and 2, some missing (0103, 0203, rank 3), styles 0 to 3, and 0000.lvl.
void make_levels(const fs::path& dir) {
  fs::create_directories(dir);
  kz::test::write_levels(dir, {{"0101.lvl", 0},
                               {"0102.lvl", 2},
                               {"0104.lvl", 1},
                               {"0105.lvl", 3},
                               {"0201.lvl", 0},
                               {"0202.lvl", 1},
                               {"0204.lvl", 2},
                               {"0000.lvl", 1}});
}

// Every file of `dir` by name, with its bytes.
std::map<std::string, Bytes> files_in(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

std::size_t dat_count(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(dir)) n += entry.path().extension() == ".dat";
  return n;
}

// One set of answers, as the dialogue takes them and as options.
struct Answers {
  const char* what;
  std::string base, ranks, levels, per_dat, styles;
  std::vector<std::string> rank_levels;  // with levels -1

  std::string piped() const {
    std::string text = base + "\n" + ranks + "\n" + levels + "\n" + per_dat + "\n" + styles + "\n";
    for (const std::string& c : rank_levels) text += c + "\n";
    return text;
  }
  std::vector<std::string> options() const {
    std::vector<std::string> args = {"--base", base,        "--ranks", ranks,      "--levels",
                                     levels,   "--per-dat", per_dat,   "--styles", styles};
    if (!rank_levels.empty()) {
      std::string list;
      for (const std::string& c : rank_levels) list += (list.empty() ? "" : ",") + c;
      args.insert(args.end(), {"--levels-per-rank", list});
    }
    return args;
  }
};

// Takes `part` out of `text` where it first occurs at or after `from`; fails when it is not there.
void take_out(std::string& text, const std::string& part, std::size_t& from) {
  const std::size_t at = text.find(part, from);
  ASSERT_NE(at, std::string::npos) << "\"" << part << "\" is not in the dialogue's output";
  text.erase(at, part.size());
  from = at;
}

// The dialogue's output without its questions, echoed answers and closing message.
std::string without_dialogue(std::string out, const Answers& a) {
  const std::string questions = "Filename base? " + a.base + "\nNumber of ranks? " + a.ranks +
                                "\nLevels per rank? (-1 to choose per rank) " + a.levels +
                                "\nLevels per DAT file? (-1 for no limit) " + a.per_dat +
                                "\nNumber of styles? " + a.styles + "\n";
  EXPECT_THAT(out, StartsWith(questions));
  out.erase(0, questions.size());
  std::size_t from = 0;
  for (std::size_t r = 0; r < a.rank_levels.size(); ++r) {
    take_out(out, "Levels for rank  " + std::to_string(r) + " ? " + a.rank_levels[r] + "\n", from);
  }
  const std::string closing = "Press any key to continue\n";
  EXPECT_THAT(out, EndsWith(closing));
  if (out.size() >= closing.size()) out.resize(out.size() - closing.size());
  return out;
}

const Answers kAnswerSets[] = {
    {"levels chosen per rank, one missing", "PACK", "2", "-1", "2", "3", {"3", "1"}},
    {"no limit per DAT file", "NL", "2", "5", "-1", "4", {}},
    {"no ranks", "Z", "0", "3", "2", "2", {}},
    {"fewer ranks than none", "Z", "-2", "3", "2", "2", {}},
    {"no styles: every level warned about", "S", "1", "3", "2", "0", {}},
    {"missing levels and a rank with no level file", "M", "3", "5", "2", "4", {}},
    {"a rank of no levels with and without a limit", "E", "3", "-1", "-1", "4", {"0", "2", "0"}},
    {"more levels per DAT file than a rank holds", "B", "2", "4", "9", "4", {}},
    {"numbers written other ways", "W", "2e0", "4.", "+3", " 4 ", {}},
};

TEST_F(PackbuilderOptions, OptionsGiveTheDatFilesAndLinesOfThePipedDialogue) {
  for (const Answers& a : kAnswerSets) {
    SCOPED_TRACE(a.what);
    const fs::path dialogue_dir = scratch() / (std::string(a.what) + " dialogue");
    const fs::path option_dir = scratch() / (std::string(a.what) + " options");
    make_levels(dialogue_dir);
    make_levels(option_dir);

    fs::current_path(dialogue_dir);
    const RunResult dialogue = packbuilder({}, a.piped());
    fs::current_path(scratch());
    std::vector<std::string> args = a.options();
    args.insert(args.end(), {"-C", option_dir.string()});
    const RunResult options = packbuilder(args);

    ASSERT_EQ(dialogue.exit_code, 0) << dialogue.err;
    EXPECT_EQ(options.exit_code, 0) << options.err;
    EXPECT_EQ(options.out, without_dialogue(dialogue.out, a));
    EXPECT_EQ(options.err, dialogue.err);
    EXPECT_EQ(options.input_read, 0);
    EXPECT_EQ(files_in(option_dir), files_in(dialogue_dir));
  }
}

// The text report's style counts, in order, from "VGAGR<s>: <count> " lines.
std::vector<long> style_counts_of(const std::string& out) {
  std::vector<long> counts;
  std::size_t at = 0;
  while ((at = out.find("\nVGAGR", at)) != std::string::npos) {
    at = out.find(':', at) + 1;
    counts.push_back(std::stol(out.substr(at)));
  }
  return counts;
}

TEST_F(PackbuilderOptions, QuietPrintsTheReportOnlyAndJsonTheCountsAndEachDatFilesLevels) {
  for (const Answers& a : kAnswerSets) {
    SCOPED_TRACE(a.what);
    const fs::path dir = scratch() / a.what;
    make_levels(dir);
    std::vector<std::string> args = a.options();
    args.insert(args.end(), {"-C", dir.string()});
    const RunResult full = packbuilder(args);
    ASSERT_EQ(full.exit_code, 0) << full.err;
    const std::map<std::string, Bytes> dats = files_in(dir);

    args.push_back("--quiet");
    const RunResult quiet = packbuilder(args);
    EXPECT_EQ(quiet.exit_code, 0);
    const std::size_t report = full.out.find("\nStyle counts:\n");
    ASSERT_NE(report, std::string::npos);
    EXPECT_EQ(quiet.out, full.out.substr(report));
    EXPECT_EQ(files_in(dir), dats);

    args.back() = "--report=json";
    const RunResult json = packbuilder(args);
    EXPECT_EQ(json.exit_code, 0);
    EXPECT_EQ(files_in(dir), dats);
    const nlohmann::json doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc.at("style_counts").get<std::vector<long>>(), style_counts_of(full.out));
    // The DAT file and level lines of the progress, rebuilt from the document.
    std::string progress;
    for (const auto& dat : doc.at("dat_files")) {
      const std::string name = dat.at("name");
      EXPECT_EQ(dats.count(name), 1u) << name;
      progress += name + "\n";
      for (const auto& level : dat.at("levels")) {
        const long rank = level.at("rank");
        const long number = level.at("level");
        const std::string file = level.at("file");
        EXPECT_EQ(file, kz::test::level_name(static_cast<int>(rank + 1), static_cast<int>(number)));
        const bool exists = fs::exists(dir / file);
        EXPECT_EQ(level.at("packed"), exists ? file : "0000.lvl");
        progress += "  Level " + std::to_string(number) + " \n";
      }
    }
    EXPECT_EQ(progress, full.out.substr(0, report));
  }
}

// A value refused in both forms: the dialogue prints a line after the echoed answer and asks
// again; the option form prints that line after the option and value and exits with 2.
struct Refused {
  const char* what;
  std::string answers;   // piped, with the refused answer and then one allowed
  std::string answered;  // the question and refused answer as the dialogue echoes them
  std::vector<std::string> args;
  std::string option_and_value;  // as the option form names them
  bool finishes = true;          // whether the dialogue's answers run to the report
};

const std::string kLongBase(249, 'L');
const std::string kBase248(248, 'K');  // fits up to DAT number 999, not 1000

const Refused kRefused[] = {
    {"fractional ranks",
     "P\n1.5\n1\n1\n1\n1\n",
     "Number of ranks? 1.5\n",
     {"--base", "P", "--ranks", "1.5", "--levels", "1", "--per-dat", "1", "--styles", "1"},
     "--ranks 1.5:"},
    {"fractional levels per rank",
     "P\n1\n2.5\n2\n1\n1\n",
     "(-1 to choose per rank) 2.5\n",
     {"--base", "P", "--ranks", "1", "--levels", "2.5", "--per-dat", "1", "--styles", "1"},
     "--levels 2.5:"},
    {"levels per rank below -1",
     "P\n1\n-5\n3\n-1\n1\n",
     "(-1 to choose per rank) -5\n",
     {"--base", "P", "--ranks", "1", "--levels", "-5", "--per-dat", "-1", "--styles", "1"},
     "--levels -5:"},
    {"a rank of fewer levels than none",
     "P\n1\n-1\n-1\n1\n-5\n2\n",
     "Levels for rank  0 ? -5\n",
     {"--base", "P", "--ranks", "1", "--levels-per-rank", "-5", "--per-dat", "-1", "--styles", "1"},
     "--levels-per-rank -5:"},
    {"a rank of -1 levels",
     "P\n2\n-1\n-1\n1\n2\n-1\n1\n",
     "Levels for rank  1 ? -1\n",
     {"--base", "P", "--ranks", "2", "--levels-per-rank", "2,-1", "--per-dat", "-1", "--styles", "1"},
     "--levels-per-rank -1:"},
    {"fractional levels per DAT file",
     "P\n1\n3\n1.5\n1\n4\n",
     "(-1 for no limit) 1.5\n",
     {"--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "1.5", "--styles", "4"},
     "--per-dat 1.5:"},
    {"no levels per DAT file",
     "P\n1\n3\n0\n1\n4\n",
     "(-1 for no limit) 0\n",
     {"--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "0", "--styles", "4"},
     "--per-dat 0:"},
    {"levels per DAT file below -1",
     "P\n1\n3\n-2\n1\n4\n",
     "(-1 for no limit) -2\n",
     {"--base", "P", "--ranks", "1", "--levels", "3", "--per-dat", "-2", "--styles", "4"},
     "--per-dat -2:"},
    {"negative styles",
     "P\n1\n1\n1\n-1\n1\n",
     "Number of styles? -1\n",
     {"--base", "P", "--ranks", "1", "--levels", "1", "--per-dat", "1", "--styles", "-1"},
     "--styles -1:"},
    {"fractional styles",
     "P\n1\n1\n1\n2.5\n1\n",
     "Number of styles? 2.5\n",
     {"--base", "P", "--ranks", "1", "--levels", "1", "--per-dat", "1", "--styles", "2.5"},
     "--styles 2.5:"},
    {"more ranks than a float counts",
     "P\n1e9\n1\n1\n1\n1\n",
     "Number of ranks? 1e9\n",
     {"--base", "P", "--ranks", "1e9", "--levels", "1", "--per-dat", "1", "--styles", "1"},
     "--ranks 1e9:"},
    {"a fractional count for one rank",
     "P\n2\n-1\n1\n1\n2\n0.5\n1\n",
     "Levels for rank  1 ? 0.5\n",
     {"--base", "P", "--ranks", "2", "--levels-per-rank", "2,0.5", "--per-dat", "1", "--styles", "1"},
     "--levels-per-rank 0.5:"},
    {"a base too long for any DAT file name",
     kLongBase + "\nP\n1\n1\n1\n1\n",
     "Filename base? " + kLongBase + "\n",
     {"--base", kLongBase, "--ranks", "1", "--levels", "1", "--per-dat", "1", "--styles", "1"},
     "--base:"},
    {"a base too long for the last DAT file's name",
     kBase248 + "\n1001\n0\n-1\n0\n",
     "Number of styles? 0\n",
     {"--base", kBase248, "--ranks", "1001", "--levels", "0", "--per-dat", "-1", "--styles", "0"},
     "--base:",
     false},
    {"a rank's count too many for the base's DAT file names",
     kBase248 + "\n2\n-1\n1\n0\n3\n998\n1\n",
     "Levels for rank  1 ? 998\n",
     {"--base", kBase248, "--ranks", "2", "--levels-per-rank", "3,998", "--per-dat", "1", "--styles", "0"},
     "--levels-per-rank 998:"},
};

// A level count below 0 would pack nothing into a rank's DAT file and save it, empty, over the
// pack already there: refused in both forms, and the DAT file of two sections stays as it was.
TEST_F(PackbuilderOptions, ANegativeLevelCountLeavesTheDatFileThereAsItWas) {
  const fs::path dir = scratch() / "pack";
  make_levels(dir);
  const std::vector<std::string> pack = {"--base",    "P",  "--ranks",  "1", "--levels", "2",
                                         "--per-dat", "-1", "--styles", "1", "-C",       dir.string()};
  ASSERT_EQ(packbuilder(pack).exit_code, 0);
  const std::map<std::string, Bytes> before = files_in(dir);
  ASSERT_GT(before.at("P000.dat").size(), 20u);
  const std::vector<std::vector<std::string>> refused = {
      {"--levels", "-5"},
      {"--levels", "-2"},
      {"--levels-per-rank", "-5"},
      {"--levels-per-rank", "-1"},
  };
  for (const std::vector<std::string>& levels : refused) {
    SCOPED_TRACE(levels[0] + " " + levels[1]);
    std::vector<std::string> args = {"--base", "P",        "--ranks", "1",  "--per-dat",
                                     "-1",     "--styles", "1",       "-C", dir.string()};
    args.insert(args.end(), levels.begin(), levels.end());
    const RunResult r = packbuilder(args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_THAT(r.err, HasSubstr(" must be "));
    EXPECT_EQ(files_in(dir), before);
  }
  // The dialogue asks again; here standard input ends instead of a count of 0 or more.
  fs::current_path(dir);
  for (const char* answers : {"P\n1\n-5\n", "P\n1\n-1\n-1\n1\n-5\n"}) {
    SCOPED_TRACE(answers);
    const RunResult r = packbuilder({}, answers);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_THAT(r.out, HasSubstr(" must be "));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("P000.dat")));
    EXPECT_EQ(files_in(dir), before);
  }
  fs::current_path(scratch());
}

TEST_F(PackbuilderOptions, ARefusedValueGetsTheDialoguesLineAndExitTwoAndWritesNothing) {
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.what);
    const fs::path dialogue_dir = scratch() / (std::string(r.what) + " dialogue");
    const fs::path option_dir = scratch() / (std::string(r.what) + " options");
    make_levels(dialogue_dir);
    make_levels(option_dir);

    fs::current_path(dialogue_dir);
    const RunResult dialogue = packbuilder({}, r.answers);
    fs::current_path(scratch());
    EXPECT_EQ(dialogue.exit_code, r.finishes ? 0 : 2) << dialogue.err;
    const std::size_t at = dialogue.out.find(r.answered);
    ASSERT_NE(at, std::string::npos);
    const std::size_t line_start = at + r.answered.size();
    const std::string line =
        dialogue.out.substr(line_start, dialogue.out.find('\n', line_start) - line_start);
    EXPECT_THAT(line, ::testing::Not(StartsWith("Redo")));
    if (r.finishes) {
      EXPECT_THAT(dialogue.out, HasSubstr("Style counts:"));
    }

    std::vector<std::string> args = r.args;
    args.insert(args.end(), {"-C", option_dir.string()});
    const RunResult options = packbuilder(args, r.answers);
    EXPECT_EQ(options.exit_code, 2);
    EXPECT_EQ(options.out, "");
    EXPECT_EQ(options.err, "packbuilder: " + r.option_and_value + " " + line + "\n")
        << "the dialogue's line: " << line;
    EXPECT_EQ(options.input_read, 0);
    EXPECT_EQ(dat_count(option_dir), 0u);
  }
}

TEST_F(PackbuilderOptions, TheRefusalsNameTheValueAndTheRule) {
  struct Case {
    const char* answers;
    const char* line;
  };
  const std::string base253(253, 'B');
  const Case cases[] = {
      {"P\n1\n3\n1.5\n1\n4\n", "Levels per DAT file must be a whole number, not 1.5.\n"},
      {"P\n2\n-1\n1\n1\n1\n2.25\n1\n", "Levels for rank 1 must be a whole number, not 2.25.\n"},
      {"P\n.5\n1\n1\n1\n1\n", "Number of ranks must be a whole number, not .5.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    EXPECT_THAT(packbuilder({}, c.answers).out, HasSubstr(c.line));
  }
  const RunResult long_base = packbuilder({}, base253 + "\n2\n4\n2\n4\nP\n");
  EXPECT_THAT(long_base.out, HasSubstr("\nFilename base of 253 bytes is too long: its DAT file names, up to "
                                       "number 0, take 260 bytes, more than the 255 a file name holds.\n"));
}

TEST_F(PackbuilderOptions, BasesThatWouldLoseLevelsAreAskedAgainAndEveryLevelIsPacked) {
  // Bases that once saved DAT files under cut names, over each other: 253 bytes (every name cut
  // to the same 255 bytes), 249 to 252 (".dat" cut off); and one with a NUL byte, saved under
  // the text before it. Each is refused; the base answered next gets all 4 DAT files.
  for (const std::string& bad :
       {std::string(253, 'a'), std::string(252, 'b'), std::string(249, 'c'), std::string("PA\0CK", 5)}) {
    SCOPED_TRACE(bad.size());
    for (const auto& entry : fs::directory_iterator(scratch())) fs::remove_all(entry.path());
    kz::test::write_levels(scratch(), {{"0101.lvl", 0}});
    const RunResult r = packbuilder({}, bad + "\nOK\n2\n4\n2\n4\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Filename base? " + bad + "\nFilename base "));
    EXPECT_THAT(r.out, HasSubstr("\nFilename base? OK\n"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"0101.lvl", "OK000.dat", "OK001.dat", "OK002.dat", "OK003.dat"}));
  }
  // The longest base that fits: 248 bytes with three-digit DAT numbers, whole names.
  for (const auto& entry : fs::directory_iterator(scratch())) fs::remove_all(entry.path());
  kz::test::write_levels(scratch(), {{"0101.lvl", 0}});
  const std::string longest(248, 'd');
  const RunResult r = packbuilder({}, longest + "\n2\n4\n2\n4\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* number : {"000", "001", "002", "003"}) {
    EXPECT_TRUE(fs::exists(longest + number + ".dat")) << number;
  }
}

TEST_F(PackbuilderOptions, FractionalCountsAreAskedAgainAndNoLevelIsLost) {
  // Counts that once ended a loop between two levels: 1.5 per DAT file left level 3 of 3
  // unpacked, 2.5 per DAT file level 5 of 5, 2.5 levels per rank level 3 of a rank, 1.5 ranks
  // the second rank; 3.5 styles made a counter that the report left out. Each is refused; the
  // whole count given next packs every level.
  struct Case {
    const char* answers;
    const char* refused;  // the start of the refusal line, after the echoed answer
    const char* packed;   // the last DAT file and level lines of the run
  };
  const Case cases[] = {
      {"PACK\n1\n3\n1.5\n2\n4\n", "Levels per DAT file must be a whole number", "PACK001.dat\n  Level 3 \n"},
      {"PACK\n1\n5\n2.5\n2\n4\n", "Levels per DAT file must be a whole number", "PACK002.dat\n  Level 5 \n"},
      {"PACK\n1\n2.5\n3\n-1\n4\n", "Levels per rank must be a whole number",
       "PACK000.dat\n  Level 1 \n  Level 2 \n  Level 3 \n"},
      {"PACK\n1.5\n2\n2\n1\n4\n", "Number of ranks must be a whole number", "PACK003.dat\n  Level 2 \n"},
      {"PACK\n1\n1\n1\n3.5\n4\n", "Number of styles must be a whole number", "PACK000.dat\n  Level 1 \n"},
  };
  make_levels(scratch() / "levels");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    const RunResult r = packbuilder({"-C", "levels"}, c.answers);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(std::string("\n") + c.refused));
    EXPECT_THAT(r.out, HasSubstr(std::string(c.packed) + "\nStyle counts:\n"));
  }
}

TEST_F(PackbuilderOptions, HelpVersionAndUsageErrorsReadNothingAndWriteNothing) {
  make_levels(scratch());                         // levels a run started by mistake would pack
  const std::string answers = "P\n1\n1\n1\n1\n";  // what a dialogue started by mistake would take
  const RunResult help = packbuilder({"--help"}, answers);
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_THAT(help.out, StartsWith("usage: packbuilder"));
  for (const char* option : {"--base", "--ranks", "--levels", "--per-dat", "--styles", "--levels-per-rank",
                             "-C", "--quiet", "--report"}) {
    EXPECT_THAT(help.out, HasSubstr(std::string(" ") + option + " ")) << option;
  }
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.input_read, 0);
  EXPECT_EQ(packbuilder({"-h"}, answers).out, help.out);

  const RunResult version = packbuilder({"--version"}, answers);
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "packbuilder " + std::string(kz::version) + "\n");
  EXPECT_EQ(version.input_read, 0);

  const std::vector<std::string> five = {"--base", "P",         "--ranks", "2",        "--levels",
                                         "1",      "--per-dat", "1",       "--styles", "1"};
  auto with = [&five](std::vector<std::string> more) {
    more.insert(more.begin(), five.begin(), five.end());
    return more;
  };
  const struct {
    std::vector<std::string> args;
    const char* err;
  } usage[] = {
      {{"--colour"}, "packbuilder: unknown option --colour\n"},
      {{"extra"}, "packbuilder: unexpected argument \"extra\"\n"},
      {{"--ranks"}, "packbuilder: --ranks needs a value\n"},
      {{"--quiet"},
       "packbuilder: --quiet goes with the answers as options (--base, --ranks, "
       "--levels, --per-dat, --styles)\n"},
      {{"--base", "P", "--ranks", "1"},
       "packbuilder: missing --levels (the answers go together: --base, --ranks, --levels, "
       "--per-dat, --styles)\n"},
      {with({"--ranks", "abc"}), "packbuilder: --ranks abc: not a number\n"},
      {with({"--report", "xml"}), "packbuilder: --report takes text or json, not \"xml\"\n"},
      {with({"--levels", "-1"}),
       "packbuilder: --levels -1 needs --levels-per-rank with a count for each rank\n"},
      {with({"--levels-per-rank", "1,2"}),
       "packbuilder: --levels-per-rank goes with --levels -1, not --levels 1\n"},
      {with({"--levels-per-rank", "1,2,3", "--levels", "-1"}),
       "packbuilder: --levels-per-rank gives 3 counts for 2 ranks\n"},
      {with({"--levels-per-rank", "1,x", "--levels", "-1"}),
       "packbuilder: --levels-per-rank x: not a number\n"},
      {with({"--force"}), "packbuilder: --force goes with --extract\n"},
  };
  for (const auto& u : usage) {
    SCOPED_TRACE(u.err);
    const RunResult r = packbuilder(u.args, answers);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, u.err);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.input_read, 0);
  }
  EXPECT_EQ(dat_count(scratch()), 0u);
}

TEST_F(PackbuilderOptions, DirectoryOptionWorksInBothFormsAndAMissingOneIsNamed) {
  make_levels(scratch() / "levels");
  const RunResult dialogue = packbuilder({"-C", "levels"}, "D\n1\n2\n-1\n1\n");
  EXPECT_EQ(dialogue.exit_code, 0) << dialogue.err;
  const RunResult options = run_program(
      KZ_PACKBUILDER, {"-Clevels", "--base=O", "--ranks=1", "--levels=2", "--per-dat=-1", "--styles=1"}, "");
  EXPECT_EQ(options.exit_code, 0) << options.err;
  EXPECT_EQ(read_file(scratch() / "levels" / "D000.dat"), read_file(scratch() / "levels" / "O000.dat"));
  EXPECT_EQ(dat_count(scratch()), 0u);

  const RunResult missing = packbuilder({"-C", "nowhere"}, "D\n1\n2\n-1\n1\n");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.err, "packbuilder: cannot enter \"nowhere\": No such file or directory\n");
  EXPECT_EQ(missing.input_read, 0);
}

}  // namespace
