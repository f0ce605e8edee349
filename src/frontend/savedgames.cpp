/*
 * Lists the saved games and makes the selected one the program's current game, so that the card
 * and the description need only draw the current game. On opening, the player's own game is set
 * aside together with its number; each selection then loads a file in its place. Resuming drops
 * the game set aside, while leaving in another way lets the screen's destructor bring it back. The
 * own game must be set aside before the list is filled, because filling deletes the current game
 * for each file it tries.
 */
#include "frontend/savedgames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/gameapp.h"
#include "course/catalogue.h"
#include "course/preferences.h"
#include "course/savedfiles.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/frontend.h"
#include "frontend/graphicbutton.h"
#include "frontend/scorecard.h"
#include "golf/game.h"

TSavedGamesADV* SavedGamesScreen = nullptr;
CScoreCardDlg* SavedGameCard = nullptr;

namespace {

constexpr const char* kNoSavedGames = "There are no saved games.";
constexpr int32_t kDescX = 275, kDescY = 380, kDescLinesY = 413;
constexpr MARect kDescriptionArea{275, 380, 585, 616};

// The game of before, put aside while the saved games stand in for it, and the saved game it was numbered by.
std::unique_ptr<TGame> gGameBefore;
// Kept apart from the pointer, which may be null for a good reason: the player may have had no
// game when the screen opened, and that state is restored too.
bool gGameAside = false;
int gNumberBefore = 0;
std::vector<std::string> gDamagedGames;  // found by the last filling of the list, not yet told

const char* ModeName(int mode) {
  switch (mode) {
    case kModeStroke: return "Stroke play";
    case kModePractice: return "Practice";
    case kModeTournament: return "Tournament";
    case kModeSkins: return "Skins Game";
    case kModeShootout: return "Shoot-Out";
    case kModeMatchPlay: return "Match play";
    case kModeFourBall: return "Four Ball";
    case kModeFoursome: return "Foursomes";
    default: return "";
  }
}

int EntryNumber(const ListEntry* entry) { return entry ? entry->value : 0; }

// The saved game of an entry made current: false when its file no longer loads (no game is current then).
bool LoadEntry(const ListEntry* entry) {
  // Done even for a null entry, so that an empty selection leaves no game current instead of the
  // one from the row before.
  DeleteCurrentGame();
  return entry && LoadSavedGame(EntryNumber(entry)) == 0 && CurrentGame();
}

// Works once per opening: the flag is cleared here and by a resume, after which a further call
// changes nothing.
void RestoreGameBefore() {
  if (!gGameAside) return;
  DeleteCurrentGame();
  ReplaceCurrentGame(std::move(gGameBefore));
  gGameAside = false;
  // The number was taken together with the game in ShowSavedGamesScreen and goes back with it.
  SetLastSavedGameNumber(gNumberBefore);
  if (TGame* g = CurrentGame()) {
    if (g->courseNumber >= 0) g->SetCurrentCourse(g->courseNumber);
    else g->SetCurrentCourseByName(g->courseName.c_str());
  }
}

// The screen and its card go; unless a game was resumed, the game of before comes back.
void CloseScreenAndCard() { ReplaceCurrentScreen(nullptr); }

// Wipes whatever was drawn in the rectangle by copying the same part of the background over it.
void RestoreFromBackground(const MARect& r) {
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  if (background && drawn) BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
}

// The card and description follow the game now current.
void ShowCurrentGame() {
  TSavedGamesADV* s = SavedGamesScreen;
  if (!s) return;
  TGame* g = CurrentGame();
  if (SavedGameCard) {
    SavedGameCard->RefreshScoresButton();
    // Opens the half that holds the hole being played. Holes count from 0, so 8 (the ninth) shows
    // the front nine and 9 the back; without a game it is the front.
    SavedGameCard->SetFrontNine(!g || g->state.hole < 9 ? 1 : 0);
  }
  // EraseAll puts the background back over the whole screen first, so nothing of the previous
  // game's card or description stays under the new one.
  s->EraseAll(0);
  s->DrawAll(0);
}

}  // namespace

std::string SavedGameDate(std::time_t saved) {
  std::tm local{};
  // Zero and negative times count as unknown and give the same empty text as a time that does not
  // convert.
  if (saved <= 0 || !localtime_r(&saved, &local)) return "";
  char text[16];
  // The year's last two digits: "1/31/26", never the years since 1900 ("126").
  std::snprintf(text, sizeof text, "%d/%d/%2d", local.tm_mon + 1, local.tm_mday, (local.tm_year + 1900) % 100);
  return text;
}

// Builds up to four lines from the game's state and options. A stroke play game on state.hole 3
// with wind 1, gusts, fairways 0 and greens 0 gives "Stroke play at" and the course, then "Hole 4"
// and the date, "breezy, gusting winds" and "dry fairways, fast greens".
std::string DescribeSavedGame(const TGame& g, std::time_t saved) {
  std::string text = ModeName(g.mode);
  std::string course = g.courseName;
  CourseRecord record{};
  const int n = FindCourseByName(g.courseName.c_str());
  // The catalogue's title is preferred; the name kept in the game stands when the course is not
  // found or has no title.
  if (n >= 0 && GetCourseInfo(n, &record) == 0 && record.title[0]) course = record.title;
  // Only the part before '^' is shown. Without one, find gives npos and substr keeps the whole
  // text.
  text += " at " + course.substr(0, course.find('^'));
  text += "\n";
  char line[96];
  if (g.mode == kModeTournament) {
    // The rounds the tournament was set up with (one to four).
    std::snprintf(line, sizeof line, "%s %d of %d, ", "Round", g.state.round + 1, std::max<int>(1, g.state.lead));
    text += line;
  }
  std::snprintf(line, sizeof line, "%s %d, ", "Hole", g.state.hole + 1);
  text += line;
  const std::string date = SavedGameDate(saved);
  // Without a date the ", " written after the hole number is cut off again, so the line ends with
  // the number.
  if (!date.empty()) text += date;
  else text.resize(text.size() - 2);
  text += "\n";
  const uint32_t wind = g.GetOptionField(0), gusts = g.GetOptionField(1);
  const uint32_t fairways = g.GetOptionField(2), rough = g.GetOptionField(3), greens = g.GetOptionField(4);
  text += wind == 1 ? "breezy" : wind == 2 ? "strong" : wind == 0 ? "calm skies" : "";
  // Gusts count only when there is wind: with wind 0 the line is just "calm skies".
  if (wind && gusts) text += ", gusting";
  if (wind) text += " winds";
  text += "\n";
  if (fairways == 0) text += "dry fairways, ";
  if (fairways == 2) text += "damp fairways, ";
  if (rough == 1) text += "heavy rough, ";
  if (greens == 0) text += "fast greens, ";
  if (greens == 2) text += "slow greens, ";
  // Each condition brings its own ", ", so the last one is taken off. When no condition was worth
  // a word the text ends in a line break and nothing is cut.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, ", ") == 0) text.resize(text.size() - 2);
  return text;
}

// ---- the screen ------------------------------------------------------------------------------------------------

TSavedGamesADV::TSavedGamesADV() : TMenuADV("bgsaved.dct", "vex.fsh", 80, 80, MenuArchive()) {
  // Set before the card is built, because the card finds the screen through this pointer when it
  // hands over its buttons.
  SavedGamesScreen = this;
  // Names the base class's version: the override would also copy the background over the whole
  // drawn buffer.
  TMenuADV::EraseAll(0);
  resumeButton = AddPictureButton("teeoff.fsh", 629, 235, ResumeSavedGame, "Resume this saved game.", 1);
  list = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 144, 378, 110, 5, fonts[0], 0x1A0);
  list->entryHandler = OnSavedGameSelected;
  list->SetMenuSound(0);
  SetControlHelp(list, "Saved Games");
  AddHandler(list);
  deleteButton = AddPictureButton("butdelet.fsh", 202, 482, OnDeleteSavedGame, "Delete this saved game.", 1);
  AddTextButton("Main Menu", 535, 63, {'M', 'm', kKeyEscape}, OnSavedGamesMainMenu, "Return to Main Menu", 1,
                0xFF1010);
  helpText =
      "Saved Games\n\nThe list holds the games saved during rounds. Pick one (or move to it with the arrow keys) to "
      "see its description and score card; Tee off (or a double click, or Enter) resumes it.\n\nDelete removes the "
      "game's file after asking. Main Menu returns to the game you had.";
}

// The card takes its buttons out through SavedGamesScreen, so that pointer may be cleared only
// after the card is deleted. The game of before comes back last, when nothing here draws the
// current game any more.
TSavedGamesADV::~TSavedGamesADV() {
  // The card's buttons are in this screen's list: the card goes first.
  delete SavedGameCard;
  SavedGameCard = nullptr;
  if (SavedGamesScreen == this) SavedGamesScreen = nullptr;
  // Left without resuming (also at the program's end): the game of before comes back.
  RestoreGameBefore();
}

int TSavedGamesADV::OnIdle() {
  // Asks only for a selected row, not for a loaded game; ResumeSavedGame checks the game itself.
  EnableWhile(resumeButton, list->Current() != nullptr);
  return TMenuADV::OnIdle();
}

void TSavedGamesADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  DrawLabel(titleFonts[2], titleFonts[2], "Saved Games", 147, 105, 0xAA0000, 0x3F3F3F, nullptr, false, true);
  if (SavedGameCard) SavedGameCard->DrawAll(0);
  DrawSavedGameDescription(list->Current());
}

void TSavedGamesADV::EraseAll(int flag) {
  TMenuADV::EraseAll(flag);
  RestoreFromBackground(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
}

void TSavedGamesADV::OnKeyDown(uint16_t code) {
  TMenuADV::OnKeyDown(code);
  // The base class has handled the key by now, so `current` is already the control that Tab moved
  // to.
  if (code != kKeyTab || current != list) return;
  list->Select(list->TopRow(), false);
  // Called by hand so that the game loaded matches the row just selected.
  OnSavedGameSelected(list, list->Current());
  list->Erase(0);
  list->Draw(0);
}

// The entry gives only the caption and the save time; the rest is read from the current game. The
// entry must therefore have been loaded first, as OnSavedGameSelected does.
void TSavedGamesADV::DrawSavedGameDescription(const ListEntry* entry) {
  TGame* g = CurrentGame();
  ImageRecord* drawn = DrawnImage();
  if (!entry || !drawn) return;
  FontSelect(fonts[2], drawn, kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 0);
  FontDrawText(kDescX, kDescY, entry->text.c_str());
  if (g) {
    FontSelect(fonts[0], drawn, kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 0);
    const std::string text = DescribeSavedGame(*g, static_cast<std::time_t>(SavedGameTime(EntryNumber(entry))));
    const int32_t line = FontHeight() + 2;
    int32_t y = kDescLinesY;
    // Draws the text piece by piece between line breaks. For "ab\ncd" the pieces start at 0 and 3;
    // the last sets `from` to 6, past the size of 5, which ends the loop.
    for (size_t from = 0; from <= text.size();) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      FontDrawTextCount(kDescX, y, text.c_str() + from, static_cast<int32_t>(end - from));
      y += line;
      from = end + 1;
    }
  } else {
    FontSelect(fonts[0], drawn, kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 0);
    FontDrawText(kDescX, kDescLinesY, "This saved game can no longer be read.");
  }
  if (SavedGameCard) SavedGameCard->RefreshScoresButton();
  AddDirtyRect(kDescriptionArea);
}

// ---- the flow ------------------------------------------------------------------------------------------------------

bool AddToSavedGamesScreen(TGenericControlADV* control) {
  if (!SavedGamesScreen || !control) return false;
  SavedGamesScreen->AddHandler(control);
  return true;
}

void RemoveFromSavedGamesScreen(TGenericControlADV* control) {
  // The control is freed only if the screen's list really gave it up.
  if (SavedGamesScreen && control && SavedGamesScreen->RemoveHandler(control)) delete control;
}

void RedrawSavedGamesScreen() {
  if (SavedGamesScreen) SavedGamesScreen->DrawAll(0);
}

// Tests each file by loading it in full, so the current game is lost and the last file tried may
// be left current. Callers must follow with OnSavedGameSelected to load the selected row. Captions
// count only the readable files while the entry keeps the file's number: files 3, 5 and 8 with 5
// damaged become "Game #1" (3) and "Game #2" (8).
void FillSavedGamesList() {
  TSavedGamesADV* s = SavedGamesScreen;
  if (!s) return;
  int k = 0;
  for (const SavedGameEntry& e : ListSavedGames()) {
    DeleteCurrentGame();
    // A file that does not load is left out, and named to the player once it is up.
    std::string error;
    if (LoadSavedGame(e.number, &error) != 0) {
      gDamagedGames.push_back(error.empty() ? e.file + ": cannot be read" : error);
      continue;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s #%d", "Game", ++k);
    s->list->Add(text, e.number);
  }
  if (s->list->Size() > 0) s->list->Select(s->list->Size() - 1, false);
}

namespace {
void TellDamagedGames() {
  std::vector<std::string> damaged;
  damaged.swap(gDamagedGames);
  TellDamagedFiles("saved game", damaged, damaged.size() == 1 ? "It is left out." : "They are left out.");
}
}  // namespace

void OnSavedGameSelected(TListBoxADV* list, ListEntry* entry) {
  if (!SavedGamesScreen) return;
  LoadEntry(entry);
  if (entry && list && (list->inputBits & (8 | 0x10))) {
    // Cleared before the call, since a successful resume closes the screen that holds this list;
    // nothing here may touch the list afterwards.
    list->inputBits = 0;
    ResumeSavedGame(nullptr);
    return;
  }
  ShowCurrentGame();
}

// The checks that can stop a resume all come before the screen is closed and the game of before is
// dropped, so a failure leaves the player on the list with nothing lost.
void ResumeSavedGame(TGenericControlADV* control) {
  TGame* g = CurrentGame();
  if (!g || !SavedGamesScreen) {
    RedrawControl(control);
    return;
  }
  if (!g->SetCurrentCourseByName(g->courseName.c_str()) && g->courseNotFound) {
    ShowMessageDialog("This file refers to a course that is not currently installed. Please install the course "
                      "before loading this file.",
                      1, 1, nullptr, 0, nullptr);
    RedrawControl(control);
    return;
  }
  CourseRecord record{};
  if (const int code = GetCourseInfo(g->courseNumber, &record)) ShowErrorBox(code, false);
  // The failures below start the menu sounds again, because the menu stays open.
  Svc().sound->FadeMenuSounds();
  // The golfers' animations and the course's data must both be reachable (their disc asked for).
  if (!PrepareGolferData() || !EnsureCourseData(1)) {
    Svc().sound->StartMenuSounds();
    RedrawControl(control);
    return;
  }
  char courseFile[MAX_PATH];
  // The file is named by the part of the course name before '^': a name "A^B" gives "A.DAT".
  std::snprintf(courseFile, sizeof courseFile, "%s.DAT", g->courseName.substr(0, g->courseName.find('^')).c_str());
  if (const int code = LoadCourseFile(courseFile)) {
    // No round starts over a course that did not load: the list stays.
    ShowErrorBox(code, false);
    Svc().sound->StartMenuSounds();
    RedrawControl(control);
    return;
  }
  // The menus' music stops for the round unless music is wanted in play too.
  if (Svc().sound->CheckMusicDisc(0) && !(SoundSettings() & kSoundMusic)) Svc().sound->StopMusic();
  // The saved game goes on; the game of before is not brought back.
  gGameBefore.reset();
  // Must be cleared before the screen closes: its destructor calls RestoreGameBefore, which would
  // otherwise delete the very game being resumed.
  gGameAside = false;
  CloseScreenAndCard();
  MainMenuScreen = nullptr;
  TeeOffButton = nullptr;
  WriteLogLine("Saved game resumed");
  g->StartHole();
}

void OnDeleteSavedGame(TGenericControlADV*) {
  TSavedGamesADV* s = SavedGamesScreen;
  ListEntry* entry = s ? s->list->Current() : nullptr;
  if (!entry) return;
  char question[64];
  std::snprintf(question, sizeof question, "%s %s?", "Delete", entry->text.c_str());
  ShowConfirmDialog(question, DeleteSelectedSavedGameFile, nullptr);
  // Fetched again, as the screen may have gone while the question was up.
  s = SavedGamesScreen;
  if (!s) return;
  const int row = s->list->RowOf(s->list->Current());
  s->list->Clear();
  FillSavedGamesList();
  const int size = s->list->Size();
  // Keeps the place in the list. After deleting row 1 of four, row 1 is selected again and holds
  // the next game; after deleting row 3, the limit of size - 1 gives row 2. An empty list gets -1,
  // no row.
  s->list->Select(size == 0 ? -1 : std::min(row, size - 1), false);
  OnSavedGameSelected(s->list, s->list->Current());
  if (size == 0) {
    // The last saved game is gone: back to the game of before and the main menu.
    CloseScreenAndCard();
    ShowConfirmDialog(kNoSavedGames, nullptr, nullptr);
    ShowMainMenu();
  }
}

void DeleteSelectedSavedGameFile() {
  TSavedGamesADV* s = SavedGamesScreen;
  ListEntry* entry = s ? s->list->Current() : nullptr;
  if (!entry) return;
  // The loaded game goes together with its file; OnDeleteSavedGame loads another once the list is
  // filled again.
  DeleteCurrentGame();
  DeleteSavedGame(EntryNumber(entry));
}

void OnSavedGamesMainMenu(TGenericControlADV*) {
  // Nothing was resumed, so closing the screen also brings back the game of before, ahead of the
  // main menu.
  CloseScreenAndCard();
  ShowMainMenu();
}

void ShowSavedGamesScreen(TGenericControlADV*) {
  if (ListSavedGames().empty()) {
    ShowConfirmDialog(kNoSavedGames, nullptr, nullptr);
    RedrawMainMenu();
    return;
  }
  // Skipped when a game is already aside, so that a saved game being looked at is never taken for
  // the player's own.
  if (!gGameAside) {
    gNumberBefore = LastSavedGameNumber();
    gGameBefore = TakeCurrentGame();
    gGameAside = true;
  }
  ReplaceCurrentScreen(nullptr);
  MainMenuScreen = nullptr;
  TeeOffButton = nullptr;
  // The screen comes before the card, whose buttons join the screen's handlers as it is built.
  auto* screen = new TSavedGamesADV();
  SavedGameCard = new CSavedGameScoreCardDLG();
  SavedGameCard->redrawOnDestroy = false;
  CurrentScreen = screen;
  FillSavedGamesList();
  Svc().sound->StartMenuSounds();
  // Loads the selected game, which filling the list does not guarantee to be the current one, and
  // draws the screen with it.
  OnSavedGameSelected(screen->list, screen->list->Current());
  AddDirtyRect(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
  TellDamagedGames();
}
