// Clicks on the controls of a running program's current screen (see runningprogram.h), as the person's mouse
// makes them: a move, a press and a release posted to the queue window.
#pragma once

#include <cstdint>

#include "app/gameapp.h"
#include "framework/ui/eventhandler.h"
#include "frontend/frontend.h"
#include "frontend/textbutton.h"
#include "support/programthread.h"
#include "windows.h"

// A press and a release at the middle of the first control of the current screen that `which` takes; false when
// none does.
template <typename Which>
bool ClickControl(Which which) {
  bool found = false;
  OnProgramThread([&] {
    TMA_EventHandlerList* screen = CurrentScreen;
    for (uint32_t i = 0; screen && !found; ++i) {
      MA_EventHandler* e = screen->At(i);
      if (!e) break;
      if (!which(e)) continue;
      const LPARAM at = MAKELPARAM((e->left + e->right) / 2, (e->top + e->bottom) / 2);
      PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, at);
      PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
      found = true;
    }
  });
  return found;
}

inline bool IsButton(MA_EventHandler* e, const char* caption) {
  const auto* b = dynamic_cast<TTextButtonADV*>(e);
  return b && b->Text() == caption;
}
