/*
 * Builds and draws a sky made of three rings of image panels: a top band, a bottom band and a
 * horizon band, held in file-level globals. BuildSkyDome lays out each band's panels by angle;
 * when drawing, AtSkyScale switches the view to a damped projection scale, finds and projects the
 * panels around the heading, and lets them be drawn into a 16-bit page or through the graphics
 * module. The bottom band must be updated first, since it works out the row offsets that the other
 * two copy. Angles have 65536 steps to a turn, and screen y grows downward.
 */
#include "scene/skydome.h"

#include <algorithm>
#include <cmath>

#include "course/angle.h"
#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "platformlib/gfx/fixtrig.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/horizon.h"
#include "scene/render3d.h"

namespace {

// Their panels hold raw pointers to images of the current course, so the bands must be freed or
// rebuilt when that data goes away.
std::unique_ptr<SkyCylinder> gTop, gBottom, gHorizonBand;

constexpr float kFar = 300.0f, kNear = 290.0f;

void SinCos(int32_t angle, float* s, float* c) {
  int32_t si = 0, co = 0;
  fixsincos(angle & 0xFFFF, &si, &co);
  *s = static_cast<float>(si) / 65536.0f;
  *c = static_cast<float>(co) / 65536.0f;
}

// The second modulo is for negative input, as % keeps the sign: -16384 becomes 49152. A full turn,
// 65536, becomes 0.
int32_t Wrap(int64_t a) { return static_cast<int32_t>(((a % 65536) + 65536) % 65536); }

// Outcode of a screen point against the rectangle: 1 right, 2 left, 4 below, 8 above.
int Outcode(float x, float y, const int32_t r[4]) {
  // ANDing the codes of several points leaves a bit only if they all lie beyond that same side. A
  // point exactly on an edge counts as inside.
  return (x > static_cast<float>(r[2]) ? 1 : 0) | (x < static_cast<float>(r[0]) ? 2 : 0) |
         (y > static_cast<float>(r[3]) ? 4 : 0) | (y < static_cast<float>(r[1]) ? 8 : 0);
}

// Points far off the screen project to huge values; a float outside the int16_t range has no
// defined result in the cast.
int16_t Clamp16(float v) { return static_cast<int16_t>(std::clamp(v, -16000.0f, 16000.0f)); }

std::array<uint16_t, 256> CoursePalette565() {
  std::array<uint16_t, 256> p{};
  const CourseSceneData& course = CurrentCourseScene();
  for (size_t i = 0; i < 256; ++i) p[i] = To565(course.palette[i]);
  return p;
}

// The image of a sky panel (`second`: the second part of a horizon piece).
const CourseImage* BandImage(SkyBand band, size_t index, bool second) {
  const CourseSceneData& course = CurrentCourseScene();
  if (band == SkyBand::Horizon) {
    const HorizonPanel& p = course.horizon[index];
    return second ? &p.second : &p.image;
  }
  const std::vector<SkyImage>& images = band == SkyBand::Top ? course.skyTop : course.skyBottom;
  return &images[index].image;
}

}  // namespace

float SkyProjectionScale(float viewScale, int32_t viewWidth, int32_t screenWidth, int sizeSetting) {
  // Only a twentieth of the difference between the view's scale and the base scale t is kept, so
  // zooming moves the sky little. If t were 400, a view scale of 800 would give 400 + 400 / 20 =
  // 420.
  float t = ProjectionScaleByResolution[std::clamp(sizeSetting, 0, 4)], k = 20.0f;
  if (screenWidth > 0 && viewWidth != screenWidth) {
    const float f = static_cast<float>(viewWidth) / static_cast<float>(screenWidth);
    t *= f;
    // At half the screen's width t is halved and k is 10. Below 1, k would enlarge the difference
    // instead of damping it.
    k = std::max(1.0f, k * f);
  }
  return (viewScale - t) / k + t;
}

// Returns 2 when the band ends up without panels, either for lack of images or because their
// widths add up to 0, which LayoutPanelAngles would divide by. `w` only influences the number of
// panels.
int SkyCylinder::InitBand(int32_t w, float upperAngle, float lowerAngle, float upperDistance, float lowerDistance) {
  // The ring is set first: a band left without panels still places the dome's rows.
  const TerrainGrid& g = CurrentTerrain();
  const float R = static_cast<float>(std::max(g.width, g.depth));
  SetEdges(upperAngle, lowerAngle, R + upperDistance, R + lowerDistance);
  panels_.clear();
  totalWidth_ = 0;
  if (AllocPanels(w) != 0) return 2;
  AssignPanelImages();
  SumPanelWidths();
  if (totalWidth_ <= 0) {
    panels_.clear();
    return 2;
  }
  LayoutPanelAngles(0);
  return 0;
}

void SkyCylinder::SumPanelWidths() {
  totalWidth_ = 0;
  for (const SkyPanel& p : panels_) totalWidth_ += p.image ? p.image->width() : 0;
}

// Angles in proportion to the images' widths, turned so that the reference panel (past any second part) starts at 0.
void SkyCylinder::LayoutPanelAngles(int reference) {
  int64_t sum = 0;
  for (SkyPanel& p : panels_) {
    p.start = static_cast<int32_t>(sum * 65536 / totalWidth_);
    sum += p.image->width();
    // Uses the same running sum as the next panel's start, so rounding leaves no gap. Four images
    // of equal width start at 0, 16384, 32768 and 49152.
    p.end = static_cast<int32_t>(sum * 65536 / totalWidth_);
  }
  const size_t n = panels_.size();
  size_t r = static_cast<size_t>(std::max(0, reference)) % n;
  for (size_t k = 0; k < n && panels_[r].secondPart; ++k) r = (r + 1) % n;
  const int32_t turn = panels_[r].start;
  // The panel that ends at the full turn gets end 0, below its start; FindPanelAtAngle and the
  // spans in THorizonCylinder::UpdateVisiblePanels allow for that.
  for (SkyPanel& p : panels_) p.start = Wrap(p.start - turn), p.end = Wrap(p.end - turn);
}

namespace {

// Top and bottom: w / 256 panels, raised to a multiple of the top images (at least that many).
size_t RingPanelCount(int32_t w) {
  const size_t topImages = CurrentCourseScene().skyTop.size();
  if (topImages == 0) return 0;
  // With w 4480 and 4 top images, 4480 / 256 gives 17, raised to 20. Whole repeats let the ring
  // close with the last image next to the first, as everywhere else.
  size_t count = static_cast<size_t>(std::max(0, w) / 256);
  count = (count + topImages - 1) / topImages * topImages;
  return count == 0 ? topImages : count;
}

}  // namespace

int TSkyTopCylinder::AllocPanels(int32_t w) {
  const size_t count = RingPanelCount(w);
  if (count == 0) return 2;
  panels_.assign(count, SkyPanel{});
  return 0;
}

void TSkyTopCylinder::AssignPanelImages() {
  const std::vector<SkyImage>& images = CurrentCourseScene().skyTop;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const size_t image = i % images.size();
    panels_[i].image = &images[image].image;
    panels_[i].imageIndex = static_cast<int32_t>(image);
    panels_[i].textureId = 74 + static_cast<int32_t>(image);
  }
}

int TSkyBottomCylinder::AllocPanels(int32_t w) {
  // The count follows the number of top images, not bottom ones, so both bands get equally many
  // panels for the same w.
  const size_t count = CurrentCourseScene().skyBottom.empty() ? 0 : RingPanelCount(w);
  if (count == 0) return 2;
  panels_.assign(count, SkyPanel{});
  return 0;
}

void TSkyBottomCylinder::AssignPanelImages() {
  const CourseSceneData& course = CurrentCourseScene();
  const std::vector<SkyImage>& images = course.skyBottom;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const size_t image = i % images.size();
    // Bottom images are numbered after the top ones: with 4 top images the first bottom image has
    // index 4 and texture 78.
    const int32_t index = static_cast<int32_t>(course.skyTop.size() + image);
    panels_[i].image = &images[image].image;
    panels_[i].imageIndex = index;
    panels_[i].textureId = 74 + index;
  }
}

// Each present piece gives one panel, or two with a second part. AssignPanelImages must skip
// pieces by the same rule, or a panel would keep a null image, which LayoutPanelAngles
// dereferences.
int THorizonCylinder::AllocPanels(int32_t /*w*/) {
  const CourseSceneData& course = CurrentCourseScene();
  size_t count = 0;
  for (int k = 0; k < std::min(course.horizonCount, kHorizonPanels); ++k) {
    const HorizonPanel& h = course.horizon[static_cast<size_t>(k)];
    if (h.image.present()) count += h.second.present() ? 2 : 1;
  }
  if (count == 0) return 2;
  panels_.assign(count, SkyPanel{});
  return 0;
}

void THorizonCylinder::AssignPanelImages() {
  const CourseSceneData& course = CurrentCourseScene();
  size_t i = 0;
  for (int k = 0; k < std::min(course.horizonCount, kHorizonPanels) && i < panels_.size(); ++k) {
    const HorizonPanel& h = course.horizon[static_cast<size_t>(k)];
    if (!h.image.present()) continue;
    for (bool second : {false, true}) {
      if (second && !h.second.present()) continue;
      SkyPanel& p = panels_[i];
      p.image = BandImage(SkyBand::Horizon, static_cast<size_t>(k), second);
      // Textures are numbered by panel but imageIndex by piece: if only piece 0 has a second part,
      // pieces 0 and 1 get textures 50, 51 and 52 with indices 0, 0 and 1.
      p.textureId = 50 + static_cast<int32_t>(i);
      p.imageIndex = k;
      p.secondPart = second;
      ++i;
    }
  }
}

// Angles are measured down from the zenith, 16384 being level: 8194 is about 45 degrees and 12744
// about 70. The top band's lower edge and the bottom band's upper edge share angle and distance,
// so the two rings meet.
int TSkyTopCylinder::Init(int32_t w) { return InitBand(w, 8194, 12744, kNear, kFar); }
int TSkyBottomCylinder::Init(int32_t w) { return InitBand(w, 12744, 16384, kFar, kFar); }
int THorizonCylinder::Init(int32_t w) { return InitBand(w, 14564, 16384, kFar, kFar); }

// Stores each edge's sine, cosine and radius for RingPointsAtAngle, so an edge has to be changed
// through here and not in its fields. At angle 16384 the radius is the whole distance and the
// height 0.
void SkyCylinder::SetEdges(float upperAngle, float lowerAngle, float upperDistance, float lowerDistance) {
  upperDistance_ = upperDistance;
  lowerDistance_ = lowerDistance;
  lowerAngle_ = lowerAngle;
  SinCos(static_cast<int32_t>(std::lround(lowerAngle)), &lowerSin_, &lowerCos_);
  lowerRadius_ = lowerDistance * lowerSin_;
  upperAngle_ = upperAngle;
  SinCos(static_cast<int32_t>(std::lround(upperAngle)), &upperSin_, &upperCos_);
  upperRadius_ = upperDistance * upperSin_;
}

// Panels are half-open: an angle on a border belongs to the panel that starts there. A start above
// the end means the panel runs across angle 0, so one from 49152 to 0 holds 50000. A lone panel
// has start and end 0, matches nothing and is found through the final return.
int SkyCylinder::FindPanelAtAngle(int32_t angle) const {
  for (size_t i = 0; i < panels_.size(); ++i) {
    const SkyPanel& p = panels_[i];
    if (p.start <= p.end ? (angle >= p.start && angle < p.end) : (angle >= p.start || angle < p.end))
      return static_cast<int>(i);
  }
  return 0;
}

void SkyCylinder::RingPointsAtAngle(int32_t angle, Vector3* upper, Vector3* lower) const {
  float s = 0, c = 0;
  SinCos(Wrap(-static_cast<int64_t>(angle) - 16384), &s, &c);
  *upper = {upperRadius_ * c, upperRadius_ * s, upperDistance_ * upperCos_};
  *lower = {lowerRadius_ * c, lowerRadius_ * s, lowerDistance_ * lowerCos_};
}

void SkyCylinder::SetUpperEdge(float angle) { SetEdges(angle, lowerAngle_, upperDistance_, lowerDistance_); }

void SkyCylinder::SetHorizonUpperEdge(float depth) {
  // A depth of 600 gives 200; from 8400 on the value stays at 1500.
  const float v = std::min(depth / 6.0f + 100.0f, 1500.0f);
  SetUpperEdge(static_cast<float>(16384 - AngleFromXY(100.0f, v)));
}

// Projects just the panel's starting edge, because its other edge is the start of the next panel.
// A panel can be drawn only once both have been projected.
void SkyCylinder::ProjectPanelStart(int index, const TGolfView& view) {
  SkyPanel& p = panels_[static_cast<size_t>(index)];
  Vector3 upper, lower;
  RingPointsAtAngle(p.start, &upper, &lower);
  view.ProjectToScreenFloat(upper, &p.upper);
  view.ProjectToScreenFloat(lower, &p.lower);
  if (reflected) Mirror(view, upper, lower, p.lower, &p.mirrorUpper, &p.mirrorLower);
  p.projected = true;
}

// `direct` is the projected unmirrored lower point, so the caller has to project that first. If
// the mirrored lower point lands on row 200 and the direct one on 210, both mirrored points move
// down 10 rows and keep their distance.
void SkyCylinder::Mirror(const TGolfView& view, Vector3 upper, Vector3 lower, const ScreenPointF& direct,
                         ScreenPointF* mirrorUpper, ScreenPointF* mirrorLower) const {
  upper.z = waterLevel - upper.z;
  lower.z = waterLevel - lower.z;
  view.ProjectToScreenFloat(lower, mirrorLower);
  view.ProjectToScreenFloat(upper, mirrorUpper);
  // The reflection never rises above what it reflects; the upper point moves down with it.
  if (mirrorLower->y < direct.y) {
    mirrorUpper->y += direct.y - mirrorLower->y;
    mirrorLower->y = direct.y;
  }
}

// Walks left from panel k until a panel starts beyond the left side, then right until one starts
// beyond the right side. Upper and lower points are both tested, since a slanting edge can be
// outside at one end and inside at the other. The range from first_ up to, but not including, end_
// wraps round the ring; end_ is projected as well because it supplies the last panel's right edge.
void SkyCylinder::SearchVisible(int k, const TGolfView& view, const int32_t rect[4]) {
  const int n = static_cast<int>(panels_.size());
  const float left = static_cast<float>(rect[0]), right = static_cast<float>(rect[2]);
  ProjectPanelStart(k, view);
  int first = k;
  for (;;) {
    const SkyPanel& p = panels_[static_cast<size_t>(first)];
    if (p.upper.x < left && p.lower.x < left) break;
    const int previous = first == 0 ? n - 1 : first - 1;
    if (previous == k) break;
    first = previous;
    ProjectPanelStart(first, view);
  }
  int end = k;
  for (;;) {
    end = end + 1 == n ? 0 : end + 1;
    if (end == first) break;
    ProjectPanelStart(end, view);
    const SkyPanel& p = panels_[static_cast<size_t>(end)];
    if (p.upper.x > right && p.lower.x > right) break;
  }
  first_ = first;
  end_ = end;
}

// Without this, panels outside the new range would still count as projected, with the points of an
// earlier frame.
void SkyCylinder::ClearFrame() {
  for (SkyPanel& p : panels_) p.projected = false, p.upper = p.lower = p.mirrorUpper = p.mirrorLower = {};
}

void SkyCylinder::UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]) {
  ClearFrame();
  if (panels_.empty()) return;
  SearchVisible(FindPanelAtAngle(view.heading & 0xFFFF), view, rect);
}

// The bottom band's lower ring at the view's heading lands on the horizon row plus the hole's lift, whatever the
// camera height: the offsets every band's rows take this frame.
void TSkyBottomCylinder::UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]) {
  Vector3 upper, lower;
  RingPointsAtAngle(view.heading & 0xFFFF, &upper, &lower);
  ScreenPointF L;
  view.ProjectToScreenFloat(lower, &L);
  // horizonRow and waterRow count from the rectangle's top, so y0 must too. With horizonRow 100,
  // no lift and y0 130, skyOffset is -30 and the sky moves up 30 rows.
  const float y0 = L.y - static_cast<float>(rect[1]);
  const int32_t screenWidth = Facts().screenWidth > 0 ? Facts().screenWidth : rect[2] - rect[0];
  // horizonHeight is 16.16 fixed point: 65536 lowers the sky by 3 rows in a view as wide as the
  // screen, and by 1.5 in one half as wide.
  const float lift = static_cast<float>(CurrentHoleScene().header.horizonHeight) / 65536.0f *
                     (static_cast<float>(rect[2] - rect[0]) / static_cast<float>(screenWidth)) * 3.0f;
  skyOffset = static_cast<float>(horizonRow) + lift - y0;
  waterSkyOffset = static_cast<float>(waterRow) - y0;
  // Each update adds a sample, so placing the dome twice in a frame adds two. waterSkyOffset is
  // left out of the averaging.
  if (IsViewBlendOn()) {
    AddViewBlendSample(skyOffset);
    skyOffset = ViewBlendAverage();
  }
  SkyCylinder::UpdateVisiblePanels(view, rect);
}

// Unlike the base class, this projects only the ring points at the heading and lays the panels
// side by side from there, all at the same rows, so the skyline runs level across the view.
void THorizonCylinder::UpdateVisiblePanels(const TGolfView& view, const int32_t rect[4]) {
  ClearFrame();
  if (panels_.empty()) return;
  const int n = static_cast<int>(panels_.size());
  const int32_t h = view.heading & 0xFFFF;
  Vector3 upper, lower;
  RingPointsAtAngle(h, &upper, &lower);
  ScreenPointF L, U;
  view.ProjectToScreenFloat(lower, &L);
  // The upper edge depends on the depth of the lower point, so that point is projected first and
  // the ring points are then taken again with the new edge.
  SetHorizonUpperEdge(L.Z);
  RingPointsAtAngle(h, &upper, &lower);
  view.ProjectToScreenFloat(lower, &L);
  view.ProjectToScreenFloat(upper, &U);
  ScreenPointF ML, MU;
  if (reflected) Mirror(view, upper, lower, L, &MU, &ML);
  // Screen pixels per image pixel, as if an image 256 high filled the band: 128 rows give 0.5, so
  // an image 512 wide takes 256 pixels. It has to be taken before U.y changes below.
  const float scale = (L.y - U.y) / 256.0f;
  // The band is as tall as the tallest horizon image at that scale, so the images keep their shape.
  const int32_t tallest = CurrentCourseScene().tallestHorizon;
  if (tallest > 0 && tallest < 256) {
    // With L.y 300, U.y 172 and a tallest image of 64, the band shrinks to 128 * 64 / 256 = 32
    // rows and U.y becomes 268.
    const float e = (L.y - U.y) * static_cast<float>(tallest) / 256.0f;
    U.y = L.y - e;
    MU.y = ML.y + e;
  }
  const int k = FindPanelAtAngle(h);
  auto place = [&](int index, float xUpper, float xLower) {
    SkyPanel& p = panels_[static_cast<size_t>(index)];
    p.upper = {xUpper, U.y, U.Z};
    p.lower = {xLower, L.y, L.Z};
    if (reflected) p.mirrorUpper = {xUpper, MU.y, U.Z}, p.mirrorLower = {xLower, ML.y, L.Z};
    p.projected = true;
  };
  const SkyPanel& pk = panels_[static_cast<size_t>(k)];
  // A lone panel starts and ends at the same angle; its span is then the whole turn, not 0, which
  // would be divided by below.
  const float span = static_cast<float>(Wrap(pk.end - pk.start) ? Wrap(pk.end - pk.start) : 65536);
  const float fromStart = static_cast<float>(Wrap(h - pk.start)), toEnd = static_cast<float>(Wrap(pk.end - h));
  const float widthK = static_cast<float>(pk.image->width()) * scale;
  // The heading's place within the panel fixes its position: 4096 into a span of 16384, with
  // widthK 200, puts its start 50 pixels left of the projected point and the next panel's start
  // 150 right.
  place(k, U.x - fromStart * widthK / span, L.x - fromStart * widthK / span);
  const float left = static_cast<float>(rect[0]), right = static_cast<float>(rect[2]);
  int first = k;
  for (;;) {
    const SkyPanel& p = panels_[static_cast<size_t>(first)];
    if (p.upper.x < left && p.lower.x < left) break;
    const int previous = first == 0 ? n - 1 : first - 1;
    if (previous == k) break;
    const float w = static_cast<float>(panels_[static_cast<size_t>(previous)].image->width()) * scale;
    place(previous, p.upper.x - w, p.lower.x - w);
    first = previous;
  }
  float xu = U.x + toEnd * widthK / span, xl = L.x + toEnd * widthK / span;
  int end = k;
  for (;;) {
    end = end + 1 == n ? 0 : end + 1;
    if (end == first) break;
    place(end, xu, xl);
    const float w = static_cast<float>(panels_[static_cast<size_t>(end)].image->width()) * scale;
    xu += w, xl += w;
    const SkyPanel& p = panels_[static_cast<size_t>(end)];
    if (p.upper.x > right && p.lower.x > right) break;
  }
  first_ = first;
  end_ = end;
}

// Fills the corners clockwise from the top left and returns the next panel's index, so a caller
// can walk the range. Both panels must be projected already. Pass 1 takes the mirrored points,
// with the mirrored lower edge as the top side.
int SkyCylinder::BuildPanelQuad(VortelVertex out[4], int index, int pass, float z) const {
  const int n = static_cast<int>(panels_.size());
  const int next = index + 1 == n ? 0 : index + 1;
  const SkyPanel& a = panels_[static_cast<size_t>(index)];
  const SkyPanel& b = panels_[static_cast<size_t>(next)];
  const ScreenPointF* c[4] = {&a.upper, &b.upper, &b.lower, &a.lower};
  if (pass == 1) c[0] = &a.mirrorLower, c[1] = &b.mirrorLower, c[2] = &b.mirrorUpper, c[3] = &a.mirrorUpper;
  const float o = pass == 1 && waterRowFlag ? waterSkyOffset : skyOffset;
  static constexpr float kU[4] = {0.0f, 1.0f, 1.0f, 0.0f}, kV[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  for (int k = 0; k < 4; ++k) {
    // Adjacent panels overlap by a pixel; the skyline reaches a row further down.
    float y = c[k]->y + o;
    if (k < 2) y -= 1.0f;
    else if (FillsBelow()) y += 1.0f;
    out[k] = {c[k]->x + (k == 1 || k == 2 ? 1.0f : 0.0f), y, z, 1.0f, 0xFFFFFFFFu, 0, kU[k], kV[k]};
  }
  return next;
}

void SkyCylinder::DrawPanelsSoftware(const Surface16& s, Surface16* waterMask, const int32_t rect[4]) const {
  if (panels_.empty()) return;
  const CourseSceneData& course = CurrentCourseScene();
  const HoleSceneHeader& header = CurrentHoleScene().header;
  static thread_local std::array<uint16_t, 256> palette;
  palette = CoursePalette565();
  const int n = static_cast<int>(panels_.size());
  bool firstDrawn = true;
  for (int i = first_; i != end_; i = i + 1 == n ? 0 : i + 1) {
    const int next = i + 1 == n ? 0 : i + 1;
    const SkyPanel& a = panels_[static_cast<size_t>(i)];
    const SkyPanel& b = panels_[static_cast<size_t>(next)];
    if (!a.projected || !b.projected) continue;
    const TriVertex p[4] = {{Clamp16(a.upper.x), Clamp16(a.upper.y + skyOffset)},
                            {Clamp16(b.upper.x), Clamp16(b.upper.y + skyOffset)},
                            {Clamp16(b.lower.x), Clamp16(b.lower.y + skyOffset)},
                            {Clamp16(a.lower.x), Clamp16(a.lower.y + skyOffset)}};
    int outcode[4], all = 0xF;
    // A bit left in `all` skips the panel's own triangles, but the ground below it and the cap
    // above it are still handled, as they may reach into the rectangle.
    for (int k = 0; k < 4; ++k) all &= outcode[k] = Outcode(p[k].x, p[k].y, rect);
    if (FillsBelow()) {
      // The ground below the panel, in its surface's texture and shade; water marked in the mask.
      const HorizonPanel& piece = course.horizon[static_cast<size_t>(a.imageIndex)];
      // A piece with surface 0 takes both surface and shade from the hole's defaults.
      const uint8_t surface = piece.surface ? piece.surface : static_cast<uint8_t>(header.defaultSurface);
      const int shade = piece.surface ? piece.shade : header.defaultShade;
      const int32_t left = std::max<int32_t>(std::min(p[3].x, p[2].x), rect[0]);
      const int32_t right = std::min<int32_t>(std::max(p[3].x, p[2].x), rect[2]);
      // The fill starts at the higher of the two lower corners, so under a slanting edge it
      // reaches into the panel's area; the image is drawn afterwards and goes over it.
      const int32_t top = std::max<int32_t>(std::min(p[3].y, p[2].y), rect[1]);
      // The upper four bits choose the texture: surface 0x35 uses texture 3.
      const TerrainTexture& t = course.textures[static_cast<size_t>(surface >> 4)];
      const std::array<uint16_t, 256>& light = course.LightTable(shade);
      // These writes are bounded by the rectangle and not by the surface's clip fields, so the
      // rectangle has to lie within the page and the mask. The 64 by 64 texture repeats by screen
      // position, which lets it run on across neighbouring panels.
      for (int32_t y = top; y < rect[3] && right > left; ++y) {
        uint16_t* row = s.pixels + static_cast<size_t>(y) * s.pitch;
        const uint8_t* texels = t.image.present() ? t.image.pixels() + (y & 63) * 64 : nullptr;
        for (int32_t x = left; x < right; ++x) row[x] = texels ? light[texels[x & 63]] : light[0];
        if (waterMask && IsWaterSurface(surface))
          std::fill(waterMask->pixels + static_cast<size_t>(y) * waterMask->pitch + left,
                    waterMask->pixels + static_cast<size_t>(y) * waterMask->pitch + right, static_cast<uint16_t>(0xFFFF));
      }
    }
    const CourseImage& image = *a.image;
    const int32_t w = image.width(), h = image.height();
    const Texture8 t{image.pixels(), w, h};
    const int32_t u[4] = {0, (w - 1) << 16, (w - 1) << 16, 0}, v[4] = {0, 0, (h - 1) << 16, (h - 1) << 16};
    Surface16 clipped = s;
    clipped.clipLeft = std::max(s.clipLeft, rect[0]), clipped.clipTop = std::max(s.clipTop, rect[1]);
    clipped.clipRight = std::min(s.clipRight, rect[2]), clipped.clipBottom = std::min(s.clipBottom, rect[3]);
    if (all == 0) {
      const TriVertex t1[3] = {p[0], p[1], p[2]}, t2[3] = {p[0], p[2], p[3]};
      const int32_t u1[3] = {u[0], u[1], u[2]}, v1[3] = {v[0], v[1], v[2]};
      const int32_t u2[3] = {u[0], u[2], u[3]}, v2[3] = {v[0], v[2], v[3]};
      const int mode = FillsBelow() ? 2 : 0;
      MapTriangle16(clipped, t1, t, u1, v1, palette.data(), mode);
      MapTriangle16(clipped, t2, t, u2, v2, palette.data(), mode);
    }
    DrawCapSoftware(clipped, a, p, outcode, rect, firstDrawn);
    firstDrawn = false;
  }
}

// The zenith above the top band: each panel's image mirrored upward, stretched to the rectangle's top.
void TSkyTopCylinder::DrawCapSoftware(const Surface16& s, const SkyPanel& panel, const TriVertex* p, const int* outcode,
                                      const int32_t* rect, bool firstDrawn) const {
  // There is nothing to fill if the panel's top edge is above the rectangle, its left edge beyond
  // the right side or its right edge beyond the left side.
  if ((outcode[0] & outcode[1] & 8) || (outcode[0] & outcode[3] & 1) || (outcode[1] & outcode[2] & 2)) return;
  TriVertex q[4];
  q[3] = p[0];
  // Widens the first cap to the rectangle's left side when the panel's corner lies inside it.
  if (firstDrawn) q[3].x = static_cast<int16_t>(std::min<int32_t>(p[0].x, rect[0]));
  q[2] = p[1];
  // The cap is as high as the panel, or higher if needed to reach the rectangle's top: corners at
  // rows 100 and 160 give 100 - 60 = 40, which becomes 0 if the top is row 0.
  q[0] = {q[3].x, static_cast<int16_t>(std::min<int32_t>(p[0].y - (p[3].y - p[0].y), rect[1]))};
  q[1] = {q[2].x, static_cast<int16_t>(std::min<int32_t>(p[1].y - (p[2].y - p[1].y), rect[1]))};
  const CourseImage& image = *panel.image;
  const int32_t w = image.width(), h = image.height();
  const Texture8 t{image.pixels(), w, h};
  // v runs backwards, so the image's first row lies at the bottom of the cap and meets the same
  // row at the top of the panel.
  const int32_t u[4] = {0, (w - 1) << 16, (w - 1) << 16, 0}, v[4] = {(h - 1) << 16, (h - 1) << 16, 0, 0};
  const std::array<uint16_t, 256> palette = CoursePalette565();
  const TriVertex t1[3] = {q[0], q[1], q[2]}, t2[3] = {q[0], q[2], q[3]};
  const int32_t u1[3] = {u[0], u[1], u[2]}, v1[3] = {v[0], v[1], v[2]};
  const int32_t u2[3] = {u[0], u[2], u[3]}, v2[3] = {v[0], v[2], v[3]};
  MapTriangle16(s, t1, t, u1, v1, palette.data(), 0);
  MapTriangle16(s, t2, t, u2, v2, palette.data(), 0);
}

// Returns 2 only when memory runs out; a course without a sky dome gives 0, as do bands without
// images.
int BuildSkyDome() {
  FreeSkyDome();
  const CourseSceneData& course = CurrentCourseScene();
  if (!course.skyDome) return 0;
  // A screen 640 wide gives 4480, one 1024 wide 384 * 7 / 2 + 4480 = 5824.
  const int32_t w = (Facts().screenWidth - 640) * 7 / 2 + 4480;
  // A band whose images are missing keeps its ring without panels: it draws nothing (the bottom still places the
  // rows).
  try {
    gHorizonBand = std::make_unique<THorizonCylinder>();
    gHorizonBand->Init(0);
    gTop = std::make_unique<TSkyTopCylinder>();
    gTop->Init(w);
    gBottom = std::make_unique<TSkyBottomCylinder>();
    gBottom->Init(w);
  } catch (const std::bad_alloc&) {
    return 2;
  }
  return 0;
}

void FreeSkyDome() {
  gTop.reset();
  gBottom.reset();
  gHorizonBand.reset();
}

namespace {
bool HasPanels(const std::unique_ptr<SkyCylinder>& c) { return c && !c->panels().empty(); }
}  // namespace

bool SkyDomeBuilt() { return HasPanels(gTop) || HasPanels(gBottom) || HasPanels(gHorizonBand); }

// Also null for a bottom band that has no panels, although its ring is still in use for the rows.
const SkyCylinder* SkyDomeBand(SkyBand band) {
  const std::unique_ptr<SkyCylinder>& c = band == SkyBand::Top ? gTop : band == SkyBand::Bottom ? gBottom : gHorizonBand;
  return HasPanels(c) ? c.get() : nullptr;
}

namespace {

// The band placed for this frame at the sky's own projection scale: its rows and mirror, then its visible panels.
// Setting a scale resets the adaptive detail; the sky's passing scale must not, nor change the view's kind (which
// decides its detail distances and whether its frames measure the water line).
template <typename Then>
void AtSkyScale(SkyCylinder* c, TGolfView& view, const int32_t rect[4], int32_t horizonRow, int waterRowFlag,
                int32_t waterRow, bool reflection, float waterLevel, Then then) {
  const float saved = view.projectionScale;
  const AdaptiveDetail adaptive = gAdaptive;
  const int kind = view.projectionKind;
  const int32_t width = rect[2] - rect[0];
  const int32_t screenWidth = Facts().screenWidth > 0 ? Facts().screenWidth : width;
  view.SetProjectionScale(SkyProjectionScale(saved, width, screenWidth, Facts().sizeSetting), kind);
  c->reflected = reflection;
  c->waterLevel = waterLevel;
  c->horizonRow = horizonRow - rect[1];
  c->waterRow = waterRow - rect[1];
  c->waterRowFlag = waterRowFlag;
  // The fields above have to be set first: the bottom band's update reads both rows, and
  // projecting the panels reads reflected and waterLevel.
  c->UpdateVisiblePanels(view, rect);
  // Runs while the sky's scale is still in force. gAdaptive is put back last, because restoring
  // the scale resets it again.
  then();
  view.SetProjectionScale(saved, kind);
  gAdaptive = adaptive;
}

// The module's frames mirror the sky while they measure the water line; the software path never does.
bool Reflecting(const Surface16* page, float* level) {
  *level = 0.0f;
  if (page || !HardwareFrameMeasuresWaterLine()) return false;
  *level = HoleWaterLevel();
  return true;
}

void Layers(TGolfView& view, const Surface16* page, Surface16* waterMask, const int32_t rect[4], int32_t horizonRow,
            int waterRowFlag, int32_t waterRow, bool direct, bool reflection) {
  if (!gBottom) return;
  auto one = [&](SkyCylinder* c) {
    DrawSkyCylinder(c, view, page, rect, horizonRow, waterRowFlag, waterRow, direct, reflection);
  };
  one(gBottom.get());
  if (gTop) {
    gTop->skyOffset = gBottom->skyOffset, gTop->waterSkyOffset = gBottom->waterSkyOffset;
    one(gTop.get());
  }
  if (gHorizonBand) {
    // DrawSkyCylinder takes the mask from the band, so it is set anew for each draw, null
    // included.
    gHorizonBand->waterMask = waterMask;
    gHorizonBand->skyOffset = gBottom->skyOffset, gHorizonBand->waterSkyOffset = gBottom->waterSkyOffset;
    const bool module = !page && vortellive.setstate;
    if (module) vortellive.setstate(10, HorizonTexturesPalettised() ? 1 : 2);
    one(gHorizonBand.get());
    if (module) vortellive.setstate(10, 0);
  }
  if (!page && SkyTexturesPalettised() && vortellive.tupdate)
    vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
}

}  // namespace

void DrawSkyCylinder(SkyCylinder* cylinder, TGolfView& view, const Surface16* page, const int32_t rect[4],
                     int32_t horizonRow, int waterRowFlag, int32_t waterRow, bool direct, bool reflection) {
  float level = 0.0f;
  const bool reflect = Reflecting(page, &level);
  AtSkyScale(cylinder, view, rect, horizonRow, waterRowFlag, waterRow, reflect, level, [&] {
    if (page) cylinder->DrawPanelsSoftware(*page, cylinder->waterMask, rect);
    else cylinder->DrawPanelsHardware(rect, direct, reflection);
  });
}

void DrawSkyLayers(TGolfView& view, const Surface16* page, Surface16* waterMask, const int32_t rect[4],
                   int32_t horizonRow, int waterRowFlag, int32_t waterRow, bool direct, bool reflection) {
  Layers(view, page, waterMask, rect, horizonRow, waterRowFlag, waterRow, direct, reflection);
}

// Places the bands without drawing, leaving the offsets and projected panels in them. Here a
// non-null waterRow turns the mirrored points on, whereas drawing decides that through Reflecting.
void PlaceSkyDome(TGolfView& view, int32_t horizonRow, const int32_t* waterRow, float waterLevel) {
  const int32_t rect[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
  if (!gBottom) return;
  auto one = [&](SkyCylinder* c) {
    AtSkyScale(c, view, rect, horizonRow, waterRow ? 1 : 0, waterRow ? *waterRow : 0, waterRow != nullptr, waterLevel,
               [] {});
  };
  one(gBottom.get());
  for (SkyCylinder* c : {gTop.get(), gHorizonBand.get()}) {
    if (!c) continue;
    c->skyOffset = gBottom->skyOffset, c->waterSkyOffset = gBottom->waterSkyOffset;
    one(c);
  }
}

void DrawSkyDome(TGolfView& view, const Surface16* page, Surface16* waterMask, const int32_t rect[4], int32_t horizonRow,
                 int waterRowFlag, int32_t waterRow) {
  // With fog every direct panel of the three bands goes before any mirrored one.
  if (!page && HardwareFogOn()) {
    DrawSkyLayers(view, page, waterMask, rect, horizonRow, waterRowFlag, waterRow, true, false);
    DrawSkyLayers(view, page, waterMask, rect, horizonRow, waterRowFlag, waterRow, false, true);
  } else {
    DrawSkyLayers(view, page, waterMask, rect, horizonRow, waterRowFlag, waterRow, true, true);
  }
}

// Draws in software over the whole view, without a water row. The horizon band writes into the
// mask's pixels even though the mask is passed as const.
void DrawSkyDome(TGolfView& view, const Surface16& s, const Surface16* waterMask, int32_t horizonRow) {
  const int32_t rect[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
  DrawSkyDome(view, &s, const_cast<Surface16*>(waterMask), rect, horizonRow, 0, 0);
}
