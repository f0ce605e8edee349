// Keyboard and mouse: key state, the US keyboard layout, keyboard hooks, the cursor, and the input messages
// that the host and keybd_event make.
#include <algorithm>
#include <cstring>

#include "winapi/host/host.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/user/user_internal.h"
#include "winapi/user/keymap.h"
#include "windows.h"

namespace host = winapi::host;

namespace winapi::user {

namespace {

// Copied out of the list before its procedure is called, so that the call does not depend on the
// entry staying in the list.
struct Hook {
  HHOOK handle;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
};

struct InputState {
  // Bit 0x80 says the key is down and bit 1 is its toggle, the layout that GetKeyboardState hands
  // out.
  BYTE keys[256] = {};
  // Set by a press and kept after the release, so that GetAsyncKeyState can still report a short
  // tap. Reading it there, or ResetInput, clears it.
  bool pressedSince[256] = {};
  // Keys as the keyboard holds them, which SetKeyboardState does not change: an auto-repeat is told by them.
  bool physical[256] = {};
  // Keys that were down when the application went to the background: their next down is still the same hold.
  bool heldAway[256] = {};
  // In screen coordinates; InputMouse converts from the window's client area.
  POINT cursor{};
  HCURSOR shape = nullptr;
  std::vector<Hook> hooks;  // newest first
  // Goes up by 4 for each hook and is left alone by ResetInputDevices, so a handle from before a
  // reset does not match a hook set after it.
  uintptr_t nextHook = 0x60000;
  // Double clicks.
  HWND lastClickWindow = nullptr;
  int lastClickButton = 0;
  DWORD lastClickTime = 0;
  POINT lastClickPoint{};
  // False after a double click has been made, so that a third quick press counts as a first click
  // again.
  bool lastClickValid = false;
  int keyboardType = 4;
  int keyboardSubtype = 0;
};

// Callers hold Lock() while they use the state, and so must callers of the small helpers below
// that read or change it.
InputState& I() {
  static InputState& state = *new InputState;  // never destroyed: threads may call in during exit
  return state;
}

constexpr DWORD kDoubleClickTime = 500;

// The hook running on this thread, so that CallNextHookEx finds the next one whatever handle it is given.
thread_local HHOOK tRunningHook = nullptr;

// Restores the outer handle afterwards because hook calls nest: a procedure that calls
// CallNextHookEx runs an older one inside itself, and must still be known as the running hook when
// that returns.
LRESULT RunHook(HHOOK handle, HOOKPROC proc, int code, WPARAM wParam, LPARAM lParam) {
  const HHOOK outer = tRunningHook;
  tRunningHook = handle;
  const LRESULT result = proc(code, wParam, lParam);
  tRunningHook = outer;
  return result;
}

bool Down(int vk) { return (I().keys[vk] & 0x80) != 0; }

// Changes the down bit and leaves the toggle bit as it is. A release does not touch pressedSince.
void SetDown(int vk, bool down) {
  I().physical[vk] = down;
  if (down) {
    I().keys[vk] |= 0x80;
    I().pressedSince[vk] = true;
  } else {
    I().keys[vk] &= static_cast<BYTE>(~0x80);
  }
  statusfile::KeyDown(vk, down);
}

// Keeps the side-less state of Shift, Ctrl and Alt in step with the two sides.
void SyncModifiers() {
  // Works from both sides, so letting go of left Shift while right Shift is held leaves VK_SHIFT
  // down. The sides must be updated before this runs.
  SetDown(VK_SHIFT, Down(VK_LSHIFT) || Down(VK_RSHIFT));
  I().keys[VK_CONTROL] = static_cast<BYTE>((I().keys[VK_CONTROL] & 1) | ((Down(VK_LCONTROL) || Down(VK_RCONTROL)) ? 0x80 : 0));
  I().keys[VK_MENU] = static_cast<BYTE>((I().keys[VK_MENU] & 1) | ((Down(VK_LMENU) || Down(VK_RMENU)) ? 0x80 : 0));
  statusfile::KeyDown(VK_CONTROL, Down(VK_CONTROL));
  statusfile::KeyDown(VK_MENU, Down(VK_MENU));
}

// Tries the focus window, then the active one, then the host's bound window. With none of them
// InputKey still updates the key state but queues no message.
HWND KeyboardTarget() {
  HWND focus = GetFocus();
  if (focus && IsWindow(focus)) return focus;
  HWND active = ActiveWindow();
  if (active) return active;
  return host::BoundWindow();
}

}  // namespace

BYTE CurrentModifiers() {
  std::lock_guard lock(Lock());
  BYTE mods = 0;
  if (Down(VK_SHIFT)) mods |= kModShift;
  if (Down(VK_CONTROL)) mods |= kModControl;
  if (Down(VK_MENU)) mods |= kModAlt;
  if (I().keys[VK_CAPITAL] & 1) mods |= kModCaps;
  return mods;
}

// Returns 0 where the key makes no character. Ctrl without Alt gives control codes, such as 3 for
// Ctrl+C; Ctrl with Alt falls through to the ordinary characters.
WORD CharacterForKey(UINT vk, BYTE mods) {
  const bool shift = (mods & kModShift) != 0;
  const bool ctrl = (mods & kModControl) != 0;
  const bool alt = (mods & kModAlt) != 0;
  const bool caps = (mods & kModCaps) != 0;
  if (ctrl && !alt) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<WORD>(vk - 'A' + 1);
    switch (vk) {
      case VK_OEM_4:
      case VK_ESCAPE:
        return 0x1B;
      case VK_OEM_5:
        return 0x1C;
      case VK_OEM_6:
        return 0x1D;
      case VK_BACK:
        return 0x7F;
      case VK_RETURN:
        return 0x0A;
      case VK_SPACE:
        return ' ';
      default:
        return 0;
    }
  }
  // Caps Lock and Shift cancel each other, for letters only. Virtual keys of letters are the
  // capitals, and adding 32 gives the small letter: 'A' is 65 and 'a' is 97.
  if (vk >= 'A' && vk <= 'Z') return static_cast<WORD>((shift != caps) ? vk : vk + 32);
  return static_cast<WORD>(KeyCharacter(static_cast<BYTE>(vk), shift));
}

WPARAM MouseKeyFlags() {
  std::lock_guard lock(Lock());
  WPARAM flags = 0;
  if (Down(VK_LBUTTON)) flags |= MK_LBUTTON;
  if (Down(VK_RBUTTON)) flags |= MK_RBUTTON;
  if (Down(VK_MBUTTON)) flags |= MK_MBUTTON;
  if (Down(VK_SHIFT)) flags |= MK_SHIFT;
  if (Down(VK_CONTROL)) flags |= MK_CONTROL;
  return flags;
}

// Updates the key state under the lock, builds the message from the new state, then queues it
// after the lock's scope has ended. A caller may leave out the scan code or the virtual key by
// passing 0, and the missing one is looked up in the keymap.
QueuedInput InputKey(BYTE vk, BYTE scan, bool extended, bool up, bool repeat) {
  UINT message;
  LPARAM lParam;
  WPARAM wParam;
  {
    std::lock_guard lock(Lock());
    // Side-specific keys travel as their side-less key in messages.
    BYTE side = 0;
    switch (vk) {
      case VK_SHIFT:
      case VK_LSHIFT:
      case VK_RSHIFT:
        // Both Shift keys can arrive as plain VK_SHIFT, so scan code 0x36 tells the right one;
        // otherwise it counts as the left.
        side = (vk == VK_RSHIFT || scan == 0x36) ? VK_RSHIFT : VK_LSHIFT;
        if (!scan) scan = side == VK_RSHIFT ? 0x36 : 0x2A;
        vk = VK_SHIFT;
        break;
      case VK_CONTROL:
      case VK_LCONTROL:
      case VK_RCONTROL:
        side = (vk == VK_RCONTROL || extended) ? VK_RCONTROL : VK_LCONTROL;
        // Makes the flag agree with the chosen side, so VK_RCONTROL sets the extended bit in the
        // message even if the caller did not pass it.
        extended = side == VK_RCONTROL;
        vk = VK_CONTROL;
        break;
      case VK_MENU:
      case VK_LMENU:
      case VK_RMENU:
        side = (vk == VK_RMENU || extended) ? VK_RMENU : VK_LMENU;
        extended = side == VK_RMENU;
        vk = VK_MENU;
        break;
      default:
        break;
    }
    if (!vk && scan) vk = static_cast<BYTE>(ScanToVirtualKey(scan, extended));
    if (!scan) {
      const KeyInfo* info = KeyInfoForVirtualKey(vk);
      if (info) {
        scan = info->scan;
        if (info->extended) extended = true;
      }
    }
    // A key held through SetKeyboardState, or while the application was away, repeats: it is no new press.
    const bool wasDown = Down(vk) || I().physical[vk] || I().heldAway[vk];
    // Cleared by the first event after coming back, press or release, so a later press counts as
    // new. It must come after wasDown is worked out, which reads it.
    I().heldAway[vk] = false;
    if (side) I().heldAway[side] = false;
    // Only a fresh press flips the toggle. Without the wasDown test, auto-repeat would switch Caps
    // Lock on and off while the key is held.
    if (!up && !wasDown && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL)) I().keys[vk] ^= 1;
    if (side) {
      SetDown(side, !up);
      SyncModifiers();
    } else {
      SetDown(vk, !up);
    }
    const bool alt = Down(VK_MENU);
    const bool ctrl = Down(VK_CONTROL);
    // Alt is tested by its code as well as by its state, because on its own release the state is
    // already up and the message must still be WM_SYSKEYUP.
    const bool system = (alt && !ctrl) || vk == VK_F10 || (vk == VK_MENU && !ctrl);
    message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    wParam = vk;
    // The low word is a repeat count of 1 and the scan code starts at bit 16. A first press of
    // 'A', scan code 0x1E, gives 0x001E0001 and its release gives 0xC01E0001.
    DWORD bits = 1u | (static_cast<DWORD>(scan) << 16);
    if (extended) bits |= 1u << 24;
    if (alt) bits |= 1u << 29;
    // Bit 30 means the key was down before this message, which a release reports whatever the
    // recorded state was.
    if (up || wasDown || repeat) bits |= 1u << 30;
    if (up) bits |= 1u << 31;
    lParam = static_cast<LPARAM>(bits);
  }
  statusfile::Add(&status::Record::inputMade);
  if (HWND target = KeyboardTarget()) return QueueInput(target, message, wParam, lParam, QS_KEY);
  return {};
}

// The position is in the window's client area. Button 0 is a plain move; 1, 2 and 3 are left,
// right and middle, and other values are clamped into that range.
QueuedInput InputMouse(HWND window, int x, int y, int button, bool down) {
  UINT message = WM_MOUSEMOVE;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    // An unknown window ends the call before the cursor or any button state has changed.
    if (!w) return {};
    POINT origin{};
    ClientGeometry(window, nullptr, nullptr, &origin);
    I().cursor = POINT{origin.x + x, origin.y + y};
    if (button) {
      static const int kButtons[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
      static const UINT kDown[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
      static const UINT kUp[] = {0, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
      static const UINT kDouble[] = {0, WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
      button = std::clamp(button, 1, 3);
      SetDown(kButtons[button], down);
      message = down ? kDown[button] : kUp[button];
      if (down) {
        const DWORD now = GetTickCount();
        InputState& s = I();
        // The second press must be in the same window with the same button, within 500 ms and 2
        // pixels on each axis, and the window class must ask for double clicks. The unsigned
        // subtraction stays right when the tick count wraps round to 0.
        const bool isDouble = (w->cls->style & CS_DBLCLKS) && s.lastClickValid && s.lastClickWindow == window &&
                              s.lastClickButton == button && now - s.lastClickTime <= kDoubleClickTime &&
                              std::abs(s.lastClickPoint.x - x) <= 2 && std::abs(s.lastClickPoint.y - y) <= 2;
        if (isDouble) {
          message = kDouble[button];
          s.lastClickValid = false;
        } else {
          s.lastClickValid = true;
          s.lastClickWindow = window;
          s.lastClickButton = button;
          s.lastClickTime = now;
          s.lastClickPoint = POINT{x, y};
        }
      }
    }
  }
  statusfile::Add(&status::Record::inputMade);
  // The flags are read after SetDown, so a left press carries MK_LBUTTON and its release does not.
  return QueueInput(window, message, MouseKeyFlags(), MAKELPARAM(x, y), button ? QS_MOUSEBUTTON : QS_MOUSEMOVE);
}

void SetCursorScreenPos(int x, int y) {
  std::lock_guard lock(Lock());
  I().cursor = POINT{x, y};
}

POINT CursorScreenPos() {
  std::lock_guard lock(Lock());
  return I().cursor;
}

// Keeps the cursor and buttons current when there is no window to tell. The position is already in
// screen coordinates and no message is queued.
void InputPointerWithoutWindow(int x, int y, int button, bool down) {
  std::lock_guard lock(Lock());
  I().cursor = POINT{x, y};
  static const int kButtons[] = {0, VK_LBUTTON, VK_RBUTTON, VK_MBUTTON};
  if (button) SetDown(kButtons[std::clamp(button, 1, 3)], down);
}

// Calls just the newest hook that applies to this thread; older ones run if it passes the event on
// through CallNextHookEx. True means the procedure returned nonzero, false that it returned 0 or
// that there was none.
bool RunKeyboardHooks(bool remove, WPARAM vk, LPARAM flags) {
  Hook first{};
  {
    std::lock_guard lock(Lock());
    const DWORD thread = GetCurrentThreadId();
    for (const Hook& hook : I().hooks) {
      if (hook.thread == 0 || hook.thread == thread) {
        first = hook;
        break;
      }
    }
  }
  // The procedure runs after the lock's scope has ended, on a copy, so it may set or remove hooks
  // itself.
  if (!first.proc) return false;
  return RunHook(first.handle, first.proc, remove ? HC_ACTION : HC_NOREMOVE, vk, flags) != 0;
}

void ResetInput() {
  std::lock_guard lock(Lock());
  InputState& s = I();
  for (int vk = 0; vk < 256; ++vk) {
    // Mouse buttons are left out of heldAway, so the first press after coming back is not taken
    // for a hold.
    const bool button = vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON;
    // A key still held when the application comes back goes on repeating; its release may come to another window.
    s.heldAway[vk] = !button && (s.physical[vk] || (s.keys[vk] & 0x80) != 0);
    s.keys[vk] &= 1;  // toggles survive, keys and buttons come up
    s.pressedSince[vk] = false;
    s.physical[vk] = false;
  }
  // A click from before the reset must not pair with one after it.
  s.lastClickValid = false;
  statusfile::AllKeysUp();
}

void ResetInputDevices() {
  // Must come first: it fills heldAway from the keys that are down, and the lines below then clear
  // that along with the toggles. It takes the lock itself, so the lock is taken here only after it
  // returns.
  ResetInput();
  std::lock_guard lock(Lock());
  InputState& s = I();
  std::memset(s.keys, 0, sizeof s.keys);
  std::memset(s.heldAway, 0, sizeof s.heldAway);
  statusfile::AllKeysUp();
  s.cursor = POINT{};
  s.shape = nullptr;
  s.hooks.clear();
  s.keyboardType = 4;
  s.keyboardSubtype = 0;
}

}  // namespace winapi::user

namespace winapi::testing {
// Declared in testing.h.
void SetKeyboardType(int type, int subtype) {
  std::lock_guard lock(winapi::user::Lock());
  winapi::user::I().keyboardType = type;
  winapi::user::I().keyboardSubtype = subtype;
}
}  // namespace winapi::testing

using namespace winapi::user;

// The high bit says the key is down, which makes the result negative, and the low bit is the
// toggle: a held key with its toggle on gives 0x8001. A code outside 0 to 255 gives 0.
SHORT GetKeyState(int vk) {
  PollInputScript();
  std::lock_guard lock(Lock());
  if (vk < 0 || vk > 255) return 0;
  const BYTE state = I().keys[vk];
  return static_cast<SHORT>(((state & 0x80) ? 0x8000 : 0) | (state & 1));
}

// Here the low bit is not the toggle but tells of a press since the last call. Reading clears it,
// so one caller's read hides the press from the next.
SHORT GetAsyncKeyState(int vk) {
  PollInputScript();
  std::lock_guard lock(Lock());
  if (vk < 0 || vk > 255) return 0;
  const bool since = I().pressedSince[vk];
  I().pressedSince[vk] = false;
  return static_cast<SHORT>(((I().keys[vk] & 0x80) ? 0x8000 : 0) | (since ? 1 : 0));
}

BOOL GetKeyboardState(LPBYTE keyState) {
  if (!keyState) return FALSE;
  PollInputScript();
  std::lock_guard lock(Lock());
  std::memcpy(keyState, I().keys, 256);
  return TRUE;
}

// Replaces down bits and toggles together, but leaves physical and pressedSince alone, so a key
// set down here does not show as pressed since the last call.
BOOL SetKeyboardState(LPBYTE keyState) {
  if (!keyState) return FALSE;
  std::lock_guard lock(Lock());
  std::memcpy(I().keys, keyState, 256);
  return TRUE;
}

// Goes through InputKey like other key input, so state and message change together. The last
// argument is not used.
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR) {
  InputKey(virtualKey, scanCode, (flags & KEYEVENTF_EXTENDEDKEY) != 0, (flags & KEYEVENTF_KEYUP) != 0, false);
}

UINT MapVirtualKeyA(UINT code, UINT mapType) {
  switch (mapType) {
    case MAPVK_VK_TO_VSC: {
      // The side-specific codes have no rows in the keymap table, so they are answered before the
      // lookup, which would return 0 for them.
      if (code == VK_LSHIFT || code == VK_SHIFT) return 0x2A;
      if (code == VK_RSHIFT) return 0x36;
      if (code == VK_LCONTROL || code == VK_RCONTROL) return 0x1D;
      if (code == VK_LMENU || code == VK_RMENU) return 0x38;
      const KeyInfo* info = KeyInfoForVirtualKey(static_cast<BYTE>(code));
      return info ? info->scan : 0;
    }
    case MAPVK_VSC_TO_VK:
    case MAPVK_VSC_TO_VK_EX: {
      const UINT vk = ScanToVirtualKey(static_cast<BYTE>(code), false);
      if (mapType == MAPVK_VSC_TO_VK_EX) {
        // Only the extended type tells the sides apart: scan code 0x36 gives VK_RSHIFT here, while
        // 0x2A gives VK_SHIFT under the plain type.
        if (code == 0x2A) return VK_LSHIFT;
        if (code == 0x36) return VK_RSHIFT;
        if (code == 0x1D) return VK_LCONTROL;
        if (code == 0x38) return VK_LMENU;
      }
      return vk;
    }
    case MAPVK_VK_TO_CHAR: {
      // KeyCharacter knows no letters and would return 0, so they are answered here, as capitals.
      if (code >= 'A' && code <= 'Z') return code;
      return KeyCharacter(static_cast<BYTE>(code), false);
    }
    default:
      return 0;
  }
}

int GetKeyboardType(int typeFlag) {
  std::lock_guard lock(Lock());
  switch (typeFlag) {
    case 0:
      return I().keyboardType;
    case 1:
      return I().keyboardSubtype;
    case 2:
      return 12;
    default:
      return 0;
  }
}

// Accepts keyboard hooks alone and ignores the module handle. The new hook goes to the front of
// the list, so it is called before those set earlier.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC procedure, HINSTANCE, DWORD threadId) {
  if (idHook != WH_KEYBOARD || !procedure) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard lock(Lock());
  Hook hook{reinterpret_cast<HHOOK>(I().nextHook), procedure, threadId};
  I().nextHook += 4;
  I().hooks.insert(I().hooks.begin(), hook);
  return hook.handle;
}

// Removing a hook while its procedure runs is possible, but a CallNextHookEx it makes afterwards
// no longer finds its place in the list and returns 0.
BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::lock_guard lock(Lock());
  auto& hooks = I().hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(), [hook](const Hook& h) { return h.handle == hook; });
  if (it == hooks.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  hooks.erase(it);
  return TRUE;
}

// Finds the running hook in the list and goes on towards older entries, skipping those of other
// threads. The handle passed in counts only when no hook runs on this thread. Returns 0 at the end
// of the chain.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  Hook next{};
  {
    std::lock_guard lock(Lock());
    const DWORD thread = GetCurrentThreadId();
    auto& hooks = I().hooks;
    const HHOOK from = tRunningHook ? tRunningHook : hook;
    auto it = std::find_if(hooks.begin(), hooks.end(), [from](const Hook& h) { return h.handle == from; });
    if (it != hooks.end()) {
      for (++it; it != hooks.end(); ++it) {
        if (it->thread == 0 || it->thread == thread) {
          next = *it;
          break;
        }
      }
    }
  }
  return next.proc ? RunHook(next.handle, next.proc, code, wParam, lParam) : 0;
}

BOOL GetCursorPos(LPPOINT point) {
  if (!point) return FALSE;
  PollInputScript();
  std::lock_guard lock(Lock());
  *point = I().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  int width = 0;
  int height = 0;
  GetScreenSize(&width, &height, nullptr);
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires, when the
  // screen size is 0.
  x = std::clamp(x, 0, std::max(width - 1, 0));
  y = std::clamp(y, 0, std::max(height - 1, 0));
  NoteCursorMove();
  SetCursorScreenPos(x, y);
  // The window under the cursor hears of the move, as after a real one.
  HWND shown = host::BoundWindow();
  POINT origin{};
  int cw = 0;
  int ch = 0;
  if (shown && ClientGeometry(shown, &cw, &ch, &origin)) {
    const int cx = x - origin.x;
    const int cy = y - origin.y;
    // The message is made only if the point lies in the client area. With its origin at (100, 50),
    // screen point (110, 70) becomes (10, 20).
    if (cx >= 0 && cy >= 0 && cx < cw && cy < ch) {
      host::WarpCursor(cx, cy);
      InputMouse(shown, cx, cy, 0, false);
    }
  }
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    std::lock_guard lock(Lock());
    old = I().shape;
    I().shape = cursor;
  }
  // The host is told only of a real change, and after the lock's scope has ended.
  if (old != cursor) host::CursorChanged();
  return old;
}

namespace winapi::user {
HCURSOR CurrentCursorShape() {
  std::lock_guard lock(Lock());
  return I().shape;
}
}  // namespace winapi::user

UINT GetDoubleClickTime() { return kDoubleClickTime; }
