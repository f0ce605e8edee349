#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "course/vector3.h"
#include "framework/core/utils.h"

class TGame;
struct BallState;

// The points of the last live shot where something met the ground: the divot where the club took turf
// (value 0), then each contact of the ball in order (value = the contact's kind: 1 bounce, 2 roll, 3 water,
// 4 out of bounds). At most 20; the scene starts its divot and splash movies from them.
struct CollisionPoint {
  Vector3 at{};
  int32_t value = 0;
};
constexpr size_t kCollisionListSize = 20;
void CollisionListClear();
bool CollisionListAdd(float x, float y, float z, int32_t value);  // false when the list is full
const std::vector<CollisionPoint>& CollisionList();
// Fills the list for a shot launched from `from` (its lie, the club, whether it is the hole's first stroke)
// that has come to rest.
void CollisionListFromShot(const BallState& from, const BallState& rest, int club, bool teeShot);

// The overhead view: a top-down picture of the loaded hole (ground by surface, shaded by slope, the tee and the
// pin), with each golfer's ball in play, the shot line of the shot being aimed and the track of the ball in flight.
// The whole grid is fitted into the picture with its aspect kept, the tee end at the bottom. The picture is built
// once a hole (`BuildMapImage`); each frame only the marks are drawn over a copy of it (`Render`), and `Draw`
// puts the composed picture on the screen at the view's rectangle.
class TOverhead {
 public:
  struct Mark {
    int slot = 0;  // golfer slot, 4 the pin
    int32_t x = 0, y = 0;
  };
  // The ball marker seen from above: a shape entry drawn at the flying ball in place of the plain dot.
  using MarkerFrame = const uint8_t*;

  TOverhead() = default;
  TOverhead(int32_t width, int32_t height) { SetSize(width, height); }
  // The picture's size; a new size needs a new map.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Where `Draw` puts the picture on the screen (its size is the picture's).
  void SetRect(const MARect& screen);
  const MARect& Rect() const { return rect_; }
  // Pixel of a world point; false when it lies outside the grid.
  bool Project(const Vector3& world, int32_t* x, int32_t* y) const;
  std::vector<Mark> Marks(const TGame& game) const;

  // The ground of the loaded hole, by surface, with the tee and the green's pin: once a hole, and at the end of a
  // shot (a divot or a hole change). False without a grid.
  bool BuildMapImage();
  bool HasMap() const { return mapBuilt_; }
  // The shot being aimed: from the ball to where it is predicted to land (`flags` unused; kept for the callers).
  void DrawShotLine(const Vector3& from, const Vector3& landing, int flags);
  void ClearShotLine() { shotLine_ = false; }
  // The ball of golfer `slot` is at `at`: while a shot flies its track is drawn behind it.
  void ProjectGolfer(int slot, const Vector3& at);
  // A new shot: the flight track starts again.
  void ClearTrack() { track_.clear(); }
  void SetMarkerFrame(MarkerFrame entry) { markerFrame_ = entry; }
  // The picture composed: the map, the shot line, the flight track and the marks of the balls and pin.
  void Render(const TGame* game);
  // The golfers' balls and the pin over the composed picture (part of `Render`).
  void DrawGolferMarkers(const TGame* game);
  // `Render`, then the picture onto the screen image at the view's rectangle, marked for the next update;
  // `flags` 1 also takes the rectangle from the scene's redraw (the picture stays over the 3D view).
  void Draw(const TGame* game, int flags);
  // The in-round interface shows the view at its rectangle (the scene's passes draw it only then).
  void SetShown(bool on) { shown_ = on; }
  bool Shown() const { return shown_; }
  // A map drawn inside a dialog of its own (the hole's overview) is not held back while a dialog runs.
  void SetInDialog(bool on) { inDialog_ = on; }
  // Forgets the hole (at its release).
  void Release();
  const std::vector<uint16_t>& Picture() const { return picture_; }
  uint32_t DrawCount() const { return draws_; }
  size_t TrackPoints() const { return track_.size(); }

 private:
  bool Unproject(int32_t x, int32_t y, float* wx, float* wy) const;
  void Fit();
  void Dot(int32_t x, int32_t y, int32_t radius, uint16_t colour);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint16_t colour, bool dashed);

  int32_t width_ = 0, height_ = 0;
  MARect rect_{0, 0, 0, 0};
  // Grid to picture: pixels per grid unit and the picture point of grid (0, 0).
  float scale_ = 0.0f, offsetX_ = 0.0f, offsetY_ = 0.0f;
  uint32_t gridW_ = 0, gridD_ = 0;
  float originX_ = 0.0f, originY_ = 0.0f;
  bool mapBuilt_ = false;
  // The grid the map was made from: another hole's grid needs a new map.
  uint32_t mapSerial_ = 0;
  std::vector<uint16_t> map_, picture_;
  bool shotLine_ = false;
  Vector3 lineFrom_{}, lineTo_{};
  int trackSlot_ = -1;
  std::vector<std::pair<int32_t, int32_t>> track_;
  MarkerFrame markerFrame_ = nullptr;
  uint32_t draws_ = 0;
  bool shown_ = false;
  bool inDialog_ = false;
};

// The round's one overhead view.
TOverhead& Overhead();
