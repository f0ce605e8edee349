/*
 * Tries out a shot on a copy of the ball. PredictShot and PredictFlight both get that copy from
 * launchedCopy, already launched and started on its flight. PredictShot runs it to rest and turns
 * the outcome into a risk, which it leaves in ShotPrediction and ShotRiskValue. PredictFlight
 * steps the copy itself, collects its positions up to first contact and touches neither global.
 */
#include "golf/predict.h"

#include <algorithm>

#include "golf/ballflight.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"

ShotPredictionInfo ShotPrediction;
int ShotRiskValue = 1;

namespace {

// Risk of where the ball ends, by surface class.
int lieRisk(uint8_t surface) {
  // The class is the high four bits, so 0x50 is class 5 and gives 12.
  switch (surface >> 4) {
    case 7: return 1;
    case 11: return 2;
    case 1:
    case 6: return 3;
    case 3: return 5;
    case 4: return 7;
    case 2: return 8;
    case 5: return 12;
    case 9: return 13;
    default: return 6;
  }
}

// A copy of the ball launched as the swing would launch it, the shot's own values left as they were.
BallState launchedCopy(const BallState& ball, float power, float curve, float trajectory) {
  BallState copy = ball;
  {
    // The inner block ends this guard's life right after the trial launch, before the flight
    // starts.
    ShotValuesKept kept;
    BallLaunchTrial(&copy, power, curve, trajectory);
  }
  BallFlightStart(&copy);
  return copy;
}

}  // namespace

int PredictShot(float power, float curve, float trajectory, const BallState* ball) {
  if (!ball) return 0;
  BallState copy = launchedCopy(*ball, power, curve, trajectory);
  BallStepToRest(&copy, kPredictStepSeconds, kPredictRounds);

  ShotPredictionInfo info;
  info.finalPosition = copy.position;
  info.finalSurface = copy.restSurface;
  info.landingPosition = copy.Flag(kBallFlagStepCount) ? copy.stepList[0].position : copy.position;
  info.holed = copy.Flag(kBallFlagHoled);
  info.waterInPlay = copy.Flag(kBallFlagOverWater) || copy.Flag(kBallFlagWater);
  int risk = info.holed ? 1 : lieRisk(copy.Flag(kBallFlagWater) ? static_cast<uint8_t>(0x50) : copy.restSurface);
  // Out of bounds replaces the risk found so far, even that of a holed ball.
  if (copy.Flag(kBallFlagOutOfBounds)) risk = lieRisk(0x90);
  // Water that was crossed but not ended in adds 2: a rest on class 3 goes from 5 to 7 before the
  // club's group is added.
  if (info.waterInPlay && !copy.Flag(kBallFlagWater)) risk += 2;
  const playerInfo_s* g = ActiveGolferRecord;
  const int club = g ? std::min<int>(g->currentClub, 20) : 0;
  risk += GetClubLaunchData(club, g ? static_cast<int>(g->shotType) : 0).group;
  info.result = std::clamp(risk, 1, 15);
  ShotPrediction = info;
  ShotRiskValue = info.result;
  return info.result;
}

std::vector<Vector3> PredictFlight(float power, float curve, float trajectory, const BallState* ball) {
  std::vector<Vector3> flight;
  if (!ball) return flight;
  BallState copy = launchedCopy(*ball, power, curve, trajectory);
  flight.push_back(copy.position);
  const float half = kPredictStepSeconds * 0.5f;
  for (int round = 0; round < kPredictRounds && BallIsMoving(&copy) && !BallFirstContact(&copy); ++round) {
    if (copy.fineStep) {
      BallStep(&copy, half);
      // The second half step is skipped once the ball has stopped or touched down, so the last
      // point stays at first contact.
      if (BallIsMoving(&copy) && !BallFirstContact(&copy)) BallStep(&copy, half);
    } else {
      BallStep(&copy, kPredictStepSeconds);
    }
    flight.push_back(copy.position);
  }
  return flight;
}
