// The panels of the shot set-up: the hole panel and its names, scores and result texts, the shot panel's buttons, the
// meter's start button and body, the card between a tournament's rounds.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

TEST_F(SetUpPictures, PanelsButtonsAndWind) {
  // A view turned elsewhere by what ran before: the arrow is taken from the shot's own view, not from it.
  MainView.SetHeading(0x4000);
  StartRound(kModeStroke, 1);
  const int facing = ((g_->windHeading - MainView.heading) & 0xFFFF) / 4096;
  EXPECT_TRUE(WindIndicator->sector == facing || WindIndicator->sector == (facing + 1) % 16) << WindIndicator->sector;
  d3dtest::ExpectGolden(Crop(0, 0, 280, 70), "hole_panel_one", 0, "roundui");
  d3dtest::ExpectGolden(Crop(336, 390, 80, 50), "lie_panel", 0, "roundui");
  d3dtest::ExpectGolden(Crop(515, 330, 125, 24), "distance_panel", 0, "roundui");
  d3dtest::ExpectGolden(Crop(336, 355, 96, 22), "shot_types_normal", 0, "roundui");
  d3dtest::ExpectGolden(Crop(410, 330, 160, 140), "shape_buttons", 0, "roundui");
  d3dtest::ExpectGolden(Crop(362, 326, 90, 22), "aggr_safe_none", 0, "roundui");
  d3dtest::ExpectGolden(Crop(570, 365, 70, 50), "wind_indicator", 0, "roundui");
  // The pointer over "CH" lights it; a click selects it.
  CurrentHandlerList()->OnPointerMove(375, 366, 0);
  Present();
  d3dtest::ExpectGolden(Crop(336, 355, 96, 22), "shot_types_focused", 0, "roundui");
  Click(375, 366);
  CurrentHandlerList()->OnPointerMove(100, 100, 0);
  Present();
  d3dtest::ExpectGolden(Crop(336, 355, 96, 22), "shot_types_selected", 0, "roundui");
  // The planner's aim is shown to the person who plays: an aim moved off it before the click comes back to it, with
  // the arc laid toward it.
  AimPoint.x += 30.0f;
  Click(385, 337);  // SAFE
  d3dtest::ExpectGolden(Crop(362, 326, 90, 22), "aggr_safe_safe", 0, "roundui");
  EXPECT_EQ(AimPoint.x, ShotAimPoint.x);
  EXPECT_EQ(AimPoint.y, ShotAimPoint.y);
  ASSERT_NE(CurrentTargetingHandler, nullptr);
  EXPECT_EQ(CurrentTargetingHandler->laidAim.x, ShotAimPoint.x);
  EXPECT_EQ(CurrentTargetingHandler->laidAim.y, ShotAimPoint.y);
}

// The meter's start button is its shape's first frame standing on the shot group's anchor: the meter turns about
// the button's centre, the needle starts half the button's width and 2 from it, and a press on the button's edge
// starts nothing outside it.
TEST_F(SetUpPictures, TheMetersStartButtonComesFromItsShape) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  const uint8_t* face = GameUIFrame(kShapeStartButton, 1);
  ASSERT_NE(face, nullptr);
  ASSERT_TRUE(m->buttonFromShape);
  const MARect r = FrameRectAt(face, InRound().shotUI->anchorX, InRound().shotUI->anchorY);
  EXPECT_EQ(m->buttonX, r.left + (r.right - r.left) / 2);
  EXPECT_EQ(m->buttonY, r.top + (r.bottom - r.top) / 2);
  // The meter's centre lies 2 pixels left of the button's at interface size 0.
  EXPECT_EQ(m->centreX, m->buttonX - 2);
  EXPECT_EQ(m->centreY, m->buttonY);
  EXPECT_EQ(m->innerRadius, (r.right - r.left) / 2 + 2);
  EXPECT_TRUE(m->HitStartButton(m->buttonX, m->buttonY));
  EXPECT_FALSE(m->HitStartButton(m->buttonX, r.top - 2));
  // The button's face as its art has it, under the class label drawn over it.
  const d3dtest::Picture corner = Crop(r.left, r.top, r.right - r.left, r.bottom - r.top);
  const uint8_t* clut = getshapeclut(face);
  ASSERT_NE(clut, nullptr);
  const uint8_t edge = face[16 + static_cast<size_t>((r.bottom - r.top) / 2) * shaperowbytes(face) + 1];
  ASSERT_NE(edge, 255);
  const uint32_t want = shaperead32(clut + 16 + 4 * edge) & 0xFFFFFF;
  const uint32_t got = corner.rgb[static_cast<size_t>((r.bottom - r.top) / 2) * (r.right - r.left) + 1];
  const auto near = [](uint32_t a, uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) <= 8;
  };
  EXPECT_TRUE(near(want, got, 16) && near(want, got, 8) && near(want, got, 0)) << std::hex << want << " " << got;
}

// A practice swing of a "3 clicks" golfer shows the start button as it stood before the swing, its label with it,
// at every move of the needle (a real swing shows the class frame instead).
TEST_F(SetUpPictures, APracticeSwingKeepsTheStartButtonsLabel) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  const MARect r = FrameRectAt(GameUIFrame(kShapeStartButton, 1), InRound().shotUI->anchorX, InRound().shotUI->anchorY);
  const d3dtest::Picture before = Crop(r.left, r.top, r.right - r.left, r.bottom - r.top);
  struct Watch : MA_EventHandler {
    Watch() : MA_EventHandler(kHandlerShown, 0, 0, 0, 0) {}
    void Draw(int) override { onMove(); }
    void Erase(int) override {}
    std::function<void()> onMove;
  } watch;
  // The round button only: the ring the needle paints reaches into the corners of its rectangle.
  const int32_t w = r.right - r.left, h = r.bottom - r.top, radius = std::min(w, h) / 2 - 1;
  const auto onButton = [&](const d3dtest::Picture& p) {
    std::vector<uint32_t> inside;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if ((2 * x - w) * (2 * x - w) + (2 * y - h) * (2 * y - h) <= 4 * radius * radius)
          inside.push_back(p.rgb[static_cast<size_t>(y * w + x)]);
    return inside;
  };
  const std::vector<uint32_t> labelled = onButton(before);
  int moves = 0, differing = 0;
  watch.onMove = [&] {
    ++moves;
    differing += onButton(Crop(r.left, r.top, w, h)) != labelled;
  };
  MA_EventHandler* kept = m->shapeButtons[0];
  m->shapeButtons[0] = &watch;
  m->launch = nullptr;
  GolfState.status = kGolfShotBegins;
  m->RunSwing(true);
  m->shapeButtons[0] = kept;
  EXPECT_GT(moves, 5);
  EXPECT_EQ(differing, 0) << "needle moves that left the button without its label";
}

TEST_F(SetUpPictures, HolePanelOfFourGolfers) {
  StartRound(kModeStroke, 4);
  d3dtest::ExpectGolden(Crop(0, 0, 280, 110), "hole_panel_four", 0, "roundui");
}

// The active golfer's score counts the shot in hand once its hole has strokes, the others' never do, a hole not yet
// played adds nothing (not "(-3)" on the first tee), a golfer who has holed out has no shot in hand (its line reads
// as its card), and the card is left as it was.
TEST_F(SetUpPictures, TheActiveGolfersScoreCountsTheShotInHand) {
  StartRound(kModeStroke, 4);
  ASSERT_NE(HolePanel, nullptr);
  const int active = g_->state.currentPlayer;
  const int par = Svc().catalogue->HolePar(g_->state.hole);
  ASSERT_GT(par, 2);
  const auto text = [](int toPar) {
    char t[16];
    std::snprintf(t, sizeof t, toPar > 0 ? "(+%d)" : "(%d)", toPar);
    return std::string(t);
  };
  // The hole in play counts once the golfer has holed out, with the strokes its card holds.
  struct Case {
    uint32_t strokes;
    bool inPlay, holed;
    int activeToPar;  // what the active golfer's line reads, less par when the hole counts
  } const cases[] = {{0, true, false, 0}, {0, false, false, 0}, {2, true, true, 2}, {2, false, true, 2},
                     {1, true, true, 1},  {2, true, false, 0},  {1, true, false, 0}};
  TPlayer* p = g_->players->GetPlayer(active);
  for (const Case& c : cases) {
    p->inPlay = c.inPlay ? 1 : 0;
    p->holedOut = c.holed ? 1 : 0;
    if (c.strokes) ASSERT_EQ(p->AddHoleScore(g_->state.round, g_->state.hole, static_cast<int32_t>(c.strokes), 0), kRecordOk);
    HolePanel->RefreshScores();
    for (int s = 0; s < 4; ++s) {
      const bool mine = s == active;
      const int want = mine && c.holed ? c.activeToPar - par : 0;
      EXPECT_EQ(HolePanel->scores[s], text(want)) << s << " strokes " << c.strokes << " in play " << c.inPlay;
      uint32_t strokes = 99;
      g_->players->GetPlayer(s)->GetHoleScore(g_->state.round, g_->state.hole, &strokes, nullptr);
      EXPECT_EQ(strokes & ~kScoreMarker, mine ? c.strokes : 0u) << s;
    }
    if (c.strokes) p->AddHoleScore(g_->state.round, g_->state.hole, -static_cast<int32_t>(c.strokes), 0);
    p->holedOut = 0;
  }
}

// The stroke that holes out is counted and the hole panel reads it at once, before the hole's card comes up: two over
// par after the golfer's last putt, not the score the panel had before the hole. A tap-in is counted the same way.
TEST_F(SetUpPictures, TheHolePanelReadsTheStrokeThatHolesOutBeforeTheHolesCard) {
  const struct {
    const char* what;
    uint32_t message;
    uint32_t strokesBefore;  // par plus this, the stroke taken counted on top
  } cases[] = {{"Ok", kGolfRemoteResult, 1}, {"Tap-in", kGolfRemoteReplay, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StartRound(kModeStroke, 2);
    ASSERT_NE(HolePanel, nullptr);
    HolePanel->flags |= kHandlerShown;
    const int active = g_->state.currentPlayer;
    const uint32_t par = static_cast<uint32_t>(Svc().catalogue->HolePar(g_->state.hole));
    TPlayer* p = g_->players->GetPlayer(active);
    ASSERT_EQ(p->SetHoleStrokes(g_->state.round, g_->state.hole, par + c.strokesBefore, 0), kRecordOk);
    p->inPlay = 0;
    p->ball.Flag(kBallFlagHoled) = c.message == kGolfRemoteResult ? 1 : 0;
    BeginAfterShot();
    ASSERT_EQ(AfterShotStrokePending(), 1);
    HolePanel->scores[active] = "(0)";
    ASSERT_TRUE(AfterShotMessage(c.message));
    EXPECT_EQ(p->holedOut, 1u);
    EXPECT_EQ(HolePanel->scores[active], "(+2)");
    ClearHole(2);
    p->ball.Flag(kBallFlagHoled) = 0;
    DestroyGameUI();
  }
}

// The Ok or tap-in that decides a match's or a skins game's hole brings the standing with it: the hole panel reads
// the hole won at once, not the standing from before the hole, and the hole's end asks the game again without
// counting the hole twice.
TEST_F(SetUpPictures, TheStrokeThatDecidesAHoleMovesTheStandingOnThePanelOnce) {
  const struct {
    int mode;
    const char* what;
    uint32_t message;
    uint32_t strokesBefore;  // the golfer to play's, before the stroke (or the stroke and tap-in) counted
    const char* winner;
    const char* loser;
  } cases[] = {{kModeMatchPlay, "Ok", kGolfRemoteResult, 3, "1 UP", "1 DN"},
               {kModeMatchPlay, "Tap-in", kGolfRemoteReplay, 2, "1 UP", "1 DN"},
               {kModeSkins, "Ok", kGolfRemoteResult, 3, "1 skin", "0 skins"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.what);
    StartRound(c.mode, 2);
    ASSERT_NE(HolePanel, nullptr);
    HolePanel->flags |= kHandlerShown;
    const int active = g_->state.currentPlayer, other = 1 - active;
    TPlayer* p = g_->players->GetPlayer(active);
    ASSERT_EQ(g_->players->GetPlayer(other)->SetHoleStrokes(g_->state.round, g_->state.hole, 5, 0), kRecordOk);
    g_->players->GetPlayer(other)->holedOut = 1;
    ASSERT_EQ(p->SetHoleStrokes(g_->state.round, g_->state.hole, c.strokesBefore, 0), kRecordOk);
    p->inPlay = 0;
    p->ball.Flag(kBallFlagHoled) = c.message == kGolfRemoteResult ? 1 : 0;
    BeginAfterShot();
    ASSERT_EQ(AfterShotStrokePending(), 1);
    HolePanel->scores[active] = HolePanel->scores[other] = "stale";
    ASSERT_TRUE(AfterShotMessage(c.message));
    EXPECT_EQ(HolePanel->scores[active], c.winner);
    EXPECT_EQ(HolePanel->scores[other], c.loser);
    // The hole's end: the same standing, the hole counted once.
    g_->UpdateHoleScores();
    EXPECT_EQ(g_->GetScoreText(active), c.winner);
    EXPECT_EQ(g_->GetScoreText(other), c.loser);
    if (auto* m = dynamic_cast<TMatchPlayGame*>(g_)) {
      EXPECT_EQ(m->holesPlayed, 1);
      EXPECT_EQ(m->holesWon[m->SideOf(active)], 1);
      EXPECT_EQ(m->holesWon[m->SideOf(other)], 0);
    }
    if (auto* k = dynamic_cast<TSkinsGame*>(g_)) {
      EXPECT_EQ(k->holesPlayed, 1);
      EXPECT_EQ(k->skinsWon[active], 1u);
    }
    ClearHole(2);
    p->ball.Flag(kBallFlagHoled) = 0;
    DestroyGameUI();
  }
}

// Level par reads "(E)" where the panel's name refresh works out each line's score to par, and the mode's own score
// text ("(0)" in stroke play) where a draw refreshes the scores; strokes over or under par read the same in both. The
// hole in play counts only once the golfer has holed out: one stroke on a par 4 is not three under.
TEST_F(SetUpPictures, TheHolePanelsNameRefreshWritesLevelParAsEAndItsDrawTheModesText) {
  StartRound(kModeStroke, 2);
  ASSERT_NE(HolePanel, nullptr);
  const int par = Svc().catalogue->HolePar(g_->state.hole);
  TPlayer* other = g_->players->GetPlayer(1 - g_->state.currentPlayer);
  const struct {
    int32_t strokes;  // the other golfer's on the hole (0: none yet)
    bool holed;
    const char* named;
    const char* drawn;
  } cases[] = {{0, false, "(E)", "(0)"},       {par, true, "(E)", "(0)"},         {par + 2, true, "(+2)", "(+2)"},
               {par - 1, true, "(-1)", "(-1)"}, {1, false, "(E)", "(0)"},          {par + 2, false, "(E)", "(0)"}};
  const int slot = 1 - g_->state.currentPlayer;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.strokes << (c.holed ? " holed" : " in play"));
    if (c.strokes) ASSERT_EQ(other->AddHoleScore(g_->state.round, g_->state.hole, c.strokes, 0), kRecordOk);
    other->holedOut = c.holed;
    HolePanel->scores[slot] = "stale";
    HolePanel->RefreshNamesAndScores();
    EXPECT_EQ(HolePanel->scores[slot], c.named);
    HolePanel->flags |= kHandlerShown;
    HolePanel->Draw(0);
    EXPECT_EQ(HolePanel->scores[slot], c.drawn);
    if (c.strokes) other->AddHoleScore(g_->state.round, g_->state.hole, -c.strokes, 0);
    other->holedOut = 0;
  }
}

// Once both golfers have holed out the mode's result line names the hole's outcome from the scores, before the mode
// closes the hole: the point, the skin (or its carry-over) and the golfer the shoot-out puts out; stroke play has
// none, and neither has a hole still in play.
TEST_F(SetUpPictures, TheModesResultLineFollowsTheHolesScores) {
  const struct {
    int mode;
    int ada, tom;  // strokes; both holed out unless 0
    const char* line;
  } cases[] = {{kModeMatchPlay, 3, 5, "Ada wins the point "}, {kModeMatchPlay, 4, 4, "Push"},
               {kModeSkins, 5, 3, "Tom wins "},              {kModeSkins, 4, 4, "Skin Carry-Over"},
               {kModeShootout, 3, 5, "Tom is eliminated"},    {kModeShootout, 4, 4, ""},
               {kModeStroke, 3, 5, ""},                       {kModeMatchPlay, 3, 0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.ada << "-" << c.tom);
    StartRound(c.mode, 2);
    const int strokes[2] = {c.ada, c.tom};
    for (int s = 0; s < 2; ++s) {
      TPlayer* p = g_->players->GetPlayer(s);
      const int n = strokes[s] ? strokes[s] : 2;
      ASSERT_EQ(p->SetHoleStrokes(g_->state.round, g_->state.hole, static_cast<uint32_t>(n), 0), kRecordOk);
      p->holedOut = strokes[s] != 0;
    }
    EXPECT_EQ(ModeResultLine(nullptr), c.line);
    ClearHole(2);
    DestroyGameUI();
  }
}

// The counted shot that ends a match's hole shows its line as a banner among the shot's result texts.
TEST_F(SetUpPictures, TheShotsResultTextsEndWithTheModesLine) {
  StartRound(kModeMatchPlay, 2);
  // A shot an earlier round left waiting is counted first: the line comes once no stroke waits.
  if (AfterShotStrokePending()) AfterShotMessage(kGolfRemoteResult);
  ASSERT_EQ(AfterShotStrokePending(), 0);
  for (int s = 0; s < 2; ++s) {
    TPlayer* p = g_->players->GetPlayer(s);
    ASSERT_EQ(p->SetHoleStrokes(g_->state.round, g_->state.hole, s == 0 ? 4 : 6, 0), kRecordOk);
    p->holedOut = 1;
  }
  EraseResultBanners();
  ShowShotResultText();
  ASSERT_FALSE(ResultBannerTexts().empty());
  EXPECT_EQ(ResultBannerTexts().back(), "Ada wins the point ");
  EraseResultBanners();
  ClearHole(2);
}

// A game that shows no scores to par (the driving range) builds no score-to-par text: the name refresh leaves the
// lines' scores empty.
TEST_F(SetUpPictures, AGameThatShowsNoScoresToParHasNoScoreToParTexts) {
  for (const int mode : {kModeStroke, kModeDrivingRange}) {
    SCOPED_TRACE(mode);
    StartRound(mode, 1);
    ASSERT_NE(HolePanel, nullptr);
    const bool shown = mode != kModeDrivingRange;
    EXPECT_EQ(g_->ShowsScoreToPar(), shown);
    EXPECT_EQ(FormatScoreToPar(0), shown ? "(E)" : "");
    HolePanel->scores[0] = "stale";
    HolePanel->RefreshNamesAndScores();
    EXPECT_EQ(HolePanel->scores[0], shown ? "(E)" : "");
    DestroyGameUI();
  }
}

// The shot label counts the stroke to come while the round's screen is on top, or while another screen is but the
// shot controls stand with their swing made; otherwise it shows the stroke just played. A golfer who has holed out
// has no stroke to come: the label is the stroke that holed out, as the hole's card reads.
TEST_F(SetUpPictures, TheShotLabelCountsTheNextStrokeOnceTheSwingIsMade) {
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  ASSERT_NE(PowerMeter, nullptr);
  TPlayer* p = g_->players->GetPlayer(0);
  ASSERT_EQ(p->AddHoleScore(g_->state.round, g_->state.hole, 2, 0), kRecordOk);
  TMA_EventHandlerList* const round = CurrentHandlerList();
  TMA_EventHandlerList other;
  const struct {
    bool roundOnTop, swung, holed;
    const char* label;
  } cases[] = {{true, false, false, "Shot 3"}, {false, false, false, "Shot 2"}, {false, true, false, "Shot 3"},
               {true, true, false, "Shot 3"},  {true, false, true, "Shot 2"},   {false, false, true, "Shot 2"},
               {false, true, true, "Shot 2"},  {true, true, true, "Shot 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roundOnTop << c.swung << c.holed);
    CurrentHandlerList() = c.roundOnTop ? round : &other;
    PowerMeter->shotComputed = c.swung;
    p->holedOut = c.holed ? 1 : 0;
    HolePanel->RefreshShotLabel();
    EXPECT_EQ(HolePanel->shotLabel, c.label);
  }
  CurrentHandlerList() = round;
  PowerMeter->shotComputed = false;
  p->holedOut = 0;
}

// When the tournament moves on to its next round the card shows the round just ended, all 18 holes, and the score to
// par runs through it; the first stroke of the new round brings the card to that round.
TEST_F(SetUpPictures, BetweenATournamentsRoundsTheCardShowsTheRoundJustEnded) {
  StartRound(kModeTournament, 1);
  auto* t = dynamic_cast<TTournamentGame*>(g_);
  ASSERT_NE(t, nullptr);
  TPlayer* p = g_->players->GetPlayer(0);
  int32_t toPar = 0;
  t->present[TTournamentGame::kFieldComputers] = true;
  for (int r = 0; r < 2; ++r)
    for (int h = 0; h < kHoles; ++h) ASSERT_EQ(p->SetHoleStrokes(r, h, 0, 0), kRecordOk);
  for (int h = 0; h < kHoles; ++h) {
    const int strokes = Svc().catalogue->HolePar(h) + (h == 3 ? 2 : h == 10 ? -1 : 0);
    ASSERT_EQ(p->SetHoleStrokes(0, h, static_cast<uint32_t>(strokes), 0), kRecordOk);
    toPar += strokes - Svc().catalogue->HolePar(h);
  }
  ASSERT_EQ(toPar, 1);
  g_->state.round = 0;
  g_->state.firstHole = 0;
  g_->state.holeCount = kHoles;
  g_->state.hole = kHoles - 1;
  g_->state.lead = 2;
  p->holedOut = 1;
  EXPECT_EQ(t->roundWord, 0u);
  uint16_t round = 0, hole = 0;
  ASSERT_EQ(g_->GetNextHole(&round, &hole), 1);
  EXPECT_EQ(round, 1);
  EXPECT_EQ(t->roundWord, 1u);
  g_->state.round = round;
  g_->state.hole = hole;
  p->holedOut = 0;
  CardInput card = CurrentScoreCard(true, false);
  EXPECT_EQ(card.firstHole, 0);
  EXPECT_EQ(card.lastHole, kHoles - 1);
  EXPECT_EQ(card.golfers[0].strokes[3] & ~kScoreMarker, static_cast<uint32_t>(Svc().catalogue->HolePar(3) + 2));
  EXPECT_EQ(FormatScoreToPar(0), "(+1)");
  const std::vector<CardText> texts = BuildScoreCard(card);
  const auto at = [&texts](int row, int column) {
    std::string found;
    for (const CardText& x : texts)
      if (x.row == row && x.column == column && !x.star) found = x.text;
    return found;
  };
  EXPECT_EQ(at(6, 3), std::to_string(Svc().catalogue->HolePar(3) + 2) + " ");
  // The first stroke of the new round counts: the card is that round's.
  CountFinishedShot(*g_, p);
  EXPECT_EQ(t->roundWord, 0u);
  card = CurrentScoreCard(true, false);
  EXPECT_EQ(card.lastHole, hole);
  EXPECT_EQ(card.golfers[0].strokes[3] & ~kScoreMarker, 0u);
  EXPECT_EQ(card.golfers[0].strokes[hole] & ~kScoreMarker, 1u);
  for (int r = 0; r < 2; ++r)
    for (int h = 0; h < kHoles; ++h) p->SetHoleStrokes(r, h, 0, 0);
  p->holedOut = 0;
}

// The card names a golfer by its own name, and a named golfer playing in a built-in golfer's likeness with "as"
// before it; in a network game a golfer whose machine has gone has no row.
TEST_F(SetUpPictures, TheCardNamesNamedGolfersOfABuiltInModelWithAs) {
  uint32_t flags[2] = {}, models[2] = {};
  StartRound(kModeStroke, 2, [&] {
    for (int s = 0; s < 2; ++s) flags[s] = g_->players->GetPlayer(s)->flags, models[s] = g_->players->GetPlayer(s)->model;
    TPlayer* p = g_->players->GetPlayer(1);
    p->model = 4;
    p->flags &= ~kGolferNoFile;
  });
  ASSERT_NE(GolferRosterSlot(4), nullptr);
  const CardInput card = CurrentScoreCard(true, false);
  EXPECT_EQ(card.golfers[0].name, "Ada");
  EXPECT_EQ(card.golfers[1].name, "as Tom");
  EXPECT_TRUE(card.golfers[1].present);
  g_->players->GetPlayer(0)->flags |= kGolferNoFile;
  g_->players->GetPlayer(0)->model = 4;
  EXPECT_EQ(CardGolferName(*g_, g_->players->GetPlayer(0)), "Ada");
  g_->networked = 1;
  g_->players->GetPlayer(1)->flags |= kGolferGone;
  EXPECT_EQ(CardGolferName(*g_, g_->players->GetPlayer(1)), "");
  EXPECT_FALSE(CurrentScoreCard(true, false).golfers[1].present);
  g_->networked = 0;
  for (int s = 0; s < 2; ++s) g_->players->GetPlayer(s)->flags = flags[s], g_->players->GetPlayer(s)->model = models[s];
}

// The panel keeps the scene off its background, top piece and the current golfer's picture while it is up, and gives
// those pixels back when it goes, so neither a stale panel nor a hole in the view is left.
TEST_F(SetUpPictures, TheHolePanelKeepsTheSceneOffItsPiecesWhileShown) {
  StartRound(kModeStroke, 2);
  ASSERT_NE(HolePanel, nullptr);
  OverlayScene scene;
  const Image16 overlay = GolfViewOverlay();
  ASSERT_NE(overlay.pixels, nullptr);
  const auto cleared = [&overlay](const MARect& r) {
    int n = 0;
    for (int32_t y = std::max(0, r.top); y < std::min(kH, r.bottom); ++y)
      for (int32_t x = std::max(0, r.left); x < std::min(kW, r.right); ++x)
        n += (overlay.pixels[y * overlay.pitch + x] & 0x8000) == 0;
    return n;
  };
  const auto area = [](const MARect& r) { return (r.right - r.left) * (r.bottom - r.top); };
  const std::array<MARect, 3> pieces = HolePanel->MarkedAreas();
  for (const MARect& r : pieces) ASSERT_GT(area(r), 0) << "background, top piece and picture are placed";
  const MARect whole{0, 0, kW, kH};
  EXPECT_EQ(cleared(whole), 0);
  HolePanel->Draw(0);
  for (const MARect& r : pieces) EXPECT_EQ(cleared(r), area(r));
  // The golfer changes while the panel is up: its erase gives back the pixels it took, not the new picture's.
  g_->state.currentPlayer = 1 - g_->state.currentPlayer;
  HolePanel->Erase(0);
  EXPECT_EQ(cleared(whole), 0);
  HolePanel->Draw(0);
  EXPECT_GT(cleared(whole), 0);
  HolePanel->MarkScreenArea(0);
  EXPECT_EQ(cleared(whole), 0);
}

// The meter's body is its shape's frame drawn on the anchor: the risk level's frame while the golfer shows the risk
// meter (with the putter in hand: the putting caddie), frame 9 otherwise. Its rectangle is the frame's, and the
// needle's wedges reach from the inner radius out by the centre's distance to the rectangle's bottom.
TEST_F(SetUpPictures, TheMetersBodyIsItsShapesFrameForTheGolfersRiskOption) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  playerInfo_s* golfer = g_->players->GetPlayer(g_->state.currentPlayer);
  ShotRiskValue = 6;  // risk level 1 + 6 / 2
  const struct {
    uint32_t options;
    int club;
    int32_t frame;
  } cases[] = {{0, 0, 9}, {0x10000, 0, 4}, {0x4000, 0, 9}, {0x4000, 20, 4}, {0x10000, 20, 9}, {0x14000, 8, 4}};
  const int32_t ax = InRound().shotUI->anchorX, ay = InRound().shotUI->anchorY;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.options << std::dec << " club " << c.club);
    golfer->viewOptions = c.options;
    golfer->currentClub = static_cast<uint8_t>(c.club);
    m->Draw(0);
    EXPECT_EQ(m->riskLevel, 4);
    EXPECT_EQ(m->BodyFrame(), c.frame);
    const uint8_t* body = GameUIFrame(kShapePowerBody, c.frame);
    ASSERT_NE(body, nullptr);
    const MARect r = FrameRectAt(body, ax, ay);
    EXPECT_EQ(std::make_tuple(m->left, m->top, m->right, m->bottom), std::make_tuple(r.left, r.top, r.right, r.bottom));
    EXPECT_EQ(m->outerRadius, m->innerRadius + r.bottom - m->centreY);
    // Where the two frames differ (the risk zone), the screen shows the frame chosen.
    const uint8_t* other = GameUIFrame(kShapePowerBody, c.frame == 9 ? 4 : 9);
    ASSERT_NE(other, nullptr);
    const uint8_t* clut = getshapeclut(body);
    ASSERT_NE(clut, nullptr);
    int32_t at = -1;
    for (int32_t i = 0; i < shapewidth(body) * shapeheight(body); ++i) {
      const size_t o = static_cast<size_t>(i / shapewidth(body)) * shaperowbytes(body) + i % shapewidth(body);
      if (body[16 + o] != 255 && other[16 + o] != 255 && body[16 + o] != other[16 + o]) at = i;
    }
    ASSERT_GE(at, 0) << "the demo's frames 4 and 9 differ in their risk zone";
    const int32_t fx = at % shapewidth(body), fy = at / shapewidth(body);
    const uint8_t index = body[16 + static_cast<size_t>(fy) * shaperowbytes(body) + fx];
    const uint32_t want = shaperead32(clut + 16 + 4 * index) & 0xFFFFFF;
    const uint32_t got = Crop(r.left + fx, r.top + fy, 1, 1).rgb[0];
    EXPECT_EQ(Rgb565(got), Rgb565(want)) << std::hex << want << " " << got;
  }
  golfer->viewOptions = 0;
  golfer->currentClub = 0;
  ShotRiskValue = 0;
}

// The meter's body is kept from the scene while the meter takes a swing (bit 15 of the view's overlay cleared under
// the opaque pixels of the body shape's first frame) and given back by the panel's update pass.
TEST_F(SetUpPictures, TheMetersBodyIsMaskedFromItsFirstFrame) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  // The meter takes a swing now (the turn's pre-shot state), then not.
  const std::function<bool()> kept = m->usable;
  bool usable = true;
  m->usable = [&usable] { return usable; };
  OverlayScene scene;
  const Image16 overlay = GolfViewOverlay();
  ASSERT_NE(overlay.pixels, nullptr);
  const uint8_t* mask = GameUIFrame(kShapePowerBody, 1);
  ASSERT_NE(mask, nullptr);
  // Only the meter: the panel's own mask is another's.
  std::fill(overlay.pixels, overlay.pixels + static_cast<size_t>(overlay.pitch) * overlay.height, uint16_t{0x8000});
  m->MaskBody(false);
  int opaque = 0, wrong = 0;
  for (int32_t y = 0; y < shapeheight(mask); ++y)
    for (int32_t x = 0; x < shapewidth(mask); ++x) {
      const bool solid = mask[16 + static_cast<size_t>(y) * shaperowbytes(mask) + x] != 255;
      opaque += solid;
      const uint16_t p = overlay.pixels[static_cast<size_t>(m->top + y) * overlay.pitch + m->left + x];
      wrong += solid == ((p & 0x8000) != 0);
    }
  EXPECT_GT(opaque, 0);
  EXPECT_EQ(wrong, 0);
  const auto cleared = [&overlay] {
    size_t n = 0;
    for (size_t i = 0; i < static_cast<size_t>(overlay.pitch) * overlay.height; ++i) n += !(overlay.pixels[i] & 0x8000);
    return n;
  };
  m->MaskBody(true);
  EXPECT_EQ(cleared(), 0u);
  // A meter that takes no swing keeps nothing from the scene.
  usable = false;
  m->MaskBody(false);
  EXPECT_EQ(cleared(), 0u);
  // Nor does a meter whose rectangle is the screen's own, though it takes a swing; the update pass still gives back.
  usable = true;
  const MARect placed{m->left, m->top, m->right, m->bottom};
  m->left = m->top = 0;
  m->right = Facts().screenWidth;
  m->bottom = Facts().screenHeight;
  m->MaskBody(false);
  EXPECT_EQ(cleared(), 0u);
  m->left = placed.left, m->top = placed.top, m->right = placed.right, m->bottom = placed.bottom;
  m->MaskBody(false);
  EXPECT_GT(cleared(), 0u) << "placed where it was, it masks again";
  m->MaskBody(true);
  EXPECT_EQ(cleared(), 0u);
  m->usable = kept;
}

// The panel finds each slot's picture by the golfer in it (none past the last slot); the par label is the hole's.
TEST_F(SetUpPictures, TheHolePanelNamesItsPicturesAndParByTheGolfers) {
  StartRound(kModeStroke, 3);
  ASSERT_NE(HolePanel, nullptr);
  g_->players->GetPlayer(0)->model = 22;
  g_->players->GetPlayer(1)->model = 2;
  EXPECT_EQ(HolePanel->GetGolferPictureName(0), "senior.fsh");
  EXPECT_EQ(HolePanel->GetGolferPictureName(1, 3), "sbea.fsh");
  EXPECT_EQ(HolePanel->GetGolferPictureName(2, 2),
            CHoleNumParGfx::GetGolferPictureNameOfModel(g_->players->GetPlayer(2)->model, 2));
  EXPECT_EQ(HolePanel->GetGolferPictureName(4), "");
  for (int s = 0; s < 4; ++s) EXPECT_EQ(IsGolferTakingPart(s), s < 3) << s;
  EXPECT_EQ(HolePanel->golfers, 3);
  EXPECT_EQ(HolePanel->parText, "Par " + std::to_string(Svc().catalogue->HolePar(g_->state.hole)));
}

}  // namespace
