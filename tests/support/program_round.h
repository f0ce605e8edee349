// The real program played by script on a demo installation: what the whole-round tests share (the round teed off,
// keys and clicks as the person makes them, questions put to the program's thread, the frames shown) and their
// fixture, which plays each round in a child process of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "course/preferences.h"
#include "course/scenedata.h"
#include "demo.h"
#include "framework/ui/eventhandler.h"
#include "frontend/dialog.h"
#include "frontend/settingsdlg.h"
#include "golf/game.h"
#include "golf/player.h"
#include "platformlib/gfx/vortel.h"
#include "roundui/gameui.h"
#include "roundui/shotclock.h"
#include "roundui/shotui.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/tempfolder.h"
#include "winapi_registry.h"
#include "windows.h"

namespace programround {

namespace fs = std::filesystem;

namespace wt = winapi::testing;

// The Pro swing, once the start button has been clicked: the mouse is pulled back (down) and pushed through (up); the
// meter puts the pointer back in the screen's middle after each sample, which it takes about once a frame: `pull`
// and `push` are the pixels the mouse moved in that time.
std::vector<wt::ScriptedEvent> MouseSwing(int pull, int push);

bool MainMenuUp();

void AdaPlays();

// The main menu is up: Ada takes part and Tee off is pressed. The new game takes its tee set from the menu's game,
// which drew it at start-up from a generator seeded by the clock: every run plays from the first tees.
// `firstHole` (0-17) the round's first hole, else the game's own. `golfers`, when given, chooses who plays instead of
// Ada alone (on the program's thread).
void TeeOff(RunningProgram& program, int firstHole = -1, const std::function<void()>& golfers = {});

// A key as the person presses it: down, held a moment, up, through the window.
void PressKey(BYTE key, BYTE scan);

// A text button's hot key as the person presses it: the letter while Alt is held.
void PressAltKey(BYTE key, BYTE scan);

uint16_t To565(uint32_t c);

// Keeps a frame as a PPM picture to be looked at.
void KeepFrame(const wt::HostFrameData& f, const std::string& path);

// How many pixels of two frames differ plainly (by more than 40 in a colour), all of them when the sizes differ.
size_t PixelsPlainlyOther(const wt::HostFrameData& before, const wt::HostFrameData& after);

// The pixel the person sees at (x, y), as a 5-6-5 value.
uint16_t ScreenPixel565(int x, int y);

// A click of the person's mouse at (x, y), through the window.
void ClickAt(int32_t x, int32_t y);

void ClickCentre(const MA_EventHandler& control);

// A click on the options list's button (row -1) or on a row of its open list, through the round's input; false when
// that is not there.
bool ClickOptionsList(int row);

CScreenLayoutDialog* LayoutDialog();

// The card is up at the end of the hole: a key closes it, the main menu comes back and the program is closed; the
// golfer's row the card showed, with the strokes of the hole.
std::string CloseCard(RunningProgram& program);

// Ada plays, and twelve strokes are on her card already: three shots reach the stroke limit, which ends the hole.
void TwelveStrokesOnTheCard();

// Waits for the next shot's question or the hole's card, whichever comes first: true for the card. Before the first
// shot (`shot` 0) the card gets its twelve strokes, so that the hole ends within three shots.
bool CardBeforeShot(int shot);

// The after-shot menu's rectangle, empty while it is not up (the question may outlive a modal page's wait).
MARect AskMenuArea();

bool MenuUp();

// On the program's thread: from here the program runs on the virtual clock, which only its polls and waits move.
void OnTheVirtualClock();

// The lines the program wrote about its loops held while away.
std::string AwayLogLines(const std::string& demo);

// The golfer over the ball, `shot` runs on the program's thread (writing to the log) and the program is to end by
// itself after it; whether it did, and the program's lines about loops held while away.
std::string ShotThenTheProgramEnds(const std::string& demo, const std::string& registry,
                                   const std::function<void(std::ostringstream&)>& shot);

// Where in the first shot of a hole the person switches to another program and back.
enum class AwayIn { kTimedSwing, kProSwing, kFlight, kReplay };

// On the program's thread: the golfer's ball put on the farthest point of the green short of the pin (up to 16
// yards, on the line from where it lay), the putter in hand, aiming at the pin. False when no such point is green.
bool PutOnTheGreenShortOfThePin(TGame* g, TPlayer* p);

// The options list's rows: "Display", "End game", "Change view", "Rotate view", "Calibrate", "Sounds", the swing
// switch.
enum OptionRow { kRowDisplay, kRowEndGame, kRowChangeView, kRowRotateView, kRowCalibrate, kRowSounds, kRowSwing };

// The options list opened and one of its rows pressed, as the person does it: the row acts on the press, from the
// program's loop (a dialog it opens then runs its own).
void ChooseOption(OptionRow row);

template <typename Dialog>
bool DialogUp() {
  auto up = std::make_shared<std::atomic<bool>>(false);
  OnProgramThread([up] { *up = dynamic_cast<Dialog*>(CurrentScreen) != nullptr; }, 2000);
  return up->load();
}

// Keys as the dialog's loop takes them: a special key (0x100 and its virtual code) or a typed character.
void DialogKey(UINT virtualKey);

// A text button's hot key: its letter with Alt held.
void DialogAltKey(char c);

// The open Rotate View turned `steps` steps with the arrow key from the heading it opened with (each step seen
// in the dialog), then closed with Ok.
void TurnInRotateView(int32_t heading, int steps, UINT key);

// A control of the shot controls' group: the first of its type that `which` takes.
template <typename T, typename Which>
T* ShotControl(Which which) {
  TShotUIManager* ui = InRound().shotUI;
  if (!ui) return nullptr;
  for (uint32_t i = 0; i < ui->list.Count(); ++i)
    if (auto* b = dynamic_cast<T*>(ui->list.At(i)); b && which(*b)) return b;
  return nullptr;
}

void ClickControl(const MA_EventHandler& control);

extern VortelInfoFn gModuleFlip;

// The registry asks for the 3D card's back end.
void WriteHardwareRegistry(const std::string& registry);

// The program started (not yet waited for) on the software or the hardware back end.
std::unique_ptr<RunningProgram> StartOn(const std::string& demo, const std::string& registry, bool hardware);

// The program on the software or the hardware back end, teed off and waiting for the swing.
std::unique_ptr<RunningProgram> TeeOffOn(const std::string& demo, const std::string& registry, bool hardware);

// The frame the person sees, written as a PPM file named `name` in ROUNDUI_SHOTS (nothing without it), to be looked
// at.
void KeepShownFrame(const std::string& name);

// A click of the person's mouse at (x, y), queued for the program's loop as the window queues it: what it opens
// (a modal question) runs there, not in a task of the test.
void PostClick(int32_t x, int32_t y);

// The text of the message box up now (empty when none is).
std::string AskMessageUp();

// The centre of the settings bar's button `id` (the toggle: kSettingsToggle), false when the bar has none.
bool SettingsBarPoint(int id, int32_t* x, int32_t* y);

bool SettingsBarOpen();

// The person opens the settings bar with its toggle and clicks the button `id`.
bool ClickSettingsButton(int id);

// The captions of the menu bar's items `first` to `last` whose buttons show, in item order.
std::string MenuBarItemsShown(int first, int last);

// "Replay" on the menu bar clicked; once its list of cameras has dropped, the point of its "Ball-cam" row. False
// when the list did not drop.
bool OpenReplayList(int32_t* x, int32_t* y);

// The program's registry asking for the smallest screen, 640 x 480.
void WriteSmallScreenRegistry(const std::string& registry);

// A click on the middle of the current screen's first control that `which` takes; false when none does.
bool ClickOnScreen(const std::function<bool(MA_EventHandler*)>& which);

bool ClickCaptionOnScreen(const char* caption);

// One stroke of the person's: the aim laid out for the ball where it lies, three presses of the space bar, the
// flight played back and "Ok" taken from the after-shot menu. `putt`: the ball is first put on the green short of
// the pin with the putter in hand.
void StrokeByScript(int seed, bool putt);

// Strokes until the card comes up at the end of the hole (its page count past `cards`); false when it never did.
bool PuttOut(int& seed, int cards);

// The card between holes closed with Enter: the next hole waits for its first swing.
bool NextHole();

// What the shot controls show of the club and the arc.
struct ClubAndArc {
  int club = -1;
  uint32_t byHand = 0;
  bool popupOpen = false;
  std::string caption, target;
  float aimX = 0, aimY = 0, landingX = 0, landingY = 0;
};

ClubAndArc AskClubAndArc();

// A frame the person saw, written as a PPM picture into the folder ROUNDUI_SHOTS names (nothing without it).
void KeepShot(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels);

// The distance panel's "Target:" line as the program shows it: it measures to where the golfer aims, with the driver
// on the tee (the pin, beyond where the arc lands a full drive) as with the putter three inches short of the pin (the
// putt's marker stands at its scale's length, a yard away).
struct TargetLine {
  std::string text;
  float aimYards = 0.0f, landingYards = 0.0f;
};

TargetLine ShownTargetLine();

class ProgramRoundTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeDemo("roundui_program", 1); }
  // A demo installation of `holes` holes in a new folder named after `prefix`.
  void MakeDemo(const std::string& prefix, int holes) {
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationIn(prefix, holes, demo_, error)) << error;
  }
  void TearDown() override { fs::remove_all(demo_); }
  // The preferences file of the installation with these sound settings.
  void WriteSoundSettings(uint8_t bits) {
    PreferencesBlock prefs = DefaultPreferencesBlock();
    prefs.bytes[0] = bits;
    const std::vector<uint8_t> file = EncodePreferencesFile(prefs);
    std::ofstream(demo_ + "/" + kPreferencesFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }


 public:
  // Runs a round in a child process (each start finds only what the one before left on disk); its log.
  std::string RoundInChild(const std::string& name,
                          const std::function<std::string(const std::string&, const std::string&)>& play) {
    const std::string out = demo_ + "/" + name + ".log";
    RunInChildProcess(
        [&] {
          const std::string log = play(demo_, demo_ + "/" + name + ".registry.txt");
          std::ofstream(out) << log;
        },
        600000);
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A hole played with a time away in its first shot (`PlayHoleAwayIn`), its log printed.
  std::string RoundAwayIn(const std::string& name, AwayIn when);
  std::string demo_;
};

// A demo installation of three holes.
class ThreeHoleRoundTest : public ProgramRoundTest {
 protected:
  void SetUp() override { MakeDemo("roundui_three", 3); }
};

}  // namespace programround
