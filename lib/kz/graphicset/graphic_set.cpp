#include "kz/graphicset/graphic_set.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <list>
#include <map>
#include <system_error>
#include <tuple>

#include "kz/core/byte_access.h"
#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/numbers.h"
#include "kz/core/platform.h"
#include "kz/core/png_files.h"
#include "kz/core/settings.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/planar_decode.h"
#include "kz/graphics/planar_encode.h"
#include "kz/graphicset/palette_block.h"

namespace kz {

namespace {

constexpr long kLargestPosition = 65535;  // DATA positions are 16-bit fields
constexpr long kObjectPlanes = 4;

// --- Slots of the shared tables, given back however the work on them ends -----------------------

struct ImageLease {
  float INUM;
  ~ImageLease() { KZC_CLOSE_IMAGE(INUM); }
};

struct SettingsLease {
  float INUM;
  ~SettingsLease() { KZC_CLOSE_INI(INUM); }
};

float new_file(const std::string& name) {
  const float k = KZC_NEW_FILE(name);
  if (k == -1) throw LimitError(name + ": every virtual file is in use");
  return k;
}

float file_holding(const ByteArray& bytes, const std::string& name) {
  if (bytes.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY)) {
    throw LimitError(name + ": " + std::to_string(bytes.size()) + " bytes; a virtual file holds at most " +
                     std::to_string(KZC_SLOT_CAPACITY));
  }
  const float k = new_file(name);
  if (!bytes.empty()) KZC_PUT_ARRAY(k, 0, bytes);
  return k;
}

ByteArray bytes_of(float k) {
  ByteArray bytes(file_record(k).FLEN);
  if (!bytes.empty()) KZC_GET_ARRAY(k, 0, bytes);
  return bytes;
}

// --- Names ---------------------------------------------------------------------------------------

std::string joined(const std::string& dir, const std::string& name) {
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

// --- Fields ----------------------------------------------------------------------------------------

struct ObjectField {
  const char* name;
  std::uint8_t KZR_OBJECT_DATA::*m8;
  std::uint16_t KZR_OBJECT_DATA::*m16;
};

using O = KZR_OBJECT_DATA;
const ObjectField kObjectFields[] = {
    {"ANIMATION_FLAGS", nullptr, &O::ANIMATION_FLAGS},
    {"START_ANIMATION_FRAME_INDEX", &O::START_ANIMATION_FRAME_INDEX, nullptr},
    {"END_ANIMATION_FRAME_INDEX", &O::END_ANIMATION_FRAME_INDEX, nullptr},
    {"WIDTH", &O::WIDTH, nullptr},
    {"HEIGHT", &O::HEIGHT, nullptr},
    {"ANIMATION_FRAME_DATA_SIZE", nullptr, &O::ANIMATION_FRAME_DATA_SIZE},
    {"MASK_OFFSET_FROM_IMAGE", nullptr, &O::MASK_OFFSET_FROM_IMAGE},
    {"UNKNOWN1", nullptr, &O::UNKNOWN1},
    {"UNKNOWN2", nullptr, &O::UNKNOWN2},
    {"TRIGGER_LEFT", nullptr, &O::TRIGGER_LEFT},
    {"TRIGGER_TOP", nullptr, &O::TRIGGER_TOP},
    {"TRIGGER_WIDTH", &O::TRIGGER_WIDTH, nullptr},
    {"TRIGGER_HEIGHT", &O::TRIGGER_HEIGHT, nullptr},
    {"TRIGGER_EFFECT_ID", &O::TRIGGER_EFFECT_ID, nullptr},
    {"ANIMATION_FRAMES_BASE_LOC", nullptr, &O::ANIMATION_FRAMES_BASE_LOC},
    {"PREVIEW_IMAGE_INDEX", nullptr, &O::PREVIEW_IMAGE_INDEX},
    {"UNKNOWN3", nullptr, &O::UNKNOWN3},
    {"TRAP_SOUND_EFFECT_ID", &O::TRAP_SOUND_EFFECT_ID, nullptr},
};

long value_of(const KZR_OBJECT_DATA& r, const ObjectField& f) { return f.m8 != nullptr ? r.*f.m8 : r.*f.m16; }

// The set.ini keys of an object's fields, in the order they are written. WIDTH and HEIGHT are
// keys only for an object without an image.
struct ObjectKey {
  const char* key;
  ObjectField field;
  bool without_image_only;
};

const ObjectKey kObjectKeys[] = {
    {"frames", kObjectFields[2], false},
    {"start_frame", kObjectFields[1], false},
    {"animation_flags", kObjectFields[0], false},
    {"trigger_left", kObjectFields[9], false},
    {"trigger_top", kObjectFields[10], false},
    {"trigger_width", kObjectFields[11], false},
    {"trigger_height", kObjectFields[12], false},
    {"trigger_effect", kObjectFields[13], false},
    {"sound_effect", kObjectFields[17], false},
    {"unknown3", kObjectFields[16], false},
    {"width", kObjectFields[3], true},
    {"height", kObjectFields[4], true},
};

long field_limit(const ObjectField& f) { return f.m8 != nullptr ? 255 : 65535; }

void set_value(KZR_OBJECT_DATA& r, const ObjectField& f, long v) {
  if (f.m8 != nullptr) {
    r.*f.m8 = static_cast<std::uint8_t>(v);
  } else {
    r.*f.m16 = static_cast<std::uint16_t>(v);
  }
}

long terrain_limit(long field) { return field < 2 ? 255 : 65535; }

void set_terrain(KZR_TERRAIN_DATA& t, long field, long v) {
  switch (field) {
    case 0:
      t.TERRAIN_BYTE0 = static_cast<std::uint8_t>(v);
      break;
    case 1:
      t.TERRAIN_BYTE1 = static_cast<std::uint8_t>(v);
      break;
    case 2:
      t.TERRAIN_WORD2 = static_cast<std::uint16_t>(v);
      break;
    case 3:
      t.TERRAIN_WORD4 = static_cast<std::uint16_t>(v);
      break;
    default:
      t.TERRAIN_WORD6 = static_cast<std::uint16_t>(v);
      break;
  }
}

// The frame size that KZR_SET_OBJ_DERIV_VALUES gives a record of this width and height.
long derived_frame_size(const KZR_OBJECT_DATA& r) {
  KZR_OBJECT_DATA copy = r;
  KZR_SET_OBJ_DERIV_VALUES(copy);
  return copy.ANIMATION_FRAME_DATA_SIZE;
}

// --- Where an object's frames lie in DATA -----------------------------------------------------

struct Extent {
  long index;
  long start;
  long end;  // one past the last byte the decoder reads
};

long ceil_div(long a, long b) { return (a + b - 1) / b; }

bool has_pixels(const KZR_OBJECT_DATA& r) {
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
  return {index, r.ANIMATION_FRAMES_BASE_LOC, last_frame + std::max(colour, mask)};
}

// Stream bit K of the planar data from byte START, as the decoder reads it.
bool bit_at(const ByteArray& data, long start, long k) {
  return ((data[start + k / 8] >> (7 - k % 8)) & 1) != 0;
}

// Transparent pixels (mask bit 0) whose colour bits are not all 0: the encoder writes 0 there.
long coloured_transparent_pixels(const ByteArray& data, const KZR_OBJECT_DATA& r) {
  if (r.MASK_OFFSET_FROM_IMAGE == 0) return 0;
  const long area = static_cast<long>(r.WIDTH) * r.HEIGHT;
  long count = 0;
  for (long f = 0; f < r.END_ANIMATION_FRAME_INDEX; ++f) {
    const long start = r.ANIMATION_FRAMES_BASE_LOC + f * r.ANIMATION_FRAME_DATA_SIZE;
    for (long p = 0; p < area; ++p) {
      if (bit_at(data, start + r.MASK_OFFSET_FROM_IMAGE, p)) continue;
      for (long plane = 0; plane < kObjectPlanes; ++plane) {
        if (bit_at(data, start, plane * area + p)) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

// --- Checks that unpacking makes --------------------------------------------------------------

void check_palette(const SetRecords& rec, const ByteArray& set, const std::string& S,
                   std::vector<std::string>& warnings) {
  if (set.size() > static_cast<std::size_t>(kSetFileBytes)) {
    warnings.push_back(S + ": " + std::to_string(set.size() - kSetFileBytes) +
                       " bytes follow the palette block (byte 1055); build drops them");
  }
  bool copies_equal = true;
  for (long i = 0; i < 8; ++i) copies_equal = copies_equal && set[976 + i] == set[960 + i];
  for (long i = 0; i < 24; ++i) copies_equal = copies_equal && set[1032 + i] == set[984 + i];
  if (!copies_equal) {
    warnings.push_back(S +
                       ": the palette block's second copies (bytes 976..983 and 1032..1055) "
                       "differ from the first (960..967 and 984..1007); build writes them equal");
  }
  // An image carries a level v as the channel 4 * v kept to 8 bits, so as v modulo 64.
  auto seen = [](const KZG_PALLETE_ENTRY& e) {
    return KZG_PALLETE_ENTRY{0, static_cast<std::uint8_t>(e.VGA_RED % 64),
                             static_cast<std::uint8_t>(e.VGA_GREEN % 64),
                             static_cast<std::uint8_t>(e.VGA_BLUE % 64)};
  };
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = rec.palette[static_cast<std::size_t>(e)];
    if (entry.VGA_RED > 63 || entry.VGA_GREEN > 63 || entry.VGA_BLUE > 63) {
      warnings.push_back(S + ": palette entry " + std::to_string(e) + " has the levels " +
                         levels_text(entry) + "; an image carries levels 0..63, so build writes " +
                         levels_text(seen(entry)));
    }
  }
  // Entries of one colour, listed once per colour from its lowest entry.
  std::array<bool, 16> listed{};
  for (long a = 0; a < 16; ++a) {
    if (listed[static_cast<std::size_t>(a)]) continue;
    const KZG_PALLETE_ENTRY ea = seen(rec.palette[static_cast<std::size_t>(a)]);
    std::string entries = std::to_string(a);
    long highest = a;
    for (long b = a + 1; b < 16; ++b) {
      const KZG_PALLETE_ENTRY eb = seen(rec.palette[static_cast<std::size_t>(b)]);
      if (ea.VGA_RED == eb.VGA_RED && ea.VGA_GREEN == eb.VGA_GREEN && ea.VGA_BLUE == eb.VGA_BLUE) {
        listed[static_cast<std::size_t>(b)] = true;
        entries += ", " + std::to_string(b);
        highest = b;
      }
    }
    if (highest != a) {
      warnings.push_back(S + ": palette entries " + entries + " have the same levels " + levels_text(ea) +
                         "; build writes every pixel of that colour as the highest of them, " +
                         std::to_string(highest));
    }
  }
}

void check_layout(const SetRecords& rec, const ByteArray& data, const SetNames& names,
                  std::vector<std::string>& warnings) {
  std::vector<Extent> extents;
  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& r = rec.objects[static_cast<std::size_t>(i)];
    if (has_pixels(r)) extents.push_back(extent_of(i, r));
  }
  std::vector<Extent> by_place = extents;
  std::stable_sort(by_place.begin(), by_place.end(),
                   [](const Extent& a, const Extent& b) { return a.start < b.start; });
  for (std::size_t i = 0; i + 1 < by_place.size(); ++i) {
    if (by_place[i].index > by_place[i + 1].index) {
      warnings.push_back(names.set + ": the frames of object " + std::to_string(by_place[i + 1].index) +
                         " lie in " + names.data + " after those of object " +
                         std::to_string(by_place[i].index) + "; build lays frames out in object order");
      break;
    }
  }
  for (std::size_t i = 0; i < by_place.size(); ++i) {
    for (std::size_t j = i + 1; j < by_place.size(); ++j) {
      const Extent& a = by_place[i];
      const Extent& b = by_place[j];
      if (b.start < a.end) {
        warnings.push_back(names.set + ": objects " + std::to_string(std::min(a.index, b.index)) + " and " +
                           std::to_string(std::max(a.index, b.index)) + " overlap in " + names.data +
                           " (bytes " + std::to_string(b.start) + ".." +
                           std::to_string(std::min(a.end, b.end) - 1) +
                           "); build gives each object frames of its own");
      }
    }
  }
  // Bytes no object reads: before the first frames, between frames, after the last.
  long covered = 0;
  auto gap = [&](long from, long to) {
    warnings.push_back(names.data + ": bytes " + std::to_string(from) + ".." + std::to_string(to - 1) +
                       " belong to no object's frames; build drops them");
  };
  for (const Extent& e : by_place) {
    if (e.start > covered) gap(covered, e.start);
    covered = std::max(covered, e.end);
  }
  if (static_cast<long>(data.size()) > covered) gap(covered, static_cast<long>(data.size()));
  for (const Extent& e : extents) {
    const long n = coloured_transparent_pixels(data, rec.objects[static_cast<std::size_t>(e.index)]);
    if (n > 0) {
      warnings.push_back(names.data + ": object " + std::to_string(e.index) + ": " + std::to_string(n) +
                         " transparent pixel" + (n == 1 ? "" : "s") +
                         " carry colour bits, which build writes as colour 0");
    }
  }
}

// What a build from the unpacked set would write differently.
void check_rebuild(const SetRecords& rec, const ByteArray& set, const ByteArray& data,
                   const UnpackedSet& unpacked, const SetNames& names, std::vector<std::string>& warnings) {
  BuiltSet built;
  try {
    built = build_set(unpacked, names.dir);
  } catch (const LimitError& e) {
    warnings.push_back(names.set + ": build from " + names.dir + " will refuse this set: " + e.what());
    return;
  }
  const SetRecords again = read_set_records(built.set, names.set);
  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& was = rec.objects[static_cast<std::size_t>(i)];
    const KZR_OBJECT_DATA& will = again.objects[static_cast<std::size_t>(i)];
    for (const ObjectField& f : kObjectFields) {
      if (value_of(was, f) != value_of(will, f)) {
        warnings.push_back(names.set + ": object " + std::to_string(i) + ": build writes " + f.name + " " +
                           std::to_string(value_of(will, f)) + ", not " + std::to_string(value_of(was, f)));
      }
    }
  }
  if (!(built.set == set)) {
    warnings.push_back(names.set + ": build from " + names.dir +
                       " will not give back this file byte for byte");
  }
  if (!(built.data == data)) {
    warnings.push_back(names.data + ": build from " + names.dir +
                       " will not give back this file byte for byte");
  }
}

// --- set.ini ---------------------------------------------------------------------------------------

// TEXT with every byte that would not show in a message written as an escape: \t, \r, \n, \\ and
// \xNN for the others below 32 and from 127.
std::string visible(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 32 || c >= 127) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

// A line of set.ini that holds "=", and its number as an editor counts lines (a line ends at
// 13 10, at 13 or at 10). The settings store fills one entry for each such line, in this order.
struct IniLine {
  long number;
  std::string text;
};

std::vector<IniLine> lines_with_equals(const ByteArray& bytes) {
  std::vector<IniLine> lines;
  long number = 1;
  std::string text;
  auto end_line = [&] {
    if (text.find('=') != std::string::npos) lines.push_back({number, text});
    text.clear();
    ++number;
  };
  const long length = static_cast<long>(bytes.size());
  for (long at = 0; at < length; ++at) {
    const std::uint8_t b = bytes[at];
    if (b == 13 || b == 10) {
      end_line();
      if (b == 13 && at + 1 < length && bytes[at + 1] == 10) ++at;
    } else {
      text += static_cast<char>(b);
    }
  }
  end_line();
  return lines;
}

// Refuses a line the settings store would read otherwise than it reads: a second "=" (the store
// keeps what follows the last), no key before "=" (the store drops the line), and a key holding
// anything but letters, digits, "." and "_" (a tab, say, which no message would show).
void check_line(const IniLine& line, const std::string& ini) {
  const std::string where =
      ini + ": line " + std::to_string(line.number) + " \"" + visible(line.text) + "\": ";
  const std::size_t equals = line.text.find('=');
  if (line.text.find('=', equals + 1) != std::string::npos) {
    throw LimitError(where +
                     "more than one \"=\"; a line is a key, \"=\" and a value, which holds no "
                     "\"=\"");
  }
  std::string key;
  for (const char c : line.text.substr(0, equals)) {
    if (c != ' ') key += c;
  }
  if (key.empty()) throw LimitError(where + "no key before \"=\"");
  for (const char c : key) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '_') {
      throw LimitError(where + "the key \"" + visible(key) +
                       "\" holds a character other than letters, digits, \".\" and \"_\"");
    }
  }
}

std::string numbers_text(const std::vector<long>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += (i == 0 ? "" : ",") + std::to_string(values[i]);
  }
  return text;
}

// A whole decimal number up to LIMIT, or a refusal naming the file, the key and the value.
long parse_value(const std::string& text, long limit, const std::string& ini, const std::string& key,
                 const std::string& what) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
    throw LimitError(ini + ": " + key + "=" + visible(text) + ": \"" + visible(text) +
                     "\" is not a number (whole decimal numbers only)");
  }
  // Leading zeros change nothing: 0000000012 is 12.
  const std::size_t digits = text.find_first_not_of('0');
  const std::string significant = digits == std::string::npos ? "0" : text.substr(digits);
  const long v = significant.size() > 9 ? 999999999 : std::stol(significant);
  if (v > limit) {
    throw LimitError(ini + ": " + key + "=" + text + ": " + text + " does not fit " + what +
                     ", which holds 0 to " + std::to_string(limit));
  }
  return v;
}

std::vector<long> parse_list(const std::string& text, std::size_t count, long limit, const std::string& ini,
                             const std::string& key, const std::string& what) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == ',') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  if (parts.size() != count) {
    throw LimitError(ini + ": " + key + "=" + text + ": " + std::to_string(parts.size()) + " values; " +
                     std::to_string(count) + " numbers separated by commas are expected");
  }
  std::vector<long> values;
  for (const std::string& part : parts) {
    values.push_back(parse_value(part, limit, ini, key, what));
  }
  return values;
}

// "object07.frames" -> 7 and "frames"; "terrain12" -> 12. -1 when KEY does not start so.
long numbered(const std::string& key, const std::string& prefix, std::string& rest) {
  if (key.rfind(prefix, 0) != 0) return -1;
  std::size_t end = prefix.size();
  while (end < key.size() && std::isdigit(static_cast<unsigned char>(key[end])) != 0) ++end;
  if (end == prefix.size() || end - prefix.size() > 6) return -1;
  rest = key.substr(end);
  return std::stol(key.substr(prefix.size(), end - prefix.size()));
}

// KEY, in lower case, as unpack writes it: "object7.frames" and "object007.frames" are
// "object07.frames", "terrain1" is "terrain01"; any other key as it is.
std::string spelled_as_unpack(const std::string& key) {
  std::string rest;
  if (const long n = numbered(key, "object", rest); n >= 0) return "object" + two_digits(n) + rest;
  if (const long t = numbered(key, "terrain", rest); t >= 0) return "terrain" + two_digits(t) + rest;
  return key;
}

// The files of one run, each saved to a new file beside its target and moved over it together
// once all are written (kz::SaveTogether); a run that fails, or a signal that ends the program,
// removes the new files.
class Staging {
 public:
  explicit Staging(const SaveRules& rules) : together_(rules) {}
  // Checks TARGET as a name to write; returns it.
  const std::string& stage(const std::string& target) {
    if (target.size() > static_cast<std::size_t>(KZC_NAME_WIDTH)) {
      throw LimitError(target + ": a name of " + std::to_string(target.size()) +
                       " characters is too long to write (at most " + std::to_string(KZC_NAME_WIDTH) + ")");
    }
    if (!target.empty() && target.back() == ' ') {
      throw LimitError("\"" + target + "\": files are not written under names ending in a space");
    }
    return target;
  }
  void commit() { together_.commit(); }

 private:
  SaveTogether together_;
};

void save_bytes(const ByteArray& bytes, const std::string& name) {
  const float k = new_file(name);
  const kz::FileLease lease{k};
  if (!bytes.empty()) KZC_PUT_ARRAY(k, 0, bytes);
  KZC_SAVE_FILE(k);
}

void save_picture(const Picture& p, const std::string& name) {
  const float K = image_of(p, name);
  const ImageLease lease{K};
  if (save_image_file(K, name) == -1) throw LimitError(name + ": every virtual file is in use");
}

// Saves the picture under NAME, a temporary name, as an indexed image of COLOURS and the key
// colour: PNG or 8-bit bitmap as SHOWN, the file it becomes, ends.
void save_indexed(const Picture& p, const std::vector<std::array<std::uint8_t, 3>>& colours,
                  const std::string& name, const std::string& shown) {
  const IndexedPicture indexed = indexed_picture(p, colours, shown);
  save_bytes(is_png_name(shown) ? indexed_png_bytes(indexed, shown) : indexed_bitmap_bytes(indexed, shown),
             name);
}

Picture load_picture(const std::string& name) {
  const float K = load_image_file(name);
  if (K == -1) throw LimitError(name + ": every image handle or virtual file is in use");
  const ImageLease lease{K};
  return picture_of(K);
}

}  // namespace

// --- Records ---------------------------------------------------------------------------------------

std::vector<std::pair<std::string, long>> object_fields(const KZR_OBJECT_DATA& record) {
  std::vector<std::pair<std::string, long>> fields;
  for (const ObjectField& f : kObjectFields) fields.emplace_back(f.name, value_of(record, f));
  return fields;
}

std::vector<std::pair<std::string, long>> terrain_fields(const KZR_TERRAIN_DATA& record) {
  return {{"TERRAIN_BYTE0", record.TERRAIN_BYTE0},
          {"TERRAIN_BYTE1", record.TERRAIN_BYTE1},
          {"TERRAIN_WORD2", record.TERRAIN_WORD2},
          {"TERRAIN_WORD4", record.TERRAIN_WORD4},
          {"TERRAIN_WORD6", record.TERRAIN_WORD6}};
}

bool all_zero(const KZR_OBJECT_DATA& record) { return record == KZR_OBJECT_DATA{}; }
bool all_zero(const KZR_TERRAIN_DATA& record) { return record == KZR_TERRAIN_DATA{}; }

SetRecords read_set_records(const ByteArray& set, const std::string& set_name) {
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
  KZR_LOAD_PALLETE(S);
  for (long e = 0; e < 16; ++e) rec.palette[static_cast<std::size_t>(e)] = KZG_ACTIVE_PALLETE[e];
  return rec;
}

// --- Unpacking ------------------------------------------------------------------------------------

UnpackedSet unpack_set(const ByteArray& set, const ByteArray& data, const SetNames& names, ImageFormat format,
                       std::vector<std::string>& warnings) {
  const SetRecords rec = read_set_records(set, names.set);
  const float D = file_holding(data, names.data);
  const kz::FileLease lease{D};
  const std::string ext = format == ImageFormat::png ? ".png" : ".bmp";

  UnpackedSet out;
  out.palette_name = "palette" + ext;
  out.palette.width = 16;
  out.palette.height = 1;
  std::array<std::uint8_t, 16> ega{};
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = rec.palette[static_cast<std::size_t>(e)];
    ega[static_cast<std::size_t>(e)] = entry.EGA_VALUE;
    // As KZG_SET_PIXEL_PAL colours a pixel: 4 * level, kept to 8 bits.
    for (std::uint8_t level : {entry.VGA_RED, entry.VGA_GREEN, entry.VGA_BLUE}) {
      out.palette.rgb.push_back(static_cast<std::uint8_t>(4 * level));
    }
  }
  out.ega = ega;
  out.terrain = rec.terrain;

  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& r = rec.objects[static_cast<std::size_t>(i)];
    if (all_zero(r)) continue;
    UnpackedObject o;
    o.index = i;
    o.fields = r;
    const std::string where = names.set + ": object " + std::to_string(i) + ": ";
    if (has_pixels(r)) {
      const long rows = static_cast<long>(r.HEIGHT) * r.END_ANIMATION_FRAME_INDEX;
      if (rows > KZC_PLANE_HEIGHT) {
        throw LimitError(where + std::to_string(r.END_ANIMATION_FRAME_INDEX) + " frames of " +
                         std::to_string(r.HEIGHT) + " rows stack into an image " + std::to_string(rows) +
                         " pixels high; an image holds at most " + std::to_string(KZC_PLANE_HEIGHT));
      }
      const Extent e = extent_of(i, r);
      if (e.end > static_cast<long>(data.size())) {
        throw LimitError(where + "its frames (" + std::to_string(r.END_ANIMATION_FRAME_INDEX) + " of " +
                         std::to_string(r.WIDTH) + " x " + std::to_string(r.HEIGHT) + " pixels from byte " +
                         std::to_string(r.ANIMATION_FRAMES_BASE_LOC) + ", " +
                         std::to_string(r.ANIMATION_FRAME_DATA_SIZE) + " bytes apart) reach byte " +
                         std::to_string(e.end - 1) + " of " + names.data + ", which holds " +
                         std::to_string(data.size()) + " bytes");
      }
      float POSIT = r.ANIMATION_FRAMES_BASE_LOC;
      const float T =
          KZG_EXTRACT_IMAGE_MULTI(r.WIDTH, r.HEIGHT, D, POSIT, r.MASK_OFFSET_FROM_IMAGE,
                                  r.ANIMATION_FRAME_DATA_SIZE, r.END_ANIMATION_FRAME_INDEX, kObjectPlanes);
      if (T == -1) throw LimitError(where + "every image handle is in use");
      const ImageLease image{T};
      o.image = picture_of(T);
      o.image_name = "object" + two_digits(i) + ext;
      o.fields.WIDTH = 0;  // given by the image
      o.fields.HEIGHT = 0;
    }
    const long size = derived_frame_size(r);
    const long base = r.ANIMATION_FRAMES_BASE_LOC;
    const long preview = r.PREVIEW_IMAGE_INDEX;
    if (size > 0 && preview >= base && (preview - base) % size == 0) {
      o.preview_frame = (preview - base) / size;
    }
    const long frames = r.END_ANIMATION_FRAME_INDEX;
    const std::string among = " frame" + std::string(frames == 1 ? "" : "s") + "; build refuses ";
    if (r.START_ANIMATION_FRAME_INDEX >= std::max(frames, 1L)) {
      warnings.push_back(where + "START_ANIMATION_FRAME_INDEX " +
                         std::to_string(r.START_ANIMATION_FRAME_INDEX) + " lies outside its " +
                         std::to_string(frames) + among + "a start frame outside the frames");
    }
    if (o.preview_frame >= std::max(frames, 1L)) {
      warnings.push_back(where + "PREVIEW_IMAGE_INDEX " + std::to_string(preview) + " points at frame " +
                         std::to_string(o.preview_frame) + " (byte " + std::to_string(preview) + " of " +
                         names.data + ", which holds " + std::to_string(data.size()) +
                         " bytes), outside its " + std::to_string(frames) + among +
                         "a preview frame outside the frames");
    }
    out.objects.push_back(std::move(o));
  }

  check_palette(rec, set, names.set, warnings);
  check_layout(rec, data, names, warnings);
  check_rebuild(rec, set, data, out, names, warnings);
  for (long e = 0; e < 16; ++e) KZG_ACTIVE_PALLETE[e] = rec.palette[static_cast<std::size_t>(e)];
  return out;
}

// --- Building --------------------------------------------------------------------------------------

namespace {

// Every pixel of the picture must be the key colour or match a palette entry's levels exactly,
// as the encoder matches them; the encoder would write any other colour as 0.
void check_colours(const Picture& p, const std::string& name) {
  long key_entry = -1;
  for (long e = 15; e >= 0; --e) {
    const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    if (entry.VGA_RED == 63 && entry.VGA_GREEN == 0 && entry.VGA_BLUE == 63) key_entry = e;
  }
  std::vector<std::string> strays;
  long stray_count = 0;
  for (long y = 0; y < p.height; ++y) {
    for (long x = 0; x < p.width; ++x) {
      const std::uint8_t* c = &p.rgb[static_cast<std::size_t>(3 * (y * p.width + x))];
      const std::string at = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      if (c[0] == 255 && c[1] == 0 && c[2] == 255) {
        if (key_entry >= 0) {
          throw LimitError(name + ": pixel " + at + " is transparent, but palette entry " +
                           std::to_string(key_entry) +
                           " has the key colour's levels (63, 0, 63), so the encoder would make "
                           "it opaque; give that entry another colour");
        }
        continue;
      }
      bool found = false;
      for (long e = 0; e < 16 && !found; ++e) {
        const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
        found = entry.VGA_RED == c[0] / 4 && entry.VGA_GREEN == c[1] / 4 && entry.VGA_BLUE == c[2] / 4;
      }
      if (found) continue;
      if (++stray_count <= 4) {
        strays.push_back(at + " is (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                         std::to_string(c[2]) + ")");
      }
    }
  }
  if (stray_count > 0) {
    std::string list;
    for (std::size_t i = 0; i < strays.size(); ++i) list += (i == 0 ? "" : ", ") + strays[i];
    throw LimitError(name + ": " + std::to_string(stray_count) + " pixel" +
                     (stray_count == 1 ? " has a colour" : "s have colours") +
                     " in no palette entry: " + list + (stray_count > 4 ? ", ..." : "") +
                     "; use the palette's colours or the key colour (255, 0, 255)");
  }
}

// A start or preview frame lies among the object's FRAMES frames (0 alone when it has none).
void check_frame_number(long frame, long frames, const std::string& key, const std::string& ini) {
  if (frame < std::max(frames, 1L)) return;
  throw LimitError(ini + ": " + key + "=" + std::to_string(frame) + ": " +
                   (frames == 0 ? std::string("the object has no frames, so only 0")
                                : "the object's frames are 0 to " + std::to_string(frames - 1)) +
                   " (" + key.substr(0, key.find('.')) + ".frames=" + std::to_string(frames) + ")");
}

// Places the object's frames at POSITION and fills the fields that follow from it.
void place(KZR_OBJECT_DATA& r, long& position, long preview_frame, const std::string& where) {
  if (position > kLargestPosition) {
    throw LimitError(where + ": its frames would start at byte " + std::to_string(position) +
                     " of the image data, beyond position 65535");
  }
  r.ANIMATION_FRAMES_BASE_LOC = static_cast<std::uint16_t>(position);
  KZR_SET_OBJ_DERIV_VALUES(r);
  const long size = r.ANIMATION_FRAME_DATA_SIZE;
  const long preview = position + size * preview_frame;
  if (preview > kLargestPosition) {
    throw LimitError(where + ": preview frame " + std::to_string(preview_frame) + " would lie at byte " +
                     std::to_string(preview) + " of the image data, beyond position 65535");
  }
  KZR_SET_PREVIEW_IMAGE(static_cast<float>(preview_frame), r);
  const long end = position + size * r.END_ANIMATION_FRAME_INDEX;
  if (end - 1 > kLargestPosition) {
    throw LimitError(where + ": its frames would end at byte " + std::to_string(end - 1) +
                     " of the image data, beyond position 65535");
  }
  position = end;
}

}  // namespace

BuiltSet build_set(const UnpackedSet& unpacked, const std::string& dir) {
  const std::string ini = joined(dir, "set.ini");
  const std::string palette_name = joined(dir, unpacked.palette_name);
  if (unpacked.palette.width < 16 || unpacked.palette.height < 1) {
    throw LimitError(palette_name + ": " + std::to_string(unpacked.palette.width) + " x " +
                     std::to_string(unpacked.palette.height) +
                     " pixels; the palette is the first 16 pixels of the top row, so the image "
                     "is at least 16 x 1");
  }
  {
    const float K = image_of(unpacked.palette, palette_name);
    const ImageLease lease{K};
    KZG_SET_PALLETE_FROM_IMAGE(K);
  }
  if (unpacked.ega) {
    for (long e = 0; e < 16; ++e) {
      KZG_ACTIVE_PALLETE[e].EGA_VALUE = (*unpacked.ega)[static_cast<std::size_t>(e)];
    }
  }

  const float S = new_file("graphic set");
  const kz::FileLease set_lease{S};
  const float D = new_file("image data");
  const kz::FileLease data_lease{D};
  for (long i = 0; i < kSetObjects; ++i) KZR_PUT_OBJECT(S, static_cast<float>(i), KZR_OBJECT_DATA{});
  for (long i = 0; i < kSetTerrains; ++i) {
    KZR_PUT_TERRAIN(S, static_cast<float>(i), unpacked.terrain[static_cast<std::size_t>(i)]);
  }
  KZR_SAVE_PALLETE(S);

  long position = 0;
  long previous = -1;
  for (const UnpackedObject& o : unpacked.objects) {
    const std::string where = ini + ": object " + two_digits(o.index);
    if (o.index <= previous || o.index >= kSetObjects) {
      throw LimitError(where + ": objects are numbered 00 to 15, each once, in order");
    }
    previous = o.index;
    KZR_OBJECT_DATA r{};
    KZR_SET_DEFAULTS(r);
    for (const ObjectKey& k : kObjectKeys) {
      if (!k.without_image_only) set_value(r, k.field, value_of(o.fields, k.field));
    }
    const long frames = r.END_ANIMATION_FRAME_INDEX;
    check_frame_number(r.START_ANIMATION_FRAME_INDEX, frames, object_key(o.index, "start_frame"), ini);
    check_frame_number(o.preview_frame, frames, object_key(o.index, "preview_frame"), ini);
    if (o.image_name.empty()) {
      r.WIDTH = o.fields.WIDTH;
      r.HEIGHT = o.fields.HEIGHT;
      if (has_pixels(r)) {
        throw LimitError(where + " has no image, yet its " + std::to_string(frames) + " frames of " +
                         std::to_string(r.WIDTH) + " x " + std::to_string(r.HEIGHT) +
                         " pixels would hold pixels; name one with " + object_key(o.index, "image"));
      }
      place(r, position, o.preview_frame, where);
    } else {
      const std::string image_name = joined(dir, o.image_name);
      const Picture& p = o.image;
      if (frames == 0) {
        throw LimitError(where + ": frames is 0, yet the object has the image " + image_name +
                         "; an object with an image has at least 1 frame");
      }
      if (p.width > 255) {
        throw LimitError(image_name + ": " + std::to_string(p.width) +
                         " pixels wide; an object's frames are at most 255 pixels wide (WIDTH "
                         "is an 8-bit field)");
      }
      if (o.frame_height && p.height != frames * *o.frame_height) {
        const long rows = *o.frame_height;
        std::string fits;
        if (rows > 0 && p.height % rows == 0 && p.height / rows <= 255) {
          fits = object_key(o.index, "frames") + "=" + std::to_string(p.height / rows);
        }
        if (p.height % frames == 0 && p.height / frames <= 255) {
          fits += (fits.empty() ? "" : " or ") + object_key(o.index, "frame_height") + "=" +
                  std::to_string(p.height / frames);
        }
        auto counted = [](long n, const char* one) {
          return std::to_string(n) + " " + one + (n == 1 ? "" : "s");
        };
        throw LimitError(image_name + ": " + counted(p.height, "row") + " high, but " + ini + " gives " +
                         counted(frames, "frame") + " of " + counted(rows, "row") + " (" +
                         object_key(o.index, "frames") + ", " + object_key(o.index, "frame_height") + "), " +
                         counted(frames * rows, "row") + " in all; " +
                         (fits.empty() ? std::string("change the image's height")
                                       : "set " + fits + " to fit the image, or change its height"));
      }
      if (p.height % frames != 0) {
        throw LimitError(image_name + ": " + std::to_string(p.height) +
                         " pixels high, which is not a multiple of the frame count " +
                         std::to_string(frames) + " (" + object_key(o.index, "frames") + " in " + ini + ")");
      }
      const long height = p.height / frames;
      if (height > 255) {
        throw LimitError(image_name + ": frames of " + std::to_string(height) +
                         " rows; a frame is at most 255 pixels high (HEIGHT is an 8-bit field)");
      }
      if (p.width * height % 8 != 0) {
        throw LimitError(image_name + ": frames of " + std::to_string(p.width) + " x " +
                         std::to_string(height) + " = " + std::to_string(p.width * height) +
                         " pixels; a frame's pixel count must be a multiple of 8, or its planes "
                         "would end inside a byte");
      }
      check_colours(p, image_name);
      const float K = image_of(p, image_name);
      const ImageLease lease{K};
      KZR_SET_OBJ_VALUES_FROM_IMAGE(K, r);
      const long base = position;
      place(r, position, o.preview_frame, where);
      // Each frame is cut from the stacked image and written as its colour planes, then its mask.
      for (long f = 0; f < frames; ++f) {
        const float frame = KZC_SECT_IMAGE(K, 0, static_cast<float>(f * height), static_cast<float>(p.width),
                                           static_cast<float>(height));
        if (frame == -1) throw LimitError(where + ": every image handle is in use");
        const ImageLease frame_lease{frame};
        const float at = static_cast<float>(base + f * r.ANIMATION_FRAME_DATA_SIZE);
        const float mask_at = KZG_ENCODE_IMAGE(frame, D, at, kObjectPlanes, 0);
        KZG_ENCODE_IMAGE(frame, D, mask_at, 1, 1);
      }
    }
    KZR_PUT_OBJECT(S, static_cast<float>(o.index), r);
  }
  return {bytes_of(S), bytes_of(D)};
}

// --- Files ----------------------------------------------------------------------------------------

namespace {

// A name that names nothing (or cannot be looked at) is "no such file"; a folder is refused by
// name before the virtual file table would.
void check_input(const std::string& path) {
  const platform::FileKind kind = platform::status(path).kind;
  if (kind == platform::FileKind::missing || kind == platform::FileKind::unreachable) {
    throw DiskError(path + ": no such file");
  }
  if (kind == platform::FileKind::directory) throw DiskError(path + ": is a directory");
}

}  // namespace

ByteArray read_file_bytes(const std::string& path) {
  check_input(path);
  const float k = open_existing_file(path);
  if (k == -1) throw LimitError(path + ": every virtual file is in use");
  const kz::FileLease lease{k};
  return bytes_of(k);
}

UnpackedSet unpack_files(const SetNames& names, ImageFormat format, std::vector<std::string>& warnings) {
  const ByteArray set = read_file_bytes(names.set);
  const ByteArray data = read_file_bytes(names.data);
  return unpack_set(set, data, names, format, warnings);
}

std::vector<std::string> unpacked_paths(const UnpackedSet& unpacked, const std::string& dir) {
  std::vector<std::string> paths = {joined(dir, "set.ini"), joined(dir, unpacked.palette_name)};
  for (const UnpackedObject& o : unpacked.objects) {
    if (!o.image_name.empty()) paths.push_back(joined(dir, o.image_name));
  }
  return paths;
}

namespace {

void write_staged(const UnpackedSet& unpacked, const std::string& dir);

}  // namespace

void write_unpacked(const UnpackedSet& unpacked, const std::string& dir, bool replace) {
  const std::vector<std::string> made = platform::make_directories(dir);
  try {
    const FolderLock lock(dir);
    for (const std::string& path : unpacked_paths(unpacked, dir)) {
      const platform::FileKind kind = platform::link_status(path).kind;
      if (kind == platform::FileKind::directory) {
        platform::fail("write", path, platform::reason_text(platform::Reason::is_directory));
      }
      if (!replace && kind != platform::FileKind::missing) throw OutputExists(path);
    }
    write_staged(unpacked, dir);
  } catch (...) {
    // The folders this run made, the deepest first, each only when it is empty again.
    for (auto at = made.rbegin(); at != made.rend(); ++at) platform::remove_directory(*at);
    throw;
  }
}

namespace {

void write_staged(const UnpackedSet& unpacked, const std::string& dir) {
  Staging staging(SaveRules{.flush = true, .replace_links = true});
  const std::string ini = joined(dir, "set.ini");
  save_bytes(set_ini_bytes(unpacked, ini), staging.stage(ini));
  const std::string palette_name = joined(dir, unpacked.palette_name);
  if (unpacked.truecolor) {
    save_picture(unpacked.palette, staging.stage(palette_name));
  } else {
    // The palette's colours: the first 16 pixels of the palette image's top row.
    const Picture& p = unpacked.palette;
    std::vector<std::array<std::uint8_t, 3>> colours;
    for (long x = 0; x < 16 && x < p.width; ++x) {
      const std::uint8_t* c = &p.rgb.at(static_cast<std::size_t>(3 * x));
      colours.push_back({c[0], c[1], c[2]});
    }
    Picture strip = p;
    if (p.width == 16 && p.height == 1) {
      strip.width = 17;
      strip.rgb.insert(strip.rgb.end(), {255, 0, 255});
    }
    save_indexed(strip, colours, staging.stage(palette_name), palette_name);
    for (const UnpackedObject& o : unpacked.objects) {
      if (o.image_name.empty()) continue;
      const std::string name = joined(dir, o.image_name);
      save_indexed(o.image, colours, staging.stage(name), name);
    }
    staging.commit();
    return;
  }
  for (const UnpackedObject& o : unpacked.objects) {
    if (o.image_name.empty()) continue;
    const std::string name = joined(dir, o.image_name);
    save_picture(o.image, staging.stage(name));
  }
  staging.commit();
}

}  // namespace

ByteArray set_ini_bytes(const UnpackedSet& unpacked, const std::string& ini) {
  const float h = KZC_NEW_INI();
  if (h == -1) throw LimitError(ini + ": every settings handle is in use");
  const SettingsLease lease{h};
  KZC_SET_INI_VALUE(h, "palette.image", unpacked.palette_name);
  if (unpacked.ega) {
    KZC_SET_INI_VALUE(h, "palette.ega",
                      numbers_text(std::vector<long>(unpacked.ega->begin(), unpacked.ega->end())));
  }
  for (const UnpackedObject& o : unpacked.objects) {
    if (!o.image_name.empty()) KZC_SET_INI_VALUE(h, object_key(o.index, "image"), o.image_name);
    for (const ObjectKey& k : kObjectKeys) {
      if (k.without_image_only && !o.image_name.empty()) continue;
      KZC_SET_INI_VALUE(h, object_key(o.index, k.key), std::to_string(value_of(o.fields, k.field)));
      const long frames = o.fields.END_ANIMATION_FRAME_INDEX;
      if (std::string(k.key) == "frames" && !o.image_name.empty() && frames > 0) {
        KZC_SET_INI_VALUE(h, object_key(o.index, "frame_height"),
                          std::to_string(o.frame_height.value_or(o.image.height / frames)));
      }
      if (std::string(k.key) == "animation_flags") {
        KZC_SET_INI_VALUE(h, object_key(o.index, "preview_frame"), std::to_string(o.preview_frame));
      }
    }
  }
  for (long i = 0; i < kSetTerrains; ++i) {
    const KZR_TERRAIN_DATA& t = unpacked.terrain[static_cast<std::size_t>(i)];
    if (all_zero(t)) continue;
    std::vector<long> values;
    for (const auto& field : terrain_fields(t)) values.push_back(field.second);
    KZC_SET_INI_VALUE(h, "terrain" + two_digits(i), numbers_text(values));
  }
  return settings_bytes(h, ini);
}

UnpackedSet read_set_ini(const ByteArray& text, const std::string& ini) {
  const std::vector<IniLine> lines = lines_with_equals(text);
  for (const IniLine& line : lines) check_line(line, ini);
  const float h = load_ini(text, ini);
  if (h == -1) throw LimitError(ini + ": every settings handle is in use");
  const SettingsLease lease{h};

  UnpackedSet out;
  std::map<long, UnpackedObject> objects;
  std::map<long, std::map<std::string, std::string>> object_values;
  // The key as unpack spells it (lower case, two-digit numbers) -> the line that gave it.
  std::map<std::string, IniLine> seen;
  for (long e = 0; e < KZC_INI_ENTRIES; ++e) {
    const std::string key = KZC_INIDATA[whole(h)][e][0];
    if (key.empty()) continue;
    const std::string value = KZC_INIDATA[whole(h)][e][1];
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const IniLine& line = lines.at(static_cast<std::size_t>(e));
    if (const auto [first, added] = seen.emplace(spelled_as_unpack(lower), line); !added) {
      throw LimitError(ini + ": " + first->first + " is given twice: line " +
                       std::to_string(first->second.number) + " \"" + visible(first->second.text) +
                       "\" and line " + std::to_string(line.number) + " \"" + visible(line.text) + "\"");
    }
    std::string rest;
    if (lower == "palette.image") {
      out.palette_name = value;
    } else if (lower == "palette.ega") {
      const std::vector<long> codes = parse_list(value, 16, 255, ini, key, "an EGA code");
      std::array<std::uint8_t, 16> ega{};
      for (std::size_t i = 0; i < 16; ++i) ega[i] = static_cast<std::uint8_t>(codes[i]);
      out.ega = ega;
    } else if (const long n = numbered(lower, "object", rest); n >= 0 && rest.size() > 1 && rest[0] == '.') {
      if (n >= kSetObjects) {
        throw LimitError(ini + ": " + key + ": a graphic set holds 16 objects, numbered 00 to 15");
      }
      object_values[n][rest.substr(1)] = value;
      objects[n].index = n;
    } else if (const long t = numbered(lower, "terrain", rest); t >= 0 && rest.empty()) {
      if (t >= kSetTerrains) {
        throw LimitError(ini + ": " + key + ": a graphic set holds 64 terrain records, numbered 00 to 63");
      }
      const std::vector<long> v = parse_list(value, 5, 65535, ini, key, "a terrain field");
      KZR_TERRAIN_DATA& record = out.terrain[static_cast<std::size_t>(t)];
      for (long f = 0; f < 5; ++f) {
        if (v[static_cast<std::size_t>(f)] > terrain_limit(f)) {
          throw LimitError(ini + ": " + key + "=" + value + ": " +
                           std::to_string(v[static_cast<std::size_t>(f)]) + " does not fit " +
                           terrain_fields(record)[static_cast<std::size_t>(f)].first +
                           " (an 8-bit field), which holds 0 to 255");
        }
        set_terrain(record, f, v[static_cast<std::size_t>(f)]);
      }
    } else {
      throw LimitError(ini + ": unknown key " + key);
    }
  }
  if (out.palette_name.empty()) {
    throw LimitError(ini + ": palette.image is missing (it names the palette's image)");
  }

  for (auto& [n, o] : objects) {
    const std::map<std::string, std::string>& values = object_values[n];
    KZR_SET_DEFAULTS(o.fields);
    if (const auto image = values.find("image"); image != values.end()) o.image_name = image->second;
    o.fields.END_ANIMATION_FRAME_INDEX = o.image_name.empty() ? 0 : 1;
    for (const auto& [field, value] : values) {
      const std::string key = object_key(n, field);
      if (field == "image") continue;
      if (field == "preview_frame") {
        o.preview_frame = parse_value(value, 65535, ini, key, "a frame number");
        continue;
      }
      if (field == "frame_height") {
        if (o.image_name.empty()) {
          throw LimitError(ini + ": " + key + ": the object has no image; its frames' height is " +
                           object_key(n, "height"));
        }
        o.frame_height = parse_value(value, 255, ini, key, "a frame's height (HEIGHT, an 8-bit field)");
        continue;
      }
      const ObjectKey* known = nullptr;
      for (const ObjectKey& k : kObjectKeys) {
        if (field == k.key) known = &k;
      }
      if (known == nullptr) throw LimitError(ini + ": unknown key " + key);
      if (known->without_image_only && !o.image_name.empty()) {
        throw LimitError(ini + ": " + key + ": the object's image " + o.image_name + " gives its " +
                         known->key + "; leave the key out");
      }
      const long limit = field_limit(known->field);
      set_value(o.fields, known->field,
                parse_value(
                    value, limit, ini, key,
                    std::string(known->field.name) + " (an " + (limit == 255 ? "8" : "16") + "-bit field)"));
    }
    out.objects.push_back(std::move(o));
  }
  return out;
}

UnpackedSet read_unpacked(const std::string& dir) {
  const std::string ini = joined(dir, "set.ini");
  UnpackedSet out = read_set_ini(read_file_bytes(ini), ini);
  for (UnpackedObject& o : out.objects) {
    if (!o.image_name.empty()) o.image = load_picture(joined(dir, o.image_name));
  }
  out.palette = load_picture(joined(dir, out.palette_name));
  return out;
}

BuiltSet build_files(const SetNames& names) {
  if (platform::same_file(names.set, names.data)) {
    throw LimitError("\"" + names.set + "\" and \"" + names.data +
                     "\" name the same file; SET and DATA must be two files");
  }
  // Builds into one SET and DATA take turns: each holds the folders of both from before it reads
  // to after its last rename (the lower identity first, so that two builds never wait for each
  // other).
  std::vector<std::string> folders;
  for (const std::string& name : {names.set, names.data}) {
    const std::string target = platform::resolve_links(name);
    const std::size_t slash = target.rfind('/');
    folders.push_back(slash == std::string::npos ? "." : target.substr(0, slash + 1));
  }
  const auto identity = [](const std::string& f) { return platform::status(f).identity; };
  const platform::FileIdentity a = identity(folders[0]);
  const platform::FileIdentity b = identity(folders[1]);
  if (a == b) folders.pop_back();
  if (folders.size() == 2 && std::tie(b.device, b.file) < std::tie(a.device, a.file)) {
    std::swap(folders[0], folders[1]);
  }
  std::list<FolderLock> locks;
  for (const std::string& folder : folders) locks.emplace_back(folder);

  const UnpackedSet unpacked = read_unpacked(names.dir);
  BuiltSet built = build_set(unpacked, names.dir);
  Staging staging(SaveRules{});
  save_bytes(built.data, staging.stage(names.data));
  save_bytes(built.set, staging.stage(names.set));
  staging.commit();
  return built;
}

}  // namespace kz
