// tests/support/levels.h: level files for the pack builder's tests, the style byte at offset 27.
// Writing throws std::runtime_error naming the file, as write_file does.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/make_bytes.h"

namespace kz::test {

inline constexpr std::size_t kStyleByte = 27;

// A level-like file: a 32-byte header with a title and the style byte, 8-byte object records with
// small values, then zero padding. A file of 27 bytes or fewer has no style byte.
inline std::vector<unsigned char> level_bytes(std::uint32_t seed, unsigned char style,
                                              std::size_t size = 2048) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> out(size, 0);
  const std::string title = "Level " + std::to_string(seed);
  for (std::size_t i = 0; i < title.size() && i < size; ++i) out[i] = static_cast<unsigned char>(title[i]);
  for (std::size_t i = 32; i + 8 <= size && i < 32 + 8 * 64; i += 8) {
    out[i] = static_cast<unsigned char>(gen() % 16);
    out[i + 1] = static_cast<unsigned char>(gen() % 160);
    out[i + 3] = static_cast<unsigned char>(gen() % 4);
  }
  if (size > kStyleByte) out[kStyleByte] = style;
  return out;
}

// A level of reproducible noise drawn from the first `alphabet` byte values, which packs as
// badly as wanted (256 values: hardly at all), with style byte 1.
inline std::vector<unsigned char> noise_level(std::uint32_t seed, std::size_t size,
                                              unsigned alphabet = 16) {
  std::vector<unsigned char> bytes = noise(seed, size, alphabet).vec();
  if (bytes.size() > kStyleByte) bytes[kStyleByte] = 1;
  return bytes;
}

// Writes one level file of `size` bytes into `dir` for each name with its style byte, each from a
// seed of its own.
inline void write_levels(const std::filesystem::path& dir,
                         const std::map<std::string, unsigned char>& styles, std::size_t size = 300) {
  std::uint32_t seed = 1;
  for (const auto& [name, style] : styles) write_file(dir / name, level_bytes(seed++, style, size));
}

}  // namespace kz::test
