// tests/support/fresh_state.h: every test starts from the state of a program just started.
// kz::reset_tables() zeroes every shared table, rewinds the value list and fills the default
// palettes, and the test runs in a new scratch directory that is removed afterwards.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace kz::test {

class FreshState : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path scratch() const { return scratch_; }

 private:
  std::filesystem::path scratch_;
  std::filesystem::path previous_;
};

}  // namespace kz::test
