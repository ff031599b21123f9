#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "kz/container/sections.h"
#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"

namespace kz::fuzz {

namespace fs = std::filesystem;

void fresh_start() { kz::reset_tables(); }

void fresh_files() {
  KZC_FILES.clear();
  KZC_FILEDATA.clear();
}

std::optional<FuzzDat> open_dat(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return std::nullopt;
  fresh_files();
  const float N = KZC_NEW_FILE("fuzz.dat");
  KZC_PUT_ARRAY(N, 0, kz::ByteArray(std::vector<std::uint8_t>(data, data + size)));
  try {
    return FuzzDat{N, KZD_SECTION_COUNT(N)};
  } catch (const kz::SubscriptError&) {
    return std::nullopt;
  }
}

namespace {

void remove_scratch_directory() {
  std::error_code ignored;
  fs::remove_all(scratch_directory(), ignored);
}

}  // namespace

const std::string& scratch_directory() {
  static const std::string path = [] {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kz-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch directory");
    return pattern + "/";
  }();
  static const bool registered = std::atexit(remove_scratch_directory) == 0;
  (void)registered;
  return path;
}

void empty_scratch_directory() {
  for (const auto& entry : fs::directory_iterator(scratch_directory())) {
    std::error_code ignored;
    fs::remove_all(entry.path(), ignored);
  }
}

void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace kz::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kz::reset_tables();
  return 0;
}
