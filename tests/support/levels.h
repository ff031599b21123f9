// tests/support/levels.h: level files for the pack builder's tests, the style byte at offset 27,
// made by the one maker of level files (level_files.h) the benchmarks use too. Writing throws
// std::runtime_error naming the file, as write_file does.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/level_files.h"
#include "support/make_bytes.h"

namespace kz::test {

// A level of reproducible noise drawn from the first `alphabet` byte values, which packs as
// badly as wanted (256 values: hardly at all), with style byte 1.
inline std::vector<unsigned char> noise_level(std::uint32_t seed, std::size_t size, unsigned alphabet = 16) {
  std::vector<unsigned char> bytes = noise(seed, size, alphabet).vec();
  if (bytes.size() > kStyleByte) bytes[kStyleByte] = 1;
  return bytes;
}

// Writes one level file of `size` bytes into `dir` for each name with its style byte, each from a
// seed of its own.
inline void write_levels(const std::filesystem::path& dir, const std::map<std::string, unsigned char>& styles,
                         std::size_t size = 300) {
  std::uint32_t seed = 1;
  for (const auto& [name, style] : styles) write_file(dir / name, level_bytes(seed++, style, size));
}

}  // namespace kz::test
