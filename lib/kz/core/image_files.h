// kz/core/image_files.h: images of the image table loaded from and saved to 24-bit bitmap files.
// Both routines go through one virtual file, taken and given back within the call, so a file is at
// most 262,145 bytes; an image is at most 640 x 480 pixels.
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
#pragma once
#include <string>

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

// For the messages of the image-file routines: "WIDTH x HEIGHT", and the plane's limit, "an image
// holds at most 640 x 480 pixels".
std::string image_size_text(long width, long height);
std::string plane_limit_text();

}  // namespace kz
