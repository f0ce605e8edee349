// The question as a screen of its own: a panel with the text and an OK and a Cancel picture button over whatever
// screen was up, which gets the input back when the question goes. Not modal: the answer's action runs after the
// question has been deleted.
#pragma once

#include "framework/ui/eventhandler.h"
#include "frontend/dialog.h"
#include "frontend/graphicbutton.h"

struct WindowDesc;

class TConfirmDialogADV : public TMA_EventHandlerList {
 public:
  // x or y -1 centres the panel along that axis; a null shape is "confirm.fsh" of the front end's archive.
  TConfirmDialogADV(const char* text, ConfirmAction yes, ConfirmAction no, const char* shape = nullptr, int32_t x = -1,
                    int32_t y = -1);
  ~TConfirmDialogADV() override;
  void DrawAll(int flag) override;
  static void OnOk(TGenericControlADV* control);
  static void OnCancel(TGenericControlADV* control);

  MARect panel{};
  TGraphicButtonADV *ok = nullptr, *cancel = nullptr;

 private:
  static void Answer(TGenericControlADV* control, bool yes);
  std::string text_;
  ConfirmAction yes_, no_;
  TMA_EventHandlerList* previous_ = nullptr;
  MemHandle shape_ = 0, font_ = 0;
  WindowDesc* savedDrawn_ = nullptr;
  WindowDesc* savedBackground_ = nullptr;
};
// The question put up over the current screen (it becomes the current screen until answered).
TConfirmDialogADV* ShowConfirmScreen(const char* text, ConfirmAction yes, ConfirmAction no);
