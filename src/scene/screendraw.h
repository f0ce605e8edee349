// Drawing given in screen pixels through the bound 3D interface: flat lines and rectangles, textured rectangles cut
// to a clip rectangle, textured quads through four projected points, and the current target's pixels read back or
// written in 5-6-5.
#pragma once

#include <cstdint>

#include "platformlib/gfx/vortel.h"

struct TextureCacheEntry;

// A texture as the screen helpers draw it: the 3D interface's handle and the coordinate range that covers its image
// (below 1.0 where the image is smaller than its texture).
struct ScreenTexture {
  intptr_t handle = 0;
  float uExtent = 1.0f, vExtent = 1.0f;
  int32_t width = 0, height = 0;  // the image's size, for DrawTextureInRect
};
// The entry's texture while it is in the cache (handle 0 otherwise).
ScreenTexture CachedScreenTexture(TextureCacheEntry* entry, int32_t width = 0, int32_t height = 0);

// 1 / (z x 65535), or 10000000.0 when z is 0 or less.
float ScreenRhw(float z);

// Untextured, clipped by outcode: dropped when both ends share an outside bit.
void DrawScreenLine(float x0, float y0, float x1, float y1, float z, uint32_t colour);
void DrawScreenQuad(float x, float y, float z, float width, float height, uint32_t colour);
// `rect` and `clip` are {left, top, right, bottom}, right and bottom exclusive. False when nothing was drawn.
bool DrawTexturedScreenQuad(const int32_t rect[4], float z, const ScreenTexture& texture, const int32_t clip[4],
                            uint32_t colour, bool flip);
bool DrawTexturedScreenQuadPart(const int32_t rect[4], float z, const ScreenTexture& texture, const int32_t clip[4],
                                uint32_t colour, float u0, float v0, float u1, float v1);
// White, unclipped; a rectangle narrower (shorter) than the image shows its left (top) part at texel scale.
void DrawTextureInRect(const int32_t rect[4], float z, const ScreenTexture& texture);

// The rectangle, first cut to the screen, covered with cells of `cellWidth` x `cellHeight` pixels, the bound texture
// laid whole over each (a cut cell keeps its share), in `colour`, or untextured in `marker` when that is not 0; one
// quad mesh. Each cell's texture is mirrored by the random table (pinned for the pattern) so no grid shows.
void DrawTiledTextureRect(const int32_t rect[4], float z, uint32_t colour, int32_t cellWidth, int32_t cellHeight,
                          uint32_t marker);

// Four projected points in order round the quad with their depth fractions; the texture laid whole over them.
struct ScreenPointZ {
  float x, y, z;
};
void DrawTexturedQuadPoints(const ScreenPointZ points[4], const ScreenTexture& texture, uint32_t colour, bool flip);

// Pixels of the current drawing target in 5-6-5, `pixels` packed `width` to a row. `direct` uses the interface's own
// read (write) whatever the target's format; otherwise a 5-5-5 target is locked and converted.
bool ReadScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t* pixels, int direct);
bool WriteScreenRect(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int direct);

inline uint16_t Pixel555To565(uint16_t p) {
  return static_cast<uint16_t>(((p & 0x7C00u) << 1) | ((p & 0x03E0u) << 1) | (p & 0x001Fu));
}
inline uint16_t Pixel565To555(uint16_t p) {
  return static_cast<uint16_t>(((p >> 1) & 0x7C00u) | ((p >> 1) & 0x03E0u) | (p & 0x001Fu));
}
