// kz/core/image_formats.h: image files as paint programs save them, read into pictures, and
// indexed images written for those programs.
//
// A file's format is told by its first bytes, never by its name: PNG (its 8-byte signature),
// bitmap ("BM"), and, to be named in a refusal, GIF ("GIF8") and JPEG (FF D8 FF).
//
// Bitmaps are read here, all of their kinds in one place: the 12-byte core header and the
// information headers of 40 bytes and longer; 1, 4 and 8 bits per pixel through the colour table,
// 24 bits, and 32 bits (blue, green, red and a fourth byte that is ignored, or bit fields whose
// masks say where each channel lies; with an alpha mask, alpha 0 is transparent and a partly
// transparent pixel is refused); uncompressed, RLE8 and RLE4; rows bottom first or, with a
// negative height, top first. A pixel that an RLE bitmap skips (end of line, end of bitmap or a
// jump) is transparent. The pixel data starts at the 32-bit offset at byte 10.
//
// Refusals throw kz::LimitError naming the file: a header cut short, a size of no pixels or
// beyond 640 x 480, another bit depth or compression, pixel data outside the file or too short
// for the pixels, a colour number beyond the colour table, and RLE data that runs past a row or
// the image.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kz/core/images.h"
#include "kz/core/table.h"

namespace kz {

enum class ImageFileKind { png, bmp, gif, jpeg, other };

ImageFileKind image_file_kind(const ByteArray& bytes);

// A bitmap's headers, the one reading of them for every bitmap reader (decode_bitmap here and the
// 24-bit KZC_LOAD_IMAGE of kz/core/image_files.h). Fields are low byte first; a field that lies
// past the file's end reads as 0.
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

// The colour numbers of an indexed file (a PNG of colour type 3, a bitmap of 1, 4 or 8 bits) as
// the file stores them: its own palette in entry order (a bitmap's colour table, a PNG's PLTE)
// and, for each pixel, rows top first, the entry it names. A pixel that names no entry (one an RLE
// bitmap skips, which is transparent) holds -1. The reader of each format gives these in the same
// pass that gives the pixels, so the two always agree: a pixel is its entry's colour, or the key
// colour where the file marks the entry fully transparent.
struct FileEntries {
  std::vector<std::array<std::uint8_t, 3>> palette;
  std::vector<std::int16_t> entries;
};

// What an image file holds: its pixels and, for an indexed file alone, its colour numbers.
struct ImageFileContents {
  Picture picture;
  std::optional<FileEntries> indexed;
};

// The pixels of a bitmap file's bytes, and its colour numbers when it has 1, 4 or 8 bits per
// pixel; NAME names the file in the refusals.
ImageFileContents decode_bitmap_file(const ByteArray& bytes, const std::string& name);
// decode_bitmap_file's pixels alone.
Picture decode_bitmap(const ByteArray& bytes, const std::string& name);

// An image of colour numbers: rows top first, one entry of PALETTE for each pixel.
struct IndexedPicture {
  long width = 0;
  long height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 colours
  long transparent = -1;                             // the entry that is transparent, or -1
  std::vector<std::uint8_t> entries;
};

// PICTURE's pixels as entries of PALETTE (at most 255 colours), followed by the key colour
// 255,0,255 as the transparent entry: a key-coloured pixel becomes that last entry, any other the
// first entry of its colour. A colour in no entry is refused, naming NAME and the pixel.
IndexedPicture indexed_picture(const Picture& picture,
                               const std::vector<std::array<std::uint8_t, 3>>& palette,
                               const std::string& name);

// A PNG of colour type 3 and 8 bits: the palette (PLTE) in entry order, the transparent entry
// marked with alpha 0 and every other entry opaque (tRNS; none without a transparent entry), no
// other chunk beyond IHDR, IDAT and IEND, so the same picture always gives the same bytes. At most
// MAX_WIDTH x MAX_HEIGHT pixels: an image's plane by default, larger for pictures that are only
// looked at (previews).
ByteArray indexed_png_bytes(const IndexedPicture& picture, const std::string& name,
                            long max_width = KZC_PLANE_WIDTH, long max_height = KZC_PLANE_HEIGHT);

// An 8-bit bitmap: the 14-byte file header, the 40-byte information header (colours used: the
// palette's size), the colour table in entry order (blue, green, red, 0), then the rows bottom
// first, each zero-filled to a multiple of 4 bytes. A bitmap has no transparency: the transparent
// entry is written as its colour like any other.
ByteArray indexed_bitmap_bytes(const IndexedPicture& picture, const std::string& name);

}  // namespace kz
