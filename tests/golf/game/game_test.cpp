/*
 * Tests the life of the one current game and the golfers it holds. CreateGame makes a game of the
 * asked mode and hands the old game's state, golfers and statistics over to it; ActiveGolferRecord
 * follows the current player. Because of that hand-over, a game left behind would leak into the
 * next test, so the fixture deletes it. The player list and the model substitution are also tested
 * on objects built directly, without CreateGame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <typeinfo>

#include "course/roster.h"
#include "golf/game.h"
#include "support/drive_fixture.h"

namespace {

class GameTest : public ::testing::Test {
 protected:
  void TearDown() override {
    DeleteCurrentGame();
    // Clears a failure that a test armed but never used up, which would otherwise hit an
    // allocation in a later test.
    FailNextGameAllocations(0);
  }
};

// Each mode must build its exact class and report its own save size, so a new field that is saved
// changes a number here. Mode 5 has no game and is among the refused modes below.
TEST_F(GameTest, FactoryBuildsEveryMode) {
  struct Case { int mode; const std::type_info* type; uint32_t bytes; };
  const Case cases[] = {
      {0, &typeid(TStrokeGame), 1232},       {1, &typeid(TPracticeGame), 1236},
      {2, &typeid(TTournamentGame), 1620},   {3, &typeid(TSkinsGame), 1332},
      {4, &typeid(TShootoutGame), 1248},     {6, &typeid(CINetTournamentGame), 1420},
      {7, &typeid(TMatchPlayGame), 1332},    {8, &typeid(TFourBallGame), 1332},
      {9, &typeid(TFoursomeGame), 2480},     {10, &typeid(TDrivingRangeGame), 1344},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CreateGame(c.mode), 1) << c.mode;
    TGame* g = CurrentGame();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(typeid(*g), *c.type) << c.mode;
    EXPECT_EQ(g->mode, c.mode);
    EXPECT_EQ(g->GetSaveSize(), c.bytes);
  }
  // The comma makes the game first and then fetches it. The casts show that mode 6 is a kind of
  // stroke game and mode 9 a kind of match play game.
  EXPECT_NE(dynamic_cast<TStrokeGame*>((CreateGame(6), CurrentGame())), nullptr);
  EXPECT_NE(dynamic_cast<TMatchPlayGame*>((CreateGame(9), CurrentGame())), nullptr);
  for (int mode : {5, -1, 11, 65535}) {
    // A valid game is made before each bad mode, so the null afterwards proves that an unknown
    // mode drops the old game. A failed allocation, by contrast, keeps it.
    ASSERT_EQ(CreateGame(0), 1);
    EXPECT_EQ(CreateGame(mode), 0) << mode;
    EXPECT_EQ(CurrentGame(), nullptr) << mode;
    EXPECT_EQ(ActiveGolferRecord, nullptr);
  }
}

TEST_F(GameTest, ConstructionDefaults) {
  ASSERT_EQ(CreateGame(0), 1);
  const TGame& g = *CurrentGame();
  EXPECT_EQ(g.stateFormat, 26);
  EXPECT_EQ(g.state.lead, 1);
  EXPECT_EQ(g.state.holeCount, 9);
  // Only the range is checked, as no single tee set is promised.
  EXPECT_LT(g.state.teeSet, 4);
  EXPECT_EQ(g.word40, 40u);
  // The sum is 0x21010100. Bit 4, which fast play sets, is clear in it.
  EXPECT_EQ(g.options, (1u << 8) | (1u << 16) | (1u << 24) | (2u << 28));
  EXPECT_EQ(g.GetProSkill(), 2u);
  EXPECT_FALSE(g.IsFastPlay());
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.GetPlayerCounter(i), 0u);
  EXPECT_NE(g.view, nullptr);
}

// Fills a game with values that differ from the defaults, then changes mode twice, 0 to 7 to 3, so
// what is checked has survived two hand-overs through different classes.
TEST_F(GameTest, ModeChangesKeepGolfersCountersAndName) {
  ASSERT_EQ(CreateGame(0), 1);
  TGame* g = CurrentGame();
  TPlayer* p = g->GetPlayerList()->GetPlayer(1);
  std::strcpy(p->name, "Bea");
  p->flags = kGolferTakesPart;
  p->SetHoleStrokes(0, 4, 6, 2);
  p->perHoleCounter = 3;
  ASSERT_EQ(g->GetPlayerList()->SetComputer(2, true), kRecordOk);
  g->state.round = 2;
  g->state.hole = 7;
  g->gameName = "Sunday four";
  g->gameOver = 1;
  g->SetNetworkGame(1);
  g->SetCurrentPlayer(1);

  ASSERT_EQ(CreateGame(7), 1);
  ASSERT_EQ(CreateGame(3), 1);
  TGame* now = CurrentGame();
  EXPECT_EQ(now->mode, 3);
  EXPECT_EQ(now->state.round, 2);
  EXPECT_EQ(now->state.hole, 7);
  EXPECT_EQ(now->gameName, "Sunday four");
  EXPECT_EQ(now->gameOver, 1u);
  EXPECT_EQ(now->networked, 1u);
  // The golfer is looked up again in the new game's list; pointers taken before a mode change
  // belong to the old game.
  TPlayer* q = now->GetPlayerList()->GetPlayer(1);
  EXPECT_STREQ(q->name, "Bea");
  EXPECT_EQ(q->perHoleCounter, 3);
  uint32_t strokes = 0;
  EXPECT_EQ(q->GetHoleScore(0, 4, &strokes, nullptr), kRecordOk);
  EXPECT_EQ(strokes, 6u);
  EXPECT_TRUE(now->GetPlayerList()->GetPlayer(2)->IsComputer());
  EXPECT_EQ(ActiveGolferRecord, q);  // the active golfer follows into the new game
}

TEST_F(GameTest, FailedModeChangeKeepsTheOldGame) {
  ASSERT_EQ(CreateGame(4), 1);
  TGame* old = CurrentGame();
  old->gameName = "kept";
  FailNextGameAllocations(1);
  // The result is 1 though no new game was made, because the old one is still current. A caller
  // that needs the mode must look at the game itself. With no old game to fall back on, the same
  // failure gives 0.
  EXPECT_EQ(CreateGame(0), 1);
  EXPECT_EQ(CurrentGame(), old);
  EXPECT_EQ(CurrentGame()->mode, 4);
  DeleteCurrentGame();
  FailNextGameAllocations(1);
  EXPECT_EQ(CreateGame(0), 0);
  EXPECT_EQ(CurrentGame(), nullptr);
}

TEST_F(GameTest, LocalTurn) {
  ASSERT_EQ(CreateGame(0), 1);
  TGame* g = CurrentGame();
  for (int slot = 0; slot < 4; ++slot) {
    g->SetCurrentPlayer(slot);
    EXPECT_TRUE(g->IsLocalTurn());
  }
  // A nonzero value is set so that the clearing done by SetNetworkGame can be seen.
  ShotClockStateWord = 5;
  g->SetNetworkGame(1);
  EXPECT_EQ(ShotClockStateWord, 0u);
  g->localPlayer = 2;
  // Outside a network game every slot is local; in one, only the slot in localPlayer is.
  for (int slot = 0; slot < 4; ++slot) {
    g->SetCurrentPlayer(slot);
    EXPECT_EQ(g->IsLocalTurn(), slot == 2);
  }
  EXPECT_EQ(g->GetLocalPlayer(), g->GetPlayerList()->GetPlayer(2));
  EXPECT_EQ(g->GetPlayerIndex(g->GetPlayerList()->GetPlayer(3)), 3);
  // A golfer not found gives 4, one past the last slot, and not -1, so check the result before
  // using it as an index.
  EXPECT_EQ(g->GetPlayerIndex(nullptr), 4);
}

TEST_F(GameTest, OptionsAndCounters) {
  ASSERT_EQ(CreateGame(0), 1);
  TGame* g = CurrentGame();
  g->SetFastPlay(true);
  EXPECT_TRUE(g->IsFastPlay());
  EXPECT_EQ(g->TestOptions(0x10), 0x10u);
  // Field 2 must keep its default of 1, which shows that a write to field 3 stays within its own
  // bits.
  g->SetOptionField(3, 7);
  EXPECT_EQ(g->GetOptionField(3), 7u);
  EXPECT_EQ(g->GetOptionField(2), 1u);
  g->SetFastPlay(false);
  EXPECT_FALSE(g->IsFastPlay());
  g->IncPlayerCounter(1);
  g->IncPlayerCounter(1);
  // Slot 9 doesn't exist: the increment is dropped and the read gives 0.
  g->IncPlayerCounter(9);
  EXPECT_EQ(g->GetPlayerCounter(1), 2u);
  EXPECT_EQ(g->GetPlayerCounter(9), 0u);
}

TEST_F(GameTest, GolferLevelsPresetMoreInNetworkGames) {
  ASSERT_EQ(CreateGame(0), 1);
  playerInfo_s r;
  r.SetLevel(2);
  EXPECT_EQ(r.roughCondition, 0);
  // SetLevel looks at the current game, so the same level 2 gives a rough condition of 0 before
  // this call and 1 after it. Set the network state before the level.
  CurrentGame()->SetNetworkGame(1);
  r.SetLevel(2);
  EXPECT_EQ(r.roughCondition, 1);
  EXPECT_EQ(r.gustCondition, 1);
}

TEST(PlayerList, SlotsAndCounts) {
  TPlayerList list;
  ASSERT_TRUE(list.valid());
  EXPECT_EQ(list.GetPlayer(-1), nullptr);
  EXPECT_EQ(list.GetPlayer(4), nullptr);
  EXPECT_EQ(list.FindFreeSlot(0), 0);
  list.GetPlayer(0)->flags = kGolferTakesPart;
  // A golfer who is out still takes part and keeps the slot, but no longer counts as active: two
  // take part, one is active.
  list.GetPlayer(2)->flags = kGolferTakesPart | kGolferOut;
  EXPECT_EQ(list.CountTakingPart(), 2);
  EXPECT_EQ(list.CountActivePlayers(), 1);
  EXPECT_FALSE(list.HasNoActivePlayer());
  EXPECT_TRUE(list.IsFlag5ClearForAll());
  list.GetPlayer(2)->flags |= kGolferFlag5;
  EXPECT_FALSE(list.IsFlag5ClearForAll());
  EXPECT_EQ(list.FindFreeSlot(0), 1);
  for (int i = 0; i < 20; ++i) {
    // With 0 the lowest free slot is returned; with 1 it may be either free one, here 1 or 3,
    // hence the repeated tries.
    const int s = list.FindFreeSlot(1);
    EXPECT_TRUE(s == 1 || s == 3) << s;
  }
  list.GetPlayer(0)->SetStatistic(0, 4);
  list.ReleaseAllTables();
  EXPECT_EQ(list.GetPlayer(0)->statistics, nullptr);
  list.Reset();
  EXPECT_EQ(list.CountTakingPart(), 0);
  EXPECT_TRUE(list.HasNoActivePlayer());
}

using PlayerListFiles = DriveTest;

TEST_F(PlayerListFiles, GolferFilesOfTakingPartGolfers) {
  std::filesystem::create_directories(root_ + "/c/Golfers");
  // The case differs from the folder made above, so the saves also show that drive paths ignore
  // case.
  const std::string folder = "C:\\GOLFERS";
  TPlayerList list;
  TPlayer* a = list.GetPlayer(0);
  std::strcpy(a->name, "Cal");
  a->flags = kGolferTakesPart;
  a->bag = 0x1234;
  TPlayer* b = list.GetPlayer(1);
  std::strcpy(b->name, "Builtin");
  b->flags = kGolferTakesPart | kGolferNoFile;
  EXPECT_EQ(list.SaveGolferFiles(folder), 0);
  EXPECT_TRUE(HostExists("c/Golfers/Cal.amt"));
  EXPECT_FALSE(HostExists("c/Golfers/Builtin.amt"));
  // Wiped in memory only, so the old value can come back only from the file.
  a->bag = 0;
  EXPECT_EQ(list.ReloadGolferFiles(folder), 0);
  EXPECT_EQ(a->bag, 0x1234u);
  EXPECT_TRUE(a->flags & kGolferTakesPart);
}

}  // namespace

namespace {

TEST_F(GameTest, RoundStatistics) {
  ASSERT_EQ(CreateGame(0), 1);
  TGame* g = CurrentGame();
  g->state.holeCount = 18;
  g->state.round = 1;
  TPlayerList* list = g->GetPlayerList();
  TPlayer* filed = list->GetPlayer(0);
  filed->flags = kGolferTakesPart;
  TPlayer* builtin = list->GetPlayer(1);
  builtin->flags = kGolferTakesPart | kGolferNoFile;
  for (int hole = 0; hole < 18; ++hole) {
    // The marker bit on hole 3 must not count as strokes: 17 * 4 + 5 = 73.
    filed->SetHoleStrokes(1, hole, hole == 3 ? (5 | kScoreMarker) : 4, 2);
    builtin->SetHoleStrokes(1, hole, 4, 2);
  }
  g->UpdateRoundStatistics();
  EXPECT_EQ(filed->GetStatistic(kStatRoundsPlayed), 1u);
  EXPECT_EQ(filed->GetStatistic(kStatTotalStrokes), 73u);
  EXPECT_EQ(filed->GetStatistic(kStatBestRound), 73u);
  EXPECT_EQ(builtin->GetStatistic(kStatRoundsPlayed), 0u);
  // A worse round of 18 * 5 = 90 raises the total to 163 but leaves the best at 73.
  for (int hole = 0; hole < 18; ++hole) filed->SetHoleStrokes(1, hole, 5, 2);
  g->UpdateRoundStatistics();
  EXPECT_EQ(filed->GetStatistic(kStatRoundsPlayed), 2u);
  EXPECT_EQ(filed->GetStatistic(kStatTotalStrokes), 73u + 90u);
  EXPECT_EQ(filed->GetStatistic(kStatBestRound), 73u);
  g->state.holeCount = 9;  // not a full round
  g->UpdateRoundStatistics();
  EXPECT_EQ(filed->GetStatistic(kStatRoundsPlayed), 2u);
  ASSERT_EQ(CreateGame(1), 1);  // practice never counts
  // A full 18 holes, so that the practice mode is the only reason left for not counting the round.
  CurrentGame()->state.holeCount = 18;
  CurrentGame()->UpdateRoundStatistics();
  EXPECT_EQ(CurrentGame()->GetPlayerList()->GetPlayer(0)->GetStatistic(kStatRoundsPlayed), 2u);
}

}  // namespace

namespace {

TEST_F(GameTest, ResetStateKeepsTheActiveGolferValid) {
  ASSERT_EQ(CreateGame(0), 1);
  CurrentGame()->gameOver = 1;  // a game played to its end
  // The next game is made from it and carries its word over; reset for its start, it is undecided.
  ASSERT_EQ(CreateGame(3), 1);
  TGame* g = CurrentGame();
  ASSERT_EQ(g->gameOver, 1u);
  // Slot 1 is made a computer golfer and current, so the reset has to clear the golfer and also
  // move the active record back to slot 0.
  g->GetPlayerList()->SetComputer(1, true);
  g->SetCurrentPlayer(1);
  g->state.round = 3;
  g->state.playOrder[0][0] = 2;
  g->ResetState();
  EXPECT_EQ(g->gameOver, 0u);
  EXPECT_EQ(g->state.round, 0);
  EXPECT_EQ(g->state.playOrder[0][0], 0);
  EXPECT_EQ(g->state.currentPlayer, 0);
  // An ASSERT, because the next line reads through the pointer.
  ASSERT_EQ(ActiveGolferRecord, g->GetPlayerList()->GetPlayer(0));
  EXPECT_EQ(ActiveGolferRecord->flags, 0u);
  EXPECT_FALSE(g->GetPlayerList()->GetPlayer(1)->IsComputer());
}

}  // namespace

// A golfer of another machine may wear a model this installation lacks: it gets the first one there is, and the
// caller hears of it; golfers out of the round and known models are left alone.
TEST(GameModels, AGolferOfAnUnknownModelGetsASubstitute) {
  // The roster must be filled first, as it decides which models are known.
  InitGolferRoster();
  TGame game(kModeStroke);
  TPlayer& known = *game.players->GetPlayer(0);
  TPlayer& unknown = *game.players->GetPlayer(1);
  TPlayer& benched = *game.players->GetPlayer(2);
  known.flags = unknown.flags = kGolferTakesPart;
  known.model = 7;
  unknown.model = 40;
  benched.model = 41;
  EXPECT_EQ(game.AssignGolferModels(), 1);
  EXPECT_EQ(known.model, 7u);
  EXPECT_EQ(unknown.model, 0u);
  EXPECT_EQ(benched.model, 41u);
  // A second pass finds nothing to replace, since the substitute is itself a known model.
  EXPECT_EQ(game.AssignGolferModels(), 0);
}
