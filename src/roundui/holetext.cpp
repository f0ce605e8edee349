/*
 * Builds the short strings the in-round panels draw, from the current game, the course catalogue
 * and the ball's place. Plain formatters turn numbers into text, while other functions gather
 * those numbers from the current game and pass them on; the distance text for the current golfer,
 * for example, fills a DistanceInput and hands it to the overload that does the wording. Where
 * there is no game or golfer, these lookups give zero or an empty string, so a panel can ask at
 * any time.
 */
#include "roundui/holetext.h"

#include <cmath>
#include <cstdio>

#include "course/courseload.h"
#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "roundui/targeting.h"

namespace {

float distance3d(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The game is handed out even when no golfer is found. A golfer that is not null implies a game,
// so callers test only the golfer before they use the game.
TPlayer* currentGolfer(TGame** game) {
  TGame* g = CurrentGame();
  if (game) *game = g;
  return g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
}

}  // namespace

int GetHolePar(int hole) {
  // A course whose record cannot be had is told once (the panels ask for the par at every draw); its holes read
  // as par 4 meanwhile.
  static bool told = false;
  if (!Svc().catalogue->SetCurrentCourse()) {
    if (!told) ShowErrorBox(ERR_BADHANDLE, false);
    told = true;
    return 4;
  }
  // A success rearms the report, so a course that fails again later is told again.
  told = false;
  return Svc().catalogue->HolePar(hole);
}

int GetCurrentHolePar() {
  TGame* g = CurrentGame();
  return g ? GetHolePar(g->state.hole) : 0;
}

int GetCurrentHoleHandicap() {
  TGame* g = CurrentGame();
  return g ? Svc().catalogue->HoleStrokeIndex(g->state.hole) : 0;
}

std::string FormatSignedNumber(int n) {
  char text[16];
  // The magnitude is taken in unsigned arithmetic because negating the lowest int would overflow.
  if (n > 0) std::snprintf(text, sizeof text, "+%d", n);
  else if (n < 0) std::snprintf(text, sizeof text, "-%u", 0u - static_cast<unsigned>(n));
  else std::snprintf(text, sizeof text, "0");
  return text;
}

std::string FormatHoleLabel(int n, bool isHole, int gameMode) {
  if (isHole && gameMode == kModeDrivingRange) {
    // Taking off hundreds leaves the last digit alone: 212 becomes 12, whose 2 gives "Chipping
    // Green". Other digits fall through to the plain label with the full number, so 14 reads "Hole
    // 14".
    int k = n;
    while (k > 100) k -= 100;
    switch (k % 10) {
      case 1: return "Driving Range";
      case 2: return "Chipping Green";
      case 3: return "Putting Green";
      default: break;
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%s %d", isHole ? "Hole" : "Shot", n);
  return text;
}

std::string FormatToParText(int toPar) {
  char text[16];
  if (toPar > 0) std::snprintf(text, sizeof text, "(+%d)", toPar);
  else if (toPar < 0) std::snprintf(text, sizeof text, "(%d)", toPar);
  else std::snprintf(text, sizeof text, "(E)");
  return text;
}

// The mode and the actual type must both agree. The test for a round above zero lets callers use
// the round minus one as an index.
const TTournamentGame* TournamentBetweenRounds(const TGame* g) {
  const auto* t = g && g->mode == kModeTournament ? dynamic_cast<const TTournamentGame*>(g) : nullptr;
  return t && t->roundWord && t->state.round > 0 ? t : nullptr;
}

std::string FormatScoreToPar(int slot) {
  TGame* g = CurrentGame();
  if (!g || !g->players || !g->players->GetPlayer(slot) || !g->ShowsScoreToPar()) return {};
  // The rounds before the one counted, then the holes of that one: between a tournament's rounds the round just
  // ended, whole.
  int rounds = g->state.round;
  int first = g->state.firstHole, count = 0;
  if (TournamentBetweenRounds(g)) {
    rounds = g->state.round - 1;
    first = 0;
    count = kHoles;
  } else {
    // The holes of this round the golfer has finished: the one in play only once holed out.
    const TPlayer* p = g->players->GetPlayer(slot);
    // Holes count from zero: from first hole 0 with hole 4 in play, four holes count, or five once
    // the golfer has holed out. At the starting hole, before holing out, the count is zero.
    const int last = p->holedOut ? g->state.hole + 1 : g->state.hole;
    count = last > first ? last - first : 0;
  }
  int32_t sum = 0;
  for (int r = 0; r < rounds; ++r) {
    int32_t part = 0;
    // One round that cannot be read empties the whole text, so a partial total is never shown as
    // the score.
    if (g->GetScoreToPar(slot, r, 0, kHoles, &part) != kRecordOk) return {};
    sum += part;
  }
  int32_t part = 0;
  if (g->GetScoreToPar(slot, rounds, first, count, &part) != kRecordOk) return {};
  return FormatToParText(sum + part);
}

std::string FormatDistanceValue(float yards, DistanceUnit unit) {
  char text[32];
  // Below a yard the unit asked for is ignored. The floor of one inch also catches a negative
  // distance, which the pin distance can give when the ball is almost on the pin.
  if (yards < 1.0f) {
    int inches = static_cast<int>(yards * 36.0f);
    if (inches < 1) inches = 1;
    std::snprintf(text, sizeof text, "%d''", inches);
  } else if (unit == DistanceUnit::kFeet) {
    std::snprintf(text, sizeof text, "%d'", static_cast<int>(yards * 3.0f));
  } else {
    std::snprintf(text, sizeof text, "%dy", static_cast<int>(yards));
  }
  return text;
}

std::string FormatDistanceText(const DistanceInput& in) {
  const char* label = "To pin: ";
  float yards = 0.0f;
  DistanceUnit unit = in.putterInHand ? DistanceUnit::kFeet : DistanceUnit::kYards;
  switch (in.kind) {
    case kDistanceToHole:
      // A tee shot shows the card's length instead of the straight line to the pin, provided the
      // card has one.
      if (in.teeShot && in.teeYards > 0) yards = static_cast<float>(in.teeYards);
      else yards = distance3d(in.ball, in.pin) - 0.0667f;
      if (in.onGreen) {
        label = "To cup: ";
        // On the green, ten yards read "30'" with the putter, but "10y" with another club while
        // the arc is up.
        unit = in.arcShown && !in.putterInHand ? DistanceUnit::kYards : DistanceUnit::kFeet;
      }
      break;
    case kDistanceTarget:
      label = "Target: ";
      yards = distance3d(in.ball, in.point);
      break;
    default:
      label = "Shot dist: ";
      yards = distance3d(in.shotStart, in.ball);
      break;
  }
  return label + FormatDistanceValue(yards, unit);
}

std::string FormatDistanceText(int kind, const Vector3* point) {
  TGame* g = nullptr;
  TPlayer* p = currentGolfer(&g);
  if (!p) return {};
  DistanceInput in;
  in.kind = kind;
  in.ball = p->ball.position;
  in.pin = g->pinPosition;
  // Without a point the target is where the golfer aims.
  in.point = point ? *point : AimPoint;
  in.shotStart = p->ballBeforeShot.position;
  in.onGreen = IsGreenLie(p->ball.lie);
  in.putterInHand = p->currentClub == kPutter;
  uint32_t strokes = 0;
  p->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
  const int hole = g->state.hole;
  // The marker bit is masked off before the strokes are compared with zero, so a marked score
  // without strokes still counts as unplayed. The range test on the hole guards the card lookup
  // below.
  if ((strokes & ~kScoreMarker) == 0 && p->ball.lie == 6 && GetHolePar(hole) != 3 && hole >= 0 && hole < kCourseHoles) {
    in.teeShot = true;
    const int teeSet = g->TeeSetOf(p);  // 0 red, 1 white, 2 blue, 3 tournament
    // The card's rows run opposite to the tee set numbers: red (0) reads row 3 and tournament (3)
    // reads row 0.
    in.teeYards = CurrentCourse().card.yards[3 - teeSet][hole];
  }
  return FormatDistanceText(in);
}

std::string FormatElevationValue(float heightDifferenceYards, int* above) {
  const float d = heightDifferenceYards * 36.0f;
  if (above) *above = d > 0.0f ? 1 : 0;
  // The limits differ by sign: exactly 24 inches up reads "2'", exactly 24 down reads "24''". Half
  // a yard is 18 inches and stays in inches.
  const bool feet = d < -24.0f || d >= 24.0f;
  const float magnitude = std::fabs(feet ? d / 12.0f : d);
  if (magnitude < 1.0f) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%d%s", static_cast<int>(magnitude), feet ? "'" : "''");
  return text;
}

std::string FormatElevationText(int kind, const Vector3* point, int* above) {
  TGame* g = nullptr;
  TPlayer* p = currentGolfer(&g);
  // Without a golfer, or for another kind, the difference stays zero, which gives an empty text
  // and sets *above to 0.
  float d = 0.0f;
  if (p && kind == 0) d = g->pinPosition.z - p->ball.position.z;
  else if (p && kind == 1) d = (point ? point->z : AimPoint.z) - p->ball.position.z;
  return FormatElevationValue(d, above);
}
