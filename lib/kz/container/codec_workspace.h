// kz/container/codec_workspace.h: the working buffers of the compressor, kept from one section to
// the next so that packing many sections allocates nothing after the first.
//
// Nothing in them carries from one call to the next that could change a result: every routine
// that uses a buffer fills what it reads first. They are named here, rather than hidden inside the
// routines, so that the start-up reset can give them back (kz::reset_codec_workspace) and a test
// or fuzz target starts from the same memory as a program just started. Nothing here throws.
#pragma once
#include <cstdint>
#include <vector>

#include "kz/container/match_finder.h"

namespace kz {

struct CodecWorkspace {
  MatchFinder finder;                  // the compressor's copy search and its chains
  std::vector<std::uint8_t> stream;    // the compressor's stream bits, eight to a byte
  std::vector<std::uint8_t> packed;    // the compressor's data bytes, before they go to the caller
};

extern CodecWorkspace codec_workspace;

// Back to the state at start-up: the finder's chains forgotten and every buffer given back.
void reset_codec_workspace();

}  // namespace kz
