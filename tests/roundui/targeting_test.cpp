// Aiming and the predicted arc: aim steps, the ribbon of a drive, the putt, the flight that never comes down,
// and the aim a mouse click places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/gameapp.h"
#include "course/scenedata.h"
#include "framework/core/services.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "roundui/holetext.h"
#include "roundui/roundturn.h"
#include "golf/player.h"
#include "golf/modes.h"
#include "golf/predict.h"
#include "roundui/shotbuttons.h"
#include "roundui/replay.h"
#include "scene/holedraw3d.h"
#include "scene/golfview.h"
#include "scene/render3d.h"
#include "roundui/tips.h"
#include "roundui_fixture.h"
#include "windows.h"
#include "winapi/testing.h"

namespace {

namespace wt = winapi::testing;
using roundtest::Hole;

float Ground(const Vector3& ball, const Vector3& aim) { return std::hypot(aim.x - ball.x, aim.y - ball.y); }

TEST(AimSteps, TurnAndStretchAboutTheBall) {
  const Vector3 ball{10.0f, 20.0f, 1.0f};
  const Vector3 aim{10.0f, 120.0f, 4.0f};
  const struct {
    float radians;
    float length;
    float x, y;
  } cases[] = {
      {0.0087266f, 100.0f, 10.0f - 100.0f * std::sin(0.0087266f), 20.0f + 100.0f * std::cos(0.0087266f)},
      {-0.0087266f, 100.0f, 10.0f + 100.0f * std::sin(0.0087266f), 20.0f + 100.0f * std::cos(0.0087266f)},
      {0.0f, 101.0f, 10.0f, 121.0f},
      {0.0f, 0.2f, 10.0f, 21.0f},  // never under one yard
  };
  for (const auto& c : cases) {
    const Vector3 turned = TurnAim(ball, aim, c.radians);
    const Vector3 p = StretchAim(ball, turned, c.length);
    EXPECT_NEAR(p.x, c.x, 1e-3f);
    EXPECT_NEAR(p.y, c.y, 1e-3f);
    EXPECT_EQ(p.z, 4.0f);
  }
}

// A computer golfer's aiming animation turns the view about the ball from where it looks to the chosen aim, every aim
// on the way at the ground's height and the chosen aim's distance: the aim laid before (moved, for a golfer who does
// not see the arc, to where such a shot first lands, for a far target well past the club's reach) gives at most
// the direction the turn starts from, never its height or length.
TEST(ComputerAim, TheShownAimTurnsAlongTheGroundFromTheViewsLineToTheChosenAim) {
  ASSERT_TRUE(balltest::makeGround(400, 800, 0x10, 0.05f));
  const Vector3 ball{0.0f, -250.0f, GetTerrainHeight(0.0f, -250.0f)};
  const Vector3 aim{-20.0f, -50.0f, 0.0f};  // the decision leaves its aims at height 0
  const float length = Ground(ball, aim);
  const float aimAngle = std::atan2(aim.y - ball.y, aim.x - ball.x);
  const struct {
    const char* what;
    Vector3 from;
  } cases[] = {
      {"laid past the reach, above the ground", {60.0f, 390.0f, 166.6f}},
      {"laid past the reach, below the ground", {-40.0f, 380.0f, -199.2f}},
      {"never laid", {0.0f, 0.0f, 0.0f}},
      {"at the ball", ball},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vector3> aims = ShownAimSteps(ball, c.from, aim, kShowAimSteps);
    ASSERT_EQ(aims.size(), static_cast<size_t>(kShowAimSteps));
    const bool own = Ground(ball, c.from) > 0.01f;
    const float fromAngle = own ? std::atan2(c.from.y - ball.y, c.from.x - ball.x) : aimAngle;
    const float step = std::remainder(aimAngle - fromAngle, 6.2831853f) / static_cast<float>(kShowAimSteps);
    for (size_t k = 0; k < aims.size(); ++k) {
      const Vector3& at = aims[k];
      EXPECT_NEAR(at.z, GetTerrainHeight(at.x, at.y), 1e-3f) << "step " << k;
      EXPECT_NEAR(Ground(ball, at), length, 0.01f) << "step " << k;
      const float angle = std::atan2(at.y - ball.y, at.x - ball.x);
      EXPECT_NEAR(std::remainder(angle - fromAngle - step * static_cast<float>(k + 1), 6.2831853f), 0.0f, 1e-3f)
          << "step " << k;
    }
    EXPECT_EQ(aims.back().x, aim.x);
    EXPECT_EQ(aims.back().y, aim.y);
  }
  // Across the line behind the ball the turn goes the short way round.
  const Vector3 origin{0.0f, 0.0f, 0.0f};
  for (const Vector3& at : ShownAimSteps(origin, Vector3{-100.0f, -1.0f, 0.0f}, Vector3{-100.0f, 1.0f, 0.0f}, 4))
    EXPECT_LT(at.x, -99.0f) << at.y;
}

// The flight a computer golfer plans is shown as the arc with its landing marker, though no person plays, until the
// animation puts it away; with the putter the putting target stands on the aim.
TEST(ComputerAim, ThePlannedFlightIsShownWhileTheAimIsAndPutAwayAfter) {
  for (const int club : {0, 20}) {
    SCOPED_TRACE(club);
    Hole hole(club, club == 20 ? 5.0f : 240.0f);
    hole.golfer.flags &= ~kGolferFlag5;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    hole.arc.flags &= ~kHandlerShown;  // the round puts the shot controls away while a computer golfer plays
    EXPECT_FALSE(hole.arc.ShownOverView());
    ShotAimPoint = AimPoint;
    const std::vector<Vector3> flight = PredictFlight(0.8f, 0.0f, 0.0f, &hole.golfer.ball);
    ASSERT_GE(flight.size(), 2u);
    ShowPlannedFlight(&hole.arc, flight, AimPoint);
    EXPECT_TRUE(hole.arc.ShownOverView());
    if (club == 20) {
      EXPECT_TRUE(hole.arc.ArcSegmentBuffer.empty());
      EXPECT_EQ(LandingMarkers[0].point.x, AimPoint.x);
      EXPECT_EQ(LandingMarkers[0].point.y, AimPoint.y);
    } else {
      const auto& segs = hole.arc.ArcSegmentBuffer;
      ASSERT_GT(segs.size(), 3u);
      EXPECT_EQ(segs.front().x[1] - segs.front().x[0], 17);
      EXPECT_EQ(segs.back().x[2] - segs.back().x[3], 3);
      EXPECT_EQ(LandingMarkers[0].kind, kArcFlight);
      EXPECT_EQ(LandingMarkers[0].point.y, flight.back().y);
      // Where the flight first comes down, well up the fairway.
      EXPECT_GT(flight.back().y, hole.golfer.ball.position.y + 100.0f);
      EXPECT_LT(std::fabs(flight.back().z - GetTerrainHeight(flight.back().x, flight.back().y)), 1.0f);
    }
    EndPlannedFlight(&hole.arc);
    EXPECT_FALSE(hole.arc.ShownOverView());
    EXPECT_FALSE(hole.arc.flags & kHandlerShown);
    EXPECT_TRUE(hole.arc.ArcSegmentBuffer.empty());
  }
}

using AimKeysTest = roundtest::VirtualClockTest;

TEST_F(AimKeysTest, AKeyStepsOnceATapAndOnTheClockWhileHeld) {
  struct Case {
    uint16_t code;
    int vk;
    uint32_t holdMs;
    float length;  // ground length after the key is released
    float angleDegrees;
  };
  // Up grows the aim by 1 per cent of the distance a pass, down shrinks it by 2 per cent.
  const Case cases[] = {{kKeyUp, VK_UP, 0, 240.0f * 1.01f, 90.0f},
                        {kKeyDown, VK_DOWN, 0, 240.0f * 0.98f, 90.0f},
                        {kKeyLeft, VK_LEFT, 0, 240.0f, 90.5f},
                        {kKeyRight, VK_RIGHT, 0, 240.0f, 89.5f}};
  for (const Case& c : cases) {
    Hole hole;
    hole.arc.OnChar(c.code);  // the key is already up: one pass
    const Vector3 ball = hole.golfer.ball.position;
    EXPECT_NEAR(Ground(ball, AimPoint), c.length, 0.01f) << c.code;
    EXPECT_NEAR(std::atan2(AimPoint.y - ball.y, AimPoint.x - ball.x) * 180.0f / 3.14159265f, c.angleDegrees, 0.001f);
    EXPECT_TRUE(hole.arc.arcReady);
  }
  // Held down: one step every kAimStepMs of the clock while GetAsyncKeyState says it is down, however fast the
  // passes run (each poll moves the clock 1 ms): a short tap is one step, 70 ms are three.
  for (const auto& [holdMs, steps] : {std::pair<uint32_t, int>{5, 1}, {70, 3}}) {
    Hole hole;
    wt::StartInputScript({wt::ScriptKey(0, VK_DOWN, true), wt::ScriptKey(holdMs, VK_DOWN, false)}, 1);
    wt::AdvanceClock(1);
    hole.arc.OnChar(kKeyDown);
    wt::StopInputScript();
    const float length = Ground(hole.golfer.ball.position, AimPoint);
    EXPECT_NEAR(length, 240.0f * std::pow(0.98f, static_cast<float>(steps)), 0.05f) << holdMs;
  }
}

// A key held while the program is asked to end (its window closed with the key down) does not keep the gesture,
// and with it the program, going: one step, then the loop is left. Released only after ten seconds, it would
// otherwise step hundreds of times.
TEST_F(AimKeysTest, AKeyHeldWhenTheProgramIsAskedToEndStepsOnce) {
  Hole hole;
  Loop().QuitRequest = 1;
  wt::StartInputScript({wt::ScriptKey(0, VK_DOWN, true), wt::ScriptKey(10000, VK_DOWN, false)}, 1);
  wt::AdvanceClock(1);
  hole.arc.OnChar(kKeyDown);
  wt::StopInputScript();
  Loop().QuitRequest = 0;
  EXPECT_NEAR(Ground(hole.golfer.ball.position, AimPoint), 240.0f * 0.98f, 0.05f);
}

TEST_F(AimKeysTest, ShiftShapesTheShotExceptWithThePutter) {
  for (int club : {0, 20}) {
    Hole hole(club, club == 20 ? 6.0f : 240.0f);
    // The loop's idle pass has laid the arc out for the shot before any key (each key's frame runs it again).
    hole.arc.OnIdle();
    // Each gesture ends by flushing the input, so Shift goes down again for the second.
    for (uint16_t code : {kKeyLeft, kKeyDown}) {
      keybd_event(VK_SHIFT, 0, 0, 0);
      hole.arc.OnChar(code);
      keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    }
    EXPECT_EQ(hole.meter.curve, club == 20 ? 0.0f : 2.0f);
    EXPECT_EQ(hole.meter.trajectory, club == 20 ? 0.0f : 2.0f);
    EXPECT_TRUE(hole.arc.arcReady);
  }
}

// Shift+Left bends the shot as the draw tip teaches and Shift+Right as the cut tip: each offers its tip (a putt
// too, whose shape does not change), never in a network game.
TEST_F(AimKeysTest, ShiftLeftAndRightOfferTheDrawAndCutTips) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  const struct {
    uint16_t code;
    int club;
    bool network;
    int tip;
  } cases[] = {{kKeyLeft, 0, false, kTipDraw}, {kKeyRight, 0, false, kTipCut}, {kKeyRight, 20, false, kTipCut},
               {kKeyLeft, 0, true, -1},        {kKeyUp, 0, false, -1}};
  for (const auto& c : cases) {
    Hole hole(c.club, c.club == 20 ? 6.0f : 240.0f);
    CurrentGame()->SetNetworkGame(c.network ? 1 : 0);
    Tips().ResetForGame();
    Tips().randomPick = 2;  // this round offers a tip
    keybd_event(VK_SHIFT, 0, 0, 0);
    hole.arc.OnChar(c.code);
    keybd_event(VK_SHIFT, 0, KEYEVENTF_KEYUP, 0);
    EXPECT_EQ(Tips().trigger, c.tip) << c.code << " club " << c.club << " network " << c.network;
  }
  CurrentGame()->SetNetworkGame(0);
  Tips().ResetForGame();
  DeleteCurrentGame();
}

// A shot from where the ball lies takes its club by the running game first: a golfer of the game gets the club for
// the distance, which is the putter only for a putt; a golfer outside the running game gets the putter on the green
// alone (not its fringe), else keeps its club.
TEST_F(AimKeysTest, TheShotFromWhereTheBallLiesChoosesItsClubForTheRunningGameFirst) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  Hole hole;
  TGame* g = CurrentGame();
  g->state.currentPlayer = 0;
  TPlayer* p = g->players->GetPlayer(0);
  ASSERT_NE(p, nullptr);
  // The pin 10 yards up the fairway from the ball: the lob wedge's reach.
  g->pinPosition = Vector3{0.0f, -240.0f, 0.0f};
  const struct {
    bool running;
    uint8_t lie;
    uint32_t shotType;
    int club;
  } cases[] = {{true, 7, 7, 20}, {true, 7, 5, 19}, {true, 1, 0, 19}, {false, 7, 5, 20}, {false, 11, 5, 13},
               {false, 1, 0, 13}};
  for (const auto& c : cases) {
    p->flags = kGolferTakesPart | kGolferFlag5;
    p->bag = 0x1FFFFF;
    p->currentClub = 13;
    p->shotType = c.shotType;
    p->ball.position = Vector3{0.0f, -250.0f, 0.0f};
    p->ball.lie = c.lie;
    ActiveGolferRecord = p;
    g->gameOver = c.running ? 0 : 1;
    SetupShotAtStart(&hole.view);
    EXPECT_EQ(int(p->currentClub), c.club) << c.running << " lie " << int(c.lie) << " type " << c.shotType;
    EXPECT_EQ(ShotAimPoint.y, -240.0f);
  }
  ActiveGolferRecord = &hole.golfer;
  DeleteCurrentGame();
}

// A tee shot starts on the tee the game gives for the golfer's tee choice (the game's own tee when the golfer was
// put on none), a shoot-off's shots on its spot; both aim at the game's target.
TEST(StartAndTarget, ATeeShotStartsOnTheGolfersTeeAndAShootOffOnItsSpot) {
  ASSERT_EQ(CreateGame(kModeShootout), 1);
  auto* g = dynamic_cast<TShootoutGame*>(CurrentGame());
  ASSERT_NE(g, nullptr);
  g->teePosition = Vector3{1.0f, 2.0f, 3.0f};
  g->pinPosition = Vector3{4.0f, 300.0f, 5.0f};
  g->shootoffSpot = Vector3{7.0f, 280.0f, 6.0f};
  for (uint32_t shootoff : {0u, 1u}) {
    g->shootoffRunning = shootoff;
    Vector3 start, target;
    g->GetStartAndTarget(-1, &start, &target);
    const Vector3 expected = shootoff ? g->shootoffSpot : g->teePosition;
    EXPECT_EQ(start.x, expected.x) << shootoff;
    EXPECT_EQ(start.y, expected.y) << shootoff;
    EXPECT_EQ(start.z, expected.z) << shootoff;
    EXPECT_EQ(target.y, 300.0f) << shootoff;
  }
  g->shootoffRunning = 0;
  DeleteCurrentGame();
}

// Turning the aim asks for the club of the aim's distance, as the golfer's automatic-club option allows: a driver
// aimed at a shorter distance becomes that distance's club on the first tap.
TEST_F(AimKeysTest, TurningTheAimChoosesTheClubForItsDistance) {
  const bool kept = AutoClubEnabled;
  for (bool automatic : {true, false}) {
    AutoClubEnabled = automatic;
    Hole hole(0, 200.0f);
    const int forAim = ChooseClubForAim(&hole.golfer, 200.0f);
    ASSERT_NE(forAim, 0);
    hole.arc.OnChar(kKeyLeft);
    EXPECT_EQ(int(hole.golfer.currentClub), automatic ? forAim : 0) << automatic;
  }
  AutoClubEnabled = kept;
}

// The arc shows the shape set on the meter: a draw lands left of the straight shot, a cut right.
TEST(Arc, TheArcBendsWithTheMetersCurve) {
  float landingX[3];
  const float curves[3] = {0.0f, 25.0f, -25.0f};
  for (int i = 0; i < 3; ++i) {
    Hole hole;
    hole.meter.SetCurve(curves[i]);
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    landingX[i] = hole.arc.landing.x;
  }
  EXPECT_LT(landingX[1], landingX[0] - 1.0f);
  EXPECT_GT(landingX[2], landingX[0] + 1.0f);
}

TEST(Arc, ADriveTapersFromTheBallToTheLanding) {
  Hole hole;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  const auto& segs = hole.arc.ArcSegmentBuffer;
  ASSERT_GT(segs.size(), 3u);
  EXPECT_LT(segs.size(), static_cast<size_t>(kArcSegmentCapacity));
  EXPECT_EQ(segs.front().x[1] - segs.front().x[0], 17);   // one pixel and 8 each side
  EXPECT_EQ(segs.back().x[2] - segs.back().x[3], 3);      // never under 1 each side
  for (const ArcSegment& s : segs) EXPECT_EQ(s.kind, kArcFlight);
  EXPECT_EQ(LandingMarkers[0].kind, kArcFlight);
  EXPECT_EQ(LandingMarkers[1].kind, kArcSecond);
  // Full power lands beyond the aimed shot.
  EXPECT_GT(LandingMarkers[0].point.y, LandingMarkers[1].point.y);
  EXPECT_FALSE(hole.arc.hazardWarning);
  EXPECT_FALSE(hole.arc.flewAway);
  EXPECT_EQ(hole.arc.TagLines().front(), "driver");
  // "Unadjusted": only the aimed shot.
  hole.golfer.option2 = 2;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_EQ(LandingMarkers[1].kind, 0);
  hole.golfer.option2 = 1;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_EQ(LandingMarkers[1].kind, kArcSecond);
}

// The ribbon's first part lies just behind the ball as each path draws it, so it leaves the ball it starts from
// untinted: through a 3D card, whose ball lies behind the value the ball's distance gives, behind the card's value
// for the ball (the key the distance gives lay in front of it); in software one behind the distance's key.
TEST(Arc, TheRibbonStartsJustBehindTheBallAsEachPathDrawsIt) {
  const RenderStart kept = gRenderStart;
  InitDepthBands();
  for (const bool card : {false, true}) {
    SCOPED_TRACE(card ? "card" : "software");
    gRenderStart.hardwareActive = card;
    Hole hole;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    ASSERT_FALSE(hole.arc.ArcSegmentBuffer.empty());
    ScreenPixel at;
    const float d = hole.view.ProjectToScreen(hole.golfer.ball.position, &at);
    ASSERT_GT(d, 0.0f);
    const uint32_t key = hole.arc.ArcSegmentBuffer.front().depth;
    if (card) {
      const uint16_t ball = HardwareBallDepthValue(d);
      EXPECT_GT(key, LiveDepthOfModuleValue(ball));
      EXPECT_GT(key, LiveDepthOfModuleValue(static_cast<uint16_t>(ball + 1)));
      EXPECT_GT(LiveDepthOfModuleValue(ball), ArcDepthKey(d));  // the distance's key, in front of the ball
      // Ground a yard beyond the ball is not hidden from the ribbon.
      EXPECT_LE(key, LiveDepthOfModuleValue(HardwareBallDepthValue(d + 1.0f)));
    } else {
      EXPECT_EQ(key, ArcDepthKey(d) + 1);
    }
  }
  gRenderStart = kept;
}

// The tag tells the distance and the height as the hole panel does: its target line in yards (feet with the putter,
// inches within a yard), the height in inches within two feet, else feet; no height over a hazard or for a level
// landing.
TEST(Arc, TheTagWritesDistanceAndHeightInThePanelsUnits) {
  const struct {
    int club;
    Vector3 landing;
    bool water;
    std::vector<std::string> lines;
  } cases[] = {
      {0, {0.0f, -100.0f, 0.5f}, false, {"driver", "Target: 150y", "18'' up", "Fairway"}},
      {0, {0.0f, -100.0f, -2.0f}, false, {"driver", "Target: 150y", "6' down", "Fairway"}},
      {20, {0.0f, -245.0f, 0.0f}, false, {"putter", "Target: 15'", "Fairway"}},
      {20, {0.0f, -249.5f, 0.0f}, false, {"putter", "Target: 18''", "Fairway"}},
      {0, {0.0f, -100.0f, 1.0f}, true, {"driver", "Target: 150y", "Water"}},
  };
  for (const auto& c : cases) {
    Hole hole(c.club);
    if (c.water) {
      balltest::band(-110.0f, -90.0f, 0x50);
      hole.arc.hazardCodes[0] = 0x50;
    }
    LandingMarkers[1] = tagArrowStruct{};
    LandingMarkers[0] = tagArrowStruct{};
    LandingMarkers[0].point = c.landing;
    LandingMarkers[0].kind = kArcFlight;
    EXPECT_EQ(hole.arc.TagLines(), c.lines) << c.club << " " << c.landing.y;
  }
}

TEST(Arc, AHazardLandingTurnsTheRibbonRed) {
  Hole hole;
  balltest::band(-60.0f, 100.0f, 0x50);  // water where the drive comes down
  hole.arc.hazardCodes[0] = 0x50;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_TRUE(hole.arc.hazardWarning);
  EXPECT_EQ(LandingMarkers[0].kind, kArcHazard);
  // The ribbon is red from where the flight is over the hazard on.
  ASSERT_FALSE(hole.arc.ArcSegmentBuffer.empty());
  EXPECT_EQ(hole.arc.ArcSegmentBuffer.front().kind, kArcFlight);
  EXPECT_EQ(hole.arc.ArcSegmentBuffer.back().kind, kArcHazard);
}

// The hole's own codes for water and out of bounds are read at each update: a landing on one is a hazard landing.
TEST(Arc, TheHolesOwnHazardCodesTurnTheLandingRed) {
  CourseSceneData& course = CurrentCourseScene();
  const CourseSceneData kept = course;
  const struct {
    uint8_t water, outOfBounds, band;
    bool hazard;
  } cases[] = {{0, 0, 0xD0, false}, {0xD0, 0, 0xD0, true}, {0, 0xE0, 0xE0, true}, {0xD0, 0xE0, 0x30, false}};
  for (const auto& c : cases) {
    Hole hole;
    course.secondWater = c.water;
    course.outOfBounds[0] = c.outOfBounds;
    balltest::band(-60.0f, 100.0f, c.band);
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    EXPECT_EQ(hole.arc.hazardWarning, c.hazard) << int(c.band);
    EXPECT_EQ(LandingMarkers[0].kind, c.hazard ? kArcHazard : kArcFlight) << int(c.band);
  }
  course = kept;
}

TEST(Arc, AFlightThatNeverComesDownStopsAtTheStepLimit) {
  Hole hole;
  hole.golfer.ball.gravity = Vector3{0.0f, 0.0f, 0.0f};
  int told = 0;
  hole.arc.onFlewAway = [&] { ++told; };
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_TRUE(hole.arc.flewAway);
  EXPECT_EQ(told, 1);
  EXPECT_LE(hole.arc.ArcSegmentBuffer.size(), static_cast<size_t>(kArcSegmentCapacity));
  EXPECT_TRUE(hole.arc.arcReady);
}

// A drive into the lip of a raised ledge that it passes a little below: the shown flight comes down on the ledge's
// face or lip wherever the ledge stands along the rise, and never runs on through the lip to fly over the ledge.
TEST(Arc, AShotIntoALedgeComesDownOnIt) {
  // The drive's rise over open ground, finely stepped: the ledge stands a tenth of a yard above it.
  std::vector<Vector3> rise;
  {
    Hole hole;
    ShotAimPoint = AimPoint;
    BallState b;
    BallStateCopy(&b, &hole.golfer.ball);
    BallLaunch(&b, 0, 0, 0, 1.0f);
    BallFlightStart(&b);
    while (b.velocity.z > 0.0f) BallStep(&b, 0.001f), rise.push_back(b.position);
  }
  for (int out = 10; out < 22; ++out) {
    SCOPED_TRACE(out);
    Hole hole;
    const float lip = hole.golfer.ball.position.y + static_cast<float>(out);
    const auto under = std::find_if(rise.begin(), rise.end(), [&](const Vector3& p) { return p.y >= lip; });
    ASSERT_NE(under, rise.end());
    for (float y = lip; y < 340.0f; y += 1.0f) balltest::raiseRow(y, under->z + 0.1f);
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    EXPECT_FALSE(hole.arc.flewAway);
    EXPECT_GE(hole.arc.landing.y, lip - 1.0f);
    EXPECT_LE(hole.arc.landing.y, lip + 1.0f) << "landed " << hole.arc.landing.y - lip << " yards beyond the lip";
    EXPECT_NEAR(hole.arc.landing.z, GetTerrainHeight(hole.arc.landing.x, hole.arc.landing.y), 1e-3f);
  }
}

TEST(Arc, APuttShowsTheTargetAndNoRibbon) {
  Hole hole(20, 5.0f);
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_TRUE(hole.arc.ArcSegmentBuffer.empty());
  EXPECT_EQ(LandingMarkers[0].kind, 0);
  EXPECT_EQ(LandingMarkers[1].kind, kArcSecond);
  // 5 yards is 15 feet: the 20-foot scale, 6 yards from the ball.
  EXPECT_NEAR(LandingMarkers[0].point.y - hole.golfer.ball.position.y, 6.0f, 1e-4f);
}

TEST(Arc, TakingThePutterAfterALaidOutDriveLeavesNoRibbon) {
  // The drive's ribbon, seen from behind the ball, stands as a tall column: it must not stay up for the putt.
  Hole hole;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  ASSERT_GT(hole.arc.ArcSegmentBuffer.size(), 3u);
  hole.golfer.currentClub = 20;
  hole.golfer.shotType = 7;
  AimPoint = Vector3{0.0f, -245.0f, 0.0f};
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  EXPECT_TRUE(hole.arc.ArcSegmentBuffer.empty());
  EXPECT_FALSE(hole.arc.flewAway);
}

// The recorded flight shown as the arc: a drive from the ball up the hole coming down after 1.2 s, then rolling on
// to 2 s. Its ribbon tapers from the ball to where the ball first met the ground and keeps the narrow width along the
// roll; over out of bounds the parts held there, and the marker, turn red.
TEST_F(AimKeysTest, TheReplayedFlightTapersToItsFirstContactAndTurnsRedOverOutOfBounds) {
  constexpr int kContactFrame = 60;  // at 20 ms a frame
  const struct {
    bool outOfBounds;
    uint8_t kind;
  } cases[] = {{false, kArcReplay}, {true, kArcHazard}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outOfBounds ? "out of bounds" : "fairway");
    Hole hole(2);
    // The roll ends beyond y = -70, out of bounds in the second case.
    if (c.outOfBounds) balltest::band(-75.0f, 100.0f, 0x90);
    ResetReplayBuffer();
    ASSERT_EQ(StartReplayRecording(0), 0);
    for (int n = 0; n < 100; ++n) {
      const bool flying = n < kContactFrame;
      const float y = flying ? 3.0f * static_cast<float>(n) : 180.0f + 0.5f * static_cast<float>(n - kContactFrame);
      const Vector3 p{0.0f, -250.0f + y, flying ? static_cast<float>(n * (kContactFrame - n)) / 20.0f : 0.0f};
      const Vector3 v{0.0f, 1.0f, 0.0f};
      BallEventRecord e;
      e.bytes[kBallFlagFirstContact] = flying ? 0 : 1;
      AppendReplayFrame(static_cast<uint32_t>(20 * n), &p, &e, &v);
    }
    StopReplayRecording(20 * 99);
    UpdateTargeting(&hole.arc, 0, 0, 1, 0);
    const std::vector<ArcSegment>& segs = hole.arc.ArcSegmentBuffer;
    // A sample every 50 ms: the one at 1.2 s (the 24th) is the first on the ground.
    constexpr size_t kTapered = 24;
    ASSERT_GT(segs.size(), kTapered + 5);
    const auto startWidth = [](const ArcSegment& s) { return s.x[1] - s.x[0]; };
    const auto endWidth = [](const ArcSegment& s) { return s.x[2] - s.x[3]; };
    EXPECT_EQ(startWidth(segs.front()), 17);
    EXPECT_GT(endWidth(segs[kTapered / 2]), 3);
    EXPECT_LT(endWidth(segs[kTapered / 2]), 17);
    EXPECT_EQ(endWidth(segs[kTapered - 1]), 3);
    for (size_t i = kTapered; i < segs.size(); ++i) {
      EXPECT_EQ(startWidth(segs[i]), 3) << i;
      EXPECT_EQ(endWidth(segs[i]), 3) << i;
    }
    EXPECT_EQ(segs.front().kind, kArcReplay);
    EXPECT_EQ(segs.back().kind, c.kind);
    EXPECT_EQ(LandingMarkers[0].kind, c.kind);
    EXPECT_EQ(hole.arc.hazardWarning, c.outOfBounds);
    EXPECT_NEAR(LandingMarkers[0].point.y, -250.0f + 180.0f + 0.5f * 39.0f, 1e-3f);
    ResetReplayBuffer();
  }
}

// Where a clean full swing first comes down, flown as the live shot flies it.
float SwungCarry(roundtest::Hole& hole) {
  BallState ball;
  BallStateCopy(&ball, &hole.golfer.ball);
  ShotAimPoint = AimPoint;
  hole.meter.powerMark = kMeterFull;
  hole.meter.accuracyMark = 0;
  ComputeShotFromSwing(&hole.meter, &ball, &hole.golfer, Vector3{0.0f, -260.0f, 2.0f}, hole.view.heading);
  BallFlightStart(&ball);
  for (int i = 0; i < 2000 && !BallFirstContact(&ball); ++i) BallStep(&ball, kBallStepSeconds);
  EXPECT_TRUE(BallFirstContact(&ball));
  return Ground(hole.golfer.ball.position, ball.position);
}

// The landing shown before a shot is where a clean swing of the club from that lie comes down, whatever the shot
// before it was: a mishit's launch factors belong to that swing alone.
TEST(Arc, ThePredictedCarryIsTheSwungCarryForEveryClubAndLie) {
  const uint8_t lies[] = {6, 1, 3, 2};  // tee, fairway, rough, sand
  for (int club = 0; club < 20; ++club)
    for (const uint8_t lie : lies) {
      Hole hole(club, 300.0f);  // beyond every club's reach: the aimed shot is a full one too
      hole.golfer.ball.lie = lie;
      // The shot before: an overswing struck far off line, which mishits and changes the launch factors.
      Svc().scene->SeedRandom15(11);
      BallState before;
      BallStateCopy(&before, &hole.golfer.ball);
      for (int i = 0; i < 50 && ShotMeter.shotFactorB == 1.0f; ++i) {
        hole.meter.powerMark = kMeterTop;
        hole.meter.accuracyMark = -0x1400;
        ComputeShotFromSwing(&hole.meter, &before, &hole.golfer, Vector3{0.0f, -260.0f, 2.0f}, hole.view.heading);
      }
      ASSERT_NE(ShotMeter.shotFactorB, 1.0f);
      UpdateTargeting(&hole.arc, 0, 0, 0, 0);
      const float full = Ground(hole.golfer.ball.position, LandingMarkers[0].point);
      const float aimed = Ground(hole.golfer.ball.position, LandingMarkers[1].point);
      const float swung = SwungCarry(hole);
      const float tolerance = std::max(1.5f, swung * 0.02f);
      EXPECT_NEAR(full, swung, tolerance) << "club " << club << " lie " << int(lie);
      EXPECT_NEAR(aimed, swung, tolerance) << "club " << club << " lie " << int(lie);
    }
}

TEST(Arc, AClickedAimIsWhereTheBallFirstLands) {
  Hole hole(10, 150.0f);
  hole.arc.mousePlaced = true;
  UpdateTargeting(&hole.arc, 0, 0, 0, 0);
  hole.arc.mousePlaced = false;
  // The corrected aim makes the aimed shot (marker 1) land on the wanted point 150 yards out.
  const Vector3 ball = hole.golfer.ball.position;
  EXPECT_NEAR(Ground(ball, LandingMarkers[1].point), 150.0f, 0.5f);
}

// The pixels of the pin's pole and flag are the pin's; the ground beside and the sky above it are not.
TEST(Arc, APixelOnThePolesOrTheFlagIsThePins) {
  Hole hole;
  const Vector3 pin{0.0f, -100.0f, 0.0f};
  ScreenPixel foot, top;
  hole.view.ProjectToScreen(pin, &foot);
  hole.view.ProjectToScreen(Vector3{pin.x, pin.y, pin.z + 2.5f}, &top);
  ASSERT_GT(foot.y - top.y, 3);
  const struct {
    int32_t x, y;
    bool onPin;
  } cases[] = {{foot.x, foot.y, true},       {top.x, (foot.y + top.y) / 2, true}, {top.x + 2, top.y, true},
               {foot.x - 40, foot.y, false}, {top.x, top.y - 30, false},          {foot.x, foot.y + 30, false}};
  for (const auto& c : cases) EXPECT_EQ(PixelOnPin(hole.view, c.x, c.y, pin), c.onPin) << c.x << "," << c.y;
}

// The yards a "Target: " line tells, in its unit (yards, feet or inches); -1 for another line.
float TargetYards(const std::string& line) {
  int n = -1;
  char unit[4] = {};
  if (std::sscanf(line.c_str(), "Target: %d%3s", &n, unit) != 2) return -1.0f;
  const std::string u = unit;
  return u == "y" ? static_cast<float>(n) : u == "'" ? n / 3.0f : u == "''" ? n / 36.0f : -1.0f;
}

// What a left click shows: the distance panel's target line (the aim), the tag over the landing (the aimed shot's
// first contact) and the club in hand.
struct ClickShown {
  float panel = -1.0f, tag = -1.0f;
  int club = -1;
};

ClickShown ShownAfter(Hole& hole) {
  DistanceInput in;
  in.kind = kDistanceTarget;
  in.ball = hole.golfer.ball.position;
  in.point = AimPoint;
  const std::vector<std::string> tag = hole.arc.TagLines();
  return {TargetYards(FormatDistanceText(in)), tag.size() > 1 ? TargetYards(tag[1]) : -1, hole.golfer.currentClub};
}

ClickShown ClickOn(Hole& hole, const ScreenPixel& px, const Vector3& pin) {
  EXPECT_TRUE(ClickedAim(hole.view, px.x, px.y, hole.golfer.ball.position, &pin, &AimPoint));
  hole.arc.mousePlaced = true;
  UpdateTargeting(&hole.arc, 1, 0, 0, 0);
  hole.arc.mousePlaced = false;
  return ShownAfter(hole);
}

// On a 149-yard hole a click on the flag aims at the pin with the club that reaches it; a click on the fairway short
// of the pin aims there; one on ground past every club's reach, on the horizon or in the sky aims the driver's full
// shot and no farther; one at the golfer's feet aims a yard out. Each time the panel's target and the tag over the
// landing tell the same distance, and a club picked by hand afterwards moves the tag to where it lands.
TEST(Arc, AClickAimsWhereThePersonClickedAndThePanelTheTagAndTheClubAgree) {
  const float kPin = 149.0f;
  Hole hole(0, kPin);
  const Vector3 ball = hole.golfer.ball.position;
  const Vector3 pin{0.0f, ball.y + kPin, 0.0f};
  const float driver = ClubFullReach(&hole.golfer, 0);
  ASSERT_GT(driver, 200.0f);
  ScreenPixel foot, top;
  hole.view.ProjectToScreen(pin, &foot);
  hole.view.ProjectToScreen(Vector3{pin.x, pin.y, pin.z + 2.5f}, &top);
  const auto groundAt = [&](float yards, float aside = 0.0f) {
    ScreenPixel px;
    hole.view.ProjectToScreen(Vector3{aside, ball.y + yards, 0.0f}, &px);
    return px;
  };
  const int32_t horizon = static_cast<int32_t>(hole.view.centreYf) + hole.view.viewTop;
  const ScreenPixel feet = groundAt(1.0f);
  ASSERT_LT(feet.y, hole.view.viewTop + hole.view.viewHeight) << "the golfer's feet are in the view";
  const struct {
    const char* what;
    ScreenPixel px;
    float lo, hi;  // the yards the aim and the landing lie within
    int club;      // -1: the shortest club that reaches the aim
  } cases[] = {
      {"the flag's cloth", {top.x + 2, top.y}, kPin - 1.0f, kPin + 1.0f, -1},
      {"the flag's pole", {foot.x, (foot.y + top.y) / 2}, kPin - 1.0f, kPin + 1.0f, -1},
      {"the fairway short of the pin", groundAt(100.0f, -8.0f), 94.0f, 108.0f, -1},
      {"ground past every club's reach", {foot.x + 40, groundAt(330.0f).y}, driver - 4.0f, driver + 1.0f, 0},
      {"the horizon", {foot.x - 60, horizon}, driver - 4.0f, driver + 1.0f, 0},
      {"the sky", {foot.x + 60, 10}, driver - 4.0f, driver + 1.0f, 0},
      {"the golfer's feet", feet, 0.5f, 2.0f, 19},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    hole.golfer.SetClub(0);
    hole.golfer.clubChosenByHand = 0;
    const ClickShown shown = ClickOn(hole, c.px, pin);
    EXPECT_GE(shown.panel, std::floor(c.lo));
    EXPECT_LE(shown.panel, c.hi);
    EXPECT_GE(shown.tag, std::floor(c.lo));
    EXPECT_LE(shown.tag, c.hi);
    EXPECT_LE(std::fabs(shown.panel - shown.tag), 4.0f) << "panel " << shown.panel << " tag " << shown.tag;
    const int club = c.club >= 0 ? c.club : ChooseClubForAim(&hole.golfer, Ground(ball, AimPoint));
    EXPECT_EQ(shown.club, club);
    EXPECT_GE(ClubFullReach(&hole.golfer, shown.club) + 1.0f, shown.tag);
  }
  // The flag clicked, then the driver and the 9 iron picked by hand: the aim stays on the pin; the tag tells where
  // each lands, the driver eased to the pin, the 9 iron's full shot short of it.
  ClickOn(hole, foot, pin);
  const float nine = ClubFullReach(&hole.golfer, 15);
  ASSERT_LT(nine, kPin - 10.0f);
  for (const auto& pick : {std::pair<int, float>{0, kPin}, std::pair<int, float>{15, nine}}) {
    SCOPED_TRACE(pick.first);
    hole.golfer.SetClub(pick.first);
    hole.golfer.clubChosenByHand = 1;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    const ClickShown shown = ShownAfter(hole);
    EXPECT_EQ(shown.club, pick.first);
    EXPECT_EQ(shown.panel, kPin);
    EXPECT_NEAR(shown.tag, pick.second, 6.0f);
  }
  // A rise before the green hides the pin: its pixels show the rise, which the click aims at.
  balltest::raiseRow(pin.y - 30.0f, 6.0f);
  Vector3 aim;
  ASSERT_TRUE(ClickedAim(hole.view, foot.x, foot.y, ball, &pin, &aim));
  EXPECT_NEAR(Ground(ball, aim), kPin - 30.0f, 3.0f);
}

// Up a slope, a click in the sky aims the driver's full shot at the ground there: the panel tells its reach, not a
// distance grown by the height the launch's corrections gave the aim.
TEST(Arc, AClickPastTheReachUpASlopeAimsAtTheGround) {
  Hole hole(0, 149.0f);
  ASSERT_TRUE(balltest::makeGround(400, 600, 0x10, 0.15f));
  Vector3& ball = hole.golfer.ball.position;
  ball.z = GetTerrainHeight(ball.x, ball.y);
  const ClickShown shown = ClickOn(hole, ScreenPixel{160, 10}, Vector3{0.0f, -2000.0f, 0.0f});
  const float reach = ClubFullReach(&hole.golfer, 0);
  EXPECT_EQ(shown.club, 0);
  EXPECT_NEAR(Ground(ball, AimPoint), reach, 0.5f);
  EXPECT_NEAR(AimPoint.z, GetTerrainHeight(AimPoint.x, AimPoint.y), 0.01f);
  EXPECT_LE(shown.panel, std::hypot(reach, GetTerrainHeight(AimPoint.x, AimPoint.y) - ball.z) + 1.0f);
}

TEST(Arc, ScreenToGroundFindsTheProjectedPoint) {
  Hole hole;
  const Vector3 p{12.0f, -100.0f, 0.0f};
  ScreenPixel px;
  hole.view.ProjectToScreen(p, &px);
  Vector3 found;
  ASSERT_TRUE(ScreenToGround(hole.view, px.x, px.y, 0.0f, &found));
  // Far off a pixel spans yards along the ground: the point found projects onto the same pixel.
  ScreenPixel back;
  hole.view.ProjectToScreen(found, &back);
  EXPECT_EQ(back.x, px.x);
  EXPECT_EQ(back.y, px.y);
  EXPECT_NEAR(found.x, p.x, 1.0f);
  EXPECT_NEAR(found.y, p.y, 15.0f);
}

// A click on the horizon or the sky finds ground no farther than the view draws, and the next click on the fairway
// still finds its own point (it is not solved from the last aim).
TEST(Arc, ClicksOnTheHorizonAndTheSkyStayWithinTheDrawnDepthAndTheNextClickFindsTheFairway) {
  Hole hole;
  const Vector3 eye{hole.view.cameraX, hole.view.cameraZ, 0.0f};
  const int32_t horizon = static_cast<int32_t>(hole.view.centreYf) + hole.view.viewTop;
  const struct {
    const char* what;
    int32_t y;
  } far[] = {{"just below the horizon", horizon + 1}, {"on the horizon", horizon}, {"in the sky", 10}};
  for (const auto& c : far) {
    SCOPED_TRACE(c.what);
    Vector3 found;
    ASSERT_TRUE(ScreenToGround(hole.view, 160, c.y, 0.0f, &found));
    EXPECT_LE(Ground(eye, found), kFarthestClickDepth + 1.0f);
    EXPECT_GT(Ground(eye, found), 100.0f);
    EXPECT_FLOAT_EQ(found.z, 0.0f);
    AimPoint = found;
    // A fairway point 40 yards ahead of the ball, clicked next.
    const Vector3 p{5.0f, -210.0f, 0.0f};
    ScreenPixel px;
    hole.view.ProjectToScreen(p, &px);
    ASSERT_TRUE(ScreenToGround(hole.view, px.x, px.y, 0.0f, &found));
    EXPECT_NEAR(found.x, p.x, 1.0f);
    EXPECT_NEAR(found.y, p.y, 2.0f);
  }
}

}  // namespace

namespace {

// A landing marker off the view's side turns the view back toward the aim after half a second, unless the person
// turned the view away from that very aim (Rotate View): then the view stays until the aim moves.
TEST_F(AimKeysTest, TheViewFollowsAMarkerOffItsSideUnlessTurnedAwayFromThatAim) {
  const struct {
    bool held, aimMoved, follows;
  } cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << " aim moved " << c.aimMoved);
    Hole hole;
    ShotAimPoint = AimPoint;
    hole.arc.OnIdle();  // the shot is laid out
    ASSERT_TRUE(hole.arc.arcReady);
    hole.view.TurnTo(0x3000);
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
    ASSERT_TRUE(m.x < hole.view.viewLeft + 8 || m.x > hole.view.viewLeft + hole.view.viewWidth - 8) << m.x;
    if (c.held) hole.arc.HoldViewForAim();
    if (c.aimMoved) {
      AimPoint = TurnAim(hole.golfer.ball.position, AimPoint, 0.01f);
      UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    }
    const int32_t turned = hole.view.heading;
    const Vector3 aim = AimPoint;
    wt::AdvanceClock(600);
    hole.arc.OnIdle();
    EXPECT_EQ(hole.view.heading != turned, c.follows) << hole.view.heading << " " << turned;
    // The follow turns the view, never the aim.
    EXPECT_EQ(AimPoint.x, aim.x);
    EXPECT_EQ(AimPoint.y, aim.y);
  }
}

TEST(Arc, ANewShotIsLaidOutOnceForAPersonOnly) {
  Hole hole;
  ShotAimPoint = Vector3{0.0f, -30.0f, 0.0f};
  EXPECT_TRUE(hole.arc.FollowShot());
  EXPECT_TRUE(hole.arc.arcReady);
  EXPECT_EQ(AimPoint.y, -30.0f);
  EXPECT_FALSE(hole.arc.FollowShot());  // nothing moved
  // The same shot laid out again (a mulligan puts the ball back where it was played from): predicted and drawn again.
  hole.meter.SetCurve(10.0f);
  hole.arc.Layout(&hole.golfer.ball, ShotAimPoint, &hole.golfer, false);
  ASSERT_FALSE(hole.arc.arcReady);
  EXPECT_TRUE(hole.arc.FollowShot());
  EXPECT_TRUE(hole.arc.arcReady);
  EXPECT_EQ(LandingMarkers[0].kind, kArcFlight);
  EXPECT_EQ(hole.meter.curve, 10.0f);  // the shape the layout kept
  EXPECT_FALSE(hole.arc.FollowShot());
  hole.golfer.ball.position.y = -200.0f;
  EXPECT_TRUE(hole.arc.FollowShot());
  hole.golfer.flags &= ~kGolferFlag5;  // a computer golfer's shot is not laid out here
  hole.golfer.ball.position.y = -150.0f;
  EXPECT_FALSE(hole.arc.FollowShot());
}

}  // namespace

namespace {

// A right-button drag shapes the shot: sideways bends it (a tenth of the pixels off the curve), down raises the
// trajectory by the pixels; a putt keeps its shape. The aim itself stays where it was.
TEST_F(AimKeysTest, ARightDragShapesTheShotAndAPuttKeepsItsShape) {
  struct Case {
    int club, dx, dy;
    float curve;  // after the drag
    bool higher;  // the trajectory went up
  } cases[] = {{0, 20, 0, -2.0f, false}, {0, -30, 0, 3.0f, false}, {0, 0, 4, 0.0f, true}, {20, 20, 4, 0.0f, false}};
  for (const Case& c : cases) {
    Hole hole(c.club, c.club == 20 ? 6.0f : 240.0f);
    const Vector3 aim = AimPoint;
    wt::StartInputScript({wt::ScriptPointer(0, 160, 120, 2, true), wt::ScriptPointerBy(10, c.dx, c.dy),
                          wt::ScriptPointer(20, 160 + c.dx, 120 + c.dy, 2, false)},
                         1);
    wt::AdvanceClock(1);
    EXPECT_EQ(hole.arc.OnPointerButton(160, 120, kButtonRight), 1);
    wt::StopInputScript();
    EXPECT_FLOAT_EQ(hole.meter.curve, c.curve) << c.club << " " << c.dx;
    if (c.higher) EXPECT_GT(hole.meter.trajectory, 0.0f);
    else EXPECT_EQ(hole.meter.trajectory, 0.0f);
    EXPECT_EQ(AimPoint.x, aim.x);
    EXPECT_EQ(AimPoint.y, aim.y);
    EXPECT_TRUE(hole.arc.arcReady);
  }
}

// A button held with the pointer at rest keeps the frames coming (the scene's animations, the sounds) on the aiming
// step's clock, for either button.
TEST_F(AimKeysTest, AHeldButtonWithThePointerAtRestKeepsTheFramesComing) {
  for (uint8_t button : {uint8_t{0}, kButtonRight}) {
    Hole hole;
    const int scripted = button == kButtonRight ? 2 : 1;
    wt::StartInputScript({wt::ScriptPointer(0, 160, 200, scripted, true), wt::ScriptPointer(300, 160, 200, scripted, false)}, 1);
    wt::AdvanceClock(1);
    const uint32_t before = AimFramesPresented;
    EXPECT_EQ(hole.arc.OnPointerButton(160, 200, button), 1);
    wt::StopInputScript();
    // 300 ms at rest: a frame at the press and one every step time after it.
    EXPECT_GE(AimFramesPresented - before, 300 / kAimStepMs - 1) << int(button);
    EXPECT_LE(AimFramesPresented - before, 300 / kAimStepMs + 2) << int(button);
  }
}

TEST(Arc, OnlyTheArrowsAreWantedAndTheFirstSavesTheView) {
  Hole hole;
  EXPECT_EQ(hole.arc.WantsKey('a'), 0);
  EXPECT_EQ(hole.arc.WantsKey(kKeyLeft - 1), 0);
  EXPECT_FALSE(hole.arc.viewSaved);
  const int32_t heading = hole.view.heading;
  for (uint16_t code : {kKeyLeft, kKeyUp, kKeyRight, kKeyDown}) EXPECT_EQ(hole.arc.WantsKey(code), 1);
  EXPECT_TRUE(hole.arc.viewSaved);
  EXPECT_EQ(hole.arc.savedHeading, heading);
  hole.view.TurnTo(2048);
  hole.arc.WantsKey(kKeyLeft);
  EXPECT_EQ(hole.arc.savedHeading, heading) << "only the first arrow saves";
}

// The landing area's window goes to the side away from the marker and changes side when the marker comes within
// 25 pixels of it; the second view looks at the landing from 20 units off and shows it near the window's top.
TEST(Arc, TheTargetWindowKeepsClearOfTheMarkerAndShowsTheLanding) {
  struct Case {
    int sideBefore;
    int32_t markerX;
    int side;
  } cases[] = {{0, 100, 2}, {0, 400, 1}, {1, 260, 2}, {1, 300, 1}, {2, 440, 1}, {2, 439, 2}};
  for (const Case& c : cases) {
    Hole hole;
    hole.arc.screenWidth = 640, hole.arc.screenHeight = 480;
    hole.golfer.viewChoices = 0x20;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    if (c.sideBefore) hole.arc.PlacePipWindow(c.sideBefore);
    LandingMarkers[1].x = c.markerX;
    ASSERT_TRUE(hole.arc.DrawTargetPip());
    EXPECT_EQ(hole.arc.pipSide, c.side) << c.sideBefore << " " << c.markerX;
    EXPECT_EQ(hole.arc.pipRight - hole.arc.pipLeft, 160);
    EXPECT_EQ(hole.arc.pipTop, 80);
    EXPECT_EQ(c.side == 1 ? hole.arc.pipLeft : hole.arc.pipRight, c.side == 1 ? 80 : 625);
    EXPECT_FALSE(hole.arc.layoutPending);
  }
  for (uint32_t choice : {0x20u, 0x40u}) {
    Hole hole;
    hole.arc.screenWidth = 640, hole.arc.screenHeight = 480;
    hole.golfer.viewChoices = choice;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    ASSERT_TRUE(hole.arc.DrawTargetPip());
    const Vector3 landing = LandingMarkers[1].point, ball = hole.golfer.ball.position;
    EXPECT_NEAR(Ground(PipView.focusPoint, landing), 20.0f, 0.01f);
    // Along the shot the eye stands between ball and landing; looking back it stands beyond.
    EXPECT_EQ(Ground(PipView.focusPoint, ball) < Ground(landing, ball), choice == 0x20);
    ScreenPixel at;
    PipView.ProjectToScreen(landing, &at);
    EXPECT_NEAR(at.y, 80 + 120 * 6 / 10, 1);
  }
}

// An update asked for the landing area's window opens it (the aiming keys and drags ask); one not asked leaves it.
TEST(Arc, AnUpdateAskedForTheTargetWindowOpensIt) {
  for (int pip : {0, 1}) {
    Hole hole;
    hole.arc.screenWidth = 640, hole.arc.screenHeight = 480;
    hole.golfer.viewChoices = 0x20;
    UpdateTargeting(&hole.arc, 0, pip, 0, 0);
    EXPECT_EQ(hole.arc.pipShown, pip == 1);
    EXPECT_EQ(hole.arc.layoutPending, pip == 0);
  }
}

TEST(Arc, NoTargetWindowForAPuttNoChoiceOrALandingOffTheCourse) {
  struct Case {
    int club;
    uint32_t choice;
    float landingX;
  } cases[] = {{20, 0x20, 0.0f}, {0, 0, 0.0f}, {0, 0x60, 0.0f}, {0, 0x20, 190.0f}};
  for (const Case& c : cases) {
    Hole hole(c.club, c.club == 20 ? 6.0f : 240.0f);
    hole.golfer.viewChoices = c.choice;
    UpdateTargeting(&hole.arc, 0, 0, 0, 0);
    LandingMarkers[0].point.x = LandingMarkers[1].point.x = c.landingX;
    EXPECT_FALSE(hole.arc.DrawTargetPip()) << c.club << " " << c.choice << " " << c.landingX;
    EXPECT_EQ(hole.arc.pipSide, 0);
    EXPECT_TRUE(hole.arc.layoutPending);
  }
}

TEST(Arc, TheLandingMarkerIsAnArrowWithItsTipOnTheLanding) {
  roundtest::Picture16 p(40, 40, 0);
  Pixels16 t = p.Target();
  tagArrowStruct m;
  m.x = 20, m.y = 30, m.kind = kArcSecond;
  DrawLandingMarker(t, m, 0.35f);
  EXPECT_EQ(m.left, 14);
  EXPECT_EQ(m.top, 8);
  EXPECT_EQ(m.right, 27);
  EXPECT_EQ(m.bottom, 30);
  EXPECT_NE(p.pixels[20 * 40 + 21], 0) << "the shaft beside the tip";
  EXPECT_EQ(p.pixels[20 * 40 + 15], 0) << "the notch left of the shaft";
  EXPECT_NE(p.pixels[9 * 40 + 20], 0) << "the head";
  // Wholly off the picture: nothing drawn.
  roundtest::Picture16 q(40, 40, 0);
  Pixels16 u = q.Target();
  m.x = 100;
  DrawLandingMarker(u, m, 0.35f);
  for (uint16_t px : q.pixels) ASSERT_EQ(px, 0);
}

}  // namespace

namespace {

// A press on the meter and the shot panels, up to 15 pixels left of and above them and on to the view's right and
// bottom edges, is theirs: the aim stays. Elsewhere the press aims.
TEST_F(AimKeysTest, APressOnTheShotControlsOrBesideThemDoesNotAim) {
  struct Case {
    int16_t x, y;
    int taken;
  } cases[] = {{250, 200, 0}, {186, 200, 0}, {250, 136, 0}, {319, 239, 0}, {184, 200, 1}, {100, 100, 1}};
  for (const Case& c : cases) {
    Hole hole;
    hole.arc.shotControlsArea = [](int32_t* left, int32_t* top) {
      *left = 200, *top = 150;
      return true;
    };
    const Vector3 aim = AimPoint;
    wt::StartInputScript({wt::ScriptPointer(0, c.x, c.y, 0)}, 1);
    wt::AdvanceClock(1);
    EXPECT_EQ(hole.arc.OnPointerButton(c.x, c.y, 0), c.taken) << c.x << "," << c.y;
    wt::StopInputScript();
    EXPECT_EQ(AimPoint.x != aim.x || AimPoint.y != aim.y, c.taken == 1) << c.x << "," << c.y;
  }
}

}  // namespace
