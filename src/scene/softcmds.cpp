// The software draw commands: each handler draws its record into the current target and returns the record's
// length, so a list runs by handler and length alone.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/gfxrecord.h"
#include "framework/ui/mousepointer.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "scene/movieanim.h"
#include "scene/softscene.h"
#include "scene/texconv.h"
#include "scene/tiles.h"

namespace {

SoftCommandContext gContext;

const struct TerrainTexture* TextureOf(uint32_t number) {
  if (number >= static_cast<uint32_t>(kTerrainTextures)) return nullptr;
  const struct TerrainTexture& t = CurrentCourseScene().textures[number];
  return t.image.present() ? &t : nullptr;
}

Texture8 AsTexture(const struct TerrainTexture* t) {
  if (!t) return {};
  return {t->image.pixels(), t->image.width(), t->image.height()};
}

Source8 AsSource(const struct TerrainTexture* t) {
  if (!t) return {};
  return {t->image.pixels(), static_cast<size_t>(t->image.width()) * static_cast<size_t>(t->image.height())};
}

RunMask MaskOf(uint32_t offset) {
  const TerrainGrid& g = CurrentTerrain();
  if (offset == kNoReference || offset >= g.runMasks.size()) return {};
  return {g.runMasks.data() + offset, g.runMasks.size() - offset};
}

LightTableSet Lights() {
  const CourseSceneData& c = CurrentCourseScene();
  return {c.lightTables[0].data(), kLightLevels};
}

const uint16_t* LightTable(int level) { return CurrentCourseScene().LightTable(level).data(); }

void Triangles(const ScreenPoint16 p[4], TriVertex first[3], TriVertex second[3]) {
  for (int i = 0; i < 3; ++i) {
    first[i] = {p[i].x, p[i].y};
    second[i] = {p[i + 1].x, p[i + 1].y};
  }
}

// ---- overlays -----------------------------------------------------------------------------------------------------

BuiltTile gOverlayTile;  // carried from the first overlay triangle to the second

void ShadeOverlayFirst(const ScreenPoint16 p[4]) {
  TriVertex a[3], b[3];
  Triangles(p, a, b);
  ShadeTriangle16(gContext.target, a);
}

void ShadeOverlaySecond(const ScreenPoint16 p[4]) {
  TriVertex a[3], b[3];
  Triangles(p, a, b);
  ShadeTriangle16(gContext.target, b);
}

void MaskOverlayFirst(const OverlayRecord& o) {
  // Decoders 0 (hard) and 1 (soft edges) give 16 x 16 tiles, 2 the smoothed 32 x 32 one.
  gOverlayTile = SelectShadowMask(MaskOf(o.mask), o.decoder, o.orientation);
  if (!gOverlayTile.texels) return;
  TriVertex a[3], b[3];
  Triangles(o.q, a, b);
  const Texture8 t{gOverlayTile.texels, gOverlayTile.side, gOverlayTile.side};
  const int32_t u[3] = {gOverlayTile.corners->u[0], gOverlayTile.corners->u[1], gOverlayTile.corners->u[2]};
  const int32_t v[3] = {gOverlayTile.corners->v[0], gOverlayTile.corners->v[1], gOverlayTile.corners->v[2]};
  MapTriangle16(gContext.target, a, t, u, v, nullptr, 1);
}

uint32_t MaskOverlaySecond(const OverlayRecord& o) {
  if (!gOverlayTile.texels) return sizeof(OverlayRecord);
  TriVertex a[3], b[3];
  Triangles(o.q, a, b);
  const Texture8 t{gOverlayTile.texels, gOverlayTile.side, gOverlayTile.side};
  const int32_t u[3] = {gOverlayTile.corners->u[1], gOverlayTile.corners->u[2], gOverlayTile.corners->u[3]};
  const int32_t v[3] = {gOverlayTile.corners->v[1], gOverlayTile.corners->v[2], gOverlayTile.corners->v[3]};
  MapTriangle16(gContext.target, b, t, u, v, nullptr, 1);
  return sizeof(OverlayRecord);
}

// The quad handlers' common frame: the first triangle, the overlay's first half, the second, the overlay's second.
template <typename Fill>
uint32_t DrawQuad(const uint8_t* record, uint32_t fixed, const ScreenPoint16 p[4], uint32_t overlayKind, Fill fill) {
  TriVertex a[3], b[3];
  Triangles(p, a, b);
  fill(a, 0);
  const auto* overlay = reinterpret_cast<const OverlayRecord*>(record + fixed);
  if (overlayKind == 1) ShadeOverlayFirst(p);
  else if (overlayKind == 2) MaskOverlayFirst(*overlay);
  fill(b, 1);
  if (overlayKind == 1) ShadeOverlaySecond(p);
  else if (overlayKind == 2) return fixed + MaskOverlaySecond(*overlay);
  return fixed;
}

int32_t Level(uint8_t light) { return static_cast<int32_t>(light & 15) << 16; }

// ---- terrain quads without a tile ---------------------------------------------------------------------------------

uint32_t PatternQuad(const uint8_t* r, int mode) {
  const auto& c = *reinterpret_cast<const TerrainCellCommand*>(r);
  const Texture8 t = AsTexture(TextureOf(c.texture));
  return DrawQuad(r, sizeof c, c.p, c.overlayKind, [&](const TriVertex* tri, int second) {
    if (!t.texels) return;
    if (mode == 0) {
      DitherTriangle16(gContext.target, tri, t, LightTable(c.light[0]));
      return;
    }
    const int32_t levels[3] = {Level(c.light[second]), Level(c.light[second + 1]), Level(c.light[second + 2])};
    DitherTriangleShaded16(gContext.target, tri, levels, t, Lights(), mode == 2);
  });
}

// One triangle of a textured quad (`second` picks its corners): lit by the first corner's level when flat (mode 0),
// else shaded between its corners' levels, dithered in mode 2.
void MapQuadTriangle(const TriVertex* tri, int second, const Texture8& t, const TileCorners& uv, const uint8_t light[4],
                     int mode) {
  const int32_t u[3] = {uv.u[second], uv.u[second + 1], uv.u[second + 2]};
  const int32_t v[3] = {uv.v[second], uv.v[second + 1], uv.v[second + 2]};
  if (mode == 0) {
    MapTriangle16(gContext.target, tri, t, u, v, LightTable(light[0]), 0);
    return;
  }
  const int32_t levels[3] = {Level(light[second]), Level(light[second + 1]), Level(light[second + 2])};
  MapTriangleShaded16(gContext.target, tri, levels, t, u, v, Lights(), mode == 2);
}

uint32_t TexturedQuad(const uint8_t* r, int mode) {
  const auto& c = *reinterpret_cast<const TerrainCellCommand*>(r);
  const Texture8 t = AsTexture(TextureOf(c.texture));
  const TileCorners& uv = TileUV(64, 0);
  return DrawQuad(r, sizeof c, c.p, c.overlayKind, [&](const TriVertex* tri, int second) {
    if (t.texels) MapQuadTriangle(tri, second, t, uv, c.light, mode);
  });
}

uint32_t DrawQuadPatternFlat(const uint8_t* r) { return PatternQuad(r, 0); }
uint32_t DrawQuadPatternShaded(const uint8_t* r) { return PatternQuad(r, 1); }
uint32_t DrawQuadPatternShadedDither(const uint8_t* r) { return PatternQuad(r, 2); }
uint32_t DrawQuadTexturedFlat(const uint8_t* r) { return TexturedQuad(r, 0); }
uint32_t DrawQuadTexturedShaded(const uint8_t* r) { return TexturedQuad(r, 1); }
uint32_t DrawQuadTexturedShadedDither(const uint8_t* r) { return TexturedQuad(r, 2); }

// ---- terrain quads with a tile ------------------------------------------------------------------------------------

}  // namespace

BuiltTile BuildQuadTile(const DetailCellCommand& c) {
  const CourseSceneData& course = CurrentCourseScene();
  TileRecipe r;
  r.tileMask = MaskOf(c.tileMask);
  r.overlayMask = MaskOf(c.overlayMask);
  r.a = AsSource(TextureOf(c.textureA));
  r.b = AsSource(TextureOf(c.textureB));
  if (c.overlayTexture != kNoReference) r.overlay = AsSource(TextureOf(c.overlayTexture));
  r.wholeA = c.indexA < kTerrainTextures && course.textures[c.indexA].wholeImage != 0;
  r.wholeB = c.indexB < kTerrainTextures && course.textures[c.indexB].wholeImage != 0;
  r.wholeOverlay = c.overlayTexture != kNoReference && c.indexOverlay < kTerrainTextures &&
                   course.textures[c.indexOverlay].wholeImage != 0;
  r.orientation = c.orientation;
  r.builder = c.builder;
  return BuildQuadTile(r);
}

namespace {

uint32_t TileQuad(const uint8_t* r, int mode) {
  const auto& c = *reinterpret_cast<const DetailCellCommand*>(r);
  const BuiltTile tile = BuildQuadTile(c);
  const Texture8 t{tile.texels, tile.side, tile.side};
  return DrawQuad(r, sizeof c, c.p, c.overlayKind, [&](const TriVertex* tri, int second) {
    if (tile.texels) MapQuadTriangle(tri, second, t, *tile.corners, c.light, mode);
  });
}

uint32_t DrawQuadTileFlat(const uint8_t* r) { return TileQuad(r, 0); }
uint32_t DrawQuadTileShaded(const uint8_t* r) { return TileQuad(r, 1); }
uint32_t DrawQuadTileShadedDither(const uint8_t* r) { return TileQuad(r, 2); }

// ---- depth quads --------------------------------------------------------------------------------------------------

uint32_t DrawQuadSolid(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const QuadSolidCommand*>(r);
  TriVertex a[3], b[3];
  Triangles(c.p, a, b);
  FillTriangle16(gContext.target, a, static_cast<uint16_t>(c.colour));
  FillTriangle16(gContext.target, b, static_cast<uint16_t>(c.colour));
  return sizeof c;
}

uint32_t DrawQuadTwoColour(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const QuadTwoColourCommand*>(r);
  const BuiltTile tile = BuildTwoColourTile(MaskOf(c.tileMask), MaskOf(c.overlayMask), c.orientation, c.builder);
  if (!tile.texels) return sizeof c;
  uint16_t colours[256] = {};
  colours[0] = c.colour0;
  colours[1] = c.colour1;
  const Texture8 t{tile.texels, tile.side, tile.side};
  TriVertex a[3], b[3];
  Triangles(c.p, a, b);
  for (int second = 0; second < 2; ++second) {
    const int32_t u[3] = {tile.corners->u[second], tile.corners->u[second + 1], tile.corners->u[second + 2]};
    const int32_t v[3] = {tile.corners->v[second], tile.corners->v[second + 1], tile.corners->v[second + 2]};
    MapTriangle16(gContext.target, second ? b : a, t, u, v, colours, 0);
  }
  return sizeof c;
}

// ---- sprites ------------------------------------------------------------------------------------------------------

const uint8_t* ObjectShapeOf(uint32_t object) {
  const ObjectType& t = CurrentCourseScene().objectTypes[object & 0xFF];
  const CourseImage& image = (object & 0x80000000u) && t.alternate.present() ? t.alternate : t.image;
  return image.present() ? image.data() : nullptr;
}

// The tinted-palette slot: the palette record now tinted and its untinted header and first 512 bytes of entries.
// Tinting writes the record as 256 16-bit entries of one colour, so the ordinary palette draw paints every opaque
// texel in that colour; the depth pass puts the record back when it ends, so no course palette stays tinted.
struct TintedPaletteSlot {
  uint8_t* record = nullptr;
  uint8_t saved[16 + 512];
};
TintedPaletteSlot gTinted;

// A record holds 512 bytes of entries or more (what a tint writes).
bool Tintable(const uint8_t* record) {
  const int32_t count = shapewidth(record);
  switch (record[0]) {
    case 0x22: case 0x24: return 3 * count >= 512;
    case 0x23: return true;
    case 0x29: case 0x2D: return count >= 256;
    default: return count >= 128;
  }
}

// The shape's palette filled with `colour`; false when the shape has no palette a tint can be written into.
bool TintShapePalette(const uint8_t* shape, uint16_t colour) {
  if (!shape || shapetypedepth(shape[0] & 0x7F) != 8) return false;
  uint8_t* record = getshapeclut(shape);
  if (!record || !Tintable(record)) return false;
  if (record != gTinted.record) {
    RestoreTintedPalette();
    std::memcpy(gTinted.saved, record, sizeof gTinted.saved);
    gTinted.record = record;
  }
  record[0] = depthcluttype(16);
  record[4] = 0, record[5] = 1;  // 256 entries
  FillPalette16(record, colour);
  return true;
}

// The target as the platform's current window, cut to its clip rectangle, while a drawing of the platform's own
// runs; the window that was current comes back afterwards. The clip is the window's own, so a routine that makes
// the window current again (as the graphic draws do) keeps it.
class TargetWindow {
 public:
  TargetWindow() {
    const Surface16& s = gContext.target;
    savecurrentwindow(&saved_);
    const int32_t width = std::max(s.clipRight, 1), height = std::max(s.clipBottom, 1), rowBytes = s.pitch * 2;
    initwindowfields(&window_, width, height, 16, rowBytes, reinterpret_cast<uint8_t*>(s.pixels));
    rows_.resize(static_cast<size_t>(height));
    cols_.resize(static_cast<size_t>(width));
    for (size_t y = 0; y < rows_.size(); ++y) rows_[y] = static_cast<int32_t>(y) * rowBytes;
    for (size_t x = 0; x < cols_.size(); ++x) cols_[x] = static_cast<int32_t>(x) * 2;
    window_.rows = rows_.data();
    window_.cols = cols_.data();
    setwindowclip(&window_, s.clipLeft, s.clipTop, s.clipRight, s.clipBottom);
    open_ = s.pixels && setwindow(&window_);
  }
  ~TargetWindow() { restorecurrentwindow(&saved_); }
  TargetWindow(const TargetWindow&) = delete;
  TargetWindow& operator=(const TargetWindow&) = delete;
  explicit operator bool() const { return open_; }
  WindowDesc* desc() { return &window_; }

 private:
  WindowDesc window_{}, saved_{};
  std::vector<int32_t> rows_, cols_;
  bool open_ = false;
};

// The pin's pole: a line of the platform's from just above the foot to just below the top. `colour` is in the
// target's pixels, or the pole's own colour when null.
void Pole(int32_t x, int32_t y, int32_t height, const uint16_t* colour) {
  if (height < 2) return;
  TargetWindow window;
  if (!window) return;
  drawline(x, y - 1, x, y - height + 1, colour ? *colour : rgbpixel(0xD9C111));
}

// A sprite's shape through the platform's scaled draws into the target: centred on its hot spot, or, with a hot-spot
// scale (16.16), placed by its hot spot times that scale and blended by its alpha.
void DrawSpriteShape(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t scale) {
  if (!shape || width <= 0 || height <= 0) return;
  if (scale == 0) {
    drawshapescaledcentredrev(width, height, shape, x, y);
    return;
  }
  const int64_t cx = (int64_t{scale} * shapecentrex(shape) + 0x8000) >> 16;
  const int64_t cy = (int64_t{scale} * shapecentrey(shape) + 0x8000) >> 16;
  drawshapescaledargb(shape, x - static_cast<int32_t>(cx), y - static_cast<int32_t>(cy), width, height);
}

// A sprite-list record: the mouse pointer kept moving, then each of its entries drawn into the target.
template <typename Entry, typename DrawEntry>
uint32_t RunSpriteList(const uint8_t* r, DrawEntry draw) {
  const auto& c = *reinterpret_cast<const RenderCommand*>(r);
  MouseUpdate();
  if (c.count == 0) return sizeof c;
  TargetWindow window;
  if (!window) return sizeof c;
  const auto* e = reinterpret_cast<const Entry*>(gContext.spriteRows + c.data);
  for (uint32_t i = 0; i < c.count; ++i) draw(e[i]);
  return sizeof c;
}

uint32_t DrawSpriteList(const uint8_t* r) {
  return RunSpriteList<SpriteRowEntry>(r, [](const SpriteRowEntry& e) {
    DrawSpriteShape(ObjectShapeOf(e.object), e.x, e.y, e.width, e.height, e.hotSpotScale);
  });
}

// Each entry's shape through its palette filled with the entry's colour (its depth value).
uint32_t DrawSpriteListTinted(const uint8_t* r) {
  return RunSpriteList<TintedSpriteEntry>(r, [](const TintedSpriteEntry& e) {
    const uint8_t* shape = ObjectShapeOf(e.object);
    if (TintShapePalette(shape, static_cast<uint16_t>(e.colour)))
      drawshapescaledcentredrev(e.width, e.height, shape, e.x, e.y);
  });
}

uint16_t Colour565(uint32_t rgb) {
  return static_cast<uint16_t>((((rgb >> 19) & 31) << 11) | (((rgb >> 10) & 63) << 5) | ((rgb >> 3) & 31));
}

uint32_t DrawPinSprite(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const PinSpriteCommand*>(r);
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  // Scene kinds 1 and 2 draw the pin's alternative image where the course has one.
  const bool alternative = (gContext.pinMode == 1 || gContext.pinMode == 2) && pin.alternate.present();
  const CourseImage& image = alternative ? pin.alternate : pin.image;
  const uint8_t* shape = image.present() ? image.data() : nullptr;
  // The alternative picture keeps its own aspect: the record's width is the ordinary pin's.
  int32_t width = c.width;
  if (alternative && image.height() > 0)
    width = static_cast<int32_t>(static_cast<uint32_t>(std::max<int32_t>(c.height, 0)) *
                                 static_cast<uint32_t>(image.width()) / static_cast<uint32_t>(image.height()));
  {
    TargetWindow window;
    if (window) DrawSpriteShape(shape, c.x, c.y, width, c.height, c.scale);
  }
  if (c.scale == 0) Pole(c.x, c.y, c.height, nullptr);
  return sizeof c;
}

uint32_t DrawPinTinted(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const PinTintedCommand*>(r);
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const uint8_t* shape = pin.image.present() ? pin.image.data() : nullptr;
  const uint16_t colour = static_cast<uint16_t>(c.colour);
  const int32_t width = static_cast<int32_t>((int64_t{c.height} * pin.widthFactor + 0x8000) >> 16);
  if (TintShapePalette(shape, colour)) {
    TargetWindow window;
    if (window) drawshapescaledcentredrev(width, c.height, shape, c.x, c.y);
  }
  Pole(c.x, c.y, c.height, &colour);
  return sizeof c;
}

}  // namespace

const uint8_t* PictureWithColours(const SceneGraphic& g, std::vector<uint8_t>& scratch) {
  const uint8_t* entry = g.entry;
  if (!entry || (entry[0] & kShapePacked) || shapewidth(entry) <= 0 || shapeheight(entry) <= 0) return nullptr;
  const int bits = shapetypedepth(entry[0]);
  if (bits == 0) return nullptr;
  if (bits > 8 || getshapeclut(entry) || !g.file) return entry;
  const uint8_t* shared = findshape(g.file, "!pal");
  if (!shared || !iscluttype(shared[0])) return entry;
  const size_t pictureBytes = 16 + static_cast<size_t>(shaperowbytes(entry)) * static_cast<size_t>(shapeheight(entry));
  const size_t paletteBytes = static_cast<size_t>(GfxPaletteBytes(shared));
  scratch.resize(pictureBytes + paletteBytes);
  std::memcpy(scratch.data(), entry, pictureBytes);
  std::memcpy(scratch.data() + pictureBytes, shared, paletteBytes);
  shapesetnext(scratch.data(), static_cast<int32_t>(pictureBytes));
  return scratch.data();
}

namespace {

// A scene picture as a graphic record standing locked over it: the framework's scaled draws take it as it lies.
GraphicRecord LockedGraphic(const uint8_t* picture) {
  GraphicRecord g{};
  g.type = 1;
  g.depth = static_cast<uint16_t>(shapetypedepth(picture[0]));
  g.width = shapewidth(picture), g.height = shapeheight(picture);
  g.hotx = shapecentrex(picture), g.hoty = shapecentrey(picture);
  g.transparent = 1;
  g.shape = const_cast<uint8_t*>(picture);
  g.palette = getshapeclut(picture);
  return g;
}

// A command's graphic, with its colours, drawn over its rectangle by `draw` into the render target.
template <typename Command, typename Draw>
uint32_t WithScaledGraphic(const uint8_t* r, Draw draw) {
  const auto& c = *reinterpret_cast<const Command*>(r);
  static std::vector<uint8_t> scratch;
  const uint8_t* picture =
      c.graphic < gContext.graphics.size() ? PictureWithColours(gContext.graphics[c.graphic], scratch) : nullptr;
  if (!picture) return sizeof c;
  GraphicRecord g = LockedGraphic(picture);
  TargetWindow window;
  if (!window) return sizeof c;
  draw(c, &g, window.desc(), GfxRect{c.x, c.y, c.x + c.width, c.y + c.height});
  // Drawing a graphic leaves no window current: the render target is made current again.
  setwindow(window.desc());
  return sizeof c;
}

uint32_t DrawScaledGraphic(const uint8_t* r) {
  return WithScaledGraphic<ScaledGraphicCommand>(
      r, [](const ScaledGraphicCommand&, GraphicRecord* g, auto* target, GfxRect to) { GfxDrawScaled(g, target, to); });
}

// The figure's depth value where its picture was drawn: the same pixels the scaled draw wrote.
uint32_t DrawScaledGraphicDepth(const uint8_t* r) {
  return WithScaledGraphic<ScaledGraphicDepthCommand>(
      r, [](const ScaledGraphicDepthCommand& c, GraphicRecord* g, auto* target, GfxRect to) {
        GfxCoverScaled(g, target, to, static_cast<uint16_t>(c.depth));
      });
}

uint32_t DrawAlphaShape(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const AlphaShapeCommand*>(r);
  static std::vector<uint8_t> scratch;
  const uint8_t* picture =
      c.shape < gContext.graphics.size() ? PictureWithColours(gContext.graphics[c.shape], scratch) : nullptr;
  if (!picture) return sizeof c;
  TargetWindow window;
  if (window) drawshapealpha(picture, c.x, c.y);
  return sizeof c;
}

uint32_t DrawBar(const uint8_t* r) {
  const auto& c = *reinterpret_cast<const BarCommand*>(r);
  const Surface16& s = gContext.target;
  const uint16_t colour = Colour565(c.colour);
  const int32_t t = std::max<int32_t>(1, c.thickness);
  for (int32_t y = std::max<int32_t>(c.y, s.clipTop); y < std::min<int32_t>(c.y + t, s.clipBottom); ++y)
    for (int32_t x = std::max<int32_t>(c.x, s.clipLeft); x <= std::min<int32_t>(c.x + c.length + t - 1, s.clipRight - 1); ++x)
      s.pixels[static_cast<size_t>(y) * s.pitch + x] = colour;
  return sizeof c;
}

using Handler = uint32_t (*)(const uint8_t*);
constexpr Handler kHandlers[kSoftHandlerCount] = {
    nullptr,
    DrawQuadPatternFlat,
    DrawQuadTexturedFlat,
    DrawQuadPatternShaded,
    DrawQuadPatternShadedDither,
    DrawQuadTexturedShaded,
    DrawQuadTexturedShadedDither,
    DrawQuadTileFlat,
    DrawQuadTileShaded,
    DrawQuadTileShadedDither,
    DrawQuadSolid,
    DrawQuadTwoColour,
    DrawSpriteList,
    DrawSpriteListTinted,
    DrawPinSprite,
    DrawPinTinted,
    DrawScaledGraphic,
    DrawAlphaShape,
    DrawBar,
    DrawScaledGraphicDepth,
};

}  // namespace

SoftCommandContext& SoftCommands() { return gContext; }

void RestoreTintedPalette() {
  if (gTinted.record) std::memcpy(gTinted.record, gTinted.saved, sizeof gTinted.saved);
  gTinted.record = nullptr;
}

uint32_t RunSoftCommand(const uint8_t* record) {
  uint32_t handler;
  std::memcpy(&handler, record, sizeof handler);
  // A record the executor does not know ends the list rather than being guessed at.
  if (handler == 0 || handler >= kSoftHandlerCount) return 0;
  return kHandlers[handler](record);
}

void RunSoftCommandList(const uint8_t* begin, const uint8_t* end) {
  for (const uint8_t* at = begin; at + 4 <= end;) {
    const uint32_t length = RunSoftCommand(at);
    if (length == 0) break;
    at += length;
  }
}

namespace {

// A record's length without running it.
uint32_t RecordLength(const uint8_t* r) {
  uint32_t handler;
  std::memcpy(&handler, r, sizeof handler);
  switch (handler) {
    case kDrawQuadPatternFlat: case kDrawQuadTexturedFlat: case kDrawQuadPatternShaded:
    case kDrawQuadPatternShadedDither: case kDrawQuadTexturedShaded: case kDrawQuadTexturedShadedDither:
      return sizeof(TerrainCellCommand) +
             (reinterpret_cast<const TerrainCellCommand*>(r)->overlayKind == 2 ? sizeof(OverlayRecord) : 0);
    case kDrawQuadTileFlat: case kDrawQuadTileShaded: case kDrawQuadTileShadedDither:
      return sizeof(DetailCellCommand) +
             (reinterpret_cast<const DetailCellCommand*>(r)->overlayKind == 2 ? sizeof(OverlayRecord) : 0);
    case kDrawQuadSolid: return sizeof(QuadSolidCommand);
    case kDrawQuadTwoColour: return sizeof(QuadTwoColourCommand);
    case kDrawSpriteList: case kDrawSpriteListTinted: return sizeof(RenderCommand);
    case kDrawAlphaShape: return sizeof(AlphaShapeCommand);
    case kDrawPinSprite: case kDrawPinTinted: case kDrawScaledGraphic: case kDrawBar: return 16;
    case kDrawScaledGraphicDepth: return sizeof(ScaledGraphicDepthCommand);
    default: return 0;
  }
}

}  // namespace

void CollectTerrainQuads(const uint8_t* begin, const uint8_t* end, std::vector<ScreenPoint16>& corners) {
  for (const uint8_t* at = begin; at + 4 <= end;) {
    const uint32_t length = RecordLength(at);
    if (length == 0) break;
    uint32_t handler;
    std::memcpy(&handler, at, sizeof handler);
    if (handler >= kDrawQuadPatternFlat && handler <= kDrawQuadTileShadedDither) {
      const auto* p = reinterpret_cast<const ScreenPoint16*>(at + 4);
      corners.insert(corners.end(), p, p + 4);
    }
    at += length;
  }
}
