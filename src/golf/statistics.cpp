// The golfers' statistics at game over, the tee-shot figures they need, and the game's log lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/modes.h"

namespace {

void addStat(TPlayer* p, int index, uint32_t n) { p->SetStatistic(index, p->GetStatistic(index) + n); }

// The mode number is the index, so the names must stay in the order of the mode constants. Slot 5
// has no name and gives the same empty text as a number out of range.
const char* modeName(int mode) {
  static constexpr const char* kNames[kModeCount] = {"Stroke Play", "Practice", "Tournament", "Skins",
                                                     "Shoot-Out", "", "Online Tournament", "Match Play",
                                                     "Four-Ball", "Foursomes", "Driving Range"};
  return mode >= 0 && mode < kModeCount ? kNames[mode] : "";
}

}  // namespace

// Takes the opening stroke of a hole of par 4 or more, not played with the putter, into the
// golfer's running drive figures. They stay in `drives` until StoreGolferStatistics adds them to
// the record at the end.
void RecordTeeShot(TGame& g, TPlayer* p, uint32_t strokesBefore) {
  if (strokesBefore != 0 || !g.CountsStrokes() || p->currentClub == kPutter) return;
  if (Svc().catalogue->HolePar(g.state.hole) < 4) return;
  const Vector3 a = p->ballBeforeShot.position, b = p->ball.position;
  const bool lost = p->ball.Flag(kBallFlagWater) || p->ball.Flag(kBallFlagOutOfBounds);
  auto& d = p->drives;
  ++d.chances;
  // A ball in water or out of bounds has used up a fairway chance but has no length. Leaving
  // before `yards` and `measured` keeps those two in step.
  if (lost) return;
  // Height is left out: a drive ending 200 along x and 150 along y from the tee counts as 250.
  const uint32_t yards = static_cast<uint32_t>(std::lround(std::hypot(b.x - a.x, b.y - a.y)));
  d.longest = std::max(d.longest, yards);
  d.yards += yards;
  ++d.measured;
  // The high four bits are the lie class. Fairway, green and fringe (1, 7 and 11) all count as a
  // fairway hit, so driving the green is no miss.
  const uint8_t cls = p->ball.restSurface & 0xF0;
  if (cls == 0x10 || cls == 0x70 || cls == 0xb0) ++d.fairways;
}

// Works in three steps: whole rounds not yet counted, then hole tallies from the cards, then
// drives and the mode's own figures. The hole tallies are added to what the record already holds
// with no mark left behind, so a second call for the same game would count them twice. The first
// record error ends the work and is returned.
int TGame::StoreGolferStatistics() {
  if (mode == kModePractice || mode == kModeDrivingRange || !players) return kRecordOk;
  const int lastRound = std::min<int>(state.round, kRounds - 1);
  // Whole rounds not counted yet (the modes that do not count them as they end).
  if (state.holeCount == 18) {
    // UpdateRoundStatistics is told its round through `state.round`. The real one is put back
    // before the error is looked at, so that an early return cannot leave the game on another
    // round.
    const uint16_t keep = state.round;
    for (int r = 0; r <= lastRound; ++r) {
      // One bit per round: bit 0 stands for the first round, bit 1 for the second.
      if (roundsCounted & (1u << r)) continue;
      bool complete = true;
      for (int s = 0; s < TPlayerList::kSlots && complete; ++s) {
        TPlayer* p = players->GetPlayer(s);
        if (!p || !(p->flags & kGolferTakesPart) || (p->flags & kGolferNoFile)) continue;
        for (int h = 0; h < kHoles && complete; ++h) {
          uint32_t strokes = 0;
          p->GetHoleScore(r, h, &strokes, nullptr);
          // The marker alone is no score. One unplayed hole of any golfer who takes part and has a
          // file leaves the round uncounted for everybody.
          complete = (strokes & ~kScoreMarker) != 0;
        }
      }
      if (!complete) continue;
      state.round = static_cast<uint16_t>(r);
      const int e = UpdateRoundStatistics();
      state.round = keep;
      if (e != kRecordOk) return e;
    }
  }
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (!p || !(p->flags & kGolferTakesPart) || (p->flags & kGolferNoFile)) continue;
    for (int r = 0; r <= lastRound; ++r)
      for (int h = 0; h < kHoles; ++h) {
        uint32_t strokes = 0, putts = 0;
        if (const int e = p->GetHoleScore(r, h, &strokes, &putts); e != kRecordOk) return e;
        // A marked score was enough to fill the round above, but it adds nothing to the hole
        // tallies.
        if (strokes == 0 || (strokes & kScoreMarker)) continue;
        const int n = static_cast<int>(strokes), par = Svc().catalogue->HolePar(h);
        // The green must be reached with two strokes of par left. On a par 4, four strokes with
        // two putts gives 2 <= 2, a green hit; four with one putt gives 3, a miss, and is counted
        // as a par save instead.
        const bool gir = n - static_cast<int>(putts) <= par - 2;
        addStat(p, kStatHolesPlayed, 1);
        if (gir) {
          addStat(p, kStatGreensInRegulation, 1);
          addStat(p, kStatPuttsOnGreensHit, putts);
        } else if (n <= par) {
          addStat(p, kStatParSaves, 1);
        }
        if (n < par) addStat(p, kStatParBreakers, 1);
        // The ace is tested first, so a 1 on a par 3 is not an eagle as well. A 2 on a par 5 fits
        // none of the three and shows only among the par breakers.
        if (n == 1) addStat(p, kStatHolesInOne, 1);
        else if (n == par - 2) addStat(p, kStatEagles, 1);
        else if (n == par - 1) addStat(p, kStatBirdies, 1);
        if (n == par) addStat(p, kStatPars, 1);
        else if (n == par + 1) addStat(p, kStatBogeys, 1);
        else if (n > par + 1) addStat(p, kStatDoubleBogeys, 1);
        addStat(p, kStatPutts, putts);
        // A hole finished without a putt counts in neither group.
        if (putts >= 3) addStat(p, kStatThreePutts, 1);
        else if (putts == 1) addStat(p, kStatOnePutts, 1);
      }
    const auto& d = p->drives;
    if (d.longest > p->GetStatistic(kStatLongestDrive)) p->SetStatistic(kStatLongestDrive, d.longest);
    addStat(p, kStatDrivingYards, d.yards);
    addStat(p, kStatDrivesMeasured, d.measured);
    addStat(p, kStatFairwaysHit, d.fairways);
    addStat(p, kStatFairwayChances, d.chances);
    // Cleared once added, so the same drives cannot enter the record again.
    p->drives = TPlayer::DriveStats{};
    AddModeStatistics(p, s);
  }
  return kRecordOk;
}

// An error in the statistics is shown but does not stop the golfer files from being written.
void TGame::StoreGolfers() {
  if (const int e = StoreGolferStatistics(); e != kRecordOk) Svc().frontEnd->ErrorBox(e, "sources\\gamecode\\game", 1);
  if (!golferFolder.empty() && players) players->SaveGolferFiles(golferFolder);
}

// May be asked more than once at the end of a game: the flag, set before any work, lets only the
// first call log and store.
void TGame::KeepRoundRecords() {
  if (recordsKept) return;
  recordsKept = 1;
  if (networked && Svc().network->CommType() == 0) LogGameEnd();
  StoreGolfers();
}

void TGame::LogGameStart() {
  char line[160];
  std::snprintf(line, sizeof line, "Game Start %s %s golfers %d", modeName(mode), courseName.c_str(),
                players ? players->CountTakingPart() : 0);
  WriteLogLine(line);
  // The online service's line: the session is the game's start in calendar seconds.
  statsStart = static_cast<uint32_t>(std::time(nullptr));
  std::snprintf(line, sizeof line, "VexStats:session=%u;BeginNewGame;GameMode=%u;Players=%d", statsStart, mode,
                players ? players->CountTakingPart() : 0);
  Svc().network->PostStatsLine(line);
}

// Needs LogGameStart to have run: its `statsStart` names the session and is what the elapsed time
// is taken from. A start at 1000 and an end at 4600 report 3600 seconds.
void TGame::LogGameEnd() {
  char stats[128];
  std::snprintf(stats, sizeof stats, "VexStats:session=%u;EndGame;GameMode=%u;ElapsedSeconds=%u", statsStart, mode,
                static_cast<uint32_t>(std::time(nullptr)) - statsStart);
  Svc().network->PostStatsLine(stats);
  for (int s = 0; players && s < TPlayerList::kSlots; ++s) {
    TPlayer* p = players->GetPlayer(s);
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    int32_t toPar = 0;
    GetScoreToPar(s, state.round, state.firstHole, state.holeCount, &toPar);
    char line[160];
    // The sign is always printed, so level par reads "+0".
    std::snprintf(line, sizeof line, "Game End %s %s %+d", modeName(mode), p->name, toPar);
    WriteLogLine(line);
  }
}

void TSkinsGame::AddModeStatistics(TPlayer* golfer, int slot) {
  // Skins and money are won together, so a golfer without a skin has no earnings to add either.
  if (slot < 0 || slot >= 4 || skinsWon[slot] == 0) return;
  addStat(golfer, kStatSkinsWins, skinsWon[slot]);
  addStat(golfer, kStatSkinsEarnings, moneyWon[slot]);
}

void TTournamentGame::AddModeStatistics(TPlayer* golfer, int slot) {
  if (!gameOver) return;
  for (const Standing& s : standings) {
    // The game's golfers follow the computer entrants in the numbering: slot 2 is entrant
    // kFieldComputers + 2.
    if (s.entrant != kFieldComputers + slot) continue;
    addStat(golfer, kStatTournamentsPlayed, 1);
    // A shared first place is not a win, though its share of the prize still counts.
    if (s.position == 1 && !s.tied) addStat(golfer, kStatTournamentWins, 1);
    addStat(golfer, kStatTournamentEarnings, s.prize);
  }
}
