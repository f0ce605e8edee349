#include <gtest/gtest.h>

#include <vector>

#include "framework/core/services.h"
#include "golf/viewplacement.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/animlist.h"
#include "scene/golfdraw.h"
#include "scene/random.h"
#include "scene/water.h"

namespace {

struct Pictures {
  int32_t w, h;
  std::vector<uint16_t> colour, depth, background;
  Pictures(int32_t width, int32_t height)
      : w(width), h(height), colour(static_cast<size_t>(width) * height, 0x4208),
        depth(colour.size(), 0x8400), background(colour.size(), 0x4208) {}
  Surface16 Colour() { return {colour.data(), w, 0, 0, w, h}; }
  Surface16 Depth() { return {depth.data(), w, 0, 0, w, h}; }
  WaterPages Pages() { return {Colour(), Depth(), {background.data(), w, 0, 0, w, h}}; }
  void MarkWater(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) depth[static_cast<size_t>(y) * w + x] = 0x8201;
  }
};

TEST(Water, TheReflectionKeepsTheBoxOfTheWaterItFound) {
  const struct {
    const char* what;
    int32_t x0, y0, x1, y1;
    int setting;
  } cases[] = {{"a pond", 5, 10, 13, 15, 0}, {"water along the last row", 0, 47, 64, 48, 2},
               {"water in the first column", 0, 20, 1, 30, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Pictures p(64, 48);
    p.MarkWater(c.x0, c.y0, c.x1, c.y1);
    Water() = WaterState{};
    Water().setting = c.setting;
    DrawWaterReflection(p.Colour(), p.Depth(), 2);
    const int32_t expected[4] = {c.x0, c.y0, c.x1, c.y1};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Water().box[k], expected[k]);
      EXPECT_EQ(Water().previousBox[k], expected[k]);
    }
  }
  // No water: an empty box, and no animation is due.
  Pictures dry(64, 48);
  DrawWaterReflection(dry.Colour(), dry.Depth(), 2);
  EXPECT_EQ(Water().box[2], 0);
  EXPECT_EQ(Water().box[3], 0);
  EXPECT_FALSE(IsWaterAnimationDue(100000, {}));
}

// A picture read back from the card: its key-coloured pixels become marked water (and lose the key colour, the
// reflection's source rows must not mirror it); every other pixel loses a stale marker.
TEST(Water, KeyColouredPixelsOfAPictureReadBackBecomeMarkedWater) {
  Pictures p(16, 8);
  for (int32_t x = 4; x < 9; ++x) p.colour[static_cast<size_t>(5) * p.w + x] = kWaterKey;
  p.depth[0] = 0x8201;  // marked, not key-coloured
  MarkWaterPixels(p.Colour(), p.Depth());
  for (int32_t y = 0; y < p.h; ++y)
    for (int32_t x = 0; x < p.w; ++x) {
      const size_t k = static_cast<size_t>(y) * p.w + x;
      const bool wet = y == 5 && x >= 4 && x < 9;
      EXPECT_EQ(IsWaterMarked(p.depth[k]), wet) << x << "," << y;
      EXPECT_EQ(p.depth[k] & 0xFFFE, k == 0 ? 0x8200 : 0x8400);
      EXPECT_NE(p.colour[k], kWaterKey);
    }
  // Found by the reflection as software water is.
  Water() = WaterState{};
  DrawWaterReflection(p.Colour(), p.Depth(), 2);
  EXPECT_EQ(Water().box[0], 4);
  EXPECT_EQ(Water().box[2], 9);
}

// Still water drawn in its own texture comes back already marked by its depth: kept when asked, as key-coloured water
// is marked; without the request a stale marker goes.
TEST(Water, MarksTheDepthAlreadyGaveAreKeptWhenAsked) {
  for (const bool keep : {false, true}) {
    Pictures p(8, 4);
    p.colour[1] = kWaterKey;
    p.depth[2] = 0x8201;
    MarkWaterPixels(p.Colour(), p.Depth(), keep);
    EXPECT_TRUE(IsWaterMarked(p.depth[1]));
    EXPECT_EQ(IsWaterMarked(p.depth[2]), keep);
    EXPECT_EQ(p.colour[2], 0x4208);  // its own texture stays
    EXPECT_FALSE(IsWaterMarked(p.depth[3]));
  }
}

// Moving shades: light levels 0-15 whatever the cell's level, corners shared by two cells alike (the lake has no
// seams), back where they were after a whole turn of the clock (4 s), and moved a quarter turn later.
TEST(Water, MovingShadesStayInRangeJoinAtSharedCornersAndTurnWithTheClock) {
  for (const int level : {0, 7, 15}) {
    for (const int32_t step : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "level " << level << " step " << step);
      bool moved = false;
      for (int32_t c = 0; c < 24; c += step) {
        for (int32_t r = 0; r < 24; r += step) {
          int a[4], right[4], below[4], turned[4], later[4];
          AnimateWaterShades(c, r, step, level, 300, a);
          AnimateWaterShades(c + step, r, step, level, 300, right);
          AnimateWaterShades(c, r + step, step, level, 300, below);
          AnimateWaterShades(c, r, step, level, 4300, turned);
          AnimateWaterShades(c, r, step, level, 1300, later);
          for (int k = 0; k < 4; ++k) {
            EXPECT_GE(a[k], 0);
            EXPECT_LE(a[k], 15);
            EXPECT_EQ(a[k], turned[k]);
            moved |= a[k] != later[k];
          }
          EXPECT_EQ(a[1], right[0]);
          EXPECT_EQ(a[2], right[3]);
          EXPECT_EQ(a[3], below[0]);
          EXPECT_EQ(a[2], below[1]);
        }
      }
      EXPECT_TRUE(moved);
    }
  }
}

// The animation's steps move the shades' clock; a step that is not due leaves it.
TEST(Water, AnimationStepsMoveTheShadesClock) {
  Pictures p(64, 48);
  p.MarkWater(8, 8, 40, 30);
  Water() = WaterState{};
  DrawWaterReflection(p.Colour(), p.Depth(), 2);
  ASSERT_TRUE(StepWaterAnimation(1000, p.Pages(), {}));
  EXPECT_EQ(Water().shadeClock, 1000u);
  EXPECT_FALSE(StepWaterAnimation(1010, p.Pages(), {}));
  EXPECT_EQ(Water().shadeClock, 1000u);
  ASSERT_TRUE(StepWaterAnimation(1040, p.Pages(), {}));
  EXPECT_EQ(Water().shadeClock, 1040u);
}

TEST(Water, AnimationWaitsForTheGameAndRedrawsTheAreaAtMostEvery66Ms) {
  Pictures p(64, 48);
  p.MarkWater(8, 8, 40, 30);
  Water() = WaterState{};
  DrawWaterReflection(p.Colour(), p.Depth(), 2);
  EXPECT_FALSE(IsWaterAnimationDue(1000, {true, 0, false}));     // animations paused
  EXPECT_FALSE(IsWaterAnimationDue(1000, {false, 0x723, false}));  // the golf status that stills the water
  EXPECT_FALSE(IsWaterAnimationDue(1000, {false, 0, true}));     // the after-shot screen
  const int32_t area[4] = {0, 0, 20, 20};
  std::copy(area, area + 4, Water().redrawArea);
  const struct {
    uint32_t now;
    bool stepped;
    uint32_t nextRedraw;
  } steps[] = {{1000, true, 1066}, {1020, false, 1066}, {1033, true, 1066}, {1066, true, 1132}, {1099, true, 1132}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.now);
    EXPECT_EQ(StepWaterAnimation(s.now, p.Pages(), {}), s.stepped);
    EXPECT_EQ(Water().nextRedraw, s.nextRedraw);
  }
  // An empty area (all -1) is never redrawn, nor is any with double buffering.
  std::fill(Water().redrawArea, Water().redrawArea + 4, -1);
  EXPECT_TRUE(StepWaterAnimation(2000, p.Pages(), {}));
  EXPECT_EQ(Water().nextRedraw, 1132u);
  std::copy(area, area + 4, Water().redrawArea);
  Water().doubleBuffer = true;
  EXPECT_TRUE(StepWaterAnimation(3000, p.Pages(), {}));
  EXPECT_EQ(Water().nextRedraw, 1132u);
}

TEST(Water, WavesMoveOnlyMarkedPixels) {
  Pictures p(64, 48);
  p.MarkWater(8, 8, 40, 30);
  Water() = WaterState{};
  DrawWaterReflection(p.Colour(), p.Depth(), 2);
  p.background = p.colour;
  Water().rowStep = 1;
  AnimateWater(p.Pages());
  int changed = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const size_t i = static_cast<size_t>(y) * 64 + x;
      const bool water = x >= 8 && x < 40 && y >= 8 && y < 30;
      if (!water) {
        ASSERT_EQ(p.colour[i], p.background[i]) << x << "," << y;
      }
      changed += p.colour[i] != p.background[i];
    }
  EXPECT_GT(changed, 0);
  EXPECT_EQ(WaveBrightness(1, 31), 2);
  EXPECT_EQ(WaveBrightness(1, 95), -2);
}

TEST(Water, ARippleFromTheBallEndsAfter51Steps) {
  Pictures p(640, 480);
  p.MarkWater(0, 0, 640, 480);
  Water() = WaterState{};
  StartRipple(320, 300);
  for (int step = 1; step <= 51; ++step) {
    DrawRipple(p.Pages());
    ASSERT_EQ(Water().rippleSize == 0, step == 51) << step;
  }
}

// A ripple at the picture's edge is clipped to its rows and columns.
TEST(Water, RipplesAtTheEdgesStayInsideThePicture) {
  const struct {
    int32_t x, y;
  } places[] = {{0, 0}, {639, 479}, {2, 470}, {636, 3}};
  for (const auto& at : places) {
    Pictures p(640, 480);
    p.MarkWater(0, 0, 640, 480);
    Water() = WaterState{};
    StartRipple(at.x, at.y);
    for (int step = 0; step < 51; ++step) DrawRipple(p.Pages());
    EXPECT_EQ(Water().rippleSize, 0);
  }
}

// Between shots nothing redraws the view: the animation list's pass steps the water of the view as last drawn and
// puts it on the display where the overlay leaves the pixels to the scene and the water lies, every 33 ms and only
// there: what stands over the view round the water (the golfer at address, the arc), in the rows a ripple rings out
// to as elsewhere, stays.
TEST(Water, TheListsPassMovesTheViewsWaterOntoTheDisplayWhileNothingElseRuns) {
  if (!memstarted()) initmem();
  rowspacesize = 14336;
  initrow();
  WindowDesc* screen = createwindowadra(64, 48, 16, 1);
  ASSERT_NE(screen, nullptr);
  DisplayWindow = *screen;
  ASSERT_EQ(DisplayManagerInit(MARect{0, 0, 64, 48}, 16), 1);
  SizeGolfViewImages(64, 48);
  GolfViewImages& images = GolfViewBuffers();
  Pictures p(64, 48);
  p.MarkWater(8, 8, 40, 30);
  Water() = WaterState{};
  DrawWaterReflection(p.Colour(), p.Depth(), 2);
  images.view = p.colour;
  images.depth = p.depth;
  images.background = p.colour;
  // The interface covers the water's left columns.
  MarkRect16(GolfViewOverlay(), MARect{8, 8, 12, 30}, false);
  WindowDesc* w = DrawnImage()->window;
  const auto display = [&](int32_t x, int32_t y) { return reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x]; };
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x] = 0x1234;
  Facts().appActive = 1;
  AnimationList() = TAnimationList{};
  AmbientStepDue = [](uint32_t now) { return MainViewWaterDue(now); };
  AmbientStep = [](uint32_t now) { StepMainViewWater(now); };
  const struct {
    uint32_t now;
    bool moved;
  } passes[] = {{1000, true}, {1010, false}, {1040, true}};
  for (const auto& pass : passes) {
    SCOPED_TRACE(pass.now);
    const uint32_t before = AnimationList().lastUpdateTime;
    UpdateAnimationList(pass.now);
    EXPECT_EQ(AnimationList().lastUpdateTime != before, pass.moved);
  }
  int water = 0, covered = 0, notTheView = 0, roundWater = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const bool inWater = x >= 8 && x < 40 && y >= 8 && y < 30;
      if (display(x, y) == 0x1234) continue;
      if (inWater) (x < 12 ? covered : water)++;
      else ++roundWater;
      // What reaches the display is the view as the water left it (round the water, the view as it was drawn).
      notTheView += display(x, y) != images.view[static_cast<size_t>(y) * 64 + x];
    }
  EXPECT_GT(water, 100);
  EXPECT_EQ(covered, 0) << "the interface's pixels stay";
  EXPECT_GT(Water().rippleSize, 0) << "a ripple rings out over the rows below the water";
  EXPECT_EQ(roundWater, 0) << "what stands over the view round the water stays";
  EXPECT_EQ(notTheView, 0);
  int moved = 0;
  for (size_t i = 0; i < images.view.size(); ++i) moved += images.view[i] != p.colour[i];
  EXPECT_GT(moved, 0) << "the waves moved";
  // Paused (a dialog is up), the pass leaves the water.
  SetAnimationsPaused(true);
  EXPECT_FALSE(MainViewWaterDue(2000));
  SetAnimationsPaused(false);
  AmbientStepDue = nullptr;
  AmbientStep = nullptr;
  DisplayManagerClose();
  releasewindow();
  DisplayWindow = WindowDesc{};
  removewindow(screen);
}

// The rows of the water (8..29) whose pixels the last move changed.
int ChangedWaterRows(const Pictures& p) {
  int rows = 0;
  for (int32_t y = 8; y < 30; ++y) {
    bool changed = false;
    for (int32_t x = 8; x < 40; ++x) changed |= p.colour[static_cast<size_t>(y) * p.w + x] != p.background[static_cast<size_t>(y) * p.w + x];
    rows += changed;
  }
  return rows;
}

// A view placed anew, or drawn at a new size, has all its water animated at once, its waves slanted by the wind's
// sector; in between a step moves one row in eight.
TEST(Water, AViewPlacedAnewOrResizedHasAllItsWaterAnimatedAtOnce) {
  static int sector = 0;
  WaterWindSector = [] { return sector; };
  const struct {
    int sector;
    bool slant;
  } winds[] = {{0, false}, {2, true}, {8, true}, {9, false}, {15, false}};
  for (const auto& wind : winds) {
    SCOPED_TRACE(wind.sector);
    Pictures p(64, 48);
    p.MarkWater(8, 8, 40, 30);
    Water() = WaterState{};
    DrawWaterReflection(p.Colour(), p.Depth(), 2);
    p.background = p.colour;
    sector = wind.sector;
    GolfViewPlacement keep;
    keep.keepCamera = true;
    keep.redraw = false;
    PlaceMainGolfView(keep);
    MoveMainViewWater(p.Pages(), 1000);
    EXPECT_EQ(Water().windSlant, wind.slant);
    EXPECT_GE(ChangedWaterRows(p), 20) << "the whole water at once";
    // The next picture of the same view moves on by a step.
    p.colour = p.background;
    MoveMainViewWater(p.Pages(), 1100);
    EXPECT_GE(ChangedWaterRows(p), 1);
    EXPECT_LE(ChangedWaterRows(p), 3) << "one row in eight";
    // A new layout of the screen sizes the view's pictures anew.
    SizeGolfViewImages(64 + 8 * (wind.sector + 1), 48);
    p.colour = p.background;
    MoveMainViewWater(p.Pages(), 1200);
    EXPECT_GE(ChangedWaterRows(p), 20);
  }
  WaterWindSector = nullptr;
}

}  // namespace
