// The real program's hole on each back end it can draw through: the software module's palettised one, the 3dfx
// board's built-in one and the hardware back end, whose sky, ground, golfer, pin cloth and pond are looked for on
// the pictures shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/gameapp.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/frontend.h"
#include "golf/game.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/gameui.h"
#include "roundui/roundturn.h"
#include "roundui/shotclock.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/holedraw3d.h"
#include "scene/movingcam.h"
#include "scene/render3d.h"
#include "scene/shotanim.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

using namespace programround;

// Ada, the person at this machine, takes part.
// The demo course's hole whose pond lies above low land (0-based).
constexpr uint16_t kPondHole = 6;

// How far the golfer's cap colour spreads in a frame below the clouds: the larger side of the box round its pixels (0
// for none). One figure shows one cap; a figure left behind by another shows its cap, or a piece of it, apart. The
// pin's pole is as white: the columns beside `poleX` (where the pin stands in the picture, when it is known) are left
// out.
int GolferCapSpan(const wt::HostFrameData& f, int poleX = INT_MIN) {
  int left = f.width, top = f.height, right = -1, bottom = -1;
  for (int y = f.height / 4; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x)
      if ((f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF) == 0xF7F3F7 && std::abs(x - poleX) > 2)
        left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  return right < 0 ? 0 : std::max(right - left, bottom - top) + 1;
}

// The column of the picture the main view shows the pin in (INT_MIN when it is not in front of the view).
int PinColumn() {
  const TGame* g = CurrentGame();
  if (!g) return INT_MIN;
  Vector3 pin = g->GetTargetPoint();
  pin.z = GetTerrainHeight(pin.x, pin.y);
  const TGolfView& view = CurrentMainView ? *CurrentMainView : MainView;
  ScreenPointF at{};
  view.ProjectToScreenFloat(pin, &at);
  return at.Z > 0.0f ? static_cast<int>(std::lround(at.x)) : INT_MIN;
}

// The game's clock moved on by `ms` from now, 20 ms at a time, the program drawing as it goes; false past `limit` ms
// of real time.
bool RunClockFor(uint32_t ms, uint32_t limit) {
  uint32_t from = 0;
  if (!OnProgramThread([&from] { from = wt::ClockNow(); })) return false;
  return WaitUntil([from, ms] {
    if (wt::ClockNow() - from >= ms) return true;
    wt::AdvanceClock(20);
    return false;
  }, limit);
}

// On the hardware back end (main view Fixed, no focus change) the person drives; while the view holds behind the
// golfer the frames shown are looked at (ROUNDUI_SHOTS keeps them): when the follow movie takes over from the swing,
// the swing's last picture must go. The swing is on the virtual clock, so that every run makes the same drive, and a
// picture is looked at every 50 ms of it, up to some three seconds after the flight. The findings: "frames <with a
// golfer> cap at address <span> widest <span>".
std::string DriveWatchedBehindTheGolferOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  struct Seen {
    std::mutex mutex;
    int frames = 0, atAddress = 0, most = 0, looked = 0;
    uint32_t lastAt = 0;
  };
  auto seen = std::make_shared<Seen>();
  const char* dir = getenv("ROUNDUI_SHOTS");
  wt::HostOnEveryPresent([seen, dir](const wt::HostPresent& present) {
    // The flight's pictures take their time, as on a machine: not one every few milliseconds of the clock.
    TGame* g = CurrentGame();
    TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
    if (p && GolferBall(*p).playing) wt::HostDrawTime(60);
    const uint32_t now = wt::ClockNow();
    const std::lock_guard<std::mutex> lock(seen->mutex);
    if (seen->looked > 0 && now - seen->lastAt < 50) return;
    const wt::HostFrameData& f = present.Frame();
    if (f.width == 0) return;
    seen->lastAt = now;
    const int n = seen->looked++;
    const int span = GolferCapSpan(f, PinColumn());
    if (span == 0) return;
    if (seen->frames++ == 0) seen->atAddress = span;
    seen->most = std::max(seen->most, span);
    if (dir) KeepFrame(f, std::string(dir) + "/behind" + std::to_string(n) + ".ppm");
  });
  // The golfer at address first: the cap seen there is the measure of one.
  EXPECT_TRUE(OnProgramThread([] {
    OnTheVirtualClock();
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  EXPECT_TRUE(OnProgramThread([] { ScriptedSwing(11); }, kUntilDone));
  wt::HostDrawTime(0);
  // The pictures after the flight come as the clock moves on.
  EXPECT_TRUE(RunClockFor(3000, 120000)) << "three seconds after the flight";
  wt::HostOnEveryPresent(nullptr);
  const std::lock_guard<std::mutex> lock(seen->mutex);
  log << "frames " << seen->frames << " cap at address " << seen->atAddress << " widest " << seen->most << " of "
      << seen->looked << "\n";
  return log.str();
}

// The golfer's ball put 20 yards short of the pin on the line from the tee and the view drawn there: the pin's
// flag animation when it is on the list (null otherwise).
TFlagAnimation* AimShortOfThePin(TPlayer& p) {
  const Vector3 pin = CurrentGame()->GetTargetPoint(), tee = p.ball.position;
  const float dx = tee.x - pin.x, dy = tee.y - pin.y, length = std::hypot(dx, dy);
  Vector3 at{pin.x + dx / length * 20.0f, pin.y + dy / length * 20.0f, 0.0f};
  at.z = GetTerrainHeight(at.x, at.y);
  p.ball.position = at;
  InvalidateRoundView();
  PresentRoundFrame();
  TFlagAnimation* flag = GameFlagAnimation(false);
  return ListedAnimation(flag) ? flag : nullptr;
}

// On the hardware back end the golfer aims on the pond hole (its water above low land is found and reflected by the
// water pass): left alone, the program keeps showing frames, and the pond's pixels change between them while the
// ground beside them stays. The findings: "hole <n> frames <shown in a second> water changed <pixels> ground
// changed <pixels>".
// On the hardware back end, the golfer put 20 yards short of the pin on the line from the tee: the pin's cloth, listed
// between shots, is stepped through the list on the game's clock and shows changing pictures; every pixel it puts on
// the display lies where the scene read back is no nearer than the cloth. ROUNDUI_SHOTS=DIR keeps two frames shown.
// The findings: "flag listed <0/1> tested <0/1> pictures <n> drawn <pixels> covered <pixels>".
std::string FlagWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  int listed = 0, tested = 0;
  size_t drawnPixels = 0, covered = 0;
  std::vector<std::vector<uint16_t>> pictures;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
    if (!p) return;
    TFlagAnimation* flag = AimShortOfThePin(*p);
    listed = flag ? 1 : 0;
    if (!listed) return;
    // The round's own frames step the list on the clock too: on the virtual clock they and the steps here agree on
    // the time, however slowly a loaded machine runs them.
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    for (int step = 0; step < 12; ++step, wt::AdvanceClock(120)) {
      const uint32_t now = timeGetTime();
      InvalidateRoundView();
      PresentRoundFrame();
      // The frame shown holds the cloth the step before drew.
      if (const char* dir = getenv("ROUNDUI_SHOTS"); dir && (step == 3 || step == 6)) {
        wt::HostFrameData frame;
        if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/flag" + std::to_string(step) + ".ppm");
      }
      Svc().scene->UpdateSceneAnimations(now);
      const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
      const GolfViewImages& v = GolfViewBuffers();
      tested |= AnimSurfaces().depth != nullptr;
      const MARect r = flag->screenRect;
      if (!w || w->depth != 16 || r.right <= r.left || v.width != w->width) continue;
      std::vector<uint16_t> picture;
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, w->height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w->width); ++x) {
          const uint16_t shown = reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
          const size_t i = static_cast<size_t>(y) * v.width + x;
          picture.push_back(shown);
          if (shown == v.view[i]) continue;
          ++drawnPixels;
          covered += (v.depth[i] & 0x7FFF) < (flag->depthValue & 0x7FFF);
        }
      if (std::find(pictures.begin(), pictures.end(), picture) == pictures.end()) pictures.push_back(picture);
    }
  }));
  // Left alone, the program shows the cloth at its own pace: two frames of it a moment apart, to be looked at.
  if (const char* dir = getenv("ROUNDUI_SHOTS")) {
    for (int k = 0; k < 2; ++k) {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      wt::HostFrameData frame;
      if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/flag_alone" + std::to_string(k) + ".ppm");
    }
  }
  log << "flag listed " << listed << " tested " << tested << " pictures " << pictures.size() << " drawn "
      << drawnPixels << " covered " << covered << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The render module's pages shown, each kept as it went to the screen.
std::vector<std::vector<uint16_t>> gShownPages;

intptr_t KeepShownPage() {
  if (VortelLock* lock = vortellive.lockwindow ? vortellive.lockwindow() : nullptr) {
    std::vector<uint16_t> page(static_cast<size_t>(lock->width) * lock->height);
    for (int32_t y = 0; y < lock->height; ++y)
      std::memcpy(&page[static_cast<size_t>(y) * lock->width], lock->pixels + static_cast<ptrdiff_t>(y) * lock->pitch,
                  static_cast<size_t>(lock->width) * 2);
    vortellive.unlockwindow(lock);
    gShownPages.push_back(std::move(page));
  }
  return gModuleFlip ? gModuleFlip() : 0;
}

// On the hardware back end, the golfer aiming at the tee: the view asked for once is drawn and shown once, and the
// round's next passes draw it no more while nothing changes; the page shown is the whole picture the round's pass
// leaves on the drawn buffer (the arc and the interface's parts over the view included). The findings: "redraw pages
// <shown by the pass that drew> then <shown by three more passes> differing <pixels of the page shown unlike the
// drawn buffer after the pass>".
std::string RedrawWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  size_t first = 0, then = 0, differing = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!vortellive.pageflip) return;
    // In the live table and the driver slots it is taken back from.
    if (vortellive.pageflip != KeepShownPage) gModuleFlip = vortellive.pageflip;
    vortellive.pageflip = KeepShownPage;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == gModuleFlip) d.pageflip = KeepShownPage;
    PresentRoundFrame();
    gShownPages.clear();
    InvalidateRoundView();
    PresentRoundFrame();
    first = gShownPages.size();
    const WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
    if (first && w && w->depth == 16) {
      const std::vector<uint16_t>& page = gShownPages.back();
      const int32_t width = static_cast<int32_t>(page.size() / static_cast<size_t>(w->height));
      for (int32_t y = 0; y < w->height; ++y)
        for (int32_t x = 0; x < std::min(width, w->width); ++x)
          differing += page[static_cast<size_t>(y) * width + x] !=
                       reinterpret_cast<const uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes)[x];
    }
    for (int pass = 0; pass < 3; ++pass) PresentRoundFrame();
    then = gShownPages.size() - first;
    vortellive.pageflip = gModuleFlip;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == KeepShownPage) d.pageflip = gModuleFlip;
  }));
  log << "redraw pages " << first << " then " << then << " differing " << differing << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end, the golfer aiming 20 yards short of the pin while its cloth waves turns the view: the full
// redraw shows the cloth at the pole's new place in the very page it shows, not only once the cloth's next frame
// falls due. The findings: "cloth listed <0/1> moved <pixels the pole moved across> pages <shown by the redraw> drawn
// <pixels around the pole's top in the page shown unlike the bare picture>".
std::string ClothAfterARedrawOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  RunningProgram& program = *running;
  int listed = 0, moved = 0;
  size_t pages = 0, drawn = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
    if (!p || !vortellive.pageflip) return;
    TFlagAnimation* flag = AimShortOfThePin(*p);
    listed = flag ? 1 : 0;
    if (!listed) return;
    uint32_t now = timeGetTime();
    for (int step = 0; step < 4; ++step, now += 120) {
      Svc().scene->UpdateSceneAnimations(now);
      PresentRoundFrame();
    }
    if (vortellive.pageflip != KeepShownPage) gModuleFlip = vortellive.pageflip;
    vortellive.pageflip = KeepShownPage;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == gModuleFlip) d.pageflip = KeepShownPage;
    gShownPages.clear();
    // The golfer turns the view: the pole stands elsewhere on the screen in the picture drawn anew.
    const ScreenPixel before = MainView.pinScreenPoint;
    MainViewTurn += 1600;
    InvalidateRoundView();
    PresentRoundFrame();
    pages = gShownPages.size();
    // ROUNDUI_SHOTS=DIR keeps the frame the redraw showed, to be looked at.
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      wt::HostFrameData frame;
      if (wt::HostFrame(&frame)) KeepFrame(frame, std::string(dir) + "/cloth_redraw.ppm");
    }
    vortellive.pageflip = gModuleFlip;
    for (VortelDriver& d : vorteldrivers)
      if (d.pageflip == KeepShownPage) d.pageflip = gModuleFlip;
    const GolfViewImages& v = GolfViewBuffers();
    const ScreenPixel pole = MainView.pinScreenPoint;
    moved = std::abs(pole.x - before.x);
    // Around the pole's top, where the cloth hangs.
    const MARect r{pole.x - 30, pole.y - 10, pole.x + 30, pole.y + 40};
    if (!pages || v.width <= 0) return;
    const std::vector<uint16_t>& page = gShownPages.back();
    const int32_t height = static_cast<int32_t>(page.size() / static_cast<size_t>(v.width));
    for (int32_t y = std::max(r.top, 0); y < std::min({r.bottom, height, v.height}); ++y)
      for (int32_t x = std::max(r.left, 0); x < std::min(r.right, v.width); ++x) {
        const size_t i = static_cast<size_t>(y) * v.width + x;
        drawn += page[i] != v.view[i];
      }
  }));
  log << "cloth listed " << listed << " moved " << moved << " pages " << pages << " drawn " << drawn << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string WaterWhileAimingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = StartOn(demo, registry, true);
  RunningProgram& program = *running;
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.teeSet = 0;
    // The round starts on the pond's hole.
    CurrentGame()->state.firstHole = CurrentGame()->state.hole = kPondHole;
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
  EXPECT_TRUE(WaitUntil([] { return AskAwaitingSwing(); }, 60000));
  int hole = -1;
  EXPECT_TRUE(OnProgramThread([&hole] {
    hole = CurrentGame()->state.hole;
    // The pond lies at the far edge of the terrace, a thin line seen from the tee: the ball is put on the terrace
    // short of it, on the line from the tee through its middle.
    const TerrainGrid& g = CurrentTerrain();
    float sx = 0.0f, sy = 0.0f, n = 0.0f;
    for (uint32_t v = 0; v < g.depth; ++v)
      for (uint32_t u = 0; u < g.width; ++u) {
        const float x = g.originX - static_cast<float>(u) - 0.5f, y = static_cast<float>(v) + 0.5f - g.originY;
        if ((GetTerrainSurface(x, y) & 0xF0) == kSurfaceWater) sx += x, sy += y, n += 1.0f;
      }
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    if (n == 0.0f || !p) return;
    const Vector3 tee = p->ball.position, pond{sx / n, sy / n, 0.0f};
    const float dx = pond.x - tee.x, dy = pond.y - tee.y, length = std::hypot(dx, dy);
    Vector3 at{pond.x - dx / length * 22.0f, pond.y - dy / length * 22.0f, 0.0f};
    at.z = GetTerrainHeight(at.x, at.y);
    p->ball.position = at;
    InvalidateRoundView();
    PresentRoundFrame();
  }));
  // The view from the terrace is shown (a few frames after the move, however loaded the machine), then the program
  // is left alone.
  const uint64_t moved = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([moved] { return wt::HostFrameCount() > moved + 3; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // The golfer at address waggles now and then: where its figure and shadow are drawn, while the two frames are
  // taken, is not the ground; the aiming arc's ribbon and markers laid over it are counted apart.
  MARect golfer{}, arc{};
  const auto addGolfer = [&golfer, &arc] {
    EXPECT_TRUE(OnProgramThread([&golfer, &arc] {
      const auto add = [](MARect& to, const MARect& r) {
        if (r.right <= r.left || r.bottom <= r.top) return;
        if (to.right <= to.left) to = r;
        else UnionRect(&to, &r);
      };
      if (const GolferEventHandler* h = InRound().golfer) add(golfer, h->drawnRect);
      if (const TargetingArcEventHandler* a = CurrentTargetingHandler) {
        add(arc, MARect{a->ribbonLeft, a->ribbonTop, a->ribbonRight, a->ribbonBottom});
        for (const tagArrowStruct& m : LandingMarkers) add(arc, MARect{m.left, m.top, m.right, m.bottom});
      }
    }));
  };
  wt::HostFrameData first, later;
  addGolfer();
  EXPECT_TRUE(wt::HostFrame(&first));
  addGolfer();
  // A second, and two frames shown after the first however slowly a loaded machine draws them.
  const auto firstTaken = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitUntil([&first, firstTaken, &addGolfer] {
    addGolfer();
    return wt::HostFrameCount() >= first.serial + 2 && std::chrono::steady_clock::now() - firstTaken >= std::chrono::seconds(1);
  }, 60000));
  EXPECT_TRUE(wt::HostFrame(&later));
  addGolfer();
  // The pond's pixels: water in the view's depth values as last drawn; the ground is the rest of the scene, not the
  // interface laid over it (its panels are drawn again at their own pace).
  std::vector<uint8_t> water;
  EXPECT_TRUE(OnProgramThread([&water] {
    const GolfViewImages& images = GolfViewBuffers();
    water.resize(images.depth.size());
    for (size_t i = 0; i < images.depth.size(); ++i) {
      const bool scene = i < images.overlay.size() && (images.overlay[i] & 0x8000) != 0;
      water[i] = IsWaterMarked(images.depth[i]) ? 1 : scene ? 0 : 2;
    }
  }));
  size_t waterChanged = 0, groundChanged = 0, arcChanged = 0;
  if (first.pixels.size() == later.pixels.size() && water.size() == first.pixels.size())
    for (size_t i = 0; i < first.pixels.size(); ++i)
      if (first.pixels[i] != later.pixels[i] && water[i] != 2) {
        const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(first.width)),
                      y = static_cast<int32_t>(i / static_cast<size_t>(first.width));
        const bool onGolfer = x >= golfer.left && x < golfer.right && y >= golfer.top && y < golfer.bottom;
        const bool onArc = x >= arc.left && x < arc.right && y >= arc.top && y < arc.bottom;
        if (water[i]) ++waterChanged;
        else if (onGolfer) continue;
        else if (onArc) ++arcChanged;
        else ++groundChanged;
      }
  if (const char* dir = getenv("ROUNDUI_SHOTS")) {
    KeepFrame(first, std::string(dir) + "/pond_first.ppm");
    KeepFrame(later, std::string(dir) + "/pond_later.ppm");
  }
  log << "hole " << hole << " frames " << later.serial - first.serial << " water changed " << waterChanged
      << " ground changed " << groundChanged << " arc changed " << arcChanged << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A machine whose 3D card is of the kinds `cards` names (the detect module's list): the game starts on the back end
// the card list gives for it and tees off. In the view at address the top rows between the panels show the sky, the
// lowest rows left of the golfer the grass, the sides of the upper half the trees; no pixel shows a colour that keys
// the palettised pictures out (the frame's key, the skyline's key) or the water marker, and none round the trees is
// black (a cut-out picture drawn without its transparency). The findings: "kind <n> palettised <0|1> sky <%> grass
// <%> trees <%> black <%> keyed <pixels> of <pixels> slot <driver slot> builtin <0|1> tag <about tag> hole <n>".
std::string HoleOnTheCardsBackEnd(const char* cards, const std::string& demo, const std::string& registry,
                                  int firstHole = -1) {
  std::ostringstream log;
  setenv("WINAPI_3D_CARDS", cards, 1);
  fs::copy_file(TEEBOX_CARDS, demo + "/Cards.txt", fs::copy_options::overwrite_existing);
  WriteHardwareRegistry(registry);
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO"});
  TeeOff(program, firstHole);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  auto state = std::make_shared<std::array<int64_t, 11>>();
  const uint64_t before = wt::HostFrameCount();
  EXPECT_TRUE(OnProgramThread([state] {
    InvalidateRoundView();
    PresentRoundFrame();
    const auto* about = vortellive.about ? reinterpret_cast<const int32_t*>(vortellive.about()) : nullptr;
    *state = {gRenderStart.backEndKind, SceneTexturesPalettised() ? 1 : 0, MainView.viewLeft, MainView.viewTop,
              MainView.viewWidth, MainView.viewHeight, CurrentCourseScene().palette[255], vortelslot,
              vortellive.module == nullptr && vortelbound() ? 1 : 0, about ? about[0] : 0,
              CurrentGame() ? CurrentGame()->state.hole + 1 : -1};
  }));
  WaitUntil([before] { return wt::HostFrameCount() > before + 2; }, 10000);
  wt::HostFrameData f;
  EXPECT_TRUE(wt::HostFrame(&f));
  const int64_t kind = (*state)[0], palettised = (*state)[1], left = (*state)[2], top = (*state)[3],
                width = (*state)[4], height = (*state)[5], frameKey = (*state)[6];
  log << "kind " << kind << " palettised " << palettised;
  if (f.width <= 0 || width <= 0 || left + width > f.width || top + height > f.height) return log.str() + " no view\n";
  if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/cards_" + cards + "_tee.ppm");
  const auto at = [&f](int64_t x, int64_t y) { return f.pixels[static_cast<size_t>(y * f.width + x)] & 0xFFFFFFu; };
  const auto channel = [](uint32_t c, int shift) { return static_cast<int>(c >> shift & 255u); };
  // The share (percent) of a rectangle of the view whose pixels pass `test`.
  const auto share = [&](double x0, double y0, double x1, double y1, const std::function<bool(uint32_t)>& test) {
    int64_t n = 0, in = 0;
    for (int64_t y = top + static_cast<int64_t>(height * y0); y < top + static_cast<int64_t>(height * y1); ++y)
      for (int64_t x = left + static_cast<int64_t>(width * x0); x < left + static_cast<int64_t>(width * x1); ++x, ++n)
        in += test(at(x, y)) ? 1 : 0;
    return n ? static_cast<int>(in * 100 / n) : 0;
  };
  const auto blue = [&](uint32_t c) { return channel(c, 0) > channel(c, 16) + 20 && channel(c, 0) > channel(c, 8); };
  const auto green = [&](uint32_t c) { return channel(c, 8) > channel(c, 16) + 10 && channel(c, 8) > channel(c, 0) + 10; };
  // Tree tops are green, trunks brown (red over green over blue).
  const auto tree = [&](uint32_t c) {
    return green(c) || (channel(c, 16) > channel(c, 8) && channel(c, 8) > channel(c, 0) && channel(c, 16) < 200);
  };
  // The grass twice: before the tee and further out, where the ground's textures come from the far batches.
  log << " sky " << share(0.44, 0.02, 0.84, 0.10, blue)
      << " grass " << std::min(share(0.0, 0.85, 0.30, 0.98, green), share(0.0, 0.45, 0.30, 0.65, green))
      << " trees " << std::min(share(0.0, 0.15, 0.15, 0.35, tree), share(0.85, 0.15, 1.0, 0.35, tree))
      << " black " << share(0.0, 0.15, 1.0, 0.45, [](uint32_t c) { return c == 0; });
  // Colours as the 5-6-5 screen holds them.
  const auto screen = [](uint32_t c) { return c & 0xF8FCF8u; };
  const std::set<uint32_t> keys = {screen(static_cast<uint32_t>(frameKey)), screen(0x25400Fu), screen(0xFF00FFu)};
  int64_t keyed = 0;
  for (int64_t y = top; y < top + height; ++y)
    for (int64_t x = left; x < left + width; ++x) keyed += keys.count(screen(at(x, y)));
  log << " keyed " << keyed << " of " << width * height;
  const char tag[5] = {static_cast<char>((*state)[9] >> 24), static_cast<char>((*state)[9] >> 16),
                       static_cast<char>((*state)[9] >> 8), static_cast<char>((*state)[9]), 0};
  log << " slot " << (*state)[7] << " builtin " << (*state)[8] << " tag " << ((*state)[9] ? tag : "none") << " hole "
      << (*state)[10] << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

std::string HoleOnThePalettisedBackEnd(const std::string& demo, const std::string& registry) {
  return HoleOnTheCardsBackEnd("3", demo, registry);
}

// A 3dfx board (card kind 5, back end 1) with no module of its own: the built-in back end of driver slot 1 draws
// through the platform's Glide library.
std::string HoleOnThe3dfxBoard(const std::string& demo, const std::string& registry) {
  return HoleOnTheCardsBackEnd("5", demo, registry, 1);
}

// On the hardware back end hole 1 is putted out, the card closed with Enter, and the program draws hole 2's tee by
// its own flow. In the first frames that wait for the swing: the sky rows at the top of the view summed up by their
// commonest colours (the sky's picture changes from row to row), the colours of the ground in the view's lower half,
// the golfer's cap on the screen and his sprite in the scene, the pin the scene drew (its flag record, its noted
// point and depth; from this tee a rise of the fairway hides the pole in the picture) and the cloth's animation placed
// on it in the main view. The findings: "hole <n> sky rows <n> colours <n> ground colours <n> green <share %> cap
// <span> pin <x> <y> depth <value> flag records <n> golfer sprites <n> cloth <0/1>".
std::string SecondTeeOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.holeCount = 3;
  }));
  int seed = 11;
  EXPECT_TRUE(PuttOut(seed, ScoreCardPagesShown()));
  EXPECT_TRUE(NextHole());
  // A few frames of the new hole: the cloth's movie and the golfer at address are up by then.
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count + 4; }));
  struct Seen {
    int hole = 0;
    int32_t top = 0, height = 0, width = 0;
    ScreenPixel pin{};
    uint16_t depth = 0;
    int pole = 0, golfers = 0;
    int cloth = 0;
  };
  auto seen = std::make_shared<Seen>();
  EXPECT_TRUE(OnProgramThread([seen] {
    seen->hole = CurrentGame()->state.hole + 1;
    seen->top = MainView.viewTop, seen->height = MainView.viewHeight, seen->width = MainView.viewWidth;
    seen->pin = MainView.pinScreenPoint;
    seen->depth = MainView.pinDepthValue;
    const TFlagAnimation* flag = GameFlagAnimation(false);
    seen->cloth = ListedAnimation(flag) && flag->view == &MainView && !flag->behindEye;
    // What the last scene draw put into the frame: the pin's flag record and the golfer's sprite; the interface's
    // golfer counts when it drew him over a view drawn without him.
    seen->pole = LastViewDrawStats().flags;
    const GolferEventHandler* golfer = InRound().golfer;
    seen->golfers = LastViewDrawStats().golferSprites +
                    (golfer && golfer->viewWithoutFigure && golfer->figureRect.right > golfer->figureRect.left ? 1 : 0);
    const GolfViewImages& v = GolfViewBuffers();
    if (const char* dir = getenv("ROUNDUI_SHOTS")) {
      std::ofstream out(std::string(dir) + "/second_tee_d3d_scene.ppm", std::ios::binary);
      out << "P6\n" << v.width << " " << v.height << "\n255\n";
      for (uint16_t c : v.view)
        out.put(static_cast<char>((c >> 11) << 3)).put(static_cast<char>(((c >> 5) & 63) << 2)).put(static_cast<char>((c & 31) << 3));
    }
  }));
  wt::HostFrameData f;
  size_t rows = 0, green = 0, ground = 0;
  std::set<uint32_t> skyModes, groundColours;
  int cap = 0;
  if (wt::HostFrame(&f) && seen->height > 0) {
    auto at = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFFu; };
    const int left = f.width * 44 / 100, right = f.width * 84 / 100;
    for (int y = seen->top + 4; y < seen->top + seen->height / 8 && y < f.height; ++y, ++rows) {
      std::map<uint32_t, int> count;
      for (int x = left; x < right; ++x) ++count[at(x, y)];
      skyModes.insert(std::max_element(count.begin(), count.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    }
    for (int y = seen->top + seen->height / 2; y < std::min(f.height, seen->top + seen->height * 3 / 4); ++y)
      for (int x = 0; x < std::min(f.width, seen->width); ++x, ++ground) {
        const uint32_t c = at(x, y);
        groundColours.insert(c);
        green += ((c >> 8) & 0xFF) > ((c >> 16) & 0xFF) && ((c >> 8) & 0xFF) > (c & 0xFF);
      }
    cap = GolferCapSpan(f);
    if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/second_tee_d3d.ppm");
  }
  log << "hole " << seen->hole << " sky rows " << rows << " colours " << skyModes.size() << " ground colours "
      << groundColours.size() << " green " << (ground ? green * 100 / ground : 0) << " cap " << cap << " pin "
      << seen->pin.x << " " << seen->pin.y << " depth " << seen->depth << " flag records " << seen->pole << " golfer sprites " << seen->golfers
      << " cloth " << seen->cloth << "\n";
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

// Where the golfer's ball is put for a look at him at address: in the heavy rough nearest the green's front, on the
// green short of the pin, or `yards` short of the pin on the line from the tee.
enum class AddressLie { HeavyRoughByTheGreen, OnTheGreen, ShortOfThePin };

struct AddressPlace {
  const char* name;
  AddressLie lie;
  float yards;
};

// On the program's thread: the current golfer's ball put at `place` (the line to the pin taken from the tee) and the
// shot set up there as after a shot; false when the hole has no such place.
bool PutBallAt(const AddressPlace& place, const Vector3& tee) {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
  if (!p) return false;
  const Vector3 pin = g->pinPosition;
  const float d = std::hypot(tee.x - pin.x, tee.y - pin.y);
  Vector3 at{};
  bool found = false;
  if (place.lie == AddressLie::ShortOfThePin) {
    at = Vector3{pin.x + (tee.x - pin.x) * place.yards / d, pin.y + (tee.y - pin.y) * place.yards / d, 0.0f};
    found = (GetTerrainSurface(at.x, at.y) & 0xF0) != kSurfaceWater;
  } else if (place.lie == AddressLie::OnTheGreen) {
    // From the tee's side, as the other places.
    p->ball.position = tee;
    found = PutOnTheGreenShortOfThePin(g, p);
    at = p->ball.position;
  } else {
    // In rings round a point 20 yards short of the pin.
    const Vector3 front{pin.x + (tee.x - pin.x) * 20.0f / d, pin.y + (tee.y - pin.y) * 20.0f / d, 0.0f};
    for (float r = 1.0f; r < 60.0f && !found; r += 1.0f)
      for (int k = 0; k < 72 && !found; ++k) {
        const float angle = static_cast<float>(k) * 3.14159265f / 36.0f;
        at = Vector3{front.x + r * std::cos(angle), front.y + r * std::sin(angle), 0.0f};
        found = (GetTerrainSurface(at.x, at.y) >> 4) == 4;
      }
  }
  if (!found) return false;
  at.z = GetTerrainHeight(at.x, at.y);
  BallPlaceAt(&p->ball, at);
  ShotAimPoint = pin;
  Svc().round->RestartShotSetUp();
  return true;
}

enum class BackEnd { Software, Hardware, Glide };

// The program started (not yet waited for) on a back end: the 3dfx board's is the built-in one over the Glide library.
std::unique_ptr<RunningProgram> StartOnBackEnd(BackEnd backEnd, const std::string& demo, const std::string& registry) {
  if (backEnd != BackEnd::Glide) return StartOn(demo, registry, backEnd == BackEnd::Hardware);
  setenv("WINAPI_3D_CARDS", "5", 1);
  fs::copy_file(TEEBOX_CARDS, demo + "/Cards.txt", fs::copy_options::overwrite_existing);
  WriteHardwareRegistry(registry);
  return std::make_unique<RunningProgram>(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr,
                                          std::vector<std::string>{"/NOINTRO"});
}

// On the program's thread: the figure of the golfer to play as his record's picture is drawn afresh where the scene
// stands him, a screen's size of 5-6-5 colours, -1 where the figure is not (drawn over two grounds, a pixel either
// changed is the figure's); empty when he is not drawn.
std::vector<int32_t> FigureDrawnAfresh(int32_t width, int32_t height) {
  std::vector<int32_t> figure;
  const GolferEventHandler* golfer = InRound().golfer;
  const GolferSpriteRecord* entry = golfer ? golfer->GetCurrentEntry() : nullptr;
  if (!entry || !entry->graphic.shape || entry->pose.figureHeight <= 0 || entry->screenValue <= 0) return figure;
  GolferSpriteRecord r = *entry;
  const double scale = r.screenValue / (2.0 * (r.pose.figureHeight / 65536.0));
  const int32_t w = static_cast<int32_t>(r.graphic.width * scale), h = static_cast<int32_t>(r.graphic.height * scale);
  WindowDesc* pad = trycreatewindowadr(width, height, 16);
  if (!pad || !pad->pixels || w <= 0 || h <= 0) {
    if (pad) removewindow(pad);
    return figure;
  }
  figure.assign(static_cast<size_t>(width) * height, -1);
  const GfxRect clip{MainView.viewLeft, MainView.viewTop, MainView.viewLeft + MainView.viewWidth,
                     MainView.viewTop + MainView.viewHeight};
  for (const uint16_t ground : {uint16_t{0x0821}, uint16_t{0xF7DE}}) {
    for (int32_t y = 0; y < height; ++y)
      std::fill_n(reinterpret_cast<uint16_t*>(pad->pixels + static_cast<size_t>(y) * pad->rowbytes), width, ground);
    GfxRect covered{-1, -1, -1, -1};
    GfxDrawScaledClipped(&r.graphic, pad, &covered, w, h, MainView.viewLeft + r.x, MainView.viewTop + r.y, &clip);
    for (int32_t y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(pad->pixels + static_cast<size_t>(y) * pad->rowbytes);
      for (int32_t x = 0; x < width; ++x)
        if (row[x] != ground) figure[static_cast<size_t>(y) * width + x] = row[x];
    }
  }
  removewindow(pad);
  return figure;
}

// On the program's thread: the pixels round the golfer's ball (its place on the screen, 12 pixels either way) that the
// round's view shows only while the ball is drawn: the view drawn with it and again with it hidden.
size_t BallPixelsShown() {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
  if (!p) return 0;
  TBallAnimation& ball = GolferBall(*p);
  const TGolfView& view = CurrentMainView ? *CurrentMainView : MainView;
  ScreenPointF at{};
  view.ProjectToScreenFloat(p->ball.position, &at);
  if (!(at.Z > 0.0f)) return 0;
  const int was = ball.hidden;
  wt::HostFrameData frames[2];
  for (int hidden : {0, 1}) {
    ball.SetHidden(hidden);
    InvalidateRoundView();
    PresentRoundFrame();
    if (!wt::HostFrame(&frames[hidden])) frames[hidden] = {};
  }
  ball.SetHidden(was);
  InvalidateRoundView();
  PresentRoundFrame();
  const wt::HostFrameData &shown = frames[0], &without = frames[1];
  if (shown.width == 0 || shown.width != without.width || shown.height != without.height) return 0;
  size_t pixels = 0;
  const int cx = static_cast<int>(std::lround(at.x)), cy = static_cast<int>(std::lround(at.y));
  for (int y = std::max(cy - 12, 0); y <= std::min(cy + 12, shown.height - 1); ++y)
    for (int x = std::max(cx - 12, 0); x <= std::min(cx + 12, shown.width - 1); ++x) {
      const size_t i = static_cast<size_t>(y) * shown.width + x;
      pixels += (shown.pixels[i] & 0xFFFFFF) != (without.pixels[i] & 0xFFFFFF);
    }
  return pixels;
}

// The golfer at address at each of `places` on `hole` (0-based), on the virtual clock through his stillness and a
// whole waggle: at each step the round's idle pass draws what changed (the golfer's new picture over the view it
// keeps, the water's waves, the interface), and the frame shown is held against the frame a full redraw shows at the
// same moment on the golfer's figure, drawn afresh from his record where he stands, but where the arc's pieces lie
// (drawn at their own pace). ROUNDUI_SHOTS=DIR keeps the first pair of frames that differ at each place. The findings,
// a line a place: "<place> placed <0/1> steps <n> over view <steps the golfer was drawn over the kept view> pictures
// <figure pictures seen> figure <pixels, the fewest of a step> differing <steps whose frames differ> pixels
// <differing pixels, all steps> ball <pixels of the ball at address>"; then he swings from the last place: "swing frames <shown while the shot's
// animations run> at address <of those with the figure at address drawn>".
std::string WaggleAgainstFullRedraws(BackEnd backEnd, int hole, const std::vector<AddressPlace>& places,
                                     const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> program = StartOnBackEnd(backEnd, demo, registry);
  TeeOff(*program, hole);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  Vector3 tee{};
  EXPECT_TRUE(OnProgramThread([&tee] {
    const TGame* g = CurrentGame();
    if (const TPlayer* p = g->players->GetPlayer(g->state.currentPlayer)) tee = p->ball.position;
  }));
  for (const AddressPlace& place : places) {
    int steps = 0, differing = 0;
    size_t pixels = 0, fewest = SIZE_MAX;
    uint32_t overView = 0;
    std::set<std::vector<uint32_t>> pictures;
    bool placed = false;
    size_t ball = 0;
    EXPECT_TRUE(OnProgramThread([&] {
      OnTheVirtualClock();
      placed = PutBallAt(place, tee);
      GolferEventHandler* golfer = InRound().golfer;
      if (!placed || !golfer) return;
      InvalidateRoundView();
      PresentRoundFrame();
      const uint32_t before = golfer->stepsOverView;
      // The arc's pieces (its ribbon, tag, landing markers and the putt's patch), drawn at their own pace.
      std::vector<MARect> arc;
      const auto addArc = [&arc] {
        if (const TargetingArcEventHandler* a = CurrentTargetingHandler) {
          arc.push_back(MARect{a->ribbonLeft, a->ribbonTop, a->ribbonRight, a->ribbonBottom});
          arc.push_back(MARect{a->tagLeft, a->tagTop, a->tagRight, a->tagBottom});
          arc.push_back(MARect{a->puttLeft, a->puttTop, a->puttRight, a->puttBottom});
        }
        for (const tagArrowStruct& m : LandingMarkers) arc.push_back(MARect{m.left, m.top, m.right, m.bottom});
      };
      // The stillness after the ball was placed, then a waggle, a step every 35 ms (half a picture of the waggle).
      for (; steps < 62; ++steps) {
        wt::AdvanceClock(35);
        arc.clear();
        addArc();
        Svc().round->InRoundOnIdle();
        addArc();
        wt::HostFrameData step, full;
        if (!wt::HostFrame(&step)) break;
        InvalidateRoundView();
        PresentRoundFrame();
        addArc();
        if (!wt::HostFrame(&full) || full.width != step.width || full.height != step.height) break;
        // The figure's pixels the full redraw shows, but where something stands in front of him (the pin) or the
        // arc's pieces lie.
        const std::vector<int32_t> figure = FigureDrawnAfresh(full.width, full.height);
        size_t here = 0, size = 0;
        std::vector<uint32_t> picture;
        for (size_t i = 0; i < figure.size(); ++i) {
          if (figure[i] < 0 || To565(full.pixels[i]) != figure[i]) continue;
          const int32_t x = static_cast<int32_t>(i % static_cast<size_t>(full.width)),
                        y = static_cast<int32_t>(i / static_cast<size_t>(full.width));
          if (std::any_of(arc.begin(), arc.end(), [x, y](const MARect& r) {
                return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
              }))
            continue;
          ++size;
          picture.push_back(full.pixels[i]);
          here += (step.pixels[i] & 0xFFFFFF) != (full.pixels[i] & 0xFFFFFF);
        }
        fewest = std::min(fewest, size);
        pictures.insert(picture);
        if (here == 0) continue;
        if (const char* dir = getenv("ROUNDUI_SHOTS"); dir && differing == 0) {
          const std::string name = std::string(dir) + "/waggle_" + std::to_string(hole + 1) + "_" + place.name;
          KeepFrame(step, name + "_step.ppm");
          KeepFrame(full, name + "_full.ppm");
        }
        ++differing;
        pixels += here;
      }
      overView = golfer->stepsOverView - before;
      ball = BallPixelsShown();
    }, 300000));
    log << place.name << " placed " << (placed ? 1 : 0) << " steps " << steps << " over view " << overView
        << " pictures " << pictures.size() << " figure " << (fewest == SIZE_MAX ? 0 : fewest) << " differing "
        << differing << " pixels " << pixels << " ball " << ball << "\n";
  }
  // Then he swings from the last place: while the shot's animations run the swing movie is the golfer, and the
  // figure at address is drawn in no frame shown.
  auto swingFrames = std::make_shared<std::atomic<int>>(0), atAddress = std::make_shared<std::atomic<int>>(0);
  wt::HostOnEveryPresent([swingFrames, atAddress](const wt::HostPresent&) {
    Vector3 from;
    const GolferEventHandler* golfer = InRound().golfer;
    if (!golfer || !ShotAnimationsFrom(&from)) return;
    ++*swingFrames;
    if (golfer->drawnRect.right > golfer->drawnRect.left) ++*atAddress;
  });
  EXPECT_TRUE(OnProgramThread([] { ScriptedSwing(11); }, kUntilDone));
  EXPECT_TRUE(RunClockFor(1500, 60000)) << "the swing's first second and a half";
  wt::HostOnEveryPresent(nullptr);
  log << "swing frames " << swingFrames->load() << " at address " << atAddress->load() << "\n";
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}

// Whether a pixel of the frame within two of (x, y) is the ball's white.
bool BallWhiteAt(const wt::HostFrameData& f, int x, int y) {
  for (int v = std::max(y - 2, 0); v <= std::min(y + 2, f.height - 1); ++v)
    for (int u = std::max(x - 2, 0); u <= std::min(x + 2, f.width - 1); ++u) {
      const uint32_t c = f.pixels[static_cast<size_t>(v) * f.width + u];
      const int r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
      if (std::min({r, g, b}) >= 0xB0 && std::max({r, g, b}) - std::min({r, g, b}) <= 0x28) return true;
    }
  return false;
}

// The golfer's swing or follow movie's present picture (a 16-bit one) where `view` puts it, held against the frame: of
// its opaque pixels on the screen, those whose colour the frame shows there (a palette of the picture's own may move
// a colour a little). Null counts for a movie not shown or a picture of another depth.
struct PictureSeen {
  int pixels = 0, matching = 0;
};
PictureSeen GolferPictureInFrame(TGolferAnimation& movie, TGolfView& view, const wt::HostFrameData& f) {
  PictureSeen seen;
  SceneSprite sprite;
  if (movie.done || !movie.FrameInView(&view, &sprite)) return seen;
  const uint8_t* entry = sprite.entry;
  if ((entry[0] & 0x80) || shapetypedepth(entry[0] & 0x7F) != 16) return seen;
  const float scale = sprite.scale;
  const float left = std::floor(sprite.x - static_cast<float>(shapecentrex(entry)) * scale);
  const float top = std::floor(sprite.y - static_cast<float>(shapecentrey(entry)) * scale);
  const int32_t w = shapewidth(entry), h = shapeheight(entry), rowBytes = shaperowbytes(entry);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint16_t c = shaperead16(shapepixels(entry) + static_cast<size_t>(y) * rowBytes + 2 * x);
      const int u = static_cast<int>(left + (static_cast<float>(x) + 0.5f) * scale);
      const int v = static_cast<int>(top + (static_cast<float>(y) + 0.5f) * scale);
      if (c == 0 || u < 0 || v < 0 || u >= f.width || v >= f.height) continue;
      ++seen.pixels;
      const uint32_t p = f.pixels[static_cast<size_t>(v) * f.width + u];
      const int dr = static_cast<int>((p >> 16) & 255) - static_cast<int>(((c >> 11) & 31) << 3);
      const int dg = static_cast<int>((p >> 8) & 255) - static_cast<int>(((c >> 5) & 63) << 2);
      const int db = static_cast<int>(p & 255) - static_cast<int>((c & 31) << 3);
      seen.matching += std::max({std::abs(dr), std::abs(dg), std::abs(db)}) <= 0x30;
    }
  return seen;
}

// From the tee of `hole` (0-based) on `backEnd` the golfer drives, the full-screen ball camera (a Main view choice of
// the Display settings) filming it, which a 3D card draws in the scene's own frames: of the frames shown while the
// shot's animations run, those while the ball flies in front of the frame's view and, of them, those with the ball's
// white where that view puts it; and those while the view is the golfer's own with his swing or follow movie
// standing in it, and of them, those that show most of his picture. ROUNDUI_SHOTS=DIR keeps every tenth. The
// findings: "drive frames <n> flying <n> ball <n> golfer <n> shown <n>".
std::string DriveSeenOnBackEnd(BackEnd backEnd, int hole, const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> program = StartOnBackEnd(backEnd, demo, registry);
  TeeOff(*program, hole);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  struct Seen {
    int frames = 0, flying = 0, ball = 0, golfer = 0, golferShown = 0;
  };
  auto seen = std::make_shared<Seen>();
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = CurrentGame()->players->GetPlayer(CurrentGame()->state.currentPlayer);
    p->viewChoices = (p->viewChoices & ~(0xFF000u | kViewOverheadBit)) | 0x30000u;
  }));
  wt::HostOnEveryPresent([seen](const wt::HostPresent& present) {
    Vector3 from;
    TGame* g = CurrentGame();
    TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
    if (!p || !ShotAnimationsFrom(&from)) return;
    const wt::HostFrameData& f = present.Frame();
    if (f.width == 0) return;
    const int n = seen->frames++;
    if (const char* dir = getenv("ROUNDUI_SHOTS"); dir && n % 10 == 0)
      KeepFrame(f, std::string(dir) + "/drive" + std::to_string(n) + ".ppm");
    TFullMovingCamera& camera = FullMovingCamera();
    TGolfView& view = camera.running && !camera.finished ? camera.camView
                      : CurrentMainView                  ? *CurrentMainView
                                                         : MainView;
    for (TGolferAnimation* movie : {&GolferSwing(*p), &GolferFollow(*p)})
      if (const PictureSeen golfer = GolferPictureInFrame(*movie, view, f); golfer.pixels > 500) {
        ++seen->golfer;
        seen->golferShown += golfer.matching * 2 > golfer.pixels;
      }
    const TBallAnimation& ball = GolferBall(*p);
    if (!ball.playing || ball.ball.Flag(kBallFlagGrounded)) return;
    ScreenPointF at{};
    view.ProjectToScreenFloat(ball.ball.position, &at);
    const int x = static_cast<int>(std::lround(at.x)), y = static_cast<int>(std::lround(at.y));
    if (!(at.Z > 1.0f) || x < view.viewLeft || y < view.viewTop || x >= view.viewLeft + view.viewWidth ||
        y >= view.viewTop + view.viewHeight)
      return;
    ++seen->flying;
    seen->ball += BallWhiteAt(f, x, y);
  });
  EXPECT_TRUE(OnProgramThread([] { ScriptedSwing(11); }, kUntilDone));
  wt::HostOnEveryPresent(nullptr);
  log << "drive frames " << seen->frames << " flying " << seen->flying << " ball " << seen->ball << " golfer "
      << seen->golfer << " shown " << seen->golferShown << "\n";
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}

// A demo installation reaching the back nine's first hole.
class TenHoleRoundTest : public ProgramRoundTest {
 protected:
  void SetUp() override { MakeDemo("roundui_ten", 10); }
};

// A demo installation reaching the pond's hole.
class PondRoundTest : public ProgramRoundTest {
 protected:
  void SetUp() override { MakeDemo("roundui_pond", kPondHole + 1); }
};

// What a palettised back end's tee shows (HoleOnTheCardsBackEnd's findings).
void ExpectPalettisedTee(int palettised, int sky, int grass, int trees, int black, long long keyed, long long pixels) {
  EXPECT_EQ(palettised, 1);
  EXPECT_GE(sky, 60) << "the sky above the skyline";
  EXPECT_GE(grass, 60) << "the grass before the tee";
  EXPECT_GE(trees, 40) << "the trees on both sides";
  EXPECT_EQ(black, 0) << "nothing black round the trees";
  EXPECT_EQ(keyed, 0) << "no key colour left in the picture";
  EXPECT_GT(pixels, 100000);
}

TEST_F(ProgramRoundTest, OnTheSoftwareModulesPalettisedBackEndTheHoleShowsSkyGrassAndTreesWithoutKeyColour) {
  const std::string log = RoundInChild("palettised", HoleOnThePalettisedBackEnd);
  std::printf("%s", log.c_str());
  int kind = -1, palettised = -1, sky = -1, grass = -1, trees = -1, black = -1;
  long long keyed = -1, pixels = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "kind %d palettised %d sky %d grass %d trees %d black %d keyed %lld of %lld",
                        &kind, &palettised, &sky, &grass, &trees, &black, &keyed, &pixels),
            8)
      << log;
  EXPECT_EQ(kind, 7) << "the card list's software-module card chooses back end 7";
  ExpectPalettisedTee(palettised, sky, grass, trees, black, keyed, pixels);
}

// A machine with a 3dfx board: the start-up finds no module for it and selects the built-in back end in driver slot 1,
// whose Glide calls go to the platform's Glide library; the practice hole (SEDGEFEN's second) is drawn through it
// with sky, grass and trees and no key colour left.
TEST_F(ThreeHoleRoundTest, OnA3dfxBoardTheBuiltInGlideBackEndDrawsTheSecondHoleWithSkyGrassAndTrees) {
  const std::string log = RoundInChild("glide", HoleOnThe3dfxBoard);
  std::printf("%s", log.c_str());
  int kind = -1, palettised = -1, sky = -1, grass = -1, trees = -1, black = -1, slot = -1, builtin = -1, hole = -1;
  long long keyed = -1, pixels = 0;
  char tag[8] = {};
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "kind %d palettised %d sky %d grass %d trees %d black %d keyed %lld of %lld slot %d builtin %d "
                        "tag %4s hole %d",
                        &kind, &palettised, &sky, &grass, &trees, &black, &keyed, &pixels, &slot, &builtin, tag, &hole),
            12)
      << log;
  EXPECT_EQ(kind, 1) << "the card list's 3dfx card chooses back end 1";
  EXPECT_EQ(slot, 1) << "driver slot 1";
  EXPECT_EQ(builtin, 1) << "no module bound: the built-in back end";
  EXPECT_STREQ(tag, "3DFX");
  EXPECT_EQ(hole, 2) << "SEDGEFEN's second hole";
  ExpectPalettisedTee(palettised, sky, grass, trees, black, keyed, pixels);
}

// The hole after the first on a 3D card, reached by the program's own flow, is drawn whole from its tee: the sky's
// picture above, textured ground below, the golfer at address and the pin with its cloth where the scene placed it.
TEST_F(ThreeHoleRoundTest, OnTheHardwareBackEndTheSecondHolesTeeShowsSkyGroundGolferAndPin) {
  WriteSoundSettings(0);
  const std::string log = RoundInChild("second_tee_d3d", SecondTeeOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int hole = 0, cloth = 0, cap = 0, flags = 0, golfers = 0;
  size_t rows = 0, colours = 0, groundColours = 0, green = 0;
  int32_t pinX = 0, pinY = 0;
  unsigned depth = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "hole %d sky rows %zu colours %zu ground colours %zu green %zu cap %d pin %d %d depth %u flag records %d golfer sprites %d cloth %d",
                        &hole, &rows, &colours, &groundColours, &green, &cap, &pinX, &pinY, &depth, &flags, &golfers,
                        &cloth),
            12)
      << log;
  EXPECT_EQ(hole, 2);
  EXPECT_GT(rows, 20u);
  EXPECT_GE(colours, 3u) << "the sky rows show the sky's picture";
  EXPECT_GT(groundColours, 40u) << "the ground is textured, not flat";
  EXPECT_GT(green, 50u) << "grass below the skyline";
  EXPECT_GT(cap, 2) << "the golfer at address";
  EXPECT_GT(pinX, 0);
  EXPECT_GT(pinY, 0);
  EXPECT_NE(depth, 0u) << "the scene drew the pin";
  EXPECT_EQ(flags, 1) << "one pin drawn";
  EXPECT_EQ(golfers, 1) << "one golfer drawn";
  EXPECT_EQ(cloth, 1) << "the cloth waves on the pole";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndThePinsClothWavesBehindNearerScenery) {
  const std::string log = RoundInChild("flag_d3d", FlagWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int listed = -1, tested = -1;
  unsigned long long pictures = 0, drawn = 0, covered = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "flag listed %d tested %d pictures %llu drawn %llu covered %llu", &listed, &tested,
                        &pictures, &drawn, &covered),
            5)
      << log;
  EXPECT_EQ(listed, 1) << "the cloth is on the list between shots";
  EXPECT_EQ(tested, 1) << "the cloth is tested against the depth values read back with the picture";
  EXPECT_GE(pictures, 2u) << "the cloth waves";
  EXPECT_GT(drawn, 0u);
  EXPECT_EQ(covered, 0u) << "no pixel of the cloth over nearer scenery";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndAFullRedrawShowsThePinsClothAtOnce) {
  const std::string log = RoundInChild("cloth_redraw_d3d", ClothAfterARedrawOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int listed = -1, moved = 0;
  unsigned long long pages = 0, drawn = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "cloth listed %d moved %d pages %llu drawn %llu", &listed, &moved, &pages, &drawn),
            4)
      << log;
  EXPECT_EQ(listed, 1) << "the cloth is on the list between shots";
  EXPECT_GT(moved, 60) << "the pole moved clear of where the cloth hung";
  EXPECT_EQ(pages, 1u) << "the redraw shows one page";
  EXPECT_GT(drawn, 0u) << "the page the redraw shows holds the cloth";
}

TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheAimingViewIsDrawnOnceAndShownWhole) {
  const std::string log = RoundInChild("redraw_d3d", RedrawWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  unsigned long long first = 0, then = 0, differing = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "redraw pages %llu then %llu differing %llu", &first, &then, &differing), 3) << log;
  EXPECT_EQ(first, 1u) << "the view asked for is shown once";
  EXPECT_EQ(then, 0u) << "nothing changed: the view is not drawn again";
  EXPECT_EQ(differing, 0u) << "the page shown holds the whole picture, the interface's parts over the view with it";
}

TEST_F(PondRoundTest, OnTheHardwareBackEndThePondMovesWhileTheGolferAims) {
  const std::string log = RoundInChild("pond", WaterWhileAimingOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int hole = -1;
  unsigned long long frames = 0, water = 0, ground = 0, arc = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "hole %d frames %llu water changed %llu ground changed %llu arc changed %llu", &hole,
                        &frames, &water, &ground, &arc),
            5)
      << log;
  EXPECT_EQ(hole, kPondHole);
  EXPECT_GE(frames, 2u) << "left alone, the program keeps showing the view while its water moves";
  EXPECT_GT(water, 200u) << "the pond's waves move";
  EXPECT_LT(ground, water / 4 + 200) << "the ground stands still";
  // The water's steps lay the translucent arc again over the water they put back, not over itself round it (laid
  // again over itself, the whole ribbon over the ground darkened step by step: some 2000 pixels); the pin's cloth
  // waves under the landing marker.
  EXPECT_LT(arc, 100u) << "the arc stands still over the ground";
}

// After a drive on the hardware back end the view holds behind the golfer: one golfer figure is seen there, the
// swing's last picture gone once the follow movie takes over.
TEST_F(ProgramRoundTest, OnTheHardwareBackEndTheViewBehindTheGolferShowsOneGolfer) {
  const std::string log = RoundInChild("hardwarebehind", DriveWatchedBehindTheGolferOnTheHardwareBackEnd);
  std::printf("%s", log.c_str());
  int frames = 0, atAddress = 0, widest = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "frames %d cap at address %d widest %d", &frames, &atAddress, &widest), 3) << log;
  EXPECT_GE(frames, 10) << "a golfer was seen";
  EXPECT_GT(atAddress, 4);
  // The cap turns with the swing by a pixel or two; a second cap, or a piece of one, lies a head's height away.
  EXPECT_LE(widest, atAddress + 4) << "one golfer figure in every frame";
}

// The golfer at address is drawn whole on every back end: each picture of his waggle, drawn over the kept view, is
// the picture a full redraw shows, where he was seen in pieces: on hole 7 (its pond behind the green) in the heavy
// rough by the green and on the green, on hole 10 at 46 yards, 3 feet and 13 inches. When he swings, the swing's
// movie is the golfer: the figure at address, placed in the swing's camera, stood below him through the swing. The
// ball at address is drawn, where a 3dfx board's cache kept no slot of the ball's picture's format.
class GolferAtAddressTest : public TenHoleRoundTest, public ::testing::WithParamInterface<std::tuple<BackEnd, int>> {};

TEST_P(GolferAtAddressTest, EachPictureOfTheWaggleIsTheGolferDrawnAfresh) {
  const BackEnd backEnd = std::get<0>(GetParam());
  const int hole = std::get<1>(GetParam());
  const std::vector<AddressPlace> places =
      hole == 6 ? std::vector<AddressPlace>{{"rough", AddressLie::HeavyRoughByTheGreen, 0.0f},
                                            {"green", AddressLie::OnTheGreen, 0.0f}}
                : std::vector<AddressPlace>{{"46y", AddressLie::ShortOfThePin, 46.0f},
                                            {"3ft", AddressLie::ShortOfThePin, 1.0f},
                                            {"13in", AddressLie::ShortOfThePin, 13.0f / 36.0f}};
  const std::string log = RoundInChild("waggle", [&](const std::string& demo, const std::string& registry) {
    return WaggleAgainstFullRedraws(backEnd, hole, places, demo, registry);
  });
  std::printf("%s", log.c_str());
  std::istringstream lines(log);
  std::string line;
  size_t seen = 0;
  unsigned long long mostBall = 0;
  while (std::getline(lines, line)) {
    int swingFrames = 0, atAddress = -1;
    if (std::sscanf(line.c_str(), "swing frames %d at address %d", &swingFrames, &atAddress) == 2) {
      EXPECT_GE(swingFrames, 3) << "the swing is seen";
      EXPECT_EQ(atAddress, 0) << "frames of the swing with the golfer at address drawn below him";
      continue;
    }
    char name[16] = {};
    int placed = 0, steps = 0, pictures = 0, differing = -1;
    unsigned overView = 0;
    unsigned long long figure = 0, pixels = 0, ball = 0;
    ASSERT_EQ(std::sscanf(line.c_str(),
                          "%15s placed %d steps %d over view %u pictures %d figure %llu differing %d pixels %llu ball %llu",
                          name, &placed, &steps, &overView, &pictures, &figure, &differing, &pixels, &ball),
              9)
        << line;
    ++seen;
    EXPECT_EQ(placed, 1) << name << ": the hole has the place";
    EXPECT_EQ(steps, 62) << name;
    EXPECT_GE(overView, 4u) << name << ": the waggle's pictures are drawn over the kept view";
    EXPECT_GE(pictures, 3) << name << ": the golfer waggles";
    EXPECT_GT(figure, 2000u) << name << ": the figure stands on the screen";
    EXPECT_EQ(differing, 0) << name << ": " << pixels << " pixels of the golfer unlike his picture drawn afresh";
    mostBall = std::max(mostBall, ball);
  }
  EXPECT_EQ(seen, places.size()) << log;
  // The golfer's figure may stand over his ball on a short putt, not at every place.
  EXPECT_GT(mostBall, 4u) << "the ball at address is drawn";
}

// From the tee the golfer is seen through his swing and the ball of his drive through its flight on every back end,
// where a 3dfx board's cache kept no slot of their pictures' format.
TEST_P(GolferAtAddressTest, TheDriveShowsTheBallFlying) {
  const BackEnd backEnd = std::get<0>(GetParam());
  const int hole = std::get<1>(GetParam());
  const std::string log = RoundInChild("drive", [&](const std::string& demo, const std::string& registry) {
    return DriveSeenOnBackEnd(backEnd, hole, demo, registry);
  });
  std::printf("%s", log.c_str());
  int frames = 0, flying = 0, ball = 0, golfer = 0, shown = 0;
  ASSERT_EQ(std::sscanf(log.c_str(), "drive frames %d flying %d ball %d golfer %d shown %d", &frames, &flying, &ball,
                        &golfer, &shown),
            5)
      << log;
  EXPECT_GT(frames, 20) << "the drive is seen";
  EXPECT_GT(flying, 10) << "the ball flies in front of the view";
  // The ground before the eye hides it at times (on the software back end the view stays behind the golfer).
  EXPECT_GT(ball, flying / 3) << "the ball is drawn in flight";
  EXPECT_GT(golfer, 5) << "the golfer swings in the view";
  EXPECT_GT(shown, golfer * 3 / 4) << "the golfer is drawn through his swing";
}

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, GolferAtAddressTest,
                         ::testing::Combine(::testing::Values(BackEnd::Software, BackEnd::Hardware, BackEnd::Glide),
                                            ::testing::Values(6, 9)),
                         [](const ::testing::TestParamInfo<std::tuple<BackEnd, int>>& info) {
                           const BackEnd b = std::get<0>(info.param);
                           const char* name = b == BackEnd::Software   ? "software"
                                              : b == BackEnd::Hardware ? "hardware"
                                                                       : "glide";
                           return std::string(name) + "_hole" + std::to_string(std::get<1>(info.param) + 1);
                         });

}  // namespace
