// bench/corpora.h: the inputs the benchmarks measure, made from fixed seeds so that every run sees
// the same bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/level_files.h"

namespace kz::bench {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kLevelBytes = kz::test::kLevelSize;
inline constexpr std::size_t kLargeBytes = 32768;

// Level files as the tests make them (support/level_files.h): level_like(seed, styles) is a level of
// 2,048 bytes; level_files(count, seed) gives `count` of them.
using kz::test::level_like;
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
