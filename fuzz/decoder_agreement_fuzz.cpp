// On any byte string read as a DAT file, the decoder that reads bits straight from the data bytes
// agrees with the bit-array decoder for every section: the same bytes, or kz::SubscriptError from
// both with the same bytes decoded before it.
//
// The input is the DAT file itself, its 16-bit fields high byte first. Inputs larger than a virtual
// file are skipped.
#include <cstdint>
#include <vector>

#include "container/decompressor.h"
#include "container/sections.h"
#include "core/byte_access.h"
#include "core/table.h"
#include "core/virtual_files.h"
#include "fuzz_support.h"

namespace {

using kz::fuzz::check;

// Decodes with `decode`; true when it was refused.
template <typename Decode>
bool refused(Decode decode, kz::ByteArray& out) {
  try {
    decode(out);
  } catch (const kz::SubscriptError&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_files();
  const float N = KZC_NEW_FILE("fuzz.dat");
  KZC_PUT_ARRAY(N, 0, kz::ByteArray(std::vector<std::uint8_t>(data, data + size)));
  float count = 0;
  try {
    count = KZD_SECTION_COUNT(N);
  } catch (const kz::SubscriptError&) {
    return 0;  // a header that reaches beyond the store
  }
  for (float s = 0; s < count; s += 1) {
    kz::ByteArray fast{9, 9, 9};
    kz::ByteArray plain{7, 7};
    const bool fast_refused =
        refused([&](kz::ByteArray& out) { KZD_DECODE_SECTION(N, s, out); }, fast);
    const bool plain_refused =
        refused([&](kz::ByteArray& out) { kz::decode_section_plain(N, s, out); }, plain);
    check(fast_refused == plain_refused, "both decoders refuse the same sections");
    check(fast == plain, "both decoders give the same bytes, before a refusal too");
  }
  return 0;
}
