/*
 * Builds the message texts of the layer's exceptions and keeps their parts for the accessors.
 */
#include "kz/errors.h"

#include <string>

namespace kz {

// The base is initialised first, so the message copies FILE and REASON before the members take
// them by move.
Error::Error(std::string file, std::optional<long> section, std::string reason)
    : std::runtime_error(file + (section ? ": section " + std::to_string(*section) : std::string()) + ": " +
                         reason),
      file_(std::move(file)),
      section_(section),
      reason_(std::move(reason)) {}

IndexError::IndexError(const std::string& file, long index, long count)
    : std::out_of_range(file + ": index " + std::to_string(index) +
                        (count == 0 ? ": there is none" : " is outside 0 to " + std::to_string(count - 1))),
      index_(index) {}

}  // namespace kz
