// kz/dat_file.h: a DAT file as a value: its bytes, its sections by whole-number index, their
// decoded bytes, and the edits dattool makes, giving the same bytes as dattool's verbs.
//
// A DatFile holds the whole file in memory (at most 262,145 bytes, what a virtual file holds) and
// the place of each section; nothing stays open. Opening refuses a file whose sections do not lie
// back to back up to its end (kz::Error naming the file, the first section that does not and why),
// as dattool's editing verbs do; a section whose checksum or stream is damaged is found when it is
// read (section()) and may be replaced or erased. An empty file is a DAT file of no section.
// Indices count from 0; one outside the sections throws kz::IndexError. Bytes to pack hold at most
// 65,535 bytes, and a DAT file that would outgrow a virtual file is refused (kz::Error); a refused
// edit leaves the DatFile as it was.
//
// Threads: every member takes kz::TablesLock while it uses the library's tables, so DatFile objects
// may be used from several threads at once; one object is as safe to share as a std::vector (any
// number of readers, or one writer).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kz/core/errors.h"

namespace kz {

// A section's header and where it lies.
struct SectionInfo {
  std::size_t index = 0;
  std::size_t offset = 0;         // of its header in the file
  std::size_t packed_size = 0;    // SECTIONSIZE: the 10 header bytes and the packed stream
  std::size_t unpacked_size = 0;  // UNPACKEDSIZE
  unsigned lastbits = 0;          // LASTBITS: stream bits in the last data byte
  unsigned checksum = 0;          // CHECKSUM as stored
  unsigned reserved1 = 0;         // RESERVED1 and RESERVED2, as stored
  unsigned reserved2 = 0;
  bool checksum_ok = false;  // CHECKSUM is the XOR of the data bytes
};

class DatFile {
 public:
  // An empty DAT file; NAME (none by default) is named in the errors.
  DatFile() = default;
  explicit DatFile(std::string name) : name_(std::move(name)) {}
  // Reads the file at PATH, for reading only. kz::FileError when it cannot be read (a missing
  // file is not created), kz::Error when it is larger than a virtual file or its sections do not
  // lie back to back.
  static DatFile open(const std::string& path);
  // The DAT file whose bytes are BYTES, refused as open() refuses; NAME is named in the errors.
  static DatFile from_bytes(std::span<const std::uint8_t> bytes, std::string name = "");

  const std::string& name() const noexcept { return name_; }
  std::size_t size() const noexcept { return sections_.size(); }
  const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }

  // Section I decoded, as dattool extract writes it. kz::Error naming the section when its LASTBITS
  // is above 7, its CHECKSUM is not its data's, or its stream does not decode or holds data past
  // what it decodes to.
  std::vector<std::uint8_t> section(std::size_t i) const;
  SectionInfo info(std::size_t i) const;

  // DATA packed as a new last section (dattool pack, one FILE at a time).
  void append(std::span<const std::uint8_t> data);
  // DATA packed as section I, 0 to size(); section I and those after it move up one (dattool
  // insert).
  void insert(std::size_t i, std::span<const std::uint8_t> data);
  // DATA packed in place of section I (dattool replace).
  void replace(std::size_t i, std::span<const std::uint8_t> data);
  // Removes section I; those after it move down one (dattool delete).
  void erase(std::size_t i);

  // Writes the bytes to PATH as dattool saves: into a new file beside it, flushed, then renamed
  // over it, so PATH is the old file or the whole new one; through a symbolic link, the file it
  // points to. Refused (kz::FileError): a name longer than 255 bytes or ending in a space, a
  // folder at PATH, a file with several hard links, and every failure of the system.
  void save(const std::string& path) const;

 private:
  struct Place {
    std::size_t offset;
    std::size_t size;
  };
  // The shown name: "" becomes "(DAT file in memory)".
  std::string shown() const;
  void check_index(std::size_t i, std::size_t count) const;
  void load(std::span<const std::uint8_t> bytes);
  void edit(std::size_t i, std::span<const std::uint8_t> data, int how);

  std::string name_;
  std::vector<std::uint8_t> bytes_;
  std::vector<Place> sections_;
};

// One section's bytes: the 10-byte header and the packed stream of DATA (at most 65,535 bytes),
// as DatFile::append packs it; refused as append refuses (kz::Error).
std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data);
// The decoded bytes of SECTION, a header and its packed stream, checked as DatFile::section checks
// (kz::Error naming NAME); bytes after the section's SECTIONSIZE are refused as well.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> section, const std::string& name = "");

}  // namespace kz
