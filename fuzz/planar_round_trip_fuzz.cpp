// Any planar data decodes, plain, masked or as stacked frames, to the pixels its bits name in the
// active palette, or stops with kz::SubscriptError (an index above 15, a stack beyond a plane);
// encoding the decoded image gives back the same bytes (colour planes without a mask, the mask
// plane with one) whenever the data fills whole bytes and the palette's levels tell its entries
// apart.
//
// Input: width and height (1 byte each), depth (1 byte, mod 6), mode (1 byte: 0 plain, 1 masked,
// 2 and 3 stacked frames, without and with a mask), frame count (1 byte, mod 4, plus 1), frame gap
// and mask position (2 bytes each, high byte first); palette (1 byte: odd takes the next 48 bytes
// as the levels of entries 0..15, even keeps distinct levels); the rest, the file holding the data
// from position 0.
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphics/planar_decode.h"
#include "kz/graphics/planar_encode.h"

namespace {

using kz::fuzz::check;

struct Planar {
  const std::vector<std::uint8_t>& file;
  bool bit(long position, long k) const {  // stream bit k of the data from position
    const auto at = static_cast<std::size_t>(position + k / 8);
    return at < file.size() && ((file[at] >> (7 - k % 8)) & 1) != 0;
  }
};

// Every pixel of image K, drawn at row `top` on, is the colour its bits name (or the key colour
// where a mask bit is 0).
void check_pixels(long K, long top, long w, long h, long depth, const Planar& data, long posit,
                  long mask_at) {
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      long index = 0;
      for (long p = 0; p < depth; ++p) index |= data.bit(posit, p * w * h + y * w + x) ? 1L << p : 0;
      const auto& pixel = KZC_IMAGEDATA[K][x][top + y];
      if (mask_at >= 0 && !data.bit(mask_at, y * w + x)) {
        check(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255, "a 0 mask bit gives the key colour");
        continue;
      }
      const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[index];
      check(pixel[0] == static_cast<std::uint8_t>(4 * entry.VGA_RED) &&
                pixel[1] == static_cast<std::uint8_t>(4 * entry.VGA_GREEN) &&
                pixel[2] == static_cast<std::uint8_t>(4 * entry.VGA_BLUE),
            "a pixel has the colour of the entry its bits name");
    }
  }
}

bool palette_tells_entries_apart() {
  for (long a = 0; a <= 15; ++a) {
    const KZG_PALLETE_ENTRY& e = KZG_ACTIVE_PALLETE[a];
    if (e.VGA_RED > 63 || e.VGA_GREEN > 63 || e.VGA_BLUE > 63) return false;
    if (e.VGA_RED == 63 && e.VGA_GREEN == 0 && e.VGA_BLUE == 63) return false;  // the key colour
    for (long b = 0; b < a; ++b) {
      const KZG_PALLETE_ENTRY& f = KZG_ACTIVE_PALLETE[b];
      if (e.VGA_RED == f.VGA_RED && e.VGA_GREEN == f.VGA_GREEN && e.VGA_BLUE == f.VGA_BLUE) return false;
    }
  }
  return true;
}

// Encodes image K and compares the bytes with the data at `from`.
void check_encodes_back(float K, long depth, float mode, const Planar& data, long from, long bits) {
  const float G = KZC_NEW_FILE("out.bin");
  const float end = KZG_ENCODE_IMAGE(K, G, 0, static_cast<float>(depth), mode);
  check(end == static_cast<float>(bits) / 8, "encoding returns where the data ends");
  for (long i = 0; i < bits / 8; ++i) {
    std::uint8_t expected = 0;
    for (long k = 0; k < 8; ++k) expected |= data.bit(from, 8 * i + k) ? 0x80 >> k : 0;
    check(KZC_GET_BYTE(G, static_cast<float>(i)) == expected, "encoding gives back the data's bytes");
  }
  KZC_CLOSE_FILE(G);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const long w = in.byte();
  const long h = in.byte();
  const long depth = in.byte() % 6;
  const int mode = in.byte() % 4;
  const long frames = in.byte() % 4 + 1;
  const long gap = in.u16();
  const long mask_position = in.u16();
  const bool own_palette = (in.byte() & 1) != 0;
  kz::fuzz::fresh_start();
  for (long e = 0; e <= 15; ++e) {
    KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    entry.VGA_RED = own_palette ? in.byte() : static_cast<std::uint8_t>(e * 4);
    entry.VGA_GREEN = own_palette ? in.byte() : static_cast<std::uint8_t>(63 - e * 3);
    entry.VGA_BLUE = own_palette ? in.byte() : static_cast<std::uint8_t>(e);
  }
  if (in.rest_size() > KZC_SLOT_CAPACITY) return 0;
  const std::vector<std::uint8_t> file(in.rest(), in.rest() + in.rest_size());
  const Planar planar{file};
  const float F = KZC_NEW_FILE("in.bin");
  KZC_PUT_ARRAY(F, 0, kz::ByteArray(std::vector<std::uint8_t>(file)));

  const bool masked = mode == 1 || mode == 3;
  const bool whole_bytes = w * h * depth % 8 == 0 && w * h % 8 == 0;
  const bool encodes_back = depth <= 4 && whole_bytes && palette_tells_entries_apart();
  if (mode <= 1) {
    float K = -1;
    try {
      K = masked ? KZG_EXTRACT_IMAGE_MASK(static_cast<float>(w), static_cast<float>(h), F, 0,
                                          static_cast<float>(mask_position), static_cast<float>(depth))
                 : KZG_EXTRACT_IMAGE(static_cast<float>(w), static_cast<float>(h), F, 0,
                                     static_cast<float>(depth));
    } catch (const kz::SubscriptError&) {
      check(depth == 5, "only an index above 15 stops a decode of a size within the plane");
      return 0;
    }
    check(K == 0 && KZC_IMAGES[0][0] == w && KZC_IMAGES[0][1] == h, "the decode makes a W x H image");
    check_pixels(0, 0, w, h, depth, planar, 0, masked ? mask_position : -1);
    if (!encodes_back || w == 0) return 0;
    if (masked) {
      check_encodes_back(K, 1, 1, planar, mask_position, w * h);
    } else {
      check_encodes_back(K, depth, 0, planar, 0, w * h * depth);
    }
    return 0;
  }

  // Stacked frames: frame i from i * gap on, with its mask gap / 2 after its start.
  const long mask_offset = masked ? gap / 2 + 1 : 0;
  float POSIT = 0;
  float T = -1;
  try {
    T = KZG_EXTRACT_IMAGE_MULTI(static_cast<float>(w), static_cast<float>(h), F, POSIT,
                                static_cast<float>(mask_offset), static_cast<float>(gap),
                                static_cast<float>(frames), static_cast<float>(depth));
  } catch (const kz::SubscriptError&) {
    check(depth == 5 || h * frames > KZC_PLANE_HEIGHT,
          "only an index above 15 or a stack beyond a plane stops a decode");
    return 0;
  }
  // An image of width 0 leaves its row free, so each frame takes the row again: only the width
  // tells then.
  check(T == 0 && KZC_IMAGES[0][0] == w && (w == 0 || KZC_IMAGES[0][1] == h * frames),
        "frames stack into one image");
  check(POSIT == static_cast<float>(frames * gap), "POSIT moves on by the frames' gaps");
  check(KZC_FREEIMAGE() == (w == 0 ? 0 : 1), "only the stacked image stays in use");
  for (long i = 0; i < frames; ++i) {
    check_pixels(0, i * h, w, h, depth, planar, i * gap, masked ? i * gap + mask_offset : -1);
  }
  return 0;
}
