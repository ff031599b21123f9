// fuzz/fuzz_support.h: what the fuzz targets share. Every target's process starts as a program
// does, from kz::reset_tables(): LLVMFuzzerInitialize, defined here, calls it, and libFuzzer and the
// corpus replay both call that once before the first input. Each input then starts from fresh
// tables again (fresh_start, or fresh_files for targets that touch no other table); the readers
// take the input's bytes in memory, and only a target whose routine works on files by name (the
// builder's dialogue) works in a scratch directory of its own; a broken property aborts, so that
// libFuzzer and the corpus replay both stop on it and keep the input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace kz::fuzz {

// kz::reset_tables(): zeroes every shared table and redoes the start-up fill.
void fresh_start();
// Zeroes the virtual-file tables only, for targets that touch nothing else: the image planes
// make a full fresh start cost more than a section decode.
void fresh_files();

// The input as an open virtual file "fuzz.dat" in fresh virtual-file tables, read as a DAT file:
// its handle and section count. None when the input is larger than a virtual file, or when a
// header reaches beyond the store so that the sections cannot be counted.
struct FuzzDat {
  float N;
  float count;
};
std::optional<FuzzDat> open_dat(const std::uint8_t* data, std::size_t size);

// A directory for this process's files, made on first use (in memory under /dev/shm when there is
// one, so that saving a file costs no disk flush) and removed at exit. Its path ends in '/'.
const std::string& scratch_directory();
// Removes every file in the scratch directory.
void empty_scratch_directory();

// Prints what broke and aborts.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const char* what) {
  if (!ok) fail(what);
}

// Reads the input from its front: the fields a target takes before the rest of its bytes.
class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t u16() { return static_cast<std::uint16_t>(byte() << 8 | byte()); }
  const std::uint8_t* rest() const { return data_ + pos_; }
  std::size_t rest_size() const { return size_ - pos_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace kz::fuzz

// Called once before the first input: kz::reset_tables().
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
