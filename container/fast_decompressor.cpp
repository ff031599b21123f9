#include "container/fast_decompressor.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "container/sections.h"
#include "container/stream_format.h"
#include "core/numbers.h"
#include "core/virtual_files.h"

namespace kz {

namespace {

using namespace stream;

constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

constexpr long kSlack = 16;  // zero bytes after the stream, for word-wide reads

// The stream bits in reading order, first bit the most significant, starting at bit `start` of
// `bytes`. Bits from `start` up to `end` (exclusive) are the bit array's elements 0 .. BSSIZE; the
// last of them is the array's extra 0 element.
struct Bits {
  const std::uint8_t* bytes;
  long pos;
  long end;

  std::uint32_t peek32() const {
    std::uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w = (w << 8) | bytes[(pos >> 3) + k];
    return static_cast<std::uint32_t>((w << (pos & 7)) >> 32);
  }
  std::uint32_t take(int width) {  // width 1..24, no check
    const std::uint32_t v = peek32() >> (32 - width);
    pos += width;
    return v;
  }
  // One bit with the bit array's range check.
  std::uint32_t checked_bit() {
    if (pos >= end) throw SubscriptError();
    const std::uint32_t v = (bytes[pos >> 3] >> (7 - (pos & 7))) & 1u;
    ++pos;
    return v;
  }
  long checked_field(int width) {
    long v = 0;
    for (int k = 0; k < width; ++k) v = 2 * v + static_cast<long>(checked_bit());
    return v;
  }
};

// The rest of the stream exactly as the bit-array decoder reads it: a bit at a time, a byte at a
// time, every access checked, so a damaged section stops at the same place with the same bytes.
void decode_checked(Bits& in, ByteArray& ARRY, long CBYTE) {
  auto raw_run = [&](long NUMBYTES) {
    for (long i = 0; i <= NUMBYTES; ++i) {
      const auto value = static_cast<std::uint8_t>(in.checked_field(kByteBits));
      ARRY[CBYTE] = value;
      --CBYTE;
    }
  };
  while (CBYTE >= 0) {
    long length = 0;
    long distance = 0;
    const long c = in.checked_field(kFirstPrefixBits);
    if (c == static_cast<long>(kShortRaw.value)) {
      raw_run(in.checked_field(kShortRawCountBits));
    } else if (c == static_cast<long>(kCopy2.value)) {
      length = 2;
      distance = in.checked_field(kCopy2DistanceBits) + 1;
    } else {
      const auto prefix = static_cast<unsigned>(c * 2 + in.checked_field(1));
      if (prefix == kCopy3.value) {
        length = 3;
        distance = in.checked_field(kCopy3DistanceBits) + 1;
      } else if (prefix == kCopy4.value) {
        length = 4;
        distance = in.checked_field(kCopy4DistanceBits) + 1;
      } else if (prefix == kLongCopy.value) {
        length = in.checked_field(kLongCopyLengthBits) + 1;
        distance = in.checked_field(kLongCopyDistanceBits) + 1;
      } else {
        raw_run(in.checked_field(kLongRawCountBits) + kLongRawBias - 1);
      }
    }
    for (long i = 0; i < length; ++i) {
      const std::uint8_t value = ARRY[CBYTE + distance];
      ARRY[CBYTE] = value;
      --CBYTE;
    }
  }
}

// Output positions top - length + 1 .. top from distance above, the highest first: a distance
// below the length repeats the bytes just written.
void copy_down(std::uint8_t* out, long top, long length, long distance) {
  std::uint8_t* to = out + top - length + 1;
  if (distance >= length) {
    if (length <= 16) {
      for (long k = length - 1; k >= 0; --k) to[k] = to[k + distance];
    } else {
      std::memcpy(to, to + distance, static_cast<std::size_t>(length));
    }
    return;
  }
  if (distance == 1) {
    std::memset(to, out[top + 1], static_cast<std::size_t>(length));
    return;
  }
  for (long k = length - 1; k >= 0; --k) to[k] = to[k + distance];
}

}  // namespace

void decode_section_at(float FILENUM, float POSIT, ByteArray& ARRY) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(FILENUM, POSIT, header);
  // Fields that contradict each other describe no stream at all (as the bit-array path has it).
  if (header.SECTIONSIZE < kHeaderBytes + 1 || header.LASTBITS > 7) throw SubscriptError();
  const long r = header.LASTBITS;
  const long size = header.SECTIONSIZE;

  // The data bytes read are the last one (a filler when LASTBITS is 0, then not read) down to the
  // first; reading starts at the highest, so one beyond the store throws before anything else.
  const long lowest = whole(POSIT) + kHeaderBytes;
  const long read = size - kHeaderBytes - (r == 0 ? 1 : 0);
  if (read > 0 && lowest + read - 1 >= KZC_SLOT_CAPACITY) throw SubscriptError();
  const bool open = file_record(FILENUM).ISOPEN != 0;
  const std::uint8_t* store = open ? KZC_FILEDATA[whole(FILENUM)].data() : nullptr;
  auto data = [&](long k) { return open ? store[lowest + k] : std::uint8_t{0}; };

  // Byte 0 holds the r bits of a part-filled last data byte in its low bits (stream bit 0 at
  // bit position r - 1); every later byte is one whole data byte, bit-reversed.
  static std::vector<std::uint8_t> stream;
  stream.assign(static_cast<std::size_t>(read + 1 + kSlack), 0);
  long k = read - 1;
  if (r != 0) stream[0] = static_cast<std::uint8_t>(kReversed[data(k--)] >> (8 - r));
  for (std::size_t m = 1; k >= 0; --k, ++m) stream[m] = kReversed[data(k)];
  const long start = r != 0 ? 8 - r : 8;
  const long BSSIZE = r + 8 * (size - kHeaderBytes - 1);
  Bits in{stream.data(), start, start + BSSIZE + 1};

  ARRY.assign_zero(header.UNPACKEDSIZE);
  std::uint8_t* const out = ARRY.data();
  const long last = static_cast<long>(header.UNPACKEDSIZE) - 1;
  long cbyte = last;
  constexpr long kLongestToken = 3 + kLongCopyLengthBits + kLongCopyDistanceBits;  // 23 bits
  while (cbyte >= 0 && in.pos + kLongestToken <= in.end) {
    const std::uint32_t top = in.peek32();
    long length = 0;
    long distance = 0;
    long raw = 0;
    int bits = 0;
    switch (top >> 29) {
      case 0b000:
      case 0b001:
        raw = ((top >> 27) & 7u) + 1;
        bits = 5;
        break;
      case 0b010:
      case 0b011:
        length = 2;
        distance = ((top >> 22) & 0xFFu) + 1;
        bits = 10;
        break;
      case 0b100:
        length = 3;
        distance = ((top >> 20) & 0x1FFu) + 1;
        bits = 12;
        break;
      case 0b101:
        length = 4;
        distance = ((top >> 19) & 0x3FFu) + 1;
        bits = 13;
        break;
      case 0b110:
        length = ((top >> 21) & 0xFFu) + 1;
        distance = ((top >> 9) & 0xFFFu) + 1;
        bits = 23;
        break;
      default:
        raw = ((top >> 21) & 0xFFu) + kLongRawBias;
        bits = 11;
        break;
    }
    if (raw != 0) {
      if (cbyte - raw + 1 < 0 || in.pos + bits + 8 * raw > in.end) break;
      in.pos += bits;
      for (long n = 0; n < raw; ++n) out[cbyte--] = static_cast<std::uint8_t>(in.take(8));
    } else {
      if (cbyte - length + 1 < 0 || cbyte + distance > last) break;
      in.pos += bits;
      copy_down(out, cbyte, length, distance);
      cbyte -= length;
    }
  }
  if (cbyte >= 0) decode_checked(in, ARRY, cbyte);
}

}  // namespace kz
