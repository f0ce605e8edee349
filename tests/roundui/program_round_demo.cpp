// The real program's demo: Space ends it in the flight and at address, the main menu comes back whole, and its
// notice stands once on the bottom line.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "course/scenedata.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "framework/ui/inputstate.h"
#include "frontend/calibration.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/replay.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "winapi_registry.h"

namespace {

using namespace programround;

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

}  // namespace
