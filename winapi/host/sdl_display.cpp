// The SDL2 display driver: one SDL window, made and served on the thread that owns the shown window. Built only
// when SDL2 is installed.
#include <SDL.h>
#include <setjmp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "winapi/host/boxchild.h"
#include "winapi/host/driver.h"
#include "winapi/host/sdl_keys.h"
#include "winapi/host/sdl_thread.h"
#ifdef WINAPI_HAVE_X11_HEADERS
#include <SDL_syswm.h>

#include "winapi/host/x11_above.h"
#endif
#include "winapi/kernel/hooks.h"
#include "winapi/user/user_internal.h"

// SDL keeps some storage (per thread, and in the libraries it loads) until the process ends; leak checks of
// programs that show a window would report it. A program's own suppressions replace these.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() {
  return "leak:libSDL2\nleak:libdbus\nleak:libX11\n";
}

namespace winapi::host {

namespace {

// Only the owner thread of the shown window touches these.
SDL_Window* gWindow = nullptr;
SDL_Renderer* gRenderer = nullptr;
SDL_Texture* gTexture = nullptr;
int gTextureWidth = 0;
int gTextureHeight = 0;
// Where the pointer was last warped to, until a motion elsewhere: a motion to that point is the warp's echo.
// The program moved its cursor there itself (SetCursorPos), and may have moved it on since (a script's events), so
// the echo must not put it back.
bool gWarpEchoDue = false;
int gWarpX = 0;
int gWarpY = 0;
// The display's server has gone (set on whichever thread met the loss): nothing more is sent to it, and the
// program is asked once to end, as SIGTERM asks it.
std::atomic<bool> gDisplayGone{false};
bool gDisplayGoneTold = false;
// Where the thread taking the window down goes on should the display be lost meanwhile: SDL waits there for the
// window to be unmapped in a loop of the X library that never ends once the connection is gone.
thread_local sigjmp_buf* tCloseEscape = nullptr;
void OnDisplayGone() {
  gDisplayGone = true;
  if (sigjmp_buf* escape = std::exchange(tCloseEscape, nullptr)) siglongjmp(*escape, 1);
}
// The window was destroyed from outside (a window manager, a tool) while the display lives on: nothing more is drawn
// on it, and the program is asked once to close it, as when the person closes it.
std::atomic<bool> gWindowDestroyed{false};
bool gWindowDestroyedTold = false;
void OnWindowDestroyed() { gWindowDestroyed = true; }
bool WindowUsable() { return !gDisplayGone && !gWindowDestroyed; }
#ifdef WINAPI_HAVE_X11_HEADERS
void* gX11Display = nullptr;
unsigned long gX11Window = 0;
bool gX11Shown = false;  // as last asked of the server
#endif

// Whole-number enlargement of the shown picture (WINAPI_SCALE, 1 to 4), for small display modes on big screens.
int Scale() {
  const char* text = std::getenv("WINAPI_SCALE");
  const int scale = text ? std::atoi(text) : 1;
  return std::clamp(scale, 1, 4);
}

bool SdlAvailable() {
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (display && *display) || (wayland && *wayland);
}

int SdlMessageBox(const char* text, const char* caption, UINT type) {
  struct Choice {
    int id;
    const char* label;
  };
  std::vector<Choice> choices;
  switch (type & 0xF) {
    case MB_OKCANCEL: choices = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
    case MB_ABORTRETRYIGNORE: choices = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
    case MB_YESNOCANCEL: choices = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
    case MB_YESNO: choices = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
    case MB_RETRYCANCEL: choices = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
    default: choices = {{IDOK, "OK"}}; break;
  }
  std::vector<SDL_MessageBoxButtonData> buttons;
  for (const Choice& choice : choices) buttons.push_back(SDL_MessageBoxButtonData{0, choice.id, choice.label});
  buttons.front().flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  SDL_MessageBoxData data{};
  data.flags = (type & MB_ICONHAND) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  data.title = caption ? caption : "";
  data.message = text ? text : "";
  data.numbuttons = static_cast<int>(buttons.size());
  data.buttons = buttons.data();
  // A system-modal box stands above every window, as a topmost one does; SDL's box is an ordinary window.
#ifdef WINAPI_HAVE_X11_HEADERS
  std::optional<X11BoxAbove> above;
  const char* video = SDL_GetCurrentVideoDriver();
  if ((type & (MB_SYSTEMMODAL | MB_TOPMOST)) && video && std::strcmp(video, "x11") == 0)
    above.emplace(data.title, (type & MB_SETFOREGROUND) != 0);
#endif
  // The program is ending: nobody is asked (the box's child would end at once).
  if (BoxesEnded()) return 0;
  int answer = 0;
  const BoxChildScope child;
  if (SDL_ShowMessageBox(&data, &answer) != 0) return 0;
  return answer;
}

int HostMessageBox(HWND, const char* text, const char* caption, UINT type) { return SdlMessageBox(text, caption, type); }

// Before the program has a window: SDL's video part is started for the box alone (a window's own start stays).
int SdlWindowlessMessageBox(const char* text, const char* caption, UINT type) {
  FreeSdlStorageAtThreadEnd();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  const int answer = SdlMessageBox(text, caption, type);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return answer;
}

void SdlClose() {
  sigjmp_buf escape;
  // Back here when the display went away while SDL took the window down (below): the display is gone now, and what
  // is left of the window goes with it as in that case.
  if (sigsetjmp(escape, 0) != 0) std::fprintf(stderr, "host: the display went away as the window was taken down\n");
  if (gDisplayGone) {
    // Nothing of the window can be taken down on a display that is gone; the program is ending.
    gTexture = nullptr;
    gRenderer = nullptr;
    gWindow = nullptr;
    return;
  }
  tCloseEscape = &escape;
#ifdef WINAPI_HAVE_X11_HEADERS
  if (gX11Window) {
    // SDL hides the window before it destroys it, and waits for the notice of the unmapping, which a window
    // destroyed from outside (before or meanwhile) never sends: the notice is put ahead of SDL. The errors the
    // server answers about a window that is gone are expected (the asking notes it).
    X11WindowGone(gX11Display, gX11Window);
    X11UnmapNoticeAhead(gX11Display, gX11Window);
  }
#endif
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  if (gWindow) SDL_DestroyWindow(gWindow);
#ifdef WINAPI_HAVE_X11_HEADERS
  // The answers to what was asked about the window arrive while their errors are still expected.
  if (gX11Window) X11Sync(gX11Display);
#endif
  tCloseEscape = nullptr;
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindow = nullptr;
  gTextureWidth = gTextureHeight = 0;
  gWarpEchoDue = false;
  if (gDisplayGone) return;
#ifdef WINAPI_HAVE_X11_HEADERS
  ForgetWindowDestruction();
  gX11Display = nullptr;
  gX11Window = 0;
  gX11Shown = false;
#endif
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    winapi::internal::SetHostMessageBox(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
}

bool SdlOpen(HWND bound) {
  if (gWindow) return true;
  gWindowDestroyed = false;
  gWindowDestroyedTold = false;
  FreeSdlStorageAtThreadEnd();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // termination is the host's (host.cpp)
  if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "host: SDL video unavailable (%s); running headless\n", SDL_GetError());
    return false;
  }
  int width = 640;
  int height = 480;
  user::ClientGeometry(bound, &width, &height, nullptr);
  char title[256] = {};
  GetWindowTextA(bound, title, sizeof title);
  width = std::max(width, 64);
  height = std::max(height, 48);
  gWindow = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * Scale(), height * Scale(),
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
  // The picture is the program's own, drawn in memory: copied to the window by the window system's own means, with
  // no graphics library between. One (the GL driver) would fail the program on a window destroyed under it and hang
  // its end on a display that has gone.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (gWindow) gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
  // Mouse positions arrive in client pixels whatever size the window has on the screen.
  if (gRenderer) SDL_RenderSetLogicalSize(gRenderer, width, height);
  if (!gWindow || !gRenderer) {
    std::fprintf(stderr, "host: cannot open a window (%s); running headless\n", SDL_GetError());
    SdlClose();
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  winapi::internal::SetHostMessageBox(HostMessageBox);
#ifdef WINAPI_HAVE_X11_HEADERS
  // Left to the X library, a lost display ends the process on this thread, inside the program's own ending.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(gWindow, &info) && info.subsystem == SDL_SYSWM_X11) {
    CatchDisplayLoss(info.info.x11.display, OnDisplayGone);
    // Destroyed from outside, the window is told of by its own event (SDL passes it on as a window-system event)
    // or, when the program draws first, by the errors about it.
    gX11Display = info.info.x11.display;
    gX11Window = info.info.x11.window;
    if (CatchWindowDestruction(gX11Display, gX11Window, OnWindowDestroyed)) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  }
#endif
  return true;
}

void SdlWindowChanged(HWND bound) {
  if (!WindowUsable()) return;
  char title[256] = {};
  GetWindowTextA(bound, title, sizeof title);
  SDL_SetWindowTitle(gWindow, title);
  const bool shown = IsWindowVisible(bound) != FALSE;
#ifdef WINAPI_HAVE_X11_HEADERS
  // SDL's own showing and hiding wait for the server's notice of it, for ever on a window destroyed from outside
  // meanwhile. Done here without the wait, again while SDL has not yet seen the notice of the last.
  if (gX11Window) {
    const bool sdlShown = (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_SHOWN) != 0;
    if (shown != sdlShown || shown != gX11Shown) X11ShowWindow(gX11Display, gX11Window, shown);
    gX11Shown = shown;
  } else
#endif
  if (shown) {
    SDL_ShowWindow(gWindow);
  } else {
    SDL_HideWindow(gWindow);
  }
  if (IsIconic(bound)) SDL_MinimizeWindow(gWindow);
}

void SdlShowCursor(bool shown) {
  if (!gDisplayGone) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlWarpCursor(int clientX, int clientY) {
  if (!WindowUsable()) return;
  gWarpEchoDue = true;
  gWarpX = clientX;
  gWarpY = clientY;
  // The window may show the picture enlarged: the warp is in window pixels, motions arrive in client pixels.
  int x = clientX, y = clientY;
  if (gRenderer) SDL_RenderLogicalToWindow(gRenderer, static_cast<float>(clientX), static_cast<float>(clientY), &x, &y);
  SDL_WarpMouseInWindow(gWindow, x, y);
}

void SdlShowFrame(const Frame& frame) {
  if (!WindowUsable()) return;
  if (!gRenderer || frame.width <= 0 || frame.height <= 0) return;
  if (!gTexture || gTextureWidth != frame.width || gTextureHeight != frame.height) {
    if (gTexture) SDL_DestroyTexture(gTexture);
    gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, frame.width,
                                 frame.height);
    gTextureWidth = frame.width;
    gTextureHeight = frame.height;
    SDL_RenderSetLogicalSize(gRenderer, frame.width, frame.height);
    SDL_SetWindowSize(gWindow, frame.width * Scale(), frame.height * Scale());
    // A mode change re-centres, as the whole screen would have switched; left alone the window keeps the old
    // size's corner and sits off-centre.
    if (!(SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN))
      SDL_SetWindowPosition(gWindow, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
  }
  if (!gTexture) return;
  SDL_UpdateTexture(gTexture, nullptr, frame.pixels.data(), frame.width * 4);
  SDL_RenderClear(gRenderer);
  SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
  SDL_RenderPresent(gRenderer);
}

bool gFocusJustGained = false;

// Returns true when the window's picture must be drawn again.
bool HandleEvent(const SDL_Event& event, HWND bound) {
  switch (event.type) {
    case SDL_QUIT:
      user::HostClose(bound);
      break;
#ifdef WINAPI_HAVE_X11_HEADERS
    case SDL_SYSWMEVENT: {
      const SDL_SysWMmsg* msg = event.syswm.msg;
      if (msg && msg->subsystem == SDL_SYSWM_X11 && msg->msg.x11.event.type == DestroyNotify &&
          msg->msg.x11.event.xdestroywindow.window == gX11Window)
        WindowDestroyedSeen();
      break;
    }
#endif
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          user::HostClose(bound);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          user::SetApplicationActive(true);
          // The keys SDL finds held as the window comes back follow at once: they are held on, not pressed anew.
          gFocusJustGained = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          user::SetApplicationActive(false);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          user::HostMinimize(bound, true);
          break;
        case SDL_WINDOWEVENT_RESTORED:
          user::HostMinimize(bound, false);
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          InvalidateRect(bound, nullptr, FALSE);
          return true;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      KeyStroke stroke;
      const bool numLock = (GetKeyState(VK_NUMLOCK) & 1) != 0;
      const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      if (KeyFromSdlScancode(event.key.keysym.scancode, numLock, shift, &stroke))
        user::InputKey(stroke.vk, stroke.scan, stroke.extended, event.type == SDL_KEYUP,
                       event.key.repeat != 0 || (event.type == SDL_KEYDOWN && gFocusJustGained));
      break;
    }
    case SDL_MOUSEMOTION: {
      // Within a pixel: an enlargement by a fraction rounds the echo.
      if (gWarpEchoDue && std::abs(event.motion.x - gWarpX) <= 1 && std::abs(event.motion.y - gWarpY) <= 1) break;
      gWarpEchoDue = false;
      user::InputMouse(bound, event.motion.x, event.motion.y, 0, false);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int button = 0;
      if (event.button.button == SDL_BUTTON_LEFT) button = 1;
      if (event.button.button == SDL_BUTTON_RIGHT) button = 2;
      if (event.button.button == SDL_BUTTON_MIDDLE) button = 3;
      if (button) user::InputMouse(bound, event.button.x, event.button.y, button, event.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    default:
      break;
  }
  return false;
}

bool SdlPumpEvents(HWND bound) {
  bool redraw = false;
  SDL_Event event;
  while (!gDisplayGone && SDL_PollEvent(&event))
    if (HandleEvent(event, bound)) redraw = true;
  gFocusJustGained = false;
  if (gDisplayGone && !gDisplayGoneTold) {
    gDisplayGoneTold = true;
    std::fprintf(stderr, "host: the display has gone; the program ends\n");
    user::HostQuit(bound);
  } else if (gWindowDestroyed && !gWindowDestroyedTold) {
    gWindowDestroyedTold = true;
    std::fprintf(stderr, "host: the window was destroyed from outside; the program is asked to close it\n");
    PostMessageA(bound, WM_CLOSE, 0, 0);
  }
  return redraw;
}

}  // namespace

bool SdlDesktopSize(int* width, int* height) {
  // SDL counts the starts of its video part: this one's stop leaves a window's in place.
  FreeSdlStorageAtThreadEnd();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  SDL_Rect bounds{};
  const bool known = SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!known) return false;
  // An enlarged picture needs the room of its enlargement.
  *width = bounds.w / Scale();
  *height = bounds.h / Scale();
  return true;
}

const DisplayDriver kSdlDisplay{
    .name = "sdl",
    .available = SdlAvailable,
    .open = SdlOpen,
    .close = SdlClose,
    .windowChanged = SdlWindowChanged,
    .showCursor = SdlShowCursor,
    .warpCursor = SdlWarpCursor,
    .pumpEvents = SdlPumpEvents,
    .showFrame = SdlShowFrame,
    .desktopSize = SdlDesktopSize,
    .messageBox = SdlWindowlessMessageBox,
};

}  // namespace winapi::host
