// golferstats: how the computer golfer of each level plays the demo course, headless. It plays rounds of stroke
// play on SEDGEFEN in still air and in the game's default wind and prints, per level, the mean score to par, the
// putts and three-putts per round and the share of putts holed by their length (from the rounds' own putts and from
// a drill of putts around every pin); then how far a drive rolls on each Fairway choice and a 7-iron on a green
// on each Greens choice.
//
//   golferstats [--rounds N] [--drill N] [--levels A-B] FOLDER     (--rounds 0: the rolls alone)
//
// FOLDER holds a demo installation (made there by mkdemo's generator when it has no DATA folder).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "demo.h"
#include "framework/core/services.h"
#include "stats.h"

namespace {

struct Options {
  int rounds = 30;
  int drill = 40;  // putts per length, level and hole
  int firstLevel = 0, lastLevel = 4;
  std::string folder;
};

bool Parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) o.rounds = std::atoi(argv[++i]);
    else if (a == "--drill" && i + 1 < argc) o.drill = std::atoi(argv[++i]);
    else if (a == "--levels" && i + 1 < argc && std::sscanf(argv[++i], "%d-%d", &o.firstLevel, &o.lastLevel) == 2) {
    } else if (!a.empty() && a[0] != '-' && o.folder.empty()) o.folder = a;
    else return false;
  }
  o.firstLevel = std::clamp(o.firstLevel, 0, 4);
  o.lastLevel = std::clamp(o.lastLevel, o.firstLevel, 4);
  return !o.folder.empty() && o.rounds >= 0 && o.drill >= 0;
}
}  // namespace

using namespace golferstats;

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: golferstats [--rounds N] [--drill N] [--levels A-B] FOLDER\n");
    return 2;
  }
  namespace fs = std::filesystem;
  if (!fs::exists(fs::path(o.folder) / "DATA")) {
    std::string error;
    mkdemo::DemoOptions demo;
    demo.commentary = false;
    if (!mkdemo::MakeDemoInstallation(o.folder, demo, error)) {
      std::fprintf(stderr, "golferstats: %s\n", error.c_str());
      return 1;
    }
  }
  if (!SetUpStats(o.folder)) return 1;

  std::printf("The computer golfer on SEDGEFEN (par 72): %d rounds a level in each wind; holed shares of putts from"
              " the rounds and (drill) of %d putts a length round every pin.\n\n",
              o.rounds, o.drill * 18);
  for (int wind = 0; wind < 2 && o.rounds > 0; ++wind) {
    std::printf("%s\n", wind == 0 ? "Still air" : "Default wind (Breezy, no gusts)");
    std::printf("level | to par (best, worst) | putts/round | 3-putts/round | holed 1 yd   2 yd   4 yd  10 yd"
                " | drill 1 yd   2 yd   4 yd  10 yd\n");
    for (int level = o.firstLevel; level <= o.lastLevel; ++level) {
      LevelFigures f;
      for (int r = 0; r < o.rounds; ++r) {
        Svc().scene->SeedRandom15(RoundSeed(level, wind, r));
        if (!PlayRound(level, wind, f)) {
          std::fprintf(stderr, "golferstats: a round did not end\n");
          return 1;
        }
      }
      Svc().scene->SeedRandom15(RoundSeed(level, wind, o.rounds));
      if (o.drill > 0) PuttingDrill(level, wind, o.drill, f);
      std::printf("  %d   | %+6.1f (%+3d, %+3d)   | %8.1f    | %8.2f      |", level, f.toPar / f.rounds, f.best,
                  f.worst, f.putts / f.rounds, f.threePutts / f.rounds);
      for (const Share& s : f.roundPutts) std::printf(" %s", s.Text().c_str());
      std::printf(" |      ");
      for (const Share& s : f.drill) std::printf(" %s", s.Text().c_str());
      std::printf("\n");
      std::fflush(stdout);
    }
    std::printf("\n");
  }

  std::printf("Roll (yards from the first bounce to rest, still air, full power)\n");
  const char* fairways[] = {"Dry", "Normal", "Damp"};
  const char* greens[] = {"Fast", "Normal", "Slow"};
  for (int c = 0; c < 3; ++c) {
    const Roll r = RollOf(0, 0x10, c, 1);
    std::printf("  driver landing on the fairway, Fairway %-6s: %5.1f (%d holes)\n", fairways[c],
                r.shots ? r.yards / r.shots : 0.0, r.shots);
  }
  for (int c = 0; c < 3; ++c) {
    const Roll r = RollOf(13, 0x70, 1, c);
    std::printf("  7-iron landing on the green, Greens %-6s:   %5.1f (%d holes)\n", greens[c],
                r.shots ? r.yards / r.shots : 0.0, r.shots);
  }
  return 0;
}
