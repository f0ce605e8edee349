// A message box the program asks to have above every other window (MB_SYSTEMMODAL, MB_TOPMOST) kept there on an
// X display, and brought to the front when it asks for that (MB_SETFOREGROUND). The window system's message box
// has no such option of its own: while the box is up, a thread of this object finds its window by its title and
// asks the window manager to keep it above, or (without a window manager) raises it again whenever another
// window has come over it.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace winapi::host {

class X11BoxAbove {
 public:
  // Starts looking for a window titled `caption` that is not on the display yet.
  X11BoxAbove(const char* caption, bool foreground);
  ~X11BoxAbove();
  X11BoxAbove(const X11BoxAbove&) = delete;
  X11BoxAbove& operator=(const X11BoxAbove&) = delete;

 private:
  std::string caption_;
  bool foreground_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A lost connection to the X display (the server gone) is caught instead of ending the process on the thread that
// met it: `lost` is called once on that thread and the library's calls on the display return from then on. False
// when the X library cannot hand such a loss over (it then ends the process itself).
bool CatchDisplayLoss(void* display, void (*lost)());

// The shown `window` destroyed from outside the program (a window manager, a tool) while the connection lives on:
// the errors its server then answers about it no longer end the process. The first one, or the window's own
// destruction event (`WindowDestroyedSeen`), calls `destroyed` once, on that thread; from then on every error on
// `display` is expected (the program's requests about a window that is gone). False without the X library.
bool CatchWindowDestruction(void* display, unsigned long window, void (*destroyed)());
void WindowDestroyedSeen();
// Whether the shown `window` is gone, asked of its server in a round trip and looked for among the events read
// so far, without waiting for any event.
bool X11WindowGone(void* display, unsigned long window);
// Maps (raised) or withdraws `window` without waiting for the server's notice that it happened, which never comes to
// a window destroyed from outside meanwhile. SDL takes the window's new state from the notice when it comes.
void X11ShowWindow(void* display, unsigned long window, bool shown);
// Waits for the server's answer to everything asked of it so far (their errors handled).
void X11Sync(void* display);
// Puts a notice that `window` was unmapped in front of the events read so far: a wait for that notice, which never
// comes to a window that is gone, ends at once.
void X11UnmapNoticeAhead(void* display, unsigned long window);
// The shown window is let go: errors about its id are nobody's concern here any more.
void ForgetWindowDestruction();

}  // namespace winapi::host
