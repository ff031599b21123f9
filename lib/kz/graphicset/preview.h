// kz/graphicset/preview.h: pictures of a graphic set for people to look at, written into a folder:
//   objectNN.gif  object NN's frames in order as an animated GIF (kz/core/gif_files.h), repeated
//                 for ever, DELAY between frames; its colour table is that of the unpacked images,
//                 the set's 16 palette colours and then the key colour as entry 16, transparent
//   sheet.png     the contact sheet: every object that has frames, one row each in object order,
//                 its frames left to right; a border of 2 pixels of dark grey (#404040) around and
//                 between the frames; a transparent pixel shows a checkerboard of squares of 2 x 2
//                 pixels, light (#cccccc) where the frame's own column / 2 + row / 2 is even, dark
//                 (#999999) where it is odd, counted from each frame's top-left pixel; an indexed
//                 PNG of 8 bits (kz/core/image_formats.h), the set's 16 colours first
// Both are scaled SCALE times, each pixel a SCALE x SCALE square, without smoothing (the sheet's
// border and checkerboard squares too). The objects and their frames are those unpack_set decodes:
// object NN's image holds END_ANIMATION_FRAME_INDEX frames stacked top to bottom.
//
// Limits, refused with kz::LimitError naming the value and the limit before anything is written:
// SCALE 1 to 16; DELAY (milliseconds) 10 to 655,350 and a multiple of 10, as a GIF counts
// hundredths of a second; a sheet at most 8,192 pixels wide and high (a smaller SCALE fits); a set
// with no object that has frames (nothing to show).
#pragma once
#include <string>
#include <vector>

#include "kz/core/gif_files.h"
#include "kz/core/image_formats.h"
#include "kz/core/table.h"
#include "kz/graphicset/graphic_set.h"

namespace kz {

inline constexpr long kPreviewScaleLimit = 16;
inline constexpr long kPreviewDelayLimit = 655350;  // milliseconds: a GIF's 65,535 hundredths
inline constexpr long kPreviewSheetLimit = 8192;

struct PreviewOptions {
  long scale = 4;
  long delay = 100;  // milliseconds between frames
};

// Refuses a SCALE or DELAY outside the limits above, naming the option (--scale, --delay).
void check_preview_options(const PreviewOptions& options);

// Object OBJECT of SET as an animation: its frames scaled, entries of the set's palette and the key
// colour (the transparent entry 16), the delay in hundredths of a second.
Animation object_animation(const UnpackedSet& set, const UnpackedObject& object,
                           const PreviewOptions& options);

// The contact sheet of SET, scaled SCALE times (not checked against the limits here).
IndexedPicture contact_sheet(const UnpackedSet& set, long scale);

struct PreviewFile {
  std::string name;  // inside the folder
  ByteArray bytes;
};

// The preview's files of SET: objectNN.gif for each object that has frames, in object order (none
// when the library has no GIF writer, kz::gif_supported()), then sheet.png. Refused as above.
std::vector<PreviewFile> preview_files(const UnpackedSet& set, const PreviewOptions& options);

// An unpacked folder as a preview shows it: read and built as gsettool build does (read_unpacked,
// then build_set with OPTIONS, refused as they refuse), then decoded again (unpack_set), so that
// the preview shows the set that building DIR gives. The build's lines for images whose pixels
// moved (BuiltSet::moved) go to MOVED when it is given.
UnpackedSet built_folder(const std::string& dir, const BuildOptions& options = {},
                         std::vector<std::string>* moved = nullptr);

// Writes FILES into DIR as write_unpacked writes a set: DIR made when missing (and removed again
// when the run fails), held locked (kz::FolderLock) from the first look at the names to the last
// rename; without REPLACE, a name already taken throws OutputExists and nothing is written; a
// folder at a name is refused; a symbolic link at a name is replaced itself, never followed; every
// file is written beside its target before the first is moved over it (kz::SaveTogether).
void write_preview(const std::vector<PreviewFile>& files, const std::string& dir, bool replace);

}  // namespace kz
