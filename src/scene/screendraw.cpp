/*
 * Turns shapes given in screen pixels into vertices and hands them to the bound 3D interface, and
 * copies pixel blocks to and from its drawing target. The drawing routines take one path: set the
 * texture or untextured state, work out rhw from depth, build corners in order round the shape,
 * then draw. State set on the interface is left as it is afterwards, so each call must arrange
 * what it needs. Interface functions are checked before they are called here, so an unbound one
 * skips its step.
 */
#include "scene/screendraw.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/services.h"
#include "platformlib/gfx/clip3d.h"
#include "scene/random.h"
#include "scene/texcache.h"

ScreenTexture CachedScreenTexture(TextureCacheEntry* entry, int32_t width, int32_t height) {
  ScreenTexture t;
  // The default result has handle 0, which the textured helpers below take as nothing to draw, so
  // callers need no check of their own.
  if (!entry || !entry->inUse) return t;
  t.handle = UseCachedTexture(entry);
  t.uExtent = entry->uScale;
  t.vExtent = entry->vScale;
  t.width = width;
  t.height = height;
  return t;
}

// Nearer points get larger values: z = 0.5 gives 1 / 32767.5, about 0.0000305, and z = 1 gives
// half that. The test on z also keeps the division away from zero.
float ScreenRhw(float z) { return z > 0.0f ? 1.0f / (z * 65535.0f) : 10000000.0f; }

namespace {

void Untextured() {
  if (vortellive.setstate) vortellive.setstate(1, 0);
}

VortelVertex Corner(float x, float y, float z, float rhw, uint32_t colour, float u, float v) {
  // The values are matched to the vertex's fields by position, so a change to the order of those
  // fields must be followed here.
  return VortelVertex{x, y, z, rhw, colour, 0u, u, v};
}

void DrawQuadVertices(const VortelVertex v[4]) {
  if (vortellive.drawquad) vortellive.drawquad(&v[0], &v[1], &v[2], &v[3]);
}

}  // namespace

void DrawScreenLine(float x0, float y0, float x1, float y1, float z, uint32_t colour) {
  Untextured();
  const float rhw = ScreenRhw(z);
  const VortelVertex a = Corner(x0, y0, z, rhw, colour, 0.0f, 0.0f), b = Corner(x1, y1, z, rhw, colour, 0.0f, 0.0f);
  uint8_t ca = 0, cb = 0;
  clipcode(&a, &ca);
  clipcode(&b, &cb);
  if (ca & cb) return;
  // An outcode of 0 means the end is inside. Codes 1 and 2 share no bit but are not both 0, so
  // that line may still cross the picture and goes to the clipper; only two zero codes reach
  // drawline directly.
  if (ca | cb) rasterclipedge(&a, &b, ca, cb);
  else if (vortellive.drawline) vortellive.drawline(&a, &b);
}

// Unlike the line, the rectangle gets no outcode test or cut: its corners go to the interface just
// as they are computed.
void DrawScreenQuad(float x, float y, float z, float width, float height, uint32_t colour) {
  Untextured();
  const float rhw = ScreenRhw(z);
  const VortelVertex v[4] = {Corner(x, y, z, rhw, colour, 0.0f, 0.0f), Corner(x + width, y, z, rhw, colour, 0.0f, 0.0f),
                             Corner(x + width, y + height, z, rhw, colour, 0.0f, 0.0f),
                             Corner(x, y + height, z, rhw, colour, 0.0f, 0.0f)};
  DrawQuadVertices(v);
}

bool DrawTexturedScreenQuadPart(const int32_t rect[4], float z, const ScreenTexture& texture, const int32_t clip[4],
                                uint32_t colour, float u0, float v0, float u1, float v1) {
  if (!texture.handle) return false;
  const float w = static_cast<float>(rect[2] - rect[0]), h = static_cast<float>(rect[3] - rect[1]);
  // Must stay ahead of the divisions by w and h: an empty or inverted rectangle ends here.
  if (w <= 0.0f || h <= 0.0f) return false;
  // Each edge cut to the clip rectangle takes its share of the texture range with it.
  const float du = (u1 - u0) / w, dv = (v1 - v0) / h;
  float left = static_cast<float>(rect[0]), top = static_cast<float>(rect[1]);
  float right = static_cast<float>(rect[2]), bottom = static_cast<float>(rect[3]);
  float ua = u0, ub = u1, va = v0, vb = v1;
  // For example, a rectangle from 0 to 100 with u from 0 to 1 has du = 0.01; a clip edge at 20
  // moves left to 20 and ua to 0.2, so the visible texels stay where they were.
  if (rect[0] < clip[0]) ua += static_cast<float>(clip[0] - rect[0]) * du, left = static_cast<float>(clip[0]);
  if (rect[1] < clip[1]) va += static_cast<float>(clip[1] - rect[1]) * dv, top = static_cast<float>(clip[1]);
  if (rect[2] > clip[2]) ub -= static_cast<float>(rect[2] - clip[2]) * du, right = static_cast<float>(clip[2]);
  if (rect[3] > clip[3]) vb -= static_cast<float>(rect[3] - clip[3]) * dv, bottom = static_cast<float>(clip[3]);
  // A rectangle wholly outside ends up inverted: 0 to 10 against a clip starting at 20 gives left
  // 20, right 10. It leaves before the texture is bound.
  if (left >= right || top >= bottom) return false;
  if (vortellive.settexture) vortellive.settexture(texture.handle);
  const float rhw = ScreenRhw(z);
  const VortelVertex v[4] = {Corner(left, top, z, rhw, colour, ua, va), Corner(right, top, z, rhw, colour, ub, va),
                             Corner(right, bottom, z, rhw, colour, ub, vb), Corner(left, bottom, z, rhw, colour, ua, vb)};
  DrawQuadVertices(v);
  return true;
}

bool DrawTexturedScreenQuad(const int32_t rect[4], float z, const ScreenTexture& texture, const int32_t clip[4],
                            uint32_t colour, bool flip) {
  const float u = texture.uExtent, v = texture.vExtent;
  // Flipping only swaps the ends of the v range. The step per pixel then turns negative, and the
  // clip arithmetic works unchanged.
  return DrawTexturedScreenQuadPart(rect, z, texture, clip, colour, 0.0f, flip ? v : 0.0f, u, flip ? 0.0f : v);
}

void DrawTextureInRect(const int32_t rect[4], float z, const ScreenTexture& texture) {
  if (!texture.handle) return;
  const int32_t w = rect[2] - rect[0], h = rect[3] - rect[1];
  float u = texture.uExtent, v = texture.vExtent;
  // An image size of 0, the default, leaves the full extent, as does a rectangle at least as large
  // as the image; the texture is then stretched over it.
  if (texture.width > 0 && w < texture.width) u = static_cast<float>(w) / static_cast<float>(texture.width);
  if (texture.height > 0 && h < texture.height) v = static_cast<float>(h) / static_cast<float>(texture.height);
  if (vortellive.settexture) vortellive.settexture(texture.handle);
  const float rhw = ScreenRhw(z), l = static_cast<float>(rect[0]), t = static_cast<float>(rect[1]);
  const float r = static_cast<float>(rect[2]), b = static_cast<float>(rect[3]);
  const VortelVertex q[4] = {Corner(l, t, z, rhw, 0xFFFFFFFFu, 0.0f, 0.0f), Corner(r, t, z, rhw, 0xFFFFFFFFu, u, 0.0f),
                             Corner(r, b, z, rhw, 0xFFFFFFFFu, u, v), Corner(l, b, z, rhw, 0xFFFFFFFFu, 0.0f, v)};
  DrawQuadVertices(q);
}

void DrawTiledTextureRect(const int32_t rect[4], float z, uint32_t colour, int32_t cellWidth, int32_t cellHeight,
                          uint32_t marker) {
  // A cell size of 0 or less would keep the loops below from advancing and spoil the divisions.
  if (cellWidth <= 0 || cellHeight <= 0) return;
  // Cells are counted from the cut corner, not the rectangle's own: with a left edge of -10 the
  // first cell starts at x = 0.
  const int32_t left = std::max(rect[0], 0), top = std::max(rect[1], 0);
  const int32_t right = std::min(rect[2], Facts().screenWidth), bottom = std::min(rect[3], Facts().screenHeight);
  if (left >= right || top >= bottom) return;
  // Without a marker nothing is bound here, so the caller must have set the texture beforehand.
  if (marker) Untextured();
  const uint32_t c = marker ? marker : colour;
  const float rhw = ScreenRhw(z);
  // Has to precede the first draw from the table. One byte is taken per cell, row by row, so an
  // extra draw inside the loops would change the mirroring of the cells after it.
  RandomUpPin pin(21);
  std::vector<VortelVertex> v;
  for (int32_t y = top; y < bottom; y += cellHeight) {
    const int32_t y1 = std::min(y + cellHeight, bottom);
    const float vEnd = static_cast<float>(y1 - y) / static_cast<float>(cellHeight);
    for (int32_t x = left; x < right; x += cellWidth) {
      const int32_t x1 = std::min(x + cellWidth, right);
      const float uEnd = static_cast<float>(x1 - x) / static_cast<float>(cellWidth);
      const uint8_t turn = RandomNextByte();
      float u0 = 0.0f, u1 = uEnd, v0 = 0.0f, v1 = vEnd;
      // A cell of 64 pixels cut to 16 has uEnd = 0.25; mirrored it runs from 1.0 down to 0.75,
      // keeping the texel scale. Bit 0 mirrors across, bit 1 down, independently.
      if (turn & 1) u0 = 1.0f, u1 = 1.0f - uEnd;
      if (turn & 2) v0 = 1.0f, v1 = 1.0f - vEnd;
      const float l = static_cast<float>(x), t = static_cast<float>(y), r = static_cast<float>(x1),
                  b = static_cast<float>(y1);
      v.insert(v.end(), {Corner(l, t, z, rhw, c, u0, v0), Corner(r, t, z, rhw, c, u1, v0), Corner(r, b, z, rhw, c, u1, v1),
                         Corner(l, b, z, rhw, c, u0, v1)});
    }
  }
  // Neighbouring cells may be mirrored differently, so they cannot share corners: each has four
  // vertices of its own and the index simply counts up.
  std::vector<uint32_t> index(v.size());
  for (size_t k = 0; k < index.size(); ++k) index[k] = static_cast<uint32_t>(k);
  if (vortellive.drawquadmesh) vortellive.drawquadmesh(static_cast<int32_t>(v.size() / 4), v.data(), index.data());
}

void DrawTexturedQuadPoints(const ScreenPointZ points[4], const ScreenTexture& texture, uint32_t colour, bool flip) {
  if (!texture.handle) return;
  if (vortellive.settexture) vortellive.settexture(texture.handle);
  const float u = texture.uExtent, v = texture.vExtent;
  const float uv[4][2] = {{0.0f, 0.0f}, {u, 0.0f}, {u, v}, {0.0f, v}};
  VortelVertex q[4];
  uint8_t codes[4];
  for (int k = 0; k < 4; ++k) {
    const float z = points[k].z;
    // The far end of the depth range keeps a small rhw of its own rather than one that grows past the near limit.
    const float rhw = z <= 0.0f ? 10000000.0f : z < 0.99998474f ? 1.0f / (z * 65535.0f) : 1.5259022e-05f;
    const float tv = flip ? v - uv[k][1] : uv[k][1];
    q[k] = Corner(points[k].x, points[k].y, z, rhw, colour, uv[k][0], tv);
    clipcode(&q[k], &codes[k]);
  }
  // A bit common to all four codes puts the whole quad beyond one edge. With no bits set it is
  // drawn directly, and anything between goes to the clipping rasteriser.
  if (codes[0] & codes[1] & codes[2] & codes[3]) return;
  if ((codes[0] | codes[1] | codes[2] | codes[3]) == 0) return DrawQuadVertices(q);
  const VortelVertex* order[4] = {&q[0], &q[1], &q[2], &q[3]};
  rasterquad(order, codes);
}

namespace {

// Copies between the target and the caller's 5-6-5 pixels by locking it; false when the target is 5-6-5 itself
// (the interface's copy serves) or cannot be locked.
bool CopyLocked(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t* out, const uint16_t* in, bool* done) {
  *done = false;
  // Both functions are required before locking, since a lock taken must be released on each way
  // out.
  if (!vortellive.lockwindow || !vortellive.unlockwindow) return false;
  VortelLock* lock = vortellive.lockwindow();
  if (!lock) return false;
  const int32_t format = lock->format;
  if (format == 4) {
    // Released before returning, because the caller then goes on to the interface's own copy.
    vortellive.unlockwindow(lock);
    return false;
  }
  *done = true;
  if (format == 3 || format == 11) {
    // Only the right and bottom are cut: 100 pixels at x = 600 on a 640 wide target copy 40 a row.
    // A negative x or y copies nothing.
    const int32_t w = std::min(width, lock->width - x), h = std::min(height, lock->height - y);
    for (int32_t row = 0; x >= 0 && y >= 0 && row < h; ++row) {
      // The pitch is in bytes, so the row is found on the byte pointer first and x is added after
      // the cast, in pixels.
      auto* line = reinterpret_cast<uint16_t*>(lock->pixels + static_cast<ptrdiff_t>(y + row) * lock->pitch) + x;
      for (int32_t k = 0; k < w; ++k) {
        // Steps by the full width, not the cut one, so the caller's rows keep their places; pixels
        // beyond the target are left untouched.
        const size_t at = static_cast<size_t>(row) * width + k;
        // The caller passes exactly one of the two buffers, which decides the direction. White
        // 0x7FFF reads as 0xFFDF, green's lowest bit being clear, and is written back as 0x7FFF.
        if (out) out[at] = Pixel555To565(line[k]);
        else line[k] = Pixel565To555(in[at]);
      }
    }
  }
  vortellive.unlockwindow(lock);
  return true;
}

}  // namespace

bool ReadScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t* pixels, int direct) {
  bool done = false;
  // A true return means the locked path dealt with the request; false falls through to the
  // interface's read.
  if (!direct && CopyLocked(x, y, width, height, pixels, nullptr, &done)) return done;
  return vortellive.readrect && vortellive.readrect(x, y, width, height, pixels) != 0;
}

bool WriteScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int direct) {
  bool done = false;
  if (!direct && CopyLocked(x, y, width, height, nullptr, pixels, &done)) return done;
  // The cast is there because the interface's function takes a pointer to non-const pixels.
  return vortellive.writerect && vortellive.writerect(x, y, width, height, const_cast<uint16_t*>(pixels)) != 0;
}
