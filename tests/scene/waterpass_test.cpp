// Water that lies above low land (hole 7 of the demo course: a pond at the far edge of a raised terrace, the hole
// beyond it lower than its water), drawn through the Direct3D module. The live view finds the water seen in the key
// colour and draws the frame again with the water textured; the mirror of the water line, which leaves the water
// out, would show the land beyond the terrace through it. Which frames measure the water line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "course/holedata.h"
#include "framework/core/services.h"
#include "framework/core/preferencevalues.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "scene/golfdraw.h"
#include "demohole.h"
#include "holeview.h"
#include "platformlib/gfx/vortel.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/water.h"
#include "support/tempfolder.h"

namespace {

class WaterPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = TempFolderPattern("teebox_waterpass");
    folder_ = mkdtemp(pattern.data());
    // As on the hardware display, the hole's water level is worked out at load.
    Facts().hardwareDisplay = 1;
    loaded_ = LoadCachedDemoHole(folder_, 7, error_);
    Facts().hardwareDisplay = 0;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  void TearDown() override { holeview::CloseDirect3D(); }
  static TGolfView LakeView(int kind) {
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("lake"));
    view.projectionKind = kind;
    gAdaptive = AdaptiveDetail{};
    CancelViewBlend();
    RandomUp = RandomDown = 0;
    Water() = WaterState{};
    return view;
  }
  // Of the pixels marked as water in `depth`, those bluer than green in `pixels` (water, not grass).
  static size_t Bluish(const std::vector<uint16_t>& pixels, const std::vector<uint16_t>& depth) {
    size_t n = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      n += IsWaterMarked(depth[i]) && (pixels[i] & 31) > ((pixels[i] >> 6) & 31);
    return n;
  }
  static size_t Marked(const std::vector<uint16_t>& depth) {
    return static_cast<size_t>(std::count_if(depth.begin(), depth.end(), IsWaterMarked));
  }
  static inline std::string folder_, error_;
  static inline bool loaded_ = false;
};

TEST_F(WaterPassTest, TheDemoPondLiesAboveLowLand) {
  ASSERT_TRUE(loaded_) << error_;
  EXPECT_NE(HoleWaterLevel(), 0.0f);
  EXPECT_TRUE(HoleLowLandBelowWater());
}

// The live view runs the pass with or without fog: the pond's pixels are marked in the depth values (where the
// software path finds them too), none is left in the key colour, and the mirror is not used. A secondary picture
// runs no pass: with fog the module mirrors the sky in the water left out, and what lies beyond the terrace shows
// through most of the pond's pixels, which the pass keeps as water.
TEST_F(WaterPassTest, TheLiveViewFindsTheWaterThenDrawsItTextured) {
  ASSERT_TRUE(loaded_) << error_;
  holeview::Picture soft;
  TGolfView softView = LakeView(1);
  holeview::DrawSoftware(softView, soft);
  const size_t softMarked = Marked(soft.depth);
  ASSERT_GT(softMarked, 3000u);
  struct Case {
    int fog;
    bool live;
    bool pass;
  };
  for (const Case c : {Case{0, true, true}, Case{2, true, true}, Case{2, false, false}}) {
    SCOPED_TRACE("fog " + std::to_string(c.fog) + (c.live ? " live" : " secondary"));
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, c.fog, error)) << error;
    TGolfView view = LakeView(1);
    std::vector<uint16_t> pixels(640 * 480), depth(640 * 480);
    HardwareReadBack to;
    to.width = 640, to.height = 480, to.pixels = pixels.data(), to.depth = depth.data();
    to.depthAlways = true, to.live = c.live;
    const HardwareFrameStats stats = DrawHoleHardwarePicture(view, &view.focusPoint, to);
    EXPECT_EQ(stats.waterPass, c.pass ? 1 : 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kWaterKey), 0);
    if (c.pass) {
      EXPECT_EQ(stats.waterRow, -1);
      EXPECT_EQ(stats.waterCellsLeftOut, 0);
      EXPECT_GT(stats.waterMarkers, 0);
      // The same pond as in software, give or take its edges.
      size_t both = 0;
      for (size_t i = 0; i < depth.size(); ++i) both += IsWaterMarked(depth[i]) && IsWaterMarked(soft.depth[i]);
      EXPECT_GT(both, softMarked * 9 / 10);
      EXPECT_LT(Marked(depth), softMarked * 11 / 10);
      EXPECT_GT(Bluish(pixels, soft.depth), softMarked * 8 / 10);
    } else {
      EXPECT_GE(stats.waterRow, 0);
      EXPECT_GT(stats.waterCellsLeftOut, 0);
      EXPECT_EQ(Marked(depth), 0u);
      EXPECT_LT(Bluish(pixels, soft.depth), softMarked * 3 / 10);  // grass through the water
    }
    holeview::CloseDirect3D();
  }
}

// A live picture read back without its depth values (a camera's full-screen view) has nothing find the water left
// in the key colour: the water is drawn with its own texture, and no key-coloured pixel reaches the picture.
TEST_F(WaterPassTest, ALivePictureWithoutDepthValuesLeavesNoKeyColour) {
  ASSERT_TRUE(loaded_) << error_;
  for (const int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    const int32_t rect[4] = {0, 0, 640, 480};
    std::vector<uint16_t> pixels(640 * 480, 0);
    HardwarePage first{pixels.data(), false};
    TGolfView view = LakeView(kind);
    const HardwareFrameStats stats = DrawHoleSceneHardware(view, &first, nullptr, rect, 0, 0, 0, 2);
    EXPECT_EQ(stats.waterPass, 0);
    EXPECT_EQ(stats.waterMarkers, 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kWaterKey), 0);
    holeview::CloseDirect3D();
  }
}

// The hardware hole-scene draw takes its pages and viewport as the view's draw hands them over: with a first page
// the frame is read into it (and the depth values into the second page, the water pass run for the live view); with
// no first page nothing is read back and the overhead view is drawn instead.
TEST_F(WaterPassTest, WithoutAFirstPageTheOverheadViewIsDrawnInsteadOfTheReadBack) {
  ASSERT_TRUE(loaded_) << error_;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  TOverhead& overhead = Overhead();
  overhead.SetSize(0, 0);
  overhead.SetSize(80, 60);
  overhead.SetShown(true);
  constexpr uint16_t kUntouched = 0x1234;
  const int32_t rect[4] = {0, 0, 640, 480};
  std::vector<uint16_t> pixels(640 * 480, kUntouched), depth(640 * 480, kUntouched);
  HardwarePage first{pixels.data(), false}, second{depth.data(), false};
  TGolfView view = LakeView(1);
  HardwareFrameStats stats = DrawHoleSceneHardware(view, nullptr, &second, rect, 0, 0, 0, 2);
  EXPECT_EQ(stats.waterPass, 0);
  EXPECT_EQ(std::count(depth.begin(), depth.end(), kUntouched), 640 * 480) << "no depth values read";
  ASSERT_EQ(overhead.Picture().size(), 80u * 60u) << "the overhead view was composed";
  // With a first page the frame is read back and the overhead view left alone (a shot line would show in it).
  const std::vector<uint16_t> before = overhead.Picture();
  overhead.DrawShotLine(view.focusPoint, Vector3{view.focusPoint.x + 20.0f, view.focusPoint.y + 20.0f, 0.0f}, 0);
  view = LakeView(1);
  stats = DrawHoleSceneHardware(view, &first, &second, rect, 0, 0, 0, 2);
  EXPECT_EQ(stats.waterPass, 1);
  EXPECT_LT(std::count(pixels.begin(), pixels.end(), kUntouched), 640 * 480 / 100);
  EXPECT_EQ(stats.depthRead, 1);
  EXPECT_GT(Marked(depth), 3000u);
  EXPECT_EQ(overhead.Picture(), before);
  // A secondary picture (pass flag 1) runs no water pass.
  view = LakeView(1);
  EXPECT_EQ(DrawHoleSceneHardware(view, &first, &second, rect, 0, 1, 0, 0).waterPass, 0);
  overhead.SetShown(false);
  overhead.ClearShotLine();
  overhead.Release();
}

// The view's draw as one sequence, on either path: the water is reflected only in the live picture (pass flag 0) with
// both pages, through a 3D card only without fog (else its box is emptied, so nothing moves it); with the program in
// the background nothing is drawn at all.
TEST_F(WaterPassTest, TheViewsDrawReflectsTheWaterOnlyInTheLivePictureWithBothPages) {
  ASSERT_TRUE(loaded_) << error_;
  struct Case {
    const char* what;
    bool hardware;
    int fog, pass;
    bool second, active, reflected;
  };
  const Case cases[] = {
      {"software live", false, 0, 0, true, true, true},     {"software secondary", false, 0, 1, true, true, false},
      {"software one page", false, 0, 0, false, true, false}, {"software inactive", false, 0, 0, true, false, false},
      {"hardware live", true, 0, 0, true, true, true},      {"hardware fog", true, 2, 0, true, true, false},
      {"hardware secondary", true, 0, 1, true, true, false},
  };
  constexpr uint16_t kUntouched = 0x1234;
  const int32_t rect[4] = {0, 0, 640, 480};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hardware) {
      std::string error;
      ASSERT_TRUE(holeview::OpenDirect3D(640, 480, c.fog, error)) << error;
      gRenderStart.hardwareActive = 1;
      GraphicsPref(kPrefFogDensity) = c.fog;
    }
    TGolfView view = LakeView(1);
    std::vector<uint16_t> pixels(640 * 480, kUntouched), depth(640 * 480, kUntouched);
    const GolfViewPage page{{pixels.data(), 640, 0, 0, 640, 480}, {depth.data(), 640, 0, 0, 640, 480}};
    Facts().appActive = c.active ? 1 : 0;
    const int sceneKind = 0, passFlag = c.pass;
    uint32_t viewFlags = 0;
    EXPECT_EQ(view.Draw(&page, c.second ? &page : nullptr, rect, &sceneKind, &passFlag, &viewFlags), 0);
    Facts().appActive = 1;
    const WaterState& water = Water();
    EXPECT_EQ(water.box[2] > water.box[0] && water.box[3] > water.box[1], c.reflected);
    const auto untouched = std::count(pixels.begin(), pixels.end(), kUntouched);
    if (c.active) EXPECT_LT(untouched, 640 * 480 / 100);
    else EXPECT_EQ(untouched, 640 * 480);
    gRenderStart.hardwareActive = 0;
    GraphicsPref(kPrefFogDensity) = 0;
    holeview::CloseDirect3D();
  }
}

// No picture through the module leaves the water in the key colour: the live picture has the water pass over it, a
// secondary one (an inset, a preview), which has none, draws its water with the water's texture.
TEST_F(WaterPassTest, NoPictureThroughTheModuleLeavesTheWaterInTheKeyColour) {
  ASSERT_TRUE(loaded_) << error_;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  gRenderStart.hardwareActive = 1;
  const struct {
    const char* what;
    int pass;
    bool second;
  } cases[] = {{"live", 0, true}, {"secondary with depth", 1, true}, {"secondary without depth", 1, false}};
  const int32_t rect[4] = {0, 0, 640, 480};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TGolfView view = LakeView(1);
    std::vector<uint16_t> pixels(640 * 480, 0), depth(640 * 480, 0);
    const GolfViewPage page{{pixels.data(), 640, 0, 0, 640, 480}, {depth.data(), 640, 0, 0, 640, 480}};
    const int sceneKind = 0, passFlag = c.pass;
    uint32_t viewFlags = 0;
    EXPECT_EQ(view.Draw(&page, c.second ? &page : nullptr, rect, &sceneKind, &passFlag, &viewFlags), 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint16_t{0xF81F}), 0);
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint16_t p) { return (p & 31) > ((p >> 6) & 31); }), 1000)
        << "the lake is seen";
  }
  gRenderStart.hardwareActive = 0;
}

// The game's overlay is drawn on the display's drawn page: for a view whose picture is not that page (the scene's own
// image, another page) the drawn page is the default one for the call, and given back after. Without a depth page
// only the second hardware flag brings the overlay, and the game is told the flag.
TEST_F(WaterPassTest, TheGamesOverlayGoesOnTheDefaultPageUnlessTheViewIsOnTheDrawnOne) {
  ASSERT_TRUE(loaded_) << error_;
  struct OverlayGame : TGame {
    OverlayGame() : TGame(0) {}
    void DrawViewOverlay(TGolfView*, int flag) override {
      pages.push_back(DisplayMgr().roles[kRoleDrawn]);
      flags.push_back(flag);
    }
    std::vector<int32_t> pages;
    std::vector<int> flags;
  };
  std::unique_ptr<TGame> kept = TakeCurrentGame();
  ReplaceCurrentGame(std::make_unique<OverlayGame>());
  auto* game = static_cast<OverlayGame*>(CurrentGame());
  ASSERT_NE(game, nullptr);
  DisplayManager& display = DisplayMgr();
  const int32_t keptRole = display.roles[kRoleDrawn];
  display.roles[kRoleDrawn] = 1;
  const struct {
    const char* what;
    int32_t page;
    bool second;
    uint8_t secondHardware;
    int32_t seen;  // the drawn page during the overlay, -1 no overlay
  } cases[] = {
      {"the scene's own picture", -1, true, 0, 0},    {"the drawn page", 1, true, 0, 1},
      {"another display page", 2, true, 0, 0},        {"no depth page", 1, false, 0, -1},
      {"no depth page, second hardware flag", 1, false, 1, 1},
  };
  const int32_t rect[4] = {0, 0, 640, 480};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    game->pages.clear();
    game->flags.clear();
    gRenderStart.secondHardwareFlag = c.secondHardware;
    TGolfView view = LakeView(1);
    std::vector<uint16_t> pixels(640 * 480, 0), depth(640 * 480, 0);
    GolfViewPage page{{pixels.data(), 640, 0, 0, 640, 480}, {depth.data(), 640, 0, 0, 640, 480}};
    page.displayPage = c.page;
    const int sceneKind = 0, passFlag = 1;
    uint32_t viewFlags = 0;
    EXPECT_EQ(view.Draw(&page, c.second ? &page : nullptr, rect, &sceneKind, &passFlag, &viewFlags), 0);
    if (c.seen < 0) {
      EXPECT_TRUE(game->pages.empty());
    } else {
      ASSERT_EQ(game->pages.size(), 1u);
      EXPECT_EQ(game->pages[0], c.seen);
      EXPECT_EQ(game->flags[0], c.secondHardware);
    }
    EXPECT_EQ(display.roles[kRoleDrawn], 1) << "the drawn page given back";
  }
  gRenderStart.secondHardwareFlag = 0;
  display.roles[kRoleDrawn] = keptRole;
  DeleteCurrentGame();
  if (kept) ReplaceCurrentGame(std::move(kept));
}

// The water line is measured (the module mirrors the sky in the water) with fog, or for a view of projection kind
// 0 (the round's live view through the module) without it; never while the depth override is set, nor when the
// caller asks for the water in the key colour or textured.
TEST_F(WaterPassTest, TheWaterLineIsMeasuredWithFogOrForAViewOfKindZero) {
  ASSERT_TRUE(loaded_) << error_;
  struct Case {
    int fog, kind;
    bool depthOverride;
    HardwareWater water;
    bool measured;
  };
  const Case cases[] = {
      {0, 1, false, HardwareWater::Auto, false},  {2, 1, false, HardwareWater::Auto, true},
      {0, 0, false, HardwareWater::Auto, true},   {2, 0, false, HardwareWater::Auto, true},
      {0, 0, true, HardwareWater::Auto, false},   {2, 1, true, HardwareWater::Auto, false},
      {2, 0, false, HardwareWater::Key, false},   {0, 0, false, HardwareWater::Textured, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fog " + std::to_string(c.fog) + " kind " + std::to_string(c.kind) +
                 (c.depthOverride ? " override" : "") + " water " + std::to_string(static_cast<int>(c.water)));
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, c.fog, error)) << error;
    TGolfView view = LakeView(c.kind);
    DepthOverride = c.depthOverride;
    vortellive.window(2);
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint, c.water);
    DepthOverride = false;
    std::vector<uint16_t> pixels(640 * 480);
    vortellive.readrect(0, 0, 640, 480, pixels.data());
    const auto keyed = std::count(pixels.begin(), pixels.end(), kWaterKey);
    if (c.measured) {
      EXPECT_GE(stats.waterRow, 0);
      EXPECT_GT(stats.waterCellsLeftOut, 0);
      EXPECT_EQ(keyed, 0);
    } else {
      EXPECT_EQ(stats.waterRow, -1);
      EXPECT_EQ(stats.waterCellsLeftOut, 0);
      // Key colour, or textured water.
      if (c.water == HardwareWater::Textured) EXPECT_EQ(keyed, 0);
      else EXPECT_GT(keyed, 1000);
    }
    holeview::CloseDirect3D();
  }
}

// A detail tile with water in it is its tile record followed by a second record: in a frame that draws water in the
// key colour the water marker 0.00025 behind it, the tile's water layers taking the spare slot so that the marker
// shows through; in a frame that draws water with its own texture a keyed copy whose land layers take the spare
// slot; nothing when the module mirrors the sky in the water, nor in a frame with no page that keeps the water's
// shades still. Tiles without water are followed by nothing.
TEST_F(WaterPassTest, ATileWithWaterIsFollowedByTheMarkerBehindItOrByItsKeyedCopy) {
  ASSERT_TRUE(loaded_) << error_;
  struct Case {
    const char* name;
    HardwareWater water;
    int kind;
    bool paged;
    int animate;  // the "Animate Water" value: 0 animates the shades
    char follower;
  };
  const Case cases[] = {
      {"key colour", HardwareWater::Key, 1, true, 1, 'M'},
      {"own texture", HardwareWater::Textured, 1, true, 1, 'C'},
      {"no page, still shades", HardwareWater::Textured, 1, false, 1, 0},
      {"no page, animated shades", HardwareWater::Textured, 1, false, 0, 'C'},
      {"water line", HardwareWater::Auto, 0, true, 1, 0},
  };
  constexpr uint16_t kSpare = 19;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    GraphicsPref(kPrefAnimateWater) = c.animate;
    TGolfView view = LakeView(c.kind);
    HardwareWalkRecord trace;
    HardwareWalkTrace = &trace;
    const HardwareFrameStats stats = DrawHardwareSceneFrame(view, 0, 0, 0, c.water, c.paged);
    HardwareWalkTrace = nullptr;
    GraphicsPref(kPrefAnimateWater) = 1;
    EXPECT_EQ(stats.waterRow >= 0, c.kind == 0);
    int wet = 0, dry = 0;
    for (const HardwareWalkRecord::Tile& t : trace.tiles) {
      const int layers = t.slots[2] != 0 ? 3 : 2;
      const auto water = [&](int k) { return (t.waterLayers >> k & 1) != 0; };
      if (t.waterLayers == 0) {
        ++dry;
        EXPECT_EQ(t.follower, 0);
        EXPECT_EQ(t.keyed, 0);
        continue;
      }
      ++wet;
      ASSERT_EQ(t.follower, c.follower);
      EXPECT_EQ(t.keyed, c.follower == 'M' ? 1 : 0);
      EXPECT_EQ(t.stamp & 3u, c.follower == 'M' ? 2u : 0u);
      for (int k = 0; k < layers; ++k) {
        EXPECT_EQ(t.slots[k] == kSpare, c.follower == 'M' && water(k)) << k;
        if (c.follower == 'C') EXPECT_EQ(t.copySlots[k] == kSpare, !water(k)) << k;
      }
      if (c.follower == 'M')
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(t.markerZ[k], t.z[k] + 0.00025f) << k;
      if (c.follower == 'C') {
        EXPECT_EQ(t.copyKeyed, 1);
        EXPECT_EQ(t.copyStamp, t.stamp + 1);
      }
    }
    // The view over the pond sees shore tiles and dry ones.
    EXPECT_GT(wet, 3) << stats.tiles << " tiles";
    EXPECT_GT(dry, 3);
    EXPECT_EQ(stats.keyedCopies, c.follower == 'C' ? wet : 0);
    holeview::CloseDirect3D();
  }
}

}  // namespace
