// The front end's entry points: start-up hands over to play, the main menu, the start of a round from the
// screens, the return after a round and the quit path.
#pragma once

#include "frontend/coursedesc.h"
#include <cstdint>
#include <string>

#include "frontend/dialog.h"
#include "frontend/menu.h"

class TMainMenuADV;
extern TMainMenuADV* MainMenuScreen;
extern TGenericControlADV* TeeOffButton;
extern int32_t QuitAfterGame;
extern int32_t DemoRound;
// The start-up opens the main menu rather than the practice hole (the menu demonstration program): 1 the main
// menu, 2 the golfers screen over it, 3 the courses screen.
extern int32_t StartInMainMenu;
// Run once the main menu has opened at start-up (the screen viewer opens its screen or dialog from it).
extern void (*StartScreenHook)();

int StartFrontEnd();
void ShowMainMenu();
void RedrawMainMenu();
// Tee off's click handler. With no control (start-up) the main menu; an installation without the menus plays a
// one-hole practice on SEDGEFEN hole 2.
void BeginPlay(TGenericControlADV* control);
// The round itself once the golfers passed: the screens go and the game starts its first hole.
void StartPlay(TGenericControlADV* control);
// After a round: the main menu on the next idle pass (PlayAgainIfDue), once the game that ended has finished its
// message. An installation without the menus ends the program when the quit-after-game flag is set, else plays
// the practice again.
void ContinueAfterGame();
bool PlayAgainIfDue();
void ForgetAfterRound();
// The main menu after a round, with the game the player set up (the program's own practice gives it back from
// "LastGame.dat"), saved as the last game.
void BackToMainMenu();
// The practice game has no hole left, or the player quit the round: no play follows the round.
void SetQuitAfterGame();
// Leaving the network screens: the menu sounds again and the main menu, or, after network play, the local game
// restored from "LastGame.dat" first.
void ReturnToMainMenu();
void RestoreLocalGame();
void ConfirmQuit(TGenericControlADV* control);
void QuitGame();
// Loads the course of a course file name, "<course>.DAT": that course becomes the game's and its data is loaded.
// 0, or an error code (the game's course stays as it was when the course is not installed).
int LoadCourseFile(const char* fileName);
// Loads the data of the game's current course, through its course file; 0 or an error code.
int LoadCurrentCourseData();
// Reads the current course's description from its "COURSE.DAT" and "practice.dat"; 0, or the error code.
int LoadCourseDescription();
const std::string& CourseBlurb();
const MenuCourseDescription& CurrentCourseDescription();
// Replaces the current screen.
void ReplaceCurrentScreen(TMA_EventHandlerList* screen);
void ShowCoursesScreen(TGenericControlADV* control);
void ShowGolfersScreen(TGenericControlADV* control);
class TPlayer;
struct playerInfo_s;
// A golfer put into a player slot keeps the name the screens chose (the roster's for a professional).
void KeepRosterName(TPlayer* player, const playerInfo_s& record);
// A golfer the player may edit: none, or one not named like a professional.
bool IsEditableGolfer(const char* name);
// Saves the current game as the last game; a failed save keeps the previous file.
int SaveLastGame();

class TMainMenuADV : public TMenuADV {
 public:
  TMainMenuADV();
  ~TMainMenuADV() override;
  void DrawAll(int flag) override;
  int OnIdle() override;
  void UpdateTodaysGame();
  // The self-running demonstration: a professional on a random hole of practice, started by a click of Tee off.
  bool StartDemonstration();
  static void OnMenuButton(TGenericControlADV* control);
  static void OnOptions(TGenericControlADV* control);  // the preferences, then the menu redrawn
  TTextButtonADV* panel[7] = {};
  char buffers[7][60] = {};
  uint32_t idleDeadline = 0;
};
