#include "kz/core/image_files.h"

#include <cstdint>
#include <utility>

#include "kz/core/byte_access.h"
#include "kz/core/errors.h"
#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

constexpr long kHeaderBytesRead = kz::kBitmapSizesEnd;  // every field the loader reads
constexpr long kPixelStart = 54;

// Bytes one row takes on file: three per pixel, filled to a multiple of 4.
long row_bytes(long width) { return (3 * width + 3) / 4 * 4; }

}  // namespace

namespace kz {

std::string image_size_text(long width, long height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string plane_limit_text() {
  return "an image holds at most " + image_size_text(KZC_PLANE_WIDTH, KZC_PLANE_HEIGHT) + " pixels";
}

}  // namespace kz

float KZC_LOAD_IMAGE(const std::string& FILENAME) {
  if (KZC_FREEIMAGE() == -1 || KZC_FREEFILE() == -1) return -1;
  kz::ByteArray bytes;
  {
    const float V = KZC_OPEN_FILE(FILENAME);
    const kz::FileLease lease{V};
    bytes.assign_zero(kz::file_record(V).FLEN);
    if (!bytes.empty()) KZC_GET_ARRAY(V, 0, bytes);
  }
  return kz::load_bitmap(bytes, FILENAME);
}

float kz::load_bitmap(const ByteArray& BYTES, const std::string& FILENAME) {
  const float K = KZC_FREEIMAGE();
  if (K == -1) return -1;
  const long length = static_cast<long>(BYTES.size());
  if (length < kHeaderBytesRead) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) +
                         " bytes; a bitmap's header needs at least " + std::to_string(kHeaderBytesRead));
  }
  // The fields as every bitmap reader reads them. The pixel data's start is a 32-bit field: a
  // file of a virtual file's length may place it beyond 65,535.
  const kz::BitmapHeader header = kz::bitmap_header(BYTES);
  const std::int64_t POSIT = header.pixel_start;
  if (POSIT > length) {
    throw kz::LimitError(quoted(FILENAME) + ": its pixels start at byte " + std::to_string(POSIT) +
                         " (the offset at byte 10), outside the file's " + std::to_string(length) + " bytes");
  }
  // Whatever its bits per pixel and compression say, the file is read as 24 bits, uncompressed;
  // the sizes' upper halves matter only to refuse a size beyond the plane.
  const std::int64_t WIDTH = header.width;
  const std::int64_t HEIGHT = header.height;
  const bool top_first = header.top_first;
  if (WIDTH > KZC_PLANE_WIDTH || HEIGHT > KZC_PLANE_HEIGHT) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(WIDTH) + " x " + std::to_string(HEIGHT) +
                         " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(WIDTH);
  if (WIDTH > 0 && HEIGHT > 0) {
    const std::int64_t needed = POSIT + (HEIGHT - 1) * stride + 3 * WIDTH;
    if (needed > length) {
      throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) + " bytes, too short for its " +
                           kz::image_size_text(WIDTH, HEIGHT) + " pixels from byte " + std::to_string(POSIT) +
                           ", which need " + std::to_string(needed));
    }
  }

  const long k = kz::whole(K);
  KZC_IMAGES[k][0] = static_cast<std::uint16_t>(WIDTH);
  KZC_IMAGES[k][1] = static_cast<std::uint16_t>(HEIGHT);
  KzcImagePlane& plane = KZC_IMAGEDATA[k];
  // Row r of the file starts r * stride bytes into the pixel data; it is image row y.
  for (long r = 0; r < HEIGHT && WIDTH > 0; ++r) {
    const long y = top_first ? r : HEIGHT - 1 - r;
    for (long x = 0; x < WIDTH; ++x) {
      const long at = POSIT + r * stride + 3 * x;
      auto& pixel = plane[x][y];
      pixel[2] = BYTES[at];
      pixel[1] = BYTES[at + 1];
      pixel[0] = BYTES[at + 2];
    }
  }
  return K;
}

float KZC_SAVE_IMAGE(float INUM, const std::string& FILENAME) {
  const kz::ByteArray bytes = kz::bitmap_bytes(INUM, FILENAME);
  const float K = KZC_NEW_FILE(FILENAME);
  if (K == -1) return -1;
  const kz::FileLease lease{K};
  KZC_PUT_ARRAY(K, 0, bytes);
  KZC_SAVE_FILE(K);
  return static_cast<float>(bytes.size());
}

kz::ByteArray kz::bitmap_bytes(float INUM, const std::string& FILENAME) {
  const long k = kz::whole(INUM);
  const long width = KZC_IMAGES[k][0];
  const long height = KZC_IMAGES[k][1];
  if (width > KZC_PLANE_WIDTH || height > KZC_PLANE_HEIGHT) {
    throw kz::LimitError("image " + std::to_string(k) + " is " + kz::image_size_text(width, height) +
                         " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(width);
  const long length = kPixelStart + height * stride;
  if (length > KZC_SLOT_CAPACITY) {
    throw kz::LimitError("image " + std::to_string(k) + " (" + kz::image_size_text(width, height) +
                         " pixels) saved as " + quoted(FILENAME) + " would be " + std::to_string(length) +
                         " bytes; a virtual file holds at most " + std::to_string(KZC_SLOT_CAPACITY) +
                         " bytes");
  }
  kz::ByteArray bytes(static_cast<std::size_t>(length));
  // 16-bit values at the even offsets 0..28, low byte first: "BM", file length, reserved 0, pixel
  // start, header size, width, height, planes and bits per pixel; the rest of the header is zero.
  const long header[] = {
      19778, length % 65536, length / 65536, 0, 0, kPixelStart, 0, 40, 0, width, 0, height, 0, 1, 24};
  for (long i = 0; i < 15; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(header[i] % 256);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(header[i] / 256);
  }
  const KzcImagePlane& plane = std::as_const(KZC_IMAGEDATA)[k];
  for (long r = 0; r < height; ++r) {
    const long y = height - 1 - r;
    for (long x = 0; x < width; ++x) {
      const long at = kPixelStart + r * stride + 3 * x;
      const auto& pixel = plane[x][y];
      bytes[at] = pixel[2];
      bytes[at + 1] = pixel[1];
      bytes[at + 2] = pixel[0];
    }
  }
  return bytes;
}
