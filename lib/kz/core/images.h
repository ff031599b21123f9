// kz/core/images.h: the image table, six true-colour images held in memory, and their pixels.
// An image handle is a float naming row 0..5 of KZC_IMAGES; handles, coordinates, sizes and
// channel values are rounded to the nearest whole number (ties to even) where they are used.
// Every handle owns a whole 640 x 480 plane of KZC_IMAGEDATA whatever its size; the image is the
// rectangle x < width, y < height of that plane, and the bytes around it keep whatever was last
// written there. Nothing checks a handle, a coordinate or a size against an image: a pixel outside
// the image but inside its plane is read or written quietly, and one outside the plane (or a handle
// outside 0..5) throws kz::SubscriptError, after whatever was written before it.
// Key colour: red 255, green 0, blue 255 marks a transparent pixel; every other colour is opaque.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kz/core/table.h"

inline constexpr long KZC_IMAGE_SLOTS = 6;
inline constexpr long KZC_PLANE_WIDTH = 640;
inline constexpr long KZC_PLANE_HEIGHT = 480;

// Row = handle; column 0 width, column 1 height, in pixels. A row whose width is 0 is free.
extern kz::Table<kz::Table<std::uint16_t, 0, 1>, 0, KZC_IMAGE_SLOTS - 1> KZC_IMAGES;

// KZC_IMAGEDATA[handle][x][y][channel]; channel 0 red, 1 green, 2 blue. x counts from the left,
// y from the top. In memory each column (one x, every y) is contiguous.
using KzcImagePlane =
    kz::Table<kz::Table<kz::Table<std::uint8_t, 0, 2>, 0, KZC_PLANE_HEIGHT - 1>, 0, KZC_PLANE_WIDTH - 1>;
extern kz::SlotTable<KzcImagePlane, 0, KZC_IMAGE_SLOTS - 1> KZC_IMAGEDATA;

// Lowest free handle, or -1; reserves nothing.
float KZC_FREEIMAGE();
// Takes the lowest free handle, records the size (low 16 bits of each) and fills the rectangle
// with the key colour, rows top to bottom. -1 when all six handles are in use. A WIDTH of 0 leaves
// the row free, so the same handle is handed out again. A size beyond the plane is recorded and
// then fails at the first pixel outside it.
float KZC_NEW_IMAGE(float WIDTH, float HEIGHT);
// Frees the handle; the pixel bytes stay as they are.
void KZC_CLOSE_IMAGE(float INUM);
// Pastes image SRC (its size read once, at the start) into DST with its top-left pixel at (X, Y),
// replacing every pixel, key-coloured ones included. Not clipped to DST's size, only to its plane;
// DST keeps its size. Rows go top to bottom, each left to right, so pasting an image into itself
// further right or down reads pixels the paste has already overwritten.
void KZC_CLONE_IMAGE(float SRC, float DST, float X, float Y);
// A new WIDTH x HEIGHT image holding the rectangle of SRC whose top-left pixel is (X, Y), copied
// as SRC's plane holds it (not clipped to SRC's size). With all six handles in use it copies
// nothing and returns -1.
float KZC_SECT_IMAGE(float SRC, float X, float Y, float WIDTH, float HEIGHT);
// Stores the low 8 bits of each rounded channel value: 256 -> 0, -1 -> 255, 127.5 and 128.5 -> 128.
void KZC_SET_PIXEL(float INUM, float X, float Y, float R, float G, float B);
float KZC_GET_PIXEL_RED(float INUM, float X, float Y);
float KZC_GET_PIXEL_GREEN(float INUM, float X, float Y);
float KZC_GET_PIXEL_BLUE(float INUM, float X, float Y);
// 0 for a key-coloured pixel, 1 for any other.
float KZC_GET_PIXEL_ALPHA(float INUM, float X, float Y);

namespace kz {

// An image kept outside the image table: rows top first, red, green and blue for each pixel; a
// transparent pixel holds the key colour.
struct Picture {
  long width = 0;
  long height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const Picture&) const = default;
};

// The pixels of image K.
Picture picture_of(float K);
// A new image holding the picture; NAME, the picture's file, is named in the refusals: a picture
// of no pixels or beyond 640 x 480, and no free image handle (kz::LimitError).
float image_of(const Picture& p, const std::string& name);

}  // namespace kz
