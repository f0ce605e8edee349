// The real program (the providers teebox installs, ProgramMain on a thread of its own, headless) on the demo
// installation cut to one hole: a golfer is chosen, Tee off is pressed, and the hole is played by script: each swing
// is three presses of the space bar on the virtual clock, the shot plays back, "Ok" is chosen until the ball is
// holed (or the stroke limit picks it up), and the card comes up with the strokes. The same script played twice
// gives the same shots, the same replays and the same card.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "course/holedata.h"
#include "course/preferences.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/gamemodes.h"
#include "frontend/savedgames.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "golf/wind.h"
#include "mmsystem.h"
#include "roundui/aftershot.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/holeinfo.h"
#include "roundui/inroundbutton.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "roundui/scorecard.h"
#include "roundui/settingsbar.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotclock.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "roundui/uitext.h"
#include "roundui/windind.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/shotanim.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"

namespace {

using namespace programround;
// The tests' own packing of a shown pixel, not the scene's of the same name.
using programround::To565;

// On the program's thread as a shot is played: from here the program runs on the virtual clock, and from the first
// shot Ada plays. The golfer's player.
TPlayer* AtShotOnTheVirtualClock(int shot) {
  OnTheVirtualClock();
  TPlayer* p = CurrentGame()->players->GetPlayer(0);
  if (shot == 0) AdaPlays();
  return p;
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

// A hole played with the keys as a person plays it in a window: every key goes through the display window and the
// program's message loop. What the person sees is checked on the shown frames: the arc from the start of each
// shot, the flight drawn frame by frame, the after-shot menu that waits for its key, and the card.
std::string PlayHoleWithKeys(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    if ((cardShown = CardBeforeShot(shot))) break;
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

TBallSpinBtn* DrawButton() {
  return ShotControl<TBallSpinBtn>([](const TBallSpinBtn& b) { return b.kind == 2; });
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
      TGame* g = CurrentGame();
      TPlayer* p = AtShotOnTheVirtualClock(shot);
      if (shot == 0) {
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
      TGame* g = CurrentGame();
      TPlayer* p = AtShotOnTheVirtualClock(shot);
      if (shot == 0) {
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

class ScriptedRoundTest : public ProgramRoundTest, public ::testing::WithParamInterface<bool> {};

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

TEST_F(ProgramRoundTest, AShotSwungWhileTheSceneIsHeldStillIsPlayedBackToItsEnd) {
  const std::string log = RoundInChild("pausedswing", SwingOnAPausedScene);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("swung on a paused scene: menu 1\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, KeysThroughTheWindowPlayTheHoleAndTheScreenShowsArcFlightMenuAndCard) {
  const std::string log = RoundInChild("keys", PlayHoleWithKeys);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("shot 0 "), std::string::npos) << log;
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

}  // namespace
