// A text button's hot key as a person presses it: the letter while Alt is held, which the program's window sees as
// a system key's down and up.
#pragma once

#include <cctype>

#include "windows.h"

inline void PostAltKey(HWND window, char letter) {
  const WPARAM key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(letter)));
  PostMessageA(window, WM_SYSKEYDOWN, key, 1 << 29);
  PostMessageA(window, WM_SYSKEYUP, key, (1 << 29) | (3u << 30));
}
