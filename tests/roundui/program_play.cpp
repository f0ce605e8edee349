// The real program (the providers teebox installs, ProgramMain on a thread of its own, headless) played as a person
// plays it, on the virtual clock: keys and buttons held down through every phase of a turn, a drive out of bounds
// played again from its tee, wedges at part power. Each scenario runs in a child process of its own and writes what
// it found, line by line, for the test to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "course/courseload.h"
#include "course/terrain.h"
// Before the front end's header, whose function of the same name hides the picture's type.
#include "scene/softwalk.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "frontend/frontend.h"
#include "app/gameapp.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/dialog.h"
#include "golf/modes.h"
#include "roundui/aftershot.h"
#include "roundui/settingsbar.h"
#include "roundui/statusdlg.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/shotpanels.h"
#include "roundui/targeting.h"
#include "scene/golfview.h"
#include "sound/soundobject.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/tempfolder.h"
#include "support/teeoff.h"
#include "winapi/testing.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// Ada, the person at this machine, plays alone from the first slot.
bool TeeOffAsAda(RunningProgram& program, const std::function<void()>& before = {}) {
  if (!program.Started(60000)) return false;
  return TeeOffFromMainMenu("Ada", [before] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->flags |= kGolferFlag5;
    if (before) before();
  }, 60000);
}

// On the program's thread: from here the program runs on the virtual clock, which only its waits and the test move.
void OnTheVirtualClock() {
  if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
  wt::SetVirtualWaitGrace(0);
}

uint32_t Strokes() {
  uint32_t n = 0;
  OnProgramThread([&n] {
    TGame* g = CurrentGame();
    g->players->GetPlayer(0)->GetHoleScore(g->state.round, g->state.hole, &n, nullptr);
  }, kUntilDone);
  return n & ~kScoreMarker;
}

// The clock moved on `ms` in steps of `step`, the program's loop passing between them; `between` (when given) runs
// on the test's thread before each step, as the person's hand does.
void Pass(uint32_t ms, uint32_t step = 100, const std::function<void()>& between = {}) {
  for (uint32_t t = 0; t < ms; t += step) {
    if (between) between();
    OnProgramThread([step] { wt::AdvanceClock(step); }, kUntilDone);
    for (int i = 0; i < 2; ++i) OnProgramThread([] {}, kUntilDone);
  }
}

// What the turn stands at: "aiming" (the swing awaited, the meter idle), "menu" (the after-shot menu up) or "other".
std::string Phase() {
  std::string phase;
  OnProgramThread([&phase] {
    if (AfterShotMenuShown()) phase = "menu";
    else if (AwaitingSwing() && PowerMeter && PowerMeter->state == kMeterIdle) phase = "aiming";
    else phase = "other";
  }, kUntilDone);
  return phase;
}

// A click on the options list's button, through the round's input: the list opens, or shuts.
void ClickOptionsListButton() {
  int32_t x = 0, y = 0;
  if (!OptionsListPoint(-1, &x, &y)) return;
  Svc().round->InRoundOnPointerPress(x, y, 0);
  Svc().round->InRoundOnPointerRelease(x, y, 0);
}

// The space bar's auto-repeat: another key-down while it is held.
void SpaceRepeats() { keybd_event(VK_SPACE, 0x39, 0, 0); }

// Holds: the space bar pressed in the drive's flight and held on through the after-shot menu (whose countdown takes
// the shot), the next aim, the focus going away and coming back, and the options list opened and shut; the right
// button pressed in the flight and held as well, through the focus change. No swing starts and no stroke is played
// until the person presses the space bar again, which swings.
std::string HeldThroughEveryPhase(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  EXPECT_TRUE(TeeOffAsAda(program, [] { CurrentGame()->state.teeSet = 0; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  const int32_t cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 3;
  // The drive, then in its flight the space bar pressed and held (repeating), and the right button pressed over the
  // view and held.
  OnProgramThread([cx, cy] {
    OnTheVirtualClock();
    std::vector<wt::ScriptedEvent> script = ThreeClicks(1350, 2200);
    script.push_back(wt::ScriptKey(3000, VK_SPACE, true));
    for (uint32_t t = 3040; t < 6000; t += 40) script.push_back(wt::ScriptKey(t, VK_SPACE, true));
    script.push_back(wt::ScriptPointer(3100, cx, cy, 2, true));
    wt::StartInputScript(script, 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
  }, kUntilDone);
  log << "after the drive " << Phase() << " strokes " << Strokes() << "\n";
  // The after-shot menu: held, the key repeats and chooses nothing; the countdown takes the shot after 10 s.
  Pass(4000, 100, SpaceRepeats);
  log << "menu held 4 s " << Phase() << " strokes " << Strokes() << "\n";
  Pass(9000, 100, SpaceRepeats);
  log << "menu held 13 s " << Phase() << " strokes " << Strokes() << "\n";
  // The next aim: the key held on starts no swing.
  Pass(6000, 100, SpaceRepeats);
  log << "aim held 6 s " << Phase() << " strokes " << Strokes() << "\n";
  // Away to another program and back, the key and the button held all the while.
  wt::HostSetActive(false);
  Pass(1000, 100, SpaceRepeats);
  wt::HostSetActive(true);
  Pass(4000, 100, SpaceRepeats);
  log << "back, held 4 s " << Phase() << " strokes " << Strokes() << "\n";
  // The options list opened and shut by the pointer over the held key.
  OnProgramThread(ClickOptionsListButton, kUntilDone);
  log << "list open " << ReadOnProgramThread([] { return OptionsListOpen(); }, false, 5000) << "\n";
  Pass(1000, 100, SpaceRepeats);
  OnProgramThread(ClickOptionsListButton, kUntilDone);
  Pass(2000, 100, SpaceRepeats);
  log << "list, held " << Phase() << " strokes " << Strokes() << "\n";
  // Let go: nothing.
  keybd_event(VK_SPACE, 0x39, KEYEVENTF_KEYUP, 0);
  wt::HostMouse(cx, cy, 2, false);
  Pass(3000);
  log << "let go " << Phase() << " strokes " << Strokes() << "\n";
  // A press swings.
  OnProgramThread([] {
    wt::StartInputScript(ThreeClicks(1350, 2200), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
  }, kUntilDone);
  log << "pressed " << Phase() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The card's yards of the golfer's tee set on the first hole, and the ball's straight distance to the pin.
struct TeeSeen {
  int card = 0, teeSet = -1;
  float straight = 0.0f;
  Vector3 ball{};
  std::string panel;
};

TeeSeen SeeTee() {
  TeeSeen seen;
  OnProgramThread([&seen] {
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    seen.teeSet = g->TeeSetOf(p);
    seen.card = CurrentCourse().card.yards[3 - (seen.teeSet & 3)][g->state.hole];
    seen.ball = p->ball.position;
    seen.straight = std::hypot(g->pinPosition.x - seen.ball.x, g->pinPosition.y - seen.ball.y);
    seen.panel = DistancePanel ? DistancePanel->firstLine + " / " + DistancePanel->secondLine : "";
  }, kUntilDone);
  return seen;
}

// The white tee chosen in the golfer's settings: the ball waits on the white tee, whose card yards the panel shows.
// The drive is aimed square off the line of play, over the hole's edge: out of bounds, the menu's default is Rehit,
// and Rehit puts the ball back on the same tee with a penalty stroke.
std::string RehitFromTheTee(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  EXPECT_TRUE(TeeOffAsAda(program, [] {
    CurrentGame()->state.teeSet = 3;
    CurrentGame()->players->GetPlayer(0)->option4 = 1;
  }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  const TeeSeen before = SeeTee();
  log << "tee set " << before.teeSet << " card " << before.card << " straight " << std::lround(before.straight)
      << " panel " << before.panel << "\n";
  std::string rows;
  OnProgramThread([&rows] {
    ScriptedSwing(7, [] {
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      const Vector3 b = p->ball.position, pin = g->pinPosition;
      const float d = std::hypot(pin.x - b.x, pin.y - b.y);
      // Square off the line to the pin, 250 yards out: beyond the grid's edge.
      ShotAimPoint = Vector3{b.x - (pin.y - b.y) / d * 250.0f, b.y + (pin.x - b.x) / d * 250.0f, b.z};
    });
    rows = AfterShotMenuRows();
  }, kUntilDone);
  log << "menu " << rows << " rehit " << ReadOnProgramThread([] { return AfterShotChoiceAvailable(kChoiceRehit); }, false, 5000)
      << "\n";
  // Enter takes the default row.
  OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); }, kUntilDone);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  const TeeSeen after = SeeTee();
  log << "after rehit strokes " << Strokes() << " moved " << std::hypot(after.ball.x - before.ball.x, after.ball.y - before.ball.y)
      << " panel " << after.panel << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The ball laid on the fairway `yards` short of the pin, the lob wedge in hand and aimed at the pin; the panel's
// readout, then a swing whose power press comes `powerAt` ms after the start: the power and how far the ball went.
std::string WedgeAtPartPower(const std::string& demo, const std::string& registry, float yards, uint32_t powerAt) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  EXPECT_TRUE(TeeOffAsAda(program, [] { CurrentGame()->state.teeSet = 0; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  OnProgramThread([&] {
    OnTheVirtualClock();
    TGame* g = CurrentGame();
    Svc().scene->SeedRandom15(7);
    g->SetupWind();
    TPlayer* p = g->players->GetPlayer(0);
    const Vector3 pin = g->pinPosition, tee = p->ball.position;
    const float d = std::hypot(tee.x - pin.x, tee.y - pin.y);
    // The first place on the line from the pin back to the tee, `yards` or more from the pin, on the fairway.
    Vector3 at{};
    bool found = false;
    for (float back = yards; back < yards + 40.0f && !found; back += 1.0f) {
      at = Vector3{pin.x + (tee.x - pin.x) * back / d, pin.y + (tee.y - pin.y) * back / d, 0.0f};
      found = (GetTerrainSurface(at.x, at.y) >> 4) == 1;
    }
    if (!found) {
      log << "no fairway short of the pin\n";
      return;
    }
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    BallUpdateGround(&p->ball);
    p->KeepRecordBeforeShot();
    p->SetClub(19);
    ShotAimPoint = pin;
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
      h->FollowShot();
      UpdateTargeting(h, 0, 0, 0, 1);
    }
    UpdateShotInfoPanels(0);
    const float aimed = std::hypot(pin.x - at.x, pin.y - at.y);
    log << "aimed " << std::lround(aimed) << " panel " << (DistancePanel ? DistancePanel->secondLine : "") << " reach "
        << std::lround(clubs::GetClubMaxDistanceForCurrent(19, ActiveGolferRecord ? ActiveGolferRecord->levelPreset : 0))
        << "\n";
    wt::StartInputScript(ThreeClicks(powerAt, powerAt + 900), 1);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    const Vector3 rest = p->ball.position;
    log << "power " << std::lround(ShotMeter.finalPower * 100.0f) << " went "
        << std::lround(std::hypot(rest.x - at.x, rest.y - at.y)) << "\n";
  }, kUntilDone);
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The Pro swing's strokes after its press, from `from` ms: the mouse pulled back (down) and pushed through (up); the
// meter puts the pointer back in the screen's middle after each sample, which it takes about once a frame.
void AddMouseStrokes(std::vector<wt::ScriptedEvent>& script, uint32_t from) {
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (uint32_t t = from; t < from + 300; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
  for (uint32_t t = from + 300; t < from + 900; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - 120));
}

// Two Pro swings with every press and move through the window: the first from a pointer brought onto the meter's
// start button, the second from the pointer resting where the first swing put it back (no move before the press).
// Each plays its shot.
std::string ProSwingsThroughTheWindow(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  EXPECT_TRUE(TeeOffAsAda(program, [] { CurrentGame()->state.teeSet = 0; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  auto button = std::make_shared<POINT>();
  OnProgramThread([button] {
    OnTheVirtualClock();
    Svc().scene->SeedRandom15(7);
    CurrentGame()->SetupWind();
    CurrentGame()->players->GetPlayer(0)->wordK = 1;
    *button = POINT{PowerMeter->centreX, PowerMeter->centreY};
  }, kUntilDone);
  for (int swing = 1; swing <= 2; ++swing) {
    const uint32_t strokes = Strokes();
    OnProgramThread([button, swing] {
      std::vector<wt::ScriptedEvent> script;
      // The first swing's pointer comes onto the button; the second's lies there already.
      if (swing == 1) script.push_back(wt::ScriptPointer(0, button->x, button->y));
      script.push_back(wt::ScriptPointer(200, button->x, button->y, 1, true));
      script.push_back(wt::ScriptPointer(260, button->x, button->y, 1, false));
      AddMouseStrokes(script, 400);
      wt::StartInputScript(script, 1);
    }, kUntilDone);
    const bool played = WaitUntil([] { return ReadOnProgramThread([] { return AfterShotMenuShown(); }, false, 2000); }, 120000);
    OnProgramThread([] { wt::StopInputScript(); }, kUntilDone);
    log << "swing " << swing << " played " << played << "\n";
    if (!played) break;
    // Ok: the next shot.
    OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); }, kUntilDone);
    EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
    log << "strokes " << Strokes() - strokes << "\n";
  }
  // A third swing left with Escape in its backswing, the key tapped (down and up between two looks at it): no shot,
  // the golfer aims again, the meter idle. The forward stroke that follows would play the shot were the key missed.
  const uint32_t strokes = Strokes();
  OnProgramThread([button] {
    std::vector<wt::ScriptedEvent> script;
    script.push_back(wt::ScriptPointer(0, button->x, button->y));
    script.push_back(wt::ScriptPointer(200, button->x, button->y, 1, true));
    script.push_back(wt::ScriptPointer(260, button->x, button->y, 1, false));
    const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
    for (uint32_t t = 400; t < 700; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + 60));
    script.push_back(wt::ScriptKey(720, VK_ESCAPE, true));
    script.push_back(wt::ScriptKey(720, VK_ESCAPE, false));
    for (uint32_t t = 800; t < 1400; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - 120));
    wt::StartInputScript(script, 1);
  }, kUntilDone);
  const bool left = WaitUntil([] {
    return ReadOnProgramThread([] { return wt::PendingScriptedEvents() == 0 && (AfterShotMenuShown() || (AwaitingSwing() && PowerMeter->state == kMeterIdle)); },
                               false, 2000);
  }, 120000);
  OnProgramThread([] { wt::StopInputScript(); }, kUntilDone);
  log << "escape left " << left << " " << Phase() << " strokes " << Strokes() - strokes << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The drive into water: the ground 120 to 320 yards from the tee made a pond for the test. At the after-shot menu
// no figure stands at the ball (in the pond); the Drop (the menu's default) puts the ball, and the golfer over it,
// on dry ground.
std::string DriveIntoThePond(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  std::vector<std::string> arguments{"/NOINTRO"};
  if (hardware) arguments.push_back("/D3D");
  RunningProgram program(demo, registry, true, arguments);
  EXPECT_TRUE(TeeOffAsAda(program, [] { CurrentGame()->state.teeSet = 0; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  std::string rows;
  OnProgramThread([&rows] {
    const Vector3 tee = CurrentGame()->players->GetPlayer(0)->ball.position;
    const TerrainGrid& grid = CurrentTerrain();
    for (uint32_t j = 0; j < grid.depth; ++j)
      for (uint32_t i = 0; i < grid.width; ++i) {
        Vector3 c{};
        GridCellCentreToWorld(static_cast<int32_t>(i), static_cast<int32_t>(j), &c);
        const float d = std::hypot(c.x - tee.x, c.y - tee.y);
        uint8_t* cell = TerrainCell(static_cast<size_t>(j) * grid.width + i);
        if (d > 120.0f && d < 320.0f && (cell[2] >> 4) != 9) cell[2] = static_cast<uint8_t>(0x50 | (cell[2] & 0x0F));
      }
    ScriptedSwing(7);
    rows = AfterShotMenuRows();
  }, kUntilDone);
  const auto figure = [] {
    return ReadOnProgramThread(
        [] {
          InvalidateRoundView();
          PresentRoundFrame();
          const GolferEventHandler* golfer = InRound().golfer;
          const bool entry = golfer && golfer->GetCurrentEntry();
          const bool drawn = golfer && golfer->figureRect.right > golfer->figureRect.left;
          // The hole's own drawing of the golfer, which the 3D card shows.
          struct GolferPicture picture{};
          const bool posed = CurrentMainView && ActiveGolferPicture(*CurrentMainView, &picture);
          return std::string(entry ? "entry" : "no entry") + (drawn ? " drawn" : " not drawn") +
                 (posed ? " posed" : " not posed");
        },
        std::string("?"), 20000);
  };
  log << "menu " << rows << "\n";
  log << "at the menu " << figure() << "\n";
  OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); }, kUntilDone);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  log << "after the drop " << figure() << " strokes " << Strokes() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The main menu is up: a game of `mode` over the first `holes` holes with Ada and Tom in the first two slots (played
// by the computer when `computers`), which `setUp` may change; then Tee off.
bool TeeOffInMode(RunningProgram& program, int mode, int holes, bool computers, const std::function<void(TGame*)>& setUp = {}) {
  if (!program.Started(60000)) return false;
  if (!WaitUntil([] { return ReadOnProgramThread([] { return TeeOffButton != nullptr; }, false, 2000); }, 60000))
    return false;
  return ReadOnProgramThread(
      [mode, holes, computers, setUp] {
        const std::string course = CurrentGame()->courseName;
        if (Svc().game->CreateGame(mode) != 1 || !CurrentGame() || CurrentGame()->mode != mode) return false;
        TGame* g = CurrentGame();
        g->SetCurrentCourseByName(course.c_str());
        const char* names[] = {"Ada", "Tom"};
        for (int slot = 0; slot < 2; ++slot) {
          if (g->players->SetComputer(slot, computers) != kRecordOk) return false;
          TPlayer* p = g->players->GetPlayer(slot);
          p->flags |= kGolferTakesPart | (computers ? 0 : kGolferFlag5);
          std::snprintf(p->name, sizeof p->name, "%s", names[slot]);
        }
        g->state.firstHole = 0;
        g->state.holeCount = static_cast<uint16_t>(holes);
        g->state.teeSet = 0;
        if (setUp) setUp(g);
        ClickTeeOff();
        return true;
      },
      false, 20000);
}

// The log's lines from `from` on.
std::string LogFrom(const std::string& demo, size_t from) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  return from < log.size() ? log.substr(from) : std::string();
}

// A one-hole match of two computer golfers, played to its end from the seed given: each turn, what the log tells of
// the match's end, in order.
//
// Between turns the program draws on the one generator for the pictures it finds time to draw (the water, the
// cameras, the sounds), so a busy machine would hand the golfers other numbers. Each computer turn therefore starts
// the generator from the seed, the golfer and its strokes, the sounds' draws are a fixed answer, and the air is
// calm (the wind's heading comes from the hole's seed, drawn at the hole's start as the menu's pictures left the
// generator): the match is the same on any machine.
std::string AMatchDecidedOnItsLastHole(const std::string& demo, const std::string& registry, int seed) {
  std::ostringstream log;
  const size_t before = LogFrom(demo, 0).size();
  // The computer golfers' turns are paced by the clock's timers: it runs sixteen times as fast.
  wt::SetClockRate(16);
  // The menu left idle would start its demonstration round.
  RunningProgram program(demo, registry, true, {"/NOINTRO", "/NODEMO"});
  EXPECT_TRUE(program.Started(60000));
  auto turns = std::make_shared<std::string>();
  OnProgramThread(
      [seed, turns] {
        SoundEnv().random31 = [] { return 0x2345u; };
        ComputerTurnBegins = [seed](const TPlayer&) {
          const uint32_t slot = CurrentGame()->state.currentPlayer;
          const uint32_t strokes = static_cast<uint32_t>(GetCurrentHoleStrokes());
          uint32_t x = (static_cast<uint32_t>(seed) * 64u + slot * 16u + strokes) * 2654435761u;
          x ^= x >> 16;
          Svc().scene->SeedRandom15(x & 0xFFFFu);
        };
        ComputerTurnTaken = [turns](const ComputerTurnRecord& t) {
          char line[160];
          std::snprintf(line, sizeof line, "golfer %d stroke %u from %04x club %u rests at %.2f %.2f%s\n", t.slot,
                        t.strokes + 1, t.randomSeed, t.club, t.rest.x, t.rest.y, t.holed ? " holed" : "");
          *turns += line;
        };
      },
      kUntilDone);
  EXPECT_TRUE(TeeOffInMode(program, kModeMatchPlay, 1, true, [](TGame* g) {
    // A beginner against a professional decides the match.
    g->players->GetPlayer(0)->SetLevel(3);
    g->players->GetPlayer(1)->SetLevel(0);
    g->SetOptionField(0, 0);
  }));
  // The match's closing standing comes up after its last card.
  const bool standing = WaitUntil([] {
    return ReadOnProgramThread([] { return dynamic_cast<CMatchPlayDlg*>(CurrentScreen) != nullptr; }, false, 2000);
  }, 240000);
  log << ReadOnProgramThread([turns] { return *turns; }, std::string("turns not read\n"), 20000);
  log << "standing " << standing << "\n";
  const std::string lines = LogFrom(demo, before);
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    const std::string line = lines.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.find("has won the match!") != std::string::npos) log << "won\n";
    if (line.find("Round message: Match halved") != std::string::npos) log << "halved\n";
    if (line.find("Score card page shown") != std::string::npos) log << "card page\n";
    if (end == std::string::npos) break;
    at = end + 1;
  }
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A click through the program's queue, as the window hands it on.
void PostClick(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
}

// The centre of the settings bar's button `id` (its toggle: kSettingsToggle); false when the bar has none.
bool SettingsBarPoint(int id, int32_t* x, int32_t* y) {
  return ReadOnProgramThread(
      [id, x, y] {
        TSettingsUI* bar = SettingsBar();
        const MA_EventHandler* b = !bar ? nullptr : id == kSettingsToggle ? static_cast<MA_EventHandler*>(bar->toggle)
                                                                          : bar->Button(id);
        if (!b) return false;
        *x = (b->left + b->right) / 2, *y = (b->top + b->bottom) / 2;
        return true;
      },
      false, 5000);
}

// Each of the two golfers, at its turn on the first hole, concedes it from the settings bar and answers its question
// with Ok: the hole is halved, told so, and its skin rides on to the next hole.
std::string BothConcedeTheFirstSkin(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const size_t before = LogFrom(demo, 0).size();
  // The round's notices close by themselves after their time: it runs sixteen times as fast.
  wt::SetClockRate(16);
  RunningProgram program(demo, registry, true, {"/NOINTRO", "/NODEMO"});
  EXPECT_TRUE(TeeOffInMode(program, kModeSkins, 2, false));
  for (int golfer = 0; golfer < 2; ++golfer) {
    EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000)) << golfer;
    int32_t x = 0, y = 0;
    EXPECT_TRUE(SettingsBarPoint(kSettingsToggle, &x, &y));
    PostClick(x, y);
    EXPECT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return SettingsBar() && SettingsBar()->Open(); }, false, 2000); }));
    EXPECT_TRUE(SettingsBarPoint(kSettingsConcede, &x, &y));
    PostClick(x, y);
    EXPECT_TRUE(WaitUntil([] {
      return ReadOnProgramThread([] { return CurrentGame()->dialogRunning ? LastMessageText() : std::string(); },
                                 std::string(), 2000) == "Are you sure you want to concede?";
    }));
    // Alt and the Ok button's letter, as a person answers it.
    keybd_event(VK_MENU, 0x38, 0, 0);
    keybd_event('O', 0x18, 0, 0);
    keybd_event('O', 0x18, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
    if (golfer == 0)
      EXPECT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return CurrentGame()->state.currentPlayer == 1; }, false, 2000); }));
  }
  // The hole over: the skins standing comes up.
  const bool standing = WaitUntil([] {
    return ReadOnProgramThread([] { return dynamic_cast<CSkinsDlg*>(CurrentScreen) != nullptr; }, false, 2000);
  }, 120000);
  log << "standing " << standing << "\n";
  OnProgramThread([&log] {
    const auto* g = dynamic_cast<TSkinsGame*>(CurrentGame());
    if (!g) return;
    log << "holes played " << g->holesPlayed << " first hole " << (g->holeWinner[0] == TSkinsGame::kCarried ? "carried" : "not carried")
        << " at stake " << g->skinsAtStake << "\n";
  }, 5000);
  log << "told halved " << (LogFrom(demo, before).find("Round message: This hole is halved.") != std::string::npos) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The registry of a start on the 3D card (the render module) or in software.
std::string BackEndRegistry(const std::string& demo, const char* name, bool hardware) {
  const std::string registry = demo + "/" + name + ".registry.txt";
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:" << (hardware ? 1 : 0) << "\n";
  return registry;
}

// A frame kept as a PPM picture to be looked at.
void KeepFramePpm(const wt::HostFrameData& f, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (uint32_t c : f.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// How many pixels of the rectangle differ between two frames the person saw (all when either is missing).
long long FramePixelsDiffering(const wt::HostFrameData& a, const wt::HostFrameData& b, const MARect& r) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return -1;
  long long n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, a.height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, a.width); ++x)
      n += a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * a.width + x];
  return n;
}

// The swing calibration panel opened over the round, the pin's waving cloth behind its text: the frames shown over
// two seconds while it is up keep its text column as it was drawn. Then the camera moved in the camera position
// dialog, by the keys, and Ok: the arc's landing marker stands where the view now shows its landing point.
std::string PanelAndCameraOverTheRound(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  std::vector<std::string> arguments{"/NOINTRO"};
  if (hardware) arguments.push_back("/D3D");
  RunningProgram program(demo, registry, true, arguments);
  EXPECT_TRUE(TeeOffAsAda(program, [] { CurrentGame()->state.teeSet = 0; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  auto text = std::make_shared<MARect>();
  OnProgramThread([text] {
    OnTheVirtualClock();
    CurrentGame()->players->GetPlayer(0)->wordK = 1;
    Svc().frontEnd->ShowRoundDialog(kDialogCalibration);
    // Around the pin's top, where the cloth waves, within the panel.
    const CAnalogCalibrationDialog* panel = CalibrationPanel;
    const ScreenPixel pin = MainView.pinScreenPoint;
    if (panel && pin.x != -2048)
      *text = MARect{std::max(pin.x - 30, panel->left), std::max(pin.y - 30, panel->top), std::min(pin.x + 30, panel->right),
                     std::min(pin.y + 20, panel->bottom)};
  }, kUntilDone);
  log << "cloth under the panel " << (text->right > text->left && text->bottom > text->top) << "\n";
  Pass(300);
  // The panel drawn over a picture of the round as the round draws it.
  OnProgramThread([] {
    InvalidateRoundView();
    PresentRoundFrame();
  }, kUntilDone);
  wt::HostFrameData first, later;
  EXPECT_TRUE(wt::HostFrame(&first));
  if (const char* dir = getenv("PLAY_FRAMES")) KeepFramePpm(first, std::string(dir) + "/panel_first.ppm");
  long long most = 0;
  for (int i = 0; i < 10; ++i) {
    Pass(200);
    if (wt::HostFrame(&later)) most = std::max(most, FramePixelsDiffering(first, later, *text));
  }
  if (const char* dir = getenv("PLAY_FRAMES")) KeepFramePpm(later, std::string(dir) + "/panel_later.ppm");
  log << "panel text changed " << most << "\n";
  OnProgramThread([] {
    if (CalibrationPanel) CalibrationPanel->Cancel();
  }, kUntilDone);
  // The camera position dialog from the settings bar; three steps to the left; Ok.
  int32_t x = 0, y = 0;
  EXPECT_TRUE(SettingsBarPoint(kSettingsToggle, &x, &y));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return SettingsBar() && SettingsBar()->Open(); }, false, 2000); }));
  EXPECT_TRUE(SettingsBarPoint(kSettingsChangeView, &x, &y));
  PostClick(x, y);
  EXPECT_TRUE(WaitUntil([] {
    return ReadOnProgramThread([] { return dynamic_cast<CCameraPositionDlg*>(CurrentScreen) != nullptr; }, false, 2000);
  }));
  const auto clickButton = [](int which) {
    MARect r{};
    const bool found = ReadOnProgramThread(
        [which, &r] {
          auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen);
          TGenericControlADV* b = d ? d->buttons[which] : nullptr;
          if (b) r = MARect{b->left, b->top, b->right, b->bottom};
          return b != nullptr;
        },
        false, 5000);
    if (found) PostClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    OnProgramThread([] {}, 5000);
    return found;
  };
  // Each click's step taken before the next click.
  for (int step = 1; step <= 3; ++step) {
    EXPECT_TRUE(clickButton(CCameraPositionDlg::kLeft));
    EXPECT_TRUE(WaitUntil([step] {
      return ReadOnProgramThread(
          [step] {
            auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen);
            return d && d->view.sideOffset < -0.5f * static_cast<float>(step) + 0.1f;
          },
          false, 2000);
    })) << "the camera did not move in the dialog";
  }
  EXPECT_TRUE(clickButton(CCameraPositionDlg::kOk));
  EXPECT_TRUE(WaitUntil([] { return ReadOnProgramThread([] { return CurrentScreen == nullptr; }, false, 2000) && AskAwaitingSwing(); }));
  OnProgramThread([&log] {
    const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
    ScreenPointF at;
    MainView.ProjectToScreenFloat(m.point, &at);
    log << "camera side " << std::lround(MainView.sideOffset * 10.0f) << " marker off by "
        << std::lround(std::hypot(at.x - static_cast<float>(m.x), at.y - static_cast<float>(m.y))) << "\n";
  }, kUntilDone);
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

class ProgramPlayTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDemo(1); }
  void MakeDemo(int holes) {
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationIn("roundui_play", holes, demo_, error)) << error;
  }
  void TearDown() override { fs::remove_all(demo_); }
  // Runs a scenario in a child process (each start finds only what the one before left on disk); its log, printed.
  std::string InChild(const std::string& name, const std::function<std::string(const std::string&, const std::string&)>& play) {
    const std::string out = demo_ + "/" + name + ".log";
    RunInChildProcess([&] { std::ofstream(out) << play(demo_, demo_ + "/" + name + ".registry.txt"); }, 600000);
    std::ifstream in(out);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    std::printf("%s", log.c_str());
    return log;
  }
  std::string demo_;
};

// A demo installation of two holes.
class TwoHolePlayTest : public ProgramPlayTest {
 protected:
  void SetUp() override { MakeDemo(2); }
};

TEST_F(ProgramPlayTest, AKeyOrButtonHeldThroughEveryPhaseStartsNoSwingAndPlaysNoStroke) {
  const std::string log = InChild("held", HeldThroughEveryPhase);
  EXPECT_NE(log.find("after the drive menu strokes 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("menu held 4 s menu strokes 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("menu held 13 s aiming strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("aim held 6 s aiming strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("back, held 4 s aiming strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("list, held aiming strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("let go aiming strokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("pressed menu\n"), std::string::npos) << log;
}

TEST_F(ProgramPlayTest, ARehitOutOfBoundsPlaysAgainFromTheGolfersOwnTee) {
  const std::string log = InChild("rehit", RehitFromTheTee);
  int teeSet = -1, card = 0, straight = 0;
  char panel[64] = {};
  ASSERT_EQ(std::sscanf(log.c_str(), "tee set %d card %d straight %d panel %63[^\n]", &teeSet, &card, &straight, panel), 4)
      << log;
  EXPECT_EQ(teeSet, 1) << "the white tee of the golfer's settings";
  EXPECT_EQ(std::string(panel).rfind("To pin: " + std::to_string(card) + "y / Target: ", 0), 0u) << panel;
  // The tee lies no farther from the pin than the card's yards along the line of play (a yard or two beside it).
  EXPECT_LE(straight, card + 3) << log;
  EXPECT_NE(log.find("rehit 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("*Rehit"), std::string::npos) << "Rehit is the default row: " << log;
  EXPECT_NE(log.find("after rehit strokes 2 moved 0 "), std::string::npos) << log;
}

TEST_F(ProgramPlayTest, AWedgeAtPartPowerCarriesItsShareOfTheClubsReachAndTheTargetReadsTheAim) {
  // The power press about 40 % and 65 % of the way up the meter.
  for (const uint32_t powerAt : {980u, 1150u}) {
    const std::string log = InChild("wedge" + std::to_string(powerAt), [powerAt](const std::string& d, const std::string& r) {
      return WedgeAtPartPower(d, r, 30.0f, powerAt);
    });
    int aimed = 0, target = 0, reach = 0, power = 0, went = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "aimed %d panel Target: %dy reach %d\npower %d went %d", &aimed, &target, &reach,
                          &power, &went),
              5)
        << log;
    // The readout is the aim's distance.
    EXPECT_NEAR(target, aimed, 1) << log;
    ASSERT_GT(power, 20) << log;
    // Half power flies half as far (its roll is small beside its carry on the fairway).
    const double wanted = power * reach / 100.0;
    EXPECT_NEAR(went, wanted, std::max(0.2 * wanted, 3.0)) << log;
  }
}

TEST_F(ProgramPlayTest, AProSwingStartsWithAPressOnTheMetersButtonWhereverThePointerCameFromAndEscapeLeavesIt) {
  const std::string log = InChild("pro", ProSwingsThroughTheWindow);
  EXPECT_NE(log.find("swing 1 played 1\nstrokes 1\nswing 2 played 1\nstrokes 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("escape left 1 aiming strokes 0\n"), std::string::npos) << log;
}

TEST_F(ProgramPlayTest, NoFigureStandsAtABallInWaterUntilTheDropPutsItOnDryGround) {
  // In software the interface draws the golfer over the view; on the 3D card the hole's drawing poses him too.
  for (const bool hardware : {false, true}) {
    const std::string name = hardware ? "pond_d3d" : "pond_sw";
    const std::string log = InChild(name, [hardware, this, name](const std::string& d, const std::string&) {
      return DriveIntoThePond(d, BackEndRegistry(demo_, name.c_str(), hardware), hardware);
    });
    SCOPED_TRACE(name);
    EXPECT_NE(log.find("*Drop"), std::string::npos) << "Drop is the default row: " << log;
    EXPECT_NE(log.find("at the menu no entry not drawn not posed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("after the drop entry drawn posed strokes 2\n"), std::string::npos) << log;
  }
}

TEST_F(ProgramPlayTest, AMatchDecidedOnItsLastHoleToldItsWinnerBeforeItsLastCardWaitedForAKey) {
  // The match from this seed is the same on any machine: one golfer wins it on its one hole.
  const std::string log = InChild("match", [](const std::string& demo, const std::string& registry) {
    return AMatchDecidedOnItsLastHole(demo, registry, 1);
  });
  EXPECT_EQ(log.find("halved\n"), std::string::npos) << log;
  // The card of the deciding hole waits for nobody: the winner is told, then the last card waits for its key, then
  // the closing standing.
  EXPECT_NE(log.find("standing 1\nwon\ncard page\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("card page\ncard page"), std::string::npos) << log;
}

TEST_F(TwoHolePlayTest, AHoleBothGolfersConcedeInSkinsIsHalvedAndItsSkinRidesOn) {
  const std::string log = InChild("skins", BothConcedeTheFirstSkin);
  EXPECT_NE(log.find("standing 1\nholes played 1 first hole carried at stake 2\ntold halved 1\n"), std::string::npos)
      << log;
}

TEST_F(ProgramPlayTest, TheCalibrationPanelKeepsTheClothOffItsTextAndACameraMovedInItsDialogTakesTheArcAlong) {
  for (const bool hardware : {true, false}) {
    const std::string name = hardware ? "panel_d3d" : "panel_sw";
    const std::string log = InChild(name, [hardware, this, name](const std::string& d, const std::string&) {
      return PanelAndCameraOverTheRound(d, BackEndRegistry(demo_, name.c_str(), hardware), hardware);
    });
    EXPECT_NE(log.find("cloth under the panel 1\npanel text changed 0\n"), std::string::npos) << log;
    long long side = 0, off = -1;
    const size_t at = log.find("camera side ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "camera side %lld marker off by %lld", &side, &off), 2) << log;
    EXPECT_LE(off, 2) << log;
  }
}

}  // namespace
