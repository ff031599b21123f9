/*
 * Keeps up to two settings sets in memory and converts them to and from text of key=value lines.
 * Loading parses the whole text into a temporary list, checks its length and only then takes a
 * set; saving rebuilds the text from the entries that have a key. An empty key means a free entry,
 * and lookup, insertion, deletion and saving all rely on that.
 */
#include "kz/core/settings.h"

#include <utility>
#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/numbers.h"
#include "kz/core/virtual_files.h"

// One mark per handle, 0 or 1: zero is free, one is in use.
kz::Table<std::uint8_t, 0, 1> KZC_INI;
// Indexed by set, then entry, then 0 for the key and 1 for the value.
kz::Table<kz::Table<kz::Table<std::string, 0, 1>, 0, KZC_INI_ENTRIES - 1>, 0, 1> KZC_INIDATA;

namespace {

using Entries = kz::Table<kz::Table<std::string, 0, 1>, 0, KZC_INI_ENTRIES - 1>;

Entries& set_of(float INUM) { return KZC_INIDATA[kz::whole(INUM)]; }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares without copying either text: a lookup runs through all 300 entries.
bool same_ignoring_case(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

// The entries a settings text fills, in entry order; an entry's key and value stay empty until a
// line stores them.
std::vector<std::pair<std::string, std::string>> parse_settings(const kz::ByteArray& text) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t CE = 0;
  std::string gathered;
  bool GK = false;  // the line's "=" has been seen
  auto entry = [&]() -> std::pair<std::string, std::string>& {
    // The list grows only when a line stores something, so its size is the number of entries used.
    if (entries.size() <= CE) entries.resize(CE + 1);
    return entries[CE];
  };
  const long length = static_cast<long>(text.size());
  for (long CBYTE = 0; CBYTE < length; ++CBYTE) {
    const std::uint8_t b = text[CBYTE];
    if (b == '=') {
      // Only the first "=" of a line sets the key, and each one empties the gathered text: "a=b=c"
      // gives key "a" and value "c".
      if (!GK) entry().first = gathered;
      gathered.clear();
      GK = true;
    } else if (b == 13 || b == 10) {
      // A line without "=" is dropped and uses up no entry.
      if (GK) {
        entry().second = gathered;
        ++CE;
      }
      gathered.clear();
      GK = false;
      // Takes CR LF as one line end. Two equal line ends are also taken together, which loses only
      // a blank line.
      if (CBYTE + 1 < length && (text[CBYTE + 1] == 13 || text[CBYTE + 1] == 10)) ++CBYTE;
    } else if (b != ' ') {
      // Spaces are left out everywhere, inside keys and values too: "my key = a b" becomes "mykey"
      // and "ab".
      gathered += static_cast<char>(b);
    }
  }
  // Stores the value of a last line that has no line end.
  if (GK) entry().second = gathered;
  return entries;
}

}  // namespace

float KZC_FREEINI() {
  for (long k = 0; k <= 1; ++k) {
    if (KZC_INI[k] == 0) return static_cast<float>(k);
  }
  return -1;
}

float KZC_NEW_INI() {
  const float K = KZC_FREEINI();
  if (K == -1) return -1;
  KZC_INI[kz::whole(K)] = 1;
  // Closing a set leaves its text in place, so the old entries are emptied here.
  Entries& entries = set_of(K);
  for (long x = 0; x < KZC_INI_ENTRIES; ++x) {
    entries[x][0].clear();
    entries[x][1].clear();
  }
  return K;
}

float KZC_LOAD_INI(const std::string& FILENAME) {
  if (KZC_FREEINI() == -1 || KZC_FREEFILE() == -1) return -1;
  const float N = KZC_OPEN_FILE(FILENAME);
  kz::ByteArray text;
  {
    // The lease lasts only for this block; the text is declared outside it to outlive the virtual
    // file.
    const kz::FileLease lease{N};
    text.assign_zero(kz::file_record(N).FLEN);
    KZC_GET_ARRAY(N, 0, text);
  }
  return kz::load_ini(text, FILENAME);
}

float kz::load_ini(const ByteArray& TEXT, const std::string& FILENAME) {
  if (KZC_FREEINI() == -1) return -1;
  auto parsed = parse_settings(TEXT);
  // Checked before a set is taken, so a refusal leaves both sets as they were.
  if (parsed.size() > static_cast<std::size_t>(KZC_INI_ENTRIES)) {
    throw kz::LimitError(kz::quoted(FILENAME) + " has more than " + std::to_string(KZC_INI_ENTRIES) +
                         " lines with \"=\"; a settings set holds at most " +
                         std::to_string(KZC_INI_ENTRIES) + " entries");
  }
  const float K = KZC_NEW_INI();
  Entries& entries = set_of(K);
  for (std::size_t x = 0; x < parsed.size(); ++x) {
    entries[static_cast<long>(x)][0] = std::move(parsed[x].first);
    entries[static_cast<long>(x)][1] = std::move(parsed[x].second);
  }
  return K;
}

float KZC_SAVE_INI(float INUM, const std::string& FILENAME) {
  // Built before a virtual file is taken, so text that is too long is refused without using one.
  const kz::ByteArray text = kz::settings_bytes(INUM, FILENAME);
  const float K = KZC_NEW_FILE(FILENAME);
  if (K == -1) return -1;
  const kz::FileLease lease{K};
  if (!text.empty()) KZC_PUT_ARRAY(K, 0, text);
  KZC_SAVE_FILE(K);
  return static_cast<float>(text.size());
}

kz::ByteArray kz::settings_bytes(float INUM, const std::string& FILENAME) {
  Entries& entries = set_of(INUM);
  std::vector<std::uint8_t> text;
  for (long x = 0; x < KZC_INI_ENTRIES; ++x) {
    // Gaps left by deleted keys vanish here, so entry numbers may differ after a reload.
    if (entries[x][0].empty()) continue;
    const std::string line = entries[x][0] + "=" + entries[x][1] + "\r\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  if (text.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY)) {
    throw kz::LimitError("settings for " + kz::quoted(FILENAME) + " come to " +
                         kz::beyond_a_virtual_file(text.size()));
  }
  return kz::ByteArray(std::move(text));
}

void KZC_CLOSE_INI(float INUM) { KZC_INI[kz::whole(INUM)] = 0; }

float KZC_LOCATE_KEY(float INUM, const std::string& LKEY) {
  Entries& entries = set_of(INUM);
  for (long x = 0; x < KZC_INI_ENTRIES; ++x) {
    // The first match wins when a loaded text repeats a key; an empty key finds the first free
    // entry.
    if (same_ignoring_case(entries[x][0], LKEY)) return static_cast<float>(x);
  }
  return -1;
}

float KZC_FREE_KEY(float INUM) { return KZC_LOCATE_KEY(INUM, ""); }

void KZC_DELETE_KEY(float INUM, const std::string& LKEY) {
  const float X = KZC_LOCATE_KEY(INUM, LKEY);
  if (X == -1) return;
  auto& entry = set_of(INUM)[kz::whole(X)];
  // Emptying the key frees the entry; later entries keep their numbers.
  entry[0].clear();
  entry[1].clear();
}

std::string KZC_GET_INI_VALUE(float INUM, const std::string& LKEY) {
  const float T = KZC_LOCATE_KEY(INUM, LKEY);
  // A missing key and a key with an empty value give the same result.
  if (T == -1) return "";
  return set_of(INUM)[kz::whole(T)][1];
}

void KZC_SET_INI_VALUE(float INUM, const std::string& LKEY, const std::string& PVAL) {
  float T = KZC_LOCATE_KEY(INUM, LKEY);
  // A free entry is sought only when the key is absent, so a full set still accepts changes to
  // existing keys.
  if (T == -1) T = KZC_FREE_KEY(INUM);
  if (T == -1) {
    throw kz::LimitError("settings set " + std::to_string(kz::whole(INUM)) + " is full: it holds at most " +
                         std::to_string(KZC_INI_ENTRIES) + " entries, so \"" + LKEY + "\" was not added");
  }
  auto& entry = set_of(INUM)[kz::whole(T)];
  // Also replaces the stored key, which takes on the caller's upper and lower case.
  entry[0] = LKEY;
  entry[1] = PVAL;
}
