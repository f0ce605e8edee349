// The side a golfer's sprite is seen from, for the golfer animation's value: plain values by themselves, the special
// golfer's own animations through its special animation count.
#include <gtest/gtest.h>

#include <utility>

#include "golf/player.h"
#include "roundui/gameui.h"

namespace {

TEST(GolferViewSide, PlainValuesAndTheSpecialGolfersAnimationsGiveTheirSides) {
  TPlayer special;
  special.model = 17;
  TPlayer plain;
  plain.model = 3;
  const struct {
    int value, specialSide, plainSide;
  } cases[] = {
      {0, 0, 0}, {2, 1, 1}, {4, 2, 2}, {6, 3, 3}, {8, 3, 3}, {1, 0, 0}, {9, 0, 0},
      // Model 17's own animations: 22 counts as 4, 28 as 2, 34 as 6, 38 as 8; others as 0. Any other model's
      // animations from 10 on count as 0.
      {22, 2, 0}, {28, 1, 0}, {46, 1, 0}, {34, 3, 0}, {36, 3, 0}, {38, 3, 0}, {40, 3, 0}, {23, 0, 0}, {10, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetGolferViewSide(special, c.value), c.specialSide) << c.value;
    EXPECT_EQ(GetGolferViewSide(plain, c.value), c.plainSide) << c.value;
  }
}

}  // namespace
