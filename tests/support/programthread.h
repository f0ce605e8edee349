// Running code on the main thread of a program started in the test's process (ProgramMain on a thread of its
// own): the routine is posted as the callback of a timer message to the queue window, which the program's loop
// dispatches between two messages like any other.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "app/gameapp.h"
#include "support/loadlimit.h"
#include "windows.h"

namespace programthread {
// A task owns its routine, so one the program runs only after the caller stopped waiting (a modal page that takes
// no timers was up) still runs safely.
struct Task {
  std::function<void()> routine;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
};
inline void CALLBACK RunTask(HWND, UINT, UINT_PTR id, DWORD) {
  auto* holder = reinterpret_cast<std::shared_ptr<Task>*>(id);
  std::shared_ptr<Task> task = *holder;
  delete holder;
  task->routine();
  std::lock_guard<std::mutex> lock(task->m);
  task->done = true;
  task->cv.notify_all();
}
}  // namespace programthread

// A limit of no time at all: the wait lasts until the program has done it, however loaded the machine (a program
// that hangs is ended by the test's own time limit).
constexpr int kUntilDone = -1;

// False when the program did not run it within `limitMs` of real time that a loaded machine did not keep it from
// running (kUntilDone: waits until it has).
inline bool OnProgramThread(std::function<void()> routine, int limitMs = 20000) {
  using namespace programthread;
  auto task = std::make_shared<Task>();
  task->routine = std::move(routine);
  auto* holder = new std::shared_ptr<Task>(task);
  if (!PostMessageA(Loop().queueWindow, WM_TIMER, reinterpret_cast<WPARAM>(holder), reinterpret_cast<LPARAM>(RunTask))) {
    delete holder;
    return false;
  }
  std::unique_lock<std::mutex> lock(task->m);
  if (limitMs == kUntilDone) {
    task->cv.wait(lock, [&] { return task->done; });
    return true;
  }
  LoadLimit limit(limitMs);
  while (!task->done) {
    if (limit.Expired()) return false;
    task->cv.wait_until(lock, limit.End());
  }
  return true;
}

// What `read` returns on the program's thread, or `otherwise` when the program did not run it within `limitMs` (a
// poll looks again). The value lives in the task, so a read the program runs after the caller gave up writes only
// there.
template <typename T, typename Read>
T ReadOnProgramThread(Read read, T otherwise, int limitMs = 20000) {
  auto value = std::make_shared<T>(otherwise);
  return OnProgramThread([value, read] { *value = read(); }, limitMs) ? *value : otherwise;
}

// Polls until the condition holds; false after about `limitMs` of real time that a loaded machine did not keep the
// program from running (nothing is timed by it: the limit only keeps a broken program from hanging the test;
// kUntilDone: none).
inline bool WaitUntil(const std::function<bool()>& condition, int limitMs = 30000) {
  LoadLimit limit(limitMs);
  while (limitMs == kUntilDone || !limit.Expired()) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}
