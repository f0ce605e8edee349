// The current process: exit, debug output, the debugger, message boxes and the cursor count.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <string>
#include <unistd.h>

#include "winapi/kernel/hooks.h"
#include "winapi/kernel/internal.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/testing.h"

namespace {

// Process pseudo handle, as the platform's GetCurrentProcess returns.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

// Atomic, so steps taken on several threads are not lost; it drops below zero when hides outnumber
// shows.
std::atomic<int> g_cursorCount{0};

void ResetProcessState() { g_cursorCount.store(0); }
void RegisterReset() {
  // The static's initialiser runs once, so however many calls come through here the reset function
  // is registered a single time.
  static const bool registered = (winapi::internal::OnReset(ResetProcessState), true);
  (void)registered;
}

bool DebugOutputToStderr() {
  const char* value = std::getenv("WINAPI_DEBUG_OUTPUT");
  return value && std::strcmp(value, "1") == 0;
}

}  // namespace

namespace winapi::internal {
int CursorShowCount() { return g_cursorCount.load(); }
}  // namespace winapi::internal

HANDLE GetCurrentProcess() { return kCurrentProcess; }
DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

void ExitProcess(UINT exitCode) { winapi::internal::ExitImmediately(exitCode); }

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  if (process == kCurrentProcess) winapi::internal::ExitImmediately(exitCode);
  // Other processes are not ours to end.
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

void OutputDebugStringA(LPCSTR text) {
  if (!text) return;
  // Capturing comes before the environment check, so text is captured even when nothing is echoed
  // to stderr.
  winapi::internal::CaptureDebugText(text);
  if (DebugOutputToStderr()) {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

BOOL IsDebuggerPresent() {
  // The kernel's TracerPid line gives the id of the tracing process, or 0 for none. If the file
  // can't be opened or the line isn't found, the answer is FALSE.
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return FALSE;
  char line[256];
  long tracer = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "TracerPid: %ld", &tracer) == 1) break;
  std::fclose(f);
  return tracer != 0 ? TRUE : FALSE;
}

void DebugBreak() {
  // An unhandled SIGTRAP would end the process, hence the check for a debugger first.
  if (IsDebuggerPresent()) std::raise(SIGTRAP);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  RegisterReset();
  std::string body = text ? text : "";
  std::string title = caption ? caption : "Error";
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), body.c_str());
  std::fflush(stderr);
  // BoxShown and BoxClosed bracket the wait for an answer; a return added between them would leave
  // the box marked as shown.
  winapi::statusfile::BoxShown(title.c_str(), body.c_str());
  const int answer = winapi::internal::AnswerMessageBox(owner, body, title, type);
  winapi::statusfile::BoxClosed();
  return answer;
}

int ShowCursor(BOOL show) {
  RegisterReset();
  // Returns the count after the step: from 0, a hide gives -1 and the next show gives 0 again.
  return show ? ++g_cursorCount : --g_cursorCount;
}
