// Club records: sets by shot type, scaled lookups, distances, launch speed and angle, club choice.
#include <gtest/gtest.h>

#include <cmath>

#include "golf/ballstate.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"
#include "roundui/clubs.h"

namespace {

// Points the global active golfer record at the fixture's own golfer_ for the length of each test.
// The pointer must be cleared before the fixture is destroyed, or later lookups would read a dead
// record.
class ClubsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Bits 0 to 20 set: one for each club index, the putter (20) included.
    golfer_.bag = 0x1FFFFF;
    golfer_.levelPreset = 0;
    ActiveGolferRecord = &golfer_;
    // The meter and the aim distance are globals that tests here change, so each test starts from
    // zeroed ones.
    ShotMeter = ShotMeterValues{};
    AimDistance = 0.0f;
  }
  void TearDown() override { ActiveGolferRecord = nullptr; }
  playerInfo_s golfer_;
};

TEST_F(ClubsTest, RecordSetsFollowTheShotType) {
  // Shot types 4, 5 and 6 select sets 1, 2 and 3; the others tried fall back to set 0.
  const struct {
    int shotType;
    int set;
  } cases[] = {{0, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 0}, {9, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(clubs::RecordSetFor(c.shotType), c.set) << c.shotType;
    // With the last argument true the lookup returns the table's own entry, so the addresses can
    // be compared.
    EXPECT_EQ(&clubs::GetClubRecord(8, c.shotType, true), &clubs::ClubTable[c.set][8]);
  }
  // The putter's speed is the same in each set, whatever the shot type.
  for (int set = 1; set < clubs::kSets; ++set)
    EXPECT_EQ(clubs::ClubTable[set][20].speed, clubs::ClubTable[0][20].speed);
  EXPECT_EQ(clubs::ClubTable[2][12].trajectoryDefault, 26.0f);
  EXPECT_EQ(clubs::ClubTable[3][19].group, 4);
}

TEST_F(ClubsTest, PercentScalesOnlyTheTwoDistances) {
  // Without the raw flag the caller gets a record apart from the table, even while the distances
  // are still unscaled.
  EXPECT_EQ(&clubs::GetClubRecord(0, 0, false) == &clubs::ClubTable[0][0], false);
  EXPECT_EQ(clubs::GetClubRecord(0, 0, false).reach, 250);
  golfer_.SetClubPercent(0, 110);
  const clubs::ClubRecord& r = clubs::GetClubRecord(0, 0, false);
  // 110 percent of the driver's 250 reach is 275, and of its 280 shown distance 308; the launch
  // angle stays at 10.
  EXPECT_EQ(r.reach, 275);
  EXPECT_EQ(r.shown, 308);
  EXPECT_EQ(r.angle, 10);
  EXPECT_EQ(clubs::GetClubRecord(0, 0, true).reach, 250);
  // With no active golfer there is no percentage to apply, so the table's 250 comes back.
  ActiveGolferRecord = nullptr;
  EXPECT_EQ(clubs::GetClubRecord(0, 0, false).reach, 250);
}

TEST_F(ClubsTest, DistancesByTheSetting) {
  // Setting 1 takes nine tenths and drops the fraction: 185 gives 166.5, so 166. Setting 2 takes
  // eight tenths, and 3 leaves the distance alone.
  EXPECT_EQ(clubs::ScaleClubDistance(185, 1), 166);
  EXPECT_EQ(clubs::ScaleClubDistance(185, 2), 148);
  EXPECT_EQ(clubs::ScaleClubDistance(185, 3), 185);
  // The maximum distance takes no shot type: club 15 reaches 121 although a type 4 shot shows 60,
  // and setting 2 cuts that 121 to 96.
  const struct {
    int club, setting, shotType, shown, reach;
  } cases[] = {{0, 0, 0, 280, 250}, {10, 1, 0, 166, 152}, {20, 2, 0, 53, 53}, {15, 0, 4, 60, 121}, {15, 2, 5, 24, 96}};
  for (const auto& c : cases) {
    EXPECT_EQ(clubs::GetClubDistance(c.club, c.setting, c.shotType), c.shown) << c.club;
    EXPECT_EQ(clubs::GetClubMaxDistance(c.club, c.setting), c.reach) << c.club;
  }
  EXPECT_EQ(clubs::GetFullShotShownDistance(0, 2), 224);
}

TEST_F(ClubsTest, PuttingRows) {
  golfer_.currentClub = 20;
  // Rows go by feet, three to the yard, and a row's upper limit belongs to it: 20 feet still gives
  // 4.66, 20.1 feet moves on to 6.63.
  const struct {
    float yards;
    float speed;
  } cases[] = {{0.0f, 2.076f}, {20.0f / 3.0f, 4.66f}, {20.1f / 3.0f, 6.63f}, {1.0f, 2.076f}, {200.0f / 3.0f, 13.8f},
               {50.0f, 13.8f}};
  for (const auto& c : cases) {
    AimDistance = c.yards;
    EXPECT_EQ(clubs::GetClubLaunchSpeed(20, 2), c.speed) << c.yards;
  }
}

TEST_F(ClubsTest, LaunchSpeedAndAngleFollowSettingAndTrajectory) {
  ShotMeter.trajectory = -10.0f;
  // A trajectory of -10 raises the speed by 4 percent; setting 1 multiplies it by a further 0.94.
  EXPECT_FLOAT_EQ(clubs::GetClubLaunchSpeed(0, 0), 72.8f * 1.04f);
  EXPECT_FLOAT_EQ(clubs::GetClubLaunchSpeed(0, 1), 72.8f * 0.94f * 1.04f);
  ShotMeter.trajectory = 5.0f;
  ShotMeter.power = 0.5f;
  // Power 0 takes the meter's power.
  EXPECT_FLOAT_EQ(clubs::GetClubLaunchAngle(0, 0.0f, 1.0f), 10.0f + 5.0f * 0.5f * 10.0f / 50.0f);
  // A power other than 0 is used as given, so the meter's 0.5 plays no part. The third argument
  // halves the trajectory's share instead, and both calls come to 10.5.
  EXPECT_FLOAT_EQ(clubs::GetClubLaunchAngle(0, 1.0f, 0.5f), 10.0f + 0.5f * 5.0f * 10.0f / 50.0f);
  // The range functions take no club index and read the golfer's current club.
  golfer_.currentClub = 14;
  EXPECT_FLOAT_EQ(clubs::GetClubTrajectoryLowRange(&golfer_), -8.0f);
  EXPECT_FLOAT_EQ(clubs::GetClubTrajectoryHighRange(&golfer_), 15.0f);
}

TEST_F(ClubsTest, ClubChoice) {
  const uint32_t all = 0x1FFFFF;
  // Kind 0 compares the distance with the clubs' reach, kind 1 with their shown distance.
  const struct {
    uint32_t bag;
    uint32_t shotType;
    float distance;
    int kind;
    int club;
  } cases[] = {
      {all, 0, 250.04f, 0, 0},          // the tolerance lets the driver reach
      {all, 0, 400.0f, 0, 0},           // beyond every club: the longest
      {all, 0, 150.0f, 0, 12},          // shortest club reaching 150: 6i (155)
      {all, 0, 150.0f, 1, 13},          // by shown distance: 7i (160)
      {all, 0, 10.0f, 0, 19},           // shorter than every club: lob wedge
      {all, 7, 200.0f, 0, 20},          // a putt
      {1u << 20, 0, 200.0f, 0, 20},     // the putter alone
      {0, 0, 200.0f, 0, 20},            // an empty bag
      {(1u << 3) | (1u << 15), 0, 200.0f, 0, 3},
      {(1u << 3) | (1u << 15), 0, 300.0f, 0, 3},
  };
  for (const auto& c : cases) {
    golfer_.bag = c.bag;
    golfer_.shotType = c.shotType;
    EXPECT_EQ(clubs::ChooseClubForDistance(&golfer_, c.distance, c.kind), c.club) << c.distance << " bag " << c.bag;
  }
}

// The launch's automatic club is the club records' choice for the active golfer: the set-0 reach scaled by the
// golfer's percentage, whatever the shot type, not the launch figures of the shot type's own set.
TEST_F(ClubsTest, TheLaunchChoosesTheClubThroughTheClubRecords) {
  const struct {
    uint32_t shotType;
    uint32_t percent;
    float distance;
    int club;
  } cases[] = {
      {0, 110, 260.0f, 3},   // 3w: 223 -> 245 yards, then the adjustment squared: 269.5
      {4, 100, 100.0f, 16},  // pw's full reach of 103 rather than the chip set's 57 at most
  };
  // Routes the launch code's club choice through the club records; the chooser and launch source
  // are global and are taken out again at the end.
  clubs::InstallClubRecords();
  const bool kept = AutoClubEnabled;
  AutoClubEnabled = true;
  for (const auto& c : cases) {
    golfer_.shotType = c.shotType;
    // The putter, club 20, keeps its own percentage.
    for (int club = 0; club < 20; ++club) golfer_.SetClubPercent(club, c.percent);
    // Neither case expects club 0, so a launch that left the club unchanged would be noticed.
    golfer_.currentClub = 0;
    ASSERT_EQ(clubs::ChooseClubForDistance(&golfer_, c.distance, 0), c.club);
    ASSERT_NE(ChooseClubForAim(&golfer_, c.distance), c.club) << "the case must tell the two choices apart";
    BallState ball;
    ball.position = Vector3{0.0f, 0.0f, 0.0f};
    // The ball lies at the origin, so the aim point is exactly the case's distance away.
    ShotAimPoint = Vector3{0.0f, c.distance, 0.0f};
    BallLaunch(&ball, 1, 0, 0, 0.0f);
    EXPECT_EQ(int(golfer_.currentClub), c.club) << c.distance;
    EXPECT_EQ(ChooseClubForShot(&golfer_, c.distance), c.club);
  }
  AutoClubEnabled = kept;
  SetClubChooser(nullptr);
  SetClubLaunchSource(nullptr);
}

TEST_F(ClubsTest, PresetLaunchScalesSpeedWithTheRatio) {
  golfer_.currentClub = 0;
  BallState ball;
  ball.position = Vector3{0.0f, 0.0f, 0.0f};
  // An aim 500 yards off, twice the driver's reach, gives the full 72.8 and no more.
  clubs::PresetShotForClub(&ball, Vector3{0.0f, 500.0f, 0.0f}, &golfer_);
  EXPECT_NEAR(std::sqrt(ball.velocity.x * ball.velocity.x + ball.velocity.y * ball.velocity.y +
                        ball.velocity.z * ball.velocity.z),
              72.8f, 1e-3f);
  EXPECT_GT(ball.velocity.z, 0.0f);
  // Aiming at the ball's own position must give exactly zero on each axis, with no lift left over
  // and no division by the zero distance showing up as NaN.
  clubs::PresetShotForClub(&ball, Vector3{0.0f, 0.0f, 0.0f}, &golfer_);
  EXPECT_EQ(ball.velocity.x, 0.0f);
  EXPECT_EQ(ball.velocity.y, 0.0f);
  EXPECT_EQ(ball.velocity.z, 0.0f);
}

TEST(ClubNames, ShortAndLong) {
  // Names go by club index, not by the number on the club: the 5 wood is index 6.
  EXPECT_STREQ(clubs::ClubShortName(6), "5w");
  EXPECT_STREQ(clubs::ClubLongName(2), "strong 3 wood");
  EXPECT_STREQ(clubs::ClubLongName(20), "putter");
}

}  // namespace
