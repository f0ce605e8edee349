// golferstats plays a computer golfer's turn as the program plays it. The real program (its providers and
// ProgramMain, headless) lets the computer golfer Orla Fenwick play SEDGEFEN's first two holes alone and logs each
// of her turns as it ends; the tool then plays each turn again from the state and the generator the log has, and
// every shot must be the program's: the club, the shot type, the aim, the swing, the launch off the meter and where
// the ball stopped. A change to how the program plays a computer turn that the tool does not follow fails here.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "course/roster.h"
#include "demo.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/player.h"
#include "meterround.h"
#include "roundui/roundturn.h"
#include "sound/soundobject.h"
#include "stats.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/holetwo.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/tempfolder.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

// The log crosses from the program's process to the tool's as the bytes of its records (one build, one machine).
static_assert(std::is_trivially_copyable_v<ComputerTurnRecord>);

constexpr int kHoles = 2;

// On the program's thread at the main menu: Orla Fenwick alone takes part, and Tee off starts stroke play on
// SEDGEFEN's first two holes.
void OrlaTeesOffAlone() {
  TGame* g = CurrentGame();
  SeatOrlaFenwick(*g, 0);
  g->state.teeSet = 0;
  Svc().scene->SeedRandom15(7);
  BeginPlay(TeeOffButton);
  TGame* round = CurrentGame();
  round->state.firstHole = 0, round->state.hole = 0, round->state.holeCount = kHoles;
  if (TPlayer* p = round->players->GetPlayer(0)) p->option4 = 3;
}

// The program plays the hole; each of Orla's turns as its log gave it.
std::vector<ComputerTurnRecord> ProgramTurns(const std::string& root) {
  auto turns = std::make_shared<std::vector<ComputerTurnRecord>>();
  auto lock = std::make_shared<std::mutex>();
  RunningProgram program(root, root + "/registry.txt");
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([&] {
    // The idle sounds fall due at times that depend on how fast the machine runs: their draws come from a fixed
    // answer, never from the game's generator, which the shots read.
    SoundEnv().random31 = [] { return 0x2345u; };
    ComputerTurnTaken = [turns, lock](const ComputerTurnRecord& t) {
      std::lock_guard<std::mutex> hold(*lock);
      turns->push_back(t);
    };
    OrlaTeesOffAlone();
  }));
  // Each hole ends in the card, which a key takes away.
  for (int hole = 0; hole < kHoles; ++hole) {
    const bool ended = WaitUntil([&] { return ScoreCardPagesShown() > hole; }, 600000);
    EXPECT_TRUE(ended) << "hole " << hole + 1 << " did not end";
    if (!ended) break;
    if (hole + 1 == kHoles) break;
    keybd_event(VK_RETURN, 0x1C, 0, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  }
  std::vector<ComputerTurnRecord> seen;
  {
    std::lock_guard<std::mutex> hold(*lock);
    seen = *turns;
  }
  keybd_event(VK_RETURN, 0x1C, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(WaitUntil(MainMenuUp, 60000));
  EXPECT_EQ(program.Close(), 0);
  ComputerTurnTaken = nullptr;
  return seen;
}

std::string ShotText(const ComputerTurnRecord& t) {
  char line[400];
  std::snprintf(line, sizeof line,
                "club %d type %d aim %.4f %.4f power %.5f curve %.4f trajectory %.4f launch %.4f %.4f %.4f spin %.4f "
                "%.4f %.4f rest %.4f %.4f %.4f holed %d",
                int(t.club), t.shotType, t.aimPoint.x, t.aimPoint.y, t.power, t.curve, t.trajectory, t.launch.x,
                t.launch.y, t.launch.z, t.spin.x, t.spin.y, t.spin.z, t.rest.x, t.rest.y, t.rest.z, int(t.holed));
  return line;
}

bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

TEST(GolferStatsProgramTurns, EachComputerTurnOfTheProgramIsTheToolsTurnFromTheSameStart) {
  std::string pattern = TempFolderPattern("teebox_golferstats_turns");
  const std::string root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = kHoles;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(root, options, error)) << error;
  const std::string log = root + "/turns.bin";
  RunInChildProcess(
      [&] {
        const std::vector<ComputerTurnRecord> turns = ProgramTurns(root);
        std::ofstream(log, std::ios::binary)
            .write(reinterpret_cast<const char*>(turns.data()),
                   static_cast<std::streamsize>(turns.size() * sizeof(ComputerTurnRecord)));
      },
      900000);
  std::vector<ComputerTurnRecord> turns(fs::exists(log) ? fs::file_size(log) / sizeof(ComputerTurnRecord) : 0);
  std::ifstream(log, std::ios::binary)
      .read(reinterpret_cast<char*>(turns.data()),
            static_cast<std::streamsize>(turns.size() * sizeof(ComputerTurnRecord)));
  ASSERT_GE(turns.size(), static_cast<size_t>(2 * kHoles)) << "the holes were not played";

  ASSERT_TRUE(golferstats::SetUpStats(root));
  bool swung = false, putted = false;
  for (size_t k = 0; k < turns.size(); ++k) {
    const ComputerTurnRecord& program = turns[k];
    EXPECT_EQ(program.number, turns[0].number + k) << "a turn missing from the log";
    golferstats::ClearMeterShots();
    ComputerTurnRecord tool;
    ASSERT_TRUE(golferstats::ReplayTurn(program, tool)) << "turn " << k;
    // The tool swung the turn on the meter, as the program does.
    EXPECT_EQ(golferstats::MeterShots().size(), 1u) << "turn " << k;
    swung |= program.club != kPutter;
    putted |= program.club == kPutter;
    SCOPED_TRACE("turn " + std::to_string(k) + "\n  program " + ShotText(program) + "\n  tool    " + ShotText(tool));
    EXPECT_EQ(tool.club, program.club);
    EXPECT_EQ(tool.shotType, program.shotType);
    EXPECT_TRUE(Same(tool.plannedAim, program.plannedAim));
    EXPECT_EQ(tool.plannedPower, program.plannedPower);
    EXPECT_TRUE(Same(tool.aimPoint, program.aimPoint));
    EXPECT_EQ(tool.power, program.power);
    EXPECT_EQ(tool.curve, program.curve);
    EXPECT_EQ(tool.trajectory, program.trajectory);
    EXPECT_TRUE(Same(tool.launch, program.launch));
    EXPECT_TRUE(Same(tool.spin, program.spin));
    EXPECT_TRUE(Same(tool.rest, program.rest));
    EXPECT_EQ(tool.holed, program.holed);
  }
  EXPECT_TRUE(swung && putted) << "no full shot or no putt in two holes";
  golferstats::RemoveMeterRound();
  fs::remove_all(root);
}

}  // namespace
