// The real program (the providers teebox installs, ProgramMain on a thread of its own, headless) on the demo
// installation cut to one hole: a golfer is chosen, Tee off is pressed, and the hole is played by script: each swing
// is three presses of the space bar on the virtual clock, the shot plays back, "Ok" is chosen until the ball is
// holed (or the stroke limit picks it up), and the card comes up with the strokes. The same script played twice
// gives the same shots, the same replays and the same card.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <iostream>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/altkey.h"
#include "support/childprocess.h"
#include "support/programthread.h"
#include "support/swing.h"
#include "support/runningprogram.h"
#include "app/gameapp.h"
#include "demo.h"
#include "framework/core/registry.h"
#include "support/demo_installation.h"
#include "framework/core/services.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/overview.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/gamemodes.h"
#include "frontend/savedgames.h"
#include "frontend/textbutton.h"
#include "frontend/settingsdlg.h"
#include "course/preferences.h"
#include "course/savedfiles.h"
#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/gridmode.h"
#include "golf/surfaces.h"
#include "golf/golfmsg.h"
#include "golf/launch.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/eventhandler.h"
#include "framework/ui/inputstate.h"
#include "golf/player.h"
#include "golf/wind.h"
#include "roundui/aftershot.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "golf/overhead.h"
#include "roundui/holeinfo.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/uishapes.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "roundui/roundview.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/roundturn.h"
#include "roundui/scorecard.h"
#include "roundui/settingsbar.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotclock.h"
#include "roundui/shotui.h"
#include "roundui/tips.h"
#include "roundui/shotpanels.h"
#include "scene/animlist.h"
#include "scene/softscene.h"
#include "roundui/targeting.h"
#include "roundui/uitext.h"
#include "roundui/windind.h"
#include "platformlib/gfx/vortel.h"
#include "scene/ballanim.h"
#include "scene/blimpcam.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/holedraw3d.h"
#include "scene/render3d.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "mmsystem.h"
#include "windows.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// The Pro swing, once the start button has been clicked: the mouse is pulled back (down) and pushed through (up); the
// meter puts the pointer back in the screen's middle after each sample, which it takes about once a frame: `pull`
// and `push` are the pixels the mouse moved in that time.
std::vector<wt::ScriptedEvent> MouseSwing(int pull, int push) {
  std::vector<wt::ScriptedEvent> script;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (uint32_t t = 50; t < 350; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + pull));
  for (uint32_t t = 350; t < 950; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - push));
  return script;
}

bool MainMenuUp() {
  bool menu = false;
  OnProgramThread([&] { menu = TeeOffButton != nullptr; });
  return menu;
}

// Ada, the person at this machine, takes part.
// The demo course's hole whose pond lies above low land (0-based).
constexpr uint16_t kPondHole = 6;

void AdaPlays() {
  TPlayer* p = CurrentGame()->players->GetPlayer(0);
  p->flags |= kGolferTakesPart | kGolferFlag5;
  std::snprintf(p->name, sizeof p->name, "%s", "Ada");
}

// The main menu is up: Ada takes part and Tee off is pressed. The new game takes its tee set from the menu's game,
// which drew it at start-up from a generator seeded by the clock: every run plays from the first tees.
// `firstHole` (0-17) the round's first hole, else the game's own.
void TeeOff(RunningProgram& program, int firstHole = -1) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([firstHole] {
    AdaPlays();
    CurrentGame()->state.teeSet = 0;
    if (firstHole >= 0) {
      // A round of that hole alone.
      CurrentGame()->state.firstHole = static_cast<uint16_t>(firstHole);
      CurrentGame()->state.holeCount = 1;
    }
    Svc().scene->SeedRandom15(7);
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
}

// A key as the person presses it: down, held a moment, up, through the window.
void PressKey(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// A text button's hot key as the person presses it: the letter while Alt is held.
void PressAltKey(BYTE key, BYTE scan) {
  keybd_event(VK_MENU, 0x38, 0, 0);
  PressKey(key, scan);
  keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
}

// The same hot key with Alt let go before the letter, as hands (and keyboard tools) often do: the letter's release
// then comes without Alt.
void PressAltKeyAltReleasedFirst(BYTE key, BYTE scan) {
  keybd_event(VK_MENU, 0x38, 0, 0);
  keybd_event(key, scan, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

uint16_t To565(uint32_t c) {
  return static_cast<uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3));
}

// The frames the person sees, looked at beside the program while it plays: `see` is handed each new frame found (the
// program may show several between two looks); one picture's memory serves them all.
class FrameCollector {
 public:
  explicit FrameCollector(std::function<void(const wt::HostFrameData&)> see)
      : thread_([this, see = std::move(see)] {
          uint64_t seen = wt::HostFrameCount();
          wt::HostFrameData data;
          while (collecting_.load()) {
            if (wt::HostFrameCount() != seen && wt::HostFrame(&data)) {
              seen = data.serial;
              see(data);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~FrameCollector() { Stop(); }
  void Stop() {
    collecting_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> collecting_{true};
  std::thread thread_;
};

// Keeps a frame as a PPM picture to be looked at.
void KeepFrame(const wt::HostFrameData& f, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (uint32_t c : f.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// The pixels of a rectangle in the frame the person sees last; ROUNDUI_CALIBRATION_FRAMES=DIR keeps the frame there
// under the given name.
std::vector<uint32_t> ShownPixels(const MARect& r, const char* name) {
  wt::HostFrameData f;
  std::vector<uint32_t> pixels;
  if (!wt::HostFrame(&f)) return pixels;
  for (int y = std::max(r.top, 0); y < r.bottom && y < f.height; ++y)
    for (int x = std::max(r.left, 0); x < r.right && x < f.width; ++x)
      pixels.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
  if (const char* dir = getenv("ROUNDUI_CALIBRATION_FRAMES")) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
  return pixels;
}

// How many pixels two takes of one rectangle differ in (all of them when the takes differ in size).
size_t PixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// How many pixels of two frames differ plainly (by more than 40 in a colour), all of them when the sizes differ.
size_t PixelsPlainlyOther(const wt::HostFrameData& before, const wt::HostFrameData& after) {
  if (after.pixels.size() != before.pixels.size()) return std::max(after.pixels.size(), before.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((after.pixels[i] >> shift) & 0xFF) - static_cast<int>((before.pixels[i] >> shift) & 0xFF)) > 40) {
        ++differing;
        break;
      }
  return differing;
}

// The pixel the person sees at (x, y), as a 5-6-5 value.
uint16_t ScreenPixel565(int x, int y) {
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame) || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0;
  return To565(frame.pixels[static_cast<size_t>(y) * frame.width + x]);
}

// The card page is modal: a task posted while it is up waits for it, so the question is kept short. The person
// swings once the arc is on the screen: its layout sets the shot's target.

// A click of the person's mouse at (x, y), through the window.
void ClickAt(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
}
void ClickCentre(const MA_EventHandler& control) {
  ClickAt((control.left + control.right) / 2, (control.top + control.bottom) / 2);
}
// A click on the options list's button (row -1) or on a row of its open list, through the round's input; false when
// that is not there.
bool ClickOptionsList(int row) {
  int32_t x = 0, y = 0;
  if (!OptionsListPoint(row, &x, &y)) return false;
  Svc().round->InRoundOnPointerPress(x, y, 0);
  Svc().round->InRoundOnPointerRelease(x, y, 0);
  return true;
}

CScreenLayoutDialog* LayoutDialog() { return dynamic_cast<CScreenLayoutDialog*>(CurrentScreen); }

// The "Green grid:" row's choice while the Display settings dialog is up, else -1.
int AskGreenGridRow() {
  auto row = std::make_shared<std::atomic<int>>(-1);
  OnProgramThread([row] { *row = LayoutDialog() ? LayoutDialog()->rows[CScreenLayoutDialog::kGreenGrid]->GetIndex() : -1; }, 2000);
  return row->load();
}

// The card is up at the end of the hole: a key closes it, the main menu comes back and the program is closed; the
// golfer's row the card showed, with the strokes of the hole.
std::string CloseCard(RunningProgram& program) {
  keybd_event(VK_RETURN, 0x1C, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  const std::string row = "card " + LastCardGolferRow() + "\n";
  EXPECT_EQ(program.Close(), 0);
  return row;
}

// One round by script, each swing with the keys (three presses) or the mouse (Pro swing); what every shot did,
// line by line.
std::string PlayHoleByScript(const std::string& demo, const std::string& registry, bool pro) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    // The person's turn: the shot controls wait for the swing (or the hole is over and the card is up).
    const bool ready = WaitUntil([&] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); });
    auto status = std::make_shared<std::atomic<uint32_t>>(0);
    if (ScoreCardPagesShown() == 0) OnProgramThread([status] { *status = GetGolfStatus(); }, 2000);
    EXPECT_TRUE(ready) << "shot " << shot << " golf status " << std::hex << status->load();
    if (!ready) break;
    if (ScoreCardPagesShown() > 0) {
      cardShown = true;
      break;
    }
    // ROUNDUI_SHOW_AIMING_MS keeps the first shot's aiming screen up that long, to be looked at.
    if (const char* ms = getenv("ROUNDUI_SHOW_AIMING_MS"); ms && shot == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    EXPECT_TRUE(OnProgramThread([&] {
      // From here the program runs on the virtual clock: every poll of the keys moves it one millisecond.
      if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
      wt::SetVirtualWaitGrace(0);
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      // Between shots the program runs on while this thread waits in real time, and its waits move the virtual
      // clock: the wind indicator redraws, drawing random numbers, as often as that time allows. Each shot starts
      // from its own seed, the hole's wind and an indicator whose next redraw is due now.
      Svc().scene->SeedRandom15(7 + shot);
      CurrentGame()->SetupWind();
      if (WindIndicator) WindIndicator->nextRedraw = timeGetTime();
      // The arc still drawn may be the last turn's when this task comes before the idle pass that lays it out for
      // the ball's new place (the swing would read that turn's risk); it is laid out here, and again, so the risk the
      // swing reads comes from this state whatever the program predicted before.
      if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
        h->FollowShot();
        UpdateTargeting(h, 0, 0, 0, 1);
      }
      if (shot == 0) {
        // The game Tee off made reloaded its golfers: Ada takes part in it as she did in the menu's game.
        AdaPlays();
        // The golfer's swing type, which the meter reads.
        ActiveGolferRecord->wordK = pro ? 1 : 0;
        // The first shot is played with the 5-iron picked from the club pop-up: the handle, the irons, the row.
        const auto click = [](int part) {
          int32_t x = 0, y = 0;
          if (!ClubBarPoint(part, &x, &y)) return false;
          Svc().round->InRoundOnPointerPress(x, y, 0);
          Svc().round->InRoundOnPointerRelease(x, y, 0);
          return true;
        };
        EXPECT_TRUE(click(kClubPartHandle));
        EXPECT_TRUE(ClubPopupOpen());
        EXPECT_TRUE(click(2));
        EXPECT_TRUE(click(100 + 4));
        EXPECT_FALSE(ClubPopupOpen());
        EXPECT_EQ(p->currentClub, 10) << "5i";
      }
      if (shot == 1) {
        // The drive is aimed a little left with the arrow key.
        Svc().round->InRoundOnKeyPress(kKeyLeft);
        Svc().round->InRoundOnKeyUp(VK_LEFT);
      }
      // The eye the swing's aim correction reads.
      char aim[128];
      std::snprintf(aim, sizeof aim, "aim %.2f %.2f eye %.3f %.3f %.3f ", ShotAimPoint.x, ShotAimPoint.y, MainView.cameraX,
                    MainView.cameraZ, MainView.heightTerm);
      log << aim << "club " << int(p->currentClub) << " wind " << CurrentGame()->windSpeed;
      EXPECT_EQ(PowerMeter->ProSwing(), pro);
      wt::StartInputScript(pro ? MouseSwing(60, 120) : ThreeClicks(1350, 2200), 1);
      if (pro) {
        // The Pro swing starts with a click on the meter's start button.
        Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, 0);
        Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, 0);
      } else {
        Svc().round->InRoundOnKeyPress(' ');
      }
      wt::StopInputScript();
      log << " marks " << PowerMeter->powerMark << " " << PowerMeter->accuracyMark << " frames " << GetReplayFrameCount()
          << " menu " << AfterShotMenuRows();
      const Vector3 at = p->ball.position;
      char text[96];
      std::snprintf(text, sizeof text, " rest %.3f %.3f %.3f", at.x, at.y, at.z);
      log << text << "\n";
      // "Ok" is the menu's default row.
      Svc().round->InRoundOnKeyPress(VK_RETURN);
    }));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; });
  EXPECT_TRUE(cardShown);
  log << CloseCard(program);
  return log.str();
}

// Ada plays, and twelve strokes are on her card already: three shots reach the stroke limit, which ends the hole.
void TwelveStrokesOnTheCard() {
  AdaPlays();
  TGame* g = CurrentGame();
  g->players->GetPlayer(0)->AddHoleScore(g->state.round, g->state.hole, 12, 0);
}

// A hole played with the keys as a person plays it in a window: every key goes through the display window and the
// program's message loop. What the person sees is checked on the shown frames: the arc from the start of each
// shot, the flight drawn frame by frame, the after-shot menu that waits for its key, and the card.
std::string PlayHoleWithKeys(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    EXPECT_TRUE(WaitUntil([] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); })) << "shot " << shot;
    if ((cardShown = ScoreCardPagesShown() > 0)) break;
    if (shot == 0) {
      EXPECT_TRUE(OnProgramThread(TwelveStrokesOnTheCard));
    }
    // The arc is on the screen before any aiming key.
    std::string state;
    EXPECT_TRUE(WaitUntil([&] {
      bool drawn = false;
      OnProgramThread([&] {
        const TargetingArcEventHandler* h = CurrentTargetingHandler;
        drawn = h && h->drawn;
        char text[160];
        std::snprintf(text, sizeof text, "handler %d flags %x ready %d current %d captured %d", h != nullptr,
                      h ? h->flags : 0, h && h->arcReady, CurrentHandlerList() == InRound().list,
                      CurrentHandlerList() ? int(CurrentHandlerList()->captured) : -1);
        state = text;
      });
      return drawn;
    })) << "shot " << shot << " " << state;
    const uint64_t before = wt::HostFrameCount();
    for (int press = 0; press < 3; ++press) {
      PressKey(VK_SPACE, 0x39);
      std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
    }
    // The presses of the swing wait in the queue behind it; none of them may choose from the menu.
    MARect menu{};
    int replayFrames = 0;
    EXPECT_TRUE(WaitUntil([&] {
      OnProgramThread([&] {
        menu = AfterShotMenuArea();
        replayFrames = GetReplayFrameCount();
      });
      return menu.right > menu.left;
    })) << "shot " << shot;
    const uint64_t shown = wt::HostFrameCount() - before;
    // The shot played through the scene's animations: the golfer swung through the impact, and the ball flew the
    // recording to its end.
    int impact = 0, swingFrame = 0, swingFrames = 0, landed = 0;
    MARect golfer{};
    EXPECT_TRUE(OnProgramThread([&] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      impact = GolferSwing(*p).impactFired;
      swingFrame = GolferSwing(*p).frameCounter;
      swingFrames = GolferSwing(*p).frameCount;
      landed = GolferBall(*p).landed;
      golfer = GolferSwing(*p).screenRect;
    }));
    log << "shot " << shot << " replay frames " << replayFrames << " frames shown " << shown << " swing " << swingFrame
        << "/" << swingFrames << " impact " << impact << " landed " << landed << "\n";
    EXPECT_EQ(impact, 1) << "shot " << shot;
    EXPECT_GT(swingFrames, 0) << "shot " << shot;
    EXPECT_EQ(landed, 1) << "shot " << shot;
    // The golfer stood on the screen where the shot was played, a figure of some size.
    EXPECT_GE(golfer.left, 0) << "shot " << shot;
    EXPECT_GE(golfer.top, 0) << "shot " << shot;
    EXPECT_LE(golfer.right, Facts().screenWidth) << "shot " << shot;
    EXPECT_LE(golfer.bottom, Facts().screenHeight) << "shot " << shot;
    EXPECT_GT(golfer.bottom - golfer.top, 40) << "shot " << shot;
    EXPECT_GT(shown, 2u) << "the flight is drawn on the screen, shot " << shot;
    EXPECT_EQ(ScreenPixel565(menu.left, menu.top), RoundPixel565(kAfterShotMenuFrame)) << "shot " << shot;
    EXPECT_EQ(ScreenPixel565(menu.right - 1, menu.bottom - 1), RoundPixel565(kAfterShotMenuFrame)) << "shot " << shot;
    // Enter takes the menu's default row.
    PressKey(VK_RETURN, 0x1C);
    EXPECT_TRUE(WaitUntil([] {
      const bool gone = ReadOnProgramThread([] { return !AfterShotMenuShown(); }, false, 2000);
      return gone || ScoreCardPagesShown() > 0;
    }));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; });
  EXPECT_TRUE(cardShown);
  // The card is on the screen in its dialog's frame, centred: its ground colour fills most of its cells there.
  const int size = std::clamp(Facts().sizeSetting, 0, 4);
  const int x = (Facts().screenWidth - CardWidth(size)) / 2, y = (Facts().screenHeight - CardHeight(size)) / 2;
  const auto cardGround = [&] {
    wt::HostFrameData frame;
    if (!wt::HostFrame(&frame)) return 0;
    int n = 0;
    for (int py = std::max(y, 0); py < std::min(y + CardHeight(size), frame.height); ++py)
      for (int px = std::max(x, 0); px < std::min(x + CardWidth(size), frame.width); ++px)
        n += To565(frame.pixels[static_cast<size_t>(py) * frame.width + px]) == RoundPixel565(kScoreCardFill);
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return cardGround() > CardWidth(size) * CardHeight(size) / 3; }));
  log << "card " << LastCardGolferRow() << "\n";
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The person switches to another program and back, as a person does with the window's focus: once while the
// arc waits for the swing and once while the ball flies. Each time the game stops (inactive, nothing drawn) and,
// when the window has the focus again, goes on: the flight ends, the after-shot menu takes its key and the hole is
// played out to the card.
bool AppActive() {
  auto active = std::make_shared<std::atomic<int>>(-1);
  OnProgramThread([active] { *active = IsAppActive(); }, 2000);
  return active->load() == 1;
}
// The after-shot menu's rectangle, empty while it is not up (the question may outlive a modal page's wait).
MARect AskMenuArea() {
  auto area = std::make_shared<MARect>();
  OnProgramThread([area] { *area = AfterShotMenuArea(); }, 2000);
  return *area;
}
bool MenuUp() {
  const MARect menu = AskMenuArea();
  return menu.right > menu.left;
}
// The window loses the focus and gets it back; true when the game went inactive and came back.
bool SwitchAwayAndBack(int awayMs = 0) {
  wt::HostSetActive(false);
  bool away = WaitUntil([] { return IsAppActive() == 0; });
  const uint64_t framesAway = wt::HostFrameCount();
  // A few of the loop's passes while away: nothing is drawn.
  for (int i = 0; i < 3; ++i) OnProgramThread([] {}, 2000);
  if (awayMs) std::this_thread::sleep_for(std::chrono::milliseconds(awayMs));
  away = away && wt::HostFrameCount() == framesAway;
  wt::HostSetActive(true);
  return away && WaitUntil(AppActive);
}

// On the program's thread: from here the program runs on the virtual clock, which only its polls and waits move.
void OnTheVirtualClock() {
  if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
  wt::SetVirtualWaitGrace(0);
}

// On the program's thread, with Ada over her ball on the virtual clock and her swing type set to Pro: a backswing
// script that holds the pointer 60 pixels below the screen's centre from 50 ms to 250 ms, then Escape at `escapeAt`.
std::vector<wt::ScriptedEvent> ProBackswingThenEscape(uint32_t escapeAt) {
  OnTheVirtualClock();
  AdaPlays();
  ActiveGolferRecord->wordK = 1;
  std::vector<wt::ScriptedEvent> script;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (uint32_t t = 50; t < 250; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
  const auto escape = wt::ScriptPress(escapeAt, VK_ESCAPE, 30);
  script.insert(script.end(), escape.begin(), escape.end());
  return script;
}

// A Pro swing left with Escape halfway through its backswing, then one swung through with the mouse: the first
// plays no shot and gives the pointer back where it was, the second plays the ball.
std::string EscapeOutOfAProSwingThenSwing(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&] {
    const std::vector<wt::ScriptedEvent> script = ProBackswingThenEscape(250);
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    const Vector3 before = p->ball.position;
    SetCursorPos(40, 30);
    wt::StartInputScript(script, 1);
    Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, 0);
    Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, 0);
    wt::StopInputScript();
    POINT at{};
    GetCursorPos(&at);
    const Vector3 after = p->ball.position;
    log << "abandoned: state " << int(PowerMeter->state) << " power mark " << (PowerMeter->powerMark == kMeterNone ? "none" : "set")
        << " running " << PowerMeter->swingRunning << " ball moved " << (after.x != before.x || after.y != before.y)
        << " pointer " << at.x << "," << at.y << "\n";
  }, 120000));
  // Nothing else took the Escape: the golfer still stands over the ball.
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    const Vector3 before = p->ball.position;
    wt::StartInputScript(MouseSwing(60, 120), 1);
    Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, 0);
    Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, 0);
    wt::StopInputScript();
    const Vector3 after = p->ball.position;
    log << "swung: power mark " << (PowerMeter->powerMark == kMeterNone ? "none" : "set") << " frames "
        << (GetReplayFrameCount() > 0) << " ball moved " << (after.x != before.x || after.y != before.y) << "\n";
  }, 120000));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The program told to end from outside (the quit that SIGTERM posts to the program's thread) while a Pro swing waits
// for the mouse: the swing is let go of at once (the Escape scripted far later is still to come), no shot is played,
// and the program ends by itself.
// The lines the program wrote about its loops held while away.
std::string AwayLogLines(const std::string& demo) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  std::string line, lines;
  while (std::getline(in, line))
    for (const char* mark : {"Held while away: ", "Back after ", "Closed while away: "})
      if (const size_t at = line.find(mark); at != std::string::npos) {
        // Without the date and time the log adds.
        std::string kept = line.substr(at, line.find(":  Date:", at) - at);
        lines += "log: " + kept + "\n";
      }
  return lines;
}

// The golfer over the ball, `shot` runs on the program's thread (writing to the log) and the program is to end by
// itself after it; whether it did, and the program's lines about loops held while away.
std::string ShotThenTheProgramEnds(const std::string& demo, const std::string& registry,
                                   const std::function<void(std::ostringstream&)>& shot) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&] { shot(log); }, 120000));
  log << "ended by itself " << program.EndsByItself(60000) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str() + AwayLogLines(demo);
}

std::string QuitDuringAProSwing(const std::string& demo, const std::string& registry) {
  return ShotThenTheProgramEnds(demo, registry, [](std::ostringstream& log) {
    // The Escape comes far later: only the quit may end the swing.
    const std::vector<wt::ScriptedEvent> script = ProBackswingThenEscape(20000);
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    const Vector3 before = p->ball.position;
    PostQuitMessage(0);
    wt::StartInputScript(script, 1);
    Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, 0);
    Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, 0);
    const size_t pending = wt::PendingScriptedEvents();
    wt::StopInputScript();
    const Vector3 after = p->ball.position;
    log << "left: state " << int(PowerMeter->state) << " power mark "
        << (PowerMeter->powerMark == kMeterNone ? "none" : "set") << " ball moved "
        << (after.x != before.x || after.y != before.y) << " escape to come " << (pending > 0) << "\n";
  });
}

// The program's last lines of log, to tell where a round that stopped stands.
std::string LogTail(const std::string& demo, size_t count) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (lines.size() > count) lines.pop_front();
  }
  std::string tail;
  for (const std::string& line : lines) tail += "  log: " + line + "\n";
  return tail;
}

// The share of a frame's pixels that are not black.
double LitShare(const wt::HostFrameData& f) {
  if (f.width <= 0 || f.height <= 0) return 0.0;
  size_t lit = 0;
  const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
  for (size_t i = 0; i < n; ++i) lit += (f.pixels[i] & 0xFFFFFF) != 0;
  return static_cast<double>(lit) / static_cast<double>(n);
}
// The same of the shown frame (0 when no frame has been shown).
double LitShare() {
  wt::HostFrameData f;
  return wt::HostFrame(&f) ? LitShare(f) : 0.0;
}

std::string PlayHoleSwitchingAway(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    EXPECT_TRUE(WaitUntil([] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); })) << "shot " << shot;
    if ((cardShown = ScoreCardPagesShown() > 0)) break;
    if (shot == 0) {
      EXPECT_TRUE(OnProgramThread(TwelveStrokesOnTheCard));
      EXPECT_TRUE(SwitchAwayAndBack()) << "at address";
      log << "away at address\n";
    }
    EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); })) << "shot " << shot;
    // The swing's keys count once the arc is on the screen: a busy machine may take seconds from the question to it,
    // and keys pressed before are let go with the input of the shot before.
    EXPECT_TRUE(WaitUntil([] {
      return ReadOnProgramThread<bool>([] { return CurrentTargetingHandler && CurrentTargetingHandler->drawn; }, false);
    })) << "shot " << shot;
    for (int press = 0; press < 3; ++press) {
      PressKey(VK_SPACE, 0x39);
      std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
    }
    if (shot == 0) {
      // The ball is in the air: its replay runs and frames are shown.
      const uint64_t swung = wt::HostFrameCount();
      EXPECT_TRUE(WaitUntil([&] { return wt::HostFrameCount() > swung + 2 && !MenuUp(); }));
      EXPECT_TRUE(SwitchAwayAndBack(1500)) << "in flight";
      log << "away in flight\n";
    }
    // (the flight is played back on the real clock: a loaded machine may take minutes over it)
    EXPECT_TRUE(WaitUntil([&] { return MenuUp() || ScoreCardPagesShown() > 0; }, 180000))
        << "shot " << shot << ": active " << IsAppActive() << ", awaiting a swing " << AskAwaitingSwing()
        << ", frames shown " << wt::HostFrameCount() << "\n" << LogTail(demo, 30);
    // The person sees the view and the after-shot menu over it, whether or not the window was left in flight.
    if (MenuUp() && ScoreCardPagesShown() == 0) {
      const bool shown = WaitUntil([] { return LitShare() > 0.5; }, 10000);
      EXPECT_TRUE(shown) << "shot " << shot << ": the menu's screen is " << 100.0 * (1.0 - LitShare()) << "% black";
      log << "menu shown " << shown << "\n";
    }
    log << "shot " << shot << "\n";
    PressKey(VK_RETURN, 0x1C);
    EXPECT_TRUE(WaitUntil([] { return !MenuUp() || ScoreCardPagesShown() > 0; }));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; });
  EXPECT_TRUE(cardShown);
  log << "card " << LastCardGolferRow() << "\n";
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// Where in the first shot of a hole the person switches to another program and back.
enum class AwayIn { kTimedSwing, kProSwing, kFlight, kReplay };

// The first shot's script, the focus switches among it: the time away ends `kAwayMs` after it starts. In the swings
// the switch comes at set times (the needle rising, a Pro swing's backswing made and its stroke still to come) and
// the presses or the stroke after the return come that much later than in a swing without it.
constexpr uint32_t kAwayAt = 700, kAwayMs = 1000;
std::vector<wt::ScriptedEvent> FirstShotScript(AwayIn when) {
  std::vector<wt::ScriptedEvent> script;
  if (when == AwayIn::kProSwing) {
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    for (uint32_t t = 50; t < 350; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
    // While away the person moves the mouse in the other program: the swing neither sees it nor takes it back.
    for (uint32_t t = kAwayAt + 100; t < kAwayAt + kAwayMs - 100; t += 50)
      script.push_back(wt::ScriptPointer(t, 40 + (t / 50) % 7, 30));
    for (uint32_t t = kAwayAt + kAwayMs + 50; t < kAwayAt + kAwayMs + 650; t += 5)
      script.push_back(wt::ScriptPointer(t, cx, cy - 120));
  } else {
    script = when == AwayIn::kTimedSwing ? ThreeClicks(1350 + kAwayMs, 2200 + kAwayMs) : ThreeClicks(1350, 2200);
  }
  if (when == AwayIn::kTimedSwing || when == AwayIn::kProSwing) {
    script.push_back(wt::ScriptFocus(kAwayAt, false));
    script.push_back(wt::ScriptFocus(kAwayAt + kAwayMs, true));
  }
  return script;
}

// The after-shot menu's row of that text made current with an arrow key and taken with Enter.
void ChooseAfterShotRow(const std::string& text, uint16_t arrow) {
  for (int step = 0; step < 12 && AfterShotMenuRows().find("*" + text) == std::string::npos; ++step)
    Svc().round->InRoundOnKeyPress(arrow);
  EXPECT_NE(AfterShotMenuRows().find("*" + text), std::string::npos) << AfterShotMenuRows();
  Svc().round->InRoundOnKeyPress(kKeyEnter);
}


// A hole played to its card, each swing scripted; during the first shot the person switches to another program and
// back (`when`). What the shown frames and the pointer told of the time away, then the card and the program's lines.
std::string PlayHoleAwayIn(const std::string& demo, const std::string& registry, AwayIn when) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  const bool pro = when == AwayIn::kProSwing;
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    EXPECT_TRUE(WaitUntil([] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); })) << "shot " << shot;
    if ((cardShown = ScoreCardPagesShown() > 0)) break;
    EXPECT_TRUE(OnProgramThread([&] {
      OnTheVirtualClock();
      if (shot == 0) {
        TwelveStrokesOnTheCard();
        ActiveGolferRecord->wordK = pro ? 1 : 0;
      }
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      const Vector3 before = p->ball.position;
      const uint32_t start = wt::ClockNow(), movesAway = wt::CursorMovesWhileInactive();
      // Each frame shown: when (from the script's start), the needle, and whether it is the first after a return.
      struct Shown {
        uint32_t at;
        int needle;
        Vector3 ball;  // where the shot played back stands
      };
      std::vector<Shown> frames;
      double litAfterReturn = -1.0;
      int playingFrames = 0;
      const bool inSwing = when == AwayIn::kTimedSwing || pro;
      uint32_t awayAt = shot == 0 && inSwing ? kAwayAt : UINT32_MAX;
      uint32_t returnAt = awayAt == UINT32_MAX ? UINT32_MAX : awayAt + kAwayMs;
      if (shot == 0)
        wt::HostOnEveryPresent([&](const wt::HostPresent& present) {
          const uint32_t at = wt::ClockNow() - start;
          const Vector3* ball = GetPlaybackBallPos();
          // The shot played back, or its replay, some frames in: the person switches away for a while.
          const bool playing = when == AwayIn::kReplay ? ShotReplayRunning() : GetReplayPlaying() && !ShotReplayRunning();
          if (playing) ++playingFrames;
          if (inSwing || playing) frames.push_back({at, PowerMeter->needle, ball ? *ball : Vector3{}});
          if (awayAt == UINT32_MAX && !inSwing && playingFrames > 5) {
            awayAt = at + 1;
            returnAt = awayAt + kAwayMs;
            wt::StartInputScript({wt::ScriptFocus(1, false), wt::ScriptFocus(1 + kAwayMs, true)}, 1);
          }
          if (litAfterReturn < 0 && at >= returnAt) litAfterReturn = LitShare(present.Frame());
        });
      wt::StartInputScript(shot == 0 ? FirstShotScript(when) : pro ? MouseSwing(60, 120) : ThreeClicks(1350, 2200), 1);
      if (pro) {
        // The Pro swing starts with a click on the meter's start button.
        Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, 0);
        Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, 0);
      } else {
        Svc().round->InRoundOnKeyPress(' ');
      }
      if (shot == 0 && when == AwayIn::kReplay) ChooseAfterShotRow("Auto Replay", kKeyDown);
      wt::StopInputScript();
      wt::HostOnEveryPresent(nullptr);
      const Vector3 after = p->ball.position;
      log << "shot " << shot << " power mark " << (PowerMeter->powerMark == kMeterNone ? "none" : "set")
          << " ball moved " << (after.x != before.x || after.y != before.y) << "\n";
      if (shot == 0) {
        log << "pointer moves while away " << wt::CursorMovesWhileInactive() - movesAway << "\n";
        log << "first frame after the return lit " << (litAfterReturn > 0.5) << "\n";
        // The last frame before the switch and the first after the return: the needle, or the ball played back,
        // where it stood (the ball no farther on than a frame or two of its flight moves it).
        const Shown* last = nullptr;
        const Shown* first = nullptr;
        float step = 0.0f;
        const auto apart = [](const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); };
        for (const Shown& f : frames) {
          if (f.at < awayAt) {
            if (last) step = std::max(step, apart(last->ball, f.ball));
            last = &f;
          }
          if (f.at >= returnAt && !first) first = &f;
        }
        const bool seen = last && first;
        if (when == AwayIn::kTimedSwing)
          log << "needle held " << (seen && std::abs(first->needle - last->needle) < 5 * 182) << "\n";
        if (!inSwing) log << "ball held " << (seen && apart(first->ball, last->ball) <= 2.0f * step) << "\n";
      }
      // "Ok" is the menu's default row; after a replay it is chosen again.
      if (shot == 0 && when == AwayIn::kReplay)
        ChooseAfterShotRow("Ok", kKeyUp);
      else
        Svc().round->InRoundOnKeyPress(VK_RETURN);
    }, 120000));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; });
  EXPECT_TRUE(cardShown);
  log << CloseCard(program);
  log << AwayLogLines(demo);
  return log.str();
}

// The person switches away while the ball flies and then closes the program's window from the task bar: the
// flight held for the return lets go at once and the program ends by itself.
std::string CloseWhileAwayInFlight(const std::string& demo, const std::string& registry) {
  return ShotThenTheProgramEnds(demo, registry, [](std::ostringstream& log) {
    OnTheVirtualClock();
    AdaPlays();
    int playing = 0;
    wt::HostOnEveryPresent([&](const wt::HostPresent&) {
      if (!GetReplayPlaying() || ++playing != 6) return;
      wt::ScriptedEvent close;
      close.kind = wt::ScriptedEvent::kClose;
      close.atMs = 300;
      wt::StartInputScript({wt::ScriptFocus(1, false), close}, 1);
    });
    wt::StartInputScript(ThreeClicks(1350, 2200), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    wt::HostOnEveryPresent(nullptr);
    log << "flight frames shown before the switch " << std::min(playing, 6) << "\n";
  });
}

// The person's ball is put on the green a few yards short of the pin with the putter in hand; the person switches
// the green grid in the Display settings dialog of the options list, and the view then shows it: none with the grid
// off, the square grid (the ground darkened along its lines), and the putting lines. ROUNDUI_SHOW_GRID_MS keeps each picture up that long, to be looked at.
// On the program's thread: the golfer's ball put on the farthest point of the green short of the pin (up to 16
// yards, on the line from where it lay), the putter in hand, aiming at the pin. False when no such point is green.
bool PutOnTheGreenShortOfThePin(TGame* g, TPlayer* p) {
  const Vector3 pin = g->pinPosition, tee = p->ball.position;
  const float d = std::hypot(tee.x - pin.x, tee.y - pin.y);
  bool onGreen = false;
  // The square grid starts at the eye, which stands behind the ball, so it reaches past the ball only on a longer
  // putt.
  for (float back = 16.0f; back >= 6.0f && !onGreen; back -= 0.5f) {
    Vector3 at{pin.x + (tee.x - pin.x) * back / d, pin.y + (tee.y - pin.y) * back / d, 0.0f};
    if ((GetTerrainSurface(at.x, at.y) >> 4) != 7) continue;
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    onGreen = true;
  }
  p->SetClub(kPutter);
  ShotAimPoint = pin;
  return onGreen;
}

std::string PuttWithGrids(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  bool onGreen = false;
  // The person opens the options list, chooses "Display", steps the "Green grid:" row to the choice and
  // presses "Ok"; the next frame shown is the view with that grid.
  const auto show = [&](int greenRow) {
    std::vector<uint16_t> frame;
    // The options list's button, then its "Display" row.
    EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
    // The dialog runs inside this task; the questions below are answered from its loop.
    OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(0)); }, 1000);
    int row = -1;
    EXPECT_TRUE(WaitUntil([&] { return (row = AskGreenGridRow()) >= 0; }));
    for (int step = 0; step < 5 && row >= 0 && row != greenRow; ++step) {
      const int was = row;
      EXPECT_TRUE(OnProgramThread([] {
        if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->rows[CScreenLayoutDialog::kGreenGrid]);
      }));
      EXPECT_TRUE(WaitUntil([&] { return (row = AskGreenGridRow()) != was; })) << "step " << step;
    }
    EXPECT_EQ(row, greenRow);
    const uint64_t before = wt::HostFrameCount();
    EXPECT_TRUE(OnProgramThread([] {
      if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->buttons[CScreenLayoutDialog::kOk]);
    }));
    EXPECT_TRUE(WaitUntil([] { return AskGreenGridRow() < 0; }));
    EXPECT_TRUE(OnProgramThread([&] {
      InvalidateRoundView();
      PresentRoundFrame();
    }));
    WaitUntil([&] { return wt::HostFrameCount() > before; });
    if (const char* ms = getenv("ROUNDUI_SHOW_GRID_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    wt::HostFrameData data;
    if (!wt::HostFrame(&data)) return frame;
    for (uint32_t c : data.pixels) frame.push_back(To565(c));
    // ROUNDUI_GRID_FRAMES=DIR keeps each shown frame there (grid<row>.ppm), to be looked at.
    if (const char* dir = getenv("ROUNDUI_GRID_FRAMES")) KeepFrame(data, std::string(dir) + "/grid" + std::to_string(greenRow) + ".ppm");
    return frame;
  };
  EXPECT_TRUE(OnProgramThread([&] {
    AdaPlays();
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    p->flags |= kPuttingLinesAllowedFlag;
    onGreen = PutOnTheGreenShortOfThePin(g, p);
  }));
  EXPECT_TRUE(onGreen);
  const std::vector<uint16_t> plain = show(0), square = show(1), lines = show(3);
  EXPECT_EQ(plain.size(), square.size());
  EXPECT_EQ(plain.size(), lines.size());
  // A grid line darkens the ground by a quarter (the central putt also sets the lowest blue bit); the water moves
  // between the pictures, so other changes are counted apart.
  const auto darker = [](uint16_t c) { return static_cast<uint16_t>(c - ((c & 0xE79C) >> 2)); };
  int darkened = 0, otherSquare = 0, marked = 0, otherLines = 0;
  for (size_t i = 0; i < plain.size() && i < square.size() && i < lines.size(); ++i) {
    if (square[i] != plain[i]) (square[i] == darker(plain[i]) ? darkened : otherSquare)++;
    if (lines[i] != plain[i]) (lines[i] == darker(plain[i]) || lines[i] == (darker(plain[i]) | 0x10) ? marked : otherLines)++;
  }
  log << "square grid " << darkened << " (other changes " << otherSquare << "), putting lines " << marked
      << " (other changes " << otherLines << ")\n";
  EXPECT_GT(darkened, 1000);
  EXPECT_GT(marked, 200);
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The person presses the options list's "Display" row, which opens the Display settings dialog at once, moves onto
// the dialog's "Green grid:" row and lets go there: the row keeps its choice. A click of its own then steps it once.
std::string DisplayFromTheOptionsList(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  // While the pointer is blocked a click on the button does nothing; once free again it opens the list.
  EXPECT_TRUE(OnProgramThread([] {
    BlockPointerInput(true);
    EXPECT_TRUE(ClickOptionsList(-1));
    EXPECT_FALSE(OptionsListOpen()) << "a blocked pointer opens nothing";
    BlockPointerInput(false);
  }));
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(OptionsListOpen()); }));
  auto display = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([display] {
    int32_t x = 0, y = 0;
    if (OptionsListPoint(0, &x, &y)) *display = MAKELPARAM(x, y);
  }));
  // Input as the window hands it on: queued for the program's loop (the dialog's loop, once it is up).
  const auto send = [](UINT message, WPARAM buttons, LPARAM at) {
    PostMessageA(Loop().queueWindow, message, buttons, at);
  };
  send(WM_LBUTTONDOWN, MK_LBUTTON, *display);
  int was = -1;
  EXPECT_TRUE(WaitUntil([&] { return (was = AskGreenGridRow()) >= 0; })) << "no Display settings";
  auto row = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([row] {
    if (CScreenLayoutDialog* d = LayoutDialog()) {
      const CDialogSelectTxtBtn& r = *d->rows[CScreenLayoutDialog::kGreenGrid];
      *row = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
  }));
  // Settled: the button is up and no control of the dialog has a fire waiting.
  const auto settled = [] {
    auto done = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([done] {
      CScreenLayoutDialog* d = LayoutDialog();
      if (!d || Input().buttonHeld) return;
      for (uint32_t i = 0; MA_EventHandler* e = d->At(i); ++i)
        if (auto* c = dynamic_cast<TGenericControlADV*>(e); c && (c->controlFlags & CF_FIRE_PENDING)) return;
      MSG m;
      *done = !PeekMessageA(&m, nullptr, kControlFireMessage, kControlFireMessage, PM_NOREMOVE);
    }, 2000);
    return done->load();
  };
  send(WM_MOUSEMOVE, MK_LBUTTON, *row);
  send(WM_LBUTTONUP, 0, *row);
  EXPECT_TRUE(WaitUntil(settled));
  const int afterRelease = AskGreenGridRow();
  send(WM_LBUTTONDOWN, MK_LBUTTON, *row);
  send(WM_LBUTTONUP, 0, *row);
  EXPECT_TRUE(WaitUntil(settled));
  const int afterClick = AskGreenGridRow();
  log << "green grid " << was << " after the release " << afterRelease << " after a click " << afterClick << "\n";
  PressKey(VK_ESCAPE, 1);
  EXPECT_TRUE(WaitUntil([] { return AskGreenGridRow() < 0; }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The options list's rows: "Display", "End game", "Change view", "Rotate view", "Calibrate", the swing switch.
enum OptionRow { kRowDisplay, kRowEndGame, kRowChangeView, kRowRotateView, kRowCalibrate, kRowSwing };

// The options list opened and one of its rows pressed, as the person does it: the row acts on the press, from the
// program's loop (a dialog it opens then runs its own).
void ChooseOption(OptionRow row) {
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  auto at = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([at, row] {
    int32_t x = 0, y = 0;
    if (OptionsListPoint(row, &x, &y)) *at = MAKELPARAM(x, y);
  }));
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, *at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, *at);
}

template <typename Dialog>
bool DialogUp() {
  auto up = std::make_shared<std::atomic<bool>>(false);
  OnProgramThread([up] { *up = dynamic_cast<Dialog*>(CurrentScreen) != nullptr; }, 2000);
  return up->load();
}

// Keys as the dialog's loop takes them: a special key (0x100 and its virtual code) or a typed character.
void DialogKey(UINT virtualKey) { PostMessageA(Loop().queueWindow, WM_KEYDOWN, virtualKey, 0); }
// A text button's hot key: its letter with Alt held.
void DialogAltKey(char c) { PostAltKey(Loop().queueWindow, c); }

// A hash of the frame the person sees.
uint64_t FrameHash() {
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame)) return 0;
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : frame.pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

// A practice swing with the mouse (the right button on the meter's start button) on the virtual clock; its power
// mark.
int32_t PracticeMouseSwing() {
  auto mark = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([mark] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    wt::StartInputScript(MouseSwing(60, 120), 1);
    Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, kButtonRight);
    Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, kButtonRight);
    wt::StopInputScript();
    *mark = PowerMeter->powerMark;
  }, 60000));
  return mark->load();
}

// The golfer at address as the running round draws it: the side its handler shows, the side of the movie that posed
// that record, whether the figure was drawn, and the pixels of the figure's shirt colour the person sees inside and
// outside the figure's rectangle (a golfer drawn twice leaves shirt outside it). ROUNDUI_FRAME_DIR=DIR keeps the
// frame there under the given name.
void LogGolferAtAddress(std::ostringstream& log, const char* when) {
  auto rect = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, when, rect] {
    const GolferEventHandler* h = InRound().golfer;
    const GolferSpriteRecord* r = h ? h->GetCurrentEntry() : nullptr;
    if (h) *rect = h->figureRect;
    const bool drawn = h && h->figureRect.right > h->figureRect.left && h->figureRect.bottom > h->figureRect.top;
    log << when << " side " << (h ? h->currentSide : -9) << " pose " << (r ? r->pose.side : -9) << " drawn " << drawn;
  }));
  wt::HostFrameData f;
  size_t inside = 0, outside = 0;
  if (wt::HostFrame(&f)) {
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) != 0x2959CE) continue;
        const bool in = x >= rect->left && x < rect->right && y >= rect->top && y < rect->bottom;
        (in ? inside : outside)++;
      }
    if (const char* dir = getenv("ROUNDUI_FRAME_DIR")) KeepFrame(f, std::string(dir) + "/golfer_" + when + ".ppm");
  }
  log << " shirt inside " << inside << " outside " << outside << "\n";
}

// The open Rotate View turned `steps` steps with the arrow key from the heading it opened with (each step seen
// in the dialog), then closed with Ok.
void TurnInRotateView(int32_t heading, int steps, UINT key) {
  const int32_t sign = key == VK_RIGHT ? -1 : 1;
  for (int step = 1; step <= steps; ++step) {
    DialogKey(key);
    EXPECT_TRUE(WaitUntil([heading, step, sign] {
      auto turned = std::make_shared<std::atomic<bool>>(false);
      OnProgramThread([turned, heading, step, sign] {
        if (auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen))
          *turned = d->chosenHeading == ((heading + sign * step * CChangeViewDialog::kRotationStep) & 0xFFFF);
      }, 2000);
      return turned->load();
    })) << "step " << step;
  }
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CChangeViewDialog>(); }));
}

// Rotate View on the tee, turned `steps` steps one way and closed with Ok: the golfer at address is drawn from the
// record of the side the turned view sees it from.
std::string GolferSideAfterRotateView(const std::string& demo, const std::string& registry, int steps, UINT key) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  EXPECT_TRUE(WaitUntil([] {
    auto drawn = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([drawn] { *drawn = InRound().golfer && InRound().golfer->figureRect.right > 0; }, 2000);
    return drawn->load();
  }));
  LogGolferAtAddress(log, "tee");
  auto heading = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([heading] { *heading = MainView.heading; }));
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Rotate View";
  TurnInRotateView(*heading, steps, key);
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count + 2; }));
  LogGolferAtAddress(log, "turned");
  // A person watching the shown host has a moment to look at it.
  if (getenv("ROUNDUI_SHOW_HOST")) std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// In a round the options list opens the camera position, the rotate view and the swing calibration; what each
// sets the round then uses: the camera's place behind the ball, the view's heading, the mouse swing's sensitivity.
std::string RoundDialogs(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));

  // Camera position: one step right, then Ok.
  auto side = std::make_shared<std::atomic<float>>(0.0f);
  EXPECT_TRUE(OnProgramThread([side] { *side = MainView.sideOffset; }));
  const uint64_t unmoved = FrameHash();
  const int layoutsBefore = ScreenLayoutsDone();
  ChooseOption(kRowChangeView);
  EXPECT_TRUE(WaitUntil(DialogUp<CCameraPositionDlg>)) << "no Camera Position";
  // The dialog starts from the golfer's camera place (a random one until the golfer chose).
  EXPECT_TRUE(OnProgramThread([side] {
    if (auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen)) *side = d->view.sideOffset;
  }));
  DialogKey(VK_RIGHT);
  EXPECT_TRUE(WaitUntil([side] {
    auto moved = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([moved, side] {
      if (auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen)) *moved = d->view.sideOffset > side->load() + 0.25f;
    }, 2000);
    return moved->load();
  }));
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CCameraPositionDlg>(); }));
  EXPECT_TRUE(OnProgramThread([&] {
    log << "camera side moved " << CurrentGame()->GetCameraValueA() - side->load() << " view side moved "
        << MainView.sideOffset - side->load() << "\n";
    log << "screen laid out " << ScreenLayoutsDone() - layoutsBefore << " times as the dialog closed\n";
  }));
  // The round's picture is drawn from there (the round's own view, not the dialog's preview copied back): the eye
  // stands that far to the side of the line behind the ball.
  EXPECT_TRUE(WaitUntil([&] {
    auto whole = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([whole] { *whole = MainView.viewWidth == Facts().screenWidth; }, 2000);
    return whole->load() && FrameHash() != unmoved;
  }));
  EXPECT_TRUE(OnProgramThread([&] {
    const TGolfView& v = MainView;
    const float across = -v.backC * (v.cameraX - v.focusPoint.x) + v.backS * (v.cameraZ - v.focusPoint.y);
    log << "eye across the line " << across - side->load() << "\n";
  }));

  // Rotate view on the tee: two steps right, then Ok; the round's view turns and the screen shows it.
  auto heading = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([heading] { *heading = MainView.heading; }));
  const uint64_t before = FrameHash();
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Rotate View";
  EXPECT_TRUE(OnProgramThread([&] {
    auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen);
    log << "view dialog " << (d ? d->title : "none") << "\n";
  }));
  TurnInRotateView(*heading, 2, VK_RIGHT);
  EXPECT_TRUE(WaitUntil([&] { return FrameHash() != before; }));
  EXPECT_TRUE(OnProgramThread([&] {
    log << "turned " << ((*heading - MainView.heading) & 0xFFFF) << " screen changed " << (FrameHash() != before)
        << "\n";
  }));

  // The mouse swing, then the calibration: five steps of the right arrow and OK; the same swing goes farther.
  EXPECT_TRUE(OnProgramThread([] {
    ActiveGolferRecord->wordK = 1;
  }));
  const int32_t soft = PracticeMouseSwing();
  // The shot buttons left of the meter, which the panel will cover, as the person sees them before it opens (their
  // pictures are opaque; the panel they sit on is not compared).
  auto buttons = std::make_shared<std::vector<MARect>>();
  auto controlsBefore = std::make_shared<std::vector<uint32_t>>();
  const auto buttonPixels = [buttons](const char* name) {
    std::vector<uint32_t> pixels;
    for (const MARect& r : *buttons) {
      const std::vector<uint32_t> one = ShownPixels(r, name);
      pixels.insert(pixels.end(), one.begin(), one.end());
    }
    return pixels;
  };
  EXPECT_TRUE(OnProgramThread([buttons, controlsBefore, buttonPixels] {
    TShotUIManager* shot = InRound().shotUI;
    if (!shot || !PowerMeter) return;
    const std::function<void(TEventHandlerGroup*)> collect = [&](TEventHandlerGroup* group) {
      for (uint32_t i = 0; MA_EventHandler* e = group->list.At(i); ++i) {
        if (auto* inner = dynamic_cast<TEventHandlerGroup*>(e)) {
          collect(inner);
        } else if (dynamic_cast<TInRoundButton*>(e) && (e->flags & kHandlerShown) && e->right <= PowerMeter->left &&
                   e->right - e->left < 100 && e->bottom - e->top < 100) {
          buttons->push_back(MARect{e->left, e->top, e->right, e->bottom});
        }
      }
    };
    collect(shot);
    UpdateScreen();
    *controlsBefore = buttonPixels("calibration-before");
  }));
  ChooseOption(kRowCalibrate);
  EXPECT_TRUE(WaitUntil([] {
    auto shown = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([shown] { *shown = CalibrationPanel && CalibrationPanel->Shown(); }, 2000);
    return shown->load();
  })) << "no calibration panel";
  // The panel lies over the round's controls: once the round has been drawn again (its view moved), drawing the
  // panel once more changes none of its text column, scale, marker and buttons (its picture column animates and is
  // left out). Both frames are taken in one pass of the program's thread, so nothing else moves between them.
  PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));  // no control hovered
  EXPECT_TRUE(OnProgramThread([&log] {
    CAnalogCalibrationDialog& panel = *CalibrationPanel;
    const MARect column{panel.left + panel.layout.picture, panel.top, panel.right, panel.bottom};
    // The host keeps each frame as it is shown, before the program's thread goes on.
    const auto shot = [&column] {
      wt::HostFrameData f;
      std::vector<uint32_t> pixels;
      if (wt::HostFrame(&f))
        for (int y = column.top; y < column.bottom && y < f.height; ++y)
          for (int x = column.left; x < column.right && x < f.width; ++x)
            pixels.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
      if (const char* dir = getenv("ROUNDUI_CALIBRATION_FRAMES"))
        KeepFrame(f, std::string(dir) + "/calibration" + std::to_string(f.serial) + ".ppm");
      return pixels;
    };
    InvalidateRoundView();
    PresentRoundFrame();
    const std::vector<uint32_t> round = shot();
    panel.Draw(0);
    UpdateScreen();
    const std::vector<uint32_t> panelOnTop = shot();
    size_t differ = round.size() != panelOnTop.size() ? round.size() : 0;
    for (size_t i = 0; i < round.size() && i < panelOnTop.size(); ++i) differ += round[i] != panelOnTop[i];
    log << "calibration pixels " << round.size() << " covered " << differ << "\n";
    // Where the round's controls keep their place the background holds their last pixels: made loud here, none of
    // them may show through the panel's darkened scene.
    WindowDesc* back = RoleImage(kRoleErase)->window;
    const Image16 overlay = Svc().scene->GolfViewOverlay();
    std::vector<std::pair<uint16_t*, uint16_t>> stale;
    for (int32_t y = std::max(panel.top - 10, 0); y < std::min({panel.bottom + 10, back->height, overlay.height}); ++y)
      for (int32_t x = std::max(panel.left - 10, 0); x < std::min({panel.right + 10, back->width, overlay.width}); ++x)
        if (!(overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000)) {
          uint16_t* p = reinterpret_cast<uint16_t*>(back->pixels + static_cast<size_t>(y) * back->rowbytes) + x;
          stale.emplace_back(p, *p);
          *p = 0xF81F;
        }
    panel.Draw(0);
    UpdateScreen();
    const std::vector<uint32_t> overStale = shot();
    for (auto [p, was] : stale) *p = was;
    size_t showing = overStale.size() != panelOnTop.size() ? overStale.size() : 0;
    for (size_t i = 0; i < overStale.size() && i < panelOnTop.size(); ++i) showing += overStale[i] != panelOnTop[i];
    log << "calibration stale " << stale.size() << " showing " << showing << "\n";
  }));
  // The panel's own controls: its right arrow and its "OK".
  const auto control = [](const char* what) {
    auto at = std::make_shared<LPARAM>(0);
    OnProgramThread([at, what] {
      for (uint32_t i = 0; MA_EventHandler* e = CalibrationPanel->list.At(i); ++i) {
        const auto* b = dynamic_cast<TTextButtonADV*>(e);
        const bool wanted = what ? b && b->Text() == what : !b && e->left > CalibrationPanel->left + 200;
        if (wanted) *at = MAKELPARAM((e->left + e->right) / 2, (e->top + e->bottom) / 2);
      }
    });
    return *at;
  };
  // A click as the person makes it: the pointer comes over the control (which takes the focus), then the button.
  const auto click = [](LPARAM at) {
    PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, at);
    OnProgramThread([] {}, 2000);  // a pass of the loop with the pointer there
    PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
  };
  for (int step = 1; step <= 5; ++step) {
    click(control(nullptr));
    EXPECT_TRUE(WaitUntil([step] {
      auto value = std::make_shared<std::atomic<int32_t>>(0);
      OnProgramThread([value] { *value = MouseSwingSensitivity; }, 2000);
      return value->load() == 60 + 4 * step;
    })) << "step " << step;
  }
  // After the clicks the person sees the panel as it is drawn afresh: no old marker, arrow look or caption is left
  // (the picture column animates and is left out).
  auto area = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, area] {
    CAnalogCalibrationDialog& panel = *CalibrationPanel;
    *area = MARect{panel.left - 10, panel.top - 10, panel.right + 10, panel.bottom + 10};
    const MARect column{panel.left + panel.layout.picture, panel.top - 10, panel.right + 10, panel.bottom + 10};
    UpdateScreen();
    const std::vector<uint32_t> stepped = ShownPixels(column, "calibration-stepped");
    panel.Draw(0);
    UpdateScreen();
    log << "calibration arrows ghost " << PixelsDiffering(stepped, ShownPixels(column, "calibration-fresh")) << "\n";
  }));
  click(control("OK"));
  EXPECT_TRUE(WaitUntil([] {
    auto shown = std::make_shared<std::atomic<bool>>(true);
    OnProgramThread([shown] { *shown = CalibrationPanel && CalibrationPanel->Shown(); }, 2000);
    return !shown->load();
  }));
  // Closed, the panel gives back the shot buttons it lay over as they were before it opened.
  EXPECT_TRUE(OnProgramThread([&log, controlsBefore, buttonPixels] {
    UpdateScreen();
    log << "calibration controls " << controlsBefore->size() << " closed differing "
        << PixelsDiffering(*controlsBefore, buttonPixels("calibration-closed")) << "\n";
  }));
  const int32_t hard = PracticeMouseSwing();
  EXPECT_TRUE(OnProgramThread([&] {
    int32_t stored = 0;
    Svc().preferences->Get(kPrefSwingSensitivity, &stored);
    log << "sensitivity " << MouseSwingSensitivity << " stored " << stored << " swing " << soft << " then " << hard
        << "\n";
  }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the green the options list's "Rotate view" row opens the Putting Analyzer; its preview of the green carries
// the golfer's green grid (the square grid darkens the ground along its lines), which the same preview drawn
// without the grid's view flag lacks. The findings: "analyzer <title> grid pixels <n> other changes <n>".
// ROUNDUI_ANALYZER_FRAMES=DIR keeps both frames there.
std::string PuttingAnalyzerGrid(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  auto onGreen = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(OnProgramThread([onGreen] {
    AdaPlays();
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    p->viewChoices = (p->viewChoices & ~kGreenGridMask) | kGridSquare;
    *onGreen = PutOnTheGreenShortOfThePin(g, p) && p->ball.lie == kLieGreen;
    // The round's view stands at the ball on the green; the dialog starts from it.
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  EXPECT_TRUE(onGreen->load());
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Putting Analyzer";
  auto preview = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, preview] {
    auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen);
    log << "analyzer " << (d ? d->title : "none") << "\n";
    if (d) *preview = d->preview;
  }));
  const char* dir = getenv("ROUNDUI_ANALYZER_FRAMES");
  // The preview's pixels of the next frame the person sees.
  const auto shown = [&](uint64_t after, const char* name) {
    std::vector<uint16_t> pixels;
    WaitUntil([after] { return wt::HostFrameCount() > after; });
    wt::HostFrameData f;
    if (!wt::HostFrame(&f)) return pixels;
    if (dir) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
    for (int32_t y = preview->top; y < preview->bottom && y < f.height; ++y)
      for (int32_t x = preview->left; x < preview->right && x < f.width; ++x)
        pixels.push_back(To565(f.pixels[static_cast<size_t>(y) * f.width + x]));
    return pixels;
  };
  // The dialog drawn again as it is, then without the grid's flag; each time the next frame shown.
  const auto drawn = [&](bool withGrid, const char* name) {
    const uint64_t before = wt::HostFrameCount();
    EXPECT_TRUE(OnProgramThread([withGrid] {
      if (auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen)) {
        if (!withGrid) d->viewFlags &= ~kViewGrid;
        d->DrawAll(0);
      }
    }));
    return shown(before, name);
  };
  const std::vector<uint16_t> grid = drawn(true, "analyzer");
  // ROUNDUI_SHOW_ANALYZER_MS keeps the dialog with its grid up that long, to be looked at.
  if (const char* ms = getenv("ROUNDUI_SHOW_ANALYZER_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const std::vector<uint16_t> plain = drawn(false, "analyzer-without-grid");
  EXPECT_EQ(grid.size(), plain.size());
  const auto darker = [](uint16_t c) { return static_cast<uint16_t>(c - ((c & 0xE79C) >> 2)); };
  int darkened = 0, other = 0;
  for (size_t i = 0; i < grid.size() && i < plain.size(); ++i)
    if (grid[i] != plain[i]) (grid[i] == darker(plain[i]) ? darkened : other)++;
  log << "grid pixels " << darkened << " other changes " << other << "\n";
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CChangeViewDialog>(); }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A control of the shot controls' group: the first of its type that `which` takes.
template <typename T, typename Which>
T* ShotControl(Which which) {
  TShotUIManager* ui = InRound().shotUI;
  if (!ui) return nullptr;
  for (uint32_t i = 0; i < ui->list.Count(); ++i)
    if (auto* b = dynamic_cast<T*>(ui->list.At(i)); b && which(*b)) return b;
  return nullptr;
}
TBallSpinBtn* DrawButton() {
  return ShotControl<TBallSpinBtn>([](const TBallSpinBtn& b) { return b.kind == 2; });
}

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

// The person holds "Play a draw" on the tee, with the shot clock on and the disc's music playing; the tips button
// comes alive and a click plays the draw tip's movie with its text under the picture. While it plays the music is
// stopped and the shot clock waits; afterwards both go on. ROUNDUI_TIP_FRAME=FILE keeps the screen shown during the
// movie (a PPM), to be looked at.
std::string TipDuringARound(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  wt::MapDrive('D', demo + "/DISC", "TEEBOX");
  wt::SetCdDrive('D', "TEEBOX");
  RunningProgram program(demo, registry, true, {"/NOINTRO", "/VEZEVADOZ"});
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp, kUntilDone));
  EXPECT_TRUE(OnProgramThread([] { CurrentGame()->options |= 1; }));  // the shot clock
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(
      [] {
        auto ready = std::make_shared<std::atomic<bool>>(false);
        OnProgramThread([ready] { *ready = AwaitingSwing() && ShotClock() && DrawButton(); }, 2000);
        return ready->load();
      },
      kUntilDone));
  const auto musicMode = [] {
    char mode[32] = {};
    return mciSendStringA("status cdaudio mode", mode, sizeof mode, nullptr) == 0 ? std::string(mode) : std::string("?");
  };
  EXPECT_TRUE(WaitUntil([&] { return musicMode() == "playing"; }, kUntilDone));
  int32_t x = 0, y = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    TBallSpinBtn* draw = DrawButton();
    EXPECT_NE(draw, nullptr);
    EXPECT_NE(ShotClock(), nullptr);
    if (!draw || !ShotClock()) return;
    // Held down for 300 ms of the clock, then let go.
    const int cx = (draw->left + draw->right) / 2, cy = (draw->top + draw->bottom) / 2;
    wt::StartInputScript({wt::ScriptPointer(0, cx, cy, 1, true), wt::ScriptPointer(300, cx, cy, 1, false)}, 1);
    Svc().round->InRoundOnPointerPress(static_cast<int16_t>(cx), static_cast<int16_t>(cy), 0);
    wt::StopInputScript();
    log << "curve " << PowerMeter->curve << " trigger " << Tips().trigger << " live " << (Tips().inactive == 0) << "\n";
    EXPECT_EQ(Tips().trigger, kTipDraw);
    EXPECT_EQ(Tips().inactive, 0);
    ShotClock()->OnIdle();
    if (Tips().button) x = (Tips().button->left + Tips().button->right) / 2, y = (Tips().button->top + Tips().button->bottom) / 2;
  }, kUntilDone));
  // The click plays the movie inside the program's task. Every picture the program shows meanwhile is looked at as
  // it is shown, with the music's state at that moment: a watcher that polled would miss the whole movie on a busy
  // machine, where one look at the screen takes longer than the movie.
  std::atomic<uint32_t> before{0}, after{0}, movieMs{0};
  std::string lastMovie;
  struct Seen {
    std::mutex lock;
    std::vector<std::string> modes;
    bool text = false, textWhileStopped = false;
  };
  auto seenState = std::make_shared<Seen>();
  seenState->modes.push_back(musicMode());
  wt::HostOnEveryFrame([seenState, musicMode](const wt::HostFrameData& frame) {
    const std::string mode = musicMode();
    // The movie's screen: black around the picture (its side edges black from top to bottom, which no picture of
    // the round is), the text in white under it.
    const int w = frame.width, h = frame.height;
    int white = 0;
    bool black = w > 16 && h > 0;
    for (int row = 0; row < h && black; ++row)
      for (int col : {0, 1, 2, 3, w - 4, w - 3, w - 2, w - 1})
        black = black && (frame.pixels[static_cast<size_t>(row) * w + col] & 0xFFFFFF) == 0;
    for (int row = h / 2 + 70; row < h && black; ++row)
      for (int col = 0; col < w; ++col) white += (frame.pixels[static_cast<size_t>(row) * w + col] & 0xFFFFFF) == 0xFFFFFF;
    const bool text = black && white > 200;
    std::lock_guard<std::mutex> hold(seenState->lock);
    if (seenState->modes.back() != mode) seenState->modes.push_back(mode);
    if (text && !seenState->text) {
      seenState->text = true;
      if (const char* file = getenv("ROUNDUI_TIP_FRAME")) {
        std::ofstream out(file, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t c : frame.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
      }
    }
    if (text && mode == "stopped") seenState->textWhileStopped = true;
  });
  EXPECT_TRUE(OnProgramThread(
      [&] {
        before = ShotClock() ? ShotClock()->Remaining() : 0;
        const uint32_t t0 = timeGetTime();
        Svc().round->InRoundOnPointerPress(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        Svc().round->InRoundOnPointerRelease(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
        movieMs = timeGetTime() - t0;
        // A pass of the idle work after the movie: the clock takes the time that went by.
        if (ShotClock()) ShotClock()->OnIdle();
        after = ShotClock() ? ShotClock()->Remaining() : 0;
        lastMovie = Tips().lastMovie;
      },
      kUntilDone));
  wt::HostOnEveryFrame({});
  std::vector<std::string> modes;
  bool textShown = false, textWhileStopped = false;
  {
    std::lock_guard<std::mutex> hold(seenState->lock);
    modes = seenState->modes;
    textShown = seenState->text;
    textWhileStopped = seenState->textWhileStopped;
  }
  std::string seen;
  for (const std::string& m : modes) seen += m + " ";
  log << "movie " << lastMovie << " " << movieMs << " ms, clock " << before << " then " << after << ", music " << seen
      << ", text " << textShown << "\n";
  EXPECT_NE(lastMovie.find("ttip08.mad"), std::string::npos);
  EXPECT_GE(movieMs.load(), 1000u) << "the movie plays 24 frames at 15 a second";
  // Not a second of the movie is taken from the shot.
  EXPECT_EQ(after.load(), before.load());
  EXPECT_NE(std::find(modes.begin(), modes.end(), "stopped"), modes.end()) << seen;
  EXPECT_TRUE(textShown);
  EXPECT_TRUE(textWhileStopped) << "the text is on the screen while the music is stopped";
  EXPECT_TRUE(WaitUntil([&] { return musicMode() == "playing"; }, kUntilDone)) << "the music goes on after the tip";
  EXPECT_EQ(program.Close(), 0);
  // The movie's line in the program's log.
  std::ifstream programLog(demo + "/" + kLogFileName);
  for (std::string line; std::getline(programLog, line);)
    if (line.find("Movie ") != std::string::npos) log << line << "\n";
  return log.str();
}

// The centre of a control, pressed with the left button for `holdMs` of the virtual clock and let go, through the
// round's input (the press runs the control's hold loop, which polls the scripted pointer). The hold's animation
// draws until the clock moves: each picture takes a little time, as on a machine, or it would draw one a millisecond.
void HoldControl(const MA_EventHandler& control, uint32_t holdMs) {
  const int x = (control.left + control.right) / 2, y = (control.top + control.bottom) / 2;
  wt::StartInputScript({wt::ScriptPointer(0, x, y, 1, true), wt::ScriptPointer(holdMs, x, y, 1, false)}, 1);
  wt::HostDrawTime(2);
  Svc().round->InRoundOnPointerPress(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
  wt::HostDrawTime(0);
  wt::StopInputScript();
  Svc().round->InRoundOnPointerRelease(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}
void ClickControl(const MA_EventHandler& control) {
  const int x = (control.left + control.right) / 2, y = (control.top + control.bottom) / 2;
  Svc().round->InRoundOnPointerPress(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
  Svc().round->InRoundOnPointerRelease(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}

// The whole shot set-up played on the fixture hole in a gusting moderate wind: on the tee the person holds "Play a
// draw" with the driver (the curve climbs to the driver's limit of 25 and stays there however long the button is
// held), then clicks the safe button and the planner aims the shot; near the green the chip is chosen with its
// shot-type button; every shot is swung with three presses and the hole is played out. At each stroke the hole
// panel shows the shot about to be played and the golfer's score to par as the card counts it.
std::string PlaySetUpHole(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp, kUntilDone));
  // The round's wind: moderate, gusting.
  EXPECT_TRUE(OnProgramThread([] {
    CurrentGame()->SetOptionField(0, 1);
    CurrentGame()->SetOptionField(1, 1);
  }));
  TeeOff(program);
  bool cardShown = false, chipped = false;
  int labelsRight = 0;
  std::vector<int32_t> winds;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    EXPECT_TRUE(WaitUntil([] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); }, kUntilDone)) << "shot " << shot;
    if ((cardShown = ScoreCardPagesShown() > 0)) break;
    EXPECT_TRUE(OnProgramThread([&] {
      if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
      wt::SetVirtualWaitGrace(0);
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      if (shot == 0) {
        AdaPlays();
        // The hole's gusts were scheduled on the real clock when it loaded, so how long the tee-off took under load
        // would decide the wind: they start again here on the virtual clock, and every run flies in the same wind.
        DeleteWindGenerators();
        g->SetupWind();
        g->UpdateWind();
      }
      // Each stroke's own random numbers (the swing's deviation, the planner); the gusts go on by the clock.
      Svc().scene->SeedRandom15(7 + shot);
      // The arc laid out for the ball where it lies now, whatever the idle passes did before (see PlayHoleByScript).
      if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
        h->FollowShot();
        UpdateTargeting(h, 0, 0, 0, 1);
      }
      // The panel as the program left it for this stroke.
      uint32_t strokes = 0;
      p->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
      strokes &= ~kScoreMarker;
      // The hole in play counts once holed out: while the golfer is still to play it, the round reads level.
      const char* score = "(0)";
      EXPECT_NE(HolePanel, nullptr);
      if (HolePanel) {
        log << "shot " << shot << " panel \"" << HolePanel->shotLabel << "\" \"" << HolePanel->scores[0] << "\"";
        const bool right = HolePanel->shotLabel == "Shot " + std::to_string(strokes + 1) && HolePanel->scores[0] == score;
        EXPECT_TRUE(right) << "stroke " << strokes << " score " << score;
        labelsRight += right;
      }
      // The gusts move the speed within the moderate wind's range, and the ball flies in the speed shown.
      EXPECT_TRUE(g->GustsBlow());
      winds.push_back(g->windSpeed);
      EXPECT_GE(g->windSpeed, 7);
      EXPECT_LE(g->windSpeed, 20);
      const Vector3 w = BallWind();
      EXPECT_NEAR(std::hypot(w.x, w.y), static_cast<float>(g->windSpeed) * 1760.0f / 3600.0f, 1e-3f);
      log << " wind " << g->windSpeed;
      if (shot == 0) {
        EXPECT_EQ(int(p->currentClub), 0) << "the driver on the tee";
        TBallSpinBtn* draw = DrawButton();
        EXPECT_NE(draw, nullptr);
        if (!draw) return;
        // About five passes, then ten more, then long after: the curve climbs 2.5 a pass to 25 and stays.
        float curves[3];
        const uint32_t holds[3] = {180, 400, 1200};
        for (int h = 0; h < 3; ++h) {
          HoldControl(*draw, holds[h]);
          curves[h] = PowerMeter->curve;
        }
        log << " draw " << curves[0] << " " << curves[1] << " " << curves[2];
        EXPECT_GT(curves[0], 0.0f);
        EXPECT_LT(curves[0], 25.0f);
        EXPECT_FLOAT_EQ(curves[1], 25.0f);
        EXPECT_FLOAT_EQ(curves[2], 25.0f);
        // The safe button: the planner sets the shot up and the arc is laid out toward its aim.
        auto* safe = ShotControl<TBallAggrSafeRadioBtn>([](const TBallAggrSafeRadioBtn& b) { return b.buttonId == kChoiceSafe; });
        EXPECT_NE(safe, nullptr);
        if (!safe) return;
        const Vector3 before = ShotAimPoint;
        ClickControl(*safe);
        EXPECT_EQ(AggrSafeChoice(), kChoiceSafe);
        EXPECT_EQ(AimPoint.x, ShotAimPoint.x);
        EXPECT_EQ(AimPoint.y, ShotAimPoint.y);
        char aim[96];
        std::snprintf(aim, sizeof aim, " safe aim %.1f %.1f (was %.1f %.1f) club %d curve %.1f", ShotAimPoint.x,
                      ShotAimPoint.y, before.x, before.y, int(p->currentClub), PowerMeter->curve);
        log << aim;
        EXPECT_TRUE(before.x != ShotAimPoint.x || before.y != ShotAimPoint.y) << "the planner aims";
      }
      // Near the green, off it, the chip.
      const float toPin = std::hypot(g->pinPosition.x - p->ball.position.x, g->pinPosition.y - p->ball.position.y);
      const bool onGreen = (GetTerrainSurface(p->ball.position.x, p->ball.position.y) >> 4) == 7;
      log << " to pin " << static_cast<int>(toPin) << (onGreen ? " green" : "");
      if (!chipped && shot > 0 && !onGreen && toPin < 60.0f) {
        auto* chip = ShotControl<TShotTypeBtn>([](const TShotTypeBtn& b) { return b.button == 3; });
        EXPECT_NE(chip, nullptr);
        if (chip) ClickControl(*chip);
        EXPECT_EQ(p->shotType, 5u);
        EXPECT_EQ(int(p->currentClub), NearestClubAtOrBelow(p->bag, 13));
        EXPECT_TRUE(ShotTypeSelected(3, p->shotType));
        chipped = p->shotType == 5;
        log << " chip club " << int(p->currentClub);
      }
      const Vector3 from = p->ball.position;
      // The accuracy press comes back near the meter's zero: a straight shot.
      wt::StartInputScript(ThreeClicks(1350, 2200), 1);
      Svc().round->InRoundOnKeyPress(' ');
      wt::StopInputScript();
      char flown[96];
      std::snprintf(flown, sizeof flown, " marks %d %d flew %.1f frames %d\n", int(PowerMeter->powerMark),
                    int(PowerMeter->accuracyMark),
                    std::hypot(p->ball.position.x - from.x, p->ball.position.y - from.y), GetReplayFrameCount());
      log << flown;
      // "Ok" is the menu's default row.
      Svc().round->InRoundOnKeyPress(VK_RETURN);
    }, kUntilDone));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; }, kUntilDone);
  EXPECT_TRUE(cardShown);
  EXPECT_TRUE(chipped) << "the ball came near the green";
  EXPECT_EQ(static_cast<size_t>(labelsRight), winds.size());
  log << CloseCard(program);
  return log.str();
}

// The person chooses a camera (`cameraChoice`, the Display settings' Main view and PIP words) and drives. With a
// picture-in-picture camera, while the ball flies the inset in its white frame shows the camera's picture over the
// view; a full-screen camera (on the hardware back end) carries the whole view. The camera moves with the shot.
// ROUNDUI_CAMERA_FRAMES=DIR keeps the shown frames of the flight there (cam<n>.ppm), to be looked at.
// Pages shown while the full-screen camera flies, and how many of them showed the golfer's own view instead of
// the camera's: the page's view is the main view as it stands when the page is flipped.
struct FlightPages {
  int shown = 0, golfers = 0;
};
FlightPages gFlightPages;
VortelInfoFn gModuleFlip = nullptr;
bool CameraFlies() {
  const TMountedMovingCamera& camera = FullMovingCamera();
  return ActiveMovingCamera == &camera && camera.running && !camera.finished && camera.framesDrawn > 0;
}
// Every picture put on the window during the flight, whichever route it took: the module's pages and any other
// present (the program's own display surface). One between pages shows the page it follows but for a small area
// (the pointer, a panel); the golfer's view, or any picture other than the camera's, must not show through.
struct FlightPresents {
  int pages = 0, others = 0, stale = 0;
  bool flipping = false;
  std::vector<uint32_t> page;  // the module's last page as the window showed it
};
FlightPresents gFlightPresents;
void SeeFlightPresent(const wt::HostFrameData& frame) {
  FlightPresents& p = gFlightPresents;
  if (p.flipping) p.page = frame.pixels;
  if (!CameraFlies()) return;
  if (p.flipping) {
    ++p.pages;
    return;
  }
  ++p.others;
  size_t differ = p.page.size() == frame.pixels.size() ? 0 : frame.pixels.size();
  for (size_t i = 0; i < p.page.size() && i < frame.pixels.size(); ++i) differ += p.page[i] != frame.pixels[i];
  if (differ * 50 > frame.pixels.size()) ++p.stale;  // more than a fiftieth of the screen is another picture
}
intptr_t CountFlightPage() {
  if (CameraFlies()) {
    ++gFlightPages.shown;
    const TGolfView& v = FullMovingCamera().camView;
    if (MainView.cameraX != v.cameraX || MainView.cameraZ != v.cameraZ || MainView.heading != v.heading)
      ++gFlightPages.golfers;
  }
  gFlightPresents.flipping = true;
  const intptr_t result = gModuleFlip ? gModuleFlip() : 0;
  gFlightPresents.flipping = false;
  return result;
}

// The program on the software or the hardware back end, teed off and waiting for the swing.
std::unique_ptr<RunningProgram> TeeOffOn(const std::string& demo, const std::string& registry, bool hardware) {
  if (hardware)
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                            << "\"3D Enable Flag\"=dword:1\n";
  auto program = std::make_unique<RunningProgram>(
      demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr,
      hardware ? std::vector<std::string>{"/NOINTRO", "/D3D"} : std::vector<std::string>{"/NOINTRO"});
  TeeOff(*program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  return program;
}

// On the hardware back end the person switches away at address and back: the view drawn after it shows the hole as
// the view drawn before it did, its textures made again for the restored display. `withoutCache`: the texture cache
// is let go before, so the module's own textures are all there is. The findings: "differ <pixels> of <pixels>".
std::string SwitchAwayOnTheHardwareBackEnd(const std::string& demo, const std::string& registry, bool withoutCache) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  if (withoutCache) {
    EXPECT_TRUE(OnProgramThread([] {
      Svc().scene->ResetTextureCache();
      EXPECT_FALSE(Svc().scene->TextureCacheActive());
    }));
  }
  const auto shown = [] {
    const uint64_t before = wt::HostFrameCount();
    EXPECT_TRUE(OnProgramThread([] {
      InvalidateRoundView();
      PresentRoundFrame();
    }));
    WaitUntil([before] { return wt::HostFrameCount() > before + 2; }, 10000);
    wt::HostFrameData frame;
    EXPECT_TRUE(wt::HostFrame(&frame));
    return frame;
  };
  const auto differing = [](const wt::HostFrameData& a, const wt::HostFrameData& b) {
    size_t n = a.pixels.size() == b.pixels.size() ? 0 : std::max(a.pixels.size(), b.pixels.size());
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
  };
  // The view once it has settled: two frames drawn one after the other show the same (a loaded machine may show a
  // frame of the turn's set-up first).
  const auto settled = [&] {
    wt::HostFrameData last = shown();
    for (int tries = 0; tries < 10; ++tries) {
      wt::HostFrameData next = shown();
      const bool same = differing(last, next) < next.pixels.size() / 50;
      last = std::move(next);
      if (same) break;
    }
    return last;
  };
  const wt::HostFrameData before = settled();
  EXPECT_TRUE(SwitchAwayAndBack());
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  const wt::HostFrameData after = settled();
  if (const char* dir = getenv("ROUNDUI_SHOTS")) {
    KeepFrame(before, std::string(dir) + "/hardware_before.ppm");
    KeepFrame(after, std::string(dir) + "/hardware_after.ppm");
  }
  log << "differ " << differing(before, after) << " of " << std::min(before.pixels.size(), after.pixels.size()) << "\n";
  return log.str();
}

// On the hardware back end the window loses the focus during the swing and gets it back before the flight ends, as
// a person does who clicks elsewhere and back: the program hears of both only after the flight, one after the
// other, and makes its display anew. The after-shot stage over the ball at rest must be on the screen again, not
// black; and again after a switch away and back while the menu is up. The findings: one line a check.
std::string AfterShotStageAfterFocusChangesOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  const auto litWithMenu = [] { return WaitUntil([] { return LitShare() > 0.5 && MenuUp(); }, 10000); };
  const auto keep = [](const char* name) {
    wt::HostFrameData frame;
    if (const char* dir = getenv("ROUNDUI_SHOTS"); dir && wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/" + name);
  };
  PressKey(VK_SPACE, 0x39);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  wt::HostSetActive(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  wt::HostSetActive(true);
  EXPECT_TRUE(WaitUntil(MenuUp, 60000));
  const bool afterSwing = litWithMenu();
  keep("aftershot_focus_in_swing.ppm");
  log << "away in the swing: menu shown " << afterSwing << " lit " << LitShare() << "\n";
  if (MenuUp()) {
    EXPECT_TRUE(SwitchAwayAndBack());
    const bool atMenu = litWithMenu();
    keep("aftershot_focus_at_menu.ppm");
    log << "away at the menu: menu shown " << atMenu << " lit " << LitShare() << "\n";
  }
  return log.str();
}

// The share of a rectangle's pixels in a frame that are not black.
double LitShareIn(const wt::HostFrameData& f, const MARect& r) {
  size_t lit = 0, all = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, f.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, f.width); ++x, ++all)
      lit += (f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) != 0;
  return all ? static_cast<double>(lit) / static_cast<double>(all) : 0.0;
}

// On the hardware back end the person drives and, six pictures into the flight, switches to another program and
// back a second later, before the ball comes down. The display is made anew on the return; the pictures of the
// flight after it must show the hole's panel in its corner again, as those before it did. The findings: "panel lit
// before <%> last <%> pictures after <n> dark <n>": how much of the panel is lit in the last picture before the
// switch and in the flight's last picture, and of the pictures after the return how many show it dark.
std::string HolePanelAfterAReturnInFlightOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  EXPECT_TRUE(OnProgramThread([&] {
    OnTheVirtualClock();
    AdaPlays();
    ASSERT_NE(HolePanel, nullptr);
    const MARect panel{HolePanel->left, HolePanel->top, HolePanel->right, HolePanel->bottom};
    int playing = 0, afterReturn = 0, dark = 0;
    uint32_t returnAt = UINT32_MAX;
    double before = -1.0, last = -1.0;
    wt::HostOnEveryPresent([&](const wt::HostPresent& present) {
      if (!GetReplayPlaying()) return;
      if (++playing == 6) {
        before = LitShareIn(present.Frame(), panel);
        returnAt = wt::ClockNow() + 1000;
        wt::StartInputScript({wt::ScriptFocus(1, false), wt::ScriptFocus(1000, true)}, 1);
      } else if (wt::ClockNow() >= returnAt) {
        ++afterReturn;
        last = LitShareIn(present.Frame(), panel);
        dark += last < 0.5;
      }
    });
    wt::StartInputScript(ThreeClicks(1350, 2200), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    wt::HostOnEveryPresent(nullptr);
    log << "panel lit before " << std::lround(100.0 * before) << " last " << std::lround(100.0 * last)
        << " pictures after " << afterReturn << " dark " << dark << "\n";
  }, 120000));
  EXPECT_EQ(running->Close(), 0);
  return log.str() + AwayLogLines(demo);
}

// On the hardware back end the person switches away at address and back: the display is made anew and its buffers
// are empty until the round's picture is drawn again, after the module's textures; the pictures shown meanwhile
// showed black. Every picture after the return must show the hole. The findings: "pictures after <n> dark <n>":
// the pictures shown after the return and of them those whose view (above the shot controls) is mostly black.
std::string PicturesAfterAReturnAtAddressOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  struct Seen {
    std::mutex mutex;
    int pictures = 0, dark = 0;
  };
  auto seen = std::make_shared<Seen>();
  wt::HostSetActive(false);
  EXPECT_TRUE(WaitUntil([] { return IsAppActive() == 0; }));
  wt::HostOnEveryFrame([seen](const wt::HostFrameData& f) {
    const std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->pictures;
    seen->dark += LitShareIn(f, MARect{0, f.height / 8, f.width, f.height * 5 / 8}) < 0.5;
  });
  const uint64_t before = wt::HostFrameCount();
  wt::HostSetActive(true);
  EXPECT_TRUE(WaitUntil(AppActive));
  EXPECT_TRUE(WaitUntil([before] { return wt::HostFrameCount() > before + 8; }, 60000));
  wt::HostOnEveryFrame(nullptr);
  {
    const std::lock_guard<std::mutex> lock(seen->mutex);
    log << "pictures after " << seen->pictures << " dark " << seen->dark << "\n";
  }
  EXPECT_EQ(running->Close(), 0);
  return log.str() + AwayLogLines(demo);
}

// How far the golfer's cap colour spreads in a frame below the clouds: the larger side of the box round its pixels (0
// for none). One figure shows one cap; a figure left behind by another shows its cap, or a piece of it, apart. The
// pin's pole is as white: the columns beside `poleX` (where the pin stands in the picture, when it is known) are left
// out.
int GolferCapSpan(const wt::HostFrameData& f, int poleX = INT_MIN) {
  int left = f.width, top = f.height, right = -1, bottom = -1;
  for (int y = f.height / 4; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) == 0xF7F3F7 && std::abs(x - poleX) > 2)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  return right < 0 ? 0 : std::max(right - left, bottom - top) + 1;
}

// The column of the picture the main view shows the pin in (INT_MIN when it is not in front of the view).
int PinColumn() {
  const TGame* g = CurrentGame();
  if (!g) return INT_MIN;
  Vector3 pin = g->GetTargetPoint();
  pin.z = GetTerrainHeight(pin.x, pin.y);
  const TGolfView& view = CurrentMainView ? *CurrentMainView : MainView;
  ScreenPointF at{};
  view.ProjectToScreenFloat(pin, &at);
  return at.Z > 0.0f ? static_cast<int>(std::lround(at.x)) : INT_MIN;
}

// On the hardware back end (main view Fixed, no focus change) the person drives; while the view holds behind the
// golfer the frames shown are looked at (ROUNDUI_SHOTS keeps them): when the follow movie takes over from the swing,
// the swing's last picture must go. The swing is on the virtual clock, so that every run makes the same drive, and a
// picture is looked at every 50 ms of it, up to some three seconds after the flight. The findings: "frames <with a
// golfer> cap at address <span> widest <span>".
std::string DriveWatchedBehindTheGolferOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  struct Seen {
    std::mutex mutex;
    int frames = 0, atAddress = 0, most = 0, looked = 0;
    uint32_t lastAt = 0;
  };
  auto seen = std::make_shared<Seen>();
  const char* dir = getenv("ROUNDUI_SHOTS");
  wt::HostOnEveryPresent([seen, dir](const wt::HostPresent& present) {
    // The flight's pictures take their time, as on a machine: not one every few milliseconds of the clock.
    TGame* g = CurrentGame();
    TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
    if (p && GolferBall(*p).playing) wt::HostDrawTime(60);
    const uint32_t now = wt::ClockNow();
    const std::lock_guard<std::mutex> lock(seen->mutex);
    if (seen->looked > 0 && now - seen->lastAt < 50) return;
    const wt::HostFrameData& f = present.Frame();
    if (f.width == 0) return;
    seen->lastAt = now;
    const int n = seen->looked++;
    const int span = GolferCapSpan(f, PinColumn());
    if (span == 0) return;
    if (seen->frames++ == 0) seen->atAddress = span;
    seen->most = std::max(seen->most, span);
    if (dir) KeepFrame(f, std::string(dir) + "/behind" + std::to_string(n) + ".ppm");
  });
  // The golfer at address first: the cap seen there is the measure of one.
  EXPECT_TRUE(OnProgramThread([] {
    OnTheVirtualClock();
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  EXPECT_TRUE(OnProgramThread([] { ScriptedSwing(11); }, kUntilDone));
  wt::HostDrawTime(0);
  // The pictures after the flight come as the clock moves on.
  uint32_t flightEnd = 0;
  EXPECT_TRUE(OnProgramThread([&flightEnd] { flightEnd = wt::ClockNow(); }));
  EXPECT_TRUE(WaitUntil([flightEnd] {
    if (wt::ClockNow() - flightEnd >= 3000) return true;
    wt::AdvanceClock(20);
    return false;
  }, 120000));
  wt::HostOnEveryPresent(nullptr);
  const std::lock_guard<std::mutex> lock(seen->mutex);
  log << "frames " << seen->frames << " cap at address " << seen->atAddress << " widest " << seen->most << " of "
      << seen->looked << "\n";
  return log.str();
}

// The golfer's ball put 20 yards short of the pin on the line from the tee and the view drawn there: the pin's
// flag animation when it is on the list (null otherwise).
TFlagAnimation* AimShortOfThePin(TPlayer& p) {
  const Vector3 pin = CurrentGame()->GetTargetPoint(), tee = p.ball.position;
  const float dx = tee.x - pin.x, dy = tee.y - pin.y, length = std::hypot(dx, dy);
  Vector3 at{pin.x + dx / length * 20.0f, pin.y + dy / length * 20.0f, 0.0f};
  at.z = GetTerrainHeight(at.x, at.y);
  p.ball.position = at;
  InvalidateRoundView();
  PresentRoundFrame();
  TFlagAnimation* flag = GameFlagAnimation(false);
  return ListedAnimation(flag) ? flag : nullptr;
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

void StrokeByScript(int seed, bool putt);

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

// On the hardware back end the golfer aims on the pond hole (its water above low land is found and reflected by the
// water pass): left alone, the program keeps showing frames, and the pond's pixels change between them while the
// ground beside them stays. The findings: "hole <n> frames <shown in a second> water changed <pixels> ground
// changed <pixels>".
// On the hardware back end, the golfer put 20 yards short of the pin on the line from the tee: the pin's cloth, listed
// between shots, is stepped through the list on the game's clock and shows changing pictures; every pixel it puts on
// the display lies where the scene read back is no nearer than the cloth. ROUNDUI_SHOTS=DIR keeps two frames shown.
// The findings: "flag listed <0/1> tested <0/1> pictures <n> drawn <pixels> covered <pixels>".
std::string FlagWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  int listed = 0, tested = 0;
  size_t drawnPixels = 0, covered = 0;
  std::vector<std::vector<uint16_t>> pictures;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
    if (!p) return;
    TFlagAnimation* flag = AimShortOfThePin(*p);
    listed = flag ? 1 : 0;
    if (!listed) return;
    // The round's own frames step the list on the clock too: on the virtual clock they and the steps here agree on
    // the time, however slowly a loaded machine runs them.
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    for (int step = 0; step < 12; ++step, wt::AdvanceClock(120)) {
      const uint32_t now = timeGetTime();
      InvalidateRoundView();
      PresentRoundFrame();
      // The frame shown holds the cloth the step before drew.
      if (const char* dir = getenv("ROUNDUI_SHOTS"); dir && (step == 3 || step == 6)) {
        wt::HostFrameData frame;
        if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/flag" + std::to_string(step) + ".ppm");
      }
      Svc().scene->UpdateSceneAnimations(now);
      const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
      const GolfViewImages& v = GolfViewBuffers();
      tested |= AnimSurfaces().depth != nullptr;
      const MARect r = flag->screenRect;
      if (!w || w->depth != 16 || r.right <= r.left || v.width != w->width) continue;
      std::vector<uint16_t> picture;
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, w->height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w->width); ++x) {
          const uint16_t shown = reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
          const size_t i = static_cast<size_t>(y) * v.width + x;
          picture.push_back(shown);
          if (shown == v.view[i]) continue;
          ++drawnPixels;
          covered += (v.depth[i] & 0x7FFF) < (flag->depthValue & 0x7FFF);
        }
      if (std::find(pictures.begin(), pictures.end(), picture) == pictures.end()) pictures.push_back(picture);
    }
  }));
  // Left alone, the program shows the cloth at its own pace: two frames of it a moment apart, to be looked at.
  if (const char* dir = getenv("ROUNDUI_SHOTS")) {
    for (int k = 0; k < 2; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      wt::HostFrameData frame;
      if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/flag_alone" + std::to_string(k) + ".ppm");
    }
  }
  log << "flag listed " << listed << " tested " << tested << " pictures " << pictures.size() << " drawn "
      << drawnPixels << " covered " << covered << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The render module's pages shown, each kept as it went to the screen.
std::vector<std::vector<uint16_t>> gShownPages;
intptr_t KeepShownPage() {
  if (VortelLock* lock = vortellive.lockwindow ? vortellive.lockwindow() : nullptr) {
    std::vector<uint16_t> page(static_cast<size_t>(lock->width) * lock->height);
    for (int32_t y = 0; y < lock->height; ++y)
      std::memcpy(&page[static_cast<size_t>(y) * lock->width], lock->pixels + static_cast<ptrdiff_t>(y) * lock->pitch,
                  static_cast<size_t>(lock->width) * 2);
    vortellive.unlockwindow(lock);
    gShownPages.push_back(std::move(page));
  }
  return gModuleFlip ? gModuleFlip() : 0;
}

// On the hardware back end, the golfer aiming at the tee: the view asked for once is drawn and shown once, and the
// round's next passes draw it no more while nothing changes; the page shown is the whole picture the round's pass
// leaves on the drawn buffer (the arc and the interface's parts over the view included). The findings: "redraw pages
// <shown by the pass that drew> then <shown by three more passes> differing <pixels of the page shown unlike the
// drawn buffer after the pass>".
std::string RedrawWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  size_t first = 0, then = 0, differing = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!vortellive.pageflip) return;
    // In the live table and the driver slots it is taken back from.
    if (vortellive.pageflip != KeepShownPage) gModuleFlip = vortellive.pageflip;
    vortellive.pageflip = KeepShownPage;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == gModuleFlip) d.pageflip = KeepShownPage;
    PresentRoundFrame();
    gShownPages.clear();
    InvalidateRoundView();
    PresentRoundFrame();
    first = gShownPages.size();
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (first && w && w->depth == 16) {
      const std::vector<uint16_t>& page = gShownPages.back();
      const int32_t width = static_cast<int32_t>(page.size() / static_cast<size_t>(w->height));
      for (int32_t y = 0; y < w->height; ++y)
        for (int32_t x = 0; x < std::min(width, w->width); ++x)
          differing += page[static_cast<size_t>(y) * width + x] !=
                       reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
    }
    for (int pass = 0; pass < 3; ++pass) PresentRoundFrame();
    then = gShownPages.size() - first;
    vortellive.pageflip = gModuleFlip;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == KeepShownPage) d.pageflip = gModuleFlip;
  }));
  log << "redraw pages " << first << " then " << then << " differing " << differing << "\n";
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

// On the hardware back end, the golfer aiming 20 yards short of the pin while its cloth waves turns the view: the full
// redraw shows the cloth at the pole's new place in the very page it shows, not only once the cloth's next frame
// falls due. The findings: "cloth listed <0/1> moved <pixels the pole moved across> pages <shown by the redraw> drawn
// <pixels around the pole's top in the page shown unlike the bare picture>".
std::string ClothAfterARedrawOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  int listed = 0, moved = 0;
  size_t pages = 0, drawn = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
    if (!p || !vortellive.pageflip) return;
    TFlagAnimation* flag = AimShortOfThePin(*p);
    listed = flag ? 1 : 0;
    if (!listed) return;
    uint32_t now = timeGetTime();
    for (int step = 0; step < 4; ++step, now += 120) {
      Svc().scene->UpdateSceneAnimations(now);
      PresentRoundFrame();
    }
    if (vortellive.pageflip != KeepShownPage) gModuleFlip = vortellive.pageflip;
    vortellive.pageflip = KeepShownPage;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == gModuleFlip) d.pageflip = KeepShownPage;
    gShownPages.clear();
    // The golfer turns the view: the pole stands elsewhere on the screen in the picture drawn anew.
    const ScreenPixel before = MainView.pinScreenPoint;
    MainViewTurn += 1600;
    InvalidateRoundView();
    PresentRoundFrame();
    pages = gShownPages.size();
    // ROUNDUI_SHOTS=DIR keeps the frame the redraw showed, to be looked at.
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      wt::HostFrameData frame;
      if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/cloth_redraw.ppm");
    }
    vortellive.pageflip = gModuleFlip;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == KeepShownPage) d.pageflip = gModuleFlip;
    const GolfViewImages& v = GolfViewBuffers();
    const ScreenPixel pole = MainView.pinScreenPoint;
    moved = std::abs(pole.x - before.x);
    // Around the pole's top, where the cloth hangs.
    const MARect r{pole.x - 30, pole.y - 10, pole.x + 30, pole.y + 40};
    if (!pages || v.width <= 0) return;
    const std::vector<uint16_t>& page = gShownPages.back();
    const int32_t height = static_cast<int32_t>(page.size() / static_cast<size_t>(v.width));
    for (int32_t y = std::max(r.top, 0); y < std::min({r.bottom, height, v.height}); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, v.width); ++x) {
        const size_t i = static_cast<size_t>(y) * v.width + x;
        drawn += page[i] != v.view[i];
      }
  }));
  log << "cloth listed " << listed << " moved " << moved << " pages " << pages << " drawn " << drawn << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string WaterWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:1\n";
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO", "/D3D"});
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.teeSet = 0;
    // The round starts on the pond's hole.
    CurrentGame()->state.firstHole = CurrentGame()->state.hole = kPondHole;
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }, 60000));
  int hole = -1;
  EXPECT_TRUE(OnProgramThread([&hole] {
    hole = CurrentGame()->state.hole;
    // The pond lies at the far edge of the terrace, out of sight from the tee: the ball is put on the terrace
    // short of it, on the line from the tee through its middle.
    const TerrainGrid& g = CurrentTerrain();
    float sx = 0.0f, sy = 0.0f, n = 0.0f;
    for (uint32_t v = 0; v < g.depth; ++v)
      for (uint32_t u = 0; u < g.width; ++u) {
        const float x = g.originX - static_cast<float>(u) - 0.5f, y = static_cast<float>(v) + 0.5f - g.originY;
        if ((GetTerrainSurface(x, y) & 0xF0) == kSurfaceWater) sx += x, sy += y, n += 1.0f;
      }
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    if (n == 0.0f || !p) return;
    const Vector3 tee = p->ball.position, pond{sx / n, sy / n, 0.0f};
    const float dx = pond.x - tee.x, dy = pond.y - tee.y, length = std::hypot(dx, dy);
    Vector3 at{pond.x - dx / length * 22.0f, pond.y - dy / length * 22.0f, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    p->ball.position = at;
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  // The view from the terrace is shown (a few frames after the move, however loaded the machine), then the program
  // is left alone.
  const uint64_t moved = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([moved] { return wt::HostFrameCount() > moved + 3; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The golfer at address waggles now and then: where its figure and shadow are drawn, while the two frames are
  // taken, is not the ground.
  MARect golfer{};
  const auto addGolfer = [&golfer] {
    EXPECT_TRUE(OnProgramThread([&golfer] {
      const GolferEventHandler* h = InRound().golfer;
      if (!h || h->drawnRect.right <= h->drawnRect.left) return;
      if (golfer.right <= golfer.left) golfer = h->drawnRect;
      else UnionRect(&golfer, &h->drawnRect);
    }));
  };
  wt::HostFrameData first, later;
  addGolfer();
  EXPECT_TRUE(wt::HostFrame(&first));
  addGolfer();
  // A second, and two frames shown after the first however slowly a loaded machine draws them.
  const auto firstTaken = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&first, firstTaken, &addGolfer] {
    addGolfer();
    return wt::HostFrameCount() >= first.serial + 2 && std::chrono::steady_clock::now() - firstTaken >= std::chrono::seconds(1);
  }, 60000));
  EXPECT_TRUE(wt::HostFrame(&later));
  addGolfer();
  // The pond's pixels: water in the view's depth values as last drawn; the ground is the rest of the scene, not the
  // interface laid over it (its panels are drawn again at their own pace).
  std::vector<uint8_t> water;
  EXPECT_TRUE(OnProgramThread([&water] {
    const GolfViewImages& images = GolfViewBuffers();
    water.resize(images.depth.size());
    for (size_t i = 0; i < images.depth.size(); ++i) {
      const bool scene = i < images.overlay.size() && (images.overlay[i] & 0x8000) != 0;
      water[i] = IsWaterMarked(images.depth[i]) ? 1 : scene ? 0 : 2;
    }
  }));
  size_t waterChanged = 0, groundChanged = 0;
  if (first.pixels.size() == later.pixels.size() && water.size() == first.pixels.size())
    for (size_t i = 0; i < first.pixels.size(); ++i)
      if (first.pixels[i] != later.pixels[i] && water[i] != 2) {
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(first.width)),
                      y = static_cast<int32_t>(i / static_cast<size_t>(first.width));
        const bool onGolfer = x >= golfer.left && x < golfer.right && y >= golfer.top && y < golfer.bottom;
        if (water[i]) ++waterChanged;
        else if (!onGolfer) ++groundChanged;
      }
  if (const char* dir = getenv("ROUNDUI_SHOTS")) {
    KeepFrame(first, std::string(dir) + "/pond_first.ppm");
    KeepFrame(later, std::string(dir) + "/pond_later.ppm");
  }
  log << "hole " << hole << " frames " << later.serial - first.serial << " water changed " << waterChanged
      << " ground changed " << groundChanged << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string DriveWithCamera(const std::string& demo, const std::string& registry, uint32_t cameraChoice,
                            bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  // The flight's pictures as the person sees them are looked at as each is shown, for the inset's white frame at its
  // four corners (a full-screen camera's rectangle is the whole screen, which no frame surrounds); with
  // ROUNDUI_CAMERA_FRAMES=DIR the first 400 a camera films are kept there.
  const bool inset = (cameraChoice & 0xF0000u) == 0;
  const char* dir = getenv("ROUNDUI_CAMERA_FRAMES");
  int withInset = 0;
  std::vector<wt::HostFrameData> kept;
  // The swing's presses on the virtual clock, so the drive's strength does not hang on how busy the machine is
  // (on real time a slow machine saw the presses late and drove short, or missed the meter: no camera ran); each poll
  // of the keys moves it 10 ms. The shot plays to the after-shot menu before the key press returns.
  MARect menu{};
  int kind = -1, drawn = 0;
  float moved = 0.0f;
  bool marker = false;
  int handedOver = 0, followFrame = 0, followFrames = 0;
  struct {
    int frames = 0, marked = 0, inView = 0, listed = 0;
  } insetGolfer;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    AdaPlays();
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->viewChoices = (p->viewChoices & ~(0xFF000u | kViewOverheadBit)) | cameraChoice;
    if (hardware && vortellive.pageflip && vortellive.pageflip != CountFlightPage) {
      gModuleFlip = vortellive.pageflip;
      vortellive.pageflip = CountFlightPage;
    }
    // Each pass of the playback takes 40 ms of the clock, as on a slower screen: the cameras are followed through
    // fewer pictures of the same flight.
    wt::HostOnEveryFrame([hardware, p, &insetGolfer, inset, dir, &withInset, &kept,
                          pass = ReplayFramesPresented](const wt::HostFrameData& f) mutable {
      if (hardware) SeeFlightPresent(f);
      const int32_t* r = PipMovingCamera().rect;
      if (inset && r[2] > r[0] && r[3] > r[1] && r[0] >= 0 && r[1] >= 0 && r[2] <= f.width && r[3] <= f.height) {
        const auto at = [&](int x, int y) { return To565(f.pixels[static_cast<size_t>(y) * f.width + x]); };
        withInset += at(r[0], r[1]) == 0xFFFF && at(r[2] - 1, r[3] - 1) == 0xFFFF && at(r[0], r[3] - 1) == 0xFFFF &&
                     at(r[2] - 1, r[1]) == 0xFFFF;
      }
      if (dir && kept.size() < 400 && (PipMovingCamera().running || FullMovingCamera().running)) kept.push_back(f);
      // The inset's own golfer, and whether the camera marked it to be dropped by the list when done.
      TGolferAnimation& own = GolferInsetSwing(*p);
      if (PipMovingCamera().running && InsetGolfer() == &own) {
        ++insetGolfer.frames;
        insetGolfer.marked += own.done;
        insetGolfer.inView += own.view == &PipMovingCamera().camView;
        insetGolfer.listed += [&own] {
          for (const TAnimationList::Entry& e : AnimationList().entries)
            if (e.animation == &own) return true;
          return false;
        }();
      }
      if (GetReplayPlaying() && ReplayFramesPresented != pass) Sleep(24);
      pass = ReplayFramesPresented;
    });
    wt::StartInputScript(ThreeClicks(1350, 2200), 10);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    wt::HostOnEveryFrame(nullptr);
    menu = AfterShotMenuArea();
    const TMountedMovingCamera& camera =
        (cameraChoice & 0xF0000u) ? static_cast<TMountedMovingCamera&>(FullMovingCamera()) : PipMovingCamera();
    kind = ActiveMovingCamera ? ActiveMovingCamera->kind : camera.kind;
    drawn = camera.framesDrawn;
    moved = std::hypot(camera.lastEye.x - camera.firstEye.x, camera.lastEye.y - camera.firstEye.y);
    marker = OverheadBallMarker().Shown();
    handedOver = GolferSwing(*p).handedOver;
    followFrame = GolferFollow(*p).frameCounter;
    followFrames = GolferFollow(*p).frameCount;
  }, 400000));
  EXPECT_GT(menu.right, menu.left) << "the shot played to its end";
  for (size_t n = 0; n < kept.size(); ++n) KeepFrame(kept[n], std::string(dir) + "/cam" + std::to_string(n) + ".ppm");
  log << "camera " << CameraKindName(kind) << " steps " << drawn << " moved " << static_cast<int>(moved) << " with inset "
      << withInset << " overhead marker " << marker << " flight pages " << gFlightPages.shown
      << " golfer's " << gFlightPages.golfers << " presents " << gFlightPresents.pages << " pages " << gFlightPresents.others
      << " others " << gFlightPresents.stale << " stale follow " << handedOver << " " << followFrame << "/"
      << followFrames << " inset golfer " << insetGolfer.frames << " marked " << insetGolfer.marked << " in view "
      << insetGolfer.inView << " listed " << insetGolfer.listed << "\n";
  EXPECT_GT(drawn, 10);
  // Once the flight had played out the golfer's follow movie took over in the follow view and played to its end; a
  // full-screen camera films the flight as the main view and keeps it.
  EXPECT_EQ(handedOver, inset ? 1 : 0);
  if (inset) {
    EXPECT_GT(followFrames, 1);
    EXPECT_EQ(followFrame, followFrames);
  }
  if (hardware && !inset) {
    // The camera owns the screen for its flight: no page between its frames shows the golfer's view.
    EXPECT_GT(gFlightPages.shown, 10);
    EXPECT_EQ(gFlightPages.golfers, 0) << "of " << gFlightPages.shown << " pages during the flight";
    // Nor does any other route put another picture on the window between the camera's pages.
    EXPECT_GT(gFlightPresents.pages, 10);
    EXPECT_EQ(gFlightPresents.stale, 0) << "of " << gFlightPresents.others << " presents between the pages";
  }
  if (inset) {
    EXPECT_GT(withInset, 5);
    // The inset draws a golfer of its own, placed in the camera's view and never run by the list.
    EXPECT_GT(insetGolfer.frames, 5);
    EXPECT_EQ(insetGolfer.inView, insetGolfer.frames);
    EXPECT_EQ(insetGolfer.listed, 0);
  }
  PressKey(VK_ESCAPE, 0x01);
  program.Close();
  return log.str();
}

// A wall of the course's tallest trees planted across the hole 40 yards out from the tee, with the links round them
// that the hole's loader stamps: the drive the person swings strikes it. The findings: "hit <flag> code <type> planted <type> rest <yards from the tee> first <frame of
// the first hit> frames <frames>".
std::string DriveIntoTrees(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO"});
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  EXPECT_TRUE(OnProgramThread([&] {
    AdaPlays();
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    const CourseSceneData& course = CurrentCourseScene();
    int tallest = 0;
    for (int code = 1; code < kPinObjectType; ++code)
      if (course.objectTypes[code].present &&
          (!tallest || course.objectTypes[code].worldHeight > course.objectTypes[tallest].worldHeight))
        tallest = code;
    const Vector3 tee = p->ball.position, pin = g->GetTargetPoint();
    const float dx = pin.x - tee.x, dy = pin.y - tee.y, d = std::hypot(dx, dy);
    for (int across = -20; across <= 20; ++across) {
      const float x = tee.x + dx / d * 40.0f - dy / d * static_cast<float>(across);
      const float y = tee.y + dy / d * 40.0f + dx / d * static_cast<float>(across);
      const int32_t cell = GetCellIndex(x, y);
      if (cell < 0 || !tallest) continue;
      TerrainCell(static_cast<size_t>(cell))[3] = static_cast<uint8_t>(tallest);
      StampObjectLinks(static_cast<uint32_t>(cell), 2);
    }
    // Still air: the gusts follow the clock, and how long the hole took to load would move where the ball comes
    // off the trees.
    for (TWindADV* w : {BaseWindGenerator(), GustGenerator()})
      if (w) w->SetRange(0, 0);
    g->windSpeed = 0;
    BallSetWind(0, g->windHeading);
    wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    Svc().scene->SeedRandom15(7);
    wt::StartInputScript(ThreeClicks(1350, 2200), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    int first = -1;
    for (int n = 0; n < GetReplayFrameCount() && first < 0; ++n)
      if (GetReplayFrame(n)->event[kBallFlagObjectHit]) first = n;
    // The object met first: coming off the wall the ball may clip the hole's own trees too.
    const int firstCode = first >= 0 ? GetReplayFrame(first)->event[kBallFlagObjectCode] : 0;
    log << "hit " << int(p->ball.Flag(kBallFlagObjectHit)) << " code " << firstCode
        << " planted " << tallest << " rest "
        << std::hypot(p->ball.position.x - tee.x, p->ball.position.y - tee.y) << " first " << first << " frames "
        << GetReplayFrameCount() << "\n";
  }, 120000));
  return log.str();
}

// The main menu's Game Modes screen: the Fairway and Greens values clicked until they read `fairway` and `greens`
// (0 Dry / Fast, 1 Normal, 2 Damp / Slow), then back to the main menu.
void ChooseGround(int fairway, int greens) {
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    for (uint32_t i = 0; MainMenuScreen && i < 64; ++i) {
      MA_EventHandler* e = MainMenuScreen->At(i);
      if (!e) break;
      if (auto* b = dynamic_cast<TGenericControlADV*>(e); b && b->text && std::string(b->text) == "Select between 9 modes of play")
        ClickCentre(*b);
    }
  }));
  EXPECT_TRUE(WaitUntil([] {
    bool up = false;
    OnProgramThread([&] { up = GameModesScreen && CurrentScreen == static_cast<TMA_EventHandlerList*>(GameModesScreen); });
    return up;
  }));
  const auto value = [](int option) {
    auto v = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([v, option] {
      if (!GameModesScreen) return;
      const GameModeSettings& w = GameModesWorkingCopy();
      *v = option == TGameModesADV::kFairway ? w.fairway : w.greens;
    }, 2000);
    return v->load();
  };
  for (const auto& [option, wanted] : {std::pair{int{TGameModesADV::kFairway}, fairway}, std::pair{int{TGameModesADV::kGreens}, greens}}) {
    for (int step = 0; step < 3 && value(option) != wanted; ++step) {
      const int was = value(option);
      EXPECT_TRUE(OnProgramThread([o = option] { ClickCentre(*GameModesScreen->values[o]); }));
      EXPECT_TRUE(WaitUntil([&value, o = option, was] { return value(o) != was; }));
    }
    EXPECT_EQ(value(option), wanted) << "option " << option;
  }
  EXPECT_TRUE(OnProgramThread([] { DialogAltKey('m'); }));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
}

// The round of a game whose ground was chosen on the Game Modes screen, in still air: Ada drives from the tee, then
// putts from the green short of the pin, each swing three presses of the space bar on the virtual clock from the
// same seed. `editor`: Ada's record carries the golfer editor's other caddie, arc and guide choices. A line a shot:
// "shot <n> from <x> <y> lands <x> <y> on <surface> rolls <yards from the first bounce to rest> rest <x> <y>".
std::string GroundShots(const std::string& demo, const std::string& registry, int fairway, int greens, bool editor) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO"});
  EXPECT_TRUE(program.Started(30000));
  ChooseGround(fairway, greens);
  TeeOff(program);
  for (int shot = 0; shot < 2; ++shot) {
    EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); })) << "shot " << shot;
    EXPECT_TRUE(OnProgramThread([&] {
      if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
      wt::SetVirtualWaitGrace(0);
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      if (shot == 0) {
        AdaPlays();
        ActiveGolferRecord->wordK = 0;
        if (editor) {
          p->option1 = 4;  // another caddie
          p->option2 = 2;  // the arc unadjusted for the lie
          p->option3 = 1;  // the power guide shown
        }
      } else {
        EXPECT_TRUE(PutOnTheGreenShortOfThePin(g, p));
      }
      for (TWindADV* w : {BaseWindGenerator(), GustGenerator()})
        if (w) w->SetRange(0, 0);
      g->windSpeed = 0;
      BallSetWind(0, g->windHeading);
      Svc().scene->SeedRandom15(7);
      if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
        h->FollowShot();
        UpdateTargeting(h, 0, 0, 0, 1);
      }
      const Vector3 from = p->ball.position;
      wt::StartInputScript(ThreeClicks(1350, 2200), 1);
      Svc().round->InRoundOnKeyPress(' ');
      wt::StopInputScript();
      if (shot == 0) {
        // The swing was drawn by the golfer movie's frame player, scaled to the view and tested against the scene.
        const TGolferAnimation& swing = GolferSwing(*p);
        const GfxRect drawn = AnimLastDrawn(&swing.player);
        log << "golfer " << swing.frameCounter << " of " << swing.frameCount << " frame " << AnimFrameNumber(&swing.player)
            << " drawn " << drawn.right - drawn.left << "x" << drawn.bottom - drawn.top << " scale " << swing.scale
            << " depth " << swing.depthValue << "\n";
      }
      Vector3 landed = from;
      for (int n = 0; n < GetReplayFrameCount(); ++n)
        if (GetReplayFrame(n)->event[kBallFlagFirstContact]) {
          landed = GetReplayFrame(n)->position;
          break;
        }
      const Vector3 rest = p->ball.position;
      char line[256];
      std::snprintf(line, sizeof line, "shot %d from %.3f %.3f lands %.3f %.3f on %d rolls %.3f rest %.3f %.3f\n", shot,
                    from.x, from.y, landed.x, landed.y, GetTerrainSurface(landed.x, landed.y) >> 4,
                    std::hypot(rest.x - landed.x, rest.y - landed.y), rest.x, rest.y);
      log << line;
      // "Ok" is the menu's default row.
      Svc().round->InRoundOnKeyPress(VK_RETURN);
    }, 120000));
  }
  return log.str();
}

// The frame the person sees, written as a PPM file named `name` in ROUNDUI_SHOTS (nothing without it), to be looked
// at.
void KeepShownFrame(const std::string& name) {
  const char* folder = getenv("ROUNDUI_SHOTS");
  if (!folder) return;
  // What was asked for reaches the screen with the loop's next frames.
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 2; }, 5000);
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame) || frame.width <= 0) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  for (uint32_t c : frame.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// A click of the person's mouse at (x, y), queued for the program's loop as the window queues it: what it opens
// (a modal question) runs there, not in a task of the test.
void PostClick(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
}

// The text of the message box up now (empty when none is).
std::string AskMessageUp() {
  auto text = std::make_shared<std::string>();
  OnProgramThread([text] { *text = CurrentGame() && CurrentGame()->dialogRunning ? LastMessageText() : std::string(); }, 2000);
  return *text;
}

// The centre of the settings bar's button `id` (the toggle: kSettingsToggle), false when the bar has none.
bool SettingsBarPoint(int id, int32_t* x, int32_t* y) {
  bool found = false;
  OnProgramThread([&] {
    TSettingsUI* bar = SettingsBar();
    if (!bar) return;
    const MA_EventHandler* b = id == kSettingsToggle ? static_cast<MA_EventHandler*>(bar->toggle) : bar->Button(id);
    if (!b) return;
    *x = (b->left + b->right) / 2, *y = (b->top + b->bottom) / 2;
    found = true;
  });
  return found;
}
bool SettingsBarOpen() {
  return ReadOnProgramThread([] { return SettingsBar() && SettingsBar()->Open(); }, false, 2000);
}
// The person opens the settings bar with its toggle and clicks the button `id`.
bool ClickSettingsButton(int id) {
  int32_t x = 0, y = 0;
  if (!SettingsBarPoint(kSettingsToggle, &x, &y)) return false;
  PostClick(x, y);
  if (!WaitUntil(SettingsBarOpen)) return false;
  KeepShownFrame("settings_bar_open");
  if (!SettingsBarPoint(id, &x, &y)) return false;
  PostClick(x, y);
  return true;
}

// The captions of the menu bar's items `first` to `last` whose buttons show, in item order.
std::string MenuBarItemsShown(int first, int last) {
  std::string shown;
  OnProgramThread([&] {
    for (int item = first; item <= last; ++item)
      if (const MA_EventHandler* b = MenuBarItemTable()[item].button; b && (b->flags & kHandlerShown))
        shown += std::string(shown.empty() ? "" : ",") + MenuBarItemTable()[item].caption;
  });
  return shown;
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

// "Replay" on the menu bar clicked; once its list of cameras has dropped, the point of its "Ball-cam" row. False
// when the list did not drop.
bool OpenReplayList(int32_t* x, int32_t* y) {
  int32_t rx = 0, ry = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    const MA_EventHandler* replay = MenuBarItemTable()[9].button;
    ASSERT_NE(replay, nullptr);
    rx = (replay->left + replay->right) / 2, ry = (replay->top + replay->bottom) / 2;
  }));
  PostClick(rx, ry);
  return WaitUntil([&] {
    bool shown = false;
    OnProgramThread([&] {
      auto* replay = dynamic_cast<TMBarPopUpListBox*>(MenuBarItemTable()[9].button);
      if (!replay || !replay->ListShown()) return;
      shown = true;
      *x = replay->list->left + 10, *y = replay->list->top + replay->list->RowHeight() + 2;
    });
    return shown;
  });
}

// The person plays a shot, then picks "Replay" and its "Ball-cam" row from the menu bar; six pictures into the
// replay the focus goes to another window, and the window is closed while it is away. The program ends through its
// close path without waiting for the focus to come back.
std::string CloseWhileAwayInReplay(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] {
    OnTheVirtualClock();
    AdaPlays();
    wt::StartInputScript(ThreeClicks(1350, 2200), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
  }, 120000));
  EXPECT_TRUE(WaitUntil(MenuUp));
  int32_t rx = 0, ry = 0;
  EXPECT_TRUE(OpenReplayList(&rx, &ry));
  auto pictures = std::make_shared<std::atomic<int>>(0);
  EXPECT_TRUE(OnProgramThread([pictures] {
    wt::HostOnEveryPresent([pictures](const wt::HostPresent&) {
      if (!ShotReplayRunning() || ++*pictures != 6) return;
      wt::ScriptedEvent close;
      close.kind = wt::ScriptedEvent::kClose;
      close.atMs = 300;
      wt::StartInputScript({wt::ScriptFocus(1, false), close}, 1);
    });
  }));
  PostClick(rx, ry);
  log << "ended by itself " << program.EndsByItself(60000) << "\n";
  wt::HostOnEveryPresent(nullptr);
  log << "replay pictures before the switch " << std::min(pictures->load(), 6) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str() + AwayLogLines(demo);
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

// After the drive the person goes down the after-shot menu with the arrow key, one press at a time through the
// window: each press moves the current row one down. On "Replay" the camera list opens beside the menu (over it at
// 640 x 480, the screen size `small` asks for); the next press closes it, and the screen shows the menu lit on the
// new row alone, with nothing of the list left.
// Ada aims on the tee on the virtual clock (it stands still: nothing on the screen moves by itself): forty steps of a
// held arrow, twenty to the left and twenty back. Each step's frame is the arc and the controls composed again over
// the view's kept picture, not a view drawn anew; drawn anew at once, the screen is the same to the pixel.
std::string HeldArrowStepsKeepTheViewsPicture(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&log] {
    OnTheVirtualClock();
    TargetingArcEventHandler* arc = CurrentTargetingHandler;
    WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!arc || !w || !w->pixels) return;
    const auto screen = [w] { return std::vector<uint8_t>(w->pixels, w->pixels + static_cast<size_t>(w->rowbytes) * w->height); };
    // The gesture's first step draws the view.
    InvalidateRoundView();
    arc->AimKeyStep(kKeyLeft, false, false);
    int viewsDrawn = 0, differing = 0, arcMoved = 0;
    std::vector<uint8_t> last = screen();
    for (int step = 0; step < 40; ++step) {
      const uint32_t views = RoundViewsDrawn;
      arc->AimKeyStep(step < 20 ? kKeyLeft : kKeyRight, false, false);
      viewsDrawn += RoundViewsDrawn != views;
      const std::vector<uint8_t> composed = screen();
      arcMoved += composed != last;
      InvalidateRoundView();
      PresentRoundFrame();
      differing += screen() != composed;
      last = screen();
    }
    log << "steps 40, views drawn " << viewsDrawn << ", frames unlike the view drawn anew " << differing
        << ", frames changed " << arcMoved << "\n";
  }, 120000));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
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

// The program's registry asking for the smallest screen, 640 x 480.
void WriteSmallScreenRegistry(const std::string& registry) {
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"Game Screen Resolution\"=dword:0\n";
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

// In the round the person opens the settings bar and saves the game: the first save is told as such and written;
// the second, on a disk that is full, asks whether to update the last one, and the person's "No" (a new number)
// finds no room: "Disk Full. Game Not Saved", nothing written, the round goes on. "Exit Game" asks "Save game
// before quitting?" and "No" ends the round and the program.
std::string SaveAndEndFromTheSettingsBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("aiming");
  const auto savedGames = [&demo] {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(demo)) {
      const std::string name = e.path().filename().string();
      n += name.size() == 12 && strncasecmp(name.c_str(), "game", 4) == 0 && strcasecmp(name.c_str() + 8, ".dat") == 0;
    }
    return n;
  };
  // A notice is closed with Enter, a question answered with the hot key of "No" (Alt+N).
  int asked = 0;
  const auto answered = [&log, &asked](const char* text, char key) {
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == text; });
    EXPECT_TRUE(shown) << "waited for \"" << text << "\", saw \"" << up << "\"";
    if (!shown) return false;
    KeepShownFrame("asked" + std::to_string(++asked));
    log << "asked " << text << "\n";
    if (key == 'o') PressKey(VK_RETURN, 0x1C);
    else PressAltKey('N', 0x31);
    return WaitUntil([&] { return AskMessageUp() != text; });
  };
  // The installation comes with saved games of its own.
  const int before = savedGames();
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  const std::string told = "Game saved. There are " + std::to_string(before + 1) + " saved games.";
  EXPECT_TRUE(answered(told.c_str(), 'o'));
  EXPECT_EQ(savedGames(), before + 1);
  // The bar closed with the save: its toggle's help, if it shows, offers to open it.
  EXPECT_TRUE(WaitUntil([] { return !SettingsBarOpen(); }));
  KeepShownFrame("after_save");
  std::string help;
  EXPECT_TRUE(OnProgramThread([&] { help = THelpTextMixin::BoxText(); }));
  log << "help after the save: " << help << "\n";
  EXPECT_NE(help, "Close Settings");
  int savedNumber = 0;
  EXPECT_TRUE(OnProgramThread([&] { savedNumber = LastSavedGameNumber(); }));
  EXPECT_GT(savedNumber, 0);

  wt::SetDiskFreeBytes('C', 0);
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  EXPECT_TRUE(answered("Update last saved game?", 'n'));
  EXPECT_TRUE(answered("Disk Full. Game Not Saved", 'o'));
  wt::SetDiskFreeBytes('C', -1);
  EXPECT_EQ(savedGames(), before + 1);
  // The round goes on: the shot still waits for its swing.
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));

  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(answered("Save game before quitting?", 'n'));
  // The player quit the round: the main menu follows it, and the program goes on.
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "saved games " << savedGames() - before << " more\n";

  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The person's ball lies on the green 26 feet short of the pin, on the line from the tee, with the putter in hand
// and the aim on the pin; three presses of the space bar strike the putt, whose power the meter's second press
// sets. What the putt did: "power <percent> rolled <feet> left <feet>" (left: from the pin where it stopped).
std::string PuttFromTwentySixFeet(const std::string& demo, const std::string& registry, uint32_t powerAt) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    const Vector3 pin = g->pinPosition, tee = p->ball.position;
    const float d = std::hypot(tee.x - pin.x, tee.y - pin.y);
    Vector3 at{pin.x + (tee.x - pin.x) * (26.0f / 3.0f) / d, pin.y + (tee.y - pin.y) * (26.0f / 3.0f) / d, 0.0f};
    if ((GetTerrainSurface(at.x, at.y) >> 4) != 7) {
      log << "no green 26 feet short of the pin\n";
      return;
    }
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(kPutter);
    ShotAimPoint = pin;
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
      h->FollowShot();
      UpdateTargeting(h, 0, 0, 0, 1);
    }
    wt::StartInputScript(ThreeClicks(powerAt, powerAt + 700), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    const Vector3 rest = p->ball.position;
    log << "power " << static_cast<int>(std::lround(ShotMeter.finalPower * 100.0f)) << " rolled "
        << static_cast<int>(std::lround(3.0f * std::hypot(rest.x - at.x, rest.y - at.y))) << " left "
        << static_cast<int>(std::lround(3.0f * std::hypot(rest.x - pin.x, rest.y - pin.y))) << "\n";
  }, 120000));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A wedge over a valley too deep to come down in. No demo hole falls away far enough for a flight to last the arc's
// 501 steps (12.5 s; a full drive comes down in about 6), and beyond a hole's grid the ground lies just under the
// course, where a ball comes down out of bounds. So the test makes the valley: the ball at the back of the first
// hole's grid with the lob wedge in hand, aimed straight down the grid, then the ground lowered by 360 yards
// everywhere farther than 15 yards from the ball (the flight then lasts about 13.5 s and stays over the grid). The
// person steps the aim once: "The ball is outta here!" is shown over the round. Enter closes it; the ribbon built
// so far stays, and the shot still waits for its swing.
std::string AimOverAValleyTooDeepToComeDownIn(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = GolferToPlay();
    TerrainGrid& g = CurrentTerrain();
    // In the middle of the back row, whichever tee the golfer's ball came from.
    Vector3 at{g.originX - static_cast<float>(g.width) / 2.0f, 4.0f - g.originY, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(19);  // the lob wedge
    p->clubChosenByHand = 1;
    ShotAimPoint = Vector3{at.x, at.y + 60.0f, GetTerrainHeight(at.x, at.y + 60.0f)};
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) h->FollowShot();
    for (uint32_t j = 0; j < g.depth; ++j)
      for (uint32_t i = 0; i < g.width; ++i) {
        const float x = g.originX - static_cast<float>(i), y = static_cast<float>(j) - g.originY;
        const size_t k = static_cast<size_t>(j) * g.width + i;
        if (std::hypot(x - at.x, y - at.y) > 15.0f) SetTerrainVertexHeight(k, TerrainVertexHeight(k) - 360.0f);
      }
  }));
  log << "asked before the step: \"" << AskMessageUp() << "\"\n";
  PressKey(VK_UP, 0x48);
  std::string up;
  const bool shown = WaitUntil([&] { return !(up = AskMessageUp()).empty(); });
  log << "asked after the step: \"" << up << "\"\n";
  if (shown) {
    KeepShownFrame("ball_outta_here");
    PressKey(VK_RETURN, 0x1C);
    log << "closed by Enter " << WaitUntil([] { return AskMessageUp().empty(); }) << "\n";
  }
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "asked after closing: \"" << AskMessageUp() << "\"\n";
  KeepShownFrame("ball_outta_here_closed");
  EXPECT_TRUE(OnProgramThread([&log] {
    const TargetingArcEventHandler* h = CurrentTargetingHandler;
    if (!h) return;
    log << "flew away " << h->flewAway << ", ribbon " << (!h->ArcSegmentBuffer.empty() &&
                                                          h->ArcSegmentBuffer.size() <= kArcSegmentCapacity)
        << ", arc ready " << h->arcReady << "\n";
  }));
  EXPECT_EQ(program.Close(), 0);
  // Told once for the one aim, in all the passes the program made until it was closed.
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  const std::string programLog(std::istreambuf_iterator<char>(in), {});
  int told = 0;
  for (size_t at = programLog.find("Shown flight never came down"); at != std::string::npos;
       at = programLog.find("Shown flight never came down", at + 1))
    ++told;
  log << "told " << told << " time(s)\n";
  return log.str();
}

// "Exit Game" on the settings bar, "No" to saving the game: the main menu follows the round, and the window is
// closed there.
void EndTheGameWithoutSaving(RunningProgram& program) {
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()) == "Save game before quitting?"; })) << up;
  PressAltKey('N', 0x31);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
}

// Tom Reed, whose golfer file the installation has, takes part alone, and Tee off is pressed.
void TeeOffAsTom(RunningProgram& program) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->flags |= kGolferTakesPart | kGolferFlag5;
    std::snprintf(p->name, sizeof p->name, "%s", "Tom Reed");
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
}

std::string AskOptionsListCurrentText() {
  auto text = std::make_shared<std::string>();
  OnProgramThread([text] { *text = OptionsListCurrentText(); }, 2000);
  return *text;
}

// The swing type in force for the golfer to play and the options list's swing item: "pro <0/1> item <text>".
std::string AskSwingType() {
  auto seen = std::make_shared<std::string>();
  OnProgramThread([seen] { *seen = std::string("pro ") + (ActiveGolferSwingsPro() ? "1" : "0") + " item " + OptionItemText(15); },
                  2000);
  return *seen;
}

// The person opens the options list, goes down its rows with the arrow key to "Pro swing" and takes it with Enter;
// the swing type is then asked of the round, and the person ends the game from the settings bar without saving it.
std::string ChooseProSwingThenEndTheGame(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOffAsTom(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "before " << AskSwingType() << "\n";
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  EXPECT_TRUE(WaitUntil([] {
    return ReadOnProgramThread([] { return OptionsListOpen(); }, false, 2000);
  }));
  for (int step = 0; step < 10 && AskOptionsListCurrentText() != "Pro swing"; ++step) {
    const std::string was = AskOptionsListCurrentText();
    PressKey(VK_DOWN, 0x50);
    WaitUntil([&] { return AskOptionsListCurrentText() != was; }, 5000);
  }
  EXPECT_EQ(AskOptionsListCurrentText(), "Pro swing");
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] {
    const bool open = ReadOnProgramThread([] { return OptionsListOpen(); }, true, 2000);
    return !open;
  }));
  log << "chosen " << AskSwingType() << "\n";
  EndTheGameWithoutSaving(program);
  return log.str();
}

// The next start: Tom tees off again and the swing type in force is asked.
std::string TeeOffAgainAsTom(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOffAsTom(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "next start " << AskSwingType() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A click on the middle of the current screen's first control that `which` takes; false when none does.
bool ClickOnScreen(const std::function<bool(MA_EventHandler*)>& which) {
  auto at = std::make_shared<std::pair<int32_t, int32_t>>(-1, -1);
  OnProgramThread([at, which] {
    for (uint32_t i = 0; CurrentScreen; ++i) {
      MA_EventHandler* e = CurrentScreen->At(i);
      if (!e) break;
      if (which(e)) {
        *at = {(e->left + e->right) / 2, (e->top + e->bottom) / 2};
        break;
      }
    }
  }, 2000);
  if (at->first < 0) return false;
  PostClick(at->first, at->second);
  return true;
}
bool ClickCaptionOnScreen(const char* caption) {
  return ClickOnScreen([caption](MA_EventHandler* e) {
    const auto* b = dynamic_cast<TTextButtonADV*>(e);
    return b && b->Text() == caption;
  });
}

// A three-hole round saved in the middle and resumed in the next start. Every stroke is swung with three presses of
// the space bar on the virtual clock; holes 1 and 3 and what is left of hole 2 are putted from the green short of the
// pin, so that the round stays short. The card's state of the golfer: "hole <n> strokes <h1> <h2> <h3> ball <x> <y>
// wind <heading>". (on the program's thread)
std::string CardStateHere() {
  TGame* g = CurrentGame();
  TPlayer* p = g ? g->players->GetPlayer(0) : nullptr;
  if (!p) return std::string();
  std::ostringstream out;
  out << "hole " << g->state.hole + 1 << " of " << g->state.holeCount << " strokes";
  for (int h = 0; h < 3; ++h) {
    uint32_t strokes = 0;
    p->GetHoleScore(g->state.round, h, &strokes, nullptr);
    out << " " << (strokes & ~kScoreMarker);
  }
  char at[64];
  std::snprintf(at, sizeof at, " ball %.2f %.2f", p->ball.position.x, p->ball.position.y);
  out << at << " wind " << g->windHeading;
  return out.str();
}
std::string CardState() {
  // (the usual limit: a loaded machine may take seconds to draw the card the program shows meanwhile)
  return ReadOnProgramThread([] { return CardStateHere(); }, std::string());
}

// The card's state as the program presents the card page after `cards` pages: a card page is modal and runs no task
// of the test's, and on the virtual clock it closes itself at once (its half minute passes in no time), so a read
// asked for once the page is noted is run only after the program has gone on, to the main menu or its demonstration.
// The state is taken by the page's own present, on the program's thread.
class CardStateAtPage {
 public:
  explicit CardStateAtPage(int cards) : seen_(std::make_shared<Seen>()) {
    const DWORD programThread = GetWindowThreadProcessId(Loop().queueWindow, nullptr);
    wt::HostOnEveryPresent([seen = seen_, cards, programThread](const wt::HostPresent&) {
      if (ScoreCardPagesShown() <= cards || GetCurrentThreadId() != programThread) return;
      std::lock_guard<std::mutex> lock(seen->m);
      if (seen->state.empty()) seen->state = CardStateHere();
    });
  }
  ~CardStateAtPage() { wt::HostOnEveryPresent(nullptr); }
  // (the page is noted before it is presented)
  std::string State() const {
    std::string state;
    WaitUntil([&] {
      std::lock_guard<std::mutex> lock(seen_->m);
      state = seen_->state;
      return !state.empty();
    });
    return state;
  }

 private:
  struct Seen {
    std::mutex m;
    std::string state;
  };
  std::shared_ptr<Seen> seen_;
};

// One stroke of the person's: the aim laid out for the ball where it lies, three presses of the space bar, the
// flight played back and "Ok" taken from the after-shot menu. `putt`: the ball is first put on the green short of
// the pin with the putter in hand.
void StrokeByScript(int seed, bool putt) {
  EXPECT_TRUE(OnProgramThread([seed, putt] {
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    ScriptedSwing(static_cast<uint32_t>(seed), [g, p, putt] {
      if (putt && !p->IsBallOnGreen()) EXPECT_TRUE(PutOnTheGreenShortOfThePin(g, p));
      if (putt) p->SetClub(kPutter);
    });
    Svc().round->InRoundOnKeyPress(VK_RETURN);
  }, 120000));
}

// Strokes until the card comes up at the end of the hole (its page count past `cards`); false when it never did.
bool PuttOut(int& seed, int cards) {
  for (int stroke = 0; stroke < 15; ++stroke) {
    if (!WaitUntil([cards] { return ScoreCardPagesShown() > cards || AskAwaitingSwing(); })) return false;
    if (ScoreCardPagesShown() > cards) return true;
    StrokeByScript(seed++, true);
  }
  return WaitUntil([cards] { return ScoreCardPagesShown() > cards; });
}

// The card between holes closed with Enter: the next hole waits for its first swing.
bool NextHole() {
  PressKey(VK_RETURN, 0x1C);
  return WaitUntil([] { return AskAwaitingSwing(); });
}

// The first start: hole 1 putted out, the drive of hole 2 played, then "Save Game" from the settings bar and "Exit
// Game" without saving again. The card's state as it was saved.
std::string PlayAndSaveInTheMiddle(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.holeCount = 3;
  }));
  int seed = 11;
  EXPECT_TRUE(PuttOut(seed, ScoreCardPagesShown()));
  log << "card " << LastCardGolferRow() << "\n";
  EXPECT_TRUE(NextHole());
  StrokeByScript(seed++, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  const std::string saved = CardState();
  log << "saved " << saved << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()).rfind("Game saved.", 0) == 0; })) << up;
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EndTheGameWithoutSaving(program);
  return log.str();
}

// The program started at the main menu: the person clicks its "Saved Games", then the saved games screen's resume
// button, and the resumed game waits for the swing.
void ResumeTheLastSavedGame(RunningProgram& program) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(ClickCaptionOnScreen("Saved Games"));
  EXPECT_TRUE(WaitUntil([] {
    return ReadOnProgramThread([] { return SavedGamesScreen && CurrentScreen == SavedGamesScreen; }, false, 2000);
  }));
  EXPECT_TRUE(ClickOnScreen([](MA_EventHandler* e) { return SavedGamesScreen && e == SavedGamesScreen->resumeButton; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
}

// The drive played, "Exit Game" on the settings bar asks "Save game before quitting?": Cancel leaves the round as it
// was; asked again, Ok saves the game first, tells so and ends the round and the program. The card's state as saved.
std::string SaveWhileQuitting(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  StrokeByScript(11, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "saved " << CardState() << "\n";
  const auto asked = [](const std::string& text) {
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == text; });
    EXPECT_TRUE(shown) << "waited for \"" << text << "\", saw \"" << up << "\"";
    return shown;
  };
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(asked("Save game before quitting?"));
  PressAltKey('C', 0x2E);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("quit_cancelled");
  log << "cancelled, bar open " << SettingsBarOpen() << " card " << CardState() << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(asked("Save game before quitting?"));
  PressAltKey('O', 0x18);
  std::string told;
  EXPECT_TRUE(WaitUntil([&] { return (told = AskMessageUp()).rfind("Game saved. There", 0) == 0; })) << told;
  KeepShownFrame("saved_while_quitting");
  log << "told " << told << "\n";
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The next start: "Saved Games" on the main menu, the last saved game chosen and resumed; the round goes on from
// where it was saved, hole 2 and hole 3 are putted out and the round ends.
std::string ResumeAndFinish(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  ResumeTheLastSavedGame(program);
  log << "resumed " << CardState() << "\n";
  int seed = 41;
  std::string ended;
  for (int hole = 2; hole <= 3; ++hole) {
    const int cards = ScoreCardPagesShown();
    const CardStateAtPage atCard(cards);
    EXPECT_TRUE(PuttOut(seed, cards)) << "hole " << hole;
    log << "card " << LastCardGolferRow() << "\n";
    ended = atCard.State();
    if (hole == 2) EXPECT_TRUE(NextHole());
  }
  log << "ended " << ended << "\n";
  // The card closed, the round is over: the main menu comes, with the resumed game's mode for the next Tee off.
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "back on the main menu, mode "
      << ReadOnProgramThread([] { return CurrentGame() ? static_cast<int>(CurrentGame()->mode) : -1; }, -1, 2000)
      << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end: the drive of hole 1 played, the game saved and the program ended; the card's state as
// it was saved.
std::string DriveAndSaveOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  StrokeByScript(11, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "saved " << CardState() << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()).rfind("Game saved.", 0) == 0; })) << up;
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EndTheGameWithoutSaving(*running);
  return log.str();
}

// The next start on the hardware back end resumes that game mid-hole. In the first frame that waits for the swing,
// each sky row (the top eighth of the view, between the panel at the top left and the button at the top right) is
// summed up by its commonest colour: the sky's picture changes it from row to row, one flat colour does not. The
// findings: "resumed <card> sky rows <n> colours <distinct commonest colours>".
std::string SkyAfterResumingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO", "/D3D"});
  ResumeTheLastSavedGame(program);
  log << "resumed " << CardState();
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count; }));
  auto view = std::make_shared<std::array<int32_t, 3>>();
  EXPECT_TRUE(OnProgramThread([view] { *view = {MainView.viewTop, MainView.viewHeight, MainView.viewWidth}; }));
  wt::HostFrameData f;
  size_t rows = 0;
  std::set<uint32_t> modes;
  if (wt::HostFrame(&f) && (*view)[1] > 0) {
    const int left = f.width * 44 / 100, right = f.width * 84 / 100;
    for (int y = (*view)[0] + 4; y < (*view)[0] + (*view)[1] / 8 && y < f.height; ++y, ++rows) {
      std::map<uint32_t, int> seen;
      for (int x = left; x < right; ++x) ++seen[f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFFu];
      modes.insert(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    }
    if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/resumed_d3d.ppm");
  }
  log << " sky rows " << rows << " colours " << modes.size() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A machine whose 3D card is of the kinds `cards` names (the detect module's list): the game starts on the back end
// the card list gives for it and tees off. In the view at address the top rows between the panels show the sky, the
// lowest rows left of the golfer the grass, the sides of the upper half the trees; no pixel shows a colour that keys
// the palettised pictures out (the frame's key, the skyline's key) or the water marker, and none round the trees is
// black (a cut-out picture drawn without its transparency). The findings: "kind <n> palettised <0|1> sky <%> grass
// <%> trees <%> black <%> keyed <pixels> of <pixels> slot <driver slot> builtin <0|1> tag <about tag> hole <n>".
std::string HoleOnTheCardsBackEnd(const char* cards, const std::string& demo, const std::string& registry,
                                  int firstHole = -1) {
  std::ostringstream log;
  setenv("WINAPI_3D_CARDS", cards, 1);
  fs::copy_file(TEEBOX_CARDS, demo + "/Cards.txt", fs::copy_options::overwrite_existing);
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:1\n";
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO"});
  TeeOff(program, firstHole);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  auto state = std::make_shared<std::array<int64_t, 11>>();
  const uint64_t before = wt::HostFrameCount();
  EXPECT_TRUE(OnProgramThread([state] {
    InvalidateRoundView();
    PresentRoundFrame();
    const auto* about = vortellive.about ? reinterpret_cast<const int32_t*>(vortellive.about()) : nullptr;
    *state = {gRenderStart.backEndKind, SceneTexturesPalettised() ? 1 : 0, MainView.viewLeft, MainView.viewTop,
              MainView.viewWidth, MainView.viewHeight, CurrentCourseScene().palette[255], vortelslot,
              vortellive.module == nullptr && vortelbound() ? 1 : 0, about ? about[0] : 0,
              CurrentGame() ? CurrentGame()->state.hole + 1 : -1};
  }));
  WaitUntil([before] { return wt::HostFrameCount() > before + 2; }, 10000);
  wt::HostFrameData f;
  EXPECT_TRUE(wt::HostFrame(&f));
  const int64_t kind = (*state)[0], palettised = (*state)[1], left = (*state)[2], top = (*state)[3],
                width = (*state)[4], height = (*state)[5], frameKey = (*state)[6];
  log << "kind " << kind << " palettised " << palettised;
  if (f.width <= 0 || width <= 0 || left + width > f.width || top + height > f.height) return log.str() + " no view\n";
  if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/cards_" + cards + "_tee.ppm");
  const auto at = [&f](int64_t x, int64_t y) { return f.pixels[static_cast<size_t>(y * f.width + x)] & 0xFFFFFFu; };
  const auto channel = [](uint32_t c, int shift) { return static_cast<int>(c >> shift & 255u); };
  // The share (percent) of a rectangle of the view whose pixels pass `test`.
  const auto share = [&](double x0, double y0, double x1, double y1, const std::function<bool(uint32_t)>& test) {
    int64_t n = 0, in = 0;
    for (int64_t y = top + static_cast<int64_t>(height * y0); y < top + static_cast<int64_t>(height * y1); ++y)
      for (int64_t x = left + static_cast<int64_t>(width * x0); x < left + static_cast<int64_t>(width * x1); ++x, ++n)
        in += test(at(x, y)) ? 1 : 0;
    return n ? static_cast<int>(in * 100 / n) : 0;
  };
  const auto blue = [&](uint32_t c) { return channel(c, 0) > channel(c, 16) + 20 && channel(c, 0) > channel(c, 8); };
  const auto green = [&](uint32_t c) { return channel(c, 8) > channel(c, 16) + 10 && channel(c, 8) > channel(c, 0) + 10; };
  // Tree tops are green, trunks brown (red over green over blue).
  const auto tree = [&](uint32_t c) {
    return green(c) || (channel(c, 16) > channel(c, 8) && channel(c, 8) > channel(c, 0) && channel(c, 16) < 200);
  };
  // The grass twice: before the tee and further out, where the ground's textures come from the far batches.
  log << " sky " << share(0.44, 0.02, 0.84, 0.10, blue)
      << " grass " << std::min(share(0.0, 0.85, 0.30, 0.98, green), share(0.0, 0.45, 0.30, 0.65, green))
      << " trees " << std::min(share(0.0, 0.15, 0.15, 0.35, tree), share(0.85, 0.15, 1.0, 0.35, tree))
      << " black " << share(0.0, 0.15, 1.0, 0.45, [](uint32_t c) { return c == 0; });
  // Colours as the 5-6-5 screen holds them.
  const auto screen = [](uint32_t c) { return c & 0xF8FCF8u; };
  const std::set<uint32_t> keys = {screen(static_cast<uint32_t>(frameKey)), screen(0x25400Fu), screen(0xFF00FFu)};
  int64_t keyed = 0;
  for (int64_t y = top; y < top + height; ++y)
    for (int64_t x = left; x < left + width; ++x) keyed += keys.count(screen(at(x, y)));
  log << " keyed " << keyed << " of " << width * height;
  const char tag[5] = {static_cast<char>((*state)[9] >> 24), static_cast<char>((*state)[9] >> 16),
                       static_cast<char>((*state)[9] >> 8), static_cast<char>((*state)[9]), 0};
  log << " slot " << (*state)[7] << " builtin " << (*state)[8] << " tag " << ((*state)[9] ? tag : "none") << " hole "
      << (*state)[10] << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string HoleOnThePalettisedBackEnd(const std::string& demo, const std::string& registry) {
  return HoleOnTheCardsBackEnd("3", demo, registry);
}

// A 3dfx board (card kind 5, back end 1) with no module of its own: the built-in back end of driver slot 1 draws
// through the platform's Glide library.
std::string HoleOnThe3dfxBoard(const std::string& demo, const std::string& registry) {
  return HoleOnTheCardsBackEnd("5", demo, registry, 1);
}

// On the hardware back end hole 1 is putted out, the card closed with Enter, and the program draws hole 2's tee by
// its own flow. In the first frames that wait for the swing: the sky rows at the top of the view summed up by their
// commonest colours (the sky's picture changes from row to row), the colours of the ground in the view's lower half,
// the golfer's cap on the screen and his sprite in the scene, the pin the scene drew (its flag record, its noted
// point and depth; from this tee a rise of the fairway hides the pole in the picture) and the cloth's animation placed
// on it in the main view. The findings: "hole <n> sky rows <n> colours <n> ground colours <n> green <share %> cap
// <span> pin <x> <y> depth <value> flag records <n> golfer sprites <n> cloth <0/1>".
std::string SecondTeeOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.holeCount = 3;
  }));
  int seed = 11;
  EXPECT_TRUE(PuttOut(seed, ScoreCardPagesShown()));
  EXPECT_TRUE(NextHole());
  // A few frames of the new hole: the cloth's movie and the golfer at address are up by then.
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count + 4; }));
  struct Seen {
    int hole = 0;
    int32_t top = 0, height = 0, width = 0;
    ScreenPixel pin{};
    uint16_t depth = 0;
    int pole = 0, golfers = 0;
    int cloth = 0;
  };
  auto seen = std::make_shared<Seen>();
  EXPECT_TRUE(OnProgramThread([seen] {
    seen->hole = CurrentGame()->state.hole + 1;
    seen->top = MainView.viewTop, seen->height = MainView.viewHeight, seen->width = MainView.viewWidth;
    seen->pin = MainView.pinScreenPoint;
    seen->depth = MainView.pinDepthValue;
    const TFlagAnimation* flag = GameFlagAnimation(false);
    seen->cloth = ListedAnimation(flag) && flag->view == &MainView && !flag->behindEye;
    // What the last scene draw put into the frame: the pin's flag record and the golfer's sprite; the interface's
    // golfer counts when it drew him over a view drawn without him.
    seen->pole = LastViewDrawStats().flags;
    const GolferEventHandler* golfer = InRound().golfer;
    seen->golfers = LastViewDrawStats().golferSprites +
                    (golfer && golfer->viewWithoutFigure && golfer->figureRect.right > golfer->figureRect.left ? 1 : 0);
    const GolfViewImages& v = GolfViewBuffers();
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      std::ofstream out(std::string(dir) + "/second_tee_d3d_scene.ppm", std::ios::binary);
      out << "P6\n" << v.width << " " << v.height << "\n255\n";
      for (uint16_t c : v.view)
        out.put(static_cast<char>((c >> 11) << 3)).put(static_cast<char>(((c >> 5) & 63) << 2)).put(static_cast<char>((c & 31) << 3));
    }
  }));
  wt::HostFrameData f;
  size_t rows = 0, green = 0, ground = 0;
  std::set<uint32_t> skyModes, groundColours;
  int cap = 0;
  if (wt::HostFrame(&f) && seen->height > 0) {
    auto at = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFFu; };
    const int left = f.width * 44 / 100, right = f.width * 84 / 100;
    for (int y = seen->top + 4; y < seen->top + seen->height / 8 && y < f.height; ++y, ++rows) {
      std::map<uint32_t, int> count;
      for (int x = left; x < right; ++x) ++count[at(x, y)];
      skyModes.insert(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    }
    for (int y = seen->top + seen->height / 2; y < std::min(f.height, seen->top + seen->height * 3 / 4); ++y)
      for (int x = 0; x < std::min(f.width, seen->width); ++x, ++ground) {
        const uint32_t c = at(x, y);
        groundColours.insert(c);
        green += ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) && ((c >> 8) & 0xFF) > (c & 0xFF);
      }
    cap = GolferCapSpan(f);
    if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/second_tee_d3d.ppm");
  }
  log << "hole " << seen->hole << " sky rows " << rows << " colours " << skyModes.size() << " ground colours "
      << groundColours.size() << " green " << (ground ? green * 100 / ground : 0) << " cap " << cap << " pin "
      << seen->pin.x << " " << seen->pin.y << " depth " << seen->depth << " flag records " << seen->pole << " golfer sprites " << seen->golfers
      << " cloth " << seen->cloth << "\n";
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

// Setup before the first stroke: the person opens it from the settings bar and steps the "Tee:" row to a tee set
// other than the group's. "Cancel" leaves the ball where it is; "Ok" takes the group's tee to the new set and the
// ball with it, and the shot waits for its swing from there, aimed again from the new tee.
std::string TeeChangedInSetup(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  struct Where {
    int mode = -1, teeSet = -1, golferTee = -1;
    Vector3 ball{}, tee{};
    float aim = 0.0f;
  };
  const auto where = [] {
    auto w = std::make_shared<Where>();
    OnProgramThread([w] {
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      w->mode = g->mode;
      // The tee set the golfer's ball was put on (the group's until the golfer changes it).
      w->teeSet = g->TeeSetOf(p);
      w->golferTee = p->option4;
      w->ball = p->ball.position;
      w->tee = g->TeeOfSet(w->teeSet);
      w->aim = AimDistance;
    }, 2000);
    return *w;
  };
  const auto dialog = [] { return dynamic_cast<CPlayerSettingsDialog*>(CurrentScreen); };
  const auto teeRow = [dialog] {
    auto row = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([row, dialog] { *row = dialog() ? dialog()->rows[CPlayerSettingsDialog::kTee]->GetIndex() : -1; }, 2000);
    return row->load();
  };
  const Where before = where();
  log << "mode " << before.mode << " tee set " << before.teeSet << "\n";
  // Opens Setup and steps the tee row off the group's tee set; the row's choice.
  const auto openAndStep = [&] {
    EXPECT_TRUE(ClickSettingsButton(kSettingsSetup));
    int row = -1;
    EXPECT_TRUE(WaitUntil([&] { return (row = teeRow()) >= 0; })) << "no Setup";
    for (int step = 0; step < 2 && (row == before.golferTee || row == before.teeSet); ++step) {
      const int was = row;
      EXPECT_TRUE(OnProgramThread([dialog] {
        if (CPlayerSettingsDialog* d = dialog()) ClickCentre(*d->rows[CPlayerSettingsDialog::kTee]);
      }));
      EXPECT_TRUE(WaitUntil([&] { return (row = teeRow()) != was; })) << "step " << step;
    }
    return row;
  };
  const auto close = [&](int button) {
    EXPECT_TRUE(OnProgramThread([dialog, button] {
      if (CPlayerSettingsDialog* d = dialog()) ClickCentre(*d->buttons[button]);
    }));
    EXPECT_TRUE(WaitUntil([&] { return teeRow() < 0; }));
    EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  };
  openAndStep();
  close(CPlayerSettingsDialog::kCancel);
  const Where cancelled = where();
  log << "after cancel tee set " << cancelled.teeSet << " ball moved " << (cancelled.ball.x != before.ball.x || cancelled.ball.y != before.ball.y) << "\n";
  const int chosen = openAndStep();
  KeepShownFrame("setup_tee_chosen");
  close(CPlayerSettingsDialog::kOk);
  KeepShownFrame("setup_new_tee");
  const Where after = where();
  log << "chosen " << chosen << " golfer tee " << after.golferTee << " tee set " << after.teeSet << "\n";
  log << "ball on the new tee " << (after.ball.x == after.tee.x && after.ball.y == after.tee.y) << " moved "
      << (after.ball.x != before.ball.x || after.ball.y != before.ball.y) << " aim changed " << (after.aim != before.aim)
      << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// "End game" from the options list: a "Cancel" keeps the round as it was (the hole not left, the swing still awaited);
// "Ok" ends it, keeps the game in "LastGame.dat" of the saved-game folder, and the main menu follows.
std::string EndFromTheOptionsList(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  // The game the options list keeps lies in the saved-game folder (the one in the root is the main menu's).
  const auto lastGame = [&demo] {
    for (const auto& e : fs::recursive_directory_iterator(demo))
      if (strcasecmp(e.path().filename().string().c_str(), "LastGame.dat") == 0 && e.path().parent_path() != demo)
        return true;
    return false;
  };
  for (const auto& e : fs::recursive_directory_iterator(demo))
    if (strcasecmp(e.path().filename().string().c_str(), "LastGame.dat") == 0 && e.path().parent_path() != demo)
      fs::remove(e.path());
  const char* question = "Are you sure you want to end the game?";
  const auto askToEnd = [&] {
    EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
    // The row is clicked as the window hands a click on: the question's own loop then runs the program.
    LPARAM row = 0;
    EXPECT_TRUE(OnProgramThread([&row] {
      int32_t x = 0, y = 0;
      if (OptionsListPoint(1, &x, &y)) row = MAKELPARAM(x, y);
    }));
    EXPECT_NE(row, 0);
    PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, row);
    PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, row);
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == question; });
    EXPECT_TRUE(shown) << "saw \"" << up << "\"";
    return shown;
  };
  uint32_t holedBefore = 0, holedAfter = 0;
  EXPECT_TRUE(OnProgramThread([&] { holedBefore = GolferToPlay() ? GolferToPlay()->holedOut : 99; }));
  if (askToEnd()) {
    KeepShownFrame("end_game_asked");
    PressKey(VK_ESCAPE, 0x01);
    EXPECT_TRUE(WaitUntil([&] { return AskMessageUp() != question; }));
    log << "cancelled\n";
  }
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing)) << "the round goes on";
  EXPECT_TRUE(OnProgramThread([&] { holedAfter = GolferToPlay() ? GolferToPlay()->holedOut : 99; }));
  EXPECT_EQ(holedAfter, holedBefore) << "a Cancel leaves the hole as it was";
  EXPECT_FALSE(lastGame());
  const int cardsBefore = ScoreCardPagesShown();
  if (askToEnd()) {
    PressKey(VK_RETURN, 0x1C);
    log << "confirmed\n";
  }
  // The player quit the round: the main menu follows it.
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "last game kept " << lastGame() << "\n";
  // The golfer left the hole because the game ends: no hole result and no card come between.
  log << "card pages after the end " << ScoreCardPagesShown() - cardsBefore << "\n";
  EXPECT_EQ(program.Close(), 0);
  std::ifstream programLog(demo + "/" + kLogFileName);
  for (std::string line; std::getline(programLog, line);)
    if (line.find("Null service calls") != std::string::npos) log << line << "\n";
  return log.str();
}

// What the shot controls show of the club and the arc.
struct ClubAndArc {
  int club = -1;
  uint32_t byHand = 0;
  bool popupOpen = false;
  std::string caption, target;
  float aimX = 0, aimY = 0, landingX = 0, landingY = 0;
};
ClubAndArc AskClubAndArc() {
  ClubAndArc c;
  OnProgramThread([&c] {
    const TPlayer* p = GolferToPlay();
    if (!p) return;
    c.club = p->currentClub;
    c.byHand = p->clubChosenByHand;
    c.popupOpen = ClubPopupOpen();
    c.caption = ClubCaption(p->currentClub, p);
    if (DistancePanel) c.target = DistancePanel->secondLine;
    c.aimX = AimPoint.x, c.aimY = AimPoint.y;
    c.landingX = LandingMarkers[0].point.x, c.landingY = LandingMarkers[0].point.y;
  });
  return c;
}

// On the tee the person aims with left clicks on the view: one on the horizon, then one on the fairway 150 yards out
// along the shot. The first aims no farther than the view draws; the second puts the aim on the clicked ground.
std::string AimWithLeftClicks(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  struct Points {
    int32_t horizonX = 0, horizonY = 0, fairwayX = 0, fairwayY = 0;
    Vector3 ball{}, fairway{};
  };
  auto pts = std::make_shared<Points>();
  // The horizon's pixel and the fairway's point 150 yards out along the shot, as the golfer's view shows them now.
  const auto look = [pts] {
    EXPECT_TRUE(OnProgramThread([pts] {
      const TPlayer* p = GolferToPlay();
      if (!p) return;
      const TGolfView& v = MainView;
      pts->ball = p->ball.position;
      pts->horizonX = v.viewLeft + v.viewWidth / 2;
      pts->horizonY = v.viewTop + static_cast<int32_t>(v.centreYf);
      const float dx = pts->ball.x - v.cameraX, dy = pts->ball.y - v.cameraZ, len = std::hypot(dx, dy);
      pts->fairway = Vector3{pts->ball.x + dx / len * 150.0f, pts->ball.y + dy / len * 150.0f, 0.0f};
      pts->fairway.z = GetTerrainHeight(pts->fairway.x, pts->fairway.y);
      ScreenPixel px;
      v.ProjectToScreen(pts->fairway, &px);
      pts->fairwayX = px.x, pts->fairwayY = px.y;
    }));
  };
  look();
  const auto click = [](int32_t x, int32_t y) {
    const ClubAndArc before = AskClubAndArc();
    wt::StartInputScript({wt::ScriptPointer(0, x, y, 0), wt::ScriptPointer(50, x, y, 1, true),
                          wt::ScriptPointer(400, x, y, 1, false)},
                         0);
    EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() == 0; }));
    // The click has been taken once the aim moved and the pointer is shown again.
    ClubAndArc after;
    WaitUntil([&] {
      after = AskClubAndArc();
      return after.aimX != before.aimX || after.aimY != before.aimY;
    }, 10000);
    wt::StopInputScript();
    return after;
  };
  // Where the predicted flight first comes down.
  const auto landing = [] {
    auto at = std::make_shared<Vector3>();
    OnProgramThread([at] {
      if (CurrentTargetingHandler) *at = CurrentTargetingHandler->landing;
    });
    return *at;
  };
  const ClubAndArc horizon = click(pts->horizonX, pts->horizonY);
  KeepShownFrame("aim_clicked_on_the_horizon");
  const Vector3 far = landing();
  const float farYards = std::hypot(far.x - pts->ball.x, far.y - pts->ball.y);
  int targetYards = -1;
  std::sscanf(horizon.target.c_str(), "Target: %dy", &targetYards);
  log << "horizon aim within the drawn depth "
      << (farYards > 0.0f && farYards <= kFarthestClickDepth && targetYards > 0 && targetYards <= kFarthestClickDepth)
      << " (lands " << farYards << " yards out) " << horizon.target << "\n";
  // The view may have turned to follow the aim.
  look();
  click(pts->fairwayX, pts->fairwayY);
  KeepShownFrame("aim_clicked_on_the_fairway");
  // The flight comes down on the ground under the clicked pixel (this far off a pixel spans yards of ground, and the
  // correction of the launch stops within a few).
  auto shown = std::make_shared<ScreenPixel>();
  EXPECT_TRUE(OnProgramThread([shown] {
    if (CurrentTargetingHandler) MainView.ProjectToScreen(CurrentTargetingHandler->landing, shown.get());
  }));
  const int off = std::max(std::abs(shown->x - pts->fairwayX), std::abs(shown->y - pts->fairwayY));
  log << "fairway aim lands on the click " << (off <= 8) << " (" << off << " pixels off)\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the tee with the landing window chosen (along the shot), the person drags with the right button: the shot
// bends a tenth of the pixels dragged, the window shows the landing while the button is down and goes when it is
// released; the aim itself stays. Then Ctrl+Left turns the golfer's view.
std::string ShapeTheShotWithARightDrag(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int32_t w = 0, h = 0;
  float curveBefore = 1.0f;
  EXPECT_TRUE(OnProgramThread([&] {
    if (TPlayer* p = GolferToPlay()) p->viewChoices = (p->viewChoices & ~0x60u) | 0x20u;
    GetImageSize(DisplayImage(), &w, &h);
    curveBefore = PowerMeter ? PowerMeter->curve : 1.0f;
  }));
  const ClubAndArc before = AskClubAndArc();
  KeepShownFrame("tee_aiming");
  uint32_t windowsBefore = 0;
  EXPECT_TRUE(OnProgramThread([&] { windowsBefore = CurrentTargetingHandler ? CurrentTargetingHandler->pipWindowsShown : 0; }));
  // The drag is the program's own loop until the button comes up: nothing is asked of the program meanwhile.
  const int x = w / 2, y = h / 3;
  // The moves come in steps of 10 pixels over a few seconds, so that a loaded machine that starts the drag late
  // still sees most of them; each step it sees bends the shot by one.
  std::vector<wt::ScriptedEvent> drag = {wt::ScriptPointer(0, x, y, 0), wt::ScriptPointer(100, x, y, 2, true)};
  for (uint32_t at = 2000; at <= 5000; at += 250) drag.push_back(wt::ScriptPointerBy(at, -10, 0));
  drag.push_back(wt::ScriptPointer(9000, x - 130, y, 2, false));
  wt::StartInputScript(drag, 0);
  EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() <= 1; }));
  KeepShownFrame("right_drag_with_landing_window");
  EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() == 0; }));
  float curve = 0.0f;
  bool pip = true;
  uint32_t windows = 0;
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] {
      curve = PowerMeter ? PowerMeter->curve : 0.0f;
      pip = CurrentTargetingHandler && CurrentTargetingHandler->pipShown;
      windows = CurrentTargetingHandler ? CurrentTargetingHandler->pipWindowsShown - windowsBefore : 0;
    });
    return curve != curveBefore && !pip;
  }));
  wt::StopInputScript();
  const ClubAndArc after = AskClubAndArc();
  // The press was on the view, clear of the shot controls, which keep the lower right of the screen.
  int32_t keepLeft = 0, keepTop = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (CurrentTargetingHandler) keepLeft = CurrentTargetingHandler->keepOutLeft, keepTop = CurrentTargetingHandler->keepOutTop;
  }));
  EXPECT_GT(keepTop - 15, y);
  EXPECT_GT(keepTop, h / 2);
  EXPECT_LT(keepTop, h);
  EXPECT_GT(keepLeft, w / 4);
  // A whole number of steps, at most the 13 dragged.
  const bool bent = curve >= 1.0f && curve <= 13.0f && curve == std::floor(curve);
  log << "curve " << curveBefore << " -> " << curve << " bent " << bent << " windows " << windows << " open "
      << (pip ? 1 : 0) << " aim kept " << (after.aimX == before.aimX && after.aimY == before.aimY) << "\n";
  // Ctrl+Left turns the golfer's view six steps to the left, and the frames drawn after it keep the turn.
  int32_t headingBefore = 0, heading = 0;
  EXPECT_TRUE(OnProgramThread([&] { headingBefore = MainView.heading; }));
  // Ctrl is read as the key is handled, not as it was pressed: it is held until the view has turned.
  keybd_event(VK_CONTROL, 0x1D, 0, 0);
  PressKey(VK_LEFT, 0x4B);
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] { heading = MainView.heading; });
    return heading != headingBefore;
  }));
  keybd_event(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP, 0);
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 5000);
  EXPECT_TRUE(OnProgramThread([&] { heading = MainView.heading; }));
  log << "view turned " << (((heading - headingBefore) % 65536 + 65536 + 32768) % 65536 - 32768) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end the golfer aims with the animation list out of scene mode (no camera runs), so the
// interface's changed areas reach the screen: Left held for a second of the game's clock turns the aim step by step and
// the frames shown meanwhile are many and different; afterwards the distance panel on the screen is the panel as the
// program drew it, and stays so when the view is drawn again. The findings: "drift <pixels> scene mode <byte> distinct
// <frames> panel <differing> of <pixels> redrawn frames <n> most differing <pixels> flag listed <0/1>".
void KeepShot(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);

std::string AimOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  // The distance panel as the program drew it, then after the view was drawn again three times: the panel over the
  // view must come back the same, not drift with each redraw.
  size_t drift = 0;
  EXPECT_TRUE(OnProgramThread([&drift] {
    const auto panelPixels = [] {
      std::vector<uint16_t> px;
      MARect r{};
      const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
      if (!DistancePanel || !w || w->depth != 16) return px;
      DistancePanel->GetRect(&r);
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, w->height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w->width); ++x)
          px.push_back(reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x]);
      return px;
    };
    const std::vector<uint16_t> before = panelPixels();
    for (int k = 0; k < 3; ++k) {
      InvalidateRoundView();
      PresentRoundFrame();
    }
    const std::vector<uint16_t> after = panelPixels();
    drift = before.empty() || before.size() != after.size() ? SIZE_MAX : 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) drift += before[i] != after[i];
  }));
  log << "drift " << drift << " ";
  int sceneMode = -1;
  static std::vector<size_t> seen;
  seen.clear();
  EXPECT_TRUE(OnProgramThread(
      [&] {
        sceneMode = SceneModeByte;
        if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        wt::HostOnEveryFrame([](const wt::HostFrameData& frame) {
          size_t h = 1469598103934665603ull;
          for (uint32_t c : frame.pixels) h = (h ^ c) * 1099511628211ull;
          if (std::find(seen.begin(), seen.end(), h) == seen.end()) seen.push_back(h);
        });
        wt::StartInputScript({wt::ScriptKey(0, VK_LEFT, true), wt::ScriptKey(1000, VK_LEFT, false)}, 1);
        Svc().round->InRoundOnKeyPress(kKeyLeft);
        wt::StopInputScript();
        wt::HostOnEveryFrame(nullptr);
      },
      120000));
  // The panel as drawn, against the screen a few frames later (the pointer kept away from it).
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 10000);
  MARect panel{};
  std::vector<uint16_t> drawn;
  wt::HostFrameData frame;
  int flagListed = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    PresentRoundFrame();
    EXPECT_TRUE(wt::HostFrame(&frame));
    for (const TAnimationList::Entry& e : AnimationList().entries) flagListed |= e.animation == GameFlagAnimation(false);
    if (!DistancePanel) return;
    DistancePanel->GetRect(&panel);
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!w || w->depth != 16) return;
    for (int32_t y = panel.top; y < panel.bottom; ++y)
      for (int32_t x = panel.left; x < panel.right; ++x)
        drawn.push_back(reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x]);
  }));
  // The panel's pixels of a frame that differ from the panel as drawn.
  const auto differing = [&](const wt::HostFrameData& f) {
    size_t d = 0, n = 0;
    for (int32_t y = panel.top; y < panel.bottom && !drawn.empty() && y < f.height; ++y)
      for (int32_t x = panel.left; x < panel.right; ++x, ++n) {
        const uint32_t c = f.pixels[static_cast<size_t>(y) * f.width + x];
        const uint16_t shown565 = static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
        d += shown565 != drawn[n];
      }
    return d;
  };
  const size_t differ = differing(frame);
  // The view drawn again three times (as the water and the arc ask): every frame shown keeps the panel as drawn.
  static std::vector<size_t> redrawn;
  redrawn.clear();
  static std::function<size_t(const wt::HostFrameData&)> count;
  count = differing;
  EXPECT_TRUE(OnProgramThread([&] {
    wt::HostOnEveryFrame([](const wt::HostFrameData& f) { redrawn.push_back(count(f)); });
    for (int k = 0; k < 3; ++k) {
      InvalidateRoundView();
      PresentRoundFrame();
    }
    wt::HostOnEveryFrame(nullptr);
  }));
  size_t redrawFrames = 0, redrawDiffer = 0;
  for (size_t d : redrawn) ++redrawFrames, redrawDiffer = std::max(redrawDiffer, d);
  if (frame.width > 0) KeepShot("aim_d3d", frame.width, frame.height, frame.pixels);
  log << "scene mode " << sceneMode << " distinct " << seen.size() << " panel " << differ << " of " << drawn.size()
      << " redrawn frames " << redrawFrames << " most differing " << redrawDiffer << " flag listed " << flagListed << "\n";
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

// Something left holding the scene still as the person swings: the shot's playback still ends and the after-shot
// menu comes up, rather than the game standing on a still picture for minutes.
std::string SwingOnAPausedScene(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] { SetAnimationsPaused(true); }));
  PressKey(VK_SPACE, 0x39);
  log << "swung on a paused scene: menu " << WaitUntil(MenuUp, 60000) << "\n";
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

// A frame the person saw, written as a PPM picture into the folder ROUNDUI_SHOTS names (nothing without it).
void KeepShot(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
  const char* folder = getenv("ROUNDUI_SHOTS");
  if (!folder || pixels.empty()) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t c : pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

size_t HashPixels(const std::vector<uint32_t>& pixels) {
  size_t h = 1469598103934665603ull;
  for (uint32_t c : pixels) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The person's own Display choices (no PIP, the Main view's default), a drive struck with three presses of the
// space bar once the aim is drawn, and the after-shot menu up.
void DriveFromTheTeeToTheMenu() {
  EXPECT_TRUE(OnProgramThread([] {
    if (TPlayer* p = GolferToPlay()) p->viewChoices &= ~0xFF000u;
  }));
  EXPECT_TRUE(WaitUntil([] {
    bool drawn = false;
    OnProgramThread([&] { drawn = CurrentTargetingHandler && CurrentTargetingHandler->drawn; });
    return drawn;
  }));
  for (int press = 0; press < 3; ++press) {
    PressKey(VK_SPACE, 0x39);
    std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
  }
  EXPECT_TRUE(WaitUntil(MenuUp, 60000));
}

// In software, after a drive, the Default replay (the golfer's own camera) starts from behind the tee: the golfer
// swings there in the replay's pictures, not behind the eye of the view the finished shot left.
std::string DefaultReplayInSoftware(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, false);
  DriveFromTheTeeToTheMenu();
  EXPECT_TRUE(OnProgramThread(
      [&log] {
        TPlayer* p = GolferToPlay();
        if (!p) return;
        int frames = 0, inView = 0, behind = 0, largest = 0;
        wt::HostOnEveryPresent([&](const wt::HostPresent& present) {
          const TGolferAnimation& swing = GolferSwing(*p);
          if (!ListedAnimation(&swing)) return;
          ++frames;
          if (swing.behindEye) ++behind;
          const GfxRect r = AnimLastDrawn(&swing.player);
          const int area = (r.right - r.left) * (r.bottom - r.top);
          if (area > 0 && r.left < present.Width() && r.right > 0 && r.top < present.Height() && r.bottom > 0) ++inView;
          largest = std::max(largest, area);
        });
        if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
        OnReplayCameraChoice(0);
        wt::HostOnEveryPresent(nullptr);
        log << "swing frames " << frames << " in view " << inView << " behind eye " << behind << " largest " << largest
            << "\n";
      },
      120000));
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

// A drive played with the keys, then its replay from each of the five cameras of the after-shot menu's camera
// list: the first frame of each replay (what the person sees as it starts) differs from camera to camera. Then the
// automatic replay, which a key press ends long before the flight has played out.
std::string ReplaysByCamera(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  // The full-screen replay cameras fly over a 3D card's picture.
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  DriveFromTheTeeToTheMenu();
  // A drive can be followed by every camera: none of the list is greyed.
  std::string cameras;
  EXPECT_TRUE(OnProgramThread([&cameras] { cameras = AfterShotCameraRows(); }));
  log << "camera list: " << cameras << "\n";
  EXPECT_EQ(cameras, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, Gallery-cam");
  struct Seen {
    std::vector<uint32_t> first, later;
    int width = 0, height = 0;
    uint32_t passes = 0;
  };
  // Each replay is asked for as the menu asks: from the camera list, or the automatic one from the menu. Both end
  // at a key: one is pressed once `keyAt` frames are shown (0: none), Shift or the space bar.
  const auto replay = [](int camera, bool automatic, uint32_t keyAt, bool space = false) {
    auto seen = std::make_shared<Seen>();
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> done{false};
    std::thread presser([&] {
      while (keyAt && !done && progress < keyAt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (keyAt && !done) {
        if (space) PressKey(VK_SPACE, 0x39);
        else PressKey(VK_SHIFT, 0x2A);
      }
    });
    EXPECT_TRUE(OnProgramThread(
        [&] {
          const uint32_t base = ReplayFramesPresented;
          // The last picture shown in a pass of the replay is that pass's frame.
          wt::HostOnEveryPresent([&, base](const wt::HostPresent& present) {
            const uint32_t pass = ReplayFramesPresented - base;
            progress = pass;
            seen->width = present.Width(), seen->height = present.Height();
            if (pass == 0) seen->first = present.Frame().pixels;
            if (pass == 25) seen->later = present.Frame().pixels;
          });
          // The replay follows the clock, which then moves only by the frames' waits: the same frames however
          // fast the machine.
          if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
          if (automatic) RunAfterShotChoice(kChoiceAutoReplay);
          else OnReplayCameraChoice(camera);
          wt::HostOnEveryPresent(nullptr);
          seen->passes = ReplayFramesPresented - base;
        },
        120000));
    done = true;
    presser.join();
    return seen;
  };
  std::vector<size_t> firsts;
  uint32_t fullLength = 0;  // the first replay's, cut at the same frame
  for (int camera = 0; camera < 5; ++camera) {
    // Each is cut short once the frame kept for a look is shown (a 3D card's pictures are slow to make here).
    const auto seen = replay(camera, false, 27);
    log << "camera " << camera << ": " << seen->passes << " replay frames\n";
    EXPECT_GT(seen->passes, 25u) << camera;
    if (camera == 0) fullLength = seen->passes;
    if (seen->first.empty()) continue;
    firsts.push_back(HashPixels(seen->first));
    KeepShot("replay_camera" + std::to_string(camera) + "_first", seen->width, seen->height, seen->first);
    KeepShot("replay_camera" + std::to_string(camera) + "_later", seen->width, seen->height, seen->later);
  }
  std::vector<size_t> distinct = firsts;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  log << "distinct first frames " << distinct.size() << "\n";
  EXPECT_EQ(distinct.size(), 5u) << "each camera films the flight its own way";
  // The space bar, which also chooses from the menu: the press that ends the replay chooses nothing there.
  const auto automatic = replay(0, true, 5, true);
  log << "auto replay: " << automatic->passes << " of " << fullLength << " frames\n";
  EXPECT_LT(automatic->passes, fullLength / 2) << "a key ends the automatic replay";
  // (what the press left in the queue is served before this)
  EXPECT_TRUE(OnProgramThread([] {}));
  EXPECT_TRUE(MenuUp()) << "the menu is back after the replays";
  std::ifstream programLog(demo + "/" + kLogFileName);
  for (std::string line; std::getline(programLog, line);)
    if (line.find("Replay camera") != std::string::npos || line.find("Camera:") != std::string::npos) log << line << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A drive watched on a slow screen: every picture put on the window while the shot plays back takes 150 ms of the
// clock. The flight is played by the clock, not by the pictures: it lasts as long as the recording, the ball moving
// on by a slow picture's time from one picture to the next, and the golfer's finish is not held beyond it. The
// flight's 10th and 20th pictures are kept (ROUNDUI_SHOTS) to be looked at.
struct ShotPicture {
  uint32_t now = 0;
  bool flying = false, landed = false;
  Vector3 ball{};
};
std::vector<ShotPicture> gShotPictures;
std::vector<wt::HostFrameData> gFlightShots;
std::string DriveOnASlowScreen(const std::string& demo, const std::string& registry, bool hardware, uint32_t viewChoices) {
  std::ostringstream log;
  auto program = TeeOffOn(demo, registry, hardware);
  uint32_t duration = 0;
  gShotPictures.clear();
  gFlightShots.clear();
  EXPECT_TRUE(OnProgramThread(
      [&] {
        AdaPlays();
        TPlayer* p = CurrentGame()->players->GetPlayer(0);
        p->viewChoices = viewChoices;
        wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        Svc().scene->SeedRandom15(7);
        wt::HostOnEveryPresent([p](const wt::HostPresent& present) {
          if (!GetReplayPlaying()) return;
          const TBallAnimation& b = GolferBall(*p);
          gShotPictures.push_back({timeGetTime(), b.playing != 0, b.landed != 0, b.ball.position});
          if (b.playing && gFlightShots.size() < 40) gFlightShots.push_back(present.Frame());
          Sleep(150);
        });
        wt::StartInputScript(ThreeClicks(1350, 2200), 1);
        Svc().round->InRoundOnKeyPress(' ');
        wt::StopInputScript();
        wt::HostOnEveryPresent(nullptr);
        duration = GetReplayDuration();
      },
      240000));
  uint32_t first = 0, last = 0;
  int flying = 0;
  for (const ShotPicture& s : gShotPictures) {
    if (!s.flying) continue;
    if (flying++ == 0) first = s.now;
    last = s.now;
  }
  log << "flight " << duration << " ms shown over " << last - first << " ms in " << flying << " pictures\n";
  EXPECT_GT(duration, 3000u) << "a drive";
  EXPECT_GE(flying, 10);
  // The last picture of the flight comes less than one slow picture (and the shortest frame) before its end.
  EXPECT_LE(last - first, duration + 50);
  EXPECT_GE(last - first + 150 + 16 + 50, duration);
  EXPECT_LT(flying * 150, static_cast<int>(duration) + 400) << "a slow picture moves the ball on by its time";
  // Half way the ball is in the air, far from where it was struck.
  const ShotPicture* half = nullptr;
  for (const ShotPicture& s : gShotPictures)
    if (s.flying && s.now - first >= duration / 2 && !half) half = &s;
  if (half) log << "half way " << half->ball.x << " " << half->ball.y << " " << half->ball.z << "\n";
  for (size_t at : {gFlightShots.size() / 4, gFlightShots.size() / 2})
    if (at < gFlightShots.size())
      KeepShot(std::string(hardware ? "d3d" : "sw") + "_flight_" + std::to_string(at), gFlightShots[at].width,
               gFlightShots[at].height, gFlightShots[at].pixels);
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}

// The distance panel's "Target:" line as the program shows it: it measures to where the golfer aims, with the driver
// on the tee (the pin, beyond where the arc lands a full drive) as with the putter three inches short of the pin (the
// putt's marker stands at its scale's length, a yard away).
struct TargetLine {
  std::string text;
  float aimYards = 0.0f, landingYards = 0.0f;
};
TargetLine ShownTargetLine() {
  TargetLine line;
  const TPlayer* p = CurrentGame()->players->GetPlayer(0);
  const Vector3 b = p->ball.position;
  line.aimYards = std::sqrt((AimPoint.x - b.x) * (AimPoint.x - b.x) + (AimPoint.y - b.y) * (AimPoint.y - b.y) +
                            (AimPoint.z - b.z) * (AimPoint.z - b.z));
  line.text = DistancePanel ? DistancePanel->secondLine : "";
  if (const TargetingArcEventHandler* h = CurrentTargetingHandler) {
    const Vector3& l = h->landing;
    line.landingYards = std::sqrt((l.x - b.x) * (l.x - b.x) + (l.y - b.y) * (l.y - b.y) + (l.z - b.z) * (l.z - b.z));
  }
  return line;
}
std::string TargetLines(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  auto program = TeeOffOn(demo, registry, false);
  TargetLine tee, putt;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    // The driver from the club bar's list: the arc is laid out again for it.
    p->SetClub(0);
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) UpdateTargeting(h, 0, 0, 0, 1);
    tee = ShownTargetLine();
    // Three inches short of the pin, on the line from the tee, with the putter; the idle pass lays out the new shot.
    TGame* g = CurrentGame();
    const Vector3 pin = g->pinPosition, from = p->ball.position;
    const float d = std::hypot(from.x - pin.x, from.y - pin.y), back = 3.0f / 36.0f;
    Vector3 at{pin.x + (from.x - pin.x) * back / d, pin.y + (from.y - pin.y) * back / d, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(kPutter);
    ShotAimPoint = pin;
  }));
  EXPECT_TRUE(WaitUntil([&] {
    putt = ReadOnProgramThread([] { return ShownTargetLine(); }, putt, 2000);
    return putt.aimYards < 0.5f && putt.text.find("''") != std::string::npos;
  }));
  KeepShownFrame("short_putt_target");
  log << "driver: " << tee.text << " aim " << tee.aimYards << "y landing " << tee.landingYards << "y; putt: " << putt.text
      << " aim " << putt.aimYards * 36.0f << "in landing " << putt.landingYards * 36.0f << "in\n";
  EXPECT_GT(tee.landingYards, 100.0f);
  EXPECT_GT(tee.aimYards, tee.landingYards + 20.0f);
  EXPECT_EQ(tee.text, "Target: " + std::to_string(static_cast<int>(tee.aimYards)) + "y");
  EXPECT_EQ(putt.text, "Target: " + std::to_string(std::max(1, static_cast<int>(putt.aimYards * 36.0f))) + "''");
  EXPECT_LE(putt.aimYards * 36.0f, 4.0f);
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}


// A short putt on the green: the ball `inches` from the pin on the line from the tee, the putter in hand, aimed at
// the pin (`across` false) or at a point as far off square to that line (true: the roll alone, clear of the cup),
// the second press `powerAt` ms into the swing. What the panel's Target line read at address, then the meter's
// power, how far the ball rolled and whether it dropped: "target <text> power <%> rolled <inches> holed <0/1>".
std::string ShortPutt(const std::string& demo, const std::string& registry, float inches, uint32_t powerAt, bool across) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  Vector3 at{};
  EXPECT_TRUE(OnProgramThread([&] {
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    const Vector3 pin = g->pinPosition, tee = p->ball.position;
    const float d = std::hypot(tee.x - pin.x, tee.y - pin.y), back = inches / 36.0f;
    const float ux = (tee.x - pin.x) / d, uy = (tee.y - pin.y) / d;
    at = Vector3{pin.x + ux * back, pin.y + uy * back, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(kPutter);
    ShotAimPoint = across ? Vector3{at.x - uy * back, at.y + ux * back, at.z} : pin;
  }));
  TargetLine shown;
  EXPECT_TRUE(WaitUntil([&] {
    shown = ReadOnProgramThread([] { return ShownTargetLine(); }, shown, 2000);
    return shown.aimYards < 0.5f && shown.text.find("''") != std::string::npos;
  }));
  EXPECT_TRUE(OnProgramThread([&] {
    OnTheVirtualClock();
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    wt::StartInputScript(ThreeClicks(powerAt, powerAt + 700), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    const Vector3 rest = p->ball.position;
    log << "target " << shown.text.substr(shown.text.find(' ') + 1) << " power "
        << static_cast<int>(std::lround(ShotMeter.finalPower * 100.0f)) << " rolled "
        << static_cast<int>(std::lround(36.0f * std::hypot(rest.x - at.x, rest.y - at.y))) << " holed "
        << (p->ball.Flag(kBallFlagHoled) != 0) << "\n";
  }, 120000));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The pixels of a rectangle in which two frames differ.
size_t DifferingIn(const wt::HostFrameData& a, const wt::HostFrameData& b, const MARect& r) {
  size_t d = 0;
  if (a.width != b.width || a.height != b.height) return SIZE_MAX;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, a.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, a.width); ++x)
      d += a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * b.width + x];
  return d;
}

bool Overlap(const MARect& a, const MARect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// After a tap of Left the tag stands beside the landing marker; with no more input it goes by itself about a second
// later, the screen under it put back with the arc over it, while the rest of the drawn picture stays as it was: a
// mark left on the drawn buffer in the view's upper part, clear of the tag, the arc and the pin, is still there (a
// redraw of the whole view paints it over). The findings: "tag <width>x<height> pending <0/1> shown <pixels of the tag's
// place unlike the view drawn anew> gone <0/1> left <pixels so after it went> view kept <0/1>".
std::string TagGoingByItself(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  constexpr uint16_t kMark = 0xF81F;
  MARect tag{}, mark{};
  bool pending = false;
  wt::HostFrameData withTag, after, anew;
  const auto drawnPixel = [](int32_t x, int32_t y) -> uint16_t& {
    const WindowDesc* w = DrawnImage()->window;
    return reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
  };
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    wt::StartInputScript({wt::ScriptKey(0, VK_LEFT, true), wt::ScriptKey(40, VK_LEFT, false)}, 1);
    Svc().round->InRoundOnKeyPress(kKeyLeft);
    wt::StopInputScript();
    // The script's key went to the window too: the tap was handled here, so its messages are not handled again.
    for (MSG m; PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) {
    }
    PresentRoundFrame();
    const TargetingArcEventHandler* h = CurrentTargetingHandler;
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!h || !w || w->depth != 16) return;
    tag = MARect{h->tagLeft, h->tagTop, h->tagRight, h->tagBottom};
    pending = h->ArcDelayedRedrawTime != 0;
    EXPECT_TRUE(wt::HostFrame(&withTag));
    std::vector<MARect> avoid = {tag, MARect{h->ribbonLeft, h->ribbonTop, h->ribbonRight, h->ribbonBottom},
                                 MARect{MainView.pinScreenPoint.x - 40, MainView.pinScreenPoint.y - 40,
                                        MainView.pinScreenPoint.x + 40, MainView.pinScreenPoint.y + 80}};
    for (const tagArrowStruct& m : LandingMarkers) avoid.push_back(MARect{m.left, m.top, m.right, m.bottom});
    const Image16 overlay = Svc().scene->GolfViewOverlay();
    for (int32_t y = w->height / 8; y < w->height / 3 && mark.right == 0; y += 8)
      for (int32_t x = 8; x + 8 < w->width && mark.right == 0; x += 8) {
        const MARect r{x, y, x + 4, y + 4};
        bool free = overlay.pixels != nullptr;
        for (const MARect& a : avoid) free = free && !Overlap(r, MARect{a.left - 8, a.top - 8, a.right + 8, a.bottom + 8});
        for (int32_t yy = r.top; free && yy < r.bottom; ++yy)
          for (int32_t xx = r.left; xx < r.right; ++xx)
            free = free && (overlay.pixels[static_cast<size_t>(yy) * overlay.pitch + xx] & 0x8000);
        if (free) mark = r;
      }
    for (int32_t y = mark.top; y < mark.bottom; ++y)
      for (int32_t x = mark.left; x < mark.right; ++x) drawnPixel(x, y) = kMark;
    // The golfer's address movie draws the whole view again at each of its steps: it stands still meanwhile.
    if (GolferEventHandler* golfer = InRound().golfer) golfer->flags &= ~kHandlerShown;
    // On from here on the real clock: the virtual one would race ahead through the program's waits.
    wt::UseVirtualClock(false);
  }));
  // The program goes on by itself: nothing is pressed.
  bool gone = WaitUntil([&] {
    bool none = false;
    OnProgramThread([&] { none = CurrentTargetingHandler && CurrentTargetingHandler->tagRight <= CurrentTargetingHandler->tagLeft; });
    return none;
  });
  KeepShot(hardware ? "tag_with_d3d" : "tag_with_sw", withTag.width, withTag.height, withTag.pixels);
  bool kept = false;
  EXPECT_TRUE(OnProgramThread([&] {
    PresentRoundFrame();
    kept = mark.right > mark.left;
    for (int32_t y = mark.top; kept && y < mark.bottom; ++y)
      for (int32_t x = mark.left; x < mark.right; ++x) kept = kept && drawnPixel(x, y) == kMark;
    EXPECT_TRUE(wt::HostFrame(&after));
    if (GolferEventHandler* golfer = InRound().golfer) golfer->flags |= kHandlerShown;
    InvalidateRoundView();
    PresentRoundFrame();
    EXPECT_TRUE(wt::HostFrame(&anew));
  }));
  log << "tag " << tag.right - tag.left << "x" << tag.bottom - tag.top << " pending " << pending << " shown "
      << DifferingIn(withTag, anew, tag) << " gone " << gone << " left " << DifferingIn(after, anew, tag) << " view kept "
      << kept << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A hill raised between the eye and the ball, higher than the eye, with the view turned from the pin (out of the
// view) and the shot aimed along it: the whole flight lies behind the hill, so the arc and its markers leave the
// picture as it is without them (but for a seam of the hill's triangles). The findings: "open <pixels the arc changes
// before the hill is raised> hill <vertices raised> pin out <0/1> arc <pixels the arc changes> markers <of them in the
// markers' places> depth read <0/1>".
std::string ArcBehindAHill(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  int raised = 0, pinOut = -1, depthRead = -1;
  size_t arcPixels = SIZE_MAX, markerPixels = SIZE_MAX, openPixels = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    // The clock stands still while the frames are compared: the golfer's waggle at address must not move between them.
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    TargetingArcEventHandler* h = CurrentTargetingHandler;
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    if (!h || !p) return;
    // The view turned an eighth of a turn from the pin, the aim along it at the same distance.
    MainViewTurn = 0x2000;
    InvalidateRoundView();
    PresentRoundFrame();
    const Vector3 ball = p->ball.position;
    const float angle = std::atan2(-MainView.backC, -MainView.backS);
    const float reach = std::hypot(AimPoint.x - ball.x, AimPoint.y - ball.y);
    AimPoint = Vector3{ball.x + reach * std::cos(angle), ball.y + reach * std::sin(angle), AimPoint.z};
    const auto frameWith = [&](bool arc) {
      if (arc) h->flags |= kHandlerShown;
      else h->flags &= ~kHandlerShown;
      UpdateTargeting(h, 0, 0, 0, 0);
      InvalidateRoundView();
      PresentRoundFrame();
      wt::HostFrameData f;
      EXPECT_TRUE(wt::HostFrame(&f));
      return f;
    };
    const auto arcShown = [&] {
      const wt::HostFrameData without = frameWith(false), with = frameWith(true);
      return DifferingIn(with, without, MARect{0, 0, with.width, with.height});
    };
    openPixels = arcShown();
    // The hill: every grid point between the eye and the ball, more than a unit and a half from the ball, 40 units to
    // each side, raised to 6 above the eye.
    const Vector3 eye{MainView.cameraX, MainView.cameraZ, MainView.heightTerm};
    const float ex = ball.x - eye.x, ey = ball.y - eye.y, span = std::hypot(ex, ey);
    const TerrainGrid& grid = CurrentTerrain();
    for (uint32_t j = 0; j < grid.depth; ++j)
      for (uint32_t i = 0; i < grid.width; ++i) {
        Vector3 v;
        GridVertexToWorld(static_cast<int32_t>(i), static_cast<int32_t>(j), &v);
        const float along = ((v.x - eye.x) * ex + (v.y - eye.y) * ey) / span;
        const float across = ((v.x - eye.x) * ey - (v.y - eye.y) * ex) / span;
        if (along < 0.2f * span || along > span - 1.5f || std::fabs(across) > 40.0f) continue;
        SetTerrainVertexHeight(static_cast<size_t>(j) * grid.width + i, eye.z + 6.0f);
        ++raised;
      }
    const wt::HostFrameData without = frameWith(false), with = frameWith(true);
    KeepShot(hardware ? "hill_d3d" : "hill_sw", with.width, with.height, with.pixels);
    pinOut = MainView.pinScreenPoint.x == -2048 || MainView.pinDepthValue == 0;
    depthRead = hardware ? LastViewDrawStats().depthRead : 1;
    arcPixels = DifferingIn(with, without, MARect{0, 0, with.width, with.height});
    markerPixels = 0;
    for (const tagArrowStruct& m : LandingMarkers)
      if (m.kind) markerPixels += DifferingIn(with, without, MARect{m.left, m.top, m.right, m.bottom});
  }, 60000));
  log << "open " << openPixels << " hill " << raised << " pin out " << pinOut << " arc " << arcPixels << " markers "
      << markerPixels << " depth read " << depthRead << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The hole overview from the settings bar in a round at 640 x 480: the overview's area shows inside its black frame
// while the dialog is up, the dialog's Ok (clicked) closes it, and the round's picture under it comes back whole.
std::string HoleOverviewFromTheSettingsBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  WriteSmallScreenRegistry(registry);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("overview_before");
  wt::HostFrameData before;
  EXPECT_TRUE(wt::HostFrame(&before));
  // The golfer at address waggles now and then: its own rectangle is not the round's to keep.
  MARect golferBefore{};
  EXPECT_TRUE(OnProgramThread([&] {
    if (const GolferEventHandler* h = InRound().golfer) golferBefore = h->drawnRect;
  }));
  EXPECT_TRUE(ClickSettingsButton(kSettingsOverview));
  EXPECT_TRUE(WaitUntil(DialogUp<COverviewDlg>)) << "no Hole Overview";
  const auto settled = [] {
    const uint64_t shown = wt::HostFrameCount();
    WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 5000);
  };
  settled();
  KeepShownFrame("overview_up");
  MARect area{}, ok{}, panel{};
  EXPECT_TRUE(OnProgramThread([&] {
    area = COverviewDlg::Area();
    if (auto* d = dynamic_cast<COverviewDlg*>(CurrentScreen)) {
      panel = MARect{d->x, d->y, d->x + d->width, d->y + d->height};
      if (MA_EventHandler* b = d->At(2)) ok = MARect{b->left, b->top, b->right, b->bottom};
    }
  }));
  wt::HostFrameData up;
  EXPECT_TRUE(wt::HostFrame(&up));
  size_t framePixels = 0, frameBlack = 0;
  const auto black = [&up](int32_t x, int32_t y) { return (up.pixels[static_cast<size_t>(y) * up.width + x] & 0xFFFFFF) == 0; };
  if (up.width == 640 && up.height == 480) {
    for (int32_t x = area.left - 1; x <= area.right; ++x) framePixels += 2, frameBlack += black(x, area.top - 1) + black(x, area.bottom);
    for (int32_t y = area.top; y < area.bottom; ++y) framePixels += 2, frameBlack += black(area.left - 1, y) + black(area.right, y);
  }
  log << "screen " << up.width << "x" << up.height << " frame black " << frameBlack << " of " << framePixels << "\n";
  // The panel's picture reaches its left edge from top to bottom (its frame's colour all the way down).
  size_t edge = 0, edgeFramed = 0;
  if (panel.bottom > panel.top && panel.bottom <= up.height && panel.left >= 0) {
    const uint32_t frame = up.pixels[static_cast<size_t>(panel.top) * up.width + panel.left] & 0xFFFFFF;
    for (int32_t y = panel.top; y < panel.bottom; ++y)
      ++edge, edgeFramed += (up.pixels[static_cast<size_t>(y) * up.width + panel.left] & 0xFFFFFF) == frame;
  }
  log << "panel edge framed " << edgeFramed << " of " << edge << "\n";
  // The area shows the hole: many colours, most of them the greens of its ground, not the panel's flat grey.
  std::set<uint32_t> colours;
  size_t areaPixels = 0, green = 0;
  for (int32_t y = std::max(area.top, 0); y < std::min<int32_t>(area.bottom, up.height); ++y)
    for (int32_t x = std::max(area.left, 0); x < std::min<int32_t>(area.right, up.width); ++x) {
      const uint32_t c = up.pixels[static_cast<size_t>(y) * up.width + x] & 0xFFFFFF;
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      colours.insert(c);
      ++areaPixels;
      green += g > r + 16 && g > b + 16;
    }
  log << "area colours " << (colours.size() > 16 ? "many" : std::to_string(colours.size())) << " green "
      << (areaPixels ? 100 * green / areaPixels : 0) << "%\n";
  // Ok, clicked as a person clicks it.
  EXPECT_GT(ok.right, ok.left);
  PostClick((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  const bool closed = WaitUntil([] { return !DialogUp<COverviewDlg>(); }, 10000);
  log << (closed ? "closed by Ok" : "still up after Ok") << "\n";
  if (!closed) PressKey(VK_ESCAPE, 0x01);
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<COverviewDlg>(); }, 10000));
  settled();
  KeepShownFrame("overview_after");
  wt::HostFrameData after;
  EXPECT_TRUE(wt::HostFrame(&after));
  // The round goes on under the dialog (its wind indicator turns, its meter panel is drawn again over the round):
  // what counts are pixels plainly other than they were, as a piece of the panel left behind is.
  MARect golferAfter{};
  EXPECT_TRUE(OnProgramThread([&] {
    if (const GolferEventHandler* h = InRound().golfer) golferAfter = h->drawnRect;
  }));
  for (const MARect& r : {golferBefore, golferAfter})
    for (int32_t y = std::max(r.top, 0); y < std::min<int32_t>(r.bottom, after.height); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min<int32_t>(r.right, after.width); ++x) {
        const size_t i = static_cast<size_t>(y) * after.width + x;
        if (i < before.pixels.size()) after.pixels[i] = before.pixels[i];
      }
  const size_t differing = PixelsPlainlyOther(before, after);
  log << (differing < 200 ? "the round as it was" : "the round changed") << " (" << differing << " pixels)\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end the window loses the focus and gets it back on the main menu, on the quit question asked
// over it, and in a round with the settings bar open: the display is made anew on the return, and the picture shown
// after it must be the one shown before, whole. The findings: "<where> shown again <0/1> differ <pixels> of <pixels>".
std::string MenusAfterFocusChangesOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:1\n";
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO", "/D3D"});
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  // The picture once the program has drawn what it has to draw: a loop pass or two with nothing new presented.
  const auto settled = [] {
    uint64_t seen = wt::HostFrameCount();
    for (int tries = 0; tries < 20; ++tries) {
      for (int i = 0; i < 3; ++i) OnProgramThread([] {}, 2000);
      const uint64_t now = wt::HostFrameCount();
      if (now == seen) break;
      seen = now;
    }
    wt::HostFrameData frame;
    wt::HostFrame(&frame);
    return frame;
  };
  // `since`: the frame count when the person acted; the picture of what that did is shown after it. `panel`: a
  // dialog's rectangle, whose picture is compared apart: it must be drawn (not black) after the return, and the
  // picture round it the same as before.
  const auto awayAndBack = [&](const char* where, uint64_t since, MARect panel = {}) {
    const auto inPanel = [&panel](const wt::HostFrameData& f, size_t i) {
      const int x = static_cast<int>(i % static_cast<size_t>(f.width)), y = static_cast<int>(i / static_cast<size_t>(f.width));
      return x >= panel.left && x < panel.right && y >= panel.top && y < panel.bottom;
    };
    const auto outside = [&](wt::HostFrameData f) {
      for (size_t i = 0; i < f.pixels.size(); ++i)
        if (inPanel(f, i)) f.pixels[i] = 0;
      return f;
    };
    EXPECT_TRUE(WaitUntil([since] { return wt::HostFrameCount() > since; }, 10000)) << where;
    wt::HostFrameData before = settled();
    WaitUntil([&] {
      wt::HostFrameData next = settled();
      const bool same = PixelsPlainlyOther(before, next) < before.pixels.size() / 100;
      before = std::move(next);
      return same;
    }, 10000);
    EXPECT_TRUE(SwitchAwayAndBack()) << where;
    const uint64_t back = wt::HostFrameCount();
    const bool shownAgain = WaitUntil([back] { return wt::HostFrameCount() > back; }, 10000);
    size_t differing = 0;
    WaitUntil([&] {
      return (differing = PixelsPlainlyOther(outside(before), outside(settled()))) < before.pixels.size() / 100;
    }, 10000);
    const wt::HostFrameData after = settled();
    size_t black = 0, inside = 0;
    for (size_t i = 0; i < after.pixels.size(); ++i)
      if (inPanel(after, i)) ++inside, black += (after.pixels[i] & 0xFFFFFF) == 0;
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      KeepFrame(before, std::string(dir) + "/" + where + "_before.ppm");
      KeepFrame(after, std::string(dir) + "/" + where + "_after.ppm");
    }
    log << where << " shown again " << shownAgain << " differ " << differing << " of " << before.pixels.size()
        << " panel black " << black << " of " << inside << "\n";
  };
  awayAndBack("menu", 0);
  uint64_t acted = wt::HostFrameCount();
  EXPECT_TRUE(ClickCaptionOnScreen("Quit"));
  const auto asked = [] {
    auto up = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([up] {
      *up = dynamic_cast<CDialogADV*>(CurrentScreen) && LastMessageText().find("Are you sure") != std::string::npos;
    }, 2000);
    return up->load();
  };
  EXPECT_TRUE(WaitUntil(asked));
  auto panel = std::make_shared<MARect>();
  OnProgramThread([panel] {
    if (auto* dialog = dynamic_cast<CDialogADV*>(CurrentScreen)) *panel = dialog->OuterRect();
  }, 2000);
  EXPECT_GT(panel->right, panel->left);
  awayAndBack("question", acted, *panel);
  PressAltKey('C', 0x2E);  // "Cancel"
  EXPECT_TRUE(WaitUntil([&] { return !asked() && MainMenuUp(); }));
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  int32_t x = 0, y = 0;
  EXPECT_TRUE(SettingsBarPoint(kSettingsToggle, &x, &y));
  acted = wt::HostFrameCount();
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil(SettingsBarOpen));
  awayAndBack("settings_bar", acted);
  EXPECT_TRUE(SettingsBarOpen());
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The log's lines that hold `mark`, each once, without the date and time.
std::string LogLinesWith(const std::string& demo, const char* mark) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  std::string line, lines;
  while (std::getline(in, line))
    if (const size_t at = line.find(mark); at != std::string::npos)
      lines += "log: " + line.substr(at, line.find(":  Date:", at) - at) + "\n";
  return lines;
}

// Whether the demonstration plays: its round running under the round's screen.
bool DemoPlays() {
  auto plays = std::make_shared<std::atomic<int>>(0);
  OnProgramThread([plays] { *plays = DemoRound && CurrentGame() && CurrentGame()->roundRunning && GameUIBuilt(); }, 2000);
  return plays->load() != 0;
}

// The main menu left idle starts the demonstration; the person presses the space bar, as its line asks, while the
// professional stands over the ball or (`inFlight`) while the first shot's ball flies. The demo ends at once: no
// further shot is played under the main menu, whose next click (`thenTeeOff`) starts the person's round; otherwise
// the program is closed (`NextStart` starts it again).
std::string LeaveTheDemoWithSpace(const std::string& demo, const std::string& registry, bool inFlight, bool thenTeeOff) {
  std::ostringstream log;
  {
    RunningProgram program(demo, registry);
    EXPECT_TRUE(program.Started(30000));
    EXPECT_TRUE(WaitUntil(MainMenuUp));
    // The press comes once the third frame of the first flight is on the screen. The professional's strokes on the
    // demo's hole are noted at every picture while its game is current: the main menu brings back the person's game
    // (Ada's, kept as the last game), not the demo's.
    auto frames = std::make_shared<std::atomic<int>>(0);
    auto demoStrokes = std::make_shared<std::atomic<int>>(-1);
    EXPECT_TRUE(OnProgramThread([frames, demoStrokes] {
      AdaPlays();
      EXPECT_EQ(SaveLastGame(), 0);
      wt::HostOnEveryPresent([frames, demoStrokes](const wt::HostPresent&) {
        if (DemoRound && GetReplayPlaying()) ++*frames;
        TGame* g = CurrentGame();
        uint32_t made = 0;
        if (TPlayer* p = g && g->ownPractice ? g->players->GetPlayer(0) : nullptr;
            p && p->GetHoleScore(g->state.round, g->state.hole, &made, nullptr) == 0)
          *demoStrokes = static_cast<int>(made);
      });
      // Two minutes without input have passed.
      Input().LastInputTime = CurrentTick - 121000;
      MainMenuScreen->idleDeadline = CurrentTick - 1;
    }));
    EXPECT_TRUE(WaitUntil(DemoPlays, 60000));
    if (inFlight) EXPECT_TRUE(WaitUntil([frames] { return frames->load() >= 3; }, 60000));
    PressKey(VK_SPACE, 0x39);
    EXPECT_TRUE(WaitUntil([] { return MainMenuUp() && !DemoPlays(); }, 60000));
    const auto strokes = [demoStrokes] { return demoStrokes->load(); };
    const int atEnd = strokes();
    // The queue's passes go on a while under the main menu: no shot of the demo's golfer is played meanwhile.
    for (int i = 0; i < 40; ++i) {
      OnProgramThread([] {}, 2000);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto running = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([running] {
      wt::HostOnEveryPresent(nullptr);
      *running = CurrentGame() ? static_cast<int>(CurrentGame()->roundRunning) : 0;
    });
    log << "strokes at the end " << atEnd << " later " << strokes() << " round running " << running->load()
        << " menu " << MainMenuUp() << "\n";
    if (thenTeeOff) {
      auto at = std::make_shared<POINT>();
      OnProgramThread([at] {
        MARect r{};
        if (TeeOffButton) TeeOffButton->GetRect(&r);
        *at = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      });
      PostClick(at->x, at->y);
      log << "tee off taken " << WaitUntil([] { return !MainMenuUp() && GameUIBuilt(); }, 60000) << "\n";
    }
    EXPECT_EQ(program.Close(), 0);
  }
  log << LogLinesWith(demo, "Round started") << LogLinesWith(demo, "Round ended");
  return log.str();
}

// The demonstration plays: its notice, as the person sees it, stands once on the screen's bottom line; the menu bar's
// place for it (item 16) shows nothing of it. The light pixels of the two places, counted on shown frames.
std::string DemoNoticeSeenOnce(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    Input().LastInputTime = CurrentTick - 121000;
    MainMenuScreen->idleDeadline = CurrentTick - 1;
  }));
  EXPECT_TRUE(WaitUntil(DemoPlays, 60000));
  // Its hole takes a while to load on a busy machine: the looks begin once its round's screen is up.
  EXPECT_TRUE(WaitUntil([] { return DemoPlays() && GameUIBuilt(); }, 120000));
  struct Places {
    int32_t width = 0, height = 0, barX = 0, barY = 0;
    bool barButtonShown = false;
  };
  auto places = std::make_shared<Places>();
  int barLight = 0, bottomLight = 0, frames = 0;
  for (int look = 0; look < 40 && frames < 8; ++look) {
    // Each look a few frames later, while the professional stands over the ball or the ball flies (a swing takes
    // no messages: a look then finds nothing).
    const uint64_t seen = wt::HostFrameCount();
    WaitUntil([seen] { return wt::HostFrameCount() > seen + 3; }, 30000);
    const bool asked = OnProgramThread([places] {
      const int size = std::clamp(Facts().sizeSetting, 0, 4);
      const MenuBarItem& notice = MenuBarItemTable()[16];
      *places = Places{Facts().screenWidth, Facts().screenHeight, notice.x[size], notice.y[size],
                       notice.button && (notice.button->flags & kHandlerShown)};
    }, 30000);
    wt::HostFrameData frame;
    if (!asked || !DemoPlays() || !wt::HostFrame(&frame) || frame.width < places->width) continue;
    ++frames;
    const int32_t ox = (frame.width - places->width) / 2, oy = (frame.height - places->height) / 2;
    const auto light = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
      int n = 0;
      for (int32_t y = std::max(0, y0); y < std::min(places->height, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(places->width, x1); ++x) {
          const uint32_t c = frame.pixels[static_cast<size_t>(y + oy) * frame.width + x + ox];
          n += ((c >> 16) & 0xFF) >= 0xB0 && ((c >> 8) & 0xFF) >= 0xB0 && (c & 0xFF) >= 0xB0;
        }
      return n;
    };
    // The upper half of the bar's caption row lies above the bottom line.
    barLight = std::max(barLight, light(places->barX, places->barY, places->barX + 250, places->barY + 6));
    bottomLight = std::max(bottomLight, light(0, places->height - 12, places->width, places->height));
    if (places->barButtonShown) log << "bar shows its notice button\n";
    if (frames == 2) KeepShownFrame("demo_notice");
  }
  log << "frames " << (frames > 0) << " notice on the bottom line " << (bottomLight > 40) << " light on the bar's place "
      << barLight << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The program started again: whether its main menu came up, and the log's words on damaged files.
std::string NextStart(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, true, {"/NOINTRO", "/NODEMO"});
  EXPECT_TRUE(program.Started(30000));
  log << "next start menu " << WaitUntil(MainMenuUp) << "\n";
  EXPECT_EQ(program.Close(), 0);
  log << LogLinesWith(demo, "damaged");
  return log.str();
}

class ProgramRoundTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDemo("roundui_program", 1); }
  // A demo installation of `holes` holes in a new folder named after `prefix`.
  void MakeDemo(const std::string& prefix, int holes) {
    std::string pattern = TempFolderPattern(prefix);
    demo_ = mkdtemp(pattern.data());
    mkdemo::DemoOptions options;
    options.holes = holes;
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(demo_, options, error)) << error;
  }
  void TearDown() override { fs::remove_all(demo_); }
  // The preferences file of the installation with these sound settings.
  void WriteSoundSettings(uint8_t bits) {
    PreferencesBlock prefs = DefaultPreferencesBlock();
    prefs.bytes[0] = bits;
    const std::vector<uint8_t> file = EncodePreferencesFile(prefs);
    std::ofstream(demo_ + "/" + kPreferencesFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }


 public:
  // Runs a round in a child process (each start finds only what the one before left on disk); its log.
  std::string RoundInChild(const std::string& name,
                          const std::function<std::string(const std::string&, const std::string&)>& play) {
    const std::string out = demo_ + "/" + name + ".log";
    RunInChildProcess(
        [&] {
          const std::string log = play(demo_, demo_ + "/" + name + ".registry.txt");
          std::ofstream(out) << log;
        },
        600000);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A hole played with a time away in its first shot (`PlayHoleAwayIn`), its log printed.
  std::string RoundAwayIn(const std::string& name, AwayIn when) {
    const std::string log = RoundInChild(name, [when](const std::string& demo, const std::string& registry) {
      return PlayHoleAwayIn(demo, registry, when);
    });
    std::printf("%s", log.c_str());
    return log;
  }
  std::string demo_;
};

class ScriptedRoundTest : public ProgramRoundTest, public ::testing::WithParamInterface<bool> {};

// A demo installation reaching the pond's hole.
class PondRoundTest : public ProgramRoundTest {
 protected:
  void SetUp() override { MakeDemo("roundui_pond", kPondHole + 1); }
};

// A demo installation of three holes.
class ThreeHoleRoundTest : public ProgramRoundTest {
 protected:
  void SetUp() override { MakeDemo("roundui_three", 3); }
};

TEST_F(ProgramRoundTest, SavedBeforeQuittingTheRoundEndsAndTheNextStartResumesItWhereItWas) {
  const std::string first = RoundInChild("savequit", SaveWhileQuitting);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  EXPECT_NE(first.find("cancelled, bar open 0 card " + saved + "\n"), std::string::npos) << first;
  EXPECT_NE(first.find("told Game saved. There "), std::string::npos) << first;
  // The next start resumes it from the main menu's "Saved Games".
  const std::string second = RoundInChild("saveresume", [](const std::string& demo, const std::string& registry) {
    RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
    ResumeTheLastSavedGame(program);
    const std::string card = CardState();
    EXPECT_EQ(program.Close(), 0);
    return "resumed " + card + "\n";
  });
  std::printf("%s", second.c_str());
  EXPECT_NE(second.find("resumed " + saved + "\n"), std::string::npos) << second;
}

TEST_F(ThreeHoleRoundTest, ARoundSavedInTheMiddleOfHoleTwoIsResumedThereInTheNextStartAndFinished) {
  WriteSoundSettings(0);
  const std::string first = RoundInChild("save", PlayAndSaveInTheMiddle);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  EXPECT_EQ(saved.rfind("hole 2 of 3 strokes ", 0), 0u) << saved;
  const std::string second = RoundInChild("resume", ResumeAndFinish);
  std::printf("%s", second.c_str());
  EXPECT_NE(second.find("resumed " + saved + "\n"), std::string::npos) << "the round goes on where it was saved";
  unsigned h1 = 0, h2 = 0, played2 = 0, h3 = 0, end1 = 0, end2 = 0, end3 = 0;
  ASSERT_EQ(std::sscanf(saved.c_str(), "hole 2 of 3 strokes %u %u", &h1, &played2), 2) << saved;
  EXPECT_GT(h1, 0u);
  EXPECT_EQ(played2, 1u) << "the drive of hole 2";
  const size_t ended = second.find("ended ");
  ASSERT_NE(ended, std::string::npos) << second;
  ASSERT_EQ(std::sscanf(second.c_str() + ended, "ended hole 3 of 3 strokes %u %u %u", &end1, &end2, &end3), 3) << second;
  EXPECT_EQ(end1, h1) << "hole 1 as it was saved";
  EXPECT_GT(end2, played2) << "hole 2 went on from its drive";
  EXPECT_GT(end3, 0u);
  h2 = end2, h3 = end3;
  // The card shown at the end of hole 3 carries the three holes' strokes.
  const std::string card = second.substr(second.rfind("card "));
  EXPECT_NE(card.find(" " + std::to_string(h1) + " " + std::to_string(h2) + " " + std::to_string(h3)), std::string::npos)
      << card;
}

TEST_F(ThreeHoleRoundTest, OnTheHardwareBackEndAGameResumedMidHoleShowsTheSkysPicture) {
  WriteSoundSettings(0);
  const std::string first = RoundInChild("save_d3d", DriveAndSaveOnTheHardwareBackEnd);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  unsigned played = 0;
  ASSERT_EQ(std::sscanf(saved.c_str(), "hole 1 of %*u strokes %u", &played), 1) << saved;
  EXPECT_EQ(played, 1u) << "saved after the drive, in the middle of the hole";
  const std::string second = RoundInChild("resume_d3d", SkyAfterResumingOnTheHardwareBackEnd);
  std::printf("%s", second.c_str());
  ASSERT_NE(second.find("resumed " + saved + " sky rows "), std::string::npos) << second;
  size_t rows = 0, colours = 0;
  ASSERT_EQ(std::sscanf(second.c_str() + second.find(" sky rows "), " sky rows %zu colours %zu", &rows, &colours), 2)
      << second;
  EXPECT_GT(rows, 20u);
  EXPECT_GE(colours, 3u) << "the sky rows show the sky's picture, not one flat colour";
}

// What a palettised back end's tee shows (HoleOnTheCardsBackEnd's findings).
void ExpectPalettisedTee(int palettised, int sky, int grass, int trees, int black, long long keyed, long long pixels) {
  EXPECT_EQ(palettised, 1);
  EXPECT_GE(sky, 60) << "the sky above the skyline";
  EXPECT_GE(grass, 60) << "the grass before the tee";
  EXPECT_GE(trees, 40) << "the trees on both sides";
  EXPECT_EQ(black, 0) << "nothing black round the trees";
  EXPECT_EQ(keyed, 0) << "no key colour left in the picture";
  EXPECT_GT(pixels, 100000);
}

TEST_F(ProgramRoundTest, OnTheSoftwareModulesPalettisedBackEndTheHoleShowsSkyGrassAndTreesWithoutKeyColour) {
  const std::string log = RoundInChild("palettised", HoleOnThePalettisedBackEnd);
  std::printf("%s", log.c_str());
  int kind = -1, palettised = -1, sky = -1, grass = -1, trees = -1, black = -1;
  long long keyed = -1, pixels = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "kind %d palettised %d sky %d grass %d trees %d black %d keyed %lld of %lld",
                        &kind, &palettised, &sky, &grass, &trees, &black, &keyed, &pixels),
            8)
      << log;
  EXPECT_EQ(kind, 7) << "the card list's software-module card chooses back end 7";
  ExpectPalettisedTee(palettised, sky, grass, trees, black, keyed, pixels);
}

// A machine with a 3dfx board: the start-up finds no module for it and selects the built-in back end in driver slot 1,
// whose Glide calls go to the platform's Glide library; the practice hole (SEDGEFEN's second) is drawn through it
// with sky, grass and trees and no key colour left.
TEST_F(ThreeHoleRoundTest, OnA3dfxBoardTheBuiltInGlideBackEndDrawsTheSecondHoleWithSkyGrassAndTrees) {
  const std::string log = RoundInChild("glide", HoleOnThe3dfxBoard);
  std::printf("%s", log.c_str());
  int kind = -1, palettised = -1, sky = -1, grass = -1, trees = -1, black = -1, slot = -1, builtin = -1, hole = -1;
  long long keyed = -1, pixels = 0;
  char tag[8] = {};
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "kind %d palettised %d sky %d grass %d trees %d black %d keyed %lld of %lld slot %d builtin %d "
                        "tag %4s hole %d",
                        &kind, &palettised, &sky, &grass, &trees, &black, &keyed, &pixels, &slot, &builtin, tag, &hole),
            12)
      << log;
  EXPECT_EQ(kind, 1) << "the card list's 3dfx card chooses back end 1";
  EXPECT_EQ(slot, 1) << "driver slot 1";
  EXPECT_EQ(builtin, 1) << "no module bound: the built-in back end";
  EXPECT_STREQ(tag, "3DFX");
  EXPECT_EQ(hole, 2) << "SEDGEFEN's second hole";
  ExpectPalettisedTee(palettised, sky, grass, trees, black, keyed, pixels);
}

// The hole after the first on a 3D card, reached by the program's own flow, is drawn whole from its tee: the sky's
// picture above, textured ground below, the golfer at address and the pin with its cloth where the scene placed it.
TEST_F(ThreeHoleRoundTest, OnTheHardwareBackEndTheSecondHolesTeeShowsSkyGroundGolferAndPin) {
  WriteSoundSettings(0);
  const std::string log = RoundInChild("second_tee_d3d", SecondTeeOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int hole = 0, cloth = 0, cap = 0, flags = 0, golfers = 0;
  size_t rows = 0, colours = 0, groundColours = 0, green = 0;
  int32_t pinX = 0, pinY = 0;
  unsigned depth = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "hole %d sky rows %zu colours %zu ground colours %zu green %zu cap %d pin %d %d depth %u flag records %d golfer sprites %d cloth %d",
                        &hole, &rows, &colours, &groundColours, &green, &cap, &pinX, &pinY, &depth, &flags, &golfers,
                        &cloth),
            12)
      << log;
  EXPECT_EQ(hole, 2);
  EXPECT_GT(rows, 20u);
  EXPECT_GE(colours, 3u) << "the sky rows show the sky's picture";
  EXPECT_GT(groundColours, 40u) << "the ground is textured, not flat";
  EXPECT_GT(green, 50u) << "grass below the skyline";
  EXPECT_GT(cap, 2) << "the golfer at address";
  EXPECT_GT(pinX, 0);
  EXPECT_GT(pinY, 0);
  EXPECT_NE(depth, 0u) << "the scene drew the pin";
  EXPECT_EQ(flags, 1) << "one pin drawn";
  EXPECT_EQ(golfers, 1) << "one golfer drawn";
  EXPECT_EQ(cloth, 1) << "the cloth waves on the pole";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndThePinsClothWavesBehindNearerScenery) {
  const std::string log = RoundInChild("flag_d3d", FlagWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int listed = -1, tested = -1;
  unsigned long long pictures = 0, drawn = 0, covered = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "flag listed %d tested %d pictures %llu drawn %llu covered %llu", &listed, &tested,
                        &pictures, &drawn, &covered),
            5)
      << log;
  EXPECT_EQ(listed, 1) << "the cloth is on the list between shots";
  EXPECT_EQ(tested, 1) << "the cloth is tested against the depth values read back with the picture";
  EXPECT_GE(pictures, 2u) << "the cloth waves";
  EXPECT_GT(drawn, 0u);
  EXPECT_EQ(covered, 0u) << "no pixel of the cloth over nearer scenery";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndAFullRedrawShowsThePinsClothAtOnce) {
  const std::string log = RoundInChild("cloth_redraw_d3d", ClothAfterARedrawOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int listed = -1, moved = 0;
  unsigned long long pages = 0, drawn = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "cloth listed %d moved %d pages %llu drawn %llu", &listed, &moved, &pages, &drawn),
            4)
      << log;
  EXPECT_EQ(listed, 1) << "the cloth is on the list between shots";
  EXPECT_GT(moved, 60) << "the pole moved clear of where the cloth hung";
  EXPECT_EQ(pages, 1u) << "the redraw shows one page";
  EXPECT_GT(drawn, 0u) << "the page the redraw shows holds the cloth";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheAimingViewIsDrawnOnceAndShownWhole) {
  const std::string log = RoundInChild("redraw_d3d", RedrawWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  unsigned long long first = 0, then = 0, differing = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "redraw pages %llu then %llu differing %llu", &first, &then, &differing), 3) << log;
  EXPECT_EQ(first, 1u) << "the view asked for is shown once";
  EXPECT_EQ(then, 0u) << "nothing changed: the view is not drawn again";
  EXPECT_EQ(differing, 0u) << "the page shown holds the whole picture, the interface's parts over the view with it";
}

TEST_F(PondRoundTest, OnTheHardwareBackEndThePondMovesWhileTheGolferAims) {
  const std::string log = RoundInChild("pond", WaterWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int hole = -1;
  unsigned long long frames = 0, water = 0, ground = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "hole %d frames %llu water changed %llu ground changed %llu", &hole, &frames,
                        &water, &ground),
            4)
      << log;
  EXPECT_EQ(hole, kPondHole);
  EXPECT_GE(frames, 2u) << "left alone, the program keeps showing the view while its water moves";
  EXPECT_GT(water, 200u) << "the pond's waves move";
  EXPECT_LT(ground, water / 4 + 200) << "the ground stands still";
}

TEST_P(ScriptedRoundTest, AHolePlayedByScriptTwiceGivesTheSameShotsAndCard) {
  // The sound layer's idle sounds draw from the game's one random generator whenever they fall due, and until the
  // first swing the program runs on the real clock: with them on, the swings' draws would depend on how fast the
  // machine happens to run. The round is played with the game's sounds off.
  WriteSoundSettings(0);
  const auto play = [](const std::string& demo, const std::string& registry) {
    return PlayHoleByScript(demo, registry, GetParam());
  };
  const std::string first = RoundInChild("first", play);
  std::printf("%s", first.c_str());
  ASSERT_NE(first.find("card Ada"), std::string::npos) << first;
  // One line a shot: the card's first hole shows as many strokes (a ball picked up at the limit shows its count).
  const size_t shots = static_cast<size_t>(std::count(first.begin(), first.end(), '\n')) - 1;
  EXPECT_NE(first.find("card Ada " + std::to_string(shots) + " "), std::string::npos) << first;
  EXPECT_NE(first.find("frames "), std::string::npos);
  EXPECT_EQ(first.find("frames 0 "), std::string::npos) << "every shot plays back";
  EXPECT_EQ(RoundInChild("second", play), first);
}
const auto kSwingName = [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pro" : "ThreeClicks"; };
INSTANTIATE_TEST_SUITE_P(Swing, ScriptedRoundTest, ::testing::Values(false, true), kSwingName);

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheMenusAQuestionAndTheSettingsBarAreWholeAgainAfterTheFocusReturns) {
  const std::string log = RoundInChild("menus_focus", MenusAfterFocusChangesOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  for (const char* where : {"menu", "question", "settings_bar"}) {
    const size_t at = log.find(std::string(where) + " shown again ");
    ASSERT_NE(at, std::string::npos) << where << "\n" << log;
    int shown = 0;
    unsigned long long differing = 0, pixels = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at + std::strlen(where), " shown again %d differ %llu of %llu", &shown,
                          &differing, &pixels), 3) << log;
    EXPECT_EQ(shown, 1) << where << ": a picture is shown after the return";
    // The question drawn again paints its whole picture, larger than the panel it opened with: round it only the
    // menu's being drawn again is checked (the menu alone is compared above).
    if (std::strcmp(where, "question") != 0) EXPECT_LT(differing, pixels / 100) << where << ": the picture is whole again";
    else EXPECT_LT(differing, pixels / 20) << where << ": the menu under the question is drawn again";
    unsigned long long black = 0, inside = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + log.find(" panel black ", at), " panel black %llu of %llu", &black, &inside), 2);
    EXPECT_LT(black, inside / 20 + 1) << where << ": the dialog is drawn again";
  }
}

TEST_F(ProgramRoundTest, TheSettingsBarSavesTheRoundTellsAFullDiskAndEndsIt) {
  const std::string log = RoundInChild("settings", SaveAndEndFromTheSettingsBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("asked Disk Full. Game Not Saved"), std::string::npos) << log;
  EXPECT_NE(log.find("saved games 1 more"), std::string::npos) << log;
  EXPECT_EQ(log.find("help after the save: Close Settings"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheHoleOverviewShowsTheHoleInItsFramedAreaClosesWithItsOkAndLeavesTheRoundAsItWas) {
  const std::string log = RoundInChild("overview", HoleOverviewFromTheSettingsBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("screen 640x480 frame black 1348 of 1348\n"), std::string::npos) << log;
  EXPECT_NE(log.find("panel edge framed 370 of 370\n"), std::string::npos) << log;
  // The hole is shown in the area.
  const size_t at = log.find("area colours many green ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GE(std::atoi(log.c_str() + at + 24), 15) << log;
  EXPECT_NE(log.find("closed by Ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find("the round as it was"), std::string::npos) << log;
}

// A putt from 26 feet rolls the meter's share of the 40-foot putting row, give or take the green's slope: at about
// 70 % it stops a couple of feet past the hole, not many feet beyond.
TEST_F(ProgramRoundTest, APuttFromTwentySixFeetRollsTheMetersShareOfItsRow) {
  // The second press 500, 650 and 700 ms after the first: about half, two thirds and 70 % of the meter.
  for (const uint32_t powerAt : {500u, 650u, 700u}) {
    const std::string log = RoundInChild("putt" + std::to_string(powerAt), [powerAt](const std::string& d, const std::string& r) {
      return PuttFromTwentySixFeet(d, r, powerAt);
    });
    std::printf("%s", log.c_str());
    int power = 0, rolled = 0, left = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "power %d rolled %d left %d", &power, &rolled, &left), 3) << log;
    EXPECT_GT(power, 20) << log;
    const double wanted = power * 40.0 / 100.0;
    EXPECT_NEAR(rolled, wanted, std::max(0.25 * wanted, 3.0)) << log;
    if (power >= 60 && power <= 80) EXPECT_LE(left, 5) << "a putt of " << power << " % did not stop near the hole";
  }
}

// A swing type picked from the options list is in force for the shot at hand, and the next start finds it, though
// the person ended that game without saving it.
TEST_F(ProgramRoundTest, TheSwingTypePickedFromTheOptionsListIsInForceAtOnceAndInTheNextStart) {
  const std::string first = RoundInChild("swingtype", ChooseProSwingThenEndTheGame);
  std::printf("%s", first.c_str());
  EXPECT_NE(first.find("before pro 0 item Pro swing\n"), std::string::npos) << first;
  EXPECT_NE(first.find("chosen pro 1 item 3-Click swing\n"), std::string::npos) << first;
  const std::string next = RoundInChild("swingtype2", TeeOffAgainAsTom);
  std::printf("%s", next.c_str());
  EXPECT_NE(next.find("next start pro 1 item 3-Click swing\n"), std::string::npos) << next;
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

TEST_F(ProgramRoundTest, ATeeChangedInSetupBeforeTheFirstStrokeMovesTheBallToIt) {
  const std::string log = RoundInChild("setup", TeeChangedInSetup);
  std::printf("%s", log.c_str());
  int before = -1, cancelled = -1, movedOnCancel = -1, chosen = -1, golferTee = -1, after = -1;
  int onNewTee = -1, moved = -1, aimChanged = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "mode 0 tee set %d\nafter cancel tee set %d ball moved %d\nchosen %d golfer tee %d tee set %d\n"
                        "ball on the new tee %d moved %d aim changed %d",
                        &before, &cancelled, &movedOnCancel, &chosen, &golferTee, &after, &onNewTee, &moved, &aimChanged),
            9)
      << log;
  EXPECT_EQ(cancelled, before);
  EXPECT_EQ(movedOnCancel, 0);
  EXPECT_NE(chosen, before);
  EXPECT_EQ(golferTee, chosen);
  EXPECT_EQ(after, chosen);
  EXPECT_EQ(onNewTee, 1);
  EXPECT_EQ(moved, 1);
  EXPECT_EQ(aimChanged, 1) << "the shot is aimed again from the new tee";
}

TEST_F(ProgramRoundTest, AHeldArrowsStepsComposeTheArcOverTheKeptViewAndShowWhatAViewDrawnAnewShows) {
  const std::string log = RoundInChild("heldarrowkept", HeldArrowStepsKeepTheViewsPicture);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("steps 40, views drawn 0, frames unlike the view drawn anew 0, frames changed 40\n"),
            std::string::npos)
      << log;
}

TEST_F(ProgramRoundTest, AtTheSmallestScreenEveryClubsCaptionFitsBetweenTheStepArrows) {
  const std::string log = RoundInChild("captions640", EveryClubsCaptionAtTheSmallestScreen);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("screen 640x480\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("captions 0 "), std::string::npos) << log;
  EXPECT_NE(log.find(" too wide 0\n"), std::string::npos) << log;
}

// A predicted flight that never comes down is told once, over the round, and the round goes on.
TEST_F(ProgramRoundTest, AnAimWhoseFlightNeverComesDownShowsTheBallIsOuttaHereOnce) {
  const std::string log = RoundInChild("outta", AimOverAValleyTooDeepToComeDownIn);
  std::printf("%s", log.c_str());
  for (const char* line : {"asked before the step: \"\"\n", "asked after the step: \"The ball is outta here!\"\n",
                           "closed by Enter 1\n", "asked after closing: \"\"\n", "flew away 1, ribbon 1, arc ready 1\n",
                           "told 1 time(s)\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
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

TEST_F(ProgramRoundTest, AShotSwungWhileTheSceneIsHeldStillIsPlayedBackToItsEnd) {
  const std::string log = RoundInChild("pausedswing", SwingOnAPausedScene);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("swung on a paused scene: menu 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, ASafeShotChosenBeforeSetupIsClearedOnceTheDialogCloses) {
  const std::string log = RoundInChild("safesetup", SafeShotThenSetup);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("chosen safe 1 setup shown 1 choice after none\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheAimAndTheDistancePanelReachTheScreenWhileTheGolferAims) {
  const std::string log = RoundInChild("aimd3d", AimOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int sceneMode = -1;
  unsigned long long distinct = 0, differ = 0, pixels = 0;
  unsigned long long redrawFrames = 0, redrawDiffer = 0;
  int flagListed = -1;
  unsigned long long drift = 0;
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "drift %llu scene mode %d distinct %llu panel %llu of %llu redrawn frames %llu most differing %llu "
                        "flag listed %d",
                        &drift, &sceneMode, &distinct, &differ, &pixels, &redrawFrames, &redrawDiffer, &flagListed),
            8)
      << log;
  EXPECT_EQ(drift, 0u) << "the panel over the view is the same after the view is drawn again";
  EXPECT_EQ(flagListed, 1) << "the pin's cloth waves while the golfer aims";
  EXPECT_GE(redrawFrames, 3u);
  EXPECT_EQ(redrawDiffer, 0u) << "a redraw of the view leaves the panel over it as it was";
  EXPECT_EQ(sceneMode, 0) << "no camera runs while the golfer aims";
  EXPECT_GE(distinct, 10u) << "the arc moves on the screen while the key is held";
  EXPECT_GT(pixels, 1000u);
  EXPECT_EQ(differ, 0u) << "the screen shows the panel as drawn";
}

TEST_F(ProgramRoundTest, ARightDragBendsTheShotTheLandingWindowShowsWhileTheButtonIsDownAndCtrlLeftTurnsTheView) {
  const std::string log = RoundInChild("rightdrag", ShapeTheShotWithARightDrag);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find(" bent 1 windows 1 open 0 aim kept 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("view turned -1536\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, EndGameFromTheOptionsListAsksKeepsTheLastGameAndEndsTheRound) {
  const std::string log = RoundInChild("endgame", EndFromTheOptionsList);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("cancelled"), std::string::npos) << log;
  EXPECT_NE(log.find("last game kept 1"), std::string::npos) << log;
  EXPECT_NE(log.find("card pages after the end 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Null service calls: none"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, InSoftwareTheDefaultReplayShowsTheGolferSwingingOnTheTee) {
  const std::string log = RoundInChild("defaultreplay", DefaultReplayInSoftware);
  std::printf("%s", log.c_str());
  int frames = -1, inView = -1, behind = -1, largest = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "swing frames %d in view %d behind eye %d largest %d", &frames, &inView, &behind,
                        &largest),
            4)
      << log;
  EXPECT_GT(frames, 5);
  EXPECT_EQ(behind, 0) << "the swing stands before the replay's eye";
  EXPECT_GT(inView, frames / 2) << "the golfer is drawn in the replay's pictures";
  EXPECT_GT(largest, 400) << "a figure, not a speck";
}

TEST_F(ProgramRoundTest, TheFiveReplayCamerasFilmTheFlightEachItsOwnWay) {
  const std::string log = RoundInChild("replays", ReplaysByCamera);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("distinct first frames 5"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, KeysThroughTheWindowPlayTheHoleAndTheScreenShowsArcFlightMenuAndCard) {
  const std::string log = RoundInChild("keys", PlayHoleWithKeys);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("shot 0 "), std::string::npos) << log;
  EXPECT_NE(log.find("card Ada"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, FocusLostAndRegainedAtAddressAndInFlightThenTheHoleIsFinished) {
  const std::string log = RoundInChild("focus", PlayHoleSwitchingAway);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("away at address"), std::string::npos) << log;
  EXPECT_NE(log.find("away in flight"), std::string::npos) << log;
  EXPECT_NE(log.find("card Ada"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, AProSwingLeftWithEscapePlaysNoShotAndTheNextMouseSwingPlaysTheBall) {
  const std::string log = RoundInChild("proescape", EscapeOutOfAProSwingThenSwing);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("abandoned: state 0 power mark none running 0 ball moved 0 pointer 40,30\n"), std::string::npos) << log;
  EXPECT_NE(log.find("swung: power mark set frames 1 ball moved 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, AQuitFromOutsideDuringAProSwingEndsTheSwingAndTheProgram) {
  const std::string log = RoundInChild("proquit", QuitDuringAProSwing);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("left: state 0 power mark none ball moved 0 escape to come 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ended by itself 1\n"), std::string::npos) << log;
}

// The loop that was running when the person switched away held there and went on once the window was back, `kept`
// tells what stood still meanwhile; the hole was then played out to its card.
void ExpectHeldThenFinished(const std::string& log, const std::string& loop, const std::string& kept) {
  EXPECT_NE(log.find(kept + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log: Held while away: " + loop + "\n"), std::string::npos) << log;
  // Held as long as the person was away, and the return's own work (the screen and the sounds taken back).
  const size_t back = log.find("log: Back after ");
  unsigned heldMs = 0;
  EXPECT_TRUE(back != std::string::npos && std::sscanf(log.c_str() + back, "log: Back after %u ms", &heldMs) == 1) << log;
  EXPECT_GE(heldMs + 20, kAwayMs) << log;
  EXPECT_LE(heldMs, kAwayMs + 500) << log;
  EXPECT_EQ(log.find("log: Closed while away"), std::string::npos) << log;
  EXPECT_NE(log.find("shot 0 power mark set ball moved 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("first frame after the return lit 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("card Ada"), std::string::npos) << log;
}

// The needle stood still while the window was away: the stage came back with it where it was.
TEST_F(ProgramRoundTest, FocusLostAndRegainedInTheSwingThenTheRoundIsFinished) {
  ExpectHeldThenFinished(RoundAwayIn("awayswing", AwayIn::kTimedSwing), "the swing", "needle held 1");
}

// The pointer was the person's while away: the swing did not put it back in the screen's middle.
TEST_F(ProgramRoundTest, FocusLostAndRegainedInTheProSwingLetsGoOfThePointerThenTheRoundIsFinished) {
  ExpectHeldThenFinished(RoundAwayIn("awaypro", AwayIn::kProSwing), "the swing", "pointer moves while away 0");
}

// The ball stood where it was while the window was away, and the shot went on from there.
TEST_F(ProgramRoundTest, FocusLostAndRegainedInFlightThenTheRoundIsFinished) {
  ExpectHeldThenFinished(RoundAwayIn("awayflight", AwayIn::kFlight), "the shot's flight", "ball held 1");
}

TEST_F(ProgramRoundTest, FocusLostAndRegainedInTheReplayThenTheRoundIsFinished) {
  ExpectHeldThenFinished(RoundAwayIn("awayreplay", AwayIn::kReplay), "the replay", "ball held 1");
}

TEST_F(ProgramRoundTest, AWindowClosedWhileAwayInFlightEndsTheProgramWithoutWaitingForTheReturn) {
  const std::string log = RoundInChild("awayclose", CloseWhileAwayInFlight);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("flight frames shown before the switch 6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log: Held while away: the shot's flight\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log: Closed while away: the shot's flight\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("log: Back after"), std::string::npos) << log;
  EXPECT_NE(log.find("ended by itself 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, AWindowClosedWhileAwayDuringAReplayEndsTheProgramWithoutWaitingForTheReturn) {
  const std::string log = RoundInChild("awayclosereplay", CloseWhileAwayInReplay);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("replay pictures before the switch 6\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log: Held while away: the replay\n"), std::string::npos) << log;
  EXPECT_NE(log.find("log: Closed while away: the replay\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("log: Back after"), std::string::npos) << log;
  EXPECT_NE(log.find("ended by itself 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, ATipMovieShowsItsTextWhileTheMusicAndTheShotClockWait) {
  // Music during a round is on.
  WriteSoundSettings(DefaultPreferencesBlock().bytes[0] | kSoundMusic);
  const std::string log = RoundInChild("tip", TipDuringARound);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("movie "), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheShotSetUpOnAHoleInAGustingWind) {
  // The idle sounds draw from the game's one random generator whenever they fall due, which hangs on the machine's
  // pace: with them on, each stroke's own seed would not decide its swing. The hole is played with the sounds off.
  WriteSoundSettings(0);
  const std::string log = RoundInChild("setup", PlaySetUpHole);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("card Ada"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, ADriveIntoAWallOfTreesStrikesItAndTheReplaySaysWhen) {
  const std::string log = RoundInChild("trees", DriveIntoTrees);
  std::printf("%s", log.c_str());
  int hit = 0, code = -1, planted = 0, first = -1, frames = 0;
  float rest = 0.0f;
  ASSERT_EQ(std::sscanf(log.c_str(), "hit %d code %d planted %d rest %f first %d frames %d", &hit, &code, &planted,
                        &rest, &first, &frames),
            6)
      << log;
  EXPECT_GT(planted, 0);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(code, planted);
  EXPECT_LT(rest, 40.0f) << "the ball comes off the trees short of them";
  // The frames before the hit fly clear; the hit is in the replay the person watches.
  EXPECT_GT(first, 5);
  EXPECT_LT(first, frames);
}

// The Fairway and Greens choices of the Game Modes screen reach the ball: the drive rolls farther on a Dry fairway
// than on a Damp one, and the putt farther on Fast greens than on Slow ones; the golfer editor's caddie, arc and
// guide choices move no ball. The swings of these rounds also show that the golfer is drawn by its movie's frame
// player on the software back end.
TEST_F(ProgramRoundTest, TheGameModesGroundChoicesReachTheBallAndTheEditorsChoicesDoNot) {
  struct Shot {
    float fromX, fromY, landX, landY, rolls, restX, restY;
    int surface;
  };
  const auto shots = [&](const std::string& name, int fairway, int greens, bool editor) {
    const std::string log = RoundInChild(name, [&](const std::string& demo, const std::string& registry) {
      return GroundShots(demo, registry, fairway, greens, editor);
    });
    std::printf("%s %s", name.c_str(), log.c_str());
    std::fflush(stdout);  // before the next run's child takes a copy of the buffer
    std::vector<Shot> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      Shot s{};
      int n = 0;
      if (std::sscanf(line.c_str(), "shot %d from %f %f lands %f %f on %d rolls %f rest %f %f", &n, &s.fromX, &s.fromY,
                      &s.landX, &s.landY, &s.surface, &s.rolls, &s.restX, &s.restY) == 9)
        found.push_back(s);
    }
    EXPECT_EQ(found.size(), 2u) << log;
    found.resize(2);
    // The golfer's swing went through its movie's frame player: scaled, tested against the scene's depth.
    int counter = 0, count = 0, frame = 0, width = 0, height = 0, scale = 0, depth = 0;
    const size_t golfer = log.find("golfer ");
    EXPECT_EQ(golfer == std::string::npos ? 0
                                          : std::sscanf(log.c_str() + golfer, "golfer %d of %d frame %d drawn %dx%d scale %d depth %d",
                                                        &counter, &count, &frame, &width, &height, &scale, &depth),
              7)
        << log;
    EXPECT_EQ(frame, counter - 1);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    EXPECT_NE(scale, 0x10000);
    EXPECT_NE(depth, 0);
    return found;
  };
  const std::vector<Shot> dry = shots("dryfast", 0, 0, false), damp = shots("dampfast", 2, 0, false),
                          slow = shots("dampslow", 2, 2, true);
  // The drives land on the fairway at the same point: the Dry fairway lets the ball run farther.
  for (const auto* run : {&dry, &damp, &slow}) EXPECT_EQ((*run)[0].surface, 1) << "the drive lands on the fairway";
  EXPECT_FLOAT_EQ(dry[0].landX, damp[0].landX);
  EXPECT_FLOAT_EQ(dry[0].landY, damp[0].landY);
  EXPECT_GT(dry[0].rolls, damp[0].rolls + 2.0f);
  // Other greens and the editor's choices: the same drive to the same rest.
  EXPECT_FLOAT_EQ(slow[0].restX, damp[0].restX);
  EXPECT_FLOAT_EQ(slow[0].restY, damp[0].restY);
  // The putts start from the same point on the green: Fast greens let the ball run farther than Slow ones.
  EXPECT_EQ(damp[1].surface, 7);
  EXPECT_FLOAT_EQ(slow[1].fromX, damp[1].fromX);
  EXPECT_FLOAT_EQ(slow[1].fromY, damp[1].fromY);
  EXPECT_GT(damp[1].rolls, slow[1].rolls * 1.1f);
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheHolesTexturesAreBackAfterTheFocusReturns) {
  for (const bool withoutCache : {false, true}) {
    const std::string log = RoundInChild(withoutCache ? "hardwarefocusnocache" : "hardwarefocus",
                                         [&](const std::string& demo, const std::string& registry) {
                                           return SwitchAwayOnTheHardwareBackEnd(demo, registry, withoutCache);
                                         });
    std::printf("%s", log.c_str());
    std::fflush(stdout);
    size_t differ = 0, all = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "differ %zu of %zu", &differ, &all), 2) << withoutCache << " " << log;
    ASSERT_GT(all, 0u);
    // The water and the wind's flag may move between the two frames; the ground and the trees stay as they were.
    EXPECT_LT(differ, all / 50) << withoutCache << " " << log;
  }
}

// After a drive on the hardware back end the view holds behind the golfer: one golfer figure is seen there, the
// swing's last picture gone once the follow movie takes over.
TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheViewBehindTheGolferShowsOneGolfer) {
  const std::string log = RoundInChild("hardwarebehind", DriveWatchedBehindTheGolferOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int frames = 0, atAddress = 0, widest = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "frames %d cap at address %d widest %d", &frames, &atAddress, &widest), 3) << log;
  EXPECT_GE(frames, 10) << "a golfer was seen";
  EXPECT_GT(atAddress, 4);
  // The cap turns with the swing by a pixel or two; a second cap, or a piece of one, lies a head's height away.
  EXPECT_LE(widest, atAddress + 4) << "one golfer figure in every frame";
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

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheAfterShotStageIsShownAgainAfterTheFocusReturns) {
  const std::string log = RoundInChild("hardwareaftershot", AfterShotStageAfterFocusChangesOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("away in the swing: menu shown 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("away at the menu: menu shown 1 "), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndEveryPictureAfterAReturnAtAddressShowsTheHole) {
  const std::string log = RoundInChild("hardwarereturn", PicturesAfterAReturnAtAddressOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int pictures = -1, dark = -1;
  const size_t at = log.find("pictures after ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "pictures after %d dark %d", &pictures, &dark), 2) << log;
  EXPECT_GT(pictures, 8) << log;
  EXPECT_EQ(dark, 0) << log;
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheFlightAfterAReturnShowsTheHolesPanel) {
  const std::string log = RoundInChild("hardwarepanelflight", HolePanelAfterAReturnInFlightOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("log: Back after "), std::string::npos) << log;
  int before = -1, last = -1, pictures = 0, dark = -1;
  const size_t at = log.find("panel lit before ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "panel lit before %d last %d pictures after %d dark %d", &before, &last,
                        &pictures, &dark),
            4)
      << log;
  EXPECT_GT(before, 50) << log;
  EXPECT_GT(pictures, 20) << log;
  EXPECT_GT(last, 50) << "the hole's panel is dark after the return: " << log;
  // The pictures shown while the display is made anew may show it dark; the flight's own pictures do not.
  EXPECT_LE(dark, 5) << log;
}

TEST_F(ProgramRoundTest, TheGreenGridChosenInDisplaySettingsShowsOnTheGreen) {
  const std::string log = RoundInChild("grid", PuttWithGrids);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("square grid"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheOptionsListsDisplayPressDoesNotStepTheDialogRowItIsReleasedOn) {
  const std::string log = RoundInChild("display", DisplayFromTheOptionsList);
  std::printf("%s", log.c_str());
  int was = -1, afterRelease = -1, afterClick = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "green grid %d after the release %d after a click %d", &was, &afterRelease,
                        &afterClick),
            3)
      << log;
  EXPECT_GE(was, 0);
  EXPECT_EQ(afterRelease, was);
  EXPECT_NE(afterClick, was) << "a click of its own steps the row";
}

// The golfer at address is drawn on the tee from behind (side 0), and after Rotate View turns the view past an eighth
// of a turn either way, from the record of the side the view now sees, posed from that side's own movie.
TEST_F(ProgramRoundTest, RotateViewShowsTheGolferAtAddressFromTheSideTheViewSees) {
  WriteSoundSettings(0);
  const struct {
    UINT key;
    const char* turned;
  } cases[] = {{VK_RIGHT, "turned side 3 pose 3 drawn 1 shirt"}, {VK_LEFT, "turned side 1 pose 1 drawn 1 shirt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string log = RoundInChild(c.key == VK_RIGHT ? "rotate_right" : "rotate_left",
                                         [&c](const std::string& demo, const std::string& registry) {
                                           return GolferSideAfterRotateView(demo, registry, 16, c.key);
                                         });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find("tee side 0 pose 0 drawn 1 shirt inside "), std::string::npos) << log;
    EXPECT_NE(log.find(c.turned), std::string::npos) << log;
    // One golfer each time: its shirt shows, only where the handler drew the figure, and turned no more of it than
    // the golfer from behind shows, give or take a third (a second golfer beside it shows twice as much).
    size_t teeShirt = 0;
    for (const char* when : {"tee", "turned"}) {
      size_t inside = 0, outside = 1;
      const size_t at = log.find(std::string(when) + " side ");
      ASSERT_NE(at, std::string::npos) << log;
      const size_t shirt = log.find("shirt inside ", at);
      ASSERT_NE(shirt, std::string::npos) << log;
      ASSERT_EQ(std::sscanf(log.c_str() + shirt, "shirt inside %zu outside %zu", &inside, &outside), 2) << log;
      EXPECT_GT(inside, 50u) << when;
      EXPECT_EQ(outside, 0u) << when;
      if (teeShirt == 0) teeShirt = inside;
      else EXPECT_LT(inside * 3, teeShirt * 4) << "the turned view shows one golfer";
    }
  }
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

TEST_F(ProgramRoundTest, TheOptionsListOpensTheCameraViewAndCalibrationDialogsAndTheRoundUsesTheirSettings) {
  // Once the swings run on the virtual clock a click sound would never end: the round is played without sounds.
  WriteSoundSettings(0);
  const std::string log = RoundInChild("dialogs", RoundDialogs);
  std::printf("%s", log.c_str());
  float cameraSide = 0.0f, viewSide = 0.0f;
  ASSERT_EQ(std::sscanf(log.c_str(), "camera side moved %f view side moved %f", &cameraSide, &viewSide), 2) << log;
  EXPECT_NEAR(cameraSide, 0.5f, 1e-4f);
  EXPECT_NEAR(viewSide, 0.5f, 1e-4f);
  const size_t eye = log.find("eye across the line ");
  ASSERT_NE(eye, std::string::npos) << log;
  EXPECT_NEAR(std::strtof(log.c_str() + eye + 20, nullptr), 0.5f, 0.01f) << log;
  // The dialog's close lays the round's screen out for the options now chosen, and so does the refresh of the round's
  // interface that follows a changed camera.
  EXPECT_NE(log.find("screen laid out 2 times as the dialog closed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("view dialog Rotate View\n"), std::string::npos) << log;
  EXPECT_NE(log.find("turned 1092 screen changed 1\n"), std::string::npos) << log;
  size_t panelPixels = 0, covered = 1;
  const size_t drawn = log.find("calibration pixels ");
  ASSERT_NE(drawn, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + drawn, "calibration pixels %zu covered %zu", &panelPixels, &covered), 2) << log;
  EXPECT_GT(panelPixels, 50000u);
  EXPECT_EQ(covered, 0u);
  size_t stale = 0, showing = 1;
  const size_t under = log.find("calibration stale ");
  ASSERT_NE(under, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + under, "calibration stale %zu showing %zu", &stale, &showing), 2) << log;
  EXPECT_GT(stale, 10000u);  // the shot panel lies under the calibration panel
  EXPECT_EQ(showing, 0u);
  // The arrows' clicks leave no old pixels on the panel.
  const size_t arrows = log.find("calibration arrows ghost ");
  ASSERT_NE(arrows, std::string::npos) << log;
  EXPECT_EQ(std::strtoul(log.c_str() + arrows + std::strlen("calibration arrows ghost "), nullptr, 10), 0u);
  // Closed, the panel gives the shot buttons back: left on the screen, its own pixels would cover them whole. The
  // buttons' see-through corners show the round's panel beneath, which the round darkens again as it redraws.
  size_t controlPixels = 0, closedDiffering = 0;
  const size_t underPanel = log.find("calibration controls ");
  ASSERT_NE(underPanel, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + underPanel, "calibration controls %zu closed differing %zu", &controlPixels,
                        &closedDiffering),
            2)
      << log;
  EXPECT_GT(controlPixels, 1000u);
  EXPECT_LT(closedDiffering, controlPixels / 5);
  int sensitivity = 0, stored = 0, soft = 0, hard = 0;
  const size_t at = log.find("sensitivity ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "sensitivity %d stored %d swing %d then %d", &sensitivity, &stored, &soft,
                        &hard),
            4)
      << log;
  EXPECT_EQ(sensitivity, 80);
  EXPECT_EQ(stored, 80);
  // The meter's power mark climbs from the bottom of the arc: the same pull and push register more power.
  EXPECT_NE(hard, soft);
}


TEST_F(ProgramRoundTest, ThePuttingAnalyzerOnTheGreenShowsTheGolfersGreenGrid) {
  const std::string log = RoundInChild("analyzer", PuttingAnalyzerGrid);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("analyzer Putting Analyzer\n"), std::string::npos) << log;
  int darkened = 0, other = 0;
  const size_t at = log.find("grid pixels ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "grid pixels %d other changes %d", &darkened, &other), 2) << log;
  EXPECT_GT(darkened, 200);
}

}  // namespace

namespace {
// The person turns the overhead view on in Display settings and drives: the view (its dark frame at the corners of
// its rectangle) is on the screen while aiming, with the shot line from the ball, and stays there through the
// flight with the ball's track growing. The findings: "overhead aiming <0/1> line <0/1> flight frames <n> with
// overhead <n> track <points> draws <n>".
std::string DriveWithOverhead(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->viewChoices &= ~(0xFF000u | kViewOverheadBit);
  }));
  const auto overheadRow = [] {
    auto row = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([row] { *row = LayoutDialog() ? LayoutDialog()->rows[CScreenLayoutDialog::kOverhead]->GetIndex() : -1; }, 2000);
    return row->load();
  };
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(0)); }, 1000);
  int row = -1;
  EXPECT_TRUE(WaitUntil([&] { return (row = overheadRow()) >= 0; }));
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(OnProgramThread([] {
    if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->rows[CScreenLayoutDialog::kOverhead]);
  }));
  EXPECT_TRUE(WaitUntil([&] { return overheadRow() == 1; }));
  const uint64_t before = wt::HostFrameCount();
  EXPECT_TRUE(OnProgramThread([] {
    if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->buttons[CScreenLayoutDialog::kOk]);
  }));
  EXPECT_TRUE(WaitUntil([&] { return overheadRow() < 0; }));
  // The round draws the view once the dialog has gone (on a loaded machine some frames later).
  MARect rect{};
  EXPECT_TRUE(WaitUntil([&] {
    uint32_t draws = 0;
    OnProgramThread([&] {
      rect = Overhead().Rect();
      draws = Overhead().DrawCount();
    });
    return draws > 0;
  }));
  const uint64_t drawn = wt::HostFrameCount();
  WaitUntil([&] { return wt::HostFrameCount() > std::max(before, drawn) + 1; });
  const char* dir = getenv("ROUNDUI_OVERHEAD_FRAMES");
  const auto keep = [&](const wt::HostFrameData& f, const std::string& name) {
    if (dir) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
  };
  // The view's frame colour at its four corners; the shot line's colour somewhere inside.
  constexpr uint16_t kFrameColour = 0x1082, kLineColour = 0xFF68;
  const auto shows = [&](const wt::HostFrameData& f) {
    if (rect.right <= rect.left || rect.right > f.width || rect.bottom > f.height) return false;
    const auto at = [&](int x, int y) { return To565(f.pixels[static_cast<size_t>(y) * f.width + x]); };
    return at(rect.left, rect.top) == kFrameColour && at(rect.right - 1, rect.bottom - 1) == kFrameColour &&
           at(rect.left, rect.bottom - 1) == kFrameColour && at(rect.right - 1, rect.top) == kFrameColour;
  };
  const auto lineShown = [&](const wt::HostFrameData& f) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom && y < f.height; ++y)
      for (int x = rect.left; x < rect.right && x < f.width; ++x) n += To565(f.pixels[static_cast<size_t>(y) * f.width + x]) == kLineColour;
    return n > 3;
  };
  wt::HostFrameData aiming;
  bool aimingShown = false, lineOn = false;
  if (wt::HostFrame(&aiming)) {
    aimingShown = shows(aiming);
    lineOn = lineShown(aiming);
    keep(aiming, "aiming");
  }
  size_t flightFrames = 0;
  int withOverhead = 0;
  wt::HostFrameData last;
  FrameCollector collector([&](const wt::HostFrameData& f) {
    withOverhead += shows(f);
    if (flightFrames % 20 == 10) keep(f, "flight" + std::to_string(flightFrames));
    ++flightFrames;
    if (dir) last = f;
  });
  size_t track = 0;
  uint32_t draws = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    const uint32_t drawsBefore = Overhead().DrawCount();
    wt::StartInputScript(ThreeClicks(1350, 2200), 10);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    track = Overhead().TrackPoints();
    draws = Overhead().DrawCount() - drawsBefore;
  }, 400000));
  collector.Stop();
  if (flightFrames) keep(last, "after");
  log << "overhead aiming " << aimingShown << " line " << lineOn << " flight frames " << flightFrames << " with overhead "
      << withOverhead << " track " << track << " draws " << draws << "\n";
  PressKey(VK_ESCAPE, 0x01);
  program.Close();
  return log.str();
}
}  // namespace

// Drives once with each camera word in a round of its own; the camera of the kind named runs, and a moving one
// goes down the hole with the ball. A word with the Overhead option gives the overhead view the blimp's ball marker.
namespace {
struct CameraCase {
  uint32_t word;
  const char* kind;
  bool moves;
  // The inset's mount sees the golfer from the inset's side: the camera marked the inset's golfer to be dropped
  // when done.
  bool marksInsetGolfer = false;
};
void ExpectCamerasFollowTheDrive(ProgramRoundTest& test, std::initializer_list<CameraCase> cases, bool hardware) {
  for (const CameraCase& c : cases) {
    const std::string log = test.RoundInChild(
        (hardware ? "full" : "camera") + std::to_string(c.word),
        [&](const std::string& d, const std::string& r) { return DriveWithCamera(d, r, c.word, hardware); });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find(std::string("camera ") + c.kind + " "), std::string::npos) << log;
    const size_t at = log.find(" moved ");
    ASSERT_NE(at, std::string::npos) << log;
    const int moved = std::atoi(log.c_str() + at + 7);
    if (c.moves) {
      EXPECT_GT(moved, 30) << "the ball camera went down the hole with the ball";
    }
    EXPECT_NE(log.find(std::string("overhead marker ") + ((c.word & kViewOverheadBit) ? "1" : "0")), std::string::npos)
        << log;
    const size_t marked = log.find(" marked ");
    ASSERT_NE(marked, std::string::npos) << log;
    if (c.marksInsetGolfer) {
      EXPECT_GT(std::atoi(log.c_str() + marked + 8), 5) << log;
    } else {
      EXPECT_EQ(std::atoi(log.c_str() + marked + 8), 0) << log;
    }
  }
}
}  // namespace

// On the hardware back end a full-screen camera chosen as the Main view becomes the round's view for the flight.
TEST_F(ProgramRoundTest, AFullScreenCameraOnTheHardwareBackEndFollowsTheDrive) {
  ExpectCamerasFollowTheDrive(*this, {{0x30000, "kFullBallCam", true}, {0x50000, "kFullTowerCam", false}}, true);
}

TEST_F(ProgramRoundTest, APipCameraChosenInDisplaySettingsFollowsTheDrive) {
  ExpectCamerasFollowTheDrive(*this, {{0x2000 | kViewOverheadBit, "kPipBallCam", true}, {0x4000, "kPipTowerCam", false, true}}, false);
}

// With a 3D card the inset is drawn through the module in its corner, over the golfer's view, as the ball flies.
TEST_F(ProgramRoundTest, APipCameraOnTheHardwareBackEndFollowsTheDriveInItsInset) {
  ExpectCamerasFollowTheDrive(*this, {{0x2000, "kPipBallCam", true}}, true);
}

// The overhead view chosen in Display settings shows the hole from above with the shot line while aiming and the
// ball's track through the flight, on either back end.
TEST_F(ProgramRoundTest, TheOverheadViewShowsTheShotLineAndTheFlight) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "overhead3d" : "overhead",
                                         [&](const std::string& d, const std::string& r) { return DriveWithOverhead(d, r, hardware); });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find("overhead aiming 1 line 1 "), std::string::npos) << log;
    const size_t at = log.find(" with overhead ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(std::atoi(log.c_str() + at + 15), 5) << log;
    const size_t t = log.find(" track ");
    ASSERT_NE(t, std::string::npos) << log;
    EXPECT_GT(std::atoi(log.c_str() + t + 7), 5) << log;
  }
}

// In software from the fixed view; on the hardware back end with the ball-cam as the main view.
TEST_F(ProgramRoundTest, OnASlowScreenTheFlightTakesItsOwnTimeAndTheFinishIsNotHeldLonger) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "slow_d3d" : "slow_sw", [hardware](const std::string& demo,
                                                                                      const std::string& registry) {
      return DriveOnASlowScreen(demo, registry, hardware, hardware ? 0x30000u : 0u);
    });
    std::cout << log << std::flush;
    EXPECT_NE(log.find("flight "), std::string::npos) << (hardware ? "d3d" : "software");
  }
}

// In software and on the hardware back end.
TEST_F(ProgramRoundTest, TheArcsTagGoesOnItsOwnASecondAfterTheAimStops) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "tag_d3d" : "tag_sw", [hardware](const std::string& d, const std::string& r) {
      return TagGoingByItself(d, r, hardware);
    });
    std::cout << log << std::flush;
    int w = 0, h = 0, pending = -1, gone = -1, kept = -1;
    unsigned long long shown = 0, left = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "tag %dx%d pending %d shown %llu gone %d left %llu view kept %d", &w, &h, &pending,
                          &shown, &gone, &left, &kept),
              7)
        << log;
    SCOPED_TRACE(hardware ? "d3d" : "software");
    EXPECT_GT(w * h, 400) << "the tag stands beside the marker while the golfer aims";
    EXPECT_EQ(pending, 1);
    EXPECT_GT(shown, static_cast<unsigned long long>(w * h) / 4) << "the tag is on the screen";
    EXPECT_EQ(gone, 1) << "the tag goes by itself";
    EXPECT_LE(left, static_cast<unsigned long long>(w * h) / 50) << "the screen under it is as the view drawn anew";
    EXPECT_EQ(kept, 1) << "the view is not drawn again for it";
  }
}

TEST_F(ProgramRoundTest, AHillBetweenTheEyeAndTheFlightHidesTheArcAndItsMarkers) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "hill_d3d" : "hill_sw", [hardware](const std::string& d, const std::string& r) {
      return ArcBehindAHill(d, r, hardware);
    });
    std::cout << log << std::flush;
    int raised = 0, pinOut = -1, depthRead = -1;
    unsigned long long open = 0, arc = 0, markers = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "open %llu hill %d pin out %d arc %llu markers %llu depth read %d", &open, &raised,
                          &pinOut, &arc, &markers, &depthRead),
              6)
        << log;
    SCOPED_TRACE(hardware ? "d3d" : "software");
    EXPECT_GT(raised, 20);
    EXPECT_EQ(pinOut, 1) << "the pin is out of the view";
    EXPECT_EQ(depthRead, 1) << "the live view's depth values are read while the arc is shown";
    EXPECT_EQ(markers, 0u) << "the markers stand behind the hill";
    EXPECT_GT(open, 1000u) << "on open ground the arc shows";
    EXPECT_LE(arc, open / 100) << "the flight stands behind the hill";
  }
}

// Putts of 3, 6 and 9 inches at a fifth to a third of the meter: the Target line reads the putt's own length, and the
// ball rolls the meter's share of the 4-foot putting row (a foot or more), across the green when aimed clear of the
// cup, and drops when aimed at it.
TEST_F(ProgramRoundTest, ShortPuttsRollTheMetersShareOfTheFourFootRowAndDrop) {
  struct Case {
    float inches;
    uint32_t powerAt;
    bool across;
  } cases[] = {{3, 250, true}, {6, 300, true}, {9, 350, true}, {3, 250, false}, {6, 300, false}, {9, 350, false}};
  for (const Case& c : cases) {
    const std::string log = RoundInChild("shortputt", [c](const std::string& d, const std::string& r) {
      return ShortPutt(d, r, c.inches, c.powerAt, c.across);
    });
    std::printf("%g in %s: %s", c.inches, c.across ? "across" : "at the cup", log.c_str());
    // The next case's child starts from this process's buffers.
    std::fflush(stdout);
    char target[16] = {};
    int power = 0, rolled = 0, holed = -1;
    ASSERT_EQ(std::sscanf(log.c_str(), "target %15s power %d rolled %d holed %d", target, &power, &rolled, &holed), 4) << log;
    // The length with its fraction dropped: a putt of 9 inches may read 8.
    EXPECT_NEAR(std::atoi(target), c.inches, 1.0) << log;
    EXPECT_NE(std::string(target).find("''"), std::string::npos) << log;
    EXPECT_GE(power, 15) << log;
    EXPECT_LE(power, 35) << log;
    if (c.across) {
      const double wanted = power * 48.0 / 100.0;
      EXPECT_NEAR(rolled, wanted, std::max(0.25 * wanted, 3.0)) << log;
    } else {
      EXPECT_EQ(holed, 1) << log;
    }
  }
}

TEST_F(ProgramRoundTest, TheTargetLineShowsWhereTheDriveAndAShortPuttAreAimed) {
  const std::string log = RoundInChild("target", TargetLines);
  std::cout << log << std::flush;
  EXPECT_NE(log.find("putt: Target: "), std::string::npos);
}

// A press of the space bar, as the demonstration's line asks, ends it at once whether it comes while the
// professional is over the ball or while the ball flies: the round stops with it (no shot is played under the main
// menu), the main menu takes the next click, and the last game kept is whole at the next start.
TEST_F(ProgramRoundTest, SpaceInTheDemosFlightEndsItAndTheMainMenuTakesTheNextClick) {
  const std::string log = RoundInChild("demoflight", [](const std::string& demo, const std::string& registry) {
    return LeaveTheDemoWithSpace(demo, registry, true, true);
  });
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("strokes at the end 1 later 1 round running 0 menu 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("tee off taken 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Round ended: back to the main menu"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, SpaceWhileTheDemosGolferStandsOverTheBallEndsItsRoundAndTheNextStartFindsTheLastGameWhole) {
  const std::string log = RoundInChild("demoaddress", [](const std::string& demo, const std::string& registry) {
    return LeaveTheDemoWithSpace(demo, registry, false, false);
  });
  std::printf("%s", log.c_str());
  int atEnd = -1, later = -1, running = -1, menu = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "strokes at the end %d later %d round running %d menu %d", &atEnd, &later, &running,
                        &menu),
            4)
      << log;
  EXPECT_LE(atEnd, 1) << "the press ends the demo before its next shot";
  EXPECT_EQ(later, atEnd) << "no shot is played under the main menu";
  EXPECT_EQ(running, 0);
  EXPECT_EQ(menu, 1);
  const std::string next = RoundInChild("demonext", NextStart);
  std::printf("%s", next.c_str());
  EXPECT_NE(next.find("next start menu 1\n"), std::string::npos) << next;
  EXPECT_EQ(next.find("damaged"), std::string::npos) << next;
}

// While the demonstration plays its notice is drawn once, on the screen's bottom line, not a second time on the
// menu bar's row above it.
TEST_F(ProgramRoundTest, TheDemosNoticeStandsOnceOnTheBottomLine) {
  const std::string log = RoundInChild("demonotice", DemoNoticeSeenOnce);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("frames 1 notice on the bottom line 1 light on the bar's place 0\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("bar shows its notice button"), std::string::npos) << log;
}

// A left click on the horizon aims no farther than the view draws, and the next click on the fairway still puts
// the aim where it was clicked.
TEST_F(ProgramRoundTest, ALeftClickOnTheHorizonAimsWithinTheViewAndTheNextClickAimsOnTheFairway) {
  const std::string log = RoundInChild("leftclick", AimWithLeftClicks);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("horizon aim within the drawn depth 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("fairway aim lands on the click 1 "), std::string::npos) << log;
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
