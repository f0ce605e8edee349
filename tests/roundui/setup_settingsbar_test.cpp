// The options list and the settings bar: what they offer by mode, a chat line set aside, saving and ending the
// game, rotating the view.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

TEST_F(SetUpPictures, OptionsListWithTheLieList) {
  StartRound(kModeDrivingRange, 1);
  Click(350, 341);  // the options list's button
  ASSERT_TRUE(InRound().shotUI->settingsPopup);
  RunOptionItem(kOptionChooseLie);
  Present();
  d3dtest::ExpectGolden(Crop(150, 150, 290, 230), "options_with_lies", 0, "roundui");
}

// The options list's button stands at the shot controls' anchor less the small screen's offsets (250, 24), and
// its picture puts it on the panel's top-left corner, where the button is clicked.
TEST_F(SetUpPictures, TheOptionsListStandsAtItsOffsetsFromTheShotControls) {
  StartRound(kModeStroke, 1);
  const TShotUIManager* shot = InRound().shotUI;
  ASSERT_TRUE(shot);
  const auto* options = dynamic_cast<const TPopupButton*>(shot->settingsPopup);
  ASSERT_TRUE(options);
  EXPECT_EQ(options->anchorX, shot->anchorX - 250);
  EXPECT_EQ(options->anchorY, shot->anchorY - 24);
  const MARect panel = FrameRectAt(GameUIFrame(kShapePanelBack, 1), shot->anchorX, shot->anchorY);
  EXPECT_GE(options->left, panel.left);
  EXPECT_GE(options->top, panel.top);
  EXPECT_LT(options->left, panel.left + 20);
  EXPECT_LT(options->top, panel.top + 20);
  EXPECT_TRUE(options->left <= 350 && 350 < options->right && options->top <= 341 && 341 < options->bottom);
}

TEST_F(SetUpPictures, TheOpenSettingsBar) {
  StartRound(kModeStroke, 1);
  BuildBar();
  Click(350, 281);
  ASSERT_TRUE(bar_->Open());
  d3dtest::ExpectGolden(Crop(0, 260, 370, 40), "settings_bar_open", 0, "roundui");
}

TEST_F(SetUpPictures, TheSettingsBarOffersByMode) {
  struct Case {
    int mode;
    int buttons;
    bool concede, nextHole;
  } cases[] = {
      {kModeStroke, 10, false, false},   {kModeMatchPlay, 11, true, false}, {kModeSkins, 11, true, false},
      {kModeFourBall, 11, true, false}, {kModePractice, 11, false, true},  {kModeTournament, 10, false, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CreateGame(c.mode), 1);
    TSettingsUI bar;
    ASSERT_EQ(bar.Build(kW - 1, kH - 1), 0);
    EXPECT_EQ(bar.ButtonCount(), c.buttons) << c.mode;
    EXPECT_EQ(bar.Button(kSettingsConcede) != nullptr, c.concede) << c.mode;
    EXPECT_EQ(bar.Button(kSettingsNextHole) != nullptr, c.nextHole) << c.mode;
    EXPECT_STREQ(bar.Button(kSettingsSaveGame)->text, "Save Game");
    // Right to left from the toggle, all on its row.
    EXPECT_LT(bar.Button(kSettingsLast)->right, bar.Button(kSettingsOverview)->left);
    EXPECT_EQ(bar.Button(kSettingsLast)->top, bar.Button(kSettingsOverview)->top);
  }
  DeleteCurrentGame();
  EXPECT_FALSE(SettingsButtonOffered(kSettingsConcede, nullptr));
  EXPECT_FALSE(SettingsButtonOffered(kSettingsNextHole, nullptr));
}

// In a network round a chat line being typed is set aside when the settings bar opens or a replay plays, and the
// next turn takes it up again with its text.
TEST_F(SetUpPictures, AChatLineBeingTypedIsSetAsideByTheSettingsBarAndAReplay) {
  StartRound(kModeStroke, 2, [this] { g_->networked = 1; });
  BuildBar();
  TGameChat* chat = ChatBox();
  ASSERT_NE(chat, nullptr);
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {{"the settings bar", [this] { bar_->OpenBar(); bar_->CloseBar(); }},
               {"a replay", [] { PlayShotReplayWithCamera(0); }}};
  for (const auto& c : cases) ExpectChatSetAsideUntilTheNextTurn(chat, c.what, c.act);
}

// The rest of the round's screen changes set a chat line being typed aside too: a refresh of the interface, aiming
// with the mouse, and another machine's shot, before that shot flies here. The next turn takes it up again.
TEST_F(SetUpPictures, AChatLineBeingTypedIsSetAsideByARefreshMouseAimingAndAnotherMachinesShot) {
  // Hears when a shot has flown, and whether a chat line was being typed then.
  struct FlightEar : SoundProvider {
    void ShotFlown() override {
      ++flown;
      typingWhenFlown = ChatBox() && ChatBox()->IsEditing();
    }
    int flown = 0;
    bool typingWhenFlown = false;
  } ear;
  StartRound(kModeStroke, 2, [this] { g_->networked = 1; });
  Svc().round = &InRoundProvider();
  Svc().sound = &ear;
  TGameChat* chat = ChatBox();
  ASSERT_NE(chat, nullptr);
  const Vector3 ball = g_->players->GetPlayer(0)->ball.position;
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {{"the interface's refresh", [] { UpdateGameUI(0, 0, 0, 0); }},
               {"aiming with the mouse",
                [&] {
                  // A press on the ground half way to the aim.
                  const Vector3 at{ball.x + 0.5f * (AimPoint.x - ball.x), ball.y + 0.5f * (AimPoint.y - ball.y), 0.0f};
                  ScreenPixel px;
                  ASSERT_GT(MainView.ProjectToScreen(Vector3{at.x, at.y, GetTerrainHeight(at.x, at.y)}, &px), 0.0f);
                  const Vector3 aimBefore = AimPoint;
                  InRoundOnButtonDown(static_cast<int16_t>(px.x), static_cast<int16_t>(px.y), 0);
                  InRoundOnButtonUp(static_cast<int16_t>(px.x), static_cast<int16_t>(px.y), 0);
                  EXPECT_TRUE(AimPoint.x != aimBefore.x || AimPoint.y != aimBefore.y) << "the press aimed";
                }},
               {"another machine's shot", [&] {
                  ShotSetUpBlock b;
                  b.golfer = g_->state.currentPlayer;
                  b.club = 9;
                  b.position = ball;
                  b.aim = Vector3{ball.x, ball.y + 120.0f, 0.0f};
                  b.power = 0.8f;
                  ASSERT_EQ(ReplayRemoteShot(b), 1);
                  EXPECT_EQ(ear.flown, 1);
                  EXPECT_FALSE(ear.typingWhenFlown) << "the line stood over the shot";
                  AfterShotMessage(kGolfRemoteResult);  // the other machine's "Ok": nothing is left pending
                }}};
  for (const auto& c : cases) ExpectChatSetAsideUntilTheNextTurn(chat, c.what, c.act);
}

TEST_F(SetUpPictures, APressOutsideTheOpenBarClosesItWithoutACommand) {
  StartRound(kModeStroke, 1);
  BuildBar();
  Click(350, 281);
  ASSERT_TRUE(bar_->Open());
  Click(100, 100);
  EXPECT_FALSE(bar_->Open());
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_TRUE(questions_.dialogs.empty());
  EXPECT_TRUE(Posted().empty());
  // A button of the open bar runs its command and closes the bar.
  Click(350, 281);
  ASSERT_TRUE(bar_->Open());
  const TSettingsBtn* overview = bar_->Button(kSettingsOverview);
  Click(static_cast<int16_t>(overview->anchorX), static_cast<int16_t>(overview->anchorY));
  EXPECT_FALSE(bar_->Open());
  EXPECT_EQ(questions_.dialogs, std::vector<int>{kDialogHoleOverview});
}

// "Save game before quitting?": Ok saves and ends, No ends without saving, Cancel stays; a round whose save did not
// succeed stays, and the player is told why (a full disk as such).
TEST_F(SetUpPictures, SavingBeforeQuitting) {
  struct Case {
    const char* name;
    bool savedBefore, stateFails;
    std::vector<int> answers;
    bool ended;
    int files;
    std::vector<std::string> asked;
    bool diskFull = false;
  } cases[] = {
      {"first save", false, false, {1}, true, 1, {"Save game before quitting?", "Game saved. There is 1 saved game."}},
      {"no save", false, false, {2}, true, 0, {"Save game before quitting?"}},
      {"cancel", false, false, {0}, false, 0, {"Save game before quitting?"}},
      {"update", true, false, {1, 1}, true, 1,
       {"Save game before quitting?", "Update last saved game?", "Game saved. There is 1 saved game."}},
      {"new number", true, false, {1, 2}, true, 2,
       {"Save game before quitting?", "Update last saved game?", "Game saved. There are 2 saved games."}},
      {"update cancelled", true, false, {1, 0}, false, 1, {"Save game before quitting?", "Update last saved game?"}},
      {"failed", false, true, {1}, false, 0,
       {"Save game before quitting?", "The game could not be written. Game Not Saved"}},
      {"disk full", false, false, {1}, false, 0, {"Save game before quitting?", "Disk Full. Game Not Saved"}, true},
  };
  StartRound(kModeStroke, 1);
  for (const Case& c : cases) {
    std::filesystem::remove_all(roundtest::Installation() + "/SAVEGAME");
    SetSavedGameFolder("C:\\SAVEGAME");
    if (c.savedBefore) {
      ASSERT_EQ(SaveGame(0, nullptr), 0);
    }
    questions_.asked.clear();
    questions_.threeWay = c.answers;
    state_.fail = c.stateFails;
    winapi::testing::SetDiskFreeBytes('C', c.diskFull ? 0 : -1);
    Posted();
    EXPECT_EQ(EndGameSequence(), c.ended) << c.name;
    winapi::testing::SetDiskFreeBytes('C', -1);
    EXPECT_EQ(Posted(), c.ended ? std::vector<uint32_t>{kGolfQuit} : std::vector<uint32_t>{}) << c.name;
    EXPECT_EQ(static_cast<int>(ListSavedGames().size()), c.files) << c.name;
    EXPECT_EQ(questions_.asked, c.asked) << c.name;
  }
}

// A network game of any mode is not saved from the bar or the options list: the player is told so and no file is
// written, as ending it never asks to save; the same game on one machine is saved.
TEST_F(SetUpPictures, ANetworkGameOfAnyModeIsNotSaved) {
  const int modes[] = {kModeStroke,     kModeTournament, kModeSkins,   kModeShootout,
                       kModeNetTournament, kModeMatchPlay, kModeFourBall, kModeFoursome};
  for (const int mode : modes) {
    for (const bool network : {true, false}) {
      if (!network && mode == kModeNetTournament) continue;
      SCOPED_TRACE(std::to_string(mode) + (network ? " over the network" : " on one machine"));
      StartRound(mode, mode == kModeFoursome || mode == kModeFourBall ? 4 : 2);
      g_->networked = network ? 1 : 0;
      std::filesystem::remove_all(roundtest::Installation() + "/SAVEGAME");
      SetSavedGameFolder("C:\\SAVEGAME");
      SetLastSavedGameNumber(0);
      questions_.asked.clear();
      RunSettingsCommand(kSettingsSaveGame);
      EXPECT_EQ(questions_.asked, network ? std::vector<std::string>{"This game cannot be saved. Game Not Saved"}
                                          : std::vector<std::string>{"Game saved. There is 1 saved game."});
      EXPECT_EQ(ListSavedGames().size(), network ? 0u : 1u);
      g_->networked = 0;
      DestroyGameUI();
    }
  }
}

TEST_F(SetUpPictures, PracticeEndsAtOnceAndANetworkGameAsks) {
  StartRound(kModePractice, 1);
  EXPECT_TRUE(EndGameSequence());
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfQuit});
  g_->networked = 1;
  questions_.confirm = 27;
  EXPECT_FALSE(EndGameSequence());
  EXPECT_EQ(questions_.asked, std::vector<std::string>{"Are you sure you want to end the game?"});
  EXPECT_TRUE(Posted().empty());
  g_->networked = 0;
  // The next hole leaves this one, from the golfer's own view whatever view was on the screen.
  CurrentMainView = &FollowView;
  RunSettingsCommand(kSettingsNextHole);
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfLeaveHole});
  EXPECT_EQ(CurrentMainView, &MainView);
}

// A round ended from the bar or the options list is marked ended by the player, with no play after it; one the
// player went on with is not. An online tournament that reports to the server says that ending disqualifies.
TEST_F(SetUpPictures, TheEndedRoundIsMarkedEndedByThePlayerAndTheTournamentQuestionFollowsReporting) {
  struct Case {
    const char* name;
    int mode;
    bool network, reporting, optionsList;
    int confirm;
    bool ended;
    std::vector<std::string> asked;
  };
  const std::string plain = "Are you sure you want to end the game?";
  const std::string costly = plain + " You will be disqualified from the tournament if you end this game.";
  const Case cases[] = {
      {"practice from the bar", kModePractice, false, false, false, 0, true, {}},
      {"practice from the list", kModePractice, false, false, true, 0, true, {}},
      {"stroke play from the list", kModeStroke, false, false, true, 0, true, {plain}},
      {"stroke play from the list, refused", kModeStroke, false, false, true, 27, false, {plain}},
      {"network game, refused", kModeStroke, true, false, false, 27, false, {plain}},
      {"online tournament that reports", kModeNetTournament, true, true, false, 0, true, {costly}},
      {"online tournament that does not report", kModeNetTournament, true, false, true, 0, true, {plain}},
  };
  for (const Case& c : cases) {
    StartRound(c.mode, 1);
    g_->networked = c.network ? 1 : 0;
    if (auto* online = dynamic_cast<CINetTournamentGame*>(g_)) online->reporting = c.reporting ? 1 : 0;
    questions_.asked.clear();
    questions_.confirm = c.confirm;
    Posted();
    EXPECT_EQ(c.optionsList ? EndGameFromOptionsList() : EndGameSequence(), c.ended) << c.name;
    EXPECT_EQ(questions_.asked, c.asked) << c.name;
    EXPECT_EQ(g_->endedByUser, c.ended ? 1u : 0u) << c.name;
    EXPECT_EQ(g_->continueAfterRound, c.ended ? 0u : 1u) << c.name;
    EXPECT_EQ(g_->gameOver, 0u) << c.name;
    const std::vector<uint32_t> quit{kGolfQuit}, leaveAndQuit{kGolfLeaveHole, kGolfQuit};
    EXPECT_EQ(Posted(), !c.ended ? std::vector<uint32_t>{} : c.optionsList ? leaveAndQuit : quit) << c.name;
    g_->networked = 0;
  }
}

// Saving and ending the round from the bar hold the scene still while they ask, and give it back as it was.
TEST_F(SetUpPictures, TheSaveAndEndSequencesHoldTheSceneWhileTheyAsk) {
  StartRound(kModeStroke, 1);
  ASSERT_EQ(SaveGame(0, nullptr), 0);
  ASSERT_FALSE(AnimationsPaused());
  questions_.pausedWhenAsked.clear();
  questions_.threeWay = {0};
  EXPECT_EQ(SaveGameSequence(), kSaveSequenceCancelled);
  questions_.threeWay = {0};
  EXPECT_FALSE(EndGameSequence());
  EXPECT_EQ(questions_.pausedWhenAsked, (std::vector<bool>{true, true}));
  EXPECT_FALSE(AnimationsPaused());
}

// Saved while the golfer to play has holed out, the game is kept with the next golfer to play, and a resumed game
// starts with a golfer who still plays the hole; the running game changes golfer only when the caller asks.
TEST_F(SetUpPictures, AGameSavedAfterTheGolferHoledOutGoesOnWithTheNextGolfer) {
  for (const bool choose : {false, true}) {
    SCOPED_TRACE(choose);
    StartRound(kModeStroke, 2);
    TPlayer* ada = g_->players->GetPlayer(0);
    ASSERT_EQ(g_->state.currentPlayer, 0);
    ada->SetHoleStrokes(g_->state.round, g_->state.hole, 3, 0);
    ada->holedOut = 1;
    SetLastSavedGameNumber(0);  // a new saved game: no question
    ASSERT_EQ(SaveGameSequence(choose), kSaveSequenceSaved);
    EXPECT_EQ(g_->state.currentPlayer, choose ? 1 : 0);
    EXPECT_EQ(state_.savedToPlay, 1) << "a resumed game starts with the golfer who still plays";
    DestroyGameUI();
  }
}

// The options list's "End game": a practice round ends at once; another asks, and going on leaves the hole and
// keeps the game in "LastGame.dat" of the saved-game folder (not the program's own); a "Cancel" keeps the round and
// writes nothing.
TEST_F(SetUpPictures, EndGameFromTheOptionsListKeepsTheLastGame) {
  Folders().root = Folders().data;
  PathSetDirectory(&Folders().root, "|");
  const std::string last = roundtest::Installation() + "/SAVEGAME/LastGame.dat";
  const std::string rootLast = roundtest::Installation() + "/LastGame.dat";
  std::filesystem::remove(rootLast);
  for (const auto& [mode, confirm, ends, asks] : {std::tuple{kModePractice, 27, true, false},
                                                  std::tuple{kModeStroke, 27, false, true},
                                                  std::tuple{kModeStroke, 0, true, true}}) {
    std::filesystem::remove(last);
    StartRound(mode, 1);
    questions_.asked.clear();
    questions_.confirm = confirm;
    Posted();
    RunOptionItem(1);
    // The golfer leaves the hole, then the game ends; a "Cancel" leaves both alone.
    const std::vector<uint32_t> ending{kGolfLeaveHole, kGolfQuit};
    EXPECT_EQ(Posted(), ends ? ending : std::vector<uint32_t>{})
        << mode << " " << confirm;
    EXPECT_EQ(questions_.asked, asks ? std::vector<std::string>{"Are you sure you want to end the game?"}
                                     : std::vector<std::string>{})
        << mode;
    EXPECT_EQ(std::filesystem::exists(last), ends) << mode << " " << confirm;
    EXPECT_FALSE(std::filesystem::exists(rootLast)) << mode << " " << confirm;
  }
  std::filesystem::remove(last);
  questions_.confirm = 0;
}

TEST_F(SetUpPictures, OptionalListItems) {
  StartRound(kModeStroke, 1);
  const struct {
    int item;
    int dialog;
  } dialogs[] = {{0, kDialogScreenLayout}, {3, kDialogPlayerSettings}, {5, kDialogCameraPosition},
                 {6, kDialogRotateView},   {13, kDialogCalibration},    {14, kDialogSoundOptions}};
  for (const auto& d : dialogs) {
    questions_.dialogs.clear();
    RunOptionItem(d.item);
    EXPECT_EQ(questions_.dialogs, std::vector<int>{d.dialog}) << d.item;
  }
  // Saving from the list; the swing type switches there and back.
  RunOptionItem(2);
  EXPECT_EQ(ListSavedGames().size(), 1u);
  // The switch is the golfer's own option: its record's swing type, and the swing-changed byte when it turns Pro.
  ASSERT_NE(ActiveGolferRecord, nullptr);
  ActiveGolferRecord->swingChanged = 0;
  const bool pro = ActiveGolferSwingsPro();
  const std::string text = OptionItemText(15);
  RunOptionItem(15);
  EXPECT_NE(ActiveGolferSwingsPro(), pro);
  EXPECT_EQ(ActiveGolferRecord->wordK != 0, !pro);
  EXPECT_EQ(ActiveGolferRecord->swingChanged, pro ? 0 : 1);
  EXPECT_EQ(PowerMeter ? PowerMeter->ProSwing() : !pro, !pro);
  EXPECT_NE(OptionItemText(15), text);
  RunOptionItem(15);
  EXPECT_EQ(ActiveGolferSwingsPro(), pro);
  EXPECT_EQ(OptionItemText(15), text);
}

// Rotate view sets the screen up for the turned view and lays the arc out again from there, whether or not the
// dialog says it changed anything.
TEST_F(SetUpPictures, RotateViewDrawsTheArcAgainAfterTheDialog) {
  StartRound(kModeStroke, 1);
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  ASSERT_NE(arc, nullptr);
  Present();
  ASSERT_TRUE(arc->arcReady);
  arc->arcReady = 0;
  questions_.dialogs.clear();
  RunOptionItem(6);
  EXPECT_EQ(questions_.dialogs, std::vector<int>{kDialogRotateView});
  EXPECT_TRUE(arc->arcReady) << "the arc is laid out again";
}

}  // namespace
