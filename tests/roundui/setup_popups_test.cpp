// The bar's and the club bar's pop-up lists, the scene held while one is open, the aim and the shot type, the swing
// drawn afresh and the clubs' captions.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "roundui/roundview.h"

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

// Two lists of one bar, on the shared bar of a screen: opening the second closes the first.
TEST_F(SetUpPictures, OpeningASecondBarListClosesTheFirst) {
  StartRound(kModeStroke, 1);
  // The round's in-round and after-shot lists hold the bar already.
  const int roundProxies = MenuBarProxies();
  EXPECT_EQ(roundProxies, 2);
  {
    TMA_EventHandlerList screen;
    ASSERT_EQ(screen.CreateList(4), 0);
    ASSERT_EQ(InstallMenuBar(&screen), 0);
    TMenuBarADV* bar = SharedMenuBar();
    static std::vector<std::string> events;
    events.clear();
    TMBarPopUpListBox* lists[2] = {new TMBarPopUpListBox(100, 440, "Clubs", ListFont(), bar, 'l', 80, 3),
                                   new TMBarPopUpListBox(250, 440, "Replay", ListFont(), bar, 'r', 80, 3)};
    for (TMBarPopUpListBox* l : lists) {
      ASSERT_EQ(AddToMenuBar(bar, l), 0);
      EXPECT_EQ(l->AddItem("first", 1), 1);
      EXPECT_EQ(l->AddItem("second", 2), 1);
      l->SetOpenCallback([](TPopUpListPart*) { events.push_back("open"); });
      l->SetCloseCallback([](TPopUpListPart*) { events.push_back("close"); });
      l->SetItemHandler([](TListBoxADV*, ListEntry* e) {
        if (e) events.push_back(e->text);
      });
    }
    const auto click = [&](int16_t x, int16_t y) {
      screen.OnMouseDown(x, y, 0);
      screen.OnMouseUp(x, y, 0);
    };
    const auto centre = [](const MA_EventHandler* h) {
      return std::pair<int16_t, int16_t>(static_cast<int16_t>((h->left + h->right) / 2),
                                         static_cast<int16_t>((h->top + h->bottom) / 2));
    };
    click(centre(lists[0]).first, centre(lists[0]).second);
    EXPECT_TRUE(lists[0]->ListShown());
    EXPECT_EQ(bar->openItem, lists[0]);
    click(centre(lists[1]).first, centre(lists[1]).second);
    EXPECT_FALSE(lists[0]->ListShown());
    EXPECT_TRUE(lists[1]->ListShown());
    EXPECT_EQ(bar->openItem, lists[1]);
    // A row of the open list is chosen through the list; a press elsewhere closes it.
    const TGameListBoxADV* rows = lists[1]->list;
    click(static_cast<int16_t>(rows->ListRect().left + 10),
          static_cast<int16_t>(rows->ListRect().top + rows->RowHeight() + 2));
    EXPECT_EQ(lists[1]->GetCurrentText(), "second");
    click(10, 10);
    EXPECT_FALSE(lists[1]->ListShown());
    EXPECT_EQ(events, (std::vector<std::string>{"open", "close", "open", "second", "close"}));
  }
  EXPECT_EQ(MenuBarProxies(), roundProxies);
  // The round's lists go with the hole: the last proxy takes the bar with it.
  DestroyGameUI();
  EXPECT_EQ(SharedMenuBar(), nullptr);
}

// An aim that turns the golfer to play to another side than the screen last showed it from lays the screen out
// again; one that keeps the side does not.
TEST_F(SetUpPictures, AnAimThatTurnsTheGolferToAnotherSideLaysTheScreenOutAgain) {
  StartRound(kModeStroke, 1);
  GolferEventHandler* golfers = InRound().golfer;
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  ASSERT_NE(golfers, nullptr);
  ASSERT_NE(arc, nullptr);
  ASSERT_NE(GolferToPlay(), nullptr);
  const int side = GetGolferViewSide(*GolferToPlay(), GolferAnimIndex(golfers->AnimationValue()));
  for (const auto& [recorded, layouts] : {std::pair<int, int>{side, 0}, {(side + 1) % 4, 1}}) {
    golfers->currentSide = recorded;
    const int before = ScreenLayoutsDone();
    UpdateTargeting(arc, 0, 0, 0, 0);
    EXPECT_EQ(ScreenLayoutsDone() - before, layouts) << recorded;
  }
}

// A shot-type button (1 to 5) that changes the shot type starts the shot's shape afresh and aims without the meter's
// power.
TEST_F(SetUpPictures, AShotTypeButtonStartsTheShapeAfreshAndAimsWithoutTheMetersPower) {
  StartRound(kModeStroke, 1);
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  ASSERT_NE(arc, nullptr);
  ASSERT_NE(PowerMeter, nullptr);
  ASSERT_NE(GolferToPlay(), nullptr);
  for (int button : {2, 3, 4, 5}) {
    GolferToPlay()->SetShotType(0);
    PowerMeter->SetCurve(10.0f);
    ASSERT_NE(PowerMeter->curve, 0.0f);
    arc->UseMeterPower = true;
    TShotTypeBtn type(button);
    type.OnClick();
    EXPECT_EQ(PowerMeter->curve, 0.0f) << button;
    EXPECT_EQ(PowerMeter->trajectory, 0.0f) << button;
    EXPECT_FALSE(arc->UseMeterPower) << button;
    EXPECT_TRUE(arc->arcReady) << button;
  }
}

// Reset aims at the target again in a copy of the view and takes that view when it shows the pin: a view the golfer
// had turned away faces the target again.
TEST_F(SetUpPictures, ResetTakesTheViewAimedAtTheTargetWhenItShowsThePin) {
  StartRound(kModeStroke, 1);
  TGame* g = CurrentGame();
  TPlayer* p = GolferToPlay();
  ASSERT_NE(p, nullptr);
  const Vector3 target = g->GetTargetPoint();
  TGolfView aimed = MainView;
  AimShotView(aimed, p->ball.position, target);
  ScreenPixel pin{};
  ASSERT_GT(aimed.ProjectToScreen(g->pinPosition, &pin), 0.0f);
  MainView.TurnTo(0x2000);
  ASSERT_NE(MainView.heading, aimed.heading);
  TShotTypeBtn reset(6);
  reset.OnClick();
  EXPECT_EQ(p->shotType, 0u);
  EXPECT_EQ(AimPoint.x, target.x);
  EXPECT_EQ(AimPoint.y, target.y);
  EXPECT_EQ(MainView.heading, aimed.heading);
}

// The scene stands still while a pop-up of the shot controls is open (the club pop-up, the settings bar, the options
// list), and steps again as it closes.
TEST_F(SetUpPictures, EveryPopupPausesTheSceneWhileOpen) {
  StartRound(kModeStroke, 1);
  ASSERT_FALSE(AnimationsPaused());
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  EXPECT_STREQ(ClubPopupHelpText(), "Open Club Selection");
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubPopupOpen());
  EXPECT_TRUE(AnimationsPaused()) << "club pop-up open";
  // The handle's help follows at once: it closes the pop-up now.
  EXPECT_STREQ(ClubPopupHelpText(), "Close Club Selection");
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_FALSE(ClubPopupOpen());
  EXPECT_FALSE(AnimationsPaused()) << "club pop-up closed";
  EXPECT_STREQ(ClubPopupHelpText(), "Open Club Selection");
  // A press in the open box that none of its buttons takes closes it.
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubPopupOpen());
  int32_t bx = 0, by = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartBox, &bx, &by));
  Click(static_cast<int16_t>(bx), static_cast<int16_t>(by));
  EXPECT_FALSE(ClubPopupOpen()) << "a press on the open box's margin";
  EXPECT_FALSE(AnimationsPaused());
  ToggleOptionsList();
  ASSERT_TRUE(OptionsListOpen());
  EXPECT_TRUE(AnimationsPaused()) << "options list open";
  // Opening the club pop-up closes the list: still paused, for the pop-up now.
  ToggleClubPopup();
  EXPECT_FALSE(OptionsListOpen());
  EXPECT_TRUE(AnimationsPaused());
  ToggleClubPopup();
  EXPECT_FALSE(AnimationsPaused());
  BuildBar();
  Click(350, 281);
  ASSERT_TRUE(bar_->Open());
  EXPECT_TRUE(AnimationsPaused()) << "settings bar open";
  Click(100, 100);
  ASSERT_FALSE(bar_->Open());
  EXPECT_FALSE(AnimationsPaused()) << "settings bar closed";
}

// A hole whose interface goes while a pop-up of the shot controls holds the scene still lets the scene move again:
// the next hole does not start with its animations stopped.
TEST_F(SetUpPictures, TheInterfaceGoingWithAPopupOpenLetsTheSceneMoveAgain) {
  const std::function<void()> opens[] = {[] { ToggleClubPopup(); }, [] { ToggleOptionsList(); }};
  for (size_t i = 0; i < std::size(opens); ++i) {
    SCOPED_TRACE(i);
    StartRound(kModeStroke, 1);
    ASSERT_FALSE(AnimationsPaused());
    opens[i]();
    ASSERT_TRUE(PopupOpen());
    ASSERT_TRUE(AnimationsPaused());
    DestroyGameUI();
    EXPECT_FALSE(AnimationsPaused());
    DeleteCurrentGame();
  }
  StartRound(kModeStroke, 1);
  BuildBar();
  Click(350, 281);
  ASSERT_TRUE(bar_->Open());
  ASSERT_TRUE(AnimationsPaused());
  DestroyGameUI();
  bar_ = nullptr;  // it went with the round's list
  EXPECT_FALSE(AnimationsPaused()) << "settings bar";
}

// The shot controls' panel as a person's first shot shows it, and the club pop-up with the irons' list open.
TEST_F(SetUpPictures, ShotPanelAndTheClubPopupWithTheIrons) {
  StartRound(kModeStroke, 1);
  const TShotUIManager* panel = InRound().shotUI;
  ASSERT_TRUE(panel);
  // Up to the wind indicator, whose arrow turns with the view earlier tests left (it has a picture of its own).
  ASSERT_TRUE(WindIndicator);
  d3dtest::ExpectGolden(Crop(panel->left, panel->top, WindIndicator->left - panel->left, panel->bottom - panel->top),
                        "shot_panel", 0, "roundui");
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubPopupOpen());
  ASSERT_TRUE(ClubBarPoint(2, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  const TGameListBoxADV* irons = OpenClubList();
  ASSERT_TRUE(irons);
  // The box over the panel's controls, the list of irons above it.
  d3dtest::ExpectGolden(Crop(354, 185, 80, 265), "club_popup_irons", 0, "roundui");
}

// A pop-up list's panel keeps its edge clear: its outermost ring is all edge colour and the ring inside it all
// fill, whatever the rows hold (their text's shadow included), while the rows' text is drawn inside (the irons' list of a round, and a list whose
// rows begin and end with letters that fill their cells).
TEST_F(SetUpPictures, PopupListTextStaysOffThePanelsEdge) {
  StartRound(kModeStroke, 1);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubBarPoint(2, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  TGameListBoxADV made(200, 60, 0, 3, ListFont());
  for (const char* text : {"WMW|", "|ggjy", "Tee/Fairway"}) made.Add(text, 0);
  made.Show(1, 0);
  made.Draw(0);
  const WindowDesc* w = DrawnImage()->window;
  const auto at = [w](int32_t px, int32_t py) { return reinterpret_cast<const uint16_t*>(w->pixels + py * w->rowbytes)[px]; };
  const struct {
    const char* name;
    const TGameListBoxADV* list;
  } cases[] = {{"irons", OpenClubList()}, {"made", &made}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.list);
    const MARect r{c.list->left, c.list->top, c.list->right, c.list->bottom};
    ASSERT_GT(r.right - r.left, 4);
    ASSERT_GT(r.bottom - r.top, 4);
    int edge = 0, fill = 0, ink = 0;
    for (int32_t py = r.top; py < r.bottom; ++py)
      for (int32_t px = r.left; px < r.right; ++px) {
        const int32_t ring = std::min({px - r.left, r.right - 1 - px, py - r.top, r.bottom - 1 - py});
        const uint16_t p = at(px, py);
        if (ring == 0) edge += p != RoundPixel565(kPopupListFrame);
        else if (ring == 1) fill += p != RoundPixel565(kPopupListFill);
        else ink += p != RoundPixel565(kPopupListFill);
      }
    EXPECT_EQ(edge, 0) << "pixels of the edge drawn over";
    EXPECT_EQ(fill, 0) << "text in the ring inside the edge";
    EXPECT_GT(ink, 0) << "no text drawn";
    // The rows keep the font's height, from the top of the rows' rectangle.
    EXPECT_EQ(c.list->ListRect().top, r.top + kPopupListBorder);
    EXPECT_EQ(c.list->ListRect().bottom - c.list->ListRect().top, c.list->RowHeight() * c.list->Size());
  }
  made.Show(0, 0);
}

// In the open irons' list the arrow keys move the row and Enter chooses it; the aim stays where it was. Closing the
// pop-up leaves the screen as it was before it opened.
TEST_F(SetUpPictures, UpAndDownMoveInTheOpenClubListAndTheClosedPopupLeavesNothingDrawn) {
  StartRound(kModeStroke, 1);
  TPlayer* p = GolferToPlay();
  ASSERT_TRUE(p);
  // No 1-iron and no 3-iron: the keys pass over their rows.
  p->bag = ((1u << 21) - 1) & ~(1u << 4) & ~(1u << 7);
  // With the pop-up closed Down reaches the arc: the aim comes nearer.
  const Vector3 start = AimPoint;
  InRoundOnCommand(kKeyDown);
  EXPECT_NE(AimPoint.y, start.y);
  const Vector3 aim = AimPoint;
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubBarPoint(2, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  TGameListBoxADV* irons = OpenClubList();
  ASSERT_TRUE(irons);
  // The driver in hand is no iron: no row is current, and the first Down takes the first the bag holds.
  EXPECT_EQ(irons->GetCurrentIndex(), -1);
  const struct {
    uint16_t key;
    int row;
  } steps[] = {{kKeyDown, 1}, {kKeyDown, 3}, {kKeyDown, 4}, {kKeyUp, 3}, {kKeyUp, 1}, {kKeyUp, 1}, {kKeyDown, 3}};
  for (const auto& s : steps) {
    InRoundOnCommand(s.key);
    ASSERT_EQ(OpenClubList(), irons);
    EXPECT_EQ(irons->GetCurrentIndex(), s.row);
  }
  EXPECT_EQ(AimPoint.x, aim.x);
  EXPECT_EQ(AimPoint.y, aim.y);
  InRoundOnCommand(kKeyEnter);
  Present();
  EXPECT_FALSE(ClubPopupOpen());
  EXPECT_EQ(p->currentClub, 8) << "4i";

  // Open and closed again by its handle, with the woods' list open: nothing of the box or the list stays above the
  // bar (the handle itself keeps the focused face of the click).
  SelectClub(0);
  Present();
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  const int32_t above = y - 30;
  const d3dtest::Picture driver = Crop(0, 0, kW, above);
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(ClubBarPoint(3, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_TRUE(OpenClubList());
  EXPECT_NE(Crop(0, 0, kW, above).rgb, driver.rgb);
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_FALSE(ClubPopupOpen());
  const d3dtest::Picture after = Crop(0, 0, kW, above);
  int differ = 0;
  for (size_t i = 0; i < after.rgb.size(); ++i) differ += after.rgb[i] != driver.rgb[i];
  EXPECT_EQ(differ, 0) << "pixels left of the closed pop-up";
}

// A swing takes the help text away before it starts: nothing of a control's help stays over the view through it.
TEST_F(SetUpPictures, TheSwingTakesTheHelpTextAwayFirst) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  THelpTextMixin help(0);
  help.text = "Swing";
  help.delay = 0.0f;
  THelpTextMixin::ShowHelpText(&help, MARect{100, 100, 140, 120}, 1);
  ASSERT_EQ(THelpTextMixin::BoxOwner(), &help);
  // A swing, its two presses on the clock.
  std::vector<winapi::testing::ScriptedEvent> script;
  for (uint32_t at : {1350u, 1900u}) {
    auto press = winapi::testing::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  m->launch = nullptr;
  GolfState.status = kGolfShotBegins;
  winapi::testing::StartInputScript(script, 1);
  EXPECT_EQ(m->OnChar(' '), 1);
  winapi::testing::StopInputScript();
  EXPECT_EQ(THelpTextMixin::BoxOwner(), nullptr);
}

// The meter is drawn only while it is the golfer's to work: a computer golfer's turn, or shot input not allowed,
// leaves its rectangle as it was.
TEST_F(SetUpPictures, TheMeterIsDrawnOnlyWhileUsable) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  TPlayer* p = GolferToPlay();
  ASSERT_NE(p, nullptr);
  const struct {
    const char* what;
    bool person, shotInput;
    bool drawn;
  } cases[] = {{"the person's turn", true, true, true},
               {"a computer golfer's turn", false, true, false},
               {"shot input not allowed", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    p->flags = c.person ? (p->flags | kGolferFlag5) : (p->flags & ~kGolferFlag5);
    GameUIManager().shotInputAllowed = c.shotInput ? 1 : 0;
    WindowDesc* w = DrawnImage()->window;
    for (int32_t y = m->top; y < m->bottom; ++y)
      for (int32_t x = m->left; x < m->right; ++x) reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] = 0xF81F;
    m->Draw(0);
    int changed = 0;
    for (int32_t y = m->top; y < m->bottom; ++y)
      for (int32_t x = m->left; x < m->right; ++x)
        changed += reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] != 0xF81F;
    if (c.drawn) EXPECT_GT(changed, 100);
    else EXPECT_EQ(changed, 0);
  }
  p->flags |= kGolferFlag5;
  GameUIManager().shotInputAllowed = 1;
}

// As a swing starts the shot controls are erased and drawn again: what lay over them (here a stray block on the lie
// panel) is gone before the needle moves.
TEST_F(SetUpPictures, ASwingStartsWithTheShotControlsDrawnAfresh) {
  StartRound(kModeStroke, 1);
  TPowerMeterUI* m = PowerMeter;
  ASSERT_NE(m, nullptr);
  ASSERT_NE(LiePanel, nullptr);
  const MARect r{LiePanel->left, LiePanel->top, LiePanel->right, LiePanel->bottom};
  ASSERT_GT(r.right - r.left, 12);
  const int32_t x0 = (r.left + r.right) / 2 - 4, y0 = (r.top + r.bottom) / 2 - 4;
  WindowDesc* w = DrawnImage()->window;
  const auto px = [w](int32_t x, int32_t y) -> uint16_t& { return reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  for (int32_t y = y0; y < y0 + 8; ++y)
    for (int32_t x = x0; x < x0 + 8; ++x) px(x, y) = 0xF81F;
  const auto stray = [&] {
    int n = 0;
    for (int32_t y = y0; y < y0 + 8; ++y)
      for (int32_t x = x0; x < x0 + 8; ++x) n += px(x, y) == 0xF81F;
    return n;
  };
  ASSERT_EQ(stray(), 64);
  // What the block shows when the needle first moves (the shape buttons are drawn again over each move).
  struct Watch : MA_EventHandler {
    Watch() : MA_EventHandler(kHandlerShown, 0, 0, 0, 0) {}
    void Draw(int) override {
      if (!seen && onFirst) onFirst();
      seen = true;
    }
    void Erase(int) override {}
    bool seen = false;
    std::function<void()> onFirst;
  } watch;
  int strayAtFirstMove = -1;
  watch.onFirst = [&] { strayAtFirstMove = stray(); };
  std::vector<winapi::testing::ScriptedEvent> script;
  for (uint32_t at : {1350u, 1900u}) {
    auto press = winapi::testing::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  m->launch = nullptr;
  MA_EventHandler* kept = m->shapeButtons[0];
  m->shapeButtons[0] = &watch;
  GolfState.status = kGolfShotBegins;
  winapi::testing::StartInputScript(script, 1);
  EXPECT_EQ(m->OnChar(' '), 1);
  winapi::testing::StopInputScript();
  m->shapeButtons[0] = kept;
  ASSERT_TRUE(watch.seen) << "the needle moved";
  EXPECT_EQ(strayAtFirstMove, 0) << "pixels of the stray block left when the needle first moved";
}

// The club bar's caption stands 4 pixels above the top of its edges (the step arrows, frames 8 and 11), centred
// between them; on the demo's art that keeps every pixel of its text on the bar's background: none above the bar.
TEST_F(SetUpPictures, TheClubCaptionStandsFourPixelsAboveItsEdgesOnTheBar) {
  StartRound(kModeStroke, 1);
  const TShotUIManager* ui = InRound().shotUI;
  ASSERT_NE(ui, nullptr);
  const MARect bar = ClubBarBackground();
  const MARect field = ClubCaptionField();
  const MARect edge = FrameRectAt(GameUIFrame(kShapeClubSelect, 8), ui->anchorX, ui->anchorY);
  ASSERT_GT(bar.bottom, bar.top);
  EXPECT_EQ(field.top, edge.top - 4);
  EXPECT_EQ(field.left, edge.right);
  // The caption of two clubs drawn in turn: the pixels that differ are the captions' text.
  WindowDesc* w = DrawnImage()->window;
  const int32_t top = bar.top - 10;
  std::vector<uint16_t> shown[2];
  for (int pass = 0; pass < 2; ++pass) {
    SelectClub(pass == 0 ? 0 : 2);
    // The view above the bar held still: only the caption drawn again.
    for (int32_t y = top; y < bar.top; ++y)
      for (int32_t x = field.left; x < field.right; ++x) reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] = 0x4208;
    RefreshClubUI();
    for (int32_t y = top; y < bar.bottom; ++y)
      for (int32_t x = field.left; x < field.right; ++x)
        shown[pass].push_back(reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]);
  }
  const int32_t width = field.right - field.left;
  int inside = 0, above = 0;
  for (size_t i = 0; i < shown[0].size(); ++i)
    if (shown[0][i] != shown[1][i]) (top + static_cast<int32_t>(i) / width < bar.top ? above : inside)++;
  EXPECT_GT(inside, 20) << "the caption is drawn on the bar";
  EXPECT_EQ(above, 0) << "caption pixels above the bar";
}

// Every caption of every club fits the field between the step arrows at every interface size, centred as the bar
// draws it: the arrows cover none of its text (a 5-iron read as "6i" when the field held "D 250y" only).
TEST_F(SetUpPictures, EveryClubsCaptionFitsBetweenTheStepArrowsAtEverySize) {
  StartRound(kModeStroke, 1);
  TPlayer* p = GolferToPlay();
  ASSERT_TRUE(p);
  struct Case {
    int size;
    int32_t width;
    const char* folder;
    int ownArt = 0;
  } cases[] = {{0, 640, "|DATA|UI640"},   {1, 800, "|DATA|UI800"},   {2, 1024, "|DATA|UI800"},
               {3, 1280, "|DATA|UI800"}, {4, 1600, "|DATA|UI800"}, {3, 1280, "|DATA|UI1280", 1},
               {4, 1600, "|DATA|UI1280", 1}};
  std::vector<std::string> captions;
  p->ball.position = Vector3{g_->pinPosition.x + 30.0f, g_->pinPosition.y, g_->pinPosition.z};  // the putter's longest: "P 160'"
  for (int club = 0; club <= 20; ++club) {
    for (uint32_t type : {0u, 4u, 5u, 6u}) {
      p->shotType = type;
      captions.push_back(ClubCaption(club, p));
    }
    // The longest a distance of three digits can be.
    captions.push_back(std::string(ClubNameField(club)).substr(0, std::string(ClubNameField(club)).find(' ')) + " 888y");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " size " + std::to_string(c.size));
    Facts().sizeSetting = c.size;
    Facts().screenWidth = c.width;
    Folders().ui1280Art = c.ownArt;
    PathRecord& ui = *GameUIFolder();
    ui = Folders().ui640;
    PathSetDirectory(&ui, c.folder);
    FreeGameUIShapes();
    ASSERT_EQ(LoadGameUIShapes(&ui), 0);
    FontFreeStandardSet();
    ASSERT_EQ(FontLoadStandardSet(Facts().fontFolder), 0);
    const MARect left = FrameRectAt(GameUIFrame(kShapeClubSelect, 8), 2000, 2000);
    const MARect right = FrameRectAt(GameUIFrame(kShapeClubSelect, 11), 2000, 2000);
    ASSERT_LT(left.right, right.left);
    const int32_t middle = (left.right + right.left) / 2;
    FontSelect(StandardFonts[0], DrawnImage(), kAlignCentre, 0xFFFF, 0, 0, 1);
    for (const std::string& caption : captions) {
      const int32_t w = FontStringWidth(caption.c_str(), 0);
      ASSERT_GT(w, 0) << caption;
      EXPECT_GE(middle - w / 2, left.right) << caption;
      EXPECT_LE(middle - w / 2 + w, right.left) << caption;
    }
  }
  Folders().ui1280Art = 0;
}

// Escape shuts the open club pop-up, with a group list open or not, and chooses nothing: the club and the aim stay.
TEST_F(SetUpPictures, EscapeClosesTheOpenClubPopupWithNothingChosen) {
  StartRound(kModeStroke, 1);
  const TPlayer* p = GolferToPlay();
  ASSERT_TRUE(p);
  const int club = p->currentClub;
  const Vector3 aim = AimPoint;
  for (const bool withList : {false, true}) {
    SCOPED_TRACE(withList ? "irons' list open" : "box only");
    int32_t x = 0, y = 0;
    ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
    Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
    ASSERT_TRUE(ClubPopupOpen());
    if (withList) {
      ASSERT_TRUE(ClubBarPoint(2, &x, &y));
      Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
      ASSERT_TRUE(OpenClubList());
      InRoundOnCommand(kKeyDown);
    }
    InRoundOnCommand(kKeyEscape);
    EXPECT_FALSE(ClubPopupOpen());
    EXPECT_FALSE(OpenClubList());
    EXPECT_EQ(p->currentClub, club);
    EXPECT_EQ(AimPoint.x, aim.x);
    EXPECT_EQ(AimPoint.y, aim.y);
  }
}

// A club picked from the irons' list over the shot panel leaves nothing of the list in the panel: the screen right
// after the pick (before the view is drawn again) is the panel as a full redraw draws it.
TEST_F(SetUpPictures, APickedIronLeavesNoGhostOfItsListInThePanel) {
  StartRound(kModeStroke, 1);
  const TShotUIManager* panel = InRound().shotUI;
  ASSERT_TRUE(panel);
  const TGameListBoxADV* irons = ClickOpenTheIrons();
  ASSERT_TRUE(irons);
  // Where the list lies over the panel, above the club bar (whose caption changes with the pick).
  ASSERT_TRUE(panel->clubBar);
  const MARect over{std::max(irons->left, panel->left), std::max(irons->top, panel->top),
                    std::min(irons->right, panel->right),
                    std::min({irons->bottom, panel->bottom, panel->clubBar->top})};
  ASSERT_GT(over.right - over.left, 10);
  ASSERT_GT(over.bottom - over.top, 10);
  const d3dtest::Picture open = Crop(over.left, over.top, over.right - over.left, over.bottom - over.top);
  for (int i = 0; i < 7; ++i) InRoundOnCommand(kKeyDown);
  InRoundOnCommand(kKeyEnter);
  ASSERT_FALSE(ClubPopupOpen());
  const d3dtest::Picture picked = Crop(over.left, over.top, over.right - over.left, over.bottom - over.top);
  EXPECT_NE(picked.rgb, open.rgb) << "the list went";
  Present();
  const d3dtest::Picture redrawn = Crop(over.left, over.top, over.right - over.left, over.bottom - over.top);
  int differ = 0;
  for (size_t i = 0; i < redrawn.rgb.size(); ++i) differ += redrawn.rgb[i] != picked.rgb[i];
  EXPECT_EQ(differ, 0) << "pixels of the closed list left in the panel";
}

// The irons' list opens over the shot panel: when it goes, the scene gets back the view under it but not the panel's
// pixels, which it would otherwise paint over from then on.
TEST_F(SetUpPictures, AClosedClubListGivesTheSceneBackNoneOfTheShotPanel) {
  StartRound(kModeStroke, 1);
  OverlayScene scene;
  const Image16 overlay = GolfViewOverlay();
  ASSERT_NE(overlay.pixels, nullptr);
  const TShotUIManager* panel = InRound().shotUI;
  ASSERT_TRUE(panel);
  const auto kept = [&] {
    int clear = 0;
    for (int32_t y = std::max(0, panel->top); y < std::min(kH, panel->bottom); ++y)
      for (int32_t x = std::max(0, panel->left); x < std::min(kW, panel->right); ++x)
        clear += (overlay.pixels[y * overlay.pitch + x] & 0x8000) == 0;
    return clear;
  };
  Present();
  const int masked = kept();
  EXPECT_GT(masked, 1000);
  const TGameListBoxADV* irons = ClickOpenTheIrons();
  ASSERT_TRUE(irons);
  EXPECT_LT(irons->top, panel->bottom);
  EXPECT_GT(irons->bottom, panel->top) << "the list lies over the panel";
  int32_t x = 0, y = 0;
  ASSERT_TRUE(ClubBarPoint(kClubPartHandle, &x, &y));
  Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
  ASSERT_FALSE(ClubPopupOpen());
  EXPECT_EQ(kept(), masked);
}

// The hole's interface, destroyed while its panels keep the scene off their pixels, gives the scene every pixel
// back: the next hole's view has no stale area left alone.
TEST_F(SetUpPictures, TheDestroyedInterfaceGivesTheSceneEveryPixelBack) {
  StartRound(kModeStroke, 2);
  OverlayScene scene;
  const Image16 overlay = GolfViewOverlay();
  ASSERT_NE(overlay.pixels, nullptr);
  const auto cleared = [&overlay] {
    size_t n = 0;
    for (int32_t y = 0; y < overlay.height; ++y)
      for (int32_t x = 0; x < overlay.width; ++x) n += !(overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000);
    return n;
  };
  Present();
  ASSERT_GT(cleared(), 1000u) << "the shot panel and the hole panel keep their pixels";
  DestroyGameUI();
  EXPECT_EQ(cleared(), 0u);
}

}  // namespace
