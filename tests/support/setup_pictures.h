// A stroke-play round of people at the first shot of a hole, with the whole in-round interface built and open over a
// stand-in view of a 640 x 480 screen in the demo installation's art: the fixture of the shot set-up's pictures, the
// front end's questions answered from a script, and the round's scene that keeps the view's overlay.
#pragma once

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
#include "roundui/screen_fixture.h"

namespace roundtest {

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

}  // namespace roundtest
