// Golden pictures of the meter and the arc, drawn into small 16-bit pictures (exact).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/gameapp.h"
#include "roundui/uishapes.h"
#include "roundui_fixture.h"
#include "shapewriter.h"
#include "support/golden.h"
#include "windows.h"
#include "winapi/testing.h"
#include "support/tempfolder.h"

namespace {

namespace wt = winapi::testing;
using roundtest::Hole;
using roundtest::Picture16;

d3dtest::Picture ToPicture(const Picture16& p) {
  d3dtest::Picture out;
  out.width = p.width;
  out.height = p.height;
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) out.rgb.push_back(p.Rgb(x, y));
  return out;
}

void Expect(const Picture16& p, const char* name) { d3dtest::ExpectGolden(ToPicture(p), name, 0, "roundui"); }

// The hole behind the arc: sky above the horizon line, fairway below.
Picture16 Scenery() {
  Picture16 p(320, 240, 0);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = y < 90 ? 0x5D7F : 0x2C64;
  return p;
}

using PicturesTest = roundtest::VirtualClockTest;

// A swing of the meter with the space bar pressed at the given times of the virtual clock.
void SwingWithSpacePresses(TPowerMeterUI& meter, std::initializer_list<uint32_t> times, bool practice) {
  std::vector<wt::ScriptedEvent> script;
  for (uint32_t at : times) {
    auto press = wt::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  wt::StartInputScript(script, 1);
  meter.RunSwing(practice);
  wt::StopInputScript();
}

TEST_F(PicturesTest, MeterIdleAndAfterAScriptedSwing) {
  Hole hole;
  hole.meter.Layout(60, 60, 54);
  hole.meter.computeShot = [](TPowerMeterUI*) {};
  Picture16 idle(120, 120, 0x2104);
  Pixels16 t = idle.Target();
  hole.meter.Paint(t);
  Expect(idle, "meter_idle");

  SwingWithSpacePresses(hole.meter, {1350u, 1900u}, false);
  Picture16 swung(120, 120, 0x2104);
  t = swung.Target();
  hole.meter.Paint(t);
  Expect(swung, "meter_after_swing");
}

TEST_F(PicturesTest, ProSwingIcon) {
  Hole hole;
  hole.meter.Layout(60, 60, 54);
  hole.golfer.wordK = 1;
  hole.meter.state = kMeterBackswing;
  hole.meter.needle = -4000;
  Picture16 p(120, 120, 0x2104);
  Pixels16 t = p.Target();
  hole.meter.Paint(t);
  Expect(p, "proswing_icon");
}

TEST_F(PicturesTest, DriversArcWithMarkersAndTag) {
  Hole hole;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  hole.arc.ArcDelayedRedrawTime = 1;  // aiming: the tag shows
  Picture16 p = Scenery();
  Pixels16 t = p.Target();
  hole.arc.Paint(t);
  EXPECT_TRUE(hole.arc.drawn);
  Expect(p, "driver_arc");
}

// The ribbon and its marker are copied onto the picture only where the scene is not nearer than they are: a hill
// standing in front of part of the flight hides that part, the sky and the ground beyond it hide nothing.
TEST_F(PicturesTest, SceneryNearerThanTheFlightHidesItsPartOfTheArc) {
  Hole hole;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  const Picture16 scenery = Scenery();
  Picture16 whole = Scenery();
  Pixels16 t = whole.Target();
  hole.arc.Paint(t);
  // The flight's pixels and the rows they span.
  int32_t top = whole.height, bottom = 0;
  for (int32_t y = 0; y < whole.height; ++y)
    for (int32_t x = 0; x < whole.width; ++x)
      if (whole.pixels[static_cast<size_t>(y) * whole.width + x] != scenery.pixels[static_cast<size_t>(y) * whole.width + x])
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
  ASSERT_LT(top, bottom);
  // Scenery far beyond everything (the sky's depth): the arc as without a test.
  std::vector<uint16_t> depth(static_cast<size_t>(whole.width) * whole.height, 0xFFFE);
  Picture16 beyond = Scenery();
  t = beyond.Target();
  hole.arc.Paint(t, depth.data());
  EXPECT_EQ(beyond.pixels, whole.pixels);
  // A picture drawn without depth values (all zero) hides nothing either.
  std::vector<uint16_t> none(depth.size(), 0);
  Picture16 unknown = Scenery();
  t = unknown.Target();
  hole.arc.Paint(t, none.data());
  EXPECT_EQ(unknown.pixels, whole.pixels);
  // A hill right in front of the camera across the upper half of the flight's rows.
  const int32_t hillBottom = (top + bottom) / 2;
  for (int32_t y = top; y < hillBottom; ++y)
    std::fill_n(depth.begin() + static_cast<std::ptrdiff_t>(y) * whole.width, whole.width, uint16_t{0x8002});
  Picture16 hidden = Scenery();
  t = hidden.Target();
  hole.arc.Paint(t, depth.data());
  size_t coveredBefore = 0;
  for (int32_t y = 0; y < whole.height; ++y)
    for (int32_t x = 0; x < whole.width; ++x) {
      const size_t i = static_cast<size_t>(y) * whole.width + x;
      if (y >= top && y < hillBottom) {
        coveredBefore += whole.pixels[i] != scenery.pixels[i];
        EXPECT_EQ(hidden.pixels[i], scenery.pixels[i]) << x << "," << y;
      } else {
        EXPECT_EQ(hidden.pixels[i], whole.pixels[i]) << x << "," << y;
      }
    }
  EXPECT_GT(coveredBefore, 100u);
}

// The tag shows while the golfer aims: a real swing ends that at once (it stayed over the flight and the after-shot
// view when the swing came within a second of the last aim change); a practice swing leaves it.
TEST_F(PicturesTest, ARealSwingTakesTheArcsTagAway) {
  for (const bool practice : {true, false}) {
    SCOPED_TRACE(practice ? "practice" : "real");
    Hole hole;
    ASSERT_EQ(CurrentTargetingHandler, &hole.arc);
    hole.meter.Layout(60, 60, 54);
    hole.meter.computeShot = [](TPowerMeterUI*) {};
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    hole.arc.ArcDelayedRedrawTime = timeGetTime() + 1000;  // the aim was just changed
    Picture16 p = Scenery();
    Pixels16 t = p.Target();
    hole.arc.Paint(t);
    ASSERT_GT(hole.arc.tagRight, hole.arc.tagLeft);
    SwingWithSpacePresses(hole.meter, {200u, 500u}, practice);
    EXPECT_EQ(hole.arc.ArcDelayedRedrawTime != 0, practice);
    EXPECT_EQ(hole.arc.tagRight > hole.arc.tagLeft, practice);
  }
}

// The target laid on the green from the interface's "targetp.fsh" shows only where no scenery stands nearer than the
// green under it: a bush right before the camera over the target's upper rows hides that part, the rest stays.
// The interface's folder on a drive of its own with a target picture all in one red (0xF904 on the screen) and, when
// asked for, a pin picture all in one blue (0x011F).
class PuttArtOnDisk {
 public:
  explicit PuttArtOnDisk(bool withPin) {
    std::string pattern = TempFolderPattern("putt_target");
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ + "/c/UI");
    shapetools::Image target;
    target.type = 0x7B;
    target.width = target.height = 112;
    target.centrex = target.centrey = 56;
    target.pixels.assign(112 * 112, 1);
    target.records = {shapetools::Clut{0x24, {0x000000, 0xFF2020}}};
    shapetools::writefile(root_ + "/c/UI/targetp.fsh", shapetools::shapefile({{"tgtp", target}}));
    if (withPin) {
      shapetools::Image pin;
      pin.type = 0x7B;
      pin.width = 6, pin.height = 20;
      pin.centrex = 3, pin.centrey = 19;
      pin.pixels.assign(6 * 20, 1);
      pin.records = {shapetools::Clut{0x24, {0x000000, 0x0020FF}}};
      shapetools::writefile(root_ + "/c/UI/pinsmall.fsh", shapetools::shapefile({{"pins", pin}}));
    }
    winapi::testing::MapDrive('C', root_ + "/c", "HARDDISK");
    keptFolder_ = Folders().ui640;
    keptSize_ = Facts().sizeSetting;
    Facts().sizeSetting = 0;
    PathRecord& ui = Folders().ui640;
    ui = PathRecord{};
    std::snprintf(ui.label, sizeof ui.label, "HARDDISK");
    std::snprintf(ui.drive, sizeof ui.drive, "c:");
    PathSetDirectory(&ui, "|UI");
    FreeGameUIShapes();  // the interface's pictures are read again
  }
  ~PuttArtOnDisk() {
    Folders().ui640 = keptFolder_;
    Facts().sizeSetting = keptSize_;
    FreeGameUIShapes();
    std::filesystem::remove_all(root_);
  }

 private:
  std::string root_;
  PathRecord keptFolder_;
  int keptSize_ = 0;
};

constexpr uint16_t kTargetRed = 0xF904, kPinBlue = 0x011F;

size_t CountColour(const Picture16& p, uint16_t colour) {
  return static_cast<size_t>(std::count(p.pixels.begin(), p.pixels.end(), colour));
}

TEST_F(PicturesTest, ThePuttingTargetShowsOnlyWhereNoNearerSceneryStands) {
  PuttArtOnDisk art(false);
  Hole hole(20, 5.0f);
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  const Picture16 scenery = Scenery();
  Picture16 open = Scenery();
  Pixels16 t = open.Target();
  std::vector<uint16_t> depth(static_cast<size_t>(open.width) * open.height, 0xFFFE);
  hole.arc.Paint(t, depth.data());
  ASSERT_TRUE(hole.arc.puttTargetDrawn);
  // The patch's pixels, in the target's colour, and the rows they span.
  int32_t top = open.height, bottom = 0;
  size_t patch = 0;
  for (int32_t y = 0; y < open.height; ++y)
    for (int32_t x = 0; x < open.width; ++x)
      if (open.pixels[static_cast<size_t>(y) * open.width + x] == 0xF904) ++patch, top = std::min(top, y), bottom = std::max(bottom, y + 1);
  ASSERT_GT(patch, 50u) << "the target lies on the green";
  const int32_t bushBottom = (top + bottom) / 2;
  for (int32_t y = top; y < bushBottom; ++y)
    std::fill_n(depth.begin() + static_cast<std::ptrdiff_t>(y) * open.width, open.width, uint16_t{0x8002});
  Picture16 hidden = Scenery();
  t = hidden.Target();
  hole.arc.Paint(t, depth.data());
  size_t hiddenPatch = 0, shownPatch = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < open.width; ++x) {
      const size_t i = static_cast<size_t>(y) * open.width + x;
      if (open.pixels[i] != 0xF904) continue;
      if (y < bushBottom) hiddenPatch += hidden.pixels[i] == scenery.pixels[i];
      else shownPatch += hidden.pixels[i] == 0xF904;
    }
  EXPECT_GT(hiddenPatch, 10u);
  EXPECT_GT(shownPatch, 10u);
  for (int32_t y = top; y < bushBottom; ++y)
    for (int32_t x = 0; x < open.width; ++x)
      EXPECT_NE(hidden.pixels[static_cast<size_t>(y) * open.width + x], 0xF904) << x << "," << y;
}

// The pin stands on the target tested at the main view's nearest key: scenery of the main view, however near, leaves
// it standing (the green's own bushes do not cut the small flag), a depth nearer than the main view's band hides it.
TEST_F(PicturesTest, ThePinIsHiddenOnlyByWhatLiesNearerThanTheMainViewsBand) {
  PuttArtOnDisk art(true);
  Hole hole(20, 5.0f);
  hole.golfer.option2 = 2;  // "Unadjusted": no second marker over the pin
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  const struct {
    uint16_t depth;
    bool pinShown, patchShown;
  } cases[] = {{0xFFFE, true, true}, {0x8002, true, false}, {0x8000, true, false}, {0x7FF0, false, false}, {0, true, true}};
  size_t pinPixels = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    Picture16 p = Scenery();
    Pixels16 t = p.Target();
    std::vector<uint16_t> depth(static_cast<size_t>(p.width) * p.height, c.depth);
    hole.arc.Paint(t, depth.data());
    ASSERT_TRUE(hole.arc.puttTargetDrawn);
    const size_t pin = CountColour(p, kPinBlue);
    if (c.depth == 0xFFFE) pinPixels = pin;
    EXPECT_EQ(pin, c.pinShown ? pinPixels : 0u);
    EXPECT_EQ(CountColour(p, kTargetRed) > 50u, c.patchShown);
  }
  EXPECT_GT(pinPixels, 60u);
}

// Each check with a drive's arc and with a putt's target and pin (from the art on the disk), predicted afresh.
void ForADriveAndAPutt(const std::function<void(Hole&)>& check) {
  PuttArtOnDisk art(true);
  for (const int club : {0, 20}) {
    SCOPED_TRACE(club);
    Hole hole(club, club == 20 ? 5.0f : 240.0f);
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    check(hole);
  }
}

// Erasing puts the clean scene back over everything the last picture of the arc drew (ribbon, markers, putting target
// and pin), and only there, and only where the scene is not nearer than the part that was drawn: a figure standing
// nearer, drawn over the view since, stays.
TEST_F(PicturesTest, ErasingTheArcPutsTheCleanSceneBackOnlyWhereTheArcCouldHaveDrawn) {
  ForADriveAndAPutt([](Hole& hole) {
    const Picture16 clean = Scenery();
    Picture16 screen = Scenery();
    Pixels16 t = screen.Target();
    std::vector<uint16_t> far(static_cast<size_t>(clean.width) * clean.height, 0xFFFE);
    hole.arc.Paint(t, far.data());
    ASSERT_NE(screen.pixels, clean.pixels);
    // Outside the arc's area something the arc never drew (another control) stays as it is.
    screen.pixels[0] = 0x1234;
    Picture16 cleanCopy = clean;
    const Pixels16 from = cleanCopy.Target();
    const MARect area = hole.arc.RestoreUnder(t, from, far.data());
    EXPECT_GT(area.right, area.left);
    EXPECT_EQ(screen.pixels[0], 0x1234);
    screen.pixels[0] = clean.pixels[0];
    EXPECT_EQ(screen.pixels, clean.pixels);

    // A figure nearer than every part of the arc, drawn over the arc's rows after the arc was: it stays.
    hole.arc.Paint(t, far.data());
    std::vector<uint16_t> nearer = far;
    for (int32_t y = area.top; y < area.bottom; ++y)
      for (int32_t x = area.left; x < area.left + 3 && x < area.right; ++x) {
        nearer[static_cast<size_t>(y) * clean.width + x] = 0x7000;
        screen.pixels[static_cast<size_t>(y) * clean.width + x] = 0x07E0;
      }
    hole.arc.RestoreUnder(t, from, nearer.data());
    for (int32_t y = 0; y < clean.height; ++y)
      for (int32_t x = 0; x < clean.width; ++x) {
        const size_t i = static_cast<size_t>(y) * clean.width + x;
        if (nearer[i] == 0x7000) EXPECT_EQ(screen.pixels[i], 0x07E0) << x << "," << y;
        else EXPECT_EQ(screen.pixels[i], clean.pixels[i]) << x << "," << y;
      }
  });
}

// A panel of the interface over the view (its overlay bit clear) keeps the arc, the markers, the putting target and
// its pin off its pixels; beside it they are drawn as without it.
TEST_F(PicturesTest, TheArcAndThePuttingTargetLeaveThePanelsOverTheViewAlone) {
  struct Panels : SceneProvider {
    std::vector<uint16_t> overlay;
    Image16 GolfViewOverlay() override { return Image16{overlay.data(), 320, 240, 320}; }
  } scene;
  SceneProvider* const before = Svc().scene;
  Svc().scene = &scene;
  ForADriveAndAPutt([&scene](Hole& hole) {
    const Picture16 clean = Scenery();
    scene.overlay.assign(320 * 240, 0x8000);
    Picture16 open = Scenery();
    Pixels16 t = open.Target();
    hole.arc.Paint(t, nullptr);
    // The panel covers the right half of what the arc drew.
    int32_t left = open.width, right = 0;
    for (int32_t y = 0; y < open.height; ++y)
      for (int32_t x = 0; x < open.width; ++x)
        if (open.pixels[static_cast<size_t>(y) * open.width + x] != clean.pixels[static_cast<size_t>(y) * open.width + x])
          left = std::min(left, x), right = std::max(right, x + 1);
    ASSERT_LT(left + 4, right) << "the arc drew nothing";
    const int32_t panelLeft = (left + right) / 2;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = panelLeft; x < 320; ++x) scene.overlay[static_cast<size_t>(y) * 320 + x] = 0;
    Picture16 covered = Scenery();
    t = covered.Target();
    hole.arc.Paint(t, nullptr);
    size_t kept = 0, over = 0, beside = 0;
    for (int32_t y = 0; y < open.height; ++y)
      for (int32_t x = 0; x < open.width; ++x) {
        const size_t i = static_cast<size_t>(y) * open.width + x;
        if (x >= panelLeft) kept += open.pixels[i] != clean.pixels[i], over += covered.pixels[i] != clean.pixels[i];
        else beside += covered.pixels[i] != open.pixels[i];
      }
    EXPECT_GT(kept, 0u);
    EXPECT_EQ(over, 0u) << "pixels drawn over the panel";
    EXPECT_EQ(beside, 0u) << "pixels beside the panel drawn otherwise than without it";
  });
  Svc().scene = before;
}

// Drawn again with a clip (an area the animations painted), the arc changes the screen only inside the clip, there
// exactly as a whole drawing does, and the areas it keeps for erasing stay those of the whole drawing.
TEST_F(PicturesTest, AClippedRedrawChangesOnlyTheClipAndKeepsTheWholeArcsAreas) {
  ForADriveAndAPutt([](Hole& hole) {
    hole.arc.ArcDelayedRedrawTime = 1;  // the tag's box too
    Picture16 whole = Scenery();
    Pixels16 t = whole.Target();
    hole.arc.Paint(t);
    const int32_t ribbon[4] = {hole.arc.ribbonLeft, hole.arc.ribbonTop, hole.arc.ribbonRight, hole.arc.ribbonBottom};
    const int32_t putt[4] = {hole.arc.puttLeft, hole.arc.puttTop, hole.arc.puttRight, hole.arc.puttBottom};
    const tagArrowStruct marker = LandingMarkers[1];
    // A clip across the middle of what was drawn.
    const Picture16 scenery = Scenery();
    int32_t top = whole.height, bottom = 0, left = whole.width, right = 0;
    for (int32_t y = 0; y < whole.height; ++y)
      for (int32_t x = 0; x < whole.width; ++x)
        if (whole.pixels[static_cast<size_t>(y) * whole.width + x] != scenery.pixels[static_cast<size_t>(y) * whole.width + x])
          top = std::min(top, y), bottom = std::max(bottom, y + 1), left = std::min(left, x), right = std::max(right, x + 1);
    ASSERT_LT(top, bottom);
    const MARect clip{left + (right - left) / 4, top + (bottom - top) / 4, right - (right - left) / 4, bottom - (bottom - top) / 4};
    Picture16 part = Scenery();
    t = part.Target();
    t.clipLeft = clip.left, t.clipTop = clip.top, t.clipRight = clip.right, t.clipBottom = clip.bottom;
    hole.arc.Paint(t);
    size_t changed = 0;
    for (int32_t y = 0; y < whole.height; ++y)
      for (int32_t x = 0; x < whole.width; ++x) {
        const size_t i = static_cast<size_t>(y) * whole.width + x;
        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
        EXPECT_EQ(part.pixels[i], inside ? whole.pixels[i] : scenery.pixels[i]) << x << "," << y;
        changed += inside && part.pixels[i] != scenery.pixels[i];
      }
    EXPECT_GT(changed, 20u);
    EXPECT_EQ(hole.arc.ribbonLeft, ribbon[0]);
    EXPECT_EQ(hole.arc.ribbonTop, ribbon[1]);
    EXPECT_EQ(hole.arc.ribbonRight, ribbon[2]);
    EXPECT_EQ(hole.arc.ribbonBottom, ribbon[3]);
    EXPECT_EQ(hole.arc.puttLeft, putt[0]);
    EXPECT_EQ(hole.arc.puttTop, putt[1]);
    EXPECT_EQ(hole.arc.puttRight, putt[2]);
    EXPECT_EQ(hole.arc.puttBottom, putt[3]);
    EXPECT_EQ(LandingMarkers[1].left, marker.left);
    EXPECT_EQ(LandingMarkers[1].bottom, marker.bottom);
  });
}

// The landing markers go down before the ribbon: where a marker and the flight meet, the translucent ribbon lies
// over the marker, as a marker drawn alone and then the ribbon drawn alone over it show.
TEST_F(PicturesTest, TheRibbonLiesOverTheLandingMarkers) {
  Hole hole;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  hole.arc.ArcDelayedRedrawTime = 0;
  LandingMarkers[1].kind = kArcNone;
  tagArrowStruct& m = LandingMarkers[0];
  ASSERT_NE(m.kind, kArcNone);
  m.kind = kArcSecond;
  // One flight segment across the whole marker, at its depth.
  const ArcSegment over{{m.x - 10, m.x + 10, m.x + 10, m.x - 10}, {m.y - 30, m.y - 30, m.y + 5, m.y + 5}, m.depth, kArcFlight};
  const tagArrowStruct marker = m;
  const auto paint = [&](bool withMarker, bool withRibbon, Picture16& p) {
    LandingMarkers[0] = marker;
    if (!withMarker) LandingMarkers[0].kind = kArcNone;
    hole.arc.ArcSegmentBuffer.assign(withRibbon ? 1 : 0, over);
    Pixels16 t = p.Target();
    hole.arc.Paint(t);
  };
  Picture16 both = Scenery();
  paint(true, true, both);
  Picture16 markerThenRibbon = Scenery(), ribbonThenMarker = Scenery();
  paint(true, false, markerThenRibbon);
  paint(false, true, markerThenRibbon);
  paint(false, true, ribbonThenMarker);
  paint(true, false, ribbonThenMarker);
  ASSERT_NE(markerThenRibbon.pixels, ribbonThenMarker.pixels) << "the two orders differ where they meet";
  EXPECT_EQ(both.pixels, markerThenRibbon.pixels);
}

TEST_F(PicturesTest, PuttTarget) {
  Hole hole(20, 5.0f);
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  ASSERT_GT(LandingMarkers[0].y, 100);
  ASSERT_LT(LandingMarkers[0].y, 230);
  Picture16 p = Scenery();
  Pixels16 t = p.Target();
  hole.arc.Paint(t);
  EXPECT_TRUE(hole.arc.puttTargetDrawn);
  Expect(p, "putt_target");
}

}  // namespace
