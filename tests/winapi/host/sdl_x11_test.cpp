// The SDL2 host on a real X display (Xvfb with a window manager): the shown window destroyed by another client (a
// tool, a window manager) becomes one close request to the program, and the program's drawing after it does not end
// the process. Needs Xvfb, openbox and the X command-line tools; skipped without them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "host_fixture.h"
#include "support/xdisplay.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

std::atomic<int> gCloses{0};
std::atomic<int> gSynced{0};

// A program that asks before it closes: the close request is counted and the window stays.
LRESULT AskingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ++gCloses;
    return 0;
  }
  if (message == WM_APP) {
    ++gSynced;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class SdlX11HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = xdisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing << " is not installed";
    char pattern[] = "/tmp/teebox_sdlx11_XXXXXX";
    folder_ = mkdtemp(pattern);
    std::string why;
    ASSERT_TRUE(x_.Start(folder_, &why)) << why;
    display_ = std::make_unique<ScopedEnv>("DISPLAY", x_.name().c_str());
    host_ = std::make_unique<ScopedEnv>("WINAPI_HOST", "sdl");
    video_ = std::make_unique<ScopedEnv>("SDL_VIDEODRIVER", "x11");
    winapi::testing::Reset();
  }
  void TearDown() override {
    shown_.reset();
    winapi::testing::Reset();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  // Whatever the window's thread had to do before now is done (a message sent to it has been answered).
  void Sync(HWND window) {
    const int before = gSynced.load();
    SendMessageA(window, WM_APP, 0, 0);
    ASSERT_GT(gSynced.load(), before);
  }

  std::string folder_;
  xdisplay::Server x_;
  std::unique_ptr<ScopedEnv> display_, host_, video_;
  std::unique_ptr<WindowThread> shown_;
};

TEST_F(SdlX11HostTest, AWindowDestroyedFromOutsideIsOneCloseRequest) {
  gCloses = 0;
  shown_ = std::make_unique<WindowThread>("SdlX11Class", AskingProc, 64, 48);
  HWND window = shown_->window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(BlueFrameReachesTheHost(window, 64, 48));
  ASSERT_TRUE(winapi::testing::HostUsesSdl());
  const std::string id = xdisplay::WaitForWindow(x_.name(), "host test", 20000);
  ASSERT_FALSE(id.empty());
  xdisplay::Output(x_.name(), "xdotool windowclose " + id);
  ASSERT_TRUE(WaitFor([] { return gCloses.load() > 0; })) << "the destruction was not passed on";
  // The program goes on drawing into the window it still has: the errors that brings are expected, and no
  // second request comes.
  ASSERT_TRUE(BlueFrameReachesTheHost(window, 64, 48));
  ASSERT_NO_FATAL_FAILURE(Sync(window));
  EXPECT_EQ(gCloses.load(), 1);
}

}  // namespace
