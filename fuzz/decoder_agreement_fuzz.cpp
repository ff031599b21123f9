// On any byte string read as a DAT file, the decoder that reads bits straight from the data bytes
// agrees with the bit-array decoder for every section: the same bytes, or kz::SubscriptError from
// both with the same bytes decoded before it.
//
// The input is the DAT file itself, its 16-bit fields high byte first. Inputs larger than a virtual
// file are skipped.
#include <cstdint>

#include "fuzz_support.h"
#include "kz/container/decompressor.h"
#include "kz/container/sections.h"
#include "kz/core/table.h"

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
  const auto dat = kz::fuzz::open_dat(data, size);
  if (!dat) return 0;
  const float N = dat->N;
  const float count = dat->count;
  // Both outputs keep their memory from one section and input to the next, as a caller's would;
  // each decoder empties its array first, so what the last section left is never seen.
  static kz::ByteArray fast;
  static kz::ByteArray plain;
  for (float s = 0; s < count; s += 1) {
    const bool fast_refused = refused([&](kz::ByteArray& out) { KZD_DECODE_SECTION(N, s, out); }, fast);
    const bool plain_refused =
        refused([&](kz::ByteArray& out) { kz::decode_section_plain(N, s, out); }, plain);
    check(fast_refused == plain_refused, "both decoders refuse the same sections");
    check(fast == plain, "both decoders give the same bytes, before a refusal too");
  }
  return 0;
}
