// The real program (the providers teebox installs, ProgramMain on a thread of its own, headless) on the demo
// installation at 800 x 600: a person drives from the first tee and the test watches every pass of the shot's
// playback, in software and with the render module (/D3D), with the main view and the inset each left as a new
// golfer has them or set to follow the ball. BALLWATCH_SHOTS=<folder> also keeps the window's picture about every
// 150 ms of the flight there (PPM files), to be looked at, BALLWATCH_PRINT=1 prints what each pass showed and
// BALLWATCH_SHOW_HOST=1 leaves the host to the environment (a window under a display).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/holeinfo.h"
#include "roundui/roundturn.h"
#include "scene/ballanim.h"
#include "scene/golfdraw.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/render3d.h"
#include "scene/shotanim.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/scenewatch.h"
#include "support/swing.h"
#include "support/teeoff.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;
namespace wt = winapi::testing;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& condition, int limitMs) {
  for (int waited = 0; waited < limitMs; waited += 10) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// What one pass of the flight showed, in the view that films it: the moving camera's when one runs, else the
// main view.
struct Pass {
  Vector3 ball{};
  bool moving = false;      // the ball has left its rest position
  bool airborne = false;    // ... and has not touched the ground yet
  bool camera = false;      // a moving camera films the shot
  bool followView = false;  // the main view is the golfer's follow view
  Vector3 focus{};          // the filming view's focus point
  float eyeToBall = 0.0f;   // from the filming view's eye, on the ground
  float size = 0.0f;        // the ball's pixel size there
  int drawnWidth = 0;       // the ball's rectangle (sprite or quad) in the main view
  bool inView = false;      // the ball projects inside the filming view's rectangle
};

constexpr uint32_t kFlightDrawMs = 60;

struct Watch {
  std::vector<Pass> passes;
  Vector3 from{};
  bool started = false;
  Clock::time_point lastShot{};
  int shots = 0;
};

void KeepPicture(Watch& w) {
  const char* folder = getenv("BALLWATCH_SHOTS");
  if (!folder) return;
  const Clock::time_point now = Clock::now();
  if (w.shots > 0 && now - w.lastShot < std::chrono::milliseconds(150)) return;
  wt::HostFrameData frame;
  if (!wt::HostFrame(&frame)) return;
  w.lastShot = now;
  char name[64];
  std::snprintf(name, sizeof name, "/shot%03d.ppm", w.shots++);
  std::ofstream out(std::string(folder) + name, std::ios::binary);
  out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
  for (uint32_t p : frame.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

void Record(Watch& w) {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
  if (!p) return;
  TBallAnimation& ball = GolferBall(*p);
  if (!ball.playing) return;
  // The flight's pictures take their time, as on a machine: without it the virtual clock has a picture drawn for
  // every few milliseconds of the flight, hundreds of them.
  if (!w.started) w.started = true, w.from = ball.ball.position, wt::HostDrawTime(kFlightDrawMs);
  Pass pass;
  pass.ball = ball.ball.position;
  pass.moving = pass.ball.x != w.from.x || pass.ball.y != w.from.y;
  pass.airborne = pass.moving && !ball.ball.Flag(kBallFlagGrounded) && !ball.ball.Flag(kBallFlagFirstContact);
  TMountedMovingCamera* c = ActiveMovingCamera;
  pass.camera = c && c->running && c->framesDrawn > 0;
  pass.followView = CurrentMainView == &FollowView;
  TGolfView& main = CurrentMainView ? *CurrentMainView : MainView;
  TGolfView& v = pass.camera ? c->camView : main;
  pass.focus = v.focusPoint;
  pass.eyeToBall = std::hypot(v.cameraX - pass.ball.x, v.cameraZ - pass.ball.y);
  pass.size = BallPixelSize(v, pass.ball);
  ScreenPointF at;
  v.ProjectToScreenFloat(pass.ball, &at);
  pass.inView = at.Z > 0.0f && at.x >= v.viewLeft && at.x < v.viewLeft + v.viewWidth && at.y >= v.viewTop &&
                at.y < v.viewTop + v.viewHeight;
  const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(main, gRenderStart.hardwareActive != 0);
  pass.drawnWidth = plan.ball.rect.right > plan.ball.rect.left ? plan.ball.rect.right - plan.ball.rect.left
                                                              : ball.sprites[0].rect.right - ball.sprites[0].rect.left;
  w.passes.push_back(pass);
  KeepPicture(w);
}

struct Case {
  const char* name;
  bool hardware;
  uint32_t viewChoices;  // the golfer's Display choices (main view bits 16-19, inset bits 12-15)
  bool followed;         // a ball camera films the flight
  float sizeAtAddress;   // the least pixel size of the ball at rest, seen from the standard distance behind it
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The registry of a start at 800x600 on the back end asked for, written beside the demo installation, whose last
// game is taken away so that the start comes to the main menu.
std::string FreshStartAt800(const std::string& demo, const char* name, bool hardware) {
  const std::string registry = demo + "/" + name + ".registry.txt";
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:" << (hardware ? 1 : 0) << "\n"
                          << "\"Game Screen Resolution\"=dword:1\n";
  fs::remove(demo + "/LastGame.dat");
  return registry;
}

class BallWatchProgramTest : public ::testing::TestWithParam<Case> {
 protected:
  static void TearDownTestSuite() { RemoveDemoInstallation(); }
};

TEST_P(BallWatchProgramTest, TheDriveIsWatched) {
  const Case c = GetParam();
  const std::string demo = DemoInstallation("teebox_ballwatch");
  ASSERT_NE(demo[0], '!') << demo;
  const std::string registry = FreshStartAt800(demo, "ballwatch", c.hardware);
  RunInChildProcess([&] {
    std::vector<std::string> arguments{"/NOINTRO"};
    if (c.hardware) arguments.push_back("/D3D");
    RunningProgram program(demo, registry, getenv("BALLWATCH_SHOW_HOST") == nullptr, arguments);
    ASSERT_TRUE(program.Started(60000));
    ASSERT_TRUE(TeeOffFromMainMenu("Ada", [&] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      p->flags |= kGolferFlag5;
      p->viewChoices = c.viewChoices;
      CurrentGame()->state.teeSet = 0;
      p->option4 = 3;  // from the back tee
    }, 60000));
    ASSERT_TRUE(WaitFor(AskAwaitingSwing, 60000));
    auto watch = std::make_shared<Watch>();
    auto watcher = std::make_shared<std::unique_ptr<WatchedScene>>();
    ASSERT_TRUE(OnProgramThread([watch, watcher] {
      *watcher = std::make_unique<WatchedScene>(Svc().scene, [watch] { Record(*watch); });
      (*watcher)->Install();
    }));
    // The presses on the virtual clock: on the real one the drive is the one a busy machine's late presses make,
    // which may end in the water, where no camera follows the ball.
    OnProgramThread([] { ScriptedSwing(11); }, 600000);
    Watch seen;
    OnProgramThread([watch, watcher, &seen] {
      wt::HostDrawTime(0);
      (*watcher)->Remove();
      seen = *watch;
    });
    if (getenv("BALLWATCH_PRINT"))
      for (size_t i = 0; i < seen.passes.size(); ++i) {
        const Pass& p = seen.passes[i];
        std::printf("%3zu ball %6.1f %7.1f %5.1f mv%d air%d cam%d fv%d focus %6.1f %7.1f eye %6.1f size %5.2f w %2d in%d\n",
                    i, p.ball.x, p.ball.y, p.ball.z, p.moving, p.airborne, p.camera, p.followView, p.focus.x,
                    p.focus.y, p.eyeToBall, p.size, p.drawnWidth, p.inView);
      }
    // Each pass is a picture: a busy machine draws few of them, but every one is checked.
    ASSERT_GT(seen.passes.size(), 2u) << "the flight was not played back";
    const Pass& address = seen.passes.front();
    EXPECT_GE(address.size, c.sizeAtAddress) << "the ball at rest, " << address.eyeToBall << " yards from the eye";
    EXPECT_GE(address.drawnWidth, static_cast<int>(c.sizeAtAddress)) << "the ball drawn smaller than its size";
    int moving = 0, filmed = 0, onTheBall = 0, inView = 0, followViewWhilePlaying = 0;
    std::string first;  // the first pass that failed to film the ball, for the message
    for (const Pass& p : seen.passes) {
      followViewWhilePlaying += p.followView ? 1 : 0;
      if (!p.moving) continue;
      ++moving;
      filmed += p.camera ? 1 : 0;
      inView += p.inView ? 1 : 0;
      // The ball camera stands behind the ball it films in that very picture: its focus is the ball, moved back
      // by the rise that grows with the ball's height (at most that height over the smallest eye distance).
      const float back = std::hypot(p.focus.x - p.ball.x, p.focus.y - p.ball.y);
      const bool on = back <= (std::max(p.ball.z, 0.0f) + 1.0f) / 2.75f + 0.5f;
      onTheBall += on ? 1 : 0;
      if (c.followed && (!on || !p.inView) && first.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "ball (%.1f %.1f %.1f), focus (%.1f %.1f), in view %d", p.ball.x, p.ball.y,
                      p.ball.z, p.focus.x, p.focus.y, p.inView);
        first = text;
      }
    }
    ASSERT_GT(moving, 0);
    // However far it flies, the ball in the picture is never a lone pixel: the least size is drawn 2 x 2.
    int narrowest = 100;
    for (const Pass& p : seen.passes)
      if (p.airborne && p.inView && p.drawnWidth > 0) narrowest = std::min(narrowest, p.drawnWidth);
    EXPECT_GE(narrowest, 2) << "the flying ball drawn narrower than 2 pixels";
    if (c.followed) {
      EXPECT_EQ(filmed, moving) << "the camera did not film the ball from the first picture after the hit";
      EXPECT_EQ(onTheBall, moving) << "the camera's focus left the ball: " << first;
      EXPECT_EQ(inView, moving) << "the ball left the camera's picture: " << first;
    } else {
      // The standard view holds the golfer while the ball flies; the golfer's follow view takes over only once
      // the flight has played out.
      EXPECT_EQ(filmed, 0);
      EXPECT_EQ(followViewWhilePlaying, 0);
    }
    EXPECT_EQ(program.Close(), 0);
  });
}

INSTANTIATE_TEST_SUITE_P(Drives, BallWatchProgramTest,
                         ::testing::Values(Case{"SoftwareAsANewGolfer", false, 0, false, 4.0f},
                                           Case{"SoftwareInsetBallCam", false, 0x2000, true, 1.5f},
                                           Case{"HardwareAsANewGolfer", true, 0, false, 4.0f},
                                           Case{"HardwareMainBallCam", true, 0x30000, true, 4.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// With "/SHOWFPS" the camera's end writes its frame rate at its rectangle's upper left corner, into the drawn page,
// and marks it for the screen; it stands over the round's pictures of the shot's end (the golfer's view after an
// inset's flight, the view drawn again) until the after-shot choice is made, and is gone with it. Without the switch
// no text is written.
struct FpsCase {
  const char* name;
  bool showFps;
  bool hardware;
  uint32_t view = 0x2000;  // the inset follows the ball; 0x30000: the main view is the ball camera
};

void PrintTo(const FpsCase& c, std::ostream* out) { *out << c.name; }

class ShowFpsProgramTest : public ::testing::TestWithParam<FpsCase> {
 protected:
  static void TearDownTestSuite() { RemoveDemoInstallation(); }
};

// The pure white pixels of a presented frame inside a rectangle: the text is drawn in white, the hole's picture
// under it has none there.
int WhitePixels(const wt::HostFrameData& frame, const MARect& r) {
  int n = 0;
  for (int y = std::max(r.top, 0); y < std::min(r.bottom, frame.height); ++y)
    for (int x = std::max(r.left, 0); x < std::min(r.right, frame.width); ++x)
      n += (frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
  return n;
}

TEST_P(ShowFpsProgramTest, TheInsetsFrameRateIsShownAfterItsFlight) {
  const FpsCase c = GetParam();
  const std::string demo = DemoInstallation("teebox_showfps");
  ASSERT_NE(demo[0], '!') << demo;
  const std::string registry = FreshStartAt800(demo, "showfps", c.hardware);
  RunInChildProcess([&] {
    // The switch takes the argument after it with it.
    std::vector<std::string> arguments{"/NOINTRO"};
    if (c.hardware) arguments.push_back("/D3D");
    if (c.showFps) arguments.insert(arguments.end(), {"/SHOWFPS", "1"});
    RunningProgram program(demo, registry, getenv("BALLWATCH_SHOW_HOST") == nullptr, arguments);
    ASSERT_TRUE(program.Started(60000));
    ASSERT_TRUE(TeeOffFromMainMenu("Ada", [&] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      p->flags |= kGolferFlag5;
      p->viewChoices = c.view;
      CurrentGame()->state.teeSet = 0;
      p->option4 = 3;  // from the back tee
    }, 60000));
    ASSERT_TRUE(WaitFor(AskAwaitingSwing, 60000));
    // The presses on the virtual clock, as in the drive watched above: on the real one a busy machine's late presses
    // make another drive, which the inset's camera need not follow.
    // The flight's pictures take their time, as on a slow machine: only the pictures after it are looked at, and
    // each one the camera films costs a loaded machine a good part of a second. The time ends with the cameras'
    // pictures, on the program's thread: left on until this thread is back from the swing, the after-shot menu's
    // pictures moved the clock on by as much, and a late return (a loaded machine) found the menu's countdown run
    // out and the text gone with the choice it made.
    wt::HostOnEveryPresent([](const wt::HostPresent&) {
      TGame* g = CurrentGame();
      TPlayer* p = g && g->players ? g->players->GetPlayer(0) : nullptr;
      if (p && GolferBall(*p).playing) wt::HostDrawTime(200);
      else if (!PipMovingCamera().running && !FullMovingCamera().running) wt::HostDrawTime(0);
    });
    OnProgramThread([] { ScriptedSwing(11); }, 600000);
    wt::HostOnEveryPresent(nullptr);
    wt::HostDrawTime(0);
    // The program's pictures after the flight come as its clock moves, which now stands until it is moved on: a
    // condition waited for moves it a step each look.
    const auto until = [](const std::function<bool()>& condition) {
      return WaitFor([&] {
        if (condition()) return true;
        wt::AdvanceClock(20);
        return false;
      }, 60000);
    };
    // The camera's upper left corner, where the text is written.
    const bool full = c.view != 0x2000;
    const auto camera = [full]() -> TMountedMovingCamera& {
      if (full) return FullMovingCamera();
      return PipMovingCamera();
    };
    MARect corner{};
    bool filmed = false;
    OnProgramThread([&] {
      const TMountedMovingCamera& cam = camera();
      corner = MARect{cam.rect[0], cam.rect[1], cam.rect[0] + 120, cam.rect[1] + 30};
      filmed = cam.framesDrawn > 0;
    });
    ASSERT_TRUE(filmed) << "the camera did not run";
    // Every frame presented after the flight: how many of its pixels in the corner are the text's white.
    auto whites = std::make_shared<std::vector<int>>();
    auto guard = std::make_shared<std::mutex>();
    const auto presented = [&] {
      std::lock_guard<std::mutex> lock(*guard);
      return whites->size();
    };
    bool ended = until([&] {
      bool done = false;
      OnProgramThread([&] { done = !camera().running; });
      return done;
    });
    ASSERT_TRUE(ended) << "the camera never ended";
    wt::HostOnEveryFrame([whites, guard, corner](const wt::HostFrameData& frame) {
      const int n = WhitePixels(frame, corner);
      std::lock_guard<std::mutex> lock(*guard);
      whites->push_back(n);
    });
    // A few loop passes of the golfer's view after the shot.
    until([&] { return presented() >= 20; });
    const size_t settled = presented();
    ASSERT_GT(settled, 0u) << "no picture presented after the flight";
    // SHOWFPS_SCREENSHOT=<file.png> keeps the display's picture there (with BALLWATCH_SHOW_HOST under a display).
    if (const char* file = getenv("SHOWFPS_SCREENSHOT"))
      EXPECT_EQ(std::system(("import -window root " + std::string(file)).c_str()), 0);
    // The golfer's view drawn again with the round's parts, as the round's redraws do: the text is written again.
    OnProgramThread([&] {
      InvalidateRoundView();
      PresentRoundFrame();
    });
    until([&] { return presented() >= settled + 10; });
    const size_t redrawnAt = presented();
    // The shot taken (Ok, the menu's default row): the text goes with the choice.
    OnProgramThread([] { Svc().round->InRoundOnKeyPress(VK_RETURN); });
    until([&] {
      bool gone = false;
      OnProgramThread([&] { gone = !FrameRateNoteStands(); });
      return gone;
    });
    OnProgramThread([&] {
      InvalidateRoundView();
      PresentRoundFrame();
    });
    until([&] { return presented() >= redrawnAt + 10; });
    wt::HostOnEveryFrame({});
    std::string written;
    MARect note{};
    OnProgramThread([&] {
      written = LastFrameRateText() ? LastFrameRateText() : "";
      note = LastFrameRateArea();
    });
    std::vector<int> seen;
    {
      std::lock_guard<std::mutex> lock(*guard);
      seen = *whites;
    }
    ASSERT_GE(seen.size(), settled + 10) << "too few frames presented";
    ASSERT_GE(seen.size(), redrawnAt + 10) << "too few frames presented";
    std::string trace;
    for (size_t i = 0; i < seen.size(); ++i)
      trace += (i == settled || i == redrawnAt ? " |" : " ") + std::to_string(seen[i]);
    const int most = *std::max_element(seen.begin(), seen.end());
    if (c.showFps) {
      EXPECT_EQ(written.rfind("fps: ", 0), 0u) << written;
      EXPECT_EQ(note.left, corner.left);
      EXPECT_EQ(note.top, corner.top);
      EXPECT_GT(note.right, note.left + 20);
    } else {
      EXPECT_EQ(written, "");
    }
    // The inset's corner lies over the golfer's view: the text stands there through the pictures drawn after the
    // flight, the view drawn again among them, and goes with the choice (a full-screen camera's corner is under the
    // golfer's panel, which covers it).
    if (!full && c.showFps) {
      EXPECT_GE(seen[settled - 1], 10) << "the text is gone before the choice:" << trace;
      EXPECT_GE(seen[redrawnAt - 1], 10) << "the text is gone after the view was drawn again:" << trace;
      EXPECT_LE(seen.back(), 5) << "the text stays after the choice:" << trace;
    }
    if (!c.showFps) EXPECT_LE(most, 5) << trace;
    EXPECT_EQ(program.Close(), 0);
  });
}

INSTANTIATE_TEST_SUITE_P(Switch, ShowFpsProgramTest,
                         ::testing::Values(FpsCase{"WithShowFps", true, false}, FpsCase{"WithoutShowFps", false, false},
                                           FpsCase{"HardwareWithShowFps", true, true},
                                           FpsCase{"HardwareMainBallCamWithShowFps", true, true, 0x30000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The ball's own white (the software sprite's 255, the hardware texture's 230): brighter than the club's shaft and
// not the yellow of a marker.
bool BallWhite(uint32_t p) {
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return r >= 220 && g >= 220 && b >= 220;
}

class PuttAddressProgramTest : public ::testing::TestWithParam<bool> {
 protected:
  static void TearDownTestSuite() { RemoveDemoInstallation(); }
};

// The golfer's ball laid on the green a few yards short of the pin and the shot set up again, as after an approach:
// at address with the putter the ball shows beside the putter head, as a ball (the marker is for other golfers'
// balls), in both back ends.
TEST_P(PuttAddressProgramTest, TheBallShowsBesideThePutterAtAddressOnTheGreen) {
  const bool hardware = GetParam();
  const std::string demo = DemoInstallation("teebox_puttaddress");
  ASSERT_NE(demo[0], '!') << demo;
  const std::string registry = FreshStartAt800(demo, "puttaddress", hardware);
  RunInChildProcess([&] {
    std::vector<std::string> arguments{"/NOINTRO"};
    if (hardware) arguments.push_back("/D3D");
    RunningProgram program(demo, registry, getenv("BALLWATCH_SHOW_HOST") == nullptr, arguments);
    ASSERT_TRUE(program.Started(60000));
    ASSERT_TRUE(TeeOffFromMainMenu("Ada", [] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      p->flags |= kGolferFlag5;
      p->viewChoices = 0;
      CurrentGame()->state.teeSet = 0;
      p->option4 = 3;  // from the back tee
    }, 60000));
    ASSERT_TRUE(WaitFor(AskAwaitingSwing, 60000));
    int lie = -1;
    OnProgramThread([&] {
      TGame* g = CurrentGame();
      TPlayer* p = g->players->GetPlayer(0);
      const Vector3 pin = g->pinPosition, from = p->ball.position;
      const float dx = from.x - pin.x, dy = from.y - pin.y, d = std::hypot(dx, dy);
      Vector3 at{pin.x + dx / d * 4.0f, pin.y + dy / d * 4.0f, 0.0f};
      at.z = GetTerrainHeight(at.x, at.y);
      p->ball.position = at;
      p->ball.lie = static_cast<uint8_t>(GetTerrainSurface(at.x, at.y) >> 4);
      p->ball.Flag(kBallFlagGrounded) = 1;
      lie = p->ball.lie & 0x0F;
      RestartShotSetUp();
    });
    ASSERT_TRUE(lie == 7 || lie == 11) << "not on the green: " << lie;
    // Some pictures of the address, the last one looked at.
    auto frames = std::make_shared<std::atomic<int>>(0);
    wt::HostOnEveryPresent([frames](const wt::HostPresent&) { ++*frames; });
    WaitFor([&] { return frames->load() >= 20; }, 20000);
    wt::HostOnEveryPresent({});
    int club = 0;
    ScreenPointF at{};
    float size = 0.0f;
    int screenWidth = 0;
    OnProgramThread([&] {
      TPlayer* p = CurrentGame()->players->GetPlayer(0);
      club = p->currentClub;
      TGolfView& v = CurrentMainView ? *CurrentMainView : MainView;
      v.ProjectToScreenFloat(p->ball.position, &at);
      size = BallPixelSize(v, p->ball.position);
      screenWidth = Facts().screenWidth;
    });
    EXPECT_EQ(club, 20) << "not the putter";
    wt::HostFrameData frame;
    ASSERT_TRUE(wt::HostFrame(&frame));
    if (const char* file = getenv("PUTTADDRESS_PICTURE")) {
      std::ofstream out(file, std::ios::binary);
      out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
      for (uint32_t px : frame.pixels) {
        const char rgb[3] = {static_cast<char>(px >> 16), static_cast<char>(px >> 8), static_cast<char>(px)};
        out.write(rgb, 3);
      }
    }
    ASSERT_GT(at.Z, 0.0f);
    const float k = screenWidth > 0 ? static_cast<float>(frame.width) / screenWidth : 1.0f;
    const int cx = static_cast<int>(at.x * k), cy = static_cast<int>(at.y * k);
    const int reach = static_cast<int>(std::max(size, 2.0f) * k) + 2;
    int white = 0;
    for (int y = std::max(cy - reach, 0); y <= std::min(cy + reach, frame.height - 1); ++y)
      for (int x = std::max(cx - reach, 0); x <= std::min(cx + reach, frame.width - 1); ++x)
        white += BallWhite(frame.pixels[static_cast<size_t>(y) * frame.width + x]) ? 1 : 0;
    EXPECT_GE(white, 2) << "no ball at (" << cx << ", " << cy << "), size " << size;
    EXPECT_EQ(program.Close(), 0);
  });
}

INSTANTIATE_TEST_SUITE_P(BackEnds, PuttAddressProgramTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "Hardware" : "Software"); });

}  // namespace
