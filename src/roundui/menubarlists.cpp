/*
 * Joins a button and the list that stands above it into one control. TPopUpListPart owns the list
 * and holds the press and release rules as templates, which the text button and the picture button
 * each run with their own base class's handling. A release over the button toggles the list, and a
 * press outside both closes it. Opening pauses the scene and holds the timed callback; closing, or
 * destruction while open, undoes both. A text button also registers with its bar as the open item,
 * which closes the list of the item before it.
 */
#include "roundui/menubarlists.h"

#include <new>

#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "golf/game.h"
#include "roundui/inroundbutton.h"
#include "scene/animlist.h"
#include "roundui/menubar.h"
#include "roundui/shotui.h"
#include "roundui/uishapes.h"

// ---- the list half --------------------------------------------------------------------------------------------------

TPopUpListPart::TPopUpListPart(int32_t x, int32_t bottom, int32_t width, int32_t rows, MemHandle font) {
  // The allocation may fail and leave list null, so the other methods test it before use.
  list = new (std::nothrow) TGameListBoxADV(x, bottom, width, rows, font);
  if (!list) return;
  // The list hangs above the button.
  const int32_t h = list->bottom - list->top;
  // The height is read back from the built list, then measured up from the button: with bottom 400
  // and height 90 the list runs from 310 to 400.
  list->top = bottom - h, list->bottom = bottom;
}

TPopUpListPart::~TPopUpListPart() {
  // Going while open must give back the hold and the pause that ShowList took. The close callback
  // does not run here.
  if (ListShown()) {
    HoldTimedCallback(0);
    SetAnimationsPaused(scenePausedBefore);
  }
  delete list;
}

bool TPopUpListPart::ListShown() const { return list && (list->flags & kHandlerShown); }

void TPopUpListPart::ShowList(int show) {
  if (!list) return;
  // Only a change of state acts. A second ShowList(1) would otherwise take another hold and
  // overwrite scenePausedBefore with the pause made here, leaving the scene paused after closing.
  const bool was = ListShown();
  if (show && !was) {
    HoldTimedCallback(1);
    // The scene stands still under the open list.
    scenePausedBefore = AnimationsPaused();
    SetAnimationsPaused(true);
    // Runs before the list is shown, so the callback can still change its rows or selection ahead
    // of the first draw.
    if (openCallback) openCallback(this);
    if (TGame* g = CurrentGame()) g->popupOpen = 1;
    list->Show(1, 0);
    list->SetFocus(1);
    list->Draw(0);
  } else if (!show && was) {
    if (closeCallback) closeCallback(this);
    if (TGame* g = CurrentGame()) g->popupOpen = 0;
    list->Show(0, 0);
    list->Erase(0);
    // Puts back the earlier state instead of simply resuming, so a pause already in force when the
    // list opened outlasts it.
    SetAnimationsPaused(scenePausedBefore);
    HoldTimedCallback(0);
  }
}

int TPopUpListPart::AddItem(const std::string& text, int32_t value) { return list && list->Add(text, value) ? 1 : 0; }

std::string TPopUpListPart::GetCurrentText() {
  const ListEntry* e = list ? list->Current() : nullptr;
  return e ? e->text : std::string();
}

void TPopUpListPart::SelectItem(int row) {
  if (list) list->Select(row, false);
}

void TPopUpListPart::SetItemHandler(TListBoxADV::EntryHandler handler) {
  if (list) list->entryHandler = handler;
}

bool TPopUpListPart::OnList(int16_t x, int16_t y) const {
  if (!ListShown()) return false;
  const MARect r{list->left, list->top, list->right, list->bottom};
  return PointInRect(&r, x, y);
}

// Button is the base class whose handling runs, not the control's own type. The qualified call
// below avoids virtual dispatch, which would lead back into this method without end.
template <typename Button>
int TPopUpListPart::PointerDown(Button* self, int16_t x, int16_t y, uint8_t buttons) {
  // A replay chosen from the list runs inside the press and may swallow its release: a new press starts afresh,
  // so that release does not eat the next click on the button.
  listTookPress = 0;
  if (OnList(x, y)) {
    listTookPress = 1;
    return list->OnMouseDown(x, y, buttons);
  }
  // A press the button takes leaves the list as it is; the matching release toggles it.
  if (self->Button::OnMouseDown(x, y, buttons)) return 1;
  // A press elsewhere closes the list.
  ShowList(0);
  return 0;
}

// The release goes to whichever half took the press, so one that began on the list ends there even
// if the pointer has since left it.
template <typename Button>
int TPopUpListPart::PointerUp(Button* self, int16_t x, int16_t y, uint8_t buttons) {
  if (listTookPress) {
    listTookPress = 0;
    list->OnMouseUp(x, y, buttons);
    return 1;
  }
  // A release can arrive with no button set; kButtonTracking then stands in for it in the hit
  // test.
  if (self->pressed && self->IsPointerOver(x, y, buttons == 0 ? kButtonTracking : buttons)) {
    self->pressed = 0;
    ShowList(ListShown() ? 0 : 1);
    self->Draw(0);
    return 1;
  }
  // Letting go away from the button cancels the press and leaves the list unchanged.
  self->pressed = 0;
  return 0;
}

// ---- the bar's text button ----------------------------------------------------------------------------------------

TMenuBarGfxTxtBtn::TMenuBarGfxTxtBtn(int32_t x, int32_t y, const char* caption, MemHandle font_, TMenuBarADV* bar,
                                     uint16_t hotKey)
    : TTextButtonADV(x, y, caption, font_, reinterpret_cast<uintptr_t>(bar), hotKey, 0, 0, kKindButton,
                     kHandlerShown | kHandlerEnabled, CF_FIRE_ON_KEY_UP, nullptr) {}

// ownerWord holds the bar as a plain integer, so the handler's kind is checked before the
// downcast. Null means there is no owner or it is not a menu bar.
TMenuBarADV* TMenuBarGfxTxtBtn::Bar() const {
  auto* h = reinterpret_cast<MA_EventHandler*>(ownerWord);
  return h && h->kind == kKindMenuBar ? static_cast<TMenuBarADV*>(h) : nullptr;
}

void TMenuBarGfxTxtBtn::BecomeOpenItem() {
  TMenuBarADV* bar = Bar();
  if (!bar) return;
  MA_EventHandler* before = bar->openItem;
  // TPopUpListPart is not a base of MA_EventHandler, so only dynamic_cast can cross from one to
  // the other. An item pressed again is skipped, or its own list would close before the release
  // could toggle it.
  if (before && before != this && before->kind == kKindPopUpList)
    if (auto* popup = dynamic_cast<TPopUpListPart*>(before)) popup->ShowList(0);
  bar->openItem = this;
}

int TMenuBarGfxTxtBtn::IsPointerOver(int16_t x, int16_t y, uint8_t buttons) {
  return underShotPanel ? 0 : TTextButtonADV::IsPointerOver(x, y, buttons);
}

MARect TMenuBarGfxTxtBtn::Covered() const {
  MARect r{left, top, right, bottom};
  if (background) {
    // The frame's point must match the one in Draw and Erase: an anchorX of 200 puts its hot spot
    // at 195.
    const MARect b = FrameRectAt(background, anchorX - 5, anchorY);
    UnionRect(&r, &b);
  }
  return r;
}

int TMenuBarGfxTxtBtn::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (underShotPanel || !TTextButtonADV::OnMouseDown(x, y, buttons)) return 0;
  BecomeOpenItem();
  return 1;
}

int TMenuBarGfxTxtBtn::OnChar(uint16_t code) {
  if (!TTextButtonADV::OnChar(code)) return 0;
  BecomeOpenItem();
  return 1;
}

void TMenuBarGfxTxtBtn::Draw(int flag) {
  if (!(flags & kHandlerShown) || underShotPanel) return;
  // Comes before any drawing, because Erase restores the screen and marks the area true in the
  // overlay; the marking below has to come after it.
  Erase(0);
  MARect covered{left, top, right, bottom};
  if (background) {
    const MARect b = DrawUIFrame(background, anchorX - 5, anchorY);
    UnionRect(&covered, &b);
  }
  TTextButtonADV::Draw(0);
  // The scene leaves the button alone while it stands over the view.
  MarkRect16(Svc().scene->GolfViewOverlay(), covered, false);
  AddDirtyRect(covered);
  if (flag) UpdateScreen();
}

void TMenuBarGfxTxtBtn::Erase(int flag) {
  // A hidden button covers nothing: restoring its place would wipe a neighbour drawn there.
  if (!(flags & kHandlerShown) || underShotPanel) return;
  MARect r{left, top, right, bottom};
  if (background) {
    const MARect b = FrameRectAt(background, anchorX - 5, anchorY);
    UnionRect(&r, &b);
  }
  RestoreScreenRect(&r);
  MarkRect16(Svc().scene->GolfViewOverlay(), r, true);
  // Follows the marking above, which may have reached into the shot panel's area.
  RemaskShotPanel();
  if (flag) UpdateScreen();
}

// ---- the bar's pop-up list ------------------------------------------------------------------------------------------

TMBarPopUpListBox::TMBarPopUpListBox(int32_t x, int32_t y, const char* caption, MemHandle font_, TMenuBarADV* bar,
                                     uint16_t hotKey, int32_t listWidth, int32_t rows)
    : TMenuBarGfxTxtBtn(x, y, caption, font_, bar, hotKey), TPopUpListPart(0, 0, listWidth, rows, font_) {
  // The base constructor set a plain button kind. BecomeOpenItem looks for this one to find an
  // item with a list to close.
  kind = kKindPopUpList;
  if (list) {
    // The list was built at 0, 0 because the button's rectangle is known only now. With left 120,
    // top 460, listWidth 90 and height 72 it spans 120 to 210 across and 388 to 460 down.
    const int32_t h = list->bottom - list->top;
    list->left = left, list->right = left + listWidth;
    list->bottom = top, list->top = top - h;
  }
}

// A press on the list never reaches the base class, so only a press on the button itself makes
// this the bar's open item.
int TMBarPopUpListBox::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  return PointerDown<TMenuBarGfxTxtBtn>(this, x, y, buttons);
}

int TMBarPopUpListBox::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  return PointerUp<TMenuBarGfxTxtBtn>(this, x, y, buttons);
}

int TMBarPopUpListBox::OnIdle() {
  TMenuBarGfxTxtBtn::OnIdle();
  if (ListShown()) list->OnIdle();
  return 1;
}

void TMBarPopUpListBox::Draw(int flag) {
  TMenuBarGfxTxtBtn::Draw(flag);
  // Drawn after the button, so the list ends up on top where they overlap.
  if (ListShown()) list->Draw(flag);
}

// ---- the picture button's pop-up list -----------------------------------------------------------------------------

TButtonPopUpListBox::TButtonPopUpListBox(int32_t x, int32_t bottom, int32_t listWidth, int32_t rows, MemHandle font)
    : TGraphicButtonADV(0, 0, 0, kKindPopUpList, kHandlerShown | kHandlerEnabled, 0, nullptr),
      TPopUpListPart(x, bottom, listWidth, rows, font) {}

void TButtonPopUpListBox::ShowList(int show) {
  // Read before the base call changes it, so that focus is dropped only when an open list really
  // closes. The shared press and release code calls ShowList virtually and so comes through here
  // too.
  const bool was = ListShown();
  TPopUpListPart::ShowList(show);
  if (was && !show) SetFocus(0);
}

int TButtonPopUpListBox::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  return PointerDown<TGraphicButtonADV>(this, x, y, buttons);
}

int TButtonPopUpListBox::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  return PointerUp<TGraphicButtonADV>(this, x, y, buttons);
}

int TButtonPopUpListBox::OnIdle() {
  TGraphicButtonADV::OnIdle();
  if (ListShown()) list->OnIdle();
  return 1;
}

void TButtonPopUpListBox::Draw(int flag) {
  TGraphicButtonADV::Draw(flag);
  if (ListShown()) list->Draw(flag);
}
