// Binding a render module by name, the version handshake, and graphics opened through the module.
#include "platformlib/gfx/vortel.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/core/timer.h"
#include "platformlib/gfx/videowin.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/glide/glide.h"

// The registry stand-in may be linked or not; flushing is only a courtesy to other programs.
LONG RegFlushKey(HKEY key) __attribute__((weak));

// Keeps one live table of render calls, fills it from a loaded module or a stored slot, and routes
// opening, closing, locking and flipping through it. A driver must be bound first; inithal then
// points the library's hooks at the fx functions, and fxinitgraphics opens the back end, sets the
// mode and describes the display windows. In the other direction, openhal hands the module a table
// of services that lead back into the library. The live table, the held lock and the open flag
// carry state between calls. The names here pair by index with kEntryOffsets, so both tables must
// change together.
const char* const VortelEntryNames[kVortelEntries] = {
    "_VORTEL_about@0",          "_VORTEL_is@0",           "_VORTEL_init@0",          "_VORTEL_restore@0",
    "_VORTEL_selectdisplay@4",  "_VORTEL_setvideomode@12", "_VORTEL_talloc@20",       "_VORTEL_tupdate@12",
    "_VORTEL_treset@0",         "_VORTEL_window@4",       "_VORTEL_clearwindow@0",   "_VORTEL_flushwindow@0",
    "_VORTEL_pageflip@0",       "_VORTEL_idle@0",         "_VORTEL_sync@4",          "_VORTEL_clip@16",
    "_VORTEL_setstate@8",       "_VORTEL_settexture@4",   "_VORTEL_lockwindow@0",    "_VORTEL_unlockwindow@4",
    "_VORTEL_readrect@20",      "_VORTEL_writerect@20",   "_VORTEL_drawquad@16",     "_VORTEL_drawquadmesh@12",
    "_VORTEL_drawtri@12",       "_VORTEL_drawtrimesh@12", "_VORTEL_drawtristrip@8",  "_VORTEL_drawtrifan@8",
    "_VORTEL_drawline@8",       "_VORTEL_drawlinemesh@12", "_VORTEL_drawlinestrip@8", "_VORTEL_drawpoint@4",
    "_VORTEL_drawpointstrip@8", "_VORTEL_drawpointmesh@12",
};

// Calls go through this copy and not through the slots, so writing to a slot changes nothing until
// selectvorteldriver copies that slot here.
VortelDriver vortellive{};
VortelDriver vorteldrivers[8]{};
int vortelslot = 0;
int32_t vortelmodewidth = 0, vortelmodeheight = 0;
WindowDesc* savedcurrentwindow = nullptr;

namespace {

// Byte offsets of the 34 entries, in table order.
constexpr size_t kEntryOffsets[kVortelEntries] = {
    offsetof(VortelDriver, about),        offsetof(VortelDriver, is),           offsetof(VortelDriver, init),
    offsetof(VortelDriver, restore),      offsetof(VortelDriver, selectdisplay), offsetof(VortelDriver, setvideomode),
    offsetof(VortelDriver, talloc),       offsetof(VortelDriver, tupdate),      offsetof(VortelDriver, treset),
    offsetof(VortelDriver, window),       offsetof(VortelDriver, clearwindow),  offsetof(VortelDriver, flushwindow),
    offsetof(VortelDriver, pageflip),     offsetof(VortelDriver, idle),         offsetof(VortelDriver, sync),
    offsetof(VortelDriver, clip),         offsetof(VortelDriver, setstate),     offsetof(VortelDriver, settexture),
    offsetof(VortelDriver, lockwindow),   offsetof(VortelDriver, unlockwindow), offsetof(VortelDriver, readrect),
    offsetof(VortelDriver, writerect),    offsetof(VortelDriver, drawquad),     offsetof(VortelDriver, drawquadmesh),
    offsetof(VortelDriver, drawtri),      offsetof(VortelDriver, drawtrimesh),  offsetof(VortelDriver, drawtristrip),
    offsetof(VortelDriver, drawtrifan),   offsetof(VortelDriver, drawline),     offsetof(VortelDriver, drawlinemesh),
    offsetof(VortelDriver, drawlinestrip), offsetof(VortelDriver, drawpoint),   offsetof(VortelDriver, drawpointstrip),
    offsetof(VortelDriver, drawpointmesh),
};

// Entries the library calls without testing them first: a module without one of them is refused.
constexpr size_t kRequired[] = {
    offsetof(VortelDriver, init),       offsetof(VortelDriver, restore),      offsetof(VortelDriver, setvideomode),
    offsetof(VortelDriver, window),     offsetof(VortelDriver, pageflip),     offsetof(VortelDriver, setstate),
    offsetof(VortelDriver, lockwindow), offsetof(VortelDriver, unlockwindow), offsetof(VortelDriver, drawquad),
    offsetof(VortelDriver, drawtri),    offsetof(VortelDriver, drawtrimesh),  offsetof(VortelDriver, drawline),
};

// Reads the entry as raw bytes at its offset, which lets one loop test function pointers of
// different types.
bool entrypresent(const VortelDriver& d, size_t offset) {
  FARPROC p = nullptr;
  std::memcpy(&p, reinterpret_cast<const char*>(&d) + offset, sizeof p);
  return p != nullptr;
}

// Searches the offset table backwards to a name, for the message about a missing entry; an offset
// that is not in the table gives "?".
const char* entryname(size_t offset) {
  for (int i = 0; i < kVortelEntries; ++i)
    if (kEntryOffsets[i] == offset) return VortelEntryNames[i];
  return "?";
}

// Folds a slot number into the 8 slots: the low four bits are kept, and 8 to 15 fall back to slot
// 0. So 3 stays 3, 17 becomes 1, 9 becomes 0, and -1 (15 after the mask) becomes 0.
int maskslot(int n) {
  n &= 15;
  return n >= 8 ? 0 : n;
}

// Set only once init has succeeded and cleared by closehal; it makes a second openhal or closehal
// return at once.
bool halopen = false;
bool halexitregistered = false;
bool fxexitregistered = false;
int fxexitregistrations = 0;
// The one back-end lock held at a time. fxlocksurface sets it together with lockedwindow, and
// fxunlock hands it back and clears both.
VortelLock* heldlock = nullptr;
WindowDesc* lockedwindow = nullptr;

// Looks idle up in the live table at each call, so it still copes if the table is exchanged for
// one without that entry.
int idletask() {
  if (vortellive.idle) vortellive.idle();
  return 0;
}

// Wraps closehal in the argumentless void form that atexit requires.
void closehalatexit() { closehal(1); }

// Abort hook for a back end opened without fxinitgraphics. It unhooks itself so that a second
// abort does not come back here, and returns null because it holds no critical section.
CRITICAL_SECTION* closehalonabort() {
  closehal(1);
  abortdisplayhook = nullptr;
  return nullptr;
}

intptr_t svc_runtasks() { return runsystemtasks(0); }
HWND svc_mainwindow() { return gfxhooks().getmainwindowhandle(); }
intptr_t svc_sethandler(intptr_t message, intptr_t handler) { return gfxhooks().setmessagehandler(message, handler); }
intptr_t svc_gethandler(intptr_t message) { return gfxhooks().getmessagehandler(message); }
intptr_t svc_setddraw(void* object) { return gfxhooks().setddraw(object); }
// The flag changes only between entering and leaving the section: it is set after entering and
// cleared before leaving. Each call with a nonzero flag therefore needs a matching call with 0
// from the same thread, or other threads stay blocked.
intptr_t svc_lock(intptr_t flag) {
  CRITICAL_SECTION* section = gfxdisplaysection();
  if (flag) {
    if (section) entercritical(section);
    gfxstate().surfacelocked = static_cast<int32_t>(flag);
  } else {
    gfxstate().surfacelocked = 0;
    if (section) leavecritical(section);
  }
  return 0;
}
// Routes module text by kind: 0 aborts, 1 goes to the debug hook if there is one, 2 to standard
// output, 3 to the system debugger; other kinds are dropped. Null text is treated as empty.
intptr_t svc_message(int32_t kind, const char* text) {
  if (!text) text = "";
  switch (kind) {
    case 0:
      ABORTCONTEXT("win\\hal.c", "halmessage");
      // The text is passed as an argument and not as the format, so percent signs in a module's
      // message are printed as they stand.
      abortmessage("%s", text);
      break;
    case 1:
      if (debugwritehook) debugwritehook(text);
      break;
    case 2:
      std::printf("%s\n", text);
      std::fflush(stdout);
      break;
    case 3: OutputDebugStringA(text); break;
    default: break;
  }
  return 0;
}
// Only code 2 is forwarded; other codes are ignored and still return 0, and the second argument is
// not used.
intptr_t svc_notify(int32_t code, intptr_t) {
  if (code == 2) gfxhooks().notifydisplaychange(2);
  return 0;
}

void fxunlockdisplay() {
  vortellive.unlockwindow(heldlock);
  heldlock = nullptr;
  removerow(CurrentWindow.rows);
  removerow(CurrentWindow.cols);
  CurrentWindow.rows = nullptr;
  CurrentWindow.cols = nullptr;
}

}  // namespace

// The module receives the address of this table in openhal, so the table has static lifetime, and
// its order must match VortelServices field by field.
const VortelServices vortelservices = {svc_runtasks, svc_mainwindow, svc_sethandler, svc_gethandler,
                                       svc_setddraw, svc_lock,       svc_message,    svc_notify};

// Overwrites the live table, so a binding that was not stored with storevorteldriver is lost from
// it. No module is loaded, freed or initialised here.
void selectvorteldriver(int n) {
  vortelslot = maskslot(n);
  vortellive = vorteldrivers[vortelslot];
}

// Copies the live table into a slot without changing which slot is current.
void storevorteldriver(int n) { vorteldrivers[maskslot(n)] = vortellive; }

// Writes the slot only; the built-in back end becomes live when slot 1 is selected.
void setbuiltinvorteldriver(const VortelDriver& driver) { vorteldrivers[1] = driver; }

// The built-in back end has a null module handle, so its init entry is what shows that it is
// bound.
bool vortelbound() { return vortellive.module != nullptr || vortellive.init != nullptr; }

const void* vortelidentity() {
  if (vortellive.module) return vortellive.module;
  return vortellive.init ? reinterpret_cast<const void*>(vortellive.init) : nullptr;
}

// The slot number is saved first because selecting slot 0 overwrites vortelslot. The closed slot
// then receives slot 0's table in place of its old pointers into the freed module. Slot 0 is the
// current one afterwards.
void VORTEL_closedll() {
  const int slot = vortelslot;
  if (vortellive.module) FreeLibrary(vortellive.module);
  vortellive.module = nullptr;
  selectvorteldriver(0);
  storevorteldriver(slot);
}

// Loads a module, resolves its entries into a local table and makes that table live only if the
// required ones exist. A missing required entry thus leaves the earlier live table untouched,
// whereas a version mismatch, found after the switch, leaves the live table empty. Returns 1 when
// the module stays bound.
int VORTEL_opendll(const char* name) {
  if (!name) return 0;
  HMODULE module = LoadLibraryA(name);
  if (!module) {
    char retry[512];
    // The second attempt appends an "a" to the whole name, so "render.dll" is retried as
    // "render.dlla".
    std::snprintf(retry, sizeof retry, "%sa", name);
    module = LoadLibraryA(retry);
    if (!module) return 0;
  }
  VortelDriver bound{};
  bound.module = module;
  // A name the module does not export leaves a null pointer in its field. Optional entries
  // therefore have to be tested before use, as idle and flushwindow are elsewhere.
  for (int i = 0; i < kVortelEntries; ++i) {
    FARPROC p = GetProcAddress(module, VortelEntryNames[i]);
    std::memcpy(reinterpret_cast<char*>(&bound) + kEntryOffsets[i], &p, sizeof p);
  }
  for (size_t offset : kRequired) {
    if (entrypresent(bound, offset)) continue;
    std::printf("VORTEL_opendll - MODULE %s HAS NO ENTRY %s.\nTHE MODULE IS NOT USED.\n", name, entryname(offset));
    std::fflush(stdout);
    FreeLibrary(module);
    return 0;
  }
  vortellive = bound;
  // The module is told the library's version before its own record is asked for.
  if (vortellive.setstate) vortellive.setstate(31, kVortelVersion);
  if (!vortellive.about) return 1;
  // A module with no about entry, or one that returns 0 from it, is accepted without a version
  // check.
  const intptr_t record = vortellive.about();
  if (!record) return 1;
  int32_t version = 0;
  // The version is word 2 of the record, hence byte offset 8.
  std::memcpy(&version, reinterpret_cast<const char*>(record) + 8, sizeof version);
  if (version == kVortelVersion) return 1;
  std::printf(
      "VORTEL_opendll - DRIVER VERSION MISMATCH.\nLIBRARY WANTS 104. YOUR MODULE IS %d.\nUSING 103 WILL WORK EXCEPT FOR "
      "ABOUTDISPLAYMODES\n",
      version);
  std::fflush(stdout);
  // A refused module is let go, so nothing can call into it through the table.
  vortellive = VortelDriver{};
  FreeLibrary(module);
  return 0;
}

// Picks the module name and binds it. A leading '!' pins the caller's choice: "!abc" loads "abc"
// whatever the environment says, while plain "abc" gives way to VORTEL_DRIVERNAME when that is
// set. A module that is already bound is released before the new one is loaded, so a failed load
// does not bring it back.
int setvorteldriver(const char* name) {
  if (!name) return 0;
  std::string chosen = name;
  if (name[0] == '!') {
    chosen = name + 1;
  } else if (const char* env = std::getenv("VORTEL_DRIVERNAME")) {
    chosen = env;
  }
  if (vortelslot == 0) vortelslot = 1;
  if (vortellive.module) VORTEL_closedll();
  return VORTEL_opendll(chosen.c_str());
}

int vortelexitregistrations() { return fxexitregistrations; }

int halisopen() { return halopen ? 1 : 0; }

// Brings the bound back end up once; further calls return 1 without looking at mode. The order
// matters: a main window must exist before its handle can be passed on, and the mode, the handle
// and the service table are all sent before init, which may need them. A table must be live
// already, since setstate and init are called without a test.
int openhal(int mode) {
  const int32_t width = gfxstate().width ? gfxstate().width : 640;
  const int32_t height = gfxstate().height ? gfxstate().height : 480;
  if (halopen) return 1;
  gfxdisplaysection();
  GfxDisplayHooks& hooks = gfxhooks();
  if (!hooks.getmainwindowhandle() && !hooks.openmainwindow(width, height, mode == 0 ? 1 : 0)) return 0;
  vortellive.setstate(18, mode);
  vortellive.setstate(25, reinterpret_cast<intptr_t>(hooks.getmainwindowhandle()));
  vortellive.setstate(19, reinterpret_cast<intptr_t>(&vortelservices));
  // On failure the main window is closed and halopen stays false, so a later call runs the whole
  // sequence again.
  if (vortellive.init() == 0) {
    hooks.closemainwindow();
    return 0;
  }
  // The same idle test guards the removal in closehal, so the live table must not be exchanged
  // while the back end is open.
  if (vortellive.idle) addsystemtask(idletask, 1);
  if (!halexitregistered) {
    halexitregistered = true;
    std::atexit(closehalatexit);
  }
  // fxinitgraphics replaces this hook with its own once openhal has returned.
  abortdisplayhook = closehalonabort;
  halopen = true;
  return 1;
}

// Undoes openhal in reverse: the idle task goes first, so that it cannot call a back end being
// shut down, then the back end is restored, and the window it drew in is closed last. A
// closewindow of 0 keeps the window. The module itself stays loaded.
int closehal(int closewindow) {
  if (!halopen) return 0;
  if (vortellive.idle) removesystemtask(idletask);
  if (vortellive.restore) vortellive.restore();
  if (closewindow) gfxhooks().closemainwindow();
  halopen = false;
  return 0;
}

// Uses the presence of about as the sign that a driver has been chosen. Only the hooks are
// installed here; the back end is not started until fxinitgraphics runs.
int inithal() {
  if (!vortellive.about) {
    ABORTCONTEXT("win\\hal.c", "inithal");
    abortmessage("inithal - MUST SET VORTEL DRIVER BEFORE CALLING INITHAL.\n");
    return 0;
  }
  closegraphicshook = fxclosegraphics;
  initgraphicshook = fxinitgraphics;
  lockwindowhook = fxlockwindow;
  pagefliphook = fxpageflip;
  return 1;
}

// Refused while graphics are open, because the close hook removed here is the library's way to
// shut them down.
void restorehal() {
  if (gfxstate().graphicsinit) {
    ABORTCONTEXT("win\\hal.c", "restorehal");
    abortmessage("restorehal - DO NOT CALL WHILE GRAPHICS INITIALIZED.\n");
    return;
  }
  closegraphicshook = nullptr;
  initgraphicshook = nullptr;
  lockwindowhook = nullptr;
  pagefliphook = nullptr;
}

// Width alone decides for the listed sizes; the height is looked at only for other widths. So 800
// x 600 gives 2, 640 x 502 gives 17, and 640 x 480 falls through to 1, as does an unknown size.
int32_t vortelmodefor(int32_t width, int32_t height) {
  switch (width) {
    case 320: return 4;
    case 512: return 6;
    case 800: return 2;
    case 960: return 10;
    case 856: return 11;
    case 1024: return 13;
    case 1280: return 14;
    case 1600: return 15;
    default: break;
  }
  if (height == 502) return 17;
  if (height == 822) return 18;
  return 1;
}

// Handles two record layouts, told apart by the tag. In both, the list's entry 0 is skipped, so
// entry 1 lands at index 0 of the result. A missing export or a null list gives an empty result,
// and a count of zero or less adds nothing.
std::vector<HardwareMode> ReadHardwareModes(const void* about) {
  std::vector<HardwareMode> modes;
  if (!about) return modes;
  auto entry = [](const int32_t* w) { return HardwareMode{w[0], w[1], w[2], w[3], w[4], w[5], w[6]}; };
  const auto* record = static_cast<const GlideAbout*>(about);
  if (record->tag == kGlideTag) {
    // The built-in back end keeps its list (entries 1..count) in the record itself.
    const int count = std::min<int32_t>(record->modecount, kGlideModes);
    for (int i = 1; i <= count; ++i) modes.push_back(entry(&record->modes[i].width));
    return modes;
  }
  // A loaded module's record holds the count (word 15); the list's 32-bit address word cannot hold a 64-bit
  // one, so the module hands the list out through its extra export.
  int32_t count = 0;
  // Word 15 of the record starts at byte 60; copying the bytes makes no demand on the record's
  // alignment.
  std::memcpy(&count, static_cast<const uint8_t*>(about) + 60, 4);
  const FARPROC export_ = vortellive.module ? GetProcAddress(vortellive.module, "drvd3d_lists") : nullptr;
  const auto lists = export_ ? reinterpret_cast<VortelListsFn>(reinterpret_cast<void*>(export_)) : nullptr;
  const auto* list = lists ? static_cast<const int32_t*>(lists(2)) : nullptr;
  if (!list) return modes;
  constexpr int kModuleListEntries = 30;
  // The cap keeps the last index at 29. Entries are ten words apart, so the last one read begins
  // at word 290 of a list of 300 words.
  count = std::min(count, kModuleListEntries - 1);
  for (int i = 1; i <= count; ++i) modes.push_back(entry(list + 10 * i));
  return modes;
}

// The first entry of matching size at 15 or 16 bits wins, and its index plus one is the mode
// number: a match at index 2 gives mode 3. Without a match, or without an about record, the fixed
// number is used.
int32_t vortellistedmode(int32_t width, int32_t height) {
  const void* about = vortellive.about ? reinterpret_cast<const void*>(vortellive.about()) : nullptr;
  const std::vector<HardwareMode> modes = ReadHardwareModes(about);
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].width == width && modes[i].height == height && (modes[i].bits == 16 || modes[i].bits == 15))
      return static_cast<int32_t>(i + 1);
  return vortelmodefor(width, height);
}

// The remembered size is reset to 0 x 0 when the back end refuses, so it does not go on describing
// the previous mode.
int32_t vortelsetvideomode(int32_t width, int32_t height) {
  if (vortellive.flushwindow) vortellive.flushwindow();
  const int32_t set = vortellive.setvideomode(vortellistedmode(width, height), 2, 1);
  vortelmodewidth = set ? width : 0;
  vortelmodeheight = set ? height : 0;
  return set;
}

int vortelformatdepth(int32_t format) {
  switch (format) {
    case 2: return 8;
    case 3:
    case 11: return 15;
    case 5: return 24;
    case 6: return 32;
    default: return 16;
  }
}

// Zero arguments take the defaults 640, 480 and 16. The visible size is what remains right of and
// below the offsets: width 640 with a left offset of 40 leaves 600. Row space is set up only while
// graphics are closed, ahead of the row tables that fxmakedisplaywindow makes.
void fxsetdisplaysize(int32_t width, int32_t height, int32_t depth) {
  GfxDisplayState& s = gfxstate();
  s.width = width ? width : 640;
  s.height = height ? height : 480;
  s.depth = depth ? depth : 16;
  s.visiblewidth = s.width - s.leftoffset;
  s.visibleheight = s.height - s.topoffset;
  if (!s.graphicsinit) initrow();
}

// Opens graphics, or changes the mode if they are already open; in the second case the back end,
// exit routine and abort hook are left alone. The memory manager must have been started. Zero and
// -1 stand for two default sizes, 640 x 480 and 1024 x 768, and a depth of 0, -1 or 15 becomes 16.
int fxinitgraphics(int32_t width, int32_t height, int32_t depth) {
  if (!memstarted()) {
    ABORTCONTEXT("win\\hal.c", "fxinitgraphics");
    abortmessage("initgraphics - INITMEM REQUIRED BEFORE INITGRAPHICS\n");
    return 0;
  }
  if (width == 0) width = 640;
  if (width == -1) width = 1024;
  if (height == 0) height = 480;
  if (height == -1) height = 768;
  if (depth == 0 || depth == -1 || depth == 15) depth = 16;
  fxsetdisplaysize(width, height, depth);
  GfxDisplayState& s = gfxstate();
  if (!s.graphicsinit) {
    if (!openhal((s.options & 1) ? 0 : 1)) return 0;
    if (!fxexitregistered) {  // once, however often graphics are opened
      fxexitregistered = true;
      ++fxexitregistrations;
      // Registered after openhal has registered closehalatexit. Exit routines run in reverse
      // order, so fxclosegraphics runs first and the later closehal finds nothing open.
      std::atexit(fxclosegraphics);
    }
    abortdisplayhook = fxabortdisplay;
  }
  vortelsetvideomode(width, height);
  // The tables belong to the previous mode's height and pitch. They are released and nulled here
  // because fxmakedisplaywindow assigns new ones without freeing what it finds.
  for (WindowDesc* w : {&DisplayWindow, &SecondPage}) {
    removerow(w->rows);
    removerow(w->cols);
    w->rows = nullptr;
    w->cols = nullptr;
  }
  if (savedcurrentwindow) {
    removewindow(savedcurrentwindow);
    savedcurrentwindow = nullptr;
  }
  s.graphicsinit = 1;
  fxmakedisplaywindow(1, nullptr, &DisplayWindow);
  if (s.pages > 1) fxmakedisplaywindow(2, nullptr, &SecondPage);
  // The state takes the size and depth the back end reported for its display window, which can
  // differ from those requested.
  s.width = DisplayWindow.width;
  s.height = DisplayWindow.height;
  s.depth = DisplayWindow.depth;
  if (RegFlushKey) RegFlushKey(HKEY_CLASSES_ROOT);
  return 1;
}

// Fills a descriptor from a back-end page, or from a system surface when surface is 255. A surface
// of 0 or a null window does nothing. The caller must have freed the descriptor's old row and
// column tables.
void fxmakedisplaywindow(int surface, void* handle, WindowDesc* window) {
  if (surface == 0 || !window) return;
  if (surface == 255) {
    int32_t w = 0, h = 0, pitch = 0;
    int depth = 0;
    if (gfxhooks().describesurface(handle, &w, &h, &pitch, &depth))
      initvideowindow(window, w, h, pitch, depth, nullptr, handle);
    return;
  }
  vortellive.window(surface);
  // The lock is taken only to learn the page's layout and is given back at once. The pixel address
  // stored here is therefore refreshed by fxlocksurface before drawing.
  if (VortelLock* lock = vortellive.lockwindow()) {
    window->pixels = lock->pixels;
    window->rowbytes = lock->pitch;
    window->width = lock->width;
    window->height = lock->height;
    window->depth = static_cast<uint8_t>(vortelformatdepth(lock->format));
    vortellive.unlockwindow(lock);
  }
  vortellive.window(0);
  window->signature = kWindowSignature;
  window->minx = 0;
  window->miny = 0;
  window->maxx = window->width;
  window->maxy = window->height;
  // A nonzero page number is what later sends this window to fxlocksurface and not to the system
  // surface path.
  window->page = static_cast<uint8_t>(surface);
  window->shapetype = depthshapetype(window->depth);
  window->surface = handle;
  window->rows = makerow(0, window->rowbytes, 0, window->height);
  window->cols = makecolumntable(window->depth, window->width);
}

// Leaves the page locked on success, until fxunlock. The address and pitch are taken afresh from
// each lock. On failure the window's fields are not changed.
int fxlocksurface(WindowDesc* window, int surface) {
  vortellive.window(surface);
  heldlock = vortellive.lockwindow();
  if (!heldlock) return 0;
  window->pixels = heldlock->pixels;
  window->rowbytes = heldlock->pitch;
  lockedwindow = window;
  return 1;
}

void fxunlock() {
  if (lockedwindow) {
    vortellive.unlockwindow(heldlock);
    heldlock = nullptr;
    lockedwindow = nullptr;
  } else if (heldlock) {
    fxunlockdisplay();
  }
}

// Ends whatever lock is held before taking the next one; null stops there and so serves as a plain
// unlock. A back-end page is locked through the module, a window with a system surface through the
// display hooks, and a plain memory window needs no lock and succeeds.
int fxlockwindow(WindowDesc* window) {
  if (heldlock) fxunlock();
  if (gfxstate().surfacelocked) gfxhooks().unlocksurface();
  if (!window) return 1;
  if (window->page != 0 && window->page != kVideoWindowPage) return fxlocksurface(window, window->page);
  if (window->surface) {
    uint8_t* pixels = nullptr;
    int32_t pitch = 0;
    if (!gfxhooks().locksurface(window->surface, &pixels, &pitch)) return 0;
    window->pixels = pixels;
    return 1;
  }
  return 1;
}

// The held lock is returned before the flip, so pixel addresses obtained earlier must not be used
// afterwards.
void fxpageflip() {
  fxunlock();
  vortellive.pageflip();
}

// Runs from the library, at exit and on abort, so it returns at once when graphics are closed. The
// surface lock is dropped while the back end is still up, since unlocking calls into it.
void fxclosegraphics() {
  if (!gfxstate().graphicsinit) return;
  fxlockwindow(nullptr);
  closehal(1);
  gfxstate().graphicsinit = 0;
  abortdisplayhook = nullptr;
}

// On the main window's thread graphics are closed fully and null is returned. On another thread
// the window is only minimised, and the display section is returned still entered, so the caller
// has to leave it.
CRITICAL_SECTION* fxabortdisplay() {
  if (gfxhooks().ismainwindowthread()) {
    fxclosegraphics();
    return nullptr;
  }
  CRITICAL_SECTION* section = gfxdisplaysection();
  if (!section) return nullptr;
  entercritical(section);
  if (gfxhooks().getmainwindowhandle()) gfxhooks().minimisemainwindow();
  return section;
}
