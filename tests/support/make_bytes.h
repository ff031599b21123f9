// tests/support/make_bytes.h: byte and bit arrays for tests, written the way they read.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "kz/core/table.h"

namespace kz::test {

// "01 0000 0111" -> one element per bit, spaces ignored.
inline ByteArray bits(const std::string& text) {
  ByteArray out;
  for (char c : text) {
    if (c == '0' || c == '1') out.vec().push_back(static_cast<std::uint8_t>(c - '0'));
  }
  return out;
}

inline ByteArray bytes(std::initializer_list<std::uint8_t> values) { return ByteArray(values); }

inline ByteArray text_bytes(const std::string& text) {
  return ByteArray(std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline ByteArray repeated(std::uint8_t value, std::size_t count) {
  return ByteArray(std::vector<std::uint8_t>(count, value));
}

// 0, 1, 2, ... 255, 0, 1, ...
inline ByteArray counting(std::size_t count) {
  ByteArray out(count);
  for (std::size_t i = 0; i < count; ++i) out.vec()[i] = static_cast<std::uint8_t>(i);
  return out;
}

// Reproducible pseudo-random bytes drawn from the first `alphabet` byte values.
inline ByteArray noise(std::uint32_t seed, std::size_t count, unsigned alphabet = 256) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
  ByteArray out(count);
  for (auto& b : out.vec()) b = static_cast<std::uint8_t>(pick(gen));
  return out;
}

// The array's bytes, for comparing with files read back.
inline std::vector<unsigned char> from(const ByteArray& a) { return {a.vec().begin(), a.vec().end()}; }

}  // namespace kz::test
