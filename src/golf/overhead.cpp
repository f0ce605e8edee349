// The collision list of a live shot and the overhead view's game side.
#include "golf/overhead.h"

#include <algorithm>
#include <cmath>

#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "platformlib/gfx/windowdesc.h"

namespace {
std::vector<CollisionPoint>& list() {
  static std::vector<CollisionPoint> points;
  return points;
}
}  // namespace

void CollisionListClear() { list().clear(); }

bool CollisionListAdd(float x, float y, float z, int32_t value) {
  if (list().size() >= kCollisionListSize) return false;
  list().push_back(CollisionPoint{Vector3{x, y, z}, value});
  return true;
}

const std::vector<CollisionPoint>& CollisionList() { return list(); }

void CollisionListFromShot(const BallState& from, const BallState& rest, int club, bool teeShot) {
  CollisionListClear();
  // A divot from the fairway and the rough; not from the tee, the green, the fringe or with the putter.
  const uint8_t lie = static_cast<uint8_t>((from.lie & 0x0F) << 4);
  if (!teeShot && club != kPutter && (lie == 0x10 || lie == 0x30 || lie == 0x40))
    CollisionListAdd(from.position.x, from.position.y, from.position.z, 0);
  const int n = std::min<int>(rest.Flag(kBallFlagStepCount), kBallStepListSize);
  for (int i = 0; i < n; ++i) {
    const BallStepEntry& e = rest.stepList[i];
    if (e.key < 0) continue;
    CollisionListAdd(e.position.x, e.position.y, e.position.z, e.kind);
  }
}

namespace {

constexpr uint16_t Rgb565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// Ground colour by surface code (the high nibble of a cell's surface byte).
uint16_t SurfaceColour(uint8_t surface, int light) {
  static const uint8_t rgb[16][3] = {
      {46, 112, 44},   // none
      {82, 168, 64},   // fairway
      {222, 204, 146}, // sand
      {48, 120, 44},   // rough
      {34, 92, 34},    // heavy rough
      {44, 96, 196},   // water
      {96, 184, 80},   // tee
      {120, 208, 96},  // green
      {212, 190, 132}, // bunker
      {30, 62, 30},    // out of bounds
      {156, 150, 136}, // cart path
      {100, 188, 78},  // fringe
      {64, 124, 200},  // the course's own water
      {58, 128, 50},   {58, 128, 50}, {58, 128, 50}};
  const uint8_t* c = rgb[(surface >> 4) & 0x0F];
  const auto shade = [light](int v) { return std::clamp(v + light, 0, 255); };
  return Rgb565(shade(c[0]), shade(c[1]), shade(c[2]));
}

// The golfers' colours, as their balls' markers on the green.
constexpr uint16_t kGolferColours[4] = {Rgb565(255, 255, 80), Rgb565(170, 0, 0), Rgb565(0, 0, 170), Rgb565(255, 255, 255)};
constexpr uint16_t kFrame = Rgb565(16, 16, 16), kShotLine = Rgb565(255, 236, 64), kTrack = Rgb565(255, 255, 255);

}  // namespace

TOverhead& Overhead() {
  static TOverhead overhead;
  return overhead;
}

void TOverhead::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 0), height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  width_ = width, height_ = height;
  rect_.right = rect_.left + width_, rect_.bottom = rect_.top + height_;
  mapBuilt_ = false;
  map_.clear();
  picture_.clear();
}

void TOverhead::SetRect(const MARect& screen) {
  SetSize(screen.right - screen.left, screen.bottom - screen.top);
  rect_ = MARect{screen.left, screen.top, screen.left + width_, screen.top + height_};
}

void TOverhead::Fit() {
  const TerrainGrid& g = CurrentTerrain();
  gridW_ = g.width, gridD_ = g.depth, originX_ = g.originX, originY_ = g.originY;
  if (!gridW_ || !gridD_ || width_ <= 0 || height_ <= 0) {
    scale_ = 0.0f;
    return;
  }
  scale_ = std::min(static_cast<float>(width_) / static_cast<float>(gridW_), static_cast<float>(height_) / static_cast<float>(gridD_));
  offsetX_ = (static_cast<float>(width_) - scale_ * static_cast<float>(gridW_)) * 0.5f;
  offsetY_ = (static_cast<float>(height_) + scale_ * static_cast<float>(gridD_)) * 0.5f;
}

bool TOverhead::Project(const Vector3& world, int32_t* x, int32_t* y) const {
  const TerrainGrid& g = CurrentTerrain();
  if (g.width == 0 || g.depth == 0 || width_ <= 0 || height_ <= 0) return false;
  // Grid column u = originX - x runs left to right, row v = y + originY from the bottom up.
  const float u = g.originX - world.x, v = world.y + g.originY;
  if (!(u >= 0.0f && u < static_cast<float>(g.width) && v >= 0.0f && v < static_cast<float>(g.depth))) return false;
  const float s = std::min(static_cast<float>(width_) / static_cast<float>(g.width), static_cast<float>(height_) / static_cast<float>(g.depth));
  const float ox = (static_cast<float>(width_) - s * static_cast<float>(g.width)) * 0.5f;
  const float oy = (static_cast<float>(height_) + s * static_cast<float>(g.depth)) * 0.5f;
  const int32_t px = std::clamp(static_cast<int32_t>(ox + u * s), 0, width_ - 1);
  const int32_t py = std::clamp(static_cast<int32_t>(oy - v * s), 0, height_ - 1);
  if (x) *x = px;
  if (y) *y = py;
  return true;
}

bool TOverhead::Unproject(int32_t x, int32_t y, float* wx, float* wy) const {
  if (scale_ <= 0.0f) return false;
  const float u = (static_cast<float>(x) + 0.5f - offsetX_) / scale_;
  const float v = (offsetY_ - static_cast<float>(y) - 0.5f) / scale_;
  if (!(u >= 0.0f && u < static_cast<float>(gridW_) && v >= 0.0f && v < static_cast<float>(gridD_))) return false;
  *wx = originX_ - u;
  *wy = v - originY_;
  return true;
}

std::vector<TOverhead::Mark> TOverhead::Marks(const TGame& game) const {
  std::vector<Mark> marks;
  for (int s = 0; game.players && s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = game.players->GetPlayer(s);
    if (!p || !(p->flags & kGolferTakesPart) || (p->flags & kGolferOut) || p->holedOut) continue;
    Mark m;
    m.slot = s;
    if (Project(p->ball.position, &m.x, &m.y)) marks.push_back(m);
  }
  Mark pin;
  pin.slot = 4;
  if (Project(game.pinPosition, &pin.x, &pin.y)) marks.push_back(pin);
  return marks;
}

bool TOverhead::BuildMapImage() {
  Fit();
  if (scale_ <= 0.0f) {
    mapBuilt_ = false;
    return false;
  }
  map_.assign(static_cast<size_t>(width_) * height_, kFrame);
  // Light from the upper left: a slope down toward it is darker. One grid unit a sample at least.
  const float step = std::max(1.0f, 1.0f / scale_);
  for (int32_t y = 0; y < height_; ++y) {
    for (int32_t x = 0; x < width_; ++x) {
      float wx = 0.0f, wy = 0.0f;
      if (!Unproject(x, y, &wx, &wy)) continue;
      const float h = GetTerrainHeight(wx, wy);
      const float up = GetTerrainHeight(wx + step, wy + step);
      const int light = std::clamp(static_cast<int>((h - up) * 60.0f / step), -40, 40);
      map_[static_cast<size_t>(y) * width_ + x] = SurfaceColour(GetCellSurface(wx, wy), light);
    }
  }
  // A dark frame keeps the picture apart from the view behind it.
  for (int32_t x = 0; x < width_; ++x) map_[x] = map_[static_cast<size_t>(height_ - 1) * width_ + x] = kFrame;
  for (int32_t y = 0; y < height_; ++y) map_[static_cast<size_t>(y) * width_] = map_[static_cast<size_t>(y) * width_ + width_ - 1] = kFrame;
  mapBuilt_ = true;
  mapSerial_ = CurrentTerrain().serial;
  picture_ = map_;
  return true;
}

void TOverhead::DrawShotLine(const Vector3& from, const Vector3& landing, int /*flags*/) {
  shotLine_ = true;
  lineFrom_ = from, lineTo_ = landing;
  // A shot being aimed: the last flight's track is over.
  track_.clear();
  trackSlot_ = -1;
}

void TOverhead::ProjectGolfer(int slot, const Vector3& at) {
  int32_t x = 0, y = 0;
  if (slot != trackSlot_) {
    track_.clear();
    trackSlot_ = slot;
  }
  if (!Project(at, &x, &y)) return;
  if (track_.empty() || track_.back() != std::make_pair(x, y)) track_.emplace_back(x, y);
  // The shot line gave way to the flight.
  shotLine_ = false;
}

void TOverhead::Dot(int32_t cx, int32_t cy, int32_t radius, uint16_t colour) {
  for (int32_t dy = -radius; dy <= radius; ++dy)
    for (int32_t dx = -radius; dx <= radius; ++dx) {
      const int32_t x = cx + dx, y = cy + dy;
      if (dx * dx + dy * dy > radius * radius + radius / 2 || x < 1 || y < 1 || x >= width_ - 1 || y >= height_ - 1) continue;
      picture_[static_cast<size_t>(y) * width_ + x] = colour;
    }
}

void TOverhead::Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, bool dashed) {
  const int32_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  for (int n = 0; n < 4096; ++n) {
    if ((!dashed || (n & 4) == 0) && x0 >= 1 && y0 >= 1 && x0 < width_ - 1 && y0 < height_ - 1)
      picture_[static_cast<size_t>(y0) * width_ + x0] = colour;
    if (x0 == x1 && y0 == y1) break;
    const int32_t e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void TOverhead::DrawGolferMarkers(const TGame* game) {
  if (!game || picture_.empty()) return;
  for (const Mark& m : Marks(*game)) {
    if (m.slot == 4) {
      // The pin: a white pole with a red flag.
      Line(m.x, m.y, m.x, m.y - 9, Rgb565(250, 250, 250), false);
      for (int32_t r = 0; r < 4; ++r) Line(m.x + 1, m.y - 9 + r, m.x + 5, m.y - 9 + r, Rgb565(230, 30, 30), false);
      continue;
    }
    // The flying ball's golfer is shown by its track: its ball already lies where the flight will end.
    if (m.slot == trackSlot_ && !track_.empty()) continue;
    Dot(m.x, m.y, 3, kFrame);
    Dot(m.x, m.y, 2, kGolferColours[m.slot & 3]);
  }
}

void TOverhead::Render(const TGame* game) {
  if ((!mapBuilt_ || mapSerial_ != CurrentTerrain().serial) && !BuildMapImage()) return;
  picture_ = map_;
  if (game) {
    // The tee the hole is played from.
    int32_t tx = 0, ty = 0;
    if (Project(game->teePosition, &tx, &ty)) {
      Line(tx - 3, ty, tx + 3, ty, Rgb565(250, 250, 250), false);
      Line(tx, ty - 3, tx, ty + 3, Rgb565(250, 250, 250), false);
    }
  }
  int32_t fx = 0, fy = 0, lx = 0, ly = 0;
  if (shotLine_ && Project(lineFrom_, &fx, &fy) && Project(lineTo_, &lx, &ly)) {
    Line(fx, fy, lx, ly, kShotLine, true);
    Dot(lx, ly, 3, kShotLine);
    Dot(lx, ly, 1, kFrame);
  }
  for (size_t i = 1; i < track_.size(); ++i) Line(track_[i - 1].first, track_[i - 1].second, track_[i].first, track_[i].second, kTrack, false);
  DrawGolferMarkers(game);
  if (!track_.empty()) {
    // The ball in flight, ringed while the ball seen from above is loaded.
    const auto [bx, by] = track_.back();
    if (markerFrame_) Dot(bx, by, 4, Rgb565(255, 120, 0));
    Dot(bx, by, 2, kTrack);
  }
}

void TOverhead::Draw(const TGame* game, int flags) {
  // A dialog over the round (the shot's comment, the settings) covers the view: the map waits for it to close.
  if (!shown_ || (game && game->dialogRunning && !inDialog_)) return;
  Render(game);
  ImageRecord* screen = DrawnImage();
  if (!mapBuilt_ || !screen || !screen->window || screen->window->depth != 16 || !screen->window->pixels) return;
  WindowDesc* w = screen->window;
  const MARect to{std::max(rect_.left, 0), std::max(rect_.top, 0), std::min(rect_.right, w->width), std::min(rect_.bottom, w->height)};
  if (to.right <= to.left || to.bottom <= to.top) return;
  for (int32_t y = to.top; y < to.bottom; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes);
    std::copy_n(&picture_[static_cast<size_t>(y - rect_.top) * width_ + (to.left - rect_.left)], to.right - to.left, row + to.left);
  }
  if (flags & 1) MarkRect16(Svc().scene->GolfViewOverlay(), to, false);
  AddDirtyRect(to);
  ++draws_;
}

void TOverhead::Release() {
  mapBuilt_ = false;
  shotLine_ = false;
  track_.clear();
  trackSlot_ = -1;
  markerFrame_ = nullptr;
}
