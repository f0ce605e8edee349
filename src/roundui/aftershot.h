// After a shot has come to rest the golfer chooses what happens next: accept it, take a mulligan, tap in, watch a
// replay, concede, drop, re-hit, quit or save the shot. Every choice that changes the round goes out as a golf
// message (to every machine in a network game) whose handler here counts the stroke and any penalty once and then
// ends the shot (golf message 0x71c).
//
// Use from the in-round interface:
//  - BuildGameUI takes the handler list from CreateAfterShotList (roundparts.h) and owns it: deleting it clears the
//    handler. A person's turn calls BeginAfterShotChoice once the ball is at rest; every other shot (computer
//    golfers, other machines' shots) reaches BeginAfterShot through the round provider, whose CountsShots is true
//    and whose RemoteMessage hands the choices' golf messages (0x711, 0x71d-0x720, 0x730) to AfterShotMessage.
//  - While the menu is up the after-shot list is the current in-round list (input and idle passes reach it);
//    the choice's end gives the in-round list back.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/utils.h"
#include "golf/ballstate.h"

class TGame;
class TPlayer;

class TMA_EventHandlerList;

enum AfterShotChoice : int {
  kChoiceOk = 0,
  kChoiceMulligan = 1,
  kChoiceTapIn = 2,
  kChoiceAutoReplay = 3,
  kChoiceReplay = 4,
  kChoiceConcede = 5,
  kChoiceDrop = 6,
  kChoiceRehit = 7,
  kChoiceQuit = 8,
  kChoiceSaveShot = 9,
  kAfterShotChoices = 10,
};
// "Ok", "Mulligan", "Tap-in", "Auto Replay", "Replay", "Concede", "Drop", "Rehit", "Quit", "Save shot".
const char* AfterShotChoiceText(int choice);
// The golf message a choice sends (0 for the replays and saving).
uint32_t AfterShotChoiceMessage(int choice);

// The lie of a ball at rest, by its flags and its surface class (water 5 and 12, out of bounds 9).
struct AfterShotLie {
  bool water = false;
  bool waterCode5 = false;  // water that allows a re-hit (not the lateral kind, 12)
  bool outOfBounds = false;
};
AfterShotLie ClassifyBallLie(const BallState& ball);

// What decides the choices offered.
struct AfterShotSituation {
  bool menuMode = true;  // every mode but the driving range shows a menu
  bool human = true, local = true, network = false;
  bool roundEnding = false;
  bool mulligansOn = false;     // the golfer's rule gives a mulligan on this hole (practice: always)
  bool tapInOption = true;
  bool shootout = false;
  float distanceToHole = 1000;  // yards
  bool tapInLieOk = true;       // the ball lies still on the green, not in the hole
  AfterShotLie lie;
  bool playedFromCode6WithCourseFlag = false;
  bool penaltyOptionsForbidden = false;  // the game forbids drops and re-hits
  bool concedeMode = false;              // skins, match play, four-ball, foursomes
  bool holed = false;
  bool holeStillOpen = false;            // with one more stroke the hole is not yet lost (concede makes sense)
  bool gameAllowsSaving = true;
  bool savingAllowed = true;
};
// The choices offered, a bit per choice index.
uint32_t OfferedChoices(const AfterShotSituation& s);
// The first of Ok, Drop and Rehit offered, or -1.
int DefaultAfterShotChoice(uint32_t offered);

// The handler and its two lists; 0, or 4 when memory runs out (the interface then has no after-shot menu and
// the default choice runs at once after every shot).
int CreateAfterShotHandler();
void DestroyAfterShotHandler();
TMA_EventHandlerList* AfterShotHandler();
// Tests: the next CreateAfterShotHandler fails as when memory runs out.
void FailNextAfterShotHandler();
void SetAfterShotChoice(int choice, bool available);
bool AfterShotChoiceAvailable(int choice);
// Fills the menu with the available choices; the default row is the first of Ok, Drop, Rehit.
void ShowAfterShotMenu();
bool AfterShotMenuShown();
// The menu's rows as shown (tests and the log).
std::string AfterShotMenuRows();
// The camera list's entries, a greyed one in brackets; and whether it is open.
std::string AfterShotCameraRows();
bool AfterShotCameraListShown();
// The camera list's current row while the keys go to it, else -1.
int AfterShotCameraFocusRow();
// Where the menu is on the screen (empty while it is hidden), and the colours of its frame line and of the
// current row's light.
MARect AfterShotMenuArea();
constexpr uint32_t kAfterShotMenuFrame = 0xC8D8B0;
constexpr uint32_t kAfterShotMenuLight = 0x2E5A2E;
// Where the camera list is, or was when it was last open.
MARect AfterShotCameraListArea();

// The golf library's entry once the ball of a shot has stopped.
void BeginAfterShot();
// Asked by the golf library once the shot is counted: off the network, when the shot is not one of a contest settled
// by distance and the hole is not complete, the mode may settle the hole now. Always 0.
int AfterShotCheck();
// Strokes of the shot not yet counted (1 between the ball stopping and the choice's handler).
int AfterShotStrokePending();

// Input and the idle pass while the menu is up: 1 when taken.
int OnAfterShotKey(uint16_t code);
// The countdown that accepts an untouched shot stops (a choice is being made elsewhere).
void StopAfterShotCountdown();
int AfterShotOnPointerDown(int16_t x, int16_t y, uint8_t buttons);
int AfterShotOnPointerUp(int16_t x, int16_t y, uint8_t buttons);
int OnAfterShotIdle();
void DrawAfterShotMenu();
void EraseAfterShotMenu();

// The commands: each sends its golf message (to every machine in a network game; Quit only here).
void CmdAcceptShot();
void CmdMulligan();
void CmdTapIn();
void CmdRehit();
void CmdDrop();
int CmdConcede();
void CmdEndGame();
// The question that ends a game: an online tournament that reports to the server says what ending costs.
const char* EndGameQuestion(const TGame* g);
// The game is ended by the player with no play after it (not over: a round left early counts as no finished one).
void MarkGameEndedByUser(TGame* g);
void CmdSaveShot();
// A choice from the menu by its index, as the menu runs it.
void RunAfterShotChoice(int choice);

// The handlers of the choices' golf messages, then FinishAfterShotChoice and 0x71c.
void DoAcceptShot();
void DoMulligan();
void DoTapIn();
void DoDropBall();
void DoRehit();
void DoConcedeHole();
void FinishAfterShotChoice();
// The shot's golfer left before choosing: its menu, banners and pending stroke go, the views come back, and no
// choice follows (the turn is passed by whoever passes it).
void CloseAfterShotWithoutChoice();
// Runs the handler of a golf message (0x711, 0x71d, 0x71e, 0x71f, 0x720, 0x730); false for any other id.
bool AfterShotMessage(uint32_t id);

// A replay of the recorded shot; the menu comes back afterwards while the choice is open.
// Plays the shot's recording back filmed by a replay camera: 0 the golfer's own, 1 ball, 2 reverse ball, 3 tower,
// 4 gallery, kReplayCameraAuto ball or reverse ball by the clock. An automatic replay ends at a key or a button.
constexpr int kReplayCameraAuto = -1;
void PlayShotReplay(int camera, bool automatic);
void PlayShotReplayAuto(int camera);
void PlayShotReplayWithCamera(int camera);
// The launch speed the cameras judge a replay by, taken back from the recording's first step; returns the one it
// replaced.
float PutBallAtReplayStart();
// The other golfers in play whose ball lies more than 0.33 from `from` (where the replayed shot starts): their balls go
// back on the scene's animation list at rest, drawn in the replay's pictures (its cameras' as well).
void HandBackDistantBalls(TPlayer* shooter, const Vector3& from);
// A camera chosen from the camera list (0 "Default" to 4 "Gallery-cam"): its replay, then the menu again.
void OnReplayCameraChoice(int value);
// The scene's camera kind for a replay camera at clock time `now` (the no-camera kind for 0: the golfer's own).
int ReplayCameraKindFor(int camera, uint32_t now);
// The moving camera the next replay is filmed with.
void SetupReplayCameras(int camera);
// A replay of the shot is playing.
bool ShotReplayRunning();
// Set while a camera chosen from a list replays as the automatic replay does (ended by a key): at each after-shot
// start, when the menu bar's camera list is built and by "Default"; a mulligan clears it.
bool& DefaultReplayFlag();
// The camera list's row of a camera (0 "Default" to 4 "Gallery-cam"); "" for any other.
const char* ReplayCameraText(int camera);
