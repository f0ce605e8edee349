// What a golfer in play does beyond its record: attaching a record for play, the stance, the stroke limit,
// course conditions, and the player list's order of play.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "windows.h"

// While this is set, ConvertViewOptions hands its word back unchanged, so SetGolfer keeps the view
// options as they were stored.
bool ViewOptionBypass = false;

namespace {

// Golfers without a golfer file take their names from here (roster numbers from 4 on).
constexpr const char* kBuiltInNames[] = {"Ada Birchall", "Tom Ruskin", "Mae Corran", "Ivo Hartnell",
                                         "Lena Strand", "Kit Mallory", "Ned Ashdown", "Rosa Pell"};


// A null slot counts as not active, so slot pointers can be passed straight in. Having holed out
// is not tested here; the callers check that themselves.
bool active(const TPlayer* p) {
  return p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferOut) && !(p->flags & kGolferGone);
}

// Strips kScoreMarker so a marked score compares as a plain count. A score that cannot be read
// counts as 0, which ChooseNextPlayer takes for a golfer still on the tee.
uint32_t holeStrokes(TPlayer* p, int round, int hole) {
  uint32_t strokes = 0;
  if (p->GetHoleScore(round, hole, &strokes, nullptr) != kRecordOk) return 0;
  return strokes & ~kScoreMarker;
}

float groundDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

// Main views 0, 1 and 2 in bits 16-19 stay as they are. For the others that field becomes 0 and
// the choice moves into bits 12-15: 0x30000 clears bits 12-19 and puts in 0x20 << 8, giving
// 0x2000. A converted word has view 0, so converting it again changes nothing.
uint32_t ConvertViewOptions(uint32_t v) {
  if (ViewOptionBypass) return v;
  const uint32_t choice = v & 0xF0000;
  if (choice == 0 || choice == 0x10000 || choice == 0x20000) return v;
  uint32_t second;
  switch (choice) {
    case 0x30000: second = 0x20; break;
    case 0x40000: second = 0x10; break;
    case 0x50000: second = 0x40; break;
    case 0x70000: second = 0x90; break;
    case 0x80000: second = 0xA0; break;
    case 0x90000: second = 0xB0; break;
    default: second = 0x30; break;
  }
  return (v & ~0xFF000u) | (second << 8);
}

int TPlayer::SetGolfer(int slot, const playerInfo_s& source) {
  int result = CopyFrom(source);
  // Taken from the source, because the calls below allocate this golfer's own missing tables.
  noTableFlag = !source.statistics || !source.scores ? 1 : 0;
  if (result == kRecordOk) {
    // Tables exist for play even when the source had none.
    uint32_t unused = 0;
    // Called only to have the statistics table allocated. The returned value cannot report a
    // failure, so the pointer is tested next; GetHoleScore reports its own.
    GetStatistic(0);
    if (!statistics) result = kRecordNoMemory;
    else result = GetHoleScore(0, 0, &unused, nullptr);
  }
  if (result != kRecordOk) {
    Reset();
    return result;
  }
  flags |= kGolferTakesPart;
  model = static_cast<uint32_t>(slot);
  // A golfer file written before its clubs were chosen plays with the standard bag.
  CarryStandardBag();
  SetMulliganRule(source.GetMulliganRule());
  // Slots 4 to 11 pick the eight built-in names; with any other slot the copied name stays.
  // Clearing the field and copying at most 15 characters keeps it terminated.
  if (flags & kGolferNoFile) {
    const int index = slot - 4;
    if (index >= 0 && index < static_cast<int>(std::size(kBuiltInNames))) {
      std::memset(name, 0, sizeof name);
      std::strncpy(name, kBuiltInNames[index], sizeof name - 1);
    }
  }
  viewOptions = ConvertViewOptions(viewOptions);
  return kRecordOk;
}

// Here slot is the seat in the player list, while pro is the roster number that SetGolfer uses for
// the model and the built-in name. Returns null when the seat has no player.
TPlayer* SeatProfessional(TPlayerList& players, int slot, int pro, const char* name) {
  if (!players.GetPlayer(slot)) return nullptr;
  playerInfo_s record;
  record.MakeDefaultGolfer(pro, false);
  std::snprintf(record.name, sizeof record.name, "%s", name ? name : "");
  record.model = static_cast<uint32_t>(pro);
  record.flags |= kGolferNoFile;
  players.SetComputer(slot, true);
  TPlayer* p = players.GetPlayer(slot);
  p->SetGolfer(pro, record);
  // The name the screens chose stays, not the built-in table's.
  std::memcpy(p->name, record.name, sizeof p->name);
  // SetGolfer copies the flags without dropping the game-only bits, so they are cleared here.
  p->flags = (p->flags | kGolferTakesPart) & ~kGolferGameOnly;
  return p;
}

// Only notes the place and animation; the pose itself is worked out by LoadGolferAnimation.
void TPlayer::PlaceGolferModel(int animationIndex, const Vector3& at) {
  modelAt = at;
  modelAnimation = animationIndex;
}

// Returns 0 when the pose has a movie and 1 when it has none; modelAnimation changes in both
// cases.
int TPlayer::LoadGolferAnimation(int animationIndex) {
  modelAnimation = animationIndex;
  modelPose = Svc().scene->PoseGolferModel(*this, animationIndex);
  return modelPose.movie >= 0 ? 0 : 1;
}

int TPlayer::RefreshShotViews() {
  if (!IsAssignedAndGameRunning()) return 4;
  replaying = 1;
  return 0;
}

void TPlayer::ReleaseAnimations() {
  if (Svc().scene) Svc().scene->ReleaseGolferAnimations(*this);
}

void TPlayer::ClearHoleState() {
  holedOut = 0;
  shootoffDone = 0;
  ackStatus = 0;
  retries = 0;
  word1 = word2 = word3 = word4 = word5 = word6 = 0;
  short2 = 0;
  animationFlag = 0;
}

// The comparison is exact, and positionChanged is cleared only when the ball has really moved from
// the stance. Callers must therefore set the ball's position first.
void TPlayer::UpdateStance() {
  const Vector3& b = ball.position;
  if (b.x != stance.x || b.y != stance.y || b.z != stance.z) {
    stance = b;
    positionChanged = 0;
  }
}

// The ball is stored first so that the kept record carries the same ballBeforeShot. The kept
// record is allocated once and reused for later shots.
void TPlayer::KeepRecordBeforeShot() {
  ballBeforeShot = ball;
  if (!recordBeforeShot) recordBeforeShot.reset(new (std::nothrow) playerInfo_s);
  // Without room for the copy a mulligan puts back the ball alone.
  if (recordBeforeShot && recordBeforeShot->CopyFrom(*this) != kRecordOk) recordBeforeShot.reset();
}

bool TPlayer::RestoreRecordBeforeShot() {
  // Taken first, because assigning the kept fields overwrites both ball and ballBeforeShot.
  const BallState before = ballBeforeShot;
  const playerInfo_s* kept = recordBeforeShot.get();
  if (kept) {
    // The tables are written over in place: putting a record back never needs memory.
    static_cast<playerInfoFields&>(*this) = *kept;
    // A table is put back only when both sides have one; otherwise this golfer's table stays as it
    // is.
    if (kept->statistics && statistics) *statistics = *kept->statistics;
    if (kept->scores && scores) *scores = *kept->scores;
  }
  ball = ballBeforeShot = before;
  return kept != nullptr;
}

bool TPlayer::HasReachedStrokeLimit() {
  const TGame* g = CurrentGame();
  return g && ReachedStrokeLimit(g->mode, g->state.round, g->state.hole);
}

void TPlayer::AddStrokes(int32_t strokes) {
  if (const TGame* g = CurrentGame()) AddHoleScore(g->state.round, g->state.hole, strokes, 0);
}

// The limit is reached at 15 strokes: 14 still lets the golfer play on.
bool TPlayer::ReachedStrokeLimit(int gameMode, int round, int hole) {
  if (gameMode == kModePractice || gameMode == kModeDrivingRange) return false;
  return holeStrokes(this, round, hole) > 14;
}

int TPlayer::SpecialAnimationCount(int animation) const {
  if (model != 17) return 0;
  switch (animation) {
    case 22: return 4;
    case 28: case 30: case 42: case 44: case 46: return 2;
    case 34: case 36: return 6;
    case 38: case 40: return 8;
    default: return 0;
  }
}

void TPlayer::CheckCourseConditions() {
  if (windCondition > 2) {
    OutputDebugStringA("Wind condition adjusted\n");
    windCondition = 0;
  }
  if (fairwayCondition > 2) {
    OutputDebugStringA("Fairway condition adjusted\n");
    fairwayCondition = 1;
  }
  if (greenCondition > 2) {
    OutputDebugStringA("Green conditions adjusted\n");
    greenCondition = 1;
  }
}

// Fewest strokes on the given hole go first and ties keep their earlier order. For example {2, 0,
// 2, 7} is mended to 2, 0, 1, 3; with 4, 3, 4 and 5 strokes for slots 0 to 3 the result is 1, 2,
// 0, 3.
void TPlayerList::OrderForNextHole(uint16_t order[4], int round, int hole) {
  // Order entries that are not slots are mended first: each slot once.
  uint16_t fixed[kSlots];
  int n = 0;
  bool seen[kSlots] = {};
  for (int i = 0; i < kSlots; ++i)
    if (order[i] < kSlots && !seen[order[i]]) {
      seen[order[i]] = true;
      fixed[n++] = order[i];
    }
  for (uint16_t s = 0; s < kSlots; ++s)
    if (!seen[s]) fixed[n++] = s;
  // Empty slots and golfers not taking part get the largest key and so sort last. A golfer who is
  // merely out is still ranked by strokes.
  auto key = [&](uint16_t s) -> uint64_t {
    TPlayer* p = slots_[s].get();
    if (!p || !(p->flags & kGolferTakesPart)) return UINT64_MAX;
    return holeStrokes(p, round, hole);
  };
  std::stable_sort(fixed, fixed + kSlots, [&](uint16_t a, uint16_t b) { return key(a) < key(b); });
  std::copy(fixed, fixed + kSlots, order);
}

// Of the golfers who have left the tee, the one farthest from the pin plays. Returns kSlots when
// no active golfer has yet to hole out.
int TPlayerList::ChooseNextPlayer(const uint16_t order[4], const Vector3& pin, int round, int hole) const {
  int best = kSlots;
  // Starting below zero lets a ball at distance 0 still be chosen.
  float bestDistance = -1.0f;
  for (int i = 0; i < kSlots; ++i) {
    const uint16_t s = order[i];
    if (s >= kSlots) continue;
    TPlayer* p = slots_[s].get();
    if (!active(p) || p->holedOut) continue;
    if (holeStrokes(p, round, hole) == 0) return s;  // still on the tee: the play order decides
    const float d = groundDistance(p->ball.position, pin);
    // The strict comparison gives equal distances to the golfer earlier in the play order.
    if (d > bestDistance) {
      best = s;
      bestDistance = d;
    }
  }
  return best;
}

// Also true when no golfer is active.
bool TPlayerList::AllHoledOut() const {
  for (const auto& s : slots_)
    if (active(s.get()) && !s->holedOut) return false;
  return true;
}
