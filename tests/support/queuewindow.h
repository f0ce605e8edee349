// A hidden window of its own class that only receives posted messages, for tests that read what was posted.
#pragma once

#include "windows.h"

inline HWND MakeQueueWindow(const char* className, WNDPROC proc = DefWindowProcA) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = proc;
  cls.lpszClassName = className;
  RegisterClassA(&cls);
  return CreateWindowExA(0, className, "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
}
