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

TEST_F(ScreensTest, MainMenuShowsItsButtons) {
  ShowMainMenu();
  ASSERT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  ASSERT_NE(TeeOffButton, nullptr);
  MARect r{};
  TeeOffButton->GetRect(&r);
  // The button took the rectangle of its picture.
  EXPECT_LT(r.right - r.left, kW);
  EXPECT_GT(r.right - r.left, 0);
}

// A person clicks a menu-bar caption where it is drawn: all its drawn pixels lie in the button's hit rectangle.
TEST_F(ScreensTest, MenuBarCaptionsActWhereTheyAreDrawn) {
  for (const char* caption : {"Main Menu", "Cancel"}) {
    SCOPED_TRACE(caption);
    ShowMainMenu();
    ShowGolfersScreen(nullptr);
    ASSERT_NE(GolfersScreen, nullptr);
    Pump(2);
    TTextButtonADV* button = nullptr;
    for (uint32_t i = 0; MA_EventHandler* e = GolfersScreen->At(i); ++i)
      if (auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == caption) button = b;
    ASSERT_NE(button, nullptr);
    WindowDesc* w = DrawnImage()->window;
    const uint16_t ink = button->colours[0];
    int32_t minY = kH, maxY = -1;
    for (int32_t y = std::max(0, button->top - 20); y < std::min(kH, button->bottom + 20); ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      for (int32_t x = button->left; x < button->right; ++x)
        if (row[x] == ink) {
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    }
    ASSERT_GE(maxY, 0) << "caption not drawn";
    EXPECT_GE(minY, button->top);
    EXPECT_LT(maxY, button->bottom);
  }
}

TEST_F(ScreensTest, GoldenMainMenuMessageBoxesAndTextInput) {
  TakePart(0, "Ada");
  TakePart(1, "Brook");
  ShowMainMenu();
  SetCursorPos(10, 590);  // away from every button
  Pump(2);
  d3dtest::ExpectGolden(Shrunk(), "mainmenu", 2, "frontend");
  for (int set = 1; set <= 4; ++set) {
    {
      CModalDialogADV box("A question for the player,\nover two lines.", set, 1, 0, 0, nullptr, 0);
      box.SetTitle("Title");
      box.DrawAll(0);
      d3dtest::ExpectGolden(Shrunk(), "msgbox" + std::to_string(set), 2, "frontend");
    }
    // The box puts back what was under it.
    CurrentScreen->EraseAll(0);
    CurrentScreen->DrawAll(0);
  }
  CTextInputDialogADV input("Name of the golfer:", 16, "Ada", nullptr);
  input.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "textinput", 2, "frontend");
}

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

TEST_F(ScreensTest, TeeOffStartsTheGameOfTheScreensAndPostsItsFirstGolfMessage) {
  TakePart(0, "Ada");
  TeeOffFromTheMainMenu();
  EXPECT_EQ(CurrentScreen, nullptr);
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
  EXPECT_EQ(CurrentGame()->roundRunning, 1u);
  // The golfer chosen plays it.
  EXPECT_STREQ(CurrentGame()->players->GetPlayer(0)->name, "Ada");
  EXPECT_TRUE(CurrentGame()->players->GetPlayer(0)->flags & kGolferTakesPart);
  ASSERT_FALSE(golf_.empty());
  // The round's end lands in the main menu on the next pass, with the same game for the next Tee off: its mode, course
  // and golfer, kept as the last game; the program goes on.
  CurrentGame()->state.hole = 1;
  CurrentGame()->roundRunning = 0;  // as the game's end of round leaves it
  Svc().frontEnd->ReturnToFrontEnd();
  EXPECT_EQ(MainMenuScreen, nullptr);
  Pump(2);
  ASSERT_NE(CurrentGame(), nullptr);
  ASSERT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  EXPECT_STREQ(CurrentGame()->players->GetPlayer(0)->name, "Ada");
  EXPECT_EQ(Loop().QuitRequest, 0);
  ASSERT_EQ(Svc().game->LoadGameFile(&Folders().root, "LastGame.dat"), 0);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  EXPECT_STREQ(CurrentGame()->players->GetPlayer(0)->name, "Ada");
  // The start-up's call finds the menu up and leaves it there: no practice hole is started over it.
  golf_.clear();
  BeginPlay(nullptr);
  Pump(1);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  EXPECT_TRUE(golf_.empty());
  EXPECT_EQ(Loop().QuitRequest, 0);
}

// However a round ends (played out, its quit-after-game flag set by the practice or the player's quit, ended by the
// player, the demonstration's end, its hole not loaded), the main menu follows on the next pass, revealed with the
// wipe; the program does not end.
TEST_F(ScreensTest, EveryRoundEndsInTheMainMenu) {
  struct Case {
    const char* name;
    int32_t quitAfterGame, demo;
    uint32_t endedByUser, holeLoadFailed;
  } cases[] = {{"played out", 0, 0, 0, 0},
               {"the practice's last hole, or the player's quit", 1, 0, 0, 0},
               {"ended by the player", 0, 0, 1, 0},
               {"the demonstration", 0, 1, 0, 0},
               {"ended by the player in the demonstration", 0, 1, 1, 0},
               {"its hole not loaded", 0, 0, 0, 1}};
  TakePart(0, "Ada");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(CurrentGame(), nullptr);
    ReplaceCurrentScreen(nullptr);
    MainMenuScreen = nullptr;
    QuitAfterGame = 0;
    Loop().QuitRequest = 0;
    DemoRound = k.demo;
    if (k.quitAfterGame) Svc().frontEnd->SetQuitAfterGame();
    EXPECT_EQ(QuitAfterGame != 0, k.quitAfterGame && !k.demo);
    CurrentGame()->endedByUser = k.endedByUser;
    CurrentGame()->continueAfterRound = k.endedByUser ? 0 : 1;
    CurrentGame()->holeLoadFailed = k.holeLoadFailed;
    DisplayMgr().transition = kTransitionNone;
    Svc().frontEnd->ReturnToFrontEnd();
    EXPECT_EQ(DisplayMgr().transition, kTransitionWipe);
    EXPECT_EQ(Loop().QuitRequest, 0);
    Pump(2);
    EXPECT_EQ(Loop().QuitRequest, 0);
    ASSERT_NE(MainMenuScreen, nullptr);
    EXPECT_EQ(CurrentScreen, MainMenuScreen);
    EXPECT_EQ(QuitAfterGame, 0);
    EXPECT_EQ(DemoRound, 0);
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->endedByUser, 0u);
    EXPECT_EQ(CurrentGame()->holeLoadFailed, 0u);
  }
}

TEST_F(ScreensTest, TeeOffStartsTheRoundOnTheGamesFirstHole) {
  struct Case {
    const char* name;
    uint16_t firstHole, holeCount;
  } cases[] = {{"all 18", 0, 18}, {"front 9", 0, 9}, {"back 9", 9, 9}};
  TakePart(0, "Ada");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CurrentGame()->state.firstHole = k.firstHole;
    CurrentGame()->state.holeCount = k.holeCount;
    CurrentGame()->state.hole = k.firstHole;
    TeeOffFromTheMainMenu();
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->state.hole, k.firstHole);
    EXPECT_EQ(CurrentGame()->state.firstHole, k.firstHole);
  }
}

// Tee off stops the menus' CD music for the round unless music is wanted in play too (the practice at the start
// leaves it alone); the main menu applies the music setting when it opens.
TEST_F(ScreensTest, TeeOffStopsTheMenusMusicUnlessMusicPlaysInRounds) {
  struct Music : SoundProvider {
    int CheckMusicDisc(int) override { return 1; }
    void StopMusic() override { ++stops; }
    void RefreshMusic() override { ++refreshes; }
    int stops = 0, refreshes = 0;
  };
  const struct {
    const char* name;
    int mode;
    bool musicInRounds;
    int stops;
  } cases[] = {{"stroke play, menus only", kModeStroke, false, 1},
               {"stroke play, music in rounds", kModeStroke, true, 0},
               {"practice", kModePractice, false, 0}};
  const uint8_t kept = SoundSettings();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Svc().game->CreateGame(k.mode), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    TakePart(0, "Ada");
    SoundSettings() = k.musicInRounds ? (kept | kSoundMusic) : (kept & ~kSoundMusic);
    Music music;
    SoundProvider* const sound = Svc().sound;
    Svc().sound = &music;
    ShowMainMenu();
    EXPECT_EQ(music.refreshes, 1);
    MARect r{};
    TeeOffButton->GetRect(&r);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(4);
    Svc().sound = sound;
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->roundRunning, 1u);
    EXPECT_EQ(music.stops, k.stops);
  }
  SoundSettings() = kept;
}

// A game saved or looked at before names no file for the next one: its first save writes a new file, without
// "Update last saved game?" offering to overwrite another game's.
TEST_F(ScreensTest, TeeOffStartsAGameWithNoSavedGameToUpdate) {
  ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
  CurrentGame()->courseName = "SEDGEFEN";
  TakePart(0, "Ada");
  SetLastSavedGameNumber(3);
  TeeOffFromTheMainMenu();
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_EQ(CurrentGame()->roundRunning, 1u);
  EXPECT_EQ(LastSavedGameNumber(), 0);
}

// A tournament's golfers left out of it (Wren's file written then, Ada out of the cut and sitting out a playoff, Tom's
// machine gone): Tee off starts the next one with every golfer in play, each as it was otherwise.
TEST_F(ScreensTest, TeeOffStartsANewGameWithEveryGolferInPlay) {
  ASSERT_EQ(Svc().game->CreateGame(kModeTournament), 1);
  CurrentGame()->courseName = "SEDGEFEN";
  const struct {
    const char* name;
    uint32_t left;
  } golfers[] = {{"Wren", kGolferOut}, {"Ada", kGolferOut | kGolferFlag9 | kGolferFlag5}, {"Tom", kGolferGone}};
  for (int s = 0; s < 3; ++s) {
    TakePart(s, golfers[s].name);
    CurrentGame()->players->GetPlayer(s)->flags |= golfers[s].left;
  }
  ASSERT_EQ(SaveGolferFile("C:\\Players", *CurrentGame()->players->GetPlayer(0)), kGolferFileOk);
  TeeOffFromTheMainMenu();
  auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->roundRunning, 1u);
  EXPECT_EQ(t->players->CountActivePlayers(), 3);
  for (int s = 0; s < 3; ++s) {
    SCOPED_TRACE(golfers[s].name);
    const TPlayer* p = t->players->GetPlayer(s);
    EXPECT_STREQ(p->name, golfers[s].name);
    EXPECT_EQ(p->flags & (kGolferTakesPart | kGolferOut | kGolferFlag9 | kGolferGone | kGolferFlag5),
              kGolferTakesPart | (golfers[s].left & kGolferFlag5));
    EXPECT_FALSE(t->MissedCut(TTournamentGame::kFieldComputers + s));
  }
}

TEST_F(ScreensTest, GolferCountNoticesKeepTheMainMenu) {
  struct Case {
    int mode, golfers;
    const char* notice;
  } cases[] = {{kModeSkins, 1, "You need at least 2 players for a Skins Game."},
               {kModeMatchPlay, 1, "You need at least 2 players for match play."},
               {kModeMatchPlay, 3, "You can only have two players for match play."},
               {kModeStroke, 0, "You need to have at least 1 player in the Selected Golfers list."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.notice);
    ASSERT_EQ(Svc().game->CreateGame(k.mode), 1);
    for (int s = 0; s < 4; ++s) CurrentGame()->players->GetPlayer(s)->flags &= ~kGolferTakesPart;
    for (int s = 0; s < k.golfers; ++s) TakePart(s, "Golfer");
    ShowMainMenu();
    MARect r{};
    TeeOffButton->GetRect(&r);
    Answer(13);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(4);
    EXPECT_EQ(LastMessageText(), k.notice);
    EXPECT_NE(MainMenuScreen, nullptr);
    EXPECT_TRUE(golf_.empty());
    Drain();
  }
}

// The start opens the main menu, with or without golfers in the last game: with none, no notice waits for an
// answer there and the screen is not left empty; with the last game's golfers no practice hole starts over it, and
// Today's Game is the last game.
TEST_F(ScreensTest, TheStartOpensTheMainMenuWithOrWithoutGolfers) {
  const int32_t startInMenu = StartInMainMenu;
  StartInMainMenu = 0;
  for (const bool golfers : {false, true}) {
    SCOPED_TRACE(golfers ? "the last game's golfer" : "no golfer");
    ASSERT_EQ(Svc().game->CreateGame(kModeSkins), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    for (int s = 0; s < 4; ++s) CurrentGame()->players->GetPlayer(s)->flags &= ~kGolferTakesPart;
    if (golfers) {
      TakePart(0, "Ada Lark");
      TakePart(1, "Tom Reed");
    }
    ASSERT_EQ(StartFrontEnd(), 0);
    ReplaceCurrentScreen(nullptr);
    MainMenuScreen = nullptr;
    golf_.clear();
    const std::string before = LastMessageText();
    BeginPlay(nullptr);
    Pump(4);
    EXPECT_NE(MainMenuScreen, nullptr);
    EXPECT_EQ(CurrentScreen, MainMenuScreen);
    EXPECT_EQ(LastMessageText(), before);
    EXPECT_TRUE(golf_.empty());
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->mode, kModeSkins);
    EXPECT_EQ(CurrentGame()->roundRunning, 0u);
    if (golfers) EXPECT_STREQ(CurrentGame()->players->GetPlayer(1)->name, "Tom Reed");
    Drain();
  }
  StartInMainMenu = startInMenu;
}

// A golfer of the last game whose file was deleted since does not come back at the start; the others do, a
// professional (who has no file) among them.
TEST_F(ScreensTest, TheStartLeavesOutAGolferWhoseFileIsGone) {
  TakePart(0, "Ada Lark");
  TakePart(1, "Nobody Here");
  TakePart(2, "Orla Fenwick");
  CurrentGame()->players->GetPlayer(2)->flags |= kGolferNoFile;
  ASSERT_EQ(StartFrontEnd(), 0);
  TPlayerList& list = *CurrentGame()->players;
  EXPECT_TRUE(list.GetPlayer(0)->flags & kGolferTakesPart);
  EXPECT_FALSE(list.GetPlayer(1)->flags & kGolferTakesPart);
  EXPECT_TRUE(list.GetPlayer(2)->flags & kGolferTakesPart);
  EXPECT_STREQ(list.GetPlayer(0)->name, "Ada Lark");
}

// The question as a screen of its own: it takes the input over the main menu, its answer's action runs once it is
// gone, and the menu comes back as it was drawn.
TEST_F(ScreensTest, TheConfirmScreenAnswersAndPutsTheScreenBack) {
  static int yes = 0, no = 0;
  yes = no = 0;
  ShowMainMenu();
  ASSERT_NE(MainMenuScreen, nullptr);
  SetCursorPos(10, 590);
  MainMenuScreen->DrawAll(0);
  WindowDesc* w = DrawnImage()->window;
  const auto pixels = [&](const MARect& r) {
    std::vector<uint16_t> px;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      px.insert(px.end(), row + r.left, row + r.right);
    }
    return px;
  };
  for (const bool answerYes : {false, true}) {
    SCOPED_TRACE(answerYes);
    const std::vector<uint16_t> menu = pixels(MARect{0, 0, kW, kH});
    TConfirmDialogADV* d = ShowConfirmScreen("Leave the course?", [] { ++yes; }, [] { ++no; });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CurrentScreen, d);
    // Its panel ("confirm.fsh") sits centred, its two buttons on it.
    EXPECT_EQ(d->panel.left + d->panel.right, kW);
    const std::vector<uint16_t> shown = pixels(MARect{0, 0, kW, kH});
    int changed = 0;
    for (int32_t y = d->panel.top; y < d->panel.bottom; ++y)
      for (int32_t x = d->panel.left; x < d->panel.right; ++x) changed += shown[y * kW + x] != menu[y * kW + x];
    EXPECT_GT(changed, (d->panel.right - d->panel.left) * (d->panel.bottom - d->panel.top) / 2);
    ASSERT_NE(d->ok, nullptr);
    ASSERT_NE(d->cancel, nullptr);
    // Both buttons lie wholly on the panel: what the panel saved covers them when the question goes.
    for (const TGenericControlADV* b : {static_cast<TGenericControlADV*>(d->ok), static_cast<TGenericControlADV*>(d->cancel)}) {
      EXPECT_GE(b->left, d->panel.left);
      EXPECT_GE(b->top, d->panel.top);
      EXPECT_LE(b->right, d->panel.right);
      EXPECT_LE(b->bottom, d->panel.bottom);
    }
    if (answerYes) TConfirmDialogADV::OnOk(d->ok);
    else TConfirmDialogADV::OnCancel(d->cancel);
    EXPECT_EQ(CurrentScreen, MainMenuScreen);
    EXPECT_EQ(yes, answerYes ? 1 : 0);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(pixels(MARect{0, 0, kW, kH}), menu);
  }
}

TEST_F(ScreensTest, EscapeAsksAreYouSure) {
  ShowMainMenu();
  Pump(1);
  Answer(27);  // "No"
  Key(27);
  Pump(4);
  EXPECT_EQ(LastMessageText(), "Are you sure?");
  EXPECT_EQ(Loop().QuitRequest.load(), 0);
  EXPECT_NE(MainMenuScreen, nullptr);
  Answer(13);  // "Yes"
  AltKey('q');
  Pump(4);
  EXPECT_EQ(Loop().QuitRequest.load(), 1);
  EXPECT_EQ(CurrentScreen, nullptr);
}

TEST_F(ScreensTest, QuittingShowsTheCreditsOverTheirOwnFieldWithoutTheMenusTitleBar) {
  ShowMainMenu();
  Pump(1);
  QuitGame();
  EXPECT_EQ(Loop().QuitRequest.load(), 1);
  EXPECT_EQ(CurrentScreen, nullptr);
  // The credits scrolled by (the clock is virtual) over their background: no light frame line of the menu's title
  // bar runs across the top.
  WindowDesc* w = DrawnImage()->window;
  ASSERT_NE(w, nullptr);
  const auto brightness = [w](int x, int y) {
    const uint16_t px = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
    return ((px >> 11) & 31) * 8 + ((px >> 5) & 63) * 4 + (px & 31) * 8;
  };
  for (int x : {4, 120, 790})
    for (int y : {40, 41, 98, 99})
      EXPECT_LT(brightness(x, y), 3 * 100) << "a light line across the credits at " << x << "," << y;
}

TEST_F(ScreensTest, TheProgramEndingWithTheEditorOpenTakesDownTheGolfersScreenUnderIt) {
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  ASSERT_NE(GolferEditor, nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  Svc().frontEnd->DeleteCurrentScreen();
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_EQ(GolfersScreen, nullptr) << "the screen under the editor (with its buttons) is left behind";
}

// The installation's art lets the Courses title read: its green stands out from what lies under it (a contrast of
// at least 4.5 to 1; the blue-green field gave barely 3).
TEST_F(ScreensTest, TheCoursesTitleReadsOnTheInstallationsArt) {
  const auto rgb = [](uint16_t p) {
    return std::array<double, 3>{((p >> 11) & 31) * 255.0 / 31, ((p >> 5) & 63) * 255.0 / 63, (p & 31) * 255.0 / 31};
  };
  const auto luminance = [](const std::array<double, 3>& c) {
    const auto lin = [](double v) { v /= 255; return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c[0]) + 0.7152 * lin(c[1]) + 0.0722 * lin(c[2]);
  };
  ShowCoursesScreen(nullptr);
  ASSERT_NE(CoursesScreen, nullptr);
  Pump(2);
  WindowDesc* w = DrawnImage()->window;
  const uint16_t ink = Pixel565(0x00AA00), shadow = Pixel565(0x3F3F3F);
  int inked = 0;
  double brightest = 0;
  for (int32_t y = 104; y < 128; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
    for (int32_t x = 172; x < 262; ++x) {
      if (row[x] == ink) ++inked;
      else if (row[x] != shadow) brightest = std::max(brightest, luminance(rgb(row[x])));
    }
  }
  ASSERT_GT(inked, 50) << "the title is not drawn";
  EXPECT_GE((luminance(rgb(ink)) + 0.05) / (brightest + 0.05), 4.5);
}

TEST_F(ScreensTest, CoursesScreenPicksAnotherCourseAndKeepsItOnMainMenu) {
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  ASSERT_NE(CoursesScreen, nullptr);
  TListBoxADV* list = CoursesScreen->list;
  const ListEntry* marsh = list->Find("Marshdale");
  ASSERT_NE(marsh, nullptr);  // the long name cut at '^'
  const int row = list->RowOf(marsh);
  Click(list->left + 40, list->top + row * list->RowHeight() + 3);
  Pump(2);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
  EXPECT_EQ(CourseBlurb(), "Windy heath holes. Bring a coat.");
  EXPECT_EQ(CurrentCourseDescription().coursePairs[0][1], 72);
  EXPECT_EQ(CurrentGame()->courseNumber, FindCourseByName("MARSHDALE"));
  EXPECT_EQ(CurrentGame()->courseLongName, "Marshdale^Heath");
  AltKey('m');
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
  // Cancel puts the course back.
  ShowCoursesScreen(nullptr);
  list = CoursesScreen->list;
  const int sedge = list->RowOf(list->Find("Sedgefen"));
  Click(list->left + 40, list->top + sedge * list->RowHeight() + 3);
  Pump(2);
  EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
  Key(27);
  Pump(4);
  EXPECT_EQ(CurrentGame()->courseName, "MARSHDALE");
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

TEST_F(ScreensTest, ListKeysSkipDisabledEntries) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TListBoxADV* list = GolfersScreen->pros;
  list->At(1)->enabled = false;
  list->At(2)->enabled = false;
  list->Select(0, false);
  CurrentScreen->SetCurrentHandler(list);
  list->SetFocus(1);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 3);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 0);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 0);
}

TEST_F(ScreensTest, AFailedSaveOfTheLastGameKeepsThePreviousFile) {
  const std::string path = Installation() + "/LastGame.dat";
  std::ofstream(path) << "previous";
  winapi::testing::SetDiskFreeBytes('C', 16);
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  AltKey('m');  // Main Menu saves the game
  Pump(4);
  winapi::testing::SetDiskFreeBytes('C', -1);
  EXPECT_NE(MainMenuScreen, nullptr);
  std::ifstream in(path);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "previous");
  std::filesystem::remove(path);
}

TEST_F(ScreensTest, F1ShowsTheScreensHelpTextUntilOk) {
  ShowMainMenu();
  Pump(1);
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // read by the help dialog's loop
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(LastMessageText().rfind("Main Menu\n", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  // Over the golfers screen, its own text.
  ShowGolfersScreen(nullptr);
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(LastMessageText().rfind("Golfers\n", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentScreen, GolfersScreen);
}

// The help line of the control under the pointer does not stay over the screen's help text: it is gone on the
// help dialog's first idle pass.
TEST_F(ScreensTest, F1TakesAwayTheHelpLineOfTheControlUnderThePointer) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  TGraphicButtonADV* setup = GolfersScreen->setupButton;
  ASSERT_NE(setup, nullptr);
  THelpTextMixin::ShowHelpText(setup, MARect{setup->left, setup->top, setup->right, setup->bottom}, 1);
  ASSERT_EQ(THelpTextMixin::BoxOwner(), setup);
  // Each idle pass of the help dialog's loop serves the sounds: there the line is looked for, then Escape closes.
  struct Probe : SoundProvider {
    void Update() override {
      if (passes++ == 0) PostMessageA(nullptr, WM_CHAR, 27, 0);
      if (THelpTextMixin::BoxOwner()) ++withLine;
    }
    int passes = 0, withLine = 0;
  } probe;
  SoundProvider* const kept = Svc().sound;
  Svc().sound = &probe;
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  Svc().sound = kept;
  EXPECT_EQ(LastMessageText().rfind("Golfers\n", 0), 0u) << LastMessageText();
  EXPECT_GT(probe.passes, 0);
  EXPECT_EQ(probe.withLine, 0);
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

TEST_F(ScreensTest, ACancelledDiscPromptKeepsThePreviousCourse) {
  // MARSHDALE's files are on no disc: choosing it asks for the disc, and cancelling keeps SEDGEFEN.
  std::filesystem::remove(Installation() + "/DATA/COURSES/MARSHDALE/practice.dat");
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  EXPECT_NE(CoursesScreen->logo, 0u);  // SEDGEFEN's logo
  TListBoxADV* list = CoursesScreen->list;
  const int row = list->RowOf(list->Find("Marshdale"));
  ASSERT_GE(row, 0);
  const int x = list->left + 40, y = list->top + row * list->RowHeight() + 3;
  // The row's click fires once it has sounded; the prompt that opens then takes the answer.
  Answer(27);
  Click(x, y);
  Pump(4);
  EXPECT_EQ(LastMessageText().rfind("Please insert the ", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentGame()->courseName, "SEDGEFEN");
  EXPECT_EQ(list->RowOf(list->Current()), list->RowOf(list->Find("Sedgefen")));
  EXPECT_EQ(CurrentScreen, CoursesScreen);
  // The description alone ends with an error once its prompt is cancelled, instead of asking again.
  CurrentGame()->courseName = "MARSHDALE";
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  EXPECT_EQ(LoadCourseDescription(), ERR_USERABORT);
  // Tee off on that course: the prompt cancelled, no round starts and the main menu stays.
  TakePart(0, "Ada");
  ShowMainMenu();
  MARect r{};
  TeeOffButton->GetRect(&r);
  Answer(27);
  Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_TRUE(golf_.empty());
  CurrentGame()->courseName = "SEDGEFEN";
}

TEST_F(ScreensTest, TheMenuPlaysAHoleByItselfAfterTwoIdleMinutes) {
  struct Case {
    const char* name;
    bool NoDemo, recentInput;
    bool starts;
  } cases[] = {{"idle", false, false, true}, {"/NODEMO", true, false, false}, {"input a second ago", false, true, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    TakePart(0, "Ada");
    DemoRound = 0;
    golf_.clear();
    Flags().NoDemo = k.NoDemo;
    ShowMainMenu();
    Pump(1);
    winapi::testing::AdvanceClock(121000);
    Input().LastInputTime = k.recentInput ? winapi::testing::ClockNow() - 1000 : 0;
    Pump(4);
    EXPECT_EQ(DemoRound != 0, k.starts);
    if (k.starts) {
      EXPECT_EQ(CurrentScreen, nullptr);
      ASSERT_NE(CurrentGame(), nullptr);
      EXPECT_EQ(CurrentGame()->mode, kModePractice);
      EXPECT_EQ(CurrentGame()->state.holeCount, 1);
      EXPECT_LT(CurrentGame()->state.hole, 18);
      const TPlayer* golfer = CurrentGame()->players->GetPlayer(0);
      EXPECT_GE(FindRosterProfessional(golfer->name), 4);
      EXPECT_TRUE(golfer->flags & kGolferTakesPart);
      EXPECT_FALSE(CurrentGame()->players->GetPlayer(1)->flags & kGolferTakesPart);
      EXPECT_FALSE(golf_.empty());
      // The round's end lands in the main menu and ends the demonstration.
      Svc().frontEnd->ReturnToFrontEnd();
      EXPECT_EQ(DemoRound, 0);
      Pump(1);
      EXPECT_NE(MainMenuScreen, nullptr);
    } else {
      EXPECT_EQ(CurrentScreen, MainMenuScreen);
      EXPECT_TRUE(golf_.empty());
    }
    Flags().NoDemo = 0;
    Drain();
  }
}

// A game whose last hole was played is over; a game teed off after it starts its first hole, not over. The menu's
// demonstration plays its one hole out as any practice does.
TEST_F(ScreensTest, AGameTeedOffAfterAGamePlayedOutIsNotOver) {
  struct Case {
    const char* name;
    bool demonstration;
    int mode;
  } cases[] = {{"the demonstration, then skins", true, kModeSkins},
               {"the demonstration, then stroke play", true, kModeStroke},
               {"a round played out, then match play", false, kModeMatchPlay}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    CurrentGame()->state.firstHole = 0;
    CurrentGame()->state.holeCount = 1;
    TakePart(0, "Ada");
    DemoRound = 0;
    golf_.clear();
    ShowMainMenu();
    if (k.demonstration) {
      Pump(1);
      winapi::testing::AdvanceClock(121000);
      Input().LastInputTime = 0;
      Pump(4);
      ASSERT_NE(DemoRound, 0);
    }
    // The hole played, there is none after it.
    uint16_t round = 0, hole = 0;
    EXPECT_EQ(CurrentGame()->GetNextHole(&round, &hole), 0);
    ASSERT_EQ(CurrentGame()->gameOver, 1u);
    if (k.demonstration) {
      Svc().frontEnd->ReturnToFrontEnd();
      Pump(1);
    }
    ASSERT_NE(TeeOffButton, nullptr);
    // The Game Modes screen makes the menu's game; Tee off starts it.
    ASSERT_EQ(Svc().game->CreateGame(k.mode), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    TakePart(0, "Ada");
    TakePart(1, "Brook");
    golf_.clear();
    BeginPlay(TeeOffButton);
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->mode, k.mode);
    Pump(1);
    EXPECT_FALSE(golf_.empty()) << "no round started";
    EXPECT_EQ(CurrentGame()->gameOver, 0u);
    Drain();
  }
  DemoRound = 0;
}

// The demonstration asks for any of 18 holes; on a course with fewer it plays one that has a file, so that its
// round does not end at once.
TEST_F(ScreensTest, TheDemonstrationPlaysAHoleTheCourseHas) {
  for (int start = 0; start < 92; start += 23) {
    SCOPED_TRACE(start);
    ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    TakePart(0, "Ada");
    DemoRound = 0;
    golf_.clear();
    RandomUp = static_cast<uint8_t>(start), RandomDown = static_cast<uint8_t>(255 - start);
    ShowMainMenu();
    Pump(1);
    winapi::testing::AdvanceClock(121000);
    Input().LastInputTime = 0;
    Pump(4);
    ASSERT_NE(DemoRound, 0);
    ASSERT_NE(CurrentGame(), nullptr);
    const int hole = CurrentGame()->state.hole;
    EXPECT_FALSE(Svc().catalogue->HoleFile(0, hole).empty()) << "hole " << hole + 1;
    EXPECT_EQ(CurrentGame()->state.firstHole, hole);
    Svc().frontEnd->ReturnToFrontEnd();
    Drain();
  }
}

TEST_F(ScreensTest, TheScrollBarsThumbDragsAndItsTrackPages) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TListBoxADV* pros = GolfersScreen->pros;
  ASSERT_GT(pros->Size(), pros->rows);
  int32_t t = 0, b = 0;
  pros->ThumbSpan(&t, &b);
  EXPECT_EQ(pros->TopRow(), 0);
  // Dragging the thumb to the bottom shows the last rows.
  const int x = pros->left + 5;
  SetCursorPos(x, (t + b) / 2);
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (t + b) / 2));
  SetCursorPos(x, pros->bottom + 40);
  Pump(2);
  EXPECT_EQ(pros->TopRow(), pros->Size() - pros->rows);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, pros->bottom + 40));
  Pump(1);
  // A press on the track above the thumb goes a page up.
  const int before = pros->TopRow();
  SetCursorPos(x, pros->top + 6);
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, pros->top + 6));
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, pros->top + 6));
  EXPECT_EQ(pros->TopRow(), std::max(0, before - (pros->rows - 1)));
}

TEST_F(ScreensTest, ThePointerIsDrawnFromTheMenusArt) {
  ShellAnim* arrow = Svc().frontEnd->MakeShellAnim("mouseptr.fsh", nullptr, 1, 15, 0, 0);
  ShellAnim* busy = Svc().frontEnd->MakeShellAnim("animwait.fsh", nullptr, 1, 7, 0, 1);
  ShellAnim* busy2 = Svc().frontEnd->MakeShellAnim(nullptr, busy, 1, 7, 0, 0);
  ShellAnim* missing = Svc().frontEnd->MakeShellAnim("nosuch.fsh", nullptr, 1, 15, 0, 0);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(busy2, nullptr);
  ASSERT_NE(missing, nullptr);  // the built-in arrow
  WindowDesc* w = createwindowadra(32, 32, 16, 1);
  ASSERT_NE(w, nullptr);
  const auto pixel = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  for (ShellAnim* a : {arrow, busy2}) {
    std::memset(w->pixels, 0, static_cast<size_t>(w->rowbytes) * w->height);
    ASSERT_TRUE(setwindow(w));
    a->Start();
    a->SetPosition(2, 2);
    a->Draw();
    releasewindow();
    int lit = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) lit += pixel(x, y) != 0;
    EXPECT_GT(lit, 20);
  }
  // The arrow's tip, white, at its place (the built-in arrow's tip is black).
  std::memset(w->pixels, 0, static_cast<size_t>(w->rowbytes) * w->height);
  ASSERT_TRUE(setwindow(w));
  arrow->Draw();
  releasewindow();
  EXPECT_GT(pixel(2, 2), 0xF000);
  removewindow(w);
  delete missing;
  delete busy2;
  delete busy;
  delete arrow;
}

// ---- highlights, the driving range, 3D options, the net editor and the round's panels ------------------------------

TEST_F(ScreensTest, HighlightsDescribeReplayAndDeleteTheDemoShots) {
  SetSavedShotFolder("C:\\");
  // The demo's shots come back for the tests after this one.
  struct KeptShots {
    std::vector<std::pair<std::string, std::string>> files;
    KeptShots() {
      for (const char* name : {"/SHOT0001.DAT", "/P01S0002.DAT"}) {
        std::ifstream in(Installation() + name, std::ios::binary);
        files.emplace_back(Installation() + name, std::string(std::istreambuf_iterator<char>(in), {}));
      }
    }
    ~KeptShots() {
      for (const auto& [path, bytes] : files) std::ofstream(path, std::ios::binary) << bytes;
    }
  } kept;
  ShowMainMenu();
  TGame* before = CurrentGame();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  ASSERT_EQ(HighlightShotList().size(), 2u);
  EXPECT_NE(CurrentGame(), before);  // a stand-in game while the screen is up
  EXPECT_EQ(DescribeSavedShot(HighlightShotList()[0]),
            "Stroke Play at Sedgefen - Hole #2\nShot #1, driver to Fairway\nAda Lark\nFile: SHOT0001.DAT");
  // Modes 5 and 6 have no name; a course not installed keeps its own name; the text stays within 255 characters.
  SavedShotRecord odd = HighlightShotList()[1];
  odd.mode = 5;
  odd.course = "NOWHERE^Far";
  odd.golfer = std::string(49, 'g');
  odd.holed = 1;
  const std::string text = DescribeSavedShot(odd);
  EXPECT_EQ(text.rfind("at NOWHERE - Hole #2\n", 0), 0u) << text;
  EXPECT_NE(text.find("to the cup"), std::string::npos);
  EXPECT_LE(text.size(), 255u);
  // A shot whose course is not installed: the message, and the screen stays.
  std::filesystem::rename(Installation() + "/DATA/COURSES/SEDGEFEN", Installation() + "/DATA/COURSES/SEDGEFEN.away");
  CreateCourseList();
  BuildCourseList();
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
  EXPECT_EQ(LastMessageText().rfind("This file refers to a course that is not currently installed.", 0), 0u);
  EXPECT_EQ(CurrentScreen, HighlightsScreen);
  std::filesystem::rename(Installation() + "/DATA/COURSES/SEDGEFEN.away", Installation() + "/DATA/COURSES/SEDGEFEN");
  CreateCourseList();
  BuildCourseList();
  // The replay starts as a round of the shot's hole (the screen goes), and at its end the screen comes back.
  golf_.clear();
  THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
  EXPECT_EQ(HighlightsScreen, nullptr);
  auto* replay = dynamic_cast<THighlightGame*>(CurrentGame());
  ASSERT_NE(replay, nullptr);
  EXPECT_TRUE(replay->roundRunning);
  Pump(1);
  EXPECT_EQ(golf_, std::vector<uint32_t>{kGolfHoleStart});
  replay->Finish();
  ASSERT_NE(HighlightsScreen, nullptr);
  EXPECT_EQ(CurrentScreen, HighlightsScreen);
  // Delete asks first, and Ok removes the file and its entry.
  HighlightsScreen->list->Select(0, false);
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // Ok to the question
  THighlightsADV::OnDeleteClicked(HighlightsScreen->deleteButton);
  EXPECT_FALSE(std::filesystem::exists(Installation() + "/SHOT0001.DAT"));
  ASSERT_NE(HighlightsScreen, nullptr);
  ASSERT_EQ(HighlightsScreen->list->Size(), 1);
  EXPECT_EQ(HighlightShotList()[0].fileName, "P01S0002.DAT");
  // Main Menu brings the game of before back.
  THighlightsADV::OnMainMenuClicked(nullptr);
  EXPECT_EQ(HighlightsScreen, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentGame(), before);
  std::filesystem::remove(Installation() + "/P01S0002.DAT");
  // With none left the screen never opens.
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  ShowHighlightsScreen(nullptr);
  EXPECT_EQ(HighlightsScreen, nullptr);
}

// The chosen shot's caption sits on the screen's label plate, stretched round it; picking a shot with a shorter
// caption takes the longer plate away with its caption.
TEST_F(ScreensTest, TheShotsCaptionSitsOnTheLabelPlateAndGoesWithIt) {
  SetSavedShotFolder("C:\\");
  ShowMainMenu();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  THighlightsADV& s = *HighlightsScreen;
  ASSERT_EQ(s.list->Size(), 2);
  s.list->Select(0, false);
  THighlightsADV::OnShotPicked(s.list, s.list->Current());
  const std::string longer = s.shownCaption, shorter = s.list->At(1)->text;
  ASSERT_GT(longer.size(), shorter.size());
  FontSelect(s.fonts[2], nullptr, kAlignLeft, 0, 0, 0, 0);
  const int32_t longRight = 167 + FontStringWidth(longer.c_str(), 0) + 40;
  const int32_t shortRight = 167 + FontStringWidth(shorter.c_str(), 0) + 40;
  WindowDesc* drawn = DrawnImage()->window;
  WindowDesc* background = RoleImage(kRoleErase)->window;
  auto at = [](WindowDesc* w, int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  // Just above the caption, inside the plate's stretched frame.
  const uint16_t plate = Pixel565(0x1E3C8C);  // the demo plate's fill
  const int32_t y = 359;
  EXPECT_EQ(at(drawn, (127 + longRight) / 2, y), plate);
  EXPECT_NE(at(drawn, (127 + longRight) / 2, y), at(background, (127 + longRight) / 2, y));
  s.list->Select(1, false);
  THighlightsADV::OnShotPicked(s.list, s.list->Current());
  EXPECT_EQ(s.shownCaption, shorter);
  EXPECT_EQ(at(drawn, (127 + shortRight) / 2, y), plate);
  ASSERT_LT(shortRight + 2, longRight - 2);
  for (int32_t x = shortRight + 2; x < longRight; ++x) EXPECT_EQ(at(drawn, x, y), at(background, x, y)) << x;
  THighlightsADV::OnMainMenuClicked(nullptr);
}

TEST_F(ScreensTest, ASavedShotNamingAnotherFileIsNeitherListedNorDeleted) {
  SetSavedShotFolder("C:\\");
  EXPECT_FALSE(IsSavedShotFileName("..\\Players\\Wren.amt"));
  EXPECT_FALSE(IsSavedShotFileName("SHOT12.DAT"));
  EXPECT_TRUE(IsSavedShotFileName("P01S0002.DAT"));
  EXPECT_NE(DeleteSavedShot("Players\\Wren.amt"), 0);
  EXPECT_TRUE(std::filesystem::exists(Installation() + "/Players/Wren.amt"));
}

TEST_F(ScreensTest, TeeOffInDrivingRangeModeOpensTheRangeMenu) {
  ASSERT_EQ(Svc().game->CreateGame(kModeDrivingRange), 1);
  TakePart(0, "Ada");
  ShowMainMenu();
  BeginPlay(TeeOffButton);
  ASSERT_NE(DrivingRangeScreen, nullptr);
  EXPECT_EQ(CurrentScreen, DrivingRangeScreen);
  EXPECT_TRUE(golf_.empty());
  // The chipping green starts a round of the driving-range game on facility 1.
  DrivingRangeScreen->OnFacility(DrivingRangeScreen->facilities[1]);
  auto* range = dynamic_cast<TDrivingRangeGame*>(CurrentGame());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->facility, 1u);
  EXPECT_EQ(CurrentScreen, nullptr);
  Pump(1);
  EXPECT_FALSE(golf_.empty());
}

TEST_F(ScreensTest, ThreeDOptionsFollowTheHardwareAndFactorySettingsWaitForOk) {
  struct Case {
    uint8_t glide, d3d;
    bool shown, enabled;
    int shows;
  } cases[] = {{1, 0, true, false, 0}, {0, 80, true, false, 1}, {0, 0, false, false, -1}, {1, 80, true, true, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.glide) * 2 + (k.d3d != 0));
    gRenderStart.glideCardFound = k.glide;
    gRenderStart.direct3DAvailable = k.d3d;
    C3dOptionsDialog d;
    CDialogSelectTxtBtn* driver = d.selectors[C3dOptionsDialog::kDriver];
    EXPECT_EQ((driver->flags & kHandlerShown) != 0, k.shown);
    EXPECT_EQ((driver->flags & kHandlerEnabled) != 0, k.enabled);
    if (k.shows >= 0) {
      EXPECT_EQ(driver->GetIndex(), k.shows);
    }
  }
  // Factory Settings then Cancel: the running settings are the automatic ones, the preferences as they were.
  gRenderStart = RenderStart{};
  Svc().preferences->Set(kPrefFogDensity, 3);
  Svc().preferences->Set(kPrefDriverEnumeration, 1);
  C3dOptionsDialog d;
  EXPECT_EQ(d.selectors[C3dOptionsDialog::kFog]->GetIndex(), 3);
  C3dOptionsDialog::On3dOptionsClick(d.buttons[C3dOptionsDialog::kFactory]);
  EXPECT_EQ(GraphicsPref(kPrefFogDensity), 0);
  EXPECT_EQ(d.selectors[C3dOptionsDialog::kFog]->GetIndex(), 0);
  C3dOptionsDialog::On3dOptionsClick(d.buttons[C3dOptionsDialog::kCancel]);
  int32_t stored = -1;
  ASSERT_EQ(Svc().preferences->Get(kPrefFogDensity, &stored), 0);
  EXPECT_EQ(stored, 3);
}

TEST_F(ScreensTest, TheNetGolferEditorOffersItsRowsAndRefusesOperator) {
  ShowMainMenu();
  ShowNetGolferEditor(nullptr);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->netEditor);
  for (int r = 0; r < TGolferEditADV::kRows; ++r) {
    const bool offered = r == TGolferEditADV::kHandicap || r == TGolferEditADV::kSwing;
    EXPECT_EQ((e->rows[r]->flags & kHandlerShown) != 0, offered) << r;
  }
  MARect r{};
  e->rows[TGolferEditADV::kHandicap]->GetRect(&r);
  EXPECT_EQ(r.top, e->rows[TGolferEditADV::kLevel]->top);  // moved up to the first row
  struct Case {
    const char* name;
    const char* notice;
  } cases[] = {{"The Operator", "The net golfer name cannot contain the word \"operator\"."},
               {"o p e r a t o r x", "The net golfer name cannot contain the word \"operator\"."},
               {"wren", "An amateur already exists with that name."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    e->nameBox->SetText(k.name);
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    TGolferEditADV::SaveGolferEdits(e->saveButton);
    EXPECT_EQ(LastMessageText(), k.notice);
    EXPECT_EQ(GolferEditor, e);
  }
  e->nameBox->SetText("Netter");
  TGolferEditADV::SaveGolferEdits(e->saveButton);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_STREQ(NetGolferName, "Netter");
  playerInfo_s saved;
  ASSERT_EQ(LoadGolferFile("C:\\Players", "Netter", saved), kGolferFileOk);
  EXPECT_TRUE(saved.flags & kGolferNetGolfer);
  std::filesystem::remove(Installation() + "/Players/Netter.amt");
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
}

TEST_F(ScreensTest, CalibrationStepsByFourWithinItsEndsAndEscapeRestores) {
  struct Prefs : PreferencesProvider {
    int Get(int id, int32_t* v) override {
      if (id != kPrefSwingSensitivity || !has) return 2;
      *v = value;
      return 0;
    }
    int Set(int id, int32_t v) override {
      if (id == kPrefSwingSensitivity) has = true, value = v;
      return 0;
    }
    bool has = false;
    int32_t value = 0;
  } prefs;
  Svc().preferences = &prefs;
  MouseSwingSensitivity = 60;
  ShowCalibrationPanel();
  CAnalogCalibrationDialog* panel = CalibrationPanel;
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 20; ++i) panel->Step(4);
  EXPECT_EQ(MouseSwingSensitivity, 110);
  panel->Step(-4);
  EXPECT_EQ(MouseSwingSensitivity, 106);
  for (int i = 0; i < 40; ++i) panel->Step(-4);
  EXPECT_EQ(MouseSwingSensitivity, 10);
  panel->OnChar(kKeyEscape);  // nothing stored: the default
  EXPECT_FALSE(panel->Shown());
  EXPECT_EQ(MouseSwingSensitivity, 60);
  ShowCalibrationPanel();
  panel->Step(4);
  panel->OnChar(kKeyEnter);
  EXPECT_EQ(prefs.value, 64);
  // The pictures: every 500 ms on frames 1 and 2, every 100 ms from 3 to 15, then 1 again.
  ShowCalibrationPanel();
  EXPECT_EQ(panel->Frame(), 1);
  const auto after = [&](uint32_t ms) {
    winapi::testing::AdvanceClock(ms);
    panel->OnIdle();
    return panel->Frame();
  };
  EXPECT_EQ(after(499), 1);
  EXPECT_EQ(after(2), 2);
  EXPECT_EQ(after(501), 3);
  EXPECT_EQ(after(101), 4);
  for (int f = 5; f <= 15; ++f) EXPECT_EQ(after(101), f);
  EXPECT_EQ(after(101), 1);
  panel->Cancel();
  delete panel;
  // The panel keeps its distances from the screen's bottom-right corner at each size.
  const int32_t sizes[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  const int32_t fromRight[5] = {470 - 285, 520 - 290, 570 - 340, 810 - 430, 830 - 450};
  const int32_t fromBottom[5] = {420 - 410, 410 - 395, 410 - 390, 630 - 540, 630 - 540};
  for (int s = 0; s < 5; ++s) {
    const CalibrationLayout l = CalibrationLayoutFor(s, sizes[s][0], sizes[s][1]);
    EXPECT_EQ(sizes[s][0] - l.right, fromRight[s]) << s;
    EXPECT_EQ(sizes[s][1] - l.bottom, fromBottom[s]) << s;
  }
}

TEST_F(ScreensTest, CameraPositionLimitsResetAndOk) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  MainView.SetOffsets(0.0f, 0.0f);
  CCameraPositionDlg d;
  using B = CCameraPositionDlg;
  for (int i = 0; i < 4; ++i) B::OnButton(d.buttons[B::kRight]);
  EXPECT_FLOAT_EQ(d.view.sideOffset, 2.0f);
  EXPECT_FALSE(d.buttons[B::kRight]->flags & kHandlerEnabled);
  B::OnButton(d.buttons[B::kForward]);
  EXPECT_TRUE(d.buttons[B::kForward]->flags & kHandlerEnabled);  // 1.0 is still below 1.5
  B::OnButton(d.buttons[B::kForward]);
  EXPECT_FLOAT_EQ(d.view.backOffset, 2.0f);  // not clamped
  EXPECT_FALSE(d.buttons[B::kForward]->flags & kHandlerEnabled);
  B::OnButton(d.buttons[B::kReset]);
  EXPECT_FLOAT_EQ(d.view.sideOffset, 0.0f);
  EXPECT_FLOAT_EQ(d.view.backOffset, 0.0f);
  EXPECT_TRUE(d.buttons[B::kRight]->flags & kHandlerEnabled);
  for (int i = 0; i < 7; ++i) B::OnButton(d.buttons[B::kBack]);
  EXPECT_FLOAT_EQ(d.view.backOffset, -7.0f);
  EXPECT_FALSE(d.buttons[B::kBack]->flags & kHandlerEnabled);
  EXPECT_FLOAT_EQ(MainView.backOffset, 0.0f);  // the round's camera waits for Ok
  B::OnButton(d.buttons[B::kOk]);
  EXPECT_FLOAT_EQ(MainView.backOffset, -7.0f);
  EXPECT_FLOAT_EQ(CurrentGame()->GetCameraValueB(), -7.0f);
  EXPECT_TRUE(d.Done());
}

// The dialogs' previews are the working view drawn by its own drawing straight into the preview rectangle of the
// drawn page: the view's viewport is that rectangle, the picture lies inside it and its outline, and nothing of the
// panel around it changes.
TEST_F(ScreensTest, TheCameraDialogsPreviewIsTheViewDrawnIntoItsRectangle) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  MainView.SetOffsets(0.0f, 0.0f);
  CCameraPositionDlg d;
  WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
  ASSERT_TRUE(w && w->depth == 16 && w->pixels);
  const auto at = [w](int32_t x, int32_t y) -> uint16_t& {
    return reinterpret_cast<uint16_t*>(w->pixels + static_cast<ptrdiff_t>(y) * w->rowbytes)[x];
  };
  const MARect p = d.preview;
  ASSERT_GT(p.left, 2);
  ASSERT_GT(p.top, 2);
  for (int32_t y = 0; y < w->height; ++y)
    for (int32_t x = 0; x < w->width; ++x) at(x, y) = 0x1234;
  d.DrawPreview();
  EXPECT_EQ(d.view.viewLeft, p.left);
  EXPECT_EQ(d.view.viewTop, p.top);
  EXPECT_EQ(d.view.viewWidth, p.right - p.left);
  EXPECT_EQ(d.view.viewHeight, p.bottom - p.top);
  size_t drawnInside = 0, changedOutside = 0;
  for (int32_t y = 0; y < w->height; ++y)
    for (int32_t x = 0; x < w->width; ++x) {
      const bool inside = x >= p.left - 1 && x < p.right + 1 && y >= p.top - 1 && y < p.bottom + 1;
      if (at(x, y) == 0x1234) continue;
      if (inside) ++drawnInside;
      else ++changedOutside;
    }
  EXPECT_GT(drawnInside, static_cast<size_t>((p.right - p.left) * (p.bottom - p.top)) / 2);
  EXPECT_EQ(changedOutside, 0u);
}

// Ok gives the round the dialog's camera place but not the preview's rectangle: what the interface places from the
// round's view before its next frame (the golfer's sprite) stands in the round, not at the preview's size.
TEST_F(ScreensTest, TheCameraPositionsOkKeepsTheRoundsOwnViewport) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  const int32_t whole[4] = {0, 0, Facts().screenWidth, Facts().screenHeight};
  MainView.SetViewport(whole, nullptr, 0, 1);
  MainView.SetOffsets(0.0f, 0.0f);
  const TGolfView round = MainView;
  CCameraPositionDlg d;
  d.DrawPreview();
  ASSERT_LT(d.view.viewWidth, round.viewWidth);
  d.view.SetOffsets(1.5f, 0.0f);
  ASSERT_NE(d.buttons[CCameraPositionDlg::kOk], nullptr);
  CCameraPositionDlg::OnButton(d.buttons[CCameraPositionDlg::kOk]);
  EXPECT_EQ(MainView.viewLeft, round.viewLeft);
  EXPECT_EQ(MainView.viewTop, round.viewTop);
  EXPECT_EQ(MainView.viewWidth, round.viewWidth);
  EXPECT_EQ(MainView.viewHeight, round.viewHeight);
  EXPECT_FLOAT_EQ(MainView.sideOffset, 1.5f);
  EXPECT_FLOAT_EQ(CurrentGame()->GetCameraValueA(), 1.5f);
  MainView = round;
}

TEST_F(ScreensTest, ChangeViewTurnsAndZoomsWithinItsBounds) {
  MainView.SetHeading(1000);
  {
    CChangeViewDialog rotate(CChangeViewDialog::kRotateView);
    for (int i = 0; i < 120; ++i) rotate.Rotate(CChangeViewDialog::kRotationStep);
    EXPECT_EQ(rotate.chosenHeading, (1000 + 65520) % 65536);
    rotate.Reset();
    EXPECT_EQ(rotate.chosenHeading, 1000);
  }
  CurrentGame()->viewPlacement.viewPoint = Vector3{0.0f, 0.0f, 0.0f};
  CurrentGame()->viewPlacement.target = Vector3{0.0f, 8.0f, 0.0f};
  MainView.focusPoint = Vector3{0.0f, -2.0f, 0.0f};
  CChangeViewDialog analyzer(CChangeViewDialog::kPuttingAnalyzer);
  for (int i = 0; i < 200; ++i) analyzer.Zoom(0.25f);
  EXPECT_LT(analyzer.OrbitDistance(), 1.0f);
  EXPECT_GE(analyzer.OrbitDistance(), 0.75f);
  for (int i = 0; i < 400; ++i) analyzer.Zoom(-0.25f);
  EXPECT_GT(analyzer.OrbitDistance(), 30.0f);
  EXPECT_LE(analyzer.OrbitDistance(), 30.25f);
  analyzer.Rotate(CChangeViewDialog::kRotationStep);
  analyzer.EndModal(0);
  EXPECT_EQ(MainView.heading, 1000);  // the analyzer leaves the round's view alone
  EXPECT_FLOAT_EQ(MainView.focusPoint.y, -2.0f);
}

// ---- network play ------------------------------------------------------------------------------------------------

namespace {

// A registry of the test's own, so that stored network settings start empty.
struct OwnRegistry {
  OwnRegistry() { winapi::registry::UseFile(path); }
  ~OwnRegistry() {
    winapi::registry::UseFile("");
    std::filesystem::remove(path);
  }
  std::string path = (std::filesystem::temp_directory_path() /
                      ("netscreens_registry_" + std::to_string(getpid()) + ".txt")).string();
};

DWORD ReadNetworkValue(const char* subkey, const char* name, DWORD fallback) {
  RegistryMgr key(subkey, false);
  DWORD value = fallback;
  return key.IsOpen() && key.ReadValue(name, &value, sizeof value) ? value : fallback;
}

// A session manager's notification body: the advert of one entry.
uint8_t* Advert(uint32_t id, uint32_t owner, const char* name, bool added, int type = 3, int level = 1,
                uint32_t clock = 0) {
  net::SessionEntry e;
  e.setId(id);
  e.setOwner(owner);
  std::snprintf(e.name(), 32, "%s", name);
  e.bytes[0x2c] = static_cast<uint8_t>(type);
  e.bytes[0x2e] = static_cast<uint8_t>(level);
  WriteLE32(e.bytes + 0x30, clock);
  return net::NewSessionAdvertBody(e, added);
}

uint8_t* Text(const char* text) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  uint8_t* body = CommMessageAlloc(n);
  std::memcpy(body, text, n);
  return body;
}

uint8_t* PlayerList(std::initializer_list<std::pair<const char*, int>> golfers) {
  const uint32_t n = 0x34 + static_cast<uint32_t>(golfers.size()) * net::kGolferEntrySize;
  uint8_t* body = CommMessageAlloc(n);
  std::memset(body, 0, n);
  WriteLE32(body + 4, 1);
  body[0x32] = static_cast<uint8_t>(golfers.size());
  uint32_t id = 100;
  uint8_t* at = body + 0x34;
  for (const auto& [name, number] : golfers) {
    net::GolferEntry g;
    g.playerId = id++;
    g.golferId = static_cast<uint16_t>(number);
    net::SetGolferName(g, name);
    net::PutGolfer(at, g);
    at += net::kGolferEntrySize;
  }
  return body;
}

std::vector<std::string> Rows(TListBoxADV* list) {
  std::vector<std::string> rows;
  for (int r = 0; r < list->Size(); ++r) rows.push_back(list->At(r)->text);
  return rows;
}

}  // namespace

TEST_F(ScreensTest, GoldenNetConnectionAndConfiguration) {
  OwnRegistry registry;
  ShowNetConnectionScreen();
  ASSERT_NE(NetConnectionScreen, nullptr);
  Pump();
  d3dtest::ExpectGolden(Shrunk(), "netconn", 2, "frontend");
  AltKey('o');  // Configuration
  Pump(4);
  ASSERT_NE(NetConfigScreen, nullptr);
  EXPECT_EQ(Rows(NetConfigScreen->protocols), (std::vector<std::string>{"TCP/IP", "IPX/SPX"}));
  d3dtest::ExpectGolden(Shrunk(), "netconfig", 2, "frontend");
  Key(27);  // Cancel: back without saving
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Network", "Protocol", 0), 0u);
}

TEST_F(ScreensTest, TheLanProtocolIsStoredAndAnythingElseCountsAsTcpIp) {
  OwnRegistry registry;
  struct Case {
    DWORD stored;  // 0: none
    int used;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (c.stored) RegistryMgr("Network", true).WriteValue("Protocol", c.stored);
    EXPECT_EQ(StoredLanProtocol(), c.used);
    ShowNetConfigScreen();
    ASSERT_NE(NetConfigScreen->protocols->Current(), nullptr);
    EXPECT_EQ(NetConfigScreen->protocols->Current()->value, c.used);
  }
  // IPX chosen; the line's modem is listed but none is chosen yet, so saving asks for one and keeps the screen.
  NetConfigScreen->protocols->Select(1, false);
  ASSERT_GT(NetConfigScreen->modems->Size(), 0);
  EXPECT_NE(NetConfigScreen->modems->At(0)->value, kNoModemValue);
  EXPECT_EQ(NetConfigScreen->modems->Current(), nullptr);
  Answer('\r');
  AltKey('s');
  Pump(4);
  EXPECT_NE(NetConfigScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Network", "Protocol", 0), 2u);
  EXPECT_EQ(ReadNetworkValue("Modem", "LineDevice", 77), 77u);
  // With the modem chosen both are kept, and the connection screen comes back.
  NetConfigScreen->modems->Select(0, false);
  const int32_t device = NetConfigScreen->modems->At(0)->value;
  AltKey('s');
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(ReadNetworkValue("Modem", "LineDevice", 77), static_cast<DWORD>(device));
  // Stored, it is the current row when the screen opens again.
  ShowNetConfigScreen();
  ASSERT_NE(NetConfigScreen->modems->Current(), nullptr);
  EXPECT_EQ(NetConfigScreen->modems->Current()->value, device);
}

TEST_F(ScreensTest, NetworkButtonOpensTheConnectionScreenOrFirstTheNetGolferEditor) {
  OwnRegistry registry;
  const std::string golfer = Installation() + "/Players/GOLFER.amt", aside = golfer + ".aside";
  std::filesystem::rename(golfer, aside);
  ShowMainMenu();
  Click(343 + 40, 466 + 10);  // no net golfer yet: the editor for a new one
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  Key(27);  // the new golfer's name box takes Escape: its text back, the editor stays
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  AltKey('c');  // cancelled on the first entry: back to the main menu
  Pump(4);
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(NetConnectionScreen, nullptr);
  // With the demo's net golfer, the connection screen; Golfer Setup's editor returns there even when cancelled.
  std::filesystem::rename(aside, golfer);
  ShowMainMenu();
  Click(343 + 40, 466 + 10);
  Pump(4);
  ASSERT_NE(NetConnectionScreen, nullptr);
  EXPECT_STREQ(NetGolferName, "GOLFER");
  AltKey('g');
  Pump(4);
  ASSERT_NE(GolferEditor, nullptr);
  // The net golfer set-up holds the roster's pictures beside the editor's own hold, and lets go once it closed.
  EXPECT_EQ(GolferPicturesHeld(), 2);
  EXPECT_TRUE(GolferPicture(4));
  AltKey('c');  // the name box holds Escape
  Pump(4);
  EXPECT_NE(NetConnectionScreen, nullptr);
  EXPECT_EQ(GolferPicturesHeld(), 0);
  Key(27);  // Cancel: the main menu
  Pump(4);
  EXPECT_NE(MainMenuScreen, nullptr);
}

TEST_F(ScreensTest, GoldenLobbyWithAGameAndATournamentWithGroups) {
  OwnRegistry registry;
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  EnterNetGames(0);
  ASSERT_NE(NetGamesScreen, nullptr);
  TNetGamesADV* lobby = NetGamesScreen;
  EXPECT_EQ(Rows(lobby->games), (std::vector<std::string>{"New Game/Tournament..."}));
  EXPECT_EQ(lobby->actionButton->Text(), "Create");
  lobby->HandleCommMessage(net::NotifyServerMessage7, reinterpret_cast<uintptr_t>(PlayerList({{"Netta", 3}, {"Ada", 7}, {"Bram", 12}})), 0x34 + 3 * net::kGolferEntrySize);
  const uint32_t advert = 0xc + net::kSessionEntrySize;
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(11, 0, "Ada's round", true, 3, 1, 30)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(0, 40, "Autumn Cup", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(41, 40, "Group A", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(42, 40, "Group B", true, 0, 2)), advert);
  lobby->HandleCommMessage(net::NotifySessionChat, reinterpret_cast<uintptr_t>(Text("Ada: anyone for nine holes?")), 28);
  // The tournament's groups are its sub-list, closed until its icon or a double click opens it.
  EXPECT_EQ(Rows(lobby->games),
            (std::vector<std::string>{"New Game/Tournament...", "Ada's round <Amateur-Stroke all 18-30s clock>",
                                      "Autumn Cup <Pro-Tournament>"}));
  lobby->ToggleGroups(40);
  EXPECT_EQ(Rows(lobby->games),
            (std::vector<std::string>{"New Game/Tournament...", "Ada's round <Amateur-Stroke all 18-30s clock>",
                                      "Autumn Cup <Pro-Tournament>", "New Group", "Group A", "Group B"}));
  EXPECT_EQ(Rows(lobby->players), (std::vector<std::string>{"Netta (3)", "Ada (7)", "Bram (12)"}));
  EXPECT_EQ(lobby->players->Current(), nullptr);
  lobby->EraseAll(0);
  lobby->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "lobby", 2, "frontend");
  // The action button follows the row: a game joins, "New Group" adds, a tournament has none.
  struct Row {
    int row;
    const char* caption;
  } rows[] = {{0, "Create"}, {1, "Join"}, {2, ""}, {3, "Add"}, {4, "Join"}};
  for (const Row& r : rows) {
    lobby->games->Select(r.row, false);
    lobby->UpdateActionButton();
    EXPECT_EQ(lobby->actionButton->Text(), r.caption) << r.row;
  }
  // A group and the game go; the current row stays where it still is.
  lobby->games->Select(5, false);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(41, 40, "Group A", false)), advert);
  lobby->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(Advert(11, 0, "Ada's round", false)), advert);
  EXPECT_EQ(Rows(lobby->games), (std::vector<std::string>{"New Game/Tournament...", "Autumn Cup <Pro-Tournament>",
                                                          "New Group", "Group B"}));
  ASSERT_NE(lobby->games->Current(), nullptr);
  EXPECT_EQ(lobby->games->Current()->text, "Group B");
  // Status 5 ends the lobby without a word; the main menu comes back.
  lobby->HandleCommMessage(net::NotifySessionStatus, 5, 0);
  EXPECT_EQ(NetGamesScreen, nullptr);
  EXPECT_NE(MainMenuScreen, nullptr);
}

TEST_F(ScreensTest, GameLinesAreShortenedToTheirWidthButKeepFourCharacters) {
  OwnRegistry registry;
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  EXPECT_EQ(FormatGameLine(font, "Quick", 0, 1, 0), "Quick <Novice-Stroke front 9>");
  const std::string longName = "The very long name of a game";
  const std::string longName2 = longName + " played on a windy afternoon by the sea";
  const std::string cut = FormatGameLine(font, longName2.c_str(), 1, 16, 60);
  EXPECT_NE(cut.find("... <Amateur-Foursomes all 18-60s clock>"), std::string::npos) << cut;
  FontSelect(font, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
  EXPECT_LT(FontStringWidth(cut.c_str(), 0), 276) << cut;
  EXPECT_GE(FontStringWidth((cut.substr(0, cut.find("...")) + "X" + cut.substr(cut.find("..."))).c_str(), 0), 276);
  // Nothing fits 10 pixels: the name stops at four characters.
  EXPECT_EQ(FormatGameLine(font, longName.c_str(), 0, 1, 0, 10), "The ... <Novice-Stroke front 9>");
  EXPECT_EQ(FormatGameLine(font, "Abc", 0, 1, 0, 10), "Abc <Novice-Stroke front 9>");
}

TEST_F(ScreensTest, TheChatLineStopsAtTheChatListsWidthButKeepsItsEditingKeys) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  TClickFocusEditBoxADV* box = NetGamesScreen->chatBox;
  box->OnChar('h');  // the first key focuses the box and goes in
  EXPECT_TRUE(box->HasFocus());
  EXPECT_EQ(box->Text(), "h");
  for (int i = 0; i < 200; ++i) box->OnChar('W');
  const std::string full = box->Text();
  EXPECT_LT(full.size(), 70u);
  EXPECT_GT(full.size(), 10u);
  box->OnChar(8);
  EXPECT_EQ(box->Text().size(), full.size() - 1);
  box->OnChar('i');
  EXPECT_EQ(box->Text().size(), full.size());
}

// The edit box's keys, each from the text "abc" with the caret at its end, in a box of 5 characters at most.
TEST_F(ScreensTest, TheEditBoxEditsAtItsCaret) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  struct Case {
    const char* name;
    std::vector<uint16_t> keys;
    const char* text;
    int caret;
    int lastTaken;
  };
  const Case cases[] = {
      {"typed at the end", {'d'}, "abcd", 4, 1},
      {"typed after Home", {kKeyHome, 'x'}, "xabc", 1, 1},
      {"Left twice then Backspace", {kKeyLeft, kKeyLeft, 8}, "bc", 0, 1},
      {"Left then Delete", {kKeyLeft, kKeyDelete}, "ab", 2, 1},
      {"Delete at the end changes nothing", {kKeyDelete}, "abc", 3, 1},
      {"Backspace at the start changes nothing", {kKeyHome, 8}, "abc", 0, 1},
      {"Right stops at the end", {kKeyHome, kKeyRight, kKeyRight, kKeyRight, kKeyRight}, "abc", 3, 1},
      {"End after Home", {kKeyHome, kKeyEnd}, "abc", 3, 1},
      {"the length limit", {'d', 'e', 'f'}, "abcde", 5, 0},
      {"a file name's character is refused", {':'}, "abc", 3, 0},
      {"Escape brings back the text given", {8, 8, 'z', kKeyEscape}, "abc", 0, 1},
      {"Escape with nothing edited is still taken and puts the caret at the start", {kKeyEscape}, "abc", 0, 1},
      {"Up is not the box's", {kKeyUp}, "abc", 3, 0},
      {"Tab is taken and changes nothing", {kKeyTab}, "abc", 3, 1},
  };
  for (const Case& c : cases) {
    TTextEditBoxADV box(100, 100, 300, font, 0, "abc", 5);
    int taken = -1;
    for (uint16_t k : c.keys) taken = box.OnChar(k);
    EXPECT_EQ(box.Text(), c.text) << c.name;
    EXPECT_EQ(box.CaretIndex(), c.caret) << c.name;
    EXPECT_EQ(taken, c.lastTaken) << c.name;
  }
  // The owner lets it take every character.
  TTextEditBoxADV chat(100, 100, 300, font, 0, "", 20);
  chat.acceptsAllCharacters = 1;
  EXPECT_EQ(chat.OnChar(':'), 1);
  EXPECT_EQ(chat.Text(), ":");
  // The width limit stops typing before the length does.
  TTextEditBoxADV narrow(100, 100, 30, font, 0, "", 200);
  for (int i = 0; i < 50; ++i) narrow.OnChar('W');
  EXPECT_GT(narrow.Text().size(), 0u);
  EXPECT_LT(narrow.Text().size(), 10u);
  // A suspended box takes no keys until it is resumed.
  TTextEditBoxADV box(100, 100, 300, font, 0, "abc", 5);
  box.SuspendCaret();
  EXPECT_EQ(box.OnChar('d'), 0);
  box.ResumeCaret();
  EXPECT_EQ(box.OnChar('d'), 1);
  EXPECT_EQ(box.Text(), "abcd");
}

// In a password box the caret after a typed character stands after the stars drawn; the text is kept as typed.
TEST_F(ScreensTest, APasswordBoxDrawsStarsAndAClickPlacesTheCaret) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  TTextEditBoxADV box(100, 100, 300, font, 0, "", 15);
  box.SetPassword(1);
  for (char c : std::string("iiii")) box.OnChar(static_cast<uint8_t>(c));
  EXPECT_EQ(box.Text(), "iiii");
  FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
  EXPECT_EQ(box.CaretX(), 100 + FontStringWidth("****", 0));
  box.OnChar(kKeyHome);
  EXPECT_EQ(box.CaretX(), 100);
  // A click with the focus: the caret goes after the last character that ends left of it.
  box.SetPassword(0);
  box.SetFocus(1);
  const int32_t two = FontStringWidth("ii", 0);
  box.OnMouseUp(static_cast<int16_t>(100 + two + 1), 105, 0);
  EXPECT_EQ(box.CaretIndex(), 2);
  EXPECT_EQ(box.CaretX(), 100 + two);
  // The caret blinks every 300 ms of the loop's clock while the box has the focus, and not while it is suspended.
  const bool before = box.CaretShown();
  winapi::testing::AdvanceClock(299);
  box.OnIdle();
  EXPECT_EQ(box.CaretShown(), before);
  winapi::testing::AdvanceClock(1);
  box.OnIdle();
  EXPECT_NE(box.CaretShown(), before);
  box.SuspendCaret();
  const bool suspended = box.CaretShown();
  winapi::testing::AdvanceClock(600);
  box.OnIdle();
  EXPECT_EQ(box.CaretShown(), suspended);
}

// The box's codes, alignment and flags come from its maker; its caret blinks whether or not it has the focus.
TEST_F(ScreensTest, TheEditBoxTakesItsCodesAndBlinksWithoutTheFocus) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  ASSERT_NE(font, 0u);
  TTextEditBoxADV box(200, 100, 300, font, 0, "ab", 5, 'n', 1, 7, kKindTextEntry, kHandlerShown | kHandlerEnabled);
  EXPECT_EQ(box.alignment, 1);
  EXPECT_EQ(box.id, 7);
  EXPECT_EQ(box.codes[0], 'n');
  EXPECT_EQ(box.left, 200 - 150);
  EXPECT_EQ(box.right, 200 + 150);
  // A hidden box leaves the key to the rest of its screen: it would otherwise take every key from the list.
  TTextEditBoxADV hidden(100, 100, 300, font, 0, "", 5, 0, 2, 0, kKindTextEntry, kHandlerEnabled);
  EXPECT_EQ(hidden.OnChar('a'), 0);
  EXPECT_EQ(hidden.Text(), "");
  ASSERT_FALSE(box.HasFocus());
  const bool before = box.CaretShown();
  winapi::testing::AdvanceClock(300);
  box.OnIdle();
  EXPECT_NE(box.CaretShown(), before);
}

// The hot letter is the first set hot key found in the caption, also after an unset one.
TEST_F(ScreensTest, TheHotLetterIsTheFirstSetHotKeyInTheCaption) {
  ShowMainMenu();
  const MemHandle font = LoadFrontEndFont("arial9.ffn");
  struct Case {
    std::vector<uint16_t> keys;
    int32_t index;
  };
  const Case cases[] = {
      {{'q', 'u'}, 0}, {{0, 'u'}, 1}, {{0, 0, 't'}, 3}, {{'z', 0, 'i'}, 2}, {{kKeyEscape, 'Q'}, 0}, {{0, 'z'}, -1}, {{}, -1},
  };
  for (const Case& c : cases) {
    TTextButtonADV b(100, 100, "Quit", font, 0, 0, 1, 0, 0, kHandlerShown | kHandlerEnabled, 0, nullptr);
    std::fill(std::begin(b.codes), std::end(b.codes), uint16_t{0});
    for (size_t i = 0; i < c.keys.size(); ++i) b.codes[i] = c.keys[i];
    EXPECT_EQ(b.HotKeyIndex(), c.index) << c.keys.size();
  }
}

// Any key that reaches the unfocused chat line gives it the focus, not only a printable one.
TEST_F(ScreensTest, AnyKeyFocusesTheChatLine) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
  for (const uint16_t key : {uint16_t{kKeyHome}, uint16_t{8}, uint16_t{'a'}}) {
    EnterNetGames(1);
    ASSERT_NE(NetGamesScreen, nullptr);
    TClickFocusEditBoxADV* box = NetGamesScreen->chatBox;
    ASSERT_FALSE(box->HasFocus());
    box->OnChar(key);
    EXPECT_TRUE(box->HasFocus()) << key;
    EXPECT_EQ(NetGamesScreen->current, box) << key;
  }
}

// A LAN "Tournament" is one round of its course, whatever the local game before it played.
TEST_F(ScreensTest, ANetTournamentAfterALocalFourRoundTournamentIsOneRound) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
  ASSERT_EQ(Svc().game->CreateGame(kModeTournament), 1);
  TakePart(0, "Ada Lark");
  CurrentGame()->state.lead = 4;
  ASSERT_EQ(SaveLastGame(), 0);
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  NetGamesScreen->gameType = 0;
  NetGamesScreen->courseFolder = "SEDGEFEN";
  ASSERT_TRUE(NetGamesScreen->PrepareNetGame());
  const TGame* g = CurrentGame();
  EXPECT_EQ(g->mode, kModeTournament);
  EXPECT_EQ(g->state.lead, 1);
  EXPECT_EQ(g->state.round, 0);
  EXPECT_EQ(g->courseName, "SEDGEFEN");
  LeaveNetGames();
}

// Network play takes the game over with the net golfer; leaving it brings back the local game's mode, golfers and
// holes as they were.
TEST_F(ScreensTest, LeavingNetworkPlayBringsBackTheLocalGame) {
  OwnRegistry registry;
  RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
  std::snprintf(NetGolferName, sizeof NetGolferName, "GOLFER");
  ASSERT_EQ(Svc().game->CreateGame(kModeMatchPlay), 1);
  TakePart(0, "Ada Lark");
  TakePart(1, "Tom Reed");
  CurrentGame()->state.firstHole = 9;
  CurrentGame()->state.holeCount = 9;
  ASSERT_EQ(SaveLastGame(), 0);
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  ASSERT_TRUE(CreateNetGame(kModeStroke, 1, 0));
  ASSERT_TRUE(CurrentGame()->IsNetworkGame());
  LeaveNetGames();
  const TGame* g = CurrentGame();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->mode, kModeMatchPlay);
  EXPECT_FALSE(const_cast<TGame*>(g)->IsNetworkGame());
  EXPECT_EQ(g->state.firstHole, 9);
  EXPECT_EQ(g->state.holeCount, 9);
  std::vector<std::string> golfers;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = g->players->GetPlayer(s); p && (p->flags & kGolferTakesPart)) golfers.push_back(p->name);
  EXPECT_EQ(golfers, (std::vector<std::string>{"Ada Lark", "Tom Reed"}));
}

// Cancel keeps a golfer of the game whose name its list writes in other letter case, and drops only one whose
// golfer is gone from both lists.
TEST_F(ScreensTest, CancelKeepsTheGamesGolfersWhateverTheLetterCaseOfTheirNames) {
  ShowMainMenu();
  TakePart(0, "wREN");
  TakePart(1, "Nobody Here");
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  ASSERT_NE(GolfersScreen->users->Find("Wren"), nullptr);
  TGolfersScreenADV::OnGolfersCancelClick(GolfersScreen->cancelButton);
  EXPECT_EQ(GolfersScreen, nullptr) << "not refused: " << LastMessageText();
  EXPECT_NE(MainMenuScreen, nullptr);
  TPlayerList& list = *CurrentGame()->players;
  EXPECT_TRUE(list.GetPlayer(0)->flags & kGolferTakesPart);
  EXPECT_STREQ(list.GetPlayer(0)->name, "wREN");
  EXPECT_FALSE(list.GetPlayer(1)->flags & kGolferTakesPart);
}

// A click on the level row applies the level the golfer may have: Custom is never chosen, and a net golfer never
// takes Simulation.
TEST_F(ScreensTest, TheLevelRowAppliesTheLevelTheGolferMayHave) {
  struct Case {
    int choice;
    bool net, left;
    int level;
  } cases[] = {
      {0, false, true, 0}, {1, true, false, 1}, {2, true, true, 2},
      {3, false, true, 3}, {3, false, false, 3}, {3, true, true, 2}, {3, true, false, 0},
      {4, false, true, 3}, {4, true, true, 2}, {4, false, false, 0}, {4, true, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.choice << (k.net ? " net" : "") << (k.left ? " left" : " right"));
    EXPECT_EQ(AppliedGolferLevel(k.choice, k.net, k.left), k.level);
  }
  // Through the editor: a right click stepping back from Novice lands on Custom and comes round to Novice.
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  TGolferEditADV* e = GolferEditor;
  ASSERT_NE(e, nullptr);
  CDialogSelectTxtBtn* level = e->rows[TGolferEditADV::kLevel];
  level->SetIndex(4);
  level->pressedWithRight = 1;
  TGolferEditADV::OnLevelSelect(level);
  EXPECT_EQ(e->golfer.level, 0);
  EXPECT_EQ(level->GetIndex(), 0);
  level->pressedWithRight = 0;
  level->SetIndex(4);
  TGolferEditADV::OnLevelSelect(level);
  EXPECT_EQ(e->golfer.level, 3);
  TGolferEditADV::OnCancel(nullptr);
}

// The highlights screen applies the music setting as it opens; a replay is a round, so the disc's music stops for
// it unless music plays in rounds.
TEST_F(ScreensTest, AHighlightsReplayStopsTheMenusMusicUnlessMusicPlaysInRounds) {
  SetSavedShotFolder("C:\\");
  struct Music : SoundProvider {
    int CheckMusicDisc(int) override { return 1; }
    void StopMusic() override { ++stops; }
    void RefreshMusic() override { ++refreshes; }
    int stops = 0, refreshes = 0;
  };
  const struct {
    const char* name;
    bool musicInRounds;
    int stops;
  } cases[] = {{"menus only", false, 1}, {"music in rounds", true, 0}};
  const uint8_t kept = SoundSettings();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    SoundSettings() = k.musicInRounds ? (kept | kSoundMusic) : (kept & ~kSoundMusic);
    Music music;
    SoundProvider* const sound = Svc().sound;
    Svc().sound = &music;
    ShowMainMenu();
    const int refreshed = music.refreshes;
    ShowHighlightsScreen(nullptr);
    ASSERT_NE(HighlightsScreen, nullptr);
    EXPECT_EQ(music.refreshes, refreshed + 1);
    THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
    EXPECT_EQ(HighlightsScreen, nullptr);
    EXPECT_EQ(music.stops, k.stops);
    if (auto* replay = dynamic_cast<THighlightGame*>(CurrentGame())) replay->Finish();
    if (HighlightsScreen) THighlightsADV::OnMainMenuClicked(nullptr);
    Svc().sound = sound;
  }
  SoundSettings() = kept;
}

namespace {

// A scene routine that cannot go on (the animation list's failed update) ends the program after its box, and the
// log names the routine; a routine's ordinary error box returns.
TEST_F(ScreensTest, ASceneRoutinesFatalErrorShowsItsBoxAndEndsTheProgram) {
  winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
  winapi::testing::TakeMessageBoxes();
  Svc().frontEnd->ErrorBox(10, "sources\\gamecode\\game", 1);
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "disk was full");
  bool ended = false;
  try {
    Svc().frontEnd->FatalErrorBox(4, "animlist", 145);
  } catch (const winapi::testing::ExitCalled& e) {
    ended = true;
    EXPECT_NE(e.code, 0u);
  }
  winapi::testing::SetExitHook(nullptr);
  EXPECT_TRUE(ended);
  boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "operated on an invalid handle");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_SETFOREGROUND));
}

}  // namespace
