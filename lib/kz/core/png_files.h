// kz/core/png_files.h: PNG files, through libpng: images of the image table loaded from and saved
// to them, and indexed images written for paint programs. Like the bitmap routines, every file
// goes through one virtual file, taken and given back within the call, so a file holds at most
// 262,145 bytes and an image at most 640 x 480 pixels; a save reaches the disk through
// KZC_SAVE_FILE, which writes a temporary file and renames it over the target.
//
// Transparency is the key colour (255, 0, 255). A saved PNG is 8-bit RGB, rows top first, with the
// key colour marked transparent (a tRNS chunk), so that a paint program shows those pixels as
// transparent; no gamma, time or text chunk is written, so the same image always gives the same
// bytes. A loaded PNG may be of any colour type and depth: grey becomes RGB, 16-bit samples are
// scaled to 8 bits, and a pixel whose alpha is 0 becomes the key colour; no gamma correction is
// applied, so the stored samples are the pixels.
//
// Refusals throw kz::LimitError naming the file, before any image handle is taken: a file that is
// not a PNG, or is damaged (libpng's own reason is given), an image beyond 640 x 480, a pixel
// that is partly transparent (alpha neither 0 nor full), which the image table cannot carry, and a
// pixel of a palette image whose entry lies beyond its palette. A missing file throws
// kz::DiskError; it is not created.
#pragma once
#include <string>
#include <string_view>

#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/table.h"

namespace kz {

// Reads a PNG into the lowest free image handle and returns it; -1, reading nothing, when all six
// image handles are in use or no virtual file is free.
float load_png(const std::string& FILENAME);
// load_png on a PNG file's bytes held in memory, with no virtual file: read and refused as above,
// a refusal naming FILENAME; -1 when all six image handles are in use.
float load_png(const ByteArray& bytes, const std::string& FILENAME);
// What load_png reads of a PNG file's bytes, with no image handle or virtual file: the pixels
// and, for a PNG of colour type 3, the colour numbers (kz::FileEntries; the palette is the PLTE
// chunk, at every depth). Refused as load_png refuses; a pixel that names an entry beyond the PLTE
// chunk is refused too, where libpng alone would read it as black.
ImageFileContents decode_png(const ByteArray& bytes, const std::string& FILENAME);

// Writes image INUM to the file as a PNG, replacing it, and returns the file's length; -1,
// writing nothing, when no virtual file is free. An image whose recorded size is 0 wide or high
// (PNG has no empty image), or beyond 640 x 480, or whose file would be longer than a virtual
// file, is refused with kz::LimitError before anything is written.
float save_png(float INUM, const std::string& FILENAME);
// The bytes save_png writes for image INUM, built in memory with no virtual file; refused as
// save_png refuses (FILENAME only names the file in the refusals).
ByteArray png_bytes(float INUM, const std::string& FILENAME);

// An indexed image as a PNG of colour type 3 and 8 bits: the palette (PLTE) in entry order, the
// transparent entry marked with alpha 0 and every other entry opaque (tRNS; none without a
// transparent entry), no other chunk beyond IHDR, IDAT and IEND, so the same picture always gives
// the same bytes. At most MAX_WIDTH x MAX_HEIGHT pixels: an image's plane by default, larger for
// pictures that are only looked at (previews).
ByteArray indexed_png_bytes(const IndexedPicture& picture, const std::string& name,
                            long max_width = KZC_PLANE_WIDTH, long max_height = KZC_PLANE_HEIGHT);

// The refusal of bytes that are no PNG file, after the file's quoted name.
inline constexpr std::string_view kNotPng = "is not a PNG file (it does not start with the PNG signature)";

}  // namespace kz
