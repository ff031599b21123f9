// bench/make_levels.cpp: writes the level files of the end-to-end comparison into the current
// directory: RANKS ranks of LEVELS level files each (rrNN.lvl, as the pack builder names them) and
// the stand-by level 0000.lvl, all level-like files of 2,048 bytes made from a fixed seed.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "corpora.h"

namespace {

std::string padded(long v) {
  std::string s = std::to_string(v);
  return s.size() < 2 ? "0" + s : s;
}

void write(const std::string& name, const kz::bench::Bytes& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "make_levels: cannot write %s\n", name.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_levels RANKS LEVELS STYLES\n");
    return 2;
  }
  const long ranks = std::atol(argv[1]), levels = std::atol(argv[2]);
  const int styles = std::atoi(argv[3]);
  std::uint32_t seed = 1;
  write("0000.lvl", kz::bench::level_like(seed++, styles));
  for (long r = 1; r <= ranks; ++r) {
    for (long l = 1; l <= levels; ++l) write(padded(r) + padded(l) + ".lvl", kz::bench::level_like(seed++, styles));
  }
  return 0;
}
