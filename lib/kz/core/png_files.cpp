#include "kz/core/png_files.h"

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/errors.h"
#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::quoted;

// --- libpng -------------------------------------------------------------------------------------
// libpng reports an error by calling the error function, which must not return: it jumps back to
// the setjmp of the stage that called libpng. Each stage below is a function of its own whose
// frame holds no object with a destructor, so the jump skips nothing; the message is kept in the
// stream record and thrown as an exception once the stage has returned.

struct PngStream {
  const std::uint8_t* in = nullptr;  // reading: the file's bytes
  std::size_t in_size = 0;
  std::size_t at = 0;
  std::vector<std::uint8_t>* out = nullptr;  // writing: the file's bytes so far
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* stream = static_cast<PngStream*>(png_get_error_ptr(png));
  std::snprintf(stream->message, sizeof stream->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_read(png_structp png, png_bytep out, png_size_t n) {
  auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  if (n > stream->in_size - stream->at) png_error(png, "the file ends early");
  std::memcpy(out, stream->in + stream->at, n);
  stream->at += n;
}

void on_write(png_structp png, png_bytep data, png_size_t n) {
  auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  stream->out->insert(stream->out->end(), data, data + n);
}

void on_flush(png_structp) {}

struct ReadStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~ReadStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

struct WriteStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~WriteStructs() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

// A PNG's size and kind: RGB, or entry numbers of a palette of COLOUR_COUNT colours whose first
// ALPHA_COUNT entries have their alpha in a tRNS chunk.
struct PngShape {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  bool palette = false;
  png_colorp colours = nullptr;
  int colour_count = 0;
  png_bytep alphas = nullptr;
  int alpha_count = 0;
};

// What read_header learns of the file. For a palette image, the PLTE chunk and the alpha of its
// first entries (tRNS) point into libpng's own memory, valid until the read structures go.
using PngHeader = PngShape;

// Reads the header and asks for 8-bit RGBA rows whatever the file holds: low-depth grey expanded,
// a tRNS chunk turned into alpha, grey made RGB, 16-bit samples scaled, and full alpha added where
// the file has none. A palette image instead comes as one entry number per byte, which the caller
// looks up in the PLTE and tRNS chunks, so that it has both the entries and the colours.
bool read_header(png_structp png, png_infop info, PngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  h->width = png_get_image_width(png, info);
  h->height = png_get_image_height(png, info);
  h->palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
  if (h->palette) {
    if (png_get_PLTE(png, info, &h->colours, &h->colour_count) != PNG_INFO_PLTE) {
      png_error(png, "its palette (PLTE) is missing");
    }
    if (png_get_tRNS(png, info, &h->alphas, &h->alpha_count, nullptr) != PNG_INFO_tRNS) {
      h->alphas = nullptr;
      h->alpha_count = 0;
    }
    png_set_packing(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(h->width)) {
      png_error(png, "its rows do not come out as one entry number per byte");
    }
    return true;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != 4 * static_cast<png_size_t>(h->width)) {
    png_error(png, "its rows do not come out as 8-bit RGBA");
  }
  return true;
}

bool read_rows(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

// What a PNG is written from: its shape and 8-bit rows, RGB with the key colour marked
// transparent, or entry numbers.
struct PngLayout : PngShape {
  png_bytepp rows = nullptr;
};

bool write_stages(png_structp png, png_infop info, const PngLayout& l) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, l.width, l.height, 8, l.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (l.palette) {
    png_set_PLTE(png, info, l.colours, l.colour_count);
    if (l.alpha_count > 0) png_set_tRNS(png, info, l.alphas, l.alpha_count, nullptr);
  } else {
    png_color_16 key{};
    key.red = 255;
    key.green = 0;
    key.blue = 255;
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info(png, info);
  png_write_image(png, l.rows);
  png_write_end(png, info);
  return true;
}

// Refuses, naming NAME, a libpng structure that could not be made (no memory for it).
void check_started(const void* made, const std::string& name) {
  if (made == nullptr) throw kz::LimitError(quoted(name) + ": libpng could not start");
}

// The file's bytes; libpng's failure is refused naming NAME.
std::vector<std::uint8_t> write_png(const PngLayout& layout, const std::string& name) {
  std::vector<std::uint8_t> file;
  PngStream stream;
  stream.out = &file;
  WriteStructs s;
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &stream, on_error, on_warning);
  check_started(s.png, name);
  s.info = png_create_info_struct(s.png);
  check_started(s.info, name);
  png_set_write_fn(s.png, &stream, on_write, on_flush);
  if (!write_stages(s.png, s.info, layout)) {
    throw kz::LimitError(quoted(name) + ": libpng could not write it: " + stream.message);
  }
  return file;
}

std::vector<png_bytep> row_pointers(std::vector<std::uint8_t>& pixels, long height, long stride) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (long y = 0; y < height; ++y) rows[static_cast<std::size_t>(y)] = pixels.data() + y * stride;
  return rows;
}

// Refuses an image that a PNG file cannot hold or the image table cannot have made.
void check_png_size(float INUM) {
  const long width = KZC_IMAGES[kz::whole(INUM)][0];
  const long height = KZC_IMAGES[kz::whole(INUM)][1];
  const std::string image = "image " + std::to_string(kz::whole(INUM));
  if (width == 0 || height == 0) {
    throw kz::LimitError(image + " is " + kz::image_size_text(width, height) +
                         " pixels; a PNG file holds at least one pixel");
  }
  if (width > KZC_PLANE_WIDTH || height > KZC_PLANE_HEIGHT) {
    throw kz::LimitError(image + " is " + kz::image_size_text(width, height) + " pixels; " +
                         kz::plane_limit_text());
  }
}

}  // namespace

namespace kz {

float load_png(const std::string& FILENAME) {
  if (KZC_FREEIMAGE() == -1 || KZC_FREEFILE() == -1) return -1;
  return load_png(read_whole_file(FILENAME), FILENAME);
}

float load_png(const ByteArray& bytes, const std::string& FILENAME) {
  if (KZC_FREEIMAGE() == -1) return -1;
  return image_of(decode_png(bytes, FILENAME).picture, quoted(FILENAME));
}

ImageFileContents decode_png(const ByteArray& bytes, const std::string& FILENAME) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw LimitError(quoted(FILENAME) + " " + std::string(kNotPng));
  }
  PngStream stream;
  stream.in = bytes.data();
  stream.in_size = bytes.size();
  ReadStructs s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, on_error, on_warning);
  check_started(s.png, FILENAME);
  s.info = png_create_info_struct(s.png);
  check_started(s.info, FILENAME);
  png_set_read_fn(s.png, &stream, on_read);

  PngHeader header;
  if (!read_header(s.png, s.info, &header)) {
    throw LimitError(quoted(FILENAME) + " is a damaged PNG file: " + stream.message);
  }
  if (header.width > KZC_PLANE_WIDTH || header.height > KZC_PLANE_HEIGHT) {
    throw LimitError(quoted(FILENAME) + " is " + kz::image_size_text(header.width, header.height) +
                     " pixels; " + kz::plane_limit_text());
  }
  const long w = header.width;
  const long h = header.height;
  const long stride = header.palette ? w : 4 * w;
  std::vector<std::uint8_t> rows_read(static_cast<std::size_t>(stride * h));
  std::vector<png_bytep> rows = row_pointers(rows_read, h, stride);
  if (!read_rows(s.png, s.info, rows.data())) {
    throw LimitError(quoted(FILENAME) + " is a damaged PNG file: " + stream.message);
  }
  ImageFileContents out;
  // A palette image's entry numbers looked up as libpng's expansion would: the PLTE colour, and
  // the tRNS alpha of the entries it lists (the rest opaque).
  std::vector<std::uint8_t> rgba;
  const std::vector<std::uint8_t>* pixels = &rows_read;
  if (header.palette) {
    FileEntries entries;
    for (int e = 0; e < header.colour_count; ++e) {
      entries.palette.push_back({header.colours[e].red, header.colours[e].green, header.colours[e].blue});
    }
    entries.entries.reserve(static_cast<std::size_t>(w * h));
    rgba.reserve(static_cast<std::size_t>(4 * w * h));
    for (long i = 0; i < w * h; ++i) {
      const long entry = rows_read[static_cast<std::size_t>(i)];
      if (entry >= header.colour_count) {
        throw LimitError(quoted(FILENAME) + ": pixel (" + std::to_string(i % w) + ", " +
                         std::to_string(i / w) + ") is entry " + std::to_string(entry) +
                         ", beyond its palette of " + std::to_string(header.colour_count) + " colours");
      }
      const auto& c = entries.palette[static_cast<std::size_t>(entry)];
      rgba.insert(rgba.end(),
                  {c[0], c[1], c[2], entry < header.alpha_count ? header.alphas[entry] : png_byte{255}});
      entries.entries.push_back(static_cast<std::int16_t>(entry));
    }
    out.indexed = std::move(entries);
    pixels = &rgba;
  }
  out.picture.width = w;
  out.picture.height = h;
  out.picture.rgb.resize(static_cast<std::size_t>(3 * w * h));
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      const std::uint8_t* p = &(*pixels)[static_cast<std::size_t>(4 * (y * w + x))];
      const std::uint8_t alpha = p[3];
      if (alpha != 0 && alpha != 255) {
        throw LimitError(quoted(FILENAME) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                         ") is partly transparent (alpha " + std::to_string(alpha) +
                         " of 255); a pixel is either opaque or fully transparent");
      }
      std::uint8_t* q = &out.picture.rgb[static_cast<std::size_t>(3 * (y * w + x))];
      if (alpha == 0) {
        q[0] = 255;
        q[1] = 0;
        q[2] = 255;
      } else {
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
    }
  }
  return out;
}

float save_png(float INUM, const std::string& FILENAME) {
  check_png_size(INUM);
  if (KZC_FREEFILE() == -1) return -1;
  ByteArray file = png_bytes(INUM, FILENAME);
  const float K = KZC_NEW_FILE(FILENAME);
  const kz::FileLease lease{K};
  KZC_PUT_ARRAY(K, 0, file);
  KZC_SAVE_FILE(K);
  return static_cast<float>(file_record(K).FLEN);
}

ByteArray png_bytes(float INUM, const std::string& FILENAME) {
  check_png_size(INUM);
  const long width = KZC_IMAGES[whole(INUM)][0];
  const long height = KZC_IMAGES[whole(INUM)][1];
  const std::string image = "image " + std::to_string(whole(INUM));
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(3 * width * height));
  const KzcImagePlane& plane = std::as_const(KZC_IMAGEDATA)[whole(INUM)];
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      const auto& pixel = plane[x][y];
      std::uint8_t* p = &pixels[static_cast<std::size_t>(3 * (y * width + x))];
      p[0] = pixel[0];
      p[1] = pixel[1];
      p[2] = pixel[2];
    }
  }
  std::vector<png_bytep> rows = row_pointers(pixels, height, 3 * width);
  PngLayout layout;
  layout.width = static_cast<png_uint_32>(width);
  layout.height = static_cast<png_uint_32>(height);
  layout.rows = rows.data();
  std::vector<std::uint8_t> file = write_png(layout, FILENAME);
  if (file.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY)) {
    throw LimitError(image + " (" + kz::image_size_text(width, height) + " pixels) saved as " +
                     quoted(FILENAME) + " would be " + kz::beyond_a_virtual_file(file.size()));
  }
  return ByteArray(std::move(file));
}

ByteArray indexed_png_bytes(const IndexedPicture& p, const std::string& name, long max_width,
                            long max_height) {
  check_indexed_picture(p, name, max_width, max_height);
  std::vector<png_color> colours;
  std::vector<png_byte> alphas;
  for (std::size_t e = 0; e < p.palette.size(); ++e) {
    colours.push_back({p.palette[e][0], p.palette[e][1], p.palette[e][2]});
    alphas.push_back(static_cast<long>(e) == p.transparent ? 0 : 255);
  }
  std::vector<std::uint8_t> pixels(p.entries);
  std::vector<png_bytep> rows = row_pointers(pixels, p.height, p.width);
  PngLayout layout;
  layout.width = static_cast<png_uint_32>(p.width);
  layout.height = static_cast<png_uint_32>(p.height);
  layout.palette = true;
  layout.colours = colours.data();
  layout.colour_count = static_cast<int>(colours.size());
  layout.alphas = alphas.data();
  layout.alpha_count = p.transparent >= 0 ? static_cast<int>(p.transparent + 1) : 0;
  layout.rows = rows.data();
  return ByteArray(write_png(layout, name));
}

}  // namespace kz
