#include "kz/builder/pack_builder.h"

#include <cmath>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kz/builder/pack_level.h"
#include "kz/core/numbers.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace kz {

namespace {

constexpr float kLargestCount = 16777216;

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

  // The loops count in floats, which stop counting at 16,777,216: a larger count, bound or
  // style count would never end, so it is refused like a text that is not a number.
  float ask_number(const std::string& question) {
    for (;;) {
      out_ << question << std::flush;
      const std::optional<float> value = parse_number(read_line(question));
      if (!value) {
        out_ << "Redo from start\n";
      } else if (std::fabs(*value) > kLargestCount) {
        out_ << "Numbers must lie between -16777216 and 16777216.\n";
      } else {
        return *value;
      }
    }
  }

  // Lines are not flushed one by one: at a terminal the stream is line buffered anyway, and into
  // a file or pipe a thousand progress lines then go out in a few writes. Questions are flushed,
  // and an error or warning on the error stream flushes what came before it.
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

// Asks until the answer is allowed; a refused answer gets one line naming the allowed values.
float ask_allowed(Console& console, const std::string& question, bool (*allowed)(float),
                  const std::string& refusal) {
  for (;;) {
    const float value = console.ask_number(question);
    if (allowed(value)) return value;
    console.line(refusal);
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
    const std::string FNB = console.ask_text("Filename base? ");
    const float NRK = console.ask_number("Number of ranks? ");
    const float NLV = console.ask_number("Levels per rank? (-1 to choose per rank) ");
    // An LPD of 0 would give no finite number of DAT files, each receiving no level; any other
    // LPD below 1 would also make DAT files that receive no level, and leave levels unpacked.
    const float LPD = ask_allowed(
        console, "Levels per DAT file? (-1 for no limit) ", [](float v) { return v == -1 || v >= 1; },
        "Levels per DAT file must be -1 (no limit) or 1 or more.");
    const float SCNT = ask_allowed(
        console, "Number of styles? ", [](float v) { return v >= 0 && std::isfinite(v); },
        "Number of styles must be 0 or more.");

    // SCOUNTS, indices 0 to SCNT - 1 (the bound rounded, ties to even).
    const std::int64_t upper = whole(SCNT - 1);
    StyleCounts SCOUNTS(static_cast<std::size_t>(upper + 1), 0.0f);

    float DOFIL = 0;
    const float last_rank = NRK - 1;
    for (float FILNUM = 0; FILNUM <= last_rank; FILNUM += 1) {
      float C = NLV;
      if (C == -1) C = console.ask_number("Levels for rank " + number_text(FILNUM) + " " + "? ");
      float NUMFILS = std::floor((C - 1) / LPD);
      if (LPD == -1) NUMFILS = 0;
      float DOLV = 1;
      for (float Q = 0; Q <= NUMFILS; Q += 1) {
        const std::string dat_name = FNB + KZC_PAD_STR(DOFIL, 3) + ".dat";
        console.line(dat_name);
        const float N = KZC_NEW_FILE(dat_name);
        float LPD2 = LPD;
        if (LPD2 == -1) LPD2 = C + 1;
        for (float INLV = 1; INLV <= LPD2; INLV += 1) {
          console.line("  Level" + number_text(DOLV) + " ");
          pack_level(FILNUM, DOLV, N, INLV, SCOUNTS, err);
          DOLV += 1;
          if (DOLV > C) break;
        }
        KZC_SAVE_FILE(N);
        KZC_CLOSE_FILE(N);
        DOFIL += 1;
      }
    }

    console.line("");
    console.line("Style counts:");
    console.line("");
    for (float s = 0; s <= SCNT - 1; s += 1) {
      console.line("VGAGR" + KZC_STR(s) + ":" + number_text(SCOUNTS.at(whole(s))) + " ");
    }
    console.line("");
    return 0;
  } catch (const InputEnded& ended) {
    err << "packbuilder: standard input ended before an answer to \"" << trimmed(ended.question)
        << "\"\n";
    return 2;
  }
}

}  // namespace kz
