// The whole-round tests' shared helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "platformlib/gfx/vortel.h"
#include "roundui/aftershot.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/shotpanels.h"
#include "roundui/targeting.h"
#include "support/altkey.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace programround {

// Builds the script in two runs of pointer events 5 ms apart: from 50 to 345 ms at the screen's
// centre plus `pull`, then from 350 to 945 ms at the centre minus `push`. Screen y grows
// downwards, so a positive pull lies below the centre and a positive push above it. With a centre
// of y 240, a pull of 60 and a push of 100 the pointer stands at 300, then at 140.
std::vector<wt::ScriptedEvent> MouseSwing(int pull, int push) {
  std::vector<wt::ScriptedEvent> script;
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2, cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  for (uint32_t t = 50; t < 350; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy + pull));
  for (uint32_t t = 350; t < 950; t += 5) script.push_back(wt::ScriptPointer(t, cx, cy - push));
  return script;
}

// The button pointer belongs to the program's thread, so it is read there; the answer stays false
// unless that task ran.
bool MainMenuUp() {
  bool menu = false;
  OnProgramThread([&] { menu = TeeOffButton != nullptr; });
  return menu;
}

// Touches the game's player directly, so it has to run on the program's thread, as TeeOff and
// TwelveStrokesOnTheCard run it.
void AdaPlays() {
  TPlayer* p = CurrentGame()->players->GetPlayer(0);
  p->flags |= kGolferTakesPart | kGolferFlag5;
  std::snprintf(p->name, sizeof p->name, "%s", "Ada");
}

// Waits for the program and its main menu, then sets up the whole round in one task on the
// program's thread, so that golfers, tees, holes and seed are all in place before the button is
// clicked. `golfers` replaces the default of Ada alone. A negative `firstHole` leaves the game's
// own choice of holes; holes count from 0, so 1 is the second hole.
void TeeOff(RunningProgram& program, int firstHole, const std::function<void()>& golfers) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([firstHole, &golfers] {
    if (golfers) golfers();
    else AdaPlays();
    CurrentGame()->state.teeSet = 0;
    if (firstHole >= 0) {
      // A round of that hole alone.
      CurrentGame()->state.firstHole = static_cast<uint16_t>(firstHole);
      CurrentGame()->state.holeCount = 1;
    }
    // A fixed seed makes the scene's random draws start from the same point in each run.
    Svc().scene->SeedRandom15(7);
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
}

// The key is held for 40 ms by sleeping on the calling thread, so this belongs on the test's
// thread, not on the program's.
void PressKey(BYTE key, BYTE scan) {
  keybd_event(key, scan, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  keybd_event(key, scan, KEYEVENTF_KEYUP, 0);
}

// Alt goes down before the key and comes up after it, so the whole press of the key falls within
// Alt's.
void PressAltKey(BYTE key, BYTE scan) {
  keybd_event(VK_MENU, 0x38, 0, 0);
  PressKey(key, scan);
  keybd_event(VK_MENU, 0x38, KEYEVENTF_KEYUP, 0);
}

// Keeps the top 5, 6 and 5 bits of red, green and blue from a 0xRRGGBB value; bits above 23 are
// masked away. 0xFF8040 gives 31, 32 and 8, which pack to 0xFC08.
uint16_t To565(uint32_t c) {
  return static_cast<uint16_t>((((c >> 16) & 0xFF) >> 3) << 11 | (((c >> 8) & 0xFF) >> 2) << 5 | ((c & 0xFF) >> 3));
}

// Writes a binary PPM: a text header, then three bytes per pixel with red first. The casts keep
// the low 8 bits of each shifted value, so the pixel's top byte is dropped.
void KeepFrame(const wt::HostFrameData& f, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (uint32_t c : f.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// Counts pixels with at least one colour channel more than 40 apart; a difference of exactly 40
// does not count. Frames with different numbers of pixels cannot be matched up, so the larger
// number is returned, as if everything had changed.
size_t PixelsPlainlyOther(const wt::HostFrameData& before, const wt::HostFrameData& after) {
  if (after.pixels.size() != before.pixels.size()) return std::max(after.pixels.size(), before.pixels.size());
  size_t differing = 0;
  for (size_t i = 0; i < after.pixels.size(); ++i)
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((after.pixels[i] >> shift) & 0xFF) - static_cast<int>((before.pixels[i] >> shift) & 0xFF)) > 40) {
        ++differing;
        // Leaves the loop over channels, so a pixel that differs in several of them is counted
        // once.
        break;
      }
  return differing;
}

// Gives 0 when there is no frame or the point lies outside it, which a caller cannot tell from a
// black pixel.
uint16_t ScreenPixel565(int x, int y) {
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame) || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return 0;
  return To565(frame.pixels[static_cast<size_t>(y) * frame.width + x]);
}

// Calls the window procedure directly on the caller's thread, where PostClick leaves the same two
// messages to the program's loop.
void ClickAt(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
}

void ClickCentre(const MA_EventHandler& control) {
  ClickAt((control.left + control.right) / 2, (control.top + control.bottom) / 2);
}

// Hands press and release straight to the round's handlers without window messages, so it runs on
// the program's thread. False means the list gave no point for the row and nothing was pressed.
bool ClickOptionsList(int row) {
  int32_t x = 0, y = 0;
  if (!OptionsListPoint(row, &x, &y)) return false;
  Svc().round->InRoundOnPointerPress(x, y, 0);
  Svc().round->InRoundOnPointerRelease(x, y, 0);
  return true;
}

// Null when the current screen is some other dialog, or when there is none.
CScreenLayoutDialog* LayoutDialog() { return dynamic_cast<CScreenLayoutDialog*>(CurrentScreen); }

// Enter dismisses the card, and the return of the main menu shows that it has gone. The golfer's
// row is read before the program is closed, and the close must give exit code 0.
std::string CloseCard(RunningProgram& program) {
  keybd_event(VK_RETURN, 0x1C, 0, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  keybd_event(VK_RETURN, 0x1C, KEYEVENTF_KEYUP, 0);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  const std::string row = "card " + LastCardGolferRow() + "\n";
  EXPECT_EQ(program.Close(), 0);
  return row;
}

void TwelveStrokesOnTheCard() {
  AdaPlays();
  TGame* g = CurrentGame();
  g->players->GetPlayer(0)->AddHoleScore(g->state.round, g->state.hole, 12, 0);
}

// Waits for whichever comes first, a score card or a golfer waiting to swing. True means a card is
// up; false leaves the shot to the caller. Before shot 0 the twelve strokes are put on the current
// hole, so they are added once in a loop that counts its shots from 0.
bool CardBeforeShot(int shot) {
  EXPECT_TRUE(WaitUntil([] { return ScoreCardPagesShown() > 0 || AskAwaitingSwing(); })) << "shot " << shot;
  if (ScoreCardPagesShown() > 0) return true;
  if (shot == 0) EXPECT_TRUE(OnProgramThread(TwelveStrokesOnTheCard));
  return false;
}

// The lambda shares ownership of the result, so a task that ran after the 2000 ms wait had ended
// would still write to live memory.
MARect AskMenuArea() {
  auto area = std::make_shared<MARect>();
  OnProgramThread([area] { *area = AfterShotMenuArea(); }, 2000);
  return *area;
}

// An area without width counts as no menu.
bool MenuUp() {
  const MARect menu = AskMenuArea();
  return menu.right > menu.left;
}

// The clock is switched on at the present timeGetTime value, so time carries on without a jump;
// one that is already on keeps its time. The wait grace is set to 0 either way.
void OnTheVirtualClock() {
  if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
  wt::SetVirtualWaitGrace(0);
}

// Picks the three kinds of line about being away out of the program's log, in file order, each cut
// from its mark up to the date. "Back after 5 s:  Date: ..." becomes "log: Back after 5 s". A line
// without a date is kept to its end, and a file that cannot be opened gives "".
std::string AwayLogLines(const std::string& demo) {
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  std::string line, lines;
  while (std::getline(in, line))
    for (const char* mark : {"Held while away: ", "Back after ", "Closed while away: "})
      if (const size_t at = line.find(mark); at != std::string::npos) {
        // Without the date and time the log adds.
        std::string kept = line.substr(at, line.find(":  Date:", at) - at);
        lines += "log: " + kept + "\n";
      }
  return lines;
}

// Plays `shot` on the program's thread once the golfer may swing, then gives the program 60
// seconds to end without being told to. The log file is read after Close, and its lines follow
// whatever `shot` wrote.
std::string ShotThenTheProgramEnds(const std::string& demo, const std::string& registry,
                                   const std::function<void(std::ostringstream&)>& shot) {
  std::ostringstream log;
  RunningProgram program(demo, registry);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&] { shot(log); }, 120000));
  log << "ended by itself " << program.EndsByItself(60000) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str() + AwayLogLines(demo);
}

// Tries spots on the line from the pin towards the ball's present place, from 16 units away down
// to 6 in steps of 0.5, and takes the first one on the green. With the pin at x 100 and the ball
// at x 300, d is 200 and the first spot is x 116. The division by d needs a ball that is not
// already at the pin.
bool PutOnTheGreenShortOfThePin(TGame* g, TPlayer* p) {
  const Vector3 pin = g->pinPosition, tee = p->ball.position;
  const float d = std::hypot(tee.x - pin.x, tee.y - pin.y);
  bool onGreen = false;
  // The square grid starts at the eye, which stands behind the ball, so it reaches past the ball only on a longer
  // putt.
  for (float back = 16.0f; back >= 6.0f && !onGreen; back -= 0.5f) {
    Vector3 at{pin.x + (tee.x - pin.x) * back / d, pin.y + (tee.y - pin.y) * back / d, 0.0f};
    // The surface kind is what remains above the low four bits, so codes 0x70 to 0x7F are
    // accepted.
    if ((GetTerrainSurface(at.x, at.y) >> 4) != 7) continue;
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    onGreen = true;
  }
  // Putter and aim are set even when no spot was found; the return value tells whether the ball
  // was moved.
  p->SetClub(kPutter);
  ShotAimPoint = pin;
  return onGreen;
}

// Clicks row -1 first, and asks for the wanted row's point in a second task, after that click has
// been handled.
void ChooseOption(OptionRow row) {
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  auto at = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([at, row] {
    int32_t x = 0, y = 0;
    if (OptionsListPoint(row, &x, &y)) *at = MAKELPARAM(x, y);
  }));
  // Posting returns at once, so the test's thread is free to work a dialog that the choice may
  // open.
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, *at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, *at);
}

// Posts the key's press alone, without a release, and does not wait for it to be handled.
void DialogKey(UINT virtualKey) { PostMessageA(Loop().queueWindow, WM_KEYDOWN, virtualKey, 0); }

void DialogAltKey(char c) { PostAltKey(Loop().queueWindow, c); }

// Presses the key one step at a time and waits for the dialog to show each new heading before the
// next press. The right arrow lowers the heading and another key raises it. Headings wrap at 16
// bits: one step right from 0 is expected at 65536 minus the rotation step. Alt+O then closes the
// dialog.
void TurnInRotateView(int32_t heading, int steps, UINT key) {
  const int32_t sign = key == VK_RIGHT ? -1 : 1;
  for (int step = 1; step <= steps; ++step) {
    DialogKey(key);
    EXPECT_TRUE(WaitUntil([heading, step, sign] {
      auto turned = std::make_shared<std::atomic<bool>>(false);
      OnProgramThread([turned, heading, step, sign] {
        if (auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen))
          *turned = d->chosenHeading == ((heading + sign * step * CChangeViewDialog::kRotationStep) & 0xFFFF);
      }, 2000);
      return turned->load();
    })) << "step " << step;
  }
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CChangeViewDialog>(); }));
}

// Calls the round's handlers directly, so it runs on the program's thread.
void ClickControl(const MA_EventHandler& control) {
  const int x = (control.left + control.right) / 2, y = (control.top + control.bottom) / 2;
  Svc().round->InRoundOnPointerPress(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
  Svc().round->InRoundOnPointerRelease(static_cast<int16_t>(x), static_cast<int16_t>(y), 0);
}

VortelInfoFn gModuleFlip = nullptr;

// Opening the stream replaces the whole file, so this and WriteSmallScreenRegistry cannot both add
// to one registry file: the later call wins.
void WriteHardwareRegistry(const std::string& registry) {
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:1\n";
}

// A hardware run needs the registry file written before the program is constructed, and gets /D3D
// besides. The mere presence of ROUNDUI_SHOW_HOST, even with an empty value, turns the third
// argument to false.
std::unique_ptr<RunningProgram> StartOn(const std::string& demo, const std::string& registry, bool hardware) {
  if (hardware) WriteHardwareRegistry(registry);
  return std::make_unique<RunningProgram>(
      demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr,
      hardware ? std::vector<std::string>{"/NOINTRO", "/D3D"} : std::vector<std::string>{"/NOINTRO"});
}

// Hands over a program that waits for the first swing. The expectations do not stop the function,
// so a program that never got there is returned too, with the failure recorded.
std::unique_ptr<RunningProgram> TeeOffOn(const std::string& demo, const std::string& registry, bool hardware) {
  auto program = StartOn(demo, registry, hardware);
  TeeOff(*program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  return program;
}

void KeepShownFrame(const std::string& name) {
  const char* folder = getenv("ROUNDUI_SHOTS");
  if (!folder) return;
  // What was asked for reaches the screen with the loop's next frames.
  const uint64_t shown = wt::HostFrameCount();
  // Needs at least three more frames: from a count of 100 it waits for 103. If they do not come
  // within 5 seconds, the frame now showing is kept all the same.
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 2; }, 5000);
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame) || frame.width <= 0) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  for (uint32_t c : frame.pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

void PostClick(int32_t x, int32_t y) {
  const LPARAM at = MAKELPARAM(x, y);
  PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
}

// The last message's text is given only while a dialog is running, so one already dismissed is not
// reported; "" stands for no message.
std::string AskMessageUp() {
  auto text = std::make_shared<std::string>();
  OnProgramThread([text] { *text = CurrentGame() && CurrentGame()->dialogRunning ? LastMessageText() : std::string(); }, 2000);
  return *text;
}

// Works out the button's centre on the program's thread; `x` and `y` stay untouched when it
// returns false.
bool SettingsBarPoint(int id, int32_t* x, int32_t* y) {
  bool found = false;
  OnProgramThread([&] {
    TSettingsUI* bar = SettingsBar();
    if (!bar) return;
    const MA_EventHandler* b = id == kSettingsToggle ? static_cast<MA_EventHandler*>(bar->toggle) : bar->Button(id);
    if (!b) return;
    *x = (b->left + b->right) / 2, *y = (b->top + b->bottom) / 2;
    found = true;
  });
  return found;
}

bool SettingsBarOpen() {
  return ReadOnProgramThread([] { return SettingsBar() && SettingsBar()->Open(); }, false, 2000);
}

// Clicks the toggle without looking whether the bar is open already, so start with it closed. The
// wanted button's point is asked for once the bar has opened. True means that the click was
// posted, not that it has been handled.
bool ClickSettingsButton(int id) {
  int32_t x = 0, y = 0;
  if (!SettingsBarPoint(kSettingsToggle, &x, &y)) return false;
  PostClick(x, y);
  if (!WaitUntil(SettingsBarOpen)) return false;
  KeepShownFrame("settings_bar_open");
  if (!SettingsBarPoint(id, &x, &y)) return false;
  PostClick(x, y);
  return true;
}

// Both ends of the range are included. Entries without a button or with a hidden one are left out,
// and the captions are joined by commas in table order.
std::string MenuBarItemsShown(int first, int last) {
  std::string shown;
  OnProgramThread([&] {
    for (int item = first; item <= last; ++item)
      if (const MA_EventHandler* b = MenuBarItemTable()[item].button; b && (b->flags & kHandlerShown))
        shown += std::string(shown.empty() ? "" : ",") + MenuBarItemTable()[item].caption;
  });
  return shown;
}

// Clicks the centre of the replay entry, then polls until its list is shown. The point handed back
// is 10 to the right of the list's left edge and one row height plus 2 below its top: a top of 100
// and rows of 16 give y 118.
bool OpenReplayList(int32_t* x, int32_t* y) {
  int32_t rx = 0, ry = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    const MA_EventHandler* replay = MenuBarItemTable()[9].button;
    ASSERT_NE(replay, nullptr);
    rx = (replay->left + replay->right) / 2, ry = (replay->top + replay->bottom) / 2;
  }));
  PostClick(rx, ry);
  return WaitUntil([&] {
    bool shown = false;
    OnProgramThread([&] {
      auto* replay = dynamic_cast<TMBarPopUpListBox*>(MenuBarItemTable()[9].button);
      if (!replay || !replay->ListShown()) return;
      shown = true;
      *x = replay->list->left + 10, *y = replay->list->top + replay->list->RowHeight() + 2;
    });
    return shown;
  });
}

void WriteSmallScreenRegistry(const std::string& registry) {
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"Game Screen Resolution\"=dword:0\n";
}

// Walks the current screen's controls until At gives null and posts a click on the centre of the
// first one that `which` accepts. `which` runs on the program's thread and is copied into the
// task, and the -1 start values mark that nothing matched.
bool ClickOnScreen(const std::function<bool(MA_EventHandler*)>& which) {
  auto at = std::make_shared<std::pair<int32_t, int32_t>>(-1, -1);
  OnProgramThread([at, which] {
    for (uint32_t i = 0; CurrentScreen; ++i) {
      MA_EventHandler* e = CurrentScreen->At(i);
      if (!e) break;
      if (which(e)) {
        *at = {(e->left + e->right) / 2, (e->top + e->bottom) / 2};
        break;
      }
    }
  }, 2000);
  if (at->first < 0) return false;
  PostClick(at->first, at->second);
  return true;
}

bool ClickCaptionOnScreen(const char* caption) {
  return ClickOnScreen([caption](MA_EventHandler* e) {
    const auto* b = dynamic_cast<TTextButtonADV*>(e);
    return b && b->Text() == caption;
  });
}

// A putt is played from where the ball lies if that is on the green; otherwise the ball is first
// moved there. The swing is scripted before Enter is pressed, as the key press is what sets the
// stroke going.
void StrokeByScript(int seed, bool putt) {
  EXPECT_TRUE(OnProgramThread([seed, putt] {
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    ScriptedSwing(static_cast<uint32_t>(seed), [g, p, putt] {
      if (putt && !p->IsBallOnGreen()) EXPECT_TRUE(PutOnTheGreenShortOfThePin(g, p));
      if (putt) p->SetClub(kPutter);
    });
    Svc().round->InRoundOnKeyPress(VK_RETURN);
  }, 120000));
}

// `cards` is the number of card pages shown before the hole, so a higher number means that the
// hole is over. Each stroke uses up one seed: starting at 10, three putts leave the caller's seed
// at 13. After 15 strokes it waits once more for the card and then gives up.
bool PuttOut(int& seed, int cards) {
  for (int stroke = 0; stroke < 15; ++stroke) {
    if (!WaitUntil([cards] { return ScoreCardPagesShown() > cards || AskAwaitingSwing(); })) return false;
    if (ScoreCardPagesShown() > cards) return true;
    StrokeByScript(seed++, true);
  }
  return WaitUntil([cards] { return ScoreCardPagesShown() > cards; });
}

bool NextHole() {
  PressKey(VK_RETURN, 0x1C);
  return WaitUntil([] { return AskAwaitingSwing(); });
}

// Reads everything in one task, so the values belong to the same moment. With no golfer to play,
// the defaults are returned.
ClubAndArc AskClubAndArc() {
  ClubAndArc c;
  OnProgramThread([&c] {
    const TPlayer* p = GolferToPlay();
    if (!p) return;
    c.club = p->currentClub;
    c.byHand = p->clubChosenByHand;
    c.popupOpen = ClubPopupOpen();
    c.caption = ClubCaption(p->currentClub, p);
    if (DistancePanel) c.target = DistancePanel->secondLine;
    c.aimX = AimPoint.x, c.aimY = AimPoint.y;
    c.landingX = LandingMarkers[0].point.x, c.landingY = LandingMarkers[0].point.y;
  });
  return c;
}

// Writes nothing unless ROUNDUI_SHOTS names a folder and there are pixels; `width` times `height`
// must match their number, as the header is written from them.
void KeepShot(const std::string& name, int width, int height, const std::vector<uint32_t>& pixels) {
  const char* folder = getenv("ROUNDUI_SHOTS");
  if (!folder || pixels.empty()) return;
  std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (uint32_t c : pixels) out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// Reads the game directly, so it runs on the program's thread. Both distances are straight lines
// from the ball with height included: offsets of 3, 4 and 12 give 13. The landing distance is
// filled in only while there is a targeting handler.
TargetLine ShownTargetLine() {
  TargetLine line;
  const TPlayer* p = CurrentGame()->players->GetPlayer(0);
  const Vector3 b = p->ball.position;
  line.aimYards = std::sqrt((AimPoint.x - b.x) * (AimPoint.x - b.x) + (AimPoint.y - b.y) * (AimPoint.y - b.y) +
                            (AimPoint.z - b.z) * (AimPoint.z - b.z));
  line.text = DistancePanel ? DistancePanel->secondLine : "";
  if (const TargetingArcEventHandler* h = CurrentTargetingHandler) {
    const Vector3& l = h->landing;
    line.landingYards = std::sqrt((l.x - b.x) * (l.x - b.x) + (l.y - b.y) * (l.y - b.y) + (l.z - b.z) * (l.z - b.z));
  }
  return line;
}

}  // namespace programround
