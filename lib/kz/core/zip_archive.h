// kz/core/zip_archive.h: several files as one ZIP archive held in memory, for handing out a set of
// files in one piece (the web page's "all at once" downloads). The files are stored, not
// compressed (method 0), in the order given, each with its CRC-32; every entry carries the same
// time stamp, 1980-01-01 00:00, so the same files always give the same bytes. Names are taken as
// they are, bytes of UTF-8, "/" between folders.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kz {

struct ZipEntry {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The CRC-32 of BYTES (the polynomial of ZIP, PNG and gzip).
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t n);

// The archive of ENTRIES. Refused with kz::LimitError: more than 65,535 entries, a name longer than
// 65,535 bytes, or an archive that would pass 4 GiB (beyond a plain ZIP's 32-bit sizes).
std::vector<std::uint8_t> zip_archive(const std::vector<ZipEntry>& entries);

}  // namespace kz
