#include "options.h"

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "kz/core/numbers.h"

namespace kzprog {

using namespace kz;

// The options, for the parse and the help.

const Option kOptions[] = {
    {"--base", "NAME", "filename base: NAME000.dat, NAME001.dat, ..."},
    {"--ranks", "N", "number of ranks, counted from 0: rank 0 reads 01NN.lvl"},
    {"--levels", "N", "levels per rank; -1 takes them from --levels-per-rank"},
    {"--levels-per-rank", "A,B,...", "the levels of each rank, one count per rank"},
    {"--per-dat", "N", "levels per DAT file; -1 for one DAT file per rank"},
    {"--styles", "N", "number of graphic styles counted in the report"},
    {"-C", "DIR", "read the levels from and write the DAT files to DIR"},
    {"-q, --quiet", "", "no progress lines, the report only"},
    {"--report", "text|json",
     "json: the style counts and the DAT files written, with their\n"
     "levels, as one JSON document instead of the report"},
    {"--dry-run", "",
     "print each DAT file and the file each section would hold;\n"
     "write nothing (--styles may be left out)"},
    {"--extract", "",
     "take the pack the answers describe apart: each section back\n"
     "to its level file 0101.lvl, ...; packing them gives the same\n"
     "DAT files (--styles may be left out)"},
    {"--force", "", "with --extract, overwrite existing level files"},
    {"-h, --help", "", "this help"},
    {"--version", "", "the version"},
};

void print_help(std::ostream& out) {
  out << "usage: packbuilder [-C DIR]\n"
         "       packbuilder [-C DIR] --base NAME --ranks N --levels N --per-dat N --styles N\n"
         "                   [--levels-per-rank A,B,...] [--quiet] [--report text|json]\n"
         "       packbuilder [-C DIR] --dry-run ANSWERS...\n"
         "       packbuilder [-C DIR] --extract [--force] ANSWERS...\n"
         "Packs numbered level files (0101.lvl, 0102.lvl, ...) into DAT files, one compressed\n"
         "section per level, and reports how many levels use each graphic style.\n"
         "\n"
         "Without answers as options it asks five questions; with them it asks none and prints\n"
         "what the dialogue prints after its questions.\n"
         "\n"
         "options:\n";
  print_options(out, kOptions);
  out << "\n"
         "Ranks are counted from 0, as the dialogue asks for them and the JSON report gives them:\n"
         "rank 0 reads 01NN.lvl, rank 1 reads 02NN.lvl, and so on. A missing level file is\n"
         "replaced by the stand-by level 0000.lvl and said on standard error; a folder holding\n"
         "none of the plan's level files is refused. Exit status: 0 done; 1 a level or DAT file\n"
         "could not be read or written; 2 the command line or an answer is refused.\n";
}

namespace {

// The command line as read, before its options are checked against each other.
struct ReadOptions {
  Options options;
  std::map<std::string, std::string> given;  // the answers as given, by option name
  bool report_given = false;
  bool stopped = false;  // at --help or --version, the rest unread
};

// Notes what one option asks for; an answer is kept as given.
void note_option(ReadOptions& read, std::string_view key, const std::string& value) {
  Options& options = read.options;
  if (key == "-C") {
    options.directory = value;
  } else if (key == "--quiet") {
    options.quiet = true;
  } else if (key == "--dry-run" || key == "--extract") {
    const Action action = key == "--dry-run" ? Action::kDryRun : Action::kExtract;
    if (options.action != Action::kPack && options.action != action) {
      throw UsageError("--dry-run and --extract do not go together");
    }
    options.action = action;
  } else if (key == "--force") {
    options.force = true;
  } else if (key == "--report") {
    options.report = value == "json" ? ReportForm::kJson : ReportForm::kText;
    read.report_given = true;
  } else {
    read.given[std::string(key)] = value;  // an answer
  }
}

// Reads every option in turn, up to --help or --version.
ReadOptions read_options(const std::vector<std::string>& args) {
  ReadOptions read;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("-") || arg == "-") throw UsageError("unexpected argument \"" + arg + "\"");
    const GivenOption taken = take_option(kOptions, args, i);
    const std::string_view key = long_name(*taken.option);
    if (key == "--help" || key == "--version") {
      read.options.help = key == "--help";
      read.options.version = key == "--version";
      read.stopped = true;
      return read;
    }
    note_option(read, key, taken.value);
  }
  return read;
}

// --force goes with --extract only, --report with packing only.
void check_action_options(const ReadOptions& read) {
  const Options& options = read.options;
  if (options.force && options.action != Action::kExtract) {
    throw UsageError("--force goes with --extract");
  }
  if (options.action != Action::kPack && read.report_given) {
    throw UsageError("--report goes with packing, not with --dry-run or --extract");
  }
}

// Without answers the dialogue asks them, and takes none of the options that need them.
void check_dialogue_options(const ReadOptions& read) {
  const Options& options = read.options;
  if (options.action != Action::kPack) {
    throw UsageError(std::string(options.action == Action::kDryRun ? "--dry-run" : "--extract") +
                     " goes with the answers as options (--base, --ranks, --levels, --per-dat)");
  }
  if (options.quiet || read.report_given) {
    throw UsageError(std::string(options.quiet ? "--quiet" : "--report") +
                     " goes with the answers as options (--base, --ranks, --levels, "
                     "--per-dat, --styles)");
  }
}

// The plan the answers give; showing or taking apart a pack needs no style count.
PackPlan plan_of_answers(ReadOptions& read) {
  if (read.options.action != Action::kPack && !read.given.count("--styles")) {
    read.given.emplace("--styles", "0");
  }
  try {
    return plan_from_answers(read.given);
  } catch (const AnswerRefused& e) {
    throw UsageError(e.what());
  }
}

}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  ReadOptions read = read_options(args);
  if (read.stopped) return read.options;
  check_action_options(read);
  if (read.given.empty()) {
    check_dialogue_options(read);
  } else {
    read.options.plan = plan_of_answers(read);
  }
  return read.options;
}

void print_dry_run(const PackPlan& plan, std::ostream& out) { print_plan_layout(plan, out); }

void print_json_report(const PackReport& report, std::ostream& out) {
  nlohmann::ordered_json counts = nlohmann::ordered_json::array();
  for (const float count : report.style_counts) counts.push_back(whole(count));
  nlohmann::ordered_json dats = nlohmann::ordered_json::array();
  for (const PackedDat& dat : report.dats) {
    nlohmann::ordered_json levels = nlohmann::ordered_json::array();
    for (const PackedLevel& level : dat.levels) {
      levels.push_back({{"rank", whole(level.FILNUM)},
                        {"level", whole(level.DOLV)},
                        {"file", level.level_file},
                        {"packed", level.packed_file}});
    }
    nlohmann::ordered_json entry = {{"name", dat.name}};
    // A name that is not UTF-8 cannot be JSON text as it is: its bytes come as well, so that no
    // two DAT files report one name and every name leads back to its file.
    if (!kzprog::is_utf8(dat.name)) {
      nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
      for (const char c : dat.name) bytes.push_back(static_cast<unsigned char>(c));
      entry["name_bytes"] = std::move(bytes);
    }
    entry["levels"] = std::move(levels);
    dats.push_back(std::move(entry));
  }
  const nlohmann::ordered_json document = {{"style_counts", std::move(counts)},
                                           {"dat_files", std::move(dats)}};
  // In "name" the bytes that are not UTF-8 are replaced; "name_bytes" holds them.
  out << document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

}  // namespace kzprog
