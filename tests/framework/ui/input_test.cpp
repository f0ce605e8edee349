// Input state: the pointer kept inside the screen, the click guard, the polling routines, the timed callback.
#include "uifixture.h"

#include "framework/ui/eventhandler.h"
#include "mmsystem.h"

namespace {

// Checks the input code against a virtual clock that stands still between steps, so limits can be
// tested to the exact millisecond on both sides. Tests move time with Advance, then call a poll
// routine and look at Input(), the system cursor or this counter. The counter is shared by the
// callback tests, and each of them sets it to 0 first. Tests that post messages drain the thread's
// queue beforehand, because a leftover message would change what the poll returns.
int fired = 0;
void Count() { ++fired; }
// Arms the next callback from inside the current one, so the poll must not clear the new arming
// once this routine returns. The delay is in seconds.
void CountAndRearm() {
  ++fired;
  SetTimedCallback(Count, 2);
}

}  // namespace

class InputTest : public UiTest {
 protected:
  // Both steps are needed: the first moves the system time, the second brings CurrentTick up to
  // it.
  void Advance(uint32_t ms) {
    winapi::testing::AdvanceClock(ms);
    InputUpdateClock();
  }
};

TEST_F(InputTest, PointerIsKeptThreePixelsInsideTheRightAndBottomEdges) {
  struct Case {
    // On the 160 x 120 screen x = 159 becomes 157 and y = 119 becomes 117, while 157 itself and 0
    // are left as they are.
    int x, y, wantX, wantY;
  } cases[] = {{kWidth - 1, 10, kWidth - 3, 10}, {10, kHeight - 1, 10, kHeight - 3}, {kWidth - 3, 5, kWidth - 3, 5},
               {0, 0, 0, 0}};
  for (const Case& c : cases) {
    SetCursorPos(c.x, c.y);
    Advance(10);
    int16_t x = -1, y = -1;
    MouseGetPosition(&x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
    // The system cursor is moved back too, so it agrees with the stored position.
    POINT p{};
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.wantX);
    EXPECT_EQ(p.y, c.wantY);
  }
}

TEST_F(InputTest, PositionsAreTheGameWindowsOwnWhereverItSits) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = DefWindowProcA;
  cls.lpszClassName = "input test window";
  RegisterClassA(&cls);
  // The caption pushes the client area away from the window's corner, so client and screen
  // positions differ in both directions.
  HWND window = CreateWindowExA(0, cls.lpszClassName, "", WS_CAPTION | WS_VISIBLE, 112, 84, 300, 200, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetActiveWindow(window);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  // With an origin of 0 the conversion could be left out and the test would still pass.
  ASSERT_NE(origin.x, 0);
  SetCursorPos(origin.x + 40, origin.y + 30);
  Advance(10);
  int16_t x = -1, y = -1;
  MouseGetPosition(&x, &y);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30);
  // The opposite direction: a client position goes in and the system cursor lands at the client
  // origin plus that position.
  MouseSetPosition(50, 60);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, origin.x + 50);
  EXPECT_EQ(p.y, origin.y + 60);
  DestroyWindow(window);
}

TEST_F(InputTest, AMovedPointerCountsAsInputAndAStillOneDoesNot) {
  SetCursorPos(20, 20);
  Advance(100);
  // Both outputs may be null; the call is made for its effect on LastInputTime.
  MouseGetPosition(nullptr, nullptr);
  EXPECT_EQ(Input().LastInputTime, CurrentTick);
  const uint32_t seen = CurrentTick;
  Advance(500);
  MouseGetPosition(nullptr, nullptr);
  // The tick has moved on by 500 ms, but the cursor has not, so the time of the last move stays.
  EXPECT_EQ(Input().LastInputTime, seen);
}

TEST_F(InputTest, ClampIsLeftAloneWhileTheGameIsInTheBackground) {
  Facts().appActive = 0;
  Input().pointerX = kWidth - 1;
  MouseClampToScreen();
  // In the foreground this 159 would have been pulled back to 157.
  EXPECT_EQ(Input().pointerX, kWidth - 1);
}

TEST_F(InputTest, SettingThePointerWithinAQuarterSecondOfAPressDoesNothing) {
  SetCursorPos(5, 5);
  Input().lastPressTime = timeGetTime();
  // The guard includes its limit: at 250 ms after the press the cursor stays at 5, and one
  // millisecond later the same call moves it to 40.
  Advance(250);
  MouseSetPosition(40, 30);
  POINT p{};
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 5);
  Advance(1);
  MouseSetPosition(40, 30);
  GetCursorPos(&p);
  EXPECT_EQ(p.x, 40);
  EXPECT_EQ(Input().pointerY, 30);
}

TEST_F(InputTest, TimedCallbackFiresOnceAndMayArmTheNext) {
  fired = 0;
  // The first callback is due at 3000 ms and arms the second, which is due 2000 ms after that.
  SetTimedCallback(CountAndRearm, 3);
  Advance(2999);
  PollTimedCallback();
  EXPECT_EQ(fired, 0);
  Advance(1);
  PollTimedCallback();
  // A second poll at the same instant must fire neither the spent callback nor the one just armed.
  PollTimedCallback();
  EXPECT_EQ(fired, 1);
  Advance(1999);
  PollTimedCallback();
  EXPECT_EQ(fired, 1);
  Advance(1);
  PollTimedCallback();
  PollTimedCallback();
  EXPECT_EQ(fired, 2);
  // Count does not arm anything, so even a minute later nothing more fires.
  Advance(60000);
  PollTimedCallback();
  EXPECT_EQ(fired, 2);
}

TEST_F(InputTest, HeldCallbackNeverFiresAndReleasingRestartsTheFullDelay) {
  fired = 0;
  SetTimedCallback(Count, 5);
  Advance(4000);
  // Four of the five seconds have passed, but the hold does not keep the remaining one: after the
  // release it takes the full 5000 ms again.
  HoldTimedCallback(1);
  Advance(60000);
  PollTimedCallback();
  EXPECT_EQ(fired, 0);
  HoldTimedCallback(0);
  Advance(4999);
  PollTimedCallback();
  EXPECT_EQ(fired, 0);
  Advance(1);
  PollTimedCallback();
  EXPECT_EQ(fired, 1);
}

TEST_F(InputTest, NullRoutineDisarms) {
  fired = 0;
  SetTimedCallback(Count, 1);
  // Setting a null routine replaces the armed one, so the delay given with it has no effect.
  SetTimedCallback(nullptr, 1);
  Advance(5000);
  PollTimedCallback();
  EXPECT_EQ(fired, 0);
}

TEST_F(InputTest, FlushTakesAnEighthOfASecondAndEmptiesTheInput) {
  MSG msg;
  // Empties the queue so that only the messages posted below can be found.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(nullptr, WM_LBUTTONDOWN, 0, 0);
  PostMessageA(nullptr, WM_KEYDOWN, 'A', 0);
  PostMessageA(nullptr, WM_USER + 5, 0, 0);
  Input().keyHeld = 1;
  Input().buttonHeld = 1;
  const uint32_t before = timeGetTime();
  // The first call finds input and returns 1; the call at the end finds nothing left and returns
  // 0.
  EXPECT_EQ(FlushInput(), 1);
  EXPECT_GE(timeGetTime() - before, 125u);
  EXPECT_EQ(Input().keyHeld, 0);
  EXPECT_EQ(Input().buttonHeld, 0);
  // The range takes in the key and button messages posted above but not WM_USER + 5, which is
  // looked for separately.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYFIRST, 0x209, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 5, WM_USER + 5, PM_REMOVE));  // other messages stay
  EXPECT_EQ(FlushInput(), 0);
}

TEST_F(InputTest, KeyPollStopsAtTheFirstChange) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(nullptr, WM_KEYDOWN, VK_LEFT, 0);
  // The second press stands for auto-repeat. It does not change the held state, so the second poll
  // passes over it and returns 0 at the release.
  PostMessageA(nullptr, WM_KEYDOWN, VK_LEFT, 0);
  PostMessageA(nullptr, WM_KEYUP, VK_LEFT, 0);
  EXPECT_EQ(PollKeyMessages(), 1);
  EXPECT_EQ(PollKeyMessages(), 0);  // the repeat is read on the way to the release
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE));
}

TEST_F(InputTest, ButtonPollTakesThePositionFromTheRemovedMessages) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  PostMessageA(nullptr, WM_LBUTTONDOWN, 0, MAKELPARAM(12, 34));
  PostMessageA(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(15, 36));
  // Press and release are both taken in one poll, so the result is the final state, released, and
  // the position is that of the later message.
  EXPECT_EQ(PollMouseButtons(), 0);
  EXPECT_EQ(Input().pointerX, 15);
  EXPECT_EQ(Input().pointerY, 36);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, PM_NOREMOVE));
}

TEST_F(InputTest, SleepsRunOnTheClock) {
  const uint32_t before = timeGetTime();
  SleepMs(70);
  SleepSeconds(2);
  // 70 ms and 2 s add up to exactly 2070, since the sleeps move the virtual clock themselves.
  EXPECT_EQ(timeGetTime() - before, 2070u);
}

// A pause of the round ends once the program is asked to end (a quit waits in the queue for the main loop, which
// keeps it): a terminate signal is not held up by a computer golfer's look at its shot.
TEST_F(InputTest, APauseEndsWhenAQuitWaitsAndTheQuitStays) {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  EXPECT_FALSE(QuitQueued());
  PostQuitMessage(7);
  EXPECT_TRUE(QuitQueued());
  const uint32_t before = timeGetTime();
  SleepMs(2000);
  // The sleep sees the waiting quit at once and passes no time at all.
  EXPECT_EQ(timeGetTime() - before, 0u);
  // Neither QuitQueued nor SleepMs removed the message, and its exit code 7 is still in wParam.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(QuitQueued());
}

TEST(KeyCodes, SpecialKeysAreOffsetAndAltCombinationsMarked) {
  struct Case {
    uint32_t vk;
    bool alt;
    // Special keys give 0x100 plus the key code, so 0x25 becomes 0x125. With Alt the sum is 0x2000
    // plus the key code, so 'A' (0x41) becomes 0x2041. Plain letters, Return and codes out of
    // range give 0.
    uint16_t code;
  } cases[] = {{VK_LEFT, false, 0x125}, {VK_UP, false, 0x126},  {VK_RIGHT, false, 0x127}, {VK_DOWN, false, 0x128},
               {VK_PRIOR, false, 0x121}, {VK_DELETE, false, 0x12E}, {VK_F1, false, 0x170},  {'A', false, 0},
               {VK_RETURN, false, 0},   {'A', true, 0x2041},    {VK_F4, true, 0x2073},    {0x1FF, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(SpecialKeyCode(c.vk, c.alt), c.code) << c.vk;
}

// A letter pressed with Alt ends its hot key at its release, whichever of the two keys is let go first; a plain
// letter's release, and a second release of the same key, stay plain.
TEST_F(InputTest, ALetterPressedWithAltIsReleasedAsTheHotKeyWhicheverKeyGoesUpFirst) {
  struct Case {
    const char* name;
    bool pressedWithAlt;
    UINT release;
    WPARAM key;
    bool hotKey;
  } cases[] = {
      {"Alt held at the release", true, WM_SYSKEYUP, 'O', true},
      {"Alt let go first", true, WM_KEYUP, 'O', true},
      {"a digit, Alt let go first", true, WM_KEYUP, '7', true},
      {"never pressed with Alt", false, WM_KEYUP, 'O', false},
      {"not a letter or digit", true, WM_KEYUP, VK_SPACE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets keys noted by the previous case; 'O' is used both with and without Alt.
    InputReset();
    if (c.pressedWithAlt) NoteAltKeyDown(static_cast<uint32_t>(c.key));
    EXPECT_EQ(AltKeyReleased(c.release, static_cast<uint32_t>(c.key)), c.hotKey);
    EXPECT_FALSE(AltKeyReleased(WM_KEYUP, static_cast<uint32_t>(c.key))) << "the key is forgotten at its release";
  }
}
