#include "kz/container/decompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kz/container/stream_format.h"
#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"

namespace {

using namespace kz::stream;

long read_field(const kz::BitArray& BS, int bits, float& CBIT) {
  return static_cast<long>(kz::whole(KZD_GET_BITS_NUMBER(BS, static_cast<float>(bits), CBIT)));
}

}  // namespace

void KZD_MAKEBITSTREAM(float FILENUM, float POSIT, kz::BitArray& BS) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(FILENUM, POSIT, header);
  // Fields that contradict each other describe no stream at all.
  if (header.SECTIONSIZE < kSmallestSection || header.LASTBITS > kMaxLastBits) throw kz::SubscriptError();
  const long BSSIZE = kz::whole(KZD_BITSTREAM_SIZE(header));
  BS.assign_zero(static_cast<std::size_t>(BSSIZE + 1));

  const long LASTBITS = header.LASTBITS;
  long CBIT = 0;
  float position = POSIT + header.SECTIONSIZE - 1;
  if (LASTBITS == 0) position -= 1;  // the last data byte is a zero filler
  for (bool first = true; position >= POSIT + kHeaderBytes; position -= 1, first = false) {
    const unsigned byte = kz::low8(KZC_GET_BYTE(FILENUM, position));
    for (int X = 0; X <= 7; ++X) {
      BS[CBIT] = static_cast<std::uint8_t>((byte >> X) & 1u);
      ++CBIT;
      if (first && LASTBITS != 0 && CBIT == LASTBITS) break;
    }
  }
}

float KZD_BITSTREAM_SIZE(const KZD_SECTIONHEADER& THEAD) {
  return static_cast<float>(THEAD.LASTBITS) + 8.0f * static_cast<float>(THEAD.SECTIONSIZE) -
         8.0f * static_cast<float>(kSmallestSection);
}

namespace kz {

void decompress_bits(const BitArray& BS, const KZD_SECTIONHEADER& header, ByteArray& ARRY) {
  ARRY.assign_zero(header.UNPACKEDSIZE);
  long CBYTE = static_cast<long>(header.UNPACKEDSIZE) - 1;
  float CBIT = 0;

  // NUMBYTES + 1 raw bytes, the first at the highest position.
  auto raw_run = [&](long NUMBYTES) {
    for (long i = 0; i <= NUMBYTES; ++i) {
      ARRY[CBYTE] = kz::low8(KZD_GET_BITS_BYTE(BS, CBIT));
      --CBYTE;
    }
  };

  while (CBYTE >= 0) {
    long length = 0;    // COPYDATA element 0: 0 after a raw run
    long distance = 0;  // COPYDATA element 1, plus 1
    const long c = read_field(BS, kFirstPrefixBits, CBIT);
    if (c == static_cast<long>(kShortRaw.value)) {
      raw_run(read_field(BS, kShortRawCountBits, CBIT));
    } else if (c == static_cast<long>(kCopy2.value)) {
      length = 2;
      distance = read_field(BS, kCopy2DistanceBits, CBIT) + 1;
    } else {
      const unsigned prefix = static_cast<unsigned>(c * 2 + read_field(BS, 1, CBIT));
      if (prefix == kCopy3.value) {
        length = 3;
        distance = read_field(BS, kCopy3DistanceBits, CBIT) + 1;
      } else if (prefix == kCopy4.value) {
        length = 4;
        distance = read_field(BS, kCopy4DistanceBits, CBIT) + 1;
      } else if (prefix == kLongCopy.value) {
        length = read_field(BS, kLongCopyLengthBits, CBIT) + 1;
        distance = read_field(BS, kLongCopyDistanceBits, CBIT) + 1;
      } else {
        raw_run(read_field(BS, kLongRawCountBits, CBIT) + kLongRawBias - 1);
      }
    }
    // One byte at a time from the top down, so a distance below the length repeats what it wrote.
    for (long i = 0; i < length; ++i) {
      ARRY[CBYTE] = ARRY[CBYTE + distance];
      --CBYTE;
    }
  }
}

}  // namespace kz

float KZD_GET_BITS_NUMBER(const kz::BitArray& BS, float NUMBITS, float& CBIT) {
  float value = 0;
  const std::int64_t bits = kz::whole(NUMBITS);
  if (bits <= 0) return value;  // kz::not_whole included
  for (std::int64_t X = bits - 1; X >= 0; --X) {
    if (BS[static_cast<long>(kz::whole(CBIT))] == 1) {
      value += std::ldexp(1.0f, static_cast<int>(std::min<std::int64_t>(X, 1000)));
    }
    CBIT += 1;
  }
  return value;
}

float KZD_GET_BITS_BYTE(const kz::BitArray& BS, float& CBIT) { return KZD_GET_BITS_NUMBER(BS, 8, CBIT); }

void KZD_SHIFT_ARRAY(kz::ByteArray& ARRY) {
  const long K = static_cast<long>(ARRY.size());
  ARRY.resize(static_cast<std::size_t>(K) + 1);
  for (long X = K; X >= 1; --X) ARRY[X] = ARRY[X - 1];
  ARRY[0] = 0;
}
