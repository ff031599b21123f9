/*
 * Turns the program's arguments into the list it works on, with file patterns replaced by names
 * from their folders. command_arguments takes the words the system gives, splits the raw command
 * line a second time to learn which wildcards stood outside quotes, and expands only when both
 * splits agree word for word. Splitting and expansion find a word's name part through the same
 * helper, so the part judged to be a pattern is the part that is matched. Nothing is kept between
 * calls.
 */
#include "common/file_patterns.h"

#include <algorithm>
#include <cstddef>

#include "common/console.h"
#include "kz/core/platform.h"

namespace kzprog {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the folder part of a word ends: after its last `/`, `\` or drive colon ("C:*.lvl").
std::size_t name_start(const std::string& word) {
  const std::size_t last = word.find_last_of("/\\:");
  // "C:*.lvl" gives 2, so the folder is "C:" and the name "*.lvl"; a word without a separator
  // gives 0 and an empty folder.
  return last == std::string::npos ? 0 : last + 1;
}

// The code points of UTF-8 TEXT, ASCII letters in lower case; a byte that starts no valid
// sequence stands for itself.
std::vector<char32_t> folded_code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; a continuation byte or one from 0xF8 up
    // gives 0 and counts as broken.
    const std::size_t length = lead < 0x80         ? 1
                               : (lead >> 5) == 6  ? 2
                               : (lead >> 4) == 14 ? 3
                               : (lead >> 3) == 30 ? 4
                                                   : 0;
    // The length test comes first, so the loop below never reads past the end of the text.
    bool whole = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) {
      whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    }
    if (!whole) {
      out.push_back(0xDC00 + lead);  // a byte of broken UTF-8, unlike any character
      // Only one byte is consumed, so the bytes after it are tried as starts of their own.
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload: for C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29
    // gives 0xE9.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    out.push_back(c);
    i += length;
  }
  return out;
}

}  // namespace

std::vector<CommandWord> split_command_line(const std::string& command_line) {
  const std::string& line = command_line;
  const std::size_t n = line.size();
  std::size_t i = 0;
  // The program's name: up to the first blank, or quoted; backslashes are plain there.
  if (i < n && line[i] == '"') {
    // An unclosed quote takes the whole line as the name and leaves no words.
    const std::size_t close = line.find('"', i + 1);
    i = close == std::string::npos ? n : close + 1;
  }
  while (i < n && !is_blank(line[i])) ++i;

  std::vector<CommandWord> words;
  while (true) {
    while (i < n && is_blank(line[i])) ++i;
    if (i >= n) break;
    CommandWord word;
    // Quotes and escaping backslashes are dropped from the text, so positions in the line would
    // not fit it.
    std::vector<std::size_t> wildcards;  // positions in word.text of unquoted `*` and `?`
    bool quoted = false;
    while (i < n && (quoted || !is_blank(line[i]))) {
      const char c = line[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        // After an even run the quote is left for the next pass, which opens or closes the
        // quoting. An odd run consumes it here: three backslashes and a quote give one backslash
        // and a literal quote.
        if (i < n && line[i] == '"') {
          word.text.append(run / 2, '\\');
          if (run % 2 == 1) word.text += '"', ++i;
        } else {
          word.text.append(run, '\\');
        }
      } else if (c == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word.text += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        if ((c == '*' || c == '?') && !quoted) wildcards.push_back(word.text.size());
        word.text += c;
        ++i;
      }
    }
    const std::size_t start = name_start(word.text);
    word.pattern =
        std::any_of(wildcards.begin(), wildcards.end(), [start](std::size_t at) { return at >= start; });
    // A word typed as "" is kept as an empty argument.
    words.push_back(std::move(word));
  }
  return words;
}

bool name_matches(const std::string& pattern, const std::string& name) {
  const std::vector<char32_t> p = folded_code_points(pattern);
  const std::vector<char32_t> s = folded_code_points(name);
  // The usual walk with one step back: on a mismatch, the last `*` takes one more character.
  std::size_t pi = 0, si = 0;
  std::size_t star = std::string::npos, star_si = 0;
  while (si < s.size()) {
    // A `*` in the pattern is kept out of the plain comparison, so it stays a wildcard even where
    // the name itself holds a `*`.
    if (pi < p.size() && (p[pi] == U'?' || (p[pi] != U'*' && p[pi] == s[si]))) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      star_si = si;
    } else if (star != std::string::npos) {
      // For "*ab" and "aab", the second "a" fails against "b"; the star then takes the first "a"
      // and matching restarts at the second.
      pi = star + 1;
      si = ++star_si;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  // Stars left over match nothing, so "a*" matches "a"; anything else left over is a mismatch.
  return pi == p.size();
}

std::vector<std::string> expand_file_patterns(
    const std::vector<CommandWord>& words,
    const std::function<std::vector<std::string>(const std::string& folder)>& list_folder) {
  std::vector<std::string> out;
  for (const CommandWord& word : words) {
    if (!word.pattern) {
      out.push_back(word.text);
      continue;
    }
    const std::size_t start = name_start(word.text);
    const std::string folder = word.text.substr(0, start);
    const std::string pattern = word.text.substr(start);
    std::vector<std::string> matches;
    for (const std::string& name : list_folder(folder)) {
      if (name == "." || name == "..") continue;
      if (name.starts_with('.') && !pattern.starts_with('.')) continue;
      if (name_matches(pattern, name)) matches.push_back(name);
    }
    if (matches.empty()) {
      out.push_back(word.text);
      continue;
    }
    // Sorting is per pattern: the words keep their typed order, and a name matched by two patterns
    // appears twice.
    std::sort(matches.begin(), matches.end());
    for (const std::string& name : matches) out.push_back(folder + name);
  }
  return out;
}

std::vector<std::string> command_arguments(int argc, char** argv) {
  std::vector<std::string> args = console::program_arguments(argc, argv);
  const std::string line = kz::platform::command_line();
  if (line.empty()) return args;
  const std::vector<CommandWord> words = split_command_line(line);
  // This form of std::equal also compares the lengths, so a differing word count means no
  // expansion.
  const bool same_split =
      std::equal(words.begin(), words.end(), args.begin(), args.end(),
                 [](const CommandWord& word, const std::string& arg) { return word.text == arg; });
  if (!same_split) return args;
  return expand_file_patterns(words, kz::platform::folder_names);
}

}  // namespace kzprog
