// tests/support/checks.h: checks shared by the tests of several layers, and the virtual files they
// look into: one made holding given bytes, and the bytes read back.
#pragma once
#include <gmock/gmock.h>

#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"

namespace kz::test {

// Expects f() to stop with kz::SubscriptError and its exact message.
template <typename F>
void expect_subscript_error(F f) {
  EXPECT_THAT(f, ::testing::ThrowsMessage<kz::SubscriptError>(::testing::StrEq("Subscript out of range")));
}

// Bytes first..last of virtual file f, as numbers, for comparing with literals.
inline std::vector<int> file_bytes(float f, int first, int last) {
  std::vector<int> out;
  for (int p = first; p <= last; ++p) out.push_back(static_cast<int>(KZC_GET_BYTE(f, p)));
  return out;
}

// A new virtual file "test.dat" holding the bytes from position `at` (zeros before them).
inline float dat_with(const ByteArray& bytes_in_file, float at = 0) {
  const float f = KZC_NEW_FILE("test.dat");
  KZC_PUT_ARRAY(f, at, bytes_in_file);
  return f;
}

// The bytes of virtual file f, positions 0 to its length - 1.
inline ByteArray file_content(float f) {
  ByteArray out(kz::file_record(f).FLEN);
  KZC_GET_ARRAY(f, 0, out);
  return out;
}

// n bytes of virtual file f from position `from`, for comparing with byte arrays.
inline ByteArray file_range(float f, float from, std::size_t n) {
  ByteArray out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.vec()[i] = static_cast<std::uint8_t>(KZC_GET_BYTE(f, from + static_cast<float>(i)));
  }
  return out;
}

}  // namespace kz::test
