#include "roundui/shotcontrols.h"

#include "scene/animlist.h"

#include <new>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "frontend/calibration.h"
#include "golf/golfmsg.h"
#include "golf/player.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/roundview.h"
#include "roundui/settingsbar.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "scene/golfdraw.h"
#include "roundui/uishapes.h"
#include "roundui/windind.h"
#include "scene/golfview.h"

namespace {

// The meter's centre lies up and left of the anchor by this much at 640 x 480 (scaled with the panel's art, not
// the screen: a larger screen shows the same panel), left of the wind indicator and the distance panel.
constexpr int32_t kMeterOffsetX = 150, kMeterOffsetY = 78, kMeterRadius = 60;

int32_t Scaled(int32_t v) {
  int32_t width = 0, height = 0;
  GameUILayoutScreen(&width, &height);
  return v * width / 640;
}

}  // namespace

int CreateSettingsBar(TShotUIManager* group) {
  // The toggle stands just left of the panel's bottom-left corner, and the bar opens leftwards along the bottom of
  // the view, where nothing else of the round is drawn.
  const MARect panel = FrameRectAt(GameUIFrame(kShapePanelBack, 1), group->anchorX, group->anchorY);
  // The toggle's picture at the origin: where its hot spot puts it.
  const MARect toggle = FrameRectAt(GameUIFrame(kShapeSettings, 1), 0, 0);
  auto* bar = new (std::nothrow) TSettingsUI;
  if (!bar) return ERR_MEMORYFULL;
  if (const int status = bar->Build(panel.left - Scaled(4) - toggle.right, group->anchorY - Scaled(4) - toggle.bottom)) {
    delete bar;
    return status;
  }
  group->settingsBar = bar;
  return group->AddHandler(bar);
}

int CreateShotControlMembers(TShotUIManager* group) {
  MA_EventHandler* bar = CreateClubBar(group->anchorX, group->anchorY);
  if (!bar) return ERR_MEMORYFULL;
  group->clubBar = bar;
  if (const int16_t status = group->AddHandler(bar)) return status;
  auto* meter = new (std::nothrow) TPowerMeterUI;
  if (!meter) return ERR_MEMORYFULL;
  meter->Layout(group->anchorX - Scaled(kMeterOffsetX), group->anchorY - Scaled(kMeterOffsetY), Scaled(kMeterRadius));
  meter->PlaceStartButton(group->anchorX, group->anchorY);
  // The meter is this machine's person's to work while shot input is allowed and no synchronised step waits.
  meter->usable = [] { return PersonToPlay() && GameUIManager().shotInputAllowed && !NetworkStepWaiting(); };
  // A swing may start only in the turn's pre-shot state of a person's shot.
  meter->mayStart = [] {
    return AwaitingSwing() && GameUIManager().inputEnabled && GetGolfStatus() == kGolfShotBegins;
  };
  meter->parent = group;
  // A swing pressed before the list's idle pass has laid the arc out for the ball's new place would fly the last
  // shot's line and risk.
  meter->prepare = [] {
    if (TargetingArcEventHandler* arc = CurrentTargetingHandler) arc->FollowShot();
  };
  meter->computeShot = [](TPowerMeterUI* m) {
    if (TPlayer* p = GolferToPlay()) ComputeGolferShot(m, p);
  };
  meter->launch = [] { FinishPersonShot(); };
  group->powerMeter = meter;
  if (const int16_t status = group->AddHandler(meter)) return status;
  // The mouse swing's calibration panel lives with the meter and shows on request; the swing reads the sensitivity
  // kept as preference 8.
  LoadSwingSensitivity();
  if (!CalibrationPanel) new (std::nothrow) CAnalogCalibrationDialog;
  if (CalibrationPanel) {
    CalibrationPanel->redrawMeter = [] {
      if (PowerMeter) PowerMeter->Redraw();
    };
    CalibrationPanel->redrawRound = [] {
      if (InRound().list) InRound().list->DrawAll(0);
      InvalidateRoundView();
    };
    CalibrationPanel->holdScene = [](bool hold) {
      static bool wasPaused = false;
      if (hold) {
        wasPaused = AnimationsPaused();
        SetAnimationsPaused(true);
      } else {
        SetAnimationsPaused(wasPaused);
      }
    };
    if (const int16_t status = group->AddHandler(CalibrationPanel)) return status;
  }
  group->settingsPopup = CreateSettingsPopList(group->anchorX, group->anchorY);
  group->liePopup = CreateLiePopList(group->anchorX, group->anchorY);
  for (MA_EventHandler* h : {group->settingsPopup, group->liePopup}) {
    if (!h) return ERR_MEMORYFULL;
    if (const int16_t status = group->AddHandler(h)) return status;
  }
  if (const int status = CreateSettingsBar(group)) return status;
  if (const int status = CreateShotButtons(group)) return status;
  if (!LiePanel) LiePanel = new (std::nothrow) TShotLieInfoUI;
  if (!DistancePanel) DistancePanel = new (std::nothrow) TShotDistInfoUI;
  for (MA_EventHandler* h : {static_cast<MA_EventHandler*>(LiePanel), static_cast<MA_EventHandler*>(DistancePanel)}) {
    if (!h) return ERR_MEMORYFULL;
    if (const int16_t status = group->AddHandler(h)) return status;
  }
  LiePanel->anchorX = DistancePanel->anchorX = group->anchorX;
  LiePanel->anchorY = DistancePanel->anchorY = group->anchorY;
  LiePanel->Update(0);
  DistancePanel->Update(0);
  // The indicator is a member when it could be made.
  if (CreateWindIndicator(group->anchorX, group->anchorY) == 0 && WindIndicator)
    if (const int16_t status = group->AddHandler(WindIndicator)) return status;
  return 0;
}

void ComputeGolferShot(TPowerMeterUI* meter, TPlayer* golfer) {
  golfer->KeepRecordBeforeShot();
  golfer->viewTurnBeforeShot = MainViewTurn;
  const Vector3 eye{MainView.cameraX, MainView.cameraZ, MainView.heightTerm};
  ComputeShotFromSwing(meter, &golfer->ball, golfer, eye, MainView.heading);
}

bool ComputerGolferSwing(float power, float curve, float trajectory) {
  TPowerMeterUI* m = PowerMeter;
  TPlayer* p = GolferToPlay();
  if (!m || !p || m->state != kMeterIdle) return false;
  ActiveGolferRecord = p;
  m->computer = p->IsComputer();
  m->bigAllowance = p->model == 17;
  m->distanceSetting = clubs::DistanceSetting(p);
  m->SetPower(power);
  m->SetCurve(curve);
  m->SetTrajectory(trajectory);
  m->StoreSwingResult();
  // The view looks along the golfer's chosen line as it swings: the launch's spin follows the view's aim.
  SetUpShotView(p->ball.position, ShotAimPoint);
  ComputeGolferShot(m, p);
  return true;
}

bool PopupOpen() { return ClubPopupOpen() || OptionsListOpen(); }

void EnterOnPopup() {
  if (!ChooseFromOpenClubPopup()) ChooseFromOpenOptionsList();
  InvalidateRoundView();
}
