#include "kz/container/fast_compressor.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "kz/container/match_finder.h"
#include "kz/container/stream_format.h"

namespace kz {

namespace {

using stream::kFlushPosition;
using stream::kMaxPendingRaw;
using stream::kReversed;
constexpr long kFirstCopyPosition = 3;  // below, a copy could only be 1 byte long

// Each byte of the stream (first bit the most significant) as eight bit-array elements.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kSpread = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    for (unsigned b = 0; b < 8; ++b) table[v][b] = static_cast<std::uint8_t>((v >> (7 - b)) & 1u);
  }
  return table;
}();

// Stream bits in writing order, most significant first within each byte.
class BitWriter {
 public:
  // Room for the worst stream of an n-byte input: at most 11.5 bits per byte (a copy of 2 written
  // as a long copy) or 8 bits per byte plus 11 per raw run, and a few tokens more.
  void start(long n) {
    const std::size_t room = static_cast<std::size_t>(n + n / 2 + 64);
    if (bytes_.size() < room) bytes_.resize(room);
    out_ = bytes_.data();
    acc_ = 0;
    held_ = 0;
    count_ = 0;
  }
  void put(std::uint32_t value, int width) {  // width <= 32
    acc_ = (acc_ << width) | value;
    held_ += width;
    count_ += width;
    if (held_ >= 32) {
      held_ -= 32;
      const std::uint32_t word = static_cast<std::uint32_t>(acc_ >> held_);
      out_[0] = static_cast<std::uint8_t>(word >> 24);
      out_[1] = static_cast<std::uint8_t>(word >> 16);
      out_[2] = static_cast<std::uint8_t>(word >> 8);
      out_[3] = static_cast<std::uint8_t>(word);
      out_ += 4;
    }
  }
  // Writes out what is held, the last byte filled with zeros; the stream then is `stream()`.
  void finish() {
    while (held_ > 0) {
      const int take = held_ >= 8 ? 8 : held_;
      held_ -= take;
      *out_++ = static_cast<std::uint8_t>((acc_ >> held_) << (8 - take));
    }
    *out_ = 0;  // one zero byte past the stream, for the packing's look-ahead
  }
  const std::uint8_t* stream() const { return bytes_.data(); }
  long count() const { return count_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t* out_ = nullptr;
  std::uint64_t acc_ = 0;
  int held_ = 0;
  long count_ = 0;
};

struct Workspace {
  MatchFinder finder;
  BitWriter writer;
};

// Pending raw bytes are always consecutive positions, from `top` down.
void write_raw_run(std::span<const std::uint8_t> in, long top, long& pending, BitWriter& w) {
  if (pending == 0) return;
  using namespace stream;
  if (pending <= kShortRawMax) {
    w.put(kShortRaw.value, kShortRaw.bits);
    w.put(static_cast<std::uint32_t>(pending - 1), kShortRawCountBits);
  } else {
    w.put(kLongRaw.value, kLongRaw.bits);
    w.put(static_cast<std::uint32_t>(pending - kLongRawBias), kLongRawCountBits);
  }
  // The bytes go out in falling position order: four at a time, read as one little-endian word
  // whose highest byte is the highest position.
  long k = 0;
  for (; k + 4 <= pending; k += 4) {
    std::uint32_t four;
    std::memcpy(&four, in.data() + top - k - 3, sizeof four);
    if constexpr (std::endian::native == std::endian::big) four = __builtin_bswap32(four);
    w.put(four, 32);
  }
  for (; k < pending; ++k) w.put(in[static_cast<std::size_t>(top - k)], 8);
  pending = 0;
}

void write_copy(const Match& copy, BitWriter& w) {
  using namespace stream;
  const auto L = static_cast<std::uint32_t>(copy.length);
  const auto D = static_cast<std::uint32_t>(copy.distance);
  if (L == 2 && D <= kCopy2MaxDistance) {
    w.put((kCopy2.value << kCopy2DistanceBits) | (D - 1), kCopy2.bits + kCopy2DistanceBits);
  } else if (L == 3 && D <= kCopy3MaxDistance) {
    w.put((kCopy3.value << kCopy3DistanceBits) | (D - 1), kCopy3.bits + kCopy3DistanceBits);
  } else if (L == 4 && D <= kCopy4MaxDistance) {
    w.put((kCopy4.value << kCopy4DistanceBits) | (D - 1), kCopy4.bits + kCopy4DistanceBits);
  } else {
    w.put((((kLongCopy.value << kLongCopyLengthBits) | (L - 1)) << kLongCopyDistanceBits) | (D - 1),
          kLongCopy.bits + kLongCopyLengthBits + kLongCopyDistanceBits);
  }
}

// Data byte k - 1 - m holds stream bits r + 8m .. r + 8m + 7 from bit 0 upwards, and data byte k
// the first r bits (none when r is 0: a zero filler).
void pack(const std::uint8_t* s, long bitlen, std::vector<std::uint8_t>& data) {
  const long k = bitlen / 8;
  const int r = static_cast<int>(bitlen % 8);
  data.resize(static_cast<std::size_t>(k + 1));
  std::uint8_t* d = data.data();
  d[k] = r == 0 ? 0 : static_cast<std::uint8_t>(kReversed[s[0]] & ((1u << r) - 1));
  if (r == 0) {
    for (long m = 0; m < k; ++m) d[k - 1 - m] = kReversed[s[m]];
  } else {
    for (long m = 0; m < k; ++m) {
      d[k - 1 - m] = kReversed[static_cast<std::uint8_t>((s[m] << r) | (s[m + 1] >> (8 - r)))];
    }
  }
}

void spread(const std::uint8_t* s, long bitlen, BitArray& bits) {
  bits.assign_zero(static_cast<std::size_t>(bitlen));
  std::uint8_t* b = bits.data();
  const long whole = bitlen / 8;
  for (long m = 0; m < whole; ++m) std::memcpy(b + 8 * m, kSpread[s[m]].data(), 8);
  if (bitlen % 8 != 0) std::memcpy(b + 8 * whole, kSpread[s[whole]].data(), static_cast<std::size_t>(bitlen % 8));
}

}  // namespace

long compress_fast(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data, BitArray* bits) {
  static Workspace ws;
  const long n = static_cast<long>(in.size());
  ws.finder.reset(in);
  BitWriter& w = ws.writer;
  w.start(n);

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
      copy = ws.finder.next(at);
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

}  // namespace kz
