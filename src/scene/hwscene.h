// What the hardware scene's files share: the frame being drawn (its view, statistics, water and fog), the course's
// textures in the module, and the helpers that one file emits or draws with and another calls. The draw records
// themselves are in hwrecords.h.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "course/scenedata.h"
#include "scene/holedraw3d.h"
#include "scene/hwrecords.h"
#include "scene/objectlines.h"
#include "scene/scenesprite.h"
#include "scene/screendraw.h"
#include "scene/terrainwalk.h"
#include "scene/texcache.h"

class TPlayer;

namespace hw3d {

// ---- the frame ----

extern HardwareFrameStats* gStats;  // the frame's statistics, while one is drawn
extern const TGolfView* gView;      // the view being drawn
extern int gFrameViewKind;          // the frame's scene kind, which the pin's handler reads

// The frame being drawn: its terrain walk and view, and what the walk measured for the sky and the water.
struct HardwareFrame {
  TerrainWalk walk;
  TGolfView* view = nullptr;
  HardwareFrameStats* stats = nullptr;
  int sceneKind = 0, passFlag = 0;
  bool paged = true;
  uint32_t viewFlags = 0;
  int horizonMode = 0;
  float lowestRow = 5000.0f, rowSum = 0.0f;
  int32_t rowCount = 0;
  bool measureStarts = true;
  bool stripes = false, stillWater = false;
  // Water-line measuring: water cells are left out and the topmost water row found for the sky's mirror.
  bool waterLine = false, waterSeen = false, waterRowFixed = false;
  float waterRow = 0.0f;
  int32_t waterLines = 0;
  bool hasGolfer = false;
  int32_t golferCell[2] = {};
  const ObjectLineTable* objects = nullptr;
  uint32_t nextLine = 0;
  CameraPair halfCell;
};
extern HardwareFrame gFrame;

// With fog, or for a view of projection kind 0, the module draws the water's reflection itself: water is left out of
// the frame (its tiles keep their water texels clear) and the sky is drawn a second time mirrored below the water's
// far edge on the screen, so the lake shows it. Otherwise, and in the water pass, the water is drawn in the key
// colour and reflected over the picture read back.
struct WaterLine {
  bool on = false;
  int32_t row = 0;     // the topmost screen row of the water seen
  float level = 0.0f;  // twice the surface's height (a height h mirrors to level - h)
};
extern WaterLine gWaterLine;
// Whether this frame draws water in the key colour; the water pass's redraw gives it its own texture instead.
extern bool gWaterKeyed;
extern bool gMarkerDrawn;  // a water marker went into this frame
extern bool gKeyedSkyOpen;  // the horizon pieces' keyed transparency is open
extern bool gFogOn;  // the module took the fog level's table
extern std::vector<SceneSprite> gPictures;  // the pictures the frame's screen texture records name

// ---- textures ----

// A module texture made from a course image when first drawn (0 when it cannot be made).
struct LazyTexture {
  intptr_t handle = 0;
  bool tried = false;
};

// A course image converted into a texture image of its square (16-byte header with the image's own size, then side x
// side texels), which the texture cache takes under its stamp when it is drawn.
struct CourseTexture {
  std::vector<uint8_t> image;
  int side = 0, format = 0;
  TextureCacheEntry* entry = nullptr;
  bool tried = false;
  intptr_t own = 0;  // without the cache: a module texture of its own holding the same image
  bool ownTried = false;
};

// The module's textures of the course: terrain, object types (main and alternate image) and horizon pieces.
struct HardwareTextures {
  const void* module = nullptr;
  std::string course;
  LazyTexture terrain[kTerrainTextures];
  // The objects' (main and alternate image) and the horizon pieces' (piece and second part) texture images, converted
  // once for the course, which the cache takes on demand.
  CourseTexture objectImages[kObjectTypes][2];
  CourseTexture horizonImages[kHorizonPanels][2];
  intptr_t overflow[5] = {};  // composed tiles a full pool cannot keep, by TilePool
  std::map<const CourseImage*, CourseTexture> skyImages;  // the dome's images
};
extern HardwareTextures gTextures;

void KeepTexturesForCourse();
intptr_t TerrainTexture(int index);
intptr_t ObjectTexture(int type, bool alternate);
CourseTexture& ObjectTextureImage(int type, bool alternate);
CourseTexture& HorizonTextureImage(int piece, bool second);
CourseTexture& SkyImageTexture(const CourseImage& image, bool horizon);
ScreenTexture CourseScreenTexture(CourseTexture& t, uint32_t stamp, uint8_t weight);
int SpriteTextureFormat(bool alternative);
TextureCacheEntry* UploadSpritePiece(const std::vector<uint16_t>& texels, int32_t side, int32_t width, int32_t rows,
                                     uint32_t stamp);
// Index-alpha texels (format 9) of `width` x `rows` in a `side` square into the cache under `stamp`, `palette` sent
// with them; null without room.
TextureCacheEntry* UploadIndexAlphaTexels(const std::vector<uint16_t>& texels, int32_t side, int32_t width,
                                          int32_t rows, uint32_t stamp, const uint32_t palette[256]);
// The same piece as palette indices with their alpha, its palette made of its own colours and sent with it (the
// course's goes back once it is drawn), where the scene's textures are palettised; null elsewhere or without room.
TextureCacheEntry* UploadPalettisedSpritePiece(const std::vector<uint16_t>& texels, int32_t side, int32_t width,
                                               int32_t rows, uint32_t stamp);

// ---- render states ----

void FilterTextures(bool on);
void RestoreCoursePalette();

// ---- records ----

void SetTexture(intptr_t texture);
void DrawQuad(const VortelVertex v[4]);
void DrawRect(float left, float top, float right, float bottom, float z, float q, uint32_t colour, float u1, float v1);
bool KeyedWater(uint8_t surface);
bool QuadOutcodes(const VortelVertex v[4], uint8_t codes[4]);
bool EmitWaterMarker(const VortelVertex v[4], HardwareFrameStats& stats, float lift = 0.0f);
uint32_t EmitCellQuad(int slot, const VortelVertex v[4]);
void DrawOverlaySprite(uint32_t offset);
void DrawFlagRecord(uint32_t offset);
void DrawTerrainTileRecord(uint32_t offset);
void DrawShadeOverlayRecord(uint32_t offset);
void DrawSkyRectRecord(uint32_t offset);
void DrawScreenTextureRecord(uint32_t offset);
void DrawScreenRectRecord(uint32_t offset);
void DrawTriangleRecord(uint32_t offset);
void ResetSpriteBuckets();
void Flush(bool sprites = true);

// ---- tiles ----


// Where a band's cell finds its detail tile and how it is composed.
struct TileSource {
  int level = 0, step = 1;
  uint16_t tile = 0;
  uint8_t surfaceByte = 0;
};

// What follows a tile that is partly (or wholly) water: nothing; the water marker behind it, the tile's water
// then clear so the marker shows through (a marker behind an opaque tile would never be seen, and the water pass
// would not find that water to reflect it); or a keyed copy whose land is clear, over the tile.
enum class TileWater { kNone, kMarker, kKeyedCopy };
bool EmitTerrainTile(const TerrainGrid& g, size_t cell, const TileSource& source, const DetailCell& detail,
                     const VortelVertex v[4], bool stripe, bool split, TileWater water, HardwareFrameStats& stats);
void EmitShadeOverlay(const TerrainGrid& g, size_t cell, uint32_t shadow, const VortelVertex v[4], bool split,
                      HardwareFrameStats& stats);
// Every pool's slots free again for a new frame's tiles.
void ResetTilePoolUse();

// ---- the sky ----

void DrawSkyAtHorizon(HardwareFrame& f);
void ClearViewToSky(HardwareFrame& f);
void MeasureHorizon(HardwareFrame& f, int32_t column, int32_t row, float y);
void EmitSkyRect(int32_t panel, const int32_t rect[4], float z, bool fullWidth);

// ---- objects and actors ----

uint32_t WalkLineEnd(const TerrainWalk& w);
void EmitLineObjects(HardwareFrame& f);
TPlayer* ActiveGolfer();
void DrawGreenCaddieSprite(HardwareFrame& f, bool front);
void EmitGolferSprite(HardwareFrame& f, uint32_t viewFlags);
void EmitCameraSlotSprites(HardwareFrame& f);
void EmitBallSprites(HardwareFrame& f);
void EmitAnimationPictures(HardwareFrame& f);

}  // namespace hw3d
