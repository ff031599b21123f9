/*
 * Chooses how an image file is read or written from one constant table, with a row per format.
 * Reading goes by content: the file's bytes are matched against the signatures and the matching
 * row's reader decodes them. Saving goes by the name's extension, with the bitmap for other names.
 * A row with null functions lets a format be recognised and named in a refusal without being
 * supported. Palette images have helpers here too, which turn colours into entry numbers and check
 * sizes.
 */
#include "kz/core/image_formats.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "kz/core/bmp_files.h"
#include "kz/core/byte_access.h"
#include "kz/core/errors.h"
#include "kz/core/png_files.h"
#include "kz/core/virtual_files.h"

namespace kz {

namespace {

// Constant, so filled before any initialiser of a program's own tables runs (gsettool builds its
// --format choices from it).
constexpr ImageFormatRow kFormats[] = {
    {ImageFormat::png, "PNG", ".png", "\x89PNG\r\n\x1a\n", kNotPng, decode_png, save_png, indexed_png_bytes},
    {ImageFormat::bmp, "BMP", ".bmp", "BM", "is not a bitmap file (it does not start with \"BM\")",
     decode_bitmap_file, KZC_SAVE_IMAGE, indexed_bitmap_bytes},
    {ImageFormat::gif, "GIF", ".gif", "GIF8", "", nullptr, nullptr, nullptr},
    {ImageFormat::jpeg, "JPEG", ".jpg", "\xFF\xD8\xFF", "", nullptr, nullptr, nullptr},
};

// The format of a name that no format's extension ends, for saving and for naming a file of no
// format: the bitmap.
constexpr ImageFormat kOtherNames = ImageFormat::bmp;

// Compares without regard to case, so "A.PNG" ends with ".png". The length test keeps the
// subtraction from wrapping, and the casts are needed because tolower is undefined for negative
// char values.
bool ends_with_extension(const std::string& name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  const std::string_view tail = std::string_view(name).substr(name.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

// The row of NAME's extension among those that have CAPABILITY, else the row for other names.
template <typename Capability>
const ImageFormatRow& format_of_name(const std::string& name, Capability capability) {
  // CAPABILITY is a pointer to a member of the row, either read or write, so a row whose function
  // is null is passed over even when its extension matches.
  for (const ImageFormatRow& row : kFormats) {
    if (row.*capability != nullptr && ends_with_extension(name, row.extension)) return row;
  }
  return image_format(kOtherNames);
}

// "PNG or BMP": the names of the formats that are read.
std::string read_format_names() {
  std::vector<std::string_view> names;
  for (const ImageFormatRow& row : kFormats) {
    if (row.read != nullptr) names.push_back(row.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // " or " goes before the last name and a comma before those in between, so three names would
    // read "A, B or C".
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

}  // namespace

std::span<const ImageFormatRow> image_formats() { return kFormats; }

const ImageFormatRow& image_format(ImageFormat kind) {
  for (const ImageFormatRow& row : kFormats) {
    if (row.kind == kind) return row;
  }
  // Reached only when an enumerator was added without a row in kFormats.
  throw std::logic_error("an image format without its row");
}

// The length is tested before the comparison, so a file shorter than a signature, or an empty one,
// is not read past its end. Null means that no signature matched.
const ImageFormatRow* sniffed_format(const ByteArray& bytes) {
  for (const ImageFormatRow& row : kFormats) {
    if (bytes.size() >= row.signature.size() &&
        std::memcmp(bytes.data(), row.signature.data(), row.signature.size()) == 0) {
      return &row;
    }
  }
  return nullptr;
}

// WORD is an extension without its dot and must match exactly: "png" finds its row, "PNG" and
// ".png" do not. "gif" gives null because that row has no writer.
const ImageFormatRow* writing_format(std::string_view word) {
  for (const ImageFormatRow& row : kFormats) {
    if (row.write != nullptr && row.extension.substr(1) == word) return &row;
  }
  return nullptr;
}

// Lists the words writing_format accepts, in table order; with "|" as separator the result is
// "png|bmp".
std::string writing_format_words(std::string_view separator) {
  std::string words;
  for (const ImageFormatRow& row : kFormats) {
    if (row.write == nullptr) continue;
    if (!words.empty()) words += separator;
    words += row.extension.substr(1);
  }
  return words;
}

// The row returned has a writer in every case, since the fallback row has one too: "a.gif" and "a"
// both give the bitmap row.
const ImageFormatRow& saving_format(const std::string& FILENAME) {
  return format_of_name(FILENAME, &ImageFormatRow::write);
}

std::string image_size_text(long width, long height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

std::string plane_limit_text() {
  return "an image holds at most " + image_size_text(KZC_PLANE_WIDTH, KZC_PLANE_HEIGHT) + " pixels";
}

// Gives each pixel its palette entry number. The key colour 255, 0, 255 is appended after the
// given colours and becomes the transparent entry: 16 colours make it entry 16, and 255 make it
// entry 255, the last that fits in a byte.
IndexedPicture indexed_picture(const Picture& picture,
                               const std::vector<std::array<std::uint8_t, 3>>& palette,
                               const std::string& name) {
  IndexedPicture out;
  out.width = picture.width;
  out.height = picture.height;
  out.palette = palette;
  out.palette.push_back({255, 0, 255});
  out.transparent = static_cast<long>(palette.size());
  out.entries.reserve(static_cast<std::size_t>(picture.width * picture.height));
  for (long i = 0; i < picture.width * picture.height; ++i) {
    const std::uint8_t* c = &picture.rgb.at(static_cast<std::size_t>(3 * i));
    long entry = out.transparent;
    // A key-coloured pixel skips the search, so it gets the appended entry even if the palette
    // holds that colour as well. For other pixels -1 means not found, and the first of equal
    // palette colours wins.
    if (!(c[0] == 255 && c[1] == 0 && c[2] == 255)) {
      entry = -1;
      for (std::size_t e = 0; e < palette.size() && entry < 0; ++e) {
        if (palette[e] == std::array<std::uint8_t, 3>{c[0], c[1], c[2]}) entry = static_cast<long>(e);
      }
    }
    if (entry < 0) {
      // Pixels are stored row by row, so with a width of 10 pixel 23 is reported as (3, 2).
      throw LimitError(quoted(name) + ": pixel (" + std::to_string(i % picture.width) + ", " +
                       std::to_string(i / picture.width) + ") is (" + std::to_string(c[0]) + ", " +
                       std::to_string(c[1]) + ", " + std::to_string(c[2]) +
                       "), a colour of no palette entry, so it has no entry number");
    }
    out.entries.push_back(static_cast<std::uint8_t>(entry));
  }
  return out;
}

void check_indexed_picture(const IndexedPicture& p, const std::string& name, long max_width,
                           long max_height) {
  // The sides are tested before the entry count, so the product is formed only from sides within
  // the limits.
  if (p.width < 1 || p.height < 1 || p.width > max_width || p.height > max_height || p.palette.empty() ||
      p.palette.size() > 256 || p.entries.size() != static_cast<std::size_t>(p.width * p.height)) {
    throw LimitError(quoted(name) + ": an indexed image of " + image_size_text(p.width, p.height) +
                     " pixels and " + std::to_string(p.palette.size()) + " colours; one of 1 x 1 to " +
                     image_size_text(max_width, max_height) + " pixels and 1 to 256 colours is written");
  }
}

ByteArray read_whole_file(const std::string& FILENAME) {
  // Tested before a slot is asked for, so a missing file is a DiskError here even when every
  // virtual file is in use.
  if (!file_exists(FILENAME)) throw DiskError(no_such_file(FILENAME));
  const float V = open_existing_file(FILENAME);
  if (V == -1) throw LimitError(quoted(FILENAME) + ": " + kEveryVirtualFileInUse);
  const FileLease lease{V};
  // The array gets the file's exact length because KZC_GET_ARRAY fills as many elements as it is
  // given.
  ByteArray bytes(file_record(V).FLEN);
  if (!bytes.empty()) KZC_GET_ARRAY(V, 0, bytes);
  return bytes;
}

// A lack of free handles gives -1 before the file is looked at; a missing or refused file throws
// instead.
float load_image_file(const std::string& FILENAME) {
  if (KZC_FREEIMAGE() == -1 || KZC_FREEFILE() == -1) return -1;
  return image_of(read_image_file(FILENAME).picture, quoted(FILENAME));
}

// Takes no image handle, so only the virtual files can run out, and that throws here where
// load_image_file returns -1.
ImageFileContents read_image_file(const std::string& FILENAME) {
  if (KZC_FREEFILE() == -1) throw LimitError(quoted(FILENAME) + ": " + kEveryVirtualFileInUse);
  return decode_image_file(read_whole_file(FILENAME), FILENAME);
}

// Content decides, so PNG data named "a.bmp" is read as PNG. The extension matters only when no
// signature matches, and then just picks the wording of the refusal.
ImageFileContents decode_image_file(const ByteArray& bytes, const std::string& FILENAME) {
  const ImageFormatRow* row = sniffed_format(bytes);
  if (row != nullptr && row->read != nullptr) return row->read(bytes, FILENAME);
  if (row != nullptr) {
    throw LimitError(quoted(FILENAME) + " is a " + std::string(row->name) + " image; images are read as " +
                     read_format_names() + ": save it as one of those");
  }
  throw LimitError(quoted(FILENAME) + " " +
                   std::string(format_of_name(FILENAME, &ImageFormatRow::read).not_this));
}

// The writer is called without a null test because saving_format returns only rows that have one.
float save_image_file(float INUM, const std::string& FILENAME) {
  return saving_format(FILENAME).write(INUM, FILENAME);
}

}  // namespace kz
