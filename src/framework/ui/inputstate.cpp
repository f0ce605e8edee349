/*
 * Keeps one process-wide record of pointer, button and key state and fills it by asking the system
 * directly and pulling messages off the queue, so a loop that dispatches nothing still sees input.
 * Pointer coordinates are held relative to the active window and converted whenever the system
 * cursor is read or moved. Input stamps and the timed callback run on CurrentTick, which advances
 * here only in InputUpdateClock, so a loop must call that before PollTimedCallback or the deadline
 * never comes.
 */
#include "framework/ui/inputstate.h"

#include <algorithm>
#include <cstring>

#include "framework/core/services.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

InputState state;

// The interval is kept beside the deadline so that HoldTimedCallback can start the wait over in
// full.
struct TimedState {
  TimedCallback routine = nullptr;
  int32_t seconds = 0;
  uint32_t deadline = 0;
  int hold = 0;
} timed;

constexpr uint32_t kClickGuardMs = 250;

// Takes one message at most. A null main window makes PeekMessageA match every window of the
// thread, so the second look is then skipped.
bool Remove(MSG* msg, UINT first, UINT last) {
  const HWND main = Facts().mainWindow, queue = Facts().queueWindow;
  if (PeekMessageA(msg, main, first, last, PM_REMOVE | PM_NOYIELD)) return true;
  // The display window runs on a thread of its own and hands its input on to the queue window of this thread.
  return main && queue && queue != main && PeekMessageA(msg, queue, first, last, PM_REMOVE | PM_NOYIELD);
}

// Time comparisons survive the wrap of the millisecond clock.
bool Passed(uint32_t now, uint32_t deadline) { return static_cast<int32_t>(now - deadline) >= 0; }

}  // namespace

InputState& Input() { return state; }

bool PointerInputBlocked() { return (state.pointerFlags & kPointerBlocked) != 0; }

void BlockPointerInput(bool on) {
  if (on) state.pointerFlags |= kPointerBlocked;
  else state.pointerFlags &= ~kPointerBlocked;
}

int32_t& InRoundInputBlocked() {
  static int32_t blocked = 0;
  return blocked;
}

int32_t& ModalDialogFlag() {
  static int32_t running = 0;
  return running;
}

uint32_t CurrentTick = 0;

uint32_t InputUpdateClock() { return CurrentTick = timeGetTime(); }

namespace {
// '0' maps to bit 0, 'A' (0x41) to bit 17 and 'Z' to bit 42. Other keys give 0, which sets, clears
// and matches nothing.
uint64_t AltKeyBit(uint32_t key) { return key >= 0x30 && key <= 0x5A ? uint64_t{1} << (key - 0x30) : 0; }
}  // namespace

void NoteAltKeyDown(uint32_t key) { state.altKeysDown |= AltKeyBit(key); }

bool AltKeyReleased(uint32_t message, uint32_t key) {
  const uint64_t bit = AltKeyBit(key);
  // Read before the bit is cleared below, or a plain WM_KEYUP could never count as a release.
  const bool wasDown = (state.altKeysDown & bit) != 0;
  if (message != WM_SYSKEYUP && message != WM_KEYUP) return false;
  state.altKeysDown &= ~bit;
  return bit && (message == WM_SYSKEYUP || wasDown);
}

void InputReset() {
  state = InputState{};
  CurrentTick = 0;
  timed = TimedState{};
}

void MouseClampToScreen() {
  const SharedFacts& env = Facts();
  if (!env.appActive) return;
  // At 640 x 480 the pointer stops at 637, 477.
  const int32_t maxX = env.screenWidth - 3, maxY = env.screenHeight - 3;
  bool moved = false;
  if (state.pointerX > maxX) state.pointerX = maxX, moved = true;
  if (state.pointerY > maxY) state.pointerY = maxY, moved = true;
  if (moved) {
    POINT p{state.pointerX, state.pointerY};
    if (HWND window = GetActiveWindow()) ClientToScreen(window, &p);
    SetCursorPos(p.x, p.y);
  }
}

void MouseGetPosition(int16_t* x, int16_t* y) {
  POINT p{};
  GetCursorPos(&p);
  // Positions are the game window's own, as the clicks' are; the window need not sit at the screen's corner.
  if (HWND window = GetActiveWindow()) ScreenToClient(window, &p);
  if (p.x != state.pointerX || p.y != state.pointerY) {
    state.pointerX = p.x;
    state.pointerY = p.y;
    MouseClampToScreen();
    // Stamped only on a real change of position, so polling a mouse at rest does not count as
    // input.
    state.LastInputTime = CurrentTick;
  }
  MSG msg;
  // The position came from the cursor itself, so queued moves are stale and are dropped.
  while (Remove(&msg, WM_MOUSEMOVE, WM_MOUSEMOVE)) {
  }
  if (x) *x = static_cast<int16_t>(state.pointerX);
  if (y) *y = static_cast<int16_t>(state.pointerY);
}

void MouseSetPosition(int32_t x, int32_t y) {
  // Ignored for 250 ms after a press: pressed at 1000, a call at 1250 does nothing and one at 1251
  // moves the cursor. The unsigned difference holds across a clock wrap.
  if (timeGetTime() - state.lastPressTime <= kClickGuardMs) return;
  POINT p{x, y};
  if (HWND window = GetActiveWindow()) ClientToScreen(window, &p);
  SetCursorPos(p.x, p.y);
  state.pointerX = x;
  state.pointerY = y;
}

int32_t PollMouseButtons() {
  state.buttonHeld = ((GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000) ? 1 : 0;
  MSG msg;
  while (Remove(&msg, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK)) {
    // The cast keeps the sign: 0xFFFF becomes -1, a point left of the window, not 65535.
    state.pointerX = static_cast<int16_t>(LOWORD(msg.lParam));
    state.pointerY = static_cast<int16_t>(HIWORD(msg.lParam));
  }
  return state.buttonHeld;
}

int32_t PollKeyMessages() {
  MSG msg;
  const int32_t before = state.keyHeld;
  // Stops at the first change, so a quick tap is not lost: with down and up both queued, this call
  // returns 1 and the next returns 0. Repeats of the current state are discarded on the way.
  while (state.keyHeld == before && Remove(&msg, WM_KEYDOWN, WM_KEYUP))
    state.keyHeld = msg.message == WM_KEYDOWN ? 1 : 0;
  return state.keyHeld;
}

int FlushInput() {
  Sleep(125);
  MSG msg;
  int removed = 0;
  const auto press = [](UINT m) {
    return m == WM_LBUTTONDOWN || m == WM_RBUTTONDOWN || m == WM_KEYDOWN || m == WM_SYSKEYDOWN || m == WM_CHAR;
  };
  while (Remove(&msg, WM_MOUSEFIRST, 0x209)) {
    // Moves are removed too but do not make the result 1.
    if (msg.message != WM_MOUSEMOVE) removed = 1;
    if (press(msg.message)) ++state.pressesFlushed;
  }
  while (Remove(&msg, WM_KEYFIRST, 0x108)) {
    removed = 1;
    if (press(msg.message)) ++state.pressesFlushed;
  }
  state.keyHeld = 0;
  state.buttonHeld = 0;
  state.pressOpen = 0;
  BYTE keys[256];
  std::memset(keys, 0, sizeof keys);
  // Clears this thread's key table only. PollMouseButtons reads the asynchronous state, so a
  // button still down is reported again.
  SetKeyboardState(keys);
  return removed;
}

void SetTimedCallback(TimedCallback routine, int32_t seconds) {
  timed.routine = routine;
  timed.seconds = routine ? seconds : 0;
  timed.deadline = CurrentTick + static_cast<uint32_t>(timed.seconds) * 1000u;
  timed.hold = 0;
}

void PollTimedCallback() {
  if (!timed.routine || timed.hold || !Passed(CurrentTick, timed.deadline)) return;
  TimedCallback routine = timed.routine;
  // Cleared before the call, so the routine may install a successor with SetTimedCallback without
  // having it wiped afterwards.
  timed.routine = nullptr;
  timed.seconds = 0;
  routine();
}

// Both holding and releasing restart the whole interval: a 10-second callback held after 9 seconds
// runs 10 seconds after its release.
void HoldTimedCallback(int hold) {
  timed.hold = hold;
  timed.deadline = CurrentTick + static_cast<uint32_t>(timed.seconds) * 1000u;
}

int TimedCallbackHeld() { return timed.hold; }

bool QuitQueued() {
  MSG quit;
  // The quit is left in the queue, since the main loop still has to find it.
  return PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE | PM_NOYIELD) != 0;
}

void SleepMs(uint32_t ms) {
  // In steps: a pause of the round (the computer golfer's look at its shot, a banner) ends when the program is asked
  // to end.
  for (uint32_t left = ms; left > 0;) {
    if (QuitQueued()) return;
    const uint32_t step = std::min<uint32_t>(left, 10);
    Sleep(step);
    left -= step;
  }
}
void SleepSeconds(uint32_t seconds) { Sleep(seconds * 1000u); }
