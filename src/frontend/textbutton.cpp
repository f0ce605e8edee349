/*
 * Draws, measures and edits one-line captions: a text button, the same with a label to its left,
 * and an edit box with a blinking caret. A button's rectangle follows from its text, font,
 * alignment and anchor, so Layout has to run after one of these changes; Draw reports that
 * rectangle as dirty. In the edit box text_ is the text being edited and caption_ the one last
 * set. An editing key changes text_ or caretIndex, repaints the box and only then moves caretX,
 * while OnIdle blinks the caret.
 */
#include "frontend/textbutton.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/core/services.h"
#include "frontend/dialog.h"
#include "frontend/menu.h"
#include "mmsystem.h"
#include "platformlib/gfx/fixtrig.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"

// The unnamed int is ignored: alignment must be set afterwards, followed by Layout, as the edit
// box does.
TTextButtonADV::TTextButtonADV(int32_t x, int32_t y, const char* caption, MemHandle font_, uintptr_t parent,
                               uint16_t hotKey, int, uint16_t id_, uint16_t kind_, uint32_t stateFlags,
                               uint32_t controlFlags_, const char* sampleName)
    : TGenericControlADV(parent, hotKey, id_, kind_, stateFlags, controlFlags_, sampleName),
      font(font_),
      anchorX(x),
      anchorY(y),
      text_(caption ? caption : "") {
  // Without a sample of its own the button shares the one "click1" sound.
  if (!sampleName) SetSharedSample("click1");
  SetColors(0, 0, 0, 0);
  Layout();
}

void TTextButtonADV::SetColors(uint32_t normal, uint32_t disabled, uint32_t focus, uint32_t pressedColour) {
  colours[0] = Pixel565(normal ? normal : 0xFFFFFF);
  colours[1] = Pixel565(disabled ? disabled : 0xAAAAAA);
  colours[2] = Pixel565(focus ? focus : 0xFFFF50);
  colours[3] = Pixel565(pressedColour ? pressedColour : 0xAA0000);
}

void TTextButtonADV::SetText(const char* text) {
  text_ = text ? text : "";
  Layout();
}

void TTextButtonADV::SetAnchor(int32_t x, int32_t y) {
  anchorX = x;
  if (y != -1) anchorY = y;
  Layout();
}

// The rectangle is a little larger than the text: centred at 100 with a width of 40 it runs from
// 79 to 120, and right-aligned there from 57 to 102.
void TTextButtonADV::Layout() {
  int32_t w = 0, h = 0;
  if (font) {
    FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
    w = text_.empty() ? 0 : FontStringWidth(text_.c_str(), std::min<int32_t>(static_cast<int32_t>(text_.size()), 255));
    h = FontHeight();
  }
  top = anchorY;
  bottom = anchorY + h + 3;
  if (alignment == 1) {
    left = anchorX - w / 2 - 1;
    right = anchorX + w / 2;
  } else if (alignment == 2) {
    left = anchorX - 2;
    right = anchorX + w;
  } else {
    left = anchorX - w - 3;
    right = anchorX + 2;
  }
}

// Plain characters from 0x20 to 0xFF are refused, so typing a letter alone does not press a
// button. Other keys reach the base handler without their Alt bit.
int TTextButtonADV::MatchHotKey(uint16_t key) {
  if (key >= 0x20 && key <= 0xFF) {
    matchedHotKey = 0;
    return 0;
  }
  return TGenericControlADV::OnKeyDown(static_cast<uint16_t>(key & ~kKeyAlt));
}

uint16_t TTextButtonADV::StateColour() {
  if (IsShownAndEnabled()) {
    if (!HasFocus()) return colours[0];
    // A toggle that is on, or a press held inside the button, shows the pressed colour while it has the focus.
    const bool pressedLook = (controlFlags & CF_SELECTED) || (pressed && pointerInside);
    return colours[3] && pressedLook ? colours[3] : colours[2];
  }
  // An enabled caption without a click handler is a label, drawn as normal text.
  return clickHandler || !(flags & kHandlerEnabled) ? colours[1] : colours[0];
}

void TTextButtonADV::Draw(int) {
  if (!(flags & kHandlerShown)) return;
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !font || text_.empty()) {
    // Reported even with nothing drawn, so that an erased caption also disappears from the screen.
    AddDirtyRect(MARect{left, top, right, bottom});
    return;
  }
  int32_t x = anchorX;
  const int32_t align = alignment == 1 ? kAlignCentre : alignment == 2 ? kAlignLeft : kAlignRight;
  // The caption has a black shadow wherever it stands, so that a light caption reads on a light picture.
  const uint16_t colour = StateColour();
  FontSelect(font, drawn, align, colour, 0, 0, 1);
  const int32_t width = FontDrawText(x, anchorY, text_.c_str());
  // The anchor becomes the left edge of the text, which EmphasiseHotKey needs: right-aligned at
  // 100 with a width of 40, x becomes 61.
  if (align == kAlignCentre) x -= width / 2;
  else if (align == kAlignRight) x -= width - 1;
  EmphasiseHotKey(drawn, x, colour);
  AddDirtyRect(MARect{left, top, right, bottom});
}

// Takes the first code whose letter occurs in the first 64 characters; a capital anywhere beats a
// small letter before it. For 'p' in "Open Page" the result is 5, not 1.
int32_t TTextButtonADV::HotKeyIndex() const {
  const std::string head = text_.substr(0, 64);
  for (const uint16_t code : codes) {
    if (!code) continue;  // an unset key among set ones
    const int c = code & ~kKeyAlt;
    if (c < 0x20 || c > 0xFF) continue;  // Enter, Escape and the special keys have no letter
    // The capital first, so that "Cancel" shows its first letter for 'c'.
    for (const int wanted : {std::toupper(c), std::tolower(c)}) {
      const size_t at = head.find(static_cast<char>(wanted));
      if (at != std::string::npos) return static_cast<int32_t>(at);
    }
  }
  return -1;
}

uint16_t HotKeyColour(uint16_t colour) {
  // 0x70707070: a grey of 0x70 laid over the letter at an alpha of 0x70, so the letter stands apart in any colour.
  constexpr uint32_t kAlpha = TTextButtonADV::kHotKeyBlend >> 24, kGrey = TTextButtonADV::kHotKeyBlend & 0xFF;
  // Each channel moves toward 112: 255 becomes (255 * 143 + 112 * 112) / 255 = 192, and 0 becomes
  // 49.
  const auto mix = [](uint32_t c) { return (c * (255 - kAlpha) + kGrey * kAlpha) / 255; };
  const uint32_t r = (colour >> 11) & 0x1F, g = (colour >> 5) & 0x3F, b = colour & 0x1F;
  // Repeating the top bits in the low ones spreads 5 and 6 bits over the full 8, so 0x1F becomes
  // 0xFF.
  return Pixel565(mix(r << 3 | r >> 2) << 16 | mix(g << 2 | g >> 4) << 8 | mix(b << 3 | b >> 2));
}

// The hot letter drawn again over itself in the blended colour: each of its pixels in the caption's colour.
void TTextButtonADV::EmphasiseHotKey(ImageRecord* drawn, int32_t textLeft, uint16_t colour) {
  const int32_t index = HotKeyIndex();
  if (index < 0 || !drawn->window) return;
  // Measures with the font that Draw has just selected, so it must run after that FontSelect.
  const int32_t shadow = FontState().shadow;
  // Index 0 is handled apart because a length of 0 measures the whole string, as WidthOf uses it.
  // For other letters the shadow's width is taken off, so that x0 falls on the letter itself.
  const int32_t x0 = textLeft + (index ? FontStringWidth(text_.c_str(), index) - shadow : 0);
  const int32_t w = FontCharWidth(text_[static_cast<size_t>(index)]), h = FontHeight();
  const uint16_t lit = HotKeyColour(colour);
  WindowDesc saved;
  savecurrentwindow(&saved);
  if (setwindow(drawn->window)) {
    for (int32_t y = anchorY; y < anchorY + h; ++y)
      for (int32_t px = x0; px < x0 + w; ++px)
        if (readpixel(px, y) == colour) writepixel(px, y, lit);
  }
  restorecurrentwindow(&saved);
}

void TTextButtonADV::Erase(int flag) {
  if (dialog) {
    dialog->RestoreRect(MARect{left, top, right, bottom});
    return;
  }
  TGenericControlADV::Erase(flag);
}

// The label ends at anchorX whatever the alignment; without a label or font the rectangle is
// empty.
MARect TLblTextButtonADV::LabelRect() {
  if (!label || !font) return MARect{anchorX, anchorY, anchorX, anchorY};
  FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
  return MARect{anchorX - FontStringWidth(label, 0), anchorY, anchorX, anchorY + FontHeight()};
}

void TLblTextButtonADV::Draw(int flag) {
  TTextButtonADV::Draw(flag);
  if (!(flags & kHandlerShown) || !label || !font) return;
  const MARect r = LabelRect();
  DrawLabel(font, font, label, r.left, r.top, 0xFFFFFF, 0, nullptr, false, true);
  AddDirtyRect(r);
}

void TLblTextButtonADV::Erase(int flag) {
  TTextButtonADV::Erase(flag);
  // The caption's rectangle does not take in the whole label, so the label's own is restored here
  // too.
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  if (!label || !background || !drawn) return;
  const MARect r = LabelRect();
  BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
}

TTextEditBoxADV::TTextEditBoxADV(int32_t x, int32_t y, int32_t width_, MemHandle font_, uintptr_t parent,
                                 const char* text, int32_t maxLength_, uint16_t hotKey, uint8_t alignment_,
                                 uint16_t id_, uint16_t kind_, uint32_t stateFlags)
    : TTextButtonADV(x, y, text, font_, parent, hotKey, alignment_, id_, kind_, stateFlags, 0, nullptr),
      width(width_),
      maxLength(maxLength_) {
  alignment = alignment_;
  if (font) {
    FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
    lineHeight = FontHeight();
  }
  // The base constructor filled only text_; this also sets caption_, which Escape needs, and
  // places the caret. That takes alignment, and Layout takes lineHeight, so both are set above.
  TTextEditBoxADV::SetText(text);
  Layout();
}

// maxLength and the box width limit typing only; a text set here is cut at 255 characters, while
// caption_ keeps it whole.
void TTextEditBoxADV::SetText(const char* text) {
  caption_ = text ? text : "";
  text_ = caption_.substr(0, 255);
  caretIndex = static_cast<int32_t>(text_.size());
  lastBlink = timeGetTime();
  caretOn_ = false;
  PlaceCaretX(false);
}

void TTextEditBoxADV::Layout() {
  int32_t x = anchorX;
  if (alignment == 1) x -= width / 2;
  else if (alignment != 2) x -= width;
  left = x;
  top = anchorY;
  right = x + width;
  bottom = anchorY + lineHeight;
}

std::string TTextEditBoxADV::Shown() const {
  return (editFlags & kEditPassword) ? std::string(text_.size(), '*') : text_;
}

int32_t TTextEditBoxADV::WidthOf(const std::string& s) {
  if (!font) return 0;
  FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
  return FontStringWidth(s.c_str(), 0);
}

// Where the drawn text begins, by the alignment.
int32_t TTextEditBoxADV::TextLeft() {
  if (alignment == 2) return anchorX;
  const int32_t w = WidthOf(Shown());
  return alignment == 1 ? anchorX - w / 2 : anchorX - w;
}

void TTextEditBoxADV::PlaceCaretX(bool masked) {
  const std::string before = text_.substr(0, static_cast<size_t>(caretIndex));
  caretX = TextLeft() + WidthOf(masked ? std::string(before.size(), '*') : before);
}

// While suspended, OnIdle does not blink and OnChar takes no keys. ResumeCaret or a click in the
// focused box ends it; the repaint removes a caret that is showing.
void TTextEditBoxADV::SuspendCaret() {
  editFlags |= kEditSuspended;
  Erase(0);
  Draw(0);
}

void TTextEditBoxADV::ResumeCaret() { editFlags &= static_cast<uint8_t>(~kEditSuspended); }

void TTextEditBoxADV::SetPassword(int on) {
  if (on) editFlags |= kEditPassword;
  else editFlags &= static_cast<uint8_t>(~kEditPassword);
}

int TTextEditBoxADV::OnChar(uint16_t code) {
  if (!IsShownAndEnabled() || (editFlags & kEditSuspended)) return 0;
  bool masked = false;
  const auto size = static_cast<int32_t>(text_.size());
  switch (code) {
    case 8:
      if (caretIndex > 0) text_.erase(static_cast<size_t>(--caretIndex), 1);
      break;
    case kKeyTab: break;
    case kKeyEnter:
      Trigger(code);  // fired through the control's click protocol
      return 1;
    case kKeyEscape: {
      // The copy keeps SetText from assigning caption_ out of its own buffer. The caret then goes
      // to the front, where SetText alone would leave it at the end.
      const std::string caption = caption_;
      SetText(caption.c_str());
      caretIndex = 0;
      break;
    }
    case kKeyEnd: caretIndex = size; break;
    case kKeyHome: caretIndex = 0; break;
    case kKeyLeft:
      if (caretIndex > 0) --caretIndex;
      break;
    case kKeyRight:
      if (caretIndex < size) ++caretIndex;
      break;
    case kKeyDelete:
      if (caretIndex < size) text_.erase(static_cast<size_t>(caretIndex), 1);
      break;
    default: {
      if (code < 0x20 || code > 0xFF) return 0;
      // The characters Windows does not allow in file names.
      static constexpr char kRefused[] = "*/:\"<>?\\|";
      if (!acceptsAllCharacters && std::strchr(kRefused, static_cast<char>(code))) return 0;
      const char c = static_cast<char>(code);
      const std::string shown = Shown();
      const int32_t added = WidthOf((editFlags & kEditPassword) ? std::string("*") : std::string(1, c));
      // A new character must leave the text narrower than the box: at width 100, a text of 92
      // takes one of 7 but not one of 8. In password mode both widths are those of asterisks.
      if (size >= std::min(maxLength, 255) || added + WidthOf(shown) >= width) return 0;
      text_.insert(static_cast<size_t>(caretIndex++), 1, c);
      masked = (editFlags & kEditPassword) != 0;
      break;
    }
  }
  ResumeCaret();
  // The box is repainted before caretX moves, because ToggleCaret can remove its line only at the
  // x where it drew it.
  Erase(0);
  Draw(0);
  PlaceCaretX(masked);
  return 1;
}

int TTextEditBoxADV::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (!IsShownAndEnabled() || !HasFocus()) return TTextButtonADV::OnMouseUp(x, y, buttons);
  ResumeCaret();
  Erase(0);
  // After the last character whose right edge is not right of the click.
  const int32_t textLeft = TextLeft();
  const std::string shown = Shown();
  caretIndex = 0;
  // With right edges at 110, 118 and 126, a click at 120 gives caretIndex 2.
  for (size_t i = 0; i < shown.size(); ++i)
    if (textLeft + WidthOf(shown.substr(0, i + 1)) <= x) caretIndex = static_cast<int32_t>(i + 1);
  PlaceCaretX(false);
  Draw(0);
  return 0;
}

// XOR with the same colour twice restores the pixels, so one call shows the caret and the next
// hides it, as long as caretX stays the same between them.
void TTextEditBoxADV::ToggleCaret() {
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !drawn->window || !setwindow(drawn->window)) return;
  drawlinexor(caretX, anchorY, caretX, anchorY + lineHeight - 1, Pixel565(0xFFFFFF));
  releasewindow();
  caretOn_ = !caretOn_;
  AddDirtyRect(MARect{caretX, anchorY, caretX + 1, anchorY + lineHeight});
}

int TTextEditBoxADV::OnIdle() {
  const uint32_t now = timeGetTime();
  // The unsigned difference stays right when timeGetTime wraps.
  if (MA_EventHandler::IsShownAndEnabled() && !(editFlags & kEditSuspended) && now - lastBlink >= kBlinkMs) {
    ToggleCaret();
    lastBlink = now;
  }
  return TTextButtonADV::OnIdle();
}

void TTextEditBoxADV::Draw(int) {
  if (!(flags & kHandlerShown) || !font) return;
  ImageRecord* drawn = DrawnImage();
  if (!drawn) return;
  const int32_t align = alignment == 1 ? kAlignCentre : alignment == 2 ? kAlignLeft : kAlignRight;
  FontSelect(font, drawn, align, StateColour(), 0, 0, 0);
  FontDrawText(anchorX, anchorY, Shown().c_str());
  caretOn_ = false;  // drawn over
  AddDirtyRect(MARect{left, top, right, bottom});
}
