// SDL keeps per-thread storage (its error text, say) for every thread that calls it, and frees it only for threads
// SDL made itself: a thread of ours that opened a device would leave it behind when it ends, and a leak check at
// the end of the process would report it (and look up the symbols of every program start to excuse it).
#pragma once

#include <SDL.h>

namespace winapi::host {

// Called on a thread after it used SDL: its storage is freed when the thread ends.
inline void FreeSdlStorageAtThreadEnd() {
  struct Release {
    ~Release() { SDL_TLSCleanup(); }
  };
  thread_local Release release;
  (void)release;
}

}  // namespace winapi::host
