// programs/common/command_line.h: the command line the programs share, in one shape.
//
// A tool that takes a verb ("dattool VERB ARGS...", "gsettool VERB ARGS...") is described by one
// table, a Tool with its Verbs, each Verb with its operands and its Options; kzprog::verb_tool_main
// runs it and is the whole of the tool's `main`. From the table come:
// - the parse: options may stand anywhere after the verb, as "--name value" or "--name=value";
//   "--" ends them; an argument of "-" alone, or of "-" and a digit ("-1"), is an operand; "-h" or
//   "--help" asks for the verb's help; the number of operands is checked against the verb's
//   operand text (below);
// - the usage line, "TOOL VERB [--flag] [--name VALUE] OPERANDS";
// - the help, in one layout: the tool's help lists its verbs, a verb's help its options, each
//   entry a name and a text in two columns (an entry too wide for the first column has its text
//   on the next line).
// "--help" or "-h" before any verb prints the tool's help, "--version" its name and version;
// otherwise the verb's `run` gives the exit status.
//
// A wrong command line is a kzprog::UsageError: it ends the tool with status 2 after the message
// and the verb's usage line (the tool's when no verb was found). Any other exception ends it with
// status 1 after its message. Every message goes through the one reporter, kzprog::report: one
// line on standard error, "TOOL: MESSAGE", control characters shown as escapes. The tables start
// fresh, signals end the tool cleanly and standard output is checked at the end
// (common/program_exit.h).
#pragma once
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzprog {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An option of a verb (or of a program without verbs).
// - name: "--force", or "-q, --quiet" for an option with a short form (the last name is the one
//   a Command knows it by);
// - value: empty for a flag; else what the value is called on the usage line and in the help
//   ("S", "N"). A value of choices, "png|bmp", takes exactly one of them, unless `check` is set;
// - help: its text in the help; a line break goes on in the same column;
// - check: when set, checks a value as typed (throwing UsageError) and returns it as the verb
//   takes it.
struct Option {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  std::string (*check)(const std::string& value) = nullptr;
};

// The command line of one verb, parsed.
struct Command {
  std::vector<std::string> operands;
  std::vector<std::pair<std::string_view, std::string>> options;  // long name, value ("" for a flag)
  bool help = false;
  std::span<const Option> known;  // the verb's options

  // Whether the option was given. Asking for an option the verb does not have is a fault of the
  // program, thrown as std::logic_error.
  bool has(std::string_view name) const;
  // The value given last to the option, or `fallback` when it was not given.
  std::string value(std::string_view name, std::string fallback = {}) const;
};

// A verb: its name, its operands as the usage line shows them ("DAT DIR [INDEX...]": a bracketed
// operand may be left out, "..." allows any number more), a one-line summary for the tool's help,
// the rest of its help, its options and what runs it.
struct Verb {
  std::string_view name;
  std::string_view operands;
  std::string_view summary;
  std::string_view details;
  std::span<const Option> options;
  int (*run)(const Command&);
};

struct Tool {
  const char* name;        // "dattool"
  std::string_view about;  // what the tool does, after its usage line
  std::span<const Verb> verbs;
  std::string_view epilogue;  // after the list of verbs
};

// The text with every control character shown as an escape (\n, \t, \r, \xHH), so that a
// value typed on the command line stays on its message's one line.
std::string shown_controls(const std::string& text);

// "1 section", "2 sections": the number and the noun that goes with it.
std::string count_text(long long n, std::string_view one, std::string_view many);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF). A name that is not cannot be JSON text as it is: the JSON reports carry its bytes
// too, as "name_bytes", beside the "name" whose bad bytes become U+FFFD.
bool is_utf8(const std::string& text);

// The one reporter: prints "PROGRAM: MESSAGE" (the name given to kzprog::name_program) on standard error,
// control characters shown as escapes, after what standard output holds.
void report(const std::string& message);
// A stream for the lines a library routine writes to a caller's stream (its warnings): each line
// goes to the reporter as it is completed; what is left of a last line when it is destroyed, too.
class ReportedLines : public std::streambuf {
 public:
  ReportedLines() = default;
  ReportedLines(const ReportedLines&) = delete;
  ReportedLines& operator=(const ReportedLines&) = delete;
  ~ReportedLines() override;

 protected:
  int_type overflow(int_type c) override;

 private:
  std::string line_;
};

// The one wording of an output that is there already and is not replaced without --force:
// "PATH: exists; nothing NOT_DONE (--force overwrites)", NOT_DONE "written", "extracted", ...
std::string exists_refusal(const std::string& path, const std::string& not_done);

// Reports a failure that ends the program, then `usage` on a line of its own when it is not
// empty. Returns `status`.
int report_failure(const std::string& message, int status, const std::string& usage = {});

// The long name of an option: "--quiet" for "-q, --quiet".
std::string_view long_name(const Option& option);

// The option one of whose names is `name`, or null.
const Option* find_option(std::span<const Option> options, std::string_view name);
// The value as the option takes it: checked by its `check`, or one of its choices; else a
// UsageError.
std::string taken_value(const Option& option, const std::string& value);

// One option of a command line, args[i]: "--name VALUE", "--name=VALUE", "-n VALUE" or "-nVALUE",
// or a flag. Moves i to the option's value when that is the next argument. Throws UsageError for
// a name none of the options has, a flag given a value, and a value missing or refused.
struct GivenOption {
  const Option* option;
  std::string value;  // "" for a flag
};
GivenOption take_option(std::span<const Option> options, const std::vector<std::string>& args,
                        std::size_t& i);

// Parses the arguments after a verb against the verb's options and operands.
Command parse_command(const Verb& verb, const std::vector<std::string>& args);

// "VERB [--force] [--suffix S] DAT DIR [INDEX...]".
std::string usage_text(const Verb& verb);

// Entries in two columns: each "  NAME" and its text, the texts lined up after the widest name
// of at most `widest` characters; a text's line breaks go on in its column.
void print_columns(std::ostream& out, const std::vector<std::pair<std::string, std::string_view>>& rows,
                   std::size_t widest);
// The options in two columns, "  --suffix S   text".
void print_options(std::ostream& out, std::span<const Option> options);

void print_tool_help(std::ostream& out, const Tool& tool);
void print_verb_help(std::ostream& out, const Tool& tool, const Verb& verb);

// The whole of a verb tool's `main`.
int verb_tool_main(const Tool& tool, int argc, char** argv);

}  // namespace kzprog
