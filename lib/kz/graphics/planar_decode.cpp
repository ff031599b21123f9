#include "kz/graphics/planar_decode.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"

namespace {

// A size or count as a whole number, 0 for anything below.
std::int64_t count_of(float value) { return std::max<std::int64_t>(kz::whole(value), 0); }

// Reads the stream one bit at a time. A byte is fetched when its first bit is needed, never
// earlier, so a stream that ends at the last byte of a file does not touch the byte after it.
// POSIT is rounded once and the bytes are read at the whole positions that follow it: rounding
// POSIT + n afresh for each byte would read some bytes twice and skip others when POSIT lies
// halfway between two whole numbers (2.5 + n goes to 2, 4, 4, 6, ...).
// The bytes of an open file's store are read directly; a position beyond the store, or a file
// that is not open, goes through KZC_GET_BYTE, which gives 0 or refuses as it always does.
class BitReader {
 public:
  BitReader(float FILENUM, float POSIT) : FILENUM_(FILENUM), START_(static_cast<float>(kz::whole(POSIT))) {
    const std::int64_t start = kz::whole(POSIT);
    if (kz::file_record(FILENUM).ISOPEN != 0 && start >= 0 && start < KZC_SLOT_CAPACITY) {
      store_ = KZC_FILEDATA[kz::whole(FILENUM)].data() + start;
      in_store_ = KZC_SLOT_CAPACITY - start;
    }
  }

  bool next() {
    if (CBIT_ == 7) N_ = byte_at(CBYTE_);
    const bool bit = ((N_ >> CBIT_) & 1) != 0;
    if (--CBIT_ == -1) {
      CBIT_ = 7;
      ++CBYTE_;
    }
    return bit;
  }

  // Reads the next count bits, calling visit(i) for the i-th of them (from 0) when it is `wanted`,
  // in ascending order; the same bytes are fetched in the same order as count calls of next()
  // fetch them.
  template <typename Visit>
  void for_bits(std::int64_t count, bool wanted, Visit visit) {
    std::int64_t i = 0;
    for (; i < count && CBIT_ != 7; ++i) {
      if (next() == wanted) visit(i);
    }
    const std::uint8_t flip = wanted ? 0 : 0xFF;
    for (; count - i >= 8; i += 8) {  // whole bytes: bit 7 is bit i, bit 0 is bit i + 7
      for (auto rest = static_cast<std::uint8_t>(byte_at(CBYTE_++) ^ flip); rest != 0;
           rest = static_cast<std::uint8_t>(rest & ~(0x80u >> std::countl_zero(rest)))) {
        visit(i + std::countl_zero(rest));
      }
    }
    for (; i < count; ++i) {
      if (next() == wanted) visit(i);
    }
  }

 private:
  std::uint8_t byte_at(std::int64_t k) const {
    return k < in_store_ ? store_[k] : kz::low8(KZC_GET_BYTE(FILENUM_, START_ + static_cast<float>(k)));
  }

  float FILENUM_;
  float START_;
  int CBIT_ = 7;            // bit number within the current byte
  std::int64_t CBYTE_ = 0;  // byte offset from START_
  std::uint8_t N_ = 0;
  const std::uint8_t* store_ = nullptr;
  std::int64_t in_store_ = 0;  // bytes of the store from START_ on
};

// ORs weight into each of the count indexes whose next bit is set.
void gather_plane(BitReader& stream, std::uint8_t* index, std::int64_t count, std::uint8_t weight) {
  stream.for_bits(count, true, [&](std::int64_t i) { index[i] |= weight; });
}

// Calls visit(X, Y) for each of the w x h pixels, rows top first, whose next bit is 0.
template <typename Visit>
void for_clear_pixels(BitReader& stream, std::int64_t w, std::int64_t h, Visit visit) {
  stream.for_bits(w * h, false, [&](std::int64_t i) { visit(i % w, i / w); });
}

// Colours the w x h pixels at the plane's top left, which lie inside it, from their indexes (rows
// top first) as KZG_SET_PIXEL_PAL does: 4 x level, low 8 bits. The first index of 16 or more stops
// there with kz::SubscriptError, the pixels before it coloured.
void colour_pixels(KzcImagePlane& pixels, const std::uint8_t* index, std::int64_t w, std::int64_t h) {
  std::uint8_t colour[16][3];
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    colour[e][0] = static_cast<std::uint8_t>(4 * entry.VGA_RED);
    colour[e][1] = static_cast<std::uint8_t>(4 * entry.VGA_GREEN);
    colour[e][2] = static_cast<std::uint8_t>(4 * entry.VGA_BLUE);
  }
  for (std::int64_t Y = 0; Y < h; ++Y) {
    for (std::int64_t X = 0; X < w; ++X) {
      const std::uint8_t e = index[Y * w + X];
      if (e >= 16) static_cast<void>(KZG_ACTIVE_PALLETE[e]);  // throws
      std::uint8_t* const pixel = pixels.data()[X].data()[Y].data();
      pixel[0] = colour[e][0];  // byte by byte: a sanitized build makes a memcpy a call
      pixel[1] = colour[e][1];
      pixel[2] = colour[e][2];
    }
  }
}

long free_image_slots() {
  long free = 0;
  for (long k = 0; k < KZC_IMAGE_SLOTS; ++k) free += KZC_IMAGES[k][0] == 0 ? 1 : 0;
  return free;
}

}  // namespace

float KZG_EXTRACT_IMAGE(float WIDTH, float HEIGHT, float FILENUM, float POSIT, float DEPTH) {
  const std::int64_t w = count_of(WIDTH);
  const std::int64_t h = count_of(HEIGHT);
  const float K = KZC_NEW_IMAGE(static_cast<float>(w), static_cast<float>(h));
  if (K == -1) return -1;
  // KZC_NEW_IMAGE has thrown for any size beyond a plane, so every pixel below lies in it.
  if (w == 0 || h == 0) return K;
  // Each pixel's palette index, rows top first; kept from one image to the next.
  static std::vector<std::uint8_t> PALTAB;
  PALTAB.assign(static_cast<std::size_t>(w * h), 0);
  std::uint8_t* const index = PALTAB.data();

  // Gather each pixel's index plane by plane. A bit in plane 4 or above makes the index at
  // least 16, which the palette refuses when the pixel is coloured; 16 stands for all of those.
  BitReader stream(FILENUM, POSIT);
  const std::int64_t depth = kz::whole(DEPTH);
  for (std::int64_t REP = 0; REP < depth; ++REP) {
    const auto weight = static_cast<std::uint8_t>(REP < 4 ? 1 << REP : 16);
    gather_plane(stream, index, w * h, weight);
  }
  colour_pixels(KZC_IMAGEDATA[kz::whole(K)], index, w, h);
  return K;
}

void KZG_APPLY_MASK(float K, float WIDTH, float HEIGHT, float FILENUM, float POSIT) {
  const std::int64_t w = count_of(WIDTH);
  const std::int64_t h = count_of(HEIGHT);
  BitReader stream(FILENUM, POSIT);
  KzcImagePlane* pixels = nullptr;  // taken at the first masked pixel, which checks K
  auto to_key = [&](std::int64_t X, std::int64_t Y) {
    if (pixels == nullptr) pixels = &KZC_IMAGEDATA[kz::whole(K)];
    auto& pixel = (*pixels)[static_cast<long>(X)][static_cast<long>(Y)];
    pixel[0] = 255;
    pixel[1] = 0;
    pixel[2] = 255;
  };
  // Rows top first, each left to right; within the plane, the 0 bits are found a byte at a time.
  if (w <= KZC_PLANE_WIDTH && h <= KZC_PLANE_HEIGHT) {
    for_clear_pixels(stream, w, h, to_key);
    return;
  }
  for (std::int64_t Y = 0; Y < h; ++Y) {
    for (std::int64_t X = 0; X < w; ++X) {
      if (!stream.next()) to_key(X, Y);
    }
  }
}

float KZG_EXTRACT_IMAGE_MASK(float WIDTH, float HEIGHT, float FILENUM, float POSIT, float MASKLOC,
                             float DEPTH) {
  const float K = KZG_EXTRACT_IMAGE(WIDTH, HEIGHT, FILENUM, POSIT, DEPTH);
  if (K == -1) return -1;
  KZG_APPLY_MASK(K, WIDTH, HEIGHT, FILENUM, MASKLOC);
  return K;
}

float KZG_EXTRACT_IMAGE_MULTI(float WIDTH, float HEIGHT, float FILENUM, float& POSIT, float MASKOFF,
                              float GAP, float FRAMES, float DEPTH) {
  const std::int64_t w = count_of(WIDTH);
  const std::int64_t h = count_of(HEIGHT);
  const std::int64_t frames = count_of(FRAMES);
  // A frame of width 0 takes no slot, and neither does a result of width 0.
  const long slots_needed = w == 0 ? 0 : frames > 0 ? 2 : 1;
  if (KZC_FREEIMAGE() == -1 || free_image_slots() < slots_needed) return -1;

  const float T = KZC_NEW_IMAGE(static_cast<float>(w), static_cast<float>(h) * static_cast<float>(frames));
  for (std::int64_t DOFRAME = 0; DOFRAME < frames; ++DOFRAME) {
    const float K =
        MASKOFF > 0 ? KZG_EXTRACT_IMAGE_MASK(static_cast<float>(w), static_cast<float>(h), FILENUM, POSIT,
                                             POSIT + MASKOFF, DEPTH)
                    : KZG_EXTRACT_IMAGE(static_cast<float>(w), static_cast<float>(h), FILENUM, POSIT, DEPTH);
    POSIT += GAP;
    if (w == 0) continue;  // K is T's own row, still free: nothing to paste or close
    KZC_CLONE_IMAGE(K, T, 0, static_cast<float>(DOFRAME * h));
    KZC_CLOSE_IMAGE(K);
  }
  return T;
}
