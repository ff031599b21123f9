/*
 * Moves the 96-byte palette block between a virtual file and the active palette by way of a byte
 * array, at one position shared by both directions.
 */
#include "kz/graphicset/palette_block.h"

#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/graphics/palette.h"

namespace {
constexpr float kBlockStart = 960;
constexpr std::size_t kBlockBytes = 96;
}  // namespace

void KZR_LOAD_PALLETE(float FNUM) {
  kz::ByteArray block(kBlockBytes);
  KZC_GET_ARRAY(FNUM, kBlockStart, block);
  KZG_INPUT_PALLETE_ARRAY(block);
}

void KZR_SAVE_PALLETE(float FNUM) {
  kz::ByteArray block;
  KZG_OUTPUT_PALLETE_ARRAY(block);
  KZC_PUT_ARRAY(FNUM, kBlockStart, block);
}
