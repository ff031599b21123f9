// Any image encodes into planar data without fault: each pixel is written as the highest palette
// entry whose levels it has (0 when none has them, and 1 or 0 in mask mode), in the decoder's bit
// order, complete bytes only, ending at the returned position; nothing else in the file changes.
//
// Input: width and height (1 byte each), depth (1 byte, mod 5), mode (1 byte, odd: mask), start
// position (1 byte); the levels of palette entries 0..15 (48 bytes); then 3 bytes a pixel, rows top
// down: a first byte below 128 makes the pixel the colour of entry (byte mod 16) plus (byte / 16
// mod 4) in each channel, otherwise the 3 bytes are its red, green and blue. Missing bytes are 0.
#include <array>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphics/planar_encode.h"

namespace {

using kz::fuzz::check;

// Each entry's three levels in one number, so that a pixel is compared with an entry at once.
using Palette = std::array<std::uint32_t, 16>;

std::uint32_t levels(long r, long g, long b) { return static_cast<std::uint32_t>(r << 16 | g << 8 | b); }

long palette_value(const Palette& palette, long x, long y, bool mask_mode) {
  const auto& pixel = KZC_IMAGEDATA[0][x][y];
  const std::uint32_t wanted = levels(pixel[0] / 4, pixel[1] / 4, pixel[2] / 4);
  for (long e = 15; e >= 0; --e) {
    if (palette[static_cast<std::size_t>(e)] == wanted) return mask_mode ? 1 : e;
  }
  return 0;
}

// Each written bit of file F from `start` on is its pixel's value in its plane.
void check_planes(float F, long start, long w, long h, long bits, bool mask_mode) {
  Palette palette;
  for (long e = 0; e <= 15; ++e) {
    const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    palette[static_cast<std::size_t>(e)] = levels(entry.VGA_RED, entry.VGA_GREEN, entry.VGA_BLUE);
  }
  std::vector<std::uint8_t> values(static_cast<std::size_t>(w * h));
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x)
      values[static_cast<std::size_t>(y * w + x)] =
          static_cast<std::uint8_t>(palette_value(palette, x, y, mask_mode));
  }
  long byte = 0;
  for (long k = 0; k < bits / 8 * 8; ++k) {
    const long plane = k / (w * h);
    const long pixel = k % (w * h);
    const bool expected = ((values[static_cast<std::size_t>(pixel)] >> plane) & 1) != 0;
    if (k % 8 == 0) byte = kz::whole(KZC_GET_BYTE(F, static_cast<float>(start + k / 8)));
    check(((byte >> (7 - k % 8)) & 1) == (expected ? 1 : 0), "each bit is its pixel's value in its plane");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const long w = in.byte();
  const long h = in.byte();
  const long depth = in.byte() % 5;
  const bool mask_mode = (in.byte() & 1) != 0;
  const long start = in.byte();
  kz::fuzz::fresh_start();
  for (long e = 0; e <= 15; ++e) {
    KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    entry.VGA_RED = in.byte();
    entry.VGA_GREEN = in.byte();
    entry.VGA_BLUE = in.byte();
  }
  const float K = KZC_NEW_IMAGE(static_cast<float>(w), static_cast<float>(h));
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      const std::uint8_t first = in.byte();
      const std::uint8_t second = in.byte();
      const std::uint8_t third = in.byte();
      // The low 8 bits of each level, as KZC_SET_PIXEL stores them, written in place.
      auto& pixel = KZC_IMAGEDATA[0][x][y];
      if (first < 128) {
        const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[first % 16];
        const int jitter = first / 16 % 4;
        pixel[0] = static_cast<std::uint8_t>(4 * entry.VGA_RED + jitter);
        pixel[1] = static_cast<std::uint8_t>(4 * entry.VGA_GREEN + jitter);
        pixel[2] = static_cast<std::uint8_t>(4 * entry.VGA_BLUE + jitter);
      } else {
        pixel[0] = first;
        pixel[1] = second;
        pixel[2] = third;
      }
    }
  }

  const float F = KZC_NEW_FILE("out.bin");
  KZC_PUT_ARRAY(F, 0, kz::ByteArray(std::vector<std::uint8_t>(static_cast<std::size_t>(start), 0xA5)));
  const float end =
      KZG_ENCODE_IMAGE(K, F, static_cast<float>(start), static_cast<float>(depth), mask_mode ? 1.0f : 0.0f);
  const long bits = w * h * depth;
  check(end == static_cast<float>(start) + static_cast<float>(bits) / 8,
        "encoding returns where the data ends");
  check(kz::file_record(F).FLEN == static_cast<std::uint32_t>(start + bits / 8),
        "only complete bytes are written");
  for (long p = 0; p < start; ++p)
    check(KZC_GET_BYTE(F, static_cast<float>(p)) == 0xA5, "bytes before the data stay");

  check_planes(F, start, w, h, bits, mask_mode);
  return 0;
}
