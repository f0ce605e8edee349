/*
 * Keeps three off-screen images beside the library's display window and brings what is drawn to
 * the screen. Drawing goes into the drawn buffer, callers report changed areas with AddDirtyRect,
 * and UpdateScreen copies the merged areas to the display or plays a pending transition, with the
 * overlay and mouse pointer added just for that copy. DisplayManagerInit has to run first, since
 * the buffers, their roles and the dirty state live in one shared manager. Window copies go
 * through one clipping and converting routine, while BlitImage adds palette choice and stretching.
 */
#include "framework/ui/displaymgr.h"

#include <algorithm>
#include <cstring>

#include "framework/ui/mousepointer.h"
#include "framework/core/services.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/polygon.h"
#include "windows.h"

namespace {

DisplayManager manager;

constexpr int32_t kZoneCapacity = 1000;

void NoErase() {}

// Gives 0 for a depth that is not handled; Usable relies on that to turn such windows away before
// any pixel address is computed.
int BytesPerPixel(int depth) {
  switch (depth) {
    case 8: return 1;
    case 15: case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
  }
}

// Rows are `rowbytes` apart, which may be more than the width in bytes. The factors are widened
// first so that the products are not formed in 32 bits on a 64-bit build.
uint8_t* PixelAt(const WindowDesc* w, int32_t x, int32_t y) {
  return w->pixels + static_cast<intptr_t>(y) * w->rowbytes + static_cast<intptr_t>(x) * BytesPerPixel(w->depth);
}

// The palette an 8-bit window's indexes go through: the image record's when the window belongs to one.
const uint8_t (*PaletteOf(const WindowDesc* w))[4] {
  if (w == manager.display.window) return manager.display.palette;
  for (ImageRecord& image : manager.buffers)
    if (image.window == w) return image.palette;
  // Null means the window belongs to no image record of the manager; colours then go through the
  // library's current palette.
  return nullptr;
}

// Returns 0xAARRGGBB. Indexed and 24-bit pixels have no alpha and come out opaque, while a 32-bit
// pixel keeps its stored top byte.
uint32_t ReadColour(const WindowDesc* w, const uint8_t* p, const uint8_t (*palette)[4]) {
  switch (w->depth) {
    case 8: {
      if (palette) return 0xFF000000u | palette[*p][0] << 16 | palette[*p][1] << 8 | palette[*p][2];
      return CurrentPalette[*p] | 0xFF000000u;
    }
    case 15: return argbfrom555(p[0] | p[1] << 8);
    case 16: return argbfrom565(p[0] | p[1] << 8);
    case 24: return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    default: return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16 | p[3] << 24);
  }
}

// Picks the entry with the smallest squared distance in red, green and blue. On a tie the lowest
// index stays, because only a strictly smaller distance replaces it.
int NearestIndex(uint32_t colour, const uint8_t (*palette)[4]) {
  if (!palette) return nearestcolour(colour);
  int best = 0;
  int32_t bestDistance = INT32_MAX;
  const int32_t r = (colour >> 16) & 255, g = (colour >> 8) & 255, b = colour & 255;
  for (int i = 0; i < 256; ++i) {
    const int32_t dr = r - palette[i][0], dg = g - palette[i][1], db = b - palette[i][2];
    const int32_t d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) bestDistance = d, best = i;
  }
  return best;
}

// The counterpart of ReadColour: takes 0xAARRGGBB and stores it low byte first in the window's
// format, so a pixel passed through both keeps its byte order.
void WriteColour(const WindowDesc* w, uint8_t* p, uint32_t c, const uint8_t (*palette)[4]) {
  const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
  switch (w->depth) {
    case 8: *p = static_cast<uint8_t>(NearestIndex(c, palette)); break;
    case 15:
    case 16: {
      const uint32_t v = w->depth == 15 ? argbto555(c, 0) : argbto565(c, 0);
      p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
      break;
    }
    case 24: p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r); break;
    default:
      p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
      p[3] = static_cast<uint8_t>(c >> 24);
  }
}

// A window over a display surface: a DirectDraw surface, or a page of the render module.
bool OnSurface(const WindowDesc* w) { return w && (w->surface || w->page != 0); }

// The display window's pixels are only valid while it is locked, which making it the drawing window does.
struct DisplayLock {
  WindowDesc saved;
  bool needed;
  // Locks at most one window, the first of the two that lies on a surface. Two plain memory
  // windows need no lock, and the current drawing window then stays as it is.
  explicit DisplayLock(const WindowDesc* a, const WindowDesc* b) {
    savecurrentwindow(&saved);
    const WindowDesc* surfaceWindow = OnSurface(a) ? a : (OnSurface(b) ? b : nullptr);
    needed = surfaceWindow != nullptr;
    if (needed) setwindow(const_cast<WindowDesc*>(surfaceWindow));
  }
  // Making the former window current again lets the surface go, so pixel pointers taken from it
  // must not be used after the lock ends.
  ~DisplayLock() {
    if (needed) restorecurrentwindow(&saved);
  }
};

bool Usable(const WindowDesc* w) { return w && w->signature == kWindowSignature && BytesPerPixel(w->depth); }

// The pointers are cleared after removal, so a second call on the same record does nothing.
void RemoveBuffer(ImageRecord& image) {
  if (image.window) removewindow(image.window);
  if (image.depthWindow) removewindow(image.depthWindow);
  image.window = nullptr;
  image.depthWindow = nullptr;
}

void ClearWindow(WindowDesc* w) {
  // A null window is accepted because DisplayManagerInit also passes buffers that could not be
  // created.
  if (!w || !w->pixels) return;
  for (int32_t y = 0; y < w->height; ++y) std::memset(PixelAt(w, 0, y), 0, static_cast<size_t>(w->rowbytes));
}

// Copies one area of the drawn buffer to the same place on the display; the transitions build
// their effects from such pieces.
void CopyRect(const MARect& r) {
  ImageRecord* back = DrawnImage();
  if (!back || !back->window) return;
  CopyWindowArea(manager.display.window, r.left, r.top, back->window, r.left, r.top, r.right - r.left,
                 r.bottom - r.top);
}

// Whether rows can be copied byte for byte: same depth, and for 8-bit windows the same palette.
bool SameFormat(const WindowDesc* a, const WindowDesc* b) {
  // A source without a palette record of its own counts as matching, and its indexes are then
  // copied unchanged.
  return a->depth == b->depth && (a->depth != 8 || PaletteOf(a) == PaletteOf(b) || !PaletteOf(b));
}

void CopyPixel(const WindowDesc* to, uint8_t* dp, const WindowDesc* from, const uint8_t* sp, bool same) {
  if (same)
    std::memcpy(dp, sp, static_cast<size_t>(BytesPerPixel(from->depth)));
  else
    WriteColour(to, dp, ReadColour(from, sp, PaletteOf(from)), PaletteOf(to));
}

// Stretches `from` in the source onto `to` in the destination through the library's texture mapper, clipped to
// the destination: the source's shape (or a copy of the source in the destination's format, when it has none or
// another format) is mapped onto the destination rectangle's corners. The corners are the rectangle's exclusive
// edges, so that the polygon rule covers the whole rectangle; source samples past the source take its edge.
void StretchWindowArea(WindowDesc* destination, const MARect& to, const WindowDesc* source, const MARect& from) {
  // Texture coordinates are 16.16: a rectangle beyond them has no picture to show.
  for (int32_t v : {from.left, from.top, from.right, from.bottom})
    if (v < -32767 || v > 32767) return;
  WindowDesc saved;
  savecurrentwindow(&saved);
  // Stays null while the source's own shape serves as the texture, so that the clean-up at the end
  // removes only a temporary window made here.
  WindowDesc* copy = nullptr;
  const uint8_t* texture = source->shape;
  if (!texture || !SameFormat(destination, source)) {
    copy = trycreatewindowadr(source->width, source->height, destination->depth);
    restorecurrentwindow(&saved);
    if (!copy) return;
    CopyWindowArea(copy, 0, 0, source, 0, 0, source->width, source->height);
    texture = copy->shape;
  }
  if (texture && setwindow(destination)) {
    const PolyPoint corners[4] = {{to.left, to.top}, {to.right, to.top}, {to.right, to.bottom}, {to.left, to.bottom}};
    if (from.left == 0 && from.top == 0 && from.right == source->width && from.bottom == source->height) {
      drawshapepoly(texture, corners, 0, 0);
    } else {
      // Texture positions are 16.16 fixed point. The right and bottom ends lie one unit short of
      // the exclusive edge: from.right = 64 gives 4194303, still inside column 63, so the
      // neighbouring column is not sampled. The range test above keeps these products within 32
      // bits.
      const int32_t u0 = from.left * 65536, v0 = from.top * 65536;
      const int32_t u1 = from.right * 65536 - 1, v1 = from.bottom * 65536 - 1;
      const PolyPoint part[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
      drawlinpoly(texture, 4, corners, part, 0, 0);
    }
  }
  restorecurrentwindow(&saved);
  if (copy) removewindow(copy);
}

int32_t ScreenWidth() { return manager.display.right - manager.display.left; }
int32_t ScreenHeight() { return manager.display.bottom - manager.display.top; }

// Blocks the caller until the effect is finished, as the steps are timed with Sleep.
void RunTransition(int32_t transition) {
  const int32_t width = ScreenWidth(), height = ScreenHeight();
  if (transition == kTransitionBlinds) {
    // Each pass shows every eighth row, starting one row lower than the last: pass 2 copies rows
    // 2, 10, 18 and so on. After eight passes, at least 400 ms, all rows are there.
    for (int32_t pass = 0; pass < 8; ++pass) {
      for (int32_t y = pass; y < height; y += 8) CopyRect(MARect{0, y, width, y + 1});
      Sleep(50);
    }
  } else if (transition == kTransitionWipe) {
    // A strip is a tenth of the width, so 640 pixels go over in ten strips of 64. The minimum of 1
    // keeps the loop moving when the width is below 10.
    const int32_t strip = std::max(width * 20 / 200, 1);
    for (int32_t x = 0; x < width; x += strip) {
      CopyRect(MARect{x, 0, std::min(x + strip, width), height});
      Sleep(20);
    }
  } else {
    // Any other transition value shows the whole picture in one step.
    MARect whole{0, 0, width, height};
    BlitImage(&manager.display, whole, DrawnImage(), whole);
  }
}

}  // namespace

DisplayManager& DisplayMgr() { return manager; }
ImageRecord* DisplayImage() { return &manager.display; }
// Roles are indexes into the three buffers, so callers ask for a role and not for a fixed buffer.
// An index outside 0 to 2 gives null.
ImageRecord* RoleImage(BufferRole role) {
  const int32_t n = manager.roles[role];
  return n >= 0 && n < 3 ? &manager.buffers[n] : nullptr;
}

namespace {

// The copy itself, with a display surface among the two windows already locked.
void CopyLockedArea(WindowDesc* destination, int32_t dx, int32_t dy, const WindowDesc* source, int32_t sx, int32_t sy,
                    int32_t width, int32_t height) {
  // Checked here and not by the caller, since a surface's pixels are known only once it is locked.
  if (!destination->pixels || !source->pixels) return;
  // Clip to both windows, moving the other corner along.
  if (sx < 0) dx -= sx, width += sx, sx = 0;
  // With sy = -4, dy = 10 and height = 20 the copy becomes sy = 0, dy = 14 and height = 16. The
  // source is cut first; the destination cuts below can only raise sx and sy, so these do not
  // become negative again.
  if (sy < 0) dy -= sy, height += sy, sy = 0;
  if (dx < 0) sx -= dx, width += dx, dx = 0;
  if (dy < 0) sy -= dy, height += dy, dy = 0;
  width = std::min({width, source->width - sx, destination->width - dx});
  height = std::min({height, source->height - sy, destination->height - dy});
  if (width <= 0 || height <= 0) return;
  // Decided once for the whole area: equal formats go over a row at a time, others are converted
  // pixel by pixel through 32-bit colour.
  const bool same = SameFormat(destination, source);
  // Rows of two windows never overlap: memcpy, which the address sanitizer does not turn into a byte loop as it
  // does memmove.
  const bool apart = destination != source;
  for (int32_t row = 0; row < height; ++row) {
    const uint8_t* from = PixelAt(source, sx, sy + row);
    uint8_t* to = PixelAt(destination, dx, dy + row);
    if (same) {
      if (apart)
        std::memcpy(to, from, static_cast<size_t>(width) * BytesPerPixel(source->depth));
      else
        std::memmove(to, from, static_cast<size_t>(width) * BytesPerPixel(source->depth));
      continue;
    }
    for (int32_t i = 0; i < width; ++i)
      CopyPixel(destination, to + i * BytesPerPixel(destination->depth), source,
                from + i * BytesPerPixel(source->depth), false);
  }
}

}  // namespace

// The general entry for copies: it checks both windows, holds the display lock for just this one
// copy and lets CopyLockedArea clip. For many copies in a row, take one DisplayLock and call
// CopyLockedArea directly, as UpdateScreen does.
void CopyWindowArea(WindowDesc* destination, int32_t dx, int32_t dy, const WindowDesc* source, int32_t sx, int32_t sy,
                    int32_t width, int32_t height) {
  if (!Usable(destination) || !Usable(source) || width <= 0 || height <= 0) return;
  DisplayLock lock(destination, source);
  CopyLockedArea(destination, dx, dy, source, sx, sy, width, height);
}

int DisplayManagerInit(const MARect& rect, int depth) {
  // Opening again first frees the buffers and zone list of the previous opening.
  if (manager.open) DisplayManagerClose();
  zoneinit(kZoneCapacity, NoErase);
  manager.transition = 0;
  manager.dirty = 0;
  manager.dirtyCount = 0;
  WindowDesc* display = getdisplaywindow();
  // Without a valid display window the zone list made above is released again, and the manager
  // stays closed.
  if (display->signature != kWindowSignature) {
    OutputDebugStringA("Failed to create display");
    zonefree();
    return 0;
  }
  const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  manager.display.window = display;
  manager.display.left = rect.left, manager.display.top = rect.top;
  manager.display.right = rect.right, manager.display.bottom = rect.bottom;
  // All records are reset before any window is created, so that buffers not reached by the loop
  // below hold null windows.
  for (ImageRecord& image : manager.buffers) {
    image = ImageRecord{};
    image.left = rect.left, image.top = rect.top, image.right = rect.right, image.bottom = rect.bottom;
  }
  // Stops at the first buffer that cannot be created. The initialisation still reports success
  // then, so users of a buffer have to test its window.
  for (ImageRecord& image : manager.buffers)
    if (!(image.window = trycreatewindowadr(width, height, depth))) break;
  // The roles must be set before the RoleImage calls below, which look the buffers up through
  // them.
  manager.roles[kRoleDrawn] = 0, manager.roles[kRoleAux] = 1, manager.roles[kRoleErase] = 2;
  ClearWindow(RoleImage(kRoleDrawn)->window);
  ClearWindow(RoleImage(kRoleErase)->window);
  // Only the drawn and auxiliary buffers get a 16-bit depth image; the erase buffer has none.
  for (BufferRole role : {kRoleDrawn, kRoleAux}) {
    ImageRecord* image = RoleImage(role);
    if (!image->window) continue;
    image->depthWindow = trycreatewindowadr(width, height, 16);
    ClearWindow(image->depthWindow);
  }
  manager.tracking = 1;
  manager.open = 1;
  return 1;
}

// Returns a record with a null window when the manager is closed or memory runs out. The caller
// owns the copy's window and gives it up through RestoreDrawnPicture. Depth is not part of the
// copy.
ImageRecord CopyDrawnPicture() {
  ImageRecord copy;
  ImageRecord* drawn = manager.open ? RoleImage(kRoleDrawn) : nullptr;
  if (!drawn || !Usable(drawn->window)) return copy;
  copy.left = drawn->left, copy.top = drawn->top, copy.right = drawn->right, copy.bottom = drawn->bottom;
  copy.window = trycreatewindowadr(drawn->window->width, drawn->window->height, drawn->window->depth);
  if (!copy.window) return copy;
  std::memcpy(copy.palette, drawn->palette, sizeof copy.palette);
  CopyWindowArea(copy.window, 0, 0, drawn->window, 0, 0, drawn->window->width, drawn->window->height);
  return copy;
}

// The picture goes back only into a buffer of the same size and depth, as the manager may have
// been opened anew with another mode in between. The copy is released in either case.
void RestoreDrawnPicture(ImageRecord& copy) {
  ImageRecord* drawn = manager.open ? RoleImage(kRoleDrawn) : nullptr;
  if (drawn && Usable(drawn->window) && Usable(copy.window) && drawn->window->width == copy.window->width &&
      drawn->window->height == copy.window->height && drawn->window->depth == copy.window->depth)
    CopyWindowArea(drawn->window, 0, 0, copy.window, 0, 0, copy.window->width, copy.window->height);
  RemoveBuffer(copy);
}

void DisplayManagerClose() {
  if (!manager.open) return;
  zonefree();
  for (ImageRecord& image : manager.buffers) RemoveBuffer(image);
  manager.display.window = nullptr;  // the display window itself is the library's
  manager.open = 0;
  manager.tracking = 0;
  manager.dirty = 0;
  manager.dirtyCount = 0;
}

uint8_t SceneModeByte = 0;

void AddDirtyRect(const MARect& rect) {
  const SharedFacts& env = Facts();
  // While the animation list presents the 3D card's pages itself (a moving camera runs), nothing is copied: the next
  // page shows the drawn buffer's changes. Otherwise also with a hardware display: the menus reach the screen only
  // this way, and in a round the drawn buffer holds the module's picture too.
  if (!manager.tracking || !manager.open || !env.appActive || SceneModeByte) return;
  // Counts every accepted call, even for a rectangle that turns out to lie off the screen.
  ++manager.dirtyCount;
  // The area grows by one pixel on each side before it is cut to the screen: {10, 10, 20, 20}
  // becomes {9, 9, 21, 21}, handed on as position 9, 9 and size 12 by 12.
  const int32_t left = std::max(rect.left - 1, 0), top = std::max(rect.top - 1, 0);
  const int32_t right = std::min(rect.right + 1, ScreenWidth()), bottom = std::min(rect.bottom + 1, ScreenHeight());
  if (right <= left || bottom <= top) return;  // wholly off the screen
  zoneaddrect(left, top, right - left, bottom - top);
  manager.dirty = 1;
}

// Also drops a transition that has not been played yet, so request a transition after calling
// this, not before.
void ClearDirtyRects() {
  if (manager.open) zonereset();
  manager.dirty = 0;
  manager.transition = 0;
  manager.dirtyCount = 0;
}

// Only stores the request. It plays in the next UpdateScreen that finds something dirty; without a
// dirty area it stays pending.
void SetPendingTransition(int32_t transition) { manager.transition = transition; }

namespace {

// Borrowed, not owned: the overlay must outlive its registration here, and is taken out by setting
// null.
ScreenOverlay* gOverlay = nullptr;

// The drawn buffer's pixels under the overlay while it is shown.
struct OverlayUnder {
  // Null means that no overlay was drawn, which leaves EraseOverlay nothing to do.
  WindowDesc* saved = nullptr;
  MARect rect{};
};

OverlayUnder DrawOverlay(ImageRecord* back) {
  OverlayUnder under;
  if (!gOverlay || !back || !Usable(back->window) || !Facts().appActive) return under;
  MARect r = gOverlay->Bounds();
  r.left = std::max(r.left, 0), r.top = std::max(r.top, 0);
  r.right = std::min(r.right, back->window->width), r.bottom = std::min(r.bottom, back->window->height);
  if (r.right <= r.left || r.bottom <= r.top) return under;
  under.saved = trycreatewindowadr(r.right - r.left, r.bottom - r.top, back->window->depth);
  // Without a saved background the overlay could not be taken off again, so it is not drawn at
  // all.
  if (!under.saved) return under;
  under.rect = r;
  CopyWindowArea(under.saved, 0, 0, back->window, r.left, r.top, r.right - r.left, r.bottom - r.top);
  gOverlay->Draw(back);
  // Marks the area as changed so that the overlay reaches the screen in this same update, even
  // when nothing else was drawn.
  AddDirtyRect(r);
  return under;
}

// Gives only the drawn buffer its pixels back. The screen keeps showing the overlay until that
// area is copied again.
void EraseOverlay(ImageRecord* back, OverlayUnder& under) {
  if (!under.saved) return;
  const MARect& r = under.rect;
  if (back && Usable(back->window))
    CopyWindowArea(back->window, r.left, r.top, under.saved, 0, 0, r.right - r.left, r.bottom - r.top);
  removewindow(under.saved);
  under.saved = nullptr;
}

}  // namespace

void SetScreenOverlay(ScreenOverlay* overlay) { gOverlay = overlay; }
ScreenOverlay* CurrentScreenOverlay() { return gOverlay; }

// Runs in a fixed order: overlay, pointer, copy to the display, then pointer and overlay off again
// in reverse. Afterwards the drawn buffer holds just the picture, ready for further drawing.
void UpdateScreen() {
  if (!manager.tracking || !manager.open) return;
  MouseSetBusy(0);
  ImageRecord* back = DrawnImage();
  // Under the pointer: the pointer keeps the overlay's pixels beneath it and gives them back before it goes.
  OverlayUnder under = DrawOverlay(back);
  MouseDraw();
  // Tested only now because drawing the overlay can itself add a dirty area. While the application
  // is inactive nothing is copied, and areas already collected wait for a later update.
  if (manager.dirty && Facts().appActive && back && back->window) {
    setwindow(back->window);
    if (manager.transition) {
      RunTransition(manager.transition);
      manager.transition = 0;
    } else {
      const Zone* zones = nullptr;
      const int32_t n = zonemerge(&zones);
      // A frame of more changes than the zone list holds is one zone over everything: cut at the screen.
      const auto cut = [](int64_t v, int32_t extent) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, extent)); };
      // Every zone goes over under one lock of the display: the display shows itself each time it is let go, and
      // let go zone by zone it showed a frame in pieces, the old picture standing beside the new for as long as the
      // copies took.
      WindowDesc* display = manager.display.window;
      if (Usable(display) && Usable(back->window)) {
        const DisplayLock lock(display, back->window);
        for (int32_t i = 0; i < n; ++i)
          if (zones[i].x1 <= zones[i].x2 && zones[i].y1 <= zones[i].y2) {
            const int32_t left = cut(zones[i].x1, ScreenWidth()), top = cut(zones[i].y1, ScreenHeight());
            // x2 and y2 are the last pixel inside the zone, so 1 is added for the exclusive edge:
            // x1 = 9 and x2 = 20 give left 9 and right 21. The sum is formed in 64 bits because a
            // zone over everything may end at the largest 32-bit value.
            const int32_t right = cut(int64_t{zones[i].x2} + 1, ScreenWidth());
            const int32_t bottom = cut(int64_t{zones[i].y2} + 1, ScreenHeight());
            if (right > left && bottom > top)
              CopyLockedArea(display, left, top, back->window, left, top, right - left, bottom - top);
          }
      }
    }
    releasewindow();
    ClearDirtyRects();
  }
  MouseErase();
  EraseOverlay(back, under);
}

// Turning tracking off makes AddDirtyRect ignore new areas and UpdateScreen return at once; areas
// already collected are kept.
void DisableDirtyRects() { manager.tracking = 0; }
void EnableDirtyRects() { manager.tracking = 1; }

// Returns 0 on every path, so the result does not tell whether anything was copied.
int BlitImage(ImageRecord* destination, const MARect& to, ImageRecord* source, const MARect& from) {
  if (!destination || !source || !Usable(destination->window) || !Usable(source->window)) return 0;
  const int dd = destination->window->depth, sd = source->window->depth;
  // With an indexed image involved, the display takes on a palette before the copy: the
  // destination's if that is indexed, otherwise the source's. An 8-bit picture going to a 16-bit
  // buffer thus sets its own palette.
  if (dd <= 8 && sd <= 8)
    SetDisplayPalette(destination->palette);
  else if (sd <= 8)
    SetDisplayPalette(source->palette);
  else if (dd <= 8)
    SetDisplayPalette(destination->palette);
  const int32_t tw = to.right - to.left, th = to.bottom - to.top;
  const int32_t fw = from.right - from.left, fh = from.bottom - from.top;
  // Equal sizes need no texture mapping. Empty or negative sizes that match also come through here
  // and are turned away by CopyWindowArea.
  if (tw == fw && th == fh) {
    CopyWindowArea(destination->window, to.left, to.top, source->window, from.left, from.top, tw, th);
    return 0;
  }
  if (tw <= 0 || th <= 0 || fw <= 0 || fh <= 0) return 0;
  StretchWindowArea(destination->window, to, source->window, from);
  return 0;
}

// Measures the record's rectangle, not its window, so it also answers for a buffer without pixels.
// Either output pointer may be null, and a null image gives 0.
void GetImageSize(const ImageRecord* image, int32_t* width, int32_t* height) {
  if (width) *width = image ? image->right - image->left : 0;
  if (height) *height = image ? image->bottom - image->top : 0;
}
void GetImageOrigin(const ImageRecord* image, int32_t* x, int32_t* y) {
  if (x) *x = image ? image->left : 0;
  if (y) *y = image ? image->top : 0;
}
uint8_t* GetImagePixels(const ImageRecord* image) {
  return image && image->window ? image->window->pixels : nullptr;
}
// Despite the name nothing is locked here: it reports the origin and the pixel pointer as it
// stands. For a display surface that pointer holds only while its window is the drawing window.
uint8_t* ImageLockPixels(ImageRecord* image, int32_t* x, int32_t* y) {
  if (!image) return nullptr;
  GetImageOrigin(image, x, y);
  return GetImagePixels(image);
}
int ImageUnlock(ImageRecord* image) { return image ? 0 : 1; }

void SetImagePalette(ImageRecord* image, const uint8_t (*palette)[4]) {
  // Only the display's palette can be set this way; calls for other images are ignored.
  if (image != &manager.display || !palette) return;
  // A caller may pass the display's own palette back after editing it in place, and memcpy must
  // not copy a block onto itself.
  if (palette != manager.display.palette) std::memcpy(manager.display.palette, palette, sizeof manager.display.palette);
  // The library takes three bytes per colour, while palette entries here have four; the fourth is
  // left out.
  uint8_t triples[256 * 3];
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) triples[i * 3 + c] = manager.display.palette[i][c];
  setpalette(0, 256, triples);
}
void SetDisplayPalette(const uint8_t (*palette)[4]) { SetImagePalette(&manager.display, palette); }
uint8_t (*GetImagePalette(ImageRecord* image))[4] { return image ? image->palette : nullptr; }

void LoadPaletteRange(const PaletteRange& range, uint8_t (*palette)[4]) {
  if (!palette) return;
  // Entries outside 0..255 are dropped rather than written past the palette.
  const int32_t first = std::clamp(range.first, 0, 256);
  const int32_t count = range.entries ? std::clamp(range.count, 0, 256 - first) : 0;
  for (int32_t i = 0; i < count; ++i) std::memcpy(palette[first + i], range.entries[i], 4);
  // These six entries are written after the range and on each call, so they replace whatever the
  // loaded colours put there. Their fourth byte is not touched.
  const struct { int index; uint8_t r, g, b; } fixed[] = {{0, 0, 0, 0},       {193, 0, 0, 0},     {194, 255, 255, 255},
                                                         {201, 0, 0, 204},   {206, 176, 220, 196}, {220, 252, 0, 0}};
  for (const auto& f : fixed) {
    palette[f.index][0] = f.r;
    palette[f.index][1] = f.g;
    palette[f.index][2] = f.b;
  }
}

void CopyDepthImage(ImageRecord* destination, const MARect& to, ImageRecord* source, const MARect& from) {
  if (!destination || !source || !destination->depthWindow || !source->depthWindow) return;
  // Depth is not stretched or shifted: differing rectangles are ignored. When they agree, the
  // entire depth image is copied and not just the rectangle.
  if (to.left != from.left || to.top != from.top || to.right != from.right || to.bottom != from.bottom) return;
  CopyWindowArea(destination->depthWindow, 0, 0, source->depthWindow, 0, 0, source->depthWindow->width,
                 source->depthWindow->height);
}

// The override has no effect by itself; BlitRectDepthTest consults it on each call until it is
// cleared.
void SetDepthOverride(const MARect& rect, uint16_t depth) {
  manager.overrideSet = true;
  manager.overrideRect = rect;
  manager.overrideDepth = depth;
}
void ClearDepthOverride() { manager.overrideSet = false; }
int GetDepthOverride(MARect* rect, uint16_t* depth) {
  // With no override set, the output values are left unchanged.
  if (!manager.overrideSet) return 0;
  if (rect) *rect = manager.overrideRect;
  if (depth) *depth = manager.overrideDepth;
  return 1;
}

void BlitRectDepthTest(ImageRecord* destination, ImageRecord* source, const MARect& rect, uint16_t depth) {
  if (!destination || !source) return;
  WindowDesc* to = destination->window;
  const WindowDesc* from = source->window;
  const WindowDesc* z = destination->depthWindow;
  // All three windows must be 16-bit, as the loop below compares and copies two bytes per pixel.
  if (!Usable(to) || !Usable(from) || !z || to->depth != 16 || from->depth != 16 || z->depth != 16) return;
  MARect r = rect;
  r.left = std::max({r.left, 0});
  r.top = std::max({r.top, 0});
  r.right = std::min({r.right, to->width, from->width, z->width});
  r.bottom = std::min({r.bottom, to->height, from->height, z->height});
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (manager.overrideSet) {
    const MARect& o = manager.overrideRect;
    // Both rectangles have exclusive right and bottom edges, so ones that merely touch do not
    // overlap.
    const bool overlaps = r.left < o.right && o.left < r.right && r.top < o.bottom && o.top < r.bottom;
    // An override depth below the requested one blocks the blit almost completely: with 100 set
    // and 200 asked for, the limit becomes 0xFFFF and only pixels holding that largest depth pass.
    // This applies to the whole rectangle, even if just a corner overlaps. Equal depths change
    // nothing.
    if (overlaps && manager.overrideDepth < depth) depth = 0xFFFF;
  }
  DisplayLock lock(to, from);
  if (!to->pixels || !from->pixels || !z->pixels) return;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) {
      const uint8_t* zp = PixelAt(z, x, y);
      // A pixel is replaced where the stored depth is at least the limit; smaller stored depths
      // keep the destination's pixel. The depth image itself is not updated.
      if (static_cast<uint16_t>(zp[0] | zp[1] << 8) >= depth) std::memcpy(PixelAt(to, x, y), PixelAt(from, x, y), 2);
    }
}
