// One step of a held arrow key in the real program: teebox started headless in this process on the demo
// installation (one hole) at 800 x 600, drawing in software; a golfer tees off and, once the swing is awaited, each
// step is the key's pass through the aim loop on the program's thread: the aim turned half a degree, the flight
// predicted again, the arc with its markers and the controls drawn over the hole's view, and the frame presented.
// The program keeps its state in globals: it is started once and serves every run of the case.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "inprocess.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "golf/player.h"
#include "framework/ui/eventhandler.h"
#include "roundui/targeting.h"
#include "roundui/roundturn.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

constexpr float kHalfDegreeTurn = 0.0087266f;  // an arrow key's turn of the aim

struct Program {
  std::string demo;
  std::thread thread;
  bool aiming = false;
  std::string error;

  ~Program() { Close(); }

  void Close() {
    if (thread.joinable()) {
      wt::HostCloseWindow();
      thread.join();
    }
    std::error_code ec;
    if (!demo.empty()) fs::remove_all(demo, ec);
    demo.clear();
  }

  // Started, on the tee with the swing awaited; false (and why) when it got no further.
  bool Start() {
    char pattern[] = "/tmp/bench_aim_step_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return Fail("no temporary folder");
    demo = made;
    mkdemo::DemoOptions options;
    options.holes = 1;
    std::string why;
    if (!MakeDemoInstallationCached(demo, options, why)) return Fail("demo: " + why);
    const std::string registry = demo + "/bench.registry.txt";
    std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                            << "\"3D Enable Flag\"=dword:0\n"
                            << "\"Game Screen Resolution\"=dword:1\n";
    PrepareProgramInProcess(demo, registry);
    wt::PaceFlips(false);  // the step's own cost, not the display's refresh
    thread = std::thread([] {
      std::string name = "teebox", nointro = "/NOINTRO", nodemo = "/NODEMO";
      std::vector<char*> argv{name.data(), nointro.data(), nodemo.data(), nullptr};
      ProgramMain(3, argv.data());
    });
    if (!WaitUntil([] { return Loop().queueWindow && IsAppActive() && wt::HostFrameCount() > 0; }, 60000))
      return Fail("the program did not start");
    // A person plays the first slot, from the first tees.
    const auto person = [] {
      CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
      CurrentGame()->state.teeSet = 0;
    };
    if (!TeeOffFromMainMenu("Ada", person, 60000)) return Fail("no main menu");
    if (!WaitUntil(AskAwaitingSwing, 60000)) return Fail("no swing awaited on the tee");
    aiming = true;
    return true;
  }

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }
};

Program& TheProgram() {
  static Program program;
  static const bool started = program.Start();
  (void)started;
  return program;
}

// range(0) 0: the step as the game takes it (the arc and the controls composed again over the view's picture);
// 1: the same step with the hole's view drawn anew under them, as every step was drawn before, to set beside it.
void BM_AimStepRedrawnAndPresented(benchmark::State& state) {
  Program& program = TheProgram();
  if (!program.aiming) {
    state.SkipWithError(program.error.c_str());
    return;
  }
  const bool viewDrawnAgain = state.range(0) != 0;
  uint32_t presented = 0;
  int width = 0, height = 0;
  // The steps run where the key's loop runs them: on the program's thread, between two of its messages.
  OnProgramThread(
      [&] {
        TargetingArcEventHandler* arc = CurrentTargetingHandler;
        TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
        width = Facts().screenWidth, height = Facts().screenHeight;
        // The gesture's first pass draws the view; the held key's passes after it are measured.
        InvalidateRoundView();
        arc->AimKeyStep(kKeyLeft, false, false);
        const uint32_t before = AimFramesPresented;
        // Ten degrees to the left and back, so the aim stays on the hole however many steps are measured.
        int step = 1;
        for (auto _ : state) {
          const uint16_t key = (step++ / 20) % 2 == 0 ? kKeyLeft : kKeyRight;
          if (!viewDrawnAgain) {
            arc->AimKeyStep(key, false, false);
            continue;
          }
          AimPoint = TurnAim(p->ball.position, AimPoint, key == kKeyLeft ? kHalfDegreeTurn : -kHalfDegreeTurn);
          arc->ArcDelayedRedrawTime = timeGetTime() + 1000;
          UpdateTargeting(arc, p->clubChosenByHand ? 0 : 1, 1, 0, 1);
          AimFrameServices(true);
        }
        presented = AimFramesPresented - before;
      },
      kUntilDone);
  state.counters["frames_presented"] = static_cast<double>(presented);
  state.SetLabel(std::string(viewDrawnAgain ? "view drawn again, " : "") + "software " + std::to_string(width) + "x" +
                 std::to_string(height));
}
BENCHMARK(BM_AimStepRedrawnAndPresented)->ArgName("view_drawn_again")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheProgram().Close();
  return 0;
}
