#include "kz/graphicset/records.h"

#include <string>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"

namespace {

constexpr float kObjectSize = 28;
constexpr float kTerrainStart = 448;
constexpr float kTerrainSize = 8;

std::uint8_t get8(float FNUM, float at) { return kz::low8(KZC_GET_BYTE(FNUM, at)); }
std::uint16_t get16(float FNUM, float at) { return kz::low16(KZC_GET_SHORT(FNUM, at)); }

}  // namespace

void KZR_PUT_OBJECT(float FNUM, float ENTRY, const KZR_OBJECT_DATA& INDAT) {
  const float at = kObjectSize * ENTRY;
  KZC_PUT_SHORT(FNUM, at + 0, INDAT.ANIMATION_FLAGS);
  KZC_PUT_BYTE(FNUM, at + 2, INDAT.START_ANIMATION_FRAME_INDEX);
  KZC_PUT_BYTE(FNUM, at + 3, INDAT.END_ANIMATION_FRAME_INDEX);
  KZC_PUT_BYTE(FNUM, at + 4, INDAT.WIDTH);
  KZC_PUT_BYTE(FNUM, at + 5, INDAT.HEIGHT);
  KZC_PUT_SHORT(FNUM, at + 6, INDAT.ANIMATION_FRAME_DATA_SIZE);
  KZC_PUT_SHORT(FNUM, at + 8, INDAT.MASK_OFFSET_FROM_IMAGE);
  KZC_PUT_SHORT(FNUM, at + 10, INDAT.UNKNOWN1);
  KZC_PUT_SHORT(FNUM, at + 12, INDAT.UNKNOWN2);
  KZC_PUT_SHORT(FNUM, at + 14, INDAT.TRIGGER_LEFT);
  KZC_PUT_SHORT(FNUM, at + 16, INDAT.TRIGGER_TOP);
  KZC_PUT_BYTE(FNUM, at + 18, INDAT.TRIGGER_WIDTH);
  KZC_PUT_BYTE(FNUM, at + 19, INDAT.TRIGGER_HEIGHT);
  KZC_PUT_BYTE(FNUM, at + 20, INDAT.TRIGGER_EFFECT_ID);
  KZC_PUT_SHORT(FNUM, at + 21, INDAT.ANIMATION_FRAMES_BASE_LOC);
  KZC_PUT_SHORT(FNUM, at + 23, INDAT.PREVIEW_IMAGE_INDEX);
  KZC_PUT_SHORT(FNUM, at + 25, INDAT.UNKNOWN3);
  KZC_PUT_BYTE(FNUM, at + 27, INDAT.TRAP_SOUND_EFFECT_ID);
}

void KZR_GET_OBJECT(float FNUM, float ENTRY, KZR_OBJECT_DATA& OUTDAT) {
  const float at = kObjectSize * ENTRY;
  OUTDAT.ANIMATION_FLAGS = get16(FNUM, at + 0);
  OUTDAT.START_ANIMATION_FRAME_INDEX = get8(FNUM, at + 2);
  OUTDAT.END_ANIMATION_FRAME_INDEX = get8(FNUM, at + 3);
  OUTDAT.WIDTH = get8(FNUM, at + 4);
  OUTDAT.HEIGHT = get8(FNUM, at + 5);
  OUTDAT.ANIMATION_FRAME_DATA_SIZE = get16(FNUM, at + 6);
  OUTDAT.MASK_OFFSET_FROM_IMAGE = get16(FNUM, at + 8);
  OUTDAT.UNKNOWN1 = get16(FNUM, at + 10);
  OUTDAT.UNKNOWN2 = get16(FNUM, at + 12);
  OUTDAT.TRIGGER_LEFT = get16(FNUM, at + 14);
  OUTDAT.TRIGGER_TOP = get16(FNUM, at + 16);
  OUTDAT.TRIGGER_WIDTH = get8(FNUM, at + 18);
  OUTDAT.TRIGGER_HEIGHT = get8(FNUM, at + 19);
  OUTDAT.TRIGGER_EFFECT_ID = get8(FNUM, at + 20);
  OUTDAT.ANIMATION_FRAMES_BASE_LOC = get16(FNUM, at + 21);
  OUTDAT.PREVIEW_IMAGE_INDEX = get16(FNUM, at + 23);
  OUTDAT.UNKNOWN3 = get16(FNUM, at + 25);
  OUTDAT.TRAP_SOUND_EFFECT_ID = get8(FNUM, at + 27);
}

void KZR_PUT_TERRAIN(float FNUM, float ENTRY, const KZR_TERRAIN_DATA& INDAT) {
  const float at = kTerrainStart + kTerrainSize * ENTRY;
  KZC_PUT_BYTE(FNUM, at + 0, INDAT.TERRAIN_BYTE0);
  KZC_PUT_BYTE(FNUM, at + 1, INDAT.TERRAIN_BYTE1);
  KZC_PUT_SHORT(FNUM, at + 2, INDAT.TERRAIN_WORD2);
  KZC_PUT_SHORT(FNUM, at + 4, INDAT.TERRAIN_WORD4);
  KZC_PUT_SHORT(FNUM, at + 6, INDAT.TERRAIN_WORD6);
}

void KZR_GET_TERRAIN(float FNUM, float ENTRY, KZR_TERRAIN_DATA& OUTDAT) {
  const float at = kTerrainStart + kTerrainSize * ENTRY;
  OUTDAT.TERRAIN_BYTE0 = get8(FNUM, at + 0);
  OUTDAT.TERRAIN_BYTE1 = get8(FNUM, at + 1);
  OUTDAT.TERRAIN_WORD2 = get16(FNUM, at + 2);
  OUTDAT.TERRAIN_WORD4 = get16(FNUM, at + 4);
  OUTDAT.TERRAIN_WORD6 = get16(FNUM, at + 6);
}

void KZR_SET_DEFAULTS(KZR_OBJECT_DATA& IODAT) {
  IODAT = KZR_OBJECT_DATA{};
  IODAT.TRIGGER_WIDTH = 1;
  IODAT.TRIGGER_HEIGHT = 1;
}

void KZR_SET_OBJ_VALUES_FROM_IMAGE(float INUM, KZR_OBJECT_DATA& IODAT) {
  const auto& size = KZC_IMAGES[kz::whole(INUM)];
  const float frames = IODAT.END_ANIMATION_FRAME_INDEX;
  if (frames == 0) {
    throw kz::LimitError("END_ANIMATION_FRAME_INDEX is 0: image " +
                         std::to_string(kz::whole(INUM)) +
                         " must hold at least 1 frame to give a frame height");
  }
  IODAT.WIDTH = kz::low8(size[0]);
  IODAT.HEIGHT = kz::low8(static_cast<float>(size[1]) / frames);
}

void KZR_SET_OBJ_DERIV_VALUES(KZR_OBJECT_DATA& IODAT) {
  // W*H*5 is at most 325,125, so every product and quotient here is exact in a float.
  const float area = static_cast<float>(IODAT.WIDTH) * static_cast<float>(IODAT.HEIGHT);
  IODAT.ANIMATION_FRAME_DATA_SIZE = kz::low16(area * 5 / 8);
  IODAT.MASK_OFFSET_FROM_IMAGE = kz::low16(area * 4 / 8);
  IODAT.UNKNOWN1 = IODAT.MASK_OFFSET_FROM_IMAGE;
  IODAT.UNKNOWN2 = kz::low16(static_cast<float>(IODAT.MASK_OFFSET_FROM_IMAGE) / 2);
  if (IODAT.PREVIEW_IMAGE_INDEX == 0) IODAT.PREVIEW_IMAGE_INDEX = IODAT.ANIMATION_FRAMES_BASE_LOC;
}

void KZR_SET_PREVIEW_IMAGE(float TFRAME, KZR_OBJECT_DATA& IODAT) {
  IODAT.PREVIEW_IMAGE_INDEX =
      kz::low16(static_cast<float>(IODAT.ANIMATION_FRAMES_BASE_LOC) +
                static_cast<float>(IODAT.ANIMATION_FRAME_DATA_SIZE) * TFRAME);
}

void KZR_SET_WINDOW_VALUES(KZR_OBJECT_DATA& IODAT) {
  IODAT.ANIMATION_FLAGS = 3;
  IODAT.START_ANIMATION_FRAME_INDEX = 1;
  IODAT.PREVIEW_IMAGE_INDEX = static_cast<std::uint16_t>(
      (IODAT.ANIMATION_FRAMES_BASE_LOC + IODAT.ANIMATION_FRAME_DATA_SIZE) % 65536);
}
