// kz/level_pack.h: the pack builder's work without its dialogue: the level files of a folder packed
// into DAT files by the five answers, as `packbuilder -C FOLDER --base ... --report json` packs
// them, and its report as values.
//
// Threads: pack_levels takes kz::TablesLock and, while it runs, makes FOLDER the process's current
// folder (the level files and DAT files are named as the pack builder names them, inside it), then
// returns to the folder before. Other threads of the process must not open files by relative names
// meanwhile unless they go through this layer, which waits for the lock.
#pragma once
#include <string>
#include <vector>

namespace kz {

// The five answers; a rank's count of levels_per_rank for each rank when levels is -1.
struct PackAnswers {
  std::string base;   // DAT files base000.dat, base001.dat, ...
  long ranks = 0;     // ranks counted from 0: rank 0 reads 01NN.lvl
  long levels = 0;    // levels per rank; -1: levels_per_rank gives them
  long per_dat = -1;  // levels per DAT file; -1: one DAT file per rank
  long styles = 0;    // graphic styles counted
  std::vector<long> levels_per_rank;
};

// One level as packed: its rank (from 0), its number, its level file and the file packed for it
// (the stand-by level 0000.lvl when its own is missing).
struct PackedLevelFile {
  long rank = 0;
  long level = 0;
  std::string file;
  std::string packed;
};

struct PackedDatFile {
  std::string name;
  std::vector<PackedLevelFile> levels;
};

// What packbuilder --report json prints, and the lines it writes on standard error (missing levels
// and warnings of the packing), each without "packbuilder: warning: " before it, as
// kz::GraphicSet::warnings gives its lines.
struct LevelPackReport {
  std::vector<long> style_counts;
  std::vector<PackedDatFile> dat_files;
  std::vector<std::string> warnings;
};

// Packs FOLDER's level files. Answers the pack builder refuses throw std::invalid_argument with its
// refusal (a count beyond its range, a base too long for the DAT files' names, levels_per_rank not
// one count per rank when levels is -1, given when it is not); a folder that cannot be entered or
// holds none of the answers' level files throws kz::FileError; a level or DAT file that cannot be
// read, packed or written throws kz::Error or kz::FileError naming it, and the DAT files written
// before stay.
LevelPackReport pack_levels(const std::string& folder, const PackAnswers& answers);

}  // namespace kz
