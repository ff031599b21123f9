// Any byte string read as a DAT file: counting, locating, decoding and extracting every section
// gives a result or kz::SubscriptError, never a crash, a read outside an array or another
// exception; the DAT file is never changed, decoding into an array and extracting to a virtual
// file agree, and a refused extraction takes no slot. The one walk (kz::walk_sections) finds the
// sections the routines count, where they locate them, and its sound sections are whole inside
// the file; checking one finds a decode fault exactly where decoding it refuses.
//
// The input is the DAT file itself, its 16-bit fields high byte first as the pack builder writes
// them. Inputs larger than a virtual file are skipped.
#include <cstdint>

#include "fuzz_support.h"
#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::fuzz::check;

bool file_holds(float N, const std::uint8_t* data, std::size_t size) {
  if (kz::file_record(N).FLEN != size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (KZC_GET_BYTE(N, static_cast<float>(i)) != data[i]) return false;
  }
  return true;
}

// Decodes section s both ways and checks that they agree.
void decode_and_extract(float N, float s) {
  KZD_SECTIONHEADER header{};
  KZD_GETHEADER(N, KZD_SECTION_LOCATION(N, s), header);
  kz::ByteArray decoded;
  bool refused = false;
  try {
    KZD_DECODE_SECTION(N, s, decoded);
  } catch (const kz::SubscriptError&) {
    refused = true;
  }
  if (!refused) check(decoded.size() == header.UNPACKEDSIZE, "a section decodes to UNPACKEDSIZE bytes");

  float K = -1;
  try {
    K = KZD_EXTRACT_SECTION(N, s);
  } catch (const kz::SubscriptError&) {
    check(refused, "extracting refuses only what decoding refuses");
    check(KZC_FREEFILE() == 1, "a refused extraction takes no slot");
    return;
  }
  check(!refused, "extracting refuses what decoding refuses");
  check(K == 1, "the extracted file takes the lowest free slot");
  check(kz::disk_name(K) == "t1", "the extracted file is named t and its slot");
  check(file_holds(K, decoded.data(), decoded.size()), "extracting gives the bytes decoding gives");
  KZC_CLOSE_FILE(K);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto dat = kz::fuzz::open_dat(data, size);
  if (!dat) return 0;
  const float N = dat->N;
  const float count = dat->count;
  check(count >= 0 && count <= static_cast<float>(size), "a count of sections within the file");

  // Each section starts where the one before it ends; the walk of the count ends at the count.
  float expected = 0;
  for (float s = 0; s <= count; s += 1) {
    const float at = KZD_SECTION_LOCATION(N, s);
    check(at == expected, "section s + 1 starts SECTIONSIZE after section s");
    if (s == count) break;
    KZD_SECTIONHEADER header{};
    KZD_GETHEADER(N, at, header);
    expected = at + header.SECTIONSIZE;
  }
  check(KZD_SECTION_LOCATION(N, count + 1) == KZD_SECTION_LOCATION(N, count),
        "an index beyond the count locates where the count does");

  const kz::SectionWalk walk = kz::walk_sections(N);
  check(!walk.beyond_store && static_cast<float>(walk.sections.size()) == count,
        "the walk finds the sections the routines count");
  check(walk.end == static_cast<long>(KZD_SECTION_LOCATION(N, count)), "the walk ends where the count is");
  check(walk.sound <= static_cast<long>(walk.sections.size()), "sound sections are among the counted");
  check(walk.fault != kz::LayoutFault::none || walk.end == static_cast<long>(size),
        "a walk without a fault ends at the end of the file");
  for (const kz::SectionPlace& p : walk.sections) {
    check(p.offset == static_cast<long>(KZD_SECTION_LOCATION(N, static_cast<float>(p.index))),
          "the walk finds each section where the routines locate it");
    if (p.index >= walk.sound) break;
    check(p.header.SECTIONSIZE >= 11 && p.offset + p.header.SECTIONSIZE <= static_cast<long>(size),
          "a sound section holds a data byte and lies inside the file");
    const kz::SectionFaults found = kz::check_section(N, p, true);
    kz::ByteArray decoded;
    bool refused = false;
    try {
      KZD_DECODE_SECTION(N, static_cast<float>(p.index), decoded);
    } catch (const kz::SubscriptError&) {
      refused = true;
    }
    check(found.lastbits_above_max || found.does_not_decode == refused,
          "checking a section finds a decode fault where decoding refuses");
  }

  for (float s = 0; s < count; s += 1) decode_and_extract(N, s);

  // Indices outside the sections decode to nothing.
  for (const float s : {-1.0f, count, count + 1}) {
    kz::ByteArray none{1, 2, 3};
    KZD_DECODE_SECTION(N, s, none);
    check(none.empty(), "an index outside the sections decodes to nothing");
  }
  check(file_holds(N, data, size), "reading sections never changes the DAT file");
  return 0;
}
