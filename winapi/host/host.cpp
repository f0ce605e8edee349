// The host: the shared state of the shown window, and the display driver that shows it (see driver.h).
#include "winapi/host/host.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "winapi/host/boxchild.h"
#include "winapi/host/driver.h"
#include "winapi/kernel/clock.h"
#include "winapi/kernel/hooks.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/testing.h"
#include "winapi/user/user_internal.h"

namespace winapi::user {
HCURSOR CurrentCursorShape();
}

namespace winapi::host {

// Headless: frames stay in memory, rendered when a test asks for them; there is no window to serve.
const DisplayDriver kHeadlessDisplay{.name = "headless", .available = [] { return true; }};

std::span<const DisplayDriver* const> DisplayDrivers() {
  static const DisplayDriver* const drivers[] = {
#ifdef WINAPI_HAVE_SDL2
      &kSdlDisplay,
#endif
      &kHeadlessDisplay,
  };
  return drivers;
}

const DisplayDriver* ChooseDisplayDriver(const char* choice, const DisplayDriver* after) {
  return ChooseDriver<DisplayDriver>(DisplayDrivers(), choice, after);
}

namespace {

// Whether this thread is inside a call of the every-frame hook.
thread_local bool t_inEveryFrame = false;

struct State {
  std::mutex lock;
  HWND bound = nullptr;
  DWORD owner = 0;
  const DisplayDriver* driver = &kHeadlessDisplay;  // decided when a window is bound
  bool opened = false;                              // the driver's window exists
  int cursorShown = -1;                             // as last told to the driver (owner thread only)
  std::function<bool(Frame*)> source;
  std::function<void(const testing::HostPresent&)> everyFrame;  // testing: sees each present
  uint64_t everyFrameSet = 0;                    // how often it was set: the generation of the hook in force
  std::map<uint64_t, int> everyFrameRunning;     // calls under way, by the generation of their hook
  std::condition_variable everyFrameReturned;
  uint32_t drawTimeMs = 0;  // testing: virtual time each present takes
  Frame last;
  uint64_t frames = 0;      // changes of the picture so far
  // WINAPI_CLOSE_AFTER_FRAMES: when the picture last changed (the stand-in's clock) and the thread that changed it,
  // refreshes of it standing still counted so far, and up to when they were counted.
  uint64_t shownAt = 0;
  DWORD shownBy = 0;
  uint64_t refreshes = 0;
  uint64_t refreshedTo = 0;
  bool stale = false;       // headless: `last` is rendered when someone asks for it
  bool frameDirty = false;  // with a window: the window's thread renders and shows at its next pump
  bool windowDirty = false;
  bool closeSent = false;  // WINAPI_CLOSE_AFTER_FRAMES has closed the window
  bool warpPending = false;
  int warpX = 0;
  int warpY = 0;

  // A driver with a window is served on the owner thread; one without keeps frames only.
  bool Windowed() const { return driver->open != nullptr; }
};

State& H() {
  static State& state = *new State;  // never destroyed: the window's thread may outlive exit
  return state;
}

// The thread that pumps the shown window, 0 when headless.
std::atomic<DWORD> gPumpThread{0};

const DisplayDriver* WantedDriver() { return ChooseDisplayDriver(std::getenv("WINAPI_HOST")); }

// The shown frame becomes the last one; `frame` takes the one before, whose memory the next frame is drawn into.
void Capture(Frame& frame) {
  std::lock_guard lock(H().lock);
  std::swap(H().last, frame);
}

bool Render(Frame* frame) {
  std::function<bool(Frame*)> source;
  {
    std::lock_guard lock(H().lock);
    source = H().source;
  }
  return source && source(frame);
}

// On the owner thread of a windowed driver.
void PumpWindow() {
  State& s = H();
  HWND bound;
  const DisplayDriver* driver;
  bool opened;
  bool windowDirty;
  bool frameDirty;
  bool warp;
  int warpX;
  int warpY;
  {
    std::lock_guard lock(s.lock);
    bound = s.bound;
    driver = s.driver;
    opened = s.opened;
    if (!bound || !s.Windowed()) return;
  }
  if (!opened) {
    if (!driver->open(bound)) {
      // The next driver in the table takes over; frames go on from where they are.
      const DisplayDriver* next = ChooseDisplayDriver(nullptr, driver);
      std::lock_guard lock(s.lock);
      s.driver = next;
      if (!s.Windowed()) {
        gPumpThread = 0;
        s.stale = true;
      }
      return;
    }
    std::lock_guard lock(s.lock);
    s.opened = true;
    s.cursorShown = -1;
    s.windowDirty = true;
  }
  {
    std::lock_guard lock(s.lock);
    windowDirty = s.windowDirty;
    frameDirty = s.frameDirty;
    warp = s.warpPending;
    warpX = s.warpX;
    warpY = s.warpY;
    s.windowDirty = s.frameDirty = s.warpPending = false;
  }
  if (windowDirty) driver->windowChanged(bound);
  const int shown = (user::CurrentCursorShape() != nullptr && winapi::internal::CursorShowCount() >= 0) ? 1 : 0;
  if (shown != s.cursorShown) {
    driver->showCursor(shown != 0);
    s.cursorShown = shown;
  }
  if (warp) driver->warpCursor(warpX, warpY);
  if (driver->pumpEvents(bound)) frameDirty = true;
  if (frameDirty) {
    // Drawn into the memory of the frame before last: a picture allocated anew each frame has its pages faulted in
    // anew.
    static thread_local Frame frame;
    if (Render(&frame)) {
      driver->showFrame(frame);
      Capture(frame);
    }
  }
}

}  // namespace

bool DesktopSize(int* width, int* height) {
  const DisplayDriver* driver = WantedDriver();
  return driver->desktopSize && driver->desktopSize(width, height);
}

std::string DesktopName() {
  const DisplayDriver* driver = WantedDriver();
  if (!driver->open) return driver->name;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return std::string(driver->name) + ":" + (x11 ? x11 : "") + "/" + (wayland ? wayland : "");
}

int WindowlessMessageBox(const char* text, const char* caption, UINT type) {
  const DisplayDriver* driver = WantedDriver();
  return driver->messageBox ? driver->messageBox(text, caption, type) : 0;
}

bool Headless() {
  std::lock_guard lock(H().lock);
  return H().bound ? !H().Windowed() : !WantedDriver()->open;
}

// SIGTERM asks the program's main thread to quit through its message loop, so that the program ends in its own
// way (its settings written) even where closing the window would ask first or is refused. One that comes while no
// window is shown (the program still starting, or between windows) goes to main's queue, where the start-up looks
// for it between its steps; only while main has no queue yet does it wait for the next window to be shown. A second
// one ends the process at once.
namespace {
int gTerminatePipe[2] = {-1, -1};
std::atomic<bool> gTerminatePending{false};
void OnTerminate(int) {
  const char signalled = 1;
  if (write(gTerminatePipe[1], &signalled, 1) != 1) _exit(128 + SIGTERM);
}
}  // namespace

void InstallTerminationHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (pipe2(gTerminatePipe, O_CLOEXEC) != 0) return;
    std::thread([] {
      pthread_setname_np(pthread_self(), "term-signal");
      char signalled = 0;
      for (int seen = 0;;) {
        // The signal may be handled on this very thread, which interrupts its read: it reads again.
        const ssize_t got = read(gTerminatePipe[0], &signalled, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) break;
        if (++seen > 1) _exit(128 + SIGTERM);
        // A box up waits for nobody now: it goes, answered as nobody answers, and the program goes on to its end.
        EndBoxChildren();
        HWND shown = BoundWindow();
        if (!shown && user::HostQuit(nullptr)) continue;
        if (!shown) {
          gTerminatePending = true;
          // A window bound meanwhile may not have seen the flag.
          shown = BoundWindow();
          if (!shown || !gTerminatePending.exchange(false)) continue;
        }
        user::HostQuit(shown);
      }
    }).detach();
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
  });
}

void Bind(HWND window) {
  DWORD owner = GetWindowThreadProcessId(window, nullptr);
  if (!owner) return;
  InstallTerminationHandler();
  HWND current = BoundWindow();
  if (current && IsWindow(current)) return;
  {
    std::lock_guard lock(H().lock);
    if (H().bound != current) return;
    H().bound = window;
    H().owner = owner;
    H().driver = WantedDriver();
    H().opened = false;
    H().windowDirty = true;
    H().frameDirty = true;
    gPumpThread = H().Windowed() ? owner : 0;
  }
  statusfile::Set(&status::Record::windowShown, 1);
  user::WakeThread(owner);
  if (gTerminatePending.exchange(false)) user::HostQuit(window);
}

HWND BoundWindow() {
  std::lock_guard lock(H().lock);
  return H().bound;
}

void Unbind(HWND window) {
  std::lock_guard lock(H().lock);
  if (H().bound != window) return;
  if (H().opened && GetCurrentThreadId() == H().owner) {
    H().driver->close();
    H().opened = false;
  }
  H().bound = nullptr;
  H().owner = 0;
  gPumpThread = 0;
  statusfile::Set(&status::Record::windowShown, 0);
}

void WindowChanged(HWND window) {
  DWORD owner;
  {
    std::lock_guard lock(H().lock);
    if (H().bound != window || !H().Windowed()) return;
    H().windowDirty = true;
    owner = H().owner;
  }
  user::WakeThread(owner);
}

void SetFrameSource(std::function<bool(Frame*)> source) {
  std::lock_guard lock(H().lock);
  H().source = std::move(source);
}

// WINAPI_CLOSE_AFTER_FRAMES=N: once N frames were shown, the host closes the shown window as a user would
// (end-to-end runs of a program that has no other way out headless). 0 or unset: never.
uint64_t CloseAfterFrames() {
  static const uint64_t limit = [] {
    const char* text = std::getenv("WINAPI_CLOSE_AFTER_FRAMES");
    return text ? std::strtoull(text, nullptr, 10) : 0ull;
  }();
  return limit;
}

// With the lock held: the frames counted towards WINAPI_CLOSE_AFTER_FRAMES are reached; the window to close, once.
HWND CloseDue() {
  if (!CloseAfterFrames() || H().frames + H().refreshes < CloseAfterFrames() || H().closeSent || !H().bound)
    return nullptr;
  H().closeSent = true;
  return H().bound;
}

// A display shows a picture that stands still again at each refresh. A program waiting at a still dialog for a
// person (its picture drawn once) would never reach the frames counted: once its picture has stood still for a
// second while the thread that drew it looks at its queue in vain, each sixtieth of a second counts as a frame. A
// program that draws on (or loads, not looking at its queue) counts its own frames only.
constexpr uint64_t kStillMs = 1000;
constexpr uint64_t kRefreshMs = 16;

void FrameChanged() {
  DWORD owner = 0;
  HWND close = nullptr;
  bool first = false;
  std::function<void(const testing::HostPresent&)> everyFrame;
  uint64_t serial = 0;
  uint32_t drawTime = 0;
  uint64_t generation = 0;
  {
    std::lock_guard lock(H().lock);
    first = ++H().frames == 1;
    H().shownAt = clock::Now();
    H().shownBy = GetCurrentThreadId();
    statusfile::Add(&status::Record::frames);
    everyFrame = H().everyFrame;
    generation = H().everyFrameSet;
    if (everyFrame) ++H().everyFrameRunning[generation];
    drawTime = H().drawTimeMs;
    serial = H().frames;
    // A count reached before the program has a window closes the window the first frame after it has one.
    close = CloseDue();
    if (H().Windowed() && H().bound) {
      H().frameDirty = true;
      owner = H().owner;
    } else {
      H().stale = true;  // rendered only when a test looks, so drawing costs no conversion
    }
  }
  if (owner) user::WakeThread(owner);
  // Timers that fall due meanwhile run at the next wait, as they would after a slow frame.
  if (drawTime) clock::MoveTo(clock::Now() + drawTime);
  if (everyFrame) {
    // One picture's memory serves every frame a thread shows.
    static thread_local Frame frame;
    // Only a present with a picture to show is seen; its pixels are rendered when the hook asks for them.
    Frame size;
    size.sizeOnly = true;
    if (Render(&size)) {
      testing::HostFrameData data;
      bool rendered = false;
      const testing::HostPresent present(serial, size.width, size.height, [&]() -> const testing::HostFrameData* {
        rendered = Render(&frame);
        if (!rendered) return nullptr;
        data = testing::HostFrameData{frame.width, frame.height, std::move(frame.pixels), serial};
        return &data;
      });
      t_inEveryFrame = true;
      everyFrame(present);
      t_inEveryFrame = false;
      if (rendered) frame.pixels = std::move(data.pixels);
    }
    everyFrame = nullptr;  // its captures go before the hook's setter is let go
    std::lock_guard lock(H().lock);
    if (--H().everyFrameRunning[generation] == 0) H().everyFrameRunning.erase(generation);
    H().everyFrameReturned.notify_all();
  }
  if (first) user::StartInputScriptFromSetting();
  if (close) user::HostClose(close);
}

void LookedInVain() {
  if (!CloseAfterFrames()) return;
  HWND close = nullptr;
  {
    std::lock_guard lock(H().lock);
    if (!H().frames || !H().bound || H().shownBy != GetCurrentThreadId()) return;
    const uint64_t now = clock::Now();
    const uint64_t from = std::max(H().refreshedTo, H().shownAt + kStillMs);
    if (now < from + kRefreshMs) return;
    const uint64_t due = (now - from) / kRefreshMs;
    H().refreshedTo = from + due * kRefreshMs;
    H().refreshes += due;
    close = CloseDue();
  }
  if (close) user::HostClose(close);
}

void WarpCursor(int clientX, int clientY) {
  DWORD owner;
  {
    std::lock_guard lock(H().lock);
    if (!H().Windowed() || !H().bound) return;
    H().warpPending = true;
    H().warpX = clientX;
    H().warpY = clientY;
    owner = H().owner;
  }
  user::WakeThread(owner);
}

void CursorChanged() {
  DWORD owner;
  {
    std::lock_guard lock(H().lock);
    if (!H().Windowed() || !H().bound) return;
    owner = H().owner;
  }
  user::WakeThread(owner);
}

bool IsHostThread() {
  const DWORD pump = gPumpThread.load();
  return pump != 0 && pump == GetCurrentThreadId();
}

void Pump() {
  if (IsHostThread()) PumpWindow();
}

void ResetHost() {
  std::lock_guard lock(H().lock);
  H().last = Frame{};
  H().frames = 0;
  H().shownAt = H().refreshes = H().refreshedTo = 0;
  H().shownBy = 0;
  H().closeSent = false;
  H().stale = false;
  H().everyFrame = nullptr;
  H().drawTimeMs = 0;
}

}  // namespace winapi::host

namespace winapi::testing {

bool HostFrame(HostFrameData* frame) {
  bool stale;
  {
    // Cleared before rendering: a frame shown while this one renders marks it stale again instead of being lost.
    std::lock_guard lock(host::H().lock);
    stale = host::H().stale;
    host::H().stale = false;
  }
  if (stale) {
    // Rendered into the picture before last, which then takes the last one's place: a test that polls frames
    // allocates and clears no whole picture each time.
    static thread_local host::Frame rendered;
    if (host::Render(&rendered)) {
      std::lock_guard lock(host::H().lock);
      std::swap(host::H().last, rendered);
    } else {
      std::lock_guard lock(host::H().lock);
      host::H().stale = true;
    }
  }
  std::lock_guard lock(host::H().lock);
  if (!host::H().frames || host::H().last.pixels.empty()) return false;
  if (frame) {
    frame->width = host::H().last.width;
    frame->height = host::H().last.height;
    // memcpy: the address sanitizer copies with memmove, which a vector's copy uses, a byte at a time.
    const std::vector<uint32_t>& last = host::H().last.pixels;
    frame->pixels.resize(last.size());
    std::memcpy(frame->pixels.data(), last.data(), last.size() * sizeof(uint32_t));
    frame->serial = host::H().frames;
  }
  return true;
}

const HostFrameData& HostPresent::Frame() const {
  static const HostFrameData kNone;  // the picture went between the present and the hook's asking
  if (!asked_) {
    asked_ = true;
    frame_ = render_();
  }
  return frame_ ? *frame_ : kNone;
}

void HostOnEveryFrame(std::function<void(const HostFrameData& frame)> hook) {
  if (!hook) return HostOnEveryPresent(nullptr);
  HostOnEveryPresent([hook = std::move(hook)](const HostPresent& present) {
    const HostFrameData& frame = present.Frame();
    if (frame.width > 0) hook(frame);
  });
}

void HostOnEveryPresent(std::function<void(const HostPresent& present)> hook) {
  host::State& h = host::H();
  std::unique_lock lock(h.lock);
  h.everyFrame = std::move(hook);
  const uint64_t generation = ++h.everyFrameSet;
  // A call of the hook before it, under way on another thread, may use what the caller is about to let go: it is
  // waited for (from inside a hook it cannot be).
  if (host::t_inEveryFrame) return;
  h.everyFrameReturned.wait(lock, [&] {
    return h.everyFrameRunning.empty() || h.everyFrameRunning.begin()->first >= generation;
  });
}

void HostDrawTime(uint32_t ms) {
  std::lock_guard lock(host::H().lock);
  host::H().drawTimeMs = ms;
}

uint64_t HostFrameCount() {
  std::lock_guard lock(host::H().lock);
  return host::H().frames;
}

HWND HostWindow() { return host::BoundWindow(); }

bool HostUsesSdl() { return !host::Headless(); }

void HostSetActive(bool active) { user::SetApplicationActive(active); }

void HostCloseWindow() {
  if (HWND window = host::BoundWindow()) user::HostClose(window);
}

void HostMinimizeWindow(bool minimized) {
  if (HWND window = host::BoundWindow()) user::HostMinimize(window, minimized);
}

void HostMouse(int x, int y, int button, bool down) {
  if (HWND window = host::BoundWindow()) user::InputMouse(window, x, y, button, down);
}

}  // namespace winapi::testing
