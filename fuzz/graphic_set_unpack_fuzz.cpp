// Any pair of byte strings read as a graphic-set file and its image data unpacks or is refused
// with kz::LimitError, and nothing else; a set that unpacks without a warning builds into bytes
// that unpack, again without a warning, into the same images and settings.
//
// Input: 2 bytes, the graphic-set file's length n (high byte first); the next n bytes (fewer when
// the input ends), the graphic-set file; the rest, the image data. Inputs whose parts are larger
// than a virtual file are skipped.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/graphic_set.h"

namespace {

using kz::fuzz::check;

bool same_objects(const kz::UnpackedSet& a, const kz::UnpackedSet& b) {
  if (a.objects.size() != b.objects.size()) return false;
  for (std::size_t i = 0; i < a.objects.size(); ++i) {
    const kz::UnpackedObject& x = a.objects[i];
    const kz::UnpackedObject& y = b.objects[i];
    if (x.index != y.index || !(x.fields == y.fields) || x.preview_frame != y.preview_frame ||
        x.image_name != y.image_name || !(x.image == y.image)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const std::size_t stated = in.u16();  // read before the rest is measured
  const std::size_t set_length = std::min(stated, in.rest_size());
  const kz::ByteArray set(std::vector<std::uint8_t>(in.rest(), in.rest() + set_length));
  const std::uint8_t* data_start = in.rest() + set_length;
  const kz::ByteArray image_data(
      std::vector<std::uint8_t>(data_start, data_start + (in.rest_size() - set_length)));
  if (set.size() > KZC_SLOT_CAPACITY || image_data.size() > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();

  const kz::SetNames names{"fuzz.set", "fuzz.dat", "dir"};
  std::vector<std::string> warnings;
  kz::UnpackedSet unpacked;
  try {
    unpacked = kz::unpack_set(set, image_data, names, kz::ImageFormat::png, warnings);
  } catch (const kz::LimitError&) {
    return 0;
  }
  if (!warnings.empty()) return 0;

  const kz::BuiltSet built = kz::build_set(unpacked, names.dir);
  check(built.set == set && built.data == image_data, "a set without warnings builds back exactly");
  std::vector<std::string> again_warnings;
  const kz::UnpackedSet again =
      kz::unpack_set(built.set, built.data, names, kz::ImageFormat::png, again_warnings);
  check(again_warnings.empty(), "a built set unpacks without a warning");
  check(again.palette == unpacked.palette && again.ega == unpacked.ega && again.terrain == unpacked.terrain &&
            same_objects(again, unpacked),
        "a built set unpacks into the same images and settings");
  return 0;
}
