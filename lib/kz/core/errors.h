// kz/core/errors.h: the library's errors and the words of its messages, each written once.
//
// The errors of the routines: kz::SubscriptError, an index outside a fixed table, whose message is
// "Subscript out of range"; kz::DiskError, a file that could not be read or written; kz::LimitError,
// a value beyond what a format or a table holds. The errors of the object-style layer
// (kz/dat_file.h, kz/graphic_set_files.h, kz/level_pack.h), which say them again about the file
// the caller named: kz::Error, its kz::FileError, and kz::IndexError.
//
// The words: a file's name in a message stands in double quotes, "NAME", written by quoted(); a
// disk failure reads "cannot WHAT \"NAME\": REASON" (cannot()); a failure the library words
// itself has one wording, below, whichever routine or program meets it.
#pragma once
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace kz {

inline constexpr const char* kSubscriptOutOfRange = "Subscript out of range";
// Nothing at a name (or a link that leads nowhere), as the system words it.
inline constexpr const char* kNoSuchFile = "No such file or directory";
// After the kind of file ("a FIFO, not a regular file"): only regular files are read.
inline constexpr const char* kNotRegularFile = "not a regular file";
// A handle table with no free slot.
inline constexpr const char* kEveryVirtualFileInUse = "every virtual file is in use";
inline constexpr const char* kEveryImageHandleInUse = "every image handle is in use";
inline constexpr const char* kEverySettingsHandleInUse = "every settings handle is in use";

// "NAME": the name between double quotes.
inline std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// "cannot WHAT \"NAME\": REASON".
std::string cannot(const std::string& what, const std::string& name, const std::string& reason);

// A file to be read that is not there: "cannot open \"NAME\": No such file or directory".
std::string no_such_file(const std::string& name);

// Why a name cannot be a file's name when saving: longer than a file's record keeps ("a name of
// N bytes; files are written under names of at most MOST bytes"), or ending in a space, which a
// save would drop (kNameEndsInSpace).
std::string name_too_long(std::size_t length, std::size_t most);
inline constexpr const char* kNameEndsInSpace = "files are not written under names ending in a space";

// A file to be read that is no regular file: "cannot read \"NAME\": KIND, not a regular file", KIND
// as kz::platform::kind_text says it ("a directory", "a FIFO", ...).
std::string not_regular_file(const std::string& name, const std::string& kind);

struct SubscriptError : std::out_of_range {
  SubscriptError() : std::out_of_range(kSubscriptOutOfRange) {}
};

// A disk operation failed; the message names the file and the reason.
struct DiskError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value is beyond what a format or a table can hold; the message names it and the limit.
struct LimitError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The object-style layer's errors. Each names the file it is about, the section when there is one,
// and the reason; what() is "FILE: section N: REASON" or "FILE: REASON". A value the caller passes
// that no file could hold (an answer of the pack builder out of its range) is
// std::invalid_argument.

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
  FileError(std::string file, std::string reason, bool missing, bool directory = false)
      : Error(std::move(file), std::nullopt, std::move(reason)), missing_(missing), directory_(directory) {}
  // True when nothing is at the name (a dangling symbolic link included).
  bool missing() const noexcept { return missing_; }
  // True when the name is a folder's, where a file was to be read or written.
  bool directory() const noexcept { return directory_; }

 private:
  bool missing_;
  bool directory_;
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
