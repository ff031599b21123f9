// tests/support/level_files.h: the one maker of level files for the tests and the benchmarks,
// without GoogleTest: level-like bytes made from a seed (the same bytes on every run), the rrNN.lvl
// names the pack builder reads, and folders of ranks of them. Writing throws std::runtime_error
// naming the file, as write_file does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kz::test {

inline constexpr std::size_t kStyleByte = 27;
inline constexpr std::size_t kLevelSize = 2048;

// A small level-like file: a 32-byte header with a title and the style byte, 8-byte object records
// with small values, then zero padding. A file of 27 bytes or fewer has no style byte.
std::vector<unsigned char> level_bytes(std::uint32_t seed, unsigned char style,
                                       std::size_t size = kLevelSize);

// A level as a game's levels are, 2,048 bytes: a header of 16-bit fields (the style at byte 27,
// 0 to styles - 1), 32 object records of 8 bytes, 400 terrain records of 4 bytes and 32 steel
// records of 4 bytes, each table used in its first part only and zero after, pieces laid in rows
// (repeated patterns), and a short title padded with spaces at the end.
std::vector<unsigned char> level_like(std::uint32_t seed, int styles = 4);

// The file the pack builder reads for a level, the rank as the file names count it (from 1, two
// digits or more each): level_name(1, 2) is "0102.lvl".
std::string level_name(int rank, int level);

// Writes level_name(rank, level) into `dir` for ranks 1 to `ranks` and levels 1 to `levels` of
// each, rank by rank, each holding make(rank, level).
using LevelMaker = std::function<std::vector<unsigned char>(int rank, int level)>;
void write_level_folder(const std::filesystem::path& dir, int ranks, int levels, const LevelMaker& make);

}  // namespace kz::test
