/*
 * Checks how a stroke is turned into a ball's starting motion, and how a prediction of that stroke
 * agrees with playing it. The fixture puts a golfer and a ball on flat fairway 250 yards short of
 * the aim point, and the tests then vary the club, lie, power, curve or ground. Input passes
 * mostly through globals such as ActiveGolferRecord, ShotMeter and ShotAimPoint, so these must be
 * set before BallLaunch or PredictShot is called. Launch tests read the resulting speed and spin
 * directly, while the putting and prediction tests also step the ball to rest. The last test
 * covers the yardages shown for clubs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/ground.h"
#include "golf/ballflight.h"
#include "golf/ballmath.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"
#include "golf/predict.h"
#include "golf/surfaces.h"

namespace {

using namespace ballmath;

constexpr float kPi = 3.14159265f;

// The two values alternate, so a caller that draws twice gets both of them, and the sum of the two
// remainders is the same whichever comes first.
uint32_t g_randoms[2];
int g_randomAt = 0;
uint32_t fixedRandom() { return g_randoms[g_randomAt++ % 2]; }

class Launch : public ::testing::Test {
 protected:
  // The ground has to exist before the ball is placed on it. The lie is set after the reset and
  // the placing, so that the value 1 is what the launch sees. The bag mask 0x1FFFFF has bits 0 to
  // 20 set, one for each club number the tests use.
  void SetUp() override {
    SurfaceTableReset();
    BallClearCup();
    ShotMeter = ShotMeterValues{};
    GuideSwitch = ComputerChoiceSwitch = false;
    golfer.bag = 0x1FFFFF;
    golfer.SetClub(0);
    ActiveGolferRecord = &golfer;
    ASSERT_TRUE(balltest::makeGround(60, 520, 0x10));
    BallStateReset(&ball);
    BallPlaceAt(&ball, Vector3{0.0f, -200.0f, 0.0f});
    ball.lie = 1;
    ShotAimPoint = Vector3{0.0f, 50.0f, 0.0f};
  }
  // The global golfer pointer refers to a member of this fixture, so it must be cleared before the
  // fixture is destroyed. The random source and the two switches are global too and would
  // otherwise carry over into later tests.
  void TearDown() override {
    FreeHoleTerrain();
    ActiveGolferRecord = nullptr;
    SetRandom31Source(nullptr);
    GuideSwitch = ComputerChoiceSwitch = false;
  }
  // Elevation above the horizontal in radians, from the vertical speed over the combined x and y
  // speed, so the direction of the shot does not matter.
  float launchAngle() const {
    const Vector3 v = ball.velocity;
    return std::atan2(v.z, std::sqrt(v.x * v.x + v.y * v.y));
  }
  playerInfo_s golfer;
  BallState ball;
};

// The first two cases share the high nibble 2 but expect different records, so the high nibble
// alone does not settle the match.
TEST_F(Launch, ClubTableFindByLie) {
  struct Case {
    uint8_t surface, detail;
    float speedFactor, surfaceFactor;
  } cases[] = {{0x20, 1, 0.6f, 1.2f}, {0x2F, 5, 0.8f, 1.1f}, {0x10, 0, 1.0f, 1.0f}, {0xD0, 0, 0.95f, 1.0f},
               {0x40, 3, 0.75f, 0.8f}};
  for (const Case& c : cases) {
    const LieLaunchRecord* r = ClubTableFind(c.surface, c.detail);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->speedFactor, c.speedFactor) << int(c.surface);
    EXPECT_EQ(r->surfaceFactor, c.surfaceFactor) << int(c.surface);
  }
}

// Each draw is reduced modulo the lie's spread in steps of a hundredth of a degree, and the
// spread's midpoint is taken off. For spread 0.3 that is 10 + 7 - 15 = 2, or 0.02 degrees; for
// spread 1.0 it is 0 + 37 - 50 = -13, or -0.13 degrees. The rough setting widens the result by
// half on surface 0x30 but not on 0x10, and either switch removes it.
TEST_F(Launch, AimDeviationFromTheLiesSpread) {
  SetRandom31Source(fixedRandom);
  g_randoms[0] = 1000;
  g_randoms[1] = 37;
  struct Case {
    uint8_t surface;
    uint8_t roughSetting;
    bool guide, computer;
    float expected;
  } cases[] = {
      {0x10, 0, false, false, (1000 % 15 + 37 % 15 - 15) * 2.0f * kPi / 36000.0f},  // spread 0.3
      {0x30, 0, false, false, (1000 % 50 + 37 % 50 - 50) * 2.0f * kPi / 36000.0f},  // spread 1.0
      {0x30, 1, false, false, (1000 % 50 + 37 % 50 - 50) * 2.0f * kPi / 36000.0f * 1.5f},
      {0x10, 1, false, false, (1000 % 15 + 37 % 15 - 15) * 2.0f * kPi / 36000.0f},
      {0x30, 1, true, false, 0.0f},
      {0x30, 1, false, true, 0.0f},
  };
  for (const Case& c : cases) {
    golfer.roughCondition = c.roughSetting;
    GuideSwitch = c.guide;
    ComputerChoiceSwitch = c.computer;
    g_randomAt = 0;
    // Starting from a nonzero value shows that the deviation is added to what the caller passes
    // in, whereas curve and trajectory are scaled in place.
    float deviation = 0.25f;
    float curve = 20.0f, trajectory = 10.0f;
    BallClubLaunchParams(c.surface, 0, 5, 1.0f, &curve, &trajectory, &deviation, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
    EXPECT_FLOAT_EQ(deviation, 0.25f + c.expected) << int(c.surface);
    const LieLaunchRecord* r = ClubTableFind(c.surface, 0);
    EXPECT_FLOAT_EQ(curve, 20.0f * r->curveFactor);
    EXPECT_FLOAT_EQ(trajectory, 10.0f * r->trajectoryFactor);
  }
}

TEST_F(Launch, FullDriverLeavesAtTheClubsSpeedAndAngle) {
  BallLaunch(&ball, 0, 0, 0, 1.0f);
  EXPECT_FLOAT_EQ(BallLaunchSpeed, 63.35f);
  EXPECT_FLOAT_EQ(length(ball.velocity), 63.35f);
  EXPECT_NEAR(launchAngle(), 19.2f * kPi / 180.0f, 1e-5f);
  EXPECT_NEAR(ball.velocity.x, 0.0f, 1e-5f);
  EXPECT_GT(ball.velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(AimDistance, 250.0f);
  EXPECT_EQ(ShotTargetPoint.y, 50.0f);
  EXPECT_FLOAT_EQ(ball.spin.x, 2900.0f / 60.0f);  // backspin about +x for a ball flying along +y
  EXPECT_EQ(ball.spin.z, 0.0f);
  EXPECT_GT(ball.liftFactor, 0.0f);
}

// Speed goes with the square root of the wanted share of the reach, since carry grows with speed
// squared: 100 of 250 yards needs about 0.632 of 63.35. A power of 0 without a swing means the
// share comes from the aim distance, capped at full. In the last case the aim is 225 yards away
// and full speed for that preset is expected; a reach still at 250 would give about 56.5 instead
// of 59.5.
TEST_F(Launch, PowerChoices) {
  struct Case {
    int realSwing;
    float power, meterPower, aimY;
    uint8_t setting;
    float expectedSpeed;
  } cases[] = {
      {0, 0.0f, 1.0f, -100.0f, 0, 63.35f * std::sqrt(100.0f / 250.0f)},  // carries to the aim
      {0, 0.0f, 1.0f, 200.0f, 0, 63.35f},                                // beyond the reach: full
      {0, 0.5f, 1.0f, 50.0f, 0, 63.35f * std::sqrt(0.5f)},               // half power, half the carry
      {1, 0.9f, 0.7f, 50.0f, 0, 63.35f * std::sqrt(0.7f)},               // the swing's power wins
      {0, 1.0f, 1.0f, 50.0f, 2, 63.35f * 0.89f},
      {0, 0.0f, 1.0f, 25.0f, 1, 63.35f * 0.94f * std::sqrt(225.0f / 225.0f)},
  };
  for (const Case& c : cases) {
    golfer.levelPreset = c.setting;
    ShotMeter.finalPower = c.meterPower;
    ShotAimPoint = Vector3{0.0f, c.aimY, 0.0f};
    BallLaunch(&ball, 0, c.realSwing, 0, c.power);
    EXPECT_NEAR(BallLaunchSpeed, c.expectedSpeed, 1e-3f) << c.aimY << " " << c.power;
  }
}

TEST_F(Launch, CurveTiltsTheSpinAxis) {
  ShotMeter.finalCurve = 25.0f;
  BallLaunch(&ball, 0, 1, 0, 0.0f);
  EXPECT_GT(ball.spin.z, 0.0f);
  ShotMeter.finalCurve = -25.0f;
  BallLaunch(&ball, 0, 1, 0, 0.0f);
  EXPECT_LT(ball.spin.z, 0.0f);
  // The meter still holds -25 here, so a zero side spin shows that a launch without a swing
  // ignores it.
  BallLaunch(&ball, 0, 0, 0, 1.0f);  // no swing: no curve
  EXPECT_EQ(ball.spin.z, 0.0f);
}

// At 150 yards club 12 is chosen, and at 147 the next shorter one is enough. An aim beyond every
// reach falls back to club 0, a bag holding only bit 20 leaves club 20, and shot type 7 picks club
// 20 at a distance that otherwise gives 12.
TEST_F(Launch, AutoClubChoosesTheShortestClubThatReaches) {
  struct Case {
    float aimDistance;
    uint32_t bag;
    uint32_t shotType;
    int club;
  } cases[] = {
      {150.0f, 0x1FFFFF, 0, 12}, {147.0f, 0x1FFFFF, 0, 13}, {250.04f, 0x1FFFFF, 0, 0}, {400.0f, 0x1FFFFF, 0, 0},
      {150.0f, 0x100000, 0, 20}, {150.0f, 0x1FFFFF, 7, 20},  {20.0f, 0x1FFFFF, 0, 19},
  };
  for (const Case& c : cases) {
    golfer.bag = c.bag;
    golfer.shotType = c.shotType;
    ShotAimPoint = Vector3{0.0f, -200.0f + c.aimDistance, 0.0f};
    BallLaunch(&ball, 1, 0, 0, 0.0f);
    EXPECT_EQ(golfer.currentClub, c.club) << c.aimDistance;
    golfer.shotType = 0;
    golfer.SetClub(0);
  }
}

TEST_F(Launch, PuttRollsFromTheFaceAtThePuttingSpeed) {
  golfer.SetClub(20);
  ShotAimPoint = Vector3{0.0f, -194.0f, 0.0f};  // 6 yards: 18 feet, the 20-foot row
  BallLaunch(&ball, 0, 0, 0, 0.0f);
  // The row's speed is scaled by the root of the distance share: 6 yards of 6.67 is 0.9, giving
  // about 4.42.
  EXPECT_NEAR(BallLaunchSpeed, 4.66f * std::sqrt(6.0f / (20.0f / 3.0f)), 1e-4f);
  EXPECT_LT(ball.spin.x, 0.0f);  // topspin: the ball rolls
  const float horizontal = std::sqrt(ball.velocity.x * ball.velocity.x + ball.velocity.y * ball.velocity.y);
  // Spin is in turns per second, so spin times the circumference must equal the ground speed for
  // the ball to roll without slipping.
  EXPECT_NEAR(-ball.spin.x * 2.0f * kPi * kBallRadius, horizontal, 1e-3f);
}

// The meter's power is the share of the putting row's length that the putt rolls on a level green: a 70% putt
// from 26 feet stops short of 28, a quarter of the 4-foot row rolls about a foot.
TEST_F(Launch, APuttRollsTheMetersShareOfItsRow) {
  balltest::band(-250.0f, 250.0f, 0x70);
  golfer.SetClub(20);
  golfer.greenCondition = 1;  // greens of normal speed
  struct Case {
    float aimFeet, power;
  } cases[] = {{26.0f, 0.7f}, {26.0f, 1.0f}, {26.0f, 0.4f}, {0.5f, 0.25f}, {0.75f, 0.3f}, {0.5f, 1.0f}, {15.0f, 0.5f}};
  for (const Case& c : cases) {
    // The row is the shortest of 4, 8, 20 and 40 feet that covers the aim. An aim of 26 feet uses
    // the 40-foot row, so 0.7 power should roll 28 feet, past the aim.
    const int row = c.aimFeet <= 4.0f ? 4 : c.aimFeet <= 8.0f ? 8 : c.aimFeet <= 20.0f ? 20 : 40;
    BallStateReset(&ball);
    BallPlaceAt(&ball, Vector3{0.0f, -200.0f, 0.0f});
    ball.lie = 7;
    ShotAimPoint = Vector3{0.0f, -200.0f + c.aimFeet / 3.0f, 0.0f};
    ShotMeter.finalPower = c.power;
    BallLaunch(&ball, 0, 1, 0, 0.0f);
    BallFlightStart(&ball);
    for (int steps = 0; BallIsMoving(&ball) && steps < 100000; ++steps) BallStep(&ball, kBallStepSeconds);
    const float rolledFeet = (ball.position.y + 200.0f) * 3.0f;
    const float wanted = c.power * static_cast<float>(row);
    // The tolerance is 12 percent, but at least a quarter of a foot, because 12 percent of a
    // one-foot putt would be too tight.
    EXPECT_NEAR(rolledFeet, wanted, std::max(0.12f * wanted, 0.25f)) << c.aimFeet << " ft at " << c.power;
  }
}

// Headings are 16-bit fractions of a turn measured from +y toward +x, so 0x4000 is 90 degrees.
// NormalizeAngle works in radians and brings its input into one positive turn: -0.5 becomes about
// 5.78 and 7.0 about 0.72.
TEST(LaunchAngles, Helpers) {
  const Vector3 north = AimDirectionFromAngle(0);
  EXPECT_NEAR(north.y, 1.0f, 1e-6f);
  EXPECT_NEAR(north.x, 0.0f, 1e-6f);
  const Vector3 east = AimDirectionFromAngle(0x4000);
  EXPECT_NEAR(east.x, 1.0f, 1e-6f);
  EXPECT_NEAR(east.y, 0.0f, 1e-6f);
  EXPECT_NEAR(NormalizeAngle(-0.5f), 2.0f * kPi - 0.5f, 1e-5f);
  EXPECT_NEAR(NormalizeAngle(7.0f), 7.0f - 2.0f * kPi, 1e-5f);
  EXPECT_NEAR(NormalizeAngle(1.0f), 1.0f, 1e-6f);
}

using Predict = Launch;

TEST_F(Predict, NoBallNoPrediction) {
  // The 7 is a marker: it must survive, showing that a null ball leaves the previous prediction
  // untouched.
  ShotPrediction.result = 7;
  EXPECT_EQ(PredictShot(1.0f, 0.0f, 0.0f, nullptr), 0);
  EXPECT_EQ(ShotPrediction.result, 7);
}

TEST_F(Predict, LeavesTheLiveBallAndTheShotInHandAlone) {
  BallLaunch(&ball, 0, 0, 0, 0.8f);
  ShotMeter.finalPower = 0.8f;
  ShotMeter.finalCurve = 3.0f;
  const BallState before = ball;
  const float speed = BallLaunchSpeed, aim = AimDistance;
  const ShotMeterValues meter = ShotMeter;
  // The prediction uses other values than the shot in hand, so any global it failed to restore
  // would show up as a difference below.
  PredictShot(1.0f, -10.0f, 5.0f, &ball);
  EXPECT_EQ(0, std::memcmp(&before, &ball, sizeof ball));
  EXPECT_EQ(BallLaunchSpeed, speed);
  EXPECT_EQ(AimDistance, aim);
  EXPECT_EQ(ShotMeter.finalPower, meter.finalPower);
  EXPECT_EQ(ShotMeter.finalCurve, meter.finalCurve);
}

TEST_F(Predict, EndsWhereTheLiveShotEnds) {
  PredictShot(0.9f, 0.0f, 0.0f, &ball);
  ShotMeter.finalPower = 0.9f;
  BallLaunch(&ball, 0, 1, 0, 0.0f);
  BallFlightStart(&ball);
  // The comparison is bit for bit, so the live shot must use the prediction's step length. The
  // whole ground is fairway, which keeps the fine-step byte clear and the prediction on full
  // steps.
  BallRunShot(&ball, kPredictStepSeconds, false);
  EXPECT_EQ(0, std::memcmp(&ShotPrediction.finalPosition, &ball.position, sizeof(Vector3)));
  EXPECT_EQ(ShotPrediction.finalSurface, ball.restSurface);
}

TEST_F(Predict, WaterInPlayRaisesTheRisk) {
  golfer.SetClub(12);  // 6-iron: group 0
  ShotAimPoint = Vector3{0.0f, -100.0f, 0.0f};
  balltest::band(-120.0f, 250.0f, 0x70);
  const int dry = PredictShot(1.0f, 0.0f, 0.0f, &ball);
  EXPECT_EQ(ShotPrediction.waterInPlay, 0);
  EXPECT_EQ(dry, 1);

  balltest::band(-160.0f, -140.0f, 0x50);  // a brook the flight crosses
  const int over = PredictShot(1.0f, 0.0f, 0.0f, &ball);
  EXPECT_EQ(ShotPrediction.waterInPlay, 1);
  EXPECT_EQ(over, 3);

  // Bands stay until overwritten, so the brook is still there for this prediction.
  balltest::band(-120.0f, 250.0f, 0x50);  // the green is now a lake
  const int wet = PredictShot(1.0f, 0.0f, 0.0f, &ball);
  EXPECT_EQ(ShotPrediction.waterInPlay, 1);
  EXPECT_EQ(wet, 12);
  EXPECT_EQ(ShotRiskValue, wet);
  golfer.SetClub(16);  // group -2, and never below 1
  // This band has to start at -200 to cover both the brook and the lake; otherwise water would
  // still add to the risk.
  balltest::band(-200.0f, 250.0f, 0x70);
  EXPECT_EQ(PredictShot(1.0f, 0.0f, 0.0f, &ball), 1);
}

}  // namespace

// Shaft 1 takes 185 to 166, nine tenths with the fraction dropped, and shaft 2 to 148, eight
// tenths. Yardages go to the nearest 5, so 152 falls to 150 and 153 rises to 155.
TEST(ClubCaptions, ShaftScalingRoundingAndTheClubRecord) {
  struct Case { int distance, shaft, expect; } shafts[] = {{185, 1, 166}, {185, 2, 148}, {185, 3, 185}, {185, 0, 185}};
  for (const Case& c : shafts) EXPECT_EQ(ScaleClubDistance(c.distance, c.shaft), c.expect) << c.shaft;
  struct Round { int in, out; } rounds[] = {{150, 150}, {151, 150}, {152, 150}, {153, 155}, {154, 155},
                                           {156, 155}, {158, 160}, {159, 160}, {0, 0}};
  for (const Round& r : rounds) EXPECT_EQ(RoundYardage(r.in), r.out) << r.in;
  playerInfo_s golfer;
  golfer.clubs[0].percent = 90;
  ActiveGolferRecord = &golfer;
  // The golfer's 90 percent turns 250 into 225; passing true, or having no active golfer, gives
  // the unscaled reach.
  EXPECT_EQ(GetClubRecord(0, 0, false).reach, 225);
  EXPECT_EQ(GetClubRecord(0, 0, true).reach, 250);
  ActiveGolferRecord = nullptr;
  EXPECT_EQ(GetClubRecord(0, 0, false).reach, 250);
}
