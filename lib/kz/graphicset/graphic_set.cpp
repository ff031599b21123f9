/*
 * Turns graphic-set files into records and back into bytes, and supplies the file, image and
 * folder helpers that building relies on. Bytes to be parsed are first put into a new virtual
 * file, read from there by record number, and the handle is held in a lease until the function
 * ends. A full handle table is reported as a LimitError instead of a -1 passed on. Reading a set
 * also loads its palette into the global KZG_ACTIVE_PALLETE, so the last set read decides which
 * palette later colour matching uses.
 */
#include "kz/graphicset/graphic_set.h"

#include <algorithm>

#include "kz/core/byte_access.h"
#include "kz/core/image_formats.h"
#include "kz/graphicset/palette_block.h"
#include "kz/graphicset/set_parts.h"

namespace kz {

namespace set_parts {

// Callers can use the handle unchecked, because the -1 of a full table becomes an exception here.
// The handle is theirs to put into a lease.
float new_file(const std::string& name) {
  const float k = KZC_NEW_FILE(name);
  if (k == -1) throw LimitError(name + ": " + kEveryVirtualFileInUse);
  return k;
}

float file_holding(const ByteArray& bytes, const std::string& name) {
  // Checked before a handle is taken, so an oversized input uses up no slot.
  if (bytes.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY)) {
    throw LimitError(name + ": " + beyond_a_virtual_file(bytes.size()));
  }
  const float k = new_file(name);
  if (!bytes.empty()) KZC_PUT_ARRAY(k, 0, bytes);
  return k;
}

ByteArray bytes_of(float k) {
  // The array gets its full length from FLEN before the read; an empty file gives an empty array
  // without one.
  ByteArray bytes(file_record(k).FLEN);
  if (!bytes.empty()) KZC_GET_ARRAY(k, 0, bytes);
  return bytes;
}

std::string joined(const std::string& dir, const std::string& name) {
  // An absolute name ignores DIR: "sets" and "a.png" give "sets/a.png", while "/tmp/a.png" stays
  // as it is.
  if (dir.empty() || (!name.empty() && name[0] == '/')) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string two_digits(long n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string object_key(long index, const std::string& field) {
  return "object" + two_digits(index) + "." + field;
}

std::string levels_text(const KZG_PALLETE_ENTRY& e) {
  return "(" + std::to_string(e.VGA_RED) + ", " + std::to_string(e.VGA_GREEN) + ", " +
         std::to_string(e.VGA_BLUE) + ")";
}

std::vector<std::array<std::uint8_t, 3>> palette_colours(const Picture& palette) {
  std::vector<std::array<std::uint8_t, 3>> colours;
  // The first 3 * 16 bytes of rgb are the left end of the top row. A narrower picture gives fewer
  // colours, so callers can't count on 16.
  for (long x = 0; x < 16 && x < palette.width; ++x) {
    const std::uint8_t* c = &palette.rgb.at(static_cast<std::size_t>(3 * x));
    colours.push_back({c[0], c[1], c[2]});
  }
  return colours;
}

void write_into_folder(const std::string& dir, const std::vector<std::string>& names, bool replace,
                       const std::function<void(const SaveRules& rules)>& write) {
  const std::vector<std::string> made = platform::make_directories(dir);
  try {
    // Declared inside the try block, so the lock is already released when the handler below
    // removes folders.
    const FolderLock lock(dir);
    // Every name is checked before WRITE runs, so a clash on the last one leaves the earlier ones
    // unwritten. A folder in the way is refused even with REPLACE.
    for (const std::string& name : names) {
      const platform::NameInFolder at = platform::name_in_folder(dir, name);
      if (at.there.kind == platform::FileKind::directory) {
        platform::fail("write", at.path, platform::reason_text(platform::Reason::is_directory));
      }
      if (!replace && at.taken()) throw OutputExists(at.path);
    }
    write(SaveRules{.flush = true, .replace_links = true, .exclusive = !replace});
  } catch (...) {
    // The folders this run made, the deepest first, each only when it is empty again.
    for (auto at = made.rbegin(); at != made.rend(); ++at) platform::remove_directory(*at);
    throw;
  }
}

// The frame size that KZR_SET_OBJ_DERIV_VALUES gives a record of this width and height.
long derived_frame_size(const KZR_OBJECT_DATA& r) {
  // Works on a copy because the call overwrites derived fields, and the caller's record must keep
  // its own.
  KZR_OBJECT_DATA copy = r;
  KZR_SET_OBJ_DERIV_VALUES(copy);
  return copy.ANIMATION_FRAME_DATA_SIZE;
}

namespace {

// Rounds up for A of 0 or more and B above 0: 9 bits need (9 + 7) / 8 = 2 bytes, 8 bits need 1.
long ceil_div(long a, long b) { return (a + b - 1) / b; }

}  // namespace

bool has_pixels(const KZR_OBJECT_DATA& r) {
  // END_ANIMATION_FRAME_INDEX acts as a frame count. At 0, extent_of would place its last frame
  // one frame size before the base, so test this first.
  return r.WIDTH > 0 && r.HEIGHT > 0 && r.END_ANIMATION_FRAME_INDEX > 0;
}

// The bytes the decoder reads for the object's frames: for each frame, its colour planes from
// the frame's start and, when MASK_OFFSET_FROM_IMAGE is above 0, its mask plane from there.
Extent extent_of(long index, const KZR_OBJECT_DATA& r) {
  const long area = static_cast<long>(r.WIDTH) * r.HEIGHT;
  const long colour = ceil_div(area * kObjectPlanes, 8);
  const long mask = r.MASK_OFFSET_FROM_IMAGE > 0 ? r.MASK_OFFSET_FROM_IMAGE + ceil_div(area, 8) : 0;
  const long last_frame = r.ANIMATION_FRAMES_BASE_LOC +
                          static_cast<long>(r.END_ANIMATION_FRAME_INDEX - 1) * r.ANIMATION_FRAME_DATA_SIZE;
  // The end is one past the last byte. With 16 x 16 pixels, a mask at offset 128 ends at 128 + 32
  // = 160; if that is the larger end, 3 frames of 160 bytes from 1000 end at 1320 + 160 = 1480.
  return {index, r.ANIMATION_FRAMES_BASE_LOC, last_frame + std::max(colour, mask)};
}

void save_bytes(const ByteArray& bytes, const std::string& name) {
  const float k = new_file(name);
  const kz::FileLease lease{k};
  if (!bytes.empty()) KZC_PUT_ARRAY(k, 0, bytes);
  KZC_SAVE_FILE(k);
}

void save_picture(const Picture& p, const std::string& name) {
  const float K = image_of(p, name);
  const ImageLease lease{K};
  if (save_image_file(K, name) == -1) throw LimitError(name + ": " + kEveryVirtualFileInUse);
}

// Saves the picture under NAME, a temporary name, as an indexed image of COLOURS and the key
// colour: PNG or 8-bit bitmap as SHOWN, the file it becomes, ends.
void save_indexed(const Picture& p, const std::vector<std::array<std::uint8_t, 3>>& colours,
                  const std::string& name, const std::string& shown) {
  const IndexedPicture indexed = indexed_picture(p, colours, shown);
  save_bytes(saving_format(shown).indexed(indexed, shown, KZC_PLANE_WIDTH, KZC_PLANE_HEIGHT), name);
}

Picture load_picture(const std::string& name) {
  const float K = load_image_file(name);
  if (K == -1) throw LimitError(name + ": every image handle or virtual file is in use");
  const ImageLease lease{K};
  // The picture is built before the lease is destroyed, so the handle is still held while its
  // pixels are read.
  return picture_of(K);
}

ImageFileContents load_image_contents(const std::string& name) { return read_image_file(name); }

// A name that names nothing, or one the system will not look at, is refused with its reason; a
// folder is refused by name before the virtual file table would, as it refuses what is not a
// regular file.
void check_input(const std::string& path) {
  const platform::FileStatus there = platform::status(path);
  if (there.kind == platform::FileKind::missing) throw DiskError(no_such_file(path));
  if (there.kind == platform::FileKind::unreachable) throw DiskError(cannot("open", path, there.reason));
  if (there.kind == platform::FileKind::directory) {
    throw DiskError(not_regular_file(path, platform::kind_text(there.kind)));
  }
}

}  // namespace set_parts

using namespace set_parts;

// Levels must be 0 to 63, or the product no longer fits a byte. The highest gives 252, not 255, so
// no palette colour equals the key colour (255, 0, 255), and dividing by 4 returns the exact
// level.
std::array<std::uint8_t, 3> entry_rgb(const KZG_PALLETE_ENTRY& entry) {
  // As KZG_SET_PIXEL_PAL colours a pixel.
  return {static_cast<std::uint8_t>(4 * entry.VGA_RED), static_cast<std::uint8_t>(4 * entry.VGA_GREEN),
          static_cast<std::uint8_t>(4 * entry.VGA_BLUE)};
}

// Levels (63, 0, 42) become bytes 252, 0, 168 and the text "#fc00a8".
std::string rgb_text(const KZG_PALLETE_ENTRY& entry) {
  static const char kHex[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t c : entry_rgb(entry)) {
    text += kHex[c >> 4];
    text += kHex[c & 15];
  }
  return text;
}

SetRecords read_set_records(const ByteArray& set, const std::string& set_name) {
  // Only a short file is refused here; extra bytes pass, whereas check_set_file insists on the
  // exact size.
  if (set.size() < static_cast<std::size_t>(kSetFileBytes)) {
    throw LimitError(set_name + ": " + std::to_string(set.size()) +
                     " bytes; a graphic-set file holds 1056 (16 object records, 64 terrain "
                     "records and the palette block)");
  }
  const float S = file_holding(set, set_name);
  const kz::FileLease lease{S};
  SetRecords rec;
  for (long i = 0; i < kSetObjects; ++i) {
    KZR_GET_OBJECT(S, static_cast<float>(i), rec.objects[static_cast<std::size_t>(i)]);
  }
  for (long i = 0; i < kSetTerrains; ++i) {
    KZR_GET_TERRAIN(S, static_cast<float>(i), rec.terrain[static_cast<std::size_t>(i)]);
  }
  // This fills the global table, from which the entries are then copied; the set's palette stays
  // active after the return.
  KZR_LOAD_PALLETE(S);
  for (long e = 0; e < 16; ++e) rec.palette[static_cast<std::size_t>(e)] = KZG_ACTIVE_PALLETE[e];
  return rec;
}

void check_set_file(const ByteArray& set, const std::string& set_name) {
  // The exact size also keeps the byte positions read below inside the array.
  if (set.size() != static_cast<std::size_t>(kSetFileBytes)) {
    throw LimitError(set_name + ": " + std::to_string(set.size()) +
                     " bytes; a graphic-set file holds 1056 (16 object records, 64 terrain "
                     "records and the palette block)");
  }
  // Levels of entries 8..15 at 984..1007, of entries 0..7 at 1008..1031, three to an entry.
  for (long at = 984; at < 1032; ++at) {
    const long level = set[at];
    if (level <= 63) continue;
    // Byte 990 is entry 8 + 6 / 3 = 10, byte 1010 is entry 2 / 3 = 0. The channel can be counted
    // from 984 in both halves because the first is 24 bytes long, a multiple of 3.
    const long entry = at < 1008 ? 8 + (at - 984) / 3 : (at - 1008) / 3;
    static const char* const kChannels[] = {"VGA_RED", "VGA_GREEN", "VGA_BLUE"};
    throw LimitError(set_name + ": palette entry " + std::to_string(entry) + " has " +
                     kChannels[(at - 984) % 3] + " " + std::to_string(level) + " (byte " +
                     std::to_string(at) +
                     "), above 63, the highest VGA level, so this is no graphic-set file");
  }
}

ByteArray read_file_bytes(const std::string& path) {
  check_input(path);
  return read_whole_file(path);
}

}  // namespace kz
