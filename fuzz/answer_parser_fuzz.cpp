// Any text typed as the pack builder's dialogue ends in the style report, or ends early with one
// clear line (the input ended, or a declared error naming a file or a limit); never a crash, an
// endless run or any other exception.
//
// The input is the whole of standard input. The run works in a scratch directory; a file-name base
// with a '/' would leave it, and a refused base is asked again, so inputs holding a '/' anywhere
// are skipped (no numeric answer holds one). A run whose console text passes 32 KB is
// stopped there: the answers asked for that much work, and finite work is all this target judges.
//
// The work a run does grows with the counts it is given (ranks times levels, each up to
// 16,777,216, and styles), whether the levels are there or not, and a run that looks for millions
// of level files says no more than one that looks for ten. So inputs with a line that reads as a
// count the dialogue would take above kMostCounted (any line parsed as the dialogue parses its
// answers) are skipped: 16 ranks of 16 levels, one to a DAT file, still give three-digit DAT
// numbers and a base too long for them, and counts beyond 16,777,216, fractions and negative
// counts are still refused as before.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>

#include "fuzz_support.h"
#include "kz/builder/pack_builder.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"

namespace {

using kz::fuzz::check;

constexpr float kMostCounted = 16;
constexpr float kLargestCount = 16777216;  // larger counts are refused, which costs nothing

// True when a line of the input reads as a count above kMostCounted that could be taken.
bool asks_for_much_work(const std::string& typed) {
  std::istringstream lines(typed);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::optional<float> value = kz::parse_number(line);
    if (value && std::fabs(*value) > kMostCounted && std::fabs(*value) <= kLargestCount) return true;
  }
  return false;
}

struct OutputFull {};

// Keeps the first bytes written and throws OutputFull past the cap.
class CappedText : public std::streambuf {
 public:
  explicit CappedText(std::size_t cap) : cap_(cap) {}
  const std::string& text() const { return text_; }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    xsputn(&ch, 1);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    if (text_.size() + static_cast<std::size_t>(n) > cap_) throw OutputFull{};
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::size_t cap_;
  std::string text_;
};

// Enters the scratch directory for one input and leaves it emptied.
class InScratch {
 public:
  InScratch() {
    check(::getcwd(previous_, sizeof previous_) != nullptr, "cannot read the working directory");
    check(::chdir(kz::fuzz::scratch_directory().c_str()) == 0, "cannot enter the scratch directory");
  }
  ~InScratch() {
    kz::fuzz::empty_scratch_directory();
    if (::chdir(previous_) != 0) kz::fuzz::fail("cannot leave the scratch directory");
  }

 private:
  char previous_[4096];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string typed(reinterpret_cast<const char*>(data), size);
  if (typed.find('/') != std::string::npos || asks_for_much_work(typed)) return 0;

  kz::fuzz::fresh_start();
  InScratch scratch;
  std::istringstream in(typed);
  CappedText out_text(32 * 1024);
  CappedText err_text(32 * 1024);
  std::ostream out(&out_text);
  std::ostream err(&err_text);
  out.exceptions(std::ios::badbit);
  err.exceptions(std::ios::badbit);
  try {
    const int status = kz::run_pack_builder(in, out, err, true);
    if (status == 0) {
      check(out_text.text().find("\nStyle counts:\n\n") != std::string::npos,
            "a finished run prints the report");
    } else {
      check(status == 2, "a run ends with 0 or, when the input ends early, 2");
      // Warnings about level files may come first; the early end is the last line.
      const std::string& e = err_text.text();
      const std::size_t last_line = e.empty() ? 0 : e.rfind('\n', e.size() - 2) + 1;
      const std::string ended = "standard input ended before an answer to \"";
      check(e.compare(last_line, ended.size(), ended) == 0,
            "an early end of input is named on the error stream");
    }
  } catch (const OutputFull&) {
  } catch (const kz::DiskError&) {
  } catch (const kz::LimitError&) {
  }
  return 0;
}
