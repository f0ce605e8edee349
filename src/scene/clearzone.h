// The object clear zone: a ground circle round a camera's eye inside which the bushes and trees of types 16-31 are
// not drawn, so a camera placed among them still sees the shot. Camera mounts set it when they begin; the game
// clears it when it sets up the views for a shot.
#pragma once

#include <cstdint>

#include "course/vector3.h"

struct ObjectClearZone {
  int32_t x = 0, z = 0;         // the eye's ground point, whole units
  int64_t radiusSquared = 0;    // 0 or less: no zone
};
const ObjectClearZone& CurrentObjectClearZone();
// r^2 = max(1.1 |eye - look|^2, 0.8 |eye - P|^2) on the ground, P the game's focus point (the look point without a
// game).
void SetObjectClearZone(const Vector3& eye, const Vector3& look);
void ClearObjectClearZone();
// Whether an object of `kind` at grid cell (column, row) lies outside the zone (types 16-31 only).
bool OutsideObjectClearZone(int kind, int32_t column, int32_t row);
// Whether an object of `kind` at grid cell (column, row) is drawn: types 16-31 are not inside the zone nor within 30
// cells of the active golfer's cell (`golferCell` {column, row}; null without a golfer).
bool IsObjectShown(int kind, int32_t column, int32_t row, const int32_t* golferCell);
// The grid cell {column, row} of a ground point.
void GroundPointCell(const Vector3& p, int32_t cell[2]);
