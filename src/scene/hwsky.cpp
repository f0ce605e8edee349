// The sky through the module: placed on the skyline row the walk measured (or from the view alone), the horizon
// strip with the ground below its pieces, or the sky dome's bands and zenith, each mirrored in the water while the
// water line is measured.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "course/holedata.h"
#include "scene/horizon.h"
#include "scene/hwscene.h"
#include "scene/random.h"
#include "scene/skydome.h"
#include "scene/softwalk.h"

namespace hw3d {

namespace {

// Horizon pieces just in front of the far limit, the ground rectangle at it.
constexpr float kHorizonZ = 0.99999f, kFarZ = 1.0f;

}  // namespace

WaterLine gWaterLine;

bool gKeyedSkyOpen;

namespace {

// The skyline row the last frame measured, which a frame that sees no far edge keeps (-1: a quarter of the screen).
int32_t gLastHorizonRow = -1;

// The ground a horizon piece stands on: its own surface and shade, or the hole's where the piece names none.
struct SkyGround {
  uint8_t surface;
  int shade;
};
SkyGround GroundOfPanel(int32_t panel) {
  const CourseSceneData& course = CurrentCourseScene();
  const HoleSceneHeader& header = CurrentHoleScene().header;
  if (panel >= 0 && panel < kHorizonPanels && course.horizon[static_cast<size_t>(panel)].surface) {
    const HorizonPanel& piece = course.horizon[static_cast<size_t>(panel)];
    return {piece.surface, piece.shade & 0x0F};
  }
  return {static_cast<uint8_t>(header.defaultSurface), header.defaultShade & 0x0F};
}

}  // namespace

// The ground below the skyline: a water marker where that ground is water and the water pass keys it, else its
// surface's texture in cells of 64 (a full-width view) or 32 pixels, lit as its shade.
void DrawSkyRectRecord(uint32_t offset) {
  const auto r = Read<SkyRectRecord>(offset);
  const CourseSceneData& course = CurrentCourseScene();
  const SkyGround ground = GroundOfPanel(r.panel);
  const bool water = KeyedWater(ground.surface);
  const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
  const int32_t cell = r.sizeFlag ? 64 : 32;
  const auto cells = [&] {
    if (!gStats) return;
    ++gStats->groundRects;
    gStats->groundCells += ((r.right - r.left + cell - 1) / cell) * ((r.bottom - r.top + cell - 1) / cell);
  };
  if (water) {
    cells();
    if (gFogOn && vortellive.setstate) vortellive.setstate(21, 0);
    SetTexture(0);
    DrawTiledTextureRect(rect, r.z, kWaterMarkerColour, cell, cell, kWaterMarkerColour);
    if (gFogOn && vortellive.setstate) vortellive.setstate(21, 1);
    return;
  }
  const uint32_t light = course.shadeColours[static_cast<size_t>(ground.shade)] | 0xFF000000u;
  const int index = SurfaceTextureIndex(course, ground.surface, 8, false);
  const intptr_t texture = index >= 0 ? TerrainTexture(index) : 0;
  if (texture) {
    cells();
    SetTexture(texture);
    DrawTiledTextureRect(rect, r.z, light, cell, cell, 0);
  } else {
    DrawScreenQuad(static_cast<float>(r.left), static_cast<float>(r.top), r.z, static_cast<float>(r.right - r.left),
                   static_cast<float>(r.bottom - r.top), light);
  }
}

namespace {

// A horizon piece (`spare[0]` set: the piece's second part) laid over its rectangle, cut to the view: its texture
// through the cache under the stamp 50 + piece (62 + piece for a second part), uploaded again when let go; upside
// down with `flip`.
void DrawScreenSpriteRecord(const ScreenSpriteRecord& r, bool flip) {
  const int piece = static_cast<int>(r.piece);
  const bool second = r.spare[0] != 0;
  CourseTexture& image = HorizonTextureImage(piece, second);
  const ScreenTexture texture = CourseScreenTexture(image, (second ? 62u : 50u) + static_cast<uint32_t>(piece), 10);
  if (!texture.handle) return;
  if (image.format == 2 && CurrentCourseScene().skyDome && vortellive.tupdate) {
    // The piece's palette: its cut-out entry is the key the keyed sky draw set.
    std::array<uint32_t, 256> palette = CurrentCourseScene().palette;
    palette[255] = 0xFF25400Fu;
    vortellive.tupdate(0, nullptr, palette.data());
  }
  const int32_t rect[4] = {static_cast<int32_t>(r.x[0]), static_cast<int32_t>(r.y[0]), static_cast<int32_t>(r.x[1]),
                           static_cast<int32_t>(r.y[2])};
  const int32_t clip[4] = {gView ? gView->viewLeft : 0, gView ? gView->viewTop : 0,
                           gView ? gView->viewLeft + gView->viewWidth : Facts().screenWidth,
                           gView ? gView->viewTop + gView->viewHeight : Facts().screenHeight};
  DrawTexturedScreenQuad(rect, r.z, texture, clip, r.colour, flip);
}

// The horizon pieces' transparency: keyed over the dome when the course has one (by the colour key where the
// textures are palettised), else opaque over the fill colour.
void BeginKeyedSkyDraw() {
  if (!vortellive.setstate) return;
  if (!CurrentCourseScene().skyDome) {
    vortellive.setstate(10, 0);
  } else if (SceneTexturesPalettised()) {
    vortellive.setstate(10, 1);
    vortellive.setstate(12, static_cast<intptr_t>(0xFF25400Fu));
  } else {
    vortellive.setstate(10, 2);
  }
}
void EndKeyedSkyDraw() {
  if (!vortellive.setstate || !CurrentCourseScene().skyDome) return;
  vortellive.setstate(10, 0);
  vortellive.setstate(12, static_cast<intptr_t>(0xFF000000u));
}

// One horizon piece drawn at once: keyed transparency opened before the first piece of the lists, closed after each;
// with the water line the piece again upside down below itself in the water's reflection colour. The lowest row
// the mirrored piece reaches.
int32_t DrawSkyImagePiece(const ScreenSpriteRecord& r) {
  if (!gKeyedSkyOpen) BeginKeyedSkyDraw(), gKeyedSkyOpen = true;
  DrawScreenSpriteRecord(r, false);
  if (gStats) ++gStats->horizonPieces;
  int32_t bottom = static_cast<int32_t>(r.y[2]);
  if (gWaterLine.on) {
    ScreenSpriteRecord m = r;
    m.y[0] = m.y[1] = r.y[2], m.y[2] = m.y[3] = r.y[2] + (r.y[2] - r.y[0]);
    m.colour = CurrentCourseScene().waterReflection | 0xFF000000u;
    DrawScreenSpriteRecord(m, true);
    bottom = static_cast<int32_t>(m.y[2]);
    if (gStats) ++gStats->mirroredSkyQuads;
  }
  EndKeyedSkyDraw();
  RestoreCoursePalette();
  return bottom;
}

// The horizon strip drawn through the module: where it goes (placed on `row` less the hole's horizon height, or from
// the view's own eye height), its pieces across the view (scaled with a view shorter than the screen and just in
// front of the others' depth there), the ground below each piece from the piece's own surface (left to the water's
// reflection while the water line is measured), and without a dome the sky's colour above it.
struct HorizonDrawn {
  int32_t row;           // the skyline row L
  int32_t mirrorBottom;  // the lowest row the mirrored pieces reach (the row below the skyline without them)
};
HorizonDrawn DrawHardwareHorizon(const TGolfView& view, float z, bool placed, int32_t row, bool dome) {
  const CourseSceneData& course = CurrentCourseScene();
  const int32_t left = view.viewLeft, top = view.viewTop, right = left + view.viewWidth, bottom = top + view.viewHeight;
  RandomUpPin pin(50);
  const HorizonStripPlacement place = PlaceHorizonStrip(view, placed, row);
  HorizonDrawn out{place.L, place.L + 1};
  const float pieceZ = place.full ? z : z - 0.000018f;
  const int count = std::clamp(course.horizonCount, 0, kHorizonPanels);
  const auto scaled = [&](int32_t n) { return static_cast<int32_t>(std::lround(static_cast<float>(n) * place.f)); };
  const auto piece = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int panel, bool second) {
    const ScreenSpriteRecord r{{kRecordScreenSprite, SceneRecordBuffer::kNone},
                               {static_cast<float>(x0), static_cast<float>(x1), static_cast<float>(x1), static_cast<float>(x0)},
                               {static_cast<float>(y0), static_cast<float>(y0), static_cast<float>(y1), static_cast<float>(y1)},
                               pieceZ, 0.001f, 0xFFFFFFFFu, static_cast<uint32_t>(panel), 1.0f, 1.0f, {second ? 1u : 0u, 0}};
    out.mirrorBottom = std::max(out.mirrorBottom, DrawSkyImagePiece(r));
  };
  if (count > 0 && gHorizon.total > 0) {
    // The pieces, then the ground below them over the same panels.
    for (int groundPass = 0; groundPass < 2; ++groundPass) {
      if (groundPass == 1 && gWaterLine.on) break;
      float x = place.startX;
      int panel = place.firstPanel;
      for (int guard = 0; x < static_cast<float>(right) && guard < 64; ++guard, panel = (panel + 1) % count) {
        const HorizonPanel& p = course.horizon[static_cast<size_t>(panel)];
        const int32_t px = static_cast<int32_t>(x);
        const int32_t w = std::max(1, scaled(p.image.width()));
        const int32_t h = place.full ? scaled(p.image.height()) : place.stripHeight;
        const bool second = p.second.present() && px + w < right;
        const int32_t w2 = second ? std::max(1, scaled(p.second.width())) : 0;
        if (groundPass == 0) {
          if (p.image.present() && px + w > (place.full ? 0 : -1) && place.T + h > 0)
            piece(px, px + w, place.T, place.T + h, panel, false);
          if (second) piece(px + w, px + w + w2, place.T, place.T + h, panel, true);
        } else {
          const int32_t ground[4] = {px, place.T + (place.full ? h : scaled(p.image.height())), px + w + w2, bottom};
          EmitSkyRect(panel, ground, kFarZ, place.full);
        }
        x += static_cast<float>(w + w2 + scaled(p.extraWidth));
      }
    }
  } else if (!gWaterLine.on) {
    // No strip: the hole's own ground below the skyline.
    const int32_t ground[4] = {left, std::max(place.L, top), right, bottom};
    EmitSkyRect(-1, ground, kFarZ, place.full);
  }
  // Above the strip, without a dome behind it: the sky's colour.
  if (!dome && place.T > top) {
    const uint32_t sky = gHorizon.backgroundSet ? gHorizon.background32 : 0xFF68A8F8u;
    DrawScreenQuad(static_cast<float>(left), static_cast<float>(top), pieceZ, static_cast<float>(right - left),
                   static_cast<float>(std::min(place.T, bottom) - top), sky);
  }
  return out;
}

// The sky dome through the module: the view's rectangle, the water row the horizon row again unless the water lies
// lower on the screen. The skyline's images are sampled to the nearest texel (cut out, as the other keyed images).
void DrawSkyDomeHardware(TGolfView& view, int32_t horizonRow) {
  const int32_t rect[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
  const int32_t waterRow = gWaterLine.on ? std::max(horizonRow, gWaterLine.row) : horizonRow;
  DrawSkyDome(view, nullptr, nullptr, rect, horizonRow, 1, waterRow);
  FilterTextures(false);
}

// A dome image's texture through the cache under the panel's texture id: the skyline's cut out with weight 10, the
// sky's opaque with weight 5; the side by the image's larger size (64, 128 or 256).
ScreenTexture SkyPanelTexture(const SkyPanel& panel, bool horizon) {
  return CourseScreenTexture(SkyImageTexture(*panel.image, horizon), static_cast<uint32_t>(panel.textureId),
                             horizon ? 10 : 5);
}

ScreenPointZ PointOf(const VortelVertex& v) { return {v.x, v.y, v.z}; }

// One quad of the dome drawn with its panel's image: in the water's reflection colour (upside down, a ninth of the
// depth and without the depth buffer under fog) on the mirrored pass.
void DrawSkyQuad(const SkyCylinder& band, const VortelVertex q[4], const ScreenTexture& texture, int pass, bool flip) {
  const bool mirrored = pass == 1 && band.reflected;
  const uint32_t colour = mirrored ? CurrentCourseScene().waterReflection | 0xFF000000u : 0xFFFFFFFFu;
  ScreenPointZ p[4] = {PointOf(q[0]), PointOf(q[1]), PointOf(q[2]), PointOf(q[3])};
  const bool fogged = mirrored && gFogOn;
  if (fogged) {
    for (ScreenPointZ& c : p) c.z /= 9.0f;
    if (vortellive.setstate) vortellive.setstate(4, 0);
  }
  DrawTexturedQuadPoints(p, texture, colour, flip);
  if (fogged && vortellive.setstate) vortellive.setstate(4, 1);
  if (gStats) ++(mirrored ? gStats->mirroredSkyQuads : gStats->skyQuads);
}

// The sky's own images (top and bottom bands): filtered, their palette sent where sky textures are palettised.
void DrawSkyBandPanel(const SkyCylinder& band, const VortelVertex q[4], int index, int pass) {
  const SkyPanel& panel = band.panels()[static_cast<size_t>(index)];
  const ScreenTexture texture = SkyPanelTexture(panel, false);
  if (!texture.handle) return;
  if (SkyTexturesPalettised() && vortellive.tupdate) vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
  FilterTextures(true);
  SetTexture(texture.handle);
  DrawSkyQuad(band, q, texture, pass, pass == 1);
}

}  // namespace

// The ground below a horizon piece as a record of the main list, cut to the view, drawn behind whatever terrain the
// frame draws over it; on the water pass ground that is water becomes a water marker.
void EmitSkyRect(int32_t panel, const int32_t rect[4], float z, bool fullWidth) {
  if (!gView) return;
  const TGolfView& view = *gView;
  const int32_t left = std::max(rect[0], view.viewLeft), top = std::max(rect[1], view.viewTop);
  const int32_t right = std::min(rect[2], view.viewLeft + view.viewWidth);
  const int32_t bottom = std::min(rect[3], view.viewTop + view.viewHeight);
  if (top >= bottom || left >= right) return;
  const uint32_t at = Take(kSkyRectBytes, false);
  if (at == SceneRecordBuffer::kNone) return;
  const bool water = KeyedWater(GroundOfPanel(panel).surface);
  // Fog goes off around the marker's own draw, as for the terrain's markers.
  if (water) gMarkerDrawn = true;
  if (gStats) ++(water ? gStats->waterMarkers : gStats->skyQuads);
  const SkyRectRecord r{{kRecordSkyRect, SceneRecordBuffer::kNone}, left, top, right, bottom, panel, z,
                        fullWidth ? 1u : 0u};
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
}

namespace {

int SkyOutcode(const VortelVertex& c, const int32_t rect[4]) {
  return (c.x > static_cast<float>(rect[2]) ? 1 : 0) | (c.x < static_cast<float>(rect[0]) ? 2 : 0) |
         (c.y > static_cast<float>(rect[3]) ? 4 : 0) | (c.y < static_cast<float>(rect[1]) ? 8 : 0);
}

// The sky placed on `row` (`placed`; else the strip from the view alone): the dome or the horizon strip, and the
// ground below it as records at the far limit.
void PlaceSky(HardwareFrame& f, int32_t row, bool placed = true) {
  TGolfView& view = *f.view;
  const CourseSceneData& course = CurrentCourseScene();
  const int32_t left = view.viewLeft, top = view.viewTop, right = left + view.viewWidth, bottom = top + view.viewHeight;
  gWaterLine = WaterLine{};
  if (f.waterLine && f.waterSeen)
    gWaterLine = WaterLine{true, static_cast<int32_t>(std::max(f.waterRow, static_cast<float>(top))), HoleWaterLevel()};
  f.stats->waterRow = gWaterLine.on ? gWaterLine.row : -1;
  const bool dome = placed && course.skyDome && SkyDomeBuilt();
  int32_t mirrorBottom = row + 1;
  if (dome) {
    DrawSkyDomeHardware(view, row);
  } else {
    const HorizonDrawn strip = DrawHardwareHorizon(view, kHorizonZ, placed, row, course.skyDome && SkyDomeBuilt());
    mirrorBottom = strip.mirrorBottom;
    if (!placed) row = strip.row;
  }
  if (gWaterLine.on) {
    // No ground below the skyline: the water shows the reflection there. Below the mirrored strip the sky's
    // colour is seen through the water's.
    if (!dome && mirrorBottom < bottom) {
      const uint32_t sky = gHorizon.backgroundSet ? gHorizon.background32 : 0xFF68A8F8u;
      const uint32_t w = course.waterReflection;
      uint32_t tint = 0xFF000000u;
      for (int shift : {0, 8, 16}) tint |= (((w >> shift) & 0xFFu) * ((sky >> shift) & 0xFFu) / 255u) << shift;
      SetTexture(0);
      DrawRect(static_cast<float>(left), static_cast<float>(std::max(mirrorBottom, top)), static_cast<float>(right),
               static_cast<float>(bottom), kFarZ, 1.0f, tint, 0.0f, 0.0f);
      ++f.stats->mirroredSkyQuads;
    }
  } else if (dome && !SkyDomeBand(SkyBand::Horizon)) {
    // A dome without its skyline band leaves the ground below the row to the hole's own surface.
    const int32_t rect[4] = {left, std::max(row + 1, top), right, bottom};
    EmitSkyRect(-1, rect, kFarZ, right - left == Facts().screenWidth);
  }
  gBuffer.skyDrawn = true;
  f.stats->horizonRow = row;
}

}  // namespace

// The skyline row: mode 2 the mean of the rows measured, else the highest; a frame that measured none (or drew
// its sky already) keeps the row the last frame placed it on. Mode 0 places the strip from the view alone.
void DrawSkyAtHorizon(HardwareFrame& f) {
  int32_t row;
  if (gLastHorizonRow < 0) gLastHorizonRow = Facts().screenHeight / 4;
  if (f.horizonMode == 0) {
    PlaceSky(f, 0, false);
    return;
  }
  if (gBuffer.skyDrawn) row = gLastHorizonRow;
  else if (f.horizonMode == 2 && f.rowCount > 0) row = static_cast<int32_t>(std::lround(f.rowSum)) / f.rowCount;
  else if (f.horizonMode != 2 && f.lowestRow != 5000.0f) row = static_cast<int32_t>(std::lround(f.lowestRow));
  else row = gLastHorizonRow;
  gLastHorizonRow = row;
  PlaceSky(f, row);
}

// With horizon mode 0 the strip is placed from the view alone, before the walk; with the water line measured the
// sky waits for the water's row.
void ClearViewToSky(HardwareFrame& f) {
  if (f.horizonMode == 0 && !f.waterLine) DrawSkyAtHorizon(f);
}

void MeasureHorizon(HardwareFrame& f, int32_t column, int32_t row, float y) {
  if (f.horizonMode == 0) return;
  // Water above the ground's far edge stands higher on the screen. Only a water cell's: on a hole whose pond lies
  // on a terrace above the rest, dry far ground counted at the pond's level lifted the skyline off the land, and
  // the ground below the skyline stood as a wall between them.
  if (HoleWaterLevel() != 0.0f && !DepthOverride && IsWaterSurface(f.walk.Cell(column, row)[2])) {
    VortelVertex water;
    if (ProjectWaterVertex(f.walk, column, row, HoleWaterLevel() * 0.5f, &water) > 0.5f) y = std::min(y, water.y);
  }
  if (f.horizonMode == 2) {
    f.rowSum += y;
    ++f.rowCount;
  } else {
    f.lowestRow = std::min(f.lowestRow, y);
  }
}

}  // namespace hw3d

using namespace hw3d;

// Each drawn panel on the direct pass and, while the water line is measured, on the mirrored pass, just in front of
// the far limit (0.5 in a view narrower than the screen); the skyline in front of the sky, the reflection in front
// of the direct picture.
void SkyCylinder::DrawPanelsHardware(const int32_t rect[4], bool direct, bool reflection) {
  if (panels_.empty()) return;
  const bool fullWidth = rect[2] - rect[0] == Facts().screenWidth;
  const float baseZ = fullWidth ? 0.99998474f : 0.5f;
  const int n = static_cast<int>(panels_.size());
  for (int i = first_; i != end_; i = i + 1 == n ? 0 : i + 1) {
    const int next = i + 1 == n ? 0 : i + 1;
    if (!panels_[static_cast<size_t>(i)].projected || !panels_[static_cast<size_t>(next)].projected) continue;
    for (int pass = 0; pass < (reflected ? 2 : 1); ++pass) {
      float z = pass == 0 ? baseZ : baseZ - 0.000018f;
      if (FillsBelow()) {
        z -= 0.000018f;
        if (pass == 1) z -= 0.000018f + (waterRowFlag ? 0.000054f : 0.0f);
      }
      VortelVertex c[4];
      BuildPanelQuad(c, i, pass, z);
      if (pass == 0 && FillsBelow() && !(reflected && waterRowFlag && gFogOn)) {
        int32_t fill[4] = {static_cast<int32_t>(std::min(c[3].x, c[2].x)), static_cast<int32_t>(std::min(c[3].y, c[2].y) - 1.0f),
                           static_cast<int32_t>(std::max(c[3].x, c[2].x)), rect[3]};
        if (reflected) {
          const float lowest = std::max(panels_[static_cast<size_t>(i)].mirrorLower.y,
                                        panels_[static_cast<size_t>(next)].mirrorLower.y);
          fill[3] = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(lowest)) + 1.0f + skyOffset);
        }
        if (fill[2] > 0 && fill[0] < rect[2] && fill[1] < fill[3])
          EmitSkyRect(panels_[static_cast<size_t>(i)].imageIndex, fill, z, fullWidth);
      }
      if (!(pass == 0 ? direct : reflection)) continue;
      int code[4], all = 0xF;
      for (int k = 0; k < 4; ++k) all &= code[k] = SkyOutcode(c[k], rect);
      if (all == 0) DrawPanelHardware(c, i, rect, pass);
      DrawCapHardware(i, c, code, rect, all == 0, pass);
    }
  }
}

void TSkyTopCylinder::DrawPanelHardware(const VortelVertex q[4], int index, const int32_t* /*rect*/, int pass) {
  DrawSkyBandPanel(*this, q, index, pass);
}
void TSkyBottomCylinder::DrawPanelHardware(const VortelVertex q[4], int index, const int32_t* /*rect*/, int pass) {
  DrawSkyBandPanel(*this, q, index, pass);
}

// The skyline's pieces, cut out by their colour key where horizon textures are palettised.
void THorizonCylinder::DrawPanelHardware(const VortelVertex q[4], int index, const int32_t* /*rect*/, int pass) {
  const SkyPanel& panel = panels_[static_cast<size_t>(index)];
  const ScreenTexture texture = SkyPanelTexture(panel, true);
  if (!texture.handle) return;
  if (SkyTexturesPalettised() && vortellive.tupdate) {
    const std::array<uint32_t, 256>& palette = CurrentCourseScene().palette;
    vortellive.tupdate(0, nullptr, palette.data());
    if (vortellive.setstate) vortellive.setstate(12, static_cast<intptr_t>(palette[255]));
  }
  FilterTextures(false);
  SetTexture(texture.handle);
  DrawSkyQuad(*this, q, texture, pass, pass == 1);
}

// The zenith above the top band: the panel's image mirrored upward, stretched to the view's top; in the water the
// same mirrored downward to the view's bottom.
void TSkyTopCylinder::DrawCapHardware(int index, const VortelVertex* c, const int* code, const int32_t* rect, bool drawn,
                                      int pass) {
  if (pass == 0 ? (code[0] & code[1] & 8) : (code[2] & code[3] & 4)) return;
  if ((code[0] & code[3] & 1) || (code[1] & code[2] & 2)) return;
  const bool firstDrawn = index == first_;
  VortelVertex q[4];
  if (pass == 0) {
    q[3] = c[0], q[2] = c[1];
    if (firstDrawn) q[3].x = std::min(c[0].x, static_cast<float>(rect[0]));
    q[0] = q[3], q[1] = q[2];
    q[0].y = std::min(c[0].y - (c[3].y - c[0].y), static_cast<float>(rect[1]));
    q[1].y = std::min(c[1].y - (c[2].y - c[1].y), static_cast<float>(rect[1]));
  } else {
    q[0] = c[3], q[1] = c[2];
    if (firstDrawn) q[0].x = std::min(c[3].x, static_cast<float>(rect[0]));
    q[3] = q[0], q[2] = q[1];
    q[2].y = std::max(c[2].y + (c[2].y - c[1].y), static_cast<float>(rect[3]));
    q[3].y = std::max(c[3].y + (c[3].y - c[0].y), static_cast<float>(rect[3]));
  }
  const SkyPanel& panel = panels_[static_cast<size_t>(index)];
  const ScreenTexture texture = SkyPanelTexture(panel, false);
  if (!texture.handle) return;
  if (!drawn && SkyTexturesPalettised() && vortellive.tupdate)
    vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
  FilterTextures(true);
  SetTexture(texture.handle);
  DrawSkyQuad(*this, q, texture, pass, pass == 0);
}

bool SkyTexturesPalettised() { return SceneTexturesPalettised(); }
bool HorizonTexturesPalettised() { return SceneTexturesPalettised(); }

bool HardwareFrameMeasuresWaterLine() { return gWaterLine.on; }

void ResetHardwareHorizonRow() { gLastHorizonRow = -1; }
