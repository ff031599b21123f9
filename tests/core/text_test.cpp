/*
 * Pins number formatting, zero padding, the built-in value list and array sizes to exact results.
 * The two formatting tests loop over case tables, while the list test depends on a read position
 * that each KZC_READ moves on.
 */
#include "kz/core/text.h"

#include <gtest/gtest.h>

#include "support/fresh_state.h"

namespace {

using TextTest = kz::test::FreshState;

TEST_F(TextTest, StrDropsTheSignPlace) {
  struct Case {
    float x;
    const char* text;
  };
  const Case cases[] = {{0, "0"}, {3, "3"}, {-3, "3"}, {0.5f, ".5"}, {12, "12"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KZC_STR(c.x), c.text);
  }
}

TEST_F(TextTest, PadStrPutsZerosInFrontAndNeverCuts) {
  struct Case {
    float x, width;
    const char* text;
  };
  // Width is a minimum: 1234 at width 3 stays whole. The sign is dropped before padding, so -5
  // gives "005", and a width of 2.5 fills three places, not two.
  const Case cases[] = {{0, 3, "000"}, {12, 2, "12"},  {100, 2, "100"},   {7, 3, "007"},   {1234, 3, "1234"},
                        {5, 0, "5"},   {-5, 3, "005"}, {1000, 3, "1000"}, {5, 2.5f, "005"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KZC_PAD_STR(c.x, c.width), c.text);
  }
}

TEST_F(TextTest, ValueListGivesItsNinetySixItemsInOrder) {
  kz::rewind_value_list();
  std::vector<float> items;
  for (int i = 0; i < 96; ++i) items.push_back(KZC_READ());
  EXPECT_EQ(items[0], 0);
  EXPECT_EQ(items[4], 15);  // low entry 1 begins 15, 16, 16, 56
  EXPECT_EQ(items[7], 56);
  EXPECT_EQ(items[71], 4);  // the item written "04"
  EXPECT_EQ(items[95], 36);
  // The 97th read throws instead of wrapping round to the first item.
  EXPECT_THROW(KZC_READ(), kz::SubscriptError);
}

TEST_F(TextTest, ArraySizeIsUpperBoundPlusOne) {
  // An empty array counts as upper bound -1, hence size 0.
  EXPECT_EQ(KZC_ARRAY_SIZE(kz::ByteArray()), 0);
  EXPECT_EQ(KZC_ARRAY_SIZE(kz::ByteArray(96)), 96);
}

}  // namespace
