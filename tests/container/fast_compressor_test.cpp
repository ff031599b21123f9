// KZD_COMPRESS runs the fast search and writes bits straight into bytes; kz::compress_plain is the
// exhaustive search through the bit array. Both must give the same section for every input.
#include "kz/container/fast_compressor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kz/container/compressor.h"
#include "input_shapes.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using FastCompressor = kz::test::FreshState;

struct Section {
  kz::ByteArray data;
  kz::BitArray stream;
  KZD_SECTIONHEADER header{};
};

// The data bytes, the stream bits and all four header fields the compressor sets, both ways.
::testing::AssertionResult same_section(const Bytes& in) {
  Section fast{kz::ByteArray(in), kz::test::bits("1 0 1"), {}};
  Section plain{kz::ByteArray(in), {}, {}};
  std::string fast_refusal, plain_refusal;  // a stream too long for a section is refused by both
  try {
    KZD_COMPRESS(fast.data, fast.stream, fast.header);
  } catch (const kz::LimitError& e) {
    fast_refusal = e.what();
  }
  try {
    kz::compress_plain(plain.data, plain.stream, plain.header);
  } catch (const kz::LimitError& e) {
    plain_refusal = e.what();
  }
  if (fast_refusal != plain_refusal) {
    return ::testing::AssertionFailure() << "refusals differ: \"" << fast_refusal << "\" and \"" << plain_refusal << "\"";
  }
  if (fast.data == plain.data && (!fast_refusal.empty() || fast.stream == plain.stream) && fast.header == plain.header) {
    return ::testing::AssertionSuccess();
  }
  std::string s;
  for (std::size_t k = 0; k < in.size() && k < 40; ++k) s += std::to_string(in[k]) + " ";
  return ::testing::AssertionFailure() << "sections differ for " << s << "(" << in.size() << " bytes): "
                                       << fast.data.size() << " data bytes, LASTBITS " << +fast.header.LASTBITS
                                       << " fast; " << plain.data.size() << ", " << +plain.header.LASTBITS
                                       << " plain";
}

void every_string(unsigned symbols, long max_len) {
  for (long len = 0; len <= max_len; ++len) {
    Bytes in(static_cast<std::size_t>(len), 0);
    for (;;) {
      ASSERT_TRUE(same_section(in));
      long k = 0;
      while (k < len && ++in[static_cast<std::size_t>(k)] == symbols) in[static_cast<std::size_t>(k++)] = 0;
      if (k == len) break;
    }
  }
}

TEST_F(FastCompressor, MatchesThePlainSearchOnEveryBinaryStringUpTo14) { every_string(2, 14); }
TEST_F(FastCompressor, MatchesThePlainSearchOnEveryTernaryStringUpTo9) { every_string(3, 9); }

TEST_F(FastCompressor, MatchesThePlainSearchOnThousandsOfShapedInputs) {
  for (long index = 0; index < 3000; ++index) {
    const kz::test::Shaped input = kz::test::shaped_input(1, index, 11);
    SCOPED_TRACE(input.shape);
    ASSERT_TRUE(same_section(input.bytes));
  }
}

// Larger inputs, up to the largest a section holds; the plain search makes these the slow part.
TEST_F(FastCompressor, MatchesThePlainSearchOnLargeInputs) {
  for (long index = 0; index < 60; ++index) {
    const kz::test::Shaped input = kz::test::shaped_input(2, index, 14);
    SCOPED_TRACE(input.shape);
    ASSERT_TRUE(same_section(input.bytes));
  }
  for (long index : {4L, 5L, 6L, 7L, 9L}) {  // zero runs, sparse, periodic, records, stretches
    Bytes largest = kz::test::shaped_input(4, index, 0).bytes;
    std::mt19937 gen(static_cast<std::uint32_t>(index));
    largest.resize(65535);
    for (std::size_t k = 0; k < largest.size(); k += 1 + gen() % 700) largest[k] = static_cast<std::uint8_t>(gen());
    SCOPED_TRACE(index);
    ASSERT_TRUE(same_section(largest));
  }
  ASSERT_TRUE(same_section(kz::test::noise(8, 59000).vec()));  // about the most random bytes a section holds
  ASSERT_TRUE(same_section(kz::test::noise(9, 65535).vec()));  // refused by both: the stream is too long
}

// The worked examples, through the packer: sections written out by hand.
TEST_F(FastCompressor, GivesTheWorkedSections) {
  struct Case {
    const char* name;
    Bytes in;
    Bytes data;
    long bitlen;
  };
  const Case cases[] = {
      {"ABCABCABCA", {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41},
       {0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10}, 78},
      {"one byte", {0x41}, {0x82, 0x00}, 13},
      {"ABABABAB", {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}, {0x82, 0x42, 0x84, 0x01, 0x60, 0x90, 0x50}, 55},
      {"300 zeros", Bytes(300, 0), {0x00, 0x00, 0x80, 0x00, 0x0A, 0x30, 0x00, 0xFF, 0x60, 0x00, 0x00}, 80},
      {"empty", {}, {0x00}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> data = {1, 2, 3};
    EXPECT_EQ(kz::compress_fast(c.in, data, nullptr), c.bitlen);
    EXPECT_EQ(data, c.data);
  }
}

}  // namespace
