// The status dialogs between holes: what they show, when they close by themselves and what the round is told.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "frontend/control.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "mmsystem.h"
#include "roundui/shotui.h"
#include "roundui/statusdlg.h"
#include "screen_fixture.h"

namespace {

using roundtest::RoundPictures;

class ErrorBoxes : public FrontEndProvider {
 public:
  void ErrorBox(int code, const char*, int) override { codes.push_back(code); }
  int ShowTimedNotice(const std::string& text, uint32_t ms) override {
    notices.push_back(text + " " + std::to_string(ms));
    return 1;
  }
  std::vector<int> codes;
  std::vector<std::string> notices;
};

class StatusDialogTest : public RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    roundtest::UseDemoArtFolders();
    Svc().frontEnd = &boxes_;
    roundtest::MakeGolfWindow();
    SetFireWindow(GolfMainWindow);
  }
  void TearDown() override {
    SetFireWindow(nullptr);
    roundtest::DestroyGolfWindow();
    FreeFrontEndFonts();
    Folders() = DataFolders{};
    RoundPictures::TearDown();
  }
  TGame* Game(int mode, int golfers, const std::vector<const char*>& names) {
    EXPECT_EQ(CreateGame(mode), 1);
    TGame* g = CurrentGame();
    g->courseName = "SEDGEFEN^Sedgefen Links";
    for (int s = 0; s < golfers; ++s) {
      TPlayer* p = g->players->GetPlayer(s);
      p->flags |= kGolferTakesPart;
      std::snprintf(p->name, sizeof p->name, "%s", names[static_cast<size_t>(s)]);
    }
    return g;
  }
  static std::vector<uint32_t> Posted() { return roundtest::PostedGolfMessages(); }
  static void Escape() { PostMessageA(nullptr, WM_CHAR, 27, 0); }
  ErrorBoxes boxes_;
};

TEST_F(StatusDialogTest, OnlyAnUndecidedNetworkGameClosesByItself) {
  TGame* g = Game(kModeMatchPlay, 2, {"Ada", "Tom"});
  const struct {
    bool network;
    bool decided;
    StatusKind kind;
    uint32_t timeout;
    int result;
  } cases[] = {
      {false, false, StatusKind::kMatchPlay, 0, 0},      {true, false, StatusKind::kMatchPlay, 10000, 3},
      {true, false, StatusKind::kShootout, 10000, 0},    {true, true, StatusKind::kSkins, 0, 0},
  };
  for (const auto& c : cases) {
    g->SetNetworkGame(c.network ? 1 : 0);
    g->gameOver = c.decided ? 1 : 0;
    CTourneyDlg dialog(0, 0);
    ASSERT_NE(ArmStatusDialog(dialog, c.kind), nullptr);
    EXPECT_EQ(dialog.timeout, c.timeout) << c.network << c.decided;
    if (c.timeout) {
      EXPECT_EQ(dialog.timeoutResult, c.result);
    }
  }
}

TEST_F(StatusDialogTest, TheRoundGoesOnOrLeavesOnceWhicheverWayTheDialogCloses) {
  TGame* g = Game(kModeMatchPlay, 2, {"Ada", "Tom"});
  // A network game left alone: ten seconds, then on.
  g->SetNetworkGame(1);
  const uint32_t start = timeGetTime();
  ShowMatchPlayStatus();
  EXPECT_GE(timeGetTime() - start, 10000u);
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfAfterStatus});
  // A decided game leaves the round.
  g->SetNetworkGame(0);
  g->gameOver = 1;
  Escape();
  ShowMatchPlayStatus();
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfEndGame});
  // No dialog could be made: told, and the round still goes on.
  g->gameOver = 0;
  RunStatusDialog(nullptr, StatusKind::kSkins);
  EXPECT_EQ(boxes_.codes, std::vector<int>{2});
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfAfterStatus});
}

TEST_F(StatusDialogTest, TheShootoutsContinuePostsOnceFromItsClick) {
  Game(kModeShootout, 3, {"Ada", "Tom", "Kit"});
  auto* dialog = new CShootoutDlg(-1);
  CDialogTxtBtn* next = ArmStatusDialog(*dialog, StatusKind::kShootout);
  next->PostFire();
  // RunStatusDialog arms the dialog again; the first Continue is the one fired.
  RunStatusDialog(dialog, StatusKind::kShootout);
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfAfterStatus});
  Escape();
  ShowShootoutStatus(-1);
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfAfterStatus});
}

// While a standing is up the game's status-dialog word is 1 and the scene's animations are held; after it both are
// as they were. A network shoot-out's Continue clears the word as it sends the round on.
TEST_F(StatusDialogTest, AStandingHoldsTheAnimationsAndTellsTheGameItIsUp) {
  struct Watched : CTourneyDlg {
    uint32_t* word;
    bool* paused;
    Watched(uint32_t* w, bool* p) : CTourneyDlg(0, 0), word(w), paused(p) {}
    // Drawn as its modal loop begins.
    void DrawContents() override {
      *word = CurrentGame()->statusDialogOpen;
      *paused = AnimationsPaused();
    }
  };
  TGame* g = Game(kModeMatchPlay, 2, {"Ada", "Tom"});
  for (const bool before : {false, true}) {
    SetAnimationsPaused(before);
    uint32_t word = 9;
    bool paused = false;
    Escape();
    RunStatusDialog(new Watched(&word, &paused), StatusKind::kMatchPlay);
    EXPECT_EQ(word, 1u) << before;
    EXPECT_TRUE(paused) << before;
    EXPECT_EQ(g->statusDialogOpen, 0u) << before;
    EXPECT_EQ(AnimationsPaused(), before);
  }
  SetAnimationsPaused(false);
  Posted();
  g->SetNetworkGame(1);
  g->statusDialogOpen = 1;
  auto* dialog = new CShootoutDlg(-1);
  ArmStatusDialog(*dialog, StatusKind::kShootout)->Fire();
  EXPECT_EQ(g->statusDialogOpen, 0u);
  delete dialog;
  g->SetNetworkGame(0);
  EXPECT_EQ(Posted(), std::vector<uint32_t>{kGolfAfterStatus});
}

// The round's results as the standings come up: a halved hole, the match's winner, a skins hole carried over, the
// shoot-out's eliminations, tie breakers and winner; each closes by itself, sooner in a network game.
TEST_F(StatusDialogTest, ResultsAreToldBeforeTheStandings) {
  auto* m = dynamic_cast<TMatchPlayGame*>(Game(kModeMatchPlay, 2, {"Ada", "Tom"}));
  ASSERT_NE(m, nullptr);
  AnnounceMatchResult();
  EXPECT_TRUE(boxes_.notices.empty()) << "an undecided hole tells nothing";
  m->holeResults[0][0] = TMatchPlayGame::kHalved;
  AnnounceMatchResult();
  m->networked = 1;
  AnnounceMatchResult();
  m->networked = 0;
  EXPECT_EQ(boxes_.notices, (std::vector<std::string>{"This hole is halved. 25000", "This hole is halved. 6000"}));
  boxes_.notices.clear();
  m->holeResults[0][0] = TMatchPlayGame::kWonBySide0;
  m->holesWon[0] = 1;
  m->gameOver = 1;
  AnnounceMatchResult();
  EXPECT_EQ(boxes_.notices, std::vector<std::string>{"Ada has won the match! 25000"});

  boxes_.notices.clear();
  auto* skins = dynamic_cast<TSkinsGame*>(Game(kModeSkins, 2, {"Ada", "Tom"}));
  ASSERT_NE(skins, nullptr);
  skins->gameOver = 0;  // made from the decided match, as a new game it goes on
  skins->holeWinner[0] = 1;
  Escape();
  EXPECT_TRUE(ShowSkinsHoleResult());
  skins->holeWinner[0] = TSkinsGame::kCarried;
  skins->halved = 1;
  Escape();
  EXPECT_TRUE(ShowSkinsHoleResult());
  Escape();
  EXPECT_TRUE(ShowSkinsHoleResult());  // told once
  EXPECT_EQ(boxes_.notices, std::vector<std::string>{"This hole is halved. 25000"});
  EXPECT_EQ(Posted(), std::vector<uint32_t>(3, kGolfAfterStatus)) << "each standing sends the round on";

  boxes_.notices.clear();
  auto* shootout = dynamic_cast<TShootoutGame*>(Game(kModeShootout, 3, {"Ada", "Tom", "Eve"}));
  ASSERT_NE(shootout, nullptr);
  shootout->lastEliminated = shootout->players->GetPlayer(2);
  AnnounceShootoutResult(-1);
  AnnounceShootoutResult(-1);  // the same standing again
  shootout->shootoffRunning = 1;
  shootout->shootoffCounter = 1;
  AnnounceShootoutResult(-1);
  shootout->shootoffCounter = 2;
  AnnounceShootoutResult(-1);
  shootout->shootoffRunning = 0;
  AnnounceShootoutResult(1);
  EXPECT_EQ(boxes_.notices,
            (std::vector<std::string>{
                "Eve is out of the match. 25000",
                "Players are tied.  Let's go to a tie breaker.  Farthest from the pin is eliminated. 25000",
                "Players are still tied.  Let's shoot again! 25000", "Tom has won the Shoot-Out! 25000"}));
}

// A skins playoff: every hole the playoff flag is on is told as another playoff hole, whether or not the tie was
// just found; a carried hole of the round is halved, whatever the playoff flag says. Each is followed by the
// standing, whose close sends the round on. A game already over tells no hole and shows no standing here (its
// closing standing comes by its own way): the halved flag stays, and nothing is sent.
TEST_F(StatusDialogTest, ASkinsPlayoffIsToldAsAnotherPlayoffHole) {
  auto* skins = dynamic_cast<TSkinsGame*>(Game(kModeSkins, 2, {"Ada", "Tom"}));
  ASSERT_NE(skins, nullptr);
  struct Step {
    uint32_t halved, playoff, tie, over;
    const char* told;
  };
  const char* const another = "Players are still tied. Let's go to another playoff hole. 25000";
  const Step steps[] = {
      {0, 0, 0, 0, nullptr},
      {1, 1, 0, 0, "This hole is halved. 25000"},
      {0, 1, 1, 0, another},
      {0, 1, 0, 0, another},
      {1, 0, 0, 1, nullptr},
      {0, 1, 0, 1, nullptr},
  };
  for (const Step& step : steps) {
    boxes_.notices.clear();
    skins->halved = step.halved, skins->playoff = step.playoff, skins->tieFlag = step.tie;
    skins->gameOver = step.over;
    // Escape closes a standing; one that should not come up leaves it unused in the queue.
    Escape();
    EXPECT_EQ(ShowSkinsHoleResult(), !step.over);
    EXPECT_EQ(boxes_.notices, step.told ? std::vector<std::string>{step.told} : std::vector<std::string>{});
    EXPECT_EQ(skins->halved, step.over ? step.halved : 0u);
    EXPECT_EQ(skins->tieFlag, step.tie) << "the tie flag belongs to the game's turn order";
    EXPECT_EQ(Posted(), step.over ? std::vector<uint32_t>{} : std::vector<uint32_t>{kGolfAfterStatus});
  }
}

// After a shot's choice the game goes on by itself unless a tie or playoff is on: then, while the hole is still
// open, the golfers are first put in order by their strokes on the hole (Tom, still on the tee, before Ada) and the
// one to play next is made current with 0x713. A playoff hole played out ends as any hole does.
TEST_F(StatusDialogTest, AfterAShotATieOrPlayoffOrdersTheGolfersBeforeTheNextShot) {
  struct Case {
    uint32_t playoff, tie;
    bool holePlayedOut;
    uint16_t firstInOrder;
  };
  const Case cases[] = {
      {0, 0, false, 0},  // the game's own flow keeps the order
      {1, 0, false, 1},
      {0, 1, false, 1},
      {1, 0, true, 0},
  };
  for (const Case& c : cases) {
    TGame* g = Game(kModeSkins, 2, {"Ada", "Tom"});
    g->playoff = c.playoff, g->tieFlag = c.tie;
    for (uint16_t i = 0; i < 4; ++i) g->state.playOrder[0][i] = i;
    g->SetCurrentPlayer(0);
    TPlayer* ada = g->players->GetPlayer(0);
    TPlayer* tom = g->players->GetPlayer(1);
    ada->SetHoleStrokes(g->state.round, g->state.hole, 1, 0);
    if (c.holePlayedOut) {
      ada->holedOut = 1;
      tom->SetHoleStrokes(g->state.round, g->state.hole, 2, 0);
      tom->holedOut = 1;
    }
    Posted();
    AdvanceToNextPlayer();
    const std::vector<uint32_t> posted = Posted();
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.front() == kGolfNextShot, !c.holePlayedOut) << c.playoff << c.tie;
    EXPECT_EQ(g->state.playOrder[0][0], c.firstInOrder) << c.playoff << c.tie;
    if (!c.holePlayedOut) {
      EXPECT_EQ(g->state.currentPlayer, 1u);
    }
  }
}

TEST_F(StatusDialogTest, AGolferOfThePlayersOwnInAProfessionalsLikenessIsNamedAsItPlays) {
  TGame* g = Game(kModeSkins, 3, {"Bob", "Tom Ruskin", "Cy"});
  TPlayer* own = g->players->GetPlayer(0);
  own->model = 5;  // a professional's likeness
  TPlayer* pro = g->players->GetPlayer(1);
  pro->model = 5;
  pro->flags |= kGolferNoFile;  // the professional itself
  g->players->GetPlayer(2)->model = 1;  // a plain model
  const struct {
    int slot;
    StatusKind kind;
    const char* text;
  } cases[] = {
      {0, StatusKind::kSkins, "As Bob"},       {0, StatusKind::kShootout, "as Bob"},
      {1, StatusKind::kSkins, "Tom Ruskin"},   {1, StatusKind::kShootout, "Tom Ruskin"},
      {2, StatusKind::kSkins, "Cy"},           {2, StatusKind::kShootout, "Cy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StatusGolferName(g->players->GetPlayer(c.slot), c.kind), c.text) << c.slot;
  DeleteCurrentGame();
}

// The names under which the machines' players joined the game.
class JoinedNames : public NetworkProvider {
 public:
  std::string PlayerName(uint32_t machine) override { return machine == 11 ? "Skipper" : ""; }
};

// A network shoot-out lists its connected players by the names they joined under (a machine without one keeps
// the golfer's name); a golfer whose machine left has no line. Away from the network the golfers' own names.
TEST_F(StatusDialogTest, ANetworkShootoutNamesItsConnectedPlayers) {
  NetworkProvider* kept = Svc().network;
  JoinedNames joined;
  Svc().network = &joined;
  TGame* g = Game(kModeShootout, 3, {"Ada", "Tom", "Kit"});
  for (int s = 0; s < 3; ++s) g->players->GetPlayer(s)->machineId = static_cast<uint32_t>(11 + s);
  g->players->GetPlayer(2)->flags |= kGolferGone;
  const char* local[] = {"Ada", "Tom", "Kit"};
  const char* network[] = {"Skipper", "Tom", ""};
  for (const auto& [networked, names] : {std::pair{0u, local}, std::pair{1u, network}}) {
    g->networked = networked;
    for (int s = 0; s < 3; ++s)
      EXPECT_EQ(ShootoutLineName(*g, g->players->GetPlayer(s)), names[s]) << networked << " slot " << s;
  }
  EXPECT_EQ(ShootoutLineName(*g, g->players->GetPlayer(3)), "");  // not taking part
  g->networked = 0;
  DeleteCurrentGame();
  Svc().network = kept;
}

TEST(MatchStatus, TheStandingWordAndTheSummary) {
  EXPECT_EQ(MatchStatusWord(0), "even");
  EXPECT_EQ(MatchStatusWord(3), "3-up");
  EXPECT_EQ(MatchStatusWord(-2), "");
  EXPECT_EQ(StatusTitle("Skins Game at %s", "SEDGEFEN^Sedgefen Links"), "Skins Game at SEDGEFEN");
  ASSERT_EQ(CreateGame(kModeMatchPlay), 1);
  auto* m = dynamic_cast<TMatchPlayGame*>(CurrentGame());
  ASSERT_NE(m, nullptr);
  m->state.holeCount = 18;
  for (int s = 0; s < 2; ++s) {
    m->players->GetPlayer(s)->flags |= kGolferTakesPart;
    std::snprintf(m->players->GetPlayer(s)->name, 16, "%s", s ? "Tom" : "Ada");
  }
  const struct {
    uint16_t won0, won1, played;
    const char* summary;
  } cases[] = {
      {2, 2, 4, "Match is all square, with 14 hole(s) to play."},
      {5, 2, 9, "Ada 3-up, with 9 hole(s) to play."},
      {1, 6, 15, "Tom wins the match by 5 hole(s), with 3 hole(s) to play."},
      {6, 6, 18, "Match is tied."},
  };
  for (const auto& c : cases) {
    m->holesWon[0] = c.won0;
    m->holesWon[1] = c.won1;
    m->holesPlayed = c.played;
    EXPECT_EQ(MatchSummary(*m), c.summary);
  }
  DeleteCurrentGame();
}

// A team leads under both partners' names, the first golfer of the side first.
TEST(MatchStatus, ATeamLeadsUnderBothNames) {
  ASSERT_EQ(CreateGame(kModeFourBall), 1);
  auto* m = dynamic_cast<TMatchPlayGame*>(CurrentGame());
  ASSERT_NE(m, nullptr);
  m->state.holeCount = 18;
  const char* names[] = {"Ada", "Kim", "Tom", "Lee"};
  for (int s = 0; s < 4; ++s) {
    m->players->GetPlayer(s)->flags |= kGolferTakesPart;
    std::snprintf(m->players->GetPlayer(s)->name, 16, "%s", names[s]);
  }
  m->holesPlayed = 9;
  for (const auto& [won0, won1, summary] :
       {std::tuple{5, 2, "Ada & Kim 3-up, with 9 hole(s) to play."}, {1, 3, "Tom & Lee 2-up, with 9 hole(s) to play."}}) {
    m->holesWon[0] = static_cast<uint16_t>(won0);
    m->holesWon[1] = static_cast<uint16_t>(won1);
    EXPECT_EQ(MatchSummary(*m), summary);
  }
  DeleteCurrentGame();
}

// The shoot-out's dialog is titled each time it is drawn, from the course the game is on then (cut at its "^"); the
// skins dialog keeps the title it was made with.
TEST_F(StatusDialogTest, TheShootoutIsTitledAtEachDrawingTheSkinsOnceMade) {
  TGame* g = Game(kModeShootout, 2, {"Ada", "Tom"});
  CShootoutDlg shootout(-1);
  shootout.DrawAll(0);
  EXPECT_EQ(shootout.heading, "Shoot-Out at SEDGEFEN");
  g->courseName = "HARROWAY^Harroway Downs";
  shootout.DrawAll(0);
  EXPECT_EQ(shootout.heading, "Shoot-Out at HARROWAY");
  g = Game(kModeSkins, 2, {"Ada", "Tom"});
  CSkinsDlg skins;
  EXPECT_EQ(skins.heading, "Skins Game at SEDGEFEN");
  g->courseName = "HARROWAY^Harroway Downs";
  skins.DrawAll(0);
  EXPECT_EQ(skins.heading, "Skins Game at SEDGEFEN");
  DeleteCurrentGame();
}

class StatusDialogPictures : public StatusDialogTest {
 protected:
  void Picture(CTourneyDlg* dialog, const char* golden) {
    ArmStatusDialog(*dialog, StatusKind::kSkins);
    dialog->DrawAll(0);
    d3dtest::ExpectGolden(Crop(dialog->x, dialog->y, dialog->width, dialog->height), golden, 0, "roundui");
    delete dialog;
  }
};

TEST_F(StatusDialogPictures, TheThreeDialogs) {
  TGame* g = Game(kModeMatchPlay, 2, {"Ada Birchall", "Tom Ruskin"});
  g->players->GetPlayer(1)->wordA = 6;  // handicap
  auto* match = dynamic_cast<TMatchPlayGame*>(g);
  match->state.holeCount = 18;
  match->holesWon[0] = 4;
  match->holesWon[1] = 2;
  match->holesPlayed = 9;
  Picture(new CMatchPlayDlg(match), "status_match");

  g = Game(kModeShootout, 3, {"Ada Birchall", "Tom Ruskin", "Kit Marlowe"});
  g->players->GetPlayer(2)->flags |= kGolferOut;
  Picture(new CShootoutDlg(-1), "status_shootout");

  g = Game(kModeSkins, 3, {"Ada Birchall", "Tom Ruskin", "Kit Marlowe"});
  auto* skins = dynamic_cast<TSkinsGame*>(g);
  skins->state.hole = 5;
  skins->holesPlayed = 5;
  skins->skinsWon[0] = 2;
  skins->moneyWon[0] = skins->HoleValue(0) + skins->HoleValue(1);
  skins->skinsWon[2] = 1;
  skins->moneyWon[2] = skins->HoleValue(3);
  skins->skinsAtStake = 2;
  Picture(new CSkinsDlg, "status_skins");
  DeleteCurrentGame();
}

}  // namespace
