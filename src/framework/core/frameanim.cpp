// Frame animations: fetching frames from their source and drawing the current one.
#include "framework/core/frameanim.h"

#include <algorithm>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/objectimage.h"
#include "framework/core/shapemovie.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

constexpr GfxRect kNothing{-1, -1, -1, -1};

// The size a scale gives, rounded as the blended draws round it.
void ScaledSize(const GraphicRecord& g, int32_t scale, int64_t* width, int64_t* height) {
  *width = (static_cast<int64_t>(g.width) * scale + 0x8000) >> 16;
  *height = (static_cast<int64_t>(g.height) * scale) >> 16;
}

// Scaled and blended frames go through buffers the size of the round's unpack cache: too small a frame is
// not worth drawing and one that does not fit cannot be.
bool FitsTheCache(int64_t width, int64_t height) {
  if (width < 2 && height < 2) return false;
  if (width <= 0 || height <= 0) return false;
  const int64_t cache = SharedUnpackCache ? static_cast<int64_t>(MemHandleSize(SharedUnpackCache)) : 0;
  return width * height + kAnimCacheSpare <= cache;
}

// Where the frame lands at the record's position and scale, a pixel wider each way (the scaled and blended draws
// round their edges), cut by the clip and the target.
bool FrameBounds(const AnimRecord& r, const GfxRect* clip, GfxRect* out) {
  const GraphicRecord& g = r.graphic;
  int64_t width = g.width, height = g.height;
  if (r.scale != kAnimFullSize || r.mode != 0) ScaledSize(g, r.scale, &width, &height);
  const int64_t left = r.x - (g.width ? int64_t{g.hotx} * width / g.width : 0) - 1;
  const int64_t top = r.y - (g.height ? int64_t{g.hoty} * height / g.height : 0) - 1;
  const WindowDesc& t = *r.target;
  int64_t l = std::max<int64_t>(left, 0), tp = std::max<int64_t>(top, 0);
  int64_t rt = std::min<int64_t>(left + width + 2, t.width), b = std::min<int64_t>(top + height + 2, t.height);
  if (clip) {
    l = std::max<int64_t>(l, clip->left), tp = std::max<int64_t>(tp, clip->top);
    rt = std::min<int64_t>(rt, clip->right), b = std::min<int64_t>(b, clip->bottom);
  }
  if (l >= rt || tp >= b) return false;
  *out = GfxRect{static_cast<int32_t>(l), static_cast<int32_t>(tp), static_cast<int32_t>(rt), static_cast<int32_t>(b)};
  return true;
}

uint16_t* PixelAt(const WindowDesc& t, int32_t x, int32_t y) {
  return reinterpret_cast<uint16_t*>(t.pixels + static_cast<size_t>(y) * t.rowbytes) + x;
}

}  // namespace

int AnimInit(AnimRecord* record, FrameSource* source, int32_t first, const AnimSettings& settings) {
  if (!record) return ERR_UNKNOWN;
  *record = AnimRecord{};
  record->source = source;
  record->target = settings.target;
  record->x = settings.x;
  record->y = settings.y;
  record->scale = settings.scale;
  record->mode = settings.mode;
  return AnimSetFrame(record, first, true);
}

int AnimSetFrame(AnimRecord* record, int32_t n, bool force) {
  if (!record || !record->source) return ERR_UNKNOWN;
  if (record->valid && record->frame == n && !force) return ERR_NONE;
  if (n < 0 || n >= record->source->FrameCount()) return ERR_UNKNOWN;
  // Fetched into a copy: a failed fetch leaves the current frame whole.
  GraphicRecord fetched = record->graphic;
  const int status = record->source->FetchFrame(n, &fetched);
  if (status != ERR_NONE) return status;
  record->graphic = fetched;
  record->frame = n;
  record->valid = 1;
  return ERR_NONE;
}

int AnimDraw(AnimRecord* record, GfxRect* covered, const GfxRect* clip) {
  if (covered) *covered = kNothing;
  if (!record) return ERR_UNKNOWN;
  record->drawn = kNothing;
  GraphicRecord* g = &record->graphic;
  if (!record->valid || g->type != 1) return kAnimNotAPicture;
  if (!record->target) return ERR_NONE;
  // Tested against the scene's depth: what lies under the frame is kept, and given back after the draw wherever
  // the scene is nearer than the frame.
  const bool tested = record->depthPlane && record->depthValue != 0;
  WindowDesc* const target = record->target;
  if (tested && ((target->depth != 15 && target->depth != 16) || !target->pixels)) return kAnimNotAPicture;
  GfxRect kept = kNothing;
  // Kept from draw to draw: a golfer's frame is drawn every frame, and a fresh buffer each time was an allocation
  // and release of the frame's size per draw.
  static thread_local std::vector<uint16_t> under;
  under.clear();
  if (tested) {
    if (!FrameBounds(*record, clip, &kept)) return ERR_NONE;
    under.reserve(static_cast<size_t>(kept.right - kept.left) * static_cast<size_t>(kept.bottom - kept.top));
    for (int32_t y = kept.top; y < kept.bottom; ++y)
      under.insert(under.end(), PixelAt(*target, kept.left, y), PixelAt(*target, kept.right, y));
  }
  GfxRect area = kNothing;
  int status = ERR_NONE;
  const bool scaled = record->scale != kAnimFullSize;
  if (scaled || record->mode != 0) {
    int64_t width, height;
    ScaledSize(*g, record->scale, &width, &height);
    if (!FitsTheCache(width, height)) return ERR_NONE;
    if (record->mode != 0)
      status = GfxDrawBlended(g, target, record->x, record->y, record->scale, &area, clip);
    else
      status = GfxDrawScaledClipped(g, target, &area, static_cast<int32_t>(width), static_cast<int32_t>(height),
                                    record->x, record->y, clip);
  } else {
    status = GfxDrawClipped(g, target, record->x, record->y, &area, clip);
  }
  if (tested && area.right > area.left) {
    const uint16_t* from = under.data();
    for (int32_t y = kept.top; y < kept.bottom; ++y) {
      const uint16_t* depth = record->depthPlane + static_cast<size_t>(y) * record->depthPitch;
      uint16_t* row = PixelAt(*target, 0, y);
      for (int32_t x = kept.left; x < kept.right; ++x, ++from)
        if (depth[x] < record->depthValue) row[x] = *from;
    }
  }
  record->drawn = area;
  if (covered) *covered = area;
  return status;
}

void AnimRelease(AnimRecord* record) {
  if (!record) return;
  GfxFree(&record->graphic);
  record->graphic = GraphicRecord{};
  record->valid = 0;
  record->frame = -1;
  record->source = nullptr;
}

int32_t ShapeMovieFrames::FrameCount() { return movie_ ? movie_->frameCount : 0; }

int ShapeMovieFrames::FetchFrame(int32_t n, GraphicRecord* frame) {
  if (!movie_ || !frame) return ERR_UNKNOWN;
  const int error = movie_->DecodeFrame(n + 1, &decoded_);
  if (error != TShapeMovie::kOk) return error;
  // The new frame is made whole before the one it replaces is let go.
  GraphicRecord next{};
  const int status = GfxLoadDecodedFrame(&next, decoded_.entry, decoded_.bufferBytes, 0);
  if (status != ERR_NONE) return status;
  // Movie frames keep their clear pixels (index 255, or 16-bit 0) clear.
  next.transparent = 1;
  GfxFree(frame);
  *frame = next;
  return ERR_NONE;
}
