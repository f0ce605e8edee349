/*
 * Keeps the in-round interface's shape files loaded in a table, and places, draws and hit-tests
 * their frames on the screen image. LoadGameUIShapes fills the table and locks each file's block;
 * GameUIFrame then gives pointers into those blocks, which hold until FreeGameUIShapes unlocks and
 * frees them. Drawing and hit-testing both place a frame through FrameRectAt, so the two agree.
 */
#include "roundui/uishapes.h"

#include <algorithm>
#include <cstdio>

#include "app/gameapp.h"
#include "framework/core/bigfileio.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "scene/texconv.h"
#include "windows.h"

namespace {

// The position is the GameUIShape index, so the order must match that enum.
constexpr const char* kFiles[kGameUIShapeCount] = {
    "swball.fsh",   "swshadow.fsh", "swrough.fsh",  nullptr,        "hwballs.fsh",  "redarrow.fsh",
    "powerb98.fsh", "powerh98.fsh", "powert98.fsh", "pmback98.fsh", "shtart98.fsh", "shotdota.fsh",
    "shotdotb.fsh", "shotdotc.fsh", "lieinf98.fsh", "settings.fsh", "clubsel.fsh",  "shotclok.fsh",
    "dstinfui.fsh", "ballssbg.fsh", "bssbutn1.fsh", "bssbutn2.fsh", "bssbutn3.fsh", "aggrsafe.fsh",
    "zarvotip.fsh", "analog.fsh",   "mcalib.fsh",   "ironicon.fsh", "chipicon.fsh", "putticon.fsh"};

struct Entry {
  MemHandle handle = 0;
  uint8_t* file = nullptr;  // locked while the entry is loaded (shape files only)
};
Entry gTable[kGameUIShapeCount];
uint32_t gGeneration = 1;

}  // namespace

const char* GameUIShapeFile(uint32_t index) { return index < kGameUIShapeCount ? kFiles[index] : nullptr; }

MemHandle GetGameUIShape(uint32_t n) { return n < kGameUIShapeCount ? gTable[n].handle : 0; }

bool LoadGameUIPicture(const char* name, std::vector<uint8_t>& out) {
  out.clear();
  PathRecord* folder = GameUIFolder();
  const MemHandle h = folder ? LoadPictureFile(folder, name) : 0;
  if (!h) return false;
  // The bytes are copied out, so the handle is freed here whether or not the lock succeeded.
  if (const auto* bytes = static_cast<const uint8_t*>(MemLock(h))) {
    out.assign(bytes, bytes + MemHandleSize(h));
    MemUnlock(h);
  }
  MemFreeHandle(h);
  return !out.empty();
}

PathRecord* GameUIFolder() {
  DataFolders& f = Folders();
  switch (Facts().sizeSetting) {
    case 0: return &f.ui640;
    case 1: return &f.ui800;
    case 2: return &f.ui1024;
    default: return f.ui1280Art ? &f.ui1280 : &f.ui1024;
  }
}

int GameUILayoutSize() {
  // The clamp keeps the result inside GameUILayoutScreen's five-entry tables. Setting 4 gives 1280
  // by 1024 with the large art; without it the size becomes 2, which gives 800 by 600.
  const int size = std::clamp(Facts().sizeSetting, 0, 4);
  // Without the large screens' own art they show the 1024 x 768 art, laid out as that screen is.
  return size >= 3 && !Folders().ui1280Art ? 2 : size;
}

void GameUILayoutScreen(int32_t* width, int32_t* height) {
  static const int32_t kW[5] = {640, 800, 800, 1280, 1280}, kH[5] = {480, 600, 600, 1024, 1024};
  *width = kW[GameUILayoutSize()], *height = kH[GameUILayoutSize()];
}

int LoadGameUIShapes(PathRecord* folder) {
  // The files are tried even when the archive does not open; the flag makes sure only an archive
  // opened here is closed.
  const bool opened = OpenArchiveChecked("ui.viv", folder) == 0;
  int missing = 0;
  for (uint32_t i = 0; i < kGameUIShapeCount; ++i) {
    Entry& e = gTable[i];
    if (e.handle) continue;
    if (i == kGameUIWorkShape) {
      // The work block gets no file pointer, so GameUIFrame returns null for it and
      // FreeGameUIShapes has no lock to undo.
      e.handle = MemAllocHandle(kGameUIWorkBlockBytes, 0);
      if (!e.handle) ++missing;
      continue;
    }
    e.handle = LoadPictureFile(folder, kFiles[i]);
    if (!e.handle) {
      char line[96];
      std::snprintf(line, sizeof line, "ERROR: game UI file <%s> was not loaded.", kFiles[i]);
      OutputDebugStringA(line);
      ++missing;
      continue;
    }
    e.file = static_cast<uint8_t*>(MemLock(e.handle));
  }
  if (opened) BigFileCloseArchive();
  return missing;
}

MemHandle LoadGameUIFile(PathRecord* folder, const char* name) {
  if (!folder || !name) return 0;
  const bool opened = OpenArchiveChecked("ui.viv", folder) == 0;
  const MemHandle h = LoadPictureFile(folder, name);
  if (opened) BigFileCloseArchive();
  return h;
}

uint32_t GameUIShapeGeneration() { return gGeneration; }

void FreeGameUIShapes() {
  ++gGeneration;
  for (Entry& e : gTable) {
    if (e.file) MemUnlock(e.handle);
    if (e.handle) MemFreeHandle(e.handle);
    // The cleared handle lets LoadGameUIShapes fill the entry again, since it skips entries that
    // have one.
    e = Entry{};
  }
}

const uint8_t* GameUIFrame(uint32_t n, int32_t frame) {
  if (n >= kGameUIShapeCount || !gTable[n].file || frame < 0) return nullptr;
  return locateshapenum(gTable[n].file, frame);
}

MARect FrameRectAt(const uint8_t* frame, int32_t x, int32_t y) {
  if (!frame) return MARect{x, y, x, y};
  // A 32 by 20 frame with its hot spot at (10, 4), placed on (100, 50), covers 90 to 122 across
  // and 46 to 66 down, right and bottom exclusive.
  const int32_t left = x - shapecentrex(frame), top = y - shapecentrey(frame);
  return MARect{left, top, left + shapewidth(frame), top + shapeheight(frame)};
}

MARect DrawUIFrame(const uint8_t* frame, int32_t x, int32_t y) {
  ImageRecord* screen = DrawnImage();
  if (!frame || !screen || !screen->window) return MARect{x, y, x, y};
  const MARect r = FrameRectAt(frame, x, y);
  if (!setwindow(screen->window)) return MARect{x, y, x, y};
  const uint8_t* clut = getshapeclut(frame);
  // Blending needs a window deeper than 8 bits and one of these first bytes in the colour table;
  // other frames, or those without a table, go to drawshapetrans.
  const bool alpha = screen->window->depth > 8 && clut && (clut[0] == 0x2A || clut[0] == 0x2C || clut[0] == 0x2E);
  if (alpha)
    drawshapealpha(frame, r.left, r.top);
  else
    drawshapetrans(frame, r.left, r.top);
  releasewindow();
  // The whole rectangle is marked and returned, even where a ScreenClipScope cut the drawing.
  AddDirtyRect(r);
  return r;
}

ScreenClipScope::ScreenClipScope(const MARect& r) {
  ImageRecord* screen = DrawnImage();
  if (!screen || !screen->window) return;
  window_ = screen->window;
  WindowDesc* w = window_;
  kept_[0] = w->minx, kept_[1] = w->miny, kept_[2] = w->maxx, kept_[3] = w->maxy;
  // The clip can only shrink, so nested scopes must end in reverse order. A clip of 0 to 640 with
  // a rectangle of 700 to 800 becomes 700 to 640, which Empty reports.
  w->minx = std::max(w->minx, r.left), w->miny = std::max(w->miny, r.top);
  w->maxx = std::min(w->maxx, r.right), w->maxy = std::min(w->maxy, r.bottom);
}

ScreenClipScope::~ScreenClipScope() {
  // Restores the window remembered at construction, even if DrawnImage has changed since; that
  // window must outlive the scope.
  if (window_) window_->minx = kept_[0], window_->miny = kept_[1], window_->maxx = kept_[2], window_->maxy = kept_[3];
}

bool ScreenClipScope::Empty() const { return !window_ || window_->maxx <= window_->minx || window_->maxy <= window_->miny; }

int ShapePixelOpaqueAt(const uint8_t* frame, int32_t ax, int32_t ay, int32_t x, int32_t y) {
  if (!frame) return 0;
  const MARect r = FrameRectAt(frame, ax, ay);
  return ShapePixelIsOpaque(frame, x - r.left, y - r.top);
}
