/*
 * Turns an unpacked graphic set into pictures to look at: an animation for each object with
 * frames, where GIF writing is available, and one sheet showing them all. preview_files checks the
 * options, has object_animation and contact_sheet enlarge the frames by repeating palette entries,
 * and encodes the results in memory. write_preview then puts those bytes into a folder as one
 * group, so a refused set or option is reported before that step. built_folder supplies the set as
 * a build would leave it. Objects are picked through frame_count throughout, which keeps the
 * pictures and the sheet's layout in step.
 */
#include "kz/graphicset/preview.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kz/core/image_formats.h"
#include "kz/core/platform.h"
#include "kz/core/virtual_files.h"
#include "kz/graphicset/set_parts.h"

namespace kz {

using set_parts::joined;
using set_parts::palette_colours;
using set_parts::two_digits;

namespace {

using Colour = std::array<std::uint8_t, 3>;

constexpr Colour kBorder = {0x40, 0x40, 0x40};
constexpr Colour kLight = {0xcc, 0xcc, 0xcc};
constexpr Colour kDark = {0x99, 0x99, 0x99};
constexpr long kBorderPixels = 2;  // before scaling
constexpr long kSquarePixels = 2;  // a checkerboard square's side, before scaling

// Gives 0 for an object without pixels whatever its record says, so callers skip it with one test
// and may divide the image height by any result of 1 or more.
long frame_count(const UnpackedObject& o) {
  if (o.image_name.empty() || o.image.width < 1 || o.image.height < 1) return 0;
  return o.fields.END_ANIMATION_FRAME_INDEX;
}

// An object's image as entries of the set's colours, the key colour the last entry.
IndexedPicture entries_of(const UnpackedSet& set, const UnpackedObject& o) {
  return indexed_picture(o.image, palette_colours(set.palette), o.image_name);
}

}  // namespace

void check_preview_options(const PreviewOptions& options) {
  if (options.scale < 1 || options.scale > kPreviewScaleLimit) {
    throw LimitError("--scale " + std::to_string(options.scale) + ": a preview is scaled 1 to " +
                     std::to_string(kPreviewScaleLimit) + " times");
  }
  // The remainder test keeps the later division by 10 exact: 105 ms would otherwise become 10
  // hundredths and lose 5 ms.
  if (options.delay < 10 || options.delay > kPreviewDelayLimit || options.delay % 10 != 0) {
    throw LimitError("--delay " + std::to_string(options.delay) +
                     ": a GIF's delay is 10 to 655350 milliseconds, a multiple of 10 (it counts hundredths "
                     "of a second)");
  }
}

Animation object_animation(const UnpackedSet& set, const UnpackedObject& o, const PreviewOptions& options) {
  const IndexedPicture image = entries_of(set, o);
  const long frames = frame_count(o);
  const long s = options.scale;
  Animation a;
  a.palette = image.palette;
  a.transparent = image.transparent;
  a.delay = options.delay / 10;
  // Leaves before the division by frames; the result then carries colours and delay but no
  // pictures.
  if (frames < 1) return a;
  const long frame_height = image.height / frames;
  a.width = image.width * s;
  a.height = frame_height * s;
  // Each output pixel takes the entry of the frame pixel it lies in.
  for (long f = 0; f < frames; ++f) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(a.width * a.height));
    for (long y = 0; y < a.height; ++y) {
      // Dividing by the scale finds the source row: at scale 4 with frames 16 rows high, output
      // row 9 of frame 1 reads image row 16 + 2 = 18.
      const long source_row = f * frame_height + y / s;
      for (long x = 0; x < a.width; ++x) {
        frame[static_cast<std::size_t>(y * a.width + x)] =
            image.entries[static_cast<std::size_t>(source_row * image.width + x / s)];
      }
    }
    a.frames.push_back(std::move(frame));
  }
  return a;
}

// Runs over the objects twice, first to measure the sheet and then to paint it. Both passes must
// skip the same objects and compute the same row heights, or pixels would land outside the
// measured area.
IndexedPicture contact_sheet(const UnpackedSet& set, long scale) {
  const long s = scale;
  const long border = kBorderPixels * s;
  IndexedPicture sheet;
  sheet.palette = palette_colours(set.palette);
  // The extra colours go behind the set's own, so entries copied from the images keep their
  // numbers. The size is taken before the insertion: after 17 colours, light is 17, dark 18 and
  // the background 19.
  const auto light = static_cast<std::uint8_t>(sheet.palette.size());
  const auto dark = static_cast<std::uint8_t>(light + 1);
  const auto background = static_cast<std::uint8_t>(light + 2);
  sheet.palette.insert(sheet.palette.end(), {kLight, kDark, kBorder});
  // The size: the widest row, and the rows one under another, each with the border around.
  sheet.width = border;
  sheet.height = border;
  for (const UnpackedObject& o : set.objects) {
    const long frames = frame_count(o);
    if (frames < 1) continue;
    // Each frame brings the border on its right, the first term being the left edge: three frames
    // 16 pixels wide at scale 4 need 8 + 3 * (64 + 8) = 224 pixels.
    sheet.width = std::max(sheet.width, border + frames * (o.image.width * s + border));
    sheet.height += o.image.height / frames * s + border;
  }
  // Tested before the pixel array is allocated, since its size grows with the square of the scale.
  if (sheet.width > kPreviewSheetLimit || sheet.height > kPreviewSheetLimit) {
    throw LimitError("sheet.png would be " + image_size_text(sheet.width, sheet.height) +
                     " pixels at --scale " + std::to_string(s) + "; a sheet holds at most " +
                     image_size_text(kPreviewSheetLimit, kPreviewSheetLimit) + " (a smaller --scale fits)");
  }
  // Filling everything with the background draws the borders, and also the space to the right of
  // rows shorter than the widest.
  sheet.entries.assign(static_cast<std::size_t>(sheet.width * sheet.height), background);
  long top = border;
  for (const UnpackedObject& o : set.objects) {
    const long frames = frame_count(o);
    if (frames < 1) continue;
    const IndexedPicture image = entries_of(set, o);
    const long frame_height = image.height / frames;
    for (long f = 0; f < frames; ++f) {
      const long left = border + f * (image.width * s + border);
      for (long y = 0; y < frame_height * s; ++y) {
        for (long x = 0; x < image.width * s; ++x) {
          const long fx = x / s;
          const long fy = y / s;
          std::uint8_t entry =
              image.entries[static_cast<std::size_t>((f * frame_height + fy) * image.width + fx)];
          if (entry == image.transparent) {
            // Uses frame coordinates from before scaling, so the squares grow with the picture: at
            // fx 2, fy 0 the sum is 1, which gives dark.
            entry = (fx / kSquarePixels + fy / kSquarePixels) % 2 == 0 ? light : dark;
          }
          sheet.entries[static_cast<std::size_t>((top + y) * sheet.width + left + x)] = entry;
        }
      }
    }
    top += frame_height * s + border;
  }
  return sheet;
}

std::vector<PreviewFile> preview_files(const UnpackedSet& set, const PreviewOptions& options) {
  check_preview_options(options);
  // Without this test a set with no frames would still yield a sheet, a single square of border
  // colour.
  if (std::none_of(set.objects.begin(), set.objects.end(),
                   [](const UnpackedObject& o) { return frame_count(o) > 0; })) {
    throw LimitError("the set has no object with frames; a preview has nothing to show");
  }
  std::vector<PreviewFile> files;
  if (gif_supported()) {
    const std::string_view extension = image_format(ImageFormat::gif).extension;
    for (const UnpackedObject& o : set.objects) {
      if (frame_count(o) < 1) continue;
      const std::string name = "object" + two_digits(o.index) + std::string(extension);
      files.push_back({name, animated_gif_bytes(object_animation(set, o, options), name)});
    }
  }
  const ImageFormatRow& sheet_format = image_format(ImageFormat::png);
  const std::string sheet = "sheet" + std::string(sheet_format.extension);
  files.push_back({sheet, sheet_format.indexed(contact_sheet(set, options.scale), sheet, kPreviewSheetLimit,
                                               kPreviewSheetLimit)});
  return files;
}

UnpackedSet built_folder(const std::string& dir, const BuildOptions& options,
                         std::vector<std::string>* moved) {
  // Building first applies the options and every refusal of a build, so a folder that cannot be
  // built gives no preview.
  const BuiltSet built = build_set(read_unpacked(dir), dir, options);
  if (moved != nullptr) *moved = built.moved;
  std::vector<std::string> warnings;
  const std::string ini = joined(dir, "set.ini");
  // The built bytes exist only in memory, so set.ini stands in for both file names in messages.
  // The warnings are dropped on return.
  return unpack_set(built.set, built.data, {ini, ini, dir}, ImageFormat::png, warnings);
}

void write_preview(const std::vector<PreviewFile>& files, const std::string& dir, bool replace) {
  std::vector<std::string> names;
  std::vector<std::string> paths;
  for (const PreviewFile& f : files) {
    names.push_back(f.name);
    paths.push_back(joined(dir, f.name));
  }
  // The rules handed to the callback go to the group save; names and paths were filled in the
  // order of files, so one index serves both.
  set_parts::write_into_folder(dir, names, replace, [&](const SaveRules& rules) {
    SaveTogether together(rules);
    for (std::size_t i = 0; i < files.size(); ++i) {
      together.stage(paths[i], files[i].bytes.data(), files[i].bytes.size());
    }
    // Comes after the loop so that no target is replaced until every file has been staged.
    together.commit();
  });
}

}  // namespace kz
