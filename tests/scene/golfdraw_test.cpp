// The round's main view: placement behind the ball, and the copy onto the display through the overlay's bit 15.
#include <gtest/gtest.h>

#include "demohole.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "holeview.h"
#include "golf/viewplacement.h"
#include "scene/golfdraw.h"
#include "scene/random.h"

namespace {

TEST(GolfDrawTest, ViewReachesTheDisplayOnlyWhereTheOverlayLeavesItToTheScene) {
  SizeGolfViewImages(4, 2);
  GolfViewImages& images = GolfViewBuffers();
  for (size_t i = 0; i < images.view.size(); ++i) images.view[i] = static_cast<uint16_t>(0x1000 + i);
  // Overlay words: bit 15 decides; the other bits do not matter.
  const uint16_t overlay[8] = {0x8000, 0x0000, 0xFFFF, 0x7FFF, 0x8001, 0x0001, 0x8000, 0x4000};
  std::copy(overlay, overlay + 8, images.overlay.begin());
  uint16_t display[2 * 5];  // a pitch wider than the picture
  std::fill(display, display + 10, 0xBEEF);
  CopyViewThroughOverlay(images, Image16{display, 4, 2, 5});
  const uint16_t expected[10] = {0x1000, 0xBEEF, 0x1002, 0xBEEF, 0xBEEF, 0x1004, 0xBEEF, 0x1006, 0xBEEF, 0xBEEF};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(display[i], expected[i]) << i;
}

TEST(GolfDrawTest, OverlayStartsWhollyTheScenesKeepsMarksAndIsMadeAfreshForANewSize) {
  SizeGolfViewImages(3, 3);
  Image16 overlay = GolfViewOverlay();
  ASSERT_EQ(overlay.width, 3);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(overlay.pixels[i] & 0x8000, 0x8000);
  MarkRect16(overlay, MARect{1, 1, 3, 2}, false);
  SizeGolfViewImages(3, 3);
  EXPECT_EQ(GolfViewOverlay().pixels[4] & 0x8000, 0);
  SizeGolfViewImages(5, 4);
  overlay = GolfViewOverlay();
  ASSERT_EQ(overlay.width * overlay.height, 20);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(overlay.pixels[i] & 0x8000, 0x8000);
  EXPECT_EQ(GolfViewImage().pitch, 5);
}

using GolfDrawHoleTest = DemoHoleTest;

// Placed behind a ball, faced toward a point or swung about it, the view looks at it: the point lies ahead, on the
// screen's centre column, for points in every direction.
TEST_F(GolfDrawHoleTest, ViewsLookAtTheirTargetInEveryDirection) {
  ASSERT_TRUE(loaded_);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, 0);
  const Vector3 ball = view.focusPoint;
  const float offsets[8][2] = {{0, 60}, {60, 0}, {0, -60}, {-60, 0}, {40, 40}, {-40, 40}, {40, -40}, {-40, -40}};
  for (const auto& o : offsets) {
    SCOPED_TRACE(std::to_string(o[0]) + "," + std::to_string(o[1]));
    Vector3 target{ball.x + o[0], ball.y + o[1], 0.0f};
    target.z = GetTerrainHeight(target.x, target.y);
    // Placed behind the ball, turned to face the point, swung about it: each looks at it.
    for (int how = 0; how < 3; ++how) {
      SCOPED_TRACE(how);
      if (how == 0) {
        PlaceViewBehind(view, ball, target);
      } else if (how == 1) {
        view.focusPoint = ball;
        view.FaceGroundPoint(target);
      } else {
        view.focusPoint = ball;
        view.AimAtPoint(target, 0x2000);
      }
      ScreenPointF p;
      view.ProjectToScreenFloat(target, &p);
      EXPECT_GT(p.Z, 1.0f);
      EXPECT_NEAR(p.x, static_cast<float>(view.viewLeft + view.centreX), 1.0f);
    }
  }
}

}  // namespace

// The game's placement for a shot reaches the main view: the golfer's offsets behind the ball (a random place for
// the random pair, a lone marker as no offset), the turn of the last shot's view dropped; a placement that keeps the
// camera changes neither.
TEST(GolfDrawTest, APlacementGivesTheMainViewTheGolfersPlaceBehindTheBall) {
  struct Case {
    const char* what;
    float side, back;
    bool keep;
    float wantSide, wantBack;  // NAN: random within the dialog's random range
    int32_t wantTurn;
  };
  const Case cases[] = {
      {"the golfer's place", 1.5f, -3.0f, false, 1.5f, -3.0f, 0},
      {"kept camera", -2.0f, 1.0f, true, 1.5f, -3.0f, 546},
      {"centred", 0.0f, 0.0f, false, 0.0f, 0.0f, 0},
      {"a lone marker", RandomOffsetMarker, -1.0f, false, 0.0f, -1.0f, 0},
      {"random", RandomOffsetMarker, RandomOffsetMarker, false, NAN, NAN, 0},
  };
  MainView.SetOffsets(0.0f, 0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MainViewTurn = 546;
    const uint8_t up = RandomUp;
    GolfViewPlacement p;
    p.sideOffset = c.side;
    p.backOffset = c.back;
    p.keepCamera = c.keep;
    PlaceMainGolfView(p);
    EXPECT_EQ(MainViewTurn, c.wantTurn);
    if (std::isnan(c.wantSide)) {
      EXPECT_GE(MainView.sideOffset, -1.5f);
      EXPECT_LE(MainView.sideOffset, 1.5f);
      EXPECT_GE(MainView.backOffset, -7.0f);
      EXPECT_LE(MainView.backOffset, 0.0f);
      EXPECT_EQ(static_cast<uint8_t>(RandomUp - up), 2);
    } else {
      EXPECT_EQ(MainView.sideOffset, c.wantSide);
      EXPECT_EQ(MainView.backOffset, c.wantBack);
      EXPECT_EQ(RandomUp, up);
    }
  }
  MainViewTurn = 0;
  MainView.SetOffsets(0.0f, 0.0f);
}

// A view turned about the point it looks at keeps that point where it was on the screen and a figure standing there
// its size, whatever offsets placed the camera: the golfer's follow movie takes over from the swing without a jump.
TEST(GolfDrawTest, AViewTurnedAboutItsFocusKeepsTheFigureThereInPlaceAndSize) {
  struct Case {
    float side, back;
    int32_t turn;
  };
  const Case cases[] = {{0.0f, 0.0f, 0x0100}, {1.5f, -3.0f, 0x2000}, {-1.0f, -7.0f, -0x1000}, {0.5f, 2.0f, 0x8000}};
  const Vector3 ball{4.5f, -155.5f, -0.84f};
  const Vector3 target{-9.0f, 147.0f, 0.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "side " << c.side << " back " << c.back << " turn " << c.turn);
    TGolfView v;
    const int32_t rect[4] = {0, 0, 640, 480};
    v.SetViewport(rect, nullptr, 0, 0);
    v.SetOffsets(c.side, c.back);
    PlaceViewBehind(v, ball, target);
    v.UpdateTransformWithOffsets();
    ScreenPointF base, top;
    v.ProjectToScreenFloat(ball, &base);
    v.ProjectToScreenFloat(Vector3{ball.x, ball.y, ball.z + 2.0f}, &top);
    const float cameraDistance = std::hypot(v.cameraX - ball.x, v.cameraZ - ball.y);
    const float height = v.heightTerm, centreY = v.centreYf;

    TurnViewAboutFocus(v, (v.heading + c.turn) & 0xFFFF);
    EXPECT_EQ(v.heading, (ViewHeadingToward(ball, target) + c.turn) & 0xFFFF);
    ScreenPointF turnedBase, turnedTop;
    v.ProjectToScreenFloat(ball, &turnedBase);
    v.ProjectToScreenFloat(Vector3{ball.x, ball.y, ball.z + 2.0f}, &turnedTop);
    EXPECT_NEAR(turnedBase.x, base.x, 0.05f);
    EXPECT_NEAR(turnedBase.y, base.y, 0.05f);
    EXPECT_NEAR(turnedBase.y - turnedTop.y, base.y - top.y, 0.05f);
    EXPECT_NEAR(turnedBase.Z, base.Z, 0.001f);
    EXPECT_NEAR(std::hypot(v.cameraX - ball.x, v.cameraZ - ball.y), cameraDistance, 0.001f);
    EXPECT_EQ(v.heightTerm, height);
    EXPECT_EQ(v.centreYf, centreY);
  }
}
