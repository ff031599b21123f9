// tests/support/hand_graphic_set.h: a small graphic set worked out by hand, the bytes of its two
// files.
#pragma once
#include <algorithm>
#include <vector>

namespace kz::test {

// A graphic set worked out by hand, high byte first.
// Palette: entry 0 (1, 1, 1), entry 1 (10, 20, 30) with EGA code 21, entry 2 (40, 50, 60) with
// EGA code 42, and entries 3..15 the red level 3..15 alone, EGA code 0.
// Object 0: one 8 x 1 frame at 0, 5 bytes (mask plane 4 bytes in), the trigger 1 x 1.
// Terrain record 5: 1, 2, 0x0304, 0x0506, 0x0708.
// DATA: pixels of indices 1, 2, 1, 2 and then four transparent pixels: planes 0 and 1 are
// 10100000 and 01010000, planes 2 and 3 zero, the mask 11110000.
inline std::vector<unsigned char> hand_set() {
  std::vector<unsigned char> set(1056, 0);
  const std::vector<unsigned char> object0 = {0, 0, 0, 1, 8, 1, 0, 5, 0, 4, 0, 4, 0, 2,
                                              0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  std::copy(object0.begin(), object0.end(), set.begin());
  const std::vector<unsigned char> terrain5 = {1, 2, 3, 4, 5, 6, 7, 8};
  std::copy(terrain5.begin(), terrain5.end(), set.begin() + 448 + 5 * 8);
  // The palette block: EGA codes of 8..15, of 0..7, of 8..15 again; levels of 8..15, of 0..7,
  // of 8..15 again.
  const std::vector<unsigned char> ega_low = {0, 21, 42, 0, 0, 0, 0, 0};
  std::copy(ega_low.begin(), ega_low.end(), set.begin() + 968);
  for (int e = 8; e <= 15; ++e) {
    set[static_cast<std::size_t>(984 + 3 * (e - 8))] = static_cast<unsigned char>(e);
    set[static_cast<std::size_t>(1032 + 3 * (e - 8))] = static_cast<unsigned char>(e);
  }
  const std::vector<unsigned char> levels_low = {1, 1, 1, 10, 20, 30, 40, 50, 60, 3, 0, 0,
                                                 4, 0, 0, 5,  0,  0,  6,  0,  0,  7, 0, 0};
  std::copy(levels_low.begin(), levels_low.end(), set.begin() + 1008);
  return set;
}

inline const std::vector<unsigned char> kHandData = {0xA0, 0x50, 0x00, 0x00, 0xF0};

}  // namespace kz::test
