// Display-mode set-up. DirectDraw calls that change the display run on the main-window thread: the main
// thread posts a request and waits for the status word, running the system tasks meanwhile.
#include "platformlib/display/displaymode.h"

#include <algorithm>
#include <cstring>

#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/display/mainwindow.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/core/timer.h"
#include "platformlib/gfx/videowin.h"
#include "platformlib/display/windisplay.h"
#include "platformlib/gfx/windowdesc.h"

// Turns a requested size and depth into a working display. initgraphics copies the option bits
// into the display record, opens the window and DirectDraw, searches the mode table, then
// publishes the outcome to the globals below and to gfxstate. Set-up code reaches the window
// thread through sendddrawrequest, and lib_initgraphics and lib_setdisplaymode do the work there.
// The two sides share grfop_pending and ddrawresult, where a null text means success. The set-up
// calls keep an order: preinitgraphics, openlibdisplay, selectddrawmode, publishdisplay.
uint8_t displayoptions = DISPLAY_FULLSCREEN | DISPLAY_BLITTING | DISPLAY_NOFLIP;
int displaypages = 2;
// 1 while a request is outstanding, 0 once it is finished (well or badly), negative when the
// window thread has postponed it and wants it sent again.
std::atomic<int32_t> grfop_pending{0};
int32_t displaydepth = 0, displaypagecount = 0, displaywidth = 0, displayheight = 0, displaymodeindex = 0;
int32_t displayright = 0, displaybottom = 0, displaysurfacepages = 0, displaybankswitched = 0;
// 7 once preinitgraphics has done its one-time set-up, 0 before that and after a failure in
// initgraphics or a restore. initgraphics returns nothing, so this is where its callers see a
// failed set-up.
int32_t graphicsstate = 0;
int (*initgraphicsreplacement)(int32_t, int32_t, int32_t) = nullptr;
void (*restoregraphicshook)() = nullptr;
int initdebuglevel = 0;

namespace {

#define INITLOG(level, ...) debugmessage(&initdebuglevel, level, __VA_ARGS__)

// The last size and depth given to initgraphics, after its defaults are applied. They outlive the
// call: initdefaultgraphics reopens the display with them, and selectddrawmode goes back to them
// when it drops to 8 bits.
int32_t requestedwidth = 640, requestedheight = 480, requesteddepth = 16;

struct DefaultPalette {
  uint8_t rgb[256][3];
  DefaultPalette() : rgb{} {
    static const uint8_t vga[16][3] = {{0, 0, 0},      {0, 0, 168},     {0, 168, 0},     {0, 168, 168},
                                       {168, 0, 0},    {168, 0, 168},   {168, 84, 0},    {168, 168, 168},
                                       {84, 84, 84},   {84, 84, 252},   {84, 252, 84},   {84, 252, 252},
                                       {252, 84, 84},  {252, 84, 252},  {252, 252, 84},  {252, 252, 252}};
    static const uint8_t greys[16] = {252, 220, 204, 192, 176, 164, 152, 136, 124, 112, 96, 84, 72, 56, 44, 32};
    for (int i = 0; i < 16; ++i) {
      std::memcpy(rgb[i], vga[i], 3);
      rgb[16 + i][0] = rgb[16 + i][1] = rgb[16 + i][2] = greys[i];
      // Runs 128, 136 and so on up to 240 at i = 14; the last entry is forced to 255 so that the
      // palette ends in full white.
      const uint8_t top = i < 15 ? static_cast<uint8_t>(128 + 8 * i) : 255;
      rgb[240 + i][0] = rgb[240 + i][1] = rgb[240 + i][2] = top;
    }
    // 32..239: a colour cube of six levels a channel (its last eight colours do not fit).
    for (int i = 32; i < 240; ++i) {
      // n counts in base 6 with red as the highest digit and blue as the lowest, each digit times
      // 51. Entry 100 gives n = 68, digits 1, 5, 2, so the colour is 51, 255, 102. The last entry,
      // n = 207, stops at 255, 204, 153.
      const int n = i - 32;
      rgb[i][0] = static_cast<uint8_t>((n / 36) * 51);
      rgb[i][1] = static_cast<uint8_t>(((n / 6) % 6) * 51);
      rgb[i][2] = static_cast<uint8_t>((n % 6) * 51);
    }
  }
};
const DefaultPalette paletteinit;

WinDisplay& D() { return windisplay(); }

bool onmainthread() { return isthread(nullptr) != 0; }

void abortsend() {
  ABORTCONTEXT("displaymode.cpp", "sendddrawrequest");
  abortmessage("initgraphics - FAILED TO SEND MESSAGE TO WINDOW THREAD.\n");
}

void loaddefaultpalette() {
  uint32_t colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = 0xFF000000u | (static_cast<uint32_t>(defaultpalette[i][0]) << 16) |
                 (static_cast<uint32_t>(defaultpalette[i][1]) << 8) | defaultpalette[i][2];
  // The same colours go to two places in two forms: packed words with the top byte set (entry 1,
  // blue 168, becomes 0xFF0000A8) and the plain byte triples.
  storewinpalette(0, 256, colours);
  setpalette(0, 256, &defaultpalette[0][0]);
}

}  // namespace

const uint8_t (&defaultpalette)[256][3] = paletteinit.rgb;

// Returns 1 only when a window is already open and its fullscreen state differs from the one the
// options now ask for. It can be called again at will: the record is refilled from the options
// each time, while the one-time part is guarded by graphicsstate.
int preinitgraphics() {
  if (!memstarted()) {
    ABORTCONTEXT("displaymode.cpp", "preinitgraphics");
    abortmessage("initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n");
    return 0;
  }
  WinDisplay& d = D();
  const uint8_t o = displayoptions;
  d.fullscreen = (o & DISPLAY_FULLSCREEN) ? 1 : 0;
  d.modexwanted = (o & DISPLAY_MODEX) ? 1 : 0;
  if (!d.modexwanted) {
    d.sysmem = (o & DISPLAY_SYSMEM) ? 1 : 0;
    d.blitting = (o & DISPLAY_BLITTING) ? 1 : 0;
    d.libmem = (o & DISPLAY_LIBMEM) ? 1 : 0;
    d.pages = static_cast<uint8_t>(displaypages);
    // With the default options, DISPLAY_NOFLIP gives one surface page although pages is 2. Without
    // it, and without library memory, the surface gets as many pages as displaypages, held to what
    // a byte can store.
    d.surfacepages = static_cast<uint8_t>(((o & DISPLAY_NOFLIP) || d.libmem) ? 1 : std::clamp(displaypages, 0, 255));
  } else {
    // This choice overrides the memory and blitting options and displaypages: two pages, whatever
    // the caller set.
    d.libmem = d.sysmem = d.blitting = 0;
    d.pages = 2;
    d.surfacepages = 2;
  }
  d.spare = static_cast<uint32_t>(windowchecking);
  if (graphicsstate != 7) {
    initrow();
    addexitroutine(graphicsexit);
    graphicsstate = 7;
    gfxstate().graphicsstate = 7;
    installwindisplayhooks();
  }
  releasewindow();
  HWND window = getmainwindowhandle();
  return window && (mainwindowstate().fullscreen != 0) != (d.fullscreen != 0);
}

// Returns 1 at once, apart from installing the handlers, when DirectDraw already exists and force
// is 0. With force set, the window is opened again and lib_initgraphics disposes of the old
// display before it builds another.
int openlibdisplay(int force) {
  // The handlers have to be in place before a request is sent, since they are what ends the wait
  // in sendddrawrequest.
  setmessagehandler(WM_LIBINITDDRAW, lib_initgraphics);
  setmessagehandler(WM_LIBSETMODE, lib_setdisplaymode);
  WinDisplay& d = D();
  const bool existed = d.ddraw != nullptr;
  int32_t width = requestedwidth, height = requestedheight;
  // The very first fullscreen window is opened at 640x480 whatever was requested; the requested
  // size is applied later, by the mode search.
  if (!existed && d.fullscreen) {
    INITLOG(1, "[INIT] first init fullscreen\n");
    width = 640;
    height = 480;
  }
  const char* text = nullptr;
  if (!existed || force) {
    INITLOG(1, "[INIT] opening window\n");
    if (!openmainwindow(width, height, d.fullscreen)) {
      text = "OPEN";
    } else {
      text = sendddrawrequest(WM_LIBINITDDRAW, 0);
      focuswindisplay();
    }
  }
  // Loaded only when DirectDraw did not exist before, so a forced reopening does not reset the
  // palette here.
  if (!text && !existed) loaddefaultpalette();
  if (text) {
    INITLOG(1, "[INIT] initddrawgraphics failed = %s\n", text);
    ddrawresult = text;
    return 0;
  }
  return 1;
}

// Returns null on success, otherwise a short text naming the failure, which also stays in
// ddrawresult. The call blocks until the request is finished or given up; a postponed request is
// sent again for as long as the window keeps putting it off.
const char* sendddrawrequest(UINT message, int32_t index) {
  // "SEND" is the text that remains if the handler finishes without storing one of its own. Both
  // words are set before the message goes out, as a handler on the other thread could otherwise
  // have its answer overwritten.
  ddrawresult = "SEND";
  grfop_pending = 1;
  releasewindow();
  INITLOG(1, "[INIT] send ddraw request %d %d\n", static_cast<int>(message), static_cast<int>(index));
  if (!sendwinmessage(message, index, 0, 0)) {
    abortsend();
    grfop_pending = 0;
    ddrawresult = "OPEN";
    return ddrawresult;
  }
  INITLOG(1, "[INIT] sent message\n");
  while (grfop_pending.load() != 0) {
    Sleep(1);
    if (onmainthread()) runsystemtasks();
    if (grfop_pending.load() < 0) {
      // Postponed requests are looked at about ten times a second, and sent again only once the
      // window is active.
      Sleep(100);
      if (mainwindowactive()) {
        INITLOG(1, "[INIT] postponed, retrying\n");
        // Back to 1 before sending again, for the same reason as at the first send; left negative,
        // the loop would take the new request for another postponed one.
        grfop_pending = 1;
        focuswindisplay();
        if (!sendwinmessage(message, index, 0, 0)) {
          abortsend();
          grfop_pending = 0;
          ddrawresult = "OPEN";
          break;
        }
      } else {
        INITLOG(2, "[INIT] postponed, waiting\n");
        // The program stays answerable while its window is away: what other threads send it is served as it looks,
        // and a quit asked for meanwhile (or the window gone) ends the wait with the mode not set.
        MSG quit;
        // PM_NOREMOVE leaves the quit message in the queue, so the program's own message loop
        // still finds it.
        if (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) || !mainwindowstate().window.load()) {
          INITLOG(1, "[INIT] postponed request given up: the program ends\n");
          grfop_pending = 0;
          ddrawresult = kRequestGivenUp;
          break;
        }
      }
    }
    INITLOG(3, "[INIT] grfop_pending = %d\n", static_cast<int>(grfop_pending.load()));
  }
  const char* text = ddrawresult.load();
  INITLOG(1, "[INIT] message processed (%s)\n", text ? text : "okay");
  return text;
}

// Runs on the window thread. An inactive window is brought back to the front and the request
// postponed, so DirectDraw is created only while the window is active.
int lib_initgraphics(WinDisplay*, HWND window, UINT, WPARAM, LPARAM, LRESULT* result) {
  INITLOG(1, "[INIT] lib_initgraphics\n");
  *result = 0;
  if (!mainwindowstate().active) {
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    grfop_pending = -1;
    return 1;
  }
  if (D().ddraw) disposewindisplay(nullptr);
  // The text is cleared before grfop_pending drops to 0, because the waiting thread reads it as
  // soon as it sees the 0. On failure the earlier text stands and is reported.
  if (createwindisplay(nullptr) && accesswindisplay(nullptr)) ddrawresult = nullptr;
  grfop_pending = 0;
  return 1;
}

// The mode index arrives in the LPARAM. The activity test comes before the surfaces are released,
// so a request postponed there leaves them untouched.
int lib_setdisplaymode(WinDisplay*, HWND, UINT, WPARAM, LPARAM second, LRESULT* result) {
  INITLOG(1, "[INIT] lib_setdisplaymode\n");
  *result = 0;
  if (!mainwindowstate().active) {
    grfop_pending = -1;
    return 1;
  }
  releasewinsurfaces(nullptr);
  const int32_t index = static_cast<int32_t>(second);
  // Index -2 asks for the surfaces to be released and nothing more; it counts as success with no
  // mode set.
  if (index == -2) {
    ddrawresult = nullptr;
    grfop_pending = 0;
    return 1;
  }
  const int set = setwindisplaymode(nullptr, index);
  // A negative result is temporary and postpones the request; 0 is final, and selectddrawmode then
  // marks the mode as failed.
  if (set <= 0) {
    ddrawresult = set < 0 ? "RETRY" : "MODE";
    grfop_pending = set < 0 ? -1 : 0;
    return 1;
  }
  // Cleared first so that any text found after configwindisplay fails comes from that step. A
  // failure with a text is final; one without a text is treated as temporary and tried again.
  ddrawresult = nullptr;
  if (configwindisplay(nullptr)) {
    ddrawresult = nullptr;
    grfop_pending = 0;
  } else if (!ddrawresult.load()) {
    ddrawresult = "RETRY";
    grfop_pending = -1;
  } else {
    grfop_pending = 0;
  }
  return 1;
}

// In a window there is nothing to search and the current modeindex is sent. In fullscreen each
// round marks a refused mode, shrinks the wanted size, drops to 8 bits or stops, so the search
// must end. MODEFAILED stays in the table, and later searches of the same table skip those modes
// too.
int selectddrawmode(WinDisplay* display) {
  WinDisplay& d = *displayrecord(display);
  if (!d.fullscreen) return sendddrawrequest(WM_LIBSETMODE, d.modeindex) == nullptr ? 1 : 0;
  int32_t w = requestedwidth, h = requestedheight, depth = requesteddepth;
  int have = 0;
  INITLOG(1, "[INIT] searching for display mode [%dx%dx%d]\n", static_cast<int>(w), static_cast<int>(h),
          static_cast<int>(depth));
  for (;;) {
    int found = -1;
    for (int32_t i = 0; i < d.modecount; ++i) {
      const DisplayModeEntry& e = d.modes[i];
      INITLOG(2, "[INIT]  ->mode %d of %d [%dx%dx%d]\n", static_cast<int>(i), static_cast<int>(d.modecount),
              static_cast<int>(e.width), static_cast<int>(e.height), static_cast<int>(e.depth));
      // The size may have gone below zero by shrinking: 1024x768 passes 824x568, 624x368 and
      // 424x168 to reach 224x-32. Taking at least 0 keeps the unsigned comparison from seeing a
      // huge number.
      if (e.depth != depth || (e.flags & MODEFAILED) || e.width < static_cast<uint32_t>(std::max(w, 0)) ||
          e.height < static_cast<uint32_t>(std::max(h, 0)))
        continue;
      // Picks the width closest above the wanted one; on a tie the earlier entry stays. For 640, a
      // mode 800 wide is 160 off and loses to one of exactly 640. Modes narrower than wanted are
      // already skipped, so the subtraction cannot wrap.
      if (found < 0 || e.width - static_cast<uint32_t>(std::max(w, 0)) <
                           d.modes[found].width - static_cast<uint32_t>(std::max(w, 0)))
        found = i;
    }
    INITLOG(1, "[INIT] search result = %d\n", found);
    if (found >= 0) {
      const char* refused = sendddrawrequest(WM_LIBSETMODE, found);
      if (!refused) {
        have = 1;
        break;
      }
      // Given up because the program ends, the mode itself did not fail.
      if (requestgivenup(refused)) break;
      d.modes[found].flags |= MODEFAILED;
      continue;
    }
    if (w > 320) {
      INITLOG(1, "[INIT] try smaller\n");
      w -= 200;
      h -= 200;
    } else if (depth == 8) {
      INITLOG(1, "[INIT] attempting default resolution\n");
      // Last resort once 8 bits and the smaller sizes are used up: index -1 goes to the window
      // thread in place of a table entry.
      have = sendddrawrequest(WM_LIBSETMODE, -1) == nullptr ? 1 : 0;
      break;
    } else {
      INITLOG(1, "[INIT] try 8bit\n");
      w = requestedwidth;
      h = requestedheight;
      depth = 8;
    }
  }
  INITLOG(1, "[INIT] havemode %d\n", have);
  if (!have) INITLOG(1, "[INIT] all video modes failed\n");
  return have;
}

// Copies the display record to the globals and gfxstate, so it must run after a mode is set; until
// then both hold the previous values.
void publishdisplay() {
  WinDisplay& d = D();
  displaydepth = d.windepth ? d.windepth : d.depth;
  displaypagecount = 1 + (d.back || d.librarywindow ? 1 : 0);
  displaywidth = d.width;
  displayheight = d.height;
  displaymodeindex = d.modeindex;
  displayright = d.width - d.originx;
  displaybottom = d.height - d.originy;
  displaysurfacepages = d.surfacepages;
  displaybankswitched = d.bankswitched;
  GfxDisplayState& s = gfxstate();
  s.width = s.visiblewidth = d.width;
  s.height = s.visibleheight = d.height;
  s.depth = displaydepth;
  s.leftoffset = d.originx;
  s.topoffset = d.originy;
  s.pages = displaypagecount;
  s.options = displayoptions;
  s.modex = d.modexprimary;
  s.graphicsstate = graphicsstate;
  releasewindow();
}

// Each of 0 and -1 selects a default, and depth 15 is treated as 16. A replacement routine gets
// the arguments as passed, before any of this.
void initgraphics(int32_t width, int32_t height, int32_t depth) {
  if (initgraphicsreplacement) {
    initgraphicsreplacement(width, height, depth);
    return;
  }
  if (width == 0) width = 640;
  if (width == -1) width = 1024;
  if (height == 0) height = 480;
  if (height == -1) height = 768;
  if (depth == 0 || depth == -1 || depth == 15) depth = 16;
  for (int pass = 0;; ++pass) {
    preinitgraphics();
    requesteddepth = depth;
    requestedwidth = width;
    requestedheight = height;
    WinDisplay& d = D();
    d.width = width;
    d.height = height;
    d.depth = depth;
    INITLOG(1, "[INIT] requested mode is %dx%dx%d\n", static_cast<int>(width), static_cast<int>(height),
            static_cast<int>(depth));
    if (!openlibdisplay(pass > 0)) {
      // A request given up leaves graphicsstate as it is; any other failure sets it to 0, which
      // makes the next preinitgraphics repeat its one-time set-up.
      if (requestgivenup(ddrawresult.load())) return;
      graphicsstate = 0;
      gfxstate().graphicsstate = 0;
      return;
    }
    INITLOG(1, "[INIT] select mode which matches %dx%dx%d\n", static_cast<int>(width), static_cast<int>(height),
            static_cast<int>(depth));
    const int selected = selectddrawmode(nullptr);
    INITLOG(1, "[INIT] selectddrawmode return %d\n", selected);
    if (selected) {
      publishdisplay();
      return;
    }
    // A program that ends while its window was away keeps the display it had for its last pictures.
    if (requestgivenup(ddrawresult.load())) return;
    INITLOG(1, "[INIT] all video modes failed\n");
    if (displayoptions & DISPLAY_EMULATION) {
      graphicsstate = 0;
      gfxstate().graphicsstate = 0;
      return;
    }
    // Allows one more pass, with emulation on and the display forced open again. Since the bit is
    // then set, a second failure ends the loop; if the caller had set it beforehand, there is only
    // one pass.
    displayoptions |= DISPLAY_EMULATION;
  }
}

int initdefaultgraphics() {
  preinitgraphics();
  if (!openlibdisplay(1)) return 0;
  if (!selectddrawmode(nullptr)) return 0;
  publishdisplay();
  return graphicsstate == 7;
}

int reinitgraphics() {
  closemainwindow();
  return initdefaultgraphics();
}

// A hook, when set, replaces the whole routine. Calling this twice does no harm to the row space,
// as it is removed only while graphicsstate is 7.
void restoregraphics() {
  releasewindow();
  if (restoregraphicshook) {
    restoregraphicshook();
    return;
  }
  INITLOG(1, "[INIT] restoring graphics\n");
  if (getmainwindowhandle()) closemainwindow();
  if (graphicsstate == 7) {
    removerowspace();
    graphicsstate = 0;
    gfxstate().graphicsstate = 0;
  }
  INITLOG(1, "[INIT] restore completed\n");
}

void graphicsexit() {
  if (onmainthread()) {
    restoregraphics();
    return;
  }
  // Another thread ends the program: keep the main thread from drawing, and get the window out of the way.
  if (mainthread.section) entercritical(mainthread.section);
  minimisemainwindow();
}

// Asking for the count can open the display: the mode table is filled only once DirectDraw exists.
int getdisplaymodecount() {
  if (!D().ddraw) initdefaultgraphics();
  return D().modecount;
}

// Index -1 describes the current display, but only in a window; in fullscreen it returns 0 like
// any index outside the table. When 0 is returned, info is left unchanged.
int getdisplaymode(int32_t index, DisplayModeInfo* info) {
  WinDisplay& d = D();
  if (!info) return 0;
  if (index == -1 && !d.fullscreen) {
    info->width = d.width;
    info->height = d.height;
    info->depth = d.windepth ? d.windepth : d.depth;
    info->shapetype = DisplayWindow.shapetype ? DisplayWindow.shapetype : depthshapetype(info->depth);
    info->flags = (d.bankswitched ? 0x002u : 0u) | (d.modexprimary ? 0x004u : 0u) |
                  (d.surfacepages == 2 && d.canflip ? 0x008u : 0u);
    return 1;
  }
  if (index < 0 || index >= d.modecount || !d.modes) return 0;
  const DisplayModeEntry& e = d.modes[index];
  info->width = static_cast<int32_t>(e.width);
  info->height = static_cast<int32_t>(e.height);
  info->depth = e.depth;
  info->shapetype = depthshapetype(e.depth);
  uint32_t f = 0;
  if (e.flags & DCAP_BANKSWITCHED) f |= 0x002;
  if (e.flags & MODE_MODEX) f |= 0x004;
  if (e.flags & DCAP_FLIP) f |= 0x008;
  if (e.flags & MODE_ZDEPTH) f |= 0x010;
  if (e.flags & DCAP_VBI) f |= 0x800;
  // For MODE_MODEX entries these capability bits are left out even if the table has them set.
  if (!(e.flags & MODE_MODEX)) {
    if (e.flags & DCAP_BLTSYSMEM) f |= 0x020;
    if (e.flags & DCAP_BLT) f |= 0x040;
    if (e.flags & DCAP_BLTCOLORFILL) f |= 0x080;
    if (e.flags & DCAP_BLTSTRETCH) f |= 0x100;
    if (e.flags & DCAP_SRCCOLORKEY) f |= 0x200;
    if (e.flags & DCAP_3D) f |= 0x400;
  }
  info->flags = f;
  return 1;
}
