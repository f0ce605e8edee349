/*
 * Turns the loaded course's packed cell, tile and mask bytes into what the drawing paths work
 * with, and places the hole cameras on a view. A cell's tile number leads through ReadDetailTile
 * to a DetailCell, DetailRecipe joins that with textures, and WaterTexelsOf reads the masks of the
 * filled recipe, so they run in that order. Run masks point into the terrain's mask data and must
 * not outlive it. Absent or out-of-range tiles and masks come back empty, and a missing texture as
 * -1 or false.
 */
#include "scene/holedraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "platformlib/core/byteorder.h"
#include "scene/clearzone.h"
#include "scene/golfdraw.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/skydome.h"
#include "scene/tiles.h"
#include "scene/water.h"

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFF68A8F8 gives 13, 42
// and 31, packed as 0x6D5F.
uint16_t To565(uint32_t argb) {
  return static_cast<uint16_t>((((argb >> 19) & 31) << 11) | (((argb >> 10) & 63) << 5) | ((argb >> 3) & 31));
}

// The caller owns `told`, so each flag silences its own kind of message; only the first code met
// is printed.
void LogOnce(bool& told, const char* what, int code) {
  if (told) return;
  told = true;
  std::fprintf(stderr, "scene: %s %d skipped\n", what, code);
}

bool HoleFlagAnimated = false;

uint16_t SoftwareDepthValue(float depth, bool live) {
  // Written as a negated test so that NaN also ends here instead of reaching the integer
  // conversion. The live bit is not set on this 0.
  if (!(depth >= 1.0f / 65536.0f)) return 0;
  const uint16_t top = live ? 0x8000 : 0;
  // Without this limit a depth of 350 would scale to 0x8000, which the mask below cuts to 0, the
  // value for the eye itself.
  if (depth >= 350.0f) return static_cast<uint16_t>(0x7FFE | top);
  // Depth 175 gives 11468800 / 700 = 0x4000. The mask keeps bit 0 clear for the water mark.
  return static_cast<uint16_t>(((static_cast<int64_t>(depth * 65536.0f) / 700) & 0x7FFE) | top);
}

int SurfaceTextureIndex(const CourseSceneData& course, uint8_t surface, int step, bool stripe) {
  int index = surface >> 4;
  // Done before the coarse lookup, because only the striped index 16 has coarse replacements;
  // plain 1 keeps its texture at every step.
  if (stripe && index == 1) index = 16;
  // The coarse replacements of the surfaces that have them.
  const int level = step >= 8 ? 2 : (step >= 4 ? 1 : (step >= 2 ? 0 : -1));
  // Surface 0x73 at step 4 has index 7 and level 1, so it tries texture 21; without an image there
  // it stays at 7.
  if (level >= 0) {
    int coarse = -1;
    if (index == 16 && level >= 1) coarse = 17 + (level - 1);
    else if (index == 7) coarse = 20 + level;
    else if (index == 6) coarse = 23 + level;
    else if (index == 2) coarse = 26 + level;
    if (coarse >= 0 && course.textures[static_cast<size_t>(coarse)].image.present()) index = coarse;
  }
  return course.textures[static_cast<size_t>(index)].image.present() ? index : -1;
}

RunMask MaskAt(const TerrainGrid& g, uint32_t offset) {
  if (offset >= g.runMasks.size()) return {};
  return {g.runMasks.data() + offset, g.runMasks.size() - offset};
}

DetailCell ReadDetailCell(const TerrainGrid& g, size_t cell) {
  return ReadDetailTile(g, g.detailTiles, ReadLE16(&g.cells[cell * kCellBytes]));
}

DetailCell ReadDetailTile(const TerrainGrid& g, const std::vector<uint8_t>& tiles, uint16_t n) {
  DetailCell d;
  const size_t at = static_cast<size_t>(n) * kDetailTileBytes;
  // Tile n ends at n * kDetailTileBytes, so this one test proves the whole record lies inside the
  // table.
  if (n == 0 || at > tiles.size()) return d;
  const uint8_t* t = &tiles[at - kDetailTileBytes];
  d.present = true;
  d.second = t[0] & 15;
  d.third = t[1] & 15;
  d.shadow = ReadLE32(t + 4);
  const size_t pair = static_cast<size_t>(ReadLE16(t + 2)) * kMaskPairBytes;
  if (pair + kMaskPairBytes <= g.maskPairs.size()) {
    d.tileMask = MaskAt(g, ReadLE32(&g.maskPairs[pair]));
    if (d.third) d.overlayMask = MaskAt(g, ReadLE32(&g.maskPairs[pair + 4]));
  }
  // A surface without its mask cannot be laid out, so its code is cleared. `present` stays set,
  // which lets the cell's shadow still be drawn.
  if (!d.tileMask.bytes) d.second = 0;
  if (!d.overlayMask.bytes) d.third = 0;
  return d;
}

uint8_t CellOrientation(const TerrainGrid& g, int32_t i, int32_t j, int32_t step) {
  const int32_t W = static_cast<int32_t>(g.width);
  // Neighbours past the grid's edge are clamped to the last column or row, so border cells read
  // valid vertices.
  const float a = TerrainVertexHeight(static_cast<size_t>(j) * W + std::min(i + step, W - 1));
  const float b = TerrainVertexHeight(static_cast<size_t>(std::min<int32_t>(j + step, static_cast<int32_t>(g.depth) - 1)) * W + i);
  return std::fabs(a - b) < 0.3f ? 0 : 1;
}

Source8 TextureSource(const TerrainTexture& t) {
  return {t.image.pixels(), static_cast<size_t>(t.image.width()) * static_cast<size_t>(t.image.height())};
}

WaterTexels WaterTexelsOf(const DetailCell& d, uint8_t surfaceByte, const TileRecipe& r, bool overlay,
                          uint8_t orientation, uint8_t builder) {
  // Which cells of the tile are water: the own surface (skip cells), the second (copy cells), the overlay's.
  WaterTexels w;
  const bool waterA = IsWaterSurface(surfaceByte), waterB = IsWaterSurface(static_cast<uint8_t>(d.second << 4));
  const bool waterO = overlay && IsWaterSurface(static_cast<uint8_t>(d.third << 4));
  w.ownIsWater = waterA;
  // With an overlay the tile is mixed unless all three surfaces are water or none is; without one,
  // only when the two differ.
  w.mixed = overlay ? (waterA || waterB || waterO) && !(waterA && waterB && waterO) : waterA != waterB;
  if (!w.mixed) return w;
  // Texel 1 of the two-colour tile marks the cells of the other kind than the own surface.
  RunMask first = r.tileMask, over{};
  // The masks chosen are those of surfaces unlike the own one. With water under a water second
  // surface, only the overlay can be land, so its mask alone marks texels.
  if (waterA) {
    if (waterB) first = r.overlayMask;
    else if (!waterO) over = r.overlayMask;
  } else if (waterB) {
    if (waterO) over = r.overlayMask;
  } else {
    first = r.overlayMask;
  }
  w.tile = BuildTwoColourTile(first, over, orientation, builder);
  return w;
}

bool DetailRecipe(const DetailCell& d, const TerrainTexture& own, bool stripe, TileRecipe* r, int* thirdIndex) {
  const CourseSceneData& course = CurrentCourseScene();
  // Step 1 keeps detail tiles on the fine textures. On failure neither output has been written.
  const int secondIndex = SurfaceTextureIndex(course, static_cast<uint8_t>(d.second << 4), 1, stripe);
  if (secondIndex < 0) return false;
  const TerrainTexture& second = course.textures[static_cast<size_t>(secondIndex)];
  *thirdIndex = d.third ? SurfaceTextureIndex(course, static_cast<uint8_t>(d.third << 4), 1, stripe) : -1;
  *r = TileRecipe{};
  r->tileMask = d.tileMask;
  r->a = TextureSource(own);
  r->b = TextureSource(second);
  r->wholeA = own.wholeImage != 0;
  r->wholeB = second.wholeImage != 0;
  // An overlay without a texture is dropped, and the tile is still made from the first two
  // surfaces.
  if (*thirdIndex >= 0) {
    const TerrainTexture& third = course.textures[static_cast<size_t>(*thirdIndex)];
    r->overlayMask = d.overlayMask;
    r->overlay = TextureSource(third);
    r->wholeOverlay = third.wholeImage != 0;
  }
  return true;
}

bool ObjectBlocksView(const TGolfView& view, const ObjectType& type, float depth, float height) {
  // World height is 16.16 fixed point, so 2 << 16 is 2.0. In a view 480 high, an object 120 high
  // stays and a taller one can be hidden.
  return depth <= view.lookDistance && type.worldHeight > (2 << 16) &&
         height > static_cast<float>(view.viewHeight) / 4.0f;
}

bool PlaceHoleCamera(TGolfView& view, int camera) {
  const TerrainGrid& g = CurrentTerrain();
  const HoleRecord& record = CurrentHoleRecord();
  const HoleSceneData& hole = CurrentHoleScene();
  if (g.width == 0) return false;
  Vector3 tee, pin;
  // The back tee (the tournament tee, or the hindmost the hole has).
  uint32_t teeCell = 0;
  // A start of 0 means the tee is absent; the search runs down from index 3 to the first one set.
  for (int k = 3; k >= 0 && teeCell == 0; --k) teeCell = record.teeStart[k];
  GridCellCentreToWorld(static_cast<int32_t>(teeCell % g.width), static_cast<int32_t>(teeCell / g.width), &tee);
  const int holeIndex = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
  const uint32_t pinVertex = hole.header.pinVertex[static_cast<size_t>(holeIndex)];
  GridPointToWorld(static_cast<int32_t>(pinVertex % g.width), static_cast<int32_t>(pinVertex / g.width), &pin);
  Vector3 at = tee;
  if (camera == 1) {
    at = {tee.x + (pin.x - tee.x) * 0.55f, tee.y + (pin.y - tee.y) * 0.55f, 0.0f};
  } else if (camera == 2) {
    const float d = std::hypot(pin.x - tee.x, pin.y - tee.y);
    // Stands 18 units short of the pin on the line to the tee: at d = 180, back is 0.1. A zero
    // distance leaves the camera at the pin instead of dividing by zero.
    const float back = d > 0.0f ? 18.0f / d : 0.0f;
    at = {pin.x - (pin.x - tee.x) * back, pin.y - (pin.y - tee.y) * back, 0.0f};
  }
  Vector3 target = pin;
  if (camera == 3) {
    // Across the hole's water from the fairway: toward the middle of its cells (the fairway view without water).
    at = {tee.x + (pin.x - tee.x) * 0.45f, tee.y + (pin.y - tee.y) * 0.45f, 0.0f};
    double sx = 0, sz = 0;
    size_t n = 0;
    for (uint32_t j = 0; j < g.depth; ++j)
      for (uint32_t i = 0; i < g.width; ++i)
        if (IsWaterSurface(g.cells[(static_cast<size_t>(j) * g.width + i) * kCellBytes + 2] & 0xF0)) sx += i, sz += j, ++n;
    if (n > 0) {
      GridCellCentreToWorld(static_cast<int32_t>(sx / static_cast<double>(n)),
                            static_cast<int32_t>(sz / static_cast<double>(n)), &target);
    } else {
      at = {tee.x + (pin.x - tee.x) * 0.55f, tee.y + (pin.y - tee.y) * 0.55f, 0.0f};
    }
  }
  // Height is set last, from the final position, since the branches above leave it at 0.
  at.z = GetTerrainHeight(at.x, at.y);
  PlaceViewBehind(view, at, target);
  return true;
}
