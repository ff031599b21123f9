// kz/graphic_set_files.h: a graphic set as a value: the bytes of its two files (SET, the records
// and the palette block; DATA, the planar frames) and what they hold decoded: the palette, the 16
// objects with their fields and their frames as RGBA pictures and as palette entry numbers, and
// the 64 terrain records. Unpacking to a folder, building from one and saving write the bytes
// gsettool unpack and gsettool build write (kz/graphicset/graphic_set.h tells the folder's files).
//
// Errors: kz::FileError for a file that cannot be read or written; kz::Error naming the file (and
// the object, pixel or field) for content refused as gsettool refuses it; kz::IndexError for an
// object number outside 0..15 or a terrain number outside 0..63.
//
// Threads: every member takes kz::TablesLock while it uses the library's tables (it leaves the
// active palette as the set's, as the graphic-set routines do), so GraphicSet objects may be used
// from several threads at once; one object is as safe to share as a std::vector.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "kz/core/errors.h"
#include "kz/graphics/palette.h"
#include "kz/graphicset/graphic_set.h"
#include "kz/graphicset/records.h"

namespace kz {

// Entry number of a transparent pixel in SetObject::indices (the key colour's entry in the indexed
// images unpack writes).
inline constexpr std::uint8_t kTransparentEntry = 16;

// One object in use (its record not all 0).
struct SetObject {
  std::size_t index = 0;     // 0..15
  KZR_OBJECT_DATA record{};  // as the SET file holds it
  // The frames: frame_count frames of width x height pixels, none when the object has no pixels.
  std::size_t frame_count = 0;
  std::size_t width = 0;
  std::size_t height = 0;
  std::size_t preview_frame = 0;  // the frame PREVIEW_IMAGE_INDEX points at
  // frame_count x height x width pixels, frame by frame, rows top first: red, green, blue and alpha,
  // coloured from the palette as gsettool's images are; a transparent pixel is 255, 0, 255, 0.
  std::vector<std::uint8_t> rgba;
  // The same pixels as palette entry numbers 0..15, kTransparentEntry where transparent.
  std::vector<std::uint8_t> indices;
  // Its fields as set.ini names them (frames, start_frame, animation_flags, preview_frame,
  // trigger_left, trigger_top, trigger_width, trigger_height, trigger_effect, sound_effect,
  // unknown3, width, height), in that order, each as the record gives it.
  std::vector<std::pair<std::string, long>> settings() const;
};

// A terrain record in use (not all 0), with set.ini's five fields.
struct SetTerrain {
  std::size_t index = 0;  // 0..63
  KZR_TERRAIN_DATA record{};
};

struct UnpackOptions {
  ImageFormat format = ImageFormat::png;  // the images as PNG or as bitmap files
  bool truecolor = false;                 // RGB images instead of indexed ones
  bool replace = false;  // replace the files of the names unpack writes; without it, refuse them
};

class GraphicSet {
 public:
  // Reads SET_PATH and DATA_PATH (neither is created).
  static GraphicSet open(const std::string& set_path, const std::string& data_path);
  // The set whose files hold SET and DATA; the names are named in the errors.
  static GraphicSet from_bytes(std::span<const std::uint8_t> set, std::span<const std::uint8_t> data,
                               std::string set_name = "(SET in memory)",
                               std::string data_name = "(DATA in memory)");
  // Builds the set from FOLDER as gsettool build does (set.ini, the palette and the images),
  // writing nothing.
  static GraphicSet build(const std::string& folder, const BuildOptions& options = {});

  const std::string& set_name() const noexcept { return set_name_; }
  const std::string& data_name() const noexcept { return data_name_; }
  const std::vector<std::uint8_t>& set_bytes() const noexcept { return set_; }
  const std::vector<std::uint8_t>& data_bytes() const noexcept { return data_; }

  // The palette block's 16 entries, and their colours as the frames show them (8-bit red, green
  // and blue: 4 x each level, kept to 8 bits).
  const std::array<KZG_PALLETE_ENTRY, 16>& palette_entries() const noexcept { return palette_; }
  std::array<std::array<std::uint8_t, 3>, 16> palette() const;
  const std::array<std::optional<SetObject>, 16>& objects() const noexcept { return objects_; }
  const std::array<std::optional<SetTerrain>, 64>& terrain() const noexcept { return terrain_; }
  const SetObject* object(std::size_t i) const;  // null when unused; kz::IndexError above 15
  // What a build from the unpacked folder would change or refuse, as gsettool unpack warns.
  const std::vector<std::string>& warnings() const noexcept { return warnings_; }

  // Writes set.ini, the palette files and the images into FOLDER (made when missing), the files
  // gsettool unpack writes.
  void unpack(const std::string& folder, const UnpackOptions& options = {}) const;
  // Writes both files as gsettool build does: each into a new file beside it, then both renamed
  // over their targets; SET and DATA naming one file are refused before anything is written.
  void save(const std::string& set_path, const std::string& data_path) const;

 private:
  UnpackedSet unpacked(ImageFormat format, const std::string& dir) const;
  void decode();

  std::string set_name_;
  std::string data_name_;
  std::vector<std::uint8_t> set_;
  std::vector<std::uint8_t> data_;
  std::array<KZG_PALLETE_ENTRY, 16> palette_{};
  std::array<std::optional<SetObject>, 16> objects_;
  std::array<std::optional<SetTerrain>, 64> terrain_;
  std::vector<std::string> warnings_;
};

}  // namespace kz
