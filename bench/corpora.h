// bench/corpora.h: the inputs the benchmarks measure, made from fixed seeds so that every run sees
// the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kz::bench {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kLevelBytes = 2048;
inline constexpr std::size_t kLargeBytes = 32768;

// A level-like file of 2,048 bytes: a header of 16-bit fields (the style at byte 27, 0 to
// styles - 1), 32 object records of 8 bytes, 400 terrain records of 4 bytes and 32 steel records of
// 4 bytes, each table used in its first part only and zero after, pieces laid in rows (repeated
// patterns), and a short title padded with spaces at the end.
Bytes level_like(std::uint32_t seed, int styles = 4);
std::vector<Bytes> level_files(std::size_t count, std::uint32_t seed = 1);

// English-like text: words of a small vocabulary drawn with falling frequencies, sentences, lines.
Bytes english_text(std::uint32_t seed, std::size_t size);
Bytes random_bytes(std::uint32_t seed, std::size_t size);
// Bytes drawn at random from `symbols` different values.
Bytes small_alphabet(std::uint32_t seed, std::size_t size, unsigned symbols);
Bytes zeros(std::size_t size);
// A random block of `period` bytes, repeated.
Bytes periodic(std::uint32_t seed, std::size_t size, std::size_t period);

struct Corpus {
  std::string name;
  Bytes bytes;
};
// The large inputs, 32,768 bytes each: text, random, 2 symbols, zeros, period 300, 4 symbols.
std::vector<Corpus> large_corpora();

}  // namespace kz::bench
