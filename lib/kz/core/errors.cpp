/*
 * Builds the library's message texts and the errors that carry them, with open and read failures
 * both worded through cannot() so they share one form.
 */
#include "kz/core/errors.h"

#include <string>

namespace kz {

std::string cannot(const std::string& what, const std::string& name, const std::string& reason) {
  return "cannot " + what + " " + quoted(name) + ": " + reason;
}

std::string no_such_file(const std::string& name) { return cannot("open", name, kNoSuchFile); }

std::string not_regular_file(const std::string& name, const std::string& kind) {
  return cannot("read", name, kind + ", " + kNotRegularFile);
}

std::string name_too_long(std::size_t length, std::size_t most) {
  return "a name of " + std::to_string(length) + " bytes; files are written under names of at most " +
         std::to_string(most) + " bytes";
}

// The base class is initialised before the members, so the message is built from file and reason
// before they are moved from.
Error::Error(std::string file, std::optional<long> section, std::string reason)
    : std::runtime_error(file + (section ? ": section " + std::to_string(*section) : std::string()) + ": " +
                         reason),
      file_(std::move(file)),
      section_(section),
      reason_(std::move(reason)) {}

// A count of 0 gets its own wording, since "0 to -1" would name no range; a count of 3 gives "is
// outside 0 to 2".
IndexError::IndexError(const std::string& file, long index, long count)
    : std::out_of_range(file + ": index " + std::to_string(index) +
                        (count == 0 ? ": there is none" : " is outside 0 to " + std::to_string(count - 1))),
      index_(index) {}

}  // namespace kz
