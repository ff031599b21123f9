// kz/container/codec_workspace.h: the working buffers of the compressor, kept from one section to
// the next so that packing many sections allocates nothing after the first.
//
// Nothing in them carries from one call to the next that could change a result: every routine
// that uses a buffer fills what it reads first, and the finder tells entries of earlier inputs
// apart by their position numbers. They are named here, rather than hidden inside the routines, so
// that the start-up reset (kz::reset_codec_workspace) can empty them. Nothing here throws.
#pragma once
#include <cstdint>
#include <vector>

#include "kz/container/match_finder.h"

namespace kz {

struct CodecWorkspace {
  MatchFinder finder;                // the compressor's copy search and its chains
  std::vector<std::uint8_t> stream;  // the compressor's stream bits, eight to a byte
  std::vector<std::uint8_t> packed;  // the compressor's data bytes, before they go to the caller
};

extern CodecWorkspace codec_workspace;

// Back to the state at start-up as far as any result can tell: the buffers emptied. Their memory
// and the finder's tables are kept, so that a test or fuzz target resetting before every case does
// not pay for allocating and filling them again on each one.
void reset_codec_workspace();

}  // namespace kz
