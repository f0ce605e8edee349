// The game's course setters and the main view it places for each shot.
#include <cstring>
#include <fstream>

#include "course/catalogue.h"
#include "course/terrain.h"
#include "golf/install.h"
#include "golf/viewplacement.h"
#include "support/rules_fixture.h"

namespace rules {
namespace {

class CourseViewTest : public RulesTest {
 protected:
  struct Scene : SceneProvider {
    std::vector<GolfViewPlacement> placed;
    std::vector<Vector3> balls;  // the ball of the golfer to play at each placement
    std::vector<int> slots;      // and that golfer's slot
    void PlaceGolfView(const GolfViewPlacement& v) override {
      placed.push_back(v);
      const TGame* g = CurrentGame();
      balls.push_back(g->players->GetPlayer(g->state.currentPlayer)->ball.position);
      slots.push_back(g->state.currentPlayer);
    }
  } scene;
};

TEST_F(CourseViewTest, CourseSettersFollowTheCatalogue) {
  Course("ALDERBY", "Alderby Links");
  Course("BRACKEN", "Bracken^Heath");
  Catalogue();
  TGame* g = MakeGame(kModeStroke, 1);
  struct Case {
    const char* step;
    int result;
    const char* folder;
    int number;
    uint32_t notFound;
  };
  const Case cases[] = {
      {"number 1", 1, "BRACKEN", 1, 0},
      {"number 2: none", 0, "BRACKEN", 1, 0},
      {"by name, any case", 1, "ALDERBY", 0, 0},
      {"an unknown name", 0, "ALDERBY", 0, 1},
      {"default: the remembered course", 1, "ALDERBY", 0, 0},
      {"default: the remembered course is gone", 1, "ALDERBY", 0, 0},
  };
  for (const Case& c : cases) {
    int result = -1;
    const std::string step = c.step;
    if (step == "number 1") result = g->SetCurrentCourse(1);
    else if (step == "number 2: none") result = g->SetCurrentCourse(2);
    else if (step == "by name, any case") result = g->SetCurrentCourseByName("alderby");
    else if (step == "an unknown name") result = g->SetCurrentCourseByName("MARSHDALE");
    else if (step == "default: the remembered course") result = g->SetDefaultCourse();
    else {
      g->courseName = "GONE";
      result = g->SetDefaultCourse();
    }
    EXPECT_EQ(result, c.result) << c.step;
    EXPECT_EQ(g->courseName, c.folder) << c.step;
    EXPECT_EQ(g->courseNumber, c.number) << c.step;
    EXPECT_EQ(g->courseNotFound, c.notFound) << c.step;
  }
  EXPECT_EQ(g->courseLongName, "Alderby Links");
  g->SetCurrentCourse(1);
  EXPECT_EQ(g->courseLongName, "Bracken^Heath");
  // Through the game provider, as the start-up asks: the remembered course stays.
  InstallGolfServices();
  Svc().game->SetDefaultCourse();
  EXPECT_EQ(g->courseName, "BRACKEN");
}

TEST_F(CourseViewTest, EveryShotPlacesTheViewAtTheBallFacingThePin) {
  UseHole(48, 200, 9);
  Svc().scene = &scene;
  TGame* g = MakeGame(kModeStroke, 2, true);
  g->state.holeCount = 1;
  // Each golfer's own camera place (kept in its record), as the camera position dialog sets it on its turn.
  const float side[2] = {3.5f, -1.0f}, back[2] = {-2.0f, 0.5f};
  for (int s = 0; s < 2; ++s) {
    g->SetCurrentPlayer(s);
    g->SetCameraValueA(side[s]);
    g->SetCameraValueB(back[s]);
  }
  g->SetCurrentPlayer(0);
  g->StartHole();
  for (int i = 0; i < 400 && frontEnd == 0; ++i) Pump(1000);
  ASSERT_EQ(frontEnd, 1);
  const uint32_t strokes = Strokes(g, 0, 0, 0) + Strokes(g, 1, 0, 0);
  ASSERT_GE(strokes, 4u);
  // One placement per shot set-up: each shot's, none after the last.
  ASSERT_EQ(scene.placed.size(), strokes);
  const Vector3 tee = g->TeeOfSet(g->players->GetPlayer(0)->option4);
  EXPECT_EQ(std::memcmp(&scene.placed[0].viewPoint, &tee, sizeof(Vector3)), 0);
  for (size_t i = 0; i < scene.placed.size(); ++i) {
    const GolfViewPlacement& v = scene.placed[i];
    EXPECT_EQ(std::memcmp(&v.viewPoint, &scene.balls[i], sizeof(Vector3)), 0) << i;
    EXPECT_EQ(std::memcmp(&v.target, &g->pinPosition, sizeof(Vector3)), 0) << i;
    EXPECT_EQ(v.heading, HeadingBetweenPoints(scene.balls[i], g->pinPosition)) << i;
    EXPECT_EQ(v.sideOffset, side[scene.slots[i]]) << i;
    EXPECT_EQ(v.backOffset, back[scene.slots[i]]) << i;
    EXPECT_FALSE(v.keepCamera);
  }
  // Shots after the first stand elsewhere than the tee.
  EXPECT_NE(std::memcmp(&scene.placed.back().viewPoint, &g->teePosition, sizeof(Vector3)), 0);
  // A redraw of the arc keeps the camera and asks for the views at once.
  g->SetUpView(true, true);
  EXPECT_TRUE(scene.placed.back().keepCamera);
  EXPECT_TRUE(scene.placed.back().redraw);
  const Vector3 at = g->GetViewPoint();
  EXPECT_EQ(std::memcmp(&at, &scene.placed.back().viewPoint, sizeof(Vector3)), 0);
}

// The camera values are the local golfer's, kept in its record (so its golfer file keeps them); what a damaged file
// holds there reads as the centred camera.
TEST_F(CourseViewTest, CameraValuesAreTheLocalGolfersOwn) {
  TGame* g = MakeGame(kModeStroke, 2);
  g->SetCurrentPlayer(1);
  g->SetCameraValueA(-2.5f);
  g->SetCameraValueB(1.5f);
  float stored = 0.0f;
  std::memcpy(&stored, &g->players->GetPlayer(1)->secondPair[0], sizeof stored);
  EXPECT_EQ(stored, -2.5f);
  g->SetCurrentPlayer(0);
  EXPECT_EQ(g->GetCameraValueA(), 0.0f);  // a new golfer's: centred behind the ball
  g->SetCurrentPlayer(1);
  EXPECT_EQ(g->GetCameraValueB(), 1.5f);
  struct Case {
    uint32_t bits;
    float read;
  };
  const Case cases[] = {
      {0x40600000u, 3.5f},                // a place the dialog gives
      {0x49742400u, kRandomCameraValue},  // the random marker
      {0x42700000u, 0.0f},                // 60 yards: no camera stands there
      {0x7FC00000u, 0.0f},                // not a number
      {0xFF800000u, 0.0f},                // minus infinity
  };
  for (const Case& c : cases) {
    g->players->GetPlayer(1)->secondPair[0] = c.bits;
    EXPECT_EQ(g->GetCameraValueA(), c.read) << std::hex << c.bits;
  }
}

TEST_F(CourseViewTest, ContinueAfterShotGoesToTheNextGolferOrEndsTheHole) {
  UseHole(48, 200, 9);
  TGame* g = MakeGame(kModeStroke, 2);
  g->state.holeCount = 1;
  g->SetCurrentPlayer(0);
  SetStrokes(g, 0, 1, false);
  SetStrokes(g, 1, 0, false);
  TakeDispatched();
  g->ContinueAfterShot();
  Pump(1);
  auto ids = TakeDispatched();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], static_cast<uint32_t>(kGolfNextShot));
  EXPECT_EQ(g->state.currentPlayer, 1);  // the golfer still on the tee
  // Both holed: the round (one hole) is over.
  SetStrokes(g, 0, 4, true);
  SetStrokes(g, 1, 5, true);
  g->ContinueAfterShot();
  Pump(1);
  ids = TakeDispatched();
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids[0], static_cast<uint32_t>(kGolfRoundOver));
}

}  // namespace
}  // namespace rules
