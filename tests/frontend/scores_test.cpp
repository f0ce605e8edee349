// The score card, statistics and saved games on the demo installation, with the round interface drawing the card.
#include "screenfixture.h"

#include <chrono>
#include <cstring>

#include "course/courseload.h"
#include "course/preferences.h"
#include "frontart.h"
#include "frontend/savedgames.h"
#include "frontend/scorecard.h"
#include "frontend/tourneydlg.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "roundui/install.h"
#include "roundui/scorecard.h"
#include "scene/animlist.h"
#include "support/queuewindow.h"

namespace {

std::string SavedFolder() { return Installation() + "/SAVEGAME"; }

// The score card's buttons and the saved games screen's list as a player sees them.
class ScoresTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    InstallRoundInterfaceServices();
    SetSavedGameFolder("C:\\SAVEGAME");
    // The demo's three saved games, fresh for every test.
    std::filesystem::remove_all(SavedFolder());
    mkdemo::WriteDemoSavedGames(SavedFolder());
    // Saved at noon on 31 January 2026 (UTC), whenever and wherever the test runs.
    setenv("TZ", "UTC", 1);
    tzset();
    const auto noon = std::chrono::sys_seconds{std::chrono::seconds{1769860800}};
    for (const auto& file : std::filesystem::directory_iterator(SavedFolder()))
      std::filesystem::last_write_time(file.path(), std::chrono::file_clock::from_sys(noon));
    // The card's rows of yards and ratings are the loaded course's.
    CourseRecord record{};
    ASSERT_EQ(GetCourseInfo(FindCourseByName("SEDGEFEN"), &record), 0);
    ASSERT_EQ(LoadCourse(record), 0);
  }
  void TearDown() override {
    delete SavedGameCard;
    SavedGameCard = nullptr;
    ScreensTest::TearDown();
    UnloadCourse();
    std::filesystem::remove_all(SavedFolder());
  }
  void Scores(int slot, int holes) {
    TPlayer* p = CurrentGame()->players->GetPlayer(slot);
    for (int h = 0; h < holes; ++h) p->SetHoleStrokes(0, h, static_cast<uint32_t>(3 + (h + slot) % 3), 1 + h % 2);
  }
  std::vector<std::string> ListTexts() {
    std::vector<std::string> out;
    for (int i = 0; SavedGamesScreen && i < SavedGamesScreen->list->Size(); ++i)
      out.push_back(SavedGamesScreen->list->At(i)->text);
    return out;
  }
};

// Answers message boxes that open inside a handler: one key of the script for each new box's text, pressed from a
// timer the boxes' loops run.
std::string gScript;
std::string gAnswered;
void CALLBACK TypeNext(HWND, UINT, UINT_PTR id, DWORD) {
  if (gScript.empty()) {
    KillTimer(nullptr, id);
    return;
  }
  if (!dynamic_cast<CModalDialogADV*>(CurrentScreen) || (!gAnswered.empty() && LastMessageText() == gAnswered)) return;
  gAnswered = LastMessageText();
  // A letter is a button's hot key, pressed with Alt; Enter and Escape are typed.
  const auto key = static_cast<uint8_t>(gScript[0]);
  if (std::isalpha(key)) PostMessageA(nullptr, WM_SYSKEYDOWN, static_cast<WPARAM>(std::toupper(key)), 0);
  else PostMessageA(nullptr, WM_CHAR, static_cast<WPARAM>(key), 0);
  gScript.erase(0, 1);
}
void Script(const std::string& keys) {
  gScript = keys;
  gAnswered.clear();
  SetTimer(nullptr, 0, 20, TypeNext);
}

}  // namespace

TEST_F(ScoresTest, TheCardOpensOnTheNineOfTheCurrentHole) {
  struct Case {
    int hole;  // 0-based
    int front;
  } cases[] = {{0, 1}, {8, 1}, {9, 0}, {17, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hole);
    CurrentGame()->state.hole = static_cast<uint16_t>(c.hole);
    CardFrontNine = 1 - c.front;
    CardShowsPutts = 1;
    // Shown once: drawn, left on the screen, 3 at once.
    EXPECT_EQ(RunScoreCard(kCardShownOnce), 3);
    EXPECT_EQ(CardFrontNine, c.front);
    EXPECT_EQ(CardShowsPutts, 0);  // every run opens on strokes
  }
}

TEST_F(ScoresTest, ThePuttsSwitchIsOnlyOfferedWhereTheModeKeepsPutts) {
  struct Case {
    int mode;
    bool offered;
  } cases[] = {{kModeStroke, true},   {kModeMatchPlay, true},  {kModeSkins, false},
               {kModeShootout, false}, {kModeFourBall, false}, {kModeFoursome, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Svc().game->CreateGame(c.mode), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    CScoreCardDlg card(1, 1, 1, kCardInteractive);
    EXPECT_EQ(card.buttons[1]->IsShownAndEnabled() != 0, c.offered);
    // Asked for putts, the card shows them only where they are offered; the title says which.
    EXPECT_EQ(card.showPutts, c.offered ? 1 : 0);
    EXPECT_EQ(card.titleText, std::string("Sedgefen: ") + (c.offered ? "Putts" : "Scores"));
    ScoreCardButtonClicked(card.buttons[1]);
    EXPECT_EQ(card.showPutts, 0);
    EXPECT_EQ(card.titleText, "Sedgefen: Scores");
  }
}

TEST_F(ScoresTest, ButtonsSwitchTheNineAndEndTheCard) {
  TakePart(0, "Ada");
  {
    CScoreCardDlg card(1, 0, 1, kCardInteractive);
    EXPECT_EQ(card.buttons[0]->Text(), "Back 9");
    ScoreCardButtonClicked(card.buttons[0]);
    EXPECT_EQ(card.frontNine, 0);
    EXPECT_EQ(CardFrontNine, 0);
    EXPECT_EQ(card.buttons[0]->Text(), "Front 9");
    // "Exit" through the fire message, as a click sends it.
    PostMessageA(nullptr, kControlFireMessage, kControlFireCode, reinterpret_cast<LPARAM>(card.buttons[3]));
    EXPECT_EQ(card.RunModalLoop(), 3);
  }
  {
    // A golfer without statistics hides "Stats" unless statistics are for all.
    CurrentGame()->players->GetPlayer(0)->flags |= kGolferNoFile;
    CScoreCardDlg card(1, 0, 0, kCardInteractive);
    EXPECT_EQ(card.buttons[2]->IsShownAndEnabled(), 0);
  }
}

// Any modal dialog holds the scene's animations still while it runs and leaves the flag as it found it.
TEST_F(ScoresTest, ADialogsLoopPausesTheAnimations) {
  struct Watched : CDialogADV {
    Watched() : CDialogADV(100, 100, 200, 100, 0, nullptr) {}
    int OnChar(uint16_t code) override {
      pausedSeen = AnimationsPaused();
      EndModal(code);
      return 1;
    }
    bool pausedSeen = false;
  };
  for (bool before : {false, true}) {
    SetAnimationsPaused(before);
    Watched dialog;
    PostMessageA(nullptr, WM_CHAR, 'a', 0);
    EXPECT_EQ(dialog.RunModalLoop(), 'a');
    EXPECT_TRUE(dialog.pausedSeen);
    EXPECT_EQ(AnimationsPaused(), before);
  }
  SetAnimationsPaused(false);
}

// The card closed over a decided game ends it; over a game still in play it only closes. A card only drawn and left
// (the round's page of the hole that decided the game) ends nothing: the game's own end follows it.
TEST_F(ScoresTest, ClosingTheCardOfADecidedGameEndsTheGame) {
  GolfMainWindow = MakeQueueWindow("CardGameQueue");
  ASSERT_NE(GolfMainWindow, nullptr);
  for (const uint32_t over : {0u, 1u}) {
    SCOPED_TRACE(over);
    CurrentGame()->gameOver = over;
    SetAnimationsPaused(false);
    MSG m{};
    EXPECT_EQ(RunScoreCard(kCardShownOnce), 3);
    EXPECT_FALSE(AnimationsPaused());
    EXPECT_FALSE(PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_NOREMOVE));
    // Closed with Escape.
    PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
    EXPECT_EQ(RunScoreCard(kCardInteractive), 0);
    EXPECT_FALSE(AnimationsPaused());
    const bool posted = PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_REMOVE);
    EXPECT_EQ(posted, over == 1);
    if (posted) {
      EXPECT_EQ(m.wParam, static_cast<WPARAM>(kGolfEndGame));
      EXPECT_EQ(m.lParam, 0);
    }
    EXPECT_FALSE(PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_NOREMOVE));
  }
  CurrentGame()->gameOver = 0;
  DestroyWindow(GolfMainWindow);
  GolfMainWindow = nullptr;
}

TEST_F(ScoresTest, StatisticsPagesStepThroughTheGolfersThatHaveThem) {
  TakePart(0, "Ada");
  TakePart(1, "Brook");
  TakePart(2, "Cole");
  CurrentGame()->players->GetPlayer(0)->flags |= kGolferFlag5;
  CurrentGame()->players->GetPlayer(2)->flags |= kGolferFlag5;
  // The statistics open from the card, which has put the dialogs' screen up.
  EXPECT_EQ(RunScoreCard(kCardShownOnce), 3);
  {
    CStatsDlg stats(0);
    EXPECT_EQ(stats.golfer, 0);
    ASSERT_NE(stats.buttons[1], nullptr);
    StatsButtonClicked(stats.buttons[1]);
    EXPECT_EQ(stats.golfer, 2);
    StatsButtonClicked(stats.buttons[1]);
    EXPECT_EQ(stats.golfer, 0);
  }
  CurrentGame()->players->GetPlayer(2)->flags |= kGolferNoFile;
  CStatsDlg one(0);
  EXPECT_EQ(one.buttons[1], nullptr);  // one golfer: no "Next"
}

TEST_F(ScoresTest, GoldenScoreCardBackNine) {
  TakePart(0, "Ada");
  TakePart(1, "Brook");
  Scores(0, 14);
  Scores(1, 14);
  CurrentGame()->state.hole = 13;
  ShowMainMenu();
  SetCursorPos(10, 590);
  CScoreCardDlg card(0, 0, 1, kCardInteractive);
  card.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "scorecard_back9", 2, "frontend");
}

TEST_F(ScoresTest, GoldenFinalStandings) {
  ASSERT_EQ(Svc().game->CreateGame(kModeTournament), 1);
  CurrentGame()->courseName = "SEDGEFEN";
  TakePart(0, "Ada");
  Scores(0, 18);
  // The last round played out by the whole field.
  auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
  ASSERT_NE(t, nullptr);
  for (bool& present : t->present) present = true;
  t->FillMissingScores();
  t->ComputeStandings();
  ShowMainMenu();
  SetCursorPos(10, 590);
  CTourneyDlg standings(0, 2);
  standings.AddContinueButton(CTourneyDlg::EndWithContinue);
  standings.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "standings_final", 2, "frontend");
}

// A game shown before its course is loaded (a saved game) has the yards and ratings of its course's card.
TEST_F(ScoresTest, TheCardOfAGameNotYetPlayedReadsItsCoursesYards) {
  const CourseCard loaded = CurrentCourse().card;
  ASSERT_NE(loaded.yards[1][0], 0);
  UnloadCourse();
  const struct Case {
    const char* course;
    bool hasCard;
  } cases[] = {{"SEDGEFEN", true}, {"MARSHDALE", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.course);
    CurrentGame()->courseName = c.course;
    const CardInput card = CurrentScoreCard(true, false);
    const CourseCard none{};
    const CourseCard& expected = c.hasCard ? loaded : none;
    EXPECT_EQ(std::memcmp(card.course.yards, expected.yards, sizeof expected.yards), 0);
    EXPECT_EQ(std::memcmp(card.course.ratings, expected.ratings, sizeof expected.ratings), 0);
  }
}

// A skins card marks each hole played with its winner on net strokes, read from the scores (a saved game keeps
// them), and the current hole once everybody has holed out.
TEST_F(ScoresTest, ASkinsCardMarksTheHoleWinnersFromTheScores) {
  ASSERT_EQ(Svc().game->CreateGame(kModeSkins), 1);
  TGame* g = CurrentGame();
  g->courseName = "SEDGEFEN";
  g->state.round = 0;
  g->state.firstHole = 0;
  g->state.holeCount = 18;
  g->state.hole = 7;
  for (int s = 0; s < 3; ++s) TakePart(s, "Golfer");
  g->players->GetPlayer(2)->wordA = 18;  // a stroke on every hole
  constexpr uint32_t kPickedUp = kScoreMarker | 8;
  const struct Hole {
    const char* name;
    uint32_t strokes[3];
    int winner;  // 4: nobody; -1: not marked
  } holes[] = {
      {"fewest strokes", {4, 5, 6}, 0},
      {"a tie for the fewest", {4, 4, 6}, 4},
      {"the handicap stroke wins", {5, 6, 5}, 2},
      {"the handicap stroke ties", {5, 6, 6}, 4},
      {"picked up and unplayed never win", {kPickedUp, 5, 0}, 1},
      {"an ace with a handicap stroke", {2, 3, 1}, 2},
      {"carried over by the game", {3, 5, 6}, 4},
      {"the current hole, not holed out", {4, 5, 6}, -1},
      {"not played", {0, 0, 0}, -1},
  };
  for (int h = 0; h < 9; ++h)
    for (int s = 0; s < 3; ++s) g->players->GetPlayer(s)->SetHoleStrokes(0, h, holes[h].strokes[s], 1);
  dynamic_cast<TSkinsGame*>(g)->holeWinner[6] = TSkinsGame::kCarried;
  const auto expect = [](const CardInput& card, int h, int winner) {
    for (int s = 0; s < 3; ++s) EXPECT_EQ(card.golfers[s].holeWon[h], winner < 0 ? -1 : winner == s ? 1 : 0) << s;
  };
  CardInput card = CurrentScoreCard(true, false);
  for (int h = 0; h < 9; ++h) {
    SCOPED_TRACE(holes[h].name);
    expect(card, h, holes[h].winner);
  }
  // Everybody holed out: the current hole shows its winner.
  for (int s = 0; s < 3; ++s) g->players->GetPlayer(s)->holedOut = 1;
  card = CurrentScoreCard(true, false);
  expect(card, 7, 0);
  expect(card, 8, -1);
  const std::vector<CardText> texts = BuildScoreCard(card);
  const auto cell = [&texts](int slot, int hole) {
    std::string found;
    for (const CardText& t : texts)
      if (t.row == 6 + slot && t.column == hole && !t.star) found = t.text;
    return found;
  };
  EXPECT_EQ(cell(0, 0), "$");
  EXPECT_EQ(cell(1, 0), "-");
  EXPECT_EQ(cell(2, 2), "$");
  EXPECT_EQ(cell(2, 8), "");
}

// The card of a match marks a hole won on the ball that won it, in the team forms too (not on both partners), and
// the log's card of the hole reads the same marks as the drawn one.
TEST_F(ScoresTest, AMatchCardMarksTheBallThatWonEachHoleAsTheLogDoes) {
  const struct {
    int mode;
    int golfers;
    std::vector<std::vector<uint32_t>> holes;  // strokes per slot, all holed
    std::vector<std::string> rows;            // each golfer's marks over the holes
  } cases[] = {
      {kModeMatchPlay, 2, {{4, 5}, {4, 4}, {5, 3}}, {"^--", "--^"}},
      {kModeFourBall, 4, {{5, 4, 6, 5}, {4, 5, 4, 5}, {6, 6, 3, 5}}, {"---", "^--", "--^", "---"}},
      {kModeFoursome, 4, {{4, 4, 5, 5}, {6, 6, 4, 4}}, {"^-", "--", "-^", "--"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_EQ(Svc().game->CreateGame(c.mode), 1);
    TGame* g = CurrentGame();
    g->courseName = "SEDGEFEN";
    g->state.round = 0;
    g->state.firstHole = 0;
    g->state.holeCount = 9;
    static const char* const kNames[4] = {"Ada", "Tom", "Kim", "Lou"};
    for (int s = 0; s < c.golfers; ++s) TakePart(s, kNames[s]);
    std::string logged;
    for (size_t h = 0; h < c.holes.size(); ++h) {
      g->state.hole = static_cast<uint16_t>(h);
      for (int s = 0; s < c.golfers; ++s) {
        TPlayer* p = g->players->GetPlayer(s);
        p->SetHoleStrokes(0, static_cast<int>(h), c.holes[h][static_cast<size_t>(s)], 1);
        p->holedOut = 1;
      }
      g->UpdateHoleScores();
      g->UpdateHoleScores();
    }
    const std::vector<CardText> texts = BuildScoreCard(CurrentScoreCard(true, false));
    for (int s = 0; s < c.golfers; ++s) {
      std::string drawn, log;
      for (size_t h = 0; h < c.holes.size(); ++h) {
        for (const CardText& t : texts)
          if (t.row == 6 + s && t.column == static_cast<int>(h) && !t.star) drawn += t.text;
        // The log's card of the hole: "Ada ^; Tom -".
        const std::string line = g->CardText(static_cast<int>(h), 1);
        const size_t at = line.find(std::string(kNames[s]) + " ");
        ASSERT_NE(at, std::string::npos) << line;
        log += line[at + std::strlen(kNames[s]) + 1];
      }
      EXPECT_EQ(drawn, c.rows[static_cast<size_t>(s)]) << kNames[s];
      EXPECT_EQ(log, c.rows[static_cast<size_t>(s)]) << kNames[s];
    }
  }
}

TEST_F(ScoresTest, SavedGamesListsTheGamesThatLoadAndSelectsTheLast) {
  ShowMainMenu();
  ShowSavedGamesScreen(nullptr);
  ASSERT_NE(SavedGamesScreen, nullptr);
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Game #1", "Game #2", "Game #3"}));
  EXPECT_EQ(SavedGamesScreen->list->RowOf(SavedGamesScreen->list->Current()), 2);
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_EQ(CurrentGame()->mode, kModeSkins);  // the third file's game is current
  // The card beside the list is the saved games' own, which erases to the screen's background.
  EXPECT_NE(dynamic_cast<CSavedGameScoreCardDLG*>(SavedGameCard), nullptr);
  SetCursorPos(10, 590);
  SavedGamesScreen->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "savedgames", 2, "frontend");
  // The arrow keys only change the card and the description: the tournament of the second file.
  SavedGamesScreen->list->Select(1, true);
  EXPECT_EQ(CurrentGame()->mode, kModeTournament);
  EXPECT_EQ(CardFrontNine, 0);  // its hole 13 is on the back nine
  // The demo's tournament is one of four rounds, saved in its second.
  EXPECT_NE(DescribeSavedGame(*CurrentGame(), 0).find("Round 2 of 4, Hole 13"), std::string::npos)
      << DescribeSavedGame(*CurrentGame(), 0);
  OnSavedGamesMainMenu(nullptr);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);  // the game of before is back
}

// Resuming a saved game stops the menus' CD music unless music is wanted in play too, and plays the game on.
TEST_F(ScoresTest, ResumingASavedGameStopsTheMenusMusicUnlessMusicPlaysInRounds) {
  struct Music : SoundProvider {
    int CheckMusicDisc(int) override { return 1; }
    void StopMusic() override { ++stops; }
    int stops = 0;
  };
  const uint8_t kept = SoundSettings();
  for (const bool musicInRounds : {false, true}) {
    SCOPED_TRACE(musicInRounds ? "music in rounds" : "menus only");
    SoundSettings() = musicInRounds ? (kept | kSoundMusic) : (kept & ~kSoundMusic);
    ShowMainMenu();
    ShowSavedGamesScreen(nullptr);
    ASSERT_NE(SavedGamesScreen, nullptr);
    Music music;
    SoundProvider* const sound = Svc().sound;
    Svc().sound = &music;
    ResumeSavedGame(nullptr);
    Svc().sound = sound;
    EXPECT_EQ(SavedGamesScreen, nullptr) << "the game goes on";
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->mode, kModeSkins);
    EXPECT_EQ(music.stops, musicInRounds ? 0 : 1);
  }
  SoundSettings() = kept;
}

TEST_F(ScoresTest, AFileThatDoesNotLoadIsLeftOutAndTheOthersKeepTheirFiles) {
  std::ofstream(SavedFolder() + "/game0002.dat") << "not a saved game";
  ShowMainMenu();
  // The file left out is named to the player in the message dialog, answered by Enter.
  Script("\r");
  ShowSavedGamesScreen(nullptr);
  ASSERT_NE(SavedGamesScreen, nullptr);
  EXPECT_TRUE(gScript.empty());
  EXPECT_NE(gAnswered.find("game0002.dat: shorter than its head"), std::string::npos) << gAnswered;
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Game #1", "Game #2"}));
  EXPECT_EQ(SavedGamesScreen->list->At(1)->value, 3);
  SavedGamesScreen->list->Select(0, true);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  SavedGamesScreen->list->Select(1, true);
  EXPECT_EQ(CurrentGame()->mode, kModeSkins);
}

TEST_F(ScoresTest, DeletingTheLastSavedGameReturnsToTheMainMenuWithTheGameOfBefore) {
  std::filesystem::remove(SavedFolder() + "/game0001.dat");
  std::filesystem::remove(SavedFolder() + "/game0002.dat");
  TakePart(0, "Marker");  // the game of before, told apart by its golfer
  ShowMainMenu();
  ShowSavedGamesScreen(nullptr);
  ASSERT_NE(SavedGamesScreen, nullptr);
  ASSERT_EQ(ListTexts(), std::vector<std::string>{"Game #1"});
  // "Ok" to the question, then to the notice.
  Script("O\r");
  OnDeleteSavedGame(nullptr);
  EXPECT_FALSE(std::filesystem::exists(SavedFolder() + "/game0003.dat"));
  EXPECT_EQ(LastMessageText(), "There are no saved games.");
  EXPECT_EQ(SavedGamesScreen, nullptr);
  EXPECT_EQ(SavedGameCard, nullptr);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_EQ(CurrentGame()->mode, kModeStroke);
  EXPECT_STREQ(CurrentGame()->players->GetPlayer(0)->name, "Marker");
  // With none left the screen does not open.
  Script("\r");
  ShowSavedGamesScreen(nullptr);
  EXPECT_EQ(SavedGamesScreen, nullptr);
}

TEST_F(ScoresTest, DeletingTheLastEntrySelectsTheNewLast) {
  ShowMainMenu();
  ShowSavedGamesScreen(nullptr);
  Script("O");
  OnDeleteSavedGame(nullptr);
  ASSERT_NE(SavedGamesScreen, nullptr);
  EXPECT_EQ(ListTexts(), (std::vector<std::string>{"Game #1", "Game #2"}));
  EXPECT_EQ(SavedGamesScreen->list->RowOf(SavedGamesScreen->list->Current()), 1);
  EXPECT_EQ(CurrentGame()->mode, kModeTournament);
}

TEST_F(ScoresTest, TheDescriptionGivesTheRoundOfATournamentAndATwoDigitYear) {
  std::tm when{};
  when.tm_year = 126;  // 2026
  when.tm_mon = 0;
  when.tm_mday = 31;
  when.tm_hour = 12;
  const std::time_t t = std::mktime(&when);
  EXPECT_EQ(SavedGameDate(t), "1/31/26");
  EXPECT_EQ(SavedGameDate(0), "");
  std::unique_ptr<TGame> made = MakeGameObject(kModeTournament);
  ASSERT_NE(made, nullptr);
  TGame& game = *made;
  game.mode = kModeTournament;
  game.courseName = "Nowhere^Links";
  game.state.round = 1;
  game.state.lead = 2;  // the rounds the tournament was set up with
  game.state.hole = 12;
  game.SetOptionField(0, 2);
  game.SetOptionField(1, 1);
  game.SetOptionField(2, 1);
  game.SetOptionField(3, 1);
  game.SetOptionField(4, 1);
  EXPECT_EQ(DescribeSavedGame(game, t), "Tournament at Nowhere\nRound 2 of 2, Hole 13, 1/31/26\nstrong, gusting winds\nheavy rough");
  game.mode = kModeStroke;
  game.SetOptionField(0, 0);
  game.SetOptionField(3, 0);
  EXPECT_EQ(DescribeSavedGame(game, 0), "Stroke play at Nowhere\nHole 13\ncalm skies\n");
}
