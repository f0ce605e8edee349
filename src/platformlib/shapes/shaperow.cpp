// Row tables of the sampled shape, edge tables, the sub-pixel filters, filtered quads and filtered scaling,
// and the blending of single colours into windows.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platformlib/core/memclass.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

// Draws shapes through a four-texel filter, as single spans, free quads or upright scaled
// pictures, and blends single colours into window pixels. The drawing routes first call
// readyshape, which sets the sampling limits and shaperowtable, and then pass rows to filteredspan
// or filteredloop, which write into CurrentWindow. Quads become rows through edge tables of x, u
// and v; scaled pictures work out a start and a step for each axis. 8-bit shapes also need their
// colours in spanpalette beforehand. Row table, limits, palette and edge tables are shared static
// state, so two draws must not run at once.
int32_t shaperowtable[kShapeRowTable];

namespace {

int32_t rowtablelength = -1;  // row bytes the table was built for
int32_t rowtablecount = 0;    // rows filled
// Limits of the shape being sampled, so that a neighbour is never read outside it.
int32_t samplewidth = 0, sampleheight = 0;
// Colours of the 8-bit shape being drawn. filteredloop<1> indexes it with raw pixel bytes, so it
// must be filled before the span starts.
uint32_t spanpalette[256];
// Sampled shapes are addressed in 16.16 pixels: wider or taller ones cannot be.
constexpr int32_t kMaxSampled = 32767;


// Filter weights of a, b, c, d in eighths by (u fraction) + 8 x (v fraction).
constexpr uint8_t kWeights[64][4] = {
    {8, 0, 0, 0}, {7, 1, 0, 0}, {6, 2, 0, 0}, {5, 3, 0, 0}, {4, 4, 0, 0}, {3, 5, 0, 0}, {2, 6, 0, 0}, {1, 7, 0, 0},
    {7, 0, 1, 0}, {6, 1, 1, 0}, {5, 2, 1, 0}, {4, 3, 1, 0}, {4, 4, 0, 0}, {3, 4, 0, 1}, {2, 5, 0, 1}, {1, 6, 0, 1},
    {6, 0, 2, 0}, {5, 1, 2, 0}, {4, 2, 2, 0}, {4, 2, 1, 1}, {3, 3, 1, 1}, {2, 4, 1, 1}, {2, 4, 0, 2}, {1, 5, 0, 2},
    {5, 0, 3, 0}, {4, 1, 3, 0}, {4, 1, 2, 1}, {3, 2, 2, 1}, {2, 2, 2, 2}, {2, 3, 1, 2}, {1, 4, 1, 2}, {1, 4, 0, 3},
    {4, 0, 4, 0}, {4, 0, 4, 0}, {3, 1, 3, 1}, {2, 2, 2, 2}, {2, 2, 2, 2}, {2, 2, 2, 2}, {1, 3, 1, 3}, {0, 4, 0, 4},
    {3, 0, 5, 0}, {3, 0, 4, 1}, {2, 1, 4, 1}, {2, 1, 3, 2}, {2, 2, 2, 2}, {1, 2, 2, 3}, {1, 2, 1, 4}, {0, 3, 1, 4},
    {2, 0, 6, 0}, {2, 0, 5, 1}, {2, 0, 4, 2}, {1, 1, 4, 2}, {1, 1, 3, 3}, {1, 1, 2, 4}, {0, 2, 2, 4}, {0, 2, 1, 5},
    {1, 0, 7, 0}, {1, 0, 6, 1}, {1, 0, 5, 2}, {1, 0, 4, 3}, {0, 0, 4, 4}, {0, 1, 3, 4}, {0, 1, 2, 5}, {0, 1, 1, 6},
};

// One texel weighted in eighths, byte lane by byte lane with shifts and masks (no carries between lanes).
// Each weight as masks over the terms t, t >> 1, t >> 2, t >> 3 and a subtracted t >> 3 (7/8 = t - t/8), so
// that the filter runs without branches.
struct WeightMasks {
  uint32_t full, half, quarter, eighth, less;
};
// Splits a weight into halves, quarters and eighths: 5 sets half and eighth, 6 half and quarter, 3
// quarter and eighth. A weight of 0 sets nothing, and the texel drops out of the sum.
constexpr WeightMasks masksfor(int w) {
  const uint32_t on = 0xFFFFFFFFu;
  switch (w) {
    case 8: return {on, 0, 0, 0, 0};
    case 7: return {on, 0, 0, 0, on};
    case 6: return {0, on, on, 0, 0};
    case 5: return {0, on, 0, on, 0};
    case 4: return {0, on, 0, 0, 0};
    case 3: return {0, 0, on, on, 0};
    case 2: return {0, 0, on, 0, 0};
    case 1: return {0, 0, 0, on, 0};
    default: return {0, 0, 0, 0, 0};
  }
}
struct FilterMasks {
  WeightMasks m[64][4];
  // Runs at compile time, so no set-up call is needed before the first draw. m() is there because
  // before C++20 a constexpr constructor must initialise its members.
  constexpr FilterMasks() : m() {
    for (int i = 0; i < 64; ++i)
      for (int k = 0; k < 4; ++k) m[i][k] = masksfor(kWeights[i][k]);
  }
};
constexpr FilterMasks kFilterMasks;

// One texel weighted in eighths, byte lane by byte lane with shifts and masks (no carries between lanes).
inline uint32_t eighths(uint32_t t, const WeightMasks& m) {
  // The masks clear the bits that each shift brings in from the lane above. For a lane of 255,
  // weight 6 gives 127 + 63 = 190 and weight 7 gives 255 - 31 = 224.
  const uint32_t h1 = (t >> 1) & 0x7F7F7F7Fu, h2 = (t >> 2) & 0x3F3F3F3Fu, h3 = (t >> 3) & 0x1F1F1F1Fu;
  return (t & m.full) + (h1 & m.half) + (h2 & m.quarter) + (h3 & m.eighth) - (h3 & m.less);
}

// Texels are premultiplied: a clear one adds no colour. Its stored colour (a cut-out image's key) would otherwise
// be mixed into every edge pixel beside it.
inline uint32_t premultipliedtexel(uint32_t t) { return (t >> 24) ? t : 0; }

inline uint32_t filter4(int index, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const WeightMasks* m = kFilterMasks.m[index];
  a = premultipliedtexel(a), b = premultipliedtexel(b), c = premultipliedtexel(c), d = premultipliedtexel(d);
  // The order is the texel, its right neighbour, the one below and the one below right. A row of
  // kWeights adds up to 8, so the sum cannot overflow a lane; truncation can lower it, as four
  // lanes of 255 at weight 2 give 4 * 63 = 252.
  return eighths(a, m[0]) + eighths(b, m[1]) + eighths(c, m[2]) + eighths(d, m[3]);
}

// Pixels of the span clipped to the current window; false when nothing is left.
bool clipspan(int32_t& u, int32_t& v, int32_t du, int32_t dv, int32_t& x, int32_t y, int32_t& count) {
  const WindowDesc& w = CurrentWindow;
  if (y < w.miny || y >= w.maxy || !w.pixels) return false;
  if (x < w.minx) {
    // u and v move on by the pixels cut off, so the first visible pixel samples the texel it would
    // have had anyway: x = -3 with minx = 0 advances u by 3 * du.
    const int64_t skip = w.minx - x;
    u = static_cast<int32_t>(u + du * skip);
    v = static_cast<int32_t>(v + dv * skip);
    count -= skip;
    x = w.minx;
  }
  if (x + count > w.maxx) count = w.maxx - x;
  // A span wholly to the left or right of the window has reached a count of 0 or less by now.
  return count > 0;
}

// The blend of a premultiplied colour over a 32-bit colour (blendpixel's rule on windows of 24 and 32 bits).
inline uint32_t blendargb(uint32_t k, uint32_t dest) {
  const uint32_t a = k >> 24;
  if (a == 255) return k;
  if (!a) return dest;
  const uint32_t da = dest >> 24;
  // Share of the destination in 65536ths. At a = 128 it is 32640, so a destination channel of 200
  // keeps 100; k's channel is then added as it is, being premultiplied.
  const uint32_t f = 65536 - a * 257;
  uint32_t out = (255 - (255 - a) * (255 - da) / 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t ch = ((((dest >> shift) & 0xFF) * f + 32768) >> 16) + ((k >> shift) & 0xFF);
    // Capped because a channel larger than its alpha allows could otherwise spill into the next
    // lane.
    out |= std::min<uint32_t>(ch, 255) << shift;
  }
  return out;
}

void putfiltered(uint8_t* p, int32_t x, int32_t y, uint32_t k) {
  // Serves the windows for which filteredspan has no loop of its own. p already points at (x, y);
  // the coordinates are passed along for blendpixel, which finds the pixel itself.
  switch (CurrentWindow.depth) {
    case 16: {
      const uint32_t out = blendover565(k, p[0] | (p[1] << 8));
      p[0] = static_cast<uint8_t>(out);
      p[1] = static_cast<uint8_t>(out >> 8);
      break;
    }
    case 15: {
      const uint32_t out = blendover555(k, p[0] | (p[1] << 8));
      p[0] = static_cast<uint8_t>(out);
      p[1] = static_cast<uint8_t>(out >> 8);
      break;
    }
    case 8: blendpixel8(p, k); break;
    case 32:
      if (CurrentWindow.page == 0) {  // memory window: the blendpixel rule in place
        uint32_t d;
        std::memcpy(&d, p, 4);
        d = blendargb(k, d);
        std::memcpy(p, &d, 4);
        break;
      }
      blendpixel(x, y, k);
      break;
    default: blendpixel(x, y, k); break;
  }
}

// Walks a span that clipspan has already cut, and hands each filtered colour to put with its
// address and x. readyshape must have run for this same shape, since the limits and row offsets
// come from there.
template <int kBytes, typename Put>
void filteredloop(const uint8_t* shape, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t x, int32_t y, int32_t count,
                  Put put) {
  const WindowDesc& w = CurrentWindow;
  const uint8_t* pixels = shape + 16;
  const int32_t rowbytes = shaperowbytes(shape);
  const int32_t maxu = samplewidth - 1, maxv = std::min(sampleheight, kShapeRowTable) - 1;
  if (maxu < 0 || maxv < 0) return;
  uint8_t* row = w.pixels + w.rows[y];
  int64_t uu = u, vv = v;  // wide, so that no step overflows
  for (int32_t i = 0; i < count; ++i, uu += du, vv += dv, ++x) {
    // Coordinates are held inside the picture and, for v, inside the rows the table covers, so no
    // texel is fetched from outside.
    const int32_t tu = static_cast<int32_t>(std::clamp<int64_t>(uu >> 16, 0, maxu));
    const int32_t tv = static_cast<int32_t>(std::clamp<int64_t>(vv >> 16, 0, maxv));
    const uint8_t* t = pixels + shaperowtable[tv] + tu * kBytes;
    // The top three fraction bits of u and v pick one of the 64 weight rows. u = 1.5 (0x18000)
    // gives texel 1 and a u part of 4; with v whole the index is 4, half of a and half of b.
    const int index = static_cast<int>(((uu >> 13) & 7) + 8 * ((vv >> 13) & 7));
    // In the last column or row the offset is 0, so the texel stands in for its missing neighbour.
    const int32_t right = tu < maxu ? kBytes : 0, down = tv < maxv ? rowbytes : 0;
    uint32_t a, b, c, d;
    if constexpr (kBytes == 4) {
      a = shaperead32(t), b = shaperead32(t + right), c = shaperead32(t + down), d = shaperead32(t + down + right);
    } else {
      a = spanpalette[t[0]], b = spanpalette[t[right]], c = spanpalette[t[down]], d = spanpalette[t[down + right]];
    }
    put(row + w.cols[x], x, filter4(index, a, b, c, d));
  }
}

template <int kBytes>
void filteredspan(const uint8_t* shape, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t x, int32_t y, int32_t count) {
  if (!clipspan(u, v, du, dv, x, y, count)) return;
  const WindowDesc& w = CurrentWindow;
  // The window's depth is chosen once a span, not once a pixel.
  if (w.depth == 16) {
    // This loop and the next write straight to memory without testing bounds; the clip above has
    // already limited x, y and count.
    filteredloop<kBytes>(shape, u, v, du, dv, x, y, count, [](uint8_t* p, int32_t, uint32_t k) {
      shapewrite16(p, blendover565(k, shaperead16(p)));
    });
  } else if (w.depth == 32 && w.page == 0) {
    filteredloop<kBytes>(shape, u, v, du, dv, x, y, count, [](uint8_t* p, int32_t, uint32_t k) {
      uint32_t d;
      std::memcpy(&d, p, 4);
      d = blendargb(k, d);
      std::memcpy(p, &d, 4);
    });
  } else {
    // y is captured because put is given only the pixel's address, x and colour.
    filteredloop<kBytes>(shape, u, v, du, dv, x, y, count, [y](uint8_t* p, int32_t px, uint32_t k) { putfiltered(p, px, y, k); });
  }
}

void readyshape(const uint8_t* shape) {
  // filteredloop takes its limits from these two values, so they must be set again whenever the
  // shape changes.
  samplewidth = shapewidth(shape);
  sampleheight = shapeheight(shape);
  initshaperowtbl(shape);
}

}  // namespace

void initshaperowtbl(const uint8_t* shape) {
  // Row offsets depend on the row length alone, so shapes of equal row length share the table and
  // a taller one only adds to it. After 100 rows of 256 bytes, a 60-row shape changes nothing and
  // a 120-row one fills rows 100 to 119.
  const int32_t length = shaperowbytes(shape);
  int32_t height = shapeheight(shape);
  if (height > kShapeRowTable) {
    if (abortonerror) {
      ABORTCONTEXT(R"(win\shprow)", "initshaperowtbl");
      abortmessage("initshaperowtbl - SHAPE TOO TALL %d. MAX IS %d.\n", height, kShapeRowTable);
    }
    height = kShapeRowTable;  // the rows beyond the table are never sampled
  }
  if (length != rowtablelength) {
    rowtablelength = length;
    rowtablecount = 0;
  } else if (rowtablecount >= height) {
    return;
  }
  // Fills up to a multiple of four within the table, so 10 rows fill 12. rowtablecount keeps the
  // true height, and the extra rows may later be written again with the same values.
  const int32_t end = std::min((height + 3) & ~3, kShapeRowTable);
  for (int32_t i = rowtablecount; i < end; ++i) shaperowtable[i] = i * length;
  rowtablecount = height;
}

namespace {

// Clips an edge's rows to the clip rows and the table; returns false when none is left.
bool edgerows(const char* function, bool report, int32_t& y, int32_t& rows, int64_t& acc, int64_t step) {
  const WindowDesc& w = CurrentWindow;
  if (y >= w.maxy || y + rows < w.miny || rows <= 0) return false;
  if (y < w.miny) {
    // acc advances by the rows cut off, so the edge keeps its line: y = -2 with miny = 0 drops two
    // rows and adds 2 * step. y, rows and acc are changed in place for the caller's fill loop.
    acc += step * (w.miny - y);
    rows -= w.miny - y;
    y = w.miny;
  }
  rows = std::min(rows, w.maxy - y);
  // Tested after the window clip, so that only visible rows count against the table. An edge
  // starting beyond the table ends with rows at 0 or below and is refused at the return.
  if (y + rows > kEdgeTable) {
    if (report && abortonerror) {
      ABORTCONTEXT(R"(win\bldtbl)", function);
      abortmessage("%s (linearmapf) - exceeded 1200 max height (%d)\n", function, rows);
    }
    rows = kEdgeTable - y;  // never write past the table
  }
  return rows > 0 && y >= 0;
}

}  // namespace

int32_t buildtablemin(int32_t* table, int32_t y, int32_t x0, int32_t x1, int32_t rows) {
  if (rows <= 0) return 0;
  const int64_t step = (static_cast<int64_t>(x1 - x0) * 65536) / rows;
  // An edge running left has its leftmost point at the bottom of each row, so it starts one step
  // on. From x 10 to 4 over 3 rows the table gets 8, 6, 4; from 4 to 10 it gets 4, 6, 8.
  int64_t acc = static_cast<int64_t>(x0) * 65536 + (step < 0 ? step : 0);
  if (!edgerows("buildtablemin", true, y, rows, acc, step)) return 0;
  for (int32_t i = 0; i < rows; ++i, acc += step) table[y + i] = static_cast<int32_t>(acc >> 16);
  // Callers hand this step to buildfixedtablemin, which needs its sign.
  return static_cast<int32_t>(step);
}

int32_t buildtablemax(int32_t* table, int32_t y, int32_t x0, int32_t x1, int32_t rows) {
  if (rows <= 0) return 0;
  const int64_t step = (static_cast<int64_t>(x1 - x0) * 65536) / rows;
  // The mirror of buildtablemin: an edge running right starts one step on, so 4 to 10 over 3 rows
  // stores 6, 8, 10.
  int64_t acc = static_cast<int64_t>(x0) * 65536 + (step > 0 ? step : 0);
  if (!edgerows("buildtablemax", false, y, rows, acc, step)) return 0;
  for (int32_t i = 0; i < rows; ++i, acc += step) table[y + i] = static_cast<int32_t>(acc >> 16);
  return static_cast<int32_t>(step);
}

void buildfixedtablemin(int32_t* table, int32_t y, int32_t start, int32_t end, int32_t xdirection, int32_t rows) {
  if (rows <= 0) return;
  // start and end are already in 16.16, so neither the step nor the stored values are shifted.
  const int64_t step = (static_cast<int64_t>(end) - start) / rows;
  // xdirection is the x step of the same edge. Going by its sign, not by that of u or v, takes the
  // texture value at the same end of the row as x.
  int64_t acc = start + (xdirection < 0 ? step : 0);
  if (!edgerows("buildfixedtablemin", true, y, rows, acc, step)) return;
  for (int32_t i = 0; i < rows; ++i, acc += step) table[y + i] = static_cast<int32_t>(acc);
}

void buildfixedtablemax(int32_t* table, int32_t y, int32_t start, int32_t end, int32_t xdirection, int32_t rows) {
  if (rows <= 0) return;
  const int64_t step = (static_cast<int64_t>(end) - start) / rows;
  // Matches buildtablemax, which starts one step on when x grows.
  int64_t acc = start + (xdirection >= 1 ? step : 0);
  if (!edgerows("buildfixedtablemax", true, y, rows, acc, step)) return;
  for (int32_t i = 0; i < rows; ++i, acc += step) table[y + i] = static_cast<int32_t>(acc);
}

uint32_t argbfilters(int index, const uint8_t* texel, int32_t rowbytes) {
  // Reads the right and lower neighbours without an edge test, so the texel must not lie in the
  // last column or row. The mask keeps index within the 64 weight rows.
  return filter4(index & 63, shaperead32(texel), shaperead32(texel + 4), shaperead32(texel + rowbytes), shaperead32(texel + rowbytes + 4));
}

uint32_t clutfilters(int index, const uint8_t* texel, int32_t rowbytes, const uint32_t* palette) {
  // Raw pixel bytes index the palette, so it needs 256 entries. The neighbours are read without an
  // edge test here too.
  return filter4(index & 63, palette[texel[0]], palette[texel[1]], palette[texel[rowbytes]], palette[texel[rowbytes + 1]]);
}

void drawargbspan(const uint8_t* shape, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t x, int32_t y, int32_t count) {
  // Pixels are read as four bytes each without a look at the type, so the shape must be an
  // unpacked 32-bit one.
  readyshape(shape);
  filteredspan<4>(shape, u, v, du, dv, x, y, count);
}

void drawclutspan(const uint8_t* shape, int32_t u, int32_t v, int32_t du, int32_t dv, int32_t x, int32_t y, int32_t count) {
  readyshape(shape);
  const uint32_t* palette = getclutptr(shape, spanpalette);
  // getclutptr may return a table other than the buffer it was given. filteredloop reads only
  // spanpalette, so the colours are copied there.
  if (palette != spanpalette) std::memcpy(spanpalette, palette, sizeof spanpalette);
  filteredspan<1>(shape, u, v, du, dv, x, y, count);
}

void blendpixel8(uint8_t* pixel, uint32_t k) {
  const uint32_t a = k >> 24;
  if (!a) return;
  uint32_t colour = k;
  if (a < 255) {
    // Palette indices cannot be mixed, so the pixel's colour is looked up, blended and turned back
    // into an index below.
    const uint32_t dest = CurrentPalette[*pixel];
    const uint32_t f = 65536 - a * 257;
    colour = 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
      const uint32_t ch = ((((dest >> shift) & 0xFF) * f + 32768) >> 16) + ((k >> shift) & 0xFF);
      colour |= std::min<uint32_t>(ch, 255) << shift;
    }
  }
  // The table is indexed by the top five bits of each channel: 0xFF8040 gives 31, 16 and 8, so
  // entry 31 * 1024 + 16 * 32 + 8 = 32264.
  if (InverseColourTable)
    *pixel = InverseColourTable[(((colour >> 19) & 31) << 10) | (((colour >> 11) & 31) << 5) | ((colour >> 3) & 31)];
  else
    *pixel = static_cast<uint8_t>(nearestcolour(colour));
}

void blendpixel(int32_t x, int32_t y, uint32_t k) {
  const WindowDesc& w = CurrentWindow;
  // Tests the pixel itself, so unlike the span loops it can be given coordinates outside the
  // window.
  if (x < w.minx || x >= w.maxx || y < w.miny || y >= w.maxy || !w.pixels) return;
  if (w.depth == 16 && w.page == 0) {
    uint8_t* p = w.pixels + w.rows[y] + w.cols[x];
    const uint32_t out = blendover565(k, p[0] | (p[1] << 8));
    p[0] = static_cast<uint8_t>(out);
    p[1] = static_cast<uint8_t>(out >> 8);
    return;
  }
  const uint32_t a = k >> 24;
  // An opaque colour needs no read of the old pixel, and a clear one needs neither read nor write.
  if (a == 255) {
    writepixel(x, y, rgbpixel(k));
    return;
  }
  if (!a) return;
  writepixel(x, y, rgbpixel(blendargb(k, getargb(readpixel(x, y)))));
}

void drawshapequad(const uint8_t* shape, const int32_t* src, const int32_t* dst) {
  uint8_t* converted = nullptr;
  const int depth = shapetypedepth(shape[0]);
  // Shapes the span loops cannot read directly are converted to 32 bits. The copy belongs to this
  // call and must be purged on every way out from here on.
  if (!(depth == 32 && shape[0] == 0x7D) && !(depth == 8 && shapetypeindex(shape[0]) == 1)) {
    if (shapetypeindex(shape[0]) < 0) return;  // a kind no conversion takes: drawn as nothing
    converted = convertshapedepth(shape, 32);
    if (!converted) return;
    shape = converted;
  }
  readyshape(shape);
  const WindowDesc& w = CurrentWindow;
  int top = 0, bottom = 0;
  for (int i = 1; i < 4; ++i) {
    // Strict comparisons keep the lowest-numbered corner when several share the top or bottom row.
    if (dst[2 * i + 1] < dst[2 * top + 1]) top = i;
    if (dst[2 * i + 1] > dst[2 * bottom + 1]) bottom = i;
  }
  const int32_t topy = dst[2 * top + 1], bottomy = dst[2 * bottom + 1];
  if (topy >= w.maxy || bottomy < w.miny) {
    if (converted) purgememadr(converted);
    return;
  }
  auto slope = [&](int to) {
    // The + 1 counts rows with both ends included and keeps a level edge from dividing by zero.
    return (static_cast<int64_t>(dst[2 * to] - dst[2 * top]) * 65536) / (dst[2 * to + 1] - topy + 1);
  };
  const int following = (top + 1) & 3, preceding = (top + 3) & 3;
  // The neighbour with the smaller slope opens to the left. For (0,0), (10,0), (10,10), (0,10) the
  // top is corner 0; the slope is 0 to corner 3 and 10 * 65536 to corner 1, so the left side is
  // walked backwards.
  const int leftdir = slope(preceding) < slope(following) ? -1 : 1;
  static int32_t lx[kEdgeTable], rx[kEdgeTable], lu[kEdgeTable], lv[kEdgeTable], ru[kEdgeTable], rv[kEdgeTable];
  auto walk = [&](int dir, bool left) {
    // Goes from corner to corner down to the bottom one. Neighbouring edges share their corner's
    // row, where the later one overwrites the earlier; an edge turning back upwards has no rows
    // and is skipped.
    for (int i = top, guard = 0; i != bottom && guard < 4; ++guard) {
      const int n = (i + dir + 4) & 3;
      const int32_t y0 = dst[2 * i + 1], y1 = dst[2 * n + 1];
      const int32_t rows = y1 - y0 + 1;
      if (rows > 0) {
        if (left) {
          const int32_t step = buildtablemin(lx, y0, dst[2 * i], dst[2 * n], rows);
          buildfixedtablemin(lu, y0, src[2 * i], src[2 * n], step, rows);
          buildfixedtablemin(lv, y0, src[2 * i + 1], src[2 * n + 1], step, rows);
        } else {
          const int32_t step = buildtablemax(rx, y0, dst[2 * i], dst[2 * n], rows);
          buildfixedtablemax(ru, y0, src[2 * i], src[2 * n], step, rows);
          buildfixedtablemax(rv, y0, src[2 * i + 1], src[2 * n + 1], step, rows);
        }
      }
      i = n;
    }
  };
  walk(leftdir, true);
  walk(-leftdir, false);
  const int32_t y0 = std::max(topy, w.miny), y1 = std::min({bottomy, w.maxy - 1, kEdgeTable - 1});
  const bool argb = shapetypedepth(shape[0]) == 32;
  if (!argb) {
    const uint32_t* palette = getclutptr(shape, spanpalette);
    if (palette != spanpalette) std::memcpy(spanpalette, palette, sizeof spanpalette);
  }
  for (int32_t y = y0; y <= y1; ++y) {
    int32_t width = rx[y] - lx[y] + 1;
    // Crossed sides give a width of 0 or less; leaving here also keeps the divisions below from
    // dividing by zero.
    if (width <= 0 || lx[y] >= w.maxx || rx[y] < w.minx) continue;
    // The steps use the full width, before clipping, so a window edge does not change the scale of
    // the texture.
    const int32_t du = static_cast<int32_t>((static_cast<int64_t>(ru[y]) - lu[y]) / width);
    const int32_t dv = static_cast<int32_t>((static_cast<int64_t>(rv[y]) - lv[y]) / width);
    int32_t u = lu[y], v = lv[y], x = lx[y];
    if (x < w.minx) {
      u = static_cast<int32_t>(u + static_cast<int64_t>(du) * (w.minx - x));
      v = static_cast<int32_t>(v + static_cast<int64_t>(dv) * (w.minx - x));
      width -= w.minx - x;
      x = w.minx;
    }
    if (rx[y] >= w.maxx) width -= rx[y] - w.maxx + 1;
    if (argb)
      filteredspan<4>(shape, u, v, du, dv, x, y, width);
    else
      filteredspan<1>(shape, u, v, du, dv, x, y, width);
  }
  if (converted) purgememadr(converted);
}

void drawshapequadfull(const uint8_t* shape, const int32_t* dst) {
  if (shapewidth(shape) > kMaxSampled || shapeheight(shape) > kMaxSampled) return;  // beyond 16.16 coordinates
  // The far corners lie on the last texel, not past it: 64 x 32 gives 63 * 65536 and 31 * 65536.
  // dst must list its corners in the same order as src, around the picture from its first texel.
  const int32_t w = (shapewidth(shape) - 1) * 65536, h = (shapeheight(shape) - 1) * 65536;
  const int32_t src[8] = {0, 0, w, 0, w, h, 0, h};
  drawshapequad(shape, src, dst);
}

namespace {

// The picture scaled to width x height at (x, y) with filtering, one clipped span a row through `span` (u, v, du, x,
// y, count) on the 32-bit picture (converted for this draw when it is not one).
template <typename Span>
void scaledargbspans(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height, Span span,
                     bool convert = true) {
  const int32_t sw = shapewidth(shape), sh = shapeheight(shape);
  if (sw <= 0 || sh <= 0 || sw > kMaxSampled || sh > kMaxSampled) return;
  const int64_t scale = (static_cast<int64_t>(width) * 65536) / sw;
  // Drops pictures shrunk to about a hundredth or less, which also keeps 0 out of the inset's
  // division. 200 texels across 2 pixels give 131072 / 200 = 655 and draw nothing.
  if (std::llabs(scale) <= 655) return;
  uint8_t* converted = nullptr;
  if (convert && shape[0] != 0x7D) {
    if (shapetypeindex(shape[0]) < 0) return;  // a kind no conversion takes: drawn as nothing
    converted = convertshapedepth(shape, 32);
    if (!converted) return;
    shape = converted;
  }
  // At least 2 each way, because the steps divide by w - 1 and h - 1. The sign of width survives
  // in scale and mirrors the picture below.
  int32_t w = std::max<int32_t>(std::abs(width), 2), h = std::max<int32_t>(height, 2);
  readyshape(shape);
  // Half a source step less half a texel, taken from the horizontal scale for both axes. Shrinking
  // 64 to 32 gives 32768, so u runs from 0.5 to 62.5 in 31 steps of exactly 2; enlarging gives a
  // negative value, replaced by 0.
  int64_t inset = (static_cast<int64_t>(65536) * 65536 / std::llabs(scale)) / 2 - 32768;
  if (inset < 0) inset = 0;
  int64_t ustart = inset, uend = static_cast<int64_t>(sw - 1) * 65536 - inset;
  const int64_t vstart = inset, vend = static_cast<int64_t>(sh - 1) * 65536 - inset;
  // When the insets cross, both ends meet in the middle of the picture and du becomes 0.
  if (uend < ustart) uend = ustart = static_cast<int64_t>(sw - 1) * 32768;
  if (scale < 0) std::swap(ustart, uend);
  const int32_t du = static_cast<int32_t>((uend - ustart) / (w - 1));
  const int32_t dv = static_cast<int32_t>(std::max<int64_t>(0, vend - vstart) / (h - 1));
  int32_t u = static_cast<int32_t>(ustart), v = static_cast<int32_t>(std::min(vstart, std::max(vstart, vend)));
  const WindowDesc& win = CurrentWindow;
  // Clipping comes after the steps are worked out, so a partly hidden picture is sampled just as a
  // whole one.
  if (x < win.minx) {
    u = static_cast<int32_t>(u + static_cast<int64_t>(du) * (win.minx - x));
    w -= win.minx - x;
    x = win.minx;
  }
  if (x + w > win.maxx) w = win.maxx - x;
  if (y < win.miny) {
    v = static_cast<int32_t>(v + static_cast<int64_t>(dv) * (win.miny - y));
    h -= win.miny - y;
    y = win.miny;
  }
  if (y + h > win.maxy) h = win.maxy - y;
  // A picture wholly outside the window has w or h at 0 or below, draws nothing and still reaches
  // the purge.
  for (int32_t r = 0; r < h && w > 0; ++r, v += dv) span(shape, u, v, du, x, y + r, w);
  if (converted) purgememadr(converted);
}

}  // namespace

void drawshapescaledargb(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height) {
  scaledargbspans(shape, x, y, width, height,
                  [](const uint8_t* s, int32_t u, int32_t v, int32_t du, int32_t px, int32_t py, int32_t count) {
                    // dv is 0 because a row of an upright picture stays on one v.
                    filteredspan<4>(s, u, v, du, 0, px, py, count);
                  });
}

void coverscaledargb(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height, uint16_t value) {
  if (CurrentWindow.depth != 16) return;
  if (shapetypedepth(shape[0]) == 8 && !(shape[0] & kShapePacked)) {
    // An 8-bit picture is read through its palette's alphas as it lies (entry 255 clear, as its conversion makes
    // it): no 32-bit copy is made for a mask.
    const uint32_t* palette = getclutptr(shape, spanpalette);
    if (palette != spanpalette) std::memcpy(spanpalette, palette, sizeof spanpalette);
    // Must follow the copy, which would overwrite it. Only the shared buffer changes, not the
    // palette of the shape.
    spanpalette[255] = 0;
    scaledargbspans(
        shape, x, y, width, height,
        [value](const uint8_t* s, int32_t u, int32_t v, int32_t du, int32_t px, int32_t py, int32_t count) {
          // filteredloop neither clips nor tests for a window without pixels, so clipspan has to
          // come first.
          if (!clipspan(u, v, du, 0, px, py, count)) return;
          filteredloop<1>(s, u, v, du, 0, px, py, count, [value](uint8_t* p, int32_t, uint32_t k) {
            // Any alpha left after filtering writes value whole, without blending: an opaque texel
            // weighted one eighth still leaves 31.
            if (k >> 24) shapewrite16(p, value);
          });
        },
        false);
    return;
  }
  scaledargbspans(shape, x, y, width, height,
                  [value](const uint8_t* s, int32_t u, int32_t v, int32_t du, int32_t px, int32_t py, int32_t count) {
                    if (!clipspan(u, v, du, 0, px, py, count)) return;
                    filteredloop<4>(s, u, v, du, 0, px, py, count, [value](uint8_t* p, int32_t, uint32_t k) {
                      if (k >> 24) shapewrite16(p, value);
                    });
                  });
}
