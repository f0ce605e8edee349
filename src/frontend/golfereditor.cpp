/*
 * Runs the screen on which a golfer record is made or changed, for a user golfer or the net
 * golfer. A show function keeps the current screen under the new editor; the constructor loads the
 * record and ShowGolferSettings fills the selectors from it. A level change goes into the record
 * at once, while the other selectors hold their values until SaveGolferEdits has StoreSettings
 * copy them and then writes the file. Saving and cancelling both end in CloseGolferEditor, which
 * deletes the editor and chooses the screen to return to. The static handlers find the editor
 * through one global pointer, so one is open at a time.
 */
#include "frontend/golfereditor.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/gameapp.h"
#include "course/roster.h"
#include "framework/core/bigfileio.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/frontend.h"
#include "frontend/screens.h"
#include "golf/golferfile.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"

// Set by the constructor and cleared by the destructor; the static handlers test it for null
// before they touch the editor.
TGolferEditADV* GolferEditor = nullptr;

namespace {

// Where the record keeps each setting.
constexpr uint32_t kTapInsBit = 0x1000, kPuttCaddieBit = 0x4000, kPuttLinesBit = 0x8000, kRiskBit = 0x10000;
// The order is part of the saved data: the record's option1 is the row plus 1, and the preview's
// file name is made from the row. Fergus, for one, is row 1, option1 2 and caddie01.fsh.
constexpr const char* kCaddies[4] = {"Maggie", "Fergus", "Lottie", "Declan"};
// Indexes into the Level row's choices, where Novice is 0, Amateur 1 and Pro 2.
constexpr int kLevelSimulation = 3, kLevelCustom = 4;

// Gives an empty string when the path cannot be built in the buffer.
std::string PlayersFolderPath() {
  char path[MAX_PATH];
  return PathJoin(&Folders().players, nullptr, path, sizeof path) ? path : "";
}

// For the tap-ins and handicap rows: changing them leaves the level and the other rows alone, and
// their values are read from the selectors on saving.
void NoAction(TGenericControlADV*) {}

// True for an empty string as well as for one of spaces alone.
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

// A saved network golfer has the name (letter case aside).
bool IsNetGolferName(const std::string& name) {
  bool found = false;
  // The callback cannot end the walk, so a match is kept in found while the remaining files go by.
  // The name compared is the file's, not the one inside the record.
  ForEachGolferFile(PlayersFolderPath(), [&](const std::string& file, const playerInfo_s& record) {
    if ((record.flags & kGolferNetGolfer) && strcasecmp(file.c_str(), name.c_str()) == 0) found = true;
  });
  return found;
}

// The first roster slot whose golfer's data is here, for a model number that is not.
uint32_t UsableModel(uint32_t model) {
  // The range is tested before the cast, since the number comes from a golfer's file and may be
  // larger than the roster.
  const RosterSlot* slot = model < kRosterSlots ? GolferRosterSlot(static_cast<int>(model)) : nullptr;
  if (slot && slot->present) return model;
  for (int s = 0; s < kRosterSlots; ++s)
    if (const RosterSlot* r = GolferRosterSlot(s); r && r->present) return static_cast<uint32_t>(s);
  // No slot has its data here; 0 is still a valid slot number for the record.
  return 0;
}

// Outlives the editors: it stays set until SetNetGolferEditorClosed is called again, and null
// means the plain return to the screen underneath.
NetGolferEditorClosed gNetClosed = nullptr;

}  // namespace

// The choice is the index the row has already stepped to. For a user golfer 3 stands with either
// button, and 4 gives 3 on a left click and 0 on a right one. For the net golfer both 3 and 4 give
// 2 on a left click and 0 on a right one. Choices 0 to 2 pass unchanged.
int AppliedGolferLevel(int choice, bool netEditor, bool leftButton) {
  // Custom is reached by changing a setting, not chosen here, and a net golfer never plays at Simulation: a left
  // click onto either stays at the highest level the golfer may have, a right click comes round to Novice.
  if (choice == kLevelSimulation) return !netEditor ? kLevelSimulation : leftButton ? 2 : 0;
  if (choice == kLevelCustom) return !leftButton ? 0 : netEditor ? 2 : kLevelSimulation;
  return choice;
}

// What is needed afterwards is copied out of the editor first, because the choice of the next
// screen is made after it has been deleted.
void CloseGolferEditor(bool saved) {
  TGolferEditADV* editor = GolferEditor;
  if (!editor) return;
  const bool mainMenu = editor->fromMainMenu;
  const bool net = editor->netEditor;
  TMA_EventHandlerList* previous = editor->previous;
  // The destructor deletes whatever previous points to, so leaving it set would destroy the screen
  // about to be shown.
  editor->previous = nullptr;  // it comes back
  CurrentScreen = nullptr;
  delete editor;
  if (net && gNetClosed) {
    CurrentScreen = previous;  // the callback replaces it
    gNetClosed(saved);
    return;
  }
  // Opened from the main menu there is no screen underneath, as ShowGolferEditor took the menu
  // down; a new one is put up instead.
  if (mainMenu || !previous) {
    ShowMainMenu();
    return;
  }
  CurrentScreen = previous;
  // The editor came with its own background, so a menu gets its picture back before it is drawn.
  // The cast gives null for a screen that is not a menu, which is then just redrawn.
  if (auto* menu = dynamic_cast<TMenuADV*>(previous)) menu->ReloadBackground();
  if (previous == GolfersScreen) {
    ActivateGolferControls();
    previous->EraseAll(0);
    RedrawGolfersScreen();
    return;
  }
  previous->EraseAll(0);
  previous->DrawAll(0);
}

// A null name asks for a new golfer; otherwise the name is the one whose file is loaded from the
// players folder.
TGolferEditADV::TGolferEditADV(const char* name, bool fromMainMenu_, bool netEditor_)
    : TMenuADV("bgcreate.dct", "vex.fsh", 80, 80, MenuArchive()),
      newGolfer(!name),
      fromMainMenu(fromMainMenu_),
      netEditor(netEditor_) {
  LoadGolferPictures();
  GolferEditor = this;
  if (name && LoadGolferFile(PlayersFolderPath(), name, golfer) == kGolferFileOk) {
    oldName = golfer.name;
  } else if (!name) {
    // A new golfer of the player's own: taking part, user-made, a mulligan rule, the Amateur level.
    golfer.MakeDefaultGolfer(0, true);
    // The first caddie, since option1 counts from 1.
    golfer.option1 = 1;
  }
  // A golfer may have been saved with a model whose data is not on this machine. The replacement
  // goes into the record, so saving keeps it unless another model is picked.
  golfer.model = UsableModel(golfer.model);
  MemHandle nameFont = fonts[2];
  nameBox = new TTextEditBoxADV(142, 162, 175, nameFont, reinterpret_cast<uintptr_t>(this), golfer.name, 15);
  nameBox->clickHandler = OnNameBoxClick;
  SetControlHelp(nameBox, "Enter the new golfer's name here");
  // Opened from the main menu, the editor keeps the golfer's name fixed: the box shows it but
  // takes neither focus clicks nor typing.
  if (fromMainMenu) {
    nameBox->Enable(0, 0);
    nameBox->clickHandler = nullptr;
  }
  AddHandler(nameBox);
  // The lists stand in the order of enum Row, and each begins with its caption, so index 0 is the
  // string after it. ShowGolferSettings and StoreSettings depend on the order of the choices: most
  // switches have On at index 0, but Zarvo vision has Off there.
  static const std::vector<std::string> kChoices[kRows] = {
      {"Level:", "Novice", "Amateur", "Pro", "Simulation", "Custom"},
      {"Shaft:", "Flex", "Regular", "Stiff"},
      {"Tee:", "Red", "White", "Blue", "Tournament"},
      {"Tap-ins:", "Yes", "No"},
      {"Risk meter:", "On", "Off"},
      {"Power guide:", "On", "Off"},
      {"Targeting arc:", "Unadjusted", "Adjusted for lie"},
      {"Putting lines:", "On", "Off"},
      {"Putting caddie:", "On", "Off"},
      {"Mulligans:", "On", "Off", "1 per 9"},
      {"Handicap:", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18"},
      {"Zarvo vision:", "Off", "On"},
      {"Swing type:", "3 clicks", "Pro swing"}};
  // Matched to the rows by position, like the choices above.
  static const char* const kHelp[kRows] = {
      "Play levels (sets all options except tap-ins and swing type).",
      "Flex is more forgiving but has a short range, stiff is the longest but most difficult.",
      "Tees range from the close red tees to the far tournament tees.",
      "Allow \"gimmes\" for very short putts",
      "If on, difficult shot types and difficult terrain is less forgiving.",
      "Show the power suggestion mark",
      "If unadjusted, always shows distance as if you're on the fairway with no wind.",
      "Enable the ball path break grid on the green",
      "Use the risk meter on the green to show how close your targeted shot is",
      "Allow you to re-do a shot with no penalty",
      "Handicap can range from 0 (pro) to 18 (beginner).",
      "Turns on aggressive and safe shot buttons.",
      "Choose three click power meter method, or pro swing method."};
  for (int r = 0; r < kRows; ++r) {
    // Two columns 18 pixels apart by row: rows 0 to 6 at x 226, the rest at x 394 starting again
    // from the top. Row 9, Mulligans, lands at 394, 308 + 18 * 2 = 344.
    const int32_t x = r < 7 ? 226 : 394, y = 308 + 18 * (r < 7 ? r : r - 7);
    auto* b = new CDialogSelectTxtBtn(x, y, kChoices[r], fonts[0], nullptr, 0, static_cast<uint16_t>(r),
                                      kHandlerShown | kHandlerEnabled, 0x30A000, 0xFFFFFF);
    b->ownerWord = reinterpret_cast<uintptr_t>(this);
    // Level and swing type have handlers that adjust other rows, tap-ins and handicap do not
    // belong to a level, and a change to one of the remaining rows turns the level to Custom.
    b->clickHandler = r == kLevel ? OnLevelSelect : r == kSwing ? OnSwingTypeSelect : (r == kTapIns || r == kHandicap) ? NoAction : OnCustomSetting;
    SetControlHelp(b, kHelp[r]);
    rows[r] = b;
    AddHandler(b);
    // The net golfer's settings are its handicap and its swing; the rest follow the games it joins.
    if (netEditor && r != kHandicap && r != kSwing) {
      // The row is hidden but still exists, because ShowGolferSettings fills it and StoreSettings
      // reads it for the net golfer too.
      b->Show(0, 0);
      b->Enable(0, 0);
    }
  }
  if (netEditor) {
    // The two rows left to the net golfer move up to the places of Level and Shaft.
    rows[kHandicap]->SetPlace(226, 308);
    rows[kSwing]->SetPlace(226, 326);
  }
  clubsButton = AddGraphicButton(OnClubsClick, "Choose up to 14 clubs to carry in your bag", 1);
  // The highlight below plays the movie this image loads, so the file is read once. Without a
  // movie there is no highlight image and the button falls back to the normal one.
  clubsButton->SetImageInArchive(TGraphicButtonADV::kNormal, MenuArchive(), "butclubs.fsh", 516, 364,
                                 TShellAnimADV::kBackAndForth, 0, 1);
  if (TShapeMovie* m = clubsButton->MovieOf(TGraphicButtonADV::kNormal))
    clubsButton->SetImage(TGraphicButtonADV::kHighlight, m, 516, 364, TShellAnimADV::kLoop, 15, 0);
  models = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 367, 175, 162, 6, fonts[0], 0x1A0);
  // The entry's value is the roster slot, which can differ from its row because slots without data
  // are skipped: with slot 1 absent, row 1 holds slot 2. The golfer's model is therefore matched
  // against values, not rows.
  for (int s = 0; s < GolferRosterSize() + 4 && s < kRosterSlots; ++s)
    if (const RosterSlot* r = GolferRosterSlot(s); r && r->present) models->Add(r->name, s);
  models->entryHandler = OnListPicked;
  models->SetMenuSound(7);
  SetControlHelp(models, "Golfer animations");
  AddHandler(models);
  caddies = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 367, 175, 125, 6, fonts[0], 0x1A0);
  // The value is not used for caddies; they are told apart by row.
  for (const char* c : kCaddies) caddies->Add(c, 0);
  caddies->entryHandler = OnListPicked;
  SetControlHelp(caddies, "Caddie animations");
  // Both lists lie at 367, 175, so one must be hidden and disabled while the other is up. The
  // golfer list starts in view.
  caddies->Show(0, 0);
  caddies->Enable(0, 0);
  AddHandler(caddies);
  // The "Animation" label switches the two lists that share their place.
  TTextButtonADV* animation = AddTextButton("Animation", 396, 142, {}, OnSwitchLists, "Switch between golfers and caddies",
                                            0, 0x005DCE);
  // It reads as the label it stands for: the labels' blue, brighter while it has the focus.
  animation->SetColors(0x005DCE, 0x2E3759, 0x3C8CFF, 0x2E3759);
  AddTextButton("Cancel", 311, 63, {'c', kKeyEscape}, OnCancel,
                netEditor ? "Exit to the Net Connection screen discarding changes to the net golfer"
                          : "Exit to the Golfer Select screen discarding changes to this golfer",
                2, 0x005DCE);
  saveButton = AddTextButton("Save Changes", 523, 63, {'s'}, SaveGolferEdits,
                             netEditor ? "Exit to the Net Connection screen saving the net golfer"
                                       : "Exit to the Golfer Select screen saving this golfer",
                             1, 0x005DCE);
  for (int i = 0; i < models->Size(); ++i)
    if (static_cast<uint32_t>(models->At(i)->value) == golfer.model) models->Select(i, false);
  helpText =
      "Golfer Editor\n\nType the golfer's name, choose the golfer it looks like and its caddie (click \"Animation\" "
      "to switch between the two lists), its clubs and its settings. The level sets every option but tap-ins, "
      "handicap and swing type; changing one of those options makes the level Custom.\n\nSave Changes writes the "
      "golfer's file; Cancel leaves it as it was.";
  // Must come after the rows and the caddie list are made, since it writes to them without testing
  // for null.
  ShowGolferSettings();
  if (!fromMainMenu) {
    SetCurrentHandler(nameBox);
    nameBox->SetFocus(1);
  }
}

TGolferEditADV::~TGolferEditADV() {
  // The test keeps the pointer of another editor that may have taken its place.
  if (GolferEditor == this) GolferEditor = nullptr;
  FreeGolferPictures();
  // Taken down while still open (the program ends): the screen it covers goes with it.
  delete previous;
}

// Puts the record's values into the selectors; StoreSettings is the way back. The two mappings
// have to be changed together, or a golfer would change merely by being opened and saved.
void TGolferEditADV::ShowGolferSettings() {
  // Values 1 to 4 select rows 0 to 3. Any other value selects no caddie, which StoreSettings
  // writes as 0.
  if (golfer.option1 >= 1 && golfer.option1 <= 4) caddies->Select(golfer.option1 - 1, false);
  else caddies->Select(-1, false);
  rows[kLevel]->SetIndex(golfer.level);
  // The numbers run against the row's order: 2 is Flex at index 0, 1 is Regular, anything else
  // Stiff. StoreSettings turns them round again with kShafts.
  rows[kShaft]->SetIndex(golfer.levelPreset == 2 ? 0 : golfer.levelPreset == 1 ? 1 : 2);
  // Yes and On stand at index 0 in these rows, so a set bit gives 0 and a clear one 1.
  rows[kTapIns]->SetIndex(golfer.viewOptions & kTapInsBit ? 0 : 1);
  rows[kRisk]->SetIndex(golfer.viewOptions & kRiskBit ? 0 : 1);
  rows[kLines]->SetIndex(golfer.viewOptions & kPuttLinesBit ? 0 : 1);
  rows[kPuttCaddie]->SetIndex(golfer.viewOptions & kPuttCaddieBit ? 0 : 1);
  rows[kArc]->SetIndex(golfer.option2 == 2 ? 0 : 1);  // any other value shows "Adjusted for lie"
  rows[kVision]->SetIndex(golfer.wordJ ? 1 : 0);
  // Simulation is played with three clicks, so the swing row is set and locked. OnCustomSetting
  // unlocks it once another change has made the level Custom.
  if (golfer.level == kLevelSimulation) {
    rows[kSwing]->SetIndex(0);
    rows[kSwing]->Enable(0, 0);
    rows[kPowerGuide]->Enable(1, 0);
  } else {
    rows[kSwing]->Enable(1, 0);
    rows[kSwing]->SetIndex(golfer.wordK ? 1 : 0);
    // The pro swing has the power guide on and locked, in step with StoreSettings, which writes
    // option3 as 1 for it.
    if (golfer.wordK) {
      rows[kPowerGuide]->SetIndex(0);
      rows[kPowerGuide]->Enable(0, 0);
    } else {
      rows[kPowerGuide]->Enable(1, 0);
      rows[kPowerGuide]->SetIndex(golfer.option3 == 1 ? 0 : 1);
    }
  }
  rows[kTee]->SetIndex(golfer.option4);
  static const int kLevelMulligans[4] = {0, 0, 1, 0};  // On for Novice, Amateur and Simulation
  // The record's rule counts at the Custom level alone: 1 shows On, 2 shows 1 per 9, anything else
  // Off. The other levels show their fixed entry, so Pro (2) gives index 1, Off. The min keeps an
  // out-of-range level inside the four entries.
  const int rule = golfer.GetMulliganRule();
  rows[kMulligans]->SetIndex(golfer.level == kLevelCustom ? (rule == 1 ? 0 : rule == 2 ? 2 : 1)
                                                           : kLevelMulligans[std::min<int>(golfer.level, 3)]);
  // A larger handicap is shown as 18, the last choice, and is then saved as 18.
  rows[kHandicap]->SetIndex(static_cast<int>(std::min<uint32_t>(golfer.wordA, 18)));
}

void TGolferEditADV::StoreSettings() {
  // The row plus 1, or 0 with no caddie selected. Without a selected model the record keeps the
  // one it has.
  golfer.option1 = static_cast<uint8_t>(caddies->Current() ? caddies->RowOf(caddies->Current()) + 1 : 0);
  if (ListEntry* m = models->Current()) golfer.model = static_cast<uint32_t>(m->value);
  static const uint8_t kShafts[3] = {2, 1, 0};
  golfer.SetTeePreset(kShafts[rows[kShaft]->GetIndex()]);
  // Sets or clears one bit and leaves the rest of viewOptions as loaded.
  const auto bit = [&](uint32_t mask, bool on) { golfer.viewOptions = on ? golfer.viewOptions | mask : golfer.viewOptions & ~mask; };
  bit(kTapInsBit, rows[kTapIns]->GetIndex() == 0);
  bit(kRiskBit, rows[kRisk]->GetIndex() == 0);
  bit(kPuttLinesBit, rows[kLines]->GetIndex() == 0);
  bit(kPuttCaddieBit, rows[kPuttCaddie]->GetIndex() == 0);
  // Two values are written, so a record that held another one, shown as adjusted for lie, comes
  // back as 1.
  golfer.option2 = rows[kArc]->GetIndex() == 0 ? 2 : 1;
  golfer.wordJ = rows[kVision]->GetIndex() == 1 ? 1 : 0;
  golfer.wordK = static_cast<uint32_t>(rows[kSwing]->GetIndex());
  // Needs the wordK stored on the line before: a pro swing gives 1 whatever the guide row shows,
  // and with three clicks the row decides.
  golfer.option3 = golfer.wordK || rows[kPowerGuide]->GetIndex() == 0 ? 1 : 0;
  golfer.option4 = static_cast<uint8_t>(rows[kTee]->GetIndex());
  // The reverse of the Custom mapping in ShowGolferSettings: On is rule 1, Off 0, and 1 per 9 is
  // 2.
  static const int kRules[3] = {1, 0, 2};
  golfer.SetMulliganRule(kRules[rows[kMulligans]->GetIndex()]);
  golfer.wordA = static_cast<uint32_t>(rows[kHandicap]->GetIndex());
}

void TGolferEditADV::OnLevelSelect(TGenericControlADV* control) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  // The row has already stepped when this runs, and the level applied may differ from what it
  // shows. A left click onto Custom (4) stores 3 for a user golfer, and ShowGolferSettings then
  // sets the row back to Simulation.
  e->golfer.SetLevel(AppliedGolferLevel(static_cast<CDialogSelectTxtBtn*>(control)->GetIndex(), e->netEditor,
                                         !control->pressedWithRight));
  // Erased before the values change, so no old text is left behind a shorter new one.
  for (CDialogSelectTxtBtn* r : e->rows) r->Erase(0);
  e->ShowGolferSettings();
  for (CDialogSelectTxtBtn* r : e->rows) r->Draw(0);
}

// Updates the level and swing rows by hand. Calling ShowGolferSettings here would fill the rows
// from the record, which does not yet hold the setting just changed, and so undo the click.
void TGolferEditADV::OnCustomSetting(TGenericControlADV*) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  e->golfer.SetLevel(kLevelCustom);
  e->rows[kLevel]->SetIndex(kLevelCustom);
  e->rows[kLevel]->Draw(0);
  e->rows[kSwing]->Enable(1, 0);
  e->rows[kSwing]->Erase(0);
  e->rows[kSwing]->Draw(0);
}

// Keeps the power guide in step with the swing without touching the level. Pro swing, index 1,
// forces the guide on and locks it; going back to three clicks unlocks it and turns it off, except
// at Novice, where it stays on.
void TGolferEditADV::OnSwingTypeSelect(TGenericControlADV* control) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  CDialogSelectTxtBtn* guide = e->rows[kPowerGuide];
  if (static_cast<CDialogSelectTxtBtn*>(control)->GetIndex() == 1) {
    guide->SetIndex(0);
    guide->Enable(0, 0);
  } else {
    guide->Enable(1, 0);
    if (e->golfer.level != 0) guide->SetIndex(1);
  }
  guide->Erase(0);
  guide->Draw(0);
}

void TGolferEditADV::OnClubsClick(TGenericControlADV*) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  ShowClubsDialog(e->golfer);
  e->EraseAll(0);
  e->DrawAll(0);
}

void TGolferEditADV::OnSwitchLists(TGenericControlADV*) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  // Read before either list changes, as it decides all four calls. StoreSettings reads both lists,
  // so the pick in the hidden one is saved as well.
  const bool golfers = e->models->flags & kHandlerShown;
  e->models->Show(golfers ? 0 : 1, 0);
  e->models->Enable(golfers ? 0 : 1, 0);
  e->caddies->Show(golfers ? 1 : 0, 0);
  e->caddies->Enable(golfers ? 1 : 0, 0);
  e->EraseAll(0);
  e->DrawAll(0);
}

// The pick stays in the list until saving; the redraw is there to change the preview picture.
void TGolferEditADV::OnListPicked(TListBoxADV*, ListEntry*) {
  if (GolferEditor) GolferEditor->DrawAll(0);
}

void TGolferEditADV::OnNameBoxClick(TGenericControlADV*) {
  TGolferEditADV* e = GolferEditor;
  if (!e || !e->nameBox) return;
  e->SetCurrentHandler(e->nameBox);
  e->nameBox->SetFocus(1);
}

void TGolferEditADV::OnCancel(TGenericControlADV*) { CloseGolferEditor(false); }

// The name is checked before the record is touched, so a refusal there leaves the record and the
// files alone and the editor open. After that come the record, its file, the old name's file and
// the golfers screen's lists, in that order.
void TGolferEditADV::SaveGolferEdits(TGenericControlADV*) {
  TGolferEditADV* e = GolferEditor;
  if (!e) return;
  const std::string name = e->nameBox->Text();
  const auto refuse = [&](const char* notice) {
    ShowConfirmDialog(notice, nullptr, nullptr);
    e->EraseAll(0);
    e->DrawAll(0);
  };
  if (Blank(name)) return refuse("You must give the player a name.");
  // Null for the net golfer, which is not in the golfers screen's lists; the code below then
  // leaves them alone.
  TGolfersScreenADV* golfers = e->netEditor ? nullptr : GolfersScreen;
  if (e->netEditor) {
    std::string lower = name;
    // The cast to unsigned char is needed because tolower is undefined for the negative values a
    // plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("operator") != std::string::npos || lower.find("o p e r a t o r") != std::string::npos)
      return refuse("The net golfer name cannot contain the word \"operator\".");
    bool amateur = false;
    ForEachGolferFile(PlayersFolderPath(), [&](const std::string&, const playerInfo_s& record) {
      // Records of net golfers are passed over, so the net golfer can be saved again under its own
      // name.
      if (!(record.flags & kGolferNetGolfer) && strcasecmp(record.name, name.c_str()) == 0) amateur = true;
    });
    if (amateur) return refuse("An amateur already exists with that name.");
  } else if (strcasecmp(name.c_str(), e->oldName.c_str()) != 0) {
    // These checks run when the name differs by more than letter case, so a golfer does not clash
    // with itself: Bob may become BOB.
    playerInfo_s existing;
    const bool userList = golfers && [&] {
      for (int i = 0; i < golfers->users->Size(); ++i)
        if (strcasecmp(golfers->users->At(i)->text.c_str(), name.c_str()) == 0) return true;
      return false;
    }();
    if (userList || LoadGolferFile(PlayersFolderPath(), name.c_str(), existing) == kGolferFileOk)
      return refuse("An amateur already exists with that name.");
    if (FindRosterProfessional(name.c_str()) >= 0) return refuse("A pro already exists with that name.");
    if (IsNetGolferName(name)) return refuse("Name already in use by the net golfer.");
  }
  // Only a golfer the player made is written: a professional's record has no file of its own.
  if (!(e->golfer.flags & kGolferFlag5)) return;
  // An empty path means no file can be made for this name; it is found out before the record is
  // changed.
  if (GolferFilePath(PlayersFolderPath(), name.c_str()).empty()) return refuse("That name cannot be used for a golfer.");
  std::snprintf(e->golfer.name, sizeof e->golfer.name, "%s", name.c_str());
  e->golfer.flags |= kGolferTakesPart;
  if (e->netEditor) e->golfer.flags |= kGolferNetGolfer;
  // Must come before the file is written, as most selector values are not in the record until now.
  e->StoreSettings();
  // The new file first; only once it is written does the old name's file go.
  if (SaveGolferFile(PlayersFolderPath(), e->golfer) != kGolferFileOk)
    return refuse("The golfer could not be saved.");
  // Any difference counts as a rename for the lists, but a change of case alone must not delete
  // the old file: where file names ignore case, that is the file just written.
  const bool renamed = !e->newGolfer && !e->oldName.empty() && e->oldName != name;
  if (renamed && strcasecmp(e->oldName.c_str(), name.c_str()) != 0) {
    DeleteGolferFile(e->oldName.c_str());
  }
  if (e->netEditor) std::snprintf(NetGolferName, sizeof NetGolferName, "%s", name.c_str());
  if (golfers && !e->fromMainMenu) {
    if (e->newGolfer) {
      if (golfers->AddUserGolfer(name.c_str())) {
        // The new golfer becomes the one selection among the three lists.
        golfers->selected->Select(-1, false);
        golfers->pros->Select(-1, false);
        golfers->users->Select(golfers->users->RowOf(golfers->users->Find(name)), false);
      }
    } else if (renamed) {
      // The renamed golfer keeps its places: in the group it stays, and stays taken from the user list.
      ListEntry* user = golfers->users->Find(e->oldName);
      // Both entries are looked up before either is renamed. A golfer in the group can also have
      // an entry in the user list.
      ListEntry* chosen = golfers->selected->Find(e->oldName);
      if (user && RenameGolferFileEntry(name.c_str(), user)) golfers->users->Select(golfers->users->RowOf(user), false);
      if (chosen && RenameGolferFileEntry(name.c_str(), chosen)) {
        golfers->users->Select(-1, false);
        golfers->selected->Select(golfers->selected->RowOf(chosen), false);
        if (user) user->enabled = false;
      }
    }
    // An entry's value here is the golfer's model, which the editor may have changed even when the
    // name stayed.
    for (TListBoxADV* l : {golfers->users, golfers->selected})
      if (ListEntry* entry = l->Find(name)) entry->value = static_cast<int32_t>(e->golfer.model);
  }
  // Comes last because it deletes the editor e points to and redraws the golfers screen from the
  // lists just updated.
  CloseGolferEditor(true);
}

// Erases first so that nothing of the last preview shows through, then draws the picture and the
// headings over the menu.
void TGolferEditADV::DrawAll(int flag) {
  EraseAll(0);
  TMenuADV::DrawAll(flag);
  DrawGolferEditPreview();
  if (newGolfer) DrawLabel(titleFonts[2], titleFonts[2], "Create Golfer", 140, 108, 0x005DCE, 0x2E3759, nullptr, false, true);
  else DrawLabel(titleFonts[2], titleFonts[2], "Edit Golfer", 130, 101, 0x005DCE, 0x2E3759, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Setup", 142, 280, 0x005DCE, 0x2E3759, nullptr, false, true);
  AddDirtyRect(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
}

void TGolferEditADV::DrawGolferEditPreview() {
  // The chosen golfer's picture while the golfer list is shown, else the caddie's.
  const bool golfers = models->flags & kHandlerShown;
  char caddie[16];
  const char* picture = nullptr;
  MemHandle golferPicture = 0;
  if (golfers) {
    if (ListEntry* m = models->Current()) golferPicture = GolferPicture(m->value);
  } else if (ListEntry* c = caddies->Current()) {
    // The number is the row from 0, unlike option1: row 2 reads caddie02.fsh.
    std::snprintf(caddie, sizeof caddie, "caddie%02d.fsh", caddies->RowOf(c));
    picture = caddie;
  }
  if (!golferPicture && !picture) return;
  // The golfers' pictures stay loaded while the editor is up; a caddie's is read for its draw.
  const MemHandle h = golferPicture ? golferPicture : LoadMenuFile(picture);
  // The dirty rectangle is the place plus the size: 555 + 69 = 624 and 167 + 114 = 281. It is
  // added when the draw succeeds.
  if (DrawShapeFileScaled(h, 555, 167, 69, 114)) AddDirtyRect(MARect{555, 167, 624, 281});
  if (h && !golferPicture) MemFreeHandle(h);
}

void SetNetGolferEditorClosed(NetGolferEditorClosed closed) { gNetClosed = closed; }

void ShowNetGolferEditor(const char* name) {
  TMA_EventHandlerList* previous = CurrentScreen;
  const std::string kept = name ? name : "";
  CurrentScreen = nullptr;  // the net screen stays alive under the editor
  auto* editor = new TGolferEditADV(name ? kept.c_str() : nullptr, false, true);
  editor->previous = previous;
  CurrentScreen = editor;
  editor->DrawAll(0);
}

void ShowGolferEditor(const char* name, int fromMainMenu) {
  TMA_EventHandlerList* previous = CurrentScreen;
  // Copied before the menu is taken down, since the name may point into memory that goes with it.
  // Afterwards name is just compared with null.
  std::string kept = name ? name : "";
  if (fromMainMenu) {
    // From the main menu: the menu goes, and comes back when the editor closes.
    ReplaceCurrentScreen(nullptr);
    // Null makes CloseGolferEditor put up a new main menu.
    previous = nullptr;
  }
  CurrentScreen = nullptr;  // the previous screen stays alive under the editor
  auto* editor = new TGolferEditADV(name ? kept.c_str() : nullptr, fromMainMenu != 0);
  editor->previous = previous;
  CurrentScreen = editor;
  editor->DrawAll(0);
}
