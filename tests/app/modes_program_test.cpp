// The real program (the providers teebox installs, ProgramMain on a thread of its own, headless) on the demo
// installation cut to two holes: computer golfers play a match and a skins game from the main menu's Tee off. After
// the first hole the round waits for the status dialog; closed with Escape, the second hole is played, the closing
// standing shows once the game is decided, and its close takes the program back to the main menu. A tournament
// whose golfers all miss the cut, and one of computer golfers only, are played to their ends by the field, and the
// final results close the round.
// MODES_SHOW_HOST=1 leaves the host to the environment (a window under a display) and MODES_SHOW_DIALOG_MS keeps
// the first status dialog (a tournament: its final results) up that long, to be looked at.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "demo.h"
#include "support/loadlimit.h"
#include "support/demo_installation.h"
#include "frontend/frontend.h"
#include "frontend/rangemenu.h"
#include "frontend/tourneydlg.h"
#include "golf/game.h"
#include "golf/golferfile.h"
#include "golf/modes.h"
#include "roundui/leaderboard.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/shotbuttons.h"
#include "roundui/targeting.h"
#include "roundui/statusdlg.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "sound/soundobject.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/ballcart.h"
#include "scene/shotanim.h"
#include "scene/cammount.h"
#include "scene/camkinds.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "course/terrain.h"
#include "golf/player.h"
#include "roundui/replay.h"
#include "support/childprocess.h"
#include "support/golden.h"
#include "support/programthread.h"
#include "support/scenewatch.h"
#include "support/runningprogram.h"
#include "winapi/testing.h"
#include "windows.h"
#include "mmsystem.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// A routine run on the program's thread (a modal dialog's loop runs it too); a page that takes no timers keeps it
// waiting, and the question is then left unanswered. A loaded machine may take seconds to come round to it: a poll
// that looks again asks with kPollSeconds, a step that must happen waits the usual limit.
constexpr int kPollSeconds = 2;
bool OnProgram(std::function<void()> routine, int seconds = 30) { return OnProgramThread(std::move(routine), seconds * 1000); }

void Press(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// What the program shows, asked on its own thread; `answered` false while a page that takes no timers is up.
struct Seen {
  bool answered = false;
  bool menu = false;
  bool practice = false;  // a practice hole is under way
  int dialog = -1;  // 0 match play, 1 skins, 2 tournament standings, -1 none
  int stage = -1;   // the standings' page kind
  int hole = -1, round = -1;
  int strokesOnSecond = 0;
  int strokesNow = 0, turn = -1;  // strokes on the hole under way (both golfers), whose turn it is
  uint32_t gameOver = 0, simulateToEnd = 0;
  int roundsShown = 0, fieldHolesDone = -1, ownOut = 0;
  std::string places[2];  // the first two rows' positions
  MARect dialogRect{};
};
Seen Look() {
  auto s = std::make_shared<Seen>();
  const bool answered = OnProgram(
      [s] {
    s->answered = true;
    s->menu = TeeOffButton != nullptr;
    if (dynamic_cast<CMatchPlayDlg*>(CurrentScreen)) s->dialog = 0;
    else if (dynamic_cast<CSkinsDlg*>(CurrentScreen)) s->dialog = 1;
    else if (auto* d = dynamic_cast<CTourneyDlg*>(CurrentScreen)) s->dialog = 2, s->stage = d->stage;
    if (auto* d = dynamic_cast<CDialogADV*>(CurrentScreen))
      s->dialogRect = MARect{d->x, d->y, d->x + d->width, d->y + d->height};
    TGame* g = CurrentGame();
    if (!g || !g->players) return;
    s->practice = g->mode == kModePractice && g->roundRunning;
    s->hole = g->state.hole;
    s->round = g->state.round;
    s->gameOver = g->gameOver;
    for (int slot = 0; slot < 2; ++slot) {
      uint32_t strokes = 0;
      if (TPlayer* p = g->players->GetPlayer(slot)) p->GetHoleScore(0, 1, &strokes, nullptr);
      s->strokesOnSecond += static_cast<int>(strokes & ~kScoreMarker);
      strokes = 0;
      if (TPlayer* p = g->players->GetPlayer(slot)) p->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
      s->strokesNow += static_cast<int>(strokes & ~kScoreMarker);
    }
    s->turn = g->state.currentPlayer;
    if (auto* t = dynamic_cast<TTournamentGame*>(g)) {
      s->simulateToEnd = t->simulateToEnd;
      s->roundsShown = t->RoundsShown();
      for (const auto& e : t->standings)
        if (e.entrant < TTournamentGame::kFieldComputers && !t->MissedCut(e.entrant))
          s->fieldHolesDone = s->fieldHolesDone < 0 ? t->holesDoneFor(e.entrant)
                                                    : std::min(s->fieldHolesDone, t->holesDoneFor(e.entrant));
      for (int slot = 0; slot < 2; ++slot) s->ownOut += t->MissedCut(TTournamentGame::kFieldComputers + slot) ? 1 : 0;
      for (size_t i = 0; i < 2; ++i)
        if (LeaderRow row; LeaderRowAt(*t, i, &row)) s->places[i] = row.position;
    }
      },
      kPollSeconds);
  s->answered = answered && s->answered;
  return *s;
}

// Waits (about `limitMs` of real time at most) for what the program shows to pass `condition`; the round's card
// page, which waits for a key at the end of each hole, is closed on the way.
bool WaitFor(const std::function<bool(const Seen&)>& condition, int limitMs, Seen* last = nullptr) {
  int cards = ScoreCardPagesShown();
  for (int waited = 0; waited < limitMs; waited += 50) {
    const Seen s = Look();
    if (last) *last = s;
    if (s.answered && condition(s)) return true;
    if (ScoreCardPagesShown() != cards || !s.answered) {
      cards = ScoreCardPagesShown();
      Press(VK_RETURN, 0x1C);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// What moves while a round is played by the computer: a stroke, a turn, a hole, a page, the field's holes.
bool Progressed(const Seen& a, const Seen& b) {
  return a.menu != b.menu || a.practice != b.practice || a.dialog != b.dialog || a.stage != b.stage ||
         a.hole != b.hole || a.round != b.round || a.strokesNow != b.strokesNow || a.turn != b.turn ||
         a.gameOver != b.gameOver || a.roundsShown != b.roundsShown || a.fieldHolesDone != b.fieldHolesDone;
}

// A stroke's play, on a machine loaded to twice its cores, takes well under this much real time: waiting longer
// with nothing moving on is a hang.
constexpr int kStallLimitMs = 240000;
// Far more steps than two holes of four rounds and their pages take: more is play that never ends.
constexpr int kProgressLimit = 1000;

// Waits while the computer plays for what the program shows to pass `condition`. How fast the machine is does not
// decide the outcome: the wait gives up only after kStallLimitMs with nothing moving on, or after kProgressLimit
// steps of play without the condition. The round's card pages are closed on the way, as by WaitFor.
std::string Describe(const Seen& s);
bool WaitForPlay(const std::function<bool(const Seen&)>& condition, Seen* last = nullptr) {
  int cards = ScoreCardPagesShown();
  Seen before;
  bool seenOnce = false;
  int steps = 0;
  for (int still = 0; still < kStallLimitMs; still += 50) {
    const Seen s = Look();
    if (last) *last = s;
    if (s.answered && condition(s)) return true;
    if (s.answered && (!seenOnce || Progressed(s, before))) {
      if (seenOnce && ++steps >= kProgressLimit) {
        ADD_FAILURE() << kProgressLimit << " steps of play without the awaited page; the last from " << Describe(before)
                      << " to " << Describe(s);
        return false;
      }
      seenOnce = true;
      before = s;
      still = 0;
    }
    if (ScoreCardPagesShown() != cards || !s.answered) {
      cards = ScoreCardPagesShown();
      Press(VK_RETURN, 0x1C);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("nothing moved on for %d ms\n", kStallLimitMs);
  std::fflush(stdout);
  return false;
}

std::string Describe(const Seen& s) {
  char text[160];
  std::snprintf(text, sizeof text, "answered %d menu %d dialog %d stage %d round %d hole %d over %u card pages %d",
                s.answered, s.menu, s.dialog, s.stage, s.round, s.hole, s.gameOver, ScoreCardPagesShown());
  return text;
}

// The main menu is up: the first two slots' golfers, both played by the computer, take part in a game of `mode` on
// the course of the menu's game (as the Game Modes screen makes it), which `setUp` may change; then Tee off.
bool TeeOff(int mode, const std::function<void(TGame*)>& setUp) {
  if (!WaitFor([](const Seen& s) { return s.menu; }, 30000)) return false;
  auto ok = std::make_shared<bool>(false);
  OnProgram(
      [ok, mode, setUp] {
        const std::string course = CurrentGame()->courseName;
        if (Svc().game->CreateGame(mode) != 1 || !CurrentGame() || CurrentGame()->mode != mode) return;
        TGame* g = CurrentGame();
        g->SetCurrentCourseByName(course.c_str());
        const char* names[] = {"Ada", "Tom"};
        for (int slot = 0; slot < 2; ++slot) {
          if (g->players->SetComputer(slot, true) != kRecordOk) return;
          TPlayer* p = g->players->GetPlayer(slot);
          p->flags |= kGolferTakesPart;
          std::snprintf(p->name, sizeof p->name, "%s", names[slot]);
          // A round before left its strokes on the card; the new round starts on a clean one.
          p->AddHoleScore(0, 1, 7, 2);
        }
        g->state.firstHole = 0;
        g->state.holeCount = 2;
        if (setUp) setUp(g);
        ClickTeeOff();
        *ok = true;
      },
      20);
  return *ok;
}

// The dialog's part of the frame the person sees.
d3dtest::Picture DialogOnScreen(const MARect& r) {
  d3dtest::Picture p;
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame)) return p;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x)
      p.rgb.push_back(x >= 0 && y >= 0 && x < frame.width && y < frame.height
                          ? frame.pixels[static_cast<size_t>(y) * frame.width + x]
                          : 0);
  return p;
}

constexpr int kHoleLimitMs = 240000;

// The range menu, once it is up: its driving range chosen.
bool ChooseTheDrivingRange() {
  auto chosen = std::make_shared<bool>(false);
  for (int waited = 0; waited < 30000 && !*chosen; waited += 100) {
    OnProgram(
        [chosen] {
          if (!DrivingRangeScreen || CurrentScreen != DrivingRangeScreen) return;
          TDrivingRangeADV::OnFacility(DrivingRangeScreen->facilities[0]);
          *chosen = true;
        },
        kPollSeconds);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return *chosen;
}

// Polls (a shot's play-back holds the program's routines back) until the condition holds or `limitMs` of real time
// have passed.
bool WaitInRealTime(const std::function<bool()>& condition, int limitMs) {
  for (LoadLimit limit(limitMs); !limit.Expired();) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Puts the watcher in front of the program's scene once (a routine left waiting may still run later).
bool WatchScene(const std::shared_ptr<std::unique_ptr<WatchedScene>>& watcher, const std::function<void()>& afterPass,
                const std::function<void()>& beforeShot = {}) {
  return OnProgram(
      [watcher, afterPass, beforeShot] {
        if (*watcher) return;
        *watcher = std::make_unique<WatchedScene>(Svc().scene, afterPass, beforeShot);
        (*watcher)->Install();
      },
      kPollSeconds);
}

// Watches the program's scene (`afterPass`, `beforeShot` keep what they see in `seen`) until `done` holds of a copy
// of it taken on the program's thread, or `limitMs` of real time have passed; then takes the watcher away. The last
// copy; null when the watcher could not be put in front of the scene.
template <typename T>
std::shared_ptr<T> WatchUntil(const std::shared_ptr<T>& seen, const std::function<void()>& afterPass,
                              const std::function<void()>& beforeShot, const std::function<bool(const T&)>& done,
                              int limitMs) {
  auto watcher = std::make_shared<std::unique_ptr<WatchedScene>>();
  if (!WaitInRealTime([&] { return WatchScene(watcher, afterPass, beforeShot); }, 60000)) return nullptr;
  auto copy = std::make_shared<T>();
  WaitInRealTime(
      [&] {
        OnProgram([seen, copy] { *copy = *seen; }, kPollSeconds);
        return done(*copy);
      },
      limitMs);
  OnProgram([watcher] { (*watcher)->Remove(); });
  return copy;
}

void HoldForALook() {
  if (const char* ms = getenv("MODES_SHOW_DIALOG_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(atoi(ms)));
}

// Closes each tournament standings dialog as it comes until the final results are up (or the menus are back);
// `atOpening` runs on the program's thread while the opening standings show. The page kinds seen, in order; `s` is
// what the program showed with the last of them.
std::vector<int> StandingsToTheFinalResults(Seen* s, const std::function<void()>& atOpening) {
  std::vector<int> stages;
  for (int shown = 0; shown < 6; ++shown) {
    if (!WaitForPlay([](const Seen& s) { return s.dialog == 2 || s.menu || s.practice; }, s)) {
      ADD_FAILURE() << "no standings: " << Describe(*s);
      break;
    }
    if (s->menu || s->practice) break;
    stages.push_back(s->stage);
    if (shown == 0 && atOpening) {
      EXPECT_TRUE(OnProgram(atOpening));
    }
    if (s->stage == 2) break;
    Press(VK_ESCAPE, 1);
    if (!WaitFor([](const Seen& s) { return s.dialog != 2; }, 30000, s)) {
      ADD_FAILURE() << "the standings did not close: " << Describe(*s);
      break;
    }
  }
  return stages;
}

// The closing standing up is closed with Escape, which ends the round: the main menu follows, with the game just
// played as Today's Game, and the program closes cleanly. Escape is pressed once: pressed again on the main menu it
// would ask whether to quit.
void CloseToTheMainMenu(RunningProgram& program) {
  Seen s;
  Press(VK_ESCAPE, 1);
  const bool menu = WaitForPlay([](const Seen& s) { return s.menu && !s.practice && s.dialog < 0; }, &s);
  EXPECT_TRUE(menu) << "the round was not followed by the main menu: " << Describe(s);
  EXPECT_EQ(program.Close(), 0);
}

// The installation's log from byte `from` on.
std::string LogSince(const std::string& demo, size_t from) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  return log.size() > from ? log.substr(from) : std::string();
}

// Two holes of a match or a skins game: the status dialog of `kind` (0 match, 1 skins) after the first.
void PlayTwoHoles(const std::string& demo, const std::string& registry, int mode, int kind) {
  // The installation's log holds the tests' before this one.
  const auto logSince = [&demo](size_t from) { return LogSince(demo, from); };
  const size_t before = logSince(0).size();
  RunningProgram program(demo, registry, getenv("MODES_SHOW_HOST") == nullptr);
  ASSERT_TRUE(program.Started(30000));
  ASSERT_TRUE(TeeOff(mode, nullptr));
  if (kind == 0) {
    // Tom gives the first hole up as it begins (the in-round Concede), so the standing after it is known: Ada 1-up.
    ASSERT_TRUE(WaitFor([](const Seen& s) { return s.hole == 0 && !s.menu; }, 60000));
    // The menu goes before the hole is loaded; on a busy machine the load holds the routine back for seconds, and it
    // runs as soon as the hole is in.
    ASSERT_TRUE(OnProgram(
        [] {
          if (auto* m = dynamic_cast<TMatchPlayGame*>(CurrentGame())) m->ConcedeHole(1);
        },
        60));
  }
  Seen s;
  ASSERT_TRUE(WaitForPlay([kind](const Seen& s) { return s.dialog == kind; }, &s))
      << "no status dialog after the first hole: " << Describe(s);
  EXPECT_EQ(s.hole, 0);
  EXPECT_EQ(s.strokesOnSecond, 0) << "the card holds strokes of a round before";
  EXPECT_EQ(s.gameOver, 0u);
  HoldForALook();
  // Nothing moves on while it is up.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  s = Look();
  EXPECT_EQ(s.dialog, kind);
  EXPECT_EQ(s.hole, 0);
  if (kind == 0) {
    // The pointer is moved off the dialog; the standing as the person sees it.
    wt::HostMouse(2, 2, 0, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    d3dtest::ExpectGolden(DialogOnScreen(s.dialogRect), "program_status_match", 0, "roundui");
  }
  Press(VK_ESCAPE, 1);
  // The second hole: its strokes are played.
  ASSERT_TRUE(WaitForPlay([](const Seen& s) { return s.strokesOnSecond > 0; }, &s))
      << "the second hole was not played: " << Describe(s);
  EXPECT_EQ(s.hole, 1);
  // The closing standing, once the game is over; its close ends the round. Skins still carried after the last hole
  // are played off first, a standing after each tied playoff hole.
  int playoffHoles = 0;
  for (;; ++playoffHoles) {
    ASSERT_TRUE(WaitForPlay([kind](const Seen& s) { return s.dialog == kind; }, &s))
        << "no closing standing: " << Describe(s);
    if (s.gameOver) break;
    ASSERT_EQ(kind, 1) << "only skins play off";
    ASSERT_LT(playoffHoles, 8) << "a playoff runs out of card rows";
    std::printf("playoff hole %d\n", playoffHoles + 1);
    std::fflush(stdout);
    Press(VK_ESCAPE, 1);
    ASSERT_TRUE(WaitFor([kind](const Seen& s) { return s.dialog != kind; }, 60000, &s));
  }
  // The shot that settled the second hole told its result as a banner: the point or a push, the skin or its carry.
  const std::string log = logSince(before);
  const std::vector<std::string> results = kind == 0 ? std::vector<std::string>{"wins the point", "Push"}
                                                     : std::vector<std::string>{"wins", "Skin Carry-Over"};
  const size_t told = log.find("Hole result: ");
  ASSERT_NE(told, std::string::npos) << "no hole result was shown";
  const std::string line = log.substr(told, log.find('\n', told) - told);
  EXPECT_TRUE(line.find(results[0]) != std::string::npos || line.find(results[1]) != std::string::npos) << line;
  CloseToTheMainMenu(program);
}

// A match of two people alike (Tom a copy of Ada under his own name) whose swings are scripted alike: the same
// presses on the virtual clock, and the game's generator seeded alike for each golfer's n-th stroke of the hole (the
// announcer's and idle sounds' draws come from a fixed answer). They play the first hole stroke for stroke; the
// program finds it halved and tells "This hole is halved." (a round message) before the standing comes up.
void AHalvedHoleIsTold(const std::string& demo, const std::string& registry) {
  // The installation's log holds the tests' before this one.
  const size_t before = LogSince(demo, 0).size();
  RunningProgram program(demo, registry, getenv("MODES_SHOW_HOST") == nullptr);
  ASSERT_TRUE(program.Started(30000));
  ASSERT_TRUE(OnProgram([] { SoundEnv().random31 = [] { return 0x2345u; }; }));
  ASSERT_TRUE(TeeOff(kModeMatchPlay, [](TGame* g) {
    TPlayer* ada = g->players->GetPlayer(0);
    playerInfo_s record;
    record.CopyFrom(*ada);
    std::snprintf(record.name, sizeof record.name, "%s", "Tom");
    for (int slot = 0; slot < 2; ++slot) {
      ASSERT_EQ(g->players->SetComputer(slot, false), kRecordOk);
      TPlayer* p = g->players->GetPlayer(slot);
      if (slot == 1) ASSERT_EQ(p->SetGolfer(static_cast<int>(record.model), record), kRecordOk);
      p->flags |= kGolferTakesPart | kGolferFlag5;
    }
  }));
  // Each turn: the person's swing, then Ok on the after-shot menu; until the standing is up.
  Seen s;
  int swings = 0;
  std::vector<std::string> strokes;
  for (; swings < 40; ++swings) {
    bool standing = false;
    const bool ready = WaitInRealTime(
        [&] {
          s = Look();
          standing = s.answered && s.dialog == 0;
          return standing || AskAwaitingSwing();
        },
        240000);
    ASSERT_TRUE(ready) << "no swing awaited and no standing after " << swings << " swings: " << Describe(s);
    if (standing) break;
    auto stroke = std::make_shared<std::string>();
    ASSERT_TRUE(OnProgram(
        [stroke] {
          TGame* g = CurrentGame();
          TPlayer* p = g->players->GetPlayer(g->state.currentPlayer);
          uint32_t taken = 0;
          p->GetHoleScore(g->state.round, g->state.hole, &taken, nullptr);
          taken &= ~kScoreMarker;
          // The golfer's n-th stroke starts from the n-th seed.
          ScriptedSwing(7 + taken);
          char text[96];
          std::snprintf(text, sizeof text, "%s stroke %u rests at %.3f %.3f", p->name, taken + 1, p->ball.position.x,
                        p->ball.position.y);
          *stroke = text;
          Svc().round->InRoundOnKeyPress(VK_RETURN);
        },
        120));
    strokes.push_back(*stroke);
    std::printf("%s\n", stroke->c_str());
    std::fflush(stdout);
  }
  ASSERT_EQ(s.dialog, 0) << "no standing after " << swings << " swings";
  EXPECT_EQ(s.hole, 0);
  // Stroke for stroke: each of Tom's rests where Ada's of the same number did.
  for (const std::string& line : strokes)
    if (line.rfind("Ada", 0) == 0) {
      const std::string toms = "Tom" + line.substr(3);
      EXPECT_NE(std::find(strokes.begin(), strokes.end(), toms), strokes.end()) << line;
    }
  EXPECT_EQ(swings % 2, 0) << "both golfers took as many strokes";
  const std::string log = LogSince(demo, before);
  EXPECT_NE(log.find("Hole result: Push"), std::string::npos);
  const size_t halved = log.find("Round message: This hole is halved.");
  EXPECT_NE(halved, std::string::npos);
  EXPECT_EQ(log.find("has won the match!"), std::string::npos) << "a halved hole decides nothing";
  EXPECT_EQ(program.Close(), 0);
}

// A computer golfer's shot is swung through the meter: its power stands on the meter as the swing's power mark (a
// whole degree), the accuracy is perfect, and the swing-to-shot routine launched the ball with that mark's power.
void AComputerShotGoesThroughTheMeter(const std::string& demo, const std::string& registry) {
  RunningProgram program(demo, registry, getenv("MODES_SHOW_HOST") == nullptr);
  ASSERT_TRUE(program.Started(30000));
  ASSERT_TRUE(TeeOff(kModeMatchPlay, nullptr));
  Seen s;
  ASSERT_TRUE(WaitForPlay([](const Seen& s) { return s.hole == 0 && s.strokesNow > 0; }, &s)) << Describe(s);
  struct Marks {
    bool meter = false, computer = false;
    int32_t power = 0, accuracy = 0;
    float finalPower = 0.0f, markPower = -1.0f;
    uint32_t aimFrames = 0;
  };
  auto marks = std::make_shared<Marks>();
  ASSERT_TRUE(OnProgram([marks] {
    // No person aims in a match of computer golfers: every aim frame is a computer golfer's turn showing its aim.
    marks->aimFrames = AimFramesPresented;
    const TPowerMeterUI* m = PowerMeter;
    if (!m) return;
    marks->meter = true;
    marks->computer = m->computer;
    marks->power = m->powerMark;
    marks->accuracy = m->accuracyMark;
    marks->finalPower = m->finalPower;
    if (m->powerMark != kMeterNone) marks->markPower = m->MeterPosToPower(m->powerMark);
  }));
  ASSERT_TRUE(marks->meter);
  EXPECT_TRUE(marks->computer);
  ASSERT_NE(marks->power, kMeterNone) << "no swing reached the meter";
  EXPECT_EQ(marks->power % kMeterDegree, 0);
  EXPECT_GT(marks->power, 0);
  EXPECT_EQ(marks->accuracy, 0);
  EXPECT_EQ(marks->finalPower, marks->markPower);
  EXPECT_GE(marks->aimFrames, static_cast<uint32_t>(kShowAimSteps)) << "the computer golfer's turn showed no aim";
  EXPECT_EQ(program.Close(), 0);
}

class ModesProgramTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = TempFolderPattern("teebox_modes");
    demo_ = mkdtemp(pattern.data());
    mkdemo::DemoOptions options;
    options.holes = 2;
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(demo_, options, error)) << error;
  }
  static void TearDownTestSuite() { fs::remove_all(demo_); }
  // The tests share the installation, and a round's end writes its golfers' files: Ada and Tom are each test's own
  // (whether a person stands for them), not what the golfer files of a test before say.
  void SetUp() override {
    for (const char* name : {"Ada", "Tom"}) fs::remove(demo_ + "/Players/" + name + ".amt");
  }

 public:
  static const std::string& Demo() { return demo_; }

 protected:
  static std::string demo_;
};
std::string ModesProgramTest::demo_;

TEST_F(ModesProgramTest, AMatchWaitsForItsStatusBetweenHoles) {
  RunInChildProcess([] { PlayTwoHoles(demo_, demo_ + "/registry-match.txt", kModeMatchPlay, 0); }, 900000);
}

TEST_F(ModesProgramTest, AComputerGolfersShotIsSwungThroughTheMetersSwingToShotRoutine) {
  RunInChildProcess([] { AComputerShotGoesThroughTheMeter(demo_, demo_ + "/registry-computer-swing.txt"); }, 900000);
}

TEST_F(ModesProgramTest, AHalvedHoleOfAMatchIsToldBeforeItsStanding) {
  RunInChildProcess([] { AHalvedHoleIsTold(demo_, demo_ + "/registry-halved.txt"); }, 900000);
}

TEST_F(ModesProgramTest, ASkinsGameWaitsForItsStatusBetweenHoles) {
  RunInChildProcess([] { PlayTwoHoles(demo_, demo_ + "/registry-skins.txt", kModeSkins, 1); }, 900000);
}

// A tournament of four rounds of `holes` holes from Tee off, Ada and Tom (whose files an earlier tournament's cut left
// out) standing for people (whom the computer plays for the test) or for nobody, played until its final results are
// up, each standings dialog closed as it comes (`atOpening` runs while the opening standings show); `check` looks at
// the page kinds seen and at what the program showed with the final results, whose close must take the program back
// to the main menu.
void PlayTournament(const std::string& demo, const std::string& registry, int holes, bool people,
                    const std::function<void()>& atOpening,
                    const std::function<void(const std::vector<int>&, const Seen&)>& check) {
  RunningProgram program(demo, registry, getenv("MODES_SHOW_HOST") == nullptr);
  ASSERT_TRUE(program.Started(30000));
  ASSERT_TRUE(TeeOff(kModeTournament, [holes, people](TGame* g) {
    g->state.lead = 4;
    g->state.holeCount = static_cast<uint16_t>(holes);
    for (int slot = 0; slot < 2; ++slot) {
      TPlayer* p = g->players->GetPlayer(slot);
      p->flags = people ? p->flags | kGolferFlag5 : p->flags & ~kGolferFlag5;
      // Their files as the end of a tournament before left them, out of its cut: Tee off reads them back.
      playerInfo_s file;
      file.CopyFrom(*p);
      file.flags |= kGolferOut;
      EXPECT_EQ(SaveGolferFile("C:\\Players", file), kGolferFileOk);
    }
  }));
  Seen s;
  ASSERT_TRUE(WaitFor([](const Seen& s) { return !s.menu; }, 60000, &s)) << "no round: " << Describe(s);
  const std::vector<int> stages = StandingsToTheFinalResults(&s, atOpening);
  check(stages, s);
  HoldForALook();
  CloseToTheMainMenu(program);
}

// Four rounds of one hole, the cut after the second: the field aces both holes before the golfers' first shot, so
// both golfers miss the cut and the field plays the last two rounds at once; the final results show all four rounds.
TEST_F(ModesProgramTest, ATournamentWhoseGolfersMissTheCutIsPlayedToItsEndByTheField) {
  RunInChildProcess(
      [] {
        PlayTournament(
            demo_, demo_ + "/registry-tourney.txt", 1, true,
            // The opening standings are up before the first shot of the game Tee off made: the field's aces.
            [] {
              auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
              if (!t) return;
              for (int e = 0; e < TTournamentGame::kFieldComputers; ++e)
                for (int r = 0; r < 2; ++r) t->fieldScores[e][r][0] = 1;
            },
            [](const std::vector<int>& stages, const Seen& s) {
              // The opening standings, the first round's results, the final results at the cut.
              EXPECT_EQ(stages, (std::vector<int>{0, 1, 2}));
              EXPECT_EQ(s.simulateToEnd, 1u);
              EXPECT_EQ(s.roundsShown, 4);
              EXPECT_EQ(s.fieldHolesDone, 4) << "every entrant past the cut has all four rounds";
              EXPECT_EQ(s.ownOut, 2);
              // The golfers played two rounds; the final results stand at the tournament's last round.
              EXPECT_EQ(s.round, 3);
            });
      },
      900000);
}

// Four rounds of two holes, Ada and Tom played by the computer and standing for nobody: the standings after the first
// hole ask the field to play the tournament out, and the final results follow the second hole, with every round of
// the field and one winner.
TEST_F(ModesProgramTest, AComputerOnlyTournamentIsPlayedOutByTheFieldAfterItsSecondHole) {
  RunInChildProcess(
      [] {
        PlayTournament(
            demo_, demo_ + "/registry-field.txt", 2, false, nullptr,
            [](const std::vector<int>& stages, const Seen& s) {
              // The opening standings, the round in progress after the first hole, the final results after the
              // second.
              EXPECT_EQ(stages, (std::vector<int>{0, 0, 2}));
              // Played in the first round; the final results stand at the tournament's last round.
              EXPECT_EQ(s.round, 3);
              EXPECT_EQ(s.hole, 1);
              EXPECT_EQ(s.simulateToEnd, 1u);
              EXPECT_EQ(s.roundsShown, 4);
              EXPECT_EQ(s.fieldHolesDone, 8) << "every entrant of the field has all four rounds";
              EXPECT_EQ(s.ownOut, 0);
              EXPECT_EQ(s.places[0], "1") << "one winner";
              EXPECT_NE(s.places[1], "T1");
            });
      },
      900000);
}

// The range's cart where the program's thread sees it: as a shot's animations end and at the still picture of the
// view drawn after them (the first with nothing running), where the cart stood. Only a shot that left the cart driving
// on the range is judged: one whose crossing just ended takes a new route at its next update.
struct CartBetweenShots {
  bool awaitingStill = false, judged = false;
  Vector3 shotLeft{}, velocity{}, still{};
};

TBallCartAnimation* RangeCart() {
  auto* range = dynamic_cast<TDrivingRangeGame*>(CurrentGame());
  return range && range->facility == 0 && BallCartExists() ? BallCart() : nullptr;
}

class CartStillWatch : public WatchedScene {
 public:
  CartStillWatch(SceneProvider* inner, std::shared_ptr<CartBetweenShots> seen)
      : WatchedScene(inner, {}), seen_(std::move(seen)) {}
  void EndShotAnimations() override {
    WatchedScene::EndShotAnimations();
    TBallCartAnimation* cart = RangeCart();
    if (!cart || seen_->judged) return;
    seen_->awaitingStill = cart->IsOnRange() && cart->stepInterval != 0;
    seen_->shotLeft = cart->world;
    seen_->velocity = cart->velocity;
  }
  bool DrawGolfView() override {
    const bool drawn = WatchedScene::DrawGolfView();
    const TBallCartAnimation* cart = RangeCart();
    if (drawn && cart && seen_->awaitingStill && !AnyAnimationRunning()) {
      seen_->awaitingStill = false;
      seen_->judged = true;
      seen_->still = cart->world;
    }
    return drawn;
  }

 private:
  std::shared_ptr<CartBetweenShots> seen_;
};

// The driving range from Tee off and its menu's range: the range's ball cart comes with its hole and drives across
// it while the computer golfers hit their balls, and the still picture between their shots drives it one step on
// from where the shot left it; closing the window ends the program cleanly.
TEST_F(ModesProgramTest, TheDrivingRangesBallCartDrivesWhileTheGolfersHitBalls) {
  RunInChildProcess(
      [] {
        // Made before the program, so that it outlives the program's use of it.
        auto watcher = std::make_shared<std::unique_ptr<WatchedScene>>();
        RunningProgram program(demo_, demo_ + "/registry-range.txt", getenv("MODES_SHOW_HOST") == nullptr);
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(TeeOff(kModeDrivingRange, nullptr));
        // In front of the scene before the range is chosen, so before any shot.
        auto between = std::make_shared<CartBetweenShots>();
        ASSERT_TRUE(OnProgram(
            [watcher, between] {
              *watcher = std::make_unique<CartStillWatch>(Svc().scene, between);
              (*watcher)->Install();
            },
            20));
        ASSERT_TRUE(ChooseTheDrivingRange()) << "no range menu";
        // Where the cart stands (NaN while there is none) and what was seen between shots, asked on the program's
        // thread.
        auto seen = std::make_shared<CartBetweenShots>();
        const auto cartAt = [between, seen] {
          auto x = std::make_shared<float>(std::nanf(""));
          OnProgram(
              [x, between, seen] {
                *seen = *between;
                if (const TBallCartAnimation* cart = RangeCart()) *x = cart->world.x;
              },
              kPollSeconds);
          return *x;
        };
        float first = std::nanf("");
        for (int waited = 0; waited < kHoleLimitMs && std::isnan(first); waited += 50) {
          first = cartAt();
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_FALSE(std::isnan(first)) << "no ball cart on the range";
        bool moved = false;
        for (int waited = 0; waited < kHoleLimitMs && !(moved && seen->judged); waited += 50) {
          const float x = cartAt();
          moved = moved || (!std::isnan(x) && x != first);
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(moved) << "the cart stood still at " << first;
        ASSERT_TRUE(seen->judged) << "no still picture after a shot that left the cart on the range";
        EXPECT_NEAR(seen->still.x - seen->shotLeft.x, seen->velocity.x, 1e-3f)
            << "the still picture after a shot did not drive the cart one step on from " << seen->shotLeft.x
            << " (it stood at " << seen->still.x << ")";
        EXPECT_NEAR(seen->still.y - seen->shotLeft.y, seen->velocity.y, 1e-3f);
        ASSERT_TRUE(OnProgram([watcher] { (*watcher)->Remove(); }, 20));
        EXPECT_EQ(program.Close(), 0);
      },
      900000);
}

// In a child process: the program started and a game of `mode` teed off, then `body`; the program closes cleanly.
void TeeOffInProgram(const std::string& registry, int mode, const std::function<void()>& body,
                     const std::function<void(TGame*)>& setUp = nullptr,
                     const std::vector<std::string>& arguments = {"/NOINTRO"}) {
  RunInChildProcess(
      [&] {
        RunningProgram program(ModesProgramTest::Demo(), ModesProgramTest::Demo() + "/" + registry,
                               getenv("MODES_SHOW_HOST") == nullptr, arguments);
        ASSERT_TRUE(program.Started(30000));
        ASSERT_TRUE(TeeOff(mode, setUp));
        body();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(program.Close(), 0);
      },
      900000);
}

// The same range: while a golfer's ball flies, the cart is stood on the ground under a later point of its recorded
// flight that the cart may drive on; the ball strikes it, the strike is counted, the golfer is told, and the flight
// as recorded ends there, the ball staying by the cart for the rest of its play-back.
TEST_F(ModesProgramTest, ABallThatStrikesTheRangesCartEndsItsFlightThere) {
  TeeOffInProgram("registry-range-hit.txt", kModeDrivingRange, [] {
    ASSERT_TRUE(ChooseTheDrivingRange()) << "no range menu";
    // The golfers aim at the target nearest the middle of the cart's ground (the line it drives along, with 30 on
    // either side), so that their balls come down and roll there whatever the machine's speed.
    auto aimedAt = std::make_shared<float>(std::nanf(""));
    ASSERT_TRUE(WaitInRealTime(
        [aimedAt] {
          OnProgram([aimedAt] {
            auto* range = dynamic_cast<TDrivingRangeGame*>(CurrentGame());
            const TerrainGrid& grid = CurrentTerrain();
            if (!range || range->facility != 0 || !BallCartExists() || grid.depth < 2) return;
            const float middle = static_cast<float>(grid.depth / 2) - grid.originY;
            int best = 0;
            float bestOff = 1e9f;
            for (int target = 0; target <= 10; ++target) {
              range->SetRangeTarget(target);
              const float off = std::fabs(range->GetTargetPoint().y - middle);
              if (off < bestOff) best = target, bestOff = off;
            }
            range->SetRangeTarget(best);
            *aimedAt = range->GetTargetPoint().y + grid.originY;
          });
          return !std::isnan(*aimedAt);
        },
        60000))
        << "no range with its cart";
    // The shots play back by the clock: on the suite's quicker clock a busy machine looks at a flight only once it
    // has passed the ground the cart could stand on.
    wt::SetClockRate(1);
    // What the program's thread saw: the recording's count when the cart was put in the way, the frame it was
    // put under, and after the strike the count, the golfer's flag and where the ball was drawn.
    struct Strike {
      bool armed = false, placed = false, struck = false;
      int framesBefore = 0, target = -1, framesAfter = 0, hits = 0, hitsBefore = 0;
      uint32_t golferFlag = 0, stay = 0;  // stay: ms the ball was within the cart's reach as recorded
      bool hitBefore = false;  // the cart's strike record as the cart was put in the way
      uint32_t lastHitBefore = 0, strikeAt = 0, lastHitAfter = 0;
      Vector3 cart{}, lastFrame{}, ballAfter{};
      int ballSamples = 0, slot = -1;
      bool flightOver = false;
      std::string shots;  // where each shot tried came to rest, for a failure's message
      // Of the flight watched, for that message: passes armed, frames recorded, the first frame looked at, and the
      // points low enough and far enough from the rest, and those of them on the cart's ground.
      int passes = 0, maxFrames = 0, firstFrom = -1, lowFar = 0, onRange = 0;
      int placements = 0;  // shots the cart was put in the way of
    };
    auto seen = std::make_shared<Strike>();
    // Each pass of the animations while a golfer's ball flies.
    const auto watch = [seen] {
      TGame* g = CurrentGame();
      if (!g || !g->players || !BallCartExists()) return;
      TBallCartAnimation& cart = *BallCart();
      for (int slot = 0; slot < 2; ++slot) {
        TPlayer* golfer = g->players->GetPlayer(slot);
        if (!golfer) continue;
        // The shot's own ball is on the animation list.
        TBallAnimation& ball = GolferBall(*golfer);
        bool listed = false;
        for (const auto& e : AnimationList().entries) listed = listed || e.animation == &ball;
        if (!listed || !ball.playing) continue;
        const int frames = GetReplayFrameCount();
        if (seen->placed) {
          // The strike is the cart's own record of a hit counted after it was put in the way.
          uint32_t lastHit = 0;
          const bool hit = BallCartLastHit(&lastHit);
          if (!seen->struck && hit && (!seen->hitBefore || lastHit != seen->lastHitBefore)) {
            seen->struck = true;
            seen->framesAfter = frames;
            seen->lastFrame = *GetLastReplayBallPos();
            seen->golferFlag = golfer->hitCart;
            seen->slot = slot;
            // The count as the strike was counted (a third blows the cart up, and its explosion clears the count).
            seen->hits = BallCartHits();
            seen->strikeAt = lastHit;
          }
          if (seen->struck && slot == seen->slot && !seen->flightOver) {
            seen->lastHitAfter = lastHit;
            seen->ballAfter = ball.ball.position;
            ++seen->ballSamples;
          }
          continue;
        }
        if (!seen->armed) return;
        // A point of the flight some frames ahead, within the cart's reach of the ground and on its range, whose
        // rest lies well beyond it (a ball the cart missed would be seen to roll on). The cart tests every frame
        // the ball passed, however seldom a busy machine updates it: one frame in its reach is enough.
        const auto inReach = [](const Vector3& b, const Vector3& c) {
          return std::fabs(b.x - c.x) <= 1.8f && std::fabs(b.y - c.y) <= 1.8f && b.z - c.z <= 1.8f;
        };
        // A strike within the quiet time of a hit before (the golfers' own balls strike the driving cart too)
        // does not count: the cart is put in the way only once that time is over, by the cart's own record, so
        // that any later strike counts however fast the machine.
        uint32_t lastHit = 0;
        const bool hitBefore = BallCartLastHit(&lastHit);
        const auto quiet = static_cast<int32_t>(TBallCartAnimation::kHitQuiet);
        if (hitBefore && static_cast<int32_t>(timeGetTime() - lastHit) < quiet) return;
        const int from = std::max(GetReplayCurrentFrame(), 0) + 8;
        const Vector3 rest = GetReplayFrame(frames - 1)->position;
        ++seen->passes;
        seen->maxFrames = std::max(seen->maxFrames, frames);
        if (seen->firstFrom < 0) seen->firstFrom = from;
        for (int n = from; n < frames; ++n) {
          const Vector3 p = GetReplayFrame(n)->position;
          const Vector3 under{p.x, p.y, GetTerrainHeight(p.x, p.y) + 0.1f};
          if (p.z - under.z >= 1.5f || std::hypot(rest.x - under.x, rest.y - under.y) < 6.0f) continue;
          ++seen->lowFar;
          uint32_t entered = 0, stay = 0;
          bool in = false;
          for (int k = from; k < frames; ++k) {
            const ReplayFrame& f = *GetReplayFrame(k);
            if (inReach(f.position, under) && !in) entered = f.time;
            in = inReach(f.position, under);
            if (in) stay = std::max(stay, f.time - entered);
          }
          const Vector3 was = cart.world;
          cart.world = under;
          if (cart.IsOnRange()) {
            ++seen->onRange;
            cart.velocity = Vector3{};
            seen->placed = true;
            ++seen->placements;
            seen->armed = false;
            seen->framesBefore = frames;
            seen->hitsBefore = BallCartHits();
            seen->hitBefore = hitBefore;
            seen->lastHitBefore = lastHit;
            seen->target = n;
            seen->cart = under;
            seen->stay = stay;
            break;
          }
          cart.world = was;
        }
        return;
      }
    };
    // Each shot as its play-back begins: a shot that flew past the cart lets the next one try; one after the strike
    // ends what is watched.
    const auto beforeShot = [seen] {
      if (seen->struck) {
        seen->flightOver = true;
        return;
      }
      seen->placed = false;
      seen->armed = true;
      const Vector3 rest = *GetLastReplayBallPos();
      const TerrainGrid& grid = CurrentTerrain();
      uint32_t lastHit = 0;
      const bool hitBefore = BallCartLastHit(&lastHit);
      char text[240];
      std::snprintf(text, sizeof text,
                    " (u %.0f v %.0f of %d x %d; cart hits %d, %d ms since the last; passes %d, frames %d from %d, "
                    "low points %d, on the cart's ground %d)",
                    grid.originX - rest.x, rest.y + grid.originY, grid.width, grid.depth, BallCartHits(),
                    hitBefore ? static_cast<int>(timeGetTime() - lastHit) : -1, seen->passes, seen->maxFrames,
                    seen->firstFrom, seen->lowFar, seen->onRange);
      seen->passes = seen->lowFar = seen->onRange = seen->maxFrames = 0;
      seen->firstFrom = -1;
      seen->shots += text;
    };
    const auto copy = WatchUntil<Strike>(
        seen, watch, beforeShot, [](const Strike& s) { return s.ballSamples >= 10 || s.flightOver; }, 240000);
    ASSERT_NE(copy, nullptr) << "the scene could not be watched";
    seen = copy;
    // From every tee the range's usual target lies on the cart's ground, so the golfers' shots come down and roll
    // there.
    ASSERT_TRUE(seen->placed) << "no shot's ball lingered on the cart's ground (the target's v " << *aimedAt
                              << "); shots at rest:" << seen->shots;
    ASSERT_TRUE(seen->struck) << "the ball flew past the cart (put in the way of " << seen->placements
                              << " shots) put under frame " << seen->target << " of " << seen->framesBefore << ", in its reach for " << seen->stay
                              << " ms; shots at rest:" << seen->shots;
    EXPECT_GT(seen->ballSamples, 1);
    EXPECT_EQ(seen->hits, seen->hitsBefore + 1);
    EXPECT_EQ(seen->lastHitAfter, seen->strikeAt) << "the ball by the cart was counted again";
    EXPECT_EQ(seen->golferFlag, 1u);
    // The recording now ends on the frame the ball had reached as it struck, by the cart.
    EXPECT_LT(seen->framesAfter, seen->framesBefore);
    const auto near = [&](const Vector3& p) {
      return std::fabs(p.x - seen->cart.x) <= 4.0f && std::fabs(p.y - seen->cart.y) <= 4.0f;
    };
    EXPECT_TRUE(near(seen->lastFrame)) << seen->lastFrame.x << " " << seen->lastFrame.y;
    EXPECT_TRUE(near(seen->ballAfter)) << "the ball flew on to " << seen->ballAfter.x << " " << seen->ballAfter.y;
  });
}

// A match's two tee shots, each coming to rest where the hole is moved to as its play-back begins; the second's
// recording also says that the ball dropped. With no camera chosen in the golfers' view options, the inset's still
// camera follows each shot and ends on the hole pop-up: after the first (a ball that stops by the hole) the pop-up
// waits for a drop that never comes and keeps the view; after the second it springs up a few yards from the hole
// and faces it, the hole on the row two thirds of the inset's height down the screen (above a low inset's top). MODES_POPUP_MARK=FILE: once the sprung pop-up has shown a while, FILE is written and the
// program holds the picture for four seconds (to be looked at under a display, with MODES_SHOW_HOST=1).
// MODES_POPUP_FULL=1: the golfers choose the ball camera as their Main view and the program starts on the 3D card
// (/D3D), so the full-screen camera films the shots and ends on its pop-up.
TEST_F(ModesProgramTest, TheHolePopupCameraWaitsAfterANearMissAndSpringsUpOnAHoledShot) {
  const bool full = getenv("MODES_POPUP_FULL") != nullptr;
  const auto ballCamera = [](TGame* g) {
    for (int slot = 0; slot < 2; ++slot)
      if (TPlayer* p = g->players->GetPlayer(slot)) p->viewChoices = (p->viewChoices & ~0xF0000u) | (3u << 16);
  };
  TeeOffInProgram("registry-popup.txt", kModeMatchPlay, [full] {
    // The shots play back by the clock: on the suite's quicker clock a pass would cover so much of the ball's last
    // roll that the sprung pop-up is seen in a handful of pictures, fewer the busier the machine.
    wt::SetClockRate(1);
    struct Shot {
      Vector3 goal{};
      int kind = -1, passes = 0, sprung = 0, goalOnRow = 0, viewKept = 0;
      bool over = false;  // the sprung pop-up has given way (the camera moved on)
      float eyeToGoal = 0.0f;  // as the pop-up last stood
      float firstEyeX = 0.0f, firstEyeZ = 0.0f;
      std::string last;  // the sprung pop-up's last look, for a failure's message
    };
    struct Popup {
      int shots = 0;
      Shot shot[2];
      bool held = false;
    };
    auto seen = std::make_shared<Popup>();
    const auto beforeShot = [seen] {
      TGame* g = CurrentGame();
      const int count = GetReplayFrameCount();
      if (seen->shots >= 2 || !g || count < 2) return;
      ReplayFrame last = *GetReplayFrame(count - 1);
      g->pinPosition = last.position;
      seen->shot[seen->shots].goal = last.position;
      if (seen->shots == 1) {
        // The last step once more, the ball dropped.
        SetReplayFrameCount(count - 1);
        BallEventRecord dropped;
        std::copy(last.event, last.event + kBallEventBytes, dropped.bytes);
        dropped.bytes[kBallFlagHoled] = 1;
        AppendReplayFrame(last.time, &last.position, &dropped, &last.motion);
      }
      ++seen->shots;
    };
    const auto afterPass = [seen] {
      TMountedMovingCamera* camera = ActiveMovingCamera;
      if (seen->shots == 0) return;
      Shot& shot = seen->shot[seen->shots - 1];
      auto* popup = camera && camera->run.list ? dynamic_cast<THolePopupMount*>(camera->run.list->Current()) : nullptr;
      if (!popup) {
        shot.over = shot.over || shot.sprung > 0;
        return;
      }
      const TGolfView& v = camera->camView;
      if (shot.passes++ == 0) shot.firstEyeX = v.cameraX, shot.firstEyeZ = v.cameraZ;
      shot.kind = camera->kind;
      if (v.cameraX == shot.firstEyeX && v.cameraZ == shot.firstEyeZ) ++shot.viewKept;
      if (popup->GetParam40() == 0) return;
      ++shot.sprung;
      ScreenPixel at;
      const float depth = v.ProjectToScreen(shot.goal, &at);
      char text[200];
      std::snprintf(text, sizeof text, "goal (%.1f %.1f %.1f) at (%d %d) depth %.2f; eye (%.1f %.1f) heading %d; view %d %d %d %d",
                    shot.goal.x, shot.goal.y, shot.goal.z, at.x, at.y, depth, v.cameraX, v.cameraZ, v.heading,
                    v.viewLeft, v.viewTop, v.viewWidth, v.viewHeight);
      shot.last = text;
      // Straight ahead, two thirds of the inset's height down the screen (the inset's top is not counted).
      if (at.x >= v.viewLeft && at.x < v.viewLeft + v.viewWidth &&
          std::abs(at.y - static_cast<int32_t>(std::lround(v.viewHeight * 2.0 / 3.0))) <= 1)
        ++shot.goalOnRow;
      shot.eyeToGoal = std::hypot(v.cameraX - shot.goal.x, v.cameraZ - shot.goal.y);
      const char* mark = getenv("MODES_POPUP_MARK");
      if (mark && shot.sprung == 8 && !seen->held) {
        seen->held = true;
        if (std::FILE* f = std::fopen(mark, "w")) std::fclose(f);
        std::this_thread::sleep_for(std::chrono::seconds(4));
      }
    };
    const auto copy = WatchUntil<Popup>(
        seen, afterPass, beforeShot, [](const Popup& p) { return p.shot[1].sprung >= 10 || p.shot[1].over; },
        kHoleLimitMs);
    ASSERT_NE(copy, nullptr) << "the scene could not be watched";
    ASSERT_EQ(copy->shots, 2) << "the tee shots were not played";
    const Shot& nearMiss = copy->shot[0];
    const Shot& holed = copy->shot[1];
    ASSERT_GT(nearMiss.passes, 0) << "no pop-up after the ball stopped by the hole";
    const int kind = full ? kFullBallCam : kPipStaticCam;
    EXPECT_EQ(nearMiss.kind, kind);
    EXPECT_EQ(nearMiss.sprung, 0);
    EXPECT_EQ(nearMiss.viewKept, nearMiss.passes) << "the waiting pop-up moved the view";
    // Its pictures come by the clock: a busy machine draws fewer of them, down to one.
    ASSERT_GT(holed.sprung, 0) << "the pop-up did not spring up on the holed shot (" << holed.passes << " passes)";
    EXPECT_EQ(holed.kind, kind);
    EXPECT_EQ(holed.goalOnRow, holed.sprung) << "the pop-up looked away from the hole: " << holed.last;
    // Closing in on the hole as the ball drops: a few yards from it at the end.
    EXPECT_LE(holed.eyeToGoal, 10.0f) << "the pop-up stood away from the hole";
    EXPECT_GE(holed.eyeToGoal, 3.4f);
  }, full ? std::function<void(TGame*)>(ballCamera) : nullptr,
  full ? std::vector<std::string>{"/NOINTRO", "/D3D"} : std::vector<std::string>{"/NOINTRO"});
}

}  // namespace
