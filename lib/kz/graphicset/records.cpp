/*
 * Moves object and terrain records between structs and a virtual file, and works out the object
 * fields that follow from others. Two constant tables pair a member pointer with an offset and a
 * width; the put and get routines, the name and key lookups and the listings all walk them. The
 * calculations build on one another: defaults first, then the size from an image, then the plane
 * sizes, then the preview position. Each step reads fields that an earlier step or the caller has
 * filled in.
 */
#include "kz/graphicset/records.h"

#include <algorithm>
#include <string>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"

namespace {

// Positions are floats because the byte routines take floats; offsets in this range are whole
// numbers that a float holds exactly. The terrain start must stay 16 * 28 = 448, directly after
// the last object record.
constexpr float kObjectSize = 28;
constexpr float kTerrainStart = 448;
constexpr float kTerrainSize = 8;

std::uint8_t get8(float FNUM, float at) { return kz::low8(KZC_GET_BYTE(FNUM, at)); }
std::uint16_t get16(float FNUM, float at) { return kz::low16(KZC_GET_SHORT(FNUM, at)); }

}  // namespace

namespace kz {

using O = KZR_OBJECT_DATA;
using T = KZR_TERRAIN_DATA;

// set.ini writes an object's keys in key_place order: frames, start_frame, animation_flags, the
// trigger, sound_effect, unknown3, and width and height for an object without an image.
const std::array<ObjectField, 18> kObjectFieldTable = {{
    {"ANIMATION_FLAGS", 0, 2, nullptr, &O::ANIMATION_FLAGS, "animation_flags", 2, false},
    {"START_ANIMATION_FRAME_INDEX", 2, 1, &O::START_ANIMATION_FRAME_INDEX, nullptr, "start_frame", 1, false},
    {"END_ANIMATION_FRAME_INDEX", 3, 1, &O::END_ANIMATION_FRAME_INDEX, nullptr, "frames", 0, false},
    {"WIDTH", 4, 1, &O::WIDTH, nullptr, "width", 10, true},
    {"HEIGHT", 5, 1, &O::HEIGHT, nullptr, "height", 11, true},
    {"ANIMATION_FRAME_DATA_SIZE", 6, 2, nullptr, &O::ANIMATION_FRAME_DATA_SIZE, nullptr, -1, false},
    {"MASK_OFFSET_FROM_IMAGE", 8, 2, nullptr, &O::MASK_OFFSET_FROM_IMAGE, nullptr, -1, false},
    {"UNKNOWN1", 10, 2, nullptr, &O::UNKNOWN1, nullptr, -1, false},
    {"UNKNOWN2", 12, 2, nullptr, &O::UNKNOWN2, nullptr, -1, false},
    {"TRIGGER_LEFT", 14, 2, nullptr, &O::TRIGGER_LEFT, "trigger_left", 3, false},
    {"TRIGGER_TOP", 16, 2, nullptr, &O::TRIGGER_TOP, "trigger_top", 4, false},
    {"TRIGGER_WIDTH", 18, 1, &O::TRIGGER_WIDTH, nullptr, "trigger_width", 5, false},
    {"TRIGGER_HEIGHT", 19, 1, &O::TRIGGER_HEIGHT, nullptr, "trigger_height", 6, false},
    {"TRIGGER_EFFECT_ID", 20, 1, &O::TRIGGER_EFFECT_ID, nullptr, "trigger_effect", 7, false},
    {"ANIMATION_FRAMES_BASE_LOC", 21, 2, nullptr, &O::ANIMATION_FRAMES_BASE_LOC, nullptr, -1, false},
    {"PREVIEW_IMAGE_INDEX", 23, 2, nullptr, &O::PREVIEW_IMAGE_INDEX, nullptr, -1, false},
    {"UNKNOWN3", 25, 2, nullptr, &O::UNKNOWN3, "unknown3", 9, false},
    {"TRAP_SOUND_EFFECT_ID", 27, 1, &O::TRAP_SOUND_EFFECT_ID, nullptr, "sound_effect", 8, false},
}};

const std::array<TerrainField, 5> kTerrainFieldTable = {{
    {"TERRAIN_BYTE0", 0, 1, &T::TERRAIN_BYTE0, nullptr},
    {"TERRAIN_BYTE1", 1, 1, &T::TERRAIN_BYTE1, nullptr},
    {"TERRAIN_WORD2", 2, 2, nullptr, &T::TERRAIN_WORD2},
    {"TERRAIN_WORD4", 4, 2, nullptr, &T::TERRAIN_WORD4},
    {"TERRAIN_WORD6", 6, 2, nullptr, &T::TERRAIN_WORD6},
}};

// A table row sets exactly one of m8 and m16, and the one that is set picks the member. Both
// member types are unsigned, so the result is 0 to 255 or 0 to 65535 and never negative.
long field_value(const KZR_OBJECT_DATA& record, const ObjectField& field) {
  return field.m8 != nullptr ? record.*field.m8 : record.*field.m16;
}

long field_value(const KZR_TERRAIN_DATA& record, const TerrainField& field) {
  return field.m8 != nullptr ? record.*field.m8 : record.*field.m16;
}

// The cast keeps the low bits only: 256 put into an 8-bit field becomes 0. A caller that must
// refuse such a value compares it with most() first, as read_set_ini does.
void set_field(KZR_OBJECT_DATA& record, const ObjectField& field, long value) {
  if (field.m8 != nullptr) {
    record.*field.m8 = static_cast<std::uint8_t>(value);
  } else {
    record.*field.m16 = static_cast<std::uint16_t>(value);
  }
}

void set_field(KZR_TERRAIN_DATA& record, const TerrainField& field, long value) {
  if (field.m8 != nullptr) {
    record.*field.m8 = static_cast<std::uint8_t>(value);
  } else {
    record.*field.m16 = static_cast<std::uint16_t>(value);
  }
}

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// and the caller does not free it.
const ObjectField* object_field_named(const std::string& name) {
  for (const ObjectField& f : kObjectFieldTable) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

const ObjectField* object_field_keyed(const std::string& key) {
  for (const ObjectField& f : kObjectFieldTable) {
    // The null test must come first: derived fields have no key, and comparing a std::string with
    // a null pointer is undefined. Keys are stored in lower case, so the caller lowers its text
    // beforehand.
    if (f.key != nullptr && key == f.key) return &f;
  }
  return nullptr;
}

std::vector<const ObjectField*> keyed_object_fields() {
  std::vector<const ObjectField*> keyed;
  for (const ObjectField& f : kObjectFieldTable) {
    if (f.key != nullptr) keyed.push_back(&f);
  }
  // The table runs in offset order, which would put animation_flags before frames. The key places
  // 0 to 11 are all different, so the result does not depend on std::sort keeping equal items in
  // order.
  std::sort(keyed.begin(), keyed.end(),
            [](const ObjectField* a, const ObjectField* b) { return a->key_place < b->key_place; });
  return keyed;
}

std::vector<std::pair<std::string, long>> object_fields(const KZR_OBJECT_DATA& record) {
  std::vector<std::pair<std::string, long>> fields;
  for (const ObjectField& f : kObjectFieldTable) fields.emplace_back(f.name, field_value(record, f));
  return fields;
}

std::vector<std::pair<std::string, long>> terrain_fields(const KZR_TERRAIN_DATA& record) {
  std::vector<std::pair<std::string, long>> fields;
  for (const TerrainField& f : kTerrainFieldTable) fields.emplace_back(f.name, field_value(record, f));
  return fields;
}

// A record fresh from KZR_SET_DEFAULTS is not all zero, because its trigger width and height are
// 1.
bool all_zero(const KZR_OBJECT_DATA& record) { return record == KZR_OBJECT_DATA{}; }
bool all_zero(const KZR_TERRAIN_DATA& record) { return record == KZR_TERRAIN_DATA{}; }

}  // namespace kz

namespace {

// Each field moved on its own, 16-bit fields in the virtual file's byte order.
template <typename Record, typename Field, std::size_t N>
void put_fields(float FNUM, float at, const Record& in, const std::array<Field, N>& table) {
  for (const Field& f : table) {
    // For object entry 2 the record starts at 56, so UNKNOWN3 at offset 25 goes to 81.
    const float where = at + static_cast<float>(f.offset);
    const long value = kz::field_value(in, f);
    // The width chooses the byte or the 16-bit routine, while field_value chose the member by
    // pointer, so a row's width and its non-null pointer must agree.
    if (f.width == 1) {
      KZC_PUT_BYTE(FNUM, where, static_cast<float>(value));
    } else {
      KZC_PUT_SHORT(FNUM, where, static_cast<float>(value));
    }
  }
}

template <typename Record, typename Field, std::size_t N>
void get_fields(float FNUM, float at, Record& out, const std::array<Field, N>& table) {
  for (const Field& f : table) {
    const float where = at + static_cast<float>(f.offset);
    // The record's type selects the set_field overload. Both tables cover every member of their
    // struct, so nothing that was in the record before the call remains.
    kz::set_field(out, f, f.width == 1 ? get8(FNUM, where) : get16(FNUM, where));
  }
}

}  // namespace

// The caller keeps ENTRY within 0 to 15: 28 * 16 = 448 is already the place of terrain entry 0.
void KZR_PUT_OBJECT(float FNUM, float ENTRY, const KZR_OBJECT_DATA& INDAT) {
  put_fields(FNUM, kObjectSize * ENTRY, INDAT, kz::kObjectFieldTable);
}

void KZR_GET_OBJECT(float FNUM, float ENTRY, KZR_OBJECT_DATA& OUTDAT) {
  get_fields(FNUM, kObjectSize * ENTRY, OUTDAT, kz::kObjectFieldTable);
}

void KZR_PUT_TERRAIN(float FNUM, float ENTRY, const KZR_TERRAIN_DATA& INDAT) {
  // Terrain entry 3 starts at 448 + 8 * 3 = 472.
  put_fields(FNUM, kTerrainStart + kTerrainSize * ENTRY, INDAT, kz::kTerrainFieldTable);
}

void KZR_GET_TERRAIN(float FNUM, float ENTRY, KZR_TERRAIN_DATA& OUTDAT) {
  get_fields(FNUM, kTerrainStart + kTerrainSize * ENTRY, OUTDAT, kz::kTerrainFieldTable);
}

void KZR_SET_DEFAULTS(KZR_OBJECT_DATA& IODAT) {
  // The whole record is replaced, so this has to run before any field is given its own value.
  IODAT = KZR_OBJECT_DATA{};
  IODAT.TRIGGER_WIDTH = 1;
  IODAT.TRIGGER_HEIGHT = 1;
}

void KZR_SET_OBJ_VALUES_FROM_IMAGE(float INUM, KZR_OBJECT_DATA& IODAT) {
  const auto& size = KZC_IMAGES[kz::whole(INUM)];
  const float frames = IODAT.END_ANIMATION_FRAME_INDEX;
  // The test stands before both assignments, so a refusal cannot leave a new WIDTH beside an old
  // HEIGHT.
  if (frames == 0) {
    throw kz::LimitError("END_ANIMATION_FRAME_INDEX is 0: image " + std::to_string(kz::whole(INUM)) +
                         " must hold at least 1 frame to give a frame height");
  }
  IODAT.WIDTH = kz::low8(size[0]);
  // The division is done in float so that low8 rounds the true quotient: 50 rows in 4 frames give
  // 12.5, which becomes 12.
  IODAT.HEIGHT = kz::low8(static_cast<float>(size[1]) / frames);
}

void KZR_SET_OBJ_DERIV_VALUES(KZR_OBJECT_DATA& IODAT) {
  // W*H*5 is at most 325,125, so every product and quotient here is exact in a float.
  const float area = static_cast<float>(IODAT.WIDTH) * static_cast<float>(IODAT.HEIGHT);
  // WIDTH and HEIGHT must be set by now. A 32 by 16 frame has area 512, which gives 320 for the
  // frame data, 256 for the mask offset and UNKNOWN1, and 128 for UNKNOWN2. Even 255 by 255 gives
  // about 40,641, so the results fit 16 bits.
  IODAT.ANIMATION_FRAME_DATA_SIZE = kz::low16(area * 5 / 8);
  IODAT.MASK_OFFSET_FROM_IMAGE = kz::low16(area * 4 / 8);
  IODAT.UNKNOWN1 = IODAT.MASK_OFFSET_FROM_IMAGE;
  IODAT.UNKNOWN2 = kz::low16(static_cast<float>(IODAT.MASK_OFFSET_FROM_IMAGE) / 2);
  // Only a zero is replaced. A preview position set earlier stays as it is even if
  // ANIMATION_FRAMES_BASE_LOC has changed since, and the base must be known before this call for
  // the default to be of use.
  if (IODAT.PREVIEW_IMAGE_INDEX == 0) IODAT.PREVIEW_IMAGE_INDEX = IODAT.ANIMATION_FRAMES_BASE_LOC;
}

void KZR_SET_PREVIEW_IMAGE(float TFRAME, KZR_OBJECT_DATA& IODAT) {
  // Needs the frame data size from KZR_SET_OBJ_DERIV_VALUES. With base 1000 and size 320, frame 2
  // lies at 1640.
  IODAT.PREVIEW_IMAGE_INDEX = kz::low16(static_cast<float>(IODAT.ANIMATION_FRAMES_BASE_LOC) +
                                        static_cast<float>(IODAT.ANIMATION_FRAME_DATA_SIZE) * TFRAME);
}

void KZR_SET_WINDOW_VALUES(KZR_OBJECT_DATA& IODAT) {
  IODAT.ANIMATION_FLAGS = 3;
  IODAT.START_ANIMATION_FRAME_INDEX = 1;
  // Both 16-bit values widen to int, so the sum cannot overflow before the remainder wraps it:
  // 65500 + 100 = 65600 becomes 64.
  IODAT.PREVIEW_IMAGE_INDEX =
      static_cast<std::uint16_t>((IODAT.ANIMATION_FRAMES_BASE_LOC + IODAT.ANIMATION_FRAME_DATA_SIZE) % 65536);
}
