// Frames a second of the real program: teebox started headless in this process on the demo installation (one
// hole), a golfer tees off and drives with three presses of the space bar, Ok is taken, and a putt is struck from a
// few yards short of the pin. What reaches the window is counted by what the person was watching: the swing meter
// ("meter"), the golfer's swing before the ball leaves ("swing"), the ball in the air and rolling ("flight") and a
// putt from its stroke to its end ("putt"). A new picture is a pass of the shot's playback loop, or in the meter a
// move of the needle; the window is handed each changed area of a picture apart ("presents"). A thread beside the
// program looks every quarter millisecond at what it shows and gives the time since its last look to the phase it
// sees (looking at each present on the program's thread would make the picture every time, which a window does
// not); "<phase>_fps" is new pictures a second of real time. Software and the render module (/D3D), at 640 x 480
// and 800 x 600. "<phase>_cpu_fps" is new pictures a second of the program thread's processor time (what a core of
// its own would give, whatever else runs on it). Each run plays in a child process of its own (the program keeps
// its state in globals). Before the drive the program is left alone for three seconds with the golfer aiming ("aim"):
// there "aim_presents_s" counts what reaches the window, "aim_fps" the render module's pages shown (a full picture
// of the view each; none in software) and "aim_cpu" the program thread's share of a core.
// The build's smoke run plays the same scenario on a clock 64 times as fast (the aim's wait too): its figures
// are not the program's.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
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
#include "platformlib/gfx/vortel.h"
#include "roundui/aftershot.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "inprocess.h"
#include "smoke.h"
#include "scene/ballanim.h"
#include "scene/shotanim.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/swing.h"
#include "teebox/providers.h"
#include "winapi/d3d/raster.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;
using Clock = std::chrono::steady_clock;

enum Phase { kAim, kMeter, kSwing, kFlight, kPutt, kOther, kPhases };
const char* const kPhaseNames[kPhases] = {"aim", "meter", "swing", "flight", "putt", "other"};

struct PhaseFrames {
  uint64_t presents[kPhases] = {};
  uint64_t pictures[kPhases] = {};
  double seconds[kPhases] = {};
  double cpuSeconds[kPhases] = {};  // of the program's thread
};

// Filled by the looking thread.
PhaseFrames gCount;
std::atomic<bool> gLooking{false};
std::atomic<bool> gPutting{false};
std::atomic<bool> gAiming{false};
// The render module's pages shown, counted by a wrapper round its page flip.
std::atomic<uint64_t> gFlips{0};
VortelInfoFn gModuleFlip = nullptr;
intptr_t CountedFlip() {
  ++gFlips;
  return gModuleFlip();
}
clockid_t gProgramClock;

double ProgramCpuSeconds() {
  timespec t{};
  clock_gettime(gProgramClock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Phase PhaseNow() {
  if (gAiming) return kAim;
  if (PowerMeter && PowerMeter->state != kMeterIdle) return kMeter;
  if (!GetReplayPlaying()) return kOther;
  if (gPutting) return kPutt;
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
  return p && GolferBall(*p).playing ? kFlight : kSwing;
}

void Look() {
  Clock::time_point last = Clock::now();
  uint32_t lastPass = ReplayFramesPresented;
  int32_t lastNeedle = PowerMeter ? PowerMeter->needle : 0;
  uint64_t lastPresent = wt::HostFrameCount();
  uint64_t lastFlips = gFlips;
  double lastCpu = ProgramCpuSeconds();
  while (gLooking) {
    std::this_thread::sleep_for(std::chrono::microseconds(250));
    const Clock::time_point now = Clock::now();
    const Phase phase = PhaseNow();
    const uint32_t pass = ReplayFramesPresented;
    const int32_t needle = PowerMeter ? PowerMeter->needle : lastNeedle;
    const uint64_t present = wt::HostFrameCount();
    const uint64_t flips = gFlips;
    const double cpu = ProgramCpuSeconds();
    gCount.seconds[phase] += std::chrono::duration<double>(now - last).count();
    gCount.cpuSeconds[phase] += cpu - lastCpu;
    lastCpu = cpu;
    gCount.presents[phase] += present - lastPresent;
    gCount.pictures[phase] += phase == kAim ? flips - lastFlips : phase == kMeter ? (needle != lastNeedle ? 1 : 0) : pass - lastPass;
    last = now, lastPass = pass, lastNeedle = needle, lastPresent = present, lastFlips = flips;
  }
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
        Svc().round->InRoundOnKeyPress(' ');
        wt::StopInputScript();
      },
      600000);
}

// The scenario in this process; false when the program did not get as far as the putt.
bool PlayAndCount(const std::string& demo, const std::string& registry, bool hardware) {
  PrepareProgramInProcess(demo, registry);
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
  std::thread looking;
  if (played) {
    gLooking = true;
    pthread_getcpuclockid(program.native_handle(), &gProgramClock);
    OnProgramThread([] {
      // In the live table and in every driver slot it is taken back from.
      if (vortellive.pageflip && vortellive.pageflip != CountedFlip) gModuleFlip = vortellive.pageflip;
      if (!gModuleFlip) return;
      vortellive.pageflip = CountedFlip;
      for (VortelDriver& d : vorteldrivers)
        if (d.pageflip == gModuleFlip) d.pageflip = CountedFlip;
    });
    looking = std::thread(Look);
    gAiming = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(3000 / wt::ClockRate()));
    gAiming = false;
    Swing(1350, 2200);
    // "Ok" is the after-shot menu's default row.
    OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); });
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
    gPutting = true;
    Swing(900, 1600);
  }
  gLooking = false;
  if (looking.joinable()) looking.join();
  wt::HostCloseWindow();
  program.join();
  return played;
}

struct Run {
  bool hardware;
  int resolution;  // 0: 640 x 480, 1: 800 x 600
  bool ragged;     // the rasteriser's four-row groups of any length (UseRaggedRowGroups), its default
};

// The installation the runs share, removed when the benchmark program ends (the runs' children end without it).
struct DemoRemover {
  std::string folder;
  ~DemoRemover() {
    std::error_code ec;
    if (!folder.empty()) fs::remove_all(folder, ec);
  }
};

std::string DemoFolder() {
  static DemoRemover remover;
  std::string& folder = remover.folder;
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
  const Run run{state.range(0) != 0, static_cast<int>(state.range(1)), state.range(2) != 0};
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
      if (benchsmoke::SmokeRun()) {
        setenv("WINAPI_CLOCK_RATE", "64", 1);
        wt::SetClockRate(64);
      }
      winapi::d3d::UseRaggedRowGroups(run.ragged);
      wt::PaceFlips(false);  // pictures as fast as they are drawn, not at the display's refresh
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
      total.presents[p] += counts.presents[p];
      total.pictures[p] += counts.pictures[p];
      total.seconds[p] += counts.seconds[p];
      total.cpuSeconds[p] += counts.cpuSeconds[p];
    }
  }
  for (int p = 0; p < kPhases; ++p) {
    if (p == kOther || total.seconds[p] <= 0.0) continue;
    const std::string name = kPhaseNames[p];
    state.counters[name + "_fps"] = benchmark::Counter(static_cast<double>(total.pictures[p]) / total.seconds[p]);
    state.counters[name + "_presents_s"] = benchmark::Counter(static_cast<double>(total.presents[p]) / total.seconds[p]);
    state.counters[name + "_s"] = benchmark::Counter(total.seconds[p]);
    if (p == kAim) {
      state.counters[name + "_cpu"] = benchmark::Counter(total.cpuSeconds[p] / total.seconds[p]);
    }
    // New pictures per second of the program thread's processor time: the rate a core of its own would give.
    if (total.cpuSeconds[p] > 0.0)
      state.counters[name + "_cpu_fps"] =
          benchmark::Counter(static_cast<double>(total.pictures[p]) / total.cpuSeconds[p]);
  }
  state.SetLabel(std::string(run.hardware ? "d3d " : "software ") + (run.resolution ? "800x600" : "640x480") +
                 (run.hardware && !run.ragged ? " groups of four" : ""));
}

BENCHMARK(BM_RoundFrames)
    ->ArgNames({"d3d", "res", "ragged"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1}})
    // The render module with the rasteriser's former row groups, to pair with (--benchmark_filter='d3d:1/res:1'
    // --benchmark_repetitions=N --benchmark_enable_random_interleaving=true).
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
