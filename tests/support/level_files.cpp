/*
 * Makes level files in memory from a seeded generator and writes folders of them. Each maker seeds
 * its own std::mt19937 and draws in a fixed order, so adding, dropping or moving a draw changes
 * the bytes that follow from it.
 */
#include "support/level_files.h"

#include <algorithm>
#include <array>
#include <random>

#include "support/files.h"

namespace kz::test {

namespace {

// Stores the high byte first: 0x1234 becomes 0x12, 0x34.
void put16(std::vector<unsigned char>& b, std::size_t at, unsigned v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

std::string two_digits(int n) { return (n >= 0 && n < 10 ? "0" : "") + std::to_string(n); }

// Words for the titles.
const std::array<const char*, 48> kTitleWords = {
    "the",  "of",   "and",   "to",       "a",     "in",     "is",      "it",     "that", "was",
    "for",  "on",   "are",   "with",     "as",    "they",   "be",      "at",     "one",  "have",
    "this", "from", "or",    "had",      "by",    "word",   "but",     "what",   "some", "we",
    "can",  "out",  "other", "were",     "all",   "there",  "when",    "up",     "use",  "your",
    "how",  "said", "each",  "lemmings", "level", "digger", "builder", "floater"};

}  // namespace

std::vector<unsigned char> level_bytes(std::uint32_t seed, unsigned char style, std::size_t size) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> out(size, 0);
  const std::string title = "Level " + std::to_string(seed);
  for (std::size_t i = 0; i < title.size() && i < size; ++i) out[i] = static_cast<unsigned char>(title[i]);
  // At most 64 records, and only whole ones: with size 300 the last starts at 288. The bytes not
  // set here stay zero.
  for (std::size_t i = 32; i + 8 <= size && i < 32 + 8 * 64; i += 8) {
    out[i] = static_cast<unsigned char>(gen() % 16);
    out[i + 1] = static_cast<unsigned char>(gen() % 160);
    out[i + 3] = static_cast<unsigned char>(gen() % 4);
  }
  if (size > kStyleByte) out[kStyleByte] = style;
  return out;
}

std::vector<unsigned char> level_like(std::uint32_t seed, int styles) {
  std::mt19937 gen(seed);
  auto pick = [&](unsigned lo, unsigned hi) { return std::uniform_int_distribution<unsigned>(lo, hi)(gen); };
  std::vector<unsigned char> b(kLevelSize, 0);

  // Header: release rate, lemmings, to save, minutes, eight skill counts, start x, style, two spare.
  put16(b, 0, pick(1, 99));
  put16(b, 2, pick(10, 80));
  put16(b, 4, pick(1, 80));
  put16(b, 6, pick(1, 9));
  for (std::size_t s = 0; s < 8; ++s) put16(b, 8 + 2 * s, pick(0, 20));
  put16(b, 24, pick(0, 1664));
  // The field starts at 26, so its low byte lands on kStyleByte. `styles` must be at least 1, or
  // the upper bound wraps round.
  put16(b, 26, pick(0, static_cast<unsigned>(styles - 1)));

  // Objects: x, y, kind, flags; the first few used.
  const unsigned objects = pick(2, 16);
  for (unsigned o = 0; o < objects; ++o) {
    const std::size_t at = 32 + 8 * o;
    // Rounds x down to a multiple of 8: 1599 becomes 1592.
    put16(b, at, pick(0, 1600) & ~7u);
    put16(b, at + 2, pick(0, 160));
    put16(b, at + 4, pick(0, 10));
    put16(b, at + 6, pick(0, 3) == 0 ? 0x8000 : 0);
  }

  // Terrain: pieces laid in rows, each row the same piece at a fixed step.
  const unsigned terrain = pick(40, 300);
  // The inner loop advances t, and each row has at least one piece, so this ends. A row is cut to
  // the pieces left: with 40 in all and 36 laid, a pick of 12 gives 4.
  for (unsigned t = 0; t < terrain;) {
    const unsigned row = std::min(terrain - t, pick(1, 12));
    unsigned x = pick(0, 1500), y = pick(0, 150);
    const unsigned piece = pick(0, 40), step = 8 * pick(1, 4);
    for (unsigned k = 0; k < row; ++k, ++t) {
      const std::size_t at = 288 + 4 * t;
      put16(b, at, 0x4000 | (x & 0x0FFF));
      // y sits above the 7 bits of the piece number: y 150 and piece 40 give 0x4B28. x stays below
      // 4096 and y below 512, so the masks drop nothing.
      put16(b, at + 2, (y << 7 | piece) & 0xFFFF);
      x += step;
      if (pick(0, 7) == 0) y += 1;
    }
  }

  // Steel areas: a few.
  const unsigned steel = pick(0, 8);
  // At most 8 of the 32 records are filled, and the table ends at 2016, where the title starts.
  for (unsigned s = 0; s < steel; ++s) {
    const std::size_t at = 1888 + 4 * s;
    put16(b, at, pick(0, 0xFFFF));
    put16(b, at + 2, pick(0, 0xFF) << 8);
  }

  // Title, padded with spaces.
  std::string title = "Level " + std::to_string(pick(1, 120)) + ": ";
  while (title.size() < 24) title += std::string(kTitleWords[pick(0, kTitleWords.size() - 1)]) + " ";
  title.resize(32, ' ');
  std::copy(title.begin(), title.end(), b.begin() + 2016);
  return b;
}

std::string level_name(int rank, int level) { return two_digits(rank) + two_digits(level) + ".lvl"; }

// `dir` must exist already, since opening a file for writing creates no folder. With 0 ranks or
// levels nothing is written.
void write_level_folder(const std::filesystem::path& dir, int ranks, int levels, const LevelMaker& make) {
  for (int rank = 1; rank <= ranks; ++rank) {
    for (int level = 1; level <= levels; ++level)
      write_file(dir / level_name(rank, level), make(rank, level));
  }
}

}  // namespace kz::test
