// kz/core/bmp_files.h: bitmap (BMP) files. Images of the image table are loaded from and saved
// to 24-bit bitmap files by KZC_LOAD_IMAGE and KZC_SAVE_IMAGE. Both routines go through one virtual file,
// taken and given back within the call, so a file is at most 262,145 bytes; an image is at most 640 x 480
// pixels.
//
// A saved file, all fields low byte first:
//   offset  bytes  value
//   0       2      "BM"
//   2       4      the file's length (readers such as ImageMagick call a file corrupt without it)
//   6       4      0
//   10      4      54, where the pixel rows start
//   14      4      40, the information header's size
//   18      4      width
//   22      4      height, positive: the bottom row comes first
//   26      2      1 plane
//   28      2      24 bits per pixel
//   30      24     0: no compression, no image size, no resolution, no colour counts
//   54      ...    rows, bottom (y = height - 1) to top, each pixel blue, green, red, each row
//                  zero-filled to a multiple of 4 bytes: 54 + height * 4 * ceil(3 * width / 4) bytes
// A key-coloured pixel is stored as 255, 0, 255 like any other.
//
// Bitmaps as paint programs save them are read here too, all of their kinds in one place
// (kz::decode_bitmap_file): the 12-byte core header and the information headers of 40 bytes and
// longer; 1, 4 and 8 bits per pixel through the colour table, 24 bits, and 32 bits (blue, green,
// red and a fourth byte that is ignored, or bit fields whose masks say where each channel lies;
// with an alpha mask, alpha 0 is transparent and a partly transparent pixel is refused);
// uncompressed, RLE8 and RLE4; rows bottom first or, with a negative height, top first. A pixel
// that an RLE bitmap skips (end of line, end of bitmap or a jump) is transparent. The pixel data
// starts at the 32-bit offset at byte 10. Refusals throw kz::LimitError naming the file: a header
// cut short, a size of no pixels or beyond 640 x 480, another bit depth or compression, pixel
// data outside the file or too short for the pixels, a colour number beyond the colour table,
// and RLE data that runs past a row or the image. Indexed images are written as 8-bit bitmaps
// (kz::indexed_bitmap_bytes).
#pragma once
#include <cstdint>
#include <string>

#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/table.h"

// Reads a bitmap into the lowest free image handle and returns it; -1, with no file opened or
// created, when all six handles are in use or no virtual file is free. A missing file is created
// empty on disk, as opening any virtual file does, and is then refused as too short.
// Read, low byte first, by the one bitmap header reader (kz::bitmap_header): at 10 where the pixel
// rows start, all 32 bits (a file may be longer than 65,535 bytes); at 14 the header size. A header size of
// 12 is the core header: 16-bit width at 18, height at 20, rows bottom first. Any other is the information
// header: width at 18 and height at 22, 32 bits each; a negative height means the rows are stored top first.
// Nothing else is looked at: every file is taken as 24 bits per pixel, uncompressed, and a colour table is
// passed over only by starting at the offset given at 10.
// Refused with kz::LimitError naming the file and the limit, before any image handle is taken: a
// file shorter than the 26 header bytes read, a pixel start beyond the file's end, an image wider
// than 640 or taller than 480, and pixel rows that run past the end of the file (the last row's
// fill bytes may be missing).
// A width of 0 gives a handle whose row still counts as free.
float KZC_LOAD_IMAGE(const std::string& FILENAME);

// Writes image INUM to the file, replacing it, and returns the file's length. -1, writing nothing,
// when no virtual file is free. An image whose recorded size is beyond 640 x 480, or whose file
// would be longer than a virtual file (so 295 x 295 fits, 296 x 296 does not), is refused with
// kz::LimitError before anything is written.
float KZC_SAVE_IMAGE(float INUM, const std::string& FILENAME);

namespace kz {

// KZC_LOAD_IMAGE on a bitmap file's bytes held in memory, with no virtual file: read and refused
// as above (a refusal names FILENAME), into the lowest free image handle; -1 when all six are in
// use. Only the header's 26 bytes and the pixel rows are looked at, so BYTES may be of any length.
float load_bitmap(const ByteArray& BYTES, const std::string& FILENAME);

// The bytes KZC_SAVE_IMAGE writes for image INUM, built in memory with no virtual file; refused as
// KZC_SAVE_IMAGE refuses (FILENAME only names the file in the refusal).
ByteArray bitmap_bytes(float INUM, const std::string& FILENAME);

// A bitmap's headers, the one reading of them for every bitmap reader (decode_bitmap_file and the
// 24-bit KZC_LOAD_IMAGE). Fields are low byte first; a field that lies past the file's end reads
// as 0.
inline constexpr long kBitmapSizesEnd = 26;  // bytes 0..25 hold the pixel start and the sizes
struct BitmapHeader {
  std::int64_t pixel_start = 0;  // 32 bits at 10
  std::int64_t header_size = 0;  // 32 bits at 14
  // The 12-byte core header: the low 16 bits of header_size are 12. Its width and height are 16
  // bits at 18 and 20, its bits per pixel at 24, and its rows are stored bottom first.
  bool core = false;
  // Any other header is an information header: width, 32 bits at 18; height, 32 bits at 22, whose
  // top byte (byte 25) not 0 means a negative height, rows stored top first (height is then its
  // magnitude, 2^32 less the field); bits per pixel at 28, compression at 30, colours used at 46.
  std::int64_t width = 0;
  std::int64_t height = 0;
  bool top_first = false;
  long bits = 0;
  std::int64_t compression = 0;
  std::int64_t colours = 0;
};
// BYTES hold at least kBitmapSizesEnd bytes (the caller refuses shorter files in its own words).
BitmapHeader bitmap_header(const ByteArray& bytes);

// The pixels of a bitmap file's bytes, and its colour numbers when it has 1, 4 or 8 bits per
// pixel; NAME names the file in the refusals. The format table's bitmap reader.
ImageFileContents decode_bitmap_file(const ByteArray& bytes, const std::string& name);
// decode_bitmap_file's pixels alone.
Picture decode_bitmap(const ByteArray& bytes, const std::string& name);

// An 8-bit bitmap: the 14-byte file header, the 40-byte information header (colours used: the
// palette's size), the colour table in entry order (blue, green, red, 0), then the rows bottom
// first, each zero-filled to a multiple of 4 bytes. A bitmap has no transparency: the transparent
// entry is written as its colour like any other. At most MAX_WIDTH x MAX_HEIGHT pixels, an image's
// plane by default.
ByteArray indexed_bitmap_bytes(const IndexedPicture& picture, const std::string& name,
                               long max_width = KZC_PLANE_WIDTH, long max_height = KZC_PLANE_HEIGHT);

}  // namespace kz
