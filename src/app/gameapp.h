// The game program's own entry: command line, main window and polling message loop, the queue window's
// procedure and message routing, the start-up sequence and its teardown, video modes and relaunch, the data
// folders on disk or disc, and the credits screen.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "framework/core/commqueue.h"
#include "framework/core/golferdata.h"
#include "framework/core/paths.h"
#include "framework/core/utils.h"
#include "windows.h"

// ---- command line ------------------------------------------------------------------------------------------
using OptionHandler = int (*)(int init, const char* argument);
struct CommandLineOption {
  const char* text;
  int32_t takesArgument;
  OptionHandler handler;
};
constexpr int kOptionCount = 18;
extern const CommandLineOption CommandLineOptions[kOptionCount];

constexpr size_t kHostNameMax = 128;
struct StartupFlags {
  int32_t onlineReady = 0, NoDemo = 0, softwareRender = 0, preferDirect3D = 0, requestedResolution = 0;
  int32_t showFrameRate = 0, noMovies = 0, noMenuSounds = 0, noGameSounds = 0, noIntro = 0;
  int32_t NetStartup = 0, golfTips = 0, screenshot = 0;
  int32_t relaunched = 0;  // started by a running copy that has ended since ("/WAITFORPROCESS")
  char gameServer[kHostNameMax + 1] = {}, scoreServer[kHostNameMax + 1] = {}, shotServer[kHostNameMax + 1] = {};
};
StartupFlags& Flags();
extern const char* const kDefaultOnlineHost;

int ParseCommandLine(int argc, char** argv);

// ---- display globals -----------------------------------------------------------------------------------------
struct DisplayGlobals {
  int8_t resolution = 1;  // 0..4
  uint8_t resolutionFromRegistry = 0;
  int32_t enable3D = 1;
  uint8_t enable3DFromRegistry = 0;
  uint8_t hardwareActive = 0;
  int32_t VideoSettingsChanged = 0;  // the main menu reports that the video settings were lowered
  int32_t width = 800, height = 600, depth = 16;
  MARect screen{0, 0, 800, 600};
};
DisplayGlobals& Display();

// ---- main function and loop ------------------------------------------------------------------------------------
struct LoopState {
  std::atomic<int32_t> quitNow{0};
  std::atomic<int32_t> QuitRequest{0};
  uint32_t lastClick = 0;
  HWND mainWindow = nullptr;
  HWND queueWindow = nullptr;
  GuardedQueue* commQueue = nullptr;
  int32_t queueDestroyed = 0;
  int32_t taskSwitch = 0;
  int32_t soundReload = 0;
  int32_t screenshotCounter = 0;
  int32_t pointerX = 0, pointerY = 0, buttonHeld = 0, keyDown = 0;
  DWORD mainThread = 0;
  uint32_t lastEmptyFrame = 0;  // when the empty screen was last shown (no interface drawing)
  // An Escape character reached the queue window since Escape last came up (a dialog's own loop keeps the ones it
  // takes): only such a release may end the program.
  int32_t escapePressed = 0;
};
LoopState& Loop();
// Forgets every flag and global of this module (tests).
void ResetGameApp();

int ProgramMain(int argc, char** argv);
int OpenGameWindow();
// Steps of the window set-up and the teardown, on their own for tests.
int DoubleStartGuard();    // 1: the last start was less than 5 s ago (else the start time is noted)
int AnotherCopyRunning();  // 1: a window with the game's title that is not a shell folder exists
int SecondCopyRefused();   // 1: this start is a second copy, and the person was told so
void StepDownResolution();
// The fail-safe flag, the 3D setting and the resolution from the preferences.
void ReadStartupPreferences();
void TeardownProgram();
// The polling loop; the WM_QUIT code when it ended on WM_QUIT, else 0.
int RunMessageLoop();
void RequestQuit();

// The teardown steps of the main function, in their order; the hook sees the name of each step (tests).
void SetTeardownObserver(void (*observer)(const char* step));

// ---- window procedure --------------------------------------------------------------------------------------------
constexpr UINT WM_CONTROL_FIRE = 0x900;
LRESULT CALLBACK QueueWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
struct WinDisplay;
int ForwardToQueueWindow(WinDisplay* display, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);
int MainLoopIdle();
void OnAppDeactivate();
void OnAppReactivate();
// The program is asked to end (a quit asked for or posted, the main window gone): an inner loop stops at once.
bool ProgramClosing();
// What serving the window from one of the game's own loops (the swing, the shot played back, a replay) came to.
enum class InnerLoopTurn { kGoOn, kResumed, kClose };
// Takes the messages that lose or give back the screen or close the window from the queue window's queue (the
// others wait for the main loop) and routes them. When the game is then in the background, `away` runs once and
// this waits, the loop's work held, until the screen is back (kResumed, `awayMs` the time held) or the program is
// asked to end (kClose); a display window that has gone ends the wait as a close does. `what` names the loop in
// the log.
InnerLoopTurn ServeInnerLoop(const char* what, const std::function<void()>& away = {}, uint32_t* awayMs = nullptr);
void SetKeyFilter(int on);
int KeyFilter(int modifier, int scan);
void ShowDebugMessage(const char* text);
void SaveScreenshot(struct WindowDesc* window);
void RefreshWholeScreen();
// Opens the display manager on the queue window again; the "Could not load DirectX drivers" box and 0 when
// it cannot.
int ReopenDisplayManager(const MARect& rect, int depth);
void GetQueueWindowSize(int32_t* width, int32_t* height);
void AddDirtyRectWH(int32_t left, int32_t top, int32_t width, int32_t height);

// ---- start-up sequence -------------------------------------------------------------------------------------------
int RunStartupSequence();
void FreeStartupResources();
void ResetStartupSequence();  // the once-only teardown armed again, the game inactive (tests)
void SetAppActive();
void ClearAppActive();
int IsAppActive();
void ShowStartupPicture(const char* name, int showNow);
int PlayStartupMovie(int probe, const char* name);
// The x87 control word the sequence found at start-up, and its single-precision copy (precision control, bits 8-9,
// cleared) kept for the renderer.
uint16_t StartupFpuControl();
uint16_t RendererFpuControl();
extern const char* const kBuildText;

// ---- video modes and relaunch ------------------------------------------------------------------------------------
extern const int32_t kResolutionWidths[5];
extern const int32_t kResolutionHeights[5];
extern int32_t VideoModeAvailable[5];
extern uint8_t ModeChanged;
extern int16_t RightEdgePositions[5];
int HardwareModeUsable(int32_t width, int32_t height, int32_t minimum, const void* about);
int32_t BuildVideoModeTable();
int GetVideoModeAvailable(int index);
uint32_t ScreenBufferBytes();
void SetScreenRect(int useTable, int rebuild);
// The front end's menus are laid out for 800 x 600 whatever resolution play uses: `menus` sets the screen up for
// them, else for play at the chosen resolution; the display is switched when the size changes.
constexpr int kMenuResolution = 1;
bool SetScreenLayout(bool menus);  // true when it set the video mode
int SetVideoMode(int keepMode, int loadingScreen);
void ShowLoadingScreen(int intoBackground);
// Another entry of the display's mode set-up; and, after a mode change with the hardware back end, the packed
// object textures and the texture cache loaded again.
void SwitchDisplay(int32_t width, int32_t height, int32_t depth);
void ReloadTexturesAfterModeChange(int unused);
int RelaunchGame();
void ResetVideoModes();  // the mode table, the change flag and the last width as at start (tests)
int ProcessIsRunning(DWORD id);
// Replaces the process probe (tests); null restores the system's.
void SetProcessProbe(int (*probe)(DWORD id));

// ---- data folders --------------------------------------------------------------------------------------------------
struct DataFolders {
  PathRecord root{}, menus{}, fonts{}, ui{}, ui640{}, ui800{}, ui1024{}, data{}, players{};
  // The in-round art of the 1280 x 1024 and 1600 x 1200 screens, "DATA\UI1280", when the installation has it
  // (ui1280Art set); without it those screens show the 1024 x 768 record's art.
  PathRecord ui1280{};
  int32_t ui1280Art = 0;
  PathRecord discRoot{};
  PathRecord courseData{}, courseMovies{};
  int32_t cdFound = 0;
};
DataFolders& Folders();
int LocateGameCd();
void BuildCourseDataPath(int unused);
int EnsureCourseData(int ask);
int ClearGolferTempFiles(int keepPlayers, const char* const* keepNames = nullptr, int keepCount = 0);
int PromptForCourseDisc(const char* discName, int twoButtons);
void PromptForGameDisc();
int PromptWithText(const char* text, int twoButtons);
const char* GetInsertDiscText(const char* discName, char* out, size_t size);
int RescanCourses();
// The catalogue's course count; without a catalogue, the folders below DATA\COURSES that hold a COURSE.DAT.
int CourseCount();

// Copies (or with `copy` 0 deletes from `to`) the model's files of one column; an existing copy is no failure.
int CopyGolferFiles(PathRecord* from, PathRecord* to, const GolferModelFiles& model, int copy, int column);
int MakeGolferTempFolders();
// Makes each golfer's animation data reachable (root, its TEMP copy, or copied from the disc); 1 when every
// golfer was found, 0 when the player chose substitute animations.
int PrepareGolferData();
// Clears the golfers' temporary data; with a flag the golfers in play keep theirs (the front end passes 0).
void GolferDataCleanUp(int flag);
int PrepareOneGolferData(const GolferInPlay& golfer);

// ---- credits -------------------------------------------------------------------------------------------------------
constexpr int kCreditsCount = 191;
struct CreditsEntry {
  const char* text;
  uint16_t style;  // 0xFFEA heading, 0xFFFF name
};
extern CreditsEntry CreditsTable[kCreditsCount];
void BuildCreditsTable();
// Shows the screen; returns the number of frames drawn.
int RunCreditsScreen();
// The frames the credits screen has drawn in its current (or last) showing; any thread may ask.
int CreditsFramesShown();

// ---- built-in font ---------------------------------------------------------------------------------------------------
// The program's own bitmap font (8 x 16, Latin-1), current from the window set-up on, so that the library's prompt
// boxes draw their text before any font file is read.
const void* BuiltInFont();
size_t BuiltInFontSize();
