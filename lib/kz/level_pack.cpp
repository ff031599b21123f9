#include "kz/level_pack.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "kz/builder/pack_plan.h"
#include "kz/core/numbers.h"
#include "kz/core/platform.h"
#include "kz/errors.h"
#include "kz/startup.h"

namespace kz {

namespace {

// The plan of ANSWERS, checked as packbuilder checks its options, in the same order.
PackPlan checked_plan(const PackAnswers& answers) {
  const auto refuse_base = [&](double last_dat) {
    const std::string refused = base_refusal(answers.base, last_dat);
    if (!refused.empty()) throw std::invalid_argument("base: " + refused);
  };
  refuse_base(0);
  PackPlan plan;
  plan.FNB = answers.base;
  struct Answer {
    const char* name;
    long value;
    Count count;
    float* field;
  };
  const Answer given[] = {{"ranks", answers.ranks, Count::kRanks, &plan.NRK},
                          {"levels", answers.levels, Count::kLevels, &plan.NLV},
                          {"per_dat", answers.per_dat, Count::kPerDat, &plan.LPD},
                          {"styles", answers.styles, Count::kStyles, &plan.SCNT}};
  for (const Answer& a : given) {
    *a.field = static_cast<float>(a.value);
    const std::string refused = static_cast<double>(*a.field) == static_cast<double>(a.value)
                                    ? count_refusal(a.count, *a.field)
                                    : "beyond what the counters hold";
    if (!refused.empty())
      throw std::invalid_argument(std::string(a.name) + " " + std::to_string(a.value) + ": " + refused);
  }
  refuse_base(last_dat_number(plan));
  const long ranks = answers.ranks > 0 ? answers.ranks : 0;
  if (plan.NLV != -1) {
    if (!answers.levels_per_rank.empty()) {
      throw std::invalid_argument("levels_per_rank goes with levels -1, not levels " +
                                  std::to_string(answers.levels));
    }
    return plan;
  }
  if (static_cast<long>(answers.levels_per_rank.size()) != ranks) {
    throw std::invalid_argument("levels_per_rank gives " + std::to_string(answers.levels_per_rank.size()) +
                                " counts for " + std::to_string(ranks) + " ranks");
  }
  float next_dat = 0;
  for (std::size_t r = 0; r < answers.levels_per_rank.size(); ++r) {
    const long typed = answers.levels_per_rank[r];
    const float FILNUM = static_cast<float>(r);
    const float C = static_cast<float>(typed);
    std::string refused = static_cast<double>(C) == static_cast<double>(typed)
                              ? count_refusal(Count::kRankLevels, C, FILNUM)
                              : "beyond what the counters hold";
    if (refused.empty()) refused = rank_levels_refusal(plan.FNB, C, plan.LPD, FILNUM, next_dat);
    if (!refused.empty())
      throw std::invalid_argument("levels_per_rank " + std::to_string(typed) + ": " + refused);
    plan.rank_levels.push_back(C);
    next_dat += static_cast<float>(dat_files_of_rank(C, plan.LPD));
  }
  return plan;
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
  const PackPlan plan = checked_plan(answers);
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
