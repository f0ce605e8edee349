// The display through DirectDraw. Surface locks hold the main thread's critical section, so the window
// thread's painting waits for the frame to be finished.
#include "platformlib/display/windisplay.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platformlib/display/displaymode.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/core/memclass.h"
#include "platformlib/core/timer.h"
#include "platformlib/gfx/videowin.h"
#include "platformlib/gfx/windowdesc.h"

// Puts the program's picture on the screen through DirectDraw. createwindisplay makes the
// DirectDraw object, accesswindisplay takes the cooperative level and lists the modes,
// setwindisplaymode sets the size and depth, and configwindisplay builds the surfaces and their
// video windows; each step needs what the earlier ones left in the display record. Drawing then
// goes through locksurface and unlocksurface, with the main thread's section held in between, and
// flipwindisplay shows the frame. The seam functions at the end wrap all this in plain types, and
// installwindisplayhooks hands them to the drawing code.
int ddrawdebuglevel = 0;
// Text of the last failure. Successful calls here leave it as it is, so it tells why something
// failed last, not whether the display works now.
std::atomic<const char*> ddrawresult{nullptr};

namespace {

// The one display record of this file. The set-up functions take a record and pass it through
// displayrecord, but locking, palette, blitting and flipping work on this one directly.
WinDisplay display;

#define DDLOG(level, ...) debugmessage(&ddrawdebuglevel, level, __VA_ARGS__)

// Runs initmainthread on each call before it reads the section, so callers need no set-up step of
// their own.
CRITICAL_SECTION* mainsection() {
  initmainthread();
  return mainthread.section;
}

// Keeps the pointer and not a copy, so the text must outlive the call; the callers here pass
// string literals.
void fail(const char* text) { ddrawresult = text; }

// A primary surface lost as soon as it was made, and not to be restored: another program has the screen (the person
// switched away after the window last heard it was in front). No other kind of primary does better until they are
// back.
bool primarylost = false;

// Tells 15-bit from 16-bit colour, which both report 16 bits per pixel, by counting the mask bits:
// masks 7C00, 03E0 and 001F together have 15 bits set, while F800, 07E0 and 001F have 16. Other
// formats give their bit count unchanged.
uint8_t depthofformat(const DDPIXELFORMAT& pf) {
  const DWORD bits = pf.dwRGBBitCount;
  if (bits == 16) return static_cast<uint8_t>(std::popcount(pf.dwRBitMask | pf.dwGBitMask | pf.dwBBitMask));
  return static_cast<uint8_t>(bits);
}

// Rounds up to whole bytes, so depth 15 gives (15 + 7) / 8 = 2 and depth 24 gives 3. It takes a
// depth as depthofformat returns it.
int bytesof(int depth) { return depth <= 8 ? 1 : (depth + 7) / 8; }

// Translates the hardware's capability bits into the library's own; the emulation layer's bits are
// only logged. configwindisplay calls this again, so canflip and bankswitched are fresh when it
// decides on page flipping.
void copycapabilities(WinDisplay* d) {
  DDCAPS hal{}, hel{};
  hal.dwSize = hel.dwSize = sizeof(DDCAPS);
  const HRESULT hr = d->ddraw->GetCaps(&hal, &hel);
  DDLOG(1, "[DDRAW] GetCaps (HAL=%08x, HEL=%08x) (err %d)\n", static_cast<unsigned>(hal.dwCaps),
        static_cast<unsigned>(hel.dwCaps), static_cast<int>(hr));
  const DWORD c = hal.dwCaps;
  uint32_t caps = 0;
  if (c & DDCAPS_BANKSWITCHED) caps |= DCAP_BANKSWITCHED;
  if (c & DDCAPS_VBI) caps |= DCAP_VBI;
  if (c & DDCAPS_3D) caps |= DCAP_3D;
  // A device that reports both 3D and an aligned blit destination gets none of the four blit
  // capabilities, whatever else it claims.
  if (!((c & DDCAPS_3D) && (c & DDCAPS_ALIGNBOUNDARYDEST))) {
    if (c & DDCAPS_BLT) caps |= DCAP_BLT;
    if (c & DDCAPS_BLTCOLORFILL) caps |= DCAP_BLTCOLORFILL;
    if (c & DDCAPS_BLTSTRETCH) caps |= DCAP_BLTSTRETCH;
    if (c & DDCAPS_CANBLTSYSMEM) caps |= DCAP_BLTSYSMEM;
  }
  if ((c & DDCAPS_COLORKEYHWASSIST) && (hal.dwCKeyCaps & DDCKEYCAPS_SRCBLT)) caps |= DCAP_SRCCOLORKEY;
  if (hal.ddsCaps.dwCaps & DDSCAPS_FLIP) caps |= DCAP_FLIP;
  d->caps = caps;
  d->canflip = (caps & DCAP_FLIP) ? 1 : 0;
  d->bankswitched = (caps & DCAP_BANKSWITCHED) ? 1 : 0;
}

// ---- the mode list -----------------------------------------------------------------------------------------------------

struct EnumContext {
  WinDisplay* display;
  // False in the first pass, which only counts, and true in the second, which stores entries.
  bool filling;
  // The number of modes seen while counting; while filling, the index of the next entry to write.
  int32_t count;
  int32_t room;
  // One bit for each depth met: 8, 15, 16, 24 and 32 from the lowest bit up. A driver with 8, 15
  // and 32 bit modes gives 0x13.
  uint32_t depths;
  bool lied;
};

void fillmodeentry(WinDisplay* d, DisplayModeEntry* e, const DDSURFACEDESC& desc) {
  e->width = desc.dwWidth;
  e->height = desc.dwHeight;
  e->refresh = (desc.dwFlags & DDSD_REFRESHRATE) ? desc.dwRefreshRate : 0;
  // Starts from the device's capabilities but clears the bits that are decided again below, so
  // that a mode's alpha, depth buffer and ModeX bits come from its own description alone.
  e->flags = d->caps & ~(MODE_ALPHADEPTH | MODE_ZDEPTH | MODE_MODEX | DCAP_FLIP);
  if (desc.dwFlags & DDSD_ALPHABITDEPTH) e->flags |= MODE_ALPHADEPTH;
  if (desc.dwFlags & DDSD_ZBUFFERBITDEPTH) e->flags |= MODE_ZDEPTH;
  if (desc.ddsCaps.dwCaps & DDSCAPS_MODEX) e->flags |= MODE_MODEX;
  if (d->canflip) e->flags |= DCAP_FLIP;
  e->pages = static_cast<uint16_t>(1 + desc.dwBackBufferCount);
  e->bits = static_cast<uint8_t>(desc.ddpfPixelFormat.dwRGBBitCount);
  e->depth = depthofformat(desc.ddpfPixelFormat);
}

// Serves both passes of accesswindisplay with the context telling them apart. The depth bits are
// gathered in either pass, but a mode entry is written only in the filling one.
HRESULT enumdisplaymodecallback(LPDDSURFACEDESC desc, LPVOID context) {
  auto* c = static_cast<EnumContext*>(context);
  const uint8_t depth = depthofformat(desc->ddpfPixelFormat);
  DDLOG(2, "[DDRAW] %c %4dx%4dx%2d(%2d) [%4d] %1d pg %c%c 4cc=%08x\n", ' ', static_cast<int>(desc->dwWidth),
        static_cast<int>(desc->dwHeight), static_cast<int>(desc->ddpfPixelFormat.dwRGBBitCount), depth,
        static_cast<int>(desc->lPitch), static_cast<int>(1 + desc->dwBackBufferCount),
        (desc->ddsCaps.dwCaps & DDSCAPS_MODEX) ? 'X' : 'N', (desc->ddsCaps.dwCaps & DDSCAPS_FLIP) ? 'F' : 'D',
        static_cast<unsigned>(desc->ddpfPixelFormat.dwFourCC));
  switch (depth) {
    case 8: c->depths |= 0x01; break;
    case 15: c->depths |= 0x02; break;
    case 16: c->depths |= 0x04; break;
    case 24: c->depths |= 0x08; break;
    case 32: c->depths |= 0x10; break;
    default: break;
  }
  if (!c->filling) {
    ++c->count;
    return DDENUMRET_OK;
  }
  // The driver may report more modes the second time than it did when counted. With room for 20
  // entries the 21st mode ends the search, and the 20 stored before it stay in the list.
  if (c->count >= c->room) {
    DDLOG(1, "[DDRAW] DirectDraw lied too badly about the number of modes, must abort search.\n");
    c->lied = true;
    return DDENUMRET_CANCEL;
  }
  fillmodeentry(c->display, &c->display->modes[c->count++], *desc);
  return DDENUMRET_OK;
}

// Clears the count along with the pointer, so a full-screen setwindisplaymode refuses to run until
// accesswindisplay has built a new list.
void freemodes(WinDisplay* d) {
  if (d->modes) purgememadr(d->modes);
  d->modes = nullptr;
  d->modecount = 0;
}

// ---- surfaces ---------------------------------------------------------------------------------------------------------

bool isprimary(const WinDisplay* d, IDirectDrawSurface* s) { return s && s == d->primary; }

// Where the display's pixels start inside a locked surface: the primary shows the display at the client
// origin (windowed) or centred inside a larger mode.
void displayoffset(const WinDisplay* d, IDirectDrawSurface* s, int32_t* x, int32_t* y) {
  *x = *y = 0;
  // Surfaces other than the primary hold just the display's own pixels, so they start at 0, 0.
  if (!isprimary(d, s)) return;
  if (d->fullscreen) {
    *x = d->originx;
    *y = d->originy;
  } else {
    *x = std::max(0, d->winx);
    *y = std::max(0, d->winy);
  }
}

// Moves a rectangle from display coordinates to surface coordinates without changing its size.
// With a window at 100, 50 the rectangle 0, 0, 320, 200 becomes 100, 50, 420, 250 on the primary
// and stays as it is on a back buffer.
void offsetclientrect(const WinDisplay* d, IDirectDrawSurface* s, RECT* r) {
  int32_t x, y;
  displayoffset(d, s, &x, &y);
  r->left += x;
  r->right += x;
  r->top += y;
  r->bottom += y;
}

// Sends the whole stored palette to the device again after surfaces were restored. It is attached
// to the primary only at 8 bits or less, since deeper pixels don't go through a palette.
void resetpalette(WinDisplay* d) {
  if (!d->palette) return;
  const HRESULT a = d->palette->SetEntries(0, 0, 256, d->entries);
  DDLOG(1, "[DDRAW] reset palette entries (%d)\n", static_cast<int>(a));
  if (d->primary && d->depth <= 8) {
    const HRESULT b = d->primary->SetPalette(d->palette);
    DDLOG(1, "[DDRAW] reset palette (%d)\n", static_cast<int>(b));
  }
}

// Locks with recovery of lost surfaces. Called with the main thread's section held.
HRESULT restorewinsurface(WinDisplay* d, IDirectDrawSurface*& s, DDSURFACEDESC* desc) {
  // The surface is passed by reference because a full reinit can replace it: the caller then goes
  // on with the new surface. An error other than a lost surface goes straight back, as restoring
  // would not cure it.
  HRESULT hr = s->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  if (hr != DDERR_SURFACELOST) return hr;
  DDLOG(1, "[DDRAW] SURFACE LOST, RESTORING\n");
  s->Restore();
  // The primary and the back buffer may have been lost together with the surface being locked, so
  // each is checked and restored too; otherwise the next flip would meet the loss again.
  if (d->primary && d->primary != s && d->primary->IsLost() == DDERR_SURFACELOST) d->primary->Restore();
  if (d->back && d->back != s && d->back->IsLost() == DDERR_SURFACELOST) d->back->Restore();
  // Still lost means that the screen isn't to be had yet. Giving up here avoids a reinit, and the
  // next lock attempt starts over.
  if (s->IsLost() == DDERR_SURFACELOST) return DDERR_SURFACELOST;
  hr = s->Lock(nullptr, desc, DDLOCK_WAIT, nullptr);
  DDLOG(1, "[DDRAW] relock = %x\n", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    DDLOG(1, "[DDRAW] restore failed, reiniting\n");
    // The role must be noted before the reinit, since afterwards the old pointer no longer matches
    // either surface of the display.
    const bool wasprimary = s == d->primary, wasback = s == d->back;
    // The caller's hold on the section is given up for the reinit and taken back after it, so that
    // the caller still has one hold to release, whatever the result.
    leavecritical(mainsection());
    reinitgraphics();
    entercritical(mainsection());
    // The old surfaces are gone: lock the new one in the same role, if there is one.
    s = wasprimary ? d->primary : wasback ? d->back : nullptr;
    // A surface that was neither primary nor back buffer has no successor after a reinit and is
    // reported as lost.
    hr = s ? s->Lock(nullptr, desc, DDLOCK_WAIT, nullptr) : DDERR_SURFACELOST;
    DDLOG(1, "[DDRAW] reinit lock = %x\n", static_cast<unsigned>(hr));
    if (FAILED(hr)) return hr;
  }
  if (d->fullscreen && !mainwindowactive() && d->window) SetForegroundWindow(d->window);
  resetpalette(d);
  DDLOG(1, "[DDRAW] restore done\n");
  // Restoring gives a surface its memory back but not its pixels, so the picture has to be drawn
  // again.
  if (repaintcount) repaintcount();
  return hr;
}

// Tries ever weaker requests: the wanted memory, any memory, the other memory, and last a primary
// without back buffers. That last step sets surfacepages to 1, which configwindisplay reads
// afterwards to choose the kind of back buffer. A primary lost as it was made ends the attempts at
// once.
IDirectDrawSurface* makeprimarysurface(WinDisplay* d, DWORD memory) {
  IDirectDrawSurface* s = nullptr;
  const int backbuffers = d->surfacepages - 1;
  const DWORD other = memory == DDSCAPS_VIDEOMEMORY ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
  // makesurface only ever sets this flag, so it has to be cleared before a new round of attempts.
  primarylost = false;
  DDLOG(1, "[DDRAW] trying for requested backsurface\n");
  s = makesurface(backbuffers, nullptr, DDSCAPS_PRIMARYSURFACE | memory);
  if (!s && !primarylost) {
    DDLOG(1, "[DDRAW] trying for any backsurface\n");
    s = makesurface(backbuffers, nullptr, DDSCAPS_PRIMARYSURFACE);
  }
  if (!s && !primarylost) {
    DDLOG(1, "[DDRAW] trying for other kind of backsurface\n");
    s = makesurface(backbuffers, nullptr, DDSCAPS_PRIMARYSURFACE | other);
  }
  if (!s && !primarylost && backbuffers > 0) {
    DDLOG(1, "[DDRAW] trying for nonflipping surface\n");
    d->surfacepages = 1;
    s = makesurface(0, nullptr, DDSCAPS_PRIMARYSURFACE);
  }
  return s;
}

// Removes the windows that describe the surfaces. SecondPage is a copy of the library window's
// description, so it is zeroed with it and can't go on describing a window that was removed.
void removedisplaywindows(WinDisplay* d) {
  if (d->primarywindow) removevideowindow(d->primarywindow);
  if (d->backwindow) removevideowindow(d->backwindow);
  d->primarywindow = d->backwindow = nullptr;
  if (d->librarywindow) {
    removewindow(d->librarywindow);
    d->librarywindow = nullptr;
    std::memset(&SecondPage, 0, sizeof SecondPage);
  }
}

}  // namespace

WinDisplay& windisplay() { return display; }

// Prefers the default driver and falls back to emulation when that fails or when the options ask
// for emulation from the start. Returns 1 with the DirectDraw object stored in the record, or 0
// with the reason in ddrawresult.
int createwindisplay(WinDisplay* d) {
  d = displayrecord(d);
  // Called for its side effect: it sets up the main thread's record before anything here needs the
  // section.
  mainsection();
  IDirectDraw* first = nullptr;
  HRESULT hr = E_FAIL;
  const bool emulation = (displayoptions & DISPLAY_EMULATION) != 0;
  if (!emulation) {
    DDLOG(1, "[DDRAW] create default HAL\n");
    hr = DirectDrawCreate(nullptr, &first, nullptr);
    // Counts attempts and not successes: a failed default driver followed by a working emulation
    // adds 2.
    ++d->createcount;
    DDLOG(1, "[DDRAW] DirectDrawCreate(%x) = 0x%08x, count = %d, err = %d\n", 0u, static_cast<unsigned>(hr),
          static_cast<int>(d->createcount), static_cast<int>(hr));
  }
  if (emulation || FAILED(hr)) {
    DDLOG(1, "[DDRAW] create HEL\n");
    hr = DirectDrawCreate(DDCREATE_EMULATIONONLY, &first, nullptr);
    ++d->createcount;
    DDLOG(1, "[DDRAW] DirectDrawCreate(%x) = 0x%08x, count = %d, err = %d\n", 2u, static_cast<unsigned>(hr),
          static_cast<int>(d->createcount), static_cast<int>(hr));
    if (FAILED(hr)) {
      fail("FAILED DirectDrawCreate");
      return 0;
    }
  }
  void* second = nullptr;
  hr = first->QueryInterface(IID_IDirectDraw2, &second);
  // The newer interface holds a reference of its own, so the first one is released whether or not
  // the query worked.
  first->Release();
  DDLOG(1, "[DDRAW] Query for DirectDraw2, err = %d\n", static_cast<int>(hr));
  if (FAILED(hr) || !second) {
    fail("FAILED TO ACQUIRE DDRAW2 INTERFACE");
    return 0;
  }
  d->ddraw = static_cast<IDirectDraw2*>(second);
  copycapabilities(d);
  // The drawing code's state gets the same pointer without a further reference, so every place
  // that replaces or releases the object must also update this copy and raise the change count.
  gfxstate().ddraw = d->ddraw;
  ++gfxstate().ddrawchanges;
  return 1;
}

// Needs the DirectDraw object and an existing window. The modes are listed twice, first to learn
// how many there are and then to fill an array of that size.
int accesswindisplay(WinDisplay* d) {
  d = displayrecord(d);
  if (!d->ddraw) {
    fail("DIRECTDRAW IS NOT INITIALIZED");
    return 0;
  }
  if (!d->window) {
    fail("GDI WINDOW DOES NOT EXIST.");
    return 0;
  }
  HRESULT hr;
  if (!d->fullscreen) {
    DDLOG(1, "[DDRAW] about to set windowed cooperative level\n");
    hr = d->ddraw->SetCooperativeLevel(d->window, DDSCL_NORMAL);
  } else {
    DDLOG(1, "[DDRAW] about to set fullscreen cooperative level\n");
    hr = d->ddraw->SetCooperativeLevel(
        d->window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN | (d->modexwanted ? DDSCL_ALLOWMODEX : 0));
  }
  DDLOG(1, "[DDRAW] have set cooperative level (err = %d)\n", static_cast<int>(hr));
  if (FAILED(hr)) {
    fail("FAILED TO SetCooperativeLevel");
    return 0;
  }
  EnumContext c{d, false, 0, 0, 0, false};
  DDLOG(1, "[DDRAW] Counting DDraw modes: ");
  // Asking for refresh rates makes DirectDraw report the same size once for each rate, so the list
  // can hold entries that differ in refresh alone.
  hr = d->ddraw->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &c, enumdisplaymodecallback);
  DDLOG(1, "%d modes\n", static_cast<int>(c.count));
  if (FAILED(hr)) {
    fail("COULD NOT ENUMERATE DISPLAY MODES");
    return 0;
  }
  // The old list is dropped only after the count has succeeded, so a failed enumeration leaves it
  // usable.
  freemodes(d);
  // At least 16 entries are reserved. A driver that counts 10 modes and then reports 13 still has
  // all of them stored.
  const int32_t room = std::max<int32_t>(c.count, 16);
  d->modes = static_cast<DisplayModeEntry*>(
      reservememadr("DDRAWMODES", room * static_cast<int>(sizeof(DisplayModeEntry)), 0));
  if (!d->modes) {
    fail("FAILED TO ALLOCATE MEMORY FOR MODE LIST");
    return 0;
  }
  std::memset(d->modes, 0, sizeof(DisplayModeEntry) * static_cast<size_t>(room));
  // A fresh context sets count back to 0, because the filling pass uses it as its write index.
  c = EnumContext{d, true, 0, room, 0, false};
  hr = d->ddraw->EnumDisplayModes(DDEDM_REFRESHRATES, nullptr, &c, enumdisplaymodecallback);
  d->modecount = c.count;
  DDLOG(1, "[DDRAW] enumdisplaymodes %d modes, defaults %04x, err = %d\n", static_cast<int>(c.count),
        static_cast<unsigned>(c.depths), static_cast<int>(hr));
  d->paletteversion = 0x300;
  d->palettecount = 256;
  // The clipper keeps window blits off other windows that lie on top. It is made once, kept across
  // mode changes, and attached to each new primary by configwindisplay.
  if (!d->fullscreen && !d->clipper) {
    if (SUCCEEDED(d->ddraw->CreateClipper(0, &d->clipper, nullptr))) d->clipper->SetHWnd(0, d->window);
  }
  return 1;
}

// Returns 1 when the mode is set, 0 when it failed and -1 when DirectDraw reports that the program
// lacks exclusive use of the screen. In a window the screen mode stays as it is: the window is
// placed and the desktop's depth taken over.
int setwindisplaymode(WinDisplay* d, int32_t index) {
  d = displayrecord(d);
  DDLOG(1, "[DDRAW] set display mode (%d)\n", static_cast<int>(index));
  if (!d->ddraw) {
    fail("DIRECTDRAW IS NOT INITIALIZED");
    return 0;
  }
  DDSURFACEDESC now{};
  now.dwSize = sizeof now;
  HRESULT hr = d->ddraw->GetDisplayMode(&now);
  DDLOG(1, "[DDRAW] current display mode (err %d) = %d x %d x %d\n", static_cast<int>(hr),
        static_cast<int>(now.dwWidth), static_cast<int>(now.dwHeight),
        static_cast<int>(now.ddpfPixelFormat.dwRGBBitCount));
  if (!d->fullscreen) {
    if (d->window) {
      // A coordinate below -5000 stands for no chosen position, so the window is centred.
      if (d->winx < -5000 || d->winy < -5000)
        centremainwindow(d->width, d->height);
      else
        placemainwindow(d->winx, d->winy, d->width, d->height);
      // The window may not get the size it was asked for, so the size of its client area is read
      // back and becomes the display's size.
      int32_t w = d->width, h = d->height;
      getclientsize(&w, &h);
      d->width = w;
      d->height = h;
    }
    // The window shares the desktop's pixel format; when that can't be read, 16 bits are assumed.
    d->depth = SUCCEEDED(hr) ? depthofformat(now.ddpfPixelFormat) : 16;
    d->windepth = static_cast<uint8_t>(d->depth);
    d->originx = d->originy = 0;
    d->modeindex = index;
    return 1;
  }
  if (!d->modes || !d->modecount) {
    DDLOG(1, "[DDRAW] ddraw modes not initialized\n");
    return 0;
  }
  uint32_t width, height, bits, refresh;
  int32_t depth;
  DisplayModeEntry* entry = nullptr;
  // Index -1 asks for 640 x 480 in 16 bits without using a list entry, so a failure isn't marked
  // anywhere. The mode list must exist all the same.
  if (index == -1) {
    DDLOG(1, "[DDRAW] trying for default display mode\n");
    width = 640;
    height = 480;
    bits = 16;
    depth = 16;
    refresh = 0;
  } else {
    // Another index outside the list falls back to the first mode, and modeindex then records 0
    // and not the number passed in.
    if (index < 0 || index >= d->modecount) index = 0;
    entry = &d->modes[index];
    width = entry->width;
    height = entry->height;
    bits = entry->bits;
    depth = entry->depth;
    refresh = entry->refresh;
    DDLOG(1, "[DDRAW] mode parameters = %d x %d x %d\n", static_cast<int>(width), static_cast<int>(height),
          static_cast<int>(bits));
  }
  // The new mode starts with a black palette; the full dirty range makes the next palette update
  // send all of it.
  if (d->palette) {
    std::memset(d->entries, 0, sizeof d->entries);
    d->dirtyfirst = 0;
    d->dirtylast = 255;
  }
  DDLOG(1, "[DDRAW] calling IDirectDraw2_SetDisplayMode... ");
  hr = d->ddraw->SetDisplayMode(width, height, bits, refresh, 0);
  DDLOG(1, "[DDRAW] IDirectDraw2_SetDisplayMode (err=%d)\n", static_cast<int>(hr));
  DDSURFACEDESC got{};
  got.dwSize = sizeof got;
  d->ddraw->GetDisplayMode(&got);
  const int32_t gotdepth = depthofformat(got.ddpfPixelFormat);
  int result;
  // Success alone isn't enough, because the bit count can't tell 15-bit from 16-bit colour. If
  // 16-bit colour was asked for and the device now shows 5-5-5 pixels, the depth read back is 15
  // and the mode counts as failed.
  if (SUCCEEDED(hr) && gotdepth == depth) {
    result = 1;
    d->width = static_cast<int32_t>(width);
    d->height = static_cast<int32_t>(height);
    d->depth = depth;
    d->windepth = static_cast<uint8_t>(depth);
    d->modeindex = index;
    // A driver that set a larger mode shows the asked one in its middle.
    d->originx = got.dwWidth > width ? static_cast<int32_t>(got.dwWidth - width) / 2 : 0;
    // Getting 1024 x 768 for 640 x 480 gives an origin of 192, 144, which displayoffset later adds
    // for the primary. The comparison comes first because the subtraction is unsigned and would
    // wrap for a smaller mode.
    d->originy = got.dwHeight > height ? static_cast<int32_t>(got.dwHeight - height) / 2 : 0;
  } else if (hr == DDERR_NOEXCLUSIVEMODE) {
    // The mode itself isn't to blame here, so its entry isn't marked as failed and can be tried
    // again.
    result = -1;
  } else {
    result = 0;
    if (entry) entry->flags |= MODEFAILED;
  }
  RegFlushKey(HKEY_CLASSES_ROOT);
  DDLOG(1, "[DDRAW] setdisplaymode requested %dx%dx%d, and got %dx%dx%d\n", static_cast<int>(width),
        static_cast<int>(height), static_cast<int>(bits), static_cast<int>(got.dwWidth),
        static_cast<int>(got.dwHeight), static_cast<int>(got.ddpfPixelFormat.dwRGBBitCount));
  return result;
}

// A lock is ended first, while its surface still exists. The video windows go before the surfaces
// they were made for. Pointers are cleared, so calling this with nothing left to release does no
// harm.
int releasewinsurfaces(WinDisplay* d) {
  d = displayrecord(d);
  entercritical(mainsection());
  DDLOG(1, "[DDRAW] removing previous surfaces & windows\n");
  if (d->locked) unlocksurface();
  removedisplaywindows(d);
  if (d->back) {
    d->back->Release();  // an attached back buffer goes with its primary; our reference goes here
    d->back = nullptr;
  }
  if (d->primary) {
    d->primary->Release();
    d->primary = nullptr;
  }
  d->modexprimary = 0;
  DDLOG(1, "[DDRAW] old video system destroyed\n");
  leavecritical(mainsection());
  return 1;
}

// Builds the surfaces for the mode already set and may be called again at any time while no
// surface is locked. Every return after the section is entered has to leave it again. A return of
// 0 without a failure text means that the screen is away.
int configwindisplay(WinDisplay* d) {
  d = displayrecord(d);
  DDLOG(1, "[DDRAW] configwindisplay\n");
  if (d->locked) {
    ABORTCONTEXT("windisplay.cpp", "configwindisplay");
    abortmessage("initgraphics - CONFIG DISPLAY WHILE SURFACE LOCKED, PLEASE REPORT.\n");
    return 0;
  }
  if (!d->ddraw) {
    fail("DIRECTDRAW IS NOT INITIALIZED");
    return 0;
  }
  entercritical(mainsection());
  releasewinsurfaces(d);
  copycapabilities(d);
  if (d->pages == 0) d->pages = 1;
  if (d->pages > 2) {
    leavecritical(mainsection());
    fail("ONLY 1 OR 2 VIDEO PAGES SUPPORTED.");
    return 0;
  }
  // ModeX overrides the caller's choice of memory: two pages, the second one in system memory, and
  // no flipping chain.
  if (d->modexwanted) {
    d->libmem = 0;
    d->sysmem = 1;
    d->pages = 2;
    d->surfacepages = 1;
  }
  if (d->libmem) d->sysmem = d->blitting = 1;
  // This picks the memory to ask for and the log text; the number of back buffers follows
  // surfacepages. With two surface pages and sysmem set it is false, so the primary is first
  // requested in system memory.
  const bool pageflip = d->surfacepages == 2 && !(!d->canflip && d->bankswitched) &&
                        !((d->sysmem || d->blitting) && !d->modexwanted);
  // The palette: all 256 entries go to the device again.
  if (!d->palette) {
    d->ddraw->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, d->entries, &d->palette, nullptr);
  } else {
    d->palette->SetEntries(0, 0, 256, d->entries);
  }
  d->dirtyfirst = 0;
  d->dirtylast = 255;
  DDLOG(1, "[DDRAW] Requested config: %s, %s\n", pageflip ? "pageflip" : "doublebuffer",
        d->libmem ? "LIBMEM" : pageflip ? "VRAM" : "DRAM");
  d->primary = makeprimarysurface(d, d->sysmem && !pageflip ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY);
  // Not a failure of the mode: the request is made again once the window is in front (no failure text is set).
  if (!d->primary && primarylost) {
    leavecritical(mainsection());
    DDLOG(1, "[DDRAW] primary surface lost as it was made: the screen is away\n");
    return 0;
  }
  if (d->primary) {
    DDSCAPS caps{};
    d->primary->GetCaps(&caps);
    d->modexprimary = (caps.dwCaps & DDSCAPS_MODEX) ? 1 : 0;
  }
  // Also reached with a working primary that turned out to be ModeX. modexprimary is then still 1,
  // which makes makesurface keep the new surface even if its trial lock fails.
  if (!d->primary || d->modexprimary) {
    DDLOG(1, "[DDRAW] recreate ModeX primary surface\n");
    if (d->primary) d->primary->Release();
    d->pages = 2;
    d->primary = makeprimarysurface(d, DDSCAPS_SYSTEMMEMORY);
  }
  if (!d->primary) {
    leavecritical(mainsection());
    fail("FAILED TO CREATE PRIMARY SURFACE");
    return 0;
  }
  if (!d->fullscreen && d->clipper) d->primary->SetClipper(d->clipper);
  if (d->modes && d->modeindex >= 0 && d->modeindex < d->modecount) {
    DisplayModeEntry& e = d->modes[d->modeindex];
    // Corrects the mode's flip bit to what was really achieved, since makeprimarysurface may have
    // gone back to a single page.
    e.flags = (e.flags & ~DCAP_FLIP) | (d->surfacepages == 2 ? DCAP_FLIP : 0);
  }
  // The back buffer.
  char backkind = ' ';
  if (d->surfacepages == 2) {
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    // This call adds a reference to the attached buffer, which releasewinsurfaces gives back.
    if (SUCCEEDED(d->primary->GetAttachedSurface(&caps, &d->back))) backkind = 'V';
  } else if (!d->libmem && d->pages > 1) {
    // Video memory is tried only when neither sysmem nor blitting is set. System memory follows in
    // either case if there is no back buffer yet.
    if (!d->sysmem && !d->blitting) {
      DDLOG(1, "[DDRAW] make backbuffer VRAM surface\n");
      d->back = makesurface(0, nullptr, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_VIDEOMEMORY);
      if (d->back) backkind = 'V';
    }
    if (!d->back) {
      DDLOG(1, "[DDRAW] make backbuffer DRAM surface\n");
      d->back = makesurface(0, nullptr, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
      if (d->back) backkind = 'D';
    }
  }
  int32_t pitch = 0;
  getsurfaceinfo(d->primary, nullptr, nullptr, &pitch, nullptr, nullptr);
  d->primarywindow = makevideowindow(d->width, d->height, pitch, d->windepth, -1, nullptr, d->primary);
  if (d->back) {
    int32_t backpitch = 0;
    getsurfaceinfo(d->back, nullptr, nullptr, &backpitch, nullptr, nullptr);
    d->backwindow = makevideowindow(d->width, d->height, backpitch, d->windepth, -2, nullptr, d->back);
  } else if (d->pages == 2) {
    // With two pages wanted but no back surface, the second page is a plain memory window, which
    // flipwindisplay copies to the primary row by row.
    DDLOG(1, "[DDRAW] attempting to use library window\n");
    d->librarywindow = createwindowadr(d->width, d->height, d->windepth);
    if (d->librarywindow) {
      SecondPage = *d->librarywindow;
      backkind = 'L';
    }
  }
  DDLOG(1, "[DDRAW] New video mode: %3dx%3dx%2d(%2d) [%4d] %1dpg %c%c%c%c\n", static_cast<int>(d->width),
        static_cast<int>(d->height), static_cast<int>(d->depth), static_cast<int>(d->windepth),
        static_cast<int>(pitch), static_cast<int>(d->surfacepages), d->modexprimary ? 'X' : ' ', backkind,
        d->blitting ? 'B' : ' ', d->surfacepages == 2 ? 'F' : ' ');
  leavecritical(mainsection());
  if (repaintcount) repaintcount();
  return 1;
}

// Releases in reverse order of making: surfaces first, then the palette and clipper, and the
// DirectDraw object that made them last. The window stays open.
int disposewindisplay(WinDisplay* d) {
  d = displayrecord(d);
  DDLOG(1, "[DDRAW] disposewindisplay\n");
  entercritical(mainsection());
  releasewinsurfaces(d);
  if (d->palette) d->palette->Release();
  if (d->clipper) d->clipper->Release();
  if (d->ddraw) {
    DDLOG(1, "[DDRAW] direct draw object ...");
    d->ddraw->Release();
    DDLOG(1, "released!\n");
  }
  freemodes(d);
  d->ddraw = nullptr;
  d->clipper = nullptr;
  d->palette = nullptr;
  gfxstate().ddraw = nullptr;
  ++gfxstate().ddrawchanges;
  leavecritical(mainsection());
  return 1;
}

// ---- locking ------------------------------------------------------------------------------------------------------------

int locksurface(IDirectDrawSurface* surface, int updatewindow) {
  WinDisplay* d = &display;
  // Locks don't nest: locking the same surface again changes nothing, and a single unlocksurface
  // ends it.
  if (d->locked && d->locked == surface) return 1;
  // Only one surface is locked at a time, so another one is unlocked first. Passing null therefore
  // ends the current lock and returns 0.
  if (d->locked) unlocksurface();
  if (!surface) return 0;
  // On success the section stays held until unlocksurface, which must run on the same thread; the
  // failing returns below leave it themselves.
  entercritical(mainsection());
  // A full-screen game in the background draws nothing; the caller skips the frame.
  if (d->fullscreen && (!mainwindowactive() || (d->window && IsIconic(d->window)))) {
    leavecritical(mainsection());
    return 0;
  }
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  const HRESULT hr = restorewinsurface(d, surface, &desc);
  d->locktick = GetTickCount();
  if (FAILED(hr)) {
    // Only the first of a run of failures is logged; the count goes back to 0 with the next
    // successful lock.
    if (d->lockfailures++ == 0)
      DDLOG(1, "[DDRAW] locksurface - FAILED TO LOCK SURFACE (%08x)\n", static_cast<unsigned>(hr));
    leavecritical(mainsection());
    return 0;
  }
  if (d->lockfailures) {
    DDLOG(1, "[DDRAW] locksurface - RESTORED\n");
    d->lockfailures = 0;
  }
  int32_t ox, oy;
  displayoffset(d, surface, &ox, &oy);
  // After a reinit this is the new surface and not the one the caller passed in.
  d->locked = surface;
  d->lockedpitch = desc.lPitch;
  // Points at the display's first pixel and not the surface's. With origin 100, 50, a pitch of
  // 2048 and 16-bit pixels it lies 50 * 2048 + 100 * 2 = 102600 bytes in.
  d->lockedaddress = static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(oy) * desc.lPitch +
                     static_cast<ptrdiff_t>(ox) * bytesof(depthofformat(desc.ddpfPixelFormat));
  gfxstate().surfacelocked = 1;
  if (updatewindow) updatevideowindow(nullptr, d->lockedpitch, d->lockedaddress);
  return 1;
}

// Ends the lock and gives back the section that locksurface kept. Without a lock it returns at
// once, so callers needn't check, and the section isn't left once too often.
void unlocksurface() {
  WinDisplay* d = &display;
  if (!d->locked) return;
  d->locked->Unlock(nullptr);
  d->lastlockms = GetTickCount() - d->locktick;
  d->longestlockms = std::max(d->longestlockms, d->lastlockms);
  d->locked = nullptr;
  d->lockedaddress = nullptr;
  gfxstate().surfacelocked = 0;
  leavecritical(mainsection());
}

// Lets go of the surface for a moment and takes it again. It succeeds only if the pixels are at
// the same address, because the caller goes on using pointers it already has.
int relocksurface() {
  WinDisplay* d = &display;
  if (!d->locked) return 0;
  IDirectDrawSurface* surface = d->locked;
  uint8_t* address = d->lockedaddress;
  unlocksurface();  // the window thread may paint now
  if (locksurface(surface, 0) && d->lockedaddress == address) return 1;
  // The second lock may have worked at a different address, so it has to be undone; if it failed,
  // this does nothing.
  unlocksurface();
  releasewindow();
  DDLOG(1, "relocksurface failed\n");
  return 0;
}

int surfacelocked() { return display.locked ? 1 : 0; }

// Makes a surface and tries it out with a lock before handing it over. A width or height of 0 or
// less takes the display's; a primary gets neither, since the mode sets its size.
IDirectDrawSurface* makesurface(int backbuffers, const DDPIXELFORMAT* format, DWORD caps, int32_t width,
                                int32_t height) {
  WinDisplay* d = &display;
  if (format) {
    ABORTCONTEXT("windisplay.cpp", "makesurface");
    abortmessage("makesurface - ALTERNATIVE TEXTURE FORMATS NOT YET SUPPORTED.\n");
    return nullptr;
  }
  if (!d->ddraw) return nullptr;
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = caps;
  if (backbuffers > 0) {
    desc.dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc.dwBackBufferCount = static_cast<DWORD>(backbuffers);
    desc.ddsCaps.dwCaps |= DDSCAPS_COMPLEX | DDSCAPS_FLIP;
  }
  if (!(caps & DDSCAPS_PRIMARYSURFACE)) {
    desc.dwFlags |= DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = static_cast<DWORD>(width > 0 ? width : d->width);
    desc.dwHeight = static_cast<DWORD>(height > 0 ? height : d->height);
    if (d->primary) {
      desc.dwFlags |= DDSD_PIXELFORMAT;
      desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
      // Taking over the primary's pixel format lets blits between the two run without a
      // conversion.
      d->primary->GetPixelFormat(&desc.ddpfPixelFormat);
    }
  }
  DDLOG(1, "[DDRAW] CreateSurface(%dx%dx%d %d pages)\n", static_cast<int>(desc.dwWidth),
        static_cast<int>(desc.dwHeight), static_cast<int>(d->depth), backbuffers + 1);
  IDirectDrawSurface* s = nullptr;
  const HRESULT hr = d->ddraw->CreateSurface(&desc, &s, nullptr);
  if (FAILED(hr) || !s) {
    DDLOG(1, "[DDRAW] CreateSurface err=%x\n", static_cast<unsigned>(hr));
    return nullptr;
  }
  DDLOG(1, "[DDRAW] Surface created\n");
  DDSURFACEDESC probe{};
  probe.dwSize = sizeof probe;
  // A surface can be created and still be unusable, so it is locked once as a trial, with one
  // restore if it was lost at once.
  HRESULT lock = s->Lock(nullptr, &probe, DDLOCK_WAIT, nullptr);
  if (lock == DDERR_SURFACELOST && SUCCEEDED(s->Restore())) lock = s->Lock(nullptr, &probe, DDLOCK_WAIT, nullptr);
  if (FAILED(lock)) {
    DDLOG(1, "[DDRAW] CreateSurface LOCK failure (%x)\n", static_cast<unsigned>(lock));
    // Tells makeprimarysurface to stop, as no other kind of primary would fare better now.
    if (lock == DDERR_SURFACELOST && (caps & DDSCAPS_PRIMARYSURFACE)) primarylost = true;
    if (!d->modexprimary) {
      s->Release();
      return nullptr;
    }
  } else {
    s->Unlock(nullptr);
  }
  DDPIXELFORMAT pf{};
  pf.dwSize = sizeof pf;
  s->GetPixelFormat(&pf);
  DDCOLORKEY key{};
  if (pf.dwRGBBitCount <= 8) {
    // Palette surfaces treat index 255 as transparent. Deeper ones keep the zeroed key, so pixels
    // of value 0 are left out of transparent blits.
    key.dwColorSpaceLowValue = key.dwColorSpaceHighValue = 255;
    if (d->palette) s->SetPalette(d->palette);
  }
  s->SetColorKey(DDCKEY_SRCBLT, &key);
  return s;
}

void releasesurface(IDirectDrawSurface* surface) {
  if (!surface) return;
  // Unlocking first keeps the record from pointing at a released surface and gives the section
  // back.
  if (display.locked == surface) unlocksurface();
  surface->Release();
}

// Changes the stored copy only; setwinpalette sends it to the device. Colours have red in bits 16
// to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
void storewinpalette(int first, int count, const uint32_t* colours) {
  WinDisplay* d = &display;
  if (first < 0 || count <= 0 || first >= 256) return;
  // Cuts off what would run past the table: 10 colours from index 250 on become 6.
  count = std::min(count, 256 - first);
  for (int i = 0; i < count; ++i) {
    const uint32_t c = colours[i];
    d->entries[first + i] = PALETTEENTRY{static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c), 0};
  }
  // The range only grows until it is sent. Storing 10 to 19 and then 100 to 109 leaves 10 to 109,
  // so unchanged entries in between are sent as well.
  d->dirtyfirst = static_cast<int16_t>(std::min<int>(d->dirtyfirst, first));
  d->dirtylast = static_cast<int16_t>(std::max<int>(d->dirtylast, first + count - 1));
}

int setwinpalette() {
  WinDisplay* d = &display;
  if (d->locked) {
    ABORTCONTEXT("windisplay.cpp", "setwinpalette");
    abortmessage("setwinpalette - SURFACE MAY NOT BE LOCKED DURING SETPALETTE.\n");
    return 0;
  }
  if (d->depth <= 8 && d->palette && d->dirtyfirst <= d->dirtylast && d->dirtyfirst < 256) {
    DDLOG(2, "[DDRAW] setwinpalette\n");
    const int first = std::max<int>(0, d->dirtyfirst), last = std::min<int>(255, d->dirtylast);
    const HRESULT hr = d->palette->SetEntries(0, static_cast<DWORD>(first), static_cast<DWORD>(last - first + 1),
                                              &d->entries[first]);
    DDLOG(2, "[DDRAW] set entries (%d, %d); err=%d\n", first, last, static_cast<int>(hr));
    // In a window the device may hold other colours than those asked for, so its entries are read
    // back and getwinpalette reports what is really there.
    if (!d->fullscreen) d->palette->GetEntries(0, 0, 256, d->entries);
  }
  // First 256 and last -1 mean an empty range, from which storewinpalette can widen with a plain
  // minimum and maximum. It is reset even when the depth needs no palette and nothing was sent.
  d->dirtyfirst = 256;
  d->dirtylast = -1;
  return 1;
}

// Reads the stored copy and not the device, and sets the top byte to FF. The caller's array needs
// room for 256 values.
void getwinpalette(uint32_t* entries) {
  for (int i = 0; i < 256; ++i) {
    const PALETTEENTRY& e = display.entries[i];
    entries[i] = 0xFF000000u | (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) |
                 e.peBlue;
  }
}

// Shows the frame in one of three ways: by flipping, by a blit from the back buffer, or by copying
// the library window. A lock still open is ended first. With no second page at all nothing is
// moved and the result is 1.
int flipwindisplay(int wait) {
  WinDisplay* d = &display;
  if (d->locked) unlocksurface();
  if (!d->primary) return 0;
  entercritical(mainsection());
  HRESULT hr = DD_OK;
  // The second round is for a lost surface, after both surfaces and the palette were restored; any
  // other result ends the loop at once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (d->surfacepages == 2 && d->back) {
      // wait matters only here; the blit and the copy below wait in any case.
      hr = d->primary->Flip(nullptr, wait ? DDFLIP_WAIT : 0);
    } else if (d->back) {
      RECT src{0, 0, d->width, d->height};
      RECT dst = src;
      offsetclientrect(d, d->primary, &dst);
      hr = d->primary->Blt(&dst, d->back, &src, DDBLT_WAIT, nullptr);
    } else if (d->librarywindow) {
      DDSURFACEDESC desc{};
      desc.dwSize = sizeof desc;
      hr = d->primary->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr);
      if (SUCCEEDED(hr)) {
        int32_t ox, oy;
        displayoffset(d, d->primary, &ox, &oy);
        const int bpp = bytesof(d->windepth);
        const WindowDesc* w = d->librarywindow;
        for (int32_t row = 0; row < w->height && row + oy < static_cast<int32_t>(desc.dwHeight); ++row) {
          // Cuts each row at the surface's right edge: a window 640 wide at origin 500 on a
          // surface 1024 wide copies 524 pixels. The loop condition does the same at the bottom.
          const int32_t n = std::min<int32_t>(w->width, static_cast<int32_t>(desc.dwWidth) - ox);
          if (n > 0)
            std::memcpy(static_cast<uint8_t*>(desc.lpSurface) + static_cast<ptrdiff_t>(row + oy) * desc.lPitch +
                            static_cast<ptrdiff_t>(ox) * bpp,
                        w->pixels + static_cast<ptrdiff_t>(row) * w->rowbytes, static_cast<size_t>(n) * bpp);
        }
        d->primary->Unlock(nullptr);
      }
    }
    if (hr != DDERR_SURFACELOST) break;
    d->primary->Restore();
    if (d->back && d->back->IsLost() == DDERR_SURFACELOST) d->back->Restore();
    resetpalette(d);
  }
  leavecritical(mainsection());
  return SUCCEEDED(hr) ? 1 : 0;
}

// Works on copies, so the caller's rectangles stay unchanged. On the primary, a rectangle is moved
// to the display's origin, whereas a null one covers the whole surface.
int blitsurfacefx(IDirectDrawSurface* destination, RECT* destrect, IDirectDrawSurface* source, RECT* sourcerect,
                  int transparent, uint32_t effects) {
  WinDisplay* d = &display;
  if (!destination) return 0;
  if (d->locked) unlocksurface();
  RECT dst{}, src{};
  RECT* dp = nullptr;
  if (destrect) {
    dst = *destrect;
    offsetclientrect(d, destination, &dst);
    dp = &dst;
  }
  if (sourcerect) {
    src = *sourcerect;
    if (source) offsetclientrect(d, source, &src);
  }
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // The transparent value is the source surface's own colour key, which makesurface set.
  DWORD flags = DDBLT_WAIT | (transparent ? DDBLT_KEYSRC : 0);
  if (effects) {
    flags |= DDBLT_DDFX;
    static const DWORD kRotate[4] = {0, DDBLTFX_ROTATE90, DDBLTFX_ROTATE180, DDBLTFX_ROTATE270};
    // The low two bits count quarter turns, 4 mirrors left to right and 8 mirrors top to bottom.
    // Effects 6 is thus a half turn with a left-right mirror.
    fx.dwDDFX = kRotate[effects & 3] | ((effects & 4) ? DDBLTFX_MIRRORLEFTRIGHT : 0) |
                ((effects & 8) ? DDBLTFX_MIRRORUPDOWN : 0);
  }
  const HRESULT hr = destination->Blt(dp, source, sourcerect ? &src : nullptr, flags, effects ? &fx : nullptr);
  return SUCCEEDED(hr) ? 1 : 0;
}

int blitsurface(IDirectDrawSurface* destination, RECT* destrect, IDirectDrawSurface* source, RECT* sourcerect,
                int transparent) {
  return blitsurfacefx(destination, destrect, source, sourcerect, transparent, 0);
}

// Each output may be null. For a null surface or a failed query the outputs that were asked for
// become 0, so callers needn't clear them first.
int getsurfaceinfo(IDirectDrawSurface* surface, int32_t* width, int32_t* height, int32_t* pitch, uint8_t** address,
                   int32_t* depth) {
  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;
  const bool ok = surface && SUCCEEDED(surface->GetSurfaceDesc(&desc));
  if (width) *width = ok ? static_cast<int32_t>(desc.dwWidth) : 0;
  if (height) *height = ok ? static_cast<int32_t>(desc.dwHeight) : 0;
  if (pitch) *pitch = ok ? desc.lPitch : 0;
  if (address) *address = ok ? static_cast<uint8_t*>(desc.lpSurface) : nullptr;
  if (depth) *depth = ok ? depthofformat(desc.ddpfPixelFormat) : 0;
  return ok ? 1 : 0;
}

int isdisplaymodex() { return display.modexprimary; }
IDirectDraw2* getdirectdraw() { return display.ddraw; }
uint32_t getddrawcreatecount() { return display.createcount; }
void getclientsize(int32_t* width, int32_t* height) {
  if (width) *width = mainwindowstate().width;
  if (height) *height = mainwindowstate().height;
}
int surfacelost(IDirectDrawSurface* surface) { return surface && surface->IsLost() == DDERR_SURFACELOST; }
IDirectDrawSurface* getbacksurface() { return display.back; }
void focuswindisplay() {
  if (display.window) SetForegroundWindow(display.window);
}

// ---- the drawing code's display seam ------------------------------------------------------------------------------------

namespace {

IDirectDrawSurface* asurface(void* s) { return static_cast<IDirectDrawSurface*>(s); }

// Passes 0 for updatewindow, so the drawing code gets the address and pitch through its own
// arguments and no video window is updated.
int seamlock(void* surface, uint8_t** pixels, int32_t* pitch) {
  if (!locksurface(asurface(surface), 0)) return 0;
  if (pixels) *pixels = display.lockedaddress;
  if (pitch) *pitch = display.lockedpitch;
  return 1;
}

int seamblit(void* destination, int32_t dx, int32_t dy, void* source, int32_t sx, int32_t sy, int32_t w, int32_t h,
             uint32_t flags) {
  // Turns position and size into edges, with right and bottom just outside: x 10 and width 20 give
  // 10 to 30. Of the flags, only the transparent one is looked at.
  RECT dst{dx, dy, dx + w, dy + h}, src{sx, sy, sx + w, sy + h};
  return blitsurface(asurface(destination), &dst, asurface(source), &src, (flags & kBlitTransparent) != 0);
}

int seamstretch(void* destination, int32_t dx, int32_t dy, int32_t dw, int32_t dh, void* source, int32_t sx,
                int32_t sy, int32_t sw, int32_t sh, uint32_t flags) {
  RECT dst{dx, dy, dx + dw, dy + dh}, src{sx, sy, sx + sw, sy + sh};
  return blitsurface(asurface(destination), &dst, asurface(source), &src, (flags & kBlitTransparent) != 0);
}

int seamfill(void* destination, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  IDirectDrawSurface* s = asurface(destination);
  if (!s) return 0;
  if (display.locked) unlocksurface();
  RECT r{x, y, x + w, y + h};
  offsetclientrect(&display, s, &r);
  DDBLTFX fx{};
  fx.dwSize = sizeof fx;
  // The colour is a raw pixel value in the surface's own format and isn't converted here.
  fx.dwFillColor = colour;
  return SUCCEEDED(s->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx)) ? 1 : 0;
}

// The depth argument is ignored, because makesurface takes the primary's format. Non-zero options
// ask for system memory; with 0 DirectDraw chooses.
void* seammake(int32_t width, int32_t height, int, uint32_t options) {
  return makesurface(0, nullptr, DDSCAPS_OFFSCREENPLAIN | (options ? DDSCAPS_SYSTEMMEMORY : 0), width, height);
}

void seamrelease(void* surface) { releasesurface(asurface(surface)); }

int seamdescribe(void* surface, int32_t* width, int32_t* height, int32_t* pitch, int* depth) {
  int32_t d = 0;
  const int ok = getsurfaceinfo(asurface(surface), width, height, pitch, nullptr, &d);
  if (depth) *depth = d;
  return ok;
}

void seampresent() { flipwindisplay(1); }

int seampalette(WindowDesc*, int first, int count, const uint32_t* entries, uint32_t* held) {
  storewinpalette(first, count, entries);
  setwinpalette();
  uint32_t all[256];
  getwinpalette(all);
  // Reports the colours now held, which can differ from those passed in when running in a window,
  // and keeps the caller's top byte. Entries beyond index 255 aren't written.
  for (int i = 0; i < count && first + i < 256; ++i) held[i] = (entries[i] & 0xFF000000u) | (all[first + i] & 0xFFFFFFu);
  return 1;
}

int seamopen(int32_t width, int32_t height, int flag) { return openmainwindow(width, height, flag) ? 1 : 0; }

intptr_t seamsethandler(intptr_t message, intptr_t handler) {
  return setmessagehandler(static_cast<UINT>(message), reinterpret_cast<WinMessageHandler>(handler));
}
intptr_t seamgethandler(intptr_t message) {
  return reinterpret_cast<intptr_t>(getmessagehandler(static_cast<UINT>(message)));
}

// The display keeps a reference of its own to a module's DirectDraw: its disposal releases the object it holds.
int seamsetddraw(void* object) {
  auto* next = static_cast<IDirectDraw2*>(object);
  // The new reference is taken before the old one is released, so passing the object already in
  // use doesn't destroy it in between.
  if (next) next->AddRef();
  if (display.ddraw) display.ddraw->Release();
  display.ddraw = next;
  gfxstate().ddraw = object;
  ++gfxstate().ddrawchanges;
  return 1;
}

void seamnotify(int) {
  if (repaintcount) repaintcount();
}

}  // namespace

// Only stores function pointers, so it needs neither a window nor a DirectDraw object yet.
// Functions whose types already match are stored directly; the others go through the seam
// functions above.
void installwindisplayhooks() {
  GfxDisplayHooks& h = gfxhooks();
  h.locksurface = seamlock;
  h.unlocksurface = unlocksurface;
  h.relocksurface = relocksurface;
  h.blit = seamblit;
  h.stretchblit = seamstretch;
  h.fill = seamfill;
  h.makesurface = seammake;
  h.releasesurface = seamrelease;
  h.describesurface = seamdescribe;
  h.present = seampresent;
  h.setwinpalette = seampalette;
  h.openmainwindow = seamopen;
  h.closemainwindow = closemainwindow;
  h.getmainwindowhandle = getmainwindowhandle;
  h.ismainwindowthread = ismainwindowthread;
  h.minimisemainwindow = minimisemainwindow;
  h.setmessagehandler = seamsethandler;
  h.getmessagehandler = seamgethandler;
  h.setddraw = seamsetddraw;
  h.notifydisplaychange = seamnotify;
  surfacelockedhook = surfacelocked;
}
