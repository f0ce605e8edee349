// Tee off: the game of the screens started on its first hole with its golfers, the menus' music, every round
// ending back on the main menu, the demonstration after two idle minutes, the driving range's menu.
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
