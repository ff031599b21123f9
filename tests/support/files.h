// tests/support/files.h: whole-file reading and writing for tests and fuzz targets, without
// GoogleTest. write_file throws std::runtime_error naming the file when it cannot be written.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace kz::test {

// The file's bytes; empty when it cannot be read.
std::vector<unsigned char> read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string read_text(const std::filesystem::path& path);
// The names of the entries of `dir`, sorted.
std::vector<std::string> files_in(const std::filesystem::path& dir);

}  // namespace kz::test
