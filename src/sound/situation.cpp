/*
 * Answers questions about the coming shot, the hole's scores and the standings, working each out
 * afresh from the current game and keeping nothing between calls. Ground positions are in yards
 * with z as height, and results are converted to inches, feet or radians on the way out.
 * HoleStrokes reads the golfer's record, NetHoleStrokes takes off the handicap stroke, and the
 * rankings and streaks build on those two. GetHoleWinnerIfHoled and PredictPuttBreak try out the
 * next stroke: the first alters the live score and undoes it, the second plays shots with a copy
 * of the ball.
 */
#include "sound/situation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/predict.h"

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

const BallState* BallOrCurrent(const BallState* ball) {
  if (ball) return ball;
  const TPlayer* p = SituationGolfer();
  return p ? &p->ball : nullptr;
}

int Par(int hole) { return Svc().catalogue->HolePar(hole); }

float GroundAngle(float dx, float dy) {
  const float a = std::atan2(dx, dy);  // 0 along +y, a quarter turn along +x
  // atan2 gives -pi to pi, so a full turn is added to negative angles. Straight along -x comes out
  // as -1.57 and is returned as 4.71.
  return a < 0.0f ? a + kTwoPi : a;
}

}  // namespace

TGame* SituationGame() { return CurrentGame(); }

TPlayer* SituationGolfer() {
  TGame* g = CurrentGame();
  return g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
}

int SituationSlot() {
  TGame* g = CurrentGame();
  return g ? g->state.currentPlayer : -1;
}

float GetBallToPinDistance(const BallState* ball) {
  const BallState* b = BallOrCurrent(ball);
  const TGame* g = CurrentGame();
  if (!b || !g) return 0.0f;
  const Vector3& pin = g->pinPosition;
  const float dx = pin.x - b->position.x, dy = pin.y - b->position.y, dz = pin.z - b->position.z;
  // Positions are in yards, hence 36 inches to the unit: a pin 3 yards ahead, 4 to the side and
  // level is 5 yards away, returned as 180.
  return std::sqrt(dx * dx + dy * dy + dz * dz) * 36.0f;
}

float GetPinRise(const BallState* ball) {
  const BallState* b = BallOrCurrent(ball);
  const TGame* g = CurrentGame();
  return b && g ? (g->pinPosition.z - b->position.z) * 36.0f : 0.0f;
}

float GetLandingRise(const BallState* ball) {
  const BallState* b = BallOrCurrent(ball);
  float x = 0, y = 0, height = 0;
  if (!b || !Svc().round->ArcLandingPoint(&x, &y, &height)) return 0.0f;
  // Both heights are in yards, so 3 turns the difference into feet. A landing point 2 yards below
  // the ball gives -6.
  return (height - b->position.z) * 3.0f;
}

float GetBallPositionX() {
  const BallState* b = BallOrCurrent(nullptr);
  return b ? b->position.x : 0.0f;
}
float GetBallPositionZ() {
  const BallState* b = BallOrCurrent(nullptr);
  return b ? b->position.y : 0.0f;
}
float GetPinPositionX() {
  const TGame* g = CurrentGame();
  return g ? g->pinPosition.x : 0.0f;
}
float GetPinPositionZ() {
  const TGame* g = CurrentGame();
  return g ? g->pinPosition.y : 0.0f;
}

bool GetGreenCentre(Vector3* out) {
  const TerrainGrid& grid = CurrentTerrain();
  double sumX = 0, sumY = 0;
  uint64_t count = 0;
  for (uint32_t j = 0; j < grid.depth; ++j)
    for (uint32_t i = 0; i < grid.width; ++i) {
      const int lie = GetGridCellSurface(i, j) >> 4;
      if (lie != kLieGreen && lie != kLieFringe) continue;
      // x falls as the column number rises, while y rises with the row number, so the two origins
      // enter with opposite signs. With originX 100, column 30 adds 70.
      sumX += grid.originX - static_cast<double>(i);
      sumY += static_cast<double>(j) - grid.originY;
      ++count;
    }
  // A hole without green cells has no centre (rather than dividing by zero).
  if (count == 0 || !out) return false;
  out->x = static_cast<float>(sumX / static_cast<double>(count)) - 0.5f;
  out->y = static_cast<float>(sumY / static_cast<double>(count)) - 0.5f;
  out->z = GetTerrainHeight(out->x, out->y);
  return true;
}

float GetPinOffsetFromGreenCentreX() {
  Vector3 c{};
  // Positive when the centre has the larger x: centre 12 and pin 9 give 3. A hole without a green
  // also gives 0, so 0 alone does not prove that the pin stands in the middle.
  return GetGreenCentre(&c) ? c.x - GetPinPositionX() : 0.0f;
}
float GetPinOffsetFromGreenCentreZ() {
  Vector3 c{};
  return GetGreenCentre(&c) ? c.y - GetPinPositionZ() : 0.0f;
}

void GetPinOffsetFromGreenCentre(float* dx, float* dz) {
  *dx = GetPinOffsetFromGreenCentreX();
  *dz = GetPinOffsetFromGreenCentreZ();
}

int HoleStrokes(int slot, int round, int hole) {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  uint32_t strokes = 0;
  if (!p || p->GetHoleScore(round, hole, &strokes, nullptr) != kRecordOk) return 0;
  // The marker is stored in the same number as the strokes and has to be masked off before any
  // arithmetic. A missing golfer or an unreadable record has already returned 0, the same as a
  // hole not yet played.
  return static_cast<int>(strokes & ~kScoreMarker);
}

int NetHoleStrokes(int slot, int round, int hole) {
  const int s = HoleStrokes(slot, round, hole);
  TGame* g = CurrentGame();
  // The test for s > 0 keeps an unplayed hole at 0; without it a handicap stroke would make it -1.
  return s > 0 && g && g->HasHandicapStroke(slot, hole) ? s - 1 : s;
}

int GetCurrentHoleNetStrokes() {
  const TGame* g = CurrentGame();
  return g ? NetHoleStrokes(g->state.currentPlayer, g->state.round, g->state.hole) : 0;
}

int GolferScoreToPar(int slot) {
  const TGame* g = CurrentGame();
  if (!g) return 0;
  int total = 0;
  for (int r = 0; r < g->state.round && r < kRounds; ++r) {
    int32_t v = 0;
    if (g->GetScoreToPar(slot, r, 0, kHoles, &v) == kRecordOk) total += v;
  }
  int32_t v = 0;
  const int first = g->state.firstHole;
  // Covers the holes before the current one only. Starting at hole 9 and now on hole 12, it asks
  // for 3 holes: 9, 10 and 11. On the first hole the count is 0. A range that cannot be read adds
  // nothing to the total.
  if (g->GetScoreToPar(slot, g->state.round, first, g->state.hole - first, &v) == kRecordOk) total += v;
  return total;
}

int GetRoundScoreToPar() { return GolferScoreToPar(SituationSlot()); }

bool GolferStillPlaying(int slot) {
  const TGame* g = CurrentGame();
  const TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  return p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferOut);
}

bool GolferHoledOut(int slot) {
  const TGame* g = CurrentGame();
  const TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  return p && p->holedOut != 0;
}

void CountFinishedPlayers(int n, int* finished, int* counted) {
  int f = 0;
  for (int s = 0; s < n && s < TPlayerList::kSlots; ++s)
    if (GolferHoledOut(s)) ++f;
  if (finished) *finished = f;
  // Hands back n as given, even when it is larger than the number of slots looked at.
  if (counted) *counted = n;
}

void FindHighestHoleScore(int n, int round, int hole, int* index, bool* shared) {
  const int current = SituationSlot();
  int best = -1, at = n;
  bool tie = false;
  for (int s = 0; s < n && s < TPlayerList::kSlots; ++s) {
    // A golfer still on the hole is rated as if the next stroke went in, so 4 strokes played count
    // as 5. The handicap stroke comes off after that, which is why NetHoleStrokes is not used
    // here.
    int score = HoleStrokes(s, round, hole) + (GolferHoledOut(s) ? 0 : 1);
    TGame* g = CurrentGame();
    if (score > 0 && g && g->HasHandicapStroke(s, hole)) --score;
    if (score > best) {
      best = score;
      at = s;
      tie = false;
    } else if (score == best) {
      tie = true;
      // On a tie the index moves to the later slot unless it already stands on the current golfer.
      // The current golfer is therefore named whenever he is among the highest, otherwise the last
      // of the tied slots is.
      if (at != current) at = s;
    }
  }
  if (index) *index = at;
  if (shared) *shared = tie;
}

void FindBestNetStrokesOnHole(int round, int hole, int* index, int* strokes) {
  const int current = SituationSlot();
  int best = 0x7FFFF, at = -1;
  TGame* g = CurrentGame();
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (!GolferStillPlaying(s)) continue;
    int v = HoleStrokes(s, round, hole);
    if (s == current && GolferHoledOut(s)) ++v;
    // Passing a null strokes pointer changes the ranking, not just the output: only then are
    // golfers still on the hole rated with one more stroke.
    if (!GolferHoledOut(s) && !strokes) ++v;
    if (v > 0 && g && g->HasHandicapStroke(s, hole)) --v;
    if (v < best) {
      best = v;
      at = s;
    } else if (v == best) {
      // A tie for best leaves no single leader, so the index drops to -1 until a lower score turns
      // up. Scores 4, 4, 3 give index 2, while 3, 3, 4 give -1 with 3 strokes.
      at = -1;
    }
  }
  if (index) *index = at;
  if (strokes) *strokes = best;
}

// Gives a verdict of 1, 0 or -1 rather than a number of strokes. The current golfer is rated with
// one more net stroke, as if holing the next shot, and gets 1 when nobody else is playing.
int GetBestOpponentStrokes(int round, int hole) {
  const int current = SituationSlot();
  const int mine = NetHoleStrokes(current, round, hole);
  int bestFinished = 0x7FFFF, bestProjected = 0x7FFFF;
  bool others = false;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (s == current || !GolferStillPlaying(s)) continue;
    others = true;
    const int net = NetHoleStrokes(s, round, hole);
    if (GolferHoledOut(s)) bestFinished = std::min(bestFinished, net);
    bestProjected = std::min(bestProjected, net + 1);
  }
  if (!others || mine + 1 < bestProjected) return 1;
  return mine + 1 == bestFinished ? 0 : -1;
}

void CountSameResultStreak(int* toPar, int* run) {
  const TGame* g = CurrentGame();
  int t = 0, r = 1;
  if (g) {
    const int slot = g->state.currentPlayer;
    t = GetCurrentHoleNetStrokes() + 1 - Par(g->state.hole);
    const int last = g->state.round > 0 ? 0 : g->state.firstHole;
    for (int h = g->state.hole - 1; h >= last; --h) {
      // The current hole is rated as if holed with the next stroke and begins the run at 1. With 3
      // net strokes on a par 4 the result is level par; two level holes just before it and a bogey
      // before those give a run of 3. The first differing hole ends the walk.
      if (NetHoleStrokes(slot, g->state.round, h) - Par(h) != t) break;
      ++r;
    }
  }
  if (toPar) *toPar = t;
  if (run) *run = r;
}

int GetHoleWinnerIfHoled(int* winner, bool* tie) {
  TGame* g = CurrentGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return 0;
  const uint32_t holed = p->holedOut;
  // From here until the score is put back the live game holds a stroke that was never played. The
  // undo runs in reverse order, and no return may be added in between, or the trial stroke would
  // stay on the card.
  p->AddHoleScore(g->state.round, g->state.hole, 1, 0);
  p->holedOut = 1;
  // The side's other golfer carries the same ball in foursomes.
  auto* foursome = g->mode == kModeFoursome && !g->ending ? dynamic_cast<TFoursomeGame*>(g) : nullptr;
  if (foursome) foursome->SyncPartnerBeforeTrial();
  uint16_t w = 4;
  const int decided = g->GetHoleWinner(&w, true);
  if (foursome) foursome->SyncPartnerAfterTrial();
  p->holedOut = holed;
  p->AddHoleScore(g->state.round, g->state.hole, -1, 0);
  // The winner's slot, 4 when the hole is halved.
  if (winner) *winner = w;
  if (tie) *tie = decided == 1 && w >= TPlayerList::kSlots;
  return decided == 1 ? 1 : 0;
}

int PredictHoleOutcome() {
  int winner = 4;
  bool tie = false;
  if (!GetHoleWinnerIfHoled(&winner, &tie)) return -1;
  if (tie) return 0;
  const int current = SituationSlot();
  if (winner == current) return 1;
  TGame* g = CurrentGame();
  if (g && (g->mode == kModeFourBall || g->mode == kModeFoursome)) {
    const auto* match = static_cast<const TMatchPlayGame*>(g);
    // In the pairs games the winner may be given as the partner's slot, which is a win for the
    // current golfer too. The cast to the match game rests on the mode test above.
    if (winner >= 0 && winner < TPlayerList::kSlots && match->PartnerOf(winner) == current) return 1;
  }
  return -1;
}

float PredictPuttBreak() {
  TGame* g = CurrentGame();
  TPlayer* p = SituationGolfer();
  if (!g || !p) return 0.0f;
  const Vector3 start = p->ball.position, pin = g->pinPosition;
  const float pinAngle = GroundAngle(pin.x - start.x, pin.y - start.y);
  const float toPin = std::hypot(pin.x - start.x, pin.y - start.y);
  float strength = Svc().round->MeterPower();
  // Written as a negated comparison so that NaN fails it as well as zero and negative power;
  // infinity is caught by the second test. The search then starts from full strength 1.
  if (!(strength > 0.0f) || !std::isfinite(strength)) strength = 1.0f;
  BallState trial;
  {
    ShotValuesKept kept;
    ShotAimPoint = pin;
    for (int attempt = 0; attempt < 6; ++attempt) {
      // Each attempt starts from a fresh copy, so the real ball never moves and errors do not
      // build up from one trial to the next.
      trial = p->ball;
      BallLaunchTrial(&trial, strength);
      BallFlightStart(&trial);
      BallRunShot(&trial, kPredictStepSeconds, false);
      const float rolled = std::hypot(trial.position.x - start.x, trial.position.y - start.y);
      if (rolled <= 0.0f) break;
      const float ratio = toPin / rolled;
      if (ratio >= 0.9f && ratio <= 1.1f) break;
      // Corrects the power by the square of the miss: a putt that rolls 20 yards to a pin at 10
      // has ratio 0.5 and is tried again at a quarter of the strength. A stop within a tenth of
      // the distance is good enough, and after six tries the last one is used. A ball that did not
      // move ends the loop earlier, before the division.
      strength = std::clamp(strength * ratio * ratio, 0.01f, 4.0f);
    }
  }
  float a = GroundAngle(trial.position.x - start.x, trial.position.y - start.y) - pinAngle;
  // The difference can wrap past the zero direction. A pin at 6.2 and a stop at 0.1 give -6.1,
  // which becomes 0.18.
  if (a < 0.0f) a += kTwoPi;
  if (a > kTwoPi) a -= kTwoPi;
  return a;
}

int GetFairwaySide() {
  const float x = GetBallPositionX(), y = GetBallPositionZ();
  if ((GetTerrainSurface(x, y) >> 4) != kLieFairway) return 99;
  const TerrainGrid& grid = CurrentTerrain();
  const int steps = static_cast<int>(grid.width);
  auto fairway = [y](float at) { return (GetTerrainSurface(at, y) >> 4) == kLieFairway; };
  // Scans the ball's own row inward from both edges in one-yard steps, left being the high-x side.
  // Rough between two strips of fairway counts as part of the width, and the step limit ends a
  // scan that meets no fairway.
  float left = grid.originX;
  for (int i = 0; i < steps && !fairway(left); ++i) left -= 1.0f;
  float right = -grid.originX;
  for (int i = 0; i < steps && !fairway(right); ++i) right += 1.0f;
  const int l = static_cast<int>(left), r = static_cast<int>(right), q = (l - r) / 4;
  const int bx = static_cast<int>(x);
  // With the edges at 20 and -20 the quarter is 10: x above 10 is the left side, below -10 the
  // right, and the rest is the middle.
  if (bx > l - q) return 0;
  if (bx < r + q) return 1;
  return 2;
}

bool IsPracticeOrTournamentMode(uint16_t mode) { return mode == kModePractice || mode == kModeTournament; }
bool IsTournamentMode(uint16_t mode) { return mode == kModeTournament || mode == kModeNetTournament; }

void GetTournamentStanding(int slot, int* place, int* score, int* scoreAhead, int* nextScore, int* flag) {
  int pl = 0, sc = 0, ahead = 0, next = 0, fl = 0;
  TGame* g = CurrentGame();
  if (g && g->mode == kModeTournament) {
    auto* t = static_cast<TTournamentGame*>(g);
    // Human golfers are numbered after the computer field in the standings, so slot 0 is entrant
    // kFieldComputers.
    const int entrant = slot + TTournamentGame::kFieldComputers;
    const auto& table = t->standings;
    size_t own = table.size();
    for (size_t i = 0; i < table.size(); ++i)
      if (table[i].entrant == entrant) own = i;
    if (own < table.size()) {
      sc = ahead = next = table[own].toPar;
      fl = table[own].tied ? 1 : 0;
      pl = 1;
      for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].toPar >= sc) {
          if (table[i].toPar > sc) next = table[i].toPar;
          break;
        }
        ahead = table[i].toPar;
        // Relies on the table being sorted from the best score down. Equal scores take up one
        // place together: with -5, -5, -3, -2 the golfer on -2 is in place 3, and the score ahead
        // is -3.
        if (i + 1 < table.size() && table[i + 1].toPar != table[i].toPar) ++pl;
      }
    }
  }
  if (place) *place = pl;
  if (score) *score = sc;
  if (scoreAhead) *scoreAhead = ahead;
  if (nextScore) *nextScore = next;
  if (flag) *flag = fl;
}

void GetFieldStanding(int* best, int* second, int* place, int* sharing, int round, int score) {
  std::vector<int> scores;
  TGame* g = CurrentGame();
  int fieldSize = 0;
  if (g && g->mode == kModeTournament) {
    auto* t = static_cast<TTournamentGame*>(g);
    fieldSize = std::min(t->FieldSize(), TTournamentGame::kFieldComputers);
    int progress = std::min(g->state.hole + 6, kHoles);
    for (int e = 0; e < TTournamentGame::kFieldComputers; ++e) {
      if (!t->present[e]) {
        scores.push_back(999);
      } else {
        int total = 0;
        for (int r = 0; r < round && r < kRounds; ++r) total += t->GetEntrantScore(e, r, kHoles);
        total += t->GetEntrantScore(e, round, progress);
        scores.push_back(total);
      }
      // Entrants are taken in groups of four, each group one hole further on than the one before.
      // On hole 3 the first four are summed over 9 holes, the next four over 10, and so on up to
      // the full round.
      if (progress < kHoles && e % 4 == 3) ++progress;
    }
  }
  std::sort(scores.begin(), scores.end());
  if (fieldSize <= 0) fieldSize = static_cast<int>(scores.size());
  const int b = scores.empty() ? 999 : scores[0];
  int share = 0, sec = b;
  for (int i = 1; i < fieldSize && i < static_cast<int>(scores.size()); ++i) {
    if (scores[static_cast<size_t>(i)] != b) {
      sec = scores[static_cast<size_t>(i)];
      break;
    }
    // Counts the others level with the leader, so a lone leader gives 0. Sorted scores -8, -8, -6
    // give best -8, sharing 1 and second -6.
    ++share;
  }
  int pl = 0;
  for (size_t i = 0; i < scores.size(); ++i)
    if (scores[i] == score) {
      pl = static_cast<int>(i) + 1;
      break;
    }
  // The place is the first position holding an equal score. A score that matches none keeps place
  // 0, unless it beats the best and takes place 1.
  if (score < b) pl = 1;
  if (best) *best = b;
  if (second) *second = sec;
  if (place) *place = pl;
  if (sharing) *sharing = share;
}

int MatchStanding(int slot) {
  TGame* g = CurrentGame();
  if (!g || (g->mode != kModeMatchPlay && g->mode != kModeFourBall && g->mode != kModeFoursome)) return 0;
  const auto* match = static_cast<const TMatchPlayGame*>(g);
  return match->GetStanding(match->SideOf(slot));
}

int HolesLeftInRound() {
  const TGame* g = CurrentGame();
  // Includes the current hole: nine holes starting at 9 with hole 12 being played leave 9 + 9 - 12
  // = 6.
  return g ? g->state.holeCount + g->state.firstHole - g->state.hole : 0;
}
