/*
 * Fills triangles and rectangles on a 16-bit surface in plain colour, darkened, textured or
 * patterned, with or without interpolated light. The triangle routines hand their corners and up
 * to three values per corner to one shared walk, which clips, steps two edges down the rows and
 * calls back with each span. The callback only colours pixels. Spans include both end columns and
 * the walk includes the bottom row, so neighbouring triangles overlap along shared edges.
 * Positions, texture coordinates and light levels are stepped in 16.16 fixed point.
 */
#include "scene/swtri.h"

#include <algorithm>
#include <cmath>

#include "scene/random.h"

namespace {

constexpr int kMaxValues = 3;  // light level, u, v

struct Edge {
  int64_t x = 0, dx = 0;
  int64_t value[kMaxValues] = {}, step[kMaxValues] = {};
};

// Coordinates are relative to the clip's top-left corner, so the walk can test against 0, W and H
// alone.
struct Corner {
  int32_t x, y;
  int32_t value[kMaxValues];
};

// Sets an edge from a to b. `floatSteps`: the x step rounded to 1/2048 (the flat routines).
void SetEdge(Edge& e, const Corner& a, const Corner& b, int values, bool floatSteps) {
  // A level edge counts as one row high, which avoids a division by zero.
  int32_t dy = b.y - a.y;
  if (dy <= 0) dy = 1;
  const int32_t dx = b.x - a.x;
  e.x = static_cast<int64_t>(a.x) << 16;
  if (floatSteps) {
    // The slope in 1/2048 steps times 32 is 16.16. For dx = 1 and dy = 3 it is 683 * 32 = 21856,
    // where the integer branch gives 21845. This branch sets no value steps, so routines that
    // interpolate must pass floatSteps as false.
    e.dx = static_cast<int64_t>(std::lround(static_cast<double>(dx) / dy * 2048.0)) * 32;
  } else {
    const int64_t r = (int64_t{1} << 31) / (static_cast<int64_t>(dy) << 15);  // 65536 / dy
    e.dx = static_cast<int64_t>(dx) * r;
    for (int i = 0; i < values; ++i) {
      e.value[i] = a.value[i];
      // The difference is 16.16 and so is r, hence the rounded shift by 16. Going from 0 to 2.0
      // over 4 rows is (131072 * 16384 + 0x8000) >> 16 = 32768, half a unit a row.
      e.step[i] = (static_cast<int64_t>(b.value[i] - a.value[i]) * r + 0x8000) >> 16;
    }
  }
  for (int i = 0; i < values; ++i) e.value[i] = a.value[i];
}

void Advance(Edge& e, int64_t rows, int values) {
  e.x += e.dx * rows;
  for (int i = 0; i < values; ++i) e.value[i] += e.step[i] * rows;
}

// The walk every routine shares; `span(y, left, right, values at left, per-pixel steps)` draws a clipped span.
template <typename Span>
void Walk(const Surface16& s, const TriVertex v[3], const int32_t (*values)[3], int count, bool floatSteps,
          Span span) {
  const int32_t W = s.clipRight - s.clipLeft, H = s.clipBottom - s.clipTop;
  if (W <= 0 || H <= 0) return;
  Corner c[3];
  for (int i = 0; i < 3; ++i) {
    c[i].x = v[i].x - s.clipLeft;
    c[i].y = v[i].y - s.clipTop;
    for (int k = 0; k < count; ++k) c[i].value[k] = values[k][i];
  }
  // The values travel with their corners. Corners may come in any winding, as left and right are
  // settled on each row.
  std::sort(c, c + 3, [](const Corner& a, const Corner& b) { return a.y < b.y; });
  const Corner &top = c[0], &mid = c[1], &bot = c[2];
  // Nothing is drawn for a triangle without height, for one starting below the clip, or for one
  // whose lowest corner is on or above the clip's first row.
  if (top.y == bot.y || bot.y <= 0 || top.y > H - 1) return;
  Edge longEdge, shortEdge;
  SetEdge(longEdge, top, bot, count, floatSteps);
  // With a level top, or the middle corner on or above the first visible row, the upper short edge
  // is never needed.
  bool onLower = mid.y == top.y || mid.y <= 0;
  if (onLower) {
    SetEdge(shortEdge, mid, bot, count, floatSteps);
  } else {
    SetEdge(shortEdge, top, mid, count, floatSteps);
  }
  int32_t y = top.y;
  if (y < 0) {
    // Jumps over the rows above the clip. The lower short edge starts at the middle corner, so
    // with top.y = -10 and mid.y = -4 the long edge moves 10 rows and the short one 4, and both
    // stand at row 0.
    Advance(longEdge, -y, count);
    if (!onLower) Advance(shortEdge, -y, count);
    else if (mid.y < 0) Advance(shortEdge, -mid.y, count);
    y = 0;
  }
  const int32_t last = std::min(bot.y, H - 1);
  for (; y <= last; ++y) {
    // The second short edge starts from the corner itself, so rounding gathered along the first
    // does not carry over.
    if (!onLower && y == mid.y) {
      SetEdge(shortEdge, mid, bot, count, floatSteps);
      onLower = true;
    }
    const Edge* l = &longEdge;
    const Edge* r = &shortEdge;
    if ((r->x >> 16) < (l->x >> 16)) std::swap(l, r);
    const int32_t left = static_cast<int32_t>(l->x >> 16), right = static_cast<int32_t>(r->x >> 16);
    if (left <= W - 1 && right >= 1) {
      int64_t start[kMaxValues] = {}, step[kMaxValues] = {};
      // Both ends count, so this is at least 1. From column 10 to 13 with u going from 0 to 4.0,
      // the step is 1.0 and the pixels get 0, 1, 2 and 3: the right edge's own value is not
      // reached.
      const int64_t pixels = right - left + 1;
      for (int k = 0; k < count; ++k) {
        step[k] = (r->value[k] - l->value[k]) / pixels;
        start[k] = l->value[k];
      }
      int32_t x0 = left;
      if (x0 < 0) {
        // Moves the values on by the columns cut off at the left, so clipping does not slide the
        // texture.
        for (int k = 0; k < count; ++k) start[k] += step[k] * -x0;
        x0 = 0;
      }
      const int32_t x1 = std::min(right, W - 1);
      span(y + s.clipTop, x0 + s.clipLeft, x1 + s.clipLeft, start, step);
    }
    Advance(longEdge, 1, count);
    Advance(shortEdge, 1, count);
  }
}

// The fraction is dropped: u = 2.75, stored as 180224, reads column 2. Callers have ruled out
// empty textures, which the clamp needs for a valid range.
uint8_t Texel(const Texture8& t, int64_t u, int64_t v) {
  // Reads stay inside the texture whatever the corners say.
  const int32_t x = std::clamp<int32_t>(static_cast<int32_t>(u >> 16), 0, t.width - 1);
  const int32_t y = std::clamp<int32_t>(static_cast<int32_t>(v >> 16), 0, t.height - 1);
  return t.texels[static_cast<size_t>(y) * t.width + x];
}

// The pitch counts pixels, not bytes.
uint16_t* Row(const Surface16& s, int32_t y) { return s.pixels + static_cast<size_t>(y) * s.pitch; }

}  // namespace

void FillTriangle16(const Surface16& s, const TriVertex v[3], uint16_t colour) {
  Walk(s, v, nullptr, 0, true, [&](int32_t y, int32_t x0, int32_t x1, const int64_t*, const int64_t*) {
    std::fill(Row(s, y) + x0, Row(s, y) + x1 + 1, colour);
  });
}

// Darkens what is already in the picture, so a pixel covered by two calls is darkened twice.
void ShadeTriangle16(const Surface16& s, const TriVertex v[3]) {
  Walk(s, v, nullptr, 0, true, [&](int32_t y, int32_t x0, int32_t x1, const int64_t*, const int64_t*) {
    for (uint16_t* p = Row(s, y) + x0; p <= Row(s, y) + x1; ++p) *p = DarkenQuarter(*p);
  });
}

// Mode 0 writes every texel and mode 2 leaves out 0xFF. Any other mode treats the texture as a
// shadow mask: 0xFE and 0xFD darken the pixel by different amounts, other texels leave it as it
// is, and `colours` is not read.
void MapTriangle16(const Surface16& s, const TriVertex v[3], const Texture8& t, const int32_t u[3],
                   const int32_t vv[3], const uint16_t* colours, int mode) {
  if (!t.texels || t.width <= 0 || t.height <= 0) return;
  const int32_t values[2][3] = {{u[0], u[1], u[2]}, {vv[0], vv[1], vv[2]}};
  Walk(s, v, values, 2, false, [&](int32_t y, int32_t x0, int32_t x1, const int64_t* start, const int64_t* step) {
    int64_t tu = start[0], tv = start[1];
    uint16_t* p = Row(s, y) + x0;
    for (int32_t x = x0; x <= x1; ++x, ++p, tu += step[0], tv += step[1]) {
      const uint8_t texel = Texel(t, tu, tv);
      if (mode == 0) *p = colours[texel];
      else if (mode == 2) {
        if (texel != 0xFF) *p = colours[texel];
      } else if (texel == 0xFE) *p = DarkenQuarter(*p);
      else if (texel == 0xFD) *p = DarkenEighth(*p);
    }
  });
}

void MapTriangleShaded16(const Surface16& s, const TriVertex v[3], const int32_t levels[3], const Texture8& t,
                         const int32_t u[3], const int32_t vv[3], const LightTableSet& lights, bool dither) {
  if (!t.texels || t.width <= 0 || t.height <= 0 || !lights.tables || lights.count <= 0) return;
  const int32_t values[3][3] = {{levels[0], levels[1], levels[2]}, {u[0], u[1], u[2]}, {vv[0], vv[1], vv[2]}};
  Walk(s, v, values, 3, false, [&](int32_t y, int32_t x0, int32_t x1, const int64_t* start, const int64_t* step) {
    int64_t level = start[0], tu = start[1], tv = start[2];
    // Lowers the level by a quarter before each pixel adds 128 times a random byte. Level 3.0
    // becomes 180224: a byte of 100 gives 193024, table 2, and a byte of 200 gives 205824, table
    // 3. The mix hides the border between two levels.
    if (dither) level = std::max<int64_t>(0, level - 0x4000);
    uint16_t* p = Row(s, y) + x0;
    for (int32_t x = x0; x <= x1; ++x, ++p, level += step[0], tu += step[1], tv += step[2]) {
      int64_t l = dither ? (level + 128 * RandomNextByte()) >> 16 : level >> 16;
      // Corner levels may lie outside the tables; the nearest table is used then.
      l = std::clamp<int64_t>(l, 0, lights.count - 1);
      *p = lights.tables[static_cast<size_t>(l) * 256 + Texel(t, tu, tv)];
    }
  });
}

namespace {

// Treats the texture as one run of texels, row after row, and starts over at its end: with 64 x 64
// texels, index 5000 reads texel 904. The count must not be 0, which the callers check.
uint8_t PatternTexel(const Texture8& t, uint32_t index) {
  const uint32_t count = static_cast<uint32_t>(t.width) * static_cast<uint32_t>(t.height);
  return t.texels[index < count ? index : index % count];
}

}  // namespace

void DitherTriangle16(const Surface16& s, const TriVertex v[3], const Texture8& t, const uint16_t* colours) {
  if (!t.texels || t.width <= 0 || t.height <= 0) return;
  Walk(s, v, nullptr, 0, true, [&](int32_t y, int32_t x0, int32_t x1, const int64_t*, const int64_t*) {
    // Each row starts at a random multiple of 8 and takes consecutive texels from there, so the
    // pattern is not tied to the triangle's shape or place.
    uint16_t index = static_cast<uint16_t>(8 * RandomNextByte());
    uint16_t* p = Row(s, y) + x0;
    for (int32_t x = x0; x <= x1; ++x, ++p, ++index) *p = colours[PatternTexel(t, index)];
  });
}

// All four limits are inclusive, but the top must be less than the bottom or nothing is drawn.
void DitherRect16(const Surface16& s, const int32_t rect[4], const Texture8& t, const uint16_t* colours) {
  if (!t.texels || t.width <= 0 || t.height <= 0) return;
  const int32_t left = std::max(rect[0], s.clipLeft), right = std::min(rect[2], s.clipRight - 1);
  const int32_t top = std::max(rect[1], s.clipTop), bottom = std::min(rect[3], s.clipBottom - 1);
  if (left > right || rect[1] >= rect[3]) return;
  for (int32_t y = top; y <= bottom; ++y) {
    uint16_t index = static_cast<uint16_t>(8 * RandomNextByte());
    uint16_t* p = Row(s, y) + left;
    for (int32_t x = left; x <= right; ++x, ++p, ++index) *p = colours[PatternTexel(t, index)];
  }
}

void DitherTriangleShaded16(const Surface16& s, const TriVertex v[3], const int32_t levels[3], const Texture8& t,
                            const LightTableSet& lights, bool dither) {
  if (!t.texels || t.width <= 0 || t.height <= 0 || !lights.tables || lights.count <= 0) return;
  const int32_t values[1][3] = {{levels[0], levels[1], levels[2]}};
  Walk(s, v, values, 1, false, [&](int32_t y, int32_t x0, int32_t x1, const int64_t* start, const int64_t* step) {
    // Eight bits here, so the index wraps at 256 and only the first 256 texels are used: a byte of
    // 37 gives 296, which becomes 40.
    uint8_t index = static_cast<uint8_t>(8 * RandomNextByte());
    int64_t level = start[0];
    if (dither) level = std::max<int64_t>(0, level - 0x4000);
    uint16_t* p = Row(s, y) + x0;
    for (int32_t x = x0; x <= x1; ++x, ++p, ++index, level += step[0]) {
      int64_t l = dither ? (level + 128 * RandomNextByte()) >> 16 : level >> 16;
      l = std::clamp<int64_t>(l, 0, lights.count - 1);
      *p = lights.tables[static_cast<size_t>(l) * 256 + PatternTexel(t, index)];
    }
  });
}
