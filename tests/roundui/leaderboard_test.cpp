// The tournament's leader board: its rows, a lead no person shares at the end, the cut, paging, and the pages as
// drawn in the standings dialog.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "course/roster.h"
#include "framework/ui/fontmgr.h"
#include "frontend/tourneydlg.h"
#include "golf/modes.h"
#include "roundui/leaderboard.h"
#include "roundui/shotui.h"
#include "scene/animlist.h"
#include "screen_fixture.h"

namespace {

using roundtest::RoundPictures;

// A tournament of four rounds in its second round: the field has played round 1 (every hole in par but the first,
// which entrant e plays in par - 1 + e % 3) and two holes of round 2; Ada, the game's golfer, is in the field.
TTournamentGame* MakeTournament() {
  if (CreateGame(kModeTournament) != 1) return nullptr;
  auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
  t->state.lead = 4;
  t->state.holeCount = 18;
  t->state.firstHole = 0;
  t->state.round = 1;
  TPlayer* ada = t->players->GetPlayer(0);
  ada->flags |= kGolferTakesPart | kGolferFlag5;
  std::snprintf(ada->name, sizeof ada->name, "%s", "Ada Birchall");
  for (int h = 0; h < 18; ++h) ada->SetHoleStrokes(0, h, 4, 0);
  for (int h = 0; h < 2; ++h) ada->SetHoleStrokes(1, h, 3, 0);
  t->present[TTournamentGame::kFieldComputers] = true;
  for (int e = 0; e < TTournamentGame::kFieldComputers; ++e) {
    t->present[e] = true;
    for (int h = 0; h < 18; ++h) t->fieldScores[e][0][h] = 4;
    t->fieldScores[e][0][0] = static_cast<uint8_t>(3 + e % 3);
    t->fieldScores[e][1][0] = t->fieldScores[e][1][1] = 4;
  }
  t->ComputeStandings();
  return t;
}

class LeaderBoardTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(t = MakeTournament(), nullptr); }
  void TearDown() override { DeleteCurrentGame(); }
  LeaderRow Row(size_t i) {
    LeaderRow r;
    EXPECT_TRUE(LeaderRowAt(*t, i, &r)) << i;
    return r;
  }
  TTournamentGame* t = nullptr;
};

TEST_F(LeaderBoardTest, RowsOfTheStandings) {
  ASSERT_EQ(t->standings.size(), 36u);
  // Ada leads alone at -2; twelve of the field share second place at -1.
  const LeaderRow ada = Row(0);
  EXPECT_EQ(ada.position, "1");
  EXPECT_EQ(ada.name, "Ada Birchall");
  EXPECT_EQ(ada.total, "-2");
  EXPECT_EQ(ada.hole, "2");
  EXPECT_EQ(ada.summary, "72-70");
  EXPECT_TRUE(ada.highlight);
  const LeaderRow second = Row(1);
  EXPECT_EQ(second.position, "T2");
  EXPECT_EQ(second.total, "-1");
  EXPECT_EQ(second.summary, "71-72");
  EXPECT_FALSE(second.highlight);
  EXPECT_EQ(Row(35).total, "+1");
  EXPECT_EQ(OwnGolferRows(*t), std::vector<size_t>{0});
  LeaderRow none;
  EXPECT_FALSE(LeaderRowAt(*t, 36, &none));
}

TEST_F(LeaderBoardTest, ALeadNoPersonSharesGoesToTheFirstPlacedOnceTheTournamentIsOver) {
  // Ada drops back in the second round: the field's twelve at -1 share the lead while the tournament runs.
  for (int h = 0; h < 2; ++h) t->players->GetPlayer(0)->SetHoleStrokes(1, h, 5, 0);
  t->ComputeStandings();
  ASSERT_EQ(Row(0).position, "T1");
  ASSERT_EQ(Row(1).position, "T1");
  // A one-round tournament is over after the first: the first placed wins outright.
  t->state.lead = 1;
  t->state.round = 0;
  for (int h = 0; h < 18; ++h) t->players->GetPlayer(0)->SetHoleStrokes(0, h, h == 0 ? 5 : 4, 0);
  t->ComputeStandings();
  const int leader = t->standings[0].entrant;
  EXPECT_LT(leader, TTournamentGame::kFieldComputers);
  EXPECT_EQ(Row(0).position, "1");
  EXPECT_EQ(Row(0).total, "-1");
  EXPECT_EQ(Row(1).position, "T2");
  EXPECT_EQ(Row(1).total, "-1");
  EXPECT_GT(t->standings[0].prize, t->standings[1].prize);
  // Ada shares the lead: it stays shared (she plays it off)...
  t->players->GetPlayer(0)->SetHoleStrokes(0, 0, 3, 0);
  t->ComputeStandings();
  EXPECT_EQ(t->standings[0].entrant, leader);
  EXPECT_EQ(Row(0).position, "T1");
  // ...unless the computer plays her and she stands for nobody.
  t->players->GetPlayer(0)->flags &= ~kGolferFlag5;
  t->ComputeStandings();
  EXPECT_EQ(Row(0).position, "1");
  EXPECT_EQ(Row(1).position, "T2");
}

TEST_F(LeaderBoardTest, EntrantsOutOfTheTournamentMissTheCut) {
  // A computer entrant cut from the field and the game's golfer out of the tournament.
  t->cutMade = 1;
  t->present[t->standings[30].entrant] = false;
  t->players->GetPlayer(0)->flags |= kGolferOut;
  for (size_t i : {size_t{0}, size_t{30}}) {
    const LeaderRow r = Row(i);
    EXPECT_TRUE(r.missedCut) << i;
    EXPECT_EQ(r.winnings, " ");
  }
  EXPECT_FALSE(Row(1).missedCut);
  EXPECT_NE(Row(1).winnings, " ");
}

// A roster golfer's short name reads as the roster's full display name; other names stay as they are.
TEST_F(LeaderBoardTest, ARosterGolfersNameReadsAsTheRostersDisplayName) {
  const RosterSlot* pro = GolferRosterSlot(7);
  ASSERT_NE(pro, nullptr);
  ASSERT_STRNE(pro->name, pro->longName);
  EXPECT_EQ(LeaderBoardName(pro->name), pro->longName);
  EXPECT_EQ(LeaderBoardName("Ada Quill"), "Ada Quill");
  std::snprintf(t->players->GetPlayer(0)->name, sizeof t->players->GetPlayer(0)->name, "%s", pro->name);
  const int entrant = TTournamentGame::kFieldComputers;
  for (size_t i = 0; i < t->standings.size(); ++i)
    if (t->standings[i].entrant == entrant) EXPECT_EQ(Row(i).name, pro->longName);
}

// Draws the standings as the round interface does.
class Standings : public RoundInterfaceProvider {
 public:
  void DrawStandings(CTourneyDlg& d) override {
    DrawLeaderBoardPage(d);
    DrawLeaderBoard(d);
  }
  void ShowGameMessage(int index, const std::string& name) override {
    told.push_back(erased);
    ::ShowGameMessage(index, name);
  }
  void EraseRoundControls() override { ++erased; }
  int erased = 0;
  std::vector<int> told;  // the erasures done before each message
};

class LeaderBoardPictures : public RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    roundtest::UseDemoArtFolders();
    Svc().round = &standings_;
    ASSERT_NE(t = MakeTournament(), nullptr);
  }
  void TearDown() override {
    FreeFrontEndFonts();
    Folders() = DataFolders{};
    RoundPictures::TearDown();
  }
  Standings standings_;
  TTournamentGame* t = nullptr;
};

TEST_F(LeaderBoardPictures, PagesOfKindsZeroAndTwoAndMoreWraps) {
  for (int kind : {0, 2}) {
    CTourneyDlg d(0, kind);
    d.AddContinueButton(CTourneyDlg::EndWithContinue);
    CDialogTxtBtn* more = d.AddMoreButton(65, 293, LeaderBoardNextPage);
    d.DrawAll(0);
    d3dtest::ExpectGolden(Crop(d.x, d.y, d.width, d.height), kind ? "leaderboard_final" : "leaderboard_round", 0,
                          "roundui");
    EXPECT_EQ(d.rowCount, 36);
    ASSERT_GT(d.rowsPerPage, 1);
    std::vector<int> firsts;
    for (int page = 0; page < (d.rowCount + d.rowsPerPage - 1) / d.rowsPerPage; ++page) {
      LeaderBoardNextPage(more);
      firsts.push_back(d.firstRow);
    }
    EXPECT_EQ(firsts.back(), 0) << "More on the last page starts again";
    for (size_t i = 0; i + 1 < firsts.size(); ++i) EXPECT_EQ(firsts[i], static_cast<int>(i + 1) * d.rowsPerPage);
  }
}

// The column headers are in the dialog's own font, as its buttons are, not in the rows' list font: on the large
// dialog that font is the narrower one, and " POSITION" is as wide as that font writes it.
TEST_F(LeaderBoardPictures, TheHeadersAreInTheDialogsFont) {
  const int keep = Facts().sizeSetting;
  Facts().sizeSetting = 3;
  {
    CTourneyDlg d(0, 0);
    ASSERT_NE(d.font, 0u);
    ASSERT_NE(d.bodyFont, 0u);
    // The dialog without its contents first.
    struct Blank : RoundInterfaceProvider {
      void DrawStandings(CTourneyDlg&) override {}
    } blank;
    Svc().round = &blank;
    d.DrawAll(0);
    Svc().round = &standings_;
    const MARect area = d.GetContentRect();
    const int32_t width = area.right - area.left, height = area.bottom - area.top;
    const int32_t nameAnchor = area.left + static_cast<int32_t>(width * 0.061f) + 74;
    const int32_t top = area.top + static_cast<int32_t>(height * 0.122f) - 24, rows = 48;
    const d3dtest::Picture before = Crop(area.left, top, nameAnchor - area.left, rows);
    DrawLeaderBoardPage(d);
    const d3dtest::Picture after = Crop(area.left, top, nameAnchor - area.left, rows);
    int32_t first = after.width, last = -1;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < after.width; ++x)
        if (after.At(x, y) != before.At(x, y)) first = std::min(first, x), last = std::max(last, x);
    ASSERT_GE(last, first) << "no header drawn";
    FontSelect(d.font, nullptr, kAlignLeft, 0, 0, 0, 0);
    const int32_t expected = FontStringWidth("POSITION", 0);
    FontSelect(d.bodyFont, nullptr, kAlignLeft, 0, 0, 0, 0);
    ASSERT_NE(FontStringWidth("POSITION", 0), expected) << "the two fonts must differ for this test";
    // The printed letters and their shadow: within a few pixels of the font's own width for the word.
    EXPECT_NEAR(last - first + 1, expected, 3);
  }
  Facts().sizeSetting = keep;
}

// The online tournament's board: the server's entries as they came, this machine's in the highlight colour, and the
// golfer's group (the entries after the board) again at the bottom, found by the golfer's name.
TEST_F(LeaderBoardPictures, TheOnlineBoardShowsTheServersEntriesAndTheGolfersGroupBelow) {
  DeleteCurrentGame();
  ASSERT_EQ(CreateGame(kModeNetTournament), 1);
  auto* g = dynamic_cast<CINetTournamentGame*>(CurrentGame());
  ASSERT_NE(g, nullptr);
  TPlayer* me = g->players->GetPlayer(0);
  me->flags |= kGolferTakesPart | kGolferFlag5;
  std::snprintf(me->name, sizeof me->name, "%s", "Golfer 1");
  g->SetLeaderBoard({{"Ash", 1, false, 0, 18, 68, -4}, {"Golfer 1", 2, true, 1, 17, 70, -2}, {"Birch", 2, true, 0, 18, 70, -2}});
  g->SetGroupScores({{"Rowan", 4, false, 1, 17, 74, 2}, {"Golfer 1", 2, true, 1, 17, 70, -2}});
  LeaderRow r;
  ASSERT_TRUE(LeaderRowAt(*g, 1, &r));
  EXPECT_EQ(r.position, "T2");
  EXPECT_EQ(r.total, "-2");
  EXPECT_EQ(r.hole, "17");
  EXPECT_EQ(r.summary, "70");
  EXPECT_TRUE(r.highlight);
  ASSERT_TRUE(LeaderRowAt(*g, 3, &r));
  EXPECT_EQ(r.name, "Rowan");
  EXPECT_FALSE(LeaderRowAt(*g, 5, &r));
  EXPECT_EQ(OwnGolferRows(*g), std::vector<size_t>{4}) << "the golfer's own entry of the group";
  // Highlighted text on the page and under the lower bar; a page without the group has none there.
  const auto highlighted = [](const d3dtest::Picture& p) {
    int n = 0;
    for (uint32_t c : p.rgb) n += (c >> 16) == 255 && ((c >> 8) & 255) == 255 && (c & 255) > 60 && (c & 255) < 100;
    return n;
  };
  for (const bool withGroup : {true, false}) {
    if (!withGroup) g->SetGroupScores({});
    CTourneyDlg d(0, 0);
    d.DrawAll(0);
    EXPECT_EQ(d.rowCount, 3);
    const MARect c = d.GetContentRect();
    const int32_t below = c.top + static_cast<int32_t>((c.bottom - c.top) * 0.733f);
    const int32_t above = c.top + static_cast<int32_t>((c.bottom - c.top) * 0.19f);
    EXPECT_GT(highlighted(Crop(d.x, above, d.width, below - above - 4)), 0) << "this machine's row on the page";
    EXPECT_EQ(highlighted(Crop(d.x, below, d.width, d.y + d.height - below)) > 0, withGroup);
  }
}

}  // namespace

namespace {

// The final results closed with Escape leave the round (the game has kept its cards before showing them); a network
// game's round standings close by themselves and the round goes on. Each is told once.
TEST_F(LeaderBoardPictures, ClosingTheStandingsSendsTheRoundOn) {
  roundtest::MakeGolfWindow();
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  ShowTourneyStandings(0, 2, 0);
  EXPECT_EQ(roundtest::PostedGolfMessages(), std::vector<uint32_t>{kGolfEndGame});
  t->SetNetworkGame(1);
  ShowTourneyStandings(0, 0, 0);
  EXPECT_EQ(roundtest::PostedGolfMessages(), std::vector<uint32_t>{kGolfAfterStatus});
  // Stage 3: no notice and nothing told.
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  ShowTourneyStandings(1, 3, 0);
  EXPECT_TRUE(roundtest::PostedGolfMessages().empty());
  roundtest::DestroyGolfWindow();
}

// The standings come up over the screen's background alone; the scene's animations stay still and the game knows a
// dialog is up for the whole run, the timed standings (which run no loop of their own) too, and both are as they were
// afterwards. The timed standings send the round on themselves.
TEST_F(LeaderBoardPictures, TheStandingsHoldTheSceneStillOverTheBackgroundAlone) {
  struct Probe : Standings {
    std::vector<std::pair<bool, uint32_t>> seen;  // paused, dialog running: at each drawing of the standings
    void DrawStandings(CTourneyDlg& d) override {
      seen.emplace_back(AnimationsPaused(), CurrentGame()->dialogRunning);
      Standings::DrawStandings(d);
    }
  } probe;
  Svc().round = &probe;
  roundtest::MakeGolfWindow();
  const auto corner = [](ImageRecord* image) -> uint16_t& {
    WindowDesc* w = image->window;
    return reinterpret_cast<uint16_t*>(w->pixels + 2 * static_cast<size_t>(w->rowbytes))[2];
  };
  for (const int delay : {0, 1}) {
    SCOPED_TRACE(delay);
    probe.seen.clear();
    SetAnimationsPaused(false);
    corner(RoleImage(kRoleErase)) = 0x1234;
    corner(DrawnImage()) = 0xF800;  // drawn over the background, outside the dialog
    if (!delay) PostMessageA(nullptr, WM_CHAR, 27, 0);
    ShowTourneyStandings(0, 0, delay);
    ASSERT_FALSE(probe.seen.empty());
    for (const auto& [paused, running] : probe.seen) {
      EXPECT_TRUE(paused);
      EXPECT_EQ(running, 1u);
    }
    EXPECT_FALSE(AnimationsPaused());
    EXPECT_EQ(t->dialogRunning, 0u);
    EXPECT_EQ(corner(DrawnImage()), 0x1234);
    EXPECT_EQ(roundtest::PostedGolfMessages(), std::vector<uint32_t>{kGolfAfterStatus});
  }
  roundtest::DestroyGolfWindow();
}

// A networked round's standings close by themselves after 15 s so that the round goes on; the final word of a game
// that is over waits for the person, as do a local game's and the quiet round standings.
TEST_F(LeaderBoardPictures, OnlyARunningNetworkGamesStandingsCloseByThemselves) {
  const struct {
    bool networked, over, quiet;
    uint32_t ms;
  } cases[] = {{true, false, false, 15000}, {true, true, false, 0}, {true, false, true, 0}, {false, false, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.networked) + std::to_string(c.over) + std::to_string(c.quiet));
    t->SetNetworkGame(c.networked ? 1 : 0);
    t->gameOver = c.over ? 1 : 0;
    EXPECT_EQ(StandingsCloseAfterMs(t, c.quiet), c.ms);
  }
  EXPECT_EQ(StandingsCloseAfterMs(nullptr, false), 0u);
}

// With none of the game's people left and the field playing on to the end, turning the page shows the last round;
// while a person plays the round stays.
TEST_F(LeaderBoardPictures, TheNextPageOfAFieldPlayingOnShowsTheLastRound) {
  for (const bool person : {true, false}) {
    SCOPED_TRACE(person);
    t->state.round = 1;
    t->simulateToEnd = 1;
    TPlayer* ada = t->players->GetPlayer(0);
    ada->flags = person ? (ada->flags | kGolferFlag5) : (ada->flags & ~kGolferFlag5);
    CTourneyDlg d(0, 1);
    d.AddContinueButton(CTourneyDlg::EndWithContinue);
    CDialogTxtBtn* more = d.AddMoreButton(65, 293, LeaderBoardNextPage);
    d.DrawAll(0);
    LeaderBoardNextPage(more);
    EXPECT_EQ(t->state.round, person ? 1 : 3);
  }
  t->simulateToEnd = 0;
}

// A tie for the lead that a person shares: the standings announce the playoff once they close (the notice closing by
// itself, and the tie taken as told), and a playoff hole that settles nothing announces another; the round goes on
// either way.
TEST_F(LeaderBoardPictures, ThePlayoffIsAnnouncedOnceTheStandingsClose) {
  struct Notices : FrontEndProvider {
    std::vector<std::string> shown;
    int ShowTimedNotice(const std::string& text, uint32_t ms) override {
      shown.push_back(text + " " + std::to_string(ms));
      return 1;
    }
  } notices;
  Svc().frontEnd = &notices;
  roundtest::MakeGolfWindow();
  const struct {
    int notice;
    const char* text;
  } cases[] = {{1, "Players are tied.  Let's go to a playoff hole. 25000"},
               {2, "Players are still tied. Let's go to another playoff hole. 25000"},
               {0, nullptr}};
  for (const auto& c : cases) {
    notices.shown.clear();
    standings_.erased = 0;
    standings_.told.clear();
    t->tieFlag = 1;
    PostMessageA(nullptr, WM_CHAR, 27, 0);
    ShowTourneyStandings(c.notice, 1, 0);
    // The round's controls go before a notice, and only then.
    EXPECT_EQ(standings_.told, c.text ? std::vector<int>{1} : std::vector<int>{}) << c.notice;
    EXPECT_EQ(standings_.erased, c.text ? 1 : 0) << c.notice;
    EXPECT_EQ(notices.shown, c.text ? std::vector<std::string>{c.text} : std::vector<std::string>{}) << c.notice;
    EXPECT_EQ(t->tieFlag, c.notice == 1 ? 0u : 1u) << c.notice;
    EXPECT_EQ(roundtest::PostedGolfMessages(), std::vector<uint32_t>{kGolfAfterStatus}) << c.notice;
  }
  roundtest::DestroyGolfWindow();
}

}  // namespace
