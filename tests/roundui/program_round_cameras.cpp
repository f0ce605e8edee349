// The real program's cameras and replays: the default replay, the five replay cameras, the full-screen and
// picture-in-picture cameras of the flight, the overhead view, and a flight on a slow screen.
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
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "frontend/calibration.h"
#include "frontend/cameradialogs.h"
#include "frontend/settingsdlg.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "platformlib/gfx/vortel.h"
#include "roundui/aftershot.h"
#include "roundui/gameui.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "roundui/shotresult.h"
#include "roundui/shotclock.h"
#include "roundui/targeting.h"
#include "roundui/tips.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/blimpcam.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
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

// The frames the person sees, looked at beside the program while it plays: `see` is handed each new frame found (the
// program may show several between two looks); one picture's memory serves them all.
class FrameCollector {
 public:
  explicit FrameCollector(std::function<void(const wt::HostFrameData&)> see)
      : thread_([this, see = std::move(see)] {
          uint64_t seen = wt::HostFrameCount();
          wt::HostFrameData data;
          while (collecting_.load()) {
            if (wt::HostFrameCount() != seen && wt::HostFrame(&data)) {
              seen = data.serial;
              see(data);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
        }) {}
  ~FrameCollector() { Stop(); }
  void Stop() {
    collecting_ = false;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> collecting_{true};
  std::thread thread_;
};

// Pages shown while the full-screen camera flies, and how many of them showed the golfer's own view instead of
// the camera's: the page's view is the main view as it stands when the page is flipped.
struct FlightPages {
  int shown = 0, golfers = 0;
};

FlightPages gFlightPages;

bool CameraFlies() {
  const TMountedMovingCamera& camera = FullMovingCamera();
  return ActiveMovingCamera == &camera && camera.running && !camera.finished && camera.framesDrawn > 0;
}

// Every picture put on the window during the flight, whichever route it took: the module's pages and any other
// present (the program's own display surface). One between pages shows the page it follows but for a small area
// (the pointer, a panel); the golfer's view, or any picture other than the camera's, must not show through.
struct FlightPresents {
  int pages = 0, others = 0, stale = 0;
  bool flipping = false;
  std::vector<uint32_t> page;  // the module's last page as the window showed it
};

FlightPresents gFlightPresents;

void SeeFlightPresent(const wt::HostFrameData& frame) {
  FlightPresents& p = gFlightPresents;
  if (p.flipping) p.page = frame.pixels;
  if (!CameraFlies()) return;
  if (p.flipping) {
    ++p.pages;
    return;
  }
  ++p.others;
  size_t differ = p.page.size() == frame.pixels.size() ? 0 : frame.pixels.size();
  for (size_t i = 0; i < p.page.size() && i < frame.pixels.size(); ++i) differ += p.page[i] != frame.pixels[i];
  if (differ * 50 > frame.pixels.size()) ++p.stale;  // more than a fiftieth of the screen is another picture
}

intptr_t CountFlightPage() {
  if (CameraFlies()) {
    ++gFlightPages.shown;
    const TGolfView& v = FullMovingCamera().camView;
    if (MainView.cameraX != v.cameraX || MainView.cameraZ != v.cameraZ || MainView.heading != v.heading)
      ++gFlightPages.golfers;
  }
  gFlightPresents.flipping = true;
  const intptr_t result = gModuleFlip ? gModuleFlip() : 0;
  gFlightPresents.flipping = false;
  return result;
}

// The person chooses a camera (`cameraChoice`, the Display settings' Main view and PIP words) and drives. With a
// picture-in-picture camera, while the ball flies the inset in its white frame shows the camera's picture over the
// view; a full-screen camera (on the hardware back end) carries the whole view. The camera moves with the shot.
// ROUNDUI_CAMERA_FRAMES=DIR keeps the shown frames of the flight there (cam<n>.ppm), to be looked at.
std::string DriveWithCamera(const std::string& demo, const std::string& registry, uint32_t cameraChoice,
                            bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  // The flight's pictures as the person sees them are looked at as each is shown, for the inset's white frame at its
  // four corners (a full-screen camera's rectangle is the whole screen, which no frame surrounds); with
  // ROUNDUI_CAMERA_FRAMES=DIR the first 400 a camera films are kept there.
  const bool inset = (cameraChoice & 0xF0000u) == 0;
  const char* dir = getenv("ROUNDUI_CAMERA_FRAMES");
  int withInset = 0;
  std::vector<wt::HostFrameData> kept;
  // The swing's presses on the virtual clock, so the drive's strength does not hang on how busy the machine is
  // (on real time a slow machine saw the presses late and drove short, or missed the meter: no camera ran); each poll
  // of the keys moves it 10 ms. The shot plays to the after-shot menu before the key press returns.
  MARect menu{};
  int kind = -1, drawn = 0;
  float moved = 0.0f;
  bool marker = false;
  int handedOver = 0, followFrame = 0, followFrames = 0;
  struct {
    int frames = 0, marked = 0, inView = 0, listed = 0;
  } insetGolfer;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    AdaPlays();
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->viewChoices = (p->viewChoices & ~(0xFF000u | kViewOverheadBit)) | cameraChoice;
    if (hardware && vortellive.pageflip && vortellive.pageflip != CountFlightPage) {
      gModuleFlip = vortellive.pageflip;
      vortellive.pageflip = CountFlightPage;
    }
    // Each pass of the playback takes 40 ms of the clock, as on a slower screen: the cameras are followed through
    // fewer pictures of the same flight.
    wt::HostOnEveryFrame([hardware, p, &insetGolfer, inset, dir, &withInset, &kept,
                          pass = ReplayFramesPresented](const wt::HostFrameData& f) mutable {
      if (hardware) SeeFlightPresent(f);
      const int32_t* r = PipMovingCamera().rect;
      if (inset && r[2] > r[0] && r[3] > r[1] && r[0] >= 0 && r[1] >= 0 && r[2] <= f.width && r[3] <= f.height) {
        const auto at = [&](int x, int y) { return To565(f.pixels[static_cast<size_t>(y) * f.width + x]); };
        withInset += at(r[0], r[1]) == 0xFFFF && at(r[2] - 1, r[3] - 1) == 0xFFFF && at(r[0], r[3] - 1) == 0xFFFF &&
                     at(r[2] - 1, r[1]) == 0xFFFF;
      }
      if (dir && kept.size() < 400 && (PipMovingCamera().running || FullMovingCamera().running)) kept.push_back(f);
      // The inset's own golfer, and whether the camera marked it to be dropped by the list when done.
      TGolferAnimation& own = GolferInsetSwing(*p);
      if (PipMovingCamera().running && InsetGolfer() == &own) {
        ++insetGolfer.frames;
        insetGolfer.marked += own.done;
        insetGolfer.inView += own.view == &PipMovingCamera().camView;
        insetGolfer.listed += [&own] {
          for (const TAnimationList::Entry& e : AnimationList().entries)
            if (e.animation == &own) return true;
          return false;
        }();
      }
      if (GetReplayPlaying() && ReplayFramesPresented != pass) Sleep(24);
      pass = ReplayFramesPresented;
    });
    wt::StartInputScript(ThreeClicks(1350, 2200), 10);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    wt::HostOnEveryFrame(nullptr);
    menu = AfterShotMenuArea();
    const TMountedMovingCamera& camera =
        (cameraChoice & 0xF0000u) ? static_cast<TMountedMovingCamera&>(FullMovingCamera()) : PipMovingCamera();
    kind = ActiveMovingCamera ? ActiveMovingCamera->kind : camera.kind;
    drawn = camera.framesDrawn;
    moved = std::hypot(camera.lastEye.x - camera.firstEye.x, camera.lastEye.y - camera.firstEye.y);
    marker = OverheadBallMarker().Shown();
    handedOver = GolferSwing(*p).handedOver;
    followFrame = GolferFollow(*p).frameCounter;
    followFrames = GolferFollow(*p).frameCount;
  }, 400000));
  EXPECT_GT(menu.right, menu.left) << "the shot played to its end";
  for (size_t n = 0; n < kept.size(); ++n) KeepFrame(kept[n], std::string(dir) + "/cam" + std::to_string(n) + ".ppm");
  log << "camera " << CameraKindName(kind) << " steps " << drawn << " moved " << static_cast<int>(moved) << " with inset "
      << withInset << " overhead marker " << marker << " flight pages " << gFlightPages.shown
      << " golfer's " << gFlightPages.golfers << " presents " << gFlightPresents.pages << " pages " << gFlightPresents.others
      << " others " << gFlightPresents.stale << " stale follow " << handedOver << " " << followFrame << "/"
      << followFrames << " inset golfer " << insetGolfer.frames << " marked " << insetGolfer.marked << " in view "
      << insetGolfer.inView << " listed " << insetGolfer.listed << "\n";
  EXPECT_GT(drawn, 10);
  // Once the flight had played out the golfer's follow movie took over in the follow view and played to its end; a
  // full-screen camera films the flight as the main view and keeps it.
  EXPECT_EQ(handedOver, inset ? 1 : 0);
  if (inset) {
    EXPECT_GT(followFrames, 1);
    EXPECT_EQ(followFrame, followFrames);
  }
  if (hardware && !inset) {
    // The camera owns the screen for its flight: no page between its frames shows the golfer's view.
    EXPECT_GT(gFlightPages.shown, 10);
    EXPECT_EQ(gFlightPages.golfers, 0) << "of " << gFlightPages.shown << " pages during the flight";
    // Nor does any other route put another picture on the window between the camera's pages.
    EXPECT_GT(gFlightPresents.pages, 10);
    EXPECT_EQ(gFlightPresents.stale, 0) << "of " << gFlightPresents.others << " presents between the pages";
  }
  if (inset) {
    EXPECT_GT(withInset, 5);
    // The inset draws a golfer of its own, placed in the camera's view and never run by the list.
    EXPECT_GT(insetGolfer.frames, 5);
    EXPECT_EQ(insetGolfer.inView, insetGolfer.frames);
    EXPECT_EQ(insetGolfer.listed, 0);
  }
  PressKey(VK_ESCAPE, 0x01);
  program.Close();
  return log.str();
}

size_t HashPixels(const std::vector<uint32_t>& pixels) {
  size_t h = 1469598103934665603ull;
  for (uint32_t c : pixels) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The person's own Display choices (no PIP, the Main view's default), a drive struck with three presses of the
// space bar once the aim is drawn, and the after-shot menu up.
void DriveFromTheTeeToTheMenu() {
  EXPECT_TRUE(OnProgramThread([] {
    if (TPlayer* p = GolferToPlay()) p->viewChoices &= ~0xFF000u;
  }));
  EXPECT_TRUE(WaitUntil([] {
    bool drawn = false;
    OnProgramThread([&] { drawn = CurrentTargetingHandler && CurrentTargetingHandler->drawn; });
    return drawn;
  }));
  for (int press = 0; press < 3; ++press) {
    PressKey(VK_SPACE, 0x39);
    std::this_thread::sleep_for(std::chrono::milliseconds(press == 0 ? 550 : 450));
  }
  EXPECT_TRUE(WaitUntil(MenuUp, 60000));
}

// In software, a drive from the tee to the after-shot menu; then `look` on the program's thread with the golfer who
// drove and the log, whose text is returned.
std::string AfterASoftwareDrive(const std::string& demo, const std::string& registry,
                                const std::function<void(TPlayer&, std::ostream&)>& look) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, false);
  DriveFromTheTeeToTheMenu();
  EXPECT_TRUE(OnProgramThread(
      [&log, &look] {
        if (TPlayer* p = GolferToPlay()) look(*p, log);
      },
      120000));
  EXPECT_EQ(running->Close(), 0);
  return log.str();
}

// On the program's thread: the shot replayed from the camera list's row `camera` on the virtual clock, `watch`
// seeing every picture shown meanwhile.
void ReplayWatched(int camera, std::function<void(const wt::HostPresent&)> watch) {
  wt::HostOnEveryPresent(std::move(watch));
  if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
  OnReplayCameraChoice(camera);
  wt::HostOnEveryPresent(nullptr);
}

// In software, after a drive, the Default replay (the golfer's own camera) starts from behind the tee: the golfer
// swings there in the replay's pictures, not behind the eye of the view the finished shot left.
std::string DefaultReplayInSoftware(const std::string& demo, const std::string& registry) {
  return AfterASoftwareDrive(demo, registry, [](TPlayer& p, std::ostream& log) {
    int frames = 0, inView = 0, behind = 0, largest = 0;
    ReplayWatched(0, [&](const wt::HostPresent& present) {
      const TGolferAnimation& swing = GolferSwing(p);
      if (!ListedAnimation(&swing)) return;
      ++frames;
      if (swing.behindEye) ++behind;
      const GfxRect r = AnimLastDrawn(&swing.player);
      const int area = (r.right - r.left) * (r.bottom - r.top);
      if (area > 0 && r.left < present.Width() && r.right > 0 && r.top < present.Height() && r.bottom > 0) ++inView;
      largest = std::max(largest, area);
    });
    log << "swing frames " << frames << " in view " << inView << " behind eye " << behind << " largest " << largest
        << "\n";
  });
}

// In software, a drive replayed from the camera list's "Ball-cam": the camera follows low behind the ball, and in
// every picture shown while the ball rolls or lies on the ground, or is low in the air (its bounces, and its last
// unit of height before it lands), its sprite is drawn whole (most of its pixels the ball's white), not hidden by the
// ground under it. The findings: "ball camera passes <n> other camera <n> on the ground <n> drawn whole <n> low in
// the air <n> drawn whole <n>".
std::string BallCamReplayInSoftware(const std::string& demo, const std::string& registry) {
  return AfterASoftwareDrive(demo, registry, [](TPlayer& p, std::ostream& log) {
    int passes = 0, other = 0, grounded = 0, whole = 0, low = 0, lowWhole = 0;
    wt::HostFrameData last;  // the last picture of the ball at rest, kept to be looked at
    ReplayWatched(1, [&](const wt::HostPresent& present) {
      const TMountedMovingCamera* c = ActiveMovingCamera;
      if (!c || !c->running) return;
      ++passes;
      if (c->kind != kFullBallCam) ++other;
      const TBallAnimation& b = GolferBall(p);
      const TBallAnimation::SpriteRecord& sprite = b.sprites[TBallAnimation::kBall];
      if (!b.playing || !sprite.saved) return;
      const Vector3& at = b.ball.position;
      const bool onGround = b.ball.Flag(kBallFlagGrounded) != 0;
      const float ground = GetTerrainHeight(at.x, at.y);
      if (!onGround && (ground == kHeightOutside || at.z - ground >= 1.0f)) return;
      const wt::HostFrameData& f = present.Frame();
      const MARect& r = sprite.rect;
      int white = 0, area = 0;
      for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, f.height); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, f.width); ++x, ++area)
          white += To565(f.pixels[static_cast<size_t>(y) * f.width + x]) >= 0xC000;
      if (area == 0) return;
      if (!onGround) {
        ++low;
        lowWhole += white * 2 >= area;
        return;
      }
      ++grounded;
      if (white * 2 >= area) ++whole;
      last = f;
    });
    if (!last.pixels.empty()) KeepShot("ballcam_sw_at_rest", last.width, last.height, last.pixels);
    log << "ball camera passes " << passes << " other camera " << other << " on the ground " << grounded
        << " drawn whole " << whole << " low in the air " << low << " drawn whole " << lowWhole << "\n";
  });
}

// In software, a drive replayed from the camera list's "Tower-cam" to its end, each picture taking `pictureMs` of the
// clock (0: none, as drawing on the virtual clock; more: a slow screen, the camera followed through fewer pictures of
// the same flight): the picture of each pass, and where the ball stands in it (its position projected into the main
// view the picture shows, and whether its sprite was placed there). The findings: the camera's mount kinds and where
// the shot ended beside the pin ("mounts <kinds> end <x> <y> pin <x> <y>"); one line "pass <n> camera <running>
// <finished> ball <x> <y> sprite <0/1> moving <0/1>" for each of the last passes; one "out <n> ..." line, with the
// clock, the flight's fraction and the ball's place, for each of the first passes that lost the ball; then
// "tower passes <n> in view <n> at rest <n> in view <n>".
std::string TowerCamReplayInSoftware(const std::string& demo, const std::string& registry, uint32_t pictureMs) {
  return AfterASoftwareDrive(demo, registry, [pictureMs](TPlayer& p, std::ostream& log) {
    struct Pass {
      int running = 0, finished = 0, sprite = 0, moving = 0;
      float x = 0.0f, y = 0.0f, depth = 0.0f, fraction = 0.0f;
      uint32_t now = 0;
      Vector3 ball{};
    };
    std::vector<Pass> passes;
    int width = 0, height = 0;
    std::ostringstream shot;  // the camera's mounts and the shot's end beside the pin, as the first pass has them
    ReplayWatched(3, [&](const wt::HostPresent& present) {
      const TBallAnimation& b = GolferBall(p);
      const TMountedMovingCamera* c = ActiveMovingCamera;
      if (passes.empty()) {
        const CameraShot& s = CurrentCameraShot();
        shot << "mounts";
        if (c && c->run.list)
          for (int i = 0; i < c->run.list->initialCount; ++i)
            shot << " " << (c->run.list->mounts[i] ? c->run.list->mounts[i]->GetKind() : -1);
        shot << " end " << s.final.x << " " << s.final.y << " pin " << s.goal.x << " " << s.goal.y << "\n";
      }
      Pass pass;
      pass.running = c && c->running;
      pass.finished = c && c->finished;
      pass.sprite = b.sprites[TBallAnimation::kBall].saved;
      pass.moving = b.playing && b.ball.Flag(kBallFlagMoving);
      ScreenPointF at;
      if (CurrentMainView) CurrentMainView->ProjectToScreenFloat(b.ball.position, &at);
      pass.x = at.x, pass.y = at.y, pass.depth = at.Z;
      pass.now = timeGetTime();
      pass.fraction = CurrentCameraShot().fraction;
      pass.ball = b.ball.position;
      width = present.Width(), height = present.Height();
      passes.push_back(pass);
      if (pictureMs) Sleep(pictureMs);
    });
    log << shot.str();
    int inView = 0, resting = 0, restingInView = 0, told = 0;
    for (size_t n = 0; n < passes.size(); ++n) {
      const Pass& q = passes[n];
      const bool in = q.sprite && q.x >= 0.0f && q.x < width && q.y >= 0.0f && q.y < height;
      inView += in;
      if (!q.moving) resting += 1, restingInView += in;
      if (n + 12 >= passes.size())
        log << "pass " << n << " camera " << q.running << " " << q.finished << " ball " << q.x << " " << q.y
            << " sprite " << q.sprite << " moving " << q.moving << "\n";
      if (!in && told++ < 40)
        log << "out " << n << " camera " << q.running << " " << q.finished << " at " << q.now << " fraction "
            << q.fraction << " ball " << q.ball.x << " " << q.ball.y << " " << q.ball.z << " shown at " << q.x << " "
            << q.y << " depth " << q.depth << " sprite " << q.sprite << " moving " << q.moving << "\n";
    }
    log << "tower passes " << passes.size() << " in view " << inView << " at rest " << resting << " in view "
        << restingInView << "\n";
  });
}

// A drive played with the keys, then its replay from each of the five cameras of the after-shot menu's camera
// list, on the software or the 3D card's back end: the first frame of each replay (what the person sees as it
// starts) differs from camera to camera. Then the automatic replay, which a key press ends long before the flight has
// played out.
std::string ReplaysByCamera(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  DriveFromTheTeeToTheMenu();
  // A drive can be followed by every camera: none of the list is greyed.
  std::string cameras;
  EXPECT_TRUE(OnProgramThread([&cameras] { cameras = AfterShotCameraRows(); }));
  log << "camera list: " << cameras << "\n";
  EXPECT_EQ(cameras, "Default, Ball-cam, Rev. Ball-cam, Tower-cam, Gallery-cam");
  struct Seen {
    std::vector<uint32_t> first, later;
    int width = 0, height = 0;
    uint32_t passes = 0;
  };
  // Each replay is asked for as the menu asks: from the camera list, or the automatic one from the menu. Both end
  // at a key: one is pressed once `keyAt` frames are shown (0: none), Shift or the space bar.
  const auto replay = [](int camera, bool automatic, uint32_t keyAt, bool space = false) {
    auto seen = std::make_shared<Seen>();
    std::atomic<uint32_t> progress{0};
    std::atomic<bool> done{false};
    std::thread presser([&] {
      while (keyAt && !done && progress < keyAt) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (keyAt && !done) {
        if (space) PressKey(VK_SPACE, 0x39);
        else PressKey(VK_SHIFT, 0x2A);
      }
    });
    EXPECT_TRUE(OnProgramThread(
        [&] {
          const uint32_t base = ReplayFramesPresented;
          // The last picture shown in a pass of the replay is that pass's frame.
          wt::HostOnEveryPresent([&, base](const wt::HostPresent& present) {
            const uint32_t pass = ReplayFramesPresented - base;
            progress = pass;
            seen->width = present.Width(), seen->height = present.Height();
            if (pass == 0) seen->first = present.Frame().pixels;
            if (pass == 25) seen->later = present.Frame().pixels;
          });
          // The replay follows the clock, which then moves only by the frames' waits: the same frames however
          // fast the machine.
          if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
          if (automatic) RunAfterShotChoice(kChoiceAutoReplay);
          else OnReplayCameraChoice(camera);
          wt::HostOnEveryPresent(nullptr);
          seen->passes = ReplayFramesPresented - base;
        },
        120000));
    done = true;
    presser.join();
    return seen;
  };
  std::vector<size_t> firsts;
  uint32_t fullLength = 0;  // the first replay's, cut at the same frame
  for (int camera = 0; camera < 5; ++camera) {
    // Each is cut short once the frame kept for a look is shown (a 3D card's pictures are slow to make here).
    const auto seen = replay(camera, false, 27);
    log << "camera " << camera << ": " << seen->passes << " replay frames\n";
    EXPECT_GT(seen->passes, 25u) << camera;
    if (camera == 0) fullLength = seen->passes;
    if (seen->first.empty()) continue;
    firsts.push_back(HashPixels(seen->first));
    KeepShot("replay_camera" + std::to_string(camera) + "_first", seen->width, seen->height, seen->first);
    KeepShot("replay_camera" + std::to_string(camera) + "_later", seen->width, seen->height, seen->later);
  }
  std::vector<size_t> distinct = firsts;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  log << "distinct first frames " << distinct.size() << "\n";
  EXPECT_EQ(distinct.size(), 5u) << "each camera films the flight its own way";
  // The space bar, which also chooses from the menu: the press that ends the replay chooses nothing there.
  const auto automatic = replay(0, true, 5, true);
  log << "auto replay: " << automatic->passes << " of " << fullLength << " frames\n";
  EXPECT_LT(automatic->passes, fullLength / 2) << "a key ends the automatic replay";
  // (what the press left in the queue is served before this)
  EXPECT_TRUE(OnProgramThread([] {}));
  EXPECT_TRUE(MenuUp()) << "the menu is back after the replays";
  std::ifstream programLog(demo + "/" + kLogFileName);
  for (std::string line; std::getline(programLog, line);)
    if (line.find("Replay camera") != std::string::npos || line.find("Camera:") != std::string::npos ||
        line.find("Render back end") != std::string::npos)
      log << line << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A drive watched on a slow screen: every picture put on the window while the shot plays back takes 150 ms of the
// clock. The flight is played by the clock, not by the pictures: it lasts as long as the recording, the ball moving
// on by a slow picture's time from one picture to the next, and the golfer's finish is not held beyond it. The
// flight's 10th and 20th pictures are kept (ROUNDUI_SHOTS) to be looked at.
struct ShotPicture {
  uint32_t now = 0;
  bool flying = false, landed = false;
  Vector3 ball{};
};

std::vector<ShotPicture> gShotPictures;

std::vector<wt::HostFrameData> gFlightShots;

std::string DriveOnASlowScreen(const std::string& demo, const std::string& registry, bool hardware, uint32_t viewChoices) {
  std::ostringstream log;
  auto program = TeeOffOn(demo, registry, hardware);
  uint32_t duration = 0;
  gShotPictures.clear();
  gFlightShots.clear();
  EXPECT_TRUE(OnProgramThread(
      [&] {
        AdaPlays();
        TPlayer* p = CurrentGame()->players->GetPlayer(0);
        p->viewChoices = viewChoices;
        wt::UseVirtualClock(true, timeGetTime());
        wt::SetVirtualWaitGrace(0);
        Svc().scene->SeedRandom15(7);
        wt::HostOnEveryPresent([p](const wt::HostPresent& present) {
          if (!GetReplayPlaying()) return;
          const TBallAnimation& b = GolferBall(*p);
          gShotPictures.push_back({timeGetTime(), b.playing != 0, b.landed != 0, b.ball.position});
          if (b.playing && gFlightShots.size() < 40) gFlightShots.push_back(present.Frame());
          Sleep(150);
        });
        wt::StartInputScript(ThreeClicks(1350, 2200), 1);
        Svc().round->InRoundOnKeyPress(' ');
        wt::StopInputScript();
        wt::HostOnEveryPresent(nullptr);
        duration = GetReplayDuration();
      },
      240000));
  uint32_t first = 0, last = 0;
  int flying = 0;
  for (const ShotPicture& s : gShotPictures) {
    if (!s.flying) continue;
    if (flying++ == 0) first = s.now;
    last = s.now;
  }
  log << "flight " << duration << " ms shown over " << last - first << " ms in " << flying << " pictures\n";
  EXPECT_GT(duration, 3000u) << "a drive";
  EXPECT_GE(flying, 10);
  // The last picture of the flight comes less than one slow picture (and the shortest frame) before its end.
  EXPECT_LE(last - first, duration + 50);
  EXPECT_GE(last - first + 150 + 16 + 50, duration);
  EXPECT_LT(flying * 150, static_cast<int>(duration) + 400) << "a slow picture moves the ball on by its time";
  // Half way the ball is in the air, far from where it was struck.
  const ShotPicture* half = nullptr;
  for (const ShotPicture& s : gShotPictures)
    if (s.flying && s.now - first >= duration / 2 && !half) half = &s;
  if (half) log << "half way " << half->ball.x << " " << half->ball.y << " " << half->ball.z << "\n";
  for (size_t at : {gFlightShots.size() / 4, gFlightShots.size() / 2})
    if (at < gFlightShots.size())
      KeepShot(std::string(hardware ? "d3d" : "sw") + "_flight_" + std::to_string(at), gFlightShots[at].width,
               gFlightShots[at].height, gFlightShots[at].pixels);
  EXPECT_EQ(program->Close(), 0);
  return log.str();
}

TEST_F(ProgramRoundTest, InSoftwareTheDefaultReplayShowsTheGolferSwingingOnTheTee) {
  const std::string log = RoundInChild("defaultreplay", DefaultReplayInSoftware);
  std::printf("%s", log.c_str());
  int frames = -1, inView = -1, behind = -1, largest = -1;
  ASSERT_EQ(std::sscanf(log.c_str(), "swing frames %d in view %d behind eye %d largest %d", &frames, &inView, &behind,
                        &largest),
            4)
      << log;
  EXPECT_GT(frames, 5);
  EXPECT_EQ(behind, 0) << "the swing stands before the replay's eye";
  EXPECT_GT(inView, frames / 2) << "the golfer is drawn in the replay's pictures";
  EXPECT_GT(largest, 400) << "a figure, not a speck";
}

TEST_F(ProgramRoundTest, TheFiveReplayCamerasFilmTheFlightEachItsOwnWay) {
  // Software first: the 3D card's registry stays for the starts after it.
  for (const bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "replays_d3d" : "replays_sw",
                                         [hardware](const std::string& demo, const std::string& registry) {
                                           return ReplaysByCamera(demo, registry, hardware);
                                         });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find("distinct first frames 5"), std::string::npos) << (hardware ? "3D card\n" : "software\n") << log;
    if (!hardware) EXPECT_NE(log.find("Render back end: software"), std::string::npos) << log;
  }
}

TEST_F(ProgramRoundTest, InSoftwareTheBallCamerasReplayDrawsTheBallWholeOnTheGround) {
  const std::string log = RoundInChild("ballcamsw", BallCamReplayInSoftware);
  std::printf("%s", log.c_str());
  int passes = 0, other = -1, grounded = 0, whole = -1, low = 0, lowWhole = -1;
  ASSERT_EQ(std::sscanf(log.c_str(),
                        "ball camera passes %d other camera %d on the ground %d drawn whole %d low in the air %d drawn "
                        "whole %d",
                        &passes, &other, &grounded, &whole, &low, &lowWhole),
            6)
      << log;
  EXPECT_GT(passes, 20) << "the ball camera did not film the replay";
  EXPECT_EQ(other, 0) << "the Ball-cam row is the ball camera from behind";
  EXPECT_GT(grounded, 10) << "the ball was not seen rolling";
  EXPECT_EQ(whole, grounded) << "the ground hid the ball lying on it";
  EXPECT_GT(low, 3) << "the ball was not seen coming down and bouncing";
  EXPECT_EQ(lowWhole, low) << "the ground hid the ball just above it";
}

// The tower camera stands beyond where the ball comes to rest and keeps it in its picture to the replay's end: on a
// screen as quick as the replay's beat, and on a slow one whose every picture takes 150 ms of the clock (a camera that
// moved by pictures rather than by the clock would lag behind the ball there).
TEST_F(ProgramRoundTest, InSoftwareTheTowerCamerasReplayKeepsTheBallInViewToItsEnd) {
  for (const uint32_t pictureMs : {0u, 150u}) {
    const std::string log = RoundInChild("towercamsw" + std::to_string(pictureMs),
                                         [pictureMs](const std::string& demo, const std::string& registry) {
                                           return TowerCamReplayInSoftware(demo, registry, pictureMs);
                                         });
    std::printf("%s", log.c_str());
    const size_t at = log.find("tower passes ");
    ASSERT_NE(at, std::string::npos) << log;
    int passes = 0, inView = -1, resting = 0, restingInView = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "tower passes %d in view %d at rest %d in view %d", &passes, &inView,
                          &resting, &restingInView),
              4)
        << log;
    // Even the slow screen shows a drive's flight in more than twenty pictures.
    EXPECT_GT(passes, 20) << pictureMs << " ms a picture";
    EXPECT_EQ(inView, passes) << pictureMs << " ms a picture";
    EXPECT_EQ(restingInView, resting) << pictureMs << " ms a picture";
  }
}

// The person turns the overhead view on in Display settings and drives: the view (its dark frame at the corners of
// its rectangle) is on the screen while aiming, with the shot line from the ball, and stays there through the
// flight with the ball's track growing. The findings: "overhead aiming <0/1> line <0/1> flight frames <n> with
// overhead <n> track <points> draws <n>".
std::string DriveWithOverhead(const std::string& demo, const std::string& registry, bool hardware) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, hardware);
  RunningProgram& program = *running;
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->viewChoices &= ~(0xFF000u | kViewOverheadBit);
  }));
  const auto overheadRow = [] {
    auto row = std::make_shared<std::atomic<int>>(-1);
    OnProgramThread([row] { *row = LayoutDialog() ? LayoutDialog()->rows[CScreenLayoutDialog::kOverhead]->GetIndex() : -1; }, 2000);
    return row->load();
  };
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(0)); }, 1000);
  int row = -1;
  EXPECT_TRUE(WaitUntil([&] { return (row = overheadRow()) >= 0; }));
  EXPECT_EQ(row, 0);
  EXPECT_TRUE(OnProgramThread([] {
    if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->rows[CScreenLayoutDialog::kOverhead]);
  }));
  EXPECT_TRUE(WaitUntil([&] { return overheadRow() == 1; }));
  const uint64_t before = wt::HostFrameCount();
  EXPECT_TRUE(OnProgramThread([] {
    if (CScreenLayoutDialog* dialog = LayoutDialog()) ClickCentre(*dialog->buttons[CScreenLayoutDialog::kOk]);
  }));
  EXPECT_TRUE(WaitUntil([&] { return overheadRow() < 0; }));
  // The round draws the view once the dialog has gone (on a loaded machine some frames later).
  MARect rect{};
  EXPECT_TRUE(WaitUntil([&] {
    uint32_t draws = 0;
    OnProgramThread([&] {
      rect = Overhead().Rect();
      draws = Overhead().DrawCount();
    });
    return draws > 0;
  }));
  const uint64_t drawn = wt::HostFrameCount();
  WaitUntil([&] { return wt::HostFrameCount() > std::max(before, drawn) + 1; });
  const char* dir = getenv("ROUNDUI_OVERHEAD_FRAMES");
  const auto keep = [&](const wt::HostFrameData& f, const std::string& name) {
    if (dir) KeepFrame(f, std::string(dir) + "/" + name + ".ppm");
  };
  // The view's frame colour at its four corners; the shot line's colour somewhere inside.
  constexpr uint16_t kFrameColour = 0x1082, kLineColour = 0xFF68;
  const auto shows = [&](const wt::HostFrameData& f) {
    if (rect.right <= rect.left || rect.right > f.width || rect.bottom > f.height) return false;
    const auto at = [&](int x, int y) { return To565(f.pixels[static_cast<size_t>(y) * f.width + x]); };
    return at(rect.left, rect.top) == kFrameColour && at(rect.right - 1, rect.bottom - 1) == kFrameColour &&
           at(rect.left, rect.bottom - 1) == kFrameColour && at(rect.right - 1, rect.top) == kFrameColour;
  };
  const auto lineShown = [&](const wt::HostFrameData& f) {
    int n = 0;
    for (int y = rect.top; y < rect.bottom && y < f.height; ++y)
      for (int x = rect.left; x < rect.right && x < f.width; ++x) n += To565(f.pixels[static_cast<size_t>(y) * f.width + x]) == kLineColour;
    return n > 3;
  };
  wt::HostFrameData aiming;
  bool aimingShown = false, lineOn = false;
  if (wt::HostFrame(&aiming)) {
    aimingShown = shows(aiming);
    lineOn = lineShown(aiming);
    keep(aiming, "aiming");
  }
  // An aim turned until its marker stands where the view shows the map: the marker, the ribbon and the aim's text
  // box keep out of the map, and so does a result banner; the map's pixels stay as it drew them. A dialog over the
  // round keeps the map off it.
  EXPECT_TRUE(OnProgramThread([&] {
    TargetingArcEventHandler* h = CurrentTargetingHandler;
    ImageRecord* screen = DrawnImage();
    ASSERT_TRUE(h && InRound().overhead && screen && screen->window && screen->window->depth == 16);
    const MARect map = Overhead().Rect();
    const auto under = [&] {
      std::vector<uint16_t> px;
      for (int32_t y = map.top; y < map.bottom; ++y)
        for (int32_t x = map.left; x < map.right; ++x)
          px.push_back(reinterpret_cast<const uint16_t*>(screen->window->pixels + y * screen->window->rowbytes)[x]);
      return px;
    };
    const auto inMap = [&](int32_t x, int32_t y) { return x >= map.left && x < map.right && y >= map.top && y < map.bottom; };
    const Vector3 aim = AimPoint;
    bool over = false;
    for (int turn = 0; turn < 120 && !over; ++turn) {
      RotateAimByPixels(h, -22);
      UpdateTargeting(h, 0, 0, 0, 0);
      const tagArrowStruct& m = LandingMarkers[1].kind ? LandingMarkers[1] : LandingMarkers[0];
      over = inMap(m.x, m.y - 5);
    }
    ASSERT_TRUE(over) << "no aim put the marker over the map";
    InRound().overhead->Draw(0);
    const std::vector<uint16_t> mapDrawn = under();
    h->ArcDelayedRedrawTime = timeGetTime() + 60000;
    h->Draw(0);
    EXPECT_TRUE(under() == mapDrawn) << "the arc or its text box drawn over the map";
    EXPECT_TRUE(h->tagLeft >= map.right || h->tagRight <= map.left || h->tagTop >= map.bottom || h->tagBottom <= map.top)
        << "the text box " << h->tagLeft << "," << h->tagTop << " under the map";
    ShowResultBanner("242y to hole");
    EXPECT_TRUE(under() == mapDrawn) << "the result banner under the map";
    EraseResultBanners();
    // Nor is the map drawn over a dialog the round opens (the comment of a saved shot).
    const uint32_t draws = Overhead().DrawCount();
    CurrentGame()->dialogRunning = 1;
    Overhead().Draw(CurrentGame(), 1);
    EXPECT_EQ(Overhead().DrawCount(), draws) << "the map drawn over a dialog";
    CurrentGame()->dialogRunning = 0;
    h->ArcDelayedRedrawTime = 0;
    AimPoint = aim;
    UpdateTargeting(h, 0, 0, 0, 1);
  }));
  size_t flightFrames = 0;
  int withOverhead = 0;
  wt::HostFrameData last;
  FrameCollector collector([&](const wt::HostFrameData& f) {
    withOverhead += shows(f);
    if (flightFrames % 20 == 10) keep(f, "flight" + std::to_string(flightFrames));
    ++flightFrames;
    if (dir) last = f;
  });
  size_t track = 0;
  uint32_t draws = 0;
  EXPECT_TRUE(OnProgramThread([&] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    const uint32_t drawsBefore = Overhead().DrawCount();
    wt::StartInputScript(ThreeClicks(1350, 2200), 10);
    Svc().round->InRoundOnKeyPress(' ');
    wt::StopInputScript();
    track = Overhead().TrackPoints();
    draws = Overhead().DrawCount() - drawsBefore;
  }, 400000));
  collector.Stop();
  if (flightFrames) keep(last, "after");
  log << "overhead aiming " << aimingShown << " line " << lineOn << " flight frames " << flightFrames << " with overhead "
      << withOverhead << " track " << track << " draws " << draws << "\n";
  PressKey(VK_ESCAPE, 0x01);
  program.Close();
  return log.str();
}

// Drives once with each camera word in a round of its own; the camera of the kind named runs, and a moving one
// goes down the hole with the ball. A word with the Overhead option gives the overhead view the blimp's ball marker.
struct CameraCase {
  uint32_t word;
  const char* kind;
  bool moves;
  // The inset's mount sees the golfer from the inset's side: the camera marked the inset's golfer to be dropped
  // when done.
  bool marksInsetGolfer = false;
};

void ExpectCamerasFollowTheDrive(ProgramRoundTest& test, std::initializer_list<CameraCase> cases, bool hardware) {
  for (const CameraCase& c : cases) {
    const std::string log = test.RoundInChild(
        (hardware ? "full" : "camera") + std::to_string(c.word),
        [&](const std::string& d, const std::string& r) { return DriveWithCamera(d, r, c.word, hardware); });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find(std::string("camera ") + c.kind + " "), std::string::npos) << log;
    const size_t at = log.find(" moved ");
    ASSERT_NE(at, std::string::npos) << log;
    const int moved = std::atoi(log.c_str() + at + 7);
    if (c.moves) {
      EXPECT_GT(moved, 30) << "the ball camera went down the hole with the ball";
    }
    EXPECT_NE(log.find(std::string("overhead marker ") + ((c.word & kViewOverheadBit) ? "1" : "0")), std::string::npos)
        << log;
    const size_t marked = log.find(" marked ");
    ASSERT_NE(marked, std::string::npos) << log;
    if (c.marksInsetGolfer) {
      EXPECT_GT(std::atoi(log.c_str() + marked + 8), 5) << log;
    } else {
      EXPECT_EQ(std::atoi(log.c_str() + marked + 8), 0) << log;
    }
  }
}

// On the hardware back end a full-screen camera chosen as the Main view becomes the round's view for the flight.
TEST_F(ProgramRoundTest, AFullScreenCameraOnTheHardwareBackEndFollowsTheDrive) {
  ExpectCamerasFollowTheDrive(*this, {{0x30000, "kFullBallCam", true}, {0x50000, "kFullTowerCam", false}}, true);
}

TEST_F(ProgramRoundTest, APipCameraChosenInDisplaySettingsFollowsTheDrive) {
  ExpectCamerasFollowTheDrive(*this, {{0x2000 | kViewOverheadBit, "kPipBallCam", true}, {0x4000, "kPipTowerCam", false, true}}, false);
}

// With a 3D card the inset is drawn through the module in its corner, over the golfer's view, as the ball flies.
TEST_F(ProgramRoundTest, APipCameraOnTheHardwareBackEndFollowsTheDriveInItsInset) {
  ExpectCamerasFollowTheDrive(*this, {{0x2000, "kPipBallCam", true}}, true);
}

// The overhead view chosen in Display settings shows the hole from above with the shot line while aiming and the
// ball's track through the flight, on either back end.
TEST_F(ProgramRoundTest, TheOverheadViewShowsTheShotLineAndTheFlight) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "overhead3d" : "overhead",
                                         [&](const std::string& d, const std::string& r) { return DriveWithOverhead(d, r, hardware); });
    std::printf("%s", log.c_str());
    EXPECT_NE(log.find("overhead aiming 1 line 1 "), std::string::npos) << log;
    const size_t at = log.find(" with overhead ");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_GT(std::atoi(log.c_str() + at + 15), 5) << log;
    const size_t t = log.find(" track ");
    ASSERT_NE(t, std::string::npos) << log;
    EXPECT_GT(std::atoi(log.c_str() + t + 7), 5) << log;
  }
}

// In software from the fixed view; on the hardware back end with the ball-cam as the main view.
TEST_F(ProgramRoundTest, OnASlowScreenTheFlightTakesItsOwnTimeAndTheFinishIsNotHeldLonger) {
  for (bool hardware : {false, true}) {
    const std::string log = RoundInChild(hardware ? "slow_d3d" : "slow_sw", [hardware](const std::string& demo,
                                                                                      const std::string& registry) {
      return DriveOnASlowScreen(demo, registry, hardware, hardware ? 0x30000u : 0u);
    });
    std::cout << log << std::flush;
    EXPECT_NE(log.find("flight "), std::string::npos) << (hardware ? "d3d" : "software");
  }
}

}  // namespace
