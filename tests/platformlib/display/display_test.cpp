#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <type_traits>

#include "platformlib/display/displayfixture.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

using winapi::testing::CurrentDisplayMode;
using winapi::testing::FakeDisplayMode;

// Words the window thread writes and the main thread polls.
static_assert(std::is_same_v<decltype(grfop_pending), std::atomic<int32_t>>);
static_assert(std::is_same_v<decltype(ddrawresult), std::atomic<const char*>>);

struct Postponed {
  bool waited;
  const char* text;
};

class DisplayModeTest : public DisplayTest {
 protected:
  // A mode request sent while the display postpones it; `meanwhile` runs on another thread once it is seen
  // waiting. Whether it was, and the request's text.
  static Postponed SendPostponedRequest(const std::function<void()>& meanwhile) {
    std::atomic<bool> waited{false};
    std::thread user([&] {
      waited = waitfor([] { return grfop_pending.load() < 0; });
      meanwhile();
    });
    const char* text = sendddrawrequest(WM_LIBSETMODE, 0);
    user.join();
    return {waited.load(), text};
  }
};

TEST_F(DisplayModeTest, DefaultsOfTheRequest) {
  usemodes({{640, 480, 16}, {1024, 768, 16}});
  initgraphics(0, 0, 0);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 640);
  EXPECT_EQ(displayheight, 480);
  EXPECT_EQ(displaydepth, 16);
  restoregraphics();
  initgraphics(-1, -1, 15);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 1024);
  EXPECT_EQ(displayheight, 768);
  EXPECT_EQ(displaydepth, 16);
}

TEST_F(DisplayModeTest, SmallestSufficientWidthWins) {
  usemodes({{640, 480, 16}, {1280, 1024, 16}, {1024, 768, 16}}, 1280, 1024);
  initgraphics(800, 600, 16);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 1024);
  EXPECT_EQ(displayheight, 768);
  const FakeDisplayMode mode = CurrentDisplayMode();
  EXPECT_EQ(mode.width, 1024u);
  EXPECT_EQ(mode.height, 768u);
  EXPECT_EQ(mode.bits, 16u);
  EXPECT_EQ(getdisplaymodecount(), 3);
  DisplayModeInfo info{};
  ASSERT_EQ(getdisplaymode(2, &info), 1);
  EXPECT_EQ(info.width, 1024);
  EXPECT_EQ(info.depth, 16);
  EXPECT_EQ(getdisplaymode(3, &info), 0);
}

TEST_F(DisplayModeTest, EightBitOnlyListsFallBackToEightBits) {
  usemodes({{640, 480, 8}, {800, 600, 8}});
  initgraphics(800, 600, 16);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 800);
  EXPECT_EQ(displayheight, 600);
  EXPECT_EQ(displaydepth, 8);
  EXPECT_EQ(CurrentDisplayMode().bits, 8u);
}

TEST_F(DisplayModeTest, RefusedModeIsSkipped) {
  usemodes({{1024, 768, 16}, {1280, 1024, 16}}, 1280, 1024);
  winapi::testing::RefuseDisplayMode(1024, 768, 16);
  initgraphics(800, 600, 16);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 1280);
  EXPECT_NE(windisplay().modes[0].flags & MODEFAILED, 0u);
}

TEST_F(DisplayModeTest, RequestWhileInactiveCompletesAfterReactivation) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  winapi::testing::HostSetActive(false);
  ASSERT_TRUE(waitfor([] { return !mainwindowactive(); }));
  const auto [sawpostponed, text] = SendPostponedRequest([] { winapi::testing::HostSetActive(true); });
  EXPECT_TRUE(sawpostponed);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(grfop_pending.load(), 0);
  EXPECT_TRUE(mainwindowactive());
  EXPECT_NE(windisplay().primary, nullptr);
}

// A request postponed while the window is away keeps the program answerable: it looks at its queue as it waits, and
// a quit asked for meanwhile ends the wait with the mode not set (not marked failed), the quit left for the main
// loop, and the display it had kept.
TEST_F(DisplayModeTest, RequestWhileInactiveEndsWhenTheProgramIsAskedToQuit) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  const DWORD self = GetCurrentThreadId();
  winapi::testing::HostSetActive(false);
  ASSERT_TRUE(waitfor([] { return !mainwindowactive(); }));
  const auto [sawpostponed, text] = SendPostponedRequest([self] { PostThreadMessageA(self, WM_QUIT, 3, 0); });
  EXPECT_TRUE(sawpostponed);
  EXPECT_TRUE(requestgivenup(text)) << (text ? text : "done");
  EXPECT_EQ(grfop_pending.load(), 0);
  EXPECT_EQ(windisplay().modes[0].flags & MODEFAILED, 0u);
  MSG quit{};
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit stays for the main loop";
  EXPECT_EQ(quit.wParam, 3u);
  EXPECT_EQ(graphicsstate, 7);
  winapi::testing::HostSetActive(true);
}

// A render module holds the screen while the windowed display is set up, as at a start with a 3D card, and the
// person switches away just as the window thread takes the request: the window hears of it only after the request
// (its notice waits behind it), and the primary made meanwhile is lost at once. The request waits for the person's
// return as one asked for while away does: it is not taken for a mode that fails.
TEST_F(DisplayModeTest, RequestTakenAsThePersonSwitchesAwayWaitsForTheirReturn) {
  displayoptions = DISPLAY_BLITTING | DISPLAY_NOFLIP;
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  IDirectDraw* module = nullptr;
  ASSERT_EQ(DirectDrawCreate(nullptr, &module, nullptr), DD_OK);
  ASSERT_EQ(module->SetCooperativeLevel(getmainwindowhandle(), DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
  static std::atomic<bool> switched;
  switched = false;
  setmessagehandler(WM_LIBSETMODE, [](WinDisplay* d, HWND w, UINT m, WPARAM first, LPARAM second, LRESULT* r) {
    // The switch comes from elsewhere, once: the window thread is busy with this request as it is made.
    if (!switched.exchange(true)) std::thread([] { winapi::testing::HostSetActive(false); }).join();
    return lib_setdisplaymode(d, w, m, first, second, r);
  });
  const auto [sawpostponed, text] = SendPostponedRequest([] { winapi::testing::HostSetActive(true); });
  module->Release();
  EXPECT_TRUE(switched.load());
  EXPECT_TRUE(sawpostponed) << "the request did not wait for the person";
  EXPECT_EQ(text, nullptr) << text;
  EXPECT_EQ(windisplay().modes[0].flags & MODEFAILED, 0u);
  EXPECT_NE(windisplay().primary, nullptr);
  EXPECT_EQ(graphicsstate, 7);
}

TEST_F(DisplayModeTest, WindowedDisplayTakesTheDesktopDepth) {
  displayoptions = DISPLAY_BLITTING | DISPLAY_NOFLIP;
  initgraphics(800, 600, 16);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 800);
  EXPECT_EQ(displayheight, 600);
  EXPECT_EQ(displaydepth, 16);
  ASSERT_NE(windisplay().back, nullptr) << "a blitting back buffer";
  int32_t w = 0, h = 0;
  getclientsize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  DisplayModeInfo info{};
  ASSERT_EQ(getdisplaymode(-1, &info), 1);
  EXPECT_EQ(info.width, 800);
  EXPECT_EQ(info.depth, 16);
}

using WinDisplayTest = DisplayTest;

TEST_F(WinDisplayTest, LargerModeFromTheDriverIsCentred) {
  usemodes({{640, 480, 16}});
  winapi::testing::SubstituteDisplayMode(640, 480, 16, 800, 600);
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  EXPECT_EQ(displaywidth, 640);
  EXPECT_EQ(displayheight, 480);
  EXPECT_EQ(CurrentDisplayMode().width, 800u);
  EXPECT_EQ(windisplay().originx, 80);
  EXPECT_EQ(windisplay().originy, 60);
  // The display's first pixel is the mode's pixel (80, 60).
  WinDisplay& d = windisplay();
  ASSERT_EQ(locksurface(d.primary, 0), 1);
  uint16_t white = 0xFFFF;
  std::memcpy(d.lockedaddress, &white, 2);
  unlocksurface();
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  ASSERT_EQ(frame.width, 800);
  EXPECT_EQ(frame.pixels[60 * 800 + 80] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(frame.pixels[60 * 800 + 79] & 0xFFFFFF, 0u);
}

TEST_F(WinDisplayTest, TwoPagesWithoutAFlippingPrimary) {
  struct Case {
    uint32_t videomemory;  // room for the primary only: the back buffer goes to system memory
    DWORD backmemory;
  };
  for (const Case& c : {Case{8u << 20, DDSCAPS_VIDEOMEMORY}, Case{700000, DDSCAPS_SYSTEMMEMORY}}) {
    winapi::testing::FakeDisplay fake = winapi::testing::DefaultFakeDisplay();
    fake.modes = {{640, 480, 16}};
    fake.videoMemory = c.videomemory;
    winapi::testing::SetFakeDisplay(fake);
    displayoptions = DISPLAY_FULLSCREEN;
    initgraphics(640, 480, 16);
    ASSERT_EQ(graphicsstate, 7);
    if (c.backmemory == DDSCAPS_VIDEOMEMORY) {
      EXPECT_EQ(windisplay().surfacepages, 2) << "a flipping chain when it fits";
    }
    // Reconfigure with the flipping primaries refused.
    windisplay().surfacepages = 2;
    winapi::testing::FailCall("CreateSurface", static_cast<uint32_t>(DDERR_NOFLIPHW), 3);
    ASSERT_EQ(configwindisplay(nullptr), 1);
    winapi::testing::ClearFailures();
    WinDisplay& d = windisplay();
    EXPECT_EQ(d.surfacepages, 1);
    ASSERT_NE(d.primary, nullptr);
    ASSERT_NE(d.back, nullptr);
    DDSCAPS caps{};
    d.back->GetCaps(&caps);
    EXPECT_NE(caps.dwCaps & DDSCAPS_OFFSCREENPLAIN, 0u);
    EXPECT_NE(caps.dwCaps & c.backmemory, 0u) << c.videomemory;
    restoregraphics();
  }
}

TEST_F(WinDisplayTest, ThreePagesFail) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  windisplay().pages = 3;
  EXPECT_EQ(configwindisplay(nullptr), 0);
  ASSERT_NE(ddrawresult.load(), nullptr);
  EXPECT_STREQ(ddrawresult.load(), "ONLY 1 OR 2 VIDEO PAGES SUPPORTED.");
}

TEST_F(WinDisplayTest, LockWhileMinimisedDoesNotTouchDirectDraw) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  winapi::testing::HostMinimizeWindow(true);
  ASSERT_TRUE(waitfor([] { return IsIconic(getmainwindowhandle()) != 0; }));
  winapi::testing::FailCall("Lock", static_cast<uint32_t>(DDERR_GENERIC), 1);
  EXPECT_EQ(locksurface(windisplay().primary, 0), 0);
  EXPECT_EQ(winapi::testing::PendingFailures("Lock"), 1) << "Lock was called";
  EXPECT_FALSE(surfacelocked());
  winapi::testing::ClearFailures();
  winapi::testing::HostMinimizeWindow(false);
  ASSERT_TRUE(waitfor([] { return IsIconic(getmainwindowhandle()) == 0 && mainwindowactive(); }));
  // The window thread finishes bringing the display back after the window reports itself active; until then a
  // lock fails and the frame is skipped, as in the game's loop.
  EXPECT_TRUE(waitfor([] { return locksurface(windisplay().primary, 0) == 1; }));
}

TEST_F(WinDisplayTest, LostSurfaceIsRestoredAndThePaletteReset) {
  usemodes({{640, 480, 8}});
  initgraphics(640, 480, 8);
  ASSERT_EQ(graphicsstate, 7);
  WinDisplay& d = windisplay();
  ASSERT_NE(d.palette, nullptr);
  const uint32_t colour = 0x00123456;
  storewinpalette(7, 1, &colour);
  setwinpalette();
  PALETTEENTRY garbage{1, 2, 3, 0};
  d.palette->SetEntries(0, 7, 1, &garbage);  // what the device holds after another program used it
  winapi::testing::LoseDisplaySurfaces();
  ASSERT_TRUE(surfacelost(d.primary));
  ASSERT_EQ(locksurface(d.primary, 0), 1);
  unlocksurface();
  EXPECT_FALSE(surfacelost(d.primary));
  PALETTEENTRY now{};
  d.palette->GetEntries(0, 7, 1, &now);
  EXPECT_EQ(now.peRed, 0x12);
  EXPECT_EQ(now.peGreen, 0x34);
  EXPECT_EQ(now.peBlue, 0x56);
}

TEST_F(WinDisplayTest, FlipShowsTheBackBuffer) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  ASSERT_EQ(setwindow(getsecondpage()), 1);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) std::memcpy(CurrentWindow.pixels + CurrentWindow.rows[y] + x * 2, "\x1f\x00", 2);
  releasewindow();
  ASSERT_EQ(flipwindisplay(1), 1);
  winapi::testing::HostFrameData frame;
  ASSERT_TRUE(winapi::testing::HostFrame(&frame));
  EXPECT_EQ(frame.pixels[240 * 640 + 320] & 0xFFFFFF, 0x0000FFu);
}

TEST_F(WinDisplayTest, SurfaceLockedWhileConfiguringAborts) {
  usemodes({{640, 480, 16}});
  initgraphics(640, 480, 16);
  ASSERT_EQ(graphicsstate, 7);
  ASSERT_EQ(locksurface(windisplay().primary, 0), 1);
  static std::string aborttext;
  abortfilterhook = [](const char* text) {
    aborttext = text;
    return 0;
  };
  EXPECT_EQ(configwindisplay(nullptr), 0);
  abortfilterhook = nullptr;
  EXPECT_NE(aborttext.find("CONFIG DISPLAY WHILE SURFACE LOCKED"), std::string::npos) << aborttext;
}

}  // namespace

namespace {

// Restoring graphics takes the row space away: the display's windows go with it, so nothing mistakes them for
// windows afterwards, and opening graphics again (at another size, with two pages) starts clean.
TEST_F(DisplayTest, RestoredGraphicsLeaveNoDisplayWindowsBehind) {
  usemodes({{640, 480, 16}, {800, 600, 16}});
  for (const int32_t width : {640, 800, 640}) {
    initgraphics(width, width * 3 / 4, 16);
    ASSERT_EQ(graphicsstate, 7) << width;
    EXPECT_EQ(getdisplaywindow()->signature, kWindowSignature) << width;
    EXPECT_EQ(getdisplaywindow()->width, width);
    restoregraphics();
    for (WindowDesc* w : {getdisplaywindow(), getsecondpage()}) {
      EXPECT_NE(w->signature, kWindowSignature) << width;
      EXPECT_EQ(w->rows, nullptr) << width;
      EXPECT_EQ(w->cols, nullptr) << width;
    }
  }
}

}  // namespace
