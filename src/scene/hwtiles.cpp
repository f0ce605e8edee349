// The terrain's detail tiles through the module: a cell with a detail tile becomes a tile record (and its shadow an
// overlay record); drawn, the tile is composed from its surfaces and masks, or found again in the texture cache,
// the staging slots or the store of tiles a full pool could not keep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "course/terrain.h"
#include "scene/clearzone.h"
#include "scene/hwscene.h"
#include "scene/render3d.h"

namespace hw3d {

namespace {

// Composed terrain tiles are 5-6-5 (format 4), keyed ones 1-5-5-5 (format 3), shadow tiles 4-4-4-4 (format 7);
// where the scene's textures are palettised, tiles keep palette indices (format 2) and shadows are alpha-intensity
// (format 8).
constexpr int kTileFormat = 4, kShadowFormat = 7, kKeyedTileFormat = 3;
constexpr int kIndexedTileFormat = 2, kIndexedShadowFormat = 8;
// Shadow overlays are drawn this much nearer than the ground they darken.
constexpr float kOverlayLift = 0.000018f;

// How far behind its tile a partly-water tile's marker lies.
constexpr float kTileMarkerLift = 0.00025f;

// The tile's texture corner of each of the cell's corners (0,0), (1,0), (1,1), (0,1): as the software path lays it.
void TileTexCoords(int side, uint8_t orientation, VortelVertex v[4]) {
  const TileCorners& c = TileUV(side, orientation);
  // The software path's corner order: (x, z), (x+1, z), (x, z+1), (x+1, z+1), the first two and the last two
  // exchanged for orientation 1.
  static const int kOrder[2][4] = {{0, 1, 3, 2}, {1, 0, 2, 3}};
  const float scale = 1.0f / (static_cast<float>(side) * 65536.0f);
  for (int k = 0; k < 4; ++k) {
    const int corner = kOrder[orientation & 1][k];
    v[corner].u = static_cast<float>(c.u[k]) * scale;
    v[corner].v = static_cast<float>(c.v[k]) * scale;
  }
}

// The cell's two triangles along the diagonal the software path splits it on: corners 1-3 for orientation 0, 0-2
// (the quad's own) for orientation 1. A flat cell (not split) looks the same either way and goes as one quad.
void DrawCellQuad(const VortelVertex v[4], uint8_t orientation, bool split = true) {
  if (split && orientation == 0 && vortellive.drawtri) {
    vortellive.drawtri(&v[3], &v[0], &v[1]);
    vortellive.drawtri(&v[1], &v[2], &v[3]);
  } else {
    DrawQuad(v);
    if (gStats) ++gStats->cellQuads;
  }
}

std::vector<uint8_t>& TileImage(int side, int texelBytes) {
  static std::vector<uint8_t> image;
  image.assign(16 + static_cast<size_t>(side) * side * texelBytes, 0);
  const uint16_t w = static_cast<uint16_t>(side);
  std::memcpy(image.data() + 4, &w, 2);
  std::memcpy(image.data() + 6, &w, 2);
  return image;
}

}  // namespace

}  // namespace hw3d

using namespace hw3d;

TileStaging TerrainTileStaging = TileStaging::kStagingSlots;

void InitTileImages(bool hardware) {
  SharedTiles() = TileImages{};
  ClearObjectClearZone();
  // The card's tile image, as large as a tile can be (64 texels square at 16 bits), its header written.
  if (hardware) TileImage(64, 2);
}

namespace hw3d {

namespace {

// Whether the clear texels of a keyed tile are its water's (the layers that are water took the spare slot) rather
// than its land's.
bool ClearsWater(const TerrainTileRecord& r, const DetailCell& detail) {
  const uint8_t layers[3] = {static_cast<uint8_t>(r.surfaceByte & 0xF0), static_cast<uint8_t>(detail.second << 4),
                             static_cast<uint8_t>(detail.third << 4)};
  for (int k = 0; k < 3; ++k)
    if (r.slots[k] == kClearLayerSlot && (k < 2 || detail.third != 0) && IsWaterSurface(layers[k])) return true;
  return false;
}

// The cell's tile composed from its surfaces and masks as a texture image (null when it cannot be). A keyed tile's
// texels of the layers that took the spare slot are clear (1-5-5-5, or the key's entry when palettised): its water
// over the marker drawn behind it, or, for the copy, its land.
const uint8_t* ComposeTerrainTile(const TerrainTileRecord& r) {
  const CourseSceneData& course = CurrentCourseScene();
  const TerrainGrid& g = CurrentTerrain();
  if (r.cell >= static_cast<size_t>(g.width) * g.depth) return nullptr;
  const uint8_t surfaceByte = r.surfaceByte;
  const int own = SurfaceTextureIndex(course, surfaceByte, 1, r.stripe != 0);
  TileRecipe recipe;
  int third = -1;
  const DetailCell detail = ReadDetailTile(g, r.level == 0 ? g.detailTiles : CurrentHoleScene().coarseDetailTiles, r.tile);
  if (own < 0 || !DetailRecipe(detail, course.textures[static_cast<size_t>(own)], r.stripe != 0, &recipe, &third))
    return nullptr;
  recipe.orientation = r.orientation;
  recipe.builder = r.builder;
  const BuiltTile tile = BuildQuadTile(recipe);
  if (tile.side != r.side) return nullptr;
  const size_t count = static_cast<size_t>(tile.side) * tile.side;
  if (SceneTexturesPalettised()) {
    // The tile's palette indices as they are; a keyed tile's water texels become entry 255, the frame's key colour.
    std::vector<uint8_t>& indices = TileImage(tile.side, 1);
    std::memcpy(indices.data() + 16, tile.texels, count);
    if (!r.keyed) return indices.data();
    const bool clearWet = ClearsWater(r, detail);
    const WaterTexels water = WaterTexelsOf(detail, surfaceByte, recipe, third >= 0, r.orientation, r.builder);
    for (size_t k = 0; k < count; ++k)
      if ((water.mixed ? (water.tile.texels[k] != 0) != water.ownIsWater : water.ownIsWater) == clearWet)
        indices[16 + k] = 255;
    return indices.data();
  }
  std::vector<uint8_t>& image = TileImage(tile.side, 2);
  auto* texels = reinterpret_cast<uint16_t*>(image.data() + 16);
  for (size_t k = 0; k < count; ++k) {
    const uint16_t t = To565(course.palette[tile.texels[k]]);
    std::memcpy(image.data() + 16 + 2 * k, &t, 2);
  }
  if (!r.keyed) return image.data();
  // The water tile reuses the shared tile buffer, so it is built after the texels were taken.
  const bool clearWet = ClearsWater(r, detail);
  const WaterTexels water = WaterTexelsOf(detail, surfaceByte, recipe, third >= 0, r.orientation, r.builder);
  for (size_t k = 0; k < count; ++k) {
    uint16_t t;
    std::memcpy(&t, texels + k, 2);
    const bool wet = water.mixed ? (water.tile.texels[k] != 0) != water.ownIsWater : water.ownIsWater;
    t = wet == clearWet ? 0 : std::max<uint16_t>(t, 1);  // black stays opaque
    std::memcpy(texels + k, &t, 2);
  }
  MakeKeyedTile1555(texels, static_cast<int>(count));
  return image.data();
}

}  // namespace

// The pools of composed tiles: terrain tiles 16 and 64 texels square, plain and keyed, and the shadow masks' tiles.
enum TilePool { kPlain16, kPlain64, kKeyed16, kKeyed64, kShadow16, kTilePools };

namespace {

// Slots of each pool holding a tile this frame drew. Cells near the tee want more tiles than some pools have slots;
// were each new tile to evict the oldest, a frame would push out the tiles the next frame wants first, and every
// tile would be composed anew every frame. Once this frame holds all of a pool's slots, further tiles go through
// one texture of their own and the pool keeps what it holds.
struct TilePoolUse {
  uint32_t held = 0, slots = 0;
  bool looked = false;
};
TilePoolUse gTileUse[kTilePools];

}  // namespace

void ResetTilePoolUse() {
  for (TilePoolUse& use : gTileUse) use = TilePoolUse{};
}

namespace {

// Slots a frame's tiles may take: the hole's locked textures share the pool and are never given up.
uint32_t PoolSlots(int side, int format) {
  for (const TextureCachePool* p : GetTextureCache().chain[1])
    if (p->widthKey == side - 1 && p->heightKey == side - 1 && p->format == format) {
      uint32_t free = 0;
      for (const TextureCacheEntry& e : p->entries) free += e.lock == 0 ? 1u : 0u;
      return std::min(free, p->slots);
    }
  return 0;
}

// Tiles that went through a pool's overflow texture, kept as composed in memory: a view near the tee wants more
// 64-texel tiles than the card has memory for, and composing them (smoothing through the masks) is the dear part.
// By pool, under the cache's stamps (dropped when the cache drops its bindings, at a new hole), the least recently
// drawn going first once a pool's store is full.
struct StoredTile {
  std::vector<uint8_t> image;
  uint32_t frame = 0;
};
struct TileStore {
  std::unordered_map<uint32_t, StoredTile> tiles;
  uint32_t generation = 0;
};
TileStore gStore[kTilePools];
constexpr size_t kStoreLimit[kTilePools] = {2048, 512, 2048, 512, 2048};

const uint8_t* StoredTileImage(TilePool pool, uint32_t stamp) {
  TileStore& store = gStore[pool];
  if (store.generation != TextureCacheGeneration()) store.tiles.clear(), store.generation = TextureCacheGeneration();
  const auto it = store.tiles.find(stamp);
  if (it == store.tiles.end()) return nullptr;
  it->second.frame = TextureCacheFrame();
  return it->second.image.data();
}

void StoreTileImage(TilePool pool, uint32_t stamp, const uint8_t* image, size_t bytes) {
  TileStore& store = gStore[pool];
  if (store.tiles.size() >= kStoreLimit[pool]) {
    auto oldest = store.tiles.begin();
    for (auto it = store.tiles.begin(); it != store.tiles.end(); ++it)
      if (it->second.frame < oldest->second.frame) oldest = it;
    store.tiles.erase(oldest);
  }
  store.tiles[stamp] = StoredTile{std::vector<uint8_t>(image, image + bytes), TextureCacheFrame()};
}

// The texture of a composed tile under `stamp`: the cache's when it holds it, else `compose` (a texture image, null
// when there is none) given to the cache or, the pool full of this frame's tiles, to the pool's overflow texture;
// an overflowing tile is composed once and kept in memory for the frames after.
// The same through the cache's staging slots: the tile is looked up among the staging slots of its side and format,
// composed into a new one when none holds it, and copied to the video slot linked to it (a new upload when that link
// was broken). Taking a staging slot frees the video copy of the tile it held.
// Palettised formats (8-bit indices, index-alpha) are kept in pools of their own palette flag.
int PaletteFlagOf(int format) { return format == 2 || format == 9 ? 4 : 0; }

template <typename Compose>
intptr_t StagedTileTexture(uint32_t stamp, int side, int format, Compose compose) {
  TextureCacheEntry* staged = FindCachedTexture(stamp, 0, side - 1, format);
  if (!TextureHandleIsValid(staged, stamp)) {
    staged = AllocStagingTexture(side, side, format, PaletteFlagOf(format), stamp, 1, nullptr);
    if (!staged) return 0;
    const uint8_t* image = compose();
    if (!image) {
      ReleaseCachedTexture(staged, true);
      return 0;
    }
    if (gStats) ++gStats->composedTiles;
    std::memcpy(reinterpret_cast<uint8_t*>(staged->texture) + 16, image + 16,
                static_cast<size_t>(side) * side * TexelBytes(format));
  }
  TextureCacheEntry* video = CopyStagingToVideo(staged, 1, nullptr, nullptr);
  return video ? UseCachedTexture(video) : 0;
}

template <typename Compose>
intptr_t TileTexture(TilePool pool, uint32_t stamp, int side, int format, Compose compose) {
  if (TerrainTileStaging == TileStaging::kStagingSlots) return StagedTileTexture(stamp, side, format, compose);
  TilePoolUse& use = gTileUse[pool];
  if (!use.looked) use.slots = PoolSlots(side, format), use.looked = true;
  TextureCacheEntry* e = FindCachedTexture(stamp, 1, side - 1, format);
  if (TextureHandleIsValid(e, stamp)) {
    if (e->lastUsed != TextureCacheFrame()) ++use.held;
    return UseCachedTexture(e);
  }
  const uint8_t* image = StoredTileImage(pool, stamp);
  if (image) {
    if (gStats) ++gStats->storedTiles;
  } else {
    image = compose();
    if (!image) return 0;
    if (gStats) ++gStats->composedTiles;
    if (use.held >= use.slots)
      StoreTileImage(pool, stamp, image, 16 + static_cast<size_t>(side) * side * TexelBytes(format));
  }
  if (use.held < use.slots) {
    e = UploadCachedTexture(image, side, format, PaletteFlagOf(format), stamp, 1, nullptr, nullptr);
    if (!e) return 0;
    ++use.held;
    return UseCachedTexture(e);
  }
  intptr_t& t = gTextures.overflow[pool];
  if (!t && vortellive.talloc) t = vortellive.talloc(side, side, format, PaletteFlagOf(format), 0);
  if (!t || !vortellive.tupdate) return 0;
  vortellive.tupdate(t, image + 16, nullptr);
  return t;
}

}  // namespace

void DrawTerrainTileRecord(uint32_t offset) {
  auto r = Read<TerrainTileRecord>(offset);
  const TilePool pool = r.keyed ? (r.side == 64 ? kKeyed64 : kKeyed16) : (r.side == 64 ? kPlain64 : kPlain16);
  const bool indexed = SceneTexturesPalettised();
  const int format = indexed ? kIndexedTileFormat : r.keyed ? kKeyedTileFormat : kTileFormat;
  const intptr_t texture = TileTexture(pool, r.stamp, r.side, format, [&r] { return ComposeTerrainTile(r); });
  if (r.keyed && gStats) ++gStats->keyedTiles;
  if (!texture) return;
  if (r.keyed && indexed) {
    // Clear texels hold entry 255, the frame's key colour: keyed out against it.
    if (!vortellive.setstate) return;
    SetTexture(texture);
    vortellive.setstate(10, 1);
    vortellive.setstate(12, static_cast<intptr_t>(CurrentCourseScene().palette[255]));
    DrawCellQuad(r.v, r.orientation, r.split != 0);
    vortellive.setstate(10, 0);
    vortellive.setstate(12, static_cast<intptr_t>(0xFF000000u));
  } else if (r.keyed) {
    if (!vortellive.setstate) return;
    vortellive.setstate(10, 2);
    SetTexture(texture);
    DrawCellQuad(r.v, r.orientation, r.split != 0);
    vortellive.setstate(10, 0);
  } else {
    FilterTextures(true);
    SetTexture(texture);
    DrawCellQuad(r.v, r.orientation, r.split != 0);
    FilterTextures(false);
  }
  if (gStats) ++gStats->drawnTiles;
}

namespace {

// A shadow mask's 16 x 16 alpha tile (4-4-4-4) as a texture image: hard run edges, or soft ones.
const uint8_t* AlphaMaskImage(RunMask mask, void (*decode)(RunMask, uint16_t*)) {
  std::vector<uint8_t>& image = TileImage(16, 2);
  uint16_t tile[16 * 16];
  decode(mask, tile);
  std::memcpy(image.data() + 16, tile, sizeof tile);
  return image.data();
}
// The alpha-intensity form (alpha format 8) of the palettised configuration: one byte a texel.
const uint8_t* AlphaMaskImage8(RunMask mask, void (*decode)(RunMask, uint8_t*)) {
  std::vector<uint8_t>& image = TileImage(16, 1);
  decode(mask, image.data() + 16);
  return image.data();
}
const uint8_t* BuildAlphaMaskTile8(RunMask mask) {
  return SceneTexturesPalettised() ? AlphaMaskImage8(mask, DecodeAlphaMask8) : AlphaMaskImage(mask, DecodeAlphaMask16);
}
const uint8_t* BuildAlphaMaskTileSoft(RunMask mask) {
  return SceneTexturesPalettised() ? AlphaMaskImage8(mask, DecodeAlphaMask8Soft)
                                   : AlphaMaskImage(mask, DecodeAlphaMask16Soft);
}

const uint8_t* ComposeShadowTile(const ShadeOverlayRecord& r) {
  const RunMask mask = MaskAt(CurrentTerrain(), r.mask);
  if (!mask.bytes) return nullptr;
  return r.maskBuilder == 0 ? BuildAlphaMaskTile8(mask) : BuildAlphaMaskTileSoft(mask);
}

}  // namespace

void DrawShadeOverlayRecord(uint32_t offset) {
  auto r = Read<ShadeOverlayRecord>(offset);
  if (!vortellive.setstate) return;
  // Alpha-intensity masks blend by their own alpha; the others ask for alpha transparency.
  const bool alpha8 = SceneTexturesPalettised();
  if (r.maskFlag) {
    const intptr_t texture = TileTexture(kShadow16, r.stamp, r.side, alpha8 ? kIndexedShadowFormat : kShadowFormat,
                                         [&r] { return ComposeShadowTile(r); });
    if (!texture) return;
    SetTexture(texture);
    TileTexCoords(16, r.orientation, r.v);
    for (VortelVertex& v : r.v) v.colour = 0xFF000000u;
  } else {
    SetTexture(0);
    for (VortelVertex& v : r.v) v.colour = 0x40000000u;
  }
  const bool alphaState = !(alpha8 && r.maskFlag);
  if (alphaState) vortellive.setstate(10, 2);
  DrawCellQuad(r.v, r.orientation, r.split != 0);
  if (alphaState) vortellive.setstate(10, 0);
  if (gStats) ++gStats->drawnShadows;
}

namespace {

// A cell's size on the screen: the larger horizontal extent of its diagonals, the largest vertical extent of its
// edges (whole pixels).
struct CellSize {
  float width, height;
};

CellSize MeasureCell(const VortelVertex f[4]) {
  const float width = std::max(std::fabs(f[0].x - f[2].x), std::fabs(f[1].x - f[3].x));
  float height = 0.0f;
  for (int k = 0; k < 4; ++k) height = std::max(height, std::fabs(f[k].y - f[(k + 1) & 3].y));
  return {width, std::floor(height)};
}

// Whether water lies beside the cell (a band's cell `step` wide) on one of the sides a 64-texel tile's smoothing
// would reach across.
bool WaterBeside(const TerrainGrid& g, size_t cell, int32_t step) {
  const int32_t i = static_cast<int32_t>(cell % g.width), j = static_cast<int32_t>(cell / g.width);
  static const int kSides[3][2] = {{-1, 0}, {1, 0}, {0, -1}};
  for (const auto& d : kSides) {
    const int32_t x = i + d[0] * step, z = j + d[1] * step;
    if (x < 0 || z < 0 || x >= static_cast<int32_t>(g.width) || z >= static_cast<int32_t>(g.depth)) continue;
    if (IsWaterSurface(g.cells[(static_cast<size_t>(z) * g.width + x) * kCellBytes + 2] & 0xF0)) return true;
  }
  return false;
}

}  // namespace


// A cell with a detail tile, in any band, becomes a terrain tile record; the tile's side follows the cell's size
// on the screen (16 texels below 55 pixels across or in a view of projection kind 0, else 64). A cell lower than
// the adaptive tile step stays plain.
bool EmitTerrainTile(const TerrainGrid& g, size_t cell, const TileSource& source, const DetailCell& detail,
                     const VortelVertex v[4], bool stripe, bool split, TileWater water, HardwareFrameStats& stats) {
  const auto [width, height] = MeasureCell(v);
  if (height < static_cast<float>(gAdaptive.stepWhole[0])) return false;
  const CourseSceneData& course = CurrentCourseScene();
  const uint8_t layers[3] = {static_cast<uint8_t>(source.surfaceByte & 0xF0), static_cast<uint8_t>(detail.second << 4),
                             static_cast<uint8_t>(detail.third << 4)};
  const int count = detail.third != 0 ? 3 : 2;
  bool wet = false;
  for (int k = 0; k < count; ++k) wet = wet || IsWaterSurface(layers[k]);
  if (!wet) water = TileWater::kNone;
  const bool flatProjection = gView && gView->projectionKind == 0;
  uint8_t builder = flatProjection || width < 55.0f ? 5 : (height < 16.0f ? 6 : 7);
  // The Direct3D back end keeps smoothed tiles off the shore.
  if (builder != 5 && gRenderStart.backEndKind == 4 && WaterBeside(g, cell, source.step)) builder = 5;
  TerrainTileRecord r{};
  r.h = {kRecordTerrainTile, SceneRecordBuffer::kNone};
  std::memcpy(r.v, v, sizeof r.v);
  r.cell = static_cast<uint32_t>(cell);
  r.builder = builder;
  r.orientation = CellOrientation(g, static_cast<int32_t>(cell % g.width), static_cast<int32_t>(cell / g.width),
                                  source.step);
  r.stripe = stripe ? 1 : 0;
  r.side = builder == 5 ? 16 : 64;
  r.split = split ? 1 : 0;
  r.level = static_cast<uint8_t>(source.level);
  r.surfaceByte = source.surfaceByte;
  r.tile = source.tile;
  for (int k = 0; k < count; ++k)
    r.slots[k] = static_cast<uint16_t>(std::max(0, SurfaceTextureIndex(course, layers[k], 1, stripe)));
  const uint32_t stamp = 0x80000000u | (static_cast<uint32_t>(cell) * 128u +
                                        static_cast<uint32_t>(source.level) * 32u + builder * 4u);
  r.stamp = stamp;
  // Layers that take the spare slot: the water's under a marker, the land's in the copy.
  const auto clear = [&](TerrainTileRecord& t, bool ofWater, uint32_t stampOffset) {
    t.keyed = 1;
    t.stamp = stamp + stampOffset;
    for (int k = 0; k < count; ++k)
      if (IsWaterSurface(layers[k]) == ofWater) t.slots[k] = kClearLayerSlot;
  };
  if (water == TileWater::kMarker) clear(r, true, 2);
  TileTexCoords(r.side, r.orientation, r.v);
  const uint32_t at = Take(kTerrainTileBytes, false);
  if (at == SceneRecordBuffer::kNone) return false;
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
  gBuffer.cost += kCostTile;
  ++stats.tiles;
  if (source.level > 0) ++stats.coarseTiles;
  HardwareWalkRecord::Tile* trace = nullptr;
  if (HardwareWalkTrace) {
    HardwareWalkRecord::Tile& t = HardwareWalkTrace->tiles.emplace_back();
    t.stamp = r.stamp, t.keyed = r.keyed;
    std::copy(r.slots, r.slots + 3, t.slots);
    for (int k = 0; k < 4; ++k) t.z[k] = r.v[k].z;
    for (int k = 0; k < count; ++k) t.waterLayers |= static_cast<uint8_t>(IsWaterSurface(layers[k]) ? 1 << k : 0);
    trace = &t;
  }
  if (water == TileWater::kMarker) {
    if (EmitWaterMarker(v, stats, kTileMarkerLift) && trace) {
      trace->follower = 'M';
      const auto m = Read<QuadRecord>(gBuffer.mainTail);
      for (int k = 0; k < 4; ++k) trace->markerZ[k] = m.v[k].z;
    }
  } else if (water == TileWater::kKeyedCopy) {
    const uint32_t copyAt = Take(kTerrainTileBytes, false);
    if (copyAt == SceneRecordBuffer::kNone) return true;
    TerrainTileRecord copy = r;
    clear(copy, false, 1);
    std::memcpy(At(copyAt), &copy, sizeof copy);
    AppendMain(copyAt);
    gBuffer.cost += kCostTile;
    ++stats.keyedCopies;
    if (trace) {
      trace->follower = 'C', trace->copyStamp = copy.stamp, trace->copyKeyed = copy.keyed;
      std::copy(copy.slots, copy.slots + 3, trace->copySlots);
    }
  }
  return true;
}

// The mask's soft tile only on cells at least as tall as the adaptive decal step; lower ones darken whole.
void EmitShadeOverlay(const TerrainGrid& g, size_t cell, uint32_t shadow, const VortelVertex v[4], bool split,
                      HardwareFrameStats& stats) {
  const uint32_t at = Take(kShadeOverlayBytes, false);
  if (at == SceneRecordBuffer::kNone) return;
  ShadeOverlayRecord r{};
  r.h = {kRecordShadeOverlay, SceneRecordBuffer::kNone};
  std::memcpy(r.v, v, sizeof r.v);
  for (VortelVertex& c : r.v) c.z = std::max(0.0f, c.z - kOverlayLift);
  r.mask = shadow;
  r.maskFlag = shadow != 0xFFFFFFFFu && MeasureCell(v).height >= static_cast<float>(gAdaptive.stepWhole[1]) ? 1 : 0;
  r.orientation = CellOrientation(g, static_cast<int32_t>(cell % g.width), static_cast<int32_t>(cell / g.width));
  r.side = 16;
  r.split = split ? 1 : 0;
  r.maskBuilder = 1;
  r.stamp = shadow;
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
  gBuffer.cost += kCostTile;
  ++stats.shadows;
}

}  // namespace hw3d
