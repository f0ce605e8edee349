// The real program switched away from and back to in every phase of a turn (at address, in the swing, in flight,
// in the replay), or closed while away: the round holds still, finishes, and on the hardware back end every picture
// after the return is whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/scenedata.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/dialog.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "roundui/aftershot.h"
#include "roundui/holeinfo.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "scene/blimpcam.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"

namespace {

using namespace programround;

// The person switches to another program and back, as a person does with the window's focus: once while the
// arc waits for the swing and once while the ball flies. Each time the game stops (inactive, nothing drawn) and,
// when the window has the focus again, goes on: the flight ends, the after-shot menu takes its key and the hole is
// played out to the card.
bool AppActive() {
  auto active = std::make_shared<std::atomic<int>>(-1);
  OnProgramThread([active] { *active = IsAppActive(); }, 2000);
  return active->load() == 1;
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
    if ((cardShown = CardBeforeShot(shot))) break;
    if (shot == 0) {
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
  // The display is made anew on the return, its textures loaded again: a loaded machine may take many seconds.
  const auto litWithMenu = [] { return WaitUntil([] { return LitShare() > 0.5 && MenuUp(); }, 60000); };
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

// On the hardware back end the window loses the focus and gets it back on the main menu, on the quit question asked
// over it, and in a round with the settings bar open: the display is made anew on the return, and the picture shown
// after it must be the one shown before, whole. The findings: "<where> shown again <0/1> differ <pixels> of <pixels>".
std::string MenusAfterFocusChangesOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = StartOn(demo, registry, true);
  RunningProgram& program = *running;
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

TEST_F(ProgramRoundTest, FocusLostAndRegainedAtAddressAndInFlightThenTheHoleIsFinished) {
  const std::string log = RoundInChild("focus", PlayHoleSwitchingAway);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("away at address"), std::string::npos) << log;
  EXPECT_NE(log.find("away in flight"), std::string::npos) << log;
  EXPECT_NE(log.find("card Ada"), std::string::npos) << log;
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

}  // namespace

namespace programround {

// A hole played with a time away in its first shot (`PlayHoleAwayIn`), its log printed.
std::string ProgramRoundTest::RoundAwayIn(const std::string& name, AwayIn when) {
  const std::string log = RoundInChild(name, [when](const std::string& demo, const std::string& registry) {
    return PlayHoleAwayIn(demo, registry, when);
  });
  std::printf("%s", log.c_str());
  return log;
}

}  // namespace programround
