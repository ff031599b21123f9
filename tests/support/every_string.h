// tests/support/every_string.h: every byte string over a small alphabet, for the tests that hold
// a fast path to its plain reference on all short inputs.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kz::test {

// Calls `check` on every string over the byte values 0 to symbols - 1 of every length from 0 to
// max_len, shorter ones first, and stops at the first that fails.
template <typename Check>
void for_every_string(unsigned symbols, long max_len, Check check) {
  for (long len = 0; len <= max_len; ++len) {
    std::vector<std::uint8_t> in(static_cast<std::size_t>(len), 0);
    for (;;) {
      ASSERT_TRUE(check(in));
      long k = 0;
      while (k < len && ++in[static_cast<std::size_t>(k)] == symbols) in[static_cast<std::size_t>(k++)] = 0;
      if (k == len) break;
    }
  }
}

}  // namespace kz::test
