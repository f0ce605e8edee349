// The result texts after a shot, the banner's line split, and saving a shot for the highlights.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "course/savedfiles.h"
#include "golf/install.h"
#include "golf/modes.h"
#include "golf/shotfile.h"
#include "roundui/shotresult.h"
#include "support/rules_fixture.h"

// Checks the texts worked out from a finished shot, the splitting of a long banner, and the saving
// of a shot that the highlights can play back. The first three tests are tables of inputs and
// expected results and need no game. The saving tests share a fixture that plays one real shot, so
// that the current game has a last shot to store, and that records message boxes instead of
// showing them. They judge a save by its return value, those messages, the highlight list,
// ShotSavingAllowed and the file read back.
TEST(ShotResult, ScoreNames) {
  const struct {
    int strokes, par;
    const char* name;
  } cases[] = {
      {1, 5, "Hole-In-One"}, {2, 5, "Double Eagle"}, {1, 4, "Hole-In-One"}, {2, 4, "Eagle"},   {1, 3, "Hole-In-One"},
      {3, 5, "Eagle"},       {3, 4, "Birdie"},       {4, 4, "Par"},         {5, 4, "Bogey"},   {6, 4, "Double Bogey"},
      {7, 4, "Triple Bogey"}, {8, 4, ""},            {2, 7, ""},
  };
  // One stroke is a hole-in-one whatever the par, so 1 on a par 4 is not named by its three under,
  // while 2 on a par 5 is. Beyond the named range, as with 8 on a par 4, the name is empty.
  for (const auto& c : cases) EXPECT_EQ(ShotScoreName(c.strokes, c.par), c.name) << c.strokes << " on a par " << c.par;
}

TEST(ShotResult, TextsInOrder) {
  const struct {
    const char* what;
    ShotResultInput in;
    std::vector<std::string> texts;
  } cases[] = {
      {"fairway", [] { ShotResultInput i; i.distanceLeft = "152y"; return i; }(), {"152y to hole"}},
      {"water", [] { ShotResultInput i; i.water = true; i.distanceLeft = "80y"; return i; }(), {"Water Hazard: 1 Stroke Penalty"}},
      {"out of bounds", [] { ShotResultInput i; i.outOfBounds = true; return i; }(), {"Out of Bounds: 1 Stroke Penalty"}},
      {"range water", [] { ShotResultInput i; i.drivingRange = true; i.water = true; i.distanceLeft = "9y"; return i; }(), {"9y to hole"}},
      {"range stops early", [] { ShotResultInput i; i.drivingRange = true; i.holed = true; i.strokes = 1; return i; }(), {}},
      {"birdie", [] { ShotResultInput i; i.holed = true; i.strokes = 3; i.par = 4; i.distanceLeft = "0y"; return i; }(), {"Birdie"}},
      {"stroke limit", [] { ShotResultInput i; i.strokeLimit = true; i.distanceLeft = "20y"; return i; }(), {"20y to hole", "Stroke Limit"}},
      {"mode result", [] { ShotResultInput i; i.holed = true; i.strokes = 4; i.modeResult = "Push"; return i; }(), {"Par", "Push"}},
  };
  // A penalty or a holed ball replaces the distance, but the stroke limit is added after it. The
  // last row sets no par, so its "Par" for 4 strokes rests on the default par being 4.
  for (const auto& c : cases) EXPECT_EQ(ShotResultTexts(c.in), c.texts) << c.what;
}

TEST(ShotResult, BannerSplitsAtColonOrLastFittingSpace) {
  auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };  // 10 pixels a character
  const struct {
    const char* text;
    int maxWidth;
    std::vector<std::string> lines;
  } cases[] = {
      {"Birdie", 100, {"Birdie"}},
      {"Water Hazard: 1 Stroke Penalty", 200, {"Water Hazard:", "1 Stroke Penalty"}},
      {"Ada and Tom win the point", 200, {"Ada and Tom win the", "point"}},
      {"Ada and Tom win the point", 250, {"Ada and Tom win the point"}},
      {"Unbreakable", 50, {"Unbreakable"}},
  };
  // The limit is inclusive: the 25 characters of the point text measure 250 and stay whole at 250.
  // At 200 the break falls after "the", at 190. The colon wins over a later space that would also
  // fit, and a word with no break is kept whole though too wide.
  for (const auto& c : cases) EXPECT_EQ(SplitBannerText(c.text, c.maxWidth, width), c.lines) << c.text;
}

namespace rules {
namespace {

class Boxes : public FrontEndProvider {
 public:
  int ShowMessageDialog(const char* text, int) override {
    shown.push_back(text);
    return 0;
  }
  std::vector<std::string> shown;
};

class SaveShotTest : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    UseHole(48, 260, 9);
    InstallGolfServices();
    Svc().frontEnd = &boxes_;
    // The save folder set next is the root of C:, so mapping the drive keeps the files in the
    // test's own directory.
    winapi::testing::MapDrive('C', dir.string());
    SetSavedShotFolder("C:\\");
    // The list outlives a test, so it is emptied here and in TearDown; the size checks count from
    // zero.
    HighlightShots().clear();
    // The course the shots name is installed: a highlight replays only a course that is.
    Course("SEDGEFEN", "Sedgefen");
    Catalogue();
    // A real shot played on the hole, as the after-shot menu follows one.
    TGame* g = MakeGame(kModeStroke, 1, true);
    g->courseName = "SEDGEFEN";
    g->view->seed = 77;
    EXPECT_EQ(g->LoadHole(), 0);
    g->SetCurrentPlayer(0);
    g->players->GetPlayer(0)->TakeTurn();
    // Saving needs a last shot, and taking the turn is what provides it.
    EXPECT_TRUE(g->hasLastShot);
    // A successful save clears this flag, so each test has to start with it set.
    ShotSavingAllowed = true;
  }
  void TearDown() override {
    HighlightShots().clear();
    RulesTest::TearDown();
  }
  Boxes boxes_;
};

TEST_F(SaveShotTest, SavedOnceWithItsCommentOrNoComment) {
  // A null comment means the golfer cancelled, which differs from a blank one: nothing is written,
  // and the next save still gets number 0001.
  EXPECT_EQ(SaveShotWithComment(nullptr), 0);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(SaveShotWithComment("   "), 1);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0], "File saved as: SHOT0001.DAT");
  EXPECT_FALSE(ShotSavingAllowed);
  EXPECT_EQ(HighlightShots().size(), 1u);
  SavedShotRecord head;
  std::vector<uint8_t> body;
  ASSERT_EQ(LoadSavedShot("SHOT0001.DAT", head, body), 0);
  EXPECT_EQ(head.caption, "No comment");
  EXPECT_EQ(head.course, "SEDGEFEN");
  EXPECT_EQ(head.golfer, "Golfer 1");
  SavedShot saved;
  std::string error;
  EXPECT_TRUE(DecodeShotBody(body.data(), body.size(), saved, error)) << error;
}

// The shot just saved from the after-shot menu is picked on the highlights screen and played: it flies again to
// where it came to rest live.
TEST_F(SaveShotTest, AShotJustSavedReplaysWhereItLanded) {
  // Copied now because the game that holds it is deleted before the replay.
  const Vector3 rest = CurrentGame()->lastShot.rest;
  ASSERT_EQ(SaveShotWithComment("Ball-cam"), 1);
  ASSERT_EQ(boxes_.shown, std::vector<std::string>{"File saved as: SHOT0001.DAT"});
  SavedShotRecord head;
  std::vector<uint8_t> body;
  ASSERT_EQ(LoadSavedShot("SHOT0001.DAT", head, body), 0);
  EXPECT_EQ(head.caption, "Ball-cam");
  DeleteCurrentGame();
  ASSERT_EQ(Svc().game->PlayHighlightShot("SHOT0001.DAT"), 0);
  auto* h = dynamic_cast<THighlightGame*>(CurrentGame());
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->LoadHole(), kHoleOk);
  ASSERT_TRUE(h->PlayShot(0));
  ASSERT_EQ(h->rests.size(), 1u);
  // Compared byte by byte with no tolerance: the replay must reproduce the flight exactly, not
  // nearly.
  EXPECT_EQ(std::memcmp(&h->rests[0], &rest, sizeof rest), 0);
  h->Finish();
}

TEST_F(SaveShotTest, AFullDiskOrAFailedWriteSavesNothing) {
  winapi::testing::SetDiskFreeBytes('C', 1376);
  EXPECT_EQ(SaveShotWithComment("Long drive"), 0);
  // Room is given back so that the second failure comes from the missing last shot and not from
  // the disk.
  winapi::testing::SetDiskFreeBytes('C', 1 << 20);
  CurrentGame()->hasLastShot = false;
  EXPECT_EQ(SaveShotWithComment("Long drive"), 0);
  EXPECT_EQ(boxes_.shown, (std::vector<std::string>{"DISK FULL: Shot not saved.", "ERROR: Unable to save shot."}));
  // A failed save leaves saving allowed, so the golfer can try again.
  EXPECT_TRUE(ShotSavingAllowed);
  EXPECT_TRUE(HighlightShots().empty());
}

// Cancelling the comment saves nothing; a disk far larger than 4 GB has room (its free bytes do not wrap).
TEST_F(SaveShotTest, ACancelledCommentSavesNothingAndALargeDiskHasRoom) {
  // Escape is queued before the dialog opens, so it is already waiting when the dialog reads its
  // input.
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  EXPECT_EQ(SaveShotDialog(), 0);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(ShotSavingAllowed);
  EXPECT_TRUE(HighlightShots().empty());
  // 5 << 32 is 20 GB, and its low 32 bits are all zero: a count cut to 32 bits would read as a
  // full disk.
  winapi::testing::SetDiskFreeBytes('C', int64_t{5} << 32);
  EXPECT_EQ(SaveShotWithComment("Eagle"), 1);
  EXPECT_EQ(boxes_.shown, std::vector<std::string>{"File saved as: SHOT0001.DAT"});
  winapi::testing::SetDiskFreeBytes('C', -1);
}

}  // namespace
}  // namespace rules
