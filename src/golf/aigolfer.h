#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "course/vector3.h"
#include "golf/playerinfo.h"

class TPlayer;

// The computer golfer's decision for one turn: shot type, club, aim and swing, checked by predicting the
// shot and tried again, a number of times that grows with the skill level, while the outcome is poor.

struct AimRecord {
  int32_t stage = 0;    // 0 plans the shot for the targeting display; other values decide it
  int32_t level = 0;    // skill 0..4 (4 strongest)
  int32_t mode = -1;    // -1, the driving range's target, or 2 to force a putt
  int32_t par = 4;
  int32_t strokes = 0;  // strokes on the hole so far
  Vector3 target{};
  Vector3 start{};
  uint8_t lie = 0;      // surface code of the lie (class in the high nibble)
  uint8_t ballByteA = 0, ballByteB = 0;
  int32_t clubEntry = -1;  // the golfer's current club when the turn began
  int32_t competing = 0;
  Vector3 aimPoint{};
  Vector3 plannedTarget{};
  uint8_t club = 0xff;  // 0xff: none yet
  int32_t shotType = 1;
  // The swing chosen, and how it was found.
  float power = 0.0f;
  float curve = 0.0f;
  float trajectory = 0.0f;
  bool clubFound = false;
  bool specialTarget = false;
  int32_t attempts = 0;
  // The style a person asked the planner for: 0 its own, 1 safe (lay up within the club's reach), 2 aggressive
  // (straight at the target).
  int32_t style = 0;
  // The stroke as struck (ApplyStrokeErrors): the errors drawn for it.
  float lineError = 0.0f;    // radians the ball starts off the chosen line
  float lengthError = 0.0f;  // share of the power given or lost
  float readError = 0.0f;    // share of a putt's break misread
  bool mishit = false;
  // The decision ends in the aiming animation toward the chosen aim (a computer golfer's own turn).
  bool showAim = false;
  // The predicted flight of the decided shot that the aiming animation shows (PredictFlight), made for it.
  std::vector<Vector3> flight;
};

constexpr uint8_t kNoClub = 0xff;

// Lie class 0 (best) .. 5 (worst) of a surface code (class in the high nibble).
int LieClass(uint8_t surfaceCode);

struct RetryRule {
  float hazard;
  float rough;
  int32_t shortShots;
  float shortRatio;
};
// The rule of a level (clamped to 0..4).
const RetryRule& RetryRuleFor(int level);

// Clears the record and calls the (empty) reset hook.
void ResetAimRecord(AimRecord* aim);
void AimResetHook(AimRecord* aim);
// Decides the current golfer's shot into the record; ShotAimPoint is left at the chosen aim. Deciding (any stage
// but 0), the golfer predicts its shots in the wind as its level reads it.
void ComputerGolferPlay(AimRecord* aim);
// The decided shot as the golfer's level strikes it: the putt's break misread, the line and length of the stroke
// off, now and then a mishit. The aim point and power of the record become the stroke's.
void ApplyStrokeErrors(AimRecord* aim);
// The aiming animation toward the record's aim point, with the decided shot's predicted flight, through the round's
// interface.
void ComputerGolferShowAim(AimRecord* aim);

// How a computer golfer of a level strikes and reads (docs/computer-golfer.md).
struct StrokeSkill {
  float puttLine;       // spread of a putt's start line, radians (over the length past kSurePuttLength)
  float puttLength;     // spread of a putt's length, share of its distance
  float puttRead;       // spread of the share of the break misread
  float swingLine;      // spread of a swing's start line, radians
  float swingPower;     // spread of a full swing's power, share
  float shortPower;     // spread of a pitch's or chip's power, share
  float mishit;         // chance of a poor strike of a swing
  float windStrength;   // spread of the wind's strength as read, share
  float windDirection;  // spread of the wind's direction as read, radians
};
const StrokeSkill& StrokeSkillFor(int level);  // clamped to 0..4
// Putts this short start on their line at every level.
constexpr float kSurePuttLength = 0.75f;
// Shots to a target nearer than this are pitches and chips.
constexpr float kShortGameYards = 60.0f;
// Frees the saved copy of the aim record.
void ComputerGolferFreeTables();
// Whether a saved copy exists (for tests).
bool ComputerGolferHasSavedCopy();

// While set, a turn makes one swing set-up without the predict-and-retry attempts.
extern bool ComputerGolferRetriesOff;
// Whether a computer golfer's own turn shows its aim before the swing (set; the shot is the same either way).
extern bool ComputerGolferAimShown;
// Module flags: a long shot is being planned; a decision is running.
extern bool ComputerGolferLongShot;
extern bool ComputerGolferBusy;

// The current golfer's strokes on the current hole.
int GetCurrentHoleStrokes();

// A computer golfer's turn as it began and the shot it played. The game keeps the last one: a game set up from its
// start (the generator at the same place) plays the same shot, which is how golferstats' turns are checked against
// the program's.
struct ComputerTurnRecord {
  uint32_t number = 0;  // turns taken since the program started; 0 before the first
  // The start.
  uint16_t mode = 0, round = 0, hole = 0;
  int32_t slot = 0;
  uint32_t randomSeed = 0;  // where the scene's generator stood
  uint32_t options = 0;  // the game's options word (wind, ground, level)
  bool otherCompetes = false;  // another golfer of the game competes with this one (its level one lower)
  Vector3 pin{};
  Vector3 wind{};  // the ball's wind
  int windSpeed = 0;
  uint16_t windHeading = 0;
  playerInfoFields golfer;  // its ball as it lies
  uint32_t carriedWord2 = 0;
  uint32_t strokes = 0, putts = 0;  // on the hole so far
  // The shot: the decision, the stroke as struck, the launch and where the ball came to rest.
  uint8_t club = kNoClub;
  int32_t shotType = 0;
  Vector3 plannedAim{};
  float plannedPower = 0.0f;
  Vector3 aimPoint{};
  float power = 0.0f, curve = 0.0f, trajectory = 0.0f;
  Vector3 launch{}, spin{};
  Vector3 rest{};
  bool holed = false;
};
extern ComputerTurnRecord LastComputerTurn;
// Given each turn as it ends, when set (a log of the turns).
extern std::function<void(const ComputerTurnRecord&)> ComputerTurnTaken;
// Given the golfer as its turn begins, before the turn's record is taken, when set: the place to set the generator
// where a run that must not depend on the pictures drawn between turns wants it.
extern std::function<void(const TPlayer&)> ComputerTurnBegins;
