// tests/support/random_graphic_set.h: random graphic sets, made from a seed with the record and
// palette-block routines and planar bytes drawn at random, never with the code that builds sets.
// A set made here is one that building gives back byte for byte: 16 palette colours that differ
// (none the key colour's levels), 1 to 16 objects in use with frames of a pixel count that is a
// multiple of 8, laid back to back in object order from position 0, the derived fields as the
// record routines derive them, and colour bits 0 under every transparent pixel. The other fields,
// the EGA codes and the terrain records are random. Uses the shared tables and the active palette.
#pragma once
#include <cstdint>

#include "kz/core/table.h"

namespace kz::test {

struct RandomSet {
  ByteArray set;   // 1056 bytes
  ByteArray data;  // the frames
  long objects;    // in use
};

RandomSet random_graphic_set(std::uint32_t seed);

}  // namespace kz::test
