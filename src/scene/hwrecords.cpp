// The hardware scene's record buffer and the handlers that draw its records: the lists kept in the buffer, the quads
// of the terrain (batched by texture, alone, through the clipper, water markers), the objects' and the pin's
// pictures, the scene sprites, and the flush that runs the batches, the main list, the sprite buckets and the late
// list in that order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platformlib/gfx/clip3d.h"
#include "platformlib/shapes/shapes.h"
#include "scene/ballanim.h"
#include "scene/hwscene.h"
#include "scene/render3d.h"

namespace hw3d {

SceneRecordBuffer gBuffer;

uint8_t* At(uint32_t offset) {
  return (offset & SceneRecordBuffer::kInSprites) ? gBuffer.sprites.data() + (offset & ~SceneRecordBuffer::kInSprites)
                                                   : gBuffer.bytes.data() + offset;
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

namespace {

void DrawRectPart(float left, float top, float right, float bottom, float z, float q, uint32_t colour, float u0,
                  float v0, float u1, float v1) {
  const VortelVertex v[4] = {{left, top, z, q, colour, 0xFF000000u, u0, v0},
                             {right, top, z, q, colour, 0xFF000000u, u1, v0},
                             {right, bottom, z, q, colour, 0xFF000000u, u1, v1},
                             {left, bottom, z, q, colour, 0xFF000000u, u0, v1}};
  DrawQuad(v);
}

}  // namespace

void DrawRect(float left, float top, float right, float bottom, float z, float q, uint32_t colour, float u1, float v1) {
  DrawRectPart(left, top, right, bottom, z, q, colour, 0.0f, 0.0f, u1, v1);
}

// The handlers.
bool gWaterKeyed = true;
bool KeyedWater(uint8_t surface) { return gWaterKeyed && IsWaterSurface(surface); }

namespace {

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

}  // namespace

// The outcodes of four vertices; false when all four share a side (nothing of the quad is in view).
bool QuadOutcodes(const VortelVertex v[4], uint8_t codes[4]) {
  for (int k = 0; k < 4; ++k) clipcode(&v[k], &codes[k]);
  return (codes[0] & codes[1] & codes[2] & codes[3]) == 0;
}

bool gMarkerDrawn = false;

bool EmitWaterMarker(const VortelVertex v[4], HardwareFrameStats& stats, float lift) {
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

namespace {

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

}  // namespace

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

namespace {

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

// A picture at its own size as index-alpha texels in the cache under `stamp`, its palette sent with them; null when
// the picture cannot be one or the cache has no room.
TextureCacheEntry* UploadIndexAlphaPicture(const uint8_t* file, const uint8_t* picture, const SpriteFit& fit,
                                           uint32_t stamp) {
  static std::vector<uint16_t> texels;
  uint32_t palette[256];
  if (!ConvertSceneSpriteIndexAlpha(file, picture, fit, texels, palette)) return nullptr;
  return UploadIndexAlphaTexels(texels, fit.side, fit.width, fit.height, stamp, palette);
}

// A billboard sprite as a palette texture (index-alpha texels, its widened palette sent with the upload) where the
// scene's textures are palettised; the course palette goes back afterwards. False when the picture cannot be one
// (a two-piece or scaled picture): it then goes as direct colour.
bool DrawSceneSpriteIndexAlpha(const SceneSpriteRecord& r, const uint8_t* picture, const SpriteFit& fit,
                               const TGolfView& view) {
  TextureCacheEntry* e = UploadIndexAlphaPicture(r.file, picture, fit, fit.kind == SpriteClass::kSmall ? 312u : 311u);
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
    const uint32_t stamp = fit.kind == SpriteClass::kSmall ? 312u : 311u;
    // A cache without direct-colour slots of the side (a 3dfx board's at the deeper object textures) takes the
    // palette form, an 8-bit picture's own palette where it has one; its palette goes down with it and the course's
    // back after.
    TextureCacheEntry* e = UploadSpritePiece(top, fit.side, fit.width, fit.height, stamp);
    const bool indexed = !e && SceneTexturesPalettised() &&
                         ((e = UploadIndexAlphaPicture(r.file, picture, fit, stamp)) ||
                          (e = UploadPalettisedSpritePiece(top, fit.side, fit.width, fit.height, stamp)));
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
    if (indexed) RestoreCoursePalette();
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
    const bool indexed = !e && (e = UploadPalettisedSpritePiece(texels, fit.side, fit.width, rows, stamp));
    if (!e) return;
    const ScreenPointZ q[4] = {{left, y0, a.z}, {left + w, y0, a.z}, {left + w, y1, a.z}, {left, y1, a.z}};
    DrawTexturedQuadPoints(q, CachedScreenTexture(e), 0xFFFFFFFFu, false);
    ReleaseCachedTexture(e, false);
    if (indexed) RestoreCoursePalette();
    if (gStats) ++gStats->spritePieces;
  };
  if (vortellive.setstate) vortellive.setstate(10, 2);
  // The top piece is left out when it lies wholly above the view.
  if (split > static_cast<float>(view.viewTop)) piece(top, rows.topRows, topStamp, up, split);
  if (fit.kind == SpriteClass::kTwoPiece && rows.bottomRows > 0)
    piece(bottom, rows.bottomRows, 301u, rowY(rows.bottomFirst), rowY(rows.bottomFirst + rows.bottomRows));
  if (vortellive.setstate) vortellive.setstate(10, 0);
}

void DrawSceneSpriteRecord(uint32_t offset, const TGolfView& view) { DrawSceneSprite(Read<SceneSpriteRecord>(offset), view); }

// Per texture slot with batches: its texture once, then each batch of its chain (newest first) as one quad mesh.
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

}  // namespace

std::vector<SceneSprite> gPictures;  // the pictures the frame's screen texture records name

namespace {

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

void ResetSceneLists() {
  gKeyedSkyOpen = false;
  const bool sky = gBuffer.skyDrawn;
  gBuffer.Reset();
  gBuffer.skyDrawn = sky;
}

}  // namespace

void ResetSpriteBuckets() { gBuffer.ResetSprites(); }

// A flush that draws the sprite buckets empties them and the sprite buffer; one that does not leaves both.
void Flush(bool sprites) {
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

uint32_t PushLate(const void* record, uint32_t bytes) {
  const uint32_t at = Take(bytes, false);
  if (at == SceneRecordBuffer::kNone) return at;
  std::memcpy(At(at), record, bytes);
  AppendLate(at);
  return at;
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
  // A palettised picture's palette is the texture unit's: its own goes first, the course's back after.
  const uint32_t* palette = CachedBallPalette(r.stamp);
  if (palette && vortellive.tupdate) vortellive.tupdate(0, nullptr, palette);
  if (vortellive.setstate) vortellive.setstate(10, 2);
  DrawPictureOverRect(e, shapewidth(p.entry), shapeheight(p.entry), r.rect, r.z, r.colour, r.u0 < 0.0f, r.u0, r.v0,
                      r.u1, r.v1, *gView);
  if (vortellive.setstate) vortellive.setstate(10, 2);
  if (palette) RestoreCoursePalette();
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

}  // namespace hw3d

using namespace hw3d;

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

SceneRecordBuffer& HardwareRecordBuffer() { return gBuffer; }
