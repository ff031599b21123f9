// tests/support/fresh_state.h: every test starts from the state of a program just started.
// Every shared table is zeroed, the value list rewound and the default palettes filled, and the
// test runs in a new scratch directory that is removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kz::test {

// Zeroes every shared table and redoes the start-up fill.
void reset_all_tables();

class FreshState : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path scratch() const { return scratch_; }

 private:
  std::filesystem::path scratch_;
  std::filesystem::path previous_;
};

// Whole-file helpers for tests.
std::vector<unsigned char> read_file(const std::filesystem::path& path);
// Throws std::runtime_error naming the file when it cannot be written.
void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
std::string read_text(const std::filesystem::path& path);

}  // namespace kz::test
