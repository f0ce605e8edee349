// The power meter: the swing's phases (three clicks or the mouse's Pro swing), the needle and its marks, and the
// meter's pictures (ring, wedges, buttons, club icons) drawn over the scene.
#include "roundui/powermeter.h"
#include "roundui/targeting.h"
#include "roundui/shotclock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/gameapp.h"
#include "framework/ui/displaymgr.h"
#include "frontend/calibration.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/mousepointer.h"
#include "golf/aigolfer.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"
#include "golf/predict.h"
#include "mmsystem.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/roundturn.h"
#include "roundui/shotbuttons.h"
#include "roundui/uishapes.h"
#include "windows.h"

TPowerMeterUI* PowerMeter = nullptr;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr uint32_t kTargetSlow = 0x50000;
constexpr uint32_t kTargetMid = 0x3D89D;
constexpr uint32_t kTargetFast = 0x313B1;
constexpr uint16_t kGreen = 0x0FC0, kYellow = 0xEF40, kGuideGrey = 0xBDD7;
// Mark geometry by interface size (0 to 4): inner radius L1 - L2 f, length L3, line width L4.
struct MarkSize {
  float l1, l2, l3;
  int width;
};
constexpr MarkSize kMarkSizes[5] = {{19, 6, 18, 2}, {26, 13, 22, 2}, {26, 13, 22, 3}, {38, 13, 35, 4}, {38, 13, 35, 4}};

const MarkSize& MeterMarkSize() { return kMarkSizes[std::clamp(Facts().sizeSetting, 0, 4)]; }

// The meter's centre lies this far left of the start button's by interface size (0 to 4): the ring's art is drawn
// off the button's centre.
constexpr int32_t kCentreShift[5] = {-2, -3, -4, -6, -6};
constexpr uint32_t kRiskMeterBit = 0x10000, kPuttingCaddieBit = 0x4000;
constexpr int32_t kPlainBodyFrame = 9;

int32_t WholeDegrees(int32_t pos) { return pos / kMeterDegree * kMeterDegree; }

float RiseFactor(int setting) { return setting == 2 ? 1.01f : setting == 1 ? 1.015f : 1.02f; }
float ReturnFactor(int setting) { return setting == 2 ? 0.99f : setting == 1 ? 0.985f : 0.98f; }

uint32_t ScaleSpeed(uint32_t speed, float factor, uint32_t dt) {
  return static_cast<uint32_t>(static_cast<double>(speed) * std::pow(static_cast<double>(factor), static_cast<double>(dt)));
}

// The meter position of a point seen from the meter's centre (screen y grows downward).
int32_t PositionOf(int32_t dx, int32_t dy) {
  const double d = std::atan2(-static_cast<double>(dy), static_cast<double>(dx)) * 65536.0 / (2.0 * 3.14159265358979);
  int32_t pos = kMeterStart - static_cast<int32_t>(std::floor(d));
  while (pos >= 0xC000) pos -= 0x10000;
  while (pos < -0x4000) pos += 0x10000;
  return pos;
}

// `over` laid on `under` at opacity a of 255, channel by channel.
uint16_t Blend565(uint16_t under, uint16_t over, uint32_t a) {
  const auto mix = [a](uint32_t u, uint32_t o) { return (o * a + u * (255 - a)) / 255; };
  const uint32_t r = mix(under >> 11, over >> 11), g = mix((under >> 5) & 63, (over >> 5) & 63),
                 b = mix(under & 31, over & 31);
  return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

void ThickLine(Pixels16& t, float x0, float y0, float x1, float y1, int width, uint16_t colour) {
  const float dx = x1 - x0, dy = y1 - y0;
  const int steps = static_cast<int>(std::max(std::fabs(dx), std::fabs(dy))) + 1;
  for (int i = 0; i <= steps; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(steps);
    // A square brush of the line's width centred on the nearest pixel.
    const int x = static_cast<int>(std::floor(x0 + dx * f + 0.5f));
    const int y = static_cast<int>(std::floor(y0 + dy * f + 0.5f));
    for (int a = -(width / 2); a <= (width - 1) / 2; ++a)
      for (int b = -(width / 2); b <= (width - 1) / 2; ++b) t.Put(x + a, y + b, colour);
  }
}

}  // namespace

TPowerMeterUI::TPowerMeterUI() : MA_EventHandler(kHandlerEnabled | kHandlerShown, 0, 0, 0, 0) {
  PowerMeter = this;
  ResetValues();
  Layout(60, 60, 54);
}

TPowerMeterUI::~TPowerMeterUI() {
  if (PowerMeter == this) PowerMeter = nullptr;
}

void TPowerMeterUI::ResetValues() {
  fullPower = fullPowerCopy = kMeterFull;
  power = 1.0f;
  curve = 0.0f;
  trajectory = 0.0f;
  accuracyError = 0.0f;
  shotFactorA = shotFactorB = 1.0f;
  ShotMeter.power = power;
  ShotMeter.curve = curve;
  ShotMeter.trajectory = trajectory;
}

float TPowerMeterUI::Allowance() const { return bigAllowance ? 0.09f : 0.05f; }

int32_t TPowerMeterUI::PowerToMeterPos(float p) const {
  float pos;
  if (p > 1.0f)
    pos = static_cast<float>(fullPower) + (p - 1.0f) / Allowance() * 8192.0f;
  else
    pos = static_cast<float>(fullPower) * p;
  return WholeDegrees(static_cast<int32_t>(pos));
}

float TPowerMeterUI::MeterPosToPower(int32_t pos) const {
  if (pos > fullPower)
    return std::min(1.0f + static_cast<float>(pos - fullPower) / 8192.0f * Allowance(), 1.0f + Allowance());
  return static_cast<float>(pos) / static_cast<float>(fullPower);
}

void TPowerMeterUI::SetPower(float p) {
  if (state >= 1) return;
  const float top = 1.0f + Allowance();
  power = p < 0.0f ? 0.0f : p > top ? top : p;
  fullPower = kMeterFull;
  powerPreset = PowerToMeterPos(power);
  power = MeterPosToPower(powerPreset);
  ShotMeter.power = power;
}

void TPowerMeterUI::SetCurve(float value) {
  if (state >= 1) return;
  const playerInfo_s* g = ActiveGolferRecord;
  if (g) {
    const clubs::ClubRecord& r = clubs::GetClubRecord(g->currentClub, static_cast<int>(g->shotType), false);
    value = std::clamp(value, r.curveLow, r.curveHigh);
  }
  curve = value;
  ShotMeter.curve = value;
  curvePreset = 0;
}

bool TPowerMeterUI::SetTrajectory(float t) {
  const playerInfo_s* g = ActiveGolferRecord;
  if (g) t = std::clamp(t, clubs::GetClubTrajectoryLowRange(g), clubs::GetClubTrajectoryHighRange(g));
  const bool changed = t != trajectory;
  trajectory = t;
  ShotMeter.trajectory = t;
  return changed;
}

void TPowerMeterUI::StoreSwingResult() {
  powerMark = PowerToMeterPos(power);
  accuracyMark = 0;
}

bool TPowerMeterUI::ProSwing() const { return ActiveGolferRecord ? ActiveGolferRecord->wordK != 0 : proSwing; }

bool TPowerMeterUI::ShowsClubIcon() {
  if (CalibrationPanel && CalibrationPanel->Shown()) return true;
  if (!ProSwing()) return false;
  if (shotComputed || swingRunning || state != kMeterIdle) return true;
  int16_t x = 0, y = 0;
  MouseGetPosition(&x, &y);
  return HasFocus() && HitStartButton(x, y);
}

bool TPowerMeterUI::UpdateShotClass() {
  const int type = ActiveGolferRecord ? static_cast<int>(ActiveGolferRecord->shotType) : 0;
  const int cls = type == 4 ? 6 : type == 5 ? 4 : type == 6 ? 3 : type == 7 ? 7 : 5;
  const int32_t risk = static_cast<int32_t>(((static_cast<uint32_t>(ShotRiskValue) * 8u) >> 4) + 1u);
  const bool changed = cls != shotClass || risk != riskLevel;
  shotClass = iconClass = cls;
  riskLevel = risk;
  return changed;
}

// ---- the swing --------------------------------------------------------------------------------------------------

bool TPowerMeterUI::Pressed() {
  if (computer) return false;
  const bool button = PollMouseButtons() != 0;
  return button || (GetAsyncKeyState(VK_SPACE) & 0x8000) != 0;
}

void TPowerMeterUI::RunSwing(bool practiceSwing) {
  // Nothing of the round's help or the bar's list stays over the view through the swing.
  if (THelpTextMixin::BoxOwner()) THelpTextMixin::HideHelpText();
  CloseMenuBarPopup();
  // An open pop-up holds the scene still: left open, the shot would be played back on a scene that never moves.
  CloseShotPopups();
  if (prepare) prepare();
  practice = practiceSwing;
  swingRunning = !(practice && !ProSwing());
  // The shot controls stand fresh as the swing starts: what a press or the pointer left over them goes.
  if (parent) {
    parent->Erase(0);
    parent->Draw(0);
  }
  UpdateDisplay();
  // A real swing holds the shot clock for the shot, and ends the aiming: the arc's tag does not stay over the flight.
  if (!practice) {
    if (TShotClockUI* clock = ShotClock()) clock->Stop();
    if (CurrentTargetingHandler) CurrentTargetingHandler->DropArcTag();
  }
  SetThreadPriority(GetCurrentThread(), 15);
  const float savedPower = power, savedCurve = curve, savedTrajectory = trajectory;
  const float ratio = static_cast<float>(MouseSwingSensitivity) / 110.0f;
  sensitivityFactor = 3.0f * ratio * ratio + 0.5f;
  powerMark = accuracyMark = kMeterNone;
  const bool early = pro.earlyPress;
  pro = ProSwingState{};
  pro.earlyPress = early;
  userWord = 0;
  // The round's controls take no input while the swing runs.
  GameUIManager().inputEnabled = 0;
  if (ProSwing()) {
    POINT p{};
    GetCursorPos(&p);
    pro.savedX = p.x, pro.savedY = p.y;
    ShowCursor(FALSE);
    // The arrow the game draws would stand still at the re-centre point through the stroke: it goes too.
    MouseHide();
    pro.centreX = GetSystemMetrics(SM_CXSCREEN) / 2;
    pro.centreY = GetSystemMetrics(SM_CYSCREEN) / 2;
    SetCursorPos(pro.centreX, pro.centreY);
  }
  // A computer golfer swinging on the meter takes the power, curve and trajectory its planner gives the club in hand,
  // unless the computer keeps its set-up; its club and aim stay as they are.
  if (computer && !ComputerChoiceSwitch) {
    TGame* g = CurrentGame();
    TPlayer* golfer = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
    if (golfer && golfer->IsComputer()) {
      const uint8_t inHand = golfer->currentClub;
      const uint32_t shotType = golfer->shotType;
      const Vector3 aimPoint = ShotAimPoint;
      AimRecord aim;
      ResetAimRecord(&aim);
      aim.stage = 2;
      ComputerGolferPlay(&aim);
      golfer->SetClub(inHand);
      golfer->SetShotType(shotType);
      ShotAimPoint = aimPoint;
      power = aim.power, curve = aim.curve, trajectory = aim.trajectory;
    }
  }
  const int type = ActiveGolferRecord ? static_cast<int>(ActiveGolferRecord->shotType) : 0;
  const int club = ActiveGolferRecord ? ActiveGolferRecord->currentClub : 0;
  const bool shortGame = type >= 4 && type <= 6;
  uint32_t target;
  if (distanceSetting == 2 || club == clubs::kPutter)
    target = kTargetSlow;
  else if (shortGame)
    target = distanceSetting == 1 ? kTargetSlow : kTargetMid;
  else
    target = distanceSetting == 1 ? kTargetMid : kTargetFast;
  riseTarget = returnTarget = target;
  speed = kSpeedStart;
  state = kMeterBackswing;
  needle = kMeterStart;
  // The shot controls were drawn whole as the swing started; the meter alone is drawn again only for the panel or
  // the Pro swing's icon (drawn alone over the panels it would cover their texts).
  if ((CalibrationPanel && CalibrationPanel->Shown()) || ProSwing()) Redraw();
  UpdateDisplay();
  lastUpdate = timeGetTime();
  pro.lastSample = lastUpdate;

  // A clock that stands still (virtual time with nothing to move it) is moved on by waiting, so the swing ends.
  uint32_t seen = lastUpdate;
  int still = 0;
  // The person may switch to another program mid-swing: the swing holds where it stands and a Pro swing lets go of
  // the pointer, which is the person's while away (shown, and no longer put back in the middle); on the return the
  // stage is drawn again as it was and the swing goes on from there. A close meanwhile ends it without a shot.
  bool closed = false, pointerOut = false;
  const auto letGoOfPointer = [&] {
    if (!ProSwing()) return;
    ShowCursor(TRUE);
    pointerOut = true;
  };
  const auto serve = [&] {
    switch (ServeInnerLoop("the swing", letGoOfPointer)) {
      case InnerLoopTurn::kClose:
        closed = true;
        // The pointer was let go of already: the swing's end shows it once.
        if (std::exchange(pointerOut, false)) ShowCursor(FALSE);
        break;
      case InnerLoopTurn::kResumed:
        if (std::exchange(pointerOut, false)) {
          ShowCursor(FALSE);
          MouseHide();
          SetCursorPos(pro.centreX, pro.centreY);
        }
        // The time away moves nothing.
        seen = lastUpdate = pro.lastSample = timeGetTime();
        InvalidateRoundView();
        PresentRoundFrame();
        if (parent) parent->Draw(0);
        Redraw();
        UpdateDisplay();
        break;
      case InnerLoopTurn::kGoOn:
        break;
    }
  };
  auto pass = [&] {
    serve();
    if (closed) return;
    Step();
    // A practice swing is part of the golfer's time: its clock counts on, the input flag raised only for its pass.
    if (practice)
      if (TShotClockUI* clock = ShotClock()) {
        uint32_t& input = GameUIManager().inputEnabled;
        const uint32_t was = input;
        input = 1;
        clock->OnIdle();
        input = was;
      }
    const uint32_t now = timeGetTime();
    if (now != seen) {
      seen = now;
      still = 0;
    } else if (++still > 100) {
      Sleep(1);
      still = 0;
    }
  };
  // Escape, or the program being asked to end (its window closed), takes the golfer out of a Pro swing, whose mouse
  // may never move and would otherwise hold the program for ever; a timed swing ends by itself, and ends at once on
  // a quit.
  // A quit posted to the thread (the program told to end from outside) waits in the queue that this loop does not
  // read: it is looked at, and left there for the main loop.
  // A tap of the key (down and up between two looks) counts as well as a key held, and once seen it stays seen; the
  // first look drops a press from before the swing.
  bool out = false, firstLook = true;
  auto wantsOut = [this, &closed, &out, &firstLook] {
    if (out) return true;
    SHORT escape = ProSwing() ? GetAsyncKeyState(VK_ESCAPE) : 0;
    if (std::exchange(firstLook, false)) escape &= static_cast<SHORT>(0x8000);
    out = closed || ProgramClosing() || (escape & 0x8001) != 0;
    return out;
  };
  while (state != kMeterIdle) {
    // Let go of whatever started the swing, then wait for the next press, moving the needle all along.
    while (state != kMeterIdle && Pressed() && !wantsOut()) pass();
    while (state != kMeterIdle && !Pressed() && !wantsOut()) pass();
    if (state == kMeterIdle) break;
    if (wantsOut()) {
      AbandonSwing(savedPower, savedCurve, savedTrajectory);
      return;
    }
    if (ProSwing()) {
      if (!pro.backswingDone) pro.earlyPress = true;
    } else {
      SwingPress();
    }
  }
  if (!ProSwing()) {
    // The accuracy mark as it fell, shown a moment.
    DrawOnDisplayBuffer(
        [](Pixels16& t, void* c) {
          auto* m = static_cast<TPowerMeterUI*>(c);
          m->PaintMark(t, m->accuracyMark, m->accuracyMark == 0 ? kGreen : kYellow, &m->marksRect_);
        },
        this);
    MarkDirty();
    UpdateDisplay();
    Sleep(500);
    // The presses that made the swing choose nothing after the shot: only a press while the ball flies keeps the
    // after-shot menu up for the person (and its countdown long).
    if (!computer) FlushInput();
  } else {
    FlushInput();
    SetCursorPos(pro.savedX, pro.savedY);
    ShowCursor(TRUE);
    MouseShow();
    Redraw();
  }
  if (!practice) {
    if (launch) launch();
  } else {
    FlushInput();
  }
  power = savedPower;
  curve = savedCurve;
  trajectory = savedTrajectory;
  ShotMeter.power = power;
  ShotMeter.curve = curve;
  ShotMeter.trajectory = trajectory;
  shotComputed = false;
}

void TPowerMeterUI::AbandonSwing(float savedPower, float savedCurve, float savedTrajectory) {
  SetThreadPriority(GetCurrentThread(), 0);
  state = kMeterIdle;
  needle = kMeterStart;
  powerMark = accuracyMark = kMeterNone;
  swingRunning = false;
  shotComputed = false;
  GameUIManager().inputEnabled = 1;
  if (ProSwing()) {
    // A swing ended while the program is in the background leaves the pointer where the person has it.
    if (IsAppActive()) SetCursorPos(pro.savedX, pro.savedY);
    ShowCursor(TRUE);
    MouseShow();
  }
  pro = ProSwingState{};
  FlushInput();
  power = ShotMeter.power = savedPower;
  curve = ShotMeter.curve = savedCurve;
  trajectory = ShotMeter.trajectory = savedTrajectory;
  // The shot is still to be played: its clock runs again.
  if (!practice)
    if (TShotClockUI* clock = ShotClock()) clock->Restart();
  Redraw();
}

void TPowerMeterUI::SwingPress() {
  if (state == kMeterStopping && powerMark == kMeterNone) {
    powerMark = WholeDegrees(needle);
  } else if (state == kMeterReturning) {
    if (needle <= kMeterWindow) SetAccuracyMark();
  } else if (state == kMeterRising) {
    if (needle > 0) SetPowerMark();
  }
}

void TPowerMeterUI::SetPowerMark() {
  if (needle >= fullPower) returnTarget = static_cast<uint32_t>(static_cast<float>(returnTarget) * 0.82f);
  powerMark = std::clamp(WholeDegrees(needle), 0, kMeterTop);
  state = kMeterStopping;
}

void TPowerMeterUI::EndPowerPhase() {
  state = kMeterReturning;
  if (ProSwing()) {
    accuracyMark = 0;
    state = kMeterFollow;
    FinishSwing();
  }
}

void TPowerMeterUI::SetAccuracyMark() {
  state = kMeterFollow;
  accuracyMark = std::abs(needle) < kMeterDegree ? 0 : needle;
}

void TPowerMeterUI::FinishSwing() {
  SetThreadPriority(GetCurrentThread(), 0);
  GameUIManager().inputEnabled = 1;
  if (computeShot) {
    computeShot(this);
  } else if (playerInfo_s* g = ActiveGolferRecord) {
    ComputeShotFromSwing(this, &g->ball, g, Vector3{}, 0);
  }
  swingRunning = false;
  state = kMeterIdle;
  shotComputed = true;
}

void TPowerMeterUI::Step() {
  if (state == kMeterIdle) return;
  const uint32_t now = timeGetTime();
  uint32_t dt = now - lastUpdate;
  if (dt == 0) return;
  // The mouse is read at the pace of the game's frames, not at every turn of the swing loop: a person's stroke
  // spreads over many small pointer moves, and read a millisecond apart no sample would pass the start's 20
  // pixels nor show the stroke's speed.
  if (ProSwing() && !pro.autoRun) {
    if (now - pro.lastSample < kProSampleMs) return;
    pro.lastSample = now;
  }
  dt = std::min<uint32_t>(dt, 180);
  if (ProSwing())
    StepPro(now, dt);
  else
    StepThreeClicks(now, dt);
}

void TPowerMeterUI::Accelerate(uint32_t dt) {
  if (speed > returnTarget) speed = std::max(ScaleSpeed(speed, ReturnFactor(distanceSetting), dt), returnTarget);
}

void TPowerMeterUI::StepThreeClicks(uint32_t now, uint32_t dt) {
  const uint32_t step = std::min<uint32_t>(
      static_cast<uint32_t>((static_cast<uint64_t>(dt) * kMeterDegree * 65536u) / speed), 0xB60);
  const int32_t s = static_cast<int32_t>(step);
  switch (state) {
    case kMeterBackswing:
      if (needle == kMeterStart) needle = 0;
      if (!MoveNeedleDown(s)) return;
      if (speed == kSpeedStop)
        state = kMeterRising;
      else if (speed < kSpeedStop)
        speed = std::min(ScaleSpeed(speed, 1.005f, dt), kSpeedStop);
      break;
    case kMeterRising:
      if (needle == kMeterStart) needle = -kMeterWindow;
      if (!MoveNeedleUp(s)) return;
      if (needle < kMeterSlowdown) {
        if (speed > riseTarget) speed = std::max(ScaleSpeed(speed, 0.99f, dt), returnTarget);
      } else {
        speed = std::min(ScaleSpeed(speed, RiseFactor(distanceSetting), dt), kSpeedStop);
      }
      if (needle >= kMeterTop) {
        SetPowerMark();
        powerMark = kMeterTop;
      } else if (computer && needle >= PowerToMeterPos(power) - kMeterDegree) {
        needle = PowerToMeterPos(power);
        SetPowerMark();
      }
      break;
    case kMeterStopping:
      if (!MoveNeedleUp(s)) return;
      if (speed >= kSpeedStop) {
        needle += kMeterDegree;
        EndPowerPhase();
      } else {
        speed = std::min(ScaleSpeed(speed, RiseFactor(distanceSetting), dt), kSpeedStop);
      }
      break;
    case kMeterReturning:
      if (!MoveNeedleDown(s)) return;
      if (needle <= -kMeterWindow) {
        needle = -kMeterWindow;
        SetAccuracyMark();
      } else if (computer && needle <= kMeterDegree) {
        needle = 0;
        SetAccuracyMark();
      } else {
        Accelerate(dt);
      }
      break;
    case kMeterFollow:
      if (!MoveNeedleDown(s)) return;
      if (needle <= -kMeterWindow)
        FinishSwing();
      else
        Accelerate(dt);
      break;
    default:
      break;
  }
  lastUpdate = now;
  UpdateDisplay();
}

void TPowerMeterUI::StepPro(uint32_t now, uint32_t dt) {
  int32_t dx = 0, dy = 0;
  float dist = 0.0f;
  if (!pro.autoRun) {
    POINT p{};
    GetCursorPos(&p);
    dx = p.x - pro.centreX;
    dy = p.y - pro.centreY;
    dist = std::sqrt(static_cast<float>(dx) * static_cast<float>(dx) + static_cast<float>(dy) * static_cast<float>(dy));
    SetCursorPos(pro.centreX, pro.centreY);
    if (!pro.started) {
      if (dist <= 20.0f) return;
      pro.started = true;
      pro.forward = false;
      pro.startTime = now;
      if (std::abs(dx) >= std::abs(dy)) {
        pro.axis = 1;
        pro.backswingNegative = dx < 0;
      } else {
        pro.axis = 0;
        pro.backswingNegative = dy < 0;
      }
    } else if (dist == 0.0f) {
      return;
    }
    if (!pro.forward && pro.backswingDone) {
      const int32_t along = pro.axis == 1 ? dx : dy;
      if ((along < 0) != pro.backswingNegative) {
        pro.forward = true;
        pro.reversalTime = now;
      }
    }
  }
  int32_t step = 0;
  if (!pro.autoRun) {
    const float v = dist * 182.0f * (pro.forward ? 0.05f : 0.035f) * sensitivityFactor;
    pro.accumulator += v;
    step = static_cast<int32_t>(pro.accumulator);
    pro.accumulator -= static_cast<float>(step);
    if (step < kMeterDegree) {
      pro.accumulator += static_cast<float>(step);
      step = 0;
    }
  }
  if (state == kMeterBackswing) {
    if (needle == kMeterStart) needle = 0;
    if (pro.forward) {
      step += kMeterDegree;
      state = kMeterRising;
      pro.accumulator = 0.0f;
    } else {
      if (!pro.backswingDone && needle < kMeterBackswingDone) pro.backswingDone = true;
      if (!MoveNeedleDown(step)) return;
    }
  }
  if (state == kMeterRising) {
    if (!pro.autoRun) {
      pro.peak = std::max(pro.peak, static_cast<int32_t>(dist));
      if (needle + step >= 0) {
        float p = static_cast<float>(pro.peak) * sensitivityFactor / 600.0f;
        if (pro.earlyPress) p += 0.15f;
        p = std::clamp(p, 0.0f, 1.0f);
        const float t = (3.2f * std::sqrt(p) - 1.6f + power) * 168.0f * 182.0f;
        pro.target = std::clamp(static_cast<int32_t>(t), 0, kMeterTop);
        pro.remaining = pro.target;
        pro.autoRun = true;
        pro.autoSpeed = 4.0f;
        pro.autoStartTime = now;
      }
    } else {
      pro.accumulator += static_cast<float>(dt) / pro.autoSpeed * 182.0f;
      step = static_cast<int32_t>(pro.accumulator);
      if (needle + step > kMeterTop) {
        pro.remaining = 0;
        needle = kMeterTop;
      }
      pro.accumulator -= static_cast<float>(step);
      if (pro.remaining != 0 && step < kMeterDegree) {
        pro.accumulator += static_cast<float>(step);
        step = 0;
      } else if (pro.remaining == 0 || pro.remaining <= step) {
        int32_t mark = needle + step + kMeterDegree;
        const int32_t preset = PowerToMeterPos(power);
        if (std::abs(mark - preset) < 0x16C) mark = preset;
        powerMark = std::clamp(mark, 0, kMeterTop);
        pro.remaining = 0;
        step = 0;
        EndPowerPhase();
      } else {
        pro.remaining -= step;
      }
      pro.autoSpeed = pro.remaining < 0xE38
                          ? 18.0f + static_cast<float>(0xE38 - pro.remaining) / 3640.0f * 2000.0f
                          : 18.0f;
    }
    if (state == kMeterRising && !MoveNeedleUp(step)) return;
  }
  lastUpdate = now;
  Redraw();
  UpdateDisplay();
}

bool TPowerMeterUI::MoveNeedleUp(int32_t step) {
  int32_t next = needle + step;
  if (next / kMeterDegree <= needle / kMeterDegree) return false;
  next = std::min(next, kMeterTop);
  RedrawNeedle(needle, next, state == kMeterRising || state == kMeterStopping);
  RedrawShapeButtons();
  needle = next;
  return true;
}

bool TPowerMeterUI::MoveNeedleDown(int32_t step) {
  int32_t next = needle - step;
  if (next / kMeterDegree >= needle / kMeterDegree) return false;
  next = std::max(next, -kMeterWindow);
  RedrawNeedle(next, needle, false);
  RedrawShapeButtons();
  needle = next;
  return true;
}

int TPowerMeterUI::ProSwingIconFrame() const {
  int s1 = 24, s2 = 33, last = 51;
  if (iconClass == 3 || iconClass == 4 || iconClass == 6) s1 = 17, s2 = 26, last = 56;
  if (iconClass == 7) s1 = 21, s2 = 28, last = 46;
  if (shotComputed) return last;
  switch (state) {
    case kMeterIdle:
      return 1;
    case kMeterBackswing: {
      const int32_t n = needle == kMeterStart ? 0 : needle;
      return std::max(static_cast<int>(static_cast<float>(n) / -6553.0f * static_cast<float>(s1)), 1);
    }
    case kMeterRising:
      if (!pro.autoRun)
        return static_cast<int>((1.0f + static_cast<float>(needle) / 6553.0f) * static_cast<float>(s2 - s1) +
                                static_cast<float>(s1));
      if (pro.remaining == 0) return last;
      {
        const float f = std::min(1.0f - static_cast<float>(pro.remaining) / static_cast<float>(std::max(pro.target, 1)), 1.0f);
        return static_cast<int>(f * static_cast<float>(last - s2) + static_cast<float>(s2));
      }
    default:
      return last;
  }
}

// ---- the handler ------------------------------------------------------------------------------------------------

bool TPowerMeterUI::IsUsable() const { return (flags & kHandlerShown) && (!usable || usable()); }

bool TPowerMeterUI::MayStartSwing() const { return IsUsable() && (!mayStart || mayStart()); }

int TPowerMeterUI::OnChar(uint16_t code) {
  if (!(flags & kHandlerEnabled) || !IsUsable()) return 0;
  if (ProSwing() || code != ' ' || state != kMeterIdle || !MayStartSwing()) return 0;
  // A space bar held down repeats its character: only its press swings.
  if (Input().charRepeat) return 1;
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  pro.earlyPress = false;
  RunSwing(shift);
  return 1;
}

int TPowerMeterUI::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (!(flags & kHandlerEnabled) || !IsUsable()) return 0;
  // While the calibration panel is up a left press belongs to it; the right button still takes a practice swing.
  if (CalibrationPanel && CalibrationPanel->Shown() && !(buttons & kButtonRight)) return 0;
  // The start button answers a press once the pointer over it has given the meter the focus.
  if (HasFocus() && HitStartButton(x, y)) {
    if (state == kMeterIdle && MayStartSwing()) {
      pro.earlyPress = false;
      RunSwing((buttons & kButtonRight) != 0);
    }
    return 1;
  }
  if (!HitMeter(x, y) && !HitAggrSafeBackground(x, y)) return 0;
  // The shape buttons, the safe and aggressive buttons and the menu bar stand over the bar: a press there is theirs
  // first, and the meter's only when none of them takes it.
  for (MA_EventHandler* button : shapeButtons)
    if (button && button->OnMouseDown(x, y, buttons)) return 1;
  for (MA_EventHandler* button : radioButtons)
    if (button && button->OnMouseDown(x, y, buttons)) return 1;
  MenuBarOnPointerDown(x, y, buttons);
  return 1;
}

int TPowerMeterUI::OnPointerOver(int16_t x, int16_t y) { return IsUsable() && HitStartButton(x, y) ? 1 : 0; }

int TPowerMeterUI::OnIdle() {
  Step();
  // The needle's step does not end the list's pass: the targeting arc after it follows the shot.
  return 1;
}

void TPowerMeterUI::Layout(int32_t x, int32_t y, int32_t radius) {
  centreX = buttonX = artOriginX = x;
  centreY = buttonY = artOriginY = y;
  bodyFromShape = false;
  outerRadius = radius;
  buttonRadius = std::max(radius / 4, 4);
  innerRadius = buttonRadius + 2;
  left = x - radius - 2;
  top = y - radius - 2;
  right = x + radius + 3;
  bottom = y + radius + 3;
}

bool TPowerMeterUI::HitStartButton(int32_t x, int32_t y) const {
  const int32_t dx = x - buttonX, dy = y - buttonY;
  return dx * dx + dy * dy <= buttonRadius * buttonRadius;
}

bool TPowerMeterUI::HitMeter(int32_t x, int32_t y) const {
  // The body's opaque pixels are the meter.
  if (bodyFromShape)
    if (const uint8_t* body = GameUIFrame(kShapePowerBody, BodyFrame()))
      return ShapePixelOpaqueAt(body, anchorX, anchorY, x, y) != 0 && !HitStartButton(x, y);
  const int32_t dx = x - centreX, dy = y - centreY;
  const int32_t d2 = dx * dx + dy * dy;
  return d2 <= outerRadius * outerRadius && d2 >= innerRadius * innerRadius;
}

void TPowerMeterUI::UseArt(const uint8_t* plain, const uint8_t* highlight) {
  const uint8_t* frames[2] = {plain, highlight};
  for (int i = 0; i < 2; ++i) {
    art_[i] = nullptr;
    const uint8_t* f = frames[i];
    // Only 8-bit frames with a 32-bit colour table are cut from.
    if (!f || (f[0] & kShapePacked) || shaperowbytes(f) < shapewidth(f)) continue;
    const uint8_t* clut = getshapeclut(f);
    if (!clut || clut[0] != 0x2A) continue;
    const int count = std::min(shapewidth(clut), 256);
    for (int c = 0; c < 256; ++c) {
      const uint32_t argb = c < count ? shaperead32(clut + 16 + 4 * c) : 0;
      artPalette_[i][c] = Rgb565(argb & 0xFFFFFF);
    }
    art_[i] = f;
  }
}

void TPowerMeterUI::TakeArtFromShapeSet() {
  const int32_t frame = std::clamp(riskLevel, 1, 9);
  UseArt(GameUIFrame(kShapePowerBody, frame), GameUIFrame(bigAllowance ? kShapePowerTrack : kShapePowerHandle, frame));
}

bool TPowerMeterUI::ArtAt(int32_t x, int32_t y, int32_t pos, bool highlight, uint16_t* colour) const {
  (void)pos;
  const uint8_t* f = art_[highlight ? 1 : 0];
  // A missing shape draws nothing.
  if (!f) return false;
  // The art frame's pixel at the same place, the frame standing as the body does.
  const int32_t fx = x - artOriginX + shapecentrex(f), fy = y - artOriginY + shapecentrey(f);
  if (fx < 0 || fy < 0 || fx >= shapewidth(f) || fy >= shapeheight(f)) return false;
  const uint8_t index = f[16 + static_cast<size_t>(fy) * static_cast<size_t>(shaperowbytes(f)) + fx];
  if (index == 255) return false;
  *colour = artPalette_[highlight ? 1 : 0][index];
  return true;
}

namespace {

struct RingPixel {
  int16_t dx, dy;
  int32_t pos;
};

// The meter's ring with each pixel's position, made once for its radii: held shape buttons repaint the meter on
// every pass, and an arc tangent a pixel cost most of that.
const std::vector<RingPixel>& Ring(int32_t inner, int32_t outer) {
  static std::vector<RingPixel> ring;
  static int32_t madeInner = -1, madeOuter = -1;
  if (inner != madeInner || outer != madeOuter) {
    ring.clear();
    const int32_t r2in = inner * inner, r2out = outer * outer;
    for (int32_t dy = -outer; dy <= outer; ++dy)
      for (int32_t dx = -outer; dx <= outer; ++dx) {
        const int32_t d2 = dx * dx + dy * dy;
        if (d2 < r2in || d2 > r2out) continue;
        ring.push_back(RingPixel{static_cast<int16_t>(dx), static_cast<int16_t>(dy), PositionOf(dx, dy)});
      }
    madeInner = inner;
    madeOuter = outer;
  }
  return ring;
}

}  // namespace

void TPowerMeterUI::PaintWedges(Pixels16& t, int32_t from, int32_t to, bool highlight) {
  for (const RingPixel& r : Ring(innerRadius, outerRadius)) {
    if (r.pos < from || r.pos >= to) continue;
    const int32_t x = centreX + r.dx, y = centreY + r.dy;
    uint16_t colour = 0;
    if (t.Inside(x, y) && ArtAt(x, y, r.pos, highlight, &colour)) t.At(x, y) = colour;
  }
}

void TPowerMeterUI::PaintMark(Pixels16& t, int32_t pos, uint16_t colour, MARect* covered) {
  if (pos == kMeterNone) return;
  float f = static_cast<float>(pos) / 32768.0f;
  if (f >= 0.95f) f = 0.7f;
  const MarkSize& m = MeterMarkSize();
  // The mark keeps its full length even where it reaches past the meter's ring.
  const float inner = m.l1 - m.l2 * f + static_cast<float>(innerRadius);
  const float outer = inner + m.l3;
  const float d = static_cast<float>(kMeterStart - pos) * kTwoPi / 65536.0f;
  const float c = std::cos(d), s = -std::sin(d);
  const float x0 = static_cast<float>(centreX) + inner * c, y0 = static_cast<float>(centreY) + inner * s;
  const float x1 = static_cast<float>(centreX) + outer * c, y1 = static_cast<float>(centreY) + outer * s;
  ThickLine(t, x0, y0, x1, y1, m.width, colour);
  if (covered) {
    const int32_t pad = m.width / 2 + 1;
    const MARect r{static_cast<int32_t>(std::floor(std::min(x0, x1))) - pad,
                   static_cast<int32_t>(std::floor(std::min(y0, y1))) - pad,
                   static_cast<int32_t>(std::ceil(std::max(x0, x1))) + pad + 1,
                   static_cast<int32_t>(std::ceil(std::max(y0, y1))) + pad + 1};
    if (covered->right <= covered->left) *covered = r;
    else UnionRect(covered, &r);
  }
}

void TPowerMeterUI::PlaceStartButton(int32_t x, int32_t y) {
  anchorX = x, anchorY = y;
  const uint8_t* face = GameUIFrame(kShapeStartButton, 1);
  buttonFromShape = face != nullptr;
  if (!face) return;
  const MARect r = FrameRectAt(face, x, y);
  const int32_t width = r.right - r.left;
  Layout(r.left + width / 2, r.top + (r.bottom - r.top) / 2, outerRadius);
  centreX += kCentreShift[std::clamp(Facts().sizeSetting, 0, 4)];
  artOriginX = centreX;
  buttonRadius = width / 2;
  innerRadius = width / 2 + 2;
  PlaceBody();
}

int32_t TPowerMeterUI::BodyFrame() const {
  const playerInfo_s* g = ActiveGolferRecord;
  if (!g) return kPlainBodyFrame;
  const uint32_t bit = g->currentClub == clubs::kPutter ? kPuttingCaddieBit : kRiskMeterBit;
  return (g->viewOptions & bit) ? std::clamp(riskLevel, 1, 9) : kPlainBodyFrame;
}

void TPowerMeterUI::PlaceBody() {
  const uint8_t* body = buttonFromShape ? GameUIFrame(kShapePowerBody, BodyFrame()) : nullptr;
  if (!body) return;
  bodyFromShape = true;
  const MARect r = FrameRectAt(body, anchorX, anchorY);
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
  artOriginX = anchorX;
  artOriginY = anchorY;
  outerRadius = innerRadius + std::max(bottom - centreY, 0);
}

void TPowerMeterUI::MaskBody(bool giveBack) {
  if (!bodyFromShape) return;
  // Cleared only while the meter takes a swing, given back only while it shows.
  if (giveBack ? !(flags & kHandlerShown) : !IsUsable()) return;
  // A meter as large as the screen keeps the scene off nothing: the view has no place beside it.
  if (!giveBack && MeterCoversTheScreen()) return;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  const uint8_t* mask = GameUIFrame(kShapePowerBody, 1);
  if (!overlay.pixels || !mask) return;
  const int32_t w = shapewidth(mask), h = shapeheight(mask);
  for (int32_t y = std::max(0, top); y < std::min(overlay.height, top + h); ++y)
    for (int32_t x = std::max(0, left); x < std::min(overlay.width, left + w); ++x) {
      if (!ShapePixelOpaqueAt(mask, left + shapecentrex(mask), top + shapecentrey(mask), x, y)) continue;
      uint16_t& p = overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x];
      p = giveBack ? static_cast<uint16_t>(p | 0x8000) : static_cast<uint16_t>(p & 0x7FFF);
    }
}

bool TPowerMeterUI::MeterCoversTheScreen() const {
  return left == 0 && top == 0 && right == Facts().screenWidth && bottom == Facts().screenHeight;
}

bool TPowerMeterUI::PaintFrameAt(Pixels16& t, const uint8_t* f, int32_t x, int32_t y, bool alpha) {
  if (!f || (f[0] & kShapePacked) || shaperowbytes(f) < shapewidth(f)) return false;
  const uint8_t* clut = getshapeclut(f);
  if (!clut || clut[0] != 0x2A) return false;
  const int count = std::min(shapewidth(clut), 256);
  const int32_t w = shapewidth(f), h = shapeheight(f), x0 = x - shapecentrex(f), y0 = y - shapecentrey(f);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t col = 0; col < w; ++col) {
      const uint8_t index = f[16 + static_cast<size_t>(row) * static_cast<size_t>(shaperowbytes(f)) + col];
      if (index == 255 || index >= count || !t.Inside(x0 + col, y0 + row)) continue;
      const uint32_t argb = shaperead32(clut + 16 + 4 * index);
      const uint32_t a = alpha ? argb >> 24 : 255;
      uint16_t& p = t.At(x0 + col, y0 + row);
      p = a >= 255 ? Rgb565(argb & 0xFFFFFF) : a == 0 ? p : Blend565(p, Rgb565(argb & 0xFFFFFF), a);
    }
  return true;
}

void TPowerMeterUI::PaintButton(Pixels16& t) {
  // The button's first frame at the anchor; while a "3 clicks" swing runs, the frame of the shot class over it. A
  // missing shape draws nothing.
  if (buttonFromShape && PaintFrameAt(t, GameUIFrame(kShapeStartButton, 1), anchorX, anchorY) && swingRunning && !ProSwing())
    PaintFrameAt(t, GameUIFrame(kShapeStartButton, std::clamp(shotClass, 3, 7)), anchorX, anchorY);
}

void TPowerMeterUI::UpdateClubIcons() {
  if (!ProSwing()) {
    iconShape_ = -1;
    return;
  }
  iconShape_ = iconClass == 7 ? kShapePuttIcon
               : (iconClass == 3 || iconClass == 4 || iconClass == 6) ? kShapeChipIcon
                                                                       : kShapeIronIcon;
}

bool TPowerMeterUI::PaintIconFrame(Pixels16& t, const uint8_t* f) {
  // Centred on the button: the frame's hot spot is where its top-left corner would put the centre.
  if (!f) return false;
  return PaintFrameAt(t, f, centreX - shapewidth(f) / 2 + shapecentrex(f), centreY - shapeheight(f) / 2 + shapecentrey(f));
}

void TPowerMeterUI::PaintIcon(Pixels16& t) {
  // The club of the Pro swing: the icon shape's frame for the swing's progress; a missing shape draws nothing.
  UpdateClubIcons();
  if (iconShape_ >= 0) PaintIconFrame(t, GameUIFrame(static_cast<uint32_t>(iconShape_), ProSwingIconFrame()));
}

void TPowerMeterUI::Paint(Pixels16& t) {
  // The body's frame with its hot spot on the anchor, blended; a missing shape draws nothing.
  if (bodyFromShape) PaintFrameAt(t, GameUIFrame(kShapePowerBody, BodyFrame()), anchorX, anchorY, true);
  if (state == kMeterIdle)
    PaintWedges(t, -kMeterWindow, 0, true);
  else if (needle != kMeterStart)
    PaintWedges(t, -kMeterWindow, needle, true);
  PaintOverArc(t);
}

void TPowerMeterUI::PaintOverArc(Pixels16& t) {
  PaintButton(t);
  if (ShowsClubIcon()) PaintIcon(t);
  powerGuide = (showGuide || GuideSwitch) ? 1 : 0;
  marksRect_ = MARect{};
  if (powerGuide) PaintMark(t, PowerToMeterPos(power), kGuideGrey, &marksRect_);
  if (powerMark != kMeterNone)
    PaintMark(t, powerMark, powerGuide && powerMark == PowerToMeterPos(power) ? kGreen : kYellow, &marksRect_);
  if (accuracyMark != kMeterNone) PaintMark(t, accuracyMark, accuracyMark == 0 ? kGreen : kYellow, &marksRect_);
}

void TPowerMeterUI::RedrawShapeButtons() {
  // They stand over the ring the needle just painted.
  for (MA_EventHandler* b : shapeButtons)
    if (b) {
      b->Erase(0);
      b->Draw(0);
    }
}

namespace {
struct NeedleRange {
  TPowerMeterUI* meter;
  int32_t from, to;
  bool highlight;
};
}  // namespace

void TPowerMeterUI::RedrawNeedle(int32_t from, int32_t to, bool highlight) {
  TakeArtFromShapeSet();
  NeedleRange range{this, from, to, highlight};
  DrawOnDisplayBuffer(
      [](Pixels16& t, void* c) {
        // Only the wedges the needle swept, then what lies over the arc.
        auto* r = static_cast<NeedleRange*>(c);
        r->meter->PaintWedges(t, r->from, r->to, r->highlight);
        r->meter->PaintOverArc(t);
      },
      &range);
  // The button was painted again under the needle: a practice swing keeps its label.
  DrawMeter();
}

void TPowerMeterUI::MarkDirty() {
  MarkDisplayDirty(left, top, right, bottom);
  // A mark may reach past the meter's rectangle.
  if (marksRect_.right > marksRect_.left)
    MarkDisplayDirty(marksRect_.left, marksRect_.top, marksRect_.right, marksRect_.bottom);
}

void TPowerMeterUI::DrawMeter() {
  UpdateClubIcons();
  // The Pro swing's icon is painted with the meter; otherwise the shot class names the start button.
  if (!ShowsClubIcon() && !swingRunning && StandardFonts[0]) {
    static const char* const kLabels[8] = {"", "", "", "Bump", "Chip", "Full", "Pitch", "Putt"};
    FontSelect(StandardFonts[0], DrawnImage(), kAlignCentre, 0xFFFF, 0, 0, 1);
    FontDrawText(buttonX, buttonY - FontHeight() / 2, kLabels[std::clamp(labelCode ? labelCode : shotClass, 3, 7)]);
  }
  MarkDirty();
}

void TPowerMeterUI::Draw(int redrawNow) {
  // Drawn only while it is the golfer's to work: another's turn, or a synchronised step, shows none.
  if (!IsUsable()) return;
  UpdateShotClass();
  PlaceBody();
  TakeArtFromShapeSet();
  if (DrawOnDisplayBuffer([](Pixels16& t, void* c) { static_cast<TPowerMeterUI*>(c)->Paint(t); }, this)) DrawMeter();
  else MarkDirty();
  // Asked for at once: the meter goes to the screen now, not with the next update.
  if (redrawNow && DisplayMgr().open) {
    MARect r{left, top, right, bottom};
    if (marksRect_.right > marksRect_.left) UnionRect(&r, &marksRect_);
    BlitImage(DisplayImage(), r, DrawnImage(), r);
  }
}

void TPowerMeterUI::Erase(int) { MarkDirty(); }
