// The built-in Glide back end: the 34 VORTEL operations carried out on a first-generation Voodoo board through
// glide2x, bound at run time. Without that library it finds no board and reports itself unavailable.
#pragma once

#include <cstdint>

#include "platformlib/gfx/vortel.h"

// Glide's vertex as the triangle, line and point calls take it.
struct GlideVertex {
  float x, y, z;
  float r, g, b;
  float ooz;
  float a;
  float oow;
  struct {
    float sow, tow, oow;
  } tmu[3];
};

// Glide's texture description, as handed to grTexSource and grTexDownloadMipMap.
struct GlideTexInfo {
  int32_t smalllod;
  int32_t largelod;
  int32_t aspect;
  int32_t format;
  const void* data;
};

// What grSstQueryBoards / grSstQueryHardware fill in.
struct GlideHwConfig {
  int32_t boards;
  struct {
    int32_t type;
    int32_t fbram;  // frame-buffer memory in MB
    int32_t fbirev;
    int32_t ntexelfx;
    int32_t sli;  // non-zero: two linked units
    int32_t tmuram;
  } sst[4];
};

// Glide's linear frame-buffer lock description.
struct GlideLfbInfo {
  int32_t size;
  void* ptr;
  uint32_t stride;
  int32_t writemode;
  int32_t origin;
};

// One display mode of the about record: ten words.
struct GlideModeEntry {
  int32_t width, height, bits, format, offered, pages, pagesless1;
  int32_t rest[3];
};

// The about record: word 0 the tag, word 2 the interface version.
struct GlideAbout {
  int32_t tag;
  int32_t size;
  int32_t version;
  char description[32];
  int32_t formats[10];  // by interface texture format 0-9: 1 supported
  int32_t modecount;
  GlideModeEntry modes[17];  // 1-16; 0 unused
  int32_t texturememory;
};

// A texture made by talloc.
struct GlideTexture {
  GlideTexInfo info;
  uint32_t start;
  int32_t mask;
  GlideTexture* next;
};

// The values the back end passes to Glide and the Glide library of this platform (modules/glide2x) reads.
// Buffers.
constexpr int32_t kGlideFrontBuffer = 0, kGlideBackBuffer = 1, kGlideAuxBuffer = 2;
// Comparisons of the depth and alpha tests.
constexpr int32_t kGlideNever = 0, kGlideLess = 1, kGlideEqual = 2, kGlideLessEqual = 3, kGlideGreater = 4,
                  kGlideNotEqual = 5, kGlideGreaterEqual = 6, kGlideAlways = 7;
// Depth buffer modes.
constexpr int32_t kGlideDepthOff = 0, kGlideZBuffer = 1, kGlideWBuffer = 2;
// Culling: none, triangles wound counter-clockwise on the screen, clockwise.
constexpr int32_t kGlideCullNone = 0, kGlideCullCounterClockwise = 1, kGlideCullClockwise = 2;
// Colour and alpha combine (function, factor, local, other, invert): the result is zero, the local value, the other
// value, or the other value scaled by the factor.
constexpr int32_t kGlideCombineZero = 0, kGlideCombineLocal = 1, kGlideCombineOther = 2, kGlideCombineScaleOther = 3;
constexpr int32_t kGlideFactorOne = 0, kGlideFactorLocal = 1;
constexpr int32_t kGlideLocalIterated = 0, kGlideLocalConstant = 1;
constexpr int32_t kGlideOtherIterated = 0, kGlideOtherTexture = 1, kGlideOtherConstant = 2;
// Blend factors of grAlphaBlendFunction.
constexpr int32_t kGlideBlendZero = 0, kGlideBlendSrcAlpha = 1, kGlideBlendDstColour = 2, kGlideBlendDstAlpha = 3,
                  kGlideBlendOne = 4, kGlideBlendOneMinusSrcAlpha = 5, kGlideBlendOneMinusDstColour = 6,
                  kGlideBlendOneMinusDstAlpha = 7;
// Fog modes, texture filters, clamping, mip-mapping, dithering, chroma keying.
constexpr int32_t kGlideFogOff = 0, kGlideFogTable = 1;
constexpr int32_t kGlidePointSampled = 0, kGlideBilinear = 1;
constexpr int32_t kGlideWrap = 0, kGlideClamp = 1;
constexpr int32_t kGlideMipMapOff = 0, kGlideMipMapNearest = 1;
constexpr int32_t kGlideDitherOff = 0, kGlideDither = 2;
constexpr int32_t kGlideChromakeyOff = 0, kGlideChromakeyOn = 1;
// Texture formats: 8-bit below 8, 16-bit from 8 on.
constexpr int32_t kGlideTexAlphaIntensity44 = 4, kGlideTexPalette8 = 5, kGlideTexRgb565 = 10, kGlideTexArgb1555 = 11,
                  kGlideTexArgb4444 = 12, kGlideTexAlphaPalette88 = 14;
// The palette table of grTexDownloadTable.
constexpr int32_t kGlidePaletteTable = 2;
// Linear frame-buffer writes and reads: 16-bit 5-6-5 pixels; a lock for reading or writing.
constexpr int32_t kGlideLfbRgb565 = 0, kGlideLfbRead = 0, kGlideLfbWrite = 1;
// The screen of each resolution code that grSstWinOpen takes.
struct GlideResolution {
  int32_t width, height;
};
constexpr int kGlideResolutions = 16;
constexpr GlideResolution kGlideResolutionSizes[kGlideResolutions] = {
    {320, 200}, {320, 240}, {400, 256}, {512, 384}, {640, 200}, {640, 350}, {640, 400}, {640, 480},
    {800, 600}, {960, 720}, {856, 480}, {512, 256}, {1024, 768}, {1280, 1024}, {1600, 1200}, {400, 300}};

constexpr int32_t kGlideTag = ('3' << 24) | ('D' << 16) | ('F' << 8) | 'X';
constexpr int kGlideModes = 16;
constexpr int kGlideEntries = 58;
extern const char* const GlideEntryNames[kGlideEntries];

// The back end's table (handle 0, idle empty).
VortelDriver glidedriver();
// Puts the back end's table in driver slot 1.
void installglidedriver();

// Interface texture format -> Glide format; level of detail of a side; aspect-ratio code (-1 when out of range).
int32_t glideformat(int32_t format);
int32_t glidelod(int32_t side);
int32_t glideaspect(int32_t width, int32_t height);
// Score for a Glide version text.
int glideversionscore(const char* version);

// Switches hardware queries by about() on or off (on by default).
void glidesetqueryhardware(bool on);
// Forgets the about record, the textures and the bound library (tests).
void glidereset();
// Whether a Glide window is open.
bool glidewindowopen();
