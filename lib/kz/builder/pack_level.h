// kz/builder/pack_level.h: one level of the pack builder: its file name, the stand-by level, its
// style count, and its section in the DAT file being filled.
#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "kz/core/table.h"

namespace kz {

// SCOUNTS: one counter per graphic style, indices 0 to SCNT - 1; an index outside throws
// kz::SubscriptError.
class StyleCounts {
 public:
  StyleCounts(std::size_t n, float value) : counts_(n, value) {}
  float& at(long i) {
    if (i < 0 || static_cast<std::size_t>(i) >= counts_.size()) throw SubscriptError();
    return counts_[static_cast<std::size_t>(i)];
  }
  std::size_t size() const { return counts_.size(); }

 private:
  std::vector<float> counts_;
};

// Rank then level, each zero-padded to two digits at least, then ".lvl": 0105.lvl, 01100.lvl.
std::string level_file_name(float SECNUM, float DOLV);

// Packs level DOLV of rank FILNUM (counted from 0; rank FILNUM + 1 in the file name) into the open
// DAT file N as its next section, and counts its style byte (offset 27) in SCOUNTS. END is where
// N's sections end (0 for a new file): the section is appended there without walking the earlier
// ones, and END moves past it. A missing level file is replaced by the stand-by level "0000.lvl"
// and counts nothing; when that is missing too it is created empty and packed, with a warning on
// `err`. Warnings on `err`, each naming the level file and printed once it is packed: a style
// byte with no counter (the level is packed all the same), and a level of under 28 bytes, whose
// style byte is whatever an earlier file left at offset 27 of the slot. A level file that is not
// a regular file (a FIFO, a directory) throws kz::DiskError naming it. A level that cannot be
// packed (larger than a virtual file or a section holds, or a DAT file that would outgrow a
// virtual file) throws kz::LimitError naming the level file and the limit; the DAT file is left
// as it was. Returns the name of the file packed.
std::string pack_level(float FILNUM, float DOLV, float N, float& END, StyleCounts& SCOUNTS,
                std::ostream& err);

}  // namespace kz
