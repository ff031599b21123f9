// programs/common/command_line.h: the command line the programs share. A wrong command line is a
// kz::UsageError (exit status 2). The tools that take a verb ("dattool VERB ARGS...", "gsettool
// VERB ARGS...") run through kz::verb_tool_main, which is the whole of their `main`:
// - "--help" or "-h" before any verb prints the tool's help, "--version" its name and version;
// - the verb is looked up and its arguments parsed by the tool's PARSE, whose Command has `help`;
// - "VERB --help" prints "usage: TOOL " + the verb's usage line, then its details;
// - otherwise the verb's `run` gives the exit status.
// A UsageError is printed after the tool's name with the verb's usage line (the tool's when no
// verb was found) and ends with status 2; any other exception is printed after the tool's name
// and ends with status 1. The tables start fresh, signals end the tool cleanly and standard
// output is checked at the end (common/program_exit.h).
#pragma once
#include <algorithm>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/program_exit.h"
#include "kz/core/platform_console.h"
#include "kz/core/version.h"
#include "kz/startup.h"

namespace kz {

struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The text with every control character shown as an escape (\n, \t, \r, \xHH), so that a
// value typed on the command line stays on its message's one line.
std::string shown_controls(const std::string& text);

// Prints "TOOL: MESSAGE" on standard error after what standard output holds, and the tool's
// usage line when the message carries no usage line of its own. Returns 2.
int report_usage_error(const char* tool, const std::string& message);
// Prints "TOOL: MESSAGE" on standard error after what standard output holds. Returns 1.
int report_failure(const char* tool, const std::string& message);

// Verb: a record with `name`, `usage` and `details` (string views) and `run`, a function of the
// Command that PARSE(verb, arguments after the verb) returns.
template <typename Verb, typename Parse>
int run_verb(const char* tool, std::span<const Verb> verbs, void (*print_help)(), Parse parse,
             const std::vector<std::string>& args) {
  if (args.empty()) throw UsageError("no verb given");
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") {
    print_help();
    return 0;
  }
  if (first == "--version") {
    std::cout << tool << ' ' << version << '\n';
    return 0;
  }
  const auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == first; });
  if (verb == verbs.end()) {
    throw UsageError(first.starts_with("-") ? "unknown option " + first : "unknown verb \"" + first + "\"");
  }
  try {
    const auto command = parse(*verb, std::vector<std::string>(args.begin() + 1, args.end()));
    if (command.help) {
      std::cout << "usage: " << tool << ' ' << verb->usage << '\n' << verb->details;
      return 0;
    }
    return verb->run(command);
  } catch (const UsageError& e) {
    throw UsageError(std::string(e.what()) + "\nusage: " + tool + ' ' + std::string(verb->usage));
  }
}

template <typename Verb, typename Parse>
int verb_tool_main(const char* tool, std::span<const Verb> verbs, void (*print_help)(), Parse parse, int argc,
                   char** argv) {
  end_cleanly_on_signals(nullptr);
  name_program(tool);
  int status = 0;
  try {
    reset_tables();
    status = run_verb(tool, verbs, print_help, parse, platform::program_arguments(argc, argv));
  } catch (const UsageError& e) {
    status = report_usage_error(tool, e.what());
  } catch (const std::exception& e) {
    status = report_failure(tool, e.what());
  }
  return close_standard_streams(tool, status);
}

}  // namespace kz
