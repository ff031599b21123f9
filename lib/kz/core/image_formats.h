// kz/core/image_formats.h: the image file formats in one table, and what every reader and writer
// of image files shares: the pictures an image file gives, the indexed images written for paint
// programs, and the routines that read or save an image file of any format.
//
// Each format lives in a file of its own (kz/core/png_files.h, kz/core/bmp_files.h,
// kz/core/gif_files.h) and has one row here: its kind, its name in messages, its file name
// extension, the first bytes that tell it (its signature), and its reader, picture writer and
// indexed writer, each left out where the format has none. Everything that picks a format picks a
// row: a file is read as its first bytes show, never by its name; a picture is saved as its
// name's extension says (any letter case), a name of no writing format as a 24-bit bitmap; a
// graphic set is unpacked into the format asked for. A new format is its own file and one row.
//
// The rows, in order: PNG (".png", its 8-byte signature; read, written and written indexed), BMP
// (".bmp", "BM"; read, written as 24 bits and indexed as 8 bits), GIF (".gif", "GIF8"; written as
// animations alone, kz/core/gif_files.h) and JPEG (".jpg", FF D8 FF; neither read nor written, only
// named in a refusal).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kz/core/images.h"
#include "kz/core/table.h"

namespace kz {

enum class ImageFormat { png, bmp, gif, jpeg };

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

// Refuses, naming NAME, an indexed image that no indexed writer writes: a size beyond 1 x 1 to
// MAX_WIDTH x MAX_HEIGHT, a palette of no colours or more than 256, or entries of another count.
void check_indexed_picture(const IndexedPicture& picture, const std::string& name, long max_width,
                           long max_height);

// For the messages of the image-file routines: "WIDTH x HEIGHT", and the plane's limit, "an image
// holds at most 640 x 480 pixels".
std::string image_size_text(long width, long height);
std::string plane_limit_text();

struct ImageFormatRow {
  ImageFormat kind;
  std::string_view name;       // "PNG": in messages
  std::string_view extension;  // ".png": a file name's ending, and a format's word without the dot
  std::string_view signature;  // the bytes a file of the format starts with
  // A file whose bytes are of no format, when its name is this format's: the end of the refusal
  // after the quoted name ("is not a PNG file (...)"). Empty for a format that is not read.
  std::string_view not_this;
  // The pixels and colour numbers of a file's bytes, refused with kz::LimitError naming NAME.
  ImageFileContents (*read)(const ByteArray& bytes, const std::string& name);
  // Writes image INUM of the image table to the file, replacing it; its length, or -1 when no
  // virtual file is free.
  float (*write)(float INUM, const std::string& FILENAME);
  // The bytes of an indexed image of at most MAX_WIDTH x MAX_HEIGHT pixels.
  ByteArray (*indexed)(const IndexedPicture& picture, const std::string& name, long max_width,
                       long max_height);
};

// Every row, in the order above.
std::span<const ImageFormatRow> image_formats();
const ImageFormatRow& image_format(ImageFormat kind);
// The row whose signature the bytes start with; null for none.
const ImageFormatRow* sniffed_format(const ByteArray& bytes);
// The row that writes pictures whose word (its extension without the dot) is WORD, exactly: "png",
// "bmp"; null for none.
const ImageFormatRow* writing_format(std::string_view word);
// The words of the writing formats in table order, joined by SEPARATOR: "png|bmp".
std::string writing_format_words(std::string_view separator);
// The row a picture saved under FILENAME is written in: the writing format whose extension the
// name ends in, any letter case; BMP for any other name.
const ImageFormatRow& saving_format(const std::string& FILENAME);

// Reads an image file of any format that has a reader, told by its first bytes whatever its name.
// A file of a format that is not read (GIF, JPEG) is named as such and refused; any other file as
// not of the format its name says (not a PNG file, for a name ending in .png) or else not a bitmap;
// refusals throw kz::LimitError naming the file. A missing file throws kz::DiskError and is not
// created. -1, reading nothing, when all six image handles are in use or no virtual file is free.
float load_image_file(const std::string& FILENAME);
// What load_image_file reads, with no image handle: the file's pixels and, for an indexed PNG or
// bitmap, its colour numbers (kz::ImageFileContents). Refused as load_image_file refuses; it takes
// no image handle, and throws kz::LimitError when no virtual file is free.
ImageFileContents read_image_file(const std::string& FILENAME);
// read_image_file on a file's bytes held in memory.
ImageFileContents decode_image_file(const ByteArray& bytes, const std::string& FILENAME);
// Saves image INUM in the format saving_format picks for the name: kz::save_png for a PNG name,
// KZC_SAVE_IMAGE for any other.
float save_image_file(float INUM, const std::string& FILENAME);

// The whole file as bytes, through one virtual file, taken and given back within the call. A
// missing file (kz::no_such_file), or one that is no regular file, throws kz::DiskError and is not
// created; no free virtual file throws kz::LimitError naming the file.
ByteArray read_whole_file(const std::string& FILENAME);

}  // namespace kz
