// A computer golfer plays the 18 holes of the generated SEDGEFEN with the real ball physics: every hole is
// finished in a sane number of strokes and no ball ever lies below the ground.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "course/catalogue.h"
#include "course/courseload.h"
#include "course/install.h"
#include "course/terrain.h"
#include "demo.h"
#include "golf/ballflight.h"
#include "golf/launch.h"
#include "golf/ballmath.h"
#include "support/demo_installation.h"
#include "golf/modes.h"
#include "support/rules_fixture.h"
#include "holes.h"
#include "winapi/testing.h"

namespace rules {
namespace {

class SedgefenRoundTest : public RulesTest {
 protected:
  // The demo installation as drive C (the game reads its holes by the installation's paths), its courses listed.
  void Install() {
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(dir.string(), {}, error)) << error;
    winapi::testing::MapDrive('C', dir.string());
    SetCourseListRoots("C:\\", "");
    ASSERT_EQ(CreateCourseList(), kCourseListOk);
    ASSERT_EQ(BuildCourseList(), kCourseListOk);
  }
  // The round asks the course loader for its holes and pars, as the installed catalogue provider does: the
  // holes come from their archives with their headers and object-line tables.
  void LoadSedgefen() {
    ASSERT_NO_FATAL_FAILURE(Install());
    std::string error;
    CourseRecord record{};
    ASSERT_EQ(GetCourseInfo(FindCourseByName("SEDGEFEN"), &record), 0);
    ASSERT_EQ(LoadCourse(record, &error), kCourseLoadOk) << error;
    fakes.holeFile = [](int, int hole) { return CourseHoleFile(hole); };
    fakes.holePar = [](int hole) { return CoursePar(hole); };
  }
};

TEST_F(SedgefenRoundTest, AComputerGolferPlaysTheEighteenHoles) {
  ASSERT_NO_FATAL_FAILURE(LoadSedgefen());
  const auto& plans = mkdemo::SedgefenPlans();
  Svc().scene->SeedRandom15(2026);
  TGame* g = MakeGame(kModeStroke, 1, true);
  g->SetOptionField(5, 3u);
  g->state.firstHole = 0;
  g->state.holeCount = 18;
  g->StartHole();
  TPlayer* p = g->players->GetPlayer(0);
  int below = 0, samples = 0;
  // The clubs of the full swings (not pitches, chips or putts) the golfer played.
  std::set<int> fullSwingClubs;
  uint32_t strokesBefore = 0;
  for (int i = 0; i < 400000 && frontEnd == 0; ++i) {
    const int club = p->currentClub;
    const uint32_t shotType = p->shotType;
    if (Pump(1) == 0) break;
    uint32_t strokes = 0;
    for (int hole = 0; hole < 18; ++hole) strokes += Strokes(g, 0, 0, hole);
    if (strokes == strokesBefore + 1 && club != kPutter && shotType <= 3) fullSwingClubs.insert(club);
    strokesBefore = strokes;
    const Vector3& b = p->ball.position;
    const uint8_t lie = GetTerrainSurface(b.x, b.y) & 0xF0;
    if (lie == 0x50 || lie == 0x90) continue;
    ++samples;
    if (b.z < GetTerrainHeight(b.x, b.y) - 0.05f) ++below;
  }
  ASSERT_EQ(frontEnd, 1);
  EXPECT_EQ(below, 0);
  // From tees of 150 to 560 yards and the fairways after them, the bag's clubs by distance: woods, irons and wedges.
  EXPECT_GE(fullSwingClubs.size(), 5u);
  EXPECT_TRUE(fullSwingClubs.count(0) || fullSwingClubs.count(3)) << "no wood off a tee";
  EXPECT_GT(samples, 200);  // the ball was looked at after every step of the round
  std::string card = "hole  par  strokes\n";
  uint32_t total = 0;
  for (int hole = 0; hole < 18; ++hole) {
    const uint32_t strokes = Strokes(g, 0, 0, hole);
    EXPECT_GE(strokes, 2u) << "hole " << hole + 1;
    EXPECT_LE(strokes, 12u) << "hole " << hole + 1;
    total += strokes;
    char line[64];
    std::snprintf(line, sizeof line, "%4d %4d %8u\n", hole + 1, plans[static_cast<size_t>(hole)].par, strokes);
    card += line;
  }
  card += "total  72 " + std::to_string(total) + "\n";
  EXPECT_EQ(CurrentHoleScene().hole, 18);
  EXPECT_GT(CurrentHoleScene().objectLines[0].entries.size(), 20u);
  UnloadCourse();
  FreeCourseList();
  std::printf("%s", card.c_str());
}

// Chips and pitches round the first green, through the game's own hole loading, in still air and in a strong wind from
// every side: every flight comes down within the predicted arc's step limit (the golfer is never told "The ball is
// outta here!": a ball held against a trunk, or one that ran onto a crest's far face, once never met the ground),
// and every ball comes to rest on the course, on the ground.
TEST_F(SedgefenRoundTest, EveryShortShotRoundTheFirstGreenComesDownAndRestsOnTheCourse) {
  ASSERT_NO_FATAL_FAILURE(LoadSedgefen());
  TGame* g = MakeGame(kModeStroke, 1, true);
  g->state.hole = 0;
  ASSERT_EQ(g->LoadHole(), 0);
  const Vector3 pin = g->pinPosition;

  // Chips and pitches at the pin from all round the green, in still air and in a 30 mph wind from eight sides.
  const struct {
    float yps, degrees, rpm;
  } shots[] = {{9.0f, 15.0f, 4000.0f}, {12.0f, 15.0f, 4000.0f}, {9.0f, 30.0f, 4000.0f},
               {12.0f, 45.0f, 4000.0f}, {16.0f, 30.0f, 6000.0f}, {16.0f, 60.0f, 8000.0f}};
  int played = 0, treeHits = 0;
  std::vector<std::string> faults;
  for (int wind = -1; wind < 8; ++wind) {
    if (wind < 0)
      BallSetWind(0, 0);
    else
      BallSetWind(30, static_cast<uint16_t>(wind * 0x2000));
    for (float reach : {10.0f, 16.0f, 19.0f, 28.0f, 40.0f})
      for (int bearing = 0; bearing < 48; ++bearing) {
        const float a = static_cast<float>(bearing) * 2.0f * 3.14159265f / 48.0f;
        const float x = pin.x + reach * std::cos(a), y = pin.y + reach * std::sin(a);
        const uint8_t surface = GetTerrainSurface(x, y);
        if (surface == kSurfaceOutside || BallIsWaterSurface(surface)) continue;
        // Not by the hole's edge, off which a ball may fairly run.
        if (GetCellIndex(x - 12.0f, y - 12.0f) < 0 || GetCellIndex(x + 12.0f, y + 12.0f) < 0) continue;
        const Vector3 at{x, y, GetTerrainHeight(x, y)};
        const Vector3 toPin = ballmath::unit(Vector3{pin.x - x, pin.y - y, 0.0f});
        for (const auto& s : shots) {
          char where[160];
          std::snprintf(where, sizeof where, "wind %d, %.0f yd at %d/48, %.0f yd/s at %.0f deg: ", wind, reach, bearing,
                        s.yps, s.degrees);
          BallState b;
          BallStateReset(&b);
          BallPlaceAt(&b, at);
          b.lie = static_cast<uint8_t>(surface >> 4);
          BallLaunchVector(&b, toPin, s.yps, s.degrees * 3.14159265f / 180.0f, s.rpm / 60.0f, 0.0f);
          BallFlightStart(&b);
          BallState arc = b;
          for (int i = 0; i < 501 && !BallFirstContact(&arc); ++i) BallStep(&arc, 0.025f);
          BallRunShot(&b, kBallStepSeconds, false);
          ++played;
          treeHits += b.Flag(kBallFlagObjectHit);
          const float above = b.position.z - GetTerrainHeight(b.position.x, b.position.y);
          char fault[96] = "";
          if (!BallFirstContact(&arc))
            std::snprintf(fault, sizeof fault, "the arc flies off, %.1f yd up", arc.position.z);
          else if (BallIsMoving(&b) || b.Flag(kBallFlagOutOfBounds))
            std::snprintf(fault, sizeof fault, "ends moving or off the course");
          else if (std::fabs(above) > 0.01f)
            std::snprintf(fault, sizeof fault, "rests %.2f yd above the ground", above);
          if (*fault) faults.push_back(where + std::string(fault));
        }
      }
  }
  EXPECT_GT(played, 1000);
  EXPECT_GT(treeHits, 0) << "no shot met a tree";
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
  for (size_t i = 1; i < std::min<size_t>(faults.size(), 12); ++i) ADD_FAILURE() << faults[i];
  BallSetWind(0, 0);
  UnloadCourse();
  FreeCourseList();
}

// Every mode's round of computer golfers on SEDGEFEN's first three holes ends, with the winner its cards give.
TEST_F(SedgefenRoundTest, EveryModeFinishesARoundOnTheDemoCourse) {
  // The program's own catalogue provider gives the round its holes and pars.
  ASSERT_NO_FATAL_FAILURE(Install());
  InstallCourseServices();
  struct Case {
    int mode;
    int golfers;
  } cases[] = {{kModeMatchPlay, 2}, {kModeFourBall, 4},  {kModeFoursome, 4},      {kModeSkins, 3},
               {kModeTournament, 2}, {kModePractice, 1}, {kModeNetTournament, 2}, {kModeDrivingRange, 1}};
  std::string table = "mode  golfers  holes  result\n";
  for (const Case& c : cases) {
    DeleteCurrentGame();
    ResetGolfHandler();
    frontEnd = 0;
    Svc().scene->SeedRandom15(static_cast<uint32_t>(100 + c.mode));
    TGame* g = MakeGame(c.mode, c.golfers, true);
    g->SetOptionField(5, 3u);
    g->state.firstHole = 0;
    g->state.holeCount = 3;
    if (c.mode == kModePractice) static_cast<TPracticeGame*>(g)->SetHoleMask(0x6);
    // The tournament's golfers stand for people, so they play the round out rather than leave it to the field.
    if (c.mode == kModeTournament) PeoplePlay(g, c.golfers);
    if (c.mode == kModeDrivingRange) static_cast<TDrivingRangeGame*>(g)->shotLimit = 3;
    g->StartHole();
    for (int i = 0; i < 200 && frontEnd == 0; ++i) Pump(5000);
    ASSERT_EQ(frontEnd, 1) << c.mode;
    EXPECT_EQ(g->gameOver, 1u) << c.mode;
    std::string result;
    if (auto* m = dynamic_cast<TMatchPlayGame*>(g)) {
      int won[2] = {};
      for (int h = 0; h < m->holesPlayed; ++h) {
        if (m->holeResults[0][h] == TMatchPlayGame::kWonBySide0) ++won[0];
        if (m->holeResults[0][h] == TMatchPlayGame::kWonBySide1) ++won[1];
        EXPECT_NE(m->holeResults[0][h], TMatchPlayGame::kUnplayed) << c.mode << " hole " << h;
      }
      EXPECT_EQ(m->GetLeader(), won[0] > won[1] ? 0 : won[1] > won[0] ? 1 : -1) << c.mode;
      result = m->ResultText() + (m->GetLeader() >= 0 ? " side " + std::to_string(m->GetLeader()) : "");
    } else if (auto* k = dynamic_cast<TSkinsGame*>(g)) {
      uint32_t skins = 0;
      for (uint32_t n : k->skinsWon) skins += n;
      EXPECT_LE(skins, 3u);
      EXPECT_EQ(k->holesPlayed, 3);
      result = std::to_string(skins) + " skins won";
    } else if (auto* t = dynamic_cast<TTournamentGame*>(g)) {
      ASSERT_FALSE(t->standings.empty());
      for (const auto& st : t->standings) EXPECT_GE(st.toPar, t->standings.front().toPar);
      result = "leader " + t->EntrantName(t->standings.front().entrant) + " " +
               std::to_string(t->standings.front().toPar);
    } else if (auto* r = dynamic_cast<TDrivingRangeGame*>(g)) {
      EXPECT_EQ(r->shots.size(), 3u);
      result = "longest carry " + std::to_string(static_cast<int>(r->LongestCarry()));
    } else {
      uint32_t best = 1000;
      for (int s = 0; s < c.golfers; ++s) {
        uint32_t total = 0;
        for (int h = 0; h < 3; ++h) total += Strokes(g, s, 0, h);
        best = std::min(best, total);
        if (c.mode == kModePractice) {
          EXPECT_EQ(Strokes(g, s, 0, 0), 0u);
        }
      }
      result = "best " + std::to_string(best);
    }
    char line[160];
    std::snprintf(line, sizeof line, "%4d %8d %6d  %s\n", c.mode, c.golfers, 3, result.c_str());
    table += line;
  }
  std::printf("%s", table.c_str());
  DeleteCurrentGame();
  UnloadCourse();
  FreeCourseList();
}

// The round asks the catalogue provider the program installs for its holes: the game's course is made current
// on the way and each hole comes from its archive with its scene records.
TEST_F(SedgefenRoundTest, TheInstalledCatalogueGivesTheRoundItsHoles) {
  ASSERT_NO_FATAL_FAILURE(Install());
  InstallCourseServices();
  TGame* g = MakeGame(kModeStroke, 1, true);
  for (int hole : {0, 1, 17}) {
    SCOPED_TRACE(hole);
    g->state.hole = static_cast<uint16_t>(hole);
    ASSERT_EQ(g->LoadHole(), 0);
    EXPECT_EQ(CurrentHoleScene().hole, hole + 1);
    EXPECT_EQ(GetTerrainSurface(g->teePosition.x, g->teePosition.y) & 0xF0, 0x60);
    EXPECT_EQ(GetTerrainSurface(g->pinPosition.x, g->pinPosition.y) & 0xF0, 0x70);
    EXPECT_EQ(Svc().catalogue->HolePar(hole), mkdemo::SedgefenPlans()[static_cast<size_t>(hole)].par);
    // The course names its own water surface: the ball stops in it as in a lake.
    EXPECT_TRUE(BallIsWaterSurface(0xC0));
    EXPECT_FALSE(BallIsWaterSurface(0xD0));
  }
  EXPECT_STREQ(CurrentCourse().record.folder, "SEDGEFEN");
  UnloadCourse();
  FreeCourseList();
}

}  // namespace
}  // namespace rules
