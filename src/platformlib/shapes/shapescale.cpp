// Nearest-sample scaled shape drawing, mirrored for negative sizes: with transparent holes or copying every
// pixel.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platformlib/core/cpu.h"
#include "platformlib/core/memclass.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

// Row state: the source row, one column entry per visible target pixel (sized from the target), and the bytes of a
// texel at the window's depth.
const uint8_t* scalesource = nullptr;
std::vector<int32_t> scalecolumns;
int scalebytes = 0;
uint16_t scaletable16[256];

// The row state for the rows to come: where the source's rows start and their texel size.
void setscalerow(const uint8_t* source, int bytes) {
  scalesource = source;
  scalebytes = bytes;
}

using ScaleRow = void (*)(uint8_t* destination, int32_t count);

// A mask draw: the picture's drawn pixels all take `fillvalue` (16-bit windows only).
bool filling = false;
uint16_t fillvalue = 0;

void rowfill16trans(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* s = scalesource + 2 * scalecolumns[i];
    if (s[0] | s[1]) std::memcpy(d + 2 * i, &fillvalue, 2);
  }
}
void rowfill16(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::memcpy(d + 2 * i, &fillvalue, 2);
}

// Every texel but the transparent value: 0 above 8 bits a pixel, 255 at 8 bits.
// A texel read whole as one integer: the row is the hottest loop of the golfer's and the menus' pictures.
template <int kBytes>
bool drawn(const uint8_t* s) {
  if constexpr (kBytes == 1) {
    return s[0] != 0xFF;
  } else if constexpr (kBytes == 2) {
    uint16_t v;
    std::memcpy(&v, s, 2);
    return v != 0;
  } else if constexpr (kBytes == 4) {
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v != 0;
  } else {
    return (s[0] | s[1] | s[2]) != 0;
  }
}
template <int kBytes>
void transrow(uint8_t* d, int32_t n) {
  const int32_t* columns = scalecolumns.data();
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* s = scalesource + kBytes * columns[i];
    if (drawn<kBytes>(s)) std::memcpy(d + kBytes * i, s, kBytes);
  }
}
void scalerowtrans(uint8_t* d, int32_t n) {
  switch (scalebytes) {
    case 1: transrow<1>(d, n); break;
    case 2: transrow<2>(d, n); break;
    case 3: transrow<3>(d, n); break;
    case 4: transrow<4>(d, n); break;
    default: break;
  }
}
void scalerowclut16trans(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t t = scalesource[scalecolumns[i]];
    if (t == 0xFF) continue;
    d[2 * i] = static_cast<uint8_t>(scaletable16[t]);
    d[2 * i + 1] = static_cast<uint8_t>(scaletable16[t] >> 8);
  }
}
void scalerowclut16(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t t = scalesource[scalecolumns[i]];
    d[2 * i] = static_cast<uint8_t>(scaletable16[t]);
    d[2 * i + 1] = static_cast<uint8_t>(scaletable16[t] >> 8);
  }
}
template <int kBytes>
void copyrow(uint8_t* d, int32_t n) {
  for (int32_t i = 0; i < n; ++i) std::memcpy(d + kBytes * i, scalesource + kBytes * scalecolumns[i], kBytes);
}
void scalerowcopy(uint8_t* d, int32_t n) {
  switch (scalebytes) {
    case 1: copyrow<1>(d, n); break;
    case 2: copyrow<2>(d, n); break;
    case 3: copyrow<3>(d, n); break;
    case 4: copyrow<4>(d, n); break;
    default: break;
  }
}
// The copy eight bytes a store, texels gathered into a 64-bit word first (the processor's multimedia registers
// where it has them); the row's last texels that fill no word are copied one at a time.
void scalerowcopymmx(uint8_t* d, int32_t n) {
  if (scalebytes != 1 && scalebytes != 2 && scalebytes != 4) {
    scalerowcopy(d, n);
    return;
  }
  const int32_t per = 8 / scalebytes;
  int32_t i = 0;
  for (; i + per <= n; i += per) {
    uint8_t word[8];
    for (int32_t k = 0; k < per; ++k)
      std::memcpy(word + k * scalebytes, scalesource + static_cast<ptrdiff_t>(scalebytes) * scalecolumns[i + k],
                  static_cast<size_t>(scalebytes));
    std::memcpy(d + static_cast<ptrdiff_t>(scalebytes) * i, word, 8);
  }
  for (; i < n; ++i)
    std::memcpy(d + static_cast<ptrdiff_t>(scalebytes) * i, scalesource + static_cast<ptrdiff_t>(scalebytes) * scalecolumns[i],
                static_cast<size_t>(scalebytes));
}

void scaledraw(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height, bool transparent) {
  if (width == 0 || height == 0 || (shape[0] & kShapePacked)) return;
  const WindowDesc& w = CurrentWindow;
  if (!w.pixels || !w.rows || !w.cols) return;
  const int32_t sw = shapewidth(shape), sh = shapeheight(shape);
  if (sw <= 0 || sh <= 0) return;
  const int32_t aw = std::abs(width), ah = std::abs(height);
  if (x >= w.maxx || y >= w.maxy || x + aw <= w.minx || y + ah <= w.miny) return;

  uint8_t* converted = nullptr;
  const uint8_t* source = shape;
  int bytes = 0;
  ScaleRow row = nullptr;
  if (filling && w.depth != 16) return;
  if (shape[0] != w.shapetype && shapetypeindex(shape[0]) == 1 && (w.depth == 15 || w.depth == 16)) {
    if (filling) {
      std::fill(std::begin(scaletable16), std::end(scaletable16), fillvalue);
    } else {
      const uint16_t* t = getclut16ptr(shape, scaletable16);
      if (t != scaletable16) std::memcpy(scaletable16, t, sizeof scaletable16);
      if (w.depth == 15)
        for (uint16_t& v : scaletable16) v = static_cast<uint16_t>(((v & 0xFFC0) >> 1) | (v & 0x1F));
    }
    bytes = 1;
    row = transparent ? scalerowclut16trans : scalerowclut16;
  } else {
    if (shape[0] != w.shapetype) {
      if (shapetypeindex(shape[0]) < 0) return;  // a kind no conversion takes: drawn as nothing
      converted = convertshapetype(shape, w.shapetype);
      if (!converted) return;
      source = converted;
    }
    switch (w.depth) {
      case 8: bytes = 1; break;
      case 15: case 16: bytes = 2; break;
      case 24: bytes = 3; break;
      case 32: bytes = 4; break;
      default: break;  // 4-bit windows are not scaled into
    }
    if (bytes)
      row = filling && bytes == 2 ? (transparent ? rowfill16trans : rowfill16)
            : transparent         ? scalerowtrans
            : cpuhasmmx           ? scalerowcopymmx
                                  : scalerowcopy;
  }
  if (row && bytes) {
    const int64_t du = (static_cast<int64_t>(sw) * 65536) / width, dv = (static_cast<int64_t>(sh) * 65536) / height;
    int64_t u = du / 2, v = dv / 2;
    if (width < 0) u += static_cast<int64_t>(sw) * 65536;
    if (height < 0) v += static_cast<int64_t>(sh) * 65536;
    int32_t cols = aw, rows = ah;
    if (y < w.miny) {
      v += dv * (w.miny - y);
      rows -= w.miny - y;
      y = w.miny;
    }
    rows = std::min(rows, w.maxy - y);
    if (x < w.minx) {
      u += du * (w.minx - x);
      cols -= w.minx - x;
      x = w.minx;
    }
    cols = std::min(cols, w.maxx - x);
    if (cols > 0 && rows > 0) {
      scalecolumns.resize(static_cast<size_t>(cols));
      for (int32_t i = 0; i < cols; ++i) scalecolumns[i] = std::clamp(static_cast<int32_t>((u + i * du) >> 16), 0, sw - 1);
      const int32_t srow = shaperowbytes(source);
      for (int32_t r = 0; r < rows; ++r, v += dv) {
        const int32_t sy = std::clamp(static_cast<int32_t>(v >> 16), 0, sh - 1);
        setscalerow(source + 16 + static_cast<int64_t>(sy) * srow, bytes);
        row(w.pixels + w.rows[y + r] + w.cols[x], cols);
      }
    }
  }
  if (converted) purgememadr(converted);
}

// Position of the centred forms: the centre scaled to the target, measured from the far edge when mirrored.
int32_t scaledcentre(int32_t centre, int32_t shapesize, int32_t target) {
  if (shapesize <= 0) return 0;
  const int64_t c = target < 0 ? shapesize - centre : centre;
  const int64_t t = std::abs(target);
  return static_cast<int32_t>((2 * c * t + shapesize) / (2 * shapesize));
}

void centreddraw(const uint8_t* shape, int32_t x, int32_t y, int32_t width, int32_t height, bool transparent) {
  scaledraw(shape, x - scaledcentre(shapecentrex(shape), shapewidth(shape), width),
            y - scaledcentre(shapecentrey(shape), shapeheight(shape), height), width, height, transparent);
}

}  // namespace

// The transparent family (holes) and the copying family (ex) in their six forms each.
void drawshapescaled(const uint8_t* s, int32_t x, int32_t y, int32_t w, int32_t h) { scaledraw(s, x, y, w, h, true); }
void drawshapescaledcentred(const uint8_t* s, int32_t x, int32_t y, int32_t w, int32_t h) { centreddraw(s, x, y, w, h, true); }
void drawshapescaledpos(const uint8_t* s, int32_t w, int32_t h) { scaledraw(s, shapeposx(s), shapeposy(s), w, h, true); }
void drawshapescaledrev(int32_t w, int32_t h, const uint8_t* s, int32_t x, int32_t y) { scaledraw(s, x, y, w, h, true); }
void drawshapescaledcentredrev(int32_t w, int32_t h, const uint8_t* s, int32_t x, int32_t y) { centreddraw(s, x, y, w, h, true); }
void drawshapescaledposrev(int32_t w, int32_t h, const uint8_t* s) { drawshapescaledpos(s, w, h); }
void drawshapescaledex(const uint8_t* s, int32_t x, int32_t y, int32_t w, int32_t h) { scaledraw(s, x, y, w, h, false); }
void fillshapescaled(const uint8_t* s, int32_t x, int32_t y, int32_t w, int32_t h, uint16_t value, bool transparent) {
  filling = true;
  fillvalue = value;
  scaledraw(s, x, y, w, h, transparent);
  filling = false;
}
void drawshapescaledexcentred(const uint8_t* s, int32_t x, int32_t y, int32_t w, int32_t h) { centreddraw(s, x, y, w, h, false); }
void drawshapescaledexpos(const uint8_t* s, int32_t w, int32_t h) { scaledraw(s, shapeposx(s), shapeposy(s), w, h, false); }
void drawshapescaledexrev(int32_t w, int32_t h, const uint8_t* s, int32_t x, int32_t y) { scaledraw(s, x, y, w, h, false); }
void drawshapescaledexcentredrev(int32_t w, int32_t h, const uint8_t* s, int32_t x, int32_t y) { centreddraw(s, x, y, w, h, false); }
void drawshapescaledexposrev(int32_t w, int32_t h, const uint8_t* s) { drawshapescaledexpos(s, w, h); }
