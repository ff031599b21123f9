// The fixed tables: a slot table zeroes on clearing exactly what may have been written, and the
// start-up reset leaves no byte of a file or image behind.
#include <gtest/gtest.h>

#include <cstdint>

#include "kz/core/byte_access.h"
#include "kz/core/images.h"
#include "kz/core/table.h"
#include "kz/core/virtual_files.h"
#include "kz/startup.h"
#include "support/checks.h"
#include "support/fresh_state.h"

namespace {

using Slots = kz::SlotTable<kz::Table<std::uint8_t, 0, 9>, 1, 4>;

long nonzero_bytes(const Slots& t) {
  long n = 0;
  for (long i = Slots::first; i <= Slots::last; ++i) {
    for (long j = 0; j <= 9; ++j) n += t[i][j] != 0;
  }
  return n;
}

TEST(SlotTable, ClearingZeroesEverySlotWrittenSinceTheLastClear) {
  static Slots t;
  t[1][0] = 1;
  kz::Table<std::uint8_t, 0, 9>& kept = t[4];  // written through a reference held on to
  kept[9] = 2;
  t.clear();
  EXPECT_EQ(nonzero_bytes(t), 0);

  // Each clear forgets what it zeroed, and the next one still sees new writes.
  t[2][5] = 3;
  t.clear();
  EXPECT_EQ(nonzero_bytes(t), 0);
  t[2][5] = 4;
  t[3][0] = 5;
  t.clear();
  EXPECT_EQ(nonzero_bytes(t), 0);
}

TEST(SlotTable, SubscriptsOutsideTheTableAreRefused) {
  static Slots t;
  const Slots& read_only = t;
  for (long i : {0L, 5L, -1L}) {
    SCOPED_TRACE(i);
    kz::test::expect_subscript_error([&] { t[i]; });
    kz::test::expect_subscript_error([&] { read_only[i]; });
  }
  kz::test::expect_subscript_error([&] { t[1][10]; });
}

class StartUpReset : public kz::test::FreshState {};

TEST_F(StartUpReset, LeavesNoByteOfAFileOrAnImage) {
  const float f = KZC_NEW_FILE("f");
  KZC_PUT_STRING(f, 0, "ABCDEFGH");
  KZC_CLOSE_FILE(f);  // a closed slot keeps its bytes until the reset
  const float g = KZC_NEW_FILE("g");
  KZC_PUT_STRING(g, 100, "XY");
  const float k = KZC_NEW_IMAGE(2, 2);
  KZC_IMAGEDATA[static_cast<long>(k)][1][1][2] = 7;

  kz::reset_tables();
  for (long slot = 0; slot <= 1; ++slot) {
    for (long i = 0; i <= 101; ++i) ASSERT_EQ(KZC_FILEDATA[slot][i], 0) << slot << ' ' << i;
  }
  EXPECT_EQ(KZC_IMAGEDATA[static_cast<long>(k)][1][1][2], 0);
  EXPECT_EQ(KZC_FILES[0].FLEN, 0u);
  EXPECT_EQ(KZC_IMAGES[static_cast<long>(k)][0], 0);
}

}  // namespace
