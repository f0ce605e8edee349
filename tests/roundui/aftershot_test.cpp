// After a shot: which choices are offered, what each sends, and the handlers that count the stroke and penalties
// once and end the shot with 0x71c, through the golf library's message handler.
#include <gtest/gtest.h>

#include <string>

#include "course/terrain.h"
#include "framework/core/errors.h"
#include "framework/ui/eventhandler.h"
#include "golf/gameflow.h"
#include "golf/launch.h"
#include "roundui/aftershot.h"
#include "roundui/input.h"
#include "roundui/replay.h"
#include "roundui/shotresult.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/cammount.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/install.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "support/ground.h"
#include "support/rules_fixture.h"
#include "windows.h"

namespace {

std::string Names(uint32_t offered) {
  std::string out;
  for (int c = 0; c < kAfterShotChoices; ++c)
    if (offered & (1u << c)) out += std::string(out.empty() ? "" : ",") + AfterShotChoiceText(c);
  return out;
}

// The interface as the golf library sees it: it counts shots, and the choices' messages reach its handlers.
class AfterShotRound : public RoundInterfaceProvider {
 public:
  bool CountsShots() override { return true; }
  void BeginAfterShot() override { ::BeginAfterShot(); }
  int AfterShotCheck() override { return ::AfterShotCheck(); }
  void RemoteMessage(uint32_t id, void*) override { AfterShotMessage(id); }
};

class Answers : public FrontEndProvider {
 public:
  int ShowMessageDialog(const char* text, int) override {
    asked.push_back(text);
    return answer;
  }
  std::vector<std::string> asked;
  int answer = 0;
};

}  // namespace

TEST(AfterShotChoices, OfferedByLieModeAndTurn) {
  using S = AfterShotSituation;
  auto water = [](bool code5) {
    AfterShotLie l;
    l.water = true;
    l.waterCode5 = code5;
    return l;
  };
  AfterShotLie out;
  out.outOfBounds = true;
  const struct {
    const char* what;
    S s;
    const char* offered;
    int defaultChoice;
  } cases[] = {
      {"fairway", S{}, "Ok,Auto Replay,Replay,Save shot", kChoiceOk},
      {"mulligan rule", [] { S s; s.mulligansOn = true; return s; }(), "Ok,Mulligan,Auto Replay,Replay,Save shot", kChoiceOk},
      {"short putt", [] { S s; s.distanceToHole = 0.3f; return s; }(), "Ok,Tap-in,Auto Replay,Replay,Save shot", kChoiceOk},
      {"long putt", [] { S s; s.distanceToHole = 0.4f; return s; }(), "Ok,Auto Replay,Replay,Save shot", kChoiceOk},
      {"shoot-out putt", [] { S s; s.distanceToHole = 0.3f; s.shootout = true; return s; }(), "Ok,Auto Replay,Replay,Save shot", kChoiceOk},
      {"lateral water", [&] { S s; s.lie = water(false); return s; }(), "Auto Replay,Replay,Drop,Save shot", kChoiceDrop},
      {"water", [&] { S s; s.lie = water(true); return s; }(), "Auto Replay,Replay,Drop,Rehit,Save shot", kChoiceDrop},
      {"water from the tee rule", [&] { S s; s.lie = water(true); s.playedFromCode6WithCourseFlag = true; return s; }(),
       "Auto Replay,Replay,Drop,Save shot", kChoiceDrop},
      {"out of bounds", [&] { S s; s.lie = out; return s; }(), "Auto Replay,Replay,Rehit,Save shot", kChoiceRehit},
      {"penalties forbidden", [&] { S s; s.lie = out; s.penaltyOptionsForbidden = true; return s; }(), "Ok,Auto Replay,Replay,Save shot", kChoiceOk},
      {"match, hole open", [] { S s; s.concedeMode = true; s.holeStillOpen = true; return s; }(), "Ok,Auto Replay,Replay,Concede,Save shot", kChoiceOk},
      {"match, holed", [] { S s; s.concedeMode = true; s.holeStillOpen = true; s.holed = true; return s; }(), "Ok,Auto Replay,Replay,Save shot", kChoiceOk},
      {"saved already", [] { S s; s.savingAllowed = false; return s; }(), "Ok,Auto Replay,Replay", kChoiceOk},
      {"network, my turn", [] { S s; s.network = true; s.gameAllowsSaving = false; return s; }(), "Ok", kChoiceOk},
      {"network, other's turn", [] { S s; s.network = true; s.local = false; return s; }(), "Quit", -1},
      {"computer golfer", [] { S s; s.human = false; return s; }(), "", -1},
      {"round ending", [&] { S s; s.roundEnding = true; s.mulligansOn = true; s.lie = out; return s; }(), "Ok,Auto Replay,Replay", kChoiceOk},
      {"driving range", [] { S s; s.menuMode = false; return s; }(), "", -1},
  };
  for (const auto& c : cases) {
    const uint32_t offered = OfferedChoices(c.s);
    EXPECT_EQ(Names(offered), c.offered) << c.what;
    EXPECT_EQ(DefaultAfterShotChoice(offered), c.defaultChoice) << c.what;
  }
}

TEST(AfterShotChoices, TextsAndMessages) {
  const struct {
    int choice;
    const char* text;
    uint32_t message;
  } cases[] = {{kChoiceOk, "Ok", 0x720},        {kChoiceMulligan, "Mulligan", 0x71D}, {kChoiceTapIn, "Tap-in", 0x711},
               {kChoiceAutoReplay, "Auto Replay", 0}, {kChoiceReplay, "Replay", 0},  {kChoiceConcede, "Concede", 0x730},
               {kChoiceDrop, "Drop", 0x71F},    {kChoiceRehit, "Rehit", 0x71E},      {kChoiceQuit, "Quit", 0x70E},
               {kChoiceSaveShot, "Save shot", 0}};
  for (const auto& c : cases) {
    EXPECT_STREQ(AfterShotChoiceText(c.choice), c.text);
    EXPECT_EQ(AfterShotChoiceMessage(c.choice), c.message) << c.text;
  }
  EXPECT_STREQ(AfterShotChoiceText(10), "");
}

namespace rules {
namespace {

class AfterShotTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    ASSERT_TRUE(balltest::makeGround(60, 300, 0x10));
    Svc().round = &round_;
    Svc().frontEnd = &answers_;
    ResetReplayBuffer();  // no recording: no replays offered
    ASSERT_EQ(CreateAfterShotHandler(), 0);
  }
  void TearDown() override {
    DestroyAfterShotHandler();
    ResetReplayBuffer();
    RulesTest::TearDown();
  }
  // A stroke game of one person whose ball came to rest at `rest` after a shot from (0, -100); a hole 150 yards
  // up the middle.
  TPlayer* ShotPlayed(const Vector3& rest, uint8_t lie, int flag = 0) {
    TGame* g = MakeGame(kModeStroke, 1);
    g->roundRunning = 1;
    g->SetCurrentPlayer(0);
    g->pinPosition = Vector3{0.0f, 50.0f, 0.0f};
    TPlayer* p = g->players->GetPlayer(0);
    PlaceBallAt(p, Vector3{0.0f, -100.0f, 0.0f});
    p->ballBeforeShot = p->ball;
    p->ball.position = rest;
    p->ball.lie = lie;
    if (flag) p->ball.Flag(flag) = 1;
    g->hasLastShot = true;
    return p;
  }
  int Count(uint32_t id) {
    int n = 0;
    for (uint32_t d : Dispatched()) n += d == id;
    return n;
  }
  // The countdown, (re)started now, runs out after ten seconds and not before: the out-of-bounds shot is played
  // again.
  void ExpectRehitTenSecondsLater() {
    winapi::testing::AdvanceClock(9000);
    EXPECT_EQ(OnAfterShotIdle(), 0);
    winapi::testing::AdvanceClock(1001);
    EXPECT_EQ(OnAfterShotIdle(), 1);
    Pump();
    EXPECT_EQ(Count(0x71E), 1);
  }
  AfterShotRound round_;
  Answers answers_;
};

TEST_F(AfterShotTest, EachChoiceCountsStrokeAndPenaltyOnceAndEndsTheShot) {
  balltest::band(0.0f, 20.0f, 0x50);  // a water band across the hole
  const struct {
    const char* what;
    Vector3 rest;
    uint8_t lie;
    int flag;
    void (*command)();
    uint32_t strokes;
    float ballY;  // where the next shot is played from
    const char* menu;
  } cases[] = {
      {"ok", {0, 30, 0}, 1, 0, CmdAcceptShot, 1, 30.0f, "*Ok, Save shot"},
      {"drop", {0, 10, 0}, 5, kBallFlagWater, CmdDrop, 2, -3.0f, "*Drop, Rehit, Save shot"},
      {"rehit", {0, 10, 0}, 5, kBallFlagWater, CmdRehit, 2, -100.0f, "*Drop, Rehit, Save shot"},
      {"out of bounds", {0, 30, 0}, 9, kBallFlagOutOfBounds, CmdRehit, 2, -100.0f, "*Rehit, Save shot"},
      {"tap-in", {0, 49.8f, 0}, 7, 0, CmdTapIn, 2, 50.0f, "*Ok, Tap-in, Save shot"},
      {"mulligan", {0, 30, 0}, 1, 0, CmdMulligan, 0, -100.0f, "*Ok, Mulligan, Save shot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TPlayer* p = ShotPlayed(c.rest, c.lie, c.flag);
    if (c.command == CmdMulligan) p->SetMulliganRule(1);
    Dispatched().clear();
    BeginAfterShot();
    EXPECT_TRUE(AfterShotMenuShown());
    EXPECT_EQ(AfterShotMenuRows(), c.menu);
    EXPECT_EQ(AfterShotStrokePending(), 1);
    c.command();
    EXPECT_FALSE(AfterShotMenuShown());
    Pump();
    TGame* g = CurrentGame();
    EXPECT_EQ(Strokes(g, 0, 0, 0), c.strokes);
    EXPECT_NEAR(p->ball.position.y, c.ballY, 0.01f);
    EXPECT_EQ(Count(0x71C), 1);
    EXPECT_EQ(AfterShotStrokePending(), 0);
    // A camera chosen after the mulligan's shot replays as chosen, not as the automatic replay.
    EXPECT_EQ(DefaultReplayFlag(), c.command != CmdMulligan);
    // Only the mulligan's shot, played again, restrains the announcer.
    EXPECT_EQ(g->commentaryRestricted != 0, c.command == CmdMulligan);
    // The same choice heard again (a peer's echo) counts nothing more.
    const uint32_t id = static_cast<uint32_t>(Dispatched().front());
    PostGolfMessage(id);
    Pump();
    EXPECT_EQ(Strokes(g, 0, 0, 0), c.strokes);
    EXPECT_EQ(Count(0x71C), 1);
    DeleteCurrentGame();
  }
}

// In foursomes the side plays one ball: the Concede test counts the shot on the side's ball with the partner's record
// brought level, so a hole the other side has won whatever the ball does next offers no concession, however far
// behind the partner's own record lags.
TEST_F(AfterShotTest, AChoiceLeftOpenWhenTheHoleGoesIsNotCarriedIntoTheNext) {
  ShotPlayed({0, 30, 0}, 1, 0);
  BeginAfterShot();
  ASSERT_EQ(AfterShotStrokePending(), 1);
  DestroyAfterShotHandler();
  EXPECT_EQ(AfterShotStrokePending(), 0);
  ASSERT_EQ(CreateAfterShotHandler(), 0);
  EXPECT_EQ(AfterShotStrokePending(), 0);
}

TEST_F(AfterShotTest, AFoursomesConcessionIsTestedOnTheSidesBall) {
  for (const bool lost : {true, false}) {
    SCOPED_TRACE(lost);
    TGame* g = MakeGame(kModeFoursome, 4);
    g->roundRunning = 1;
    g->SetCurrentPlayer(0);
    g->pinPosition = Vector3{0.0f, 50.0f, 0.0f};
    for (int s = 0; s < 4; ++s) PlaceBallAt(g->players->GetPlayer(s), Vector3{0.0f, -100.0f, 0.0f});
    TPlayer* p = g->players->GetPlayer(0);
    p->ballBeforeShot = p->ball;
    p->ball.position = Vector3{0.0f, 30.0f, 0.0f};
    p->ball.lie = 1;
    g->hasLastShot = true;
    // The side's ball has 3 strokes before this shot; the partner's record still holds its own 1.
    ASSERT_EQ(p->SetHoleStrokes(0, 0, 3, 0), kRecordOk);
    ASSERT_EQ(g->players->GetPlayer(1)->SetHoleStrokes(0, 0, 1, 0), kRecordOk);
    // The other side holed out: in 5 the hole is theirs once this shot and one more are on the card; in 9 it is not.
    for (int s = 2; s < 4; ++s) {
      ASSERT_EQ(g->players->GetPlayer(s)->SetHoleStrokes(0, 0, lost ? 5 : 9, 0), kRecordOk);
      g->players->GetPlayer(s)->holedOut = 1;
    }
    BeginAfterShot();
    EXPECT_EQ(AfterShotChoiceAvailable(kChoiceConcede), !lost);
    uint32_t partner = 0;
    g->players->GetPlayer(1)->GetHoleScore(0, 0, &partner, nullptr);
    EXPECT_EQ(partner & ~kScoreMarker, 1u) << "the partner's record is its own again";
    CmdAcceptShot();
    Pump();
    DeleteCurrentGame();
  }
}

// A mulligan puts back what the shot changed in the golfer's record (the club a flight's club choice took, the shot
// type), the ball and the view's turn, as they stood when the swing was made.
TEST_F(AfterShotTest, AMulliganPutsTheGolfersRecordBallAndViewTurnBack) {
  TPlayer* p = ShotPlayed({0, 30, 0}, 1);
  p->SetMulliganRule(1);
  p->ball = p->ballBeforeShot;
  p->SetClub(13);
  p->SetShotType(4);
  p->KeepRecordBeforeShot();
  p->viewTurnBeforeShot = 0x400;
  // The flight: the ball at rest up the hole, the record and the view changed on the way.
  p->ball.position = Vector3{0.0f, 30.0f, 0.0f};
  p->SetClub(3);
  p->SetShotType(0);
  MainViewTurn = 0x1234;
  BeginAfterShot();
  CmdMulligan();
  Pump();
  EXPECT_EQ(int(p->currentClub), 13);
  EXPECT_EQ(p->shotType, 4u);
  EXPECT_NEAR(p->ball.position.y, -100.0f, 0.01f);
  EXPECT_EQ(MainViewTurn, 0x400);
  EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 0), 0u);
  MainViewTurn = 0;
  DeleteCurrentGame();
}

// Whatever was chosen, the shot ends with the golfer's own views, no replay camera, the scene moving and the ball on
// the ground where it rests.
TEST_F(AfterShotTest, AChoiceEndsWithTheOwnViewsTheSceneMovingAndTheBallOnTheGround) {
  for (void (*command)() : {CmdAcceptShot, CmdRehit}) {
    TPlayer* p = ShotPlayed({0, 30, 0}, 1);
    p->ball.position.z = 4.0f;  // left above the ground by the flight's last step
    CurrentMainView = &FollowView;
    CurrentPipView = &SpareView;
    ReplayCameraKind = 22;
    SetAnimationsPaused(true);
    BeginAfterShot();
    command();
    Pump();
    EXPECT_EQ(CurrentMainView, &MainView);
    EXPECT_EQ(CurrentPipView, &PipView);
    EXPECT_EQ(ReplayCameraKind, 0);
    EXPECT_FALSE(AnimationsPaused());
    EXPECT_EQ(p->ball.position.z, GetTerrainHeight(p->ball.position.x, p->ball.position.y));
    DeleteCurrentGame();
  }
}

TEST_F(AfterShotTest, NetworkChoicesGoToEveryMachineButQuitStaysHere) {
  TPlayer* p = ShotPlayed({0, 30, 0}, 1);
  TGame* g = CurrentGame();
  g->SetNetworkGame(1);
  g->localPlayer = 0;
  (void)p;
  BeginAfterShot();
  EXPECT_EQ(AfterShotMenuRows(), "*Ok");
  CmdAcceptShot();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].machine, -1);
  EXPECT_EQ(sent[0].id, 0x720u);
  sent.clear();
  // Quit: asked, then posted here only. Refused, the game goes on unmarked; taken, it is ended by the user with no
  // play after it.
  answers_.answer = 1;
  CmdEndGame();
  EXPECT_EQ(g->endedByUser, 0u);
  EXPECT_EQ(g->continueAfterRound, 1u);
  answers_.asked.clear();
  answers_.answer = 0;
  CmdEndGame();
  EXPECT_EQ(g->endedByUser, 1u);
  EXPECT_EQ(g->continueAfterRound, 0u);
  EXPECT_EQ(g->gameOver, 0u);
  EXPECT_TRUE(sent.empty());
  ASSERT_EQ(answers_.asked.size(), 1u);
  EXPECT_EQ(answers_.asked[0], "Are you sure you want to end the game?");
  MSG m;
  std::vector<uint32_t> posted;
  while (PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_REMOVE)) posted.push_back(static_cast<uint32_t>(m.wParam));
  EXPECT_EQ(posted, (std::vector<uint32_t>{0x720, 0x70E}));
  // Concede on another machine's turn goes out without asking.
  g->localPlayer = 1;
  answers_.asked.clear();
  EXPECT_EQ(CmdConcede(), 1);
  EXPECT_TRUE(answers_.asked.empty());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, 0x730u);
  while (PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_REMOVE)) {
  }
}

TEST_F(AfterShotTest, ConcedeAskedOnMyTurnAndRefusedGivesTheMenuBack) {
  ShotPlayed({0, 30, 0}, 1);
  BeginAfterShot();
  answers_.answer = 27;
  EXPECT_EQ(CmdConcede(), 0);
  EXPECT_EQ(answers_.asked, (std::vector<std::string>{"Are you sure you want to concede?"}));
  EXPECT_TRUE(AfterShotMenuShown());
  Pump();
  EXPECT_EQ(Count(0x730), 0);
}

TEST_F(AfterShotTest, WithoutTheMenuTheDefaultEndsTheShotAsInFastPlay) {
  DestroyAfterShotHandler();
  FailNextAfterShotHandler();
  EXPECT_EQ(CreateAfterShotHandler(), 4);
  EXPECT_EQ(AfterShotHandler(), nullptr);
  balltest::band(0.0f, 20.0f, 0x50);
  const struct {
    Vector3 rest;
    uint8_t lie;
    int flag;
    uint32_t strokes;
    float ballY;
  } cases[] = {{{0, 30, 0}, 1, 0, 1, 30.0f}, {{0, 10, 0}, 5, kBallFlagWater, 2, -3.0f}, {{0, 30, 0}, 9, kBallFlagOutOfBounds, 2, -100.0f}};
  for (const auto& c : cases) {
    TPlayer* p = ShotPlayed(c.rest, c.lie, c.flag);
    Dispatched().clear();
    BeginAfterShot();
    Pump();
    EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 0), c.strokes);
    EXPECT_NEAR(p->ball.position.y, c.ballY, 0.01f);
    EXPECT_EQ(Count(0x71C), 1);
    DeleteCurrentGame();
  }
  // With the menu, fast play makes the same choice without asking.
  ASSERT_EQ(CreateAfterShotHandler(), 0);
  TPlayer* p = ShotPlayed({0, 30, 0}, 9, kBallFlagOutOfBounds);
  CurrentGame()->SetFastPlay(true);
  Dispatched().clear();
  BeginAfterShot();
  EXPECT_FALSE(AfterShotMenuShown());
  Pump();
  EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 0), 2u);
  EXPECT_NEAR(p->ball.position.y, -100.0f, 0.01f);
  EXPECT_EQ(Count(0x71C), 1);
}

TEST_F(AfterShotTest, UntouchedMenuRunsItsDefaultAfterTenSeconds) {
  ShotPlayed({0, 30, 0}, 9, kBallFlagOutOfBounds);
  BeginAfterShot();
  winapi::testing::AdvanceClock(10000);
  EXPECT_EQ(OnAfterShotIdle(), 0);
  // A key the menu does not use starts the count again.
  EXPECT_EQ(OnAfterShotKey('x'), 0);
  ExpectRehitTenSecondsLater();
  EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 0), 2u);
  // Practice has no countdown.
  DeleteCurrentGame();
  TGame* g = MakeGame(kModePractice, 1);
  g->roundRunning = 1;
  g->players->GetPlayer(0)->ballBeforeShot = g->players->GetPlayer(0)->ball;
  BeginAfterShot();
  winapi::testing::AdvanceClock(60000);
  EXPECT_EQ(OnAfterShotIdle(), 0);
  EXPECT_TRUE(AfterShotMenuShown());
}

// A replay chosen from the camera list stops the countdown while it plays; when it ends the after-shot stage
// begins again, and the untouched menu's countdown runs its ten seconds anew.
TEST_F(AfterShotTest, AfterAReplayThePersonChoseTheUntouchedMenuRunsItsDefaultTenSecondsLater) {
  // An automatic replay (the default-replay flag, set at every shot's end) gives the menu back with no countdown.
  ShotPlayed({0, 30, 0}, 9, kBallFlagOutOfBounds);
  BeginAfterShot();
  winapi::testing::AdvanceClock(5000);
  OnReplayCameraChoice(1);
  EXPECT_TRUE(AfterShotMenuShown());
  winapi::testing::AdvanceClock(60000);
  EXPECT_EQ(OnAfterShotIdle(), 0);
  EXPECT_TRUE(AfterShotMenuShown());
  // One the person chose with the flag clear begins the after-shot stage again, countdown and all.
  ShotPlayed({0, 30, 0}, 9, kBallFlagOutOfBounds);
  BeginAfterShot();
  winapi::testing::AdvanceClock(5000);
  DefaultReplayFlag() = false;
  OnReplayCameraChoice(1);
  EXPECT_TRUE(AfterShotMenuShown());
  ExpectRehitTenSecondsLater();
  // A choice being made elsewhere (the bar's camera list) stops the count.
  ShotPlayed({0, 30, 0}, 9, kBallFlagOutOfBounds);
  BeginAfterShot();
  StopAfterShotCountdown();
  winapi::testing::AdvanceClock(60000);
  EXPECT_EQ(OnAfterShotIdle(), 0);
  EXPECT_TRUE(AfterShotMenuShown());
}

TEST_F(AfterShotTest, KeysMoveTheSelectionAndEnterChooses) {
  TPlayer* p = ShotPlayed({0, 30, 0}, 1);
  p->SetMulliganRule(2);  // one a nine
  BeginAfterShot();
  EXPECT_EQ(AfterShotMenuRows(), "*Ok, Mulligan, Save shot");
  EXPECT_EQ(OnAfterShotKey(kKeyDown), 1);
  EXPECT_EQ(AfterShotMenuRows(), "Ok, *Mulligan, Save shot");
  EXPECT_EQ(OnAfterShotKey(kKeyEnter), 1);
  Pump();
  EXPECT_EQ(Count(0x71D), 1);
  EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 0), 0u);
  EXPECT_FALSE(p->CanTakeMulligan(0));
}

// The pointer moved onto a row makes it the current one, as the keys do; one resting where the menu comes up does not.
TEST_F(AfterShotTest, ThePointerMovedOntoARowMakesItCurrent) {
  TPlayer* p = ShotPlayed({0, 30, 0}, 1);
  p->SetMulliganRule(2);
  BeginAfterShot();
  ASSERT_EQ(AfterShotMenuRows(), "*Ok, Mulligan, Save shot");
  const MARect menu = AfterShotMenuArea();
  const int32_t rowHeight = (menu.bottom - menu.top - 8) / 3;
  const auto pointAtRow = [&](int row) { SetCursorPos((menu.left + menu.right) / 2, menu.top + 4 + row * rowHeight + rowHeight / 2); };
  pointAtRow(2);
  OnAfterShotIdle();
  EXPECT_EQ(AfterShotMenuRows(), "Ok, Mulligan, *Save shot");
  // The menu filled again under the resting pointer keeps its default row until the pointer moves.
  ShowAfterShotMenu();
  OnAfterShotIdle();
  EXPECT_EQ(AfterShotMenuRows(), "*Ok, Mulligan, Save shot");
  pointAtRow(1);
  OnAfterShotIdle();
  EXPECT_EQ(AfterShotMenuRows(), "Ok, *Mulligan, Save shot");
  // Off the menu nothing changes.
  SetCursorPos(menu.left - 20, menu.top + 4);
  OnAfterShotIdle();
  EXPECT_EQ(AfterShotMenuRows(), "Ok, *Mulligan, Save shot");
}

// The camera list offers a camera only when it can follow the shot's ball: a drive through every one, a putt (too
// slow for any) and a chip with the putter (no gallery for a putter) through fewer; "Default" always. The replay's
// cameras fly in software as well as over a 3D card's picture: the back end greys none.
TEST_F(AfterShotTest, TheCameraListGreysTheCamerasThatCannotFollowTheShot) {
  const struct {
    float launch;
    bool putter, hardware;
    const char* cameras;
  } cases[] = {
      {30.0f, false, true, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, Gallery-cam"},
      {8.0f, true, true, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, (Gallery-cam)"},
      {3.0f, true, true, "Default, (Ball-cam), (Rev. Ball-cam), (Tower-cam), (Gallery-cam)"},
      {30.0f, false, false, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, Gallery-cam"},
      {8.0f, true, false, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, (Gallery-cam)"},
      {3.0f, false, false, "Default, (Ball-cam), (Rev. Ball-cam), (Tower-cam), (Gallery-cam)"},
  };
  for (const auto& c : cases) {
    ShotPlayed({0, 30, 0}, 1);
    CameraShot& shot = CurrentCameraShot();
    shot = CameraShot{};
    shot.launchSpeed = c.launch;
    shot.putter = c.putter;
    shot.hardware = c.hardware;
    shot.final = Vector3{0, 30, 0};
    BeginAfterShot();
    EXPECT_EQ(AfterShotCameraRows(), c.cameras) << c.launch;
    CmdAcceptShot();
    Pump();
  }
  CurrentCameraShot() = CameraShot{};
}

// Before its frames a replay waits for the disk to settle, for five seconds at most, whichever camera films it.
TEST_F(AfterShotTest, AReplayWaitsForTheDiskFiveSecondsAtMost) {
  for (const int camera : {0, 1, 3}) {
    ShotPlayed({0, 30, 0}, 1);
    BeginAfterShot();
    const uint32_t before = DiskWaits().count;
    OnReplayCameraChoice(camera);
    EXPECT_EQ(DiskWaits().count, before + 1) << camera;
    EXPECT_EQ(DiskWaits().lastLimit, 5.0f) << camera;
    CmdAcceptShot();
    Pump();
  }
}

// For a replay the other golfers' balls go back on the scene's animation list, at rest where they lie, when they lie
// more than 0.33 from where the replayed shot starts: one down the hole does; one beside the tee (it would stand as
// the replayed ball's twin) and one of a golfer out of play do not, nor does the replayed ball itself.
TEST_F(AfterShotTest, TheOtherGolfersBallsLyingAwayFromTheReplaysStartGoBackOnTheList) {
  TGame* g = MakeGame(kModeStroke, 3);
  TPlayer* shooter = g->players->GetPlayer(0);
  const Vector3 from{0.0f, -100.0f, 0.0f};
  PlaceBallAt(shooter, from);
  const struct {
    int slot;
    Vector3 at;
    bool listed;
  } cases[] = {{1, {5.0f, 60.0f, 0.0f}, true}, {2, {0.2f, -100.0f, 0.1f}, false}, {3, {0.0f, 20.0f, 0.0f}, false}};
  for (const auto& c : cases) {
    TPlayer* p = g->players->GetPlayer(c.slot);
    ASSERT_NE(p, nullptr);
    p->ball.position = c.at;
  }
  RemoveAllAnimations();
  HandBackDistantBalls(shooter, from);
  for (const auto& c : cases) {
    TPlayer* p = g->players->GetPlayer(c.slot);
    EXPECT_EQ(ListedAnimation(&GolferBall(*p)), c.listed) << c.slot;
    if (!c.listed) continue;
    EXPECT_EQ(GolferBall(*p).ball.position.y, c.at.y) << "drawn where it lies";
    EXPECT_EQ(GolferBall(*p).golfer, c.slot) << "in its golfer's colour";
  }
  EXPECT_FALSE(ListedAnimation(&GolferBall(*shooter)));
  RemoveAllAnimations();
}

// A replay chosen from the camera list: what the shot left finished goes from the animation list, what stays starts
// over, and the replay runs unpaused, the pause given back after it.
TEST_F(AfterShotTest, AReplayChoiceClearsFinishedAnimationsResetsTheRestAndRestoresThePause) {
  struct Probe : TGolfAnimation {
    int finished = 0, resets = 0, removed = 0;
    int IsFinished() override { return finished; }
    void Reset() override { ++resets; }
    void OnRemove() override { ++removed; }
  } done, staying;
  done.finished = 1;
  ShotPlayed({0, 30, 0}, 1);
  BeginAfterShot();
  ASSERT_EQ(AddAnimation(2, &done, 0, 0, 0), 0);
  ASSERT_EQ(AddAnimation(2, &staying, 0, 0, 0), 0);
  SetAnimationListMark(1);
  SetAnimationsPaused(true);
  OnReplayCameraChoice(1);
  EXPECT_EQ(done.removed, 1);
  EXPECT_EQ(done.resets, 0);
  EXPECT_EQ(staying.removed, 0);
  EXPECT_EQ(staying.resets, 1);
  EXPECT_EQ(GetAnimationListMark(), 0) << "the skip request is cleared";
  EXPECT_TRUE(AnimationsPaused());
  SetAnimationsPaused(false);
  RemoveAllAnimations();
  CmdAcceptShot();
  Pump();
}

// A replay chosen from the camera list lets the golfer's own animations go from the list and frees them: the replay
// makes its ball and swing afresh.
TEST_F(AfterShotTest, AReplayChoiceReleasesTheGolfersOwnAnimations) {
  TPlayer* p = ShotPlayed({0, 30, 0}, 1);
  SceneProvider* kept = Svc().scene;
  const auto present = PresentSceneAnimations;
  const auto ambientDue = AmbientStepDue;
  const auto ambient = AmbientStep;
  InstallSceneServices();
  BeginAfterShot();
  ASSERT_EQ(AddAnimation(2, &GolferBall(*p), 0, 0, 0), 0);
  ASSERT_EQ(AddAnimation(1, &GolferSwing(*p), 0, 0, 0), 0);
  OnReplayCameraChoice(1);
  for (const TAnimationList::Entry& e : AnimationList().entries) EXPECT_EQ(e.animation, nullptr);
  EXPECT_EQ(p->sceneAttachment, nullptr) << "freed";
  RemoveAllAnimations();
  Svc().scene = kept;
  PresentSceneAnimations = present, AmbientStepDue = ambientDue, AmbientStep = ambient;
  CmdAcceptShot();
  Pump();
}

// The round's idle pass looks at the CD's music once every ten seconds, not on every pass.
TEST_F(AfterShotTest, TheRoundLooksAtTheMusicEveryTenSeconds) {
  struct Music : SoundProvider {
    int refreshed = 0;
    void RefreshMusic() override { ++refreshed; }
  } music;
  SoundProvider* kept = Svc().sound;
  Svc().sound = &music;
  InRoundOnIdle();
  winapi::testing::AdvanceClock(10001);
  InRoundOnIdle();
  const int looked = music.refreshed;
  EXPECT_GE(looked, 1);
  winapi::testing::AdvanceClock(9000);
  InRoundOnIdle();
  InRoundOnIdle();
  EXPECT_EQ(music.refreshed, looked);
  winapi::testing::AdvanceClock(1001);
  InRoundOnIdle();
  EXPECT_EQ(music.refreshed, looked + 1);
  Svc().sound = kept;
}

TEST_F(AfterShotTest, TheGolfLibraryLeavesTheCountToTheChoice) {
  TGame* g = MakeGame(kModeStroke, 1);
  g->roundRunning = 1;
  g->SetCurrentPlayer(0);
  TPlayer* p = g->players->GetPlayer(0);
  PlaceBallAt(p, Vector3{0.0f, -80.0f, 0.0f});
  p->SetClub(9);
  ShotAimPoint = Vector3{0.0f, 40.0f, 0.0f};
  ASSERT_EQ(PlayCurrentShot(0.8f, 0.0f, 0.0f), 1);
  EXPECT_EQ(Strokes(g, 0, 0, 0), 0u);
  EXPECT_TRUE(AfterShotMenuShown());
  EXPECT_EQ(Count(0x71C), 0);
  CmdAcceptShot();
  Pump();
  EXPECT_EQ(Strokes(g, 0, 0, 0), 1u);
  EXPECT_EQ(Count(0x71C), 1);
  EXPECT_EQ(Count(0x712), 1);  // the golf library goes on to the next shot
}

// Once a shot is counted: in a shoot-out the last golfer out on the hole who already has more strokes than every
// other is picked up with the one stroke it needs at least, and the hole's end puts it out at once; a golfer who can
// still draw level plays on, and nothing is settled early in a shoot-off, off this machine's own count (a network
// game) or in a mode without the rule.
TEST_F(AfterShotTest, AShootoutGolferBehindEveryoneIsPickedUpAndPutOutOnceItsShotIsCounted) {
  const struct {
    const char* what;
    uint16_t mode;
    uint32_t strokes[3];  // golfers 0 and 1 holed out; golfer 2 (to play) after its counted shot
    bool networked, shootoff;
    bool pickedUp;
  } cases[] = {
      {"behind everyone", kModeShootout, {4, 3, 4}, false, false, true},
      {"can still draw level", kModeShootout, {4, 5, 4}, false, false, false},
      {"network game", kModeShootout, {4, 3, 4}, true, false, false},
      {"in a shoot-off", kModeShootout, {4, 3, 4}, false, true, false},
      {"stroke play", kModeStroke, {4, 3, 4}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteCurrentGame();
    TGame* g = MakeGame(c.mode, 3);
    g->roundRunning = 1;
    g->state.holeCount = 18;
    for (int s = 0; s < 3; ++s) SetStrokes(g, s, c.strokes[s], s != 2);
    g->networked = c.networked;
    auto* shootout = dynamic_cast<TShootoutGame*>(g);
    if (shootout) shootout->shootoffRunning = c.shootoff;
    g->SetCurrentPlayer(2);
    TPlayer* p = g->players->GetPlayer(2);
    PlaceBallAt(p, Vector3{0.0f, 30.0f, 0.0f});
    EXPECT_EQ(AfterShotCheck(), 0);
    EXPECT_EQ(p->holedOut != 0, c.pickedUp);
    EXPECT_EQ(Strokes(g, 2, 0, 0), c.strokes[2] + (c.pickedUp ? 1 : 0));
    EXPECT_FALSE(p->flags & kGolferOut);
  }
  // Through the golf library: the counted shot's 0x712 settles the hole, and its end puts the golfer out.
  DeleteCurrentGame();
  TGame* g = MakeGame(kModeShootout, 3);
  g->roundRunning = 1;
  g->state.holeCount = 18;
  const uint32_t card[3] = {4, 3, 4};
  for (int s = 0; s < 3; ++s) SetStrokes(g, s, card[s], s != 2);
  g->SetCurrentPlayer(2);
  PlaceBallAt(g->players->GetPlayer(2), Vector3{0.0f, 30.0f, 0.0f});
  PostGolfMessage(kGolfShotFinished);
  Pump();
  EXPECT_TRUE(g->players->GetPlayer(2)->flags & kGolferOut);
  EXPECT_FALSE(g->players->GetPlayer(0)->flags & kGolferOut);
  EXPECT_EQ(Strokes(g, 2, 0, 0), 5u);
}

}  // namespace
}  // namespace rules

#include "roundui/install.h"

namespace rules {
namespace {

// The provider the program installs: a computer golfer's shot ends in the default choice after its pause, a
// person's in the menu, and the choice's message reaches the handler through the golf library.
TEST_F(AfterShotTest, TheInstalledInterfaceEndsEveryShot) {
  InstallRoundInterfaceServices();
  TGame* g = MakeGame(kModeStroke, 2);
  g->roundRunning = 1;
  g->players->SetComputer(1, true);
  for (int slot : {1, 0}) {
    SCOPED_TRACE(slot);
    g->SetCurrentPlayer(slot);
    TPlayer* p = g->players->GetPlayer(slot);
    PlaceBallAt(p, Vector3{0.0f, -80.0f, 0.0f});
    p->SetClub(9);
    ShotAimPoint = Vector3{0.0f, 40.0f, 0.0f};
    Dispatched().clear();
    const uint32_t before = winapi::testing::ClockNow();
    ASSERT_EQ(PlayCurrentShot(0.8f, 0.0f, 0.0f), 1);
    if (slot == 1) {
      EXPECT_FALSE(AfterShotMenuShown());
      EXPECT_GE(winapi::testing::ClockNow() - before, 2000u);  // the computer golfer's pause
    } else {
      EXPECT_TRUE(AfterShotMenuShown());
      EXPECT_EQ(Strokes(g, slot, 0, 0), 0u);
      CmdAcceptShot();
    }
    Pump();
    EXPECT_EQ(Strokes(g, slot, 0, 0), 1u);
    EXPECT_EQ(Count(0x71C), 1);
  }
}

// A network round of two whose golfer 1, a computer golfer, has just teed off onto the green: the program makes its
// choice after the shot on the machine that plays it and on the one that watches it alike, with or without fast play,
// and nothing goes out for it. Each machine counts the stroke, and both give the turn to golfer 0, farther away on the
// fringe.
TEST_F(AfterShotTest, AComputerGolfersShotIsCountedOnEveryMachineOfANetworkRoundAndTheTurnPassesAlike) {
  InstallRoundInterfaceServices();
  const struct {
    const char* what;
    uint32_t here;  // the slot of this machine's golfer
    bool fast;
  } cases[] = {{"the machine that plays it", 1, false}, {"the machine that watches", 0, false},
               {"plays it in fast play", 1, true},     {"watches in fast play", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteCurrentGame();
    TGame* g = MakeGame(kModeStroke, 2);
    g->roundRunning = 1;
    g->SetNetworkGame(1);
    g->localPlayer = c.here;
    g->SetFastPlay(c.fast);
    g->pinPosition = Vector3{0.0f, 50.0f, 0.0f};
    ASSERT_EQ(g->players->SetComputer(1, true), kRecordOk);
    SetStrokes(g, 0, 1, false);
    PlaceBallAt(g->players->GetPlayer(0), Vector3{0.0f, 20.0f, 0.0f});
    g->SetCurrentPlayer(1);
    TPlayer* p = g->players->GetPlayer(1);
    PlaceBallAt(p, Vector3{0.0f, -100.0f, 0.0f});
    p->ballBeforeShot = p->ball;
    p->ball.position = Vector3{0.0f, 45.0f, 0.0f};
    p->ball.lie = 7;
    Dispatched().clear();
    sent.clear();
    BeginAfterShot();
    Pump();
    EXPECT_EQ(Strokes(g, 1, 0, 0), 1u);
    EXPECT_EQ(Count(0x71C), 1);
    EXPECT_EQ(AfterShotStrokePending(), 0);
    for (const Sent& m : sent) EXPECT_TRUE(m.id < 0x71D || m.id > 0x720) << std::hex << m.id;
    ASSERT_TRUE(g->ChooseNextPlayer());
    EXPECT_EQ(g->state.currentPlayer, 0);
  }
}

}  // namespace
}  // namespace rules
