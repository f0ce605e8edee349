// The real program (its providers and ProgramMain, headless) plays SEDGEFEN's second hole twice from the same seeds:
// Ada, the person at this machine, swings by script on the virtual clock and the computer golfer Orla Fenwick plays
// beside her, once showing her aim before each of her swings and once not. Showing the aim is only showing: every
// shot of hers leaves from the same place with the same club, launch and spin and comes to rest in the same place,
// and the card is the same. Shown, each of her turns shows the flight she plans over the view.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "demo.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/roundturn.h"
#include "roundui/shotbuttons.h"
#include "roundui/targeting.h"
#include "sound/soundobject.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/holetwo.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/scenewatch.h"
#include "support/swing.h"
#include "support/tempfolder.h"
#include "winapi/testing.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// What the round by script shows: each of Orla's shots as the game kept it when its flight began ("orla ..."), each
// of Ada's ("ada ..."), the aim frames presented while Orla played, and the card.
struct HoleSeen {
  std::string shots;
  uint32_t orlaShots = 0, orlaAimFrames = 0;
  uint32_t orlaFlightsShown = 0;  // her turns with frames of her planned flight
  std::string card;
};

std::string ShotLine(const SavedShot& s) {
  char line[320];
  const BallState& b = s.launched;
  std::snprintf(line, sizeof line,
                "%s stroke %u club %d from %.4f %.4f %.4f launch %.4f %.4f %.4f spin %.4f %.4f %.4f rest %.4f %.4f "
                "%.4f holed %d",
                s.slot == 1 ? "orla" : "ada", s.shotIndex + 1, int(b.club), b.position.x, b.position.y,
                b.position.z, b.velocity.x, b.velocity.y, b.velocity.z, b.spin.x, b.spin.y, b.spin.z, s.rest.x,
                s.rest.y, s.rest.z, int(s.holed));
  return line;
}

HoleSeen PlayHoleTwo(const std::string& demo, bool aimShown) {
  HoleSeen seen;
  RunningProgram program(demo, demo + "/registry.txt");
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  // Every shot as the game kept it, taken as its flight starts to play back; the aim frames of Orla's turns.
  auto kept = std::make_shared<HoleSeen>();
  auto framesBefore = std::make_shared<uint32_t>(0);
  auto flightFrames = std::make_shared<uint32_t>(0);
  std::unique_ptr<WatchedScene> watcher;
  EXPECT_TRUE(OnProgramThread([&] {
    // The idle sounds fall due at times that depend on how fast the machine runs: their draws come from a fixed
    // answer, never from the game's generator, which the shots read.
    SoundEnv().random31 = [] { return 0x2345u; };
    ComputerGolferAimShown = aimShown;
    *framesBefore = AimFramesPresented;
    const auto flightShown = [flightFrames] {
      const TargetingArcEventHandler* arc = CurrentTargetingHandler;
      if (arc && arc->plannedFlightShown && arc->ShownOverView()) ++*flightFrames;
    };
    watcher = std::make_unique<WatchedScene>(Svc().scene, flightShown, [kept, framesBefore, flightFrames] {
      const TGame* g = CurrentGame();
      if (!g || !g->hasLastShot) return;
      // The frames since the last shot began: the turn of this shot's golfer.
      const uint32_t frames = AimFramesPresented - *framesBefore;
      *framesBefore = AimFramesPresented;
      const uint32_t flight = *flightFrames;
      *flightFrames = 0;
      kept->shots += ShotLine(g->lastShot) + "\n";
      if (g->lastShot.slot != 1) return;
      ++kept->orlaShots;
      kept->orlaAimFrames += frames;
      if (flight > 0) ++kept->orlaFlightsShown;
    });
    watcher->Install();
    TeeOffOnHoleTwo();
  }));
  bool cardShown = false;
  for (int shot = 0; shot < 20 && !cardShown; ++shot) {
    const bool ready = WaitUntil([&] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); }, 120000);
    EXPECT_TRUE(ready) << "shot " << shot;
    if (!ready || (cardShown = ScoreCardPagesShown() > 0)) break;
    EXPECT_TRUE(OnProgramThread(
        [&] {
          ScriptedSwing(static_cast<uint32_t>(7 + shot));
          Svc().round->InRoundOnKeyPress(VK_RETURN);
          // Orla plays next, from a seed of her own.
          Svc().scene->SeedRandom15(static_cast<uint32_t>(100 + shot));
        },
        120000));
  }
  if (!cardShown) cardShown = WaitUntil([] { return ScoreCardPagesShown() > 0; }, 120000);
  EXPECT_TRUE(cardShown);
  // The card's page is drawn before it takes messages: on a busy machine that is a while, as for the shots' calls.
  EXPECT_TRUE(OnProgramThread(
      [&] {
        watcher->Remove();
        seen = *kept;
      },
      120000));
  keybd_event(VK_RETURN, 0x1C, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  // The round's end brings the main menu back.
  EXPECT_TRUE(WaitUntil(MainMenuUp, 60000));
  seen.card = LastCardGolferRow();
  EXPECT_EQ(program.Close(), 0);
  return seen;
}

// Plays the hole in a child process on an installation of its own; what it saw, written to a file there.
HoleSeen PlayedInChild(bool aimShown) {
  std::string pattern = TempFolderPattern(aimShown ? "teebox_aimshown" : "teebox_aimnotshown");
  const std::string root = mkdtemp(pattern.data());
  mkdemo::DemoOptions options;
  options.holes = 2;
  std::string error;
  EXPECT_TRUE(MakeDemoInstallationCached(root, options, error)) << error;
  const std::string path = root + "/seen.txt";
  RunInChildProcess(
      [&] {
        const HoleSeen seen = PlayHoleTwo(root, aimShown);
        std::ofstream(path) << seen.orlaShots << " " << seen.orlaAimFrames << " " << seen.orlaFlightsShown << "\n"
                            << seen.card << "\n" << seen.shots;
      },
      900000);
  HoleSeen seen;
  std::ifstream in(path);
  in >> seen.orlaShots >> seen.orlaAimFrames >> seen.orlaFlightsShown;
  in.ignore(1);
  std::getline(in, seen.card);
  seen.shots.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove_all(root);
  return seen;
}

// The first line of `shots` that `expected` does not have there, with its number; empty when they are alike.
std::string FirstDifference(const std::string& expected, const std::string& shots) {
  std::istringstream a(expected), b(shots);
  std::string la, lb;
  for (int n = 1;; ++n) {
    const bool ha = static_cast<bool>(std::getline(a, la)), hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return {};
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(n) + ": without the aim \"" + (ha ? la : "(end)") + "\", with it \"" +
             (hb ? lb : "(end)") + "\"";
  }
}

TEST(ComputerGolferAim, AHoleWithTheComputerGolfersAimShownIsTheHolePlayedWithoutIt) {
  const HoleSeen shown = PlayedInChild(true);
  const HoleSeen notShown = PlayedInChild(false);
  ASSERT_GT(notShown.orlaShots, 0u) << "Orla played no shot:\n" << notShown.shots;
  // Each of her turns showed her aim in its steps, and none did with the display off.
  EXPECT_GE(shown.orlaAimFrames, shown.orlaShots * static_cast<uint32_t>(kShowAimSteps));
  EXPECT_EQ(notShown.orlaAimFrames, 0u);
  EXPECT_EQ(shown.orlaFlightsShown, shown.orlaShots);
  EXPECT_EQ(notShown.orlaFlightsShown, 0u);
  EXPECT_EQ(shown.orlaShots, notShown.orlaShots);
  EXPECT_EQ(FirstDifference(notShown.shots, shown.shots), "") << "--- without the aim\n"
                                                               << notShown.shots << "--- with it\n" << shown.shots;
  EXPECT_FALSE(shown.card.empty());
  EXPECT_EQ(shown.card, notShown.card);
}

}  // namespace
