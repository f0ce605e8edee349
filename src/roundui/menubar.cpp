#include "roundui/menubar.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/aftershot.h"
#include "roundui/gameui.h"
#include "roundui/input.h"
#include "roundui/menubarlists.h"
#include "roundui/shotui.h"
#include "roundui/uishapes.h"

namespace {

void ConcedeCommand() { CmdConcede(); }

#define ROW(caption, shape, x0, x1, key, font, command) \
  MenuBarItem{caption, shape, {x0, x1, x1, x1, x1}, {454, 573, 740, 997, 1160}, nullptr, command, key, font, 0}
MenuBarItem gItems[kMenuBarItems] = {
    ROW("", nullptr, 14, 18, 0, 15, nullptr),
    ROW("", nullptr, 156, 195, 0, 15, nullptr),
    ROW("", "smtear.fsh", 292, 365, 0, 14, nullptr),
    ROW("Shot", "smtear.fsh", 368, 460, 's', 14, nullptr),
    ROW("Settings", "smtear.fsh", 300, 375, 't', 16, nullptr),
    ROW("Clubs", "smtear.fsh", 554, 707, 'l', 16, nullptr),
    ROW("Ok", "smtear.fsh", 400, 500, 'o', 14, CmdAcceptShot),
    ROW("Mulligan", "smtear.fsh", 262, 328, 'm', 14, CmdMulligan),
    ROW("Tap-in", "smtear.fsh", 438, 548, 't', 14, CmdTapIn),
    // Its own list of cameras chooses; the button only opens it.
    ROW("Replay", "smtear.fsh", 332, 415, 'r', 14, nullptr),
    ROW("", "smtear.fsh", 472, 590, 0, 14, nullptr),
    ROW("Save shot", "smtear.fsh", 543, 679, 'a', 14, CmdSaveShot),
    // A Concede button that did nothing would leave the player stuck: it concedes as the after-shot menu does.
    ROW("Concede", "smtear.fsh", 262, 328, 'e', 14, ConcedeCommand),
    ROW("Drop", "smtear.fsh", 472, 590, 'd', 14, CmdDrop),
    ROW("Rehit", "smtear.fsh", 401, 502, 'h', 14, CmdRehit),
    ROW("Quit", "smtear.fsh", 192, 240, 'q', 14, CmdEndGame),
    ROW("DEMO MODE - PRESS THE SPACE BAR NOW TO QUIT", nullptr, 163, 240, 0, 14, nullptr),
};
#undef ROW

constexpr int kDemoItem = 16, kReplayItem = 9, kQuitItem = 15;

TMBarPopUpListBox* ReplayList() { return dynamic_cast<TMBarPopUpListBox*>(gItems[kReplayItem].button); }
// The bar's faces by an item's font size 14, 15 and 16: a bold face of 12 pixels, one of 13, a plain one of 14.
constexpr const char* kItemFontFaces[3] = {"HAL12b.ffn", "trek13.ffn", "vex3d-14.ffn"};
MemHandle gFonts[3] = {};

TMenuBarADV* gBar = nullptr;
int gProxies = 0;

}  // namespace

MenuBarItem* MenuBarItemTable() { return gItems; }

MemHandle MenuBarItemFont(int32_t fontSize) {
  const int face = std::clamp(fontSize - 14, 0, 2);
  if (!gFonts[face] && Facts().fontFolder) FontLoad(&gFonts[face], Facts().fontFolder, kItemFontFaces[face], 0);
  // A face that is missing leaves the item in the bar's first one rather than without a caption.
  return gFonts[face] ? gFonts[face] : face ? MenuBarItemFont(14) : 0;
}
TMenuBarADV* SharedMenuBar() { return gBar; }
int MenuBarProxies() { return gProxies; }

TMenuBarADV::TMenuBarADV() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, kKindMenuBar, 0, 0) {
  // An empty rectangle at the bottom-left corner: the bar shows only its controls.
  left = right = 0;
  top = bottom = Facts().screenHeight;
  controls.CreateList(30);
  // Its buttons answer their own keys; no key moves a focus along the bar.
  controls.keyboardNavigation = 0;
}

TMenuBarADV::~TMenuBarADV() {
  for (uint32_t i = 0; MA_EventHandler* h = controls.At(i); ++i) {
    for (MenuBarItem& item : gItems)
      if (item.button == h) item.button = nullptr;
    // Its controls outlive the bar's body while the list is taken down: none may reach back into it.
    if (auto* b = dynamic_cast<TMenuBarGfxTxtBtn*>(h)) b->ownerWord = 0;
  }
  openItem = nullptr;
  if (background) {
    if (backgroundFile) MemUnlock(background);
    MemFreeHandle(background);
  }
  for (MemHandle& font : gFonts) FontFree(&font);
}

void TMenuBarADV::Draw(int redrawNow) {
  // The notice's own button, when a round gives it one, stands on the bar while the self-running demo plays. The
  // round gives it none: the notice stands once, on the screen's bottom line, where the animation list paints it
  // every pass (and the interface's later builds with it); a button here would show it a second time beside it.
  if (MA_EventHandler* notice = gItems[kDemoItem].button; notice && DemoRunning() && !(notice->flags & kHandlerShown)) {
    notice->Activate(1, 0);
    notice->Erase(0);
  }
  controls.DrawAll(0);
  if (redrawNow) UpdateScreen();
}

void TMenuBarADV::Erase(int redrawNow) {
  controls.EraseAll(redrawNow);
  if (redrawNow) UpdateScreen();
}

void TMenuBarADV::Enable(int on, int redraw) {
  controls.EnableEach(on);
  MA_EventHandler::Enable(on, redraw);
}

void TMenuBarADV::Show(int on, int redraw) {
  controls.ShowEach(on);
  MA_EventHandler::Show(on, redraw);
}

SharedEventHandler::SharedEventHandler() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, 0, 0, 0) { ++gProxies; }

SharedEventHandler::~SharedEventHandler() {
  // The last proxy takes the bar with it.
  if (--gProxies == 0) {
    delete gBar;
    gBar = nullptr;
  }
}

int SharedEventHandler::OnMouseDown(int16_t x, int16_t y, uint8_t b) { return gBar ? gBar->controls.OnMouseDown(x, y, b) : 0; }
int SharedEventHandler::OnMouseUp(int16_t x, int16_t y, uint8_t b) { return gBar ? gBar->controls.OnMouseUp(x, y, b) : 0; }
int SharedEventHandler::OnChar(uint16_t code) { return gBar ? gBar->controls.OnChar(code) : 0; }
int SharedEventHandler::IsPointerOver(int16_t x, int16_t y, uint8_t b) { return gBar ? gBar->IsPointerOver(x, y, b) : 0; }
int SharedEventHandler::OnKeyDown(uint16_t code) { return gBar ? gBar->OnKeyDown(code) : 0; }
int SharedEventHandler::OnKeyUp(uint16_t code) { return gBar ? gBar->controls.OnKeyUp(code) : 0; }
int SharedEventHandler::OnIdle() {
  if (gBar) gBar->controls.OnIdle();
  return 1;
}
void SharedEventHandler::Draw(int redrawNow) {
  if (gBar) gBar->Draw(redrawNow);
}
void SharedEventHandler::Erase(int redrawNow) {
  if (gBar) gBar->Erase(redrawNow);
}

int InstallMenuBar(TMA_EventHandlerList* list) {
  if (!list) return ERR_MEMORYFULL;
  auto* proxy = new (std::nothrow) SharedEventHandler;
  if (!proxy) return ERR_MEMORYFULL;
  if (!gBar) gBar = new (std::nothrow) TMenuBarADV;
  if (!gBar) {
    delete proxy;
    return ERR_MEMORYFULL;
  }
  return list->AddHandler(proxy);
}

int AddToMenuBar(TMenuBarADV* bar, MA_EventHandler* control) {
  if (!bar || !control) return ERR_MEMORYFULL;
  return bar->controls.AddHandler(control);
}

void EnableMenuBarItem(int item, int on) {
  if (item < 0 || item >= kMenuBarItems || item == 2 || !gItems[item].button) return;
  // A list left down goes with its button, or it would stand over the view for the rest of the hole.
  if (!on)
    if (auto* popup = dynamic_cast<TPopUpListPart*>(gItems[item].button)) popup->ShowList(0);
  gItems[item].button->Activate(on, 1);
}

void EnableAfterShotItems(int on) {
  for (int item = 6; item <= 15; ++item) EnableMenuBarItem(item, on);
}

void ShowAfterShotItems(uint32_t offered) {
  const auto place = [](int item) {
    const auto* b = dynamic_cast<const TMenuBarGfxTxtBtn*>(gItems[item].button);
    return b ? b->Covered() : MARect{};
  };
  for (int item = 6; item <= 15; ++item) {
    if (!(offered & (1u << item))) continue;
    const MARect r = place(item);
    for (int later = item + 1; later <= 15; ++later) {
      const MARect q = place(later);
      if ((offered & (1u << later)) && r.left < q.right && q.left < r.right && r.top < q.bottom && q.top < r.bottom)
        offered &= ~(1u << item);
    }
  }
  // Those that go are erased before the others are drawn: an erase afterwards would wipe one drawn over its place.
  for (int item = 6; item <= 15; ++item)
    if (!(offered & (1u << item))) EnableMenuBarItem(item, 0);
  for (int item = 6; item <= 15; ++item)
    if (offered & (1u << item)) EnableMenuBarItem(item, 1);
}

void EnableShotItems(int on) {
  const bool person = PersonToPlay();
  // They go with the shot controls, whose view is drawn again anyway: no picture of their own each turn.
  for (const auto& [item, state] : {std::pair{3, person ? on : 0}, std::pair{4, on}, std::pair{5, person ? on : 0}})
    if (MA_EventHandler* b = gItems[item].button) b->Activate(state, 0);
}

int32_t GetMenuBarResult() { return gBar ? gBar->controls.result : 0; }

int MenuBarOnChar(uint16_t code) { return gBar ? gBar->controls.OnChar(code) : 0; }

bool CloseMenuBarPopup() {
  TMBarPopUpListBox* replay = ReplayList();
  if (!replay || !replay->ListShown()) return false;
  replay->ShowList(0);
  replay->Activate(0, 1);
  return true;
}

int MenuBarListOnChar(uint16_t code) {
  TMBarPopUpListBox* replay = ReplayList();
  if (!replay || !replay->ListShown()) return 0;
  TGameListBoxADV* list = replay->list;
  switch (code) {
    case kKeyEscape: replay->ShowList(0); return 1;
    case kKeyUp:
    case kKeyDown:
      list->OnChar(code);
      return 1;
    case kKeyEnter:
      if (ListEntry* e = list->Current(); e && e->enabled && list->entryHandler) list->entryHandler(list, e);
      return 1;
    default: return 0;
  }
}
int MenuBarOnPointerDown(int16_t x, int16_t y, uint8_t b) { return gBar ? gBar->controls.OnMouseDown(x, y, b) : 0; }
int MenuBarOnPointerUp(int16_t x, int16_t y, uint8_t b) { return gBar ? gBar->controls.OnMouseUp(x, y, b) : 0; }
void MenuBarOnIdle() {
  if (gBar) gBar->controls.OnIdle();
}
void DrawMenuBar() {
  if (gBar) gBar->Draw(0);
}

namespace {

int ItemOf(const MA_EventHandler* button) {
  for (int i = 0; i < kMenuBarItems; ++i)
    if (button && gItems[i].button == button) return i;
  return -1;
}

void OnItemFired(TGenericControlADV* control) {
  const int item = ItemOf(control);
  if (item < 0 || !gBar) return;
  gBar->controls.SetResult(item);
  // A list button fires only by its key (a click works the list itself): the key drops the list or takes it up.
  if (auto* popup = dynamic_cast<TMBarPopUpListBox*>(control)) popup->ShowList(popup->ListShown() ? 0 : 1);
  if (gItems[item].command) gItems[item].command();
}

void OnReplayCamera(TListBoxADV*, ListEntry* entry) {
  if (!entry || !gBar) return;
  gBar->controls.SetResult(kReplayItem);
  if (auto* replay = dynamic_cast<TMBarPopUpListBox*>(gItems[kReplayItem].button)) replay->ShowList(0);
  OnReplayCameraChoice(entry->value);
}

}  // namespace

int BuildRoundMenuBar() {
  if (!gBar) return ERR_MEMORYFULL;
  if (gItems[kQuitItem].button) return 0;  // built for this round already
  const int size = std::clamp(Facts().sizeSetting, 0, 4);
  if (!gBar->background) {
    gBar->background = LoadGameUIFile(GameUIFolder(), "smtear.fsh");
    if (gBar->background) gBar->backgroundFile = static_cast<const uint8_t*>(MemLock(gBar->background));
  }
  const uint8_t* face = gBar->backgroundFile ? locateshapenum(gBar->backgroundFile, 0) : nullptr;
  for (int item : {3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, kQuitItem}) {
    MenuBarItem& row = gItems[item];
    const MemHandle font = MenuBarItemFont(row.fontSize);
    TMenuBarGfxTxtBtn* b = nullptr;
    if (item == kReplayItem) {
      auto* replay = new (std::nothrow) TMBarPopUpListBox(row.x[size], row.y[size], row.caption, font, gBar,
                                                           static_cast<uint16_t>(row.hotKey), 120, 5);
      if (replay)
        for (int camera = 0; camera < 5; ++camera) replay->AddItem(ReplayCameraText(camera), camera);
      if (replay) {
        replay->SetItemHandler(OnReplayCamera);
        // A camera being chosen from the bar is a choice in the making: the shot is not accepted meanwhile.
        replay->SetOpenCallback([](TPopUpListPart*) { StopAfterShotCountdown(); });
      }
      DefaultReplayFlag() = true;
      b = replay;
    } else {
      b = new (std::nothrow) TMenuBarGfxTxtBtn(row.x[size], row.y[size], row.caption, font, gBar,
                                               static_cast<uint16_t>(row.hotKey));
    }
    if (!b) return ERR_MEMORYFULL;
    b->clickHandler = OnItemFired;
    if (row.hotKey) b->SetHotKeys({static_cast<uint16_t>(row.hotKey)});
    // The table gives the caption's left edge.
    b->alignment = 2;
    b->Layout();
    if (row.shapeFile) b->SetBackground(face);
    // Hidden until the round offers the item.
    b->flags &= ~(kHandlerShown | kHandlerEnabled);
    if (const int status = AddToMenuBar(gBar, b)) {
      delete b;
      return status;
    }
    row.button = b;
  }
  // The shot's items whose place the shot panel covers (its art fills the corner the table puts them in) leave it to
  // the panel's own club bar, tab and settings toggle: a caption there would show through the panel, and the
  // buttons under it would take its presses.
  if (const TShotUIManager* shot = InRound().shotUI) {
    const MARect panel = FrameRectAt(GameUIFrame(kShapePanelBack, 1), shot->anchorX, shot->anchorY);
    for (int item : {3, 4, 5})
      if (auto* b = dynamic_cast<TMenuBarGfxTxtBtn*>(gItems[item].button)) {
        const MARect r = b->Covered();
        b->underShotPanel = r.left < panel.right && panel.left < r.right && r.top < panel.bottom && panel.top < r.bottom;
      }
  }
  return 0;
}
