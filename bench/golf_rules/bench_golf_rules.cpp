// The computer golfer's decision: a long tee shot (aim search over candidates) and a putt (compensated aim).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "course/holedata.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "golf/overhead.h"
#include "holewriter.h"
#include "winapi/testing.h"

namespace {

// The hole files a benchmark wrote, removed when it ends.
void removeHoleFiles() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
    if (e.path().filename().string().rfind("bench_golf_rules_", 0) == 0) std::filesystem::remove(e.path(), ec);
}

// The demonstration hole stands for every hole of the round.
class BenchHoles : public CourseCatalogueProvider {
 public:
  std::string base;
  std::string HoleFile(int, int) override { return base + ".hnf"; }
};
BenchHoles holes;

// A game of one computer golfer on a demonstration hole of the given depth, its ball at `from`.
TGame* ready(uint32_t depth) {
  const std::string base =
      (std::filesystem::temp_directory_path() / ("bench_golf_rules_" + std::to_string(depth))).string();
  holewriter::WriteHole(holewriter::DemoHole(48, depth, 11), base);
  // The game reads its holes by their Windows paths.
  winapi::testing::MapDrive('T', std::filesystem::temp_directory_path().string());
  holes.base = "T:\\bench_golf_rules_" + std::to_string(depth);
  Svc().catalogue = &holes;
  CreateGame(kModeStroke);
  TGame* g = CurrentGame();
  g->players->SetComputer(0, true);
  TPlayer* p = g->players->GetPlayer(0);
  p->flags |= kGolferTakesPart;
  p->bag = 0x1FFFFF;
  g->SetOptionField(5, 4);
  if (g->LoadHole() != 0) return nullptr;
  g->SetCurrentPlayer(0);
  return g;
}

void decide(benchmark::State& state, TGame* g) {
  if (!g) return state.SkipWithError("the hole did not load");
  Svc().scene->SeedRandom15(1);
  for (auto _ : state) {
    AimRecord aim;
    ResetAimRecord(&aim);
    aim.stage = 2;
    ComputerGolferPlay(&aim);
    benchmark::DoNotOptimize(aim.power);
  }
  DeleteCurrentGame();
  removeHoleFiles();
}

void BM_DecideLongTeeShot(benchmark::State& state) { decide(state, ready(400)); }
BENCHMARK(BM_DecideLongTeeShot)->Unit(benchmark::kMillisecond);

void BM_DecidePutt(benchmark::State& state) {
  TGame* g = ready(170);
  if (!g) return state.SkipWithError("the hole did not load");
  TPlayer* p = g->players->GetPlayer(0);
  PlaceBallAt(p, Vector3{g->pinPosition.x + 3.0f, g->pinPosition.y - 6.0f, 0.0f});
  decide(state, g);
}
BENCHMARK(BM_DecidePutt)->Unit(benchmark::kMillisecond);

// One frame of the overhead view at 800 x 600 (its 120 x 240 picture) while a ball flies: the ball passed, the
// picture composed from the hole's map with the track, the balls and the pin.
void BM_OverheadFrame(benchmark::State& state) {
  TGame* g = ready(400);
  if (!g) return state.SkipWithError("the hole did not load");
  TOverhead& o = Overhead();
  o.SetRect(MARect{8, 96, 128, 336});
  o.BuildMapImage();
  o.DrawShotLine(g->teePosition, g->pinPosition, 0);
  o.SetShown(true);
  float y = g->teePosition.y;
  for (auto _ : state) {
    y = y > g->pinPosition.y ? g->teePosition.y : y + 0.5f;
    o.ProjectGolfer(0, Vector3{g->teePosition.x, y, 0.0f});
    o.Draw(g, 1);
    benchmark::DoNotOptimize(o.Picture().data());
  }
  o.Release();
  DeleteCurrentGame();
  removeHoleFiles();
}
BENCHMARK(BM_OverheadFrame)->Unit(benchmark::kMicrosecond);

// The hole's map built, once a hole.
void BM_OverheadMap(benchmark::State& state) {
  TGame* g = ready(400);
  if (!g) return state.SkipWithError("the hole did not load");
  TOverhead& o = Overhead();
  o.SetRect(MARect{8, 96, 128, 336});
  for (auto _ : state) benchmark::DoNotOptimize(o.BuildMapImage());
  (void)g;
  o.Release();
  DeleteCurrentGame();
  removeHoleFiles();
}
BENCHMARK(BM_OverheadMap)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
