/*
 * Keeps the horizon strip's running widths and background colour, turns a heading into a column of
 * the strip, and works out where the strip stands in a view. PrepareCourseRenderTables has to fill
 * gHorizon first: while its total is zero, the scroll position is 0 and the placement keeps its
 * default first piece and column. The skyline can pass through a running average whose one ring,
 * gBlend, is shared by every view that is placed.
 */
#include "scene/horizon.h"

#include <algorithm>
#include <cmath>

#include "course/scenedata.h"
#include "framework/core/services.h"
#include "scene/golfview.h"

HorizonTables gHorizon;

namespace {

struct Blend {
  int32_t length = 0;
  float ring[30] = {};
  float sum = 0.0f;
  int32_t next = 0;
  float held = 0.0f;
} gBlend;

}  // namespace

// A missing image ends the table but keeps the pieces before it, and the background colour is then
// left alone. Once set, the colour stays until backgroundSet is cleared.
void PrepareCourseRenderTables(const CourseSceneData& course) {
  HorizonTables& h = gHorizon;
  h.total = 0;
  h.pieces = 0;
  for (int32_t& o : h.offsets) o = 0;
  const int count = course.horizonCount < 0 ? 0 : (course.horizonCount > 12 ? 12 : course.horizonCount);
  bool allLocked = true;
  for (int i = 0; i < count; ++i) {
    const HorizonPanel& piece = course.horizon[static_cast<size_t>(i)];
    if (!piece.image.present()) {
      allLocked = false;
      break;
    }
    h.total += piece.image.width() + piece.extraWidth;
    // The right edge of piece i, so widths 100 and 50 give 100 and 150.
    h.offsets[i] = h.total;
    h.pieces = i + 1;
  }
  if (!allLocked || h.backgroundSet || h.pieces == 0) return;
  // The sky's background colour is the strip's first pixel.
  const CourseImage& first = course.horizon[0].image;
  uint8_t index = first.pixels()[0];
  // A strip whose first pixel is the colour key (transparent sky) takes the sky image's first pixel instead.
  if (index == 255 && !course.skyTop.empty() && course.skyTop[0].image.present())
    index = course.skyTop[0].image.pixels()[0];
  const uint32_t argb = index == 255 ? 0xFF7AAAE8u : course.palette[index];
  const uint32_t r = (argb >> 19) & 31, g = (argb >> 10) & 63, b = (argb >> 3) & 31;
  h.background565 = static_cast<uint16_t>((r << 11) | (g << 5) | b);
  // Each channel's top bits are repeated below it so that full intensity reaches 255: 0xFF7AAAE8
  // becomes 15, 42, 29 and then 0xFF7BAAEF.
  h.background32 = 0xFF000000u | ((r * 8 + r / 4) << 16) | ((g * 4 + g / 16) << 8) | (b * 8 + b / 4);
  h.backgroundSet = true;
}

int32_t HorizonOffsetForHeading(int32_t heading, int32_t startPiece, int32_t screenWidth) {
  const int32_t total = gHorizon.total;
  if (total <= 0) return 0;
  // The product needs 64 bits. A screen wider than 640 starts half the excess earlier, keeping the
  // centre: total 2560, heading 16384 and width 1024 give 640 - 192 = 448.
  int32_t p = static_cast<int32_t>(static_cast<int64_t>(total) * heading / 65536) - (screenWidth - 640) / 2;
  if (p < 0) p += total;
  if (startPiece < 0 || startPiece > 11) startPiece = 0;
  p += startPiece == 0 ? 0 : gHorizon.offsets[startPiece - 1];
  while (p >= total) p -= total;
  while (p < 0) p += total;
  return p;
}

void SetViewBlendLength(int32_t n) {
  // The ring holds 30 samples, so a longer length would write past it.
  n = n < 0 ? 0 : (n > 30 ? 30 : n);
  gBlend.length = n;
  gBlend.sum = 0.0f;
  gBlend.next = 0;
  gBlend.held = 0.0f;
  for (int i = 0; i < n; ++i) gBlend.ring[i] = 0.0f;
}

void BeginViewBlend() { SetViewBlendLength(30); }
void CancelViewBlend() { SetViewBlendLength(0); }

void AddViewBlendSample(float v) {
  // With no length there is no ring to add to.
  if (gBlend.length <= 0) return;
  // Once the ring is full, `next` points at the oldest sample, which must leave the sum before it
  // is overwritten: length 3 with 1, 2, 3, 4 gives 6 - 1 + 4 = 9.
  if (gBlend.held == static_cast<float>(gBlend.length)) gBlend.sum -= gBlend.ring[gBlend.next];
  else gBlend.held += 1.0f;
  gBlend.sum += v;
  gBlend.ring[gBlend.next] = v;
  if (++gBlend.next >= gBlend.length) gBlend.next = 0;
}

float ViewBlendAverage() { return gBlend.held > 0.0f ? gBlend.sum / gBlend.held : 0.0f; }
bool IsViewBlendOn() { return gBlend.length != 0; }
void ViewBlendNoOp() {}

namespace {
const float kLayoutScale[5] = {1700.0f, 2125.0f, 2720.0f, 3400.0f, 4250.0f};
}  // namespace

HorizonStripPlacement PlaceHorizonStrip(const TGolfView& view, bool placed, int32_t row) {
  const CourseSceneData& course = CurrentCourseScene();
  const HoleSceneHeader& header = CurrentHoleScene().header;
  const int32_t screenWidth = std::max(1, Facts().screenWidth), screenHeight = std::max(1, Facts().screenHeight);
  HorizonStripPlacement p;
  const int count = std::clamp(course.horizonCount, 0, kHorizonPanels);
  const float scale = course.horizonScale > 0.0f ? course.horizonScale : 1.0f;
  p.full = view.viewLeft == 0 && view.viewLeft + view.viewWidth == screenWidth;
  p.f = (p.full ? 1.0f : static_cast<float>(view.viewHeight) / static_cast<float>(screenHeight)) * scale;
  p.stripHeight = static_cast<int32_t>(std::lround(static_cast<float>(course.tallestHorizon) * p.f));
  const double H = static_cast<double>(header.horizonHeight) / 65536.0;
  if (placed) {
    // The horizon height is 16.16 fixed point and shrinks with the view's width: 20 in a
    // half-width view lifts the row by 10.
    p.L = row - static_cast<int32_t>(std::lround(view.viewWidth * H / screenWidth));
    if (IsViewBlendOn()) {
      AddViewBlendSample(static_cast<float>(p.L));
      p.L = static_cast<int32_t>(ViewBlendAverage());
    }
  } else {
    const int layout = std::clamp(Facts().sizeSetting, 0, 4);
    float h = view.eyeHeightOffset + view.focusPoint.z - view.heightTerm +
              static_cast<float>(view.viewWidth * kLayoutScale[layout] / screenWidth * H / view.projectionScale);
    // Here the height is averaged before projection, not the resulting row.
    if (IsViewBlendOn()) {
      AddViewBlendSample(h);
      h = ViewBlendAverage();
    }
    p.L = view.ToScreen(view.Perspective(ViewPoint{0.0f, h, 500.0f})).y;
  }
  p.T = p.L - p.stripHeight;
  if (count > 0 && gHorizon.total > 0) {
    const int32_t x0 = HorizonOffsetForHeading(view.heading, 0, screenWidth);
    while (p.firstPanel < count - 1 && gHorizon.offsets[p.firstPanel] <= x0) ++p.firstPanel;
    // With edges 100 and 150 and x0 = 120, piece 1 starts 20 strip pixels, times the scale, left
    // of the view.
    const int32_t leftEdge = p.firstPanel == 0 ? 0 : gHorizon.offsets[p.firstPanel - 1];
    p.startX = static_cast<float>(view.viewLeft) + static_cast<float>(leftEdge - x0) * p.f;
  }
  return p;
}
