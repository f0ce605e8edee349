// The software scene's sky (the horizon strip or the sky dome, placed at the skyline the walk measured), its depth
// buffer set-up, and the executor that runs the lists.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "platformlib/shapes/shapes.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/skydome.h"
#include "scene/softwalk.h"

namespace {

// Rows [top, bottom) of columns [left, right) in one colour, cut to the surface's clip.
void FillRows(const Surface16& s, int32_t left, int32_t top, int32_t right, int32_t bottom, uint16_t colour) {
  // Left and top are inclusive, right and bottom exclusive. A range that is empty or lies outside
  // the clip draws nothing, so callers may pass bounds they have not checked.
  const int32_t x0 = std::max(left, s.clipLeft), x1 = std::min(right, s.clipRight);
  if (x0 >= x1) return;
  for (int32_t y = std::max(top, s.clipTop); y < std::min(bottom, s.clipBottom); ++y)
    std::fill(s.pixels + static_cast<size_t>(y) * s.pitch + x0, s.pixels + static_cast<size_t>(y) * s.pitch + x1, colour);
}

// An 8-bit course image drawn stretched to `width` x `height` with its top-left at (x, y). Texel 255 is clear, so
// the sky dome shows through; drawn opaque (`key` given) it takes the sky's fill colour, as nothing lies behind.
void DrawPieceScaled(const Surface16& s, const CourseImage& image, const std::array<uint32_t, 256>& palette,
                     int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* key) {
  const int32_t iw = image.width(), ih = image.height();
  if (iw <= 0 || ih <= 0 || width <= 0 || height <= 0) return;
  uint16_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = palette[static_cast<size_t>(i)];
    // Packs 0x00RRGGBB into 5-6-5 by dropping the low bits of each channel: 0xFF8040 gives red 31,
    // green 32, blue 8, which is 0xFC08.
    colours[i] = static_cast<uint16_t>((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
  }
  if (key) colours[255] = *key;
  const uint8_t* pixels = image.pixels();
  for (int32_t py = std::max(y, s.clipTop); py < std::min(y + height, s.clipBottom); ++py) {
    // The source row is counted from the unclipped y, so cutting the top off does not shift the
    // picture. With 64 rows stretched to 96, output row 95 reads 95 * 64 / 96 = row 63, the last
    // one.
    const uint8_t* row = pixels + static_cast<size_t>((py - y) * ih / height) * iw;
    uint16_t* out = s.pixels + static_cast<size_t>(py) * s.pitch;
    for (int32_t px = std::max(x, s.clipLeft); px < std::min(x + width, s.clipRight); ++px) {
      const uint8_t t = row[(px - x) * iw / width];
      if (t != 255 || key) out[px] = colours[t];
    }
  }
}

}  // namespace

// The ground below one horizon piece: the piece's surface texture in its shade, water marked in the mask.
void DrawSoftwareHorizonPanel(const Surface16& s, const Surface16* waterMask, const HorizonPanel& panel,
                              const int32_t rect[4], uint16_t waterMarker) {
  const CourseSceneData& course = CurrentCourseScene();
  const HoleSceneHeader& header = CurrentHoleScene().header;
  // Surface 0 stands for the hole's default surface, and the shade then comes from the header as
  // well. The high four bits of the surface number pick the texture.
  const uint8_t surface = panel.surface ? panel.surface : static_cast<uint8_t>(header.defaultSurface);
  const int shade = panel.surface ? panel.shade : header.defaultShade;
  const struct TerrainTexture& t = course.textures[static_cast<size_t>((surface >> 4) & 15)];
  if (t.image.present()) {
    const Texture8 texture{t.image.pixels(), t.image.width(), t.image.height()};
    DitherRect16(s, rect, texture, course.LightTable(shade).data());
  } else {
    // A course without the surface's texture still shows ground below its skyline.
    FillRows(s, rect[0], rect[1], rect[2] + 1, rect[3] + 1, 0x3A84);
  }
  // The rectangle's right and bottom are inclusive, as DitherRect16 takes them, while FillRows
  // stops before its limits; hence the + 1.
  if (waterMask && IsWaterSurface(surface)) FillRows(*waterMask, rect[0], rect[1], rect[2] + 1, rect[3] + 1, waterMarker);
}

// Lays the pieces from left to right, starting with the piece and x that PlaceHorizonStrip chose,
// and repeats them until the view's right edge is reached. Images hang between T and T +
// stripHeight; the ground under each piece starts at L and runs to the bottom of the view.
void DrawSoftwareHorizon(TGolfView& view, const Surface16& s, const Surface16* waterMask, bool placed,
                         int32_t horizonRow) {
  const CourseSceneData& course = CurrentCourseScene();
  const int32_t screenWidth = std::max(1, Facts().screenWidth);
  const int32_t vl = view.viewLeft, vt = view.viewTop, vr = view.viewLeft + view.viewWidth, vb = view.viewTop + view.viewHeight;
  const int count = std::clamp(course.horizonCount, 0, kHorizonPanels);
  RandomUpPin pin(50);
  const HorizonStripPlacement place = PlaceHorizonStrip(view, placed, horizonRow);
  const float f = place.f;
  const int32_t stripHeight = place.stripHeight, L = place.L, T = place.T;
  // Without a dome behind the strip, the sky's colour above it and the pieces opaque over it.
  const uint16_t fill = gHorizon.backgroundSet ? gHorizon.background565 : 0x6D5F;
  // A null pointer means a dome lies behind: clear texels are skipped and no sky colour is filled,
  // because either would cover the dome.
  const uint16_t* opaque = course.skyDome ? nullptr : &fill;
  if (opaque) FillRows(s, vl, vt, vr, std::min(T, vb), fill);
  if (count == 0 || gHorizon.total <= 0) {
    // No strip: the default ground below the skyline.
    const int32_t rect[4] = {vl, std::max(L, vt), vr - 1, vb - 1};
    HorizonPanel ground;
    DrawSoftwareHorizonPanel(s, waterMask, ground, rect, 0xFFFF);
    return;
  }
  int panel = place.firstPanel;
  float x = place.startX;
  // The two markers differ only in bit 15, the bit SoftDepthValue sets for the live view. Both are
  // one above the matching far value in ClearDepthBuffer, so water can be told from plain
  // distance.
  const uint16_t marker = view.viewWidth == screenWidth ? 0xFFFF : 0x7FFF;
  // The modulo starts the pieces over after the last one. The guard ends the loop after 64 pieces,
  // however little each advances x.
  for (int guard = 0; x < static_cast<float>(vr) && guard < 64; ++guard, panel = (panel + 1) % count) {
    const HorizonPanel& p = course.horizon[static_cast<size_t>(panel)];
    // At least one pixel, so that a tiny scale still moves x along. An image 200 wide at f = 0.75
    // takes 150 columns.
    const int32_t w = std::max(1, static_cast<int32_t>(std::lround(p.image.width() * f)));
    const int32_t h = static_cast<int32_t>(std::lround(p.image.height() * f));
    const int32_t px = static_cast<int32_t>(x);
    // Aligns the bottoms of the pieces: in a strip 40 high, a piece 30 high starts 10 rows below
    // T.
    const int32_t top = T + stripHeight - h;
    // A piece lower than the strip stands on the skyline; without a dome the sky's colour fills above it too.
    if (opaque) FillRows(s, px, T, px + w, top, fill);
    DrawPieceScaled(s, p.image, course.palette, px, top, w, h, opaque);
    int32_t total = w;
    // The second image continues directly after the first. It is left out when its place would
    // begin at or past the view's right edge.
    if (p.second.present() && x + static_cast<float>(w) < static_cast<float>(vr)) {
      const int32_t w2 = std::max(1, static_cast<int32_t>(std::lround(p.second.width() * f)));
      const int32_t h2 = static_cast<int32_t>(std::lround(p.second.height() * f));
      if (opaque) FillRows(s, px + w, T, px + w + w2, T + stripHeight - h2, fill);
      DrawPieceScaled(s, p.second, course.palette, px + w, T + stripHeight - h2, w2, h2, opaque);
      total += w2;
    }
    // The extra width has no image of its own, only ground, and it pushes the next piece further
    // right.
    const int32_t extra = static_cast<int32_t>(std::lround(p.extraWidth * f));
    total += extra;
    const int32_t rect[4] = {std::max(px, vl), std::max(L, vt), std::min(px + total, vr) - 1, vb - 1};
    // A piece wholly left of the view gives an empty rectangle: px = -30 and total = 20 with vl =
    // 0 leave columns 0 to -11.
    if (rect[2] >= rect[0]) DrawSoftwareHorizonPanel(s, waterMask, p, rect, marker);
    // Adds the rounded widths that were drawn, not the exact scaled ones, so no gap opens before
    // the next piece.
    x += static_cast<float>(total);
  }
}

// Prepares the shared command context for a frame. The target is a copy of the colour window, so
// narrowing its clip to the rectangle leaves the page itself alone. Clearing the graphic table
// invalidates every index handed out before, so this has to precede the recording of any command
// that refers to a graphic.
void BeginSoftwareScene(TGolfView& view, const ScenePage& first, const ScenePage* second, const int32_t rect[4],
                        int sceneKind, int depthMode) {
  SoftCommandContext& ctx = SoftCommands();
  ctx.target = first.colour;
  ctx.target.clipLeft = std::max(first.colour.clipLeft, rect[0]);
  ctx.target.clipTop = std::max(first.colour.clipTop, rect[1]);
  ctx.target.clipRight = std::min(first.colour.clipRight, rect[2]);
  ctx.target.clipBottom = std::min(first.colour.clipBottom, rect[3]);
  ctx.pinMode = static_cast<uint8_t>(sceneKind);
  ctx.graphics.clear();
  // This sky kind gets its strip before the walk, placed from the view alone, as no terrain tops
  // are known yet.
  if (CurrentCourseScene().skyKind == 0) {
    const Surface16* mask = depthMode == 2 && second ? &second->depth : nullptr;
    DrawSoftwareHorizon(view, ctx.target, mask, false, 0);
  }
}

// Fills the rectangle with the far value, which carries bit 15 when the pass flag is 0. Water
// marks already written inside the rectangle are lost.
void ClearDepthBuffer(TGolfView& /*view*/, const ScenePage& second, const int32_t rect[4], int passFlag,
                      int /*depthMode*/) {
  const Surface16& d = second.depth;
  const uint16_t far = passFlag == 0 ? 0xFFFE : 0x7FFE;
  for (int32_t y = std::max(rect[1], d.clipTop); y < std::min(rect[3], d.clipBottom); ++y)
    std::fill(d.pixels + static_cast<size_t>(y) * d.pitch + std::max(rect[0], d.clipLeft),
              d.pixels + static_cast<size_t>(y) * d.pitch + std::min(rect[2], d.clipRight), far);
}

// Gathers the skyline for DrawSoftwareSky. Tops of 100, 110 and 120 put the horizon at their
// average, 110, for sky kind 2, and at the highest point on the screen, 100, for the others.
void RecordTop(SoftWalkState& w, int32_t top) {
  if (w.course->skyKind == 2) {
    w.topSum += top;
    ++w.topCount;
  } else {
    w.minimumTop = std::min(w.minimumTop, top);
  }
}

// Draws the sky once for each walk state, at the first flush or at the end. It has to come before
// the main list runs, since it would paint over the terrain; tops recorded after that no longer
// move it.
void DrawSoftwareSky(SoftWalkState& w) {
  if (w.skyDrawn) return;
  w.skyDrawn = true;
  // With no top recorded, the row of the previous placement stays in use. A minimumTop of 5000 is
  // the untouched starting value.
  int32_t horizon = gSoftBuffers.horizon;
  if (w.course->skyKind == 2) {
    if (w.topCount > 0) horizon = w.topSum / w.topCount;
  } else if (w.minimumTop != 5000) {
    horizon = w.minimumTop;
  }
  gSoftBuffers.horizon = horizon;
  MutableSoftSceneStats().horizon = horizon;
  const Surface16& s = SoftCommands().target;
  const Surface16* mask = w.depthMode == 2 && w.second ? &w.second->depth : nullptr;
  if (w.course->skyDome && SkyDomeBuilt()) DrawSkyDome(*w.view, s, mask, horizon);
  else DrawSoftwareHorizon(*w.view, s, mask, true, horizon);
}

// Sprite batches hold offsets, so the context must point at the main sprite buffer before the list
// runs. The pointer is taken anew on each run, and mainAt marks the end of the records.
void RunMainCommandList(SoftWalkState& w) {
  SoftCommandContext& ctx = SoftCommands();
  ctx.spriteRows = gSoftBuffers.sprites.data();
  ctx.depthPass = false;
  RunSoftCommandList(gSoftBuffers.main.data(), gSoftBuffers.main.data() + w.mainAt);
}

// Runs the depth list with the shared context turned to the depth window, cut to the colour
// target's clip. Callers check that there is a second page.
void RunDepthCommandList(SoftWalkState& w) {
  SoftCommandContext& ctx = SoftCommands();
  const Surface16 colour = ctx.target;
  ctx.target = w.second->depth;
  ctx.target.clipLeft = std::max(ctx.target.clipLeft, colour.clipLeft);
  ctx.target.clipTop = std::max(ctx.target.clipTop, colour.clipTop);
  ctx.target.clipRight = std::min(ctx.target.clipRight, colour.clipRight);
  ctx.target.clipBottom = std::min(ctx.target.clipBottom, colour.clipBottom);
  ctx.spriteRows = gSoftBuffers.depthSprites.data();
  ctx.depthPass = true;
  RunSoftCommandList(gSoftBuffers.depth.data(), gSoftBuffers.depth.data() + w.depthAt);
  RestoreTintedPalette();
  ctx.depthPass = false;
  // Without this the next main list would draw its colours into the depth window.
  ctx.target = colour;
}

// Empties both lists in the middle of the walk so that recording can go on from offset 0. The sky
// goes first, then the picture, then the depth values.
void FlushSoftwareLists(SoftWalkState& w) {
  DrawSoftwareSky(w);
  RunMainCommandList(w);
  if (w.second) RunDepthCommandList(w);
  MutableSoftSceneStats().flushes++;
  w.mainAt = w.depthAt = 0;
  // The rows not yet released move to the start of their buffers.
  auto move = [](std::vector<uint8_t>& buffer, uint32_t (&groups)[3], uint32_t& at) {
    const uint32_t from = groups[0];
    if (from > 0) std::memmove(buffer.data(), buffer.data() + from, at - from);
    for (uint32_t& g : groups) g -= from;
    at -= from;
  };
  move(gSoftBuffers.sprites, w.spriteGroups, w.spriteAt);
  move(gSoftBuffers.depthSprites, w.depthSpriteGroups, w.depthSpriteAt);
}

// Puts in the actors still waiting, first those up to one step past the last line handled, then
// the rest. The three shifts match the three pending sprite-row groups, and they must come before
// the last run of the lists, which draws what they release.
void FinishSoftwareScene(SoftWalkState& w) {
  const uint32_t lines = static_cast<uint32_t>(gSoftBuffers.marks.size());
  DrawRowActors(w, std::min(lines, w.nextActorLine + static_cast<uint32_t>(w.step)));
  DrawRowActors(w, lines);
  for (int i = 0; i < 3; ++i) ShiftSpriteRows(w);
  DrawSoftwareSky(w);
  RunMainCommandList(w);
  if (w.second) RunDepthCommandList(w);
}
