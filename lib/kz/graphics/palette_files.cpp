/*
 * Turns lists of colours into GIMP or JASC palette text and parses either format back. The writers
 * build one string and convert it to bytes; the reader splits the bytes into lines, picks the
 * format from the first line and sends each colour line through colour_of. The first malformed
 * line throws, so a caller gets the whole list or nothing. No state is kept between calls.
 */
#include "kz/graphics/palette_files.h"

#include <cctype>
#include <cstdio>

namespace kz {

namespace {

std::vector<std::string> text_lines(const ByteArray& bytes) {
  // Starts with one empty line so that back() is valid from the first byte on.
  std::vector<std::string> lines(1);
  for (const std::uint8_t b : bytes.vec()) {
    if (b == 10) {
      // Drops a 13 only when a 10 follows; otherwise "JASC-PAL" with a 13 10 ending would not
      // match its signature. A 13 elsewhere stays in the line.
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(b);
    }
  }
  // Removes just the empty piece after a final line end, so a blank line before it still counts.
  // Empty input gives no lines, hence the checks before lines[0].
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

ByteArray bytes_of_text(const std::string& text) {
  return ByteArray(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// The blank-separated words of LINE.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : line) {
    if (c == ' ' || c == '\t') {
      // Runs of blanks add no empty words, which lets callers read the first character of a word.
      if (!word.empty()) out.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

bool is_channel(const std::string& word) {
  // At most three digits keeps std::stoi within range, and an empty word would make it throw its
  // own exception. "007" passes as 7, "0255" is refused.
  if (word.empty() || word.size() > 3) return false;
  for (const char c : word) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return std::stoi(word) <= 255;
}

RgbColour colour_of(const std::string& line, long number, bool names_allowed, const std::string& file) {
  const std::vector<std::string> w = words(line);
  // The size tests come first because they guard w[0] to w[2]. With names allowed, "255 0 0 Dark
  // red" passes with five words.
  if (w.size() < 3 || (!names_allowed && w.size() != 3) || !is_channel(w[0]) || !is_channel(w[1]) ||
      !is_channel(w[2])) {
    throw LimitError(file + ": line " + std::to_string(number) + " \"" + line +
                     "\": a colour is red, green and blue, three whole numbers 0 to 255" +
                     (names_allowed ? ", then a name if any" : ""));
  }
  return {static_cast<std::uint8_t>(std::stoi(w[0])), static_cast<std::uint8_t>(std::stoi(w[1])),
          static_cast<std::uint8_t>(std::stoi(w[2]))};
}

}  // namespace

ByteArray gimp_palette_bytes(const std::vector<RgbColour>& colours, const std::vector<std::string>& names,
                             const std::string& title) {
  std::string text =
      "GIMP Palette\nName: " + title + "\nColumns: " + std::to_string(colours.size()) + "\n#\n";
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // Three numbers of three digits, two spaces, a tab and the closing zero need 13 characters.
    char line[16];
    std::snprintf(line, sizeof line, "%3d %3d %3d\t", colours[i][0], colours[i][1], colours[i][2]);
    // A colour without a name ends in the tab, which the reader treats as a blank.
    text += line + (i < names.size() ? names[i] : std::string()) + "\n";
  }
  return bytes_of_text(text);
}

ByteArray jasc_palette_bytes(const std::vector<RgbColour>& colours) {
  std::string text = "JASC-PAL\r\n0100\r\n" + std::to_string(colours.size()) + "\r\n";
  for (const RgbColour& c : colours) {
    text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\r\n";
  }
  return bytes_of_text(text);
}

std::vector<RgbColour> read_palette_text(const ByteArray& bytes, const std::string& file) {
  const std::vector<std::string> lines = text_lines(bytes);
  std::vector<RgbColour> colours;
  if (!lines.empty() && lines[0] == "GIMP Palette") {
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::string& line = lines[i];
      const std::vector<std::string> w = words(line);
      // The empty test guards w[0][0]. A comment may be indented, but "Name:" and "Columns:" have
      // to start the line, or the line is parsed as a colour.
      if (w.empty() || w[0][0] == '#' || line.starts_with("Name:") || line.starts_with("Columns:")) continue;
      colours.push_back(colour_of(line, static_cast<long>(i + 1), true, file));
    }
    return colours;
  }
  if (!lines.empty() && lines[0] == "JASC-PAL") {
    // At least three lines are needed for lines[1] and lines[2], and to keep the unsigned size() -
    // 3 below from wrapping.
    if (lines.size() < 3 || lines[1] != "0100") {
      throw LimitError(file + ": a JASC palette's second line is 0100, its third the number of colours");
    }
    const std::string& count = lines[2];
    // An empty count is tested separately, because the search finds no wrong character in it
    // either.
    if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) {
      throw LimitError(file + ": line 3 \"" + count +
                       "\" is not a colour count (a whole decimal number of colours)");
    }
    // Leading zeros change nothing; a count of more digits than any file's line count cannot match.
    const std::size_t digits = count.find_first_not_of('0');
    // "016" becomes "16", and a count made up of zeros becomes "0", which matches a file without
    // colour lines.
    const std::string significant = digits == std::string::npos ? "0" : count.substr(digits);
    const std::string follow = std::to_string(lines.size() - 3);
    if (significant != follow) {
      throw LimitError(file + ": line 3 gives \"" + count + "\" colours, but " + follow + " colour line" +
                       (lines.size() - 3 == 1 ? " follows" : "s follow"));
    }
    for (std::size_t i = 3; i < lines.size(); ++i) {
      colours.push_back(colour_of(lines[i], static_cast<long>(i + 1), false, file));
    }
    return colours;
  }
  throw LimitError(file +
                   ": not a palette file (its first line is neither \"GIMP Palette\" nor \"JASC-PAL\")");
}

}  // namespace kz
