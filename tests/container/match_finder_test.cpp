#include "container/match_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/fresh_state.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MatchFinderTest = kz::test::FreshState;

// The exhaustive search, written out as the compressor describes it.
kz::FoundCopy plain_copy(const Bytes& in, long p) {
  const long MAXPOS = static_cast<long>(in.size()) - 1;
  long MATCHLEN = 0, MATCH = 0;
  for (long CHECKOFF = 1; CHECKOFF <= std::min(MAXPOS - p, 4096L); ++CHECKOFF) {
    if (in[p] == in[p + CHECKOFF]) {
      long CLEN = 1;
      for (long BK = p - 1; BK >= 2; --BK) {
        if (in[BK] != in[BK + CHECKOFF]) break;
        if (++CLEN == 256) break;
      }
      if (CLEN > MATCHLEN) MATCHLEN = CLEN, MATCH = CHECKOFF;
    }
    if (MATCHLEN == 256) break;
  }
  if (MATCHLEN < 2) return {};
  return {MATCHLEN, MATCH};
}

std::string describe(const Bytes& in) {
  std::string s;
  for (std::size_t k = 0; k < in.size() && k < 40; ++k) s += std::to_string(in[k]) + " ";
  return s + "(" + std::to_string(in.size()) + " bytes)";
}

// Asks the finder at every position, top down, and compares each answer with the plain search.
::testing::AssertionResult agrees_everywhere(kz::MatchFinder& finder, const Bytes& in) {
  finder.reset(in);
  for (long p = static_cast<long>(in.size()) - 1; p >= 0; --p) {
    const kz::FoundCopy fast = finder.at(p);
    const kz::FoundCopy plain = plain_copy(in, p);
    if (!(fast == plain)) {
      return ::testing::AssertionFailure()
             << describe(in) << " at p=" << p << ": fast " << fast.length << "@" << fast.distance
             << ", plain " << plain.length << "@" << plain.distance;
    }
  }
  return ::testing::AssertionSuccess();
}

// Every string over `symbols` of every length up to `max_len`.
void exhaustive(unsigned symbols, long max_len) {
  kz::MatchFinder finder;
  for (long len = 0; len <= max_len; ++len) {
    Bytes in(static_cast<std::size_t>(len), 0);
    for (;;) {
      ASSERT_TRUE(agrees_everywhere(finder, in));
      long k = 0;
      while (k < len && ++in[static_cast<std::size_t>(k)] == symbols) in[static_cast<std::size_t>(k++)] = 0;
      if (k == len) break;
    }
  }
}

TEST_F(MatchFinderTest, AgreesOnEveryBinaryStringUpTo14) { exhaustive(2, 14); }
TEST_F(MatchFinderTest, AgreesOnEveryTernaryStringUpTo9) { exhaustive(3, 9); }

}  // namespace
