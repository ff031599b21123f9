/*
 * Turns bitmap file bytes into pixels and back by two routes that share bitmap_header as their
 * parser of header fields. The image table route works on 24-bit rows: KZC_LOAD_IMAGE copies a
 * virtual file into memory for load_bitmap, and KZC_SAVE_IMAGE writes out what bitmap_bytes has
 * built. The other route stays in memory: BitmapReader checks the header, picks up the colour
 * table or masks, then decodes the rows with one of three methods, while indexed_bitmap_bytes
 * writes 8-bit files. Size checks come before the arithmetic and loops that rely on them, so keep
 * that order when adding a case.
 */
#include "kz/core/bmp_files.h"

#include <array>
#include <cstdint>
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

constexpr long kHeaderBytesRead = kz::kBitmapSizesEnd;  // every field the loader reads
// The 14-byte file header plus the 40-byte information header. This is for saving alone; a loaded
// file states its own pixel start.
constexpr long kPixelStart = 54;

// Bytes one row takes on file: three per pixel, filled to a multiple of 4.
long row_bytes(long width) { return (3 * width + 3) / 4 * 4; }

}  // namespace

float KZC_LOAD_IMAGE(const std::string& FILENAME) {
  // Both are tested before KZC_OPEN_FILE, which would create a missing file on disk. The image
  // handle is not reserved here; load_bitmap looks it up again.
  if (KZC_FREEIMAGE() == -1 || KZC_FREEFILE() == -1) return -1;
  kz::ByteArray bytes;
  {
    const float V = KZC_OPEN_FILE(FILENAME);
    // The lease lasts to the end of this block, so the virtual file is given back before decoding,
    // also when the decoder throws. The copy in bytes outlives it.
    const kz::FileLease lease{V};
    bytes.assign_zero(kz::file_record(V).FLEN);
    if (!bytes.empty()) KZC_GET_ARRAY(V, 0, bytes);
  }
  return kz::load_bitmap(bytes, FILENAME);
}

float kz::load_bitmap(const ByteArray& BYTES, const std::string& FILENAME) {
  // With no free handle the result is -1 even for a damaged file, because this comes before the
  // checks that throw.
  const float K = KZC_FREEIMAGE();
  if (K == -1) return -1;
  const long length = static_cast<long>(BYTES.size());
  if (length < kHeaderBytesRead) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) +
                         " bytes; a bitmap's header needs at least " + std::to_string(kHeaderBytesRead));
  }
  // The fields as every bitmap reader reads them. The pixel data's start is a 32-bit field: a
  // file of a virtual file's length may place it beyond 65,535.
  const kz::BitmapHeader header = kz::bitmap_header(BYTES);
  const std::int64_t POSIT = header.pixel_start;
  // A start equal to the length passes, since an image of width or height 0 needs no pixel bytes.
  // If there are pixels, the test on needed refuses it.
  if (POSIT > length) {
    throw kz::LimitError(quoted(FILENAME) + ": its pixels start at byte " + std::to_string(POSIT) +
                         " (the offset at byte 10), outside the file's " + std::to_string(length) + " bytes");
  }
  // Whatever its bits per pixel and compression say, the file is read as 24 bits, uncompressed;
  // the sizes' upper halves matter only to refuse a size beyond the plane.
  const std::int64_t WIDTH = header.width;
  const std::int64_t HEIGHT = header.height;
  const bool top_first = header.top_first;
  if (WIDTH > KZC_PLANE_WIDTH || HEIGHT > KZC_PLANE_HEIGHT) {
    throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(WIDTH) + " x " + std::to_string(HEIGHT) +
                         " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(WIDTH);
  if (WIDTH > 0 && HEIGHT > 0) {
    // The last row counts without its fill bytes. At width 3 and height 2 from byte 54, the stride
    // is 12 and a row's pixels take 9 bytes, so 54 + 12 + 9 = 75 bytes are enough, not 78.
    const std::int64_t needed = POSIT + (HEIGHT - 1) * stride + 3 * WIDTH;
    if (needed > length) {
      throw kz::LimitError(quoted(FILENAME) + " is " + std::to_string(length) + " bytes, too short for its " +
                           kz::image_size_text(WIDTH, HEIGHT) + " pixels from byte " + std::to_string(POSIT) +
                           ", which need " + std::to_string(needed));
    }
  }

  const long k = kz::whole(K);
  // The first change to the image table. The refusals all lie above, so a refused file leaves the
  // table as it was.
  KZC_IMAGES[k][0] = static_cast<std::uint16_t>(WIDTH);
  KZC_IMAGES[k][1] = static_cast<std::uint16_t>(HEIGHT);
  KzcImagePlane& plane = KZC_IMAGEDATA[k];
  // Row r of the file starts r * stride bytes into the pixel data; it is image row y.
  for (long r = 0; r < HEIGHT && WIDTH > 0; ++r) {
    // With rows stored bottom first and a height of 3, file rows 0, 1, 2 become image rows 2, 1,
    // 0.
    const long y = top_first ? r : HEIGHT - 1 - r;
    for (long x = 0; x < WIDTH; ++x) {
      const long at = POSIT + r * stride + 3 * x;
      auto& pixel = plane[x][y];
      // The file holds blue, green, red; the plane holds red at index 0, so the order is turned
      // round here and again in bitmap_bytes.
      pixel[2] = BYTES[at];
      pixel[1] = BYTES[at + 1];
      pixel[0] = BYTES[at + 2];
    }
  }
  return K;
}

float KZC_SAVE_IMAGE(float INUM, const std::string& FILENAME) {
  // Built before a virtual file is taken, so an image that is refused leaves an existing file of
  // that name alone.
  const kz::ByteArray bytes = kz::bitmap_bytes(INUM, FILENAME);
  const float K = KZC_NEW_FILE(FILENAME);
  if (K == -1) return -1;
  const kz::FileLease lease{K};
  KZC_PUT_ARRAY(K, 0, bytes);
  KZC_SAVE_FILE(K);
  // The length is at most KZC_SLOT_CAPACITY, small enough for a float to hold exactly.
  return static_cast<float>(bytes.size());
}

kz::ByteArray kz::bitmap_bytes(float INUM, const std::string& FILENAME) {
  const long k = kz::whole(INUM);
  const long width = KZC_IMAGES[k][0];
  const long height = KZC_IMAGES[k][1];
  if (width > KZC_PLANE_WIDTH || height > KZC_PLANE_HEIGHT) {
    throw kz::LimitError("image " + std::to_string(k) + " is " + kz::image_size_text(width, height) +
                         " pixels; " + kz::plane_limit_text());
  }
  const long stride = row_bytes(width);
  const long length = kPixelStart + height * stride;
  // At 295 x 295 a row takes 888 bytes and the file 54 + 295 * 888 = 262,014, which fits. At 296 x
  // 296 the row is still 888 bytes, but the file would be 262,902.
  if (length > KZC_SLOT_CAPACITY) {
    throw kz::LimitError("image " + std::to_string(k) + " (" + kz::image_size_text(width, height) +
                         " pixels) saved as " + quoted(FILENAME) + " would be " +
                         kz::beyond_a_virtual_file(static_cast<std::uint64_t>(length)));
  }
  kz::ByteArray bytes(static_cast<std::size_t>(length));
  // 16-bit values at the even offsets 0..28, low byte first: "BM", file length, reserved 0, pixel
  // start, header size, width, height, planes and bits per pixel; the rest of the header is zero.
  const long header[] = {
      19778, length % 65536, length / 65536, 0, 0, kPixelStart, 0, 40, 0, width, 0, height, 0, 1, 24};
  // The 15 values fill bytes 0 to 29. A length of 262,014 is split into 65,406 and 3, which become
  // the bytes 126, 255, 3, 0.
  for (long i = 0; i < 15; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(header[i] % 256);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(header[i] / 256);
  }
  const KzcImagePlane& plane = std::as_const(KZC_IMAGEDATA)[k];
  for (long r = 0; r < height; ++r) {
    const long y = height - 1 - r;
    for (long x = 0; x < width; ++x) {
      const long at = kPixelStart + r * stride + 3 * x;
      const auto& pixel = plane[x][y];
      bytes[at] = pixel[2];
      bytes[at + 1] = pixel[1];
      bytes[at + 2] = pixel[0];
    }
  }
  return bytes;
}

namespace kz {

namespace {

// Ends two of the refusals in read(). It must name the same kinds as the rle, fields and plain
// tests there, so change them together.
const char kAccepted[] =
    "bitmaps are read in 1, 4, 8, 24 and 32 bits per pixel, uncompressed, RLE8 (8 bits), RLE4 "
    "(4 bits) or with bit fields (32 bits)";

// --- Reading bitmaps -----------------------------------------------------------------------------

class BitmapReader {
 public:
  // Keeps references, not copies: both arguments must outlive the reader.
  BitmapReader(const ByteArray& bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  // Checks the header from the outside in: sizes, kind, pixel start, then the colour table or
  // masks, and decodes the rows last. It moves the results out of the members, so a reader serves
  // for one call.
  ImageFileContents read() {
    if (size() < kBitmapSizesEnd) cut_short();
    const BitmapHeader h = bitmap_header(bytes_);
    const std::int64_t offset = h.pixel_start;
    // bitmap_header recognises a core header by the low 16 bits alone, so the full field may be
    // larger than 12; the fixed 12 keeps the colour table's position right.
    const std::int64_t header = h.core ? 12 : h.header_size;
    if (!h.core && header < 40) {
      throw LimitError(quoted(name_) + ": a bitmap header of " + std::to_string(header) + " bytes; " +
                       kAccepted);
    }
    // bitmap_header gives 0 for fields past the end, so without this test a file cut before its
    // compression field would pass as uncompressed. A core header's fields all lie within the 26
    // bytes already checked.
    if (!h.core && size() < 14 + 40) cut_short();
    const long entry_bytes = h.core ? 3 : 4;  // a colour table entry
    const std::int64_t width = h.width;
    const std::int64_t height = h.height;
    const long bits = h.bits;
    const std::int64_t compression = h.compression;
    const std::int64_t colours = h.colours;
    top_first_ = h.top_first;
    // Must precede the allocations below: the fields can be as large as 32 bits allow, and this
    // limits the pixel buffer to 3 * 640 * 480 = 921,600 bytes.
    if (width < 1 || height < 1 || width > KZC_PLANE_WIDTH || height > KZC_PLANE_HEIGHT) {
      throw LimitError(quoted(name_) + " is " + image_size_text(width, height) +
                       " pixels; an image holds 1 x 1 to " +
                       image_size_text(KZC_PLANE_WIDTH, KZC_PLANE_HEIGHT));
    }
    const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
    const bool fields = compression == 3 && bits == 32;
    const bool plain = compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32);
    if (!rle && !fields && !plain) {
      throw LimitError(quoted(name_) + ": a bitmap of " + std::to_string(bits) +
                       " bits per pixel, compression " + std::to_string(compression) + "; " + kAccepted);
    }
    if (rle && top_first_) {
      throw LimitError(quoted(name_) +
                       ": an RLE bitmap with its rows top first (a negative "
                       "height), which RLE does not allow");
    }
    // Stricter than load_bitmap, which accepts a start equal to the length: here there is at least
    // one pixel to read.
    if (offset >= size()) {
      throw LimitError(quoted(name_) + ": its pixels start at byte " + std::to_string(offset) +
                       " (the offset at byte 10), outside the file's " + std::to_string(size()) + " bytes");
    }
    width_ = width;
    height_ = height;
    picture_.width = width;
    picture_.height = height;
    picture_.rgb.assign(static_cast<std::size_t>(3 * width * height), 0);
    if (bits <= 8) {
      // Every pixel names an entry, except those an RLE bitmap skips.
      entries_.assign(static_cast<std::size_t>(width * height), -1);
      // A count of 0 stands for the full table, 2 to the power of bits: 16 entries at 4 bits. Core
      // headers take this path too, as bitmap_header leaves their colours at 0.
      const std::int64_t count = colours > 0 ? colours : (std::int64_t{1} << bits);
      const std::int64_t table = 14 + header;
      // The table may end exactly where the pixels start: 256 entries of 4 bytes after a 40-byte
      // header end at 54 + 1024 = 1078. As offset is inside the file, the table then is as well.
      if (count > 256 || table + count * entry_bytes > offset) {
        throw LimitError(quoted(name_) + ": its colour table of " + std::to_string(count) +
                         " colours does not fit between its header and its pixels (byte " +
                         std::to_string(offset) + ")");
      }
      for (std::int64_t e = 0; e < count; ++e) {
        const std::int64_t at = table + e * entry_bytes;
        table_.push_back({byte(at + 2), byte(at + 1), byte(at)});
      }
    }
    if (rle) {
      read_rle(offset, bits);
    } else if (bits <= 8) {
      read_indexed(offset, bits);
    } else {
      // The layout for 24 bits and for 32 bits without masks. The alpha mask of 0 turns off the
      // transparency test, so a fourth byte is ignored.
      std::array<std::uint32_t, 4> masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
      if (fields) {
        // The masks follow a 40-byte header, or lie inside a longer one; alpha's only inside.
        const long count = header >= 56 ? 4 : 3;
        // Three masks reach to byte 66 and four to byte 70, beyond the 54 bytes checked so far.
        if (14 + 40 + 4 * count > size()) cut_short();
        for (long m = 0; m < count; ++m) masks[static_cast<std::size_t>(m)] = u32(54 + 4 * m);
      }
      read_true_colour(offset, bits, masks);
    }
    ImageFileContents out{std::move(picture_), std::nullopt};
    if (bits <= 8) out.indexed = FileEntries{std::move(table_), std::move(entries_)};
    return out;
  }

 private:
  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::uint8_t byte(std::int64_t at) const {
    if (at >= size()) cut_short();
    return bytes_[static_cast<long>(at)];
  }
  std::uint32_t u16(std::int64_t at) const { return byte(at) | byte(at + 1) << 8; }
  std::uint32_t u32(std::int64_t at) const { return u16(at) | u16(at + 2) << 16; }

  [[noreturn]] void cut_short() const {
    throw LimitError(quoted(name_) + " is a bitmap whose header is cut short (" + std::to_string(size()) +
                     " bytes)");
  }

  // Row R of the file, counted in the order the rows are stored, is image row y.
  long row_y(std::int64_t r) const { return static_cast<long>(top_first_ ? r : height_ - 1 - r); }

  void set(long x, long y, const std::array<std::uint8_t, 3>& c) {
    // Pixels lie row by row from the top, three bytes each: in an image 10 wide, pixel (2, 1)
    // starts at 3 * (1 * 10 + 2) = 36.
    std::uint8_t* p = &picture_.rgb[static_cast<std::size_t>(3 * (y * width_ + x))];
    p[0] = c[0];
    p[1] = c[1];
    p[2] = c[2];
  }

  // Writes a pixel's colour and its colour number together, so that picture_ and entries_ agree.
  // The test is needed because a table may be shorter than the bit depth allows: with 10 colours
  // at 4 bits, number 12 is refused.
  void set_entry(long x, long y, long entry) {
    if (entry >= static_cast<long>(table_.size())) {
      throw LimitError(quoted(name_) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is colour " + std::to_string(entry) + ", beyond its colour table of " +
                       std::to_string(table_.size()));
    }
    set(x, y, table_[static_cast<std::size_t>(entry)]);
    entries_[static_cast<std::size_t>(y * width_ + x)] = static_cast<std::int16_t>(entry);
  }

  // Once this has passed, read_indexed may index bytes_ without a test per pixel. As in
  // load_bitmap, the last row's fill bytes may be missing.
  void check_rows(std::int64_t offset, std::int64_t stride, std::int64_t row_bytes) const {
    const std::int64_t needed = offset + (height_ - 1) * stride + row_bytes;
    if (needed > size()) {
      throw LimitError(quoted(name_) + " is " + std::to_string(size()) + " bytes, too short for its " +
                       image_size_text(width_, height_) + " pixels from byte " + std::to_string(offset) +
                       ", which need " + std::to_string(needed));
    }
  }

  void read_indexed(std::int64_t offset, long bits) {
    // Rows are rounded up to whole groups of 32 bits. At 1 bit and width 33 the stride is 8 bytes,
    // of which 5 hold pixels.
    const std::int64_t stride = (width_ * bits + 31) / 32 * 4;
    check_rows(offset, stride, (width_ * bits + 7) / 8);
    const long per_byte = 8 / bits;
    for (std::int64_t r = 0; r < height_; ++r) {
      const long y = row_y(r);
      for (long x = 0; x < width_; ++x) {
        const std::uint8_t b = bytes_[static_cast<long>(offset + r * stride + x / per_byte)];
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 gives a shift of 4 (the
        // upper half of byte 1) and x = 3 a shift of 0 (the lower half).
        const long shift = 8 - bits * (x % per_byte + 1);
        set_entry(x, y, (b >> shift) & ((1 << bits) - 1));
      }
    }
  }

  // Takes the bits under the mask and scales them to 0..255, rounding to nearest. For a 5-bit mask
  // top is 31, so a value of 16 becomes (16 * 255 + 15) / 31 = 132. The test for 0 is also what
  // lets the shift loop end.
  static std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    long shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t top = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    return static_cast<std::uint8_t>(top == 255 ? value : (value * 255 + top / 2) / top);
  }

  void read_true_colour(std::int64_t offset, long bits, const std::array<std::uint32_t, 4>& masks) {
    const long pixel_bytes = bits / 8;
    const std::int64_t stride = (width_ * pixel_bytes + 3) / 4 * 4;
    check_rows(offset, stride, width_ * pixel_bytes);
    for (std::int64_t r = 0; r < height_; ++r) {
      const long y = row_y(r);
      for (long x = 0; x < width_; ++x) {
        const std::int64_t at = offset + r * stride + x * pixel_bytes;
        std::uint32_t pixel = byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16;
        // The cast comes before the shift because a byte is promoted to a signed int, where 24
        // places could reach the sign bit.
        if (pixel_bytes == 4) pixel |= static_cast<std::uint32_t>(byte(at + 3)) << 24;
        if (masks[3] != 0) {
          const std::uint8_t alpha = channel(pixel, masks[3]);
          // The pixel's own colour is dropped for the key colour 255, 0, 255, which stands for
          // transparent.
          if (alpha == 0) {
            set(x, y, {255, 0, 255});
            continue;
          }
          if (alpha != 255) {
            throw LimitError(quoted(name_) + ": pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                             ") is partly transparent (alpha " + std::to_string(alpha) +
                             " of 255); a pixel is either opaque or fully transparent");
          }
        }
        set(x, y, {channel(pixel, masks[0]), channel(pixel, masks[1]), channel(pixel, masks[2])});
      }
    }
  }

  // RLE: pairs of bytes. A count above 0 repeats the second byte's colour (RLE4: its two halves
  // in turn); 0 then 0 ends the line, 0 then 1 the bitmap, 0 then 2 moves right and down by the
  // next two bytes, 0 then N copies N colours (RLE4: N halves), filled to an even byte count.
  void read_rle(std::int64_t offset, long bits) {
    // Starts with the key colour everywhere; green is already 0 from read(). Pixels the data skips
    // keep it, and their entries stay -1.
    for (std::size_t i = 0; i < picture_.rgb.size(); i += 3) {
      picture_.rgb[i] = 255;
      picture_.rgb[i + 2] = 255;
    }
    std::int64_t at = offset;
    long x = 0;
    std::int64_t r = 0;
    // Bounds are tested when a pixel is written, not on a jump, so a jump may land outside if no
    // pixel follows. The row test comes first because row_y would give -1 for r equal to the
    // height.
    auto put = [&](long entry) {
      if (r >= height_) {
        throw LimitError(quoted(name_) + ": its RLE data runs on past the last row of the image");
      }
      if (x >= width_) {
        throw LimitError(quoted(name_) + ": its RLE data runs past the end of row " +
                         std::to_string(row_y(r)));
      }
      set_entry(x, row_y(r), entry);
      ++x;
    };
    while (true) {
      // Each pass uses up at least these two bytes, so data without an end mark runs into this
      // refusal instead of looping on.
      if (at + 1 >= size()) {
        throw LimitError(quoted(name_) + ": its RLE data ends before its end-of-bitmap mark");
      }
      const long count = byte(at);
      const long value = byte(at + 1);
      at += 2;
      if (count > 0) {
        for (long i = 0; i < count; ++i) {
          // In RLE4 a count of 5 with the byte 0x12 writes colours 1, 2, 1, 2, 1.
          put(bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
        }
      } else if (value == 0) {
        // A full row does not wrap by itself: x stays at the width until this mark or a jump, and
        // a further pixel is refused.
        x = 0;
        ++r;
      } else if (value == 1) {
        return;
      } else if (value == 2) {
        x += byte(at);
        // r counts rows as stored, so moving down the file moves up the image.
        r += byte(at + 1);
        at += 2;
      } else {
        const std::int64_t data_bytes = bits == 8 ? value : (value + 1) / 2;
        for (long i = 0; i < value; ++i) {
          const std::uint8_t b = byte(at + (bits == 8 ? i : i / 2));
          put(bits == 8 ? b : (i % 2 == 0 ? b >> 4 : b & 15));
        }
        // Five RLE4 colours take 3 bytes and one of fill, so at moves by 4 and the next pair is
        // read from the right place.
        at += data_bytes + data_bytes % 2;
      }
    }
  }

  const ByteArray& bytes_;
  const std::string& name_;
  std::int64_t width_ = 0;
  std::int64_t height_ = 0;
  bool top_first_ = false;
  std::vector<std::array<std::uint8_t, 3>> table_;
  // One number per pixel, row by row from the top, with -1 where an RLE bitmap skipped the pixel.
  // Stays empty above 8 bits; 16 bits signed leave room for both -1 and 255.
  std::vector<std::int16_t> entries_;
  Picture picture_;
};

}  // namespace

BitmapHeader bitmap_header(const ByteArray& bytes) {
  const long size = static_cast<long>(bytes.size());
  // Widened to 64 bits so that a 32-bit field with its top bit set stays positive.
  auto byte = [&](long at) -> std::int64_t { return at < size ? bytes[at] : 0; };
  auto u16 = [&](long at) { return byte(at) | byte(at + 1) << 8; };
  auto u32 = [&](long at) { return u16(at) | u16(at + 2) << 16; };
  BitmapHeader h;
  h.pixel_start = u32(10);
  h.header_size = u32(14);
  h.core = h.header_size % 65536 == 12;
  if (h.core) {
    h.width = u16(18);
    h.height = u16(20);
    h.bits = static_cast<long>(u16(24));
    return h;
  }
  h.width = u32(18);
  h.height = u32(22);
  h.top_first = byte(25) != 0;
  // A height of -2 is stored as 4294967294 and becomes 2. A field just above 2^24 becomes a huge
  // height, which the callers' size limits refuse.
  if (h.top_first) h.height = 4294967296 - h.height;
  h.bits = static_cast<long>(u16(28));
  h.compression = u32(30);
  h.colours = u32(46);
  return h;
}

ImageFileContents decode_bitmap_file(const ByteArray& bytes, const std::string& name) {
  return BitmapReader(bytes, name).read();
}

Picture decode_bitmap(const ByteArray& bytes, const std::string& name) {
  return decode_bitmap_file(bytes, name).picture;
}

ByteArray indexed_bitmap_bytes(const IndexedPicture& p, const std::string& name, long max_width,
                               long max_height) {
  // Comes first because the sizes and copies below have no tests of their own.
  check_indexed_picture(p, name, max_width, max_height);
  const long colours = static_cast<long>(p.palette.size());
  // The pixel start moves with the palette: 62 for 2 colours, 1078 for 256.
  const long start = 54 + 4 * colours;
  const long stride = (p.width + 3) / 4 * 4;
  const long length = start + stride * p.height;
  // The zeros also serve as the compression field, the fourth byte of each colour and the rows'
  // fill bytes.
  std::vector<std::uint8_t> b(static_cast<std::size_t>(length), 0);
  auto put16 = [&](long at, long v) {
    b[static_cast<std::size_t>(at)] = static_cast<std::uint8_t>(v & 0xFF);
    b[static_cast<std::size_t>(at + 1)] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
  auto put32 = [&](long at, long v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, (v >> 16) & 0xFFFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, length);
  put32(10, start);
  put32(14, 40);
  put32(18, p.width);
  put32(22, p.height);
  put16(26, 1);
  put16(28, 8);
  // Needed for short palettes: with 0 here, read() would expect 256 entries, find that they run
  // past the pixel start, and refuse the file.
  put32(46, colours);
  for (long e = 0; e < colours; ++e) {
    const auto& c = p.palette[static_cast<std::size_t>(e)];
    b[static_cast<std::size_t>(54 + 4 * e)] = c[2];
    b[static_cast<std::size_t>(54 + 4 * e + 1)] = c[1];
    b[static_cast<std::size_t>(54 + 4 * e + 2)] = c[0];
  }
  for (long r = 0; r < p.height; ++r) {
    const long y = p.height - 1 - r;
    std::memcpy(&b[static_cast<std::size_t>(start + r * stride)],
                &p.entries[static_cast<std::size_t>(y * p.width)], static_cast<std::size_t>(p.width));
  }
  return ByteArray(std::move(b));
}

}  // namespace kz
