// The aggressive and safe choices, the refresh's view and golfer, the dynamic camera, and the aim a computer golfer
// chose animated.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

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
    // Each step presented, and more while a step or the planned flight is held on the screen.
    if (show) EXPECT_GE(AimFramesPresented - frames, static_cast<uint32_t>(kShowAimSteps));
    else EXPECT_EQ(AimFramesPresented - frames, 0u);
    if (show) {
      EXPECT_EQ(AimPoint.x, aim.aimPoint.x);
      EXPECT_EQ(AimPoint.y, aim.aimPoint.y);
    } else {
      EXPECT_EQ(AimPoint.x, before.x);
      EXPECT_EQ(AimPoint.y, before.y);
    }
  }
}

// The safe choice shows the planner's aim as an animation: the aim swings from where the golfer looks to the
// planner's in presented steps and ends on the planner's aim.
TEST_F(SetUpPictures, TheSafeChoiceAnimatesTheAimToThePlannersInPresentedSteps) {
  StartRound(kModeStroke, 1);
  TPlayer* p = g_->players->GetPlayer(0);
  ASSERT_EQ(GolferToPlay(), p);
  // The golfer aims well off to the side first, so the plan turns the aim.
  AimPoint = Vector3{p->ball.position.x + 60.0f, p->ball.position.y + 120.0f, p->ball.position.z};
  const Vector3 golfersAim = AimPoint;
  const uint32_t frames = AimFramesPresented;
  ApplyAggrSafeChoice(kChoiceSafe);
  EXPECT_GE(AimFramesPresented - frames, static_cast<uint32_t>(kShowAimSteps));
  EXPECT_EQ(AimPoint.x, ShotAimPoint.x);
  EXPECT_EQ(AimPoint.y, ShotAimPoint.y);
  EXPECT_TRUE(golfersAim.x != ShotAimPoint.x || golfersAim.y != ShotAimPoint.y) << "the planner aims elsewhere";
  AggrSafeChoice() = kChoiceNone;
}
