// Practice, the driving range, and the mulligan that both use.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/core/services.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"

// Takes the last shot off the score and puts the ball back. Returns false, with nothing changed,
// when there is no player or no stroke to take back.
bool TGame::UndoLastShot(int slot) {
  TPlayer* p = players ? players->GetPlayer(slot) : nullptr;
  if (!p) return false;
  uint32_t strokes = 0, putts = 0;
  p->GetHoleScore(state.round, state.hole, &strokes, &putts);
  // The marker is not a stroke; left in, a marked score of zero would pass the test below.
  strokes &= ~kScoreMarker;
  if (strokes == 0) return false;
  // A lost ball was already put back where it was played, with its penalty stroke.
  const Vector3& at = p->ball.position;
  const Vector3& from = p->ballBeforeShot.position;
  // A ball lying exactly where it was struck means the shot and its penalty both count, so 4
  // strokes go back to 2. Requiring two strokes keeps the unsigned subtraction from wrapping.
  const bool lost = at.x == from.x && at.y == from.y && strokes >= 2;
  const uint32_t back = lost ? 2 : 1;
  const bool putt = p->currentClub == kPutter && putts > 0;
  p->SetHoleStrokes(state.round, state.hole, strokes - back, putt ? putts - 1 : putts);
  p->ball = p->ballBeforeShot;
  p->holedOut = 0;
  // Must follow the ball's return, since the stance is taken from the ball's position.
  p->UpdateStance();
  return true;
}

// The mulligan is used up only after the undo has succeeded, so a refused one costs nothing.
bool TGame::TakeMulligan(int slot) {
  TPlayer* p = players ? players->GetPlayer(slot) : nullptr;
  if (!p || !p->CanTakeMulligan(state.hole)) return false;
  if (!UndoLastShot(slot)) return false;
  p->UseMulligan(state.hole);
  return true;
}

// Neither asks for nor uses up a mulligan.
bool TPracticeGame::ReplayShot(int slot) { return UndoLastShot(slot); }

// A current hole outside the mask gives way to the lowest hole in it. firstHole moves too, because
// GetNextHole counts from there. An empty mask changes nothing.
void TPracticeGame::ChooseStartingHole() {
  if (holeMask & (1u << state.hole)) return;
  for (int h = 0; h < kHoles; ++h)
    if (holeMask & (1u << h)) {
      state.hole = static_cast<uint16_t>(h);
      state.firstHole = static_cast<uint16_t>(h);
      return;
    }
}

// Returns 1 with the next hole, or 0 with the current one when practice is over. Either pointer
// may be null.
int TPracticeGame::GetNextHole(uint16_t* round, uint16_t* hole) {
  if (round) *round = state.round;
  if (hole) *hole = state.hole;
  // The game's hole count ends the practice too: the start-up's one hole has another in its mask.
  int played = 0;
  // Counts the mask's holes from the first to the current one. With holes 0, 1 and 3 in the mask
  // and hole 1 in play, played is 2: a holeCount of 3 leads on to hole 3, a holeCount of 2 ends
  // practice.
  for (int h = state.firstHole; h <= state.hole && h < kHoles; ++h) played += (holeMask >> h) & 1u;
  for (int h = state.hole + 1; h < kHoles && played < state.holeCount; ++h)
    if (holeMask & (1u << h)) {
      if (hole) *hole = static_cast<uint16_t>(h);
      return 1;
    }
  gameOver = 1;
  // Practice that has played its holes has no play after its round.
  Svc().frontEnd->SetQuitAfterGame();
  return 0;
}

// The driving range.

void TDrivingRangeGame::SetRangeTarget(int index) { rangeTarget = std::clamp(index, 0, 10); }

float TDrivingRangeGame::TargetDistance() const {
  switch (facility) {
    case 1: return 10.0f + 5.0f * static_cast<float>(rangeTarget);  // chipping: 10..60 yards
    case 2: return 2.0f + 2.0f * static_cast<float>(rangeTarget);   // putting: 2..22 yards
    default: return 50.0f + 25.0f * static_cast<float>(rangeTarget);  // range: 50..300 yards
  }
}

// Lies on the line from tee to pin, at the tee's height. When the two coincide there is no
// direction to take, so +y is used.
Vector3 TDrivingRangeGame::GetTargetPoint() const {
  float dx = pinPosition.x - teePosition.x, dy = pinPosition.y - teePosition.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len > 0.0f) {
    dx /= len;
    dy /= len;
  } else {
    dx = 0.0f;
    dy = 1.0f;
  }
  const float d = TargetDistance();
  return Vector3{teePosition.x + dx * d, teePosition.y + dy * d, teePosition.z};
}

void TDrivingRangeGame::ChooseStartingHole() {
  uint16_t hole = static_cast<uint16_t>(std::min<uint32_t>(facility, 2));
  // An installation made before the greens had their holes plays every facility on the range's.
  if (hole != 0 && Svc().catalogue->HoleFile(state.round, hole).empty()) hole = 0;
  state.hole = hole;
  state.firstHole = hole;
}

void TDrivingRangeGame::NewShot() {
  if (TPlayer* p = players->GetPlayer(state.currentPlayer)) {
    PlaceBallAt(p, teePosition);
    p->holedOut = 0;
  }
}

float TDrivingRangeGame::LongestCarry() const {
  float best = 0.0f;
  for (const RangeShot& s : shots) best = std::max(best, s.carry);
  return best;
}

// Measures the shot along the line from where it was struck to the target. The shot is stored
// before IsHoleComplete is asked, because that counts the stored shots.
void TDrivingRangeGame::OnShotFinished() {
  TPlayer* p = players->GetPlayer(state.currentPlayer);
  if (p) {
    const Vector3 from = p->ballBeforeShot.position;
    // The first recorded step is the landing; without one, the resting place stands in for it.
    const Vector3 landing = p->ball.Flag(kBallFlagStepCount) ? p->ball.stepList[0].position : p->ball.position;
    const Vector3 target = GetTargetPoint();
    float lx = target.x - from.x, ly = target.y - from.y;
    // The floor prevents a division by zero when the ball was struck from the target itself.
    const float len = std::max(std::sqrt(lx * lx + ly * ly), 1e-6f);
    lx /= len;
    ly /= len;
    auto along = [&](const Vector3& v) { return (v.x - from.x) * lx + (v.y - from.y) * ly; };
    RangeShot shot;
    shot.carry = along(landing);
    shot.total = along(p->ball.position);
    // Signed distance from the line: with the target straight along +y, a ball resting at (3, 100)
    // from the start has total 100 and offline 3.
    shot.offline = (p->ball.position.x - from.x) * ly - (p->ball.position.y - from.y) * lx;
    shots.push_back(shot);
  }
  if (IsHoleComplete()) {
    EndOfHole();
    return;
  }
  NewShot();
  PostGolfMessage(kGolfNextShot);
}

// A shotLimit of 0 means the range never completes.
bool TDrivingRangeGame::IsHoleComplete() { return shotLimit != 0 && shots.size() >= shotLimit; }

int TDrivingRangeGame::GetNextHole(uint16_t* round, uint16_t* hole) {
  if (round) *round = state.round;
  if (hole) *hole = state.hole;
  gameOver = 1;
  return 0;
}

std::string TDrivingRangeGame::GetScoreText(int) {
  if (shots.empty()) return std::string();
  char text[32];
  std::snprintf(text, sizeof text, "%.0f yds", static_cast<double>(shots.back().total));
  return text;
}
