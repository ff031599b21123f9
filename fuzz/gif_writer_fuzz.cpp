// Any animation made from a byte string is written as a GIF file or refused with kz::LimitError
// naming the file, refused exactly when it breaks one of the writer's limits (or the library has
// no giflib); a written file starts "GIF89a", is the same bytes when written again, and giflib
// reads it back to the same size, colour table (padded with black to a power of 2), frames, delay
// and transparent entry, each frame disposed to the background, looping for ever.
//
// The input, from its front: a flags byte, width and height (0 to 48 each), the frame count (0 to
// 4), the palette's size (1 to 256), the transparent entry, the delay (16 bits), a second flags
// byte, the palette (red, green, blue) and then each frame's entries, rows top first (0 once the
// input runs out). Flags break one limit each: a width of 65,536, a palette of 0 or 257 colours,
// no transparent entry, a delay of -1 or 65,536, entries taken as they come rather than modulo the
// palette's size, and the last frame a pixel short or long. It touches no shared table.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#ifdef KZ_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include "fuzz_support.h"
#include "kz/core/gif_files.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace {

using kz::fuzz::check;

const char kName[] = "dir/object00.gif";

kz::Animation animation_of(const std::uint8_t* data, std::size_t size) {
  kz::fuzz::InputReader in(data, size);
  const std::uint8_t flags = in.byte();
  kz::Animation a;
  a.width = in.byte() % 49;
  a.height = in.byte() % 49;
  if (flags & 1) a.width = kz::kGifSideLimit + 1;
  const long frames = in.byte() % 5;
  long colours = in.byte() + 1;
  if (flags & 2) colours = flags & 4 ? 0 : 257;
  const long transparent = in.byte();
  a.transparent = flags & 8 ? -1 : transparent % (colours + 1);
  a.delay = in.u16();
  if (flags & 16) a.delay = flags & 32 ? -1 : kz::kGifDelayLimit + 1;
  const std::uint8_t more = in.byte();
  for (long e = 0; e < colours; ++e) a.palette.push_back({in.byte(), in.byte(), in.byte()});
  // A width beyond the limit is refused before any frame is looked at: its frames stay empty.
  const long pixels = a.width > kz::kGifSideLimit ? 0 : a.width * a.height;
  for (long f = 0; f < frames; ++f) {
    long count = pixels;
    if (f == frames - 1 && (more & 1)) count += more & 2 ? 1 : -1;
    std::vector<std::uint8_t> frame;
    for (long p = 0; p < count; ++p) {
      const std::uint8_t entry = in.byte();
      frame.push_back(flags & 64 || colours == 0 ? entry : static_cast<std::uint8_t>(entry % colours));
    }
    a.frames.push_back(std::move(frame));
  }
  return a;
}

// Whether the writer must refuse A, by its documented limits.
bool breaks_a_limit(const kz::Animation& a) {
  const long colours = static_cast<long>(a.palette.size());
  if (a.frames.empty() || a.width < 1 || a.height < 1 || a.width > kz::kGifSideLimit ||
      a.height > kz::kGifSideLimit || colours < 1 || colours > 256 || a.transparent >= colours ||
      a.delay < 0 || a.delay > kz::kGifDelayLimit) {
    return true;
  }
  for (const std::vector<std::uint8_t>& frame : a.frames) {
    if (frame.size() != static_cast<std::size_t>(a.width * a.height)) return true;
    for (const std::uint8_t entry : frame) {
      if (entry >= colours) return true;
    }
  }
  return false;
}

#ifdef KZ_HAVE_GIFLIB

// Reads BYTES back with giflib and checks them against A.
void check_read_back(const kz::ByteArray& bytes, const kz::Animation& a) {
  struct Reader {
    const kz::ByteArray* bytes;
    std::size_t at = 0;
  } reader{&bytes};
  auto read = [](GifFileType* gif, GifByteType* out, int n) -> int {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t count = std::min(static_cast<std::size_t>(n), r->bytes->size() - r->at);
    std::memcpy(out, r->bytes->data() + r->at, count);
    r->at += count;
    return static_cast<int>(count);
  };
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, read, &error);
  check(gif != nullptr, "giflib opens the file written");
  check(DGifSlurp(gif) == GIF_OK, "giflib reads the whole file written");
  check(gif->SWidth == a.width && gif->SHeight == a.height, "the screen is the animation's size");
  long table = 2;
  while (table < static_cast<long>(a.palette.size())) table *= 2;
  const ColorMapObject* map = gif->SColorMap;
  check(map != nullptr && map->ColorCount == table, "the colour table is the palette's power of 2");
  for (long e = 0; e < table; ++e) {
    const GifColorType c = map->Colors[e];
    const std::array<std::uint8_t, 3> want = e < static_cast<long>(a.palette.size())
                                                 ? a.palette[static_cast<std::size_t>(e)]
                                                 : std::array<std::uint8_t, 3>{0, 0, 0};
    check(c.Red == want[0] && c.Green == want[1] && c.Blue == want[2],
          "the colour table is the palette, then black");
  }
  check(gif->ImageCount == static_cast<int>(a.frames.size()), "one image for each frame");
  bool loops = false;
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    check(image.ImageDesc.Left == 0 && image.ImageDesc.Top == 0 && image.ImageDesc.Width == a.width &&
              image.ImageDesc.Height == a.height && image.ImageDesc.ColorMap == nullptr &&
              !image.ImageDesc.Interlace,
          "each frame is one image of the whole screen in the global colours");
    check(std::memcmp(image.RasterBits, a.frames[static_cast<std::size_t>(i)].data(),
                      static_cast<std::size_t>(a.width * a.height)) == 0,
          "each frame reads back to its entries");
    for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& b = image.ExtensionBlocks[e];
      if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
          std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
        const ExtensionBlock& count = image.ExtensionBlocks[e + 1];
        loops = count.ByteCount == 3 && count.Bytes[0] == 1 && count.Bytes[1] == 0 && count.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock control{};
    check(DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK, "each frame has its graphic control");
    check(control.DelayTime == a.delay && control.DisposalMode == DISPOSE_BACKGROUND &&
              control.TransparentColor == (a.transparent >= 0 ? a.transparent : NO_TRANSPARENT_COLOR),
          "each frame has the delay, the transparent entry and disposal to the background");
  }
  check(loops, "the animation repeats for ever");
  DGifCloseFile(gif, &error);
}

#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  const kz::Animation a = animation_of(data, size);
  const bool refused = breaks_a_limit(a);
  kz::ByteArray bytes;
  try {
    bytes = kz::animated_gif_bytes(a, kName);
  } catch (const kz::LimitError& e) {
    const std::string message = e.what();
    check(message.starts_with(std::string("\"") + kName + "\": "), "a refusal starts with the file's name");
    check(refused || (!kz::gif_supported() && message.find("not built in") != std::string::npos),
          "only an animation beyond a limit is refused");
    return 0;
  }
  check(kz::gif_supported() && !refused, "an animation beyond a limit is refused");
  check(bytes.size() >= 6 && std::memcmp(bytes.data(), "GIF89a", 6) == 0, "a GIF file starts GIF89a");
  check(kz::animated_gif_bytes(a, kName) == bytes, "the same animation gives the same bytes");
#ifdef KZ_HAVE_GIFLIB
  check_read_back(bytes, a);
#endif
  return 0;
}
