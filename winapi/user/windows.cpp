// Window classes and windows: creation, geometry, visibility, activation, focus and painting.
#include <algorithm>
#include <cstring>
#include <map>
#include <strings.h>

#include "winapi/host/host.h"
#include "winapi/kernel/internal.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/user/user_internal.h"
#include "windows.h"

namespace host = winapi::host;

namespace winapi::user {

// ForgetWindow calls PurgeWindow once the record is gone, with the thread id it saved beforehand;
// CreateWindowExA calls EnsureQueue before it creates the record or sends a message.
void PurgeWindow(HWND window, DWORD thread);
void EnsureQueue();

namespace {

// The desktop has no record in State::windows, so functions that accept it test for this handle
// explicitly. Created windows get handles from 0x20000 upwards, above this value.
constexpr uintptr_t kDesktop = 0x10010;
// ClientArea subtracts this height and AdjustWindowRectEx adds it. Both must use the same value,
// or a window sized through AdjustWindowRectEx would not get the client area that was asked for.
constexpr int kCaption = 18;
constexpr int kMenu = 19;

// Orders class names without regard to case, so "Button" and "BUTTON" are one key: the second
// registration is refused and either spelling finds the class.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// The state shared by all threads, read and written under Lock(). The windows map owns the
// records, so a Window pointer is valid only until its entry is erased; code that drops the lock
// keeps the handle instead and looks it up again.
struct State {
  std::map<std::string, std::shared_ptr<WindowClass>, CaseLess> classes;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;  // ordered by handle = creation order
  // Grows by 4 for each window, which leaves the low two bits of a handle clear. BeginPaint relies
  // on that when it sets bit 0 to form a device context handle.
  uintptr_t nextHandle = 0x20000;
  ATOM nextAtom = 0xC000;
  // Keeps its value while the application is in the background. It then names the window that
  // SetApplicationActive will activate when the user returns.
  HWND active = nullptr;
  HWND focus = nullptr;
  bool appActive = true;
  int screenWidth = 1024;
  int screenHeight = 768;
  int screenBits = 16;
  BOOL screenSaverActive = TRUE;
  BOOL powerOffActive = TRUE;
  BOOL lowPowerActive = TRUE;
  uint32_t foregroundRequests = 0;  // SetForegroundWindow calls while the application was in the background
  uint32_t cursorMovesAway = 0;     // SetCursorPos calls while the application was in the background
};

State& S() {
  static State& state = *new State;  // never destroyed: exit routines and other threads may still call in
  return state;
}

void RegisterReset() {
  // The static initialiser runs once however often RegisterReset is called, so the callback is
  // registered a single time. The comma expression supplies the bool that the variable needs.
  static const bool registered = (winapi::internal::OnReset([] {
                                    ResetWindows();
                                    ResetQueues();
                                    ResetInputDevices();
                                    host::ResetHost();
                                  }),
                                  true);
  (void)registered;
}

// Registered at start-up, so that a test's Reset covers this part even before its first use.
const bool gResetRegistered = (RegisterReset(), true);

// A class may be named by a small integer in place of a string pointer. Null also passes this
// test, so callers rule out null first, and nothing that passes may be dereferenced as text.
bool IsAtom(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Call with the lock held. A name is looked up directly; an atom needs a scan, because the map is
// keyed by name.
std::shared_ptr<WindowClass> FindClass(LPCSTR name) {
  if (!name) return nullptr;
  if (IsAtom(name)) {
    const ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
    for (auto& [key, cls] : S().classes)
      if (cls->atom == atom) return cls;
    return nullptr;
  }
  auto it = S().classes.find(name);
  return it == S().classes.end() ? nullptr : it->second;
}

// A style of 0 becomes WS_CAPTION | WS_CLIPSIBLINGS, so ClientArea later takes off a border and a
// caption for it. Popup and child styles pass through unchanged.
DWORD NormaliseStyle(DWORD style) {
  // Overlapped top-level windows always have a caption.
  if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
  return style;
}

// The first matching frame style decides the width, and a client edge adds 2 to it: a thick frame
// with WS_EX_CLIENTEDGE gives 4 + 2 = 6. WS_CAPTION consists of two bits, WS_BORDER and
// WS_DLGFRAME, so it has to be compared as a whole; a plain WS_BORDER must fall through to width
// 1.
int BorderWidth(DWORD style, DWORD exStyle) {
  int border = 0;
  if (style & WS_THICKFRAME)
    border = 4;
  else if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    border = 3;
  else if (style & WS_BORDER)
    border = 1;
  if (exStyle & WS_EX_CLIENTEDGE) border += 2;
  return border;
}

// The client rectangle inside an outer rectangle, in the same coordinates.
RECT ClientArea(const Window& w) {
  // For a captioned window with rect (0, 0, 640, 480) the border is 3, so the client area is (3,
  // 21, 637, 477), which is 634 by 456.
  const int border = BorderWidth(w.style, w.exStyle);
  RECT r = w.rect;
  r.left += border;
  r.right -= border;
  r.top += border + ((w.style & WS_CAPTION) == WS_CAPTION ? kCaption : 0);
  r.bottom -= border;
  // A window smaller than its own frame gets an empty client area, not a negative one. With a
  // border of 3 and a width of 4, left is 3 and right would be 1, so right is raised to 3.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Gives the client origin in screen coordinates. A child's rect is relative to its parent's client
// area, so the parents' origins are added up recursively: a borderless child at (10, 10) in a
// parent whose client starts at (3, 21) yields (13, 31). Call with the lock held.
POINT ClientOrigin(const Window& w) {
  RECT client = ClientArea(w);
  POINT origin{client.left, client.top};
  if (w.parent) {
    if (Window* parent = FindWindowRecord(w.parent)) {
      POINT p = ClientOrigin(*parent);
      origin.x += p.x;
      origin.y += p.y;
    }
  }
  return origin;
}

bool IsDesktop(HWND window) { return reinterpret_cast<uintptr_t>(window) == kDesktop; }

void SetError(DWORD error) { SetLastError(error); }

// A window that takes the foreground back is painted again, as the part another window covered is: a program
// that stopped drawing while it was in the background learns from that paint that it is shown again.
void RepaintOnActivation(HWND window) {
  DWORD thread = 0;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    // A hidden or minimised window has nothing to show now; ShowWindow and HostMinimize mark it
    // for painting when it reappears.
    if (!w || !w->visible || w->iconic) return;
    w->needsPaint = true;
    thread = w->thread;
  }
  WakeThread(thread);
}

// The window losing activation is told before the one gaining it. The high word of wParam carries
// the minimised state, which DefWindowProcA checks before it takes the focus. Callers have
// released the lock by now, since window procedures may call back into this code.
void SendActivation(HWND old, HWND window) {
  // The old window may have been destroyed since its handle was read, so it is checked again.
  if (old && IsWindow(old)) {
    Notify(old, WM_NCACTIVATE, FALSE, 0);
    Notify(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old) ? 1 : 0), reinterpret_cast<LPARAM>(window));
  }
  if (window) {
    Notify(window, WM_NCACTIVATE, TRUE, 0);
    Notify(window, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(window) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    RepaintOnActivation(window);
  }
}

// Whether the focus is on the window or one of its descendants.
bool HoldsFocus(HWND window) {
  // Climbs from the focused window through its parents. With no focus the first lookup gives null
  // and the answer is false.
  std::lock_guard lock(Lock());
  for (Window* w = FindWindowRecord(S().focus); w; w = w->parent ? FindWindowRecord(w->parent) : nullptr)
    if (w->handle == window) return true;
  return false;
}

// Makes a top-level window the active one, with the messages of a change of activation. While the user is at
// another program the window only becomes the one to be activated when the user comes back: it is not told that it
// is active (nor the one it replaces, told so when the user left, that it is not), and takes no focus.
void Activate(HWND window) {
  HWND old;
  {
    std::lock_guard lock(Lock());
    old = S().active;
    // Activating the window that is already active sends nothing, which also ends the recursion
    // when a handler activates its own window again.
    if (old == window) return;
    S().active = window;
    // The messages skipped here are sent by SetApplicationActive(true), which reads the active
    // window stored just above.
    if (!S().appActive) return;
  }
  SendActivation(old, window);
  // The focus goes to the window unless it is already inside it (a dialog's control keeps it).
  if (window && !HoldsFocus(window)) SetFocus(window);
}

// Does nothing unless the window is the active one. The state is cleared before the messages go
// out, so a handler that asks for the active window no longer gets this one.
void Deactivate(HWND window) {
  {
    std::lock_guard lock(Lock());
    if (S().active != window) return;
    S().active = nullptr;
    if (S().focus == window) S().focus = nullptr;
  }
  SendActivation(window, nullptr);
}

// Tells a newly created window its client size and its client origin on the screen. It does
// nothing if the window has gone in the meantime.
void SendSizeAndMove(HWND window) {
  int width = 0;
  int height = 0;
  POINT origin{};
  if (!ClientGeometry(window, &width, &height, &origin)) return;
  Notify(window, WM_SIZE, IsIconic(window) ? SIZE_MINIMIZED : SIZE_RESTORED, MAKELPARAM(width, height));
  Notify(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
}

// Removes the record without sending WM_DESTROY or WM_NCDESTROY; DestroyWindow sends those itself
// before calling this. A second call for the same handle finds no record and returns.
void ForgetWindow(HWND window) {
  DWORD thread = 0;
  {
    std::lock_guard lock(Lock());
    auto it = S().windows.find(reinterpret_cast<uintptr_t>(window));
    if (it == S().windows.end()) return;
    // The thread id and the class count are both reached through the record, so they must be dealt
    // with before the erase frees it. PurgeWindow needs the id afterwards.
    thread = it->second->thread;
    // Balances the increment in CreateWindowExA. UnregisterClassA refuses a class while this count
    // is above zero.
    it->second->cls->windows--;
    S().windows.erase(it);
    if (S().active == window) S().active = nullptr;
    if (S().focus == window) S().focus = nullptr;
  }
  WithdrawWindow(window);
  PurgeWindow(window, thread);
  host::Unbind(window);
}

}  // namespace

// Call with the lock held and use the result only while it stays held, because ForgetWindow on
// another thread may free the record. The desktop has no record and gives null.
Window* FindWindowRecord(HWND window) {
  auto it = S().windows.find(reinterpret_cast<uintptr_t>(window));
  if (it == S().windows.end() || !window) return nullptr;
  return it->second.get();
}

// Callers pass null for the results they don't need. GetWindowRect calls this with the lock
// already held, so Lock() has to allow the same thread to take it twice.
bool ClientGeometry(HWND window, int* width, int* height, POINT* origin) {
  std::lock_guard lock(Lock());
  if (IsDesktop(window)) {
    if (width) *width = S().screenWidth;
    if (height) *height = S().screenHeight;
    if (origin) *origin = POINT{0, 0};
    return true;
  }
  Window* w = FindWindowRecord(window);
  if (!w) return false;
  RECT client = ClientArea(*w);
  if (width) *width = client.right - client.left;
  if (height) *height = client.bottom - client.top;
  if (origin) *origin = ClientOrigin(*w);
  return true;
}

HWND ActiveWindow() {
  std::lock_guard lock(Lock());
  return S().active;
}

// The procedure is read under the lock but called outside it, so it may create, destroy or lock
// freely. A window that no longer exists answers 0, which CreateWindowExA takes as a refusal of
// WM_NCCREATE. A window without a procedure gets the default handling.
LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = nullptr;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(window, message, wParam, lParam) : DefWindowProcA(window, message, wParam, lParam);
}

// Takes no lock itself; the caller must hold it. The oldest window that needs painting comes
// first. Its flag is left set, so the same window is found again until BeginPaint or ValidateRect
// clears it.
HWND FindPaintWindow(DWORD thread, HWND filter) {
  for (auto& [handle, w] : S().windows) {
    if (w->thread != thread || !w->visible || !w->needsPaint || w->iconic || w->destroying) continue;
    if (filter && filter != w->handle) continue;
    return w->handle;
  }
  return nullptr;
}

// Returns a copy of the handles, so that the caller can send messages without the lock. A window
// in the list may be gone by the time its turn comes.
std::vector<HWND> TopLevelWindows() {
  std::lock_guard lock(Lock());
  std::vector<HWND> list;
  for (auto& [handle, w] : S().windows)
    if (!w->parent && !w->destroying) list.push_back(w->handle);
  return list;
}

void DestroyThreadWindows(DWORD thread) {
  std::vector<HWND> list;
  {
    // The handles are collected first because ForgetWindow erases from the map that this loop
    // walks. The windows get no destruction messages on this path.
    std::lock_guard lock(Lock());
    for (auto& [handle, w] : S().windows)
      if (w->thread == thread) list.push_back(w->handle);
  }
  for (HWND window : list) ForgetWindow(window);
}

// Updates the state and its copy in the status record under one lock, so two concurrent changes
// cannot leave the two with different sizes.
void SetScreenSize(int width, int height, int bits) {
  std::lock_guard lock(Lock());
  S().screenWidth = width;
  S().screenHeight = height;
  S().screenBits = bits;
  statusfile::Set(&status::Record::screenWidth, width);
  statusfile::Set(&status::Record::screenHeight, height);
  statusfile::Set(&status::Record::screenBits, bits);
}

void GetScreenSize(int* width, int* height, int* bits) {
  std::lock_guard lock(Lock());
  if (width) *width = S().screenWidth;
  if (height) *height = S().screenHeight;
  if (bits) *bits = S().screenBits;
}

bool ApplicationActive() {
  std::lock_guard lock(Lock());
  return S().appActive;
}

void NoteCursorMove() {
  std::lock_guard lock(Lock());
  if (!S().appActive) S().cursorMovesAway++;
}

// Handles the user leaving or returning to the application. All top-level windows hear
// WM_ACTIVATEAPP first, then the active window gets its own messages. S().active is not cleared on
// leaving, so the same window becomes active again unless another was chosen meanwhile.
void SetApplicationActive(bool active) {
  HWND current;
  {
    std::lock_guard lock(Lock());
    // A repeated report of the same state sends nothing.
    if (S().appActive == active) return;
    S().appActive = active;
    current = S().active;
  }
  statusfile::Set(&status::Record::active, active ? 1 : 0);
  if (!active) ResetInput();  // keys released while away would otherwise stay down
  for (HWND window : TopLevelWindows()) Notify(window, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
  if (current) {
    Notify(current, WM_NCACTIVATE, active ? TRUE : FALSE, 0);
    // The other window belongs to another program, so lParam carries no handle.
    Notify(current, WM_ACTIVATE, MAKEWPARAM(active ? WA_ACTIVE : WA_INACTIVE, IsIconic(current) ? 1 : 0), 0);
    if (active) RepaintOnActivation(current);
  }
}

// Only asks for the close. DefWindowProcA answers WM_CLOSE by destroying the window, but a program
// that handles the message itself can keep it open.
void HostClose(HWND window) { Notify(window, WM_CLOSE, 0, 0); }

// Returns false when neither thread accepted the quit message, so the host can tell that nothing
// will react to it.
bool HostQuit(HWND window) {
  // The program's own loop runs on the thread of main, which need not be the shown window's (a display thread may
  // own it): the quit goes there first, and to the window's thread when main has no queue.
  DWORD thread = winapi::internal::MainThreadId();
  if (!thread || !PostThreadMessageA(thread, WM_QUIT, 0, 0)) {
    thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!thread || !PostThreadMessageA(thread, WM_QUIT, 0, 0)) return false;
  }
  // By now the variable holds whichever thread took the message, main's or the window's.
  WakeThread(thread);
  return true;
}

// The host's counterpart to minimising through ShowWindow. It changes the iconic flag but leaves
// visibility and S().active as they are.
void HostMinimize(HWND window, bool minimized) {
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w || w->iconic == minimized) return;
    // The window's rect is untouched while it is minimised, so restoring it reports the same
    // client size as before.
    w->iconic = minimized;
    if (!minimized) w->needsPaint = true;
  }
  int width = 0;
  int height = 0;
  ClientGeometry(window, &width, &height, nullptr);
  Notify(window, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED, minimized ? 0 : MAKELPARAM(width, height));
  Notify(window, WM_ACTIVATE, MAKEWPARAM(minimized ? WA_INACTIVE : WA_ACTIVE, minimized ? 1 : 0), 0);
  WakeThread(GetWindowThreadProcessId(window, nullptr));
}

// Restores the activity flag, the counters and the power settings. Classes, windows, the handle
// and atom counters, the active and focused windows and the screen size all survive a reset.
void ResetWindows() {
  std::lock_guard lock(Lock());
  S().appActive = true;
  S().foregroundRequests = 0;
  S().cursorMovesAway = 0;
  S().screenSaverActive = TRUE;
  S().powerOffActive = TRUE;
  S().lowPowerActive = TRUE;
}

}  // namespace winapi::user

namespace winapi::testing {
uint32_t ForegroundRequestsWhileInactive() {
  std::lock_guard lock(winapi::user::Lock());
  return winapi::user::S().foregroundRequests;
}
uint32_t CursorMovesWhileInactive() {
  std::lock_guard lock(winapi::user::Lock());
  return winapi::user::S().cursorMovesAway;
}
}  // namespace winapi::testing

using namespace winapi::user;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  RegisterReset();
  // The name is used as a string below, so null and atom values must be turned away here.
  if (!windowClass || !windowClass->lpszClassName || IsAtom(windowClass->lpszClassName)) {
    SetError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(Lock());
  if (S().classes.count(windowClass->lpszClassName)) {
    SetError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto cls = std::make_shared<WindowClass>();
  cls->name = windowClass->lpszClassName;
  cls->style = windowClass->style;
  cls->proc = windowClass->lpfnWndProc;
  cls->instance = windowClass->hInstance;
  cls->icon = windowClass->hIcon;
  cls->cursor = windowClass->hCursor;
  cls->background = windowClass->hbrBackground;
  // Negative sizes become 0 and sizes above 1024 are cut to 1024, so the per-window allocation in
  // CreateWindowExA stays bounded.
  cls->windowExtra = std::clamp(windowClass->cbWndExtra, 0, 1024);
  cls->atom = S().nextAtom++;
  // ATOM has 16 bits, so the value after 0xFFFF is 0. Starting again at 0xC000 keeps atoms
  // non-zero, as 0 is this function's failure result.
  if (S().nextAtom == 0) S().nextAtom = 0xC000;
  S().classes[cls->name] = cls;
  return cls->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::lock_guard lock(Lock());
  auto cls = FindClass(className);
  if (!cls) {
    SetError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (cls->windows > 0) {
    SetError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // The local shared pointer keeps the class, and with it the name passed as the key, alive while
  // the map entry is erased.
  S().classes.erase(cls->name);
  return TRUE;
}

// Builds the record under the lock, then releases it for the messages: WM_NCCREATE, WM_CREATE, the
// size and position, and at last the showing. The record must be in the map before the first
// message, because CallWindowProcedure finds the procedure there.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  RegisterReset();
  EnsureQueue();
  HWND handle;
  std::string classText;
  {
    std::lock_guard lock(Lock());
    auto cls = FindClass(className);
    if (!cls) {
      SetError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    classText = cls->name;
    if (parent && !IsDesktop(parent) && !FindWindowRecord(parent)) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A child of the desktop is stored without a parent, which is how the rest of the code
    // recognises a top-level window.
    if (IsDesktop(parent)) parent = nullptr;
    auto w = std::make_unique<Window>();
    handle = reinterpret_cast<HWND>(S().nextHandle);
    S().nextHandle += 4;
    w->handle = handle;
    w->cls = cls;
    w->title = windowName ? windowName : "";
    // Visibility lives in its own flag, so WS_VISIBLE is removed here. The ShowWindow call at the
    // end sets that flag and sends the messages that go with it.
    w->style = NormaliseStyle(style) & ~WS_VISIBLE;
    w->exStyle = exStyle;
    // A default x also replaces y, and a default width also replaces height. With both defaults
    // the rect is (32, 32, 672, 512).
    if (x == CW_USEDEFAULT) x = y = 32;
    if (width == CW_USEDEFAULT) {
      width = 640;
      height = 480;
    }
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->parent = parent;
    w->thread = GetCurrentThreadId();
    w->proc = cls->proc;
    w->instance = instance;
    // For a child window the menu argument carries the control's id, which GWL_ID returns later.
    w->id = reinterpret_cast<LONG_PTR>(menu);
    w->extra.assign(static_cast<size_t>(cls->windowExtra), 0);
    cls->windows++;
    S().windows[reinterpret_cast<uintptr_t>(handle)] = std::move(w);
  }
  // Children are not published; only top-level windows are.
  if (!parent) PublishWindow(handle, classText, windowName ? windowName : "", true);
  CREATESTRUCTA create{};
  create.lpCreateParams = param;
  create.hInstance = instance;
  create.hMenu = menu;
  create.hwndParent = parent;
  create.cx = width;
  create.cy = height;
  create.x = x;
  create.y = y;
  // The procedure receives the style the caller asked for, including WS_VISIBLE, and not the
  // adjusted one in the record.
  create.style = static_cast<LONG>(style);
  create.lpszName = windowName;
  create.lpszClass = className;
  create.dwExStyle = exStyle;
  if (!CallWindowProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    // A window refused at WM_NCCREATE disappears without destruction messages, whereas one refused
    // at WM_CREATE goes through DestroyWindow and does get them.
    ForgetWindow(handle);
    return nullptr;
  }
  if (CallWindowProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  // The WM_CREATE handler may have destroyed its own window and still returned success.
  if (!IsWindow(handle)) return nullptr;
  SendSizeAndMove(handle);
  if (style & WS_VISIBLE) ShowWindow(handle, (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW);
  return handle;
}

// Only the owning thread may destroy a window. WM_DESTROY reaches the parent before its children,
// and WM_NCDESTROY reaches it after them, as its last message before the record is freed.
BOOL DestroyWindow(HWND window) {
  std::vector<HWND> children;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->thread != GetCurrentThreadId()) {
      SetError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // A handler that calls DestroyWindow again for the same window, for example from WM_DESTROY,
    // succeeds here without starting a second round.
    if (w->destroying) return TRUE;
    w->destroying = true;
    w->visible = false;
    // Collected up front because each child's destruction changes the map. A child that is already
    // gone when its turn comes just makes the nested call fail, and that result is ignored.
    for (auto& [handle, child] : S().windows)
      if (child->parent == window) children.push_back(child->handle);
  }
  Deactivate(window);
  CallWindowProcedure(window, WM_DESTROY, 0, 0);
  for (HWND child : children) DestroyWindow(child);
  CallWindowProcedure(window, WM_NCDESTROY, 0, 0);
  ForgetWindow(window);
  return TRUE;
}

// Checks this process's records and the desktop first, then asks about other programs' windows
// after the lock has been released.
BOOL IsWindow(HWND window) {
  {
    std::lock_guard lock(Lock());
    if (FindWindowRecord(window) != nullptr || IsDesktop(window)) return TRUE;
  }
  return OtherProcessWindow(window, nullptr, nullptr);
}

BOOL IsWindowVisible(HWND window) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  return w && w->visible;
}

// Changes the flags under the lock and keeps the old values, then derives the messages from the
// difference. The result is whether the window was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible;
  bool wasIconic;
  bool topLevel;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    wasVisible = w->visible;
    wasIconic = w->iconic;
    topLevel = w->parent == nullptr;
    switch (command) {
      case SW_HIDE:
        w->visible = false;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINIMIZED:
      case SW_SHOWMINNOACTIVE:
        w->visible = true;
        w->iconic = true;
        break;
      // Showing, restoring and maximising all end here: the window becomes visible and not
      // minimised, and its rect does not change.
      default:
        w->visible = true;
        w->iconic = false;
        break;
    }
    // Painting is requested when the window appears or comes back from being minimised. Showing a
    // window that is already on view causes no repaint.
    if (w->visible && (!wasVisible || wasIconic)) {
      w->needsPaint = true;
      w->needsErase = true;
    }
  }
  const bool nowIconic = IsIconic(window);
  if (command == SW_HIDE) {
    if (wasVisible) Notify(window, WM_SHOWWINDOW, FALSE, 0);
    Deactivate(window);
  } else {
    if (!wasVisible) Notify(window, WM_SHOWWINDOW, TRUE, 0);
    // Restoring a minimised window has wasIconic true and nowIconic false, so it gets
    // SIZE_RESTORED with its client size; minimising sends SIZE_MINIMIZED with a size of 0.
    if (nowIconic != wasIconic) {
      int width = 0;
      int height = 0;
      ClientGeometry(window, &width, &height, nullptr);
      Notify(window, WM_SIZE, nowIconic ? SIZE_MINIMIZED : SIZE_RESTORED, nowIconic ? 0 : MAKELPARAM(width, height));
    }
    if (nowIconic) {
      HWND active = ActiveWindow();
      if (active == window) {
        {
          std::lock_guard lock(Lock());
          S().active = nullptr;
          if (S().focus == window) S().focus = nullptr;
        }
        // The high word of 1 marks the window as minimised. No other window is activated in its
        // place.
        Notify(window, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 1), 0);
      }
    } else if (topLevel && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE) {
      // Reached for top-level windows with commands that permit activation; the two no-activate
      // commands leave the current active window alone.
      Activate(window);
    }
    if (topLevel) host::Bind(window);
  }
  host::WindowChanged(window);
  WakeThread(GetWindowThreadProcessId(window, nullptr));
  return wasVisible ? TRUE : FALSE;
}

// Paints at once by calling the procedure directly, without waiting for the message loop. A window
// of another thread is left to that thread, and the call still returns TRUE.
BOOL UpdateWindow(HWND window) {
  bool paint = false;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) return FALSE;
    paint = w->visible && w->needsPaint && w->thread == GetCurrentThreadId();
  }
  // The paint flag is not cleared here. That is left to BeginPaint, which the default WM_PAINT
  // handling also calls.
  if (paint) CallWindowProcedure(window, WM_PAINT, 0, 0);
  return TRUE;
}

// Works out the new rect under the lock, then sends WM_SIZE and WM_MOVE for what changed, and
// finally shows or hides the window.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  bool moved = false;
  bool sized = false;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT r = w->rect;
    // The move keeps the size and the resize keeps the new corner, so the order matters. Moving
    // (10, 10, 110, 60) to (50, 40) gives (50, 40, 150, 90); a size of 200 by 80 then gives (50,
    // 40, 250, 120).
    if (!(flags & SWP_NOMOVE)) {
      moved = x != r.left || y != r.top;
      r.right += x - r.left;
      r.bottom += y - r.top;
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      width = std::max(width, 0);
      height = std::max(height, 0);
      sized = width != r.right - r.left || height != r.bottom - r.top;
      r.right = r.left + width;
      r.bottom = r.top + height;
    }
    w->rect = r;
    // Of the stacking order only the topmost style bit is kept. Other values of insertAfter change
    // nothing in the record.
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
    }
    if (sized && w->visible) w->needsPaint = true;
  }
  // A style change through SetWindowLongA can alter the border and so the client size without
  // changing the outer rect. SWP_FRAMECHANGED lets the program have the new client size reported.
  if (sized || (flags & SWP_FRAMECHANGED)) {
    int cw = 0;
    int ch = 0;
    ClientGeometry(window, &cw, &ch, nullptr);
    Notify(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cw, ch));
  }
  if (moved || sized) {
    POINT origin{};
    ClientGeometry(window, nullptr, nullptr, &origin);
    Notify(window, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
  }
  // Showing comes after the geometry messages, so the window already has its new size when it
  // appears. If both flags are given, hiding comes last and wins.
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  host::WindowChanged(window);
  return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The inverse of ClientArea for windows without a menu. With WS_CAPTION, (0, 0, 640, 480) grows to
// (-3, -21, 643, 483), and ClientArea of that rect is 640 by 480 again. The style must be the one
// the window will really have.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  const int border = BorderWidth(style, exStyle);
  rect->left -= border;
  rect->right += border;
  rect->top -= border + ((style & WS_CAPTION) == WS_CAPTION ? kCaption : 0) + (menu ? kMenu : 0);
  rect->bottom += border;
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

// The result is in client coordinates, so left and top are 0 and right and bottom are the width
// and height.
BOOL GetClientRect(HWND window, LPRECT rect) {
  int width = 0;
  int height = 0;
  if (!rect || !ClientGeometry(window, &width, &height, nullptr)) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL GetWindowRect(HWND window, LPRECT rect) {
  if (!rect) return FALSE;
  std::lock_guard lock(Lock());
  if (IsDesktop(window)) {
    *rect = RECT{0, 0, S().screenWidth, S().screenHeight};
    return TRUE;
  }
  Window* w = FindWindowRecord(window);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->rect;
  // A child's stored rect is relative to its parent's client area, so the parent's screen origin
  // is added. Top-level rects are already in screen coordinates.
  if (w->parent) {
    POINT origin{};
    ClientGeometry(w->parent, nullptr, nullptr, &origin);
    rect->left += origin.x;
    rect->right += origin.x;
    rect->top += origin.y;
    rect->bottom += origin.y;
  }
  return TRUE;
}

// Moves a point by the client origin, `sign` 1 towards the screen and -1 back.
static BOOL ShiftByClientOrigin(HWND window, LPPOINT point, LONG sign) {
  // With an origin of (3, 21), client point (10, 10) becomes (13, 31) for sign 1, and sign -1
  // takes it back. On failure the point is left as it was.
  POINT origin{};
  if (!point || !ClientGeometry(window, nullptr, nullptr, &origin)) return FALSE;
  point->x += sign * origin.x;
  point->y += sign * origin.y;
  return TRUE;
}

BOOL ClientToScreen(HWND window, LPPOINT point) { return ShiftByClientOrigin(window, point, 1); }

BOOL ScreenToClient(HWND window, LPPOINT point) { return ShiftByClientOrigin(window, point, -1); }

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  std::string classText;
  bool topLevel;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->title = text ? text : "";
    // Copied so that the call to PublishWindow can be made after the lock is released, when the
    // record may no longer exist.
    classText = w->cls->name;
    topLevel = !w->parent;
  }
  if (topLevel) PublishWindow(window, classText, text ? text : "", false);
  host::WindowChanged(window);
  return TRUE;
}

namespace {
// Cuts the text to fit with its terminator and returns the length without it: "Button" with
// maxCount 4 gives "But" and 3. maxCount must be at least 1; both callers check that.
int CopyName(const std::string& name, LPSTR out, int maxCount) {
  const int length = std::min<int>(static_cast<int>(name.size()), maxCount - 1);
  std::memcpy(out, name.data(), static_cast<size_t>(length));
  out[length] = '\0';
  return length;
}
}  // namespace

int GetWindowTextA(HWND window, LPSTR text, int maxCount) {
  std::string title;
  bool own;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    own = w != nullptr;
    if (own) title = w->title;
  }
  if (!own && !OtherProcessWindow(window, nullptr, &title)) return 0;
  if (!text || maxCount <= 0) return 0;
  return CopyName(title, text, maxCount);
}

// This process's windows first, then those of the other programs on the desktop.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  std::string classText;
  {
    std::lock_guard lock(Lock());
    auto cls = className ? FindClass(className) : nullptr;
    // An atom names a class of this process; a name may be another program's class.
    if (className && IsAtom(className) && !cls) return nullptr;
    // Passed over when a class name was given that this process has not registered; the search
    // then goes straight to the other programs.
    if (!className || cls) {
      for (auto& [handle, w] : S().windows) {
        if (w->parent || w->destroying) continue;
        if (cls && w->cls != cls) continue;
        if (windowName && strcasecmp(w->title.c_str(), windowName) != 0) continue;
        return w->handle;
      }
    }
    // An atom that gets this far has a class, so className is copied as text only when it really
    // is a string.
    if (className) classText = cls ? cls->name : className;
  }
  return FindOtherProcessWindow(className ? classText.c_str() : nullptr, windowName);
}

int GetClassNameA(HWND window, LPSTR className, int maxCount) {
  std::string name;
  bool found;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    found = w != nullptr;
    if (found) name = w->cls->name;
  }
  if (!found) found = OtherProcessWindow(window, &name, nullptr);
  if (!found || !className || maxCount <= 0) {
    // The error tells the two failures apart: a window that was found but a buffer that cannot be
    // used, or no such window.
    SetError(found ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CopyName(name, className, maxCount);
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (index >= 0) {  // the class's window bytes: a 32-bit value, as the platform stores it
    // The whole 4-byte value must fit: with 8 extra bytes the highest valid index is 4.
    if (static_cast<size_t>(index) + 4 > w->extra.size()) {
      SetError(ERROR_INVALID_INDEX);
      return 0;
    }
    int32_t value;
    // The index need not be a multiple of 4, so the bytes are copied instead of being read through
    // an integer pointer. The signed type makes stored 0xFFFFFFFF come back as -1.
    std::memcpy(&value, w->extra.data() + index, 4);
    return value;
  }
  switch (index) {
    case GWL_STYLE:
      // Visibility and the minimised state are kept as separate flags, so they are merged into the
      // style when it is read.
      return static_cast<LONG_PTR>(w->style | (w->visible ? WS_VISIBLE : 0) | (w->iconic ? WS_MINIMIZE : 0));
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWL_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_USERDATA:
      return w->userData;
    case GWL_ID:
      return w->id;
    case GWL_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent);
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  if (!w) {
    SetError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Takes the lock a second time on this thread. It also sets the error for an index outside the
  // extra bytes, which is why the check below can simply return 0.
  const LONG_PTR old = GetWindowLongA(window, index);
  if (index >= 0) {
    if (static_cast<size_t>(index) + 4 > w->extra.size()) return 0;
    const int32_t narrow = static_cast<int32_t>(value);
    std::memcpy(w->extra.data() + index, &narrow, 4);
    return old;
  }
  switch (index) {
    case GWL_STYLE:
      // These two bits are dropped because the visible and iconic flags hold that state; a window
      // is shown or minimised through ShowWindow, not by writing its style.
      w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE);
      break;
    case GWL_EXSTYLE:
      w->exStyle = static_cast<DWORD>(value);
      break;
    case GWL_WNDPROC:
      // CallWindowProcedure reads the procedure anew for each message, so the replacement takes
      // effect from the next one. The returned old procedure can be passed to CallWindowProcA to
      // chain to it.
      w->proc = reinterpret_cast<WNDPROC>(value);
      break;
    case GWL_USERDATA:
      w->userData = value;
      break;
    case GWL_ID:
      w->id = value;
      break;
    // The instance and the parent can be read through GetWindowLongA but not changed here, so they
    // end up in this case too.
    default:
      SetError(ERROR_INVALID_PARAMETER);
      return 0;
  }
  return old;
}

// Knows this process's windows only. For others it returns 0 and leaves processId unwritten.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

HWND GetDesktopWindow() { return reinterpret_cast<HWND>(kDesktop); }

// While the user is at another program, that program's window is in front: none of ours.
HWND GetForegroundWindow() { return ApplicationActive() ? ActiveWindow() : nullptr; }

BOOL SetForegroundWindow(HWND window) {
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w) return FALSE;
    while (w->parent) w = FindWindowRecord(w->parent);
    // A child stands for its top-level ancestor, because activation is tracked for top-level
    // windows.
    window = w->handle;
    // While the user works in another program the request is noted, not forced: the player can switch away.
    if (!S().appActive) S().foregroundRequests++;
  }
  Activate(window);
  return TRUE;
}

HWND GetActiveWindow() { return ActiveWindow(); }

HWND SetActiveWindow(HWND window) {
  HWND old = ActiveWindow();
  if (window && !IsWindow(window)) return nullptr;
  // Null does not deactivate anything; the call then just returns the current active window.
  if (window) Activate(window);
  return old;
}

// The new focus is stored before the messages are sent, so a handler that calls GetFocus sees the
// new window. Null takes the focus away from every window.
HWND SetFocus(HWND window) {
  HWND old;
  {
    std::lock_guard lock(Lock());
    if (window && !FindWindowRecord(window)) {
      SetError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    old = S().focus;
    // Setting the same focus again sends nothing. Activation depends on this: DefWindowProcA may
    // already have set the focus while handling WM_ACTIVATE.
    if (old == window) return old;
    S().focus = window;
  }
  if (old && IsWindow(old)) Notify(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  if (window) Notify(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() {
  std::lock_guard lock(Lock());
  return S().focus;
}

BOOL IsIconic(HWND window) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  return w && w->iconic;
}

// Marks the whole window, whatever rectangle is given. A null window marks all windows of this
// process.
BOOL InvalidateRect(HWND window, LPCRECT, BOOL erase) {
  std::vector<DWORD> threads;
  {
    std::lock_guard lock(Lock());
    for (auto& [handle, w] : S().windows) {
      if (window && w->handle != window) continue;
      w->needsPaint = true;
      if (erase) w->needsErase = true;
      threads.push_back(w->thread);
    }
  }
  // Done after the lock is released. A thread that owns several of the marked windows is woken
  // once for each.
  for (DWORD thread : threads) WakeThread(thread);
  return TRUE;
}

BOOL ValidateRect(HWND window, LPCRECT) {
  std::lock_guard lock(Lock());
  Window* w = FindWindowRecord(window);
  if (!w) return FALSE;
  // The erase flag stays set, so the next BeginPaint still asks for the background to be erased.
  w->needsPaint = false;
  return TRUE;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint) {
  bool erase;
  {
    std::lock_guard lock(Lock());
    Window* w = FindWindowRecord(window);
    if (!w || !paint) return nullptr;
    erase = w->needsErase;
    // Both flags are cleared before anything is drawn, so an InvalidateRect call made during
    // painting sets them again and leads to another paint.
    w->needsErase = false;
    w->needsPaint = false;
  }
  std::memset(paint, 0, sizeof(*paint));
  // Window handles are multiples of 4, so bit 0 is free to tell a device context from its window:
  // window 0x20004 gives 0x20005.
  paint->hdc = reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(window) | 1);
  // fErase tells the program that it must erase the background itself, so it is true only when
  // WM_ERASEBKGND was sent and answered with 0. The default handling answers TRUE.
  paint->fErase = erase ? !CallWindowProcedure(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) : FALSE;
  GetClientRect(window, &paint->rcPaint);
  return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return procedure ? procedure(window, message, wParam, lParam) : 0;
}

// Supplies the behaviour for messages a program does not handle. Much of it calls back into the
// public functions above, so a close command, for example, passes through WM_CLOSE and can still
// be caught there.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
    case WM_NCACTIVATE:
    case WM_QUERYENDSESSION:
    case WM_ERASEBKGND:
    case WM_POWERBROADCAST:
      // CreateWindowExA takes 0 from WM_NCCREATE as a refusal, so without this TRUE a program that
      // passes the message on could not create a window.
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn, but BeginPaint has to clear the paint flag or FindPaintWindow would keep
      // returning this window.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ACTIVATE:
      // A window that is activated while minimised does not take the focus.
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) SetFocus(window);
      return 0;
    case WM_MOUSEACTIVATE:
      return 1;
    case WM_SYSKEYDOWN:
      // Bit 29 of lParam is set while Alt is held, so F4 closes the window only together with Alt.
      if (wParam == VK_F4 && (lParam & (1 << 29))) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageA(window, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(window, SW_MINIMIZE);
          break;
        case SC_MAXIMIZE:
          ShowWindow(window, SW_MAXIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(window, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    case WM_GETTEXT:
      return GetWindowTextA(window, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_SETTEXT:
      return SetWindowTextA(window, reinterpret_cast<LPCSTR>(lParam));
    default:
      return 0;
  }
}

// The right and bottom edges lie outside: in (0, 0, 10, 10) the point (9, 9) is inside and (10, 9)
// is not. Adjacent rectangles thus never share a point.
BOOL PtInRect(const RECT* rect, POINT point) {
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom;
}

int GetSystemMetrics(int index) {
  int width = 0;
  int height = 0;
  GetScreenSize(&width, &height, nullptr);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return width;
    case SM_CYSCREEN:
      return height;
    case SM_CYFULLSCREEN:
      // The screen height less one caption: 768 gives 750.
      return height - kCaption;
    case SM_CYCAPTION:
      return kCaption + 1;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      // This and the frame width of 4 below match what BorderWidth uses, so programs that add up
      // frame sizes themselves get the same client area.
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CYMENU:
      return kMenu;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CMOUSEBUTTONS:
      return 3;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_SWAPBUTTON:
    // Metrics that are not listed report 0 without setting an error.
    default:
      return 0;
  }
}

// Handles three on/off settings through one table, in which each row pairs the read and write
// actions with the State member they work on. Other actions fail with ERROR_INVALID_PARAMETER.
BOOL SystemParametersInfoA(UINT action, UINT uiParam, PVOID pvParam, UINT winIni) {
  struct Setting {
    UINT get;
    UINT set;
    BOOL State::*value;
  };
  static const Setting kSettings[] = {
      {SPI_GETSCREENSAVEACTIVE, SPI_SETSCREENSAVEACTIVE, &State::screenSaverActive},
      {SPI_GETPOWEROFFACTIVE, SPI_SETPOWEROFFACTIVE, &State::powerOffActive},
      {SPI_GETLOWPOWERACTIVE, SPI_SETLOWPOWERACTIVE, &State::lowPowerActive},
  };
  {
    std::lock_guard lock(Lock());
    const Setting* setting = nullptr;
    for (const Setting& s : kSettings)
      if (s.get == action || s.set == action) setting = &s;
    if (!setting || (action == setting->get && !pvParam)) {
      SetError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    BOOL& value = S().*(setting->value);
    if (action == setting->get) {
      *static_cast<BOOL*>(pvParam) = value;
      return TRUE;
    }
    // Any non-zero value is stored as TRUE, so the comparison below sees 1 and 5 as the same
    // setting.
    const BOOL wanted = uiParam ? TRUE : FALSE;
    // Writing the value that is already set succeeds without a broadcast.
    if (value == wanted) return TRUE;
    value = wanted;
  }
  // Reached only after a real change, and outside the lock.
  if (winIni & SPIF_SENDWININICHANGE) PostMessageA(HWND_BROADCAST, WM_SETTINGCHANGE, action, 0);
  return TRUE;
}

HICON LoadIcon(HINSTANCE, LPCSTR name) {
  // No image is loaded. The handle is built from the low 16 bits of the name, so one resource id
  // gives the same handle each time: id 0x7F00 becomes 0x37F00.
  return reinterpret_cast<HICON>(0x30000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // Built like the icon handles but from another base, so a cursor and an icon with the same id
  // get different handles.
  return reinterpret_cast<HCURSOR>(0x40000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF));
}

HGDIOBJ GetStockObject(int object) {
  // Indexes 0 to 20 give distinct non-null handles from 0x50000 to 0x50014; anything else gives
  // null.
  if (object < 0 || object > 20) return nullptr;
  return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x50000 + object));
}

BOOL MessageBeep(UINT) { return TRUE; }
