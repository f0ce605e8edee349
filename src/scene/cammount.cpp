/*
 * Films a shot by moving a view: each mount sets the view's heading, eye, zoom and screen centre
 * from the shared shot record gShot, which has to be filled in before a mount begins or tracks.
 * TMountRun picks the kinds for a shot, builds their mounts through CreateMountForKind and queues
 * them in a TMountList, each with the shot fraction at which it ends. When a mount is past its end
 * and done, the list hands its view and its window wishes to the next one. Transition mounts blend
 * from the view they receive to an end view, which some of them get by running another mount on a
 * copy.
 */
#include "scene/cammount.h"

#include <algorithm>
#include <cmath>

#include "course/angle.h"
#include "course/terrain.h"
#include "platformlib/gfx/fixtrig.h"
#include "scene/clearzone.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "windows.h"

namespace {

CameraShot gShot;
int gReverseVariant = 0;
int16_t gPopupHeadingOffset = 0;


// A full turn is 65536 units. The mask lets negative and overshooting angles in: -0x4000 is read
// as 0xC000. The table's fixed-point result is divided by 65536 to give -1 to 1.
float Sin(int32_t a) { return static_cast<float>(fixsin(a & 0xFFFF)) / 65536.0f; }
float Cos(int32_t a) { return static_cast<float>(fixcos(a & 0xFFFF)) / 65536.0f; }
int32_t Wrap(int32_t a) { return a & 0xFFFF; }
float Distance3(const Vector3& a, const Vector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
uint8_t HighNibble(uint8_t s) { return static_cast<uint8_t>(s & 0xF0); }
bool IsGreenSurface(uint8_t s) { return HighNibble(s) == 0x70 || HighNibble(s) == 0xB0; }

}  // namespace

CameraShot& CurrentCameraShot() { return gShot; }
int& ReverseBallVariant() { return gReverseVariant; }

// Returns the first of several equally high frames, and frame 0 when there are no frames or none
// lies above height 0.
int CameraShot::HighestFrame() const {
  int best = 0;
  float height = 0.0f;
  for (size_t n = 0; n < frames.size(); ++n)
    if (frames[n].z > height) height = frames[n].z, best = static_cast<int>(n);
  return best;
}

// Frame 5 of 11 is 0.5 of the flight. Fewer than two frames have no span to divide by, so they
// give 0.
double CameraShot::FrameFraction(int n) const {
  if (frames.size() < 2) return 0.0;
  return static_cast<double>(n) / static_cast<double>(frames.size() - 1);
}

// Without frames the ball counts as landing where it rested, so callers still get a usable ground
// point.
Vector3 CameraShot::LastFrame() const { return frames.empty() ? rest : frames.back(); }

// The line climbs by slope over the whole flight: with start 10 and slope 4 it stands at 12
// halfway, so a ball at height 20 there has risen 8. A flight below the line gives 0.
float CameraShot::MaxRiseAboveLine(float start, float slope) const {
  float rise = 0.0f;
  for (size_t n = 0; n < frames.size(); ++n)
    rise = std::max(rise, frames[n].z - (start + slope * static_cast<float>(FrameFraction(static_cast<int>(n)))));
  return rise;
}

bool PointsWithinBox(const Vector3& a, const Vector3& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// Finds the earliest such frame; when there is none, *frame keeps its old value.
bool CameraShot::FrameNear(const Vector3& p, float tolerance, int* frame) const {
  for (size_t n = 0; n < frames.size(); ++n) {
    if (PointsWithinBox(frames[n], p, tolerance)) {
      *frame = static_cast<int>(n);
      return true;
    }
  }
  return false;
}

bool CameraShot::IsWaterLike(uint8_t surface) const {
  const uint8_t s = HighNibble(surface);
  // The surface has lost its low four bits here, so an extraWater entry can match only if its own
  // low bits are zero.
  return s == 0x90 || s == extraWater[0] || s == extraWater[1];
}

int32_t ViewTurnForShotState(int state) {
  switch (state) {
    case 0: case 1: case 2: case 3: case 17: case 19: case 20: case 21: case 22: case 23: case 24: case 25:
      // 4550 units are about 25 degrees.
      return 4550;
    default:
      return 0;
  }
}

// The result indexes the three-entry layout tables in PipWindowCorner and TTowerMount::Begin, so a
// new layout needs an entry in each of them.
int ScreenLayoutFor(int32_t width) { return width <= 640 ? 0 : (width <= 800 ? 1 : 2); }

// The window takes 40 percent of each side, and the table's corner is pulled in where it would run
// off the screen: at 640 x 480 the left edge is min(440, 384) = 384 and the top is min(164, 288) =
// 164.
void PipWindowCorner(int32_t width, int32_t height, int32_t* left, int32_t* top) {
  static constexpr int32_t kLeft[3] = {440, 562, 600}, kTop[3] = {164, 205, 205};
  const int layout = ScreenLayoutFor(width);
  *left = std::max(0, std::min(kLeft[layout], width - width * 40 / 100));
  *top = std::max(0, std::min(kTop[layout], height - height * 40 / 100));
}

int32_t HeadingFromTo(const Vector3& a, const Vector3& b) { return ViewHeadingToward(a, b); }

// Heading 0 moves the point along y and 0x4000 along x; the height is carried over.
Vector3 OffsetPointOnHeading(float distance, int32_t heading, const Vector3& p) {
  return {p.x + distance * Sin(heading), p.y + distance * Cos(heading), p.z};
}

// The view's cameraZ is the second ground axis, our y, while its height is in heightTerm.
Vector3 ViewLookPoint(const TGolfView& view) { return {view.cameraX, view.cameraZ, view.heightTerm}; }

// ---- the base ----

namespace {
// Copied from a vector of zeros at start-up.
const Vector3 gZeroVector{};
const Vector3 gRestVector = gZeroVector;
}  // namespace

const Vector3& MountRestVector() { return gRestVector; }

int32_t TCameraMountCore::HeadingBetween(const Vector3& a, const Vector3& b) const {
  // The ground vector's own components: cut to whole yards, a ball within a yard of its start would turn the camera
  // to heading 0 for the first frames of its flight.
  return HeadingFromTo(a, b);
}

// Uses the view as it stands, so after a change of heading, zoom or centre the ball has to be
// projected again.
ScreenPointF TCameraMountCore::ProjectBall() const {
  ScreenPointF s;
  if (view) view->ProjectToScreenFloat(gShot.ball, &s);
  return s;
}

float TCameraMountCore::GetScreenCentreX() const { return view ? view->centreXf : 0.0f; }
float TCameraMountCore::GetScreenCentreY() const { return view ? view->centreYf : 0.0f; }

// The camera stands at a and faces b. lookVector keeps the stand, which the gallery and tower
// mounts pass back in on each frame while b follows the ball.
void TCameraMountCore::LookAt(const Vector3& a, const Vector3& b) {
  const int32_t heading = HeadingBetween(a, b);
  SetViewHeading(heading);
  if (view) view->LookAtGroundPoint(a.x, a.y, a.z);
  lookVector = a;
}

void TCameraMountCore::RecomputeLook() {
  if (!view) return;
  // The look point lies the look distance from the eye along the heading; the translation follows from it.
  view->UpdateTransform();
  lookVector = Vector3{view->right, view->heightTerm, view->depth};
}

void TCameraMountCore::UpdateViewTransform() {
  if (!view) return;
  // These kinds take the side and back offsets into account. MoveViewBack makes the same choice by
  // the same test, so the two have to change together.
  if (kind == kFullBallCam || IsReverseBallKind(kind)) {
    view->ResetScreenCentre();
    view->UpdateTransformWithOffsets();
  } else {
    view->UpdateTransform();
  }
}

void TCameraMountCore::SetViewOffsets(float lateral, float back) {
  if (view) view->SetOffsets(lateral, back);
}

void TCameraMountCore::SetViewHeading(int32_t heading) {
  if (view) view->SetHeadingAngle(heading);
}

void TCameraMountCore::SetViewEye(const Vector3& eye) {
  if (view) view->focusPoint = eye;
}

void TCameraMountCore::SetScreenCentre(float x, float y) {
  SetScreenCentreX(x);
  SetScreenCentreY(y);
}

void TCameraMountCore::SetScreenCentreX(float x) {
  if (!view) return;
  // The float centre keeps the exact value, so small shifts added frame after frame are not lost
  // in the rounding of the whole-pixel one.
  view->centreXf = x;
  view->centreX = static_cast<int32_t>(std::lround(x));
}

void TCameraMountCore::SetScreenCentreY(float y) {
  if (!view) return;
  view->centreYf = y;
  view->centreY = static_cast<int32_t>(std::lround(y));
}

void TCameraMountCore::MoveViewBack(float d) {
  if (!view) return;
  if (kind == kFullBallCam || IsReverseBallKind(kind)) view->MoveBackWithOffsets(d);
  else view->MoveBack(d);
}

void TCameraMountCore::MoveViewSideways(float d) {
  if (view) view->MoveSideways(d);
}

// Returns 1 when the shot runs against the view's heading, -1 when it runs with it, and 0 without
// a view or with the golfer behind it. UpdateShowFlags turns these into picture-in-picture, full
// screen and neither.
int TCameraMountCore::ViewSideOfHole() const {
  if (!view) return 0;
  const CameraShot& shot = gShot;
  // More than a quarter turn apart, taken the shorter way round.
  const auto differs = [](int32_t a, int32_t b) { return std::abs(AngleDelta(a, b)) > 0x4000; };
  // The golfer must lie ahead of the view.
  if (differs(HeadingFromTo(ViewLookPoint(*view), shot.rest), view->heading)) return 0;
  // A ball still at rest gives no direction, so the aim point stands in for it.
  const bool moved = shot.ball.x != shot.rest.x || shot.ball.y != shot.rest.y;
  const int32_t b = HeadingFromTo(shot.rest, moved ? shot.ball : shot.aim);
  return differs(b, view->heading) ? 1 : -1;
}

void TCameraMountCore::UpdateShowFlags(TGolfView* v) {
  if (v) view = v;
  const int side = ViewSideOfHole();
  showPip = side > 0;
  showFull = side < 0;
}

// Cuts the ground line from rest to final down to the part between fractions s and e. For a shot
// from x = 0 to x = 100, s = 0.25 and e = 0.65 give 25 to 65. The ends keep their own heights.
TCameraMountCore::ShotLine TCameraMountCore::GetShotLine(float s, float e) const {
  const CameraShot& shot = gShot;
  ShotLine line;
  line.start = shot.rest;
  line.end = shot.final;
  Vector3 d{line.end.x - line.start.x, line.end.y - line.start.y, 0.0f};
  const Vector3 start = line.start;
  bool changed = false;
  // Both cuts use the original start and the full ground vector, so moving one end does not shift
  // the other.
  if (e < 1.0f) line.end = {start.x + e * d.x, start.y + e * d.y, line.end.z}, changed = true;
  if (s > 0.0f) line.start = {start.x + s * d.x, start.y + s * d.y, line.start.z}, changed = true;
  if (changed) {
    d = {line.end.x - line.start.x, line.end.y - line.start.y, 0.0f};
    line.length = Distance3(line.start, line.end);
  } else {
    // An uncut line is not measured: it takes the launch speed as its length, and the gallery
    // mount scales its stand from that.
    line.length = shot.launchSpeed;
  }
  line.direction = d;
  line.heading = HeadingFromTo(line.start, line.end);
  return line;
}

void TCameraMountCore::ClearParameters() {
  target = ballStart = Vector3{};
  value34 = 0.0f;
  following = 0;
  param3c = param40 = zoomLevel = 0;
  limitTop = limitBottom = limit3 = limit4 = 0.0f;
  param58 = frameCount = param64 = 0;
  eyeDistance = 0.0f;
  value7c = value80 = value84 = value88 = 0.0f;
  endGroundHeight = startGroundHeight = heightDrop = 0.0f;
  showPip = showFull = 0;
  viewTurn = 0;
}

TCameraMount::TCameraMount() {
  lookVector = restVector = MountRestVector();
  Clear();
}

TCameraMount::~TCameraMount() {
  endFraction = 0.0f;
  lookVector = MountRestVector();
  enabled = 0;
  view = nullptr;
}

int TCameraMount::IsTrackingKind() {
  if (!tracksCached) tracksValue = KindTracksBall(), tracksCached = 1;
  return tracksValue;
}

// The set-up common to the mounts. Derived Begin methods call it and then replace what they need,
// so flags, limits or a view set before the call may be overwritten by it.
void TCameraMount::Begin(TGolfView* v) {
  const CameraShot& shot = gShot;
  ballStart = target = shot.ball;
  SetView(v);
  following = 0;
  // The window wishes come from the mount before, so they have to be handed over before Begin
  // runs.
  showPip = carriedPip;
  showFull = carriedFull;
  viewTurn = ViewTurnForShotState(shot.shotState);
  SetViewBlendLength(0);
  frameCount = 0;
  const int32_t W = shot.screenWidth, H = shot.screenHeight;
  if (IsFullView()) {
    // The limits are screen rows: on a 480-row screen the ball is kept between 144 and 384.
    limitTop = static_cast<float>(3 * H / 10);
    limitBottom = static_cast<float>(8 * H / 10);
    limit3 = static_cast<float>(4 * H / 70);
    limit4 = static_cast<float>(6 * H / 70);
    value7c = static_cast<float>(6 * H / 20);
    const int32_t rect[4] = {0, 0, W, H};
    const int32_t flag = 0;
    if (v) v->SetViewport(rect, &flag, 0, shot.hardware ? 0 : 1);
  } else {
    // In the small window the rows are counted from its own top edge: at 640 x 480 it is 192 rows
    // high from row 164, which puts limitTop at 221 and limitBottom at 317.
    const int32_t h = 40 * H / 100;
    int32_t left = 0, top = 0;
    PipWindowCorner(W, H, &left, &top);
    limitTop = static_cast<float>(top + 3 * h / 10);
    limitBottom = static_cast<float>(top + 8 * h / 10);
    limit3 = static_cast<float>(4 * h / 10);
    limit4 = static_cast<float>(6 * h / 10);
    value7c = static_cast<float>(6 * h / 10);
    // Left, top, right and bottom edges, not a size.
    const int32_t rect[4] = {left, top, left + 40 * W / 100, top + h};
    const int32_t flag = 1;
    if (v) v->SetViewport(rect, &flag, 0, shot.hardware ? 0 : 1);
  }
  histories[0].Clear(kind == kPipTowerCam || kind == kFullTowerCam ? 10 : 20);
  histories[1].Clear(20);
  startGroundHeight = GetTerrainHeight(shot.rest.x, shot.rest.y);
  endGroundHeight = GetTerrainHeight(shot.final.x, shot.final.y);
  // End minus start, so a downhill shot gives a negative value: from 12 down to 5 is -7. Adding
  // heightDrop * t to the start height gives the straight ground line under the ball.
  heightDrop = endGroundHeight - startGroundHeight;
}

// ---- the ball mount ----

TBallMount::TBallMount() {
  enabled = 1;
  showPip = showFull = 0;
}

void TBallMount::Begin(TGolfView* v) {
  // Varies the distance a little from shot to shot: a random byte of 128 gives 3.0.
  eyeDistance = 2.75f + static_cast<float>(RandomNextByte()) / 512.0f;
  TCameraMount::Begin(v);
  if (kind == kPipBallCam || kind == kFullBallCam) showFull = true, showPip = false;
  SetViewBlendLength(2);
  param40 = 0;
  following = false;
  const CameraShot& shot = gShot;
  const Vector3 landing = shot.LastFrame();
  // Measured again because the base used the shot's final point, while this camera follows the
  // ball to its last frame.
  startGroundHeight = GetTerrainHeight(shot.rest.x, shot.rest.y);
  endGroundHeight = GetTerrainHeight(landing.x, landing.y);
  heightDrop = endGroundHeight - startGroundHeight;
  // The objects hidden near the camera are those round where the ball comes down.
  SetObjectClearZone(landing, landing);
  if (IsReverseBallKind(kind) && view) {
    // The view is turned half round and put at the ball at once, so the first picture already
    // looks back.
    SetViewHeading(view->heading + 0x8000);
    SetViewEye(shot.ball);
    UpdateViewTransform();
    showFull = 0;
    showPip = 1;
    // Track reads this shared variant: 0 keeps looking back for the whole flight, 1 turns round
    // gradually from the start, and 2 swings round just before the ball is highest.
    gReverseVariant = (kind == 15 || kind == 34) ? 0 : (kind == 17 || kind == 36) ? 1 : 2;
  }
}

// Holds the first view until the ball moves, then looks at a point below the ball and rises and
// draws back with its height. For the reverse kinds the heading starts opposite to the flight and
// may turn into it.
void TBallMount::Track(TGolfView* v, float t) {
  SetView(v);
  if (!view) return;
  const CameraShot& shot = gShot;
  const Vector3 rest = shot.rest, ball = shot.ball;
  const int32_t hA = Wrap(HeadingBetween(rest, ball)), hB = Wrap(hA + 0x8000);
  // Once set it stays set, so a ball that comes back over its starting point is still followed.
  if (!following) following = ball.x != target.x || ball.y != target.y;
  Vector3 look = target;
  int32_t heading = view->heading;
  eyeRise = 0.0f;
  if (following) {
    const float g = heightDrop * t + startGroundHeight;
    // Height above the straight line between the two ground heights, not above the terrain right
    // below the ball.
    const float rise = std::max(ball.z - g, 0.0f);
    // With eyeDistance 3 and a rise of 30, z is 2: zoomLevel becomes 14, the look point sinks by
    // 7.5 and eyeRise is 10.
    const float z = rise / (5.0f * eyeDistance);
    zoomLevel = static_cast<int32_t>(std::lround(6.0f * z + 2.0f));
    look = ball;
    look.z -= rise / 4.0f;
    eyeRise = 5.0f * z;
    heading = hA;
    if (IsReverseBallKind(kind)) {
      int apexFrame = shot.HighestFrame();
      // Aims two frames ahead of the highest one, so the swing is over just before the top. If
      // frame 20 of 41 is highest, apex is 18 / 40 = 0.45 and the swing runs from 0.30 to 0.45.
      if (apexFrame > 1) apexFrame -= 2;
      const float apex = static_cast<float>(shot.FrameFraction(apexFrame));
      const float a0 = apex - 0.15f, a1 = apex;
      if (gReverseVariant == 0) {
        heading = hB;
      } else if (gReverseVariant == 1) {
        // The square root makes the turn fast at first: a quarter of the way through the shot the
        // camera has done half of its half turn. At t = 1 it faces along the flight.
        heading = hB + static_cast<int32_t>(std::lround(32768.0f * std::sqrt(std::clamp(t, 0.0f, 1.0f))));
      } else if (t < a0) {
        heading = hB;
      } else if (t > a1) {
        heading = hA;
      } else {
        // A cosine ease from hB to hA: halfway through the swing it has turned 16384 units, and at
        // the end 32768, which is hA, so the picture does not jump into the next phase.
        const float u = std::min((t - a0) / 0.15f, 1.0f);
        const float k = Cos(static_cast<int32_t>(std::lround(32768.0f * u)));
        heading = hB + static_cast<int32_t>(std::lround(32768.0f * (1.0f - k) * 0.5f));
      }
    }
  }
  SetViewHeading(Wrap(heading));
  const float gLook = GetTerrainHeight(look.x, look.y);
  target = look;
  // A look point under the terrain is lifted to the ground, and the zoom and rise go back to their
  // values for a ball on the ground.
  if (look.z < gLook) look.z = gLook, zoomLevel = 2, eyeRise = 0.0f;
  // The golfer's side and back offsets apply in full screen only.
  if (view->viewWidth != gShot.screenWidth) SetViewOffsets(0.0f, 0.0f);
  SetViewEye(look);
  UpdateViewTransform();
  if (lookVector.z + 1.0f < gLook) lookVector.z = gLook + 1.0f;
  MoveViewBack(-eyeRise);
  // Our views look level: the eye rises with the ball by what the look point was lowered, so the ball stays in
  // the picture a little below the eye.
  if (following && look.z > gLook) view->heightTerm += std::max(ball.z - look.z, 0.0f);
  if (IsReverseBallKind(kind) && following) {
    UpdateShowFlags(view);
    if (showPip && viewTurn != 0) {
      // The heading was set afresh earlier in this call, so the extra turn does not add up from
      // frame to frame.
      view->SetHeadingAngle(view->heading + viewTurn);
      view->UpdateTransform();
    }
  }
}

// ---- the static camera ----

namespace {

// The camera `distance` beyond P seen from Q, its eye at `height`, looking back toward Q.
void PlaceCameraBehind(TGolfView& v, const Vector3& p, float distance, float height, const Vector3& q) {
  const Vector3 stand = OffsetPointOnHeading(distance, HeadingFromTo(p, q), p);
  v.SetHeadingAngle(HeadingFromTo(stand, q));
  v.LookAtGroundPoint(stand.x, stand.y, height);
  v.ResetScreenCentre();
}

}  // namespace

void TStaticCamera::Begin(TGolfView* v) {
  if (!v) return TCameraMount::Begin(v);
  // The base set-up changes the viewport. A full-screen static camera gets its old view back so
  // the picture stays still; the small window keeps its new viewport.
  const TGolfView saved = *v;
  TCameraMount::Begin(v);
  if (IsFullView()) *v = saved;
  // The snap kinds will stand close to the landing point, so objects round it are cleared.
  if (kind == kPipSnapToLieCam || kind == kPipSnapToPinCam || kind == kFullSnapToLieCam || kind == kFullSnapToPinCam) {
    const Vector3 landing = gShot.LastFrame();
    SetObjectClearZone(landing, landing);
  }
}

void TStaticCamera::Track(TGolfView* v, float) {
  SetView(v);
  if (!view) return;
  const CameraShot& shot = gShot;
  const Vector3 landing = shot.LastFrame();
  switch (kind) {
    case kPipSnapToLieCam:
    case kFullSnapToLieCam:
      // Ten units from where the ball came down and three above it, turned toward the golfer's
      // spot; the pin kinds below face the goal instead.
      PlaceCameraBehind(*view, landing, 10.0f, landing.z + 3.0f, shot.rest);
      showPip = true, showFull = false;
      break;
    case kPipSnapToPinCam:
    case kFullSnapToPinCam:
      PlaceCameraBehind(*view, landing, 10.0f, landing.z + 3.0f, shot.goal);
      showPip = false, showFull = false;
      break;
    default:
      // The other static kinds leave the view untouched and just ask for the full screen.
      showPip = false, showFull = true;
      break;
  }
}

// ---- the gallery ----

void TGalleryMount::Begin(TGolfView* v) {
  TCameraMount::Begin(v);
  showPip = true, showFull = false;
  SetViewBlendLength(15);
  const CameraShot& shot = gShot;
  // The kinds differ in how much of the shot line they cover: a quarter, 65 percent or all of it.
  const float part = (kind == 13 || kind == 32) ? 0.25f : (kind == 14 || kind == 33) ? 0.65f : 1.0f;
  const ShotLine line = GetShotLine(0.0f, part);
  ballStart = target = line.start;
  // The spectator stands down the line toward the aim, beside it, looking back at the golfer.
  const float b = static_cast<float>(std::clamp(shot.savedRandom, 0, 255));
  // The random byte varies the distance between 0.9 and 1.1 of the line's length: for 100 that is
  // 90 to 110. It is at least 10, so a short shot does not bring the camera onto the golfer.
  const float d = std::max(((1.1f - 0.9f) / 255.0f * b + 0.9f) * line.length, 10.0f);
  // The step to the side grows with the distance and the height of the flight: d = 100 and a rise
  // of 30 give 15 + 3 = 18, within the limits of 8 and 20.
  const float s = std::clamp(0.15f * d + 0.1f * shot.MaxRiseAboveLine(startGroundHeight, heightDrop), 8.0f, 20.0f);
  const int32_t h = HeadingFromTo(shot.aim, ballStart);  // back vector toward the aim
  const float sx = Sin(h), cz = Cos(h);
  const Vector3 base{target.x + d * sx, target.y + d * cz, 0.0f};
  // One candidate on each side of the line, both at the same distance from it.
  Vector3 a{base.x - s * cz, base.y + s * sx, 0.0f}, bb{base.x + s * cz, base.y - s * sx, 0.0f};
  a.z = GetCellAverageHeight(a.x, a.y) + 2.0f;
  bb.z = GetCellAverageHeight(bb.x, bb.y) + 2.0f;
  const uint8_t sa = HighNibble(GetCellSurface(a.x, a.y)), sb = HighNibble(GetCellSurface(bb.x, bb.y));
  const auto rough = [&](uint8_t c) { return c == 0x50 || c == HighNibble(shot.extraRough); };
  // The tests run in order and the first that favours bb decides. If the surfaces settle nothing,
  // bb is taken when it stands more than 5 higher; otherwise a stays.
  bool takeB;
  if (sa != 0x10 && sb == 0x10) takeB = true;
  else if (!IsGreenSurface(sa) && IsGreenSurface(sb)) takeB = true;
  else if (shot.IsWaterLike(sa) && !shot.IsWaterLike(sb)) takeB = true;
  else if (rough(sa) && !rough(sb)) takeB = true;
  else takeB = bb.z > a.z + 5.0f;
  lookVector = takeB ? bb : a;
  lookVector.z = std::max(lookVector.z, line.end.z + 2.0f);
  LookAt(lookVector, ballStart);
  if (!view) return;
  const uint32_t top = static_cast<uint32_t>(view->viewTop), height = static_cast<uint32_t>(view->viewHeight);
  // Replaces the base's limits with a narrower band, 30 to 70 percent of the viewport the view
  // really has.
  limitTop = static_cast<float>(top + 3 * height / 10);
  limitBottom = static_cast<float>(top + 7 * height / 10);
  // Moving the centre by the gap between the wanted row and the ball's row brings the ball to
  // limitBottom. LookAt has to come first, as the ball is projected through that view.
  SetScreenCentreY(GetScreenCentreY() + (limitBottom - ProjectBall().y));
  startCentreY = static_cast<int16_t>(std::lround(GetScreenCentreY() - ProjectBall().y));
  rising = true;
  following = false;
  SetObjectClearZone(lookVector, shot.LastFrame());
}

// The spectator stays where Begin put it: each frame moves the screen centre by the ball's row and
// then turns the view to the ball.
void TGalleryMount::Track(TGolfView* v, float) {
  SetView(v);
  if (!view) return;
  Vector3 ball = gShot.ball;
  if (!following) following = ball.x != target.x && ball.y != target.y;
  if (!following) return;
  const float y = ProjectBall().y;
  const float mid = std::round((limitTop + limitBottom) * 0.25f);
  // Tested only while still rising, so once cleared it stays cleared for the rest of the shot.
  if (rising) rising = ball.z >= target.z || !(y < static_cast<float>(startCentreY) + view->centreYf);
  float shift = 0.0f;
  if (y < limitTop) {
    shift = std::round(limitTop - y);
  } else if (y > limitBottom) {
    shift = std::round(limitBottom - y);
  } else if (rising) {
    // Closes a quarter of the gap each frame so the picture drifts: 20 rows above mid gives a
    // shift of 5.
    shift = y < mid ? static_cast<float>(static_cast<int32_t>(mid - y) / 4) : 0.0f;
  } else {
    shift = std::round(limitTop - y);
    const float was = limitTop;
    // The limit moves halfway to the ball's row on every frame of the descent, so the picture
    // follows the ball without a jump.
    limitTop = (limitTop + y) * 0.5f;
    if (was > mid) limitTop = std::max(limitTop, mid);
    // The shift is tried on the real projection and taken back; it is kept only if it brings the
    // ball lower in the picture and not above limitTop.
    if (shift != 0.0f) {
      SetScreenCentreY(GetScreenCentreY() + shift);
      const float after = ProjectBall().y;
      SetScreenCentreY(GetScreenCentreY() - shift);
      if (!(after > y && after >= limitTop)) shift = 0.0f;
    }
  }
  SetScreenCentreY(GetScreenCentreY() + shift);
  startCentreY = static_cast<int16_t>(std::lround(GetScreenCentreY() - ProjectBall().y));
  // A ball under the terrain is faced at ground level. This happens after the row was worked out,
  // so the rise test next frame compares with the lifted height.
  ball.z = std::max(ball.z, GetTerrainHeight(ball.x, ball.y));
  LookAt(lookVector, ball);
  target = ball;
}

// ---- the tower ----

float TTowerMount::WantedRow(float rise) const {
  // A nearly flat shot has no rise worth dividing by, so the ball stays on the bottom row.
  // Otherwise the row moves up with the rise: with limits 384 and 144, half the rise gives row
  // 264.
  if (towerRise < 0.5f) return limitBottom;
  const float f = std::min(rise / towerRise, 1.0f);
  return static_cast<float>(static_cast<int16_t>(limitBottom * (1.0f - f) + limitTop * f));
}

void TTowerMount::Begin(TGolfView* v) {
  TCameraMount::Begin(v);
  showPip = true, showFull = false;
  SetViewBlendLength(25);
  const CameraShot& shot = gShot;
  static constexpr float kLayoutScale[3] = {1700.0f, 2125.0f, 2720.0f};
  value88 = kLayoutScale[ScreenLayoutFor(shot.screenWidth)];
  const ShotLine line = GetShotLine(0.0f, 1.0f);
  ballStart = line.start;
  const Vector3 E = line.end;
  const uint8_t r = RandomTable[GetFlagByte()];
  // The byte wraps from 255 to 0, so the walk through the random table has no end.
  SetFlagByte(static_cast<uint8_t>(GetFlagByte() + 1));
  // Gives about 1.4 for a table value of 0 and 4.4 for 255.
  side = (static_cast<float>(r) / 4.0f + 30.0f) * 12.0f / 255.0f;
  // Unit vector from the end toward the start; the camera stands beyond the end, seen from the golfer.
  float ux = line.start.x - E.x, uy = line.start.y - E.y;
  const float len = std::hypot(ux, uy);
  if (len > 0.0f) ux /= len, uy /= len;
  else ux = 0.0f, uy = 1.0f;
  const auto point = [&](float back, bool turned) {
    Vector3 p{E.x - back * ux, E.y - back * uy, 0.0f};
    if (viewTurn != 0) {
      p.x += side * ux, p.y += side * uy;  // along the line toward the golfer
    } else {
      p.x += side * uy, p.y -= side * ux;  // across the line
    }
    if (turned && viewTurn != 0) {
      const float r0 = std::hypot(p.x, p.y);
      const int32_t a = Wrap(static_cast<int32_t>(AngleFromXY(p.y, p.x)) + viewTurn);
      p.x = r0 * Cos(a), p.y = r0 * Sin(a);
    }
    // At least 7 above the local ground and 7 above the end of the line, so a tower standing in a
    // hollow still looks down on the landing.
    p.z = std::max(GetCellAverageHeight(p.x, p.y) + 7.0f, E.z + 7.0f);
    return p;
  };
  backDistance = 30.0f;
  lookVector = point(backDistance, true);
  const auto allowed = [](uint8_t s) {
    const uint8_t n = HighNibble(s);
    return n == 0x10 || n == 0x70 || n == 0xB0;
  };
  // Pulls the tower toward the line in steps of 0.1 until the ground suits. The floor of 0.1 ends
  // the loop even where no ground does.
  while (side > 0.1f && !allowed(GetTerrainSurface(lookVector.x, lookVector.y))) {
    side = std::max(side - 0.1f, 0.1f);
    lookVector = point(backDistance, true);
  }
  // Out of water the tower comes closer by 0.5 at a time, from 30 down to 0.5 at the least.
  while (shot.IsWaterLike(GetTerrainSurface(lookVector.x, lookVector.y)) && backDistance > 0.5f) {
    backDistance = std::max(backDistance - 0.5f, 0.5f);
    lookVector = point(backDistance, false);
    lookVector.z = GetCellAverageHeight(lookVector.x, lookVector.y) + 7.0f;
  }
  // The water loop sets the height from the local ground alone, so the floor above the line's end
  // is applied again here.
  lookVector.z = std::max(lookVector.z, E.z + 7.0f);
  LookAt(lookVector, ballStart);
  if (!view) return;
  // The opening zoom is in proportion to the ball's depth before the camera, so the view must
  // already be placed. With value7c 144 and a depth of 100 it is 10080.
  value84 = value7c * view->WorldToCamera(ballStart).Z / 2.0f * 1.4f;
  view->SetProjectionScale(value84, 2);
  // Needed before WantedRow, which divides by it; the zoom is set before the ball is projected,
  // since it moves the ball's row.
  towerRise = shot.MaxRiseAboveLine(startGroundHeight, heightDrop);
  SetScreenCentreY(GetScreenCentreY() + (WantedRow(ballStart.z - startGroundHeight) - ProjectBall().y));
  SetObjectClearZone(lookVector, shot.LastFrame());
}

void TTowerMount::Track(TGolfView* v, float t) {
  SetView(v);
  if (!view) return;
  Vector3 ball = gShot.ball;
  if (!following) following = ball.x != target.x || ball.y != target.y || ball.z != target.z;
  // The zoom goes from value84 to value88 by the square root of time: a quarter of the way through
  // the shot it is already halfway.
  if (following) view->SetProjectionScale(value84 + (value88 - value84) * std::sqrt(std::clamp(t, 0.0f, 1.0f)), 2);
  const float rise = std::max(ball.z - (heightDrop * t + startGroundHeight), 0.0f);
  SetScreenCentreY(GetScreenCentreY() + (WantedRow(rise) - ProjectBall().y));
  ball.z = std::max(ball.z, GetTerrainHeight(ball.x, ball.y));
  LookAt(lookVector, ball);
}

// ---- the hole pop-up ----

void THolePopupMount::Begin(TGolfView* v) {
  TCameraMount::Begin(v);
  param40 = 0;
  gPopupHeadingOffset = 0;
  Update(v, 0.0f);
  UpdateShowFlags(v);
}

void THolePopupMount::Track(TGolfView* v, float) {
  SetView(v);
  if (!view) return;
  const CameraShot& shot = gShot;
  const Vector3 goal = shot.goal, ball = shot.ball;
  // Waits until the golfer's state reaches 7, leaving the view alone, and then notes the ball's
  // distance once as the measure for the approach.
  if (param40 == 0) {
    if ((shot.golferState & 0x0F) != 7) return;
    param40 = 1;
    ballAtStart = ball;
    targetDistance = Distance3(ball, goal);
  }
  // A ball already at the goal when the wait ends has no distance to close: the camera stands at its nearest.
  const float ratio = targetDistance > 0.0f ? Distance3(ball, goal) / targetDistance : 0.0f;
  const int32_t toRest = HeadingFromTo(shot.rest, goal);
  const bool sameSide = std::abs(AngleDelta(toRest, HeadingFromTo(ViewLookPoint(*view), goal))) <= 0x4000;
  // The camera closes in as the ball nears the goal. Starting 10 away and now 5 away, the ratio is
  // 0.5: on the same side that gives 3.5 + 2.5 = 6, otherwise 3.5 + 5 = 8.5.
  float distance = 3.5f + (sameSide ? ratio * ratio : ratio) * targetDistance;
  candidatesTried = 0;
  // Backs off in steps of 0.1 until the ball is in the picture. Water ends the search with the
  // last view tried, and after 50 tries the farthest one stands.
  for (int n = 0; n < 50; ++n, distance += 0.1f) {
    ++candidatesTried;
    Vector3 p = OffsetPointOnHeading(distance, toRest, goal);
    if (shot.IsWaterLike(GetTerrainSurface(p.x, p.y))) break;
    p.z = std::max(GetCellAverageHeight(p.x, p.y), GetCellAverageHeight(goal.x, goal.y)) + 0.75f;
    view->SetHeadingAngle(HeadingFromTo(p, goal) + gPopupHeadingOffset);
    view->LookAtGroundPoint(p.x, p.y, p.z);
    view->ResetScreenCentre();
    ScreenPixel g;
    view->ProjectToScreen(goal, &g);
    // Puts the goal on the row at two thirds of the view's height. The ball is projected after
    // this, so the test below sees the final picture.
    SetScreenCentreY(GetScreenCentreY() + (0.6666667f * static_cast<float>(view->viewHeight) - static_cast<float>(g.y)));
    lookVector = p;
    ScreenPixel b;
    view->ProjectToScreen(ball, &b);
    // Inside the viewport less its bottom quarter, the right and bottom edges left out.
    const RECT within{view->viewLeft, view->viewTop, view->viewLeft + view->viewWidth,
                      view->viewTop + view->viewHeight - view->viewHeight / 4};
    if (PtInRect(&within, POINT{b.x, b.y})) break;
  }
}

// ---- the transitions ----

int32_t AngleDelta(int32_t a, int32_t b) {
  // Gives the shorter way round with its sign: from 0xFF00 to 0x0100 is 512, not -65024.
  int32_t d = Wrap(b) - Wrap(a);
  if (d > 32768) d -= 65536;
  if (d < -32768) d += 65536;
  return d;
}

// Starts and ends gently: 0.25 gives about 0.15, 0.5 gives 0.5 and 1 gives 1.
float TTransitionMount::Ease(float t) {
  return (1.0f - Cos(static_cast<int32_t>(std::lround(t * 32768.0f)))) / 2.0f;
}

void TTransitionMount::SetDuration(float seconds) {
  duration = static_cast<uint32_t>(std::lround(std::max(seconds, 0.0f) * 1000.0f));
}

// The base set-up alters the view, so it is copied before and put back after: the blend has to
// start from the very picture the last mount left.
void TTransitionMount::BeginKeepingView(TGolfView* v) {
  if (v) {
    const TGolfView saved = *v;
    TCameraMount::Begin(v);
    *v = saved;
    startView = currentView = *v;
  } else {
    TCameraMount::Begin(v);
  }
  progress = 0.0f;
  startTick = endTick = elapsed = 0;
  // Zero marks a clock that has not started; the first Track starts it.
  param58 = 0;
  checkSkip = true;
  skip = false;
  duration = 2000;
}

void TTransitionMount::Begin(TGolfView* v) { BeginKeepingView(v); }

void TTransitionMount::SetEndView(const TGolfView& v) {
  endView = v;
  if (!checkSkip) return;
  const Vector3 a = ViewLookPoint(startView), b = ViewLookPoint(endView);
  // Nothing is worth blending when the two eyes are less than 2 apart or both stand on green
  // surfaces. This needs startView, so Begin has to come first.
  skip = Distance3(a, b) < 2.0f || (IsGreenSurface(GetTerrainSurface(a.x, a.y)) && IsGreenSurface(GetTerrainSurface(b.x, b.y)));
}

void TTransitionMount::Track(TGolfView* v, float) {
  SetView(v);
  const uint32_t now = gShot.now;
  currentView = startView;
  // Time runs from the first tracked frame, so a delay after Begin does not eat into the move.
  if (param58 == 0) startTick = now, endTick = now + duration;
  // A tick of 0 is stored as 1, since 0 would start the clock again on the next frame.
  SetParam58(now ? static_cast<int32_t>(now) : 1);
  // Unsigned subtraction stays right when the tick counter wraps round.
  elapsed = now - startTick;
  // A transition of no length is over at once.
  progress = duration == 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(duration);
  if (skip) {
    // A skipped transition counts as complete and leaves the caller's view as it is.
    progress = 1.0f;
    return;
  }
  progress = std::min(progress, 1.0f);
  const float e = Ease(progress);
  // The zoom moves with the eye: the tower's long lens kept on the golfer's close view behind the ball would put the
  // ball below the picture, and the last frame would not be the end view.
  currentView.SetProjectionScale(
      startView.projectionScale + (endView.projectionScale - startView.projectionScale) * e, 2);
  const int32_t d = AngleDelta(startView.heading, endView.heading);
  // A turn of more than 45 degrees circles the orbit target when asked to; a smaller one moves the
  // eye in a straight line.
  if (GetOrbitFlag() && std::abs(d) > 0x2000) {
    OrbitStep(e);
  } else {
    currentView.SetHeadingAngle(Wrap(startView.heading + static_cast<int32_t>(std::lround(d * e))));
    const Vector3 a = ViewLookPoint(startView), b = ViewLookPoint(endView);
    Vector3 p{a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e, a.z + (b.z - a.z) * e};
    // A straight path may cut through a hill, so the eye is kept 2 above the terrain.
    p.z = std::max(p.z, GetTerrainHeight(p.x, p.y) + 2.0f);
    currentView.LookAtGroundPoint(p.x, p.y, p.z);
  }
  const float cx = startView.centreXf + (endView.centreXf - startView.centreXf) * e;
  const float cy = startView.centreYf + (endView.centreYf - startView.centreYf) * e;
  currentView.SetScreenCentre(static_cast<int32_t>(std::lround(cx)), static_cast<int32_t>(std::lround(cy)));
  // The unrounded centre goes back into the float fields, so the blend does not move in whole
  // pixels there.
  currentView.centreXf = cx, currentView.centreYf = cy;
  if (v) *v = currentView;
  SetView(v);
  UpdateShowFlags(v);
}

// Blends the distance from the target and the angle round it separately, so the eye swings round
// instead of passing over the target. Radii of 10 and 4 give 7 halfway. The heading is not
// blended: each frame faces the target.
void TTransitionMount::OrbitStep(float e) {
  const Vector3 T = GetOrbitTarget(), a = ViewLookPoint(startView), b = ViewLookPoint(endView);
  const float r0 = std::hypot(a.x - T.x, a.y - T.y), r1 = std::hypot(b.x - T.x, b.y - T.y);
  const auto angle = [](float dx, float dy, float r) {
    // An eye right above the target has no angle, so 0 is used.
    return r == 0.0f ? 0 : static_cast<int32_t>(AngleFromXY(dx, dy));
  };
  const int32_t a0 = angle(a.x - T.x, a.y - T.y, r0), a1 = angle(b.x - T.x, b.y - T.y, r1);
  const float r = r0 + (r1 - r0) * e;
  const int32_t turned = Wrap(a0 + static_cast<int32_t>(std::lround(AngleDelta(a0, a1) * e)));
  // AngleFromXY(dx, dy) measures from the second axis toward the first: the point is back at (sin, cos).
  Vector3 p{T.x + r * Sin(turned), T.y + r * Cos(turned), a.z + (b.z - a.z) * e};
  p.z = std::max(p.z, GetTerrainHeight(p.x, p.y) + 2.0f);
  currentView.SetHeadingAngle(HeadingFromTo(p, T));
  currentView.LookAtGroundPoint(p.x, p.y, p.z);
}

namespace {

// The end view: where a temporary mount of `kind` puts the camera's view after its set-up and one frame; the
// camera's own view is left as it was.
template <typename Mount>
void BeginTowardMount(TTransitionMount& t, TGolfView* v, int kind) {
  // The qualified name calls the base version. A plain call would reach the derived Begin, which
  // calls this function again without end.
  t.TTransitionMount::Begin(v);
  if (!v) return;
  TGolfView end = *v;
  Mount mount;
  mount.SetKind(kind);
  // The mount works on the copy, but what it sets outside the view, such as the object clear zone,
  // stays in force.
  mount.Begin(&end);
  mount.Update(&end, gShot.fraction);
  *v = t.startView;
  t.SetEndView(end);
}

}  // namespace

void TTransitionBallMount::Begin(TGolfView* v) {
  BeginTowardMount<TBallMount>(*this, v, IsFullView() ? kFullBallCam : kPipBallCam);
}

void TTransitionGallMount::Begin(TGolfView* v) {
  BeginTowardMount<TGalleryMount>(*this, v, IsFullView() ? kFullGalleryCam : kPipGalleryCam);
}

void TTransitionPinMount::Begin(TGolfView* v) {
  const CameraShot& shot = gShot;
  TGolfView end = MainView;
  const int32_t W = shot.screenWidth, H = shot.screenHeight;
  const int preset = shot.dynamicCamera ? 1 : 0, kindOfView = shot.hardware ? 0 : 1;
  if (IsFullView()) {
    const int32_t rect[4] = {0, 0, W, H}, flag = 0;
    end.SetViewport(rect, &flag, preset, kindOfView);
  } else {
    int32_t left = 0, top = 0;
    PipWindowCorner(W, H, &left, &top);
    const int32_t rect[4] = {left, top, left + W * 40 / 100, top + H * 40 / 100}, flag = 1;
    end.SetViewport(rect, &flag, preset, kindOfView);
  }
  // Where the golfer's own view will stand for the next shot: behind the ball, facing the pin.
  end.focusPoint = shot.ball;
  // With the ball on the goal there is no direction to face, so heading 0 is used.
  const bool same = shot.ball.x == shot.goal.x && shot.ball.y == shot.goal.y;
  end.SetHeading(same ? 0 : ViewHeadingToward(shot.ball, shot.goal));
  // The base Begin sets the start view and a default duration of 2000 ms, so the end view and the
  // duration have to follow it.
  TTransitionMount::Begin(v);
  SetEndView(end);
  const int32_t turn = std::abs(AngleDelta(startView.heading, end.heading));
  // The time grows with the turn: up to 45 degrees takes 0.6 s, up to 90 takes 0.9 s, and a half
  // turn 1.7 s.
  SetDuration(turn <= 0x2000 ? 0.6f : turn <= 0x4000 ? 0.9f : turn <= 0x8000 ? 1.7f : 2.0f);
  SetOrbitTarget(shot.ball);
  SetOrbitFlag(true);
}

// ---- the factory and the lists ----

std::unique_ptr<TCameraMount> CreateMountForKind(int kind) {
  std::unique_ptr<TCameraMount> m;
  // Kinds 0, 1, 20, 39, 40 and 41 have no mount and give null, which AddMount passes over.
  switch (kind) {
    case 2: case 6: case 15: case 16: case 17: case 22: case 26: case 34: case 35: case 36:
      m = std::make_unique<TBallMount>();
      break;
    case 3: case 23: m = std::make_unique<TTowerMount>(); break;
    case 4: case 13: case 14: case 24: case 32: case 33: m = std::make_unique<TGalleryMount>(); break;
    case 5: case 25: m = std::make_unique<TRotateMount>(); break;
    case 7: case 27: m = std::make_unique<TTransitionMount>(); break;
    case 8: case 28: m = std::make_unique<TTransitionBallMount>(); break;
    case 9: case 29: m = std::make_unique<TTransitionGallMount>(); break;
    case 10: case 30: m = std::make_unique<TTransitionPinMount>(); break;
    case 11: case 31: m = std::make_unique<THolePopupMount>(); break;
    case 12: case 18: case 19: case 21: case 37: case 38: m = std::make_unique<TStaticCamera>(); break;
    default: return nullptr;
  }
  // An auto kind gets a ball mount under the plain ball kind, so the tests on kind elsewhere treat
  // it as one.
  m->SetKind(kind == kPipAutoCam ? kPipBallCam : kind == kFullAutoCam ? kFullBallCam : kind);
  m->SetEnabled(1);
  m->SetCarriedPipFlag(0);
  m->SetCarriedFullFlag(0);
  return m;
}

// Mounts are added before the list runs. Advance lowers count, so after one step through three
// mounts the next free index would be that of the third, still waiting. A refused mount is
// destroyed.
bool TMountList::Add(std::unique_ptr<TCameraMount> mount) {
  if (!mount || count >= kMounts || initialCount >= kMounts) return false;
  mount->SetCarriedPipFlag(0);
  mount->SetCarriedFullFlag(0);
  mounts[count] = std::move(mount);
  ++count;
  ++initialCount;
  return true;
}

void TMountList::Restart(TGolfView* v) {
  // Mounts that have had their turn stay in their slots, so restoring the count brings the whole
  // list back.
  count = initialCount;
  current = 0;
  for (int i = 0; i < count; ++i)
    if (mounts[i]) mounts[i]->Reset();
  if (mounts[0]) mounts[0]->Begin(v);
}

// count is what is left, the current mount included. The last mount is not stepped past: it stays
// current after its end.
void TMountList::Advance() {
  if (count <= 1) {
    count = 1;
    return;
  }
  TCameraMount* previous = Current();
  --count;
  ++current;
  TCameraMount* next = Current();
  if (!previous || !next) return;
  // Handed over before Begin, which copies these into the mount's own flags. The next mount goes
  // on with the same view object.
  next->SetCarriedFullFlag(previous->WantsFullView());
  next->SetCarriedPipFlag(previous->WantsPipView());
  next->Begin(previous->GetView());
}

// Returns 1 while a mount is past its end but not done; it then stays current and is asked again
// at the next check.
int TMountList::CheckSwitch(float time) {
  TCameraMount* m = Current();
  if (!m || m->GetEndFraction() > time) return 0;
  if (m->IsDone()) {
    Advance();
    return 0;
  }
  return 1;
}

void TMountRun::AddMount(float end, int kind) {
  if (!list) list = std::make_unique<TMountList>();
  std::unique_ptr<TCameraMount> m = CreateMountForKind(kind);
  if (!m) return;
  m->SetEndFraction(end);
  m->SetStepValue(8);
  list->Add(std::move(m));
}

bool FindBallCamTarget(float* fraction) {
  const CameraShot& shot = gShot;
  if (shot.launchSpeed < 6.67f) return false;
  if (!PointsWithinBox(shot.final, shot.goal, 1.5f)) return false;
  int frame = 0;
  // Takes the first frame within 3 of the goal on each axis: frame 95 of 101 gives 0.95, where
  // SelectMounts ends the flight camera and brings in the hole pop-up.
  if (!shot.FrameNear(shot.goal, 3.0f, &frame)) return false;
  if (fraction) *fraction = static_cast<float>(shot.FrameFraction(frame));
  return true;
}

void TMountRun::SelectMounts(TGolfView* v, int kind) {
  const CameraShot& shot = gShot;
  list = std::make_unique<TMountList>();
  endFraction = 1.0f;
  pastEnd = false;
  float f = 1.0f;
  const bool holeOut = FindBallCamTarget(&f);
  const float endAt = holeOut ? f : 1.0f;
  if (kind != kPipAutoCam && kind != kFullAutoCam) {
    AddMount(endAt, kind);
  } else {
    int first = 0, second = 0;
    // The auto sequence moves on here even when the ball is on the green and the pair goes unused.
    NextAutoCamKinds(&first, &second, false);
    if (kind == kPipAutoCam) first = FullToPipKind(first), second = FullToPipKind(second);
    if (!shot.ballOnGreen) {
      // The first camera of a pair gives way at three quarters of the time to the highest point: a
      // peak at 0.4 of the flight ends it at 0.3.
      const float apexEnd = 0.75f * static_cast<float>(shot.FrameFraction(shot.HighestFrame()));
      if (first == second) {
        AddMount(endAt, first);
      } else {
        AddMount(apexEnd, first);
        AddMount(endAt, second);
      }
    } else {
      AddMount(endAt, NextShortShotKind(kind == kPipAutoCam, shot.launchSpeed));
    }
  }
  if (holeOut) {
    const TCameraMount* first = list->Current();
    // The pop-up uses the same sort of window as the camera it takes over from.
    AddMount(1.0f, first && first->IsFullView() ? kFullHolePopupCam : kPipHolePopupCam);
  } else if (shot.lastEventByte4 == 0 && !shot.ballOnGreen) {
    // The closing move to the pin is never ended by time.
    AddMount(2.0f, kind > 20 ? kFullTransitionPinCam : kPipTransitionPinCam);
  }
  // Only the first mount begins now; the others begin in Advance, from the view their forerunner
  // leaves.
  if (TCameraMount* m = list->Current()) m->Begin(v);
}

void TMountRun::Update(TGolfView* v, float time) {
  if (!list) return;
  list->UpdateCurrent(v, time);
  pastEnd = endFraction <= time;
  // At time 0 no mount is ended, so the first gets at least one frame.
  if (time != 0.0f) list->CheckSwitch(time);
}

// Once Update has seen the end of the shot, the run still waits for the last mount to be current
// and done, which lets a closing move play out. Before that the time alone decides.
bool TMountRun::IsFinished(float time) const {
  if (pastEnd) {
    TCameraMount* m = list ? list->Current() : nullptr;
    return list && list->count == 1 && m && m->IsDone();
  }
  return endFraction <= time;
}
