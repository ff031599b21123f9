// Any byte string read as a graphic-set file loads a palette without looking at the block's two
// ignored copies; saving that palette writes the block's used bytes back as they were, with the
// copies made equal to them, and loading what was saved gives the same palette.
//
// The input is the graphic-set file. Inputs larger than a virtual file are skipped.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphicset/palette_block.h"

namespace {

using kz::fuzz::check;

std::vector<KZG_PALLETE_ENTRY> active_palette() {
  std::vector<KZG_PALLETE_ENTRY> entries;
  for (long e = 0; e <= 15; ++e) entries.push_back(KZG_ACTIVE_PALLETE[e]);
  return entries;
}

bool used_byte(long p) { return (p >= 960 && p <= 975) || (p >= 984 && p <= 1031); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();
  std::vector<std::uint8_t> file(data, data + size);
  const float F = KZC_NEW_FILE("in.set");
  KZC_PUT_ARRAY(F, 0, kz::ByteArray(std::vector<std::uint8_t>(file)));
  KZR_LOAD_PALLETE(F);
  const std::vector<KZG_PALLETE_ENTRY> loaded = active_palette();

  // The same file with its ignored copies changed loads the same palette.
  if (file.size() < 1056) file.resize(1056, 0);
  for (long p = 976; p <= 983; ++p) file[static_cast<std::size_t>(p)] ^= 0x5A;
  for (long p = 1032; p <= 1055; ++p) file[static_cast<std::size_t>(p)] ^= 0xA5;
  KZC_CLOSE_FILE(F);
  const float F2 = KZC_NEW_FILE("in2.set");
  KZC_PUT_ARRAY(F2, 0, kz::ByteArray(std::vector<std::uint8_t>(file)));
  KZR_LOAD_PALLETE(F2);
  check(active_palette() == loaded, "the block's ignored copies play no part in loading");

  const float G = KZC_NEW_FILE("out.set");
  KZR_SAVE_PALLETE(G);
  check(kz::file_record(G).FLEN == 1056, "saving into an empty file makes it 1056 bytes");
  for (long p = 0; p < 1056; ++p) {
    const float saved = KZC_GET_BYTE(G, static_cast<float>(p));
    if (p < 960) {
      check(saved == 0, "bytes before the block are zero-filled");
    } else if (used_byte(p)) {
      check(saved == KZC_GET_BYTE(F2, static_cast<float>(p)), "the used bytes are saved as loaded");
    } else {
      const long copy_of = p <= 983 ? p - 16 : p - 48;
      check(saved == KZC_GET_BYTE(G, static_cast<float>(copy_of)), "the copies equal what they copy");
    }
  }
  KZR_LOAD_PALLETE(G);
  check(active_palette() == loaded, "a saved palette loads again to itself");
  return 0;
}
