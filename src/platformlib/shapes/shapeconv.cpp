// Shape type conversion through a routing table of one-step row converters, and the colour tables built
// from palette records.
#include <cstdio>
#include <cstring>

#include "platformlib/core/memclass.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

// Next step type for (source index, final target index).
constexpr uint8_t kRouting[8][8] = {
    {0x7A, 0x7B, 0x7E, 0x78, 0x7B, 0x7B, 0x7B, 0x7E}, {0x7A, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
    {0x78, 0x78, 0x7E, 0x78, 0x78, 0x7D, 0x7D, 0x42}, {0x7B, 0x7B, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
    {0x7D, 0x7D, 0x7D, 0x7D, 0x7F, 0x7D, 0x7D, 0x7D}, {0x78, 0x78, 0x7E, 0x78, 0x7F, 0x7D, 0x6D, 0x7E},
    {0x7D, 0x7D, 0x7D, 0x7D, 0x7D, 0x7D, 0x6D, 0x7D}, {0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x42},
};

// Working tables of the converters (one conversion or draw at a time).
const uint32_t* convpalette = CurrentPalette;
// Scratch shared by the row converters: buildsteptable fills it and convpalette may point into it,
// so a converter is valid only until the next conversion rebuilds the tables.
uint32_t worktable32[256];
// Indexed by palette entry and holding pixels already packed for the step's target type, which is
// why one 4-bit and one 8-bit converter can serve several 16-bit layouts.
uint16_t worktable16[256];


// Two pixels share a byte, so an odd width rounds up: 5 pixels copy 3 bytes.
void copy4(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>((n + 1) / 2)); }
void copy8(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n)); }
void copy16(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n) * 2); }
void copy24(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n) * 3); }
void copy32(const uint8_t* s, uint8_t* d, int n) { std::memcpy(d, s, static_cast<size_t>(n) * 4); }

// The even pixel sits in the low nibble and the odd one in the high nibble, so a byte 0x21 unpacks
// to 1, then 2.
void c4to8(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = (i & 1) ? (s[i >> 1] >> 4) : (s[i >> 1] & 15);
}
// Keeps the low four bits of each index without any colour matching, so index 0x1F becomes 15.
// With an odd width the last byte's high nibble is written as 0, and the source is not read past
// pixel n - 1.
void c8to4(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; i += 2) {
    const uint8_t hi = i + 1 < n ? static_cast<uint8_t>((s[i + 1] & 15) << 4) : 0;
    d[i >> 1] = static_cast<uint8_t>(hi | (s[i] & 15));
  }
}
// Relies on buildsteptable having filled at least the first 16 entries of worktable16 for this
// step's type.
void c4to16(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, worktable16[(i & 1) ? (s[i >> 1] >> 4) : (s[i >> 1] & 15)]);
}
void c8to16(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, worktable16[s[i]]);
}
// Reads convpalette directly, since worktable16 has no part in 24-bit output. Bytes go out blue,
// green, red, and the palette's alpha is dropped.
void c8to24(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t c = convpalette[s[i]];
    d[3 * i] = static_cast<uint8_t>(c);
    d[3 * i + 1] = static_cast<uint8_t>(c >> 8);
    d[3 * i + 2] = static_cast<uint8_t>(c >> 16);
  }
}
void c8to32(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite32(d + 4 * i, convpalette[s[i]]);
}
// Red and green move up one bit to make room for a sixth green bit, which is left 0, and bit 15 is
// lost. White 0x7FFF therefore becomes 0xFFDF, not 0xFFFF.
void c15to16(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    shapewrite16(d + 2 * i, ((p & 0x7FE0) << 1) | (p & 0x1F));
  }
}
// Drops the lowest green bit and leaves bit 15 clear: 0xFFFF becomes 0x7FFF. A pixel widened by
// c15to16 comes back the same apart from bit 15.
void c16to15(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    shapewrite16(d + 2 * i, ((p & 0xFFC0) >> 1) | (p & 0x1F));
  }
}
// Exchanges the two outer 5-bit fields and keeps green and bit 15, so 0x7C00 becomes 0x001F.
// Applying it twice restores the pixel, which lets rulefor use it for both directions between 0x7E
// and 0x42.
void cswap15(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    shapewrite16(d + 2 * i, (p & 0x83E0) | ((p & 0x1F) << 10) | ((p >> 10) & 0x1F));
  }
}
void c15to32(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite32(d + 4 * i, argbfrom555(shaperead16(s + 2 * i)));
}
void c16to32(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite32(d + 4 * i, argbfrom565(shaperead16(s + 2 * i)));
}
// The fields are shifted up without filling the low bits, so full white 0xFFFF comes out as 248,
// 252, 248 rather than 255 in each byte.
void c16to24(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    d[3 * i] = static_cast<uint8_t>((p & 31) << 3);
    d[3 * i + 1] = static_cast<uint8_t>(((p >> 5) & 63) << 2);
    d[3 * i + 2] = static_cast<uint8_t>(((p >> 11) & 31) << 3);
  }
}
// Pixel 0 is taken as transparent and becomes 0 with no alpha. Any other value gets full alpha and
// the top four bits of each field, so the near-black 0x0001 turns into opaque black, 0xF000.
void c16to4444(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    shapewrite16(d + 2 * i, p == 0 ? 0 : 0xF000 | (((p >> 12) & 15) << 8) | (((p >> 7) & 15) << 4) | ((p >> 1) & 15));
  }
}
void c16to8(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t p = shaperead16(s + 2 * i);
    const uint32_t r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
    // The inverse table is indexed with five bits per channel, so green loses its lowest bit.
    // Without the table each pixel is searched for in the palette, with the fields widened to 8
    // bits: r5 << 19 is r5 * 8 placed in the red byte.
    if (InverseColourTable)
      d[i] = InverseColourTable[(r5 << 10) | ((g6 >> 1) << 5) | b5];
    else
      d[i] = static_cast<uint8_t>(nearestcolour(0xFF000000u | (r5 << 19) | (g6 << 10) | (b5 << 3)));
  }
}
// The source has no alpha, so each pixel is made fully opaque; the bytes are stored blue first.
void c24to32(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i)
    shapewrite32(d + 4 * i, 0xFF000000u | (s[3 * i + 2] << 16) | (s[3 * i + 1] << 8) | s[3 * i]);
}
void c32to24(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    d[3 * i] = s[4 * i];
    d[3 * i + 1] = s[4 * i + 1];
    d[3 * i + 2] = s[4 * i + 2];
  }
}
void c32to4444(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, argbto4444(shaperead32(s + 4 * i)));
}
void c4444to32(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite32(d + 4 * i, argbfrom4444(shaperead16(s + 2 * i)));
}
// The a and p forms of the 32-bit reductions differ only in the flag handed to the packing
// function; rulefor picks between them by alphamode.
void c32to16a(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, argbto565(shaperead32(s + 4 * i), 1));
}
void c32to16p(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, argbto565(shaperead32(s + 4 * i), 0));
}
void c32to15a(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, argbto555(shaperead32(s + 4 * i), 1));
}
void c32to15p(const uint8_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) shapewrite16(d + 2 * i, argbto555(shaperead32(s + 4 * i), 0));
}

// The row rule of one step from a source index to a step type.
RowConverter rulefor(int source, uint8_t step, int alphamode) {
  switch (source) {
    case 0:
      if (step == 0x7A) return copy4;
      if (step == 0x7B) return c4to8;
      // Both 16-bit layouts share one converter because the difference lies in the contents of
      // worktable16.
      if (step == 0x7E || step == 0x78) return c4to16;
      break;
    case 1:
      if (step == 0x7A) return c8to4;
      if (step == 0x7B) return copy8;
      if (step == 0x7E || step == 0x78 || step == 0x6D) return c8to16;
      if (step == 0x7F) return c8to24;
      if (step == 0x7D) return c8to32;
      break;
    case 2:
      if (step == 0x78) return c15to16;
      if (step == 0x7E) return copy16;
      if (step == 0x7D) return c15to32;
      if (step == 0x42) return cswap15;
      break;
    case 3:
      if (step == 0x7B) return c16to8;
      if (step == 0x7E) return c16to15;
      if (step == 0x78) return copy16;
      if (step == 0x7F) return c16to24;
      if (step == 0x7D) return c16to32;
      if (step == 0x6D) return c16to4444;
      break;
    case 4:
      if (step == 0x7D) return c24to32;
      if (step == 0x7F) return copy24;
      break;
    case 5:
      if (step == 0x78) return alphamode ? c32to16a : c32to16p;
      if (step == 0x7E) return alphamode ? c32to15a : c32to15p;
      if (step == 0x7F) return c32to24;
      if (step == 0x7D) return copy32;
      if (step == 0x6D) return c32to4444;
      break;
    case 6:
      if (step == 0x7D) return c4444to32;
      if (step == 0x6D) return copy16;
      break;
    case 7:
      if (step == 0x7E) return cswap15;
      if (step == 0x42) return copy16;
      break;
    default: break;
  }
  return nullptr;
}

// A palette record's entries as 32-bit colours in `buffer` (or in place for 0x2A); CurrentPalette without one.
const uint32_t* clut32(const uint8_t* record, uint32_t* buffer, const char* function) {
  if (!record) return CurrentPalette;
  const uint8_t type = record[0];
  const uint8_t* e = record + 16;
  int count = shapewidth(record);
  if (count > 256) count = 256;  // the tables hold 256 entries
  if (type == 0x2A) {  // copied rather than used in place: records need not be aligned
    for (int i = 0; i < count; ++i) buffer[i] = shaperead32(e + 4 * i);
    return buffer;
  }
  switch (type) {
    case 0x22: case 0x24: case 0x29: case 0x2D: case 0x2C: case 0x2E: case 0x23: break;
    default:
      if (abortonerror) {
        ABORTCONTEXT(R"(win\convshp)", function);
        abortmessage("%s - UNSUPPORTED CLUT TYPE 0x%x\n", function, type);
      }
      return buffer;
  }
  // Gives entry 255 a transparent default for records shorter than 256 entries; a full record
  // overwrites it in the loop below.
  buffer[255] = 0;
  // This type is read as 256 entries whatever width its header gives.
  if (type == 0x23) count = 256;
  for (int i = 0; i < count; ++i) {
    uint32_t c = 0;
    switch (type) {
      // Triples are stored red first and carry no alpha, so it is made up here: opaque for each
      // index except 255, which stays transparent.
      case 0x24: c = (e[3 * i] << 16) | (e[3 * i + 1] << 8) | e[3 * i + 2]; c |= i == 255 ? 0 : 0xFF000000u; break;
      case 0x22: {
        // Scales 0..63 to 0..255 with rounding: 32 gives (8160 + 32) / 63 = 130, and 63 gives 255.
        auto s = [](uint8_t v) { return static_cast<uint32_t>((v * 255 + 32) / 63); };
        c = (s(e[3 * i]) << 16) | (s(e[3 * i + 1]) << 8) | s(e[3 * i + 2]);
        c |= i == 255 ? 0 : 0xFF000000u;
        break;
      }
      case 0x29: c = argbfrom565(shaperead16(e + 2 * i)); break;
      case 0x2D: c = argbfrom555(shaperead16(e + 2 * i)); break;
      // The entry has its alpha in the top byte and a 565 colour in the low half; the alpha
      // argbfrom565 supplies is masked off so that the stored one survives.
      case 0x2C: {
        const uint32_t v = shaperead32(e + 4 * i);
        c = (v & 0xFF000000u) | (argbfrom565(v & 0xFFFF) & 0xFFFFFF);
        break;
      }
      case 0x2E: {
        const uint32_t v = shaperead32(e + 4 * i);
        c = (v & 0xFF000000u) | (argbfrom555(v & 0xFFFF) & 0xFFFFFF);
        break;
      }
      case 0x23: {
        // The outer 5-bit fields are exchanged first, as in cswap15, because argbfrom555 expects
        // them the other way round.
        const uint32_t p = shaperead16(e + 2 * i);
        c = argbfrom555((p & 0x83E0) | ((p & 0x1F) << 10) | ((p >> 10) & 0x1F));
        break;
      }
      default: break;
    }
    buffer[i] = c;
  }
  return buffer;
}

// Builds the palette table for a palettised step into the working tables.
void buildsteptable(const uint8_t* record, bool usecurrent, int entries, uint8_t step, int alphamode) {
  if (usecurrent) {
    // The current palette is read through IndexRemap, so pixel i gets the colour of the index it
    // is remapped to; the shape's own record is ignored in this case.
    for (int i = 0; i < 256; ++i) worktable32[i] = CurrentPalette[IndexRemap[i]];
    convpalette = worktable32;
  } else {
    convpalette = clut32(record, worktable32, "getclutptr");
  }
  const int depth = shapetypedepth(step);
  for (int i = 0; i < entries; ++i) {
    if (step == 0x6D)
      worktable16[i] = static_cast<uint16_t>(argbto4444(convpalette[i]));
    else if (depth == 15)
      worktable16[i] = static_cast<uint16_t>(argbto555(convpalette[i], alphamode));
    else if (depth == 16)
      worktable16[i] = static_cast<uint16_t>(argbto565(convpalette[i], alphamode));
  }
}

}  // namespace

// Keeps the top four bits of each channel, without rounding: 0x80FF4020 becomes 0x8F42.
uint32_t argbto4444(uint32_t c) {
  return ((c >> 28) << 12) | (((c >> 20) & 15) << 8) | (((c >> 12) & 15) << 4) | ((c >> 4) & 15);
}
uint32_t argbfrom4444(uint32_t p) {
  uint32_t c = 0;
  // Multiplying by 17 repeats the nibble in both halves of the byte, so 15 becomes 255 and 0x8F42
  // becomes 0x88FF4422. Packing that again with argbto4444 gives the same pixel back.
  for (int k = 0; k < 4; ++k) c |= (((p >> (4 * k)) & 15) * 17) << (8 * k);
  return c;
}

// Writes red, green, blue and drops alpha. The scaling from 0..255 to 0..63 rounds to nearest: 128
// gives (8064 + 128) / 255 = 32.
void argbtotriples6(int count, const uint32_t* s, uint8_t* d) {
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) d[3 * i + k] = static_cast<uint8_t>((((s[i] >> (16 - 8 * k)) & 0xFF) * 63 + 128) / 255);
}
void argbtotriples8(int count, const uint32_t* s, uint8_t* d) {
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) d[3 * i + k] = static_cast<uint8_t>(s[i] >> (16 - 8 * k));
}
// Expects values of 0..63; a larger one no longer fits the byte, as 64 would give 259 and be
// stored as 3. Byte i depends on source byte i alone, so source and destination may be the same
// array.
void triples6to8(int count, const uint8_t* s, uint8_t* d) {
  for (int i = 0; i < 3 * count; ++i) d[i] = static_cast<uint8_t>((s[i] * 255 + 32) / 63);
}
// Undoes triples6to8 exactly for 6-bit values: 32 goes to 130 there, and (8190 + 128) / 255 brings
// it back to 32.
void triples8to6(int count, const uint8_t* s, uint8_t* d) {
  for (int i = 0; i < 3 * count; ++i) d[i] = static_cast<uint8_t>((s[i] * 63 + 128) / 255);
}

// The result is the row or column of kRouting. Types that share an index take the same route and
// row converters, and callers must test for -1 before using the value as an index.
int shapetypeindex(uint8_t type) {
  switch (type) {
    case 0x7A: case 0x40: return 0;
    case 0x7B: case 0x41: return 1;
    case 0x7E: return 2;
    case 0x78: return 3;
    case 0x7F: case 0x43: return 4;
    case 0x7D: return 5;
    case 0x6D: return 6;
    case 0x42: return 7;
    default: return -1;
  }
}

// The result may be CurrentPalette instead of `buffer`, namely when the shape has no palette
// record.
const uint32_t* getclutptr(const uint8_t* shape, uint32_t* buffer) {
  return clut32(getshapeclut(shape), buffer, "getclutptr");
}

// Unlike getclutptr this fills and returns `buffer` even without a record. Entries beyond a short
// record's count are left as they were, except that most types first set entry 255 to 0.
const uint16_t* getclut16ptr(const uint8_t* shape, uint16_t* buffer) {
  const uint8_t* record = getshapeclut(shape);
  if (!record) {
    for (int i = 0; i < 256; ++i) buffer[i] = static_cast<uint16_t>(argbto565(CurrentPalette[i], 1));
    return buffer;
  }
  const uint8_t type = record[0];
  const uint8_t* e = record + 16;
  int count = shapewidth(record);
  if (count > 256) count = 256;
  // These entries are 565 already, so they are copied as they stand and entry 255 gets no default.
  if (type == 0x29) {
    for (int i = 0; i < count; ++i) buffer[i] = shaperead16(e + 2 * i);
    return buffer;
  }
  switch (type) {
    case 0x24: case 0x22: case 0x2A: {
      uint32_t colours[256];
      const uint32_t* c = clut32(record, colours, "getclut16ptr");
      buffer[255] = 0;
      for (int i = 0; i < count; ++i) buffer[i] = static_cast<uint16_t>(argbto565(c[i], 1));
      return buffer;
    }
    // The low half of each 4-byte entry is the 565 colour; the alpha in the top byte has no place
    // in a 16-bit result.
    case 0x2C:
      buffer[255] = 0;
      for (int i = 0; i < count; ++i) buffer[i] = shaperead16(e + 4 * i);
      return buffer;
    case 0x2E: case 0x2D: {
      // Both types hold 555 colours and differ in spacing; in the 4-byte form the colour is in the
      // low half. The widening to 565 is the one c15to16 does.
      const int step = type == 0x2E ? 4 : 2;
      buffer[255] = 0;
      for (int i = 0; i < count; ++i) {
        const uint32_t p = shaperead16(e + step * i);
        buffer[i] = static_cast<uint16_t>(((p & 0x7FE0) << 1) | (p & 0x1F));
      }
      return buffer;
    }
    case 0x23:
      buffer[255] = 0;
      for (int i = 0; i < 256; ++i) {
        uint32_t p = shaperead16(e + 2 * i);
        // The fields must be exchanged before the widening below, whose masks assume the layout of
        // type 0x7E.
        p = (p & 0x83E0) | ((p & 0x1F) << 10) | ((p >> 10) & 0x1F);
        buffer[i] = static_cast<uint16_t>(((p & 0x7FE0) << 1) | (p & 0x1F));
      }
      return buffer;
    default:
      if (abortonerror) {
        ABORTCONTEXT(R"(win\convshp)", "getclut16ptr");
        abortmessage("getclut16ptr - UNSUPPORTED CLUT TYPE 0x%x\n", type);
      }
      return buffer;
  }
}

// Each result keeps the 8-bit alpha in its top byte and a 565 colour in its low 16 bits, with bits
// 16 to 23 zero when it comes from `reduce`.
const uint32_t* getclut16aptr(const uint8_t* shape, uint32_t* buffer) {
  const uint8_t* record = getshapeclut(shape);
  auto reduce = [](uint32_t v) { return (v & 0xFF000000u) | argbto565(v, 0); };
  if (!record) {
    for (int i = 0; i < 256; ++i) buffer[i] = reduce(CurrentPalette[i]);
    return buffer;
  }
  // Records of this type already have the alpha-plus-565 layout, so reducing them through 32-bit
  // colours is skipped.
  if (record[0] == 0x2C) {
    const int count = shapewidth(record) > 256 ? 256 : shapewidth(record);
    for (int i = 0; i < count; ++i) buffer[i] = shaperead32(record + 16 + 4 * i);
    return buffer;
  }
  uint32_t colours[256];
  colours[255] = 0;
  const uint32_t* c = clut32(record, colours, "getclut16aptr");
  if (c == colours && !iscluttype(record[0])) return buffer;  // reported by clut32
  // Uses the same count rule as clut32, so the loop below reads just the entries of `colours` that
  // were filled there.
  int count = record[0] == 0x23 ? 256 : shapewidth(record);
  if (count > 256) count = 256;
  buffer[255] = 0;
  for (int i = 0; i < count; ++i) buffer[i] = reduce(c[i]);
  return buffer;
}

// For callers that convert row by row themselves. It also prepares the palette tables the returned
// converter reads, so the rows must be converted before another call rebuilds them.
RowConverter getshapeconverter(const uint8_t* shape, uint8_t target, int alphamode) {
  const int source = shapetypeindex(shape[0]);
  const int final = shapetypeindex(target);
  // Only a direct route qualifies. From 32-bit 0x7D to 8-bit 0x7B the table names 0x78 first, so
  // the answer is null and convertshapetypex has to be used.
  if (source < 0 || final < 0 || kRouting[source][final] != target) return nullptr;
  const int sdepth = shapetypedepth(shape[0]);
  if (sdepth <= 8 && shapetypedepth(target) > 8) buildsteptable(getshapeclut(shape), false, 256, target, alphamode);
  return rulefor(source, target, alphamode);
}

// Follows kRouting one step at a time, writing a new shape per step, until the step type equals
// the target. The longest routes take four steps: 0x7F to 0x7A passes through 0x7D, 0x78 and 0x7B.
// The result is a separate block even when source and target types match, and the caller must
// release it with purgememadr; `shape` itself is left alone.
uint8_t* convertshapetypex(const uint8_t* shape, uint8_t target, int usecurrentpalette, int alphamode) {
  // Fetched once from the original shape, so a palettised intermediate is still converted with the
  // original's colours.
  const uint8_t* record = getshapeclut(shape);
  const uint8_t* current = shape;
  uint8_t* intermediate = nullptr;
  bool usecurrent = usecurrentpalette != 0;
  for (int steps = 0; steps < 10; ++steps) {
    const int source = shapetypeindex(current[0]);
    const int final = shapetypeindex(target);
    if (source < 0 || final < 0) {
      if (abortonerror) {
        ABORTCONTEXT(R"(win\convshp)", "convertshapetypex");
        if (source < 0)
          abortmessage("convertshapedepth - INVALID SOURCE SHAPE TYPE ($%02x)\n", current[0]);
        else
          abortmessage("convertshapedepth - INVALID DESTINATION SHAPE TYPE SPECIFIED ($%02x)\n", target);
      }
      // Reached on the first pass if at all, as later passes start from a type the routing table
      // supplied; `intermediate` is then still null.
      return intermediate;  // cannot go on without a valid index
    }
    const uint8_t step = kRouting[source][final];
    const RowConverter rule = rulefor(source, step, alphamode);
    if (!step || !rule) {
      if (abortonerror) {
        ABORTCONTEXT(R"(win\convshp)", "convertshapetypex");
        abortmessage(
            "convertshapetype - UNABLE TO CONVERT TO TARGET SHAPE TYPE.\nInitial shape type ($%02x). Target shape type "
            "($%02x)\n",
            shape[0], target);
      }
      return intermediate;
    }
    const int sdepth = shapetypedepth(current[0]);
    const int ddepth = shapetypedepth(step);
    const int32_t width = shapewidth(current), height = shapeheight(current);
    if (sdepth <= 8 && ddepth > 8) {
      // A 4-bit source needs 16 table entries and an 8-bit one 256.
      buildsteptable(record, usecurrent, 1 << sdepth, step, alphamode);
      // Cleared here and not earlier, because a 4-bit shape bound for 24 bits first becomes 8-bit
      // with its indices unchanged, and the remapped palette is needed in the step after that.
      usecurrent = false;
    }
    const int32_t srow = shaperowbytes(current);
    const int32_t drow = shapetyperowbytes(step, width);
    // 16 header bytes, the rows and a 4-byte end mark: 50 rows of 200 bytes need 10020. The sum is
    // 64-bit so that a large shape is turned down by the size test below instead of wrapping to a
    // small allocation.
    const int64_t bytes = static_cast<int64_t>(height) * drow + 20;
    char name[32];
    std::snprintf(name, sizeof name, "%dto%d", sdepth, ddepth);
    auto* out = bytes <= 0x7FFFFFFF ? static_cast<uint8_t*>(reservememadr(name, static_cast<int>(bytes), 0)) : nullptr;
    if (!out) {
      // When memory runs out the half-way shape is released too, so the caller has nothing to
      // free.
      if (intermediate) purgememadr(intermediate);
      return nullptr;
    }
    uint8_t* end = out + 16 + static_cast<int64_t>(height) * drow;
    // The mark sits directly behind the last row and is compared after the rows are written, which
    // shows a converter that wrote past the end.
    std::memcpy(end, "CSHP", 4);
    std::memset(out, 0, 16);
    out[0] = step;
    shapewrite16(out + 4, static_cast<uint32_t>(width));
    shapewrite16(out + 6, static_cast<uint32_t>(height));
    std::memcpy(out + 8, current + 8, 4);
    // The low 12 bits of these two header fields carry over; the top four bits are cleared in the
    // result.
    shapewrite16(out + 12, shaperead16(current + 12) & 0x0FFF);
    shapewrite16(out + 14, shaperead16(current + 14) & 0x0FFF);
    const uint8_t* s = current + 16;
    uint8_t* d = out + 16;
    for (int32_t y = 0; y < height; ++y, s += srow, d += drow) rule(s, d, width);
    if (std::memcmp(end, "CSHP", 4) != 0 && abortonerror) {
      ABORTCONTEXT(R"(win\convshp)", "convertshapetypex");
      abortmessage("convshp - SENTINAL CORRUPTED. %dx%dx%d->%dx%dx%d\n", width, height, sdepth, width, height, ddepth);
    }
    // Released only now because `current` pointed at it while the rows were read. In the first
    // pass it is null, so the caller's shape is not freed.
    if (intermediate) purgememadr(intermediate);
    intermediate = out;
    current = out;
    if (step == target) return out;
  }
  return intermediate;
}

// Takes the colours from the shape's own record, or from CurrentPalette without one, and passes
// alpha mode 1.
uint8_t* convertshapetype(const uint8_t* shape, uint8_t target) { return convertshapetypex(shape, target, 0, 1); }

uint8_t* convertshapedepth(const uint8_t* shape, int depth) {
  // Depth 1 is mapped to type 0, which shapetypeindex does not know, so the request ends as an
  // invalid destination type.
  return convertshapetypex(shape, depth == 1 ? 0 : depthshapetype(depth), 0, 1);
}
