// The golf layer's install function: the game provider answers from the current game.
#include "golf/install.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "course/roster.h"
#include "framework/core/filetrouble.h"
#include "framework/core/golferdata.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"
#include "platformlib/files/filehandle.h"
#include "support/rules_fixture.h"

namespace rules {
namespace {

TEST_F(RulesTest, GolfInstallsTheGameProvider) {
  InstallGolfServices();
  GameProvider& game = *Svc().game;
  EXPECT_STREQ(game.Name(), "golf");
  EXPECT_FALSE(game.GameExists());
  EXPECT_EQ(game.CreateGame(kModeStroke), 1);
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_TRUE(game.GameExists());
  EXPECT_FALSE(game.RoundInProgress());
  CurrentGame()->roundRunning = 1;
  CurrentGame()->courseName = "SEDGEFEN";
  EXPECT_TRUE(game.RoundInProgress());
  EXPECT_STREQ(game.CurrentCourseFolder(), "SEDGEFEN");
  // A peer's acknowledgement becomes the golf handler's record; one that cannot be posted is given back.
  CurrentGame()->SetNetworkGame(1);
  CurrentGame()->players->GetPlayer(1)->machineId = 2;
  CurrentGame()->players->GetPlayer(1)->flags |= kGolferTakesPart;
  const uint8_t body[4] = {0x0c, 0x07, 0, 0};
  const intptr_t argument = game.PeerArgument(kGolfAck, 2, body, sizeof body, 2);
  ASSERT_NE(argument, 0);
  EXPECT_EQ(GolfBlockSize(reinterpret_cast<void*>(argument)), sizeof(AckBlock));
  EXPECT_EQ(GolfBlocksLive(), 1u);
  game.ReleasePeerArgument(argument);
  EXPECT_EQ(GolfBlocksLive(), 0u);
  game.DeleteGame();
  EXPECT_FALSE(game.GameExists());
}

// The golfers whose animation data a round needs: those taking part, in slot order, each wearing the one figure the
// scene reads from the golfer folder.
TEST_F(RulesTest, TheGameProviderListsTheGolfersInPlayWithTheirAnimationFiles) {
  InstallGolfServices();
  GameProvider& game = *Svc().game;
  GolferInPlay golfers[4] = {};
  EXPECT_EQ(game.GolfersInPlay(golfers, 4), 0);  // no game
  TGame* g = MakeGame(kModeFourBall, 4);
  g->players->GetPlayer(1)->flags &= ~kGolferTakesPart;
  std::memset(g->players->GetPlayer(3)->name, 'X', sizeof g->players->GetPlayer(3)->name);  // no terminator
  ASSERT_EQ(game.GolfersInPlay(golfers, 4), 3);
  EXPECT_STREQ(golfers[0].name, "Golfer 1");
  EXPECT_STREQ(golfers[1].name, "Golfer 3");
  EXPECT_EQ(std::string(golfers[2].name), std::string(16, 'X'));
  for (const GolferInPlay& golfer : {golfers[0], golfers[1], golfers[2]}) {
    EXPECT_STREQ(golfer.dataName, "G01");
    ASSERT_NE(golfer.model, nullptr);
    EXPECT_STREQ(golfer.model->names[0][0], "G01SWING.TAB");
    EXPECT_STREQ(golfer.model->names[1][0], "g01swing.fsh");
    EXPECT_STREQ(golfer.model->names[2][0], "g01putt.fsh");
    EXPECT_STREQ(golfer.model->names[3][0], "");
    EXPECT_STREQ(golfer.model->names[0][1], "");  // nothing in the single-player folder
  }
  EXPECT_EQ(game.GolfersInPlay(golfers, 2), 2);  // no more than asked for
}

// The data folders' fallback when a golfer's animations are missing and the CD is not given: the game provider
// puts a golfer of a model the installation lacks on the first one it has.
TEST_F(RulesTest, TheGameProviderGivesAGolferOfAMissingModelASubstitute) {
  InstallGolfServices();
  GameProvider& game = *Svc().game;
  game.AssignGolferModels();  // no game: nothing to do
  InitGolferRoster();
  TGame* g = MakeGame(kModeFourBall, 2);
  g->players->GetPlayer(0)->model = 7;
  g->players->GetPlayer(1)->model = 40;
  game.AssignGolferModels();
  EXPECT_EQ(g->players->GetPlayer(0)->model, 7u);
  EXPECT_EQ(g->players->GetPlayer(1)->model, 0u);
}

TEST_F(RulesTest, TheGameProviderSavesAndResumesTheLastGame) {
  InstallGolfServices();
  GameProvider& game = *Svc().game;
  std::filesystem::create_directories(dir / "Players");
  winapi::testing::MapDrive('T', dir.string(), "TEMPDISK");
  PathRecord root{};
  std::strcpy(root.label, "TEMPDISK");
  std::strcpy(root.drive, "t:");
  PathSetDirectory(&root, "|");
  EXPECT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 7);  // none yet
  TGame* g = MakeGame(kModeMatchPlay, 2);
  g->roundRunning = 1;
  g->gameName = "Evening round";
  game.EndRoundAndSave(&root);
  EXPECT_TRUE(game.GameFileWritten());
  EXPECT_FALSE(game.RoundInProgress());
  EXPECT_TRUE(std::filesystem::exists(dir / "LastGame.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Players" / "Golfer 1.amt"));
  ASSERT_EQ(game.CreateGame(kModeStroke), 1);
  EXPECT_EQ(game.LoadGameFile(&root, "LASTGAME.DAT"), 0);
  EXPECT_EQ(CurrentGame()->mode, kModeMatchPlay);
  EXPECT_EQ(CurrentGame()->gameName, "Evening round");
  // With the installation's root known, games save their golfers' statistics into its golfer folder.
  EXPECT_EQ(CurrentGame()->golferFolder, "");
  game.SetInstallRoot(root);
  char players[MAX_PATH];
  ASSERT_TRUE(PathJoin(&root, "Players", players, sizeof players));
  EXPECT_EQ(CurrentGame()->golferFolder, players);
  ASSERT_EQ(game.CreateGame(kModeSkins), 1);
  EXPECT_EQ(CurrentGame()->golferFolder, players);
  EXPECT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 0);
  EXPECT_EQ(CurrentGame()->golferFolder, players);
  // A network round closed in its middle keeps its golfers' files, and the file keeps the game there was before.
  std::filesystem::remove(dir / "Players" / "Golfer 1.amt");
  g = MakeGame(kModeStroke, 2);
  g->roundRunning = 1;
  g->networked = 1;
  game.EndRoundAndSave(&root);
  EXPECT_FALSE(game.GameFileWritten());
  EXPECT_TRUE(std::filesystem::exists(dir / "Players" / "Golfer 1.amt"));
  ASSERT_EQ(game.CreateGame(kModeStroke), 1);
  EXPECT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 0);
  EXPECT_EQ(CurrentGame()->mode, kModeMatchPlay);
  EXPECT_EQ(CurrentGame()->networked, 0u);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class LastGameFile : public RulesTest {
 protected:
  // A stroke game's last game saved to the root of drive T (the test's folder), and its bytes.
  std::string SaveALastGameOnT(PathRecord& root) {
    winapi::testing::MapDrive('T', dir.string(), "TEMPDISK");
    root = PathRecord{};
    std::strcpy(root.label, "TEMPDISK");
    std::strcpy(root.drive, "t:");
    PathSetDirectory(&root, "|");
    MakeGame(kModeStroke, 2);
    Svc().game->EndRoundAndSave(&root);
    EXPECT_TRUE(Svc().game->GameFileWritten());
    return FileBytes(dir / "LastGame.dat");
  }
};

// A last game whose head is not this program's format, whichever load meets it (the start's, or the return from a
// practice or a network game), is told to the player in a box at the front end's next safe point, once a run. The
// damaged file is kept beside it as "LastGame.bad" each time, before the new game's save would write over it.
TEST_F(LastGameFile, OfAnotherFormatIsToldInABoxOnce) {
  InstallGolfServices();
  ResetFileTrouble();
  GameProvider& game = *Svc().game;
  PathRecord root;
  std::string bytes = SaveALastGameOnT(root);
  ASSERT_GT(bytes.size(), 64u);
  for (size_t i = 0; i < 64; ++i) bytes[i] = static_cast<char>(0x5A ^ (i * 29));
  std::ofstream(dir / "LastGame.dat", std::ios::binary) << bytes;
  char path[MAX_PATH];
  ASSERT_TRUE(PathJoin(&root, "LastGame.dat", path, sizeof path));
  const std::string kept = "T:\\LastGame.bad";  // as the player finds it
  ASSERT_EQ(game.CreateGame(kModeStroke), 1);
  EXPECT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 5);
  EXPECT_TRUE(NotedFilesWaiting());
  EXPECT_EQ(TakeNotedFiles(), std::string("Cannot open saved game, file format changed.\n") + path + " is kept as " +
                                  kept + "; a new game is set up.");
  EXPECT_FALSE(std::filesystem::exists(dir / "LastGame.dat"));
  EXPECT_EQ(FileBytes(dir / "LastGame.bad"), bytes);
  // Damaged again: kept again, in place of the older copy, and not told again.
  bytes[70] ^= 1;
  std::ofstream(dir / "LastGame.dat", std::ios::binary) << bytes;
  EXPECT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 5);
  EXPECT_EQ(TakeNotedFiles(), "") << "told once a run";
  EXPECT_FALSE(std::filesystem::exists(dir / "LastGame.dat"));
  EXPECT_EQ(FileBytes(dir / "LastGame.bad"), bytes);
  ResetFileTrouble();
}

// A last game cut short is damaged in its golfers: it too is kept beside it, and the player's note says where.
TEST_F(LastGameFile, CutShortIsKeptBesideItAndTheNoteSaysWhere) {
  InstallGolfServices();
  ResetFileTrouble();
  PathRecord root;
  std::string bytes = SaveALastGameOnT(root);
  bytes.resize(bytes.size() / 2);
  std::ofstream(dir / "LastGame.dat", std::ios::binary) << bytes;
  ASSERT_EQ(Svc().game->CreateGame(kModeStroke), 1);
  EXPECT_EQ(Svc().game->LoadGameFile(&root, "LastGame.dat"), 2);
  const std::string told = TakeNotedFiles();
  EXPECT_NE(told.find("The game file T:\\LastGame.dat is damaged ("), std::string::npos) << told;
  EXPECT_NE(told.find(") and is kept as T:\\LastGame.bad, and a new game is set up."), std::string::npos) << told;
  EXPECT_FALSE(std::filesystem::exists(dir / "LastGame.dat"));
  EXPECT_EQ(FileBytes(dir / "LastGame.bad"), bytes);
  ResetFileTrouble();
}

TEST_F(RulesTest, OnlyARunningRoundIsPausedAndItsLastGameIsResumed) {
  InstallGolfServices();
  GameProvider& game = *Svc().game;
  initfiles(0);  // the program's window set-up starts the library's file handles
  winapi::testing::MapDrive('C', dir.string());
  std::filesystem::create_directories(dir / "Players");
  PathRecord root{};
  std::snprintf(root.drive, sizeof root.drive, "c:");
  ASSERT_EQ(PathSetDirectory(&root, "|"), 0);
  // No file yet: nothing to resume.
  EXPECT_NE(game.LoadGameFile(&root, "LastGame.dat"), 0);

  TGame* g = MakeGame(kModeStroke, 2, true);
  g->state.hole = 4;
  SetStrokes(g, 0, 5, false);
  g->roundRunning = 1;
  game.SetRoundPaused(true);
  EXPECT_TRUE(game.GamePaused());
  // The round ended while the game was away: not paused any more.
  g->roundRunning = 0;
  EXPECT_FALSE(game.GamePaused());
  g->roundRunning = 1;
  EXPECT_TRUE(game.GamePaused());

  EXPECT_FALSE(game.GameFileWritten());
  game.EndRoundAndSave(&root);
  EXPECT_TRUE(game.GameFileWritten());
  EXPECT_FALSE(game.RoundInProgress());
  EXPECT_FALSE(game.GamePaused());
  EXPECT_TRUE(std::filesystem::exists(dir / "Players" / "Golfer 1.amt"));

  game.DeleteGame();
  ASSERT_EQ(game.LoadGameFile(&root, "LastGame.dat"), 0);
  ASSERT_NE(CurrentGame(), nullptr);
  EXPECT_EQ(CurrentGame()->state.hole, 4);
  EXPECT_EQ(Strokes(CurrentGame(), 0, 0, 4), 5u);
  EXPECT_TRUE(CurrentGame()->players->GetPlayer(1)->IsComputer());

  // A file of an older format says so (5), and the current game stays.
  std::ofstream(dir / "Old.dat", std::ios::binary).write("\x19\0\0\0\0\0", 6);
  EXPECT_EQ(game.LoadGameFile(&root, "Old.dat"), 5);
  EXPECT_EQ(CurrentGame()->state.hole, 4);
}

}  // namespace
}  // namespace rules
