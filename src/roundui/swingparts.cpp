// The aiming and replay parts as the interface's build and turn reach them.
#include <algorithm>
#include <new>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "roundui/gameui.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/shotui.h"
#include "roundui/roundparts.h"
#include "roundui/roundturn.h"
#include "roundui/targeting.h"
#include "scene/golfview.h"

MA_EventHandler* CreateTargetingHandler() {
  auto* h = new (std::nothrow) TargetingArcEventHandler;
  if (!h) return nullptr;
  if (!h->Init()) {
    delete h;
    return nullptr;
  }
  h->view = &MainView;
  int32_t width = 0, height = 0;
  GetImageSize(DisplayImage(), &width, &height);
  if (width > 0 && height > 0) h->screenWidth = width, h->screenHeight = height;
  h->mayAim = [] { return PersonToPlay() && AwaitingSwing(); };
  h->onChanged = [] {
    if (ArcStepKeepsView) InvalidateRoundParts();
    else InvalidateRoundView();
  };
  // The meter and the shot panels keep their presses: the top left of those shown.
  h->shotControlsArea = [](int32_t* left, int32_t* top) {
    bool any = false;
    const auto join = [&](MA_EventHandler* e) {
      if (!e || !(e->flags & kHandlerShown) || e->right <= e->left || e->bottom <= e->top) return;
      *left = any ? std::min(*left, e->left) : e->left;
      *top = any ? std::min(*top, e->top) : e->top;
      any = true;
    };
    // The group's own rectangle is its panels' picture; its pop-up lists open over the view and are not kept.
    join(InRound().shotUI);
    join(PowerMeter);
    return any;
  };
  h->onFlewAway = [] {
    WriteLogLine("Shown flight never came down");
    Svc().frontEnd->ShowMessageDialog("The ball is outta here!", 0);
  };
  return h;
}

void ClearReplayPlaying() { SetReplayPlaying(false); }
