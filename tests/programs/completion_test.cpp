// Shell completion of the three programs, as a shell runs it: bash with the installed completion
// file sourced and a command line in COMP_WORDS, fish with `complete -C`; zsh's files checked for
// syntax. Each verb and option offered is one the program takes. A shell that is not installed
// is skipped.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;
using kz::test::run_program;
using kz::test::RunResult;
using kz::test::write_file;
using Completion = kz::test::FreshState;
using Words = std::set<std::string>;

const fs::path kCompletions = KZ_COMPLETIONS;

// The program `name` on PATH, or an empty path.
fs::path find_shell(const std::string& name) {
#ifdef _WIN32
  (void)name;
  return {};
#else
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && fs::is_regular_file(fs::path(dir) / name)) return fs::path(dir) / name;
  }
  return {};
#endif
}

std::string program_path(const std::string& program) {
  if (program == "packbuilder") return KZ_PACKBUILDER;
  if (program == "dattool") return KZ_DATTOOL;
  return KZ_GSETTOOL;
}

// The lines of `text`, each cut at a tab (fish's descriptions) and a trailing '/' (its folders).
Words lines_of(const std::string& text) {
  Words words;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = line.substr(0, line.find('\t'));
    if (line.size() > 1 && line.back() == '/') line.pop_back();
    if (!line.empty()) words.insert(line);
  }
  return words;
}

// What bash offers for the command line `words` (the last one being completed): the function
// registered for the program with `complete -F`, called as bash calls it.
Words bash_complete(const fs::path& bash, const std::vector<std::string>& words) {
  const std::string script =
      R"(source "$0" || exit 1
registration=$(complete -p "$1") || exit 1
function=${registration#*-F }; function=${function%% *}
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}")";
  std::vector<std::string> args{"--norc", "--noprofile", "-c", script, (kCompletions / "kz.bash").string()};
  args.insert(args.end(), words.begin(), words.end());
  const RunResult run = run_program(bash.string(), args, "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return lines_of(run.out);
}

Words fish_complete(const fs::path& fish, const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) line += (line.empty() ? "" : " ") + word;
  const RunResult run = run_program(fish.string(),
                                    {"--no-config", "-c", "source $argv[1]; and complete -C $argv[2]",
                                     (kCompletions / (words[0] + ".fish")).string(), line},
                                    "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return lines_of(run.out);
}

Words without_options(const Words& words) {
  Words out;
  std::copy_if(words.begin(), words.end(), std::inserter(out, out.end()),
               [](const std::string& w) { return w.rfind('-', 0) != 0; });
  return out;
}

// A folder of each kind of file an argument takes, and one of none.
void make_files() {
  for (const char* name : {"a.dat", "B.DAT", "c.lvl", "d.set", "notes.txt"}) write_file(name, {1});
  fs::create_directory("sub");
}

struct Case {
  std::vector<std::string> words;
  Words offered;  // options left out when the last word is empty
};

const std::vector<Case> kCases = {
    {{"dattool", ""}, {"list", "test", "cat", "extract", "pack", "replace", "insert", "delete"}},
    {{"gsettool", ""}, {"show", "unpack", "build", "preview"}},
    {{"dattool", "list", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"dattool", "test", "a.dat", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"dattool", "cat", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"dattool", "pack", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"dattool", "pack", "out.dat", ""}, {"c.lvl", "sub"}},
    {{"dattool", "replace", "a.dat", "1", ""}, {"c.lvl", "sub"}},
    {{"dattool", "extract", "a.dat", ""}, {"sub"}},
    {{"dattool", "extract", "--suffix", ".lvl", "a.dat", ""}, {"sub"}},
    {{"gsettool", "show", ""}, {"d.set", "sub"}},
    {{"gsettool", "unpack", "--format", "png", ""}, {"d.set", "sub"}},
    {{"gsettool", "unpack", "d.set", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"gsettool", "unpack", "d.set", "a.dat", ""}, {"sub"}},
    {{"gsettool", "build", "sub", ""}, {"d.set", "sub"}},
    {{"gsettool", "preview", "--scale", "2", ""}, {"d.set", "sub"}},
    {{"gsettool", "preview", "d.set", "--delay", "50", ""}, {"a.dat", "B.DAT", "sub"}},
    {{"gsettool", "preview", "d.set", "a.dat", ""}, {"sub"}},
    {{"packbuilder", "-C", ""}, {"sub"}},
    {{"packbuilder", "--report", ""}, {"text", "json"}},
    {{"dattool", "extract", "--s"}, {"--suffix"}},
    {{"packbuilder", "--dr"}, {"--dry-run"}},
};

std::string describe(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) out += "[" + word + "]";
  return out;
}

TEST_F(Completion, BashOffersVerbsOptionsAndFilesOfTheKindEachArgumentTakes) {
  const fs::path bash = find_shell("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  make_files();
  for (const Case& c : kCases) {
    const Words offered = bash_complete(bash, c.words);
    EXPECT_EQ(c.words.back().empty() ? without_options(offered) : offered, c.offered) << describe(c.words);
  }
}

TEST_F(Completion, FishOffersTheSame) {
  const fs::path fish = find_shell("fish");
  if (fish.empty()) GTEST_SKIP() << "fish is not installed";
  make_files();
  for (const Case& c : kCases) {
    const Words offered = fish_complete(fish, c.words);
    EXPECT_EQ(c.words.back().empty() ? without_options(offered) : offered, c.offered) << describe(c.words);
  }
}

// The first words of the entries under `heading` in a help text ("verbs:" or "options:"): an
// entry is a line indented by two spaces; of an option entry, its long names (--name).
Words help_entries(const std::string& help, const std::string& heading) {
  Words words;
  std::stringstream lines(help);
  bool inside = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] != ' ') {
      inside = line == heading;
      continue;
    }
    if (!inside || line.size() < 3 || line[2] == ' ') continue;
    std::stringstream entry(line.substr(0, line.find("  ", 2)));
    for (std::string word; entry >> word;) {
      if (!word.empty() && word.back() == ',') word.pop_back();
      if (heading == "verbs:") {
        words.insert(word);
        break;
      }
      if (word.rfind("--", 0) == 0) words.insert(word);
    }
  }
  return words;
}

// Every verb and option a program's help names is offered, and every one offered is named: each
// verb offered runs with --help, and the options offered for a program or verb are those of its
// help's options list (with --help and --version), no more, no fewer.
TEST_F(Completion, BashOffersExactlyTheVerbsAndOptionsTheProgramsTake) {
  const fs::path bash = find_shell("bash");
  if (bash.empty()) GTEST_SKIP() << "bash is not installed";
  for (const std::string program : {"packbuilder", "dattool", "gsettool"}) {
    const Words verbs = without_options(bash_complete(bash, {program, ""}));
    const RunResult program_help = run_program(program_path(program), {"--help"}, "");
    EXPECT_EQ(verbs, help_entries(program_help.out, "verbs:")) << program;
    std::vector<std::vector<std::string>> commands;
    for (const std::string& verb : verbs) commands.push_back({program, verb});
    if (verbs.empty()) commands.push_back({program});
    for (const std::vector<std::string>& command : commands) {
      std::vector<std::string> args(command.begin() + 1, command.end());
      args.push_back("--help");
      const RunResult help = run_program(program_path(program), args, "");
      EXPECT_EQ(help.exit_code, 0) << describe(command);
      std::vector<std::string> words = command;
      words.push_back("--");
      Words offered = bash_complete(bash, words);
      offered.erase("--help");
      offered.erase("--version");
      Words named = help_entries(help.out, "options:");
      named.erase("--help");
      named.erase("--version");
      EXPECT_EQ(offered, named) << describe(command);
    }
  }
}

TEST_F(Completion, ZshAndFishFilesParse) {
  for (const std::string program : {"packbuilder", "dattool", "gsettool"}) {
    for (const auto& [shell, file] :
         {std::pair{std::string("zsh"), "_" + program}, {std::string("fish"), program + ".fish"}}) {
      const fs::path path = find_shell(shell);
      if (path.empty()) continue;
      const RunResult run = run_program(path.string(), {"-n", (kCompletions / file).string()}, "");
      EXPECT_EQ(run.exit_code, 0) << file << ": " << run.err;
    }
  }
  if (find_shell("zsh").empty() && find_shell("fish").empty()) GTEST_SKIP() << "no zsh nor fish";
}

}  // namespace
