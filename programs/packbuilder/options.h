// programs/packbuilder/options.h: packbuilder's command line. With no option (or only -C) the
// dialogue runs; with the five answers as options the pack is built from them, no question asked.
// Parsing throws kzprog::UsageError for a wrong command line, with the one line to print.
#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "kz/builder/pack_plan.h"

namespace kzprog {

enum class ReportForm { kText, kJson };

// What the option form does with its plan: pack it, show it (--dry-run) or take the pack apart
// into its level files (--extract).
enum class Action { kPack, kDryRun, kExtract };

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> directory;  // -C DIR
  std::optional<kz::PackPlan> plan;      // the option form; none for the dialogue
  bool quiet = false;                    // no progress lines
  Action action = Action::kPack;
  bool force = false;  // --extract overwrites level files
  ReportForm report = ReportForm::kText;
};

// Reads argv[1..]. Every answer given is checked as the dialogue checks it; a refused value
// throws UsageError naming the option, the value and the dialogue's line refusing it.
Options parse_options(const std::vector<std::string>& args);

// The report of --report json: {"style_counts": [counter of style 0, ...], "dat_files":
// [{"name": "PACK000.dat", "levels": [{"rank": 0, "level": 1, "file": "0101.lvl", "packed":
// "0101.lvl"}, ...]}, ...]}, ranks counted from 0 as the dialogue counts them; "packed" is
// "0000.lvl" where the level file was missing. A DAT file name that is not UTF-8 gets
// "name_bytes" after "name": its bytes as numbers, since "name" then holds U+FFFD in their place.
void print_json_report(const kz::PackReport& report, std::ostream& out);

// The plan of --dry-run: each DAT file's name, then one line per section, "  0 0101.lvl", with
// "0000.lvl (0103.lvl is missing)" or "empty level (0103.lvl and 0000.lvl are missing)" where
// the level file is missing.
void print_dry_run(const kz::PackPlan& plan, std::ostream& out);

// The help, its options from the same table as the parse.
void print_help(std::ostream& out);

}  // namespace kzprog
