// tests/support/imagemagick.h: running ImageMagick from tests that check a real image program
// agrees with ours. A test skips itself when ImageMagick is not installed.
#pragma once
#include <optional>
#include <string>

namespace kz::test {

// What the shell command writes on its standard output.
std::string capture(const std::string& command);

struct ImageMagick {
  std::string convert;
  std::string identify;
};

// ImageMagick 7 has `magick`; 6 (Debian's package imagemagick) has `convert` and `identify`.
// Another program called convert may be on the PATH, so a candidate counts only when its -version
// text starts with ImageMagick's own first line. None when neither is found.
const std::optional<ImageMagick>& imagemagick();

inline constexpr const char* kNoImageMagick =
    "ImageMagick is not installed (no `magick`, nor `convert` and `identify` whose -version names "
    "ImageMagick); install Debian's package imagemagick";

// Runs an ImageMagick command, which must succeed without a word of warning (a test failure
// otherwise).
void run_imagemagick(const std::string& command);

}  // namespace kz::test
