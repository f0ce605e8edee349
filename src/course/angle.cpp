/*
 * Turns a 2D vector into a 16-bit direction: AngleFromXY scales the components, rounds them to
 * integers and passes those to the fixed-point arctangent.
 */
#include "course/angle.h"

#include "platformlib/gfx/fixtrig.h"

#include <cmath>
#include <cstdlib>

int32_t FixAtan2(int32_t dx, int32_t dy) { return fixatan2(dx, dy); }

void ScaleForAngle(float& x, float& y) {
  const float a = std::fabs(x), b = std::fabs(y);
  float f = 1.0f;
  // The bound times its factor is 32768 in each step, so (3, 4) takes 4096 and becomes (12288,
  // 16384).
  if (a < 1 && b < 1) f = 32768.0f;
  else if (a < 8 && b < 8) f = 4096.0f;
  else if (a < 32 && b < 32) f = 1024.0f;
  else if (a < 128 && b < 128) f = 256.0f;
  else if (a < 512 && b < 512) f = 64.0f;
  else if (a < 2048 && b < 2048) f = 16.0f;
  x *= f;
  y *= f;
}

namespace {
int32_t roundToInt(float v) {
  // Ties to even, as the default rounding mode does; out-of-range values saturate.
  const float r = std::nearbyint(v);
  // Written negated so that NaN also ends here.
  if (!(r > -2147483648.0f)) return INT32_MIN;
  if (r >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(r);
}
}  // namespace

Angle AngleFromXY(float x, float y) {
  ScaleForAngle(x, y);
  return static_cast<uint16_t>(FixAtan2(roundToInt(x), roundToInt(y)));
}
