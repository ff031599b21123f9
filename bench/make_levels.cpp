// bench/make_levels.cpp: writes the level files of the end-to-end comparison into the current
// directory: RANKS ranks of LEVELS level files each (rrNN.lvl, as the pack builder names them) and
// the stand-by level 0000.lvl, all level-like files of 2,048 bytes made from a fixed seed (1 for
// 0000.lvl, then one more for each file, rank by rank), as the tests make them.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/files.h"
#include "support/level_files.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_levels RANKS LEVELS STYLES\n");
    return 2;
  }
  const int ranks = std::atoi(argv[1]), levels = std::atoi(argv[2]), styles = std::atoi(argv[3]);
  try {
    std::uint32_t seed = 1;
    kz::test::write_file("0000.lvl", kz::test::level_like(seed++, styles));
    kz::test::write_level_folder(".", ranks, levels,
                                 [&](int, int) { return kz::test::level_like(seed++, styles); });
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "make_levels: %s\n", e.what());
    return 1;
  }
  return 0;
}
