// The built-in Glide back end. Every Glide entry is bound by name at run time and tested before each call, so
// a library that lacks some of them never makes the back end call through a null pointer.
#include "platformlib/glide/glide.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platformlib/display/mainwindow.h"
#include "windows.h"

// Drives a 3Dfx card through glide2x.dll and presents it as a VortelDriver, a table of functions
// that installglidedriver hands to the library. When probe loads the DLL, the names below are
// looked up into gl, one pointer per name and in the same order. After init has started Glide,
// setvideomode opens its window, talloc and tupdate place textures, setstate sets the drawing
// state, and the draw calls convert vertices and pass them on. They share one set of file-wide
// variables, so there is one window and one texture heap at a time. restore closes the window,
// shuts Glide down and unloads the DLL.
const char* const GlideEntryNames[kGlideEntries] = {
    "_grGlideInit@0",          "_grSstQueryHardware@4",  "_grSstQueryBoards@4",      "_grGlideShutdown@0",
    "_grSstSelect@4",          "_grSstWinClose@0",       "_grSstWinOpen@28",         "_grTexCombineFunction@8",
    "_grChromakeyValue@4",     "_grAlphaTestReferenceValue@4", "_grTexDownloadTable@12", "_grRenderBuffer@4",
    "_grBufferClear@12",       "_grBufferSwap@4",        "_grSstStatus@0",           "_grSstVRetraceOn@0",
    "_grSstIdle@0",            "_grSstIsBusy@0",         "_grClipWindow@16",         "_grColorCombine@20",
    "_grAlphaCombine@20",      "_grAlphaBlendFunction@16", "_grCullMode@4",          "_grTexFilterMode@12",
    "_grDitherMode@4",         "_grChromakeyMode@4",     "_grAlphaTestFunction@4",   "_grDepthBufferMode@4",
    "_grDepthBufferFunction@4", "_grDepthMask@4",        "_grFogColorValue@4",       "_grFogMode@4",
    "_grFogTable@4",           "_grLfbLock@24",          "_grLfbUnlock@8",           "_grLfbWriteRegion@32",
    "_grLfbReadRegion@28",     "_grDrawTriangle@12",     "_grDrawLine@8",            "_grDrawPoint@4",
    "_grGammaCorrectionValue@4", "_grDepthBiasLevel@4",  "_grTexMipMapMode@12",      "_grTexCombine@28",
    "_grTexCalcMemRequired@16", "_grTexDownloadMipMap@16", "_grTexMinAddress@4",     "_grTexMaxAddress@4",
    "_grTexSource@16",         "_grTexClampMode@12",     "_grGlideGetVersion@4",     "_grAADrawTriangle@24",
    "_grAADrawLine@8",         "_grHints@8",             "_grTexLodBiasValue@8",     "_grSstScreenWidth@0",
    "_grSstScreenHeight@0",    "_grBufferNumPending@0",
};

namespace {

using V = const GlideVertex*;

// The Glide entries, in the order of GlideEntryNames.
struct Glide {
  void (*GlideInit)();
  int32_t (*SstQueryHardware)(GlideHwConfig*);
  int32_t (*SstQueryBoards)(GlideHwConfig*);
  void (*GlideShutdown)();
  void (*SstSelect)(int32_t);
  void (*SstWinClose)();
  int32_t (*SstWinOpen)(uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  void (*TexCombineFunction)(int32_t, int32_t);
  void (*ChromakeyValue)(uint32_t);
  void (*AlphaTestReferenceValue)(int32_t);
  void (*TexDownloadTable)(int32_t, int32_t, const void*);
  void (*RenderBuffer)(int32_t);
  void (*BufferClear)(uint32_t, int32_t, int32_t);
  void (*BufferSwap)(int32_t);
  uint32_t (*SstStatus)();
  int32_t (*SstVRetraceOn)();
  void (*SstIdle)();
  int32_t (*SstIsBusy)();
  void (*ClipWindow)(uint32_t, uint32_t, uint32_t, uint32_t);
  void (*ColorCombine)(int32_t, int32_t, int32_t, int32_t, int32_t);
  void (*AlphaCombine)(int32_t, int32_t, int32_t, int32_t, int32_t);
  void (*AlphaBlendFunction)(int32_t, int32_t, int32_t, int32_t);
  void (*CullMode)(int32_t);
  void (*TexFilterMode)(int32_t, int32_t, int32_t);
  void (*DitherMode)(int32_t);
  void (*ChromakeyMode)(int32_t);
  void (*AlphaTestFunction)(int32_t);
  void (*DepthBufferMode)(int32_t);
  void (*DepthBufferFunction)(int32_t);
  void (*DepthMask)(int32_t);
  void (*FogColorValue)(uint32_t);
  void (*FogMode)(int32_t);
  void (*FogTable)(const uint8_t*);
  int32_t (*LfbLock)(int32_t, int32_t, int32_t, int32_t, int32_t, GlideLfbInfo*);
  int32_t (*LfbUnlock)(int32_t, int32_t);
  int32_t (*LfbWriteRegion)(int32_t, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, int32_t, const void*);
  int32_t (*LfbReadRegion)(int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, void*);
  void (*DrawTriangle)(V, V, V);
  void (*DrawLine)(V, V);
  void (*DrawPoint)(V);
  void (*GammaCorrectionValue)(float);
  void (*DepthBiasLevel)(int32_t);
  void (*TexMipMapMode)(int32_t, int32_t, int32_t);
  void (*TexCombine)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
  uint32_t (*TexCalcMemRequired)(int32_t, int32_t, int32_t, int32_t);
  void (*TexDownloadMipMap)(int32_t, uint32_t, int32_t, const GlideTexInfo*);
  uint32_t (*TexMinAddress)(int32_t);
  uint32_t (*TexMaxAddress)(int32_t);
  void (*TexSource)(int32_t, uint32_t, int32_t, const GlideTexInfo*);
  void (*TexClampMode)(int32_t, int32_t, int32_t);
  void (*GlideGetVersion)(char*);
  void (*AADrawTriangle)(V, V, V, int32_t, int32_t, int32_t);
  void (*AADrawLine)(V, V);
  void (*Hints)(int32_t, uint32_t);
  void (*TexLodBiasValue)(int32_t, float);
  uint32_t (*SstScreenWidth)();
  uint32_t (*SstScreenHeight)();
  int32_t (*BufferNumPending)();
};
// probe fills this struct as a plain array of pointers, so the two sizes must agree. The assert
// checks only the count: a new entry must also stand at the same position in GlideEntryNames, or
// calls reach the wrong function.
static_assert(sizeof(Glide) == kGlideEntries * sizeof(void*), "one pointer per Glide entry");

HMODULE library = nullptr;
Glide gl{};
// Set by state 9 and read by tri and line at each draw. Loading or unloading the library turns it
// off again.
bool antialiased = false;
bool queryhardware = true;
bool active = false;  // Glide started by init
bool windowopen = false;
bool aboutfilled = false;
GlideAbout aboutrecord{};
GlideHwConfig hw{};
// Head of a linked list that owns the records talloc returns as handles. They are freed all
// together, by treset, restore or glidereset.
GlideTexture* textures = nullptr;
// Next unused address in texture memory. It only moves up as talloc hands out space, and treset
// puts it back to the lowest address.
uint32_t nextfree = 0;
GlideLfbInfo lfb{};
VortelLock lockrecord{};
int32_t currentbuffer = kGlideBackBuffer;
// s and t of the current texture's longer side run over 0..256, of the shorter one proportionally less.
float sscale = 256.0f, tscale = 256.0f;
uint32_t clearcolour = 0;
uint8_t fogtable[64]{};
// Event that modehandler signals when the window thread has finished a mode change. It exists only
// once a handler service has been given, through state 19 or 27.
HANDLE handshake = nullptr;
// Result of openwindow, carried from the window thread to the waiting setvideomode. It is written
// before the event is signalled, so the waiter reads a finished value.
int32_t handlerresult = 0;
constexpr UINT kModeMessage = 1125;
constexpr DWORD kHandshakeWait = 10000;

// Values the interface stores for the back end.
intptr_t setting3 = 0, openmode = 0, setting103 = 0, setting107 = 0;
HWND mainwindow = nullptr;
HWND (*windowservice)() = nullptr;
intptr_t (*handlerservice)(intptr_t, intptr_t) = nullptr;
intptr_t (*lockservice)(intptr_t) = nullptr;
intptr_t (*messageservice)(int32_t, const char*) = nullptr;

// Calls a Glide entry when it is bound; true when it was.
#define GL(fn, ...) (gl.fn ? (gl.fn(__VA_ARGS__), true) : false)

// Clears the whole table, so that after an unload the GL macro finds null pointers instead of
// addresses inside a library that is gone.
void unbind() {
  gl = Glide{};
  antialiased = false;
}

// Loads the library once and returns 1 at once when it is already there. There is no use count, so
// a caller that probes for a short question may release only when the back end is not active. An
// entry the DLL lacks stays null.
int probe() {
  if (library) return 1;
  library = LoadLibraryA("glide2x.dll");
  if (!library) return 0;
  void** entries = reinterpret_cast<void**>(&gl);
  for (int i = 0; i < kGlideEntries; ++i)
    entries[i] = reinterpret_cast<void*>(GetProcAddress(library, GlideEntryNames[i]));
  antialiased = false;
  return 1;
}

void release() {
  if (library) FreeLibrary(library);
  library = nullptr;
  unbind();
}

// Drawing routines the render states switch between.
void tri(V a, V b, V c) {
  if (antialiased && gl.AADrawTriangle)
    gl.AADrawTriangle(a, b, c, 1, 1, 1);
  else if (gl.DrawTriangle)
    gl.DrawTriangle(a, b, c);
}
void line(V a, V b) {
  if (antialiased && gl.AADrawLine)
    gl.AADrawLine(a, b);
  else if (gl.DrawLine)
    gl.DrawLine(a, b);
}

GlideVertex convert(const VortelVertex& v) {
  GlideVertex g{};
  g.x = v.x;
  g.y = v.y;
  g.z = v.z;
  g.a = static_cast<float>((v.colour >> 24) & 0xff);
  g.r = static_cast<float>((v.colour >> 16) & 0xff);
  g.g = static_cast<float>((v.colour >> 8) & 0xff);
  g.b = static_cast<float>(v.colour & 0xff);
  g.ooz = v.z * 65535.0f;
  g.oow = v.q;
  // Texture coordinates over the current texture's s and t ranges, divided by w as Glide wants them.
  for (auto& t : g.tmu) {
    // With u 0.5, sscale 256 and q 0.5 this gives 64. Glide divides by the interpolated q for each
    // pixel and gets 128 back, the middle of the side.
    t.sow = v.u * sscale * v.q;
    t.tow = v.v * tscale * v.q;
    t.oow = v.q;
  }
  return g;
}

struct ModeSize {
  int32_t width, height;
};
// Indexed by the interface's mode number. Entry 0 is a filler, because mode 0 means that no window
// is open. kGlideRes below must keep the same order: mode 1, 640 by 480, is its code 7.
constexpr ModeSize kModes[kGlideModes + 1] = {{0, 0},     {640, 480},  {800, 600},   {320, 200},  {320, 240},
                                              {400, 256}, {512, 384},  {640, 200},   {640, 350},  {640, 400},
                                              {960, 720}, {856, 480},  {512, 256},   {1024, 768}, {1280, 1024},
                                              {1600, 1200}, {400, 300}};
// Glide's resolution codes for the interface's modes.
constexpr int32_t kGlideRes[kGlideModes + 1] = {0, 7, 8, 0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15};

// Works out how many 16-bit pages of each mode fit in the frame buffer, at most three. With 2 MB,
// 640 by 480 takes 614400 bytes a page and gets 3 pages, 1024 by 768 gets 1, and 1600 by 1200 gets
// none and is not offered. Without hardware figures fb stays 0, and the modes carry only their
// size and format.
void fillmodes(bool withhardware) {
  aboutrecord.modecount = kGlideModes;
  int64_t fb = 0;
  if (withhardware && hw.boards > 0) {
    fb = static_cast<int64_t>(hw.sst[0].fbram) * 1024 * 1024;
    // Two boards in SLI share the lines of the picture, so their frame memory counts twice.
    if (hw.sst[0].sli) fb *= 2;
  }
  for (int m = 1; m <= kGlideModes; ++m) {
    GlideModeEntry& e = aboutrecord.modes[m];
    e = GlideModeEntry{};
    e.width = kModes[m].width;
    e.height = kModes[m].height;
    e.bits = 16;
    e.format = 4;
    // The product is taken in 64 bits, like fb, so large boards cannot overflow it.
    const int64_t frame = static_cast<int64_t>(e.width) * e.height * 2;
    int64_t pages = fb > 0 ? fb / frame : 0;
    if (pages > 3) pages = 3;
    if (pages >= 1) {
      e.offered = 1;
      e.pages = static_cast<int32_t>(pages);
      e.pagesless1 = e.pages - 1;
    }
  }
}

uint32_t texmin() { return gl.TexMinAddress ? gl.TexMinAddress(0) : 0; }
uint32_t texmax() { return gl.TexMaxAddress ? gl.TexMaxAddress(0) : 0; }
// Rounds up to a multiple of 16. A highest address of 4194296 becomes 4194304, which turns the
// last texture position into the full size of the memory.
uint32_t round16(uint32_t v) { return (v + 15u) & ~15u; }

void freetextures() {
  while (textures) {
    GlideTexture* next = textures->next;
    delete textures;
    textures = next;
  }
}

// Value 0 leaves the buffer mode as it is, but lets every pixel pass and stops depth writes. Value
// 2 picks the W buffer and other values the Z buffer, both with less-or-equal, so a surface drawn
// again at the same depth still shows.
int32_t depthbuffering(intptr_t value) {
  if (value == 0) {
    GL(DepthBufferFunction, kGlideAlways);
    GL(DepthMask, 0);
  } else {
    GL(DepthBufferMode, value == 2 ? kGlideWBuffer : kGlideZBuffer);
    GL(DepthBufferFunction, kGlideLessEqual);
    GL(DepthMask, 1);
  }
  return 1;
}

// The iterated colour alone, or the texture scaled by it (colour and alpha alike).
void combine(bool textured) {
  if (textured) {
    GL(ColorCombine, kGlideCombineScaleOther, kGlideFactorLocal, kGlideLocalIterated, kGlideOtherTexture, 0);
    GL(AlphaCombine, kGlideCombineScaleOther, kGlideFactorLocal, kGlideLocalIterated, kGlideOtherTexture, 0);
  } else {
    GL(ColorCombine, kGlideCombineLocal, kGlideFactorOne, kGlideLocalIterated, kGlideOtherIterated, 0);
    GL(AlphaCombine, kGlideCombineLocal, kGlideFactorOne, kGlideLocalIterated, kGlideOtherIterated, 0);
  }
}

// Exponential fog over Glide's 64 table entries.
void fogtablefor(intptr_t mode) {
  const double density = mode == 0 ? 0.0 : 0.25 * static_cast<double>(mode);
  for (int i = 0; i < 64; ++i) {
    const double f = 1.0 - std::exp(-density * i / 8.0);
    fogtable[i] = static_cast<uint8_t>(std::lround(255.0 * f));
  }
}

// Mode 0 only switches fog off and leaves the table alone. Other modes rebuild fogtable, which
// replaces a table the game gave through state 105.
int32_t fog(intptr_t mode) {
  if (mode == 0) {
    GL(FogMode, kGlideFogOff);
    return 1;
  }
  fogtablefor(mode);
  GL(FogMode, kGlideFogTable);
  GL(FogTable, fogtable);
  return 1;
}

int32_t settexture(intptr_t texture);

void makehandshake() {
  // An auto-reset event that starts unsignalled: one successful wait consumes the signal. An
  // existing event is kept, so the services may be set more than once.
  if (handlerservice && !handshake) handshake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
}
void closehandshake() {
  if (handshake) CloseHandle(handshake);
  handshake = nullptr;
}

// --- the 34 operations ---

intptr_t about() {
  if (!aboutfilled) {
    aboutfilled = true;
    aboutrecord.tag = kGlideTag;
    aboutrecord.size = 128;
    aboutrecord.version = kVortelVersion;
    std::snprintf(aboutrecord.description, sizeof aboutrecord.description, "3Dfx Voodoo");
    for (int f : {2, 3, 4, 7, 8}) aboutrecord.formats[f] = 1;
    bool queried = false;
    if (queryhardware && probe()) {
      // When Glide is already running, the query must neither start it again nor shut it down or
      // unload the library under the open window.
      const bool had = active;
      if (gl.SstQueryBoards && gl.GlideInit && gl.SstQueryHardware) {
        GlideHwConfig boards{};
        gl.SstQueryBoards(&boards);
        if (boards.boards > 0) {
          if (!had) gl.GlideInit();
          if (gl.SstQueryHardware(&hw)) queried = true;
          aboutrecord.texturememory = static_cast<int32_t>(round16(texmax() - texmin()));
          if (!had) GL(GlideShutdown);
        }
      }
      if (!had) release();
    }
    fillmodes(queried);
  }
  return reinterpret_cast<intptr_t>(&aboutrecord);
}

// Scores how well this back end suits the machine. The environment variable VOODOO_IS overrides
// the answer before the library is even loaded. Without the DLL or a board the score is 0,
// otherwise glideversionscore judges the version text.
intptr_t is() {
  if (const char* env = std::getenv("VOODOO_IS")) return std::atoi(env);
  if (!probe()) return 0;
  int score = 0;
  if (gl.GlideInit && gl.SstQueryBoards && gl.SstQueryHardware) {
    GlideHwConfig boards{};
    gl.SstQueryBoards(&boards);
    if (boards.boards > 0) {
      // While the back end runs, Glide stays started: asking for the score must not shut it down.
      if (!active) gl.GlideInit();
      GlideHwConfig config{};
      if (gl.SstQueryHardware(&config)) {
        char version[80] = {};
        if (gl.GlideGetVersion) gl.GlideGetVersion(version);
        version[sizeof version - 1] = 0;
        score = glideversionscore(version);
      }
      if (!active) GL(GlideShutdown);
    }
  }
  if (!active) release();
  return score;
}

int32_t selectdisplay(int32_t card);

// Starts Glide and keeps it running until restore. On failure the library is unloaded again and
// active stays false, so a later restore has nothing to undo. The texture heap starts at the
// lowest address the card reports.
intptr_t init() {
  if (!probe()) return 0;
  if (!gl.GlideInit || !gl.SstQueryHardware) {
    release();
    return 0;
  }
  gl.GlideInit();
  if (!gl.SstQueryHardware(&hw) || hw.boards <= 0) {
    GL(GlideShutdown);
    release();
    return 0;
  }
  active = true;
  selectdisplay(0);
  fillmodes(true);
  aboutrecord.texturememory = static_cast<int32_t>(round16(texmax() - texmin()));
  nextfree = texmin();
  return 1;
}

int32_t setvideomode(int32_t mode, int32_t second, int32_t third);

// Does nothing unless init succeeded, and returns 1 either way. The order matters: each step needs
// what the following ones take away.
intptr_t restore() {
  if (active) {
    // The window closes first, while the handler service and the event still exist, because
    // setvideomode may need both to reach the window's thread.
    if (windowopen) setvideomode(0, 0, 0);
    handlerservice = nullptr;
    closehandshake();
    GL(GlideShutdown);
    freetextures();
    release();
    active = false;
  }
  return 1;
}

int32_t selectdisplay(int32_t card) {
  GL(SstSelect, card);
  return 1;
}

// Closes any Glide window and opens one for the mode (0 only closes).
int32_t openwindow(int32_t mode) {
  if (windowopen) {
    GL(SstWinClose);
    windowopen = false;
  }
  if (mode <= 0) return 1;
  if (mode > kGlideModes || !gl.SstWinOpen) return 0;
  // 16-bit colour, ARGB order, origin upper left, two colour buffers and one auxiliary buffer.
  if (!gl.SstWinOpen(reinterpret_cast<uintptr_t>(mainwindow), kGlideRes[mode], 0, 0, 0, 2, 1)) return 0;
  windowopen = true;
  currentbuffer = kGlideBackBuffer;
  // What a new window starts with: drawing into the back buffer, blending by the source's alpha, texels of alpha 0
  // left out, textures clamped at their edges.
  GL(RenderBuffer, kGlideBackBuffer);
  GL(TexClampMode, 0, kGlideClamp, kGlideClamp);
  GL(AlphaBlendFunction, kGlideBlendSrcAlpha, kGlideBlendOneMinusSrcAlpha, kGlideBlendOne, kGlideBlendZero);
  GL(AlphaTestReferenceValue, 0);
  GL(AlphaTestFunction, kGlideGreater);
  // Drawing starts untextured. These defaults replace what states 1, 6, 10, 13 and 104 had set, so
  // a caller must set those again after each mode change.
  combine(false);
  return 1;
}

// Runs on the main window's thread: Glide wants its window opened there.
int modehandler(WinDisplay*, HWND, UINT, WPARAM first, LPARAM, LRESULT* result) {
  handlerresult = openwindow(static_cast<int32_t>(first));
  if (result) *result = handlerresult;
  // Signalled last, after the result is stored, because setvideomode reads that result as soon as
  // its wait ends.
  if (handshake) SetEvent(handshake);
  return 1;
}

// Opens the window directly when there is no handler service, no event or no main window, or when
// the caller already runs on the window's thread. Otherwise it registers modehandler, posts the
// mode to the main window and waits for the event. Mode 0 takes the same path to close the window.
int32_t setvideomode(int32_t mode, int32_t second, int32_t third) {
  if (windowservice) mainwindow = windowservice();
  if (mainwindow) SetForegroundWindow(mainwindow);
  // On the window's own thread a posted message could never be answered while we wait: open directly.
  const bool onwindowthread = mainwindow && GetWindowThreadProcessId(mainwindow, nullptr) == GetCurrentThreadId();
  if (!handlerservice || !handshake || !mainwindow || onwindowthread) return openwindow(mode);
  handlerservice(kModeMessage, reinterpret_cast<intptr_t>(&modehandler));
  for (int round = 0; round < 2; ++round) {
    handlerresult = 0;
    // Drops a signal left over from an earlier request that was answered after its wait had run
    // out. Without this the wait below could end before the new message is handled.
    ResetEvent(handshake);
    if (!PostMessageA(mainwindow, kModeMessage, static_cast<WPARAM>(mode), static_cast<LPARAM>(third) * 256 + second))
      return 0;
    // A window thread that never answers must not hang the game for good.
    if (WaitForSingleObject(handshake, kHandshakeWait) != WAIT_OBJECT_0) return 0;
    // A second attempt is made only when a real mode was asked for, no window opened and state 3
    // holds 0.
    if (windowopen || mode <= 0 || setting3 != 0) break;
  }
  return handlerresult;
}

// Reserves texture memory and returns a handle, or 0 when the sides are not powers of two up to
// 256, the shape is narrower than 8 to 1, or the space is used up. No pixels are sent until
// tupdate.
intptr_t talloc(int32_t width, int32_t height, int32_t format, intptr_t /*palette*/, intptr_t miplevels) {
  const int32_t largeside = width > height ? width : height;
  const int32_t large = glidelod(largeside);
  const int32_t aspect = glideaspect(width, height);
  if (large < 0 || aspect < 0) return 0;
  // Level codes run from 0 for 256 texels to 8 for 1 texel. A 64 by 32 texture with 2 mip levels
  // gets large 2 and small 4, so its smallest level is 16 texels long.
  int32_t small = large + static_cast<int32_t>(miplevels > 0 ? miplevels : 0);
  if (small > 8) small = 8;
  GlideTexInfo info{small, large, aspect, glideformat(format), nullptr};
  if (!gl.TexCalcMemRequired) return 0;
  const uint32_t need = gl.TexCalcMemRequired(small, large, aspect, info.format);
  const uint32_t min = texmin();
  const uint32_t max = round16(texmax());
  if (nextfree < min) nextfree = min;
  // Kept in 64 bits so that adding the size cannot wrap around in the checks below.
  uint64_t start = nextfree;
  constexpr uint64_t bank = 2u * 1024 * 1024;
  // A texture may not cross a 2 MB boundary of texture memory, so one that would is moved to the
  // start of the next bank. With 2090000 bytes used and 131072 needed, the last byte would lie in
  // bank 1, so the texture starts at offset 2097152. The skipped bytes stay unused until treset.
  if (need > 0 && (start - min) / bank != (start + need - 1 - min) / bank) start = min + ((start - min) / bank + 1) * bank;
  // start is compared with max first, because the subtraction would wrap if start were larger.
  if (start > max || max - start < need) return 0;
  auto* t = new GlideTexture{info, static_cast<uint32_t>(start), 3, textures};
  textures = t;
  nextfree = static_cast<uint32_t>(start + need);
  return reinterpret_cast<intptr_t>(t);
}

// Sends pixels, a palette or both. Returns 1 when a texture handle or a palette was given, even if
// the library lacks the download entry.
intptr_t tupdate(intptr_t texture, const void* pixels, const void* palette) {
  auto* t = reinterpret_cast<GlideTexture*>(texture);
  if (t && pixels) {
    t->info.data = pixels;
    GL(TexDownloadMipMap, 0, t->start, 3, &t->info);
  }
  // The palette is the texture unit's, not a texture's: it goes down with or without one.
  if (palette) GL(TexDownloadTable, 0, kGlidePaletteTable, palette);
  return t || palette ? 1 : 0;
}

// Makes all texture memory available again and deletes the records, so handles from earlier talloc
// calls must not be used afterwards.
intptr_t treset() {
  nextfree = texmin();
  freetextures();
  return 1;
}

// Records the buffer that locks and region copies use, and points drawing at it. For surface 3 the
// two differ: locks reach the depth buffer while drawing stays on the back buffer.
int32_t window(int32_t surface) {
  // Surface 1 is the front buffer, 2 the back buffer, 3 the depth buffer (read and written, never drawn into);
  // 0 returns to the back buffer.
  currentbuffer = surface == 1 ? kGlideFrontBuffer : surface == 3 ? kGlideAuxBuffer : kGlideBackBuffer;
  GL(RenderBuffer, currentbuffer == kGlideFrontBuffer ? kGlideFrontBuffer : kGlideBackBuffer);
  return 1;
}

// The background colour (state 3) and the farthest depth.
intptr_t clearwindow() {
  GL(BufferClear, clearcolour, 0, 0xffff);
  return 1;
}
intptr_t flushwindow() { return 1; }
intptr_t pageflip() {
  if (gl.BufferNumPending) gl.BufferNumPending();
  // The swap interval of 1 ties the swap to the vertical retrace, so the picture does not tear.
  GL(BufferSwap, 1);
  return 1;
}

// Waits until the card has finished its queued work, then returns the busy flag. With wait set and
// the entry bound, it returns instead the retrace flag, read once.
int32_t sync(int32_t wait) {
  GL(SstIdle);
  int32_t busy = gl.SstIsBusy ? gl.SstIsBusy() : 0;
  if (wait && gl.SstVRetraceOn) busy = gl.SstVRetraceOn();
  if (gl.SstStatus) gl.SstStatus();
  return busy;
}

// Turns a position and size into Glide's corners, whose right and bottom edges are exclusive: x 10
// with width 100 clips from 10 up to 110. Negative values are refused, since the casts below would
// turn them into huge unsigned ones.
int32_t clip(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < 0 || height < 0 || x < 0 || y < 0) return 0;
  // An empty rectangle is the whole screen again.
  if (width == 0 || height == 0) {
    const uint32_t w = gl.SstScreenWidth ? gl.SstScreenWidth() : 0, h = gl.SstScreenHeight ? gl.SstScreenHeight() : 0;
    GL(ClipWindow, 0u, 0u, w, h);
    return 1;
  }
  GL(ClipWindow, static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(x + width),
     static_cast<uint32_t>(y + height));
  return 1;
}

// Changes one numbered state. Returns 1 when the number is known and its value accepted, whether
// or not the library has the entry behind it, and 0 otherwise. Values that Glide does not take
// directly are translated here.
intptr_t setstate(int32_t state, intptr_t value) {
  switch (state) {
    case 1: return settexture(value);
    case 2: GL(CullMode, static_cast<int32_t>(value)); return 1;
    case 3:
      // The value serves twice: as the clear colour, with alpha forced to 255 so that 0x00102030
      // becomes 0xFF102030, and as the setting that stops setvideomode from trying a second time
      // when it is not 0.
      setting3 = value;
      clearcolour = static_cast<uint32_t>(value) | 0xFF000000u;
      return 1;
    case 4: return depthbuffering(value);
    case 5: GL(DitherMode, value ? kGlideDither : kGlideDitherOff); return 1;
    case 6:
      // 0 the iterated colour alone; otherwise the texture scaled by it.
      combine(value != 0);
      return 1;
    case 7:
      GL(TexFilterMode, 0, value ? kGlideBilinear : kGlidePointSampled, value ? kGlideBilinear : kGlidePointSampled);
      return 1;
    // The value counts quarters of a mip level, so 2 gives a bias of 0.5.
    case 8: GL(TexLodBiasValue, 0, static_cast<float>(value) / 4.0f); return 1;
    case 9: antialiased = value != 0; return 1;
    case 10:
      // 0 none, 1 the chroma key (texels of the state-12 colour left out), 2 alpha; texels of alpha 0 are left out
      // in each (what blends is blended by the source's alpha).
      if (value < 0 || value > 2) return 0;
      GL(ChromakeyMode, value == 1 ? kGlideChromakeyOn : kGlideChromakeyOff);
      GL(AlphaTestFunction, kGlideGreater);
      return 1;
    case 11: GL(TexMipMapMode, 0, value ? kGlideMipMapNearest : kGlideMipMapOff, 0); return 1;
    case 12: GL(ChromakeyValue, static_cast<uint32_t>(value)); return 1;
    case 13:
      // The interface's 0 clamps, 1 wraps.
      GL(TexClampMode, 0, value ? kGlideWrap : kGlideClamp, value ? kGlideWrap : kGlideClamp);
      return 1;
    case 14: return fog(value ? 1 : 0);
    case 15: GL(FogColorValue, static_cast<uint32_t>(value)); return 1;
    case 18: openmode = value; return 1;
    case 19: {
      // Takes the library's services in one block. A null value clears all four, and later mode
      // changes then open the window directly.
      const auto* services = reinterpret_cast<const VortelServices*>(value);
      windowservice = services ? services->getmainwindowhandle : nullptr;
      handlerservice = services ? services->setmessagehandler : nullptr;
      lockservice = services ? services->hallock : nullptr;
      messageservice = services ? services->halmessage : nullptr;
      makehandshake();
      return 1;
    }
    case 21:
      // Only 0, 1, 2, 4 and 8 pass, and fog uses the number as its density step.
      if (value < 0 || value > 8 || value == 3 || value == 5 || value == 6 || value == 7) return 0;
      return fog(value);
    case 24:
    case 102: GL(DepthBiasLevel, static_cast<int32_t>(value)); return 1;
    // This handle lasts only while no window service is set, because setvideomode asks that
    // service for the window each time.
    case 25: mainwindow = reinterpret_cast<HWND>(value); return 1;
    case 26: messageservice = reinterpret_cast<intptr_t (*)(int32_t, const char*)>(value); return 1;
    case 27:
      handlerservice = reinterpret_cast<intptr_t (*)(intptr_t, intptr_t)>(value);
      makehandshake();
      return 1;
    case 28: lockservice = reinterpret_cast<intptr_t (*)(intptr_t)>(value); return 1;
    // The value is in hundredths: 130 sets a gamma of 1.3.
    case 101: GL(GammaCorrectionValue, static_cast<float>(value) / 100.0f); return 1;
    case 103: setting103 = value; return 1;
    case 107: setting107 = value; return 1;
    case 104:
      if (value < 0 || value > 2) return 0;
      if (value == 0)  // source alpha, one minus source alpha
        GL(AlphaBlendFunction, kGlideBlendSrcAlpha, kGlideBlendOneMinusSrcAlpha, kGlideBlendOne, kGlideBlendZero);
      else if (value == 1)  // added by the source's alpha
        GL(AlphaBlendFunction, kGlideBlendSrcAlpha, kGlideBlendOne, kGlideBlendOne, kGlideBlendZero);
      else  // the destination darkened by the source's alpha
        GL(AlphaBlendFunction, kGlideBlendZero, kGlideBlendOneMinusSrcAlpha, kGlideBlendOne, kGlideBlendZero);
      return 1;
    case 105:
      // The game's own 64-entry table.
      if (!value) return 0;
      // Copied, so the game's table need not outlive the call. It must hold at least 64 bytes.
      std::memcpy(fogtable, reinterpret_cast<const uint8_t*>(value), sizeof fogtable);
      GL(FogMode, kGlideFogTable);
      GL(FogTable, fogtable);
      return 1;
    // State 4 writes the same mask, so whichever of the two is set last decides.
    case 106: GL(DepthMask, value ? 1 : 0); return 1;
    default: return 0;
  }
}

// Makes a texture current, switches to textured drawing and sets the scales that convert uses. A
// null handle only switches texturing off.
int32_t settexture(intptr_t texture) {
  const auto* t = reinterpret_cast<const GlideTexture*>(texture);
  if (!t) {
    combine(false);
    return 1;
  }
  GL(TexSource, 0, t->start, t->mask, &t->info);
  const int32_t aspect = t->info.aspect;
  // Aspect 3 is square, and each step away halves the shorter side. For 32 by 128 the aspect is 5,
  // so s runs over 64 and t over 256. For 64 by 32 it is 2, so t runs over 128.
  sscale = aspect > 3 ? 256.0f / static_cast<float>(1 << (aspect - 3)) : 256.0f;
  tscale = aspect < 3 ? 256.0f / static_cast<float>(1 << (3 - aspect)) : 256.0f;
  combine(true);
  return 1;
}

// Locks the current buffer for writing as 565 pixels and describes it in one shared record, which
// the next lock overwrites. Returns null when the lock fails.
VortelLock* lockwindow() {
  if (!gl.LfbLock) return nullptr;
  lfb = GlideLfbInfo{};
  // Glide checks this field before it fills the structure, so it must be set ahead of the call.
  lfb.size = sizeof lfb;
  if (!gl.LfbLock(kGlideLfbWrite, currentbuffer, kGlideLfbRgb565, 0, 0, &lfb) || !lfb.ptr) return nullptr;
  lockrecord.pixels = static_cast<uint8_t*>(lfb.ptr);
  lockrecord.pitch = static_cast<int32_t>(lfb.stride);
  lockrecord.format = 4;
  lockrecord.width = gl.SstScreenWidth ? static_cast<int32_t>(gl.SstScreenWidth()) : 0;
  lockrecord.height = gl.SstScreenHeight ? static_cast<int32_t>(gl.SstScreenHeight()) : 0;
  return &lockrecord;
}

int32_t unlockwindow(VortelLock* lock) {
  if (!lock) return 0;
  // Unlocks whatever buffer is current now, so window must not be called between lock and unlock.
  GL(LfbUnlock, kGlideLfbWrite, currentbuffer);
  return 1;
}

// Copies from the current buffer into rows packed without padding at two bytes a pixel: a width of
// 100 gives 200 bytes a row, and the caller's buffer must hold that times the height.
int32_t readrect(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer) {
  if (!buffer || x < 0 || y < 0 || width <= 0 || height <= 0 || !gl.LfbReadRegion) return 0;
  return gl.LfbReadRegion(currentbuffer, static_cast<uint32_t>(x), static_cast<uint32_t>(y),
                          static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                          static_cast<uint32_t>(width) * 2, buffer);
}

int32_t writerect(int32_t x, int32_t y, int32_t width, int32_t height, void* buffer) {
  if (!buffer || x < 0 || y < 0 || width <= 0 || height <= 0 || !gl.LfbWriteRegion) return 0;
  return gl.LfbWriteRegion(currentbuffer, static_cast<uint32_t>(x), static_cast<uint32_t>(y), kGlideLfbRgb565,
                           static_cast<uint32_t>(width), static_cast<uint32_t>(height), width * 2, buffer);
}

int32_t drawtri(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c) {
  if (!a || !b || !c) return 0;
  const GlideVertex ga = convert(*a), gb = convert(*b), gc = convert(*c);
  tri(&ga, &gb, &gc);
  return 1;
}

// Splits the quad along the diagonal from a to c. Both triangles keep the winding of the quad, so
// culling treats them alike, and the corners must be given in order around the edge.
int32_t drawquad(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c, const VortelVertex* d) {
  if (!a || !b || !c || !d) return 0;
  const GlideVertex ga = convert(*a), gb = convert(*b), gc = convert(*c), gd = convert(*d);
  tri(&ga, &gb, &gc);
  tri(&ga, &gc, &gd);
  return 1;
}

// count is the number of quads, so four times as many indices are read. They are not checked
// against the number of vertices.
int32_t drawquadmesh(int32_t count, const VortelVertex* v, const uint32_t* index) {
  if (count <= 0 || !v || !index) return 0;
  for (int32_t i = 0; i < count; ++i, index += 4) drawquad(&v[index[0]], &v[index[1]], &v[index[2]], &v[index[3]]);
  return 1;
}

int32_t drawtrimesh(int32_t count, const VortelVertex* v, const uint32_t* index) {
  if (count <= 0 || !v || !index) return 0;
  for (int32_t i = 0; i < count; ++i, index += 3) drawtri(&v[index[0]], &v[index[1]], &v[index[2]]);
  return 1;
}

int32_t drawtristrip(int32_t count, const VortelVertex* v) {
  if (count < 3 || !v) return 0;
  // Each vertex from the third on closes a triangle with the two before it, so 5 vertices give 3
  // triangles. Odd steps swap the first two corners, (2, 1, 3) after (0, 1, 2), because the
  // winding would otherwise flip each time and culling would drop every second one.
  for (int32_t i = 2; i < count; ++i)
    if (i % 2 == 0)
      drawtri(&v[i - 2], &v[i - 1], &v[i]);
    else
      drawtri(&v[i - 1], &v[i - 2], &v[i]);
  return 1;
}

int32_t drawtrifan(int32_t count, const VortelVertex* v) {
  if (count < 3 || !v) return 0;
  // The first vertex is shared by the whole fan: 5 vertices give (0, 1, 2), (0, 2, 3) and (0, 3,
  // 4).
  for (int32_t i = 2; i < count; ++i) drawtri(&v[0], &v[i - 1], &v[i]);
  return 1;
}

int32_t drawline(const VortelVertex* a, const VortelVertex* b) {
  if (!a || !b) return 0;
  const GlideVertex ga = convert(*a), gb = convert(*b);
  line(&ga, &gb);
  return 1;
}

// count is the number of lines, each taking two indices.
int32_t drawlinemesh(int32_t count, const VortelVertex* v, const uint32_t* index) {
  if (count <= 0 || !v || !index) return 0;
  for (int32_t i = 0; i < count; ++i, index += 2) drawline(&v[index[0]], &v[index[1]]);
  return 1;
}

int32_t drawlinestrip(int32_t count, const VortelVertex* v) {
  if (count < 2 || !v) return 0;
  for (int32_t i = 1; i < count; ++i) drawline(&v[i - 1], &v[i]);
  return 1;
}

int32_t drawpoint(const VortelVertex* a) {
  if (!a) return 0;
  const GlideVertex g = convert(*a);
  GL(DrawPoint, &g);
  return 1;
}

int32_t drawpointstrip(int32_t count, const VortelVertex* v) {
  if (count <= 0 || !v) return 0;
  for (int32_t i = 0; i < count; ++i) drawpoint(&v[i]);
  return 1;
}

int32_t drawpointmesh(int32_t count, const VortelVertex* v, const uint32_t* index) {
  if (count <= 0 || !v || !index) return 0;
  for (int32_t i = 0; i < count; ++i) drawpoint(&v[index[i]]);
  return 1;
}

}  // namespace

// Builds the table through which the functions above are reached, as they are private to this
// unit. Calling it touches no hardware: the DLL is loaded later, by about, is or init.
VortelDriver glidedriver() {
  VortelDriver d{};
  d.module = nullptr;
  d.about = about;
  d.is = is;
  d.init = init;
  d.restore = restore;
  d.selectdisplay = selectdisplay;
  d.setvideomode = setvideomode;
  d.talloc = talloc;
  d.tupdate = tupdate;
  d.treset = treset;
  d.window = window;
  d.clearwindow = clearwindow;
  d.flushwindow = flushwindow;
  d.pageflip = pageflip;
  d.idle = nullptr;
  d.sync = sync;
  d.clip = clip;
  d.setstate = setstate;
  d.settexture = settexture;
  d.lockwindow = lockwindow;
  d.unlockwindow = unlockwindow;
  d.readrect = readrect;
  d.writerect = writerect;
  d.drawquad = drawquad;
  d.drawquadmesh = drawquadmesh;
  d.drawtri = drawtri;
  d.drawtrimesh = drawtrimesh;
  d.drawtristrip = drawtristrip;
  d.drawtrifan = drawtrifan;
  d.drawline = drawline;
  d.drawlinemesh = drawlinemesh;
  d.drawlinestrip = drawlinestrip;
  d.drawpoint = drawpoint;
  d.drawpointstrip = drawpointstrip;
  d.drawpointmesh = drawpointmesh;
  return d;
}

void installglidedriver() { setbuiltinvorteldriver(glidedriver()); }

// Translates the interface's texture formats to Glide's codes. Format 4, which lockwindow reports
// for its 565 pixels, becomes 10. An unlisted number becomes 0 and is not refused.
int32_t glideformat(int32_t format) {
  switch (format) {
    case 2: return 5;
    case 3: return 11;
    case 4: return 10;
    case 7: return 12;
    case 8: return 4;
    case 9: return 14;
    default: return 0;
  }
}

// Gives the level code of a side: 256 is 0, 64 is 2, 1 is 8. Any other length, such as 100 or 512,
// gives -1, which talloc uses to reject a texture.
int32_t glidelod(int32_t side) {
  for (int n = 0; n <= 8; ++n)
    if (side == (1 << n)) return 8 - n;
  return -1;
}

int32_t glideaspect(int32_t width, int32_t height) {
  const int32_t lw = glidelod(width), lh = glidelod(height);
  if (lw < 0 || lh < 0) return -1;
  // The difference of the two side exponents, centred on 3 for a square. 256 by 32 gives 3 - (8 -
  // 5) = 0, the widest shape allowed, while 256 by 16 would give -1 and is refused.
  const int32_t code = 3 - ((8 - lw) - (8 - lh));
  return code >= 0 && code <= 6 ? code : -1;
}

// Skips to the first digit and compares as text, not as a number. "2.2" scores 90, "2.43" scores
// 100 and "2.53" scores 95. Text without a digit, as when the version entry is missing, ends up
// empty and scores 90.
int glideversionscore(const char* version) {
  if (!version) return 0;
  while (*version && !std::isdigit(static_cast<unsigned char>(*version))) ++version;
  if (std::strcmp(version, "2.42") < 0) return 90;
  if (std::strcmp(version, "2.5") <= 0) return 100;
  return 95;
}

// With false, about fills its record without loading the library. It must be called before the
// first about or after glidereset, since a filled record is not built again.
void glidesetqueryhardware(bool on) { queryhardware = on; }

void glidereset() {
  // Runs first because closing a live window needs the services, the event and the library that
  // the lines below clear. The repeated steps cover the case where init never succeeded and
  // restore did nothing.
  restore();
  freetextures();
  release();
  active = false;
  windowopen = false;
  aboutfilled = false;
  aboutrecord = GlideAbout{};
  hw = GlideHwConfig{};
  nextfree = 0;
  currentbuffer = kGlideBackBuffer;
  sscale = tscale = 256.0f;
  clearcolour = 0;
  mainwindow = nullptr;
  windowservice = nullptr;
  handlerservice = nullptr;
  lockservice = nullptr;
  messageservice = nullptr;
  closehandshake();
  setting3 = 0;
}

bool glidewindowopen() { return windowopen; }
