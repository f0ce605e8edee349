// The stand-in's clock: real or virtual milliseconds and the dispatch thread that runs scheduled tasks.
#include "winapi/kernel/clock.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "winapi/kernel/internal.h"
#include "winapi/testing.h"

namespace winapi::clock {
namespace {

using Key = std::pair<uint64_t, uint64_t>;  // due time, then order of scheduling

struct Task {
  TaskId id = 0;
  std::function<void()> fn;
};

// Never destroyed: the dispatch thread and late thread exits may use it while statics are torn down.
struct State {
  std::mutex m;
  std::condition_variable wake;  // the dispatch thread's
  std::condition_variable done;  // a job or task finished
  std::atomic<bool> virtualOn{false};
  std::atomic<uint64_t> virtualNow{0};
  std::map<Key, Task> queue;
  std::unordered_map<TaskId, Key> index;
  uint64_t nextSeq = 1;
  TaskId nextId = 1;
  TaskId running = 0;
  std::function<void()> job;
  bool jobPending = false;
  uint64_t jobsDone = 0;
  bool started = false;
  pthread_t dispatcher{};
  std::mutex advanceLock;  // one advance at a time
  std::vector<void (*)()> listeners;
  std::vector<std::condition_variable*> waits;  // blocked timed waits, woken when virtual time moves
  std::atomic<uint32_t> grace{0xFFFFFFFF};
};

State& S() {
  static State* state = new State;
  return *state;
}

int64_t SteadyUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The real clock's pace: `rate` clock microseconds a real one from `steadyBase`, where the clock read `nowBase`.
// Replaced whole (and the old one kept) so that a reader never sees half a change.
struct Pace {
  int64_t steadyBase;
  int64_t nowBase;
  uint32_t rate;
};

// A whole number from the environment within [low, high], or `fallback` when unset or out of range.
uint32_t EnvironmentNumber(const char* name, unsigned long low, unsigned long high, uint32_t fallback) {
  if (const char* value = std::getenv(name)) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(value, &end, 10);
    if (end != value && *end == '\0' && parsed >= low && parsed <= high) return static_cast<uint32_t>(parsed);
  }
  return fallback;
}

uint32_t RateFromEnvironment() { return EnvironmentNumber("WINAPI_CLOCK_RATE", 1, 64, 1); }

std::atomic<const Pace*>& CurrentPace() {
  static std::atomic<const Pace*> pace{[] {
    const int64_t steady = SteadyUs();
    return new Pace{steady, steady, RateFromEnvironment()};
  }()};
  return pace;
}

uint64_t RealNowUs() {
  const Pace* p = CurrentPace().load(std::memory_order_acquire);
  return static_cast<uint64_t>(p->nowBase + (SteadyUs() - p->steadyBase) * p->rate);
}

uint64_t RealNow() { return RealNowUs() / 1000; }

void NotifyListeners() {
  std::vector<void (*)()> listeners;
  {
    std::lock_guard guard(S().m);
    listeners = S().listeners;
    // Without the waits' own locks a wake-up can be missed; it then costs at most the rest of the grace.
    for (auto* cv : S().waits) cv->notify_all();
  }
  for (auto* listener : listeners) listener();
}

void DispatchLoop() {
  State& s = S();
  std::unique_lock lk(s.m);
  for (;;) {
    if (s.jobPending) {
      {
        auto job = std::move(s.job);
        s.job = nullptr;
        s.jobPending = false;
        lk.unlock();
        job();
      }
      lk.lock();
      ++s.jobsDone;
      s.done.notify_all();
      continue;
    }
    if (!s.virtualOn && !s.queue.empty()) {
      auto it = s.queue.begin();
      uint64_t now = RealNow();
      if (it->first.first <= now) {
        {
          Task task = std::move(it->second);
          s.index.erase(task.id);
          s.queue.erase(it);
          s.running = task.id;
          lk.unlock();
          task.fn();
        }
        lk.lock();
        s.running = 0;
        s.done.notify_all();
        continue;
      }
      // Sleeps until the task is due, and a real millisecond at least: on a fast clock the tasks that fall due
      // within it run together, rather than each waking the thread.
      s.wake.wait_until(lk, std::max(RealWhen(it->first.first),
                                     std::chrono::steady_clock::now() + std::chrono::milliseconds(1)));
      continue;
    }
    s.wake.wait(lk);
  }
}

void* DispatchMain(void*) {
  DispatchLoop();
  return nullptr;
}

// A forked child (a death test) has no dispatch thread: it starts its own on first use.
void BeforeFork() { S().m.lock(); }
void AfterForkInParent() { S().m.unlock(); }
void AfterForkInChild() {
  State& s = S();
  s.started = false;
  s.running = 0;
  s.jobPending = false;
  s.job = nullptr;
  // The parent's dispatch thread may have been waiting on these: their state still counts it as a waiter, and a
  // notify in the child would wait for it for ever. The child starts them afresh.
  new (&s.wake) std::condition_variable();
  new (&s.done) std::condition_variable();
  s.waits.clear();
  s.m.unlock();
}

// With s.m held.
void EnsureStarted(State& s) {
  static const bool forkSafe = (pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild), true);
  (void)forkSafe;
  if (s.started) return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&s.dispatcher, &attr, DispatchMain, nullptr) != 0) std::abort();
  pthread_attr_destroy(&attr);
  s.started = true;
}

void ResetClock() {
  winapi::testing::UseVirtualClock(false);
  winapi::testing::SetClockRate(RateFromEnvironment());
  S().grace.store(0xFFFFFFFF);
}

void RegisterReset() {
  static const bool registered = (winapi::internal::OnReset(ResetClock), true);
  (void)registered;
}

// Hands `fn` to the dispatch thread and waits until it has returned. Only the advancing thread calls this.
void RunOnDispatch(std::function<void()> fn) {
  State& s = S();
  std::unique_lock lk(s.m);
  EnsureStarted(s);
  s.done.wait(lk, [&] { return !s.jobPending; });
  s.job = std::move(fn);
  s.jobPending = true;
  uint64_t ticket = s.jobsDone + 1;
  s.wake.notify_all();
  s.done.wait(lk, [&] { return s.jobsDone >= ticket; });
}

}  // namespace

// A wait until this moment wakes once, when the time has come, however fast the clock runs.
std::chrono::steady_clock::time_point RealWhen(uint64_t ms) {
  const Pace* p = CurrentPace().load(std::memory_order_acquire);
  const int64_t left = static_cast<int64_t>(ms * 1000) - p->nowBase;
  const int64_t steady = p->steadyBase + (left > 0 ? (left + p->rate - 1) / p->rate : 0);
  return std::chrono::steady_clock::time_point(std::chrono::microseconds(steady));
}

uint64_t Now() { return S().virtualOn.load() ? S().virtualNow.load() : RealNow(); }
uint64_t NowMicros() { return S().virtualOn.load() ? S().virtualNow.load() * 1000 : RealNowUs(); }
bool IsVirtual() { return S().virtualOn.load(); }

TaskId Schedule(uint64_t dueMs, std::function<void()> task) {
  RegisterReset();
  State& s = S();
  std::lock_guard guard(s.m);
  EnsureStarted(s);
  TaskId id = s.nextId++;
  Key key{dueMs, s.nextSeq++};
  s.queue.emplace(key, Task{id, std::move(task)});
  s.index.emplace(id, key);
  s.wake.notify_all();
  return id;
}

bool OnDispatchThread() {
  State& s = S();
  std::lock_guard guard(s.m);
  return s.started && pthread_equal(s.dispatcher, pthread_self());
}

bool Cancel(TaskId id, bool waitIfRunning) {
  State& s = S();
  Task removed;
  bool onDispatch = OnDispatchThread();
  std::unique_lock lk(s.m);
  auto it = s.index.find(id);
  if (it != s.index.end()) {
    auto q = s.queue.find(it->second);
    removed = std::move(q->second);
    s.queue.erase(q);
    s.index.erase(it);
    lk.unlock();
    return true;  // the task's function is destroyed outside the lock
  }
  if (waitIfRunning && !onDispatch) s.done.wait(lk, [&] { return s.running != id; });
  return false;
}

void Advance(uint64_t ms, const std::function<bool()>& stop) {
  State& s = S();
  if (!s.virtualOn) return;
  if (OnDispatchThread()) {
    MoveTo(s.virtualNow.load() + ms);
    return;
  }
  std::lock_guard advancing(s.advanceLock);
  uint64_t target = s.virtualNow.load() + ms;
  bool stopped = false;
  for (;;) {
    Task task;
    {
      std::lock_guard guard(s.m);
      if (!s.virtualOn || s.queue.empty() || s.queue.begin()->first.first > target) break;
      auto it = s.queue.begin();
      if (it->first.first > s.virtualNow) s.virtualNow = it->first.first;
      task = std::move(it->second);
      s.index.erase(task.id);
      s.queue.erase(it);
      s.running = task.id;
    }
    NotifyListeners();
    RunOnDispatch(std::move(task.fn));
    {
      std::lock_guard guard(s.m);
      s.running = 0;
      s.done.notify_all();
    }
    if (stop && stop()) {
      stopped = true;
      break;
    }
  }
  if (!stopped) {
    std::lock_guard guard(s.m);
    if (s.virtualOn && s.virtualNow < target) s.virtualNow = target;
  }
  NotifyListeners();
}

void MoveTo(uint64_t ms) {
  State& s = S();
  {
    std::lock_guard guard(s.m);
    if (!s.virtualOn || ms <= s.virtualNow) return;
    s.virtualNow = ms;
  }
  NotifyListeners();
}

void AddTimeListener(void (*listener)()) {
  std::lock_guard guard(S().m);
  for (auto* existing : S().listeners)
    if (existing == listener) return;
  S().listeners.push_back(listener);
}

bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t milliseconds,
             const std::function<bool()>& ready) {
  if (ready()) return true;
  if (milliseconds == 0) return false;
  if (milliseconds == 0xFFFFFFFF) {
    while (!ready()) cv.wait(lock);
    return true;
  }
  State& s = S();
  {
    std::lock_guard guard(s.m);
    s.waits.push_back(&cv);
  }
  using Steady = std::chrono::steady_clock;
  const auto realStart = Steady::now();
  const uint64_t virtualDeadline = Now() + milliseconds;
  while (!ready()) {
    if (!IsVirtual()) {
      // The clock itself says when the wait is over (its pace may have changed meanwhile); a wait that ends on
      // its time takes a real millisecond at least, however fast the clock runs.
      if (Now() >= virtualDeadline) break;
      cv.wait_until(lock, std::max(RealWhen(virtualDeadline), realStart + std::chrono::milliseconds(1)));
      continue;
    }
    if (Now() >= virtualDeadline) break;
    auto graceEnd = realStart + std::chrono::milliseconds(VirtualWaitGraceMs());
    if (Steady::now() < graceEnd) {
      cv.wait_until(lock, graceEnd);
      continue;
    }
    // Nobody acted within the grace: this wait makes the virtual time pass, up to its deadline.
    lock.unlock();
    uint64_t now = Now();
    if (OnDispatchThread()) {
      MoveTo(virtualDeadline);
    } else if (now < virtualDeadline) {
      Advance(virtualDeadline - now, [&] {
        std::lock_guard guard(*lock.mutex());
        return ready();
      });
    }
    lock.lock();
  }
  {
    std::lock_guard guard(s.m);
    s.waits.erase(std::find(s.waits.begin(), s.waits.end(), &cv));
  }
  return ready();
}

uint32_t VirtualWaitGraceMs() {
  const uint32_t grace = S().grace.load();
  return grace != 0xFFFFFFFF ? grace : EnvironmentNumber("WINAPI_VIRTUAL_WAIT_GRACE_MS", 0, 600000, 200);
}

}  // namespace winapi::clock

namespace winapi::testing {

void UseVirtualClock(bool on, uint32_t startMs) {
  using namespace winapi::clock;
  RegisterReset();
  State& s = S();
  {
    std::lock_guard guard(s.m);
    uint64_t oldNow = s.virtualOn ? s.virtualNow.load() : RealNow();
    uint64_t newNow = on ? startMs : RealNow();
    // Pending tasks keep the time they had left.
    std::map<Key, Task> rebased;
    for (auto& [key, task] : s.queue) {
      uint64_t left = key.first > oldNow ? key.first - oldNow : 0;
      Key moved{newNow + left, key.second};
      s.index[task.id] = moved;
      rebased.emplace(moved, std::move(task));
    }
    s.queue.swap(rebased);
    s.virtualNow = startMs;
    s.virtualOn = on;
    s.wake.notify_all();
  }
  NotifyListeners();
}

bool VirtualClockOn() { return winapi::clock::IsVirtual(); }

void SetClockRate(uint32_t rate) {
  using namespace winapi::clock;
  rate = std::clamp<uint32_t>(rate, 1, 64);
  static std::mutex changing;
  // Paces replaced are kept: a reader may still hold one.
  static auto* replaced = new std::vector<const Pace*>;
  std::lock_guard guard(changing);
  const Pace* old = CurrentPace().load(std::memory_order_acquire);
  if (old->rate == rate) return;
  // Rebased where the clock stands, so that it never runs backwards.
  const int64_t now = static_cast<int64_t>(RealNowUs());
  replaced->push_back(old);
  CurrentPace().store(new Pace{SteadyUs(), now, rate}, std::memory_order_release);
  // Waits until a moment of the old pace are woken to reckon it again.
  std::lock_guard wake(S().m);
  for (auto* cv : S().waits) cv->notify_all();
  S().wake.notify_all();
}

uint32_t ClockRate() { return winapi::clock::CurrentPace().load(std::memory_order_acquire)->rate; }

void AdvanceClock(uint32_t ms) { winapi::clock::Advance(ms); }

uint32_t ClockNow() { return static_cast<uint32_t>(winapi::clock::Now()); }

void SetVirtualWaitGrace(uint32_t ms) {
  winapi::clock::RegisterReset();
  winapi::clock::S().grace.store(ms == 0xFFFFFFFF ? 0xFFFFFFFE : ms);
}

}  // namespace winapi::testing

bool winapi::ClockIsVirtual() { return winapi::clock::IsVirtual(); }
