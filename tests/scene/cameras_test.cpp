// The shot's cameras: the choice of a kind from the golfer's view options, the mount lists built for a kind, where
// the mounts place their views and how the transitions move them on the clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/preferencevalues.h"
#include "framework/core/utils.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/gfx/windowdesc.h"
#include "golf/ballstate.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/cammount.h"
#include "scene/clearzone.h"
#include "scene/camkinds.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/movingcam.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/shotanim.h"

namespace {

// A flat fairway 400 x 400 round the origin; a shot from (0, -100) toward (0, 100) with a flight 30 high.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitTerrainGrid(400, 400));
    for (size_t n = 0; n < CurrentTerrain().cellCount(); ++n) TerrainCell(n)[2] = 0x10;
    CameraRotation() = CameraRotations{};
    ActiveMovingCamera = nullptr;
    CameraShotSampler = nullptr;
    CameraViewPainter = nullptr;
    savedDetail_ = GraphicsPref(kPrefTerrainDetail);
    HoleMinDetailDistance[0] = 0;
    Shot(false);
    const int32_t rect[4] = {0, 0, 640, 480};
    MainView.SetViewport(rect, nullptr, 0, 1);
    MainView.focusPoint = shot().rest;
    MainView.SetHeading(ViewHeadingToward(shot().rest, shot().goal));
  }
  void TearDown() override {
    GraphicsPref(kPrefTerrainDetail) = savedDetail_;
    FullMovingCamera().Finish();
    PipMovingCamera().Finish();
    FreeHoleTerrain();
  }
  static CameraShot& shot() { return CurrentCameraShot(); }
  int32_t savedDetail_ = 0;
  // The recorded flight: a parabola from rest to `end` in 41 frames; holed ends at the goal.
  static void Shot(bool holed, float speed = 70.0f) {
    CameraShot& s = shot();
    s = CameraShot{};
    s.rest = {0.0f, -100.0f, 0.0f};
    s.goal = {0.0f, 100.0f, 0.0f};
    s.aim = s.goal;
    const Vector3 end = holed ? s.goal : Vector3{20.0f, 60.0f, 0.0f};
    s.frames.clear();
    for (int n = 0; n <= 40; ++n) {
      const float f = n / 40.0f;
      s.frames.push_back({s.rest.x + (end.x - s.rest.x) * f, s.rest.y + (end.y - s.rest.y) * f, 120.0f * f * (1 - f)});
    }
    s.final = end;
    s.ball = s.rest;
    s.launchSpeed = speed;
    s.screenWidth = 640, s.screenHeight = 480;
  }
  static void FlyTo(float f) {
    CameraShot& s = shot();
    const int n = static_cast<int>(std::lround(f * 40.0f));
    s.ball = s.frames[static_cast<size_t>(std::clamp(n, 0, 40))];
    s.fraction = f;
  }
};

bool SameView(const TGolfView& a, const TGolfView& b) {
  return a.focusPoint.x == b.focusPoint.x && a.focusPoint.y == b.focusPoint.y && a.focusPoint.z == b.focusPoint.z &&
         a.cameraX == b.cameraX && a.cameraZ == b.cameraZ && a.heightTerm == b.heightTerm && a.heading == b.heading &&
         a.projectionScale == b.projectionScale && a.centreX == b.centreX && a.centreY == b.centreY &&
         a.centreYf == b.centreYf && a.viewLeft == b.viewLeft && a.viewTop == b.viewTop && a.viewWidth == b.viewWidth &&
         a.viewHeight == b.viewHeight && a.eyeHeightOffset == b.eyeHeightOffset && a.lookDistance == b.lookDistance;
}

// ---- kinds ----

TEST_F(CameraTest, MainViewChoicesResolveToFullCamerasWithHardwareAndToNoneWithout) {
  struct Case {
    uint32_t main;
    int kind;  // 0: no camera
  };
  const Case cases[] = {{0, 21}, {3, 22}, {7, 34}, {4, 24}, {8, 32}, {9, 33}, {5, 23}, {6, 26}};
  for (const Case& c : cases) {
    shot().viewChoices = c.main << 16;
    shot().hardware = true;
    ChooseKindsForShot(kFullDefaultCam, 0);
    ASSERT_EQ(ActiveMovingCamera, &FullMovingCamera()) << c.main;
    EXPECT_EQ(ActiveMovingCamera->kind, c.kind) << c.main;
    FullMovingCamera().Finish();
    shot().hardware = false;
    ChooseKindsForShot(kFullDefaultCam, 0);
    EXPECT_EQ(ActiveMovingCamera, nullptr) << "no full-screen camera in software, " << c.main;
  }
}

// The full camera's end takes the list out of scene mode and steps every listed animation once, so each draws itself
// over the golfer's picture again; it stays listed. A camera that did not run steps nothing.
TEST_F(CameraTest, TheFullCamerasEndStepsEveryListedAnimationOnceOutOfSceneMode) {
  struct Counted : TGolfAnimation {
    int updates = 0, sceneModeSeen = -1;
    int Update(int* finished, uint32_t) override {
      ++updates;
      sceneModeSeen = AnimationList().sceneMode;
      *finished = 1;
      return 0;
    }
  } figure;
  shot().viewChoices = 3u << 16;
  shot().hardware = true;
  ChooseKindsForShot(kFullDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &FullMovingCamera());
  ASSERT_TRUE(FullMovingCamera().running);
  // As after the camera's first picture of the shot.
  FullMovingCamera().framesDrawn = 1;
  FullMovingCamera().lastNow = 4321;
  SetAnimationsSceneMode(1);
  ASSERT_EQ(AddAnimation(2, &figure, 1, 1, 0), 0);
  FullMovingCamera().Finish();
  EXPECT_EQ(figure.updates, 1);
  EXPECT_EQ(figure.sceneModeSeen, 0);
  EXPECT_EQ(AnimationList().entries[2].animation, &figure) << "stepping removes nothing";
  FullMovingCamera().Finish();
  EXPECT_EQ(figure.updates, 1);
  RemoveAnimation(&figure);
  shot().hardware = false;
}

// Scene mode is on only while a moving camera runs on a 3D card: the list then presents the camera's pages and the
// display manager marks no changed area; the camera's end gives the screen back to the dirty rectangles. In
// software, and with no camera, the dirty rectangles keep reaching the screen.
TEST_F(CameraTest, ACameraOnA3DCardHoldsSceneModeAndTheDirtyRectanglesOnlyWhileItRuns) {
  if (!memstarted()) initmem();
  rowspacesize = 14336;
  initrow();
  WindowDesc* screen = createwindowadra(64, 48, 16, 1);
  ASSERT_NE(screen, nullptr);
  DisplayWindow = *screen;
  ASSERT_EQ(DisplayManagerInit(MARect{0, 0, 64, 48}, 16), 1);
  Facts().appActive = 1;
  const auto marks = [] {
    ClearDirtyRects();
    AddDirtyRect(MARect{4, 4, 20, 20});
    return DisplayMgr().dirtyCount;
  };
  struct Case {
    uint32_t choices;
    bool hardware;
    TMountedMovingCamera* camera;
  };
  const Case cases[] = {{3u << 16, true, &FullMovingCamera()},
                        {2u << 12, true, &PipMovingCamera()},
                        {2u << 12, false, &PipMovingCamera()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hardware ? "3D card" : "software");
    SCOPED_TRACE(c.choices);
    ASSERT_EQ(SceneModeByte, 0);
    EXPECT_EQ(marks(), 1) << "aiming: the interface's changes are marked";
    shot().hardware = c.hardware;
    shot().viewChoices = c.choices;
    ChooseCameraForShot();
    ASSERT_EQ(ActiveMovingCamera, c.camera);
    ASSERT_TRUE(c.camera->running);
    EXPECT_EQ(SceneModeByte, c.hardware ? 1 : 0);
    EXPECT_EQ(AnimationList().sceneMode, c.hardware ? 1 : 0);
    EXPECT_EQ(marks(), c.hardware ? 0 : 1);
    c.camera->EndOfShot();
    EXPECT_EQ(SceneModeByte, c.hardware ? 1 : 0) << "the end of the shot is still the camera's";
    c.camera->Finish();
    EXPECT_EQ(SceneModeByte, 0);
    EXPECT_EQ(marks(), 1) << "the golfer's view again";
  }
  shot().hardware = false;
  ClearDirtyRects();
  DisplayManagerClose();
  releasewindow();
  DisplayWindow = WindowDesc{};
  removewindow(screen);
}

// The shot's full-screen camera forgets the turn the player gave the golfer's view (Rotate View), so the view after
// the flight faces the target; the golfer's Camera Position offsets stay. An inset camera leaves the turn alone.
TEST_F(CameraTest, TheFullCameraForgetsTheViewsTurnButNotTheGolfersCameraPosition) {
  struct Case {
    uint32_t choices;
    TMountedMovingCamera* camera;
    int32_t turnAfter;
  };
  const Case cases[] = {{3u << 16, &FullMovingCamera(), 0}, {2u << 12, &PipMovingCamera(), 1092}};
  for (const Case& c : cases) {
    shot().hardware = true;
    shot().viewChoices = c.choices;
    MainViewTurn = 1092;
    MainView.SetOffsets(-1.5f, -3.0f);
    ChooseCameraForShot();
    ASSERT_EQ(ActiveMovingCamera, c.camera) << c.choices;
    EXPECT_EQ(MainViewTurn, c.turnAfter) << c.choices;
    EXPECT_EQ(MainView.sideOffset, -1.5f);
    EXPECT_EQ(MainView.backOffset, -3.0f);
    c.camera->Finish();
  }
  MainViewTurn = 0;
  MainView.SetOffsets(0.0f, 0.0f);
  shot().hardware = false;
}

// The after-shot replay's full-screen kinds are the interface's own choice: they fly on either back end and their
// camera rows are offered there, while a shot's own full-screen camera (the golfer's Main view choice) needs a 3D card;
// without one the golfer's inset choice follows the shot.
TEST_F(CameraTest, AReplaysFullScreenKindFliesWithOrWithoutA3DCardAShotsOwnOnlyWithOne) {
  for (const bool hardware : {false, true}) {
    for (const int kind : {kFullBallCam, kFullReverseBallCam, kFullTowerCam, kFullGalleryCam}) {
      SCOPED_TRACE(std::to_string(kind) + (hardware ? " hardware" : " software"));
      shot().hardware = hardware;
      ReplayCameraKind = kind;
      ChooseCameraForShot();
      ASSERT_EQ(ActiveMovingCamera, &FullMovingCamera());
      EXPECT_EQ(ActiveMovingCamera->kind, kind);
      EXPECT_TRUE(ActiveMovingCamera->running);
      EXPECT_TRUE(ReplayKindAvailable(kind));
      FullMovingCamera().Finish();
    }
    ReplayCameraKind = kNullCam;
    shot().viewChoices = 3u << 16;  // the Main view's ball camera
    ChooseCameraForShot();
    EXPECT_EQ(ActiveMovingCamera, hardware ? &FullMovingCamera() : nullptr) << hardware;
    if (ActiveMovingCamera) FullMovingCamera().Finish();
    // With an inset chosen as well, the software back end follows the shot in the inset.
    shot().viewChoices = (3u << 16) | (2u << 12);
    ChooseCameraForShot();
    ASSERT_EQ(ActiveMovingCamera, hardware ? static_cast<TMountedMovingCamera*>(&FullMovingCamera())
                                           : static_cast<TMountedMovingCamera*>(&PipMovingCamera()))
        << hardware;
    ActiveMovingCamera->Finish();
    shot().viewChoices = 0;
  }
  shot().hardware = false;
}

// The tower, gallery and auto kinds draw their pictures with the terrain at the middle detail whatever the player
// chose; the player's choice is back after the picture, and so are the view's detail distances.
TEST_F(CameraTest, TowerGalleryAndAutoKindsDrawTheTerrainAtTheMiddleDetail) {
  const struct {
    int kind;
    bool forced;
  } cases[] = {{3, true},   {4, true},   {13, true},  {14, true},  {23, true},  {24, true},  {26, true},
               {32, true},  {33, true},  {2, false},  {12, false}, {21, false}, {22, false}, {34, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    GraphicsPref(kPrefTerrainDetail) = 0;
    TMountedMovingCamera& camera = c.kind <= 20 ? static_cast<TMountedMovingCamera&>(PipMovingCamera())
                                                : static_cast<TMountedMovingCamera&>(FullMovingCamera());
    ASSERT_TRUE(camera.Start(c.kind, false));
    int32_t seen = -1, nearWhileDrawn = -1;
    // The picture sets its view's scale as it draws: a scale so small that the detail's own least distances rule.
    CameraViewPainter = [&](TMountedMovingCamera& cam) {
      seen = GraphicsPref(kPrefTerrainDetail);
      cam.camView.SetProjectionScale(10.0f, cam.camView.projectionKind);
      nearWhileDrawn = cam.camView.detailDistance[0];
    };
    FlyTo(0.5f);
    int done = 0;
    camera.Update(&done, 1000);
    EXPECT_EQ(seen, c.forced ? 2 : 0);
    EXPECT_EQ(GraphicsPref(kPrefTerrainDetail), 0);
    // The middle detail keeps its first band 14 out at least; the lowest has no such least distance.
    constexpr int32_t kMiddleNearest = 14 << 16;
    EXPECT_EQ(nearWhileDrawn >= kMiddleNearest, c.forced);
    EXPECT_LT(camera.camView.detailDistance[0], kMiddleNearest) << "the view's distances follow the choice again";
    camera.Finish();
    camera.EndOfShot();
    CameraViewPainter = nullptr;
  }
}

// An animation that counts its passes and the clock they came at.
struct CountingAnimation : TGolfAnimation {
  int IsFrameDue(uint32_t) override { return 1; }
  int Update(int* finished, uint32_t now) override {
    ++passes;
    lastNow = now;
    *finished = 0;
    return 0;
  }
  int passes = 0;
  uint32_t lastNow = 0;
};

// The full camera's end draws its listed animations once more over the golfer's view, out of scene mode; the shot's
// end gives every animation back to the golfer's view, in scene mode on a 3D card, and runs the list once so that
// view shows them at once.
TEST_F(CameraTest, TheFullCamerasEndGivesTheAnimationsBackToTheGolfersView) {
  for (const bool hardware : {true, false}) {
    SCOPED_TRACE(hardware);
    shot().hardware = true;
    shot().viewChoices = 3u << 16;
    ChooseKindsForShot(kFullDefaultCam, 0);
    ASSERT_EQ(ActiveMovingCamera, &FullMovingCamera());
    shot().hardware = hardware;
    TFullMovingCamera& camera = FullMovingCamera();
    CountingAnimation figure;
    figure.view = &camera.camView;
    RemoveAllAnimations();
    ASSERT_EQ(AddAnimation(2, &figure, 0, 0, 0), 0);
    ASSERT_EQ(AddAnimation(0, &camera, 0, 0, 0), 0);
    SetAnimationsSceneMode(1);
    FlyTo(0.5f);
    int done = 0;
    camera.Update(&done, 4321);

    camera.Finish();
    EXPECT_EQ(AnimationList().sceneMode, 0);
    EXPECT_EQ(figure.passes, 1) << "stepped once more as the camera ends";
    EXPECT_EQ(figure.lastNow, 4321u);
    for (const TAnimationList::Entry& e : AnimationList().entries) EXPECT_NE(e.animation, &camera);

    camera.EndOfShot();
    EXPECT_EQ(AnimationList().sceneMode, hardware ? 1 : 0);
    EXPECT_EQ(figure.view, &MainView);
    EXPECT_EQ(figure.passes, 2) << "the list ran once for the golfer's view";
    RemoveAllAnimations();
    SetAnimationsSceneMode(0);
  }
}

// A camera that drew no picture of this shot (ended before its first step) has no clock of it: its end and the
// shot's end run no animation, which would take the clock's 0 for its start.
TEST_F(CameraTest, ACameraThatDrewNothingRunsNoAnimationAtItsEnd) {
  shot().hardware = true;
  shot().viewChoices = 3u << 16;
  TFullMovingCamera& camera = FullMovingCamera();
  // A clock left from a shot before.
  ChooseKindsForShot(kFullDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &camera);
  int done = 0;
  camera.Update(&done, 9000);
  camera.Finish();
  ChooseKindsForShot(kFullDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &camera);
  CountingAnimation figure;
  RemoveAllAnimations();
  ASSERT_EQ(AddAnimation(2, &figure, 0, 0, 0), 0);
  camera.Finish();
  camera.EndOfShot();
  EXPECT_EQ(figure.passes, 0);
  RemoveAllAnimations();
  SetAnimationsSceneMode(0);
}

// Either mounted camera's end clears the detail steps the renderer read while it flew: the golfer's view after it is
// drawn whole.
TEST_F(CameraTest, AFlightsEndClearsTheRenderersDetailSteps) {
  const AdaptiveDetail saved = gAdaptive;
  for (TMountedMovingCamera* camera : {static_cast<TMountedMovingCamera*>(&FullMovingCamera()),
                                       static_cast<TMountedMovingCamera*>(&PipMovingCamera())}) {
    gAdaptive.step[0] = 4.4f, gAdaptive.step[1] = 8.2f;
    gAdaptive.stepWhole[0] = 4, gAdaptive.stepWhole[1] = 8;
    gAdaptive.zoom = 0.5f;
    camera->Finish();
    EXPECT_EQ(gAdaptive.step[0], 0.0f);
    EXPECT_EQ(gAdaptive.step[1], 0.0f);
    EXPECT_EQ(gAdaptive.stepWhole[0], 0);
    EXPECT_EQ(gAdaptive.stepWhole[1], 0);
    EXPECT_EQ(gAdaptive.zoom, 0.5f) << "the zoom is the adaptive step's own";
  }
  gAdaptive = saved;
}

TEST_F(CameraTest, PipChoicesResolveToPipCameras) {
  struct Case {
    uint32_t pip, main;
    int kind;
  };
  const Case cases[] = {{2, 0, 2}, {9, 0, 15}, {1, 0, 4}, {10, 0, 13}, {11, 0, 14}, {4, 0, 3}, {3, 0, 6}, {0, 6, 6},
                        {5, 0, 12}};
  for (const Case& c : cases) {
    shot().viewChoices = c.pip << 12 | c.main << 16;
    ChooseKindsForShot(kPipDefaultCam, 0);
    ASSERT_EQ(ActiveMovingCamera, &PipMovingCamera()) << c.pip;
    EXPECT_EQ(ActiveMovingCamera->kind, c.kind) << c.pip;
    EXPECT_EQ(ActiveMovingCamera->rect[2] - ActiveMovingCamera->rect[0], 256);
    // The inset's frame and shadow lie round its rectangle.
    const MARect frame = PipMovingCamera().GetFrameRect();
    const int32_t* r = PipMovingCamera().rect;
    EXPECT_EQ(frame.left, r[0] - 1);
    EXPECT_EQ(frame.top, r[1] - 1);
    EXPECT_EQ(frame.right, r[2] + 11);
    EXPECT_EQ(frame.bottom, r[3] + 11);
    PipMovingCamera().Finish();
  }
}

TEST_F(CameraTest, TheSpecialGolferTossesACoinBetweenStaticAndBallPipCameras) {
  shot().special = true;
  shot().hardware = true;
  for (int up : {0, 1, 2, 3}) {
    RandomUp = static_cast<uint8_t>(up);
    const uint8_t coin = RandomTable[up];
    ChooseKindsForShot(kFullDefaultCam, 0);
    ASSERT_EQ(ActiveMovingCamera, &PipMovingCamera());
    EXPECT_EQ(ActiveMovingCamera->kind, coin & 1 ? kPipBallCam : kPipStaticCam);
    // The ball camera's mount draws its eye distance from the table too.
    EXPECT_EQ(RandomUp, up + (coin & 1 ? 2 : 1));
    PipMovingCamera().Finish();
  }
}

TEST_F(CameraTest, LaunchSpeedLimitsTheVariantsAndSlowShotsRunNoCamera) {
  struct Case {
    float speed;
    int reverse[3], gallery[3];
  };
  const Case cases[] = {{80.0f, {34, 35, 36}, {24, 32, 33}},
                        {60.0f, {34, 35, 36}, {24, 33, 24}},
                        {6.67f, {34, 34, 34}, {24, 24, 24}}};
  for (const Case& c : cases) {
    CameraRotation() = CameraRotations{};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(NextReverseBallKind(false, c.speed, false), c.reverse[i]) << c.speed << " " << i;
      EXPECT_EQ(NextGalleryKind(false, c.speed), c.gallery[i]) << c.speed << " " << i;
    }
  }
  EXPECT_EQ(NextReverseBallKind(true, 80.0f, true), 15) << "on the green";
  // Kinds that no moving camera serves run none.
  for (int kind : {kPipRotateCam, kPipHolePopupCam, kPipBlimpCam}) {
    ChooseKindsForShot(kind, 0);
    EXPECT_EQ(ActiveMovingCamera, nullptr) << kind;
  }
  shot().launchSpeed = 6.6f;
  shot().viewChoices = 2 << 12;
  ChooseKindsForShot(kPipDefaultCam, 0);
  EXPECT_EQ(ActiveMovingCamera, nullptr);
}

// Ground movies started during the flight are the camera's subjects: two slots, taken in turn, values 0-2 only,
// cleared when the camera starts and when it finishes. The full camera moves its subject into the round's view.
TEST_F(CameraTest, CameraSlotsHoldTwoSubjectsForTheRunningCamera) {
  shot().viewChoices = 2 << 12;
  ChooseKindsForShot(kPipDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &PipMovingCamera());
  TGolfAnimation divot, splash, third;
  CameraSlotRecord at;
  at.words[0] = 7;
  ActiveMovingCamera->SetCameraSlot(3, &third, at);
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(0), nullptr) << "a value of 3 is not a subject";
  ActiveMovingCamera->SetCameraSlot(0, &divot, at);
  at.words[0] = 9;
  ActiveMovingCamera->SetCameraSlot(2, &splash, at);
  ActiveMovingCamera->SetCameraSlot(1, &third, at);
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(0), &divot);
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(1), &splash);
  EXPECT_EQ(TGenericMovingCamera::GetSlotValue(1), 2);
  EXPECT_EQ(TGenericMovingCamera::GetSlotRecord(0).words[0], 7);
  EXPECT_EQ(TGenericMovingCamera::GetSlotRecord(1).words[0], 9);
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(2), nullptr);
  PipMovingCamera().Finish();
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(0), nullptr);
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(1), nullptr);

  shot().viewChoices = 3u << 16;
  shot().hardware = true;
  ChooseKindsForShot(kFullDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &FullMovingCamera());
  TGolfView elsewhere;
  divot.view = &elsewhere;
  CurrentMainView = &MainView;
  ActiveMovingCamera->SetCameraSlot(0, &divot, at);
  EXPECT_EQ(divot.view, &MainView);
  FullMovingCamera().Finish();
}

// The inset draws nothing until the ball is on its way; the first picture is told once.
TEST_F(CameraTest, TheInsetIsFirstDrawnOnceTheBallHasLeft) {
  shot().viewChoices = 2 << 12;
  int painted = 0, told = 0;
  CameraViewPainter = [&](TMountedMovingCamera&) { ++painted; };
  OnInsetShown = [&] { ++told; };
  ChooseKindsForShot(kPipDefaultCam, 0);
  ASSERT_EQ(ActiveMovingCamera, &PipMovingCamera());
  int done = 0;
  FlyTo(0.01f);
  PipMovingCamera().Update(&done, 1000);
  EXPECT_EQ(painted, 0);
  EXPECT_EQ(PipMovingCamera().HasDrawn(), 0);
  for (uint32_t t = 1040; t < 1200; t += 40) {
    FlyTo(0.2f);
    PipMovingCamera().Update(&done, t);
  }
  EXPECT_EQ(painted, 4);
  EXPECT_EQ(told, 1);
  EXPECT_EQ(PipMovingCamera().HasDrawn(), 1);
  PipMovingCamera().Finish();
  EXPECT_EQ(painted, 5) << "a last picture as the camera finishes";
  PipMovingCamera().EndOfShot();
  EXPECT_EQ(PipMovingCamera().HasDrawn(), 0);
  OnInsetShown = nullptr;
  CameraViewPainter = nullptr;
}

TEST_F(CameraTest, PointsWithinBoxTestsEachAxis) {
  EXPECT_TRUE(PointsWithinBox({1, 2, 3}, {2.5f, 0.5f, 4.5f}, 1.5f));
  EXPECT_FALSE(PointsWithinBox({1, 2, 3}, {1, 2, 4.6f}, 1.5f));
  EXPECT_FALSE(PointsWithinBox({1, 2, 3}, {1, 0.4f, 3}, 1.5f));
}

TEST_F(CameraTest, GalleryKindsAreRefusedWithThePutter) {
  shot().putter = true;
  for (int kind : {4, 13, 14, 24, 32, 33}) EXPECT_FALSE(KindAvailable(kind, 0)) << kind;
  EXPECT_TRUE(KindAvailable(kPipBallCam, 0));
  shot().putter = false;
  EXPECT_TRUE(KindAvailable(kPipGalleryCam, 0));
  HoleMinDetailDistance[0] = 20 << 16;
  GraphicsPref(kPrefTerrainDetail) = 1;
  EXPECT_FALSE(KindAvailable(kFullAutoCam, 0)) << "the hole's own detail minimums";
  EXPECT_TRUE(KindAvailable(kFullAutoCam, 1));
  // The highest terrain detail offers it on such a hole too; the water's animation setting has nothing to do with it.
  const int32_t water = GraphicsPref(kPrefAnimateWater);
  GraphicsPref(kPrefAnimateWater) = 3;
  EXPECT_FALSE(KindAvailable(kFullAutoCam, 0));
  GraphicsPref(kPrefTerrainDetail) = 3;
  GraphicsPref(kPrefAnimateWater) = 0;
  EXPECT_TRUE(KindAvailable(kFullAutoCam, 0));
  GraphicsPref(kPrefAnimateWater) = water;
  HoleMinDetailDistance[0] = 0;
}

TEST_F(CameraTest, TheAutoSequenceRunsItsEightyStepsAndWraps) {
  std::vector<std::pair<int, int>> first;
  for (int step = 0; step < 80; ++step) {
    int a = 0, b = 0;
    NextAutoCamKinds(&a, &b, false);
    first.emplace_back(a, b);
  }
  EXPECT_EQ(first[0], std::make_pair(22, 22));
  EXPECT_EQ(first[1], std::make_pair(24, 22));
  EXPECT_EQ(first[79], std::make_pair(21, 37));
  int a = 0, b = 0;
  NextAutoCamKinds(&a, &b, false);
  EXPECT_EQ(std::make_pair(a, b), first[0]) << "step 80 is step 0";
  SetAutoCamKind(kFullAutoCam);
  NextAutoCamKinds(&a, &b, true);
  EXPECT_EQ(std::make_pair(a, b), first[1]) << "the remembered step, not advanced";
  EXPECT_EQ(CameraRotation().autoStep, 1);
}

// ---- mount lists ----

std::vector<int> ListKinds(const TMountRun& run) {
  std::vector<int> kinds;
  for (int i = 0; run.list && i < run.list->initialCount; ++i) kinds.push_back(run.list->mounts[i]->GetKind());
  return kinds;
}
std::vector<float> ListEnds(const TMountRun& run) {
  std::vector<float> ends;
  for (int i = 0; run.list && i < run.list->initialCount; ++i) ends.push_back(run.list->mounts[i]->GetEndFraction());
  return ends;
}

TEST_F(CameraTest, AutoKindsSplitAtThreeQuartersOfTheApexAndCloseWithTheMoveToThePin) {
  TGolfView v = MainView;
  TMountRun run;
  CameraRotation().autoStep = 1;  // pair (24, 22)
  run.SelectMounts(&v, kFullAutoCam);
  EXPECT_EQ(ListKinds(run), (std::vector<int>{24, 22, 30}));
  EXPECT_EQ(ListEnds(run), (std::vector<float>{0.75f * 0.5f, 1.0f, 2.0f}));
  CameraRotation().autoStep = 0;  // pair (22, 22)
  run.SelectMounts(&v, kPipAutoCam);
  EXPECT_EQ(ListKinds(run), (std::vector<int>{2, 10}));
  shot().ballOnGreen = true;
  run.SelectMounts(&v, kPipBallCam);
  EXPECT_EQ(ListKinds(run), (std::vector<int>{2})) << "no move to the pin from the green";
}

TEST_F(CameraTest, AHoledShotEndsWithThePopUpAndNoMoveToThePin) {
  Shot(true);
  TGolfView v = MainView;
  TMountRun run;
  run.SelectMounts(&v, kFullBallCam);
  EXPECT_EQ(ListKinds(run), (std::vector<int>{22, 31}));
  run.SelectMounts(&v, kPipTowerCam);
  EXPECT_EQ(ListKinds(run), (std::vector<int>{3, 11}));
  float f = 0;
  ASSERT_TRUE(FindBallCamTarget(&f));
  EXPECT_FLOAT_EQ(ListEnds(run)[0], f);
  EXPECT_GT(f, 0.9f);
}

TEST_F(CameraTest, AListHoldsFiveMountsAndAKindWithoutAMountAddsNothing) {
  TMountRun run;
  for (int kind : {0, 1, 20, 39, 40, 41}) {
    EXPECT_EQ(CreateMountForKind(kind), nullptr) << kind;
    run.AddMount(1.0f, kind);
  }
  ASSERT_NE(run.list, nullptr);
  EXPECT_EQ(run.list->count, 0);
  for (int i = 0; i < 6; ++i) run.AddMount(1.0f, kFullStaticCam);
  EXPECT_EQ(run.list->count, 5);
  EXPECT_EQ(run.list->initialCount, 5);
  EXPECT_EQ(CreateMountForKind(kPipAutoCam)->GetKind(), kPipBallCam);
  EXPECT_EQ(CreateMountForKind(kFullAutoCam)->GetKind(), kFullBallCam);
}

TEST_F(CameraTest, TheListHandsOverAtTheEndFractionWithTheShowFlags) {
  TGolfView v = MainView;
  TMountRun run;
  run.endFraction = 1.0f;
  run.AddMount(0.5f, kPipStaticCam);
  run.AddMount(1.0f, kPipSnapToLieCam);
  run.list->mounts[0]->Begin(&v);
  run.Update(&v, 0.25f);
  EXPECT_EQ(run.list->current, 0);
  run.Update(&v, 0.5f);
  EXPECT_EQ(run.list->current, 1);
  // The fixed camera asked for the full view; the next mount takes that over.
  EXPECT_TRUE(run.list->mounts[1]->CarriedFullFlag());
  EXPECT_TRUE(run.list->mounts[1]->WantsFullView());
  EXPECT_FALSE(run.list->mounts[1]->WantsPipView());
  EXPECT_FALSE(run.IsFinished(0.9f));
  run.Update(&v, 1.0f);
  EXPECT_TRUE(run.IsFinished(1.0f));
  run.list->Advance();
  EXPECT_EQ(run.list->count, 1) << "the last mount stays";
}

// ---- the mount base ----

// A mount on the middle layer alone: its own answers for the slots the layer leaves open.
class CoreOnlyMount : public TCameraMountCore {
 public:
  int IsTrackingKind() override { return 1; }
  int KindTracksBall() const override { return 1; }
  int IsMovingKind() override { return 0; }
  int KindIsTransition() const override { return 0; }
  int IsFullView() const override { return 1; }
  int IsPipView() const override { return 0; }
  const Vector3* GetRestVector() const override { return &restVector; }
  void SetRestVector(const Vector3& value) override { restVector = value; }
  void Update(TGolfView*, float) override {}
  void Track(TGolfView*, float) override {}
  void Begin(TGolfView*) override {}
};

// A new mount: kind 20, not enabled, both histories 30 long, look and rest vectors from the module's rest vector;
// the base's Clear drops the screen offset, the middle layer's keeps it; the middle layer is done once more frames
// were counted than its step value (unsigned), the base by its kind.
TEST_F(CameraTest, TheMountBaseStartsClearAndItsMiddleLayerAnswersItsOwnWay) {
  TBallMount ball;
  TStaticCamera fresh;
  EXPECT_EQ(fresh.GetKind(), kPipDefaultCam);
  EXPECT_EQ(fresh.IsEnabled(), 0);
  EXPECT_EQ(ball.IsEnabled(), 1) << "the ball mount enables itself";
  for (int n : {0, 1}) EXPECT_EQ(fresh.History(n).length, MountHistory::kEntries);
  for (const Vector3* v : {fresh.GetLookVector(), fresh.GetRestVector()}) {
    EXPECT_EQ(v->x, MountRestVector().x);
    EXPECT_EQ(v->y, MountRestVector().y);
    EXPECT_EQ(v->z, MountRestVector().z);
  }
  fresh.SetScreenOffset(3.0f, 4.0f);
  fresh.SetValue34(1.0f), fresh.SetParam3c(5), fresh.SetZoomLevel(6), fresh.SetFollowing(1);
  fresh.Clear();
  EXPECT_EQ(fresh.GetScreenOffset()[0], 0.0f);
  EXPECT_EQ(fresh.GetScreenOffset()[1], 0.0f);
  EXPECT_EQ(fresh.GetParam3c(), 0);
  EXPECT_EQ(fresh.GetZoomLevel(), 0);
  EXPECT_EQ(fresh.IsFollowing(), 0);

  CoreOnlyMount core;
  core.SetScreenOffset(3.0f, 4.0f);
  core.SetZoomLevel(6);
  core.Clear();
  EXPECT_EQ(core.GetScreenOffset()[0], 3.0f) << "the middle layer's clear keeps the screen offset";
  EXPECT_EQ(core.GetZoomLevel(), 0);
  const struct {
    int32_t frames, step;
    int done;
  } cases[] = {{0, 8, 0}, {8, 8, 0}, {9, 8, 1}, {-1, 8, 1}, {3, -1, 0}};
  for (const auto& c : cases) {
    core.SetFrameCount(c.frames);
    core.SetStepValue(c.step);
    EXPECT_EQ(core.IsDone(), c.done) << c.frames << " " << c.step;
  }
  core.SetFrameCount(0);
  core.CountFrame();
  core.CountFrame();
  EXPECT_EQ(core.GetFrameCount(), 2);
  core.Reset();
  EXPECT_EQ(core.GetFrameCount(), 0);
}

// Each shot's set-up sizes the two histories: the first 10 long for the tower kinds, else 20; the second 20.
TEST_F(CameraTest, BeginSizesTheHistoriesByKind) {
  for (const int kind : {kPipTowerCam, kFullTowerCam, kPipBallCam, kFullGalleryCam, kPipStaticCam}) {
    TGolfView v = MainView;
    std::unique_ptr<TCameraMount> m = CreateMountForKind(kind);
    ASSERT_NE(m, nullptr);
    m->Begin(&v);
    EXPECT_EQ(m->History(0).length, kind == kPipTowerCam || kind == kFullTowerCam ? 10 : 20) << kind;
    EXPECT_EQ(m->History(1).length, 20) << kind;
    EXPECT_EQ(m->History(0).count, 0) << kind;
  }
}

// The view operations of the base act on the view it drives: the eye, the offsets, the heading, the screen centre
// (its whole form rounded), the sideways move, and the look recomputed with the view's translation kept.
TEST_F(CameraTest, TheBasesViewOperationsDriveItsView) {
  TGolfView v = MainView, byHand = MainView;
  TStaticCamera m;
  m.SetView(&v);
  EXPECT_EQ(m.GetView(), &v);
  const Vector3 eye{12.0f, -30.0f, 2.0f};
  m.SetViewEye(eye);
  m.SetViewHeading(0x2345);
  m.SetViewOffsets(1.5f, -2.0f);
  EXPECT_EQ(v.focusPoint.x, eye.x);
  EXPECT_EQ(v.focusPoint.y, eye.y);
  EXPECT_EQ(v.focusPoint.z, eye.z);
  EXPECT_EQ(v.heading, 0x2345);
  EXPECT_EQ(v.sideOffset, 1.5f);
  EXPECT_EQ(v.backOffset, -2.0f);
  m.RecomputeLook();
  byHand.focusPoint = eye;
  byHand.SetHeadingAngle(0x2345);
  byHand.SetOffsets(1.5f, -2.0f);
  byHand.UpdateTransform();
  EXPECT_EQ(v.right, byHand.right);
  EXPECT_EQ(v.depth, byHand.depth);
  EXPECT_EQ(m.GetLookVector()->x, byHand.right);
  EXPECT_EQ(m.GetLookVector()->y, byHand.heightTerm);
  EXPECT_EQ(m.GetLookVector()->z, byHand.depth);
  m.MoveViewSideways(3.0f);
  byHand.MoveSideways(3.0f);
  EXPECT_EQ(v.cameraX, byHand.cameraX);
  EXPECT_EQ(v.cameraZ, byHand.cameraZ);
  m.SetScreenCentre(100.4f, 60.6f);
  EXPECT_EQ(v.centreX, 100);
  EXPECT_EQ(v.centreY, 61);
  EXPECT_EQ(m.GetScreenCentreX(), 100.4f);
  EXPECT_EQ(m.GetScreenCentreY(), 60.6f);
  m.SetScreenCentreY(70.5f);
  EXPECT_EQ(v.centreY, 71);
  EXPECT_EQ(v.centreX, 100);
}

// ---- placements ----

TEST_F(CameraTest, APipMountOnA480LineScreenHasItsLimitsInsideThePip) {
  TGolfView v = MainView;
  TStaticCamera m;
  m.SetKind(kPipStaticCam);
  m.Begin(&v);
  int32_t left = 0, top = 0;
  PipWindowCorner(640, 480, &left, &top);
  EXPECT_EQ(v.viewHeight, 192);
  EXPECT_EQ(v.viewTop, top);
  EXPECT_LE(v.viewLeft + v.viewWidth, 640);
  EXPECT_EQ(m.GetLimitTop(), top + 57);
  EXPECT_EQ(m.GetLimitBottom(), top + 153);
}

TEST_F(CameraTest, AFullScreenStaticCameraLeavesTheViewUnchanged) {
  TGolfView v = MainView;
  v.centreYf = 123.5f, v.viewLeft = 7;
  const TGolfView before = v;
  TStaticCamera m;
  m.SetKind(kFullStaticCam);
  m.Begin(&v);
  m.Update(&v, 0.5f);
  EXPECT_TRUE(SameView(v, before));
  EXPECT_TRUE(m.IsDone());
}

TEST_F(CameraTest, TheGalleryStandsAtLeastTenAwayAndEightToTwentyBesideTheLine) {
  struct Case {
    int kind;
    float speed;
    Vector3 end;
  };
  const Case cases[] = {{kPipGalleryCam, 70.0f, {20.0f, 60.0f, 0.0f}},
                        {kPipQtrGalleryCam, 70.0f, {0.0f, -95.0f, 0.0f}},
                        {kFull3QtrGalleryCam, 70.0f, {0.0f, 150.0f, 0.0f}}};
  for (const Case& c : cases) {
    shot().final = c.end;
    TGolfView v = MainView;
    TGalleryMount m;
    m.SetKind(c.kind);
    m.Begin(&v);
    const Vector3 stand = (*m.GetLookVector());
    // Distance along the line (toward the aim) and across it.
    const float along = stand.y - shot().rest.y, across = std::fabs(stand.x - shot().rest.x);
    EXPECT_GE(along, 10.0f - 1e-3f) << c.kind;
    EXPECT_GE(across, 8.0f - 1e-3f) << c.kind;
    EXPECT_LE(across, 20.0f + 1e-3f) << c.kind;
    // It looks back at the golfer, who stands on the lower limit of the picture.
    ScreenPixel p;
    v.ProjectToScreen(shot().rest, &p);
    EXPECT_NEAR(p.y, m.GetLimitBottom(), 1.0f) << c.kind;
    EXPECT_GT(p.x, v.viewLeft);
    EXPECT_LT(p.x, v.viewLeft + v.viewWidth);
  }
}

TEST_F(CameraTest, TheTowerSearchKeepsItsLimitsOnWaterAndBadGround) {
  // Everything but the tee is water: the side search ends at 0.1 and the back distance at 0.5.
  for (size_t n = 0; n < CurrentTerrain().cellCount(); ++n) TerrainCell(n)[2] = 0x90;
  TGolfView v = MainView;
  TTowerMount m;
  m.SetKind(kFullTowerCam);
  m.Begin(&v);
  EXPECT_FLOAT_EQ(m.side, 0.1f);
  EXPECT_FLOAT_EQ(m.backDistance, 0.5f);
  // On fairway it stands 30 beyond the end, looking back at the golfer, and zooms out over the flight.
  for (size_t n = 0; n < CurrentTerrain().cellCount(); ++n) TerrainCell(n)[2] = 0x10;
  TGolfView w = MainView;
  TTowerMount t;
  t.SetKind(kFullTowerCam);
  t.Begin(&w);
  EXPECT_FLOAT_EQ(t.backDistance, 30.0f);
  EXPECT_GE((*t.GetLookVector()).z, 7.0f);
  const float startScale = w.projectionScale;
  EXPECT_GT(startScale, t.GetValue88());
  FlyTo(0.5f);
  t.Update(&w, 0.5f);
  EXPECT_LT(w.projectionScale, startScale);
  FlyTo(1.0f);
  t.Update(&w, 1.0f);
  EXPECT_NEAR(w.projectionScale, t.GetValue88(), 0.01f);
}

TEST_F(CameraTest, TheBallMountFollowsTheBallAndRisesWithIt) {
  TGolfView v = MainView;
  TBallMount m;
  m.SetKind(kPipBallCam);
  m.Begin(&v);
  const int32_t heading = v.heading;
  m.Update(&v, 0.0f);
  EXPECT_FALSE(m.IsFollowing());
  EXPECT_EQ(v.heading, heading) << "before the ball moves the view keeps its heading";
  FlyTo(0.5f);
  m.Update(&v, 0.5f);
  EXPECT_TRUE(m.IsFollowing());
  EXPECT_GT(m.eyeRise, 0.0f);
  ScreenPixel p;
  v.ProjectToScreen(shot().ball, &p);
  EXPECT_GT(p.x, v.viewLeft);
  EXPECT_LT(p.x, v.viewLeft + v.viewWidth);
  EXPECT_GT(p.y, v.viewTop);
  EXPECT_LT(p.y, v.viewTop + v.viewHeight);
  // A ball below the interpolated ground: no rise, level 2.
  shot().ball.z = -1.0f;
  shot().ball.x += 1.0f;
  m.Update(&v, 0.5f);
  EXPECT_EQ(m.GetZoomLevel(), 2);
  EXPECT_EQ(m.eyeRise, 0.0f);
}

// The mounts that stand among the hole's objects clear a zone round their eye (or the ball's landing) as they begin;
// a new shot's camera choice clears it again.
TEST_F(CameraTest, MountsClearTheObjectsRoundTheirEyeAndANewShotShowsThemAgain) {
  // Without a game the zone's radius comes from the eye and look points alone (none when they are one point): its
  // centre tells where it was set. Each mount begins with the zone set somewhere else.
  const auto zoneAt = [](const Vector3& p) {
    const ObjectClearZone& z = CurrentObjectClearZone();
    const bool at = z.x == static_cast<int32_t>(p.x) && z.z == static_cast<int32_t>(p.y);
    SetObjectClearZone(Vector3{9999.0f, 9999.0f, 0.0f}, Vector3{9990.0f, 9990.0f, 0.0f});
    return at;
  };
  const Vector3 landing = shot().frames.back();
  zoneAt(landing);
  {
    TGolfView v = MainView;
    TBallMount m;
    m.SetKind(kPipBallCam);
    m.Begin(&v);
    EXPECT_TRUE(zoneAt(landing));
  }
  for (int kind : {kPipSnapToLieCam, kFullSnapToPinCam}) {
    TGolfView v = MainView;
    TStaticCamera m;
    m.SetKind(kind);
    m.Begin(&v);
    EXPECT_TRUE(zoneAt(landing)) << kind;
  }
  ClearObjectClearZone();
  {
    TGolfView v = MainView;
    TStaticCamera m;
    m.SetKind(kPipStaticCam);
    m.Begin(&v);
    EXPECT_EQ(CurrentObjectClearZone().radiusSquared, 0) << "a plain static camera keeps every object";
    zoneAt(landing);
  }
  {
    TGolfView v = MainView;
    TGalleryMount m;
    m.SetKind(kPipGalleryCam);
    m.Begin(&v);
    EXPECT_TRUE(zoneAt((*m.GetLookVector())));
  }
  {
    TGolfView v = MainView;
    TTowerMount m;
    m.SetKind(kFullTowerCam);
    m.Begin(&v);
    EXPECT_TRUE(zoneAt((*m.GetLookVector())));
  }
  ChooseCameraForShot();
  EXPECT_EQ(CurrentObjectClearZone().radiusSquared, 0);
}

TEST_F(CameraTest, ThePopUpWithTheBallAtTheGoalClosesIn) {
  Shot(true);
  TGolfView v = MainView;
  THolePopupMount m;
  m.SetKind(kFullHolePopupCam);
  m.Begin(&v);
  EXPECT_EQ(m.GetParam40(), 0);
  FlyTo(1.0f);
  shot().golferState = 7;
  m.Update(&v, 1.0f);
  EXPECT_EQ(m.GetParam40(), 1);
  EXPECT_EQ(m.targetDistance, 0.0f);
  EXPECT_TRUE(std::isfinite(v.cameraX));
  EXPECT_NEAR(std::hypot((*m.GetLookVector()).x - shot().goal.x, (*m.GetLookVector()).y - shot().goal.y), 3.5f, 0.01f);
  ScreenPixel g;
  v.ProjectToScreen(shot().goal, &g);
  EXPECT_NEAR(g.y, 0.6666667f * 480.0f, 1.0f) << "the goal two thirds down the screen";
}

// ---- transitions ----

TEST_F(CameraTest, TransitionsMoveOnTheClockStraightOrRoundTheBall) {
  struct Case {
    int32_t turn;
    bool orbitOn, orbits;
  };
  // A turn of more than 45 degrees swings round the target only while the orbit is on.
  for (const Case c : {Case{0x2000, true, false}, Case{0x2001, true, true}, Case{0x4000, false, false}}) {
    TGolfView start = MainView, end = MainView;
    start.focusPoint = {0.0f, 0.0f, 0.0f};
    start.SetHeading(0);
    end.focusPoint = {0.0f, 0.0f, 0.0f};
    end.SetHeading(c.turn);
    TTransitionMount m;
    m.SetKind(kFullTransitionCam);
    shot().now = 1000;
    m.Begin(&start);
    m.SetEndView(end);
    m.SetOrbitFlag(c.orbitOn);
    m.SetOrbitTarget({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(m.GetOrbitFlag(), c.orbitOn);
    TGolfView v = start;
    m.Update(&v, 1.0f);
    EXPECT_EQ(m.progress, 0.0f);
    shot().now = 2000;
    m.Update(&v, 1.0f);
    EXPECT_FLOAT_EQ(m.progress, 0.5f);
    EXPECT_FALSE(m.IsComplete());
    // Straight: the eye moves along the chord; orbiting: it keeps its distance from the target.
    const float r = std::hypot(v.cameraX, v.cameraZ), r0 = std::hypot(start.cameraX, start.cameraZ);
    if (c.orbits) EXPECT_NEAR(r, r0, 0.05f) << c.turn;
    else EXPECT_LT(r, r0 - 0.05f) << c.turn;
    shot().now = 9000;  // a slow frame at the end lands on the end view
    m.Update(&v, 1.0f);
    EXPECT_FLOAT_EQ(m.progress, 1.0f);
    EXPECT_TRUE(m.IsComplete());
    EXPECT_TRUE(m.IsDone());
    EXPECT_LE(std::abs(AngleDelta(v.heading, end.heading)), 8);
  }
}

TEST_F(CameraTest, ATransitionOfNoLengthOrNoDistanceCompletesAtOnce) {
  TGolfView start = MainView;
  TTransitionMount m;
  m.SetKind(kPipTransitionCam);
  shot().now = 500;
  m.Begin(&start);
  m.SetEndView(start);
  EXPECT_TRUE(m.skip);
  TGolfView v = start;
  m.Update(&v, 1.0f);
  EXPECT_TRUE(m.IsDone());
  TTransitionMount n;
  n.SetKind(kPipTransitionCam);
  n.Begin(&start);
  TGolfView far = start;
  far.focusPoint.x += 50.0f;
  far.UpdateTransform();
  n.SetEndView(far);
  n.SetDuration(0.0f);
  n.Update(&v, 1.0f);
  EXPECT_TRUE(n.IsDone());
  EXPECT_FALSE(std::isnan(n.progress));
}

TEST_F(CameraTest, ThePinTransitionBeginsWithoutMovingTheViewAndTimesByTheTurn) {
  TGolfView v = MainView;
  v.SetHeading(0x8000 + v.heading);  // looking back at the tee: a half turn to the pin
  const TGolfView before = v;
  TTransitionPinMount m;
  m.SetKind(kFullTransitionPinCam);
  m.Begin(&v);
  EXPECT_TRUE(SameView(v, before));
  EXPECT_EQ(m.duration, 1700u);
  EXPECT_TRUE(m.GetOrbitFlag());
  // It swings round the ball as it lies.
  EXPECT_EQ(m.GetOrbitTarget().x, shot().ball.x);
  EXPECT_EQ(m.GetOrbitTarget().y, shot().ball.y);
}

// The tower camera holds the resting ball low in its long-lens picture; the move to the golfer's next view that
// follows brings the lens back with the eye, so the ball stays in the picture all the way and the move ends on that
// view, not on the golfer's place seen through the tower's lens (which puts the ball below the picture).
TEST_F(CameraTest, AfterTheTowerTheMoveToThePinKeepsTheRestingBallInThePicture) {
  TGolfView v = MainView;
  TMountRun run;
  shot().now = 1000;
  run.SelectMounts(&v, kFullTowerCam);
  ASSERT_TRUE(run.list);
  ASSERT_EQ(run.list->count, 2);
  for (int n = 1; n <= 40; ++n) {
    FlyTo(static_cast<float>(n) / 40.0f);
    shot().now += 50;
    run.Update(&v, shot().fraction);
  }
  auto* move = dynamic_cast<TTransitionMount*>(run.list->Current());
  ASSERT_NE(move, nullptr) << "the tower hands over at the end of the flight";
  EXPECT_EQ(move->GetKind(), kFullTransitionPinCam);
  EXPECT_GT(move->startView.projectionScale, move->endView.projectionScale * 1.5f) << "the tower's long lens";
  int frames = 0, outside = 0;
  while (!move->IsComplete() && frames < 200) {
    shot().now += 40;
    run.Update(&v, 1.0f);
    ScreenPointF at;
    v.ProjectToScreenFloat(shot().ball, &at);
    ++frames;
    const bool in = at.Z > 0.0f && at.x >= 0.0f && at.x < 640.0f && at.y >= 0.0f && at.y < 480.0f;
    outside += !in;
    EXPECT_TRUE(in) << "frame " << frames << " ball at " << at.x << "," << at.y;
  }
  EXPECT_TRUE(move->IsComplete());
  EXPECT_GT(frames, 10);
  EXPECT_EQ(outside, 0);
  EXPECT_FLOAT_EQ(v.projectionScale, move->endView.projectionScale);
}

// ---- frame statistics ----

TEST_F(CameraTest, FrameStatisticsStayFiniteThroughAFrameOfNoTime) {
  ResetCameraFrameStats();
  UpdateFrameStats(1000);
  UpdateFrameStats(1040);  // second frame: the ring fills with 25
  EXPECT_EQ(CameraFrameStats().moved, 2);
  EXPECT_FLOAT_EQ(CameraFrameStats().ringSum, 750.0f);
  UpdateFrameStats(1040);  // no time at all
  EXPECT_TRUE(std::isfinite(CameraFrameStats().ringSum));
  EXPECT_FLOAT_EQ(CameraFrameStats().instant, 1000.0f);
  for (uint32_t t = 1080; t < 1080 + 40 * 40; t += 40) UpdateFrameStats(t);
  EXPECT_NEAR(CameraFrameStats().ringSum / 30.0f, 25.0f, 0.01f);
}

// ---- the moving camera ----

TEST_F(CameraTest, APipCameraFollowsTheShotToItsEnd) {
  shot().viewChoices = 2 << 12;
  ChooseKindsForShot(kPipDefaultCam, 0);
  TMountedMovingCamera* cam = ActiveMovingCamera;
  ASSERT_EQ(cam, &PipMovingCamera());
  std::vector<float> eyes;
  for (int f = 0; f <= 40; ++f) {
    FlyTo(f / 40.0f);
    int done = 0;
    cam->Update(&done, 1000 + f * 40);
    eyes.push_back(cam->camView.cameraZ);
  }
  EXPECT_GT(eyes.back(), eyes.front() + 100.0f) << "the camera went with the ball";
  // Then the move to the pin, done within two seconds of the clock.
  int done = 0;
  for (int n = 0; n < 60 && !done; ++n) cam->Update(&done, 3000 + n * 40);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(cam->run.list->Current()->GetKind(), kPipTransitionPinCam);
}

// The round's recording as the camera reads it: the flight of Shot() with its event bytes, the holed flag on the
// frames from `holedFrom` on (none when past the end).
class RecordedShot : public RoundInterfaceProvider {
 public:
  explicit RecordedShot(size_t holedFrom) : holedFrom_(holedFrom) {}
  bool ShotReplayFrame(int n, uint32_t* time, float* position3, uint8_t* event25) override {
    const std::vector<Vector3>& frames = CurrentCameraShotCopy().frames;
    if (n < 0 || static_cast<size_t>(n) >= frames.size()) return false;
    *time = static_cast<uint32_t>(n) * 50;
    position3[0] = frames[static_cast<size_t>(n)].x, position3[1] = frames[static_cast<size_t>(n)].y;
    position3[2] = frames[static_cast<size_t>(n)].z;
    std::fill(event25, event25 + kBallEventBytes, uint8_t{0});
    event25[kBallFlagHoled] = static_cast<size_t>(n) >= holedFrom_ ? 1 : 0;
    return true;
  }
  static CameraShot& CurrentCameraShotCopy() {
    static CameraShot copy;
    return copy;
  }

 private:
  size_t holedFrom_;
};

// The recorded shot's cameras with the PIP's choice that ends on the hole pop-up.
ShotCameraStart PipShotStart(const CameraShot& s, TBallAnimation* ball) {
  ShotCameraStart start;
  start.from = s.rest, start.aim = s.aim, start.goal = s.goal;
  start.launchSpeed = 70.0f;
  start.viewChoices = 2 << 12;
  start.ball = ball;
  return start;
}

// A ball that stops by the hole passes as near it as a holed one, and both shots end with the pop-up; but only the
// holed ball drops, so only then does the pop-up spring up by the hole.
TEST_F(CameraTest, ThePopUpSpringsUpOnlyWhenTheBallIsHoled) {
  for (const bool holed : {true, false}) {
    SCOPED_TRACE(holed);
    Shot(true);
    // The near miss stops a yard short of the hole.
    if (!holed) shot().frames.back().y -= 1.0f;
    RecordedShot::CurrentCameraShotCopy() = shot();
    RecordedShot round(holed ? 40 : 41);
    Services services;
    services.round = &round;
    ScopedServices scoped(services);
    TBallAnimation ball;
    const ShotCameraStart start = PipShotStart(shot(), &ball);
    TMountedMovingCamera* camera = StartShotCamera(start);
    ASSERT_EQ(camera, &PipMovingCamera());
    EXPECT_EQ(ball.pipView, &camera->camView) << "the inset is the ball's second view";
    ASSERT_EQ(camera->run.list->initialCount, 2);
    EXPECT_EQ(camera->run.list->mounts[1]->GetKind(), kPipHolePopupCam);
    // The replay at its end.
    ball.playing = 1;
    ball.replayStart = 1;
    ball.ball.position = shot().frames.back();
    CameraShotSampler(1 + 40 * 50);
    EXPECT_EQ(shot().fraction, 1.0f);
    EXPECT_EQ(shot().golferState == 7, holed);
    FullMovingCamera().Finish();
    PipMovingCamera().Finish();
    CameraShotSampler = nullptr;
    CameraViewPainter = nullptr;
  }
}

// The course's own water-like surfaces and its own water reach the shot's cameras (none named: none).
TEST_F(CameraTest, TheCoursesOwnWaterCodesReachTheShotsCameras) {
  CourseSceneData& course = CurrentCourseScene();
  const CourseSceneData saved = course;
  const struct {
    uint8_t waterLike[2], water;
    uint8_t extraWater[2], extraRough;
  } cases[] = {{{0xC0, 0x00}, 0xD0, {0xC0, 0xFF}, 0xD0}, {{0x00, 0x00}, 0x00, {0xFF, 0xFF}, 0xFF}};
  for (const auto& c : cases) {
    Shot(true);
    RecordedShot::CurrentCameraShotCopy() = shot();
    RecordedShot round(40);
    Services services;
    services.round = &round;
    ScopedServices scoped(services);
    course.waterLike[0] = c.waterLike[0], course.waterLike[1] = c.waterLike[1];
    course.secondWater = c.water;
    TBallAnimation ball;
    const ShotCameraStart start = PipShotStart(shot(), &ball);
    ASSERT_NE(StartShotCamera(start), nullptr);
    EXPECT_EQ(shot().extraWater[0], c.extraWater[0]);
    EXPECT_EQ(shot().extraWater[1], c.extraWater[1]);
    EXPECT_EQ(shot().extraRough, c.extraRough);
    EXPECT_EQ(shot().IsWaterLike(0xC0), c.extraWater[0] == 0xC0);
    FullMovingCamera().Finish();
    PipMovingCamera().Finish();
    CameraViewPainter = nullptr;
  }
  course = saved;
}

}  // namespace

// The swing for the sides the camera's mounts show is read when the camera starts: the full view's side through
// the first loader, the inset's through the other.
TEST_F(CameraTest, AStartingCameraLoadsTheSwingOfTheSidesItsMountShows) {
  struct Case {
    int kind, first, alt;
  };
  const Case cases[] = {{kFullBallCam, 1, 0}, {34, 0, 1}, {15, 0, 1}, {kPipBallCam, 0, 0}};
  for (const Case& c : cases) {
    int first = 0, alt = 0;
    SelectSwingAnimation = [&first] { return ++first, 0; };
    SelectSwingAnimationAlt = [&alt] { return ++alt, 0; };
    shot().hardware = true;
    ChooseKindsForShot(c.kind, 1);
    ASSERT_NE(ActiveMovingCamera, nullptr) << c.kind;
    EXPECT_EQ(first, c.first) << c.kind;
    EXPECT_EQ(alt, c.alt) << c.kind;
    ActiveMovingCamera->Finish();
  }
  SelectSwingAnimation = nullptr;
  SelectSwingAnimationAlt = nullptr;
}

// The inset camera that read the swing for the inset's side marks that side's golfer to be dropped when done: the
// list then neither draws nor keeps it, and only the inset's own picture shows it. The full camera leaves it alone,
// as does an inset whose mount does not show that side or whose load failed.
TEST_F(CameraTest, TheInsetMarksItsSidesGolferToBeDroppedWhenItLoadedItsSwing) {
  struct Case {
    bool pipCamera, showPip;
    int altResult;
    bool marked;
  };
  const Case cases[] = {{true, true, 0, true}, {true, false, 0, false}, {true, true, 9, false}, {false, true, 0, false}};
  struct FrontEndQuiet : FrontEndProvider {
    void ErrorBox(int, const char*, int) override {}
  } quiet;
  FrontEndProvider* const saved = Svc().frontEnd;
  Svc().frontEnd = &quiet;
  for (const Case& c : cases) {
    TGolferAnimation golfer;
    InsetSideGolfer = [&golfer] { return static_cast<TGolfAnimation*>(&golfer); };
    shot().hardware = true;
    ChooseKindsForShot(c.pipCamera ? kPipBallCam : kFullBallCam, 1);
    ASSERT_NE(ActiveMovingCamera, nullptr);
    ASSERT_TRUE(ActiveMovingCamera->running);
    TCameraMount* mount = ActiveMovingCamera->run.list ? ActiveMovingCamera->run.list->Current() : nullptr;
    ASSERT_NE(mount, nullptr);
    mount->SetShowFlags(c.showPip, 0);
    SelectSwingAnimation = [] { return 0; };
    SelectSwingAnimationAlt = [&c] { return c.altResult; };
    golfer.done = 0;
    ActiveMovingCamera->LoadSwingAnimations();
    EXPECT_EQ(golfer.done, c.marked ? 1 : 0) << c.pipCamera << c.showPip << c.altResult;
    // The inset's pictures draw the golfer of the side its mount shows.
    EXPECT_EQ(ActiveMovingCamera->DrawFlags(), (c.pipCamera ? 0xA8u : 0x28u) | (c.showPip ? 0x02u : 0u));
    mount->SetShowFlags(c.showPip, 1);
    EXPECT_EQ(ActiveMovingCamera->DrawFlags() & 0x04u, 0x04u);
    SelectSwingAnimation = nullptr;
    SelectSwingAnimationAlt = nullptr;
    InsetSideGolfer = nullptr;
    ActiveMovingCamera->Finish();
  }
  Svc().frontEnd = saved;
}

// A loader that fails is asked once more; a second failure is the player's error box, and the full camera then
// leaves the inset's side alone.
TEST_F(CameraTest, ASwingThatCannotBeLoadedIsRetriedOnceThenTold) {
  struct CountedErrors : FrontEndProvider {
    std::vector<int> codes;
    void ErrorBox(int code, const char*, int) override { codes.push_back(code); }
  } errors;
  FrontEndProvider* const saved = Svc().frontEnd;
  Svc().frontEnd = &errors;
  struct Case {
    bool pipCamera, showFull, showPip;
    std::vector<int> firstResults, altResults;  // what each call answers, in order
    int firstCalls, altCalls, result;
    std::vector<int> boxes;
  };
  const Case cases[] = {
      {false, true, false, {7, 0}, {}, 2, 0, 0, {}},
      {false, true, true, {7, 7}, {0}, 2, 0, 7, {7}},
      {false, true, true, {0}, {28, 28}, 1, 2, 28, {28}},
      {false, false, true, {}, {0}, 0, 1, 0, {}},
      {true, true, true, {}, {4, 0}, 0, 2, 0, {}},
      {true, true, false, {}, {}, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    shot().hardware = true;
    ChooseKindsForShot(c.pipCamera ? kPipBallCam : kFullBallCam, 1);
    ASSERT_NE(ActiveMovingCamera, nullptr);
    TCameraMount* mount = ActiveMovingCamera->run.list ? ActiveMovingCamera->run.list->Current() : nullptr;
    ASSERT_NE(mount, nullptr);
    mount->SetShowFlags(c.showPip, c.showFull);
    size_t firstAt = 0, altAt = 0;
    SelectSwingAnimation = [&] { return firstAt < c.firstResults.size() ? c.firstResults[firstAt++] : -1; };
    SelectSwingAnimationAlt = [&] { return altAt < c.altResults.size() ? c.altResults[altAt++] : -1; };
    errors.codes.clear();
    EXPECT_EQ(ActiveMovingCamera->LoadSwingAnimations(), c.result);
    EXPECT_EQ(static_cast<int>(firstAt), c.firstCalls);
    EXPECT_EQ(static_cast<int>(altAt), c.altCalls);
    EXPECT_EQ(errors.codes, c.boxes);
    SelectSwingAnimation = nullptr;
    SelectSwingAnimationAlt = nullptr;
    ActiveMovingCamera->Finish();
  }
  Svc().frontEnd = saved;
}
