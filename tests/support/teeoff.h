// The main menu of a running program (see runningprogram.h): a golfer in the first slot and Tee off pressed.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <string>

#include "app/gameapp.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "support/programthread.h"
#include "windows.h"

// A click on the program's thread at the middle of a rectangle, with the left or the right button.
inline void ClickAt(const MARect& r, bool right = false) {
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  QueueWindowProc(nullptr, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
  QueueWindowProc(nullptr, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
}

// On the program's thread: a click on the main menu's Tee off button.
inline void ClickTeeOff() {
  MARect r{};
  TeeOffButton->GetRect(&r);
  ClickAt(r);
}

// Waits (at most about `limitMs` of real time) for the main menu, makes the first slot's golfer `name` take part,
// runs `before` on the program's thread, then clicks Tee off. False when the menu never came.
inline bool TeeOffFromMainMenu(const char* name, const std::function<void()>& before = {}, int limitMs = 30000) {
  bool menu = false;
  for (int waited = 0; !menu && waited <= limitMs; waited += 10) {
    OnProgramThread([&] { menu = TeeOffButton != nullptr; });
    if (!menu) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!menu) return false;
  return OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->flags |= kGolferTakesPart;
    std::snprintf(p->name, sizeof p->name, "%s", name);
    if (before) before();
    ClickTeeOff();
  });
}

inline MARect RectOf(MA_EventHandler* e) { return MARect{e->left, e->top, e->right, e->bottom}; }

// Waits for `screen` to be the current screen.
template <typename Screen>
bool ScreenComesUp(Screen* const& screen) {
  return WaitUntil([&] {
    bool up = false;
    OnProgramThread([&] { up = screen != nullptr && CurrentScreen == static_cast<TMA_EventHandlerList*>(screen); });
    return up;
  });
}

// Clicks the picture button of the main menu whose help text is `help`.
inline bool ClickMenuPicture(const char* help) {
  bool found = false;
  OnProgramThread([&] {
    for (uint32_t i = 0; MainMenuScreen && i < 64; ++i) {
      MA_EventHandler* e = MainMenuScreen->At(i);
      if (!e) break;
      if (auto* b = dynamic_cast<TGenericControlADV*>(e); b && b->text && std::string(b->text) == help) {
        ClickAt(RectOf(b));
        found = true;
      }
    }
  });
  return found;
}
