// The Glide library of this platform, as the game's built-in 3dfx back end calls it: one board with 4 MB of
// frame-buffer memory and 4 MB of texture memory, both ordinary memory. Triangles, lines and points go through the
// platform's software rasteriser into the board's colour buffers; a buffer swap shows the back buffer through
// DirectDraw on the window the Glide window was opened for. The linear frame buffer is the buffers' own memory.
//
// What the calls mean here (the values are those of platformlib/glide/glide.h):
// - Vertices carry screen x and y, ooz (the depth scaled to 0..65535), oow (1/w) and, per texture unit, s/w and
//   t/w; s runs over 0..256 along a texture's longer side and proportionally less along the shorter one.
// - The colour and alpha combine pick the iterated colour, the texture, or the texture scaled by the iterated
//   colour; the chroma key drops texels of the key colour; table fog reads the 64-entry table by w.
// - The texture unit holds downloaded texels as they came; they are decoded to 32-bit texels when first drawn
//   with, and decoded again after a download over them or a new palette.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "d3d.h"
#include "ddraw.h"
#include "platformlib/glide/glide.h"
#include "winapi/d3d/raster.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using winapi::d3d::RasterDepth;
using winapi::d3d::RasterState;
using winapi::d3d::RasterTarget;
using winapi::d3d::TargetFormat;
using winapi::d3d::TextureImage;
using V = const GlideVertex*;

constexpr int32_t kFrameBufferMegabytes = 4;
constexpr uint32_t kTextureMemory = 4u << 20;
constexpr const char* kVersion = "Glide Version 2.46";

// The board.
bool started = false;
int32_t selected = 0;

// The Glide window: two colour buffers (5-6-5) and one depth buffer, each width x height.
bool open = false;
int32_t width = 0, height = 0;
std::vector<uint16_t> colour[2];
int front = 0;  // which of the two is the front buffer
std::vector<uint16_t> aux;
int32_t renderbuffer = kGlideBackBuffer;
HWND shownon = nullptr;
LPDIRECTDRAW ddraw = nullptr;
LPDIRECTDRAWSURFACE primary = nullptr;
LPDIRECTDRAWSURFACE backsurface = nullptr;
// The window and its display are opened, shown and closed from more than one thread (the back end opens and
// closes the window on the window's own thread, and shuts Glide down on its own); recursive, as letting the
// display go can call back into the library on the same thread.
std::recursive_mutex displaylock;

// Drawing state.
int32_t clipleft = 0, cliptop = 0, clipright = 0, clipbottom = 0;
int32_t cullmode = kGlideCullNone;
int32_t depthmode = kGlideDepthOff, depthfunction = kGlideLess, depthmask = 0, depthbias = 0;
struct Combine {
  int32_t function = kGlideCombineLocal, factor = kGlideFactorOne, local = kGlideLocalIterated,
          other = kGlideOtherIterated, invert = 0;
};
Combine colourcombine, alphacombine;
int32_t blendsource = kGlideBlendOne, blenddest = kGlideBlendZero;
int32_t alphatest = kGlideAlways, alpharef = 0;
int32_t chromamode = kGlideChromakeyOff;
uint32_t chromavalue = 0;
int32_t fogmode = kGlideFogOff;
uint8_t fogtable[64] = {};
uint32_t fogcolour = 0;
int32_t filter = kGlideBilinear, clampmode = kGlideWrap;
int32_t dither = kGlideDither, mipmapmode = kGlideMipMapOff;
float gammavalue = 1.0f, lodbias = 0.0f;

// The texture unit: its memory, its palette table and the texture drawn with.
std::vector<uint8_t> texmem(kTextureMemory);
uint32_t palette[256] = {};
uint32_t palettegeneration = 1;
struct Source {
  bool set = false;
  uint32_t start = 0;
  GlideTexInfo info{};
};
Source source;

// Texels decoded for drawing, by start address; a keyed copy holds the chroma key's texels transparent.
struct Decoded {
  int32_t large = 0, aspect = 0, format = 0;
  uint32_t bytes = 0;
  uint32_t palette = 0;  // generation of the palette decoded through (0: none used)
  TextureImage plain;
  TextureImage keyed;
  uint32_t key = 0;
  bool haskeyed = false;
};
std::map<uint32_t, Decoded> decoded;

int BytesPerTexel(int32_t format) { return format < 8 ? 1 : 2; }

// Width and height of the level of detail `lod` of a texture of `aspect`.
void LevelSize(int32_t lod, int32_t aspect, int32_t* w, int32_t* h) {
  const int32_t side = 256 >> std::clamp(lod, 0, 8);
  *w = *h = side;
  if (aspect < 3) *h = std::max(1, side >> (3 - aspect));
  if (aspect > 3) *w = std::max(1, side >> (aspect - 3));
}

uint32_t LevelBytes(int32_t lod, int32_t aspect, int32_t format) {
  int32_t w, h;
  LevelSize(lod, aspect, &w, &h);
  return static_cast<uint32_t>(w * h * BytesPerTexel(format));
}

uint32_t MemRequired(int32_t small, int32_t large, int32_t aspect, int32_t format) {
  if (large < 0 || large > 8 || aspect < 0 || aspect > 6) return 0;
  small = std::clamp(small, large, 8);
  uint32_t total = 0;
  for (int32_t lod = large; lod <= small; ++lod) total += (LevelBytes(lod, aspect, format) + 7u) & ~7u;
  return total;
}

uint32_t Argb(int a, int r, int g, int b) {
  return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
         static_cast<uint32_t>(b);
}
int Widen(uint32_t v, int bits) { return static_cast<int>((v << (8 - bits)) | (v >> (2 * bits - 8))); }

uint32_t Texel(int32_t format, const uint8_t* p) {
  switch (format) {
    case kGlideTexPalette8: return palette[p[0]] | 0xFF000000u;
    case kGlideTexAlphaIntensity44: {
      const int i = Widen(p[0] & 15u, 4);
      return Argb(Widen(p[0] >> 4, 4), i, i, i);
    }
    case kGlideTexRgb565: {
      const uint32_t v = p[0] | p[1] << 8;
      return Argb(255, Widen(v >> 11, 5), Widen((v >> 5) & 63, 6), Widen(v & 31, 5));
    }
    case kGlideTexArgb1555: {
      const uint32_t v = p[0] | p[1] << 8;
      return Argb(v & 0x8000 ? 255 : 0, Widen((v >> 10) & 31, 5), Widen((v >> 5) & 31, 5), Widen(v & 31, 5));
    }
    case kGlideTexArgb4444: {
      const uint32_t v = p[0] | p[1] << 8;
      return Argb(Widen(v >> 12, 4), Widen((v >> 8) & 15, 4), Widen((v >> 4) & 15, 4), Widen(v & 15, 4));
    }
    case kGlideTexAlphaPalette88: return (palette[p[0]] & 0xFFFFFFu) | static_cast<uint32_t>(p[1]) << 24;
    default:
      if (format < 8) return Argb(255, p[0], p[0], p[0]);  // an intensity
      return Argb(p[1], p[0], p[0], p[0]);
  }
}

bool Palettised(int32_t format) { return format == kGlideTexPalette8 || format == kGlideTexAlphaPalette88; }

// The texture drawn with, decoded (null when there is none or it lies outside the memory).
const TextureImage* SourceImage() {
  if (!source.set) return nullptr;
  const GlideTexInfo& i = source.info;
  const uint32_t bytes = LevelBytes(i.largelod, i.aspect, i.format);
  if (i.largelod < 0 || i.largelod > 8 || i.aspect < 0 || i.aspect > 6 || source.start > texmem.size() ||
      texmem.size() - source.start < bytes)
    return nullptr;
  Decoded& d = decoded[source.start];
  const bool stale = d.large != i.largelod || d.aspect != i.aspect || d.format != i.format || d.plain.texels.empty() ||
                     (Palettised(i.format) && d.palette != palettegeneration);
  if (stale) {
    d = Decoded{};
    d.large = i.largelod, d.aspect = i.aspect, d.format = i.format, d.bytes = bytes;
    d.palette = Palettised(i.format) ? palettegeneration : 0;
    int32_t w, h;
    LevelSize(i.largelod, i.aspect, &w, &h);
    d.plain.width = w, d.plain.height = h;
    d.plain.texels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    const uint8_t* p = texmem.data() + source.start;
    const int step = BytesPerTexel(i.format);
    bool alpha = false;
    for (uint32_t& t : d.plain.texels) {
      t = Texel(i.format, p);
      alpha = alpha || (t >> 24) != 255;
      p += step;
    }
    d.plain.hasAlpha = alpha || i.format == kGlideTexArgb1555 || i.format == kGlideTexArgb4444 ||
                       i.format == kGlideTexAlphaIntensity44 || i.format == kGlideTexAlphaPalette88;
  }
  if (chromamode != kGlideChromakeyOn) return &d.plain;
  const uint32_t key = chromavalue & 0xFFFFFFu;
  if (!d.haskeyed || d.key != key) {
    d.keyed = d.plain;
    d.keyed.hasAlpha = true;
    for (uint32_t& t : d.keyed.texels)
      if ((t & 0xFFFFFFu) == key) t = 0;
    d.key = key;
    d.haskeyed = true;
  }
  return &d.keyed;
}

// A download over texture memory makes what was decoded from it stale.
void Forget(uint32_t start, uint32_t bytes) {
  for (auto it = decoded.begin(); it != decoded.end();) {
    const bool overlaps = it->first < start + bytes && start < it->first + std::max<uint32_t>(it->second.bytes, 1);
    it = overlaps ? decoded.erase(it) : std::next(it);
  }
}

// The longer side of a texture spans s (or t) 0..256.
void TextureScale(float* s, float* t) {
  *s = *t = 256.0f;
  if (!source.set) return;
  const int32_t aspect = source.info.aspect;
  if (aspect < 3) *t = 256.0f / static_cast<float>(1 << (3 - aspect));
  if (aspect > 3) *s = 256.0f / static_cast<float>(1 << (aspect - 3));
}

// w of table entry i: four entries to each doubling, from 1.0 up.
float FogTableW(int i) { return std::ldexp(1.0f, 3 + i / 4) / static_cast<float>(8 - i % 4); }

// How much fog (0 none .. 255 all) lies at w, between the table's entries.
int FogAt(float w) {
  if (!(w > FogTableW(0))) return fogtable[0];
  for (int i = 0; i < 63; ++i) {
    const float a = FogTableW(i), b = FogTableW(i + 1);
    if (w < b) return static_cast<int>(fogtable[i] + (fogtable[i + 1] - fogtable[i]) * ((w - a) / (b - a)));
  }
  return fogtable[63];
}

int D3dCompare(int32_t glide) { return std::clamp(glide, kGlideNever, kGlideAlways) + D3DCMP_NEVER; }

int D3dBlend(int32_t factor) {
  switch (factor) {
    case kGlideBlendZero: return D3DBLEND_ZERO;
    case kGlideBlendSrcAlpha: return D3DBLEND_SRCALPHA;
    case kGlideBlendDstColour: return D3DBLEND_DESTCOLOR;
    case kGlideBlendDstAlpha: return D3DBLEND_DESTALPHA;
    case kGlideBlendOneMinusSrcAlpha: return D3DBLEND_INVSRCALPHA;
    case kGlideBlendOneMinusDstColour: return D3DBLEND_INVDESTCOLOR;
    case kGlideBlendOneMinusDstAlpha: return D3DBLEND_INVDESTALPHA;
    default: return D3DBLEND_ONE;
  }
}

bool FromTexture(const Combine& c) {
  return (c.function == kGlideCombineOther || c.function == kGlideCombineScaleOther) && c.other == kGlideOtherTexture;
}

uint16_t* Buffer(int32_t buffer) {
  if (!open) return nullptr;
  if (buffer == kGlideAuxBuffer) return aux.data();
  if (buffer == kGlideFrontBuffer) return colour[front].data();
  if (buffer == kGlideBackBuffer) return colour[1 - front].data();
  return nullptr;
}

// The render buffer within the clip window, and the depth buffer beside it.
bool Target(RasterTarget* t, RasterDepth* d) {
  uint16_t* pixels = Buffer(renderbuffer == kGlideFrontBuffer ? kGlideFrontBuffer : kGlideBackBuffer);
  if (!pixels || clipright <= clipleft || clipbottom <= cliptop) return false;
  const size_t offset = static_cast<size_t>(cliptop) * static_cast<size_t>(width) + static_cast<size_t>(clipleft);
  t->pixels = reinterpret_cast<uint8_t*>(pixels + offset);
  t->pitch = width * 2;
  t->width = clipright - clipleft;
  t->height = clipbottom - cliptop;
  t->format = TargetFormat::Rgb565;
  d->pixels = depthmode == kGlideDepthOff ? nullptr : reinterpret_cast<uint8_t*>(aux.data() + offset);
  d->pitch = width * 2;
  d->bits = 16;
  return true;
}

RasterState State(const TextureImage** texture) {
  RasterState s;
  s.zTest = depthmode != kGlideDepthOff && depthfunction != kGlideAlways;
  s.zWrite = depthmode != kGlideDepthOff && depthmask != 0;
  s.zFunc = D3dCompare(depthfunction);
  s.gouraud = true;
  s.perspective = true;
  s.bilinear = filter == kGlideBilinear;
  s.wrap = clampmode == kGlideWrap;
  *texture = FromTexture(colourcombine) || FromTexture(alphacombine) ? SourceImage() : nullptr;
  s.texture = *texture;
  const bool colourscaled = colourcombine.function == kGlideCombineScaleOther;
  const bool alphascaled = alphacombine.function == kGlideCombineScaleOther;
  s.textureBlend = colourscaled ? (alphascaled ? D3DTBLEND_MODULATEALPHA : D3DTBLEND_MODULATE) : D3DTBLEND_DECAL;
  s.alphaBlend = !(blendsource == kGlideBlendOne && blenddest == kGlideBlendZero);
  s.srcBlend = D3dBlend(blendsource);
  s.destBlend = D3dBlend(blenddest);
  s.alphaTest = alphatest != kGlideAlways;
  s.alphaFunc = D3dCompare(alphatest);
  s.alphaRef = static_cast<uint32_t>(alpharef) & 255;
  if (chromamode == kGlideChromakeyOn && s.texture && !s.alphaTest) {
    // The key's texels are transparent: they must not be drawn.
    s.alphaTest = true;
    s.alphaFunc = D3DCMP_GREATER;
    s.alphaRef = 0;
  }
  s.fog = fogmode != kGlideFogOff;
  s.fogColour = fogcolour & 0xFFFFFFu;
  s.specular = false;
  s.cull = cullmode == kGlideCullCounterClockwise ? D3DCULL_CCW
           : cullmode == kGlideCullClockwise      ? D3DCULL_CW
                                                  : D3DCULL_NONE;
  return s;
}

int Channel(float v) { return static_cast<int>(std::clamp(v, 0.0f, 255.0f)); }

D3DTLVERTEX Vertex(const GlideVertex& g) {
  D3DTLVERTEX v{};
  v.sx = g.x - static_cast<float>(clipleft);
  v.sy = g.y - static_cast<float>(cliptop);
  const float w = g.oow > 0.0f ? 1.0f / g.oow : 0.0f;
  // The W-buffer keeps w itself, made to run 0..1 here; the Z-buffer the depth the vertex carries.
  v.sz = depthmode == kGlideWBuffer ? w / (1.0f + w) : g.ooz / 65535.0f;
  v.sz += static_cast<float>(depthbias) / 65535.0f;
  v.rhw = g.oow;
  v.color = Argb(Channel(g.a), Channel(g.r), Channel(g.g), Channel(g.b));
  v.specular = static_cast<uint32_t>(255 - (fogmode != kGlideFogOff ? FogAt(w) : 0)) << 24;
  float s, t;
  TextureScale(&s, &t);
  if (g.oow != 0.0f) {
    v.tu = g.tmu[0].sow / g.oow / s;
    v.tv = g.tmu[0].tow / g.oow / t;
  }
  return v;
}

void Triangle(V a, V b, V c) {
  RasterTarget t;
  RasterDepth d;
  if (!a || !b || !c || !Target(&t, &d)) return;
  const TextureImage* texture = nullptr;
  const RasterState s = State(&texture);
  winapi::d3d::DrawTriangle(t, d, s, Vertex(*a), Vertex(*b), Vertex(*c));
}

void Line(V a, V b) {
  RasterTarget t;
  RasterDepth d;
  if (!a || !b || !Target(&t, &d)) return;
  const TextureImage* texture = nullptr;
  const RasterState s = State(&texture);
  winapi::d3d::DrawLine(t, d, s, Vertex(*a), Vertex(*b));
}

// Taken out of the window before they go: whatever runs while they go finds nothing to release or flip again.
void ReleaseDisplay() {
  LPDIRECTDRAWSURFACE back = std::exchange(backsurface, nullptr);
  LPDIRECTDRAWSURFACE front = std::exchange(primary, nullptr);
  LPDIRECTDRAW display = std::exchange(ddraw, nullptr);
  const HWND window = shownon;
  if (back) back->Release();
  if (front) front->Release();
  if (display) {
    display->RestoreDisplayMode();
    display->SetCooperativeLevel(window, DDSCL_NORMAL);
    display->Release();
  }
}

// The board's output on the window: a display of the window's size with a back buffer to flip.
bool TakeDisplay(HWND window) {
  if (DirectDrawCreate(nullptr, &ddraw, nullptr) != DD_OK || !ddraw) {
    ddraw = nullptr;
    return false;
  }
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  DDSCAPS back{DDSCAPS_BACKBUFFER};
  if (ddraw->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) != DD_OK ||
      ddraw->SetDisplayMode(static_cast<DWORD>(width), static_cast<DWORD>(height), 16) != DD_OK ||
      ddraw->CreateSurface(&desc, &primary, nullptr) != DD_OK || !primary ||
      primary->GetAttachedSurface(&back, &backsurface) != DD_OK || !backsurface) {
    ReleaseDisplay();
    return false;
  }
  return true;
}

// The back buffer onto the display's back buffer, then the flip that shows it.
void Show(const std::vector<uint16_t>& pixels) {
  if (!backsurface || !primary) return;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  if (backsurface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
  const int32_t rows = std::min(height, static_cast<int32_t>(desc.dwHeight));
  const size_t bytes = static_cast<size_t>(std::min(width, static_cast<int32_t>(desc.dwWidth))) * 2;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(y) * desc.lPitch,
                pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), bytes);
  backsurface->Unlock(desc.lpSurface);
  primary->Flip(nullptr, DDFLIP_WAIT);
}

void CloseWindow() {
  ReleaseDisplay();
  open = false;
  width = height = 0;
  for (auto& c : colour) std::vector<uint16_t>().swap(c);
  std::vector<uint16_t>().swap(aux);
  shownon = nullptr;
}

void Reset() {
  CloseWindow();
  decoded.clear();
  source = Source{};
  colourcombine = alphacombine = Combine{};
  blendsource = kGlideBlendOne, blenddest = kGlideBlendZero;
  alphatest = kGlideAlways, alpharef = 0;
  chromamode = kGlideChromakeyOff, chromavalue = 0;
  fogmode = kGlideFogOff, fogcolour = 0;
  std::memset(fogtable, 0, sizeof fogtable);
  depthmode = kGlideDepthOff, depthfunction = kGlideLess, depthmask = 0, depthbias = 0;
  cullmode = kGlideCullNone;
  filter = kGlideBilinear, clampmode = kGlideWrap;
  renderbuffer = kGlideBackBuffer;
}

void Hardware(GlideHwConfig* c) {
  *c = GlideHwConfig{};
  c->boards = 1;
  c->sst[0].type = 0;
  c->sst[0].fbram = kFrameBufferMegabytes;
  c->sst[0].fbirev = 2;
  c->sst[0].ntexelfx = 1;
  c->sst[0].sli = 0;
  c->sst[0].tmuram = static_cast<int32_t>(kTextureMemory >> 20);
}

// A rectangle of a buffer to or from memory whose rows are `stride` bytes apart, cut to the screen.
int32_t CopyRegion(int32_t buffer, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t stride, uint8_t* memory,
                   bool read) {
  uint16_t* pixels = Buffer(buffer);
  if (!pixels || !memory || x >= static_cast<uint32_t>(width) || y >= static_cast<uint32_t>(height)) return 0;
  const uint32_t cw = std::min(w, static_cast<uint32_t>(width) - x), ch = std::min(h, static_cast<uint32_t>(height) - y);
  for (uint32_t row = 0; row < ch; ++row) {
    uint16_t* on = pixels + static_cast<size_t>(y + row) * static_cast<size_t>(width) + x;
    uint8_t* at = memory + static_cast<size_t>(row) * stride;
    if (read) std::memcpy(at, on, static_cast<size_t>(cw) * 2);
    else std::memcpy(on, at, static_cast<size_t>(cw) * 2);
  }
  return 1;
}

}  // namespace

// --- the board ---

EXPORT void grGlideInit() {
  std::lock_guard lock(displaylock);
  Reset();
  started = true;
}
EXPORT void grGlideShutdown() {
  std::lock_guard lock(displaylock);
  Reset();
  started = false;
}
EXPORT int32_t grSstQueryBoards(GlideHwConfig* config) {
  if (!config) return 0;
  *config = GlideHwConfig{};
  config->boards = 1;
  return 1;
}
EXPORT int32_t grSstQueryHardware(GlideHwConfig* config) {
  if (!config) return 0;
  Hardware(config);
  return 1;
}
EXPORT void grSstSelect(int32_t board) { selected = board; }
EXPORT void grGlideGetVersion(char* text) {
  if (text) std::snprintf(text, 80, "%s", kVersion);
}
EXPORT uint32_t grSstStatus() { return 0; }
EXPORT int32_t grSstVRetraceOn() { return 1; }
EXPORT void grSstIdle() {}
EXPORT int32_t grSstIsBusy() { return 0; }
EXPORT uint32_t grSstScreenWidth() { return static_cast<uint32_t>(width); }
EXPORT uint32_t grSstScreenHeight() { return static_cast<uint32_t>(height); }
EXPORT void grHints(int32_t, uint32_t) {}
EXPORT void grGammaCorrectionValue(float value) { gammavalue = value; }

// --- the window and its buffers ---

EXPORT int32_t grSstWinOpen(uintptr_t window, int32_t resolution, int32_t, int32_t, int32_t, int32_t buffers,
                            int32_t auxbuffers) {
  std::lock_guard lock(displaylock);
  if (!started || resolution < 0 || resolution >= kGlideResolutions || buffers < 2) return 0;
  CloseWindow();
  const GlideResolution size = kGlideResolutionSizes[resolution];
  if (static_cast<int64_t>(size.width) * size.height * 2 * (buffers + (auxbuffers > 0 ? 1 : 0)) >
      int64_t{kFrameBufferMegabytes} << 20)
    return 0;
  width = size.width, height = size.height;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (auto& c : colour) c.assign(pixels, 0);
  aux.assign(pixels, 0xFFFF);
  front = 0;
  renderbuffer = kGlideBackBuffer;
  clipleft = cliptop = 0, clipright = width, clipbottom = height;
  shownon = reinterpret_cast<HWND>(window);
  open = true;
  if (!TakeDisplay(shownon)) {
    CloseWindow();
    return 0;
  }
  return 1;
}
EXPORT void grSstWinClose() {
  std::lock_guard lock(displaylock);
  CloseWindow();
}

EXPORT void grRenderBuffer(int32_t buffer) { renderbuffer = buffer; }
EXPORT void grBufferClear(uint32_t argb, int32_t, int32_t depth) {
  RasterTarget t;
  RasterDepth d;
  if (!Target(&t, &d)) return;
  const uint16_t pixel = static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x1F));
  for (int32_t y = cliptop; y < clipbottom; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
    uint16_t* c = Buffer(renderbuffer == kGlideFrontBuffer ? kGlideFrontBuffer : kGlideBackBuffer) + row;
    std::fill(c + clipleft, c + clipright, pixel);
    std::fill(aux.data() + row + clipleft, aux.data() + row + clipright, static_cast<uint16_t>(depth));
  }
}
EXPORT void grBufferSwap(int32_t) {
  std::lock_guard lock(displaylock);
  if (!open) return;
  front = 1 - front;
  Show(colour[front]);
}
EXPORT int32_t grBufferNumPending() { return 0; }
EXPORT void grClipWindow(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
  clipleft = static_cast<int32_t>(std::min<uint32_t>(left, static_cast<uint32_t>(width)));
  cliptop = static_cast<int32_t>(std::min<uint32_t>(top, static_cast<uint32_t>(height)));
  clipright = static_cast<int32_t>(std::min<uint32_t>(right, static_cast<uint32_t>(width)));
  clipbottom = static_cast<int32_t>(std::min<uint32_t>(bottom, static_cast<uint32_t>(height)));
}

EXPORT int32_t grLfbLock(int32_t, int32_t buffer, int32_t, int32_t, int32_t, GlideLfbInfo* info) {
  uint16_t* pixels = Buffer(buffer);
  if (!pixels || !info) return 0;
  info->ptr = pixels;
  info->stride = static_cast<uint32_t>(width) * 2;
  info->writemode = kGlideLfbRgb565;
  info->origin = 0;
  return 1;
}
EXPORT int32_t grLfbUnlock(int32_t, int32_t buffer) { return Buffer(buffer) ? 1 : 0; }
EXPORT int32_t grLfbReadRegion(int32_t buffer, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t stride,
                               void* to) {
  return CopyRegion(buffer, x, y, w, h, stride, static_cast<uint8_t*>(to), true);
}
EXPORT int32_t grLfbWriteRegion(int32_t buffer, uint32_t x, uint32_t y, int32_t format, uint32_t w, uint32_t h,
                                int32_t stride, const void* from) {
  if (format != kGlideLfbRgb565 || stride < 0) return 0;
  return CopyRegion(buffer, x, y, w, h, static_cast<uint32_t>(stride), static_cast<uint8_t*>(const_cast<void*>(from)),
                    false);
}

// --- render state ---

EXPORT void grCullMode(int32_t mode) { cullmode = mode; }
EXPORT void grDepthBufferMode(int32_t mode) { depthmode = mode; }
EXPORT void grDepthBufferFunction(int32_t function) { depthfunction = function; }
EXPORT void grDepthMask(int32_t on) { depthmask = on; }
EXPORT void grDepthBiasLevel(int32_t level) { depthbias = level; }
EXPORT void grDitherMode(int32_t mode) { dither = mode; }
EXPORT void grColorCombine(int32_t function, int32_t factor, int32_t local, int32_t other, int32_t invert) {
  colourcombine = Combine{function, factor, local, other, invert};
}
EXPORT void grAlphaCombine(int32_t function, int32_t factor, int32_t local, int32_t other, int32_t invert) {
  alphacombine = Combine{function, factor, local, other, invert};
}
EXPORT void grAlphaBlendFunction(int32_t rgbsource, int32_t rgbdest, int32_t, int32_t) {
  blendsource = rgbsource;
  blenddest = rgbdest;
}
EXPORT void grAlphaTestFunction(int32_t function) { alphatest = function; }
EXPORT void grAlphaTestReferenceValue(int32_t value) { alpharef = value; }
EXPORT void grChromakeyMode(int32_t mode) { chromamode = mode; }
EXPORT void grChromakeyValue(uint32_t value) { chromavalue = value; }
EXPORT void grFogMode(int32_t mode) { fogmode = mode; }
EXPORT void grFogTable(const uint8_t* table) {
  if (table) std::memcpy(fogtable, table, sizeof fogtable);
}
EXPORT void grFogColorValue(uint32_t value) { fogcolour = value; }

// --- textures ---

EXPORT uint32_t grTexMinAddress(int32_t) { return 0; }
EXPORT uint32_t grTexMaxAddress(int32_t) { return kTextureMemory; }
EXPORT uint32_t grTexCalcMemRequired(int32_t small, int32_t large, int32_t aspect, int32_t format) {
  return MemRequired(small, large, aspect, format);
}
EXPORT void grTexDownloadMipMap(int32_t, uint32_t start, int32_t, const GlideTexInfo* info) {
  if (!info || !info->data) return;
  const uint32_t bytes = MemRequired(info->smalllod, info->largelod, info->aspect, info->format);
  if (bytes == 0 || start > texmem.size() || texmem.size() - start < bytes) return;
  std::memcpy(texmem.data() + start, info->data, bytes);
  Forget(start, bytes);
}
EXPORT void grTexDownloadTable(int32_t, int32_t type, const void* data) {
  if (type != kGlidePaletteTable || !data) return;
  if (std::memcmp(palette, data, sizeof palette) == 0) return;
  std::memcpy(palette, data, sizeof palette);
  ++palettegeneration;
}
EXPORT void grTexSource(int32_t, uint32_t start, int32_t, const GlideTexInfo* info) {
  if (!info) return;
  source.set = true;
  source.start = start;
  source.info = *info;
  source.info.data = nullptr;
}
EXPORT void grTexCombine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
EXPORT void grTexCombineFunction(int32_t, int32_t) {}
EXPORT void grTexFilterMode(int32_t, int32_t, int32_t magnify) { filter = magnify; }
EXPORT void grTexClampMode(int32_t, int32_t s, int32_t) { clampmode = s; }
EXPORT void grTexMipMapMode(int32_t, int32_t mode, int32_t) { mipmapmode = mode; }
EXPORT void grTexLodBiasValue(int32_t, float bias) { lodbias = bias; }

// --- drawing ---

EXPORT void grDrawTriangle(V a, V b, V c) { Triangle(a, b, c); }
// Edges are not smoothed: the triangle is drawn as it is.
EXPORT void grAADrawTriangle(V a, V b, V c, int32_t, int32_t, int32_t) { Triangle(a, b, c); }
EXPORT void grDrawLine(V a, V b) { Line(a, b); }
EXPORT void grAADrawLine(V a, V b) { Line(a, b); }
EXPORT void grDrawPoint(V a) {
  RasterTarget t;
  RasterDepth d;
  if (!a || !Target(&t, &d)) return;
  const TextureImage* texture = nullptr;
  const RasterState s = State(&texture);
  winapi::d3d::DrawPoint(t, d, s, Vertex(*a));
}
