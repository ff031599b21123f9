// kz/container/match_finder.h: the compressor's copy search, made fast without changing one choice.
//
// The compressor walks its input from the last position down to 0 and asks, at each position p it
// visits, for the copy to write there: the longest run of bytes ending at p (going down) that also
// appears at a distance of 1 to 4,096 above it, never reaching past the end of the input, at most
// 256 bytes long and never covering positions 1 and 0; among equal lengths, the smallest distance.
// A length below 2 is no copy. The exhaustive search tries every distance; this finder gets the same
// answer from an index of the positions above p, and is checked against the exhaustive one in tests.
//
// How: the input is reversed, so that p's copy becomes an ordinary forward match of position
// i = MAXPOS - p against earlier positions i - distance. Every earlier position is filed, nearest
// first, in chains keyed by the bytes that start there: an exact chain per 2-byte key, and chains of
// longer keys (hashed; a chain holds every position whose key hashes alike, so no candidate is ever
// missed, and each one is compared byte for byte). The search tries the chain of the longest key
// first; only when no candidate reaches that length does it fall back to shorter keys, with the
// length now known to be below the longer key. Within a chain the first candidate that reaches a
// length is the nearest one with it, so ties always go to the smallest distance. A stretch of one
// repeated byte is handled as one stretch: of all its positions only the one whose run matches
// ours (or the longest) can win, so the walk jumps over the rest. Which chains an input gets (the
// 2-byte one alone, or with 4- and 12-byte ones) is chosen from a sample of it; that changes how
// fast the answers come, never what they are.
#pragma once
#include <cstdint>
#include <memory>
#include <span>

#include "kz/container/stream_format.h"

namespace kz {

class MatchFinder {
 public:
  MatchFinder();
  ~MatchFinder();
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Starts on a new input of at most 65,535 bytes. The finder keeps its own reversed copy, and its
  // tables from one input to the next (nothing is cleared: entries from earlier inputs are told
  // apart by their position numbers), so a finder kept for many inputs costs no set-up per input.
  void reset(std::span<const std::uint8_t> input);
  // Drops the tables and their memory, as a finder just made.
  void forget();

  // The copy at position p: the plain search's answer when that is a copy (2 bytes or more),
  // otherwise length 0. Positions must be asked in falling order, each at most once (any may be
  // skipped, as the compressor skips the positions a copy covers).
  Match at(long p);
  // The same answers, asked from position p down until one is a copy: p is left at that position
  // (or at -1 when none is) and its copy returned.
  Match next(long& p);

  struct Tables;  // the chains and the reversed input; public only to the search in the .cpp

 private:
  std::unique_ptr<Tables> t_;
  Match (*at_)(Tables&, long) = nullptr;
  Match (*next_)(Tables&, long&) = nullptr;
};

}  // namespace kz
