// kz/errors.h: the errors of the object-style layer (kz/dat_file.h, kz/graphic_set_files.h,
// kz/level_pack.h). Each names the file it is about, the section when there is one, and the
// reason; what() is "FILE: section N: REASON" or "FILE: REASON". A value the caller passes that no
// file could hold (an answer of the pack builder out of its range) is std::invalid_argument.
#pragma once
#include <optional>
#include <stdexcept>
#include <string>

namespace kz {

// A file's content is damaged or refused, or an operation would take it past a limit of its format.
class Error : public std::runtime_error {
 public:
  Error(std::string file, std::optional<long> section, std::string reason);
  const std::string& file() const noexcept { return file_; }
  std::optional<long> section() const noexcept { return section_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string file_;
  std::optional<long> section_;
  std::string reason_;
};

// A file could not be read or written: missing, not a regular file, refused or failed by the
// system.
class FileError : public Error {
 public:
  FileError(std::string file, std::string reason, bool missing)
      : Error(std::move(file), std::nullopt, std::move(reason)), missing_(missing) {}
  // True when nothing is at the name (a dangling symbolic link included).
  bool missing() const noexcept { return missing_; }

 private:
  bool missing_;
};

// An index outside the sections of a DAT file, or the objects or terrain records of a set; the
// message names the file, the index and the range.
class IndexError : public std::out_of_range {
 public:
  IndexError(const std::string& file, long index, long count);
  long index() const noexcept { return index_; }

 private:
  long index_;
};

}  // namespace kz
