/*
 * Puts a yes/no question over the current screen and leaves that screen as it was once answered.
 * The constructor makes the dialog the current screen, sizes the panel from its picture and saves
 * the pixels under it from both the drawn and the erase buffer. Both buttons carry the dialog's
 * address as their data word, so a click comes back through OnOk or OnCancel to Answer. Answer
 * deletes the dialog, and the destructor restores the pixels and the previous screen before the
 * chosen action runs.
 */
#include "frontend/confirmdlg.h"

#include <algorithm>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/menu.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"

namespace {

constexpr int32_t kDefaultWidth = 300, kDefaultHeight = 160;

WindowDesc* WindowOf(BufferRole role) {
  ImageRecord* r = RoleImage(role);
  return r ? r->window : nullptr;
}

// The copy takes the source's depth. A missing source or a failed allocation gives null, which
// PutBack and the destructor both skip.
WindowDesc* SaveFrom(WindowDesc* from, const MARect& r) {
  if (!from) return nullptr;
  WindowDesc* saved = trycreatewindowadr(r.right - r.left, r.bottom - r.top, from->depth);
  if (saved) CopyWindowArea(saved, 0, 0, from, r.left, r.top, r.right - r.left, r.bottom - r.top);
  return saved;
}

void PutBack(WindowDesc* saved, WindowDesc* to, const MARect& r) {
  if (saved && to) CopyWindowArea(to, r.left, r.top, saved, 0, 0, saved->width, saved->height);
}

// The width of the first picture of a menu shape file; 0 when it cannot be read.
int32_t MenuShapeWidth(const char* name) {
  const MemHandle h = LoadMenuFile(name);
  if (!h) return 0;
  int32_t w = 0;
  if (const uint8_t* file = static_cast<const uint8_t*>(MemLock(h))) {
    // The file is checked before its first shape is located; one that fails the check leaves the
    // width 0.
    if (checkshapefile(file, MemHandleSize(h)) == 1) w = shapewidth(locateshapenum(file, 0));
    MemUnlock(h);
  }
  MemFreeHandle(h);
  return w;
}

}  // namespace

TConfirmDialogADV::TConfirmDialogADV(const char* text, ConfirmAction yes, ConfirmAction no, const char* shape, int32_t x,
                                     int32_t y)
    : text_(text ? text : ""), yes_(yes), no_(no) {
  previous_ = CurrentScreen;
  CurrentScreen = this;
  shape_ = LoadMenuFile(shape ? shape : "confirm.fsh");
  font_ = LoadFrontEndFont(DialogSizeIndex() <= 2 ? "hal13i.ffn" : "hal18i.ffn");
  // These sizes stand when the picture is missing or fails its check; DrawAll then darkens the
  // panel area instead of drawing a picture.
  int32_t w = kDefaultWidth, h = kDefaultHeight;
  if (const uint8_t* file = shape_ ? static_cast<const uint8_t*>(MemLock(shape_)) : nullptr) {
    if (checkshapefile(file, MemHandleSize(shape_)) == 1) {
      const uint8_t* s = locateshapenum(file, 0);
      w = shapewidth(s);
      h = shapeheight(s);
    }
    MemUnlock(shape_);
  }
  // A 300 wide panel on a 640 wide screen starts at (640 - 300) / 2 = 170.
  if (x == -1) x = (Facts().screenWidth - w) / 2;
  if (y == -1) y = (Facts().screenHeight - h) / 2;
  panel = MARect{x, y, x + w, y + h};
  // What lies under the panel, in both buffers, goes back when the question goes.
  savedDrawn_ = SaveFrom(WindowOf(kRoleDrawn), panel);
  savedBackground_ = SaveFrom(WindowOf(kRoleErase), panel);
  // The buttons stand on the panel's bottom edge, inside it: what the panel saved covers them too.
  const int32_t by = panel.bottom - 40;
  const auto button = [&](const char* file, int32_t bx, ClickHandler handler, std::initializer_list<uint16_t> keys) {
    auto* b = new TGraphicButtonADV(reinterpret_cast<uintptr_t>(this), 0, 0, kKindButton, kHandlerShown | kHandlerEnabled,
                                    0, nullptr);
    b->SetHotKeys(keys);
    b->SetNormalImageInArchive(MenuArchive(), file, bx, by, TShellAnimADV::kLoop, 0, 1);
    // The highlight and pressed looks reuse the movie loaded for the normal look, so without that
    // movie neither is set.
    if (TShapeMovie* m = b->MovieOf(TGraphicButtonADV::kNormal)) {
      b->SetHighlightImage(m, bx, by, TShellAnimADV::kLoop, 0, 2);
      b->SetPressedImage(m, bx, by, TShellAnimADV::kLoop, 0, 3);
    }
    b->clickHandler = handler;
    AddHandler(b);
    return b;
  };
  // OK keeps inside the panel whatever its picture's width: what sticks out would stay on the screen after.
  ok = button("btnok.fsh", std::min(panel.right - 70, panel.right - 10 - MenuShapeWidth("btnok.fsh")), OnOk, {'o'});
  cancel = button("btncance.fsh", panel.left + 70, OnCancel, {'c', kKeyEscape});
  keyboardNavigation = 1;
  leftRightMoveFocus = 1;
}

TConfirmDialogADV::~TConfirmDialogADV() {
  THelpTextMixin::HideHelpText();
  PutBack(savedBackground_, WindowOf(kRoleErase), panel);
  PutBack(savedDrawn_, WindowOf(kRoleDrawn), panel);
  AddDirtyRect(panel);
  // The saved windows go last, since PutBack has just read from them.
  for (WindowDesc* w : {savedDrawn_, savedBackground_})
    if (w) removewindow(w);
  if (shape_) MemFreeHandle(shape_);
  // If another screen has become current meanwhile, it stays current.
  if (CurrentScreen == this) CurrentScreen = previous_;
}

void TConfirmDialogADV::DrawAll(int flag) {
  WindowDesc* drawn = WindowOf(kRoleDrawn);
  const uint8_t* file = shape_ ? static_cast<const uint8_t*>(MemLock(shape_)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(shape_)) == 1 ? locateshapenum(file, 0) : nullptr;
  if (shape && drawn && setwindow(drawn)) {
    drawshape(shape, panel.left, panel.top);
    releasewindow();
  } else if (drawn) {
    // A depth of 0 draws no border rings and just halves the brightness inside the panel.
    DrawShadowFrame(panel, 0, drawn, nullptr);
  }
  if (file) MemUnlock(shape_);
  if (font_) {
    FontSelect(font_, DrawnImage(), kAlignCentre, Pixel565(0xFFFFFF), 0, 0, 1);
    // The bottom margin of 48 keeps the text 8 pixels above the buttons, which start 40 above the
    // edge. A 300 by 160 panel leaves a text box of 268 by 96.
    const MARect box{panel.left + 16, panel.top + 16, panel.right - 16, panel.bottom - 48};
    FontDrawTextWrapped(0, text_.c_str(), box, FontHeight() + 2);
  }
  // The buttons are drawn after the panel and the text, or the panel would cover them.
  TMA_EventHandlerList::DrawAll(flag);
  AddDirtyRect(panel);
}

void TConfirmDialogADV::Answer(TGenericControlADV* control, bool yes) {
  auto* d = control ? control->Owner<TConfirmDialogADV>() : nullptr;
  if (!d) return;
  // The action is copied out first because the dialog's fields are gone after the delete. A null
  // action just closes the question.
  const ConfirmAction action = yes ? d->yes_ : d->no_;
  // The question goes first (the screen under it gets the input back); then its answer acts.
  delete d;
  if (action) action();
}

void TConfirmDialogADV::OnOk(TGenericControlADV* control) { Answer(control, true); }
void TConfirmDialogADV::OnCancel(TGenericControlADV* control) { Answer(control, false); }

// The dialog deletes itself when answered, so the returned pointer must not be used or deleted
// after that.
TConfirmDialogADV* ShowConfirmScreen(const char* text, ConfirmAction yes, ConfirmAction no) {
  auto* d = new TConfirmDialogADV(text, yes, no);
  d->DrawAll(0);
  return d;
}
