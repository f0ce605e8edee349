// Dialogs: the base with its nested modal loop, the program-wide message box, the text input and the confirm
// question.
#pragma once

#include <string>

#include "framework/ui/eventhandler.h"
#include "frontend/textbutton.h"
#include "scene/animlist.h"

struct WindowDesc;

// The one top-level screen or dialog that takes input and the idle call; null when none.
extern TMA_EventHandlerList* CurrentScreen;
// Set while a dialog exists (from its construction to its destruction).
extern int32_t DialogOpen;

class CDialogADV : public TMA_EventHandlerList {
 public:
  // A null picture draws a darkened panel with a shadow frame.
  CDialogADV(int32_t x, int32_t y, int32_t width, int32_t height, MemHandle picture, const char* fontFile);
  ~CDialogADV() override;
  int OnChar(uint16_t code) override;
  void DrawAll(int flag) override;
  void EraseAll(int flag) override;
  int OnIdle() override;

  int RunModalLoop();
  virtual void EndModal(int result);
  // Repaints the panel under a rectangle (a control's erase).
  void RestoreRect(const MARect& rect);
  // The panel itself under a rectangle, to the screen at once or through the dirty list.
  void DrawPanelRect(const MARect& rect, int toScreen);
  // A title also becomes its shadow's text unless a shadow text was set.
  void SetTitle(const char* text);
  void SetTitleShadow(const char* text) { titleShadow = text ? text : ""; }
  // The title in red over its dark shadow, in the title fonts: centred over the panel or at the title offsets.
  void DrawTitle();
  void SetRestoreOnClose(int on) { eraseOnClose = on != 0; }
  int GetRestoreOnClose() const { return eraseOnClose ? 1 : 0; }
  void SetRedrawOnDestroy(int on) { redrawOnDestroy = on != 0; }
  int GetRedrawOnDestroy() const { return redrawOnDestroy ? 1 : 0; }
  bool Done() const { return done_; }
  // A control's help line in the dialogs' help style and font.
  void SetControlHelp(TGenericControlADV* control, const char* text);
  // The panel and, without a picture, its 6-pixel frame.
  MARect OuterRect() const;
  bool HasPicture() const { return hasPicture_; }
  // The screen the dialog opened over (null over a round).
  TMA_EventHandlerList* Previous() const { return previous_; }

  int32_t x, y, width, height;
  MemHandle picture = 0;
  MemHandle font = 0;  // the dialog's own (text) font
  // The buttons', the title's (and its shadow's) and the help texts' fonts for the screen size.
  MemHandle buttonFont = 0, titleShadowFont = 0, titleFont = 0, helpFont = 0;
  MemHandle frameShapes = 0;  // "butblue.fsh" of the screen size's dialog archive
  std::string title, titleShadow;
  uint16_t titleColour, titleShadowColour;
  int32_t titleXOffset = 60, titleYOffset = 15;
  float titleScale = 1.0f;
  bool centreTitle = false;
  bool eraseOnClose = true;
  // The list's first entry: a hidden, disabled button that never takes anything.
  CDialogTxtBtn* placeholder = nullptr;
  uint32_t timeout = 0;  // ms, 0 none
  int timeoutResult = 0;
  bool activityRenewsTimeout = false;
  bool redrawOnDestroy = true;

 protected:
  void DrawPanel();
  // Keeps the screen under the panel and its frame, put back when the dialog is destroyed.
  void SaveUnder();
  // The same, the area kept stretched to take in `also` too (controls that reach beyond the panel).
  void SaveUnder(const MARect& also);
  bool done_ = false;
  bool hasPicture_ = false;
  int result_ = 0;
  int heldBefore_ = 0;
  int32_t openBefore_ = 0;
  TMA_EventHandlerList* previous_ = nullptr;
  WindowDesc* panel_ = nullptr;  // the panel as drawn, without its controls
  WindowDesc* under_ = nullptr;  // the screen under the dialog, when kept
  int32_t underX_ = 0, underY_ = 0;
};

// A control's help text in the screens' and dialogs' style (white on black at 700, 560) and the given font; a help
// line shown for another text goes first.
void SetHelpInStyle(TGenericControlADV* control, const char* text, MemHandle font);

// Around a dialog's whole run (construction, loop, destruction): the scene's animations paused and the current
// game's dialog flag set, both left as they were found afterwards.
class DialogRunScope {
 public:
  DialogRunScope();
  ~DialogRunScope();
  DialogRunScope(const DialogRunScope&) = delete;
  DialogRunScope& operator=(const DialogRunScope&) = delete;

 private:
  AnimationHold paused_;
  uint32_t running_ = 0;
  int32_t modal_ = 0;
};

// The message box: a text and one of four button sets.
class CModalDialogADV : public CDialogADV {
 public:
  CModalDialogADV(const char* text, int buttonSet, int defaultResult, int32_t width, int32_t height,
                  const char* fontFile, MemHandle picture);
  ~CModalDialogADV() override;
  int OnChar(uint16_t code) override;
  void DrawAll(int flag) override;

  CDialogTxtBtn* buttons[3] = {};
  std::string text;
  int buttonSet;
};

// The text input's edit box: a key it is offered makes it the dialog's current entry first.
class CDialogTextEditBox : public TTextEditBoxADV {
 public:
  CDialogTextEditBox(CDialogADV* owner, int32_t x, int32_t y, int32_t width, MemHandle font, const char* text,
                     int32_t maxLength);
  int OnChar(uint16_t code) override;
};

class CTextInputDialogADV : public CModalDialogADV {
 public:
  CTextInputDialogADV(const char* prompt, int32_t bufferSize, const char* initial, const char* help);
  int OnChar(uint16_t code) override;
  CDialogTextEditBox* edit = nullptr;
  bool firstKeyClears = true;
};

// A longer help text with one "Ok" button, on a darkened panel.
class CHelpTextDialogADV : public CDialogADV {
 public:
  explicit CHelpTextDialogADV(const char* text);
  ~CHelpTextDialogADV() override;
  int OnChar(uint16_t code) override;
  void DrawAll(int flag) override;
  CDialogTxtBtn* ok = nullptr;
  std::string text;
};

// Button sets: 1 "Ok"; 2 "Cancel", "Ok"; 3 "No", "Cancel", "Ok"; 4 "No", "Yes"; other none. Returns 1 Ok/Yes,
// 0 Cancel/set 4's No/Esc, 2 set 3's No, or the default at the time-out.
int ShowMessageDialog(const char* text, int buttonSet, int defaultResult, const char* title, uint32_t timeoutMs,
                      const char* fontFile);
// Shows a help text until "Ok", Enter or Esc; 1 for "Ok" and Enter, 0 for Esc.
int ShowHelpTextDialog(const char* text, const char* title);
// Asks for one line; on Ok copies the text into the buffer, terminated, at most size - 1 characters.
int ShowTextInputDialog(const char* prompt, char* buffer, int32_t size, const char* help);
// The question or notice: two buttons when the actions differ, else one; the answer's action runs afterwards.
using ConfirmAction = void (*)();
void ShowConfirmDialog(const char* text, ConfirmAction yes, ConfirmAction no);

// The text of the message box shown last (tests and the log).
const std::string& LastMessageText();

// A picture of the screen size's dialog archive ("gamedlog.viv") in a new handle; 0 when it is not there.
MemHandle DialogPicture(const char* name);

// Screen-size index of the dialogs (0..4) and the fonts folder.
int DialogSizeIndex();
// The dialog text font of the screen size: "Hal10b.ffn" up to size 2, "Hal12b.ffn" above.
const char* DialogFontName();
// The data folder of the screen size, which holds the dialogs' archives ("gamedlog.viv", "campos.viv", ...), and a
// picture of one of them (0 when missing, or when damaged, which is named: LoadPictureFile).
struct PathRecord;
PathRecord* DialogFolder();
MemHandle LoadDialogFile(const char* archive, const char* name);
// A font of the fonts folder, loaded once and shared (not freed by its users); FreeFrontEndFonts at the end.
MemHandle LoadFrontEndFont(const char* name);
void FreeFrontEndFonts();
