// The real program (its providers and ProgramMain on a thread of its own, headless) on the demo installation: the
// main menu's Game Modes button, a mode chosen and accepted, and Tee off starting a round of that mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "demo.h"
#include "support/demo_installation.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "framework/core/preferencevalues.h"
#include "frontend/calibration.h"
#include "frontend/gamemodes.h"
#include "frontend/highlights.h"
#include "frontend/listbox.h"
#include "frontend/paneldemo.h"
#include "frontend/rangemenu.h"
#include "roundui/clubbar.h"
#include "roundui/holeinfo.h"
#include "frontend/screens.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/mousepointer.h"
#include "platformlib/display/displaymode.h"
#include "platformlib/gfx/windowdesc.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "support/altkey.h"
#include "support/childprocess.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "support/holetwo.h"
#include "roundui/settingsbar.h"
#include "roundui/powermeter.h"
#include "roundui/gameui.h"
#include "golf/golfmsg.h"
#include "course/savedfiles.h"
#include "course/terrain.h"
#include "golf/shotfile.h"
#include "frontend/savedgames.h"
#include "windows.h"
#include "mmsystem.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "support/tempfolder.h"
#include "support/ballshown.h"
#include "support/scenewatch.h"
#include "support/xdisplay.h"
#include "support/xgrab.h"
#include "framework/core/frameanim.h"
#include "golf/player.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/camkinds.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "roundui/aftershot.h"

namespace {

namespace fs = std::filesystem;

// Runs `scenario` in a child process over a fresh demo installation of its own.
template <typename Scenario>
void OnFreshDemo(const char* name, Scenario scenario) {
  std::string pattern = TempFolderPattern(std::string("teebox_") + name);
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  RunInChildProcess([&] { scenario(demo); });
  fs::remove_all(demo);
}

}  // namespace

TEST(ProgramGameModes, TheMainMenuChoosesATournamentAndTeeOffStartsIt) {
  OnFreshDemo("modes", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    // The Game Modes picture button, clicked where it is.
    ASSERT_TRUE(ClickMenuPicture("Select between 9 modes of play"));
    ASSERT_TRUE(ScreenComesUp(GameModesScreen));
    // Tournament from the list, two rounds, the wind calm, then Main Menu.
    ASSERT_TRUE(OnProgramThread([] {
      TListBoxADV* list = GameModesScreen->list;
      const int row = RowOfGameMode(kModeTournament);
      ClickAt(MARect{list->left + 10, list->top + row * list->RowHeight(), list->left + 30,
                     list->top + (row + 1) * list->RowHeight()});
    }));
    ASSERT_TRUE(WaitUntil([] {
      bool chosen = false;
      OnProgramThread([&] { chosen = GameModesScreen && GameModesWorkingCopy().mode == kModeTournament; });
      return chosen;
    }));
    ASSERT_TRUE(OnProgramThread([] { ClickAt(RectOf(GameModesScreen->values[TGameModesADV::kRounds])); }));
    ASSERT_TRUE(WaitUntil([] {
      bool two = false;
      OnProgramThread([&] { two = GameModesScreen && GameModesWorkingCopy().rounds == 2; });
      return two;
    }));
    ASSERT_TRUE(OnProgramThread([] { PostAltKey(Loop().queueWindow, 'm'); }));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    ASSERT_TRUE(OnProgramThread([] {
      ASSERT_NE(CurrentGame(), nullptr);
      EXPECT_EQ(CurrentGame()->mode, kModeTournament);
      EXPECT_EQ(CurrentGame()->state.lead, 2);
      EXPECT_EQ(CurrentGame()->state.holeCount, 18);
    }));
    EXPECT_TRUE(fs::exists(demo + "/LastGame.dat"));
    // Tee off plays the tournament.
    ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
    ASSERT_TRUE(WaitUntil([] {
      bool running = false;
      OnProgramThread([&] { running = CurrentGame() && CurrentGame()->mode == kModeTournament && CurrentGame()->roundRunning; });
      return running;
    })) << [] {
      std::string state;
      OnProgramThread([&] {
        state = "mode " + std::to_string(CurrentGame() ? CurrentGame()->mode : -1) + ", running " +
                std::to_string(CurrentGame() ? CurrentGame()->roundRunning : 0) + ", last message: " + LastMessageText();
      });
      return state;
    }();
    EXPECT_EQ(program.Close(), 0);
  });
}

// The Game Modes screen's list: `mode` chosen, then Main Menu.
void ChooseGameMode(int mode) {
  ASSERT_TRUE(ClickMenuPicture("Select between 9 modes of play"));
  ASSERT_TRUE(ScreenComesUp(GameModesScreen));
  ASSERT_TRUE(OnProgramThread([mode] {
    TListBoxADV* list = GameModesScreen->list;
    const int row = RowOfGameMode(mode);
    ClickAt(MARect{list->left + 10, list->top + row * list->RowHeight(), list->left + 30,
                   list->top + (row + 1) * list->RowHeight()});
  }));
  ASSERT_TRUE(WaitUntil([mode] {
    bool chosen = false;
    OnProgramThread([&] { chosen = GameModesScreen && GameModesWorkingCopy().mode == mode; });
    return chosen;
  }));
  ASSERT_TRUE(OnProgramThread([] { PostAltKey(Loop().queueWindow, 'm'); }));
  ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
}

// The round under way: its mode and the folder of its course, once the golfer may swing.
std::string RoundUnderWay() {
  std::string round;
  WaitUntil([&] {
    auto seen = std::make_shared<std::string>();
    if (OnProgramThread([seen] {
          const TGame* g = CurrentGame();
          if (g && g->roundRunning) *seen = std::to_string(g->mode) + " " + g->courseName;
        }, 2000))
      round = *seen;
    return !round.empty();
  }, 60000);
  return round;
}

// From the start to a range game under way: Game Modes' driving range, Tee off with Ada, the range menu's
// facility (the driving range unless told).
// `seat`, when given, seats the first slot's golfer `name` on the program's thread.
void PlayOnTheDrivingRange(RunningProgram& program, int facility = 0, const char* name = "Ada",
                           const std::function<void()>& seat = {}) {
  ASSERT_TRUE(program.Started(30000));
  ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
  ChooseGameMode(kModeDrivingRange);
  ASSERT_TRUE(TeeOffFromMainMenu(name, seat));
  ASSERT_TRUE(ScreenComesUp(DrivingRangeScreen));
  ASSERT_TRUE(OnProgramThread([facility] { ClickAt(RectOf(DrivingRangeScreen->facilities[facility])); }));
  const std::string range = RoundUnderWay();
  ASSERT_EQ(range.rfind(std::to_string(kModeDrivingRange) + " ", 0), 0u) << range;
  EXPECT_NE(range, std::to_string(kModeDrivingRange) + " SEDGEFEN") << "the range is played on its own folder";
}

// A person practises on the driving range; when that game ends (the game's own end, not the player's quit) the main
// menu comes back with the range as Today's Game, and no practice hole is played on the range's folder.
TEST(ProgramGameModes, TheMainMenuFollowsTheDrivingRange) {
  OnFreshDemo("range", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_NO_FATAL_FAILURE(PlayOnTheDrivingRange(program));
    ASSERT_TRUE(OnProgramThread([] { PostGolfMessage(kGolfQuit); }));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    EXPECT_TRUE(OnProgramThread([] {
      const TGame* g = CurrentGame();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->mode, kModeDrivingRange);
      EXPECT_EQ(g->roundRunning, 0u);
      EXPECT_EQ(Loop().QuitRequest, 0);
    }));
    EXPECT_EQ(program.Close(), 0);
  });
}

// The last picture shown, as the program's next few frames leave it.
winapi::testing::HostFrameData FrameShownNow() {
  namespace wt = winapi::testing;
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 2; }, 20000);
  wt::HostFrameData frame;
  wt::HostFrame(&frame);
  return frame;
}

void KeepFrame(const winapi::testing::HostFrameData& frame, const std::string& name) {
  const char* folder = getenv("RANGE_SHOTS");
  if (!folder) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  for (uint32_t c : frame.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// Pixels of `r` that differ between two pictures.
int ChangedIn(const winapi::testing::HostFrameData& a, const winapi::testing::HostFrameData& b, const MARect& r) {
  if (a.width != b.width || a.height != b.height) return -1;
  int changed = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min<int32_t>(r.bottom, a.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min<int32_t>(r.right, a.width); ++x)
      changed += a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * a.width + x];
  return changed;
}

// Waits for the round's settings bar to be open (or closed).
bool SettingsBarComes(bool open, int limitMs = 20000) {
  return WaitUntil([open] {
    return ReadOnProgramThread([open] { return SettingsBar() && SettingsBar()->Open() == open; }, false, 2000);
  }, limitMs);
}

// The range with a computer golfer first in the group: it practises shot after shot for as long as the person lets
// it, and the person leaves on its turn as on their own, by the settings bar's Exit Game; its next shot waits while
// the bar is open. The main menu follows, as after a person's practice.
TEST(ProgramGameModes, APersonLeavesTheDrivingRangeWhileAComputerGolferPractisesThere) {
  OnFreshDemo("rangecomputer", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_NO_FATAL_FAILURE(
        PlayOnTheDrivingRange(program, 0, "Orla Fenwick", [] { SeatOrlaFenwick(*CurrentGame(), 0); }));
    const auto shotsPlayed = [] {
      return ReadOnProgramThread([] {
        const auto* g = dynamic_cast<const TDrivingRangeGame*>(CurrentGame());
        return g && g->roundRunning ? static_cast<int>(g->shots.size()) : -1;
      }, -1, 2000);
    };
    // She is at it: a shot played and the next under way, with nobody's swing awaited.
    ASSERT_TRUE(WaitUntil([&] { return shotsPlayed() >= 1; }, 120000));
    const auto toggleRect = [] {
      return ReadOnProgramThread([] {
        TSettingsUI* bar = SettingsBar();
        return bar && bar->toggle && (bar->flags & kHandlerShown) ? RectOf(bar->toggle) : MARect{};
      }, MARect{}, 2000);
    };
    MARect toggle{};
    ASSERT_TRUE(WaitUntil([&] { return (toggle = toggleRect()).right > toggle.left; }, 60000))
        << "the settings toggle is not shown on the computer golfer's turn";
    ASSERT_TRUE(OnProgramThread([] { EXPECT_FALSE(AwaitingSwing()); }));
    MARect bar{};
    ASSERT_TRUE(OnProgramThread([&] { bar = SettingsBar()->toggle->popupRect; }));
    const MARect buttons{bar.left, bar.top, toggle.left, bar.bottom};
    const auto closed = FrameShownNow();
    KeepFrame(closed, "computer_closed");
    ASSERT_TRUE(OnProgramThread([toggle] { ClickAt(toggle); }));
    ASSERT_TRUE(SettingsBarComes(true, 60000))
        << "the settings bar did not open on the computer golfer's turn";
    const auto open = FrameShownNow();
    KeepFrame(open, "computer_open");
    EXPECT_GT(ChangedIn(closed, open, buttons), (buttons.right - buttons.left) * (buttons.bottom - buttons.top) / 10)
        << "the open bar is not on the screen";
    // The open bar holds her next shot: at most the one already under way is played while it stays open.
    const int atOpen = shotsPlayed();
    ASSERT_TRUE(WaitUntil([] {
      return ReadOnProgramThread([] { return ComputerTurnHeld(); }, false, 2000);
    }, 120000)) << "the computer golfer's next shot did not wait for the open settings bar";
    EXPECT_LE(shotsPlayed(), atOpen + 1);
    ASSERT_TRUE(OnProgramThread([] {
      TSettingsBtn* exit = SettingsBar()->Button(kSettingsExitGame);
      ASSERT_NE(exit, nullptr);
      ClickAt(RectOf(exit));
    }));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    EXPECT_TRUE(OnProgramThread([] {
      const TGame* g = CurrentGame();
      ASSERT_NE(g, nullptr);
      EXPECT_EQ(g->roundRunning, 0u);
      EXPECT_EQ(Loop().QuitRequest, 0);
    }));
    EXPECT_EQ(program.Close(), 0);
  });
}

// After a shot on the range the settings toggle opens its bar on the screen at once, and closing it takes the bar
// off the screen at once: the person sees what they toggled without waiting for another shot's pictures.
TEST(ProgramGameModes, TheSettingsBarToggledAfterARangeShotIsSeenAtOnce) {
  OnFreshDemo("rangetoggle", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    // A person practises: the golfer of the first slot is theirs.
    ASSERT_NO_FATAL_FAILURE(PlayOnTheDrivingRange(program, 0, "Ada", [] {
      TGame* g = CurrentGame();
      ASSERT_EQ(g->players->SetComputer(0, false), kRecordOk);
      g->players->GetPlayer(0)->flags |= kGolferTakesPart | kGolferFlag5;
    }));
    ASSERT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return AwaitingSwing() && PersonToPlay(); }, false, 2000); }, 120000));
    KeepFrame(FrameShownNow(), "before");
    // A swing of three presses of the space bar; any strike makes a range shot.
    for (int press = 0; press < 3; ++press) {
      keybd_event(VK_SPACE, 0x39, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      keybd_event(VK_SPACE, 0x39, KEYEVENTF_KEYUP, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(600));
    }
    ASSERT_TRUE(WaitUntil([] {
      return ReadOnProgramThread([] {
        const auto* g = dynamic_cast<const TDrivingRangeGame*>(CurrentGame());
        return g && !g->shots.empty() && AwaitingSwing();
      }, false, 2000);
    }, 120000)) << "no second swing awaited after the range shot: " << ReadOnProgramThread([] {
      char text[160];
      std::snprintf(text, sizeof text, "meter %d awaiting %d status %x list %d pro %d", PowerMeter ? PowerMeter->state : -1,
                    AwaitingSwing(), GetGolfStatus(), CurrentHandlerList() == InRound().list, ActiveGolferSwingsPro());
      return std::string(text);
    }, std::string(), 2000);
    MARect toggle{}, bar{};
    ASSERT_TRUE(OnProgramThread([&] {
      TSettingsUI* settings = SettingsBar();
      ASSERT_NE(settings, nullptr);
      toggle = RectOf(settings->toggle);
      bar = settings->toggle->popupRect;
    }));
    // The bar's buttons: the open bar's rectangle left of the toggle.
    const MARect buttons{bar.left, bar.top, toggle.left, bar.bottom};
    const auto closed = FrameShownNow();
    KeepFrame(closed, "closed");
    ASSERT_TRUE(OnProgramThread([toggle] { ClickAt(toggle); }));
    ASSERT_TRUE(SettingsBarComes(true));
    const auto open = FrameShownNow();
    KeepFrame(open, "open");
    EXPECT_GT(ChangedIn(closed, open, buttons), (buttons.right - buttons.left) * (buttons.bottom - buttons.top) / 10)
        << "the open bar is not on the screen";
    ASSERT_TRUE(OnProgramThread([toggle] { ClickAt(toggle); }));
    ASSERT_TRUE(SettingsBarComes(false));
    const auto shut = FrameShownNow();
    KeepFrame(shut, "shut");
    EXPECT_GT(ChangedIn(open, shut, buttons), (buttons.right - buttons.left) * (buttons.bottom - buttons.top) / 10)
        << "the closed bar stays on the screen";
    EXPECT_EQ(program.Close(), 0);
  });
}

// The same in a window on an X display, through the SDL host, with the person's keys and clicks coming from the X
// server and the pictures read back from it: what the person sees changes at once when the bar opens and shuts.
TEST(ProgramGameModes, TheSettingsBarToggledAfterARangeShotIsSeenAtOnceInAWindow) {
  if (const std::string missing = xdisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
  OnFreshDemo("rangewindow", [](const std::string& demo) {
    xdisplay::Server x;
    std::string why;
    ASSERT_TRUE(x.Start(demo, &why)) << why;
    const std::string display = x.name();
    setenv("DISPLAY", display.c_str(), 1);
    setenv("WINAPI_HOST", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RunningProgram program(demo, demo + "/registry.txt", false);
    ASSERT_NO_FATAL_FAILURE(PlayOnTheDrivingRange(program, 0, "Ada", [] {
      TGame* g = CurrentGame();
      ASSERT_EQ(g->players->SetComputer(0, false), kRecordOk);
      g->players->GetPlayer(0)->flags |= kGolferTakesPart | kGolferFlag5;
    }));
    ASSERT_TRUE(winapi::testing::HostUsesSdl());
    const std::string window = xdisplay::WaitForWindow(display, "Zarvo Velmarth 99", 60000);
    ASSERT_FALSE(window.empty());
    xdisplay::Output(display, "xdotool windowactivate --sync " + window);
    ASSERT_TRUE(WaitUntil([] {
      return ReadOnProgramThread([] { return AwaitingSwing() && PersonToPlay(); }, false, 2000);
    }, 120000));
    for (int press = 0; press < 3; ++press)
      xdisplay::Output(display, "xdotool keydown space sleep 0.03 keyup space sleep 0.6");
    ASSERT_TRUE(WaitUntil([] {
      return ReadOnProgramThread([] {
        const auto* g = dynamic_cast<const TDrivingRangeGame*>(CurrentGame());
        return g && !g->shots.empty() && AwaitingSwing();
      }, false, 2000);
    }, 120000)) << "no second swing awaited after the range shot";
    MARect toggle{}, bar{};
    ASSERT_TRUE(OnProgramThread([&] {
      toggle = RectOf(SettingsBar()->toggle);
      bar = SettingsBar()->toggle->popupRect;
    }));
    const auto frame = FrameShownNow();
    // The window's pixels per pixel of the game's screen.
    const auto seen = [&](const char* name) {
      FrameShownNow();
      xgrab::Picture picture;
      EXPECT_TRUE(xgrab::Window(display, window, &picture));
      if (const char* folder = getenv("RANGE_SHOTS"))
        xgrab::Keep(picture, std::string(folder) + "/x-" + name + ".ppm");
      return picture;
    };
    const auto closed = seen("closed");
    ASSERT_GT(frame.width, 0);
    const double scale = static_cast<double>(closed.width) / frame.width;
    const int left = static_cast<int>(bar.left * scale), top = static_cast<int>(bar.top * scale),
              right = static_cast<int>(toggle.left * scale), bottom = static_cast<int>(bar.bottom * scale);
    const int area = (right - left) * (bottom - top);
    const std::string click = "xdotool mousemove --window " + window + " " +
                              std::to_string(static_cast<int>((toggle.left + toggle.right) / 2 * scale)) + " " +
                              std::to_string(static_cast<int>((toggle.top + toggle.bottom) / 2 * scale)) + " click 1";
    xdisplay::Output(display, click);
    ASSERT_TRUE(SettingsBarComes(true)) << "the click on the toggle did not open the bar";
    const auto open = seen("open");
    EXPECT_GT(xgrab::Changed(closed, open, left, top, right, bottom), area / 10) << "the open bar is not in the window";
    xdisplay::Output(display, click);
    ASSERT_TRUE(SettingsBarComes(false)) << "the click on the toggle did not shut the bar";
    const auto shut = seen("shut");
    EXPECT_GT(xgrab::Changed(open, shut, left, top, right, bottom), area / 10) << "the shut bar stays in the window";
    EXPECT_EQ(program.Close(), 0);
  });
}

// A person plays on the driving range; the range game ends and the program goes back to its menus, where the
// person chooses stroke play from Game Modes and tees off: that round is played on the course that Today's Game
// shows, not on the range the last game left behind.
TEST(ProgramGameModes, AStrokeGameChosenAfterTheDrivingRangeIsPlayedOnTheCourse) {
  OnFreshDemo("rangestroke", [](const std::string& demo) {
    StartInMainMenu = 1;
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_NO_FATAL_FAILURE(PlayOnTheDrivingRange(program));
    ASSERT_TRUE(OnProgramThread([] { PostGolfMessage(kGolfQuit); }));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    ChooseGameMode(kModeStroke);
    ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
    EXPECT_EQ(RoundUnderWay(), std::to_string(kModeStroke) + " SEDGEFEN");
    EXPECT_EQ(program.Close(), 0);
  });
}

// What the person sees at a practice facility once the golfer may swing: the hole, the hole panel's label, the club
// in hand, the surface under the ball and how far the ball lies from the pin.
struct AtFacility {
  int hole = -1;
  std::string label;
  int club = -1, lie = -1;
  float toPin = -1.0f;
};

AtFacility LookAtFacility() {
  auto seen = std::make_shared<AtFacility>();
  WaitUntil([seen] {
    OnProgramThread([seen] {
      const TGame* g = CurrentGame();
      const TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
      if (!AwaitingSwing() || !p || !HolePanel) return;
      seen->hole = g->state.hole;
      seen->label = HolePanel->holeLabel;
      seen->club = p->currentClub;
      seen->lie = p->ball.lie & 0x0F;
      seen->toPin = std::hypot(p->ball.position.x - g->pinPosition.x, p->ball.position.y - g->pinPosition.y);
    }, 2000);
    return !seen->label.empty();
  }, 120000);
  return *seen;
}

// Each facility of the range menu is played on its own hole of the range's course, which the hole panel names: the
// driving range from its tee with a long club, the chipping green from the short grass within a wedge's reach of
// its pin, the putting green from the green with the putter in hand.
TEST(ProgramGameModes, EachPracticeFacilityIsPlayedOnItsOwnHole) {
  constexpr int kFairway = 1, kTee = 6, kGreen = 7;
  const struct {
    int facility;
    const char* label;
    int lie, firstClub, lastClub;  // the club in hand within first..last (16-19 the wedges, 20 the putter)
    float nearest, farthest;       // the ball's distance from the pin, yards
  } cases[] = {
      {0, "Driving Range", kTee, 0, 15, 150.0f, 400.0f},
      {1, "Chipping Green", kFairway, 16, 19, 15.0f, 45.0f},
      {2, "Putting Green", kGreen, 20, 20, 2.0f, 20.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    OnFreshDemo("facility", [&c](const std::string& demo) {
      RunningProgram program(demo, demo + "/registry.txt");
      ASSERT_NO_FATAL_FAILURE(PlayOnTheDrivingRange(program, c.facility));
      const AtFacility at = LookAtFacility();
      EXPECT_EQ(at.hole, c.facility);
      EXPECT_EQ(at.label, c.label);
      EXPECT_EQ(at.lie, c.lie);
      EXPECT_GE(at.club, c.firstClub);
      EXPECT_LE(at.club, c.lastClub);
      EXPECT_GE(at.toPin, c.nearest);
      EXPECT_LE(at.toPin, c.farthest);
      EXPECT_EQ(program.Close(), 0);
    });
  }
}

// A person clicks the caption of a menu-bar item where the program draws it: the golfers screen's "Main Menu".
TEST(ProgramMenuBar, AClickOnTheDrawnMainMenuCaptionLeavesTheGolfersScreen) {
  OnFreshDemo("menubar", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    // One golfer chosen, so that the screen may be left.
    ASSERT_TRUE(OnProgramThread([] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      p->flags |= kGolferTakesPart;
      std::snprintf(p->name, sizeof p->name, "Ada");
    }));
    ASSERT_TRUE(ClickMenuPicture("Select which golfers will be competing"));
    ASSERT_TRUE(ScreenComesUp(GolfersScreen));
    // The middle of the caption's drawn pixels, found on the screen the program shows.
    int32_t x = -1, y = -1;
    ASSERT_TRUE(OnProgramThread([&] {
      TTextButtonADV* button = nullptr;
      for (uint32_t i = 0; MA_EventHandler* e = GolfersScreen->At(i); ++i)
        if (auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == "Main Menu") button = b;
      ASSERT_NE(button, nullptr);
      const WindowDesc* w = DrawnImage()->window;
      int32_t sumX = 0, sumY = 0, n = 0;
      for (int32_t row = button->top; row < button->bottom; ++row)
        for (int32_t col = button->left; col < button->right; ++col)
          if (reinterpret_cast<const uint16_t*>(w->pixels + row * w->rowbytes)[col] == button->colours[0]) {
            sumX += col;
            sumY += row;
            ++n;
          }
      ASSERT_GT(n, 0) << "caption not drawn";
      x = sumX / n;
      y = sumY / n;
    }));
    ASSERT_GE(x, 0);
    // The pointer goes there, the button is pressed, then released, as a person's hand does it.
    const LPARAM at = MAKELPARAM(x, y);
    ASSERT_TRUE(OnProgramThread([&] {
      SetCursorPos(x, y);
      QueueWindowProc(nullptr, WM_MOUSEMOVE, 0, at);
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(OnProgramThread([&] { QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(OnProgramThread([&] { QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at); }));
    EXPECT_TRUE(ScreenComesUp(MainMenuScreen));
    EXPECT_EQ(program.Close(), 0);
  });
}

// The demo's pictures of a player's own golfer and of a professional both land in the portrait's box (the demo's
// panel 52..262 x 180..500 under the menus' header), placed by their hot spots: between the two pictures the
// working background differs only inside the box.
TEST(ProgramGolfersScreen, APlayersGolferAndAProfessionalLandInThePortraitBox) {
  OnFreshDemo("portrait", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    ASSERT_TRUE(ClickMenuPicture("Select which golfers will be competing"));
    ASSERT_TRUE(ScreenComesUp(GolfersScreen));
    std::vector<uint16_t> shots[2];
    int32_t width = 0, height = 0;
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(OnProgramThread([&] {
        TGolfersScreenADV* s = GolfersScreen;
        TListBoxADV* list = i == 0 ? s->users : s->pros;
        ASSERT_GT(list->Size(), 0);
        list->Select(0, false);
        s->ListClicked(list, list->Current());
        ASSERT_EQ(s->shown, list->Current());
        const WindowDesc* w = RoleImage(kRoleErase)->window;
        ASSERT_NE(w, nullptr);
        width = w->width, height = w->height;
        for (int32_t row = 0; row < height; ++row)
          for (int32_t col = 0; col < width; ++col)
            shots[i].push_back(reinterpret_cast<const uint16_t*>(w->pixels + row * w->rowbytes)[col]);
      }));
    ASSERT_EQ(shots[0].size(), shots[1].size());
    int32_t outside = 0, inside = 0;
    for (int32_t row = 0; row < height; ++row)
      for (int32_t col = 0; col < width; ++col) {
        const size_t at = static_cast<size_t>(row) * width + col;
        if (shots[0][at] == shots[1][at]) continue;
        if (col >= 52 && col < 262 && row >= 180 && row < 500) ++inside;
        else ++outside;
      }
    EXPECT_GT(inside, 1000) << "the two golfers' pictures look alike";
    EXPECT_EQ(outside, 0) << "a picture drawn outside the portrait's box";
    EXPECT_EQ(program.Close(), 0);
  });
}

// After a start that did not get through, play is set to 640 x 480, but the menus keep the 800 x 600 they are
// laid out for; Tee off plays at 640 x 480.
TEST(ProgramFailSafe, TheMenusStayWholeAndPlayUsesTheSmallestScreen) {
  OnFreshDemo("failsafe", [](const std::string& demo) {
    winapi::registry::UseFile(demo + "/registry.txt");
    ASSERT_EQ(SetPreference(kPrefLaunching, 1), 0);
    ASSERT_EQ(SetPreference(kPrefResolution, 1), 0);
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
    ASSERT_TRUE(OnProgramThread([] {
      EXPECT_EQ(Display().resolution, 0);
      EXPECT_EQ(Facts().screenWidth, 800);
      EXPECT_EQ(Facts().screenHeight, 600);
      EXPECT_EQ(Facts().sizeSetting, 1);
      EXPECT_EQ(displaywidth, 800);
      // Every control of the menu lies on the screen.
      for (uint32_t i = 0; MA_EventHandler* e = MainMenuScreen->At(i); ++i) {
        EXPECT_LE(e->right, 800);
        EXPECT_LE(e->bottom, 600);
      }
    }));
    ASSERT_TRUE(TeeOffFromMainMenu("Ada"));
    ASSERT_TRUE(WaitUntil([] {
      bool running = false;
      OnProgramThread([&] { running = CurrentGame() && CurrentGame()->roundRunning; });
      return running;
    }));
    ASSERT_TRUE(OnProgramThread([] {
      EXPECT_EQ(Facts().screenWidth, 640);
      EXPECT_EQ(Facts().sizeSetting, 0);
      EXPECT_EQ(displaywidth, 640);
    }));
    EXPECT_EQ(program.Close(), 0);
  });
}

TEST(ProgramPanels, TheCalibrationDemoShowsThePanelOverTheTestPictureAtTheMenusSize) {
  OnFreshDemo("panel", [](const std::string& demo) {
    StartInMainMenu = 1;
    StartPanel = DemoPanel::kCalibration;
    // The play size is not the menus' (as after a start that did not get through).
    RunningProgram program(demo, demo + "/registry.txt", true, {"/NOINTRO", "/SCREENMODE", "640"});
    ASSERT_TRUE(program.Started(30000));
    ASSERT_TRUE(WaitUntil([] {
      bool shown = false;
      OnProgramThread([&] { shown = CalibrationPanel && CalibrationPanel->Shown(); });
      return shown;
    }));
    // The frame shown is the menus' 800 x 600, with the test picture's grey and red bands at the top left.
    const auto near = [](uint32_t got, uint32_t want) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((got >> shift) & 255) - static_cast<int>((want >> shift) & 255)) > 8) return false;
      return true;
    };
    // The window may show the menus' size a frame before the picture reaches it.
    winapi::testing::HostFrameData frame;
    WaitUntil([&] {
      return winapi::testing::HostFrame(&frame) && frame.width == 800 && frame.height == 600 &&
             near(frame.pixels[25 * 800 + 25], 0x1C1C1Cu);
    });
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    EXPECT_PRED2(near, frame.pixels[25 * 800 + 25], 0x1C1C1Cu);
    EXPECT_PRED2(near, frame.pixels[25 * 800 + 125], 0x641C1Cu);
  });
}

namespace {

// The frames the window has shown so far.
uint64_t FramesShown() { return winapi::testing::HostFrameCount(); }

// The highlights screen is up with the shot of caption `caption` chosen: Tee off is clicked, the replay's round
// comes (the hole loaded, the round's screen built) and goes, and the highlights screen is back. The frames the
// window showed while the replay ran, or -1 when it did not run.
long ReplayChosenShot(const std::string& caption) {
  bool chosen = false;
  OnProgramThread([&] {
    TListBoxADV* list = HighlightsScreen ? HighlightsScreen->list : nullptr;
    for (int row = 0; list && row < list->Size(); ++row) {
      const ListEntry* e = list->At(row);
      if (e && e->text == caption) {
        list->Select(row, false);
        chosen = true;
      }
    }
    if (chosen) ClickAt(RectOf(HighlightsScreen->teeOffButton));
  });
  if (!chosen) return -1;
  const uint64_t before = FramesShown();
  bool replaying = WaitUntil([] {
    bool up = false;
    OnProgramThread([&] { up = CurrentGame() && CurrentGame()->mode == kModeHighlights && CurrentGame()->roundRunning; });
    return up;
  });
  if (!replaying) return -1;
  if (!WaitUntil([] {
        bool back = false;
        OnProgramThread([&] { back = HighlightsScreen && CurrentScreen == HighlightsScreen; });
        return back;
      }, 120000))
    return -1;
  return static_cast<long>(FramesShown() - before);
}

// The program just started comes up on the main menu, and Alt+H there opens the highlights screen.
bool HighlightsFromTheMainMenu(RunningProgram& program) {
  return program.Started(30000) && ScreenComesUp(MainMenuScreen) &&
         OnProgramThread([] { PostAltKey(Loop().queueWindow, 'h'); }) && ScreenComesUp(HighlightsScreen);
}

// The next start has no golfer of the last game.
void ForgetTheLastGame(const std::string& demo) {
  for (const auto& e : fs::recursive_directory_iterator(demo))
    if (strcasecmp(e.path().filename().string().c_str(), "LastGame.dat") == 0) fs::remove(e.path());
}

// More frames than a replay refused or skipped shows. The frames come by the clock, so a busy machine draws few of
// a whole replay (19 seen beside two busy loops, hundreds alone).
constexpr long kReplayedFrames = 5;

// The shot listed as `entry` replayed with frames shown and no notice that it could not be.
void ExpectReplayed(const std::string& entry, const char* what) {
  EXPECT_GT(ReplayChosenShot(entry), kReplayedFrames) << "frames shown while " << what << " replayed";
  OnProgramThread([] { EXPECT_EQ(LastMessageText().find("cannot be replayed"), std::string::npos); });
}

// The demo's shot replayed `replays` times from Highlights in one run (the first the first replay after start-up):
// every picture presented meanwhile is looked at on the program's thread. Per replay: the pictures presented while
// it ran, those presented after its frames while the replay's game was still current (before the highlights screen
// took over), those with the hole panel listed as shown, and the panel's place on its last picture.
struct HighlightPictures {
  int frames = 0, after = 0, panelShown = 0;
  MARect panel{};
  std::vector<uint32_t> panelPixels;  // the panel's place on the last picture of the replay
};

std::vector<HighlightPictures> HighlightReplaysPresented(const std::string& demo, int replays) {
  auto seen = std::make_shared<std::vector<HighlightPictures>>();
  RunningProgram program(demo, demo + "/registry.txt", true, {"/NOINTRO"});
  EXPECT_TRUE(HighlightsFromTheMainMenu(program));
  std::string demoShot;
  OnProgramThread([&] {
    if (const ListEntry* e = HighlightsScreen->list->At(0)) demoShot = e->text;
  });
  EXPECT_FALSE(demoShot.empty());
  auto ran = std::make_shared<bool>(false);
  EXPECT_TRUE(OnProgramThread([seen, ran] {
    winapi::testing::HostOnEveryPresent([seen, ran](const winapi::testing::HostPresent& present) {
      const TGame* g = CurrentGame();
      if (!g || g->mode != kModeHighlights || seen->empty()) return;
      HighlightPictures& s = seen->back();
      if (!ShotReplayRunning()) {
        s.after += *ran;
        return;
      }
      *ran = true;
      ++s.frames;
      const bool shown = HolePanel && (HolePanel->flags & kHandlerShown);
      s.panelShown += shown;
      if (!HolePanel) return;
      const MARect r = HolePanel->MarkedAreas()[0];
      const winapi::testing::HostFrameData& f = present.Frame();
      s.panel = r;
      s.panelPixels.clear();
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, f.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, f.width); ++x)
          s.panelPixels.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
    });
  }));
  for (int n = 0; n < replays && !demoShot.empty(); ++n) {
    EXPECT_TRUE(OnProgramThread([seen, ran] {
      seen->emplace_back();
      *ran = false;
    }));
    EXPECT_GT(ReplayChosenShot(demoShot), kReplayedFrames) << "frames shown while the demo's shot replayed";
  }
  EXPECT_TRUE(OnProgramThread([] { winapi::testing::HostOnEveryPresent({}); }));
  EXPECT_EQ(program.Close(), 0);
  return *seen;
}

}  // namespace

// Highlights from the main menu: a shot of the demo's own, and a shot a golfer has just played and saved, each replayed
// with Tee off on the round's screen, frame after frame, and the highlights screen back at its end.
TEST(ProgramHighlights, SavedShotsReplayOnTheRoundsScreen) {
  // Each start in a process of its own: a second start in the same process is refused as a second copy.
  std::string pattern = TempFolderPattern("teebox_highlights");
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  RunInChildProcess([&] {
    {
      RunningProgram program(demo, demo + "/registry.txt");
      ASSERT_TRUE(HighlightsFromTheMainMenu(program));
      std::string demoShot;
      OnProgramThread([&] {
        const ListEntry* e = HighlightsScreen->list->At(0);
        if (e) demoShot = e->text;
      });
      ASSERT_FALSE(demoShot.empty());
      ExpectReplayed(demoShot, "the demo's shot");
      // Main Menu: the game of before is back.
      ASSERT_TRUE(OnProgramThread([] { PostAltKey(Loop().queueWindow, 'm'); }));
      ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
      OnProgramThread([] { EXPECT_NE(CurrentGame()->mode, kModeHighlights); });
      // A computer golfer plays the first hole's tee shot, which is saved with a comment.
      ASSERT_TRUE(TeeOffFromMainMenu("Wren", [] { CurrentGame()->players->SetComputer(0, true); }));
      ASSERT_TRUE(WaitUntil([] {
        bool shot = false;
        OnProgramThread([&] { shot = CurrentGame() && CurrentGame()->hasLastShot; });
        return shot;
      }, 60000));
      std::string file;
      ASSERT_TRUE(OnProgramThread([&] { file = Svc().game->SaveShot("Just now"); }));
      EXPECT_FALSE(file.empty());
      EXPECT_EQ(program.Close(), 0);
    }
  });
  ForgetTheLastGame(demo);
  RunInChildProcess([&] {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(HighlightsFromTheMainMenu(program));
    ExpectReplayed("Just now", "the saved shot");
    EXPECT_EQ(program.Close(), 0);
  });
  fs::remove_all(demo);
}

// The demo's own shot replayed from Highlights as the after-shot's automatic replay, on either back end: each pass
// of the replay is watched on the program's thread. The golfer swings at the ball lying on the tee in the picture and
// the ball flies in view; a ball camera (from behind or ahead, as the clock falls) films it, its eye travelling down the hole with the
// ball, in software as with the 3D card. In software the ball's sprite is drawn at its size in the camera's picture,
// larger than the far dot the golfer's own view showed, at more than a few places, and whole while it rolls.
void HighlightReplayWatched(bool hardware) {
  OnFreshDemo(hardware ? "highlightd3d" : "highlightsoft", [hardware](const std::string& demo) {
    if (hardware)
      std::ofstream(demo + "/registry.txt")
          << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n\"3D Enable Flag\"=dword:1\n";
    const std::vector<std::string> args = hardware ? std::vector<std::string>{"/NOINTRO", "/D3D"}
                                                   : std::vector<std::string>{"/NOINTRO"};
    RunningProgram program(demo, demo + "/registry.txt", true, args);
    ASSERT_TRUE(HighlightsFromTheMainMenu(program));
    std::string demoShot;
    OnProgramThread([&] {
      if (const ListEntry* e = HighlightsScreen->list->At(0)) demoShot = e->text;
    });
    ASSERT_FALSE(demoShot.empty());
    struct Seen {
      int passes = 0, swingInView = 0, ballPasses = 0, ballInView = 0, filmed = 0, otherCamera = 0;
      int32_t widest = 0;           // the ball's sprite, in software
      int groundPasses = 0, groundDrawnWhole = 0;
      int lowPasses = 0, lowDrawnWhole = 0;  // in the air less than a unit over the ground: landing, bouncing
      int cameraKind = -1;  // the kind that filmed the replay, as the clock picked it
      int teePasses = 0, teeBallShown = 0;  // pictures before the impact with the tee in view, and with the ball on it
      int shotsStarted = 0, busyAtStart = 0;  // the replay's animations started, with the busy pointer up
      std::set<std::pair<int32_t, int32_t>> drawnAt;
      float eyeFrom[2] = {0, 0}, eyeTravel = 0, ballTravel = 0;
      bool eyeKnown = false, ballKnown = false;
      Vector3 ballFrom{};
    };
    auto seen = std::make_shared<Seen>();
    auto watched = std::make_shared<std::unique_ptr<WatchedScene>>();
    ASSERT_TRUE(OnProgramThread([seen, watched] {
      *watched = std::make_unique<WatchedScene>(Svc().scene, [seen] {
        TGame* g = CurrentGame();
        TPlayer* p = g && g->mode == kModeHighlights && g->players ? g->players->GetPlayer(0) : nullptr;
        if (!p) return;
        Seen& s = *seen;
        ++s.passes;
        TMountedMovingCamera* c = ActiveMovingCamera;
        const bool filming = c && c->running && c->framesDrawn > 0;
        if (filming) {
          ++s.filmed;
          if (s.cameraKind < 0) s.cameraKind = c->kind;
          if (c->kind != kFullBallCam && c->kind != kFullReverseBallCam) ++s.otherCamera;
        }
        const TGolfView& v = filming ? c->camView : (CurrentMainView ? *CurrentMainView : MainView);
        const auto inView = [&v](const Vector3& point) {
          ScreenPointF at;
          v.ProjectToScreenFloat(point, &at);
          return at.Z > 0.0f && at.x >= v.viewLeft && at.x < v.viewLeft + v.viewWidth && at.y >= v.viewTop &&
                 at.y < v.viewTop + v.viewHeight;
        };
        // In software the swing's frame is drawn over the picture; with the 3D card the scene draws the golfer where
        // it stands.
        TGolferAnimation& swing = GolferSwing(*p);
        const GfxRect r = AnimLastDrawn(&swing.player);
        const bool drawnInView = r.right > r.left && r.bottom > r.top && r.right > 0 && r.left < Facts().screenWidth &&
                                 r.bottom > 0 && r.top < Facts().screenHeight;
        const bool byScene = swing.sceneMode || swing.drawnByScene;
        if (ListedAnimation(&swing) && !swing.done && (byScene ? inView(swing.world) : drawnInView))
          ++s.swingInView;
        if (filming) {
          if (!s.eyeKnown) s.eyeKnown = true, s.eyeFrom[0] = v.cameraX, s.eyeFrom[1] = v.cameraZ;
          s.eyeTravel = std::max(s.eyeTravel, std::hypot(v.cameraX - s.eyeFrom[0], v.cameraZ - s.eyeFrom[1]));
        }
        TBallAnimation& ball = GolferBall(*p);
        Vector3 tee{};
        // Before the impact the ball waits where the shot is played from.
        if (ListedAnimation(&swing) && !ball.playing && !ball.landed && ShotAnimationsFrom(&tee))
          if (const int shown = BallWhiteShownAt(v, tee); shown >= 0) {
            ++s.teePasses;
            s.teeBallShown += shown;
          }
        if (!ball.playing) return;
        ++s.ballPasses;
        if (!s.ballKnown) s.ballKnown = true, s.ballFrom = ball.ball.position;
        s.ballTravel = std::max(s.ballTravel, std::hypot(ball.ball.position.x - s.ballFrom.x,
                                                          ball.ball.position.y - s.ballFrom.y));
        if (inView(ball.ball.position)) ++s.ballInView;
        const MARect& sprite = ball.sprites[TBallAnimation::kBall].rect;
        if (!ball.sceneMode && sprite.right > sprite.left) {
          s.widest = std::max(s.widest, sprite.right - sprite.left);
          s.drawnAt.insert({sprite.left, sprite.top});
          // Rolling on the ground, or just over it, the ball is drawn whole, not cut off by the ground under it: most
          // of its sprite's pixels are the ball's white in the picture.
          ImageRecord* page = DrawnImage();
          const Vector3& at = ball.ball.position;
          const float ground = GetTerrainHeight(at.x, at.y);
          const bool onGround = ball.ball.Flag(kBallFlagGrounded) != 0;
          const bool low = !onGround && ground != kHeightOutside && at.z - ground < 1.0f;
          if ((onGround || low) && page && page->window && page->window->pixels && page->window->depth == 16) {
            const WindowDesc& w = *page->window;
            int white = 0, area = 0;
            for (int32_t y = std::max(sprite.top, 0); y < std::min(sprite.bottom, w.height); ++y)
              for (int32_t x = std::max(sprite.left, 0); x < std::min(sprite.right, w.width); ++x, ++area)
                white += reinterpret_cast<const uint16_t*>(w.pixels + y * w.rowbytes)[x] >= 0xC000;
            const bool whole = area > 0 && white * 2 >= area;
            ++(onGround ? s.groundPasses : s.lowPasses);
            (onGround ? s.groundDrawnWhole : s.lowDrawnWhole) += whole;
          }
        }
      }, [seen] {
        // The replay is set up under the busy pointer; its frames' first screen update ends it.
        TGame* g = CurrentGame();
        if (!g || g->mode != kModeHighlights) return;
        ++seen->shotsStarted;
        seen->busyAtStart += (Mouse().bits & 1) != 0;
      });
      (*watched)->Install();
    }));
    EXPECT_GT(ReplayChosenShot(demoShot), kReplayedFrames) << "frames shown while the demo's shot replayed";
    bool busyAfter = true;
    ASSERT_TRUE(OnProgramThread([watched, &busyAfter] {
      (*watched)->Remove();
      busyAfter = (Mouse().bits & 1) != 0;
    }));
    const Seen s = *seen;
    EXPECT_EQ(s.shotsStarted, 1);
    EXPECT_EQ(s.busyAtStart, 1) << "the replay was set up without the busy pointer";
    EXPECT_FALSE(busyAfter) << "the busy pointer stayed after the replay";
    const char* camera = s.cameraKind < 0 ? "none" : CameraKindName(s.cameraKind);
    std::printf("camera %s passes %d swing in view %d ball passes %d in view %d filmed %d other camera %d eye travel "
                "%.1f ball %.1f sprite widest %d at %zu places, on the ground %d drawn whole %d, low in the air %d "
                "drawn whole %d, before the impact %d ball on the tee %d\n",
                camera, s.passes, s.swingInView, s.ballPasses, s.ballInView, s.filmed, s.otherCamera, s.eyeTravel,
                s.ballTravel, s.widest, s.drawnAt.size(), s.groundPasses, s.groundDrawnWhole, s.lowPasses,
                s.lowDrawnWhole, s.teePasses, s.teeBallShown);
    EXPECT_GT(s.swingInView, 0) << "the golfer's swing was not in the picture";
    EXPECT_GT(s.ballTravel, 100.0f) << "the drive did not fly";
    EXPECT_GT(s.ballInView, s.ballPasses / 2) << "the ball was out of the picture";
    EXPECT_GT(s.filmed, 3) << "no replay camera filmed the flight";
    EXPECT_EQ(s.otherCamera, 0) << "the automatic replay is filmed by a ball camera";
    EXPECT_GT(s.eyeTravel, s.ballTravel / 2) << "the camera's eye stayed where the flight began";
    // The club swings at the ball: it lies on the tee in (nearly) every picture until the impact.
    EXPECT_GT(s.teePasses, 0) << "the swing before the impact was not seen";
    EXPECT_GE(s.teeBallShown * 4, s.teePasses * 3) << "the golfer swung at an empty tee";
    if (!hardware) {
      EXPECT_GT(s.widest, 2) << "the ball was drawn as a dot";
      // At the tee, in the flight and at rest at least: a loaded machine shows a dozen pictures of the replay.
      EXPECT_GT(s.drawnAt.size(), 2u) << "the ball's sprite stood still";
      EXPECT_GT(s.groundPasses, 3) << "the ball was not seen rolling";
      EXPECT_EQ(s.groundDrawnWhole, s.groundPasses) << "filmed by " << camera << ": the ground hid the ball lying on it";
      EXPECT_GT(s.lowPasses, 0) << "the ball was not seen coming down";
      EXPECT_EQ(s.lowDrawnWhole, s.lowPasses) << "filmed by " << camera << ": the ground hid the ball just above it";
    }
    EXPECT_EQ(program.Close(), 0);
  });
}

// Each highlight replay shows the hole panel over the shot, the first after start-up as the next, and ends on its own
// last frame: the highlights screen follows it with no picture of the hole between.
TEST(ProgramHighlights, EveryReplayShowsTheHolePanelAndNoPictureOfTheHoleFollowsIt) {
  OnFreshDemo("highlightends", [](const std::string& demo) {
    const std::vector<HighlightPictures> seen = HighlightReplaysPresented(demo, 2);
    ASSERT_EQ(seen.size(), 2u);
    for (size_t n = 0; n < seen.size(); ++n) {
      const HighlightPictures& s = seen[n];
      std::printf("replay %zu: frames %d after %d panel shown %d at %d,%d-%d,%d\n", n + 1, s.frames, s.after,
                  s.panelShown, s.panel.left, s.panel.top, s.panel.right, s.panel.bottom);
      EXPECT_GT(s.frames, 0) << "replay " << n + 1;
      EXPECT_EQ(s.after, 0) << "replay " << n + 1 << ": a picture of the hole after the replay's last frame";
      EXPECT_EQ(s.panelShown, s.frames) << "replay " << n + 1 << ": the hole panel was not up over the replay";
    }
    // The panel is the same picture over both.
    ASSERT_EQ(seen[0].panelPixels.size(), seen[1].panelPixels.size());
    size_t alike = 0;
    for (size_t i = 0; i < seen[0].panelPixels.size(); ++i) alike += seen[0].panelPixels[i] == seen[1].panelPixels[i];
    std::printf("panel pixels alike %zu of %zu\n", alike, seen[0].panelPixels.size());
    EXPECT_GT(seen[0].panelPixels.size(), 100u);
    EXPECT_GE(alike * 10, seen[0].panelPixels.size() * 9) << "the hole panel differs between the replays";
  });
}

TEST(ProgramHighlights, TheDemoShotIsPlayedBackWithTheGolferSwingingAndTheBallInViewInSoftware) {
  HighlightReplayWatched(false);
}

TEST(ProgramHighlights, TheDemoShotIsPlayedBackWithTheGolferSwingingAndTheBallFilmedByABallCameraOnTheThreeDCard) {
  HighlightReplayWatched(true);
}

// The demo's shot listed as "P1 Shot02" is its golfer's second stroke on the hole, as the highlights screen describes
// it ("Shot #2"): its replay's hole panel reads "Shot 2" all along, whatever the golfer's card kept, and the score
// beside it is the golfer's before that hole (an empty card: even).
TEST(ProgramHighlights, ASecondShotReplaysWithThePanelShowingTheSecondStroke) {
  OnFreshDemo("highlightpanel", [](const std::string& demo) {
    RunningProgram program(demo, demo + "/registry.txt", true, {"/NOINTRO"});
    ASSERT_TRUE(HighlightsFromTheMainMenu(program));
    auto labels = std::make_shared<std::set<std::string>>();
    auto watched = std::make_shared<std::unique_ptr<WatchedScene>>();
    ASSERT_TRUE(OnProgramThread([labels, watched] {
      *watched = std::make_unique<WatchedScene>(Svc().scene, [labels] {
        TGame* g = CurrentGame();
        if (g && g->mode == kModeHighlights && HolePanel && !HolePanel->shotLabel.empty())
          labels->insert(HolePanel->shotLabel + " " + HolePanel->scores[0]);
      });
      (*watched)->Install();
    }));
    EXPECT_GT(ReplayChosenShot("P1 Shot02"), kReplayedFrames) << "frames shown while the second shot replayed";
    ASSERT_TRUE(OnProgramThread([watched] { (*watched)->Remove(); }));
    std::string seen;
    for (const std::string& l : *labels) seen += "\"" + l + "\" ";
    std::printf("the panel read %s\n", seen.c_str());
    EXPECT_EQ(*labels, std::set<std::string>{"Shot 2 (0)"}) << seen;
    EXPECT_EQ(program.Close(), 0);
  });
}

// A game resumed from Saved Games knows its course by both names; the shot a golfer plays there and saves names the
// course by its folder, as a fresh round's shots do, and replays from Highlights. A shot file whose own record names
// a course that is not installed is refused with a notice the player can read, and the highlights screen stays.
TEST(ProgramHighlights, AShotSavedInAResumedGameReplaysAndOneNamingNoCourseIsRefused) {
  // Each start in a process of its own, as the program's starts are.
  std::string pattern = TempFolderPattern("teebox_resumedshot");
  const std::string demo = mkdtemp(pattern.data());
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(demo, {}, error)) << error;
  RunInChildProcess([&] {
    {
      RunningProgram program(demo, demo + "/registry.txt");
      ASSERT_TRUE(program.Started(30000));
      ASSERT_TRUE(ScreenComesUp(MainMenuScreen));
      ASSERT_TRUE(OnProgramThread([] { PostAltKey(Loop().queueWindow, 'v'); }));
      ASSERT_TRUE(ScreenComesUp(SavedGamesScreen));
      ASSERT_TRUE(OnProgramThread([] { ClickAt(RectOf(SavedGamesScreen->resumeButton)); }));
      ASSERT_TRUE(WaitUntil(AskAwaitingSwing, 60000));
      ASSERT_TRUE(OnProgramThread([] {
        namespace wt = winapi::testing;
        EXPECT_FALSE(CurrentGame()->courseLongName.empty()) << "the resumed game made its course current";
        if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        wt::StartInputScript(ThreeClicks(1350, 2200), 1);
        Svc().round->InRoundOnKeyPress(' ');
        wt::StopInputScript();
      }, 120000));
      ASSERT_TRUE(WaitUntil([] {
        bool shot = false;
        OnProgramThread([&] { shot = CurrentGame() && CurrentGame()->hasLastShot; });
        return shot;
      }, 60000));
      ASSERT_TRUE(OnProgramThread([] {
        const std::string file = Svc().game->SaveShot("Resumed");
        SavedShotRecord saved;
        std::vector<uint8_t> body;
        ASSERT_EQ(LoadSavedShot(file, saved, body), 0);
        EXPECT_EQ(saved.course, "SEDGEFEN") << "the course by its folder, not its title";
        // The same shot once more, its own record naming a course that is not installed.
        SavedShot lost = CurrentGame()->lastShot;
        lost.course = "NOWHERE";
        SavedShotRecord head;
        head.course = CurrentGame()->courseName;
        head.mode = lost.mode;
        head.hole = lost.hole;
        head.golfer = "Lost";
        EXPECT_FALSE(SaveShot("No course", head, EncodeShotBody(lost), lost.slot).empty());
      }));
      EXPECT_EQ(program.Close(), 0);
    }
  });
  ForgetTheLastGame(demo);
  RunInChildProcess([&] {
    RunningProgram program(demo, demo + "/registry.txt");
    ASSERT_TRUE(HighlightsFromTheMainMenu(program));
    ExpectReplayed("Resumed", "the resumed game's shot");
    // The shot whose course is unknown: Tee off brings the notice, Return closes it, the highlights screen is back.
    ASSERT_TRUE(OnProgramThread([] {
      TListBoxADV* list = HighlightsScreen->list;
      for (int row = 0; row < list->Size(); ++row)
        if (list->At(row)->text == "No course") list->Select(row, false);
      ClickAt(RectOf(HighlightsScreen->teeOffButton));
    }));
    ASSERT_TRUE(WaitUntil([] {
      const std::string text = ReadOnProgramThread(
          [] { return CurrentGame() && CurrentGame()->dialogRunning ? LastMessageText() : std::string(); }, std::string(),
          2000);
      return text == "This shot cannot be replayed.";
    }, 20000));
    keybd_event(VK_RETURN, 0x1C, 0, 0);
    keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
    ASSERT_TRUE(ScreenComesUp(HighlightsScreen));
    OnProgramThread([] {
      EXPECT_FALSE(CurrentGame()->dialogRunning);
      EXPECT_NE(CurrentGame()->mode, kModeHighlights);
    });
    EXPECT_EQ(program.Close(), 0);
  });
  fs::remove_all(demo);
}
