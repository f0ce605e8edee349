// The shootout: one golfer goes out after every hole; ties on the most strokes are settled at random or by a
// shoot-off from a spot near the hole.
#include <algorithm>
#include <cmath>
#include <new>

#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "golf/peermsg.h"
#include "golf/launch.h"

namespace {

// Both flags together mark a golfer who only waits while a tie is settled. kGolferOut without
// kGolferFlag9 means put out for good, so the two must be set and cleared as a pair.
constexpr uint32_t kSittingOut = kGolferOut | kGolferFlag9;

// Golfers sitting out a tie fail this test too, since their mark includes kGolferOut.
bool active(const TPlayer* p) { return p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferOut); }

float groundDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// The allocation can leave shootoffList null, so each use of it tests the pointer first.
TShootoutGame::TShootoutGame(uint16_t m) : TGame(m), shootoffList(new (std::nothrow) TPlayerList) {}

void TShootoutGame::ResetState() {
  TGame::ResetState();
  shootoffRunning = 0;
  shootoffCounter = 0;
  firstHoleWord = 1;
  lastEliminated = nullptr;
  if (shootoffList) shootoffList->Reset();
}

void TShootoutGame::ShowHoleStatus() { PostGolfMessage(kGolfShowGolfer); }

// The result is dropped: unlike ShowStandingThenGoOn, nothing is posted when no status was shown.
void TShootoutGame::ShowHoleResults() { Svc().round->ShowShootoutStatus(); }

void TShootoutGame::ShowStandingThenGoOn() {
  // The interface's dialog sends the round on itself when it shows the standing.
  if (!Svc().round->ShowShootoutStatus()) PostGolfMessage(kGolfAfterStatus);
}

void TShootoutGame::ContinuePlay() { PostGolfMessage(kGolfLeave); }

// A golfer waiting out a tie carries kGolferFlag9 and so gets no "Elim".
std::string TShootoutGame::GetScoreText(int slot) {
  const TPlayer* p = players->GetPlayer(slot);
  return p && (p->flags & kGolferOut) && !(p->flags & kGolferFlag9) ? "Elim" : "";
}

// Both outputs are written even when the game is over. With firstHole 3 and holeCount 2, hole 4
// gives next 5, which is not below 3 + 2, so the final results are shown and 0 comes back. One
// golfer left ends the game as well.
int TShootoutGame::GetNextHole(uint16_t* round, uint16_t* hole) {
  if (round) *round = state.round;
  if (hole) *hole = static_cast<uint16_t>(state.hole + 1);
  const int next = state.hole + 1;
  if (next >= state.firstHole + state.holeCount || next >= kHoles || players->CountActivePlayers() <= 1) {
    finishing = 1;
    ShowFinalResultsOnce();
    return 0;
  }
  return 1;
}

void TShootoutGame::UpdateHoleScores() {
  // Shoot-offs played between machines keep the hole's scores as they were sent.
  if (players->IsFlag5ClearForAll()) TGame::UpdateHoleScores();
}

void TShootoutGame::SetUpRound() { TGame::SetUpRound(); }

void TShootoutGame::SetUpPlayers() { TGame::SetUpPlayers(); }

// Picks a start that leaves room for the whole round: 9 holes allow starts 0 to kHoles - 9, so the
// last one played is at most kHoles - 1. The clamp keeps the divisor between 1 and kHoles.
void TShootoutGame::ChooseStartingHole() {
  if (!networked) return;
  const int holes = std::min<int>(std::max<int>(state.holeCount, 1), kHoles);
  state.round = 0;
  state.firstHole = static_cast<uint16_t>(Svc().scene->Random15() % (kHoles - (holes - 1)));
  state.hole = state.firstHole;
}

// Clearing kGolferFlag9 makes the exit permanent: the loops that bring waiting golfers back look
// for that flag and pass this one by.
void TShootoutGame::Eliminate(int slot) {
  TPlayer* p = players->GetPlayer(slot);
  if (!p) return;
  p->flags |= kGolferOut;
  p->flags &= ~kGolferFlag9;
  players->OrderForNextHole(state.playOrder[0], state.round, state.hole);
  ChooseNextPlayer();
  lastEliminated = p;
}

// The "winner" is the slot of the golfer who goes out. A return of 0 means undecided, fewer than
// two golfers, or a shoot-off running or just started; callers tell the last case by
// shootoffRunning. With trial set, no golfer or game state changes and only *winner is written.
int TShootoutGame::GetHoleWinner(uint16_t* winner, bool trial) {
  if (shootoffRunning) return 0;
  bool act[4] = {}, holed[4] = {};
  uint32_t strokes[4] = {};
  int activeCount = 0, open = 0, openSlot = 4;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (!active(p)) continue;
    act[s] = true;
    ++activeCount;
    holed[s] = p->holedOut != 0;
    p->GetHoleScore(state.round, state.hole, &strokes[s], nullptr);
    // The marker bit would otherwise outweigh any stroke count in the comparisons below.
    strokes[s] &= ~kScoreMarker;
    if (!holed[s]) {
      // A golfer still playing needs at least one more stroke, so that stroke is counted in
      // advance.
      ++strokes[s];
      ++open;
      openSlot = s;
    }
  }
  if (activeCount < 2) return 0;
  // One unfinished golfer is out early only if strictly worse than everyone else. With the others
  // on 4 and 5 and 5 strokes taken, the advance count of 6 decides it; with 4 taken, 5 only ties
  // and play goes on.
  if (open > 0) {
    if (open != 1) return 0;
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (act[s] && s != openSlot && strokes[s] >= strokes[openSlot]) return 0;
    if (!trial) Eliminate(openSlot);
    if (winner) *winner = static_cast<uint16_t>(openSlot);
    return 1;
  }
  uint32_t most = 0;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (act[s] && strokes[s] > most) most = strokes[s];
  int tied[4], tiedCount = 0;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (act[s] && strokes[s] == most) tied[tiedCount++] = s;
  if (tiedCount == 1) {
    if (!trial) Eliminate(tied[0]);
    if (winner) *winner = static_cast<uint16_t>(tied[0]);
    return 1;
  }
  // Settling a tie takes a draw or a shoot-off, both of which change the game, so a trial stops
  // here.
  if (trial) return 0;
  // Golfers below the top score wait out the tie. With strokes 4, 5, 5 the first is set aside; if
  // all are level, nobody is.
  if (tiedCount < activeCount)
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (act[s] && strokes[s] != most) players->GetPlayer(s)->flags |= kSittingOut;
  // A number past the slots means nobody's turn, which sends choosesShootoffSpot to its search for
  // the first golfer.
  state.currentPlayer = 12;
  if (players->IsFlag5ClearForAll()) {
    // The draw picks among the tied golfers only.
    const int pick = tied[Svc().scene->Random15() % tiedCount];
    // The waiting golfers return before Eliminate runs, because it orders the next hole and
    // chooses the next player.
    for (int s = 0; s < TPlayerList::kSlots; ++s) {
      TPlayer* p = players->GetPlayer(s);
      if (p && (p->flags & kGolferFlag9)) p->flags &= ~kSittingOut;
    }
    Eliminate(pick);
    if (winner) *winner = static_cast<uint16_t>(pick);
    return 1;
  }
  // Counts the shots still to come in this round of the shoot-off; OnShotFinished takes one off
  // after each and settles at zero.
  shootoffCounter = static_cast<uint16_t>(players->CountActivePlayers());
  shootoffRunning = 1;
  if (shootoffList) shootoffList->Reset();
  PostGolfMessage(kGolfShootoffStart);
  return 0;
}

// Saves the last golfer from playing out a hole already lost. The stroke that the trial counted in
// advance is put on the score and the ball marked holed, so the real GetHoleWinner call then finds
// that golfer alone on the most strokes.
void TShootoutGame::SettleHoleEarly() {
  uint16_t out = 4;
  if (shootoffRunning || GetHoleWinner(&out, true) != 1 || out >= TPlayerList::kSlots) return;
  TPlayer* p = players->GetPlayer(out);
  // With every ball holed the trial can also name a golfer, but there is no missing stroke to add.
  if (!p || p->holedOut) return;
  p->AddHoleScore(state.round, state.hole, 1, 0);
  p->holedOut = 1;
}

// A shoot-off never reports the hole complete, since its end is decided by shootoffCounter and
// settleShootoff.
bool TShootoutGame::IsHoleComplete() {
  const bool done = TGame::IsHoleComplete();
  if (shootoffRunning) return false;
  if (done) shootoffCounter = static_cast<uint16_t>(players->CountActivePlayers());
  return done;
}

// In a shoot-off the turn goes to the lowest slot that has not shot yet. Once all have,
// currentPlayer is left past the slots and 0 tells the caller that no turn follows.
int TShootoutGame::AdvanceHole() {
  if (!shootoffRunning) return TGame::AdvanceHole();
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (active(p) && !p->shootoffDone && !p->holedOut) {
      SetCurrentPlayer(s);
      return 1;
    }
  }
  state.currentPlayer = 4;
  return 0;
}

// Tries up to 100 random points around the pin and takes surface class 0x10 at once. Otherwise the
// best rank so far is kept and the standard drops with time: a rank 2 point found at attempt 10 is
// returned at attempt 51 unless something better turns up. If only water or outside points are
// found, the pin itself comes back.
Vector3 TShootoutGame::ChooseShootoffSpot() {
  const Vector3 pin = pinPosition;
  Vector3 kept = pin;
  int keptRank = 99;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // One draw has 15 bits. Shifting it left leaves bit 0 empty and the second draw fills it, so
    // all 65536 angles can occur.
    const uint16_t angle = static_cast<uint16_t>((Svc().scene->Random15() << 1) ^ Svc().scene->Random15());
    float distance;
    if (attempt <= 35) distance = 40.0f + static_cast<float>(Svc().scene->Random15() % 20);
    else if (attempt <= 50) distance = 50.0f;
    else if (attempt <= 80) distance = 20.0f;
    else distance = 5.0f;
    const Vector3 d = AimDirectionFromAngle(angle);
    Vector3 p{pin.x + d.x * distance, pin.y + d.y * distance, 0.0f};
    p.z = GetTerrainHeight(p.x, p.y);
    // Only the high four bits choose the rank; the low four are dropped.
    const uint8_t cls = GetTerrainSurface(p.x, p.y) & 0xF0;
    if (cls == 0x10) return p;
    int rank;
    switch (cls) {
      case 0x30: rank = 1; break;
      case 0x20: case 0x80: rank = 2; break;
      case 0x70: case 0xB0: rank = 3; break;
      case kSurfaceWater: case kSurfaceOutside: rank = 99; break;  // never play from water or off the hole
      default: rank = 4; break;
    }
    // The strict comparison keeps the first point of equal rank, and rank 99 can never replace the
    // starting value.
    if (rank < keptRank) {
      kept = p;
      keptRank = rank;
    }
    if ((keptRank == 1 && attempt > 35) || (keptRank <= 2 && attempt > 50) || (keptRank <= 3 && attempt > 80))
      return kept;
  }
  return kept;
}

// During a shoot-off the ball starts from the chosen spot, while the target stays the one the base
// class gave.
void TShootoutGame::GetStartAndTarget(int teeChoice, Vector3* start, Vector3* target) const {
  TGame::GetStartAndTarget(teeChoice, start, target);
  if (shootoffRunning && start) *start = shootoffSpot;
}

// Clearing shootoffDone and holedOut is what lets AdvanceHole pick these golfers again. Those
// waiting out the tie are not active and keep their balls where they lie.
void TShootoutGame::PlaceShootoffGolfers(const Vector3& spot) {
  shootoffSpot = spot;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (!active(p)) continue;
    PlaceBallAt(p, spot);
    p->shootoffDone = 0;
    p->holedOut = 0;
  }
}

// Puts out the golfer farthest from the pin, or starts another round among those level at the
// farthest distance. Distances 0, 2 and 6 put out the third golfer; 3, 7 and 7 make the first wait
// while the other two shoot again.
void TShootoutGame::settleShootoff() {
  float dist[4] = {};
  bool in[4] = {};
  float farthest = -1.0f;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (!active(p)) continue;
    in[s] = true;
    // A holed ball counts as exactly 0, so if everyone holes out they are all level and play
    // again.
    dist[s] = p->ball.Flag(kBallFlagHoled) ? 0.0f : groundDistance(p->ball.position, pinPosition);
    farthest = std::max(farthest, dist[s]);
  }
  int atFarthest = 0, count = 0, last = 4;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    if (!in[s]) continue;
    ++count;
    // Exact equality works here because farthest is a copy of one of these values.
    if (dist[s] == farthest) {
      ++atFarthest;
      last = s;
    }
  }
  if (atFarthest == 1) {
    Eliminate(last);
    shootoffRunning = 0;
    if (shootoffList) shootoffList->Reset();
    // The loser lost kGolferFlag9 in Eliminate, so this brings back only those who were waiting.
    for (int s = 0; s < TPlayerList::kSlots; ++s) {
      TPlayer* p = players->GetPlayer(s);
      if (p && (p->flags & kGolferFlag9)) p->flags &= ~kSittingOut;
    }
    // Placing the balls for the shoot-off cleared holedOut; the survivors get it back before the
    // scores are updated.
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (TPlayer* p = players->GetPlayer(s); active(p)) p->holedOut = 1;
    UpdateHoleScores();
    ShowStandingThenGoOn();
    return;
  }
  if (atFarthest < count)
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (in[s] && dist[s] != farthest) players->GetPlayer(s)->flags |= kSittingOut;
  // The count restarts for the smaller group, and the message runs the whole start again with a
  // new spot.
  shootoffCounter = static_cast<uint16_t>(players->CountActivePlayers());
  PostGolfMessage(kGolfShootoffStart);
}

// Decides what follows a shot: tear down an ending game, count off a shoot-off turn, pass to the
// next player, or settle the hole. The ending case must return at once, as no member may be
// touched after DeleteCurrentGame.
void TShootoutGame::OnShotFinished() {
  if (ending) {
    ReleaseHole();
    roundRunning = 0;
    DeleteCurrentGame();  // this object is gone now
    return;
  }
  if (shootoffRunning) {
    if (TPlayer* p = players->GetPlayer(state.currentPlayer)) p->shootoffDone = 1;
    if (shootoffCounter > 0) --shootoffCounter;
    if (shootoffCounter == 0) settleShootoff();
    else PostGolfMessage(kGolfShootoffReady);
    return;
  }
  if (!IsHoleComplete() && ChooseNextPlayer()) {
    PostGolfMessage(kGolfNextShot);
    return;
  }
  uint16_t out = 4;
  // This call may itself start a shoot-off. It then returns 0 with shootoffRunning set and its own
  // message already posted, so nothing more is done here.
  if (GetHoleWinner(&out)) {
    UpdateHoleScores();
    ShowStandingThenGoOn();
  } else if (!shootoffRunning) {
    // Nobody could be put out (fewer than two golfers left): the hole goes on to the next.
    GoToNextHole();
  }
}

// The test is for kGolferGone, not kGolferOut, so a golfer put out on an earlier hole can still be
// the one whose machine chooses.
bool TShootoutGame::choosesShootoffSpot() const {
  if (state.currentPlayer < TPlayerList::kSlots) return IsLocalTurn();
  // Between turns the machine of the first golfer still in the game chooses.
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = players->GetPlayer(s);
    if (p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferGone)) return static_cast<uint32_t>(s) == localPlayer;
  }
  return false;
}

// Runs the shoot-off as a chain of messages. Over a network the choosing machine sends the start,
// collects acknowledgements, then picks and sends one spot; the others place their balls when it
// arrives. Every path then reaches kGolfShootoffReady, which gives out the next turn. Without a
// network the spot is chosen at once.
void TShootoutGame::HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  uint32_t id = static_cast<uint32_t>(wParam);
  if (message != kGolfWindowMessage || ending || !roundRunning) {
    TGame::HandleMessage(message, wParam, lParam);
    return;
  }
  const PeerAdmission from = AdmitPeerMessage(*this, id, &lParam);
  if (from == PeerAdmission::kRefused) return;
  // Here 0x702 moves on to the next hole; from another machine it means that machine's golfer is lost.
  if (id == kGolfLeave && from == PeerAdmission::kPeer) id = kGolfDropped;
  wParam = id;
  switch (id) {
    case kGolfLeave:
      // After the shoot-out status: the next hole, or the end of the game.
      GoToNextHole();
      return;
    case kGolfAck:
      if (GolfState.status == kGolfShootoffStart) {
        const auto* b = reinterpret_cast<const AckBlock*>(lParam);
        // The size is checked before golfer is read, and the limit of 4 keeps the shift within the
        // four slots.
        if (b && GolfBlockSize(b) >= sizeof(AckBlock) && b->golfer < 4) shootoffAcks |= 1u << b->golfer;
        GolfBlockFree(reinterpret_cast<void*>(lParam));
        bool all = true;
        // Everyone present must answer, including golfers already out. With slots 0, 1 and 3
        // present, the mask has to contain 1011 in binary.
        for (int s = 0; s < TPlayerList::kSlots; ++s) {
          const TPlayer* p = players->GetPlayer(s);
          if (p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferGone) && !(shootoffAcks & (1u << s)))
            all = false;
        }
        if (all) {
          if (GolfState.handshakeTimer && GolfMainWindow) KillTimer(GolfMainWindow, kHandshakeTimerId);
          GolfState.handshakeTimer = 0;
          GolfState.allAcknowledged = 1;
          PostGolfMessage(kGolfShootoffAcked);
        }
        return;
      }
      break;
    case kGolfShootoffStart:
      GolfState.status = id;
      if (!networked) {
        PlaceShootoffGolfers(ChooseShootoffSpot());
        PostGolfMessage(kGolfShootoffReady);
      } else if (choosesShootoffSpot()) {
        Svc().network->Send(-1, kGolfShootoffStart, 0);
        // The choosing machine counts itself as having answered; its own bit is never waited for.
        shootoffAcks = 1u << localPlayer;
        GolfState.allAcknowledged = 0;
        if (GolfMainWindow)
          GolfState.handshakeTimer = SetTimer(GolfMainWindow, kHandshakeTimerId, GolfHandshake.periodMs, nullptr);
      } else {
        Svc().network->Send(-1, kGolfAck, kGolfShootoffStart);
      }
      return;
    // The same spot is sent and used locally, because a second call to ChooseShootoffSpot would
    // draw other random numbers.
    case kGolfShootoffAcked: {
      const Vector3 spot = ChooseShootoffSpot();
      Svc().network->SendBlock(-1, kGolfShootoffSpot, &spot, sizeof spot);
      PlaceShootoffGolfers(spot);
      PostGolfMessage(kGolfShootoffReady);
      return;
    }
    case kGolfShootoffSpot: {
      void* b = reinterpret_cast<void*>(lParam);
      if (b && GolfBlockSize(b) >= sizeof(Vector3)) PlaceShootoffGolfers(*static_cast<const Vector3*>(b));
      GolfBlockFree(b);
      PostGolfMessage(kGolfShootoffReady);
      return;
    }
    case kGolfShootoffReady:
      if (AdvanceHole()) PostGolfMessage(kGolfShowGolfer);
      return;
    case kGolfDropped: {
      TPlayer* p = players->GetPlayer(static_cast<int>(lParam));
      // The golfer is marked only if this game is still the current one, since p must not be used
      // after a deletion.
      TGame::HandleMessage(message, wParam, lParam);  // may end and delete the game
      if (p && CurrentGame() == this) p->flags |= kGolferGone;
      return;
    }
    default: break;
  }
  TGame::HandleMessage(message, wParam, lParam);
}

namespace {

// Holds the stored form apart from the game, so loaded values can be checked first. A
// lastEliminated of 4 is past the slots and stands for nobody.
struct ShootoffFields {
  uint32_t running = 0;
  uint16_t counter = 0;
  uint16_t firstHole = 1;
  uint16_t lastEliminated = 4;
  float spot[3] = {};
  uint8_t done[4] = {};
};

// Saving and loading share this one order, 26 bytes in all. The floats go as raw memory, unlike
// the integers, which have a fixed byte order.
bool moveShootoff(int mode, SerialTarget* stream, ShootoffFields& f) {
  golf_svc::FieldMover io(mode, stream);
  io.u32(f.running);
  io.u16(f.counter);
  io.u16(f.firstHole);
  io.u16(f.lastEliminated);
  for (float& c : f.spot) io.bytes(&c, 4);
  for (uint8_t& d : f.done) io.u8(d);
  return io.ok();
}

}  // namespace

// The base class writes first and LoadFromStream reads in the same order. Acknowledgements and
// shootoffList are not among the shoot-off fields.
bool TShootoutGame::SaveToStream(SerialTarget* stream) const {
  if (!TGame::SaveToStream(stream)) return false;
  ShootoffFields f;
  f.running = shootoffRunning;
  f.counter = shootoffCounter;
  f.firstHole = firstHoleWord;
  f.lastEliminated = static_cast<uint16_t>(players->SlotOf(lastEliminated));
  f.spot[0] = shootoffSpot.x;
  f.spot[1] = shootoffSpot.y;
  f.spot[2] = shootoffSpot.z;
  for (int s = 0; s < TPlayerList::kSlots; ++s) f.done[s] = players->GetPlayer(s)->shootoffDone ? 1 : 0;
  return moveShootoff(stream->file ? SERIAL_WRITEFILE : SERIAL_PUT, stream, f);
}

bool TShootoutGame::LoadFromStream(SerialTarget* stream) {
  if (!TGame::LoadFromStream(stream)) return false;
  ShootoffFields f;
  if (!moveShootoff(stream->file ? SERIAL_READFILE : SERIAL_GET, stream, f)) return false;
  // All checks come before the first shoot-off member is assigned, so refused values never reach
  // the game.
  if (f.running > 1 || f.counter > TPlayerList::kSlots || f.lastEliminated > TPlayerList::kSlots) return false;
  for (float c : f.spot)
    if (!std::isfinite(c)) return false;
  shootoffRunning = f.running;
  shootoffCounter = f.counter;
  firstHoleWord = f.firstHole;
  lastEliminated = players->GetPlayer(f.lastEliminated);
  shootoffSpot = Vector3{f.spot[0], f.spot[1], f.spot[2]};
  for (int s = 0; s < TPlayerList::kSlots; ++s) players->GetPlayer(s)->shootoffDone = f.done[s];
  return true;
}
