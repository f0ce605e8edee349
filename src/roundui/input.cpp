#include "roundui/input.h"

#include <utility>

#include "framework/core/services.h"
#include "framework/ui/inputstate.h"
#include "frontend/calibration.h"
#include "golf/game.h"
#include "roundui/aftershot.h"
#include "roundui/chatbox.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/menubar.h"
#include "roundui/roundturn.h"
#include "mmsystem.h"

bool DemoRunning() { return Svc().frontEnd->InDemoState() || RoundInput().demoRunning; }

namespace {

// While the chat's edit line is open over the round's own screen, what is typed is chat, never a command (not even
// the space bar); a dialog or screen made current over the round has the keys itself.
bool ChatEditing() {
  TGame* g = CurrentGame();
  TGameChat* chat = ChatBox();
  return g && g->roundRunning && chat && RoundListCurrent() && chat->IsEditing();
}

// The demo clears the suspension and takes the input; otherwise a suspension drops it.
bool Gate() {
  if (DemoRunning()) {
    InRoundInputSuspended() = 0;
    return true;
  }
  return InRoundInputSuspended() == 0;
}

bool RoundRunning() {
  TGame* g = CurrentGame();
  return g && g->roundRunning;
}

// True when the demo was running and has been ended.
bool EndDemo() {
  if (!DemoRunning()) return false;
  if (TGame* g = CurrentGame(); g && g->roundRunning) {
    SetTimedCallback(nullptr, 0);
    g->ReleaseHole();
    // The round stops with its hole: the computer golfer's next turn, already queued, finds no round and is
    // dropped, or it would play on under the main menu and its input flushes would swallow every click there.
    g->roundRunning = 0;
    RoundInput().demoRunning = 0;
    Svc().frontEnd->ReturnToFrontEnd();
  }
  return true;
}

// The swing calibration panel, while it is up over the round, has the pointer over it before the round's controls
// (the aim under it would take the press).
bool ToCalibrationPanel(bool down, int16_t x, int16_t y, uint8_t button) {
  CAnalogCalibrationDialog* panel = CalibrationPanel;
  if (!panel || !panel->Shown()) return false;
  const MARect r{panel->left, panel->top, panel->right, panel->bottom};
  if (!PointInRect(&r, x, y)) return false;
  if (down) panel->OnMouseDown(x, y, button);
  else panel->OnMouseUp(x, y, button);
  return true;
}

}  // namespace

uint16_t TranslateKeyUp(uint16_t code) {
  if (code >= 0x21 && code <= 0x28) return static_cast<uint16_t>(code + 0x100);
  if (code == 0x2E || code == 0x70) return static_cast<uint16_t>(code + 0x100);
  if (code >= 'A' && code <= 'Z') return static_cast<uint16_t>(code - 'A' + 'a');
  return code;
}

void KeepDemoEndingPress() {
  // The demo's shots run inside the golf messages, one after another, with no idle pass between them: the press is
  // queued again, behind them, so that the main loop reaches it and ends the demo before the next shot.
  if (std::exchange(Input().pressesFlushed, 0) && DemoRunning() && Facts().queueWindow)
    PostMessageA(Facts().queueWindow, WM_CHAR, ' ', 0);
}

constexpr uint32_t kMusicCheckMs = 10000;

void InRoundOnIdle() {
  // A press that the demo's shot flushed (its flight takes no input) still ends the demo once the shot is over.
  if (std::exchange(Input().pressesFlushed, 0) && DemoRunning() && EndDemo()) return;
  OnAfterShotIdle();
  ReleaseComputerTurn();
  TMA_EventHandlerList* list = CurrentHandlerList();
  if (list) list->OnIdle();
  if (RoundRunning() && CurrentHandlerList()) PollTimedCallback();
  // The CD's music is looked at every ten seconds, so a track that has ended is followed by the next.
  static uint32_t lastMusicCheck = timeGetTime();
  const uint32_t now = timeGetTime();
  if (now - lastMusicCheck > kMusicCheckMs) {
    lastMusicCheck = now;
    Svc().sound->RefreshMusic();
  }
}

void InRoundOnButtonDown(int16_t x, int16_t y, uint8_t button) {
  if (!Gate() || PointerInputBlocked()) return;
  // A press while chatting is the chat box's first; one it does not take leaves its edit line drawn again.
  if (ChatEditing() && !ChatBox()->OnMouseDown(x, y, button)) ChatBox()->Redraw();
  if (EndDemo()) return;
  if (AfterShotMenuShown() && AfterShotOnPointerDown(x, y, button)) return;
  if (ToCalibrationPanel(true, x, y, button)) return;
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->OnMouseDown(x, y, button);
}

void InRoundOnButtonUp(int16_t x, int16_t y, uint8_t button) {
  if (!Gate() || PointerInputBlocked()) return;
  // A release while chatting is the chat box's.
  if (ChatEditing() && ChatBox()->OnMouseUp(x, y, button)) return;
  if (AfterShotMenuShown() && AfterShotOnPointerUp(x, y, button)) return;
  if (ToCalibrationPanel(false, x, y, button)) return;
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->OnMouseUp(x, y, button);
}

void InRoundOnCommand(uint16_t code) {
  if (!Gate()) return;
  if (ChatEditing()) {
    ChatBox()->OnChar(code);
    return;
  }
  if (EndDemo()) return;
  if (MenuBarListOnChar(code)) return;
  if (AfterShotMenuShown() && OnAfterShotKey(code)) return;
  // The panel's Enter keeps and its Esc restores the sensitivity before any control of the round sees the key.
  if (CalibrationPanel && CalibrationPanel->Shown() && (code == kKeyEnter || code == kKeyEscape) &&
      CalibrationPanel->OnChar(code))
    return;
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->OnChar(code);
}

void InRoundOnKeyUp(uint16_t code) {
  if (!Gate()) return;
  if (ChatEditing()) {
    ChatBox()->OnKeyUp(TranslateKeyUp(code));
    return;
  }
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->OnKeyUp(TranslateKeyUp(code));
}
