#include "kz/graphics/planar_encode.h"

#include <array>
#include <cstdint>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/graphics/palette.h"

namespace {

using Palette = std::array<KZG_PALLETE_ENTRY, 16>;

// The highest entry of `palette` whose three levels equal (TR, TG, TB), or -1.
int match_entry(const Palette& palette, std::int64_t TR, std::int64_t TG, std::int64_t TB) {
  for (long PALMATCH = 15; PALMATCH >= 0; --PALMATCH) {
    const KZG_PALLETE_ENTRY& entry = palette[static_cast<std::size_t>(PALMATCH)];
    if (entry.VGA_RED == TR && entry.VGA_GREEN == TG && entry.VGA_BLUE == TB) {
      return static_cast<int>(PALMATCH);
    }
  }
  return -1;
}

// Each pixel's entry, rows top first, into PALTAB (w x h pixels at the plane's top left, inside
// it): 1 in mask mode; a pixel no entry matches keeps its 0.
void entries_of(const KzcImagePlane& pixels, const Palette& palette, std::int64_t W, std::int64_t H,
                bool mask, std::uint8_t* PALTAB) {
  for (std::int64_t Y = 0; Y < H; ++Y) {
    for (std::int64_t X = 0; X < W; ++X) {
      const std::uint8_t* const pixel = pixels.data()[X].data()[Y].data();
      const int PUTCOL = match_entry(palette, pixel[0] / 4, pixel[1] / 4, pixel[2] / 4);
      if (PUTCOL != -1) PALTAB[Y * W + X] = static_cast<std::uint8_t>(mask ? 1 : PUTCOL);
    }
  }
}

// Bit REP of each of the count entries, plane 0 first, each plane from the first entry: one
// accumulator over all of them, a byte written at CBYTE, CBYTE + 1, ... when its eighth bit is in,
// the first bit the highest; a last byte that is not full is not written.
void write_planes(const std::uint8_t* PALTAB, std::int64_t count, std::int64_t depth, float FILENUM,
                  float CBYTE) {
  int CBIT = 7;
  int N = 0;
  for (std::int64_t REP = 0; REP < depth; ++REP) {
    for (std::int64_t i = 0; i < count; ++i) {
      if (REP < 8 && ((PALTAB[i] >> REP) & 1) != 0) N += 1 << CBIT;
      if (--CBIT == -1) {
        KZC_PUT_BYTE(FILENUM, CBYTE, static_cast<float>(N));
        CBYTE += 1;
        CBIT = 7;
        N = 0;
      }
    }
  }
}

}  // namespace

float KZG_ENCODE_IMAGE(float INUM, float FILENUM, float POSIT, float DEPTH, float MODE) {
  const std::int64_t W = KZC_IMAGES[kz::whole(INUM)][0];
  const std::int64_t H = KZC_IMAGES[kz::whole(INUM)][1];
  const std::int64_t depth = kz::whole(DEPTH);
  if (depth <= 0 || W * H == 0) return POSIT;
  // The matching would fail at pixel (640, 0) or (0, 480) before writing anything; failing here
  // spares a working table as large as the recorded size.
  if (W > KZC_PLANE_WIDTH || H > KZC_PLANE_HEIGHT) throw kz::SubscriptError();

  kz::ByteArray PALTAB(static_cast<std::size_t>(W * H));
  const KzcImagePlane& pixels = KZC_IMAGEDATA[kz::whole(INUM)];
  Palette palette;  // the active entries, taken once rather than for every pixel
  for (long e = 0; e <= 15; ++e) palette[static_cast<std::size_t>(e)] = KZG_ACTIVE_PALLETE[e];
  entries_of(pixels, palette, W, H, MODE == 1, PALTAB.data());
  // POSIT is rounded once, so the bytes land at consecutive whole positions even when it lies
  // halfway between two (rounding 2.5 + n afresh would write 2, 4, 4, 6, ...).
  write_planes(PALTAB.data(), W * H, depth, FILENUM, static_cast<float>(kz::whole(POSIT)));
  return POSIT + static_cast<float>(W * H) * DEPTH / 8;
}
