// The real program's aim: the arc stepped with held arrows, clicks on the view and a right drag, its tag and the
// target line, a hill that hides it, a flight that never comes down, and the view turned to the golfer's side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/powermeter.h"
#include "roundui/roundturn.h"
#include "roundui/roundview.h"
#include "roundui/shotpanels.h"
#include "roundui/targeting.h"
#include "scene/animlist.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/holedraw3d.h"
#include "scene/shotanim.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

using namespace programround;

// The golfer at address as the running round draws it: the side its handler shows, the side of the movie that posed
// that record, whether the figure was drawn, and the pixels of the figure's shirt colour the person sees inside and
// outside the figure's rectangle (a golfer drawn twice leaves shirt outside it). ROUNDUI_FRAME_DIR=DIR keeps the
// frame there under the given name.
void LogGolferAtAddress(std::ostringstream& log, const char* when) {
  auto rect = std::make_shared<MARect>();
  EXPECT_TRUE(OnProgramThread([&log, when, rect] {
    const GolferEventHandler* h = InRound().golfer;
    const GolferSpriteRecord* r = h ? h->GetCurrentEntry() : nullptr;
    if (h) *rect = h->figureRect;
    const bool drawn = h && h->figureRect.right > h->figureRect.left && h->figureRect.bottom > h->figureRect.top;
    log << when << " side " << (h ? h->currentSide : -9) << " pose " << (r ? r->pose.side : -9) << " drawn " << drawn;
  }));
  wt::HostFrameData f;
  size_t inside = 0, outside = 0;
  if (wt::HostFrame(&f)) {
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) != 0x2959CE) continue;
        const bool in = x >= rect->left && x < rect->right && y >= rect->top && y < rect->bottom;
        (in ? inside : outside)++;
      }
    if (const char* dir = getenv("ROUNDUI_FRAME_DIR")) KeepFrame(f, std::string(dir) + "/golfer_" + when + ".ppm");
  }
  log << " shirt inside " << inside << " outside " << outside << "\n";
}

// Rotate View on the tee, turned `steps` steps one way and closed with Ok: the golfer at address is drawn from the
// record of the side the turned view sees it from.
std::string GolferSideAfterRotateView(const std::string& demo, const std::string& registry, int steps, UINT key) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }));
  EXPECT_TRUE(WaitUntil([] {
    auto drawn = std::make_shared<std::atomic<bool>>(false);
    OnProgramThread([drawn] { *drawn = InRound().golfer && InRound().golfer->figureRect.right > 0; }, 2000);
    return drawn->load();
  }));
  LogGolferAtAddress(log, "tee");
  auto heading = std::make_shared<std::atomic<int32_t>>(0);
  EXPECT_TRUE(OnProgramThread([heading] { *heading = MainView.heading; }));
  ChooseOption(kRowRotateView);
  EXPECT_TRUE(WaitUntil(DialogUp<CChangeViewDialog>)) << "no Rotate View";
  TurnInRotateView(*heading, steps, key);
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count + 2; }));
  LogGolferAtAddress(log, "turned");
  // A person watching the shown host has a moment to look at it.
  if (getenv("ROUNDUI_SHOW_HOST")) std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// After the drive the person goes down the after-shot menu with the arrow key, one press at a time through the
// window: each press moves the current row one down. On "Replay" the camera list opens beside the menu (over it at
// 640 x 480, the screen size `small` asks for); the next press closes it, and the screen shows the menu lit on the
// new row alone, with nothing of the list left.
// Ada aims on the tee on the virtual clock (it stands still: nothing on the screen moves by itself): forty steps of a
// held arrow, twenty to the left and twenty back. Each step's frame is the arc and the controls composed again over
// the view's kept picture, not a view drawn anew; drawn anew at once, the screen is the same to the pixel.
std::string HeldArrowStepsKeepTheViewsPicture(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([&log] {
    OnTheVirtualClock();
    TargetingArcEventHandler* arc = CurrentTargetingHandler;
    WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!arc || !w || !w->pixels) return;
    const auto screen = [w] { return std::vector<uint8_t>(w->pixels, w->pixels + static_cast<size_t>(w->rowbytes) * w->height); };
    // The gesture's first step draws the view.
    InvalidateRoundView();
    arc->AimKeyStep(kKeyLeft, false, false);
    int viewsDrawn = 0, differing = 0, arcMoved = 0;
    std::vector<uint8_t> last = screen();
    for (int step = 0; step < 40; ++step) {
      const uint32_t views = RoundViewsDrawn;
      arc->AimKeyStep(step < 20 ? kKeyLeft : kKeyRight, false, false);
      viewsDrawn += RoundViewsDrawn != views;
      const std::vector<uint8_t> composed = screen();
      arcMoved += composed != last;
      InvalidateRoundView();
      PresentRoundFrame();
      differing += screen() != composed;
      last = screen();
    }
    log << "steps 40, views drawn " << viewsDrawn << ", frames unlike the view drawn anew " << differing
        << ", frames changed " << arcMoved << "\n";
  }, 120000));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A wedge over a valley too deep to come down in. No demo hole falls away far enough for a flight to last the arc's
// 501 steps (12.5 s; a full drive comes down in about 6), and beyond a hole's grid the ground lies just under the
// course, where a ball comes down out of bounds. So the test makes the valley: the ball at the back of the first
// hole's grid with the lob wedge in hand, aimed straight down the grid, then the ground lowered by 360 yards
// everywhere farther than 15 yards from the ball (the flight then lasts about 13.5 s and stays over the grid). The
// person steps the aim once: "The ball is outta here!" is shown over the round. Enter closes it; the ribbon built
// so far stays, and the shot still waits for its swing.
std::string AimOverAValleyTooDeepToComeDownIn(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = GolferToPlay();
    TerrainGrid& g = CurrentTerrain();
    // In the middle of the back row, whichever tee the golfer's ball came from.
    Vector3 at{g.originX - static_cast<float>(g.width) / 2.0f, 4.0f - g.originY, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(19);  // the lob wedge
    p->clubChosenByHand = 1;
    ShotAimPoint = Vector3{at.x, at.y + 60.0f, GetTerrainHeight(at.x, at.y + 60.0f)};
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) h->FollowShot();
    for (uint32_t j = 0; j < g.depth; ++j)
      for (uint32_t i = 0; i < g.width; ++i) {
        const float x = g.originX - static_cast<float>(i), y = static_cast<float>(j) - g.originY;
        const size_t k = static_cast<size_t>(j) * g.width + i;
        if (std::hypot(x - at.x, y - at.y) > 15.0f) SetTerrainVertexHeight(k, TerrainVertexHeight(k) - 360.0f);
      }
  }));
  log << "asked before the step: \"" << AskMessageUp() << "\"\n";
  PressKey(VK_UP, 0x48);
  std::string up;
  const bool shown = WaitUntil([&] { return !(up = AskMessageUp()).empty(); });
  log << "asked after the step: \"" << up << "\"\n";
  if (shown) {
    KeepShownFrame("ball_outta_here");
    PressKey(VK_RETURN, 0x1C);
    log << "closed by Enter " << WaitUntil([] { return AskMessageUp().empty(); }) << "\n";
  }
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "asked after closing: \"" << AskMessageUp() << "\"\n";
  KeepShownFrame("ball_outta_here_closed");
  EXPECT_TRUE(OnProgramThread([&log] {
    const TargetingArcEventHandler* h = CurrentTargetingHandler;
    if (!h) return;
    log << "flew away " << h->flewAway << ", ribbon " << (!h->ArcSegmentBuffer.empty() &&
                                                          h->ArcSegmentBuffer.size() <= kArcSegmentCapacity)
        << ", arc ready " << h->arcReady << "\n";
  }));
  EXPECT_EQ(program.Close(), 0);
  // Told once for the one aim, in all the passes the program made until it was closed.
  std::ifstream in(demo + "/ZQLog.Log", std::ios::binary);
  const std::string programLog(std::istreambuf_iterator<char>(in), {});
  int told = 0;
  for (size_t at = programLog.find("Shown flight never came down"); at != std::string::npos;
       at = programLog.find("Shown flight never came down", at + 1))
    ++told;
  log << "told " << told << " time(s)\n";
  return log.str();
}

// On the tee the person aims with left clicks on the view: one on the horizon (beside the flag), one on the fairway
// 150 yards out along the shot; then, the ball 149 yards short of the pin, one on the flag. The first aims no farther
// than the view draws; the second puts the aim on the clicked ground; the third aims at the pin, the distance panel
// and the tag over the landing telling the same distance.
std::string AimWithLeftClicks(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  struct Points {
    int32_t horizonX = 0, horizonY = 0, fairwayX = 0, fairwayY = 0, pinX = 0, pinY = 0;
    Vector3 ball{}, fairway{}, pin{};
  };
  auto pts = std::make_shared<Points>();
  // The horizon's pixel and the fairway's point 150 yards out along the shot, as the golfer's view shows them now.
  const auto look = [pts] {
    EXPECT_TRUE(OnProgramThread([pts] {
      const TPlayer* p = GolferToPlay();
      if (!p) return;
      const TGolfView& v = MainView;
      pts->ball = p->ball.position;
      pts->pin = CurrentGame()->pinPosition;
      ScreenPixel foot, top;
      v.ProjectToScreen(pts->pin, &foot);
      v.ProjectToScreen(Vector3{pts->pin.x, pts->pin.y, pts->pin.z + 1.0f}, &top);
      pts->pinX = foot.x, pts->pinY = top.y;
      // The horizon in the middle of the view, or beside the flag standing there.
      pts->horizonX = v.viewLeft + v.viewWidth / 2;
      pts->horizonY = v.viewTop + static_cast<int32_t>(v.centreYf);
      while (PixelOnPin(v, pts->horizonX, pts->horizonY, pts->pin)) pts->horizonX += 8;
      const float dx = pts->ball.x - v.cameraX, dy = pts->ball.y - v.cameraZ, len = std::hypot(dx, dy);
      pts->fairway = Vector3{pts->ball.x + dx / len * 150.0f, pts->ball.y + dy / len * 150.0f, 0.0f};
      pts->fairway.z = GetTerrainHeight(pts->fairway.x, pts->fairway.y);
      ScreenPixel px;
      v.ProjectToScreen(pts->fairway, &px);
      pts->fairwayX = px.x, pts->fairwayY = px.y;
    }));
  };
  look();
  const auto click = [](int32_t x, int32_t y) {
    const ClubAndArc before = AskClubAndArc();
    wt::StartInputScript({wt::ScriptPointer(0, x, y, 0), wt::ScriptPointer(50, x, y, 1, true),
                          wt::ScriptPointer(400, x, y, 1, false)},
                         0);
    EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() == 0; }));
    // The click has been taken once the aim moved and the pointer is shown again.
    ClubAndArc after;
    WaitUntil([&] {
      after = AskClubAndArc();
      return after.aimX != before.aimX || after.aimY != before.aimY;
    }, 10000);
    wt::StopInputScript();
    return after;
  };
  // Where the predicted flight first comes down.
  const auto landing = [] {
    auto at = std::make_shared<Vector3>();
    OnProgramThread([at] {
      if (CurrentTargetingHandler) *at = CurrentTargetingHandler->landing;
    });
    return *at;
  };
  const ClubAndArc horizon = click(pts->horizonX, pts->horizonY);
  KeepShownFrame("aim_clicked_on_the_horizon");
  const Vector3 far = landing();
  const float farYards = std::hypot(far.x - pts->ball.x, far.y - pts->ball.y);
  int targetYards = -1;
  std::sscanf(horizon.target.c_str(), "Target: %dy", &targetYards);
  log << "horizon aim within the drawn depth "
      << (farYards > 0.0f && farYards <= kFarthestClickDepth && targetYards > 0 && targetYards <= kFarthestClickDepth)
      << " (lands " << farYards << " yards out) " << horizon.target << "\n";
  // The view may have turned to follow the aim.
  look();
  click(pts->fairwayX, pts->fairwayY);
  KeepShownFrame("aim_clicked_on_the_fairway");
  // The flight comes down on the ground under the clicked pixel (this far off a pixel spans yards of ground, and the
  // correction of the launch stops within a few).
  auto shown = std::make_shared<ScreenPixel>();
  EXPECT_TRUE(OnProgramThread([shown] {
    if (CurrentTargetingHandler) MainView.ProjectToScreen(CurrentTargetingHandler->landing, shown.get());
  }));
  const int off = std::max(std::abs(shown->x - pts->fairwayX), std::abs(shown->y - pts->fairwayY));
  log << "fairway aim lands on the click " << (off <= 8) << " (" << off << " pixels off)\n";
  // The ball played up to 149 yards short of the pin on the line from the tee (the rise before the tee hides the
  // flag), the view set up for it as for a new shot.
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = GolferToPlay();
    const Vector3 pin = CurrentGame()->pinPosition, tee = p->ball.position;
    const float len = std::hypot(tee.x - pin.x, tee.y - pin.y);
    Vector3 at{pin.x + (tee.x - pin.x) / len * 149.0f, pin.y + (tee.y - pin.y) / len * 149.0f, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    ShotAimPoint = pin;
    SetUpViewWithBusyPointer();
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) h->FollowShot();
  }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  look();
  const ClubAndArc flag = click(pts->pinX, pts->pinY);
  KeepShownFrame("aim_clicked_on_the_flag");
  auto tag = std::make_shared<std::string>();
  auto reach = std::make_shared<float>(0.0f);
  auto lands = std::make_shared<Vector3>();
  EXPECT_TRUE(OnProgramThread([tag, reach, lands] {
    const TPlayer* p = GolferToPlay();
    if (!CurrentTargetingHandler || !p) return;
    const std::vector<std::string> lines = CurrentTargetingHandler->TagLines();
    if (lines.size() > 1) *tag = lines[1];
    *reach = ClubFullReach(p, p->currentClub);
    *lands = (LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0]).point;
  }));
  int panelYards = -1, tagYards = -1;
  std::sscanf(flag.target.c_str(), "Target: %dy", &panelYards);
  std::sscanf(tag->c_str(), "Target: %dy", &tagYards);
  const float toPin = std::hypot(pts->pin.x - pts->ball.x, pts->pin.y - pts->ball.y);
  const float wantYards = std::min(toPin, *reach);
  // The shot comes down on the line to the pin (the aim itself may lie aside of it against the wind).
  const float across = std::fabs((lands->x - pts->ball.x) * (pts->pin.y - pts->ball.y) -
                                 (lands->y - pts->ball.y) * (pts->pin.x - pts->ball.x)) / toPin;
  const bool sane = panelYards >= 0 && std::fabs(static_cast<float>(panelYards) - wantYards) <= 3.0f &&
                    std::abs(panelYards - tagYards) <= 6 && across <= 2.0f;
  log << "flag aim at the pin " << sane << " (" << toPin << " yards to the pin, club " << flag.club << " carries "
      << *reach << "; panel " << flag.target << ", tag " << *tag << ", " << across << " yards across)\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the tee with the landing window chosen (along the shot), the person drags with the right button: the shot
// bends a tenth of the pixels dragged, the window shows the landing while the button is down and goes when it is
// released; the aim itself stays. Then Ctrl+Left turns the golfer's view.
std::string ShapeTheShotWithARightDrag(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  int32_t w = 0, h = 0;
  float curveBefore = 1.0f;
  EXPECT_TRUE(OnProgramThread([&] {
    if (TPlayer* p = GolferToPlay()) p->viewChoices = (p->viewChoices & ~0x60u) | 0x20u;
    GetImageSize(DisplayImage(), &w, &h);
    curveBefore = PowerMeter ? PowerMeter->curve : 1.0f;
  }));
  const ClubAndArc before = AskClubAndArc();
  KeepShownFrame("tee_aiming");
  uint32_t windowsBefore = 0;
  EXPECT_TRUE(OnProgramThread([&] { windowsBefore = CurrentTargetingHandler ? CurrentTargetingHandler->pipWindowsShown : 0; }));
  // The drag is the program's own loop until the button comes up: nothing is asked of the program meanwhile.
  const int x = w / 2, y = h / 3;
  // The moves come in steps of 10 pixels over a few seconds, so that a loaded machine that starts the drag late
  // still sees most of them; each step it sees bends the shot by one.
  std::vector<wt::ScriptedEvent> drag = {wt::ScriptPointer(0, x, y, 0), wt::ScriptPointer(100, x, y, 2, true)};
  for (uint32_t at = 2000; at <= 5000; at += 250) drag.push_back(wt::ScriptPointerBy(at, -10, 0));
  drag.push_back(wt::ScriptPointer(9000, x - 130, y, 2, false));
  wt::StartInputScript(drag, 0);
  EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() <= 1; }));
  KeepShownFrame("right_drag_with_landing_window");
  EXPECT_TRUE(WaitUntil([] { return wt::PendingScriptedEvents() == 0; }));
  float curve = 0.0f;
  bool pip = true;
  uint32_t windows = 0;
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] {
      curve = PowerMeter ? PowerMeter->curve : 0.0f;
      pip = CurrentTargetingHandler && CurrentTargetingHandler->pipShown;
      windows = CurrentTargetingHandler ? CurrentTargetingHandler->pipWindowsShown - windowsBefore : 0;
    });
    return curve != curveBefore && !pip;
  }));
  wt::StopInputScript();
  const ClubAndArc after = AskClubAndArc();
  // The press was on the view, clear of the shot controls, which keep the lower right of the screen.
  int32_t keepLeft = 0, keepTop = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (CurrentTargetingHandler) keepLeft = CurrentTargetingHandler->keepOutLeft, keepTop = CurrentTargetingHandler->keepOutTop;
  }));
  EXPECT_GT(keepTop - 15, y);
  EXPECT_GT(keepTop, h / 2);
  EXPECT_LT(keepTop, h);
  EXPECT_GT(keepLeft, w / 4);
  // A whole number of steps, at most the 13 dragged.
  const bool bent = curve >= 1.0f && curve <= 13.0f && curve == std::floor(curve);
  log << "curve " << curveBefore << " -> " << curve << " bent " << bent << " windows " << windows << " open "
      << (pip ? 1 : 0) << " aim kept " << (after.aimX == before.aimX && after.aimY == before.aimY) << "\n";
  // Ctrl+Left turns the golfer's view six steps to the left, and the frames drawn after it keep the turn.
  int32_t headingBefore = 0, heading = 0;
  EXPECT_TRUE(OnProgramThread([&] { headingBefore = MainView.heading; }));
  // Ctrl is read as the key is handled, not as it was pressed: it is held until the view has turned.
  keybd_event(VK_CONTROL, 0x1D, 0, 0);
  PressKey(VK_LEFT, 0x4B);
  EXPECT_TRUE(WaitUntil([&] {
    OnProgramThread([&] { heading = MainView.heading; });
    return heading != headingBefore;
  }));
  keybd_event(VK_CONTROL, 0x1D, KEYEVENTF_KEYUP, 0);
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 5000);
  EXPECT_TRUE(OnProgramThread([&] { heading = MainView.heading; }));
  log << "view turned " << (((heading - headingBefore) % 65536 + 65536 + 32768) % 65536 - 32768) << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end the golfer aims with the animation list out of scene mode (no camera runs), so the
// interface's changed areas reach the screen: Left held for a second of the game's clock turns the aim step by step and
// the frames shown meanwhile are many and different; afterwards the distance panel on the screen is the panel as the
// program drew it, and stays so when the view is drawn again. The findings: "drift <pixels> scene mode <byte> distinct
// <frames> panel <differing> of <pixels> redrawn frames <n> most differing <pixels> flag listed <0/1>".
std::string AimOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  // The distance panel as the program drew it, then after the view was drawn again three times: the panel over the
  // view must come back the same, not drift with each redraw.
  size_t drift = 0;
  EXPECT_TRUE(OnProgramThread([&drift] {
    const auto panelPixels = [] {
      std::vector<uint16_t> px;
      MARect r{};
      const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
      if (!DistancePanel || !w || w->depth != 16) return px;
      DistancePanel->GetRect(&r);
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, w->height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w->width); ++x)
          px.push_back(reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x]);
      return px;
    };
    const std::vector<uint16_t> before = panelPixels();
    for (int k = 0; k < 3; ++k) {
      InvalidateRoundView();
      PresentRoundFrame();
    }
    const std::vector<uint16_t> after = panelPixels();
    drift = before.empty() || before.size() != after.size() ? SIZE_MAX : 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) drift += before[i] != after[i];
  }));
  log << "drift " << drift << " ";
  int sceneMode = -1;
  static std::vector<size_t> seen;
  seen.clear();
  EXPECT_TRUE(OnProgramThread(
      [&] {
        sceneMode = SceneModeByte;
        if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        wt::HostOnEveryFrame([](const wt::HostFrameData& frame) {
          size_t h = 1469598103934665603ull;
          for (uint32_t c : frame.pixels) h = (h ^ c) * 1099511628211ull;
          if (std::find(seen.begin(), seen.end(), h) == seen.end()) seen.push_back(h);
        });
        wt::StartInputScript({wt::ScriptKey(0, VK_LEFT, true), wt::ScriptKey(1000, VK_LEFT, false)}, 1);
        Svc().round->InRoundOnKeyPress(kKeyLeft);
        wt::StopInputScript();
        wt::HostOnEveryFrame(nullptr);
      },
      120000));
  // The panel as drawn, against the screen a few frames later (the pointer kept away from it).
  const uint64_t shown = wt::HostFrameCount();
  WaitUntil([shown] { return wt::HostFrameCount() > shown + 3; }, 10000);
  MARect panel{};
  std::vector<uint16_t> drawn;
  wt::HostFrameData frame;
  int flagListed = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    PresentRoundFrame();
    EXPECT_TRUE(wt::HostFrame(&frame));
    for (const TAnimationList::Entry& e : AnimationList().entries) flagListed |= e.animation == GameFlagAnimation(false);
    if (!DistancePanel) return;
    DistancePanel->GetRect(&panel);
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!w || w->depth != 16) return;
    for (int32_t y = panel.top; y < panel.bottom; ++y)
      for (int32_t x = panel.left; x < panel.right; ++x)
        drawn.push_back(reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x]);
  }));
  // The panel's pixels of a frame that differ from the panel as drawn.
  const auto differing = [&](const wt::HostFrameData& f) {
    size_t d = 0, n = 0;
    for (int32_t y = panel.top; y < panel.bottom && !drawn.empty() && y < f.height; ++y)
      for (int32_t x = panel.left; x < panel.right; ++x, ++n) {
        const uint32_t c = f.pixels[static_cast<size_t>(y) * f.width + x];
        const uint16_t shown565 = static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
        d += shown565 != drawn[n];
      }
    return d;
  };
  const size_t differ = differing(frame);
  // The view drawn again three times (as the water and the arc ask): every frame shown keeps the panel as drawn.
  static std::vector<size_t> redrawn;
  redrawn.clear();
  static std::function<size_t(const wt::HostFrameData&)> count;
  count = differing;
  EXPECT_TRUE(OnProgramThread([&] {
    wt::HostOnEveryFrame([](const wt::HostFrameData& f) { redrawn.push_back(count(f)); });
    for (int k = 0; k < 3; ++k) {
      InvalidateRoundView();
      PresentRoundFrame();
    }
    wt::HostOnEveryFrame(nullptr);
  }));
  size_t redrawFrames = 0, redrawDiffer = 0;
  for (size_t d : redrawn) ++redrawFrames, redrawDiffer = std::max(redrawDiffer, d);
  if (frame.width > 0) KeepShot("aim_d3d", frame.width, frame.height, frame.pixels);
  log << "scene mode " << sceneMode << " distinct " << seen.size() << " panel " << differ << " of " << drawn.size()
      << " redrawn frames " << redrawFrames << " most differing " << redrawDiffer << " flag listed " << flagListed << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string TargetLines(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  auto program = TeeOffOn(demo, registry, false);
  TargetLine tee, putt;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    // The driver from the club bar's list: the arc is laid out again for it.
    p->SetClub(0);
    if (TargetingArcEventHandler* h = CurrentTargetingHandler) UpdateTargeting(h, 0, 0, 0, 1);
    tee = ShownTargetLine();
    // Three inches short of the pin, on the line from the tee, with the putter; the idle pass lays out the new shot.
    TGame* g = CurrentGame();
    const Vector3 pin = g->pinPosition, from = p->ball.position;
    const float d = std::hypot(from.x - pin.x, from.y - pin.y), back = 3.0f / 36.0f;
    Vector3 at{pin.x + (from.x - pin.x) * back / d, pin.y + (from.y - pin.y) * back / d, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    BallPlaceAt(&p->ball, at);
    p->SetClub(kPutter);
    ShotAimPoint = pin;
  }));
  EXPECT_TRUE(WaitUntil([&] {
    putt = ReadOnProgramThread([] { return ShownTargetLine(); }, putt, 2000);
    return putt.aimYards < 0.5f && putt.text.find("''") != std::string::npos;
  }));
  KeepShownFrame("short_putt_target");
  log << "driver: " << tee.text << " aim " << tee.aimYards << "y landing " << tee.landingYards << "y; putt: " << putt.text
      << " aim " << putt.aimYards * 36.0f << "in landing " << putt.landingYards * 36.0f << "in\n";
  EXPECT_GT(tee.landingYards, 100.0f);
  EXPECT_GT(tee.aimYards, tee.landingYards + 20.0f);
  EXPECT_EQ(tee.text, "Target: " + std::to_string(static_cast<int>(tee.aimYards)) + "y");
  EXPECT_EQ(putt.text, "Target: " + std::to_string(std::max(1, static_cast<int>(putt.aimYards * 36.0f))) + "''");
  EXPECT_LE(putt.aimYards * 36.0f, 4.0f);
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}

// The pixels of a rectangle in which two frames differ.
size_t DifferingIn(const wt::HostFrameData& a, const wt::HostFrameData& b, const MARect& r) {
  size_t d = 0;
  if (a.width != b.width || a.height != b.height) return SIZE_MAX;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, a.height); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, a.width); ++x)
      d += a.pixels[static_cast<size_t>(y) * a.width + x] != b.pixels[static_cast<size_t>(y) * b.width + x];
  return d;
}

bool Overlap(const MARect& a, const MARect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// After a tap of Left the tag stands beside the landing marker; with no more input it goes by itself about a second
// later, the screen under it put back with the arc over it, while the rest of the drawn picture stays as it was: a
// mark left on the drawn buffer in the view's upper part, clear of the tag, the arc and the pin, is still there (a
// redraw of the whole view paints it over). The findings: "tag <width>x<height> pending <0/1> shown <pixels of the tag's
// place unlike the view drawn anew> gone <0/1> left <pixels so after it went> view kept <0/1>".
std::string TagGoingByItself(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  constexpr uint16_t kMark = 0xF81F;
  MARect tag{}, mark{};
  bool pending = false;
  wt::HostFrameData withTag, after, anew;
  const auto drawnPixel = [](int32_t x, int32_t y) -> uint16_t& {
    const WindowDesc* w = DrawnImage()->window;
    return reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
  };
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    wt::StartInputScript({wt::ScriptKey(0, VK_LEFT, true), wt::ScriptKey(40, VK_LEFT, false)}, 1);
    Svc().round->InRoundOnKeyPress(kKeyLeft);
    wt::StopInputScript();
    // The script's key went to the window too: the tap was handled here, so its messages are not handled again.
    for (MSG m; PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE);) {
    }
    PresentRoundFrame();
    const TargetingArcEventHandler* h = CurrentTargetingHandler;
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (!h || !w || w->depth != 16) return;
    tag = MARect{h->tagLeft, h->tagTop, h->tagRight, h->tagBottom};
    pending = h->ArcDelayedRedrawTime != 0;
    EXPECT_TRUE(wt::HostFrame(&withTag));
    std::vector<MARect> avoid = {tag, MARect{h->ribbonLeft, h->ribbonTop, h->ribbonRight, h->ribbonBottom},
                                 MARect{MainView.pinScreenPoint.x - 40, MainView.pinScreenPoint.y - 40,
                                        MainView.pinScreenPoint.x + 40, MainView.pinScreenPoint.y + 80}};
    for (const tagArrowStruct& m : LandingMarkers) avoid.push_back(MARect{m.left, m.top, m.right, m.bottom});
    const Image16 overlay = Svc().scene->GolfViewOverlay();
    for (int32_t y = w->height / 8; y < w->height / 3 && mark.right == 0; y += 8)
      for (int32_t x = 8; x + 8 < w->width && mark.right == 0; x += 8) {
        const MARect r{x, y, x + 4, y + 4};
        bool free = overlay.pixels != nullptr;
        for (const MARect& a : avoid) free = free && !Overlap(r, MARect{a.left - 8, a.top - 8, a.right + 8, a.bottom + 8});
        for (int32_t yy = r.top; free && yy < r.bottom; ++yy)
          for (int32_t xx = r.left; xx < r.right; ++xx)
            free = free && (overlay.pixels[static_cast<size_t>(yy) * overlay.pitch + xx] & 0x8000);
        if (free) mark = r;
      }
    for (int32_t y = mark.top; y < mark.bottom; ++y)
      for (int32_t x = mark.left; x < mark.right; ++x) drawnPixel(x, y) = kMark;
    // The golfer's address movie draws the whole view again at each of its steps: it stands still meanwhile.
    if (GolferEventHandler* golfer = InRound().golfer) golfer->flags &= ~kHandlerShown;
    // On from here on the real clock: the virtual one would race ahead through the program's waits.
    wt::UseVirtualClock(false);
  }));
  // The program goes on by itself: nothing is pressed.
  bool gone = WaitUntil([&] {
    bool none = false;
    OnProgramThread([&] { none = CurrentTargetingHandler && CurrentTargetingHandler->tagRight <= CurrentTargetingHandler->tagLeft; });
    return none;
  });
  KeepShot(hardware ? "tag_with_d3d" : "tag_with_sw", withTag.width, withTag.height, withTag.pixels);
  bool kept = false;
  EXPECT_TRUE(OnProgramThread([&] {
    PresentRoundFrame();
    kept = mark.right > mark.left;
    for (int32_t y = mark.top; kept && y < mark.bottom; ++y)
      for (int32_t x = mark.left; x < mark.right; ++x) kept = kept && drawnPixel(x, y) == kMark;
    EXPECT_TRUE(wt::HostFrame(&after));
    if (GolferEventHandler* golfer = InRound().golfer) golfer->flags |= kHandlerShown;
    InvalidateRoundView();
    PresentRoundFrame();
    EXPECT_TRUE(wt::HostFrame(&anew));
  }));
  log << "tag " << tag.right - tag.left << "x" << tag.bottom - tag.top << " pending " << pending << " shown "
      << DifferingIn(withTag, anew, tag) << " gone " << gone << " left " << DifferingIn(after, anew, tag) << " view kept "
      << kept << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A hill raised between the eye and the ball, higher than the eye, with the view turned from the pin (out of the
// view) and the shot aimed along it: the whole flight lies behind the hill, so the arc and its markers leave the
// picture as it is without them (but for a seam of the hill's triangles). The findings: "open <pixels the arc changes
// before the hill is raised> hill <vertices raised> pin out <0/1> arc <pixels the arc changes> markers <of them in the
// markers' places> depth read <0/1>".
std::string ArcBehindAHill(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  int raised = 0, pinOut = -1, depthRead = -1;
  size_t arcPixels = SIZE_MAX, markerPixels = SIZE_MAX, openPixels = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    // The clock stands still while the frames are compared: the golfer's waggle at address must not move between them.
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    TargetingArcEventHandler* h = CurrentTargetingHandler;
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    if (!h || !p) return;
    // The view turned an eighth of a turn from the pin, the aim along it at the same distance.
    MainViewTurn = 0x2000;
    InvalidateRoundView();
    PresentRoundFrame();
    const Vector3 ball = p->ball.position;
    const float angle = std::atan2(-MainView.backC, -MainView.backS);
    const float reach = std::hypot(AimPoint.x - ball.x, AimPoint.y - ball.y);
    AimPoint = Vector3{ball.x + reach * std::cos(angle), ball.y + reach * std::sin(angle), AimPoint.z};
    const auto frameWith = [&](bool arc) {
      if (arc) h->flags |= kHandlerShown;
      else h->flags &= ~kHandlerShown;
      UpdateTargeting(h, 0, 0, 0, 0);
      InvalidateRoundView();
      PresentRoundFrame();
      wt::HostFrameData f;
      EXPECT_TRUE(wt::HostFrame(&f));
      return f;
    };
    const auto arcShown = [&] {
      const wt::HostFrameData without = frameWith(false), with = frameWith(true);
      return DifferingIn(with, without, MARect{0, 0, with.width, with.height});
    };
    openPixels = arcShown();
    // The hill: every grid point between the eye and the ball, more than a unit and a half from the ball, 40 units to
    // each side, raised to 6 above the eye.
    const Vector3 eye{MainView.cameraX, MainView.cameraZ, MainView.heightTerm};
    const float ex = ball.x - eye.x, ey = ball.y - eye.y, span = std::hypot(ex, ey);
    const TerrainGrid& grid = CurrentTerrain();
    for (uint32_t j = 0; j < grid.depth; ++j)
      for (uint32_t i = 0; i < grid.width; ++i) {
        Vector3 v;
        GridVertexToWorld(static_cast<int32_t>(i), static_cast<int32_t>(j), &v);
        const float along = ((v.x - eye.x) * ex + (v.y - eye.y) * ey) / span;
        const float across = ((v.x - eye.x) * ey - (v.y - eye.y) * ex) / span;
        if (along < 0.2f * span || along > span - 1.5f || std::fabs(across) > 40.0f) continue;
        SetTerrainVertexHeight(static_cast<size_t>(j) * grid.width + i, eye.z + 6.0f);
        ++raised;
      }
    const wt::HostFrameData without = frameWith(false), with = frameWith(true);
    KeepShot(hardware ? "hill_d3d" : "hill_sw", with.width, with.height, with.pixels);
    pinOut = MainView.pinScreenPoint.x == -2048 || MainView.pinDepthValue == 0;
    depthRead = hardware ? LastViewDrawStats().depthRead : 1;
    arcPixels = DifferingIn(with, without, MARect{0, 0, with.width, with.height});
    markerPixels = 0;
    for (const tagArrowStruct& m : LandingMarkers)
      if (m.kind) markerPixels += DifferingIn(with, without, MARect{m.left, m.top, m.right, m.bottom});
  }, 60000));
  log << "open " << openPixels << " hill " << raised << " pin out " << pinOut << " arc " << arcPixels << " markers "
      << markerPixels << " depth read " << depthRead << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, AHeldArrowsStepsComposeTheArcOverTheKeptViewAndShowWhatAViewDrawnAnewShows) {
  const std::string log = RoundInChild("heldarrowkept", HeldArrowStepsKeepTheViewsPicture);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("steps 40, views drawn 0, frames unlike the view drawn anew 0, frames changed 40\n"),
            std::string::npos)
      << log;
}

// A predicted flight that never comes down is told once, over the round, and the round goes on.
TEST_F(ProgramRoundTest, AnAimWhoseFlightNeverComesDownShowsTheBallIsOuttaHereOnce) {
  const std::string log = RoundInChild("outta", AimOverAValleyTooDeepToComeDownIn);
  std::printf("%s", log.c_str());
  for (const char* line : {"asked before the step: \"\"\n", "asked after the step: \"The ball is outta here!\"\n",
                           "closed by Enter 1\n", "asked after closing: \"\"\n", "flew away 1, ribbon 1, arc ready 1\n",
                           "told 1 time(s)\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheAimAndTheDistancePanelReachTheScreenWhileTheGolferAims) {
  const std::string log = RoundInChild("aimd3d", AimOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int sceneMode = -1;
  unsigned long long distinct = 0, differ = 0, pixels = 0;
  unsigned long long redrawFrames = 0, redrawDiffer = 0;
  int flagListed = -1;
  unsigned long long drift = 0;
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "drift %llu scene mode %d distinct %llu panel %llu of %llu redrawn frames %llu most differing %llu "
                        "flag listed %d",
                        &drift, &sceneMode, &distinct, &differ, &pixels, &redrawFrames, &redrawDiffer, &flagListed),
            8)
      << log;
  EXPECT_EQ(drift, 0u) << "the panel over the view is the same after the view is drawn again";
  EXPECT_EQ(flagListed, 1) << "the pin's cloth waves while the golfer aims";
  EXPECT_GE(redrawFrames, 3u);
  EXPECT_EQ(redrawDiffer, 0u) << "a redraw of the view leaves the panel over it as it was";
  EXPECT_EQ(sceneMode, 0) << "no camera runs while the golfer aims";
  EXPECT_GE(distinct, 10u) << "the arc moves on the screen while the key is held";
  EXPECT_GT(pixels, 1000u);
  EXPECT_EQ(differ, 0u) << "the screen shows the panel as drawn";
}

TEST_F(ProgramRoundTest, ARightDragBendsTheShotTheLandingWindowShowsWhileTheButtonIsDownAndCtrlLeftTurnsTheView) {
  const std::string log = RoundInChild("rightdrag", ShapeTheShotWithARightDrag);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find(" bent 1 windows 1 open 0 aim kept 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("view turned -1536\n"), std::string::npos) << log;
}

// The golfer at address is drawn on the tee from behind (side 0), and after Rotate View turns the view past an eighth
// of a turn either way, from the record of the side the view now sees, posed from that side's own movie.
TEST_F(ProgramRoundTest, RotateViewShowsTheGolferAtAddressFromTheSideTheViewSees) {
  WriteSoundSettings(0);
  const struct {
    UINT key;
    const char* turned;
  } cases[] = {{VK_RIGHT, "turned side 3 pose 3 drawn 1 shirt"}, {VK_LEFT, "turned side 1 pose 1 drawn 1 shirt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string log = RoundInChild(c.key == VK_RIGHT ? "rotate_right" : "rotate_left",
                                         [&c](const std::string& demo, const std::string& registry) {
                                           return GolferSideAfterRotateView(demo, registry, 16, c.key);
                                         });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find("tee side 0 pose 0 drawn 1 shirt inside "), std::string::npos) << log;
    EXPECT_NE(log.find(c.turned), std::string::npos) << log;
    // One golfer each time: its shirt shows, only where the handler drew the figure, and turned no more of it than
    // the golfer from behind shows, give or take a third (a second golfer beside it shows twice as much).
    size_t teeShirt = 0;
    for (const char* when : {"tee", "turned"}) {
      size_t inside = 0, outside = 1;
      const size_t at = log.find(std::string(when) + " side ");
      ASSERT_NE(at, std::string::npos) << log;
      const size_t shirt = log.find("shirt inside ", at);
      ASSERT_NE(shirt, std::string::npos) << log;
      ASSERT_EQ(std::sscanf(log.c_str() + shirt, "shirt inside %zu outside %zu", &inside, &outside), 2) << log;
      EXPECT_GT(inside, 50u) << when;
      EXPECT_EQ(outside, 0u) << when;
      if (teeShirt == 0) teeShirt = inside;
      else EXPECT_LT(inside * 3, teeShirt * 4) << "the turned view shows one golfer";
    }
  }
}

// In software and on the hardware back end.
TEST_F(ProgramRoundTest, TheArcsTagGoesOnItsOwnASecondAfterTheAimStops) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "tag_d3d" : "tag_sw", [hardware](const std::string& d, const std::string& r) {
      return TagGoingByItself(d, r, hardware);
    });
    std::cout << log << std::flush;
    int w = 0, h = 0, pending = -1, gone = -1, kept = -1;
    unsigned long long shown = 0, left = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "tag %dx%d pending %d shown %llu gone %d left %llu view kept %d", &w, &h, &pending,
                          &shown, &gone, &left, &kept),
              7)
        << log;
    SCOPED_TRACE(hardware ? "d3d" : "software");
    EXPECT_GT(w * h, 400) << "the tag stands beside the marker while the golfer aims";
    EXPECT_EQ(pending, 1);
    EXPECT_GT(shown, static_cast<unsigned long long>(w * h) / 4) << "the tag is on the screen";
    EXPECT_EQ(gone, 1) << "the tag goes by itself";
    EXPECT_LE(left, static_cast<unsigned long long>(w * h) / 50) << "the screen under it is as the view drawn anew";
    EXPECT_EQ(kept, 1) << "the view is not drawn again for it";
  }
}

TEST_F(ProgramRoundTest, AHillBetweenTheEyeAndTheFlightHidesTheArcAndItsMarkers) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "hill_d3d" : "hill_sw", [hardware](const std::string& d, const std::string& r) {
      return ArcBehindAHill(d, r, hardware);
    });
    std::cout << log << std::flush;
    int raised = 0, pinOut = -1, depthRead = -1;
    unsigned long long open = 0, arc = 0, markers = 0;
    ASSERT_EQ(std::sscanf(log.c_str(), "open %llu hill %d pin out %d arc %llu markers %llu depth read %d", &open, &raised,
                          &pinOut, &arc, &markers, &depthRead),
              6)
        << log;
    SCOPED_TRACE(hardware ? "d3d" : "software");
    EXPECT_GT(raised, 20);
    EXPECT_EQ(pinOut, 1) << "the pin is out of the view";
    EXPECT_EQ(depthRead, 1) << "the live view's depth values are read while the arc is shown";
    EXPECT_EQ(markers, 0u) << "the markers stand behind the hill";
    EXPECT_GT(open, 1000u) << "on open ground the arc shows";
    EXPECT_LE(arc, open / 100) << "the flight stands behind the hill";
  }
}

TEST_F(ProgramRoundTest, TheTargetLineShowsWhereTheDriveAndAShortPuttAreAimed) {
  const std::string log = RoundInChild("target", TargetLines);
  std::cout << log << std::flush;
  EXPECT_NE(log.find("putt: Target: "), std::string::npos);
}

// A left click on the horizon aims no farther than the view draws, the next click on the fairway still puts the aim
// where it was clicked, and one on the flag aims at the pin.
TEST_F(ProgramRoundTest, ALeftClickOnTheHorizonAimsWithinTheViewAndTheNextClickAimsOnTheFairway) {
  const std::string log = RoundInChild("leftclick", AimWithLeftClicks);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("horizon aim within the drawn depth 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("fairway aim lands on the click 1 "), std::string::npos) << log;
  EXPECT_NE(log.find("flag aim at the pin 1 "), std::string::npos) << log;
}

}  // namespace
