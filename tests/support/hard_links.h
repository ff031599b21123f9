// tests/support/hard_links.h: how many names (hard links) a file has.
#pragma once
#include <cstdint>
#include <filesystem>

#include "kz/core/platform.h"

namespace kz::test {

// std::filesystem's count, except on Windows, where mingw's counts one whatever the file has and
// the system's own count is asked instead.
inline std::uintmax_t hard_links(const std::filesystem::path& path) {
#ifdef _WIN32
  return kz::platform::status(path.string()).links;
#else
  return std::filesystem::hard_link_count(path);
#endif
}

}  // namespace kz::test
