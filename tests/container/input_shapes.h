// tests/container/input_shapes.h: seeded inputs of the shapes a compressor finds hard or easy,
// for the tests that hold the fast search to the plain one.
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kz::test {

struct Shaped {
  std::string shape;
  std::vector<std::uint8_t> bytes;
};

// Input number `index` of a seeded series: the shape cycles through the list below; the size is
// drawn below a power of two drawn up to 2^max_bits, so that every scale is as likely, and kept
// within 65,535 bytes.
inline Shaped shaped_input(std::uint32_t seed, long index, int max_bits) {
  std::mt19937 gen(seed * 7919u + static_cast<std::uint32_t>(index));
  auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); };
  // Sizes spread over every scale: a power of two drawn first, then a size below it.
  const long n = std::min(65535L, pick(0, 1L << pick(0, max_bits)));
  std::vector<std::uint8_t> b(static_cast<std::size_t>(n));
  auto byte = [&] { return static_cast<std::uint8_t>(pick(0, 255)); };
  static const char* const kShapes[] = {"random",    "two symbols", "three symbols", "four symbols",
                                        "zero runs", "sparse",      "periodic",      "records",
                                        "text",      "stretches"};
  const long shape = index % 10;
  switch (shape) {
    case 0:
      for (auto& v : b) v = byte();
      break;
    case 1:
    case 2:
    case 3: {
      const std::uint8_t first = byte();
      for (auto& v : b) v = static_cast<std::uint8_t>(first + pick(0, shape));
      break;
    }
    case 4:  // runs of zeros of every length between random bytes
      for (long k = 0; k < n;) {
        long run = pick(0, 1) ? pick(1, 12) : pick(1, 600);
        for (; run > 0 && k < n; --run) b[static_cast<std::size_t>(k++)] = 0;
        for (long lit = pick(0, 6); lit > 0 && k < n; --lit) b[static_cast<std::size_t>(k++)] = byte();
      }
      break;
    case 5:
      for (auto& v : b) v = pick(0, 30) == 0 ? byte() : 0;
      break;
    case 6: {  // a block repeated, a byte changed now and then
      const long period = pick(0, 1) ? pick(1, 5) : pick(1, 5000);
      std::vector<std::uint8_t> block(static_cast<std::size_t>(period));
      for (auto& v : block) v = byte();
      for (long k = 0; k < n; ++k)
        b[static_cast<std::size_t>(k)] = block[static_cast<std::size_t>(k % period)];
      for (long k = pick(0, 3); k > 0 && n > 0; --k) b[static_cast<std::size_t>(pick(0, n - 1))] = byte();
      break;
    }
    case 7: {  // fixed-size records of small fields, the later ones zero
      const long size = pick(2, 12), used = pick(0, n);
      std::vector<std::uint8_t> proto(static_cast<std::size_t>(size));
      for (auto& v : proto) v = pick(0, 2) == 0 ? 0 : byte();
      for (long k = 0; k < used; ++k) {
        const std::size_t field = static_cast<std::size_t>(k % size);
        b[static_cast<std::size_t>(k)] =
            pick(0, 3) == 0 ? static_cast<std::uint8_t>(proto[field] + pick(0, 2)) : proto[field];
      }
      break;
    }
    case 8: {
      static const char* const kWords[] = {"the ", "level ",   "of ", "and ",      "dig ",
                                           "a ",   "builder ", "to ", "lemmings ", "in "};
      std::string text;
      while (static_cast<long>(text.size()) < n) text += kWords[pick(0, 9)];
      std::copy(text.begin(), text.begin() + n, b.begin());
      break;
    }
    default: {  // stretches of one value, of every length, from a few values
      for (long k = 0; k < n;) {
        const std::uint8_t v = static_cast<std::uint8_t>(pick(0, 3));
        for (long run = pick(1, pick(0, 1) ? 20 : 300); run > 0 && k < n; --run)
          b[static_cast<std::size_t>(k++)] = v;
      }
      break;
    }
  }
  return {kShapes[shape], std::move(b)};
}

}  // namespace kz::test
