#include "kz/core/image_files.h"

#include <cstdint>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

constexpr long kHeaderBytesRead = 26;  // bytes 0..25 hold every field the loader reads
constexpr long kPixelStart = 54;

// Bytes one row takes on file: three per pixel, filled to a multiple of 4.
long row_bytes(long width) { return (3 * width + 3) / 4 * 4; }

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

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
  const float K = KZC_FREEIMAGE();
  if (K == -1 || KZC_FREEFILE() == -1) return -1;
  const float V = KZC_OPEN_FILE(FILENAME);
  const kz::FileLease lease{V};
  KZC_SMALL_ENDIAN(V);
  const long length = kz::file_record(V).FLEN;
  if (length < kHeaderBytesRead) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) +
                         " bytes; a bitmap's header needs at least " +
                         std::to_string(kHeaderBytesRead));
  }
  auto short_at = [&](float at) { return static_cast<long>(KZC_GET_SHORT(V, at)); };
  // The pixel data's start is a 32-bit field: a file of a virtual file's length may place it
  // beyond 65,535.
  const std::int64_t POSIT = short_at(10) + 65536 * static_cast<std::int64_t>(short_at(12));
  if (POSIT > length) {
    throw kz::LimitError(quoted(FILENAME) + ": its pixels start at byte " + std::to_string(POSIT) +
                         " (the offset at byte 10), outside the file's " + std::to_string(length) +
                         " bytes");
  }
  const long TYID = short_at(14);
  std::int64_t WIDTH = 0;
  std::int64_t HEIGHT = 0;
  bool top_first = false;
  if (TYID == 12) {
    WIDTH = short_at(18);
    HEIGHT = short_at(20);
  } else {
    // Both fields are 32 bits; their upper halves matter only to refuse a size beyond the plane.
    // A non-zero top byte of the height (byte 25) means a negative height: rows top first.
    WIDTH = short_at(18) + 65536 * static_cast<std::int64_t>(short_at(20));
    HEIGHT = short_at(22) + 65536 * static_cast<std::int64_t>(short_at(24));
    top_first = KZC_GET_BYTE(V, 25) != 0;
    if (top_first) HEIGHT = 4294967296 - HEIGHT;
  }
  if (WIDTH > KZC_PLANE_WIDTH || HEIGHT > KZC_PLANE_HEIGHT) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(WIDTH) + " x " +
                         std::to_string(HEIGHT) + " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(WIDTH);
  kz::ByteArray rows;
  if (WIDTH > 0 && HEIGHT > 0) {
    const std::int64_t needed = POSIT + (HEIGHT - 1) * stride + 3 * WIDTH;
    if (needed > length) {
      throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) +
                           " bytes, too short for its " + kz::image_size_text(WIDTH, HEIGHT) +
                           " pixels from byte " + std::to_string(POSIT) + ", which need " +
                           std::to_string(needed));
    }
    rows.assign_zero(static_cast<std::size_t>(needed - POSIT));
    KZC_GET_ARRAY(V, static_cast<float>(POSIT), rows);
  }

  const long k = kz::whole(K);
  KZC_IMAGES[k][0] = static_cast<std::uint16_t>(WIDTH);
  KZC_IMAGES[k][1] = static_cast<std::uint16_t>(HEIGHT);
  KzcImagePlane& plane = KZC_IMAGEDATA[k];
  // Row r of the file starts r * stride bytes into the pixel data; it is image row y.
  for (long r = 0; r < HEIGHT && WIDTH > 0; ++r) {
    const long y = top_first ? r : HEIGHT - 1 - r;
    for (long x = 0; x < WIDTH; ++x) {
      const long at = r * stride + 3 * x;
      auto& pixel = plane[x][y];
      pixel[2] = rows[at];
      pixel[1] = rows[at + 1];
      pixel[0] = rows[at + 2];
    }
  }
  return K;
}

float KZC_SAVE_IMAGE(float INUM, const std::string& FILENAME) {
  const long width = KZC_IMAGES[kz::whole(INUM)][0];
  const long height = KZC_IMAGES[kz::whole(INUM)][1];
  if (width > KZC_PLANE_WIDTH || height > KZC_PLANE_HEIGHT) {
    throw kz::LimitError("image " + std::to_string(kz::whole(INUM)) + " is " +
                         kz::image_size_text(width, height) + " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(width);
  const long length = kPixelStart + height * stride;
  if (length > KZC_SLOT_CAPACITY) {
    throw kz::LimitError("image " + std::to_string(kz::whole(INUM)) + " (" +
                         kz::image_size_text(width, height) + " pixels) saved as " + quoted(FILENAME) +
                         " would be " + std::to_string(length) +
                         " bytes; a virtual file holds at most " +
                         std::to_string(KZC_SLOT_CAPACITY) + " bytes");
  }
  const float K = KZC_NEW_FILE(FILENAME);
  if (K == -1) return -1;
  const kz::FileLease lease{K};
  KZC_SMALL_ENDIAN(K);

  // 16-bit values at the even offsets 0..28: "BM", file length, reserved 0, pixel start,
  // header size, width, height, planes and bits per pixel; the rest of the header is zero.
  const float header[] = {19778,
                          static_cast<float>(length % 65536),
                          static_cast<float>(length / 65536),
                          0,
                          0,
                          kPixelStart,
                          0,
                          40,
                          0,
                          static_cast<float>(width),
                          0,
                          static_cast<float>(height),
                          0,
                          1,
                          24};
  for (long i = 0; i < 15; ++i) KZC_PUT_SHORT(K, static_cast<float>(2 * i), header[i]);
  for (long at = 30; at < kPixelStart; ++at) KZC_PUT_BYTE(K, static_cast<float>(at), 0);

  kz::ByteArray rows(static_cast<std::size_t>(height * stride));
  for (long r = 0; r < height; ++r) {
    const float y = static_cast<float>(height - 1 - r);
    for (long x = 0; x < width; ++x) {
      const long at = r * stride + 3 * x;
      const float fx = static_cast<float>(x);
      rows[at] = kz::low8(KZC_GET_PIXEL_BLUE(INUM, fx, y));
      rows[at + 1] = kz::low8(KZC_GET_PIXEL_GREEN(INUM, fx, y));
      rows[at + 2] = kz::low8(KZC_GET_PIXEL_RED(INUM, fx, y));
    }
  }
  KZC_PUT_ARRAY(K, kPixelStart, rows);
  KZC_SAVE_FILE(K);
  return static_cast<float>(length);
}
