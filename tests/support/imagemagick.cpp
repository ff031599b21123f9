/*
 * Runs shell commands through popen and judges them by the text they print, both to find
 * ImageMagick and to check a run of it.
 */
#include "support/imagemagick.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kz::test {

std::string capture(const std::string& command) {
  std::string out;
  if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[256];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    ::pclose(pipe);
  }
  return out;
}

const std::optional<ImageMagick>& imagemagick() {
  // A function-local static, so the programs are probed once per process.
  static const std::optional<ImageMagick> found = []() -> std::optional<ImageMagick> {
    auto is_imagemagick = [](const std::string& program) {
      return capture(program + " -version 2>/dev/null").rfind("Version: ImageMagick", 0) == 0;
    };
    if (is_imagemagick("magick")) return ImageMagick{"magick", "magick identify"};
    if (is_imagemagick("convert") && is_imagemagick("identify")) {
      return ImageMagick{"convert", "identify"};
    }
    return std::nullopt;
  }();
  return found;
}

void run_imagemagick(const std::string& command) {
  // Joins both output streams and appends the exit status, so one comparison demands success and
  // silence: a warning "w" gives "w", then "exit 0", and fails.
  EXPECT_EQ(capture(command + " 2>&1; echo \"exit $?\""), "exit 0\n") << command;
}

}  // namespace kz::test
