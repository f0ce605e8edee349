// The real program played as a person plays it, on the virtual clock, with every picture the host is handed looked at
// as it is presented: the golfer stands in each picture of his view from the swing's first to the after-shot menu.
// Each scenario runs in a child process of its own and writes what it found, line by line, for the test to read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// Before the front end's header, whose function of the same name hides the picture's type.
#include "scene/softwalk.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "course/terrain.h"
#include "roundui/aftershot.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "scene/golferanim.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "support/childprocess.h"
#include "support/demo_installation.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "support/tempfolder.h"
#include "support/teeoff.h"
#include "winapi/testing.h"
#include "mmsystem.h"
#include "windows.h"

// Named apart: the test program's sources may be compiled as one.
namespace golfer_pictures {

namespace fs = std::filesystem;
namespace wt = winapi::testing;

// The golfer's cap: the pixels of its white (pure white where the 3D card lights it fully) in a patch some pixels
// wide below the sky's top. The pin's pole is as white but a pixel or two wide, a cloud wider than a cap. The most cap
// pixels in one patch (0: no golfer in the picture).
int CapPixels(const wt::HostFrameData& f) {
  std::vector<int> count(static_cast<size_t>(f.width), 0);
  for (int y = f.height / 4; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const uint32_t c = f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFF;
      count[static_cast<size_t>(x)] += c == 0xF7F3F7 || c == 0xFFFFFF;
    }
  int most = 0;
  for (int x = 0; x < f.width;) {
    if (count[static_cast<size_t>(x)] == 0) {
      ++x;
      continue;
    }
    // A patch: columns with cap pixels, two empty ones at most between them.
    int last = x, pixels = 0;
    for (int at = x; at < f.width && at <= last + 2; ++at) {
      if (count[static_cast<size_t>(at)] == 0) continue;
      last = at;
      pixels += count[static_cast<size_t>(at)];
    }
    const int width = last - x + 1;
    if (width >= 5 && width <= 40) most = std::max(most, pixels);
    x = last + 1;
  }
  return most;
}

void KeepFramePpm(const wt::HostFrameData& f, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << f.width << " " << f.height << "\n255\n";
  for (uint32_t c : f.pixels)
    out.put(static_cast<char>(c >> 16)).put(static_cast<char>(c >> 8)).put(static_cast<char>(c));
}

// A cap seen: more pixels than a cap's edge (the figure stands near, some hundreds of pixels of it at address).
constexpr int kCapSeen = 20;

// A figure standing at `at` in `view`: its foot's screen y and the pixels of the 2.0 units above it, its size.
void FootAndHeight(const TGolfView& view, const Vector3& at, float* y, float* pixels) {
  ScreenPointF foot, top;
  view.ProjectToScreenFloat(at, &foot);
  view.ProjectToScreenFloat(Vector3{at.x, at.y, at.z + 2.0f}, &top);
  *y = foot.y;
  *pixels = std::fabs(top.y - foot.y);
}

// Where the turn stood when a picture was presented.
char PhaseNow(TPlayer& p) {
  if (AfterShotMenuShown()) return 'm';
  // A full-screen camera's own picture: it films as the main view, which stands where the camera does.
  const TFullMovingCamera& full = FullMovingCamera();
  const TGolfView& v = full.camView;
  if (ActiveMovingCamera == &full && full.running && MainView.cameraX == v.cameraX && MainView.cameraZ == v.cameraZ &&
      MainView.heading == v.heading)
    return 'c';
  if (GolferSwing(p).handedOver) return 'f';
  if (GetReplayPlaying()) return 's';
  if (AwaitingSwing()) return 'a';
  return 'e';
}

// The person drives with the main view `viewChoices` (the Display settings' word) on either back end; every picture
// presented from the swing's start to the after-shot menu is looked at for the golfer's cap. The findings, one line:
// "pictures <n> without <n> at <phase/clock,...>" and, with GOLFER_PICTURES set, each picture's phase and cap pixels.
std::string DriveWatchedForTheGolfer(const std::string& demo, const std::string& registry, bool hardware,
                                     uint32_t viewChoices) {
  std::ostringstream log;
  std::vector<std::string> arguments{"/NOINTRO"};
  if (hardware) arguments.push_back("/D3D");
  RunningProgram program(demo, registry, true, arguments);
  EXPECT_TRUE(program.Started(60000));
  EXPECT_TRUE(TeeOffFromMainMenu("Ada", [] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->flags |= kGolferFlag5;
    CurrentGame()->state.teeSet = 0;
  }, 60000));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing, 120000));
  struct Seen {
    std::mutex mutex;
    std::vector<std::string> pictures;
    int count = 0, without = 0;
    std::string where;
    // The figure's foot point and scale in the swing's last picture and in the follow movie's first.
    float swingY = 0.0f, swingScale = 0.0f, followY = 0.0f, followScale = 0.0f;
    bool handedOver = false;
    // The figure's foot y and the pixels of 2.0 units above it in the last picture at address and the swing's first.
    float addressY = 0.0f, addressPixels = 0.0f, startY = 0.0f, startPixels = 0.0f;
    bool started = false;
  };
  auto seen = std::make_shared<Seen>();
  const char* dir = getenv("GOLFER_PICTURES");
  OnProgramThread([seen, dir, viewChoices, hardware] {
    if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
    wt::SetVirtualWaitGrace(0);
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->viewChoices = (p->viewChoices & ~(0xFF000u | kViewOverheadBit)) | viewChoices;
    wt::HostOnEveryPresent([seen, dir, p, hardware, viewChoices](const wt::HostPresent& present) {
      const char phase = PhaseNow(*p);
      if (phase == 'a') {
        // At address the scene stands the figure at the ball, through the main view.
        float y = 0.0f, pixels = 0.0f;
        FootAndHeight(MainView, p->ball.position, &y, &pixels);
        const std::lock_guard<std::mutex> lock(seen->mutex);
        seen->addressY = y;
        seen->addressPixels = pixels;
        // The last picture at address, kept over and over.
        if (dir && present.Frame().width)
          KeepFramePpm(present.Frame(), std::string(dir) + "/" + (hardware ? "d3d" : "sw") +
                                            std::to_string(viewChoices >> 16) + "_address.ppm");
      } else if (phase == 's') {
        const std::lock_guard<std::mutex> lock(seen->mutex);
        const TGolferAnimation& swing = GolferSwing(*p);
        // The swing is drawn where it was placed, in the view as it stood then.
        if (!seen->started && swing.view) {
          seen->started = true;
          seen->startY = swing.screenY;
          seen->startPixels = static_cast<float>(swing.scale) / 65536.0f * static_cast<float>(swing.figureHeight) /
                              65536.0f * 2.0f;
        }
      }
      // The swing's presses are made while the golfer aims; his view shows from the swing on, to the menu. A
      // full-screen camera films the ball instead.
      if (phase == 'a' || phase == 'c' || phase == 'm') return;
      // Each picture takes its time, as on a machine.
      wt::HostDrawTime(6);
      const wt::HostFrameData& f = present.Frame();
      if (f.width == 0) return;
      const int cap = CapPixels(f);
      const std::lock_guard<std::mutex> lock(seen->mutex);
      const int n = seen->count++;
      if (phase == 's') {
        seen->swingY = GolferSwing(*p).screenY;
        seen->swingScale = static_cast<float>(GolferSwing(*p).scale) / 65536.0f;
      } else if (phase == 'f' && !seen->handedOver) {
        seen->handedOver = true;
        seen->followY = GolferFollow(*p).screenY;
        seen->followScale = static_cast<float>(GolferFollow(*p).scale) / 65536.0f;
      }
      if (cap < kCapSeen) {
        ++seen->without;
        seen->where += std::string(seen->where.empty() ? "" : ",") + phase + std::to_string(wt::ClockNow());
      }
      if (dir) {
        seen->pictures.push_back(std::to_string(n) + " " + phase + " " + std::to_string(wt::ClockNow()) + " cap " +
                                 std::to_string(cap));
        const std::string name =
            (hardware ? "d3d" : "sw") + std::to_string(viewChoices >> 16) + "_" + std::to_string(n);
        KeepFramePpm(f, std::string(dir) + "/" + name + phase + ".ppm");
      }
    });
  }, kUntilDone);
  OnProgramThread([] { ScriptedSwing(11); }, kUntilDone);
  OnProgramThread([] {
    wt::HostOnEveryPresent(nullptr);
    wt::HostDrawTime(0);
  }, kUntilDone);
  const bool menu = ReadOnProgramThread([] { return AfterShotMenuShown(); }, false, 20000);
  const std::lock_guard<std::mutex> lock(seen->mutex);
  for (const std::string& line : seen->pictures) log << line << "\n";
  if (seen->handedOver)
    log << "handover swing " << seen->swingY << " " << seen->swingScale << " follow " << seen->followY << " "
        << seen->followScale << "\n";
  if (seen->started)
    log << "start address " << seen->addressY << " " << seen->addressPixels << " swing " << seen->startY << " "
        << seen->startPixels << "\n";
  log << "menu " << menu << " pictures " << seen->count << " without " << seen->without << " at " << seen->where
      << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The registry of a start on the 3D card (the render module) or in software.
std::string BackEndRegistry(const std::string& demo, const std::string& name, bool hardware) {
  const std::string registry = demo + "/" + name + ".registry.txt";
  std::ofstream(registry) << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZO Vodoro\\Zarvo Velmarth 99\\Graphics]\n"
                          << "\"3D Enable Flag\"=dword:" << (hardware ? 1 : 0) << "\n";
  return registry;
}

class ProgramGolferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = TempFolderPattern("roundui_golfer");
    demo_ = mkdtemp(pattern.data());
    mkdemo::DemoOptions options;
    options.holes = 1;
    std::string error;
    ASSERT_TRUE(MakeDemoInstallationCached(demo_, options, error)) << error;
  }
  void TearDown() override { fs::remove_all(demo_); }
  // Runs a scenario in a child process; its log, printed.
  std::string InChild(const std::string& name, const std::function<std::string(const std::string&)>& play) {
    const std::string out = demo_ + "/" + name + ".log";
    RunInChildProcess([&] { std::ofstream(out) << play(demo_); }, 600000);
    std::ifstream in(out);
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    std::printf("%s", log.c_str());
    return log;
  }
  std::string demo_;
};

// From the swing's first picture to the after-shot menu the golfer is in every picture of his own view: the swing,
// the held finish, the hand-over to the follow movie (which takes the figure over where the swing left it, at its
// size) and, with Ball-cam as the main view, the end of the camera's flight. GOLFER_CASE=<name> plays that case alone.
TEST_F(ProgramGolferTest, EveryPictureOfTheGolfersViewFromTheSwingToTheMenuShowsHim) {
  struct Case {
    const char* name;
    bool hardware;
    uint32_t viewChoices;
  };
  const char* only = getenv("GOLFER_CASE");
  const Case cases[] = {{"fixed_sw", false, 0u}, {"fixed_d3d", true, 0u}, {"ballcam_d3d", true, 0x30000u}};
  for (const Case& c : cases) {
    if (only && std::string(only) != c.name) continue;
    const std::string log = InChild(c.name, [this, c](const std::string& d) {
      return DriveWatchedForTheGolfer(d, BackEndRegistry(demo_, c.name, c.hardware), c.hardware, c.viewChoices);
    });
    SCOPED_TRACE(c.name);
    int menu = 0, pictures = 0, without = -1;
    const size_t at = log.find("menu ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "menu %d pictures %d without %d", &menu, &pictures, &without), 3) << log;
    EXPECT_EQ(menu, 1) << log;
    // A camera's pictures are its own to the shot's end; the golfer's view comes back for the menu.
    EXPECT_GT(pictures, c.viewChoices ? 0 : 20) << log;
    EXPECT_EQ(without, 0) << log;
    // The follow movie takes the figure over where the swing left it, at its size: the camera only turns.
    if (const size_t h = log.find("handover "); h != std::string::npos) {
      float swingY = 0, swingScale = 0, followY = 0, followScale = 0;
      ASSERT_EQ(std::sscanf(log.c_str() + h, "handover swing %f %f follow %f %f", &swingY, &swingScale, &followY,
                            &followScale), 4) << log;
      EXPECT_NEAR(followY, swingY, 4.0f) << log;
      EXPECT_GT(swingScale, 0.0f) << log;
      EXPECT_NEAR(followScale / swingScale, 1.0f, 0.03f) << log;
    } else {
      EXPECT_NE(c.viewChoices, 0u) << "no hand-over to the follow movie seen\n" << log;
    }
    // The swing's first picture shows the figure where it stood at address, at its size: no step at the swing.
    if (const size_t s = log.find("start "); s != std::string::npos) {
      float addressY = 0, addressPixels = 0, swingY = 0, swingPixels = 0;
      ASSERT_EQ(std::sscanf(log.c_str() + s, "start address %f %f swing %f %f", &addressY, &addressPixels, &swingY,
                            &swingPixels), 4) << log;
      EXPECT_NEAR(swingY, addressY, 4.0f) << log;
      EXPECT_GT(addressPixels, 0.0f) << log;
      EXPECT_NEAR(swingPixels / addressPixels, 1.0f, 0.03f) << log;
    } else {
      EXPECT_NE(c.viewChoices, 0u) << "no swing seen after the address\n" << log;
    }
  }
}

}  // namespace golfer_pictures
