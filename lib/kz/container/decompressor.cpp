#include "kz/container/decompressor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kz/container/stream_format.h"
#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"

namespace kz {

namespace {

using namespace stream;

// The one checked decoder body: the tokens from output position CBYTE down to 0, a bit at a time
// and a byte at a time, every access checked, so a damaged section stops at the token that fails
// with the bytes before it in place. A source gives the next `width` bits as a number with
// field(width), throwing kz::SubscriptError past the end of the stream. The bit-array path runs
// the whole stream through it; the fast path runs only what is left once its bulk loop cannot
// vouch for the next token.
template <typename Source>
void decode_tokens(Source& in, ByteArray& ARRY, long CBYTE) {
  // NUMBYTES + 1 raw bytes, the first at the highest position.
  auto raw_run = [&](long NUMBYTES) {
    for (long i = 0; i <= NUMBYTES; ++i) {
      const auto value = static_cast<std::uint8_t>(in.field(kByteBits));
      ARRY[CBYTE] = value;
      --CBYTE;
    }
  };
  while (CBYTE >= 0) {
    long length = 0;    // COPYDATA element 0: 0 after a raw run
    long distance = 0;  // COPYDATA element 1, plus 1
    const long c = in.field(kFirstPrefixBits);
    if (c == static_cast<long>(kShortRaw.value)) {
      raw_run(in.field(kShortRawCountBits));
    } else if (c == static_cast<long>(kCopy2.value)) {
      length = 2;
      distance = in.field(kCopy2DistanceBits) + 1;
    } else {
      const auto prefix = static_cast<unsigned>(c * 2 + in.field(1));
      if (prefix == kCopy3.value) {
        length = 3;
        distance = in.field(kCopy3DistanceBits) + 1;
      } else if (prefix == kCopy4.value) {
        length = 4;
        distance = in.field(kCopy4DistanceBits) + 1;
      } else if (prefix == kLongCopy.value) {
        length = in.field(kLongCopyLengthBits) + 1;
        distance = in.field(kLongCopyDistanceBits) + 1;
      } else {
        raw_run(in.field(kLongRawCountBits) + kLongRawBias - 1);
      }
    }
    // One byte at a time from the top down, so a distance below the length repeats what it wrote.
    for (long i = 0; i < length; ++i) {
      const std::uint8_t value = ARRY[CBYTE + distance];
      ARRY[CBYTE] = value;
      --CBYTE;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The fast path: the bits read straight from the data bytes. Tokens that lie wholly inside the
// stream and the output are decoded in bulk; a token that may not, and every one after it, goes
// through decode_tokens, so the result is the bit-array path's, damaged sections included: the
// same kz::SubscriptError at the same token, with the output array holding the same bytes.

constexpr long kSlack = 16;  // zero bytes below the stream, for word-wide reads

// The data bytes with their bits reversed, kept from one section to the next.
std::vector<std::uint8_t> decoder_buffer;

std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

void store_le64(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  std::memcpy(p, &v, sizeof v);
}

// Bit 7 - k of the result is set when byte k of v (in memory order) is 1: eight bit-array elements
// read as a field, the first highest. Only the value 1 counts, as in the bit-array reader.
unsigned ones_first_highest(std::uint64_t v) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t t = v ^ 0x0101010101010101ull;                // a zero byte where v held 1
  const std::uint64_t zero = ~(((t & kLow7) + kLow7) | t | kLow7);  // 0x80 in exactly those bytes
  return static_cast<unsigned>(((zero >> 7) * 0x8040201008040201ull) >> 56);
}

// Elements at to at + bits - 1 of BS as a number, the first the most significant, when they all
// lie inside the array and 0 < bits <= 24; -1 otherwise.
[[gnu::always_inline]] inline std::int64_t field_in_array(const BitArray& BS, std::int64_t at,
                                                          std::int64_t bits) {
  const auto size = static_cast<std::int64_t>(BS.size());
  if (bits <= 0 || bits > 24 || at < 0 || at + bits > size) return -1;
  const std::uint8_t* const b = BS.data() + at;
  const std::int64_t room = size - at;
  if (bits <= 8 && room >= 8) return ones_first_highest(load_le64(b)) >> (8 - bits);  // most fields
  std::uint32_t value = 0;
  std::int64_t k = 0;
  for (; k < bits && k + 8 <= room; k += 8) {  // up to eight elements from one word
    const std::int64_t take = bits - k < 8 ? bits - k : 8;
    value = value << take | ones_first_highest(load_le64(b + k)) >> (8 - take);
  }
  for (; k < bits; ++k) value = value << 1 | (b[k] == 1 ? 1u : 0u);
  return value;
}

// The reference source: a bit array, read as KZD_GET_BITS_NUMBER reads it. Its positions stay
// whole and below 2^24 (a bit array holds at most eight times a virtual file's bytes), so they are
// kept as integers; a field reaching past the array goes through KZD_GET_BITS_NUMBER, which throws.
struct BitArraySource {
  const BitArray& BS;
  std::int64_t at = 0;
  long field(int width) {
    const std::int64_t sum = field_in_array(BS, at, width);
    if (sum >= 0) {
      at += width;
      return static_cast<long>(sum);
    }
    auto CBIT = static_cast<float>(at);
    const auto value = static_cast<long>(whole(KZD_GET_BITS_NUMBER(BS, static_cast<float>(width), CBIT)));
    at = whole(CBIT);
    return value;
  }
};

// Each byte of v with its bits in the opposite order.
std::uint64_t reverse_bits_of_bytes(std::uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  return ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
}

// The routines below marked KZ_PER_CPU are built twice, for processors of the x86-64-v3 level
// (AVX2, BMI2: shifts by a register in one instruction, vector steps of four words) and for the
// baseline, and the loader picks one when the program starts. That choice needs the ELF loader's
// indirect functions and GNU's target_clones; elsewhere the one baseline version is built.
#if defined(__x86_64__) && defined(__ELF__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define KZ_PER_CPU __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
#endif
#ifndef KZ_PER_CPU
#define KZ_PER_CPU
#endif

// `words` times eight bytes, each with its bits reversed, four words at a time.
KZ_PER_CPU void reverse_bits_into(std::uint8_t* to, const std::uint8_t* from, long words) {
  using Quad = std::uint64_t __attribute__((vector_size(32)));
  constexpr std::uint64_t k1 = 0x5555555555555555ull, k2 = 0x3333333333333333ull, k4 = 0x0F0F0F0F0F0F0F0Full;
  const Quad ones = {k1, k1, k1, k1};
  const Quad twos = {k2, k2, k2, k2};
  const Quad fours = {k4, k4, k4, k4};
  long w = 0;
  for (; w + 4 <= words; w += 4) {
    Quad v;
    std::memcpy(&v, from + 8 * w, sizeof v);
    v = ((v >> 1) & ones) | ((v & ones) << 1);
    v = ((v >> 2) & twos) | ((v & twos) << 2);
    v = ((v >> 4) & fours) | ((v & fours) << 4);
    std::memcpy(to + 8 * w, &v, sizeof v);
  }
  for (; w < words; ++w) store_le64(to + 8 * w, reverse_bits_of_bytes(load_le64(from + 8 * w)));
}

// The stream, read downwards through memory: `first` is its first byte, and the bytes below it
// follow, each read from its most significant bit. Stream bit n is bit `pos` = start + n counted
// that way. Bits up to `end` (exclusive) are the bit array's elements 0 .. BSSIZE; the last of
// them is the array's extra 0 element.
struct Bits {
  const std::uint8_t* first;
  long pos;
  long end;

  // The 64 stream bits from stream byte n on, the first the most significant.
  std::uint64_t word_at(long n) const { return load_le64(first - n - 7); }
  std::uint32_t peek32() const { return static_cast<std::uint32_t>((word_at(pos >> 3) << (pos & 7)) >> 32); }
  // One bit with the bit array's range check.
  std::uint32_t checked_bit() {
    if (pos >= end) throw SubscriptError();
    const std::uint32_t v = (first[-(pos >> 3)] >> (7 - (pos & 7))) & 1u;
    ++pos;
    return v;
  }
  long field(int width) {  // a source for decode_tokens
    long v = 0;
    for (int k = 0; k < width; ++k) v = 2 * v + static_cast<long>(checked_bit());
    return v;
  }
};

// Each token by its first three bits: its length in bits, whether it is a raw run, where its
// count (raw bytes or copy length) and its distance lie in the 32 bits read from its start. Made
// from the token alphabet of stream_format.h: the one form whose prefix those bits start with.
struct TokenShape {
  std::uint8_t bits;
  bool raw;
  std::uint8_t count_shift;
  std::uint8_t count_width;
  std::uint32_t count_add;
  std::uint8_t distance_shift;
  std::uint8_t distance_width;
};
constexpr int kShapeBits = 3;  // the longest prefix

constexpr int forms_starting(unsigned first) {
  int n = 0;
  for (const TokenForm& f : kTokenForms) n += (first >> (kShapeBits - f.prefix.bits)) == f.prefix.value;
  return n;
}

constexpr TokenShape shape_of(unsigned first) {
  for (const TokenForm& f : kTokenForms) {
    if ((first >> (kShapeBits - f.prefix.bits)) != f.prefix.value) continue;
    const int count_end = f.prefix.bits + f.count_bits;
    const int distance_end = count_end + f.distance_bits;
    return {static_cast<std::uint8_t>(distance_end),   f.raw,
            static_cast<std::uint8_t>(32 - count_end), static_cast<std::uint8_t>(f.count_bits),
            static_cast<std::uint32_t>(f.count_add),   static_cast<std::uint8_t>(32 - distance_end),
            static_cast<std::uint8_t>(f.distance_bits)};
  }
  return {};
}

constexpr std::array<TokenShape, 8> kShapes = [] {
  std::array<TokenShape, 8> shapes{};
  for (unsigned p = 0; p < 8; ++p) shapes[p] = shape_of(p);
  return shapes;
}();

// The prefixes tell every token apart, whatever bits follow them.
static_assert([] {
  for (unsigned p = 0; p < 8; ++p) {
    if (forms_starting(p) != 1) return false;
  }
  return true;
}());

// Each field of the table packed into one constant, `width` bits per prefix: the token loop
// shifts constants held in registers instead of waiting for a table load on every token.
template <typename Field>
constexpr std::uint64_t packed(Field field, unsigned width) {
  std::uint64_t value = 0;
  for (unsigned p = 0; p < 8; ++p) value |= std::uint64_t{field(kShapes[p])} << (width * p);
  return value;
}
constexpr std::uint64_t kTokenBits = packed([](const TokenShape& t) { return t.bits; }, 5);
constexpr std::uint64_t kCountShift = packed([](const TokenShape& t) { return t.count_shift; }, 5);
constexpr std::uint64_t kCountWidth = packed([](const TokenShape& t) { return t.count_width; }, 4);
constexpr std::uint64_t kCountAdd = packed([](const TokenShape& t) { return t.count_add; }, 4);
constexpr std::uint64_t kDistanceShift = packed([](const TokenShape& t) { return t.distance_shift; }, 5);
constexpr std::uint64_t kDistanceWidth = packed([](const TokenShape& t) { return t.distance_width; }, 4);
constexpr unsigned kRawPrefixes = [] {
  unsigned set = 0;
  for (unsigned p = 0; p < 8; ++p) set |= kShapes[p].raw ? 1u << p : 0u;
  return set;
}();
// Every field fits the width it is packed in.
static_assert([] {
  for (const TokenShape& t : kShapes) {
    if (t.bits > 31 || t.count_shift > 31 || t.count_width > 15 || t.count_add > 15) return false;
    if (t.distance_shift > 31 || t.distance_width > 15) return false;
  }
  return true;
}());
constexpr long kLongestToken = [] {
  long longest = 0;
  for (const TokenShape& t : kShapes) longest = std::max<long>(longest, t.bits);
  return longest;
}();

// Output positions top - length + 1 .. top from distance above, the highest first: a distance
// below the length repeats the bytes just written. Eight bytes at a time when the distance allows;
// the last eight may then reach below the copy (never below 0), into bytes not yet decoded.
[[gnu::always_inline]] inline void copy_down(std::uint8_t* out, long top, long length, long distance) {
  if (distance >= 8 && top + 1 >= ((length + 7) & ~7L)) {
    for (long t = top; t > top - length; t -= 8) std::memcpy(out + t - 7, out + t - 7 + distance, 8);
    return;
  }
  std::uint8_t* to = out + top - length + 1;
  if (distance == 1) {
    std::memset(to, out[top + 1], static_cast<std::size_t>(length));
    return;
  }
  for (long k = length - 1; k >= 0; --k) to[k] = to[k + distance];
}

// `count` raw bytes whose bits start at stream bit `from`, the first to output position top.
// Eight at a time; the last eight may reach below the run (never below 0), into bytes not yet
// decoded.
[[gnu::always_inline]] inline void raw_down(const Bits& in, long from, std::uint8_t* out, long top,
                                            long count) {
  const long n = from >> 3;
  const int shift = static_cast<int>(from & 7);
  long t = 0;
  for (; t < count && top - t >= 7; t += 8) {
    const std::uint64_t v =
        (in.word_at(n + t) << shift) | static_cast<std::uint64_t>(in.first[-(n + t + 8)] >> (8 - shift));
    store_le64(out + top - t - 7, v);  // the first of the eight lands highest
  }
  for (; t < count; ++t) out[top - t] = static_cast<std::uint8_t>((in.word_at(n + t) << shift) >> 56);
}

// The tokens that lie wholly inside the stream and the output, from output position cbyte down:
// stops at the first that may not (or at the end of the output) and returns the output position
// left, `in` standing at that token. The stream's next bits are kept in a register, at least
// kLongestToken of them, so a token's start does not wait for a load; a copy of up to 8 bytes
// whose distance is at least its length is one 8-byte move (its source lies wholly above what it
// writes), reaching below the copy (never below 0) into bytes not yet decoded.
KZ_PER_CPU long decode_bulk(Bits& in, std::uint8_t* out, long last, long cbyte) {
  long pos = in.pos;
  auto load = [&in](long at) { return in.word_at(at >> 3) << (at & 7); };  // 57 bits or more
  std::uint64_t word = load(pos);
  long held = 64 - (pos & 7);
  while (cbyte >= 0 && pos + kLongestToken <= in.end) {
    const auto top = static_cast<std::uint32_t>(word >> 32);
    const unsigned prefix = top >> (32 - kShapeBits);
    auto field = [prefix](std::uint64_t constant, unsigned width) {
      return static_cast<unsigned>(constant >> (width * prefix)) & ((1u << width) - 1);
    };
    const auto bits = static_cast<int>(field(kTokenBits, 5));
    const auto count_mask = (1u << field(kCountWidth, 4)) - 1;
    const auto distance_mask = (1u << field(kDistanceWidth, 4)) - 1;
    const long count = static_cast<long>((top >> field(kCountShift, 5)) & count_mask) + field(kCountAdd, 4);
    if ((kRawPrefixes >> prefix) & 1u) {
      if (cbyte - count + 1 < 0 || pos + bits + 8 * count > in.end) break;
      raw_down(in, pos + bits, out, cbyte, count);
      pos += bits + 8 * count;
      cbyte -= count;
      word = load(pos);
      held = 64 - (pos & 7);
      continue;
    }
    const long length = count;
    const long distance = static_cast<long>((top >> field(kDistanceShift, 5)) & distance_mask) + 1;
    if (cbyte - length + 1 < 0 || cbyte + distance > last) break;
    pos += bits;
    word <<= bits;
    held -= bits;
    if (held < kLongestToken) {
      word = load(pos);
      held = 64 - (pos & 7);
    }
    if (length <= 8 && distance >= length && cbyte >= 7) {
      std::uint64_t eight;
      std::memcpy(&eight, out + cbyte - 7 + distance, sizeof eight);
      std::memcpy(out + cbyte - 7, &eight, sizeof eight);
    } else {
      copy_down(out, cbyte, length, distance);
    }
    cbyte -= length;
  }
  in.pos = pos;
  return cbyte;
}

}  // namespace

void decompress_bits(const BitArray& BS, const KZD_SECTIONHEADER& HEADR, ByteArray& ARRY) {
  ARRY.assign_zero(HEADR.UNPACKEDSIZE);
  BitArraySource in{BS};
  decode_tokens(in, ARRY, static_cast<long>(HEADR.UNPACKEDSIZE) - 1);
}

long decode_section_at(float FILENUM, float POSIT, ByteArray& ARRY) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(FILENUM, POSIT, header);
  // Fields that contradict each other describe no stream at all (as the bit-array path has it).
  if (header.SECTIONSIZE < kSmallestSection || header.LASTBITS > kMaxLastBits) throw SubscriptError();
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

  // The data bytes in store order, each with its bits reversed, so that the stream runs from the
  // last one down, every byte from its top bit; a part-filled last byte keeps its r bits at the
  // bottom, and the stream starts 8 - r bits into it. Zeros below the first, for word reads.
  std::vector<std::uint8_t>& buffer = decoder_buffer;
  buffer.resize(static_cast<std::size_t>(kSlack + read + 8));
  std::memset(buffer.data(), 0, kSlack);
  std::memset(buffer.data() + kSlack + read, 0, 8);
  std::uint8_t* const bytes = buffer.data() + kSlack;
  const long whole_words = open ? read / 8 : 0;
  reverse_bits_into(bytes, store + lowest, whole_words);
  for (long k = 8 * whole_words; k < read; ++k) bytes[k] = kReversed[data(k)];
  if (r != 0) bytes[read - 1] = static_cast<std::uint8_t>(bytes[read - 1] >> (8 - r));
  const long start = r != 0 ? 8 - r : 0;
  const long BSSIZE = r + 8 * (size - kHeaderBytes - 1);
  Bits in{bytes + read - 1, start, start + BSSIZE + 1};

  // Every position is written before the decode ends, and the ones a damaged stream leaves are
  // zeroed when it stops, so the array need not be cleared first.
  ARRY.resize(header.UNPACKEDSIZE);
  std::uint8_t* const out = ARRY.data();
  const long last = static_cast<long>(header.UNPACKEDSIZE) - 1;
  const long cbyte = decode_bulk(in, out, last, last);
  if (cbyte >= 0) {
    std::memset(out, 0, static_cast<std::size_t>(cbyte + 1));  // old bytes, and wide copies' overrun
    decode_tokens(in, ARRY, cbyte);
  }
  return BSSIZE - (in.pos - start);
}

void reset_decoder_workspace() { decoder_buffer.clear(); }

}  // namespace kz

using namespace kz::stream;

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

  // The data bytes are read from the store directly when the section starts at a whole position
  // of an open file and lies in the store, and through KZC_GET_BYTE otherwise; the bits they give
  // number exactly BSSIZE, so they all fit the array.
  const std::int64_t start = kz::whole(POSIT);
  const bool direct = kz::file_record(FILENUM).ISOPEN != 0 && static_cast<float>(start) == POSIT &&
                      start >= 0 && kz::whole(position) < KZC_SLOT_CAPACITY;
  const std::uint8_t* const store = direct ? KZC_FILEDATA[kz::whole(FILENUM)].data() : nullptr;
  std::uint8_t* const bits = BS.data();
  for (bool first = true; position >= POSIT + kHeaderBytes; position -= 1, first = false) {
    const unsigned byte = direct ? store[kz::whole(position)] : kz::low8(KZC_GET_BYTE(FILENUM, position));
    if (!first || LASTBITS == 0) {  // all eight bits, lowest first: bit X of the byte to element X
      std::uint64_t spread = byte;
      spread = (spread | spread << 28) & 0x0000000F0000000Full;
      spread = (spread | spread << 14) & 0x0003000300030003ull;
      spread = (spread | spread << 7) & 0x0101010101010101ull;
      kz::store_le64(bits + CBIT, spread);
      CBIT += 8;
      continue;
    }
    for (int X = 0; X <= 7; ++X) {
      bits[CBIT] = static_cast<std::uint8_t>((byte >> X) & 1u);
      ++CBIT;
      if (first && LASTBITS != 0 && CBIT == LASTBITS) break;
    }
  }
}

float KZD_BITSTREAM_SIZE(const KZD_SECTIONHEADER& THEAD) {
  return static_cast<float>(THEAD.LASTBITS) + 8.0f * static_cast<float>(THEAD.SECTIONSIZE) -
         8.0f * static_cast<float>(kSmallestSection);
}

float KZD_GET_BITS_NUMBER(const kz::BitArray& BS, float NUMBITS, float& CBIT) {
  float value = 0;
  const std::int64_t bits = kz::whole(NUMBITS);
  if (bits <= 0) return value;  // kz::not_whole included
  // A field of up to 24 bits at a whole position, all inside the array, is summed as an integer:
  // every partial sum and position is a whole number below 2^24, so the floats below would hold
  // them exactly too.
  const std::int64_t at = kz::whole(CBIT);
  if (bits <= 24 && static_cast<float>(at) == CBIT && at + bits < (std::int64_t{1} << 24)) {
    const std::int64_t sum = kz::field_in_array(BS, at, bits);
    if (sum >= 0) {
      CBIT = static_cast<float>(at + bits);
      return static_cast<float>(sum);
    }
  }
  for (std::int64_t X = bits - 1; X >= 0; --X) {
    if (BS[static_cast<long>(kz::whole(CBIT))] == 1) {
      value += std::ldexp(1.0f, static_cast<int>(X < 1000 ? X : 1000));
    }
    CBIT += 1;
  }
  return value;
}

float KZD_GET_BITS_BYTE(const kz::BitArray& BS, float& CBIT) {
  return KZD_GET_BITS_NUMBER(BS, kByteBits, CBIT);
}

void KZD_SHIFT_ARRAY(kz::ByteArray& ARRY) {
  const long K = static_cast<long>(ARRY.size());
  ARRY.resize(static_cast<std::size_t>(K) + 1);
  for (long X = K; X >= 1; --X) ARRY[X] = ARRY[X - 1];
  ARRY[0] = 0;
}
