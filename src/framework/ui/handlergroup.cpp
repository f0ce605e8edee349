/*
 * Lets a group of elements act as one by passing its events to an inner list, and shows a help
 * text box over the back buffer. At most one help box is up at a time, kept in a record shared by
 * all mixins. ShowHelpText saves the pixels under the box before drawing it, and HideHelpText puts
 * them back and clears the record. Both work on the back buffer and mark dirty rectangles, while
 * RedrawScreenNow copies the whole buffer to the display itself.
 */
#include "framework/ui/handlergroup.h"

#include <algorithm>

#include "framework/ui/displaymgr.h"
#include "framework/core/errors.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/mousepointer.h"
#include "framework/core/services.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"

// ---- group ----------------------------------------------------------------------------------------------------

TEventHandlerGroup::TEventHandlerGroup() : MA_EventHandler(0x0E, 0, 0, 0, 0) {}
TEventHandlerGroup::~TEventHandlerGroup() = default;

int TEventHandlerGroup::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) { return list.OnMouseDown(x, y, buttons); }
int TEventHandlerGroup::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) { return list.OnMouseUp(x, y, buttons); }
int TEventHandlerGroup::OnChar(uint16_t code) { return list.OnChar(code); }
int TEventHandlerGroup::OnKeyUp(uint16_t code) { return list.OnKeyUp(code); }
int TEventHandlerGroup::IsPointerOver(int16_t x, int16_t y, uint8_t buttons) {
  // The list handles the move first because that can change its current element, which is the one
  // asked on the next line.
  list.OnPointerMove(x, y, buttons);
  return list.current ? list.current->HasFocus() : 0;
}
int TEventHandlerGroup::OnKeyDown(uint16_t code) {
  // The list sees the key before the current element is read, so a key that moves the focus is
  // then passed to the newly current element.
  list.OnKeyDown(code);
  return list.current ? list.current->OnKeyDown(code) : 0;
}
int TEventHandlerGroup::OnIdle() { return list.OnIdle(); }
void TEventHandlerGroup::Draw(int flag) { list.DrawAll(flag); }
void TEventHandlerGroup::Erase(int flag) { list.EraseAll(flag); }
void TEventHandlerGroup::SetFocus(int on) {
  if (list.current) list.current->SetFocus(on);
}
int TEventHandlerGroup::HasFocus() { return list.current ? list.current->HasFocus() : 0; }
// The group counts as usable if at least one member is. The walk keeps its place inside the list,
// so calling this during another walk over the same list can disturb that walk.
int TEventHandlerGroup::IsShownAndEnabled() {
  if (list.current && list.current->IsShownAndEnabled()) return 1;
  for (MA_EventHandler* e = list.FirstHandler(); e; e = list.NextHandler())
    if (e->IsShownAndEnabled()) return 1;
  return 0;
}
int16_t TEventHandlerGroup::CreateList(uint32_t capacity) { return list.CreateList(capacity); }
// A new list has Tab and up/down on but left/right off, so passing 1 also adds left/right, and
// passing 0 stops all three.
void TEventHandlerGroup::SetKeyNavigation(int on) {
  list.tabMovesFocus = on;
  list.upDownMoveFocus = on;
  list.leftRightMoveFocus = on;
}

void TEventHandlerGroup::SetHighlightColours(uint32_t value) {
  for (uint32_t& word : highlight) word = value;
}

// ---- help text ------------------------------------------------------------------------------------------------

namespace {

MemHandle sharedFont = 0;
// The size setting the shared font was loaded for; -1 matches no real setting.
int32_t sharedFontSize = -1;

// A default-constructed record means no box is up. The text is a copy, so a later change to the
// owner's text can be noticed by comparing the two.
struct HelpBox {
  WindowDesc* saved = nullptr;
  THelpTextMixin* owner = nullptr;
  MARect rect{};   // the box
  MARect saveArea{};  // what the saved window covers
  std::string text;   // what it says
} box;

constexpr uint32_t kWhite565 = 0xFFFF, kBlack565 = 0;

const char* HelpFontName(int32_t sizeSetting) { return sizeSetting <= 2 ? "Hal8b.ffn" : "Hal12b.ffn"; }

MemHandle LoadHelpFont(const char* name) {
  MemHandle font = 0;
  // Only a missing file raises the error box, since FontLoad has already noted a damaged one.
  // Either way 0 comes back, and ShowHelpText draws nothing without a font.
  if (FontLoad(&font, Facts().fontFolder, name, 0) == ERR_FILENOTFOUND) ShowErrorBox(ERR_FILENOTFOUND, false);
  return font;
}

}  // namespace

THelpTextMixin::THelpTextMixin(uint32_t style_) {
  const int32_t size = Facts().sizeSetting;
  if (!sharedFont || size != sharedFontSize) {
    FontFree(&sharedFont);
    sharedFont = LoadHelpFont(HelpFontName(size));
    sharedFontSize = size;
  }
  // The default place is the bottom right corner. On a 640 by 480 screen, a box 14 high ends at x
  // = 632 and spans y = 460 to 474, because ShowHelpText keeps 5 pixels below it.
  x = Facts().screenWidth - 8;
  y = Facts().screenHeight - 1;
  textColour = kWhite565;
  backgroundColour = kBlack565;
  font = sharedFont;
  style = style_ & ~kHelpOwnFont;  // the mixin owns a font only once ReloadFont gave it one
}

THelpTextMixin::~THelpTextMixin() {
  // The box record points at its owner, so the box must go before the mixin does.
  if (box.owner == this) HideHelpText();
  if (style & kHelpOwnFont) FontFree(&font);
}

void THelpTextMixin::ReloadFont(const char* name) {
  // Only a font of the mixin's own is freed; the shared one is merely let go of.
  if (style & kHelpOwnFont) FontFree(&font);
  font = LoadHelpFont(name);
  style |= kHelpOwnFont;
}

void THelpTextMixin::FreeSharedFont() {
  FontFree(&sharedFont);
  sharedFontSize = -1;
}

THelpTextMixin* THelpTextMixin::BoxOwner() { return box.owner; }
const MARect& THelpTextMixin::BoxRect() { return box.rect; }
const std::string& THelpTextMixin::BoxText() { return box.text; }

// Meant to be called repeatedly while the pointer rests: it returns early until the delay has
// passed, then draws once. A held button or `wanted` of 0 takes down the mixin's own box, never
// another's.
void THelpTextMixin::ShowHelpText(THelpTextMixin* mixin, const MARect& rect, int wanted) {
  if (!mixin) return;
  const bool held = Input().buttonHeld != 0;
  if (!mixin->text || held || !wanted) {
    if (box.owner == mixin && (!wanted || held)) HideHelpText();
    return;
  }
  // A control whose text follows its state (a toggle's "Open"/"Close") is not left saying what it no longer does.
  if (box.owner == mixin && box.text != mixin->text) HideHelpText();
  // The delay is in seconds and ticks are milliseconds: 0.5 waits for 500 ticks without input.
  if (static_cast<float>(CurrentTick - Input().LastInputTime) < mixin->delay * 1000.0f) return;
  if (box.saved || box.owner) return;
  ImageRecord* back = DrawnImage();
  if (!back || !back->window || !mixin->font) return;
  FontSelect(mixin->font, back, kAlignLeft, mixin->textColour, mixin->backgroundColour, 0, 1);
  // The extra 4 and 2 pixels are the margins around the text, which is drawn 2 in and 1 down.
  // FontSelect has to come first, as both measurements use the selected font and shadow.
  const int32_t width = FontStringWidth(mixin->text, 0) + 4;
  const int32_t height = FontHeight() + 2;
  int32_t px = Input().pointerX;
  const int32_t py = Input().pointerY;
  if (px < rect.left || px >= rect.right || py < rect.top || py >= rect.bottom) px = (rect.left + rect.right) / 2;
  // A coordinate of -1 follows the element: x takes the pointer's position, or the element's
  // middle if the pointer is outside it, and y takes the element's top edge.
  int32_t ax = mixin->x == -1 ? px : mixin->x;
  const int32_t bottom = mixin->y == -1 ? rect.top : mixin->y;
  if (mixin->alignment == 1) ax -= width / 2;
  if (mixin->alignment == 4) ax -= width;
  const int32_t screenWidth = Facts().screenWidth;
  // A box that would pass the right edge is moved left, not narrowed: from 600 with width 80 on a
  // 640 screen it covers 560 to 640.
  const int32_t right = std::min(ax + width, screenWidth);
  MARect r{right - width, bottom - height - 5, right, 0};
  if (r.top < 0) r.top = py + height - 25;
  r.bottom = r.top + height;
  MARect area = r;
  // The frame reaches 3 pixels beyond the box, so the saved area grows by the same amount;
  // otherwise hiding would leave the frame behind.
  if (mixin->style & kHelpFramed) area = MARect{r.left - 3, r.top - 3, r.right + 3, r.bottom + 3};
  WindowDesc* saved = trycreatewindowadr(area.right - area.left, area.bottom - area.top, 16);
  if (!saved) return;
  // This copy must come before any drawing, or HideHelpText would restore pixels of the box
  // itself.
  CopyWindowArea(saved, 0, 0, back->window, area.left, area.top, saved->width, saved->height);
  if (mixin->style & kHelpFramed) {
    const MARect framed = Svc().frontEnd->DrawShadowFrame(r, 3, back->window);
    if (framed.right > framed.left && framed.bottom > framed.top) AddDirtyRect(framed);
  }
  if (mixin->style & kHelpFilled) {
    WindowDesc current;
    savecurrentwindow(&current);
    if (setwindow(back->window)) {
      const int32_t w = r.right - r.left, h = r.bottom - r.top;
      // A fill or outline colour of 0 means none, and the outline goes over the edges of the fill.
      if (mixin->fillColour) fillrect(r.left, r.top, w, h, mixin->fillColour);
      if (mixin->outlineColour) {
        fillrect(r.left, r.top, w, 1, mixin->outlineColour);
        fillrect(r.left, r.bottom - 1, w, 1, mixin->outlineColour);
        fillrect(r.left, r.top, 1, h, mixin->outlineColour);
        fillrect(r.right - 1, r.top, 1, h, mixin->outlineColour);
      }
    }
    restorecurrentwindow(&current);
  }
  FontDrawText(r.left + 2, r.top + 1, mixin->text);
  box.saved = saved;
  box.owner = mixin;
  box.rect = r;
  box.saveArea = area;
  box.text = mixin->text;
  AddDirtyRect(area);
}

void THelpTextMixin::HideHelpText() {
  if (box.saved) {
    ImageRecord* back = DrawnImage();
    // Without a back buffer there is nothing to restore, but the saved window is still freed and
    // the record reset.
    if (back && back->window)
      CopyWindowArea(back->window, box.saveArea.left, box.saveArea.top, box.saved, 0, 0, box.saved->width,
                     box.saved->height);
    removewindow(box.saved);
    AddDirtyRect(box.saveArea);
  }
  box = HelpBox{};
}

void RedrawScreenNow() {
  MouseSetBusy(0);
  // The pointer is drawn into the back buffer just for the copy and erased afterwards, so the
  // display shows it while the buffer stays free of it.
  MouseDraw();
  ImageRecord* back = DrawnImage();
  if (back && back->window) {
    const MARect whole{0, 0, back->window->width, back->window->height};
    CopyWindowArea(DisplayImage()->window, 0, 0, back->window, 0, 0, whole.right, whole.bottom);
  }
  ClearDirtyRects();
  MouseErase();
}
