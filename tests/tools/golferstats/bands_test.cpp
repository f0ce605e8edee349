// Each level of the computer golfer scores in its band on SEDGEFEN in still air (docs/computer-golfer.md), over
// rounds from the tool's own seeds: fewer rounds than the tool's thirty, so each band is widened by the spread of
// their mean.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/core/services.h"
#include "meterround.h"
#include "stats.h"
#include "support/demo_installation.h"

namespace {

constexpr int kRounds = 8;

struct Band {
  int level;
  double low, high;  // strokes to par a round, as the tool measures over thirty rounds
};
// The bands the skill table was set for.
constexpr Band kBands[] = {{0, 16.0, 24.0}, {1, 10.0, 15.0}, {2, 6.0, 10.0}, {3, 2.0, 6.0}, {4, -2.0, 2.0}};
// The mean of kRounds rounds strays further from the thirty rounds' than the mean of thirty.
constexpr double kSampleMargin = 1.0;

class GolferBandsTest : public ::testing::TestWithParam<Band> {
 protected:
  static void SetUpTestSuite() {
    const std::string& demo = DemoInstallation("golferstats_bands", 18);
    ASSERT_NE(demo[0], '!') << demo;
    ASSERT_TRUE(golferstats::SetUpStats(demo));
  }
  static void TearDownTestSuite() {
    golferstats::RemoveMeterRound();
    RemoveDemoInstallation();
  }
};

TEST_P(GolferBandsTest, TheLevelsRoundsScoreInItsBand) {
  const Band band = GetParam();
  golferstats::LevelFigures f;
  for (int r = 0; r < kRounds; ++r) {
    Svc().scene->SeedRandom15(golferstats::RoundSeed(band.level, 0, r));
    ASSERT_TRUE(golferstats::PlayRound(band.level, 0, f)) << "round " << r << " did not end";
  }
  const double toPar = f.toPar / f.rounds;
  std::printf("level %d: %+.1f a round (best %+d, worst %+d) over %d rounds\n", band.level, toPar, f.best, f.worst,
              f.rounds);
  EXPECT_GE(toPar, band.low - kSampleMargin) << "level " << band.level << " plays better than its band";
  EXPECT_LE(toPar, band.high + kSampleMargin) << "level " << band.level << " plays worse than its band";
}

INSTANTIATE_TEST_SUITE_P(Levels, GolferBandsTest, ::testing::ValuesIn(kBands),
                         [](const ::testing::TestParamInfo<Band>& info) {
                           return "Level" + std::to_string(info.param.level);
                         });

}  // namespace
