// tests/support/checks.h: checks shared by the tests of several layers.
#pragma once
#include <gmock/gmock.h>

#include <vector>

#include "kz/core/byte_access.h"
#include "kz/core/table.h"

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

}  // namespace kz::test
