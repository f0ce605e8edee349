// The targeting arc drawn over the view: its ribbon and markers blended where the scene's depth lets them through,
// the putt's target and pin, the tag beside the marker, the clean scene put back under what they covered, and the
// landing area's window.
#include "roundui/targeting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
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
#include "golf/ballmath.h"
#include "golf/overhead.h"
#include "golf/playerinfo.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/holetext.h"
#include "roundui/inroundbutton.h"
#include "roundui/overheadui.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "framework/core/services.h"
#include "roundui/uitext.h"
#include "scene/golfview.h"
#include "scene/animlist.h"
#include "scene/shotanim.h"
#include "roundui/targetingparts.h"

using namespace targetingparts;

namespace {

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
// so what stands in front of it hides it; laid again over an animations' pass, only where the pass put the scene
// back (a blend laid over itself darkens).
// The overhead view's area while the arc is painted: the map stays whole over it. So do the interface's panels,
// whose pixels the view's overlay holds back from the scene (bit 15 clear): the arc is the scene's.
MARect gKeepOut{0, 0, 0, 0};
Image16 gPanels{nullptr, 0, 0, 0};
inline bool KeptOut(int32_t x, int32_t y) {
  if (gPanels.pixels && x >= 0 && y >= 0 && x < gPanels.width && y < gPanels.height &&
      !(gPanels.pixels[static_cast<size_t>(y) * gPanels.pitch + x] & 0x8000))
    return true;
  return x >= gKeepOut.left && x < gKeepOut.right && y >= gKeepOut.top && y < gKeepOut.bottom;
}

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
      if (row[x] != 0xFF && DepthLets(t, depth, x, y, key) && !KeptOut(x, y) && RepaintedPixel(x, y))
        t.At(x, y) = Blend(t.At(x, y), kind);
  }
}

// A target narrowed to a clip inside its picture (a redraw over an area the animations painted).
bool Clipped(const Pixels16& t) {
  return t.clipLeft > 0 || t.clipTop > 0 || t.clipRight < t.width || t.clipBottom < t.height;
}

// Where the landing area's window stands at each screen size: its top, and its left edge on the left side or its
// right edge on the right side.
constexpr int16_t kPipTop[5] = {80, 98, 98, 166, 166};
constexpr int16_t kPipLeft[5] = {80, 125, 125, 125, 125};
constexpr int16_t kPipRight[5] = {625, 775, 1009, 1265, 1585};

int ScreenSizeIndexOf(int32_t width) {
  return width >= 1600 ? 4 : width >= 1280 ? 3 : width >= 1024 ? 2 : width >= 800 ? 1 : 0;
}

}  // namespace

namespace targetingparts {

uint32_t TargetPipChoice() {
  const TGame* g = CurrentGame();
  const playerInfo_s* local = g ? g->GetLocalPlayer() : nullptr;
  if (!local) local = Golfer();
  const uint32_t bits = local ? local->viewChoices & 0x60 : 0;
  return bits == 0x20 || bits == 0x40 ? bits : 0;
}

}  // namespace targetingparts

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
      if (row[x] == 0xFF || !DepthLets(t, depth, x, y, key) || KeptOut(x, y)) continue;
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
        if (!t.Inside(left + x, top + y) || KeptOut(left + x, top + y) || !ShapeColourAt(pin, x, y, &colour)) continue;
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
    const auto put = [&t](int32_t x, int32_t y, uint16_t colour) {
      if (t.Inside(x, y) && !KeptOut(x, y)) t.Put(x, y, colour);
    };
    for (int32_t dy = -8; dy <= 8; ++dy)
      for (int32_t dx = -16; dx <= 16; ++dx) {
        const int32_t e = dx * dx + 4 * dy * dy;
        if (e <= 256 && (e >= 196 || e <= 36)) put(m.x + dx, m.y + dy, (e <= 36) ? 0xF800 : 0xFFFF);
      }
    for (int32_t y = m.y - 20; y <= m.y; ++y) put(m.x, y, 0xFFFF);
    for (int32_t y = m.y - 20; y < m.y - 14; ++y)
      for (int32_t x = m.x + 1; x < m.x + 8; ++x) put(x, y, 0xF800);
    puttLeft = std::min(puttLeft, m.x - 16), puttTop = std::min(puttTop, m.y - 20);
    puttRight = std::max(puttRight, m.x + 17), puttBottom = std::max(puttBottom, m.y + 9);
  }
  puttTargetDrawn = true;
}

void TargetingArcEventHandler::ErasePuttTarget() {
  puttTargetDrawn = false;
}

bool TargetingArcEventHandler::ShownOverView() const {
  return arcReady && (flags & kHandlerShown) && (PersonPlays() || plannedFlightShown);
}

void TargetingArcEventHandler::Paint(Pixels16& t, const uint16_t* depth) {
  if (!ShownOverView()) return;
  drawn = true;
  if (!OverheadViewArea(&gKeepOut)) gKeepOut = MARect{0, 0, 0, 0};
  gPanels = Svc().scene ? Svc().scene->GolfViewOverlay() : Image16{nullptr, 0, 0, 0};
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
  gPanels = Image16{nullptr, 0, 0, 0};  // the overlay may be sized anew before the next picture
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
  // Beside the overhead view, never under it.
  MARect map;
  if (OverheadViewArea(&map) && x - 4 < map.right && x + w + 4 > map.left && y - 4 < map.bottom && y + h + 7 > map.top)
    x = map.right + 4 + 4;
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
