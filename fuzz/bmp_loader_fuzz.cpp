// Any byte string read as a bitmap file loads into an image or is refused with kz::LimitError
// naming the file, taking no image handle and no virtual file then; a loaded image saves as a
// bitmap of the documented length that loads again to the same size and pixels.
//
// The input is the bitmap file, read and written in memory. Inputs larger than a virtual file are
// skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/bmp_files.h"
#include "kz/core/images.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::fuzz::check;

bool same_pixels(long a, long b, long width, long height) {
  for (long x = 0; x < width; ++x) {
    for (long y = 0; y < height; ++y) {
      for (long c = 0; c <= 2; ++c) {
        if (KZC_IMAGEDATA[a][x][y][c] != KZC_IMAGEDATA[b][x][y][c]) return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();
  const kz::ByteArray in(std::vector<std::uint8_t>(data, data + size));

  float K = -1;
  try {
    K = kz::load_bitmap(in, "in.bmp");
  } catch (const kz::LimitError& e) {
    check(std::string(e.what()).find("\"in.bmp\"") != std::string::npos, "a refusal names the file");
    check(KZC_FREEIMAGE() == 0 && KZC_FREEFILE() == 0, "a refused file takes no image and no slot");
    return 0;
  }
  check(K == 0 && KZC_FREEFILE() == 0, "loading takes the first image and no virtual file");
  const long width = KZC_IMAGES[0][0];
  const long height = KZC_IMAGES[0][1];
  check(width <= KZC_PLANE_WIDTH && height <= KZC_PLANE_HEIGHT, "a loaded image fits its plane");
  if (width == 0) {
    check(KZC_FREEIMAGE() == 0, "an image of width 0 leaves its row free");
    return 0;
  }

  const long expected_length = 54 + height * ((3 * width + 3) / 4 * 4);
  kz::ByteArray saved;
  try {
    saved = kz::bitmap_bytes(K, "out.bmp");
  } catch (const kz::LimitError&) {
    check(expected_length > KZC_SLOT_CAPACITY, "only a file beyond a virtual file is refused");
    return 0;
  }
  check(saved.size() == static_cast<std::size_t>(expected_length),
        "a saved bitmap has the documented length");
  const float again = kz::load_bitmap(saved, "out.bmp");
  check(again == 1, "a saved bitmap loads again");
  check(KZC_IMAGES[1][0] == width && KZC_IMAGES[1][1] == height, "it loads to the same size");
  check(same_pixels(0, 1, width, height), "it loads to the same pixels");
  return 0;
}
