#include "kz/container/match_finder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "input_shapes.h"
#include "kz/container/compressor.h"
#include "support/every_string.h"
#include "support/fresh_state.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using MatchFinderTest = kz::test::FreshState;

std::string describe(const Bytes& in) {
  std::string s;
  for (std::size_t k = 0; k < in.size() && k < 40; ++k) s += std::to_string(in[k]) + " ";
  return s + "(" + std::to_string(in.size()) + " bytes)";
}

// Asks the finder at every position, top down, and compares each answer with the plain search's
// (a plain answer of length 1 is no copy, as for the compressor).
::testing::AssertionResult agrees_everywhere(kz::MatchFinder& finder, const Bytes& in) {
  finder.reset(in);
  const kz::ByteArray array(in);
  for (long p = static_cast<long>(in.size()) - 1; p >= 0; --p) {
    const kz::Match fast = finder.at(p);
    kz::Match plain = kz::plain_longest_match(array, p);
    if (plain.length < 2) plain = {};
    if (!(fast == plain)) {
      return ::testing::AssertionFailure()
             << describe(in) << " at p=" << p << ": fast " << fast.length << "@" << fast.distance
             << ", plain " << plain.length << "@" << plain.distance;
    }
  }
  return ::testing::AssertionSuccess();
}

// Every string over `symbols` of every length up to `max_len`, through one finder (so that each
// input also meets the tables the one before left).
void every_string(unsigned symbols, long max_len) {
  kz::MatchFinder finder;
  kz::test::for_every_string(symbols, max_len,
                             [&](const Bytes& in) { return agrees_everywhere(finder, in); });
}

TEST_F(MatchFinderTest, AgreesAtEveryPositionOfEveryBinaryStringUpTo14) { every_string(2, 14); }
TEST_F(MatchFinderTest, AgreesAtEveryPositionOfEveryTernaryStringUpTo9) { every_string(3, 9); }

// Not only the positions the compressor visits: every one, so a copy that is never used is right too.
TEST_F(MatchFinderTest, AgreesAtEveryPositionOfShapedInputs) {
  kz::MatchFinder finder;
  for (long index = 0; index < 300; ++index) {
    const kz::test::Shaped input = kz::test::shaped_input(3, index, 11);
    SCOPED_TRACE(input.shape);
    ASSERT_TRUE(agrees_everywhere(finder, input.bytes));
  }
}

// Window edges: a repeat exactly 4,095 to 4,097 bytes away, alone and next to stretches of one
// value that start out of reach and end within it, amid fillers of many and of few values.
TEST_F(MatchFinderTest, AgreesAtTheEdgeOfTheWindow) {
  kz::MatchFinder finder;
  for (int values : {251, 5}) {
    for (long gap : {4095L, 4096L, 4097L}) {
      for (long stretch : {0L, 3L, 300L}) {
        SCOPED_TRACE(std::to_string(values) + " values, gap " + std::to_string(gap) + ", stretch " +
                     std::to_string(stretch));
        Bytes in = {7, 8, 9};
        in.insert(in.end(), static_cast<std::size_t>(stretch), 0);
        for (long k = static_cast<long>(in.size()); k < gap; ++k)
          in.push_back(static_cast<std::uint8_t>(k * 31 % values + 1));
        for (std::uint8_t v : {7, 8, 9}) in.push_back(v);
        in.insert(in.end(), static_cast<std::size_t>(stretch / 2), 0);
        in.push_back(1);
        in.push_back(2);
        ASSERT_TRUE(agrees_everywhere(finder, in));
      }
    }
  }
}

}  // namespace
