// kz/core/gif_files.h: animated GIF files, written for people to look at (previews), through
// giflib when the library was built with it (Debian's libgif-dev); without it the library builds
// all the same and the writer refuses. GIF files are not read: the GIF row of the format table
// (kz/core/image_formats.h) names such a file in a reader's refusal.
//
// A written file, in order: "GIF89a"; the screen, the animation's size, with a global colour table
// of its colours, padded with black to a power of 2; the NETSCAPE2.0 application extension, which
// repeats the frames for ever; then for each frame a graphic control extension (its delay, the
// transparent entry, and disposal "restore to background", so that a transparent pixel never shows
// the frame before) and the frame as one image of the whole screen, LZW-compressed. Nothing else
// is written, so the same animation always gives the same bytes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kz/core/table.h"

namespace kz {

inline constexpr long kGifSideLimit = 65535;   // a GIF's width and height are 16-bit fields
inline constexpr long kGifDelayLimit = 65535;  // in hundredths of a second, a 16-bit field

struct Animation {
  long width = 0;
  long height = 0;
  std::vector<std::array<std::uint8_t, 3>> palette;  // 1 to 256 colours
  long transparent = -1;                             // the entry that is transparent, or -1
  long delay = 0;                                    // between frames, in hundredths of a second
  std::vector<std::vector<std::uint8_t>> frames;     // entries, rows top first
};

// True when the library was built with giflib.
bool gif_supported();

// The bytes of the animation as a GIF file. Refused with kz::LimitError naming NAME: the library
// built without giflib ("GIF files were not built in"), no frame, a size of no pixels or beyond
// 65,535, a palette of no colours or more than 256, a frame of another pixel count or with an
// entry beyond the palette, a transparent entry beyond it, a delay beyond 0..65,535, and any
// error giflib reports (its reason given).
ByteArray animated_gif_bytes(const Animation& animation, const std::string& name);

}  // namespace kz
