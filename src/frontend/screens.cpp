// The courses screen and the golfer selection screen.
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "course/catalogue.h"
#include "course/roster.h"
#include "framework/core/bigfileio.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/fontmgr.h"
#include "app/gameapp.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"
#include "frontend/gamemodes.h"
#include "frontend/listbox.h"
#include "frontend/screens.h"

#include "golf/game.h"
#include "golf/golferfile.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

namespace {


// Keeps what stands before the first "^": "Oak Hill^North" gives "Oak Hill". Without a "^", find
// gives npos and substr returns the whole title. The title must not be null, since a string is
// built from it.
std::string ShortTitle(const char* title) {
  std::string t = title;
  return t.substr(0, t.find('^'));
}

}  // namespace

// ---- courses -------------------------------------------------------------------------------------------------------

TCoursesADV* CoursesScreen = nullptr;

TCoursesADV::TCoursesADV() : TMenuADV("bgcourse.dct", "vex.fsh", 80, 80, MenuArchive()) {
  TGame* g = CurrentGame();
  // Taken before the player can pick anything, because SelectCourse changes the game's course at
  // once. OnCancel goes back to this name; without a game it is empty.
  rememberedCourse = g ? g->courseName : "";
  AddTextButton("Cancel", 296, 63, {'c', kKeyEscape}, OnCancel, "Return to previous screen without saving changes", 2,
                0x00AA00);
  AddTextButton("Main Menu", 550, 63, {'m'}, OnMainMenu, "Return to Main Menu, saving changes", 1, 0x00AA00);
  list = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 450, 135, 300, 8, fonts[2], 0x1A0);
  list->entryHandler = OnCourseClicked;
  list->SetMenuSound(1);
  SetControlHelp(list, "Available courses to play");
  AddHandler(list);
  FillCourseList(list);
  LoadCourseDescription();
  LoadLogo();
  helpText =
      "Courses\n\nThe list shows the courses installed on this computer. Click a course (or move to it with the "
      "arrow keys) to see its logo and description; the choice takes effect at once.\n\nMain Menu keeps the "
      "course for the next game; Cancel returns to the course that was chosen before.";
}

TCoursesADV::~TCoursesADV() {
  // Cleared only when it still points to this screen, so destroying an older instance cannot wipe
  // out the pointer to a newer one.
  if (CoursesScreen == this) CoursesScreen = nullptr;
  if (logo) MemFreeHandle(logo);
}

// The game's course is the current entry.
void TCoursesADV::FillCourseList(TListBoxADV* into) {
  into->Clear();
  const int n = GetCourseCount();
  for (int i = 0; i < n; ++i) {
    CourseRecord r{};
    // The row carries the catalogue index as its value, and SelectCourse hands that value back to
    // GetCourseInfo and SetCurrentCourse. A course whose record cannot be read gets no row.
    if (GetCourseInfo(i, &r) == 0) into->Add(ShortTitle(r.title), i);
  }
  TGame* g = CurrentGame();
  into->Select(g ? FindCourseByName(g->courseName.c_str()) : -1, false);
}

// Erases the old rows before the entries change, then draws the new ones. The selection comes from
// the game's current course, so a caller that goes back to another course must do so first.
void TCoursesADV::RefillCourseList() {
  list->Erase(0);
  FillCourseList(list);
  list->Draw(0);
  UpdateScreen();
}

void TCoursesADV::LoadLogo() {
  if (logo) MemFreeHandle(logo);
  // Zeroed before the early return below, so that without a game neither the destructor nor the
  // next load frees the same handle twice.
  logo = 0;
  TGame* g = CurrentGame();
  if (!g) return;
  PathRecord folder = Folders().root;
  PathAppend(&folder, "DATA");
  PathAppend(&folder, "COURSES");
  PathAppend(&folder, g->courseName.c_str());
  // Through the scene's loader, which names a logo that is there but damaged.
  logo = Svc().scene->LoadShapeFile(&folder, "Logo.fsh");
}

// Erases first, lets the menu draw its controls, then puts the description, the logo and the title
// on top. SelectCourse calls it after every change of course that it carries through or takes
// back.
void TCoursesADV::DrawAll(int flag) {
  EraseAll(0);
  TMenuADV::DrawAll(flag);
  const MARect box{152, 300, 392, 518};
  if (fonts[1]) {
    FontSelect(fonts[1], DrawnImage(), kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 1);
    FontDrawTextWrapped(0, CourseBlurb().c_str(), box, FontHeight() + 2);
  }
  AddDirtyRect(box);
  // The logo by its hot spot.
  const uint8_t* file = logo ? static_cast<const uint8_t*>(MemLock(logo)) : nullptr;
  // The file is checked against the size of its memory block before its first shape is looked up.
  // If there is no logo or the check fails, shape stays null and the rest of the screen is still
  // drawn.
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(logo)) == 1 ? locateshapenum(file, 0) : nullptr;
  ImageRecord* drawn = DrawnImage();
  if (shape && drawn && drawn->window && setwindow(drawn->window)) {
    drawshapetrans(shape, 150, 138);
    releasewindow();
    // The shape is drawn with its hot spot at (150, 138), so its top left corner is that point
    // less the hot spot's offset. An 80 x 60 shape with its hot spot at (40, 30) dirties (110,
    // 108) to (190, 168).
    const int32_t l = 150 - shapecentrex(shape), t = 138 - shapecentrey(shape);
    AddDirtyRect(MARect{l, t, l + shapewidth(shape), t + shapeheight(shape)});
  }
  // Unlocked only here because shape points into the locked block and is read up to the dirty
  // rectangle above.
  if (file) MemUnlock(logo);
  DrawLabel(titleFonts[2], titleFonts[2], "Courses", 175, 105, 0x00AA00, 0x3F3F3F, nullptr, false, true);
}

void TCoursesADV::OnKeyDown(uint16_t code) {
  if (code != kKeyTab) {
    TMenuADV::OnKeyDown(code);
    return;
  }
  // The selection is dropped before the menu moves the focus, so the list shows a chosen row only
  // if it is the control that receives the focus. The list is then redrawn in either case.
  list->Select(-1, false);
  TMenuADV::OnKeyDown(code);
  if (current == list) list->Select(list->TopRow(), true);
  list->Erase(0);
  list->Draw(0);
}

void TCoursesADV::OnCourseClicked(TListBoxADV* list, ListEntry* entry) {
  if (auto* screen = list ? list->Owner<TCoursesADV>() : nullptr) screen->SelectCourse(entry);
}

// Switches the game to the new course first and then tries to get its data, going back to the
// previous course if that fails. The logo is loaded only after success, so until then the old one
// is still in memory.
void TCoursesADV::SelectCourse(ListEntry* entry) {
  TGame* g = CurrentGame();
  if (!entry || !g) return;
  CourseRecord r{};
  if (GetCourseInfo(entry->value, &r) != 0) return;
  // Picking the course already in use does nothing, which saves a reload and a redraw. Folder
  // names are compared without regard to case.
  if (strcasecmp(r.folder, g->courseName.c_str()) == 0) return;
  // A copy, because SetCurrentCourse on the next line changes the game's course and the way back
  // needs the old name.
  const std::string previous = g->courseName;
  g->SetCurrentCourse(entry->value);
  // A course whose data cannot be had (its disc prompt cancelled) leaves the previous course chosen.
  if (!EnsureCourseData(1) || LoadCourseDescription() == ERR_USERABORT) {
    // The game goes back first, because the description, the logo and the refilled list below all
    // follow the game's current course.
    g->SetCurrentCourseByName(previous.c_str());
    EnsureCourseData(0);
    // Loaded again because the failed attempt may already have got as far as loading the new
    // course's description.
    LoadCourseDescription();
    // A course refused as damaged has left the catalogue (the player was told): the list follows it, so it cannot
    // be picked again and the other entries keep their places.
    if (FindCourseByName(r.folder) < 0) {
      RefillCourseList();
      LoadLogo();
    } else {
      // The course is still in the catalogue, so only the highlight has to move back. The logo was
      // not touched and still belongs to the previous course.
      list->Select(FindCourseByName(previous.c_str()), false);
    }
    DrawAll(0);
    return;
  }
  LoadLogo();
  DrawAll(0);
}

void TCoursesADV::OnMainMenu(TGenericControlADV*) {
  // The last game is kept with the holes it was practising; the game goes on from the courses screen playing
  // hole 1 alone, since the new course's holes differ.
  SaveLastGame();
  if (TGame* g = CurrentGame(); g && g->mode == kModePractice) {
    // The mask holds one bit per hole, so 1 stands for hole 1 alone. It is set after the save
    // above, which therefore keeps the holes that were being practised.
    if (auto* practice = dynamic_cast<TPracticeGame*>(g)) practice->SetHoleMask(1);
    ResetPracticeMenuChoice();
  }
  ShowMainMenu();
}

void TCoursesADV::OnCancel(TGenericControlADV* control) {
  auto* screen = control->Owner<TCoursesADV>();
  // Undoes every choice made on this screen, since each took effect at once. The description is
  // loaded after this so that it matches the restored course. Unlike OnMainMenu, this path does
  // not save the last game.
  if (screen && CurrentGame()) CurrentGame()->SetCurrentCourseByName(screen->rememberedCourse.c_str());
  LoadCourseDescription();
  ShowMainMenu();
}

void ShowCoursesScreen(TGenericControlADV*) {
  // The screen opens on a course whose data is here without a disc: the current one, else the first such.
  if (TGame* g = CurrentGame(); g && !EnsureCourseData(0)) {
    const std::string current = g->courseName;
    bool found = false;
    for (int i = 0; i < GetCourseCount() && !found; ++i) {
      CourseRecord r{};
      if (GetCourseInfo(i, &r) != 0) continue;
      // Each candidate has to become the current course, because EnsureCourseData works on the
      // current one. The loop ends with the game on the first course that passes, and the screen
      // built below remembers that one for Cancel.
      g->SetCurrentCourse(i);
      found = EnsureCourseData(0) != 0;
    }
    // No course has its data at hand: the game gets its former course back and the screen does not
    // open.
    if (!found) {
      g->SetCurrentCourseByName(current.c_str());
      return;
    }
  }
  auto* screen = new TCoursesADV();
  ReplaceCurrentScreen(screen);
  CoursesScreen = screen;
}

// ---- golfers -------------------------------------------------------------------------------------------------------

TGolfersScreenADV* GolfersScreen = nullptr;

namespace {

// Gives an empty string when the path cannot be put together.
std::string PlayersPath() {
  char path[MAX_PATH];
  return PathJoin(&Folders().players, nullptr, path, sizeof path) ? path : "";
}

// Filled by AddGolferFileEntry and emptied by ShowGolfersScreen. A damaged file met through
// AddUserGolfer also lands here and is told the next time the screen opens.
std::vector<std::string> gDamagedGolfers;  // golfer files the list left out, told once the screen is up

// The enumeration goes on while this returns non-zero: every file is looked at.
int AddGolferFileEntry(const char* file, void* context) {
  auto* list = static_cast<TListBoxADV*>(context);
  std::string name = file;
  const size_t dot = name.rfind('.');
  // Only the last dot counts, and case does not matter: "A.Smith.AMT" passes and becomes
  // "A.Smith", while a name without a dot is skipped.
  if (dot == std::string::npos || strcasecmp(name.c_str() + dot, ".amt") != 0) return 1;
  name.resize(dot);
  playerInfo_s record;
  std::string why;
  const int loaded = LoadGolferFile(PlayersPath(), name.c_str(), record, &why);
  // A damaged file is noted with its reason; any other failure to load is passed over silently.
  // Neither gets a row.
  if (loaded == kGolferFileDamaged) gDamagedGolfers.push_back(GolferFilePath(PlayersPath(), name.c_str()) + ": " + why);
  if (loaded != kGolferFileOk) return 1;
  // Network golfers are not listed here.
  if (record.flags & 0x100) return 1;
  // The row shows the name from the record, and later calls build the file name from that text, so
  // a golfer's file has to be named after the golfer. The value is the model, which DrawAll uses
  // as a roster slot to find the picture.
  list->Add(record.name, static_cast<int32_t>(record.model), true);
  return 1;
}

}  // namespace

namespace {
constexpr uint8_t kLoop = TShellAnimADV::kLoop, kBackForth = TShellAnimADV::kBackAndForth;
using Img = TGraphicButtonADV::Image;
}  // namespace

TGolfersScreenADV::TGolfersScreenADV() : TMenuADV("bggolfer.dct", "vex.fsh", 80, 80, MenuArchive()) {
  if (const WindowDesc* working = RoleImage(kRoleErase)->window) {
    // A private copy of the background, taken before any golfer's picture or name is drawn into
    // it. DrawAll starts from this copy each time; if it cannot be created, that restoring step is
    // skipped.
    cleanBackground_ = trycreatewindowadr(working->width, working->height, 16);
    if (cleanBackground_) CopyWindowArea(cleanBackground_, 0, 0, working, 0, 0, working->width, working->height);
  }
  LoadGolferPictures();
  const auto list = [&](int32_t x, int32_t y, int32_t w, int32_t rows, uint32_t style, const char* help,
                        void (*onClick)(TListBoxADV*, ListEntry*)) {
    TListBoxADV* l = AddListBox(x, y, w, rows, fonts[0], style, onClick);
    l->SetMenuSound(1);
    SetControlHelp(l, help);
    return l;
  };
  PathRecord* menus = MenuArchive();
  users = list(276, 174, 186, 6, 0x1A0, "User created golfers", OnUserListClick);
  PathRecord players = Folders().players;
  FindFiles(&players, AddGolferFileEntry, users);
  // A folder in a golfer file's place is named with the damaged files.
  FindFolders(&players, "*.amt", AddGolferFileEntry, users);
  deleteButton = AddGraphicButton(OnDeleteClick, "Permanently delete the selected golfer", 1);
  deleteButton->SetImageInArchive(Img::kNormal, menus, "butdelet.fsh", 317, 288, kLoop, 0, 2);
  // The other states reuse the movie loaded for the normal one instead of loading it again, and
  // are left unset when there is none.
  if (TShapeMovie* m = deleteButton->MovieOf(Img::kNormal)) {
    deleteButton->SetImage(Img::kDisabled, m, 317, 288, kLoop, 0, 1);
    deleteButton->SetImage(Img::kHighlight, m, 317, 288, kLoop, 0, 3);
    deleteButton->SetImage(Img::kPressed, m, 317, 288, kLoop, 0, 3);
  }
  setupButton = AddGraphicButton(OnSetupClick, "Change the selected golfer's clubs and settings", 1);
  setupButton->SetImageInArchive(Img::kNormal, menus, "golfrs-c.fsh", 370, 288, kLoop, 0, 4);
  setupButton->SetImageInArchive(Img::kDisabled, menus, "golfrs-b.fsh", 370, 288, kLoop, 0, 4);
  setupButton->SetImageInArchive(Img::kHighlight, menus, "golfrs-e.fsh", 370, 288, kLoop, 0, 4);
  if (TShapeMovie* m = setupButton->MovieOf(Img::kHighlight)) setupButton->SetImage(Img::kPressed, m, 370, 288, kLoop, 0, 4);
  pros = list(276, 357, 186, 6, 0x1A0, "Pro computer controlled golfers", OnProListClick);
  // Has to come before the game's players are put into the group below, because they are looked up
  // in this list and in the user list to disable their rows there.
  FillGolferList();
  AddGroupButtons(OnAddClick, OnRemoveClick, 462, 171, &addButton, &removeButton);
  selected = list(515, 176, 175, 4, 0x1A4, "Currently selected players", OnSelectedListClick);
  if (TGame* g = CurrentGame())
    for (int s = 0; s < TPlayerList::kSlots; ++s) {
      const TPlayer* p = g->players->GetPlayer(s);
      if (!p || !(p->flags & kGolferTakesPart)) continue;
      // Stays -1 for a player found in neither list, for example one whose file is gone; that
      // player still gets a row in the group.
      int32_t value = -1;
      // A name present in both lists is disabled in both, but the value comes from the first
      // match, and the professionals are searched first.
      for (TListBoxADV* source : {pros, users})
        if (ListEntry* e = source->Find(p->name); e && value < 0) {
          e->enabled = false;
          value = e->value;
        }
      selected->Add(p->name, value);
    }
  profileButton = AddGraphicButton(OnProfileClick, "View the selected golfer's profile and statistics", 1);
  profileButton->SetImageInArchive(Img::kNormal, menus, "butprofl.fsh", 561, 320, kBackForth, 0, 1);
  if (TShapeMovie* m = profileButton->MovieOf(Img::kNormal))
    profileButton->SetImage(Img::kHighlight, m, 561, 320, kLoop, 15, 0);
  newGolferButton = AddGraphicButton(OnNewGolferClick, "Create and add a new player to the list", 1);
  newGolferButton->SetImageInArchive(Img::kNormal, menus, "butsetup.fsh", 480, 400, kBackForth, 0, 1);
  if (TShapeMovie* m = newGolferButton->MovieOf(Img::kNormal))
    newGolferButton->SetImage(Img::kHighlight, m, 480, 400, kLoop, 15, 0);
  cancelButton = AddTextButton("Cancel", 311, 63, {'c', kKeyEscape}, OnGolfersCancelClick,
                               "Return to previous screen without saving changes", -1, 0x005DCE);
  mainMenuButton = AddTextButton("Main Menu", 523, 63, {'m'}, OnGolfersMainMenuClick,
                                 "Return to Main Menu, saving changes", -1, 0x005DCE);
  helpText =
      "Golfers\n\nPick up to four golfers for the next game. \"Play As\" lists the golfers you created, \"Play "
      "Against\" the professionals the computer plays. Select a golfer and click the arrow (or double-click it) to "
      "add it to the group; select a golfer of the group and click the other arrow to take it out.\n\nThe profile "
      "button shows a professional's biography or your golfer's statistics. The new-golfer button creates a golfer; "
      "the set-up button changes the selected golfer of yours, and the delete button removes its file.\n\nMain "
      "Menu keeps the group for the next game; Cancel keeps the previous one.";
}

TGolfersScreenADV::~TGolfersScreenADV() {
  if (GolfersScreen == this) GolfersScreen = nullptr;
  FreeGolferPictures();
  if (cleanBackground_) removewindow(cleanBackground_);
}

// Decides by name alone, so any name the roster knows counts as a professional. A null entry
// counts as a user golfer, which is why callers test for null themselves.
bool IsUserGolferEntry(const ListEntry* entry) { return !entry || FindRosterProfessional(entry->text.c_str()) < 0; }

void DeleteGolferFile(const char* name) {
  PathRecord players = Folders().players;
  FileDelete(&players, (std::string(name) + ".amt").c_str());
}

void TGolfersScreenADV::FillGolferList() {
  pros->Clear();
  // The professionals start at slot 4, so a roster of 10 covers slots 4 to 13, never going past
  // kRosterSlots. The slot number becomes the row's value, and slots that are empty or not present
  // are left out.
  for (int s = 4; s < GolferRosterSize() + 4 && s < kRosterSlots; ++s)
    if (const RosterSlot* r = GolferRosterSlot(s); r && r->present) pros->Add(r->name, s);
}

// Looks in the group first, then in the user golfers, then in the professionals. When nothing is
// selected it returns null and leaves the caller's list pointer as it was.
ListEntry* TGolfersScreenADV::GetCurrentGolferEntry(TListBoxADV** from) {
  for (TListBoxADV* l : {selected, users, pros})
    if (ListEntry* e = l->Current()) {
      if (from) *from = l;
      return e;
    }
  return nullptr;
}

void TGolfersScreenADV::UpdateGolferButtons() {
  TListBoxADV* from = nullptr;
  ListEntry* e = GetCurrentGolferEntry(&from);
  TGame* g = CurrentGame();
  const bool match = g && g->mode == kModeMatchPlay;
  const int n = selected->Size();
  // Depends on the golfer and not on the list, so a user golfer selected in the group can be set
  // up or deleted too.
  const bool user = e && IsUserGolferEntry(e);
  // Adding needs an entry from one of the two source lists and room in the group: four golfers, or
  // two in match play. With two selected, match play turns the button off while other modes leave
  // it on.
  const bool add = e && from != selected && n < 4 && !(match && n >= 2);
  const struct {
    TGraphicButtonADV* button;
    bool on;
  } wanted[] = {{removeButton, !add && e && from == selected && n > 0},
                {addButton, add},
                {setupButton, user},
                {profileButton, e != nullptr},
                {deleteButton, user}};
  // Only a button whose state changes is touched: one that stays usable keeps the focus under the pointer.
  for (const auto& w : wanted) {
    // The qualified call asks the base class itself and so passes by any override in the button's
    // class.
    if ((w.button->MA_EventHandler::IsShownAndEnabled() != 0) == w.on) continue;
    w.button->Erase(0);
    w.button->Enable(w.on ? 1 : 0, 0);
    w.button->Draw(0);
  }
}

void TGolfersScreenADV::OnKeyDown(uint16_t code) {
  if (code != kKeyTab) {
    TMenuADV::OnKeyDown(code);
    return;
  }
  // For Tab all three selections are cleared before the focus moves, so that only the list that
  // receives it ends up with a chosen row. Disabled rows are passed over; they are golfers already
  // in the group.
  FlushInput();
  for (TListBoxADV* l : {users, pros, selected}) l->Select(-1, false);
  UpdateGolferButtons();
  TMenuADV::OnKeyDown(code);
  // The list that took the focus shows its first enabled golfer.
  for (TListBoxADV* l : {users, pros, selected})
    if (current == l)
      for (int r = 0; r < l->Size(); ++r)
        if (l->At(r)->enabled) {
          l->Select(r, true);
          break;
        }
  DrawAll(0);
}

void TGolfersScreenADV::DrawAll(int flag) {
  UpdateGolferButtons();
  TListBoxADV* from = nullptr;
  // Points to an entry inside one of the lists, so code that removes an entry clears this first.
  // With nothing selected, the first row of the group, the user golfers or the professionals is
  // used, and it is null when all three are empty.
  shown = GetCurrentGolferEntry(&from);
  if (!shown) shown = selected->At(0) ? selected->At(0) : users->At(0) ? users->At(0) : pros->At(0);
  // The picture and the name go into the working background, made afresh from the clean one, so that whatever
  // erases over them (a list, a button, the menu's animation) puts them back.
  ImageRecord* working = RoleImage(kRoleErase);
  if (cleanBackground_ && working->window)
    CopyWindowArea(working->window, 0, 0, cleanBackground_, 0, 0, cleanBackground_->width, cleanBackground_->height);
  // The shown golfer's picture, scaled to 140 x 230, its hot spot at (134, 198).
  const RosterSlot* slot = shown ? GolferRosterSlot(shown->value) : nullptr;
  // One lookup serves both kinds of golfer, because a professional's value is its roster slot and
  // a user golfer's is its model.
  if (slot) DrawShapeFileScaled(GolferPicture(shown->value), 134, 198, 140, 230, true, working);
  if (shown) {
    // The name stays inside the portrait's box: a long one moves left, one wider than the box is cut.
    constexpr int32_t kBoxLeft = 60, kBoxRight = 252;
    // Selected without a destination, only so that the width below is measured in the font the
    // label is drawn with.
    FontSelect(titleFonts[1], nullptr, kAlignLeft, 0, 0, 0, 0);
    // A name 100 wide stays at 139, since 252 - 100 = 152 is further right. One 150 wide moves
    // left to 102. One 220 wide would start at 32, is held at 60, and is then cut to the 192 that
    // remain.
    const int32_t x = std::max(kBoxLeft, std::min<int32_t>(139, kBoxRight - FontStringWidth(shown->text.c_str(), 255)));
    const std::string name = FittingPrefix(shown->text, kBoxRight - x);
    DrawLabel(titleFonts[1], titleFonts[1], name.c_str(), x, 470, 0x005DCE, 0x3F3F3F, nullptr, false, true, working);
  }
  // Comes after the new picture and name are in the working background, since erasing copies from
  // there to the screen.
  EraseAll(0);
  TMenuADV::DrawAll(flag);
  DrawLabel(titleFonts[2], titleFonts[2], "Golfers", 177, 108, 0x005DCE, 0x3F3F3F, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Play As:", 295, 148, 0x005DCE, 0x3F3F3F, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Play Against:", 295, 330, 0x005DCE, 0x3F3F3F, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Selected Golfers", 495, 148, 0x005DCE, 0x3F3F3F, nullptr, false, true);
  AddDirtyRect(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
}

void TGolfersScreenADV::ListClicked(TListBoxADV* list, ListEntry* entry) {
  if (!entry) return;
  // One list has the current entry at a time.
  for (TListBoxADV* other : {users, pros, selected})
    if (other != list) other->Select(-1, false);
  // A double click or Enter presses the add (or remove) button: its click, then its handler.
  if (list->inputBits & (8 | 0x10)) {
    // The trigger leads to OnAddClick or OnRemoveClick, which check the selection again. A double
    // click with four golfers in the group does nothing; the match play limit is left to
    // OnAddClick.
    if (list == selected) removeButton->Trigger(0);
    else if (selected->Size() < 4) addButton->Trigger(0);
    // Cleared so that the same double click or Enter cannot press the button a second time.
    list->inputBits = 0;
  }
  DrawAll(0);
  UpdateGolferButtons();
  WriteLogLine(("Golfers list row chosen: " + entry->text).c_str());
}

void TGolfersScreenADV::OnUserListClick(TListBoxADV* list, ListEntry* entry) {
  if (auto* s = list->Owner<TGolfersScreenADV>()) s->ListClicked(list, entry);
}

void TGolfersScreenADV::OnProListClick(TListBoxADV* list, ListEntry* entry) {
  auto* s = list->Owner<TGolfersScreenADV>();
  if (!s) return;
  // A professional newly picked is introduced by the announcer over the fading ambience.
  if (entry && entry != s->shown) Svc().sound->PlayGolferFact(entry->text.c_str());
  // Has to follow the test above: ListClicked redraws the screen, which makes this entry the shown
  // one, and the announcer would then never see a new golfer.
  s->ListClicked(list, entry);
}

void TGolfersScreenADV::OnSelectedListClick(TListBoxADV* list, ListEntry* entry) {
  if (auto* s = list->Owner<TGolfersScreenADV>()) s->ListClicked(list, entry);
}

void TGolfersScreenADV::SetControlsActive(bool on) {
  for (MA_EventHandler* c : std::initializer_list<MA_EventHandler*>{
           users, pros, selected, addButton, removeButton, deleteButton, setupButton, profileButton, newGolferButton,
           cancelButton, mainMenuButton}) {
    c->Show(on ? 1 : 0, 0);
    c->Enable(on ? 1 : 0, 0);
  }
}

void ActivateGolferControls() {
  if (!GolfersScreen) return;
  GolfersScreen->SetControlsActive(true);
  // The call above enables every control whatever is selected, so the buttons that do not apply to
  // the current entry are turned off again here.
  GolfersScreen->UpdateGolferButtons();
}

void DeactivateGolferControls() {
  TGolfersScreenADV* s = GolfersScreen;
  if (!s) return;
  s->SetControlsActive(false);
  for (TGraphicButtonADV* b : {s->addButton, s->removeButton}) {
    b->Erase(0);
    b->Enable(0, 0);
    b->Draw(0);
  }
}

void RedrawGolfersScreen() {
  if (GolfersScreen) GolfersScreen->DrawAll(0);
}

// The record is read under the new name before the entry is touched, so a false return leaves the
// row unchanged. The value is renewed as well, since the golfer's model may have changed along
// with the name.
bool RenameGolferFileEntry(const char* name, ListEntry* entry) {
  playerInfo_s record;
  if (!name || !entry || LoadGolferFile(PlayersPath(), name, record) != kGolferFileOk || (record.flags & 0x100))
    return false;
  entry->text = name;
  entry->value = static_cast<int32_t>(record.model);
  return true;
}

void TGolfersScreenADV::OnAddClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  TListBoxADV* from = nullptr;
  ListEntry* e = s ? s->GetCurrentGolferEntry(&from) : nullptr;
  // Checked here as well as in UpdateGolferButtons, so the handler holds by itself: no golfer
  // already in the group, no name twice, no empty name and no fifth golfer.
  if (!e || from == s->selected || e->text.empty() || s->selected->Find(e->text) || s->selected->Size() >= 4) return;
  TGame* g = CurrentGame();
  if (g && g->mode == kModeMatchPlay && s->selected->Size() >= 2) return;
  // The row stays in its own list but cannot be chosen again until OnRemoveClick enables it.
  e->enabled = false;
  const std::string text = e->text;
  const int32_t value = e->value;
  from->Select(-1, false);
  s->selected->Add(text, value);
  s->DrawAll(0);
  WriteLogLine(("Golfer selected: " + text).c_str());
}

void TGolfersScreenADV::OnRemoveClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  ListEntry* e = s ? s->selected->Current() : nullptr;
  if (!e) return;
  for (TListBoxADV* source : {s->pros, s->users})
    if (ListEntry* src = source->Find(e->text)) {
      src->enabled = true;
      break;
    }
  // The shown entry is about to be removed from its list, so the pointer is dropped first; DrawAll
  // then picks another one to show.
  if (s->shown == e) s->shown = nullptr;
  s->selected->Remove(e);
  s->selected->Select(-1, false);
  s->DrawAll(0);
}

namespace {
// Holds the name between OnDeleteClick and the answer to its question, because
// DeleteGolferConfirmed takes no arguments.
std::string gDeleteName;
void RefreshGolfersScreen() {
  if (!GolfersScreen) return;
  GolfersScreen->UpdateGolferButtons();
  GolfersScreen->DrawAll(0);
}
void DeleteGolferConfirmed() {
  TGolfersScreenADV* s = GolfersScreen;
  if (!s) return;
  DeleteGolferFile(gDeleteName.c_str());
  // The golfer leaves the group and the user list. The game's own player is not touched here;
  // OnGolfersCancelClick or OnGolfersMainMenuClick deals with it when the screen is left.
  for (TListBoxADV* l : {s->selected, s->users})
    if (ListEntry* e = l->Find(gDeleteName)) {
      if (s->shown == e) s->shown = nullptr;
      l->Remove(e);
    }
  RefreshGolfersScreen();
}
}  // namespace

void TGolfersScreenADV::OnDeleteClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  ListEntry* e = s ? s->GetCurrentGolferEntry(nullptr) : nullptr;
  if (!e || !IsUserGolferEntry(e)) return;
  gDeleteName = e->text;
  char text[96];
  // A long name is cut to fit the message, but the deletion uses the whole name kept in
  // gDeleteName.
  std::snprintf(text, sizeof text, "Delete the golfer named %s?", gDeleteName.c_str());
  ShowConfirmDialog(text, DeleteGolferConfirmed, RefreshGolfersScreen);
}

// A professional gives a biography, a user golfer a page of statistics. A file that cannot be read
// gives an empty string, on which OnProfileClick opens no dialog.
std::string GolferProfileText(const char* name) {
  const int pro = FindRosterProfessional(name);
  if (pro >= 0) return RosterBiography(pro);
  playerInfo_s record;
  if (!name || LoadGolferFile(PlayersPath(), name, record) != kGolferFileOk) return "";
  // The statistics page's lines.
  char page[520];
  Svc().round->DrawStatisticsPage(record, page, sizeof page);
  return page;
}

void TGolfersScreenADV::OnProfileClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  ListEntry* e = s ? s->GetCurrentGolferEntry(nullptr) : nullptr;
  if (!e) return;
  const std::string text = GolferProfileText(e->text.c_str());
  if (text.empty()) return;
  ShowMessageDialog(text.c_str(), 1, 1, nullptr, 0, DialogSizeIndex() <= 2 ? "hal10b.ffn" : "hal12b.ffn");
  s->DrawAll(0);
}

void TGolfersScreenADV::OnSetupClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  ListEntry* e = s ? s->GetCurrentGolferEntry(nullptr) : nullptr;
  if (!e || FindRosterProfessional(e->text.c_str()) >= 0) return;
  // Copied so that the name handed to the editor does not depend on the list entry while the
  // controls are being shut off.
  const std::string name = e->text;
  Svc().sound->StopGolferFact();
  DeactivateGolferControls();
  ShowGolferEditor(name.c_str(), 0);
}

void TGolfersScreenADV::OnNewGolferClick(TGenericControlADV*) {
  Svc().sound->StopGolferFact();
  DeactivateGolferControls();
  // No name is passed here, where OnSetupClick passes the golfer to be changed.
  ShowGolferEditor(nullptr, 0);
}

bool TGolfersScreenADV::AddUserGolfer(const char* name) {
  const size_t before = static_cast<size_t>(users->Size());
  const std::string file = std::string(name) + ".amt";
  AddGolferFileEntry(file.c_str(), users);
  // AddGolferFileEntry returns 1 whatever happens, so success is read from the number of rows: 6
  // before and 7 after means the golfer was added.
  return static_cast<size_t>(users->Size()) > before;
}

void TGolfersScreenADV::OnGolfersCancelClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  TGame* g = CurrentGame();
  if (!s || !g) return;
  // Golfers whose files were deleted meanwhile leave the game.
  int remaining = 0;
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = g->players->GetPlayer(slot);
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    // Compares the game's players with the two source lists and not with the group, so changes
    // made to the group on this screen are dropped.
    if (s->users->FindItemByTextNoCase(p->name) || s->pros->FindItemByTextNoCase(p->name)) {
      ++remaining;
    } else {
      p->Reset();
      p->flags &= ~kGolferTakesPart;
    }
  }
  // With nobody left to play, the screen stays open so that the player can choose a new group and
  // leave through Main Menu.
  if (remaining == 0) {
    ShowConfirmDialog("Cannot cancel -- You have deleted all the players in the previous game.", nullptr, nullptr);
    s->DrawAll(0);
    return;
  }
  SaveLastGame();
  ShowMainMenu();
}

void TGolfersScreenADV::OnGolfersMainMenuClick(TGenericControlADV* control) {
  auto* s = control->Owner<TGolfersScreenADV>();
  TGame* g = CurrentGame();
  if (!s || !g) return;
  if (s->selected->Size() == 0) {
    ShowConfirmDialog("You need to have at least 1 player in the Selected Golfers list.", nullptr, nullptr);
    s->DrawAll(0);
    return;
  }
  // The old group and its play order are cleared before anyone is seated, so no former player
  // remains in a slot the new group does not fill.
  g->players->Reset();
  g->ResetPlayOrder();
  for (int i = 0; i < TPlayerList::kSlots; ++i) {
    // The row number becomes the player slot: two golfers in the group take slots 0 and 1, and the
    // remaining slots are skipped.
    ListEntry* e = s->selected->At(i);
    TPlayer* p = g->players->GetPlayer(i);
    if (!e || !p) continue;
    // A professional plays as its roster slot, a user golfer as the model its file names.
    const int pro = FindRosterProfessional(e->text.c_str());
    if (pro >= 0) {
      SeatProfessional(*g->players, i, pro, e->text.c_str());
      continue;
    }
    playerInfo_s record;
    LoadGolferFile(PlayersPath(), e->text.c_str(), record);
    p->SetGolfer(static_cast<int>(record.model), record);
    KeepRosterName(p, record);
    // A golfer of the player's own is played by a person, even when its file could not be read again.
    p->flags |= kGolferTakesPart | kGolferFlag5;
  }
  g->CourseChangedHook();
  // Saved after the seating, so that the last game holds the new group.
  SaveLastGame();
  ShowMainMenu();
}

void ShowGolfersScreen(TGenericControlADV*) {
  auto* screen = new TGolfersScreenADV();
  ReplaceCurrentScreen(screen);
  GolfersScreen = screen;
  std::vector<std::string> damaged;
  // The swap empties the shared list before the message is shown, so the same files are not told
  // again the next time the screen opens.
  damaged.swap(gDamagedGolfers);
  TellDamagedFiles("golfer file", damaged, damaged.size() == 1 ? "It is left out." : "They are left out.");
  WriteLogLine("Golfers screen opened");
}
