// kz/graphicset/set_parts.h: what the graphic-set routines share among their files (not for use
// outside them): the leases of the shared tables' slots, names, where an object's frames lie, and
// the staged saving of the files a run writes.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kz/core/image_formats.h"
#include "kz/core/images.h"
#include "kz/core/platform.h"
#include "kz/core/settings.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"
#include "kz/graphicset/records.h"

namespace kz::set_parts {

inline constexpr long kLargestPosition = 65535;  // DATA positions are 16-bit fields
inline constexpr long kObjectPlanes = 4;

// --- Slots of the shared tables, given back however the work on them ends -----------------------

struct ImageLease {
  float INUM;
  ~ImageLease() { KZC_CLOSE_IMAGE(INUM); }
};

struct SettingsLease {
  float INUM;
  ~SettingsLease() { KZC_CLOSE_INI(INUM); }
};

// A new virtual file; every one in use: kz::LimitError naming NAME.
float new_file(const std::string& name);
// A new virtual file holding BYTES; more than a virtual file holds: kz::LimitError naming NAME.
float file_holding(const ByteArray& bytes, const std::string& name);
ByteArray bytes_of(float k);

// --- Names ---------------------------------------------------------------------------------------

// NAME inside DIR (NAME itself when DIR is empty or NAME starts with "/").
std::string joined(const std::string& dir, const std::string& name);
std::string two_digits(long n);
// "objectNN.FIELD".
std::string object_key(long index, const std::string& field);
// "(r, g, b)" of an entry's levels.
std::string levels_text(const KZG_PALLETE_ENTRY& e);
// The set's 16 colours: the first pixels of the palette image's top row.
std::vector<std::array<std::uint8_t, 3>> palette_colours(const Picture& palette);

// --- Where an object's frames lie in DATA -----------------------------------------------------

// The frame size that KZR_SET_OBJ_DERIV_VALUES gives a record of this width and height.
long derived_frame_size(const KZR_OBJECT_DATA& r);

struct Extent {
  long index;
  long start;
  long end;  // one past the last byte the decoder reads
};

bool has_pixels(const KZR_OBJECT_DATA& r);
// The bytes the decoder reads for the object's frames: for each frame, its colour planes from
// the frame's start and, when MASK_OFFSET_FROM_IMAGE is above 0, its mask plane from there.
Extent extent_of(long index, const KZR_OBJECT_DATA& r);

// --- Files -----------------------------------------------------------------------------------------

// The files of one run, each saved to a new file beside its target and moved over it together
// once all are written (kz::SaveTogether); a run that fails, or a signal that ends the program,
// removes the new files.
class Staging {
 public:
  explicit Staging(const SaveRules& rules) : together_(rules) {}
  // Checks TARGET as a name to write; returns it.
  const std::string& stage(const std::string& target) {
    if (target.size() > static_cast<std::size_t>(KZC_NAME_WIDTH)) {
      throw LimitError(quoted(target) + ": " +
                       name_too_long(target.size(), static_cast<std::size_t>(KZC_NAME_WIDTH)));
    }
    if (!target.empty() && target.back() == ' ') {
      throw LimitError(quoted(target) + ": " + kNameEndsInSpace);
    }
    return target;
  }
  void commit() { together_.commit(); }

 private:
  SaveTogether together_;
};

// Writes a run's files into DIR: makes DIR (and the folders above it) when missing and holds its
// lock; checks each of NAMES as kz::platform::name_in_folder does and refuses a folder at one,
// and without REPLACE a name already taken (kz::OutputExists), before WRITE runs with the rules
// its saves follow (a link at a name replaced, never followed; without REPLACE each file made
// exclusively); a run that fails removes the folders it made.
void write_into_folder(const std::string& dir, const std::vector<std::string>& names, bool replace,
                       const std::function<void(const SaveRules& rules)>& write);

void save_bytes(const ByteArray& bytes, const std::string& name);
void save_picture(const Picture& p, const std::string& name);
// Saves the picture under NAME, a temporary name, as an indexed image of COLOURS and the key
// colour: PNG or 8-bit bitmap as SHOWN, the file it becomes, ends.
void save_indexed(const Picture& p, const std::vector<std::array<std::uint8_t, 3>>& colours,
                  const std::string& name, const std::string& shown);
Picture load_picture(const std::string& name);
// The image file's pixels and, when it is indexed, its entry numbers (kz::read_image_file).
ImageFileContents load_image_contents(const std::string& name);
// Refuses an input that is not there (kz::no_such_file), that the system will not look at (its
// reason), or that is a folder (kz::not_regular_file), before the virtual file table would.
void check_input(const std::string& path);

}  // namespace kz::set_parts
