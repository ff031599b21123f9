// KZD_DECODE_SECTION reads the bits straight from the data bytes; kz::decode_section_plain unpacks
// them into a bit array first. Both must give the same bytes, and on a damaged section the same
// error with the same bytes decoded before it.
#include "kz/container/fast_decompressor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kz/container/compressor.h"
#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "input_shapes.h"
#include "support/fresh_state.h"

namespace {

using kz::ByteArray;
using FastDecompressor = kz::test::FreshState;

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
  return ::testing::AssertionFailure() << "fast " << (fast.refused ? "refused" : "decoded") << " with "
                                       << fast.bytes.size() << " bytes, plain "
                                       << (plain.refused ? "refused" : "decoded") << " with " << plain.bytes.size();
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
          KZC_PUT_SHORT(f, 4, static_cast<float>(pick(0, 1) ? pick(0, 70000) % 65536 : input.bytes.size() + pick(-3, 3)));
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
