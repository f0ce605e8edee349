// The power meter: positions and power, a swing run by scripted keys on the virtual clock, the Pro swing, and
// the shot a swing becomes (mishits, direction error).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <cmath>

#include "framework/core/preferencevalues.h"
#include "framework/core/services.h"
#include "frontend/calibration.h"
#include "framework/ui/mousepointer.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"
#include "golf/predict.h"
#include "roundui/gameui.h"
#include "roundui/powermeter.h"
#include "roundui/shotclock.h"
#include "roundui_fixture.h"
#include "mmsystem.h"
#include "windows.h"
#include "winapi/testing.h"

namespace {

namespace wt = winapi::testing;

// The view behind the ball looking up the hole (+y): a view's heading points back toward its eye.
constexpr int32_t kViewUpTheHole = 0x8000;

class MeterTest : public roundtest::VirtualClockTest {
 protected:
  void SetUp() override {
    VirtualClockTest::SetUp();
    golfer_.bag = 0x1FFFFF;
    golfer_.currentClub = 0;
    golfer_.ball.position = Vector3{0.0f, 0.0f, 0.0f};
    golfer_.ball.lie = 1;
    ActiveGolferRecord = &golfer_;
    ShotAimPoint = Vector3{0.0f, 200.0f, 0.0f};
    ShotRiskValue = 0;
    GuideSwitch = false;
    Svc().scene->SeedRandom15(7);
    // The Pro swing's figures below are for the default sensitivity, whatever a round built before left.
    MouseSwingSensitivity = 60;
    meter_.computeShot = [this](TPowerMeterUI* m) {
      computed_++;
      ComputeShotFromSwing(m, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
    };
  }
  void TearDown() override {
    ActiveGolferRecord = nullptr;
    GuideSwitch = false;
    VirtualClockTest::TearDown();
  }
  playerInfo_s golfer_;
  TPowerMeterUI meter_;
  int computed_ = 0;
};

// The Pro swing's club icon comes from the shape its icon class asks for: the iron for full shots, the chip icon for
// bump, chip and pitch, the putt icon for putts; no icon without the Pro swing.
TEST_F(MeterTest, TheProSwingsClubIconShapeFollowsTheIconClass) {
  const struct {
    bool pro;
    int iconClass;
    int32_t shape;
  } cases[] = {{true, 5, 27}, {true, 3, 28}, {true, 4, 28}, {true, 6, 28}, {true, 7, 29}, {false, 5, -1}, {false, 7, -1}};
  for (const auto& c : cases) {
    golfer_.wordK = c.pro ? 1 : 0;
    meter_.iconClass = c.iconClass;
    meter_.UpdateClubIcons();
    EXPECT_EQ(meter_.ClubIconShape(), c.shape) << c.pro << " " << c.iconClass;
  }
}

// The swing type is the active golfer's own: a switch of the record holds at once, and the space bar starts only a
// "3 clicks" golfer's swing.
TEST_F(MeterTest, TheSwingTypeIsTheActiveGolfersOwn) {
  meter_.flags |= kHandlerShown | kHandlerEnabled;
  meter_.proSwing = true;  // the stand-alone meter's own setting does not count while a golfer is active
  const struct {
    uint32_t swingType;
    bool pro;
  } cases[] = {{0, false}, {1, true}, {0, false}, {2, true}};
  for (const auto& c : cases) {
    golfer_.wordK = c.swingType;
    EXPECT_EQ(meter_.ProSwing(), c.pro) << c.swingType;
    // A Pro swing golfer's space bar is not taken; a "3 clicks" golfer's starts the swing (which runs to the top).
    const int before = computed_;
    EXPECT_EQ(meter_.OnChar(' '), c.pro ? 0 : 1) << c.swingType;
    EXPECT_EQ(computed_, before + (c.pro ? 0 : 1)) << c.swingType;
  }
  ActiveGolferRecord = nullptr;
  EXPECT_TRUE(meter_.ProSwing());
  ActiveGolferRecord = &golfer_;
}

// An idle Pro swing meter names the shot class; the club icon shows while the swing runs, after the shot was computed,
// out of the idle state, with the pointer on the start button that has the focus, or with the calibration panel open.
TEST_F(MeterTest, TheStartButtonShowsTheClubIconOnlyWhenThePartSaysSo) {
  meter_.Layout(60, 60, 54);
  const struct {
    uint32_t swingType;
    int8_t state;
    bool computed, running, focus, onButton;
    bool icon;
  } cases[] = {
      {1, kMeterIdle, false, false, false, false, false},    {1, kMeterIdle, false, false, true, false, false},
      {1, kMeterIdle, false, false, false, true, false},     {1, kMeterIdle, false, false, true, true, true},
      {1, kMeterIdle, true, false, false, false, true},      {1, kMeterIdle, false, true, false, false, true},
      {1, kMeterBackswing, false, false, false, false, true}, {0, kMeterIdle, true, true, true, true, false},
      {0, kMeterRising, false, true, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.swingType << " " << int(c.state) << c.computed << c.running << c.focus
                                    << c.onButton);
    golfer_.wordK = c.swingType;
    meter_.state = c.state;
    meter_.shotComputed = c.computed;
    meter_.swingRunning = c.running;
    meter_.SetFlags(kHandlerFocus, c.focus ? 1 : 0);
    SetCursorPos(c.onButton ? meter_.buttonX : 0, c.onButton ? meter_.buttonY : 0);
    EXPECT_EQ(meter_.ShowsClubIcon(), c.icon);
  }
  meter_.state = kMeterIdle;
  meter_.shotComputed = meter_.swingRunning = false;
}

TEST_F(MeterTest, PositionsAndPower) {
  const struct {
    float power;
    bool big;
    int32_t pos;
  } cases[] = {{1.0f, false, 32760}, {0.5f, false, 16380}, {0.0f, false, 0}, {1.05f, false, 40950},
               {1.025f, false, 36764}, {1.09f, true, 40950}, {0.333f, false, 10738}};
  for (const auto& c : cases) {
    meter_.bigAllowance = c.big;
    EXPECT_EQ(meter_.PowerToMeterPos(c.power), c.pos) << c.power;
    EXPECT_EQ(meter_.PowerToMeterPos(c.power) % kMeterDegree, 0);
  }
  meter_.bigAllowance = false;
  EXPECT_FLOAT_EQ(meter_.MeterPosToPower(0x8000), 1.0f);
  EXPECT_FLOAT_EQ(meter_.MeterPosToPower(0x4000), 0.5f);
  EXPECT_FLOAT_EQ(meter_.MeterPosToPower(0xA000), 1.05f);
  EXPECT_FLOAT_EQ(meter_.MeterPosToPower(0xC000), 1.05f);
  // 1.2 clamps to 1.05, whose position is cut to 225 whole degrees.
  meter_.SetPower(1.2f);
  EXPECT_EQ(meter_.powerPreset, 40950);
  EXPECT_FLOAT_EQ(meter_.power, 1.0f + 8182.0f / 8192.0f * 0.05f);
  meter_.bigAllowance = true;
  meter_.SetPower(1.2f);
  EXPECT_FLOAT_EQ(meter_.power, 1.0f + 8182.0f / 8192.0f * 0.09f);
  meter_.SetPower(-1.0f);
  EXPECT_EQ(meter_.power, 0.0f);
  meter_.state = kMeterRising;
  meter_.SetPower(0.7f);
  EXPECT_EQ(meter_.power, 0.0f);  // refused during a swing
}

TEST_F(MeterTest, MarksAndPresses) {
  struct Case {
    int8_t state;
    int32_t needle;
    int32_t powerMarkBefore;
    int8_t stateAfter;
    int32_t powerMark, accuracyMark;
  };
  const Case cases[] = {
      {kMeterRising, 0, kMeterNone, kMeterRising, kMeterNone, kMeterNone},          // at or below 0: ignored
      {kMeterRising, 0x4000 + 100, kMeterNone, kMeterStopping, 16380, kMeterNone},  // cut to whole degrees
      {kMeterStopping, 0x5000, kMeterNone, kMeterStopping, 20384, kMeterNone},
      {kMeterReturning, 0x2000, 0x8000, kMeterReturning, 0x8000, kMeterNone},         // above the window
      {kMeterReturning, 100, 0x8000, kMeterFollow, 0x8000, 0},                        // within a degree: perfect
      {kMeterReturning, -400, 0x8000, kMeterFollow, 0x8000, -400},
      {kMeterBackswing, -300, kMeterNone, kMeterBackswing, kMeterNone, kMeterNone},
  };
  for (const Case& c : cases) {
    meter_.state = c.state;
    meter_.needle = c.needle;
    meter_.powerMark = c.powerMarkBefore;
    meter_.accuracyMark = kMeterNone;
    meter_.SwingPress();
    EXPECT_EQ(meter_.state, c.stateAfter) << c.needle;
    EXPECT_EQ(meter_.powerMark, c.powerMark) << c.needle;
    EXPECT_EQ(meter_.accuracyMark, c.accuracyMark) << c.needle;
  }
  // A press past full power speeds the return.
  meter_.state = kMeterRising;
  meter_.needle = 0x8200;
  meter_.returnTarget = 0x313B1;
  meter_.SetPowerMark();
  EXPECT_EQ(meter_.returnTarget, static_cast<uint32_t>(0x313B1 * 0.82f));
}

TEST_F(MeterTest, NeedleMovesOnlyOnWholeDegrees) {
  meter_.needle = 0;
  EXPECT_FALSE(meter_.MoveNeedleUp(181));
  EXPECT_EQ(meter_.needle, 0);
  EXPECT_TRUE(meter_.MoveNeedleUp(182));
  EXPECT_EQ(meter_.needle, 182);
  meter_.needle = 0x9F00;
  EXPECT_TRUE(meter_.MoveNeedleUp(0xB60));
  EXPECT_EQ(meter_.needle, kMeterTop);
  meter_.needle = -0x1900;
  EXPECT_TRUE(meter_.MoveNeedleDown(0xB60));
  EXPECT_EQ(meter_.needle, -kMeterWindow);
}

// The four shot-shape buttons stand over the ring: each needle move that crosses a whole degree, up or down, erases
// and draws every one of them again, after the wedges it painted; a move within the degree touches none.
TEST_F(MeterTest, TheShapeButtonsAreDrawnAgainOverEachNeedleMove) {
  struct Probe : MA_EventHandler {
    Probe() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, 0, 0, 0) {}
    void Erase(int) override { calls.push_back('e'); }
    void Draw(int) override { calls.push_back('d'); }
    std::string calls;
  } probes[4];
  for (int k = 0; k < 4; ++k) meter_.shapeButtons[k] = &probes[k];
  const struct {
    int32_t from;
    bool up;
    int32_t step;
    const char* calls;  // what each button saw
  } cases[] = {{0, true, 181, ""},      {0, true, 182, "ed"},     {182, true, 0xB60, "ed"},
               {1000, false, 50, ""},   {1000, false, 200, "ed"}, {-0x1900, false, 0xB60, "ed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.up << " " << c.step);
    for (Probe& probe : probes) probe.calls.clear();
    meter_.needle = c.from;
    if (c.up) meter_.MoveNeedleUp(c.step);
    else meter_.MoveNeedleDown(c.step);
    for (const Probe& probe : probes) EXPECT_EQ(probe.calls, c.calls);
  }
  for (MA_EventHandler*& b : meter_.shapeButtons) b = nullptr;
}

// A mark keeps its full length (L3 of the interface size) even where the meter's ring is shorter: the power mark at
// full power reaches L3 beyond its inner end, past the ring's outer radius.
TEST_F(MeterTest, AMarkReachesPastTheRingsOuterEdge) {
  const int kept = Facts().sizeSetting;
  Facts().sizeSetting = 3;  // L1 38, L2 13, L3 35
  meter_.Layout(100, 100, 40);
  meter_.powerMark = kMeterFull;
  std::vector<uint16_t> pixels(200 * 200, 0);
  Pixels16 t{pixels.data(), 200, 200, 200};
  meter_.Paint(t);
  int top = 200;
  for (int y = 0; y < 100; ++y)
    for (int x = 95; x < 105; ++x)
      if (pixels[y * 200 + x] == 0xEF40) top = std::min(top, y);
  const float inner = 38.0f - 13.0f * 0.7f + static_cast<float>(meter_.innerRadius);
  EXPECT_GT(inner + 35.0f, static_cast<float>(meter_.outerRadius)) << "the case must reach past the ring";
  EXPECT_NEAR(100 - top, inner + 35.0f, 3.0f);
  Facts().sizeSetting = kept;
  meter_.powerMark = kMeterNone;
}

// The start button takes a press only once the pointer over it has given the meter the focus; the space bar needs
// none.
TEST_F(MeterTest, TheStartButtonStartsASwingOnlyWithTheFocus) {
  meter_.Layout(60, 60, 54);
  std::vector<wt::ScriptedEvent> script;
  for (uint32_t at : {1350u, 1900u}) {
    auto press = wt::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  for (const bool focus : {false, true}) {
    SCOPED_TRACE(focus);
    computed_ = 0;
    meter_.SetFlags(kHandlerFocus, focus ? 1 : 0);
    wt::StartInputScript(script, 1);
    const int taken = meter_.OnMouseDown(static_cast<int16_t>(meter_.buttonX), static_cast<int16_t>(meter_.buttonY), 0);
    wt::StopInputScript();
    EXPECT_EQ(taken, focus ? 1 : 0);
    EXPECT_EQ(computed_, focus ? 1 : 0);
    EXPECT_EQ(meter_.state, kMeterIdle);
  }
  meter_.SetFlags(kHandlerFocus, 0);
}

// Three presses of the space bar at these times after the swing starts (the first press starts it).
struct SwingRun {
  int32_t powerMark, accuracyMark;
  uint32_t ms;
};

SwingRun ScriptedSwing(TPowerMeterUI& meter, uint32_t powerAt, uint32_t accuracyAt) {
  std::vector<wt::ScriptedEvent> script;
  for (uint32_t at : {powerAt, accuracyAt}) {
    auto press = wt::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  wt::StartInputScript(script, 1);
  const uint32_t start = GetTickCount();
  meter.RunSwing(false);
  wt::StopInputScript();
  return {meter.powerMark, meter.accuracyMark, GetTickCount() - start};
}

TEST_F(MeterTest, ScriptedThreeClickSwing) {
  const SwingRun first = ScriptedSwing(meter_, 1350, 1900);
  EXPECT_EQ(computed_, 1);
  EXPECT_EQ(meter_.state, kMeterIdle);
  EXPECT_GT(first.powerMark, 0x6000);
  EXPECT_LT(first.powerMark, kMeterTop);
  EXPECT_EQ(first.powerMark % kMeterDegree, 0);
  EXPECT_NE(first.accuracyMark, kMeterNone);
  // The same script gives the same swing.
  const SwingRun again = ScriptedSwing(meter_, 1350, 1900);
  EXPECT_EQ(again.powerMark, first.powerMark);
  EXPECT_EQ(again.accuracyMark, first.accuracyMark);
  EXPECT_EQ(again.ms, first.ms);
  // A later power press gives more power; no accuracy press leaves the full deflection.
  const SwingRun late = ScriptedSwing(meter_, 1450, 60000);
  EXPECT_GT(late.powerMark, first.powerMark);
  EXPECT_EQ(late.accuracyMark, -kMeterWindow);
  // The set-up values come back after the swing.
  EXPECT_EQ(meter_.power, 1.0f);
}

// While the swing runs the round's controls take no input; once it has ended they do again.
TEST_F(MeterTest, TheRoundsInputIsOffWhileTheSwingRuns) {
  // Seen at every needle move: the shape buttons over the ring are drawn again then.
  struct Watched : MA_EventHandler {
    explicit Watched(const TPowerMeterUI& m) : MA_EventHandler(kHandlerShown, 0, 0, 0, 0), meter(m) {}
    void Draw(int) override {
      if (meter.state != kMeterIdle) during.push_back(GameUIManager().inputEnabled);
    }
    const TPowerMeterUI& meter;
    std::vector<uint32_t> during;
  } watched(meter_);
  meter_.shapeButtons[0] = &watched;
  GameUIManager().inputEnabled = 1;
  ScriptedSwing(meter_, 1350, 1900);
  meter_.shapeButtons[0] = nullptr;
  ASSERT_FALSE(watched.during.empty());
  EXPECT_EQ(std::count(watched.during.begin(), watched.during.end(), 0u), static_cast<long>(watched.during.size()));
  EXPECT_EQ(GameUIManager().inputEnabled, 1u);
  EXPECT_EQ(computed_, 1);
}

// A computer golfer swinging on the meter: its needle stops by itself at the power its planner gives, or at the
// set-up's power when the computer keeps its set-up, and its accuracy is perfect; its club and aim stay.
TEST_F(MeterTest, AComputerGolfersSwingStopsAtItsPlannersPowerUnlessItKeepsItsSetUp) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame* g = CurrentGame();
  ASSERT_EQ(g->players->SetComputer(0, true), kRecordOk);
  TPlayer* p = g->players->GetPlayer(0);
  p->flags |= kGolferTakesPart;
  g->state.currentPlayer = 0;
  p->ball.position = Vector3{0.0f, 0.0f, 0.0f};
  g->pinPosition = Vector3{0.0f, 60.0f, 0.0f};
  const Vector3 aimed{3.0f, 58.0f, 0.0f};
  // What the planner gives, from the seed the swing starts with.
  p->SetClub(13);
  ShotAimPoint = aimed;
  Svc().scene->SeedRandom15(11);
  AimRecord planned;
  ResetAimRecord(&planned);
  planned.stage = 2;
  ComputerGolferPlay(&planned);
  ASSERT_GT(planned.power, 0.05f);
  ASSERT_LT(planned.power, 0.95f);
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeps its set-up" : "asks its planner");
    ComputerChoiceSwitch = keep;
    p->SetClub(13);
    ShotAimPoint = aimed;
    Svc().scene->SeedRandom15(11);
    TPowerMeterUI meter;
    meter.computeShot = meter_.computeShot;
    meter.computer = true;
    const float setUp = planned.power < 0.5f ? 0.8f : 0.3f;
    meter.SetPower(setUp);
    meter.RunSwing(false);
    EXPECT_NEAR(meter.powerMark, meter.PowerToMeterPos(keep ? setUp : planned.power), kMeterDegree);
    EXPECT_EQ(meter.accuracyMark, 0);
    EXPECT_EQ(int(p->currentClub), 13);
    EXPECT_EQ(ShotAimPoint.x, aimed.x);
    EXPECT_EQ(ShotAimPoint.y, aimed.y);
  }
  ComputerChoiceSwitch = false;
  DeleteCurrentGame();
}

// The golfer's shot clock counts down through a practice swing, and the round's input stays off outside the clock's
// own pass; a real swing holds the clock instead.
TEST_F(MeterTest, APracticeSwingLeavesTheShotClockCounting) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame* g = CurrentGame();
  g->shotTimeLimit = 60;
  g->players->GetPlayer(0)->flags |= kGolferTakesPart | kGolferFlag5;
  g->state.currentPlayer = 0;
  // Seen at every needle move: the shape buttons over the ring are drawn again then.
  struct Watched : MA_EventHandler {
    explicit Watched(const TPowerMeterUI& m) : MA_EventHandler(kHandlerShown, 0, 0, 0, 0), meter(m) {}
    void Draw(int) override {
      if (meter.state != kMeterIdle) during.push_back(GameUIManager().inputEnabled);
    }
    const TPowerMeterUI& meter;
    std::vector<uint32_t> during;
  };
  for (const bool practice : {true, false}) {
    TShotClockUI clock;
    clock.Restart();
    TPowerMeterUI meter;
    Watched watched(meter);
    meter.shapeButtons[0] = &watched;
    meter.computeShot = meter_.computeShot;
    GameUIManager().inputEnabled = 1;
    meter.RunSwing(practice);
    ASSERT_FALSE(watched.during.empty());
    EXPECT_EQ(std::count(watched.during.begin(), watched.during.end(), 0u), static_cast<long>(watched.during.size()));
    if (practice) {
      EXPECT_NE(clock.lastTick, 0u) << "the clock had its passes";
      EXPECT_LT(clock.shownSeconds, 60) << "the seconds shown went down during the swing";
    } else {
      EXPECT_EQ(clock.startTick, 0u);
      EXPECT_EQ(clock.shownSeconds, 0xFFFF);
    }
  }
  DeleteCurrentGame();
}

TEST_F(MeterTest, NoPowerPressStopsAtTheTop) {
  const SwingRun run = ScriptedSwing(meter_, 60000, 60000);
  EXPECT_EQ(run.powerMark, kMeterTop);
  EXPECT_EQ(run.accuracyMark, -kMeterWindow);
  EXPECT_LT(run.ms, 10000u);
}

TEST_F(MeterTest, ASwingEndsOnAVirtualClockThatNothingMoves) {
  meter_.RunSwing(false);
  EXPECT_EQ(meter_.state, kMeterIdle);
  EXPECT_EQ(meter_.powerMark, kMeterTop);
  EXPECT_EQ(meter_.accuracyMark, -kMeterWindow);
  EXPECT_EQ(computed_, 1);
}

TEST_F(MeterTest, ProSwingByScriptedPointer) {
  golfer_.wordK = 1;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  auto run = [&](int pull, int push) {
    std::vector<wt::ScriptedEvent> script;
    // Back (down) for 300 ms, then forward (up) fast; every sample is re-centred. The meter reads the pointer about
    // once a frame: `pull` and `push` are the pixels it moved in that time.
    for (uint32_t t = 5; t < 300; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + pull));
    for (uint32_t t = 300; t < 900; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - push));
    wt::StartInputScript(script, 1);
    meter_.RunSwing(false);
    wt::StopInputScript();
    return meter_.powerMark;
  };
  const int32_t soft = run(60, 60);
  EXPECT_EQ(meter_.accuracyMark, 0);
  EXPECT_EQ(meter_.state, kMeterIdle);
  const int32_t hard = run(60, 200);
  EXPECT_GT(hard, soft) << "sensitivity " << MouseSwingSensitivity << " factor " << meter_.sensitivityFactor;
  EXPECT_EQ(run(60, 60), soft);
  EXPECT_EQ(computed_, 3);
}

// A person's mouse reports many small moves: read at every turn of the swing loop none would be more than a pixel
// or two, and the swing would never start. Moves of 2 pixels a millisecond still make a swing.
TEST_F(MeterTest, ProSwingOfSmallPointerMovesStarts) {
  golfer_.wordK = 1;
  std::vector<wt::ScriptedEvent> script;
  // Back 2 pixels a millisecond for 300 ms, then through 5 a millisecond, from wherever the meter put the pointer.
  for (uint32_t t = 1; t < 300; ++t) script.push_back(wt::ScriptPointerBy(t, 0, 2));
  for (uint32_t t = 300; t < 900; ++t) script.push_back(wt::ScriptPointerBy(t, 0, -5));
  wt::StartInputScript(script, 1);
  meter_.RunSwing(false);
  wt::StopInputScript();
  EXPECT_EQ(meter_.state, kMeterIdle);
  EXPECT_GT(meter_.powerMark, 0);
  EXPECT_EQ(computed_, 1);
}

// A hand's stroke arrives as many moves of a pixel or so, and begins a moment after the click. The swing reads the
// pointer about once a frame all through, also after samples that did not start the swing or moved the needle by
// less than a degree: read at every turn of the loop instead, no sample would pass the start's 20 pixels. Each row's
// loop polls the clock at its own pace (more polls a pass, more milliseconds a pass).
TEST_F(MeterTest, AStrokeOfOnePixelMovesSwingsAtEveryLoopPace) {
  golfer_.wordK = 1;
  for (const uint32_t pollStep : {1u, 2u, 5u}) {
    SCOPED_TRACE(pollStep);
    std::vector<wt::ScriptedEvent> script;
    // The hand rests a moment after the click, then goes back a pixel a millisecond for 500 ms and through 3 a
    // millisecond.
    for (uint32_t t = 300; t < 800; ++t) script.push_back(wt::ScriptPointerBy(t, 0, 1));
    for (uint32_t t = 800; t < 1500; ++t) script.push_back(wt::ScriptPointerBy(t, 0, -3));
    // A stroke that never swings is let go of rather than waited for.
    const auto escape = wt::ScriptPress(30000, VK_ESCAPE, 30);
    script.insert(script.end(), escape.begin(), escape.end());
    const int before = computed_;
    wt::StartInputScript(script, pollStep);
    meter_.RunSwing(false);
    wt::StopInputScript();
    EXPECT_EQ(computed_, before + 1) << "the stroke played no shot";
    EXPECT_EQ(meter_.state, kMeterIdle);
    EXPECT_GT(meter_.powerMark, 0);
  }
}

// The Pro swing's sensitivity is the stored preference 8: its factor 3 x (s / 110)^2 + 0.5 scales the stroke, so one
// stroke swings harder the higher the setting.
TEST_F(MeterTest, TheStoredSensitivityScalesTheProSwing) {
  golfer_.wordK = 1;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  int32_t lastMark = -1;
  for (const int32_t stored : {10, 60, 110}) {
    SCOPED_TRACE(stored);
    ASSERT_EQ(Svc().preferences->Set(kPrefSwingSensitivity, stored), 0);
    LoadSwingSensitivity();
    std::vector<wt::ScriptedEvent> script;
    for (uint32_t t = 5; t < 300; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 40));
    for (uint32_t t = 300; t < 3000; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - 40));
    // A stroke too gentle to swing is let go of rather than waited for.
    const auto escape = wt::ScriptPress(3500, VK_ESCAPE, 30);
    script.insert(script.end(), escape.begin(), escape.end());
    const int before = computed_;
    wt::StartInputScript(script, 1);
    meter_.RunSwing(false);
    wt::StopInputScript();
    EXPECT_EQ(computed_, before + 1);
    const float s = static_cast<float>(stored) / 110.0f;
    EXPECT_FLOAT_EQ(meter_.sensitivityFactor, 3.0f * s * s + 0.5f);
    EXPECT_GT(meter_.powerMark, lastMark);
    lastMark = meter_.powerMark;
  }
  Svc().preferences->Set(kPrefSwingSensitivity, 60);
  LoadSwingSensitivity();
}

// The game's own arrow is hidden while a Pro swing reads the mouse (it would stand at the re-centre point), and
// shown again whether the swing was played or abandoned with Escape; a "3 clicks" swing leaves it alone.
TEST_F(MeterTest, TheArrowIsHiddenThroughAProSwing) {
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  const struct {
    uint32_t swingType;
    bool escape;
    bool hiddenInSwing;
  } cases[] = {{1, false, true}, {1, true, true}, {0, false, false}};
  const int32_t shownBefore = Mouse().showCount;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.swingType << " " << c.escape);
    golfer_.wordK = c.swingType;
    Mouse().showCount = 1;
    int shownInSwing = -1;
    std::vector<wt::ScriptedEvent> script;
    for (uint32_t t = 5; t < 300; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
    if (c.escape) {
      const auto escape = wt::ScriptPress(250, VK_ESCAPE, 30);
      script.insert(script.end(), escape.begin(), escape.end());
    } else {
      for (uint32_t t = 300; t < 900; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - 100));
    }
    // The shot is worked out inside the swing, before the pointer comes back.
    meter_.computeShot = [&](TPowerMeterUI*) { shownInSwing = MouseIsShown(); };
    wt::StartInputScript(script, 1);
    meter_.RunSwing(false);
    wt::StopInputScript();
    if (!c.escape) EXPECT_EQ(shownInSwing, c.hiddenInSwing ? 0 : 1);
    EXPECT_EQ(Mouse().showCount, 1);
  }
  Mouse().showCount = shownBefore;
}

// Escape takes the golfer out of a Pro swing whose mouse never moves, and out of one under way: no shot, the meter
// back at its start and ready for the next swing.
TEST_F(MeterTest, EscapeAbandonsAProSwing) {
  golfer_.wordK = 1;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (bool moving : {false, true}) {
    SCOPED_TRACE(moving);
    std::vector<wt::ScriptedEvent> script;
    if (moving)
      for (uint32_t t = 5; t < 200; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
    const auto escape = wt::ScriptPress(250, VK_ESCAPE, 30);
    script.insert(script.end(), escape.begin(), escape.end());
    wt::StartInputScript(script, 1);
    meter_.RunSwing(false);
    wt::StopInputScript();
    EXPECT_EQ(meter_.state, kMeterIdle);
    EXPECT_EQ(meter_.needle, kMeterStart);
    EXPECT_EQ(meter_.powerMark, kMeterNone);
    EXPECT_FALSE(meter_.swingRunning);
    EXPECT_EQ(computed_, 0);
  }
}

// The program told to end from outside (its main thread's queue given a quit) while a swing waits for the mouse:
// the swing is let go of at once, for either swing type, and the quit stays for the main loop to end the program.
TEST_F(MeterTest, AQuitPostedDuringASwingEndsItAndStaysQueued) {
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (const int pro : {1, 0}) {
    SCOPED_TRACE(pro);
    golfer_.wordK = pro;
    std::vector<wt::ScriptedEvent> script;
    // Half a backswing, then nothing; Escape long after, so that a swing that does not see the quit still ends.
    for (uint32_t t = 5; t < 200; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
    const auto escape = wt::ScriptPress(60000, VK_ESCAPE, 30);
    script.insert(script.end(), escape.begin(), escape.end());
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0));
    wt::StartInputScript(script, 1);
    const uint32_t began = timeGetTime();
    meter_.RunSwing(false);
    const uint32_t took = timeGetTime() - began;
    wt::StopInputScript();
    EXPECT_LT(took, 1000u) << "the swing waited for Escape";
    EXPECT_EQ(meter_.state, kMeterIdle);
    EXPECT_EQ(meter_.powerMark, kMeterNone);
    EXPECT_EQ(computed_, 0);
    MSG m{};
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was taken from the queue";
  }
}

// An 8-bit frame of w x h pixels of colour index `index`, hot spot in its middle, with a 32-bit colour table.
std::vector<uint8_t> ArtFrame(int w, int h, uint8_t index, uint32_t colour) {
  const uint32_t clutAt = 16 + static_cast<uint32_t>(w * h);
  std::vector<uint8_t> f(clutAt + 16 + 256 * 4, 0);
  const uint32_t word = 0x7Bu | (clutAt << 8);
  for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(word >> (8 * i));
  f[4] = static_cast<uint8_t>(w), f[6] = static_cast<uint8_t>(h), f[8] = static_cast<uint8_t>(w / 2), f[10] = static_cast<uint8_t>(h / 2);
  for (int i = 0; i < w * h; ++i) f[16 + i] = (i % w) < w / 2 ? index : 255;  // the right half transparent
  uint8_t* clut = &f[clutAt];
  clut[0] = 0x2A;
  clut[5] = 1;  // 256 entries
  clut[6] = 1;
  for (int i = 0; i < 4; ++i) clut[16 + 4 * index + i] = static_cast<uint8_t>(colour >> (8 * i));
  return f;
}

TEST_F(MeterTest, ArtFramesColourTheArc) {
  const std::vector<uint8_t> plain = ArtFrame(120, 120, 7, 0xFF102030), lit = ArtFrame(120, 120, 9, 0xFFF0E0D0);
  meter_.Layout(60, 60, 54);
  meter_.UseArt(plain.data(), lit.data());
  std::vector<uint16_t> pixels(120 * 120, 0);
  Pixels16 t{pixels.data(), 120, 120, 120};
  meter_.Paint(t);
  // Without the body's shape nothing stands on the rising side at rest (the body shows the plain art); the idle
  // band lies to the lower right, where the art is transparent, and leaves it alone.
  EXPECT_EQ(pixels[60 * 120 + 20], 0);
  EXPECT_EQ(pixels[60 * 120 + 100], 0);
  meter_.state = kMeterRising;
  meter_.needle = 0x6000;
  meter_.Paint(t);
  EXPECT_EQ(pixels[60 * 120 + 20], Rgb565(0xF0E0D0));  // behind the rising needle: the highlighted art
  meter_.UseArt(nullptr, nullptr);
}

// Without its shapes the meter draws nothing of its own (body, arc, start button, club icon) in any state; only the
// marks, which are lines, still show.
TEST_F(MeterTest, AMissingShapeDrawsNothing) {
  meter_.Layout(60, 60, 54);
  meter_.UseArt(nullptr, nullptr);
  const struct {
    int8_t state;
    int32_t needle;
    bool swingRunning, proSwing;
  } cases[] = {{kMeterIdle, kMeterStart, false, false},
               {kMeterRising, 0x6000, true, false},
               {kMeterReturning, -0x1000, true, false},
               {kMeterBackswing, -0x800, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.state) << " " << c.needle);
    meter_.state = c.state;
    meter_.needle = c.needle;
    meter_.swingRunning = c.swingRunning;
    golfer_.wordK = c.proSwing ? 1 : 0;
    std::vector<uint16_t> pixels(120 * 120, 0x1234);
    Pixels16 t{pixels.data(), 120, 120, 120};
    meter_.Paint(t);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint16_t{0x1234}), 120 * 120);
  }
  meter_.state = kMeterIdle;
  meter_.needle = kMeterStart;
  meter_.swingRunning = false;
  golfer_.wordK = 0;
  meter_.powerMark = kMeterFull;
  std::vector<uint16_t> pixels(120 * 120, 0x1234);
  Pixels16 t{pixels.data(), 120, 120, 120};
  meter_.Paint(t);
  EXPECT_GT(std::count(pixels.begin(), pixels.end(), uint16_t{0xEF40}), 0) << "the power mark";
  meter_.powerMark = kMeterNone;
}

// A mark is a radial segment of the interface size's length and line width: the power mark at full power (drawn
// as if at 0.7 of it) stands straight above the centre from L1 - 0.7 L2 beyond the needle's inner radius.
TEST_F(MeterTest, TheMarksLengthAndWidthFollowTheInterfaceSize) {
  const struct {
    int size;
    float l1, l2, l3;
    int width;
  } cases[] = {{0, 19, 6, 18, 2}, {1, 26, 13, 22, 2}, {2, 26, 13, 22, 3}, {3, 38, 13, 35, 4}, {4, 38, 13, 35, 4}};
  const int kept = Facts().sizeSetting;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    Facts().sizeSetting = c.size;
    meter_.Layout(100, 100, 90);
    meter_.powerMark = kMeterFull;
    std::vector<uint16_t> pixels(200 * 200, 0);
    Pixels16 t{pixels.data(), 200, 200, 200};
    meter_.Paint(t);
    int top = 200, bottom = -1;
    for (int y = 0; y < 100; ++y)
      for (int x = 90; x < 110; ++x)
        if (pixels[y * 200 + x] == 0xEF40) top = std::min(top, y), bottom = std::max(bottom, y);
    ASSERT_GE(bottom, 0);
    const float inner = c.l1 - c.l2 * 0.7f + static_cast<float>(meter_.innerRadius);
    // The line's ends carry half its width beyond them.
    const float slack = static_cast<float>(c.width / 2) + 1.0f;
    EXPECT_NEAR(100 - bottom, inner, slack);
    EXPECT_NEAR(100 - top, inner + c.l3, slack);
    int across = 0;
    const int mid = (top + bottom) / 2;
    for (int x = 90; x < 110; ++x) across += pixels[mid * 200 + x] == 0xEF40;
    EXPECT_EQ(across, c.width);
  }
  Facts().sizeSetting = kept;
  meter_.powerMark = kMeterNone;
}

TEST_F(MeterTest, ProSwingIconFrames) {
  golfer_.wordK = 1;
  struct Case {
    int iconClass;
    int8_t state;
    int32_t needle;
    int frame;
  };
  const Case cases[] = {{5, kMeterIdle, 0, 1},           {5, kMeterBackswing, -6553, 24}, {5, kMeterBackswing, 0, 1},
                        {5, kMeterRising, -3276, 28},    {4, kMeterRising, 0, 26},         {7, kMeterFollow, 0, 46},
                        {3, kMeterBackswing, -3276, 8}};
  for (const Case& c : cases) {
    meter_.iconClass = c.iconClass;
    meter_.state = c.state;
    meter_.needle = c.needle;
    EXPECT_EQ(meter_.ProSwingIconFrame(), c.frame) << c.iconClass << " " << int(c.state);
  }
}

// ---- the shot ---------------------------------------------------------------------------------------------------

float Heading(const BallState& b) { return std::atan2(b.velocity.x, b.velocity.y); }

TEST_F(MeterTest, PerfectSwingLaunchesAtFullPowerWithTheSetUpCurve) {
  GuideSwitch = true;  // no random aim deviation
  meter_.curve = 10.0f;
  meter_.powerMark = 0x8000;
  meter_.accuracyMark = 0;
  ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
  EXPECT_EQ(meter_.mishit, 0);
  EXPECT_EQ(meter_.finalPower, 1.0f);
  EXPECT_EQ(meter_.finalCurve, 10.0f);
  EXPECT_EQ(meter_.shotFactorA, 1.0f);
  EXPECT_EQ(meter_.shotFactorB, 1.0f);
  EXPECT_NEAR(Heading(golfer_.ball), 0.0f, 1e-5f);
}

TEST_F(MeterTest, DirectionErrorTable) {
  GuideSwitch = true;
  struct Case {
    int club;
    int setting;
    int32_t accuracy;
    float expected;  // heading change in radians
  };
  // The eye 10 yd behind a 200 yd target: D > 50, g = 5 degrees x 80 / D.
  const float D = std::sqrt(210.0f * 210.0f + 4.0f);
  const float g = 0.0872665f * 80.0f / D;
  const float a = 1000.0f / 6553.0f;
  const Case cases[] = {
      {0, 0, 1000, a * 0.5f * g},          // risk 0: x 8/16
      {0, 0, -1000, -a * 0.5f * g},
      {0, 1, 1000, a * 0.5f * 0.8f * 0.85f * g},
      {0, 2, 1000, a * 0.5f * 0.5f * 0.7f * g},
      {20, 0, 1000, a * 1.5f * g},         // the putter: no risk scale, 1.5 times larger
  };
  for (const Case& c : cases) {
    golfer_.currentClub = static_cast<uint8_t>(c.club);
    golfer_.shotType = c.club == 20 ? 7 : 0;
    meter_.distanceSetting = c.setting;
    meter_.curve = 0.0f;
    meter_.powerMark = 0x8000;
    meter_.accuracyMark = 0;
    ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
    const float straight = Heading(golfer_.ball);
    meter_.accuracyMark = c.accuracy;
    ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
    float turned = Heading(golfer_.ball) - straight;
    if (turned > 3.14159f) turned -= 6.2831853f;
    if (turned < -3.14159f) turned += 6.2831853f;
    // The straight launch leaves along angle 0; the turned one on the whole 16-bit step the error reaches, counted
    // up from 0 over the whole turn (a turn to the left lands one step further left).
    const float step = 6.2831853f / 65536.0f;
    EXPECT_NEAR(turned, std::floor(c.expected / step) * step, 3e-5f) << c.club << " " << c.setting << " " << c.accuracy;
  }
}

// The accuracy error turns the launch in the program's 16-bit angles: whatever the error, the ball leaves on a whole
// step of the 65536 a turn (to the fixed-point sine's precision).
TEST_F(MeterTest, TheTurnedLaunchLiesOnAWholeSixteenBitAngle) {
  GuideSwitch = true;
  golfer_.currentClub = 0;
  golfer_.shotType = 0;
  meter_.powerMark = 0x8000;
  for (const int32_t accuracy : {0, 182, 700, 1000, -1000, 2345, -3001, 4500, 6000}) {
    meter_.curve = 0.0f;
    meter_.accuracyMark = accuracy;
    ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
    const double steps = std::atan2(static_cast<double>(golfer_.ball.velocity.x), static_cast<double>(golfer_.ball.velocity.y)) *
                         65536.0 / 6.283185307179586;
    EXPECT_LT(std::fabs(steps - std::round(steps)), 0.25) << accuracy << ": " << steps;
  }
}

// Beyond the putter the ball's spin is set from the view's aim direction, not from the line the accuracy error turned
// the ball onto: the backspin turns about the axis across the view's aim, as large as the launch made it, and the side
// spin stays. The putter's roll is left as the launch made it.
TEST_F(MeterTest, TheSpinFollowsTheViewsAimDirection) {
  GuideSwitch = true;
  const struct {
    int club;
    int32_t heading;  // the main view's
    int32_t accuracy;
  } cases[] = {{0, kViewUpTheHole, 0},          {0, kViewUpTheHole, 3000},          {0, kViewUpTheHole + 0x1000, 0},
               {13, kViewUpTheHole - 0x2000, -2000}, {0, kViewUpTheHole + 0x4000, 1500}, {20, kViewUpTheHole + 0x2000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.club << " " << c.heading << " " << c.accuracy);
    golfer_.currentClub = static_cast<uint8_t>(c.club);
    golfer_.shotType = c.club == 20 ? 7 : 0;
    meter_.curve = 0.0f;
    meter_.powerMark = 0x8000;
    meter_.accuracyMark = c.accuracy;
    // The same swing seen from a view aimed up the hole, where the launch aims too: the launch's own spin.
    ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
    const Vector3 launched = golfer_.ball.spin;
    ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, c.heading);
    const Vector3 s = golfer_.ball.spin;
    if (c.club == 20) {
      EXPECT_NEAR(s.x, launched.x, 1e-3f);
      EXPECT_NEAR(s.y, launched.y, 1e-3f);
      EXPECT_NEAR(s.z, launched.z, 1e-3f);
      continue;
    }
    const Vector3 aim = AimDirectionFromAngle(static_cast<uint16_t>((c.heading + 0x8000) & 0xFFFF));
    const float back = std::hypot(launched.x, launched.y);
    ASSERT_GT(back, 1.0f);
    // Backspin: the axis across the aim (aim x up), as large as before.
    EXPECT_NEAR(s.x, aim.y * back, 1e-2f * back);
    EXPECT_NEAR(s.y, -aim.x * back, 1e-2f * back);
    EXPECT_NEAR(s.z, launched.z, 1e-3f);
  }
}

TEST_F(MeterTest, MishitTable) {
  struct Case {
    int club;
    bool computer;
    int32_t power, accuracy;
    bool alwaysMishit;   // every draw mishits
    bool neverMishit;    // no draw mishits
  };
  const Case cases[] = {
      {0, false, 0x8000, 0, false, true},          // perfect
      {0, false, 0x8000, -0x1400, true, false},    // beyond 27 degrees
      {20, false, 0xA000, -0x1000, false, true},   // a putt never mishits within 27 degrees
      {0, true, 0xA000, -0x1000, false, true},     // nor a computer golfer
      {0, false, 0xA000, -0x1000, false, false},   // overswing and a poor strike: sometimes
  };
  for (const Case& c : cases) {
    golfer_.currentClub = static_cast<uint8_t>(c.club);
    golfer_.shotType = c.club == 20 ? 7 : 0;
    meter_.computer = c.computer;
    int mishits = 0, factorsMoved = 0;
    for (int i = 0; i < 60; ++i) {
      meter_.powerMark = c.power;
      meter_.accuracyMark = c.accuracy;
      ComputeShotFromSwing(&meter_, &golfer_.ball, &golfer_, Vector3{0.0f, -10.0f, 2.0f}, kViewUpTheHole);
      mishits += meter_.mishit;
      if (meter_.shotFactorA != 1.0f || meter_.shotFactorB != 1.0f) ++factorsMoved;
    }
    if (c.alwaysMishit) {
      EXPECT_EQ(mishits, 60) << c.power;
    }
    if (c.neverMishit) {
      EXPECT_EQ(mishits, 0) << c.power;
      EXPECT_EQ(factorsMoved, 0);
    }
    if (!c.alwaysMishit && !c.neverMishit) {
      EXPECT_GT(mishits, 0);
      EXPECT_LT(mishits, 60);
      EXPECT_GT(factorsMoved, 0);
    }
  }
}

}  // namespace
