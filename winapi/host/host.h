// The host shows one window of the stand-in platform to the player (SDL2) or keeps its frames in memory
// (headless). SDL video calls happen only on the thread that owns the shown window: calls from other threads
// leave work that the owner thread picks up the next time it waits for messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "windows.h"

namespace winapi::host {

bool Headless();

// The desktop this process's windows are shown on: the window system's display the host would open its window
// on, or "headless" for a host that keeps its frames in memory. Programs on one desktop see each other's windows.
std::string DesktopName();

// A message box shown by the window system with no window of the program's own (before the first one exists);
// the button's answer, or 0 when the host cannot show one (headless).
int WindowlessMessageBox(const char* text, const char* caption, UINT type);

// The calling thread looked at its queue and found nothing (WINAPI_CLOSE_AFTER_FRAMES counts a still picture's
// refreshes while the thread that drew it waits so).
void LookedInVain();

// From here on SIGTERM ends the program through its message loop as a closed window would, also while it is still
// starting (the quit then waits for its first window). Called again it does nothing; showing a window calls it.
void InstallTerminationHandler();

// The window that the host shows: the first top-level window made visible or given to DirectDraw.
void Bind(HWND window);
HWND BoundWindow();
// The shown window was destroyed (called on its own thread).
void Unbind(HWND window);
// Title, size, visibility or minimised state of the window changed.
void WindowChanged(HWND window);

// One picture: 0x00RRGGBB pixels, rows packed.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool sizeOnly = false;  // asks the source for whether there is a picture and its size, not its pixels
};
// The display stand-in hands the host a function that renders the visible picture; the host calls it when a
// frame is due (at once when headless, on the window's thread with SDL2). It returns false when there is
// nothing to show.
void SetFrameSource(std::function<bool(Frame* frame)> source);
// The picture changed (flip, blit or unlock of the visible surface, palette change).
void FrameChanged();

// The size of the screen the player sees the window on, when there is one (false headless).
bool DesktopSize(int* width, int* height);

void WarpCursor(int clientX, int clientY);
void CursorChanged();

// On the owner thread: true when this thread owns the shown window; Pump then handles pending work and
// window-system events (as input messages).
bool IsHostThread();
void Pump();

// Forgets captured frames (testing).
void ResetHost();

}  // namespace winapi::host
