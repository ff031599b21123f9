/*
 * Reads and writes bytes, 16-bit values, strings and arrays in the memory of open virtual files.
 * On a file that is not open, writes do nothing and reads give 0, an empty string or two marker
 * bytes. The writers first let KZC_PATCH_LENGTH grow the file and then store, while reads are held
 * to the slot's capacity and not to the file's length. Positions outside the slot end in a
 * kz::SubscriptError. KZC_SHIFT_BYTES moves a file's tail by way of the array routines.
 */
#include "kz/core/byte_access.h"

#include <cmath>
#include <cstring>

#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"

namespace {

bool is_open(float FILENUM) { return kz::file_record(FILENUM).ISOPEN != 0; }

// kz::not_whole is the lowest long, so the table rejects it like any other position below 0.
std::uint8_t& store_byte(float FILENUM, std::int64_t position) {
  return KZC_FILEDATA[kz::whole(FILENUM)][static_cast<long>(position)];
}

// Checks that positions first..last all lie in the store, for the bulk copies.
void check_span(std::int64_t first, std::int64_t last) {
  if (first == kz::not_whole || last == kz::not_whole) throw kz::SubscriptError();
  // The bulk copies write through a raw pointer, so no table subscript would catch a bad position
  // for them.
  if (first < 0 || last >= KZC_SLOT_CAPACITY) throw kz::SubscriptError();
}

}  // namespace

void KZC_SMALL_ENDIAN(float FILENUM) { kz::file_record(FILENUM).SMALLENDIAN = 1; }
void KZC_BIG_ENDIAN(float FILENUM) { kz::file_record(FILENUM).SMALLENDIAN = 0; }

// Leaves the position unchanged. KZC_GET_SHORT calls it and then calls KZC_GET_BYTE, which calls
// it again, so an adjustment made here would count twice for 16-bit reads.
void KZC_ADJUST_POSITION(float& POSIT) { (void)POSIT; }

float KZC_GET_BYTE(float FILENUM, float POSIT) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return 0;
  return store_byte(FILENUM, kz::whole(POSIT));
}

float KZC_GET_SHORT(float FILENUM, float POSIT) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return 0;
  const float b0 = KZC_GET_BYTE(FILENUM, POSIT);
  const float b1 = KZC_GET_BYTE(FILENUM, POSIT + 1);
  // Bytes 1 and 2 give 1 * 256 + 2 = 258 with the high byte first, and 2 * 256 + 1 = 513 with the
  // low byte first.
  return kz::file_record(FILENUM).SMALLENDIAN == 0 ? b0 * 256 + b1 : b1 * 256 + b0;
}

std::string KZC_GET_STRING(float FILENUM, float POSIT, float SLEN) {
  KZC_ADJUST_POSITION(POSIT);
  std::string text;
  if (!is_open(FILENUM)) return text;
  const std::int64_t start = kz::whole(POSIT);
  const std::int64_t length = kz::whole(SLEN);
  for (std::int64_t x = 0; x < length; ++x) {
    text += static_cast<char>(store_byte(FILENUM, start == kz::not_whole ? start : start + x));
  }
  return text;
}

void KZC_GET_ARRAY(float FILENUM, float POSIT, kz::ByteArray& ARR) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) {
    // A closed file shows as 99 and 14 in the first two elements; the rest of ARR keeps what it
    // held.
    if (ARR.size() > 0) ARR[0] = 99;
    if (ARR.size() > 1) ARR[1] = 14;
    return;
  }
  if (ARR.empty()) return;
  const std::int64_t start = kz::whole(POSIT);
  auto& store = KZC_FILEDATA[kz::whole(FILENUM)];
  if (start == kz::not_whole) throw kz::SubscriptError();
  // Copy the part that lies in the store, then fail at the first position outside it, as a byte
  // by byte copy would.
  const std::int64_t last = start + static_cast<std::int64_t>(ARR.size()) - 1;
  if (start < 0) throw kz::SubscriptError();
  // With a capacity of 262,145, four bytes from 262,143 copy two and then throw, so ARR may be
  // partly filled after a failure.
  const std::int64_t inside_last = std::min<std::int64_t>(last, KZC_SLOT_CAPACITY - 1);
  if (inside_last >= start) {
    std::memcpy(ARR.data(), store.data() + start, static_cast<std::size_t>(inside_last - start + 1));
  }
  if (last != inside_last) throw kz::SubscriptError();
}

// TLEN is the last position the file must contain, not a length: with FLEN 10, a TLEN of 14 zeroes
// bytes 10 to 14 and makes FLEN 15. It does not shorten a file, and FLEN stays as it was if the
// growth fails.
void KZC_PATCH_LENGTH(float FILENUM, float TLEN) {
  KzcFileRecord& record = kz::file_record(FILENUM);
  if (record.ISOPEN == 0) return;
  const std::int64_t target = kz::whole(TLEN);
  if (target == kz::not_whole) throw kz::SubscriptError();
  if (target < static_cast<std::int64_t>(record.FLEN)) return;
  auto& store = KZC_FILEDATA[kz::whole(FILENUM)];
  // Zero-fill what lies inside the store, then fail at the first position beyond it.
  const std::int64_t inside_last = std::min<std::int64_t>(target, KZC_SLOT_CAPACITY - 1);
  if (inside_last >= record.FLEN) {
    std::memset(store.data() + record.FLEN, 0, static_cast<std::size_t>(inside_last - record.FLEN + 1));
  }
  if (target != inside_last) throw kz::SubscriptError();
  record.FLEN = static_cast<std::uint32_t>(target + 1);
}

void KZC_PUT_BYTE(float FILENUM, float POSIT, float VALUE) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return;
  // Must come before the store: growing zero-fills up to and including POSIT and would wipe out a
  // byte written earlier.
  KZC_PATCH_LENGTH(FILENUM, POSIT);
  store_byte(FILENUM, kz::whole(POSIT)) = kz::low8(VALUE);
}

void KZC_PUT_SHORT(float FILENUM, float POSIT, float VALUE) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return;
  KZC_PATCH_LENGTH(FILENUM, POSIT + 1);
  // low = the rounded value's remainder by 256 (sign of the value), high = floor(value / 256);
  // kept to 8 bits each, these are the low 16 bits in two's complement.
  const std::int64_t rounded = kz::whole(VALUE);
  const auto low = static_cast<std::uint8_t>(rounded % 256);
  // Rounding down matters for negative values: -2 gives low 254 and high 255, since -2 / 256
  // rounds down to -1.
  const auto high = static_cast<std::uint8_t>(kz::floor_whole(VALUE / 256));
  const std::int64_t at = kz::whole(POSIT);
  const bool small_endian = kz::file_record(FILENUM).SMALLENDIAN != 0;
  store_byte(FILENUM, at) = small_endian ? low : high;
  store_byte(FILENUM, at + 1) = small_endian ? high : low;
}

void KZC_PUT_STRING(float FILENUM, float POSIT, const std::string& VALUE) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return;
  const std::int64_t start = kz::whole(POSIT);
  if (start == kz::not_whole) throw kz::SubscriptError();
  KZC_PATCH_LENGTH(FILENUM, static_cast<float>(start + static_cast<std::int64_t>(VALUE.size()) - 1));
  // An empty text can still have grown the file: at position 20 with FLEN 10, the line above makes
  // FLEN 20.
  if (VALUE.empty()) return;
  check_span(start, start + static_cast<std::int64_t>(VALUE.size()) - 1);
  std::memcpy(KZC_FILEDATA[kz::whole(FILENUM)].data() + start, VALUE.data(), VALUE.size());
}

void KZC_PUT_ARRAY(float FILENUM, float POSIT, const kz::ByteArray& ARR) {
  KZC_ADJUST_POSITION(POSIT);
  if (!is_open(FILENUM)) return;
  const std::int64_t start = kz::whole(POSIT);
  if (start == kz::not_whole) throw kz::SubscriptError();
  KZC_PATCH_LENGTH(FILENUM, static_cast<float>(start + static_cast<std::int64_t>(ARR.size()) - 1));
  if (ARR.empty()) return;
  // KZC_PATCH_LENGTH returns quietly for a target below FLEN, so a negative start is caught here.
  check_span(start, start + static_cast<std::int64_t>(ARR.size()) - 1);
  std::memcpy(KZC_FILEDATA[kz::whole(FILENUM)].data() + start, ARR.data(), ARR.size());
}

void KZC_SHIFT_BYTES(float FILENUM, float POSIT, float SHIFTTO) {
  const float SHIFTDIST = SHIFTTO - POSIT;
  if (SHIFTDIST == 0 || !is_open(FILENUM)) return;
  const float FLEN = static_cast<float>(kz::file_record(FILENUM).FLEN);
  const std::int64_t count = kz::whole(FLEN - POSIT);  // CSIZE + 1 elements
  if (count < 0) throw kz::SubscriptError();
  // The tail is copied out first because its old and new places may overlap.
  kz::ByteArray tail(static_cast<std::size_t>(count));
  KZC_GET_ARRAY(FILENUM, POSIT, tail);
  const std::int64_t gap = kz::whole(SHIFTDIST);
  if (gap > 0) {
    KZC_PATCH_LENGTH(FILENUM, POSIT + SHIFTDIST - 1);
    const std::int64_t start = kz::whole(POSIT);
    check_span(start, start + gap - 1);
    // The gap still holds old bytes of the tail, which growing the file does not clear. Moving
    // from 4 to 7 zeroes bytes 4 to 6.
    std::memset(KZC_FILEDATA[kz::whole(FILENUM)].data() + start, 0, static_cast<std::size_t>(gap));
  }
  KZC_PUT_ARRAY(FILENUM, SHIFTTO, tail);
  if (SHIFTDIST < 0) {
    KzcFileRecord& record = kz::file_record(FILENUM);
    // Moving left cuts the length by the distance: with FLEN 10, a move from 4 to 1 puts six bytes
    // at 1 to 6 and leaves FLEN 7.
    record.FLEN = static_cast<std::uint32_t>(kz::whole(static_cast<float>(record.FLEN) + SHIFTDIST));
  }
}
