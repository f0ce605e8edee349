// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "frontend/textbutton.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/gameapp.h"
#include "course/preferences.h"
#include "course/savedfiles.h"
#include "framework/core/errors.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/handlergroup.h"
#include "framework/ui/inputstate.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "course/roster.h"
#include "golf/launch.h"
#include "golf/wind.h"
#include "golf/ballflight.h"
#include "golf/predict.h"
#include "golf/golfmsg.h"
#include "golf/player.h"
#include "platformlib/gfx/gfxdisplay.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/animlist.h"
#include "golf/aigolfer.h"
#include "roundui/aftershot.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/uitext.h"
#include "roundui/input.h"
#include "roundui/gameui.h"
#include "roundui/holeinfo.h"
#include "roundui/holetext.h"
#include "roundui/install.h"
#include "roundui/scorecard.h"
#include "roundui/shotresult.h"
#include "golf/modes.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/shotcontrols.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "roundui/powermeter.h"
#include "roundui/uishapes.h"
#include "roundui/windind.h"
#include "scene/golfdraw.h"
#include "scene/golfview.h"
#include "support/golden.h"
#include "support/ground.h"

#include "screen_fixture.h"

namespace {

using roundtest::kH;
using roundtest::kW;

// The front end's questions and notices, answered from a script.
class Questions : public FrontEndProvider {
 public:
  int ShowMessageDialog(const char* text, int) override {
    asked.emplace_back(text);
    return confirm;
  }
  int AskThreeWay(const char* text) override {
    asked.emplace_back(text);
    pausedWhenAsked.push_back(AnimationsPaused());
    return threeWay.empty() ? 0 : Take();
  }
  int ShowNotice(const std::string& text) override {
    asked.push_back(text);
    return 1;
  }
  int ShowRoundDialog(int which) override {
    dialogs.push_back(which);
    return 0;
  }
  int Take() {
    const int a = threeWay.front();
    threeWay.erase(threeWay.begin());
    return a;
  }
  std::vector<std::string> asked;
  std::vector<int> threeWay, dialogs;
  std::vector<bool> pausedWhenAsked;
  int confirm = 0;
};

// The game's state for the saved-game files; `fail` refuses it.
class SavedState : public GameProvider {
 public:
  int SaveGameState(std::vector<uint8_t>& out) override {
    if (fail) return 1;
    out.assign(64, 7);
    // The game's golfer to play as the real state would keep it.
    savedToPlay = CurrentGame() ? CurrentGame()->state.currentPlayer : -1;
    return 0;
  }
  bool fail = false;
  int savedToPlay = -1;
};

// A stroke-play round of people at the first shot of a hole, with the whole in-round interface built and open.
class SetUpPictures : public roundtest::RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    Facts().sizeSetting = 0;  // 640 x 480
    setwindow(&DisplayWindow);  // as the program's: text colours are made for the display's depth
    BlitImage(RoleImage(kRoleErase), MARect{0, 0, kW, kH}, DrawnImage(), MARect{0, 0, kW, kH});
    Folders().ui640 = PathRecord{};
    std::snprintf(Folders().ui640.drive, sizeof Folders().ui640.drive, "c:");
    PathSetDirectory(&Folders().ui640, "|DATA|UI640");
    // The golfer pictures below the data folder; the lists' pieces in the menus' archive.
    Folders().data = Folders().menus = Folders().ui640;
    PathSetDirectory(&Folders().data, "|DATA");
    PathSetDirectory(&Folders().menus, "|DATA|MENUS");
    // What earlier rounds of the program leave behind; the wind's arrow wobbles by the scene's random numbers.
    Svc().scene->SeedRandom15(1);
    GameUIManager() = TGameUIManager{};
    AggrSafeChoice() = kChoiceNone;
    Tips().Reset();
    ShotMeter = ShotMeterValues{};
    ShotRiskValue = 0;
    TMA_EventHandlerList::rememberedX = TMA_EventHandlerList::rememberedY = -1;
    questions_.SuppressDialogs(false);
    Svc().frontEnd = &questions_;
    Svc().game = &state_;
    std::filesystem::remove_all(roundtest::Installation() + "/SAVEGAME");
    SetSavedGameFolder("C:\\SAVEGAME");
    ASSERT_TRUE(balltest::makeGround(60, 300, 0x10));
    WNDCLASSA cls{};
    cls.lpfnWndProc = DefWindowProcA;
    cls.lpszClassName = "SetUpGolf";
    RegisterClassA(&cls);
    GolfMainWindow = CreateWindowExA(0, "SetUpGolf", "golf", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(GolfMainWindow);
    GolfMainWindow = nullptr;
    DestroyGameUI();
    // The round's choices and its wind stay with this test.
    AggrSafeChoice() = kChoiceNone;
    DeleteWindGenerators();
    BallSetWind(0, 0);
    FontFreeStandardSet();
    FreeGameUIShapes();
    Svc().frontEnd = nullptr;
    Svc().game = nullptr;
    RoundPictures::TearDown();
  }
  // `golfersMade` runs once the golfers are in place, before the interface is built.
  void StartRound(int mode, int golfers, const std::function<void()>& golfersMade = {}) {
    ASSERT_EQ(CreateGame(mode), 1);
    g_ = CurrentGame();
    g_->roundRunning = 1;
    g_->SetOptionField(0, 1);  // a steady moderate wind
    g_->SetupWind();
    // The heading follows the view's seed, which earlier tests leave behind.
    g_->windHeading = 0x6000;
    BallSetWind(g_->windSpeed, g_->windHeading);
    static const char* const kNames[4] = {"Ada", "Tom", "Kim", "Lou"};
    // The golfers tee off from the game's tee.
    g_->teePosition = Vector3{0.0f, -100.0f, 0.0f};
    for (int s = 0; s < golfers; ++s) {
      TPlayer* p = g_->players->GetPlayer(s);
      p->flags |= kGolferTakesPart | kGolferFlag5;
      std::snprintf(p->name, sizeof p->name, "%s", kNames[s]);
      PlaceBallAt(p, g_->teePosition);
    }
    if (golfersMade) golfersMade();
    BuildGameUI();
    ASSERT_TRUE(GameUIBuilt());
    ShowGolferToPlay();
    BeginPersonShot();
    Present();
  }
  void Present() {
    InvalidateRoundView();
    PresentRoundFrame();
  }
  // A chat line being typed is set aside by `act` and taken up again with its text by the next turn; it is then
  // sent, so that the next case types anew.
  static void ExpectChatSetAsideUntilTheNextTurn(TGameChat* chat, const char* what, const std::function<void()>& act) {
    SCOPED_TRACE(what);
    for (const char ch : std::string("wait")) chat->OnChar(static_cast<uint16_t>(ch));
    ASSERT_TRUE(chat->IsEditing());
    act();
    EXPECT_FALSE(chat->IsEditing());
    EXPECT_FALSE(chat->EditShown());
    ShowGolferToPlay();
    EXPECT_TRUE(chat->IsEditing());
    EXPECT_EQ(chat->EditText(), "wait");
    chat->OnChar(13);
  }
  // A key on the bar: it fires the button from the bar's idle pass once its click has sounded.
  static void PressBarKey(TMenuBarADV* bar, uint16_t code) {
    bar->controls.OnChar(code);
    bar->controls.OnKeyUp(code);
    bar->controls.OnIdle();
    MSG fire;
    while (PeekMessageA(&fire, nullptr, kControlFireMessage, kControlFireMessage, PM_REMOVE))
      DispatchControlFire(fire.wParam, fire.lParam);
  }
  // The golfers' strokes on the hole in play taken off again, and none holed out (the next game keeps the golfers).
  void ClearHole(int golfers) {
    for (int s = 0; s < golfers; ++s) {
      TPlayer* p = g_->players->GetPlayer(s);
      p->SetHoleStrokes(g_->state.round, g_->state.hole, 0, 0);
      p->holedOut = 0;
    }
  }
  void Click(int16_t x, int16_t y) {
    TMA_EventHandlerList* list = CurrentHandlerList();
    list->OnMouseDown(x, y, 0);
    list->OnMouseUp(x, y, 0);
    Present();
  }
  // The club pop-up opened by its handle and the irons' group pressed: the irons' list (null when none opened).
  TGameListBoxADV* ClickOpenTheIrons() {
    int32_t x = 0, y = 0;
    if (!ClubBarPoint(kClubPartHandle, &x, &y)) return nullptr;
    Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
    if (!ClubBarPoint(2, &x, &y)) return nullptr;
    Click(static_cast<int16_t>(x), static_cast<int16_t>(y));
    return OpenClubList();
  }
  // The settings bar over the shot controls (the options list's button holds their corner), owned by the list.
  void BuildBar() {
    bar_ = new TSettingsUI;
    // The toggle's picture is drawn from the options list's place (the shot anchor less 250, 24): this puts it
    // at the panel's top-left corner, 60 pixels up.
    ASSERT_EQ(bar_->Build(kW - 1 - 250, kH - 61 - 24), 0);
    InRound().list->AddHandler(bar_);
  }
  std::vector<uint32_t> Posted() {
    std::vector<uint32_t> ids;
    MSG m;
    while (PeekMessageA(&m, GolfMainWindow, kGolfWindowMessage, kGolfWindowMessage, PM_REMOVE))
      ids.push_back(static_cast<uint32_t>(m.wParam));
    return ids;
  }
  Questions questions_;
  SavedState state_;
  TGame* g_ = nullptr;
  TSettingsUI* bar_ = nullptr;
};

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
// played adds nothing (not "(-3)" on the first tee), and the card is left as it was.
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
  // The hole in play counts once the golfer has holed out; then the shot in hand is counted with it.
  struct Case {
    uint32_t strokes;
    bool inPlay, holed;
    int activeToPar;  // what the active golfer's line reads, less par when the hole counts
  } const cases[] = {{0, true, false, 0}, {0, false, false, 0}, {2, true, true, 3}, {2, false, true, 2},
                     {1, true, true, 2},  {2, true, false, 0},  {1, true, false, 0}};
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

// The round's scene with the view's own overlay, sized to the screen, for as long as it lives. The hole's interface
// goes with it, as a hole's release takes both: the areas it keeps from the view are given back to this scene's
// overlay, not left in it for the next test.
struct OverlayScene : SceneProvider {
  OverlayScene() : before(Svc().scene) {
    Svc().scene = this;
    SizeGolfViewImages(kW, kH);
  }
  ~OverlayScene() override {
    DestroyGameUI();
    Svc().scene = before;
  }
  Image16 GolfViewOverlay() override { return ::GolfViewOverlay(); }
  SceneProvider* const before;
};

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
// shot controls stand with their swing made; otherwise it shows the stroke just played.
TEST_F(SetUpPictures, TheShotLabelCountsTheNextStrokeOnceTheSwingIsMade) {
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  ASSERT_NE(PowerMeter, nullptr);
  TPlayer* p = g_->players->GetPlayer(0);
  ASSERT_EQ(p->AddHoleScore(g_->state.round, g_->state.hole, 2, 0), kRecordOk);
  TMA_EventHandlerList* const round = CurrentHandlerList();
  TMA_EventHandlerList other;
  const struct {
    bool roundOnTop, swung;
    const char* label;
  } cases[] = {{true, false, "Shot 3"}, {false, false, "Shot 2"}, {false, true, "Shot 3"}, {true, true, "Shot 3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.roundOnTop << c.swung);
    CurrentHandlerList() = c.roundOnTop ? round : &other;
    PowerMeter->shotComputed = c.swung;
    HolePanel->RefreshShotLabel();
    EXPECT_EQ(HolePanel->shotLabel, c.label);
  }
  CurrentHandlerList() = round;
  PowerMeter->shotComputed = false;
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

// A file of the installation put out of the program's reach while it lives (names are matched in any case, as the
// drive does).
class HiddenFile {
 public:
  HiddenFile(const std::string& folder, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(roundtest::Installation() + "/" + folder))
      if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) path_ = e.path();
    EXPECT_FALSE(path_.empty()) << folder << "/" << name;
    if (!path_.empty()) std::filesystem::rename(path_, path_.string() + ".away");
  }
  ~HiddenFile() { Restore(); }
  void Restore() {
    if (!path_.empty() && std::filesystem::exists(path_.string() + ".away"))
      std::filesystem::rename(path_.string() + ".away", path_);
  }
  void Hide() {
    if (!path_.empty() && std::filesystem::exists(path_)) std::filesystem::rename(path_, path_.string() + ".away");
  }

 private:
  std::filesystem::path path_;
};

// White pixels (the speed line's colour) in a rectangle of the drawn screen.
int WhitePixels(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  int white = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kW); ++x)
      white += reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x] == 0xFFFF;
  return white;
}

// Without the arrows' file the wind indicator still tells the speed; nothing is reported.
TEST_F(SetUpPictures, NoWindArrowsDrawTheSpeedAlone) {
  HiddenFile arrows("DATA/UI640", "wind.fsh");
  StartRound(kModeStroke, 1);
  ASSERT_NE(WindIndicator, nullptr);
  for (const uint8_t* a : WindIndicator->arrows) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(WindIndicator->speedLine, WindSpeedLine(g_->windSpeed));
  EXPECT_GT(WhitePixels(WindIndicator->dirty), 20) << "the speed line";
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
}

// The indicator is shown again at every re-show, even when it could not be built (nothing happens then), and its
// erase in any sector, the first too, puts the view back and marks the area for the screen, so no arrow stays.
TEST_F(SetUpPictures, TheWindIndicatorShowsWhenItCanAndErasesInEverySector) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* built = WindIndicator;
  ASSERT_NE(built, nullptr);
  WindIndicator = nullptr;
  SetWindIndicatorVisible(0);
  SetWindIndicatorVisible(1);
  WindIndicator = built;
  const MARect r = built->dirty;
  const auto differing = [&r] {
    const WindowDesc* drawn = DrawnImage()->window;
    const WindowDesc* back = RoleImage(kRoleErase)->window;
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        n += reinterpret_cast<const uint16_t*>(drawn->pixels + y * drawn->rowbytes)[x] !=
             reinterpret_cast<const uint16_t*>(back->pixels + y * back->rowbytes)[x];
    return n;
  };
  for (int sector : {0, 5}) {
    built->sector = sector;
    built->Draw(0);
    EXPECT_GT(differing(), 0) << sector;
    ClearDirtyRects();
    built->Erase(0);
    EXPECT_EQ(differing(), 0) << sector;
    EXPECT_GT(DisplayMgr().dirtyCount, 0) << sector;
  }
}

// The drawn screen's pixels over a rectangle.
std::vector<uint16_t> ScreenPixels(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  std::vector<uint16_t> out;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) out.push_back(reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]);
  return out;
}

// Over the full panel (a person to play) the indicator takes its last arrow and speed away before it draws: drawn
// with another sector and speed it shows exactly what it shows drawn on the clean view, nothing of the last picture.
TEST_F(SetUpPictures, OverTheFullPanelTheWindIndicatorErasesItsLastPictureFirst) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  ASSERT_TRUE(InRound().shotUI && InRound().shotUI->userWord);
  wind->sector = 3;
  g_->windSpeed = 7;
  wind->Draw(0);
  const std::vector<uint16_t> first = ScreenPixels(wind->dirty);
  wind->sector = 12;
  g_->windSpeed = 23;
  wind->Draw(0);
  const std::vector<uint16_t> over = ScreenPixels(wind->dirty);
  wind->Erase(0);
  wind->Draw(0);
  EXPECT_EQ(over, ScreenPixels(wind->dirty));
  EXPECT_NE(over, first);
}

// Over the full panel the periodic update draws the arrow of the new sector and the new speed at once, as a fresh
// drawing shows them, without waiting for the whole screen's next drawing.
TEST_F(SetUpPictures, AtItsRedrawTimeTheWindIndicatorDrawsItsNewPictureAtOnce) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  ASSERT_TRUE(InRound().shotUI && InRound().shotUI->userWord);
  wind->Draw(0);
  const std::vector<uint16_t> before = ScreenPixels(wind->dirty);
  // The view now looks the other way: the arrow turns half a turn.
  g_->windHeading = static_cast<uint16_t>(g_->windHeading + 0x8000);
  wind->nextRedraw = timeGetTime();
  wind->OnIdle();
  const std::vector<uint16_t> updated = ScreenPixels(wind->dirty);
  EXPECT_NE(updated, before);
  wind->Erase(0);
  wind->Draw(0);
  EXPECT_EQ(ScreenPixels(wind->dirty), updated);
}

// Over the reduced panel the periodic update draws the whole shot group: the panel's picture comes back around the
// indicator, not only the indicator's own area.
TEST_F(SetUpPictures, AtItsRedrawTimeOverTheReducedPanelTheWindIndicatorDrawsTheWholeGroup) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  TShotUIManager* shot = InRound().shotUI;
  ASSERT_TRUE(wind && shot);
  shot->SetUserWord(0);
  shot->LayoutControls();
  ASSERT_TRUE(shot->flags & kHandlerShown);
  ASSERT_TRUE(wind->flags & kHandlerShown);
  // The group's area below the indicator, the view put back there.
  const MARect below{shot->left, std::max(shot->top, wind->dirty.bottom), shot->right, shot->bottom};
  ASSERT_LT(below.top, below.bottom);
  BlitImage(DrawnImage(), below, RoleImage(kRoleErase), below);
  const std::vector<uint16_t> wiped = ScreenPixels(below);
  wind->nextRedraw = timeGetTime();
  wind->OnIdle();
  EXPECT_NE(ScreenPixels(below), wiped) << "the panel drawn again";
}

// A new showing of the interface (a later build) shows the indicator, and redrawing the shot controls redraws it even
// while their panel is away (a computer golfer plays): the arrow and speed are on the screen.
TEST_F(SetUpPictures, TheInterfacesReShowingShowsTheWindAndTheShotControlsRedrawDrawsIt) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  EndTurnWithoutShot();
  Present();
  ASSERT_FALSE(wind->flags & kHandlerShown) << "hidden with the shot controls";
  BuildGameUI();
  EXPECT_TRUE(wind->flags & kHandlerShown);
  ASSERT_FALSE(InRound().shotUI->flags & kHandlerShown);
  // The view without the indicator, then the shot controls redrawn over it.
  BlitImage(DrawnImage(), wind->dirty, RoleImage(kRoleErase), wind->dirty);
  ASSERT_EQ(WhitePixels(wind->dirty), 0);
  RedrawShotControls();
  EXPECT_GT(WhitePixels(wind->dirty), 20) << "the speed line";
}

// A golfer picture that does not load ends the loading of the pictures there, quietly: the golfers after it have
// none although theirs are on the disk, and the panel draws without them.
TEST_F(SetUpPictures, AMissingGolferPictureStopsThePicturesQuietly) {
  HiddenFile senior("DATA/PICS", "senior.fsh");
  StartRound(kModeStroke, 3, [this] { g_->players->GetPlayer(1)->model = 19; });  // a senior's picture
  ASSERT_NE(HolePanel, nullptr);
  EXPECT_TRUE(HolePanel->HasGolferPicture(0));
  EXPECT_FALSE(HolePanel->HasGolferPicture(1));
  EXPECT_FALSE(HolePanel->HasGolferPicture(2));
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
  EXPECT_EQ(HolePanel->names[2], "Kim");
}

// A panel font that does not load is told as error 7, once, and the round goes on: the panel keeps its pieces and
// its texts, and the shot controls take the swing.
TEST_F(SetUpPictures, APanelFontThatDoesNotLoadIsToldAndTheRoundGoesOn) {
  HiddenFile font("DATA/FONTS", "Hal8b.ffn");
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  EXPECT_EQ(HolePanel->fontError, 1);
  EXPECT_TRUE(HolePanel->HasGolferPicture(0));
  EXPECT_EQ(HolePanel->shotLabel, "Shot 1");
  EXPECT_TRUE(AwaitingSwing());
  Present();
  // The standard fonts and the help texts share that font and tell of it too; a panel alone tells it once. The
  // help texts' shared font is loaded as the front end leaves it (before the file went), whatever ran before.
  font.Restore();
  { const THelpTextMixin warm(0); }
  font.Hide();
  winapi::testing::TakeMessageBoxes();
  {
    CHoleNumParGfx panel;
    EXPECT_EQ(panel.fontError, 1);
    EXPECT_EQ(panel.names[0], "Ada");
  }
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ErrorText(7));
}

// The panel's hole label, shot label and par are its three text-button children, which carry the texts it draws;
// the driving range has no par button.
TEST_F(SetUpPictures, TheHolePanelsLabelsAreItsTextButtons) {
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  Present();
  ASSERT_NE(HolePanel->holeButton, nullptr);
  ASSERT_NE(HolePanel->shotButton, nullptr);
  ASSERT_NE(HolePanel->parButton, nullptr);
  EXPECT_EQ(HolePanel->holeButton->Text(), HolePanel->holeLabel);
  EXPECT_EQ(HolePanel->shotButton->Text(), "Shot 1");
  EXPECT_EQ(HolePanel->parButton->Text().rfind("Par ", 0), 0u) << HolePanel->parButton->Text();
  // Each label stands inside the panel's rectangle.
  for (const TTextButtonADV* b : {HolePanel->holeButton, HolePanel->shotButton, HolePanel->parButton}) {
    EXPECT_GE(b->anchorX, HolePanel->left);
    EXPECT_LT(b->anchorX, HolePanel->right);
  }
  CHoleNumParGfx range;
  EXPECT_NE(range.holeButton, nullptr);
  g_->mode = kModeDrivingRange;
  CHoleNumParGfx rangePanel;
  EXPECT_NE(rangePanel.holeButton, nullptr);
  EXPECT_NE(rangePanel.shotButton, nullptr);
  EXPECT_EQ(rangePanel.parButton, nullptr);
  g_->mode = kModeStroke;
}

// The tips button comes alive when a draw is offered: its animation steps through its frames on the clock while it
// lives, and stops when the offer goes.
TEST_F(SetUpPictures, TheLiveTipsButtonAnimates) {
  StartRound(kModeStroke, 1);
  TZarvotipBtn* button = Tips().button;
  ASSERT_NE(button, nullptr);
  const auto framesSeen = [button](int passes) {
    std::vector<int> frames{button->animation.Frame()};
    for (int i = 0; i < passes; ++i) {
      Sleep(60);
      button->OnIdle();
      if (frames.back() != button->animation.Frame()) frames.push_back(button->animation.Frame());
    }
    return frames;
  };
  EXPECT_EQ(Tips().inactive, 1);
  EXPECT_EQ(framesSeen(10).size(), 1u) << "still while nothing is offered";
  Tips().randomPick = 2;
  Tips().OnDrawChosen();
  ASSERT_EQ(Tips().inactive, 0);
  // A frame every 120 ms, 1 to 7 and round again.
  EXPECT_EQ(framesSeen(20), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4}));
  Tips().ClearTipOffer();
  Tips().UpdateTipButton();
  EXPECT_EQ(Tips().inactive, 1);
  EXPECT_EQ(framesSeen(10).size(), 1u) << "stopped with the offer";
}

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
               {kKeyDown, "Rotate view"}, {kKeyDown, swingText.c_str()}, {kKeyDown, swingText.c_str()}};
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
  for (int i = 0; i < 7; ++i) InRoundOnCommand(kKeyDown);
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

// The star golfer's aggressive choice puts it on a charge (its animation flag: the longer streak); the safe choice,
// the choice's reset and any other golfer leave it off.
TEST_F(SetUpPictures, TheStarGolfersAggressiveChoicePutsItOnACharge) {
  struct Case {
    int32_t model;
    std::vector<int32_t> choices;  // 0: the choice is reset
    bool onCharge;
  };
  const Case cases[] = {
      {17, {kChoiceAggressive}, true},
      {17, {kChoiceAggressive, kChoiceSafe}, false},
      {17, {kChoiceAggressive, 0}, false},
      {3, {kChoiceAggressive}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    StartRound(kModeStroke, 1, [&] { g_->players->GetPlayer(0)->model = c.model; });
    TPlayer* p = g_->players->GetPlayer(0);
    ASSERT_EQ(GolferToPlay(), p);
    for (int32_t choice : c.choices) {
      if (choice) ApplyAggrSafeChoice(choice);
      else ResetAggrSafeChoice();
    }
    EXPECT_EQ(p->GetAnimationFlag(), c.onCharge);
    DestroyGameUI();
    AggrSafeChoice() = kChoiceNone;
  }
}

// A click on the safe or aggressive button plays one sound, the choice's (menu sound 1), and only with the focus; while
// a modal dialog runs the buttons take no click.
TEST_F(SetUpPictures, TheSafeAndAggressiveButtonsClickWithOneSound) {
  StartRound(kModeStroke, 1);
  struct Sounds : SoundProvider {
    std::vector<int> played;
    uint32_t PlayMenuSound(int index) override {
      played.push_back(index);
      return 1;
    }
  } sound;
  const Services saved = Svc();
  Services services = saved;
  services.sound = &sound;
  InstallServices(services);
  const uint8_t settings = SoundSettings();
  SoundSettings() = 0x1F;
  TBallAggrSafeRadioBtn* buttons[2] = {nullptr, nullptr};
  for (uint32_t i = 0; MA_EventHandler* e = InRound().shotUI->list.At(i); ++i)
    if (auto* b = dynamic_cast<TBallAggrSafeRadioBtn*>(e)) buttons[b->buttonId == kChoiceSafe ? 0 : 1] = b;
  ASSERT_NE(buttons[0], nullptr);
  ASSERT_NE(buttons[1], nullptr);
  const struct {
    int which;
    bool focus, modal;
    int taken;
    std::vector<int> sounds;
    int32_t choice;
  } cases[] = {{0, true, false, 1, {1}, kChoiceSafe},
               {1, true, false, 1, {1}, kChoiceAggressive},
               {0, false, false, 0, {}, kChoiceNone},
               {1, true, true, 0, {}, kChoiceNone}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.which << c.focus << c.modal);
    AggrSafeChoice() = kChoiceNone;
    TBallAggrSafeRadioBtn* b = buttons[c.which];
    b->Draw(0);
    // A point on the button's own pixels.
    int16_t x = -1, y = -1;
    for (int32_t py = b->top; py < b->bottom && x < 0; ++py)
      for (int32_t px = b->left; px < b->right && x < 0; ++px)
        if (b->HitTest(static_cast<int16_t>(px), static_cast<int16_t>(py))) x = static_cast<int16_t>(px), y = static_cast<int16_t>(py);
    ASSERT_GE(x, 0);
    b->SetFlags(kHandlerFocus, c.focus ? 1 : 0);
    ModalDialogFlag() = c.modal ? 1 : 0;
    sound.played.clear();
    EXPECT_EQ(b->OnMouseUp(x, y, 0), c.taken);
    ModalDialogFlag() = 0;
    EXPECT_EQ(sound.played, c.sounds);
    EXPECT_EQ(AggrSafeChoice(), c.choice);
  }
  SoundSettings() = settings;
  InstallServices(saved);
  AggrSafeChoice() = kChoiceNone;
}

// The refresh after a game event: the golfer's own view is set up again (the dynamic camera placed anew unless flagA
// keeps it), the golfer at address hidden for the dynamic camera without flagA or with flagB, and the screen laid out
// again.
TEST_F(SetUpPictures, TheRefreshSetsTheViewUpAndShowsTheGolferByItsFlags) {
  StartRound(kModeStroke, 1);
  TPlayer* p = g_->players->GetPlayer(0);
  const struct {
    bool dynamic;
    int flagA, flagB;
    bool shown, turnKept;
  } cases[] = {{false, 0, 0, true, true},  {true, 0, 0, false, false}, {true, 1, 0, true, true},
               {false, 0, 1, false, true}, {true, 1, 1, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dynamic << c.flagA << c.flagB);
    if (c.dynamic) p->viewChoices |= kDynamicCameraBit;
    else p->viewChoices &= ~kDynamicCameraBit;
    EXPECT_EQ(GameDynamicCamera(), c.dynamic);
    g_->viewPlacement.keepCamera = !c.turnKept;
    const int layouts = ScreenLayoutsDone();
    UpdateGameUI(0, c.flagA, c.flagB, 0);
    ASSERT_NE(InRound().golfer, nullptr);
    EXPECT_EQ((InRound().golfer->flags & kHandlerShown) != 0, c.shown);
    EXPECT_EQ(g_->viewPlacement.keepCamera, c.turnKept) << "the view's set-up keeps its camera";
    EXPECT_EQ(ScreenLayoutsDone(), layouts + 1);
  }
  p->viewChoices &= ~kDynamicCameraBit;
}

// A later build shows the golfer at address, unless the dynamic camera shows the golfer from its own place; the
// hole's end gives the screen back to the golfer's own view.
TEST_F(SetUpPictures, ALaterBuildHidesTheGolferForTheDynamicCameraAndTheEndGivesTheMainViewBack) {
  StartRound(kModeStroke, 1);
  TPlayer* p = g_->players->GetPlayer(0);
  for (bool dynamic : {false, true}) {
    SCOPED_TRACE(dynamic);
    if (dynamic) p->viewChoices |= kDynamicCameraBit;
    else p->viewChoices &= ~kDynamicCameraBit;
    BuildGameUI();
    ASSERT_NE(InRound().golfer, nullptr);
    EXPECT_EQ((InRound().golfer->flags & kHandlerShown) != 0, !dynamic);
  }
  p->viewChoices &= ~kDynamicCameraBit;
  CurrentMainView = &FollowView;
  DestroyGameUI();
  EXPECT_EQ(CurrentMainView, &MainView);
}

// The golf library reaches the round's interface through the provider the program installs, for one test.
class RoundAsInstalled {
 public:
  RoundAsInstalled() : kept_(Svc().round) { Svc().round = &InRoundProvider(); }
  ~RoundAsInstalled() { Svc().round = kept_; }
  RoundAsInstalled(const RoundAsInstalled&) = delete;
  RoundAsInstalled& operator=(const RoundAsInstalled&) = delete;

 private:
  RoundInterfaceProvider* kept_;
};

// A computer golfer's own decision ends in the same animation toward the aim it chose; a decision that is not to be
// shown (the meter's re-plan, a prediction alone) presents nothing.
TEST_F(SetUpPictures, AComputerGolfersOwnTurnAnimatesTheAimItChose) {
  const RoundAsInstalled installed;
  StartRound(kModeStroke, 1, [this] { ASSERT_EQ(g_->players->SetComputer(0, true), kRecordOk); });
  TPlayer* p = g_->players->GetPlayer(0);
  ASSERT_TRUE(p->IsComputer());
  ASSERT_EQ(GolferToPlay(), p);
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show);
    AimPoint = Vector3{p->ball.position.x + 60.0f, p->ball.position.y + 120.0f, p->ball.position.z};
    const Vector3 before = AimPoint;
    const uint32_t frames = AimFramesPresented;
    AimRecord aim;
    ResetAimRecord(&aim);
    aim.stage = 2;
    aim.showAim = show;
    ComputerGolferPlay(&aim);
    EXPECT_EQ(AimFramesPresented - frames, show ? static_cast<uint32_t>(kShowAimSteps) : 0u);
    if (show) {
      EXPECT_EQ(AimPoint.x, aim.aimPoint.x);
      EXPECT_EQ(AimPoint.y, aim.aimPoint.y);
    } else {
      EXPECT_EQ(AimPoint.x, before.x);
      EXPECT_EQ(AimPoint.y, before.y);
    }
  }
}

// The safe choice shows the planner's aim as an animation: the aim swings from the golfer's to the planner's in
// presented steps and ends on the planner's aim.
TEST_F(SetUpPictures, TheSafeChoiceAnimatesTheAimToThePlannersInPresentedSteps) {
  StartRound(kModeStroke, 1);
  TPlayer* p = g_->players->GetPlayer(0);
  ASSERT_EQ(GolferToPlay(), p);
  // The golfer aims well off to the side first, so the plan turns the aim.
  AimPoint = Vector3{p->ball.position.x + 60.0f, p->ball.position.y + 120.0f, p->ball.position.z};
  const Vector3 golfersAim = AimPoint;
  const uint32_t frames = AimFramesPresented;
  ApplyAggrSafeChoice(kChoiceSafe);
  EXPECT_EQ(AimFramesPresented - frames, static_cast<uint32_t>(kShowAimSteps));
  EXPECT_EQ(AimPoint.x, ShotAimPoint.x);
  EXPECT_EQ(AimPoint.y, ShotAimPoint.y);
  EXPECT_TRUE(golfersAim.x != ShotAimPoint.x || golfersAim.y != ShotAimPoint.y) << "the planner aims elsewhere";
  AggrSafeChoice() = kChoiceNone;
}
