// Any byte string read as a palette file (GIMP .gpl or JASC .pal) gives its colours or is refused
// with kz::LimitError naming the file, and nothing else; what was read, written back by either
// writer, reads again to the same colours; and a file of lines ending at 10 reads as the same file
// with 13 10 line ends.
//
// The input is the palette file's text, read and written in memory. It touches no shared table.
// Inputs larger than a virtual file are skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette_files.h"

namespace {

using kz::fuzz::check;

const char kName[] = "dir/in.gpl";

// The colours read, or the refusal's message.
struct Outcome {
  std::optional<std::vector<kz::RgbColour>> colours;
  std::string refusal;
  bool operator==(const Outcome&) const = default;
};

Outcome read(const std::vector<std::uint8_t>& bytes) {
  Outcome out;
  try {
    out.colours = kz::read_palette_text(kz::ByteArray(std::vector<std::uint8_t>(bytes)), kName);
  } catch (const kz::LimitError& e) {
    out.refusal = e.what();
    check(out.refusal.starts_with(std::string(kName) + ": "), "a refusal starts with the file's name");
  }
  return out;
}

// The first line, without a 13 before its 10.
std::string first_line(const std::vector<std::uint8_t>& bytes) {
  std::string line;
  for (const std::uint8_t b : bytes) {
    if (b == 10) break;
    line += static_cast<char>(b);
  }
  if (line.size() < bytes.size() && !line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const Outcome outcome = read(bytes);

  bool has_cr = false;
  for (const std::uint8_t b : bytes) has_cr = has_cr || b == 13;
  if (!has_cr) {
    std::vector<std::uint8_t> crlf;
    for (const std::uint8_t b : bytes) {
      if (b == 10) crlf.push_back(13);
      crlf.push_back(b);
    }
    check(read(crlf) == outcome, "lines ending at 13 10 read as lines ending at 10");
  }
  if (!outcome.colours) return 0;

  const std::vector<kz::RgbColour>& colours = *outcome.colours;
  const std::string first = first_line(bytes);
  check(first == "GIMP Palette" || first == "JASC-PAL", "only a GIMP or JASC first line is read");
  if (first == "JASC-PAL") check(colours.size() <= 999, "a JASC count has at most three digits");
  const std::vector<std::string> names(colours.size(), "n");
  check(kz::read_palette_text(kz::gimp_palette_bytes(colours, names, "t"), "out.gpl") == colours,
        "the GIMP palette written reads back to the same colours");
  // A JASC palette counts its colours in at most three digits: a longer GIMP palette has no JASC
  // form.
  if (colours.size() <= 999) {
    check(kz::read_palette_text(kz::jasc_palette_bytes(colours), "out.pal") == colours,
          "the JASC palette written reads back to the same colours");
  }
  return 0;
}
