#include "corpora.h"

#include <algorithm>
#include <array>
#include <random>

namespace kz::bench {

namespace {

void put16(Bytes& b, std::size_t at, unsigned v) {
  b[at] = static_cast<std::uint8_t>(v >> 8);
  b[at + 1] = static_cast<std::uint8_t>(v);
}

const std::array<const char*, 48> kWords = {
    "the", "of", "and", "to", "a", "in", "is", "it", "that", "was", "for", "on", "are", "with",
    "as", "they", "be", "at", "one", "have", "this", "from", "or", "had", "by", "word", "but",
    "what", "some", "we", "can", "out", "other", "were", "all", "there", "when", "up", "use",
    "your", "how", "said", "each", "lemmings", "level", "digger", "builder", "floater"};

}  // namespace

Bytes level_like(std::uint32_t seed, int styles) {
  std::mt19937 gen(seed);
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(gen); };
  Bytes b(kLevelBytes, 0);

  // Header: release rate, lemmings, to save, minutes, eight skill counts, start x, style, two spare.
  put16(b, 0, pick(1, 99));
  put16(b, 2, pick(10, 80));
  put16(b, 4, pick(1, 80));
  put16(b, 6, pick(1, 9));
  for (std::size_t s = 0; s < 8; ++s) put16(b, 8 + 2 * s, pick(0, 20));
  put16(b, 24, pick(0, 1664));
  put16(b, 26, pick(0, static_cast<unsigned>(styles - 1)));

  // Objects: x, y, kind, flags; the first few used.
  const unsigned objects = pick(2, 16);
  for (unsigned o = 0; o < objects; ++o) {
    const std::size_t at = 32 + 8 * o;
    put16(b, at, pick(0, 1600) & ~7u);
    put16(b, at + 2, pick(0, 160));
    put16(b, at + 4, pick(0, 10));
    put16(b, at + 6, pick(0, 3) == 0 ? 0x8000 : 0);
  }

  // Terrain: pieces laid in rows, each row the same piece at a fixed step.
  const unsigned terrain = pick(40, 300);
  for (unsigned t = 0; t < terrain;) {
    const unsigned row = std::min(terrain - t, pick(1, 12));
    unsigned x = pick(0, 1500), y = pick(0, 150);
    const unsigned piece = pick(0, 40), step = 8 * pick(1, 4);
    for (unsigned k = 0; k < row; ++k, ++t) {
      const std::size_t at = 288 + 4 * t;
      put16(b, at, 0x4000 | (x & 0x0FFF));
      put16(b, at + 2, (y << 7 | piece) & 0xFFFF);
      x += step;
      if (pick(0, 7) == 0) y += 1;
    }
  }

  // Steel areas: a few.
  const unsigned steel = pick(0, 8);
  for (unsigned s = 0; s < steel; ++s) {
    const std::size_t at = 1888 + 4 * s;
    put16(b, at, pick(0, 0xFFFF));
    put16(b, at + 2, pick(0, 0xFF) << 8);
  }

  // Title, padded with spaces.
  std::string title = "Level " + std::to_string(pick(1, 120)) + ": ";
  while (title.size() < 24) title += std::string(kWords[pick(0, kWords.size() - 1)]) + " ";
  title.resize(32, ' ');
  std::copy(title.begin(), title.end(), b.begin() + 2016);
  return b;
}

std::vector<Bytes> level_files(std::size_t count, std::uint32_t seed) {
  std::vector<Bytes> files;
  for (std::size_t f = 0; f < count; ++f) files.push_back(level_like(seed * 100003u + static_cast<std::uint32_t>(f)));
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
      if (w + 1 == words) next += ".";
      else if (gen() % 9 == 0) next += ",";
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
  text.resize(size);
  return Bytes(text.begin(), text.end());
}

Bytes random_bytes(std::uint32_t seed, std::size_t size) { return small_alphabet(seed, size, 256); }

Bytes small_alphabet(std::uint32_t seed, std::size_t size, unsigned symbols) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<unsigned> pick(0, symbols - 1);
  const unsigned first = symbols == 256 ? 0 : 'a';
  Bytes b(size);
  for (auto& v : b) v = static_cast<std::uint8_t>(first + pick(gen));
  return b;
}

Bytes zeros(std::size_t size) { return Bytes(size, 0); }

Bytes periodic(std::uint32_t seed, std::size_t size, std::size_t period) {
  const Bytes block = random_bytes(seed, period);
  Bytes b(size);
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
