// The round as the program plays a computer golfer's turn, without a screen: the in-round club records feed the club
// search and the launch, and every computer shot is swung through a power meter by the round interface's own swing
// (meter steps, the swing-to-shot routine's aim and spin), then flown by the golf library.
#pragma once

#include <cstdint>
#include <vector>

#include "course/vector3.h"

namespace golferstats {

// Installs the round (replacing the interface provider) until RemoveMeterRound.
void InstallMeterRound();
void RemoveMeterRound();

// What each computer shot swung through the meter: the power the planner gave, the meter's power mark and the
// power it stands for, and where the ball came to rest.
struct MeterShot {
  float plannedPower = 0.0f;
  int32_t powerMark = 0;
  float markPower = 0.0f;
  float finalPower = 0.0f;
  Vector3 rest{};
};
const std::vector<MeterShot>& MeterShots();
void ClearMeterShots();

}  // namespace golferstats
