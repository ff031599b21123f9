/*
 * Assembles a complete PNG in memory: the signature, then chunks, each framed by its length and
 * checksum. The pixel data is stored rather than compressed, so the output follows byte for byte
 * from the arguments. Header values and scanlines go in unchecked, which lets a caller build
 * malformed files too.
 */
#include "support/png_bytes.h"

#include <cstdint>

#include "support/fresh_state.h"

namespace kz::test {

namespace {

std::uint32_t crc32(const std::vector<unsigned char>& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // Zero minus the low bit is a mask of all ones or all zeros, so the polynomial is folded in
    // only when a 1 is shifted out.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void chunk(std::vector<unsigned char>& out, const PngChunk& c) {
  // The length counts the data alone, while the checksum below covers type and data together.
  put32(out, static_cast<std::uint32_t>(c.data.size()));
  std::vector<unsigned char> typed(c.type.begin(), c.type.end());
  typed.insert(typed.end(), c.data.begin(), c.data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, crc32(typed));
}

// A zlib stream holding the bytes in stored deflate blocks of at most 65,535 bytes.
std::vector<unsigned char> zlib_stored(const std::vector<unsigned char>& bytes) {
  std::vector<unsigned char> out = {0x78, 0x01};
  std::size_t at = 0;
  // Runs once even for empty input, because the stream needs a block marked last. 70,000 bytes
  // give blocks of 65,535 and 4,465, the second led by 01 71 11 8E EE: last flag, length low byte
  // first, its complement.
  do {
    const std::size_t n = std::min<std::size_t>(65535, bytes.size() - at);
    const bool last = at + n == bytes.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<unsigned char>(n & 0xFF));
    out.push_back(static_cast<unsigned char>(n >> 8));
    out.push_back(static_cast<unsigned char>(~n & 0xFF));
    out.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < bytes.size());
  // Adler-32 of the unpacked bytes, written high byte first, unlike the block lengths.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, b << 16 | a);
  return out;
}

}  // namespace

std::vector<unsigned char> png_bytes(int width, int height, int bit_depth, int colour_type,
                                     const std::vector<unsigned char>& scanlines,
                                     const std::vector<PngChunk>& extra) {
  std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  put32(header, static_cast<std::uint32_t>(width));
  put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(),
                {static_cast<unsigned char>(bit_depth), static_cast<unsigned char>(colour_type), 0, 0, 0});
  chunk(out, {"IHDR", header});
  for (const PngChunk& c : extra) chunk(out, c);
  chunk(out, {"IDAT", zlib_stored(scanlines)});
  chunk(out, {"IEND", {}});
  return out;
}

void write_rgba_png(const std::string& path, int width, int height, const std::vector<unsigned char>& rgba) {
  std::vector<unsigned char> scanlines;
  for (int y = 0; y < height; ++y) {
    // Filter type 0 leaves the row's pixels unchanged; at width 2, 8 bytes become 9.
    scanlines.push_back(0);
    const auto row = rgba.begin() + static_cast<long>(4 * width * y);
    scanlines.insert(scanlines.end(), row, row + 4 * width);
  }
  write_file(path, png_bytes(width, height, 8, 6, scanlines));
}

}  // namespace kz::test
