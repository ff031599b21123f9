/*
 * Builds the benchmark inputs in memory as byte vectors. Random bytes are the 256-symbol case of
 * the small alphabet, and the periodic input repeats one block of them. Each random generator here
 * starts its own engine from the seed it is given, so calls share no state and their order does
 * not matter.
 */
#include "corpora.h"

#include <algorithm>
#include <array>
#include <random>

namespace kz::bench {

namespace {

const std::array<const char*, 48> kWords = {
    "the",  "of",   "and",   "to",       "a",     "in",     "is",      "it",     "that", "was",
    "for",  "on",   "are",   "with",     "as",    "they",   "be",      "at",     "one",  "have",
    "this", "from", "or",    "had",      "by",    "word",   "but",     "what",   "some", "we",
    "can",  "out",  "other", "were",     "all",   "there",  "when",    "up",     "use",  "your",
    "how",  "said", "each",  "lemmings", "level", "digger", "builder", "floater"};

}  // namespace

std::vector<Bytes> level_files(std::size_t count, std::uint32_t seed) {
  std::vector<Bytes> files;
  // File f gets seed * 100003 + f: seed 1 starts at 100003 and seed 2 at 200006, so their ranges
  // stay apart up to 100003 files.
  for (std::size_t f = 0; f < count; ++f)
    files.push_back(level_like(seed * 100003u + static_cast<std::uint32_t>(f)));
  return files;
}

Bytes english_text(std::uint32_t seed, std::size_t size) {
  std::mt19937 gen(seed);
  // Word k is drawn with weight 1 / (k + 1): a few words are very common, most are rare.
  std::vector<double> weights;
  for (std::size_t k = 0; k < kWords.size(); ++k) weights.push_back(1.0 / static_cast<double>(k + 1));
  std::discrete_distribution<std::size_t> word(weights.begin(), weights.end());
  std::uniform_int_distribution<int> sentence(4, 16);
  std::string text;
  std::size_t line = 0;
  while (text.size() < size) {
    const int words = sentence(gen);
    for (int w = 0; w < words; ++w) {
      std::string next = kWords[word(gen)];
      if (w == 0) next[0] = static_cast<char>(next[0] - 'a' + 'A');
      // The last word takes its full stop without a draw from gen; an extra draw here would change
      // all the text after it.
      if (w + 1 == words)
        next += ".";
      else if (gen() % 9 == 0)
        next += ",";
      if (line + next.size() > 72) {
        text += "\n";
        line = 0;
      } else if (line > 0) {
        text += " ";
        ++line;
      }
      text += next;
      line += next.size();
    }
  }
  // The loop stops only after a whole sentence, so the text can overshoot and is cut, perhaps
  // inside a word.
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes random_bytes(std::uint32_t seed, std::size_t size) { return small_alphabet(seed, size, 256); }

Bytes small_alphabet(std::uint32_t seed, std::size_t size, unsigned symbols) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<unsigned> pick(0, symbols - 1);
  // With 256 symbols the draw is already the byte value; smaller alphabets start at 'a', so 2
  // symbols give 'a' and 'b'.
  const unsigned first = symbols == 256 ? 0 : 'a';
  Bytes b(size);
  for (auto& v : b) v = static_cast<std::uint8_t>(first + pick(gen));
  return b;
}

Bytes zeros(std::size_t size) { return Bytes(size, 0); }

Bytes periodic(std::uint32_t seed, std::size_t size, std::size_t period) {
  const Bytes block = random_bytes(seed, period);
  Bytes b(size);
  // Size 32768 with period 300 holds 109 whole blocks and 68 bytes of the next; period must not be
  // 0.
  for (std::size_t k = 0; k < size; ++k) b[k] = block[k % period];
  return b;
}

std::vector<Corpus> large_corpora() {
  return {{"text", english_text(11, kLargeBytes)},
          {"random", random_bytes(12, kLargeBytes)},
          {"two_symbols", small_alphabet(13, kLargeBytes, 2)},
          {"zeros", zeros(kLargeBytes)},
          {"period_300", periodic(14, kLargeBytes, 300)},
          {"four_symbols", small_alphabet(15, kLargeBytes, 4)}};
}

}  // namespace kz::bench
