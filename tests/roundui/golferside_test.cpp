// The side a golfer's sprite is seen from, for the golfer animation's value: plain values by themselves, the special
// golfer's own animations through its special animation count.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

#include "framework/core/services.h"
#include "golf/game.h"
#include "scene/golfview.h"

namespace {

TEST(GolferSprites, TheDepthKeyOfACameraDepth) {
  const struct {
    float depth;
    bool fullWidth;
    uint16_t key;
  } cases[] = {{350.0f, false, 0xfffe}, {500.0f, true, 0xfffe}, {0.0f, false, 0x8000}, {-3.0f, true, 0x8000},
               {100.0f, false, 9362},   {100.0f, true, 9362 | 0x8000}, {1.0f, false, 92}};
  for (const auto& c : cases) EXPECT_EQ(GolferDepthKey(c.depth, c.fullWidth), c.key) << c.depth << c.fullWidth;
}

// The handler poses the golfer once per side on its first update and keeps the pose; a club that asks for another
// picture poses it again; the scene reads the current side's record of the golfer to play.
TEST(GolferSprites, ColumnsArePosedOnceAndPosedAgainForAnotherClub) {
  struct Scene : SceneProvider {
    std::vector<int> asked;
    GolferPose PoseGolferModel(const TPlayer& golfer, int animationIndex) override {
      asked.push_back(animationIndex);
      GolferPose p;
      p.movie = golfer.currentClub == 20 ? 1 : 0;
      p.frame = 1;
      p.figureHeight = 0x300000;
      return p;
    }
  } scene;
  SceneProvider* const kept = Svc().scene;
  Svc().scene = &scene;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame* g = CurrentGame();
  TPlayer* p = g->players->GetPlayer(1);
  p->flags |= kGolferTakesPart;
  p->currentClub = 0;
  p->ball.position = Vector3{10.0f, 20.0f, 0.0f};
  g->SetCurrentPlayer(1);
  MainView.FaceGroundPoint(Vector3{10.0f, 40.0f, 0.0f});
  GolferEventHandler h(4);
  EXPECT_EQ(h.GetCurrentEntry(), nullptr);
  h.Update(1, 0);
  EXPECT_EQ(scene.asked, (std::vector<int>{0, 2, 4, 6}));
  ASSERT_NE(h.GetCurrentEntry(), nullptr);
  EXPECT_EQ(h.GetCurrentEntry(), &h.records[0][1]);
  for (int side = 0; side < 4; ++side) {
    EXPECT_EQ(h.records[side][1].pose.movie, 0) << side;
    EXPECT_EQ(h.records[side][1].live, 1) << side;
  }
  EXPECT_EQ(h.records[0][0].pose.movie, -1);  // another golfer's column stays empty
  p->currentClub = 20;
  h.Update(1, 0);
  for (int side = 0; side < 4; ++side) EXPECT_EQ(h.records[side][1].pose.movie, 1) << side;
  DeleteCurrentGame();
  Svc().scene = kept;
}

}  // namespace
