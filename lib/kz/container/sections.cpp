#include "kz/container/sections.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kz/container/codec_workspace.h"
#include "kz/container/compressor.h"
#include "kz/container/decompressor.h"
#include "kz/container/stream_format.h"
#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace {

using namespace kz::stream;
using kz::SectionWalk;

float file_length(float FILENUM) { return static_cast<float>(kz::file_record(FILENUM).FLEN); }

// The XOR of N bytes, eight at a time.
std::uint8_t xor_of(const std::uint8_t* bytes, long n) {
  std::uint64_t eight = 0;
  long k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + k, sizeof word);
    eight ^= word;
  }
  eight ^= eight >> 32;
  eight ^= eight >> 16;
  eight ^= eight >> 8;
  auto sum = static_cast<std::uint8_t>(eight);
  for (; k < n; ++k) sum ^= bytes[k];
  return sum;
}

// Where the walk is after SECTION steps, as a walk that goes on while it has taken fewer than
// SECTION steps (none for an index of 0 or below): the start of that section, or where the walk
// stops for the count and beyond. Reaching the header beyond the store throws, as reading it would.
float location_in(const SectionWalk& w, float SECTION) {
  if (!(SECTION > 0)) return 0;
  const double steps = std::ceil(static_cast<double>(SECTION));
  const double count = static_cast<double>(w.sections.size());
  if (steps < count) return static_cast<float>(w.sections[static_cast<std::size_t>(steps)].offset);
  if (steps > count && w.beyond_store) throw kz::SubscriptError();
  return static_cast<float>(w.end);
}

float count_in(const SectionWalk& w) {
  if (w.beyond_store) throw kz::SubscriptError();
  return static_cast<float>(w.sections.size());
}

// Where SECTION ends: the start of the next one, but never past the file's end, so that a last
// section reaching past the end is cut at its start rather than read beyond the data.
float section_end(float FILENUM, const SectionWalk& w, float SECTION) {
  return std::min(location_in(w, SECTION + 1), file_length(FILENUM));
}

void delete_section(float FILENUM, const SectionWalk& w, float SECTION) {
  const float L = location_in(w, SECTION);
  if (L < file_length(FILENUM)) KZC_SHIFT_BYTES(FILENUM, section_end(FILENUM, w, SECTION), L);
}

// Refuses, before anything changes, a section of SIZE bytes that would make the file longer than
// a virtual file holds once it is in place at POSIT (replacing SECTION when OVERWRITE is 1).
void check_room(float FILENUM, const SectionWalk* w, float SECTION, float POSIT, float OVERWRITE, long SIZE) {
  if (KZC_FILE_OPEN(FILENUM) == 0) return;
  const double FLEN = file_length(FILENUM);
  double kept = FLEN;
  if (OVERWRITE == 1 && POSIT < FLEN) kept -= section_end(FILENUM, *w, SECTION) - POSIT;
  const double final_length = std::max<double>(kept, POSIT) + static_cast<double>(SIZE);
  if (final_length > KZC_SLOT_CAPACITY) {
    throw kz::DatFullError(kz::quoted(kz::disk_name(FILENUM)) + " would grow to " +
                           std::to_string(static_cast<long>(final_length)) +
                           " bytes with this section; a virtual file holds at most " +
                           std::to_string(KZC_SLOT_CAPACITY) + " bytes");
  }
}

// The header and data bytes at POSIT, where the space for them has been opened (or the file ends).
void put_section(float FILENUM, float POSIT, const KZD_SECTIONHEADER& header, const kz::ByteArray& data) {
  KZD_PUTHEADER(FILENUM, POSIT, header);
  KZC_PUT_ARRAY(FILENUM, POSIT + kHeaderBytes, data);
}

// Stores a compressed section as SECTION, found by the walk `w` at POSIT.
void place_section(float FILENUM, float SECTION, const SectionWalk& w, float POSIT, float OVERWRITE,
                   const KZD_SECTIONHEADER& header, const kz::ByteArray& data) {
  if (OVERWRITE == 1) {
    delete_section(FILENUM, w, SECTION);
    // Found afresh: a damaged section shorter than its header has its SECTIONSIZE among the bytes
    // just moved, so the walk to SECTION may go elsewhere now.
    KZD_MAKE_SECTION_SPACE(FILENUM, SECTION, header.SECTIONSIZE);
  } else if (POSIT < file_length(FILENUM)) {
    KZC_SHIFT_BYTES(FILENUM, POSIT, POSIT + header.SECTIONSIZE);
  }
  put_section(FILENUM, POSIT, header, data);
}

// The whole of virtual file SOURCE, read in place when it is open. A file that is not open reads
// as KZC_GET_ARRAY gives it, into `copy`.
std::span<const std::uint8_t> file_bytes(float SOURCE, kz::ByteArray& copy) {
  const long FLEN = kz::file_record(SOURCE).FLEN;
  if (KZC_FILE_OPEN(SOURCE) != 0) {
    return {KZC_FILEDATA[kz::whole(SOURCE)].data(), static_cast<std::size_t>(FLEN)};
  }
  copy.assign_zero(static_cast<std::size_t>(FLEN));
  KZC_GET_ARRAY(SOURCE, 0, copy);
  return copy.vec();
}

// A new virtual file named "t" and its handle, holding `data`.
float new_extract_file(const kz::ByteArray& data) {
  const float K = KZC_NEW_FILE("newfile");
  KZC_RENAME_FILE(K, "t" + KZC_STR(K));
  KZC_PUT_ARRAY(K, 0, data);
  return K;
}

}  // namespace

namespace kz {

// Two views in one pass: the walk of the section routines, which goes on while the file has data
// and stops only at a zero SECTIONSIZE, and the first header at which a strict reader must stop.
SectionWalk walk_sections(float FILENUM) {
  SectionWalk w;
  const long FLEN = file_record(FILENUM).FLEN;
  bool faulted = false;
  long POSIT = 0;
  auto fault = [&](LayoutFault what, long size) {
    if (faulted) return;
    faulted = true;
    w.sound = static_cast<long>(w.sections.size());
    w.fault = what;
    w.fault_offset = POSIT;
    w.left = FLEN - POSIT;
    w.size = size;
  };
  while (POSIT < FLEN) {
    if (FLEN - POSIT < kHeaderBytes) fault(LayoutFault::header_cut, 0);
    if (POSIT + kHeaderBytes > KZC_SLOT_CAPACITY) {
      w.beyond_store = true;
      break;
    }
    KZD_SECTIONHEADER header{};
    KZD_GETHEADER(FILENUM, static_cast<float>(POSIT), header);
    const long size = header.SECTIONSIZE;
    if (size == 0) {
      fault(LayoutFault::size_zero, 0);
      break;
    }
    if (size < kSmallestSection) {
      fault(LayoutFault::size_too_small, size);
    } else if (size > FLEN - POSIT) {
      fault(LayoutFault::past_end, size);
    }
    w.sections.push_back({static_cast<long>(w.sections.size()), POSIT, header});
    POSIT += size;
  }
  w.end = POSIT;
  if (!faulted) w.sound = static_cast<long>(w.sections.size());
  return w;
}

SectionFaults check_section(float FILENUM, const SectionPlace& s, bool decode) {
  SectionFaults faults;
  faults.lastbits_above_max = s.header.LASTBITS > kMaxLastBits;
  if (KZC_FILE_OPEN(FILENUM) != 0) {
    auto& store = KZC_FILEDATA[whole(FILENUM)];
    const long first = s.offset + kHeaderBytes;
    const long last = s.offset + s.header.SECTIONSIZE - 1;
    if (first >= 0 && last < static_cast<long>(store.size)) {
      if (last >= first) faults.computed = xor_of(store.data() + first, last - first + 1);
    } else {
      for (long k = first; k <= last; ++k) faults.computed ^= store[k];  // throws past the store
    }
  }
  faults.checksum_differs = faults.computed != s.header.CHECKSUM;
  if (decode && !faults.lastbits_above_max) {
    ByteArray decoded;
    try {
      faults.bits_past_end = std::max(0L, decode_section_at(FILENUM, static_cast<float>(s.offset), decoded));
    } catch (const SubscriptError&) {
      faults.does_not_decode = true;
    }
  }
  return faults;
}

float extract_section_at(float FILENUM, float POSIT, long* bits_past_end) {
  if (KZC_FREEFILE() == -1) return -1;
  ByteArray data;
  const long left = decode_section_at(FILENUM, POSIT, data);
  if (bits_past_end != nullptr) *bits_past_end = std::max(0L, left);
  return new_extract_file(data);
}

void append_file_section(float FILENUM, float& END, float SOURCE) {
  ByteArray copy;
  const std::span<const std::uint8_t> in = file_bytes(SOURCE, copy);
  ByteArray packed;
  const KZD_SECTIONHEADER header = compress_section(in, packed.vec());
  check_room(FILENUM, nullptr, 0, END, 0, header.SECTIONSIZE);
  if (END < file_length(FILENUM)) KZC_SHIFT_BYTES(FILENUM, END, END + header.SECTIONSIZE);
  put_section(FILENUM, END, header, packed);
  END += header.SECTIONSIZE;
  codec_workspace.packed.swap(packed.vec());  // its storage serves the next section
}

}  // namespace kz

float KZD_SECTION_LOCATION(float FILENUM, float SECTION) {
  return location_in(kz::walk_sections(FILENUM), SECTION);
}

float KZD_SECTION_COUNT(float FILENUM) { return count_in(kz::walk_sections(FILENUM)); }

void KZD_MAKE_SECTION_SPACE(float FILENUM, float SECTION, float NEWLEN) {
  const float L = KZD_SECTION_LOCATION(FILENUM, SECTION);
  if (L < file_length(FILENUM)) KZC_SHIFT_BYTES(FILENUM, L, L + NEWLEN);
}

void KZD_DELETE_SECTION(float FILENUM, float SECTION) {
  delete_section(FILENUM, kz::walk_sections(FILENUM), SECTION);
}

void KZD_ENCODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY, float& OVERWRITE) {
  if (OVERWRITE != 0) OVERWRITE = 1;
  const SectionWalk w = kz::walk_sections(FILENUM);
  const float POSIT = location_in(w, SECTION);
  kz::ByteArray packed;
  const KZD_SECTIONHEADER header = kz::compress_section(ARRY.vec(), packed.vec());
  check_room(FILENUM, &w, SECTION, POSIT, OVERWRITE, header.SECTIONSIZE);
  ARRY.vec().swap(packed.vec());
  kz::codec_workspace.packed.swap(packed.vec());  // the input's storage serves the next section
  place_section(FILENUM, SECTION, w, POSIT, OVERWRITE, header, ARRY);
}

void KZD_ENCODE_FILE(float FILENUM, float SECTION, float SOURCE, float& OVERWRITE) {
  if (OVERWRITE != 0) OVERWRITE = 1;
  const SectionWalk w = kz::walk_sections(FILENUM);
  const float POSIT = location_in(w, SECTION);
  kz::ByteArray copy;
  const std::span<const std::uint8_t> in = file_bytes(SOURCE, copy);
  kz::ByteArray packed;
  const KZD_SECTIONHEADER header = kz::compress_section(in, packed.vec());
  check_room(FILENUM, &w, SECTION, POSIT, OVERWRITE, header.SECTIONSIZE);
  place_section(FILENUM, SECTION, w, POSIT, OVERWRITE, header, packed);
  kz::codec_workspace.packed.swap(packed.vec());
}

// The bits are read straight from the data bytes (kz::decode_section_at); the bit-array path
// below gives the same result and stays callable, and the tests hold the two together.
void KZD_DECODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY) {
  ARRY.assign_zero(0);
  const SectionWalk w = kz::walk_sections(FILENUM);
  if (SECTION < 0 || SECTION >= count_in(w)) return;
  kz::decode_section_at(FILENUM, location_in(w, SECTION), ARRY);
}

float KZD_EXTRACT_SECTION(float FILENUM, float SECTION) {
  if (KZC_FREEFILE() == -1) return -1;
  kz::ByteArray data;
  KZD_DECODE_SECTION(FILENUM, SECTION, data);
  return new_extract_file(data);
}

void KZD_DECOMPRESS(const kz::BitArray& BS, kz::ByteArray& ARRY, float FILENUM, float SECTION) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(FILENUM, KZD_SECTION_LOCATION(FILENUM, SECTION), header);
  kz::decompress_bits(BS, header, ARRY);
}

namespace kz {

void decode_section_plain(float FILENUM, float SECTION, ByteArray& ARRY) {
  ARRY.assign_zero(0);
  if (SECTION < 0 || SECTION >= KZD_SECTION_COUNT(FILENUM)) return;
  const float POSIT = KZD_SECTION_LOCATION(FILENUM, SECTION);
  // The bit array (eight times the section's size) keeps its memory from one call to the next.
  static BitArray BS;
  KZD_MAKEBITSTREAM(FILENUM, POSIT, BS);
  KZD_DECOMPRESS(BS, ARRY, FILENUM, SECTION);
}

}  // namespace kz
