// Tick counts, the performance counter and the calendar time.
#include <sys/time.h>

#include <ctime>

#include "winapi/kernel/clock.h"
#include "windows.h"

// The cast keeps the low 32 bits, so elapsed time across a wrap comes out right only by unsigned
// subtraction.
DWORD GetTickCount() { return static_cast<DWORD>(winapi::clock::Now()); }

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must match the microseconds QueryPerformanceCounter returns: 2500 counts are 2.5 ms.
  frequency->QuadPart = 1000000;
  return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  if (!count) return FALSE;
  count->QuadPart = static_cast<LONGLONG>(winapi::clock::NowMicros());
  return TRUE;
}

namespace {

void Fill(LPSYSTEMTIME out, const std::tm& tm, long milliseconds) {
  // tm counts years from 1900 and months from 0: tm_year 124 and tm_mon 0 become 2024 and 1.
  // Weekdays start at Sunday as 0 in both.
  out->wYear = static_cast<WORD>(tm.tm_year + 1900);
  out->wMonth = static_cast<WORD>(tm.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  out->wDay = static_cast<WORD>(tm.tm_mday);
  out->wHour = static_cast<WORD>(tm.tm_hour);
  out->wMinute = static_cast<WORD>(tm.tm_min);
  out->wSecond = static_cast<WORD>(tm.tm_sec);
  out->wMilliseconds = static_cast<WORD>(milliseconds);
}

void CalendarTime(LPSYSTEMTIME out, bool local) {
  if (!out) return;
  timespec ts{};
  // Read from the host's clock, not from winapi::clock as the tick counts are.
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  if (local)
    localtime_r(&ts.tv_sec, &tm);
  else
    gmtime_r(&ts.tv_sec, &tm);
  // The division truncates, so 999999999 ns gives 999 and never carries into the second.
  Fill(out, tm, ts.tv_nsec / 1000000);
}

}  // namespace

void GetLocalTime(LPSYSTEMTIME time) { CalendarTime(time, true); }
void GetSystemTime(LPSYSTEMTIME time) { CalendarTime(time, false); }
