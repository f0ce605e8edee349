// The golfers screen and its editor: the list, the portrait and name, new and renamed golfers, levels and swing
// types, the clubs dialog, the statistics page.
// The front end as the program runs it: the installed providers, the demo installation's art and fonts, an
// 800 x 600 display, and mouse and keys sent through the program's window procedure.
#include <unistd.h>

#include <array>
#include <cmath>

#include "framework/core/commqueue.h"
#include "framework/core/registry.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "frontend/confirmdlg.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "net/sessmgr.h"
#include "platformlib/shapes/shapes.h"
#include "scene/random.h"
#include "screenfixture.h"

#include "course/preferences.h"
#include "winapi_registry.h"

TEST_F(ScreensTest, GoldenGolfersScreenWithAScrolledList) {
  TakePart(0, "Wren");
  ShowGolfersScreen(nullptr);
  SetCursorPos(10, 590);
  TListBoxADV* pros = GolfersScreen->pros;
  pros->Select(12, false);  // scrolled down to show it
  EXPECT_GT(pros->TopRow(), 0);
  GolfersScreen->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "golfers", 2, "frontend");
}

// A golfer's name under the portrait stays inside the portrait's box however long it is.
TEST_F(ScreensTest, ALongGolferNameStaysInsideThePortraitBox) {
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  SetCursorPos(10, 590);
  for (const char* name : {"Al", "Maximilian Featherstonehaugh the Third"}) {
    SCOPED_TRACE(name);
    GolfersScreen->users->Add(name, 0);
    GolfersScreen->users->Select(GolfersScreen->users->Size() - 1, false);
    GolfersScreen->DrawAll(0);
    WindowDesc* w = DrawnImage()->window;
    const uint16_t ink = Pixel565(0x005DCE);
    int inBox = 0, outside = 0;
    for (int32_t y = 466; y < 500; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      for (int32_t x = 40; x < 500; ++x)
        if (row[x] == ink) (x >= 60 && x < 256 ? inBox : outside)++;
    }
    EXPECT_GT(inBox, 0);
    EXPECT_EQ(outside, 0);
  }
}

// The shown golfer's portrait is scaled to 140 x 230 and placed by its hot spot, which lands on (134, 198).
TEST_F(ScreensTest, TheGolfersPortraitIsPlacedByItsHotSpot) {
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  SetCursorPos(10, 590);
  GolfersScreen->pros->Select(0, false);
  GolfersScreen->DrawAll(0);
  const int slot = GolfersScreen->pros->At(0)->value;
  const auto* file = static_cast<const uint8_t*>(MemLock(GolferPicture(slot)));
  ASSERT_NE(file, nullptr);
  const uint8_t* shape = locateshapenum(file, 0);
  ASSERT_NE(shape, nullptr);
  const int32_t w = shapewidth(shape), h = shapeheight(shape), cx = shapecentrex(shape), cy = shapecentrey(shape);
  MemUnlock(GolferPicture(slot));
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const int32_t left = 134 - (2 * cx * 140 + w) / (2 * w), top = 198 - (2 * cy * 230 + h) / (2 * h);
  // The demo's figure: its head's skin colour first shows 5 picture rows down, from 27 picture columns in.
  WindowDesc* screen = DrawnImage()->window;
  const uint16_t skin = Pixel565(0xE6BE96);
  int32_t first = -1, leftmost = 800;
  for (int32_t y = 150; y < 470; ++y)
    for (int32_t x = 0; x < 300; ++x)
      if (reinterpret_cast<const uint16_t*>(screen->pixels + y * screen->rowbytes)[x] == skin) {
        if (first < 0) first = y;
        leftmost = std::min(leftmost, x);
      }
  EXPECT_EQ(first, top + 5 * 230 / h);
  EXPECT_NEAR(leftmost, left + 27 * 140 / w, 2);
}

// The shown golfer's picture and name are drawn into the working background, so what erases over them puts them
// back; the next golfer's drawing starts from the clean background, so no earlier name stays in it.
TEST_F(ScreensTest, TheGolfersPortraitAndNameLieInTheWorkingBackground) {
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  SetCursorPos(10, 590);
  const auto count = [](uint16_t colour, int32_t y0, int32_t y1) {
    const WindowDesc* w = RoleImage(kRoleErase)->window;
    int n = 0;
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = 40; x < 260; ++x) n += reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x] == colour;
    return n;
  };
  const uint16_t skin = Pixel565(0xE6BE96), ink = Pixel565(0x005DCE);
  GolfersScreen->users->Add("Maximilian Featherstonehaugh", 0);
  GolfersScreen->users->Select(GolfersScreen->users->Size() - 1, false);
  GolfersScreen->DrawAll(0);
  const int longName = count(ink, 466, 500);
  EXPECT_GT(count(skin, 150, 466), 0) << "picture not in the background";
  EXPECT_GT(longName, 0) << "name not in the background";
  GolfersScreen->users->Select(-1, false);
  GolfersScreen->pros->Select(0, false);
  GolfersScreen->DrawAll(0);
  EXPECT_GT(count(skin, 150, 466), 0);
  const int shortName = count(ink, 466, 500);
  EXPECT_GT(shortName, 0);
  EXPECT_LT(shortName, longName) << "the earlier, longer name stayed in the background";
  // Erasing the whole screen puts the picture back as drawn.
  GolfersScreen->TMenuADV::EraseAll(0);
  const WindowDesc* screen = DrawnImage()->window;
  int skinOnScreen = 0;
  for (int32_t y = 150; y < 466; ++y)
    for (int32_t x = 40; x < 260; ++x)
      skinOnScreen += reinterpret_cast<const uint16_t*>(screen->pixels + y * screen->rowbytes)[x] == skin;
  EXPECT_EQ(skinOnScreen, count(skin, 150, 466));
}

TEST_F(ScreensTest, GoldenGolferEditorAndClubsDialog) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Ada Lark", 0);
  ASSERT_NE(GolferEditor, nullptr);
  SetCursorPos(10, 590);
  GolferEditor->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "editor", 2, "frontend");
  {
    playerInfo_s golfer;
    golfer.bag = 0x10000F;  // the woods and the putter
    golfer.SetClubPercent(1, 55);
    golfer.SetClubTrajectory(2, 4);
    TClubsDialogADV clubs(golfer);
    clubs.DrawAll(0);
    d3dtest::ExpectGolden(Shrunk(), "clubs", 2, "frontend");
  }
  TGolferEditADV::OnCancel(nullptr);
  EXPECT_EQ(CurrentScreen, GolfersScreen);
}

// The installation's golfers open the clubs dialog with the fourteen clubs they play with, each one marked.
TEST_F(ScreensTest, TheDemoGolfersCarryTheStandardBagInTheClubsDialog) {
  for (const char* name : {"Ada Lark", "Tom Reed"}) {
    SCOPED_TRACE(name);
    ShowGolferEditor(name, 0);
    ASSERT_NE(GolferEditor, nullptr);
    EXPECT_EQ(GolferEditor->golfer.bag, kStandardBag);
    {
      TClubsDialogADV clubs(GolferEditor->golfer);
      EXPECT_EQ(clubs.bagCount, 14);
      for (int club = 0; club <= kPutter; ++club)
        EXPECT_EQ(clubs.inBag[club] != 0, ((kStandardBag >> club) & 1) != 0) << club;
    }
    TGolferEditADV::OnCancel(nullptr);
  }
}

TEST_F(ScreensTest, GolfersScreenAddsRemovesAndWritesThePlayerList) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TGolfersScreenADV* s = GolfersScreen;
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->users->Find("Wren"), nullptr);
  ASSERT_GE(s->pros->Size(), 20);
  const auto pick = [&](TListBoxADV* list, const std::string& name, bool twice) {
    const int row = list->RowOf(list->Find(name));
    ASSERT_GE(row, 0) << name;
    list->Select(row, false);  // scrolled into view
    const int visible = row - list->TopRow();
    const int y = list->top + visible * list->RowHeight() + 3;
    Click(list->left + 60, y);
    Pump(1);
    if (twice) {
      QueueWindowProc(nullptr, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(list->left + 60, y));
      QueueWindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(list->left + 60, y));
    }
    Pump(3);
  };
  const std::string pro = s->pros->At(3)->text;
  // A double click adds, through the add button: its click sound (menu sound 6) is heard.
  struct Clicks : SoundProvider {
    uint32_t PlayMenuSound(int index) override {
      sounds.push_back(index);
      return 0;
    }
    void PlayGolferFact(const char*) override {}
    std::vector<int> sounds;
  } clicks;
  SoundProvider* const sound = Svc().sound;
  Svc().sound = &clicks;
  const uint8_t soundBits = SoundSettings();
  SoundSettings() |= 0x03;
  const auto buttonClicks = [&] { return std::count(clicks.sounds.begin(), clicks.sounds.end(), 6); };
  pick(s->pros, pro, true);
  EXPECT_EQ(buttonClicks(), 1);
  pick(s->users, "Wren", false);
  MARect r{};
  s->addButton->GetRect(&r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  ASSERT_EQ(s->selected->Size(), 2);
  EXPECT_FALSE(s->pros->Find(pro)->enabled);
  EXPECT_FALSE(s->users->Find("Wren")->enabled);
  // Removing gives the golfer back to its list.
  const auto before = buttonClicks();
  pick(s->selected, pro, true);
  EXPECT_EQ(buttonClicks(), before + 1) << "the remove button's click";
  EXPECT_EQ(s->selected->Size(), 1);
  EXPECT_TRUE(s->pros->Find(pro)->enabled);
  pick(s->pros, pro, true);
  Svc().sound = sound;
  SoundSettings() = soundBits;
  ASSERT_EQ(s->selected->Size(), 2);
  AltKey('m');
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
  TPlayerList& players = *CurrentGame()->players;
  EXPECT_STREQ(players.GetPlayer(0)->name, "Wren");
  EXPECT_STREQ(players.GetPlayer(1)->name, pro.c_str());
  EXPECT_TRUE(players.GetPlayer(1)->flags & kGolferTakesPart);
  EXPECT_FALSE(players.GetPlayer(2)->flags & kGolferTakesPart);
  // A professional is a default computer golfer: no file, Amateur level for the first four of the roster.
  EXPECT_TRUE(players.GetPlayer(1)->flags & kGolferNoFile);
  EXPECT_FALSE(players.GetPlayer(1)->flags & kGolferFlag5);
  EXPECT_EQ(players.GetPlayer(1)->level, FindRosterProfessional(pro.c_str()) < 4 ? 1 : 0);
}

// The round interface's statistics page, as far as the golfers screen shows it.
class StatsPage : public RoundInterfaceProvider {
 public:
  void DrawStatisticsPage(playerInfo_s& golfer, char* text, size_t size) override {
    std::snprintf(text, size, "%s: %u rounds", golfer.name, golfer.GetStatistic(kStatRoundsPlayed));
  }
};

TEST_F(ScreensTest, GolferButtonsFollowTheKindOfGolferAndProfilesShowIt) {
  static StatsPage page;
  Svc().round = &page;
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TGolfersScreenADV* s = GolfersScreen;
  // Every golfer file is listed, the demo's among them.
  for (const char* name : {"Wren", "Ada Lark", "Tom Reed"}) EXPECT_NE(s->users->Find(name), nullptr) << name;
  struct Case {
    TListBoxADV* list;
    std::string name;
    bool user;
  } cases[] = {{s->pros, s->pros->At(0)->text, false}, {s->users, "Ada Lark", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (TListBoxADV* l : {s->users, s->pros, s->selected}) l->Select(-1, false);
    k.list->Select(k.list->RowOf(k.list->Find(k.name)), false);
    s->UpdateGolferButtons();
    EXPECT_TRUE(s->profileButton->IsShownAndEnabled());
    EXPECT_EQ(s->setupButton->IsShownAndEnabled() != 0, k.user);
    EXPECT_EQ(s->deleteButton->IsShownAndEnabled() != 0, k.user);
    MARect r{};
    s->profileButton->GetRect(&r);
    Answer(13);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(4);
    if (k.user) {
      EXPECT_EQ(LastMessageText(), "Ada Lark: 3 rounds") << "the statistics page of the golfer's file";
    } else {
      EXPECT_EQ(LastMessageText(), RosterBiography(FindRosterProfessional(k.name.c_str())));
    }
  }
}

TEST_F(ScreensTest, NewGolferIsNamedAndSavedInTheEditor) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TGolfersScreenADV* s = GolfersScreen;
  MARect r{};
  s->newGolferButton->GetRect(&r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  EXPECT_EQ(CurrentScreen, GolferEditor);
  EXPECT_TRUE(GolferEditor->newGolfer);
  // Sixteen letters typed: the name box takes fifteen.
  for (char c : std::string("Kimberly Ashcomb")) Key(c);
  EXPECT_EQ(GolferEditor->nameBox->Text(), "Kimberly Ashcom");
  for (int i = 0; i < 12; ++i) Key(8);
  EXPECT_EQ(GolferEditor->nameBox->Text(), "Kim");
  GolferEditor->saveButton->GetRect(&r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_EQ(CurrentScreen, GolfersScreen);
  ASSERT_NE(s->users->Find("Kim"), nullptr);
  EXPECT_EQ(s->users->Current(), s->users->Find("Kim"));
  playerInfo_s kim;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Kim", kim), kGolferFileOk);
  EXPECT_EQ(kim.level, 1);  // a new golfer starts at Amateur
  std::filesystem::remove(Installation() + "/Players/Kim.amt");
}

TEST_F(ScreensTest, EditorLevelsAndTheNamesItRefuses) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  // Simulation forces three clicks; a change of shaft makes the level Custom.
  e->rows[TGolferEditADV::kLevel]->SetIndex(3);
  TGolferEditADV::OnLevelSelect(e->rows[TGolferEditADV::kLevel]);
  EXPECT_EQ(e->golfer.level, 3);
  EXPECT_EQ(e->rows[TGolferEditADV::kSwing]->GetIndex(), 0);
  EXPECT_FALSE(e->rows[TGolferEditADV::kSwing]->IsShownAndEnabled());
  e->rows[TGolferEditADV::kShaft]->Fire();
  EXPECT_EQ(e->rows[TGolferEditADV::kLevel]->GetIndex(), 4);
  EXPECT_EQ(e->golfer.level, 4);
  EXPECT_TRUE(e->rows[TGolferEditADV::kSwing]->IsShownAndEnabled());
  struct Case {
    std::string name;
    const char* notice;
  } cases[] = {{"   ", "You must give the player a name."},
               {"ada lark", "An amateur already exists with that name."},
               {GolfersScreen->pros->At(0)->text, "A pro already exists with that name."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    e->nameBox->SetText(k.name.c_str());
    PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok
    TGolferEditADV::SaveGolferEdits(e->saveButton);
    EXPECT_EQ(LastMessageText(), k.notice);
    EXPECT_EQ(GolferEditor, e);  // the editor stays
  }
  TGolferEditADV::OnCancel(nullptr);
  EXPECT_EQ(CurrentScreen, GolfersScreen);
}

TEST_F(ScreensTest, ARenameThatCannotBeWrittenKeepsTheEditorAndTheOldFile) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  // A folder in the new file's place, made once the list is up (the list would name it as a damaged file): the
  // write fails.
  std::filesystem::create_directories(Installation() + "/Players/Wendy.amt");
  ShowGolferEditor("Wren", 0);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  e->nameBox->SetText("Wendy");
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok
  TGolferEditADV::SaveGolferEdits(e->saveButton);
  EXPECT_EQ(LastMessageText(), "The golfer could not be saved.");
  EXPECT_EQ(GolferEditor, e);
  EXPECT_TRUE(std::filesystem::exists(Installation() + "/Players/Wren.amt"));
  std::filesystem::remove(Installation() + "/Players/Wendy.amt");
  TGolferEditADV::OnCancel(nullptr);
}

TEST_F(ScreensTest, TheEditorShowsAStoredTargetingArc) {
  struct Case {
    uint8_t stored;
    const char* shown;
  } cases[] = {{1, "Adjusted for lie"}, {2, "Unadjusted"}, {0, "Adjusted for lie"}, {9, "Adjusted for lie"}};
  playerInfo_s original;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Wren", original), kGolferFileOk);
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.stored));
    playerInfo_s wren = original;
    wren.option2 = k.stored;
    ASSERT_EQ(SaveGolferFile("C:\\Players", wren), kGolferFileOk);
    ShowGolferEditor("Wren", 0);
    ASSERT_NE(GolferEditor, nullptr);
    EXPECT_EQ(GolferEditor->rows[TGolferEditADV::kArc]->Text(), k.shown);
    TGolferEditADV::OnCancel(nullptr);
  }
  SaveGolferFile("C:\\Players", original);
}

// Stepping the swing type to "Pro swing" and back redraws the power guide row in place: the rows around it, their
// labels among them, come out as they were drawn.
TEST_F(ScreensTest, SteppingTheSwingTypeLeavesTheOtherRowsAsDrawn) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Ada Lark", 0);  // an Amateur: back on three clicks the guide goes Off again
  ASSERT_NE(GolferEditor, nullptr);
  SetCursorPos(10, 590);
  GolferEditor->DrawAll(0);
  CDialogSelectTxtBtn* swing = GolferEditor->rows[TGolferEditADV::kSwing];
  CDialogSelectTxtBtn* guide = GolferEditor->rows[TGolferEditADV::kPowerGuide];
  ASSERT_EQ(swing->GetIndex(), 0);
  const int guideWas = guide->GetIndex();
  WindowDesc* w = DrawnImage()->window;
  auto panel = [&] {
    std::vector<uint16_t> px;
    for (int32_t y = 298; y < 440; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      px.insert(px.end(), row + 104, row + 560);
    }
    return px;
  };
  const std::vector<uint16_t> before = panel();
  swing->Fire();
  EXPECT_EQ(swing->GetIndex(), 1);
  EXPECT_FALSE(guide->MA_EventHandler::IsShownAndEnabled());
  EXPECT_NE(panel(), before);
  swing->Fire();
  ASSERT_EQ(swing->GetIndex(), 0);
  ASSERT_EQ(guide->GetIndex(), guideWas) << "the stored guide was not the level's";
  EXPECT_EQ(panel(), before);
  TGolferEditADV::OnCancel(nullptr);
}

// Save Changes writes only a golfer the player made: a record without that flag stays unwritten, the editor open.
TEST_F(ScreensTest, AGolferThePlayerDidNotMakeIsNotSaved) {
  playerInfo_s original;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Wren", original), kGolferFileOk);
  ASSERT_TRUE(original.flags & kGolferFlag5);
  playerInfo_s wren = original;
  wren.flags &= ~kGolferFlag5;
  ASSERT_EQ(SaveGolferFile("C:\\Players", wren), kGolferFileOk);
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  e->nameBox->SetText("Wendy");
  TGolferEditADV::SaveGolferEdits(e->saveButton);
  EXPECT_EQ(GolferEditor, e);
  EXPECT_FALSE(std::filesystem::exists(Installation() + "/Players/Wendy.amt"));
  TGolferEditADV::OnCancel(nullptr);
  ASSERT_EQ(SaveGolferFile("C:\\Players", original), kGolferFileOk);
}

TEST_F(ScreensTest, RenamingAChosenGolferKeepsItChosen) {
  TakePart(0, "Wren");
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TGolfersScreenADV* s = GolfersScreen;
  s->users->Select(s->users->RowOf(s->users->Find("Wren")), false);
  s->UpdateGolferButtons();
  MARect r{};
  s->setupButton->GetRect(&r);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  EXPECT_FALSE(GolferEditor->newGolfer);
  // Under the editor the golfers screen's lists and buttons are hidden and take nothing.
  for (MA_EventHandler* c : std::initializer_list<MA_EventHandler*>{s->users, s->pros, s->selected, s->addButton,
                                                                     s->setupButton, s->mainMenuButton})
    EXPECT_FALSE(c->MA_EventHandler::IsShownAndEnabled());
  GolferEditor->nameBox->SetText("Wendy");
  GolferEditor->rows[TGolferEditADV::kHandicap]->SetIndex(12);
  TGolferEditADV::SaveGolferEdits(GolferEditor->saveButton);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_EQ(CurrentScreen, s);
  // Back on the screen, its controls take input again; the renamed chosen golfer is the current entry.
  for (MA_EventHandler* c : std::initializer_list<MA_EventHandler*>{s->users, s->pros, s->selected, s->setupButton,
                                                                     s->mainMenuButton, s->cancelButton})
    EXPECT_TRUE(c->MA_EventHandler::IsShownAndEnabled());
  ASSERT_NE(s->users->Find("Wendy"), nullptr);
  EXPECT_FALSE(s->users->Find("Wendy")->enabled);
  EXPECT_NE(s->selected->Find("Wendy"), nullptr);
  EXPECT_EQ(s->selected->Current(), s->selected->Find("Wendy"));
  EXPECT_EQ(s->users->Current(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(Installation() + "/Players/Wren.amt"));
  playerInfo_s wendy;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Wendy", wendy), kGolferFileOk);
  EXPECT_EQ(wendy.wordA, 12u);
  std::filesystem::remove(Installation() + "/Players/Wendy.amt");
}

TEST_F(ScreensTest, TabGivesTheFocusedListItsFirstGolfer) {
  TakePart(0, "Wren");
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TGolfersScreenADV* s = GolfersScreen;
  SetCursorPos(10, 590);  // the pointer rests away from every control
  Pump(1);
  Key('\t');
  Pump(1);
  // The first list in the screen's order is the user list; its first enabled golfer (Wren is in the group).
  ListEntry* e = s->users->Current();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->enabled);
  EXPECT_NE(e->text, "Wren");
  EXPECT_TRUE(s->setupButton->IsShownAndEnabled());
  Key('\t');
  Pump(1);
  EXPECT_EQ(s->users->Current(), nullptr);
}
