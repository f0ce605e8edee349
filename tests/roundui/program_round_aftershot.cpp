// The real program at the after-shot menu: its rows chosen from the menu bar and with the keys, the countdown and
// the replay row, the golfer's waggle over the kept view, and one golfer after each putt.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "course/scenedata.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/aftershot.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/roundparts.h"
#include "roundui/roundturn.h"
#include "roundui/roundview.h"
#include "roundui/targeting.h"
#include "roundui/uishapes.h"
#include "roundui/uitext.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/ballshown.h"
#include "support/scenewatch.h"
#include "scene/ballanim.h"
#include "scene/shotanim.h"
#include "scene/animlist.h"
#include "scene/camkinds.h"
#include "scene/movingcam.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

using namespace programround;
// The tests' own packing of a shown pixel, not the scene's of the same name.
using programround::To565;

// The same hot key with Alt let go before the letter, as hands (and keyboard tools) often do: the letter's release
// then comes without Alt.
void PressAltKeyAltReleasedFirst(BYTE key, BYTE scan) {
  keybd_event(VK_MENU, 0x38, 0, 0);
  keybd_event(key, scan, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// The golfer figures in a frame: the groups of columns, below the clouds, that hold the golfer's cap colour, apart
// by more than a cap's width (the pin's pole left out). One figure shows one cap; a second figure shows a second.
int GolferCapGroups(const wt::HostFrameData& f) {
  std::vector<int> column(static_cast<size_t>(f.width), 0);
  // Below the trees' tops, where the clouds seen through them have no pixel of that colour.
  for (int y = f.height * 2 / 5; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) == 0xF7F3F7) ++column[static_cast<size_t>(x)];
  int groups = 0, gap = 1000;
  for (int x = 0; x < f.width; ++x) {
    // The pin's pole is as white, and far taller than a cap.
    const int n = column[static_cast<size_t>(x)];
    if (n > 0 && n <= 40) {
      if (gap > 8) ++groups;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return groups;
}

// Whether the golfer's hole is over: the ball holed, or the round no longer running.
bool AskHoleOver() {
  auto over = std::make_shared<std::atomic<bool>>(false);
  OnProgramThread(
      [over] {
        const TGame* g = CurrentGame();
        const TPlayer* p = g ? g->players->GetPlayer(0) : nullptr;
        *over = !g || !g->roundRunning || (p && p->holedOut);
      },
      2000);
  return over->load();
}

// The person drives, then putts up to three times, each time from the green short of the pin with the putter in
// hand (three presses of the space bar), "Ok" taken after each; while each after-shot menu is up the frames shown
// are looked at for golfer figures (ROUNDUI_SHOTS keeps them). A putt that goes in ends the hole, and with it the
// putts: where the drive comes to rest, and so the line of the putts, follows the hole's wind, whose heading the
// hole's start draws from the game's generator after the sounds playing meanwhile have drawn from it as often as
// the real clock let them. The findings: "frames <with a golfer> most figures <n> fewest <n> putts <n>".
std::string PuttsWatchedAtTheAfterShotMenu(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  // The drive first: its follow movie stands the golfer in the view behind the ball.
  StrokeByScript(11, false);
  int frames = 0, most = 0, fewest = 100, putts = 0;
  for (; putts < 3; ++putts) {
    const int putt = putts;
    bool holeOver = false;
    EXPECT_TRUE(WaitUntil([&] { return AskAwaitingSwing() || (holeOver = AskHoleOver()); }, 60000));
    if (holeOver) break;
    EXPECT_TRUE(OnProgramThread([putt] {
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      Svc().scene->SeedRandom15(20 + putt);
      EXPECT_TRUE(PutOnTheGreenShortOfThePin(g, p));
      if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
        h->FollowShot();
        UpdateTargeting(h, 0, 0, 0, 1);
      }
      InvalidateRoundView();
      PresentRoundFrame();
    }));
    OnProgramThread([] {
      wt::StartInputScript(ThreeClicks(1350, 2200), 1);
      Svc().round->InRoundOnKeyPress(' ');
      wt::StopInputScript();
    }, 120000);
    EXPECT_TRUE(WaitUntil(MenuUp, 60000));
    for (int n = 0; n < 8; ++n) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      wt::HostFrameData f;
      if (!wt::HostFrame(&f)) continue;
      const int figures = GolferCapGroups(f);
      if (const char* dir = getenv("ROUNDUI_SHOTS"))
        KeepFrame(f, std::string(dir) + "/putt" + (hardware ? "_d3d" : "_sw") + std::to_string(putt) + "_" +
                         std::to_string(n) + ".ppm");
      if (figures == 0) continue;
      ++frames;
      most = std::max(most, figures);
      fewest = std::min(fewest, figures);
    }
    EXPECT_TRUE(OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); }));
  }
  log << "frames " << frames << " most figures " << most << " fewest " << fewest << " putts " << putts << "\n";
  return log.str();
}

// After the drive the menu bar along the bottom offers the after-shot choices the menu offers, each a caption on
// its mark; "Replay" drops its list of cameras, whose "Ball-cam" plays the shot back, and then its hot key O (Alt let
// go first) takes the shot as played: the bar's result is Ok and the second shot waits.
std::string AfterShotFromTheMenuBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  // The after-shot items shown on the bar.
  const auto barShown = [] { return MenuBarItemsShown(6, 15); };
  EXPECT_EQ(barShown(), "") << "no after-shot item shows while the person aims";
  EXPECT_EQ(MenuBarItemsShown(3, 5), "Shot,Settings,Clubs") << "the shot's items show while the person aims";
  for (int press = 0; press < 3; ++press) {
    PressKey(VK_SPACE, 0x39);
    std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
  }
  EXPECT_TRUE(WaitUntil([] {
    bool up = false;
    OnProgramThread([&] { up = AfterShotMenuShown(); });
    return up;
  }));
  EXPECT_EQ(MenuBarItemsShown(3, 5), "") << "the shot's items go with the shot controls";
  // The bar offers what the menu offers.
  std::string menu;
  EXPECT_TRUE(OnProgramThread([&] { menu = AfterShotMenuRows(); }));
  const std::string bar = barShown();
  log << "menu " << menu << "\nbar " << bar << "\n";
  for (const char* choice : {"Ok", "Replay", "Mulligan", "Tap-in", "Drop", "Rehit", "Concede", "Save shot"})
    EXPECT_EQ(menu.find(choice) != std::string::npos, (","+ bar + ",").find(std::string(",") + choice + ",") != std::string::npos)
        << choice << ": menu " << menu << ", bar " << bar;
  // The Ok button's mark stands before its caption: the round foot of the drop.
  int32_t bx = 0, by = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    auto* ok = dynamic_cast<TMenuBarGfxTxtBtn*>(MenuBarItemTable()[6].button);
    ASSERT_TRUE(ok && ok->background);
    const MARect mark = FrameRectAt(ok->background, ok->anchorX - 5, ok->anchorY);
    EXPECT_LE(mark.right, ok->anchorX) << "the mark is left of the caption";
    const int32_t radius = (mark.right - mark.left) / 2;
    bx = mark.left + radius, by = mark.bottom - radius;
  }));
  KeepShownFrame("after_shot_bar");
  EXPECT_TRUE(WaitUntil([&] { return ScreenPixel565(bx, by) == RoundPixel565(0xFFCC33); }))
      << "the mark is drawn at " << bx << "," << by;
  // "Replay" drops its list of cameras; a click on "Ball-cam" plays the shot back, then the choices come back.
  int32_t rx = 0, ry = 0;
  EXPECT_TRUE(OpenReplayList(&rx, &ry));
  KeepShownFrame("replay_list");
  uint32_t framesBefore = 0;
  EXPECT_TRUE(OnProgramThread([&] { framesBefore = ReplayFramesPresented; }));
  PostClick(rx, ry);
  // The replay runs its own loop on the program's thread: once it is asked about, it has played.
  EXPECT_TRUE(WaitUntil([framesBefore] {
    bool back = false;
    OnProgramThread([&] { back = ReplayFramesPresented > framesBefore && !ShotReplayRunning() && AfterShotMenuShown(); });
    return back;
  }));
  EXPECT_TRUE(OnProgramThread([&] { log << "replayed, result " << GetMenuBarResult() << "\n"; }));
  // After that replay the next click on "Replay" drops the list again, and one more closes it.
  const auto replayListShown = [] {
    bool shown = false;
    OnProgramThread([&] {
      auto* replay = dynamic_cast<TMBarPopUpListBox*>(MenuBarItemTable()[9].button);
      shown = replay && replay->ListShown();
    });
    return shown;
  };
  EXPECT_TRUE(OnProgramThread([&] {
    const MA_EventHandler* replay = MenuBarItemTable()[9].button;
    rx = (replay->left + replay->right) / 2, ry = (replay->top + replay->bottom) / 2;
  }));
  PostClick(rx, ry);
  EXPECT_TRUE(WaitUntil(replayListShown)) << "the list opens at the first click after a replay";
  KeepShownFrame("replay_list_again");
  PostClick(rx, ry);
  EXPECT_TRUE(WaitUntil([&] { return !replayListShown(); }));
  PressAltKeyAltReleasedFirst('O', 0x18);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int32_t result = -1;
  uint32_t strokes = 0, putts = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    result = GetMenuBarResult();
    GolferToPlay()->GetHoleScore(0, 0, &strokes, &putts);
  }));
  log << "result " << result << " strokes " << strokes << "\nbar after " << barShown() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The after-shot menu as the person sees it: its rows, the current one marked "*", its rectangle, the camera list's
// and whether that is open.
struct AfterShotMenuSeen {
  std::string rows;
  int current = -1, count = 0;
  MARect menu{}, cameras{};
  bool camerasOpen = false;
};

AfterShotMenuSeen AskAfterShotMenu() {
  // Answered however long a loaded machine keeps the program from it: a wait that gave up would read as no menu.
  auto asked = std::make_shared<AfterShotMenuSeen>();
  if (!OnProgramThread([asked] {
        asked->rows = AfterShotMenuRows();
        asked->menu = AfterShotMenuArea();
        asked->cameras = AfterShotCameraListArea();
        asked->camerasOpen = AfterShotCameraListShown();
      }, kUntilDone))
    return AfterShotMenuSeen{};
  AfterShotMenuSeen seen = *asked;
  for (size_t at = 0; !seen.rows.empty(); ++seen.count) {
    if (seen.rows[at] == '*') seen.current = seen.count;
    at = seen.rows.find(", ", at);
    if (at == std::string::npos) {
      ++seen.count;
      break;
    }
    at += 2;
  }
  return seen;
}

// Where on the screen the menu's current-row light shows: the number of lit pixels inside the current row's band
// and outside it.
std::pair<int, int> MenuLightShown(const AfterShotMenuSeen& seen) {
  wt::HostFrameData f;
  if (!wt::HostFrame(&f) || seen.count <= 0) return {0, 0};
  const uint16_t light = RoundPixel565(kAfterShotMenuLight);
  const int32_t rowHeight = (seen.menu.bottom - seen.menu.top - 8) / seen.count;
  const int32_t rowTop = seen.menu.top + 4 + seen.current * rowHeight;
  int inRow = 0, elsewhere = 0;
  for (int32_t y = std::max(seen.menu.top, 0); y < std::min<int32_t>(seen.menu.bottom, f.height); ++y)
    for (int32_t x = std::max(seen.menu.left, 0); x < std::min<int32_t>(seen.menu.right, f.width); ++x)
      if (To565(f.pixels[static_cast<size_t>(y) * f.width + x]) == light)
        (y >= rowTop && y < rowTop + rowHeight ? inRow : elsewhere)++;
  return {inRow, elsewhere};
}

// Pixels of the camera list's frame line that show on its left edge, clear of the menu.
int CameraListEdgeShown(const MARect& cameras, const MARect& menu) {
  wt::HostFrameData f;
  if (!wt::HostFrame(&f)) return 0;
  const int32_t x = cameras.left;
  if (x < 0 || x >= f.width || (x >= menu.left && x < menu.right)) return 0;
  int shown = 0;
  for (int32_t y = std::max(cameras.top, 0); y < std::min<int32_t>(cameras.bottom, f.height); ++y)
    shown += To565(f.pixels[static_cast<size_t>(y) * f.width + x]) == RoundPixel565(kAfterShotMenuFrame);
  return shown;
}

// The drive swung with three presses of the space bar, and the after-shot menu up.
void DriveToTheAfterShotMenu() {
  for (int press = 0; press < 3; ++press) {
    PressKey(VK_SPACE, 0x39);
    std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
  }
  EXPECT_TRUE(WaitUntil([] { return AskAfterShotMenu().count > 0; }));
}

// Tee off, the drive swung with three presses of the space bar, and the after-shot menu up.
void DriveUntilTheAfterShotMenu(RunningProgram& program) {
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  DriveToTheAfterShotMenu();
}

std::string DownTheAfterShotMenu(const std::string& demo, const std::string& registry, bool small) {
  std::ostringstream log;
  if (small)
    WriteSmallScreenRegistry(registry);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  DriveUntilTheAfterShotMenu(program);
  AfterShotMenuSeen seen = AskAfterShotMenu();
  log << "screen " << Facts().screenWidth << "x" << Facts().screenHeight << " menu " << seen.rows << "\n";
  EXPECT_EQ(seen.current, 0);
  const int replayRow = [&seen] {
    int row = 0;
    for (size_t at = 0; at < seen.rows.size(); at = seen.rows.find(", ", at) + 2, ++row) {
      if (seen.rows.compare(at, 6, "Replay") == 0 || seen.rows.compare(at, 7, "*Replay") == 0) return row;
      if (seen.rows.find(", ", at) == std::string::npos) break;
    }
    return -1;
  }();
  EXPECT_GT(replayRow, 0) << seen.rows;
  int stepsOne = 0;
  for (int press = 1; press < seen.count; ++press) {
    const int before = AskAfterShotMenu().current;
    PressKey(VK_DOWN, 0x50);
    EXPECT_TRUE(WaitUntil([before] { return AskAfterShotMenu().current != before; })) << "press " << press;
    const AfterShotMenuSeen now = AskAfterShotMenu();
    log << "down " << press << ": " << now.rows << (now.camerasOpen ? " cameras open" : "") << "\n";
    stepsOne += now.current == press;
    EXPECT_EQ(now.current, press) << now.rows;
    EXPECT_EQ(now.camerasOpen, now.current == replayRow) << now.rows;
    if (now.current == replayRow) {
      // The list is on the screen beside the menu before the step off the row.
      EXPECT_TRUE(WaitUntil([&now] { return CameraListEdgeShown(now.cameras, now.menu) > 0; }));
      log << "cameras beside the menu " << (now.cameras.right <= now.menu.left && now.cameras.left >= 0) << "\n";
      KeepShownFrame("aftershot_replay_row");
    } else if (now.current == replayRow + 1) {
      const auto clean = [] {
        const AfterShotMenuSeen after = AskAfterShotMenu();
        const auto [inRow, elsewhere] = MenuLightShown(after);
        return inRow > 0 && elsewhere == 0 && CameraListEdgeShown(after.cameras, after.menu) == 0;
      };
      const bool left = WaitUntil(clean, 10000);
      const auto [inRow, elsewhere] = MenuLightShown(AskAfterShotMenu());
      log << "off the replay row: light in row " << inRow << " elsewhere " << elsewhere << " list edge "
          << CameraListEdgeShown(now.cameras, now.menu) << "\n";
      EXPECT_TRUE(left) << "the light and the camera list stay where the replay row was";
      KeepShownFrame("aftershot_past_replay_row");
    }
    if (now.current != press) break;
  }
  log << "one row a press " << stepsOne << " of " << seen.count - 1 << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// After the drive the person moves down the after-shot menu to "Replay" (its camera list opens): on the virtual clock,
// moved on by the test, a minute passes with the menu up and nothing chosen. Enter opens the cameras and Enter again
// replays the shot with the first; the menu comes back and, untouched, runs its default ("Ok") by itself once ten
// seconds of the clock have passed, not before.
std::string ReplayAndTheAfterShotCountdown(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  DriveUntilTheAfterShotMenu(program);
  // From here the clock moves only as the test moves it.
  OnProgramThread(OnTheVirtualClock);
  // Down to the replay row: the camera list opens beside the menu.
  for (int press = 0; press < 8 && !AskAfterShotMenu().camerasOpen; ++press) {
    const int before = AskAfterShotMenu().current;
    PressKey(VK_DOWN, 0x50);
    if (!WaitUntil([before] { return AskAfterShotMenu().current != before; })) break;
  }
  const AfterShotMenuSeen onReplay = AskAfterShotMenu();
  log << "replay row " << onReplay.rows << (onReplay.camerasOpen ? " cameras open" : "") << "\n";
  // Each question and each step of the clock waits until the program has come to it, however loaded the machine: a
  // wait that gave up would read a stroke count never filled in, skip a second of the minute, or leave the routine
  // to write into this frame once it is gone.
  const auto strokes = [] {
    uint32_t n = 0;
    OnProgramThread([&n] { CurrentGame()->players->GetPlayer(0)->GetHoleScore(0, 0, &n, nullptr); }, kUntilDone);
    return n;
  };
  // The clock moved on a second at a time, with the loop's passes between (each pass looks at the countdown).
  const auto pass = [](int seconds) {
    for (int s = 0; s < seconds; ++s) {
      OnProgramThread([] { wt::AdvanceClock(1000); }, kUntilDone);
      for (int i = 0; i < 3; ++i) OnProgramThread([] {}, kUntilDone);
    }
  };
  pass(60);
  log << "a minute with the cameras open: menu " << (AskAfterShotMenu().count > 0) << " strokes " << strokes() << "\n";
  uint32_t framesBefore = 0;
  OnProgramThread([&framesBefore] { framesBefore = ReplayFramesPresented; }, kUntilDone);
  // Enter on the row gives the cameras the keys; Enter there replays with the first.
  PressKey(VK_RETURN, 0x1C);
  PressKey(VK_RETURN, 0x1C);
  // The replay has run and the menu is back, with no countdown: the person who watched it chooses.
  const bool replayed = WaitUntil([framesBefore] {
    bool back = false;
    OnProgramThread([&back, framesBefore] {
      back = ReplayFramesPresented != framesBefore && !ShotReplayRunning() && AfterShotMenuShown();
    }, kUntilDone);
    return back;
  }, 120000);
  pass(60);
  log << "replayed " << replayed << ", a minute later menu up " << (AskAfterShotMenu().count > 0) << " strokes "
      << strokes() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// Tom (the computer) and Ada on the first tee: Tom drives first, then Ada, whose drive is replayed from the after-shot
// menu's Auto Replay. Each pass of the replay is watched on the program's thread: Tom's ball, lying down the hole,
// is on the scene's animation list, drawn in the replay's pictures, while Ada's ball flies.
std::string TheOtherGolfersBallInAReplay(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program, 0, [] {
    TGame* g = CurrentGame();
    const char* names[] = {"Tom", "Ada"};
    for (int slot = 0; slot < 2; ++slot) {
      g->players->SetComputer(slot, slot == 0);
      TPlayer* p = g->players->GetPlayer(slot);
      p->flags |= kGolferTakesPart | (slot == 0 ? 0 : kGolferFlag5);
      std::snprintf(p->name, sizeof p->name, "%s", names[slot]);
    }
  });
  const auto adasTurn = [] {
    return ReadOnProgramThread([] { return CurrentGame() && CurrentGame()->state.currentPlayer == 1; }, false, 2000) &&
           AskAwaitingSwing();
  };
  EXPECT_TRUE(WaitUntil(adasTurn, 180000)) << "Tom's drive never ended";
  DriveToTheAfterShotMenu();
  PressKey(VK_DOWN, 0x50);
  EXPECT_TRUE(WaitUntil([] { return AskAfterShotMenu().rows.find("*Auto Replay") != std::string::npos; }))
      << AskAfterShotMenu().rows;
  struct Seen {
    int passes = 0, tomsListed = 0, adasFlying = 0;
    float tomFromTee = 0.0f;
  };
  auto seen = std::make_shared<Seen>();
  auto watched = std::make_shared<std::unique_ptr<WatchedScene>>();
  uint32_t framesBefore = 0;
  EXPECT_TRUE(OnProgramThread([seen, watched, &framesBefore] {
    framesBefore = ReplayFramesPresented;
    *watched = std::make_unique<WatchedScene>(Svc().scene, [seen] {
      TGame* g = CurrentGame();
      if (!ShotReplayRunning() || !g || !g->players) return;
      TPlayer* tom = g->players->GetPlayer(0);
      TPlayer* ada = g->players->GetPlayer(1);
      ++seen->passes;
      if (ListedAnimation(&GolferBall(*tom))) ++seen->tomsListed;
      if (GolferBall(*ada).playing) ++seen->adasFlying;
      seen->tomFromTee = std::hypot(tom->ball.position.x - ada->ballBeforeShot.position.x,
                                    tom->ball.position.y - ada->ballBeforeShot.position.y);
    });
    (*watched)->Install();
  }, kUntilDone));
  PressKey(VK_RETURN, 0x1C);
  const bool replayed = WaitUntil([framesBefore] {
    return ReadOnProgramThread([framesBefore] {
      return ReplayFramesPresented != framesBefore && !ShotReplayRunning() && AfterShotMenuShown();
    }, false, 2000);
  }, 120000);
  EXPECT_TRUE(OnProgramThread([watched] { (*watched)->Remove(); }, kUntilDone));
  const Seen s = *seen;
  log << "replayed " << replayed << " passes " << s.passes << " tom's ball listed " << s.tomsListed << " ada's flying "
      << s.adasFlying << " tom's ball from the tee " << static_cast<int>(s.tomFromTee) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// Keys given faster than the menu is drawn: Down to "Replay", Right into its camera list, Down there to "Ball-cam",
// all in the program's queue before it takes the first, from the keyboard or posted as the display window hands
// them on. Each goes where it was meant: the menu stays on "Replay" with its cameras open, and Enter replays the shot
// through the ball camera, its golfer swinging at the ball on the tee.
std::string KeysQueuedBackToBackAtTheAfterShotMenu(const std::string& demo, const std::string& registry, bool keyboard) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  DriveUntilTheAfterShotMenu(program);
  // The swing's presses come on the real clock: a busy machine may mishit the drive, a ball too slow for the replay's
  // cameras to follow (they are offered greyed). The golfer then takes the shot and plays the next, as a person
  // would, until the ball camera is offered.
  const auto ballCamOffered = [] {
    std::string cameras;
    EXPECT_TRUE(OnProgramThread([&cameras] { cameras = AfterShotCameraRows(); }, kUntilDone));
    return cameras.find("Ball-cam") != std::string::npos && cameras.find("(Ball-cam)") == std::string::npos;
  };
  for (int shot = 1; shot <= 3 && !ballCamOffered(); ++shot) {
    log << "shot " << shot << " too slow for the ball camera\n";
    PressKey(VK_RETURN, 0x1C);
    EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
    DriveToTheAfterShotMenu();
  }
  const AfterShotMenuSeen first = AskAfterShotMenu();
  const size_t replayAt = first.rows.find(", Replay");
  // One row down for each row above "Replay".
  const int downs = replayAt == std::string::npos
                        ? 0
                        : static_cast<int>(std::count(first.rows.begin(), first.rows.begin() + replayAt + 1, ','));
  log << "menu " << first.rows << ", " << downs << " rows down to Replay\n";
  const auto queue = [keyboard](std::vector<std::pair<WPARAM, UINT>> keys) {
    // Queued while the program's thread runs this: none is taken before the last is in. From the keyboard the
    // display window hands each on to the queue window; posted, they are there at once.
    EXPECT_TRUE(OnProgramThread([keys, keyboard] {
      for (const auto& [key, scan] : keys) {
        if (keyboard) {
          keybd_event(static_cast<BYTE>(key), static_cast<BYTE>(scan), 0, 0);
          keybd_event(static_cast<BYTE>(key), static_cast<BYTE>(scan), KEYEVENTF_KEYUP, 0);
          continue;
        }
        PostMessageA(Loop().queueWindow, WM_KEYDOWN, key, 1 | (scan << 16));
        PostMessageA(Loop().queueWindow, WM_KEYUP, key, 1 | (scan << 16) | (3u << 30));
      }
    }, kUntilDone));
  };
  std::vector<std::pair<WPARAM, UINT>> keys(static_cast<size_t>(downs), {VK_DOWN, 0x50});
  keys.push_back({VK_RIGHT, 0x4D});
  keys.push_back({VK_DOWN, 0x50});
  queue(keys);
  // From the keyboard the last keys may still be on their way: the menu is given time to come to "Replay" (a key gone
  // astray leaves it elsewhere, or Enter below plays no replay through the ball camera).
  WaitUntil([] {
    const AfterShotMenuSeen now = AskAfterShotMenu();
    return now.camerasOpen && now.rows.find("*Replay") != std::string::npos;
  }, 10000);
  const AfterShotMenuSeen keyed = AskAfterShotMenu();
  log << "after the keys " << keyed.rows << (keyed.camerasOpen ? " cameras open" : "") << "\n";
  log << "on the replay row " << (keyed.rows.find("*Replay") != std::string::npos) << " cameras open "
      << keyed.camerasOpen << "\n";
  struct Seen {
    std::set<int> kinds;
    int teePasses = 0, teeBallShown = 0;  // pictures before the impact with the tee in view, and with the ball on it
  };
  auto seen = std::make_shared<Seen>();
  auto watched = std::make_shared<std::unique_ptr<WatchedScene>>();
  uint32_t framesBefore = 0;
  EXPECT_TRUE(OnProgramThread([seen, watched, &framesBefore] {
    framesBefore = ReplayFramesPresented;
    *watched = std::make_unique<WatchedScene>(Svc().scene, [seen] {
      TMountedMovingCamera* c = ActiveMovingCamera;
      if (!ShotReplayRunning() || !c) return;
      seen->kinds.insert(c->kind);
      // The golfer swings at the ball lying on the tee.
      TPlayer* p = GolferToPlay();
      Vector3 tee{};
      if (!p || !ListedAnimation(&GolferSwing(*p)) || GolferBall(*p).playing || GolferBall(*p).landed ||
          !ShotAnimationsFrom(&tee))
        return;
      const TGolfView& v = c->running && c->framesDrawn > 0 ? c->camView : CurrentMainView ? *CurrentMainView : MainView;
      if (const int shown = BallWhiteShownAt(v, tee); shown >= 0) {
        ++seen->teePasses;
        seen->teeBallShown += shown;
      }
    });
    (*watched)->Install();
  }, kUntilDone));
  queue({{VK_RETURN, 0x1C}});
  const bool replayed = WaitUntil([framesBefore] {
    return ReadOnProgramThread([framesBefore] {
      return ReplayFramesPresented != framesBefore && !ShotReplayRunning() && AfterShotMenuShown();
    }, false, 2000);
  }, 120000);
  EXPECT_TRUE(OnProgramThread([watched] { (*watched)->Remove(); }, kUntilDone));
  log << "replayed " << replayed << " cameras";
  for (const int kind : seen->kinds) log << " " << CameraKindName(kind);
  log << "\nbefore the impact " << seen->teePasses << " ball on the tee " << seen->teeBallShown << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The after-shot menu's keys around the run's first replay, with mulligans on (Ok, Mulligan, Auto Replay, Replay,
// Save shot), given first as a driver outside the program gives them: lines of the program's followed input script,
// written together, "+N" each N ms after the line before. Down to "Replay", Right into its cameras, Down and Return
// replay the shot; once the menu is back, Down three times, Right and Down three times come to the fourth camera of
// the list beside "Replay". Return replays again, and after that each single press, pressed once the last was taken,
// moves the menu one row and no more. The findings: "after the script: <rows> [cameras open] [on camera <n>]" and
// "single <key>: <rows> ...".
std::string KeysAroundTheFirstReplay(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::string keys = demo + "/aftershotkeys.follow", script = demo + "/aftershotkeys.script";
  std::ofstream(keys).close();
  std::ofstream(script) << "follow " << keys << "\n";
  setenv("WINAPI_INPUT_SCRIPT", script.c_str(), 1);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] { GolferToPlay()->SetMulliganRule(1); }, kUntilDone));
  DriveToTheAfterShotMenu();
  log << "menu " << AskAfterShotMenu().rows << "\n";
  const auto state = [] {
    const AfterShotMenuSeen now = AskAfterShotMenu();
    const int camera = ReadOnProgramThread([] { return AfterShotCameraFocusRow(); }, -1);
    return now.rows + (now.camerasOpen ? " cameras open" : "") +
           (camera >= 0 ? " on camera " + std::to_string(camera) : std::string());
  };
  const auto replay = [](const std::function<void()>& choose) {
    const uint32_t before = ReadOnProgramThread([] { return ReplayFramesPresented; }, 0u);
    choose();
    return WaitUntil([before] {
      return ReadOnProgramThread([before] {
        return ReplayFramesPresented != before && !ShotReplayRunning() && AfterShotMenuShown();
      }, false, 2000);
    }, 120000);
  };
  const auto say = [&keys](const char* lines) { std::ofstream(keys, std::ios::app) << lines; };
  log << "replayed " << replay([&] {
    say("0 press DOWN\n+400 press DOWN\n+400 press DOWN\n+500 press RIGHT\n+500 press DOWN\n+500 press RETURN\n");
  }) << "\n";
  say("0 press DOWN\n+400 press DOWN\n+400 press DOWN\n+500 press RIGHT\n+500 press DOWN\n+400 press DOWN\n"
      "+400 press DOWN\n");
  // Until the last key is taken, however loaded the machine: the camera the keys come to, or where they went astray.
  WaitUntil([] { return ReadOnProgramThread([] { return AfterShotCameraFocusRow(); }, -1) >= 3; }, 15000);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  log << "after the script: " << state() << "\n";
  log << "replayed again " << replay([] { PressKey(VK_RETURN, 0x1C); }) << ": " << state() << "\n";
  struct Key {
    BYTE key, scan;
    const char* name;
  };
  for (const Key& k : {Key{VK_DOWN, 0x50, "down"}, Key{VK_DOWN, 0x50, "down"}, Key{VK_DOWN, 0x50, "down"},
                       Key{VK_RIGHT, 0x4D, "right"}, Key{VK_DOWN, 0x50, "down"}}) {
    const std::string before = state();
    PressKey(k.key, k.scan);
    WaitUntil([&before, &state] { return state() != before; }, 10000);
    // A key taken twice, or held on, would move the menu on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(450));
    log << "single " << k.name << ": " << state() << "\n";
  }
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The virtual clock moved a millisecond at a time until the golfer's address animation takes its next step (false: none
// within five seconds).
bool NextAddressStep(const GolferEventHandler* golfer) {
  const int32_t before = golfer->AnimationValue();
  for (int ms = 0; ms < 5000; ++ms) {
    wt::AdvanceClock(1);
    if (golfer->AnimationValue() != before) return true;
  }
  return false;
}

// After the drive, with the after-shot menu up, on the virtual clock: the golfer at his new place waggles at address
// and the view under him is drawn just before a step of the waggle, the parts over it (his sprite among them) just
// after, as drawing takes its time: once with the view drawn anew and the parts over it, then left to the program's
// next pass; and once with only the parts drawn again over the kept view. Each time the frame shown then is looked at
// around the golfer against the view drawn anew at that moment (the same step): he stands once, so the two are alike.
// ROUNDUI_SHOTS=DIR keeps the pairs. The findings, per way: "<way> steps <waggle steps reached> unlike <pixels>".
std::string GolferOnceAtTheAfterShotMenu(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  DriveToTheAfterShotMenu();
  // All on the program's thread at once, so that the clock moves only as the test moves it.
  EXPECT_TRUE(OnProgramThread([&] {
    OnTheVirtualClock();
    GolferEventHandler* golfer = InRound().golfer;
    if (!golfer || !AfterShotMenuShown()) return;
    const auto nextStep = [golfer] { return NextAddressStep(golfer); };
    const auto inWaggle = [&] {
      for (int step = 0; step < 40; ++step) {
        if (GolferAnimStep(golfer->AnimationValue()) > 0) return true;
        if (!nextStep()) return false;
      }
      return false;
    };
    for (const bool partsOnly : {false, true}) {
      const char* way = partsOnly ? "parts" : "view";
      int steps = 0;
      if (inWaggle()) {
        InvalidateRoundView();
        PresentRoundFrame();
        const int32_t before = golfer->AnimationValue();
        if (partsOnly) {
          steps += nextStep();
          InvalidateRoundParts();
          PresentRoundFrame();
        } else {
          DrawRoundView();
          steps += nextStep();
          DrawRoundPartsOverView();
          UpdateScreen();
          // The program's next pass, at the same moment.
          Svc().round->InRoundOnIdle();
        }
        steps += golfer->AnimationValue() != before && GolferAnimStep(before) > 0;
      }
      // -1: no frame to look at.
      wt::HostFrameData shown, anew;
      long long unlike = -1;
      if (wt::HostFrame(&shown)) {
        InvalidateRoundView();
        PresentRoundFrame();
        // Beside and below the golfer drawn anew, from his head down (a club waggled reaches out beside him): the
        // pin's cloth on the horizon behind him takes its frames by its own due times.
        const MARect r = golfer->figureRect;
        const int32_t dx = (r.right - r.left) / 2, dy = (r.bottom - r.top) / 8;
        if (wt::HostFrame(&anew) && anew.pixels.size() == shown.pixels.size() && r.right > r.left) {
          unlike = 0;
          for (int32_t y = std::max(0, r.top); y < std::min(anew.height, r.bottom + dy); ++y)
            for (int32_t x = std::max(0, r.left - dx); x < std::min(anew.width, r.right + dx); ++x) {
              const size_t i = static_cast<size_t>(y) * anew.width + x;
              unlike += shown.pixels[i] != anew.pixels[i];
            }
        }
      }
      if (const char* dir = getenv("ROUNDUI_SHOTS")) {
        const std::string end = std::string("_") + way + (hardware ? "_d3d.ppm" : "_sw.ppm");
        KeepFrame(shown, std::string(dir) + "/aftershot_shown" + end);
        KeepFrame(anew, std::string(dir) + "/aftershot_anew" + end);
      }
      log << way << " steps " << steps << " unlike " << unlike << "\n";
    }
  }, kUntilDone));
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

// On the tee, on the virtual clock, the golfer waggles at address: each step of his address animation that the
// program's idle pass meets is drawn over the view kept without him, and the hole's view is not drawn again for it.
// After each step the frame shown is looked at around the golfer against the view drawn anew at that moment (the same
// step): the two are alike. First the view drawn as before (the scene's own figure under the sprite) is set against
// the view drawn now. ROUNDUI_SHOTS=DIR keeps the pairs. The findings: "changed <pixels>", then "steps <waggle steps
// drawn> views <views drawn by the steps' passes> over <steps drawn over the kept view> figure <pixels of the
// figure's area> unlike <pixels>".
std::string WaggleOverTheKeptView(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  EXPECT_TRUE(OnProgramThread([&] {
    OnTheVirtualClock();
    GolferEventHandler* golfer = InRound().golfer;
    if (!golfer) return;
    const auto nextStep = [golfer] { return NextAddressStep(golfer); };
    // The view as it was drawn before, with the scene's own figure under the golfer's sprite, then as now.
    wt::HostFrameData before, after;
    DrawRoundView();
    DrawRoundPartsOverView();
    UpdateScreen();
    const bool beforeKept = wt::HostFrame(&before);
    InvalidateRoundView();
    PresentRoundFrame();
    long long changed = -1;
    if (beforeKept && wt::HostFrame(&after) && after.pixels.size() == before.pixels.size()) {
      changed = 0;
      for (size_t i = 0; i < after.pixels.size(); ++i) changed += before.pixels[i] != after.pixels[i];
    }
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      KeepFrame(before, std::string(dir) + "/waggle_before" + (hardware ? "_d3d.ppm" : "_sw.ppm"));
      KeepFrame(after, std::string(dir) + "/waggle_after" + (hardware ? "_d3d.ppm" : "_sw.ppm"));
    }
    log << "changed " << changed << "\n";
    int steps = 0;
    uint32_t views = 0;
    const uint32_t overBefore = golfer->stepsOverView;
    long long unlike = 0, figure = 0;
    wt::HostFrameData shown, anew;
    // Twelve steps: the still stance, the waggle's pictures and the stance again.
    for (int step = 0; step < 12 && nextStep(); ++step) {
      const uint32_t viewsBefore = RoundViewsDrawn;
      Svc().round->InRoundOnIdle();
      views += RoundViewsDrawn - viewsBefore;
      ++steps;
      const MARect r = golfer->drawnRect;
      if (!wt::HostFrame(&shown)) continue;
      // The same pass with the view drawn anew.
      InvalidateRoundView();
      Svc().round->InRoundOnIdle();
      if (!wt::HostFrame(&anew) || anew.pixels.size() != shown.pixels.size()) continue;
      // The figure's area and as much again beside it (a club waggled reaches out), from his head down: the pin's
      // cloth on the horizon behind him takes its frames by its own due times.
      const int32_t dx = (r.right - r.left) / 2, dy = (r.bottom - r.top) / 8;
      for (int32_t y = std::max(0, r.top); y < std::min(anew.height, r.bottom + dy); ++y)
        for (int32_t x = std::max(0, r.left - dx); x < std::min(anew.width, r.right + dx); ++x) {
          const size_t i = static_cast<size_t>(y) * anew.width + x;
          unlike += shown.pixels[i] != anew.pixels[i];
          ++figure;
        }
    }
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      const std::string end = hardware ? "_d3d.ppm" : "_sw.ppm";
      KeepFrame(shown, std::string(dir) + "/waggle_shown" + end);
      KeepFrame(anew, std::string(dir) + "/waggle_anew" + end);
    }
    log << "steps " << steps << " views " << views << " over " << golfer->stepsOverView - overBefore << " figure "
        << figure << " unlike " << unlike << "\n";
  }, kUntilDone));
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, TheMenuBarOffersTheAfterShotChoicesAndItsHotKeyChooses) {
  const std::string log = RoundInChild("menubar", AfterShotFromTheMenuBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("replayed, result 9\n"), std::string::npos) << log;
  EXPECT_NE(log.find("result 6 strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("bar after \n"), std::string::npos) << "the bar's choices go with the menu: " << log;
}

TEST_F(ProgramRoundTest, DownMovesTheAfterShotMenusRowOneAtATimeThroughTheWindow) {
  const std::string log = RoundInChild("aftershotdown", [](const std::string& demo, const std::string& registry) {
    return DownTheAfterShotMenu(demo, registry, false);
  });
  std::printf("%s", log.c_str());
  const size_t at = log.find("one row a press ");
  ASSERT_NE(at, std::string::npos) << log;
  int steps = -1, rows = -2;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "one row a press %d of %d", &steps, &rows), 2) << log;
  EXPECT_GE(rows, 3) << log;
  EXPECT_EQ(steps, rows) << log;
  EXPECT_NE(log.find("cameras beside the menu 1\n"), std::string::npos) << log;
}

// The golfer's waggle at address, in software and on the hardware back end: a step is his picture drawn again over
// the view kept without him, not the hole drawn whole, and the frame is the one the view drawn anew gives.
TEST_F(ProgramRoundTest, EachStepOfTheGolfersWaggleIsDrawnOverTheKeptViewNotTheHoleDrawnAgain) {
  for (const bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "waggle_d3d" : "waggle_sw",
                                         [hardware](const std::string& demo, const std::string& registry) {
                                           return WaggleOverTheKeptView(demo, registry, hardware);
                                         });
    std::printf("%s", log.c_str());
    SCOPED_TRACE(hardware ? "hardware" : "software");
    int steps = -1, views = -1, over = -1;
    long long figure = -1, unlike = -1;
    long long changed = -1;
    const size_t at = log.find("steps ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str(), "changed %lld", &changed), 1) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "steps %d views %d over %d figure %lld unlike %lld", &steps, &views, &over,
                          &figure, &unlike),
              5)
        << log;
    EXPECT_EQ(steps, 12) << log;
    EXPECT_EQ(views, 0) << "the hole's view is drawn again for a step of the waggle";
    EXPECT_EQ(over, steps) << log;
    EXPECT_GT(figure, 1000) << log;
    EXPECT_EQ(unlike, 0) << "the frame shown is the view drawn anew";
    // Against the view drawn with the scene's own figure under the sprite, only that figure's fringe goes: it stood a
    // pixel beside the sprite's outline.
    EXPECT_GE(changed, 0) << log;
    EXPECT_LE(changed, figure / std::max(steps, 1) / 100) << log;
  }
}

// While the after-shot menu waits, the golfer at the ball's new place stands once, in software and on the hardware back
// end, when a step of his waggle comes between the view drawn and his sprite drawn over it: the view is drawn again
// with the sprite's step, at once or by the program's next pass.
TEST_F(ProgramRoundTest, AtTheAfterShotMenuAWaggleStepBetweenTheViewAndTheGolfersSpriteStandsNoSecondGolfer) {
  for (const bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "aftershotgolfer_d3d" : "aftershotgolfer_sw",
                                         [hardware](const std::string& demo, const std::string& registry) {
                                           return GolferOnceAtTheAfterShotMenu(demo, registry, hardware);
                                         });
    std::printf("%s", log.c_str());
    for (const char* way : {"view", "parts"}) {
      int steps = -1;
      long long unlike = -1;
      const size_t at = log.find(std::string(way) + " steps ");
      ASSERT_NE(at, std::string::npos) << log;
      ASSERT_EQ(std::sscanf(log.c_str() + at + std::strlen(way), " steps %d unlike %lld", &steps, &unlike), 2) << log;
      EXPECT_EQ(steps, 2) << (hardware ? "hardware " : "software ") << way << ": a waggle step came between";
      EXPECT_EQ(unlike, 0) << (hardware ? "hardware " : "software ") << way
                           << ": the frame shown is the view drawn anew";
    }
  }
}

TEST_F(ProgramRoundTest, TheAfterShotCountdownStopsWithTheReplayRowAndAnAutomaticReplayGivesTheMenuBackWithoutOne) {
  const std::string log = RoundInChild("aftershotcountdown", ReplayAndTheAfterShotCountdown);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find(" cameras open\n"), std::string::npos) << log;
  EXPECT_NE(log.find("a minute with the cameras open: menu 1 strokes 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("replayed 1, a minute later menu up 1 strokes 0\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, KeysQueuedBackToBackChooseTheBallCameraWhoseReplaySwingsAtTheBallOnTheTee) {
  for (const bool keyboard : {true, false}) {
    const std::string log = RoundInChild(keyboard ? "aftershotkeyboard" : "aftershotkeys",
                                         [keyboard](const std::string& demo, const std::string& registry) {
                                           return KeysQueuedBackToBackAtTheAfterShotMenu(demo, registry, keyboard);
                                         });
    std::printf("%s", log.c_str());
    const char* way = keyboard ? "from the keyboard" : "posted";
    EXPECT_NE(log.find("menu *Ok, "), std::string::npos) << way << "\n" << log;
    EXPECT_EQ(log.find(", 0 rows down to Replay\n"), std::string::npos) << way << "\n" << log;
    EXPECT_NE(log.find("on the replay row 1 cameras open 1\n"), std::string::npos) << way << "\n" << log;
    EXPECT_NE(log.find("replayed 1 cameras kFullBallCam\n"), std::string::npos) << way << "\n" << log;
    int before = 0, onTee = 0;
    const size_t at = log.find("before the impact ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "before the impact %d ball on the tee %d", &before, &onTee), 2) << log;
    EXPECT_GT(before, 0) << way << ": the swing before the impact was not seen";
    EXPECT_GE(onTee * 4, before * 3) << way << ": the golfer swung at an empty tee";
  }
}

// Keys given after the run's first replay reach the menu in the order given, each moving it one row: a driver's
// lines written together came out of order (the last two Downs before the Right), and the menu ran to "Save shot".
TEST_F(ProgramRoundTest, AfterTheFirstReplayTheAfterShotMenuTakesEachKeyInTurnOneRowAPress) {
  const std::string log = RoundInChild("keysaroundreplay", KeysAroundTheFirstReplay);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("menu *Ok, Mulligan, Auto Replay, Replay, Save shot\n"), std::string::npos) << log;
  EXPECT_NE(log.find("replayed 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("after the script: Ok, Mulligan, Auto Replay, *Replay, Save shot cameras open on camera "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("replayed again 1: *Ok, Mulligan, Auto Replay, Replay, Save shot\n"), std::string::npos) << log;
  const char* singles[] = {"single down: Ok, *Mulligan, Auto Replay, Replay, Save shot\n",
                           "single down: Ok, Mulligan, *Auto Replay, Replay, Save shot\n",
                           "single down: Ok, Mulligan, Auto Replay, *Replay, Save shot cameras open\n",
                           "single right: Ok, Mulligan, Auto Replay, *Replay, Save shot cameras open on camera 0\n",
                           "single down: Ok, Mulligan, Auto Replay, *Replay, Save shot cameras open on camera "};
  size_t at = 0;
  for (const char* line : singles) {
    at = log.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << log;
  }
}

TEST_F(ProgramRoundTest, AReplayDrawsTheOtherGolfersBallLyingDownTheHole) {
  const std::string log = RoundInChild("aftershototherball", TheOtherGolfersBallInAReplay);
  std::printf("%s", log.c_str());
  int replayed = 0, passes = 0, listed = 0, flying = 0, far = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "replayed %d passes %d tom's ball listed %d ada's flying %d tom's ball from the tee %d",
                        &replayed, &passes, &listed, &flying, &far),
            5)
      << log;
  EXPECT_EQ(replayed, 1);
  EXPECT_GT(far, 20) << "Tom's drive stayed on the tee";
  // A loaded machine shows eight pictures of the replay, three of them in the flight.
  EXPECT_GT(flying, 1) << "Ada's ball did not fly in the replay";
  EXPECT_EQ(listed, passes) << "Tom's ball was missing from the replay's list";
}

TEST_F(ProgramRoundTest, MovingOnFromTheReplayRowClosesTheCameraListAndLeavesOneLitRowOnTheScreen) {
  const std::string log = RoundInChild("aftershotreplayrow", [](const std::string& demo, const std::string& registry) {
    return DownTheAfterShotMenu(demo, registry, true);
  });
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("screen 640x480 "), std::string::npos) << log;
  EXPECT_NE(log.find("cameras open\n"), std::string::npos) << log;
  const size_t at = log.find("off the replay row: ");
  ASSERT_NE(at, std::string::npos) << log;
  int inRow = 0, elsewhere = -1, edge = -1;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "off the replay row: light in row %d elsewhere %d list edge %d", &inRow,
                        &elsewhere, &edge),
            3)
      << log;
  EXPECT_GT(inRow, 0);
  EXPECT_EQ(elsewhere, 0) << "the old row's light stays on the screen";
  EXPECT_EQ(edge, 0) << "the camera list stays on the screen";
}

// After a drive and putts the after-shot view shows the golfer once, in software and on the hardware back end: the
// view placed behind the ball at rest drew the golfer turned by the last shot's aim, a mirrored figure beside him.
TEST_F(ProgramRoundTest, AfterEachPuttTheAfterShotViewShowsOneGolfer) {
  for (const bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "putt_d3d" : "putt_sw", [hardware](const std::string& demo,
                                                                                      const std::string& registry) {
      return PuttsWatchedAtTheAfterShotMenu(demo, registry, hardware);
    });
    std::printf("%s", log.c_str());
    int frames = 0, most = 0, fewest = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "frames %d most figures %d fewest %d", &frames, &most, &fewest), 3) << log;
    EXPECT_GE(frames, 5) << (hardware ? "hardware" : "software") << ": the golfer is seen after the putt";
    EXPECT_EQ(most, 1) << (hardware ? "hardware" : "software") << ": one golfer figure in every frame";
  }
}

}  // namespace
