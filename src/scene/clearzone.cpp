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
  const double r2 = std::max(1.1 * (lx * lx + ly * ly), 0.8 * (px * px + py * py));
  gZone.x = static_cast<int32_t>(eye.x);
  gZone.z = static_cast<int32_t>(eye.y);
  gZone.radiusSquared = static_cast<int64_t>(r2);
}

void ClearObjectClearZone() { gZone.radiusSquared = 0; }

bool OutsideObjectClearZone(int kind, int32_t column, int32_t row) {
  if (kind < 16 || kind > 31 || gZone.radiusSquared <= 0) return true;
  const TerrainGrid& g = CurrentTerrain();
  const int64_t x = static_cast<int32_t>(g.originX - static_cast<float>(column));
  const int64_t z = static_cast<int32_t>(static_cast<float>(row) - g.originY);
  const int64_t dx = x - gZone.x, dz = z - gZone.z;
  return dx * dx + dz * dz > gZone.radiusSquared;
}
