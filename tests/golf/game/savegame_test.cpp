/*
 * Saves a whole game and loads it back, through memory, through a file handle and as a complete
 * file, and checks which data is refused. setUpGame builds a four-ball game in mid-round as the
 * current game, save turns it into bytes, and load replaces the current game with what the bytes
 * hold. Before loading, the tests create a game of another mode, so that the result can't be
 * mistaken for what was there already. When a load is refused, the same current game object has to
 * remain.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "golf/game.h"
#include "winapi/testing.h"

namespace {


class SaveGameTest : public ::testing::Test {
 protected:
  // The current game is global and a new game takes over the golfers of the one before, so it is
  // deleted to start the next test without them.
  void TearDown() override { DeleteCurrentGame(); }

  // A four-ball game in the middle of a round.
  static void setUpGame() {
    ASSERT_EQ(CreateGame(kModeFourBall), 1);
    TGame* g = CurrentGame();
    g->state.round = 1;
    // Rounds and holes count from 0: this is the twelfth hole of the second round.
    g->state.hole = 11;
    g->state.holeCount = 18;
    g->state.rest[100] = 0xABCD;
    g->state.playOrder[1][0] = 3;
    g->state.playOrder[1][3] = 0;
    g->gameName = "Club final";
    g->courseName = "SEDGEFEN^Links";
    g->SetFastPlay(true);
    g->IncPlayerCounter(2);
    TPlayerList* list = g->GetPlayerList();
    std::strcpy(list->GetPlayer(0)->name, "Ada");
    list->GetPlayer(0)->flags = kGolferTakesPart;
    // The score is on hole index 10, the one just before the hole in play.
    list->GetPlayer(0)->SetHoleStrokes(1, 10, 4, 1);
    list->GetPlayer(0)->perHoleCounter = 2;
    ASSERT_EQ(list->SetComputer(3, true), kRecordOk);
    std::strcpy(list->GetPlayer(3)->name, "Robo");
    list->GetPlayer(3)->flags = kGolferTakesPart;
    // The saved game has to remember this slot, because loading points ActiveGolferRecord at the
    // golfer in it.
    g->SetCurrentPlayer(3);
  }

  // Trims the buffer to what was written, so whole saves can be compared byte for byte and cut at
  // exact lengths.
  static std::vector<uint8_t> save() {
    std::vector<uint8_t> buf(16384);
    SerialTarget s = SerialTarget::OverMemory(buf.data(), buf.size());
    EXPECT_TRUE(CurrentGame()->SaveToStream(&s));
    buf.resize(static_cast<size_t>(s.cursor - buf.data()));
    return buf;
  }

  // Returns the loader's code: 0 for success, 2 for damaged data and 5 for an older format.
  static int load(const std::vector<uint8_t>& bytes) {
    SerialTarget s = SerialTarget::OverMemory(bytes.data(), bytes.size());
    return LoadGameFromStream(&s);
  }
};

TEST_F(SaveGameTest, RoundTripThroughMemoryAndFile) {
  setUpGame();
  const std::vector<uint8_t> bytes = save();
  ASSERT_GE(bytes.size(), 6u);
  // Byte 0 carries the format number and byte 4 the mode; the damage test below patches both.
  EXPECT_EQ(bytes[0], 26);
  EXPECT_EQ(bytes[4], kModeFourBall);
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  // The new game still has the golfers of the old one. Without the reset, Ada could be left over
  // instead of loaded.
  CurrentGame()->GetPlayerList()->Reset();
  ASSERT_EQ(load(bytes), 0);
  TGame* g = CurrentGame();
  EXPECT_EQ(g->mode, kModeFourBall);
  EXPECT_EQ(g->state.hole, 11);
  EXPECT_EQ(g->state.rest[100], 0xABCDu);
  EXPECT_EQ(g->state.playOrder[1][0], 3);
  EXPECT_EQ(g->gameName, "Club final");
  EXPECT_EQ(g->courseName, "SEDGEFEN^Links");
  EXPECT_TRUE(g->IsFastPlay());
  EXPECT_EQ(g->GetPlayerCounter(2), 1u);
  TPlayer* ada = g->GetPlayerList()->GetPlayer(0);
  EXPECT_STREQ(ada->name, "Ada");
  EXPECT_EQ(ada->perHoleCounter, 2);
  uint32_t strokes = 0;
  ada->GetHoleScore(1, 10, &strokes, nullptr);
  EXPECT_EQ(strokes, 4u);
  EXPECT_TRUE(g->GetPlayerList()->GetPlayer(3)->IsComputer());
  EXPECT_EQ(ActiveGolferRecord, g->GetPlayerList()->GetPlayer(3));
  // Saving the loaded game again must give identical bytes, which also covers the saved fields not
  // checked one by one above.
  EXPECT_EQ(save(), bytes);

  // Through a file handle, field by field.
  winapi::testing::MapDrive('T', testing::TempDir(), "TEMPDISK");
  HANDLE f = CreateFileA("T:\\game0001.dat", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(g->SaveToFile(f));
  CloseHandle(f);
  // A skins game in between shows that the four-ball game really comes from the file.
  ASSERT_EQ(CreateGame(kModeSkins), 1);
  f = CreateFileA("T:\\game0001.dat", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  SerialTarget s = SerialTarget::OverFile(f);
  EXPECT_EQ(LoadGameFromStream(&s), 0);
  CloseHandle(f);
  EXPECT_EQ(CurrentGame()->mode, kModeFourBall);
  EXPECT_EQ(save(), bytes);

  // And as the program saves and resumes it: the whole file at once.
  PathRecord folder{};
  std::strcpy(folder.label, "TEMPDISK");
  std::strcpy(folder.drive, "t:");
  PathSetDirectory(&folder, "|");
  ASSERT_EQ(SaveGameFile(&folder, "LastGame.dat"), 0);
  ASSERT_EQ(CreateGame(kModeSkins), 1);
  // The name is asked for in other letter case than it was saved in, and must still find the file.
  EXPECT_EQ(LoadGameFile(&folder, "LASTGAME.DAT"), 0);
  EXPECT_EQ(CurrentGame()->mode, kModeFourBall);
  EXPECT_EQ(save(), bytes);
  // A missing file has its own code, and the game loaded before stays current.
  EXPECT_EQ(LoadGameFile(&folder, "NoGame.dat"), 7);
  EXPECT_EQ(CurrentGame()->mode, kModeFourBall);
  winapi::testing::Reset();
}

// A game saved in the middle of a hole keeps the hole's seed (from which its wind is drawn) beside where the balls
// lay; a file from before the seed was kept, or whose seed is damaged, still gives the balls and no seed.
TEST_F(SaveGameTest, TheHoleInPlayKeepsItsSeed) {
  setUpGame();
  CurrentGame()->view->seed = 0xBEEF;
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SaveGameBytes(bytes), 0);
  const std::vector<uint8_t> plain = save();
  // SaveGameBytes puts 60 bytes for the balls and 8 for the seed behind the plain stream. The seed
  // comes last, so dropping the final 8 bytes gives a file without one.
  ASSERT_EQ(bytes.size(), plain.size() + 60 + 8);
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> change;
    bool seeded;
  } cases[] = {
      {"as saved", [](std::vector<uint8_t>&) {}, true},
      {"before the seed was kept", [](std::vector<uint8_t>& b) { b.resize(b.size() - 8); }, false},
      {"its mark damaged", [](std::vector<uint8_t>& b) { b[b.size() - 8] ^= 0xFF; }, false},
      {"cut inside it", [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> changed = bytes;
    c.change(changed);
    ASSERT_EQ(CreateGame(kModeStroke), 1);
    // A lost or damaged seed must not fail the load; it just leaves seeded false and the seed 0.
    ASSERT_EQ(LoadGameBytes(changed.data(), changed.size()), 0) << c.name;
    const TGame::HeldBalls& held = CurrentGame()->heldBalls;
    EXPECT_TRUE(held.held) << c.name;
    EXPECT_EQ(held.round, 1) << c.name;
    EXPECT_EQ(held.hole, 11) << c.name;
    EXPECT_EQ(held.seeded, c.seeded) << c.name;
    EXPECT_EQ(held.seed, c.seeded ? 0xBEEFu : 0u) << c.name;
  }
}

TEST_F(SaveGameTest, DamagedDataLeavesTheCurrentGame) {
  setUpGame();
  const std::vector<uint8_t> bytes = save();
  ASSERT_EQ(CreateGame(kModeMatchPlay), 1);
  TGame* current = CurrentGame();
  current->gameName = "untouched";
  // Starts behind the 6-byte header and goes on in steps of 97, which samples cuts all through the
  // data without trying each length.
  for (size_t cut = 6; cut < bytes.size(); cut += 97) {
    const std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(load(part), 2) << cut;
    // Compares the pointer, so a rebuilt game with the same contents would not pass.
    ASSERT_EQ(CurrentGame(), current);
    EXPECT_EQ(current->gameName, "untouched");
  }
  struct Case { size_t at; uint8_t value; int expect; const char* what; };
  // Each case changes a single byte of a good save. Offset 6 + 14 is byte 14 after the header,
  // where the current golfer's slot is stored.
  const Case cases[] = {{0, 25, 5, "older format"}, {4, 5, 2, "mode 5"}, {4, 11, 2, "mode past the table"},
                        {6 + 14, 7, 2, "current golfer slot 7"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = bytes;
    bad[c.at] = c.value;
    EXPECT_EQ(load(bad), c.expect) << c.what;
    EXPECT_EQ(CurrentGame(), current) << c.what;
  }
}

// Numbers the game never writes, in a game whose checksum would fit (bits flipped and the checksum made anew): the
// game is refused with the field named, and the current game stays.
TEST_F(SaveGameTest, FieldsOutOfTheirRangesAreRefusedWithTheFieldNamed) {
  // The game is spoiled before it is saved, so the checksum covers the bad number and only the
  // range check can refuse it. The messages count from 1: slot 0 is golfer 1, and cell (1, 10) is
  // round 2, hole 11.
  const struct {
    const char* what;
    std::function<void(TGame&)> spoil;
  } cases[] = {
      {"golfer 1's strokes of round 2, hole 11 is out of range",
       [](TGame& g) { g.GetPlayerList()->GetPlayer(0)->SetHoleStrokes(1, 10, 60, 2); }},
      {"golfer 1's putts of round 2, hole 11 is out of range",
       [](TGame& g) { g.GetPlayerList()->GetPlayer(0)->SetHoleStrokes(1, 10, 4, 9); }},
      {"golfer 4's name is out of range", [](TGame& g) { g.GetPlayerList()->GetPlayer(3)->name[1] = '\x01'; }},
      {"golfer 1's name is out of range", [](TGame& g) { g.GetPlayerList()->GetPlayer(0)->name[0] = 0; }},
      {"golfer 1's level is out of range", [](TGame& g) { g.GetPlayerList()->GetPlayer(0)->level = 9; }},
      {"golfer 4's club trajectory is out of range", [](TGame& g) { g.GetPlayerList()->GetPlayer(3)->clubs[5].trajectory = 7; }},
      {"the hole in play is out of range", [](TGame& g) { g.state.hole = 18; }},
      {"the number of rounds is out of range", [](TGame& g) { g.state.lead = 0; }},
      {"the holes of the round is out of range", [](TGame& g) { g.state.holeCount = 40; }},
  };
  for (const auto& c : cases) {
    DeleteCurrentGame();  // a new game carries the golfers over: each case starts from a clean one
    setUpGame();
    c.spoil(*CurrentGame());
    const std::vector<uint8_t> bytes = save();
    ASSERT_EQ(CreateGame(kModeMatchPlay), 1);
    TGame* current = CurrentGame();
    EXPECT_EQ(load(bytes), 2) << c.what;
    // The refusal has to name exactly the spoiled field, so a load that failed for some other
    // reason does not pass.
    EXPECT_EQ(GameStateRefusal(), c.what);
    EXPECT_EQ(CurrentGame(), current) << c.what;
  }
  // Practice has no stroke limit: a long hole there is in range.
  DeleteCurrentGame();
  setUpGame();
  const std::vector<uint8_t> fourBall = save();
  ASSERT_EQ(CreateGame(kModePractice), 1);
  std::strcpy(CurrentGame()->GetPlayerList()->GetPlayer(0)->name, "Ada");
  CurrentGame()->GetPlayerList()->GetPlayer(0)->flags = kGolferTakesPart;
  // The same 60 strokes that a four-ball game refuses above.
  CurrentGame()->GetPlayerList()->GetPlayer(0)->SetHoleStrokes(0, 0, 60, 3);
  const std::vector<uint8_t> practice = save();
  EXPECT_EQ(load(practice), 0) << GameStateRefusal();
  EXPECT_EQ(load(fourBall), 0) << GameStateRefusal();
}

}  // namespace
