// The programs' shared command line: parsing a verb's arguments against its table, the usage
// line and the two-column help drawn from the same table, and the one reporter of every program
// showing control characters in its messages as escapes.
#include "common/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/fresh_state.h"
#include "support/run_program.h"

namespace {

using kzprog::Command;
using kzprog::Option;
using kzprog::UsageError;
using kzprog::Verb;
using ::testing::ElementsAreArray;

// The parser stores what this returns in place of the text given, and the angle brackets make that
// visible: "x" is expected back as "<x>", and an empty value as "<>". Its UsageError must come out
// of parse_command with its wording unchanged.
std::string no_dots(const std::string& value) {
  if (value.find('.') != std::string::npos) throw UsageError("--name \"" + value + "\" has a dot");
  return "<" + value + ">";
}

// One row for each form an option can take: a flag with two spellings, a value from a fixed list,
// a free value with a check of its own, and a short name with a value. The usage line and the help
// keep this order, so moving a row changes the expected texts below.
const Option kOptions[] = {
    {"-f, --force", "", "overwrite"},
    {"--format", "png|bmp|gif", "the image format"},
    {"--name", "S", "a name", no_dots},
    {"-C", "DIR", "a folder"},
};
// Two operands are required and "[INDEX...]" takes any number more, so this verb has a lower bound
// of two and no upper one.
const Verb kVerb{"copy", "SRC DIR [INDEX...]", "copies", "Copies.\n", kOptions, nullptr};
// One operand is required and one is optional, so three are too many. With its empty option table,
// even --force is unknown here.
const Verb kFixed{"move", "SRC [DEST]", "moves", "Moves.\n", {}, nullptr};

TEST(CommandLine, ParsesOperandsAndOptionsFromTheTable) {
  using Given = std::vector<std::pair<std::string_view, std::string>>;
  struct Case {
    const Verb* verb;
    std::vector<std::string> args;
    std::vector<std::string> operands;
    // In the order given, repeats kept, and under the long name where there is one: "-f" is
    // expected as "--force" with an empty value.
    Given options;
  };
  const Case cases[] = {
      {&kVerb, {"a", "b"}, {"a", "b"}, {}},
      {&kVerb, {"--force", "a", "b", "1", "2"}, {"a", "b", "1", "2"}, {{"--force", ""}}},
      {&kVerb, {"a", "-f", "b"}, {"a", "b"}, {{"--force", ""}}},
      {&kVerb,
       {"--format", "gif", "a", "--format=bmp", "b"},
       {"a", "b"},
       {{"--format", "gif"}, {"--format", "bmp"}}},
      {&kVerb, {"--name", "x", "a", "b"}, {"a", "b"}, {{"--name", "<x>"}}},
      {&kVerb, {"--name=", "a", "b"}, {"a", "b"}, {{"--name", "<>"}}},
      {&kVerb, {"-Cdir", "a", "-C", "x=y", "b"}, {"a", "b"}, {{"-C", "dir"}, {"-C", "x=y"}}},
      // "-1" and "-" are operands; after "--" everything is.
      {&kVerb, {"a", "-", "-1"}, {"a", "-", "-1"}, {}},
      {&kVerb, {"a", "--", "--force", "-h"}, {"a", "--force", "-h"}, {}},
      {&kFixed, {"a"}, {"a"}, {}},
      {&kFixed, {"a", "b"}, {"a", "b"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Command cmd = kzprog::parse_command(*c.verb, c.args);
    EXPECT_FALSE(cmd.help);
    // Operands keep their order wherever options stand between them, and the value of an option
    // must not turn up here: "-C x=y" leaves only "a" and "b".
    EXPECT_THAT(cmd.operands, ElementsAreArray(c.operands));
    EXPECT_THAT(cmd.options, ElementsAreArray(c.options));
  }
}

TEST(CommandLine, RefusesWhatTheTableDoesNotAllow) {
  struct Case {
    const Verb* verb;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {&kVerb, {"a"}, "too few arguments"},
      {&kFixed, {}, "too few arguments"},
      {&kFixed, {"a", "b", "c"}, "too many arguments"},
      {&kVerb, {"--json", "a", "b"}, "unknown option --json"},
      {&kVerb, {"-x", "a", "b"}, "unknown option -x"},
      {&kFixed, {"--force", "a"}, "unknown option --force"},
      {&kVerb, {"a", "b", "--force=yes"}, "--force takes no value"},
      {&kVerb, {"a", "b", "--frob=yes"}, "unknown option --frob"},
      {&kVerb, {"a", "b", "-fC"}, "unknown option -fC"},
      {&kVerb, {"a", "b", "-C"}, "-C needs a value"},
      {&kVerb, {"a", "b", "--name"}, "--name needs a value"},
      {&kVerb, {"a", "b", "--format"}, "--format needs a value, png, bmp or gif"},
      {&kVerb, {"--format", "jpg", "a", "b"}, "--format takes png, bmp or gif, not \"jpg\""},
      {&kVerb, {"--format=", "a", "b"}, "--format takes png, bmp or gif, not \"\""},
      {&kVerb, {"--name=a.b", "a", "b"}, "--name \"a.b\" has a dot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    try {
      kzprog::parse_command(*c.verb, c.args);
      // Reached only when parse_command returns. An exception of another type is not caught below,
      // and GoogleTest then reports the test as failed.
      ADD_FAILURE() << "accepted";
    } catch (const UsageError& e) {
      // The message is a std::string, so this compares the characters of what() and not two
      // pointers.
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(CommandLine, HelpSkipsTheOperandCountAndUnknownNamesAreTheProgramsFault) {
  // kFixed needs an operand and gets none, so without the exception for help this call would throw
  // "too few arguments".
  const Command cmd = kzprog::parse_command(kFixed, {"-h"});
  EXPECT_TRUE(cmd.help);
  // Asking for a name that the verb's table lacks is a logic_error and not a UsageError, which
  // would blame the user. The cast discards the result that is not needed.
  EXPECT_THROW(static_cast<void>(cmd.has("--force")), std::logic_error);
  // --name is in the table but was not given, so the fallback comes back as it is, without the
  // brackets no_dots would add.
  EXPECT_EQ(kzprog::parse_command(kVerb, {"a", "b"}).value("--name", "fallback"), "fallback");
}

TEST(CommandLine, UsageLineAndHelpComeFromTheTable) {
  // The usage line shows --force by its long name alone, while the option list further down shows
  // both spellings.
  EXPECT_EQ(kzprog::usage_text(kVerb),
            "copy [--force] [--format png|bmp|gif] [--name S] [-C DIR] SRC DIR [INDEX...]");
  EXPECT_EQ(kzprog::usage_text(kFixed), "move SRC [DEST]");

  const Verb verbs[] = {kVerb, kFixed};
  const kzprog::Tool tool{"tool", "Does things.\n", verbs, "The end.\n"};
  std::ostringstream help;
  kzprog::print_tool_help(help, tool);
  // Names have a column of 17 characters after the indent of two, so summaries start at column 19.
  // "move SRC [DEST]" has 15 characters and fits with two spaces to spare; the longer copy entry
  // pushes its summary onto the next line.
  EXPECT_EQ(help.str(),
            "usage: tool VERB ARGS...\nDoes things.\n\nverbs:\n"
            "  copy [--force] [--format png|bmp|gif] [--name S] [-C DIR] SRC DIR [INDEX...]\n"
            "                   copies\n"
            "  move SRC [DEST]  moves\n"
            "\nThe end.\n");
  // Empties the stream, so that the next comparison sees the verb's help alone.
  help.str("");
  kzprog::print_verb_help(help, tool, kVerb);
  EXPECT_EQ(help.str(),
            "usage: tool copy [--force] [--format png|bmp|gif] [--name S] [-C DIR] SRC DIR [INDEX...]\n"
            "Copies.\n\noptions:\n"
            "  -f, --force           overwrite\n"
            "  --format png|bmp|gif  the image format\n"
            "  --name S              a name\n"
            "  -C DIR                a folder\n");
}

TEST(CommandLine, ColumnsWrapAWideNameAndIndentFollowingLines) {
  std::ostringstream out;
  // The 8 counts the indent of two: "ab" is padded with four spaces, "abcd" with two, and
  // "abcdefghij" gets a line of its own. The line feed that ends "one\ntwo\n" must not add an
  // empty line.
  kzprog::print_columns(out, {{"ab", "one\ntwo\n"}, {"abcdefghij", "long"}, {"abcd", "x"}}, 8);
  EXPECT_EQ(out.str(), "  ab    one\n        two\n  abcdefghij\n        long\n  abcd  x\n");
}

TEST(CommandLine, ControlCharactersAreShownAsEscapes) {
  // Line feed, tab and carriage return have short escapes, other control bytes two hex digits. The
  // explicit length 4 keeps the zero byte, at which a plain literal would end.
  const std::pair<std::string, std::string> cases[] = {
      {"plain name.dat", "plain name.dat"},       {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x01\x1b[1m\x7f", "\\x01\\x1b[1m\\x7f"},  {std::string("nul\0", 4), "nul\\x00"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // UTF-8 stays as it is
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(kzprog::shown_controls(text), shown);
}

using ProgramMessages = kz::test::FreshState;

TEST_F(ProgramMessages, ControlCharactersInANameStayOnTheMessagesLine) {
#ifdef _WIN32
  // Windows refuses a name holding a line feed or an escape before looking for it.
  const std::string no_file = "Invalid name", no_folder = "Invalid argument";
#else
  // The end of each message is the system's own wording, which is why it differs by platform.
  const std::string no_file = "No such file or directory", no_folder = "No such file or directory";
#endif
  struct Case {
    const char* program;
    std::vector<std::string> args;
    // 1 when the file or folder cannot be opened or entered, 2 for a mistake in the arguments,
    // which also prints the usage line.
    int status;
    std::string err;
  };
  const Case cases[] = {
      {KZ_DATTOOL, {"test", "a\nb\x1b.dat"}, 1, "dattool: cannot open \"a\\nb\\x1b.dat\": " + no_file + "\n"},
      {KZ_DATTOOL,
       {"delete", "x.dat", "\t1"},
       2,
       "dattool: INDEX must be a section number (0, 1, 2, ...), not \"\\t1\"\nusage: dattool delete DAT "
       "INDEX\n"},
      {KZ_GSETTOOL, {"show", "s\ret"}, 1, "gsettool: cannot open \"s\\ret\": " + no_file + "\n"},
      {KZ_PACKBUILDER,
       {"-C", "no\nwhere"},
       1,
       "packbuilder: cannot enter \"no\\nwhere\": " + no_folder + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    const kz::test::RunResult r = kz::test::run_program(c.program, c.args, "");
    EXPECT_EQ(r.exit_code, c.status);
    // Errors go to standard error alone, so output piped onward holds none of them.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
