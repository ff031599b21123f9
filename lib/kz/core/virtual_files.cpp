#include "kz/core/virtual_files.h"

#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include "kz/core/numbers.h"
#include "kz/core/platform.h"

kz::Table<KzcFileRecord, 0, 7> KZC_FILES;
kz::SlotTable<kz::Table<std::uint8_t, 0, KZC_SLOT_CAPACITY - 1>, 0, 7> KZC_FILEDATA;

namespace {

void set_name(KzcFileRecord& record, const std::string& name) {
  record.FNAME.fill(' ');
  const std::size_t n = std::min<std::size_t>(name.size(), KZC_NAME_WIDTH);
  std::memcpy(record.FNAME.data(), name.data(), n);
}

// Checks that FILE, open for reading, is that it is a regular file that fits a slot.
kz::platform::FileStatus open_for_reading(const kz::platform::InputFile& file, const std::string& FILENAME) {
  const kz::platform::FileStatus st = file.status();
  if (st.kind != kz::platform::FileKind::regular) {
    throw kz::DiskError(kz::not_regular_file(FILENAME, kz::platform::kind_text(st.kind)));
  }
  if (st.size > static_cast<std::uint64_t>(KZC_SLOT_CAPACITY)) {
    throw kz::LimitError(kz::quoted(FILENAME) + " is " + kz::beyond_a_virtual_file(st.size));
  }
  return st;
}

// Straight on the file (open, fstat, one pread, close): a pack run opens a thousand level files,
// and stdio would add a buffer, a second fstat and a seek to each.
// With `missing` given, a name that leads to nothing sets it and gives -1, taking no slot.
float open_file(const std::string& FILENAME, bool create, bool* missing = nullptr) {
  const kz::platform::InputFile file(FILENAME, create, missing);
  if (missing != nullptr && *missing) return -1;
  const kz::platform::FileStatus st = open_for_reading(file, FILENAME);
  const float k = KZC_FREEFILE();
  if (k == -1) return -1;
  KzcFileRecord& record = kz::file_record(k);
  const KzcFileRecord before = record;
  set_name(record, FILENAME);
  record.ISOPEN = 1;
  record.SMALLENDIAN = 0;
  record.FLEN = static_cast<std::uint32_t>(st.size);
  try {
    KZC_LOAD_FILE(k, file);
  } catch (...) {
    record = before;
    throw;
  }
  return k;
}

}  // namespace

namespace kz {

KzcFileRecord& file_record(float FILENUM) { return KZC_FILES[whole(FILENUM)]; }

std::string beyond_a_virtual_file(std::uint64_t bytes) {
  return std::to_string(bytes) + " bytes; a virtual file holds at most " + std::to_string(KZC_SLOT_CAPACITY) +
         " bytes";
}

std::string disk_name(float FILENUM) {
  // The name is padded with spaces to its 255 places: find its end eight places at a time.
  const KzcFileRecord& record = file_record(FILENUM);
  const char* const name = record.FNAME.data();
  std::size_t n = record.FNAME.size();
  constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
  while (n >= 8) {
    std::uint64_t eight;
    std::memcpy(&eight, name + n - 8, sizeof eight);
    if (eight != kSpaces) break;
    n -= 8;
  }
  while (n > 0 && name[n - 1] == ' ') --n;
  return std::string(name, n);
}

bool file_exists(const std::string& name) {
  const platform::FileKind kind = platform::status(name).kind;
  return kind != platform::FileKind::missing && kind != platform::FileKind::unreachable;
}

float open_existing_file(const std::string& FILENAME) { return open_file(FILENAME, false); }

std::optional<float> open_file_if_present(const std::string& FILENAME) {
  bool missing = false;
  const float k = open_file(FILENAME, false, &missing);
  if (missing) return std::nullopt;
  return k;
}

namespace {

SaveTogether* g_together = nullptr;

// Something has the name as ST was looked at: anything but nothing or a name out of reach.
bool is_there(const platform::FileStatus& st) {
  return st.kind != platform::FileKind::missing && st.kind != platform::FileKind::unreachable;
}

// The file NAME leads to under RULES, checked as a target: a folder there is refused, and so is a
// regular file of several hard links. OLD is what is there.
std::string checked_target(const std::string& name, const SaveRules& rules, platform::FileStatus& old) {
  const std::string target = rules.replace_links ? name : platform::resolve_links(name, &old);
  if (rules.replace_links) old = platform::link_status(target);
  if (old.kind == platform::FileKind::directory) {
    platform::fail("write", name, platform::reason_text(platform::Reason::is_directory));
  }
  if (old.kind == platform::FileKind::regular && old.links > 1) {
    platform::fail("write", name,
                   "it has " + std::to_string(old.links) +
                       " hard links, and a save would part this name from the others; "
                       "not changed");
  }
  if (rules.exclusive && is_there(old)) throw OutputExists(name);
  platform::check_replaceable(target, old, name);
  return target;
}

// Writes BYTES beside the target and flushes them when RULES say so: the new file, not yet moved.
std::unique_ptr<platform::NewFile> written(const std::string& target, const std::string& name,
                                           const platform::FileStatus& old, const std::uint8_t* bytes,
                                           std::size_t n, const SaveRules& rules) {
  auto file = std::make_unique<platform::NewFile>(target, name);
  file->write(bytes, n);
  if (old.kind == platform::FileKind::regular) file->set_permissions(&old);
  if (rules.flush) file->flush();
  return file;
}

// Moves FILE over its target, under the target's lock unless this process holds it already.
void moved(platform::NewFile& file, const std::string& name) {
  std::optional<FileLock> lock;
  if (!FileLock::held_on(file.target())) lock.emplace(file.target(), name);
  file.replace();
}

// What tells two targets apart: the file there, or, for a name not yet there, its folder and the
// name in it.
struct TargetKey {
  platform::FileIdentity identity;
  std::string last;
  bool operator==(const TargetKey&) const = default;
};

TargetKey key_of(const std::string& target, const platform::FileStatus& old) {
  if (old.kind != platform::FileKind::missing && old.kind != platform::FileKind::unreachable) {
    return {old.identity, ""};
  }
  const std::size_t slash = target.rfind('/');
  const platform::FileStatus folder =
      platform::status(slash == std::string::npos ? "." : target.substr(0, slash + 1));
  return {folder.identity, target.substr(slash == std::string::npos ? 0 : slash + 1)};
}

}  // namespace

struct SaveTogether::Staged {
  std::string name;
  TargetKey key;
  bool was_there = false;  // something had the target's name when it was checked
  std::unique_ptr<platform::NewFile> file;
  std::string kept;  // the old file's second name while the group moves
};

// A save of the group that has moved: its target and, when there was an old file, the name that
// keeps it until the group is done. KEY tells its target apart from later ones.
struct SaveTogether::Moved {
  std::string name;
  TargetKey key;
  std::string target;
  std::string kept;
};

namespace {

// Undoes keep_old_file: the second name goes, or, where the old file was moved aside to it, the
// file comes back.
void unkeep(const std::string& target, const std::string& kept) noexcept {
  if (platform::link_status(target).kind == platform::FileKind::missing) {
    platform::rename_file(kept, target);
  } else {
    platform::remove_file(kept);
  }
}

}  // namespace

SaveTogether::SaveTogether(const SaveRules& rules) : rules_(rules) { g_together = this; }

SaveTogether::~SaveTogether() {
  put_back();
  g_together = nullptr;
}

void SaveTogether::stage(const std::string& name, const std::uint8_t* bytes, std::size_t n) {
  platform::FileStatus old;
  const std::string target = checked_target(name, rules_, old);
  const TargetKey key = key_of(target, old);
  const auto refuse_same = [&](const auto& earlier) {
    if (earlier.key == key) {
      platform::fail("write", name, quoted(earlier.name) + " names the same file; nothing written");
    }
  };
  for (const Staged& earlier : staged_) refuse_same(earlier);
  for (const Moved& earlier : moved_) refuse_same(earlier);
  staged_.push_back({name, key, is_there(old), written(target, name, old, bytes, n, rules_), ""});
  if (staged_.size() == kSavedAtOnce) move_staged();
}

// Every target's lock is taken and every old file kept under a second name before the first
// rename; a rename that fails puts back every one before it.
void SaveTogether::move_staged() {
  try {
    std::list<FileLock> locks;
    for (const Staged& s : staged_) {
      if (!FileLock::held_on(s.file->target())) locks.emplace_back(s.file->target(), s.name);
    }
    for (Staged& s : staged_) {
      if (s.was_there) s.kept = platform::keep_old_file(s.file->target(), s.name);
    }
    while (!staged_.empty()) {
      Staged& s = staged_.front();
      const std::string target = s.file->target();
      if (s.was_there) {
        s.file->replace();
      } else if (!s.file->place_new()) {
        throw OutputExists(s.name);
      }
      // The key of the file now there, so that a later save to the name is caught.
      const platform::FileStatus now = platform::link_status(target);
      moved_.push_back({s.name, key_of(target, now), target, s.kept});
      staged_.erase(staged_.begin());
    }
  } catch (...) {
    put_back();
    throw;
  }
}

void SaveTogether::put_back() noexcept {
  for (auto at = moved_.rbegin(); at != moved_.rend(); ++at) {
    if (at->kept.empty()) {
      platform::remove_file(at->target);
    } else {
      platform::rename_file(at->kept, at->target);
    }
  }
  moved_.clear();
  for (Staged& s : staged_) {
    if (!s.kept.empty()) unkeep(s.file->target(), s.kept);
    s.kept.clear();
  }
}

void SaveTogether::commit() {
  move_staged();
  for (const Moved& m : moved_) {
    if (!m.kept.empty()) platform::remove_file(m.kept);
  }
  moved_.clear();
}

void check_save_target(const std::string& name, const SaveRules& rules) {
  platform::FileStatus old;
  checked_target(name, rules, old);
}

void save_file(float FILENUM, bool flush) { save_file(FILENUM, SaveRules{.flush = flush}); }

void save_file(float FILENUM, const SaveRules& rules) {
  const KzcFileRecord& record = file_record(FILENUM);
  if (record.ISOPEN == 0) return;
  const std::string name = disk_name(FILENUM);
  const auto& store = KZC_FILEDATA[whole(FILENUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw SubscriptError();
  if (g_together != nullptr) {
    g_together->stage(name, store.data(), length);
    return;
  }
  // Write beside the target, flush to the disk, then rename over it: the target is either the old
  // file or the complete new one, never a part.
  platform::FileStatus old;
  const std::string target = checked_target(name, rules, old);
  const std::unique_ptr<platform::NewFile> file = written(target, name, old, store.data(), length, rules);
  if (rules.exclusive) {
    if (!file->place_new()) throw OutputExists(name);
    return;
  }
  moved(*file, name);
}

void sync_file_system(const std::string& path) { platform::sync_file_system(path); }

}  // namespace kz

float KZC_FREEFILE() {
  for (long k = 0; k <= 7; ++k) {
    if (KZC_FILES[k].ISOPEN == 0) return static_cast<float>(k);
  }
  return -1;
}

float KZC_NEW_FILE(const std::string& FILENAME) {
  const float k = KZC_FREEFILE();
  if (k == -1) return -1;
  KzcFileRecord& record = kz::file_record(k);
  set_name(record, FILENAME);
  record.ISOPEN = 1;
  record.SMALLENDIAN = 0;
  record.FLEN = 0;
  return k;
}

float KZC_OPEN_FILE(const std::string& FILENAME) { return open_file(FILENAME, true); }

// Reads into a scratch buffer first, so a failing read leaves the store as it was. The buffer is
// kept from file to file (a pack run reads a thousand level files) and grows to the longest file
// read; its bytes are not cleared, since only the bytes read are copied out of it.
void KZC_LOAD_FILE(float FNUM, const kz::platform::InputFile& K) {
  static std::unique_ptr<std::uint8_t[]> scratch;
  static std::size_t scratch_size = 0;
  KzcFileRecord& record = kz::file_record(FNUM);
  auto& store = KZC_FILEDATA[kz::whole(FNUM)];
  const std::size_t length = record.FLEN;
  if (length > store.size) throw kz::SubscriptError();
  if (length > scratch_size) {
    scratch.reset(new std::uint8_t[length]);
    scratch_size = length;
  }
  std::uint8_t* const bytes = scratch.get();
  std::size_t got = 0;
  while (got < length) {
    const std::size_t n = K.read_at(bytes + got, length - got, got, kz::disk_name(FNUM));
    if (n == 0) {
      kz::platform::fail("read", kz::disk_name(FNUM),
                         "it ended before its " + std::to_string(length) + " bytes were read");
    }
    got += n;
  }
  if (length > 0) std::memcpy(store.data(), bytes, length);
}

float KZC_FIND_FILE(const std::string& FILENAME) {
  KzcFileRecord probe{};
  set_name(probe, FILENAME);
  for (long k = 0; k <= 7; ++k) {
    if (KZC_FILES[k].FNAME == probe.FNAME) return static_cast<float>(k);
  }
  return -1;
}

void KZC_SAVE_FILE(float FILENUM) { kz::save_file(FILENUM, true); }

void KZC_RENAME_FILE(float FILENUM, const std::string& FILENAME) {
  KzcFileRecord& record = kz::file_record(FILENUM);
  if (record.ISOPEN != 0) set_name(record, FILENAME);
}

void KZC_CLOSE_FILE(float FILENUM) {
  KzcFileRecord& record = kz::file_record(FILENUM);
  record.FNAME.fill(' ');
  record.ISOPEN = 0;
  record.SMALLENDIAN = 0;
}

float KZC_FILE_OPEN(float FILENUM) { return kz::file_record(FILENUM).ISOPEN; }
