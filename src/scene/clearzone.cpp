/*
 * Keeps one circle on the ground, shared by the whole program, and tests grid cells against it.
 * Setting it replaces the previous circle, clearing it only zeroes the radius, and the draw test
 * adds a second circle round the golfer.
 */
#include "scene/clearzone.h"

#include <algorithm>

#include "course/terrain.h"
#include "golf/game.h"

namespace {

ObjectClearZone gZone;

}  // namespace

const ObjectClearZone& CurrentObjectClearZone() { return gZone; }

void SetObjectClearZone(const Vector3& eye, const Vector3& look) {
  TGame* game = CurrentGame();
  const Vector3 p = game ? game->GetTargetPoint() : look;
  const double lx = eye.x - look.x, ly = eye.y - look.y, px = eye.x - p.x, py = eye.y - p.y;
  // With the eye 100 units from the look point and 200 from the focus, max(11000, 32000) gives a
  // radius of about 179.
  const double r2 = std::max(1.1 * (lx * lx + ly * ly), 0.8 * (px * px + py * py));
  gZone.x = static_cast<int32_t>(eye.x);
  gZone.z = static_cast<int32_t>(eye.y);
  gZone.radiusSquared = static_cast<int64_t>(r2);
}

void ClearObjectClearZone() { gZone.radiusSquared = 0; }

bool OutsideObjectClearZone(int kind, int32_t column, int32_t row) {
  if (kind < 16 || kind > 31 || gZone.radiusSquared <= 0) return true;
  const TerrainGrid& g = CurrentTerrain();
  // Columns run against x, so origin 500 and column 120 give x 380; this undoes `GroundPointCell`.
  const int64_t x = static_cast<int32_t>(g.originX - static_cast<float>(column));
  const int64_t z = static_cast<int32_t>(static_cast<float>(row) - g.originY);
  const int64_t dx = x - gZone.x, dz = z - gZone.z;
  return dx * dx + dz * dz > gZone.radiusSquared;
}

bool IsObjectShown(int kind, int32_t column, int32_t row, const int32_t* golferCell) {
  if (kind < 16 || kind > 31) return true;
  if (!OutsideObjectClearZone(kind, column, row)) return false;
  if (!golferCell) return true;
  const int64_t dx = column - golferCell[0], dz = row - golferCell[1];
  // 900 is 30 squared: a cell exactly 30 away is still hidden.
  return dx * dx + dz * dz > 900;
}

void GroundPointCell(const Vector3& p, int32_t cell[2]) {
  const TerrainGrid& g = CurrentTerrain();
  cell[0] = static_cast<int32_t>(g.originX - p.x);
  cell[1] = static_cast<int32_t>(p.y + g.originY);
}
