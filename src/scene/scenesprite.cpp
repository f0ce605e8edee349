#include "scene/scenesprite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platformlib/shapes/shapes.h"
#include "scene/movieanim.h"
#include "scene/texconv.h"

namespace {

std::vector<SceneSprite> gQueued;
std::vector<SceneTriangle> gTriangles;
constexpr int kSpriteTexelFormat = 3;  // 1-5-5-5

// w x h scaled, its shape kept, to fit within maxW x maxH (at least one texel each way).
void ScaleWithin(int32_t& w, int32_t& h, int32_t maxW, int32_t maxH) {
  if (w <= maxW && h <= maxH) return;
  if (int64_t{h} * maxW > int64_t{w} * maxH) {
    w = static_cast<int32_t>(std::max<int64_t>(1, int64_t{w} * maxH / h));
    h = maxH;
  } else {
    h = static_cast<int32_t>(std::max<int64_t>(1, int64_t{h} * maxW / w));
    w = maxW;
  }
}

uint16_t To1555(uint16_t c565) {
  return static_cast<uint16_t>(0x8000 | ((c565 >> 1) & 0x7FE0) | (c565 & 0x1F));
}

// An 8-bit picture's texel palette (1-5-5-5, entry 255 clear) by its palette record: a 5-6-5 record's colours
// opaque; an ARGB record's entries clear where their alpha is half or less; an alpha-565 record's colours opaque,
// divided back by their alpha unless the record says they are straight; other records read as 5-6-5.
// The palette record an 8-bit picture's colours come from: its own, else its file's shared one.
const uint8_t* SpritePaletteRecord(const uint8_t* file, const uint8_t* entry) {
  const uint8_t* record = getshapeclut(entry);
  if (!record && file) {
    const uint8_t* shared = findshape(file, "!pal");
    if (shared && iscluttype(shared[0]) && shapewidth(shared) >= 256) record = shared;
  }
  return record;
}

bool SpriteTexelPalette(const uint8_t* file, const uint8_t* entry, uint16_t out[256]) {
  const uint8_t* record = SpritePaletteRecord(file, entry);
  if (record && record[0] == 0x29) {
    ConvertPalette565ToFormat(record, out, kSpriteTexelFormat, true);
    return true;
  }
  if (record && record[0] == 0x2A) {
    ConvertARGBPaletteToFormat(record, out, kSpriteTexelFormat, true);
    return true;
  }
  if (record && record[0] == 0x2C) {
    ConvertAlpha565PaletteToFormat(record, out, kSpriteTexelFormat, true);
    return true;
  }
  uint16_t buffer[256];
  const uint16_t* palette = ShapeEntryPalette16(file, entry, buffer);
  if (!palette) return false;
  for (int i = 0; i < 255; ++i) out[i] = To1555(palette[i]);
  out[255] = 0;
  return true;
}

}  // namespace

SpriteFit FitSceneSprite(int32_t width, int32_t height, bool movieFrame) {
  SpriteFit fit;
  if (width <= 0 || height <= 0) return fit;
  if (movieFrame && width > kSpriteMaxWidth) ScaleWithin(width, height, kSpriteMaxWidth, INT32_MAX);
  fit.width = width, fit.height = height;
  if (width <= 32 && height <= 32) {
    fit.kind = SpriteClass::kSmall, fit.side = 32;
  } else if (width <= 128 && height <= 128) {
    fit.kind = SpriteClass::kMedium, fit.side = 128;
  } else {
    ScaleWithin(fit.width, fit.height, kSpriteMaxWidth, kSpriteMaxRows);
    fit.kind = SpriteClass::kTwoPiece, fit.side = 256;
  }
  return fit;
}

const uint8_t* NarrowWideMovieFrame(const uint8_t* entry, bool movieFrame, std::vector<uint8_t>& packed) {
  if (!entry || !movieFrame || (entry[0] & 0x80) || shapetypedepth(entry[0] & 0x7F) != 8) return entry;
  const int32_t w = shapewidth(entry), h = shapeheight(entry);
  if (w <= kSpriteMaxWidth || h <= 0 || shaperowbytes(entry) != w) return entry;
  // The picture's bytes: its pixels, and the palette record it names after them (the packer copies only as much of
  // it as its kind holds).
  const size_t pixels = 16 + static_cast<size_t>(w) * static_cast<size_t>(h);
  const int32_t next = shapenext(entry);
  const size_t size = next >= static_cast<int32_t>(pixels) ? static_cast<size_t>(next) + 16 + 256 * 4 : pixels;
  packed = PackWideObjectShape(entry, size, kSpriteMaxWidth, 0, 255);
  return packed.empty() ? entry : packed.data();
}

bool ConvertSceneSprite(const uint8_t* file, const uint8_t* entry, const SpriteFit& fit, std::vector<uint16_t>& top,
                        std::vector<uint16_t>& bottom, SpritePieceRows* rows) {
  if (!entry || fit.kind == SpriteClass::kNone || (entry[0] & 0x80)) return false;
  const int bits = shapetypedepth(entry[0] & 0x7F);
  const int32_t iw = shapewidth(entry), ih = shapeheight(entry);
  if ((bits != 8 && bits != 16) || iw <= 0 || ih <= 0) return false;
  const size_t square = static_cast<size_t>(fit.side) * fit.side;
  top.assign(square, 0);
  if (fit.kind == SpriteClass::kTwoPiece) bottom.assign(square, 0);
  SpritePieceRows cut;
  cut.topRows = std::min(fit.height, fit.side);
  cut.bottomFirst = fit.side;
  cut.bottomRows = std::max(0, fit.height - fit.side);
  if (rows) *rows = cut;
  const int32_t rowBytes = shaperowbytes(entry);
  // A picture taken at its own size into one piece is converted as any texture image is, by its palette record's
  // kind: 5-6-5, ARGB, or alpha-565 (colours divided back by their alpha unless the record says they are straight).
  if (const uint8_t* record = bits == 8 ? SpritePaletteRecord(file, entry) : nullptr;
      record && fit.width == iw && fit.height == ih && ih <= fit.side && rowBytes == iw) {
    using Converter = void (*)(const uint8_t*, const uint8_t*, uint16_t*, int32_t, int, bool);
    const Converter convert = record[0] == 0x29   ? MakeTextureFromShape16
                              : record[0] == 0x2A ? MakeTextureFromShape32
                              : record[0] == 0x2C ? MakeTextureFromShapeAlpha565
                                                  : nullptr;
    if (convert) {
      convert(entry, record, top.data(), fit.side, kSpriteTexelFormat, true);
      return true;
    }
  }
  if (const uint8_t* record = bits == 8 ? SpritePaletteRecord(file, entry) : nullptr;
      record && record[0] == 0x2C && fit.kind == SpriteClass::kTwoPiece && fit.width == iw && fit.height == ih &&
      ih > fit.side && rowBytes == iw) {
    MakeTextureFromShapeAlpha565Split(entry, record, top.data(), bottom.data(), fit.side, kSpriteTexelFormat, true);
    cut.topRows = std::min(ih - fit.side + 1, fit.side);
    cut.bottomFirst = cut.topRows - 1;
    cut.bottomRows = std::min(ih - cut.bottomFirst, fit.side);
    if (rows) *rows = cut;
    return true;
  }
  uint16_t palette[256];
  if (bits == 8 && !SpriteTexelPalette(file, entry, palette)) return false;
  const uint8_t* pixels = shapepixels(entry);
  for (int32_t y = 0; y < fit.height; ++y) {
    const int32_t sy = static_cast<int32_t>(int64_t{y} * ih / fit.height);
    const uint8_t* row = pixels + static_cast<size_t>(sy) * rowBytes;
    uint16_t* out = y < fit.side ? top.data() + static_cast<size_t>(y) * fit.side
                                 : bottom.data() + static_cast<size_t>(y - fit.side) * fit.side;
    for (int32_t x = 0; x < fit.width; ++x) {
      const int32_t sx = static_cast<int32_t>(int64_t{x} * iw / fit.width);
      if (bits == 8) {
        out[x] = palette[row[sx]];
      } else if (const uint16_t c = static_cast<uint16_t>(shaperead16(row + 2 * sx)); c != 0) {
        out[x] = To1555(c);
      }
    }
  }
  return true;
}

bool ConvertSceneSpriteIndexAlpha(const uint8_t* file, const uint8_t* entry, const SpriteFit& fit,
                                  std::vector<uint16_t>& texels, uint32_t palette[256]) {
  if (!entry || (entry[0] & 0x80) || shapetypedepth(entry[0] & 0x7F) != 8) return false;
  if (fit.kind != SpriteClass::kSmall && fit.kind != SpriteClass::kMedium) return false;
  const int32_t iw = shapewidth(entry), ih = shapeheight(entry);
  if (fit.width != iw || fit.height != ih || shaperowbytes(entry) != iw) return false;
  const uint8_t* record = SpritePaletteRecord(file, entry);
  if (!record) return false;
  int mode = 4;
  if (record[0] == 0x29) {
    ConvertPalette565ToARGB(record, palette);
    mode = 2;
  } else if (record[0] == 0x2C) {
    ConvertAlpha565PaletteToARGB(record, palette);
    mode = 0;
  } else if (record[0] == 0x2A) {
    std::memcpy(palette, record + 16, 256 * 4);
  } else {
    return false;
  }
  palette[255] &= 0x00FFFFFFu;  // entry 255 clear, as in every sprite image
  texels.assign(static_cast<size_t>(fit.side) * fit.side, 0x00FF);
  MakeIndexAlphaTexture(shapepixels(entry), iw, iw, ih, palette, texels.data(), mode, fit.side, fit.side);
  return true;
}

void PalettiseSpriteTexels(const std::vector<uint16_t>& texels, std::vector<uint16_t>& out, uint32_t palette[256]) {
  // Low bits dropped from red and blue, and from green: the first that leaves 255 colours or fewer (the last always).
  static constexpr int kDropped[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}};
  static std::vector<int16_t> entryOf;
  entryOf.resize(32768);
  int used = 0, redBlue = 0, green = 0;
  const auto key = [&](uint16_t t) {
    return (((t >> 10) & 31) >> redBlue) << 10 | (((t >> 5) & 31) >> green) << 5 | ((t & 31) >> redBlue);
  };
  for (const auto& drop : kDropped) {
    redBlue = drop[0], green = drop[1], used = 0;
    std::fill(entryOf.begin(), entryOf.end(), int16_t{-1});
    for (const uint16_t t : texels) {
      if (!(t & 0x8000)) continue;
      int16_t& entry = entryOf[static_cast<size_t>(key(t))];
      if (entry < 0 && used < 255) entry = static_cast<int16_t>(used++);
      else if (entry < 0) {
        used = 256;
        break;
      }
    }
    if (used <= 255) break;
  }
  uint32_t sums[255][4] = {};
  out.resize(texels.size());
  for (size_t k = 0; k < texels.size(); ++k) {
    const uint16_t t = texels[k];
    if (!(t & 0x8000)) {
      out[k] = 0x00FF;
      continue;
    }
    const int entry = entryOf[static_cast<size_t>(key(t))];
    sums[entry][0] += (t >> 10) & 31, sums[entry][1] += (t >> 5) & 31, sums[entry][2] += t & 31, ++sums[entry][3];
    out[k] = static_cast<uint16_t>(0xFF00 | entry);
  }
  const auto widen = [](uint32_t sum, uint32_t n) {
    const uint32_t c = (sum + n / 2) / n;
    return (c << 3) | (c >> 2);
  };
  for (int i = 0; i < 256; ++i) {
    const uint32_t* s = i < used ? sums[i] : nullptr;
    palette[i] = s && s[3] ? 0xFF000000u | widen(s[0], s[3]) << 16 | widen(s[1], s[3]) << 8 | widen(s[2], s[3]) : 0u;
  }
}

namespace {

// A frame draws a handful; a queue that is never taken (no hardware frame) stays bounded.
template <typename T>
void Enqueue(std::vector<T>& queue, const T& item, size_t bound) {
  if (queue.size() < bound) queue.push_back(item);
}

template <typename T>
std::vector<T> TakeAll(std::vector<T>& queue) {
  std::vector<T> taken;
  taken.swap(queue);
  return taken;
}

}  // namespace

void QueueSceneSprite(const SceneSprite& sprite) { Enqueue(gQueued, sprite, 64); }
std::vector<SceneSprite> TakeQueuedSceneSprites() { return TakeAll(gQueued); }
// A ball's streak is two; a splash ring is 64.
void QueueSceneTriangle(const SceneTriangle& triangle) { Enqueue(gTriangles, triangle, 160); }
std::vector<SceneTriangle> TakeQueuedSceneTriangles() { return TakeAll(gTriangles); }
