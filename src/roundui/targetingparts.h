// What the targeting handler's files share: the golfer the arc is laid out for, the surfaces it counts as hazards
// (with the prediction) and the local golfer's choice of the landing area's window (with the drawing).
#pragma once

#include <cstdint>

#include "golf/playerinfo.h"
#include "roundui/targeting.h"

namespace targetingparts {

inline playerInfo_s* Golfer() { return ActiveGolferRecord; }

inline bool PersonPlays() { return Golfer() && (Golfer()->flags & kGolferFlag5) != 0; }

// Whether a surface code is out of bounds or water, the hole's own codes for them included.
bool IsHazardSurface(const TargetingArcEventHandler* h, uint8_t surface);

// The local golfer's choice of the landing area's window: 0x20 looks along the shot, 0x40 back toward the golfer.
uint32_t TargetPipChoice();

}  // namespace targetingparts
