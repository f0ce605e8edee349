// The animation list and the animations over the hole: list places, the due test, finish and removal, the
// depth-tested erase; frame advance with the rest carried, skip requests, depth values and frame times; the ball's
// sizes, texels and marker; the golfer's impact and its sound; the flag's cloth by the wind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "course/preferences.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "golf/surfaces.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/golferanim.h"
#include "scene/movieanim.h"
#include "scene/shotanim.h"
#include "scene/water.h"
#include "winapi/testing.h"

namespace {

// Counts what the list asks of it; due and finished as the test sets them.
struct Probe : TGolfAnimation {
  int due = 0, finished = 0, updates = 0, erases = 0, removed = 0;
  uint32_t lastNow = 0;
  int IsFrameDue(uint32_t) override { return due; }
  int IsFinished() override { return finished; }
  int Update(int* f, uint32_t now) override {
    ++updates;
    lastNow = now;
    *f = finished;
    return 0;
  }
  int Erase() override { return ++erases, 0; }
  void OnRemove() override { ++removed; }
  void Refresh(int value) override { refreshed = value; }
  int refreshed = -1;
};

// Counts the error boxes the scene raises.
struct CountedErrors : FrontEndProvider {
  std::vector<int> codes, fatal;
  std::string fatalSource;
  void ErrorBox(int code, const char*, int) override { codes.push_back(code); }
  void FatalErrorBox(int code, const char* source, int) override {
    fatal.push_back(code);
    fatalSource = source ? source : "";
  }
};

class AnimationListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    Facts().appActive = 1;
  }
  void TearDown() override {
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    AnimSurfaces() = AnimationSurfaces{};
  }
  static int EntryOf(const TGolfAnimation* a) {
    for (int i = 0; i < TAnimationList::kEntries; ++i)
      if (AnimationList().entries[i].animation == a) return i;
    return -1;
  }
};

// An animation that cannot go on ends the pass at its entry and raises the fatal box, tagged with the list's name.
TEST_F(AnimationListTest, AnUpdateThatFailsEndsThePassAndRaisesTheFatalBox) {
  struct Failing : Probe {
    int Update(int* f, uint32_t now) override {
      Probe::Update(f, now);
      return 4;
    }
  } failing;
  Probe after;
  failing.due = 1;
  CountedErrors errors;
  FrontEndProvider* const saved = Svc().frontEnd;
  Svc().frontEnd = &errors;
  AddAnimation(2, &failing, 0, 0, 0);
  AddAnimation(2, &after, 0, 0, 0);
  EXPECT_EQ(UpdateAnimationList(1000), 4);
  EXPECT_EQ(errors.fatal, std::vector<int>{4});
  EXPECT_EQ(errors.fatalSource, "animlist");
  EXPECT_TRUE(errors.codes.empty());
  EXPECT_EQ(failing.updates, 1);
  EXPECT_EQ(after.updates, 0);
  RemoveAllAnimations();
  Svc().frontEnd = saved;
}

TEST_F(AnimationListTest, PlacesAreFrontGeneralAndBackEntries) {
  Probe fixed[4];
  const struct {
    int place, entry;
  } cases[] = {{0, 0}, {1, 1}, {3, 14}, {4, 15}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(AddAnimation(cases[i].place, &fixed[i], 0, 0, 0), 0);
    EXPECT_EQ(EntryOf(&fixed[i]), cases[i].entry) << cases[i].place;
  }
  // General places fill 2..13 in order; the thirteenth finds the list full.
  Probe general[13];
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(AddAnimation(2, &general[i], 0, 0, 0), 0);
    EXPECT_EQ(EntryOf(&general[i]), 2 + i);
  }
  EXPECT_EQ(AddAnimation(2, &general[12], 0, 0, 0), TAnimationList::kListFull);
  EXPECT_EQ(EntryOf(&general[12]), -1);
  // An animation already listed is not listed twice; a removed one frees its entry for the next.
  EXPECT_EQ(AddAnimation(2, &general[0], 0, 0, 0), 0);
  RemoveAnimation(&general[3]);
  EXPECT_EQ(general[3].removed, 1);
  ASSERT_EQ(AddAnimation(2, &general[12], 0, 0, 1), 0);
  EXPECT_EQ(EntryOf(&general[12]), 5);
  EXPECT_EQ(general[12].held, 1);
  RemoveAllAnimations();
}

// The operations over every listed animation: refresh, scene mode (told to each, the next pass flips no page) and
// the hole change's clearing, which tells each one it goes.
TEST_F(AnimationListTest, RefreshSceneModeAndClearingReachEveryListedAnimation) {
  Probe a, b;
  ASSERT_EQ(AddAnimation(2, &a, 0, 0, 0), 0);
  ASSERT_EQ(AddAnimation(4, &b, 0, 0, 0), 0);
  RefreshAllAnimations(7);
  EXPECT_EQ(a.refreshed, 7);
  EXPECT_EQ(b.refreshed, 7);
  SetAnimationsSceneMode(1);
  EXPECT_EQ(AnimationList().sceneMode, 1);
  EXPECT_EQ(AnimationList().modeJustSwitched, 1);
  EXPECT_EQ(a.sceneMode, 1);
  EXPECT_EQ(b.sceneMode, 1);
  SetAnimationsSceneMode(0);
  EXPECT_EQ(b.sceneMode, 0);
  ClearAnimationList();
  EXPECT_EQ(a.removed, 1);
  EXPECT_EQ(b.removed, 1);
  EXPECT_EQ(EntryOf(&a), -1);
  EXPECT_EQ(EntryOf(&b), -1);
  EXPECT_EQ(AnyAnimationRunning(), 0);
}

TEST_F(AnimationListTest, APassRunsOnlyWhenAFrameIsDueAndDropsWhatFinished) {
  Probe a, b;
  ASSERT_EQ(AddAnimation(2, &a, 1, 1, 0), 0);
  ASSERT_EQ(AddAnimation(2, &b, 0, 0, 0), 0);
  // The first pass always runs; later ones only when something is due.
  EXPECT_EQ(UpdateAnimationList(100), 0);
  EXPECT_EQ(a.updates, 1);
  EXPECT_EQ(a.erases, 1);
  UpdateAnimationList(140);
  EXPECT_EQ(a.updates, 1);
  b.due = 1;
  UpdateAnimationList(180);
  EXPECT_EQ(a.updates, 2);
  EXPECT_EQ(b.updates, 2);
  EXPECT_TRUE(AnyAnimationRunning());
  // A finished animation is erased and dropped by its entry's rules; the other stays however it ends.
  a.finished = 1;
  b.finished = 1;
  b.due = 0;
  a.due = 1;
  UpdateAnimationList(220);  // a finished one is not due
  EXPECT_EQ(a.updates, 2);
  AnimationList().lastUpdateTime = 0;
  UpdateAnimationList(260);
  EXPECT_EQ(a.erases, 4);  // before the pass and when it finished
  EXPECT_EQ(EntryOf(&a), -1);
  EXPECT_EQ(EntryOf(&b), 3);
  EXPECT_FALSE(AnyAnimationRunning());
  RemoveFinishedAnimations(true);
  EXPECT_EQ(EntryOf(&b), -1);
  EXPECT_EQ(b.removed, 1);
  // Nothing runs while the program is in the background or paused.
  Probe c;
  c.due = 1;
  AddAnimation(2, &c, 0, 0, 0);
  Facts().appActive = 0;
  UpdateAnimationList(300);
  Facts().appActive = 1;
  SetAnimationsPaused(true);
  UpdateAnimationList(340);
  SetAnimationsPaused(false);
  EXPECT_EQ(c.updates, 0);
  RemoveAllAnimations();
}

// An animation listed during a pass is drawn in the frame that pass makes, wherever its place lies: one that takes
// the updating animation's own place (the follow movie the swing's), one in a front place the pass has gone by and
// one in a place still ahead are each updated once, and the one that handed its place over is not dropped for it.
TEST_F(AnimationListTest, AnAnimationListedDuringAPassIsUpdatedInThatPassOnce) {
  struct Lister : Probe {
    std::vector<std::pair<int, TGolfAnimation*>> toList;
    int Update(int* f, uint32_t now) override {
      Probe::Update(f, now);
      for (const auto& [place, a] : toList) AddAnimation(place, a, 0, 0, 0);
      toList.clear();
      return 0;
    }
  };
  Lister swing;
  Probe follow, front, ahead;
  swing.finished = 1;
  swing.toList = {{1, &follow}, {0, &front}, {2, &ahead}};
  ASSERT_EQ(AddAnimation(1, &swing, 1, 0, 0), 0);
  EXPECT_EQ(UpdateAnimationList(100), 0);
  EXPECT_EQ(swing.updates, 1);
  EXPECT_EQ(follow.updates, 1);
  EXPECT_EQ(front.updates, 1);
  EXPECT_EQ(ahead.updates, 1);
  EXPECT_EQ(follow.lastNow, 100u);
  // The swing finished with its entry's drop, but the place is the follow movie's now.
  EXPECT_EQ(EntryOf(&follow), 1);
  EXPECT_EQ(EntryOf(&front), 0);
  EXPECT_EQ(EntryOf(&ahead), 2);
  RemoveAllAnimations();
}

// In scene mode the list presents the frames itself: the water's step falling due is a frame to present, with no
// animation due, and the renderer finds the mode in the byte the list publishes.
TEST_F(AnimationListTest, InSceneModeADueWaterStepPresentsAFrame) {
  static int presents = 0;
  static bool waterDue = false;
  presents = 0;
  PresentSceneAnimations = [] { ++presents; };
  AmbientStepDue = [](uint32_t) { return waterDue; };
  Probe still;
  AddAnimation(2, &still, 0, 0, 0);
  SetAnimationsSceneMode(1);
  EXPECT_EQ(SceneModeByte, 1);
  UpdateAnimationList(1000);  // the first pass after the switch presents nothing
  EXPECT_EQ(presents, 0);
  UpdateAnimationList(1033);
  EXPECT_EQ(presents, 0) << "nothing due, nothing presented";
  waterDue = true;
  UpdateAnimationList(1066);
  EXPECT_EQ(presents, 1);
  EXPECT_EQ(still.updates, 2);
  EXPECT_EQ(still.erases, 0) << "scene mode erases nothing";
  SetAnimationsSceneMode(0);
  EXPECT_EQ(SceneModeByte, 0);
  PresentSceneAnimations = nullptr;
  AmbientStepDue = nullptr;
  waterDue = false;
}

// Stepping every animation once runs each Update at the clock given, with no erase and no removal, even of one whose
// entry drops it when finished.
TEST_F(AnimationListTest, StepAllAnimationsUpdatesEachOnceAtTheClockGiven) {
  Probe a, b;
  b.finished = 1;
  AddAnimation(2, &a, 1, 1, 0);
  AddAnimation(4, &b, 1, 1, 0);
  StepAllAnimations(5000);
  for (const Probe* p : {&a, &b}) {
    EXPECT_EQ(p->updates, 1);
    EXPECT_EQ(p->lastNow, 5000u);
    EXPECT_EQ(p->erases, 0);
  }
  EXPECT_EQ(EntryOf(&b), 15);
  // The clock handed to every listed animation is each one's last frame time.
  SetAnimationsClock(1000);
  EXPECT_EQ(a.lastFrameTime, 1000u);
  EXPECT_EQ(b.lastFrameTime, 1000u);
}

TEST_F(AnimationListTest, EraseRestoresTheBackgroundOnlyWhereTheSceneIsNotNearer) {
  std::vector<uint16_t> screen(8 * 4, 0xFFFF), background(8 * 4, 0x1234), depth(8 * 4, 0x9000);
  for (int x = 0; x < 8; ++x) depth[8 + x] = 0x8000;  // row 1: scenery nearer than the sprite
  AnimSurfaces() = AnimationSurfaces{{screen.data(), 8, 4, 8}, {background.data(), 8, 4, 8}, depth.data()};
  RestoreAnimationRect(MARect{2, 0, 6, 3}, 0x8800);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool restored = x >= 2 && x < 6 && y < 3 && y != 1;
      EXPECT_EQ(screen[y * 8 + x], restored ? 0x1234 : 0xFFFF) << x << "," << y;
    }
  // Without a depth test the whole rectangle comes back, clipped to the surfaces.
  RestoreAnimationRect(MARect{-5, -5, 100, 100}, 0);
  for (uint16_t p : screen) EXPECT_EQ(p, 0x1234);
}

// A movie animation with no pictures: its frame counting alone.
struct Counting : TMovieAnimation {
  Counting(int32_t frames, int32_t ms) {
    frameCount = frames;
    frameTime = ms << 16;
  }
};

TEST_F(AnimationListTest, FramesAdvanceByWholeFrameTimesAndCarryTheRest) {
  Counting m(10, 66);
  int finished = 0;
  ASSERT_EQ(m.Update(&finished, 1000), 0);  // the first look starts the clock
  EXPECT_EQ(m.frameCounter, 1);
  EXPECT_EQ(m.IsFrameDue(1065), 0);
  EXPECT_EQ(m.IsFrameDue(1066), 1);
  ASSERT_EQ(m.Update(&finished, 1200), 0);
  EXPECT_EQ(m.frameCounter, 4);             // 200 ms: three frames
  EXPECT_EQ(m.lastFrameTime, 1198u);        // 2 ms carried into the next
  m.Update(&finished, 1264);
  EXPECT_EQ(m.frameCounter, 5);
  EXPECT_EQ(finished, 0);
  // The counter stops at the last frame; a skip request jumps there.
  m.Update(&finished, 5000);
  EXPECT_EQ(m.frameCounter, 10);
  EXPECT_EQ(m.IsFinished(), 1);
  Counting skipped(10, 66);
  AnimationList().skipRequest = 1;
  skipped.Update(&finished, 1000);
  AnimationList().skipRequest = 0;
  EXPECT_EQ(skipped.frameCounter, 10);
  EXPECT_EQ(finished, 1);
}

TEST(MovieAnimation, DepthValuesAndFrameTimes) {
  const struct {
    float depth;
    bool full;
    uint16_t value;
  } depths[] = {{0.0f, true, 0x8000}, {-3.0f, false, 0x8000}, {350.0f, true, 0xFFFE}, {1000.0f, false, 0xFFFE},
                {7.0f, false, 0x028E},  {7.0f, true, 0x828E},  {175.0f, false, 0x4000}};
  for (const auto& c : depths) EXPECT_EQ(MovieDepthValue(c.depth, c.full), c.value) << c.depth << " " << c.full;
  EXPECT_EQ(FrameTimeForRate(15 << 16), 4369067);  // 66.67 ms
  EXPECT_EQ(FrameTimeForRate(0), 0x7FFFFFFF);       // no rate: never due
  // A rate from a file so high that a frame lasts under a millisecond counts as 1 ms (never 0 to divide by).
  EXPECT_EQ(FrameTimeForRate(0x7FFFFFFF), 0x10000);
}

TEST(GolferAnimation, TheImpactFiresOnceAtItsFrameForEitherMovie) {
  for (const int32_t impact : {6, 11}) {  // the full swing's and the putt's
    SCOPED_TRACE(impact);
    TGolferAnimation g;
    g.frameCount = 24;
    g.frameTime = 40 << 16;
    g.impactFrame = impact;
    std::vector<uint32_t> fired;
    g.onImpact = [&](uint32_t now) { fired.push_back(now); };
    int finished = 0;
    for (uint32_t t = 1000; t <= 3000; t += 40) g.Update(&finished, t);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0], 1000u + 40u * static_cast<uint32_t>(impact - 1));
    EXPECT_EQ(g.frameCounter, 24);
  }
  // A quick golfer strikes at its first look.
  TGolferAnimation quick;
  quick.frameCount = 1;
  quick.quickGolfer = 1;
  int fired = 0, finished = 0;
  quick.onImpact = [&](uint32_t) { ++fired; };
  quick.Update(&finished, 10);
  quick.Update(&finished, 50);
  EXPECT_EQ(fired, 1);
}

// Until the club meets the ball each pass puts the shot's play-back back on its first frame (a previous shot's
// play-back must not show through before this one starts); from the impact on it runs untouched.
TEST(GolferAnimation, ThePlayBackStandsOnItsFirstFrameUntilTheImpact) {
  struct Rewinds : RoundInterfaceProvider {
    int count = 0;
    void RewindShotReplay() override { ++count; }
  } round;
  RoundInterfaceProvider* const saved = Svc().round;
  Svc().round = &round;
  TGolferAnimation g;
  g.frameCount = 24;
  g.frameTime = 40 << 16;
  g.impactFrame = 6;
  int finished = 0, atImpact = -1;
  g.onImpact = [&](uint32_t) { atImpact = round.count; };
  uint32_t t = 1000;
  for (; t < 1000 + 40 * 5; t += 40) g.Update(&finished, t);
  EXPECT_EQ(round.count, 5) << "once a pass before the impact";
  for (; t <= 2000; t += 40) g.Update(&finished, t);
  EXPECT_EQ(atImpact, 6) << "the impact's own pass rewinds before the club meets the ball";
  EXPECT_EQ(round.count, 6) << "never after the impact";
  Svc().round = saved;
}

// In the follow view the flag's pass draws the current golfer's finished follow movie again before its cloth; not
// while that movie still plays, nor in any other view.
TEST(FlagAnimation, TheFinishedFollowMovieIsDrawnAgainInTheFollowView) {
  struct Figure : TMovieAnimation {
    int finished = 1, redrawn = 0;
    int IsFinished() override { return finished; }
    void RedrawFrame() override { ++redrawn; }
  };
  const struct {
    bool mainIsFollow, flagInFollow, finished, figure, redrawn;
  } cases[] = {
      {true, true, true, true, true},    {false, true, true, true, false}, {true, false, true, true, false},
      {true, true, false, true, false},  {true, true, true, false, false},
  };
  static Figure* shown = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mainIsFollow << c.flagInFollow << c.finished << c.figure);
    Figure figure;
    figure.finished = c.finished;
    shown = c.figure ? &figure : nullptr;
    TFlagAnimation flag;
    flag.view = c.flagInFollow ? &FollowView : &MainView;
    flag.followFigure = [] { return static_cast<TMovieAnimation*>(shown); };
    CurrentMainView = c.mainIsFollow ? &FollowView : &MainView;
    int finished = 0;
    flag.Update(&finished, 1000);
    EXPECT_EQ(figure.redrawn, c.redrawn ? 1 : 0);
  }
  CurrentMainView = &MainView;
}

// The figure stops on its hold frame while the ball flies on toward the pin, and plays on, its follow movie released
// with it, once the ball stops coming nearer, comes to rest, goes into the water or the player skips.
TEST(GolferAnimation, TheHoldWatchesTheBallUntilItStopsComingNearer) {
  enum End { kPassesThePin, kComesToRest, kInWater, kSkipped };
  for (const End end : {kPassesThePin, kComesToRest, kInWater, kSkipped}) {
    SCOPED_TRACE(end);
    AnimationList() = TAnimationList{};
    TBallAnimation ball;
    ball.playing = 1;
    TGolferAnimation swing, follow;
    swing.frameCount = 24, swing.frameTime = 40 << 16, swing.impactFrame = 14, swing.holdFrame = 23;
    follow.frameCount = 40, follow.holdFrame = 5, follow.held = 1;
    swing.ballAnimation = &ball;
    swing.otherAnimation = &follow;
    swing.watchTarget = Vector3{0.0f, 100.0f, 0.0f};
    int finished = 0;
    uint32_t t = 1000;
    for (int n = 0; n < 30; ++n, t += 40) {
      ball.ball.position = Vector3{0.0f, 2.0f * static_cast<float>(n), 0.0f};
      swing.Update(&finished, t);
      swing.Update(&finished, t);  // a frame looked at twice changes nothing
    }
    EXPECT_EQ(swing.frameCounter, 23);
    EXPECT_EQ(swing.held, 1);
    EXPECT_EQ(swing.IsFrameDue(t), 0);
    EXPECT_EQ(follow.released, 0);
    switch (end) {
      case kPassesThePin: ball.ball.position.y = 150.0f; break;
      case kComesToRest: ball.playing = 0; break;
      case kInWater: ball.ball.Flag(kBallFlagWater) = 1; break;
      case kSkipped: AnimationList().skipRequest = 1; break;
    }
    swing.Update(&finished, t);
    EXPECT_EQ(swing.released, 1);
    EXPECT_EQ(swing.held, 0);
    EXPECT_EQ(swing.holdFrame, 0);
    EXPECT_EQ(follow.released, 1);
    EXPECT_EQ(follow.held, 0);
    for (int n = 0; n < 5; ++n) swing.Update(&finished, t += 40);
    EXPECT_EQ(swing.frameCounter, 24);
  }
  AnimationList() = TAnimationList{};
}

// Once the flight has played out the swing hands over: the follow view becomes the main view, the follow movie takes
// the swing's place in the list and every listed animation moves to the new view. A view that cannot be prepared is
// told through the error box and the golfer's view stays. The special golfer hands over a moment after the impact.
TEST(GolferAnimation, TheFollowMovieTakesOverInTheFollowView) {
  const struct {
    bool special;
    int prepared;
  } cases[] = {{false, 0}, {false, 7}, {true, 0}};
  CountedErrors errors;
  FrontEndProvider* const savedFrontEnd = Svc().frontEnd;
  Svc().frontEnd = &errors;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.special << " " << c.prepared);
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    errors.codes.clear();
    CurrentMainView = &MainView;
    TBallAnimation ball;
    ball.playing = 1;
    ball.view = &MainView;
    Probe bystander;
    bystander.view = &MainView;
    TGolferAnimation swing, follow;
    swing.view = &MainView;
    swing.frameCount = 24, swing.frameTime = 40 << 16, swing.impactFrame = 14, swing.holdFrame = 23;
    swing.randomDelay = 15;
    swing.model17Special = c.special;
    swing.ballAnimation = &ball;
    swing.followAnimation = &follow;
    swing.otherAnimation = &follow;
    swing.followMovieSwitch = true;
    int prepares = 0, shown = 0;
    swing.prepareFollowView = [&](TGolferAnimation& f) {
      ++prepares;
      f.frameCount = 40, f.frameTime = 40 << 16, f.frameCounter = 1;
      return c.prepared;
    };
    swing.onHandedOver = [&](TGolfView* from, TGolfView* to) {
      EXPECT_EQ(from, &MainView);
      EXPECT_EQ(to, &FollowView);
      ++shown;
    };
    AddAnimation(1, &swing, 0, 0, 0);
    AddAnimation(2, &bystander, 0, 0, 0);
    int finished = 0;
    uint32_t t = 1000;
    for (int n = 0; n < 22; ++n, t += 40) swing.Update(&finished, t);
    // Flying: the special golfer has handed over at impact + delay / 3 (frame 19), the others wait for the ball.
    EXPECT_EQ(prepares, c.special ? 1 : 0);
    ball.playing = 0, ball.landed = 1;
    for (int n = 0; n < 3; ++n, t += 40) swing.Update(&finished, t);
    EXPECT_EQ(prepares, 1);
    EXPECT_EQ(swing.handedOver, 1);
    if (c.prepared != 0) {
      EXPECT_EQ(errors.codes, std::vector<int>{c.prepared});
      EXPECT_EQ(CurrentMainView, &MainView);
      EXPECT_EQ(AnimationList().entries[1].animation, &swing);
      EXPECT_EQ(shown, 0);
      RemoveAllAnimations();
      continue;
    }
    EXPECT_TRUE(errors.codes.empty());
    EXPECT_EQ(CurrentMainView, &FollowView);
    EXPECT_EQ(AnimationList().entries[1].animation, &follow);
    EXPECT_EQ(swing.done, 1);
    EXPECT_EQ(follow.view, &FollowView);
    EXPECT_EQ(bystander.view, &FollowView);
    EXPECT_EQ(follow.impactFired, 1);
    EXPECT_EQ(follow.handedOver, 1);
    EXPECT_EQ(shown, 1);
    // The special golfer's follow movie starts where the swing had got to, no earlier than its 30th frame.
    if (c.special) {
      EXPECT_GE(follow.frameCounter, 30);
    }
    RemoveAllAnimations();
  }
  RemoveAllAnimations();
  AnimationList() = TAnimationList{};
  CurrentMainView = &MainView;
  Svc().frontEnd = savedFrontEnd;
}

// A putt stands the figure 1.0 nearer than a full swing, model 17 with the putter 2.0 nearer again; the range's near
// placement replaces all of it with 0.5.
TEST(GolferAnimation, TheFigureIsBroughtForwardByClubModelAndPlacement) {
  const struct {
    bool putter, model17, nearPlacement;
    float by;
  } cases[] = {{false, false, false, 2.5f}, {true, false, false, 3.5f}, {true, true, false, 5.5f},
               {false, true, false, 2.5f},  {true, true, true, 0.5f},   {false, false, true, 0.5f}};
  for (const auto& c : cases) {
    TGolferAnimation g;
    g.putter = c.putter, g.model17 = c.model17, g.nearPlacement = c.nearPlacement;
    EXPECT_FLOAT_EQ(g.DepthBringForward(), c.by) << c.putter << c.model17 << c.nearPlacement;
  }
}

// The golfer's drop-when-done mark is counted: each owner that sets it must clear it again before the figure shows,
// and the count never rests on 0.
TEST(GolferAnimation, TheDropWhenDoneMarkIsCountedByItsOwners) {
  const struct {
    std::vector<int> calls;
    int done, count;
  } cases[] = {{{1}, 1, 1},         {{1, 1, 0}, 1, 1},    {{1, 1, 0, 0}, 0, -1}, {{0}, 0, -1},
               {{0, 1}, 1, 1},      {{1, 0, 1}, 1, 1},    {{0, 0, 1}, 0, -1}};
  for (const auto& c : cases) {
    TGolferAnimation g;
    std::string said;
    for (const int call : c.calls) g.SetRemoveWhenDone(call), said += std::to_string(call);
    EXPECT_EQ(g.done, c.done) << said;
    EXPECT_EQ(g.hideCount, c.count) << said;
  }
}

// In an inset the figure is drawn at half the scale that its size on the screen gives, unless it keeps its size there.
TEST(GolferAnimation, AnInsetHalvesTheFiguresScale) {
  TGolfView full, inset;
  const int32_t all[4] = {0, 0, Facts().screenWidth > 0 ? Facts().screenWidth : 640,
                          Facts().screenHeight > 0 ? Facts().screenHeight : 480};
  const int32_t corner[4] = {10, 10, 266, 202};
  full.SetViewport(all, nullptr, 0, 1);
  inset.SetViewport(corner, nullptr, 0, 1);
  const int32_t savedWidth = Facts().screenWidth;
  Facts().screenWidth = all[2];
  for (TGolfView* v : {&full, &inset}) {
    v->focusPoint = Vector3{0.0f, 0.0f, 0.0f};
    v->SetHeading(ViewHeadingToward(Vector3{0.0f, 0.0f, 0.0f}, Vector3{0.0f, 20.0f, 0.0f}));
  }
  int32_t scales[3] = {};
  int n = 0;
  for (const auto& [v, keep] : {std::pair{&full, 0}, std::pair{&inset, 0}, std::pair{&inset, 1}}) {
    TGolferAnimation g;
    g.view = v;
    g.inPip = keep;
    g.world = Vector3{0.0f, 20.0f, 0.0f};
    g.UpdateScreenPlacement();
    scales[n++] = g.behindEye ? -1 : g.scale;
  }
  Facts().screenWidth = savedWidth;
  ASSERT_GT(scales[2], 0) << "the figure is in front of the inset's eye";
  EXPECT_NEAR(scales[1], scales[2] / 2, 2);
}

// As the shot ends, a ball that came to rest elsewhere than the simulation said is reported in the debug output.
TEST(BallAnimation, ABallEndingAwayFromItsFinalPositionIsReported) {
  for (const float off : {0.0f, 0.5f}) {
    TBallAnimation b;
    b.finalCheck = 1;
    b.finalPosition = Vector3{1.0f, 2.0f, 3.0f};
    b.ball.position = Vector3{1.0f + off, 2.0f, 3.0f};
    b.playing = 1;
    winapi::testing::TakeDebugOutput();
    b.OnRemove();
    const std::string said = winapi::testing::TakeDebugOutput();
    if (off == 0.0f) {
      EXPECT_EQ(said.find("final:"), std::string::npos) << said;
    } else {
      EXPECT_NE(said.find("final: x1.000000 y2.000000 z3.000000   actual: x1.500000 y2.000000 z3.000000"),
                std::string::npos)
          << said;
    }
  }
}

// The check of the ball's end is made for the current golfer's ball, and only when that golfer asks for it: a shot
// of a golfer who does not ask, or another golfer's ball, writes no "final:" line however its ball ends.
TEST(BallAnimation, OnlyTheCurrentGolferWhoAsksHasItsBallsEndChecked) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TGame& game = *CurrentGame();
  TPlayer* first = game.players->GetPlayer(0);
  TPlayer* second = game.players->GetPlayer(1);
  ASSERT_TRUE(first && second);
  game.state.currentPlayer = 0;
  const struct {
    TPlayer* golfer;
    bool asks, checked;
  } cases[] = {{first, false, false}, {first, true, true}, {second, true, false}, {second, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.golfer == first ? "current golfer" : "other golfer")
                                    << (c.asks ? " asking" : ""));
    first->positionCheck = second->positionCheck = 0;
    c.golfer->positionCheck = c.asks ? 1 : 0;
    EXPECT_EQ(ChecksShotEnd(game, *c.golfer), c.checked);
  }
  EXPECT_EQ(TPlayer{}.positionCheck, 0) << "a golfer does not ask unless told to";
  CreateGame(kModeNone);
}

TEST(GolferAnimation, TheImpactSoundFollowsChargeClubLieAndShotType) {
  const struct {
    int club;
    uint32_t shotType;
    int lie;
    bool pine, charge;
    const char* sound;
  } cases[] = {
      {20, 7, 7, false, true, "bighit2"},    // a charge before all
      {20, 7, 2, true, false, "putter"},     // the putter before the lie
      {5, 0, 2, true, false, "ironpine"},    // pine straw before sand
      {3, 5, 8, false, false, "sandwedg"},   // a bunker before the shot type
      {18, 0, 2, false, false, "sandwedg"},
      {3, 6, 3, false, false, "chiprugh"},   // chips: the rough first, then wood or not
      {16, 5, 4, false, false, "chiprugh"},
      {11, 5, 1, false, false, "3woodchp"},
      {0, 6, 1, false, false, "chipfair"},   // the driver is not among the woods
      {16, 5, 6, false, false, "chipfair"},
      {1, 0, 1, false, false, "woodfway"},   // woods by lie
      {6, 0, 7, false, false, "woodfway"},
      {9, 0, 11, false, false, "woodfway"},
      {2, 0, 3, false, false, "woodrgh1"},
      {3, 0, 4, false, false, "woodrgh2"},
      {1, 0, 6, false, false, "mtldrvr"},
      {11, 0, 10, false, false, "mtldrvr"},
      {0, 0, 6, false, false, "ironfway"},   // other clubs: the short grass and the tee
      {12, 0, 1, false, false, "ironfway"},
      {19, 4, 11, false, false, "ironfway"},
      {4, 0, 3, false, false, "ironruff"},
      {15, 0, 10, false, false, "ironruff"},
  };
  for (const auto& c : cases) {
    ImpactSoundShot shot;
    shot.club = c.club, shot.shotType = c.shotType, shot.lie = c.lie, shot.pineStraw = c.pine, shot.onCharge = c.charge;
    const int index = ImpactSoundIndex(shot);
    ASSERT_GE(index, 0);
    ASSERT_LT(index, kImpactSoundCount);
    EXPECT_STREQ(kImpactSounds[index], c.sound) << "club " << c.club << " type " << c.shotType << " lie " << c.lie;
  }
}

// What the sound layer is asked to play, by name, and the volume and pan of those placed in the scene.
struct HeardGameSounds : SoundProvider {
  std::vector<std::string> names;
  std::vector<std::pair<int, int>> placed;
  bool PlayGameSound(const char* sample) override {
    names.emplace_back(sample);
    return true;
  }
  bool PlayGameSoundAt(const char* sample, int volume, int pan) override {
    placed.emplace_back(volume, pan);
    return PlayGameSound(sample);
  }
};

TEST(GolferAnimation, TheImpactPlaysItsSoundOnceAtTheImpactFrameWhileEffectsAreOn) {
  const struct {
    uint8_t settings;
    int sound, charge;
    std::vector<std::string> heard;
  } cases[] = {
      {0x01, 4, 0, {"ironfway"}},
      {0x07, 13, 1, {"bighit2", "zarshot"}},  // the charge's second sound follows
      {0x06, 4, 0, {}},                       // effects off: silent
      {0x01, -1, 0, {}},                      // no sound chosen
  };
  SoundProvider* previous = Svc().sound;
  const uint8_t savedSettings = SoundSettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.settings));
    HeardGameSounds heard;
    Svc().sound = &heard;
    SoundSettings() = c.settings;
    TGolferAnimation g;
    g.frameCount = 24;
    g.frameTime = 40 << 16;
    g.impactFrame = 6;
    g.impactSound = c.sound;
    g.chargeSound = c.charge;
    int finished = 0;
    // Nothing is heard before the club meets the ball; then once.
    for (uint32_t t = 1000; g.frameCounter < 6; t += 40) {
      EXPECT_TRUE(heard.names.empty()) << "frame " << g.frameCounter;
      g.Update(&finished, t);
    }
    EXPECT_EQ(heard.names, c.heard);
    for (uint32_t t = 1200; t <= 3000; t += 40) g.Update(&finished, t);
    EXPECT_EQ(heard.names, c.heard);
  }
  Svc().sound = previous;
  SoundSettings() = savedSettings;
}

// One replay frame's ball: the surface under it, on the ground or not, holed, the object last struck, its second
// event.
BallState FrameBall(int lie, bool grounded, bool holed = false, uint8_t object = 0, uint8_t second = 0) {
  BallState b{};
  b.lie = static_cast<uint8_t>(lie);
  b.Flag(kBallFlagGrounded) = grounded ? 1 : 0;
  b.Flag(kBallFlagHoled) = holed ? 1 : 0;
  b.Flag(kBallFlagObjectHit) = object ? 1 : 0;
  b.Flag(kBallFlagObjectCode) = object;
  b.Flag(kBallFlagSecondEvent) = second;
  return b;
}

// With `courseWater` (a lie, 0xFF none) the loaded course names that lie its own water for the frame.
std::vector<std::string> SoundsOf(BallSoundLatches& latches, const BallState& b, uint32_t random = 0,
                                  uint8_t courseWater = 0xFF) {
  uint8_t& water = CurrentCourseScene().secondWater;
  const uint8_t saved = water;
  water = courseWater == 0xFF ? 0 : static_cast<uint8_t>(courseWater << 4);
  const char* out[kBallSoundsMax] = {};
  const int n = BallEventSounds(latches, b, random, out);
  water = saved;
  return std::vector<std::string>(out, out + n);
}

TEST(BallAnimation, EachEventOfAReplayFrameHasItsSample) {
  const struct {
    BallState ball;
    uint32_t random;
    std::vector<std::string> heard;
    uint8_t extraWater = 0xFF;
  } cases[] = {
      // A bounce (airborne before) by the surface it meets.
      {FrameBall(0, true), 0, {"landfway"}},   {FrameBall(1, true), 0, {"landfway"}},
      {FrameBall(6, true), 0, {"landfway"}},   {FrameBall(13, true), 0, {"landfway"}},
      {FrameBall(15, true), 0, {"landfway"}},  {FrameBall(2, true), 0, {"landtrap"}},
      {FrameBall(8, true), 0, {"landtrap"}},   {FrameBall(3, true), 0, {"hitrough"}},
      {FrameBall(4, true), 0, {"hitrough"}},   {FrameBall(9, true), 0, {"hitrough"}},
      {FrameBall(12, true), 0, {"hitrough"}},  {FrameBall(5, true), 0, {"inwater"}},
      {FrameBall(7, true), 0, {"landgren"}},   {FrameBall(11, true), 0, {"landgren"}},
      {FrameBall(10, true), 0, {"hitpath"}},   {FrameBall(7, false), 0, {}},
      // The cup: one of three by the random number.
      {FrameBall(7, false, true), 0, {"intocup1"}},   {FrameBall(7, false, true), 4, {"intocup2"}},
      {FrameBall(7, false, true), 255, {"intocup1"}}, {FrameBall(7, false, true), 5, {"intocup3"}},
      // Objects by code: trees and bushes (leaves in the air, the bush at the ground), the pin, hard things.
      {FrameBall(1, false, false, 0x1F), 0, {}},          {FrameBall(1, false, false, 0x20), 0, {"hitlevs"}},
      {FrameBall(1, false, false, 0x4F), 0, {"hitlevs"}},
      {FrameBall(1, true, false, 0x30), 0, {"landfway", "hitbush"}},
      {FrameBall(1, false, false, 0x50), 0, {"hitpin"}},  {FrameBall(1, false, false, 0x51), 0, {}},
      {FrameBall(1, false, false, 0x5F), 0, {}},          {FrameBall(1, false, false, 0x60), 0, {"hitsign"}},
      {FrameBall(1, false, false, 0x7E), 0, {"hitsign"}}, {FrameBall(1, false, false, 0x7F), 0, {}},
      // The course's own water splashes; without it that lie is the plain bounce.
      {FrameBall(13, true), 0, {"inwater"}, 13}, {FrameBall(14, true), 0, {"landfway"}, 13},
      // Over the lip of the cup, too fast to drop; an unknown second event is silent.
      {FrameBall(7, true, false, 0, kBallEventSkippedCup), 0, {"landgren", "skipcup"}},
      {FrameBall(7, false, false, 0, kBallEventSkippedCup), 0, {"skipcup"}},
      {FrameBall(7, false, false, 0, 9), 0, {}},
  };
  for (const auto& c : cases) {
    BallSoundLatches latches;
    latches.grounded = 0;  // the ball was in the air
    EXPECT_EQ(SoundsOf(latches, c.ball, c.random, c.extraWater), c.heard)
        << "lie " << int(c.ball.lie) << " grounded " << int(c.ball.Flag(kBallFlagGrounded)) << " object " << std::hex
        << int(c.ball.Flag(kBallFlagObjectCode)) << " random " << std::dec << c.random;
  }
}

TEST(BallAnimation, BouncesSoundOnceEachAndTheCupOnceAShot) {
  BallSoundLatches latches;  // a shot starts on the ground
  const struct {
    BallState ball;
    std::vector<std::string> heard;
  } frames[] = {
      {FrameBall(6, true), {}},                         // still on the tee
      {FrameBall(1, false), {}},                        // in the air
      {FrameBall(1, false, false, 0x21), {"hitlevs"}},  // through a tree
      {FrameBall(1, false, false, 0x21), {}},           // the same object
      {FrameBall(1, true, false, 0x21), {"landfway"}},  // first bounce
      {FrameBall(1, true, false, 0x21), {}},            // rolling on
      {FrameBall(7, false, false, 0x22), {"hitlevs"}},  // another object, airborne again
      {FrameBall(7, true, false, 0x22), {"landgren"}},  // second bounce
      {FrameBall(7, true, true, 0x22), {"intocup1"}},   // holed
      {FrameBall(7, true, true, 0x22), {}},
      {FrameBall(7, false, true, 0x22), {}},            // out of the cup and back: not again
      {FrameBall(7, true, true, 0x22), {"landgren"}},
  };
  int i = 0;
  for (const auto& f : frames) EXPECT_EQ(SoundsOf(latches, f.ball), f.heard) << "frame " << i++;
}

TEST(BallAnimation, TheCarryIsHeardOnceAndTheLipAndTheCupShareOneSound) {
  BallSoundLatches latches;
  latches.carry = 1;  // due
  const struct {
    BallState ball;
    std::vector<std::string> heard;
  } frames[] = {
      {FrameBall(9, true), {"forenear"}},                           // the first frame
      {FrameBall(9, false), {}},
      {FrameBall(7, true, false, 0, kBallEventSkippedCup), {"landgren", "skipcup"}},
      {FrameBall(7, true, false, 0, kBallEventSkippedCup), {}},
      {FrameBall(7, true, true, 0, kBallEventSkippedCup), {}},     // back into the cup: the lip has sounded
  };
  int i = 0;
  for (const auto& f : frames) EXPECT_EQ(SoundsOf(latches, f.ball), f.heard) << "frame " << i++;
  BallSoundLatches notDue;
  EXPECT_EQ(SoundsOf(notDue, FrameBall(9, true)), std::vector<std::string>{});
}

TEST(BallAnimation, TheCarryIsDueForAShotFromOutOfBoundsThatEndsFarFromTheEye) {
  const Vector3 eye{0.0f, 0.0f, 10.0f}, reference{0.0f, 400.0f, 0.0f};
  const struct {
    bool lieFlag;
    Vector3 final;
    bool due;
  } cases[] = {
      {true, {0.0f, 150.0f, 0.0f}, true},    // 150 past a quarter of about 400
      {true, {0.0f, 90.0f, 0.0f}, false},    // within the quarter
      {true, {0.0f, -120.0f, 0.0f}, true},   // far behind the eye counts too
      {false, {0.0f, 300.0f, 0.0f}, false},  // not from out of bounds
  };
  for (const auto& c : cases)
    EXPECT_EQ(CarrySoundDue(c.lieFlag, eye, c.final, reference), c.due) << c.final.y << " " << c.lieFlag;
}

// A 640 x 480 view looking level along its heading, and points placed on the ground plane by its own axes: so far
// ahead of the eye and so far to the picture's right (negative: behind, to the left), at the eye's height.
struct LevelView {
  TGolfView view;
  Vector3 eye, ahead, rightward;
  LevelView() {
    const int32_t rect[4] = {0, 0, 640, 480};
    view.SetViewport(rect, nullptr, 0, 1);
    view.focusPoint = {100.0f, 50.0f, 3.0f};
    view.SetHeading(0);
    eye = view.OffsetToWorld(ViewPoint{});
    ahead = view.OffsetToWorld(ViewPoint{0.0f, 0.0f, 1.0f});
    rightward = view.OffsetToWorld(ViewPoint{1.0f, 0.0f, 0.0f});
  }
  Vector3 Along(float forward, float side) const {
    return Vector3{eye.x + (ahead.x - eye.x) * forward + (rightward.x - eye.x) * side,
                   eye.y + (ahead.y - eye.y) * forward + (rightward.y - eye.y) * side, eye.z};
  }
};

TEST(BallAnimation, ABallsSoundIsFainterFartherAwayAndPannedToItsSide) {
  const LevelView level;
  const TGolfView& view = level.view;
  const auto along = [&](float forward, float side) { return level.Along(forward, side); };
  const struct {
    const char* name;
    float forward, side;
    int volume, pan;  // -1: compared by the checks below
  } cases[] = {
      {"near, in the middle", 10.0f, 0.0f, 127, 64},
      {"at the full-volume distance", 30.0f, 0.0f, 127, 64},
      {"twice as far", 60.0f, 0.0f, 64, 64},
      {"far", 600.0f, 0.0f, 6, 64},
      {"to the right, off the picture", 10.0f, 40.0f, -1, 127},
      {"to the left, off the picture", 10.0f, -40.0f, -1, 1},
      {"behind the eye, on the left", -10.0f, -1.0f, 127, 1},
  };
  for (const auto& c : cases) {
    const BallSoundPlace p = PlaceBallSound(view, along(c.forward, c.side));
    if (c.volume >= 0) {
      EXPECT_EQ(p.volume, c.volume) << c.name;
    }
    EXPECT_EQ(p.pan, c.pan) << c.name;
    EXPECT_GE(p.volume, 0) << c.name;
    EXPECT_LE(p.volume, 127) << c.name;
  }
  // Halfway to the picture's right edge is halfway to the right.
  ScreenPointF edge;
  const Vector3 halfway = along(10.0f, 10.0f * 160.0f / view.projectionScale);
  view.ProjectToScreenFloat(halfway, &edge);
  EXPECT_NEAR(edge.x, 480.0f, 1.0f);
  EXPECT_EQ(PlaceBallSound(view, halfway).pan, 96);
}

// A scripted replay: every `frameMs` the next frame's ball; with `listed` the frames can be asked for one by one.
struct ScriptedReplay : RoundInterfaceProvider {
  std::vector<BallState> frames;
  uint32_t frameMs = 100;
  bool listed = false;
  bool SampleShotReplay(uint32_t elapsed, float* p, uint8_t* event, bool* ended) override {
    const size_t i = std::min<size_t>(elapsed / frameMs, frames.size() - 1);
    Copy(i, p, event);
    *ended = elapsed / frameMs >= frames.size();
    return true;
  }
  bool ShotReplayFrame(int n, uint32_t* time, float* p, uint8_t* event) override {
    if (!listed || n < 0 || static_cast<size_t>(n) >= frames.size()) return false;
    *time = 5000 + static_cast<uint32_t>(n) * frameMs;  // the recording's own clock
    Copy(static_cast<size_t>(n), p, event);
    return true;
  }
  void Copy(size_t i, float* p, uint8_t* event) const {
    p[0] = frames[i].position.x, p[1] = frames[i].position.y, p[2] = frames[i].position.z;
    const BallEventRecord e = BallGetEventRecord(&frames[i]);
    std::copy(e.bytes, e.bytes + kBallEventBytes, event);
  }
};

// Where the ball first meets water the water rings out at its place on the screen; where it first lands on the
// green its pitch mark joins the shot's collision points.
TEST(BallAnimation, ASplashStartsARippleAndAPitchMarkIsAddedToTheCollisions) {
  const LevelView level;
  const Vector3 at = level.Along(20.0f, 2.0f);
  ScreenPointF screen;
  level.view.ProjectToScreenFloat(at, &screen);
  ScriptedReplay round;
  RoundInterfaceProvider* savedRound = Svc().round;
  Svc().round = &round;
  const auto play = [&](int lie) {
    round.frames = {FrameBall(6, true), FrameBall(lie, false), FrameBall(lie, true)};
    for (BallState& f : round.frames) f.position = at;
    round.frames[2].Flag(kBallFlagFirstContact) = 1;  // the landing
    TGolfView view = level.view;
    TBallAnimation ball;
    ball.view = &view;
    int finished = 0;
    ball.StartShot(1000, Vector3{});
    for (uint32_t t = 1000; t < 1300; t += 100) ball.Update(&finished, t);
  };
  Water() = WaterState{};
  CollisionListClear();
  play(kLieWater);
  EXPECT_EQ(Water().rippleSize, 52);
  EXPECT_EQ(Water().rippleX, static_cast<int32_t>(screen.x));
  EXPECT_EQ(Water().rippleY, static_cast<int32_t>(screen.y));
  EXPECT_TRUE(CollisionList().empty());
  Water() = WaterState{};
  play(kLieGreen);
  EXPECT_EQ(Water().rippleSize, 0);
  ASSERT_EQ(CollisionList().size(), 1u);
  EXPECT_EQ(CollisionList()[0].value, 1);
  EXPECT_EQ(CollisionList()[0].at.y, at.y);
  CollisionListClear();
  Svc().round = savedRound;
}

// The pitch mark is made where the ball lands from its flight on the green or the fringe (the first frame with the
// ball on the ground), once, and not by a putt: a ball that lands short and bounces on onto the green leaves none,
// and a landing that a pass sampled past is still found in the recording.
TEST(BallAnimation, APitchMarkIsMadeOnlyWhereTheBallLandsOnTheGreen) {
  const LevelView level;
  ScriptedReplay round;
  round.listed = true;
  RoundInterfaceProvider* savedRound = Svc().round;
  Svc().round = &round;
  // A frame of lie `lie`, on the ground or not, `n` yards along the view; from the landing on the simulation keeps
  // the first-contact flag set.
  const auto frame = [&](int lie, bool grounded, float n, bool landed) {
    BallState b = FrameBall(lie, grounded);
    b.position = level.Along(20.0f + n, 0.0f);
    b.Flag(kBallFlagFirstContact) = landed ? 1 : 0;
    return b;
  };
  const struct {
    const char* name;
    std::vector<BallState> frames;
    std::vector<uint32_t> passes;  // ms into the replay
    bool putt;
    int markAtFrame;  // -1: no mark
  } cases[] = {
      {"lands on the green", {frame(6, true, 0, false), frame(7, false, 1, false), frame(7, true, 2, true),
                              frame(7, true, 3, true)}, {0, 100, 200, 300}, false, 2},
      {"lands on the fringe", {frame(6, true, 0, false), frame(11, false, 1, false), frame(11, true, 2, true)},
       {0, 100, 200}, false, 2},
      {"lands short and bounces onto the green",
       {frame(6, true, 0, false), frame(1, false, 1, false), frame(1, true, 2, true), frame(7, false, 3, true),
        frame(7, true, 4, true)}, {0, 100, 200, 300, 400}, false, -1},
      {"a pass samples past the landing on the green",
       {frame(6, true, 0, false), frame(7, false, 1, false), frame(7, true, 2, true), frame(7, false, 3, true),
        frame(7, false, 4, true)}, {0, 100, 300, 400}, false, 2},
      {"a putt", {frame(7, true, 0, false), frame(7, true, 1, true), frame(7, true, 2, true)}, {0, 100, 200}, true, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    round.frames = c.frames;
    CollisionListClear();
    TGolfView view = level.view;
    TBallAnimation ball;
    ball.view = &view;
    ball.putter = c.putt ? 1 : 0;
    int finished = 0;
    ball.StartShot(1000, c.frames[0].position);
    for (uint32_t t : c.passes) ball.Update(&finished, 1000 + t);
    if (c.markAtFrame < 0) {
      EXPECT_EQ(ball.pitchMarked, 0);
      EXPECT_TRUE(CollisionList().empty());
      continue;
    }
    const Vector3 landing = c.frames[static_cast<size_t>(c.markAtFrame)].position;
    EXPECT_EQ(ball.pitchMarked, 1);
    EXPECT_EQ(ball.pitchMarkAt.y, landing.y);
    ASSERT_EQ(CollisionList().size(), 1u);
    EXPECT_EQ(CollisionList()[0].at.y, landing.y);
  }
  CollisionListClear();
  Svc().round = savedRound;
}

// The hardware picture's splash ring grows as the software ripple does (from 52 by 4 every 33 ms, gone at 256).
TEST(BallAnimation, TheSplashRingGrowsLikeTheRippleAndEnds) {
  const struct {
    uint32_t age;
    int size;
  } cases[] = {{0, 52}, {32, 52}, {33, 56}, {330, 92}, {50 * 33, 252}, {51 * 33, 0}, {100000, 0}};
  for (const auto& c : cases) EXPECT_EQ(SplashRingSize(c.age), c.size) << c.age;
}

// A splash in water rings out in the hardware pictures: pieces of a ring round the splash on the water only, in
// front of the eye, fading as the ring grows; the ring ends when grown out. A ball that never met water rings
// nothing.
TEST(BallAnimation, ASplashRingsOutOverTheWaterInAHardwarePicture) {
  ASSERT_TRUE(InitTerrainGrid(400, 400));
  const LevelView level;
  const Vector3 at = level.Along(20.0f, 0.0f);
  const auto fill = [](uint8_t surface) {
    for (size_t n = 0; n < CurrentTerrain().cellCount(); ++n) TerrainCell(n)[2] = surface;
  };
  std::vector<SceneTriangle> ring;
  fill(0x10);
  BuildSplashRing(level.view, at, 100, &ring);
  EXPECT_TRUE(ring.empty()) << "no ring on dry ground";
  fill(0x50);
  BuildSplashRing(level.view, at, 100, &ring);
  ASSERT_EQ(ring.size(), 64u) << "32 pieces of two triangles";
  for (const SceneTriangle& t : ring) {
    EXPECT_GT(t.depth, 0.0f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_GT(t.x[k], 0.0f);
      EXPECT_LT(t.x[k], 640.0f);
    }
  }
  const auto brightest = [](const std::vector<SceneTriangle>& r) {
    uint32_t a = 0;
    for (const SceneTriangle& t : r)
      for (uint32_t c : t.colour) a = std::max(a, c >> 24);
    return a;
  };
  std::vector<SceneTriangle> later;
  BuildSplashRing(level.view, at, 240, &later);
  ASSERT_EQ(later.size(), 64u);
  EXPECT_LT(brightest(later), brightest(ring)) << "it fades as it grows";
  std::vector<SceneTriangle> behind;
  BuildSplashRing(level.view, level.Along(-20.0f, 0.0f), 100, &behind);
  EXPECT_TRUE(behind.empty()) << "behind the eye";

  // The ball's splash starts the ring; each hardware picture takes its pieces until it has grown out.
  ScriptedReplay round;
  RoundInterfaceProvider* savedRound = Svc().round;
  Svc().round = &round;
  Water() = WaterState{};
  CurrentSplashRing() = SplashRing{};
  for (const int lie : {kLieFairway, kLieWater}) {
    SCOPED_TRACE(lie);
    round.frames = {FrameBall(6, true), FrameBall(lie, false), FrameBall(lie, true)};
    for (BallState& f : round.frames) f.position = at;
    TGolfView view = level.view;
    TBallAnimation ball;
    ball.view = &view;
    int finished = 0;
    ball.StartShot(1000, Vector3{});
    for (uint32_t t = 1000; t < 1300; t += 100) ball.Update(&finished, t);
    TakeQueuedSceneTriangles();
    const uint32_t tick = CurrentSplashRing().tick;
    QueueSplashRing(view, tick + 100);
    EXPECT_EQ(TakeQueuedSceneTriangles().size(), lie == kLieWater ? 64u : 0u);
    if (lie != kLieWater) continue;
    EXPECT_EQ(CurrentSplashRing().at.y, at.y);
    QueueSplashRing(view, tick + 51 * 33);
    EXPECT_TRUE(TakeQueuedSceneTriangles().empty());
    EXPECT_EQ(CurrentSplashRing().tick, 0u) << "grown out";
  }
  Svc().round = savedRound;
  Water() = WaterState{};
  FreeHoleTerrain();
}

TEST(BallAnimation, TheReplayPlaysTheBallsSoundsWhileEffectsAreOnAndNotSkipped) {
  const struct {
    uint8_t settings;
    int skip;
    std::vector<std::string> heard;
  } cases[] = {
      {0x01, 0, {"hitlevs", "landtrap", "landtrap", "hitlevs", "hitrough"}},  // two shots: latches cleared
      {0x06, 0, {}},                                                          // effects off
      {0x01, 1, {}},                                                          // skipped to the end
  };
  // The first shot: off the tee through a tree into sand, a bounce and down again; the second through the same
  // tree into the rough.
  const std::vector<BallState> first = {FrameBall(6, true), FrameBall(1, false, false, 0x25),
                                        FrameBall(2, true, false, 0x25), FrameBall(2, false, false, 0x25),
                                        FrameBall(2, true, false, 0x25)};
  const std::vector<BallState> second = {FrameBall(3, true), FrameBall(3, false, false, 0x25),
                                         FrameBall(3, true, false, 0x25)};
  ScriptedReplay round;
  RoundInterfaceProvider* savedRound = Svc().round;
  SoundProvider* savedSound = Svc().sound;
  const uint8_t savedSettings = SoundSettings();
  Svc().round = &round;
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.settings) * 10 + c.skip);
    HeardGameSounds heard;
    Svc().sound = &heard;
    SoundSettings() = c.settings;
    AnimationList().skipRequest = c.skip;
    TBallAnimation ball;
    int finished = 0;
    round.frames = first;
    ball.StartShot(1000, Vector3{});
    for (uint32_t t = 1000; t < 1500; t += 100) ball.Update(&finished, t);
    round.frames = second;
    ball.StartShot(2000, Vector3{});
    for (uint32_t t = 2000; t < 2300; t += 100) ball.Update(&finished, t);
    EXPECT_EQ(heard.names, c.heard);
  }
  AnimationList().skipRequest = 0;
  Svc().round = savedRound;
  Svc().sound = savedSound;
  SoundSettings() = savedSettings;
}

// A scripted replay and an ear on the sound layer, installed for one test with game sounds on.
struct ReplayListening {
  ScriptedReplay round;
  HeardGameSounds heard;
  RoundInterfaceProvider* const savedRound = Svc().round;
  SoundProvider* const savedSound = Svc().sound;
  const uint8_t savedSettings = SoundSettings();
  ReplayListening() {
    Svc().round = &round;
    Svc().sound = &heard;
    SoundSettings() = 0x01;
  }
  ~ReplayListening() {
    Svc().round = savedRound;
    Svc().sound = savedSound;
    SoundSettings() = savedSettings;
  }
};

// The recording is sampled once a drawn frame (40 ms) but holds a frame each 10 ms: a bounce that touches the
// ground for one recorded frame between two drawn ones sounds all the same, once.
TEST(BallAnimation, EveryRecordedFrameBetweenTwoDrawnOnesIsSounded) {
  ReplayListening replay;
  ScriptedReplay& round = replay.round;
  round.frameMs = 10;
  round.listed = true;
  for (int i = 0; i < 20; ++i) round.frames.push_back(FrameBall(1, i == 0 || i == 5 || i == 13));
  TBallAnimation ball;
  int finished = 0;
  ball.StartShot(1000, Vector3{});
  for (uint32_t t = 1000; t <= 1240; t += 40) ball.Update(&finished, t);
  // Drawn at 0, 40, 80, 120, 160 ms: none of them samples frame 5 or 13 on the ground.
  EXPECT_EQ(replay.heard.names, (std::vector<std::string>{"landfway", "landfway"}));
}

TEST(BallAnimation, AFarBallIsHeardOnlyAtItsFirstBounce) {
  LevelView level;
  const auto frame = [&](float distance, BallState b, int contacts) {
    b.position = level.Along(distance, 0.0f);
    b.Flag(kBallFlagStepCount) = static_cast<uint8_t>(contacts);
    return b;
  };
  ReplayListening replay;
  replay.round.frames = {
      frame(600.0f, FrameBall(1, false), 0),             frame(600.0f, FrameBall(1, false, false, 0x21), 0),
      frame(600.0f, FrameBall(1, true, false, 0x21), 1), frame(600.0f, FrameBall(1, false, false, 0x21), 1),
      frame(600.0f, FrameBall(1, true, false, 0x21), 2), frame(20.0f, FrameBall(1, false, false, 0x22), 2)};
  const HeardGameSounds& heard = replay.heard;
  TBallAnimation ball;
  ball.view = &level.view;
  int finished = 0;
  ball.StartShot(1000, Vector3{});
  for (uint32_t t = 1000; t < 1700; t += 100) ball.Update(&finished, t);
  // The tree 600 yards off and the second bounce are too faint; the first bounce is heard; the near tree at full.
  EXPECT_EQ(heard.names, (std::vector<std::string>{"landfway", "hitlevs"}));
  ASSERT_EQ(heard.placed.size(), 2u);
  EXPECT_EQ(heard.placed[0], std::make_pair(6, 64));
  EXPECT_EQ(heard.placed[1], std::make_pair(127, 64));
}

TEST(FlagAnimation, TheClothFollowsTheWindAcrossTheView) {
  const struct {
    uint16_t wind;
    int32_t heading;
    int windClass, direction;
  } cases[] = {{0x0000, 0, 1, 1}, {0x0FFF, 0, 1, 1},      {0x1000, 0, 1, 5}, {0x3000, 0, 2, 2}, {0x5000, 0, 1, 5},
               {0x7000, 0, 1, 3}, {0x9000, 0, 1, 6},      {0xB000, 0, 1, 4}, {0xD000, 0, 1, 6}, {0xF000, 0, 1, 1},
               {0x4000, 0, 0, 0}, {0x4000, 0x4000, 1, 1}, {0x0000, 0x4000, 1, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(FlagDirectionForWind(c.wind, c.heading, c.windClass), c.direction) << std::hex << c.wind << " " << c.heading;
  EXPECT_EQ(FlagFrameRate(0), 0x20000);
  EXPECT_EQ(FlagFrameRate(1), 0xA0000);
  EXPECT_EQ(FlagFrameRate(2), 0xC0000);
}

TEST(BallAnimation, SpriteNumbersTexelsAndRectangles) {
  const struct {
    float size;
    int sprite;
  } sizes[] = {{0.0f, 1}, {0.4f, 1}, {1.5f, 2}, {7.49f, 7}, {15.6f, 16}, {40.0f, 16}};
  for (const auto& c : sizes) EXPECT_EQ(BallSpriteNumber(c.size), c.sprite) << c.size;
  // The texel rows grow with the size; the rough's are their own; sizes outside 1..16 take the end rows.
  EXPECT_EQ(BallTexels(1.0f, false).c0, 34);
  EXPECT_EQ(BallTexels(16.0f, false).c1, 15);
  EXPECT_EQ(BallTexels(16.0f, false).dx, 8);
  EXPECT_EQ(BallTexels(0.0f, false).c0, BallTexels(1.0f, false).c0);
  EXPECT_EQ(BallTexels(99.0f, true).c0, BallTexels(16.0f, true).c0);
  EXPECT_NE(BallTexels(5.0f, true).c0, BallTexels(5.0f, false).c0);
  const MARect ball = BallSpriteRect(100.0f, 50.0f, 4.0f);
  EXPECT_EQ(ball.left, 96);
  EXPECT_EQ(ball.bottom, 54);
  const MARect shadow = ShadowSpriteRect(100.0f, 50.0f, 4.0f, true);
  EXPECT_EQ(shadow.left, 98);
  EXPECT_EQ(shadow.right, 103);
  EXPECT_EQ(ShadowSpriteRect(100.0f, 50.0f, 4.0f, false).right, 102);
}

TEST(BallAnimation, TheHardwareBallIsPlacedByItsTexelRow) {
  const struct {
    float size;
    bool rough;
    MARect rect, texels;
  } cases[] = {
      {16.0f, false, {92, 42, 108, 58}, {0, 0, 16, 16}},    // centred by its offset
      {5.0f, true, {96, 47, 103, 52}, {42, 59, 49, 64}},    // the rough row: its own size and offset
      {0.3f, false, {99, 49, 101, 51}, {34, 14, 36, 16}},   // below one pixel counts as one
      {30.0f, false, {92, 42, 108, 58}, {0, 0, 16, 16}},    // above sixteen as sixteen
  };
  for (const auto& c : cases) {
    MARect texels{};
    const MARect r = HardwareBallRect(100.0f, 50.0f, c.size, c.rough, &texels);
    const int got[8] = {r.left, r.top, r.right, r.bottom, texels.left, texels.top, texels.right, texels.bottom};
    const int want[8] = {c.rect.left,   c.rect.top,   c.rect.right,   c.rect.bottom,
                         c.texels.left, c.texels.top, c.texels.right, c.texels.bottom};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(got[k], want[k]) << c.size << (c.rough ? " rough" : "") << " field " << k;
  }
}

TEST(BallAnimation, TheStreakTrailsTheBallAcrossItsScreenDirection) {
  const int32_t rect[4] = {0, 0, 640, 480};
  TGolfView view;
  view.SetViewport(rect, nullptr, 0, 1);
  view.focusPoint = {100.0f, 50.0f, 3.0f};
  view.SetHeading(0);
  const Vector3 ball{100.0f, 50.0f, 4.0f};
  // A point well behind the eye, whichever way the view looks.
  Vector3 behind{};
  for (const Vector3& d : {Vector3{0, 60, 0}, Vector3{0, -60, 0}, Vector3{60, 0, 0}, Vector3{-60, 0, 0}}) {
    ScreenPointF f;
    view.ProjectToScreenFloat(Vector3{ball.x + d.x, ball.y + d.y, ball.z}, &f);
    if (f.Z < 0.0f) behind = Vector3{ball.x + d.x, ball.y + d.y, ball.z};
  }
  ASSERT_NE(behind.x + behind.y, 0.0f);
  const struct {
    const char* name;
    Vector3 ball, earlier;
    float size;
    bool longTail, built;
  } cases[] = {
      {"moving", ball, {ball.x + 0.3f, ball.y, ball.z - 0.2f}, 6.0f, false, true},
      {"long tail, small ball", ball, {ball.x - 0.2f, ball.y, ball.z - 0.3f}, 0.5f, true, true},
      {"not moved", ball, ball, 6.0f, false, false},
      {"ball behind the eye", behind, ball, 6.0f, false, false},
      {"tail from behind the eye", ball, behind, 6.0f, false, true},
  };
  for (const auto& c : cases) {
    const BallStreak k = BuildBallStreak(view, c.ball, c.earlier, c.size, c.longTail);
    EXPECT_EQ(k.built, c.built) << c.name;
    if (!k.built || !c.built) continue;
    const float w = std::max(c.size * 0.5f, 1.0f);
    EXPECT_NEAR(std::hypot(k.a.x - k.s.x, k.a.y - k.s.y), w, 0.01f) << c.name;
    EXPECT_NEAR(std::hypot(k.b.x - k.s.x, k.b.y - k.s.y), w, 0.01f) << c.name;
    // A and B lie across the tail, on either side of the ball.
    EXPECT_NEAR((k.a.x - k.s.x) * (k.s.x - k.p.x) + (k.a.y - k.s.y) * (k.s.y - k.p.y), 0.0f, 0.01f) << c.name;
    EXPECT_NEAR(k.a.x + k.b.x, 2.0f * k.s.x, 0.01f) << c.name;
    EXPECT_GT(k.p.Z, 0.0f) << c.name;
    EXPECT_EQ(k.tailColour, 0x00808080u);
    EXPECT_EQ(k.headColour, c.longTail ? 0xC0FFFFFFu : 0x80FFFFFFu) << c.name;
    EXPECT_EQ(k.sideColour, c.longTail ? 0x10FFFFFFu : 0x20FFFFFFu) << c.name;
  }
}

TEST(BallAnimation, TheStreakIsWantedOnlyForAFullSwingFlyingClear) {
  StreakShot full;
  full.backEnd = 1, full.shotType = 0, full.meter = true, full.power = 1.05f, full.curve = 0.0f;
  const auto flying = [] {
    BallState b;
    b.Flag(kBallFlagGrounded) = 0;
    b.Flag(kBallFlagMoving) = 1;
    return b;
  };
  const struct {
    const char* name;
    StreakShot shot;
    int flag;  // a ball flag set on the flying ball (0: none)
    bool wanted;
  } cases[] = {
      {"flying clear", full, 0, true},
      {"back end 4", {4, 0, true, 1.05f, 0.0f}, 0, false},
      {"shot type 4", {1, 4, true, 1.05f, 0.0f}, 0, false},
      {"no meter", {1, 0, false, 1.05f, 0.0f}, 0, false},
      {"full power only", {1, 0, true, 1.0f, 0.0f}, 0, false},
      {"curved", {1, 0, true, 1.05f, 0.1f}, 0, false},
      {"on the ground", full, kBallFlagGrounded, false},
      {"has met the ground", full, kBallFlagFirstContact, false},
      {"struck a tree", full, kBallFlagObjectHit, false},
  };
  for (const auto& c : cases) {
    BallState b = flying();
    if (c.flag) b.Flag(c.flag) = 1;
    EXPECT_EQ(StreakWanted(c.shot, b), c.wanted) << c.name;
  }
  BallState still = flying();
  still.Flag(kBallFlagMoving) = 0;
  EXPECT_FALSE(StreakWanted(full, still));
}

TEST(BallAnimation, TheMarkerIsClippedToTheView) {
  const MARect view{0, 0, 640, 480};
  const struct {
    float x, y, size;
    MARect r;
  } cases[] = {
      {320.0f, 240.0f, 8.0f, {317, 239, 323, 241}},  // wholly inside
      {1.0f, 240.0f, 8.0f, {0, 239, 4, 241}},        // its left edge moves onto the view
      {638.0f, 479.0f, 8.0f, {635, 478, 639, 479}},  // right and bottom onto the last column and row
      {-20.0f, 240.0f, 8.0f, {-1, -1, -1, -1}},      // wholly outside
      {320.0f, 500.0f, 8.0f, {-1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    const MARect r = MarkerRect(c.x, c.y, c.size, view);
    EXPECT_EQ(r.left, c.r.left) << c.x << "," << c.y;
    EXPECT_EQ(r.top, c.r.top) << c.x << "," << c.y;
    EXPECT_EQ(r.right, c.r.right) << c.x << "," << c.y;
    EXPECT_EQ(r.bottom, c.r.bottom) << c.x << "," << c.y;
  }
  EXPECT_NE(MarkerColour(0), MarkerColour(1));
  EXPECT_EQ(MarkerColour(3), 0xFFFF);
  EXPECT_EQ(MarkerColour(9), MarkerColour(3));
}

}  // namespace

// Ball and shadow drawn into a further buffer go there only (the screen keeps its picture) and are remembered for
// the erase like any drawing; a ball without a view draws nothing.
TEST(BallAnimation, BallAndShadowGoIntoTheBufferAsked) {
  const LevelView level;
  TGolfView view = level.view;
  std::vector<uint16_t> screen(640 * 480, 0), further(640 * 480, 0);
  const AnimationSurfaces saved = AnimSurfaces();
  AnimSurfaces() = AnimationSurfaces{};
  AnimSurfaces().screen = Image16{screen.data(), 640, 480, 640};
  TBallAnimation ball;
  ball.ball.position = level.Along(20.0f, 0.0f);
  ball.ball.lie = kLieGreen;  // the marker: no sprite files needed
  ball.DrawBallAndShadow(nullptr);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 640 * 480) << "no view, nothing drawn";
  ball.view = &view;
  const Image16 target{further.data(), 640, 480, 640};
  ball.DrawBallAndShadow(&target);
  EXPECT_EQ(std::count(screen.begin(), screen.end(), 0), 640 * 480);
  EXPECT_GT(640 * 480 - std::count(further.begin(), further.end(), 0), 0);
  EXPECT_EQ(ball.sprites[TBallAnimation::kMarker].saved, 1);
  ball.DrawBallAndShadow();
  EXPECT_GT(640 * 480 - std::count(screen.begin(), screen.end(), 0), 0) << "by default the screen";
  AnimSurfaces() = saved;
}

namespace {

// An animation that stands at a place of its own and moves two pixels right each frame, restoring where it stood.
struct Mover : TGolfAnimation {
  int32_t x = 0;
  int IsFrameDue(uint32_t) override { return 1; }
  int Update(int* f, uint32_t) override {
    *f = 0;
    x += 2;
    screenRect = MARect{x, 10, x + 8, 18};
    drawn = 1;
    return 0;
  }
  int Erase() override {
    if (drawn) RestoreAnimationRect(screenRect, 0);
    drawn = 0;
    return 0;
  }
};

std::vector<MARect> gToldAreas;

}  // namespace

// A software pass tells, once every animation stands in its new place, of each area it painted: where an animation
// was erased and drawn again as one area, the water's step as its own; a pass in scene mode, and a pass with nothing
// due, tell of nothing.
TEST_F(AnimationListTest, ASoftwarePassTellsOfEveryAreaItPaintedOnceAllAreDrawn) {
  std::vector<uint16_t> screen(64 * 32, 1), clean(64 * 32, 2);
  AnimSurfaces().screen = Image16{screen.data(), 64, 32, 64};
  AnimSurfaces().background = Image16{clean.data(), 64, 32, 64};
  static Mover* watched = nullptr;
  static int drawnWhenTold = 0;
  gToldAreas.clear();
  AnimationAreaRepainted = [](const MARect& area) {
    gToldAreas.push_back(area);
    drawnWhenTold = watched ? watched->x : -1;
  };
  AmbientStep = [](uint32_t) { NoteRepaintedArea(MARect{40, 20, 60, 30}); };
  Mover a;
  a.x = 0;
  watched = &a;
  AddAnimation(2, &a, 0, 0, 0);
  UpdateAnimationList(1000);
  ASSERT_EQ(gToldAreas.size(), 2u);
  EXPECT_EQ(gToldAreas[0].left, 40);  // the water's step, noted first
  EXPECT_EQ(gToldAreas[0].bottom, 30);
  EXPECT_EQ(gToldAreas[1].left, 2);
  EXPECT_EQ(gToldAreas[1].right, 10);
  EXPECT_EQ(drawnWhenTold, 2) << "told after the animation moved";
  gToldAreas.clear();
  UpdateAnimationList(1040);
  // Erased at 2..10 and drawn at 4..12: one area, beside the water's.
  ASSERT_EQ(gToldAreas.size(), 2u);
  const MARect moved = gToldAreas[0].left == 40 ? gToldAreas[1] : gToldAreas[0];
  EXPECT_EQ(moved.left, 2);
  EXPECT_EQ(moved.right, 12);
  EXPECT_EQ(moved.top, 10);
  EXPECT_EQ(moved.bottom, 18);
  // Outside a pass an area noted or restored is told to nobody.
  gToldAreas.clear();
  NoteRepaintedArea(MARect{0, 0, 5, 5});
  a.Erase();
  EXPECT_TRUE(gToldAreas.empty());
  SetAnimationsSceneMode(1);
  UpdateAnimationList(1080);
  UpdateAnimationList(1120);
  EXPECT_TRUE(gToldAreas.empty()) << "scene mode";
  SetAnimationsSceneMode(0);
  RemoveAllAnimations();
  AnimationAreaRepainted = nullptr;
  AmbientStep = nullptr;
  watched = nullptr;
}

// While a pass tells of its areas it knows which pixels it put back: an animation's areas whole, of the water's step
// only the pixels the step gave (its water); what the interface lays over the view goes there again only there, and
// round the water, where it still lies, not over itself. Outside the telling every pixel counts as put back.
TEST_F(AnimationListTest, WhileTellingAPassKnowsThePixelsItPutBack) {
  std::vector<uint16_t> screen(64 * 32, 1), clean(64 * 32, 2);
  AnimSurfaces().screen = Image16{screen.data(), 64, 32, 64};
  AnimSurfaces().background = Image16{clean.data(), 64, 32, 64};
  // What the hook found put back: the water's area (40..60 x 20..30, of which the even columns are water) and the
  // animation's.
  static std::vector<std::string> found;
  found.clear();
  AnimationAreaRepainted = [](const MARect& area) {
    std::string seen;
    for (int32_t x = area.left; x < area.right; ++x) seen += RepaintedPixel(x, area.top) ? '1' : '0';
    found.push_back(seen);
  };
  AmbientStep = [](uint32_t) {
    NoteRepaintedPixels(MARect{40, 20, 60, 30}, [](int32_t x, int32_t) { return x % 2 == 0; });
  };
  Mover a;
  a.x = 0;
  AddAnimation(2, &a, 0, 0, 0);
  UpdateAnimationList(1000);
  EXPECT_EQ(found, (std::vector<std::string>{"10101010101010101010", "11111111"}));
  EXPECT_TRUE(RepaintedPixel(41, 20)) << "outside the telling";
  RemoveAllAnimations();
  AnimationAreaRepainted = nullptr;
  AmbientStep = nullptr;
}
