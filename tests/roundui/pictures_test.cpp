// The after-shot menu, the result banners and the score card as drawn on a 640 x 480 screen in the demo
// installation's fonts, compared with golden pictures (TEEBOX_UPDATE_GOLDEN=1 rewrites them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/aftershot.h"
#include "roundui/chatbox.h"
#include "roundui/gameui.h"
#include "roundui/holeinfo.h"
#include "roundui/replay.h"
#include "roundui/scorecard.h"
#include "roundui/shotclock.h"
#include "roundui/uishapes.h"
#include "roundui/shotresult.h"
#include "scene/golfview.h"
#include "screen_fixture.h"
#include "support/demo_installation.h"
#include "support/golden.h"
#include "support/ground.h"
#include "winapi/testing.h"


namespace {

using roundtest::RoundPictures;
using roundtest::kW;
using roundtest::kH;

// A stroke game whose golfer (a mulligan to take) played from (0, -100) and whose ball rests at (0, 30) on `lie`.
TPlayer* ShotAtRest(uint8_t lie) {
  if (!balltest::makeGround(60, 300, 0x10) || CreateGame(kModeStroke) != 1) return nullptr;
  TGame* g = CurrentGame();
  g->roundRunning = 1;
  TPlayer* p = g->players->GetPlayer(0);
  p->flags |= kGolferTakesPart;
  p->SetMulliganRule(1);
  g->hasLastShot = true;
  PlaceBallAt(p, Vector3{0.0f, -100.0f, 0.0f});
  p->ball.position = Vector3{0.0f, 30.0f, 0.0f};
  p->ball.lie = lie;
  return p;
}

TEST_F(RoundPictures, AfterShotMenuOverTheView) {
  TPlayer* p = ShotAtRest(9);
  ASSERT_NE(p, nullptr);
  p->ball.Flag(kBallFlagOutOfBounds) = 1;
  ASSERT_EQ(CreateAfterShotHandler(), 0);
  BeginAfterShot();
  ASSERT_TRUE(AfterShotMenuShown());
  EXPECT_EQ(AfterShotMenuRows(), "Mulligan, *Rehit, Save shot");
  EXPECT_EQ(ResultBannerTexts(), (std::vector<std::string>{"Out of Bounds: 1 Stroke Penalty"}));
  d3dtest::ExpectGolden(Crop(380, 300, 200, 120), "aftershot_menu", 0, "roundui");
  // The choice takes the menu and the banner off and gives the view back.
  CmdRehit();
  EraseResultBanners();
  const d3dtest::Picture after = Crop(0, 0, kW, kH);
  PaintView();
  const d3dtest::Picture view = Crop(0, 0, kW, kH);
  size_t differ = 0;
  for (size_t i = 0; i < view.rgb.size(); ++i) differ += after.rgb[i] != view.rgb[i];
  EXPECT_EQ(differ, 0u) << "first at " << std::distance(view.rgb.begin(), std::mismatch(view.rgb.begin(), view.rgb.end(), after.rgb.begin()).first);
}

// The "Replay" row opens the camera list, which overlaps the menu; a step off the row closes it and leaves the
// screen as a menu drawn afresh on the new row shows it: nothing of the list, nor of the old row's light, stays.
TEST_F(RoundPictures, LeavingTheReplayRowTakesItsCameraListAndItsLightAway) {
  ASSERT_NE(ShotAtRest(1), nullptr);
  // A recorded flight: the replays are offered.
  ResetReplayBuffer();
  ASSERT_EQ(StartReplayRecording(0), 0);
  for (int n = 0; n < 4; ++n) {
    const Vector3 at{0.0f, -100.0f + 40.0f * static_cast<float>(n), 0.0f}, motion{0.0f, 40.0f, 0.0f};
    AppendReplayFrame(static_cast<uint32_t>(100 * n), &at, nullptr, &motion);
  }
  StopReplayRecording(400);
  ASSERT_EQ(CreateAfterShotHandler(), 0);
  BeginAfterShot();
  ASSERT_EQ(AfterShotMenuRows(), "*Ok, Mulligan, Auto Replay, Replay, Save shot");
  const d3dtest::Picture view = Crop(0, 0, kW, kH);
  for (int step = 0; step < 3; ++step) EXPECT_EQ(OnAfterShotKey(kKeyDown), 1);
  ASSERT_EQ(AfterShotMenuRows(), "Ok, Mulligan, Auto Replay, *Replay, Save shot");
  ASSERT_TRUE(AfterShotCameraListShown());
  for (const uint16_t key : {kKeyDown, kKeyUp}) {
    SCOPED_TRACE(key == kKeyDown ? "down" : "up");
    EXPECT_EQ(OnAfterShotKey(key), 1);
    EXPECT_FALSE(AfterShotCameraListShown());
    const d3dtest::Picture left = Crop(0, 0, kW, kH);
    const MARect menu = AfterShotMenuArea();
    EraseAfterShotMenu();
    DrawAfterShotMenu();
    const d3dtest::Picture fresh = Crop(0, 0, kW, kH);
    size_t stale = 0, outside = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const size_t i = static_cast<size_t>(y) * kW + x;
        stale += left.rgb[i] != fresh.rgb[i];
        if (x < menu.left || x >= menu.right || y < menu.top || y >= menu.bottom) outside += left.rgb[i] != view.rgb[i];
      }
    EXPECT_EQ(stale, 0u) << "pixels the step off the row left behind";
    EXPECT_EQ(outside, 0u) << "pixels of the camera list beside the menu";
    // Back onto the row: its list opens again.
    EXPECT_EQ(OnAfterShotKey(key == kKeyDown ? kKeyUp : kKeyDown), 1);
    EXPECT_TRUE(AfterShotCameraListShown());
  }
  ResetReplayBuffer();
}

TEST_F(RoundPictures, BannersOneAndTwoLines) {
  ShowResultBanner("Birdie");
  ShowResultBanner("Ada Birchall and Tom Ruskin win the point, two up with three to play");
  EXPECT_EQ(ResultBannersShown(), 2);
  d3dtest::ExpectGolden(Crop(0, 90, kW, 150), "banners", 0, "roundui");
  EraseResultBanners();
  EXPECT_EQ(ResultBannersShown(), 0);
}

// A view narrower than the screen (the margins beside it are not the view's): the band darkens the view's columns
// only, its text is centred on the view, and taking it off gives every pixel back.
TEST_F(RoundPictures, ABannerSpansTheViewAndLeavesTheMarginsBesideIt) {
  const int32_t savedLeft = MainView.viewLeft, savedWidth = MainView.viewWidth;
  MainView.viewLeft = 80;
  MainView.viewWidth = 480;
  const d3dtest::Picture before = Crop(0, 0, kW, kH);
  ShowResultBanner("Birdie");
  ShowResultBanner("Ada Birchall and Tom Ruskin win the point, two up with three to play");
  ASSERT_EQ(ResultBannersShown(), 2);
  const d3dtest::Picture with = Crop(0, 0, kW, kH);
  size_t outside = 0, inside = 0;
  int32_t textLeft = kW, textRight = -1;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      const bool changed = with.rgb[i] != before.rgb[i];
      if (x < 80 || x >= 560) outside += changed;
      else inside += changed;
      // The text's yellow.
      if (((with.rgb[i] >> 16) & 0xFF) > 0xE0 && ((with.rgb[i] >> 8) & 0xFF) > 0xE0 && (with.rgb[i] & 0xFF) < 0x80)
        textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
    }
  EXPECT_EQ(outside, 0u) << "pixels changed beside the view";
  EXPECT_GT(inside, 480u * 40) << "the band darkens the view";
  ASSERT_LE(textLeft, textRight);
  EXPECT_GE(textLeft, 80 + 8);
  EXPECT_LE(textRight, 560 - 8);
  EXPECT_LE(std::abs((textLeft - 80) - (559 - textRight)), 12) << textLeft << " " << textRight;
  EraseResultBanners();
  const d3dtest::Picture after = Crop(0, 0, kW, kH);
  EXPECT_TRUE(after.rgb == before.rgb);
  MainView.viewLeft = savedLeft;
  MainView.viewWidth = savedWidth;
}

// The shot clock of a person's turn in a stroke-play game with the clock on: 30 seconds, counted only while the clock
// runs, white, then red from ten seconds, never below nothing.
class ShotClockPictures : public RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    Facts().sizeSetting = 1;  // 640 x 480
    BlitImage(RoleImage(kRoleErase), MARect{0, 0, kW, kH}, DrawnImage(), MARect{0, 0, kW, kH});  // the background
    PathRecord ui{};
    std::snprintf(ui.drive, sizeof ui.drive, "c:");
    PathSetDirectory(&ui, "|DATA|UI640");
    LoadGameUIShapes(&ui);
    ASSERT_NE(GetGameUIShape(kShapeShotClock), 0u);
    ASSERT_EQ(CreateGame(kModeStroke), 1);
    g = CurrentGame();
    g->SetShotClock(true);
    for (int s = 0; s < 2; ++s) {
      TPlayer* p = g->players->GetPlayer(s);
      p->flags |= kGolferTakesPart | kGolferFlag5;  // people play
      std::snprintf(p->name, sizeof p->name, "%s", s ? "Tom" : "Ada");
    }
    GameUIManager().inputEnabled = 1;
    clock = CreateShotClock();
    ASSERT_NE(clock, nullptr);
  }
  void TearDown() override {
    delete clock;
    FreeGameUIShapes();
    GameUIManager().inputEnabled = 0;
    RoundPictures::TearDown();
  }
  // Lets the virtual clock run in passes of a tenth of a second.
  void Run(uint32_t ms) {
    for (; ms > 0; ms -= 100) {
      winapi::testing::AdvanceClock(100);
      clock->OnIdle();
    }
  }
  TGame* g = nullptr;
  TShotClockUI* clock = nullptr;
};

TEST_F(ShotClockPictures, CountsOnlyWhileItRunsAndTurnsRed) {
  clock->Restart();
  Run(5000);
  EXPECT_EQ(clock->Remaining(), 25u);
  d3dtest::ExpectGolden(Crop(250, 0, 140, 64), "shotclock_white", 0, "roundui");
  GameUIManager().inputEnabled = 0;  // the swing: no time is counted
  Run(20000);
  EXPECT_EQ(clock->Remaining(), 25u);
  GameUIManager().inputEnabled = 1;
  Run(15000);
  EXPECT_EQ(clock->Remaining(), 10u);
  d3dtest::ExpectGolden(Crop(250, 0, 140, 64), "shotclock_red", 0, "roundui");
  EXPECT_EQ(clock->expired, 0u);
  Run(30000);
  EXPECT_EQ(clock->Remaining(), 0u);
  EXPECT_EQ(clock->expired, 1u);
  clock->Stop();  // the swing holds it
  EXPECT_FALSE(clock->IsRunning());
  g->mode = kModePractice;  // practice never runs the clock
  clock->Restart();
  EXPECT_FALSE(clock->IsRunning());
}

// A modal dialog holds the face where it was (no pass is counted, none redraws); once it closes, the time it took
// is counted when the clock runs, and not when it does not.
TEST_F(ShotClockPictures, AModalDialogHoldsTheFaceAndItsTimeCountsOnlyWhileTheClockRuns) {
  clock->Restart();
  Run(5000);
  ASSERT_EQ(clock->shownSeconds, 25);
  const uint32_t last = clock->lastTick;
  ModalDialogFlag() = 1;
  Run(5000);
  EXPECT_EQ(clock->shownSeconds, 25) << "the face waits under the dialog";
  EXPECT_EQ(clock->lastTick, last);
  ModalDialogFlag() = 0;
  Run(100);
  EXPECT_EQ(clock->shownSeconds, 20);
  // Not running (the swing has the input) when the dialog closes: the dialog's time is not counted.
  GameUIManager().inputEnabled = 0;
  ModalDialogFlag() = 1;
  Run(5000);
  ModalDialogFlag() = 0;
  Run(100);
  GameUIManager().inputEnabled = 1;
  Run(100);
  EXPECT_EQ(clock->Remaining(), 20u) << "ten seconds counted, the dialog over the swing not";
}

// The view set up for a shot is laid under the clock once, at its next draw, into the background buffer, so that a
// restore from there shows this shot's view; a new shot's set-up lays it again.
TEST_F(ShotClockPictures, TheShotsViewIsLaidUnderTheClockOnceAtItsNextDraw) {
  std::vector<uint16_t> view(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < view.size(); ++i) view[i] = static_cast<uint16_t>(0x1234 + i % 97);
  const Image16 picture{view.data(), kW, kH, kW};
  WindowDesc* background = RoleImage(kRoleErase)->window;
  const auto under = [&](int32_t x, int32_t y) {
    return reinterpret_cast<const uint16_t*>(background->pixels + static_cast<size_t>(y) * background->rowbytes)[x];
  };
  clock->SetBackdrop(picture, 0);
  EXPECT_EQ(clock->backdropDrawn, 0u);
  clock->Restart();
  Run(100);
  ASSERT_GT(clock->right, clock->left);
  EXPECT_EQ(clock->backdropDrawn, 1u);
  size_t laid = 0, outside = 0;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      const bool in = x >= clock->left && x < clock->right && y >= clock->top && y < clock->bottom;
      const bool same = under(x, y) == view[static_cast<size_t>(y) * kW + x];
      if (in) laid += same;
      else outside += same;
    }
  EXPECT_EQ(laid, static_cast<size_t>(clock->right - clock->left) * (clock->bottom - clock->top));
  EXPECT_EQ(outside, 0u) << "only the clock's place is laid";
  // Laid once: a later draw leaves the background alone.
  view.assign(view.size(), 0x0F0F);
  Run(1000);
  EXPECT_NE(under(clock->left, clock->top), 0x0F0F);
  // The next shot's view.
  clock->SetBackdrop(picture, 0);
  clock->Draw(0);
  EXPECT_EQ(under(clock->left, clock->top), 0x0F0F);
}

// The clock hangs right of the hole panel (four golfers with the longest names, the shot label) and left of the
// column of chat lines, at each screen size's own art, overlapping neither. The screens above 800 x 600 read the
// 800 x 600 art: panel and clock stand there as they do at 800 x 600.
TEST_F(ShotClockPictures, ItKeepsClearOfTheHolePanelAndTheChatLines) {
  struct Case {
    int size;
    int32_t width;
    const char* folder;
    int ownArt = 0;  // the large screens' own art (laid out on the 1280 x 1024 frame)
  } cases[] = {{0, 640, "|DATA|UI640"},   {1, 800, "|DATA|UI800"},   {2, 1024, "|DATA|UI800"},
               {3, 1280, "|DATA|UI800"}, {4, 1600, "|DATA|UI800"}, {3, 1280, "|DATA|UI1280", 1},
               {4, 1600, "|DATA|UI1280", 1}};
  MARect panelAt800{}, clockAt800{};
  for (int s = 0; s < 4; ++s) {
    TPlayer* p = g->players->GetPlayer(s);
    p->flags |= kGolferTakesPart;
    std::memset(p->name, 'W', sizeof p->name - 1);
    p->name[sizeof p->name - 1] = 0;
  }
  clock->Restart();
  for (const Case& c : cases) {
    Facts().sizeSetting = c.size;
    Facts().screenWidth = c.width;
    Folders().ui1280Art = c.ownArt;
    PathRecord& ui = *GameUIFolder();
    std::snprintf(ui.drive, sizeof ui.drive, "c:");
    PathSetDirectory(&ui, c.folder);
    FreeGameUIShapes();
    LoadGameUIShapes(&ui);
    CHoleNumParGfx* panel = CreateHolePanel();
    ASSERT_NE(panel, nullptr);
    panel->flags |= kHandlerShown;
    panel->Draw(0);
    clock->Draw(0);
    EXPECT_GT(panel->right, panel->left) << c.width;
    EXPECT_GT(clock->right, clock->left) << c.width;
    EXPECT_GE(clock->left, panel->RightEdge()) << c.width;
    const MARect panelAt{panel->left, panel->top, panel->right, panel->bottom};
    const MARect clockAt{clock->left, clock->top, clock->right, clock->bottom};
    if (c.size == 1) panelAt800 = panelAt, clockAt800 = clockAt;
    const auto same = [](const MARect& a, const MARect& b) {
      return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    if (c.size > 1 && !c.ownArt) {
      EXPECT_TRUE(same(panelAt, panelAt800)) << c.width;
      EXPECT_TRUE(same(clockAt, clockAt800)) << c.width;
    }
    TGameChat* chat = CreateChatBox();
    ASSERT_NE(chat, nullptr);
    EXPECT_GE(chat->history.left, clock->right) << c.width;
    EXPECT_GT(chat->history.right - chat->history.left, c.width / 3) << c.width;
    delete chat;
    clock->Erase(0);
    delete panel;
  }
  Folders().ui1280Art = 0;
}

class NoticeRecorder : public RoundInterfaceProvider {
 public:
  void ShowMessage(const std::string& text, uint32_t ms) override { notices.emplace_back(text, ms); }
  std::vector<std::pair<std::string, uint32_t>> notices;
};

TEST_F(ShotClockPictures, InfractionsWarnPenaliseThenDisqualify) {
  NoticeRecorder round;
  Svc().round = &round;
  roundtest::MakeGolfWindow();
  TPlayer* ada = g->players->GetPlayer(0);
  g->players->GetPlayer(1)->flags |= kGolferOut;  // Tom is out already: Ada is the last in play
  const struct {
    const char* start;
    uint32_t strokes;  // penalty strokes so far
  } steps[] = {
      {"Ada exceeded the time limit for this shot.  This is the first warning.", 0},
      {"Ada exceeded the time limit for this shot.  This is the second warning.", 0},
      {"Ada exceeded the time limit for this shot for the third time, and has been penalized one stroke.", 1},
      {"Ada exceeded the time limit for this shot for the fourth time, and has been penalized an additional two", 3},
      {"Ada exceeded the time limit for this shot for the fifth time, and has been disqualified.", 3},
  };
  for (const auto& step : steps) {
    clock->expired = 1;
    clock->OnTimeExpired();
    ASSERT_FALSE(round.notices.empty());
    EXPECT_EQ(round.notices.back().first.rfind(step.start, 0), 0u) << round.notices.back().first;
    EXPECT_EQ(round.notices.back().second, 10000u);
    uint32_t strokes = 0;
    ada->GetHoleScore(0, 0, &strokes, nullptr);
    EXPECT_EQ(strokes, step.strokes);
    EXPECT_EQ(clock->expired, 0u);
  }
  EXPECT_TRUE(ada->flags & kGolferOut);
  const std::vector<uint32_t> posted = roundtest::PostedGolfMessages();
  EXPECT_NE(std::find(posted.begin(), posted.end(), kGolfQuit), posted.end());  // nobody is left in play
  roundtest::DestroyGolfWindow();
  Svc().round = nullptr;
  ResetServices();
}

// A four-ball golfer disqualified by the clock leaves the holes its ball won to its partner, and the counts follow.
TEST_F(ShotClockPictures, AFourBallDisqualificationHandsTheHolesWonToThePartner) {
  NoticeRecorder round;
  Svc().round = &round;
  roundtest::MakeGolfWindow();
  ASSERT_EQ(CreateGame(kModeFourBall), 1);
  g = CurrentGame();
  auto* match = dynamic_cast<TMatchPlayGame*>(g);
  ASSERT_NE(match, nullptr);
  for (int s = 0; s < 4; ++s) {
    TPlayer* p = g->players->GetPlayer(s);
    p->flags |= kGolferTakesPart | kGolferFlag5;
    std::snprintf(p->name, sizeof p->name, "P%d", s);
  }
  // Golfer 0 won holes 1 and 4, its partner 1 hole 2, an opponent hole 3.
  match->SetPlayerState(0, 0);
  match->SetPlayerState(1, 1);
  match->SetPlayerState(2, 2);
  match->SetPlayerState(3, 0);
  EXPECT_EQ(match->HolesOwned(0), 2);
  g->SetCurrentPlayer(0);
  for (int i = 0; i < 5; ++i) {
    clock->expired = 1;
    clock->OnTimeExpired();
  }
  EXPECT_TRUE(g->players->GetPlayer(0)->flags & kGolferOut);
  const int expected[4] = {1, 1, 2, 1};
  for (int hole = 0; hole < 4; ++hole) EXPECT_EQ(match->GetPlayerState(hole), expected[hole]) << hole;
  EXPECT_EQ(match->GetPlayerState(4), -1);
  EXPECT_EQ(match->HolesOwned(0), 0);
  EXPECT_EQ(match->HolesOwned(1), 3);
  EXPECT_EQ(match->HolesOwned(2), 1);
  // Three golfers are still in play: the round goes on.
  const std::vector<uint32_t> posted = roundtest::PostedGolfMessages();
  EXPECT_EQ(std::find(posted.begin(), posted.end(), kGolfQuit), posted.end());
  roundtest::DestroyGolfWindow();
  Svc().round = nullptr;
  ResetServices();
}

TEST_F(RoundPictures, ScoreCardBackNine) {
  CardInput in;
  static const int kPars[9] = {4, 4, 3, 5, 4, 4, 3, 5, 4};
  for (int h = 0; h < 18; ++h) {
    in.course.par[h] = kPars[h % 9];
    in.course.strokeIndex[h] = (h * 7) % 18 + 1;
    in.course.yards[0][h] = 420 + 10 * h;
    in.course.yards[1][h] = 400 + 10 * h;
    in.course.yards[2][h] = 370 + 10 * h;
    in.course.yards[3][h] = 340 + 10 * h;
  }
  in.course.ratings[0] = 74 << 16 | 0x3333;
  in.course.ratings[1] = 72 << 16 | 0x8000;
  in.course.ratings[2] = 70 << 16;
  in.course.ratings[3] = 68 << 16 | 0xCCCC;
  in.frontNine = false;
  in.lastHole = 13;
  const char* names[2] = {"Ada Birchall", "Bartholomew Quill"};
  for (int s = 0; s < 2; ++s) {
    CardGolfer& g = in.golfers[s];
    g.present = true;
    g.name = names[s];
    g.handicap = s == 0 ? 0 : 6;
    for (int h = 0; h <= 13; ++h) g.strokes[h] = static_cast<uint32_t>(kPars[h % 9] + (h + s) % 3 - 1);
  }
  in.golfers[1].strokes[12] = 9 | 0x10000000;
  DrawScorecard(in, 40, 120);
  const d3dtest::Picture card = Crop(40, 120, CardWidth(0), CardHeight(0));
  // The ratings' line crosses no column line: in its row the lines' places show the card or the text.
  const int32_t rowH = CardRowHeight(0), lines[2] = {CardColumnX(0, 0) - (CardColumnX(1, 0) - CardColumnX(0, 0)) / 2,
                                                     CardColumnX(9, 0) - (CardColumnX(10, 0) - CardColumnX(9, 0)) / 2};
  const uint32_t line = card.At(lines[1], rowH + 2);
  for (int32_t at : lines)
    for (int32_t y = 11 * rowH + 1; y < 12 * rowH; ++y) EXPECT_NE(card.At(at, y), line) << at << " " << y;
  d3dtest::ExpectGolden(card, "scorecard", 0, "roundui");
}

// A handicap stroke's star stands at its cell's upper left, about 8 pixels left of the column's middle, and keeps
// clear of the strokes: single and double figures, printed with their trailing blank.
TEST_F(RoundPictures, TheHandicapStarStandsLeftOfTheStrokesWithoutTouchingThem) {
  CardInput in;
  for (int h = 0; h < 18; ++h) in.course.par[h] = 4, in.course.strokeIndex[h] = h + 1, in.course.yards[1][h] = 400;
  in.lastHole = 8;
  CardGolfer& g = in.golfers[0];
  g.present = true;
  g.name = "Ada";
  static const uint32_t kStrokes[9] = {4, 5, 3, 7, 10, 12, 6, 4, 8};
  for (int h = 0; h < 9; ++h) g.strokes[h] = kStrokes[h];
  const int32_t x0 = 40, y0 = 100, rowH = CardRowHeight(0), rowTop = 6 * rowH;
  g.handicap = 0;
  DrawScorecard(in, x0, y0);
  const d3dtest::Picture plain = Crop(x0, y0, CardWidth(0), CardHeight(0));
  g.handicap = 18;  // a stroke on every hole
  DrawScorecard(in, x0, y0);
  const d3dtest::Picture starred = Crop(x0, y0, CardWidth(0), CardHeight(0));
  const uint32_t ground = plain.At(CardColumnX(0, 0), rowTop + 1);
  for (int k = 0; k < 9; ++k) {
    SCOPED_TRACE(k);
    const int32_t column = CardColumnX(k, 0), half = (CardColumnX(1, 0) - CardColumnX(0, 0)) / 2;
    // The strokes' leftmost printed pixel in the cell.
    int32_t digits = column + half;
    for (int32_t y = rowTop + 1; y < rowTop + rowH; ++y)
      for (int32_t x = column - half + 1; x < column + half; ++x)
        if (plain.At(x, y) != ground) digits = std::min(digits, x);
    ASSERT_LT(digits, column);
    int changed = 0;
    for (int32_t y = rowTop - 4; y < rowTop + rowH; ++y)
      for (int32_t x = column - half + 1; x < column + half; ++x) {
        if (starred.At(x, y) == plain.At(x, y)) continue;
        ++changed;
        if (kStrokes[k] < 10) EXPECT_GE(x, column - 10) << "star far left of its place at " << x << "," << y;
        EXPECT_LT(x, digits) << "star over the strokes at " << x << "," << y;
      }
    EXPECT_GT(changed, 0) << "no star";
  }
}

}  // namespace
