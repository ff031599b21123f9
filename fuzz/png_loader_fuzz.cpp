// Any byte string read as a PNG file loads into an image or is refused with kz::LimitError naming
// the file, taking no image handle and no virtual file; a loaded image is 1 to 640 wide and 1 to
// 480 high, and saves as a PNG that loads again to the same size and pixels.
//
// The input is the PNG file, read and written in memory. Inputs larger than a virtual file are
// skipped.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/images.h"
#include "kz/core/png_files.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::fuzz::check;

bool same_pixels(long a, long b, long width, long height) {
  const auto& planes = std::as_const(KZC_IMAGEDATA);
  for (long x = 0; x < width; ++x) {
    for (long y = 0; y < height; ++y) {
      for (long c = 0; c <= 2; ++c) {
        if (planes[a][x][y][c] != planes[b][x][y][c]) return false;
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
    K = kz::load_png(in, "in.png");
  } catch (const kz::LimitError& e) {
    check(std::string(e.what()).find("\"in.png\"") != std::string::npos, "a refusal names the file");
    check(KZC_FREEIMAGE() == 0 && KZC_FREEFILE() == 0, "a refused file takes no image and no slot");
    return 0;
  }
  check(K == 0 && KZC_FREEFILE() == 0, "loading takes the first image and no virtual file");
  const long width = KZC_IMAGES[0][0];
  const long height = KZC_IMAGES[0][1];
  check(width >= 1 && width <= KZC_PLANE_WIDTH && height >= 1 && height <= KZC_PLANE_HEIGHT,
        "a loaded image has pixels and fits its plane");

  kz::ByteArray saved;
  try {
    saved = kz::png_bytes(K, "out.png");
  } catch (const kz::LimitError& e) {
    // Only noise packs worse than a virtual file holds, and only a large image holds that much.
    check(std::string(e.what()).find("a virtual file holds at most") != std::string::npos &&
              3 * width * height > KZC_SLOT_CAPACITY / 2,
          "only a file beyond a virtual file is refused");
    return 0;
  }
  const float again = kz::load_png(saved, "out.png");
  check(again == 1, "a saved PNG loads again");
  check(KZC_IMAGES[1][0] == width && KZC_IMAGES[1][1] == height, "it loads to the same size");
  check(same_pixels(0, 1, width, height), "it loads to the same pixels");
  return 0;
}
