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
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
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

// AddressSanitizer keeps freed memory poisoned in a quarantine of 256 MB before handing it out
// again; the decoders free arrays of up to 64 KB and bit arrays of up to 512 KB for every section,
// so with that quarantine nearly every allocation came from fresh pages, and the page faults took
// half of a decoder target's time. 16 MB still holds many inputs' worth of freed memory (no input
// allocates more than a few MB), so a use after free within an input, or of the input before it,
// is still caught. ASAN_OPTIONS given on the command line still decide.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kz::reset_tables();
  return 0;
}
