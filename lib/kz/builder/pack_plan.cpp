#include "kz/builder/pack_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <ostream>

#include "kz/builder/pack_level.h"
#include "kz/container/sections.h"
#include "kz/core/numbers.h"
#include "kz/core/platform.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kz {

namespace {

constexpr float kLargestCount = 16777216;
constexpr std::size_t kLongestFileName = 255;  // bytes, as Linux file systems hold them

// The number as the dialogue prints it, without the space before a positive value.
std::string value_text(float value) {
  std::string text = number_text(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

std::string count_name(Count count, float rank) {
  switch (count) {
    case Count::kRanks:
      return "Number of ranks";
    case Count::kLevels:
      return "Levels per rank";
    case Count::kPerDat:
      return "Levels per DAT file";
    case Count::kStyles:
      return "Number of styles";
    case Count::kRankLevels:
      return "Levels for rank " + value_text(rank);
  }
  return "";
}

// The widest DAT number text from 0 to `last_dat`: three digits at least, every digit below
// 10,000,000, and at most the 12 characters of the exponent form (1.677722E+07) beyond, where the
// float counter DOFIL runs.
std::size_t widest_dat_number(double last_dat) {
  if (last_dat < 10000000) return KZC_PAD_STR(static_cast<float>(std::max(0.0, last_dat)), 3).size();
  return 12;
}

// The bytes of the longest DAT file name up to `last_dat`, counting from the last '/' of the base.
std::size_t longest_dat_name(const std::string& FNB, double last_dat) {
  const std::size_t slash = FNB.rfind('/');
  const std::size_t base = slash == std::string::npos ? FNB.size() : FNB.size() - slash - 1;
  return base + widest_dat_number(last_dat) + 4;  // ".dat"
}

std::string names_too_long(const std::string& FNB, double last_dat) {
  return "its DAT file names, up to number " + value_text(static_cast<float>(last_dat)) + ", take " +
         std::to_string(longest_dat_name(FNB, last_dat)) + " bytes, more than the " +
         std::to_string(kLongestFileName) + " a file name holds.";
}

// How many levels the loops pack for a rank of C levels: with LPD -1 the end test follows the
// packing, so a count of 0 still packs level 1, and one below 0 packs none.
double levels_of_rank(float C, float LPD) {
  if (LPD == -1) return C >= 0 ? std::max(1.0, static_cast<double>(C)) : 0.0;
  return std::max(0.0, static_cast<double>(C));
}

// True when the plan packs no level, or when one of its level files exists. Stops at the first
// found, so a folder of levels costs one look.
bool some_level_file_exists(const PackPlan& plan) {
  bool any_level = false;
  for (float FILNUM = 0; FILNUM <= plan.NRK - 1; FILNUM += 1) {
    const float C = plan.NLV == -1 ? plan.rank_levels.at(static_cast<std::size_t>(FILNUM)) : plan.NLV;
    const double levels = levels_of_rank(C, plan.LPD);
    for (float DOLV = 1; DOLV <= levels; DOLV += 1) {
      any_level = true;
      if (file_exists(level_file_name(FILNUM + 1, DOLV))) return true;
    }
  }
  return !any_level;
}

// Up to this many missing levels are said one line each; more are named on one line.
constexpr std::size_t kMissingLinesAtMost = 5;

void warn_missing(const std::vector<PackedLevel>& missing, bool standby_missing, std::ostream& err) {
  if (missing.empty()) return;
  const std::string in_place =
      standby_missing ? "an empty level is packed in its place (the stand-by level " +
                            std::string(kStandbyLevel) + " is missing too)"
                      : "the stand-by level " + std::string(kStandbyLevel) + " is packed in its place";
  if (missing.size() <= kMissingLinesAtMost) {
    for (const PackedLevel& level : missing) {
      err << "warning: " << level.level_file << " is missing; " << in_place << '\n';
    }
    return;
  }
  err << "warning: " << missing.size() << " level files are missing, and in place of "
      << "each "
      << (standby_missing ? "an empty level is packed (the stand-by level " + std::string(kStandbyLevel) +
                                " is missing too)"
                          : "the stand-by level " + std::string(kStandbyLevel) + " is packed")
      << ":";
  for (const PackedLevel& level : missing) err << ' ' << level.level_file;
  err << '\n';
}

}  // namespace

NoLevelFiles::NoLevelFiles()
    : DiskError(
          "holds not one level file of the plan (rank 0 reads 0101.lvl, 0102.lvl, "
          "..., rank 1 reads 0201.lvl, ...); nothing written") {}

DamagedSection::DamagedSection(std::string dat_file, long section_index)
    : DiskError(dat_file + ": section " + std::to_string(section_index) +
                " is damaged (its header, checksum or stream); nothing extracted"),
      dat(std::move(dat_file)),
      section(section_index) {}

std::string count_refusal(Count count, float value, float rank) {
  if (!(std::fabs(value) <= kLargestCount)) return "Numbers must lie between -16777216 and 16777216.";
  // An LPD of 0 would give no finite number of DAT files, each receiving no level; any other
  // LPD below 1 would also make DAT files that receive no level, and leave levels unpacked.
  if (count == Count::kPerDat && !(value == -1 || value >= 1)) {
    return "Levels per DAT file must be -1 (no limit) or 1 or more.";
  }
  if (count == Count::kStyles && !(value >= 0)) return "Number of styles must be 0 or more.";
  // A level count below 0 packs no level, yet the loops would still save the rank's DAT file:
  // empty, over any DAT file of that name. -1 for Levels per rank asks the count of each rank.
  if (count == Count::kLevels && !(value == -1 || value >= 0)) {
    return "Levels per rank must be -1 (choose per rank) or 0 or more.";
  }
  if (count == Count::kRankLevels && !(value >= 0)) return count_name(count, rank) + " must be 0 or more.";
  if (value != std::floor(value)) {
    return count_name(count, rank) + " must be a whole number, not " + value_text(value) + ".";
  }
  return "";
}

std::string base_refusal(const std::string& FNB, double last_dat) {
  if (FNB.find('\0') != std::string::npos) {
    std::string shown;
    for (const char c : FNB) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    return "Filename base \"" + shown + "\" holds a NUL byte, which no file name may hold.";
  }
  if (longest_dat_name(FNB, last_dat) > kLongestFileName) {
    return "Filename base of " + std::to_string(FNB.size()) +
           " bytes is too long: " + names_too_long(FNB, last_dat);
  }
  return "";
}

std::string rank_levels_refusal(const std::string& FNB, float C, float LPD, float FILNUM, float next_dat) {
  const double files = dat_files_of_rank(C, LPD);
  if (files == 0) return "";
  const double last_dat = next_dat + files - 1;
  if (longest_dat_name(FNB, last_dat) <= kLongestFileName) return "";
  return count_name(Count::kRankLevels, FILNUM) + " of " + value_text(C) +
         " are too many for this filename base: " + names_too_long(FNB, last_dat);
}

double dat_files_of_rank(float C, float LPD) {
  if (LPD == -1) return 1;
  const float NUMFILS = std::floor((C - 1) / LPD);
  return std::max(0.0, static_cast<double>(NUMFILS) + 1);
}

double last_dat_number(const PackPlan& plan) {
  if (plan.NLV == -1 || plan.NRK <= 0) return 0;
  const double files = static_cast<double>(plan.NRK) * dat_files_of_rank(plan.NLV, plan.LPD);
  return std::max(0.0, files - 1);
}

PackReport pack(const PackPlan& plan, const RankLevels& rank_levels, std::ostream* progress,
                std::ostream& err) {
  const std::string& FNB = plan.FNB;
  const float NRK = plan.NRK;
  const float NLV = plan.NLV;
  const float LPD = plan.LPD;
  const float SCNT = plan.SCNT;
  PackReport report;
  if ((NLV != -1 || !plan.rank_levels.empty()) && !some_level_file_exists(plan)) {
    throw NoLevelFiles();
  }
  std::vector<PackedLevel> missing;
  bool standby_missing = false;

  // SCOUNTS, indices 0 to SCNT - 1 (the bound rounded, ties to even).
  const std::int64_t upper = whole(SCNT - 1);
  StyleCounts SCOUNTS(static_cast<std::size_t>(upper + 1), 0.0f);

  // Lines are not flushed one by one: at a terminal the stream is line buffered anyway, and into
  // a file or pipe a thousand progress lines then go out in a few writes. An error or warning on
  // the error stream flushes what came before it.
  float DOFIL = 0;
  const float last_rank = NRK - 1;
  for (float FILNUM = 0; FILNUM <= last_rank; FILNUM += 1) {
    float C = NLV;
    if (C == -1) C = rank_levels(FILNUM, DOFIL);
    float NUMFILS = std::floor((C - 1) / LPD);
    if (LPD == -1) NUMFILS = 0;
    float DOLV = 1;
    for (float Q = 0; Q <= NUMFILS; Q += 1) {
      const std::string dat_name = FNB + KZC_PAD_STR(DOFIL, 3) + ".dat";
      if (progress) *progress << dat_name << '\n';
      PackedDat& dat = report.dats.emplace_back();
      dat.name = dat_name;
      const float N = KZC_NEW_FILE(dat_name);
      float LPD2 = LPD;
      if (LPD2 == -1) LPD2 = C + 1;
      float END = 0;  // where the DAT file's sections end: each level is appended there
      for (float INLV = 1; INLV <= LPD2; INLV += 1) {
        if (progress) *progress << "  Level" << number_text(DOLV) << " \n";
        const PackedFile packed = pack_level(FILNUM, DOLV, N, END, SCOUNTS, err);
        dat.levels.push_back({FILNUM, DOLV, level_file_name(FILNUM + 1, DOLV), packed.name});
        if (packed.name != dat.levels.back().level_file) {
          missing.push_back(dat.levels.back());
          standby_missing = standby_missing || packed.empty;
        }
        DOLV += 1;
        if (DOLV > C) break;
      }
      KZC_SAVE_FILE(N);
      KZC_CLOSE_FILE(N);
      DOFIL += 1;
    }
  }

  warn_missing(missing, standby_missing, err);
  for (float s = 0; s <= SCNT - 1; s += 1) report.style_counts.push_back(SCOUNTS.at(whole(s)));
  return report;
}

std::vector<PlannedDat> plan_layout(const PackPlan& plan) {
  std::vector<PlannedDat> dats;
  float DOFIL = 0;
  const bool standby = file_exists(kStandbyLevel);
  for (float FILNUM = 0; FILNUM <= plan.NRK - 1; FILNUM += 1) {
    float C = plan.NLV;
    if (C == -1) C = plan.rank_levels.at(static_cast<std::size_t>(FILNUM));
    float NUMFILS = std::floor((C - 1) / plan.LPD);
    if (plan.LPD == -1) NUMFILS = 0;
    float DOLV = 1;
    for (float Q = 0; Q <= NUMFILS; Q += 1) {
      PlannedDat& dat = dats.emplace_back();
      dat.name = plan.FNB + KZC_PAD_STR(DOFIL, 3) + ".dat";
      float LPD2 = plan.LPD;
      if (LPD2 == -1) LPD2 = C + 1;
      for (float INLV = 1; INLV <= LPD2; INLV += 1) {
        const std::string file = level_file_name(FILNUM + 1, DOLV);
        const bool exists = file_exists(file);
        dat.levels.push_back({{FILNUM, DOLV, file, exists ? file : kStandbyLevel}, !exists && !standby});
        DOLV += 1;
        if (DOLV > C) break;
      }
      DOFIL += 1;
    }
  }
  return dats;
}

void unpack_levels(const PackPlan& plan, bool force, std::ostream* progress) {
  const std::vector<PlannedDat> dats = plan_layout(plan);
  // The folder the levels go into stays locked from the first look at their names to the last
  // rename, so two runs take turns.
  const FolderLock lock("");
  const SaveRules rules{.flush = false, .replace_links = true, .exclusive = !force};
  // Every check before the first file is written.
  struct Source {
    std::string dat;
    long section;
  };
  std::map<std::string, Source> sources;
  for (const PlannedDat& dat : dats) {
    const float N = open_existing_file(dat.name);
    const FileLease lease{N};
    const SectionWalk walk = walk_sections(N);
    const std::size_t want = dat.levels.size();
    if (walk.fault != LayoutFault::none || walk.sections.size() != want) {
      // With a damaged header, the sections before it: the walk counts the damaged one too.
      const auto sound =
          static_cast<std::size_t>(walk.fault != LayoutFault::none ? walk.sound : walk.sections.size());
      throw DiskError(dat.name + ": holds " +
                      (walk.fault != LayoutFault::none ? "a damaged section header after " : "") +
                      std::to_string(sound) + (sound == 1 ? " section" : " sections") +
                      ", where the answers give it " + std::to_string(want) + "; nothing extracted");
    }
    for (const SectionPlace& s : walk.sections) {
      if (check_section(N, s, true).any()) {
        throw DamagedSection(dat.name, s.index);
      }
    }
    for (std::size_t i = 0; i < want; ++i) {
      const std::string& file = dat.levels[i].level.level_file;
      const auto [earlier, first] = sources.insert({file, {dat.name, static_cast<long>(i)}});
      if (!first) {
        throw DiskError(file + ": section " + std::to_string(earlier->second.section) + " of " +
                        earlier->second.dat + " and section " + std::to_string(i) + " of " + dat.name +
                        " both go to this level file; nothing extracted");
      }
      const platform::NameInFolder at = platform::name_in_folder("", file);
      if (!force && at.taken()) throw OutputExists(file);
      check_save_target(file, rules);
    }
  }
  SaveTogether together(rules);
  for (const PlannedDat& dat : dats) {
    const float N = open_existing_file(dat.name);
    const FileLease lease{N};
    const SectionWalk walk = walk_sections(N);
    for (std::size_t i = 0; i < dat.levels.size(); ++i) {
      const float K = extract_section_at(N, static_cast<float>(walk.sections[i].offset));
      if (K == -1) throw LimitError(dat.levels[i].level.level_file + ": " + kEveryVirtualFileInUse);
      const FileLease extracted{K};
      KZC_RENAME_FILE(K, dat.levels[i].level.level_file);
      // Each file is whole or absent (written beside it and renamed), and the old ones come
      // back when one fails; one flush to the disk follows for all of them.
      save_file(K, rules);
      if (progress) {
        *progress << dat.levels[i].level.level_file << ' ' << file_record(K).FLEN << '\n';
      }
    }
  }
  together.commit();
  sync_file_system(".");
}

void print_style_report(const PackReport& report, std::ostream& out) {
  out << "\nStyle counts:\n\n";
  float s = 0;
  for (const float count : report.style_counts) {
    out << "VGAGR" << KZC_STR(s) << ":" << number_text(count) << " \n";
    s += 1;
  }
  out << '\n';
}

namespace {

GivenCount read_count(const std::string& text) {
  const std::optional<float> value = parse_number(text);
  return {text, value.value_or(0.0F), value ? "" : "not a number"};
}

std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  if (text.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) return parts;
    start = comma + 1;
  }
}

}  // namespace

PackPlan checked_plan(const GivenAnswers& given, const AnswerNames& names) {
  const auto refuse = [](const char* name, const std::string& text, const std::string& why) {
    throw AnswerRefused(std::string(name) + " " + text + ": " + why);
  };
  const auto check_count = [&](const char* name, const GivenCount& answer, Count count, float rank) {
    const std::string refused =
        answer.unreadable.empty() ? count_refusal(count, answer.value, rank) : answer.unreadable;
    if (!refused.empty()) refuse(name, answer.text, refused);
    return answer.value;
  };
  PackPlan plan;
  plan.FNB = given.base;
  const auto check_base = [&](double last_dat) {
    const std::string refused = base_refusal(plan.FNB, last_dat);
    if (!refused.empty()) throw AnswerRefused(std::string(names.base) + ": " + refused);
  };
  check_base(0);
  plan.NRK = check_count(names.ranks, given.ranks, Count::kRanks, 0);
  plan.NLV = check_count(names.levels, given.levels, Count::kLevels, 0);
  plan.LPD = check_count(names.per_dat, given.per_dat, Count::kPerDat, 0);
  plan.SCNT = check_count(names.styles, given.styles, Count::kStyles, 0);
  check_base(last_dat_number(plan));

  const double ranks = plan.NRK > 0 ? plan.NRK : 0;
  if (!given.levels_per_rank) {
    if (plan.NLV == -1 && ranks > 0) {
      throw AnswerRefused(std::string(names.levels) + " -1 needs " + names.levels_per_rank +
                          " with a count for each rank");
    }
    return plan;
  }
  if (plan.NLV != -1) {
    throw AnswerRefused(std::string(names.levels_per_rank) + " goes with " + names.levels + " -1, not " +
                        names.levels + " " + given.levels.text);
  }
  const std::vector<GivenCount>& counts = *given.levels_per_rank;
  if (static_cast<double>(counts.size()) != ranks) {
    throw AnswerRefused(std::string(names.levels_per_rank) + " gives " + std::to_string(counts.size()) +
                        " counts for " + std::to_string(static_cast<long long>(ranks)) + " ranks");
  }
  float next_dat = 0;
  for (std::size_t r = 0; r < counts.size(); ++r) {
    const float FILNUM = static_cast<float>(r);
    const float C = check_count(names.levels_per_rank, counts[r], Count::kRankLevels, FILNUM);
    const std::string refused = rank_levels_refusal(plan.FNB, C, plan.LPD, FILNUM, next_dat);
    if (!refused.empty()) refuse(names.levels_per_rank, counts[r].text, refused);
    plan.rank_levels.push_back(C);
    next_dat += static_cast<float>(dat_files_of_rank(C, plan.LPD));
  }
  return plan;
}

PackPlan plan_from_answers(std::map<std::string, std::string> answers) {
  // --levels-per-rank alone stands for --levels -1.
  if (answers.count("--levels-per-rank") && !answers.count("--levels")) answers["--levels"] = "-1";
  for (const char* name : {"--base", "--ranks", "--levels", "--per-dat", "--styles"}) {
    if (!answers.count(name)) {
      throw AnswerRefused(std::string("missing ") + name +
                          " (the answers go together: --base, --ranks, --levels, --per-dat, "
                          "--styles)");
    }
  }
  GivenAnswers given;
  given.base = answers["--base"];
  given.ranks = read_count(answers["--ranks"]);
  given.levels = read_count(answers["--levels"]);
  given.per_dat = read_count(answers["--per-dat"]);
  given.styles = read_count(answers["--styles"]);
  if (answers.count("--levels-per-rank")) {
    given.levels_per_rank.emplace();
    for (const std::string& part : split_commas(answers["--levels-per-rank"])) {
      given.levels_per_rank->push_back(read_count(part));
    }
  }
  return checked_plan(given, kOptionNames);
}

void print_plan_layout(const PackPlan& plan, std::ostream& out) {
  for (const PlannedDat& dat : plan_layout(plan)) {
    out << dat.name << '\n';
    long section = 0;
    for (const PlannedLevel& planned : dat.levels) {
      const PackedLevel& level = planned.level;
      out << "  " << section++ << ' ';
      if (level.packed_file == level.level_file) {
        out << level.level_file << '\n';
      } else if (planned.empty) {
        out << "empty level (" << level.level_file << " and " << level.packed_file << " are missing)\n";
      } else {
        out << level.packed_file << " (" << level.level_file << " is missing)\n";
      }
    }
  }
}

}  // namespace kz
