#include "scene/holedraw3d.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "course/courseload.h"
#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "platformlib/gfx/clip3d.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/core/byteorder.h"
#include "scene/holedraw.h"
#include "scene/horizon.h"
#include "platformlib/shapes/shapes.h"
#include "scene/animlist.h"
#include "scene/random.h"
#include "scene/clearzone.h"
#include "scene/render3d.h"
#include "scene/runmask.h"
#include "scene/scenesprite.h"
#include "scene/screendraw.h"
#include "scene/skydome.h"
#include "scene/softscene.h"
#include "scene/texcache.h"
#include "scene/tiles.h"
#include "scene/texconv.h"
#include "scene/terrainwalk.h"
#include "scene/objectlines.h"
#include "scene/softwalk.h"
#include "scene/golferanim.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "scene/ballanim.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "framework/core/services.h"
#include "scene/water.h"

namespace {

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
// Composed terrain tiles are 5-6-5 (format 4), keyed ones 1-5-5-5 (format 3), shadow tiles 4-4-4-4 (format 7);
// where the scene's textures are palettised, tiles keep palette indices (format 2) and shadows are alpha-intensity
// (format 8).
constexpr int kTileFormat = 4, kShadowFormat = 7, kKeyedTileFormat = 3;
constexpr int kIndexedTileFormat = 2, kIndexedShadowFormat = 8;
// Shadow overlays are drawn this much nearer than the ground they darken.
constexpr float kOverlayLift = 0.000018f;
// Horizon pieces just in front of the far limit, the ground rectangle at it.
constexpr float kHorizonZ = 0.99999f, kFarZ = 1.0f;
// The hole lies in the lower half's wide depth band: it gives the depth test thousands of steps where the narrow
// band gives some fifty, the Direct3D fog curve spans it (near to far in the curve's first half, the far limit
// taking its last entry) and ground points are read back from it.
[[maybe_unused]] constexpr int kHardwareDepthMode = 3;

SceneRecordBuffer gBuffer;
HardwareFrameStats* gStats = nullptr;
HardwareFrameStats gLastSceneStats;  // of the latest hole-scene draw
const TGolfView* gView = nullptr;  // the view being drawn
int gFrameViewKind = 0;            // the frame's scene kind, which the pin's handler reads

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
HardwareTextures gTextures;

// The textures are let go: the cache's entries of the converted images forget their owner variables, which go with
// them (else the cache would later clear a variable that is gone).
void DropHardwareTextures() {
  auto detach = [](CourseTexture& t) {
    if (t.entry && t.entry->owner == &t.entry) t.entry->owner = nullptr;
  };
  for (auto& type : gTextures.objectImages)
    for (CourseTexture& t : type) detach(t);
  for (auto& piece : gTextures.horizonImages)
    for (CourseTexture& t : piece) detach(t);
  for (auto& [image, t] : gTextures.skyImages) detach(t);
  gTextures = HardwareTextures{};
}

uint16_t To1555(uint32_t argb) {
  return static_cast<uint16_t>(0x8000 | (((argb >> 19) & 31) << 10) | (((argb >> 11) & 31) << 5) | ((argb >> 3) & 31));
}

// An 8-bit course image as a square texture of a power-of-two side (at most 256), sampled to fill it: format 4
// opaque, format 3 with the colour key (255) transparent.
intptr_t UploadImage(const CourseImage& image, const std::array<uint32_t, 256>& palette, int format) {
  const int32_t w = image.width(), h = image.height();
  if (!image.present() || w <= 0 || h <= 0 || !vortellive.talloc || !vortellive.tupdate) return 0;
  const int side = std::min(256, RoundTextureSize(std::max(w, h)));
  const intptr_t texture = vortellive.talloc(side, side, format, 0, 0);
  if (!texture) return 0;
  std::vector<uint16_t> texels(static_cast<size_t>(side) * side);
  const uint8_t* pixels = image.pixels();
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const uint8_t p = pixels[static_cast<size_t>(y * h / side) * w + x * w / side];
      texels[static_cast<size_t>(y) * side + x] =
          format == 3 ? (p == 255 ? uint16_t{0} : To1555(palette[p])) : To565(palette[p]);
    }
  vortellive.tupdate(texture, texels.data(), nullptr);
  return texture;
}

void KeepTexturesForCourse() {
  const LoadedCourse& course = CurrentCourse();
  const std::string key = (course.loaded ? std::string(course.record.location) : std::string()) + "|" +
                          CurrentCourseScene().folder;
  if (gTextures.module == vortelidentity() && gTextures.course == key) return;
  // A course of its own: the module's textures start afresh.
  if (gTextures.module == vortelidentity() && vortellive.treset && !TextureCacheActive()) vortellive.treset();
  DropHardwareTextures();
  gTextures.module = vortelidentity();
  gTextures.course = key;
}

intptr_t Made(LazyTexture& t, const CourseImage& image, int format) {
  if (!t.tried) {
    t.tried = true;
    t.handle = UploadImage(image, CurrentCourseScene().palette, format);
  }
  return t.handle;
}

// The terrain textures' format in the cache: palette indices where the scene's textures are palettised, else 5-6-5.
int TerrainTextureFormat() { return SceneTexturesPalettised() ? 2 : 4; }

// A surface texture converted into a cache slot of side 64 under its surface index, the table's entry its owner.
TextureCacheEntry* UploadTerrainTexture(int index) {
  CourseSceneData& course = CurrentCourseScene();
  TerrainTexture& t = course.textures[static_cast<size_t>(index)];
  if (!t.image.present() || !TextureCacheActive()) return nullptr;
  constexpr int kSide = 64;
  const int format = TerrainTextureFormat();
  std::vector<uint8_t> image;
  if (format == 2) {
    image.assign(16 + kSide * kSide, 0);
    std::memcpy(image.data(), t.image.data(), 16);
    CopyIndexedRows(t.image.pixels(), t.image.width(), std::min(t.image.height(), kSide), image.data() + 16, kSide);
  } else {
    // The course palette's colours are straight: taken as they stand.
    std::vector<uint8_t> record(16 + 256 * 4, 0);
    record[0] = 0x2A, record[4] = 0, record[5] = 1, record[6] = 1, record[13] = 0x80;
    std::memcpy(record.data() + 16, course.palette.data(), 256 * 4);
    image = LoadShapeTexture(t.image.data(), record.data(), kSide, format, false);
  }
  if (image.empty()) return nullptr;
  return UploadCachedTexture(image.data(), kSide, format, format == 2 ? 4 : 0, static_cast<uint32_t>(index), 1,
                             format == 2 ? course.palette.data() : nullptr, &t.cache);
}

intptr_t TerrainTexture(int index) {
  // Through the cache where it runs: the hole's upload holds them locked; one the cache let go goes up again.
  TextureCacheEntry*& held = CurrentCourseScene().textures[static_cast<size_t>(index)].cache;
  if (TextureHandleIsValid(held, static_cast<uint32_t>(index)) || UploadTerrainTexture(index))
    return UseCachedTexture(held);
  return Made(gTextures.terrain[index], CurrentCourseScene().textures[static_cast<size_t>(index)].image, 4);
}

int SpriteTextureFormat(bool alternative);

// A video pool of the cache for textures of this side and format; while the cache is away, one in the tables the
// configuration makes it from (so a picture looks the same with the cache and without it).
bool HasVideoPool(int side, int format) {
  if (TextureCacheActive()) {
    for (const TextureCachePool* p : GetTextureCache().chain[1])
      if (p->widthKey == side - 1 && p->heightKey == side - 1 && p->format == format) return true;
    return false;
  }
  const bool configurationA = gRenderStart.backEndKind == 1 || gRenderStart.backEndKind == 7;
  const TexturePoolTables tables = PoolTablesFor(
      configurationA, GraphicsPref(configurationA ? kPrefObjectTextureDepth : kPrefTerrainDetail));
  for (const TexturePoolDesc* d = tables.baseVideo; d && d->slots; ++d)
    if (d->widthKey == side - 1 && d->heightKey == side - 1 && d->format == format) return true;
  return false;
}

// The course palette as a straight 32-bit palette record.
const std::vector<uint8_t>& CoursePaletteRecord() {
  static std::vector<uint8_t> record;
  record.assign(16 + 256 * 4, 0);
  record[0] = 0x2A, record[5] = 1, record[6] = 1, record[13] = 0x80;
  std::memcpy(record.data() + 16, CurrentCourseScene().palette.data(), 256 * 4);
  return record;
}

// An 8-bit course image converted as the course loader converts its graphics: a graphic record over the image with
// the course palette behind it, turned into a texture image of `side` in `format` (entry 255 clear when `cutOut`).
// Empty when it cannot be.
std::vector<uint8_t> ConvertCourseImage(const CourseImage& image, int side, int format, bool cutOut) {
  const int32_t w = image.width(), h = image.height();
  if (!image.present() || w < 1 || h < 1 || image.shape.size() < 16 + static_cast<size_t>(w) * h) return {};
  const std::vector<uint8_t>& palette = CoursePaletteRecord();
  const size_t pictureBytes = 16 + static_cast<size_t>(w) * h;
  GraphicRecord record{};
  record.pixelHandle = MemAllocHandle(pictureBytes + palette.size(), MEM_ZEROFILL);
  auto* block = record.pixelHandle ? static_cast<uint8_t*>(MemLock(record.pixelHandle)) : nullptr;
  if (!block) {
    if (record.pixelHandle) MemFreeHandle(record.pixelHandle);
    return {};
  }
  std::memcpy(block, image.data(), pictureBytes);
  std::memcpy(block + pictureBytes, palette.data(), palette.size());
  shapesetnext(block, static_cast<int32_t>(pictureBytes));
  MemUnlock(record.pixelHandle);
  record.type = 1;
  record.depth = 8;
  record.width = w, record.height = h;
  std::vector<uint8_t> texture;
  if (ConvertGraphicToTexture(&record, side, format, cutOut) == 0 && GfxLock(&record) == 0 && record.shape) {
    const size_t bytes = 16 + static_cast<size_t>(side) * side * 2;
    if (MemHandleSize(record.lockedHandle) >= bytes) texture.assign(record.shape, record.shape + bytes);
    GfxUnlock(&record);
  }
  GfxFree(&record);
  return texture;
}

// Converted already, and usable: one converted while the cache was away, in a format it keeps no pool of, is
// converted again for it.
bool Converted(const CourseTexture& t) {
  return t.tried && !(TextureCacheActive() && !t.image.empty() && !HasVideoPool(t.side, t.format));
}

// The texture image of a course image, converted on first use: cut out (entry 255 clear) in the sprite format, or
// the other one where the cache has no pool of that side for it; an `opaque` image in 5-6-5 where it has.
CourseTexture& ConvertedTexture(CourseTexture& t, const CourseImage& image, int side, bool opaque = false) {
  if (Converted(t)) return t;
  t.tried = true;
  t.side = side;
  t.entry = nullptr;
  const int formats[3] = {opaque ? 4 : SpriteTextureFormat(false), opaque ? SpriteTextureFormat(false) : SpriteTextureFormat(true),
                          SpriteTextureFormat(true)};
  t.format = formats[0];
  for (int format : formats)
    if (HasVideoPool(side, format)) {
      t.format = format;
      break;
    }
  // Where the scene's textures are palettised the image keeps its palette indices (format 2): cut out by the colour
  // key that entry 255 holds when drawn.
  if (SceneTexturesPalettised() && HasVideoPool(side, 2) && image.present() && image.width() <= side &&
      image.height() <= side && image.shape.size() >= 16 + static_cast<size_t>(image.width()) * image.height()) {
    t.format = 2;
    t.image.assign(16 + static_cast<size_t>(side) * side, 255);
    std::memcpy(t.image.data(), image.data(), 16);
    CopyIndexedRows(image.pixels(), image.width(), image.height(), t.image.data() + 16, side);
    if (opaque) ExtendTextureToSquare(t.image, t.format, image.width(), image.height(), side);
    return t;
  }
  t.image = ConvertCourseImage(image, side, t.format, !opaque);
  // An opaque picture is drawn filtered: what lies beyond its edges in the square (the key colour) would tint them.
  if (opaque) ExtendTextureToSquare(t.image, t.format, image.width(), image.height(), side);
  return t;
}

// The texture of a converted course image and the share of it the image covers: the cache's under `stamp`,
// uploaded again when the cache let it go (none when it has no room for it); without the cache a module texture of
// its own with the same texels, so both draw the same picture.
ScreenTexture CourseScreenTexture(CourseTexture& t, uint32_t stamp, uint8_t weight) {
  if (t.image.empty()) return {};
  const bool indexed = t.format == 2;
  if (TextureCacheActive()) {
    if (!TextureHandleIsValid(t.entry, stamp) &&
        !UploadCachedTexture(t.image.data(), t.side, t.format, indexed ? 4 : 0, stamp, weight,
                             indexed ? CurrentCourseScene().palette.data() : nullptr, &t.entry))
      return {};
    return CachedScreenTexture(t.entry);
  }
  if (!t.ownTried && vortellive.talloc && vortellive.tupdate) {
    t.ownTried = true;
    t.own = vortellive.talloc(t.side, t.side, t.format, indexed ? 4 : 0, 0);
    if (t.own) vortellive.tupdate(t.own, t.image.data() + 16, indexed ? CurrentCourseScene().palette.data() : nullptr);
  }
  ScreenTexture texture;
  texture.handle = t.own;
  texture.uExtent = static_cast<float>(std::min<int32_t>(shapewidth(t.image.data()), t.side)) / static_cast<float>(t.side);
  texture.vExtent = static_cast<float>(std::min<int32_t>(shapeheight(t.image.data()), t.side)) / static_cast<float>(t.side);
  return texture;
}
intptr_t CachedCourseTexture(CourseTexture& t, uint32_t stamp, uint8_t weight) {
  return CourseScreenTexture(t, stamp, weight).handle;
}

// An object's picture packed into its texture square (the picture's size rounded up to a power of two, at most
// 256), standing on the square's bottom edge, which its quads map whole.
CourseTexture& ObjectTextureImage(int type, bool alternate) {
  CourseTexture& t = gTextures.objectImages[type][alternate];
  if (Converted(t)) return t;
  const ObjectType& o = CurrentCourseScene().objectTypes[static_cast<size_t>(type)];
  const CourseImage& image = alternate ? o.alternate : o.image;
  const int32_t side = std::min(256, RoundTextureSize(std::max(image.width(), image.height())));
  CourseImage packed;
  if (image.present()) packed.shape = PackObjectShape(image.data(), image.shape.size(), side, side, side, 255, true);
  return ConvertedTexture(t, packed, side);
}

// Objects through the cache: the type's stamp is its number + 400 (+ 256 for its alternate picture).
intptr_t ObjectTexture(int type, bool alternate) {
  return CachedCourseTexture(ObjectTextureImage(type, alternate),
                             400u + static_cast<uint32_t>(type) + (alternate ? 256u : 0u), 1);
}

// A horizon piece (or its second part) as a texture image of the piece's side.
CourseTexture& HorizonTextureImage(int piece, bool second) {
  CourseTexture& t = gTextures.horizonImages[piece][second];
  if (Converted(t)) return t;
  const HorizonPanel& p = CurrentCourseScene().horizon[static_cast<size_t>(piece)];
  const CourseImage& image = second ? p.second : p.image;
  return ConvertedTexture(t, image, std::clamp(CurrentCourseScene().horizonTextureSide, 8, 256));
}

// A sky-dome image as a texture image: the sky's in the course's sky square, opaque; the skyline's in a square of
// 64, 128 or 256 by its larger size, cut out.
CourseTexture& SkyImageTexture(const CourseImage& image, bool horizon) {
  const int32_t larger = std::max(image.width(), image.height());
  const int side = horizon ? (larger <= 64 ? 64 : larger <= 128 ? 128 : 256)
                           : std::clamp(CurrentCourseScene().skyTextureSide, 8, 256);
  return ConvertedTexture(gTextures.skyImages[&image], image, side, !horizon);
}

// Every texture of the course made in the module now: how many were made.
int MakeCourseTextures() {
  const CourseSceneData& course = CurrentCourseScene();
  int made = 0;
  for (int i = 0; i < kTerrainTextures && static_cast<size_t>(i) < course.textures.size(); ++i)
    if (course.textures[static_cast<size_t>(i)].image.present() && TerrainTexture(i)) ++made;
  for (int t = 0; t < kObjectTypes && static_cast<size_t>(t) < course.objectTypes.size(); ++t) {
    const ObjectType& type = course.objectTypes[static_cast<size_t>(t)];
    if (type.image.present() && ObjectTexture(t, false)) ++made;
    if (type.alternate.present() && ObjectTexture(t, true)) ++made;
  }
  for (int i = 0; i < kHorizonPanels && static_cast<size_t>(i) < course.horizon.size(); ++i) {
    if (!course.horizon[static_cast<size_t>(i)].image.present()) continue;
    if (CachedCourseTexture(HorizonTextureImage(i, false), 50u + static_cast<uint32_t>(i), 10) != 0) ++made;
  }
  return made;
}

uint8_t* At(uint32_t offset) {
  return (offset & SceneRecordBuffer::kInSprites) ? gBuffer.sprites.data() + (offset & ~SceneRecordBuffer::kInSprites)
                                                   : gBuffer.bytes.data() + offset;
}

template <typename R>
R Read(uint32_t offset) {
  R r;
  std::memcpy(&r, At(offset), sizeof r);
  return r;
}

void AppendMain(uint32_t offset) {
  if (gBuffer.mainTail == SceneRecordBuffer::kNone) {
    gBuffer.mainHead = offset;
  } else {
    DeferredDrawRecord tail;
    std::memcpy(&tail, At(gBuffer.mainTail), sizeof tail);
    tail.next = offset;
    std::memcpy(At(gBuffer.mainTail), &tail, sizeof tail);
  }
  gBuffer.mainTail = offset;
  gBuffer.cost += kCostPerRecord;
}

// The late list: pushed at its head, drawn after the main list.
void AppendLate(uint32_t offset) {
  DeferredDrawRecord h;
  std::memcpy(&h, At(offset), sizeof h);
  h.next = gBuffer.lateHead;
  std::memcpy(At(offset), &h, sizeof h);
  gBuffer.lateHead = offset;
  gBuffer.cost += kCostPerRecord;
}

// Room for `size` bytes in the record buffer (the sprite buffer when `sprite`); kNone when the buffer is full.
uint32_t Take(uint32_t size, bool sprite) {
  if (sprite) {
    if (gBuffer.spritePosition + size > gBuffer.sprites.size()) return SceneRecordBuffer::kNone;
    const uint32_t at = gBuffer.spritePosition;
    gBuffer.spritePosition += size;
    return at | SceneRecordBuffer::kInSprites;
  }
  if (gBuffer.position + size > gBuffer.bytes.size()) return SceneRecordBuffer::kNone;
  const uint32_t at = gBuffer.position;
  gBuffer.position += size;
  return at;
}

void SetTexture(intptr_t texture) {
  if (vortellive.settexture) vortellive.settexture(texture);
}

void DrawQuad(const VortelVertex v[4]) {
  if (vortellive.drawquad) vortellive.drawquad(&v[0], &v[1], &v[2], &v[3]);
}

void DrawRectPart(float left, float top, float right, float bottom, float z, float q, uint32_t colour, float u0,
                  float v0, float u1, float v1) {
  const VortelVertex v[4] = {{left, top, z, q, colour, 0xFF000000u, u0, v0},
                             {right, top, z, q, colour, 0xFF000000u, u1, v0},
                             {right, bottom, z, q, colour, 0xFF000000u, u1, v1},
                             {left, bottom, z, q, colour, 0xFF000000u, u0, v1}};
  DrawQuad(v);
}

void DrawRect(float left, float top, float right, float bottom, float z, float q, uint32_t colour, float u1, float v1) {
  DrawRectPart(left, top, right, bottom, z, q, colour, 0.0f, 0.0f, u1, v1);
}

// The handlers.
// Water is drawn in the key colour, without fog, for the reflection that finds it in the picture read back.
[[maybe_unused]] constexpr uint32_t kWaterMarkerSlot = 0xFFFFu, kWaterMarkerColour = 0xFFFF00FFu;
bool gFogOn = false;

// With fog, or for a view of projection kind 0, the module draws the water's reflection itself: water is left out of
// the frame (its tiles keep their water texels clear) and the sky is drawn a second time mirrored below the water's
// far edge on the screen, so the lake shows it. Otherwise, and in the water pass, the water is drawn in the key
// colour and reflected over the picture read back.
struct WaterLine {
  bool on = false;
  int32_t row = 0;     // the topmost screen row of the water seen
  float level = 0.0f;  // twice the surface's height (a height h mirrors to level - h)
};
WaterLine gWaterLine;
// Whether this frame draws water in the key colour; the water pass's redraw gives it its own texture instead.
bool gWaterKeyed = true;
bool KeyedWater(uint8_t surface) { return gWaterKeyed && IsWaterSurface(surface); }

// A water marker: untextured, in the key colour, without fog; through the clipper when it reaches past the view.
void DrawFlatQuadRecord(uint32_t offset) {
  auto r = Read<QuadRecord>(offset);
  if (!vortellive.drawquad || !vortellive.drawtri) return;
  SetTexture(0);
  if (gFogOn && vortellive.setstate) vortellive.setstate(21, 0);
  if (r.word == 0) {
    DrawQuad(r.v);
  } else if (!((r.outcodes[0] | r.outcodes[1] | r.outcodes[2] | r.outcodes[3]) & kClipNear)) {
    const VortelVertex* v[4] = {&r.v[0], &r.v[1], &r.v[2], &r.v[3]};
    rasterquad(v, r.outcodes);
  }
  if (gFogOn && vortellive.setstate) vortellive.setstate(21, 1);
}

void DrawTexturedQuadRecord(uint32_t offset) {
  const auto r = Read<QuadRecord>(offset);
  SetTexture(TerrainTexture(static_cast<int>(r.word)));
  DrawQuad(r.v);
}

// A cell reaching past the view, drawn through the clipper unless a corner lies behind the eye.
void DrawCachedQuadRecord(uint32_t offset) {
  auto r = Read<CachedQuadRecord>(offset);
  if ((r.outcodes[0] | r.outcodes[1] | r.outcodes[2] | r.outcodes[3]) & kClipNear) return;
  const intptr_t texture = TerrainTexture(static_cast<int>(r.slot));
  if (!texture || !vortellive.drawquad || !vortellive.drawtri) return;
  SetTexture(texture);
  const VortelVertex* v[4] = {&r.v[0], &r.v[1], &r.v[2], &r.v[3]};
  rasterquad(v, r.outcodes);
}

// The outcodes of four vertices; false when all four share a side (nothing of the quad is in view).
bool QuadOutcodes(const VortelVertex v[4], uint8_t codes[4]) {
  for (int k = 0; k < 4; ++k) clipcode(&v[k], &codes[k]);
  return (codes[0] & codes[1] & codes[2] & codes[3]) == 0;
}

bool gMarkerDrawn = false;
// How far behind its tile a partly-water tile's marker lies.
constexpr float kTileMarkerLift = 0.00025f;

bool EmitWaterMarker(const VortelVertex v[4], HardwareFrameStats& stats, float lift = 0.0f) {
  QuadRecord r{{kRecordFlatQuad, SceneRecordBuffer::kNone}, {v[0], v[1], v[2], v[3]}, {}, 0};
  if (!QuadOutcodes(r.v, r.outcodes)) return false;
  const uint32_t at = Take(kFlatQuadBytes, false);
  if (at == SceneRecordBuffer::kNone) return false;
  r.word = (r.outcodes[0] | r.outcodes[1] | r.outcodes[2] | r.outcodes[3]) ? 1 : 0;
  for (VortelVertex& c : r.v) c.colour = kWaterMarkerColour, c.specular = 0, c.z += lift;
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
  gMarkerDrawn = true;
  ++stats.waterMarkers;
  return true;
}

// An object's palette-index texture is cut out by the colour key: its palette (the course's, entry 255 the frame's
// key) goes first; afterwards the course palette, no key and no transparency again.
void BeginKeyedObject() {
  const std::array<uint32_t, 256>& palette = CurrentCourseScene().palette;
  if (vortellive.tupdate) vortellive.tupdate(0, nullptr, palette.data());
  if (!vortellive.setstate) return;
  vortellive.setstate(10, 1);
  vortellive.setstate(12, static_cast<intptr_t>(palette[255]));
}
void EndKeyedObject() {
  if (vortellive.tupdate) vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
  if (!vortellive.setstate) return;
  vortellive.setstate(12, static_cast<intptr_t>(0xFF000000u));
  vortellive.setstate(10, 0);
}

void DrawOverlaySprite(uint32_t offset) {
  const auto r = Read<OverlaySpriteRecord>(offset);
  const bool keyed = ObjectTextureImage(static_cast<int>(r.image), r.alternate != 0).format == 2;
  // A picture of another format is cut out by its alpha: a keyed one before it left transparency off.
  if (keyed) BeginKeyedObject();
  else if (vortellive.setstate) vortellive.setstate(10, 2);
  SetTexture(ObjectTexture(static_cast<int>(r.image), r.alternate != 0));
  DrawRect(r.left, r.top, r.right, r.bottom, r.z, r.q, r.colour, r.u1, r.v1);
  if (keyed) EndKeyedObject();
}
// The pin's flag: the flag's picture standing on the record's foot, sized by the record's height, then the pole.
void DrawFlagRecord(uint32_t offset) {
  const auto r = Read<FlagRecord>(offset);
  // The hole's own pin picture (the cloth is the flag animation's, hung from the top noted with the record); views
  // of kinds 1 and 2 show their own flag, the pin's alternative picture, where the course has one.
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const bool alternate = (gFrameViewKind == 1 || gFrameViewKind == 2) && pin.alternate.present();
  const CourseImage& image = alternate ? pin.alternate : pin.image;
  if (!image.present()) return;
  const float scale = r.height / static_cast<float>(std::max(1, image.height()));
  const float w = static_cast<float>(image.width()) * scale;
  const float left = std::floor(r.foot.x - static_cast<float>(shapecentrex(image.data())) * scale);
  const float top = std::floor(r.foot.y - r.height);
  const bool keyed = ObjectTextureImage(kPinObjectType, alternate).format == 2;
  if (keyed) BeginKeyedObject();
  else if (vortellive.setstate) vortellive.setstate(10, 2);
  SetTexture(ObjectTexture(kPinObjectType, alternate));
  DrawRect(left, top, left + std::max(1.0f, std::floor(w)), std::floor(r.foot.y), r.foot.z, r.foot.q, 0xFFFFFFFFu, 1.0f,
           1.0f);
  if (keyed) EndKeyedObject();
  SetTexture(0);
  if (vortellive.drawline) DrawScreenLine(std::floor(r.foot.x), top, std::floor(r.foot.x), std::floor(r.foot.y), r.foot.z, 0xFFF0F0F0u);
}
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

void FilterTextures(bool on);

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

TileStaging TerrainTileStaging = TileStaging::kStagingSlots;

void InitTileImages(bool hardware) {
  SharedTiles() = TileImages{};
  ClearObjectClearZone();
  // The card's tile image, as large as a tile can be (64 texels square at 16 bits), its header written.
  if (hardware) TileImage(64, 2);
}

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

// The pools of composed tiles: terrain tiles 16 and 64 texels square, plain and keyed, and the shadow masks' tiles.
enum TilePool { kPlain16, kPlain64, kKeyed16, kKeyed64, kShadow16, kTilePools };
// Slots of each pool holding a tile this frame drew. Cells near the tee want more tiles than some pools have slots;
// were each new tile to evict the oldest, a frame would push out the tiles the next frame wants first, and every
// tile would be composed anew every frame. Once this frame holds all of a pool's slots, further tiles go through
// one texture of their own and the pool keeps what it holds.
struct TilePoolUse {
  uint32_t held = 0, slots = 0;
  bool looked = false;
};
TilePoolUse gTileUse[kTilePools];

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

}  // namespace

// The first pool configuration (the Glide modules and the software module) keeps the scene's textures as palette
// indices.
bool SceneTexturesPalettised() { return gRenderStart.backEndKind == 1 || gRenderStart.backEndKind == 7; }

uint32_t FrameColourKey(const CourseSceneData& course) {
  const CourseImage& water = course.textures[5].image;
  if (!water.present()) return course.palette[255];
  int second = 0;
  const int first = MostUsedShapeColour(water.data(), true, 255, &second);
  const uint32_t a = course.palette[static_cast<size_t>(first)], b = course.palette[static_cast<size_t>(second)];
  uint32_t key = ((a | b) & 0xFF000000u);
  for (int shift : {16, 8, 0}) key |= ((((a >> shift) & 255u) + ((b >> shift) & 255u)) / 2u) << shift;
  // A key that some colour of the course already is would cut that colour out too. Entry 255 holds the last
  // frame's key: left out of the test (as a copy of entry 254), else the key would change every other frame.
  std::vector<uint8_t> record(16 + 256 * 4, 0);
  std::memcpy(record.data() + 16, course.palette.data(), 255 * 4);
  std::memcpy(record.data() + 16 + 255 * 4, &course.palette[254], 4);
  for (int tries = 0; tries < 10 && PaletteHasColour(record.data(), key); ++tries) key += tries < 2 ? 2u : 0x100u;
  return key;
}

namespace {

// The sprite images' texture format: 4-4-4-4 on the cards of the second pool configuration, 1-5-5-5 on the first;
// a configuration without a pool of the piece's side for it takes the other.
int SpriteTextureFormat(bool alternative) {
  const bool configurationA = gRenderStart.backEndKind == 1 || gRenderStart.backEndKind == 7;
  return configurationA != alternative ? 3 : 7;
}

// 1-5-5-5 texels as the format's: 4-4-4-4 keeps the top bit of alpha, as 0 or 15.
uint16_t SpriteTexel(uint16_t p, int format) {
  if (format == 3) return p;
  const uint16_t a = (p & 0x8000u) ? 0xF000u : 0u;
  return static_cast<uint16_t>(a | ((p >> 11) & 15u) << 8 | ((p >> 6) & 15u) << 4 | ((p >> 1) & 15u));
}

// One piece of a sprite (its `width` x `rows` texels at the top left of a `side` square) into the texture cache
// under `stamp`: the static sprite image refilled, then uploaded. Null when the cache has no room for it.
TextureCacheEntry* UploadSpritePiece(const std::vector<uint16_t>& texels, int32_t side, int32_t width, int32_t rows,
                                     uint32_t stamp) {
  static std::vector<uint8_t> image;
  for (bool alternative : {false, true}) {
    const int format = SpriteTextureFormat(alternative);
    image.assign(16 + texels.size() * 2, 0);
    const uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(rows);
    std::memcpy(image.data() + 4, &w, 2);
    std::memcpy(image.data() + 6, &h, 2);
    auto* out = reinterpret_cast<uint16_t*>(image.data() + 16);
    for (size_t k = 0; k < texels.size(); ++k) out[k] = SpriteTexel(texels[k], format);
    if (TextureCacheEntry* e = UploadCachedTexture(image.data(), side, format, 0, stamp, 1, nullptr, nullptr)) return e;
  }
  return nullptr;
}

// A cached picture of `width` x `height` texels laid over a screen rectangle, cut to the view: its texels u0..u1,
// v0..v1, or the whole picture when `whole`.
void DrawPictureOverRect(TextureCacheEntry* e, int32_t width, int32_t height, const int32_t rect[4], float z,
                         uint32_t colour, bool whole, float u0, float v0, float u1, float v1, const TGolfView& view) {
  const ScreenTexture t = CachedScreenTexture(e, width, height);
  const int32_t clip[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
  if (whole) {
    DrawTexturedScreenQuad(rect, z, t, clip, colour, false);
    return;
  }
  const float su = t.uExtent / static_cast<float>(width), sv = t.vExtent / static_cast<float>(height);
  DrawTexturedScreenQuadPart(rect, z, t, clip, colour, u0 * su, v0 * sv, u1 * su, v1 * sv);
}

void RestoreCoursePalette();

// A billboard sprite as a palette texture (index-alpha texels, its widened palette sent with the upload) where the
// scene's textures are palettised; the course palette goes back afterwards. False when the picture cannot be one
// (a two-piece or scaled picture): it then goes as direct colour.
bool DrawSceneSpriteIndexAlpha(const SceneSpriteRecord& r, const uint8_t* picture, const SpriteFit& fit,
                               const TGolfView& view) {
  static std::vector<uint16_t> texels;
  uint32_t palette[256];
  if (!ConvertSceneSpriteIndexAlpha(r.file, picture, fit, texels, palette)) return false;
  static std::vector<uint8_t> image;
  image.assign(16 + texels.size() * 2, 0);
  const uint16_t w = static_cast<uint16_t>(fit.width), h = static_cast<uint16_t>(fit.height);
  std::memcpy(image.data() + 4, &w, 2);
  std::memcpy(image.data() + 6, &h, 2);
  std::memcpy(image.data() + 16, texels.data(), texels.size() * 2);
  const uint32_t stamp = fit.kind == SpriteClass::kSmall ? 312u : 311u;
  TextureCacheEntry* e = UploadCachedTexture(image.data(), fit.side, 9, 4, stamp, 1, palette, nullptr);
  if (!e) return false;
  const VortelVertex& a = r.anchor;
  const float sw = static_cast<float>(shapewidth(r.entry)) * r.scale, sh = static_cast<float>(shapeheight(r.entry)) * r.scale;
  const float left = std::floor(a.x - static_cast<float>(shapecentrex(r.entry)) * r.scale);
  const float up = std::floor(a.y - static_cast<float>(shapecentrey(r.entry)) * r.scale);
  (void)view;
  if (vortellive.setstate) vortellive.setstate(10, 2);
  const ScreenPointZ q[4] = {{left, up, a.z}, {left + sw, up, a.z}, {left + sw, up + sh, a.z}, {left, up + sh, a.z}};
  DrawTexturedQuadPoints(q, CachedScreenTexture(e), 0xFFFFFFFFu, false);
  ReleaseCachedTexture(e, false);
  if (gStats) ++gStats->spritePieces;
  RestoreCoursePalette();
  if (vortellive.setstate) vortellive.setstate(10, 0);
  return true;
}

void DrawSceneSprite(const SceneSpriteRecord& r, const TGolfView& view) {
  const VortelVertex& a = r.anchor;
  const float viewW = static_cast<float>(view.viewWidth), viewH = static_cast<float>(view.viewHeight);
  if (a.x < -400.0f || a.x > viewW + 400.0f || a.y < -400.0f || a.y > viewH + 400.0f) return;
  if (!r.entry) {
    const uint32_t c = r.colour;
    const uint32_t argb = 0xFF000000u | ((c >> 11) & 31u) << 19 | ((c >> 5) & 63u) << 10 | (c & 31u) << 3;
    DrawScreenQuad(a.x, a.y, a.z, r.width, r.height, argb);
    return;
  }
  // A wide movie frame goes to the card 256 wide; on the screen it keeps its own size.
  static std::vector<uint8_t> narrowed;
  const uint8_t* picture = NarrowWideMovieFrame(r.entry, r.movieFrame != 0, narrowed);
  const SpriteFit fit = FitSceneSprite(shapewidth(picture), shapeheight(picture), r.movieFrame != 0);
  static std::vector<uint16_t> top, bottom;
  if (SceneTexturesPalettised() && r.width <= 0.0f && DrawSceneSpriteIndexAlpha(r, picture, fit, view)) return;
  SpritePieceRows rows;
  if (!ConvertSceneSprite(r.file, picture, fit, top, bottom, &rows)) return;
  if (r.width > 0.0f && fit.kind != SpriteClass::kTwoPiece) {
    // A part of the picture laid over a rectangle (the pitch mark, pictures placed by size).
    TextureCacheEntry* e = UploadSpritePiece(top, fit.side, fit.width, fit.height,
                                             fit.kind == SpriteClass::kSmall ? 312u : 311u);
    if (!e) return;
    const int32_t rect[4] = {static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), static_cast<int32_t>(a.x + r.width),
                             static_cast<int32_t>(a.y + r.height)};
    const bool whole = !(r.srcRight > r.srcLeft && r.srcBottom > r.srcTop);
    if (vortellive.setstate) vortellive.setstate(10, 2);
    DrawPictureOverRect(e, shapewidth(r.entry), shapeheight(r.entry), rect, a.z, r.tint, whole,
                        static_cast<float>(r.srcLeft), static_cast<float>(r.srcTop), static_cast<float>(r.srcRight),
                        static_cast<float>(r.srcBottom), view);
    if (vortellive.setstate) vortellive.setstate(10, 0);
    ReleaseCachedTexture(e, false);
    return;
  }
  const float w = static_cast<float>(shapewidth(r.entry)) * r.scale;
  const float h = static_cast<float>(shapeheight(r.entry)) * r.scale;
  const float left = std::floor(a.x - static_cast<float>(shapecentrex(r.entry)) * r.scale);
  const float up = std::floor(a.y - static_cast<float>(shapecentrey(r.entry)) * r.scale);
  // The screen row where a row of the fitted picture begins.
  const auto rowY = [&](int32_t row) { return up + h * static_cast<float>(row) / static_cast<float>(fit.height); };
  const float split = rowY(rows.topRows);
  const uint32_t topStamp = fit.kind == SpriteClass::kSmall ? 312u : fit.kind == SpriteClass::kMedium ? 311u : 300u;
  // Each piece is let go once drawn, so the next sprite finds the slot free.
  auto piece = [&](const std::vector<uint16_t>& texels, int32_t rows, uint32_t stamp, float y0, float y1) {
    TextureCacheEntry* e = UploadSpritePiece(texels, fit.side, fit.width, rows, stamp);
    if (!e) return;
    const ScreenPointZ q[4] = {{left, y0, a.z}, {left + w, y0, a.z}, {left + w, y1, a.z}, {left, y1, a.z}};
    DrawTexturedQuadPoints(q, CachedScreenTexture(e), 0xFFFFFFFFu, false);
    ReleaseCachedTexture(e, false);
    if (gStats) ++gStats->spritePieces;
  };
  if (vortellive.setstate) vortellive.setstate(10, 2);
  // The top piece is left out when it lies wholly above the view.
  if (split > static_cast<float>(view.viewTop)) piece(top, rows.topRows, topStamp, up, split);
  if (fit.kind == SpriteClass::kTwoPiece && rows.bottomRows > 0)
    piece(bottom, rows.bottomRows, 301u, rowY(rows.bottomFirst), rowY(rows.bottomFirst + rows.bottomRows));
  if (vortellive.setstate) vortellive.setstate(10, 0);
}

// Per texture slot with batches: its texture once, then each batch of its chain (newest first) as one quad mesh.
void DrawSceneSpriteRecord(uint32_t offset, const TGolfView& view) { DrawSceneSprite(Read<SceneSpriteRecord>(offset), view); }

void DrawTextureBatches() {
  for (int slot = 0; slot < kTextureSlots; ++slot) {
    uint32_t b = gBuffer.openBatch[slot];
    if (b == SceneRecordBuffer::kNone) continue;
    SetTexture(TerrainTexture(slot));
    for (; b != SceneRecordBuffer::kNone; b = Read<DeferredDrawRecord>(b).next) {
      const auto* batch = reinterpret_cast<const TextureBatch*>(At(b));
      uint32_t count;
      std::memcpy(&count, At(b + offsetof(TextureBatch, count)), sizeof count);
      if (vortellive.drawquadmesh) vortellive.drawquadmesh(static_cast<int32_t>(count), batch->v, batch->index);
    }
  }
}

// Cut-out images are sampled to the nearest texel: their edges then stay whole or clear, and nothing behind them,
// drawn later, is turned away by a half-clear edge. The ground is filtered.
void FilterTextures(bool on) {
  if (vortellive.setstate) vortellive.setstate(7, on ? 1 : 0);
}

// Set while a frame is drawn through the module (its scene is open): the key filter swallows the task-switch keys
// meanwhile.
std::atomic<bool> gSceneHoldsKeys{false};
struct SceneKeysHeld {
  SceneKeysHeld() { gSceneHoldsKeys = true; }
  ~SceneKeysHeld() { gSceneHoldsKeys = false; }
};

std::vector<SceneSprite> gPictures;  // the pictures the frame's screen texture records name
void DrawScreenTextureRecord(uint32_t offset);
void DrawScreenRectRecord(uint32_t offset);
void DrawTriangleRecord(uint32_t offset);

void RunRecord(uint32_t r, uint32_t handler) {
  switch (handler) {
    case kRecordTexturedQuad: DrawTexturedQuadRecord(r); break;
    case kRecordFlatQuad: DrawFlatQuadRecord(r); break;
    case kRecordCachedQuad: DrawCachedQuadRecord(r); break;
    case kRecordOverlaySprite: DrawOverlaySprite(r); break;
    case kRecordFlag: DrawFlagRecord(r); break;
    case kRecordSkyRect: DrawSkyRectRecord(r); break;
    case kRecordTerrainTile: DrawTerrainTileRecord(r); break;
    case kRecordShadeOverlay: DrawShadeOverlayRecord(r); break;
    case kRecordSceneSprite:
      if (gView) DrawSceneSpriteRecord(r, *gView);
      break;
    case kRecordScreenTexture: DrawScreenTextureRecord(r); break;
    case kRecordScreenRect: DrawScreenRectRecord(r); break;
    case kRecordTriangle: DrawTriangleRecord(r); break;
    default: break;
  }
}

// The object sprites gathered by image: each bucket's in the order they came, one texture a bucket.
void DrawOverlaySpriteList() {
  for (int image = 0; image < SceneRecordBuffer::kSpriteBuckets; ++image)
    for (uint32_t r = gBuffer.bucketHead[image]; r != SceneRecordBuffer::kNone;) {
      const auto h = Read<DeferredDrawRecord>(r);
      DrawOverlaySprite(r);
      r = h.next;
    }
}

// Draws what the frame queued: the texture batches, the main list in order, the sprite buckets when asked, then the
// late list (newest first).
void DrawDeferredLists(bool sprites) {
  FilterTextures(true);
  DrawTextureBatches();
  FilterTextures(false);
  for (uint32_t r = gBuffer.mainHead; r != SceneRecordBuffer::kNone;) {
    const auto h = Read<DeferredDrawRecord>(r);
    RunRecord(r, h.handler);
    r = h.next;
  }
  if (sprites) DrawOverlaySpriteList();
  for (uint32_t r = gBuffer.lateHead; r != SceneRecordBuffer::kNone;) {
    const auto h = Read<DeferredDrawRecord>(r);
    RunRecord(r, h.handler);
    r = h.next;
  }
  if (vortellive.flushwindow) vortellive.flushwindow();
  if (gStats) ++gStats->flushes;
}

bool gKeyedSkyOpen;
void ResetSceneLists() {
  gKeyedSkyOpen = false;
  const bool sky = gBuffer.skyDrawn;
  gBuffer.Reset();
  gBuffer.skyDrawn = sky;
}

void ResetSpriteBuckets() { gBuffer.ResetSprites(); }

// A flush that draws the sprite buckets empties them and the sprite buffer; one that does not leaves both.
void Flush(bool sprites = true) {
  DrawDeferredLists(sprites);
  ResetSceneLists();
  if (sprites) ResetSpriteBuckets();
}

// A plain cell's quad into the open batch of its texture slot; a new batch only when it ends before the buffer's
// end, else the quad goes alone on the main list. The bytes of the buffer it took.
uint32_t EmitCellQuad(int slot, const VortelVertex v[4]) {
  uint32_t batch = gBuffer.openBatch[slot];
  uint32_t count = kTextureBatchQuads, used = 0;
  if (batch != SceneRecordBuffer::kNone) std::memcpy(&count, At(batch + offsetof(TextureBatch, count)), sizeof count);
  if (count >= kTextureBatchQuads) {
    const uint32_t fresh = Take(kTextureBatchBytes, false);
    if (fresh == SceneRecordBuffer::kNone) {
      const uint32_t at = Take(kTexturedQuadBytes, false);
      if (at == SceneRecordBuffer::kNone) return 0;
      QuadRecord r{{kRecordTexturedQuad, SceneRecordBuffer::kNone}, {v[0], v[1], v[2], v[3]}, {}, static_cast<uint32_t>(slot)};
      std::memcpy(At(at), &r, sizeof r);
      AppendMain(at);
      if (gStats) ++gStats->loneQuads;
      return kTexturedQuadBytes;
    }
    const QuadRecord head{{kRecordTextureBatch, batch}, {}, {}, static_cast<uint32_t>(slot)};
    std::memcpy(At(fresh), &head, sizeof head);
    batch = fresh;
    count = 0;
    gBuffer.openBatch[slot] = batch;
    used = kTextureBatchBytes;
    if (gStats) ++gStats->batches;
  }
  std::memcpy(At(batch + offsetof(TextureBatch, v) + count * 4 * sizeof(VortelVertex)), v, 4 * sizeof(VortelVertex));
  const uint32_t index[4] = {4 * count, 4 * count + 1, 4 * count + 2, 4 * count + 3};
  std::memcpy(At(batch + offsetof(TextureBatch, index) + count * 4 * sizeof(uint32_t)), index, sizeof index);
  ++count;
  std::memcpy(At(batch + offsetof(TextureBatch, count)), &count, sizeof count);
  gBuffer.cost += kCostPerBatchedQuad;
  if (gStats) ++gStats->batchedQuads;
  return used;
}

// A cell's size on the screen: the larger horizontal extent of its diagonals, the largest vertical extent of its
// edges (whole pixels).
struct CellSize {
  float width, height;
};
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
// The course palette goes back to the card after a piece with its own; only palettised textures use it.
void RestoreCoursePalette() {
  if (SceneTexturesPalettised() && vortellive.tupdate) vortellive.tupdate(0, nullptr, CurrentCourseScene().palette.data());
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

void EmitSkyRect(int32_t panel, const int32_t rect[4], float z, bool fullWidth);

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

int SkyOutcode(const VortelVertex& c, const int32_t rect[4]) {
  return (c.x > static_cast<float>(rect[2]) ? 1 : 0) | (c.x < static_cast<float>(rect[0]) ? 2 : 0) |
         (c.y > static_cast<float>(rect[3]) ? 4 : 0) | (c.y < static_cast<float>(rect[1]) ? 8 : 0);
}

}  // namespace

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
bool HardwareFogOn() { return gFogOn; }
bool HardwareFrameMeasuresWaterLine() { return gWaterLine.on; }

namespace {

}  // namespace

void SceneRecordBuffer::Reset() {
  position = 0;
  mainHead = mainTail = lateHead = kNone;
  for (uint32_t& b : openBatch) b = kNone;
  cost = 0;
  skyDrawn = false;
}

void SceneRecordBuffer::ResetSprites() {
  spritePosition = 0;
  for (int i = 0; i < kSpriteBuckets; ++i) bucketHead[i] = bucketTail[i] = kNone;
}

int AllocHardwareSceneBuffers() {
  FreeHardwareSceneBuffers();
  try {
    gBuffer.bytes.assign(SceneRecordBuffer::kBytes, 0);
    gBuffer.sprites.assign(SceneRecordBuffer::kSpriteBytes, 0);
  } catch (const std::bad_alloc&) {
    FreeHardwareSceneBuffers();
    return 2;
  }
  return 0;
}

void FreeHardwareSceneBuffers() {
  std::vector<uint8_t>().swap(gBuffer.bytes);
  std::vector<uint8_t>().swap(gBuffer.sprites);
  gBuffer.Reset();
  gBuffer.ResetSprites();
}

bool SpritesByImage() { return GraphicsPref(kPrefObjectTextureDepth) == 1; }

bool IsCellFlat(float firstHeight, float oppositeHeight) { return std::fabs(firstHeight - oppositeHeight) < 0.3f; }

SceneRecordBuffer& HardwareRecordBuffer() { return gBuffer; }

float RemapWaterDepth(float z) {
  const DepthBand &land = DepthBands[3], &water = DepthBands[1];
  const float t = std::clamp((z - land.near) / land.range, 0.0f, 1.0f);
  return std::clamp(water.near + t * water.range, water.near, water.far);
}

void MarkLiveDepth(std::vector<uint16_t>& depth) { MarkLiveDepth(depth.data(), depth.size()); }

namespace {

// One table for the 65,536 values the module can give: each camera depth back as the software picture keeps it.
const std::vector<uint16_t>& LiveDepthTable() {
  static std::vector<uint16_t> table;
  if (table.empty()) {
    table.resize(65536);
    const DepthBand& band = DepthBands[3];  // the band mode 3 draws in
    const DepthBand& still = DepthBands[1];  // still water's
    for (size_t v = 0; v < table.size(); ++v) {
      const float f = static_cast<float>(v) / 65535.0f;
      const bool water = f >= still.near && f <= still.far;
      const float g = water ? (f - still.near) / still.range * band.range : f - band.near;
      table[v] = static_cast<uint16_t>(SoftwareDepthValue(g > 0.0f ? g * 1000.0f / band.range : 0.0f, true) | 0x8000 |
                                       (water ? 1 : 0));
    }
  }
  return table;
}

}  // namespace

uint16_t LiveDepthOfModuleValue(uint16_t value) { return LiveDepthTable()[value]; }

uint16_t HardwareBallDepthValue(float depth) {
  TerrainWalk w{};
  w.bandNear = DepthBands[3].near, w.bandRange = DepthBands[3].range;
  const float z = DepthToZ(w, depth - 0.1f) - 0.000018f;
  return static_cast<uint16_t>(std::clamp(z, 0.0f, 1.0f) * 65535.0f);
}

void MarkLiveDepth(uint16_t* depth, size_t count) {
  const std::vector<uint16_t>& table = LiveDepthTable();
  for (size_t k = 0; k < count; ++k) depth[k] = table[depth[k]];
}

void MakeFogTable(int level, bool direct3D, uint8_t table[64]) {
  std::memset(table, 0, 64);
  if (level < 1 || level > 3) return;
  const int k = level - 1;
  float v = 0.0f;
  if (direct3D) {
    static const float kStart[3] = {0, 20, 40}, kStep[3] = {5, 20, 25}, kGrowth[3] = {1.0f, 1.1f, 1.1f},
                       kCeiling[3] = {100, 180, 240};
    for (int i = 0; i < 32; ++i) {
      table[i] = table[63] = static_cast<uint8_t>(std::min(kStart[k] + v, kCeiling[k]));
      v = v * kGrowth[k] + kStep[k];
    }
  } else {
    static const float kStep[3] = {5, 4, 5}, kGrowth[3] = {1.0f, 1.1f, 1.1f};
    for (int i = 32; i < 64; ++i) {
      table[i] = static_cast<uint8_t>(std::min(v, 240.0f));
      v = v * kGrowth[k] + kStep[k];
    }
  }
}

namespace {

// The fog table of the "Fog Density" level; level 0 sends no fog state at all.
void SetFogTable(int fogLevel) {
  gFogOn = false;
  if (!vortellive.setstate || fogLevel < 1 || fogLevel > 3) return;
  static uint8_t table[64];
  MakeFogTable(fogLevel, gRenderStart.backEndKind == 4, table);
  if (vortellive.setstate(21, 1)) {
    gFogOn = true;
    vortellive.setstate(15, static_cast<intptr_t>(0xFFD0E0FFu));
    vortellive.setstate(105, reinterpret_cast<intptr_t>(table));
  }
}

}  // namespace

void SendDefaultRenderStates(int fogLevel) {
  if (!vortellive.setstate) return;
  for (const auto& [state, value] : {std::pair{7, 1}, {5, 1}, {6, 1}, {11, 0}, {4, 1}, {2, 0}})
    vortellive.setstate(state, value);
  SetFogTable(fogLevel);
}

void ForgetHardwareHoleTextures() { DropHardwareTextures(); }

int UploadHoleTextures() {
  if (!vortelbound() || !TextureCacheActive()) return 0;
  int uploaded = 0;
  for (int i = 0; i < kTerrainTextures; ++i)
    if (TextureCacheEntry* e = UploadTerrainTexture(i)) e->lock = 1, ++uploaded;
  // The objects' and the horizon's pictures are converted into texture images once a course; the cache takes them
  // when they are drawn.
  KeepTexturesForCourse();
  const CourseSceneData& course = CurrentCourseScene();
  for (int t = 0; t < kObjectTypes && static_cast<size_t>(t) < course.objectTypes.size(); ++t) {
    if (course.objectTypes[static_cast<size_t>(t)].image.present()) ObjectTextureImage(t, false);
    if (course.objectTypes[static_cast<size_t>(t)].alternate.present()) ObjectTextureImage(t, true);
  }
  for (int i = 0; i < kHorizonPanels && static_cast<size_t>(i) < course.horizon.size(); ++i) {
    if (course.horizon[static_cast<size_t>(i)].image.present()) HorizonTextureImage(i, false);
    if (course.horizon[static_cast<size_t>(i)].second.present()) HorizonTextureImage(i, true);
  }
  // The dome's images too, before its first frame.
  if (course.skyDome) {
    for (const std::vector<SkyImage>* band : {&course.skyTop, &course.skyBottom})
      for (const SkyImage& i : *band)
        if (i.image.present()) SkyImageTexture(i.image, false);
    for (int i = 0; i < std::min(course.horizonCount, kHorizonPanels); ++i)
      for (const CourseImage* image : {&course.horizon[static_cast<size_t>(i)].image, &course.horizon[static_cast<size_t>(i)].second})
        if (image->present()) SkyImageTexture(*image, true);
  }
  return uploaded;
}

size_t ConvertedSkyImages() {
  size_t n = 0;
  for (const auto& [image, t] : gTextures.skyImages) n += t.tried && !t.image.empty();
  return n;
}

int ReloadHardwareHoleTextures() {
  if (!vortellive.talloc || !vortellive.tupdate) return 0;
  KeepTexturesForCourse();
  UploadHoleTextures();
  return MakeCourseTextures();
}

bool HardwareSceneActive() { return gSceneHoldsKeys.load(); }

namespace {

// The skyline row the last frame measured, which a frame that sees no far edge keeps (-1: a quarter of the screen).
int32_t gLastHorizonRow = -1;

}  // namespace

void ResetHardwareHorizonRow() { gLastHorizonRow = -1; }

namespace {

constexpr int kPutterClub = 20;
constexpr uint32_t kCostSprite = 33792, kCostGolferSprite = 132096;
constexpr int kWaterRowLines = 10;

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
HardwareFrame gFrame;

// ---- the sky ------------------------------------------------------------------------------------------------------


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

// ---- cells --------------------------------------------------------------------------------------------------------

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

// ---- objects ------------------------------------------------------------------------------------------------------

// A cell centre's screen vertex at the mean height of the cell's corners (two at the grid's last row), nudged
// nearer; the depth.
float ObjectFootVertex(const HardwareFrame& f, int32_t column, int32_t row, VortelVertex* out) {
  const TerrainWalk& w = f.walk;
  const int32_t c = std::clamp(column, 0, w.W - 1), r = std::clamp(row, 0, w.D - 1);
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(c)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(r)];
  const float x = a.x + b.x + f.halfCell.x, depth = a.z + b.z + f.halfCell.z;
  const int32_t c1 = std::min(c + 1, w.W - 1);
  float h = w.Height(c, r) + w.Height(c1, r);
  if (r + 1 < w.D) h = (h + w.Height(c, r + 1) + w.Height(c1, r + 1)) / 4.0f;
  else h /= 2.0f;
  if (!w.farPhase && depth <= w.lookDistance && h > w.ceiling) h = w.ceiling;
  ProjectVertex(w, x, h, depth, out);
  out->z -= 0.000018f;
  return depth;
}

bool IsCurrentPinCell(const HardwareFrame& f, int32_t column, int32_t row) {
  const HoleSceneData& hole = CurrentHoleScene();
  const int index = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
  return hole.header.pinVertex[static_cast<size_t>(index)] ==
         static_cast<uint32_t>(row) * static_cast<uint32_t>(f.walk.W) + static_cast<uint32_t>(column);
}

TPlayer* ActiveGolfer() {
  TGame* game = CurrentGame();
  if (!game || !game->players) return nullptr;
  const int slot = ActiveGolferRecord ? game->players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
  return game->players->GetPlayer(slot < TPlayerList::kSlots ? slot : static_cast<int>(game->state.currentPlayer));
}

void RouteSprite(HardwareFrame& f, const OverlaySpriteRecord& sprite, int image);

// The picture of the waving flag on its pole (its own height and width), standing on the pin's foot as an object.
void EmitWavingFlag(HardwareFrame& f, const VortelVertex& foot, float depth) {
  const ObjectType& t = CurrentCourseScene().objectTypes[kFlagObjectType];
  if (!t.present) return;
  const float height = static_cast<float>(t.worldHeight) / 65536.0f * f.walk.scale / depth;
  const float width = height * static_cast<float>(t.widthFactor) / 65536.0f;
  const float x0 = std::floor(foot.x - width * static_cast<float>(t.hotSpotFactor) / 65536.0f);
  const float y0 = std::floor(foot.y - height);
  const OverlaySpriteRecord r{{kRecordOverlaySprite, SceneRecordBuffer::kNone}, x0, y0, x0 + std::max(1.0f, std::floor(width)),
                              y0 + std::floor(height), foot.z, foot.q, 0xFFFFFFFFu,
                              static_cast<uint32_t>(kFlagObjectType), 0u, 1.0f, 1.0f, {0, 0}};
  RouteSprite(f, r, kFlagObjectType);
}

// The pin at the current hole's pin cell. With the active golfer's ball on the green in a live view (scene kind 0
// or 1) the flag animation takes the pin over, between shots and during a shot alike: its pending drop happens now,
// and, as in software, the waving flag's picture stands on the pin instead of the pin's record, with no pin point
// noted, so no cloth is placed beside it. Elsewhere the pin's record (its own picture, a bare pole) with its top
// noted; in a live view the flag animation placed there waves the one cloth from that top.
void EmitFlag(HardwareFrame& f, const VortelVertex& foot, float depth, float height) {
  const bool sceneLive = f.sceneKind == 0 || f.sceneKind == 1;
  const TPlayer* active = ActiveGolfer();
  if (sceneLive && active && active->IsBallOnGreen()) {
    if (TFlagAnimation* a = GameFlagAnimation(f.passFlag != 0)) a->DropIfPending();
    EmitWavingFlag(f, foot, depth);
    return;
  }
  const uint32_t at = Take(kFlagRecordBytes, false);
  if (at == SceneRecordBuffer::kNone) return;
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const float width = height * static_cast<float>(pin.widthFactor) / 65536.0f;
  const float imageHeight = static_cast<float>(std::max(1, pin.image.height()));
  const FlagRecord r{{kRecordFlag, SceneRecordBuffer::kNone}, foot, width, height, height / imageHeight};
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
  gBuffer.cost += kCostSprite;
  ++f.stats->flags;
  TGolfView& view = *f.view;
  view.pinScreenPoint = {static_cast<int32_t>(foot.x), static_cast<int32_t>(foot.y - height)};
  view.pinDepthValue = static_cast<uint16_t>(DepthValueForDistance(depth, 3) | (f.passFlag == 0 ? 0x8000 : 0));
  if (f.sceneKind == 0) {
    if (TFlagAnimation* a = GameFlagAnimation(f.passFlag != 0)) a->SetView(f.view);
    // The live picture's pole gets its waving cloth between shots too, as in software.
    if (f.passFlag == 0 && f.view == &MainView) WaveFlagBetweenShots(f.view);
  }
}

// Where an object of the line stands: 0 in the walked span, 1 before its first visible cell, 2 after its end.
enum class ObjectPlace { Inside, Before, After };

// An object's sprite into the sprite buffer: dropped at or in front of the band's near value; else onto the main
// list, or at the tail of its image's bucket when sprites go by image.
void RouteSprite(HardwareFrame& f, const OverlaySpriteRecord& sprite, int image) {
  if (sprite.z <= f.walk.bandNear) return;
  const uint32_t at = Take(kOverlaySpriteBytes, true);
  if (at == SceneRecordBuffer::kNone) return;
  std::memcpy(At(at), &sprite, sizeof sprite);
  ++f.stats->sprites;
  if (!SpritesByImage()) {
    AppendMain(at);
    return;
  }
  const size_t b = static_cast<size_t>(image) & (SceneRecordBuffer::kSpriteBuckets - 1);
  if (gBuffer.bucketTail[b] == SceneRecordBuffer::kNone) {
    gBuffer.bucketHead[b] = at;
  } else {
    DeferredDrawRecord tail;
    std::memcpy(&tail, At(gBuffer.bucketTail[b]), sizeof tail);
    tail.next = at;
    std::memcpy(At(gBuffer.bucketTail[b]), &tail, sizeof tail);
  }
  gBuffer.bucketTail[b] = at;
  ++f.stats->bucketedSprites;
}

void DrawObjectSprite(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind, ObjectPlace place) {
  const int type = static_cast<int>(kind & 0xFF);
  const CourseSceneData& course = CurrentCourseScene();
  const ObjectType& t = course.objectTypes[static_cast<size_t>(type)];
  if (!t.present || !IsObjectShown(type, column, row, f.hasGolfer ? f.golferCell : nullptr)) return;
  if (type == kPinObjectType && (place != ObjectPlace::Inside || !IsCurrentPinCell(f, column, row))) return;
  VortelVertex foot;
  const float depth = ObjectFootVertex(f, column, row, &foot);
  if (depth <= 0.0f) return;
  const float height = static_cast<float>(t.worldHeight) / 65536.0f * f.walk.scale / depth;
  const float width = height * static_cast<float>(t.widthFactor) / 65536.0f;
  if (type == kPinObjectType) {
    EmitFlag(f, foot, depth, height);
    return;
  }
  TGolfView& view = *f.view;
  // Only the height counts: a far thin pole narrower than a pixel still stands in the picture.
  if (height < static_cast<float>(view.minObjectHeight)) return;
  if (ObjectBlocksView(view, t, depth, height)) return;
  const float x0 = std::floor(foot.x - width * static_cast<float>(t.hotSpotFactor) / 65536.0f);
  const float y0 = std::floor(foot.y - height);
  const float x1 = x0 + std::floor(width), y1 = y0 + std::floor(height);
  if (place == ObjectPlace::Before && x1 < f.walk.left) return;
  if (place == ObjectPlace::After && x0 >= f.walk.right) return;
  // The reduced image when it is at least the projected size.
  const bool alternate = t.alternate.present() && t.alternate.width() >= width && t.alternate.height() >= height;
  const OverlaySpriteRecord r{{kRecordOverlaySprite, SceneRecordBuffer::kNone}, x0, y0, x1, y1, foot.z, foot.q,
                              0xFFFFFFFFu, static_cast<uint32_t>(type), alternate ? 1u : 0u, 1.0f, 1.0f, {0, 0}};
  if (HardwareWalkTrace)
    HardwareWalkTrace->objects.push_back({ObjectLineNumber(f.walk.octant, static_cast<uint32_t>(column),
                                                           static_cast<uint32_t>(row), static_cast<uint32_t>(f.walk.W),
                                                           static_cast<uint32_t>(f.walk.D)),
                                          f.walk.s});
  RouteSprite(f, r, type);
}

void DrawObjectSpriteBefore(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind) {
  DrawObjectSprite(f, column, row, kind, ObjectPlace::Before);
}

void DrawObjectSpriteAfter(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind) {
  DrawObjectSprite(f, column, row, kind, ObjectPlace::After);
}

// The walk order's number of the line after those the walk has just finished.
uint32_t WalkLineEnd(const TerrainWalk& w) {
  return ObjectLineNumber(w.octant, static_cast<uint32_t>(std::clamp(w.startC, 0, w.W - 1)),
                          static_cast<uint32_t>(std::clamp(w.startR, 0, w.D - 1)), static_cast<uint32_t>(w.W),
                          static_cast<uint32_t>(w.D)) +
         static_cast<uint32_t>(w.s);
}

// The objects of the lines the walk has just finished.
void EmitLineObjects(HardwareFrame& f) {
  TerrainWalk& w = f.walk;
  const uint32_t lineEnd = WalkLineEnd(w);
  if (w.lineHasFirst && f.objects) {
    const bool byRow = w.kind == LineKind::Columns;
    LineSpan span;
    span.from = f.nextLine, span.to = lineEnd;
    span.first = byRow ? w.firstR : w.firstC;
    const int32_t endC = w.leftC >= 0 ? w.leftC : w.c, endR = w.leftR >= 0 ? w.leftR : w.r;
    span.end = byRow ? endR : endC;
    // Past the line's last cell when it ran to the grid's edge.
    if (w.leftC < 0) span.end += byRow ? w.rowStep : w.colStep;
    span.step = w.s, span.byRow = byRow;
    span.up = byRow ? w.rowStep > 0 : w.colStep > 0;
    ForEachLineObject(
        *f.objects, CurrentCourseScene(), span,
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSpriteBefore(f, c, r, k); },
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSprite(f, c, r, k, ObjectPlace::Inside); },
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSpriteAfter(f, c, r, k); });
  }
  f.nextLine = std::max(f.nextLine, lineEnd);
}

// ---- golfer, balls and the animations' pictures ------------------------------------------------------------------

TriangleRecord FillTriangleRecord(const VortelVertex& a, const VortelVertex& b, const VortelVertex& c) {
  return TriangleRecord{{kRecordTriangle, SceneRecordBuffer::kNone}, {a, b, c}};
}

uint32_t PushLate(const void* record, uint32_t bytes) {
  const uint32_t at = Take(bytes, false);
  if (at == SceneRecordBuffer::kNone) return at;
  std::memcpy(At(at), record, bytes);
  AppendLate(at);
  return at;
}

void EmitSceneSprite(const HardwareFrame& f, const SceneSprite& sprite, float depth) {
  float q;
  const float z = DepthToZ(f.walk, depth, &q);
  const VortelVertex anchor{sprite.x, sprite.y, z, q, 0xFFFFFFFFu, 0, 0.0f, 0.0f};
  const SceneSpriteRecord r{{kRecordSceneSprite, SceneRecordBuffer::kNone}, sprite.file, sprite.entry, anchor,
                            sprite.scale, sprite.width, sprite.height, sprite.colour,
                            static_cast<uint8_t>(sprite.movieFrame ? 1 : 0), 0, sprite.srcLeft, sprite.srcTop,
                            sprite.srcRight, sprite.srcBottom, sprite.tint, static_cast<uint32_t>(sprite.option)};
  PushLate(&r, kSceneSpriteBytes);
}

// The green caddie beside the golfer in a secondary picture or one drawn for no page (the live picture shown never
// has one): the front caddie when `front`, else the one seen from behind, of the inset's pair; at its stored screen
// point and scale.
void DrawGreenCaddieSprite(HardwareFrame& f, bool front) {
  if (f.passFlag == 0 && f.paged) return;
  TGreenCaddieAnimation* caddie = GreenCaddie(!front, true);
  if (!caddie || !caddie->frameSource) return;
  const uint8_t* entry = caddie->frameSource->FrameRef(caddie->frameCounter);
  const float x = static_cast<float>(caddie->screenPosition.x), y = static_cast<float>(caddie->screenPosition.y);
  if (!entry || PointFarOffScreen(f.walk, x, y)) return;
  SceneSprite sprite;
  sprite.file = caddie->frameSource->File(), sprite.entry = entry;
  sprite.x = x, sprite.y = y;
  sprite.scale = static_cast<float>(caddie->scale) / 65536.0f;
  sprite.width = static_cast<float>(shapewidth(entry)) * sprite.scale;
  sprite.height = static_cast<float>(shapeheight(entry)) * sprite.scale;
  EmitSceneSprite(f, sprite, std::max(caddie->depth - 2.0f, 0.6f));
  gBuffer.cost += kCostGolferSprite;
  ++f.stats->caddieSprites;
}

void EmitGolferSprite(HardwareFrame& f, uint32_t viewFlags) {
  GolferPicture g;
  if (!ActiveGolferPicture(*f.view, &g, GolferImageOfBits(viewFlags)) || !(g.depth > 1.0f) || PointFarOffScreen(f.walk, g.x, g.y)) return;
  if (static_cast<float>(shapeheight(g.entry)) * g.scale <= 2.0f) return;
  // Brought nearer so the ground at its feet does not cut it: more with the putter, and more again for model 17.
  TGame* game = CurrentGame();
  const TPlayer* golfer = ActiveGolfer();
  float forward = 2.5f;
  if (g.club == kPutterClub) forward += golfer && golfer->IsModel17() ? 6.0f : 2.0f;
  if (game && game->IsNearGolferPlacement()) forward = 0.5f;
  SceneSprite sprite;
  sprite.file = g.file, sprite.entry = g.entry;
  sprite.x = g.x, sprite.y = g.y, sprite.scale = g.scale;
  EmitSceneSprite(f, sprite, std::max(g.depth - forward, 0.6f));
  gBuffer.cost += kCostGolferSprite;
  ++f.stats->golferSprites;
}

// The subjects of the running camera's two slots (the ground movies it films), from this frame's view.
void EmitCameraSlotSprites(HardwareFrame& f) {
  for (int slot = 0; slot < TGenericMovingCamera::kSlots; ++slot) {
    TGolfAnimation* subject = nullptr;
    Vector3 at;
    if (!TGenericMovingCamera::GetSlotSubject(slot, &subject, &at)) continue;
    auto* movie = dynamic_cast<TMovieAnimation*>(subject);
    SceneSprite sprite;
    if (!movie || !movie->FrameInView(f.view, &sprite) || !(sprite.depth > 1.0f) ||
        PointFarOffScreen(f.walk, sprite.x, sprite.y))
      continue;
    EmitSceneSprite(f, sprite, sprite.depth);
    gBuffer.cost += kCostSprite;
    ++f.stats->cameraSprites;
  }
}

void EmitBallSprites(HardwareFrame& f) {
  TGame* game = CurrentGame();
  if (!game || !game->players) return;
  TPlayer* active = ActiveGolfer();
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = game->players->GetPlayer(slot);
    if (!p || !p->IsInGame()) break;
    TBallAnimation& ball = GolferBall(*p);
    if (!ball.playing) ball.ball = p->ball;
    if (!ball.IsDrawable()) continue;
    ball.golfer = slot;
    const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(*f.view, true);
    // Another golfer's ball on the green is a marker in that golfer's colour; the active golfer's is a ball.
    if (plan.marker && p != active) {
      const MARect& m = plan.markerRect;
      if (m.left == -1 && m.top == -1 && m.right == -1 && m.bottom == -1) continue;
      // At the ball's own depth, a little before the green it lies on.
      const float z = DepthToZ(f.walk, static_cast<float>(f.walk.level) + plan.markerZ - 0.1f) - 0.000018f;
      const ScreenRectRecord r{{kRecordScreenRect, SceneRecordBuffer::kNone}, {m.left, m.top, m.right + 1, m.bottom + 1},
                               z, MarkerColourArgb(slot)};
      PushLate(&r, kScreenRectBytes);
      ++f.stats->ballMarkers;
      continue;
    }
    // The late list is drawn last pushed first and the two lie at one depth: the ball is pushed before its shadow,
    // so the shadow goes down first and the ball over it (the other way the shadow covered half the ball).
    for (const TBallAnimation::PlacedSprite* s : {&plan.ball, &plan.shadow}) {
      if (!s->entry || !(s->depth > 0.5f) || PointFarOffScreen(f.walk, static_cast<float>(s->x), static_cast<float>(s->y)))
        continue;
      if (s == &plan.shadow && ball.LiesInRough()) continue;
      if (s->rect.right <= s->rect.left) {
        // Without the ball textures the picture itself stands on its hot spot.
        SceneSprite picture;
        picture.file = s->file, picture.entry = s->entry;
        picture.x = static_cast<float>(s->x), picture.y = static_cast<float>(s->y);
        EmitSceneSprite(f, picture, s->depth - 0.1f);
        if (s == &plan.ball) ++f.stats->ballSprites;
        continue;
      }
      SceneSprite picture;
      picture.file = s->file, picture.entry = s->entry;
      picture.textureId = s == &plan.ball ? kBallTextureId : kShadowTextureId;
      // A picture kept in the cache is looked up again when it went; one still missing is not drawn this frame.
      if (TextureCacheActive() && !CachedBallTexture(picture.textureId, nullptr) &&
          (LoadBallTextures(), !CachedBallTexture(picture.textureId, nullptr)))
        continue;
      picture.srcLeft = s->texels.left, picture.srcTop = s->texels.top;
      picture.srcRight = s->texels.right, picture.srcBottom = s->texels.bottom;
      gPictures.push_back(picture);
      const float z = DepthToZ(f.walk, static_cast<float>(f.walk.level) + s->depth - 0.1f) - 0.000018f;
      const bool whole = !(picture.srcRight > picture.srcLeft && picture.srcBottom > picture.srcTop);
      const ScreenTextureRecord r{{kRecordScreenTexture, SceneRecordBuffer::kNone},
                                  z,
                                  s->tint,
                                  {s->rect.left, s->rect.top, s->rect.right, s->rect.bottom},
                                  static_cast<uint32_t>(gPictures.size() - 1),
                                  whole ? -1.0f : static_cast<float>(picture.srcLeft),
                                  static_cast<float>(picture.srcTop),
                                  static_cast<float>(picture.srcRight),
                                  static_cast<float>(picture.srcBottom),
                                  picture.textureId};
      PushLate(&r, kScreenTextureBytes);
      if (s == &plan.ball) ++f.stats->ballSprites;
    }
  }
}

// The animations' pictures (scene mode): billboards, the ball's streak and a splash's ring, on the late list.
void EmitAnimationPictures(HardwareFrame& f) {
  QueueAnimationSprites();
  // A splash rings out on the water whether or not its ball is still seen.
  QueueSplashRing(*f.view);
  for (const SceneSprite& sprite : TakeQueuedSceneSprites()) {
    if (!(sprite.depth > 0.0f)) continue;
    EmitSceneSprite(f, sprite, sprite.depth);
    gBuffer.cost += kCostSprite;
    ++f.stats->animationSprites;
  }
  for (const SceneTriangle& t : TakeQueuedSceneTriangles()) {
    if (!(t.depth > 0.0f)) continue;
    float q;
    const float z = DepthToZ(f.walk, t.depth, &q);
    VortelVertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = VortelVertex{t.x[k], t.y[k], z, q, t.colour[k], 0, 0.0f, 0.0f};
    const TriangleRecord r = FillTriangleRecord(v[0], v[1], v[2]);
    PushLate(&r, kTriangleBytes);
  }
}

void DrawScreenTextureRecord(uint32_t offset) {
  const auto r = Read<ScreenTextureRecord>(offset);
  if (!gView || r.picture >= gPictures.size()) return;
  const SceneSprite& p = gPictures[r.picture];
  // The ball and its shadow come from the images the scene-mode switch cached under their identifiers; one gone
  // since the frame was built is not drawn, as one missing then was not.
  TextureCacheEntry* e = CachedBallTexture(r.stamp, nullptr);
  if (!e) return;
  if (gStats) ++gStats->cachedBallPictures;
  if (vortellive.setstate) vortellive.setstate(10, 2);
  DrawPictureOverRect(e, shapewidth(p.entry), shapeheight(p.entry), r.rect, r.z, r.colour, r.u0 < 0.0f, r.u0, r.v0,
                      r.u1, r.v1, *gView);
  if (vortellive.setstate) vortellive.setstate(10, 2);
}

void DrawScreenRectRecord(uint32_t offset) {
  const auto r = Read<ScreenRectRecord>(offset);
  SetTexture(0);
  DrawScreenQuad(static_cast<float>(r.rect[0]), static_cast<float>(r.rect[1]), r.z,
                 static_cast<float>(r.rect[2] - r.rect[0]), static_cast<float>(r.rect[3] - r.rect[1]), r.colour);
}

void DrawTriangleRecord(uint32_t offset) {
  const auto r = Read<TriangleRecord>(offset);
  if (!vortellive.setstate) return;
  SetTexture(0);
  vortellive.setstate(10, 2);
  rastertriclip(&r.v[0], &r.v[1], &r.v[2]);
  vortellive.setstate(10, 0);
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
  for (TilePoolUse& use : gTileUse) use = TilePoolUse{};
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

