// The course's pictures as textures of the module: the terrain textures, the objects', the horizon pieces' and the
// dome's images converted once a course into texture images the texture cache takes when they are drawn (or module
// textures of their own without the cache), the sprites' pieces, and the frame's colour key.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "course/courseload.h"
#include "platformlib/shapes/shapes.h"
#include "scene/hwscene.h"
#include "scene/render3d.h"
#include "scene/scenesprite.h"
#include "scene/texconv.h"

namespace hw3d {

HardwareTextures gTextures;

namespace {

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

}  // namespace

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

namespace {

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
  ::TerrainTexture& t = course.textures[static_cast<size_t>(index)];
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

}  // namespace

intptr_t TerrainTexture(int index) {
  // Through the cache where it runs: the hole's upload holds them locked; one the cache let go goes up again.
  TextureCacheEntry*& held = CurrentCourseScene().textures[static_cast<size_t>(index)].cache;
  if (TextureHandleIsValid(held, static_cast<uint32_t>(index)) || UploadTerrainTexture(index))
    return UseCachedTexture(held);
  return Made(gTextures.terrain[index], CurrentCourseScene().textures[static_cast<size_t>(index)].image, 4);
}


namespace {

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

}  // namespace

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

namespace {

intptr_t CachedCourseTexture(CourseTexture& t, uint32_t stamp, uint8_t weight) {
  return CourseScreenTexture(t, stamp, weight).handle;
}

}  // namespace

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

namespace {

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

}  // namespace

// The sprite images' texture format: 4-4-4-4 on the cards of the second pool configuration, 1-5-5-5 on the first;
// a configuration without a pool of the piece's side for it takes the other.
int SpriteTextureFormat(bool alternative) {
  const bool configurationA = gRenderStart.backEndKind == 1 || gRenderStart.backEndKind == 7;
  return configurationA != alternative ? 3 : 7;
}

namespace {

// 1-5-5-5 texels as the format's: 4-4-4-4 keeps the top bit of alpha, as 0 or 15.
uint16_t SpriteTexel(uint16_t p, int format) {
  if (format == 3) return p;
  const uint16_t a = (p & 0x8000u) ? 0xF000u : 0u;
  return static_cast<uint16_t>(a | ((p >> 11) & 15u) << 8 | ((p >> 6) & 15u) << 4 | ((p >> 1) & 15u));
}

// The image a sprite piece goes to the cache in: with `texels` texels of `width` x `rows` its header is written and
// its texels returned to be filled; without, the image.
std::vector<uint8_t> gSpritePiece;
uint16_t* SpritePieceImage(size_t texels, int32_t width, int32_t rows) {
  gSpritePiece.assign(16 + texels * 2, 0);
  const uint16_t w = static_cast<uint16_t>(width), h = static_cast<uint16_t>(rows);
  std::memcpy(gSpritePiece.data() + 4, &w, 2);
  std::memcpy(gSpritePiece.data() + 6, &h, 2);
  return reinterpret_cast<uint16_t*>(gSpritePiece.data() + 16);
}
const uint8_t* SpritePieceImage() { return gSpritePiece.data(); }

}  // namespace

// One piece of a sprite (its `width` x `rows` texels at the top left of a `side` square) into the texture cache
// under `stamp`: the static sprite image refilled, then uploaded. Null when the cache has no room for it.
TextureCacheEntry* UploadSpritePiece(const std::vector<uint16_t>& texels, int32_t side, int32_t width, int32_t rows,
                                     uint32_t stamp) {
  for (bool alternative : {false, true}) {
    const int format = SpriteTextureFormat(alternative);
    uint16_t* out = SpritePieceImage(texels.size(), width, rows);
    for (size_t k = 0; k < texels.size(); ++k) out[k] = SpriteTexel(texels[k], format);
    if (TextureCacheEntry* e = UploadCachedTexture(SpritePieceImage(), side, format, 0, stamp, 1, nullptr, nullptr))
      return e;
  }
  return nullptr;
}

// A palettised cache may have no direct-colour slot of the side (a 3dfx board's at the deeper object textures).
TextureCacheEntry* UploadPalettisedSpritePiece(const std::vector<uint16_t>& texels, int32_t side, int32_t width,
                                               int32_t rows, uint32_t stamp) {
  if (!SceneTexturesPalettised()) return nullptr;
  static std::vector<uint16_t> indexed;
  uint32_t palette[256];
  PalettiseSpriteTexels(texels, indexed, palette);
  return UploadIndexAlphaTexels(indexed, side, width, rows, stamp, palette);
}

TextureCacheEntry* UploadIndexAlphaTexels(const std::vector<uint16_t>& texels, int32_t side, int32_t width,
                                          int32_t rows, uint32_t stamp, const uint32_t palette[256]) {
  std::memcpy(SpritePieceImage(texels.size(), width, rows), texels.data(), texels.size() * 2);
  return UploadCachedTexture(SpritePieceImage(), side, 9, 4, stamp, 1, palette, nullptr);
}

}  // namespace hw3d

using namespace hw3d;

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
