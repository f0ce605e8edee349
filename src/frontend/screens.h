// The courses screen and the golfer selection screen.
#pragma once

#include <string>

#include "frontend/listbox.h"
#include "frontend/menu.h"

class TCoursesADV : public TMenuADV {
 public:
  TCoursesADV();
  ~TCoursesADV() override;
  void DrawAll(int flag) override;
  void OnKeyDown(uint16_t code) override;  // Tab: the list's entry follows the focus
  void LoadLogo();
  // The catalogue's courses into the list, by their place in it; Refill erases, fills and draws it again.
  void FillCourseList(TListBoxADV* list);
  void RefillCourseList();
  // The entry's course made current, its description and logo read; a course whose data cannot be had leaves the
  // previous one chosen.
  void SelectCourse(ListEntry* entry);
  static void OnCourseClicked(TListBoxADV* list, ListEntry* entry);
  static void OnMainMenu(TGenericControlADV* control);
  static void OnCancel(TGenericControlADV* control);
  TListBoxADV* list = nullptr;
  std::string rememberedCourse;
  MemHandle logo = 0;  // "Logo.fsh" of the current course's folder
};
extern TCoursesADV* CoursesScreen;

class TGolfersScreenADV : public TMenuADV {
 public:
  TGolfersScreenADV();
  ~TGolfersScreenADV() override;
  void DrawAll(int flag) override;
  void OnKeyDown(uint16_t code) override;  // Tab: the focused list's first entry becomes current
  // The current entry of the selected list, else of the user list, else of the pro list.
  ListEntry* GetCurrentGolferEntry(TListBoxADV** from);
  void UpdateGolferButtons();
  // The pro list afresh from the roster's present professionals.
  void FillGolferList();
  // The lists' click handlers: the entry clicked becomes the only current one; a double click or Enter presses
  // the add button (the remove button from the selected list). A professional newly picked is introduced.
  static void OnUserListClick(TListBoxADV* list, ListEntry* entry);
  static void OnProListClick(TListBoxADV* list, ListEntry* entry);
  static void OnSelectedListClick(TListBoxADV* list, ListEntry* entry);
  void ListClicked(TListBoxADV* list, ListEntry* entry);
  // Shows and enables (or hides and disables) the buttons and lists, without drawing them.
  void SetControlsActive(bool on);
  static void OnAddClick(TGenericControlADV* control);
  static void OnRemoveClick(TGenericControlADV* control);
  static void OnDeleteClick(TGenericControlADV* control);
  static void OnProfileClick(TGenericControlADV* control);
  static void OnSetupClick(TGenericControlADV* control);
  static void OnNewGolferClick(TGenericControlADV* control);
  // A golfer file's entry put at the front of the user list; false when the file does not load or is a network
  // golfer's.
  bool AddUserGolfer(const char* name);
  static void OnGolfersCancelClick(TGenericControlADV* control);
  static void OnGolfersMainMenuClick(TGenericControlADV* control);
  TListBoxADV *users = nullptr, *pros = nullptr, *selected = nullptr;
  ListEntry* shown = nullptr;  // the golfer whose picture and name were drawn last
  TGraphicButtonADV *addButton = nullptr, *removeButton = nullptr, *deleteButton = nullptr, *setupButton = nullptr,
                    *profileButton = nullptr, *newGolferButton = nullptr;
  TTextButtonADV *cancelButton = nullptr, *mainMenuButton = nullptr;

 private:
  // The screen's background as loaded: the working background (which erasing copies from) is made from it again
  // before the shown golfer's picture and name are drawn into it.
  WindowDesc* cleanBackground_ = nullptr;
};
extern TGolfersScreenADV* GolfersScreen;
// The golfers screen's controls while the golfer editor is over it: deactivated before it opens (the add and
// remove buttons drawn disabled), activated again (with the buttons updated) once it closes.
void ActivateGolferControls();
void DeactivateGolferControls();
void RedrawGolfersScreen();
// A user-list entry takes the name and model of the golfer file of that name; false when the file does not load
// or is a network golfer's.
bool RenameGolferFileEntry(const char* name, ListEntry* entry);
// True for a missing entry or one that names no professional.
bool IsUserGolferEntry(const ListEntry* entry);
// Deletes the golfer file of that name from the golfers' folder.
void DeleteGolferFile(const char* name);

// The profile text of a golfer: a professional's biography, a user golfer's statistics from its file; "" when
// the file does not load.
std::string GolferProfileText(const char* name);
// The golfer editor: with a name, that user golfer's; without, a new golfer. It returns to the screen under it,
// or to the main menu when opened from there.
void ShowGolferEditor(const char* name, int fromMainMenu);
