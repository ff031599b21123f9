/*
 * Lays files out as one stored ZIP archive in a byte vector: a local header, name and contents for
 * each entry, then the central directory, then the closing record. zip_archive first adds up the
 * exact size and refuses what the 16-bit and 32-bit fields cannot hold, so the narrowing casts
 * later on lose nothing. The first pass over the entries notes each offset and CRC-32, which the
 * directory pass needs again.
 */
#include "kz/core/zip_archive.h"

#include <array>

#include "kz/core/table.h"

namespace kz {

namespace {

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    // Eight steps, one for each bit, lowest bit first. For i = 128 seven shifts bring c down to 1,
    // and the eighth makes it 0xEDB88320, which becomes table[128].
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}();

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr std::uint32_t kDosDate = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
constexpr std::uint32_t kDosTime = 0;                           // 00:00:00
constexpr std::uint64_t kZipLimit = 0xFFFFFFFFu;

// The fields a local header and a central directory entry share, from "version needed" on.
void common_fields(std::vector<std::uint8_t>& out, const ZipEntry& e, std::uint32_t crc) {
  put16(out, 10);  // version needed: 1.0, stored
  put16(out, 0);   // flags
  put16(out, 0);   // method: stored
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, crc);
  put32(out, static_cast<std::uint32_t>(e.bytes.size()));  // compressed size
  put32(out, static_cast<std::uint32_t>(e.bytes.size()));  // size
  put16(out, static_cast<std::uint32_t>(e.name.size()));
  put16(out, 0);  // extra field length
}

}  // namespace

// With n = 0 the loop is skipped and the two inversions cancel, so an empty file has CRC 0.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) c = kCrcTable[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::vector<std::uint8_t> zip_archive(const std::vector<ZipEntry>& entries) {
  if (entries.size() > 0xFFFF) {
    throw LimitError("a ZIP archive of " + std::to_string(entries.size()) + " files; it holds at most 65535");
  }
  // Summed in 64 bits so that a total past 4 GiB is seen instead of wrapping.
  std::uint64_t total = 22;
  for (const ZipEntry& e : entries) {
    if (e.name.size() > 0xFFFF)
      throw LimitError("a file name of " + std::to_string(e.name.size()) +
                       " bytes in a ZIP archive; at most 65535");
    // 30 and 46 are the fixed bytes of a local header and a directory entry, and the name is
    // written in both. One entry named "a" with 5 bytes gives 22 + 30 + 46 + 2 + 5 = 105. A field
    // added to either header has to be counted here too.
    total += 30 + 46 + 2 * e.name.size() + e.bytes.size();
  }
  if (total > kZipLimit)
    throw LimitError("a ZIP archive of " + std::to_string(total) + " bytes; at most 4294967295");

  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(total));
  std::vector<std::uint32_t> offsets;
  std::vector<std::uint32_t> crcs;
  for (const ZipEntry& e : entries) {
    // The directory points back at the local header, so the offset is taken before that header's
    // first byte is written.
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    crcs.push_back(crc32(e.bytes.data(), e.bytes.size()));
    put32(out, 0x04034B50);  // local file header
    common_fields(out, e, crcs.back());
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
  }
  const auto directory = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ZipEntry& e = entries[i];
    put32(out, 0x02014B50);  // central directory entry
    put16(out, 20);          // made by: MS-DOS attributes, version 2.0
    common_fields(out, e, crcs[i]);
    put16(out, 0);  // comment length
    put16(out, 0);  // disk number
    put16(out, 0);  // internal attributes
    put32(out, 0);  // external attributes
    put32(out, offsets[i]);
    out.insert(out.end(), e.name.begin(), e.name.end());
  }
  const auto directory_size = static_cast<std::uint32_t>(out.size()) - directory;
  put32(out, 0x06054B50);  // end of central directory
  put16(out, 0);           // this disk
  put16(out, 0);           // the directory's disk
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put16(out, static_cast<std::uint32_t>(entries.size()));
  put32(out, directory_size);
  put32(out, directory);
  put16(out, 0);  // comment length
  return out;
}

}  // namespace kz
