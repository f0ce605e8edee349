// The in-round menu bar as one object shared by every in-round list that shows it: each list holds a small proxy
// that passes its events, drawing and erasing on to the bar, which lives while any proxy does. Beside it the
// table of the bar's 17 items (captions, places by screen size, hot keys, fonts) and the enabling of its groups.
#pragma once

#include <cstdint>

#include "framework/core/memmgr.h"
#include "framework/ui/eventhandler.h"

struct MenuBarItem {
  const char* caption;
  const char* shapeFile;  // "smtear.fsh" for items 2 to 15
  int16_t x[5], y[5];
  MA_EventHandler* button;
  void (*command)();  // run when the button fires; null for none
  char hotKey;
  int32_t fontSize;
  int32_t reserved;
};
constexpr int kMenuBarItems = 17;
MenuBarItem* MenuBarItemTable();
// The face of an item's font size (14, 15 or 16), loaded once while the bar lives.
MemHandle MenuBarItemFont(int32_t fontSize);

// The bar's own handler: the controls of the bar in a list of their own; its events go to them.
class TMenuBarADV : public MA_EventHandler {
 public:
  TMenuBarADV();
  ~TMenuBarADV() override;
  int OnMouseDown(int16_t, int16_t, uint8_t) override { return 0; }
  int OnMouseUp(int16_t, int16_t, uint8_t) override { return 0; }
  int OnIdle() override { return 1; }
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
  void Enable(int on, int redraw) override;
  void Show(int on, int redraw) override;
  TMA_EventHandlerList controls;
  MA_EventHandler* openItem = nullptr;
  MemHandle background = 0;  // "smtear.fsh", locked while the bar lives
  const uint8_t* backgroundFile = nullptr;
};

// The proxy an in-round list holds in place of the bar.
class SharedEventHandler : public MA_EventHandler {
 public:
  SharedEventHandler();
  ~SharedEventHandler() override;
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override;
  int OnChar(uint16_t code) override;
  int IsPointerOver(int16_t x, int16_t y, uint8_t buttons) override;
  int OnKeyDown(uint16_t code) override;
  int OnKeyUp(uint16_t code) override;
  int OnIdle() override;
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
};

// The shared bar (null while no proxy lives) and the proxies alive.
TMenuBarADV* SharedMenuBar();
int MenuBarProxies();
// Adds a proxy to the list, making the bar when it is the first; 0 or an error code.
int InstallMenuBar(TMA_EventHandlerList* list);
int AddToMenuBar(TMenuBarADV* bar, MA_EventHandler* control);
// Activates or deactivates the button of an item (nothing for item 2 or an item without one).
void EnableMenuBarItem(int item, int on);
// Items 6 to 15.
void EnableAfterShotItems(int on);
// Items 6 to 15 shown as offered (bit n: item n). Some share a place on the bar (Concede stands where Mulligan
// does): of two offered there, the later item of the table takes it, and the earlier stays hidden.
void ShowAfterShotItems(uint32_t offered);
// The item whose button fired last (0 before any).
int32_t GetMenuBarResult();

// The bar of a round: the after-shot commands (Ok, Mulligan, Tap-in, the Replay list of cameras, Save shot,
// Concede, Drop, Rehit, Quit) as text buttons on their background along the bottom of the screen, hidden until
// the after-shot choice offers them, and the notice of the self-running demo. 0 or an error code.
int BuildRoundMenuBar();
// The bar's controls take these before the list that holds its proxy handles them; 1 when taken.
int MenuBarOnChar(uint16_t code);
// While the bar's Replay list is down it has the arrow keys, Enter (plays the current camera) and Escape (closes
// it); 1 when taken.
int MenuBarListOnChar(uint16_t code);
// The bar's pop-up (the Replay list) closed when it is down, and its button made inactive; false when none was down.
bool CloseMenuBarPopup();
int MenuBarOnPointerDown(int16_t x, int16_t y, uint8_t buttons);
int MenuBarOnPointerUp(int16_t x, int16_t y, uint8_t buttons);
void MenuBarOnIdle();
void DrawMenuBar();
// "Shot", "Settings" and "Clubs": all three follow `on` on this machine's turn of a person; otherwise "Shot" and
// "Clubs" are off and "Settings" follows `on`.
void EnableShotItems(int on);
