#include "support/fresh_state.h"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "kz/core/images.h"
#include "kz/core/settings.h"
#include "kz/core/text.h"
#include "kz/core/virtual_files.h"
#include "kz/graphics/palette.h"

namespace kz::test {

void reset_all_tables() {
  KZC_FILES.clear();
  KZC_FILEDATA.clear();
  KZC_IMAGES.clear();
  KZC_IMAGEDATA.clear();
  KZC_INI.clear();
  KZC_INIDATA.clear();
  KZG_ACTIVE_PALLETE.clear();
  KZG_OUT_PAL = {};
  KZG_DEFAULT_LOW8.clear();
  KZG_MENU_PAL.clear();
  kz::rewind_value_list();
  kz::fill_default_palettes();
}

void FreshState::SetUp() {
  reset_all_tables();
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

std::vector<unsigned char> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kz::test
