#include "roundui/targeting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/bigfileio.h"
#include "framework/ui/mousepointer.h"
#include "golf/game.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/polygon.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/uishapes.h"
#include "scene/golfdraw.h"
#include "scene/texconv.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "golf/ballflight.h"
#include "golf/ballmath.h"
#include "golf/ballstate.h"
#include "golf/launch.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "golf/playerinfo.h"
#include "golf/predict.h"
#include "mmsystem.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/holetext.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "framework/core/services.h"
#include "roundui/uitext.h"
#include "scene/golfview.h"
#include "scene/holedraw3d.h"
#include "scene/render3d.h"
#include "scene/animlist.h"
#include "scene/shotanim.h"
#include "windows.h"

using namespace ballmath;

Vector3 AimPoint{};
Vector3 AimBall{};
tagArrowStruct LandingMarkers[2];
uint8_t LastLandingState[25] = {0, 0, 0, 1};
TargetingArcEventHandler* CurrentTargetingHandler = nullptr;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kHalfDegree = 0.0087266f;
constexpr float kTurnThreshold = 0.015f;

struct KindColour {
  uint16_t rgb555;
  uint8_t opacity;  // 0..127
};
KindColour ColourOf(uint8_t kind) {
  switch (kind) {
    case kArcFlight: return {0x4200, 0x40};
    case kArcHazard: return {0x7000, 0x7F};
    case 3: return {0x5280, 0x20};
    case kArcReplay: return {0x01E0, 0x40};
    case kArcSecond: return {0x7BEF, 0x7F};
    default: return {0, 0};
  }
}

uint16_t Blend(uint16_t under, uint8_t kind) {
  const KindColour c = ColourOf(kind);
  const int r = (c.rgb555 >> 10) & 31, g = ((c.rgb555 >> 5) & 31) * 2 + 1, b = c.rgb555 & 31;
  const int ur = under >> 11, ug = (under >> 5) & 63, ub = under & 31;
  const int a = c.opacity;
  const int nr = ur + (r - ur) * a / 127, ng = ug + (g - ug) * a / 127, nb = ub + (b - ub) * a / 127;
  return static_cast<uint16_t>((nr << 11) | (ng << 5) | nb);
}

// The control's 8-bit work image, as large as the picture drawn on: the library's polygon routines fill or map into
// it, index 255 standing for nothing drawn, and what they drew is then put on the picture pixel by pixel where the
// scene's depth lets it through.
struct WorkImage {
  std::vector<uint8_t> pixels;
  std::vector<int32_t> rows, cols;
  WindowDesc window{};
};

WindowDesc* WorkWindow(const Pixels16& t) {
  static WorkImage work;
  if (t.width <= 0 || t.height <= 0) return nullptr;
  if (work.window.width != t.width || work.window.height != t.height) {
    work.pixels.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 0xFF);
    work.rows.resize(static_cast<size_t>(t.height));
    work.cols.resize(static_cast<size_t>(t.width));
    for (int32_t y = 0; y < t.height; ++y) work.rows[static_cast<size_t>(y)] = y * t.width;
    for (int32_t x = 0; x < t.width; ++x) work.cols[static_cast<size_t>(x)] = x;
    initwindowfields(&work.window, t.width, t.height, 8, t.width, work.pixels.data());
    work.window.rows = work.rows.data();
    work.window.cols = work.cols.data();
  }
  // A redraw inside a clip draws only there.
  setwindowclip(&work.window, t.DrawLeft(), t.DrawTop(), t.DrawRight(), t.DrawBottom());
  return &work.window;
}

// The area of the work image to clear and read back: the points' box (one more for the excluded last column and
// row) inside the drawable area; false when nothing of it is left.
bool WorkArea(const Pixels16& t, const PolyPoint* p, int n, int32_t area[4]) {
  int32_t x0 = p[0].x, y0 = p[0].y, x1 = p[0].x, y1 = p[0].y;
  for (int i = 1; i < n; ++i) x0 = std::min(x0, p[i].x), y0 = std::min(y0, p[i].y), x1 = std::max(x1, p[i].x), y1 = std::max(y1, p[i].y);
  area[0] = std::max(x0, t.DrawLeft()), area[1] = std::max(y0, t.DrawTop());
  area[2] = std::min(x1 + 1, t.DrawRight()), area[3] = std::min(y1 + 1, t.DrawBottom());
  return area[2] > area[0] && area[3] > area[1];
}

// Clears the area of the work image and runs the drawing with the work image as the library's drawing window. The
// work image is memory of ours: the display's lock, under which the picture may lie, stays as it is.
template <typename Draw>
void DrawInWorkImage(WindowDesc& work, const int32_t area[4], Draw draw) {
  const WindowDesc saved = CurrentWindow;
  CurrentWindow = work;
  fillrect(area[0], area[1], area[2] - area[0], area[3] - area[1], 0xFF);
  draw();
  CurrentWindow = saved;
}

// Whether the scene lets a pixel drawn at `key` through: a zero is a pixel the scene wrote no depth for (a picture
// drawn without depth values), where nothing hides.
inline bool DepthLets(const Pixels16& t, const uint16_t* depth, int32_t x, int32_t y, uint16_t key) {
  if (!depth) return true;
  const uint16_t z = depth[static_cast<int64_t>(y) * t.pitch + x];
  return z == 0 || z >= key;
}

// Fills the polygon with its kind in the work image and blends the kind's colour onto the picture where it was
// filled; with the scene's depth values (rows of the target's pitch) only where the scene is not nearer than `key`,
// so what stands in front of it hides it.
void FillPolygon(Pixels16& t, const int32_t* xs, const int32_t* ys, int n, uint8_t kind, const uint16_t* depth = nullptr,
                 uint16_t key = 0) {
  PolyPoint points[kMaxPolygonPoints];
  n = std::min(n, kMaxPolygonPoints);
  for (int i = 0; i < n; ++i) points[i] = PolyPoint{xs[i], ys[i]};
  int32_t area[4];
  WindowDesc* work = WorkWindow(t);
  if (!work || n < 3 || !WorkArea(t, points, n, area)) return;
  DrawInWorkImage(*work, area, [&] { fillpolygon(kind, n, points); });
  for (int32_t y = area[1]; y < area[3]; ++y) {
    const uint8_t* row = work->pixels + work->rows[y];
    for (int32_t x = area[0]; x < area[2]; ++x)
      if (row[x] != 0xFF && DepthLets(t, depth, x, y, key)) t.At(x, y) = Blend(t.At(x, y), kind);
  }
}

// A target narrowed to a clip inside its picture (a redraw over an area the animations painted).
bool Clipped(const Pixels16& t) {
  return t.clipLeft > 0 || t.clipTop > 0 || t.clipRight < t.width || t.clipBottom < t.height;
}

bool IsHazardSurface(const TargetingArcEventHandler* h, uint8_t surface) {
  const uint8_t cls = surface & 0xF0;
  // Out of bounds, the water classes, and the hole's own codes for water and out of bounds.
  return surface == 0x90 || cls == 0x90 || cls == 0x50 || cls == 0xC0 || cls == h->hazardCodes[0] ||
         cls == h->hazardCodes[1];
}

// The loaded hole's codes for water and out of bounds besides the standard ones (0xFF: none).
void ReadHoleHazardCodes(TargetingArcEventHandler* h) {
  const CourseSceneData& course = CurrentCourseScene();
  h->hazardCodes[0] = course.secondWater ? course.secondWater : 0xFF;
  h->hazardCodes[1] = course.outOfBounds[0] ? course.outOfBounds[0] : 0xFF;
}

bool BallHazard(const BallState& b) {
  return b.Flag(kBallFlagWater) || b.Flag(kBallFlagOutOfBounds) || b.Flag(kBallFlagOverWater);
}

float GroundLength(const Vector3& ball, const Vector3& aim) {
  const float dx = aim.x - ball.x, dy = aim.y - ball.y;
  return std::sqrt(dx * dx + dy * dy);
}

float AimAngle(const Vector3& ball, const Vector3& aim) {
  float a = std::atan2(aim.y - ball.y, aim.x - ball.x);
  while (a < 0.0f) a += kTwoPi;
  return a;
}

Vector3 AimFrom(const Vector3& ball, float angle, float length, float height) {
  return Vector3{ball.x + length * std::cos(angle), ball.y + length * std::sin(angle), height};
}

playerInfo_s* Golfer() { return ActiveGolferRecord; }

bool PersonPlays() { return Golfer() && (Golfer()->flags & kGolferFlag5) != 0; }

// Launches a copy of the golfer's ball as the real shot would go, toward the aim.
BallState LaunchCopy(TargetingArcEventHandler* h, int autoClub, float power) {
  playerInfo_s* g = Golfer();
  BallState copy;
  BallStateCopy(&copy, &g->ball);
  ShotAimPoint = AimPoint;
  if (power == 0.0f && h->UseMeterPower && PowerMeter) power = PowerMeter->power;
  // The shown flight is a clean strike: the last swing's mishit factors belonged to that swing alone.
  const float factorA = ShotMeter.shotFactorA, factorB = ShotMeter.shotFactorB;
  ShotMeter.shotFactorA = ShotMeter.shotFactorB = 1.0f;
  BallLaunch(&copy, autoClub, 0, 0, power);
  ShotMeter.shotFactorA = factorA;
  ShotMeter.shotFactorB = factorB;
  BallFlightStart(&copy);
  return copy;
}

// Steps the copy until it first meets the ground, at most the step limit; false when it never did.
bool StepToContact(BallState* b) {
  for (int i = 0; i < kArcStepLimit; ++i) {
    BallStep(b, kArcStepSeconds);
    if (BallFirstContact(b)) return true;
  }
  return false;
}

void ProjectMarker(TargetingArcEventHandler* h, tagArrowStruct& m, const Vector3& p) {
  ScreenPixel px;
  const float depth = h->View().ProjectToScreen(p, &px);
  m.point = p;
  m.x = px.x;
  m.y = px.y;
  m.depth = ArcDepthKey(depth);
}

// A turn of the golfer's view is kept as its turn from the target, which every redraw of the view keeps.
void KeepViewTurn(const TGolfView& view) {
  const TGame* g = CurrentGame();
  if (&view != &MainView || !g || !Golfer()) return;
  const Vector3 ball = Golfer()->ball.position, target = g->GetTargetPoint();
  const int32_t base = ball.x == target.x && ball.y == target.y ? 0 : ViewHeadingToward(ball, target);
  MainViewTurn = (view.heading - base) & 0xFFFF;
}

// Where the landing area's window stands at each screen size: its top, and its left edge on the left side or its
// right edge on the right side.
constexpr int16_t kPipTop[5] = {80, 98, 98, 166, 166};
constexpr int16_t kPipLeft[5] = {80, 125, 125, 125, 125};
constexpr int16_t kPipRight[5] = {625, 775, 1009, 1265, 1585};

int ScreenSizeIndexOf(int32_t width) {
  return width >= 1600 ? 4 : width >= 1280 ? 3 : width >= 1024 ? 2 : width >= 800 ? 1 : 0;
}

// The local golfer's choice of the landing area's window: 0x20 looks along the shot, 0x40 back toward the golfer.
uint32_t TargetPipChoice() {
  const TGame* g = CurrentGame();
  const playerInfo_s* local = g ? g->GetLocalPlayer() : nullptr;
  if (!local) local = Golfer();
  const uint32_t bits = local ? local->viewChoices & 0x60 : 0;
  return bits == 0x20 || bits == 0x40 ? bits : 0;
}


}  // namespace

void LookToward(TGolfView& view, const Vector3& point) {
  view.FaceGroundPoint(point);
  // The camera stands back from the focus along the heading's direction; it must stand on the far side from the
  // point, else face the point mirrored through the focus instead.
  const Vector3 f = view.focusPoint;
  if (view.backS * (point.x - f.x) + view.backC * (point.y - f.y) < 0.0f) return;
  view.FaceGroundPoint(Vector3{2.0f * f.x - point.x, 2.0f * f.y - point.y, point.z});
}

uint32_t ArcDepthKey(float cameraDepth) {
  if (cameraDepth <= 0.0f) return 0x8000;
  // Through a 3D card: the value the card writes for the distance, as its depth values are read back.
  if (gRenderStart.hardwareActive) return LiveDepthOfModuleValue(DepthValueForDistance(cameraDepth, 3));
  if (cameraDepth >= 350.0f) return 0xFFFE;
  return ((static_cast<uint32_t>(cameraDepth * 65536.0f) / 700u) & ~1u) | 0x8000u;
}

uint32_t BallStartDepthKey(float cameraDepth) {
  if (cameraDepth <= 0.0f) return ArcDepthKey(cameraDepth);
  // Just behind the ball as it is drawn: a card draws it behind the value the distance gives (its marker's), so
  // a key from the distance alone lay in front of it and the ribbon tinted the ball it starts from. A card's value
  // one step further counts too, for its rounding.
  if (gRenderStart.hardwareActive) {
    const uint16_t ball = HardwareBallDepthValue(cameraDepth);
    return LiveDepthOfModuleValue(ball == 0xFFFF ? ball : static_cast<uint16_t>(ball + 1)) + 1u;
  }
  return ArcDepthKey(cameraDepth) + 1u;
}

Vector3 TurnAim(const Vector3& ball, const Vector3& aim, float radians) {
  float a = AimAngle(ball, aim) + radians;
  while (a < 0.0f) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  return AimFrom(ball, a, GroundLength(ball, aim), aim.z);
}

Vector3 StretchAim(const Vector3& ball, const Vector3& aim, float length) {
  return AimFrom(ball, AimAngle(ball, aim), std::max(length, 1.0f), aim.z);
}

// ---- the handler --------------------------------------------------------------------------------------------------

TargetingArcEventHandler::TargetingArcEventHandler() : MA_EventHandler(kHandlerEnabled | kHandlerShown, 0, 0, 0, 0) {
  CurrentTargetingHandler = this;
}

TargetingArcEventHandler::~TargetingArcEventHandler() {
  if (CurrentTargetingHandler == this) CurrentTargetingHandler = nullptr;
}

bool TargetingArcEventHandler::Init() {
  arcReady = drawn = false;
  ArcDelayedRedrawTime = 0;
  ArcSegmentBuffer.clear();
  ArcSegmentBuffer.reserve(kArcSegmentCapacity);
  viewSaved = false;
  return true;
}

TGolfView& TargetingArcEventHandler::View() const { return view ? *view : *CurrentMainView; }

bool TargetingArcEventHandler::Aiming() const {
  return (flags & kHandlerEnabled) && !ModalDialogFlag() && PersonPlays() && (!mayAim || mayAim());
}

void TargetingArcEventHandler::Layout(BallState*, const Vector3& aim, playerInfo_s*, bool resetShape) {
  // The landing area's window starts again from its right-hand place.
  PlacePipWindow(2);
  pipSide = 0;
  pipShown = false;
  layoutPending = true;
  hazardWarning = false;
  if (PowerMeter && resetShape) {
    PowerMeter->SetCurve(0.0f);
    PowerMeter->SetTrajectory(0.0f);
  }
  AimPoint = aim;
  viewHeld = false;
  if (const playerInfo_s* g = Golfer()) {
    unadjusted = g->option2 == 2;
    AimBall = g->ball.position;
  }
  DrawTargetingArc(this, 0, 0);
  arcReady = drawn = false;
  lastFollowTime = timeGetTime();
}

void TargetingArcEventHandler::Restart() {
  ArcDelayedRedrawTime = timeGetTime() + 1000;
  CloseTargetPip();
  if (TargetPipChoice()) {
    Erase(0);
    Draw(0);
  }
  if (MA_EventHandler* overhead = InRound().overhead) overhead->Draw(0);
  UpdateShotInfoPanels(1);
  RedrawShotInfoPanels();
  FlushInput();
}

void TargetingArcEventHandler::SaveView() {
  const TGolfView& v = View();
  savedHeading = v.heading;
  savedEye = Vector3{v.cameraX, v.cameraZ, v.heightTerm};
  const TGame* g = CurrentGame();
  const Vector3 point = g ? g->GetViewPoint() : savedEye;
  savedMid = scale(add(savedEye, point), 0.5f);
}

std::vector<std::string> TargetingArcEventHandler::TagLines() const {
  static const char* const kLies[16] = {"None",  "Fairway", "Sand",     "Rough",  "Heavy Rough", "Water",
                                        "Tee",   "Green",   "Bunker",   "OB",     "Cartpath",    "Fringe",
                                        "E.S.H.", "Fairway", "Fairway", "Fairway"};
  std::vector<std::string> lines;
  const playerInfo_s* g = Golfer();
  if (!g) return lines;
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  lines.push_back(clubs::ClubLongName(g->currentClub));
  // Distance and height read as the hole panel writes them: its target line in its units (feet with the putter,
  // inches within a yard), the height in feet or, within two feet, inches.
  DistanceInput in;
  in.kind = kDistanceTarget;
  in.ball = g->ball.position;
  in.point = m.point;
  in.putterInHand = g->currentClub == clubs::kPutter;
  lines.push_back(FormatDistanceText(in));
  const uint8_t surface = GetTerrainSurface(m.point.x, m.point.y);
  if (!IsHazardSurface(this, surface)) {
    int above = 0;
    // A landing level with the ball (under an inch) has no height to tell.
    const std::string height = FormatElevationValue(m.point.z - g->ball.position.z, &above);
    if (!height.empty()) lines.push_back(height + (above ? " up" : " down"));
  }
  lines.push_back(kLies[surface >> 4]);
  return lines;
}

namespace {

// The target laid on the green and the small pin stood on it: the first frame of each file of the interface's
// archive, read once.
struct PuttImages {
  std::vector<uint8_t> target, pin;
  uint32_t generation = 0;
  bool tried = false;
};
// Read again whenever the interface's archive is loaded again (another screen size has pictures of its own).
PuttImages& PuttArt() {
  static PuttImages art;
  if (!art.tried || art.generation != GameUIShapeGeneration()) {
    art.tried = true;
    art.generation = GameUIShapeGeneration();
    for (auto [name, file] : {std::pair<const char*, std::vector<uint8_t>*>{"targetp.fsh", &art.target}, {"pinsmall.fsh", &art.pin}})
      if (!LoadGameUIPicture(name, *file) || shapecount(file->data()) < 1)
        file->clear();
  }
  return art;
}

// The 5-6-5 colours of an indexed frame's colour table (white without one), kept for the frame last asked for.
const uint16_t* FrameColours(const uint8_t* frame) {
  static const uint8_t* lastFrame = nullptr;
  static uint16_t colours[256];
  if (frame != lastFrame) {
    uint32_t buffer[256];
    const uint32_t* c = getclutptr(frame, buffer);
    for (int i = 0; i < 256; ++i) colours[i] = Rgb565((c ? c[i] : 0xFFFFFF) & 0xFFFFFF);
    lastFrame = frame;
  }
  return colours;
}

bool IndexedFrame(const uint8_t* frame) { return frame && shapetypedepth(frame[0] & 0x7F) == 8; }

// A shape pixel as a 5-6-5 colour; false where it is transparent (or outside the frame, or not an indexed frame).
bool ShapeColourAt(const uint8_t* frame, int32_t x, int32_t y, uint16_t* out) {
  if (!IndexedFrame(frame) || !ShapePixelIsOpaque(frame, x, y)) return false;
  *out = FrameColours(frame)[shapepixels(frame)[static_cast<size_t>(y) * shapewidth(frame) + x]];
  return true;
}

struct PatchPoint {
  float x, y, u, v;
  uint16_t depth;
};

// One cell of the patch: the target picture mapped onto the four projected corners in the work image (its
// transparent texels left out), then put on the picture where the scene's depth (when given) is not nearer than
// `key`.
void TexturedCell(Pixels16& t, const PatchPoint* const corners[4], const uint8_t* frame, int32_t* box,
                  const uint16_t* depth, uint16_t key) {
  // A corner behind the eye has no place on the screen: the cell is left out.
  for (int k = 0; k < 4; ++k)
    if (corners[k]->x == -2000.0f && corners[k]->y == -2000.0f) return;
  PolyPoint screen[4], texture[4];
  for (int k = 0; k < 4; ++k) {
    screen[k] = PolyPoint{static_cast<int32_t>(std::lround(corners[k]->x)), static_cast<int32_t>(std::lround(corners[k]->y))};
    texture[k] = PolyPoint{static_cast<int32_t>(corners[k]->u * 65536.0f), static_cast<int32_t>(corners[k]->v * 65536.0f)};
  }
  int32_t area[4];
  WindowDesc* work = WorkWindow(t);
  if (!work || !WorkArea(t, screen, 4, area)) return;
  DrawInWorkImage(*work, area, [&] { drawlinpoly(frame, 4, screen, texture, 0, 1); });
  const uint16_t* colours = FrameColours(frame);
  for (int32_t y = area[1]; y < area[3]; ++y) {
    const uint8_t* row = work->pixels + work->rows[y];
    for (int32_t x = area[0]; x < area[2]; ++x) {
      if (row[x] == 0xFF || !DepthLets(t, depth, x, y, key)) continue;
      t.At(x, y) = colours[row[x]];
      box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
      box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
    }
  }
}

}  // namespace

void DrawLandingMarker(Pixels16& t, tagArrowStruct& m, float scale, const uint16_t* depth) {
  // An arrow pointing down with its tip (the third template point) on the landing point.
  static const int32_t kTemplate[4][2] = {{0, 0}, {20, 20}, {20, 65}, {40, 0}};
  int32_t p[4][2];
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 2; ++k) p[i][k] = static_cast<int32_t>(static_cast<double>(kTemplate[i][k]) * static_cast<double>(scale));
  const int32_t left = m.x - p[2][0], top = m.y - p[2][1];
  m.left = left, m.top = top, m.right = left + p[3][0], m.bottom = top + p[2][1];
  if (m.right < 0 || m.bottom < 0 || m.left >= t.width || m.top >= t.height) return;
  const int32_t xs[4] = {left + p[0][0], left + p[1][0], left + p[2][0], left + p[3][0]};
  const int32_t ys[4] = {top + p[0][1], top + p[1][1], top + p[2][1], top + p[3][1]};
  FillPolygon(t, xs, ys, 4, m.kind, depth, static_cast<uint16_t>(m.depth));
}

void TargetingArcEventHandler::DrawPuttPatch(Pixels16& t, const Vector3& target, const uint16_t* depth) {
  constexpr float kTexelsPerUnit = 52.0f;
  const uint8_t* frame = PuttArt().target.empty() ? nullptr : locateshapenum(PuttArt().target.data(), 0);
  if (!IndexedFrame(frame)) frame = nullptr;  // its texels are looked up in its colour table
  int32_t box[4] = {t.width, t.height, 0, 0};
  puttDepth = 0xFFFF;
  if (frame) {
    // The grid points round the target, each with its screen place and texture coordinates.
    const float cellX = std::floor(target.x), cellY = std::floor(target.y);
    const int32_t fx = static_cast<int32_t>((target.x - cellX) * kTexelsPerUnit);
    const int32_t fy = static_cast<int32_t>((target.y - cellY) * kTexelsPerUnit);
    const int nx = (fx + 105) / 52 + 1, ny = (fy + 105) / 52 + 1;
    // The picture's middle texel lies on the target (texel 56 of the full-size 112-texel picture).
    const int32_t centreU = shapewidth(frame) / 2, centreV = shapeheight(frame) / 2;
    PatchPoint pts[4][4];
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        // The patch starts at the cell before the target's, so the texel on the target is the image's middle.
        const float wx = cellX + static_cast<float>(i - 1), wy = cellY + static_cast<float>(j - 1);
        const Vector3 w{wx, wy, GetTerrainHeight(wx, wy)};
        ScreenPointF s;
        View().ProjectToScreenFloat(w, &s);
        uint16_t key = 0xFFFF;
        if (s.Z <= 0.0f) s.x = s.y = -2000.0f;
        else puttDepth = std::min<uint32_t>(puttDepth, key = static_cast<uint16_t>(ArcDepthKey(s.Z)));
        pts[j][i] = PatchPoint{s.x, s.y, static_cast<float>(centreU - fx - 52 + 52 * i),
                               static_cast<float>(centreV - fy - 52 + 52 * j), key};
      }
    for (int j = 0; j + 1 < ny; ++j)
      for (int i = 0; i + 1 < nx; ++i) {
        // A cell is tested at its nearest corner's key: the green under it lies no nearer, what stands before it does.
        const uint16_t key = std::min({pts[j][i].depth, pts[j][i + 1].depth, pts[j + 1][i].depth, pts[j + 1][i + 1].depth});
        const PatchPoint* const corners[4] = {&pts[j][i], &pts[j][i + 1], &pts[j + 1][i + 1], &pts[j + 1][i]};
        TexturedCell(t, corners, frame, box, depth, key);
      }
  }
  // A redraw inside a clip sees only part of the patch: the rectangle of the whole one stays.
  if (Clipped(t)) {
    if (box[2] > box[0]) puttLeft = std::min(puttLeft, box[0]), puttTop = std::min(puttTop, box[1]),
                         puttRight = std::max(puttRight, box[2]), puttBottom = std::max(puttBottom, box[3]);
  } else {
    puttLeft = box[0], puttTop = box[1], puttRight = box[2], puttBottom = box[3];
  }
}

void TargetingArcEventHandler::DrawPuttTarget(Pixels16& t, const uint16_t* depth) {
  tagArrowStruct& m = LandingMarkers[0];
  Vector3 at = m.point;
  if (!IsHazardSurface(this, GetTerrainSurface(at.x, at.y))) at.z = GetTerrainHeight(at.x, at.y);
  DrawPuttPatch(t, at, depth);
  // The pin stands upright on the target, its foot on the target's place.
  const uint8_t* pin = PuttArt().pin.empty() ? nullptr : locateshapenum(PuttArt().pin.data(), 0);
  if (pin) {
    const int32_t w = shapewidth(pin), h = shapeheight(pin);
    const int32_t left = m.x - shapecentrex(pin), top = m.y - shapecentrey(pin);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint16_t colour;
        if (!t.Inside(left + x, top + y) || !ShapeColourAt(pin, x, y, &colour)) continue;
        // Tested like the patch, at the pin's own key: only what lies nearer than the main view's band hides it.
        if (depth) {
          const uint16_t z = depth[static_cast<int64_t>(top + y) * t.pitch + left + x];
          if (z != 0 && z < kPinDepthKey) continue;
        }
        t.At(left + x, top + y) = colour;
      }
    puttLeft = std::min(puttLeft, left), puttTop = std::min(puttTop, top);
    puttRight = std::max(puttRight, left + w), puttBottom = std::max(puttBottom, top + h);
  } else {
    // Without the archive's pictures: rings round the aim and a small flag.
    for (int32_t dy = -8; dy <= 8; ++dy)
      for (int32_t dx = -16; dx <= 16; ++dx) {
        const int32_t e = dx * dx + 4 * dy * dy;
        if (e <= 256 && (e >= 196 || e <= 36)) t.Put(m.x + dx, m.y + dy, (e <= 36) ? 0xF800 : 0xFFFF);
      }
    for (int32_t y = m.y - 20; y <= m.y; ++y) t.Put(m.x, y, 0xFFFF);
    for (int32_t y = m.y - 20; y < m.y - 14; ++y)
      for (int32_t x = m.x + 1; x < m.x + 8; ++x) t.Put(x, y, 0xF800);
    puttLeft = std::min(puttLeft, m.x - 16), puttTop = std::min(puttTop, m.y - 20);
    puttRight = std::max(puttRight, m.x + 17), puttBottom = std::max(puttBottom, m.y + 9);
  }
  puttTargetDrawn = true;
}

void TargetingArcEventHandler::ErasePuttTarget() {
  puttTargetDrawn = false;
}

bool TargetingArcEventHandler::ShownOverView() const { return arcReady && (flags & kHandlerShown) && PersonPlays(); }

void TargetingArcEventHandler::Paint(Pixels16& t, const uint16_t* depth) {
  if (!ShownOverView()) return;
  drawn = true;
  const bool putter = Golfer()->currentClub == clubs::kPutter;
  if (putter) DrawPuttTarget(t, depth);
  // The markers first: the translucent ribbon lies over them where they meet.
  for (int i = 0; i < 2; ++i) {
    tagArrowStruct& m = LandingMarkers[i];
    if (m.kind && (i == 1 || !putter)) DrawLandingMarker(t, m, 0.35f, depth);
    // A marker not drawn this time has no area on the screen to put back.
    else if (!Clipped(t)) m.left = m.top = m.right = m.bottom = 0;
  }
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  uint32_t nearest = 0xFFFF;
  for (int i = static_cast<int>(ArcSegmentBuffer.size()) - 1; i >= 0; --i) {
    const ArcSegment& s = ArcSegmentBuffer[static_cast<size_t>(i)];
    const int32_t left = std::min({s.x[0], s.x[1], s.x[2], s.x[3]}), right = std::max({s.x[0], s.x[1], s.x[2], s.x[3]}) + 1;
    const int32_t top = std::min({s.y[0], s.y[1], s.y[2], s.y[3]}), bottom = std::max({s.y[0], s.y[1], s.y[2], s.y[3]}) + 1;
    if (right <= 0 || bottom <= 0 || left >= t.width || top >= t.height) continue;
    FillPolygon(t, s.x, s.y, 4, s.kind, depth, static_cast<uint16_t>(s.depth));
    box[0] = std::min(box[0], left), box[1] = std::min(box[1], top);
    box[2] = std::max(box[2], right), box[3] = std::max(box[3], bottom);
    nearest = std::min(nearest, s.depth);
  }
  // A redraw inside a clip draws the same ribbon: its area stays as the whole one was.
  if (!Clipped(t)) {
    if (box[2] > box[0]) {
      ribbonLeft = std::max(box[0], 0), ribbonTop = std::max(box[1], 0);
      ribbonRight = std::min(box[2], t.width), ribbonBottom = std::min(box[3], t.height);
    } else {
      ribbonLeft = ribbonTop = ribbonRight = ribbonBottom = 0;
    }
    ribbonDepth = nearest;
  }
  DrawArcTag(t);
}

void TargetingArcEventHandler::DrawArcTag(Pixels16& t) {
  if (!(flags & kHandlerShown) || !ArcDelayedRedrawTime) return;
  // A framed box beside the marker, a row per line.
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  const std::vector<std::string> lines = TagLines();
  const int rows = static_cast<int>(lines.size());
  // The block is as wide as its widest line and a font height a row, so that lines never overlap.
  int32_t w = 80;
  tagLineHeight = 10;
  if (StandardFonts[0]) {
    FontSelect(StandardFonts[0], nullptr, kAlignLeft, 0, 0, 0, 0);
    tagLineHeight = std::max(FontHeight(), 1);
    w = 0;
    for (const std::string& line : lines) w = std::max(w, FontStringWidth(line.c_str(), 0));
  }
  const int32_t h = rows * tagLineHeight;
  int32_t x = m.x + 8, y = m.y - 80;
  x = std::max(std::min(x, t.width - 6 - 4 - w), 10);
  y = std::max(std::min(y, t.height - 6 - 4 - h), 10);
  tagLeft = x - 4, tagTop = y - 4, tagRight = x + w + 4, tagBottom = y + h + 7;
  for (int32_t yy = tagTop; yy < tagBottom; ++yy)
    for (int32_t xx = tagLeft; xx < tagRight; ++xx) {
      if (!t.Inside(xx, yy)) continue;
      const bool edge = yy == tagTop || xx == tagLeft || yy == tagBottom - 1 || xx == tagRight - 1;
      t.At(xx, yy) = edge ? 0x0000 : static_cast<uint16_t>((t.At(xx, yy) >> 1) & 0x7BEF);
    }
  // Without the tag font each line shows as a bar.
  if (!StandardFonts[0])
    for (int r = 0; r < rows; ++r)
      for (int32_t xx = x; xx < x + 40 + 8 * r % 32; ++xx) t.Put(xx, y + r * 10 + 4, 0xFFFF);
}

namespace {

// The scene's depth values under the screen the arc is drawn on (null when there are none to test against: a 3D
// card's picture whose depth was not read back, or a picture of another size).
const uint16_t* SceneDepthUnder(const Pixels16& t) {
  UpdateAnimationSurfaces();
  const AnimationSurfaces& s = AnimSurfaces();
  return s.depth && s.screen.width == t.width && s.screen.height == t.height && s.screen.pitch == t.pitch ? s.depth
                                                                                                          : nullptr;
}

// Puts the clean scene back inside the rectangle, only where the scene is not nearer than `key` (no depth values: all
// of it); the area put back, empty when none was.
MARect PutCleanBack(Pixels16& t, const Pixels16& clean, MARect r, const uint16_t* depth, uint32_t key) {
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min({r.right, t.width, clean.width}), r.bottom = std::min({r.bottom, t.height, clean.height});
  if (r.right <= r.left || r.bottom <= r.top) return MARect{0, 0, 0, 0};
  // Where the scene's depth says something nearer than the part stands, the part was never drawn: what is there now
  // (nearer scenery, a figure over it) stays.
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint16_t* z = depth ? depth + static_cast<int64_t>(y) * t.pitch : nullptr;
    const uint16_t* from = clean.pixels + static_cast<int64_t>(y) * clean.pitch;
    uint16_t* to = t.pixels + static_cast<int64_t>(y) * t.pitch;
    for (int32_t x = r.left; x < r.right; ++x)
      if (!z || z[x] == 0 || z[x] >= key) to[x] = from[x];
  }
  return r;
}

// Runs `put` on the display buffer with the clean scene under it; false without either.
template <typename Put>
bool OnDisplayWithCleanScene(Put&& put) {
  struct Context {
    Put* put;
    bool done;
  } c{&put, false};
  DrawOnDisplayBuffer(
      [](Pixels16& t, void* p) {
        auto* c = static_cast<Context*>(p);
        UpdateAnimationSurfaces();
        const AnimationSurfaces& s = AnimSurfaces();
        if (!s.background.pixels) return;
        Pixels16 clean;
        clean.pixels = s.background.pixels, clean.width = s.background.width, clean.height = s.background.height;
        clean.pitch = s.background.pitch;
        (*c->put)(t, clean, SceneDepthUnder(t));
        c->done = true;
      },
      &c);
  return c.done;
}

// True when some control of the interface lies over the view inside the rectangle (it cleared the overlay's bit 15).
bool ControlsOver(const MARect& r) {
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  if (!overlay.pixels) return false;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, overlay.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, overlay.width); ++x)
      if (!(overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000)) return true;
  return false;
}

}  // namespace

void TargetingArcEventHandler::DropArcTag() {
  if (!ArcDelayedRedrawTime) return;
  ArcDelayedRedrawTime = 0;
  // The arc goes back over the place the tag covered; the rest of it stays as drawn.
  RedrawArcOverArea(EraseArcTag());
}

MARect TargetingArcEventHandler::EraseArcTag() {
  const MARect tag{tagLeft, tagTop, tagRight, tagBottom};
  tagLeft = tagTop = tagRight = tagBottom = 0;
  if (tag.right <= tag.left || tag.bottom <= tag.top) return MARect{0, 0, 0, 0};
  // Over the scene alone the clean scene goes back under the tag; a control that the tag covered is drawn again
  // with the view.
  MARect area{0, 0, 0, 0};
  if (ControlsOver(tag) ||
      !OnDisplayWithCleanScene([&](Pixels16& t, const Pixels16& clean, const uint16_t*) {
        area = PutCleanBack(t, clean, tag, nullptr, 0);
      })) {
    ViewInvalidateRect(tag.left, tag.top, tag.right, tag.bottom);
    return MARect{0, 0, 0, 0};
  }
  if (area.right > area.left) MarkDisplayDirty(area.left, area.top, area.right, area.bottom);
  return area;
}

MARect ArcRedrawClip{0, 0, 0, 0};

void TargetingArcEventHandler::Draw(int mode) {
  const bool clipped = ArcRedrawClip.right > ArcRedrawClip.left && ArcRedrawClip.bottom > ArcRedrawClip.top;
  if (!DrawOnDisplayBuffer(
          [](Pixels16& t, void* c) {
            if (ArcRedrawClip.right > ArcRedrawClip.left && ArcRedrawClip.bottom > ArcRedrawClip.top) {
              t.clipLeft = ArcRedrawClip.left, t.clipTop = ArcRedrawClip.top;
              t.clipRight = ArcRedrawClip.right, t.clipBottom = ArcRedrawClip.bottom;
            }
            static_cast<TargetingArcEventHandler*>(c)->Paint(t, SceneDepthUnder(t));
          },
          this))
    return;
  // The landing area's window stays up while the golfer keeps aiming (a redraw over the animations leaves it).
  if (pipShown && drawn && !clipped) DrawPipWindow();
  ImageRecord* screen = DrawnImage();
  if (ArcDelayedRedrawTime && drawn && (flags & kHandlerShown) && StandardFonts[0] && screen && screen->window) {
    // The text keeps inside the clip as the box under it does.
    const ScreenClipScope clip(clipped ? ArcRedrawClip : MARect{0, 0, screenWidth, screenHeight});
    if (!clip.Empty()) {
      FontSelect(StandardFonts[0], screen, kAlignLeft, 0xFFFF, 0, 0, 1);
      const std::vector<std::string> lines = TagLines();
      // Text is placed by its base line.
      const int32_t ascent = SelectedFontAscent();
      for (size_t r = 0; r < lines.size(); ++r)
        FontDrawText(tagLeft + 4, tagTop + 4 + ascent + static_cast<int32_t>(r) * tagLineHeight, lines[r].c_str());
    }
  }
  const MARect area = clipped ? ArcRedrawClip : MARect{0, 0, screenWidth, screenHeight};
  if (mode && screen) BlitImage(DisplayImage(), area, screen, area);
  else MarkDisplayDirty(area.left, area.top, area.right, area.bottom);
}

MARect TargetingArcEventHandler::RestoreUnder(Pixels16& t, const Pixels16& clean, const uint16_t* depth) {
  MARect all{0, 0, 0, 0};
  const auto put = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t key) {
    const MARect r = PutCleanBack(t, clean, MARect{left, top, right, bottom}, depth, key);
    if (r.right <= r.left) return;
    if (all.right <= all.left) all = r;
    else UnionRect(&all, &r);
  };
  for (const tagArrowStruct& m : LandingMarkers)
    if (m.right > m.left && !(m.left <= 0 && m.top <= 0 && m.right >= screenWidth && m.bottom >= screenHeight))
      put(m.left, m.top, m.right, m.bottom, m.depth);
  if (ribbonRight > ribbonLeft) put(ribbonLeft, ribbonTop, ribbonRight, ribbonBottom, ribbonDepth);
  // The patch and its pin, at the nearer of their keys.
  if (puttTargetDrawn && puttRight > puttLeft)
    put(puttLeft, puttTop, puttRight, puttBottom, std::min<uint32_t>(puttDepth, kPinDepthKey));
  return all;
}

void TargetingArcEventHandler::Erase(int mode) {
  if (!arcReady) return;
  EraseArcTag();
  MARect area{0, 0, 0, 0};
  // An aiming step puts the view's whole picture back under the parts it composes again: nothing to restore here.
  if (!ArcStepKeepsView)
    OnDisplayWithCleanScene([&](Pixels16& t, const Pixels16& clean, const uint16_t* depth) {
      area = RestoreUnder(t, clean, depth);
    });
  if (puttTargetDrawn) ErasePuttTarget();
  ribbonLeft = ribbonTop = ribbonRight = ribbonBottom = 0;
  if (area.right <= area.left) return;
  if (mode) BlitImage(DisplayImage(), area, DrawnImage(), area);
  else MarkDisplayDirty(area.left, area.top, area.right, area.bottom);
}

void RedrawArcOverArea(const MARect& area) {
  TargetingArcEventHandler* h = CurrentTargetingHandler;
  if (!h || !h->drawn || !(h->flags & kHandlerShown) || area.right <= area.left || area.bottom <= area.top) return;
  ArcRedrawClip = area;
  h->Draw(0);
  ArcRedrawClip = MARect{0, 0, 0, 0};
}


void TargetingArcEventHandler::PlacePipWindow(int side) {
  const int size = ScreenSizeIndexOf(screenWidth);
  const int32_t w = screenWidth / 4, h = screenHeight / 4;
  pipSide = side;
  pipTop = kPipTop[size];
  pipBottom = pipTop + h;
  if (side == 1) {
    pipLeft = kPipLeft[size];
    pipRight = pipLeft + w;
  } else {
    pipRight = kPipRight[size];
    pipLeft = pipRight - w;
  }
}

bool TargetingArcEventHandler::DrawTargetPip() {
  const uint32_t choice = TargetPipChoice();
  if (!choice || !Golfer() || Golfer()->currentClub == clubs::kPutter) {
    layoutPending = true;
    return false;
  }
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  const TerrainGrid& grid = CurrentTerrain();
  const float halfX = static_cast<float>(grid.width) / 2.0f, halfY = static_cast<float>(grid.depth) / 2.0f;
  if (GetCellIndex(m.point.x, m.point.y) < 0 || m.point.x <= -(halfX + 15.0f) || m.point.x >= halfX - 16.0f ||
      m.point.y <= -(halfY + 15.0f) || m.point.y >= halfY - 16.0f) {
    CloseTargetPip();
    layoutPending = true;
    return false;
  }
  // The window keeps clear of the marker: it goes to the far side and changes side when the marker comes near.
  if (pipSide == 0) PlacePipWindow(m.x < screenWidth / 2 ? 2 : 1);
  else if (pipSide == 1 && m.x < pipRight + 25) PlacePipWindow(2);
  else if (pipSide == 2 && m.x >= pipLeft - 25) PlacePipWindow(1);
  // The second view stands 20 units before the landing point along the shot (or beyond it looking back), 6 above
  // the ground or the landing, whichever is higher.
  const Vector3 ball = Golfer()->ball.position;
  float dx = m.point.x - ball.x, dy = m.point.y - ball.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0.0f) dx /= len, dy /= len;
  else dx = 0.0f, dy = 1.0f;
  const float side = choice == 0x20 ? -20.0f : 20.0f;
  Vector3 eye{m.point.x + dx * side, m.point.y + dy * side, 0.0f};
  eye.z = std::max(GetTerrainHeight(eye.x, eye.y), m.point.z) + 6.0f;
  const int32_t rect[4] = {pipLeft, pipTop, pipRight, pipBottom};
  PipView.SetViewport(rect, nullptr, 0, 1);
  PipView.focusPoint = eye;
  PipView.SetHeading(ViewHeadingToward(eye, m.point));
  PipView.UpdateTransform();
  // The landing point at the window's top plus the offset of the screen's first fifth.
  ScreenPixel at;
  PipView.ProjectToScreen(m.point, &at);
  PipView.SetScreenCentre(PipView.centreX, PipView.centreY + (pipTop + (screenHeight / 4) * 6 / 10) - at.y);
  layoutPending = false;
  if (!pipShown) ++pipWindowsShown;
  pipShown = true;
  DrawPipWindow();
  return true;
}

void TargetingArcEventHandler::DrawPipWindow() {
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  if (DrawCameraView(PipView, true, m.point)) {
    pipCovered[0] = pipLeft, pipCovered[1] = pipTop, pipCovered[2] = pipRight, pipCovered[3] = pipBottom;
  }
}

void TargetingArcEventHandler::CloseTargetPip() {
  if (layoutPending && !pipShown) return;
  if (pipCovered[2] > pipCovered[0]) ViewInvalidateRect(pipCovered[0], pipCovered[1], pipCovered[2], pipCovered[3]);
  pipCovered[0] = pipCovered[1] = pipCovered[2] = pipCovered[3] = 0;
  pipShown = false;
  pipSide = 0;
  layoutPending = true;
}

void ViewInvalidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The view is drawn again under the rectangle with the next frame.
  MarkDisplayDirty(left, top, right, bottom);
  InvalidateRoundView();
}

int TargetingArcEventHandler::WantsKey(uint16_t code) {
  if (code < kKeyLeft || code > kKeyDown) return 0;
  if (!viewSaved) {
    SaveView();
    viewSaved = true;
  }
  return 1;
}

uint32_t AimFramesPresented = 0;
bool ArcStepKeepsView = false;

void AimFrameServices(bool viewMoved) {
  // What a held key moves reaches the screen at once: the scene's animations step, the wind indicator and the
  // arc keep their idle work, the sounds are served, and the frame is drawn and presented.
  Svc().scene->UpdateSceneAnimations(timeGetTime());
  if (WindIndicator) WindIndicator->OnIdle();
  Svc().sound->Update();
  if (TargetingArcEventHandler* h = CurrentTargetingHandler) h->OnIdle();
  if (viewMoved) InvalidateRoundView();
  else InvalidateRoundParts();
  PresentRoundFrame();
  ++AimFramesPresented;
}

bool TargetingArcEventHandler::AimKeyStep(uint16_t code, bool ctrl, bool shift) {
  playerInfo_s* g = Golfer();
  ArcStepKeepsView = !ctrl;
  const Vector3 ball = g->ball.position;
  const float dx = AimPoint.x - ball.x, dy = AimPoint.y - ball.y, dz = AimPoint.z - ball.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (ctrl) {
    if (code == kKeyLeft) TurnViewLeft(this, &View(), 6);
    if (code == kKeyRight) TurnViewRight(this, &View(), 6);
    ReaimAlongView(this, &View());
    UpdateTargeting(this, 0, 1, 0, 1);
    return false;
  }
  if (shift) {
    // Shaping by hand is what the draw and cut tips teach (offered outside network games).
    if (code == kKeyLeft) Tips().OnDrawChosen();
    if (code == kKeyRight) Tips().OnCutChosen();
    if (PowerMeter && g->currentClub != clubs::kPutter) {
      float curve = PowerMeter->curve, trajectory = PowerMeter->trajectory;
      if (code == kKeyLeft) curve += 2.0f;
      if (code == kKeyRight) curve -= 2.0f;
      if (code == kKeyUp) trajectory -= 2.0f;
      if (code == kKeyDown) trajectory += 2.0f;
      PowerMeter->SetCurve(std::clamp(curve, -50.0f, 50.0f));
      PowerMeter->SetTrajectory(trajectory);
    }
    UpdateTargeting(this, 0, 1, 0, 1);
  } else {
    if (code == kKeyLeft) AimPoint = TurnAim(ball, AimPoint, kHalfDegree);
    if (code == kKeyRight) AimPoint = TurnAim(ball, AimPoint, -kHalfDegree);
    const float length = GroundLength(ball, AimPoint);
    if (code == kKeyUp) AimPoint = StretchAim(ball, AimPoint, length + d / 100.0f);
    if (code == kKeyDown) AimPoint = StretchAim(ball, AimPoint, length - 2.0f * d / 100.0f);
    ArcDelayedRedrawTime = timeGetTime() + 1000;
    // A club the person picked stays in hand; otherwise the one that reaches the aim is taken.
    UpdateTargeting(this, g->clubChosenByHand ? 0 : 1, 1, 0, 1);
  }
  // The step moved the aim or the shot's shape, not the view: the arc and the panels are composed again over the
  // view's last picture (what did move the view, a turn that follows the aim, asks for it to be drawn).
  ArcStepKeepsView = false;
  // The message of a flight that flew away was shown over the screen: the view is drawn whole again.
  if (flewAway) InvalidateRoundView();
  AimFrameServices(false);
  return true;
}

int TargetingArcEventHandler::OnKey(uint16_t code) {
  if (code < kKeyLeft || code > kKeyDown || !Aiming()) return 0;
  WantsKey(code);
  const int vk = code - kKeySpecial;
  const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  // The gesture's first frame draws the view: whatever came before it (a dialog, the last gesture's end) may have
  // left the screen's clean background other than the view's.
  InvalidateRoundView();
  bool held = false;
  do {
    const uint32_t passStart = timeGetTime();
    if (!AimKeyStep(code, ctrl, shift)) break;
    // One step a redrawn frame; a display that presents faster than the step time waits for it, so a tap on a
    // fast screen is not tens of steps.
    while ((held = (GetAsyncKeyState(vk) & 0x8000) != 0) && timeGetTime() - passStart < kAimStepMs) Sleep(1);
  } while (held);
  Restart();
  // The next key or pointer move of an aim in several strokes is waited for a moment, not left to the idle passes.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, kAimInputWaitMs, QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON);
  // What the aim's end changed in the controls (the distances) is drawn over a view drawn anew, not over their last
  // picture.
  InvalidateRoundView();
  return 1;
}

namespace {

// The pointer back in the middle of the screen when it nears an edge, so that a drag never runs out of room; the
// new place becomes the last one, so the aim does not jump.
void RecentreNearEdge(const TargetingArcEventHandler* h, POINT* last) {
  if (last->x <= 10 || last->y <= 10 || last->x >= h->screenWidth - 10 || last->y >= h->screenHeight - 10) {
    MouseSetPosition(h->screenWidth / 2, h->screenHeight / 2);
    GetCursorPos(last);
  }
}

}  // namespace

int TargetingArcEventHandler::OnPointerButton(int16_t x, int16_t y, uint8_t buttons) {
  if (!Aiming()) return 0;
  if (shotControlsArea) {
    keepOutRight = keepOutLeft = 0;
    if (shotControlsArea(&keepOutLeft, &keepOutTop)) {
      const TGolfView& v = View();
      keepOutRight = v.viewWidth > 0 ? v.viewLeft + v.viewWidth : screenWidth;
      keepOutBottom = v.viewHeight > 0 ? v.viewTop + v.viewHeight : screenHeight;
    }
  }
  if (x >= keepOutLeft - 15 && y >= keepOutTop - 15 && x < keepOutRight && y < keepOutBottom && keepOutRight > keepOutLeft)
    return 0;
  playerInfo_s* g = Golfer();
  const bool shape = (buttons & kButtonRight) != 0;
  if (!shape) {
    Vector3 ground;
    if (!ScreenToGround(View(), x, y, g->ball.position.z, &ground)) return 0;
    ground.z = GetTerrainHeight(ground.x, ground.y);
    if (ground.z == kHeightOutside) ground.z = g->ball.position.z;
    AimPoint = ground;
  }
  // Aiming with the mouse takes the screen: a chat line being typed is set aside until the next turn.
  if (TGameChat* chat = ChatBox()) chat->Suspend();
  MouseHide();
  // The landing area's window starts from the golfer's view.
  PipView = View();
  const uint32_t pressed = timeGetTime();
  if (shape) {
    UpdateTargeting(this, g->clubChosenByHand ? 0 : 1, 0, 0, 1);
  } else {
    ArcDelayedRedrawTime = pressed + 1000;
    mousePlaced = true;
    const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    UpdateTargeting(this, shift || g->clubChosenByHand ? 0 : 1, 0, 0, 1);
    mousePlaced = false;
  }
  lastFollowTime = pressed;
  AimFrameServices();
  uint32_t served = timeGetTime();
  POINT last{};
  GetCursorPos(&last);
  bool pipDrawn = false;
  while (PollMouseButtons()) {
    if (!pipDrawn && timeGetTime() - pressed > 250) {
      pipDrawn = true;
      DrawTargetPip();
    }
    POINT now{};
    GetCursorPos(&now);
    if (now.x == last.x && now.y == last.y) {
      // Nothing moved: the scene keeps moving on the aiming step's clock, and the loop waits for the pointer
      // without spinning the processor.
      if (timeGetTime() - served >= kAimStepMs) {
        AimFrameServices();
        served = timeGetTime();
      }
      Sleep(1);
      continue;
    }
    const int32_t dx = now.x - last.x, dy = now.y - last.y;
    if (shape) {
      // Sideways bends the shot, up and down raise and lower it; a putt keeps its shape.
      if (PowerMeter && g->currentClub != clubs::kPutter) {
        if (dx) PowerMeter->SetCurve(std::clamp(PowerMeter->curve - static_cast<float>(dx) / 10.0f, -50.0f, 50.0f));
        if (dy) PowerMeter->SetTrajectory(PowerMeter->trajectory + static_cast<float>(dy));
      }
      UpdateTargeting(this, 0, 1, 0, 1);
      lastFollowTime = timeGetTime();
    } else {
      RotateAimByPixels(this, dx);
      StretchAimByPixels(this, dy);
      ArcDelayedRedrawTime = timeGetTime() + 1000;
      const bool s = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
      UpdateTargeting(this, s || g->clubChosenByHand ? 0 : 1, 1, 0, 1);
    }
    AimFrameServices();
    served = timeGetTime();
    last = now;
    RecentreNearEdge(this, &last);
  }
  Restart();
  // The pointer comes back on the marker it moved.
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  MouseSetPosition(m.x, m.y);
  MouseShow();
  return 1;
}

bool TargetingArcEventHandler::FollowShot() {
  playerInfo_s* g = Golfer();
  if (!g || !(flags & kHandlerShown) || !PersonPlays()) return false;
  const Vector3 ball = g->ball.position;
  if (ball.x == laidBall.x && ball.y == laidBall.y && ball.z == laidBall.z && ShotAimPoint.x == laidAim.x &&
      ShotAimPoint.y == laidAim.y) {
    if (arcReady) return false;
    // Laid out again for the same ball and aim (a mulligan, a rehit, a new shot's set-up): the layout cleared the
    // prediction, and the shot starts with its arc drawn, its shape as the layout left it.
    UpdateTargeting(this, 0, 0, 0, 1);
    return true;
  }
  laidBall = ball;
  Layout(&g->ball, ShotAimPoint, g, true);
  UpdateTargeting(this, 0, 0, 0, 1);
  laidAim = ShotAimPoint;
  return true;
}

void TargetingArcEventHandler::HoldViewForAim() {
  viewHeld = true;
  heldAim = AimPoint;
  lastFollowTime = timeGetTime();
}

int TargetingArcEventHandler::OnIdle() {
  FollowShot();
  const uint32_t now = timeGetTime();
  // A second after the last aim change the tag goes by itself; the arc stays as drawn.
  if (ArcDelayedRedrawTime && ArcDelayedRedrawTime < now) DropArcTag();
  if (arcReady && (flags & kHandlerShown) && Aiming()) {
    const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
    const int32_t margin = screenWidth / 40;
    const TGolfView& v = View();
    const bool leftOut = m.x < v.viewLeft + margin;
    const bool rightOut = m.x > v.viewLeft + v.viewWidth - margin;
    // Once the aim moves, the view follows the marker again.
    if (viewHeld && (AimPoint.x != heldAim.x || AimPoint.y != heldAim.y)) viewHeld = false;
    if ((!leftOut && !rightOut) || viewHeld) {
      lastFollowTime = now;
    } else if (now - lastFollowTime > 500) {
      LookToward(View(), AimPoint);
      if (leftOut)
        View().TurnTo(2048);
      else
        View().TurnTo(-2048);
      KeepViewTurn(View());
      UpdateTargeting(this, 0, 0, 0, 1);
      lastFollowTime = now;
    }
  }
  return 1;
}

// ---- aim helpers ---------------------------------------------------------------------------------------------------

void RotateAimByPixels(TargetingArcEventHandler*, int32_t dx) {
  if (!Golfer()) return;
  AimPoint = TurnAim(Golfer()->ball.position, AimPoint, -static_cast<float>(dx) * (kPi / 180.0f) / 22.0f);
}

void StretchAimByPixels(TargetingArcEventHandler*, int32_t dy) {
  if (!Golfer()) return;
  const Vector3 ball = Golfer()->ball.position;
  const float length = GroundLength(ball, AimPoint);
  AimPoint = StretchAim(ball, AimPoint, length - static_cast<float>(dy) * length / 200.0f);
}

namespace {

void TurnView(TargetingArcEventHandler* h, TGolfView* view, int32_t delta) {
  view->TurnTo(delta);
  KeepViewTurn(*view);
  RedrawTargetingArc(h);
}

}  // namespace

void TurnViewLeft(TargetingArcEventHandler* h, TGolfView* view, int steps) { TurnView(h, view, -steps * 256); }
void TurnViewRight(TargetingArcEventHandler* h, TGolfView* view, int steps) { TurnView(h, view, steps * 256); }

void SetUpViewWithBusyPointer() {
  TGame* g = CurrentGame();
  if (!g) return;
  MouseBusyOn();
  g->SetUpView(true, true);
  MouseBusyOff();
}

void RedrawTargetingArc(TargetingArcEventHandler* h) {
  SetUpViewWithBusyPointer();
  // The view was just set up keeping its camera: the refresh keeps it too.
  UpdateGameUI(0, 1, 0, 0);
  if (!h) return;
  h->layoutPending = true;
  DrawTargetingArc(h, 0, 0);
  InvalidateRoundView();
  UpdateScreen();
}

bool ReaimAlongView(TargetingArcEventHandler* h, TGolfView* view) {
  // A ball on its way keeps the aim it was played with.
  if (!Golfer() || BallIsMoving(&Golfer()->ball)) return false;
  ScreenPixel px;
  view->ProjectToScreen(h->landing, &px);
  const int32_t shrink = h->screenWidth / 35;
  if (px.x >= view->viewLeft + shrink && px.x < view->viewLeft + view->viewWidth - shrink &&
      px.y >= view->viewTop + shrink && px.y < view->viewTop + view->viewHeight - shrink)
    return false;
  // Straight ahead of the view at the same distance: the view looks from the camera toward the focus.
  const Vector3 ball = Golfer()->ball.position;
  const float angle = std::atan2(-view->backC, -view->backS);
  AimPoint = AimFrom(ball, angle, GroundLength(ball, AimPoint), AimPoint.z);
  h->Layout(&Golfer()->ball, AimPoint, Golfer(), false);
  return true;
}

bool ScreenToGround(const TGolfView& view, int32_t x, int32_t y, float height, Vector3* out) {
  if (view.projectionScale <= 0.0f) return false;
  // The pixel's ray through the eye, walked out until it meets the ground (where the course has none, the plane at
  // `height`).
  const float px = static_cast<float>(x - view.viewLeft) - view.centreXf;
  const float py = view.centreYf - static_cast<float>(y - view.viewTop);
  const auto at = [&](float depth) { return view.OffsetToWorld(view.InversePerspective(ViewPoint{px, py, depth})); };
  const auto ground = [height](const Vector3& p) {
    const float h = GetTerrainHeight(p.x, p.y);
    return h == kHeightOutside ? height : h;
  };
  constexpr float kStep = 1.0f;
  float above = 0.0f, depth = kFarthestClickDepth;
  for (float d = kStep; d <= kFarthestClickDepth; d += kStep) {
    const Vector3 p = at(d);
    if (p.z <= ground(p)) {
      depth = d;
      break;
    }
    above = d;
  }
  // The crossing within the last step.
  for (int i = 0; i < 12 && depth < kFarthestClickDepth; ++i) {
    const float mid = 0.5f * (above + depth);
    const Vector3 p = at(mid);
    (p.z <= ground(p) ? depth : above) = mid;
  }
  // At or over the horizon, or farther than the view draws, the ground is taken as far as that depth: a click on
  // the sky must not put the aim out of the course.
  *out = at(depth);
  out->z = ground(*out);
  return true;
}

// ---- the prediction ------------------------------------------------------------------------------------------------

void DrawTargetingArc(TargetingArcEventHandler* h, int autoClub, int marker) {
  playerInfo_s* g = Golfer();
  if (!g || !h) return;
  const float firstPower = (marker == 0 && !h->unadjusted) ? 1.0f : 0.0f;
  const Vector3 ball = g->ball.position;
  const float meterPower = PowerMeter ? PowerMeter->power : 1.0f;
  const float meterCurve = PowerMeter ? PowerMeter->curve : 0.0f;
  const float meterTrajectory = PowerMeter ? PowerMeter->trajectory : 0.0f;
  tagArrowStruct& m = LandingMarkers[marker];
  BallState copy = LaunchCopy(h, autoClub, firstPower);
  if (g->currentClub == clubs::kPutter) {
    // A putt has no ribbon: an earlier shot's would stand over the green.
    h->ArcSegmentBuffer.clear();
    h->flewAway = false;
    Vector3 p = AimPoint;
    if (!h->unadjusted && marker == 0) {
      static const int kScales[5] = {4, 8, 20, 40, 80};
      int feet = 160;
      for (int s : kScales)
        if (static_cast<float>(s) >= 3.0f * AimDistance) {
          feet = s;
          break;
        }
      const Vector3 dir = unit(sub(AimPoint, ball));
      p = add(ball, scale(dir, static_cast<float>(feet / 3)));
    }
    PredictShot(meterPower, meterCurve, meterTrajectory, &g->ball);
    if (IsHazardSurface(h, GetTerrainSurface(p.x, p.y))) p.z = ball.z;
    ProjectMarker(h, m, p);
    m.kind = marker == 1 ? kArcSecond : 0;
    if (marker == 0) h->landing = p;
    return;
  }
  if (h->mousePlaced || !PersonPlays()) {
    Vector3 wanted{};
    for (int round = 0; round < 7; ++round) {
      BallState probe = LaunchCopy(h, 0, 0.0f);
      StepToContact(&probe);
      if (round == 0) wanted = add(ball, scale(unit(sub(AimPoint, ball)), AimDistance));
      const Vector3 correction = sub(wanted, probe.position);
      AimPoint = add(AimPoint, correction);
      if (length(correction) <= 0.1f) break;
    }
    copy = LaunchCopy(h, 0, firstPower);
  }
  if (!PersonPlays()) return;
  ScreenPixel start;
  h->View().ProjectToScreen(ball, &start);
  PredictShot(meterPower, meterCurve, meterTrajectory, &g->ball);
  copy = LaunchCopy(h, 0, firstPower);
  if (marker == 1) {
    StepToContact(&copy);
    ProjectMarker(h, m, copy.position);
    m.kind = kArcSecond;
    return;
  }
  h->ArcSegmentBuffer.clear();
  h->flewAway = false;
  uint32_t depth = BallStartDepthKey(h->View().ProjectToScreen(ball, &start));
  ScreenPixel from = start;
  Vector3 lastDir = unit(copy.velocity);
  bool contact = false;
  for (int i = 0; i < kArcStepLimit && !contact; ++i) {
    BallStep(&copy, kArcStepSeconds);
    contact = BallFirstContact(&copy);
    const Vector3 dir = unit(copy.velocity);
    if (length(sub(dir, lastDir)) < kTurnThreshold && !contact) continue;
    lastDir = dir;
    uint8_t kind = kArcFlight;
    if (BallHazard(copy)) {
      kind = kArcHazard;
      h->hazardWarning = true;
    }
    depth = AppendArcSegment(h, &from, copy.position, depth, kind);
  }
  if (!contact) {
    h->flewAway = true;
    if (h->onFlewAway) h->onFlewAway();
  }
  uint8_t finalKind = kArcFlight;
  if (IsHazardSurface(h, GetTerrainSurface(copy.position.x, copy.position.y)) || BallHazard(copy)) {
    finalKind = kArcHazard;
    h->hazardWarning = true;
  }
  TaperArc(h->ArcSegmentBuffer, h->ArcSegmentBuffer.size(), finalKind);
  ProjectMarker(h, m, copy.position);
  m.kind = finalKind;
  h->landing = copy.position;
  const BallEventRecord e = BallGetEventRecord(&copy);
  std::memcpy(LastLandingState, e.bytes, sizeof LastLandingState);
  h->top = 0;
  h->bottom = h->screenHeight;
}

size_t TaperArc(std::vector<ArcSegment>& segments, size_t tapered, uint8_t finalKind) {
  // The ribbon narrows from 17 pixels at the ball to 3 at the landing (or where the taper ends), and keeps that
  // width after it.
  tapered = std::min(tapered, segments.size());
  int32_t w = 8 << 16;
  const int32_t drop = tapered ? static_cast<int32_t>((7 << 16) / static_cast<int32_t>(tapered)) : 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    ArcSegment& s = segments[i];
    const int32_t previous = w >> 16;
    if (i < tapered) w = std::max(w - drop, 1 << 16);
    const int32_t now = w >> 16;
    s.x[0] -= previous;
    s.x[1] += previous;
    s.x[2] += now;
    s.x[3] -= now;
    if (s.kind == kArcProvisional) s.kind = finalKind;
  }
  return tapered;
}

uint32_t AppendArcSegment(TargetingArcEventHandler* h, ScreenPixel* from, const Vector3& to, uint32_t depth, uint8_t kind) {
  ScreenPixel next;
  const float d = h->View().ProjectToScreen(to, &next);
  if (h->ArcSegmentBuffer.size() < kArcSegmentCapacity) {
    ArcSegment s{};
    // One pixel wide at both ends: the taper widens it. The pair lower on the screen goes a pixel lower.
    s.x[0] = from->x, s.y[0] = from->y, s.x[1] = from->x + 1, s.y[1] = from->y;
    s.x[2] = next.x + 1, s.y[2] = next.y, s.x[3] = next.x, s.y[3] = next.y;
    if (from->y >= next.y)
      s.y[0]++, s.y[1]++;
    else
      s.y[2]++, s.y[3]++;
    s.depth = depth;
    // Over out of bounds or a hazard the part takes the colour of the whole flight's end.
    s.kind = kind == kArcFlight || kind == kArcReplay
                 ? (IsHazardSurface(h, GetTerrainSurface(to.x, to.y)) ? kArcProvisional : kind)
                 : kind;
    h->ArcSegmentBuffer.push_back(s);
  }
  *from = next;
  return ArcDepthKey(d);
}

namespace {

void BuildArcFromReplay(TargetingArcEventHandler* h) {
  playerInfo_s* g = Golfer();
  StartReplayPlayback();
  const uint32_t t0 = GetPlaybackFrameClock();
  h->ArcSegmentBuffer.clear();
  if (g->currentClub == clubs::kPutter) {
    ProjectMarker(h, LandingMarkers[0], AimPoint);
    LandingMarkers[0].kind = kArcReplay;
    return;
  }
  Vector3 last = *GetPlaybackBallPos();
  ScreenPixel from;
  uint32_t depth = ArcDepthKey(h->View().ProjectToScreen(last, &from));
  uint8_t finalKind = kArcReplay;
  // The taper runs to the first contact with the ground; the roll after it keeps the narrow end's width.
  size_t beforeContact = 0;
  bool contact = false;
  for (uint32_t t = 50; h->ArcSegmentBuffer.size() < kArcSegmentCapacity; t += 50) {
    SampleReplayAtTime(t0 + t);
    last = *GetPlaybackBallPos();
    uint8_t kind = kArcReplay;
    if (GetPlaybackEvent()[kReplayHazardByte]) {
      kind = finalKind = kArcHazard;
      h->hazardWarning = true;
    }
    depth = AppendArcSegment(h, &from, last, depth, kind);
    if (!contact) beforeContact = h->ArcSegmentBuffer.size();
    contact = contact || GetPlaybackEvent()[kBallFlagFirstContact] != 0;
    if (t >= GetReplayDuration()) break;
  }
  SetReplayPlaying(false);
  if (IsHazardSurface(h, GetTerrainSurface(last.x, last.y))) {
    finalKind = kArcHazard;
    h->hazardWarning = true;
  }
  TaperArc(h->ArcSegmentBuffer, beforeContact, finalKind);
  ProjectMarker(h, LandingMarkers[0], last);
  LandingMarkers[0].kind = finalKind;
}

}  // namespace

namespace {

// The side the golfer to play is seen from as the aim now stands; -1 without the golfer handler or its golfer.
int GolferSideNow(const GolferEventHandler* golfers) {
  const TPlayer* golfer = GolferToPlay();
  return golfers && golfer ? GetGolferViewSide(*golfer, GolferAnimIndex(golfers->AnimationValue())) : -1;
}

}  // namespace

int UpdateTargeting(TargetingArcEventHandler* h, int autoClub, int pip, int fromReplay, int redraw) {
  if (!h || !Golfer()) return 0;
  h->unadjusted = Golfer()->option2 == 2;
  ReadHoleHazardCodes(h);
  h->hazardWarning = false;
  h->Erase(0);
  LandingMarkers[0].kind = LandingMarkers[1].kind = 0;
  // The side the interface last showed the golfer from: an aim that turns the golfer to another side lays the
  // screen out again.
  const GolferEventHandler* golfers = GameUIBuilt() ? InRound().golfer : nullptr;
  const int recordedSide = golfers ? golfers->currentSide : -1;
  if (fromReplay) {
    BuildArcFromReplay(h);
  } else {
    const Vector3 saved = AimPoint;
    DrawTargetingArc(h, autoClub, 0);
    if (!h->unadjusted) {
      AimPoint = saved;
      DrawTargetingArc(h, 0, 1);
    }
  }
  const int sideNow = GolferSideNow(golfers);
  const bool relaid = recordedSide >= 0 && sideNow >= 0 && sideNow != recordedSide;
  if (relaid) ViewUpdateScreenLayout();
  // The landing area's window follows the aim while the golfer changes it.
  if (pip) h->DrawTargetPip();
  h->arcReady = true;
  // The overhead view draws the same shot from above.
  Overhead().DrawShotLine(Golfer()->ball.position, h->landing, 0);
  if (MA_EventHandler* overhead = InRound().overhead) overhead->Draw(0);
  // The lie and distance panels and the club caption tell of the shot the arc now shows (a new turn's ball, another
  // club picked by the prediction).
  UpdateShotInfoPanels(1);
  if (!fromReplay) {
    // The swing launches toward the aim the arc shows.
    ShotAimPoint = AimPoint;
    h->laidAim = AimPoint;
    RefreshClubSelection();
  }
  // A screen laid out again has every shot control drawn again.
  if (relaid) RedrawShotControls();
  if (redraw) {
    if (h->onChanged) {
      h->onChanged();
    } else {
      h->Draw(0);
      UpdateDisplay();
    }
  }
  return 0;
}
