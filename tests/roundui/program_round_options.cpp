// The real program's options list and its dialogs in a round: the green grid of the Display settings, the camera
// view, calibration and sound options dialogs, the putting analyzer and the hole overview opened from the settings bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/preferences.h"
#include "course/scenedata.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/eventhandler.h"
#include "framework/ui/inputstate.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/gamemodes.h"
#include "frontend/overview.h"
#include "frontend/savedgames.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "golf/gridmode.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "golf/surfaces.h"
#include "mmsystem.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/clubbar.h"
#include "roundui/gameui.h"
#include "roundui/holeinfo.h"
#include "roundui/inroundbutton.h"
#include "roundui/menubar.h"
#include "roundui/menubarlists.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotclock.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "scene/blimpcam.h"
#include "scene/golfdraw.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/softscene.h"
#include "sound/menusounds.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

using namespace programround;
// The tests' own packing of a shown pixel, not the scene's of the same name.
using programround::To565;

// The pixels of a rectangle in the frame the person sees last; ROUNDUI_CALIBRATION_FRAMES=DIR keeps the frame there
// under the given name.
std::vector<uint32_t> ShownPixels(const MARect& r, const char* name) {
  wt::HostFrameData f;
  std::vector<uint32_t> pixels;
  if (!wt::HostFrame(&f)) return pixels;
  for (int y = std::max(r.top, 0); y < r.bottom && y < f.height; ++y)
    for (int x = std::max(r.left, 0); x < r.right && x < f.width; ++x)
      pixels.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
  if (const char* dir = getenv("ROUNDUI_CALIBRATION_FRAMES")) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
  return pixels;
}

// How many pixels two takes of one rectangle differ in (all of them when the takes differ in size).
size_t PixelsDiffering(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The "Green grid:" row's choice while the Display settings dialog is up, else -1.
int AskGreenGridRow() {
  auto row = std::make_shared<std::atomic<int>>(-1);
  OnProgramThread([row] { *row = LayoutDialog() ? LayoutDialog()->rows[CScreenLayoutDialog::kGreenGrid]->GetIndex() : -1; }, 2000);
  return row->load();
}

// The person's ball is put on the green a few yards short of the pin with the putter in hand; the person switches
// the green grid in the Display settings dialog of the options list, and the view then shows it: none with the grid
// off, the square grid (the ground darkened along its lines), and the putting lines. ROUNDUI_SHOW_GRID_MS keeps each picture up that long, to be looked at.
std::string PuttWithGrids(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  bool onGreen = false;
  // The person opens the options list, chooses "Display", steps the "Green grid:" row to the choice and
  // presses "Ok"; the next frame shown is the view with that grid.
  const auto show = [&](int greenRow) {
    std::vector<uint16_t> frame;
    // The options list's button, then its "Display" row.
    EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
    // The dialog runs inside this task; the questions below are answered from its loop.
    OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(0)); }, 1000);
    int row = -1;
    EXPECT_TRUE(WaitUntil([&] { return (row = AskGreenGridRow()) >= 0; }));
    for (int step = 0; step < 5 && row >= 0 && row != greenRow; ++step) {
      const int was = row;
      EXPECT_TRUE(OnProgramThread([] {
        if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->rows[CScreenLayoutDialog::kGreenGrid]);
      }));
      EXPECT_TRUE(WaitUntil([&] { return (row = AskGreenGridRow()) != was; })) << "step " << step;
    }
    EXPECT_EQ(row, greenRow);
    const uint64_t before = wt::HostFrameCount();
    EXPECT_TRUE(OnProgramThread([] {
      if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->buttons[CScreenLayoutDialog::kOk]);
    }));
    EXPECT_TRUE(WaitUntil([] { return AskGreenGridRow() < 0; }));
    EXPECT_TRUE(OnProgramThread([&] {
      InvalidateRoundView();
      PresentRoundFrame();
    }));
    WaitUntil([&] { return wt::HostFrameCount() > before; });
    if (const char* ms = getenv("ROUNDUI_SHOW_GRID_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    wt::HostFrameData data;
    if (!wt::HostFrame(&data)) return frame;
    for (uint32_t c : data.pixels) frame.push_back(To565(c));
    // ROUNDUI_GRID_FRAMES=DIR keeps each shown frame there (grid<row>.ppm), to be looked at.
    if (const char* dir = getenv("ROUNDUI_GRID_FRAMES")) KeepFrame(data, std::string(dir) + "/grid" + std::to_string(greenRow) + ".ppm");
    return frame;
  };
  EXPECT_TRUE(OnProgramThread([&] {
    AdaPlays();
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    p->flags |= kPuttingLinesAllowedFlag;
    onGreen = PutOnTheGreenShortOfThePin(g, p);
  }));
  EXPECT_TRUE(onGreen);
  const std::vector<uint16_t> plain = show(0), square = show(1), lines = show(3);
  EXPECT_EQ(plain.size(), square.size());
  EXPECT_EQ(plain.size(), lines.size());
  // A grid line darkens the ground by a quarter (the central putt also sets the lowest blue bit); the water moves
  // between the pictures, so other changes are counted apart.
  const auto darker = [](uint16_t c) { return static_cast<uint16_t>(c - ((c & 0xE79C) >> 2)); };
  int darkened = 0, otherSquare = 0, marked = 0, otherLines = 0;
  for (size_t i = 0; i < plain.size() && i < square.size() && i < lines.size(); ++i) {
    if (square[i] != plain[i]) (square[i] == darker(plain[i]) ? darkened : otherSquare)++;
    if (lines[i] != plain[i]) (lines[i] == darker(plain[i]) || lines[i] == (darker(plain[i]) | 0x10) ? marked : otherLines)++;
  }
  log << "square grid " << darkened << " (other changes " << otherSquare << "), putting lines " << marked
      << " (other changes " << otherLines << ")\n";
  EXPECT_GT(darkened, 1000);
  EXPECT_GT(marked, 200);
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The person presses the options list's "Display" row, which opens the Display settings dialog at once, moves onto
// the dialog's "Green grid:" row and lets go there: the row keeps its choice. A click of its own then steps it once.
std::string DisplayFromTheOptionsList(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  // While the pointer is blocked a click on the button does nothing; once free again it opens the list.
  EXPECT_TRUE(OnProgramThread([] {
    BlockPointerInput(true);
    EXPECT_TRUE(ClickOptionsList(-1));
    EXPECT_FALSE(OptionsListOpen()) << "a blocked pointer opens nothing";
    BlockPointerInput(false);
  }));
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(OptionsListOpen()); }));
  auto display = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([display] {
    int32_t x = 0, y = 0;
    if (OptionsListPoint(0, &x, &y)) *display = MAKELPARAM(x, y);
  }));
  // Input as the window hands it on: queued for the program's loop (the dialog's loop, once it is up).
  const auto send = [](UINT message, WPARAM buttons, LPARAM at) {
    PostMessageA(Loop().queueWindow, message, buttons, at);
  };
  send(WM_LBUTTONDOWN, MK_LBUTTON, *display);
  int was = -1;
  EXPECT_TRUE(WaitUntil([&] { return (was = AskGreenGridRow()) >= 0; })) << "no Display settings";
  auto row = std::make_shared<LPARAM>(0);
  EXPECT_TRUE(OnProgramThread([row] {
    if (CScreenLayoutDialog* d = LayoutDialog()) {
      const CDialogSelectTxtBtn& r = *d->rows[CScreenLayoutDialog::kGreenGrid];
      *row = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
  }));
  // Settled: the button is up and no control of the dialog has a fire waiting.
  const auto settled = [] {
    auto done = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([done] {
      CScreenLayoutDialog* d = LayoutDialog();
      if (!d || Input().buttonHeld) return;
      for (uint32_t i = 0; MA_EventHandler* e = d->At(i); ++i)
        if (auto* c = dynamic_cast<TGenericControlADV*>(e); c && (c->controlFlags & CF_FIRE_PENDING)) return;
      MSG m;
      *done = !PeekMessageA(&m, nullptr, kControlFireMessage, kControlFireMessage, PM_NOREMOVE);
    }, 2000);
    return done->load();
  };
  send(WM_MOUSEMOVE, MK_LBUTTON, *row);
  send(WM_LBUTTONUP, 0, *row);
  EXPECT_TRUE(WaitUntil(settled));
  const int afterRelease = AskGreenGridRow();
  send(WM_LBUTTONDOWN, MK_LBUTTON, *row);
  send(WM_LBUTTONUP, 0, *row);
  EXPECT_TRUE(WaitUntil(settled));
  const int afterClick = AskGreenGridRow();
  log << "green grid " << was << " after the release " << afterRelease << " after a click " << afterClick << "\n";
  PressKey(VK_ESCAPE, 1);
  EXPECT_TRUE(WaitUntil([] { return AskGreenGridRow() < 0; }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A hash of the frame the person sees.
uint64_t FrameHash() {
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame)) return 0;
  uint64_t h = 1469598103934665603ull;
  for (uint32_t p : frame.pixels) h = (h ^ p) * 1099511628211ull;
  return h;
}

// A practice swing with the mouse (the right button on the meter's start button) on the virtual clock; its power
// mark.
int32_t PracticeMouseSwing() {
  auto mark = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([mark] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    wt::StartInputScript(MouseSwing(60, 120), 1);
    Svc().round->InRoundOnPointerPress(PowerMeter->centreX, PowerMeter->centreY, kButtonRight);
    Svc().round->InRoundOnPointerRelease(PowerMeter->centreX, PowerMeter->centreY, kButtonRight);
    wt::StopInputScript();
    *mark = PowerMeter->powerMark;
  }, 60000));
  return mark->load();
}

// In a round the options list opens the camera position, the rotate view and the swing calibration; what each
// sets the round then uses: the camera's place behind the ball, the view's heading, the mouse swing's sensitivity.
std::string RoundDialogs(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));

  // Camera position: one step right, then Ok.
  auto side = std::make_shared<std::atomic<float>>(0.0f);
  EXPECT_TRUE(OnProgramThread([side] { *side = MainView.sideOffset; }));
  const uint64_t unmoved = FrameHash();
  const int layoutsBefore = ScreenLayoutsDone();
  ChooseOption(kRowChangeView);
  EXPECT_TRUE(WaitUntil(DialogUp<CCameraPositionDlg>)) << "no Camera Position";
  // The dialog starts from the golfer's camera place (a random one until the golfer chose).
  EXPECT_TRUE(OnProgramThread([side] {
    if (auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen)) *side = d->view.sideOffset;
  }));
  DialogKey(VK_RIGHT);
  EXPECT_TRUE(WaitUntil([side] {
    auto moved = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([moved, side] {
      if (auto* d = dynamic_cast<CCameraPositionDlg*>(CurrentScreen)) *moved = d->view.sideOffset > side->load() + 0.25f;
    }, 2000);
    return moved->load();
  }));
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CCameraPositionDlg>(); }));
  EXPECT_TRUE(OnProgramThread([&] {
    log << "camera side moved " << CurrentGame()->GetCameraValueA() - side->load() << " view side moved "
        << MainView.sideOffset - side->load() << "\n";
    log << "screen laid out " << ScreenLayoutsDone() - layoutsBefore << " times as the dialog closed\n";
  }));
  // The round's picture is drawn from there (the round's own view, not the dialog's preview copied back): the eye
  // stands that far to the side of the line behind the ball.
  EXPECT_TRUE(WaitUntil([&] {
    auto whole = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([whole] { *whole = MainView.viewWidth == Facts().screenWidth; }, 2000);
    return whole->load() && FrameHash() != unmoved;
  }));
  EXPECT_TRUE(OnProgramThread([&] {
    const TGolfView& v = MainView;
    const float across = -v.backC * (v.cameraX - v.focusPoint.x) + v.backS * (v.cameraZ - v.focusPoint.y);
    log << "eye across the line " << across - side->load() << "\n";
  }));

  // Rotate view on the tee: two steps right, then Ok; the round's view turns and the screen shows it.
  auto heading = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([heading] { *heading = MainView.heading; }));
  const uint64_t before = FrameHash();
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Rotate View";
  EXPECT_TRUE(OnProgramThread([&] {
    auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen);
    log << "view dialog " << (d ? d->title : "none") << "\n";
  }));
  TurnInRotateView(*heading, 2, VK_RIGHT);
  EXPECT_TRUE(WaitUntil([&] { return FrameHash() != before; }));
  EXPECT_TRUE(OnProgramThread([&] {
    log << "turned " << ((*heading - MainView.heading) & 0xFFFF) << " screen changed " << (FrameHash() != before)
        << "\n";
  }));

  // The mouse swing, then the calibration: five steps of the right arrow and OK; the same swing goes farther.
  EXPECT_TRUE(OnProgramThread([] {
    ActiveGolferRecord->wordK = 1;
  }));
  const int32_t soft = PracticeMouseSwing();
  // The shot buttons left of the meter, which the panel will cover, as the person sees them before it opens (their
  // pictures are opaque; the panel they sit on is not compared).
  auto buttons = std::make_shared<std::vector<MARect>>();
  auto controlsBefore = std::make_shared<std::vector<uint32_t>>();
  const auto buttonPixels = [buttons](const char* name) {
    std::vector<uint32_t> pixels;
    for (const MARect& r : *buttons) {
      const std::vector<uint32_t> one = ShownPixels(r, name);
      pixels.insert(pixels.end(), one.begin(), one.end());
    }
    return pixels;
  };
  EXPECT_TRUE(OnProgramThread([buttons, controlsBefore, buttonPixels] {
    TShotUIManager* shot = InRound().shotUI;
    if (!shot || !PowerMeter) return;
    const std::function<void(TEventHandlerGroup*)> collect = [&](TEventHandlerGroup* group) {
      for (uint32_t i = 0; MA_EventHandler* e = group->list.At(i); ++i) {
        if (auto* inner = dynamic_cast<TEventHandlerGroup*>(e)) {
          collect(inner);
        } else if (dynamic_cast<TInRoundButton*>(e) && (e->flags & kHandlerShown) && e->right <= PowerMeter->left &&
                   e->right - e->left < 100 && e->bottom - e->top < 100) {
          buttons->push_back(MARect{e->left, e->top, e->right, e->bottom});
        }
      }
    };
    collect(shot);
    UpdateScreen();
    *controlsBefore = buttonPixels("calibration-before");
  }));
  ChooseOption(kRowCalibrate);
  EXPECT_TRUE(WaitUntil([] {
    auto shown = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([shown] { *shown = CalibrationPanel && CalibrationPanel->Shown(); }, 2000);
    return shown->load();
  })) << "no calibration panel";
  // The panel lies over the round's controls: once the round has been drawn again (its view moved), drawing the
  // panel once more changes none of its text column, scale, marker and buttons (its picture column animates and is
  // left out). Both frames are taken in one pass of the program's thread, so nothing else moves between them.
  PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));  // no control hovered
  EXPECT_TRUE(OnProgramThread([&log] {
    CAnalogCalibrationDialog& panel = *CalibrationPanel;
    const MARect column{panel.left + panel.layout.picture, panel.top, panel.right, panel.bottom};
    // The host keeps each frame as it is shown, before the program's thread goes on.
    const auto shot = [&column] {
      wt::HostFrameData f;
      std::vector<uint32_t> pixels;
      if (wt::HostFrame(&f))
        for (int y = column.top; y < column.bottom && y < f.height; ++y)
          for (int x = column.left; x < column.right && x < f.width; ++x)
            pixels.push_back(f.pixels[static_cast<size_t>(y) * f.width + x]);
      if (const char* dir = getenv("ROUNDUI_CALIBRATION_FRAMES"))
        KeepFrame(f, std::string(dir) + "/calibration" + std::to_string(f.serial) + ".ppm");
      return pixels;
    };
    InvalidateRoundView();
    PresentRoundFrame();
    const std::vector<uint32_t> round = shot();
    panel.Draw(0);
    UpdateScreen();
    const std::vector<uint32_t> panelOnTop = shot();
    size_t differ = round.size() != panelOnTop.size() ? round.size() : 0;
    for (size_t i = 0; i < round.size() && i < panelOnTop.size(); ++i) differ += round[i] != panelOnTop[i];
    log << "calibration pixels " << round.size() << " covered " << differ << "\n";
    // Where the round's controls keep their place the background holds their last pixels: made loud here, none of
    // them may show through the panel's darkened scene.
    WindowDesc* back = RoleImage(kRoleErase)->window;
    const Image16 overlay = Svc().scene->GolfViewOverlay();
    std::vector<std::pair<uint16_t*, uint16_t>> stale;
    for (int32_t y = std::max(panel.top - 10, 0); y < std::min({panel.bottom + 10, back->height, overlay.height}); ++y)
      for (int32_t x = std::max(panel.left - 10, 0); x < std::min({panel.right + 10, back->width, overlay.width}); ++x)
        if (!(overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000)) {
          uint16_t* p = reinterpret_cast<uint16_t*>(back->pixels + static_cast<size_t>(y) * back->rowbytes) + x;
          stale.emplace_back(p, *p);
          *p = 0xF81F;
        }
    panel.Draw(0);
    UpdateScreen();
    const std::vector<uint32_t> overStale = shot();
    for (auto [p, was] : stale) *p = was;
    size_t showing = overStale.size() != panelOnTop.size() ? overStale.size() : 0;
    for (size_t i = 0; i < overStale.size() && i < panelOnTop.size(); ++i) showing += overStale[i] != panelOnTop[i];
    log << "calibration stale " << stale.size() << " showing " << showing << "\n";
  }));
  // The panel's own controls: its right arrow and its "OK".
  const auto control = [](const char* what) {
    auto at = std::make_shared<LPARAM>(0);
    OnProgramThread([at, what] {
      for (uint32_t i = 0; MA_EventHandler* e = CalibrationPanel->list.At(i); ++i) {
        const auto* b = dynamic_cast<TTextButtonADV*>(e);
        const bool wanted = what ? b && b->Text() == what : !b && e->left > CalibrationPanel->left + 200;
        if (wanted) *at = MAKELPARAM((e->left + e->right) / 2, (e->top + e->bottom) / 2);
      }
    });
    return *at;
  };
  // A click as the person makes it: the pointer comes over the control (which takes the focus), then the button.
  const auto click = [](LPARAM at) {
    PostMessageA(Loop().queueWindow, WM_MOUSEMOVE, 0, at);
    OnProgramThread([] {}, 2000);  // a pass of the loop with the pointer there
    PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, at);
  };
  for (int step = 1; step <= 5; ++step) {
    click(control(nullptr));
    EXPECT_TRUE(WaitUntil([step] {
      auto value = std::make_shared<std::atomic<int32_t>>(0);
      OnProgramThread([value] { *value = MouseSwingSensitivity; }, 2000);
      return value->load() == 60 + 4 * step;
    })) << "step " << step;
  }
  // After the clicks the person sees the panel as it is drawn afresh: no old marker, arrow look or caption is left
  // (the picture column animates and is left out).
  auto area = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, area] {
    CAnalogCalibrationDialog& panel = *CalibrationPanel;
    *area = MARect{panel.left - 10, panel.top - 10, panel.right + 10, panel.bottom + 10};
    const MARect column{panel.left + panel.layout.picture, panel.top - 10, panel.right + 10, panel.bottom + 10};
    UpdateScreen();
    const std::vector<uint32_t> stepped = ShownPixels(column, "calibration-stepped");
    panel.Draw(0);
    UpdateScreen();
    log << "calibration arrows ghost " << PixelsDiffering(stepped, ShownPixels(column, "calibration-fresh")) << "\n";
  }));
  click(control("OK"));
  EXPECT_TRUE(WaitUntil([] {
    auto shown = std::make_shared<std::atomic<bool>>(true);
    OnProgramThread([shown] { *shown = CalibrationPanel && CalibrationPanel->Shown(); }, 2000);
    return !shown->load();
  }));
  // Closed, the panel gives back the shot buttons it lay over as they were before it opened.
  EXPECT_TRUE(OnProgramThread([&log, controlsBefore, buttonPixels] {
    UpdateScreen();
    log << "calibration controls " << controlsBefore->size() << " closed differing "
        << PixelsDiffering(*controlsBefore, buttonPixels("calibration-closed")) << "\n";
  }));
  const int32_t hard = PracticeMouseSwing();
  EXPECT_TRUE(OnProgramThread([&] {
    int32_t stored = 0;
    Svc().preferences->Get(kPrefSwingSensitivity, &stored);
    log << "sensitivity " << MouseSwingSensitivity << " stored " << stored << " swing " << soft << " then " << hard
        << "\n";
  }));

  // The sound options: the person turns the commentary on and presses Ok; the round goes on, its golfer over the
  // ball, with the choice kept and the menus' ambience left for the menus.
  ChooseOption(kRowSounds);
  EXPECT_TRUE(WaitUntil(DialogUp<CSoundDialog>)) << "no Sound options";
  auto commentary = std::make_shared<std::atomic<int>>(-1);
  EXPECT_TRUE(OnProgramThread([&log, commentary] {
    auto* d = dynamic_cast<CSoundDialog*>(CurrentScreen);
    if (!d) return;
    *commentary = d->rows[CSoundDialog::kCommentary]->GetIndex();
    log << "sound dialog " << d->title << " commentary row " << commentary->load() << "\n";
    ClickCentre(*d->rows[CSoundDialog::kCommentary]);
  }));
  EXPECT_TRUE(WaitUntil([commentary] {
    auto now = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([now] {
      if (auto* d = dynamic_cast<CSoundDialog*>(CurrentScreen)) *now = d->rows[CSoundDialog::kCommentary]->GetIndex();
    }, 2000);
    return now->load() >= 0 && now->load() != commentary->load();
  })) << "the commentary row did not step";
  EXPECT_TRUE(OnProgramThread([] {
    auto* d = dynamic_cast<CSoundDialog*>(CurrentScreen);
    for (MA_EventHandler* e = d ? d->FirstHandler() : nullptr; e; e = d->NextHandler())
      if (const auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == "Ok") {
        ClickCentre(*b);
        break;
      }
  }));
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CSoundDialog>(); })) << "Sound options stayed up";
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  EXPECT_TRUE(OnProgramThread([&log] {
    log << "sounds closed: commentary " << ((SoundSettings() & kSoundCommentary) ? "on" : "off") << " menu ambience "
        << (MenuSoundsRunning() ? "playing" : "still") << "\n";
  }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the green the options list's "Rotate view" row opens the Putting Analyzer; its preview of the green carries
// the golfer's green grid (the square grid darkens the ground along its lines), which the same preview drawn
// without the grid's view flag lacks. The findings: "analyzer <title> grid pixels <n> other changes <n>".
// ROUNDUI_ANALYZER_FRAMES=DIR keeps both frames there.
std::string PuttingAnalyzerGrid(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  auto onGreen = std::make_shared<std::atomic<bool>>(false);
  EXPECT_TRUE(OnProgramThread([onGreen] {
    AdaPlays();
    TGame* g = CurrentGame();
    TPlayer* p = g->players->GetPlayer(0);
    p->viewChoices = (p->viewChoices & ~kGreenGridMask) | kGridSquare;
    *onGreen = PutOnTheGreenShortOfThePin(g, p) && p->ball.lie == kLieGreen;
    // The round's view stands at the ball on the green; the dialog starts from it.
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  EXPECT_TRUE(onGreen->load());
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Putting Analyzer";
  auto preview = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, preview] {
    auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen);
    log << "analyzer " << (d ? d->title : "none") << "\n";
    if (d) *preview = d->preview;
  }));
  const char* dir = getenv("ROUNDUI_ANALYZER_FRAMES");
  // The preview's pixels of the next frame the person sees.
  const auto shown = [&](uint64_t after, const char* name) {
    std::vector<uint16_t> pixels;
    WaitUntil([after] { return wt::HostFrameCount() > after; });
    wt::HostFrameData f;
    if (!wt::HostFrame(&f)) return pixels;
    if (dir) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
    for (int32_t y = preview->top; y < preview->bottom && y < f.height; ++y)
      for (int32_t x = preview->left; x < preview->right && x < f.width; ++x)
        pixels.push_back(To565(f.pixels[static_cast<size_t>(y) * f.width + x]));
    return pixels;
  };
  // The dialog drawn again as it is, then without the grid's flag; each time the next frame shown.
  const auto drawn = [&](bool withGrid, const char* name) {
    const uint64_t before = wt::HostFrameCount();
    EXPECT_TRUE(OnProgramThread([withGrid] {
      if (auto* d = dynamic_cast<CChangeViewDialog*>(CurrentScreen)) {
        if (!withGrid) d->viewFlags &= ~kViewGrid;
        d->DrawAll(0);
      }
    }));
    return shown(before, name);
  };
  const std::vector<uint16_t> grid = drawn(true, "analyzer");
  // ROUNDUI_SHOW_ANALYZER_MS keeps the dialog with its grid up that long, to be looked at.
  if (const char* ms = getenv("ROUNDUI_SHOW_ANALYZER_MS")) std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
  const std::vector<uint16_t> plain = drawn(false, "analyzer-without-grid");
  EXPECT_EQ(grid.size(), plain.size());
  const auto darker = [](uint16_t c) { return static_cast<uint16_t>(c - ((c & 0xE79C) >> 2)); };
  int darkened = 0, other = 0;
  for (size_t i = 0; i < grid.size() && i < plain.size(); ++i)
    if (grid[i] != plain[i]) (grid[i] == darker(plain[i]) ? darkened : other)++;
  log << "grid pixels " << darkened << " other changes " << other << "\n";
  DialogAltKey('o');
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<CChangeViewDialog>(); }));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The hole overview from the settings bar in a round at 640 x 480: the overview's area shows inside its black frame
// while the dialog is up, the dialog's Ok (clicked) closes it, and the round's picture under it comes back whole.
std::string HoleOverviewFromTheSettingsBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  WriteSmallScreenRegistry(registry);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("overview_before");
  wt::HostFrameData before;
  EXPECT_TRUE(wt::HostFrame(&before));
  // The golfer at address waggles now and then: its own rectangle is not the round's to keep.
  MARect golferBefore{};
  EXPECT_TRUE(OnProgramThread([&] {
    if (const GolferEventHandler* h = InRound().golfer) golferBefore = h->drawnRect;
  }));
  EXPECT_TRUE(ClickSettingsButton(kSettingsOverview));
  EXPECT_TRUE(WaitUntil(DialogUp<COverviewDlg>)) << "no Hole Overview";
  const auto settled = [] {
    const uint64_t shown = wt::HostFrameCount();
    WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 5000);
  };
  settled();
  KeepShownFrame("overview_up");
  MARect area{}, ok{}, panel{};
  EXPECT_TRUE(OnProgramThread([&] {
    area = COverviewDlg::Area();
    if (auto* d = dynamic_cast<COverviewDlg*>(CurrentScreen)) {
      panel = MARect{d->x, d->y, d->x + d->width, d->y + d->height};
      if (MA_EventHandler* b = d->At(2)) ok = MARect{b->left, b->top, b->right, b->bottom};
    }
  }));
  wt::HostFrameData up;
  EXPECT_TRUE(wt::HostFrame(&up));
  size_t framePixels = 0, frameBlack = 0;
  const auto black = [&up](int32_t x, int32_t y) { return (up.pixels[static_cast<size_t>(y) * up.width + x] & 0xFFFFFF) == 0; };
  if (up.width == 640 && up.height == 480) {
    for (int32_t x = area.left - 1; x <= area.right; ++x) framePixels += 2, frameBlack += black(x, area.top - 1) + black(x, area.bottom);
    for (int32_t y = area.top; y < area.bottom; ++y) framePixels += 2, frameBlack += black(area.left - 1, y) + black(area.right, y);
  }
  log << "screen " << up.width << "x" << up.height << " frame black " << frameBlack << " of " << framePixels << "\n";
  // The panel's picture reaches its left edge from top to bottom (its frame's colour all the way down).
  size_t edge = 0, edgeFramed = 0;
  if (panel.bottom > panel.top && panel.bottom <= up.height && panel.left >= 0) {
    const uint32_t frame = up.pixels[static_cast<size_t>(panel.top) * up.width + panel.left] & 0xFFFFFF;
    for (int32_t y = panel.top; y < panel.bottom; ++y)
      ++edge, edgeFramed += (up.pixels[static_cast<size_t>(y) * up.width + panel.left] & 0xFFFFFF) == frame;
  }
  log << "panel edge framed " << edgeFramed << " of " << edge << "\n";
  // The area shows the hole: many colours, most of them the greens of its ground, not the panel's flat grey.
  std::set<uint32_t> colours;
  size_t areaPixels = 0, green = 0;
  for (int32_t y = std::max(area.top, 0); y < std::min<int32_t>(area.bottom, up.height); ++y)
    for (int32_t x = std::max(area.left, 0); x < std::min<int32_t>(area.right, up.width); ++x) {
      const uint32_t c = up.pixels[static_cast<size_t>(y) * up.width + x] & 0xFFFFFF;
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      colours.insert(c);
      ++areaPixels;
      green += g > r + 16 && g > b + 16;
    }
  log << "area colours " << (colours.size() > 16 ? "many" : std::to_string(colours.size())) << " green "
      << (areaPixels ? 100 * green / areaPixels : 0) << "%\n";
  // Ok, clicked as a person clicks it.
  EXPECT_GT(ok.right, ok.left);
  PostClick((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
  const bool closed = WaitUntil([] { return !DialogUp<COverviewDlg>(); }, 10000);
  log << (closed ? "closed by Ok" : "still up after Ok") << "\n";
  if (!closed) PressKey(VK_ESCAPE, 0x01);
  EXPECT_TRUE(WaitUntil([] { return !DialogUp<COverviewDlg>(); }, 10000));
  settled();
  KeepShownFrame("overview_after");
  wt::HostFrameData after;
  EXPECT_TRUE(wt::HostFrame(&after));
  // The round goes on under the dialog (its wind indicator turns, its meter panel is drawn again over the round):
  // what counts are pixels plainly other than they were, as a piece of the panel left behind is.
  MARect golferAfter{};
  EXPECT_TRUE(OnProgramThread([&] {
    if (const GolferEventHandler* h = InRound().golfer) golferAfter = h->drawnRect;
  }));
  for (const MARect& r : {golferBefore, golferAfter})
    for (int32_t y = std::max(r.top, 0); y < std::min<int32_t>(r.bottom, after.height); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min<int32_t>(r.right, after.width); ++x) {
        const size_t i = static_cast<size_t>(y) * after.width + x;
        if (i < before.pixels.size()) after.pixels[i] = before.pixels[i];
      }
  const size_t differing = PixelsPlainlyOther(before, after);
  log << (differing < 200 ? "the round as it was" : "the round changed") << " (" << differing << " pixels)\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, TheHoleOverviewShowsTheHoleInItsFramedAreaClosesWithItsOkAndLeavesTheRoundAsItWas) {
  const std::string log = RoundInChild("overview", HoleOverviewFromTheSettingsBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("screen 640x480 frame black 1348 of 1348\n"), std::string::npos) << log;
  EXPECT_NE(log.find("panel edge framed 370 of 370\n"), std::string::npos) << log;
  // The hole is shown in the area.
  const size_t at = log.find("area colours many green ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GE(std::atoi(log.c_str() + at + 24), 15) << log;
  EXPECT_NE(log.find("closed by Ok\n"), std::string::npos) << log;
  EXPECT_NE(log.find("the round as it was"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheGreenGridChosenInDisplaySettingsShowsOnTheGreen) {
  const std::string log = RoundInChild("grid", PuttWithGrids);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("square grid"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, TheOptionsListsDisplayPressDoesNotStepTheDialogRowItIsReleasedOn) {
  const std::string log = RoundInChild("display", DisplayFromTheOptionsList);
  std::printf("%s", log.c_str());
  int was = -1, afterRelease = -1, afterClick = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "green grid %d after the release %d after a click %d", &was, &afterRelease,
                        &afterClick),
            3)
      << log;
  EXPECT_GE(was, 0);
  EXPECT_EQ(afterRelease, was);
  EXPECT_NE(afterClick, was) << "a click of its own steps the row";
}

TEST_F(ProgramRoundTest, TheOptionsListOpensTheCameraViewAndCalibrationDialogsAndTheRoundUsesTheirSettings) {
  // Once the swings run on the virtual clock a click sound would never end: the round is played without sounds.
  WriteSoundSettings(0);
  const std::string log = RoundInChild("dialogs", RoundDialogs);
  std::printf("%s", log.c_str());
  float cameraSide = 0.0f, viewSide = 0.0f;
  ASSERT_EQ(std::sscanf(log.c_str(), "camera side moved %f view side moved %f", &cameraSide, &viewSide), 2) << log;
  EXPECT_NEAR(cameraSide, 0.5f, 1e-4f);
  EXPECT_NEAR(viewSide, 0.5f, 1e-4f);
  const size_t eye = log.find("eye across the line ");
  ASSERT_NE(eye, std::string::npos) << log;
  EXPECT_NEAR(std::strtof(log.c_str() + eye + 20, nullptr), 0.5f, 0.01f) << log;
  // The dialog's close lays the round's screen out for the options now chosen, and so does the refresh of the round's
  // interface that follows a changed camera.
  EXPECT_NE(log.find("screen laid out 2 times as the dialog closed\n"), std::string::npos) << log;
  EXPECT_NE(log.find("view dialog Rotate View\n"), std::string::npos) << log;
  EXPECT_NE(log.find("turned 1092 screen changed 1\n"), std::string::npos) << log;
  size_t panelPixels = 0, covered = 1;
  const size_t drawn = log.find("calibration pixels ");
  ASSERT_NE(drawn, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + drawn, "calibration pixels %zu covered %zu", &panelPixels, &covered), 2) << log;
  EXPECT_GT(panelPixels, 50000u);
  EXPECT_EQ(covered, 0u);
  size_t stale = 0, showing = 1;
  const size_t under = log.find("calibration stale ");
  ASSERT_NE(under, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + under, "calibration stale %zu showing %zu", &stale, &showing), 2) << log;
  EXPECT_GT(stale, 10000u);  // the shot panel lies under the calibration panel
  EXPECT_EQ(showing, 0u);
  // The arrows' clicks leave no old pixels on the panel.
  const size_t arrows = log.find("calibration arrows ghost ");
  ASSERT_NE(arrows, std::string::npos) << log;
  EXPECT_EQ(std::strtoul(log.c_str() + arrows + std::strlen("calibration arrows ghost "), nullptr, 10), 0u);
  // Closed, the panel gives the shot buttons back: left on the screen, its own pixels would cover them whole. The
  // buttons' see-through corners show the round's panel beneath, which the round darkens again as it redraws.
  size_t controlPixels = 0, closedDiffering = 0;
  const size_t underPanel = log.find("calibration controls ");
  ASSERT_NE(underPanel, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + underPanel, "calibration controls %zu closed differing %zu", &controlPixels,
                        &closedDiffering),
            2)
      << log;
  EXPECT_GT(controlPixels, 1000u);
  EXPECT_LT(closedDiffering, controlPixels / 5);
  int sensitivity = 0, stored = 0, soft = 0, hard = 0;
  const size_t at = log.find("sensitivity ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "sensitivity %d stored %d swing %d then %d", &sensitivity, &stored, &soft,
                        &hard),
            4)
      << log;
  EXPECT_EQ(sensitivity, 80);
  EXPECT_EQ(stored, 80);
  // The meter's power mark climbs from the bottom of the arc: the same pull and push register more power.
  EXPECT_NE(hard, soft);
  // The options list reaches the sound options; played without sounds, the commentary row starts at "Off".
  EXPECT_NE(log.find("sound dialog Sound options commentary row 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("sounds closed: commentary on menu ambience still\n"), std::string::npos) << log;
}

TEST_F(ProgramRoundTest, ThePuttingAnalyzerOnTheGreenShowsTheGolfersGreenGrid) {
  const std::string log = RoundInChild("analyzer", PuttingAnalyzerGrid);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("analyzer Putting Analyzer\n"), std::string::npos) << log;
  int darkened = 0, other = 0;
  const size_t at = log.find("grid pixels ");
  ASSERT_NE(at, std::string::npos) << log;
  ASSERT_EQ(std::sscanf(log.c_str() + at, "grid pixels %d other changes %d", &darkened, &other), 2) << log;
  EXPECT_GT(darkened, 200);
}

}  // namespace
