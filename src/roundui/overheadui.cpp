/*
 * Shows the overhead map over the round's view and keeps the shared TOverhead in step with this
 * handler. Draw either places and draws the map or, when it is not wanted, passes to Erase, which
 * restores the view if a map was drawn.
 */
#include "roundui/overheadui.h"

#include <new>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "roundui/inroundbutton.h"

TOverheadEventHandler::TOverheadEventHandler() : MA_EventHandler(0, 0, 0, 0, 0) {}

// Integer percentages of the screen: 1024 by 768 gives left 10, top 122, right 163 and bottom 429.
MARect TOverheadEventHandler::RectForScreen(int32_t width, int32_t height) {
  // Below the hole panel; tall and narrow as a hole is.
  const int32_t left = width / 100, top = height * 16 / 100;
  return MARect{left, top, left + width * 15 / 100, top + height * 40 / 100};
}

void TOverheadEventHandler::Draw(int redrawNow) {
  TGame* g = CurrentGame();
  const bool wanted = (flags & kHandlerShown) && g && g->IsOverheadShown();
  if (!wanted) {
    Erase(redrawNow);
    return;
  }
  TOverhead& o = Overhead();
  const MARect r = RectForScreen(Facts().screenWidth, Facts().screenHeight);
  if (r.left != o.Rect().left || r.top != o.Rect().top || r.right != o.Rect().right || r.bottom != o.Rect().bottom)
    o.SetRect(r);
  // Erase restores this rectangle, so it must match what was drawn.
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  o.SetShown(true);
  // Over the round's view: the scene's redraws leave the rectangle alone.
  o.Draw(g, 1);
  drawn_ = o.HasMap();
  if (redrawNow) UpdateScreen();
}

void TOverheadEventHandler::Erase(int redrawNow) {
  Overhead().SetShown(false);
  if (!drawn_) return;
  drawn_ = false;
  RestoreViewRect(MARect{left, top, right, bottom});
  if (redrawNow) UpdateScreen();
}

void TOverheadEventHandler::Show(int on, int redraw) {
  // Erases first, while the rectangle and drawn_ still describe the map.
  if (!on) Erase(0);
  MA_EventHandler::Show(on, redraw);
}

TOverheadEventHandler* CreateOverheadHandler() { return new (std::nothrow) TOverheadEventHandler; }

// When the map is not up, area is left untouched; an empty rectangle is written but still returns
// false.
bool OverheadViewArea(MARect* area) {
  const TOverhead& o = Overhead();
  if (!o.Shown() || !o.HasMap()) return false;
  *area = o.Rect();
  return area->right > area->left && area->bottom > area->top;
}
