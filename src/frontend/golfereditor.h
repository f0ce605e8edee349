// The golfer editor: a user golfer's name, the golfer model and caddie it wears, its clubs and its play settings.
#pragma once

#include <memory>

#include "frontend/clubs.h"
#include "frontend/menu.h"
#include "golf/playerinfo.h"

class TGolferEditADV : public TMenuADV {
 public:
  // Rows of the settings.
  enum Row { kLevel, kShaft, kTee, kTapIns, kRisk, kPowerGuide, kArc, kLines, kPuttCaddie, kMulligans, kHandicap,
             kVision, kSwing, kRows };
  TGolferEditADV(const char* name, bool fromMainMenu, bool netEditor = false);
  ~TGolferEditADV() override;
  void DrawAll(int flag) override;
  void ShowGolferSettings();
  // The picture of the chosen golfer model, or of the caddie while the caddie list is shown.
  void DrawGolferEditPreview();
  // The settings of the selectors written into the record (not the level, which changes at once).
  void StoreSettings();
  static void OnLevelSelect(TGenericControlADV* control);
  static void OnCustomSetting(TGenericControlADV* control);
  static void OnSwingTypeSelect(TGenericControlADV* control);
  static void OnClubsClick(TGenericControlADV* control);
  static void SaveGolferEdits(TGenericControlADV* control);
  static void OnCancel(TGenericControlADV* control);
  static void OnNameBoxClick(TGenericControlADV* control);
  static void OnSwitchLists(TGenericControlADV* control);
  static void OnListPicked(TListBoxADV* list, ListEntry* entry);

  playerInfo_s golfer;
  std::string oldName;
  bool newGolfer, fromMainMenu, netEditor;
  TTextEditBoxADV* nameBox = nullptr;
  CDialogSelectTxtBtn* rows[kRows] = {};
  TListBoxADV *models = nullptr, *caddies = nullptr;
  TGraphicButtonADV* clubsButton = nullptr;
  TTextButtonADV* saveButton = nullptr;
  TMA_EventHandlerList* previous = nullptr;
};
extern TGolferEditADV* GolferEditor;
// Deletes the editor and goes back to the screen that opened it (the net screens are told whether it saved).
void CloseGolferEditor(bool saved = false);
// The level a click on the level row applies: the choice it stepped to, whether the editor is the net golfer's and
// whether the click was the left button's.
int AppliedGolferLevel(int choice, bool netEditor, bool leftButton);
// The editor for this machine's network golfer: its name, handicap, swing type, clubs and looks. Save Changes
// writes its file and makes it the net golfer; both buttons return to the screen under the editor.
void ShowNetGolferEditor(const char* name);
// Where the net golfer editor goes when it closes: set, it replaces the return to the screen under the editor
// (that screen is made current again, undrawn, for the callback to replace).
using NetGolferEditorClosed = void (*)(bool saved);
void SetNetGolferEditorClosed(NetGolferEditorClosed closed);
