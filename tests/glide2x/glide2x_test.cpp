// The platform's Glide library loaded as a module: its window's display is let go once, whatever runs while it
// goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platformlib/glide/glide.h"
#include "winapi/kernel/clock.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

constexpr int32_t k640x480 = 7;

// Runs once, on the thread that armed it, at the next move of the virtual clock: each picture handed to the host
// moves it, so a call lands in the middle of whatever shows one.
std::function<void()> gOnce;
std::thread::id gOnceThread;

void OnTimeMoved() {
  if (!gOnce || std::this_thread::get_id() != gOnceThread) return;
  const std::function<void()> once = std::move(gOnce);
  gOnce = nullptr;
  once();
}

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM first, LPARAM second) {
  return DefWindowProcA(window, message, first, second);
}

class Glide2xTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::testing::Reset();
    static const bool listening = (winapi::clock::AddTimeListener(OnTimeMoved), true);
    (void)listening;
    winapi::testing::UseVirtualClock(true, 1000);
    winapi::testing::HostDrawTime(1);
    module_ = LoadLibraryA("glide2x");
    ASSERT_NE(module_, nullptr);
    init_ = Find<void (*)()>("grGlideInit");
    shutdown_ = Find<void (*)()>("grGlideShutdown");
    open_ = Find<int32_t (*)(uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>("grSstWinOpen");
    close_ = Find<void (*)()>("grSstWinClose");
    swap_ = Find<void (*)(int32_t)>("grBufferSwap");
    width_ = Find<uint32_t (*)()>("grSstScreenWidth");
    ASSERT_TRUE(init_ && shutdown_ && open_ && close_ && swap_ && width_);
    WNDCLASSA c{};
    c.lpfnWndProc = Proc;
    c.lpszClassName = "glide2xtest";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "glide2xtest", "glide", 0, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    init_();
  }
  void TearDown() override {
    gOnce = nullptr;
    if (shutdown_) shutdown_();
    if (window_) DestroyWindow(window_);
    if (module_) FreeLibrary(module_);
    winapi::testing::Reset();
  }
  template <typename F>
  F Find(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(module_, name));
  }

  HMODULE module_ = nullptr;
  HWND window_ = nullptr;
  void (*init_)() = nullptr;
  void (*shutdown_)() = nullptr;
  int32_t (*open_)(uintptr_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) = nullptr;
  void (*close_)() = nullptr;
  void (*swap_)(int32_t) = nullptr;
  uint32_t (*width_)() = nullptr;
};

// The display's surfaces are gone before its mode and level go back; a call into the library meanwhile (as
// from the window's own thread, or a message the display change sends) must find nothing left to let go: the
// surfaces are not released a second time, nor flipped once freed.
TEST_F(Glide2xTest, ACallWhileTheDisplayGoesFindsItGone) {
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case cases[] = {
      {"close", [this] { close_(); }},
      {"shutdown", [this] { shutdown_(); }},
      {"swap", [this] { swap_(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    init_();
    ASSERT_EQ(open_(reinterpret_cast<uintptr_t>(window_), k640x480, 0, 0, 0, 2, 1), 1);
    swap_(0);  // the display shows the board's picture
    int called = 0;
    gOnceThread = std::this_thread::get_id();
    gOnce = [&] {
      ++called;
      c.call();
    };
    close_();
    gOnce = nullptr;
    EXPECT_EQ(called, 1);
    EXPECT_EQ(width_(), 0u);
    // The library opens a display again afterwards.
    init_();
    ASSERT_EQ(open_(reinterpret_cast<uintptr_t>(window_), k640x480, 0, 0, 0, 2, 1), 1);
    swap_(0);
    close_();
  }
}

}  // namespace
