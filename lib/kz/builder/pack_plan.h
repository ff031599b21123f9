// kz/builder/pack_plan.h: the pack builder's five answers as one plan, the checks an answer passes
// however it was given (typed in the dialogue or passed another way), and the rank, DAT-file and
// level loops that pack a plan.
// A check returns the one line (without its line break) that refuses a value, naming the value and
// the rule, or "" when the value is allowed. The loops write the DAT files one by one, each saved
// as soon as it is full or its rank is done, and throw what the level packing step and the save
// throw (kz::LimitError, kz::DiskError); DAT files saved before stay on disk.
#pragma once
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kz/core/table.h"

namespace kz {

// The numeric answers, each with its own rule and its own words in a refusal.
enum class Count {
  kRanks,       // NRK: any whole number; 0 or less packs nothing
  kLevels,      // NLV: -1 (asks for each rank's count) or a whole number of 0 or more
  kPerDat,      // LPD: -1 (no limit) or a whole number of 1 or more
  kStyles,      // SCNT: a whole number of 0 or more
  kRankLevels,  // C of one rank when NLV is -1: a whole number of 0 or more
};

// Every number lies within ±16,777,216 (where the float counters stop counting) and is whole
// (a fraction would end a loop between two levels and leave levels unpacked, or leave a style
// counter out of the report); NLV, C, LPD and SCNT have their ranges (a level count below 0 packs
// no level, yet with LPD -1 the rank's DAT file would still be saved, empty, over any file of its
// name). `rank` (FILNUM) names the rank of a kRankLevels answer.
std::string count_refusal(Count count, float value, float rank = 0);

// The refusal of a filename base that holds a NUL byte, or whose DAT file names, up to DAT number
// `last_dat`, would not fit a file name (255 bytes; the part after the last '/' counts).
std::string base_refusal(const std::string& FNB, double last_dat);

// The refusal of a rank's level count C (NLV -1) whose DAT files, numbered on from `next_dat`,
// would take names that do not fit a file name.
std::string rank_levels_refusal(const std::string& FNB, float C, float LPD, float FILNUM, float next_dat);

// How many DAT files a rank of C levels gets, as the loops make them: floor((C - 1) / LPD) + 1,
// at least 0, or 1 when LPD is -1.
double dat_files_of_rank(float C, float LPD);

// The answers. With NLV -1, `rank_levels` may hold C for each rank in order, to be given to the
// loops (the dialogue asks for each as the loops reach its rank instead).
struct PackPlan {
  std::string FNB;
  float NRK = 0;
  float NLV = 0;
  float LPD = -1;
  float SCNT = 0;
  std::vector<float> rank_levels;
};

// The highest DAT number a plan writes: 0 when it writes none or when NLV is -1 (each rank's
// count is then checked with rank_levels_refusal).
double last_dat_number(const PackPlan& plan);

// One level as packed: the rank as the dialogue counts it (FILNUM, from 0), the level number
// (DOLV), its level file name and the file packed for it ("0000.lvl" when that one is missing).
struct PackedLevel {
  float FILNUM = 0;
  float DOLV = 0;
  std::string level_file;
  std::string packed_file;
};

struct PackedDat {
  std::string name;
  std::vector<PackedLevel> levels;
};

// What a run packed: counter s of SCOUNTS for each style s = 0 to SCNT - 1, and the DAT files in
// the order they were saved.
struct PackReport {
  std::vector<float> style_counts;
  std::vector<PackedDat> dats;
};

// Gives C for rank FILNUM when NLV is -1; `next_dat` is DOFIL, the number of the rank's first DAT
// file.
using RankLevels = std::function<float(float FILNUM, float next_dat)>;

// A plan none of whose level files is in the working folder (a wrong or empty folder): refused
// before anything is written. The message starts where the folder's name goes.
struct NoLevelFiles : DiskError {
  NoLevelFiles();
};

// Runs the loops for a plan whose answers passed their checks. When every rank's count is known
// before the loops (NLV is not -1, or `plan.rank_levels` holds them) and the plan packs at least
// one level but not one of its level files exists, throws NoLevelFiles before any DAT file is
// made; the dialogue with NLV -1 asks each rank's count as the loops reach it, so there the
// missing levels are only said. Missing levels are said on `err` once the loops end, one line
// each (or, when there are more than five, one line naming them all); the DAT files and
// `progress` are the same as without them. The DAT file lines and level lines
// go to `progress` unless it is null; warnings of the level packing step go to `err`. Each line on
// `err` is "warning: " and what it warns of; a program puts its name before it. With NLV -1,
// `rank_levels` gives each rank's C.
PackReport pack(const PackPlan& plan, const RankLevels& rank_levels, std::ostream* progress,
                std::ostream& err);

// The DAT files a plan writes and the levels each would hold, as the loops make them, without
// packing or writing anything; each level's `packed_file` is the file that would be packed for it
// now: its own, or the stand-by level when it is missing (PackedFile::empty tells the stand-by
// level missing too). Every rank's count must be known: NLV is not -1, or `plan.rank_levels`
// holds them.
struct PlannedLevel {
  PackedLevel level;
  bool empty = false;  // neither the level file nor the stand-by level exists
};
struct PlannedDat {
  std::string name;
  std::vector<PlannedLevel> levels;
};
std::vector<PlannedDat> plan_layout(const PackPlan& plan);

// A section of a DAT file that fails its checks (LASTBITS, checksum, stream), found by unpack_levels before
// anything is written; the message names the DAT file and the section.
struct DamagedSection : DiskError {
  DamagedSection(std::string dat_file, long section_index);
  std::string dat;
  long section;
};

// Takes a pack apart into its level files: each section of each DAT file of the plan, decoded, is
// written to its level file name (rank + 1, level: 0101.lvl, ...), in the working folder, and
// one line per file ("0101.lvl 2048", its size) goes to `progress` unless it is null. Packing
// the plan again then writes the same DAT files. Everything is checked before the first file is
// written, and a refusal writes nothing: a DAT file missing, unreadable, damaged (a damaged
// section throws kz::DamagedSection) or holding
// another number of sections than the plan gives it (kz::DiskError naming the first such DAT
// file and what differs), and, unless `force`, a level file that exists (kz::OutputExists naming
// it, also when another run makes it meanwhile). Levels packed
// as the stand-by level come back under their own names.
void unpack_levels(const PackPlan& plan, bool force, std::ostream* progress);

// The report: an empty line, "Style counts:", an empty line, "VGAGR<s>:<count> " per style, an
// empty line.
void print_style_report(const PackReport& report, std::ostream& out);

// An answer refused, with the line that says why: the option's name, the value and the rule
// ("--ranks 1.5: ...").
struct AnswerRefused : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A numeric answer as a caller has it: the text a refusal shows, and its value, or why the text
// gives none ("not a number", "beyond what the counters hold").
struct GivenCount {
  std::string text;
  float value = 0;
  std::string unreadable;  // "" when `value` holds the answer
};

// The five answers given all at once, and, when given, a count for each rank (for NLV -1).
struct GivenAnswers {
  std::string base;
  GivenCount ranks, levels, per_dat, styles;
  std::optional<std::vector<GivenCount>> levels_per_rank;
};

// What each answer is called in a refusal: packbuilder's options, or another caller's names.
struct AnswerNames {
  const char* base;
  const char* ranks;
  const char* levels;
  const char* per_dat;
  const char* styles;
  const char* levels_per_rank;
};
inline constexpr AnswerNames kOptionNames{"--base",    "--ranks",  "--levels",
                                          "--per-dat", "--styles", "--levels-per-rank"};

// The plan of answers given all at once, each checked in the order the dialogue asks: the base as
// given, the counts (each unreadable, or refused by count_refusal), the base against the last DAT
// file's number; then, with NLV -1, the counts per rank (one for each rank, each checked as a count
// and against the names of its DAT files), which go with NLV -1 only. The first refusal throws
// AnswerRefused, naming the answer by NAMES: "--ranks 1.5: ...", "--base: ...".
PackPlan checked_plan(const GivenAnswers& given, const AnswerNames& names);

// A plan from the five answers given by name, as packbuilder's options name them: "--base",
// "--ranks", "--levels", "--per-dat", "--styles", and "--levels-per-rank" (a count per rank,
// A,B,..., which alone stands for --levels -1), read as numbers and checked by checked_plan.
PackPlan plan_from_answers(std::map<std::string, std::string> answers);

// What packing a plan would do, without doing it: each DAT file's name, then a line for each of
// its sections, "  N FILE", with the stand-by level and missing files said (packbuilder --dry-run).
void print_plan_layout(const PackPlan& plan, std::ostream& out);

}  // namespace kz
