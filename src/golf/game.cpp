/*
 * Owns the one current game and switches it between modes. CreateGame has MakeGameObject build and
 * check a new object, copies players and progress from the old game, and hands it to
 * ReplaceCurrentGame, which destroys the old one. ActiveGolferRecord is a global that can point
 * into a game's player list, so choosing a player, resetting and destroying a game all keep it in
 * step. The hole loader reaches whichever game is current through g_holeQueries.
 */
#include "golf/game.h"

#include <new>

#include "course/holedata.h"
#include "course/roster.h"
#include "framework/core/services.h"
#include "golf/ballflight.h"
#include "golf/golfmsg.h"
#include "golf/wind.h"

uint32_t ShotClockStateWord = 0;
uint32_t TurnWord = 0;

namespace {

std::unique_ptr<TGame> g_current;
int g_failAllocations = 0;

// The object sizes of the mode table; saved games reserve this much for the game.
constexpr uint32_t kModeBytes[kModeCount] = {1232, 1236, 1620, 1332, 1248, 0, 1420, 1332, 1332, 2480, 1344};

// The hole loader asks the current game through this.
class CurrentGameHoleQueries : public HoleLoadGame {
 public:
  int SelectedTeeSet() const override { return g_current ? g_current->state.teeSet : 0; }
  void SetSelectedTeeSet(int teeSet) override {
    if (g_current) g_current->state.teeSet = static_cast<uint16_t>(teeSet);
  }
  bool ShowsAllTeeSets() const override { return g_current && g_current->ShowsAllTeeSets(); }
  // With no current game the crowd and scenery are shown, whereas the two tee queries fall back to
  // 0 and false.
  bool ShowsCrowdAndScenery() const override { return !g_current || g_current->ShowsCrowdAndScenery(); }
};
CurrentGameHoleQueries g_holeQueries;

// The nothrow form yields null when memory for the object runs out, which callers test for instead
// of catching an exception.
template <class T>
std::unique_ptr<TGame> construct(uint16_t mode) {
  return std::unique_ptr<TGame>(new (std::nothrow) T(mode));
}

std::unique_ptr<TGame> makeGame(int mode) {
  if (g_failAllocations > 0) {
    --g_failAllocations;
    return nullptr;
  }
  const uint16_t m = static_cast<uint16_t>(mode);
  switch (mode) {
    case kModeStroke: return construct<TStrokeGame>(m);
    case kModePractice: return construct<TPracticeGame>(m);
    case kModeTournament: return construct<TTournamentGame>(m);
    case kModeSkins: return construct<TSkinsGame>(m);
    case kModeShootout: return construct<TShootoutGame>(m);
    case kModeNetTournament: return construct<CINetTournamentGame>(m);
    case kModeMatchPlay: return construct<TMatchPlayGame>(m);
    case kModeFourBall: return construct<TFourBallGame>(m);
    case kModeFoursome: return construct<TFoursomeGame>(m);
    case kModeDrivingRange: return construct<TDrivingRangeGame>(m);
    default: return nullptr;
  }
}

}  // namespace

// Either allocation may leave a null pointer, which MakeGameObject checks. The two global words
// are cleared even if another game is still current.
TGame::TGame(uint16_t gameMode) : mode(gameMode) {
  TurnWord = 0;
  state.teeSet = static_cast<uint16_t>(Svc().scene->Random15() % 4);
  players.reset(new (std::nothrow) TPlayerList);
  view.reset(new (std::nothrow) TGameView);
  options = 0;
  // Wind 1, gusts 0, fairways 1, rough 0, greens 1, computer skill 2.
  static constexpr uint32_t kFieldDefaults[6] = {1, 0, 1, 0, 1, 2};
  // Each field takes four bits from bit 8 up, so these defaults make options 0x21010100.
  for (int f = 0; f < 6; ++f) SetOptionField(f, kFieldDefaults[f]);
  ShotClockStateWord = 0;
}

TGame::~TGame() {
  // The player list dies with the game, so a pointer into it must not outlive it. A record
  // belonging to another game's list is left alone.
  if (players && players->SlotOf(ActiveGolferRecord) < TPlayerList::kSlots) ActiveGolferRecord = nullptr;
}

void TGame::AfterPlayersSetUp() {
  const int count = players ? players->CountTakingPart() : 0;
  // Pulls the turn back into range when fewer golfers take part: with two of them, slot 3 becomes
  // 1.
  if (count > 0 && state.currentPlayer >= count) state.currentPlayer = static_cast<uint16_t>(count - 1);
  SetCurrentPlayer(state.currentPlayer);
}

int TGame::GetNextHole(uint16_t*, uint16_t*) { return 0; }

void TGame::ResetState() {
  // The mode factory carries the word over from the game before (a finished round, the menu's demonstration): a new
  // game is not over before its first hole.
  gameOver = 0;
  playoff = tieFlag = 0;
  state.round = 0;
  state.hole = 0;
  state.currentPlayer = 0;
  TurnWord = 0;
  if (players) {
    // Asked before the players are reset. Only a game that holds the active golfer makes its slot
    // 0 active, so resetting another game object does not take the global over.
    const bool activeHere = players->SlotOf(ActiveGolferRecord) < TPlayerList::kSlots;
    players->Reset();
    if (activeHere) SetCurrentPlayer(0);
  }
  ResetPlayOrder();
}

// Counts a full 18-hole round for each golfer taking part who has a file. Call it once a round:
// roundsCounted is marked at the end but not consulted, so a second call would add the same
// strokes again.
int TGame::UpdateRoundStatistics() {
  if (mode == kModePractice || mode == kModeDrivingRange || state.holeCount != 18 || !players) return kRecordOk;
  const int round = state.round;
  if (round >= kRounds) return kRecordOk;
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = players->GetPlayer(slot);
    if (!p || !(p->flags & kGolferTakesPart) || (p->flags & kGolferNoFile)) continue;
    uint32_t total = 0;
    for (int hole = 0; hole < kHoles; ++hole) {
      uint32_t strokes = 0;
      if (const int r = p->GetHoleScore(round, hole, &strokes, nullptr); r != kRecordOk) return r;
      // The marker bits share the word with the stroke count and would spoil the sum if left in.
      total += strokes & ~kScoreMarker;
    }
    p->SetStatistic(kStatRoundsPlayed, p->GetStatistic(kStatRoundsPlayed) + 1);
    p->SetStatistic(kStatTotalStrokes, p->GetStatistic(kStatTotalStrokes) + total);
    const uint32_t best = p->GetStatistic(kStatBestRound);
    // Zero means no round recorded yet. From 0, a round of 80 sets 80, a later 76 replaces it and
    // an 82 changes nothing.
    if (best == 0 || total < best) p->SetStatistic(kStatBestRound, total);
  }
  roundsCounted |= 1u << round;
  return kRecordOk;
}

// Looked up by mode, not taken from sizeof, so adding members to a class does not alter the size
// reported.
uint32_t TGame::GetSaveSize() const { return kModeBytes[kModeStroke]; }
uint32_t TStrokeGame::GetSaveSize() const { return kModeBytes[kModeStroke]; }
uint32_t TPracticeGame::GetSaveSize() const { return kModeBytes[kModePractice]; }
uint32_t TTournamentGame::GetSaveSize() const { return kModeBytes[kModeTournament]; }
uint32_t TSkinsGame::GetSaveSize() const { return kModeBytes[kModeSkins]; }
uint32_t TShootoutGame::GetSaveSize() const { return kModeBytes[kModeShootout]; }
uint32_t CINetTournamentGame::GetSaveSize() const { return kModeBytes[kModeNetTournament]; }
uint32_t TMatchPlayGame::GetSaveSize() const { return kModeBytes[kModeMatchPlay]; }
uint32_t TFourBallGame::GetSaveSize() const { return kModeBytes[kModeFourBall]; }
uint32_t TFoursomeGame::GetSaveSize() const { return kModeBytes[kModeFoursome]; }
uint32_t TDrivingRangeGame::GetSaveSize() const { return kModeBytes[kModeDrivingRange]; }

int TGame::AssignGolferModels() {
  int substituted = 0;
  uint32_t fallback = 0;
  // Finds the first roster slot that is present; if there is none, the players keep their models
  // and the result is 0.
  while (fallback < kRosterSlots && !(GolferRosterSlot(static_cast<int>(fallback)) &&
                                     GolferRosterSlot(static_cast<int>(fallback))->present))
    ++fallback;
  if (fallback >= kRosterSlots) return 0;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players ? players->GetPlayer(s) : nullptr;
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    const RosterSlot* slot = GolferRosterSlot(static_cast<int>(p->model));
    if (slot && slot->present) continue;
    p->model = fallback;
    substituted = 1;
  }
  return substituted;
}

void TGame::SetNetworkGame(uint32_t on) {
  networked = on;
  if (on) ShotClockStateWord = 0;
}

void TGame::IncPlayerCounter(int slot) {
  if (slot >= 0 && slot < 4) ++playerCounters[slot];
}

uint32_t TGame::GetPlayerCounter(int slot) const { return slot >= 0 && slot < 4 ? playerCounters[slot] : 0; }

void TGame::SetOptions(uint32_t mask, bool on) {
  if (on) options |= mask;
  else options &= ~mask;
}

uint32_t TGame::GetOptionField(int field) const {
  if (field < 0 || field > 5) return 0;
  return (options >> (8 + 4 * field)) & 0xF;
}

// Only the low four bits of value are kept, so 0x13 in field 2 stores 3 at bits 16 to 19 and the
// neighbouring fields stay intact.
void TGame::SetOptionField(int field, uint32_t value) {
  if (field < 0 || field > 5) return;
  const int shift = 8 + 4 * field;
  options = (options & ~(0xFu << shift)) | ((value & 0xF) << shift);
}

bool TGame::IsLocalTurn() const { return !networked || state.currentPlayer == localPlayer; }

// In a network game this is the golfer of this machine, whoever's turn it is; otherwise it is the
// current player. View choices and camera values are kept per golfer through it.
TPlayer* TGame::GetLocalPlayer() const {
  if (!players) return nullptr;
  return players->GetPlayer(networked ? static_cast<int>(localPlayer) : state.currentPlayer);
}

bool TGame::IsOverheadShown() const {
  const TPlayer* p = GetLocalPlayer();
  return p && (p->viewChoices & kViewOverheadBit);
}

void TGame::SetOverheadShown(int on) {
  TPlayer* p = GetLocalPlayer();
  if (!p) return;
  if (on) p->viewChoices |= kViewOverheadBit;
  else p->viewChoices &= ~kViewOverheadBit;
}

int TGame::GetPlayerIndex(const playerInfo_s* golfer) const {
  return players ? players->SlotOf(golfer) : TPlayerList::kSlots;
}

// Changes the turn and the global active golfer together; a slot out of range changes neither.
void TGame::SetCurrentPlayer(int slot) {
  if (slot < 0 || slot >= TPlayerList::kSlots) return;
  state.currentPlayer = static_cast<uint16_t>(slot);
  if (players) ActiveGolferRecord = players->GetPlayer(slot);
}

void TGame::ResetPlayOrder() {
  for (auto& order : state.playOrder)
    for (uint16_t i = 0; i < 4; ++i) order[i] = i;
}

TGame* CurrentGame() { return g_current.get(); }

uint32_t TGame::CommentaryGate() const { return GolfState.dropMarker; }

void CueAnnouncer() {
  TGame* g = CurrentGame();
  if (TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr) p->announcerCue = 1;
}

// A result of 1 means that a game is current, not that the mode changed: if building the new game
// or copying the players fails, the old one stays. An invalid mode deletes the current game and
// returns 0.
int CreateGame(int mode) {
  SetHoleLoadGame(&g_holeQueries);
  if (mode < 0 || mode >= kModeCount || mode == kModeNone) {
    DeleteCurrentGame();
    return 0;
  }
  std::unique_ptr<TGame> fresh = MakeGameObject(mode);
  if (!fresh) return g_current ? 1 : 0;
  TGame* old = g_current.get();
  if (old) {
    fresh->stateFormat = old->stateFormat;
    if (old->players && fresh->players->CopyFrom(*old->players) != kRecordOk) return 1;
    // Brings the old tee set along, replacing the random one the constructor picked. The options
    // are not carried over here.
    fresh->state = old->state;
    fresh->gameOver = old->gameOver;
    fresh->roundRunning = old->roundRunning;
    fresh->networked = old->networked;
    fresh->gameName = old->gameName;
  }
  ReplaceCurrentGame(std::move(fresh));
  return 1;
}

// Returns a complete game or null and does not install it, so the current game is still there if
// this fails.
std::unique_ptr<TGame> MakeGameObject(int mode) {
  SetHoleLoadGame(&g_holeQueries);
  std::unique_ptr<TGame> game = makeGame(mode);
  if (!game || !game->players || !game->players->valid() || !game->view) return nullptr;
  return game;
}

void ReplaceCurrentGame(std::unique_ptr<TGame> game) {
  g_current = std::move(game);  // deletes the old game
  // By now the old game's destructor has run and dropped ActiveGolferRecord if it pointed into
  // that game's players.
  if (g_current) g_current->players->Refresh(g_current->state.currentPlayer);
}

void DeleteCurrentGame() {
  // No game, no hole: the air is still again.
  if (g_current) BallSetWind(0, 0);
  // Done even when there is no current game.
  DeleteWindGenerators();
  g_current.reset();
}

// Ownership passes to the caller and no game is current afterwards. Nothing is destroyed, so the
// wind and ActiveGolferRecord stay as they were.
std::unique_ptr<TGame> TakeCurrentGame() { return std::move(g_current); }

// The next n attempts to build a game return null, each using up one, which exercises the paths
// that keep the old game.
void FailNextGameAllocations(int n) { g_failAllocations = n; }

bool GameAppliesLevelPresets() { return g_current && g_current->AppliesLevelPresets(); }
