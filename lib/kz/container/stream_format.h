// kz/container/stream_format.h: the format at the bottom of the container: the section header
// record, the token alphabet of a section's compressed stream, the limits of a section and the copy
// record of the compressor's search. The compressor, the decompressor and the sections all build
// on it; it builds on nothing else of the container.
//
// A section is a 10-byte header and its packed stream:
//
//   offset  width  field          meaning
//   0       1      LASTBITS       stream bits held by the last data byte, 0..7 (0: a zero filler)
//   1       1      CHECKSUM       XOR of all data bytes
//   2       2      RESERVED1      written as 0, never consulted
//   4       2      UNPACKEDSIZE   bytes the section decompresses to
//   6       2      RESERVED2      written as 0, never consulted
//   8       2      SECTIONSIZE    the whole section in bytes, these 10 included
//   10      SECTIONSIZE - 10      the packed stream
//
// The 16-bit fields follow the virtual file's byte order. The data bytes hold the stream from the
// last data byte towards the first, each byte filled from bit 0 upwards; the last data byte takes
// the first LASTBITS bits of the stream, or none at all (a zero filler) when LASTBITS is 0.
//
// The stream is a run of tokens; each starts with a 2- or 3-bit prefix, and every prefix and field
// is an unsigned number written most significant bit first. Output is produced from its last
// position down to 0; a raw run's first byte lands at the highest position, and a copy of length L
// at distance D sets output(p) = output(p + D) one byte at a time while p moves down.
//
//   prefix  fields                      token            produces
//   00      n (3 bits)                  short raw run    n + 1 raw bytes (1..8), 8 bits each
//   01      d (8)                       copy of 2        2 bytes from distance d + 1 (1..256)
//   100     d (9)                       copy of 3        3 bytes from distance d + 1 (1..512)
//   101     d (10)                      copy of 4        4 bytes from distance d + 1 (1..1024)
//   110     m (8), then d (12)          long copy        m + 1 bytes (1..256), distance d + 1 (1..4096)
//   111     n (8)                       long raw run     n + 9 raw bytes (9..264), 8 bits each
//
// The writer never uses a long copy of 1 byte or a long raw run of 264; a reader accepts both.
#pragma once
#include <array>
#include <cstdint>

struct KZD_SECTIONHEADER {
  std::uint8_t LASTBITS;
  std::uint8_t CHECKSUM;
  std::uint16_t RESERVED1;
  std::uint16_t UNPACKEDSIZE;
  std::uint16_t RESERVED2;
  std::uint16_t SECTIONSIZE;
  bool operator==(const KZD_SECTIONHEADER&) const = default;
};

// The header at POSIT of virtual file FILENUM. On a file that is not open every field reads 0 and
// nothing is written; a header reaching beyond the store throws kz::SubscriptError.
void KZD_GETHEADER(float FILENUM, float POSIT, KZD_SECTIONHEADER& VARB);
void KZD_PUTHEADER(float FILENUM, float POSIT, const KZD_SECTIONHEADER& VARB);

namespace kz {

// A copy the compressor's search chose: `length` bytes from `distance` above; length 0 or 1 means
// none.
struct Match {
  long length = 0;
  long distance = 0;
  bool operator==(const Match&) const = default;
};

}  // namespace kz

namespace kz::stream {

struct Prefix {
  unsigned value;
  int bits;
};

// The first two bits tell the short tokens apart; 10 and 11 take one bit more.
inline constexpr int kFirstPrefixBits = 2;
inline constexpr Prefix kShortRaw{0b00, 2};
inline constexpr Prefix kCopy2{0b01, 2};
inline constexpr Prefix kCopy3{0b100, 3};
inline constexpr Prefix kCopy4{0b101, 3};
inline constexpr Prefix kLongCopy{0b110, 3};
inline constexpr Prefix kLongRaw{0b111, 3};

inline constexpr int kByteBits = 8;           // each raw byte
inline constexpr int kShortRawCountBits = 3;  // n, for n + 1 bytes
inline constexpr int kCopy2DistanceBits = 8;  // each distance field holds distance - 1
inline constexpr int kCopy3DistanceBits = 9;
inline constexpr int kCopy4DistanceBits = 10;
inline constexpr int kLongCopyLengthBits = 8;  // m, for m + 1 bytes
inline constexpr int kLongCopyDistanceBits = 12;
inline constexpr int kLongRawCountBits = 8;  // n, for n + 9 bytes

inline constexpr long kCopy2Length = 2;  // the short copies' fixed lengths
inline constexpr long kCopy3Length = 3;
inline constexpr long kCopy4Length = 4;
inline constexpr long kShortRawMax = 8;  // raw runs of 1..8 use the short token
inline constexpr long kLongRawBias = 9;  // a long raw run's field is its length - 9
inline constexpr long kCopy2MaxDistance = 256;
inline constexpr long kCopy3MaxDistance = 512;
inline constexpr long kCopy4MaxDistance = 1024;

// The token alphabet as data, one entry per token, for readers that decode by table: the prefix,
// whether the token is a raw run, its count field (raw bytes or copy length; width 0 for the short
// copies, whose length is fixed) and what is added to it, and the distance field that follows
// (width 0 for raw runs; the distance is the field + 1).
struct TokenForm {
  Prefix prefix;
  bool raw;
  int count_bits;
  long count_add;
  int distance_bits;
};
inline constexpr std::array<TokenForm, 6> kTokenForms{{
    {kShortRaw, true, kShortRawCountBits, 1, 0},
    {kCopy2, false, 0, kCopy2Length, kCopy2DistanceBits},
    {kCopy3, false, 0, kCopy3Length, kCopy3DistanceBits},
    {kCopy4, false, 0, kCopy4Length, kCopy4DistanceBits},
    {kLongCopy, false, kLongCopyLengthBits, 1, kLongCopyDistanceBits},
    {kLongRaw, true, kLongRawCountBits, kLongRawBias, 0},
}};

// What the compressor's search may choose.
inline constexpr long kMaxDistance = 4096;
inline constexpr long kMaxCopyLength = 256;
inline constexpr long kMinCopyLength = 2;
inline constexpr long kMaxPendingRaw = 263;  // reaching this many pending raw bytes writes them
inline constexpr long kRawBufferSize = 264;
inline constexpr long kLowestExtension = 2;  // a copy never extends below position 2
inline constexpr long kFlushPosition = 8;    // pending raw bytes are written once 8 is done

// The section around the stream.
inline constexpr long kHeaderBytes = 10;
inline constexpr long kSizeOffset = 8;                      // where SECTIONSIZE lies in the header
inline constexpr long kSmallestSection = kHeaderBytes + 1;  // the header and one data byte
inline constexpr long kMaxLastBits = 7;
inline constexpr long kMaxUnpackedSize = 65535;  // UNPACKEDSIZE is 16-bit
inline constexpr long kMaxSectionSize = 65535;   // SECTIONSIZE is 16-bit, header included

// Each byte value with its bits in reverse order: a field that starts on a byte boundary is stored
// bit-reversed in the data bytes.
inline constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned v = 0; v < 256; ++v) {
    unsigned r = 0;
    for (unsigned b = 0; b < 8; ++b) r |= ((v >> b) & 1u) << (7 - b);
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}();

}  // namespace kz::stream
