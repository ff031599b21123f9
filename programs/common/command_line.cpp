/*
 * Turns a program's arguments into a call of one verb, and prints the help, usage lines and
 * messages around it. verb_tool_main drives the rest: it finds the verb by the first argument,
 * parse_command sorts what follows into operands and options, and the verb's run receives the
 * resulting Command. Option names and help are views into the tool's tables, so those tables must
 * outlive each Command made from them. Failures travel as exceptions to verb_tool_main, which
 * turns them into a message and an exit status.
 */
#include "common/command_line.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "common/console.h"
#include "common/file_patterns.h"
#include "common/program_exit.h"
#include "kz/core/version.h"
#include "kz/startup.h"

namespace kzprog {

namespace {

// The choices of a value written "png|bmp"; none for any other value.
std::vector<std::string_view> choices(const Option& option) {
  std::vector<std::string_view> found;
  // An empty list tells the callers that no fixed set of choices applies. A check function takes
  // precedence even when the value text contains a bar.
  if (option.check != nullptr || option.value.find('|') == std::string_view::npos) return found;
  std::string_view rest = option.value;
  for (;;) {
    // For "png|bmp" the first pass finds the bar at 3, stores "png" and leaves "bmp"; the second
    // finds none, and substr up to npos stores the whole rest.
    const std::size_t bar = rest.find('|');
    found.push_back(rest.substr(0, bar));
    if (bar == std::string_view::npos) return found;
    rest.remove_prefix(bar + 1);
  }
}

// "png or bmp", "a, b or c".
std::string choices_text(const std::vector<std::string_view>& list) {
  std::string text;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i > 0) text += i + 1 == list.size() ? " or " : ", ";
    text += list[i];
  }
  return text;
}

// The least and the most operands the text allows (the most 0 for no limit).
std::pair<std::size_t, std::size_t> operand_counts(std::string_view text) {
  // Words are split at spaces, so a bracketed operand must be one word. "DAT DIR [INDEX...]"
  // counts least 2 and most 3, then the dots lift the limit and the result is {2, 0}.
  std::size_t least = 0;
  std::size_t most = 0;
  bool unlimited = false;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (!word.empty()) {
      ++most;
      if (!word.starts_with("[")) ++least;
      if (word.ends_with("...") || word.ends_with("...]")) unlimited = true;
    }
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return {least, unlimited ? 0 : most};
}

// Keeps the short form, as in "-q, --quiet", where usage_text shows the long name alone.
std::string option_label(const Option& option) {
  return std::string(option.name) + (option.value.empty() ? "" : " " + std::string(option.value));
}

}  // namespace

// Compares whole names only, so an abbreviation finds nothing. Names must be separated by exactly
// a comma and one space. The pointer returned refers to an element of the caller's table.
const Option* find_option(std::span<const Option> options, std::string_view name) {
  for (const Option& option : options) {
    std::string_view names = option.name;
    for (;;) {
      const std::size_t comma = names.find(", ");
      if (names.substr(0, comma) == name) return &option;
      if (comma == std::string_view::npos) break;
      names.remove_prefix(comma + 2);
    }
  }
  return nullptr;
}

std::string taken_value(const Option& option, const std::string& value) {
  if (option.check != nullptr) return option.check(value);
  const std::vector<std::string_view> list = choices(option);
  if (!list.empty() && std::find(list.begin(), list.end(), value) == list.end()) {
    throw UsageError(std::string(long_name(option)) + " takes " + choices_text(list) + ", not \"" + value +
                     "\"");
  }
  return value;
}

bool Command::has(std::string_view name) const {
  // Names are compared in their long form, so asking for "-q" throws even where the option has
  // that short form. The test against the known options comes first, so a misspelt name in a
  // verb's code fails on every run, not just when the option is given.
  if (std::none_of(known.begin(), known.end(), [name](const Option& o) { return long_name(o) == name; })) {
    throw std::logic_error("the verb has no option " + std::string(name));
  }
  return std::any_of(options.begin(), options.end(), [name](const auto& o) { return o.first == name; });
}

std::string Command::value(std::string_view name, std::string fallback) const {
  if (!has(name)) return fallback;
  // Searching from the end makes a repeated option's last value win: after "--suffix a --suffix b"
  // the answer is "b".
  for (auto o = options.rbegin(); o != options.rend(); ++o) {
    if (o->first == name) return o->second;
  }
  return fallback;
}

std::string_view long_name(const Option& option) {
  const std::size_t comma = option.name.rfind(", ");
  return comma == std::string_view::npos ? option.name : option.name.substr(comma + 2);
}

GivenOption take_option(std::span<const Option> options, const std::vector<std::string>& args,
                        std::size_t& i) {
  const std::string& a = args[i];
  std::string name = a;
  // Optional, since an attached empty value differs from none: "--name=" gives the option an empty
  // string, while "--name" goes on to take the next argument.
  std::optional<std::string> attached;
  // The first equals sign splits the argument, so "--name=a=b" carries the value "a=b".
  if (a.starts_with("--") && a.find('=') != std::string::npos) {
    name = a.substr(0, a.find('='));
    attached = a.substr(a.find('=') + 1);
  } else if (!a.starts_with("--") && a.size() > 2) {
    // "-CDIR": a short option's value may follow it at once.
    const Option* shorter = find_option(options, a.substr(0, 2));
    // Split only when the two-character name belongs to an option that takes a value. Otherwise
    // the name stays whole, and flags run together, such as "-qf", are looked up as one name.
    if (shorter != nullptr && !shorter->value.empty()) {
      name = a.substr(0, 2);
      attached = a.substr(2);
    }
  }
  const Option* option = find_option(options, name);
  if (option == nullptr) throw UsageError("unknown option " + name);
  GivenOption given{option, {}};
  if (option->value.empty()) {
    if (attached) throw UsageError(name + " takes no value");
  } else if (attached) {
    given.value = taken_value(*option, *attached);
  } else if (i + 1 < args.size()) {
    // The next argument is taken whatever it looks like, even "--" or another option's name.
    // Moving i here keeps parse_command's loop from reading the value a second time.
    given.value = taken_value(*option, args[++i]);
  } else {
    const std::vector<std::string_view> list = choices(*option);
    throw UsageError(name + " needs a value" + (list.empty() ? "" : ", " + choices_text(list)));
  }
  return given;
}

Command parse_command(const Verb& verb, const std::vector<std::string>& args) {
  Command cmd;
  cmd.known = verb.options;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is too short to be an option, and a digit after the dash marks a negative number.
    // An option whose short name is a digit could therefore never be reached.
    if (!options || a.size() < 2 || a[0] != '-' || (a[1] >= '0' && a[1] <= '9')) {
      cmd.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
      continue;
    }
    // Parsing goes on after a request for help, so a bad option later on the line still throws.
    if (a == "--help" || a == "-h") {
      cmd.help = true;
      continue;
    }
    GivenOption given = take_option(verb.options, args, i);
    cmd.options.emplace_back(long_name(*given.option), std::move(given.value));
  }
  // Returns before the operand count, so that help can be asked for without giving the operands.
  if (cmd.help) return cmd;
  const auto [least, most] = operand_counts(verb.operands);
  if (cmd.operands.size() < least) throw UsageError("too few arguments");
  if (most != 0 && cmd.operands.size() > most) throw UsageError("too many arguments");
  return cmd;
}

std::string usage_text(const Verb& verb) {
  std::string text(verb.name);
  for (const Option& option : verb.options) {
    text += " [" + std::string(long_name(option)) +
            (option.value.empty() ? "" : " " + std::string(option.value)) + "]";
  }
  if (!verb.operands.empty()) text += " " + std::string(verb.operands);
  return text;
}

void print_columns(std::ostream& out, const std::vector<std::pair<std::string, std::string_view>>& rows,
                   std::size_t widest) {
  // Names wider than the limit don't widen the column. With names of 5, 9 and 30 characters and a
  // limit of 24, width is 9 and each text starts at column 13; the 30-character name has its text
  // on the next line.
  std::size_t width = 0;
  for (const auto& row : rows) {
    if (row.first.size() <= widest) width = std::max(width, row.first.size());
  }
  const std::string indent(2 + width + 2, ' ');
  for (const auto& [name, text] : rows) {
    out << "  " << name;
    if (name.size() > width) {
      out << '\n' << indent;
    } else {
      out << std::string(width - name.size() + 2, ' ');
    }
    std::string_view rest = text;
    for (;;) {
      const std::size_t line_end = rest.find('\n');
      out << rest.substr(0, line_end) << '\n';
      // A line break at the very end of a text finishes its last line and starts no empty one.
      if (line_end == std::string_view::npos || line_end + 1 == rest.size()) break;
      rest.remove_prefix(line_end + 1);
      out << indent;
    }
  }
}

void print_options(std::ostream& out, std::span<const Option> options) {
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const Option& option : options) rows.emplace_back(option_label(option), option.help);
  print_columns(out, rows, 24);
}

void print_tool_help(std::ostream& out, const Tool& tool) {
  out << "usage: " << tool.name << " VERB ARGS...\n" << tool.about << "\nverbs:\n";
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const Verb& verb : tool.verbs) rows.emplace_back(usage_text(verb), verb.summary);
  print_columns(out, rows, 40);
  out << '\n' << tool.epilogue;
}

void print_verb_help(std::ostream& out, const Tool& tool, const Verb& verb) {
  out << "usage: " << tool.name << ' ' << usage_text(verb) << '\n' << verb.details;
  if (!verb.options.empty()) {
    out << "\noptions:\n";
    print_options(out, verb.options);
  }
}

std::string shown_controls(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string shown;
  for (const char c : text) {
    // Plain char may be signed; without the conversion, bytes from 0x80 up could compare as less
    // than 0x20 and the letters of UTF-8 text would be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7f) {
      // The two halves of the byte pick the digits: 0x1b gives 1 and 11, shown as \x1b.
      shown += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string count_text(long long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

bool is_utf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    unsigned long code = 0;
    // The smallest code that needs this many bytes; a smaller one is an overlong form. The bytes
    // C0 80 decode to 0, below 0x80, and are refused.
    unsigned long least = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, code = b & 0x1F, least = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, code = b & 0x0F, least = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, code = b & 0x07, least = 0x10000;
    } else {
      return false;
    }
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before any byte past it is read.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes (3 << 6) | 0x29,
      // which is 0xE9.
      code = (code << 6) | (c & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

void report(const std::string& message) {
  // Flushed first so that earlier output comes before the message when both streams go to the same
  // place.
  std::cout.flush();
  std::cerr << program_name() << ": " << shown_controls(message) << '\n';
}

ReportedLines::~ReportedLines() {
  if (!line_.empty()) report(line_);
}

// No buffer is ever set, so each character written to the stream arrives here. An end-of-file
// argument carries no character and is answered with a value that means success.
ReportedLines::int_type ReportedLines::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (traits_type::to_char_type(c) == '\n') {
    report(line_);
    line_.clear();
  } else {
    line_.push_back(traits_type::to_char_type(c));
  }
  return c;
}

std::string exists_refusal(const std::string& path, const std::string& not_done) {
  return path + ": exists; nothing " + not_done + " (--force overwrites)";
}

int report_failure(const std::string& message, int status, const std::string& usage) {
  report(message);
  if (!usage.empty()) std::cerr << shown_controls(usage) << '\n';
  return status;
}

int verb_tool_main(const Tool& tool, int argc, char** argv) {
  end_cleanly_on_signals(nullptr);
  name_program(tool.name);
  const std::string tool_usage =
      std::string("usage: ") + tool.name + " VERB ARGS...  (" + tool.name + " --help lists the verbs)";
  // Starts as the tool's usage line and becomes the verb's once one is found, so a UsageError from
  // parsing or from run shows the line that applies.
  std::string usage = tool_usage;
  int status = 0;
  try {
    kz::reset_tables();
    const std::vector<std::string> args = command_arguments(argc, argv);
    if (args.empty()) throw UsageError("no verb given");
    const std::string& first = args[0];
    if (first == "--help" || first == "-h") {
      print_tool_help(std::cout, tool);
    } else if (first == "--version") {
      std::cout << tool.name << ' ' << kz::version << '\n';
    } else {
      const auto verb =
          std::find_if(tool.verbs.begin(), tool.verbs.end(), [&](const Verb& v) { return v.name == first; });
      if (verb == tool.verbs.end()) {
        throw UsageError(first.starts_with("-") ? "unknown option " + first
                                                : "unknown verb \"" + first + "\"");
      }
      usage = std::string("usage: ") + tool.name + ' ' + usage_text(*verb);
      const Command command = parse_command(*verb, std::vector<std::string>(args.begin() + 1, args.end()));
      if (command.help) {
        print_verb_help(std::cout, tool, *verb);
      } else {
        status = verb->run(command);
      }
    }
  } catch (const UsageError& e) {
    status = report_failure(e.what(), 2, usage);
  } catch (const std::exception& e) {
    status = report_failure(e.what(), 1);
  }
  // Outside the try block, so it is reached after success, help and reported failures alike, with
  // the status so far passed in.
  return close_standard_streams(tool.name, status);
}

}  // namespace kzprog
