// kz/graphicset/records.h: the object and terrain records of a graphic-set file.
// A graphic-set file holds object records 0..15 at 28 * ENTRY (bytes 0..447) and terrain records
// 0..63 at 448 + 8 * ENTRY (bytes 448..959). Every field is moved on its own, 16-bit fields with
// KZC_GET_SHORT and KZC_PUT_SHORT in the byte order selected for the virtual file (high byte first
// unless KZC_SMALL_ENDIAN was called); these routines never select one. A value read is rounded
// and kept to the field's width. On a file that is not open, gets fill the record with zeros and
// puts do nothing; a position beyond a virtual file throws kz::SubscriptError after the fields
// before it were written.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Offsets from the record's position; 28 bytes without gaps, so the 16-bit fields at 21, 23 and
// 25 start at odd offsets.
struct KZR_OBJECT_DATA {
  std::uint16_t ANIMATION_FLAGS;             // 0
  std::uint8_t START_ANIMATION_FRAME_INDEX;  // 2
  std::uint8_t END_ANIMATION_FRAME_INDEX;    // 3: frames stacked in an object image
  std::uint8_t WIDTH;                        // 4: frame width in pixels
  std::uint8_t HEIGHT;                       // 5: frame height in pixels
  std::uint16_t ANIMATION_FRAME_DATA_SIZE;   // 6: four colour planes and a mask plane
  std::uint16_t MASK_OFFSET_FROM_IMAGE;      // 8: four colour planes
  std::uint16_t UNKNOWN1;                    // 10
  std::uint16_t UNKNOWN2;                    // 12
  std::uint16_t TRIGGER_LEFT;                // 14
  std::uint16_t TRIGGER_TOP;                 // 16
  std::uint8_t TRIGGER_WIDTH;                // 18
  std::uint8_t TRIGGER_HEIGHT;               // 19
  std::uint8_t TRIGGER_EFFECT_ID;            // 20
  std::uint16_t ANIMATION_FRAMES_BASE_LOC;   // 21: byte position of frame 0's planar data
  std::uint16_t PREVIEW_IMAGE_INDEX;         // 23: byte position of the preview frame's data
  std::uint16_t UNKNOWN3;                    // 25
  std::uint8_t TRAP_SOUND_EFFECT_ID;         // 27
  bool operator==(const KZR_OBJECT_DATA&) const = default;
};

struct KZR_TERRAIN_DATA {
  std::uint8_t TERRAIN_BYTE0;   // 0
  std::uint8_t TERRAIN_BYTE1;   // 1
  std::uint16_t TERRAIN_WORD2;  // 2
  std::uint16_t TERRAIN_WORD4;  // 4
  std::uint16_t TERRAIN_WORD6;  // 6
  bool operator==(const KZR_TERRAIN_DATA&) const = default;
};

void KZR_PUT_OBJECT(float FNUM, float ENTRY, const KZR_OBJECT_DATA& INDAT);
void KZR_GET_OBJECT(float FNUM, float ENTRY, KZR_OBJECT_DATA& OUTDAT);
void KZR_PUT_TERRAIN(float FNUM, float ENTRY, const KZR_TERRAIN_DATA& INDAT);
void KZR_GET_TERRAIN(float FNUM, float ENTRY, KZR_TERRAIN_DATA& OUTDAT);

// Every field 0, except TRIGGER_WIDTH and TRIGGER_HEIGHT, which are 1.
void KZR_SET_DEFAULTS(KZR_OBJECT_DATA& IODAT);

// The derived values below divide whole numbers exactly and round each quotient to the nearest
// whole number, ties to even, keeping the result to the field's width.

// WIDTH and HEIGHT from image INUM, which holds END_ANIMATION_FRAME_INDEX frames stacked top to
// bottom: WIDTH = image width, HEIGHT = image height / END_ANIMATION_FRAME_INDEX. With
// END_ANIMATION_FRAME_INDEX 0 there is no frame height: kz::LimitError, the record unchanged.
// An image handle outside 0..5 throws kz::SubscriptError.
void KZR_SET_OBJ_VALUES_FROM_IMAGE(float INUM, KZR_OBJECT_DATA& IODAT);

// ANIMATION_FRAME_DATA_SIZE = W*H*5/8, MASK_OFFSET_FROM_IMAGE = UNKNOWN1 = W*H*4/8,
// UNKNOWN2 = MASK_OFFSET_FROM_IMAGE/2, and a PREVIEW_IMAGE_INDEX of 0 becomes
// ANIMATION_FRAMES_BASE_LOC.
void KZR_SET_OBJ_DERIV_VALUES(KZR_OBJECT_DATA& IODAT);
// PREVIEW_IMAGE_INDEX = ANIMATION_FRAMES_BASE_LOC + ANIMATION_FRAME_DATA_SIZE * TFRAME.
void KZR_SET_PREVIEW_IMAGE(float TFRAME, KZR_OBJECT_DATA& IODAT);
// ANIMATION_FLAGS = 3, START_ANIMATION_FRAME_INDEX = 1, and the preview is frame 1.
void KZR_SET_WINDOW_VALUES(KZR_OBJECT_DATA& IODAT);

namespace kz {

// One field of a record: where it lies and how wide it is, its name, and the set.ini key that
// gives it (after "objectNN."; none for a field that building derives). The put and get routines,
// set.ini, the checks and the programs' listings all reach fields through these tables, so a
// field's place, width and name are written once.
struct ObjectField {
  const char* name;                     // as KZR_OBJECT_DATA spells it
  long offset;                          // from the record's position
  long width;                           // bytes: 1 or 2
  std::uint8_t KZR_OBJECT_DATA::*m8;    // the member of a 1-byte field, else null
  std::uint16_t KZR_OBJECT_DATA::*m16;  // the member of a 2-byte field, else null
  const char* key;                      // set.ini key, or null: derived, never in set.ini
  int key_place;                        // the place of the key among an object's keys in set.ini
  bool without_image_only;              // a key only for an object without an image (its image gives it)
  long most() const { return width == 1 ? 255 : 65535; }
};

struct TerrainField {
  const char* name;
  long offset;
  long width;
  std::uint8_t KZR_TERRAIN_DATA::*m8;
  std::uint16_t KZR_TERRAIN_DATA::*m16;
  long most() const { return width == 1 ? 255 : 65535; }
};

// In offset order; terrainNN in set.ini lists the terrain fields in this order.
extern const std::array<ObjectField, 18> kObjectFieldTable;
extern const std::array<TerrainField, 5> kTerrainFieldTable;

long field_value(const KZR_OBJECT_DATA& record, const ObjectField& field);
long field_value(const KZR_TERRAIN_DATA& record, const TerrainField& field);
// VALUE kept to the field's width.
void set_field(KZR_OBJECT_DATA& record, const ObjectField& field, long value);
void set_field(KZR_TERRAIN_DATA& record, const TerrainField& field, long value);
// The field of that name or set.ini key; null when there is none.
const ObjectField* object_field_named(const std::string& name);
const ObjectField* object_field_keyed(const std::string& key);
// The fields that set.ini gives, in the order of their keys there.
std::vector<const ObjectField*> keyed_object_fields();

// The fields of a record by name, in offset order, as plain numbers.
std::vector<std::pair<std::string, long>> object_fields(const KZR_OBJECT_DATA& record);
std::vector<std::pair<std::string, long>> terrain_fields(const KZR_TERRAIN_DATA& record);
bool all_zero(const KZR_OBJECT_DATA& record);
bool all_zero(const KZR_TERRAIN_DATA& record);

}  // namespace kz
