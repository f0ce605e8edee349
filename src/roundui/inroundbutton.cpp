/*
 * Gives the round's controls their shared press, release, hover and erase behaviour, and repaints
 * parts of the screen from clean images. A press that hits draws the control, idle passes follow
 * the pointer while the button is held, and a release acts only if the control has focus and is
 * still hit. The hit test leaves its result in pointerOver, which drawing and the next test rely
 * on. Erasing and restoring write to the drawn image and mark the area dirty, so the change
 * appears at the next screen update.
 */
#include "roundui/inroundbutton.h"
#include "roundui/windind.h"

#include <algorithm>

#include "course/preferences.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/shotui.h"
#include "roundui/uishapes.h"
#include "scene/texconv.h"

RoundInputState& RoundInput() {
  static RoundInputState state;
  return state;
}

// Both bits must be set: menu sounds alone stay silent while sounds as a whole are off.
bool RoundClickSoundsOn() { return (SoundSettings() & (kSoundAll | kSoundMenu)) == (kSoundAll | kSoundMenu); }

bool NetworkStepWaiting() {
  TGame* g = CurrentGame();
  if (!g || !g->IsNetworkGame()) return false;
  const uint32_t status = GetGolfStatus();
  return status == kGolfBeforeShot || status == kGolfAfterStatus;
}

TInRoundButton::TInRoundButton(uint32_t frameData_) : MA_EventHandler(0, 0, 0, 0, 0), THelpTextMixin(0), frameData(frameData_) {}

bool TInRoundButton::AcceptsInput() { return (flags & kHandlerShown) && !NetworkStepWaiting(); }

// The test changes state: it stores its result, and the previous result chooses the shape tested
// now, so a pressed shape may have another outline. The rectangle is tested first because the
// pixel lookup takes offsets from the control's corner. A missing shape counts as a miss.
int TInRoundButton::HitTest(int16_t x, int16_t y) {
  const MARect r{left, top, right, bottom};
  if (!AcceptsInput() || !PointInRect(&r, x, y)) {
    pointerOver = 0;
  } else {
    const uint8_t* shape = GetHitShape(pointerOver);
    pointerOver = shape ? ShapePixelIsOpaque(shape, x - left, y - top) : 0;
  }
  return pointerOver;
}

int TInRoundButton::OnMouseDown(int16_t x, int16_t y, uint8_t) {
  if (!AcceptsInput() || !HitTest(x, y)) return 0;
  Draw(0);
  return 1;
}

int TInRoundButton::OnMouseUp(int16_t x, int16_t y, uint8_t) {
  // Focus is tested before the hit, so a release without it leaves pointerOver as it was. The
  // control is drawn again after OnClick, so a click handler must not destroy its own button.
  if (AcceptsInput() && HasFocus() && HitTest(x, y)) {
    if (RoundClickSoundsOn()) Svc().sound->PlayMenuSound(0);
    OnClick();
    Draw(0);
    return 1;
  }
  SetFocus(0);
  Draw(0);
  return 0;
}

int TInRoundButton::IsPointerOver(int16_t x, int16_t y, uint8_t) { return AcceptsInput() ? HitTest(x, y) : 0; }

int TInRoundButton::OnIdle() {
  if (!AcceptsInput()) return 1;
  if (Input().buttonHeld) {
    // The old state is saved first because the pointer test overwrites pointerOver. OnPointerLeave
    // then runs on the change from over to off, not on each idle pass spent outside.
    const int32_t old = pointerOver;
    int16_t x = 0, y = 0;
    MouseGetPosition(&x, &y);
    const int32_t now = IsPointerOver(x, y, 0);
    if (now != old) Draw(0);
    if (old == 1 && now == 0) OnPointerLeave(x, y);
  }
  ShowHelpText(this, MARect{left, top, right, bottom}, HasFocus());
  return 1;
}

void TInRoundButton::OnFocusChanged() {
  Draw(0);
  // Losing focus counts as the pointer leaving, wherever the pointer is.
  if (!HasFocus()) {
    int16_t x = 0, y = 0;
    MouseGetPosition(&x, &y);
    OnPointerLeave(x, y);
  }
}

void TInRoundButton::SetMaskShape(const uint8_t* shape) {
  // Only the pointer is kept, so the shape must outlive its use here; the generation stamp tells
  // when the shape table has changed.
  maskShape_ = shape;
  maskGeneration_ = GameUIShapeGeneration();
}

const uint8_t* TInRoundButton::MaskShape() const {
  return maskGeneration_ == GameUIShapeGeneration() ? maskShape_ : nullptr;
}

void TInRoundButton::Erase(int redrawNow) {
  const uint8_t* maskShape = MaskShape();
  const MARect whole{0, 0, Facts().screenWidth, Facts().screenHeight};
  const bool isWhole = left == whole.left && top == whole.top && right == whole.right && bottom == whole.bottom;
  // A hidden control, one that covers the whole screen, or one without a current mask is left
  // alone, and its help text is not hidden here either.
  if (!(flags & kHandlerShown) || isWhole || !maskShape) return;
  ImageRecord* screen = DrawnImage();
  ImageRecord* back = RoleImage(kRoleErase);
  if (screen && back && screen->window && back->window && screen->window->depth == 16 && back->window->depth == 16 &&
      screen->window->pixels && back->window->pixels) {
    WindowDesc* s = screen->window;
    WindowDesc* b = back->window;
    const int32_t w = shapewidth(maskShape), h = shapeheight(maskShape);
    const bool eightBit = (maskShape[0] & 0x7F) == 0x7B;
    // The copy covers the smaller of mask and control and is clipped to both images. With left at
    // -5, the first five columns are skipped.
    for (int32_t row = 0; row < std::min(h, bottom - top); ++row) {
      const int32_t y = top + row;
      if (y < 0 || y >= s->height || y >= b->height) continue;
      auto* to = reinterpret_cast<uint16_t*>(s->pixels + static_cast<size_t>(y) * s->rowbytes);
      const auto* from = reinterpret_cast<const uint16_t*>(b->pixels + static_cast<size_t>(y) * b->rowbytes);
      for (int32_t col = 0; col < std::min(w, right - left); ++col) {
        const int32_t x = left + col;
        if (x < 0 || x >= s->width || x >= b->width) continue;
        // Index 255 is the see-through pixel of the eight-bit format. Masks of other formats have
        // no pixel skipped, so their full rectangle is copied.
        if (eightBit && maskShape[kShapeHeader + static_cast<size_t>(row) * w + col] == 255) continue;
        to[x] = from[x];
      }
    }
    AddDirtyRect(MARect{left, top, right, bottom});
    if (redrawNow) UpdateScreen();
  }
  HideHelpText();
}

void RestoreScreenRect(const MARect* rect) {
  const MARect whole{0, 0, Facts().screenWidth, Facts().screenHeight};
  const MARect r = rect ? *rect : whole;
  // Source and target use the same rectangle, so the background image must be laid out in screen
  // coordinates.
  BlitImage(DrawnImage(), r, RoleImage(kRoleErase), r);
  AddDirtyRect(r);
}

void RestoreViewRect(const MARect& r) {
  const Image16 view = Svc().scene->GolfViewImage();
  ImageRecord* screen = DrawnImage();
  if (view.pixels && screen && screen->window && screen->window->depth == 16 && screen->window->pixels) {
    WindowDesc* w = screen->window;
    // The stride is halved from bytes to 16-bit pixels: 1600 bytes make 800 pixels.
    const Image16 target{reinterpret_cast<uint16_t*>(w->pixels), w->width, w->height, w->rowbytes / 2};
    CopyRows16(target, r.left, r.top, view, r);
    AddDirtyRect(r);
  } else {
    RestoreScreenRect(&r);
  }
  MarkRect16(Svc().scene->GolfViewOverlay(), r, true);
}

void RedrawShotControls() {
  InRoundHandlers& h = InRound();
  if (h.holeGraphic) h.holeGraphic->Draw(0);
  if (h.shotUI) h.shotUI->Draw(0);
  RedrawWindIndicator();
  // The clock is erased first so that its previous drawing does not show through the new one.
  if (h.shotClock) {
    h.shotClock->Erase(0);
    h.shotClock->Draw(0);
  }
  TGame* g = CurrentGame();
  // In a network round the chat box and the menu bar lie over the same view and go with it.
  if (g && g->IsNetworkGame()) {
    if (h.chat) h.chat->Draw(0);
    DrawMenuBar();
  }
}
