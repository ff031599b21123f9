#include "kz/level_pack.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "kz/builder/pack_plan.h"
#include "kz/core/errors.h"
#include "kz/core/numbers.h"
#include "kz/core/platform.h"
#include "kz/startup.h"

namespace kz {

namespace {

// An answer as the pack builder's checks take it: a count beyond what a float counter holds
// exactly is refused before its range is checked.
GivenCount given_count(long value) {
  const auto counter = static_cast<float>(value);
  const bool exact = static_cast<double>(counter) == static_cast<double>(value);
  return {std::to_string(value), counter, exact ? "" : "beyond what the counters hold"};
}

// The plan of ANSWERS, checked as packbuilder checks its options, in the same order, with the
// answers named as here ("ranks 5: ..."). The counts per rank are given when levels is -1 (an
// empty list then gives none) or when there are any.
PackPlan plan_of(const PackAnswers& answers) {
  static constexpr AnswerNames kNames{"base", "ranks", "levels", "per_dat", "styles", "levels_per_rank"};
  GivenAnswers given;
  given.base = answers.base;
  given.ranks = given_count(answers.ranks);
  given.levels = given_count(answers.levels);
  given.per_dat = given_count(answers.per_dat);
  given.styles = given_count(answers.styles);
  if (answers.levels == -1 || !answers.levels_per_rank.empty()) {
    given.levels_per_rank.emplace();
    for (const long count : answers.levels_per_rank) given.levels_per_rank->push_back(given_count(count));
  }
  return checked_plan(given, kNames);
}

// FOLDER as the current folder for the length of a scope.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(platform::current_directory()) {
    if (before_.empty()) throw FileError(".", "the current folder cannot be found", false);
    const std::string reason = platform::change_directory(folder);
    if (!reason.empty()) {
      throw FileError(folder, "cannot enter: " + reason,
                      platform::status(folder).kind == platform::FileKind::missing);
    }
  }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  ~InFolder() { platform::change_directory(before_); }

 private:
  std::string before_;
};

}  // namespace

LevelPackReport pack_levels(const std::string& folder, const PackAnswers& answers) {
  const PackPlan plan = plan_of(answers);
  const TablesLock lock;
  std::ostringstream err;
  PackReport packed;
  {
    const InFolder inside(folder);
    const auto rank_levels = [&plan](float FILNUM, float) {
      return plan.rank_levels.at(static_cast<std::size_t>(FILNUM));
    };
    try {
      packed = pack(plan, rank_levels, nullptr, err);
    } catch (const NoLevelFiles& e) {
      throw FileError(folder, e.what(), false);
    } catch (const DiskError& e) {
      throw FileError(folder, e.what(), false);
    } catch (const std::runtime_error& e) {
      throw Error(folder, std::nullopt, e.what());
    }
  }
  LevelPackReport report;
  for (const float count : packed.style_counts)
    report.style_counts.push_back(static_cast<long>(whole(count)));
  for (const PackedDat& dat : packed.dats) {
    PackedDatFile& out = report.dat_files.emplace_back();
    out.name = dat.name;
    for (const PackedLevel& level : dat.levels) {
      out.levels.push_back({static_cast<long>(whole(level.FILNUM)), static_cast<long>(whole(level.DOLV)),
                            level.level_file, level.packed_file});
    }
  }
  std::istringstream lines(err.str());
  for (std::string line; std::getline(lines, line);) {
    constexpr std::string_view kWarning = "warning: ";
    if (line.starts_with(kWarning)) line.erase(0, kWarning.size());
    report.warnings.push_back(line);
  }
  return report;
}

}  // namespace kz
