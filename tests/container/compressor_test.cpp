#include "kz/container/compressor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "corpora.h"
#include "input_shapes.h"
#include "support/every_string.h"
#include "support/files.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"

namespace {

using kz::ByteArray;
using kz::test::bits;
using kz::test::bytes;
using kz::test::repeated;
using kz::test::text_bytes;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;
using Compressor = kz::test::FreshState;
using FastCompressor = kz::test::FreshState;
using Bytes = std::vector<std::uint8_t>;

struct Compressed {
  ByteArray data;
  ByteArray stream;
  KZD_SECTIONHEADER header{};
};

Compressed compress(ByteArray input) {
  Compressed out;
  out.data = std::move(input);
  KZD_COMPRESS(out.data, out.stream, out.header);
  return out;
}

// 0, 1, ... 255, then 0, 2, 4, ...: no two adjacent pairs alike, so no copy of 2 or more anywhere.
ByteArray distinct_pairs(std::size_t count) {
  ByteArray out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out.vec()[i] = static_cast<std::uint8_t>(i < 256 ? i : 2 * (i - 256));
  }
  return out;
}

std::string bit_text(const ByteArray& stream, std::size_t from, std::size_t count) {
  std::string text;
  for (std::size_t i = from; i < from + count && i < stream.size(); ++i) text += stream.vec()[i] ? '1' : '0';
  return text;
}

TEST_F(Compressor, WorkedExamplesGiveTheirStreamsDataAndHeaders) {
  struct Case {
    const char* name;
    ByteArray input;
    const char* stream;
    ByteArray data;
    int lastbits, checksum, sectionsize;
  };
  const Case cases[] = {
      {"ABCABCABCA", text_bytes("ABCABCABCA"),
       "00 001 01000001 01000011  00 000 01000010  110 00000100 000000000010  00 001 01000010 01000001",
       bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10}), 6, 0x76, 20},
      {"one byte 41", bytes({0x41}), "00 000 01000001", bytes({0x82, 0x00}), 5, 0x82, 12},
      // Positions 1 and 0 repeat 3 and 2 but stay raw: no copy reaches below position 2.
      {"ABABABAB", text_bytes("ABABABAB"),
       "00 001 01000010 01000001  101 0000000001  00 001 01000010 01000001",
       bytes({0x82, 0x42, 0x84, 0x01, 0x60, 0x90, 0x50}), 7, 0xE5, 17},
      // 80 bits: the last data byte is a zero filler.
      {"300 zeros", repeated(0, 300),
       "00 000 00000000  110 11111111 000000000000  110 00101000 000000000000  00 001 00000000 00000000",
       bytes({0x00, 0x00, 0x80, 0x00, 0x0A, 0x30, 0x00, 0xFF, 0x60, 0x00, 0x00}), 0, 0x25, 21},
      // Position 8 is written alone because pending raw bytes are flushed once 8 is done.
      {"nine 07", repeated(7, 9), "00 000 00000111  110 00000101 000000000000  00 001 00000111 00000111",
       bytes({0xE0, 0xE0, 0x80, 0x00, 0x50, 0x3E, 0x00, 0x00}), 1, 0xEE, 18},
      // At position 5 distances 2 and 5 both give 2 bytes: the nearer is written (field 1).
      {"equal-length candidates", text_bytes("gfedbabacba"),
       "00 010 01100001 01100010 01100011  01 00000010  01 00000001  00 011 01100100 01100101 01100110 "
       "01100111",
       bytes({0xE6, 0x66, 0xA6, 0x26, 0xC4, 0x04, 0x81, 0x63, 0x23, 0x43, 0x08}), 6, 0x4A, 21},
      {"empty input", ByteArray(), "", bytes({0x00}), 0, 0x00, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Compressed out = compress(c.input);
    EXPECT_EQ(out.stream, bits(c.stream));
    EXPECT_EQ(out.data, c.data);
    EXPECT_EQ(out.header.LASTBITS, c.lastbits);
    EXPECT_EQ(out.header.CHECKSUM, c.checksum);
    EXPECT_EQ(out.header.UNPACKEDSIZE, c.input.size());
    EXPECT_EQ(out.header.SECTIONSIZE, c.sectionsize);
  }
}

TEST_F(Compressor, SearchTakesTheLongestThenTheNearestAndStopsAtPositionTwo) {
  struct Case {
    const char* name;
    ByteArray input;
    long p;
    kz::Match expected;
  };
  const Case cases[] = {
      {"nearest of equals", text_bytes("gfedbabacba"), 5, {2, 2}},
      {"longer beats nearer", text_bytes("qrstcbabacba"), 6, {3, 5}},
      {"last position has no candidate", text_bytes("aaaa"), 3, {0, 0}},
      {"extension stops at position 2", text_bytes("aaaaaaa"), 5, {4, 1}},
      {"at position 2 a candidate is 1 byte", text_bytes("aaaaaaa"), 2, {1, 1}},
      {"capped at 256", repeated(0, 600), 590, {256, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kz::plain_longest_match(c.input, c.p), c.expected);
  }
}

TEST_F(Compressor, DistancesReachNoFurtherThan4096) {
  // Bytes 0..199 repeating, so 0xFE 0xFD at positions 10, 9 match only where they are planted.
  ByteArray input(4200);
  for (std::size_t i = 0; i < input.size(); ++i) input.vec()[i] = static_cast<std::uint8_t>(i % 200);
  const auto plant = [&](std::size_t at) {
    input.vec()[at] = 0xFE;
    input.vec()[at - 1] = 0xFD;
  };
  plant(10);
  plant(10 + 4097);
  EXPECT_EQ(kz::plain_longest_match(input, 10), (kz::Match{0, 0})) << "4,097 is out of reach";
  plant(10 + 4096);
  EXPECT_EQ(kz::plain_longest_match(input, 10), (kz::Match{2, 4096}));
}

TEST_F(Compressor, CopyOfTwoBeyondDistance256UsesTheLongCopy) {
  // Positions 5 and 4 repeat positions 305 and 304 and nothing else repeats.
  ByteArray input = distinct_pairs(310);
  input.vec()[5] = input.vec()[305];
  input.vec()[4] = input.vec()[304];
  const Compressed out = compress(input);
  // Raw: 263 bytes flushed at position 47 (2,115 bits), 46..8 flushed at 8 (323 bits), 7 and 6
  // flushed before the copy (21 bits); the copy; then 3..0 raw (37 bits).
  EXPECT_EQ(bit_text(out.stream, 2459, 23),
            "110"
            "00000001"
            "000100101011");
  EXPECT_EQ(out.stream.size(), 2519u);
}

// The tokens of a stream, read by their prefixes, the raw bytes skipped: "raw N" (00), "long raw
// N" (111), "copy2 D", "copy3 D", "copy4 D" (01, 100, 101) and "long copy L D" (110), with the
// lengths and distances the fields stand for.
std::vector<std::string> tokens(const kz::BitArray& stream) {
  std::size_t at = 0;
  auto take = [&](int width) {
    long v = 0;
    for (int i = 0; i < width; ++i) v = v << 1 | stream.vec().at(at++);
    return v;
  };
  std::vector<std::string> out;
  while (at < stream.size()) {
    long raw = 0;
    if (take(1) == 0) {
      if (take(1) == 0) {
        raw = take(3) + 1;
        out.push_back("raw " + std::to_string(raw));
      } else {
        out.push_back("copy2 " + std::to_string(take(8) + 1));
      }
    } else {
      switch (take(2)) {
        case 0:
          out.push_back("copy3 " + std::to_string(take(9) + 1));
          break;
        case 1:
          out.push_back("copy4 " + std::to_string(take(10) + 1));
          break;
        case 2: {
          const long length = take(8) + 1;
          out.push_back("long copy " + std::to_string(length) + " " + std::to_string(take(12) + 1));
          break;
        }
        default:
          raw = take(8) + 9;
          out.push_back("long raw " + std::to_string(raw));
      }
    }
    at += static_cast<std::size_t>(8 * raw);
  }
  EXPECT_EQ(at, stream.size()) << "the last token ends the stream";
  return out;
}

// An input whose one repeat is L bytes at distance D. Around it, bytes of which no two neighbours
// recur: for k = 1, 7, 11, 13, ... (prime to 240) in turn, the 240 bytes 0, k, 2k, ... modulo 240,
// so every neighbouring pair differs by k or is the pair (-k, 0) that joins two runs. The copy
// covers positions 16 + L down to 17 and its source the positions D higher; the byte above and
// the byte below each are 240 to 243, found nowhere else, so the copy reaches no further.
ByteArray one_copy(long length, long distance) {
  const long p = 16 + length;  // the copy's highest position
  ByteArray in(static_cast<std::size_t>(p + distance + 2));
  std::vector<std::uint8_t>& b = in.vec();
  long k = 1;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i > 0 && i % 240 == 0) {
      do k += 2;
      while (k % 3 == 0 || k % 5 == 0);
    }
    b[i] = static_cast<std::uint8_t>(i % 240 * k % 240);
  }
  for (long i = 0; i < length; ++i)
    b[static_cast<std::size_t>(p + distance - i)] = b[static_cast<std::size_t>(p - i)];
  b[static_cast<std::size_t>(p + distance + 1)] = 240;
  b[static_cast<std::size_t>(p + distance - length)] = 241;
  b[static_cast<std::size_t>(p + 1)] = 242;
  b[static_cast<std::size_t>(p - length)] = 243;
  return in;
}

// Each copy form at the edges of its distances, worked by hand. The D + 1 bytes above the copy
// are raw, written in runs of 263 and the rest before the copy; below it positions 16..8 are one
// long raw run of 9 (written once 8 is done) and 7..0 a short raw run of 8. Both searches write
// through the same token writer, so each is held to the hand-worked tokens, not to the other.
TEST_F(Compressor, EachCopyFormIsChosenUpToTheEdgeOfItsDistances) {
  auto runs = [](const std::string& copy, long count) {
    std::vector<std::string> out;
    for (; count > 263; count -= 263) out.push_back("long raw 263");
    out.push_back(count <= 8 ? "raw " + std::to_string(count) : "long raw " + std::to_string(count));
    out.insert(out.end(), {copy, "long raw 9", "raw 8"});
    return out;
  };
  struct Case {
    long length, distance;
    const char* copy;
  };
  const Case cases[] = {
      {2, 256, "copy2 256"},       {2, 257, "long copy 2 257"},       {3, 512, "copy3 512"},
      {3, 513, "long copy 3 513"}, {4, 1024, "copy4 1024"},           {4, 1025, "long copy 4 1025"},
      {5, 6, "long copy 5 6"},     {256, 4096, "long copy 256 4096"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.copy);
    const ByteArray in = one_copy(c.length, c.distance);
    ASSERT_EQ(kz::plain_longest_match(in, 16 + c.length), (kz::Match{c.length, c.distance}));
    const std::vector<std::string> expected = runs(c.copy, c.distance + 1);
    ByteArray fast_data = in;
    kz::BitArray fast_stream;
    KZD_SECTIONHEADER fast_header{};
    KZD_COMPRESS(fast_data, fast_stream, fast_header);
    EXPECT_EQ(tokens(fast_stream), expected) << "fast";
    ByteArray plain_data = in;
    kz::BitArray plain_stream;
    KZD_SECTIONHEADER plain_header{};
    kz::compress_plain(plain_data, plain_stream, plain_header);
    EXPECT_EQ(tokens(plain_stream), expected) << "plain";
  }
}

TEST_F(Compressor, TwoHundredSixtyThreePendingRawBytesAreWrittenAtOnce) {
  const Compressed out = compress(distinct_pairs(280));
  // 279..17 fill the buffer (prefix 111, field 254); 16..8 are the next run (flushed at 8, field 0);
  // 7..0 the short run at the end.
  EXPECT_EQ(bit_text(out.stream, 0, 11),
            "111"
            "11111110");
  EXPECT_EQ(bit_text(out.stream, 11, 8), "00101110") << "the first byte is position 279's, 46";
  EXPECT_EQ(bit_text(out.stream, 2115, 11),
            "111"
            "00000000");
  EXPECT_EQ(bit_text(out.stream, 2198, 5),
            "00"
            "111");
  EXPECT_EQ(out.stream.size(), 2267u);
  EXPECT_EQ(out.header.LASTBITS, 3);
  EXPECT_EQ(out.header.SECTIONSIZE, 294);
}

TEST_F(Compressor, BitWritersPutTheHighestBitFirstAndGrowTheArray) {
  struct Case {
    float value, width;
    const char* written;
  };
  const Case cases[] = {{1, 2, "01"},
                        {5, 3, "101"},
                        {0, 3, "000"},
                        {254, 8, "11111110"},
                        {4095, 12, "1111 1111 1111"},
                        {0x1234, 8, "0011 0100"}};  // low bits only
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    ByteArray stream = bits("1");
    float cbit = 1;
    KZD_MAKE_BITS_NUMBER(c.value, cbit, stream, c.width);
    EXPECT_EQ(cbit, 1 + c.width);
    stream.resize(static_cast<std::size_t>(cbit));
    EXPECT_EQ(stream, bits(std::string("1") + c.written));
  }
  ByteArray a;
  ByteArray b;
  float ca = 0;
  float cb = 0;
  for (int v : {0x41, 0x00, 0xFF, 0x82}) {
    KZD_MAKE_BITS_BYTE(static_cast<float>(v), ca, a);
    KZD_MAKE_BITS_NUMBER(static_cast<float>(v), cb, b, 8);
  }
  EXPECT_EQ(ca, 32);
  EXPECT_EQ(a, b);
}

TEST_F(Compressor, EmptyingTheBufferPicksTheShortOrLongRawRun) {
  struct Case {
    float pending;
    const char* head;  // prefix and count field
  };
  const Case cases[] = {{0, ""}, {1, "00000"}, {8, "00111"}, {9, "11100000000"}, {263, "11111111110"}};
  ByteArray buffer(264);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer.vec()[i] = static_cast<std::uint8_t>(i + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    const std::string head = c.head;
    ByteArray stream;
    float cbit = 0;
    float bfpos = c.pending;
    KZD_EMPTY_COMPRESSION_BUFFER(bfpos, buffer, cbit, stream);
    EXPECT_EQ(cbit, static_cast<float>(head.size()) + 8 * c.pending);
    EXPECT_EQ(bfpos, 0);
    EXPECT_EQ(bit_text(stream, 0, head.size()), head);
    if (c.pending > 1) {
      EXPECT_EQ(bit_text(stream, head.size(), 16), "0000000100000010") << "first added, first written";
    }
  }
}

TEST_F(Compressor, PackingFillsFromTheLastDataByteUpwardFromBitZero) {
  struct Case {
    const char* stream;
    int lastbits, sectionsize;
    ByteArray data;
  };
  const Case cases[] = {
      {"1", 1, 11, bytes({0x01})},
      {"1000 0010", 0, 12, bytes({0x41, 0x00})},  // a byte on a boundary is stored bit-reversed
      {"01 1000 0010", 2, 12, bytes({0x41, 0x02})},
      {"", 0, 11, bytes({0x00})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    KZD_SECTIONHEADER header{};
    header.LASTBITS = static_cast<std::uint8_t>(c.lastbits);
    header.SECTIONSIZE = static_cast<std::uint16_t>(c.sectionsize);
    ByteArray data = bytes({9, 9, 9, 9});
    KZD_MAKE_BYTESTREAM(bits(c.stream), data, header);
    EXPECT_EQ(data, c.data);
  }
  EXPECT_EQ(KZD_CHECKSUM(bytes({0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10})), 0x76);
  EXPECT_EQ(KZD_CHECKSUM(ByteArray()), 0);
}

TEST_F(Compressor, InputsAndStreamsBeyondTheSixteenBitFieldsAreRefusedUntouched) {
  KZD_SECTIONHEADER header{};
  header.RESERVED1 = 7;
  const KZD_SECTIONHEADER before = header;
  ByteArray stream;

  ByteArray big = repeated(0, 65536);
  EXPECT_THAT([&] { KZD_COMPRESS(big, stream, header); },
              ThrowsMessage<kz::LimitError>(HasSubstr("at most 65535 bytes unpacked")));
  EXPECT_EQ(big, repeated(0, 65536));
  EXPECT_EQ(header, before);

  ByteArray largest = repeated(0, 65535);
  KZD_COMPRESS(largest, stream, header);
  EXPECT_EQ(header.UNPACKEDSIZE, 65535);
  EXPECT_EQ(header.RESERVED1, 7) << "reserved fields are the caller's";

  // Random bytes cost almost 9 bits each (a copy of 2 from far off costs more than two raw bytes):
  // 65,535 of them need more than 65,525 data bytes.
  header = before;
  const ByteArray noise = kz::test::noise(1, 65535);
  ByteArray input = noise;
  EXPECT_THAT([&] { KZD_COMPRESS(input, stream, header); },
              ThrowsMessage<kz::LimitError>(HasSubstr("at most 65525 data bytes")));
  EXPECT_EQ(input, noise);
  EXPECT_EQ(header, before);
}

// KZD_COMPRESS runs the fast search and writes bits straight into bytes; kz::compress_plain is the
// exhaustive search through the bit array. Both must give the same section for every input.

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
    return ::testing::AssertionFailure()
           << "refusals differ: \"" << fast_refusal << "\" and \"" << plain_refusal << "\"";
  }
  if (fast.data == plain.data && (!fast_refusal.empty() || fast.stream == plain.stream) &&
      fast.header == plain.header) {
    return ::testing::AssertionSuccess();
  }
  std::string s;
  for (std::size_t k = 0; k < in.size() && k < 40; ++k) s += std::to_string(in[k]) + " ";
  return ::testing::AssertionFailure()
         << "sections differ for " << s << "(" << in.size() << " bytes): " << fast.data.size()
         << " data bytes, LASTBITS " << +fast.header.LASTBITS << " fast; " << plain.data.size() << ", "
         << +plain.header.LASTBITS << " plain";
}

TEST_F(FastCompressor, MatchesThePlainSearchOnEveryBinaryStringUpTo14) {
  kz::test::for_every_string(2, 14, same_section);
}
TEST_F(FastCompressor, MatchesThePlainSearchOnEveryTernaryStringUpTo9) {
  kz::test::for_every_string(3, 9, same_section);
}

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
    for (std::size_t k = 0; k < largest.size(); k += 1 + gen() % 700)
      largest[k] = static_cast<std::uint8_t>(gen());
    SCOPED_TRACE(index);
    ASSERT_TRUE(same_section(largest));
  }
  ASSERT_TRUE(same_section(kz::test::noise(8, 59000).vec()));  // about the most random bytes a section holds
  ASSERT_TRUE(same_section(kz::test::noise(9, 65535).vec()));  // refused by both: the stream is too long
}

// Every input the fuzz targets start from and every input the benchmarks measure (a sample of the
// level files), whole and in pieces of 2 KiB starting at every KiB, so that pieces begin and end
// inside the structures the whole inputs have.
TEST_F(FastCompressor, MatchesThePlainSearchOnEveryCorpusAndItsCuts) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KZ_FUZZ_CORPUS)) {
    if (entry.is_regular_file())
      inputs.emplace_back(entry.path().string(), kz::test::read_file(entry.path()));
  }
  ASSERT_GT(inputs.size(), 100U) << KZ_FUZZ_CORPUS;
  const std::vector<Bytes> levels = kz::bench::level_files(1000);
  for (std::size_t k = 0; k < levels.size(); k += 50)
    inputs.emplace_back("level " + std::to_string(k), levels[k]);
  for (const kz::bench::Corpus& corpus : kz::bench::large_corpora())
    inputs.emplace_back(corpus.name, corpus.bytes);

  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(same_section(bytes));
    for (std::size_t from = 0; bytes.size() > 2048 && from < bytes.size(); from += 1024) {
      SCOPED_TRACE("from " + std::to_string(from));
      const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(from);
      ASSERT_TRUE(same_section(Bytes(
          begin, begin + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2048, bytes.size() - from)))));
    }
  }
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
      {"ABCABCABCA",
       {0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41, 0x42, 0x43, 0x41},
       {0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10},
       78},
      {"one byte", {0x41}, {0x82, 0x00}, 13},
      {"ABABABAB",
       {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42},
       {0x82, 0x42, 0x84, 0x01, 0x60, 0x90, 0x50},
       55},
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
