// Scripted input: key and pointer events due at set times on the stand-in's clock, and the step of virtual
// time that each poll of the input state makes while a script is on.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "winapi/host/host.h"
#include "winapi/kernel/clock.h"
#include "winapi/kernel/internal.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/testing.h"
#include "winapi/user/user_internal.h"

namespace winapi::user {
namespace {

struct ScriptState {
  std::mutex m;
  std::vector<clock::TaskId> pending;
  std::atomic<bool> on{false};
  std::atomic<uint32_t> step{0};
  std::atomic<uint64_t> polls{0};
  std::atomic<std::thread::id> owner{};  // the thread that started the script: only its polls move time
  std::atomic<DWORD> ownerId{0};         // the same thread's id
  uint64_t generation = 0;  // events of a stopped script that are already running do nothing
  // On the real clock an event due is handed over on a thread of its own, the events one after the other, so that
  // the clock's thread (the program's timers, the CD-audio feed) runs on while a window's thread is slow to take one.
  std::mutex handLock;
  std::condition_variable handChanged;
  std::deque<std::pair<winapi::testing::ScriptedEvent, uint64_t>> handing;  // with its script's generation; the
                                                                            // first until it has been taken
  pid_t handerProcess = 0;  // where the handing thread runs: a child made by fork has none until it starts its own
  std::atomic<std::thread::id> hander{};
};

ScriptState& St() {
  static auto* state = new ScriptState;  // never destroyed: the clock's thread may still run an event
  return *state;
}

// A window of another thread (the display window hands its input on to the program's queue window) takes the
// event before the clock moves on, so that what it hands on arrives at the same point of every run.
constexpr DWORD kHandOverLimitMs = 2000;

// Counted for a reader of the status record: a hand-over that ran out of time is one the program was slow to take.
void Delivered(bool inTime) {
  statusfile::Add(&status::Record::scriptDelivered);
  if (!inTime) statusfile::Add(&status::Record::scriptSlow);
}

void Deliver(const winapi::testing::ScriptedEvent& event) {
  if (event.kind == winapi::testing::ScriptedEvent::kClose) {
    if (HWND window = host::BoundWindow()) HostClose(window);
    Delivered(true);
    return;
  }
  if (event.kind == winapi::testing::ScriptedEvent::kFocus) {
    SetApplicationActive(event.down);
    // The window's thread hands the change of focus on before the clock moves: a marker queued behind the
    // notifications is taken only once they are. The polling thread's own window takes it when it next looks.
    HWND window = host::BoundWindow();
    if (window && GetWindowThreadProcessId(window, nullptr) != St().ownerId.load())
      Delivered(AwaitInputTaken(QueueInput(window, WM_NULL, 0, 0, QS_POSTMESSAGE), kHandOverLimitMs));
    else
      Delivered(true);
    return;
  }
  if (event.kind == winapi::testing::ScriptedEvent::kKey) {
    Delivered(AwaitInputTaken(InputKey(static_cast<BYTE>(event.key), 0, false, !event.down, false), kHandOverLimitMs));
    return;
  }
  if (HWND window = host::BoundWindow()) {
    int x = event.x, y = event.y;
    if (event.kind == winapi::testing::ScriptedEvent::kPointerBy) {
      // A mouse reports motion: from wherever the pointer is now, the program's own moves of it included.
      const POINT at = CursorScreenPos();
      POINT origin{};
      int width = 0, height = 0;
      if (ClientGeometry(window, &width, &height, &origin)) {
        x += at.x - origin.x;
        y += at.y - origin.y;
      }
    }
    Delivered(AwaitInputTaken(InputMouse(window, x, y, event.button, event.down), kHandOverLimitMs));
  } else if (event.kind == winapi::testing::ScriptedEvent::kPointerBy) {
    const POINT at = CursorScreenPos();
    InputPointerWithoutWindow(at.x + event.x, at.y + event.y, event.button, event.down);
    Delivered(true);
  } else {
    InputPointerWithoutWindow(event.x, event.y, event.button, event.down);
    Delivered(true);
  }
}

void HandOverThread() {
  ScriptState& s = St();
  s.hander = std::this_thread::get_id();
  std::unique_lock lk(s.handLock);
  for (;;) {
    s.handChanged.wait(lk, [&] { return !s.handing.empty(); });
    const auto [event, generation] = s.handing.front();
    lk.unlock();
    bool current = false;
    {
      std::lock_guard guard(s.m);
      current = s.generation == generation;
    }
    if (current) Deliver(event);
    lk.lock();
    s.handing.pop_front();
    s.handChanged.notify_all();
  }
}

void HandOver(const winapi::testing::ScriptedEvent& event, uint64_t generation) {
  ScriptState& s = St();
  std::lock_guard guard(s.handLock);
  if (s.handerProcess != getpid()) {
    s.handing.clear();
    s.handerProcess = getpid();
    std::thread(HandOverThread).detach();
  }
  s.handing.emplace_back(event, generation);
  s.handChanged.notify_all();
}

// Until the events handed over have been taken (or given up on); not on the handing thread itself.
void AwaitHandOvers() {
  ScriptState& s = St();
  if (s.hander.load() == std::this_thread::get_id()) return;
  std::unique_lock lk(s.handLock);
  if (s.handerProcess != getpid()) s.handing.clear();
  s.handChanged.wait(lk, [&] { return s.handing.empty(); });
}

void ResetScript() { winapi::testing::StopInputScript(); }

}  // namespace

void PollInputScript() {
  statusfile::Add(&status::Record::inputPolls);
  ScriptState& s = St();
  // Scheduled tasks (the events themselves among them) read the state without making time pass.
  if (!s.on.load() || clock::OnDispatchThread()) return;
  // Other threads (the display window's thread reads the pointer for every message it translates) neither move
  // the clock nor make the run depend on when they happen to poll.
  if (s.owner.load() != std::this_thread::get_id()) return;
  s.polls.fetch_add(1);
  const uint32_t step = s.step.load();
  if (step && clock::IsVirtual()) clock::Advance(step);
}

}  // namespace winapi::user

namespace winapi::testing {

ScriptedEvent ScriptKey(uint32_t atMs, int key, bool down) {
  ScriptedEvent event;
  event.atMs = atMs;
  event.kind = ScriptedEvent::kKey;
  event.key = key;
  event.down = down;
  return event;
}

ScriptedEvent ScriptPointer(uint32_t atMs, int x, int y, int button, bool down) {
  ScriptedEvent event;
  event.atMs = atMs;
  event.kind = ScriptedEvent::kPointer;
  event.x = x;
  event.y = y;
  event.button = button;
  event.down = down;
  return event;
}

ScriptedEvent ScriptPointerBy(uint32_t atMs, int dx, int dy) {
  ScriptedEvent event = ScriptPointer(atMs, dx, dy);
  event.kind = ScriptedEvent::kPointerBy;
  return event;
}

ScriptedEvent ScriptFocus(uint32_t atMs, bool active) {
  ScriptedEvent event;
  event.atMs = atMs;
  event.kind = ScriptedEvent::kFocus;
  event.down = active;
  return event;
}

std::vector<ScriptedEvent> ScriptPress(uint32_t atMs, int key, uint32_t holdMs) {
  return {ScriptKey(atMs, key, true), ScriptKey(atMs + holdMs, key, false)};
}

namespace {
// Puts the events on the clock from `start`; call with the script's lock held.
void ScheduleEvents(winapi::user::ScriptState& s, const std::vector<ScriptedEvent>& events, uint64_t start) {
  std::vector<ScriptedEvent> ordered(events);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.atMs < b.atMs; });
  const uint64_t generation = s.generation;
  for (const ScriptedEvent& event : ordered) {
    // The id is known only once scheduled, so the task finds itself through a shared slot.
    auto self = std::make_shared<clock::TaskId>(0);
    const clock::TaskId id = clock::Schedule(start + event.atMs, [event, generation, self] {
      auto& st = winapi::user::St();
      {
        std::lock_guard inner(st.m);
        if (st.generation != generation) return;
      }
      if (clock::IsVirtual()) {
        // Taken before the clock moves on, after any handed over while the clock was real.
        winapi::user::AwaitHandOvers();
        winapi::user::Deliver(event);
      } else {
        winapi::user::HandOver(event, generation);
      }
      // Pending until handed over, so that a watcher never sees the event in neither place.
      std::lock_guard inner(st.m);
      std::erase(st.pending, *self);
    });
    *self = id;
    s.pending.push_back(id);
  }
}
}  // namespace

void StartInputScript(const std::vector<ScriptedEvent>& events, uint32_t pollStepMs) {
  static const bool registered = (winapi::internal::OnReset(winapi::user::ResetScript), true);
  (void)registered;
  StopInputScript();
  auto& s = winapi::user::St();
  std::lock_guard guard(s.m);
  ++s.generation;
  s.polls = 0;
  s.owner = std::this_thread::get_id();
  s.ownerId = GetCurrentThreadId();
  s.step = pollStepMs;
  s.on = true;
  ScheduleEvents(s, events, clock::Now());
}

void AppendInputScript(const std::vector<ScriptedEvent>& events) {
  auto& s = winapi::user::St();
  {
    std::lock_guard guard(s.m);
    if (s.on.load()) return ScheduleEvents(s, events, clock::Now());
  }
  StartInputScript(events, 0);
}

void StopInputScript() {
  auto& s = winapi::user::St();
  std::vector<clock::TaskId> pending;
  {
    std::lock_guard guard(s.m);
    ++s.generation;
    pending.swap(s.pending);
    s.on = false;
    s.step = 0;
  }
  for (clock::TaskId id : pending) clock::Cancel(id, !clock::OnDispatchThread());
  // As an event running on the clock's thread is waited for, so is one being handed over (the clock's thread waits
  // for neither).
  if (!clock::OnDispatchThread()) winapi::user::AwaitHandOvers();
}

bool InputScriptOn() { return winapi::user::St().on.load(); }

size_t PendingScriptedEvents() {
  auto& s = winapi::user::St();
  std::lock_guard guard(s.m);
  return s.pending.size();
}

uint64_t ScriptedInputPolls() { return winapi::user::St().polls.load(); }

size_t ScriptedEventsHandingOver() {
  auto& s = winapi::user::St();
  std::lock_guard guard(s.handLock);
  return s.handing.size();
}

}  // namespace winapi::testing
