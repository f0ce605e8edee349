#include "stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "course/catalogue.h"
#include "course/install.h"
#include "course/roster.h"
#include "course/terrain.h"
#include "demo.h"
#include "framework/core/services.h"
#include "golf/aigolfer.h"
#include "golf/ballflight.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/golfmsg.h"
#include "golf/install.h"
#include "golf/launch.h"
#include "golf/predict.h"
#include "golf/surfaces.h"
#include "scene/random.h"
#include "winapi/testing.h"
#include "windows.h"
#include "meterround.h"

namespace golferstats {

std::string Share::Text() const {
  if (tried == 0) return "   -   ";
  char t[32];
  std::snprintf(t, sizeof t, "%3.0f%%", 100.0 * holed / tried);
  return t;
}

namespace {


bool g_roundOver = false;

// The program's generator, the scene's table: a seed here goes on as it does in the program.
class TableRandom : public SceneProvider {
 public:
  const char* Name() const override { return "golferstats scene"; }
  int Random15() override { return scene::Random15(); }
  uint32_t Random31() override { return static_cast<uint32_t>(scene::Random31()); }
  void SeedRandom15(uint32_t seed) override { SeedRandomIndices(seed); }
  uint32_t RandomSeed() override { return RandomIndicesSeed(); }
};

// The round ends in the front end: that is where the game hands back.
class FrontEnd : public FrontEndProvider {
 public:
  const char* Name() const override { return "golferstats"; }
  void ReturnToFrontEnd() override { g_roundOver = true; }
};

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kGolfWindowMessage || message == WM_TIMER) {
    if (TGame* g = CurrentGame()) g->HandleMessage(message, wParam, lParam);
    else if (message == kGolfWindowMessage && lParam) GolfBlockFree(reinterpret_cast<void*>(lParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Drops what the drill's putts posted: nobody plays those messages.
void DropMessages() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == kGolfWindowMessage && m.lParam) GolfBlockFree(reinterpret_cast<void*>(m.lParam));
}

float Ground(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Putt lengths whose holed share is counted, and the band of lengths counted as each.
constexpr float kLengths[4] = {1.0f, 2.0f, 4.0f, 10.0f};
int LengthBand(float d) {
  if (d >= 0.75f && d < 1.25f) return 0;
  if (d >= 1.5f && d < 2.5f) return 1;
  if (d >= 3.25f && d < 4.75f) return 2;
  if (d >= 8.5f && d < 11.5f) return 3;
  return -1;
}



TGame* NewGame(int level, int wind, int holes = 18) {
  DeleteCurrentGame();
  ResetGolfHandler();
  if (CreateGame(kModeStroke) != 1) return nullptr;
  TGame* g = CurrentGame();
  // The roster's first professional, seated as the golfers screen seats one: its record, its bag.
  const RosterSlot* pro = GolferRosterSlot(4);
  TPlayer* p = pro ? SeatProfessional(*g->players, 0, 4, pro->name) : nullptr;
  if (!p) return nullptr;
  g->courseName = "SEDGEFEN";
  g->SetOptionField(0, static_cast<uint32_t>(wind));
  g->SetOptionField(5, static_cast<uint32_t>(level));
  g->state.firstHole = 0;
  g->state.holeCount = static_cast<uint16_t>(holes);
  // The game's ground, as the start of its round gives it to the golfers (the drill and the rolls start none).
  p->fairwayCondition = static_cast<uint8_t>(g->GetOptionField(2));
  p->roughCondition = static_cast<uint8_t>(g->GetOptionField(3));
  p->greenCondition = static_cast<uint8_t>(g->GetOptionField(4));
  return g;
}

}  // namespace

bool SetUpStats(const std::string& folder) {
  winapi::testing::UseVirtualClock(true, 0);
  winapi::testing::MapDrive('C', folder);
  WNDCLASSA cls{};
  cls.lpfnWndProc = MainProc;
  cls.lpszClassName = "GolferStatsMain";
  RegisterClassA(&cls);
  GolfMainWindow = CreateWindowExA(0, "GolferStatsMain", "golferstats", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                                   nullptr);
  InstallCourseServices();
  InstallGolfServices();
  InitGolferRoster();
  static FrontEnd frontEnd;
  Svc().frontEnd = &frontEnd;
  static TableRandom random;
  Svc().scene = &random;
  // Each computer shot as the program plays it: through the meter, with the in-round club records.
  InstallMeterRound();
  SetCourseListRoots("C:\\", "");
  if (CreateCourseList() != 0 || BuildCourseList() != 0 || FindCourseByName("SEDGEFEN") < 0) {
    std::fprintf(stderr, "golferstats: no SEDGEFEN in %s\n", folder.c_str());
    return false;
  }
  return true;
}

uint32_t RoundSeed(int level, int wind, int round) {
  return static_cast<uint32_t>(1000 + 37 * level + 500 * wind + 4099 * round) & 0xFFFFu;
}

// One round; its figures added to `f`.
bool PlayRound(int level, int wind, LevelFigures& f, int holes) {
  TGame* g = NewGame(level, wind, holes);
  if (!g) return false;
  g_roundOver = false;
  g->StartHole();
  TPlayer* p = g->players->GetPlayer(0);
  int shots = 0;
  while (!g_roundOver) {
    // Where the ball lies before the message that may play it.
    const int hole = g->state.hole;
    uint32_t before = 0;
    p->GetHoleScore(0, hole, &before, nullptr);
    const Vector3 from = p->ball.position;
    const Vector3 pin = g->pinPosition;
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      winapi::testing::AdvanceClock(100);
      if (++shots > 200000) return false;
      continue;
    }
    DispatchMessageA(&m);
    uint32_t after = 0;
    p->GetHoleScore(0, hole, &after, nullptr);
    if (after == before + 1 && p->currentClub == kPutter) {
      const int band = LengthBand(Ground(from, pin));
      if (band >= 0) f.roundPutts[band].Add(p->ball.Flag(kBallFlagHoled) != 0);
    }
  }
  int strokes = 0, putts = 0, par = 0, threes = 0;
  for (int h = 0; h < holes; ++h) {
    uint32_t s = 0, t = 0;
    p->GetHoleScore(0, h, &s, &t);
    strokes += static_cast<int>(s & ~kScoreMarker);
    f.strokes[h] = static_cast<int>(s & ~kScoreMarker);
    putts += static_cast<int>(t);
    threes += t >= 3 ? 1 : 0;
    par += Svc().catalogue->HolePar(h);
  }
  f.toPar += strokes - par;
  f.putts += putts;
  f.threePutts += threes;
  f.best = std::min(f.best, strokes - par);
  f.worst = std::max(f.worst, strokes - par);
  ++f.rounds;
  return true;
}

// Putts of each length from around every pin, in random directions, on the green only.
void PuttingDrill(int level, int wind, int perHole, LevelFigures& f) {
  TGame* g = NewGame(level, wind);
  if (!g) return;
  TPlayer* p = g->players->GetPlayer(0);
  for (int hole = 0; hole < 18; ++hole) {
    g->state.hole = static_cast<uint16_t>(hole);
    if (g->LoadHole() != 0) continue;
    g->SetCurrentPlayer(0);
    // The hole's wind as the round would have it.
    g->SetupWind();
    const Vector3 pin = g->pinPosition;
    for (int band = 0; band < 4; ++band)
      for (int k = 0, placed = 0; placed < perHole && k < perHole * 20; ++k) {
        const float a = static_cast<float>(Svc().scene->Random15()) * (6.2831853f / 32768.0f);
        const float d = kLengths[band];
        const Vector3 at{pin.x + d * std::cos(a), pin.y + d * std::sin(a), 0.0f};
        if ((GetTerrainSurface(at.x, at.y) & 0xF0) != 0x70) continue;
        ++placed;
        PlaceBallAt(p, at);
        p->holedOut = 0;
        p->SetHoleStrokes(0, hole, 0, 0);
        p->TakeTurn();
        f.drill[band].Add(p->ball.Flag(kBallFlagHoled) != 0);
        DropMessages();
      }
  }
  DeleteCurrentGame();
}

bool ReplayTurn(const ComputerTurnRecord& t, ComputerTurnRecord& played) {
  if (t.slot < 0 || t.slot >= TPlayerList::kSlots) return false;
  DeleteCurrentGame();
  ResetGolfHandler();
  if (CreateGame(t.mode) != 1) return false;
  TGame* g = CurrentGame();
  const RosterSlot* pro = GolferRosterSlot(4);
  TPlayer* p = pro ? SeatProfessional(*g->players, t.slot, 4, pro->name) : nullptr;
  if (!p) return false;
  if (t.otherCompetes) {
    TPlayer* o = SeatProfessional(*g->players, t.slot == 0 ? 1 : 0, 4, pro->name);
    if (!o) return false;
    o->carriedWord1 = 1;
  }
  g->courseName = "SEDGEFEN";
  g->options = t.options;
  g->state.round = t.round;
  g->state.firstHole = t.hole;
  g->state.hole = t.hole;
  g->state.holeCount = 1;
  if (g->LoadHole() != 0) return false;
  g->SetCurrentPlayer(t.slot);
  static_cast<playerInfoFields&>(*p) = t.golfer;
  p->carriedWord2 = t.carriedWord2;
  p->SetHoleStrokes(t.round, t.hole, t.strokes, t.putts);
  g->pinPosition = t.pin;
  BallSetCup(t.pin);
  g->windSpeed = t.windSpeed;
  g->windHeading = t.windHeading;
  BallSetWindVector(t.wind);
  Svc().scene->SeedRandom15(t.randomSeed);
  const uint32_t before = LastComputerTurn.number;
  p->TakeTurn();
  DropMessages();
  if (LastComputerTurn.number == before) return false;
  played = LastComputerTurn;
  return true;
}

// How far a full shot rolls from where it first meets the ground, over the holes where it lands on `surface`:
// the driver from each tee of a par 4 or 5, the 7-iron from its reach short of each pin.
Roll RollOf(int club, unsigned char surface, int fairway, int greens) {
  Roll roll;
  // The same tees and pins for every choice: a hole's loading draws them from the random numbers.
  Svc().scene->SeedRandom15(4242);
  TGame* g = NewGame(2, 0);
  if (!g) return roll;
  TPlayer* p = g->players->GetPlayer(0);
  for (int hole = 0; hole < 18; ++hole) {
    g->state.hole = static_cast<uint16_t>(hole);
    if (g->LoadHole() != 0) continue;
    if (club == 0 && Svc().catalogue->HolePar(hole) < 4) continue;
    BallSetWind(0, 0);
    p->fairwayCondition = static_cast<uint8_t>(fairway);
    p->greenCondition = static_cast<uint8_t>(greens);
    ActiveGolferRecord = p;
    const Vector3 tee = g->teePosition, pin = g->pinPosition;
    Vector3 from = tee;
    if (club != 0) {
      const float reach = static_cast<float>(GetClubLaunchData(club, 1).reach);
      const float d = Ground(tee, pin);
      if (d < reach + 5.0f) continue;
      from = Vector3{pin.x + (tee.x - pin.x) * reach / d, pin.y + (tee.y - pin.y) * reach / d, 0.0f};
      // From the fairway: a fringe under the ball would read the Greens choice at the strike too.
      if ((GetTerrainSurface(from.x, from.y) & 0xF0) != 0x10) continue;
    }
    PlaceBallAt(p, from);
    p->SetClub(club);
    p->SetShotType(1);
    ShotAimPoint = pin;
    // Struck straight at the pin: every choice of ground meets the same shots.
    const bool keep = ComputerChoiceSwitch;
    ComputerChoiceSwitch = true;
    PredictShot(1.0f, 0.0f, 0.0f, &p->ball);
    ComputerChoiceSwitch = keep;
    if ((GetTerrainSurface(ShotPrediction.landingPosition.x, ShotPrediction.landingPosition.y) & 0xF0) != surface)
      continue;
    roll.yards += Ground(ShotPrediction.landingPosition, ShotPrediction.finalPosition);
    ++roll.shots;
  }
  DeleteCurrentGame();
  return roll;
}



}  // namespace golferstats
