// kz/held_file.h: the object-style layer's way into the virtual file table: bytes held in a slot
// for the length of a scope. The caller holds kz::TablesLock.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kz/core/errors.h"

namespace kz {

class HeldFile {
 public:
  // A new virtual file named NAME holding BYTES. kz::Error naming SHOWN when BYTES are more than a
  // virtual file holds or every slot is taken.
  HeldFile(const std::string& name, std::span<const std::uint8_t> bytes, const std::string& shown);
  // The file at PATH read whole, for reading only (never created). kz::FileError when it cannot
  // be read, kz::Error when it is larger than a virtual file.
  explicit HeldFile(const std::string& path);
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  ~HeldFile();

  float handle() const noexcept { return k_; }
  std::span<const std::uint8_t> bytes() const;
  std::vector<std::uint8_t> copy() const;

 private:
  float k_ = -1;
};

// The reason of MESSAGE when it is about PATH: "PATH: REASON" or "cannot WHAT \"PATH\": REASON".
std::optional<std::string> reason_about(const std::string& message, const std::string& path);

// The disk failure E (its message "PATH: REASON" or "cannot WHAT \"PATH\": REASON") as the
// layer's kz::FileError about PATH, whose reason is REASON alone.
FileError file_error(const std::string& path, const std::exception& e);

}  // namespace kz
