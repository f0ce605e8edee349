// Short shots round the first green of the demo course, played through the game's own hole loading, in still air
// and in a strong wind from every side: every flight comes down within the arc's step limit (the golfer is never
// told "The ball is outta here!") and every ball comes to rest on the course, on the ground.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "course/terrain.h"
#include "demo.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"
#include "golf/ballflight.h"
#include "golf/ballmath.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/modes.h"
#include "support/demo_installation.h"
#include "teebox/providers.h"
#include "winapi/testing.h"

namespace {

using namespace ballmath;

constexpr float kArcStep = 0.025f;  // the predicted arc's step and its limit
constexpr int kArcSteps = 501;

TEST(SedgefenRoundTest, EveryShortShotRoundTheFirstGreenComesDownAndRestsOnTheCourse) {
  char pattern[] = "/tmp/teebox_sedgefen_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  mkdemo::DemoOptions options;
  options.holes = 2;
  std::string error;
  ASSERT_TRUE(MakeDemoInstallationCached(folder, options, error)) << error;
  winapi::testing::Reset();
  winapi::testing::MapDrive('C', folder);
  ResetServices();
  InstallProviders();
  PathRecord root{};
  std::strcpy(root.drive, "c:");
  PathSetDirectory(&root, "\\");
  Svc().preferences->InitFile(root);
  ASSERT_EQ(Svc().catalogue->CreateCourseList(), 0);
  Svc().catalogue->BuildCourseList(root, nullptr);
  ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
  Svc().game->SetDefaultCourse();
  TGame* g = CurrentGame();
  ASSERT_NE(g, nullptr);
  ASSERT_EQ(g->courseName, "SEDGEFEN");
  g->state.hole = 0;
  ASSERT_EQ(g->LoadHole(), 0);
  const Vector3 pin = g->pinPosition;

  // Chips and pitches at the pin from all round the green, in still air and in a 30 mph wind from eight sides.
  const struct {
    float yps, degrees, rpm;
  } shots[] = {{9.0f, 15.0f, 4000.0f}, {12.0f, 15.0f, 4000.0f}, {9.0f, 30.0f, 4000.0f},
               {12.0f, 45.0f, 4000.0f}, {16.0f, 30.0f, 6000.0f}, {16.0f, 60.0f, 8000.0f}};
  int played = 0, treeHits = 0;
  std::vector<std::string> faults;
  for (int wind = -1; wind < 8; ++wind) {
    if (wind < 0)
      BallSetWind(0, 0);
    else
      BallSetWind(30, static_cast<uint16_t>(wind * 0x2000));
    for (float reach : {10.0f, 16.0f, 19.0f, 28.0f, 40.0f})
      for (int bearing = 0; bearing < 48; ++bearing) {
        const float a = static_cast<float>(bearing) * 2.0f * 3.14159265f / 48.0f;
        const float x = pin.x + reach * std::cos(a), y = pin.y + reach * std::sin(a);
        const uint8_t surface = GetTerrainSurface(x, y);
        if (surface == kSurfaceOutside || BallIsWaterSurface(surface)) continue;
        // Not by the hole's edge, off which a ball may fairly run.
        if (GetCellIndex(x - 12.0f, y - 12.0f) < 0 || GetCellIndex(x + 12.0f, y + 12.0f) < 0) continue;
        const Vector3 at{x, y, GetTerrainHeight(x, y)};
        const Vector3 toPin = unit(Vector3{pin.x - x, pin.y - y, 0.0f});
        for (const auto& s : shots) {
          char where[160];
          std::snprintf(where, sizeof where, "wind %d, %.0f yd at %d/48, %.0f yd/s at %.0f deg: ", wind, reach, bearing,
                        s.yps, s.degrees);
          BallState b;
          BallStateReset(&b);
          BallPlaceAt(&b, at);
          b.lie = static_cast<uint8_t>(surface >> 4);
          BallLaunchVector(&b, toPin, s.yps, s.degrees * 3.14159265f / 180.0f, s.rpm / 60.0f, 0.0f);
          BallFlightStart(&b);
          BallState arc = b;
          for (int i = 0; i < kArcSteps && !BallFirstContact(&arc); ++i) BallStep(&arc, kArcStep);
          BallRunShot(&b, kBallStepSeconds, false);
          ++played;
          treeHits += b.Flag(kBallFlagObjectHit);
          const float above = b.position.z - GetTerrainHeight(b.position.x, b.position.y);
          char fault[96] = "";
          if (!BallFirstContact(&arc))
            std::snprintf(fault, sizeof fault, "the arc flies off, %.1f yd up", arc.position.z);
          else if (BallIsMoving(&b) || b.Flag(kBallFlagOutOfBounds))
            std::snprintf(fault, sizeof fault, "ends moving or off the course");
          else if (std::fabs(above) > 0.01f)
            std::snprintf(fault, sizeof fault, "rests %.2f yd above the ground", above);
          if (*fault) faults.push_back(where + std::string(fault));
        }
      }
  }
  EXPECT_GT(played, 1000);
  EXPECT_GT(treeHits, 0) << "no shot met a tree";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  for (size_t i = 1; i < std::min<size_t>(faults.size(), 12); ++i) ADD_FAILURE() << faults[i];
  BallSetWind(0, 0);
  Svc().game->DeleteGame();
  Svc().catalogue->FreeCourseList();
  ResetServices();
  winapi::testing::Reset();
  std::filesystem::remove_all(folder);
}

}  // namespace
