// Whether a ball shows at a point of the picture the program has just drawn: some of the ball's white within the
// ball's own size of where a view puts the point, in the 16-bit page the program draws into. For a test watching a
// shot pass by pass on the program's thread (scenewatch.h).
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/ballanim.h"
#include "scene/golfview.h"

// 1 shown, 0 not, -1 when the point is outside the view (or behind its eye) or the page cannot be read.
inline int BallWhiteShownAt(const TGolfView& view, const Vector3& point) {
  ImageRecord* page = DrawnImage();
  if (!page || !page->window || !page->window->pixels || page->window->depth != 16) return -1;
  ScreenPointF at;
  view.ProjectToScreenFloat(point, &at);
  if (!(at.Z > 0.0f) || at.x < view.viewLeft || at.x >= view.viewLeft + view.viewWidth || at.y < view.viewTop ||
      at.y >= view.viewTop + view.viewHeight)
    return -1;
  const WindowDesc& w = *page->window;
  const int32_t cx = static_cast<int32_t>(at.x), cy = static_cast<int32_t>(at.y);
  const int32_t reach = std::max<int32_t>(2, static_cast<int32_t>(BallPixelSize(view, point)) + 1);
  for (int32_t y = std::max(cy - reach, 0); y <= std::min(cy + reach, w.height - 1); ++y)
    for (int32_t x = std::max(cx - reach, 0); x <= std::min(cx + reach, w.width - 1); ++x) {
      const uint16_t px = reinterpret_cast<const uint16_t*>(w.pixels + y * w.rowbytes)[x];
      if ((px >> 11) >= 26 && ((px >> 5) & 63) >= 52 && (px & 31) >= 26) return 1;
    }
  return 0;
}
