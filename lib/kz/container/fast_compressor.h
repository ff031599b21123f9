// kz/container/fast_compressor.h: the compressor's token loop with the fast copy search and bits
// written straight into bytes.
//
// The choices, tokens and bits are those of the plain compressor, position by position: the same
// copy search answer (kz/container/match_finder.h), the same raw buffer of up to 263 bytes, written
// before each copy, when full, once position 8 has been dealt with and at the end. Only the way the
// bits are kept differs: eight to a byte as they are written, instead of one per array element, and
// then moved into the section's data bytes (last data byte first, each from bit 0 upwards) in one
// pass.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "kz/core/table.h"

namespace kz {

// Compresses `in` (at most 65,535 bytes; the caller checks) into the section's data bytes, which
// replace `data`, and returns the stream's length in bits (BITLEN). When `bits` is given it is
// replaced by the stream, one bit per element, BITLEN elements. An empty input gives no bits and
// the one zero filler byte.
long compress_fast(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& data, BitArray* bits);

}  // namespace kz
