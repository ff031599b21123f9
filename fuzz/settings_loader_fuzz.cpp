// Any byte string read as a settings file loads into a set or is refused with kz::LimitError
// (more than 300 entries); the loaded keys and values hold no space, line end or misplaced "=";
// the set saves in the written form and loads again to the same entries.
//
// The input is the settings file. Inputs larger than a virtual file are skipped.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kz/core/numbers.h"
#include "kz/core/settings.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "fuzz_support.h"
#include "support/files.h"

namespace {

using kz::fuzz::check;
using Entries = std::vector<std::pair<std::string, std::string>>;

// The entries that have a key, in entry order.
Entries keyed_entries(float handle) {
  Entries entries;
  for (long e = 0; e < KZC_INI_ENTRIES; ++e) {
    const auto& entry = KZC_INIDATA[kz::whole(handle)][e];
    if (!entry[0].empty()) entries.emplace_back(entry[0], entry[1]);
  }
  return entries;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool has_any(const std::string& text, const std::string& bytes) {
  return text.find_first_of(bytes) != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > KZC_SLOT_CAPACITY) return 0;
  kz::fuzz::fresh_start();
  kz::fuzz::empty_scratch_directory();
  const std::string in_path = kz::fuzz::scratch_directory() + "in.ini";
  const std::string out_path = kz::fuzz::scratch_directory() + "out.ini";
  kz::test::write_file(in_path, std::vector<std::uint8_t>(data, data + size));

  float H = -1;
  try {
    H = KZC_LOAD_INI(in_path);
  } catch (const kz::LimitError&) {
    check(KZC_FREEINI() == 0 && KZC_FREEFILE() == 0, "a refused file takes no handle and no slot");
    return 0;
  }
  check(H == 0 && KZC_FREEFILE() == 0, "loading takes the first handle and gives its file back");
  const Entries loaded = keyed_entries(H);
  const std::string line_end = "\r\n";
  std::string written;
  for (const auto& entry : loaded) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    check(!has_any(key, " =" + line_end), "a key holds no space, \"=\" or line end");
    check(!has_any(value, " =" + line_end), "a value holds no space, \"=\" or line end");
    written += key + "=" + value + line_end;
    const auto first = std::find_if(loaded.begin(), loaded.end(),
                                    [&](const auto& e) { return lower(e.first) == lower(key); });
    check(KZC_GET_INI_VALUE(H, key) == first->second, "a lookup finds the lowest entry of the key");
  }

  check(KZC_SAVE_INI(H, out_path) == static_cast<float>(written.size()),
        "saving reports its length");
  const std::vector<std::uint8_t> saved = kz::test::read_file(out_path);
  check(std::string(saved.begin(), saved.end()) == written,
        "a set saves as key=value and 13 10 per entry");
  KZC_CLOSE_INI(H);

  const float again = KZC_LOAD_INI(out_path);
  check(keyed_entries(again) == loaded, "a saved set loads again to the same entries");
  return 0;
}
