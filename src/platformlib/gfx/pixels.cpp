// Per-pixel access goes through the current window's row and column tables; every store is clip-tested.
#include "platformlib/gfx/pixels.h"

#include <algorithm>
#include <cstring>

#include "platformlib/gfx/fixtrig.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/gfx/linewalk.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/windowdesc.h"

// Entries hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
uint32_t CurrentPalette[256];
// Optional table from 15-bit colour to palette index, addressed by inverseindex; while it is null,
// nearestcolour searches instead.
uint8_t* InverseColourTable = nullptr;
// A zero keeps nearestcolour from choosing that palette entry; at the start all may be chosen.
uint8_t UsableEntries[256] = {
#define ONE16 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    ONE16, ONE16, ONE16, ONE16, ONE16, ONE16, ONE16, ONE16,
    ONE16, ONE16, ONE16, ONE16, ONE16, ONE16, ONE16, ONE16,
#undef ONE16
};
// Starts as the identity; rgbtopixels overwrites single slots.
uint8_t IndexRemap[256] = {
#define ROW16(n) n, n + 1, n + 2, n + 3, n + 4, n + 5, n + 6, n + 7, n + 8, n + 9, n + 10, n + 11, n + 12, n + 13, n + 14, n + 15
    ROW16(0),   ROW16(16),  ROW16(32),  ROW16(48),  ROW16(64),  ROW16(80),  ROW16(96),  ROW16(112),
    ROW16(128), ROW16(144), ROW16(160), ROW16(176), ROW16(192), ROW16(208), ROW16(224), ROW16(240),
#undef ROW16
};

namespace {

inline bool inclip(const WindowDesc& w, int32_t x, int32_t y) {
  return x >= w.minx && x < w.maxx && y >= w.miny && y < w.maxy;
}

// Rows and cols are added as byte offsets, so the column table already accounts for the pixel
// size. The tables are indexed without a test: x and y must be inside the window.
inline uint8_t* pixeladdress(const WindowDesc& w, int32_t x, int32_t y) {
  return w.pixels + w.rows[y] + w.cols[x];
}

// Copying through memcpy avoids the alignment and aliasing trouble of a cast pointer.
inline void store16(uint8_t* p, uint32_t v) {
  const uint16_t h = static_cast<uint16_t>(v);
  std::memcpy(p, &h, 2);
}
inline uint32_t load16(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}
inline void store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Keeps the top 5 bits of each channel, which gives 0 to 32767. For 0xFF8000 that is 31 x 1024 +
// 16 x 32 + 0 = 32256.
int inverseindex(uint32_t colour) {
  const uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  return static_cast<int>((r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3));
}

// Plain store without the clip test, for callers that have clipped already.
inline void putpixel(const WindowDesc& w, int32_t x, int32_t y, uint32_t value) {
  uint8_t* p = pixeladdress(w, x, y);
  switch (w.depth) {
    case 8: *p = static_cast<uint8_t>(value); break;
    case 15:
    case 16: store16(p, value); break;
    // The remaining depths take the slower, clip-tested way. Writepixel works on CurrentWindow, so
    // w has to be that same window.
    default: writepixel(x, y, value); break;
  }
}

}  // namespace

// Points outside the clip rectangle are dropped silently; a depth that is not handled is reported
// through abortmessage.
void writepixel(int32_t x, int32_t y, uint32_t value) {
  const WindowDesc& w = CurrentWindow;
  if (!inclip(w, x, y)) return;
  uint8_t* p = pixeladdress(w, x, y);
  switch (w.depth) {
    // Two pixels share a byte, the even x in the low half and the odd x in the high half. Writing
    // 0xA at x = 3 over 0x12 gives 0xA2, and the neighbour keeps its 2.
    case 4:
      *p = (x & 1) ? static_cast<uint8_t>((*p & 0x0F) | ((value & 0xF) << 4))
                   : static_cast<uint8_t>((*p & 0xF0) | (value & 0xF));
      break;
    case 8: *p = static_cast<uint8_t>(value); break;
    case 15:
    case 16: store16(p, value); break;
    case 24:
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>(value >> 8);
      p[2] = static_cast<uint8_t>(value >> 16);
      break;
    case 32: store32(p, value); break;
    default:
      ABORTCONTEXT(R"(win\writepix.c)", "writepixel");
      abortmessage("writepixel - INVALID CURRENTWINDOW. BPP %d\n", w.depth);
      break;
  }
}

// Returns 0 outside the clip rectangle, which a caller cannot tell from a stored 0.
uint32_t readpixel(int32_t x, int32_t y) {
  const WindowDesc& w = CurrentWindow;
  if (!inclip(w, x, y)) return 0;
  const uint8_t* p = pixeladdress(w, x, y);
  switch (w.depth) {
    case 4: return (x & 1) ? (*p >> 4) : (*p & 0xF);
    case 8: return *p;
    case 15:
    case 16: return load16(p);
    case 24: return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
    case 32: return load32(p);
    default:
      ABORTCONTEXT(R"(win\readpix.c)", "readpixel");
      abortmessage("readpixel - INVALID CURRENTWINDOW. BPP %d\n", w.depth);
      return 0;
  }
}

// Applying the same value twice brings the old pixel back, which drawlinexor builds on.
void xorpixel(int32_t x, int32_t y, uint32_t value) {
  const WindowDesc& w = CurrentWindow;
  if (!inclip(w, x, y)) return;
  uint8_t* p = pixeladdress(w, x, y);
  switch (w.depth) {
    case 4: *p ^= static_cast<uint8_t>((value & 0xF) << ((x & 1) ? 4 : 0)); break;
    case 8: *p ^= static_cast<uint8_t>(value); break;
    case 15:
    case 16: store16(p, load16(p) ^ value); break;
    case 24:
      p[0] ^= static_cast<uint8_t>(value);
      p[1] ^= static_cast<uint8_t>(value >> 8);
      p[2] ^= static_cast<uint8_t>(value >> 16);
      break;
    case 32: store32(p, load32(p) ^ value); break;
    default:
      ABORTCONTEXT(R"(win\writepix.c)", "xorpixel");
      abortmessage("writepixel - INVALID CURRENTWINDOW. BPP %d\n", w.depth);
      break;
  }
}

// Zero stands for transparent and comes back with zero alpha; other values become opaque. The low
// bits are left at zero and not filled up, so 0xFFFF becomes 0xFFF8FCF8.
uint32_t argbfrom565(uint32_t p) {
  if (p == 0) return 0;
  return 0xFF000000u | (((p >> 11) & 31) << 19) | (((p >> 5) & 63) << 10) | ((p & 31) << 3);
}
// Bit 15 is not copied: opaque black, 0x8000, becomes 0xFF000000 only because the value is not
// zero.
uint32_t argbfrom555(uint32_t p) {
  if (p == 0) return 0;
  return 0xFF000000u | (((p >> 10) & 31) << 19) | (((p >> 5) & 31) << 11) | ((p & 31) << 3);
}
// With alphamode set, alpha below 0x40 gives 0, the transparent value. An opaque colour that packs
// to 0 is then raised to 1, the darkest blue, so that black does not turn transparent. Without
// alphamode the alpha is ignored.
uint32_t argbto565(uint32_t c, int alphamode) {
  const uint32_t v = (((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3);
  if (!alphamode) return v;
  if ((c >> 24) < 0x40) return 0;
  return v ? v : 1;
}
// Bit 15 marks an opaque pixel, so black becomes 0x8000 and needs no substitute as in argbto565.
// Without alphamode only a colour that is 0 in all 32 bits gives 0.
uint32_t argbto555(uint32_t c, int alphamode) {
  const uint32_t v = 0x8000 | (((c >> 16) & 0xFF) >> 3) << 10 | (((c >> 8) & 0xFF) >> 3) << 5 | ((c & 0xFF) >> 3);
  if (alphamode) return (c >> 24) < 0x40 ? 0 : v;
  return c == 0 ? 0 : v;
}

// Reads a pixel value by the current window's depth. Values too large for that depth are reported
// and give 0.
uint32_t getargb(uint32_t value) {
  const int depth = CurrentWindow.depth;
  switch (depth) {
    case 15:
      if (value > 0xFFFF) {
        ABORTCONTEXT(R"(cmn\getargb.c)", "getargb");
        abortmessage("getargb - INVALID 15 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d ($%x).\n",
                     depth, static_cast<int>(value), value);
        return 0;
      }
      // Here bit 15 decides the alpha, unlike in argbfrom555: 0x7C00 gives 0x00F80000 and 0xFC00
      // gives 0xFFF80000.
      return ((value & 0x8000) ? 0xFF000000u : 0u) | (((value >> 10) & 31) << 19) | (((value >> 5) & 31) << 11) |
             ((value & 31) << 3);
    case 16:
      if (value > 0xFFFF) {
        ABORTCONTEXT(R"(cmn\getargb.c)", "getargb");
        abortmessage("getargb - INVALID 16 BIT COLOUR.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR %d ($%x).\n",
                     depth, static_cast<int>(value), value);
        return 0;
      }
      return argbfrom565(value);
    case 24:
    case 32: return value;
    default:
      // This test also keeps the palette lookup below within its 256 entries.
      if (value > 255) {
        ABORTCONTEXT(R"(cmn\getargb.c)", "getargb");
        abortmessage(
            "getargb - INVALID COLOUR INDEX.\nCURRENT WINDOW BPP %d. REQUESTED ARGB FOR COLOUR INDEX %d ($%x).\n",
            depth, static_cast<int>(value), value);
        return 0;
      }
      return CurrentPalette[value];
  }
}

// The reverse of getargb, with loss at 16 bits and below. Palette depths use the inverse table
// when there is one, and otherwise the slower search.
uint32_t rgbpixel(uint32_t colour) {
  const int depth = CurrentWindow.depth;
  if (depth <= 8) {
    if (InverseColourTable) return InverseColourTable[inverseindex(colour)];
    return static_cast<uint32_t>(nearestcolour(colour));
  }
  if (depth == 15) return argbto555(colour, 0);
  if (depth == 16) return argbto565(colour, 0);
  if (depth >= 24) return colour;
  return 0;
}

// Compares squared distances in red, green and blue. On a tie the lowest index wins, because only
// a strictly smaller distance replaces the best. With no usable entry the result is 0.
int nearestcolour(uint32_t colour) {
  const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  int best = 99999;
  int result = 0;
  for (int i = 0; i < 256; ++i) {
    if (!UsableEntries[i]) continue;
    const uint32_t e = CurrentPalette[i];
    const int dr = static_cast<int>((e >> 16) & 0xFF) - r;
    const int dg = static_cast<int>((e >> 8) & 0xFF) - g;
    const int db = static_cast<int>(e & 0xFF) - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

void rgbtopixels(int first, int count, const uint8_t* triples) {
  for (int i = 0; i < count; ++i) {
    const int slot = first + i;
    // A slot out of range is skipped together with its triple, so the later triples still meet
    // their own slots.
    if (slot < 0 || slot > 255) continue;  // the remap table has 256 entries
    const uint32_t colour = (static_cast<uint32_t>(triples[3 * i]) << 16) | (triples[3 * i + 1] << 8) | triples[3 * i + 2];
    IndexRemap[slot] = static_cast<uint8_t>(InverseColourTable ? InverseColourTable[inverseindex(colour)]
                                                               : nearestcolour(colour));
  }
}

void fillrect(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t value) {
  const WindowDesc& w = CurrentWindow;
  // Clip in 64 bits so that huge rectangles cannot wrap.
  const int64_t x0 = std::max<int64_t>(x, w.minx), y0 = std::max<int64_t>(y, w.miny);
  const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + width, w.maxx);
  const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + height, w.maxy);
  // Covers rectangles outside the clip area as well as zero or negative sizes.
  if (x0 >= x1 || y0 >= y1) return;
  // The clipped span fits 32 bits again and lies inside the window, so the stores below need no
  // test for each pixel.
  const int32_t cx = static_cast<int32_t>(x0), cw = static_cast<int32_t>(x1 - x0);
  for (int64_t row = y0; row < y1; ++row) {
    const int32_t ry = static_cast<int32_t>(row);
    switch (w.depth) {
      case 4:
        // Whole bytes where they fit; odd ends through the nibble store.
        for (int32_t px = cx; px < cx + cw; ++px) writepixel(px, ry, value);
        break;
      case 8: std::memset(pixeladdress(w, cx, ry), static_cast<int>(value & 0xFF), static_cast<size_t>(cw)); break;
      case 15:
      case 16: {
        uint8_t* p = pixeladdress(w, cx, ry);
        for (int32_t i = 0; i < cw; ++i) store16(p + 2 * i, value);
        break;
      }
      case 24: {
        uint8_t* p = pixeladdress(w, cx, ry);
        for (int32_t i = 0; i < cw; ++i) {
          p[3 * i] = static_cast<uint8_t>(value);
          p[3 * i + 1] = static_cast<uint8_t>(value >> 8);
          p[3 * i + 2] = static_cast<uint8_t>(value >> 16);
        }
        break;
      }
      case 32: {
        uint8_t* p = pixeladdress(w, cx, ry);
        for (int32_t i = 0; i < cw; ++i) store32(p + 4 * i, value);
        break;
      }
      // One call is enough to report the depth; returning here avoids a report for each row.
      default: writepixel(cx, ry, value); return;  // reports the bad depth
    }
  }
}

// Putpixel does not test the clip at 8, 15 and 16 bits, so this relies on clipline returning 1
// only with both ends inside; the walk stays between them. As the second end is not plotted, a
// line with equal ends draws nothing.
void drawline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t value) {
  if (!clipline(&x0, &y0, &x1, &y1)) return;
  walkline(x0, y0, x1, y1, [value](int32_t x, int32_t y) { putpixel(CurrentWindow, x, y, value); });
}

namespace {
// Palette ranges from callers are trimmed to the 256 entries.
bool paletterange(int& first, int& count) {
  // A negative start shortens the range from the front: first = -4 and count = 10 become 0 and 6.
  // At the far end, 250 and 10 become 250 and 6. False means that nothing is left.
  if (first < 0) {
    count += first;
    first = 0;
  }
  if (first > 256) first = 256;
  count = std::min(count, 256 - first);
  return count > 0;
}
}  // namespace

void setpalette(int first, int count, const uint8_t* triples) {
  // Has to be taken before paletterange resets first to 0. It moves the source past the dropped
  // entries, so that the triple for slot 0 still lands in slot 0.
  const int skipped = first < 0 ? -first : 0;
  if (!paletterange(first, count)) return;
  triples += 3 * skipped;
  for (int i = 0; i < count; ++i)
    CurrentPalette[first + i] = 0xFF000000u | (triples[3 * i] << 16) | (triples[3 * i + 1] << 8) | triples[3 * i + 2];
  updatepalette(nullptr, first, count);
}

// The entries are stored as they come, top byte included, while setpalette forces that byte to
// 0xFF.
void setpalette32(int first, int count, const uint32_t* entries) {
  const int skipped = first < 0 ? -first : 0;
  if (!paletterange(first, count)) return;
  std::memcpy(&CurrentPalette[first], entries + skipped, sizeof(uint32_t) * static_cast<size_t>(count));
  updatepalette(nullptr, first, count);
}

// The caller's triples for slots outside 0 to 255 are left unwritten.
void getpalette(int first, int count, uint8_t* triples) {
  const int skipped = first < 0 ? -first : 0;
  if (!paletterange(first, count)) return;
  triples += 3 * skipped;
  for (int i = 0; i < count; ++i) {
    const uint32_t e = CurrentPalette[first + i];
    triples[3 * i] = static_cast<uint8_t>(e >> 16);
    triples[3 * i + 1] = static_cast<uint8_t>(e >> 8);
    triples[3 * i + 2] = static_cast<uint8_t>(e);
  }
}

void getpalette32(int first, int count, uint32_t* entries) {
  const int skipped = first < 0 ? -first : 0;
  if (!paletterange(first, count)) return;
  // Skipping on the output side keeps each entry at the position the caller asked for.
  std::memcpy(entries + skipped, &CurrentPalette[first], sizeof(uint32_t) * static_cast<size_t>(count));
}

void vgapalette(int first, int count, const uint8_t* triples) {
  const int skipped = first < 0 ? -first : 0;
  if (!paletterange(first, count)) return;
  triples += 3 * skipped;
  for (int i = 0; i < count; ++i) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) {
      const uint32_t v = triples[3 * i + k];
      // Widens 6 bits to 8 by repeating the top bits below: 63 becomes 252 + 3 = 255 and 32
      // becomes 128 + 2 = 130. An input of 64 or more exceeds 255 and is reported.
      c[k] = (v * 4) | (v >> 4);
      if (c[k] > 255) {
        ABORTCONTEXT(R"(win\palette.c)", "vgapalette");
        abortmessage("vgapalette - ENTRY %d OVERFLOWED!\n", first + i);
        // Leaves before updatepalette, with the entries ahead of this one already stored.
        return;
      }
    }
    CurrentPalette[first + i] = 0xFF000000u | (c[0] << 16) | (c[1] << 8) | c[2];
  }
  updatepalette(nullptr, first, count);
}

void getvgapalette() {
  ABORTCONTEXT(R"(win\palette.c)", "getvgapalette");
  abortmessage("getvgapalette - STOP USING VGA PALETTES, THEY`VE BEEN OBSOLETE FOR 5 YEARS!\n");
}

void updatepalette(WindowDesc* window, int first, int count) {
  // A null window means the display window, which is what the palette setters here pass.
  if (!window) window = &DisplayWindow;
  // The hand-over takes place only once graphics are started and for palette depths; otherwise
  // CurrentPalette simply keeps the new values.
  if (gfxstate().graphicsstate != 7 || window->depth > 8) return;
  if (!paletterange(first, count)) return;
  const GfxDisplayHooks& hooks = gfxhooks();
  if (!hooks.setwinpalette) return;
  // The display refuses a locked surface: release the current window around the hand-over.
  const bool locked = gfxstate().surfacelocked != 0;
  WindowDesc saved{};
  if (locked) {
    // Saving has to come before the release, so that restorecurrentwindow gets the window as it
    // was.
    savecurrentwindow(&saved);
    releasewindow();
  }
  // Large enough, because paletterange has limited count to 256.
  uint32_t held[256];
  const bool fixed = hooks.setwinpalette(window, first, count, &CurrentPalette[first], held) == 0;
  if (locked) restorecurrentwindow(&saved);
  // The display may hold other colours than requested, so CurrentPalette takes over what it
  // reports. A hook result of 0 leaves the requested entries in place and held unread.
  if (!fixed) std::memcpy(&CurrentPalette[first], held, sizeof(uint32_t) * static_cast<size_t>(count));
}
