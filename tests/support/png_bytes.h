// tests/support/png_bytes.h: PNG files written byte by byte, without libpng, for tests of the PNG
// reader: any colour type and depth, the image data in stored (uncompressed) deflate blocks.
#pragma once
#include <string>
#include <vector>

namespace kz::test {

struct PngChunk {
  std::string type;  // four letters
  std::vector<unsigned char> data;
};

// A PNG of the given header fields whose image data is SCANLINES (each row already led by its
// filter byte), with EXTRA chunks (PLTE, tRNS, ...) placed before the image data.
std::vector<unsigned char> png_bytes(int width, int height, int bit_depth, int colour_type,
                                     const std::vector<unsigned char>& scanlines,
                                     const std::vector<PngChunk>& extra = {});

// An 8-bit RGBA PNG of the pixels (four bytes each, rows top first), written to PATH.
void write_rgba_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba);

}  // namespace kz::test
