// The real program's shot controls: the lower button over the meters' bar, the bar's shot items and the club bar,
// the clubs' captions, a club picked with Enter, Space over the open club popup, the safe shot, the ball beside the
// controls and the controls leaving the screen when the swing ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "course/scenedata.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/eventhandler.h"
#include "framework/ui/fontmgr.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/dialog.h"
#include "frontend/settingsdlg.h"
#include "golf/game.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "roundui/clubbar.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "scene/animlist.h"
#include "scene/golfview.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"

namespace {

using namespace programround;

// On the tee the person holds the left button on the "lower" shape button where it stands over the meter's bar:
// the button takes the press, not the meter under it, and the shot's trajectory goes down while it is held.
std::string LowerButtonOverTheMetersBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int32_t x = -1, y = -1;
  float before = 0.0f;
  EXPECT_TRUE(OnProgramThread([&] {
    TBallSpinBtn* lower = ShotControl<TBallSpinBtn>([](const TBallSpinBtn& b) { return b.kind == 1; });
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(PowerMeter, nullptr);
    EXPECT_TRUE(ShapingAvailable(1)) << "the driver on the tee can be played lower";
    before = PowerMeter->trajectory;
    // A point of the button's face that is also the meter's bar.
    for (int32_t py = lower->top; py < lower->bottom && x < 0; ++py)
      for (int32_t px = lower->left; px < lower->right && x < 0; ++px)
        if (PowerMeter->HitMeter(px, py) && lower->HitTest(static_cast<int16_t>(px), static_cast<int16_t>(py)))
          x = px, y = py;
  }));
  log << "over the bar " << (x >= 0) << "\n";
  EXPECT_GE(x, 0) << "the lower button stands over the meter's bar";
  if (x < 0) return log.str();
  // The button is held until the trajectory has gone down, however late a loaded machine takes the press. The press's
  // loop runs no tasks of the test's: the meter's value is looked at as it changes.
  const TPowerMeterUI* meter = ReadOnProgramThread([] { return static_cast<const TPowerMeterUI*>(PowerMeter); },
                                                   static_cast<const TPowerMeterUI*>(nullptr));
  EXPECT_NE(meter, nullptr);
  if (!meter) return log.str();
  wt::StartInputScript({wt::ScriptPointer(0, x, y, 0), wt::ScriptPointer(200, x, y, 1, true)}, 0);
  EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() == 0; }));
  EXPECT_TRUE(WaitUntil([meter, before] { return *static_cast<const volatile float*>(&meter->trajectory) < before; }));
  wt::HostMouse(x, y, 1, false);
  float after = before;
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] { after = PowerMeter ? PowerMeter->trajectory : before; });
    return after < before;
  }, 10000));
  wt::StopInputScript();
  log << "trajectory " << before << " -> " << after << " lower " << (after < before) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// At address on the first tee, on the software or the hardware back end: where the view puts the golfer's ball, and
// what the shown frame holds there. The findings: "ball at <x> <y> clear of the shot controls <0/1> white <pixels>
// screen <width> <height> group <rectangle>", the white pixels counted within 4 of the ball's point (the club's shaft
// and the grass are darker).
std::string BallAtAddress(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count + 2; }));
  auto at = std::make_shared<ScreenPointF>();
  auto group = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([at, group] {
    if (const playerInfo_s* p = ActiveGolferRecord) MainView.ProjectToScreenFloat(p->ball.position, at.get());
    if (TShotUIManager* shot = InRound().shotUI) shot->GetRect(group.get());
  }));
  const int bx = static_cast<int>(std::lround(at->x)), by = static_cast<int>(std::lround(at->y));
  const bool clear = bx + 4 < group->left || by + 4 < group->top;
  size_t white = 0, tinted = 0;
  wt::HostFrameData f;
  if (wt::HostFrame(&f)) {
    for (int y = std::max(0, by - 4); y <= std::min(f.height - 1, by + 4); ++y)
      for (int x = std::max(0, bx - 4); x <= std::min(f.width - 1, bx + 4); ++x) {
        const uint32_t c = f.pixels[static_cast<size_t>(y) * f.width + x];
        const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        white += r >= 0xD0 && g >= 0xD0 && b >= 0xD0;
        // The ball under the arc's yellow: bright red and green, its blue well below them.
        tinted += r >= 0x90 && g >= 0x90 && b + 0x30 < std::min(r, g);
      }
    if (const char* dir = getenv("ROUNDUI_FRAME_DIR"))
      KeepFrame(f, std::string(dir) + (hardware ? "/ball_d3d.ppm" : "/ball_soft.ppm"));
  }
  log << "ball at " << bx << " " << by << " clear of the shot controls " << clear << " white " << white << " screen "
      << f.width << " " << f.height << " group " << group->left << " " << group->top << " " << group->right << " "
      << group->bottom << "\ntinted " << tinted << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

struct PopupsOpen {
  bool club = false, options = false;
  uint32_t lit = 0;
  std::string caption;
};

PopupsOpen AskPopups() {
  PopupsOpen p;
  OnProgramThread([&p] {
    p.club = ClubPopupOpen();
    p.options = OptionsListOpen();
    p.caption = ClubBarText();
  });
  return p;
}

// While the person aims, the bar's "Clubs", "Settings" and "Shot" (by their hot keys Alt+L, Alt+T and Alt+S) work the shot's
// pop-ups: "Clubs" opens the club
// pop-up, "Settings" the options list (closing the club pop-up: one at a time), "Shot" closes what is open. On the
// club bar, a click on its background (the tab) opens the pop-up and a click on the caption closes it; a step arrow
// changes the club and the caption shows the new one at once.
std::string ShotItemsAndTheClubBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "aiming shows " << MenuBarItemsShown(3, 5) << "\n";
  KeepShownFrame("shot_items");
  // Their places lie under the shot panel, which takes the pointer there: their hot keys (with Alt) work them.
  PressAltKey('L', 0x26);
  EXPECT_TRUE(WaitUntil([] { return AskPopups().club; })) << "Clubs opens the club pop-up";
  KeepShownFrame("clubs_item_popup");
  PressAltKey('T', 0x14);
  EXPECT_TRUE(WaitUntil([] { return AskPopups().options && !AskPopups().club; })) << "Settings swaps the pop-ups";
  KeepShownFrame("settings_item_list");
  PressAltKey('S', 0x1F);
  EXPECT_TRUE(WaitUntil([] { return !AskPopups().options && !AskPopups().club; })) << "Shot closes them";
  log << "items worked\n";
  // The club bar's own parts.
  int32_t x = 0, y = 0;
  EXPECT_TRUE(OnProgramThread([&] { EXPECT_TRUE(ClubBarPoint(kClubPartTab, &x, &y)); }));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([] { return AskPopups().club; })) << "a click on the bar opens the pop-up";
  KeepShownFrame("club_bar_tab_open");
  EXPECT_TRUE(OnProgramThread([&] { ClubBarPoint(kClubPartCaption, &x, &y); }));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([] { return !AskPopups().club; })) << "a click on the caption closes it";
  const std::string before = AskPopups().caption;
  // The step arrow towards the shorter clubs: the caption is the next club's.
  EXPECT_TRUE(OnProgramThread([] { StepClubByGroup(false); }));
  const std::string after = AskPopups().caption;
  std::string expected;
  EXPECT_TRUE(OnProgramThread([&] { expected = ClubCaption(GolferToPlay()->currentClub, GolferToPlay()); }));
  log << "caption " << before << " -> " << after << "\n";
  EXPECT_NE(after, before);
  EXPECT_EQ(after, expected);
  KeepShownFrame("club_bar_stepped");
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// At 640 x 480, the smallest screen, every club of the bag is taken in turn: the caption the bar shows, in the
// program's own font, fits the field between the step arrows.
std::string EveryClubsCaptionAtTheSmallestScreen(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  WriteSmallScreenRegistry(registry);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int overflowing = 0, shown = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    log << "screen " << Facts().screenWidth << "x" << Facts().screenHeight << "\n";
    const MARect field = ClubCaptionField();
    for (int club = 0; club <= 20; ++club) {
      if (!(GolferToPlay()->bag & (1u << club))) continue;
      SelectClub(club);
      FontSelect(StandardFonts[0], DrawnImage(), kAlignCentre, 0xFFFF, 0, 0, 1);
      const int32_t width = FontStringWidth(ClubBarText(), 0);
      ++shown;
      if (width <= 0 || width > field.right - field.left) {
        ++overflowing;
        log << "too wide: " << ClubBarText() << " " << width << " in " << field.right - field.left << "\n";
      }
    }
  }));
  log << "captions " << shown << " too wide " << overflowing << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the tee the person opens the club pop-up and the irons' list, moves to the 7-iron and chooses it with Enter:
// the caption, the arc and the distance panel's "Target:" follow the 7-iron, and an arrow tap turns the aim but
// keeps the club. Then Left held for a second turns the aim step by step, each step drawn and presented: the
// frames shown while the key is down are many and different.
std::string PickAClubWithEnterAndHoldAnArrow(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  const ClubAndArc before = AskClubAndArc();
  KeepShownFrame("tee");
  // The handle and the irons' group button, clicked through the window.
  int32_t x = 0, y = 0;
  EXPECT_TRUE(OnProgramThread([&] { ClubBarPoint(kClubPartHandle, &x, &y); }));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([&] { return AskClubAndArc().popupOpen; }));
  EXPECT_TRUE(OnProgramThread([&] { ClubBarPoint(2, &x, &y); }));
  PostClick(x, y);
  bool listUp = false;
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] { listUp = OpenClubList() != nullptr; });
    return listUp;
  }));
  // The person moves down the list with the arrow key to the 7-iron (row 6 of the irons).
  const auto listRow = [] {
    int row = -2;
    OnProgramThread([&row] { row = OpenClubList() ? OpenClubList()->GetCurrentIndex() : -2; });
    return row;
  };
  const Vector3 aimInList = [] {
    Vector3 a{};
    OnProgramThread([&a] { a = AimPoint; });
    return a;
  }();
  // The first key steps from the row under the pointer, when it rests on the list.
  for (int row = listRow(), presses = 0; row != 6 && row >= -1 && presses < 12; ++presses) {
    if (row < 6) PressKey(VK_DOWN, 0x50);
    else PressKey(VK_UP, 0x48);
    if (!WaitUntil([&] { return listRow() != row; }, 10000)) break;
    row = listRow();
  }
  EXPECT_EQ(listRow(), 6);
  KeepShownFrame("club_list_irons");
  const ClubAndArc inList = AskClubAndArc();
  EXPECT_TRUE(inList.aimX == aimInList.x && inList.aimY == aimInList.y) << "the arrows in the open list do not aim";
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([&] { return !AskClubAndArc().popupOpen; }));
  const ClubAndArc picked = AskClubAndArc();
  KeepShownFrame("club_picked");
  log << "before " << before.caption << " / " << before.target << "\npicked " << picked.caption << " / " << picked.target
      << "\n";
  EXPECT_EQ(picked.club, 13) << "7i";
  EXPECT_EQ(picked.byHand, 1u);
  EXPECT_EQ(picked.caption.rfind("7i ", 0), 0u) << picked.caption;
  // The Target line reads the aim, which a club picked does not move; the arc's landing moves with the club.
  EXPECT_EQ(picked.target, before.target);
  const auto carry = [&](const ClubAndArc& c, const ClubAndArc& from) {
    return std::hypot(c.landingX - from.landingX, c.landingY - from.landingY);
  };
  EXPECT_GT(carry(picked, before), 10.0f) << "the arc lands where the 7-iron carries";

  // A tap of Left: the aim turns, the club stays.
  PressKey(VK_LEFT, 0x4B);
  EXPECT_TRUE(WaitUntil([&] {
    const ClubAndArc c = AskClubAndArc();
    return c.aimX != picked.aimX || c.aimY != picked.aimY;
  }));
  const ClubAndArc tapped = AskClubAndArc();
  EXPECT_EQ(tapped.club, 13) << "an arrow tap keeps the club picked";
  log << "after a tap " << tapped.caption << "\n";

  // Left held for a second of the game's clock (each poll of the keys moves it a millisecond, so the steps do not
  // hang on how busy the machine is): every frame presented while it is down is kept by its pixels.
  static std::vector<size_t> seen;
  seen.clear();
  uint32_t aimFrames = 0;
  EXPECT_TRUE(OnProgramThread(
      [&] {
        if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        const uint32_t before = AimFramesPresented;
        wt::HostOnEveryFrame([](const wt::HostFrameData& frame) {
          size_t h = 1469598103934665603ull;
          for (uint32_t c : frame.pixels) h = (h ^ c) * 1099511628211ull;
          if (std::find(seen.begin(), seen.end(), h) == seen.end()) seen.push_back(h);
        });
        wt::StartInputScript({wt::ScriptKey(0, VK_LEFT, true), wt::ScriptKey(1000, VK_LEFT, false)}, 1);
        Svc().round->InRoundOnKeyPress(kKeyLeft);
        wt::StopInputScript();
        wt::HostOnEveryFrame(nullptr);
        aimFrames = AimFramesPresented - before;
      },
      120000));
  KeepShownFrame("aim_held_left");
  const ClubAndArc held = AskClubAndArc();
  log << "held: " << aimFrames << " aim frames, " << seen.size() << " distinct frames shown\n";
  EXPECT_GE(seen.size(), 10u) << "the arc moves on the screen while the key is held";
  EXPECT_GE(aimFrames, 30u) << "a step every 30 ms of the second";
  EXPECT_EQ(held.club, 13);
  EXPECT_TRUE(held.aimX != tapped.aimX || held.aimY != tapped.aimY);
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// What the golfer at the tee stands with: the ball's place, the meter and whether the scene moves.
struct AtAddress {
  Vector3 ball{};
  int meterState = -1;
  uint32_t running = 0;
  bool paused = false, popupOpen = false;
};

AtAddress AskAtAddress() {
  AtAddress a;
  OnProgramThread([&a] {
    if (const TPlayer* p = CurrentGame()->players->GetPlayer(0)) a.ball = p->ball.position;
    if (PowerMeter) a.meterState = PowerMeter->state, a.running = PowerMeter->swingRunning;
    a.paused = AnimationsPaused();
    a.popupOpen = ClubPopupOpen();
  });
  return a;
}

// On the tee the person opens the club pop-up and presses Space: no swing starts over the open pop-up. The pop-up
// closed by its handle, the scene moves again, and Space then swings: the shot is played back and the after-shot
// menu comes up.
std::string SpaceOverTheOpenClubPopup(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  const AtAddress before = AskAtAddress();
  int32_t x = 0, y = 0;
  EXPECT_TRUE(OnProgramThread([&] { ClubBarPoint(kClubPartHandle, &x, &y); }));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([] { return AskAtAddress().popupOpen; }));
  PressKey(VK_SPACE, 0x39);
  // The handle clicked again: the click comes after the key, so once the pop-up is shut the key has been served.
  PostClick(x, y);
  const bool closed = WaitUntil([] { return !AskAtAddress().popupOpen; }, 20000);
  const AtAddress over = AskAtAddress();
  log << "space over the pop-up: closed " << closed << " ball moved " << (over.ball.x != before.ball.x || over.ball.y != before.ball.y)
      << " meter " << over.meterState << " running " << over.running << " paused " << over.paused << "\n";
  PressKey(VK_SPACE, 0x39);
  log << "space after: menu " << WaitUntil(MenuUp, 60000) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the tee the person asks for a safe shot, then opens Setup from the settings bar and leaves it: the plan made
// before the dialog is gone, as the settings it was made for may have changed.
std::string SafeShotThenSetup(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int chosen = -1;
  EXPECT_TRUE(OnProgramThread([&] {
    auto* safe = ShotControl<TBallAggrSafeRadioBtn>([](const TBallAggrSafeRadioBtn& b) { return b.buttonId == kChoiceSafe; });
    if (safe) ClickControl(*safe);
    chosen = AggrSafeChoice();
  }, 20000));
  const auto dialog = [] {
    return ReadOnProgramThread(
        [] { return dynamic_cast<CPlayerSettingsDialog*>(CurrentScreen) != nullptr; }, false, 2000);
  };
  EXPECT_TRUE(ClickSettingsButton(kSettingsSetup));
  const bool opened = WaitUntil(dialog);
  EXPECT_TRUE(OnProgramThread([] {
    if (auto* d = dynamic_cast<CPlayerSettingsDialog*>(CurrentScreen)) ClickCentre(*d->buttons[CPlayerSettingsDialog::kCancel]);
  }));
  EXPECT_TRUE(WaitUntil([&] { return !dialog(); }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int after = -1;
  EXPECT_TRUE(OnProgramThread([&] { after = AggrSafeChoice(); }));
  log << "chosen safe " << (chosen == kChoiceSafe) << " setup shown " << opened << " choice after "
      << (after == kChoiceNone ? "none" : std::to_string(after)) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, TheLowerButtonOverTheMetersBarTakesThePressAndLowersTheShot) {
  const std::string log = RoundInChild("lowerbutton", LowerButtonOverTheMetersBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("over the bar 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" lower 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheBarsShotItemsWorkThePopupsAndTheClubBarsTabAndCaptionToggleIt) {
  const std::string log = RoundInChild("shotitems", ShotItemsAndTheClubBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("aiming shows Shot,Settings,Clubs\n"), std::string::npos) << log;
  EXPECT_NE(log.find("items worked\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, AtTheSmallestScreenEveryClubsCaptionFitsBetweenTheStepArrows) {
  const std::string log = RoundInChild("captions640", EveryClubsCaptionAtTheSmallestScreen);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("screen 640x480\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("captions 0 "), std::string::npos) << log;
  EXPECT_NE(log.find(" too wide 0\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, AClubPickedWithEnterStaysThroughAnArrowTapAndAHeldArrowRedrawsEveryStep) {
  const std::string log = RoundInChild("clubpick", PickAClubWithEnterAndHoldAnArrow);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("picked 7i"), std::string::npos) << log;
  EXPECT_NE(log.find("distinct frames shown"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, SpaceOverTheOpenClubPopupStartsNoSwingAndOnceItIsShutSpaceSwingsAndTheShotEnds) {
  const std::string log = RoundInChild("spacepopup", SpaceOverTheOpenClubPopup);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("space over the pop-up: closed 1 ball moved 0 meter 0 running 0 paused 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("space after: menu 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, ASafeShotChosenBeforeSetupIsClearedOnceTheDialogCloses) {
  const std::string log = RoundInChild("safesetup", SafeShotThenSetup);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("chosen safe 1 setup shown 1 choice after none\n"), std::string::npos) << log;
}

// The view at address stands behind the ball looking along the shot, the ball on the screen's middle column some 85
// rows above the bottom (at 640 x 480): the shot controls in the lower right corner leave it in sight, on either
// back end (the software one here at 800 x 600).
TEST_F(ProgramRoundTest, AtAddressOnTheFirstTeeTheBallShowsBesideTheShotControls) {
  WriteSoundSettings(0);
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "hardware" : "software");
    const std::string log = RoundInChild(hardware ? "ball_d3d" : "ball_soft",
                                         [hardware](const std::string& demo, const std::string& registry) {
                                           return BallAtAddress(demo, registry, hardware);
                                         });
    std::printf("%s", log.c_str());
    int x = -1, y = -1, clear = 0, w = 0, h = 0;
    size_t white = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "ball at %d %d clear of the shot controls %d white %zu screen %d %d", &x, &y,
                          &clear, &white, &w, &h),
              6)
        << log;
    // The view's projection scale grows with the screen's width: 850 at 640 wide.
    const double scale = 850.0 * w / 640.0;
    EXPECT_NEAR(x, w / 2, 2) << "the middle column";
    EXPECT_NEAR(y, std::floor(h * 0.40333334) + 2.453 * scale / 10.35, 3)
        << "2.453 below the eye at 10.35, under a centre 0.4033 of the height down";
    EXPECT_EQ(clear, 1) << "the ball's point lies outside the shot controls' rectangle";
    EXPECT_GE(white, 2u) << "the ball's pixels are in the frame shown";
    // The arc starts at the ball, behind it: the ball is not seen through its yellow.
    size_t tinted = 99;
    const size_t at = log.find("tinted ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "tinted %zu", &tinted), 1) << log;
    EXPECT_EQ(tinted, 0u) << log;
  }
}

// In software the shot controls leave the screen in one picture when the swing ends. The screen was brought up to date
// zone by zone and each zone reached the display as a picture of its own: for as long as the copies took (half a
// second on a busy machine) the pictures showed pieces of the panel beside the hole. Each picture shown from the
// swing's start until the ball flies must hold the panel's corner whole or not at all. The findings: "pictures <n>
// whole <n> gone <n> in part <n>", the panel's corner compared with the picture at address.
std::string ShotPanelLeavingInSoftware(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, false);
  struct Seen {
    int pictures = 0, whole = 0, gone = 0, part = 0;
  } seen;
  EXPECT_TRUE(OnProgramThread([&seen] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    AdaPlays();
    wt::HostFrameData address;
    InvalidateRoundView();
    PresentRoundFrame();
    if (!wt::HostFrame(&address)) return;
    wt::HostOnEveryFrame([&seen, &address](const wt::HostFrameData& f) {
      if (f.pixels.size() != address.pixels.size()) return;
      // The panel's corner at the bottom right: the meter, the club bar and the distances.
      long same = 0, all = 0;
      for (int y = f.height * 325 / 480; y < f.height; ++y)
        for (int x = f.width * 338 / 640; x < f.width; ++x, ++all) {
          const size_t i = static_cast<size_t>(y) * f.width + x;
          same += f.pixels[i] == address.pixels[i];
        }
      const long share = 100 * same / std::max(all, 1L);
      ++seen.pictures;
      // The meter's needle and marks move while the panel stands: a whole panel still matches most of its corner.
      if (share >= 80) ++seen.whole;
      else if (share <= 10) ++seen.gone;
      else ++seen.part;
    });
    wt::StartInputScript(ThreeClicks(1350, 2200), 10);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    wt::HostOnEveryFrame(nullptr);
  }, 400000));
  log << "pictures " << seen.pictures << " whole " << seen.whole << " gone " << seen.gone << " in part " << seen.part
      << "\n";
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, InSoftwareTheShotControlsLeaveTheScreenInOnePictureWhenTheSwingEnds) {
  const std::string log = RoundInChild("panel_leaves", ShotPanelLeavingInSoftware);
  std::printf("%s", log.c_str());
  int pictures = -1, whole = -1, gone = -1, part = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "pictures %d whole %d gone %d in part %d", &pictures, &whole, &gone, &part), 4)
      << log;
  EXPECT_GT(whole, 10) << "the meter ran with the panel up";
  EXPECT_GT(gone, 10) << "the golfer swung with the panel gone";
  EXPECT_EQ(part, 0) << "pictures showed pieces of the panel";
}

}  // namespace
