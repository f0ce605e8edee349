// Frames a second of the real program: teebox started headless in this process on the demo installation (one
// hole), a golfer tees off and drives with three presses of the space bar, Ok is taken, and a putt is struck from a
// few yards short of the pin. Every picture put on the window is counted by what the person was watching: the
// swing meter ("meter"), the golfer's swing before the ball leaves ("swing"), the ball in the air and rolling
// ("flight") and a putt from its stroke to its end ("putt"). The time between one picture and the next goes to the
// phase of the later one; each counter is pictures a second of real time. Software and the render module (/D3D),
// at 640 x 480 and 800 x 600. Each run plays in a child process of its own (the program keeps its state in globals).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "roundui/aftershot.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "scene/ballanim.h"
#include "scene/shotanim.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/swing.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;
using Clock = std::chrono::steady_clock;

enum Phase { kMeter, kSwing, kFlight, kPutt, kOther, kPhases };
const char* const kPhaseNames[kPhases] = {"meter", "swing", "flight", "putt", "other"};

struct PhaseFrames {
  uint64_t frames[kPhases] = {};
  uint64_t passes[kPhases] = {};  // passes of the shot's playback loop that presented (one picture each)
  double seconds[kPhases] = {};
};

// Filled on the program's thread as each picture is presented.
PhaseFrames gCount;
Clock::time_point gLast;
bool gCounting = false;
bool gPutting = false;
uint32_t gLastPass = 0;

Phase PhaseNow() {
  if (PowerMeter && PowerMeter->state != kMeterIdle) return kMeter;
  if (!GetReplayPlaying()) return kOther;
  if (gPutting) return kPutt;
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
  return p && GolferBall(*p).playing ? kFlight : kSwing;
}

void CountPicture(const wt::HostFrameData&) {
  const Clock::time_point now = Clock::now();
  // A pass of the playback loop presents its picture before it counts itself: a count not seen yet is a new pass.
  const bool newPass = ReplayFramesPresented != gLastPass;
  gLastPass = ReplayFramesPresented;
  if (gCounting) {
    const Phase phase = PhaseNow();
    ++gCount.frames[phase];
    if (newPass) ++gCount.passes[phase];
    gCount.seconds[phase] += std::chrono::duration<double>(now - gLast).count();
  }
  gCounting = true;
  gLast = now;
}

bool MainMenuUp() {
  bool menu = false;
  OnProgramThread([&] { menu = TeeOffButton != nullptr; });
  return menu;
}

// A swing of three presses of the space bar, played where the program waits for it (the program's thread runs the
// swing and the shot's playback inside the key press).
void Swing(uint32_t powerAt, uint32_t accuracyAt) {
  OnProgramThread(
      [=] {
        wt::StartInputScript(ThreeClicks(powerAt, accuracyAt), 1);
        Svc().round->OnKeyPress(' ');
        wt::StopInputScript();
      },
      600000);
}

// The scenario in this process; false when the program did not get as far as the putt.
bool PlayAndCount(const std::string& demo, const std::string& registry, bool hardware) {
  setenv("WINAPI_HOST", "headless", 1);
  wt::MapDrive('C', demo);
  wt::SetModuleFileName("C:\\teebox.exe");
  winapi::registry::UseFile(registry);
  ResetGameApp();
  Folders() = DataFolders{};
  ResetServices();
  InstallProviders();
  std::vector<std::string> arguments{"teebox", "/NOINTRO"};
  if (hardware) arguments.push_back("/D3D");
  std::thread program([&] {
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    ProgramMain(static_cast<int>(argv.size()) - 1, argv.data());
  });
  bool played = WaitUntil([] { return Loop().queueWindow && IsAppActive() && wt::HostFrameCount() > 0; }, 60000) &&
                WaitUntil(MainMenuUp, 60000);
  if (played) {
    OnProgramThread([] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      p->flags |= kGolferTakesPart | kGolferFlag5;
      CurrentGame()->state.teeSet = 0;
      MARect r{};
      TeeOffButton->GetRect(&r);
      const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
      QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
    });
    played = WaitUntil(AskAwaitingSwing, 60000);
  }
  if (played) {
    OnProgramThread([] { wt::HostOnEveryFrame(CountPicture); });
    Swing(1350, 2200);
    // "Ok" is the after-shot menu's default row.
    OnProgramThread([] {
      wt::HostOnEveryFrame(nullptr);
      Svc().round->OnKeyPress(VK_RETURN);
    });
    played = WaitUntil(AskAwaitingSwing, 60000);
  }
  if (played) {
    // A putt of about eight yards, on the line from the tee, once the arc is laid out for it.
    OnProgramThread([&] {
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      const Vector3 pin = g->pinPosition, from = p->ball.position;
      const float d = std::hypot(from.x - pin.x, from.y - pin.y);
      for (float back = 8.0f; back >= 3.0f; back -= 0.5f) {
        Vector3 at{pin.x + (from.x - pin.x) * back / d, pin.y + (from.y - pin.y) * back / d, 0.0f};
        if ((GetTerrainSurface(at.x, at.y) >> 4) != 7) continue;
        at.z = GetTerrainHeight(at.x, at.y);
        BallPlaceAt(&p->ball, at);
        break;
      }
      p->SetClub(kPutter);
      ShotAimPoint = pin;
    });
    played = WaitUntil(AskAwaitingSwing, 60000);
    OnProgramThread([] {
      gCounting = false;
      gPutting = true;
      wt::HostOnEveryFrame(CountPicture);
    });
    Swing(900, 1600);
    OnProgramThread([] { wt::HostOnEveryFrame(nullptr); });
  }
  wt::HostCloseWindow();
  program.join();
  return played;
}

struct Run {
  bool hardware;
  int resolution;  // 0: 640 x 480, 1: 800 x 600
};

std::string DemoFolder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/bench_round_fps_XXXXXX";
    folder = mkdtemp(pattern);
    mkdemo::DemoOptions options;
    options.holes = 1;
    std::string error;
    if (!MakeDemoInstallationCached(folder, options, error)) std::fprintf(stderr, "demo: %s\n", error.c_str());
  }
  return folder;
}

void BM_RoundFrames(benchmark::State& state) {
  const Run run{state.range(0) != 0, static_cast<int>(state.range(1))};
  const std::string demo = DemoFolder();
  const std::string registry = demo + "/bench.registry.txt";
  const std::string out = demo + "/bench.counts";
  PhaseFrames total;
  for (auto _ : state) {
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                            << "\"3D Enable Flag\"=dword:" << (run.hardware ? 1 : 0) << "\n"
                            << "\"Game Screen Resolution\"=dword:" << run.resolution << "\n";
    fs::remove(demo + "/LastGame.dat");
    fs::remove(out);
    const pid_t child = fork();
    if (child == 0) {
      const bool played = PlayAndCount(demo, registry, run.hardware);
      {
        std::ofstream counts(out, std::ios::binary);
        counts.write(reinterpret_cast<const char*>(&gCount), sizeof gCount);
      }
      _exit(played ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not play the drive and the putt");
      return;
    }
    PhaseFrames counts;
    std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(&counts), sizeof counts);
    for (int p = 0; p < kPhases; ++p) {
      total.frames[p] += counts.frames[p];
      total.passes[p] += counts.passes[p];
      total.seconds[p] += counts.seconds[p];
    }
  }
  for (int p = 0; p < kPhases; ++p) {
    if (p == kOther) continue;
    const double fps = total.seconds[p] > 0.0 ? static_cast<double>(total.frames[p]) / total.seconds[p] : 0.0;
    state.counters[std::string(kPhaseNames[p]) + "_fps"] = benchmark::Counter(fps);
    state.counters[std::string(kPhaseNames[p]) + "_frames"] = benchmark::Counter(static_cast<double>(total.frames[p]));
    // The meter draws outside the playback loop: its pictures are its frames.
    if (p != kMeter && total.seconds[p] > 0.0)
      state.counters[std::string(kPhaseNames[p]) + "_loop_fps"] =
          benchmark::Counter(static_cast<double>(total.passes[p]) / total.seconds[p]);
  }
  state.SetLabel(std::string(run.hardware ? "d3d " : "software ") + (run.resolution ? "800x600" : "640x480"));
}

BENCHMARK(BM_RoundFrames)
    ->ArgNames({"d3d", "res"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
