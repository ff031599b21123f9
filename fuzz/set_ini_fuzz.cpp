// Any byte string read as a graphic set's set.ini gives the set's names, fields and terrain
// records or is refused with kz::LimitError naming set.ini, and nothing else; the set.ini written
// for what was read reads again to the same names, fields and records.
//
// The input is the set.ini text, read and written in memory; no image is read. Inputs larger than
// a virtual file are skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/settings.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/graphic_set.h"

namespace {

using kz::fuzz::check;

// The objects of A, read, are those of B, read again from what was written for A.
bool same_objects(const kz::UnpackedSet& a, const kz::UnpackedSet& b) {
  if (a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const kz::UnpackedObject& x = a.objects[i];
    const kz::UnpackedObject& y = b.objects[i];
    // A frame height left out is written as the image's height over the frames, and no image
    // is read here: only a given one comes back, and only for an object with frames (of 0 frames
    // there is no height to write, and a build refuses the object).
    const bool given_height = x.frame_height && x.fields.END_ANIMATION_FRAME_INDEX > 0;
    if (x.index != y.index || !(x.fields == y.fields) || x.preview_frame != y.preview_frame ||
        x.image_name != y.image_name || (given_height && x.frame_height != y.frame_height)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();
  const kz::ByteArray text(std::vector<std::uint8_t>(data, data + size));

  kz::UnpackedSet read;
  try {
    read = kz::read_set_ini(text, "dir/set.ini");
  } catch (const kz::LimitError& e) {
    check(std::string(e.what()).find("dir/set.ini") != std::string::npos, "a refusal names set.ini");
    check(KZC_FREEINI() == 0 && KZC_FREEFILE() == 0, "a refusal takes no handle and no slot");
    return 0;
  }
  check(KZC_FREEINI() == 0 && KZC_FREEFILE() == 0, "reading gives its handle back, takes no slot");
  check(!read.palette_name.empty(), "a set read names its palette's image");
  for (std::size_t i = 0; i < read.objects.size(); ++i) {
    check(read.objects[i].index >= 0 && read.objects[i].index < kz::kSetObjects &&
              (i == 0 || read.objects[i - 1].index < read.objects[i].index),
          "objects come once each, in object order");
  }

  const kz::ByteArray written = kz::set_ini_bytes(read, "dir/set.ini");
  const kz::UnpackedSet again = kz::read_set_ini(written, "dir/set.ini");
  check(again.palette_name == read.palette_name && again.ega == read.ega && again.terrain == read.terrain &&
            same_objects(read, again),
        "the set.ini written for a set reads again to the same set");
  return 0;
}
