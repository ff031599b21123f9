#include "kz/container/compressor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kz/container/codec_workspace.h"
#include "kz/container/match_finder.h"
#include "kz/container/stream_format.h"
#include "kz/core/numbers.h"

namespace {

using namespace kz::stream;

void check_input_size(long INSIZE) {
  if (INSIZE > kMaxUnpackedSize) {
    throw kz::LimitError("input of " + std::to_string(INSIZE) +
                         " bytes is more than a section holds: at most " + std::to_string(kMaxUnpackedSize) +
                         " bytes unpacked (UNPACKEDSIZE)");
  }
}

// LASTBITS, UNPACKEDSIZE and SECTIONSIZE of a stream of BITLEN bits from INSIZE bytes.
KZD_SECTIONHEADER header_for(long INSIZE, long BITLEN) {
  const long SECTIONSIZE = BITLEN / 8 + kHeaderBytes + 1;
  if (SECTIONSIZE > kMaxSectionSize) {
    throw kz::LimitError("compressed stream of " + std::to_string(SECTIONSIZE - kHeaderBytes) +
                         " data bytes is more than a section holds: at most " +
                         std::to_string(kMaxSectionSize - kHeaderBytes) +
                         " data bytes (SECTIONSIZE at most " + std::to_string(kMaxSectionSize) + ")");
  }
  KZD_SECTIONHEADER header{};
  header.LASTBITS = static_cast<std::uint8_t>(BITLEN % 8);
  header.SECTIONSIZE = static_cast<std::uint16_t>(SECTIONSIZE);
  header.UNPACKEDSIZE = static_cast<std::uint16_t>(INSIZE);
  return header;
}

std::uint8_t checksum_of(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : bytes) sum ^= b;
  return sum;
}

// ---------------------------------------------------------------------------------------------
// The token writer, the one place where tokens become bits. A sink takes a field of up to 32 bits
// with put(value, width), highest bit first; a token's prefix and fields go in one put.

template <typename Sink>
void put_field(Sink& sink, Prefix prefix, std::uint32_t value, int width) {
  sink.put((prefix.value << width) | value, prefix.bits + width);
}

// The shortest token that holds the copy: a short copy when its distance fits, else the long copy.
template <typename Sink>
void write_copy(const kz::Match& copy, Sink& sink) {
  const auto L = static_cast<std::uint32_t>(copy.length);
  const auto D = static_cast<std::uint32_t>(copy.distance);
  if (L == 2 && D <= kCopy2MaxDistance) {
    put_field(sink, kCopy2, D - 1, kCopy2DistanceBits);
  } else if (L == 3 && D <= kCopy3MaxDistance) {
    put_field(sink, kCopy3, D - 1, kCopy3DistanceBits);
  } else if (L == 4 && D <= kCopy4MaxDistance) {
    put_field(sink, kCopy4, D - 1, kCopy4DistanceBits);
  } else {
    put_field(sink, kLongCopy, ((L - 1) << kLongCopyDistanceBits) | (D - 1),
              kLongCopyLengthBits + kLongCopyDistanceBits);
  }
}

// The prefix and count of a raw run of n bytes (1 to 263); the bytes follow, 8 bits each.
template <typename Sink>
void write_raw_head(long n, Sink& sink) {
  if (n <= kShortRawMax) {
    put_field(sink, kShortRaw, static_cast<std::uint32_t>(n - 1), kShortRawCountBits);
  } else {
    put_field(sink, kLongRaw, static_cast<std::uint32_t>(n - kLongRawBias), kLongRawCountBits);
  }
}

// ---------------------------------------------------------------------------------------------
// The reference path: one bit per array element, through the bit writers.

struct BitArraySink {
  kz::BitArray& BS;
  float& CBIT;
  // KZD_MAKE_BITS_NUMBER takes 16-bit values: a wider field goes in as its high and low parts.
  void put(std::uint32_t value, int width) {
    if (width > 16) {
      KZD_MAKE_BITS_NUMBER(static_cast<float>(value >> 16), CBIT, BS, static_cast<float>(width - 16));
      width = 16;
      value &= 0xFFFFu;
    }
    KZD_MAKE_BITS_NUMBER(static_cast<float>(value), CBIT, BS, static_cast<float>(width));
  }
};

// The token loop. `search` gives the copy chosen at a position; everything else (raw buffer,
// flushes, token forms, packing, header values) is the same whatever search is plugged in.
template <typename Search>
void compress_with(kz::ByteArray& ARRY, kz::BitArray& BS, KZD_SECTIONHEADER& HEADR, Search search) {
  const long INSIZE = static_cast<long>(ARRY.size());
  check_input_size(INSIZE);
  const long MAXPOS = INSIZE - 1;
  BS.assign_zero(0);
  float CBIT = 0;
  BitArraySink sink{BS, CBIT};
  kz::ByteArray BUFFER(kRawBufferSize);
  float BFPOS = 0;

  for (long p = MAXPOS; p >= 0; --p) {
    const kz::Match copy = search(static_cast<const kz::ByteArray&>(ARRY), p);
    if (copy.length >= kMinCopyLength) {
      KZD_EMPTY_COMPRESSION_BUFFER(BFPOS, BUFFER, CBIT, BS);
      write_copy(copy, sink);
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
  const KZD_SECTIONHEADER made = header_for(INSIZE, BITLEN);
  BS.resize(static_cast<std::size_t>(BITLEN));
  HEADR.LASTBITS = made.LASTBITS;
  HEADR.SECTIONSIZE = made.SECTIONSIZE;
  HEADR.UNPACKEDSIZE = made.UNPACKEDSIZE;
  KZD_MAKE_BYTESTREAM(BS, ARRY, HEADR);
  HEADR.CHECKSUM = kz::low8(KZD_CHECKSUM(ARRY));
}

// ---------------------------------------------------------------------------------------------
// The fast path: the same choices, position by position (the same copy search answer, the same
// raw buffer of up to 263 bytes, written before each copy, when full, once position 8 has been
// dealt with and at the end), with the bits kept eight to a byte as they are written and then
// moved into the section's data bytes in one pass.

constexpr long kFirstCopyPosition = kLowestExtension + 1;  // below, a copy could only be 1 byte long

// Each byte of the stream (first bit the most significant) as eight bit-array elements.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kSpread = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned b = 0; b < 8; ++b) table[v][b] = static_cast<std::uint8_t>((v >> (7 - b)) & 1u);
  }
  return table;
}();

// Stream bits in writing order, most significant first within each byte, into `bytes`. The bits not
// yet written out are the top `held_` (0 to 7) bits of `acc_`; each put stores all eight bytes of
// the word and moves on by the whole bytes it holds, so that no put waits on a branch.
class ByteSink {
 public:
  // Room for the worst stream of an n-byte input: at most 11.5 bits per byte (a copy of 2 written
  // as a long copy) or 8 bits per byte plus 11 per raw run, and a few tokens more; and the eight
  // bytes every put stores.
  ByteSink(std::vector<std::uint8_t>& bytes, long n) : bytes_(bytes) {
    const std::size_t room = static_cast<std::size_t>(n + n / 2 + 64);
    if (bytes_.size() < room) bytes_.resize(room);
    out_ = bytes_.data();
  }
  void put(std::uint32_t value, int width) {  // width 1 to 32, value below 2^width
    acc_ |= static_cast<std::uint64_t>(value) << (64 - held_ - width);
    held_ += width;
    std::uint64_t word = acc_;
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(out_, &word, sizeof word);
    const int whole = held_ >> 3;  // at most 4: held_ is below 40
    out_ += whole;
    acc_ <<= 8 * whole;
    held_ &= 7;
  }
  // Writes out what is held, the last byte filled with zeros; the stream then is `stream()`.
  void finish() {
    count_ = 8 * (out_ - bytes_.data()) + held_;
    if (held_ > 0) *out_++ = static_cast<std::uint8_t>(acc_ >> 56);
    *out_ = 0;  // one zero byte past the stream, for the packing's look-ahead
  }
  const std::uint8_t* stream() const { return bytes_.data(); }
  long count() const { return count_; }  // valid after finish()

 private:
  std::vector<std::uint8_t>& bytes_;
  std::uint8_t* out_ = nullptr;
  std::uint64_t acc_ = 0;
  int held_ = 0;
  long count_ = 0;
};

// Pending raw bytes are always consecutive positions, from `top` down.
[[gnu::always_inline]] inline void write_raw_run(std::span<const std::uint8_t> in, long top, long& pending,
                                                 ByteSink& w) {
  if (pending == 0) return;
  write_raw_head(pending, w);
  // The bytes go out in falling position order: four at a time, read as one little-endian word
  // whose highest byte is the highest position.
  long k = 0;
  for (; k + 4 <= pending; k += 4) {
    std::uint32_t four;
    std::memcpy(&four, in.data() + top - k - 3, sizeof four);
    if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
    w.put(four, 4 * kByteBits);
  }
  if (k < pending) {  // the last one to three bytes as one field
    const int left = static_cast<int>(pending - k);
    std::uint32_t rest = 0;
    if (top - k >= 3) {  // the word ending at the highest of them, its lower bytes shifted out
      std::memcpy(&rest, in.data() + top - k - 3, sizeof rest);
      if constexpr (std::endian::native == std::endian::big) rest = __builtin_bswap32(rest);
      rest >>= kByteBits * (4 - left);
    } else {
      for (; k < pending; ++k) rest = (rest << kByteBits) | in[static_cast<std::size_t>(top - k)];
    }
    w.put(rest, static_cast<int>(kByteBits * left));
  }
  pending = 0;
}

// Data byte k - 1 - m holds stream bits r + 8m .. r + 8m + 7 from bit 0 upwards, and data byte k
// the first r bits (none when r is 0: a zero filler). Eight data bytes at a time: the 64 stream
// bits from r + 8m, read as a big-endian word, are the eight data bytes k - 8 - m .. k - 1 - m as a
// little-endian word once the bits of each byte are reversed. The stream has a byte past its last
// full one (the partial byte, or the zero the sink writes after the stream).
void pack(const std::uint8_t* s, long bitlen, std::vector<std::uint8_t>& data) {
  const long k = bitlen / 8;
  const int r = static_cast<int>(bitlen % 8);
  data.resize(static_cast<std::size_t>(k + 1));
  std::uint8_t* d = data.data();
  d[k] = r == 0 ? 0 : static_cast<std::uint8_t>(kReversed[s[0]] & ((1u << r) - 1));
  long m = 0;
  for (; m + 8 <= k; m += 8) {
    std::uint64_t w;
    std::memcpy(&w, s + m, sizeof w);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
    w = (w << r) | (s[m + 8] >> (8 - r));
    w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
    w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
    w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    std::memcpy(d + k - 8 - m, &w, sizeof w);
  }
  for (; m < k; ++m) {
    d[k - 1 - m] = kReversed[static_cast<std::uint8_t>((s[m] << r) | (s[m + 1] >> (8 - r)))];
  }
}

void spread(const std::uint8_t* s, long bitlen, kz::BitArray& bits) {
  bits.resize(static_cast<std::size_t>(bitlen));  // every element is written below
  std::uint8_t* b = bits.data();
  const long whole = bitlen / 8;
  for (long m = 0; m < whole; ++m) std::memcpy(b + 8 * m, kSpread[s[m]].data(), 8);
  if (bitlen % 8 != 0)
    std::memcpy(b + 8 * whole, kSpread[s[whole]].data(), static_cast<std::size_t>(bitlen % 8));
}

}  // namespace

// The same tokens and bits as compress_plain, found by the fast search and written straight into
// bytes; the tests hold the two to agreeing byte for byte.
void KZD_COMPRESS(kz::ByteArray& ARRY, kz::BitArray& BS, KZD_SECTIONHEADER& HEADR) {
  const long INSIZE = static_cast<long>(ARRY.size());
  check_input_size(INSIZE);
  std::vector<std::uint8_t>& data = kz::codec_workspace.packed;
  const long BITLEN = kz::compress_fast(ARRY.vec(), data, &BS);
  const KZD_SECTIONHEADER made = header_for(INSIZE, BITLEN);
  HEADR.LASTBITS = made.LASTBITS;
  HEADR.SECTIONSIZE = made.SECTIONSIZE;
  HEADR.UNPACKEDSIZE = made.UNPACKEDSIZE;
  HEADR.CHECKSUM = checksum_of(data);
  ARRY.vec().swap(data);  // the input's storage becomes the next call's buffer
}

void KZD_EMPTY_COMPRESSION_BUFFER(float& BFPOS, const kz::ByteArray& BUFFER, float& CBIT, kz::BitArray& BS) {
  const long n = kz::whole(BFPOS);
  if (n == 0) return;
  BitArraySink sink{BS, CBIT};
  write_raw_head(n, sink);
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
  KZD_MAKE_BITS_NUMBER(static_cast<float>(kz::low8(VALUE)), CBIT, BS, kByteBits);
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

float KZD_CHECKSUM(const kz::ByteArray& ARRY) { return checksum_of(ARRY.vec()); }

namespace kz {

Match plain_longest_match(const ByteArray& ARRY, long p) {
  Match best;
  const long MAXPOS = static_cast<long>(ARRY.size()) - 1;
  const long last_distance = std::min(MAXPOS - p, kMaxDistance);
  // Every byte compared lies between position kLowestExtension and p + last_distance <= MAXPOS;
  // p itself is checked once, and the loops read the bytes directly.
  const std::uint8_t first = ARRY[p];
  const std::uint8_t* const in = ARRY.data();
  // The longest copy there can be at p: down to kLowestExtension, and no longer than the format's.
  const long longest = std::min(kMaxCopyLength, std::max(1L, p - kLowestExtension + 1));
  for (long CHECKOFF = 1; CHECKOFF <= last_distance; ++CHECKOFF) {
    // Only a distance whose byte is our own can start a copy: the next one is found with memchr.
    const void* const same =
        std::memchr(in + p + CHECKOFF, first, static_cast<std::size_t>(last_distance - CHECKOFF + 1));
    if (same == nullptr) break;
    CHECKOFF = static_cast<const std::uint8_t*>(same) - (in + p);
    // A copy longer than the best so far matches at p - best.length too, so that byte is compared
    // first (it lies at kLowestExtension or above while the best is shorter than `longest`).
    const long beyond = p - best.length;
    if (in[beyond] == in[beyond + CHECKOFF]) {
      long CLEN = 1;
      for (long BK = p - 1; BK >= kLowestExtension; --BK) {
        if (in[BK] != in[BK + CHECKOFF]) break;
        ++CLEN;
        if (CLEN == kMaxCopyLength) break;
      }
      if (CLEN > best.length) best = {CLEN, CHECKOFF};  // strict: the nearer of equals stays
    }
    if (best.length == longest) break;
  }
  return best;
}

void compress_plain(ByteArray& ARRY, BitArray& BS, KZD_SECTIONHEADER& HEADR) {
  compress_with(ARRY, BS, HEADR, plain_longest_match);
}

long compress_fast(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data, BitArray* bits) {
  MatchFinder& finder = codec_workspace.finder;
  const long n = static_cast<long>(in.size());
  finder.reset(in);
  ByteSink w(codec_workspace.stream, n);

  long pending = 0;
  long top = 0;  // the highest position pending
  // Positions p down to `to` + 1 join the raw buffer, which is written when it holds 263 bytes and
  // once position 8 is in it: no raw run holds both 8 and 7.
  auto raw_down_to = [&](long p, long to) {
    while (p > to) {
      if (pending == 0) top = p;
      long take = std::min(p - to, kMaxPendingRaw - pending);
      if (p >= kFlushPosition && p - take + 1 < kFlushPosition) take = p - kFlushPosition + 1;
      pending += take;
      p -= take;
      if (pending == kMaxPendingRaw || p + 1 == kFlushPosition) write_raw_run(in, top, pending, w);
    }
  };
  long p = n - 1;
  while (p >= 0) {
    long at = -1;  // the next position with a copy, below which nothing is raw yet
    Match copy;
    if (p >= kFirstCopyPosition) {
      at = p;
      copy = finder.next(at);
    }
    raw_down_to(p, at);
    if (at < 0) break;
    write_raw_run(in, top, pending, w);
    write_copy(copy, w);
    p = at - copy.length;  // the copy covers `at` down to at - length + 1
  }
  write_raw_run(in, top, pending, w);
  w.finish();

  const long bitlen = w.count();
  pack(w.stream(), bitlen, data);
  if (bits != nullptr) spread(w.stream(), bitlen, *bits);
  return bitlen;
}

KZD_SECTIONHEADER compress_section(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data) {
  const long INSIZE = static_cast<long>(in.size());
  check_input_size(INSIZE);
  std::vector<std::uint8_t>& packed = codec_workspace.packed;
  KZD_SECTIONHEADER header = header_for(INSIZE, compress_fast(in, packed, nullptr));
  header.CHECKSUM = checksum_of(packed);
  data.swap(packed);
  return header;
}

}  // namespace kz
