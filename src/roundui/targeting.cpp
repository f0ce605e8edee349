// The targeting handler's set-up and input: the aim laid out for each shot, the arrow keys and the pointer that move
// it or shape the shot, the view that follows the marker, and a point of the screen found on the ground.
#include "roundui/targeting.h"

#include <algorithm>
#include <cmath>

#include "app/gameapp.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/ui/mousepointer.h"
#include "golf/game.h"
#include "scene/golfdraw.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "golf/ballmath.h"
#include "golf/ballstate.h"
#include "golf/launch.h"
#include "golf/overhead.h"
#include "golf/playerinfo.h"
#include "mmsystem.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "framework/core/services.h"
#include "scene/golfview.h"
#include "scene/animlist.h"
#include "windows.h"
#include "roundui/targetingparts.h"

using namespace ballmath;
using namespace targetingparts;

Vector3 AimPoint{};
Vector3 AimBall{};
tagArrowStruct LandingMarkers[2];
uint8_t LastLandingState[25] = {0, 0, 0, 1};
TargetingArcEventHandler* CurrentTargetingHandler = nullptr;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kPi = 3.14159265f;
constexpr float kHalfDegree = 0.0087266f;

float GroundLength(const Vector3& ball, const Vector3& aim) {
  const float dx = aim.x - ball.x, dy = aim.y - ball.y;
  return std::sqrt(dx * dx + dy * dy);
}

float AimAngle(const Vector3& ball, const Vector3& aim) {
  float a = std::atan2(aim.y - ball.y, aim.x - ball.x);
  while (a < 0.0f) a += kTwoPi;
  return a;
}

Vector3 AimFrom(const Vector3& ball, float angle, float length, float height) {
  return Vector3{ball.x + length * std::cos(angle), ball.y + length * std::sin(angle), height};
}

// A turn of the golfer's view is kept as its turn from the target, which every redraw of the view keeps.
void KeepViewTurn(const TGolfView& view) {
  const TGame* g = CurrentGame();
  if (&view != &MainView || !g || !Golfer()) return;
  const Vector3 ball = Golfer()->ball.position, target = g->GetTargetPoint();
  const int32_t base = ball.x == target.x && ball.y == target.y ? 0 : ViewHeadingToward(ball, target);
  MainViewTurn = (view.heading - base) & 0xFFFF;
}

}  // namespace

void LookToward(TGolfView& view, const Vector3& point) {
  view.FaceGroundPoint(point);
  // The camera stands back from the focus along the heading's direction; it must stand on the far side from the
  // point, else face the point mirrored through the focus instead.
  const Vector3 f = view.focusPoint;
  if (view.backS * (point.x - f.x) + view.backC * (point.y - f.y) < 0.0f) return;
  view.FaceGroundPoint(Vector3{2.0f * f.x - point.x, 2.0f * f.y - point.y, point.z});
}

Vector3 TurnAim(const Vector3& ball, const Vector3& aim, float radians) {
  float a = AimAngle(ball, aim) + radians;
  while (a < 0.0f) a += kTwoPi;
  while (a >= kTwoPi) a -= kTwoPi;
  return AimFrom(ball, a, GroundLength(ball, aim), aim.z);
}

Vector3 StretchAim(const Vector3& ball, const Vector3& aim, float length) {
  return AimFrom(ball, AimAngle(ball, aim), std::max(length, 1.0f), aim.z);
}

// ---- the handler --------------------------------------------------------------------------------------------------

TargetingArcEventHandler::TargetingArcEventHandler() : MA_EventHandler(kHandlerEnabled | kHandlerShown, 0, 0, 0, 0) {
  CurrentTargetingHandler = this;
}

TargetingArcEventHandler::~TargetingArcEventHandler() {
  if (CurrentTargetingHandler == this) CurrentTargetingHandler = nullptr;
}

bool TargetingArcEventHandler::Init() {
  arcReady = drawn = false;
  ArcDelayedRedrawTime = 0;
  ArcSegmentBuffer.clear();
  ArcSegmentBuffer.reserve(kArcSegmentCapacity);
  viewSaved = false;
  return true;
}

TGolfView& TargetingArcEventHandler::View() const { return view ? *view : *CurrentMainView; }

bool TargetingArcEventHandler::Aiming() const {
  return (flags & kHandlerEnabled) && !ModalDialogFlag() && PersonPlays() && (!mayAim || mayAim());
}

void TargetingArcEventHandler::Layout(BallState*, const Vector3& aim, playerInfo_s*, bool resetShape) {
  // The landing area's window starts again from its right-hand place.
  PlacePipWindow(2);
  pipSide = 0;
  pipShown = false;
  layoutPending = true;
  hazardWarning = false;
  if (PowerMeter && resetShape) {
    PowerMeter->SetCurve(0.0f);
    PowerMeter->SetTrajectory(0.0f);
  }
  AimPoint = aim;
  viewHeld = false;
  if (const playerInfo_s* g = Golfer()) {
    unadjusted = g->option2 == 2;
    AimBall = g->ball.position;
  }
  DrawTargetingArc(this, 0, 0);
  arcReady = drawn = false;
  lastFollowTime = timeGetTime();
}

void TargetingArcEventHandler::Restart() {
  ArcDelayedRedrawTime = timeGetTime() + 1000;
  CloseTargetPip();
  if (TargetPipChoice()) {
    Erase(0);
    Draw(0);
  }
  if (MA_EventHandler* overhead = InRound().overhead) overhead->Draw(0);
  UpdateShotInfoPanels(1);
  RedrawShotInfoPanels();
  FlushInput();
}

void TargetingArcEventHandler::SaveView() {
  const TGolfView& v = View();
  savedHeading = v.heading;
  savedEye = Vector3{v.cameraX, v.cameraZ, v.heightTerm};
  const TGame* g = CurrentGame();
  const Vector3 point = g ? g->GetViewPoint() : savedEye;
  savedMid = scale(add(savedEye, point), 0.5f);
}

int TargetingArcEventHandler::WantsKey(uint16_t code) {
  if (code < kKeyLeft || code > kKeyDown) return 0;
  if (!viewSaved) {
    SaveView();
    viewSaved = true;
  }
  return 1;
}

uint32_t AimFramesPresented = 0;
bool ArcStepKeepsView = false;

void AimFrameServices(bool viewMoved) {
  // What a held key moves reaches the screen at once: the scene's animations step, the wind indicator and the
  // arc keep their idle work, the sounds are served, and the frame is drawn and presented.
  Svc().scene->UpdateSceneAnimations(timeGetTime());
  if (WindIndicator) WindIndicator->OnIdle();
  Svc().sound->Update();
  if (TargetingArcEventHandler* h = CurrentTargetingHandler) h->OnIdle();
  if (viewMoved) InvalidateRoundView();
  else InvalidateRoundParts();
  PresentRoundFrame();
  ++AimFramesPresented;
}

bool TargetingArcEventHandler::AimKeyStep(uint16_t code, bool ctrl, bool shift) {
  playerInfo_s* g = Golfer();
  ArcStepKeepsView = !ctrl;
  const Vector3 ball = g->ball.position;
  const float dx = AimPoint.x - ball.x, dy = AimPoint.y - ball.y, dz = AimPoint.z - ball.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (ctrl) {
    if (code == kKeyLeft) TurnViewLeft(this, &View(), 6);
    if (code == kKeyRight) TurnViewRight(this, &View(), 6);
    ReaimAlongView(this, &View());
    UpdateTargeting(this, 0, 1, 0, 1);
    return false;
  }
  if (shift) {
    // Shaping by hand is what the draw and cut tips teach (offered outside network games).
    if (code == kKeyLeft) Tips().OnDrawChosen();
    if (code == kKeyRight) Tips().OnCutChosen();
    if (PowerMeter && g->currentClub != clubs::kPutter) {
      float curve = PowerMeter->curve, trajectory = PowerMeter->trajectory;
      if (code == kKeyLeft) curve += 2.0f;
      if (code == kKeyRight) curve -= 2.0f;
      if (code == kKeyUp) trajectory -= 2.0f;
      if (code == kKeyDown) trajectory += 2.0f;
      PowerMeter->SetCurve(std::clamp(curve, -50.0f, 50.0f));
      PowerMeter->SetTrajectory(trajectory);
    }
    UpdateTargeting(this, 0, 1, 0, 1);
  } else {
    if (code == kKeyLeft) AimPoint = TurnAim(ball, AimPoint, kHalfDegree);
    if (code == kKeyRight) AimPoint = TurnAim(ball, AimPoint, -kHalfDegree);
    const float length = GroundLength(ball, AimPoint);
    if (code == kKeyUp) AimPoint = StretchAim(ball, AimPoint, length + d / 100.0f);
    if (code == kKeyDown) AimPoint = StretchAim(ball, AimPoint, length - 2.0f * d / 100.0f);
    ArcDelayedRedrawTime = timeGetTime() + 1000;
    // A club the person picked stays in hand; otherwise the one that reaches the aim is taken.
    UpdateTargeting(this, g->clubChosenByHand ? 0 : 1, 1, 0, 1);
  }
  // The step moved the aim or the shot's shape, not the view: the arc and the panels are composed again over the
  // view's last picture (what did move the view, a turn that follows the aim, asks for it to be drawn).
  ArcStepKeepsView = false;
  // The message of a flight that flew away was shown over the screen: the view is drawn whole again.
  if (flewAway) InvalidateRoundView();
  AimFrameServices(false);
  return true;
}

int TargetingArcEventHandler::OnKey(uint16_t code) {
  if (code < kKeyLeft || code > kKeyDown || !Aiming()) return 0;
  WantsKey(code);
  const int vk = code - kKeySpecial;
  const bool ctrl = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
  // The gesture's first frame draws the view: whatever came before it (a dialog, the last gesture's end) may have
  // left the screen's clean background other than the view's.
  InvalidateRoundView();
  bool held = false;
  do {
    const uint32_t passStart = timeGetTime();
    if (!AimKeyStep(code, ctrl, shift)) break;
    // One step a redrawn frame; a display that presents faster than the step time waits for it, so a tap on a
    // fast screen is not tens of steps. The program asked to end (its window closed, a terminate) ends the gesture
    // too: a key held on, or never seen to come up, would otherwise keep it from ending for ever.
    while ((held = (GetAsyncKeyState(vk) & 0x8000) != 0 && !ProgramClosing()) && timeGetTime() - passStart < kAimStepMs)
      Sleep(1);
  } while (held);
  Restart();
  // The next key or pointer move of an aim in several strokes is waited for a moment, not left to the idle passes.
  MsgWaitForMultipleObjects(0, nullptr, FALSE, kAimInputWaitMs, QS_KEY | QS_MOUSEMOVE | QS_MOUSEBUTTON);
  // What the aim's end changed in the controls (the distances) is drawn over a view drawn anew, not over their last
  // picture.
  InvalidateRoundView();
  return 1;
}

namespace {

// The pointer back in the middle of the screen when it nears an edge, so that a drag never runs out of room; the
// new place becomes the last one, so the aim does not jump.
void RecentreNearEdge(const TargetingArcEventHandler* h, POINT* last) {
  if (last->x <= 10 || last->y <= 10 || last->x >= h->screenWidth - 10 || last->y >= h->screenHeight - 10) {
    MouseSetPosition(h->screenWidth / 2, h->screenHeight / 2);
    GetCursorPos(last);
  }
}

}  // namespace

int TargetingArcEventHandler::OnPointerButton(int16_t x, int16_t y, uint8_t buttons) {
  if (!Aiming()) return 0;
  if (shotControlsArea) {
    keepOutRight = keepOutLeft = 0;
    if (shotControlsArea(&keepOutLeft, &keepOutTop)) {
      const TGolfView& v = View();
      keepOutRight = v.viewWidth > 0 ? v.viewLeft + v.viewWidth : screenWidth;
      keepOutBottom = v.viewHeight > 0 ? v.viewTop + v.viewHeight : screenHeight;
    }
  }
  if (x >= keepOutLeft - 15 && y >= keepOutTop - 15 && x < keepOutRight && y < keepOutBottom && keepOutRight > keepOutLeft)
    return 0;
  playerInfo_s* g = Golfer();
  const bool shape = (buttons & kButtonRight) != 0;
  if (!shape) {
    const TGame* game = CurrentGame();
    if (!ClickedAim(View(), x, y, g->ball.position, game ? &game->pinPosition : nullptr, &AimPoint)) return 0;
  }
  // Aiming with the mouse takes the screen: a chat line being typed is set aside until the next turn.
  if (TGameChat* chat = ChatBox()) chat->Suspend();
  MouseHide();
  // The landing area's window starts from the golfer's view.
  PipView = View();
  const uint32_t pressed = timeGetTime();
  if (shape) {
    UpdateTargeting(this, g->clubChosenByHand ? 0 : 1, 0, 0, 1);
  } else {
    ArcDelayedRedrawTime = pressed + 1000;
    mousePlaced = true;
    const bool shift = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
    UpdateTargeting(this, shift || g->clubChosenByHand ? 0 : 1, 0, 0, 1);
    mousePlaced = false;
  }
  lastFollowTime = pressed;
  AimFrameServices();
  uint32_t served = timeGetTime();
  POINT last{};
  GetCursorPos(&last);
  bool pipDrawn = false;
  while (PollMouseButtons()) {
    if (!pipDrawn && timeGetTime() - pressed > 250) {
      pipDrawn = true;
      DrawTargetPip();
    }
    POINT now{};
    GetCursorPos(&now);
    if (now.x == last.x && now.y == last.y) {
      // Nothing moved: the scene keeps moving on the aiming step's clock, and the loop waits for the pointer
      // without spinning the processor.
      if (timeGetTime() - served >= kAimStepMs) {
        AimFrameServices();
        served = timeGetTime();
      }
      Sleep(1);
      continue;
    }
    const int32_t dx = now.x - last.x, dy = now.y - last.y;
    if (shape) {
      // Sideways bends the shot, up and down raise and lower it; a putt keeps its shape.
      if (PowerMeter && g->currentClub != clubs::kPutter) {
        if (dx) PowerMeter->SetCurve(std::clamp(PowerMeter->curve - static_cast<float>(dx) / 10.0f, -50.0f, 50.0f));
        if (dy) PowerMeter->SetTrajectory(PowerMeter->trajectory + static_cast<float>(dy));
      }
      UpdateTargeting(this, 0, 1, 0, 1);
      lastFollowTime = timeGetTime();
    } else {
      RotateAimByPixels(this, dx);
      StretchAimByPixels(this, dy);
      ArcDelayedRedrawTime = timeGetTime() + 1000;
      const bool s = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
      UpdateTargeting(this, s || g->clubChosenByHand ? 0 : 1, 1, 0, 1);
    }
    AimFrameServices();
    served = timeGetTime();
    last = now;
    RecentreNearEdge(this, &last);
  }
  Restart();
  // The pointer comes back on the marker it moved.
  const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
  MouseSetPosition(m.x, m.y);
  MouseShow();
  return 1;
}

bool TargetingArcEventHandler::FollowShot() {
  playerInfo_s* g = Golfer();
  if (!g || !(flags & kHandlerShown) || !PersonPlays()) return false;
  const Vector3 ball = g->ball.position;
  if (ball.x == laidBall.x && ball.y == laidBall.y && ball.z == laidBall.z && ShotAimPoint.x == laidAim.x &&
      ShotAimPoint.y == laidAim.y) {
    if (arcReady) return false;
    // Laid out again for the same ball and aim (a mulligan, a rehit, a new shot's set-up): the layout cleared the
    // prediction, and the shot starts with its arc drawn, its shape as the layout left it.
    UpdateTargeting(this, 0, 0, 0, 1);
    return true;
  }
  laidBall = ball;
  Layout(&g->ball, ShotAimPoint, g, true);
  UpdateTargeting(this, 0, 0, 0, 1);
  laidAim = ShotAimPoint;
  return true;
}

void TargetingArcEventHandler::HoldViewForAim() {
  viewHeld = true;
  heldAim = AimPoint;
  lastFollowTime = timeGetTime();
}

int TargetingArcEventHandler::OnIdle() {
  FollowShot();
  const uint32_t now = timeGetTime();
  // A second after the last aim change the tag goes by itself; the arc stays as drawn.
  if (ArcDelayedRedrawTime && ArcDelayedRedrawTime < now) DropArcTag();
  if (arcReady && (flags & kHandlerShown) && Aiming()) {
    const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
    const int32_t margin = screenWidth / 40;
    const TGolfView& v = View();
    const bool leftOut = m.x < v.viewLeft + margin;
    const bool rightOut = m.x > v.viewLeft + v.viewWidth - margin;
    // Once the aim moves, the view follows the marker again.
    if (viewHeld && (AimPoint.x != heldAim.x || AimPoint.y != heldAim.y)) viewHeld = false;
    if ((!leftOut && !rightOut) || viewHeld) {
      lastFollowTime = now;
    } else if (now - lastFollowTime > 500) {
      LookToward(View(), AimPoint);
      if (leftOut)
        View().TurnTo(2048);
      else
        View().TurnTo(-2048);
      KeepViewTurn(View());
      UpdateTargeting(this, 0, 0, 0, 1);
      lastFollowTime = now;
    }
  }
  return 1;
}

// ---- aim helpers ---------------------------------------------------------------------------------------------------

void RotateAimByPixels(TargetingArcEventHandler*, int32_t dx) {
  if (!Golfer()) return;
  AimPoint = TurnAim(Golfer()->ball.position, AimPoint, -static_cast<float>(dx) * (kPi / 180.0f) / 22.0f);
}

void StretchAimByPixels(TargetingArcEventHandler*, int32_t dy) {
  if (!Golfer()) return;
  const Vector3 ball = Golfer()->ball.position;
  const float length = GroundLength(ball, AimPoint);
  AimPoint = StretchAim(ball, AimPoint, length - static_cast<float>(dy) * length / 200.0f);
}

namespace {

void TurnView(TargetingArcEventHandler* h, TGolfView* view, int32_t delta) {
  view->TurnTo(delta);
  KeepViewTurn(*view);
  RedrawTargetingArc(h);
}

}  // namespace

void TurnViewLeft(TargetingArcEventHandler* h, TGolfView* view, int steps) { TurnView(h, view, -steps * 256); }
void TurnViewRight(TargetingArcEventHandler* h, TGolfView* view, int steps) { TurnView(h, view, steps * 256); }

void SetUpViewWithBusyPointer() {
  TGame* g = CurrentGame();
  if (!g) return;
  MouseBusyOn();
  g->SetUpView(true, true);
  MouseBusyOff();
}

void RedrawTargetingArc(TargetingArcEventHandler* h) {
  SetUpViewWithBusyPointer();
  // The view was just set up keeping its camera: the refresh keeps it too.
  UpdateGameUI(0, 1, 0, 0);
  if (!h) return;
  h->layoutPending = true;
  DrawTargetingArc(h, 0, 0);
  InvalidateRoundView();
  UpdateScreen();
}

bool ReaimAlongView(TargetingArcEventHandler* h, TGolfView* view) {
  // A ball on its way keeps the aim it was played with.
  if (!Golfer() || BallIsMoving(&Golfer()->ball)) return false;
  ScreenPixel px;
  view->ProjectToScreen(h->landing, &px);
  const int32_t shrink = h->screenWidth / 35;
  if (px.x >= view->viewLeft + shrink && px.x < view->viewLeft + view->viewWidth - shrink &&
      px.y >= view->viewTop + shrink && px.y < view->viewTop + view->viewHeight - shrink)
    return false;
  // Straight ahead of the view at the same distance: the view looks from the camera toward the focus.
  const Vector3 ball = Golfer()->ball.position;
  const float angle = std::atan2(-view->backC, -view->backS);
  AimPoint = AimFrom(ball, angle, GroundLength(ball, AimPoint), AimPoint.z);
  h->Layout(&Golfer()->ball, AimPoint, Golfer(), false);
  return true;
}

bool ClickedAim(const TGolfView& view, int32_t x, int32_t y, const Vector3& ball, const Vector3* pin, Vector3* out) {
  Vector3 ground;
  if (!ScreenToGround(view, x, y, ball.z, &ground)) return false;
  ground.z = GetTerrainHeight(ground.x, ground.y);
  if (ground.z == kHeightOutside) ground.z = ball.z;
  *out = pin && PixelOnPin(view, x, y, *pin) ? *pin : ground;
  return true;
}

namespace {

// The pole's top as the course draws it (a usual pin's height when the course has none).
Vector3 PinTop(const Vector3& pin) {
  const ObjectType& type = CurrentCourseScene().objectTypes[kPinObjectType];
  const float height = type.present && type.worldHeight > 0 ? static_cast<float>(type.worldHeight) / 65536.0f : 2.5f;
  return Vector3{pin.x, pin.y, pin.z + height};
}

}  // namespace

bool PixelOnPin(const TGolfView& view, int32_t x, int32_t y, const Vector3& pin) {
  ScreenPixel foot, top;
  const float depth = view.ProjectToScreen(pin, &foot);
  if (depth <= 0.0f) return false;
  if (view.ProjectToScreen(PinTop(pin), &top) <= 0.0f) return false;
  // A rise before the green that hides the pole's top hides the pin: its pixels show the rise. Taken a little above
  // the top, as the ground's ray there grazes a crest that a flag just shows over.
  Vector3 seen;
  if (ScreenToGround(view, top.x, top.y - 2, pin.z, &seen)) {
    ScreenPixel at;
    const float rise = view.ProjectToScreen(seen, &at);
    if (rise < depth - 2.0f && rise < kFarthestClickDepth - 1.0f) return false;
  }
  // The flag hangs beside the pole's upper part, about half the pole's height wide; a few pixels round it count.
  const int32_t tall = std::max(foot.y - top.y, 0), slack = 4;
  const int32_t left = std::min(foot.x, top.x) - slack - tall / 2, right = std::max(foot.x, top.x) + slack + tall / 2;
  return x >= left && x <= right && y >= top.y - slack && y <= foot.y + slack;
}

bool ScreenToGround(const TGolfView& view, int32_t x, int32_t y, float height, Vector3* out) {
  if (view.projectionScale <= 0.0f) return false;
  // The pixel's ray through the eye, walked out until it meets the ground (where the course has none, the plane at
  // `height`).
  const float px = static_cast<float>(x - view.viewLeft) - view.centreXf;
  const float py = view.centreYf - static_cast<float>(y - view.viewTop);
  const auto at = [&](float depth) { return view.OffsetToWorld(view.InversePerspective(ViewPoint{px, py, depth})); };
  const auto ground = [height](const Vector3& p) {
    const float h = GetTerrainHeight(p.x, p.y);
    return h == kHeightOutside ? height : h;
  };
  constexpr float kStep = 1.0f;
  float above = 0.0f, depth = kFarthestClickDepth;
  for (float d = kStep; d <= kFarthestClickDepth; d += kStep) {
    const Vector3 p = at(d);
    if (p.z <= ground(p)) {
      depth = d;
      break;
    }
    above = d;
  }
  // The crossing within the last step.
  for (int i = 0; i < 12 && depth < kFarthestClickDepth; ++i) {
    const float mid = 0.5f * (above + depth);
    const Vector3 p = at(mid);
    (p.z <= ground(p) ? depth : above) = mid;
  }
  // At or over the horizon, or farther than the view draws, the ground is taken as far as that depth: a click on
  // the sky must not put the aim out of the course.
  *out = at(depth);
  out->z = ground(*out);
  return true;
}
