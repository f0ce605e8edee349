// Drawing of graphic records: routine choice, the unpack cache, hot-spot and clip arithmetic, blended draws.
#include <algorithm>
#include <cstring>

#include "framework/core/errors.h"
#include "framework/core/gfxrecord.h"
#include "framework/core/objectimage.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

// BlendThrough resizes and overwrites whichever image it is handed, so nothing kept here survives
// from one blended draw to the next.
ObjectImage* scratch[2] = {nullptr, nullptr};
bool scratchMissingLogged = false;

// Looks only at the record's type byte. A null palette counts as not ARGB, so callers need no test
// of their own.
bool ArgbPalette(const uint8_t* palette) {
  return palette && (palette[0] == 0x2A || palette[0] == 0x2C || palette[0] == 0x2E);
}

// Draws a locked, unpacked shape with the routine the window and the graphic call for.
void DrawShapeInto(WindowDesc* target, const uint8_t* shape, const uint8_t* palette, int depth, bool transparent,
                   int32_t x, int32_t y, int32_t width, int32_t height, bool scaled) {
  // Past this test the window is held, and both branches below run on to releasewindow.
  if (!setwindow(target)) return;
  // Alpha is weighed before transparency, so a 32-bit graphic ignores its transparent flag. A
  // target of 8 bits or fewer never takes the alpha routines.
  const bool alpha = target->depth > 8 && (depth == 32 || ArgbPalette(palette));
  if (scaled) {
    if (alpha)
      drawshapescaledargb(shape, x, y, width, height);
    else if (transparent)
      drawshapescaled(shape, x, y, width, height);
    else
      drawshapescaledex(shape, x, y, width, height);
  } else {
    if (alpha)
      drawshapealpha(shape, x, y);
    else if (transparent)
      drawshapetrans(shape, x, y);
    else
      drawshape(shape, x, y);
  }
  releasewindow();
}

// The pixels DrawShapeInto's scaled draw would write, set to `value` (16-bit targets).
void CoverShapeInto(WindowDesc* target, const uint8_t* shape, const uint8_t* palette, int depth, bool transparent,
                    int32_t x, int32_t y, int32_t width, int32_t height, uint16_t value) {
  // The depth is tested first, so a refused target is never made the current window and needs no
  // release.
  if (target->depth != 16 || !setwindow(target)) return;
  if (depth == 32 || ArgbPalette(palette)) coverscaledargb(shape, x, y, width, height, value);
  else fillshapescaled(shape, x, y, width, height, value, transparent);
  releasewindow();
}

// Expects g->shape to be locked already. A packed graphic is unpacked elsewhere and the record is
// pointed at that block for one draw, then put back as it was.
int DrawLocked(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, int32_t width, int32_t height,
               bool scaled) {
  if (!(g->shape[0] & kShapePacked)) {
    DrawShapeInto(target, g->shape, g->palette, g->depth, g->transparent != 0, x, y, width, height, scaled);
    return ERR_NONE;
  }
  // Packed: unpack into the round's shared cache when there is one, else into a copy for this draw.
  const size_t extent = MemHandleSize(g->lockedHandle);
  // A copy of the cache handle goes in, and GfxUnpackToCache changes it only on success, so a
  // failed unpack leaves SharedUnpackCache naming its old block.
  MemHandle handle = SharedUnpackCache;
  const bool shared = handle != 0;
  int status = GfxUnpackToCache(g->shape, extent, &handle, shared ? 0x200 : 8, shared ? kUnpackCacheTag : "gfxdraw");
  if (status != ERR_NONE) return ERR_BADHANDLE;
  // GfxUnpackToCache does not free the block it found too small, so the old cache is freed here
  // before the new handle takes its place.
  if (shared && handle != SharedUnpackCache) {
    // Too small for this graphic: the larger block becomes the cache.
    MemFreeHandle(SharedUnpackCache);
    SharedUnpackCache = handle;
  }
  // Only the fields are set aside; the memory behind savedLock stays locked throughout.
  // lockedHandle must be 0 or GfxLock would return at once, and unpackHandle is set because
  // GfxLock prefers it to pixelHandle.
  uint8_t* savedShape = g->shape;
  uint8_t* savedPalette = g->palette;
  const MemHandle savedLock = g->lockedHandle;
  const MemHandle savedUnpack = g->unpackHandle;
  g->shape = nullptr;
  g->palette = nullptr;
  g->lockedHandle = 0;
  g->unpackHandle = handle;
  status = GfxLock(g);
  if (status == ERR_NONE) {
    DrawShapeInto(target, g->shape, g->palette, g->depth, g->transparent != 0, x, y, width, height, scaled);
    GfxUnlock(g);
  }
  // Put back whether or not the lock succeeded, since the caller's GfxUnlock must release the
  // original block and not the unpacked one.
  g->shape = savedShape;
  g->palette = savedPalette;
  g->lockedHandle = savedLock;
  g->unpackHandle = savedUnpack;
  // A private copy is freed only after GfxUnlock has let it go; the shared block stays for the
  // next packed graphic.
  if (!shared) MemFreeHandle(handle);
  return status;
}

// Left equals right here, so a caller testing right > left, as AnimDraw does, sees an empty area.
GfxRect Nothing() { return GfxRect{-1, -1, -1, -1}; }

// The drawn rectangle cut by the clip (the whole target when none) and by the target itself.
bool Intersect(const WindowDesc* target, const GfxRect& drawn, const GfxRect* clip, GfxRect* out) {
  // The caller's clip may reach outside the target, so it is trimmed to the target before it cuts
  // the drawn rectangle.
  GfxRect c = clip ? *clip : GfxRect{0, 0, target->width, target->height};
  c.left = std::max(c.left, 0);
  c.top = std::max(c.top, 0);
  c.right = std::min(c.right, target->width);
  c.bottom = std::min(c.bottom, target->height);
  GfxRect r{std::max(drawn.left, c.left), std::max(drawn.top, c.top), std::min(drawn.right, c.right),
            std::min(drawn.bottom, c.bottom)};
  // Right and bottom are exclusive: a picture starting at x = 640 on a target 640 wide gives left
  // 640 and right 640, which is nothing. `out` is then left unwritten.
  if (r.left >= r.right || r.top >= r.bottom) return false;
  *out = r;
  return true;
}

// Keeps the hot spot at the same proportion of the picture: 10 of 40 pixels, drawn 60 wide,
// becomes 10 * 60 / 40 = 15. The product is taken in 64 bits, and a size of 0 gives 0 instead of a
// division by zero.
int32_t ScaledOffset(int32_t hot, int32_t size, int32_t scaledSize) {
  return size ? static_cast<int32_t>(static_cast<int64_t>(hot) * scaledSize / size) : 0;
}

// Where a graphic drawn at width x height with its hot spot scaled in proportion lands, cut by the clip.
// False when nothing would be drawn (not loaded, empty, or wholly outside).
bool PlaceScaled(const GraphicRecord* g, const WindowDesc* target, int32_t x, int32_t y, int32_t width,
                 int32_t height, const GfxRect* clip, int32_t* left, int32_t* top, GfxRect* area) {
  if (!g || !target || g->type != 1 || width <= 0 || height <= 0 || g->width <= 0 || g->height <= 0) return false;
  *left = x - ScaledOffset(g->hotx, g->width, width);
  *top = y - ScaledOffset(g->hoty, g->height, height);
  // left and top stay uncut even when the area is smaller, because the draw starts at the true
  // corner and leaves the cutting to the window's clip.
  return Intersect(target, GfxRect{*left, *top, *left + width, *top + height}, clip, area);
}

// The blended draws' size: width rounded, height truncated (16.16 scale).
void ScaleSize(const GraphicRecord* g, int32_t scale, int32_t* width, int32_t* height) {
  *width = static_cast<int32_t>((static_cast<int64_t>(g->width) * scale + 0x8000) >> 16);
  *height = static_cast<int32_t>((static_cast<int64_t>(g->height) * scale) >> 16);
}

// Makes every pixel of a 32-bit image that is not 0 opaque (level 255), or `colour` when silhouetting.
void OpaqueImage(ObjectImage* image, bool silhouette, uint32_t colour) {
  // Relies on the image having been cleared to 0 before the picture was drawn, since 0 is what
  // marks a pixel as background.
  uint8_t* pixels = shapepixels(image->shape);
  const int32_t rowbytes = shaperowbytes(image->shape);
  for (int32_t y = 0; y < image->height; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * rowbytes;
    for (int32_t x = 0; x < image->width; ++x) {
      uint8_t* p = row + 4 * x;
      const uint32_t v = shaperead32(p);
      if (v == 0) continue;
      // The top byte is forced either way: 0x00102030 becomes 0xFF102030, and a silhouette colour
      // loses whatever level its own top byte held.
      shapewrite32(p, silhouette ? (colour | 0xFF000000u) : (v | 0xFF000000u));
    }
  }
}

// Draws the graphic scaled into the 32-bit image at 0,0, makes its pixels opaque, then draws that
// image onto the target with the alpha routine. The image belongs to the caller and is left
// holding this picture.
int BlendThrough(GraphicRecord* g, ObjectImage* image, WindowDesc* target, int32_t x, int32_t y, int32_t width,
                 int32_t height, GfxRect* covered, const GfxRect* clip, bool silhouette, uint32_t colour) {
  if (covered) *covered = Nothing();
  int32_t left, top;
  GfxRect area;
  // Placed before the image is looked at, so a graphic wholly outside the clip costs no resize and
  // logs nothing.
  if (!PlaceScaled(g, target, x, y, width, height, clip, &left, &top, &area)) return ERR_NONE;
  if (!image) {
    // Every blended draw would fail the same way; say so once instead of silently drawing nothing.
    if (!scratchMissingLogged) WriteLogLine("Blended drawing skipped: no scratch image");
    scratchMissingLogged = true;
    return ERR_BADHANDLE;
  }
  if (!ResizeObjectImage(image, width, height)) return ERR_BADHANDLE;
  // The image may still hold the previous picture, and OpaqueImage would turn any leftover pixel
  // solid.
  setwindow(image->window);
  clearclip(0);
  releasewindow();
  // With the flag off, DrawShapeInto takes drawshapescaledex instead of drawshapescaled for a
  // graphic without alpha. It is restored before the status is tested, so a failed draw does not
  // leave the record changed.
  const int32_t transparent = g->transparent;
  g->transparent = 0;
  const int status = GfxDraw(g, image->window, 0, 0, width, height, true);
  g->transparent = transparent;
  if (status != ERR_NONE) return status;
  OpaqueImage(image, silhouette, colour);
  // DrawShapeInto knows nothing of the clip, so the window itself carries the visible area for
  // this one draw and is reset straight after.
  setwindowclip(target, area.left, area.top, area.right, area.bottom);
  // Depth 32 selects the alpha routine on targets deeper than 8 bits. The zero width and height
  // are not used, as the image already has its final size.
  DrawShapeInto(target, image->shape, nullptr, 32, true, left, top, 0, 0, false);
  resetwindowclip(target);
  if (covered) *covered = area;
  return ERR_NONE;
}

// The second image is preferred and the first is the fallback; null when neither was made, which
// BlendThrough reports.
ObjectImage* Scratch() { return scratch[1] ? scratch[1] : scratch[0]; }

}  // namespace

// x and y are the top left corner; hot spots are applied by the callers. A graphic that arrives
// locked stays locked, and one that does not is locked for this draw only.
int GfxDraw(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, int32_t width, int32_t height, bool scaled) {
  if (!g || !target) return ERR_NONE;
  if (scaled && (width == 0 || height == 0)) return ERR_NONE;
  if (g->shape) return DrawLocked(g, target, x, y, width, height, scaled);
  // Not locked: lock for this draw (the unpacked copy, when the record has one, is what gets locked).
  const int status = GfxLock(g);
  if (status != ERR_NONE) return status;
  const int drawn = DrawLocked(g, target, x, y, width, height, scaled);
  GfxUnlock(g);
  return drawn;
}

void GfxDrawAtHotSpot(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y) {
  if (!g || g->type != 1) return;
  GfxDraw(g, target, x - g->hotx, y - g->hoty, 0, 0, false);
}

// With x = 100, a hot spot of 30 and a width of 64 the picture spans 70 to 134; on a target 120
// wide `covered` reports 70 to 120. Nothing to draw is ERR_NONE with `covered` all -1.
int GfxDrawClipped(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, GfxRect* covered,
                   const GfxRect* clip) {
  if (covered) *covered = Nothing();
  if (!g || !target || g->type != 1 || g->width <= 0 || g->height <= 0) return ERR_NONE;
  const int32_t left = x - g->hotx, top = y - g->hoty;
  GfxRect area;
  if (!Intersect(target, GfxRect{left, top, left + g->width, top + g->height}, clip, &area)) return ERR_NONE;
  setwindowclip(target, area.left, area.top, area.right, area.bottom);
  const int status = GfxDraw(g, target, left, top, 0, 0, false);
  resetwindowclip(target);
  if (covered && status == ERR_NONE) *covered = area;
  return status;
}

void GfxDrawScaled(GraphicRecord* g, WindowDesc* target, const GfxRect& destination) {
  if (!g || g->type != 1) return;
  GfxDraw(g, target, destination.left, destination.top, destination.right - destination.left,
          destination.bottom - destination.top, true);
}

void GfxCoverScaled(GraphicRecord* g, WindowDesc* target, const GfxRect& destination, uint16_t value) {
  // Unlike GfxDraw this neither locks nor unpacks: the graphic must already be locked and its
  // shape unpacked, or the call does nothing.
  if (!g || g->type != 1 || !g->shape || !target || (g->shape[0] & kShapePacked)) return;
  const int32_t width = destination.right - destination.left, height = destination.bottom - destination.top;
  if (width == 0 || height == 0) return;
  CoverShapeInto(target, g->shape, g->palette, g->depth, g->transparent != 0, destination.left, destination.top, width,
                 height, value);
}

// width and height are the final size in pixels, and the hot spot is scaled with them, so x and y
// stay under the same point of the picture at any size.
int GfxDrawScaledClipped(GraphicRecord* g, WindowDesc* target, GfxRect* covered, int32_t width, int32_t height,
                         int32_t x, int32_t y, const GfxRect* clip) {
  if (covered) *covered = Nothing();
  int32_t left, top;
  GfxRect area;
  if (!PlaceScaled(g, target, x, y, width, height, clip, &left, &top, &area)) return ERR_NONE;
  setwindowclip(target, area.left, area.top, area.right, area.bottom);
  const int status = GfxDraw(g, target, left, top, width, height, true);
  resetwindowclip(target);
  if (covered && status == ERR_NONE) *covered = area;
  return status;
}

int GfxDrawBlended(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, int32_t scale, GfxRect* covered,
                   const GfxRect* clip) {
  if (covered) *covered = Nothing();
  if (!g || scale <= 0) return ERR_NONE;
  int32_t w, h;
  // At scale 0x8000 a 65 x 41 graphic becomes 33 x 20: the width's half pixel rounds up, the
  // height's is dropped.
  ScaleSize(g, scale, &w, &h);
  return BlendThrough(g, Scratch(), target, x, y, w, h, covered, clip, false, 0);
}

int GfxDrawSilhouette(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, int32_t scale, uint32_t colour,
                      GfxRect* covered, const GfxRect* clip) {
  if (covered) *covered = Nothing();
  if (!g || scale <= 0) return ERR_NONE;
  int32_t w, h;
  ScaleSize(g, scale, &w, &h);
  // The same path as GfxDrawBlended, except that each non-zero pixel takes `colour` before the
  // alpha draw.
  return BlendThrough(g, Scratch(), target, x, y, w, h, covered, clip, true, colour);
}

int GfxDrawBlendedScaled(GraphicRecord* g, WindowDesc* target, int32_t x, int32_t y, int32_t width, int32_t height,
                         GfxRect* covered, const GfxRect* clip) {
  if (covered) *covered = Nothing();
  if (width <= 0 || height <= 0) return ERR_NONE;
  SceneProvider& scene = *Svc().scene;
  // Uses an image of its own, so it works without GfxInitScratch, at the price of a create and a
  // free per call. It starts at 0 x 0 because BlendThrough sizes it.
  ObjectImage* image = scene.CreateObjectImage(0, 0, 32);
  if (!image) return ERR_MEMORYFULL;
  const int status = BlendThrough(g, image, target, x, y, width, height, covered, clip, false, 0);
  scene.FreeObjectImage(image);
  return status;
}

// Can be called again: images already made are kept and only empty slots are filled. The result
// depends on the first image alone, since Scratch can do without the second.
int GfxInitScratch() {
  SceneProvider& scene = *Svc().scene;
  if (!scratch[0]) scratch[0] = scene.CreateObjectImage(0, 0, 32);
  const SoftwareRenderState n = scene.SoftwareRender();
  const bool skipSecond = n.renderer && n.mode == 4 && n.count <= 0;
  if (!skipSecond && !scratch[1]) scratch[1] = scene.CreateObjectImage(0, 0, 32);
  return scratch[0] ? 1 : 0;
}

void GfxFreeScratch() {
  // Taken by reference so that the slot itself is cleared; a later GfxInitScratch then makes new
  // images.
  for (ObjectImage*& image : scratch) {
    if (image) Svc().scene->FreeObjectImage(image);
    image = nullptr;
  }
  scratchMissingLogged = false;
}

void GfxFontHook4(void*, int32_t, int32_t, int32_t) {}
void GfxFontHook5(void*, int32_t, int32_t, int32_t, int32_t) {}
