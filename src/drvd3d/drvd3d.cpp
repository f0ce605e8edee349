// The Direct3D render module: the 34 entry points of the 3D interface over DirectDraw and Direct3D. All state
// is static; every entry point runs on the game's main thread except the three display handlers, which run on
// the library's window thread while the main thread waits for them.
#include "drvd3d/drvd3d.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "d3d.h"
#include "ddraw.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/gfx/vortel.h"
#include "windows.h"
#include "winapi_user.h"

// C linkage keeps the names unmangled and default visibility keeps them in the library's symbol
// table even under a hidden-visibility build, so an entry point can be looked up by its plain
// name.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr UINT kInitDisplay = 1124, kSetDisplay = 1125, kKillDisplay = 1128;

// ---- capability record ----------------------------------------------------------------------------------------
uint8_t about[128];
// Indexed by texture format number, with -1 closing the list. D3D_enumtextureformats fills it once
// a device exists, so before the first video mode is set the entries read as unsupported.
int32_t d3dtexturetypes[10] = {0, 0, 0, 0, 0, 0, 0, 0, 0, -1};
int32_t d3dcluttypes[6] = {0, 0, 0, 0, 5, -1};
D3DDisplayMode d3ddisplaymodes[30];
int32_t nGNumModes = 0;

// The record is a byte array with fields at fixed offsets. Going through memcpy keeps the access
// legal whatever the array's alignment and type.
void PutWord(int offset, int32_t value) { std::memcpy(about + offset, &value, 4); }
int32_t GetWord(int offset) {
  int32_t v;
  std::memcpy(&v, about + offset, 4);
  return v;
}

// ---- devices, objects, state -------------------------------------------------------------------------------------
GUID D3Dguids[10];
// A null entry is a real device too: DirectDraw reports its default display driver without a GUID,
// and DirectDrawCreate takes null for the same one. Other entries point into D3Dguids, so the two
// arrays must stay in step.
GUID* pGD3Dguids[10];
char acaGD3DDeviceNames[10][32];
int nGNumCards = 0;
int nGCurrentCard = -1;
GUID* pCurrD3DCardGUID = nullptr;
// The shared result of the display work. The handlers leave their outcome here, and the main
// thread reads it after the handshake; 0 means success.
int32_t d3dstatus = 0;
DWORD d3dcooperativelevel = 0;
int32_t d3ddesktopmode = 0;
HWND d3dwindow = nullptr;
DWORD maxvramavail = 0;
int hardware3d = 0;
int nGDeviceType = 3;
// An auto-reset event: the handler sets it when its work is done, and the one waiting thread
// consumes it in waking. It lives from D3D_initddrawmessagehandlers until D3D_killddraw.
HANDLE handshake = nullptr;
constexpr UINT kHandled[3] = {kInitDisplay, kSetDisplay, kKillDisplay};
intptr_t savedHandlers[3] = {};
bool handlersSaved = false;
// Records which path created DirectDraw, so that the same path takes it down. It also decides
// whether a fatal error inside a display handler is held back or given at once.
bool viaWindowThread = false;
// A copy of the callbacks handed over through state 19. Callers test haveServices and then the
// single pointer, since a callback may be absent.
VortelServices services{};
bool haveServices = false;

LPDIRECTDRAW2 d3dddraw = nullptr;
LPDIRECT3D2 d3d = nullptr;
LPDIRECT3DDEVICE2 device = nullptr;
LPDIRECT3DVIEWPORT2 viewport = nullptr;
LPDIRECT3DMATERIAL2 background = nullptr;
D3DMATERIALHANDLE backgroundHandle = 0;
// zbuffer and zbuffer2 are two interfaces of the same surface, each holding its own reference, so
// both must be released. The second is the one that VORTEL_window hands out for locking.
LPDIRECTDRAWSURFACE zbuffer = nullptr;
LPDIRECTDRAWSURFACE2 zbuffer2 = nullptr;
LPDIRECTDRAWSURFACE d3dprimary = nullptr;
LPDIRECTDRAWSURFACE d3dback = nullptr;
// Slot 1 is the front surface and slot 2 the back surface. Window 3, the depth buffer, is served
// from zbuffer2 and not from this array.
LPDIRECTDRAWSURFACE2 d3dsurface[8] = {};
LPDIRECTDRAWSURFACE2 d3dcurrentwindow = nullptr;
bool d3dalive = false;
bool zpresent = false;
D3DDeviceInfo sGD3DDeviceInfo{};
int32_t nGD3DWidth = 0, nGD3DHeight = 0;
int32_t nGWinX = 0, nGWinY = 0, nGWinW = 0, nGWinH = 0;
bool bGIn3DScene = false;
// True from a successful VORTEL_lockwindow until the unlock. Starting a scene or flipping
// meanwhile is a fatal error, and Restore releases a lock that is still held.
bool userlock = false;
LPDIRECTDRAWSURFACE2 lockedsurface = nullptr;
VortelLock lockinfo{};
int aborting = 0;
// A fatal error met inside a display handler is kept here and given after the handler has let the caller go:
// ending from the handler would wait on the display thread for itself.
bool inDisplayHandler = false;
std::string heldAbortText, heldAbortFormat;

// ---- render state and fog ----------------------------------------------------------------------------------------
uint8_t ucaGFogTable256[256];
uint8_t* ucpGFogTable = ucaGFogTable256;
uint8_t ucaGFogTable64[64];
float nGFogDensity = 0.5f;
uint32_t nGFogColour = 0xFFFFFF;
// Added to a vertex's depth as it enters the batch. D3D_endrender sets it back to 0, so a bias
// lasts for one scene at most.
float nGZBias = 0.0f;

// ---- textures -------------------------------------------------------------------------------------------------------
struct D3DTextureFormat {
  DDSURFACEDESC desc;
  int palettised, red, green, blue, palettebits, alpha;
};
D3DTextureFormat aGTextureFormat[32];
int nGnumTextureFormats = 0;
// Maps the interface's format number to an index in aGTextureFormat, or -1 when the device has no
// such format. Entries 8 to 10 stay -1.
int nGtexturemodeconversion[11];
// Format 1 packs two texels into a byte, so its entry here is not used for its row length;
// D3D_loadtexture works that out separately.
const int nGbytesppixel[11] = {0, 1, 1, 2, 2, 3, 4, 2, 1, 2, 2};

// One allocated texture. Its address is the handle given to the caller, so it must stay put until
// TReset frees it. The source surface lies in system memory and the video surface in video memory;
// an upload goes from the first to the second. The field handle stays 0 until the first successful
// pixel upload, and selecting the texture before that selects no texture.
struct D3DTextureRec {
  int32_t width, height, bytes, devformat, format;
  intptr_t paletteflag;
  D3DTEXTUREHANDLE handle;
  D3DTextureRec* next;
  int32_t zero;
  int32_t transparent;
  LPDIRECTDRAWSURFACE3 source;
  LPDIRECT3DTEXTURE2 sourcetexture;
  LPDIRECTDRAWSURFACE3 video;
  LPDIRECT3DTEXTURE2 videotexture;
  LPDIRECTDRAWPALETTE palette;
  DDSURFACEDESC sourcedesc;
  int32_t entries;
};
// Head of the singly linked list of live textures, newest first. TReset and the restore after a
// surface loss walk it.
D3DTextureRec* d3dprev = nullptr;
D3DTextureRec* tpGFirstNonTransTexture = nullptr;
// Set by the first failed allocation. From then on VORTEL_talloc refuses at once, until TReset has
// freed the textures.
int nGTextureRamFull = 0;

// ---- batch ------------------------------------------------------------------------------------------------------------
D3DTLVERTEX trivertexstore[253];
D3DTLVERTEX* vpGtrivertexcache = trivertexstore;
int nGverticespercache = 253;
int nGnumtriverts = 0;
// Sized for the worst case of a larger vertex buffer: a quad takes 6 indices for 4 vertices, or
// 1.5 per vertex. D3D_settricachesize derives its upper limit from this array.
WORD wpGtriindexcache[8104];
int nGnumtriindices = 0;
constexpr DWORD dwGRenderFlags = D3DDP_DONOTCLIP | D3DDP_DONOTUPDATEEXTENTS;
WORD fanindices[104];

// Taking the pointer by reference lets it be nulled after the release, so releasing the same
// object twice does nothing and later null tests tell the truth.
template <typename T>
void ReleaseOf(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

void D3D_abortmessage(const char* format, ...);
intptr_t Restore();
int D3D_endrender();
int D3D_flushtricache();

// ---- set-up ------------------------------------------------------------------------------------------------------------
BOOL D3D_deviceenum(GUID* guid, LPSTR description, LPSTR, LPVOID context) {
  if (nGNumCards >= 10) return DDENUMRET_CANCEL;  // the list holds ten devices
  const int i = nGNumCards++;
  if (guid) {
    D3Dguids[i] = *guid;
    pGD3Dguids[i] = &D3Dguids[i];
  } else {
    pGD3Dguids[i] = nullptr;
  }
  std::memset(acaGD3DDeviceNames[i], 0, 32);
  if (description) std::strncpy(acaGD3DDeviceNames[i], description, 31);
  if (context && *static_cast<int*>(context) == i) pCurrD3DCardGUID = pGD3Dguids[i];
  return DDENUMRET_OK;
}

// Starts the list afresh. The wanted index of -1 matches no device, so this only counts and
// records; choosing one is left to SelectDisplay.
int D3D_enumdisplaycards() {
  nGNumCards = 0;
  pCurrD3DCardGUID = nullptr;
  int wanted = -1;
  DirectDrawEnumerateA(D3D_deviceenum, &wanted);
  return nGNumCards;
}

// Tells pixel formats apart by bit count and colour masks, since 16 bits alone may be 5-5-5 (3),
// 5-6-5 (4) or 4-4-4-4 (7). Any other layout, such as an 8-bit palettised mode, gives 0 and is
// left out of the mode list.
int D3D_calcddrawtype(const DDPIXELFORMAT& pf) {
  const DWORD bits = pf.dwRGBBitCount;
  if (bits == 16 && pf.dwRBitMask == 0x7C00 && pf.dwGBitMask == 0x03E0 && pf.dwBBitMask == 0x1F) return 3;
  if (bits == 16 && pf.dwRBitMask == 0xF800 && pf.dwGBitMask == 0x07E0 && pf.dwBBitMask == 0x1F) return 4;
  if (bits == 16 && pf.dwRBitMask == 0x0F00 && pf.dwGBitMask == 0xF0 && pf.dwBBitMask == 0xF &&
      pf.dwRGBAlphaBitMask == 0xF000)
    return 7;
  if (bits == 24 && pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF) return 5;
  if (bits == 32 && pf.dwRBitMask == 0xFF0000 && pf.dwGBitMask == 0xFF00 && pf.dwBBitMask == 0xFF) return 6;
  return 0;
}

void FillMode(D3DDisplayMode* m, int32_t w, int32_t h, int32_t bits, int32_t code) {
  *m = D3DDisplayMode{};
  // A 5-5-5 mode is listed as 15 bits although DirectDraw counts it as 16; SetDisplay turns it
  // back before asking for the mode.
  m->width = w, m->height = h, m->bits = code == 3 ? 15 : bits, m->code = code, m->one = 1;
  const int64_t bpp = (m->bits == 15 || m->bits == 16) ? 2 : bits / 8;
  // The number of whole screens that fit in video memory. With 0x200000 bytes, 640 x 480 at 2
  // bytes takes 614400, giving 3, and 800 x 600 takes 960000, giving 2. maxvramavail must
  // therefore be set before a mode is filled in.
  const int64_t size = static_cast<int64_t>(w) * h * (bpp ? bpp : 1);
  m->screens = size ? static_cast<int32_t>(maxvramavail / size) : 0;
  m->screensless1 = m->screens - 1;
}

// Slots 1 and 2 are reserved for 640 x 480 and 800 x 600 at 16 bits, so those mode numbers mean
// the same on each machine. Other modes are appended from slot 3 in the order DirectDraw lists
// them. Enumeration stops once slot 29 is filled, which keeps the array from being overrun.
HRESULT ModeEnum(LPDDSURFACEDESC desc, LPVOID) {
  const int code = D3D_calcddrawtype(desc->ddpfPixelFormat);
  if (!code) return DDENUMRET_OK;
  const int32_t w = static_cast<int32_t>(desc->dwWidth), h = static_cast<int32_t>(desc->dwHeight);
  const int32_t bits = static_cast<int32_t>(desc->ddpfPixelFormat.dwRGBBitCount);
  int slot;
  if (w == 640 && h == 480 && bits == 16) slot = 1;
  else if (w == 800 && h == 600 && bits == 16) slot = 2;
  else slot = nGNumModes++;
  FillMode(&d3ddisplaymodes[slot], w, h, bits, code);
  PutWord(60, nGNumModes);
  return nGNumModes >= 30 ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

// The depth buffer must already be detached, which D3D_killD3D does while d3dback still exists.
// The current window is only a borrowed pointer into these surfaces, so it is cleared without a
// release.
void D3D_releasesurfaces() {
  for (auto*& s : d3dsurface) ReleaseOf(s);
  d3dcurrentwindow = nullptr;
  ReleaseOf(d3dback);
  ReleaseOf(d3dprimary);
}

// Exclusive full screen and normal windowed use exclude each other, so the old choice is cleared
// before the new one is set. Other bits of the level are kept.
DWORD CooperativeLevel() {
  d3dcooperativelevel &= ~static_cast<DWORD>(DDSCL_FULLSCREEN | DDSCL_NORMAL | DDSCL_EXCLUSIVE);
  d3dcooperativelevel |= d3ddesktopmode ? DDSCL_NORMAL : (DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE);
  return d3dcooperativelevel;
}

// Creates DirectDraw and the display-mode list (on the window thread, or on the caller's without one).
void InitDisplay() {
  LPDIRECTDRAW first = nullptr;
  d3dstatus = DirectDrawCreate(pCurrD3DCardGUID, &first, nullptr);
  if (d3dstatus != DD_OK) return;
  d3dstatus = first->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&d3dddraw));
  if (d3dstatus == DD_OK && haveServices && services.halsetddraw) services.halsetddraw(first);
  // Drops only the first interface. The DirectDraw object lives on through the reference that
  // QueryInterface gave to d3dddraw.
  first->Release();
  if (d3dstatus != DD_OK) return;
  winapi::d3d::Install();
  // The last write to d3dstatus here, so the caller sees the outcome of the cooperative level. The
  // queries below have fallbacks of their own and do not change it.
  d3dstatus = d3dddraw->SetCooperativeLevel(d3dwindow, CooperativeLevel());
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  LPDIRECTDRAWSURFACE primary = nullptr;
  DDCAPS hal{}, hel{};
  hal.dwSize = hel.dwSize = sizeof(DDCAPS);
  DDSURFACEDESC pdesc{};
  pdesc.dwSize = sizeof pdesc;
  // The primary surface is made only to measure it and is released at once. If it cannot be made,
  // pdesc stays zero and adds nothing to the video memory total.
  if (d3dddraw->CreateSurface(&desc, &primary, nullptr) == DD_OK) {
    primary->GetSurfaceDesc(&pdesc);
    primary->Release();
  } else {
    std::printf("*** FAILURE in creating primary surface***\n");
  }
  d3dddraw->GetCaps(&hal, &hel);
  DDSCAPS caps{DDSCAPS_VIDEOMEMORY | DDSCAPS_LOCALVIDMEM};
  DWORD total = 0, free = 0;
  if (d3dddraw->GetAvailableVidMem(&caps, &total, &free) == DD_OK)
    maxvramavail = total + static_cast<DWORD>(pdesc.lPitch) * pdesc.dwHeight;
  else
    maxvramavail = 0x200000;
  caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_LOCALVIDMEM;
  if (d3dddraw->GetAvailableVidMem(&caps, &total, &free) == DD_OK) {
    PutWord(112, static_cast<int32_t>(total));
    PutWord(116, 3);
  } else {
    PutWord(112, 0);
    PutWord(116, 0);
  }
  caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM;
  // Builds on the word just written for local memory, so it must come after it. The flag is added
  // only when the driver really has non-local texture memory.
  if (d3dddraw->GetAvailableVidMem(&caps, &total, &free) == DD_OK && total) PutWord(116, GetWord(116) + 0x8000);
  hardware3d = (hal.dwCaps & DDCAPS_3D) ? 1 : 0;
  std::memset(d3ddisplaymodes, 0, sizeof d3ddisplaymodes);
  // The two standard modes are entered before the enumeration, so they exist even when the driver
  // does not list them. Slot 0 stays zeroed, and SetDisplay answers it with DDERR_INVALIDMODE
  // because its width is 0.
  FillMode(&d3ddisplaymodes[1], 640, 480, 16, 4);
  FillMode(&d3ddisplaymodes[2], 800, 600, 16, 4);
  d3ddisplaymodes[1].screens = 3, d3ddisplaymodes[1].screensless1 = 2;
  d3ddisplaymodes[2].screens = 2, d3ddisplaymodes[2].screensless1 = 1;
  nGNumModes = 3;
  PutWord(60, 3);
  d3dddraw->EnumDisplayModes(0, nullptr, nullptr, ModeEnum);
}

// The surfaces go before the DirectDraw object that made them, and the services are told to forget
// that object before its last reference here is dropped. Direct3D must already be down; Restore
// sees to that.
void KillDisplay() {
  D3D_releasesurfaces();
  if (haveServices && services.halsetddraw) services.halsetddraw(nullptr);
  ReleaseOf(d3dddraw);
}

void SetDisplay(int mode, int pages);

// Stores the status before setting the event. Once the event is set the main thread may go on, so
// nothing the handler still has to write may come after it.
int HandlerCommon(LRESULT* result) {
  if (result) *result = d3dstatus;
  if (handshake) SetEvent(handshake);
  return 1;
}
// The library calls them as its window message handlers: declared with that type, a definition that differs does
// not build.
std::remove_pointer_t<WinMessageHandler> D3D_initdisplay, D3D_setdisplay, D3D_killdisplay;
int D3D_initdisplay(WinDisplay*, HWND, UINT, WPARAM, LPARAM, LRESULT* result) {
  // While this flag is up, D3D_abortmessage keeps a fatal error for later. It is lowered before
  // HandlerCommon wakes the waiting thread, so that thread can end the program in the normal way.
  inDisplayHandler = true;
  InitDisplay();
  inDisplayHandler = false;
  return HandlerCommon(result);
}
// The two message parameters carry the mode index and the number of pages, as posted by
// VORTEL_setvideomode.
int D3D_setdisplay(WinDisplay*, HWND, UINT, WPARAM first, LPARAM second, LRESULT* result) {
  inDisplayHandler = true;
  SetDisplay(static_cast<int>(first), static_cast<int>(second));
  inDisplayHandler = false;
  return HandlerCommon(result);
}
int D3D_killdisplay(WinDisplay*, HWND, UINT, WPARAM, LPARAM, LRESULT* result) {
  inDisplayHandler = true;
  KillDisplay();
  inDisplayHandler = false;
  return HandlerCommon(result);
}

void AbortWithText(const std::string& text, const char* format);

// The fatal error a handler met, given on the caller's thread once the handler is done.
void GiveHeldAbort() {
  if (heldAbortText.empty()) return;
  // The texts are moved out and the held ones cleared first, so the same error cannot be given
  // twice.
  const std::string text = std::move(heldAbortText), format = std::move(heldAbortFormat);
  heldAbortText.clear(), heldAbortFormat.clear();
  AbortWithText(text, format.c_str());
}

// Runs a display handler on the window thread and waits for it; when the window cannot take the message
// the handler runs here instead of waiting for ever. The library takes these messages back for its own handlers
// whenever the game opens its display, so the module's handler is put in place for each request (and whatever was
// there before afterwards): else the library's handler answers, the handshake never comes and the game hangs.
void RunOnWindowThread(UINT message, WPARAM first, LPARAM second) {
  if (d3dwindow) SetForegroundWindow(d3dwindow);
  const bool claim = haveServices && services.setmessagehandler && services.getmessagehandler && handlersSaved;
  // The handler in place is read before ours is set, so it can be put back on both ways out: after
  // the wait, and when the message could not be posted.
  const intptr_t before = claim ? services.getmessagehandler(message) : 0;
  if (claim) {
    const intptr_t ours = reinterpret_cast<intptr_t>(message == kInitDisplay  ? D3D_initdisplay
                                                     : message == kSetDisplay ? D3D_setdisplay
                                                                              : D3D_killdisplay);
    services.setmessagehandler(message, ours);
  }
  if (d3dwindow && PostMessageA(d3dwindow, message, first, second)) {
    // The old handler must not return before this wait ends, or the window thread could pick the
    // message up with the wrong handler. A held fatal error is given only after the wait, when the
    // window thread is free again.
    WaitForSingleObject(handshake, INFINITE);
    if (claim) services.setmessagehandler(message, before);
    GiveHeldAbort();
    return;
  }
  if (claim) services.setmessagehandler(message, before);
  LRESULT ignored;
  if (message == kInitDisplay) D3D_initdisplay(nullptr, d3dwindow, message, first, second, &ignored);
  else if (message == kSetDisplay) D3D_setdisplay(nullptr, d3dwindow, message, first, second, &ignored);
  else D3D_killdisplay(nullptr, d3dwindow, message, first, second, &ignored);
  GiveHeldAbort();
}

// The caller must have checked that the services provide getmainwindowhandle. Without a window it
// leaves an error status and sends nothing.
int32_t D3D_initddrawmessagehandlers() {
  if (!handshake) handshake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  d3dwindow = services.getmainwindowhandle();
  if (!d3dwindow) return d3dstatus = 1400;
  if (services.setmessagehandler) {
    // The library's own handlers of these messages come back when the module lets the display go.
    if (services.getmessagehandler && !handlersSaved) {
      // Saved only once per session. A second pass would save the module's own handlers as the
      // library's, and D3D_killddraw would then put those back.
      for (int i = 0; i < 3; ++i) savedHandlers[i] = services.getmessagehandler(kHandled[i]);
      handlersSaved = true;
    }
    services.setmessagehandler(kInitDisplay, reinterpret_cast<intptr_t>(D3D_initdisplay));
    services.setmessagehandler(kKillDisplay, reinterpret_cast<intptr_t>(D3D_killdisplay));
    services.setmessagehandler(kSetDisplay, reinterpret_cast<intptr_t>(D3D_setdisplay));
  }
  CooperativeLevel();
  viaWindowThread = true;
  RunOnWindowThread(kInitDisplay, 0, 0);
  return d3dstatus;
}

// The path without window services, run on the calling thread. It does nothing until a window has
// been given through state 25.
int32_t D3D_initddrawSA() {
  if (!d3dwindow) return d3dstatus;
  viaWindowThread = false;
  InitDisplay();
  return d3dstatus;
}

// The stand-alone path: surfaces and DirectDraw released on the calling thread.
void D3D_killddrawSA() { KillDisplay(); }

// The handlers are still needed to run the kill message, so the library's own are put back and the
// event closed only after it has been answered. The window is forgotten too and is asked for again
// at the next start.
int32_t D3D_killddraw() {
  if (!d3dddraw) return 0;
  if (viaWindowThread) {
    RunOnWindowThread(kKillDisplay, 0, 0);
    if (handlersSaved && services.setmessagehandler)
      for (int i = 0; i < 3; ++i) services.setmessagehandler(kHandled[i], savedHandlers[i]);
    handlersSaved = false;
    if (handshake) CloseHandle(handshake);
    handshake = nullptr;
    d3dwindow = nullptr;
  } else {
    D3D_killddrawSA();
  }
  return d3dstatus;
}

// -1 and 3: the hardware device; 0 ramp, 1 RGB and 2 MMX emulation.
int D3D_setdevicetype(int type) {
  nGDeviceType = type;
  return 1;
}

int D3D_alive() { return d3dalive ? 1 : 0; }

// Tears down any earlier display, picks the device and starts DirectDraw on it. An index outside
// the list takes device 0. The result is 1 whatever the start gave; the outcome is in d3dstatus.
int32_t SelectDisplay(int32_t index) {
  pCurrD3DCardGUID = nullptr;
  if (d3dddraw) Restore();
  if (index < 0 || index >= nGNumCards) index = 0;
  // Must follow Restore, which sets the current card to -1.
  nGCurrentCard = index;
  pCurrD3DCardGUID = nGNumCards ? pGD3Dguids[index] : nullptr;
  std::memset(about + 76, 0, 32);
  // The name field has 32 bytes and was just cleared; copying 31 leaves the terminator in place.
  if (nGNumCards) std::memcpy(about + 76, acaGD3DDeviceNames[index], 31);
  if (haveServices && services.getmainwindowhandle) D3D_initddrawmessagehandlers();
  else D3D_initddrawSA();
  const char* type = std::getenv("VORTEL_D3DDEVICETYPE");
  const int value = type ? std::atoi(type) : 3;
  if (value == 3) D3D_setdevicetype(3);
  return 1;
}

// Chooses a display on first need and does nothing while one is chosen. Without window services or
// a window it returns quietly, so a later call can still succeed once state 19 or 25 has been set.
void D3D_initcard() {
  if (nGCurrentCard >= 0) return;
  if (!(haveServices && services.getmainwindowhandle) && !d3dwindow) return;
  if (!nGNumCards) D3D_enumdisplaycards();
  const char* display = std::getenv("VORTEL_DISPLAY");
  SelectDisplay(display ? std::atoi(display) : 0);
}

// ---- textures -------------------------------------------------------------------------------------------------------
int CountBits(DWORD mask) { return __builtin_popcount(mask); }

// The whole surface description is kept because VORTEL_talloc uses it as the template for new
// textures. Palettised formats are told apart by their flags and get no colour bit counts. Alpha
// bits count only when the format declares alpha pixels.
HRESULT EnumTextureFormatsCallback(LPDDSURFACEDESC desc, LPVOID) {
  if (nGnumTextureFormats >= 32) return D3DENUMRET_CANCEL;
  D3DTextureFormat& f = aGTextureFormat[nGnumTextureFormats++];
  f = D3DTextureFormat{};
  f.desc = *desc;
  const DDPIXELFORMAT& pf = desc->ddpfPixelFormat;
  if (pf.dwFlags & DDPF_PALETTEINDEXED8) f.palettised = 1, f.palettebits = 8;
  else if (pf.dwFlags & DDPF_PALETTEINDEXED4) f.palettised = 1, f.palettebits = 4;
  else {
    f.red = CountBits(pf.dwRBitMask), f.green = CountBits(pf.dwGBitMask), f.blue = CountBits(pf.dwBBitMask);
    if (pf.dwFlags & DDPF_ALPHAPIXELS) f.alpha = CountBits(pf.dwRGBAlphaBitMask);
  }
  return D3DENUMRET_OK;
}

// Returns the first format the device listed that matches exactly, or -1. For a palettised request
// only the palette depth is compared; for the rest each of the four bit counts must agree, so
// 5-5-5 with one alpha bit and 5-5-5 without are different formats.
int D3D_gettextureformatmode(int palette, int alpha, int red, int green, int blue) {
  for (int i = 0; i < nGnumTextureFormats; ++i) {
    const D3DTextureFormat& f = aGTextureFormat[i];
    if (palette && f.palettebits == palette) return i;
    if (!palette && !f.palettebits && f.alpha == alpha && f.red == red && f.green == green && f.blue == blue) return i;
  }
  return -1;
}

// Rebuilds the format table for the current device, so it must run again whenever the device is
// made anew; texture records hold indices into it.
void D3D_enumtextureformats() {
  nGnumTextureFormats = 0;
  device->EnumTextureFormats(EnumTextureFormatsCallback, nullptr);
  for (int& m : nGtexturemodeconversion) m = -1;
  nGtexturemodeconversion[1] = D3D_gettextureformatmode(4, 0, 0, 0, 0);
  nGtexturemodeconversion[2] = D3D_gettextureformatmode(8, 0, 0, 0, 0);
  nGtexturemodeconversion[3] = D3D_gettextureformatmode(0, 1, 5, 5, 5);
  int type3 = nGtexturemodeconversion[3] >= 0 ? 1 : 0;
  // Format 3 prefers 5-5-5 with an alpha bit and falls back to 5-5-5 without. The type list shows
  // which was found: 1 for the first, 5 for the second, 0 for neither.
  if (nGtexturemodeconversion[3] < 0) {
    nGtexturemodeconversion[3] = D3D_gettextureformatmode(0, 0, 5, 5, 5);
    if (nGtexturemodeconversion[3] >= 0) type3 = 5;
  }
  nGtexturemodeconversion[4] = D3D_gettextureformatmode(0, 0, 5, 6, 5);
  nGtexturemodeconversion[5] = D3D_gettextureformatmode(0, 0, 8, 8, 8);
  nGtexturemodeconversion[6] = D3D_gettextureformatmode(0, 8, 8, 8, 8);
  nGtexturemodeconversion[7] = D3D_gettextureformatmode(0, 4, 4, 4, 4);
  d3dtexturetypes[0] = 0;
  for (int i = 1; i <= 7; ++i) d3dtexturetypes[i] = nGtexturemodeconversion[i] >= 0 ? 1 : 0;
  // Written after the loop, which would otherwise leave a plain 1 here and hide the fallback.
  d3dtexturetypes[3] = type3;
  d3dtexturetypes[8] = 0;
  d3dtexturetypes[9] = -1;
}

// Does not unlink the record from the list. It may be used only for a record not yet linked, or by
// a caller that drops the whole list as TReset does.
void FreeTexture(D3DTextureRec* t) {
  ReleaseOf(t->sourcetexture);
  ReleaseOf(t->source);
  ReleaseOf(t->videotexture);
  ReleaseOf(t->video);
  ReleaseOf(t->palette);
  delete t;
}

// After a surface loss: every texture's source and video surfaces.
void D3D_restoretextures() {
  for (D3DTextureRec* t = d3dprev; t; t = t->next) {
    if (t->source) t->source->Restore();
    if (t->video) t->video->Restore();
  }
}

// After a surface loss (the game's window back in front): the display's surfaces, then every texture.
void D3D_restoresurfaces() {
  if (d3dprimary) d3dprimary->Restore();
  if (zbuffer) zbuffer->Restore();
  if (d3dback) d3dback->Restore();
  D3D_restoretextures();
}

// The scene is ended first, so batched triangles that use these textures are drawn before the
// textures go. Handles given out earlier are invalid after this.
intptr_t TReset() {
  if (bGIn3DScene) D3D_endrender();
  for (D3DTextureRec* t = d3dprev; t;) {
    D3DTextureRec* next = t->next;
    FreeTexture(t);
    t = next;
  }
  d3dprev = nullptr;
  // This pointed into the list just freed; left alone, VORTEL_settexture(0) would read a deleted
  // record.
  tpGFirstNonTransTexture = nullptr;
  nGTextureRamFull = 0;
  return 1;
}

// ---- scenes and the batch ---------------------------------------------------------------------------------------
D3DTEXTUREHANDLE lastTexture = 0;

int D3D_startrender() {
  lastTexture = 0;
  if (userlock) D3D_abortmessage("D3D startrender called in while locked\n");
  return device && device->BeginScene() == D3D_OK ? 1 : 0;
}

// Scenes open on demand: render states and draws come through here, so the caller has no begin
// call to make. A scene then stays open until D3D_endrender.
bool OpenScene() {
  if (bGIn3DScene) return true;
  if (!D3D_startrender()) return false;
  bGIn3DScene = true;
  return true;
}

// Draws the batch in one call and empties it whatever the result. When no scene can be opened the
// triangles are dropped, because a batch that stayed full would be overrun by the next ones.
int D3D_flushtricache() {
  if (!OpenScene()) {
    nGnumtriverts = nGnumtriindices = 0;
    return 0;
  }
  HRESULT r = D3D_OK;
  if (nGnumtriindices)
    r = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, vpGtrivertexcache,
                                     static_cast<DWORD>(nGnumtriverts), wpGtriindexcache,
                                     static_cast<DWORD>(nGnumtriindices), dwGRenderFlags);
  nGnumtriverts = nGnumtriindices = 0;
  return r == D3D_OK ? 1 : 0;
}

// The emptiness test matters: a flush opens a scene, and an empty batch should not start one.
void D3D_checkflushtricache() {
  if (nGnumtriverts) D3D_flushtricache();
}

// Flushing comes before the scene test, since leftover triangles may themselves open the scene
// that is then ended here. With no scene open this counts as success. The texture is deselected,
// so the next scene has to select its own.
int D3D_endrender() {
  D3D_checkflushtricache();
  if (!bGIn3DScene) return 1;
  nGZBias = 0.0f;
  // What the device still holds of its own batch is drawn before the scene ends.
  device->SetRenderState(D3DRENDERSTATE_FLUSHBATCH, 1);
  device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  const HRESULT r = device->EndScene();
  bGIn3DScene = false;
  return r == D3D_OK ? 1 : 0;
}

int D3D_renderstate(D3DRENDERSTATETYPE state, DWORD value) {
  if (!device) return 0;
  if (!OpenScene()) return 0;
  // Batched triangles were given under the old state, so they are drawn before it changes.
  // Frequent state changes therefore cut the batch into small pieces.
  D3D_checkflushtricache();
  return device->SetRenderState(state, value) == D3D_OK ? 1 : 0;
}

int FogIndex(float z) {
  // A depth of 0.5 scales to 127.5 and rounds to entry 128. The test below is written as a
  // negation so that a NaN depth also ends at entry 0 and not outside the table.
  const float scaled = z * 255.0f;
  if (!(scaled > 0.0f)) return 0;  // depths outside 0 .. 1 take the nearest entry
  if (scaled >= 255.0f) return 255;
  return static_cast<int>(static_cast<double>(scaled) + 0.5);  // as lround for 0 < scaled < 255, without its call
}

// Fog is looked up before the bias is added, so a biased surface gets the same fog as one lying at
// the same depth without it. The specular colour bits are overwritten with 0; only the fog alpha
// remains.
void FogAndBias(D3DTLVERTEX* v) {
  v->specular = static_cast<uint32_t>(ucpGFogTable[FogIndex(v->sz)]) << 24;
  v->sz += nGZBias;
}

// Relies on VortelVertex and D3DTLVERTEX sharing one layout, as it copies the bytes unchanged. The
// caller must have made room already; there is no bounds check here.
void AddVertex(const VortelVertex* in) {
  D3DTLVERTEX& v = vpGtrivertexcache[nGnumtriverts];
  std::memcpy(&v, in, sizeof v);
  FogAndBias(&v);
  wpGtriindexcache[nGnumtriindices++] = static_cast<WORD>(nGnumtriverts++);
}

void D3D_rendersingletriangle(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c) {
  if (!device) return;
  // The flush comes before the first vertex, so a triangle is not split across two batches. With
  // 253 places the limit is 250: at 249 vertices one more triangle fits, at 252 the batch is drawn
  // first.
  if (nGnumtriverts > nGverticespercache - 3) D3D_flushtricache();
  AddVertex(a), AddVertex(b), AddVertex(c);
}

// Mesh triangles share no vertices in the batch: each copies the three its indices name.
void D3D_renderindexedtris(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  for (int32_t i = 0; i < count; ++i)
    D3D_rendersingletriangle(&v[idx[3 * i]], &v[idx[3 * i + 1]], &v[idx[3 * i + 2]]);
}

// The corners must come in order around the quad, as it is cut along the diagonal from a to c.
// Four vertices are stored and six indices written: with 4 vertices already in the batch these are
// 4, 5, 6, 4, 6, 7.
void D3D_rendersinglequad(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c, const VortelVertex* d) {
  if (!device) return;
  if (nGnumtriverts > nGverticespercache - 4) D3D_flushtricache();
  const int base = nGnumtriverts;
  for (const VortelVertex* v : {a, b, c, d}) {
    D3DTLVERTEX& slot = vpGtrivertexcache[nGnumtriverts++];
    std::memcpy(&slot, v, sizeof slot);
    FogAndBias(&slot);
  }
  for (int k : {0, 1, 2, 0, 2, 3}) wpGtriindexcache[nGnumtriindices++] = static_cast<WORD>(base + k);
}

void D3D_renderindexedquads(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  for (int32_t i = 0; i < count; ++i)
    D3D_rendersinglequad(&v[idx[4 * i]], &v[idx[4 * i + 1]], &v[idx[4 * i + 2]], &v[idx[4 * i + 3]]);
}

// The vertex batch becomes the caller's buffer of `bytes` / 32 vertices (the batch drawn first). A buffer too small
// for a quad, or larger than the index batch can address, is refused (0).
int D3D_settricachesize(int32_t bytes, void* buffer) {
  const int32_t vertices = bytes / static_cast<int32_t>(sizeof(D3DTLVERTEX));
  // The index array holds 8104 entries, so at 1.5 indices per vertex the limit is 5402 vertices,
  // which need at most 8103 indices.
  const int32_t most = static_cast<int32_t>(sizeof wpGtriindexcache / sizeof wpGtriindexcache[0]) * 2 / 3;
  if (!buffer || vertices < 4 || vertices > most) return 0;
  // The pending indices refer to the old buffer, so it is drawn before the switch. The new buffer
  // is used in place, not copied, and must live until it is replaced; D3D_createD3D goes back to
  // the module's own store.
  D3D_checkflushtricache();
  vpGtrivertexcache = static_cast<D3DTLVERTEX*>(buffer);
  nGverticespercache = vertices;
  return 1;
}

// Sends the caller's vertices to the device without the batch. The count is the number of
// vertices, not of lines or triangles. The cast is there because the Direct3D call takes a
// non-const pointer.
int DirectDraw(D3DPRIMITIVETYPE type, const void* vertices, DWORD count) {
  if (!device || !OpenScene()) return 0;
  return device->DrawPrimitive(type, D3DVT_TLVERTEX, const_cast<void*>(vertices), count, dwGRenderFlags) == D3D_OK
             ? 1
             : 0;
}

// ---- Direct3D ------------------------------------------------------------------------------------------------------
void D3D_clearclipregion() { nGWinX = nGWinY = nGWinW = nGWinH = 0; }

void D3D_setdefaultrenderstates() {
  // Opens and closes a scene directly on the device, so bGIn3DScene stays false and the first real
  // state or draw call opens its own. If the scene cannot begin, the device keeps its own
  // defaults.
  if (device->BeginScene() != D3D_OK) return;
  device->SetCurrentViewport(viewport);
  D3DDEVICEDESC hw{}, hel{};
  hw.dwSize = hel.dwSize = sizeof hw;
  device->GetCaps(&hw, &hel);
  // A zero colour model in the hardware description means the device is not a hardware one, so the
  // emulation's description is read in its place.
  const D3DDEVICEDESC& use = hw.dcmColorModel ? hw : hel;
  const bool modulateAlpha = use.dpcTriCaps.dwTextureBlendCaps & D3DPTBLENDCAPS_MODULATEALPHA;
  const struct {
    D3DRENDERSTATETYPE s;
    DWORD v;
  } defaults[] = {{D3DRENDERSTATE_COLORKEYENABLE, 0},
                  {D3DRENDERSTATE_ALPHABLENDENABLE, 1},
                  {D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
                  {D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
                  {D3DRENDERSTATE_ALPHATESTENABLE, 1},
                  {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER},
                  {D3DRENDERSTATE_ZENABLE, 1},
                  {D3DRENDERSTATE_ZWRITEENABLE, 1},
                  {D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL},
                  {D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1},
                  {D3DRENDERSTATE_TEXTUREMAG, D3DFILTER_LINEAR},
                  {D3DRENDERSTATE_TEXTUREMIN, D3DFILTER_LINEAR},
                  {D3DRENDERSTATE_TEXTUREMAPBLEND, modulateAlpha ? DWORD{D3DTBLEND_MODULATEALPHA} : DWORD{D3DTBLEND_MODULATE}},
                  {D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP},
                  {D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD},
                  {D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID},
                  {D3DRENDERSTATE_DITHERENABLE, 0},
                  {D3DRENDERSTATE_SPECULARENABLE, 0},
                  {D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_NONE},
                  {D3DRENDERSTATE_FOGENABLE, 0},
                  {D3DRENDERSTATE_FOGCOLOR, 0x010101},
                  {D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR},
                  {D3DRENDERSTATE_FOGTABLESTART, 0},
                  {D3DRENDERSTATE_FOGTABLEEND, 1}};
  for (const auto& d : defaults) device->SetRenderState(d.s, d.v);
  device->EndScene();
}

const GUID& DeviceGuid() {
  switch (nGDeviceType) {
    case -1:
    case 3: return IID_IDirect3DHALDevice;
    case 0: return IID_IDirect3DRampDevice;
    case 1: return IID_IDirect3DRGBDevice;
    case 2: return IID_IDirect3DMMXDevice;
  }
  // The abort can return, when one is already running or when it is held for the caller's thread,
  // so a valid GUID must still follow.
  D3D_abortmessage("D3D device type not recognised\n");
  return IID_IDirect3DRGBDevice;
}

// An earlier device is released first, as D3D_createD3D calls this twice. A missing back buffer is
// treated like a failed creation and is fatal.
int D3D_createdevice() {
  if (device) ReleaseOf(device);
  const GUID& type = DeviceGuid();
  if (!d3dback || d3d->CreateDevice(type, d3dback, &device) != D3D_OK)
    D3D_abortmessage("D3DINIT D3D_createD3D() IDirect3D2_CreateDevice failed .\n");
  return device ? 1 : 0;
}

// Each failure here is mild: a message is printed, both interfaces are released and 0 is returned,
// and the module goes on without a depth buffer. sGD3DDeviceInfo.zdepth must already be filled in.
int D3D_createzbuffer(int32_t width, int32_t height) {
  if (!sGD3DDeviceInfo.zdepth) {
    std::printf("zbuffer depth = 0\n");
    return 0;
  }
  const bool hw = nGDeviceType == 3 || nGDeviceType == -1;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_ZBUFFERBITDEPTH;
  desc.dwWidth = static_cast<DWORD>(width), desc.dwHeight = static_cast<DWORD>(height);
  desc.dwZBufferBitDepth = static_cast<DWORD>(sGD3DDeviceInfo.zdepth);
  desc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | (hw ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY);
  HRESULT r = d3dddraw->CreateSurface(&desc, &zbuffer, nullptr);
  if (r != DD_OK) {
    if (r == DDERR_OUTOFMEMORY || r == DDERR_OUTOFVIDEOMEMORY)
      std::printf("There was not enough video memory to create the Z-buffer surface.\nPlease restart the program "
                  "and try another fullscreen mode with less resolution or lower bit depth.\n");
    else
      std::printf("CreateSurface for Z-buffer failed %d.\n", static_cast<int>(r));
    return 0;
  }
  zbuffer->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<LPVOID*>(&zbuffer2));
  // The depth buffer belongs to the back surface from here on, so D3D_killD3D has to detach it
  // before either is released.
  r = d3dback->AddAttachedSurface(zbuffer);
  if (r != DD_OK) {
    std::printf("AddAttachedBuffer failed for Z-Buffer %d.\n", static_cast<int>(r));
    ReleaseOf(zbuffer2), ReleaseOf(zbuffer);
    return 0;
  }
  DDSURFACEDESC got{};
  got.dwSize = sizeof got;
  r = zbuffer->GetSurfaceDesc(&got);
  if (r != DD_OK) {
    std::printf("Failed to get surface description of Z buffer %d.\n", static_cast<int>(r));
    ReleaseOf(zbuffer2), ReleaseOf(zbuffer);
    return 0;
  }
  // The surface is asked where it really lies, since that is what decides below. A hardware device
  // cannot draw with a depth buffer in system memory, so such a buffer is detached and given up.
  sGD3DDeviceInfo.zinvideomemory = (got.ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) ? 1 : 0;
  if (hw && !sGD3DDeviceInfo.zinvideomemory) {
    std::printf("Could not fit the Z-buffer in video memory for this hardware device.\n");
    d3dback->DeleteAttachedSurface(0, zbuffer);
    ReleaseOf(zbuffer2), ReleaseOf(zbuffer);
    return 0;
  }
  return 1;
}

// Clears the whole record first, including the two depth buffer fields, so it must run before
// D3D_createzbuffer writes them.
void FillDeviceInfo() {
  D3DDEVICEDESC hw{}, hel{};
  hw.dwSize = hel.dwSize = sizeof hw;
  device->GetCaps(&hw, &hel);
  D3DDeviceInfo& i = sGD3DDeviceInfo;
  i = D3DDeviceInfo{};
  i.hardware3d = hardware3d;
  const D3DDEVICEDESC& d = hw.dcmColorModel ? hw : hel;
  const DWORD z = d.dwDeviceZBufferBitDepth;
  // The mask may name several depths and the deepest is taken: a device offering 16 and 24 bits
  // gets 24. With none, zdepth is 0 and no depth buffer is made.
  i.zdepth = (z & DDBD_32) ? 32 : (z & DDBD_24) ? 24 : (z & DDBD_16) ? 16 : (z & DDBD_8) ? 8 : 0;
  // An emulation device reports only depth and perspective. The blending, shading and antialias
  // fields stay 0 because of the early return.
  if (!hw.dcmColorModel) {
    i.renderdepths = static_cast<int32_t>(hel.dwDeviceRenderBitDepth);
    i.perspective = (hel.dpcTriCaps.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) ? 1 : 0;
    return;
  }
  const D3DPRIMCAPS& c = hw.dpcTriCaps;
  i.renderdepths = static_cast<int32_t>(hw.dwDeviceRenderBitDepth);
  i.perspective = (c.dwTextureCaps & D3DPTEXTURECAPS_PERSPECTIVE) ? 1 : 0;
  i.alphashading = (c.dwShadeCaps & (D3DPSHADECAPS_ALPHAFLATBLEND | D3DPSHADECAPS_ALPHAGOURAUDBLEND |
                                     D3DPSHADECAPS_ALPHAPHONGBLEND)) ? 1 : 0;
  i.gouraudalpha = (c.dwShadeCaps & (D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_ALPHAPHONGBLEND)) ? 1 : 0;
  i.alphatextures = (c.dwTextureCaps & D3DPTEXTURECAPS_ALPHA) ? 1 : 0;
  i.modulatealpha = (c.dwTextureBlendCaps & D3DPTBLENDCAPS_MODULATEALPHA) ? 1 : 0;
  i.gouraudcolour = (c.dwShadeCaps & (D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_COLORPHONGRGB)) ? 1 : 0;
  i.gouraudspecular = (c.dwShadeCaps & (D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_SPECULARPHONGRGB)) ? 1 : 0;
  i.additive = ((c.dwSrcBlendCaps & D3DPBLENDCAPS_SRCALPHA) && (c.dwDestBlendCaps & D3DPBLENDCAPS_ONE) &&
                i.gouraudcolour) ? 1 : 0;
  // Two independent bits: 1 for sort-dependent and 2 for sort-independent antialiasing, so 3 means
  // both and 0 neither.
  i.antialias = ((c.dwRasterCaps & D3DPRASTERCAPS_ANTIALIASSORTDEPENDENT) ? 1 : 0) +
                ((c.dwRasterCaps & D3DPRASTERCAPS_ANTIALIASSORTINDEPENDENT) ? 2 : 0);
}

// Builds the Direct3D side on the surfaces that SetDisplay has just made. The order counts:
// device, its abilities, depth buffer, device again, then the objects tied to that final device,
// and last the default states, which need the viewport.
int D3D_createD3D() {
  if (!d3dddraw || d3dddraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&d3d)) != DD_OK) {
    D3D_abortmessage("D3DINIT D3D_createD3D() Creation of IDirect3D2 failed.\nCheck DX5 installed.\n");
    return 0;
  }
  if (!D3D_createdevice()) return 0;
  FillDeviceInfo();
  if (sGD3DDeviceInfo.zdepth && D3D_createzbuffer(nGD3DWidth, nGD3DHeight)) sGD3DDeviceInfo.zpresent = 1;
  zpresent = sGD3DDeviceInfo.zpresent;
  // The first device served only to learn which depth it supports. Direct3D takes up a depth
  // buffer attached to the render target when the device is created, so the device is made again
  // now that one is attached.
  if (!D3D_createdevice()) return 0;
  D3D_enumtextureformats();
  d3d->CreateViewport(&viewport, nullptr);
  device->AddViewport(viewport);
  D3DVIEWPORT2 vp{};
  vp.dwSize = sizeof vp;
  vp.dwWidth = static_cast<DWORD>(nGD3DWidth), vp.dwHeight = static_cast<DWORD>(nGD3DHeight);
  // Keeps the clip volume in the screen's proportions: 640 x 480 gives 0.75, so y runs from 0.75
  // down over a height of 1.5 while x spans 2. A zero width falls back to 1 and avoids the
  // division.
  const float aspect = nGD3DWidth ? static_cast<float>(nGD3DHeight) / static_cast<float>(nGD3DWidth) : 1.0f;
  vp.dvClipX = -1.0f, vp.dvClipY = aspect, vp.dvClipWidth = 2.0f, vp.dvClipHeight = 2.0f * aspect;
  vp.dvMinZ = 0.0f, vp.dvMaxZ = 1.0f;
  viewport->SetViewport2(&vp);
  device->SetCurrentViewport(viewport);
  d3d->CreateMaterial(&background, nullptr);
  D3DMATERIAL m{};
  m.dwSize = sizeof m;
  m.dwRampSize = 1;
  // The background material is what a clear paints with. It starts black because its colours are
  // zeroed, and state 3 changes it later.
  background->SetMaterial(&m);
  background->GetHandle(device, &backgroundHandle);
  viewport->SetBackground(backgroundHandle);
  D3D_setdefaultrenderstates();
  D3D_clearclipregion();
  D3D_settricachesize(static_cast<int32_t>(sizeof trivertexstore), trivertexstore);
  d3dalive = true;
  return 1;
}

// Undoes D3D_createD3D in reverse: scene, textures, depth buffer, then material, viewport, device
// and Direct3D itself. It must run before D3D_releasesurfaces, as detaching the depth buffer needs
// the back surface. It may be called with nothing created, since null objects are skipped.
void D3D_killD3D() {
  if (D3D_alive() && bGIn3DScene) D3D_endrender();
  TReset();
  if (zbuffer && d3dback) d3dback->DeleteAttachedSurface(0, zbuffer);
  ReleaseOf(zbuffer2);
  ReleaseOf(zbuffer);
  ReleaseOf(background);
  ReleaseOf(viewport);
  ReleaseOf(device);
  ReleaseOf(d3d);
  d3dalive = false;
  bGIn3DScene = false;
  nGnumtriverts = nGnumtriindices = 0;
}

HRESULT MakeSurface(DDSURFACEDESC* desc, LPDIRECTDRAWSURFACE* out) { return d3dddraw->CreateSurface(desc, out, nullptr); }

// Takes the old Direct3D objects and surfaces down, then makes the surfaces for the mode, windowed
// or full screen, and Direct3D on top. A failure goes into d3dstatus for VORTEL_setvideomode to
// judge.
void SetDisplay(int mode, int pages) {
  if (mode < 0 || mode >= 30) mode = 1;  // an index past the list takes the standard mode
  const D3DDisplayMode& m = d3ddisplaymodes[mode];
  D3D_killD3D();
  D3D_releasesurfaces();
  nGD3DWidth = m.width, nGD3DHeight = m.height;
  const DWORD bits = m.bits == 15 ? 16 : static_cast<DWORD>(m.bits);
  d3dstatus = 0;
  if (!d3dddraw || !nGD3DWidth || !nGD3DHeight) {
    d3dstatus = DDERR_INVALIDMODE;
    return;
  }
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  // In a window, the front surface is the whole desktop and the back buffer a separate off-screen
  // surface of the mode's size, which is copied over when shown. In full screen both belong to one
  // flipping chain.
  if (d3ddesktopmode) {
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    HRESULT r = MakeSurface(&desc, &d3dprimary);
    const char* noRoom = "There was not enough video memory to create the rendering surface.\nTo run this program in a "
                         "window of this size, please adjust your display settings for a smaller desktop area or a "
                         "lower palette size and restart the program.";
    if (r == DDERR_OUTOFMEMORY || r == DDERR_OUTOFVIDEOMEMORY) std::printf("%s", noRoom);
    else if (r != DD_OK) std::printf("CreateSurface for window front buffer failed %8x.\n", static_cast<unsigned>(r));
    if (d3dprimary) d3dprimary->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<LPVOID*>(&d3dsurface[1]));
    DDSURFACEDESC back{};
    back.dwSize = sizeof back;
    back.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    back.dwWidth = static_cast<DWORD>(nGD3DWidth), back.dwHeight = static_cast<DWORD>(nGD3DHeight);
    back.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | (nGDeviceType == 3 ? DDSCAPS_VIDEOMEMORY : 0);
    r = MakeSurface(&back, &d3dback);
    if (r == DDERR_OUTOFMEMORY || r == DDERR_OUTOFVIDEOMEMORY) std::printf("%s\n", noRoom);
    else if (r != DD_OK) std::printf("CreateSurface for window back buffer failed %8x.\n", static_cast<unsigned>(r));
    if (r != DD_OK) d3dstatus = r;
  } else {
    HRESULT r = d3dddraw->SetDisplayMode(static_cast<DWORD>(nGD3DWidth), static_cast<DWORD>(nGD3DHeight), bits, 0, 0);
    // The player is at another program: nothing is made at the desktop's size; the mode is asked for again.
    if (r == DDERR_NOEXCLUSIVEMODE) {
      d3dstatus = r;
      return;
    }
    if (r != DD_OK) d3dstatus = r;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    // The front surface is not counted, so 3 pages ask for 2 back buffers. One page or fewer still
    // gets 1, because a flipping chain needs at least one.
    desc.dwBackBufferCount = static_cast<DWORD>(pages > 1 ? pages - 1 : 1);
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE |
                          (hardware3d ? DDSCAPS_VIDEOMEMORY : 0);
    // When video memory runs out the chain is shortened by one buffer at a time and tried again,
    // down to a single back buffer. Any other error ends the loop at once.
    while ((r = MakeSurface(&desc, &d3dprimary)) == DDERR_OUTOFVIDEOMEMORY && desc.dwBackBufferCount >= 2)
      --desc.dwBackBufferCount;
    if (r != DD_OK) d3dstatus = r;
    if (d3dprimary && !d3dback) {
      DDSCAPS caps{DDSCAPS_BACKBUFFER};
      d3dprimary->GetAttachedSurface(&caps, &d3dback);
    }
    if (d3dprimary) d3dprimary->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<LPVOID*>(&d3dsurface[1]));
  }
  if (d3dback) d3dback->QueryInterface(IID_IDirectDrawSurface2, reinterpret_cast<LPVOID*>(&d3dsurface[2]));
  // Made even when a surface failed: without a back buffer the device cannot be, and that is fatal.
  D3D_createD3D();
}

// Clears to the background colour set through state 3. Depth is included only when a depth buffer
// exists, since asking to clear a missing one would fail the call.
int D3D_clearbackbuffer(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!viewport) return 0;
  D3DRECT r{x, y, w, h};
  if (w == 0) r = D3DRECT{0, 0, nGD3DWidth, nGD3DHeight};
  return viewport->Clear(1, &r, D3DCLEAR_TARGET | (zpresent ? D3DCLEAR_ZBUFFER : 0)) == D3D_OK ? 1 : 0;
}

int D3D_showbackbuffer() {
  if (!d3dprimary || !d3dback) return 0;
  HRESULT r;
  if (!d3ddesktopmode) {
    r = d3dprimary->Flip(nullptr, DDFLIP_WAIT);
    // A lost surface is not fatal: 0 tells the caller that nothing was shown, and state 35 brings
    // the surfaces back. Other errors end the program.
    if (r == DDERR_SURFACELOST) return 0;
    if (r != DD_OK) D3D_abortmessage("D3D Flipping complex display surface failed err %8x \n", static_cast<unsigned>(r));
    return 1;
  }
  RECT client{0, 0, nGD3DWidth, nGD3DHeight};
  if (d3dwindow) {
    GetClientRect(d3dwindow, &client);
    POINT origin{0, 0};
    ClientToScreen(d3dwindow, &origin);
    // The front surface is addressed in screen coordinates. A 640 x 480 client area at (100, 80)
    // becomes the rectangle from (100, 80) to (740, 560). The copy stretches the back buffer if
    // the window has another size.
    client.left += origin.x, client.right += origin.x, client.top += origin.y, client.bottom += origin.y;
  }
  RECT source{0, 0, nGD3DWidth, nGD3DHeight};
  r = d3dprimary->Blt(&client, d3dback, &source, DDBLT_WAIT, nullptr);
  if (r == DDERR_SURFACELOST) return 0;
  if (r != DD_OK) D3D_abortmessage("D3D showbackbuffer - error %8x \n", static_cast<unsigned>(r));
  return 1;
}

// A complete shutdown, also used before another display is chosen and on a fatal error. A held
// lock is let go first, because its surface is about to be released. It leaves no current card, so
// the next D3D_initcard selects one again.
intptr_t Restore() {
  if (userlock) {
    if (lockedsurface) lockedsurface->Unlock(nullptr);
    userlock = false;
    lockedsurface = nullptr;
    if (haveServices && services.hallock) services.hallock(0);
  }
  D3D_killD3D();
  nGCurrentCard = -1;
  if (viaWindowThread) D3D_killddraw();
  else D3D_killddrawSA();
  return 1;
}

// Gives the text to the debugger and the console, gives the display back, then shows the message
// and ends the process. The message service gets the format string itself, not the finished text.
void AbortWithText(const std::string& text, const char* format) {
  // Restore may meet errors of its own; with this set, D3D_abortmessage ignores them and does not
  // start a second shutdown.
  aborting = 1;
  OutputDebugStringA(text.c_str());
  std::printf("%s", text.c_str());
  std::fflush(stdout);
  Restore();
  if (haveServices && services.halmessage) services.halmessage(0, format);
  aborting = 0;
  ExitProcess(0);
}

// Does not return in the normal case, but it does while an abort is running or when the error is
// held for the caller's thread. Code after a call must therefore cope with going on. Texts longer
// than 511 characters are cut.
void D3D_abortmessage(const char* format, ...) {
  if (aborting) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (inDisplayHandler && viaWindowThread) {
    // The first fatal error of the handler is the one given.
    if (heldAbortText.empty()) heldAbortText = text, heldAbortFormat = format;
    return;
  }
  AbortWithText(text, format);
}

// Stretches a curve of 64 fog amounts to 256 entries by linear interpolation and inverts it, since
// the device wants 255 for no fog. Entry 128 falls at about 31.6 on the curve, so it blends points
// 31 and 32 with a weight of about 0.62 on the second.
void FogTable64To256(const uint8_t* curve) {
  for (int j = 0; j < 256; ++j) {
    const float t = static_cast<float>(j) * (1.0f / 255.0f) * 63.0f;
    int k = static_cast<int>(t);
    if (k > 63) k = 63;
    const float f = t - static_cast<float>(k);
    int v = curve[k];
    // Point 63 has no successor, so it is taken as it stands; reading curve[k + 1] there would run
    // past the end.
    if (f > 0.0f && k < 63) v = static_cast<int>(static_cast<float>(curve[k]) + static_cast<float>(curve[k + 1] - curve[k]) * f);
    ucaGFogTable256[j] = static_cast<uint8_t>(255 - v);
  }
}

// Four steps per doubling, growing roughly geometrically: index 0 gives 8/8 = 1, index 3 gives 8/5
// = 1.6, index 4 gives 16/8 = 2, and index 63 gives 262144/5 = 52428.8.
float D3D_FogTableIndexToW(int i) { return std::ldexp(1.0f, 3 + i / 4) / static_cast<float>(8 - i % 4); }

void D3D_FogGenerateExpTable() {
  const double d = nGFogDensity;
  // Scales the curve so that its last point reaches exactly full fog, however low the density. The
  // clamp in the loop then catches only rounding.
  const double scale = 1.0 / (1.0 - std::exp(-d * D3D_FogTableIndexToW(63)));
  for (int i = 0; i < 64; ++i) {
    double f = (1.0 - std::exp(-d * D3D_FogTableIndexToW(i))) * scale;
    f = f < 0 ? 0 : (f > 1 ? 1 : f);
    ucaGFogTable64[i] = static_cast<uint8_t>(f * 255.0);
  }
  FogTable64To256(ucaGFogTable64);
}

// Translates the interface's blend numbers to Direct3D's. There is no range check, so callers must
// pass 0 to 9, as states 404 and 405 do.
int32_t BlendOf(intptr_t value) {
  static const int32_t list[10] = {D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                   D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLEND_SRCCOLOR,
                                   D3DBLEND_DESTCOLOR, D3DBLEND_INVSRCCOLOR, D3DBLEND_INVDESTCOLOR};
  return list[value];
}

// Runs when the module is loaded, before an entry point can be called. Being defined after the
// tables it fills, it also runs after their own initialisation.
struct Init {
  Init() {
    PutWord(0, 0x44334435);
    PutWord(4, 128);
    PutWord(8, kVortelVersion);
    // 255 means no fog, so vertices come out unfogged until a fog table is loaded or generated.
    for (int i = 0; i < 256; ++i) ucaGFogTable256[i] = 255;
    for (int& m : nGtexturemodeconversion) m = -1;  // nothing is supported before a device exists
    // Triangle i of a fan is (0, i, i + 1): the first is 0, 1, 2 and the 34th is 0, 34, 35. That
    // fills 102 of the 104 entries.
    for (int i = 1; i <= 34; ++i) fanindices[3 * (i - 1)] = 0, fanindices[3 * (i - 1) + 1] = static_cast<WORD>(i),
                                  fanindices[3 * (i - 1) + 2] = static_cast<WORD>(i + 1);
  }
} init;

}  // namespace

// ---- entry points ---------------------------------------------------------------------------------------------------
// Declared with the types of the library's table slots they are bound to: a definition that differs does not build
// (a call through a mismatched type is undefined).
template <typename Slot>
using Entry = std::remove_pointer_t<Slot>;
EXPORT Entry<decltype(VortelDriver::about)> VORTEL_about;
EXPORT Entry<decltype(VortelDriver::is)> VORTEL_is;
EXPORT Entry<decltype(VortelDriver::init)> VORTEL_init;
EXPORT Entry<decltype(VortelDriver::restore)> VORTEL_restore;
EXPORT Entry<decltype(VortelDriver::selectdisplay)> VORTEL_selectdisplay;
EXPORT Entry<decltype(VortelDriver::setvideomode)> VORTEL_setvideomode;
EXPORT Entry<decltype(VortelDriver::talloc)> VORTEL_talloc;
EXPORT Entry<decltype(VortelDriver::tupdate)> VORTEL_tupdate;
EXPORT Entry<decltype(VortelDriver::treset)> VORTEL_treset;
EXPORT Entry<decltype(VortelDriver::window)> VORTEL_window;
EXPORT Entry<decltype(VortelDriver::clearwindow)> VORTEL_clearwindow;
EXPORT Entry<decltype(VortelDriver::flushwindow)> VORTEL_flushwindow;
EXPORT Entry<decltype(VortelDriver::pageflip)> VORTEL_pageflip;
EXPORT Entry<decltype(VortelDriver::idle)> VORTEL_idle;
EXPORT Entry<decltype(VortelDriver::sync)> VORTEL_sync;
EXPORT Entry<decltype(VortelDriver::clip)> VORTEL_clip;
EXPORT Entry<decltype(VortelDriver::setstate)> VORTEL_setstate;
EXPORT Entry<decltype(VortelDriver::settexture)> VORTEL_settexture;
EXPORT Entry<decltype(VortelDriver::lockwindow)> VORTEL_lockwindow;
EXPORT Entry<decltype(VortelDriver::unlockwindow)> VORTEL_unlockwindow;
EXPORT Entry<decltype(VortelDriver::readrect)> VORTEL_readrect;
EXPORT Entry<decltype(VortelDriver::writerect)> VORTEL_writerect;
EXPORT Entry<decltype(VortelDriver::drawquad)> VORTEL_drawquad;
EXPORT Entry<decltype(VortelDriver::drawquadmesh)> VORTEL_drawquadmesh;
EXPORT Entry<decltype(VortelDriver::drawtri)> VORTEL_drawtri;
EXPORT Entry<decltype(VortelDriver::drawtrimesh)> VORTEL_drawtrimesh;
EXPORT Entry<decltype(VortelDriver::drawtristrip)> VORTEL_drawtristrip;
EXPORT Entry<decltype(VortelDriver::drawtrifan)> VORTEL_drawtrifan;
EXPORT Entry<decltype(VortelDriver::drawline)> VORTEL_drawline;
EXPORT Entry<decltype(VortelDriver::drawlinemesh)> VORTEL_drawlinemesh;
EXPORT Entry<decltype(VortelDriver::drawlinestrip)> VORTEL_drawlinestrip;
EXPORT Entry<decltype(VortelDriver::drawpoint)> VORTEL_drawpoint;
EXPORT Entry<decltype(VortelDriver::drawpointstrip)> VORTEL_drawpointstrip;
EXPORT Entry<decltype(VortelDriver::drawpointmesh)> VORTEL_drawpointmesh;
EXPORT Entry<VortelListsFn> drvd3d_lists;

// Fills in the fixed words and selects a display if none is selected yet. The caller gets the
// module's static record, which must not be freed and which later calls go on changing.
EXPORT intptr_t VORTEL_about() {
  about[12] |= 0x0F;
  const int32_t words[] = {8, 256, 1, 8, 256, 1, 0};
  for (int i = 0; i < 7; ++i) PutWord(16 + 4 * i, words[i]);
  PutWord(44, 9);
  PutWord(52, 4);
  // The three list words held 32-bit addresses; a 64-bit address does not fit, so they stay 0 and the lists
  // are reached through drvd3d_lists.
  PutWord(48, 0), PutWord(56, 0), PutWord(64, 0);
  PutWord(60, nGNumModes);
  // Comes after the mode count is written, because starting the display counts the modes anew and
  // updates that word.
  D3D_initcard();
  return reinterpret_cast<intptr_t>(about);
}

// The lists the capability record names: 0 texture types, 1 palette types, 2 display modes.
EXPORT const void* drvd3d_lists(int32_t which) {
  switch (which) {
    case 0: return d3dtexturetypes;
    case 1: return d3dcluttypes;
    case 2: return d3ddisplaymodes;
  }
  return nullptr;
}

// A probe that leaves the module's own state alone: it creates a DirectDraw object, asks for the
// Direct3D 2 interface and releases both again. The result is 80 when that works and 0 otherwise.
EXPORT intptr_t VORTEL_is() {
  LPDIRECTDRAW dd = nullptr;
  if (DirectDrawCreate(nullptr, &dd, nullptr) != DD_OK || !dd) return 0;
  winapi::d3d::Install();
  intptr_t result = 0;
  LPDIRECTDRAW2 dd2 = nullptr;
  if (dd->QueryInterface(IID_IDirectDraw2, reinterpret_cast<LPVOID*>(&dd2)) == DD_OK) {
    LPDIRECT3D2 probe = nullptr;
    if (dd2->QueryInterface(IID_IDirect3D2, reinterpret_cast<LPVOID*>(&probe)) == DD_OK) {
      probe->Release();
      result = 80;
    }
    dd2->Release();
  }
  dd->Release();
  return result;
}

// Only lists the devices and returns their number. Starting one is left to VORTEL_selectdisplay or
// to the first call that needs a display.
EXPORT intptr_t VORTEL_init() { return D3D_enumdisplaycards(); }
EXPORT int32_t VORTEL_selectdisplay(int32_t index) { return SelectDisplay(index); }
EXPORT intptr_t VORTEL_restore() { return Restore(); }

EXPORT int32_t VORTEL_setvideomode(int32_t mode, int32_t pages, int32_t) {
  if (bGIn3DScene) D3D_abortmessage("D3D Setting videomode in 3d scene !!!!\n");
  D3D_initcard();
  if (!d3dddraw) return 0;
  // A mode cannot be set while the player is at another program (the game may be switched away from while it
  // starts): it is set once the game's window is in front again, as the library does with its own modes.
  for (bool told = false;; told = true) {
    if (viaWindowThread) RunOnWindowThread(kSetDisplay, static_cast<WPARAM>(mode), pages);
    else SetDisplay(mode, pages);
    // Loops only while another program holds the display. It also stops when the window no longer
    // exists, since that window could not come to the front again.
    if (d3dstatus != DDERR_NOEXCLUSIVEMODE || (d3dwindow && !IsWindow(d3dwindow))) break;
    if (!told) {
      std::printf("The display mode waits for the game's window to be in front again.\n");
      std::fflush(stdout);
    }
    Sleep(100);
    // Gives the services their turn during the wait, as the main thread is not returning to the
    // game here.
    if (haveServices && services.halruntasks) services.halruntasks();
    // A program asked to end meanwhile (its window closed, a terminate signal) leaves the mode unset and ends.
    MSG quit;
    // The quit message is only looked at, not removed, so the program's own message loop still
    // finds it.
    if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) return 0;
  }
  if (d3dstatus != 0) D3D_abortmessage("D3D_setdisplay - error\n");
  return 1;
}

// Selects the surface that VORTEL_lockwindow will lock. Window 1 is the front, 2 the back and 3
// the depth buffer; a number with no surface behind it leaves no window and returns 0.
EXPORT int32_t VORTEL_window(int32_t index) {
  if (index == 3) d3dcurrentwindow = zbuffer2;
  else d3dcurrentwindow = (index >= 0 && index < 8) ? d3dsurface[index] : nullptr;
  return d3dcurrentwindow ? 1 : 0;
}

// Only remembers the rectangle for VORTEL_clearwindow; drawing is not limited to it.
EXPORT int32_t VORTEL_clip(int32_t x, int32_t y, int32_t w, int32_t h) {
  nGWinX = x, nGWinY = y, nGWinW = w, nGWinH = h;
  return 1;
}

EXPORT intptr_t VORTEL_clearwindow() { return D3D_clearbackbuffer(nGWinX, nGWinY, nGWinW, nGWinH); }
EXPORT intptr_t VORTEL_flushwindow() { return D3D_endrender(); }

// The scene is ended first, so that triangles still in the batch reach the back buffer before it
// is shown.
EXPORT intptr_t VORTEL_pageflip() {
  if (bGIn3DScene) D3D_endrender();
  if (userlock) D3D_abortmessage("D3D pageflip called in while locked\n");
  return D3D_showbackbuffer();
}

// Ends the open scene, so pending drawing is in the surface before its pixels are touched. The
// record returned is static and is overwritten by the next lock.
EXPORT VortelLock* VORTEL_lockwindow() {
  if (userlock) D3D_abortmessage("D3D lock called while locked\n");
  if (bGIn3DScene) D3D_endrender();
  // Announced before the surface is locked and taken back on failure, so each hallock(1) is
  // matched by a hallock(0), here or in the unlock.
  if (haveServices && services.hallock) services.hallock(1);
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  HRESULT r = d3dcurrentwindow ? d3dcurrentwindow->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) : DDERR_INVALIDOBJECT;
  if (r != DD_OK) {
    d3dstatus = r;
    if (haveServices && services.hallock) services.hallock(0);
    return nullptr;
  }
  auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
  // In a window the front surface covers the whole desktop, so the pointer is moved to the client
  // area's first pixel.
  if (d3ddesktopmode && d3dcurrentwindow == d3dsurface[1] && d3dwindow) {
    POINT origin{0, 0};
    ClientToScreen(d3dwindow, &origin);
    pixels += static_cast<ptrdiff_t>(origin.y) * desc.lPitch + static_cast<ptrdiff_t>(origin.x) * 2;
  }
  lockinfo.pixels = pixels;
  lockinfo.pitch = desc.lPitch;
  lockinfo.width = nGD3DWidth;
  lockinfo.height = nGD3DHeight;
  const DDPIXELFORMAT& pf = desc.ddpfPixelFormat;
  // The depth test must come first: the depth bit count shares its storage with the RGB bit count,
  // and a 16-bit depth buffer would otherwise pass for a colour surface. Depth surfaces report
  // their bit depth as the format.
  if (d3dcurrentwindow == zbuffer2 && zbuffer2) lockinfo.format = static_cast<int32_t>(pf.dwZBufferBitDepth);
  else if (pf.dwRGBBitCount == 16) lockinfo.format = pf.dwGBitMask == 0x07E0 ? 4 : 11;
  else if (pf.dwRGBBitCount == 32) lockinfo.format = 5;
  userlock = true;
  // Remembered separately, so the unlock reaches the right surface even when VORTEL_window selects
  // another in between.
  lockedsurface = d3dcurrentwindow;
  return &lockinfo;
}

// Calling it without a lock is harmless and counts as success.
EXPORT int32_t VORTEL_unlockwindow(VortelLock* record) {
  if (!userlock || !lockedsurface) return 1;
  lockedsurface->Unlock(record ? record->pixels : nullptr);
  userlock = false;
  lockedsurface = nullptr;
  if (haveServices && services.hallock) services.hallock(0);
  return 1;
}

namespace {
// Copies between the current window and a tightly packed buffer, holding the lock for the whole
// copy. A negative corner, an empty size or a null buffer copies nothing yet still returns 1; only
// a failed lock returns 0.
int32_t CopyRect(int32_t x, int32_t y, int32_t w, int32_t h, void* buffer, bool read) {
  VortelLock* l = VORTEL_lockwindow();
  if (!l) return 0;
  const int32_t bpp = l->format == 5 ? 4 : 2;
  // A 32-bit depth buffer goes to and from the caller's 16-bit depth values as their high halves.
  const bool wideDepth = lockedsurface == zbuffer2 && zbuffer2 && l->format == 32;
  // Rectangles reaching outside the surface are cut to it, so neither side is overrun.
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  lockedsurface->GetSurfaceDesc(&desc);
  const int32_t sw = static_cast<int32_t>(desc.dwWidth), sh = static_cast<int32_t>(desc.dwHeight);
  if (buffer && w > 0 && h > 0 && x >= 0 && y >= 0) {
    // Only the part on the surface is copied, while the buffer keeps the caller's row length. With
    // w = 100 at x = 600 on a 640-wide surface, 40 pixels are copied per row and the buffer still
    // advances by 100.
    const int32_t cw = std::min(w, sw - x), ch = std::min(h, sh - y);
    for (int32_t row = 0; row < ch && cw > 0; ++row) {
      uint8_t* mem = static_cast<uint8_t*>(buffer) + static_cast<ptrdiff_t>(row) * w * bpp;
      if (wideDepth) {
        auto* depth = reinterpret_cast<uint32_t*>(l->pixels + static_cast<ptrdiff_t>(y + row) * l->pitch) + x;
        auto* values = reinterpret_cast<uint16_t*>(mem);
        for (int32_t k = 0; k < cw; ++k) {
          // Writing repeats the value in both halves, so 0xFFFF becomes 0xFFFFFFFF and the far
          // limit stays exactly at the far limit. Reading takes the high half, so a value written
          // comes back unchanged.
          if (read) values[k] = static_cast<uint16_t>(depth[k] >> 16);
          else depth[k] = static_cast<uint32_t>(values[k]) << 16 | values[k];
        }
        continue;
      }
      uint8_t* surface = l->pixels + static_cast<ptrdiff_t>(y + row) * l->pitch + static_cast<ptrdiff_t>(x) * bpp;
      if (read) std::memcpy(mem, surface, static_cast<size_t>(cw) * bpp);
      else std::memcpy(surface, mem, static_cast<size_t>(cw) * bpp);
    }
  }
  VORTEL_unlockwindow(l);
  return 1;
}
}  // namespace

EXPORT int32_t VORTEL_readrect(int32_t x, int32_t y, int32_t w, int32_t h, void* buffer) {
  return CopyRect(x, y, w, h, buffer, true);
}
EXPORT int32_t VORTEL_writerect(int32_t x, int32_t y, int32_t w, int32_t h, void* buffer) {
  return CopyRect(x, y, w, h, buffer, false);
}
EXPORT void VORTEL_idle() {}
EXPORT int32_t VORTEL_sync(int32_t) { return 0; }

// Makes the device's texture handle current (a scene opened and the batch drawn first); 0 when refused.
int D3D_changetexture(D3DTEXTUREHANDLE handle) { return D3D_renderstate(D3DRENDERSTATE_TEXTUREHANDLE, handle); }

// The handle is a texture record's address and is not checked, so one from before a VORTEL_treset
// must not be passed. Zero selects no texture.
EXPORT int32_t VORTEL_settexture(intptr_t handle) {
  auto* t = reinterpret_cast<D3DTextureRec*>(handle);
  if (!t) {
    if (tpGFirstNonTransTexture) D3D_changetexture(tpGFirstNonTransTexture->handle);
    return D3D_changetexture(0);
  }
  return D3D_changetexture(t->handle);
}

// Sets one numbered state. States that go to the device open a scene and flush the batch through
// D3D_renderstate. Most cases return 1 even when the device refused, so the result mainly tells
// whether the state and value are known; an unknown state gives 0.
EXPORT intptr_t VORTEL_setstate(int32_t state, intptr_t value) {
  switch (state) {
    case 0: case 5: case 11: case 16: case 17: return 1;
    case 1: VORTEL_settexture(value); return 1;
    case 2:
      if (value == 0) D3D_renderstate(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
      else if (value == 2) D3D_renderstate(D3DRENDERSTATE_CULLMODE, D3DCULL_CW);
      else if (value == 1) D3D_renderstate(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
      else return 0;
      return 1;
    case 3:
      if (background) {
        D3DMATERIAL m{};
        m.dwSize = sizeof m;
        // The value is 0xRRGGBB, each byte scaled to 0 .. 1. This changes what later clears paint,
        // not what is already on screen.
        m.diffuse = {((value >> 16) & 255) / 255.0f, ((value >> 8) & 255) / 255.0f, (value & 255) / 255.0f, 0.0f};
        m.ambient = m.diffuse;
        m.dwRampSize = 1;
        background->SetMaterial(&m);
      }
      return 1;
    case 4:
      D3D_renderstate(D3DRENDERSTATE_ZWRITEENABLE, value ? 1 : 0);
      // Depth testing and depth writing are switched together here; state 106 switches the writing
      // alone.
      D3D_renderstate(D3DRENDERSTATE_ZENABLE, value ? 1 : 0);
      D3D_renderstate(D3DRENDERSTATE_ZFUNC, value ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
      return 1;
    case 6: D3D_renderstate(D3DRENDERSTATE_SHADEMODE, value ? D3DSHADE_GOURAUD : D3DSHADE_FLAT); return 1;
    case 7:
      if (value != 0 && value != 1) return 0;
      D3D_renderstate(D3DRENDERSTATE_TEXTUREMAG, value ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
      D3D_renderstate(D3DRENDERSTATE_TEXTUREMIN, value ? D3DFILTER_LINEAR : D3DFILTER_NEAREST);
      return 1;
    case 9:
      if (!D3D_renderstate(D3DRENDERSTATE_ANTIALIAS, static_cast<DWORD>(value))) return 0;
      // The device is told in any case, but asking for antialiasing on a device without it reports
      // 0.
      return (value && !sGD3DDeviceInfo.antialias) ? 0 : 1;
    case 10:
      if (value == 0) {
        D3D_renderstate(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        D3D_renderstate(D3DRENDERSTATE_COLORKEYENABLE, 0);
      } else if (value == 2) {
        D3D_renderstate(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
      } else if (value == 1) {
        return 0;
      }
      return 1;
    case 13:
      if (value == 0) D3D_renderstate(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_CLAMP);
      else if (value == 1) D3D_renderstate(D3DRENDERSTATE_TEXTUREADDRESS, D3DTADDRESS_WRAP);
      return 1;
    // Larger values give thinner fog: 50 makes the density 0.02. Zero keeps the old density. The
    // table itself is rebuilt only when state 21 is set to 4.
    case 14: nGFogDensity = value ? 1.0f / static_cast<float>(value) : nGFogDensity; return 1;
    case 15:
      nGFogColour = static_cast<uint32_t>(value) & 0xFFFFFF;
      D3D_renderstate(D3DRENDERSTATE_FOGCOLOR, nGFogColour);
      return 1;
    // Read when DirectDraw starts and when a mode is set, so it should be given before either;
    // changing it does not alter the display already running.
    case 18: d3ddesktopmode = static_cast<int32_t>(value); return 1;
    case 19:
      if (value) {
        // The structure is copied, so the caller's need not outlive the call, but the functions it
        // points to must. A null value leaves the earlier services in place.
        services = *reinterpret_cast<const VortelServices*>(value);
        haveServices = true;
      }
      return 1;
    case 21:
      if (value == 0) {
        D3D_renderstate(D3DRENDERSTATE_FOGENABLE, 0);
        D3D_renderstate(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
      } else if (value == 1) {
        D3D_renderstate(D3DRENDERSTATE_FOGENABLE, 1);
        D3D_renderstate(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE);
      } else if (value == 4) {
        D3D_FogGenerateExpTable();
      }
      return 1;
    case 22: case 23: return 1;
    case 25: d3dwindow = reinterpret_cast<HWND>(value); return 1;
    case 35: D3D_restoresurfaces(); return 1;
    case 36:
      D3D_renderstate(D3DRENDERSTATE_ALPHATESTENABLE, value ? 1 : 0);
      D3D_renderstate(D3DRENDERSTATE_ALPHAFUNC, value ? D3DCMP_GREATER : D3DCMP_ALWAYS);
      // With the reference at 0 and the test at "greater", pixels whose alpha is exactly 0 are
      // dropped and write neither colour nor depth.
      if (value) D3D_renderstate(D3DRENDERSTATE_ALPHAREF, 0);
      return 1;
    case 102: {
      // One unit is 0.00002 of the depth range, so 50 moves vertices back by 0.001 and a negative
      // value brings them forward. Vertices already in the batch keep the bias they were given.
      const float bias = static_cast<float>(value) * 0.00002f;
      if (bias != nGZBias) {
        D3D_checkflushtricache();
        nGZBias = bias;
      }
      return 1;
    }
    case 104: {
      static const DWORD pairs[4][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA}, {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                        {D3DBLEND_ZERO, D3DBLEND_INVSRCALPHA}, {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO}};
      if (value >= 0 && value < 4) {
        D3D_renderstate(D3DRENDERSTATE_SRCBLEND, pairs[value][0]);
        D3D_renderstate(D3DRENDERSTATE_DESTBLEND, pairs[value][1]);
      }
      return 1;
    }
    case 105:
      // The caller's curve must have 64 entries, with 0 for no fog and 255 for full fog. It is
      // converted at once, so the memory may be reused after the call.
      if (value) FogTable64To256(reinterpret_cast<const uint8_t*>(value));
      return 1;
    case 106: D3D_renderstate(D3DRENDERSTATE_ZWRITEENABLE, value ? 1 : 0); return 1;
    // Takes effect when the next device is created, that is, at the next video mode.
    case 400: return D3D_setdevicetype(static_cast<int>(value));
    case 401: return 1;
    case 403:
      if (value) {
        auto* out = reinterpret_cast<D3DDeviceInfo*>(value);
        const D3DDeviceInfo keep = *out;
        *out = sGD3DDeviceInfo;
        // Four fields of the caller's record are put back after the copy, so the caller still sees
        // its own values there and not the device's.
        out->zinvideomemory = keep.zinvideomemory, out->zpresent = keep.zpresent, out->unset = keep.unset;
        out->antialias = keep.antialias;
      }
      return value;
    case 404:
      if (value >= 0 && value <= 9) D3D_renderstate(D3DRENDERSTATE_SRCBLEND, static_cast<DWORD>(BlendOf(value)));
      return 1;
    case 405:
      if (value >= 0 && value <= 9) D3D_renderstate(D3DRENDERSTATE_DESTBLEND, static_cast<DWORD>(BlendOf(value)));
      return 1;
  }
  return 0;
}

// Makes a texture as a pair of surfaces in the device's matching format; the pixels come later
// through VORTEL_tupdate. Formats 0 and 8 to 10 and those the device lacks are fatal, while lack
// of memory only returns 0. The range is tested before the format is used as an index.
EXPORT intptr_t VORTEL_talloc(int32_t width, int32_t height, int32_t format, intptr_t paletteflag, intptr_t) {
  if (format < 0 || format > 10 || nGtexturemodeconversion[format] < 0 || format == 0 || format >= 8)
    D3D_abortmessage("D3D_talloc Tried to allocate an unsupported texture format\n");
  if (nGTextureRamFull || !d3dddraw || width <= 0 || height <= 0) return 0;
  auto* t = new (std::nothrow) D3DTextureRec{};
  if (!t) D3D_abortmessage("D3D texture allocation ran out of memory\n");
  t->width = width, t->height = height, t->bytes = nGbytesppixel[format];
  t->devformat = nGtexturemodeconversion[format], t->format = format, t->paletteflag = paletteflag;
  t->transparent = (format == 3 || format == 7) ? 1 : 0;
  t->entries = format == 2 ? 256 : format == 1 ? 16 : 0;
  const D3DTextureFormat& f = aGTextureFormat[t->devformat];
  // Makes one surface of the pair and its texture interface. On a partial failure whatever was
  // obtained stays in the record, and FreeTexture releases it.
  auto make = [&](DWORD memory, LPDIRECTDRAWSURFACE3* surface, LPDIRECT3DTEXTURE2* texture) {
    DDSURFACEDESC desc = f.desc;
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = static_cast<DWORD>(width), desc.dwHeight = static_cast<DWORD>(height);
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_ALLOCONLOAD | memory;
    LPDIRECTDRAWSURFACE s = nullptr;
    if (d3dddraw->CreateSurface(&desc, &s, nullptr) != DD_OK) return false;
    const bool ok = s->QueryInterface(IID_IDirectDrawSurface3, reinterpret_cast<LPVOID*>(surface)) == DD_OK &&
                    s->QueryInterface(IID_IDirect3DTexture2, reinterpret_cast<LPVOID*>(texture)) == DD_OK;
    // The interfaces just queried hold references of their own, so the surface outlives this
    // release.
    s->Release();
    return ok;
  };
  bool ok = make(DDSCAPS_SYSTEMMEMORY, &t->source, &t->sourcetexture) &&
            make(DDSCAPS_VIDEOMEMORY, &t->video, &t->videotexture);
  // One palette serves both surfaces, so a later change of its entries reaches both without
  // attaching it again.
  if (ok && t->entries) {
    PALETTEENTRY entries[256] = {};
    ok = d3dddraw->CreatePalette((t->entries == 256 ? DDPCAPS_8BIT : DDPCAPS_4BIT) | DDPCAPS_ALLOW256, entries,
                                 &t->palette, nullptr) == DD_OK &&
         t->source->SetPalette(t->palette) == DD_OK && t->video->SetPalette(t->palette) == DD_OK;
  }
  if (!ok) {
    FreeTexture(t);
    nGTextureRamFull = 1;
    return 0;
  }
  t->sourcedesc.dwSize = sizeof t->sourcedesc;
  t->source->GetSurfaceDesc(&t->sourcedesc);
  t->next = d3dprev;
  d3dprev = t;
  // Remembers the first texture whose format carries no transparency; VORTEL_settexture(0) selects
  // it briefly before deselecting.
  if (!tpGFirstNonTransTexture && !t->transparent) tpGFirstNonTransTexture = t;
  return reinterpret_cast<intptr_t>(t);
}

// The texture's upload: its pixels through the source surface into video memory, then its palette.
intptr_t D3D_loadtexture(intptr_t handle, const void* pixels, const void* palette) {
  auto* t = reinterpret_cast<D3DTextureRec*>(handle);
  if (!t) return 0;
  if (pixels) {
    DDSURFACEDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DDSD_LPSURFACE | DDSD_PITCH;
    desc.lpSurface = const_cast<void*>(pixels);
    // Rows must be packed without padding. Format 1 has two texels to a byte, rounded up: a width
    // of 5 takes 3 bytes. Format 6 at a width of 64 takes 256.
    desc.lPitch = t->format == 1 ? (t->width + 1) / 2 : t->width * t->bytes;
    // The source surface now reads the caller's memory directly, without a copy, so the pixels
    // must stay valid while Load runs below.
    if (t->source->SetSurfaceDesc(&desc, 0) != DD_OK) return 0;
    // Triangles drawn with the texture's old texels must be drawn before they change, ours and the device's.
    if (bGIn3DScene) {
      D3D_checkflushtricache();
      device->SetRenderState(D3DRENDERSTATE_FLUSHBATCH, 1);
    }
    // Keeps the pixels in physical memory while the driver may fetch them by DMA. The unlock
    // stands before the result is checked, so it also happens when the load fails.
    t->source->PageLock(0);
    const HRESULT r = t->videotexture->Load(t->sourcetexture);
    t->source->PageUnlock(0);
    if (r != D3D_OK) return 0;
    if (t->videotexture->GetHandle(device, &t->handle) != D3D_OK) return 0;
  }
  if (palette && t->entries) {
    PALETTEENTRY entries[256];
    const auto* in = static_cast<const uint32_t*>(palette);
    // Each palette word is 0xRRGGBB; its top byte is ignored. The caller must supply 256 words for
    // format 2 and 16 for format 1.
    for (int i = 0; i < t->entries; ++i)
      entries[i] = PALETTEENTRY{static_cast<BYTE>(in[i] >> 16), static_cast<BYTE>(in[i] >> 8), static_cast<BYTE>(in[i]), 0};
    if (t->palette->SetEntries(0, 0, static_cast<DWORD>(t->entries), entries) != DD_OK) return 0;
    // Tells the device that the colours changed, since it may keep a converted copy of the
    // palette.
    if (t->videotexture->PaletteChanged(0, static_cast<DWORD>(t->entries)) != D3D_OK) return 0;
  }
  return handle;
}

EXPORT intptr_t VORTEL_tupdate(intptr_t handle, const void* pixels, const void* palette) {
  return D3D_loadtexture(handle, pixels, palette);
}

EXPORT intptr_t VORTEL_treset() { return TReset(); }

// Only adds to the batch; drawing happens at a flush. It returns 1 even without a device, so the
// result does not tell whether anything appeared.
EXPORT int32_t VORTEL_drawtri(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c) {
  D3D_rendersingletriangle(a, b, c);
  return 1;
}
EXPORT int32_t VORTEL_drawtrimesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  D3D_renderindexedtris(count, v, idx);
  return 1;
}
EXPORT int32_t VORTEL_drawquad(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c,
                               const VortelVertex* d) {
  D3D_rendersinglequad(a, b, c, d);
  return 1;
}
EXPORT int32_t VORTEL_drawquadmesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  D3D_renderindexedquads(count, v, idx);
  return 1;
}
// The count is in triangles and a strip needs two vertices more: 2 triangles read 4 vertices.
EXPORT int32_t VORTEL_drawtristrip(int32_t count, const VortelVertex* v) {
  if (count <= 0) return 1;
  return DirectDraw(D3DPT_TRIANGLESTRIP, v, static_cast<DWORD>(count + 2));
}
// Drawn as a triangle list through the prepared index table, so the caller passes the centre first
// and then the rim, count + 2 vertices in all.
EXPORT int32_t VORTEL_drawtrifan(int32_t count, const VortelVertex* v) {
  if (count <= 0) return 1;
  if (count > 34) return 0;  // the fan's index list holds 34 triangles
  if (!device || !OpenScene()) return 0;
  return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, D3DVT_TLVERTEX, const_cast<VortelVertex*>(v),
                                      static_cast<DWORD>(count + 2), fanindices, static_cast<DWORD>(count * 3),
                                      dwGRenderFlags) == D3D_OK
             ? 1
             : 0;
}
EXPORT int32_t VORTEL_drawline(const VortelVertex* a, const VortelVertex* b) {
  // The ends are copied because fog and bias are written into the vertices, and the caller's are
  // const.
  D3DTLVERTEX pair[2];
  std::memcpy(&pair[0], a, sizeof pair[0]);
  std::memcpy(&pair[1], b, sizeof pair[1]);
  FogAndBias(&pair[0]), FogAndBias(&pair[1]);
  return DirectDraw(D3DPT_LINESTRIP, pair, 2);
}
// The count is in segments, so count + 1 vertices are read. The result is that of the last
// segment, and 0 when there are none.
EXPORT int32_t VORTEL_drawlinestrip(int32_t count, const VortelVertex* v) {
  int32_t r = 0;
  for (int32_t i = 0; i < count; ++i) r = VORTEL_drawline(&v[i], &v[i + 1]);
  return r;
}
EXPORT int32_t VORTEL_drawlinemesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  int32_t r = 0;
  for (int32_t i = 0; i < count; ++i) r = VORTEL_drawline(&v[idx[2 * i]], &v[idx[2 * i + 1]]);
  return r;
}
EXPORT int32_t VORTEL_drawpoint(const VortelVertex* a) { return DirectDraw(D3DPT_POINTLIST, a, 1); }
EXPORT int32_t VORTEL_drawpointstrip(int32_t count, const VortelVertex* v) {
  int32_t r = 0;
  for (int32_t i = 0; i < count; ++i) r = VORTEL_drawpoint(&v[i]);
  return r;
}
// Each index names one vertex and makes its own device call, so large counts are slow. Only the
// last point's result is returned.
EXPORT int32_t VORTEL_drawpointmesh(int32_t count, const VortelVertex* v, const uint32_t* idx) {
  int32_t r = 0;
  for (int32_t i = 0; i < count; ++i) r = VORTEL_drawpoint(&v[idx[i]]);
  return r;
}
