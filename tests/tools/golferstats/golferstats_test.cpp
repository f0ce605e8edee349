// golferstats plays the computer golfer's turns as the program does: each shot swung on the round interface's meter
// (the planner's power put on the meter as its power mark, the swing-to-shot routine launching the ball), the club
// search and the launch from the in-round club records.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/services.h"
#include "golf/launch.h"
#include "meterround.h"
#include "roundui/powermeter.h"
#include "stats.h"
#include "support/demo_installation.h"

namespace {

constexpr int kHoles = 3;

class GolferStatsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string& demo = DemoInstallation("golferstats", kHoles);
    ASSERT_NE(demo[0], '!') << demo;
    ASSERT_TRUE(golferstats::SetUpStats(demo));
  }
  static void TearDownTestSuite() {
    golferstats::RemoveMeterRound();
    RemoveDemoInstallation();
  }
  // A round of the first holes from the seed: its strokes hole by hole, and the shots swung on the meter.
  static std::vector<int> Round(uint32_t seed, std::vector<golferstats::MeterShot>* shots = nullptr) {
    Svc().scene->SeedRandom15(seed);
    golferstats::ClearMeterShots();
    golferstats::LevelFigures f;
    EXPECT_TRUE(golferstats::PlayRound(4, 1, f, kHoles));
    if (shots) *shots = golferstats::MeterShots();
    return std::vector<int>(f.strokes, f.strokes + kHoles);
  }
};

// Every stroke of the round was swung on the meter: the mark is the planner's power on the meter's degree grid, and
// the ball was launched with the mark's power, as the program's meter launches a computer golfer's shot.
TEST_F(GolferStatsTest, EveryComputerShotIsSwungOnTheMeter) {
  std::vector<golferstats::MeterShot> shots;
  const std::vector<int> strokes = Round(1234, &shots);
  int total = 0;
  for (int s : strokes) {
    EXPECT_GT(s, 0);
    total += s;
  }
  ASSERT_EQ(static_cast<int>(shots.size()), total) << "a stroke not swung on the meter";
  // The round's own meter (a meter made here would take its place).
  ASSERT_NE(PowerMeter, nullptr);
  const TPowerMeterUI& meter = *PowerMeter;
  for (const golferstats::MeterShot& shot : shots) {
    EXPECT_EQ(shot.powerMark % kMeterDegree, 0);
    EXPECT_EQ(shot.powerMark, meter.PowerToMeterPos(shot.plannedPower));
    EXPECT_EQ(shot.finalPower, shot.markPower);
  }
}

// One seed gives one round, the same whenever it is played; the figures are the meter's, not those of the golf
// library's own launch, which the tool measured before (the same seed there plays another round).
TEST_F(GolferStatsTest, OneSeedPlaysOneRoundOnTheProgramsPath) {
  const std::vector<int> first = Round(77);
  EXPECT_EQ(Round(77), first);
  std::vector<golferstats::MeterShot> shots;
  Round(77, &shots);
  ASSERT_FALSE(shots.empty());
  bool quantised = false;
  for (const golferstats::MeterShot& shot : shots) quantised |= shot.markPower != shot.plannedPower;
  EXPECT_TRUE(quantised) << "the meter's steps changed no power: the path cannot be told from the library's";
}

}  // namespace
