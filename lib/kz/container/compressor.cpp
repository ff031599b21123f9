#include "kz/container/compressor.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kz/container/fast_compressor.h"
#include "kz/container/stream_format.h"
#include "kz/core/numbers.h"

namespace {

using namespace kz::stream;

void check_input_size(long INSIZE) {
  if (INSIZE > kMaxUnpackedSize) {
    throw kz::LimitError("input of " + std::to_string(INSIZE) + " bytes is more than a section holds: at most " +
                         std::to_string(kMaxUnpackedSize) + " bytes unpacked (UNPACKEDSIZE)");
  }
}

void check_section_size(long SECTIONSIZE) {
  if (SECTIONSIZE > kMaxSectionSize) {
    throw kz::LimitError("compressed stream of " + std::to_string(SECTIONSIZE - kHeaderBytes) +
                         " data bytes is more than a section holds: at most " +
                         std::to_string(kMaxSectionSize - kHeaderBytes) + " data bytes (SECTIONSIZE at most " +
                         std::to_string(kMaxSectionSize) + ")");
  }
}

void write_prefix(Prefix prefix, float& CBIT, kz::BitArray& BS) {
  KZD_MAKE_BITS_NUMBER(static_cast<float>(prefix.value), CBIT, BS, static_cast<float>(prefix.bits));
}

void write_field(long value, int bits, float& CBIT, kz::BitArray& BS) {
  KZD_MAKE_BITS_NUMBER(static_cast<float>(value), CBIT, BS, static_cast<float>(bits));
}

// The shortest token that holds the copy: a short copy when its distance fits, else the long copy.
void write_copy(const kz::Match& copy, float& CBIT, kz::BitArray& BS) {
  const long L = copy.length;
  const long D = copy.distance;
  if (L == 2 && D <= kCopy2MaxDistance) {
    write_prefix(kCopy2, CBIT, BS);
    write_field(D - 1, kCopy2DistanceBits, CBIT, BS);
  } else if (L == 3 && D <= kCopy3MaxDistance) {
    write_prefix(kCopy3, CBIT, BS);
    write_field(D - 1, kCopy3DistanceBits, CBIT, BS);
  } else if (L == 4 && D <= kCopy4MaxDistance) {
    write_prefix(kCopy4, CBIT, BS);
    write_field(D - 1, kCopy4DistanceBits, CBIT, BS);
  } else {
    write_prefix(kLongCopy, CBIT, BS);
    write_field(L - 1, kLongCopyLengthBits, CBIT, BS);
    write_field(D - 1, kLongCopyDistanceBits, CBIT, BS);
  }
}

// The token loop. `search` gives the copy chosen at a position; everything else (raw buffer,
// flushes, token forms, packing, header values) is the same whatever search is plugged in.
template <typename Search>
void compress_with(kz::ByteArray& ARRY, kz::BitArray& BS, KZD_SECTIONHEADER& HEADR, Search search) {
  const long INSIZE = static_cast<long>(ARRY.size());
  check_input_size(INSIZE);
  const long MAXPOS = INSIZE - 1;
  BS.assign_zero(0);
  float CBIT = 0;
  kz::ByteArray BUFFER(kRawBufferSize);
  float BFPOS = 0;

  for (long p = MAXPOS; p >= 0; --p) {
    const kz::Match copy = search(static_cast<const kz::ByteArray&>(ARRY), p);
    if (copy.length >= kMinCopyLength) {
      KZD_EMPTY_COMPRESSION_BUFFER(BFPOS, BUFFER, CBIT, BS);
      write_copy(copy, CBIT, BS);
      p -= copy.length - 1;  // the lowest position the copy covers
    } else {
      BUFFER[kz::whole(BFPOS)] = ARRY[p];
      BFPOS += 1;
      if (BFPOS == kMaxPendingRaw) KZD_EMPTY_COMPRESSION_BUFFER(BFPOS, BUFFER, CBIT, BS);
    }
    // No raw run holds both position 8 and position 7.
    if (p == kFlushPosition) KZD_EMPTY_COMPRESSION_BUFFER(BFPOS, BUFFER, CBIT, BS);
  }
  KZD_EMPTY_COMPRESSION_BUFFER(BFPOS, BUFFER, CBIT, BS);

  const long BITLEN = kz::whole(CBIT);
  const long SECTIONSIZE = BITLEN / 8 + kHeaderBytes + 1;
  check_section_size(SECTIONSIZE);
  BS.resize(static_cast<std::size_t>(BITLEN));
  HEADR.LASTBITS = static_cast<std::uint8_t>(BITLEN % 8);
  HEADR.SECTIONSIZE = static_cast<std::uint16_t>(SECTIONSIZE);
  HEADR.UNPACKEDSIZE = static_cast<std::uint16_t>(INSIZE);
  KZD_MAKE_BYTESTREAM(BS, ARRY, HEADR);
  HEADR.CHECKSUM = kz::low8(KZD_CHECKSUM(ARRY));
}

}  // namespace

// The same tokens and bits as compress_plain, found by the fast search and written straight into
// bytes (kz/container/fast_compressor.h); the tests hold the two to agreeing byte for byte.
void KZD_COMPRESS(kz::ByteArray& ARRY, kz::BitArray& BS, KZD_SECTIONHEADER& HEADR) {
  const long INSIZE = static_cast<long>(ARRY.size());
  check_input_size(INSIZE);
  static std::vector<std::uint8_t> data;
  const long BITLEN = kz::compress_fast(ARRY.vec(), data, &BS);
  const long SECTIONSIZE = BITLEN / 8 + kHeaderBytes + 1;
  check_section_size(SECTIONSIZE);
  HEADR.LASTBITS = static_cast<std::uint8_t>(BITLEN % 8);
  HEADR.SECTIONSIZE = static_cast<std::uint16_t>(SECTIONSIZE);
  HEADR.UNPACKEDSIZE = static_cast<std::uint16_t>(INSIZE);
  ARRY.vec().assign(data.begin(), data.end());
  HEADR.CHECKSUM = kz::low8(KZD_CHECKSUM(ARRY));
}

void KZD_EMPTY_COMPRESSION_BUFFER(float& BFPOS, const kz::ByteArray& BUFFER, float& CBIT,
                                  kz::BitArray& BS) {
  const long n = kz::whole(BFPOS);
  if (n == 0) return;
  if (n <= kShortRawMax) {
    write_prefix(kShortRaw, CBIT, BS);
    write_field(n - 1, kShortRawCountBits, CBIT, BS);
  } else {
    write_prefix(kLongRaw, CBIT, BS);
    write_field(n - kLongRawBias, kLongRawCountBits, CBIT, BS);
  }
  for (long i = 0; i < n; ++i) KZD_MAKE_BITS_BYTE(BUFFER[i], CBIT, BS);
  BFPOS = 0;
}

void KZD_MAKE_BITS_NUMBER(float VALUE, float& CBIT, kz::BitArray& BS, float NUMBITS) {
  const std::uint16_t value = kz::low16(VALUE);
  const std::int64_t bits = kz::whole(NUMBITS);
  const std::int64_t start = kz::whole(CBIT);
  if (bits <= 0) return;
  if (start < 0) throw kz::SubscriptError();  // kz::not_whole included
  const auto needed = static_cast<std::size_t>(start + bits);
  if (needed > BS.size()) BS.resize(std::max(needed, 2 * BS.size()));
  for (std::int64_t X = bits - 1; X >= 0; --X) {
    BS[static_cast<long>(kz::whole(CBIT))] = X < 16 ? (value >> X) & 1u : 0;
    CBIT += 1;
  }
}

void KZD_MAKE_BITS_BYTE(float VALUE, float& CBIT, kz::BitArray& BS) {
  KZD_MAKE_BITS_NUMBER(static_cast<float>(kz::low8(VALUE)), CBIT, BS, 8);
}

void KZD_MAKE_BYTESTREAM(const kz::BitArray& BS, kz::ByteArray& ARRY, const KZD_SECTIONHEADER& HEADR) {
  const long data_bytes = static_cast<long>(HEADR.SECTIONSIZE) - kHeaderBytes;
  if (data_bytes < 0) throw kz::SubscriptError();
  ARRY.assign_zero(static_cast<std::size_t>(data_bytes));
  const long LASTBITS = HEADR.LASTBITS;
  long bit = 0;
  long index = data_bytes - 1;
  if (LASTBITS == 0) --index;  // the last data byte stays a zero filler
  for (bool first = true; index >= 0; --index, first = false) {
    for (int X = 0; X <= 7; ++X) {
      if (BS[bit] == 1) ARRY[index] = static_cast<std::uint8_t>(ARRY[index] + (1u << X));
      ++bit;
      if (first && LASTBITS != 0 && bit == LASTBITS) break;
    }
  }
}

float KZD_CHECKSUM(const kz::ByteArray& ARRY) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : ARRY.vec()) sum ^= b;
  return sum;
}

namespace kz {

Match plain_longest_match(const ByteArray& in, long p) {
  Match best;
  const long MAXPOS = static_cast<long>(in.size()) - 1;
  const long last_distance = std::min(MAXPOS - p, kMaxDistance);
  for (long CHECKOFF = 1; CHECKOFF <= last_distance; ++CHECKOFF) {
    if (in[p] == in[p + CHECKOFF]) {
      long CLEN = 1;
      for (long BK = p - 1; BK >= kLowestExtension; --BK) {
        if (in[BK] != in[BK + CHECKOFF]) break;
        ++CLEN;
        if (CLEN == kMaxCopyLength) break;
      }
      if (CLEN > best.length) best = {CLEN, CHECKOFF};  // strict: the nearer of equals stays
    }
    if (best.length == kMaxCopyLength) break;
  }
  return best;
}

void compress_plain(ByteArray& ARRY, BitArray& BS, KZD_SECTIONHEADER& HEADR) {
  compress_with(ARRY, BS, HEADR, plain_longest_match);
}

}  // namespace kz
