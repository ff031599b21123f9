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

// The stand-by level, packed in place of every missing level file.
inline constexpr const char* kStandbyLevel = "0000.lvl";

// The file packed for a level: its own level file or the stand-by level; `empty` when the
// stand-by level was missing too and an empty level was packed.
struct PackedFile {
  std::string name;
  bool empty = false;
};

// Packs level DOLV of rank FILNUM (counted from 0; rank FILNUM + 1 in the file name) into the open
// DAT file N as its next section, and counts its style byte (offset 27) in SCOUNTS. END is where
// N's sections end (0 for a new file): the section is appended there without walking the earlier
// ones, and END moves past it. A missing level file is replaced by the stand-by level "0000.lvl"
// and counts nothing; when that is missing too an empty level is packed, made in memory only (no
// empty 0000.lvl is left on disk). Saying that a level was missing is the caller's (kz::pack says
// it once the loops end). Warnings on `err`, each naming the level file and printed once it is
// packed: a style byte with no counter (the level is packed all the same), and a level of under 28
// bytes, whose style byte is whatever an earlier file left at offset 27 of the slot. A level file
// that is not a regular file (a FIFO, a directory) throws kz::DiskError naming it. A level that
// cannot be packed throws kz::LimitError naming the level file and the limit: larger than a
// virtual file or a section holds, or (kz::DatFullError) a DAT file that would outgrow a virtual
// file, named with the level, the limit and the advice to pack fewer levels per DAT file. The DAT
// file is then left as it was.
PackedFile pack_level(float FILNUM, float DOLV, float N, float& END, StyleCounts& SCOUNTS, std::ostream& err);

}  // namespace kz
