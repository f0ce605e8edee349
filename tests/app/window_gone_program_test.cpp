// The real program (the providers teebox installs, ProgramMain on a thread of its own) in a window on a real X
// display with a window manager, on the render module at 800 x 600. Something outside takes the window away: a
// tool destroys it (as a window manager may) at the main menu or while a ball flies, with the program's window
// focused or another window focused; or kills the connection to the display of the program file itself (started
// as a process) while the golfer aims. The program must end by itself, through its own close path, and cleanly (the
// sanitizers watch the whole run). Needs
// Xvfb, openbox and the X command-line tools; skipped without them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "golf/game.h"
#include "golf/player.h"
#include "scene/ballanim.h"
#include "scene/shotanim.h"
#include "support/loadlimit.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/scenewatch.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "support/xdisplay.h"
#include "winapi/testing.h"

#ifndef TEEBOX_PROGRAM
#error the program under test is named by the build
#endif

namespace {

namespace wt = winapi::testing;

constexpr const char* kTitle = "Zarvo Velmarth 99";

enum class Moment { kMainMenu, kFlight };

struct State {
  const char* name;
  Moment moment;
  bool focusElsewhere;  // another window has the focus when the window goes
};

void PrintTo(const State& s, std::ostream* out) { *out << s.name; }

// Polls until the condition holds; false once `limitMs` of real time have gone that a loaded machine did not keep the
// program from running (a limit that only keeps a broken program from hanging the test).
bool Within(int limitMs, const std::function<bool()>& condition) {
  LoadLimit limit(limitMs);
  while (!condition()) {
    if (limit.Expired()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool Logged(const std::string& log, const std::string& text) {
  std::ifstream in(log, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {}).find(text) != std::string::npos;
}

class WindowGoneTest : public ::testing::Test {
 protected:
  static void TearDownTestSuite() { RemoveDemoInstallation(); }
  void SetUp() override {
    if (const std::string missing = xdisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    demo_ = DemoInstallation("teebox_windowgone");
    ASSERT_NE(demo_[0], '!') << demo_;
    std::string why;
    ASSERT_TRUE(x_.Start(demo_, &why)) << why;
    // A start at 800 x 600 on the render module that comes to the main menu.
    registry_ = demo_ + "/windowgone.registry.txt";
    std::ofstream(registry_) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                             << "\"3D Enable Flag\"=dword:1\n\"Game Screen Resolution\"=dword:1\n";
    std::filesystem::remove(demo_ + "/LastGame.dat");
  }

  // Runs the program in a window on the test's display, brings it to `s`, has `tool` (an xdotool command) act on
  // its window, and expects the program to end by itself with 0.
  void TakeTheWindowAway(const State& s, const std::string& tool) {
    const std::string display = x_.name();
    RunInChildProcess([&] {
      setenv("DISPLAY", display.c_str(), 1);
      setenv("WINAPI_HOST", "sdl", 1);
      setenv("SDL_VIDEODRIVER", "x11", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      RunningProgram program(demo_, registry_, false, {"/NOINTRO", "/D3D"});
      ASSERT_TRUE(program.Started(120000));
      ASSERT_TRUE(wt::HostUsesSdl());
      const std::string window = xdisplay::WaitForWindow(display, kTitle, 60000);
      ASSERT_FALSE(window.empty());
      // Kept until the program has ended: the program may still draw through it.
      auto flying = std::make_shared<std::atomic<bool>>(false);
      std::shared_ptr<WatchedScene> watcher;
      if (s.moment != Moment::kMainMenu) {
        // A golfer of this machine's, who swings with the keyboard's power meter.
        ASSERT_TRUE(TeeOffFromMainMenu("Ada", [] {
          CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
          CurrentGame()->state.teeSet = 0;
        }, 60000));
        ASSERT_TRUE(Within(120000, [&] { return Logged(demo_ + "/ZQLog.Log", "Golfer to play: slot 0 on hole 1, here"); }))
            << "the golfer was never asked to play";
      }
      if (s.moment == Moment::kFlight) {
        // The flight plays in a loop of its own inside the swing: a pass that shows the ball away from where it
        // was hit says it flies.
        auto from = std::make_shared<Vector3>();
        watcher = std::make_shared<WatchedScene>(Svc().scene, [flying, from] {
          TGame* g = CurrentGame();
          TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
          if (!p || !GolferBall(*p).playing) return;
          const Vector3 at = GolferBall(*p).ball.position;
          if (from->x == 0 && from->y == 0) *from = at;
          if (at.x != from->x || at.y != from->y) *flying = true;
        });
        ASSERT_TRUE(Within(120000, [] {
          auto awaiting = std::make_shared<std::atomic<bool>>(false);
          OnProgramThread([awaiting] { *awaiting = AwaitingSwing(); }, 2000);
          return awaiting->load();
        })) << "the program never waited for the swing";
        ASSERT_TRUE(OnProgramThread([watcher] { watcher->Install(); }));
        // Not waited for: the swing and its flight take the program's thread until the ball rests. The golfer
        // swings with the keyboard's power meter.
        auto swung = std::make_shared<std::atomic<int>>(0);
        OnProgramThread(
            [swung] {
              const bool pro = PowerMeter && PowerMeter->ProSwing();
              *swung = pro ? 2 : 1;
              if (pro) return;
              wt::StartInputScript(ThreeClicks(1350, 2200), 1);
              Svc().round->InRoundOnKeyPress(' ');
              wt::StopInputScript();
              *swung = 3;
            },
            0);
        ASSERT_TRUE(Within(120000, [flying] { return flying->load(); }))
            << "the ball never flew (swing " << swung->load() << ")";
      }
      pid_t other = 0;
      if (s.focusElsewhere) {
        other = xdisplay::Spawn({"xmessage", "-title", "Elsewhere", "Another program's window"},
                                {{"DISPLAY", display}}, demo_ + "/xmessage.txt");
        const std::string elsewhere = xdisplay::WaitForWindow(display, "Elsewhere", 20000);
        ASSERT_FALSE(elsewhere.empty());
        xdisplay::Output(display, "xdotool windowactivate --sync " + elsewhere);
        ASSERT_TRUE(Within(20000, [] { return !IsAppActive(); })) << "the game kept the focus";
      }
      xdisplay::Output(display, "xdotool " + tool + " " + window);
      // Bounded only so that a program that stays cannot hang the test; a flight plays out first.
      EXPECT_TRUE(program.EndsByItself(120000)) << "the program went on without its window";
      if (program.EndsByItself(0)) EXPECT_EQ(program.Close(), 0);
      xdisplay::End(other);
    }, 480000);
  }

  std::string demo_, registry_;
  xdisplay::Server x_;
};

// The window destroyed (the connection lives on): the program is asked once to close, as when the person closes it.
class WindowDestroyedTest : public WindowGoneTest, public ::testing::WithParamInterface<State> {};

TEST_P(WindowDestroyedTest, TheProgramEndsThroughItsClosePath) {
  ASSERT_NO_FATAL_FAILURE(TakeTheWindowAway(GetParam(), "windowclose"));
}

INSTANTIATE_TEST_SUITE_P(States, WindowDestroyedTest,
                         ::testing::Values(State{"AtTheMainMenu", Moment::kMainMenu, false},
                                           State{"InAFlightWithTheFocus", Moment::kFlight, false},
                                           State{"InAFlightWithTheFocusElsewhere", Moment::kFlight, true}),
                         [](const ::testing::TestParamInfo<State>& info) { return std::string(info.param.name); });

// The program's connection to the display killed (its window with it) while the golfer aims: the program itself
// (its quit goes to the thread that runs main) ends without drawing on what the display took away, with 0.
using WindowKilledTest = WindowGoneTest;

TEST_F(WindowKilledTest, TheProgramEndsWhileTheGolferAims) {
  const std::string display = x_.name(), log = demo_ + "/ZQLog.Log", gate = demo_ + "/menu gate";
  // On the main menu: Golfers, its first "Play As" golfer and ">>", back to the main menu, and Tee off (the places
  // of the 800 x 600 layout), each screen given time to come.
  const std::string script = demo_ + "/script.txt";
  std::ofstream(script) << "await " << gate << "\n2000 click 650 318\n8000 click 321 180\n+3000 click 484 186\n"
                        << "+3000 click 558 70\n+8000 click 704 258\n";
  const pid_t game = xdisplay::Spawn({TEEBOX_PROGRAM, "/NOINTRO", "/NODEMO", "/D3D"},
                                     {{"DISPLAY", display},
                                      {"WINAPI_HOST", "sdl"},
                                      {"SDL_VIDEODRIVER", "x11"},
                                      {"SDL_AUDIODRIVER", "dummy"},
                                      {"WINAPI_DRIVE_C", demo_},
                                      {"WINAPI_MODULE_FILE", "C:\\teebox.exe"},
                                      {"WINAPI_REGISTRY", registry_},
                                      {"WINAPI_INPUT_SCRIPT", script}},
                                     demo_ + "/output.txt", demo_);
  // A scenario stopped early ends the program it started.
  struct Reaper {
    pid_t pid;
    ~Reaper() { xdisplay::End(pid); }
  } reaper{game};
  const auto said = [&] {
    std::ifstream in(demo_ + "/output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string window = xdisplay::WaitForWindow(display, kTitle, 120000);
  ASSERT_FALSE(window.empty()) << said();
  ASSERT_TRUE(Within(120000, [&] { return Logged(log, "Game started"); })) << said();
  std::ofstream(gate) << "open\n";
  ASSERT_TRUE(Within(180000, [&] { return Logged(log, "Golfer to play: slot 0 on hole 1, here"); })) << said();
  xdisplay::Output(display, "xdotool windowkill " + window);
  int status = -1;
  // Bounded only so that a program that stays cannot hang the test.
  const bool ended = Within(120000, [&] { return waitpid(game, &status, WNOHANG) == game; });
  if (ended) reaper.pid = 0;
  ASSERT_TRUE(ended) << "the program went on without its display\n" << said();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n" << said();
  EXPECT_EQ(said().find("ERROR: AddressSanitizer"), std::string::npos) << said();
  EXPECT_EQ(said().find("Abort message"), std::string::npos) << said();
  EXPECT_TRUE(Logged(log, "Game ended")) << said();
}

}  // namespace
