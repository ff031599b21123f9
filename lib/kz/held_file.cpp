/*
 * Keeps file bytes in a virtual file slot for as long as an object lives, and rewords failures as
 * errors about one path. Either constructor takes a slot, the accessors read straight from the
 * shared tables, and the destructor gives the slot back.
 */
#include "kz/held_file.h"

#include <cstring>

#include "kz/core/errors.h"
#include "kz/core/platform.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace kz {

namespace {

long slot_of(float k) { return static_cast<long>(k); }

}  // namespace

HeldFile::HeldFile(const std::string& name, std::span<const std::uint8_t> bytes, const std::string& shown) {
  // Checked before a slot is taken, as a throwing constructor never reaches the destructor that
  // would close it.
  if (bytes.size() > static_cast<std::size_t>(KZC_SLOT_CAPACITY)) {
    throw Error(shown, std::nullopt, beyond_a_virtual_file(bytes.size()));
  }
  k_ = KZC_NEW_FILE(name);
  if (k_ == -1) throw Error(shown, std::nullopt, kEveryVirtualFileInUse);
  // An empty span may have a null pointer, which memcpy must not be given.
  if (!bytes.empty()) std::memcpy(KZC_FILEDATA[slot_of(k_)].data(), bytes.data(), bytes.size());
  file_record(k_).FLEN = static_cast<std::uint32_t>(bytes.size());
}

HeldFile::HeldFile(const std::string& path) {
  std::optional<float> k;
  try {
    k = open_file_if_present(path);
  } catch (const LimitError& e) {
    throw Error(path, std::nullopt, e.what());
  } catch (const std::exception& e) {
    throw file_error(path, e);
  }
  // No value means there is no such file; -1 means no slot was free.
  if (!k) throw FileError(path, kNoSuchFile, true);
  if (*k == -1) throw Error(path, std::nullopt, kEveryVirtualFileInUse);
  k_ = *k;
}

HeldFile::~HeldFile() {
  if (k_ != -1) KZC_CLOSE_FILE(k_);
}

std::span<const std::uint8_t> HeldFile::bytes() const {
  const KzcFileRecord& record = file_record(k_);
  return {KZC_FILEDATA[slot_of(k_)].data(), record.FLEN};
}

std::vector<std::uint8_t> HeldFile::copy() const {
  const std::span<const std::uint8_t> b = bytes();
  return {b.begin(), b.end()};
}

std::optional<std::string> reason_about(const std::string& message, const std::string& path) {
  if (message.starts_with(path + ": ")) return message.substr(path.size() + 2);
  const std::string named = " " + quoted(path) + ": ";
  const std::size_t at = message.find(named);
  // 7 is the length of "cannot ", so WHAT must be a single word: in cannot open "a": REASON, both
  // searches stop at 11.
  if (message.starts_with("cannot ") && at != std::string::npos && message.find(' ', 7) == at) {
    return message.substr(at + named.size());
  }
  return std::nullopt;
}

FileError file_error(const std::string& path, const std::exception& e) {
  const std::string reason = reason_about(e.what(), path).value_or(e.what());
  const platform::FileKind kind = platform::status(path).kind;
  return FileError(path, reason, kind == platform::FileKind::missing, kind == platform::FileKind::directory);
}

}  // namespace kz
