// The menu bar's items in the round: the replay list, the options list's keys, concessions and mulligans, the items'
// faces, the golfer's choices shown; a tip movie leaves no caption behind.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

// A camera chosen from the bar's replay list plays inside the press, which may swallow its release: the next click
// on the button still opens the list. Building the bar's camera list sets the default replay again.
TEST_F(SetUpPictures, TheBarsReplayListOpensAtTheFirstClickAfterAReplay) {
  DefaultReplayFlag() = false;
  StartRound(kModeStroke, 1);
  EXPECT_TRUE(DefaultReplayFlag());
  TMA_EventHandlerList screen;
  ASSERT_EQ(screen.CreateList(4), 0);
  ASSERT_EQ(InstallMenuBar(&screen), 0);
  static TMBarPopUpListBox* replay = nullptr;
  replay = new TMBarPopUpListBox(250, 440, "Replay", ListFont(), SharedMenuBar(), 'r', 80, 3);
  ASSERT_EQ(AddToMenuBar(SharedMenuBar(), replay), 0);
  replay->AddItem("Default", 0);
  replay->AddItem("Ball-cam", 1);
  static int played = 0;
  played = 0;
  replay->SetItemHandler([](TListBoxADV*, ListEntry*) {
    replay->ShowList(0);
    ++played;
  });
  const int16_t bx = static_cast<int16_t>((replay->left + replay->right) / 2),
                by = static_cast<int16_t>((replay->top + replay->bottom) / 2);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    screen.OnMouseDown(bx, by, 0);
    screen.OnMouseUp(bx, by, 0);
    ASSERT_TRUE(replay->ListShown());
    EXPECT_EQ(CurrentGame()->popupOpen, 1u) << "the game is told a pop-up is open";
    const TGameListBoxADV* rows = replay->list;
    // The press chooses; its release went to the replay's own loop.
    screen.OnMouseDown(static_cast<int16_t>(rows->left + 10), static_cast<int16_t>(rows->top + rows->RowHeight() + 2), 0);
    EXPECT_FALSE(replay->ListShown());
    EXPECT_EQ(CurrentGame()->popupOpen, 0u);
    EXPECT_EQ(played, round + 1);
  }
}

// The bar's Replay key (Alt+R) drops the list of cameras as a click does, and again closes it; while it is down the
// arrows move its row and Escape closes it. A list left down when the after-shot items go goes with them.
TEST_F(SetUpPictures, TheBarsReplayKeyDropsItsListWhichGoesWithTheAfterShotItems) {
  StartRound(kModeStroke, 1);
  auto* replay = dynamic_cast<TMBarPopUpListBox*>(MenuBarItemTable()[9].button);
  ASSERT_NE(replay, nullptr);
  TMenuBarADV* bar = SharedMenuBar();
  ASSERT_NE(bar, nullptr);
  const auto key = [bar](uint16_t code) { PressBarKey(bar, code); };
  EnableAfterShotItems(1);
  ASSERT_FALSE(replay->ListShown());
  ASSERT_FALSE(AnimationsPaused());
  key(kKeyAlt | 'r');
  ASSERT_TRUE(replay->ListShown()) << "Alt+R drops the list";
  EXPECT_TRUE(AnimationsPaused()) << "the scene stands still under the list";
  key(kKeyAlt | 'r');
  EXPECT_FALSE(replay->ListShown()) << "and takes it up again";
  EXPECT_FALSE(AnimationsPaused());
  key(kKeyAlt | 'r');
  ASSERT_TRUE(replay->ListShown());
  EXPECT_EQ(replay->list->GetCurrentIndex(), -1);
  InRoundOnCommand(kKeyDown);
  InRoundOnCommand(kKeyDown);
  EXPECT_EQ(replay->list->GetCurrentIndex(), 1) << "the arrows move the list's row";
  EXPECT_EQ(replay->GetCurrentText(), "Ball-cam");
  InRoundOnCommand(kKeyEscape);
  EXPECT_FALSE(replay->ListShown()) << "Escape closes it";
  // Down when the after-shot items go (the menu's countdown ran out): the list goes too and gives the view back.
  key(kKeyAlt | 'r');
  ASSERT_TRUE(replay->ListShown());
  const TGameListBoxADV* list = replay->list;
  const MARect area{list->left, list->top, list->right, list->bottom};
  EnableAfterShotItems(0);
  EXPECT_FALSE(replay->ListShown());
  const Image16 overlay = GolfViewOverlay();
  if (overlay.pixels) {
    int kept = 0;
    for (int32_t y = std::max(0, area.top); y < std::min(kH, area.bottom); ++y)
      for (int32_t x = std::max(0, area.left); x < std::min(kW, area.right); ++x)
        kept += (overlay.pixels[y * overlay.pitch + x] & 0x8000) == 0;
    EXPECT_EQ(kept, 0) << "the scene has the list's area back";
  }
}

// The open options list takes the keys: Down and Up move its current row (over the disabled "Calibrate"), the arrows
// leave the aim alone, Enter chooses the row, Escape closes the list.
TEST_F(SetUpPictures, TheOpenOptionsListTakesTheArrowsEnterAndEscape) {
  StartRound(kModeStroke, 1);
  ToggleOptionsList();
  ASSERT_TRUE(OptionsListOpen());
  const std::string swingText = OptionItemText(15);
  EXPECT_EQ(OptionsListCurrentText(), "") << "no row is current as it opens";
  const Vector3 aim = AimPoint;
  const struct {
    uint16_t key;
    const char* row;  // the current row's text afterwards
  } steps[] = {{kKeyDown, "Display"},  {kKeyDown, "End game"},    {kKeyUp, "Display"},   {kKeyUp, "Display"},
               {kKeyLeft, "Display"},  {kKeyDown, "End game"},    {kKeyDown, "Change view"},
               {kKeyDown, "Rotate view"}, {kKeyDown, "Sounds"}, {kKeyDown, swingText.c_str()},
               {kKeyDown, swingText.c_str()}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.row);
    InRoundOnCommand(s.key);
    ASSERT_TRUE(OptionsListOpen());
    EXPECT_EQ(OptionsListCurrentText(), s.row);
  }
  EXPECT_EQ(AimPoint.x, aim.x);
  EXPECT_EQ(AimPoint.y, aim.y);
  InRoundOnCommand(kKeyEnter);
  EXPECT_FALSE(OptionsListOpen()) << "Enter chose the row";
  EXPECT_NE(std::string(OptionItemText(15)), swingText) << "the swing type switched";
  ToggleOptionsList();
  ASSERT_TRUE(OptionsListOpen());
  InRoundOnCommand(kKeyEscape);
  EXPECT_FALSE(OptionsListOpen());
  EXPECT_EQ(AimPoint.y, aim.y);
  // Back as it was for the next test.
  ToggleOptionsList();
  for (int i = 0; i < 8; ++i) InRoundOnCommand(kKeyDown);
  InRoundOnCommand(kKeyEnter);
  EXPECT_EQ(std::string(OptionItemText(15)), swingText);
}

// Conceding while the golfer aims ends the golfer's hole: the shot controls go and the game is told the turn is
// over; a second concession for the same turn does nothing.
TEST_F(SetUpPictures, AConcessionWhileAimingEndsTheGolfersHole) {
  StartRound(kModeMatchPlay, 2);
  ASSERT_TRUE(AwaitingSwing());
  Posted();
  TPlayer* p = GolferToPlay();
  ASSERT_NE(p, nullptr);
  ASSERT_FALSE(p->holedOut);
  EXPECT_TRUE(AfterShotMessage(kGolfConceded));
  EXPECT_FALSE(AwaitingSwing());
  EXPECT_TRUE(p->holedOut);
  uint32_t strokes = 0;
  p->GetHoleScore(g_->state.round, g_->state.hole, &strokes, nullptr);
  EXPECT_EQ(strokes & ~kScoreMarker, 0u) << "no shot was played";
  const std::vector<uint32_t> first = Posted();
  EXPECT_NE(std::find(first.begin(), first.end(), kGolfBallStopped), first.end());
  EXPECT_TRUE(AfterShotMessage(kGolfConceded));
  const std::vector<uint32_t> second = Posted();
  EXPECT_EQ(std::find(second.begin(), second.end(), kGolfBallStopped), second.end());
}

// Each item of the bar is drawn in the face of its font size: 14, 15 and 16 are three faces.
// At 640 x 480 the shot panel's art fills the corner where the bar's "Shot", "Settings" and "Clubs" stand: their
// captions showed through the panel (behind the club bar, over the meter's button). There the panel's own controls do
// their jobs: the captions are not drawn and take no press, and their hot keys still answer.
TEST_F(SetUpPictures, TheBarsShotItemsUnderTheShotPanelLeaveItToThePanelsControls) {
  StartRound(kModeStroke, 1);
  const MenuBarItem* items = MenuBarItemTable();
  for (int item : {3, 4, 5}) {
    SCOPED_TRACE(items[item].caption);
    auto* b = dynamic_cast<TMenuBarGfxTxtBtn*>(items[item].button);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->flags & kHandlerShown);  // offered while the person aims
    const MARect r = b->Covered();
    const d3dtest::Picture before = Crop(r.left, r.top, r.right - r.left, std::min(r.bottom, kH) - r.top);
    b->Draw(0);
    EXPECT_EQ(Crop(r.left, r.top, r.right - r.left, std::min(r.bottom, kH) - r.top).rgb, before.rgb);
    const int16_t x = static_cast<int16_t>((b->left + b->right) / 2), y = static_cast<int16_t>((b->top + b->bottom) / 2);
    EXPECT_EQ(b->IsPointerOver(x, y, 0), 0);
    EXPECT_EQ(b->OnMouseDown(x, y, 0), 0);
  }
  // Its hot key still chooses "Clubs": the club pop-up opens.
  TMenuBarADV* bar = SharedMenuBar();
  ASSERT_NE(bar, nullptr);
  PressBarKey(bar, kKeyAlt | 'l');
  EXPECT_EQ(GetMenuBarResult(), 5);
}

// In a match the bar's "Concede" stands where "Mulligan" does. Offered together after a shot, Concede takes the place
// alone (Mulligan is still a row of the after-shot menu): no letter of the longer "Mulligan" stands beside it.
TEST_F(SetUpPictures, ConcedeTakesMulligansPlaceOnTheBarAlone) {
  StartRound(kModeMatchPlay, 2);
  const MenuBarItem* items = MenuBarItemTable();
  auto* mulligan = dynamic_cast<TMenuBarGfxTxtBtn*>(items[7].button);
  auto* concede = dynamic_cast<TMenuBarGfxTxtBtn*>(items[12].button);
  ASSERT_TRUE(mulligan && concede);
  MARect place = mulligan->Covered();
  const MARect conceded = concede->Covered();
  UnionRect(&place, &conceded);
  place.bottom = std::min(place.bottom, kH);
  ASSERT_GT(place.right, conceded.right) << "Mulligan reaches past Concede";
  const auto crop = [&place] { return Crop(place.left, place.top, place.right - place.left, place.bottom - place.top); };
  ASSERT_EQ(CreateAfterShotHandler(), 0);
  for (int choice : {kChoiceOk, kChoiceMulligan, kChoiceConcede}) SetAfterShotChoice(choice, true);
  ShowAfterShotMenu();
  EXPECT_EQ(AfterShotMenuRows(), "*Ok, Mulligan, Concede");
  EXPECT_FALSE(mulligan->flags & kHandlerShown);
  EXPECT_TRUE(concede->flags & kHandlerShown);
  const d3dtest::Picture shown = crop();
  EnableAfterShotItems(0);
  const d3dtest::Picture bare = crop();
  // Concede's own place changed; beyond it the bar is as bare as with no item at all.
  int inside = 0, beyond = 0;
  for (int32_t y = 0; y < shown.height; ++y)
    for (int32_t x = 0; x < shown.width; ++x) {
      const size_t i = static_cast<size_t>(y * shown.width + x);
      if (shown.rgb[i] == bare.rgb[i]) continue;
      ++(place.left + x < conceded.right ? inside : beyond);
    }
  EXPECT_GT(inside, 0);
  EXPECT_EQ(beyond, 0);
}

TEST_F(SetUpPictures, TheBarsItemsTakeTheFaceOfTheirFontSize) {
  StartRound(kModeStroke, 1);
  const MenuBarItem* items = MenuBarItemTable();
  const MemHandle faces[3] = {MenuBarItemFont(14), MenuBarItemFont(15), MenuBarItemFont(16)};
  EXPECT_NE(faces[0], 0);
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_NE(faces[1], faces[2]);
  EXPECT_NE(faces[0], faces[2]);
  for (int item : {4, 5, 6, 9, 15}) {
    const auto* b = dynamic_cast<const TTextButtonADV*>(items[item].button);
    ASSERT_TRUE(b) << item;
    EXPECT_EQ(b->font, faces[items[item].fontSize - 14]) << items[item].caption;
  }
  // "Replay" drops the after-shot menu's own cameras.
  auto* replay = dynamic_cast<TMBarPopUpListBox*>(items[9].button);
  ASSERT_TRUE(replay && replay->list);
  std::string rows;
  for (int i = 0; i < replay->list->Size(); ++i) rows += replay->list->At(i)->text + (i + 1 < replay->list->Size() ? ", " : "");
  EXPECT_EQ(rows, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, Gallery-cam");
}

// The golfer's own choices of what the round shows: the power guide marks the suggested power on the meter, and an
// "Unadjusted" targeting arc shows the aimed shot alone, without the full-power landing.
TEST_F(SetUpPictures, TheGolfersPowerGuideAndTargetingArcChoicesShowInTheRound) {
  for (const bool chosen : {true, false}) {
    StartRound(kModeStroke, 1, [&] {
      TPlayer* p = g_->players->GetPlayer(0);
      p->option3 = chosen ? 1 : 0;
      p->option2 = chosen ? 2 : 1;
    });
    ASSERT_TRUE(PowerMeter && CurrentTargetingHandler);
    EXPECT_EQ(PowerMeter->showGuide, chosen);
    EXPECT_EQ(PowerMeter->powerGuide, chosen ? 1 : 0);
    UpdateTargeting(CurrentTargetingHandler, 0, 0, 0, 1);
    EXPECT_EQ(CurrentTargetingHandler->unadjusted, chosen);
    EXPECT_EQ(LandingMarkers[1].kind != 0, !chosen);
    DestroyGameUI();
    DeleteCurrentGame();
  }
}

// A swing of the next shot: the meter shows none of the last swing's marks, and a swing pressed before the list's
// idle pass has laid the arc out for the ball's new place flies from there, not along the last shot's line.
TEST_F(SetUpPictures, TheNextShotsSwingStartsFromTheBallsNewPlace) {
  StartRound(kModeStroke, 1);
  TPlayer* p = g_->players->GetPlayer(0);
  TPowerMeterUI* meter = PowerMeter;
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  ASSERT_TRUE(meter && arc);
  arc->FollowShot();  // the first shot's idle pass
  Present();
  const auto meterPicture = [&] {
    return Crop(meter->left, meter->top, meter->right - meter->left, meter->bottom - meter->top).rgb;
  };
  const std::vector<uint32_t> fresh = meterPicture();
  meter->launch = nullptr;  // the swing computes its shot; the flight is not this test's
  GolfState.status = kGolfShotBegins;
  const auto swing = [&] {
    std::vector<winapi::testing::ScriptedEvent> script;
    for (uint32_t at : {1350u, 1900u}) {
      auto press = winapi::testing::ScriptPress(at, VK_SPACE, 30);
      script.insert(script.end(), press.begin(), press.end());
    }
    winapi::testing::StartInputScript(script, 1);
    EXPECT_EQ(meter->OnChar(' '), 1);
    winapi::testing::StopInputScript();
  };
  swing();
  ASSERT_NE(meter->powerMark, kMeterNone);
  Present();
  EXPECT_FALSE(meterPicture() == fresh) << "the swing's marks show";
  // The next shot, from forty yards on; no idle pass comes before the swing.
  const Vector3 next{0.0f, -60.0f, 0.0f};
  const std::string teeDistance = DistancePanel->firstLine;
  PlaceBallAt(p, next);
  BeginPersonShot();
  Present();
  EXPECT_TRUE(meterPicture() == fresh) << "the last swing's marks show at the new shot";
  swing();
  // The distance panel tells of the new place.
  EXPECT_NE(DistancePanel->firstLine, teeDistance);
  EXPECT_EQ(p->ballBeforeShot.position.y, next.y);
  EXPECT_EQ(arc->laidBall.x, next.x);
  EXPECT_EQ(arc->laidBall.y, next.y);
}

// A tip movie and its caption lines go onto the screen only: once it has played the screen is the round's clean
// picture again, so that the scene's copy of the screen into that picture (which leaves the panels' pixels as they
// are) cannot take the caption's words behind the shot panel.
class TipMovieScreen : public roundtest::RoundPictures {};

TEST_F(TipMovieScreen, TheCaptionDoesNotOutliveTheMovie) {
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  Folders().data = PathRecord{};
  std::snprintf(Folders().data.drive, sizeof Folders().data.drive, "c:");
  PathSetDirectory(&Folders().data, "|DATA");
  ASSERT_TRUE(std::filesystem::exists(roundtest::Installation() + "/DATA/ZARVOTIP/ttip08.mad"));
  const MARect whole{0, 0, roundtest::kW, roundtest::kH};
  // The clean picture: the view as the scene last drew it.
  BlitImage(RoleImage(kRoleErase), whole, DrawnImage(), whole);
  struct Movie : SceneProvider {
    bool captioned = false;
    int PlayMovie(const char*) override {
      // As the player does: the screen black, then the caption's lines below the picture.
      WindowDesc* w = DrawnImage()->window;
      for (int32_t y = 0; y < w->height; ++y) std::memset(w->pixels + y * w->rowbytes, 0, static_cast<size_t>(w->width) * 2);
      for (int32_t y = 400; y < 410; ++y)
        for (int32_t x = 100; x < 540; x += 3) reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] = 0xFFFF;
      captioned = true;
      return 1;
    }
  } movie;
  const Services saved = Svc();
  Services s = saved;
  s.scene = &movie;
  InstallServices(s);
  const bool played = Tips().PlayTip(kTipDraw);
  InstallServices(saved);
  EXPECT_TRUE(played);
  ASSERT_TRUE(movie.captioned);
  const WindowDesc* drawn = DrawnImage()->window;
  const WindowDesc* clean = RoleImage(kRoleErase)->window;
  int differ = 0;
  for (int32_t y = 0; y < roundtest::kH; ++y)
    differ += std::memcmp(drawn->pixels + y * drawn->rowbytes, clean->pixels + y * clean->rowbytes, roundtest::kW * 2) != 0;
  EXPECT_EQ(differ, 0) << "rows of the screen that still show the movie or its caption";
}

}  // namespace
