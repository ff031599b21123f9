#include "support/fresh_state.h"

#include <random>
#include <string>

#include "kz/startup.h"

namespace kz::test {

void FreshState::SetUp() {
  kz::reset_tables();
  previous_ = std::filesystem::current_path();
  // A new folder of its own under a name not taken (create_directory is false when it was).
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  bool made = false;
  for (int attempt = 0; attempt < 100 && !made; ++attempt) {
    scratch_ = base / ("kz-test-" + std::to_string(random()));
    made = std::filesystem::create_directory(scratch_);
  }
  ASSERT_TRUE(made) << "no new scratch folder in " << base;
  std::filesystem::current_path(scratch_);
}

void FreshState::TearDown() {
  std::filesystem::current_path(previous_);
  std::error_code ignored;
  std::filesystem::remove_all(scratch_, ignored);
}

}  // namespace kz::test
