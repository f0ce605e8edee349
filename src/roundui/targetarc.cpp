// The targeting arc's prediction: a copy of the golfer's ball launched toward the aim and stepped until it lands,
// the ribbon's parts and the markers projected with their depth keys, the arc of a replayed shot, and the update
// that lays them all out again when the aim, the club or the shot's shape changes.
#include "roundui/targeting.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/ui/displaymgr.h"
#include "golf/ballflight.h"
#include "golf/ballmath.h"
#include "golf/ballstate.h"
#include "golf/launch.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "golf/playerinfo.h"
#include "golf/predict.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "framework/core/services.h"
#include "scene/golfview.h"
#include "scene/holedraw3d.h"
#include "scene/render3d.h"
#include "scene/animlist.h"
#include "roundui/targetingparts.h"

using namespace ballmath;
using namespace targetingparts;

namespace targetingparts {

bool IsHazardSurface(const TargetingArcEventHandler* h, uint8_t surface) {
  const uint8_t cls = surface & 0xF0;
  // Out of bounds, the water classes, and the hole's own codes for water and out of bounds.
  return surface == 0x90 || cls == 0x90 || cls == 0x50 || cls == 0xC0 || cls == h->hazardCodes[0] ||
         cls == h->hazardCodes[1];
}

}  // namespace targetingparts

namespace {

constexpr float kTurnThreshold = 0.015f;

// The loaded hole's codes for water and out of bounds besides the standard ones (0xFF: none).
void ReadHoleHazardCodes(TargetingArcEventHandler* h) {
  const CourseSceneData& course = CurrentCourseScene();
  h->hazardCodes[0] = course.secondWater ? course.secondWater : 0xFF;
  h->hazardCodes[1] = course.outOfBounds[0] ? course.outOfBounds[0] : 0xFF;
}

bool BallHazard(const BallState& b) {
  return b.Flag(kBallFlagWater) || b.Flag(kBallFlagOutOfBounds) || b.Flag(kBallFlagOverWater);
}

// Launches a copy of the golfer's ball as the real shot would go, toward the aim.
BallState LaunchCopy(TargetingArcEventHandler* h, int autoClub, float power) {
  playerInfo_s* g = Golfer();
  BallState copy;
  BallStateCopy(&copy, &g->ball);
  ShotAimPoint = AimPoint;
  if (power == 0.0f && h->UseMeterPower && PowerMeter) power = PowerMeter->power;
  // The shown flight is a clean strike: the last swing's mishit factors belonged to that swing alone.
  const float factorA = ShotMeter.shotFactorA, factorB = ShotMeter.shotFactorB;
  ShotMeter.shotFactorA = ShotMeter.shotFactorB = 1.0f;
  BallLaunch(&copy, autoClub, 0, 0, power);
  ShotMeter.shotFactorA = factorA;
  ShotMeter.shotFactorB = factorB;
  BallFlightStart(&copy);
  return copy;
}

// Steps the copy until it first meets the ground, at most the step limit; false when it never did.
bool StepToContact(BallState* b) {
  for (int i = 0; i < kArcStepLimit; ++i) {
    BallStep(b, kArcStepSeconds);
    if (BallFirstContact(b)) return true;
  }
  return false;
}

void ProjectMarker(TargetingArcEventHandler* h, tagArrowStruct& m, const Vector3& p) {
  ScreenPixel px;
  const float depth = h->View().ProjectToScreen(p, &px);
  m.point = p;
  m.x = px.x;
  m.y = px.y;
  m.depth = ArcDepthKey(depth);
}

}  // namespace

uint32_t ArcDepthKey(float cameraDepth) {
  if (cameraDepth <= 0.0f) return 0x8000;
  // Through a 3D card: the value the card writes for the distance, as its depth values are read back.
  if (gRenderStart.hardwareActive) return LiveDepthOfModuleValue(DepthValueForDistance(cameraDepth, 3));
  if (cameraDepth >= 350.0f) return 0xFFFE;
  return ((static_cast<uint32_t>(cameraDepth * 65536.0f) / 700u) & ~1u) | 0x8000u;
}

uint32_t BallStartDepthKey(float cameraDepth) {
  if (cameraDepth <= 0.0f) return ArcDepthKey(cameraDepth);
  // Just behind the ball as it is drawn: a card draws it behind the value the distance gives (its marker's), so
  // a key from the distance alone lay in front of it and the ribbon tinted the ball it starts from. A card's value
  // one step further counts too, for its rounding.
  if (gRenderStart.hardwareActive) {
    const uint16_t ball = HardwareBallDepthValue(cameraDepth);
    return LiveDepthOfModuleValue(ball == 0xFFFF ? ball : static_cast<uint16_t>(ball + 1)) + 1u;
  }
  return ArcDepthKey(cameraDepth) + 1u;
}

// ---- the prediction ------------------------------------------------------------------------------------------------

void DrawTargetingArc(TargetingArcEventHandler* h, int autoClub, int marker) {
  playerInfo_s* g = Golfer();
  if (!g || !h) return;
  const float firstPower = (marker == 0 && !h->unadjusted) ? 1.0f : 0.0f;
  const Vector3 ball = g->ball.position;
  const float meterPower = PowerMeter ? PowerMeter->power : 1.0f;
  const float meterCurve = PowerMeter ? PowerMeter->curve : 0.0f;
  const float meterTrajectory = PowerMeter ? PowerMeter->trajectory : 0.0f;
  tagArrowStruct& m = LandingMarkers[marker];
  BallState copy = LaunchCopy(h, autoClub, firstPower);
  if (g->currentClub == clubs::kPutter) {
    // A putt has no ribbon: an earlier shot's would stand over the green.
    h->ArcSegmentBuffer.clear();
    h->flewAway = false;
    Vector3 p = AimPoint;
    if (!h->unadjusted && marker == 0) {
      static const int kScales[5] = {4, 8, 20, 40, 80};
      int feet = 160;
      for (int s : kScales)
        if (static_cast<float>(s) >= 3.0f * AimDistance) {
          feet = s;
          break;
        }
      const Vector3 dir = unit(sub(AimPoint, ball));
      p = add(ball, scale(dir, static_cast<float>(feet / 3)));
    }
    PredictShot(meterPower, meterCurve, meterTrajectory, &g->ball);
    if (IsHazardSurface(h, GetTerrainSurface(p.x, p.y))) p.z = ball.z;
    ProjectMarker(h, m, p);
    m.kind = marker == 1 ? kArcSecond : 0;
    if (marker == 0) h->landing = p;
    return;
  }
  if (h->mousePlaced || !PersonPlays()) {
    Vector3 wanted{};
    // Past the club's full reach the launch no longer changes: a point it cannot carry to would push the aim out by
    // the shortfall every round, hundreds of yards beyond the full shot that is all it gets.
    const float reach = ClubFullReach(g, g->currentClub);
    for (int round = 0; round < 7; ++round) {
      BallState probe = LaunchCopy(h, 0, 0.0f);
      StepToContact(&probe);
      if (round == 0) wanted = add(ball, scale(unit(sub(AimPoint, ball)), AimDistance));
      const Vector3 correction = sub(wanted, probe.position);
      AimPoint = add(AimPoint, correction);
      if (reach > 0.0f && std::hypot(AimPoint.x - ball.x, AimPoint.y - ball.y) > reach) {
        AimPoint = StretchAim(ball, AimPoint, reach);
        // On the ground there, not at the height the rounds' corrections drifted it to.
        const float ground = GetTerrainHeight(AimPoint.x, AimPoint.y);
        AimPoint.z = ground == kHeightOutside ? ball.z : ground;
      }
      if (length(correction) <= 0.1f) break;
    }
    copy = LaunchCopy(h, 0, firstPower);
  }
  if (!PersonPlays()) return;
  ScreenPixel start;
  h->View().ProjectToScreen(ball, &start);
  PredictShot(meterPower, meterCurve, meterTrajectory, &g->ball);
  copy = LaunchCopy(h, 0, firstPower);
  if (marker == 1) {
    StepToContact(&copy);
    ProjectMarker(h, m, copy.position);
    m.kind = kArcSecond;
    return;
  }
  h->ArcSegmentBuffer.clear();
  h->flewAway = false;
  uint32_t depth = BallStartDepthKey(h->View().ProjectToScreen(ball, &start));
  ScreenPixel from = start;
  Vector3 lastDir = unit(copy.velocity);
  bool contact = false;
  for (int i = 0; i < kArcStepLimit && !contact; ++i) {
    BallStep(&copy, kArcStepSeconds);
    contact = BallFirstContact(&copy);
    const Vector3 dir = unit(copy.velocity);
    if (length(sub(dir, lastDir)) < kTurnThreshold && !contact) continue;
    lastDir = dir;
    uint8_t kind = kArcFlight;
    if (BallHazard(copy)) {
      kind = kArcHazard;
      h->hazardWarning = true;
    }
    depth = AppendArcSegment(h, &from, copy.position, depth, kind);
  }
  if (!contact) {
    h->flewAway = true;
    if (h->onFlewAway) h->onFlewAway();
  }
  uint8_t finalKind = kArcFlight;
  if (IsHazardSurface(h, GetTerrainSurface(copy.position.x, copy.position.y)) || BallHazard(copy)) {
    finalKind = kArcHazard;
    h->hazardWarning = true;
  }
  TaperArc(h->ArcSegmentBuffer, h->ArcSegmentBuffer.size(), finalKind);
  ProjectMarker(h, m, copy.position);
  m.kind = finalKind;
  h->landing = copy.position;
  const BallEventRecord e = BallGetEventRecord(&copy);
  std::memcpy(LastLandingState, e.bytes, sizeof LastLandingState);
  h->top = 0;
  h->bottom = h->screenHeight;
}

size_t TaperArc(std::vector<ArcSegment>& segments, size_t tapered, uint8_t finalKind) {
  // The ribbon narrows from 17 pixels at the ball to 3 at the landing (or where the taper ends), and keeps that
  // width after it.
  tapered = std::min(tapered, segments.size());
  int32_t w = 8 << 16;
  const int32_t drop = tapered ? static_cast<int32_t>((7 << 16) / static_cast<int32_t>(tapered)) : 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    ArcSegment& s = segments[i];
    const int32_t previous = w >> 16;
    if (i < tapered) w = std::max(w - drop, 1 << 16);
    const int32_t now = w >> 16;
    s.x[0] -= previous;
    s.x[1] += previous;
    s.x[2] += now;
    s.x[3] -= now;
    if (s.kind == kArcProvisional) s.kind = finalKind;
  }
  return tapered;
}

uint32_t AppendArcSegment(TargetingArcEventHandler* h, ScreenPixel* from, const Vector3& to, uint32_t depth, uint8_t kind) {
  ScreenPixel next;
  const float d = h->View().ProjectToScreen(to, &next);
  if (h->ArcSegmentBuffer.size() < kArcSegmentCapacity) {
    ArcSegment s{};
    // One pixel wide at both ends: the taper widens it. The pair lower on the screen goes a pixel lower.
    s.x[0] = from->x, s.y[0] = from->y, s.x[1] = from->x + 1, s.y[1] = from->y;
    s.x[2] = next.x + 1, s.y[2] = next.y, s.x[3] = next.x, s.y[3] = next.y;
    if (from->y >= next.y)
      s.y[0]++, s.y[1]++;
    else
      s.y[2]++, s.y[3]++;
    s.depth = depth;
    // Over out of bounds or a hazard the part takes the colour of the whole flight's end.
    s.kind = kind == kArcFlight || kind == kArcReplay
                 ? (IsHazardSurface(h, GetTerrainSurface(to.x, to.y)) ? kArcProvisional : kind)
                 : kind;
    h->ArcSegmentBuffer.push_back(s);
  }
  *from = next;
  return ArcDepthKey(d);
}

namespace {

void BuildArcFromReplay(TargetingArcEventHandler* h) {
  playerInfo_s* g = Golfer();
  StartReplayPlayback();
  const uint32_t t0 = GetPlaybackFrameClock();
  h->ArcSegmentBuffer.clear();
  if (g->currentClub == clubs::kPutter) {
    ProjectMarker(h, LandingMarkers[0], AimPoint);
    LandingMarkers[0].kind = kArcReplay;
    return;
  }
  Vector3 last = *GetPlaybackBallPos();
  ScreenPixel from;
  uint32_t depth = ArcDepthKey(h->View().ProjectToScreen(last, &from));
  uint8_t finalKind = kArcReplay;
  // The taper runs to the first contact with the ground; the roll after it keeps the narrow end's width.
  size_t beforeContact = 0;
  bool contact = false;
  for (uint32_t t = 50; h->ArcSegmentBuffer.size() < kArcSegmentCapacity; t += 50) {
    SampleReplayAtTime(t0 + t);
    last = *GetPlaybackBallPos();
    uint8_t kind = kArcReplay;
    if (GetPlaybackEvent()[kReplayHazardByte]) {
      kind = finalKind = kArcHazard;
      h->hazardWarning = true;
    }
    depth = AppendArcSegment(h, &from, last, depth, kind);
    if (!contact) beforeContact = h->ArcSegmentBuffer.size();
    contact = contact || GetPlaybackEvent()[kBallFlagFirstContact] != 0;
    if (t >= GetReplayDuration()) break;
  }
  SetReplayPlaying(false);
  if (IsHazardSurface(h, GetTerrainSurface(last.x, last.y))) {
    finalKind = kArcHazard;
    h->hazardWarning = true;
  }
  TaperArc(h->ArcSegmentBuffer, beforeContact, finalKind);
  ProjectMarker(h, LandingMarkers[0], last);
  LandingMarkers[0].kind = finalKind;
}

}  // namespace

void ShowPlannedFlight(TargetingArcEventHandler* h, const std::vector<Vector3>& flight, const Vector3& aim) {
  playerInfo_s* g = Golfer();
  if (!h || !g || flight.empty()) return;
  ReadHoleHazardCodes(h);
  h->Erase(0);
  h->hazardWarning = false;
  h->ArcSegmentBuffer.clear();
  LandingMarkers[0].kind = LandingMarkers[1].kind = kArcNone;
  if (g->currentClub == clubs::kPutter) {
    ProjectMarker(h, LandingMarkers[0], aim);
  } else {
    ScreenPixel from;
    uint32_t depth = BallStartDepthKey(h->View().ProjectToScreen(flight.front(), &from));
    Vector3 lastDir{};
    // A part for each turn of the flight's direction, as the arc of a person's aim has them.
    for (size_t i = 1; i < flight.size(); ++i) {
      const Vector3 dir = unit(sub(flight[i], flight[i - 1]));
      if (i > 1 && i + 1 < flight.size() && length(sub(dir, lastDir)) < kTurnThreshold) continue;
      lastDir = dir;
      depth = AppendArcSegment(h, &from, flight[i], depth, kArcFlight);
    }
    const Vector3& landing = flight.back();
    const uint8_t finalKind = IsHazardSurface(h, GetTerrainSurface(landing.x, landing.y)) ? kArcHazard : kArcFlight;
    h->hazardWarning = finalKind == kArcHazard;
    TaperArc(h->ArcSegmentBuffer, h->ArcSegmentBuffer.size(), finalKind);
    ProjectMarker(h, LandingMarkers[0], landing);
    LandingMarkers[0].kind = finalKind;
    h->landing = landing;
  }
  h->top = 0;
  h->bottom = h->screenHeight;
  h->arcReady = true;
  h->plannedFlightShown = true;
  // The shot controls are put away while a computer golfer plays: the arc is shown for the moment all the same.
  h->shownBeforeFlight = (h->flags & kHandlerShown) != 0;
  h->flags |= kHandlerShown;
}

void EndPlannedFlight(TargetingArcEventHandler* h) {
  if (!h || !h->plannedFlightShown) return;
  h->Erase(0);
  h->plannedFlightShown = false;
  if (!h->shownBeforeFlight) h->flags &= ~kHandlerShown;
  h->ArcSegmentBuffer.clear();
  LandingMarkers[0].kind = LandingMarkers[1].kind = kArcNone;
}

namespace {

// The side the golfer to play is seen from as the aim now stands; -1 without the golfer handler or its golfer.
int GolferSideNow(const GolferEventHandler* golfers) {
  const TPlayer* golfer = GolferToPlay();
  return golfers && golfer ? GetGolferViewSide(*golfer, GolferAnimIndex(golfers->AnimationValue())) : -1;
}

}  // namespace

int UpdateTargeting(TargetingArcEventHandler* h, int autoClub, int pip, int fromReplay, int redraw) {
  if (!h || !Golfer()) return 0;
  h->unadjusted = Golfer()->option2 == 2;
  ReadHoleHazardCodes(h);
  h->hazardWarning = false;
  h->Erase(0);
  LandingMarkers[0].kind = LandingMarkers[1].kind = 0;
  // The side the interface last showed the golfer from: an aim that turns the golfer to another side lays the
  // screen out again.
  const GolferEventHandler* golfers = GameUIBuilt() ? InRound().golfer : nullptr;
  const int recordedSide = golfers ? golfers->currentSide : -1;
  if (fromReplay) {
    BuildArcFromReplay(h);
  } else {
    const Vector3 saved = AimPoint;
    DrawTargetingArc(h, autoClub, 0);
    if (!h->unadjusted) {
      AimPoint = saved;
      DrawTargetingArc(h, 0, 1);
    }
  }
  const int sideNow = GolferSideNow(golfers);
  const bool relaid = recordedSide >= 0 && sideNow >= 0 && sideNow != recordedSide;
  if (relaid) ViewUpdateScreenLayout();
  // The landing area's window follows the aim while the golfer changes it.
  if (pip) h->DrawTargetPip();
  h->arcReady = true;
  // The overhead view draws the same shot from above.
  Overhead().DrawShotLine(Golfer()->ball.position, h->landing, 0);
  if (MA_EventHandler* overhead = InRound().overhead) overhead->Draw(0);
  // The lie and distance panels and the club caption tell of the shot the arc now shows (a new turn's ball, another
  // club picked by the prediction).
  UpdateShotInfoPanels(1);
  if (!fromReplay) {
    // The swing launches toward the aim the arc shows.
    ShotAimPoint = AimPoint;
    h->laidAim = AimPoint;
    RefreshClubSelection();
  }
  // A screen laid out again has every shot control drawn again.
  if (relaid) RedrawShotControls();
  if (redraw) {
    if (h->onChanged) {
      h->onChanged();
    } else {
      h->Draw(0);
      UpdateDisplay();
    }
  }
  return 0;
}
