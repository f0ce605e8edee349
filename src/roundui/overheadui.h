// The overhead view's place in the round: a handler of the in-round list that shows the hole from above at the
// screen's left, under the hole panel, while the local golfer's Overhead choice is on.
#pragma once

#include "framework/ui/eventhandler.h"

class TOverheadEventHandler : public MA_EventHandler {
 public:
  TOverheadEventHandler();
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
  void Show(int on, int redraw) override;
  // The view's rectangle for the screen's size.
  static MARect RectForScreen(int32_t width, int32_t height);

 private:
  bool drawn_ = false;
};

TOverheadEventHandler* CreateOverheadHandler();
// Where the overhead view covers the round's view; false while it is not shown. The aim's marks, its text box and
// the result banners keep out of it.
bool OverheadViewArea(MARect* area);
