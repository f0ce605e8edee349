// The SDL2 host on a real X display (Xvfb with a window manager): the shown window destroyed by another client (a
// tool, a window manager) becomes one close request to the program, and the program's drawing after it does not end
// the process. Needs Xvfb, openbox and the X command-line tools; skipped without them.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "host_fixture.h"
#include "support/xdisplay.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

std::atomic<int> gCloses{0};
std::atomic<int> gSynced{0};

// Messages the window's own thread acts on.
constexpr UINT kShowMessage = WM_APP + 1;     // wParam: SW_SHOW or SW_HIDE
constexpr UINT kDestroyMessage = WM_APP + 2;  // the X window destroyed by another client, then ShowWindow(wParam)
// The display and the X window that kDestroyMessage destroys.
std::string gDisplayName;
std::string gXWindow;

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
  if (message == kShowMessage) {
    ShowWindow(window, static_cast<int>(wParam));
    return 0;
  }
  if (message == kDestroyMessage) {
    // Nothing of the destruction reaches the host before the program changes its window: the change is made on a
    // window the server no longer has, and whose notices (map, unmap) never come.
    xdisplay::Output(gDisplayName, "xdotool windowclose " + gXWindow);
    ShowWindow(window, static_cast<int>(wParam));
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Generous: the window's thread answers at once unless it is stuck for good.
template <typename Predicate>
bool WaitLong(Predicate predicate) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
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

  // A shown window of the given class whose first frame reached the host, and its window on the display.
  HWND OpenShown(const char* windowClass, std::string* id) {
    shown_ = std::make_unique<WindowThread>(windowClass, AskingProc, 64, 48);
    HWND window = shown_->window();
    if (!window || !BlueFrameReachesTheHost(window, 64, 48) || !winapi::testing::HostUsesSdl()) return nullptr;
    *id = xdisplay::WaitForWindow(x_.name(), "host test", 20000);
    return id->empty() ? nullptr : window;
  }

  // A window thread stuck in the window system's wait cannot be joined: the run ends with the failure instead of
  // hanging, and takes its display down first.
  void EndIfNot(bool done, const char* what) {
    if (done) return;
    std::fprintf(stderr, "FAILED: %s; the window's thread is stuck, the run ends here\n", what);
    std::fflush(stderr);
    if (x_.manager() > 0) kill(x_.manager(), SIGCONT);
    x_.Kill();
    std::_Exit(1);
  }

  // Waits for the window's map state on the display ("IsViewable", "IsUnMapped"); when it never comes, what the
  // display and its window manager show of the window is the failure's message.
  ::testing::AssertionResult MapStateComes(const std::string& id, const char* state) {
    const auto mapState = [&] { return xdisplay::Output(x_.name(), "xwininfo -id " + id); };
    if (WaitLong([&] { return mapState().find(state) != std::string::npos; })) return ::testing::AssertionSuccess();
    std::string managerLog;
    if (std::ifstream in(folder_ + "/openbox.txt"); in)
      managerLog.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const pid_t manager = x_.manager();
    return ::testing::AssertionFailure()
           << "window " << id << " never " << state << "\nxwininfo: " << mapState()
           << "\nxprop: " << xdisplay::Output(x_.name(), "xprop -id " + id)
           << "\ntree: " << xdisplay::Output(x_.name(), "xwininfo -root -tree")
           << "\nclose requests so far: " << gCloses.load() << "\nwindow manager " << manager
           << (manager > 0 && kill(manager, 0) == 0 ? " runs" : " is gone") << ", its log: " << managerLog;
  }

  std::string folder_;
  xdisplay::Server x_;
  std::unique_ptr<ScopedEnv> display_, host_, video_;
  std::unique_ptr<WindowThread> shown_;
};

TEST_F(SdlX11HostTest, AWindowDestroyedFromOutsideIsOneCloseRequest) {
  gCloses = 0;
  std::string id;
  HWND window = OpenShown("SdlX11Class", &id);
  ASSERT_NE(window, nullptr);
  xdisplay::Output(x_.name(), "xdotool windowclose " + id);
  EndIfNot(WaitLong([] { return gCloses.load() > 0; }), "the destruction was not passed on");
  // The program goes on drawing into the window it still has: the errors that brings are expected, and no
  // second request comes.
  ASSERT_TRUE(BlueFrameReachesTheHost(window, 64, 48));
  ASSERT_NO_FATAL_FAILURE(Sync(window));
  EXPECT_EQ(gCloses.load(), 1);
}

struct ChangeAfterDestruction {
  const char* name;
  bool hiddenBefore;  // the window hidden (and unmapped on the display) before it is destroyed
  int show;           // what the program does with it then
};

class SdlX11ChangeTest : public SdlX11HostTest, public ::testing::WithParamInterface<ChangeAfterDestruction> {};

TEST_P(SdlX11ChangeTest, AWindowChangedRightAfterItsDestructionFromOutsideIsOneCloseRequest) {
  const ChangeAfterDestruction& change = GetParam();
  gCloses = 0;
  HWND window = OpenShown("SdlX11ChangeClass", &gXWindow);
  ASSERT_NE(window, nullptr);
  gDisplayName = x_.name();
  ASSERT_TRUE(MapStateComes(gXWindow, "IsViewable"));
  if (change.hiddenBefore) {
    PostMessageA(window, kShowMessage, SW_HIDE, 0);
    ASSERT_TRUE(MapStateComes(gXWindow, "IsUnMapped"));
    ASSERT_NO_FATAL_FAILURE(Sync(window));  // the window's thread has read the notice of the unmapping
  }
  PostMessageA(window, kDestroyMessage, change.show, 0);
  EndIfNot(WaitLong([] { return gCloses.load() > 0; }), "the destruction was not passed on");
  ASSERT_NO_FATAL_FAILURE(Sync(window));
  EXPECT_EQ(gCloses.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Changes, SdlX11ChangeTest,
                         ::testing::Values(ChangeAfterDestruction{"ShownAgain", true, SW_SHOW},
                                           ChangeAfterDestruction{"Hidden", false, SW_HIDE}),
                         [](const auto& info) { return std::string(info.param.name); });

// The window manager maps a shown window at its own pace (slowly on a busy machine); the window may be destroyed
// before it does. The window's thread goes on meanwhile, and the destruction is one close request.
TEST_F(SdlX11HostTest, AWindowDestroyedBeforeTheWindowManagerMapsItIsOneCloseRequest) {
  gCloses = 0;
  std::string id;
  HWND window = OpenShown("SdlX11MapClass", &id);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(MapStateComes(id, "IsViewable"));
  PostMessageA(window, kShowMessage, SW_HIDE, 0);
  ASSERT_TRUE(MapStateComes(id, "IsUnMapped"));
  ASSERT_NO_FATAL_FAILURE(Sync(window));
  // A stopped window manager: the request to map the window waits with it.
  const pid_t manager = x_.manager();
  ASSERT_GT(manager, 0);
  ASSERT_EQ(kill(manager, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{manager};
  PostMessageA(window, kShowMessage, SW_SHOW, 0);
  const int before = gSynced.load();
  PostMessageA(window, WM_APP, 0, 0);
  EndIfNot(WaitLong([&] { return gSynced.load() > before; }), "the window's thread waits for the window manager");
  xdisplay::Output(x_.name(), "xdotool windowclose " + id);
  kill(manager, SIGCONT);
  EndIfNot(WaitLong([] { return gCloses.load() > 0; }), "the destruction was not passed on");
  ASSERT_NO_FATAL_FAILURE(Sync(window));
  EXPECT_EQ(gCloses.load(), 1);
}

}  // namespace
