// Unpacking: a set's records and frames as images and set.ini, with warnings of what a build
// from them would change, and their writing into a folder.
#include "kz/graphicset/graphic_set.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kz/core/byte_access.h"
#include "kz/core/image_formats.h"
#include "kz/core/numbers.h"
#include "kz/graphics/palette_files.h"
#include "kz/graphics/planar_decode.h"
#include "kz/graphicset/set_parts.h"

namespace kz {

using namespace set_parts;

namespace {

// The row of the format the images are written in: one that writes pictures, indexed or not.
const ImageFormatRow& unpacked_format(ImageFormat format) {
  const ImageFormatRow& row = image_format(format);
  // Refused here, before an object is decoded, because write_staged may need either kind of file:
  // plain pictures for a truecolor set, indexed ones otherwise.
  if (row.write == nullptr || row.indexed == nullptr) {
    throw std::invalid_argument("a set is unpacked into " + writing_format_words(" or ") + " images, not " +
                                std::string(row.name));
  }
  return row;
}

// Stream bit K of the planar data from byte START, as the decoder reads it. Bytes is the data
// (every read checked) or its bytes when the reads are known to lie inside it.
template <typename Bytes>
bool bit_at(const Bytes& data, long start, long k) {
  // Bits run from the top of each byte down: k = 10 reads byte start + 1 and shifts it right by 5,
  // which gives that byte's third bit from the top.
  return ((data[start + k / 8] >> (7 - k % 8)) & 1) != 0;
}

// In one frame of `area` pixels, the transparent pixels (mask bit 0) whose colour bits are not all 0.
template <typename Bytes>
long coloured_transparent_pixels_of_frame(const Bytes& data, long start, long mask, long area) {
  long count = 0;
  for (long p = 0; p < area; ++p) {
    // A set mask bit marks an opaque pixel, whose colour bits are kept, so only clear bits go on
    // to the plane test.
    if (bit_at(data, mask, p)) continue;
    for (long plane = 0; plane < kObjectPlanes; ++plane) {
      // Planes follow each other bit by bit with no padding to a byte: with an area of 15, plane 1
      // begins at bit 15, the last bit of the second byte. The break after the first set bit
      // counts a pixel once however many planes colour it.
      if (bit_at(data, start, plane * area + p)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

// Transparent pixels (mask bit 0) whose colour bits are not all 0: the encoder writes 0 there.
long coloured_transparent_pixels(const ByteArray& data, const KZR_OBJECT_DATA& r) {
  // An offset of 0 means the frames have no mask plane, so no pixel of the object is transparent.
  if (r.MASK_OFFSET_FROM_IMAGE == 0) return 0;
  const long area = static_cast<long>(r.WIDTH) * r.HEIGHT;
  const auto size = static_cast<long>(data.size());
  long count = 0;
  for (long f = 0; f < r.END_ANIMATION_FRAME_INDEX; ++f) {
    const long start = r.ANIMATION_FRAMES_BASE_LOC + f * r.ANIMATION_FRAME_DATA_SIZE;
    const long mask = start + r.MASK_OFFSET_FROM_IMAGE;
    // Both sizes round up to whole bytes: 10 pixels need (40 + 7) / 8 = 5 bytes of colour and (10
    // + 7) / 8 = 2 of mask. A frame wholly inside the data is read through the plain pointer;
    // another goes through the ByteArray, whose reads are checked.
    const bool inside = start >= 0 && mask >= 0 && start + (area * kObjectPlanes + 7) / 8 <= size &&
                        mask + (area + 7) / 8 <= size;
    count += inside ? coloured_transparent_pixels_of_frame(data.data(), start, mask, area)
                    : coloured_transparent_pixels_of_frame(data, start, mask, area);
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
  // One flag serves both ranges, so a set whose copies differ in several bytes still gives a
  // single warning.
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
    // Level 70 shows the wrap: 4 * 70 = 280 is kept as 24, which reads back as level 6, and 70 %
    // 64 = 6. The leading member stays 0 because the comparisons below use the three levels alone.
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
  // If entries 2, 5 and 9 look alike, a = 2 collects "2, 5, 9" and marks 5 and 9 as listed, so the
  // later passes skip them and the group is reported once. Comparing the wrapped levels also
  // groups entries that differ in the file but not in an image.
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
        // b only rises, so the last match is the highest entry of the group; if highest still
        // equals a afterwards, the colour is unique and nothing is reported.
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

// Compares where the frames lie with how build would lay them out: order, overlaps, unused bytes,
// then stray colour bits. Objects without pixels take no part. unpack_set calls this after its own
// loop has refused extents that run past the data, so the ranges reported here end inside it.
void check_layout(const SetRecords& rec, const ByteArray& data, const SetNames& names,
                  std::vector<std::string>& warnings) {
  std::vector<Extent> extents;
  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& r = rec.objects[static_cast<std::size_t>(i)];
    if (has_pixels(r)) extents.push_back(extent_of(i, r));
  }
  std::vector<Extent> by_place = extents;
  // Stability matters for objects that share a start: 3 and 7 both at byte 0 stay in object order
  // and so do not set off the order warning below.
  std::stable_sort(by_place.begin(), by_place.end(),
                   [](const Extent& a, const Extent& b) { return a.start < b.start; });
  // Comparing neighbours is enough, since a sequence that is out of order somewhere has at least
  // one falling pair. The first one found stands for the whole file.
  for (std::size_t i = 0; i + 1 < by_place.size(); ++i) {
    if (by_place[i].index > by_place[i + 1].index) {
      warnings.push_back(names.set + ": the frames of object " + std::to_string(by_place[i + 1].index) +
                         " lie in " + names.data + " after those of object " +
                         std::to_string(by_place[i].index) + "; build lays frames out in object order");
      break;
    }
  }
  // Every pair is tried, not just neighbours, because a long extent can reach past the next object
  // into later ones.
  for (std::size_t i = 0; i < by_place.size(); ++i) {
    for (std::size_t j = i + 1; j < by_place.size(); ++j) {
      const Extent& a = by_place[i];
      const Extent& b = by_place[j];
      // The sort guarantees b.start >= a.start, so this one test decides the overlap. With a
      // covering 0..99 (end 100) and b starting at 80 with end 150, the shared bytes are 80 up to
      // min(100, 150) - 1 = 99.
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
  // Takes a half-open range, from inclusive and to exclusive, and prints its last byte as to - 1.
  auto gap = [&](long from, long to) {
    warnings.push_back(names.data + ": bytes " + std::to_string(from) + ".." + std::to_string(to - 1) +
                       " belong to no object's frames; build drops them");
  };
  for (const Extent& e : by_place) {
    if (e.start > covered) gap(covered, e.start);
    // The maximum keeps an extent nested in an earlier one from moving the mark back: after ends
    // 100 and 50, covered stays 100, and a next start of 120 reports bytes 100..119.
    covered = std::max(covered, e.end);
  }
  if (static_cast<long>(data.size()) > covered) gap(covered, static_cast<long>(data.size()));
  // Walks the unsorted list, so these warnings come in object order rather than by place in the
  // data.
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
    // Runs the real build in memory and compares its output, so the warnings follow whatever build
    // does. A LimitError becomes a warning and ends the comparison, and unpacking still succeeds;
    // other exceptions pass through.
    built = build_set(unpacked, names.dir);
  } catch (const LimitError& e) {
    warnings.push_back(names.set + ": build from " + names.dir + " will refuse this set: " + e.what());
    return;
  }
  // The built bytes go through the same reader as the original, so the fields are compared like
  // with like.
  const SetRecords again = read_set_records(built.set, names.set);
  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& was = rec.objects[static_cast<std::size_t>(i)];
    const KZR_OBJECT_DATA& will = again.objects[static_cast<std::size_t>(i)];
    for (const ObjectField& f : kObjectFieldTable) {
      if (field_value(was, f) != field_value(will, f)) {
        warnings.push_back(names.set + ": object " + std::to_string(i) + ": build writes " + f.name + " " +
                           std::to_string(field_value(will, f)) + ", not " +
                           std::to_string(field_value(was, f)));
      }
    }
  }
  // The whole-file comparison also catches differences outside the object fields, such as those in
  // the palette block.
  if (!(built.set == set)) {
    warnings.push_back(names.set + ": build from " + names.dir +
                       " will not give back this file byte for byte");
  }
  if (!(built.data == data)) {
    warnings.push_back(names.data + ": build from " + names.dir +
                       " will not give back this file byte for byte");
  }
}

// Declared early for write_unpacked; the unnamed namespace further down reopens this same one and
// holds the definition.
void write_staged(const UnpackedSet& unpacked, const std::string& dir, const SaveRules& rules);

}  // namespace

// Decodes all objects before running the checks, because check_rebuild needs the finished result.
// Limits that make a set impossible to unpack throw LimitError; differences a build would make
// only add to the warnings.
UnpackedSet unpack_set(const ByteArray& set, const ByteArray& data, const SetNames& names, ImageFormat format,
                       std::vector<std::string>& warnings) {
  const SetRecords rec = read_set_records(set, names.set);
  const float D = file_holding(data, names.data);
  // The decoder reads from a virtual file, not from the byte array. The lease gives its slot back
  // on each way out, including the throws below.
  const kz::FileLease lease{D};
  const std::string ext(unpacked_format(format).extension);

  UnpackedSet out;
  out.palette_name = "palette" + ext;
  out.palette.width = 16;
  out.palette.height = 1;
  std::array<std::uint8_t, 16> ega{};
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = rec.palette[static_cast<std::size_t>(e)];
    // Pixels carry only red, green and blue, so the EGA values travel beside the image in out.ega.
    ega[static_cast<std::size_t>(e)] = entry.EGA_VALUE;
    for (const std::uint8_t channel : entry_rgb(entry)) out.palette.rgb.push_back(channel);
  }
  out.ega = ega;
  out.terrain = rec.terrain;

  for (long i = 0; i < kSetObjects; ++i) {
    const KZR_OBJECT_DATA& r = rec.objects[static_cast<std::size_t>(i)];
    // An all-zero record gets no entry, so a position in out.objects need not equal the object's
    // number; o.index keeps that.
    if (all_zero(r)) continue;
    UnpackedObject o;
    o.index = i;
    o.fields = r;
    const std::string where = names.set + ": object " + std::to_string(i) + ": ";
    if (has_pixels(r)) {
      const long rows = static_cast<long>(r.HEIGHT) * r.END_ANIMATION_FRAME_INDEX;
      // Frames are stacked downwards in one image, so 40 frames of 32 rows need 1280 rows. This is
      // tested before decoding, as the image tables have a fixed height.
      if (rows > KZC_PLANE_HEIGHT) {
        throw LimitError(where + std::to_string(r.END_ANIMATION_FRAME_INDEX) + " frames of " +
                         std::to_string(r.HEIGHT) + " rows stack into an image " + std::to_string(rows) +
                         " pixels high; an image holds at most " + std::to_string(KZC_PLANE_HEIGHT));
      }
      const Extent e = extent_of(i, r);
      // e.end is one past the last byte read, so an end equal to the data size still fits: with
      // 1000 bytes, end 1000 passes and end 1001 is refused, naming byte 1000.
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
      // Tested before the lease is made, so the lease never closes a handle of -1.
      if (T == -1) throw LimitError(where + kEveryImageHandleInUse);
      // The slot is given back when this block ends, so at most one image slot is held here at a
      // time, however many objects the set has.
      const ImageLease image{T};
      o.image = picture_of(T);
      o.image_name = "object" + two_digits(i) + ext;
      o.fields.WIDTH = 0;  // given by the image
      o.fields.HEIGHT = 0;
    }
    // Measured from r, since o.fields may just have had its width and height cleared.
    const long size = derived_frame_size(r);
    const long base = r.ANIMATION_FRAMES_BASE_LOC;
    const long preview = r.PREVIEW_IMAGE_INDEX;
    // Turns a byte position into a frame number when it falls exactly on a frame: base 1000, size
    // 160 and preview 1320 give frame 2. A preview of 1330 is between frames, so preview_frame
    // keeps its default and the raw value remains in o.fields. Testing size first avoids dividing
    // by zero.
    if (size > 0 && preview >= base && (preview - base) % size == 0) {
      o.preview_frame = (preview - base) / size;
    }
    const long frames = r.END_ANIMATION_FRAME_INDEX;
    const std::string among = " frame" + std::string(frames == 1 ? "" : "s") + "; build refuses ";
    // The floor of 1 lets an object with no frames keep start frame 0 without a warning; with 4
    // frames, 0..3 pass.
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
  // Done last, so a call that throws above does not reach this change to the shared palette.
  for (long e = 0; e < 16; ++e) KZG_ACTIVE_PALLETE[e] = rec.palette[static_cast<std::size_t>(e)];
  return out;
}

// The set file is read and checked before the data file is opened.
UnpackedSet unpack_files(const SetNames& names, ImageFormat format, std::vector<std::string>& warnings) {
  const ByteArray set = read_file_bytes(names.set);
  check_set_file(set, names.set);
  const ByteArray data = read_file_bytes(names.data);
  return unpack_set(set, data, names, format, warnings);
}

namespace {

// The names of the files write_unpacked writes into its folder, set.ini first.
std::vector<std::string> unpacked_names(const UnpackedSet& unpacked) {
  // Must name the same files that write_staged saves, because write_into_folder checks this list,
  // and nothing else, before writing starts. Objects without pixels have an empty image name and
  // are left out.
  std::vector<std::string> names = {"set.ini", unpacked.palette_name, kGimpPaletteName, kJascPaletteName};
  for (const UnpackedObject& o : unpacked.objects) {
    if (!o.image_name.empty()) names.push_back(o.image_name);
  }
  return names;
}

}  // namespace

std::vector<std::string> unpacked_paths(const UnpackedSet& unpacked, const std::string& dir) {
  std::vector<std::string> paths;
  for (const std::string& name : unpacked_names(unpacked)) paths.push_back(joined(dir, name));
  return paths;
}

void write_unpacked(const UnpackedSet& unpacked, const std::string& dir, bool replace) {
  write_into_folder(dir, unpacked_names(unpacked), replace,
                    [&](const SaveRules& rules) { write_staged(unpacked, dir, rules); });
}

namespace {

// Saves each file under the staging rules and commits once at the end of either branch. An
// exception on the way leaves commit uncalled, so a half-written set does not replace files
// already there.
void write_staged(const UnpackedSet& unpacked, const std::string& dir, const SaveRules& rules) {
  Staging staging(rules);
  const std::string ini = joined(dir, "set.ini");
  save_bytes(set_ini_bytes(unpacked, ini), staging.stage(ini));
  const std::string palette_name = joined(dir, unpacked.palette_name);
  const Picture& p = unpacked.palette;
  const std::vector<RgbColour> colours = palette_colours(p);
  // The palette files hold the 16 entries and the key colour last, as the indexed images do.
  std::vector<RgbColour> with_key = colours;
  // Added to a copy, because save_indexed takes the colours without the key and supplies it
  // itself.
  with_key.push_back({255, 0, 255});
  std::vector<std::string> names;
  // The names must run parallel to with_key: sixteen colours give "entry 0" to "entry 15", and the
  // key's name comes last.
  for (std::size_t e = 0; e < colours.size(); ++e) names.push_back("entry " + std::to_string(e));
  names.push_back("key colour (transparent)");
  const std::string gpl = joined(dir, kGimpPaletteName);
  save_bytes(gimp_palette_bytes(with_key, names, "graphic set"), staging.stage(gpl));
  const std::string pal = joined(dir, kJascPaletteName);
  save_bytes(jasc_palette_bytes(with_key), staging.stage(pal));
  if (unpacked.truecolor) {
    save_picture(unpacked.palette, staging.stage(palette_name));
  } else {
    Picture strip = p;
    // Appending three bytes adds a pixel at the right only when there is a single row; in a taller
    // image they would not line up with the wider rows. Other shapes are saved as they are.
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

}  // namespace kz
