// The hole scene through the bound 3D interface (the hardware path). Drawing is deferred: a frame fills a record
// buffer with records that name their handler (a 32-bit index) and link to the next record of their list by a
// 32-bit offset; terrain quads gather in one open batch per texture slot. The buffers flush when they reach their
// marks, when the frame's drawing cost passes its budget after the sky is down, and once at the end: the batches
// first, then the main list in order. Depth comes from the depth bands, so the order of drawing does not matter for
// what is seen; the sky is the cleared background, the horizon pieces are drawn at once just in front of the far
// limit, and the ground below the horizon is a flat rectangle at the far limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "scene/golfview.h"
#include "scene/holedraw.h"

// Record handlers, by index.
enum SceneRecordHandler : uint32_t {
  kRecordTextureBatch = 0,  // batches are on no list: the flush draws them slot by slot
  kRecordTexturedQuad = 2,
  kRecordOverlaySprite = 3,
  kRecordFlag = 4,
  kRecordSkyRect = 5,
  kRecordScreenSprite = 6,
  kRecordTerrainTile = 7,
  kRecordShadeOverlay = 8,
  kRecordSceneSprite = 9,
  kRecordFlatQuad = 10,
  kRecordCachedQuad = 11,
  kRecordScreenTexture = 12,
  kRecordScreenRect = 13,
  kRecordTriangle = 14,
};
// Record sizes: the bytes each takes of its buffer.
constexpr uint32_t kTextureBatchQuads = 64;
constexpr uint32_t kTextureBatchBytes = 144 + 4 + kTextureBatchQuads * (128 + 16);  // 9,364
constexpr uint32_t kFlatQuadBytes = 144;
constexpr uint32_t kCachedQuadBytes = 184;
constexpr uint32_t kScreenTextureBytes = 56;
constexpr uint32_t kScreenRectBytes = 32;
constexpr uint32_t kTriangleBytes = 104;
constexpr uint32_t kTexturedQuadBytes = 144;
constexpr uint32_t kOverlaySpriteBytes = 60;
constexpr uint32_t kFlagRecordBytes = 52;
constexpr uint32_t kSkyRectBytes = 36;
constexpr uint32_t kScreenSpriteBytes = 72;
constexpr uint32_t kTerrainTileBytes = 176;
constexpr uint32_t kShadeOverlayBytes = 152;
constexpr uint32_t kSceneSpriteBytes = 96;
constexpr int kTextureSlots = 29;  // one per course terrain texture

struct SceneRecordBuffer {
  static constexpr uint32_t kBytes = 614400, kFlushMark = 508800;
  static constexpr uint32_t kSpriteBytes = 72000, kSpriteFlushMark = 48000;
  static constexpr uint32_t kCostBudget = 212992;
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kInSprites = 0x80000000u;  // an offset into the sprite buffer
  static constexpr int kSpriteBuckets = 256;  // one per object image
  // Made when a hole is loaded (AllocHardwareSceneBuffers), or by the first frame that finds them missing.
  std::vector<uint8_t> bytes, sprites;
  uint32_t position = 0, spritePosition = 0;
  uint32_t mainHead = kNone, mainTail = kNone;
  uint32_t lateHead = kNone;  // drawn after the main list, newest first
  uint32_t openBatch[kTextureSlots];  // the slot's newest batch (each links to the slot's older one)
  uint32_t cost = 0;                  // the frame's drawing cost since the last flush
  bool skyDrawn = false;
  // Object sprites gathered by image, drawn when a flush asks for them; they and the sprite buffer outlive the
  // flushes that leave them.
  uint32_t bucketHead[kSpriteBuckets], bucketTail[kSpriteBuckets];
  SceneRecordBuffer() {
    Reset();
    ResetSprites();
  }
  // The record buffer's lists and batches, its write position and the cost.
  void Reset();
  // The sprite buffer's write position and the buckets.
  void ResetSprites();
};

struct HardwareFrameStats {
  int32_t batchedQuads = 0;
  int32_t loneQuads = 0;  // quads that found no batch room
  int32_t batches = 0;
  int32_t sprites = 0;
  int32_t bucketedSprites = 0;  // of those, gathered by image
  int32_t cellQuads = 0;        // tile, key and shadow cells drawn as one quad
  int32_t flags = 0;
  int32_t horizonPieces = 0;
  int32_t flushes = 0;
  int32_t skipped = 0;
  int32_t tiles = 0;     // cells given a composed detail tile
  int32_t coarseTiles = 0;  // of those, cells of the bands coarser than the hole's own cells
  int32_t shadows = 0;   // shade overlays over cells
  int32_t drawnTiles = 0, drawnShadows = 0;  // of those, drawn (a tile the cache cannot hold is left out)
  int32_t groundRects = 0, groundCells = 0;  // the skyline's ground drawn in texture cells: meshes and their quads
  int32_t skyQuads = 0;  // the sky's quads: the dome's panels and zenith, the ground below the skyline
  int32_t waterMarkers = 0;   // water cells drawn in the key colour for the reflection
  // Tiles drawn keyed: partly-water tiles clear in their water over the marker behind them, and the keyed copies
  // (clear in their land) that follow partly-water tiles in frames that draw water with its own texture.
  int32_t keyedTiles = 0;
  int32_t keyedCopies = 0;  // of those, the copies queued
  int32_t composedTiles = 0;  // tiles and shadow tiles composed and uploaded (the cache held none)
  int32_t storedTiles = 0;    // of the others the cache did not hold, uploaded as kept composed in memory
  int32_t animationSprites = 0;  // pictures of the animations (scene mode)
  // With fog the module reflects the sky itself: the topmost screen row of the water seen (-1: none, or no fog),
  // the mirrored sky's quads and horizon pieces, and the water cells left out for them.
  int32_t waterRow = -1;
  int32_t mirroredSkyQuads = 0;
  int32_t waterCellsLeftOut = 0;
  // Water above low land: the frame was drawn twice, the water found in the key colour, then given its texture.
  int32_t waterPass = 0;
  int32_t depthRead = 0;  // the depth values were read back (DrawHoleHardwarePicture)
  // Without fog, on a hole whose water lies below all its land, water cells are drawn with their own texture and
  // shades, pushed behind the land in depth so the depth read back marks them as water.
  int32_t stillWaterCells = 0;
  // The walk: lines walked, band changes, the step it started at, the skyline row the sky was placed on.
  int32_t lines = 0, bandChanges = 0, startStep = 0, horizonRow = 0;
  int32_t golferSprites = 0, ballSprites = 0, ballMarkers = 0, caddieSprites = 0;
  int32_t cachedBallPictures = 0;  // ball and shadow pictures drawn from their cached textures
  int32_t cameraSprites = 0;  // the camera slots' subjects
  int32_t spritePieces = 0;   // sprite images sent through the texture cache's sprite slots
};
// How composed terrain and shadow tiles reach the card: through the cache's staging slots, one composed tile a
// staging slot, copied to a video slot linked to it (the program's way: with one 64-texel staging slot a format,
// near tiles are composed again every frame, which costs the frame a few per cent, measured by
// bench_scene's TerrainTileStagingPaired); or held in the video pools for as long as they stay in view (a pool full
// of this frame's tiles sends the rest through one spare texture and keeps them composed in memory).
enum class TileStaging { kStagingSlots, kVideoPools };
extern TileStaging TerrainTileStaging;

// Whether the frame left water for the caller's reflection pass: key-coloured or marked by its depth.
inline bool LeftWaterToReflect(const HardwareFrameStats& s) { return s.waterMarkers > 0 || s.stillWaterCells > 0; }
// Still water's depth: the land's depth band (lower half of the range) moved into the upper half's, the same
// fraction of it, clamped to the band. Land is always nearer than such water, which is sound only when no water
// lies above land (none can then stand in front of land on the screen).
float RemapWaterDepth(float z);

// How a frame draws the hole's water. `Auto`: the module mirrors the sky in it (the water line measured) with fog
// or for a view of projection kind 0, else it is drawn in the key colour; `Key`: in the key colour;
// `Textured`: with its own texture, as dry ground; `Unreflected`: as `Auto`, but for a picture whose depth values
// nothing reads back to find the key colour, so water the module does not mirror is drawn with its own texture.
enum class HardwareWater { Auto, Key, Textured, Unreflected };

// Draws the view of the current hole into the 3D interface's current window (its back buffer) and flushes it; the
// caller presents or reads the picture. The terrain is walked from the far side of the view to the near side; the
// golfer, the balls and markers of the golfers in play are added as the view flags ask (the softscene.h bits), the
// pictures of the animations (scene mode) always. Scene kind: how the pin is drawn; pass flag 0 for the live view.
// `paged`: the picture goes to a page (false when the overhead view is shown in its stead).
HardwareFrameStats DrawHardwareSceneFrame(TGolfView& view, int sceneKind, int passFlag, uint32_t viewFlags,
                                          HardwareWater water = HardwareWater::Auto, bool paged = true);
// Whether the hole's textures go to the card palettised (8-bit with the course palette): the first pool
// configuration on a back end that takes palettised textures.
bool SceneTexturesPalettised();
// The sky's and the skyline's textures by the same choice: the sky's palette, the skyline's keyed by entry 255.
bool SkyTexturesPalettised();
bool HorizonTexturesPalettised();
// Fog states were sent for this frame's view.
bool HardwareFogOn();
// This frame measures the water line: the module mirrors the sky in the water left out.
bool HardwareFrameMeasuresWaterLine();
// The colour key of a frame: between the two colours the water's texture uses most (index 255 counted), moved off
// every colour of the course palette but the key's own entry 255 (at most ten steps). The frame keeps it there.
uint32_t FrameColourKey(const CourseSceneData& course);
// What the latest DrawHoleSceneHardware drew.
HardwareFrameStats LastHardwareSceneStats();
// For tests, filled while set: the lines at whose end the walk turned to a finer band (line numbers of the
// octant's walk order, [from, to), at the coarser band's step) and each object sprite placed (its line, the step of
// the band that placed it).
struct HardwareWalkRecord {
  struct Lines {
    uint32_t from, to;
    int32_t step;
  };
  struct Object {
    uint32_t line;
    int32_t step;
  };
  // Each detail-tile record queued: its stamp, keyed flag, layers' texture slots and corners' depths, the layers
  // that are water (bits 0-2: own, second, third surface), and what followed it: 'M' a water marker (its corners'
  // depths), 'C' a keyed copy (its stamp and slots), or 0.
  struct Tile {
    uint32_t stamp = 0;
    uint8_t keyed = 0, waterLayers = 0;
    uint16_t slots[3] = {};
    float z[4] = {};
    char follower = 0;
    float markerZ[4] = {};
    uint32_t copyStamp = 0;
    uint8_t copyKeyed = 0;
    uint16_t copySlots[3] = {};
  };
  std::vector<Lines> changes;
  std::vector<Object> objects;
  std::vector<Tile> tiles;
};
extern HardwareWalkRecord* HardwareWalkTrace;
// The hole's terrain arrays held for the walk: 0, or 4 when one is missing (no frame walks them then).
int LockHoleTerrainArrays();
void UnlockHoleTerrainArrays();
// The live view's frame with no view flags.
HardwareFrameStats DrawHoleHardware(TGolfView& view, const Vector3* golfer, HardwareWater water = HardwareWater::Auto);
// Whether a picture needs the water pass: it is the live view and the hole's water lies above low land, which the
// mirror of the water line would show through the water left out.
bool WaterPassDue(bool live);
// Where a picture drawn through the module is read back: its rectangle and pixels; the depth values (null: none),
// read always or only when water was found; the live view (pass flag 0), which may run the water pass.
// A page a hardware frame is read into: the window's pixels for the viewport (its width a row). The first page takes
// the picture, the second the depth values; `onlyWithWater`: the depth values are wanted only when the frame left
// water to reflect (they are read back then only).
struct HardwarePage {
  uint16_t* pixels = nullptr;
  bool onlyWithWater = false;
  bool withPin = false;  // with `onlyWithWater`: read too when the frame drew the pin's pole
};
// One view of the hole through the 3D interface into the viewport `rect` {left, top, right, bottom}: the frame drawn,
// then read back into the first page (and the second page's depth values, the water marked in them); with the
// water pass (the live view, pass flag 0, on a hole whose water lies above low land, a second page given) drawn
// twice. Without a first page nothing is read back: the overhead view is drawn instead. The depth mode is the
// caller's (2 for the live view); this path does not use it.
HardwareFrameStats DrawHoleSceneHardware(TGolfView& view, const HardwarePage* firstPage, const HardwarePage* secondPage,
                                         const int32_t rect[4], int sceneKind, int passFlag, uint32_t viewFlags,
                                         int depthMode);
struct HardwareReadBack {
  int32_t left = 0, top = 0, width = 0, height = 0;
  uint16_t* pixels = nullptr;
  uint16_t* depth = nullptr;
  bool depthAlways = false;
  bool live = false;
  uint32_t viewFlags = 0;
};
// Draws the view and reads it back. The depth values are turned into the software path's and the water drawn in
// the key colour is marked in them. With the water pass the frame is drawn twice: first to find the water seen,
// then with the water textured, the picture read back from the second and the marks kept from the first.
HardwareFrameStats DrawHoleHardwarePicture(TGolfView& view, const Vector3* golfer, const HardwareReadBack& to);
// The textures the hardware draw made belong to the module that is open: forget them when it closes.
void ForgetHardwareHoleTextures();
// The start-up's set-up once the window is open: the shared tile images cleared and, for the hardware back end, the
// card's tile image made at its largest.
void InitTileImages(bool hardware);
// The hole's surface textures converted and uploaded into the texture cache (side 64, the terrain format, stamp =
// surface index, weight 1, owned by the course's texture table) and locked there, so no frame's tiles push them
// out: how many were uploaded (0 without an active cache).
int UploadHoleTextures();
// How many of the course's sky-dome images are converted into texture images (the hole's load converts them all).
size_t ConvertedSkyImages();
// The course's textures made again in the module at once (after it let them go with the display), rather than
// when next drawn: how many were made.
int ReloadHardwareHoleTextures();
// A frame is being drawn through the module (its scene is open: the scene holds the keys).
bool HardwareSceneActive();
// Depth values read back from the depth buffer turned into the software picture's (camera depth / 700, bit 15 for the
// live view), so the water's reflection and the grid read one scale on both paths. Still water's values (upper
// band) give their depth back with the water marker (bit 0).
void MarkLiveDepth(std::vector<uint16_t>& depth);
void MarkLiveDepth(uint16_t* depth, size_t count);
// A depth value the module writes, as the live picture's depth values read back hold it.
uint16_t LiveDepthOfModuleValue(uint16_t value);
// The depth value a card writes for a ball at camera depth `depth` as the frame draws it (a tenth of a unit nearer,
// in the near band; behind the value `DepthValueForDistance` gives the same depth).
uint16_t HardwareBallDepthValue(float depth);
// The render states every hardware display starts with (filtering, dithering, Gouraud shading, depth test, no
// culling), then the fog table of the "Fog Density" level 0-3.
void SendDefaultRenderStates(int fogLevel);
// The 64-entry fog table of a level 1-3 (all 0 for others) for the Direct3D back end or another.
void MakeFogTable(int level, bool direct3D, uint8_t table[64]);
// The frame's record buffer (tests).
SceneRecordBuffer& HardwareRecordBuffer();
// The hardware path's frame buffers from hole load to hole release: 0, or 2 when memory runs out.
int AllocHardwareSceneBuffers();
void FreeHardwareSceneBuffers();
// Object sprites go by image into buckets, drawn after the main list, when the "Object Texture Depth" preference
// is 1; else onto the main list in the walk's order.
bool SpritesByImage();
// Whether a cell lies flat enough to be drawn as one quad: its first corner and the one diagonally opposite differ
// in height by less than 0.3.
bool IsCellFlat(float firstHeight, float oppositeHeight);

// A new hole's buffers: the skyline row a frame that measures none falls back to is a quarter of the screen height.
void ResetHardwareHorizonRow();
