/*
 * Encodes an Animation as a GIF held in memory, using giflib. The animation is checked first, then
 * its palette becomes a global colour table, and write_frames sends the screen, the loop extension
 * and the frames through an encoder whose output on_write appends to a vector. Closing the encoder
 * adds the trailer, so the vector is complete only after that. Without KZ_HAVE_GIFLIB the same
 * checks run, and then every request is refused.
 */
#include "kz/core/gif_files.h"

#ifdef KZ_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <utility>

#include "kz/core/errors.h"
#include "kz/core/image_formats.h"
#include "kz/core/table.h"

namespace kz {

namespace {

// Throws at the first rule broken. The encoding code relies on these limits: it narrows the sides,
// delay and transparent entry to int and steps through each frame by width without testing again.
void check_animation(const Animation& a, const std::string& name) {
  auto refuse = [&](const std::string& what) { throw LimitError(quoted(name) + ": " + what); };
  if (a.frames.empty()) refuse("an animation of no frames; a GIF needs at least one");
  if (a.width < 1 || a.height < 1 || a.width > kGifSideLimit || a.height > kGifSideLimit) {
    refuse("an animation of " + image_size_text(a.width, a.height) + " pixels; a GIF holds 1 x 1 to " +
           image_size_text(kGifSideLimit, kGifSideLimit));
  }
  const long colours = static_cast<long>(a.palette.size());
  if (colours < 1 || colours > 256) {
    refuse("a palette of " + std::to_string(colours) + " colours; a GIF holds 1 to 256");
  }
  // A negative value passes, as it means no transparent entry. Entries count from 0, so with 4
  // colours entry 3 is accepted and entry 4 refused.
  if (a.transparent >= colours) {
    refuse("transparent entry " + std::to_string(a.transparent) + " is beyond the palette's " +
           std::to_string(colours) + " colours");
  }
  if (a.delay < 0 || a.delay > kGifDelayLimit) {
    refuse("a delay of " + std::to_string(a.delay) + " hundredths of a second; a GIF holds 0 to " +
           std::to_string(kGifDelayLimit));
  }
  for (std::size_t f = 0; f < a.frames.size(); ++f) {
    const std::vector<std::uint8_t>& frame = a.frames[f];
    if (frame.size() != static_cast<std::size_t>(a.width * a.height)) {
      refuse("frame " + std::to_string(f) + " has " + std::to_string(frame.size()) + " pixels, not " +
             std::to_string(a.width * a.height));
    }
    // Giflib could not catch this itself: 5 colours are padded to a table of 8, so entry 6 would
    // be written and show as black.
    for (const std::uint8_t entry : frame) {
      if (entry >= colours) {
        refuse("frame " + std::to_string(f) + " has entry " + std::to_string(entry) +
               ", beyond the palette's " + std::to_string(colours) + " colours");
      }
    }
  }
}

#ifdef KZ_HAVE_GIFLIB

// Giflib's output callback. UserData is the vector given to EGifOpen, and returning n reports that
// all the bytes were taken; another count would be treated as a failed write.
int on_write(GifFileType* gif, const GifByteType* data, int n) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + n);
  return n;
}

// Writes everything up to the trailer; giflib's error code, or 0.
int write_frames(GifFileType* gif, const Animation& a, ColorMapObject* colours) {
  // Extensions need version 89a, and the version is written together with the screen descriptor,
  // so it has to be set before that call.
  EGifSetGifVersion(gif, true);
  const int background = a.transparent >= 0 ? static_cast<int>(a.transparent) : 0;
  if (EGifPutScreenDesc(gif, static_cast<int>(a.width), static_cast<int>(a.height), 8, background, colours) ==
      GIF_ERROR) {
    return gif->Error;
  }
  // Loop for ever: NETSCAPE2.0, sub-block 1, a repeat count of 0.
  static const GifByteType kLoopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  static const GifByteType kLoopForever[] = {1, 0, 0};
  if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, static_cast<int>(sizeof kLoopName), kLoopName) == GIF_ERROR ||
      EGifPutExtensionBlock(gif, static_cast<int>(sizeof kLoopForever), kLoopForever) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif) == GIF_ERROR) {
    return gif->Error;
  }
  // Delay and transparency belong to the whole animation, so the extension is encoded once here
  // and its bytes are repeated for each frame.
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(a.delay);
  control.TransparentColor = a.transparent >= 0 ? static_cast<int>(a.transparent) : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t extension_bytes = EGifGCBToExtension(&control, extension);
  // EGifPutLine takes a writable line while the frames are const, so each row is copied into this
  // buffer first.
  std::vector<GifPixelType> row(static_cast<std::size_t>(a.width));
  for (const std::vector<std::uint8_t>& frame : a.frames) {
    // A graphic control extension applies only to the image after it, hence one before each image
    // descriptor. The null colour map makes the frame use the global table.
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extension_bytes), extension) ==
            GIF_ERROR ||
        EGifPutImageDesc(gif, 0, 0, static_cast<int>(a.width), static_cast<int>(a.height), false, nullptr) ==
            GIF_ERROR) {
      return gif->Error;
    }
    // With a width of 4, row 1 is entries 4 to 7; the checked frame size keeps the last row inside
    // the frame.
    for (long y = 0; y < a.height; ++y) {
      const auto first = frame.begin() + y * a.width;
      row.assign(first, first + a.width);
      if (EGifPutLine(gif, row.data(), static_cast<int>(a.width)) == GIF_ERROR) return gif->Error;
    }
  }
  return 0;
}

#endif

}  // namespace

#ifdef KZ_HAVE_GIFLIB

bool gif_supported() { return true; }

ByteArray animated_gif_bytes(const Animation& a, const std::string& name) {
  check_animation(a, name);
  // The colour table's size is a power of 2, at least 2; the entries past the palette are black.
  int table = 2;
  while (table < static_cast<int>(a.palette.size())) table *= 2;
  std::vector<GifColorType> entries(static_cast<std::size_t>(table), GifColorType{0, 0, 0});
  for (std::size_t e = 0; e < a.palette.size(); ++e) {
    entries[e] = GifColorType{a.palette[e][0], a.palette[e][1], a.palette[e][2]};
  }
  // GifMakeMapObject accepts only a power of 2 as the count, which the doubling above ensures: 1
  // colour gives 2, 5 give 8, 256 stay 256.
  ColorMapObject* colours = GifMakeMapObject(table, entries.data());
  if (colours == nullptr) throw LimitError(quoted(name) + ": giflib could not start");
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, on_write, &error);
  if (gif == nullptr) {
    GifFreeMapObject(colours);
    throw LimitError(quoted(name) + ": giflib could not start: " + GifErrorString(error));
  }
  error = write_frames(gif, a, colours);
  // Giflib keeps its own copy of the colour table, so this one is released here whether or not the
  // frames were written.
  GifFreeMapObject(colours);
  int close_error = 0;
  // The encoder is closed even after a failed write, to release it. An error from closing is kept
  // only when there was none before, so the message gives the first cause.
  if (EGifCloseFile(gif, &close_error) == GIF_ERROR && error == 0) error = close_error;
  if (error != 0) throw LimitError(quoted(name) + ": giflib could not write it: " + GifErrorString(error));
  return ByteArray(std::move(out));
}

#else

bool gif_supported() { return false; }

// Checking first means that a faulty animation is refused for the same reason in either build.
ByteArray animated_gif_bytes(const Animation& a, const std::string& name) {
  check_animation(a, name);
  throw LimitError(quoted(name) + ": GIF files were not built in (this build of the library has no giflib)");
}

#endif

}  // namespace kz
