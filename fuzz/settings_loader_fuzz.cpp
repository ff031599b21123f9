// Any byte string read as a settings file loads into a set or is refused with kz::LimitError
// (more than 300 entries); the loaded keys and values hold no space, line end or misplaced "=";
// the set saves in the written form (refused only beyond a virtual file) and loads again to the
// same entries.
//
// The input is the settings file, read and written in memory. Inputs larger than a virtual file are
// skipped.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "kz/core/numbers.h"
#include "kz/core/settings.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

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
  const kz::ByteArray in(std::vector<std::uint8_t>(data, data + size));

  float H = -1;
  try {
    H = kz::load_ini(in, "in.ini");
  } catch (const kz::LimitError& e) {
    check(std::string(e.what()).find("\"in.ini\"") != std::string::npos, "a refusal names the file");
    check(KZC_FREEINI() == 0 && KZC_FREEFILE() == 0, "a refused file takes no handle and no slot");
    return 0;
  }
  check(H == 0 && KZC_FREEFILE() == 0, "loading takes the first handle and no virtual file");
  const Entries loaded = keyed_entries(H);
  const std::string line_end = "\r\n";
  std::string written;
  std::map<std::string, std::string> first_value;  // lower-case key -> its lowest entry's value
  for (const auto& entry : loaded) {
    const std::string& key = entry.first;
    const std::string& value = entry.second;
    check(!has_any(key, " =" + line_end), "a key holds no space, \"=\" or line end");
    check(!has_any(value, " =" + line_end), "a value holds no space, \"=\" or line end");
    written += key + "=" + value + line_end;
    first_value.emplace(lower(key), value);
    check(KZC_GET_INI_VALUE(H, key) == first_value[lower(key)], "a lookup finds the lowest entry of the key");
  }

  kz::ByteArray saved;
  try {
    saved = kz::settings_bytes(H, "out.ini");
  } catch (const kz::LimitError&) {
    check(written.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY),
          "only a text beyond a virtual file is refused");
    return 0;
  }
  check(std::string(saved.vec().begin(), saved.vec().end()) == written,
        "a set saves as key=value and 13 10 per entry");
  KZC_CLOSE_INI(H);

  const float again = kz::load_ini(saved, "out.ini");
  check(keyed_entries(again) == loaded, "a saved set loads again to the same entries");
  return 0;
}
