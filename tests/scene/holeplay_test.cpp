// holeview --play: a computer golfer plays hole 2 of the demo course shot after shot, each shot's animations
// played back over the hole, in software and through drvd3d.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "demohole.h"
#include "golf/ballflight.h"
#include "golf/launch.h"
#include "golf/surfaces.h"
#include "holeview.h"
#include "platformlib/gfx/vortel.h"
#include "scene/gridoverlay.h"
#include "scene/holedraw3d.h"
#include "scene/softscene.h"
#include "scene/softwalk.h"
#include "scene/shotanim.h"
#include "scene/holedraw.h"
#include "scene/golferanim.h"
#include "scene/golfdraw.h"
#include "scene/animlist.h"
#include "golf/game.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/movingcam.h"
#include "support/tempfolder.h"

namespace {

using HolePlayTest = DemoHoleTest;

float ToPin(const Vector3& p) {
  Vector3 pin;
  PinGroundPoint(&pin);
  return std::hypot(p.x - pin.x, p.y - pin.y);
}

TEST_F(HolePlayTest, AComputerGolferPlaysShotAfterShotInBothPaths) {
  ASSERT_TRUE(loaded_);
  for (const bool d3d : {false, true}) {
    SCOPED_TRACE(d3d ? "drvd3d" : "software");
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    if (d3d) {
      std::string error;
      ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    }
    holeview::Picture picture;
    int midFlightFrames = 0;
    const std::vector<holeview::PlayedShot> played =
        holeview::PlayHole(view, picture, d3d, 3, [&](int, const holeview::PlayedShot& s, const holeview::Picture& p) {
          if (s.inAir) {
            ++midFlightFrames;
            EXPECT_EQ(p.pixels.size(), 640u * 480u);
          }
          return true;
        });
    if (d3d) holeview::CloseDirect3D();
    ASSERT_GE(played.size(), 2u);
    const holeview::PlayedShot& first = played[0];
    EXPECT_FALSE(first.putt);
    EXPECT_TRUE(first.golferSeen);
    EXPECT_TRUE(first.ballFlew);
    EXPECT_GT(first.recordedFrames, 25);
    // The ball is followed to its rest: a frame a recorded step, give or take the swing before it.
    EXPECT_GE(first.drawnFrames * 40, static_cast<int>(first.recordedFrames) * 20);
    EXPECT_LT(ToPin(first.rest), ToPin(first.from) * 0.6f);
    // The caddie attends the pin for the putts only.
    bool putted = false;
    for (const holeview::PlayedShot& s : played) {
      EXPECT_EQ(s.caddieSeen, s.putt);
      putted = putted || s.putt;
    }
    EXPECT_TRUE(putted);
    for (size_t i = 1; i < played.size(); ++i) {
      EXPECT_NEAR(played[i].from.x, played[i - 1].rest.x, 0.01f);
      EXPECT_NEAR(played[i].from.y, played[i - 1].rest.y, 0.01f);
    }
    EXPECT_GT(midFlightFrames, 10);
    if (d3d) {
      EXPECT_GE(first.sprites, 2);  // at least the golfer (or ball) and the flag
    }
  }
}

// The golfer's Main view and PIP choices put their cameras on each shot: the inset drawn over the picture (in
// software, or through the module as a frame of its own), a full-screen camera (hardware only) carrying the view
// drawn after the ball; a full-screen choice without the hardware runs no camera.
TEST_F(HolePlayTest, TheChosenCamerasFollowEachShot) {
  ASSERT_TRUE(loaded_);
  struct Case {
    bool d3d;
    uint32_t main, pip;
    const char* kind;  // "" no camera
    const char* firstMount;
    const char* closing;  // the first shot's last mount: the move to the pin
  };
  for (const Case& c : {Case{false, 0, 2, "kPipBallCam", "kPipBallCam", "kPipTransitionPinCam"},
                        Case{false, 0, 4, "kPipTowerCam", "kPipTowerCam", "kPipTransitionPinCam"},
                        Case{false, 3, 0, "", "", ""},
                        Case{true, 0, 2, "kPipBallCam", "kPipBallCam", "kPipTransitionPinCam"},
                        Case{true, 3, 0, "kFullBallCam", "kFullBallCam", "kFullTransitionPinCam"}}) {
    SCOPED_TRACE(testing::Message() << (c.d3d ? "drvd3d" : "software") << " main " << c.main << " pip " << c.pip);
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    if (c.d3d) {
      std::string error;
      ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    }
    holeview::Picture picture;
    bool insetSeen = false;
    const std::vector<holeview::PlayedShot> played = holeview::PlayHole(
        view, picture, c.d3d, 1,
        [&](int, const holeview::PlayedShot& s, const holeview::Picture& p) {
          // The inset's white frame: its top edge at the layout's corner, kept on the screen.
          if (s.inAir && s.airFrames == 20) insetSeen = p.pixels[164 * 640 + 400] == 0xFFFF && p.pixels[164 * 640 + 630] == 0xFFFF;
          return true;
        },
        c.pip << 12 | c.main << 16);
    if (c.d3d) holeview::CloseDirect3D();
    ASSERT_EQ(played.size(), 1u);
    const holeview::PlayedShot& shot = played[0];
    EXPECT_EQ(shot.camera, c.kind);
    const bool pip = c.pip != 0, full = c.d3d && c.main != 0;
    EXPECT_EQ(insetSeen, pip);
    EXPECT_EQ(shot.insetFrames > shot.drawnFrames / 2, pip);
    // A full-screen camera moves the view drawn; otherwise the view stays where the shot was played from.
    if (full) EXPECT_GT(shot.viewMoved, 100.0f);
    else EXPECT_EQ(shot.viewMoved, 0.0f);
    if (*c.kind) {
      ASSERT_GE(shot.mounts.size(), 2u);
      EXPECT_EQ(shot.mounts.front(), c.firstMount);
      EXPECT_EQ(shot.mounts.back(), c.closing);
      // The camera ran to the end of the shot's pass.
      EXPECT_GE(shot.cameraSteps, shot.drawnFrames - 30);
    }
  }
}

// Whether an object other than the one on `target` stands within 4 cells of the line from `from` to `to`.
bool OtherObjectNear(const Vector3& from, const Vector3& to, size_t target) {
  const TerrainGrid& g = CurrentTerrain();
  const CourseSceneData& course = CurrentCourseScene();
  const float length = std::hypot(to.x - from.x, to.y - from.y);
  for (float s = 0.0f; s <= length; s += 0.5f) {
    const float x = from.x + (to.x - from.x) * s / length, y = from.y + (to.y - from.y) * s / length;
    const int32_t at = GetCellIndex(x, y);
    if (at < 0) return true;
    const int32_t ci = at % static_cast<int32_t>(g.width), cj = at / static_cast<int32_t>(g.width);
    for (int32_t j = cj - 4; j <= cj + 4; ++j)
      for (int32_t i = ci - 4; i <= ci + 4; ++i) {
        if (i < 0 || j < 0 || i >= static_cast<int32_t>(g.width) || j >= static_cast<int32_t>(g.depth)) continue;
        const size_t k = static_cast<size_t>(j) * g.width + static_cast<size_t>(i);
        const uint8_t code = g.cells[k * kCellBytes + 3];
        if (k != target && code && code < 0x80 && course.objectTypes[code].present) return true;
      }
  }
  return false;
}

// The hole's own trees, as its files and the loader have them, stop a ball driven low at one that stands clear.
TEST_F(HolePlayTest, ABallDrivenLowAtOneOfTheHolesTreesStrikesIt) {
  ASSERT_TRUE(loaded_);
  const TerrainGrid& g = CurrentTerrain();
  const CourseSceneData& course = CurrentCourseScene();
  BallSetWind(0, 0);
  int tested = 0;
  for (size_t k = 0; k < g.cellCount() && tested < 3; ++k) {
    const uint8_t code = g.cells[k * kCellBytes + 3];
    if (code == 0 || code >= 0x80 || !course.objectTypes[code].present ||
        course.objectTypes[code].worldHeight < (8 << 16))
      continue;
    Vector3 foot;
    GridCellCentreToWorld(static_cast<int32_t>(k % g.width), static_cast<int32_t>(k / g.width), &foot);
    // From 30 yards towards the middle of the grid, where the ground is, over a line no other object is near.
    const Vector3 middle{g.originX - g.width / 2.0f, g.depth / 2.0f - g.originY, 0.0f};
    const float dx = middle.x - foot.x, dy = middle.y - foot.y, d = std::hypot(dx, dy);
    if (d < 60.0f) continue;
    Vector3 from{foot.x + dx / d * 30.0f, foot.y + dy / d * 30.0f, 0.0f};
    if (OtherObjectNear(from, foot, k)) continue;
    from.z = GetTerrainHeight(from.x, from.y);
    SCOPED_TRACE(std::to_string(code) + " at " + std::to_string(foot.x) + "," + std::to_string(foot.y));
    BallState b;
    BallStateReset(&b);
    BallPlaceAt(&b, from);
    b.lie = 1;
    BallLaunchVector(&b, Vector3{-dx / d, -dy / d, 0.0f}, 50.0f, 10.0f * 3.14159265f / 180.0f, 50.0f, 0.0f);
    BallFlightStart(&b);
    BallRunShot(&b, kBallStepSeconds, false);
    EXPECT_EQ(b.Flag(kBallFlagObjectHit), 1);
    EXPECT_EQ(b.Flag(kBallFlagObjectCode), code);
    const float along = ((b.position.x - from.x) * -dx + (b.position.y - from.y) * -dy) / d;
    EXPECT_LT(along, 30.0f) << "it stays short of the tree";
    ++tested;
  }
  EXPECT_GT(tested, 0) << "the hole has a tree standing clear";
}

// Between shots the pin of the live picture gets its cloth for the game's wind: the flag is listed once and waves from
// frame to frame. A secondary picture, or a shot's own flag already waving, lists none.
TEST_F(HolePlayTest, BetweenShotsTheLivePicturesPinWavesItsFlag) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  CurrentGame()->windSpeed = 8;
  LoadSceneMovies("\\DATA");  // as the program has them from its data folder
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  const TGolfView savedMain = MainView;
  MainView = view;
  std::vector<uint16_t> pixels(640u * 480u);
  const Surface16 colour{pixels.data(), 640, 0, 0, 640, 480};
  TFlagAnimation& flag = *GameFlagAnimation(false);
  const auto listed = [&] {
    for (const TAnimationList::Entry& e : AnimationList().entries)
      if (e.animation == &flag) return true;
    return false;
  };
  const struct {
    int passFlag;
    bool shotFlag;
    bool listed;
  } cases[] = {{1, false, false}, {0, true, false}, {0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "pass " << c.passFlag << (c.shotFlag ? " during a shot" : ""));
    RemoveAllAnimations();
    HoleFlagAnimated = c.shotFlag;
    DrawSoftwareView(MainView, colour, nullptr, c.passFlag, kViewGolferFirst | kViewBalls);
    ASSERT_GT(LastSoftSceneStats().pins, 0) << "the pin stands in the picture";
    EXPECT_EQ(listed(), c.listed);
  }
  ASSERT_TRUE(listed());
  EXPECT_GT(flag.frameCount, 1);
  EXPECT_EQ(flag.view, &MainView);
  EXPECT_EQ(flag.screenPosition.x, MainView.pinScreenPoint.x);
  // Drawn again, the flag stays listed once; the list's passes move its cloth on.
  DrawSoftwareView(MainView, colour, nullptr, 0, kViewGolferFirst | kViewBalls);
  int entries = 0;
  for (const TAnimationList::Entry& e : AnimationList().entries) entries += e.animation == &flag;
  EXPECT_EQ(entries, 1);
  int finished = 0;
  const int32_t first = flag.frameCounter;
  flag.Update(&finished, 1000);
  flag.Update(&finished, 1400);
  EXPECT_NE(flag.frameCounter, first);
  RemoveAllAnimations();
  HoleFlagAnimated = false;
  MainView = savedMain;
  CreateGame(kModeNone);
}

// Between shots the cloth is drawn over the live picture at the pole's top, tested against the depth values the
// golfer's view drew with it (water, grid and overlay passes included): where the pole stands in front of what lies
// behind it, the cloth's pixels show.
TEST_F(HolePlayTest, BetweenShotsTheClothShowsAtThePolesTop) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  CurrentGame()->windSpeed = 8;
  LoadSceneMovies("\\DATA");
  const TGolfView savedMain = MainView;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  MainView = view;
  std::vector<uint16_t> pixels(640u * 480u), depth(640u * 480u);
  const Surface16 colour{pixels.data(), 640, 0, 0, 640, 480}, depthPage{depth.data(), 640, 0, 0, 640, 480};
  RemoveAllAnimations();
  HoleFlagAnimated = false;
  const GolfViewPage page{colour, depthPage};
  const int32_t all[4] = {0, 0, 640, 480};
  const int kind = 0, pass = 0;
  uint32_t flags = kViewGolferFirst | kViewBalls | kViewGrid;
  const bool active = Facts().appActive;
  Facts().appActive = 1;
  MainView.Draw(&page, &page, all, &kind, &pass, &flags);
  Facts().appActive = active;
  ASSERT_GT(LastSoftSceneStats().pins, 0) << "the pin stands in the picture";
  const int px = MainView.pinScreenPoint.x, py = MainView.pinScreenPoint.y;
  ASSERT_TRUE(px > 20 && px < 620 && py > 20 && py < 460) << "the pole's top in the picture";
  TFlagAnimation& flag = *GameFlagAnimation(false);
  const std::vector<uint16_t> scene = pixels;
  AnimationSurfaces& s = AnimSurfaces();
  const AnimationSurfaces saved = s;
  s.screen = Image16{pixels.data(), 640, 480, 640};
  s.background = Image16{nullptr, 0, 0, 0};
  s.depth = depth.data();
  int finished = 0;
  flag.Update(&finished, 1000);
  s = saved;
  EXPECT_EQ(flag.depthValue, MainView.pinDepthValue);
  EXPECT_NE(flag.depthValue & 0x8000, 0) << "the live picture's depth form";
  int changed = 0, top = 480, bottom = -1;
  for (int32_t y = py - 20; y < py + 20; ++y)
    for (int32_t x = px - 20; x < px + 20; ++x)
      if (pixels[static_cast<size_t>(y) * 640 + x] != scene[static_cast<size_t>(y) * 640 + x])
        ++changed, top = std::min(top, y), bottom = std::max(bottom, y);
  EXPECT_GT(changed, 0) << "no cloth at the pole's top " << px << "," << py;
  // The cloth is drawn at the pin picture's pixel size: as deep a share of the pole as the still flag's cloth is of
  // its picture (a fifth of it in the demo's art), not a speck at its top.
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  ScreenPointF foot, head;
  MainView.ProjectToScreenFloat(Vector3{flag.world.x, flag.world.y, flag.world.z - pin.worldHeight / 65536.0f}, &foot);
  MainView.ProjectToScreenFloat(flag.world, &head);
  const float pole = std::fabs(foot.y - head.y);
  ASSERT_GT(pole, 10.0f) << "the pole is tall enough to judge its cloth";
  EXPECT_GE(static_cast<float>(bottom - top + 1), pole / 5.0f) << "cloth rows " << top << "-" << bottom << ", pole " << pole;
  RemoveAllAnimations();
  MainView = savedMain;
  CreateGame(kModeNone);
}

// The cloth waves on the pin while the ball lies short of the green; while the golfer's ball lies on the green (or its
// fringe) the hole stands the waving flag's still picture on the pin and notes no pin point, and the cloth, still
// listed from its last place, draws nothing beside it; off the green again it is back on the pole.
TEST_F(HolePlayTest, WithTheBallOnTheGreenTheListedClothDrawsNoSecondFlag) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  CurrentGame()->windSpeed = 8;
  LoadSceneMovies("\\DATA");
  TPlayer* golfer = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
  ASSERT_NE(golfer, nullptr);
  const TGolfView savedMain = MainView;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  MainView = view;
  std::vector<uint16_t> pixels(640u * 480u);
  const Surface16 colour{pixels.data(), 640, 0, 0, 640, 480};
  RemoveAllAnimations();
  HoleFlagAnimated = false;
  AnimationSurfaces& s = AnimSurfaces();
  const AnimationSurfaces saved = s;
  const bool active = Facts().appActive;
  Facts().appActive = 1;
  TFlagAnimation& flag = *GameFlagAnimation(false);
  // Pixels the cloth changes within 20 of the pole's top it was placed at, over the picture just drawn.
  const auto clothPixels = [&](int px, int py) {
    const std::vector<uint16_t> scene = pixels;
    s.screen = Image16{pixels.data(), 640, 480, 640};
    s.background = Image16{nullptr, 0, 0, 0};
    s.depth = nullptr;
    int finished = 0;
    // Each pass of the list erases the cloth before it is drawn again.
    flag.drawn = 0;
    flag.Update(&finished, 1000);
    flag.drawn = 0;
    flag.Update(&finished, 1400);
    s = saved;
    int changed = 0;
    for (int32_t y = std::max(py - 20, 0); y < std::min(py + 20, 480); ++y)
      for (int32_t x = std::max(px - 20, 0); x < std::min(px + 20, 640); ++x)
        changed += pixels[static_cast<size_t>(y) * 640 + x] != scene[static_cast<size_t>(y) * 640 + x];
    return changed;
  };
  const struct {
    uint8_t lie;
    bool cloth;
  } cases[] = {{1, true}, {7, false}, {11, false}, {1, true}};
  int px = -1, py = -1, step = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "step " << step++ << " lie " << int{c.lie});
    golfer->ball.lie = c.lie;
    DrawSoftwareView(MainView, colour, nullptr, 0, kViewGolferFirst | kViewBalls);
    if (c.cloth) {
      ASSERT_GT(LastSoftSceneStats().pins, 0) << "the pole stands in the picture";
      px = MainView.pinScreenPoint.x, py = MainView.pinScreenPoint.y;
      ASSERT_TRUE(px > 20 && px < 620 && py > 20 && py < 460) << "the pole's top in the picture";
    } else {
      EXPECT_EQ(MainView.pinScreenPoint.x, -2048) << "the waving flag's picture stands in for the pole";
    }
    ASSERT_TRUE(ListedAnimation(&flag)) << "the cloth stays listed from the first picture";
    const int changed = clothPixels(px, py);
    if (c.cloth) EXPECT_GT(changed, 0) << "the cloth at the pole's top";
    else EXPECT_EQ(changed, 0) << "a second flag beside the waving flag's picture";
  }
  Facts().appActive = active;
  RemoveAllAnimations();
  MainView = savedMain;
  CreateGame(kModeNone);
}

// The round's replay of a shot standing still at one point, with the lie given.
struct ShotFrom : RoundInterfaceProvider {
  Vector3 at;
  uint8_t lie = 1;
  bool replaying = false;
  bool SampleShotReplay(uint32_t, float* p, uint8_t* event, bool* ended) override {
    p[0] = at.x, p[1] = at.y, p[2] = at.z;
    std::fill(event, event + kBallEventBytes, 0);
    event[0] = lie;
    *ended = false;
    return true;
  }
  bool ReplayingShot() override { return replaying; }
};

// The screen's buffers the shot's figures are drawn into, with the round's replay in place; all put back after.
struct FiguresScreen {
  explicit FiguresScreen(RoundInterfaceProvider* round) : keptRound(Svc().round), savedMain(MainView) {
    Svc().round = round;
    SizeGolfViewImages(640, 480);
    if (!memstarted()) initmem();
    rowspacesize = 14336;
    initrow();
    window = createwindowadra(640, 480, 16, 1);
    if (!window) return;
    DisplayWindow = *window;
    ready = DisplayManagerInit(MARect{0, 0, 640, 480}, 16) == 1;
  }
  ~FiguresScreen() {
    if (ready) DisplayManagerClose();
    if (window) {
      releasewindow();
      DisplayWindow = WindowDesc{};
      removewindow(window);
    }
    Svc().round = keptRound;
    MainView = savedMain;
  }
  RoundInterfaceProvider* keptRound;
  TGolfView savedMain;
  WindowDesc* window = nullptr;
  bool ready = false;
};

// The stroke game's first golfer plays with the scene's movies loaded, the pin standing where the hole draws it.
TPlayer* FirstGolferAtThePin(Vector3* pin) {
  LoadSceneMovies("\\DATA");
  TPlayer* golfer = CurrentGame()->players->GetPlayer(0);
  ActiveGolferRecord = golfer;
  PinGroundPoint(pin);
  CurrentGame()->pinPosition = *pin;
  return golfer;
}

// A replay's animations start in a main view standing where the shot was played, whatever view the last picture
// left: asked for after the shot, it finds the view behind the ball at rest, where a swing placed would stand behind
// the eye and never be drawn. A live shot's view is left where the round put it.
TEST_F(HolePlayTest, AReplaysSwingIsPlacedInTheViewFromWhereTheShotWasPlayed) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  Vector3 pin;
  TPlayer* golfer = FirstGolferAtThePin(&pin);
  ASSERT_NE(golfer, nullptr);
  const Vector3 target = CurrentGame()->GetTargetPoint();
  TGolfView tee;
  holeview::SetUpView(tee, 640, 480, holeview::CameraByName("tee"));
  const Vector3 from = tee.focusPoint;
  ASSERT_GT(std::hypot(target.x - from.x, target.y - from.y), 50.0f) << "a shot from the tee towards the pin";
  ShotFrom round;
  round.at = Vector3{from.x, from.y, GetTerrainHeight(from.x, from.y)};
  FiguresScreen screen(&round);
  ASSERT_TRUE(screen.ready);
  for (const bool replaying : {true, false}) {
    SCOPED_TRACE(replaying ? "replay" : "live");
    round.replaying = replaying;
    // The last picture stood behind the ball at rest, most of the way to the pin: the tee lies behind its eye.
    holeview::SetUpView(MainView, 640, 480, holeview::CameraByName("green"));
    const Vector3 rest{from.x + (target.x - from.x) * 0.7f, from.y + (target.y - from.y) * 0.7f, 0.0f};
    PlaceViewBehind(MainView, Vector3{rest.x, rest.y, GetTerrainHeight(rest.x, rest.y)}, target);
    MainView.UpdateTransformWithOffsets();
    ScreenPointF seen;
    MainView.ProjectToScreenFloat(round.at, &seen);
    ASSERT_LE(seen.Z, 0.0f) << "the tee behind the eye before the shot starts";
    const Vector3 eye = MainView.OffsetToWorld(ViewPoint{});
    ASSERT_TRUE(StartShotAnimationsNow());
    MainView.ProjectToScreenFloat(round.at, &seen);
    if (!replaying) {
      const Vector3 still = MainView.OffsetToWorld(ViewPoint{});
      EXPECT_EQ(still.x, eye.x);
      EXPECT_EQ(still.y, eye.y);
      EXPECT_LE(seen.Z, 0.0f) << "a live shot's view is the round's own";
      RemoveAllAnimations();
      continue;
    }
    EXPECT_GT(seen.Z, 0.0f);
    EXPECT_NEAR(seen.x, 320.0f, 40.0f) << "the ball before the golfer's view";
    TGolferAnimation swing;
    TShapeMovie& movie = Movies().swing[0];
    ASSERT_GT(movie.frameCount, 0);
    ASSERT_EQ(swing.PlaceSwing(&movie, &MainView, round.at, 10, 0, Movies().table[0].figureHeight, true), 0);
    EXPECT_EQ(swing.behindEye, 0) << "the swing stands in the picture";
    EXPECT_GT(swing.screenPosition.y, 240) << "at the golfer's feet, low in the picture";
    RemoveAllAnimations();
  }
  CreateGame(kModeNone);
}

// During a shot the golfer's figure takes its place in the software walk's order at the line where the golfer stands,
// the place the shot was played from, and the trees near it are hidden there: not at its ball, which the simulation
// has already put at its rest far down the hole. Between shots the golfer stands at its ball.
TEST_F(HolePlayTest, DuringAShotTheGolferStandsWhereTheShotWasPlayedFrom) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  Vector3 pin;
  TPlayer* golfer = FirstGolferAtThePin(&pin);
  ASSERT_NE(golfer, nullptr);
  golfer->currentClub = 1;
  golfer->shotType = 0;
  const Vector3 target = CurrentGame()->GetTargetPoint();
  TGolfView tee;
  holeview::SetUpView(tee, 640, 480, holeview::CameraByName("tee"));
  ShotFrom round;
  round.at = Vector3{tee.focusPoint.x, tee.focusPoint.y, GetTerrainHeight(tee.focusPoint.x, tee.focusPoint.y)};
  const Vector3 rest{round.at.x + (target.x - round.at.x) * 0.7f, round.at.y + (target.y - round.at.y) * 0.7f, 0.0f};
  // As the round plays it: the ball kept where it lay, then flown to its rest before the animations start.
  golfer->ball.position = round.at;
  golfer->KeepRecordBeforeShot();
  golfer->ball.position = Vector3{rest.x, rest.y, GetTerrainHeight(rest.x, rest.y)};
  FiguresScreen screen(&round);
  ASSERT_TRUE(screen.ready);
  MainView = tee;
  MainView.UpdateTransformWithOffsets();
  std::vector<uint16_t> pixels(640u * 480u);
  const Surface16 colour{pixels.data(), 640, 0, 0, 640, 480};
  const TerrainGrid& g = CurrentTerrain();
  struct Cell {
    int32_t x, z;
  };
  const auto cellOf = [&](const Vector3& p) {
    return Cell{static_cast<int32_t>(g.originX - p.x), static_cast<int32_t>(p.y + g.originY)};
  };
  const auto golferLines = [] {
    std::vector<uint32_t> lines;
    for (uint32_t k = 0; k < gSoftBuffers.marks.size(); ++k)
      if (gSoftBuffers.marks[k] & kViewGolferFirst) lines.push_back(k);
    return lines;
  };
  const Cell from = cellOf(round.at), atRest = cellOf(rest);
  ASSERT_GT(std::abs(from.x - atRest.x) + std::abs(from.z - atRest.z), 40) << "the rest lies far from the tee";
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "during the shot" : "before it");
    if (during) ASSERT_TRUE(StartShotAnimationsNow());
    DrawSoftwareView(MainView, colour, nullptr, 0, kViewGolferFirst);
    const Cell stand = during ? from : atRest;
    EXPECT_EQ(golferLines(), std::vector<uint32_t>{gWalk.LineOf(stand.x, stand.z) + 2});
    EXPECT_EQ(gWalk.golferCellX, stand.x);
    EXPECT_EQ(gWalk.golferCellZ, stand.z);
  }
  RemoveAllAnimations();
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// A putt from the green starts the golfer's and the ball's animations but no green caddie: the round never asks for
// one (its figure would stand as a second golfer at the pin).
TEST_F(HolePlayTest, APuttCreatesNoGreenCaddie) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  ASSERT_TRUE(CurrentGame()->ShowsGreenCaddie()) << "a mode that has the caddie's art in play";
  Vector3 pin;
  TPlayer* golfer = FirstGolferAtThePin(&pin);
  ASSERT_NE(golfer, nullptr);
  FreeGreenCaddieAnimations();  // a hole change's start: none left from an earlier caller
  for (const uint8_t lie : {kLieGreen, kLieFringe}) {
    SCOPED_TRACE(lie == kLieGreen ? "green" : "fringe");
    golfer->shotType = kShotTypePutt;
    ShotFrom round;
    round.at = Vector3{pin.x + 6.0f, pin.y + 6.0f, GetTerrainHeight(pin.x + 6.0f, pin.y + 6.0f)};
    round.lie = lie;
    FiguresScreen screen(&round);
    ASSERT_TRUE(screen.ready);
    holeview::SetUpView(MainView, 640, 480, holeview::CameraByName("green"));
    PlaceViewBehind(MainView, round.at, pin);
    MainView.UpdateTransformWithOffsets();
    ASSERT_TRUE(StartShotAnimationsNow());
    for (const bool back : {false, true})
      for (const bool pip : {false, true}) EXPECT_EQ(GreenCaddie(back, pip), nullptr);
    RemoveAllAnimations();
  }
  CreateGame(kModeNone);
}

// The key colour (magenta, the water's and the cut-out images' mark) tints a pixel: red and blue both well above
// green. The demo's sky is blue and its clouds white: a sky pixel with that tint has the key blended in.
bool KeyTinted(uint16_t p) {
  const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
  return r > g + 24 && b > g + 24;
}

// A full-screen camera looks up at the sky dome's bands far above the golfer's view, where the high band's lower
// edge crosses the low band. The bands' images fill only part of their texture squares and are drawn filtered:
// their edges blend in none of the square's unused texels, so no sky pixel (at the far end of the depth range) of
// any frame carries the key colour. The pools are those the game's default "Terrain Detail" makes (5-6-5 sky
// textures), converted as a hole's load does while entry 255 of the palette still holds the course's key.
TEST_F(HolePlayTest, AFullScreenCameraShowsNoKeyColourInTheSky) {
  ASSERT_TRUE(loaded_);
  for (const uint32_t main : {3u, 5u, 4u}) {
    SCOPED_TRACE(testing::Message() << "main view " << main);
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error, 1)) << error;
    uint32_t& key = CurrentCourseScene().palette[255];
    const uint32_t frameKey = key;
    key = 0xFFFF00FFu;
    ReloadHardwareHoleTextures();
    holeview::Picture picture;
    int frames = 0, tinted = 0, worst = 0;
    size_t sky = 0;
    const std::vector<holeview::PlayedShot> played = holeview::PlayHole(
        view, picture, true, 1,
        [&](int, const holeview::PlayedShot&, const holeview::Picture& p) {
          int n = 0;
          for (size_t i = 0; i < p.pixels.size(); ++i)
            if (p.depth[i] >= 0xFFF0) ++sky, n += KeyTinted(p.pixels[i]);
          ++frames, tinted += n > 0, worst = std::max(worst, n);
          return true;
        },
        main << 16);
    holeview::CloseDirect3D();
    key = frameKey;
    ASSERT_EQ(played.size(), 1u);
    ASSERT_FALSE(played[0].camera.empty()) << "a full-screen camera ran";
    EXPECT_GT(frames, 20);
    EXPECT_GT(sky, static_cast<size_t>(frames) * 640 * 40) << "the sky stands in the frames";
    EXPECT_EQ(tinted, 0) << "frames with key-coloured sky; the most pixels in one: " << worst;
  }
}

}  // namespace

namespace {
// The inset drawn in software over the golfer's view while the shot flies: its cut-out trees are scaled with
// filtering, and their clear texels (the key colour) must add nothing to the edge pixels beside them. No pixel
// inside the inset of any frame carries the key's tint, for each of the inset's camera choices.
TEST_F(HolePlayTest, TheSoftwareInsetShowsNoKeyColourRoundItsTrees) {
  ASSERT_TRUE(loaded_);
  for (const uint32_t pip : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "PIP " << pip);
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    holeview::Picture picture;
    int frames = 0, tinted = 0, worst = 0;
    holeview::PlayHole(view, picture, false, 2, [&](int, const holeview::PlayedShot&, const holeview::Picture& p) {
      if (!PipMovingCamera().running) return true;
      const TGolfView& v = PipMovingCamera().camView;
      int n = 0;
      for (int32_t y = std::max(v.viewTop, 0); y < std::min(v.viewTop + v.viewHeight, p.height); ++y)
        for (int32_t x = std::max(v.viewLeft, 0); x < std::min(v.viewLeft + v.viewWidth, p.width); ++x)
          n += KeyTinted(p.pixels[static_cast<size_t>(y) * p.width + x]);
      ++frames, tinted += n > 0, worst = std::max(worst, n);
      return true;
    }, pip << 12);
    EXPECT_GT(frames, 20) << "the inset ran";
    EXPECT_EQ(tinted, 0) << "inset frames with key-tinted pixels; the most in one: " << worst;
  }
}

// Through a 3D card the inset is a secondary picture over which no water pass runs: nothing turns water left in the
// key colour into its reflection there. Two shots of hole 2 filmed by the inset's automatic camera (the choice the
// key colour was once seen with, behind the hole's trees): no pixel inside the inset of any frame carries the key's
// tint (the ground below the skyline, the water part of a shore's tiles, the cut-out trees before it).
TEST(HardwareInset, ShowsNoKeyColourInAnyFrame) {
  std::string pattern = TempFolderPattern("teebox_hwinset");
  const std::string folder = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(LoadCachedDemoHole(folder, 2, error)) << error;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error, 1)) << error;
  holeview::Picture picture;
  int frames = 0, tinted = 0, worst = 0;
  holeview::PlayHole(view, picture, true, 2, [&](int, const holeview::PlayedShot&, const holeview::Picture& p) {
    if (!PipMovingCamera().running || PipMovingCamera().framesDrawn == 0) return true;
    const TGolfView& v = PipMovingCamera().camView;
    int n = 0;
    for (int32_t y = std::max(v.viewTop, 0); y < std::min(v.viewTop + v.viewHeight, p.height); ++y)
      for (int32_t x = std::max(v.viewLeft, 0); x < std::min(v.viewLeft + v.viewWidth, p.width); ++x)
        n += KeyTinted(p.pixels[static_cast<size_t>(y) * p.width + x]);
    ++frames, tinted += n > 0, worst = std::max(worst, n);
    return true;
  }, 3u << 12);
  holeview::CloseDirect3D();
  std::filesystem::remove_all(folder);
  EXPECT_GT(frames, 50) << "the inset ran";
  EXPECT_EQ(tinted, 0) << "inset frames with key-tinted pixels; the most in one: " << worst;
}
}  // namespace
