#include "kz/container/decompressor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "input_shapes.h"
#include "kz/container/compressor.h"
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"
#include "support/make_bytes.h"
#include "support/worked_sections.h"

namespace {

using kz::ByteArray;
using kz::test::bits;
using kz::test::bytes;
using kz::test::dat_with;
using kz::test::expect_subscript_error;
using kz::test::kAbcSection;
using kz::test::repeated;
using kz::test::text_bytes;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
using Decompressor = kz::test::FreshState;
using FastDecompressor = kz::test::FreshState;

// One section whose stream is the given bits, packed as the compressor packs them.
ByteArray section_from_bits(const std::string& stream, unsigned unpacked) {
  const ByteArray bs = bits(stream);
  KZD_SECTIONHEADER header{};
  header.LASTBITS = static_cast<std::uint8_t>(bs.size() % 8);
  header.SECTIONSIZE = static_cast<std::uint16_t>(bs.size() / 8 + 11);
  header.UNPACKEDSIZE = static_cast<std::uint16_t>(unpacked);
  ByteArray data;
  KZD_MAKE_BYTESTREAM(bs, data, header);
  const float f = KZC_NEW_FILE("scratch");
  KZD_PUTHEADER(f, 0, header);
  KZC_PUT_ARRAY(f, 10, data);
  ByteArray out(KZC_FILES[static_cast<long>(f)].FLEN);
  KZC_GET_ARRAY(f, 0, out);
  KZC_CLOSE_FILE(f);
  return out;
}

ByteArray header_only(std::initializer_list<std::uint8_t> ten_bytes) { return bytes(ten_bytes); }

ByteArray decode(float f, float section) {
  ByteArray out = bytes({1, 2, 3});
  KZD_DECODE_SECTION(f, section, out);
  return out;
}

TEST_F(Decompressor, SectionsOfTheWorkedExamplesDecode) {
  struct Case {
    const char* name;
    ByteArray section;
    ByteArray expected;
  };
  const Case cases[] = {
      {"ABCABCABCA", kAbcSection, text_bytes("ABCABCABCA")},
      {"one byte 41", kz::test::kOneASection, bytes({0x41})},
      {"ABABABAB", kz::test::kAbabSection, text_bytes("ABABABAB")},
      // LASTBITS 0: the last data byte is a filler; long copies at distance 1 repeat one raw byte.
      {"300 zeros", kz::test::kZerosSection, repeated(0, 300)},
      {"empty", kz::test::kEmptySection, ByteArray()},
      {"checksum wrong", bytes({0x06, 0x00, 0,    0,    0,    0x0A, 0,    0,    0,    0x14,
                                0x82, 0x42, 0x82, 0x00, 0x10, 0x34, 0x20, 0x61, 0x41, 0x10}),
       text_bytes("ABCABCABCA")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    const float f = dat_with(c.section);
    EXPECT_EQ(decode(f, 0), c.expected);
  }
}

TEST_F(Decompressor, BitsComeFromTheLastDataByteUpwardFromBitZero) {
  const float f = dat_with(kAbcSection);
  ByteArray bs = bits("1");
  KZD_MAKEBITSTREAM(f, 0, bs);
  EXPECT_EQ(
      bs,
      bits("00 001 01000001 01000011  00 000 01000010  110 00000100 000000000010  00 001 01000010 01000001"
           "  0"));  // one spare 0 element

  const float g = dat_with(section_from_bits("10110011 1", 0));  // LASTBITS 1
  KZD_MAKEBITSTREAM(g, 0, bs);
  EXPECT_EQ(bs, bits("10110011 1  0"));
  KZD_SECTIONHEADER header{};
  header.LASTBITS = 1;
  header.SECTIONSIZE = 12;
  EXPECT_EQ(KZD_BITSTREAM_SIZE(header), 9);
}

TEST_F(Decompressor, TokensDecodeAgainstHandWrittenStreams) {
  ByteArray long_raw_bits = bits("111 11111111");
  ByteArray long_raw_out(264);
  float cbit = 11;
  for (int i = 0; i < 264; ++i) {
    KZD_MAKE_BITS_BYTE(static_cast<float>(i % 256), cbit, long_raw_bits);
    long_raw_out.vec()[263 - i] = static_cast<std::uint8_t>(i % 256);  // the first byte lands highest
  }
  long_raw_bits.resize(static_cast<std::size_t>(cbit));
  struct Case {
    const char* name;
    ByteArray stream;
    unsigned unpacked;
    ByteArray expected;
  };
  const Case cases[] = {
      {"long copy of 1, never written", bits("00 001 01000001 01000010  110 00000000 000000000000"), 3,
       text_bytes("BBA")},
      {"long raw run of 264, never written", long_raw_bits, 264, long_raw_out},
      {"copy shorter distance than length repeats", bits("00 001 01000001 01000010  101 0000000001"), 6,
       text_bytes("BABABA")},
      {"copy of 2 and of 3", bits("00 010 01000001 01000010 01000011  01 00000010  100 000000010"), 8,
       text_bytes("BACBACBA")},
      {"leftover bits are ignored", bits("00 000 01011010  1111"), 1, text_bytes("Z")},
      {"nothing to produce reads nothing", ByteArray(), 0, ByteArray()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    // Only the header is read from the file; the stream comes as it is.
    const auto size = static_cast<std::uint8_t>(c.unpacked & 0xFF);
    const auto high = static_cast<std::uint8_t>(c.unpacked >> 8);
    const float f = dat_with(header_only({0, 0, 0, 0, high, size, 0, 0, 0, 11}));
    ByteArray out;
    KZD_DECOMPRESS(c.stream, out, f, 0);
    EXPECT_EQ(out, c.expected);
  }
}

// Four sections of 65,535, 65,535, 65,535 and 65,529 bytes, then a fifth at 262,134 whose
// SECTIONSIZE of 100 reaches past the end of the store.
ByteArray section_past_the_store() {
  ByteArray file(262145);
  long at = 0;
  for (unsigned size : {65535u, 65535u, 65535u, 65529u, 100u}) {
    file.vec()[static_cast<std::size_t>(at + 8)] = static_cast<std::uint8_t>(size >> 8);
    file.vec()[static_cast<std::size_t>(at + 9)] = static_cast<std::uint8_t>(size & 0xFF);
    at += size;
  }
  file.vec()[262134 + 5] = 1;  // UNPACKEDSIZE 1
  return file;
}

TEST_F(Decompressor, DamagedSectionsStopWithTheOutOfRangeError) {
  struct Case {
    const char* name;
    ByteArray file;
    float section;
  };
  const Case cases[] = {
      {"raw run below position 0", section_from_bits("00 001 01000001 01000010", 1), 0},
      {"copy below position 0", section_from_bits("00 000 01000001  01 00000000", 2), 0},
      {"copy from beyond the end", section_from_bits("01 00000000", 2), 0},
      {"long copy from beyond the end", section_from_bits("00 000 01000001  110 00000000 111111111111", 2),
       0},
      {"stream shorter than its tokens", section_from_bits("00 001 01000001", 2), 0},
      {"stream ends inside a prefix", section_from_bits("00 000 01000001", 5), 0},
      {"SECTIONSIZE below 11", header_only({0, 0, 0, 0, 0, 1, 0, 0, 0, 10}), 0},
      {"SECTIONSIZE of 1", bytes({0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"LASTBITS above 7", bytes({8, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0xFF, 0xFF}), 0},
      {"section past the end of the store", section_past_the_store(), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kz::reset_tables();
    const float f = dat_with(c.file);
    ByteArray out = bytes({7});
    expect_subscript_error([&] { KZD_DECODE_SECTION(f, c.section, out); });
  }
}

TEST_F(Decompressor, AfterAnErrorTheOutputHoldsWhatWasDecoded) {
  // One raw byte and a copy of 2 fill positions 3 to 1; the stream then ends.
  const float f = dat_with(section_from_bits("00 000 01000001  01 00000000", 4));
  ByteArray out = bytes({9, 9});
  expect_subscript_error([&] { KZD_DECODE_SECTION(f, 0, out); });
  EXPECT_EQ(out, bytes({0x00, 0x41, 0x41, 0x41}));

  const float g = dat_with(bytes({9, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0xFF, 0xFF}));  // header refused
  expect_subscript_error([&] { KZD_DECODE_SECTION(g, 0, out); });
  EXPECT_EQ(out, ByteArray());
}

TEST_F(Decompressor, AnIndexWithNoSectionGivesAnEmptyResult) {
  const float f = dat_with(kAbcSection);
  for (float index : {1.0f, 2.0f, 40.0f, -1.0f}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(decode(f, index), ByteArray());
  }
  KZC_CLOSE_FILE(f);
  EXPECT_EQ(decode(f, 0), ByteArray());
}

TEST_F(Decompressor, ExtractMakesANumberedFileOrReturnsMinusOne) {
  const float f = dat_with(kAbcSection);
  KZC_NEW_FILE("other");
  const float k = KZD_EXTRACT_SECTION(f, 0);
  EXPECT_EQ(k, 2);
  EXPECT_EQ(kz::disk_name(k), "t2");
  EXPECT_EQ(KZC_FILES[2].FLEN, 10u);
  EXPECT_EQ(KZC_GET_STRING(k, 0, 10), "ABCABCABCA");

  const float damaged = dat_with(bytes({8, 0, 0, 0, 0, 1, 0, 0, 0, 12, 0xFF, 0xFF}));
  expect_subscript_error([&] { KZD_EXTRACT_SECTION(damaged, 0); });
  EXPECT_EQ(KZC_FREEFILE(), 4) << "a damaged section takes no slot";

  while (KZC_FREEFILE() != -1) KZC_NEW_FILE("filler");
  EXPECT_EQ(KZD_EXTRACT_SECTION(damaged, 0), -1) << "full table: nothing is decoded";
}

TEST_F(Decompressor, BitReadersTakeTheMostSignificantBitFirst) {
  struct Case {
    const char* stream;
    float start, width, value;
  };
  const Case cases[] = {{"1", 0, 1, 1},
                        {"101", 0, 3, 5},
                        {"0110", 1, 2, 3},
                        {"1111 1111 1111", 0, 12, 4095},
                        {"0 1000 0010", 1, 8, 130}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream);
    float cbit = c.start;
    EXPECT_EQ(KZD_GET_BITS_NUMBER(bits(c.stream), c.width, cbit), c.value);
    EXPECT_EQ(cbit, c.start + c.width);
  }
  const ByteArray stream = kz::test::noise(3, 64, 2);
  for (float start = 0; start <= 56; start += 1) {
    float a = start;
    float b = start;
    EXPECT_EQ(KZD_GET_BITS_BYTE(stream, a), KZD_GET_BITS_NUMBER(stream, 8, b));
    EXPECT_EQ(a, b);
  }
  float cbit = 60;
  expect_subscript_error([&] { KZD_GET_BITS_BYTE(stream, cbit); });
}

TEST_F(Decompressor, ShiftArrayPutsAZeroInFront) {
  ByteArray a = bytes({1, 2, 3});
  KZD_SHIFT_ARRAY(a);
  EXPECT_EQ(a, bytes({0, 1, 2, 3}));
  ByteArray empty;
  KZD_SHIFT_ARRAY(empty);
  EXPECT_EQ(empty, bytes({0}));
}

// Inputs of many shapes, made from a seed.
ByteArray shaped(const std::string& shape, std::size_t size, std::uint32_t seed) {
  std::mt19937 gen(seed);
  const auto pick = [&](unsigned n) {
    return static_cast<std::uint8_t>(std::uniform_int_distribution<unsigned>(0, n - 1)(gen));
  };
  ByteArray out(size);
  auto& v = out.vec();
  if (shape == "random") {
    for (auto& b : v) b = pick(256);
  } else if (shape == "two symbols" || shape == "three symbols" || shape == "four symbols") {
    const unsigned n = shape == "two symbols" ? 2 : shape == "three symbols" ? 3 : 4;
    for (auto& b : v) b = static_cast<std::uint8_t>('a' + pick(n));
  } else if (shape == "zero runs") {
    for (std::size_t i = 0; i < size;) {
      const std::size_t run = 1 + pick(255) * (pick(4) == 0 ? 4 : 1);
      const std::uint8_t value = pick(3) == 0 ? pick(256) : 0;
      for (std::size_t j = 0; j < run && i < size; ++j, ++i) v[i] = value;
    }
  } else if (shape == "periodic" || shape == "short period") {
    const std::size_t longest = shape == "periodic" ? 5000 : 300;
    const std::size_t period = std::uniform_int_distribution<std::size_t>(1, longest)(gen);
    std::vector<std::uint8_t> pattern(period);
    for (auto& b : pattern) b = pick(256);
    for (std::size_t i = 0; i < size; ++i) v[i] = pattern[i % period];
  } else if (shape == "records") {  // 24-byte records: a counter, small fields, zero padding, a name
    for (std::size_t i = 0; i < size; ++i) {
      const std::size_t record = i / 24;
      const std::size_t field = i % 24;
      const char* name = record % 3 ? "floor   " : "wall    ";
      v[i] = field < 2    ? static_cast<std::uint8_t>(record >> (8 * field))
             : field < 8  ? pick(4)
             : field < 16 ? 0
                          : static_cast<std::uint8_t>(name[field - 16]);
    }
  }
  return out;
}

TEST_F(Decompressor, EverySectionDecodesBackToItsInput) {
  struct Shape {
    const char* name;
    std::vector<std::size_t> sizes;
  };
  const std::vector<std::size_t> small = {0,  1,  2,  3,   4,   7,   8,   9,   10,
                                          11, 16, 17, 100, 263, 264, 265, 300, 1000};
  auto with = [&](std::vector<std::size_t> more) {
    more.insert(more.begin(), small.begin(), small.end());
    return more;
  };
  // The plain search is slowest on small alphabets: their largest sizes stay modest.
  const Shape shapes[] = {
      {"random", with({4096, 4097, 55000})},  // ~8.8 bits a byte: 65,535 would not fit
      {"two symbols", with({3000})},          {"three symbols", with({3000})},
      {"four symbols", with({5000})},         {"zero runs", with({20000, 65535})},
      {"periodic", with({9000, 9000, 9000})},  // periods above 4,096 find no copy
      {"short period", with({65535})},        {"records", with({30000, 65535})},
  };
  std::uint32_t seed = 1;
  for (const Shape& shape : shapes) {
    kz::reset_tables();
    const float f = KZC_NEW_FILE("round.dat");
    std::vector<ByteArray> inputs;
    for (std::size_t size : shape.sizes) {
      SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(size) + " bytes, seed " +
                   std::to_string(seed));
      inputs.push_back(shaped(shape.name, size, seed++));
      ByteArray data = inputs.back();
      KZD_ENCODE_SECTION(f, KZD_SECTION_COUNT(f), data, 0);
    }
    ASSERT_EQ(KZD_SECTION_COUNT(f), inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(inputs[i].size()) + " bytes");
      EXPECT_EQ(decode(f, static_cast<float>(i)), inputs[i]);
    }
    // Extracting to a file gives the same bytes as decoding into an array.
    const float last = static_cast<float>(inputs.size() - 1);
    const float k = KZD_EXTRACT_SECTION(f, last);
    ByteArray extracted(KZC_FILES[static_cast<long>(k)].FLEN);
    KZC_GET_ARRAY(k, 0, extracted);
    EXPECT_EQ(extracted, decode(f, last));
  }
}

// KZD_DECODE_SECTION reads the bits straight from the data bytes; kz::decode_section_plain unpacks
// them into a bit array first. Both must give the same bytes, and on a damaged section the same
// error with the same bytes decoded before it.

struct Outcome {
  ByteArray bytes;
  bool refused = false;  // ended in kz::SubscriptError
};

Outcome decode_with(void (*decode)(float, float, ByteArray&), float f, float section) {
  Outcome o;
  o.bytes = ByteArray{9};
  try {
    decode(f, section, o.bytes);
  } catch (const kz::SubscriptError&) {
    o.refused = true;
  }
  return o;
}

void decode_fast(float f, float s, ByteArray& a) { KZD_DECODE_SECTION(f, s, a); }

::testing::AssertionResult both_decode_alike(float f, float section) {
  const Outcome fast = decode_with(decode_fast, f, section);
  const Outcome plain = decode_with(kz::decode_section_plain, f, section);
  if (fast.refused == plain.refused && fast.bytes == plain.bytes) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "fast " << (fast.refused ? "refused" : "decoded") << " with " << fast.bytes.size()
         << " bytes, plain " << (plain.refused ? "refused" : "decoded") << " with " << plain.bytes.size();
}

// The section of `in`, alone in a new virtual file (empty when the input is refused: random
// bytes can make a stream longer than a section holds).
float file_with_section(const std::vector<std::uint8_t>& in) {
  const float f = KZC_NEW_FILE("test.dat");
  ByteArray data(in);
  try {
    KZD_ENCODE_SECTION(f, 0, data, 0);
  } catch (const kz::LimitError&) {
  }
  return f;
}

TEST_F(FastDecompressor, DecodesShapedInputsAsTheBitArrayPathDoes) {
  for (long index = 0; index < 400; ++index) {
    const kz::test::Shaped input = kz::test::shaped_input(6, index, 16);
    SCOPED_TRACE(input.shape + ", " + std::to_string(input.bytes.size()) + " bytes");
    const float f = file_with_section(input.bytes);
    if (KZC_FILES[static_cast<long>(f)].FLEN == 0) {
      KZC_CLOSE_FILE(f);
      continue;
    }
    ByteArray out;
    KZD_DECODE_SECTION(f, 0, out);
    ASSERT_EQ(out.vec(), input.bytes);
    ASSERT_TRUE(both_decode_alike(f, 0));
    KZC_CLOSE_FILE(f);
  }
}

// Copies of every length up to 10 at every distance up to 12, as long copies and as the short
// tokens, with 0 to 8 raw bytes below them: the copies the decoder moves eight bytes at a time
// (up to 8 bytes, distance at least the length, 7 or more positions left) and the ones it must
// not (a distance below the length repeats what was just written; too near position 0).
TEST_F(FastDecompressor, CopiesNearAndFarDecodeAsTheBitArrayPathDoes) {
  auto field = [](unsigned value, int width) {
    std::string text;
    for (int b = width - 1; b >= 0; --b) text += (value >> b) & 1u ? '1' : '0';
    return text + " ";
  };
  // A raw run of n bytes (at most 8), the first n values from `from` on.
  auto raw = [&](unsigned n, unsigned from) {
    std::string text = "00 " + field(n - 1, 3);
    for (unsigned k = 0; k < n; ++k) text += field(from + k, 8);
    return text;
  };
  for (unsigned length = 1; length <= 10; ++length) {
    for (unsigned distance = 1; distance <= 12; ++distance) {
      for (unsigned below = 0; below <= 8; ++below) {
        // `distance` raw bytes above the copy (in runs of 8), so that its source is all decoded.
        std::string stream;
        for (unsigned done = 0; done < distance; done += 8)
          stream += raw(std::min(8u, distance - done), 0x41 + done);
        std::string copy = "110 " + field(length - 1, 8) + field(distance - 1, 12);
        if (length == 2 && distance <= 256) copy = "01 " + field(distance - 1, 8);
        if (length == 3) copy = "100 " + field(distance - 1, 9);
        if (length == 4) copy = "101 " + field(distance - 1, 10);
        stream += copy;
        if (below > 0) stream += raw(below, 0x61);
        const unsigned size = distance + length + below;
        // The bytes by the rule: highest position first, the copy one byte at a time.
        std::vector<std::uint8_t> expected(size);
        long at = size - 1;
        for (unsigned k = 0; k < distance; ++k)
          expected[static_cast<std::size_t>(at--)] = static_cast<std::uint8_t>(0x41 + k);
        for (unsigned k = 0; k < length; ++k, --at)
          expected[static_cast<std::size_t>(at)] = expected[static_cast<std::size_t>(at + distance)];
        for (unsigned k = 0; k < below; ++k)
          expected[static_cast<std::size_t>(at--)] = static_cast<std::uint8_t>(0x61 + k);
        SCOPED_TRACE("length " + std::to_string(length) + ", distance " + std::to_string(distance) + ", " +
                     std::to_string(below) + " below");
        kz::reset_tables();
        const float f = dat_with(section_from_bits(stream, size));
        ByteArray out;
        ASSERT_NO_THROW(KZD_DECODE_SECTION(f, 0, out));
        ASSERT_EQ(out.vec(), expected);
        ASSERT_TRUE(both_decode_alike(f, 0));
      }
    }
  }
}

// Damage of every kind: flipped bits, a data byte changed, LASTBITS, UNPACKEDSIZE and SECTIONSIZE
// changed, including values that contradict each other. Each damaged section decodes, or stops at
// the same place, both ways.
TEST_F(FastDecompressor, DamagedSectionsEndAsOnTheBitArrayPath) {
  std::mt19937 gen(17);
  auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); };
  for (long index = 0; index < 1500; ++index) {
    const kz::test::Shaped input = kz::test::shaped_input(7, index, 10);
    const float f = file_with_section(input.bytes);
    const long length = KZC_FILES[static_cast<long>(f)].FLEN;
    const long damages = pick(1, 3);
    std::string what;
    for (long d = 0; d < damages; ++d) {
      switch (pick(0, 5)) {
        case 0:
        case 1: {  // flip a bit of the data
          const long at = pick(10, length - 1);
          const int old = static_cast<int>(KZC_GET_BYTE(f, static_cast<float>(at)));
          KZC_PUT_BYTE(f, static_cast<float>(at), static_cast<float>(old ^ (1 << pick(0, 7))));
          what += "bit at " + std::to_string(at) + "; ";
          break;
        }
        case 2:
          KZC_PUT_BYTE(f, 0, static_cast<float>(pick(0, 9)));
          what += "LASTBITS; ";
          break;
        case 3:
          KZC_PUT_SHORT(
              f, 4,
              static_cast<float>(pick(0, 1) ? pick(0, 70000) % 65536 : input.bytes.size() + pick(-3, 3)));
          what += "UNPACKEDSIZE; ";
          break;
        case 4:
          KZC_PUT_SHORT(f, 8, static_cast<float>(pick(1, length + 3)));
          what += "SECTIONSIZE; ";
          break;
        default:
          KZC_PUT_BYTE(f, static_cast<float>(pick(10, length - 1)), static_cast<float>(pick(0, 255)));
          what += "byte; ";
          break;
      }
    }
    SCOPED_TRACE(input.shape + ", " + std::to_string(input.bytes.size()) + " bytes: " + what);
    ASSERT_TRUE(both_decode_alike(f, 0));
    KZC_CLOSE_FILE(f);
  }
}

// A section reaching past the end of the store: its data bytes are read from the last one down,
// so the first read is already out of range (unless it is a filler, which is not read).
TEST_F(FastDecompressor, ASectionPastTheEndOfTheStoreIsRefusedAlike) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_PUT_BYTE(f, KZC_SLOT_CAPACITY - 1, 0);  // the file fills the store
  // Sections 0 to 3 fill all but the last ten bytes of the store; section 4's header takes those.
  float at = 0;
  for (float size : {65535.0f, 65535.0f, 65535.0f, 65530.0f}) {
    KZC_PUT_SHORT(f, at + 8, size);
    at += size;
  }
  ASSERT_EQ(at, KZC_SLOT_CAPACITY - 10);
  for (float size : {11.0f, 12.0f, 20.0f}) {
    for (float lastbits : {0.0f, 3.0f}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, LASTBITS " + std::to_string(lastbits));
      KZC_PUT_BYTE(f, at, lastbits);
      KZC_PUT_SHORT(f, at + 4, 1);  // UNPACKEDSIZE
      KZC_PUT_SHORT(f, at + 8, size);
      ASSERT_EQ(KZD_SECTION_COUNT(f), 5);
      EXPECT_TRUE(both_decode_alike(f, 4));
    }
  }
}

}  // namespace
