// Threads, events, the multimedia-timer clock, the secondary timer, the audio message thread and the
// periodic system tasks.
#include "platformlib/core/timer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "mmsystem.h"
#include "platformlib/core/memclass.h"
#include "platformlib/core/queue.h"

// Filled once by initmainthread; isthread and setthreadpriority use it when they are given a null
// record.
MainThreadRecord mainthread{};
// A non-zero answer makes createthreadarg and checknotlocked refuse; a null hook means there is no
// such check.
int (*surfacelockedhook)() = nullptr;
// A plain copy of the rate for readers outside this namespace; setrate keeps the two in step.
int timerrunning = 0;

namespace {

const char kFile[] = "win\\wintimer.c";

// ---- threads ---------------------------------------------------------------------------------------------------------

std::atomic<int> mainthreadstate{0};  // 0 not recorded, 1 being recorded, 2 recorded

int systempriority(int level) {
  switch (level) {
    case 3: return THREAD_PRIORITY_TIME_CRITICAL;
    case 2: return THREAD_PRIORITY_HIGHEST;
    case 1: return THREAD_PRIORITY_ABOVE_NORMAL;
    case -1: return THREAD_PRIORITY_BELOW_NORMAL;
    case -2: return THREAD_PRIORITY_LOWEST;
    case -3: return THREAD_PRIORITY_IDLE;
    default: return THREAD_PRIORITY_NORMAL;
  }
}

// Allocated by createthreadarg and owned by the new thread once that exists.
struct ThreadStart {
  void (*function)(void*);
  void* argument;
};

DWORD threadstart(LPVOID parameter) {
  // Copied and freed before the call, so nothing leaks if the function ends the thread without
  // returning.
  ThreadStart start = *static_cast<ThreadStart*>(parameter);
  delete static_cast<ThreadStart*>(parameter);
  start.function(start.argument);
  return 0;
}

// Lets createthread pass a function without arguments through createthreadarg, with the function
// itself travelling as the argument.
void callplain(void* function) { reinterpret_cast<ThreadFunction>(function)(); }

thread_local uintptr_t threadslot = 0;

std::mutex exitmutex;
void (*exitroutines[32])() = {};
int exitroutinecount = 0;

// Runs the newest routine first. The lock is dropped around each call and the count read afresh,
// so a routine may call addexitroutine and what it adds runs as well.
void runexitroutines() {
  for (;;) {
    void (*routine)() = nullptr;
    {
      std::lock_guard<std::mutex> guard(exitmutex);
      if (exitroutinecount == 0) return;
      routine = exitroutines[--exitroutinecount];
    }
    routine();
  }
}

// ---- the timer ---------------------------------------------------------------------------------------------------------

// timermutex guards the schedule and the handles the multimedia callback wakes.
std::mutex timermutex;
// Ticks per second; 0 means stopped and tells the timer thread to leave at its next wake.
std::atomic<int> rate{0};
uint32_t period = 0;       // 16.16 ms per tick
uint32_t accumulator = 0;  // fraction of a millisecond, 16.16
// The next tick's time on the timeGetTime clock, in milliseconds.
std::atomic<uint32_t> due{0};
UINT eventid = 0;
UINT resolution = 0;
std::atomic<bool> periodbegun{false};  // timeBeginPeriod is balanced by exactly one timeEndPeriod
// While above 0, ticks no longer wake the timer thread, though the schedule, the audio thread and
// the secondary timer go on.
std::atomic<int> holdcount{0};
std::atomic<uint32_t> libraryticks{0};
// Counts along with libraryticks but can be zeroed by resettickcounter, so system tasks are timed
// by libraryticks instead.
std::atomic<uint32_t> waitcount{0};
std::atomic<uint32_t> count182{0};
uint32_t accumulator182 = 0;
uint32_t last182time = 0;
std::atomic<uint32_t> slips{0};
std::atomic<uint32_t> wakessent{0};     // ticks the multimedia callback handed to the timer thread
std::atomic<uint32_t> wakescounted{0};  // how many of them the timer thread has taken
HANDLE timerevent = nullptr;
ThreadRecord timerthreadrecord{};

std::mutex callbackmutex;
TimerCallback timercallbacks[TIMERSLOTS] = {};

HANDLE audioevent = nullptr;  // guarded by timermutex
std::atomic<TimerCallback> audiocallback{nullptr};
std::atomic<int> audiorunning{0};
// On a virtual clock the tick waits for the audio thread's pass that it woke (`audioasked`: the ticks that woke it;
// `audioserved`: the last of them a finished pass had seen), so that the sound keeps step with the clock however
// late the machine runs the thread. Real devices pace themselves.
std::atomic<uint32_t> audioasked{0};
std::atomic<uint32_t> audioserved{0};
constexpr auto kAudioStepLimit = std::chrono::seconds(2);  // a thread that never comes does not hold the clock
// On the real clock the audio thread also wakes by itself every 10 ms, sleeping in real time (so a virtual clock is
// never moved by it): a tick held up (the clock's thread busy with another of its tasks) would leave the device
// unserved for as long. It wakes on its own timer rather than by another thread's hand, so that a machine that leaves
// it unrun shows as its own wait for a processor.
constexpr auto kAudioSelfWake = std::chrono::milliseconds(10);
ThreadRecord audiothreadrecord{};
std::mutex audiomutex;  // serialises starting and stopping

void setrate(int value) {
  rate = value;
  __atomic_store_n(&timerrunning, value, __ATOMIC_SEQ_CST);
}

void CALLBACK timercallback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR);

// Runs with timermutex held.
void scheduleandwake() {
  // The step starts from the last due time, not from now, so late callbacks do not add up to
  // drift.
  due = timerschedulestep(&accumulator, period, due);
  if (rate) {
    const uint32_t now = timeGetTime();
    // Aims one millisecond early: due at 110 and now 100 gives a delay of 9. The signed cast turns
    // a missed due time into a negative delay.
    int32_t delay = static_cast<int32_t>(due - now) - 1;
    if (delay < 1) {
      // A lag of up to 1000 ms is caught up with ticks 1 ms apart. Beyond that the backlog is
      // dropped: due 3900 at time 5000 becomes 5001 and counts as one slip.
      if (static_cast<int32_t>(now - due) > 1000) {
        due = now + 1;
        ++slips;
      }
      delay = 1;
    }
    // A one-shot event, so every callback must arm the next one.
    eventid = timeSetEvent(static_cast<UINT>(delay), 1, timercallback, 0, TIME_ONESHOT);
    if (!eventid) {
      // Without an armed event no further tick comes. Rate 0 lets inittimer stop waiting and ends
      // the timer thread when it is woken.
      setrate(0);
      if (periodbegun.exchange(false)) timeEndPeriod(1);
    }
  }
  if (holdcount == 0 && timerevent) {
    // Counted before the event is set, so the woken thread's reading of wakessent includes this
    // wake.
    ++wakessent;
    SetEvent(timerevent);
  }
  if (audioevent) {
    ++audioasked;
    SetEvent(audioevent);
  }
  // Takes secondarymutex while timermutex is held, so no code may lock the two in the opposite
  // order.
  wakesecondarytimer();
}

void CALLBACK timercallback(UINT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR) {
  uint32_t asked = 0;
  bool stepping = false;
  {
    std::lock_guard<std::mutex> guard(timermutex);
    scheduleandwake();
    // The mutex is released before the wait below, since a starting audio thread needs it to fetch
    // its event.
    stepping = audioevent && audiorunning.load() && winapi::ClockIsVirtual();
    asked = audioasked.load();
  }
  if (!stepping) return;
  const auto limit = std::chrono::steady_clock::now() + kAudioStepLimit;
  // The wait ends when a finished pass has seen this tick, when the audio callback is cleared, or
  // at the time limit. The signed difference survives a wrap of the counters.
  while (static_cast<int32_t>(audioserved.load() - asked) < 0 && audiocallback.load() &&
         std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::microseconds(50));
}

void timerthread() {
  HANDLE event;
  {
    std::lock_guard<std::mutex> guard(timermutex);
    event = timerevent;
  }
  for (;;) {
    WaitForSingleObject(event, INFINITE);
    // Read before the work, so a wake sent during the callbacks still counts as outstanding.
    const uint32_t sent = wakessent;
    // stoptimer sets the rate to 0 and then signals the event, so this check has to follow the
    // wait.
    if (!rate) break;
    ++libraryticks;
    ++waitcount;
    const uint32_t now = timeGetTime();
    // Scales milliseconds to counts in 16.16: 55 ms gives 65615, which is one count with 79
    // carried over. That makes about 18.2 counts a second, with no fraction lost between ticks.
    accumulator182 += (now - last182time) * 1193u;
    last182time = now;
    count182 += accumulator182 >> 16;
    accumulator182 &= 0xFFFF;
    // The callbacks run from a copy with the mutex free, so they may add or remove timers. A
    // callback removed during a pass can still run once from the copy.
    TimerCallback calls[TIMERSLOTS];
    {
      std::lock_guard<std::mutex> guard(callbackmutex);
      std::copy(std::begin(timercallbacks), std::end(timercallbacks), calls);
    }
    for (TimerCallback callback : calls)
      if (callback) callback();
    // Set only after the callbacks, so timerwaitstep holds a virtual clock until their work is
    // done. Storing the total rather than adding one also covers several wakes merged into one by
    // the auto-reset event.
    wakescounted = sent;
  }
}

void timerabort(const char* message) {
  if (!abortonerror) return;
  ABORTCONTEXT(kFile, "inittimer");
  abortmessage("%s", message);
}

void audiothread() {
  // Named, so that its times can be told apart from the other threads' where the machine's scheduler counts them.
  pthread_setname_np(pthread_self(), "audio");
  // setaudiomessagethread waits for this flag before it returns.
  audiorunning = 1;
  HANDLE event;
  {
    std::lock_guard<std::mutex> guard(timermutex);
    event = audioevent;
  }
  // The pointer is loaded afresh for each pass, so a new callback takes over without a restart and
  // null ends the thread.
  while (TimerCallback callback = audiocallback.load()) {
    // Read before the callback: a tick that arrives during the pass was not seen by it and must
    // not count as served.
    const uint32_t asked = audioasked.load();
    callback();
    audioserved.store(asked);
    // Checked again before sleeping, so a stop during the callback is not delayed by another wait.
    if (!audiocallback.load()) break;
    if (winapi::ClockIsVirtual()) WaitForSingleObject(event, INFINITE);
    else std::this_thread::sleep_for(kAudioSelfWake);
  }
  audiorunning = 0;
}

// ---- the secondary timer ------------------------------------------------------------------------------------------------

std::mutex secondarymutex;
bool secondaryrunning = false;
bool secondarystopping = false;
HANDLE secondaryevent = nullptr;
ThreadRecord secondaryrecord{};
TimerCallback secondarycallbacks[TIMERSLOTS] = {};

void secondarythread() {
  for (;;) {
    HANDLE event;
    {
      std::lock_guard<std::mutex> guard(secondarymutex);
      // Tested under the same lock as the event is read, since stopsecondarytimer sets the flag
      // and clears the event together.
      if (secondarystopping) return;
      event = secondaryevent;
    }
    WaitForSingleObject(event, INFINITE);
    TimerCallback calls[TIMERSLOTS];
    {
      std::lock_guard<std::mutex> guard(secondarymutex);
      if (secondarystopping) return;
      std::copy(std::begin(secondarycallbacks), std::end(secondarycallbacks), calls);
    }
    for (TimerCallback callback : calls) {
      // removesecondarytimer keeps the list without gaps, so the first empty place ends it.
      if (!callback) break;
      callback();
    }
  }
}

// ---- system tasks --------------------------------------------------------------------------------------------------------

std::mutex taskmutex;
SystemTask tasks[SYSTEMTASKSLOTS] = {};
// The tick of the last pass; it makes runsystemtasks do its work at most once per tick.
uint32_t lasttaskrun = 0;

}  // namespace

// ---- threads -------------------------------------------------------------------------------------------------------------

void initmainthread() {
  int expected = 0;
  // The first caller wins and is recorded as the main thread, so the first call has to come from
  // that thread. createthreadarg makes it too, before it starts a thread.
  if (!mainthreadstate.compare_exchange_strong(expected, 1)) return;
  mainthread.threadid = GetCurrentThreadId();
  HANDLE handle = nullptr;
  // GetCurrentThread gives a pseudo handle that means whichever thread uses it; the duplicate is a
  // real handle that works from other threads.
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &handle, 0, FALSE,
                  DUPLICATE_SAME_ACCESS);
  mainthread.handle = handle;
  mainthread.section = getcriticalsection();
  // Stored last, because isthread trusts the recorded id only once the state is 2.
  mainthreadstate = 2;
}

int createthreadarg(void (*function)(void*), void* argument, uint32_t stacksize, int level, ThreadRecord* record) {
  if (surfacelockedhook && surfacelockedhook()) {
    if (abortonerror) {
      ABORTCONTEXT(kFile, "createthread");
      abortmessage("createthread - UNLOCK DDRAW SURFACE BEFORE CALLING.\n");
    }
    return 0;
  }
  initmainthread();
  auto* start = new ThreadStart{function, argument};
  DWORD id = 0;
  // Created suspended so that the record and the priority are in place before the function runs;
  // isthread compares against that record.
  HANDLE handle = CreateThread(nullptr, stacksize, threadstart, start, CREATE_SUSPENDED, &id);
  if (!handle) {
    // No thread exists to free it, so it is freed here.
    delete start;
    return 0;
  }
  if (record) {
    record->handle = handle;
    record->stacksize = stacksize;
    record->priority = level;
    record->spare = 0;
    record->threadid = id;
  }
  SetThreadPriority(handle, systempriority(level));
  ResumeThread(handle);
  // Without a record nobody could close the handle later. Closing it does not end the thread.
  if (!record) CloseHandle(handle);
  SleepEx(0, TRUE);
  return 1;
}

int createthread(ThreadFunction function, uint32_t stacksize, int level, ThreadRecord* record) {
  return createthreadarg(callplain, reinterpret_cast<void*>(function), stacksize, level, record);
}

int setthreadpriority(ThreadRecord* record, int level) {
  HANDLE handle;
  // A null record means the main thread. If none is recorded yet, the calling thread becomes it.
  if (!record) {
    initmainthread();
    // Only a caller's own record gets its level updated; the main thread's does not, and
    // THREAD_SELF is a marker that must not be dereferenced.
    handle = mainthread.handle;
  } else if (record == THREAD_SELF) {
    handle = GetCurrentThread();
  } else {
    handle = record->handle;
    record->priority = level;
  }
  return SetThreadPriority(handle, systempriority(level)) ? 1 : 0;
}

int isthread(const ThreadRecord* record) {
  if (record == THREAD_SELF) return 1;
  // Until a main thread is recorded, any thread passes as the main one.
  if (!record) return mainthreadstate != 2 || GetCurrentThreadId() == mainthread.threadid;
  return GetCurrentThreadId() == record->threadid;
}

// The sleep is alertable, so queued asynchronous calls may run on this thread and end it early.
void threadsleep(uint32_t milliseconds) { SleepEx(milliseconds, TRUE); }

void timerwaitstep() {
  // A virtual clock moves only by sleeping; it is held back while the timer thread still has a tick to count,
  // so that waits in ticks see the same ticks as real time would.
  if (winapi::ClockIsVirtual() && rate && wakescounted != wakessent) {
    std::this_thread::yield();
    return;
  }
  threadsleep(1);
}

void sleepticks(uint32_t ticks) {
  // Widened to 64 bits so that large tick counts do not overflow. The result rounds down: at 60
  // ticks a second, 3 ticks are 50 ms and 1 tick is 16 ms.
  threadsleep(static_cast<uint32_t>(static_cast<uint64_t>(ticks) * 1000 / timerrateordefault()));
}

uintptr_t swapthreadslot(uintptr_t value) {
  uintptr_t old = threadslot;
  threadslot = value;
  return old;
}

void exitprogram() {
  if (isthread(nullptr)) winapi::ExitOrderly(0);
  ExitProcess(0);
}

int checknotlocked(const char* function) {
  // Only the main thread is held to this rule; other threads get 1 without the hook being asked.
  if (!isthread(nullptr) || !surfacelockedhook || !surfacelockedhook()) return 1;
  if (abortonerror) {
    ABORTCONTEXT(kFile, function);
    abortmessage("%s - DO NOT CALL WITH SURFACE LOCKED\n", function);
  }
  return 0;
}

int addexitroutine(void (*routine)()) {
  if (!routine) return 0;
  std::lock_guard<std::mutex> guard(exitmutex);
  static bool registered = false;
  if (!registered) {
    // One registration with atexit serves the whole list.
    std::atexit(runexitroutines);
    registered = true;
  }
  // A routine already listed is reported as added, so inittimer can call this at each start.
  for (int i = 0; i < exitroutinecount; ++i)
    if (exitroutines[i] == routine) return 1;
  if (exitroutinecount == 32) return 0;
  exitroutines[exitroutinecount++] = routine;
  return 1;
}

// ---- events -----------------------------------------------------------------------------------------------------------

HANDLE createautoevent() { return CreateEventA(nullptr, FALSE, FALSE, nullptr); }
HANDLE createmanualevent() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }
int setevent(HANDLE event) { return SetEvent(event) ? 1 : 0; }
int resetevent(HANDLE event) { return ResetEvent(event) ? 1 : 0; }
int pulseevent(HANDLE event) { return PulseEvent(event) ? 1 : 0; }
int closeevent(HANDLE event) { return CloseHandle(event) ? 1 : 0; }
int setandcloseevent(HANDLE event) {
  int result = setevent(event);
  closeevent(event);
  return result;
}
// Testing an auto-reset event also consumes its signal.
int testevent(HANDLE event) { return WaitForSingleObject(event, 0) == WAIT_OBJECT_0; }
int waitevent(HANDLE event) { return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0; }
int waiteventticks(HANDLE event, uint32_t ticks) {
  auto ms = static_cast<DWORD>(static_cast<uint64_t>(ticks) * 1000 / timerrateordefault());
  return WaitForSingleObject(event, ms) == WAIT_OBJECT_0;
}
// If several events are signalled, the one earliest in the array is returned. Null covers a
// timeout, a failed wait and an empty list alike.
HANDLE waitanyevent(int count, const HANDLE* events, uint32_t milliseconds) {
  if (count <= 0 || !events) return nullptr;
  DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), events, FALSE, milliseconds);
  if (result < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return events[result - WAIT_OBJECT_0];
  return nullptr;
}
DWORD getlasterror() { return GetLastError(); }

// ---- the timer -----------------------------------------------------------------------------------------------------------

uint32_t timerschedulestep(uint32_t* acc, uint32_t periodfixed, uint32_t duetime) {
  *acc += periodfixed;
  // Whole milliseconds go to the due time and the fraction is carried. At 60 ticks a second the
  // period is 1092267, so the steps are 16, 17 and 17 ms, which makes 50 ms for three ticks.
  duetime += *acc >> 16;
  *acc &= 0xFFFF;
  return duetime;
}

uint32_t timerperiod(int ticksper) {
  if (ticksper <= 0) ticksper = 100;
  // Adding half the divisor rounds to the nearest unit: 65536000 / 60 is 1092266.67 and gives
  // 1092267.
  return static_cast<uint32_t>((1000ull * 65536 + static_cast<uint64_t>(ticksper) / 2) / static_cast<uint64_t>(ticksper));
}

int timerrate() { return rate; }
// Keeps the tick conversions free of a division by 0 while the timer is stopped.
int timerrateordefault() {
  int r = rate;
  return r ? r : 100;
}
uint32_t gettimerticks() { return libraryticks; }
uint32_t gettick() { return waitcount; }
void resettickcounter() { waitcount = 0; }
uint32_t get182count() { return count182; }
uint32_t timerslips() { return slips; }
uint32_t timerduetime() { return due; }
uint32_t getsystemticks() { return GetTickCount(); }
// Holds nest: the timer thread is woken again only after as many releases.
void holdtimer() { ++holdcount; }
void releasetimer() {
  if (holdcount > 0) --holdcount;
}

int inittimer(int wanted) {
  // A running timer is taken down first, so a second call changes the rate with a fresh thread and
  // event.
  stoptimer();
  if (wanted == 0) wanted = 100;
  if (wanted < 1 || wanted > 10000) {
    if (abortonerror) {
      ABORTCONTEXT(kFile, "inittimer");
      abortmessage("inittimer - BAD TIMER FREQUENCY SPECIFIED %d\n", wanted);
    }
    wanted = 100;
  }
  {
    std::lock_guard<std::mutex> guard(timermutex);
    period = timerperiod(wanted);
    accumulator = 0;
  }
  libraryticks = 0;
  waitcount = 0;

  TIMECAPS caps{};
  if (timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) {
    setrate(0);
    timerabort("inittimer - MULTIMEDIA TIMER NOT FOUND.\n");
    return 0;
  }
  resolution = 1;
  // Less than one millisecond per tick cannot be scheduled. Rates from 1001 to 10000 therefore
  // pass the range check above but fail here.
  if (period < 65536) {
    timerabort("inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
    return 0;
  }

  HANDLE event = createautoevent();
  {
    std::lock_guard<std::mutex> guard(timermutex);
    timerevent = event;
  }
  setrate(wanted);  // the thread runs while the rate is non-zero
  if (!event || !createthread(timerthread, 0, THREADLEVEL_HIGHEST, &timerthreadrecord)) {
    setrate(0);
    std::lock_guard<std::mutex> guard(timermutex);
    if (timerevent) CloseHandle(timerevent);
    timerevent = nullptr;
    timerabort("inittimer - FAILED TO CREATE TIMER THREAD.\n");
    return 0;
  }
  periodbegun = timeBeginPeriod(1) == TIMERR_NOERROR;
  if (!periodbegun) {
    stoptimer();
    timerabort("inittimer - FAILED TO INITIALIZE MULTIMEDIA TIMER.\n");
    return 0;
  }

  addexitroutine(stoptimer);
  aborttimerhook = cleartimers;
  // Set before the first wake, so the timer thread measures its first interval from here.
  last182time = timeGetTime();
  {
    std::lock_guard<std::mutex> guard(timermutex);
    due = timeGetTime();
    // The first schedule step only arms the timer. The hold keeps it from waking the timer thread,
    // so the first counted tick comes from a real callback.
    ++holdcount;
    scheduleandwake();
    --holdcount;
  }

  // Wait for the first tick. The limit is counted in real time: on a virtual clock each sleep moves time on, and
  // a clock run faster than real time would give up before the timer thread has had a chance to run.
  const auto realstart = std::chrono::steady_clock::now();
  // A loaded machine may not run the new thread for many seconds: the first tick is given a minute at least, not
  // the rate's handful of ticks, before the start is given up (a timer that cannot run ends the wait at once).
  const auto limit = std::max<uint32_t>(static_cast<uint32_t>(wanted) * 5, 60000);
  const uint32_t firstdue = due;
  while (waitcount == 0) {
    if (std::chrono::steady_clock::now() - realstart >= std::chrono::milliseconds(limit)) break;
    if (!rate) break;  // the timer could not be armed: no tick will come
    // A virtual clock is moved only until the timer has fired once, so no further tick is left pending.
    if (!winapi::ClockIsVirtual())
      Sleep(0);
    else if (due == firstdue && rate)
      Sleep(1);
    std::this_thread::yield();
  }
  if (waitcount == 0) {
    stoptimer();
    timerabort("inittimer - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n");
    return 0;
  }
  return rate;
}

void stoptimer() {
  // Both are tested because a failed timeSetEvent zeroes the rate while the thread and its handle
  // still need cleaning up.
  if (!rate && !timerthreadrecord.handle) return;
  UINT id;
  {
    std::lock_guard<std::mutex> guard(timermutex);
    // The rate goes first: a callback still under way then arms no new event.
    setrate(0);
    id = eventid;
    eventid = 0;
  }
  // Called with timermutex free, since a callback under way needs that mutex to finish.
  if (id) timeKillEvent(id);
  if (periodbegun.exchange(false)) timeEndPeriod(1);
  {
    std::lock_guard<std::mutex> guard(timermutex);
    // Wakes the timer thread from its endless wait so that it sees the rate of 0 and leaves.
    if (timerevent) SetEvent(timerevent);
  }
  if (timerthreadrecord.handle) {
    // A timer callback may call this on the timer thread itself, which would otherwise wait for
    // its own end forever.
    if (!isthread(&timerthreadrecord)) WaitForSingleObject(timerthreadrecord.handle, INFINITE);
    CloseHandle(timerthreadrecord.handle);
    timerthreadrecord = ThreadRecord{};
  }
  {
    std::lock_guard<std::mutex> guard(timermutex);
    // Closed only after the wait for the thread, and under the mutex because scheduleandwake
    // signals this handle.
    if (timerevent) CloseHandle(timerevent);
    timerevent = nullptr;
    accumulator = 0;
  }
  holdcount = 0;
  resolution = 0;
  // Only this module's own hook is taken back; one set by other code stays.
  if (aborttimerhook == cleartimers) aborttimerhook = nullptr;
}

void addtimer(TimerCallback callback) {
  if (!callback) return;
  {
    std::lock_guard<std::mutex> guard(callbackmutex);
    // All places are searched for a duplicate first, because removetimer can leave a gap ahead of
    // it.
    for (TimerCallback slot : timercallbacks)
      if (slot == callback) return;
    for (TimerCallback& slot : timercallbacks) {
      if (!slot) {
        slot = callback;
        return;
      }
    }
  }
  // Reached only with a full list, and with callbackmutex already released; cleartimers, the abort
  // hook, takes that mutex too.
  if (abortonerror) {
    ABORTCONTEXT(kFile, "addtimer");
    abortmessage("addtimer - LIST FULL\n");
  }
}

void removetimer(TimerCallback callback) {
  std::lock_guard<std::mutex> guard(callbackmutex);
  for (TimerCallback& slot : timercallbacks)
    if (slot == callback) slot = nullptr;
}

void cleartimers() {
  std::lock_guard<std::mutex> guard(callbackmutex);
  for (TimerCallback& slot : timercallbacks) slot = nullptr;
}

// ---- the audio message thread ------------------------------------------------------------------------------------------

void setaudiomessagethread(TimerCallback callback) {
  std::lock_guard<std::mutex> serial(audiomutex);
  if (callback) {
    // Stored before the thread is created, since audiothread leaves as soon as it reads null.
    audiocallback = callback;
    // A running thread is kept and picks up the new callback on its next pass.
    if (audiothreadrecord.handle) return;
    HANDLE event = createautoevent();
    {
      std::lock_guard<std::mutex> guard(timermutex);
      audioevent = event;
    }
    if (!event || !createthread(audiothread, 0, THREADLEVEL_TIMECRITICAL, &audiothreadrecord)) {
      audiocallback = nullptr;
      std::lock_guard<std::mutex> guard(timermutex);
      if (audioevent) CloseHandle(audioevent);
      audioevent = nullptr;
      return;
    }
    while (!audiorunning && WaitForSingleObject(audiothreadrecord.handle, 0) == WAIT_TIMEOUT) std::this_thread::yield();
    return;
  }
  // Cleared before the event is set, so the woken thread finds null and ends.
  audiocallback = nullptr;
  if (!audiothreadrecord.handle) return;
  {
    std::lock_guard<std::mutex> guard(timermutex);
    if (audioevent) SetEvent(audioevent);
  }
  // The audio callback may stop its own thread, which must not wait for itself.
  if (!isthread(&audiothreadrecord)) WaitForSingleObject(audiothreadrecord.handle, INFINITE);
  CloseHandle(audiothreadrecord.handle);
  audiothreadrecord = ThreadRecord{};
  // scheduleandwake signals audioevent under this mutex, so it cannot meet a closed handle.
  std::lock_guard<std::mutex> guard(timermutex);
  if (audioevent) CloseHandle(audioevent);
  audioevent = nullptr;
}

// ---- the secondary timer -------------------------------------------------------------------------------------------------

int wininittimer() {
  // Held while the thread is created; the new thread stops at this mutex until the state is
  // complete.
  std::lock_guard<std::mutex> guard(secondarymutex);
  if (secondaryrunning) return 1;
  addexitroutine(stopsecondarytimer);
  secondaryevent = createautoevent();
  secondarystopping = false;
  if (!secondaryevent || !createthread(secondarythread, 0, THREADLEVEL_HIGHEST, &secondaryrecord)) {
    if (secondaryevent) CloseHandle(secondaryevent);
    secondaryevent = nullptr;
    if (abortonerror) {
      ABORTCONTEXT(kFile, "wininittimer");
      abortmessage("wininittimer - FAILED TO CREATE SECONDARY TIMER`S THREAD.\n");
    }
    return 0;
  }
  secondaryrunning = true;
  return 1;
}

int addsecondarytimer(TimerCallback callback) {
  // The first callback starts the thread, and removing the last one ends it again.
  if (!callback || !wininittimer()) return 0;
  std::lock_guard<std::mutex> guard(secondarymutex);
  for (TimerCallback& slot : secondarycallbacks) {
    // The list has no gaps, so a duplicate is met before the first empty place.
    if (slot == callback) return 1;
    if (!slot) {
      slot = callback;
      return 1;
    }
  }
  return 0;
}

int removesecondarytimer(TimerCallback callback) {
  bool empty;
  {
    std::lock_guard<std::mutex> guard(secondarymutex);
    int i = 0;
    while (i < TIMERSLOTS && secondarycallbacks[i] != callback) ++i;
    // A null callback would match an empty place, so it is refused here.
    if (i == TIMERSLOTS || !callback) return 0;
    for (; i + 1 < TIMERSLOTS; ++i) secondarycallbacks[i] = secondarycallbacks[i + 1];
    secondarycallbacks[TIMERSLOTS - 1] = nullptr;
    empty = secondarycallbacks[0] == nullptr;
  }
  // Called after the block has released secondarymutex, which stopsecondarytimer locks itself.
  if (empty) stopsecondarytimer();
  return 1;
}

void wakesecondarytimer() {
  std::lock_guard<std::mutex> guard(secondarymutex);
  if (secondaryrunning && secondaryevent) SetEvent(secondaryevent);
}

void stopsecondarytimer() {
  ThreadRecord record;
  HANDLE event;
  {
    std::lock_guard<std::mutex> guard(secondarymutex);
    if (!secondaryrunning) return;
    secondarystopping = true;
    secondaryrunning = false;
    SetEvent(secondaryevent);
    // The handles are moved to locals under the lock, so a second stop finds nothing to do. The
    // wait happens outside it, because the thread needs the mutex to see the stop flag.
    record = secondaryrecord;
    event = secondaryevent;
    secondaryrecord = ThreadRecord{};
    secondaryevent = nullptr;
  }
  if (!isthread(&record)) WaitForSingleObject(record.handle, INFINITE);
  CloseHandle(record.handle);
  CloseHandle(event);
}

// ---- system tasks ----------------------------------------------------------------------------------------------------------

int addsystemtask(SystemTaskCallback callback, uint32_t taskperiod, uint32_t delay) {
  if (!callback) return 0;
  {
    std::lock_guard<std::mutex> guard(taskmutex);
    SystemTask* slot = nullptr;
    // Looks for the same callback in all places before a free one is taken, so adding a task again
    // only updates its period and due tick.
    for (SystemTask& task : tasks)
      if (task.callback == callback) slot = &task;
    for (SystemTask& task : tasks)
      if (!slot && !task.callback) slot = &task;
    if (slot) {
      slot->callback = callback;
      slot->period = taskperiod;
      slot->nextdue = gettimerticks() + delay;
      return 1;
    }
  }
  if (abortonerror) {
    ABORTCONTEXT(kFile, "addsystemtask");
    abortmessage("addsystemtask - LIST FULL\n");
  }
  return 0;
}

int removesystemtask(SystemTaskCallback callback) {
  std::lock_guard<std::mutex> guard(taskmutex);
  for (SystemTask& task : tasks) {
    if (task.callback == callback && callback) {
      task = SystemTask{};
      return 1;
    }
  }
  return 0;
}

int runsystemtasks(int) {
  std::unique_lock<std::mutex> guard(taskmutex);
  const uint32_t tick = gettimerticks();
  // A tick is served once, so tight wait loops can call this freely. Before the first tick nothing
  // runs, as both values are 0.
  if (tick == lasttaskrun) return 0;
  lasttaskrun = tick;
  int result = 0;
  for (SystemTask& task : tasks) {
    SystemTaskCallback callback = task.callback;
    // The busy mark keeps a task from being entered again when it waits in waitticks, which calls
    // this function.
    if (!callback || task.busy || static_cast<int32_t>(tick - task.nextdue) < 0) continue;
    task.busy = 1;
    // Unlocked so that the task may add or remove tasks, itself included.
    guard.unlock();
    result |= callback();
    guard.lock();
    // The place may have been emptied or given to another callback during the call; then its new
    // contents are left alone.
    if (task.callback == callback) {
      // Counted from this run, so missed runs are not made up: due at 100 with period 10 but run
      // at 125, it is next due at 135.
      task.nextdue = tick + task.period;
      task.busy = 0;
    }
  }
  return result;
}
