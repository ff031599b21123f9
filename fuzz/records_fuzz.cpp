// Any byte string read as a graphic-set file, in either byte order, gives 16 object and 64 terrain
// records that, put into a new file, rebuild its bytes 0..959 exactly; the values derived from any
// object record, any image size and any frame number are the documented ones, and a frame count
// of 0 is refused with kz::LimitError leaving the record as it was.
//
// Input: 1 byte, its bit 0 the byte order (1: low byte first); 2 bytes each, an image's width and
// height (high byte first); 4 bytes, the bits of a frame number (a float); the rest, the file.
// Inputs larger than a virtual file are skipped.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/records.h"

namespace {

using kz::fuzz::check;

// num / den rounded to the nearest whole number, ties to even, for num >= 0 and den > 0.
std::int64_t half_even(std::int64_t num, std::int64_t den) {
  const std::int64_t q = num / den;
  const std::int64_t twice_rest = 2 * (num % den);
  if (twice_rest > den || (twice_rest == den && q % 2 == 1)) return q + 1;
  return q;
}

void check_derived(KZR_OBJECT_DATA record, float TFRAME) {
  const KZR_OBJECT_DATA original = record;
  const std::int64_t area = std::int64_t{record.WIDTH} * record.HEIGHT;
  KZR_SET_OBJ_DERIV_VALUES(record);
  check(record.ANIMATION_FRAME_DATA_SIZE == half_even(area * 5, 8) % 65536, "frame size is W*H*5/8");
  check(record.MASK_OFFSET_FROM_IMAGE == half_even(area * 4, 8) % 65536, "mask offset is W*H*4/8");
  check(record.UNKNOWN1 == record.MASK_OFFSET_FROM_IMAGE, "UNKNOWN1 is the mask offset");
  check(record.UNKNOWN2 == half_even(record.MASK_OFFSET_FROM_IMAGE, 2), "UNKNOWN2 is half of it");
  check(
      record.PREVIEW_IMAGE_INDEX == (original.PREVIEW_IMAGE_INDEX != 0 ? original.PREVIEW_IMAGE_INDEX
                                                                       : original.ANIMATION_FRAMES_BASE_LOC),
      "a preview of 0 becomes the frames' base");

  KZR_OBJECT_DATA preview = record;
  KZR_SET_PREVIEW_IMAGE(TFRAME, preview);
  // The position is worked out in 32-bit floats, which hold whole numbers exactly below 2^24;
  // beyond that (frame 512 of 40,640-byte frames) only its rounded value is defined.
  if (TFRAME >= 0 && TFRAME <= 65535 && TFRAME == std::floor(TFRAME)) {
    const auto t = static_cast<std::int64_t>(TFRAME);
    const std::int64_t position = record.ANIMATION_FRAMES_BASE_LOC + record.ANIMATION_FRAME_DATA_SIZE * t;
    if (position < 16777216) {
      check(preview.PREVIEW_IMAGE_INDEX == position % 65536, "the preview of frame t is base + t frames");
    }
  }

  KZR_OBJECT_DATA window = record;
  KZR_SET_WINDOW_VALUES(window);
  check(window.ANIMATION_FLAGS == 3 && window.START_ANIMATION_FRAME_INDEX == 1 &&
            window.PREVIEW_IMAGE_INDEX ==
                (record.ANIMATION_FRAMES_BASE_LOC + record.ANIMATION_FRAME_DATA_SIZE) % 65536,
        "window values: flags 3, first frame 1, preview at frame 1");
}

void check_from_image(KZR_OBJECT_DATA record, std::uint16_t width, std::uint16_t height) {
  KZC_IMAGES[0][0] = width;
  KZC_IMAGES[0][1] = height;
  const KZR_OBJECT_DATA original = record;
  try {
    KZR_SET_OBJ_VALUES_FROM_IMAGE(0, record);
  } catch (const kz::LimitError&) {
    check(original.END_ANIMATION_FRAME_INDEX == 0, "only a frame count of 0 is refused");
    check(record == original, "a refused record is left as it was");
    return;
  }
  check(original.END_ANIMATION_FRAME_INDEX != 0, "a frame count of 0 is refused");
  check(record.WIDTH == width % 256, "WIDTH is the image's width");
  check(record.HEIGHT == half_even(height, original.END_ANIMATION_FRAME_INDEX) % 256,
        "HEIGHT is the image's height over the frame count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const bool low_byte_first = (in.byte() & 1) != 0;
  const std::uint16_t width = in.u16();
  const std::uint16_t height = in.u16();
  const std::uint32_t bits = static_cast<std::uint32_t>(in.u16()) << 16 | in.u16();
  float TFRAME = 0;
  std::memcpy(&TFRAME, &bits, sizeof TFRAME);
  if (in.rest_size() > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();

  const float F = KZC_NEW_FILE("in.set");
  const float G = KZC_NEW_FILE("out.set");
  if (low_byte_first) {
    KZC_SMALL_ENDIAN(F);
    KZC_SMALL_ENDIAN(G);
  }
  KZC_PUT_ARRAY(F, 0, kz::ByteArray(std::vector<std::uint8_t>(in.rest(), in.rest() + in.rest_size())));

  for (float e = 0; e <= 15; e += 1) {
    KZR_OBJECT_DATA object{};
    KZR_GET_OBJECT(F, e, object);
    KZR_PUT_OBJECT(G, e, object);
    KZR_OBJECT_DATA back{};
    KZR_GET_OBJECT(G, e, back);
    check(back == object, "an object record put and got again is the same");
    check_derived(object, TFRAME);
    check_from_image(object, width, height);
  }
  for (float e = 0; e <= 63; e += 1) {
    KZR_TERRAIN_DATA terrain{};
    KZR_GET_TERRAIN(F, e, terrain);
    KZR_PUT_TERRAIN(G, e, terrain);
  }
  check(kz::file_record(G).FLEN == 960, "the records fill bytes 0..959");
  for (float p = 0; p < 960; p += 1) {
    check(KZC_GET_BYTE(G, p) == KZC_GET_BYTE(F, p), "the records rebuild the file's bytes");
  }
  return 0;
}
