// The queue window's routing of input, golf, timer, control and comm messages, and the forwarder.
#include <cstring>
#include <vector>

#include "framework/core/commqueue.h"
#include "framework/ui/inputstate.h"
#include "startup_fixture.h"

namespace {

// Feeds messages to the queue window's procedure, mostly by direct call, and checks which handler
// got them and with what arguments. RoutingTest sets the fixture's fakes to append to a Seen
// record, reached through the file-level pointer seen. Later tests use real windows to run the
// forwarder, the message loop and the quit path, and others cover screenshots and a display that
// cannot open. Loop(), Display() and CurrentTick are shared global state, so a test puts them in
// the state it needs before it sends anything.
struct Seen {
  std::vector<uint32_t> keys, keyUps;
  std::vector<std::vector<int64_t>> presses, releases, game, fires;
};
// Aimed at the running test's record by SetUp, before the fakes that write through it can be
// called.
Seen* seen = nullptr;

// A window with the default procedure: messages posted to it stay in the queue for a test to
// inspect and are not routed. The class is registered once, in a static, because registering the
// same name again would fail. Returns null on failure, which the callers assert against.
HWND PlainWindow() {
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = DefWindowProcA;
    c.lpszClassName = "StartupTestWindow";
    return RegisterClassA(&c) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExA(0, "StartupTestWindow", "q", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}
// Read by the fake at the time of each call, so a test can make the game vanish halfway through.
// SetUp puts it back to 1.
int gameExists = 1;

class RoutingTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    seen = &record;
    gameExists = 1;
    AppFakes& h = fakes_;
    h.onKeyPress = [](uint32_t code) { seen->keys.push_back(code); };
    h.onKeyUp = [](uint32_t code) { seen->keyUps.push_back(code); };
    h.onPointerPress = [](int32_t x, int32_t y, uint32_t f) { seen->presses.push_back({x, y, f}); };
    h.onPointerRelease = [](int32_t x, int32_t y, uint32_t b) { seen->releases.push_back({x, y, b}); };
    h.gameExists = [] { return gameExists; };
    h.gameHandleMessage = [](uint32_t m, uintptr_t w, intptr_t l) {
      seen->game.push_back({m, static_cast<int64_t>(w), static_cast<int64_t>(l)});
    };
    h.dispatchControlFire = [](uintptr_t w, intptr_t l) {
      seen->fires.push_back({static_cast<int64_t>(w), static_cast<int64_t>(l)});
    };
    SetAppActive();
    // A fixed time that the tests look for in LastInputTime and lastClick.
    CurrentTick = 5000;
  }
  // Calls the procedure directly, with no queue and no translation in between. A WM_KEYDOWN sent
  // this way never produces a WM_CHAR, so tests send the character themselves.
  LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return QueueWindowProc(nullptr, message, w, l); }
  Seen record;
};

TEST_F(RoutingTest, SpecialKeysBecomeCommandsAndOthersAreDropped) {
  // The code is 0x100 plus the virtual key: VK_PRIOR is 0x21 and becomes 0x121, VK_F1 is 0x70 and
  // becomes 0x170.
  const struct {
    WPARAM key;
    uint32_t code;
  } cases[] = {{VK_PRIOR, 0x121}, {VK_NEXT, 0x122}, {VK_END, 0x123},  {VK_HOME, 0x124},   {VK_LEFT, 0x125},
               {VK_UP, 0x126},    {VK_RIGHT, 0x127}, {VK_DOWN, 0x128}, {VK_DELETE, 0x12E}, {VK_F1, 0x170}};
  for (const auto& c : cases) EXPECT_EQ(Send(WM_KEYDOWN, c.key), 0);
  // A letter's key-down adds no code, since letters arrive through WM_CHAR; its release is still
  // reported, as the plain key.
  Send(WM_KEYDOWN, 'A');
  Send(WM_KEYDOWN, VK_F8);  // no "/SCREENSHOT": nothing
  ASSERT_EQ(record.keys.size(), 10u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(record.keys[i], cases[i].code);
  EXPECT_EQ(Loop().keyDown, 1);
  EXPECT_EQ(Input().LastInputTime, 5000u);
  Send(WM_KEYUP, 'A');
  EXPECT_EQ(record.keyUps, std::vector<uint32_t>{'A'});
  EXPECT_EQ(Loop().keyDown, 0);
  Send(WM_CHAR, '7');
  EXPECT_EQ(record.keys.back(), uint32_t('7'));
}

TEST_F(RoutingTest, AltKeys) {
  EXPECT_EQ(Send(WM_SYSKEYDOWN, 'G'), 0);
  EXPECT_EQ(Send(WM_SYSKEYUP, '5'), 0);
  // Alt adds 0x2000 to the key: 'G' is 0x47 and becomes 0x2047. Alt+F4 and Alt+Escape, sent below,
  // return 0 without reaching the key handler.
  EXPECT_EQ(record.keys, std::vector<uint32_t>{0x2000 + 'G'});
  EXPECT_EQ(record.keyUps, std::vector<uint32_t>{0x2000 + '5'});
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_F4), 0);
  EXPECT_EQ(Send(WM_SYSKEYDOWN, VK_ESCAPE), 0);
  EXPECT_EQ(record.keys.size(), 1u);
  // Alt+Tab leaves the screen once; the release finds the game inactive.
  Send(WM_SYSKEYDOWN, VK_TAB);
  EXPECT_EQ(IsAppActive(), 0);
  EXPECT_EQ(Loop().taskSwitch, 1);
  Send(WM_SYSKEYUP, VK_TAB);
  EXPECT_EQ(IsAppActive(), 0);
}

TEST_F(RoutingTest, PointerButtonsAndTheirFlags) {
  const LPARAM at = MAKELPARAM(120, 340);
  Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON | MK_SHIFT | MK_CONTROL, at);
  Send(WM_RBUTTONDOWN, MK_RBUTTON, at);
  Send(WM_RBUTTONDBLCLK, MK_RBUTTON, at);
  // A press while the other button is held is ignored, both ways.
  Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at);
  Send(WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, at);
  ASSERT_EQ(record.presses.size(), 4u);
  EXPECT_EQ(record.presses[0], (std::vector<int64_t>{120, 340, 0}));
  // The flags add up: 8 for a double click, 1 for the right button, and 2 and 4 between them for
  // Shift and Control. A left double click with both keys held gives 14, a plain right one 9.
  EXPECT_EQ(record.presses[1][2], 8 + 4 + 2);
  EXPECT_EQ(record.presses[2][2], 1);
  EXPECT_EQ(record.presses[3][2], 9);
  EXPECT_EQ(Loop().lastClick, 5000u);
  // The right button is still down in the flags, so this release is dropped, just as the presses
  // with both buttons were.
  Send(WM_LBUTTONUP, MK_RBUTTON, at);  // ignored
  // Coordinates are signed 16-bit halves: -5 travels as 0xFFFB and must come out as -5, not 65531.
  Send(WM_LBUTTONUP, 0, MAKELPARAM(-5, 7));
  Send(WM_RBUTTONUP, 0, at);
  ASSERT_EQ(record.releases.size(), 2u);
  EXPECT_EQ(record.releases[0], (std::vector<int64_t>{-5, 7, 0}));
  EXPECT_EQ(record.releases[1][2], 1);
  EXPECT_EQ(Loop().buttonHeld, 0);
}

TEST_F(RoutingTest, GolfAndTimerMessagesGoToTheCurrentGame) {
  EXPECT_EQ(Send(WM_GOLF, 0x715, 99), 0);
  Send(WM_TIMER, 3, 0);
  ASSERT_EQ(record.game.size(), 2u);
  // The message number, wParam and lParam are handed to the game unchanged.
  EXPECT_EQ(record.game[0], (std::vector<int64_t>{0x700, 0x715, 99}));
  EXPECT_EQ(record.game[1], (std::vector<int64_t>{WM_TIMER, 3, 0}));
  // Once the game is freed, still-queued messages are dropped.
  gameExists = 0;
  Send(WM_GOLF, 1, 2);
  Send(WM_TIMER, 3, 0);
  EXPECT_EQ(record.game.size(), 2u);
}

TEST_F(RoutingTest, ControlClicksAndOtherMessages) {
  EXPECT_EQ(Send(WM_CONTROL_FIRE, 17, 23), 0);
  EXPECT_EQ(record.fires, (std::vector<std::vector<int64_t>>{{17, 23}}));
  EXPECT_EQ(Send(0x800), 1);
  // A result of 1 tells Windows the background is dealt with, so it does not erase it.
  EXPECT_EQ(Send(WM_ERASEBKGND), 1);
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_KEYMENU), 0);
  // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so the command must be
  // recognised with those bits set.
  EXPECT_EQ(Send(WM_SYSCOMMAND, SC_SCREENSAVE | 3), 0);
  // The refused deactivation while the game owns the screen.
  EXPECT_EQ(Send(WM_NCACTIVATE, 0), 0);
  Send(WM_DESTROY);
  EXPECT_EQ(Loop().quitNow.load(), 1);
}

TEST_F(RoutingTest, CommMessagesGoToTheDispatcher) {
  // A paused game defers the message: it lands in the deferred queue.
  fakes_.gameExists = [] { return true; };
  fakes_.gamePaused = [] { return true; };
  GuardedQueue deferred;
  CommDeferredQueue = GuardedQueueCreate(&deferred);
  uint8_t* message = CommMessageAlloc(16);
  std::memset(message, 0, 16);
  message[kCommCodeOffset] = 0x10;
  EXPECT_EQ(Send(WM_COMM_MESSAGE, 16, reinterpret_cast<LPARAM>(message)), 0);
  EXPECT_EQ(GuardedQueueCount(CommDeferredQueue), 1);
  MSG out{};
  ASSERT_EQ(GuardedQueuePop(CommDeferredQueue, &out), 1);
  // The queue carries the very block that was sent, not a copy. Popping it leaves it with the
  // test, which has to free it.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(out.lParam), message);
  CommMessageFree(message);
  GuardedQueueDestroy(CommDeferredQueue);
  CommDeferredQueue = nullptr;
}

TEST_F(RoutingTest, ForwarderPostsAndHidesAltF4) {
  Loop().queueWindow = PlainWindow();
  ASSERT_NE(Loop().queueWindow, nullptr);
  // A value the forwarder would not produce, so the 0 checked below must have been written by the
  // call.
  LRESULT result = 77;
  // A return of 1 means the message is dealt with and result holds the answer. Alt+F4 is still
  // posted to the queue window, as the list of posted messages shows; F4 without Alt returns 0.
  EXPECT_EQ(ForwardToQueueWindow(nullptr, nullptr, WM_SYSKEYDOWN, VK_F4, 0, &result), 1);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ForwardToQueueWindow(nullptr, nullptr, WM_KEYDOWN, VK_F4, 0, &result), 0);
  EXPECT_EQ(ForwardToQueueWindow(nullptr, nullptr, WM_GOLF, 5, 6, &result), 0);
  MSG msg{};
  std::vector<UINT> posted;
  while (PeekMessageA(&msg, Loop().queueWindow, 0, 0, PM_REMOVE)) posted.push_back(msg.message);
  EXPECT_EQ(posted, (std::vector<UINT>{WM_SYSKEYDOWN, WM_KEYDOWN, WM_GOLF}));
  DestroyWindow(Loop().queueWindow);
}

// The Windows key is swallowed and Alt+Tab noted; while the render module's scene is open the task-switch keys are
// swallowed too, and the player's own keys still go through.
TEST_F(RoutingTest, KeyFilterSwallowsTheWindowsKeyAndNotesAltTab) {
  EXPECT_EQ(KeyFilter(0, 0x5B), 1);
  EXPECT_EQ(KeyFilter(0, 0x1E), 0);
  // Alt+Tab is only noted here, in taskSwitch, and passes through with 0.
  EXPECT_EQ(KeyFilter(0x38, 0x0F), 0);
  EXPECT_EQ(Loop().taskSwitch, 1);
  Loop().taskSwitch = 0;
  // With the hardware back end active and its scene open, the same Alt+Tab is swallowed and
  // taskSwitch stays 0.
  Display().hardwareActive = 1;
  fakes_.sceneActive = [] { return 1; };
  EXPECT_EQ(KeyFilter(0x38, 0x0F), 1);
  EXPECT_EQ(Loop().taskSwitch, 0);
  EXPECT_EQ(KeyFilter(0x38, 0x01), 1);
  EXPECT_EQ(KeyFilter(0, 0x5B), 1);
  EXPECT_EQ(KeyFilter(0, 0x1E), 0);
  EXPECT_EQ(KeyFilter(0, 0x39), 0);
  fakes_.sceneActive = [] { return 0; };
  // Closing the scene is enough to let the key through again, although hardwareActive is still 1.
  EXPECT_EQ(KeyFilter(0x38, 0x01), 0);
}

TEST_F(RoutingTest, QuitRequestTearsTheQueueWindowDownOnce) {
  static int closes, frees;
  // The counters are static and keep their values between runs of the test in one process, so they
  // are zeroed here.
  closes = frees = 0;
  fakes_.closeCommLayer = [] { ++closes; };
  fakes_.deleteGame = [] { ++frees; };
  Loop().queueWindow = PlainWindow();
  ASSERT_NE(Loop().queueWindow, nullptr);
  RequestQuit();
  // The queue window is torn down from the loop's idle step, which has to run after the request.
  MainLoopIdle();
  EXPECT_EQ(Loop().queueDestroyed, 1);
  // The handle keeps its old value after the teardown, so queueDestroyed and IsWindow tell the
  // state, not a null check.
  EXPECT_FALSE(IsWindow(Loop().queueWindow));
  EXPECT_EQ(frees, 1);
  MainLoopIdle();
  FreeStartupResources();  // the teardown's call does nothing now
  EXPECT_EQ(frees, 1);
  // The comm layer may be closed more than once, whereas the game must be freed exactly once.
  EXPECT_GE(closes, 1);
}

TEST_F(RoutingTest, EscapeEndsTheProgramWithoutAFrontEnd) {
  // Without a key-up handler nothing takes the release, which is the case in which Escape ends the
  // program.
  fakes_.onKeyUp = nullptr;
  Send(WM_CHAR, VK_ESCAPE);
  Send(WM_KEYUP, VK_ESCAPE);
  EXPECT_EQ(Loop().QuitRequest.load(), 1);
}

// A dialog's own loop takes Escape's character and ends; the round behind it may hand the program back before the
// key comes up, and that release alone must not end the program.
TEST_F(RoutingTest, OnlyTheReleaseOfAnEscapePressedHereEndsTheProgram) {
  // Quitting needs both halves: the press seen by this window, and a release that no handler
  // takes. Each of the other two rows lacks one of them.
  const struct {
    const char* what;
    bool pressedHere, roundTakesRelease, quits;
  } cases[] = {
      {"pressed and released with nothing to take them", true, false, true},
      {"released after a dialog's loop took the press", false, false, false},
      {"released into the round", true, true, false},
  };
  for (const auto& c : cases) {
    Loop().QuitRequest = 0;
    fakes_.onKeyUp = c.roundTakesRelease ? [](uint32_t code) { seen->keyUps.push_back(code); }
                                         : std::function<void(uint32_t)>();
    if (c.pressedHere) Send(WM_CHAR, VK_ESCAPE);
    Send(WM_KEYUP, VK_ESCAPE);
    EXPECT_EQ(Loop().QuitRequest.load(), c.quits ? 1 : 0) << c.what;
    // The press is spent by its release: a second release on its own leaves the program running.
    Loop().QuitRequest = 0;
    // With the handler gone, a press that was still remembered would now quit. That matters most
    // for the row where the round took the first release.
    fakes_.onKeyUp = nullptr;
    Send(WM_KEYUP, VK_ESCAPE);
    EXPECT_EQ(Loop().QuitRequest.load(), 0) << c.what;
  }
}

}  // namespace

#include "framework/core/memmgr.h"
#include "platformlib/files/filehandle.h"
#include "platformlib/gfx/rowspace.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

TEST_F(RoutingTest, ScreenshotSkipsTakenNumbersAndNeedsItsOption) {
  MemInit(800, 600);
  initfiles(0);
  // The row space may already be up from an earlier test in the same process, so it is set up only
  // when missing.
  if (!rowspaceready()) initrow();
  WindowDesc* window = createwindowadr(16, 8, 16);
  ASSERT_NE(window, nullptr);
  SaveScreenshot(window);
  EXPECT_FALSE(HostExists("c/screen0.tga"));
  Flags().screenshot = 1;
  // Numbers 0 and 1 are taken, so the picture goes to screen2.tga, the existing files stay
  // untouched and the counter ends at 3, the next number to try.
  HostFile("c/screen0.tga", "taken");
  HostFile("c/screen1.tga", "taken");
  SaveScreenshot(window);
  EXPECT_EQ(HostRead("c/screen0.tga"), "taken");
  ASSERT_TRUE(HostExists("c/screen2.tga"));
  // 16 by 8 pixels at 2 bytes each make 256 bytes; the file must be larger because a TGA header
  // comes on top.
  EXPECT_GT(HostRead("c/screen2.tga").size(), 16u * 8u * 2u);
  EXPECT_EQ(Loop().screenshotCounter, 3);
  // A screenshot that cannot be written is skipped; the game goes on.
  winapi::testing::FailCall("CreateFileA", ERROR_ACCESS_DENIED, -1);
  SaveScreenshot(window);
  winapi::testing::ClearFailures();
  EXPECT_FALSE(HostExists("c/screen3.tga"));
  removewindow(window);
}

}  // namespace

namespace {

// Unlike PlainWindow, this class uses QueueWindowProc, so messages dispatched by the loop are
// really routed to the fakes.
HWND QueueWindow() {
  static const bool registered = [] {
    WNDCLASSA c{};
    c.lpfnWndProc = QueueWindowProc;
    c.lpszClassName = "StartupTestQueue";
    return RegisterClassA(&c) != 0;
  }();
  if (!registered) return nullptr;
  return CreateWindowExA(0, "StartupTestQueue", "VEXQW", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(RoutingTest, LoopTranslatesOnlyKeypadDigitsAndEndsWithTheQuitCode) {
  Loop().queueWindow = QueueWindow();
  ASSERT_NE(Loop().queueWindow, nullptr);
  const DWORD thread = GetCurrentThreadId();
  // Thread messages without a window go to the queue window.
  PostThreadMessageA(thread, WM_KEYDOWN, VK_NUMPAD7, 0);
  PostThreadMessageA(thread, WM_KEYDOWN, VK_F2, 0x3C0001);  // a key that makes no character
  PostThreadMessageA(thread, WM_GOLF, 0x701, 4);
  // WM_QUIT is handed out only once the posted messages are taken, so the three above are handled
  // before the loop returns 5.
  PostQuitMessage(5);
  EXPECT_EQ(RunMessageLoop(), 5);
  // Keypad 7 arrives as the character '7', while F2 leaves nothing in the list.
  EXPECT_EQ(record.keys, std::vector<uint32_t>{'7'});
  ASSERT_EQ(record.game.size(), 1u);
  EXPECT_EQ(record.game[0][1], 0x701);
  MSG left{};
  // Empties the thread's queue so that nothing left over reaches the next test.
  while (PeekMessageA(&left, nullptr, 0, 0, PM_REMOVE)) {
  }
  DestroyWindow(Loop().queueWindow);
}

TEST_F(RoutingTest, LoopEndsOnTheQuitRequestWithZero) {
  Loop().queueWindow = QueueWindow();
  ASSERT_NE(Loop().queueWindow, nullptr);
  // The last message taken is Escape's key-up; the exit code is still 0.
  PostMessageA(Loop().queueWindow, WM_CHAR, VK_ESCAPE, 0);
  // The release needs the WM_CHAR before it, since Escape's key-up alone does not end the program.
  // Its wParam is 27, so a loop that returned the last message's wParam would give 27 instead of
  // 0.
  PostMessageA(Loop().queueWindow, WM_KEYUP, VK_ESCAPE, 0);
  fakes_.onKeyUp = nullptr;
  EXPECT_EQ(RunMessageLoop(), 0);
  EXPECT_EQ(Loop().queueDestroyed, 1);
  EXPECT_FALSE(IsWindow(Loop().queueWindow));
}

}  // namespace

namespace {

TEST_F(RoutingTest, DisplayManagerThatCannotReopenSaysSo) {
  // Throws away boxes recorded earlier, so the count of one below belongs to this call alone.
  winapi::testing::TakeMessageBoxes();
  // No display: the display manager cannot open.
  MemInit(800, 600);
  EXPECT_EQ(ReopenDisplayManager(MARect{0, 0, 800, 600}, 16), 0);
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Could not load DirectX drivers");
  EXPECT_EQ(boxes[0].caption, "VEX TOUR error");
  // Starting at -1 shows that both sizes are really written as 0 when there is no display.
  int32_t width = -1, height = -1;
  GetQueueWindowSize(&width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

}  // namespace
