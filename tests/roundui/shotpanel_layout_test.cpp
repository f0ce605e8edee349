// Where the shot controls' pieces stand around the bottom-right corner at each of the five screen sizes, in the
// demo installation's art of the folder each size reads: inside the screen and the panel, the meter clear of the
// others (the distance panel's longest lines too) and the spin buttons on its rim, clear of the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/core/paths.h"
#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "roundui/clubbar.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/uishapes.h"
#include "roundui/windind.h"
#include "screen_fixture.h"

namespace {

using ShotPanelLayout = roundtest::RoundPictures;

struct Piece {
  std::string name;
  MARect rect;
};

bool Inside(const MARect& inner, const MARect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

bool Overlap(const MARect& a, const MARect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// True when the rectangle reaches onto the meter: its body's drawn pixels or its start button.
bool TouchesMeter(const MARect& r, const TPowerMeterUI& m) {
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x)
      if (m.HitMeter(x, y) || m.HitStartButton(x, y)) return true;
  return false;
}

// The screen the tests after one draw on is given back when it ends, with the shapes and the interface fonts (loaded
// for the last size) freed and the large screens' own art off.
struct KeptScreen {
  int size = Facts().sizeSetting;
  int32_t width = Facts().screenWidth, height = Facts().screenHeight;
  // The screen of a case: its size, its width and height, and whether the large screens have their own art.
  static void Use(int size, int32_t w, int32_t h, int ownArt) {
    Folders().ui1280Art = ownArt;
    Facts().sizeSetting = size;
    Facts().screenWidth = w;
    Facts().screenHeight = h;
  }
  ~KeptScreen() {
    Folders().ui1280Art = 0;
    FreeGameUIShapes();
    FontFreeStandardSet();
    Facts().sizeSetting = size;
    Facts().screenWidth = width;
    Facts().screenHeight = height;
  }
};

// The distance panel as the shot group draws it in the mode, its rectangle grown over both lines of text.
MARect DrawnDistancePanel(int mode, const char* first, const char* second) {
  DistancePanel->mode = mode;
  DistancePanel->firstLine = first;
  DistancePanel->secondLine = second;
  DistancePanel->flags |= kHandlerShown;
  DistancePanel->Draw(0);
  return MARect{DistancePanel->left, DistancePanel->top, DistancePanel->right, DistancePanel->bottom};
}

std::string Show(const MARect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "(%d,%d)-(%d,%d)", r.left, r.top, r.right, r.bottom);
  return text;
}

TEST_F(ShotPanelLayout, PiecesStayInsideTheScreenAndClearOfTheMeterAtEverySize) {
  DataFolders& f = Folders();
  for (PathRecord* ui : {&f.ui640, &f.ui800, &f.ui1024}) {
    *ui = PathRecord{};
    std::snprintf(ui->drive, sizeof ui->drive, "c:");
  }
  PathSetDirectory(&f.ui640, "|DATA|UI640");
  // The 1024 x 768 record is the 800 x 600 folder, as the program builds it.
  PathSetDirectory(&f.ui800, "|DATA|UI800");
  PathSetDirectory(&f.ui1024, "|DATA|UI800");
  // The two large screens with the installation's art of their own, and without it (the 1024 x 768 art).
  f.ui1280 = f.ui1024;
  PathSetDirectory(&f.ui1280, "|DATA|UI1280");
  const struct {
    int size;
    int32_t width, height;
    int ownArt;
  } cases[] = {{0, 640, 480, 0},    {1, 800, 600, 0},    {2, 1024, 768, 0}, {3, 1280, 1024, 0},
               {4, 1600, 1200, 0},  {3, 1280, 1024, 1},  {4, 1600, 1200, 1}};
  const KeptScreen kept;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.ownArt ? " own art" : ""));
    KeptScreen::Use(c.size, c.width, c.height, c.ownArt);
    FreeGameUIShapes();
    ASSERT_EQ(LoadGameUIShapes(GameUIFolder()), 0);
    auto* group = new TShotUIManager;
    ASSERT_EQ(group->CreateControls(), 0);
    const MARect screen{0, 0, c.width, c.height};
    // The full panel of a person's turn.
    const MARect panel = FrameRectAt(GameUIFrame(kShapePanelBack, 1), group->anchorX, group->anchorY);
    EXPECT_TRUE(Inside(panel, screen)) << Show(panel);

    ASSERT_TRUE(PowerMeter && WindIndicator && LiePanel && DistancePanel);
    const TPowerMeterUI& meter = *PowerMeter;
    // The meter is its body's frame, drawn from the shape.
    ASSERT_TRUE(meter.bodyFromShape);
    const MARect body{meter.left, meter.top, meter.right, meter.bottom};
    EXPECT_TRUE(Inside(body, panel)) << "meter " << Show(body) << " in " << Show(panel);

    std::vector<Piece> pieces;
    const MA_EventHandler* bar = group->clubBar;
    pieces.push_back({"club bar", MARect{bar->left, bar->top, bar->right, bar->bottom}});
    std::vector<Piece> spinButtons;
    for (uint32_t i = 0; MA_EventHandler* h = group->list.At(i); ++i)
      if (auto* button = dynamic_cast<TInRoundButton*>(h))
        (dynamic_cast<TBallSpinBtn*>(h) ? spinButtons : pieces)
            .push_back({"button " + std::to_string(i), FrameRectAt(button->GetHitShape(0), group->anchorX, group->anchorY)});
    ASSERT_EQ(spinButtons.size(), 4u);
    pieces.push_back({"lie panel", FrameRectAt(GameUIFrame(kShapeLieInfo, 0), group->anchorX, group->anchorY)});
    int32_t w = 0, h = 0;
    GameUILayoutScreen(&w, &h);
    pieces.push_back({"distance panel", TShotDistInfoUI::LayoutFor(group->anchorX, group->anchorY, w, h, 0).panel});
    pieces.push_back({"wind", WindIndicator->dirty});
    // Its longest lines reach left of the panel's place, toward the meter.
    const struct {
      int mode;
      const char *first, *second;
    } lines[] = {{0, "To pin: 560y", "Target: 350y"}, {2, "To pin: 560y", "Shot dist: 350y"},
                 {0, "To cup: 120'", "Target: 120'"}};
    for (const auto& l : lines)
      pieces.push_back({std::string("distance lines ") + l.second, DrawnDistancePanel(l.mode, l.first, l.second)});
    for (const Piece& p : pieces) {
      EXPECT_LT(p.rect.left, p.rect.right) << p.name;
      EXPECT_TRUE(Inside(p.rect, panel)) << p.name << " " << Show(p.rect) << " outside " << Show(panel);
      EXPECT_FALSE(TouchesMeter(p.rect, meter)) << p.name << " " << Show(p.rect);
    }
    // The spin buttons sit on the meter's rim, never under it: their centres are off the meter's body. They stand
    // clear of every other piece.
    for (const Piece& p : spinButtons) {
      EXPECT_TRUE(Inside(p.rect, panel)) << p.name << " " << Show(p.rect) << " outside " << Show(panel);
      const int32_t x = (p.rect.left + p.rect.right) / 2, y = (p.rect.top + p.rect.bottom) / 2;
      EXPECT_FALSE(meter.HitMeter(x, y) || meter.HitStartButton(x, y)) << p.name << " " << Show(p.rect);
      for (const Piece& q : pieces)
        EXPECT_FALSE(Overlap(p.rect, q.rect)) << p.name << " " << Show(p.rect) << " on " << q.name << " " << Show(q.rect);
    }
    delete group;
  }
}

// The large screens lay the distance panel out on the 1280 x 1024 frame when the installation has their own art,
// with its texts on that art's panel; without that art they keep the 1024 x 768 art's numbers, so the texts stay
// on the art they are shown with (on the 1280 x 1024 frame they stood 127 pixels above the 800 x 600 art).
TEST_F(ShotPanelLayout, TheLargeScreensTextsStandOnTheArtTheyAreShownWith) {
  DataFolders& f = Folders();
  for (PathRecord* ui : {&f.ui1024, &f.ui1280}) {
    *ui = PathRecord{};
    std::snprintf(ui->drive, sizeof ui->drive, "c:");
  }
  PathSetDirectory(&f.ui1024, "|DATA|UI800");
  PathSetDirectory(&f.ui1280, "|DATA|UI1280");
  const KeptScreen kept;
  const struct {
    int size;
    int ownArt;
    int32_t width, height, layoutW, layoutH;
  } cases[] = {{3, 1, 1280, 1024, 1280, 1024}, {4, 1, 1600, 1200, 1280, 1024}, {3, 0, 1280, 1024, 800, 600},
               {4, 0, 1600, 1200, 800, 600},   {2, 1, 1024, 768, 800, 600}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.ownArt ? " own art" : ""));
    KeptScreen::Use(c.size, c.width, c.height, c.ownArt);
    int32_t w = 0, h = 0;
    GameUILayoutScreen(&w, &h);
    EXPECT_EQ(w, c.layoutW);
    EXPECT_EQ(h, c.layoutH);
    EXPECT_EQ(GameUIFolder(), c.size >= 3 && c.ownArt ? &f.ui1280 : &f.ui1024);
    if (c.layoutW == 1280) {
      const MARect r = TShotDistInfoUI::LayoutFor(1000, 900, w, h, 0).panel;
      EXPECT_EQ(r.left, 884);
      EXPECT_EQ(r.right, 974);
      EXPECT_EQ(r.top, 592);
      EXPECT_EQ(r.bottom, 633);
    }
    FreeGameUIShapes();
    ASSERT_EQ(LoadGameUIShapes(GameUIFolder()), 0);
    auto* group = new TShotUIManager;
    ASSERT_EQ(group->CreateControls(), 0);
    ASSERT_NE(DistancePanel, nullptr);
    const MARect drawn = DrawnDistancePanel(0, "To pin: 395y", "Target: 213y");
    const MARect art = FrameRectAt(GameUIFrame(kShapePanelBack, 1), group->anchorX, group->anchorY);
    EXPECT_TRUE(Inside(drawn, art)) << Show(drawn) << " outside " << Show(art);
    delete group;
  }
}

}  // namespace

namespace {

// Pixels of the screen that differ between two crops of the same rectangle.
int Changed(const d3dtest::Picture& a, const d3dtest::Picture& b) {
  int n = 0;
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) n += a.rgb[i] != b.rgb[i] ? 1 : 0;
  return n;
}

}  // namespace

// On the driving range, where balls are hit at targets and none is holed, the distance panel shows no lines while
// the golfer aims; a replay's shot distance (the second line) still shows. Every other game shows both.
TEST_F(ShotPanelLayout, TheDrivingRangeLeavesTheDistanceLinesOutBesideAReplaysShot) {
  roundtest::UseDemoArtFolders();
  const KeptScreen kept;
  ASSERT_EQ(LoadGameUIShapes(GameUIFolder()), 0);
  auto* group = new TShotUIManager;
  ASSERT_EQ(group->CreateControls(), 0);
  ASSERT_NE(DistancePanel, nullptr);
  int32_t w = 0, h = 0;
  GameUILayoutScreen(&w, &h);
  const TShotDistInfoUI::Layout l = TShotDistInfoUI::LayoutFor(group->anchorX, group->anchorY, w, h, 0);
  // Each line's band: left of its right end (the icons stand right of it), one text line high.
  const auto band = [](int32_t right, int32_t y) { return Crop(right - 70, y, 70, 10); };
  const struct {
    int mode;
    bool replay;
    bool first, second;
  } cases[] = {{kModeStroke, false, true, true},       {kModeStroke, true, true, true},
               {kModeDrivingRange, false, false, false}, {kModeDrivingRange, true, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + (c.replay ? " replay" : ""));
    ASSERT_EQ(CreateGame(c.mode), 1);
    SetReplayPlaying(c.replay);
    PaintView();
    const d3dtest::Picture first = band(l.firstLineRight, l.firstLineY), second = band(l.secondLineRight, l.secondLineY);
    DrawnDistancePanel(0, "To pin: 150y", "Target: 140y");
    EXPECT_EQ(Changed(first, band(l.firstLineRight, l.firstLineY)) > 0, c.first);
    EXPECT_EQ(Changed(second, band(l.secondLineRight, l.secondLineY)) > 0, c.second);
  }
  SetReplayPlaying(false);
  delete group;
}
