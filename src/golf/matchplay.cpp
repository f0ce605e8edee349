// Match play, four-ball and foursomes: holes won and halved by two sides.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "framework/core/services.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"

namespace {
// Larger than a real net score, so std::min replaces it with the first score found. A value still
// equal to it means that no score was found.
constexpr int kNoScore = 1000;
}

// A disqualified golfer keeps kGolferTakesPart and is shut out by kGolferOut. Callers may pass a
// slot with no player and get false.
bool TMatchPlayGame::takesPart(int slot) const {
  const TPlayer* p = players ? players->GetPlayer(slot) : nullptr;
  return p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferOut);
}

// The first slot that entered the match is side 0 and the others are side 1: with golfers in slots
// 1 and 3, slot 1 gives 0 and slot 3 gives 1. kGolferOut is left out of the test on purpose, since
// the remaining golfer would otherwise change sides and take over the other's holes.
int TMatchPlayGame::SideOf(int slot) const {
  // The sides stay as the match began, whoever has been disqualified since.
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (const TPlayer* p = players ? players->GetPlayer(s) : nullptr; p && (p->flags & kGolferTakesPart))
      return slot == s ? 0 : 1;
  return slot == 0 ? 0 : 1;
}

// The lead in holes as seen from the side: with 4 holes won against 2 it is 2 for side 0 and -2
// for side 1. The casts make the subtraction signed.
int TMatchPlayGame::GetStanding(int side) const {
  const int up = static_cast<int>(holesWon[0]) - static_cast<int>(holesWon[1]);
  return side == 0 ? up : -up;
}

int TMatchPlayGame::GetLeader() const {
  const int up = GetStanding(0);
  return up > 0 ? 0 : up < 0 ? 1 : -1;
}

int TMatchPlayGame::HolesRemaining() const {
  return std::max(0, static_cast<int>(state.holeCount) - static_cast<int>(holesPlayed));
}

// The lead equals the holes left, so the trailing side must win them all to halve: 3 up with 3 to
// play.
bool TMatchPlayGame::IsDormie() const {
  const int up = std::abs(GetStanding(0));
  return up > 0 && up == HolesRemaining();
}

// The lead must exceed the holes left: 3 up with 2 to play ends the match, 2 up with 2 to play
// does not. Running out of holes ends it even when level, and a concession ends it at once.
bool TMatchPlayGame::IsMatchOver() const {
  return matchConcededBy >= 0 || std::abs(GetStanding(0)) > HolesRemaining() || HolesRemaining() == 0;
}

std::string TMatchPlayGame::FormatMatchStatus(int side) const {
  const int up = GetStanding(side);
  if (up == 0) return "AS";
  // Only the leading side reads DORMIE; the trailing one still gets its "DN" figure. A dormie
  // match can be over only by concession, and then the plain "UP" figure is shown.
  if (up > 0 && IsDormie() && !IsMatchOver()) return "DORMIE";
  char text[16];
  std::snprintf(text, sizeof text, "%d %s", std::abs(up), up > 0 ? "UP" : "DN");
  return text;
}

std::string TMatchPlayGame::ResultText() const {
  if (matchConcededBy >= 0) return "CONCEDED";
  const int up = std::abs(GetStanding(0));
  if (up == 0) return "HALVED";
  const int left = HolesRemaining();
  char text[16];
  // A match that goes the distance gives only the margin, "1 UP"; one that ends early gives margin
  // and holes left, "3 & 2".
  if (left == 0) std::snprintf(text, sizeof text, "%d UP", up);
  else std::snprintf(text, sizeof text, "%d & %d", up, left);
  return text;
}

// Only notes the concession; decideHole turns it into a win for the other side and
// UpdateHoleScores clears it. Other side numbers are ignored.
void TMatchPlayGame::ConcedeHole(int side) {
  if (side == 0 || side == 1) holeConcededBy = static_cast<int8_t>(side);
}

void TMatchPlayGame::ConcedeMatch(int side) {
  if (side != 0 && side != 1) return;
  matchConcededBy = static_cast<int8_t>(side);
  // The hole in play goes with the match, so decideHole settles it without waiting for the balls.
  holeConcededBy = static_cast<int8_t>(side);
}

TMatchPlayGame::TMatchPlayGame(uint16_t m) : TGame(m) { std::memset(holeOwner_, -1, sizeof holeOwner_); }

int TMatchPlayGame::GetPlayerState(int hole) const {
  if (hole < 0 || hole >= kHoles || state.round >= kRounds) return -1;
  return holeOwner_[state.round][hole];
}

// Gives the hole of the current round to a slot; a slot outside 0..3 leaves it without an owner.
void TMatchPlayGame::SetPlayerState(int hole, int slot) {
  if (hole < 0 || hole >= kHoles || state.round >= kRounds) return;
  int8_t& owner = holeOwner_[state.round][hole];
  // The former owner loses the hole before the new one is counted, so setting the same owner twice
  // leaves the count unchanged.
  if (owner >= 0 && owner < 4 && holesOwned_[owner] > 0) --holesOwned_[owner];
  owner = static_cast<int8_t>(slot >= 0 && slot < 4 ? slot : -1);
  if (owner >= 0) ++holesOwned_[owner];
}

// The slot whose ball won the hole for the side: the lowest net score, the lower slot on a tie,
// and -1 when nobody of the side takes part. holedOnly also requires the golfer's holedOut flag.
int TMatchPlayGame::winningBall(int side, int round, int hole, bool holedOnly) const {
  // A hole won with no ball of the side holed (the other side conceded it) is its first golfer's.
  int best = kNoScore, owner = -1, first = -1;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players ? players->GetPlayer(s) : nullptr;
    if (!p || !takesPart(s) || SideOf(s) != side) continue;
    if (first < 0) first = s;
    uint32_t strokes = 0;
    p->GetHoleScore(round, hole, &strokes, nullptr);
    // The marker bit is stored together with the strokes and has to be masked off, or an unplayed
    // hole carrying it would count as a score.
    if ((holedOnly && !p->holedOut) || (strokes & ~kScoreMarker) == 0) continue;
    const int net = NetHoleScore(s, round, hole);
    if (net < best) {
      best = net;
      owner = s;
    }
  }
  return owner >= 0 ? owner : first;
}

// Rebuilds owners and their counts from holeResults, which must be filled first. Halved and
// unplayed holes stay at -1.
void TMatchPlayGame::RestoreHoleOwners() {
  std::memset(holeOwner_, -1, sizeof holeOwner_);
  std::fill(std::begin(holesOwned_), std::end(holesOwned_), 0);
  const uint16_t round = state.round;
  for (int r = 0; r < kRounds; ++r)
    for (int h = 0; h < kHoles; ++h) {
      const uint8_t result = holeResults[r][h];
      if (result != kWonBySide0 && result != kWonBySide1) continue;
      // SetPlayerState writes to the round in state, so the round is moved for each hole and put
      // back after the loops.
      state.round = static_cast<uint16_t>(r);
      // holedOut is one flag per golfer, not one per hole, so it says nothing about earlier holes
      // and is not asked for here.
      SetPlayerState(h, winningBall(result == kWonBySide0 ? 0 : 1, r, h, false));
    }
  state.round = round;
}

void TMatchPlayGame::DisqualifyGolfer(int slot) {
  TGame::DisqualifyGolfer(slot);
  const int side = SideOf(slot);
  // A partner who still takes part keeps the side in the match; without one the match goes to the
  // other side.
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (takesPart(s) && SideOf(s) == side) return;
  ConcedeMatch(side);
}

// Tells whether the hole is already settled, even with balls still in play. It returns 1 with the
// result set, or 0 with the result untouched.
int TMatchPlayGame::decideHole(HoleResult* result) {
  if (holeConcededBy >= 0) {
    *result = holeConcededBy == 0 ? kWonBySide1 : kWonBySide0;
    return 1;
  }
  // Per side: the best net score holed, and the best a golfer still playing could make (one more stroke).
  int holed[2] = {kNoScore, kNoScore}, open[2] = {kNoScore, kNoScore};
  bool any[2] = {false, false};
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (!takesPart(s)) continue;
    const int side = SideOf(s);
    if (side < 0 || side > 1) continue;
    any[side] = true;
    const TPlayer* p = players->GetPlayer(s);
    uint32_t strokes = 0;
    players->GetPlayer(s)->GetHoleScore(state.round, state.hole, &strokes, nullptr);
    const int stroke = HasHandicapStroke(s, state.hole) ? 1 : 0;
    // A golfer with 4 strokes and no handicap stroke can make 5 at best, so an opponent's holed
    // net 4 wins; with a handicap stroke the best is 4 and the hole stays open.
    if (p->holedOut) holed[side] = std::min(holed[side], NetHoleScore(s, state.round, state.hole));
    else open[side] = std::min(open[side], static_cast<int>(strokes & ~kScoreMarker) + 1 - stroke);
  }
  // An empty side would keep kNoScore and lose to the first ball holed, so nothing is decided
  // without golfers on both sides.
  if (!any[0] || !any[1]) return 0;
  // A side's final score can be no worse than its best holed one and no better than min(holed, open).
  const int best[2] = {std::min(holed[0], open[0]), std::min(holed[1], open[1])};
  if (holed[0] < best[1]) {
    *result = kWonBySide0;
    return 1;
  }
  if (holed[1] < best[0]) {
    *result = kWonBySide1;
    return 1;
  }
  // Both sides have holed the same net score and no open ball can beat it; one that could only
  // equal it changes nothing. The first test keeps two sides without a score from counting as
  // level.
  if (holed[0] < kNoScore && holed[0] == holed[1] && open[0] >= holed[0] && open[1] >= holed[1]) {
    *result = kHalved;
    return 1;
  }
  return 0;
}

// Returns 0 and leaves winner alone while the hole is undecided. Otherwise winner gets the first
// slot of the winning side that takes part, or 4 for a halved hole.
int TMatchPlayGame::GetHoleWinner(uint16_t* winner, bool) {
  HoleResult r = kUnplayed;
  if (!decideHole(&r)) return 0;
  uint16_t w = 4;
  if (r != kHalved) {
    const int side = r == kWonBySide0 ? 0 : 1;
    for (int s = 0; s < TPlayerList::kSlots && w == 4; ++s)
      if (takesPart(s) && SideOf(s) == side) w = static_cast<uint16_t>(s);
  }
  if (winner) *winner = w;
  return 1;
}

bool TMatchPlayGame::IsHoleComplete() {
  HoleResult r = kUnplayed;
  return decideHole(&r) == 1 || TGame::IsHoleComplete();
}

void TMatchPlayGame::UpdateHoleScores() {
  if (state.round >= kRounds || state.hole >= kHoles) return;
  uint8_t& slot = holeResults[state.round][state.hole];
  // A recorded hole is never counted again, so this may be called repeatedly on the same hole.
  if (slot != kUnplayed) return;
  HoleResult r = kUnplayed;
  if (!decideHole(&r)) return;
  slot = r;
  ++holesPlayed;
  if (r == kWonBySide0) ++holesWon[0];
  if (r == kWonBySide1) ++holesWon[1];
  if (r == kWonBySide0 || r == kWonBySide1)
    SetPlayerState(state.hole, winningBall(r == kWonBySide0 ? 0 : 1, state.round, state.hole, true));
  // A conceded hole counts once, while a conceded match keeps its mark for the following holes.
  holeConcededBy = matchConcededBy >= 0 ? matchConcededBy : -1;
}

int TMatchPlayGame::GetNextHole(uint16_t* round, uint16_t* hole) {
  const bool more = NextHoleOfRound(round, hole);
  if (more && !IsMatchOver()) return 1;
  // NextHoleOfRound was handed this pointer too, so a match that ends early has the hole set back
  // to the one just played.
  if (hole) *hole = state.hole;
  gameOver = 1;
  return 0;
}

std::string TMatchPlayGame::GetScoreText(int slot) {
  if (!players || !players->GetPlayer(slot)) return std::string();
  return FormatMatchStatus(SideOf(slot));
}

// The mark goes only to the golfer whose ball won the hole; a halved hole shows a dash for
// everyone.
std::string TMatchPlayGame::CardCell(TPlayer&, int slot, int hole) const {
  return GetPlayerState(hole) == slot ? "^" : "-";
}

void TMatchPlayGame::ShowHoleResults() {
  Svc().frontEnd->ViewPrepareForDialog();
  Svc().round->ShowScoreCard(1);
}

bool TMatchPlayGame::HoldForStanding() { return HoldBetweenHoles(*this, &RoundInterfaceProvider::ShowMatchPlayStatus); }

bool TMatchPlayGame::ShowClosingStanding() { return Svc().round->ShowMatchPlayStatus(); }

void TMatchPlayGame::ShowFinalResults() {
  Svc().frontEnd->ViewPrepareForDialog();
  const int leader = GetLeader();
  std::string text = "Match halved";
  // A leader of -1 skips the search and keeps the halved text. Otherwise the first golfer of the
  // side who still takes part is named.
  for (int s = 0; leader >= 0 && s < TPlayerList::kSlots; ++s)
    if (takesPart(s) && SideOf(s) == leader) {
      text = std::string(players->GetPlayer(s)->name) + " wins " + ResultText();
      break;
    }
  // The winner is told before the last card, which waits for the person.
  if (leader >= 0 && !winnerTold)
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (takesPart(s) && SideOf(s) == leader) {
        Svc().round->ShowGameMessage(5, players->GetPlayer(s)->name);
        // Keeps the winner's message from appearing again if the results are shown once more.
        winnerTold = 1;
        break;
      }
  Svc().round->ShowMessage(text, 5000);
  Svc().round->ShowScoreCard(0);
}

void TMatchPlayGame::ResetState() {
  TGame::ResetState();
  for (auto& r : holeResults)
    for (auto& h : r) h = kUnplayed;
  holesWon[0] = holesWon[1] = 0;
  holesPlayed = 0;
  holeConcededBy = matchConcededBy = -1;
  winnerTold = 0;
  std::memset(holeOwner_, -1, sizeof holeOwner_);
  // Owners and counts are cleared together, because SetPlayerState takes a hole off the count of
  // whoever is still entered as its owner.
  std::fill(std::begin(holesOwned_), std::end(holesOwned_), 0);
}

// Four-ball in stroke form.

bool TFourBallGame::IsHoleComplete() {
  // The stroke form needs the sides' actual scores, so a hole that match play would call decided
  // is played on.
  return strokeForm ? TGame::IsHoleComplete() : TMatchPlayGame::IsHoleComplete();
}

void TFourBallGame::UpdateHoleScores() {
  if (!strokeForm) {
    TMatchPlayGame::UpdateHoleScores();
    return;
  }
  if (state.round >= kRounds || state.hole >= kHoles || holeResults[state.round][state.hole] != kUnplayed) return;
  // Asked after every counted stroke: the sides' better balls count once every golfer has holed out.
  if (!TGame::IsHoleComplete()) return;
  int best[2] = {kNoScore, kNoScore};
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    // Zero stands for a golfer who is out, and the test below skips it.
    const int net = takesPart(s) ? NetHoleScore(s, state.round, state.hole) : 0;
    if (net > 0) best[SideOf(s)] = std::min(best[SideOf(s)], net);
  }
  // A side without a score leaves the hole unrecorded and both totals as they were.
  if (best[0] == kNoScore || best[1] == kNoScore) return;
  const int par = Svc().catalogue->HolePar(state.hole);
  // Totals run against par: a better ball of 3 on a par 4 adds -1. holesWon is not touched in this
  // form, so the standing comes from sideTotals.
  for (int side = 0; side < 2; ++side) sideTotals[side] += best[side] - par;
  const HoleResult r = best[0] < best[1] ? kWonBySide0 : best[1] < best[0] ? kWonBySide1 : kHalved;
  holeResults[state.round][state.hole] = r;
  if (r != kHalved) SetPlayerState(state.hole, winningBall(r == kWonBySide0 ? 0 : 1, state.round, state.hole, true));
  ++holesPlayed;
}

// The stroke form has no early finish; the game ends when the round has no further hole.
int TFourBallGame::GetNextHole(uint16_t* round, uint16_t* hole) {
  if (!strokeForm) return TMatchPlayGame::GetNextHole(round, hole);
  if (NextHoleOfRound(round, hole)) return 1;
  gameOver = 1;
  return 0;
}

std::string TFourBallGame::GetScoreText(int slot) {
  if (!strokeForm) return TMatchPlayGame::GetScoreText(slot);
  const int32_t toPar = sideTotals[SideOf(slot) & 1];
  char text[16];
  if (toPar == 0) std::snprintf(text, sizeof text, "(E)");
  else std::snprintf(text, sizeof text, toPar > 0 ? "(+%d)" : "(%d)", toPar);
  return text;
}

// The lower total leads; -1 means level.
int TFourBallGame::StrokeLeader() const {
  return sideTotals[0] < sideTotals[1] ? 0 : sideTotals[1] < sideTotals[0] ? 1 : -1;
}

// Foursomes.

bool TFoursomeGame::HasHandicapStroke(int slot, int hole) const {
  const TPlayer* a = players ? players->GetPlayer(slot) : nullptr;
  const TPlayer* b = players ? players->GetPlayer(PartnerOf(slot)) : nullptr;
  if (!a || !UsesHandicaps() || hole < 0 || hole >= kHoles) return false;
  // Half the partners' combined handicap, fraction dropped: 10 and 15 give 12, a stroke on the
  // holes with index 1 to 12. A hole gets one stroke at most.
  const int handicap = (GolferHandicap(*a) + (b ? GolferHandicap(*b) : 0)) / 2;
  return handicap > 0 && handicap >= Svc().catalogue->HoleStrokeIndex(hole);
}

// Partners sit in neighbouring slots, 0 and 1 for side 0, 2 and 3 for side 1. Counting from
// firstHole lets a round that starts elsewhere still open with the first partner. If the driver is
// out, the partner tees off.
int TFoursomeGame::TeeShotPlayer(int side, int hole) const {
  const int first = side * 2;
  // The first partner drives on the odd holes of the round (hole 1, 3, ...), the second on the even ones.
  const int driver = ((hole - state.firstHole) % 2 == 0) ? first : first + 1;
  return takesPart(driver) ? driver : PartnerOf(driver);
}

void TFoursomeGame::DisqualifyGolfer(int slot) {
  TMatchPlayGame::DisqualifyGolfer(slot);
  const int side = SideOf(slot) & 1;
  const int partner = PartnerOf(slot);
  // Without this the turn would stay with a golfer whom ChooseNextPlayer skips, and the side would
  // never play again.
  if (nextToPlay[side] == slot && takesPart(partner)) nextToPlay[side] = static_cast<uint16_t>(partner);
}

void TFoursomeGame::SetUpRound() {
  for (int side = 0; side < 2; ++side) nextToPlay[side] = static_cast<uint16_t>(TeeShotPlayer(side, state.hole));
}

// Works from state.hole, which must already be the new hole.
int TFoursomeGame::AdvanceHole() {
  for (int side = 0; side < 2; ++side) nextToPlay[side] = static_cast<uint16_t>(TeeShotPlayer(side, state.hole));
  SetCurrentPlayer(nextToPlay[0]);
  return 1;
}

// Chooses between the two golfers whose turn it is on their sides, not among all four. It returns
// false, with the current player unchanged, when neither has a ball to play.
bool TFoursomeGame::ChooseNextPlayer() {
  int pick = -1;
  float far = -1.0f;
  for (int side = 0; side < 2; ++side) {
    const int s = nextToPlay[side];
    const TPlayer* p = players->GetPlayer(s);
    if (!p || !takesPart(s) || p->holedOut) continue;
    uint32_t strokes = 0;
    players->GetPlayer(s)->GetHoleScore(state.round, state.hole, &strokes, nullptr);
    // Sides still on the tee play first, in side order; then the ball farther from the pin.
    const float dx = p->ball.position.x - pinPosition.x, dy = p->ball.position.y - pinPosition.y;
    const float d = (strokes & ~kScoreMarker) == 0 ? 1e9f - static_cast<float>(side) : std::sqrt(dx * dx + dy * dy);
    // The strict comparison leaves a tie with the earlier side. The two tee values are so large
    // that they round to the same float, so this is what sends side 0 off first.
    if (d > far) {
      far = d;
      pick = s;
    }
  }
  if (pick < 0) return false;
  SetCurrentPlayer(pick);
  return true;
}

// Lends the partner the current player's score and holed state for a trial shot, after saving the
// partner's own for SyncPartnerAfterTrial.
void TFoursomeGame::SyncPartnerBeforeTrial() {
  TPlayer* a = players ? players->GetPlayer(state.currentPlayer) : nullptr;
  TPlayer* b = players ? players->GetPlayer(PartnerOf(state.currentPlayer)) : nullptr;
  // A second call before the restore would save the lent values over the partner's real ones, so
  // it does nothing.
  if (!a || !b || trialPartner >= 0) return;
  trialPartner = PartnerOf(state.currentPlayer);
  b->GetHoleScore(state.round, state.hole, &trialStrokes, &trialPutts);
  trialHoled = b->holedOut;
  uint32_t strokes = 0, putts = 0;
  a->GetHoleScore(state.round, state.hole, &strokes, &putts);
  b->SetHoleStrokes(state.round, state.hole, strokes, putts);
  b->holedOut = a->holedOut;
}

// Must run with the same round and hole as the saving call, since the strokes are written back
// there. Without a saved partner it changes nothing.
void TFoursomeGame::SyncPartnerAfterTrial() {
  TPlayer* b = players && trialPartner >= 0 ? players->GetPlayer(trialPartner) : nullptr;
  if (b) {
    b->SetHoleStrokes(state.round, state.hole, trialStrokes, trialPutts);
    b->holedOut = trialHoled;
  }
  trialPartner = -1;
}

// Both partners are brought level before the base class finishes the shot, and the shooter is read
// from state before that call.
void TFoursomeGame::OnShotFinished() {
  // The partner takes over the side's ball and its score.
  const int shooter = state.currentPlayer;
  const int partner = PartnerOf(shooter);
  TPlayer* a = players->GetPlayer(shooter);
  TPlayer* b = players->GetPlayer(partner);
  if (a && b) {
    uint32_t strokes = 0, putts = 0;
    a->GetHoleScore(state.round, state.hole, &strokes, &putts);
    b->SetHoleStrokes(state.round, state.hole, strokes, putts);
    b->ball = a->ball;
    b->ballBeforeShot = a->ballBeforeShot;
    b->holedOut = a->holedOut;
    // Comes after the ball is assigned, so the stance is worked out for the ball the partner now
    // plays.
    b->UpdateStance();
    // A side left with one golfer: that golfer plays on.
    if (takesPart(partner)) nextToPlay[SideOf(shooter)] = static_cast<uint16_t>(partner);
  }
  TGame::OnShotFinished();
}
