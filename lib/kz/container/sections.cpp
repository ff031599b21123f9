#include "kz/container/sections.h"

#include <algorithm>
#include <string>

#include "kz/container/compressor.h"
#include "kz/container/decompressor.h"
#include "kz/container/stream_format.h"
#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"

namespace {

float file_length(float FILENUM) { return static_cast<float>(kz::file_record(FILENUM).FLEN); }

// The SECTIONSIZE of the header at POSIT, read alone: the walks need no other field, and the
// read fails (a header reaching past the store) exactly when reading the whole header would.
float section_size_at(float FILENUM, float POSIT) { return KZC_GET_SHORT(FILENUM, POSIT + 8); }

// Where SECTION ends: the start of the next one, but never past the file's end, so that a last
// section reaching past the end is cut at its start rather than read beyond the data.
float section_end(float FILENUM, float SECTION) {
  return std::min(KZD_SECTION_LOCATION(FILENUM, SECTION + 1), file_length(FILENUM));
}

}  // namespace

float KZD_SECTION_LOCATION(float FILENUM, float SECTION) {
  const float FLEN = file_length(FILENUM);
  float SECNUM = 0;
  float POSIT = 0;
  // A zero SECTIONSIZE ends the walk on that header's own position.
  while (SECNUM < SECTION && POSIT < FLEN) {
    const float SECTIONSIZE = section_size_at(FILENUM, POSIT);
    SECNUM += 1;
    POSIT += SECTIONSIZE;
    if (SECTIONSIZE == 0) break;
  }
  return POSIT;
}

float KZD_SECTION_COUNT(float FILENUM) {
  const float FLEN = file_length(FILENUM);
  float SECCT = 0;
  float POSIT = 0;
  while (POSIT < FLEN) {
    const float SECTIONSIZE = section_size_at(FILENUM, POSIT);
    SECCT += 1;
    POSIT += SECTIONSIZE;
    if (SECTIONSIZE == 0) {
      SECCT -= 1;
      break;
    }
  }
  return SECCT;
}

void KZD_MAKE_SECTION_SPACE(float FILENUM, float SECTION, float NEWLEN) {
  const float L = KZD_SECTION_LOCATION(FILENUM, SECTION);
  if (L < file_length(FILENUM)) KZC_SHIFT_BYTES(FILENUM, L, L + NEWLEN);
}

void KZD_DELETE_SECTION(float FILENUM, float SECTION) {
  const float L = KZD_SECTION_LOCATION(FILENUM, SECTION);
  if (L < file_length(FILENUM)) KZC_SHIFT_BYTES(FILENUM, section_end(FILENUM, SECTION), L);
}

void KZD_ENCODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY, float& OVERWRITE) {
  if (OVERWRITE != 0) OVERWRITE = 1;
  const float POSIT = KZD_SECTION_LOCATION(FILENUM, SECTION);

  KZD_SECTIONHEADER header{};
  kz::ByteArray packed = ARRY;
  kz::BitArray BS;
  KZD_COMPRESS(packed, BS, header);

  // The file's length once the section is in place, checked before anything changes.
  if (KZC_FILE_OPEN(FILENUM) != 0) {
    const double FLEN = file_length(FILENUM);
    double kept = FLEN;
    if (OVERWRITE == 1 && POSIT < FLEN) kept -= section_end(FILENUM, SECTION) - POSIT;
    const double final_length = std::max<double>(kept, POSIT) + header.SECTIONSIZE;
    if (final_length > KZC_SLOT_CAPACITY) {
      throw kz::LimitError("\"" + kz::disk_name(FILENUM) + "\" would grow to " +
                           std::to_string(static_cast<long>(final_length)) +
                           " bytes with this section; a virtual file holds at most " +
                           std::to_string(KZC_SLOT_CAPACITY) + " bytes");
    }
  }

  ARRY = std::move(packed);
  if (OVERWRITE == 1) KZD_DELETE_SECTION(FILENUM, SECTION);
  KZD_MAKE_SECTION_SPACE(FILENUM, SECTION, header.SECTIONSIZE);
  KZD_PUTHEADER(FILENUM, POSIT, header);
  KZC_PUT_ARRAY(FILENUM, POSIT + kz::stream::kHeaderBytes, ARRY);
}

void KZD_ENCODE_FILE(float FILENUM, float SECTION, float SOURCE, float& OVERWRITE) {
  kz::ByteArray data(kz::file_record(SOURCE).FLEN);
  KZC_GET_ARRAY(SOURCE, 0, data);
  KZD_ENCODE_SECTION(FILENUM, SECTION, data, OVERWRITE);
}

// The bits are read straight from the data bytes (kz::decode_section_at); the bit-array
// path below gives the same result and stays callable, and the tests hold the two together.
void KZD_DECODE_SECTION(float FILENUM, float SECTION, kz::ByteArray& ARRY) {
  ARRY.assign_zero(0);
  if (SECTION < 0 || SECTION >= KZD_SECTION_COUNT(FILENUM)) return;
  kz::decode_section_at(FILENUM, KZD_SECTION_LOCATION(FILENUM, SECTION), ARRY);
}

float KZD_EXTRACT_SECTION(float FILENUM, float SECTION) {
  if (KZC_FREEFILE() == -1) return -1;
  kz::ByteArray data;
  KZD_DECODE_SECTION(FILENUM, SECTION, data);
  const float K = KZC_NEW_FILE("newfile");
  KZC_RENAME_FILE(K, "t" + KZC_STR(K));
  KZC_PUT_ARRAY(K, 0, data);
  return K;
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
  BitArray BS;
  KZD_MAKEBITSTREAM(FILENUM, POSIT, BS);
  KZD_DECOMPRESS(BS, ARRY, FILENUM, SECTION);
}

}  // namespace kz
