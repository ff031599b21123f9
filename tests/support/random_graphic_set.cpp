/*
 * Draws a whole graphic set from one seeded generator and writes it through two files, one for the
 * palette and records, one for the frames, then copies both into arrays. Each object's frames
 * start where the previous object's ended, so a running position links the records to the frame
 * data. The active palette is overwritten and stays so after the return.
 */
#include "support/random_graphic_set.h"

#include <algorithm>
#include <random>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphicset/palette_block.h"
#include "kz/graphicset/records.h"

namespace kz::test {

RandomSet random_graphic_set(std::uint32_t seed) {
  std::mt19937 gen(seed);
  // Every random choice comes from the one generator, so adding, dropping or reordering a draw
  // changes the rest of the set for a given seed. The standard leaves the distribution's algorithm
  // open, so another standard library may give other sets.
  auto pick = [&](long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(gen); };

  // 16 colours that differ from one another and from the key colour's levels (63, 0, 63).
  std::vector<KZG_PALLETE_ENTRY> colours;
  while (colours.size() < 16) {
    const KZG_PALLETE_ENTRY e{static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 63)),
                              static_cast<std::uint8_t>(pick(0, 63)), static_cast<std::uint8_t>(pick(0, 63))};
    const bool key = e.VGA_RED == 63 && e.VGA_GREEN == 0 && e.VGA_BLUE == 63;
    const bool taken = std::any_of(colours.begin(), colours.end(), [&](const auto& c) {
      return c.VGA_RED == e.VGA_RED && c.VGA_GREEN == e.VGA_GREEN && c.VGA_BLUE == e.VGA_BLUE;
    });
    if (!key && !taken) colours.push_back(e);
  }
  // The save below is handed only the file, so the colours must be in the active palette first.
  for (long i = 0; i < 16; ++i) KZG_ACTIVE_PALLETE[i] = colours[static_cast<std::size_t>(i)];

  const float S = KZC_NEW_FILE("random set");
  const float D = KZC_NEW_FILE("random data");
  KZR_SAVE_PALLETE(S);
  for (long i = 0; i < 64; ++i) {
    KZR_TERRAIN_DATA t{};
    if (pick(0, 1) == 1) {
      t = {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255)),
           static_cast<std::uint16_t>(pick(0, 65535)), static_cast<std::uint16_t>(pick(0, 65535)),
           static_cast<std::uint16_t>(pick(0, 65535))};
    }
    KZR_PUT_TERRAIN(S, static_cast<float>(i), t);
  }

  // Which objects are in use: 1 to 16 of them, anywhere among the 16 records.
  std::vector<long> numbers(16);
  for (long i = 0; i < 16; ++i) numbers[static_cast<std::size_t>(i)] = i;
  // Shuffling, cutting and sorting gives distinct numbers in ascending order, which keeps the
  // frames in object order.
  std::shuffle(numbers.begin(), numbers.end(), gen);
  numbers.resize(static_cast<std::size_t>(pick(1, 16)));
  std::sort(numbers.begin(), numbers.end());

  long position = 0;
  for (long i : numbers) {
    long w = 0;
    long h = 0;
    // A multiple of 8 pixels makes each one-bit plane end on a byte boundary. A 4 by 6 frame has
    // 24 pixels, so five planes of 3 bytes, 15 in all.
    do {
      w = pick(1, 40);
      h = pick(1, 40);
    } while (w * h % 8 != 0);
    long frames = pick(1, std::min(8L, 480 / h));
    const long size = w * h * 5 / 8;
    // Settled before the record is filled, as the frame indexes depend on it. At position 60000,
    // eight frames of 1000 bytes would pass 65536, so the object gets one.
    if (position + frames * size > 65536) frames = 1;

    KZR_OBJECT_DATA r{};
    r.ANIMATION_FLAGS = static_cast<std::uint16_t>(pick(0, 65535));
    r.START_ANIMATION_FRAME_INDEX = static_cast<std::uint8_t>(pick(0, frames - 1));
    // Holds the frame count, one past the last zero-based frame, whereas the start index is at
    // most frames - 1.
    r.END_ANIMATION_FRAME_INDEX = static_cast<std::uint8_t>(frames);
    r.WIDTH = static_cast<std::uint8_t>(w);
    r.HEIGHT = static_cast<std::uint8_t>(h);
    r.TRIGGER_LEFT = static_cast<std::uint16_t>(pick(0, 65535));
    r.TRIGGER_TOP = static_cast<std::uint16_t>(pick(0, 65535));
    r.TRIGGER_WIDTH = static_cast<std::uint8_t>(pick(0, 255));
    r.TRIGGER_HEIGHT = static_cast<std::uint8_t>(pick(0, 255));
    r.TRIGGER_EFFECT_ID = static_cast<std::uint8_t>(pick(0, 255));
    r.UNKNOWN3 = static_cast<std::uint16_t>(pick(0, 65535));
    r.TRAP_SOUND_EFFECT_ID = static_cast<std::uint8_t>(pick(0, 255));
    r.ANIMATION_FRAMES_BASE_LOC = static_cast<std::uint16_t>(position);
    KZR_SET_OBJ_DERIV_VALUES(r);
    const long preview_frame = pick(0, frames - 1);
    if (position + preview_frame * size <= 65535) KZR_SET_PREVIEW_IMAGE(static_cast<float>(preview_frame), r);
    KZR_PUT_OBJECT(S, static_cast<float>(i), r);

    // Each frame: four colour planes, then the mask plane; a transparent pixel (mask bit 0)
    // has its four colour bits cleared.
    const long area = w * h;
    for (long f = 0; f < frames; ++f) {
      std::vector<std::uint8_t> frame(static_cast<std::size_t>(size));
      for (auto& b : frame) b = static_cast<std::uint8_t>(pick(0, 255));
      for (long p = 0; p < area; ++p) {
        // Bits count from the high end of each byte. With 24 pixels, pixel 5 has its mask at bit
        // 101, which is byte 12, shift 2, and its colour bits at 5, 29, 53 and 77.
        const long mask_bit = 4 * area + p;
        if ((frame[static_cast<std::size_t>(mask_bit / 8)] >> (7 - mask_bit % 8) & 1) != 0) continue;
        for (long plane = 0; plane < 4; ++plane) {
          const long bit = plane * area + p;
          frame[static_cast<std::size_t>(bit / 8)] &= static_cast<std::uint8_t>(~(1 << (7 - bit % 8)));
        }
      }
      KZC_PUT_ARRAY(D, static_cast<float>(position), ByteArray(frame));
      position += size;
    }
  }

  RandomSet out;
  out.set.assign_zero(kz::file_record(S).FLEN);
  KZC_GET_ARRAY(S, 0, out.set);
  out.data.assign_zero(kz::file_record(D).FLEN);
  if (!out.data.empty()) KZC_GET_ARRAY(D, 0, out.data);
  out.objects = static_cast<long>(numbers.size());
  KZC_CLOSE_FILE(S);
  KZC_CLOSE_FILE(D);
  return out;
}

}  // namespace kz::test
