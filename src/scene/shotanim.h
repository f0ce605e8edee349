// The scene's animations of a shot in the round: the movies they play (the golfer's swing and putt, the seven flag
// cloths, divot, sand and splash) loaded from the installation's animation folders, the golfers' own ball and
// swing animations, and the start of a shot's animations over the view drawn from where it was played.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/shapemovie.h"

#include "course/vector3.h"

class TGame;
class TPlayer;
class TGolfView;
class TBallAnimation;
class TGolferAnimation;

// A swing movie's row of the golfer's table: impact and hold frames and the figure height (16.16 pixels, the
// picture's height for 2.0 world units halved).
struct SwingTableRow {
  std::string movie;
  int32_t impact = 1, hold = 0, figureHeight = 0x300000;
};
// Reads the table's text: "movie impact hold height" a line, '#' comments; bad lines are skipped. Rows for
// "full" and "putt" are the first and second; a third, when there is one, is the follow movie (else its movie is
// empty).
bool ParseSwingTable(const char* text, size_t length, SwingTableRow rows[3]);
// What is wrong with a swing table as read: empty, a byte that is no text, a last line without its line break (a cut
// file), or no swing and putt rows; "" when it holds together.
std::string SwingTableProblem(const char* text, size_t length);
// The golfer at address seen from its three other sides: lines "side N full-movie putt-movie" (N 1 to 3) of the same
// table, each side's two movies by name (empty when the table names none); the number of sides named. A line for
// side 0 names the address movies seen from behind (into `behind` when given; not counted).
int ParseSwingSides(const char* text, size_t length, std::string sides[3][2], std::string* behind = nullptr);

struct SceneMovies {
  TShapeMovie flags[7];
  TShapeMovie ground[3];  // divot, sand, splash
  TStreamedShapeMove swing[2];  // full swing, putt: read as their frames are needed
  TStreamedShapeMove follow;    // what the golfer does once the ball has come down
  TStreamedShapeMove sides[3][2];  // the address seen from sides 1 to 3: full swing, putt (none: the behind view's)
  TStreamedShapeMove behind[2];    // the address from behind with its waggle (none: the swing's first picture)
  SwingTableRow table[3];
  std::string loadedFrom;
  // The flag, ground and blimp movies are open (they go with the hole's interface and come back on first use).
  bool courseShapesLoaded = false;
  std::string courseShapesFrom;
};
SceneMovies& Movies();
// Loads the movies from the DATA folder when not loaded from it yet.
void LoadSceneMovies(const char* dataFolder);
// The course's animation movies from its ANIM folder (flags, ground movies, the blimp's ball movies), and their
// release. Loading does nothing while they are loaded: the scene and the in-round interface share one set. Freeing
// takes the flags and ground movies that play them off the animation list first.
void LoadAnimationShapes(PathRecord* anim);
void FreeAnimationShapes();
// The ANIM folder of a DATA folder, where the course animations are.
PathRecord AnimationFolder(const char* dataFolder);

// The game's flag animation of the full view (the first) or of the second view (none is kept for it: null).
class TFlagAnimation;
TFlagAnimation* GameFlagAnimation(bool second);
// Between shots: the cloth for the game's wind hung on the pin the live picture drew in `view`, and listed so it
// waves (once; a shot's own flag takes over while the shot plays).
void WaveFlagBetweenShots(TGolfView* view);
// The golfer's ball and swing (made on first use, kept in the golfer record).
TBallAnimation& GolferBall(TPlayer& golfer);
// Takes the golfer's ball, swing, follow and inset swing off the animation list and frees them (made afresh when
// next asked for).
void ReleaseGolferAnimations(TPlayer& golfer);
TGolferAnimation& GolferSwing(TPlayer& golfer);
TGolferAnimation& GolferFollow(TPlayer& golfer);
// The active golfer's swing (view flag 4) or follow movie (flag 2) drawn with the hole by the full camera's
// picture rather than by the animation list; 0 gives both back to the list.
void SetGolferDrawnByScene(uint32_t viewFlags);
// Steps each golfer's animation (its swing, or the follow movie once that has taken over) that is placed, not
// finished and due a frame at `now`: the golfer handler runs it before it draws the golfer to play.
void StepGolferSpriteAnimations(uint32_t now);
// The golfer's swing as the inset camera's picture shows it.
TGolferAnimation& GolferInsetSwing(TPlayer& golfer);

// Starts the animations of the active golfer's recorded shot in the main view; false without a game, a golfer,
// a recording or a picture to draw on.
bool StartShotAnimationsNow();
// The ball's end is checked against the simulation's final position (`ShotAnimationStart::finalCheck`) only for
// the current golfer's ball, and only when that golfer asks for the check.
bool ChecksShotEnd(const TGame& game, const TPlayer& golfer);

// What a shot's animations start from: the view, the ball at rest where the shot is played and its lie, the golfer
// (its slot, ball and swing animations, a putt or a full swing), the pin's top and the wind.
struct ShotAnimationStart {
  TGolfView* view = nullptr;
  Vector3 from{};
  uint8_t lie = 0;
  bool putt = false;
  uint32_t shotType = 0;
  int club = 0;
  bool onCharge = false;  // the golfer's animation flag: the longer streak and the charge's sounds at impact
  int golferSlot = 0;
  Vector3 pinTop{};
  // A caller that wants the green caddie (the round never does): it attends the pin, standing at `pin`, while the
  // ball lies on the green.
  bool caddie = false;
  Vector3 pin{};
  uint16_t windHeading = 0;
  int windSpeed = 0;
  TBallAnimation* ball = nullptr;
  TGolferAnimation* swing = nullptr;
  // The golfer's follow movie, taken over in the follow view once the flight has played out (null: none), and the
  // point the golfer watches the ball fly toward.
  TGolferAnimation* follow = nullptr;
  Vector3 target{};
  bool special = false;  // the special model 17 golfer
  bool overheadShown = false;  // the golfer's Overhead option: the overhead view takes its ball marker
  bool carrySound = false;     // the ball's replay sounds the carry (CarrySoundDue)
  bool model17 = false;        // the golfer's model is 17: the putt's figure is drawn nearer still
  bool nearPlacement = false;  // the game stands the figure close to the eye (the range)
  bool replay = false;         // the shot is a replay: the random table is left as the shot had it
  bool finalCheck = false;     // the ball's end is checked against `finalPosition` (the debug output tells)
  Vector3 finalPosition{};
};
// The flag, the golfer's swing (the ball leaving at its impact, with a divot off the fairway or the rough) over the
// recorded shot that the round's replay serves; the movies must be loaded (LoadSceneMovies).
void StartShotAnimations(const ShotAnimationStart& start);
// Attaches the start's follow movie to the swing (nothing without one, or without its movie loaded): the swing hands
// over to it in the follow view once the flight has played out.
void SetUpFollowMovie(const ShotAnimationStart& start, TGolferAnimation& swing);
// While the round's shot animates (the swing, the ball's flight): where it was played from. The golfer's ball state
// already holds where the flight ends, so the main view stays with the shot from here until it is over.
bool ShotAnimationsFrom(Vector3* from);

// What a shot's camera starts from, besides the recording the round's replay serves: where the shot is played, the
// points it aims at, its launch and club, the golfer's view options and the screen it is drawn on.
struct ShotCameraStart {
  Vector3 from{}, aim{}, goal{};
  float launchSpeed = 0.0f;
  bool putter = false, special = false, hardware = false;
  uint32_t viewChoices = 0;
  int32_t screenWidth = 640, screenHeight = 480;
  TBallAnimation* ball = nullptr;  // the ball the camera follows
};
class TMountedMovingCamera;
// Chooses the shot's camera from the golfer's view options and puts it on the animation list (after the shot's
// other animations); null when none runs. The camera draws through the round's display unless CameraViewPainter
// is set again after this.
TMountedMovingCamera* StartShotCamera(const ShotCameraStart& start);
// Points the animations at the display's picture, its clean copy and the view's depth values.
void UpdateAnimationSurfaces();
