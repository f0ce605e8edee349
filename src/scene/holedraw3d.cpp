// The hole scene's frame through the bound 3D interface: its start, the terrain walk from the far side of the view
// to the near one (each visible cell a record, the objects at each line's end, the sky as soon as its row is known),
// the flushes, and the entry points that read the picture back. The records, tiles, textures, states and sky are
// in the hw*.cpp files beside it (docs/scene-map.md follows a frame through them).
#include "scene/holedraw3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "course/holedata.h"
#include "course/terrain.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/gfx/clip3d.h"
#include "scene/horizon.h"
#include "scene/hwscene.h"
#include "scene/random.h"
#include "scene/softwalk.h"
#include "scene/water.h"

namespace hw3d {

HardwareFrameStats* gStats = nullptr;
const TGolfView* gView = nullptr;  // the view being drawn
int gFrameViewKind = 0;            // the frame's scene kind, which the pin's handler reads
HardwareFrame gFrame;

namespace {

HardwareFrameStats gLastSceneStats;  // of the latest hole-scene draw

// Set while a frame is drawn through the module (its scene is open): the key filter swallows the task-switch keys
// meanwhile.
std::atomic<bool> gSceneHoldsKeys{false};
struct SceneKeysHeld {
  SceneKeysHeld() { gSceneHoldsKeys = true; }
  ~SceneKeysHeld() { gSceneHoldsKeys = false; }
};

constexpr int kWaterRowLines = 10;

// A water cell in its own texture and shades (moving ones when the water animates), behind all land in depth.
void EmitStillWater(int32_t column, int32_t row, int32_t step, uint8_t surfaceByte, int slot, const VortelVertex v[4],
                    HardwareFrameStats& stats) {
  const CourseSceneData& course = CurrentCourseScene();
  int shades[4];
  if (WaterShadesAnimated()) AnimateWaterShades(column, row, step, surfaceByte & 0x0F, Water().shadeClock, shades);
  else std::fill(shades, shades + 4, surfaceByte & 0x0F);
  VortelVertex w[4];
  for (int k = 0; k < 4; ++k) {
    w[k] = v[k];
    w[k].z = RemapWaterDepth(v[k].z);
    w[k].colour = course.shadeColours[static_cast<size_t>(shades[k])] | 0xFF000000u;
  }
  EmitCellQuad(slot, w);
  ++stats.stillWaterCells;
}

}  // namespace

// ---- cells --------------------------------------------------------------------------------------------------------

namespace {

uint32_t ShadeColour(const CourseSceneData& course, int level) {
  return course.shadeColours[static_cast<size_t>(level & 15)] | 0xFF000000u;
}

// A plain cell: dropped when wholly outside the view, through the clipper when it reaches past it, else batched by
// its texture slot. The bytes of the record buffer it took.
uint32_t EmitTerrainCell(HardwareFrame& f, int slot, const uint32_t shades[4]) {
  TerrainWalk& w = f.walk;
  VortelVertex v[4];
  std::copy(w.v, w.v + 4, v);
  SetCellShadeAndUV(v, shades);
  uint8_t codes[4];
  if (!QuadOutcodes(v, codes)) return 0;
  if (codes[0] | codes[1] | codes[2] | codes[3]) {
    const uint32_t at = Take(kCachedQuadBytes, false);
    if (at == SceneRecordBuffer::kNone) return 0;
    CachedQuadRecord r{{kRecordCachedQuad, SceneRecordBuffer::kNone}, {v[0], v[1], v[2], v[3]},
                       {codes[0], codes[1], codes[2], codes[3]}, static_cast<uint32_t>(slot), {}};
    std::memcpy(At(at), &r, sizeof r);
    AppendMain(at);
    return kCachedQuadBytes;
  }
  return EmitCellQuad(slot, v);
}

void DrawWalkCell(HardwareFrame& f) {
  TerrainWalk& w = f.walk;
  const CourseSceneData& course = CurrentCourseScene();
  const TerrainGrid& g = *w.grid;
  const uint8_t surfaceByte = w.Cell(w.c, w.r)[2];
  // Mowing stripes two columns wide.
  const bool stripe = f.stripes && (w.c & 2) == 0;
  const int slot = SurfaceTextureIndex(course, surfaceByte, w.s, stripe);
  HardwareFrameStats& stats = *f.stats;
  if (slot < 0) {
    static bool told = false;
    ++stats.skipped;
    LogOnce(told, "surface without a texture:", surfaceByte >> 4);
    return;
  }
  const bool water = IsWaterSurface(surfaceByte);
  if (water && f.waterLine) {
    // Left out: the mirrored sky shows through; until its row is fixed, the water's top lowers it.
    if (!f.waterRowFixed) {
      float top = w.v[0].y;
      for (const VortelVertex& c : w.v) top = std::min(top, c.y);
      f.waterRow = f.waterSeen ? std::min(f.waterRow, top) : top;
      f.waterSeen = true;
    }
    ++stats.waterCellsLeftOut;
    return;
  }
  uint32_t shades[4];
  const int32_t c1 = std::min(w.c + w.s, w.Cmax + w.s), r1 = std::min(w.r + w.s, w.Rmax + w.s);
  const int levels[4] = {surfaceByte & 15, w.Cell(c1, w.r)[2] & 15, w.Cell(c1, r1)[2] & 15, w.Cell(w.c, r1)[2] & 15};
  for (int k = 0; k < 4; ++k) shades[k] = ShadeColour(course, levels[k]);
  VortelVertex v[4];
  std::copy(w.v, w.v + 4, v);
  for (int k = 0; k < 4; ++k) v[k].colour = shades[k];
  const size_t cell = static_cast<size_t>(w.r) * g.width + static_cast<size_t>(w.c);
  // Every band draws its cells' detail tiles, from its own tile table (none where the band reads the fine cells).
  TileSource source{w.level, w.s, 0, surfaceByte};
  if (w.tiles && !(w.level > 0 && w.fineCellsOnly)) source.tile = ReadLE16(w.Cell(w.c, w.r));
  const DetailCell detail = source.tile ? ReadDetailTile(g, *w.tiles, source.tile) : DetailCell{};
  // A cell that is not flat is split along its diagonal; the shadow over a tile follows the tile.
  const bool split = !IsCellFlat(w.Height(w.c, w.r), w.Height(c1, r1));
  bool tiled = false;
  // What follows a tile with water in it: nothing for a frame with no page that neither animates the water's
  // shades nor measures the water line, nor when the module mirrors the sky in the water left out; the marker in a
  // frame that draws water in the key colour; else the keyed copy.
  TileWater tileWater = TileWater::kKeyedCopy;
  if (f.waterLine || (!f.paged && !WaterShadesAnimated())) tileWater = TileWater::kNone;
  else if (gWaterKeyed) tileWater = TileWater::kMarker;
  if (detail.present && detail.second != 0 &&
      EmitTerrainTile(g, cell, source, detail, v, stripe, split, tileWater, stats)) {
    tiled = true;
  } else if (f.stillWater && KeyedWater(surfaceByte)) {
    EmitStillWater(w.c, w.r, w.s, surfaceByte, slot, v, stats);
  } else if (KeyedWater(surfaceByte)) {
    EmitWaterMarker(v, stats);
  } else {
    EmitTerrainCell(f, slot, shades);
  }
  if (detail.present && detail.shadow != 0) EmitShadeOverlay(g, cell, detail.shadow, v, tiled && split, stats);
}

// The frame's start: the background cleared to the sky's colour, the clipper given the viewport.
void BeginHardwareFrame(const TGolfView& view, int viewKind) {
  gFrameViewKind = viewKind;
  CourseSceneData& course = CurrentCourseScene();
  course.palette[255] = FrameColourKey(course);
  const uint32_t sky = gHorizon.backgroundSet ? gHorizon.background32 : 0xFF68A8F8u;
  if (vortellive.setstate) {
    vortellive.setstate(2, 0);  // no culling
    vortellive.setstate(4, 1);  // depth test and write
    vortellive.setstate(3, static_cast<intptr_t>(sky & 0xFFFFFF));
    vortellive.setstate(10, 0);
  }
  if (vortellive.clearwindow) vortellive.clearwindow();
  RestoreCoursePalette();
  if (vortellive.clip) vortellive.clip(view.viewLeft, view.viewTop, view.viewWidth, view.viewHeight);
  rastersetviewport(static_cast<float>(view.viewLeft), static_cast<float>(view.viewTop),
                    static_cast<float>(view.viewWidth), static_cast<float>(view.viewHeight), 1.0f, 0.0004f);
  rastersetmode(3);
}

// A flush when the record or sprite buffer passed its mark, or the frame's cost its budget once the sky is down.
void FlushWhenFull(HardwareFrame& f, bool lineEnd) {
  const bool full = gBuffer.position >= SceneRecordBuffer::kFlushMark;
  const bool spritesFull = gBuffer.spritePosition >= SceneRecordBuffer::kSpriteFlushMark;
  const bool budget = gBuffer.skyDrawn && gBuffer.cost >= SceneRecordBuffer::kCostBudget;
  if (lineEnd ? !(full || spritesFull || budget) : !budget) return;
  if (!gBuffer.skyDrawn) DrawSkyAtHorizon(f);
  Flush(spritesFull);
}

// A line's end: the walk's end tests, the band change or the line's objects, the sky and the water's row.
bool EndTerrainLine(HardwareFrame& f) {
  TerrainWalk& w = f.walk;
  ++f.stats->lines;
  const bool forced = w.forcedLines > 0;
  if (!w.lineHasFirst && !w.farPhase && !forced) return false;
  if (!w.farPhase && !w.drawn && !forced) return false;
  if (w.lineHasFirst && std::min(w.firstDepth, w.lastDepth) <= w.lookDistance + 2.3f) {
    w.farPhase = false;
    w.drawn = false;
  }
  bool changed = false;
  if (!w.firstLine && w.switchCount > 0 && w.lineHasFirst &&
      (w.firstDepth < w.switchDepth[0] || w.lastDepth < w.switchDepth[0])) {
    // The line's objects wait for the finer lines that go back over it.
    if (HardwareWalkTrace) {
      const uint32_t end = WalkLineEnd(w);
      HardwareWalkTrace->changes.push_back({end - static_cast<uint32_t>(w.s), end, w.s});
    }
    ChangeWalkBand(w);
    if (w.s < 3) f.view->minObjectHeight = 1;
    ++f.stats->bandChanges;
    changed = true;
  } else {
    EmitLineObjects(f);
  }
  if (w.firstLine) {
    w.firstLine = false;
    if (f.horizonMode != 0 && !f.waterLine) DrawSkyAtHorizon(f);
  }
  if (f.waterLine && !f.waterRowFixed && f.waterSeen && f.waterRow < w.bottom && ++f.waterLines >= kWaterRowLines) {
    f.waterRowFixed = true;
    if (!gBuffer.skyDrawn) DrawSkyAtHorizon(f);
  }
  FlushWhenFull(f, true);
  w.lineHasFirst = false;
  w.leftC = w.leftR = -1;
  if (!changed) AdvanceTerrainCell(w);
  return !w.done;
}

void WalkHoleTerrain(HardwareFrame& f) {
  TerrainWalk& w = f.walk;
  w.lineHasFirst = false;
  w.leftC = w.leftR = -1;
  while (!w.done) {
    const float depth = BuildCellVertices(w);
    if (!w.lineHasFirst) {
      bool seen = false;
      for (const VortelVertex& c : w.v) seen = seen || c.x >= w.left;
      if (seen && depth > 0.5f) {
        w.lineHasFirst = true;
        w.firstC = w.c, w.firstR = w.r;
        w.firstDepth = depth;
        MarkLineStart(w);
        if (!w.firstLine && f.measureStarts) MeasureHorizon(f, w.c, w.r, w.v[0].y);
      } else if (!w.firstLine) {
        f.measureStarts = false;
      }
    }
    if (w.lineHasFirst) {
      w.lastDepth = depth;
      if (w.v[0].x >= w.right && w.v[1].x >= w.right && w.v[2].x >= w.right && w.v[3].x >= w.right) {
        JumpToLineEnd(w);
      } else {
        if (w.firstLine && w.v[0].x >= w.left && w.v[0].x < w.right && depth > 0.5f) MeasureHorizon(f, w.c, w.r, w.v[0].y);
        bool belowTop = false, aboveBottom = false;
        for (const VortelVertex& c : w.v) belowTop = belowTop || c.y >= w.top, aboveBottom = aboveBottom || c.y < w.bottom;
        if (belowTop && aboveBottom) {
          DrawWalkCell(f);
          w.drawn = true;
        }
      }
    }
    if (w.lineLeft == 0) {
      if (!EndTerrainLine(f)) break;
    } else {
      AdvanceTerrainCell(w);
      FlushWhenFull(f, false);
    }
  }
}

}  // namespace

namespace {

// The hole's terrain arrays the walk reads, held while a frame draws.
struct LockedTerrain {
  const TerrainGrid* grid = nullptr;
  const std::vector<uint8_t>* coarseTiles = nullptr;
};
LockedTerrain gLocked;

}  // namespace

}  // namespace hw3d

using namespace hw3d;

bool IsCellFlat(float firstHeight, float oppositeHeight) { return std::fabs(firstHeight - oppositeHeight) < 0.3f; }

bool HardwareSceneActive() { return gSceneHoldsKeys.load(); }

int LockHoleTerrainArrays() {
  UnlockHoleTerrainArrays();
  const TerrainGrid& g = CurrentTerrain();
  const size_t cells = g.cellCount();
  if (g.width < 3 || g.depth < 3 || g.heights.size() < cells || g.cells.size() < cells * kCellBytes ||
      g.rowTable.size() < static_cast<size_t>(g.depth))
    return 4;
  gLocked = LockedTerrain{&g, &CurrentHoleScene().coarseDetailTiles};
  return 0;
}

void UnlockHoleTerrainArrays() { gLocked = LockedTerrain{}; }

HardwareFrameStats DrawHardwareSceneFrame(TGolfView& view, int sceneKind, int passFlag, uint32_t viewFlags,
                                          HardwareWater water, bool paged) {
  SceneKeysHeld keys;
  HardwareFrameStats stats;
  RandomUpPin pin(37);
  gStats = &stats;
  ResetTilePoolUse();
  gView = &view;
  if (gBuffer.bytes.empty() || gBuffer.sprites.empty()) AllocHardwareSceneBuffers();
  gBuffer.Reset();
  ResetSpriteBuckets();
  gPictures.clear();
  gMarkerDrawn = false;
  KeepTexturesForCourse();
  const CourseSceneData& course = CurrentCourseScene();
  const HoleSceneData& hole = CurrentHoleScene();
  const TerrainGrid& g = CurrentTerrain();
  view.pinScreenPoint = {-2048, -2048};
  view.pinDepthValue = 0;

  HardwareFrame& f = gFrame;
  f = HardwareFrame{};
  f.view = &view;
  f.stats = &stats;
  f.sceneKind = sceneKind, f.passFlag = passFlag, f.viewFlags = viewFlags;
  f.paged = paged;
  f.horizonMode = course.skyKind;
  f.stripes = (hole.header.flags & 1) != 0;
  gWaterLine = WaterLine{};
  gWaterKeyed = water != HardwareWater::Textured;
  // With fog, or for a view of projection kind 0, the module mirrors the sky in the water itself.
  const bool mirrorable = water == HardwareWater::Auto || water == HardwareWater::Unreflected;
  f.waterLine = mirrorable && (gFogOn || view.projectionKind == 0) && !DepthOverride &&
                HoleWaterLevel() != 0.0f;
  // Fog would veil water pushed to the back of the depth range as if it lay at the far limit.
  f.stillWater = !f.waterLine && !gFogOn && !HoleLowLandBelowWater() && view.projectionKind != 0;
  // No water pass runs over a secondary picture (an inset, a dialog's preview): water that is neither mirrored nor
  // still is drawn with its own texture there, not left in the key colour for the player to see.
  if (water == HardwareWater::Auto && passFlag != 0 && !f.waterLine && !f.stillWater) gWaterKeyed = false;
  // Nor does anything find the key colour in a picture read back without its depth values (a camera's full-screen
  // view): still water's ground and tiles would leave it there too.
  if (water == HardwareWater::Unreflected && !f.waterLine) gWaterKeyed = false;
  Vector3 golfer{};
  f.hasGolfer = ActiveGolferStand(&golfer);
  if (f.hasGolfer)
    f.golferCell[0] = static_cast<int32_t>(g.originX - golfer.x), f.golferCell[1] = static_cast<int32_t>(golfer.y + g.originY);

  TerrainWalk& w = f.walk;
  w = TerrainWalk{};
  w.left = static_cast<float>(view.viewLeft), w.top = static_cast<float>(view.viewTop);
  w.right = w.left + static_cast<float>(view.viewWidth), w.bottom = w.top + static_cast<float>(view.viewHeight);
  w.centreX = w.left + view.centreXf, w.centreY = w.top + view.centreYf;
  w.scale = view.projectionScale;
  w.eyeHeight = view.heightTerm;
  w.lookDistance = view.lookDistance;
  w.bandNear = DepthBands[3].near, w.bandRange = DepthBands[3].range;
  // Terrain near the eye is held down to the eye's height (1.5 above it when the eye is away from the golfer).
  const bool eyeAtGolfer = f.hasGolfer && std::hypot(view.cameraX - golfer.x, view.cameraZ - golfer.y) <= 2.0f;
  w.ceiling = view.heightTerm + (eyeAtGolfer ? 0.25f : 1.5f);

  BeginHardwareFrame(view, f.sceneKind);
  FilterTextures(false);
  ClearViewToSky(f);
  if (LockHoleTerrainArrays() == 0) {
    BuildCameraTables(view, static_cast<int32_t>(g.width), static_cast<int32_t>(g.depth));
    f.halfCell = {(CameraColumnTable[1].x - CameraColumnTable[0].x + CameraRowTable[1].x) / 2.0f,
                  (CameraColumnTable[1].z - CameraColumnTable[0].z + CameraRowTable[1].z) / 2.0f};
    SetupTerrainWalk(w, view, g, hole);
    stats.startStep = w.s;
    f.objects = &hole.objectLines[static_cast<size_t>(w.octant)];
    f.nextLine = ObjectLineNumber(w.octant, static_cast<uint32_t>(w.c), static_cast<uint32_t>(w.r), g.width, g.depth);
    if (SkipHiddenCells(w)) WalkHoleTerrain(f);
    UnlockHoleTerrainArrays();
  }
  // The golfer, the balls and markers as the view flags ask, then the animations' pictures.
  if (viewFlags & (kViewGolfer | kViewGolferSecond | kViewGolferFirst)) {
    DrawGreenCaddieSprite(f, (viewFlags & kViewGolferFirst) != 0);
    EmitGolferSprite(f, viewFlags);
  }
  if (viewFlags & kViewBalls) EmitBallSprites(f);
  if (viewFlags & kViewCameraSlots) EmitCameraSlotSprites(f);
  EmitAnimationPictures(f);
  if (!gBuffer.skyDrawn) DrawSkyAtHorizon(f);
  Flush(true);
  FilterTextures(true);
  if (vortellive.clip) vortellive.clip(0, 0, 0, 0);
  // The cache's clock: what this frame drew is kept before what earlier frames drew.
  AdvanceTextureCacheFrame(10);
  gStats = nullptr;
  gView = nullptr;
  gWaterKeyed = true;
  gLastSceneStats = stats;
  return stats;
}

HardwareFrameStats LastHardwareSceneStats() { return gLastSceneStats; }

HardwareWalkRecord* HardwareWalkTrace = nullptr;

HardwareFrameStats DrawHoleHardware(TGolfView& view, const Vector3* golfer, HardwareWater water) {
  (void)golfer;
  return DrawHardwareSceneFrame(view, 0, 0, 0, water);
}

bool WaterPassDue(bool live) { return live && HoleWaterLevel() != 0.0f && HoleLowLandBelowWater(); }

HardwareFrameStats DrawHoleSceneHardware(TGolfView& view, const HardwarePage* firstPage, const HardwarePage* secondPage,
                                         const int32_t rect[4], int sceneKind, int passFlag, uint32_t viewFlags,
                                         int depthMode) {
  (void)depthMode;
  const int32_t left = rect[0], top = rect[1], width = rect[2] - rect[0], height = rect[3] - rect[1];
  uint16_t* const pixels = firstPage ? firstPage->pixels : nullptr;
  uint16_t* const depth = secondPage ? secondPage->pixels : nullptr;
  const bool read = pixels && vortellive.window && vortellive.readrect && width > 0 && height > 0;
  const bool pass = read && depth && WaterPassDue(passFlag == 0);
  if (vortellive.window) vortellive.window(2);
  // The key colour only where the depth values are read back after the frame, to find the water for its reflection.
  const HardwareWater drawn =
      pass ? HardwareWater::Key : read && depth ? HardwareWater::Auto : HardwareWater::Unreflected;
  HardwareFrameStats stats =
      DrawHardwareSceneFrame(view, sceneKind, passFlag, viewFlags, drawn, firstPage || secondPage);
  if (!firstPage) {
    // No page to show the frame on: the overhead view stands in for it.
    Overhead().Draw(CurrentGame(), 0);
    return stats;
  }
  if (!read) return stats;
  // The module finishes the frame before it is read back.
  if (vortellive.sync) vortellive.sync(0);
  ReadScreenRect(left, top, width, height, pixels, 0);
  const bool water = LeftWaterToReflect(stats);
  const bool pin = secondPage && secondPage->withPin && view.pinScreenPoint.x != -2048 && view.pinDepthValue != 0;
  if (depth && (!secondPage->onlyWithWater || water || pin) && vortellive.window(3) == 1) {
    ReadScreenRect(left, top, width, height, depth, 1);
    MarkLiveDepth(depth, static_cast<size_t>(width) * static_cast<size_t>(height));
    vortellive.window(2);
    stats.depthRead = 1;
    if (water) {
      const Surface16 s{pixels, width, 0, 0, width, height}, d{depth, width, 0, 0, width, height};
      MarkWaterPixels(s, d, stats.stillWaterCells > 0);
    }
  }
  if (!pass || stats.waterMarkers == 0) return stats;
  // Water above low land: the frame in the key colour only found where the water is seen; the picture is drawn
  // again with the water's own texture (and fog), and the reflection works over it by the depth values' marks.
  // Without depth values the water stays as drawn, unreflected, rather than in the key colour.
  const HardwareFrameStats found = stats;
  stats = DrawHardwareSceneFrame(view, sceneKind, passFlag, viewFlags, HardwareWater::Textured);
  if (vortellive.sync) vortellive.sync(0);
  ReadScreenRect(left, top, width, height, pixels, 0);
  if (found.depthRead) stats.waterMarkers = found.waterMarkers, stats.depthRead = 1;
  stats.waterPass = 1;
  return stats;
}

HardwareFrameStats DrawHoleHardwarePicture(TGolfView& view, const Vector3* golfer, const HardwareReadBack& to) {
  (void)golfer;
  const HardwarePage first{to.pixels, false}, second{to.depth, !to.depthAlways};
  const int32_t rect[4] = {to.left, to.top, to.left + to.width, to.top + to.height};
  const int passFlag = to.live ? 0 : 1;
  return DrawHoleSceneHardware(view, to.pixels ? &first : nullptr, to.depth ? &second : nullptr, rect, 0, passFlag,
                               to.viewFlags, passFlag == 0 ? 2 : 0);
}
