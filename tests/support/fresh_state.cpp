#include "support/fresh_state.h"

#include <unistd.h>

#include <string>

#include "kz/startup.h"

namespace kz::test {

void FreshState::SetUp() {
  kz::reset_tables();
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "kz-test-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  scratch_ = pattern;
  std::filesystem::current_path(scratch_);
}

void FreshState::TearDown() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

}  // namespace kz::test
