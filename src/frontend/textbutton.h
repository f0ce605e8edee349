// Buttons drawn as their caption in one of four state colours, the dialog form of them, and the one-line edit box.
#pragma once

#include <string>

#include "frontend/control.h"

class CDialogADV;

class TTextButtonADV : public TGenericControlADV {
 public:
  // A null sample name gives the shared click sound "click1".
  TTextButtonADV(int32_t x, int32_t y, const char* caption, MemHandle font, uintptr_t parent, uint16_t hotKey, int unused,
                 uint16_t id, uint16_t kind, uint32_t stateFlags, uint32_t controlFlags, const char* sampleName);
  void Draw(int flag) override;
  // The hot-key match: a plain printable character never matches (letters typed on a screen are text); any other
  // code, Alt + letter among them, is matched with the Alt bit cleared.
  virtual int MatchHotKey(uint16_t key);
  int OnKeyDown(uint16_t code) override { return MatchHotKey(code); }
  // Each colour 0xRRGGBB; 0 picks the default (white, 0xAAAAAA, 0xFFFF50, 0xAA0000).
  void SetColors(uint32_t normal, uint32_t disabled, uint32_t focus, uint32_t pressedColour);
  virtual void SetText(const char* text);
  virtual void SetAnchor(int32_t x, int32_t y);  // y kept when -1
  virtual void Layout();
  const std::string& Text() const { return text_; }
  // The caption's colour for the button's state.
  uint16_t StateColour();
  // Where in the caption's first 64 characters the first set hot key (of up to 8) that occurs there stands; -1 for
  // none.
  int32_t HotKeyIndex() const;
  static constexpr uint32_t kHotKeyBlend = 0x70707070;

  void Erase(int flag) override;  // through the owning dialog when there is one
  MemHandle font = 0;
  CDialogADV* dialog = nullptr;
  int32_t anchorX = 0, anchorY = 0;
  int32_t alignment = 1;  // 0 right, 1 centred, 2 left
  uint16_t colours[4] = {};

 protected:
  void EmphasiseHotKey(ImageRecord* drawn, int32_t textLeft, uint16_t colour);
  std::string text_;
};

// The dialog's text button: its erase repaints through the dialog; it needs no click handler to be usable.
class CDialogTxtBtn : public TTextButtonADV {
 public:
  using TTextButtonADV::TTextButtonADV;
  int IsShownAndEnabled() override { return MA_EventHandler::IsShownAndEnabled(); }
};

// A text button with a label before it: the label ends at the button's anchor, white with a black shadow, and is
// drawn and erased with the button.
class TLblTextButtonADV : public TTextButtonADV {
 public:
  using TTextButtonADV::TTextButtonADV;
  void Draw(int flag) override;
  void Erase(int flag) override;
  MARect LabelRect();
  const char* label = nullptr;  // not owned
};

// A one-line edit box: a click places the caret, keys edit at it, Enter fires the box and Escape brings back the
// text it was given; the caret blinks every 300 ms while the box may be edited.
class TTextEditBoxADV : public TTextButtonADV {
 public:
  // The hot key, the two codes and the state flags go to the control base; alignment as the text button's.
  TTextEditBoxADV(int32_t x, int32_t y, int32_t width, MemHandle font, uintptr_t parent, const char* text,
                  int32_t maxLength, uint16_t hotKey = 0, uint8_t alignment = 2, uint16_t id = 0,
                  uint16_t kind = kKindTextEntry, uint32_t stateFlags = kHandlerShown | kHandlerEnabled);
  int OnChar(uint16_t code) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override;
  int OnIdle() override;
  void Draw(int flag) override;
  void Layout() override;
  void SetText(const char* text) override;
  int IsShownAndEnabled() override { return MA_EventHandler::IsShownAndEnabled(); }
  // One box of a screen edits at a time: a suspended box takes no keys and shows no caret.
  virtual void SuspendCaret();
  virtual void ResumeCaret();
  void SetPassword(int on);
  bool CaretSuspended() const { return (editFlags & kEditSuspended) != 0; }
  int32_t CaretIndex() const { return caretIndex; }
  int32_t CaretX() const { return caretX; }
  bool CaretShown() const { return caretOn_; }
  // Takes the caret off the screen until the next blink (a dialog over the box's screen has the typing).
  void HideCaret() {
    if (caretOn_) ToggleCaret();
  }
  // Whether the text is still the one it was last given (Escape would bring back nothing).
  bool Unchanged() const { return Text() == caption_; }

  static constexpr uint8_t kEditSuspended = 1, kEditPassword = 2;
  static constexpr uint32_t kBlinkMs = 300;
  int32_t width = 0, maxLength = 0;  // the widest the text may be drawn, in pixels; the most characters it holds
  int32_t lineHeight = 0;
  int32_t caretIndex = 0, caretX = 0;
  uint32_t lastBlink = 0;
  uint8_t editFlags = 0;
  int32_t acceptsAllCharacters = 0;  // 0: the characters a file name cannot hold are refused

 protected:
  // What is drawn: the text, or as many "*" in a password box.
  std::string Shown() const;
  int32_t TextLeft();
  int32_t WidthOf(const std::string& s);
  void PlaceCaretX(bool masked);
  void ToggleCaret();

 private:
  std::string caption_;  // the text last given: Escape brings it back
  bool caretOn_ = false;
};

// The colour a caption's hot letter is drawn in over a caption of the colour given (5-6-5 pixels).
uint16_t HotKeyColour(uint16_t colour);

// Index steps that wrap round a count.
inline int NextIndexWrap(int index, int count) { return index + 1 >= count ? 0 : index + 1; }
inline int PrevIndexWrap(int index, int count) { return index - 1 < 0 ? count - 1 : index - 1; }
