// The hardware scene's draw records as they lie in the record buffer (each opens with its handler and the link to
// the next record of its list), and the buffer's access for the files that write records and the ones that draw
// them.
#pragma once

#include <cstdint>
#include <cstring>

#include "platformlib/gfx/vortel.h"
#include "scene/holedraw3d.h"

namespace hw3d {

struct DeferredDrawRecord {
  uint32_t handler, next;
};
// A quad: flat (the last word is the clip flag: 1 through the clipper) or textured (the texture slot).
struct QuadRecord {  // 144
  DeferredDrawRecord h;
  VortelVertex v[4];
  uint8_t outcodes[4];
  uint32_t word;
};
// Up to 64 quads of one texture slot, drawn as one indexed mesh; the link chains the slot's batches, newest first.
struct TextureBatch {  // 9,364
  QuadRecord q;  // handler 0; word: the slot
  uint32_t count;
  VortelVertex v[kTextureBatchQuads * 4];
  uint32_t index[kTextureBatchQuads * 4];
};
// A cell that reaches past the viewport: the clipper draws it with its slot's texture.
struct CachedQuadRecord {  // 184
  DeferredDrawRecord h;
  VortelVertex v[4];
  uint8_t outcodes[4];
  uint32_t slot;
  uint8_t spare[40];
};
// A texture laid over a screen rectangle (the ball and its shadow): the frame's picture `picture`, its texels u0..u1,
// v0..v1 (u0 -1: the whole picture).
struct ScreenTextureRecord {  // 56
  DeferredDrawRecord h;
  float z;
  uint32_t colour;
  int32_t rect[4];
  uint32_t picture;
  float u0, v0, u1, v1;  // texels of the picture; u0 -1: the whole picture
  uint32_t stamp;         // the picture's cache stamp: 100 the ball, 101 its shadow
};
struct ScreenRectRecord {  // 32
  DeferredDrawRecord h;
  int32_t rect[4];
  float z;
  uint32_t colour;
};
struct TriangleRecord {  // 104
  DeferredDrawRecord h;
  VortelVertex v[3];
};
static_assert(sizeof(QuadRecord) == kFlatQuadBytes);
static_assert(sizeof(TextureBatch) == kTextureBatchBytes);
static_assert(sizeof(CachedQuadRecord) == kCachedQuadBytes);
static_assert(sizeof(ScreenTextureRecord) == kScreenTextureBytes);
static_assert(sizeof(ScreenRectRecord) == kScreenRectBytes);
static_assert(sizeof(TriangleRecord) == kTriangleBytes);
struct OverlaySpriteRecord {  // 60
  DeferredDrawRecord h;
  float left, top, right, bottom;
  float z, q;
  uint32_t colour;
  uint32_t image;  // object type
  uint32_t alternate;
  float u1, v1;
  uint32_t spare[2];
};
struct FlagRecord {  // 52
  DeferredDrawRecord h;
  VortelVertex foot;
  float width, height, scale;
};
struct SkyRectRecord {  // 36
  DeferredDrawRecord h;
  int32_t left, top, right, bottom;  // already cut to the view
  int32_t panel;                     // the horizon piece whose ground this is (-1: the hole's own ground)
  float z;
  uint32_t sizeFlag;                 // 1 for a full-width view: the ground's texture in 64-pixel cells, else 32
};
struct ScreenSpriteRecord {  // 72
  DeferredDrawRecord h;
  float x[4], y[4];
  float z, q;
  uint32_t colour;
  uint32_t piece;
  float u1, v1;
  uint32_t spare[2];
};
// A cell drawn with its composed detail tile; the handler builds the tile from the cell when the cache has none.
struct TerrainTileRecord {  // 176
  DeferredDrawRecord h;
  VortelVertex v[4];
  uint32_t cell;
  uint32_t stamp;  // the cache key: cell, level and builder
  uint8_t builder, orientation, stripe, side;
  uint8_t keyed;  // cut out: the texels of the layers that take the spare slot are clear
  uint8_t split;  // drawn as two triangles along its orientation's diagonal; a flat cell as one quad
  uint8_t level;        // the band's level: 0 the hole's own tile table, else the coarse bands' one
  uint8_t surfaceByte;  // the cell's surface and shade, as its band has them
  uint16_t tile;        // the detail tile's number in its band's table
  uint16_t pad;
  // The texture slots of the cell's surface and of the tile's second and third surfaces (third 0: none); a layer
  // of a keyed record that takes kClearLayerSlot has no texels of its own there.
  uint16_t slots[3];
  uint16_t pad2;
  uint32_t spare[3];
};
// The surface table's spare entry (between the stripes' coarse replacements and the green's), which holds no
// picture: a layer of a keyed tile that takes it is left clear.
constexpr uint16_t kClearLayerSlot = 19;
// A cell's shadow: the whole cell darkened, or the alpha tile of its shadow mask.
struct ShadeOverlayRecord {  // 152
  DeferredDrawRecord h;
  VortelVertex v[4];
  uint32_t mask;  // offset into the hole's masks
  uint8_t orientation, maskFlag;
  uint16_t side;
  uint32_t stamp;
  uint8_t split;
  uint8_t maskBuilder;  // 0 hard alpha edges, 1 soft
  uint8_t spare[2];
};
static_assert(sizeof(TerrainTileRecord) == kTerrainTileBytes);
static_assert(sizeof(ShadeOverlayRecord) == kShadeOverlayBytes);
struct SceneSpriteRecord {  // 96
  DeferredDrawRecord h;
  const uint8_t* file;
  const uint8_t* entry;  // none: a flat rectangle
  VortelVertex anchor;   // the hot spot's screen point and depth; a rectangle's top-left corner
  float scale, width, height;
  uint16_t colour;  // 5-6-5, flat rectangles
  uint8_t movieFrame, spare;
  int32_t srcLeft, srcTop, srcRight, srcBottom;  // the entry's part laid over a rectangle
  uint32_t tint;
  uint32_t option;  // the animation's scene sprite option, kept with its picture
};
static_assert(sizeof(SceneSpriteRecord) == kSceneSpriteBytes);
static_assert(sizeof(OverlaySpriteRecord) == kOverlaySpriteBytes);
static_assert(sizeof(FlagRecord) == kFlagRecordBytes);
static_assert(sizeof(SkyRectRecord) == kSkyRectBytes);
static_assert(sizeof(ScreenSpriteRecord) == kScreenSpriteBytes);

[[maybe_unused]] constexpr uint32_t kCostPerRecord = 128, kCostPerBatchedQuad = 144, kCostFlag = 33792, kCostTile = 256;
// Water is drawn in the key colour, without fog, for the reflection that finds it in the picture read back.
[[maybe_unused]] constexpr uint32_t kWaterMarkerSlot = 0xFFFFu, kWaterMarkerColour = 0xFFFF00FFu;

extern SceneRecordBuffer gBuffer;

// A record's bytes at its offset (the top bit: in the sprite buffer).
uint8_t* At(uint32_t offset);

template <typename R>
R Read(uint32_t offset) {
  R r;
  std::memcpy(&r, At(offset), sizeof r);
  return r;
}

void AppendMain(uint32_t offset);
void AppendLate(uint32_t offset);
uint32_t Take(uint32_t size, bool sprite);
// A record copied into the buffer and pushed onto the late list; kNone when the buffer is full.
uint32_t PushLate(const void* record, uint32_t bytes);

}  // namespace hw3d
