// The hole panel's text routines: signed numbers, labels, score to par, distances and elevations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "roundui/holetext.h"
#include "winapi/testing.h"

// Checks the formatters that turn golf numbers into panel text, mostly with tables of inputs and
// the exact strings they must give. The first tests pass everything in as arguments. The par test
// swaps the shared course catalogue and hooks the message box, so that it can make the course
// record fail and count what is shown. The last test builds a game and sets strokes, ball, pin and
// club, because the overloads used there read the golfer's state from the game instead of taking
// it as input.
TEST(HoleText, SignedNumbersAndScoreToPar) {
  const struct {
    int n;
    const char* signedText;
    // The lowest int is in the table because negating it overflows, so its digits cannot come from
    // printing a minus sign and then -n.
    const char* toPar;
  } cases[] = {{0, "0", "(E)"}, {3, "+3", "(+3)"}, {-2, "-2", "(-2)"}, {-2147483647 - 1, "-2147483648", "(-2147483648)"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatSignedNumber(c.n), c.signedText) << c.n;
    EXPECT_EQ(FormatToParText(c.n), c.toPar) << c.n;
  }
}

TEST(HoleText, HoleAndShotLabels) {
  const struct {
    int n;
    bool isHole;
    // Mode 10 renames holes 1, 2 and 203; another number such as 4 keeps its plain label, and a
    // shot label ignores the mode.
    int mode;
    const char* text;
  } cases[] = {
      {7, true, 0, "Hole 7"},        {3, false, 0, "Shot 3"},           {1, true, 10, "Driving Range"},
      {2, true, 10, "Chipping Green"}, {203, true, 10, "Putting Green"}, {4, true, 10, "Hole 4"},
      {2, false, 10, "Shot 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatHoleLabel(c.n, c.isHole, c.mode), c.text) << c.n;
}

TEST(HoleText, DistanceValuesInYardsFeetAndInches) {
  const struct {
    float yards;
    DistanceUnit unit;
    // Fractions are cut, not rounded: 152.99 yards reads 152y. Half a yard reads in inches even
    // when yards are asked for, and a tiny distance reads 1'' rather than zero.
    const char* text;
  } cases[] = {
      {0.5f, DistanceUnit::kYards, "18''"}, {0.001f, DistanceUnit::kFeet, "1''"}, {10.0f, DistanceUnit::kFeet, "30'"},
      {10.9f, DistanceUnit::kYards, "10y"}, {1.0f, DistanceUnit::kFeet, "3'"},     {152.99f, DistanceUnit::kYards, "152y"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDistanceValue(c.yards, c.unit), c.text) << c.yards;
}

TEST(HoleText, DistanceTextsByKindLieAndClub) {
  const Vector3 ball{0, 0, 0};
  const struct {
    int kind;
    Vector3 pin;
    // onGreen picks "cup" or "pin". A putter gives feet on or off the green; without one, the
    // green still reads in feet unless the arc is shown. A tee shot prints teeYards instead of the
    // measured distance.
    bool onGreen, putter, arc, tee;
    int teeYards;
    // Pin distances come out slightly short of the pin's position: 0.58 yards is 20.88 inches but
    // reads 18''.
    const char* text;
  } cases[] = {
      {kDistanceToHole, {0.58f, 0, 0}, true, true, false, false, 0, "To cup: 18''"},
      {kDistanceToHole, {10.2f, 0, 0}, true, true, false, false, 0, "To cup: 30'"},
      {kDistanceToHole, {10.2f, 0, 0}, true, false, true, false, 0, "To cup: 10y"},
      {kDistanceToHole, {10.2f, 0, 0}, true, false, false, false, 0, "To cup: 30'"},
      {kDistanceToHole, {150.5667f, 0, 0}, false, false, false, false, 0, "To pin: 150y"},
      {kDistanceToHole, {150.5667f, 0, 0}, false, false, false, true, 402, "To pin: 402y"},
      {kDistanceToHole, {20.2f, 0, 0}, false, true, false, false, 0, "To pin: 60'"},
  };
  for (const auto& c : cases) {
    DistanceInput in;
    in.kind = c.kind;
    in.ball = ball;
    in.pin = c.pin;
    in.onGreen = c.onGreen;
    in.putterInHand = c.putter;
    in.arcShown = c.arc;
    in.teeShot = c.tee;
    in.teeYards = c.teeYards;
    EXPECT_EQ(FormatDistanceText(in), c.text);
  }
  DistanceInput target;
  target.kind = kDistanceTarget;
  // Nothing is taken off for a target: sides of 30 and 40 give exactly 50. The ball is not set
  // here, so this relies on its default being the origin.
  target.point = {30, 40, 0};
  EXPECT_EQ(FormatDistanceText(target), "Target: 50y");
  DistanceInput last;
  last.kind = kDistanceLastShot;
  last.shotStart = {-240.5f, 0, 0};
  EXPECT_EQ(FormatDistanceText(last), "Shot dist: 240y");
}

TEST(HoleText, ElevationInFeetOrInchesWithSide) {
  const struct {
    float yards;
    const char* text;
    // The text carries no sign, so the side is told only here; level counts as 0. Half an inch up
    // has no text but still reports 1. Inches give way to feet at two feet: 23.5 inches reads
    // 23'', 24.5 reads 2'.
    int above;
  } cases[] = {
      {1.0f, "3'", 1},           {-10.0f / 36, "10''", 0}, {0.0f, "", 0},           {23.5f / 36, "23''", 1},
      {24.5f / 36, "2'", 1},     {-23.5f / 36, "23''", 0}, {-25.0f / 36, "2'", 0},  {0.5f / 36, "", 1},
  };
  for (const auto& c : cases) {
    // Starts at a value that is neither side, so a call that fails to write it is caught.
    int above = -1;
    EXPECT_EQ(FormatElevationValue(c.yards, &above), c.text) << c.yards * 36;
    EXPECT_EQ(above, c.above) << c.yards * 36;
  }
}


// A course whose record cannot be had: error 4 is shown once (not fatal) and its holes read as par 4; once the course
// is back the par is its own again and a later failure is told again.
TEST(HoleText, AParWithoutACourseRecordIsToldOnceAndReadsFour) {
  struct Catalogue : CourseCatalogueProvider {
    bool ok = false;
    bool SetCurrentCourse() override { return ok; }
    // Neither par is 4, so a 4 can only be the fallback.
    int HolePar(int hole) override { return hole == 2 ? 3 : 5; }
  } catalogue;
  std::vector<std::string> boxes;
  winapi::testing::SetMessageBoxHook([&boxes](HWND, const std::string& text, const std::string&, UINT) {
    boxes.push_back(text);
    return IDOK;
  });
  CourseCatalogueProvider* const kept = Svc().catalogue;
  Svc().catalogue = &catalogue;
  EXPECT_EQ(GetHolePar(2), 4);
  EXPECT_EQ(GetHolePar(3), 4);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], ErrorText(ERR_BADHANDLE));
  catalogue.ok = true;
  EXPECT_EQ(GetHolePar(2), 3);
  catalogue.ok = false;
  EXPECT_EQ(GetHolePar(2), 4);
  EXPECT_EQ(boxes.size(), 2u);
  // The catalogue and the vector captured by the hook are locals, so the globals must let go of
  // them before they go out of scope.
  Svc().catalogue = kept;
  winapi::testing::SetMessageBoxHook({});
}

#include "golf/gameflow.h"
#include "support/rules_fixture.h"

namespace rules {
namespace {

class HoleTextGameTest : public RulesTest {};

TEST_F(HoleTextGameTest, ScoreToParOverRoundsAndTheGolfersDistances) {
  TGame* g = MakeGame(kModeStroke, 1);
  g->state.lead = 2;
  // Rounds and holes count from zero: this is the third hole of the second round.
  g->state.round = 1;
  g->state.hole = 2;
  TPlayer* p = g->players->GetPlayer(0);
  for (int h = 0; h < 18; ++h) p->SetHoleStrokes(0, h, 5, 2);  // +18 in the first round (pars of 4)
  p->SetHoleStrokes(1, 0, 3, 1);
  p->SetHoleStrokes(1, 1, 3, 1);
  // 90 strokes against 72 is +18, and two threes on par fours take off 2.
  EXPECT_EQ(FormatScoreToPar(0), "(+16)");
  for (int h = 0; h < 18; ++h) p->SetHoleStrokes(0, h, 4, 2);
  EXPECT_EQ(FormatScoreToPar(0), "(-2)");
  // Six on a par four adds 2, which brings -2 to even, but only once holedOut is set.
  p->SetHoleStrokes(1, 2, 6, 2);
  EXPECT_EQ(FormatScoreToPar(0), "(-2)") << "the hole in play counts once holed out";
  p->holedOut = 1;
  EXPECT_EQ(FormatScoreToPar(0), "(E)");
  p->holedOut = 0;
  EXPECT_EQ(FormatScoreToPar(7), "");

  g->pinPosition = Vector3{0.0f, 100.0f, 3.0f};
  PlaceBallAt(p, Vector3{0.0f, 0.0f, 0.0f});
  p->ball.lie = 1;
  p->SetClub(5);
  // The pin is just over 100 yards off, yet the shortened distance is cut to 99.
  EXPECT_EQ(FormatDistanceText(kDistanceToHole, nullptr), "To pin: 99y");
  const Vector3 target{0.0f, 40.0f, 0.0f};
  EXPECT_EQ(FormatDistanceText(kDistanceTarget, &target), "Target: 40y");
  int above = -1;
  // The pin is 3 yards above the ball, hence 9 feet.
  EXPECT_EQ(FormatElevationText(0, nullptr, &above), "9'");
  EXPECT_EQ(above, 1);
  EXPECT_EQ(FormatElevationText(2, nullptr, &above), "");
}

}  // namespace
}  // namespace rules
