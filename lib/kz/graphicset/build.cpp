// Building: the two files of a set from its images and set.ini.
#include "kz/graphicset/graphic_set.h"

#include <algorithm>
#include <list>
#include <tuple>

#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/graphics/planar_encode.h"
#include "kz/graphicset/palette_block.h"
#include "kz/graphicset/set_parts.h"

namespace kz {

using namespace set_parts;

namespace {

// The entry whose levels lie nearest the colour's (c / 4), by the sum of the squared differences;
// of entries equally near, the lowest.
long nearest_entry(const std::uint8_t* c) {
  long best = 0;
  long best_distance = -1;
  for (long e = 0; e < 16; ++e) {
    const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    const long dr = c[0] / 4 - entry.VGA_RED;
    const long dg = c[1] / 4 - entry.VGA_GREEN;
    const long db = c[2] / 4 - entry.VGA_BLUE;
    const long distance = dr * dr + dg * dg + db * db;
    if (best_distance < 0 || distance < best_distance) {
      best = e;
      best_distance = distance;
    }
  }
  return best;
}

bool is_key(const std::uint8_t* c) { return c[0] == 255 && c[1] == 0 && c[2] == 255; }

bool same_levels(const std::array<std::uint8_t, 3>& c, const KZG_PALLETE_ENTRY& entry) {
  return c[0] / 4 == entry.VGA_RED && c[1] / 4 == entry.VGA_GREEN && c[2] / 4 == entry.VGA_BLUE;
}

// The palette entry with the levels of colour C, the lowest of several; -1 for none.
long entry_of(const std::array<std::uint8_t, 3>& c) {
  for (long e = 0; e < 16; ++e) {
    if (same_levels(c, KZG_ACTIVE_PALLETE[e])) return e;
  }
  return -1;
}

std::string rgb_words(const std::array<std::uint8_t, 3>& c) {
  return std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]);
}

// How an indexed image's own palette stands to the set's, over the entries its opaque pixels use
// (no other entry counts). A used entry of a palette entry's colour is read by that colour wherever
// it stands: paint programs write the palette in an order of their own. The other used entries
// are the ones whose colour changed, which only a recoloured palette explains when every used
// entry of a palette colour stands at that colour's own entry number.
struct PaletteUse {
  std::vector<long> changed;  // in no palette entry, lowest first
  long misplaced = -1;        // the lowest used entry of a palette colour that is not its own entry
  long misplaced_as = -1;     // the palette entry of that colour
};

PaletteUse palette_use(const Picture& p, const FileEntries& file) {
  std::vector<bool> used(file.palette.size(), false);
  for (long i = 0; i < p.width * p.height; ++i) {
    const long entry = file.entries.at(static_cast<std::size_t>(i));
    if (is_key(&p.rgb[static_cast<std::size_t>(3 * i)]) || entry < 0 || entry >= std::ssize(used)) continue;
    used[static_cast<std::size_t>(entry)] = true;
  }
  PaletteUse use;
  for (std::size_t e = 0; e < used.size(); ++e) {
    if (!used[e]) continue;
    const std::array<std::uint8_t, 3>& c = file.palette[e];
    const long own = entry_of(c);
    if (own < 0) {
      use.changed.push_back(static_cast<long>(e));
    } else if (use.misplaced < 0 && (e > 15 || !same_levels(c, KZG_ACTIVE_PALLETE[static_cast<long>(e)]))) {
      use.misplaced = static_cast<long>(e);
      use.misplaced_as = own;
    }
  }
  return use;
}

// With --remap-palette, when the palette was recoloured: each pixel of an entry whose colour
// changed takes the colour of the palette entry of its number; the others keep theirs, as do
// transparent pixels. An image whose colours are all the palette's needs no remapping, whatever
// the order of its own palette. Refused: a changed entry beyond 15, and an image whose own palette
// is not in the set's order, where giving entries the set's colours by number would swap colours.
void remap_entries(Picture& p, const FileEntries& file, const std::string& name) {
  const PaletteUse use = palette_use(p, file);
  if (use.changed.empty()) return;
  std::vector<bool> changed(file.palette.size(), false);
  for (const long e : use.changed) changed[static_cast<std::size_t>(e)] = true;
  for (long i = 0; i < p.width * p.height; ++i) {
    std::uint8_t* c = &p.rgb[static_cast<std::size_t>(3 * i)];
    const long entry = file.entries.at(static_cast<std::size_t>(i));
    if (is_key(c) || entry < 0 || entry >= std::ssize(changed) || !changed[static_cast<std::size_t>(entry)]) {
      continue;
    }
    if (entry > 15) {
      throw LimitError(name + ": pixel (" + std::to_string(i % p.width) + ", " + std::to_string(i / p.width) +
                       ") is entry " + std::to_string(entry) + " of the image's own palette of " +
                       std::to_string(file.palette.size()) + " colours, (" + std::to_string(c[0]) + ", " +
                       std::to_string(c[1]) + ", " + std::to_string(c[2]) +
                       "); --remap-palette takes entries 0 to 15 as the palette's entries and only a "
                       "transparent entry or one of the key colour (255, 0, 255) beyond them");
    }
  }
  if (use.misplaced >= 0) {
    const long e = use.changed.front();
    throw LimitError(
        name + ": its own palette is not in the set's order (its entry " + std::to_string(use.misplaced) +
        " is (" + rgb_words(file.palette[static_cast<std::size_t>(use.misplaced)]) + "), the set's entry " +
        std::to_string(use.misplaced_as) + "), so --remap-palette cannot give its entry " +
        std::to_string(e) + ", (" + rgb_words(file.palette[static_cast<std::size_t>(e)]) +
        "), the colour of the set's entry " + std::to_string(e) +
        " without swapping colours; build without --remap-palette, which reads its pixels by "
        "colour, and give that entry's pixels one of the palette's colours (or use --nearest)");
  }
  for (long i = 0; i < p.width * p.height; ++i) {
    std::uint8_t* c = &p.rgb[static_cast<std::size_t>(3 * i)];
    const long entry = file.entries.at(static_cast<std::size_t>(i));
    if (is_key(c) || entry < 0 || entry >= std::ssize(changed) || !changed[static_cast<std::size_t>(entry)]) {
      continue;
    }
    const std::array<std::uint8_t, 3> colour = entry_rgb(KZG_ACTIVE_PALLETE[entry]);
    c[0] = colour[0];
    c[1] = colour[1];
    c[2] = colour[2];
  }
}

// For the refusal of a colour in no palette entry: when the image is indexed, its own palette is
// in the set's order and the used entries whose colour is no palette entry's are among 0 to 15,
// the palette was recoloured since the image was saved: what changed and how to keep the entry
// numbers. Otherwise (a true-colour image, a palette in another order, a colour drawn that the
// palette never had) nothing.
std::string palette_changed(const Picture& p, const FileEntries* file) {
  if (file == nullptr) return "";
  const PaletteUse use = palette_use(p, *file);
  if (use.changed.empty() || use.misplaced >= 0 || use.changed.back() > 15) return "";
  std::string differ;
  long count = 0;
  for (const long e : use.changed) {
    const std::array<std::uint8_t, 3>& c = file->palette[static_cast<std::size_t>(e)];
    if (++count <= 4) {
      const std::array<std::uint8_t, 3> now = entry_rgb(KZG_ACTIVE_PALLETE[e]);
      differ += (differ.empty() ? "" : ", ") + std::to_string(e) + " (" + std::to_string(c[0]) + "," +
                std::to_string(c[1]) + "," + std::to_string(c[2]) + " in the image, " +
                std::to_string(now[0]) + "," + std::to_string(now[1]) + "," + std::to_string(now[2]) +
                " in the set's)";
    }
  }
  return std::string(
             "; the palette changed since the image was saved: its own palette differs from the "
             "set's in entr") +
         (count == 1 ? "y " : "ies ") + differ + (count > 4 ? ", ..." : "") +
         "; build with --remap-palette to keep the image's entry numbers and give them the palette's "
         "new colours";
}

// The palette entries recoloured since the images were saved, as indexed images in the set's
// order show them (their used entries that changed colour), whose EGA code from set.ini's
// palette.ega is not the code of their new levels: one note each, the code being kept.
void notes_of_kept_codes(const UnpackedSet& unpacked, const std::string& dir,
                         std::vector<std::string>& notes) {
  std::array<std::string, 16> seen_in;
  std::array<std::array<std::uint8_t, 3>, 16> old{};
  for (const UnpackedObject& o : unpacked.objects) {
    if (!o.entries) continue;
    const PaletteUse use = palette_use(o.image, *o.entries);
    if (use.misplaced >= 0) continue;
    for (const long e : use.changed) {
      if (e > 15 || !seen_in[static_cast<std::size_t>(e)].empty()) continue;
      seen_in[static_cast<std::size_t>(e)] = joined(dir, o.image_name);
      old[static_cast<std::size_t>(e)] = o.entries->palette[static_cast<std::size_t>(e)];
    }
  }
  for (long e = 0; e < 16; ++e) {
    if (seen_in[static_cast<std::size_t>(e)].empty()) continue;
    const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[e];
    const std::array<std::uint8_t, 3> now = entry_rgb(entry);
    const long derived = whole(KZG_EGA_COLOR(now[0], now[1], now[2]));
    if (derived == entry.EGA_VALUE) continue;
    notes.push_back(joined(dir, "set.ini") + ": palette entry " + std::to_string(e) +
                    " was recoloured from (" + rgb_words(old[static_cast<std::size_t>(e)]) + "), as " +
                    seen_in[static_cast<std::size_t>(e)] + " has it, to (" + rgb_words(now) +
                    ") and keeps EGA code " + std::to_string(entry.EGA_VALUE) +
                    " from palette.ega, where its new colour gives " + std::to_string(derived) +
                    "; change palette.ega to give it another");
  }
}

// Every pixel of the picture must be the key colour or match a palette entry's levels exactly,
// as the encoder matches them; the encoder would write any other colour as 0. With NEAREST, a
// pixel of any other colour takes the colour of its nearest entry instead; returns how many did.
// FILE, the entry numbers of an indexed image, lets the refusal say that the palette changed.
long check_colours(Picture& p, const std::string& name, bool nearest, const FileEntries* file) {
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
      if (nearest) {
        const KZG_PALLETE_ENTRY& entry = KZG_ACTIVE_PALLETE[nearest_entry(c)];
        std::uint8_t* moved = &p.rgb[static_cast<std::size_t>(3 * (y * p.width + x))];
        moved[0] = static_cast<std::uint8_t>(4 * entry.VGA_RED);
        moved[1] = static_cast<std::uint8_t>(4 * entry.VGA_GREEN);
        moved[2] = static_cast<std::uint8_t>(4 * entry.VGA_BLUE);
        ++stray_count;
        continue;
      }
      if (++stray_count <= 4) {
        strays.push_back(at + " is (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
                         std::to_string(c[2]) + ")");
      }
    }
  }
  if (nearest) return stray_count;
  if (stray_count > 0) {
    std::string list;
    for (std::size_t i = 0; i < strays.size(); ++i) list += (i == 0 ? "" : ", ") + strays[i];
    throw LimitError(name + ": " + std::to_string(stray_count) + " pixel" +
                     (stray_count == 1 ? " has a colour" : "s have colours") +
                     " in no palette entry: " + list + (stray_count > 4 ? ", ..." : "") +
                     "; use the palette's colours or the key colour (255, 0, 255)" +
                     palette_changed(p, file));
  }
  return 0;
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

// The active palette from the palette image's first 16 pixels of the top row, with the EGA codes
// of set.ini's palette.ega when it has them.
void take_palette(const UnpackedSet& unpacked, const std::string& dir) {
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
}

// The set file before its objects: every object record blank, the terrain records, the palette.
void write_set_start(float S, const UnpackedSet& unpacked) {
  for (long i = 0; i < kSetObjects; ++i) KZR_PUT_OBJECT(S, static_cast<float>(i), KZR_OBJECT_DATA{});
  for (long i = 0; i < kSetTerrains; ++i) {
    KZR_PUT_TERRAIN(S, static_cast<float>(i), unpacked.terrain[static_cast<std::size_t>(i)]);
  }
  KZR_SAVE_PALLETE(S);
}

// The object's record from its set.ini fields (defaults for the ones it leaves out), its start and
// preview frames checked against its frame count.
KZR_OBJECT_DATA record_of_fields(const UnpackedObject& o, const std::string& ini) {
  KZR_OBJECT_DATA r{};
  KZR_SET_DEFAULTS(r);
  for (const ObjectField* f : keyed_object_fields()) {
    if (!f->without_image_only) set_field(r, *f, field_value(o.fields, *f));
  }
  const long frames = r.END_ANIMATION_FRAME_INDEX;
  check_frame_number(r.START_ANIMATION_FRAME_INDEX, frames, object_key(o.index, "start_frame"), ini);
  check_frame_number(o.preview_frame, frames, object_key(o.index, "preview_frame"), ini);
  return r;
}

// An object without an image takes its size from set.ini, and its frames hold no pixels.
void place_without_image(KZR_OBJECT_DATA& r, const UnpackedObject& o, long& position,
                         const std::string& where) {
  r.WIDTH = o.fields.WIDTH;
  r.HEIGHT = o.fields.HEIGHT;
  if (has_pixels(r)) {
    throw LimitError(where + " has no image, yet its " + std::to_string(r.END_ANIMATION_FRAME_INDEX) +
                     " frames of " + std::to_string(r.WIDTH) + " x " + std::to_string(r.HEIGHT) +
                     " pixels would hold pixels; name one with " + object_key(o.index, "image"));
  }
  place(r, position, o.preview_frame, where);
}

// The height of each of the FRAMES frames stacked in the object's image P, which must divide into
// frames of at most 255 x 255 pixels, a multiple of 8 each, and agree with set.ini's frame height.
long frame_height_of(const UnpackedObject& o, const Picture& p, long frames, const std::string& image_name,
                     const std::string& ini, const std::string& where) {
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
                     " pixels high, which is not a multiple of the frame count " + std::to_string(frames) +
                     " (" + object_key(o.index, "frames") + " in " + ini + ")");
  }
  const long height = p.height / frames;
  if (height > 255) {
    throw LimitError(image_name + ": frames of " + std::to_string(height) +
                     " rows; a frame is at most 255 pixels high (HEIGHT is an 8-bit field)");
  }
  if (p.width * height % 8 != 0) {
    throw LimitError(image_name + ": frames of " + std::to_string(p.width) + " x " + std::to_string(height) +
                     " = " + std::to_string(p.width * height) +
                     " pixels; a frame's pixel count must be a multiple of 8, or its planes "
                     "would end inside a byte");
  }
  return height;
}

// The image's colours made the palette's: its entries remapped with --remap-palette, its other
// colours moved to the nearest entry with --nearest (with a note) or refused.
void match_palette(Picture& p, const UnpackedObject& o, const std::string& image_name,
                   const BuildOptions& options, std::vector<std::string>& notes) {
  const FileEntries* entries = o.entries ? &*o.entries : nullptr;
  if (options.remap_palette && entries != nullptr) {
    remap_entries(p, *entries, image_name);
    entries = nullptr;  // every pixel now has a palette entry's colour
  }
  if (const long moved = check_colours(p, image_name, options.nearest, entries); moved > 0) {
    notes.push_back(image_name + ": " + std::to_string(moved) + " pixel" + (moved == 1 ? "" : "s") +
                    " of a colour in no palette entry took the nearest entry's colour");
  }
}

// Each frame cut from the stacked image K and written into the image data D from BASE, as its
// colour planes, then its mask.
void write_frames(float K, float D, long base, long frames, long width, long height, const KZR_OBJECT_DATA& r,
                  const std::string& where) {
  for (long f = 0; f < frames; ++f) {
    const float frame = KZC_SECT_IMAGE(K, 0, static_cast<float>(f * height), static_cast<float>(width),
                                       static_cast<float>(height));
    if (frame == -1) throw LimitError(where + ": " + kEveryImageHandleInUse);
    const ImageLease frame_lease{frame};
    const float at = static_cast<float>(base + f * r.ANIMATION_FRAME_DATA_SIZE);
    const float mask_at = KZG_ENCODE_IMAGE(frame, D, at, kObjectPlanes, 0);
    KZG_ENCODE_IMAGE(frame, D, mask_at, 1, 1);
  }
}

// An object with an image takes its size from the image, and its frames are encoded into the
// image data D.
void place_with_image(KZR_OBJECT_DATA& r, const UnpackedObject& o, float D, long& position,
                      const BuildOptions& options, const std::string& dir, const std::string& ini,
                      const std::string& where, std::vector<std::string>& notes) {
  const std::string image_name = joined(dir, o.image_name);
  Picture p = o.image;
  const long frames = r.END_ANIMATION_FRAME_INDEX;
  const long height = frame_height_of(o, p, frames, image_name, ini, where);
  match_palette(p, o, image_name, options, notes);
  const float K = image_of(p, image_name);
  const ImageLease lease{K};
  KZR_SET_OBJ_VALUES_FROM_IMAGE(K, r);
  const long base = position;
  place(r, position, o.preview_frame, where);
  write_frames(K, D, base, frames, p.width, height, r, where);
}

}  // namespace

BuiltSet build_set(const UnpackedSet& unpacked, const std::string& dir, const BuildOptions& options) {
  take_palette(unpacked, dir);
  std::vector<std::string> notes = unpacked.notes;
  if (unpacked.ega) notes_of_kept_codes(unpacked, dir, notes);

  const float S = new_file("graphic set");
  const kz::FileLease set_lease{S};
  const float D = new_file("image data");
  const kz::FileLease data_lease{D};
  write_set_start(S, unpacked);

  const std::string ini = joined(dir, "set.ini");
  long position = 0;
  long previous = -1;
  for (const UnpackedObject& o : unpacked.objects) {
    const std::string where = ini + ": object " + two_digits(o.index);
    if (o.index <= previous || o.index >= kSetObjects) {
      throw LimitError(where + ": objects are numbered 00 to 15, each once, in order");
    }
    previous = o.index;
    KZR_OBJECT_DATA r = record_of_fields(o, ini);
    if (o.image_name.empty()) {
      place_without_image(r, o, position, where);
    } else {
      place_with_image(r, o, D, position, options, dir, ini, where, notes);
    }
    KZR_PUT_OBJECT(S, static_cast<float>(o.index), r);
  }
  return {bytes_of(S), bytes_of(D), notes};
}

BuiltSet build_files(const SetNames& names, const BuildOptions& options) {
  if (platform::same_file(names.set, names.data)) {
    throw LimitError(quoted(names.set) + " and " + quoted(names.data) +
                     " name the same file; SET and DATA must be two files");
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
  BuiltSet built = build_set(unpacked, names.dir, options);
  Staging staging(SaveRules{});
  save_bytes(built.data, staging.stage(names.data));
  save_bytes(built.set, staging.stage(names.set));
  staging.commit();
  return built;
}

}  // namespace kz
