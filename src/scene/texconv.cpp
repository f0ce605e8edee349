/*
 * Turns 8-bit indexed shapes into 16-bit texels and builds the reshaped 8-bit shapes that textures
 * are made from. Shapes and palette records alike carry a 16-byte header with their data behind
 * it. A texture is made in two steps: a palette converter writes a table of 256 texels, then
 * ExpandIndexedTo16 looks each pixel up in that table while filling the destination.
 * LoadShapeTexture picks the converter from the record's type and the texture format, and
 * ConvertGraphicToTexture puts its result in place of a graphic record's pixels. The packing,
 * splitting and halving functions stay with indexed pixels, and CreateObjectImage allocates blank
 * images in the same layout.
 */
#include "scene/texconv.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "framework/core/objectimage.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "scene/texcache.h"

namespace {

// Copying through memcpy lets the fields be read at odd addresses, which a cast pointer would not
// allow.
uint16_t U16(const uint8_t* p) {
  uint16_t v = 0;
  std::memcpy(&v, p, 2);
  return v;
}
uint32_t U32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Entries begin behind the record's 16-byte header. The index is not checked, so a record must
// hold the full 256 entries of the width that is read.
uint16_t Entry16(const uint8_t* record, int i) { return U16(record + 16 + 2 * i); }
uint32_t Entry32(const uint8_t* record, int i) { return U32(record + 16 + 4 * i); }

// Repeats the top bits of each channel in the new low bits, so that full stays full: red 31 gives
// 31 * 8 + 31 / 4 = 255 and green 63 gives 63 * 4 + 63 / 16 = 255. A plain shift would stop at 248
// and 252.
uint32_t Widen565(uint32_t c) {
  const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return ((r * 8 + r / 4) << 16) | ((g * 4 + g / 16) << 8) | (b * 8 + b / 4);
}

// Takes channels of 0 to 255 and cuts off their low bits; a larger value would spill into the
// neighbouring field. Red 255, green 128, blue 0 in format 4 gives 0xF800 + 0x0400 = 0xFC00.
uint16_t Reduce(uint32_t r, uint32_t g, uint32_t b, uint32_t a, int format, bool* ok) {
  *ok = true;
  // Format 7 has four bits a channel with alpha on top, format 3 one alpha bit and 5-5-5, format 4
  // is 5-6-5 without alpha. The alpha bit of format 3 needs more than 128, so 128 itself comes out
  // clear.
  switch (format) {
    case 7: return static_cast<uint16_t>(((a / 16) << 12) | ((r / 16) << 8) | ((g / 16) << 4) | (b / 16));
    case 3: return static_cast<uint16_t>((a > 128 ? 0x8000 : 0) | ((r / 8) << 10) | ((g / 8) << 5) | (b / 8));
    case 4: return static_cast<uint16_t>(((r / 8) << 11) | ((g / 4) << 5) | (b / 8));
    default: *ok = false; return 0;
  }
}

}  // namespace

uint16_t ShapeWidth(const uint8_t* shape) { return U16(shape + 4); }
uint16_t ShapeHeight(const uint8_t* shape) { return U16(shape + 6); }
// The top bit of the word at byte 12 marks colours that were not multiplied by their alpha. While
// it is clear, the converters for palettes with alpha divide the colours by it first.
bool PaletteIsStraight(const uint8_t* record) { return (U16(record + 12) & 0x8000) != 0; }

// 565 entries hold no alpha, so each one comes out fully opaque.
void ConvertPalette565ToARGB(const uint8_t* record, uint32_t out[256]) {
  for (int i = 0; i < 256; ++i) out[i] = 0xFF000000u | Widen565(Entry16(record, i));
}

// Drops the alpha and keeps the top 5, 6 and 5 bits of the channels, without rounding.
void ConvertPaletteTo565(const uint8_t* record, uint16_t out[256]) {
  for (int i = 0; i < 256; ++i) {
    const uint32_t c = Entry32(record, i);
    out[i] = static_cast<uint16_t>((((c >> 19) & 31) << 11) | (((c >> 10) & 63) << 5) | ((c >> 3) & 31));
  }
}

// An entry has its alpha in the top byte and a 565 colour in the low 16 bits; bits 16 to 23 are
// ignored.
uint32_t ExpandAlpha565ToARGB(uint32_t entry, bool divide) {
  const uint32_t a = entry >> 24;
  uint32_t r = (entry >> 11) & 31, g = (entry >> 5) & 63, b = entry & 31;
  // Alpha 0 would divide by zero and alpha 255 changes nothing, so both skip the division. With
  // alpha 128 a red of 10 becomes 10 * 255 / 128 = 19.
  if (divide && a > 0 && a < 255) {
    // Back from premultiplied: scale each channel by 255 / alpha, kept within its own width.
    r = std::min<uint32_t>(31, r * 255 / a);
    g = std::min<uint32_t>(63, g * 255 / a);
    b = std::min<uint32_t>(31, b * 255 / a);
  }
  return (a << 24) | Widen565((r << 11) | (g << 5) | b);
}

void ConvertAlpha565PaletteToARGB(const uint8_t* record, uint32_t out[256]) {
  const bool divide = !PaletteIsStraight(record);
  for (int i = 0; i < 256; ++i) out[i] = ExpandAlpha565ToARGB(Entry32(record, i), divide);
}

// With transparentLast, entry 255 is not converted but set to 0, which in formats 3 and 7 means
// transparent and in format 4, lacking alpha, plain black. A format other than 3, 4 or 7 leaves
// the table as the caller had it.
void ConvertPalette565ToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast) {
  if (format != 3 && format != 4 && format != 7) return;
  const int count = transparentLast ? 255 : 256;
  for (int i = 0; i < count; ++i) {
    const uint16_t c = Entry16(record, i);
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Format 7 keeps the top four bits of each channel: pure red, 0xF800, becomes 0xF000 + 0x0F00
    // = 0xFF00. The same entry in format 3 gives 0x8000 + 0x7C00 = 0xFC00.
    if (format == 7) out[i] = static_cast<uint16_t>(0xF000 | ((r >> 1) << 8) | ((g >> 2) << 4) | (b >> 1));
    else if (format == 3) out[i] = static_cast<uint16_t>(0x8000 | (r << 10) | ((g >> 1) << 5) | b);
    else out[i] = c;
  }
  if (transparentLast) out[255] = 0;
}

void ConvertAlpha565PaletteToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast) {
  if (format != 3 && format != 4 && format != 7) return;
  const bool divide = !PaletteIsStraight(record);
  const int count = transparentLast ? 255 : 256;
  for (int i = 0; i < count; ++i) {
    const uint32_t e = Entry32(record, i), a = e >> 24;
    uint32_t r = (e >> 11) & 31, g = (e >> 5) & 63, b = e & 31;
    // The colours are divided while still 5, 6 and 5 bits wide, so the limits are 31 and 63. They
    // hold back entries whose colour is larger than their alpha permits.
    if (divide && a > 0 && a < 255) {
      r = std::min<uint32_t>(31, r * 255 / a);
      g = std::min<uint32_t>(63, g * 255 / a);
      b = std::min<uint32_t>(31, b * 255 / a);
    }
    // Only format 7 has room for graded alpha: 255 / 16 = 15 and 128 / 16 = 8.
    if (format == 7) out[i] = static_cast<uint16_t>(((a / 16) << 12) | ((r / 2) << 8) | ((g / 4) << 4) | (b / 2));
    else if (format == 3) out[i] = static_cast<uint16_t>(0x8000 | (r << 10) | ((g >> 1) << 5) | b);
    else out[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
  }
  if (transparentLast) out[255] = 0;
}

void ConvertARGBPaletteToFormat(const uint8_t* record, uint16_t out[256], int format, bool transparentLast) {
  if (format != 3 && format != 4 && format != 7) return;
  const bool divide = !PaletteIsStraight(record);
  const int count = transparentLast ? 255 : 256;
  for (int i = 0; i < count; ++i) {
    const uint32_t e = Entry32(record, i), a = e >> 24;
    uint32_t r = (e >> 16) & 255, g = (e >> 8) & 255, b = e & 255;
    // Here the channels are 8 bits wide: alpha 51 and red 40 give 40 * 255 / 51 = 200.
    if (divide && a > 0 && a < 255) {
      r = std::min<uint32_t>(255, r * 255 / a);
      g = std::min<uint32_t>(255, g * 255 / a);
      b = std::min<uint32_t>(255, b * 255 / a);
    }
    bool ok = false;
    // The flag needs no test, as formats that Reduce refuses have already returned above.
    out[i] = Reduce(r, g, b, a, format, &ok);
  }
  if (transparentLast) out[255] = 0;
}

// Multiplies the colours by alpha in place, rounding down: 200 at alpha 128 becomes 100. The flag
// that PaletteIsStraight reads is not changed, and a second call would darken the colours again.
void PremultiplyPaletteAlpha(uint8_t* record) {
  for (int i = 0; i < 256; ++i) {
    const uint32_t e = Entry32(record, i), a = e >> 24;
    // Opaque entries would not change. Entries with alpha 0 keep their colour, although
    // multiplying would have made it black.
    if (a == 0 || a == 255) continue;
    const uint32_t r = ((e >> 16) & 255) * a / 255, g = ((e >> 8) & 255) * a / 255, b = (e & 255) * a / 255;
    const uint32_t v = (a << 24) | (r << 16) | (g << 8) | b;
    std::memcpy(record + 16 + 4 * i, &v, 4);
  }
}

// The threshold is compared with the alpha still in the top byte, so it must be given there too:
// 0x80000000 replaces entries with alpha below 128, and 0 replaces none.
void ReplaceTransparentPaletteEntries(uint8_t* record, uint32_t threshold, uint32_t colour) {
  for (int i = 0; i < 256; ++i)
    if ((Entry32(record, i) & 0xFF000000u) < threshold) std::memcpy(record + 16 + 4 * i, &colour, 4);
}

void FillPalette16(uint8_t* record, uint16_t colour) {
  for (int i = 0; i < 256; ++i) Put16(record + 16 + 2 * i, colour);
}

// Compares whole 32-bit entries, so the alpha has to match along with the colour.
int PaletteHasColour(const uint8_t* record, uint32_t colour) {
  for (int i = 0; i < 256; ++i)
    if (Entry32(record, i) == colour) return 1;
  return 0;
}

namespace {

// The most counted index (ties to the lower), and the runner-up (0 when nothing else was counted).
int MostCounted(const uint32_t counts[256], int* second) {
  // Starting from index 0 with a strict comparison gives ties to the lower index, and gives 0 when
  // nothing was counted.
  int best = 0;
  for (int i = 1; i < 256; ++i)
    if (counts[i] > counts[best]) best = i;
  if (second) {
    int runner = -1;
    for (int i = 0; i < 256; ++i)
      if (i != best && counts[i] && (runner < 0 || counts[i] > counts[runner])) runner = i;
    *second = runner < 0 ? 0 : runner;
  }
  return best;
}

}  // namespace

// Expects unpacked pixels, one byte each. With include false the given colour is left out of the
// count, so a shape made of that colour alone returns 0, the same answer as for an empty one.
int MostUsedShapeColour(const uint8_t* shape, bool include, uint8_t colour, int* second) {
  uint32_t counts[256] = {};
  const size_t n = static_cast<size_t>(ShapeWidth(shape)) * ShapeHeight(shape);
  for (size_t i = 0; i < n; ++i) ++counts[shape[16 + i]];
  if (!include) counts[colour] = 0;
  return MostCounted(counts, second);
}

// Counts the pixels that differ from the colour but have it directly before or after them. With
// colour 255 the run 255 7 7 9 255 counts one 7 and one 9; the tie returns 7 and makes 9 the
// runner-up.
int MostCommonEdgeColour(const uint8_t* shape, uint8_t colour, int* second) {
  uint32_t counts[256] = {};
  const size_t n = static_cast<size_t>(ShapeWidth(shape)) * ShapeHeight(shape);
  const uint8_t* p = shape + 16;
  // The first and last pixel lack a neighbour on one side and are passed over. Writing i + 1 < n,
  // not i < n - 1, keeps an empty shape from wrapping the unsigned bound.
  for (size_t i = 1; i + 1 < n; ++i)
    if (p[i] != colour && (p[i - 1] == colour || p[i + 1] == colour)) ++counts[p[i]];
  return MostCounted(counts, second);
}

// Index 255 is the transparent one, and points outside the shape count as transparent too, so
// callers need not clip.
int ShapePixelIsOpaque(const uint8_t* shape, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= ShapeWidth(shape) || y >= ShapeHeight(shape)) return 0;
  return shape[16 + static_cast<size_t>(y) * ShapeWidth(shape) + x] != 255 ? 1 : 0;
}

// The top bit is masked off first, so 0x78 and 0xF8 get the same answer.
int ShapeTypeIsImage(const uint8_t* shape) {
  const uint8_t t = shape[0] & 0x7F;
  return t >= 0x78 && t <= 0x7F && t != 0x7C ? 1 : 0;
}

// Pitches count pixels on the source side and texels on the destination side. The destination must
// hold pitch * rows texels, since each of them is written.
void ExpandIndexedTo16(const uint8_t* pixels, int32_t sourcePitch, const uint16_t palette[256], int32_t height,
                       int32_t width, uint16_t* destination, int32_t pitch, int32_t rows) {
  // Clipped to the destination; whatever the image does not cover stays texel 255 (transparent).
  const int32_t w = std::min(width, pitch), h = std::min(height, rows);
  // The background is laid down first and the picture drawn over it, so the uncovered part is as
  // transparent as the table's entry 255 makes it.
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < pitch; ++x) destination[static_cast<size_t>(y) * pitch + x] = palette[255];
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * sourcePitch;
    uint16_t* out = destination + static_cast<size_t>(y) * pitch;
    for (int32_t x = 0; x < w; ++x) out[x] = palette[row[x]];
  }
}

// Makes texels with the palette index in the low byte and alpha in the high byte, so the colour
// itself can be looked up later.
void MakeIndexAlphaTexture(const uint8_t* pixels, int32_t sourcePitch, int32_t width, int32_t height,
                           const uint32_t palette[256], uint16_t* destination, int mode, int32_t pitch, int32_t rows) {
  // Mode 2 ignores the palette: index 254 becomes 0xFFFE, opaque, and 255 becomes 0x00FF,
  // transparent. Modes 0 and 4 take the palette's alpha, so index 7 with alpha 0x80 gives 0x8007.
  // Other modes leave the destination untouched.
  if (mode != 0 && mode != 2 && mode != 4) return;
  uint16_t texels[256];
  for (int i = 0; i < 256; ++i) {
    if (mode == 2) texels[i] = i == 255 ? 0x00FF : static_cast<uint16_t>(0xFF00 + i);
    else texels[i] = static_cast<uint16_t>(((palette[i] >> 24) << 8) | static_cast<uint32_t>(i));
  }
  ExpandIndexedTo16(pixels, sourcePitch, texels, height, width, destination, pitch, rows);
}

namespace {

// A whole shape through one of the palette converters: the three shape converters differ in their palette only.
void ShapeThroughPalette(void (*convert)(const uint8_t*, uint16_t*, int, bool), const uint8_t* shape,
                         const uint8_t* record, uint16_t* destination, int32_t pitch, int format, bool transparentLast) {
  // Starts at zero because the converters write nothing for a format they do not know; the texture
  // then comes out as zeros, not stack contents.
  uint16_t palette[256] = {};
  convert(record, palette, format, transparentLast);
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  // The destination is square, so it must hold pitch * pitch texels.
  ExpandIndexedTo16(shape + 16, w, palette, h, w, destination, pitch, pitch);
}

}  // namespace

void MakeTextureFromShape16(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                            int format, bool transparentLast) {
  ShapeThroughPalette(ConvertPalette565ToFormat, shape, record, destination, pitch, format, transparentLast);
}

void MakeTextureFromShape32(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                            int format, bool transparentLast) {
  ShapeThroughPalette(ConvertARGBPaletteToFormat, shape, record, destination, pitch, format, transparentLast);
}

void MakeTextureFromShapeAlpha565(const uint8_t* shape, const uint8_t* record, uint16_t* destination, int32_t pitch,
                                  int format, bool transparentLast) {
  ShapeThroughPalette(ConvertAlpha565PaletteToFormat, shape, record, destination, pitch, format, transparentLast);
}

// Spreads a tall shape over two square pieces of side * side texels each, sharing one row so that
// they meet without a seam.
void MakeTextureFromShapeAlpha565Split(const uint8_t* shape, const uint8_t* record, uint16_t* top, uint16_t* bottom,
                                       int32_t side, int format, bool transparentLast) {
  uint16_t palette[256] = {};
  ConvertAlpha565PaletteToFormat(record, palette, format, transparentLast);
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  // A shape shorter than one piece fills only the top, and the bottom buffer is not written at
  // all.
  if (h < side) {
    ExpandIndexedTo16(shape + 16, w, palette, h, w, top, side, side);
    return;
  }
  // Rows 0 to h - side in the first piece, the rest from the first piece's last row on (one row shared).
  const int32_t first = std::min(h - side + 1, side);
  ExpandIndexedTo16(shape + 16, w, palette, first, w, top, side, side);
  // With side 64 and height 100, first is 37: the top piece holds rows 0 to 36 and the bottom one
  // the 64 rows from 36 to 99. The bottom piece ends on the shape's last row for heights up to 2 *
  // side - 1.
  const int32_t rest = std::min(h - (first - 1), side);
  ExpandIndexedTo16(shape + 16 + static_cast<size_t>(first - 1) * w, w, palette, rest, w, bottom, side, side);
}

// Cuts rows wider than the pitch and leaves the bytes beyond a narrower row as they were. The
// height is not clipped, so the destination needs that many rows.
void CopyIndexedRows(const uint8_t* pixels, int32_t width, int32_t height, uint8_t* destination, int32_t pitch) {
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(destination + static_cast<size_t>(y) * pitch, pixels + static_cast<size_t>(y) * width,
                static_cast<size_t>(std::min(width, pitch)));
}

// The picture must already lie at the top left of a square buffer whose rows are side texels long.
// The padding keeps filtering at the picture's edges from picking up background texels.
void ExtendPictureToSquare(uint8_t* texels, int32_t texelBytes, int32_t width, int32_t height, int32_t side) {
  if (!texels || texelBytes < 1 || width < 1 || height < 1 || width > side || height > side) return;
  const size_t bytes = static_cast<size_t>(texelBytes), pitch = static_cast<size_t>(side) * bytes;
  // Past the edge: the nearer half repeats the picture's last texel, the far half (the wrap's side) its first.
  const auto source = [](int32_t i, int32_t size, int32_t end) { return i - size < (end - size + 1) / 2 ? size - 1 : 0; };
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = texels + static_cast<size_t>(y) * pitch;
    // With width 48 and side 64 the gap is 16 texels: columns 48 to 55 repeat column 47 and
    // columns 56 to 63 take column 0. An odd gap gives the extra texel to the nearer half.
    for (int32_t x = width; x < side; ++x)
      std::memcpy(row + static_cast<size_t>(x) * bytes, row + static_cast<size_t>(source(x, width, side)) * bytes, bytes);
  }
  // Whole rows are copied after the columns have been extended, which fills the corners as well.
  for (int32_t y = height; y < side; ++y)
    std::memcpy(texels + static_cast<size_t>(y) * pitch, texels + static_cast<size_t>(source(y, height, side)) * pitch,
                pitch);
}

// Works on an image as LoadShapeTexture returns it, header included, and returns false for an
// unknown texel size or a buffer too small for the square.
bool ExtendTextureToSquare(std::vector<uint8_t>& image, int format, int32_t width, int32_t height, int32_t side) {
  const int bytes = TexelBytes(format);
  if (bytes < 1 || side < 1 || image.size() < 16 + static_cast<size_t>(side) * static_cast<size_t>(side) * static_cast<size_t>(bytes))
    return false;
  // A picture larger than the texture was clipped on loading, so its size is cut to match; 300
  // wide on a side of 256 counts as 256 and needs no padding.
  ExtendPictureToSquare(image.data() + 16, bytes, std::min(width, side), std::min(height, side), side);
  return true;
}

// Returns a 16-byte header and side * side 16-bit texels, or nothing for an unsupported format.
// The header is the shape's own, so its width and height still give the picture's size and not the
// texture's.
std::vector<uint8_t> LoadShapeTexture(const uint8_t* shape, const uint8_t* record, int side, int format,
                                      bool transparentLast) {
  if (format != 3 && format != 4 && format != 7 && format != 9) return {};
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  if (side == 0) side = std::max(RoundTextureSize(w), RoundTextureSize(h));
  // Larger pictures are clipped to 256, not scaled. A side given by the caller is only limited to
  // this range, not rounded.
  side = std::clamp(side, 8, 256);
  std::vector<uint8_t> image(static_cast<size_t>(side) * side * 2 + 16, 0);
  std::memcpy(image.data(), shape, 16);
  auto* texels = reinterpret_cast<uint16_t*>(image.data() + 16);
  // Type 0x29 marks 16-bit 565 entries; a record of another type is read as 256 entries of 32
  // bits.
  const bool is565 = record && record[0] == 0x29;
  if (format == 9) {
    uint32_t argb[256] = {};
    if (is565) ConvertPalette565ToARGB(record, argb);
    else if (record) std::memcpy(argb, record + 16, sizeof argb);
    // A 565 palette has no alpha, so mode 2 makes everything but index 255 opaque. Without a
    // record the table stays zero and each texel gets alpha 0.
    MakeIndexAlphaTexture(shape + 16, w, w, h, argb, texels, is565 ? 2 : 4, side, side);
    return image;
  }
  if (is565) MakeTextureFromShape16(shape, record, texels, side, format, transparentLast);
  else if (record) MakeTextureFromShape32(shape, record, texels, side, format, transparentLast);
  else ExpandIndexedTo16(shape + 16, w, std::array<uint16_t, 256>{}.data(), h, w, texels, side, side);
  return image;
}

// Returns 0 when done, 1 for an unsuitable format or picture, 2 when memory runs out and 4 when
// the record cannot be locked. The old pixels are given up only after the new block is filled, so
// a failure leaves the record's picture in place.
int ConvertGraphicToTexture(GraphicRecord* record, int side, int format, bool transparentLast) {
  if (!record || (format != 3 && format != 4 && format != 7)) return 1;
  if (GfxLock(record) != 0 || !record->shape) return 4;
  const uint8_t* shape = record->shape;
  const size_t size = MemHandleSize(record->lockedHandle);
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  // The picture's own header tells its size: one whose pixels would run past its block is not read.
  if (size < 16 || (shape[0] & kShapePacked) || record->depth != 8 || w < 1 || h < 1 ||
      static_cast<size_t>(w) * static_cast<size_t>(h) > size - 16) {
    GfxUnlock(record);
    return 1;
  }
  // Shape and palette are read while the record is locked; the result is a copy of its own, so the
  // lock can end right after.
  const std::vector<uint8_t> texture = LoadShapeTexture(shape, record->palette, side, format, transparentLast);
  GfxUnlock(record);
  const MemHandle block = texture.empty() ? 0 : MemAllocHandle(texture.size(), MEM_ZEROFILL);
  auto* to = block ? static_cast<uint8_t*>(MemLock(block)) : nullptr;
  if (!to) {
    if (block) MemFreeHandle(block);
    return 2;
  }
  std::memcpy(to, texture.data(), texture.size());
  MemUnlock(block);
  GfxFreePixels(record);
  // An unpack handle marked cacheOwned is not freed here; the record merely forgets it. The flag
  // must be tested before it is cleared below.
  if (record->unpackHandle && !record->cacheOwned) MemFreeHandle(record->unpackHandle);
  record->unpackHandle = 0;
  record->cacheOwned = 0;
  record->storage = 0;
  record->pixelHandle = block;
  // The new depth also makes a second call on the same record fail the depth test above.
  record->depth = 16;
  return 0;
}

namespace {

// The shape drawn scaled to drawW x drawH at (left, top) of a new outW x outH 8-bit image filled with `fill`, its hot
// spot scaled with it and its palette record copied after the pixels.
std::vector<uint8_t> PackScaled(const uint8_t* shape, size_t size, int32_t drawW, int32_t drawH, int32_t outW,
                                int32_t outH, int32_t left, int32_t top, uint8_t fill) {
  // Refuses packed or non-8-bit shapes, results beyond 1024 on a side, and drawings that would
  // reach past the right or bottom edge. The copy loops below rely on this and check nothing
  // themselves.
  if (!shape || size < 16 || (shape[0] & kShapePacked) || shapetypedepth(shape[0]) != 8 || outW < 1 || outW > 1024 ||
      outH < 1 || outH > 1024 || drawW < 1 || drawH < 1 || left + drawW > outW || top + drawH > outH)
    return {};
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  const size_t pixelBytes = static_cast<size_t>(w) * h;
  if (w < 1 || h < 1 || pixelBytes > size - 16) return {};
  // The palette record, when the shape names one that lies whole within its bytes.
  const uint8_t* record = nullptr;
  size_t recordBytes = 0;
  // The offset must lie behind the pixels and leave room for a record header before the type byte
  // is read.
  if (const int32_t next = shapenext(shape); next >= 16 + static_cast<int32_t>(pixelBytes) &&
                                              static_cast<size_t>(next) + 16 <= size) {
    const uint8_t type = shape[next];
    // Bytes per palette entry by record type. A 0x29 record takes 16 + 256 * 2 = 528 bytes; an
    // unknown type is dropped and the result has no palette.
    const size_t entry = type == 0x29 ? 2 : type == 0x24 ? 3 : type == 0x2A ? 4 : 0;
    if (entry && static_cast<size_t>(next) + 16 + 256 * entry <= size) {
      record = shape + next;
      recordBytes = 16 + 256 * entry;
    }
  }
  const size_t packedPixels = static_cast<size_t>(outW) * outH;
  std::vector<uint8_t> out(16 + packedPixels + recordBytes, fill);
  std::memcpy(out.data(), shape, 16);
  Put16(out.data() + 4, static_cast<uint16_t>(outW));
  Put16(out.data() + 6, static_cast<uint16_t>(outH));
  // A centre at 20 in a shape 40 wide, drawn 60 wide, moves to 20 * 60 / 40 = 30.
  Put16(out.data() + 8, static_cast<uint16_t>(shapecentrex(shape) * drawW / w));
  Put16(out.data() + 10, static_cast<uint16_t>(shapecentrey(shape) * drawH / h));
  // The offset copied with the header belongs to the old pixel size, so it is set anew, or to 0
  // when no record follows.
  shapesetnext(out.data(), record ? static_cast<int32_t>(16 + packedPixels) : 0);
  if (record) std::memcpy(out.data() + 16 + packedPixels, record, recordBytes);
  for (int32_t y = 0; y < drawH; ++y) {
    // Picks the nearest source row at or above the exact position: 10 rows drawn 20 high take row
    // 7 from row 3. Since y stays below drawH, the result stays below h.
    const uint8_t* from = shape + 16 + static_cast<size_t>(y * h / drawH) * w;
    uint8_t* to = out.data() + 16 + static_cast<size_t>(top + y) * outW + left;
    for (int32_t x = 0; x < drawW; ++x) to[x] = from[x * w / drawW];
  }
  return out;
}

}  // namespace

// Scales the shape to width x height at the left of a square, with fill around it. With
// bottomAlign a height of 48 on a side of 64 starts at row 16; otherwise it starts at the top.
std::vector<uint8_t> PackObjectShape(const uint8_t* shape, size_t size, int32_t width, int32_t height, int32_t side,
                                     uint8_t fill, bool bottomAlign) {
  return PackScaled(shape, size, width, height, side, side, 0, bottomAlign && height < side ? side - height : 0, fill);
}

// Keeps the width and scales only the height; the extra rows of fill go below the picture, or
// above it with bottomAlign.
std::vector<uint8_t> PackScaledObjectShape(const uint8_t* shape, size_t size, int32_t height, int32_t extraRows,
                                           uint8_t fill, bool bottomAlign) {
  // The width is read from the header before PackScaled makes its own checks, so null and short
  // input must be caught here.
  if (!shape || size < 16 || extraRows < 0) return {};
  const int32_t w = ShapeWidth(shape);
  return PackScaled(shape, size, w, height, w, height + extraRows, 0, bottomAlign && extraRows > 0 ? extraRows : 0,
                    fill);
}

// The counterpart for widths: the height stays, and the extra columns of fill lie on the right.
std::vector<uint8_t> PackWideObjectShape(const uint8_t* shape, size_t size, int32_t width, int32_t extraColumns,
                                         uint8_t fill) {
  if (!shape || size < 16 || extraColumns < 0) return {};
  const int32_t h = ShapeHeight(shape);
  return PackScaled(shape, size, width, h, width + extraColumns, h, 0, 0, fill);
}

// Cuts an unpacked 8-bit shape at splitColumn into two new blocks that the caller then owns.
// Returns 0, or 2 with both handles left at 0 when memory runs out.
int SplitShapeImage(const uint8_t* shape, MemHandle* left, MemHandle* right, int32_t splitColumn, int32_t leftHeight,
                    uint8_t fill) {
  *left = *right = 0;
  const int32_t w = ShapeWidth(shape), h = ShapeHeight(shape);
  // A column at or beyond an edge gives one half of width 0, which still gets its header.
  splitColumn = std::clamp(splitColumn, 0, w);
  if (leftHeight <= 0) leftHeight = h;
  const int32_t rightWidth = w - splitColumn;
  const MemHandle l = MemAllocHandle(16 + static_cast<size_t>(splitColumn) * leftHeight, 0);
  const MemHandle r = MemAllocHandle(16 + static_cast<size_t>(rightWidth) * h, 0);
  if (!l || !r) {
    if (l) MemFreeHandle(l);
    if (r) MemFreeHandle(r);
    return 2;
  }
  auto* lp = static_cast<uint8_t*>(MemLock(l));
  auto* rp = static_cast<uint8_t*>(MemLock(r));
  // Only type, width and height are set afterwards, so the halves carry no hot spot and no palette
  // offset from the source.
  std::memset(lp, 0, 16);
  std::memset(rp, 0, 16);
  lp[0] = rp[0] = shape[0];
  Put16(lp + 4, static_cast<uint16_t>(splitColumn));
  Put16(lp + 6, static_cast<uint16_t>(leftHeight));
  Put16(rp + 4, static_cast<uint16_t>(rightWidth));
  Put16(rp + 6, static_cast<uint16_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = shape + 16 + static_cast<size_t>(y) * w;
    // A left image shorter than the shape takes only the rows it has.
    if (y < leftHeight) std::memcpy(lp + 16 + static_cast<size_t>(y) * splitColumn, row, splitColumn);
    std::memcpy(rp + 16 + static_cast<size_t>(y) * rightWidth, row + splitColumn, rightWidth);
  }
  // A left image taller than the shape has no source rows here and is filled out with the given
  // index.
  for (int32_t y = h; y < leftHeight; ++y) std::memset(lp + 16 + static_cast<size_t>(y) * splitColumn, fill, splitColumn);
  MemUnlock(l);
  MemUnlock(r);
  *left = l;
  *right = r;
  return 0;
}

// Makes three 64 x 64 shapes, each showing the one before at half size and repeated two by two, so
// the third holds the picture 8 by 8 times. Returns how many were made: 0 for an unsuitable shape,
// fewer than 3 when memory runs out.
int MakeCourseTextureShapes(const uint8_t* shape, size_t size, std::vector<uint8_t> out[3]) {
  constexpr int32_t kSide = 64;
  if (!shape || size < 16 || shapewidth(shape) != kSide || shapeheight(shape) != kSide ||
      shapetypedepth(shape[0] & 0x7F) != 8 || (shape[0] & 0x80))
    return 0;
  const int32_t pitch = shaperowbytes(shape);
  const size_t pixelsAt = static_cast<size_t>(shapepixels(shape) - shape);
  if (pitch < kSide || pixelsAt + static_cast<size_t>(pitch) * kSide > size) return 0;
  const uint8_t* from = shape;
  for (int k = 0; k < 3; ++k) {
    try {
      // Copies the whole shape so that header, palette and row padding carry over; only the pixels
      // are then replaced.
      out[k].assign(shape, shape + size);
    } catch (const std::bad_alloc&) {
      out[k].clear();
      return k;
    }
    const uint8_t* src = from + pixelsAt;
    uint8_t* dst = out[k].data() + pixelsAt;
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x)
        dst[static_cast<size_t>(y) * pitch + x] =
            src[static_cast<size_t>((y * 2) % kSide) * pitch + (x * 2) % kSide];
    // The next round samples this result, so the steps multiply: column 5 of the third shape reads
    // column 10 of the second, 20 of the first and 40 of the source.
    from = out[k].data();
  }
  return 3;
}

// Creates a zeroed image, with a palette record behind the pixels if asked for. With handleOut the
// memory comes from a handle, otherwise from reservememadr. Returns null for an unknown depth, a
// size out of range or failed memory.
ObjectImage* CreateObjectImage(int32_t width, int32_t height, int32_t depth, int32_t paletteDepth, uint32_t flags,
                               MemHandle* handleOut) {
  if (handleOut) *handleOut = 0;
  const uint8_t type = depthshapetype(depth);
  if (!type || width < 0 || height < 0 || width > 16384 || height > 8192) return nullptr;
  auto* image = new (std::nothrow) ObjectImage;
  if (!image) return nullptr;
  image->depth = depth;
  // An empty image is a valid result: it has its depth but no shape or window, and handleOut stays
  // 0.
  if (width == 0 || height == 0) return image;
  const size_t pixels = static_cast<size_t>(shapetyperowbytes(type, width)) * static_cast<size_t>(height);
  // Only 8-bit images get a palette; other palette depths than 16, 24 and 32 mean none.
  const int entry = depth == 8 && (paletteDepth == 16 || paletteDepth == 24 || paletteDepth == 32) ? paletteDepth / 8 : 0;
  // An image of 64 x 64 at depth 8 with a 16-bit palette takes 16 + 4096 + 16 + 512 = 4640 bytes.
  const size_t bytes = 16 + pixels + (entry ? 16 + 256 * static_cast<size_t>(entry) : 0);
  // Stays null when allocation or locking fails, or when the size does not fit the int that
  // reservememadr takes; the one test below handles these cases alike.
  uint8_t* block = nullptr;
  MemHandle handle = 0;
  if (handleOut) {
    handle = MemAllocHandle(bytes, static_cast<uint16_t>(flags));
    block = handle ? static_cast<uint8_t*>(MemLock(handle)) : nullptr;
  } else if (bytes <= static_cast<size_t>(INT32_MAX)) {
    AbortQuiet quiet;
    block = static_cast<uint8_t*>(reservememadr("OBJIMAGE", static_cast<int>(bytes), flags));
  }
  if (!block) {
    if (handle) MemFreeHandle(handle);
    delete image;
    return nullptr;
  }
  std::memset(block, 0, bytes);
  block[0] = type;
  Put16(block + 4, static_cast<uint16_t>(width));
  Put16(block + 6, static_cast<uint16_t>(height));
  if (entry) {
    // The palette record follows the pixels, named by the shape's next offset.
    shapesetnext(block, static_cast<int32_t>(16 + pixels));
    uint8_t* record = block + 16 + pixels;
    record[0] = entry == 2 ? 0x29 : entry == 3 ? 0x24 : 0x2A;
    // The palette record is itself laid out as a shape, 256 entries wide and one row high.
    Put16(record + 4, 256);
    Put16(record + 6, 1);
  }
  // Block and handle are stored before the window is made, so that DeleteObjectImage finds them if
  // that step fails.
  image->shape = block;
  image->handle = handle;
  image->window = windowfromshape(block, 0);
  if (!image->window) {
    DeleteObjectImage(image);
    return nullptr;
  }
  image->width = width;
  image->height = height;
  // Handed out only now that nothing more can fail; the image keeps the same handle.
  if (handleOut) *handleOut = handle;
  return image;
}

void FreeObjectImage(ObjectImage* image) { DeleteObjectImage(image); }
