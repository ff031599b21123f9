/*
 * Keeps a DAT file as its bytes plus the offset and size of each section, and lends those bytes to
 * the table-based library only while a call runs. Opening and editing both end in load, which
 * walks the sections and replaces bytes_ and sections_ only when the walk finds no fault. Reading
 * a section puts just that slice into a held file, where its header lies at position 0. The
 * library's tables are shared, so TablesLock is taken before a HeldFile is made and outlives it.
 */
#include "kz/dat_file.h"

#include <algorithm>

#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/held_file.h"
#include "kz/startup.h"

namespace kz {

namespace {

enum How { kInsert = 0, kReplace = 1, kErase = 2 };

// Why the walk stopped before the end of the file, in dattool's words.
std::string layout_reason(const SectionWalk& walk) {
  const std::string at = " at offset " + std::to_string(walk.fault_offset);
  const std::string left = std::to_string(walk.left);
  const std::string size = "SECTIONSIZE " + std::to_string(walk.size) + at;
  switch (walk.fault) {
    case LayoutFault::none:
      break;
    case LayoutFault::header_cut:
      return "the file ends " + left + " bytes into the 10-byte section header" + at;
    case LayoutFault::size_zero:
      return "SECTIONSIZE 0" + at + " ends the sections, yet " + left + " bytes of the file remain";
    case LayoutFault::size_too_small:
      return size + " is below 11 (10 header bytes and at least one data byte)";
    case LayoutFault::past_end:
      return size + " reaches past the end of the file (" + left + " bytes left)";
  }
  return "";
}

std::string faults_reason(const KZD_SECTIONHEADER& header, const SectionFaults& f) {
  std::string reason;
  // Joins several faults with "; ", as in "LASTBITS 9 is above 7; CHECKSUM 3 stored, the data
  // gives 5".
  const auto add = [&reason](const std::string& text) { reason += (reason.empty() ? "" : "; ") + text; };
  if (f.lastbits_above_max) add("LASTBITS " + std::to_string(header.LASTBITS) + " is above 7");
  if (f.checksum_differs) {
    add("CHECKSUM " + std::to_string(header.CHECKSUM) + " stored, the data gives " +
        std::to_string(f.computed));
  }
  if (f.does_not_decode) {
    add("the stream does not decode into its " + std::to_string(header.UNPACKEDSIZE) +
        " bytes (a token reads past the end of the stream or copies from outside the output)");
  }
  if (f.bits_past_end > 0) {
    add("the stream holds " + std::to_string(f.bits_past_end) + (f.bits_past_end == 1 ? " bit" : " bits") +
        " past its last token: its " + std::to_string(header.UNPACKEDSIZE) +
        " bytes (UNPACKEDSIZE) are decoded before its data ends");
  }
  return reason;
}

// The section held alone in virtual file K from position 0, checked and decoded. The caller holds
// the lock.
std::vector<std::uint8_t> decode_held(float k, const std::string& shown, long index) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(k, 0, header);
  SectionFaults found = check_section(k, SectionPlace{index, 0, header}, false);
  ByteArray out;
  // The stream is decoded only when the header checks found nothing, so a wrong CHECKSUM or
  // LASTBITS is reported without a decoding attempt.
  if (!found.any()) {
    try {
      found.bits_past_end = std::max(0L, decode_section_at(k, 0, out));
    } catch (const SubscriptError&) {
      // Recorded as a fault and not passed on, so that the caller gets a kz::Error with file and
      // section.
      found.does_not_decode = true;
    }
  }
  if (found.any()) throw Error(shown, index, faults_reason(header, found));
  return std::move(out.vec());
}

}  // namespace

std::string DatFile::shown() const { return name_.empty() ? "(DAT file in memory)" : name_; }

// COUNT is the number of allowed indices. With 3 sections insert passes 4 and so accepts 3, the
// place after the last one, while replace and erase stop at 2; with no sections those two refuse
// everything.
void DatFile::check_index(std::size_t i, std::size_t count) const {
  if (i >= count) throw IndexError(shown(), static_cast<long>(i), static_cast<long>(count));
}

DatFile DatFile::open(const std::string& path) {
  const TablesLock lock;
  const HeldFile file(path);
  DatFile dat(path);
  // The bytes come from FILE, which has to stay held until load has copied them.
  dat.load(file.bytes());
  return dat;
}

DatFile DatFile::from_bytes(std::span<const std::uint8_t> bytes, std::string name) {
  DatFile dat(std::move(name));
  const TablesLock lock;
  dat.load(bytes);
  return dat;
}

// Takes BYTES as the file's content once they walk soundly to their end. The caller holds the lock.
void DatFile::load(std::span<const std::uint8_t> bytes) {
  const HeldFile file(name_, bytes, shown());
  const SectionWalk walk = walk_sections(file.handle());
  if (walk.fault != LayoutFault::none) throw Error(shown(), walk.sound, layout_reason(walk));
  std::vector<Place> places;
  places.reserve(walk.sections.size());
  for (const SectionPlace& s : walk.sections) {
    places.push_back({static_cast<std::size_t>(s.offset), static_cast<std::size_t>(s.header.SECTIONSIZE)});
  }
  // Reached only after a sound walk, so a refused file or edit leaves the members untouched.
  bytes_.assign(bytes.begin(), bytes.end());
  sections_ = std::move(places);
}

std::vector<std::uint8_t> DatFile::section(std::size_t i) const {
  check_index(i, sections_.size());
  const Place& p = sections_[i];
  const TablesLock lock;
  // With sections of 30 and 12 bytes, section(1) holds bytes 30 to 41 alone, so damage elsewhere
  // in the file has no bearing on it.
  const HeldFile file(name_, std::span(bytes_).subspan(p.offset, p.size), shown());
  return decode_held(file.handle(), shown(), static_cast<long>(i));
}

SectionInfo DatFile::info(std::size_t i) const {
  check_index(i, sections_.size());
  const Place& p = sections_[i];
  const TablesLock lock;
  const HeldFile file(name_, std::span(bytes_).subspan(p.offset, p.size), shown());
  KZD_SECTIONHEADER h{};
  KZD_GETHEADER(file.handle(), 0, h);
  // Of the faults found only the checksum's goes into the result; nothing is thrown for them here,
  // so a damaged section can still be described.
  const SectionFaults found = check_section(file.handle(), SectionPlace{static_cast<long>(i), 0, h}, false);
  return {i,          p.offset,    h.SECTIONSIZE, h.UNPACKEDSIZE,         h.LASTBITS,
          h.CHECKSUM, h.RESERVED1, h.RESERVED2,   !found.checksum_differs};
}

void DatFile::append(std::span<const std::uint8_t> data) { edit(sections_.size(), data, kInsert); }

void DatFile::insert(std::size_t i, std::span<const std::uint8_t> data) {
  check_index(i, sections_.size() + 1);
  edit(i, data, kInsert);
}

void DatFile::replace(std::size_t i, std::span<const std::uint8_t> data) {
  check_index(i, sections_.size());
  edit(i, data, kReplace);
}

void DatFile::erase(std::size_t i) {
  check_index(i, sections_.size());
  edit(i, {}, kErase);
}

void DatFile::edit(std::size_t i, std::span<const std::uint8_t> data, int how) {
  const TablesLock lock;
  const HeldFile file(name_, bytes_, shown());
  const float k = file.handle();
  // A float is exact for whole numbers up to 16,777,216. Sections take at least 11 bytes, so a
  // file of 262,145 bytes has at most 23,831 of them and no index is rounded.
  const float section = static_cast<float>(i);
  try {
    if (how == kErase) {
      KZD_DELETE_SECTION(k, section);
    } else {
      ByteArray array(std::vector<std::uint8_t>(data.begin(), data.end()));
      KZD_ENCODE_SECTION(k, section, array, how == kReplace ? 1.0f : 0.0f);
    }
  } catch (const LimitError& e) {
    throw Error(shown(), static_cast<long>(i), e.what());
  }
  // The routines above changed the held copy, not bytes_. load checks that result and rebuilds the
  // offsets, which can shift with an insert, replace or erase.
  load(file.copy());
}

void DatFile::save(const std::string& path) const {
  // The file table keeps at most 255 bytes of a name and drops trailing spaces when it saves.
  if (path.size() > static_cast<std::size_t>(KZC_NAME_WIDTH)) {
    throw FileError(path, name_too_long(path.size(), static_cast<std::size_t>(KZC_NAME_WIDTH)), false);
  }
  // Tested before back() below, which must not be called on an empty string.
  if (path.empty()) throw FileError(path, "files are not written under an empty name", false);
  if (path.back() == ' ') throw FileError(path, kNameEndsInSpace, false);
  const TablesLock lock;
  const HeldFile file(path, bytes_, path);
  try {
    KZC_SAVE_FILE(file.handle());
  } catch (const std::exception& e) {
    throw file_error(path, e);
  }
}

std::vector<std::uint8_t> compress(std::span<const std::uint8_t> data) {
  DatFile dat("(section)");
  dat.append(data);
  return dat.bytes();
}

std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> section, const std::string& name) {
  const DatFile dat = DatFile::from_bytes(section, name.empty() ? "(section)" : name);
  // Bytes after the first section that parse as further sections end here; those that do not are
  // refused earlier, by load. Empty input gives size 0.
  if (dat.size() != 1) {
    throw Error(dat.name(), std::nullopt,
                "holds " + std::to_string(dat.size()) + " sections, not one: " +
                    (dat.size() == 0 ? "no header" : "bytes after the first section's SECTIONSIZE"));
  }
  return dat.section(0);
}

}  // namespace kz
