/*
 * Draws slope-reading aids over a finished picture of the hole, pixel by pixel against that
 * picture's depth values. DrawGridOverlay resets the shared gState, works out the clip rectangle
 * and picks a square grid, a circular grid or putting lines. Grid segments take their heights from
 * the terrain, and with height colours a grid is walked twice, first to gather heights and then to
 * plot. The putting lines come from a cache that simulates nine putts and keeps their paths
 * between calls. Both kinds of line end in DrawGroundLine, which cuts at the near limit and
 * projects, then in DrawGridLine and PlotGridPixel.
 */
#include "scene/gridoverlay.h"

#include <algorithm>
#include <cmath>

#include "course/courseload.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/ballflight.h"
#include "golf/gridmode.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"
#include "platformlib/gfx/fixtrig.h"
#include "scene/holedraw.h"

namespace {

constexpr float kNearLimit = 0.25f;  // grid lines are cut where they come nearer the eye than this
// The software picture keeps one depth per block (its centre's), so the ground under a grid line may lie up to about
// a block's half-diagonal nearer than the line: lines are tested as if that much nearer (in both paths).
constexpr float kDepthSlack = 2.0f;
// Marks the start of a path in the cache's point list; AddPoint keeps real points from ever
// equalling it exactly.
constexpr Vector3 kSeparator{-1.0f, -1.0f, -1.0f};

// One overlay call's drawing state.
struct GridDrawState {
  GridPictures pictures;
  int32_t clip[4] = {0, 0, 0, 0};  // left, top, right, bottom (exclusive)
  // While firstPass is set, DrawGridSegment only widens lowest and highest and plots nothing.
  bool firstPass = false, heightColours = false, highlight = false;
  float lowest = 1000000.0f, highest = -1000000.0f;
  uint16_t colour = 0;
};
// Drawing functions read this instead of taking parameters, so DrawGridOverlay must have set the
// pictures and clip before any of them plots.
GridDrawState gState;

// Outlives the overlay calls, so the simulated putts need not be run again for each picture.
TBreakLineCache gBreakLines;

bool IsSeparator(const Vector3& p) { return p.x == -1.0f && p.y == -1.0f && p.z == -1.0f; }

// Smaller depth values are nearer: a pixel is left alone when the picture already holds something
// nearer than the line. The clip test must come first, as it also keeps the array indices in
// range.
void PlotGridPixel(int32_t x, int32_t y, uint16_t depth) {
  const GridDrawState& s = gState;
  if (x < s.clip[0] || x >= s.clip[2] || y < s.clip[1] || y >= s.clip[3]) return;
  if (s.pictures.depth.pixels[static_cast<size_t>(y) * s.pictures.depth.pitch + x] < depth) return;
  uint16_t& pixel = s.pictures.picture.pixels[static_cast<size_t>(y) * s.pictures.picture.pitch + x];
  if (s.heightColours) {
    // Three quarters line colour and one quarter picture. The mask 0xE79C drops the two lowest
    // bits of each 5-6-5 channel, so the shift by two cannot spill into the neighbouring channel.
    pixel = static_cast<uint16_t>(s.colour - ((s.colour & 0xE79C) >> 2) + ((pixel & 0xE79C) >> 2));
  } else {
    // Darkens the ground by about a quarter: 0xFFFF less 0x39E7 gives 0xC618.
    pixel = static_cast<uint16_t>(pixel - ((pixel & 0xE79C) >> 2));
    // Sets the top bit of the five blue bits, which tints the central putt.
    if (s.highlight) pixel |= 0x10;
  }
}

// A screen line, one pixel a step along its longer axis, its depth value going from one end's to the other's. Only
// the part inside the clip rectangle is walked.
void DrawGridLine(float x0, float y0, uint16_t d0, float x1, float y1, uint16_t d1) {
  const GridDrawState& s = gState;
  // The parameter range inside the clip rectangle (Liang-Barsky).
  float t0 = 0.0f, t1 = 1.0f;
  const float dx = x1 - x0, dy = y1 - y0;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - static_cast<float>(s.clip[0]), static_cast<float>(s.clip[2] - 1) - x0,
                      y0 - static_cast<float>(s.clip[1]), static_cast<float>(s.clip[3] - 1) - y0};
  for (int i = 0; i < 4; ++i) {
    // The line runs parallel to this edge, so it lies either wholly outside it or is not limited
    // by it.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return;
      continue;
    }
    const float r = q[i] / p[i];
    if (p[i] < 0.0f) t0 = std::max(t0, r);
    else t1 = std::min(t1, r);
  }
  if (t0 > t1) return;
  const float length = std::max(std::fabs(dx), std::fabs(dy));
  // Counts steps over the visible part only, so a line reaching far off screen costs no more than
  // its visible pixels. A part that rounds to 0 steps still plots one pixel, at t0.
  const int steps = static_cast<int>(std::lround(length * (t1 - t0)));
  for (int i = 0; i <= steps; ++i) {
    const float t = steps == 0 ? t0 : t0 + (t1 - t0) * static_cast<float>(i) / static_cast<float>(steps);
    // t still runs over the whole line, so clipping does not shift the depth values along it.
    const float d = static_cast<float>(d0) + (static_cast<float>(d1) - static_cast<float>(d0)) * t;
    PlotGridPixel(static_cast<int32_t>(std::lround(x0 + dx * t)), static_cast<int32_t>(std::lround(y0 + dy * t)),
                  static_cast<uint16_t>(d));
  }
}

// Two ground points (heights already looked up) drawn as a line: cut at the near limit, projected, depth tested.
void DrawGroundLine(const TGolfView& view, const Vector3& a, const Vector3& b) {
  ViewPoint qa = view.WorldToCamera(a), qb = view.WorldToCamera(b);
  // With both ends too near there is nothing to draw. Past this test at most one end is cut, and
  // the two depths then differ, so the division in cut cannot be by zero.
  if (qa.Z < kNearLimit && qb.Z < kNearLimit) return;
  auto cut = [](ViewPoint& near, const ViewPoint& far) {
    // For example, ends at depths -0.75 and 1.25 give t = 1.0 / 2.0 = 0.5, the middle of the line.
    // This must happen before the perspective division, which has no meaning for points behind the
    // eye.
    const float t = (kNearLimit - near.Z) / (far.Z - near.Z);
    near = {near.X + (far.X - near.X) * t, near.Y + (far.Y - near.Y) * t, kNearLimit};
  };
  if (qa.Z < kNearLimit) cut(qa, qb);
  if (qb.Z < kNearLimit) cut(qb, qa);
  const ViewPoint pa = view.Perspective(qa), pb = view.Perspective(qb);
  // The projection centre is relative to the view, so the view's corner is added. Y is subtracted
  // because screen rows grow downward, and depth comes from the camera-space Z rather than the
  // projected point.
  DrawGridLine(view.centreXf + pa.X + static_cast<float>(view.viewLeft), view.centreYf - pa.Y + static_cast<float>(view.viewTop),
               GridDepthValue(qa.Z), view.centreXf + pb.X + static_cast<float>(view.viewLeft),
               view.centreYf - pb.Y + static_cast<float>(view.viewTop), GridDepthValue(qb.Z));
}

bool IsGridExcluded(const Vector3& p) {
  const uint8_t surface = GetCellSurface(p.x, p.y);
  // 0 means the course names no further surface to leave out; water is left out in any case.
  const uint8_t excluded = CurrentCourseScene().noGridSurface;
  return surface == kSurfaceWater || (excluded != 0 && surface == excluded);
}

void DrawGridSegment(const TGolfView& view, Vector3 from, Vector3 to) {
  // One excluded end drops the whole segment, and does so before the heights are gathered, so
  // excluded ground does not stretch the colour range.
  if (IsGridExcluded(from) || IsGridExcluded(to)) return;
  from.z = GetTerrainHeight(from.x, from.y);
  to.z = GetTerrainHeight(to.x, to.y);
  GridDrawState& s = gState;
  if (s.firstPass) {
    s.lowest = std::min({s.lowest, from.z, to.z});
    s.highest = std::max({s.highest, from.z, to.z});
    return;
  }
  if (s.heightColours) s.colour = GridHeightColour((from.z + to.z) * 0.5f, s.lowest, s.highest);
  DrawGroundLine(view, from, to);
}

void DrawSegmentInside(const TGolfView& view, const Vector3& a, const Vector3& b) {
  // A segment crossing the border is kept; only one with both ends outside is dropped.
  if (IsOutsideHoleBounds(a) && IsOutsideHoleBounds(b)) return;
  DrawGridSegment(view, a, b);
}

// Runs a grid drawing once, or twice with height colours: heights gathered first, then drawn coloured about their
// mean.
template <typename Draw>
void RunGrid(bool heightColours, Draw draw) {
  // The draw callable must produce the same segments on both runs, or heights would be coloured
  // against a range they did not contribute to.
  GridDrawState& s = gState;
  if (heightColours) {
    // Each grid colours by the heights it meets itself.
    s.lowest = GridDrawState{}.lowest, s.highest = GridDrawState{}.highest;
    s.heightColours = false;
    s.firstPass = true;
    draw();
    s.firstPass = false;
    s.heightColours = true;
  }
  draw();
}

void DrawSquareGrid(const TGolfView& view, float distance, bool far, bool heightColours) {
  const int rows = SquareGridRows(distance, far);
  const Vector3 anchor{view.cameraX, view.cameraZ, 0.0f};
  // Half a unit along the line of view and half a unit across it: a point 12 units behind the anchor turned to the
  // view's heading (and a quarter turn on), a 24th of the way.
  const Vector3 behind{anchor.x, anchor.y - 12.0f, 0.0f};
  // With heading 0 the row step comes out as (0, -0.5), away from the camera, and the column step
  // as (-0.5, 0).
  auto step = [&](int32_t angle) {
    const Vector3 p = RotateAboutPoint(behind, anchor, angle);
    return Vector3{(p.x - anchor.x) / 24.0f, (p.y - anchor.y) / 24.0f, 0.0f};
  };
  const Vector3 rowStep = step(65536 - view.heading);
  const Vector3 columnStep = step(65536 - view.heading + 0xC000);
  auto point = [&](int row, int column) {
    // Far grids space their rows after the 30th two steps apart.
    const float along = static_cast<float>(row <= 30 ? row : 30 + 2 * (row - 30)) - 2.0f;
    // Columns 0 to 12 span -6 to 6 half-unit steps, 3 units to either side. Row 0 starts two
    // steps, or 1 unit, behind the camera; row 29 is 13.5 units ahead and row 58 of a far grid is
    // 42.
    const float across = static_cast<float>(column) - 6.0f;
    return Vector3{anchor.x + rowStep.x * along + columnStep.x * across,
                   anchor.y + rowStep.y * along + columnStep.y * across, 0.0f};
  };
  RunGrid(heightColours, [&] {
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 12; ++c) {
        DrawSegmentInside(view, point(r, c), point(r, c + 1));
        DrawSegmentInside(view, point(r, c), point(r + 1, c));
      }
      // The loop above draws each cell's near and side edge, so the last column's outer edge and,
      // after all rows, the farthest cross line are added separately.
      DrawSegmentInside(view, point(r, 12), point(r + 1, 12));
    }
    for (int c = 0; c < 12; ++c) DrawSegmentInside(view, point(rows, c), point(rows, c + 1));
  });
}

void DrawCircularGridAround(const TGolfView& view, const Vector3& centre) {
  constexpr int kSpokes = 24, kRadii = 8;
  auto point = [&](int spoke, int radius) {
    const float a = static_cast<float>(spoke) * (15.0f * 3.14159265f / 180.0f);
    return Vector3{centre.x + std::sin(a) * static_cast<float>(radius),
                   centre.y + std::cos(a) * static_cast<float>(radius), 0.0f};
  };
  RunGrid(true, [&] {
    for (int spoke = 0; spoke < kSpokes; ++spoke) {
      // Spoke 0 joins back to spoke 23, which closes the rings.
      const int previous = spoke == 0 ? kSpokes - 1 : spoke - 1;
      for (int r = 2; r <= kRadii; ++r) {
        if (IsOutsideHoleBounds(point(spoke, r - 1)) && IsOutsideHoleBounds(point(spoke, r))) continue;
        DrawGridSegment(view, point(spoke, r - 1), point(spoke, r));
        // The spokes start at radius 1, so the innermost ring has no step of its own in this loop
        // and is drawn along with the second.
        if (r == 2) DrawGridSegment(view, point(previous, 1), point(spoke, 1));
        DrawGridSegment(view, point(previous, r), point(spoke, r));
      }
    }
  });
}

}  // namespace

// A distance of 5 gives round(10) + 3 = 13 rows; from 13 units on the near grid has its full 29. A
// negative reach gives 0.
int SquareGridRows(float distance, bool far) {
  const int rows = far ? 58 : 29;
  const float reach = std::round(2.0f * distance) + 3.0f;
  return reach < static_cast<float>(rows) ? std::max(0, static_cast<int>(reach)) : rows;
}

// The mean here is the midpoint of lowest and highest, not an average over the ground. With 0 and
// 4 as limits, height 3 gives t = 0.5, v = 16 and u = 6, so 0x8186. The smaller u goes into the
// other two channels and makes strong colours a little paler.
uint16_t GridHeightColour(float height, float lowest, float highest) {
  const float mean = (lowest + highest) * 0.5f;
  const bool above = height > mean;
  const float span = std::fabs((above ? highest : lowest) - mean);
  // Flat ground has no span: every height is the mean.
  const float t = span > 0.0f ? std::fabs(height - mean) / span : 0.0f;
  const uint32_t v = static_cast<uint32_t>(std::min(31.0f, std::round(32.0f * t)));
  const uint32_t u = (v >> 2) | (v >> 3);
  if (above) return static_cast<uint16_t>((v << 11) | (u << 6) | u);
  return static_cast<uint16_t>((u << 11) | (u << 6) | v);
}

bool IsOutsideHoleBounds(const Vector3& p) {
  const TerrainGrid& g = CurrentTerrain();
  const float u = g.originX - p.x, v = p.y + g.originY;
  // Written as a negated "inside" test so that a NaN coordinate counts as outside. A grid with
  // fewer than two points on a side has no cells, so everything is outside it.
  return g.width < 2 || g.depth < 2 || !(u >= 0.0f && v >= 0.0f && u <= static_cast<float>(g.width - 1) &&
                                         v <= static_cast<float>(g.depth - 1));
}

Vector3 RotateAboutPoint(const Vector3& point, const Vector3& centre, int32_t angle) {
  int32_t si = 0, co = 0;
  // The mask wraps negative angles and full turns, so callers may pass values such as 65536 -
  // heading directly.
  fixsincos(angle & 0xFFFF, &si, &co);
  const float s = static_cast<float>(si) / 65536.0f, c = static_cast<float>(co) / 65536.0f;
  const float dx = point.x - centre.x, dy = point.y - centre.y;
  return Vector3{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, point.z};
}

void DrawCircularGridAtVertex(const TGolfView& view, uint32_t vertex) {
  const TerrainGrid& g = CurrentTerrain();
  // Without a loaded grid the width is 0, and the modulo and division below would divide by it.
  if (g.width == 0) return;
  Vector3 centre;
  GridPointToWorld(static_cast<int32_t>(vertex % g.width), static_cast<int32_t>(vertex / g.width), &centre);
  // The rings centre on the middle of the vertex's cell.
  centre.x -= 0.5f;
  centre.y += 0.5f;
  DrawCircularGridAround(view, centre);
}

bool PinGroundPoint(Vector3* out) {
  const TerrainGrid& g = CurrentTerrain();
  const HoleSceneData& hole = CurrentHoleScene();
  if (g.width == 0) return false;
  // Hole numbers count from 1; a number out of range falls back to the first entry.
  const int holeIndex = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
  const uint32_t pin = hole.header.pinVertex[static_cast<size_t>(holeIndex)];
  GridPointToWorld(static_cast<int32_t>(pin % g.width), static_cast<int32_t>(pin / g.width), out);
  return true;
}

uint16_t GridDepthValue(float z) {
  // Taking the slack off makes the line test as nearer than it is, so the ground it lies on does
  // not hide it.
  return SoftwareDepthValue(z - kDepthSlack, true);
}

void DrawGridOverlay(const TGolfView& view, const GridPictures& pictures, uint32_t mode, const Vector3& target,
                     const Vector3* aim, bool force) {
  if (!pictures.picture.pixels || !pictures.depth.pixels || mode == kGridOff) return;
  GridDrawState& s = gState;
  // Starts from defaults so that no colour mode, highlight or height range carries over from an
  // earlier call.
  s = GridDrawState{};
  s.pictures = pictures;
  const Surface16& p = pictures.picture;
  // The overlap of the picture's own clip and the view's rectangle; right and bottom are
  // exclusive.
  s.clip[0] = std::max(p.clipLeft, view.viewLeft);
  s.clip[1] = std::max(p.clipTop, view.viewTop);
  s.clip[2] = std::min(p.clipRight, view.viewLeft + view.viewWidth);
  s.clip[3] = std::min(p.clipBottom, view.viewTop + view.viewHeight);
  if (s.clip[0] >= s.clip[2] || s.clip[1] >= s.clip[3]) return;
  switch (mode) {
    case kGridSquare:
    case kGridGradient: {
      const playerInfo_s* golfer = ActiveGolferRecord;
      if (!golfer) return;
      const Vector3& ball = golfer->ball.position;
      const float distance = std::sqrt((target.x - ball.x) * (target.x - ball.x) +
                                       (target.y - ball.y) * (target.y - ball.y) + (target.z - ball.z) * (target.z - ball.z));
      const uint8_t lie = static_cast<uint8_t>(GetTerrainSurface(ball.x, ball.y) >> 4);
      const bool onGreen = lie == 7 || lie == 11;
      // The far grid starts at 13 units, just where the near grid has reached its 29 rows, and
      // only on the lies tested above or with the putter in hand.
      const bool far = distance + 2.0f >= 15.0f && (onGreen || golfer->currentClub == kPutter);
      DrawSquareGrid(view, distance, far, mode == kGridGradient);
      break;
    }
    case kGridCircular: {
      const HoleSceneData& hole = CurrentHoleScene();
      if (CurrentTerrain().width == 0) return;
      const int holeIndex = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
      DrawCircularGridAtVertex(view, hole.header.pinVertex[static_cast<size_t>(holeIndex)]);
      break;
    }
    case kGridPuttingLines:
      // The aim is copied before Compute runs, because Compute overwrites ShotAimPoint for each
      // trial putt.
      gBreakLines.target = aim ? *aim : ShotAimPoint;
      gBreakLines.Draw(view, force);
      break;
    default: break;
  }
}

TBreakLineCache& BreakLineCache() { return gBreakLines; }
void FreeBreakLineBuffer() { gBreakLines.FreeBuffer(); }

void TBreakLineCache::Draw(const TGolfView& view, bool force) {
  Compute(force);
  // Compute's result is not used here: it is also false when the kept paths are still good. What
  // matters is whether there is a buffer to draw.
  if (!hasBuffer_) return;
  GridDrawState& s = gState;
  s.highlight = false;
  bool open = false;
  Vector3 last{};
  for (size_t i = 0; i < points_.size(); ++i) {
    s.highlight = static_cast<int>(i) >= centralStart_ && static_cast<int>(i) < centralEnd_;
    Vector3 p = points_[i];
    if (IsSeparator(p)) {
      open = false;
      continue;
    }
    // The height is looked up afresh, so the line follows the ground whatever height the simulated
    // ball had.
    p.z = GetTerrainHeight(p.x, p.y);
    if (open) DrawGroundLine(view, last, p);
    last = p;
    open = true;
  }
  s.highlight = false;
}

// Only the golfer and the ball's exact position are compared. A changed target alone does not
// count, so a caller that moves the aim must pass force to get new paths.
bool TBreakLineCache::NeedsUpdate() const {
  const playerInfo_s* golfer = ActiveGolferRecord;
  if (!hasBuffer_ || golfer != golfer_ || !golfer) return true;
  const Vector3& b = golfer->ball.position;
  return b.x != ball_.x || b.y != ball_.y || b.z != ball_.z;
}

bool TBreakLineCache::Prepare() {
  const playerInfo_s* golfer = ActiveGolferRecord;
  if (!golfer) return false;
  if (overflow_ != 0 || !hasBuffer_) {
    FreeBuffer();
    // overflow_ holds the change in capacity asked for by the last computation: positive to grow,
    // negative to shrink. At least one point is always allowed for.
    capacity_ = std::max(1, capacity_ + overflow_);
    points_.reserve(static_cast<size_t>(capacity_));
    hasBuffer_ = true;
  }
  golfer_ = golfer;
  ball_ = golfer->ball.position;
  points_.clear();
  overflow_ = 0;
  return true;
}

void TBreakLineCache::AddPoint(const Vector3& p) {
  if (IsOutsideHoleBounds(p)) return;
  // Points that do not fit are counted rather than stored, which tells Compute how much room was
  // lacking.
  if (static_cast<int>(points_.size()) >= capacity_) {
    ++overflow_;
    return;
  }
  if (!points_.empty()) {
    const Vector3& l = points_.back();
    // Skips a point within about a twelfth of a unit of the last one on all three axes, so a
    // slowly rolling ball does not fill the buffer.
    if (std::fabs(p.x - l.x) < 0.0834f && std::fabs(p.y - l.y) < 0.0834f && std::fabs(p.z - l.z) < 0.0834f) return;
  }
  // A real point equal to the separator would break its path in two, so its height is nudged;
  // drawing looks the height up again anyway.
  points_.push_back(IsSeparator(p) ? Vector3{p.x, p.y, -1.001f} : p);
}

bool TBreakLineCache::Compute(bool force) {
  for (;;) {
    if (!(force || NeedsUpdate()) || !Prepare()) return false;
    const playerInfo_s* golfer = golfer_;
    const Vector3 start = golfer->ball.position;
    const float dx = target.x - start.x, dy = target.y - start.y;
    const float d = std::sqrt(dx * dx + dy * dy);
    // The arguments are x then y, so the angle is measured from the y axis; this matches sin for x
    // and cos for y in the aim points below. A target on the ball gives 0.
    const float heading = d > 0.0f ? std::atan2(dx, dy) : 0.0f;
    float power = Svc().round->MeterPower();
    // The negated test also catches NaN; full power 1 stands in for any unusable reading.
    if (!(power > 0.0f) || !std::isfinite(power)) power = 1.0f;
    // Each putt ends by the longest shot's time: no ball rolls on for ever.
    const int maxSteps = static_cast<int>(kBallMaxShotSeconds / (4.0f * kStepSeconds)) + 1;
    {
      ShotValuesKept kept;
      // The trial putts go where they are aimed: no random aim deviation.
      const bool guide = GuideSwitch;
      GuideSwitch = true;
      for (int k = -4; k <= 4; ++k) {
        // Stored directly, since AddPoint would alter the separator or drop it as out of bounds.
        if (static_cast<int>(points_.size()) < capacity_) points_.push_back(kSeparator);
        else ++overflow_;
        // Taken after the separator, so the central range holds only the path's own points.
        if (k == 0) centralStart_ = static_cast<int>(points_.size());
        BallState ball;
        BallStateReset(&ball);
        BallStateCopy(&ball, &golfer->ball);
        AddPoint(ball.position);
        // 0.12217305 radians is 7 degrees, so the fan reaches 28 degrees to either side.
        const float a = heading + 0.12217305f * static_cast<float>(k);
        ShotAimPoint = {start.x + d * std::sin(a), start.y + d * std::cos(a), target.z};
        BallLaunchTrial(&ball, power);
        BallFlightStart(&ball);
        for (int n = 0; n < maxSteps && BallIsMoving(&ball); ++n) {
          // Four physics steps for each kept point, about 0.067 seconds apart: the simulation
          // stays fine while the path stays short.
          for (int step = 0; step < 4; ++step) BallStep(&ball, kStepSeconds);
          AddPoint(ball.position);
        }
        if (k == 0) centralEnd_ = static_cast<int>(points_.size());
      }
      GuideSwitch = guide;
    }
    // Up to 8 lost points are accepted. overflow_ then becomes the size change for the next
    // Prepare: with capacity 1000 and 400 points, spare is 600 and 600 / 2 > 200, so it is -150
    // and the next buffer holds 850.
    if (overflow_ < 9) {
      const int spare = capacity_ - static_cast<int>(points_.size());
      overflow_ = static_cast<int>(points_.size()) > 180 && spare / 2 > 200 ? -(spare / 4) : 0;
      ++computations_;
      return true;
    }
    // Too much was cut: grow and compute again at once.
    golfer_ = nullptr;
    // Adds headroom beyond the shortfall: 30 lost points with capacity 360 give a new capacity of
    // 410. Since each retry grows the buffer and the putts have a step limit, the loop ends.
    overflow_ += 20;
    force = true;
  }
}

// capacity_ and overflow_ are kept, so the next Prepare allocates at the size already learned.
// Clearing hasBuffer_ makes NeedsUpdate true.
void TBreakLineCache::FreeBuffer() {
  points_.clear();
  points_.shrink_to_fit();
  hasBuffer_ = false;
}
