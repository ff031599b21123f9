#include "kz/builder/pack_builder.h"

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

#include "kz/builder/pack_plan.h"
#include "kz/core/numbers.h"

namespace kz {

namespace {

struct InputEnded {
  std::string question;
};

class Console {
 public:
  Console(std::istream& in, std::ostream& out, bool echo) : in_(in), out_(out), echo_(echo) {}

  std::string ask_text(const std::string& question) {
    out_ << question << std::flush;
    return read_line(question);
  }

  // Asks until the answer reads as a number and passes `refusal`, which gives the line refusing
  // it or "". Text that is not a number gets "Redo from start".
  float ask_number(const std::string& question, const std::function<std::string(float)>& refusal) {
    for (;;) {
      out_ << question << std::flush;
      const std::optional<float> value = parse_number(read_line(question));
      if (!value) {
        out_ << "Redo from start\n";
        continue;
      }
      const std::string refused = refusal(*value);
      if (refused.empty()) return *value;
      line(refused);
    }
  }

  void line(const std::string& text) { out_ << text << '\n'; }

 private:
  std::string read_line(const std::string& question) {
    std::string answer;
    if (!std::getline(in_, answer)) {
      if (!echo_) out_ << '\n';
      out_ << std::flush;
      throw InputEnded{question};
    }
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    if (echo_) out_ << answer << '\n';
    return answer;
  }

  std::istream& in_;
  std::ostream& out_;
  bool echo_;
};

float ask_count(Console& console, const std::string& question, Count count) {
  return console.ask_number(question, [count](float v) { return count_refusal(count, v); });
}

// Asks until the base passes its check for DAT numbers up to `last_dat`.
std::string ask_base(Console& console, double last_dat) {
  for (;;) {
    std::string FNB = console.ask_text("Filename base? ");
    const std::string refused = base_refusal(FNB, last_dat);
    if (refused.empty()) return FNB;
    console.line(refused);
  }
}

std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int run_pack_builder(std::istream& in, std::ostream& out, std::ostream& err, bool echo) {
  Console console(in, out, echo);
  try {
    PackPlan plan;
    plan.FNB = ask_base(console, 0);
    plan.NRK = ask_count(console, "Number of ranks? ", Count::kRanks);
    plan.NLV = ask_count(console, "Levels per rank? (-1 to choose per rank) ", Count::kLevels);
    plan.LPD = ask_count(console, "Levels per DAT file? (-1 for no limit) ", Count::kPerDat);
    plan.SCNT = ask_count(console, "Number of styles? ", Count::kStyles);
    // Now that the number of DAT files is known, a base too long for the last one is asked
    // again; with NLV -1 each rank's count is checked against it instead.
    if (!base_refusal(plan.FNB, last_dat_number(plan)).empty()) {
      console.line(base_refusal(plan.FNB, last_dat_number(plan)));
      plan.FNB = ask_base(console, last_dat_number(plan));
    }

    const auto rank_levels = [&](float FILNUM, float next_dat) {
      return console.ask_number("Levels for rank " + number_text(FILNUM) + " " + "? ", [&](float C) {
        std::string refused = count_refusal(Count::kRankLevels, C, FILNUM);
        if (refused.empty()) refused = rank_levels_refusal(plan.FNB, C, plan.LPD, FILNUM, next_dat);
        return refused;
      });
    };
    const PackReport report = pack(plan, rank_levels, &out, err);
    print_style_report(report, out);
    return 0;
  } catch (const InputEnded& ended) {
    err << "standard input ended before an answer to \"" << trimmed(ended.question) << "\"\n";
    return 2;
  }
}

}  // namespace kz
