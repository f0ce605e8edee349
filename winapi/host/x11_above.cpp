// Keeps a message box above the other windows of an X display (see x11_above.h). The X library is opened at run
// time, as the window system's own library does: a program without a display needs none of it.
#include "winapi/host/x11_above.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

namespace winapi::host {

namespace {

struct XLib {
  void* handle = nullptr;
  Display* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(Display*) = nullptr;
  Window (*defaultRoot)(Display*) = nullptr;
  Status (*queryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*free)(void*) = nullptr;
  Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
  int (*getProperty)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*, unsigned long*,
                     unsigned char**) = nullptr;
  Status (*getAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
  Status (*sendEvent)(Display*, Window, Bool, long, XEvent*) = nullptr;
  int (*raise)(Display*, Window) = nullptr;
  int (*flush)(Display*) = nullptr;
  XErrorHandler (*setErrorHandler)(XErrorHandler) = nullptr;
  XIOErrorHandler (*setIOErrorHandler)(XIOErrorHandler) = nullptr;
  int (*mapRaised)(Display*, Window) = nullptr;
  Status (*withdraw)(Display*, Window, int) = nullptr;
  int (*defaultScreen)(Display*) = nullptr;
  int (*sync)(Display*, Bool) = nullptr;
  int (*setInputFocus)(Display*, Window, int, Time) = nullptr;
  Bool (*checkIfEvent)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer) = nullptr;
  int (*putBackEvent)(Display*, XEvent*) = nullptr;
};

template <typename F>
bool Bind(void* handle, const char* name, F* to) {
  *to = reinterpret_cast<F>(dlsym(handle, name));
  return *to != nullptr;
}

const XLib* Library() {
  static const XLib* lib = [] () -> const XLib* {
    static XLib x;
    x.handle = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x.handle) return nullptr;
    const bool bound = Bind(x.handle, "XOpenDisplay", &x.openDisplay) &&
                       Bind(x.handle, "XCloseDisplay", &x.closeDisplay) &&
                       Bind(x.handle, "XDefaultRootWindow", &x.defaultRoot) &&
                       Bind(x.handle, "XQueryTree", &x.queryTree) && Bind(x.handle, "XFree", &x.free) &&
                       Bind(x.handle, "XInternAtom", &x.internAtom) &&
                       Bind(x.handle, "XGetWindowProperty", &x.getProperty) &&
                       Bind(x.handle, "XGetWindowAttributes", &x.getAttributes) &&
                       Bind(x.handle, "XSendEvent", &x.sendEvent) && Bind(x.handle, "XRaiseWindow", &x.raise) &&
                       Bind(x.handle, "XFlush", &x.flush) && Bind(x.handle, "XSetErrorHandler", &x.setErrorHandler) &&
                       Bind(x.handle, "XSetIOErrorHandler", &x.setIOErrorHandler) &&
                       Bind(x.handle, "XMapRaised", &x.mapRaised) && Bind(x.handle, "XWithdrawWindow", &x.withdraw) &&
                       Bind(x.handle, "XDefaultScreen", &x.defaultScreen) && Bind(x.handle, "XSync", &x.sync) &&
                       Bind(x.handle, "XSetInputFocus", &x.setInputFocus) &&
                       Bind(x.handle, "XCheckIfEvent", &x.checkIfEvent) &&
                       Bind(x.handle, "XPutBackEvent", &x.putBackEvent);
    return bound ? &x : nullptr;
  }();
  return lib;
}

std::vector<Window> Children(const XLib& x, Display* d, Window w) {
  Window root = 0, parent = 0, *list = nullptr;
  unsigned count = 0;
  std::vector<Window> children;
  if (x.queryTree(d, w, &root, &parent, &list, &count) && list) {
    children.assign(list, list + count);  // bottom to top
    x.free(list);
  }
  return children;
}

// The title as the window's name property holds it, in whatever encoding (SDL writes UTF-8, which the library's
// own name fetch does not return).
bool Titled(const XLib& x, Display* d, Window w, const std::string& title) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  const bool read = x.getProperty(d, w, XA_WM_NAME, 0, 256, False, AnyPropertyType, &type, &format, &items, &left,
                                  &data) == Success;
  const bool same = read && data && format == 8 && std::string(reinterpret_cast<char*>(data), items) == title;
  if (data) x.free(data);
  return same;
}

bool Viewable(const XLib& x, Display* d, Window w) {
  XWindowAttributes a{};
  return x.getAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The windows titled `title` among the top-level windows and (a window manager puts each in a frame of its own)
// their descendants, with the top-level window each is in.
std::vector<std::pair<Window, Window>> FindTitled(const XLib& x, Display* d, const std::string& title) {
  std::vector<std::pair<Window, Window>> found;
  for (Window top : Children(x, d, x.defaultRoot(d))) {
    std::vector<Window> level{top};
    for (int depth = 0; depth < 3 && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (Window w : level) {
        if (Titled(x, d, w, title)) found.push_back({w, top});
        if (depth < 2) {
          const std::vector<Window> c = Children(x, d, w);
          next.insert(next.end(), c.begin(), c.end());
        }
      }
      level.swap(next);
    }
  }
  return found;
}

// The window a property names (0 when none, or when the window it is read from has gone).
Window NamedWindow(const XLib& x, Display* d, Window from, Atom property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0, left = 0;
  unsigned char* data = nullptr;
  Window named = 0;
  if (x.getProperty(d, from, property, 0, 1, False, XA_WINDOW, &type, &format, &items, &left, &data) == Success &&
      data && format == 32 && items == 1)
    named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
  if (data) x.free(data);
  return named;
}

// A window manager that keeps windows above others runs: its check window names itself (a manager that has ended
// leaves the root's property behind, naming a window that is gone).
bool WindowManagerRuns(const XLib& x, Display* d) {
  const Atom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  const Window named = NamedWindow(x, d, x.defaultRoot(d), check);
  return named != 0 && NamedWindow(x, d, named, check) == named;
}

// Windows go away while they are looked at (the box itself when it is answered): the errors that brings on this
// object's connections are expected; any other connection's go to the handler that was there before.
constexpr int kConnections = 8;
std::atomic<Display*> gConnections[kConnections];
XErrorHandler gPreviousHandler = nullptr;

// The shown window, while a connection watches it: errors about it once something outside has destroyed it.
std::atomic<Display*> gShownDisplay{nullptr};
std::atomic<Window> gShownWindow{0};
std::atomic<bool> gShownDestroyed{false};
std::atomic<void (*)()> gOnShownDestroyed{nullptr};

void NoteShownDestroyed() {
  if (!gShownDestroyed.exchange(true))
    if (void (*destroyed)() = gOnShownDestroyed.load()) destroyed();
}

int OnError(Display* d, XErrorEvent* e) {
  for (const auto& c : gConnections)
    if (c.load() == d) return 0;
  if (d && d == gShownDisplay.load()) {
    // What the window system answers about a window that is gone: it was destroyed behind the program's back.
    const bool aboutShown = e->resourceid == gShownWindow.load() &&
                            (e->error_code == BadWindow || e->error_code == BadDrawable || e->error_code >= 128);
    if (aboutShown) NoteShownDestroyed();
    // The focus given to the window as it is shown without a window manager: it may have been unmapped meanwhile.
    if (e->request_code == X_SetInputFocus && e->error_code == BadMatch) return 0;
    // From then on every request about it, and about what was drawn on it, fails: expected.
    if (gShownDestroyed.load()) return 0;
  }
  return gPreviousHandler ? gPreviousHandler(d, e) : 0;
}

// The handler is the process's: the window system's own start and end put theirs in its place, so it is put back
// in front of whatever handler is there (which then gets the errors that are not ours).
std::mutex gHandlerLock;
void InstallErrorHandler(const XLib& x) {
  std::lock_guard lock(gHandlerLock);
  const XErrorHandler previous = x.setErrorHandler(OnError);
  if (previous != OnError) gPreviousHandler = previous;
}

bool Watch(const XLib& x, Display* d) {
  InstallErrorHandler(x);
  for (auto& c : gConnections) {
    Display* free = nullptr;
    if (c.compare_exchange_strong(free, d)) return true;
  }
  return false;
}

void Unwatch(Display* d) {
  for (auto& c : gConnections) {
    Display* ours = d;
    c.compare_exchange_strong(ours, nullptr);
  }
}

void AskWindowManager(const XLib& x, Display* d, Window w, const char* message, long a0, long a1) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = x.internAtom(d, message, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a0;
  e.xclient.data.l[1] = a1;
  e.xclient.data.l[3] = 1;  // from an application (in the state message: the source indication)
  x.sendEvent(d, x.defaultRoot(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// True when a viewable top-level window stands above `top`.
bool Covered(const XLib& x, Display* d, Window top) {
  const std::vector<Window> tops = Children(x, d, x.defaultRoot(d));
  bool above = false;
  for (Window w : tops) {
    if (w == top) {
      above = true;
      continue;
    }
    if (above && Viewable(x, d, w)) return true;
  }
  return false;
}

}  // namespace

X11BoxAbove::X11BoxAbove(const char* caption, bool foreground) : caption_(caption ? caption : ""), foreground_(foreground) {
  const XLib* x = Library();
  if (!x) return;
  Display* d = x->openDisplay(nullptr);
  if (!d) return;
  if (!Watch(*x, d)) {
    x->closeDisplay(d);
    return;
  }
  // Windows of that title already there (another program's box) are not this one.
  std::set<Window> before;
  for (const auto& [w, top] : FindTitled(*x, d, caption_)) before.insert(w);
  thread_ = std::thread([this, x, d, known = std::move(before)] {
    Window box = 0, top = 0;
    bool asked = false;
    while (!stop_.load()) {
      if (!box) {
        for (const auto& [w, t] : FindTitled(*x, d, caption_))
          if (!known.count(w) && Viewable(*x, d, w)) box = w, top = t;
        if (box) {
          x->raise(d, top);
          x->flush(d);
        }
      } else if (WindowManagerRuns(*x, d)) {
        if (!asked) {
          // Added to the window's state: above every window not itself above.
          const Atom aboveAll = x->internAtom(d, "_NET_WM_STATE_ABOVE", False);
          AskWindowManager(*x, d, box, "_NET_WM_STATE", 1, static_cast<long>(aboveAll));
          // Activated as by a pager, which focus-stealing prevention lets through.
          if (foreground_) AskWindowManager(*x, d, box, "_NET_ACTIVE_WINDOW", 2, 0);
          x->flush(d);
          asked = true;
        }
      } else if (Covered(*x, d, top)) {
        // No window manager keeps it above: every window raised over it is put back under.
        x->raise(d, top);
        x->flush(d);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(box ? 50 : 10));
    }
    // Closing waits for the server's last answers, whose errors are still this connection's.
    x->closeDisplay(d);
    Unwatch(d);
  });
}

X11BoxAbove::~X11BoxAbove() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

namespace {
std::atomic<Display*> gLostDisplay{nullptr};
std::atomic<void (*)()> gDisplayLost{nullptr};
XIOErrorHandler gPreviousIOHandler = nullptr;
// Called once the connection has failed; returning (rather than the library's own exit) leaves the display marked
// broken, so the calls on it that follow fail at once. The library's default handler ends the process before its
// exit handler is reached: both are replaced for the watched connection.
void OnDisplayLost(Display*, void*) {
  if (void (*lost)() = gDisplayLost.exchange(nullptr)) lost();
}
int OnIOError(Display* d) {
  if (d && d == gLostDisplay.load()) {
    OnDisplayLost(d, nullptr);
    return 0;
  }
  return gPreviousIOHandler ? gPreviousIOHandler(d) : 0;
}
}  // namespace

bool CatchDisplayLoss(void* display, void (*lost)()) {
  const XLib* x = Library();
  if (!x || !display) return false;
  using SetExit = void (*)(Display*, void (*)(Display*, void*), void*);
  const auto setExit = reinterpret_cast<SetExit>(dlsym(x->handle, "XSetIOErrorExitHandler"));
  if (!setExit) return false;
  gDisplayLost = lost;
  gLostDisplay = static_cast<Display*>(display);
  {
    std::lock_guard lock(gHandlerLock);
    const XIOErrorHandler previous = x->setIOErrorHandler(OnIOError);
    if (previous != OnIOError) gPreviousIOHandler = previous;
  }
  setExit(static_cast<Display*>(display), OnDisplayLost, nullptr);
  return true;
}

bool CatchWindowDestruction(void* display, unsigned long window, void (*destroyed)()) {
  const XLib* x = Library();
  if (!x || !display) return false;
  gOnShownDestroyed = destroyed;
  gShownDestroyed = false;
  gShownWindow = static_cast<Window>(window);
  gShownDisplay = static_cast<Display*>(display);
  InstallErrorHandler(*x);
  return true;
}

void WindowDestroyedSeen() { NoteShownDestroyed(); }

namespace {
// Looks through the events read so far without taking any: notes the shown window's destruction among them.
Bool NoteDestroyNotify(Display*, XEvent* event, XPointer) {
  if (event->type == DestroyNotify && event->xdestroywindow.window == gShownWindow.load()) NoteShownDestroyed();
  return False;
}
}  // namespace

bool X11WindowGone(void* display, unsigned long window) {
  const XLib* x = Library();
  if (!x || !display) return false;
  Display* d = static_cast<Display*>(display);
  // A round trip about the window: a window that is gone answers with an error, which notes it.
  XWindowAttributes a{};
  x->getAttributes(d, static_cast<Window>(window), &a);
  XEvent unused;
  x->checkIfEvent(d, &unused, NoteDestroyNotify, nullptr);
  return gShownDestroyed.load();
}

void X11ShowWindow(void* display, unsigned long window, bool shown) {
  const XLib* x = Library();
  if (!x || !display) return;
  Display* d = static_cast<Display*>(display);
  const Window w = static_cast<Window>(window);
  if (!shown) {
    x->withdraw(d, w, x->defaultScreen(d));
    x->flush(d);
    return;
  }
  x->mapRaised(d, w);
  if (WindowManagerRuns(*x, d)) {
    x->flush(d);
    return;
  }
  // No window manager gives the window the keyboard as it appears: it takes it itself, once it is mapped.
  x->sync(d, False);
  if (!gShownDestroyed.load() && Viewable(*x, d, w)) x->setInputFocus(d, w, RevertToNone, CurrentTime);
  x->flush(d);
}

void X11Sync(void* display) {
  if (const XLib* x = Library(); x && display) x->sync(static_cast<Display*>(display), False);
}

void X11UnmapNoticeAhead(void* display, unsigned long window) {
  const XLib* x = Library();
  if (!x || !display) return;
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.display = static_cast<Display*>(display);
  unmapped.xunmap.event = static_cast<Window>(window);
  unmapped.xunmap.window = static_cast<Window>(window);
  x->putBackEvent(static_cast<Display*>(display), &unmapped);
}

void ForgetWindowDestruction() {
  gShownDisplay = nullptr;
  gShownWindow = 0;
  gOnShownDestroyed = nullptr;
}

}  // namespace winapi::host
