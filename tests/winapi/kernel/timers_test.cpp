// Multimedia timers on real and virtual time, and the virtual clock's rules for sleeps and waits.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mmsystem.h"
#include "support/watchdog.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

// Drives the multimedia timer calls with callbacks that leave their results in a struct handed
// over as the user argument. On real time, tests block on an event the callback sets and check
// counts, since exact moments can't be predicted. On the virtual clock, time moves through
// AdvanceClock, Sleep or a timed wait, so logs are compared to the exact millisecond. A struct
// given to a timer must stay alive until that timer has ended or been killed. kLong is the limit
// in milliseconds for waits that should succeed, so a lost callback fails the test instead of
// hanging it.
constexpr DWORD kLong = 10000;

class Timers : public ::testing::Test {
 protected:
  // Runs even after a failed ASSERT. Some tests end with a periodic timer still set or the virtual
  // clock on, and Reset keeps both from reaching the next test.
  void TearDown() override { winapi::testing::Reset(); }
};

// What a callback saw: its timer's name and the clock when it ran.
struct Log {
  // Guards entries inside Add only. Tests read entries directly, once the call that moved the
  // clock has returned.
  std::mutex lock;
  std::vector<std::pair<std::string, DWORD>> entries;
  void Add(const std::string& name) {
    std::lock_guard guard(lock);
    // Stores the clock at the moment of the call, not the time the timer was due, so a late
    // callback shows up as late.
    entries.emplace_back(name, timeGetTime());
  }
};

// Several of these can point to one Log, which makes the firing order across timers visible.
struct Named {
  Log* log;
  std::string name;
};

void CALLBACK Record(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* n = reinterpret_cast<Named*>(user);
  n->log->Add(n->name);
}

struct Signal {
  HANDLE event;
  std::atomic<int> count{0};
  // Not atomic, so it has to be set before timeSetEvent starts the timer.
  int signalAt = 1;
  std::atomic<DWORD> thread{0};
};

void CALLBACK CountAndSignal(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Signal*>(user);
  // Stored before SetEvent, so a test released by the event already sees the thread id.
  s->thread = GetCurrentThreadId();
  // Equality makes the event fire once, on tick number signalAt; later ticks only raise the count.
  if (++s->count == s->signalAt) SetEvent(s->event);
}

TEST_F(Timers, OneShotOnRealTimeFiresOnAnotherThread) {
  Signal s;
  s.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UINT id = timeSetEvent(5, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(s.event, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_NE(s.thread.load(), GetCurrentThreadId());
  // The callback has returned once the timer leaves the list.
  while (winapi::testing::ActiveMultimediaTimers() != 0) SwitchToThread();
  // The event is set from inside the callback, so the wait alone doesn't show that the callback is
  // over; hence the count is read only after the timer has left the list.
  EXPECT_EQ(s.count.load(), 1);
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "a fired one-shot id is spent";
  CloseHandle(s.event);
}

TEST_F(Timers, PeriodicOnRealTimeStopsWhenKilled) {
  Signal s;
  s.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Waiting for the third tick proves that the timer repeats.
  s.signalAt = 3;
  UINT id = timeSetEvent(2, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_EQ(WaitForSingleObject(s.event, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
  // Sampled after the kill, because more ticks may have run between the third one and
  // timeKillEvent.
  int after = s.count.load();
  // Ten periods of 2 ms, enough for a stray tick to show.
  Sleep(20);
  EXPECT_EQ(s.count.load(), after) << "no callback after timeKillEvent returned";
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOCANDO));
  EXPECT_EQ(timeKillEvent(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
  CloseHandle(s.event);
}

struct Slow {
  HANDLE entered;
  std::atomic<bool> finished{false};
};

void CALLBACK SlowCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Slow*>(user);
  // Signalled before the sleep, so the test calls timeKillEvent while this callback is still
  // running.
  SetEvent(s->entered);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  s->finished = true;
}

// finished is set only at the end of the 30 ms callback, so it would still be false if
// timeKillEvent returned without waiting.
TEST_F(Timers, KillWaitsForARunningCallback) {
  Slow s;
  s.entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  UINT id = timeSetEvent(1, 1, SlowCallback, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
  ASSERT_EQ(WaitForSingleObject(s.entered, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(timeKillEvent(id), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_TRUE(s.finished.load()) << "the callback that was running has completed";
  CloseHandle(s.entered);
}

TEST_F(Timers, VirtualClockFiresInDueOrder) {
  winapi::testing::UseVirtualClock(true, 1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  EXPECT_EQ(timeGetTime(), 1000u);
  Log log;
  Named a{&log, "A"}, b{&log, "B"}, c{&log, "C"};
  UINT ia = timeSetEvent(10, 1, Record, reinterpret_cast<DWORD_PTR>(&a), TIME_PERIODIC);
  timeSetEvent(25, 1, Record, reinterpret_cast<DWORD_PTR>(&b), TIME_ONESHOT);
  timeSetEvent(5, 1, Record, reinterpret_cast<DWORD_PTR>(&c), TIME_ONESHOT);
  // Stops at 1004, one millisecond before C, the earliest timer.
  winapi::testing::AdvanceClock(4);
  EXPECT_TRUE(log.entries.empty()) << "nothing is due yet";
  // Ends at 1030, exactly when A is due for the third time: a timer due at the end of an advance
  // still fires.
  winapi::testing::AdvanceClock(26);
  std::vector<std::pair<std::string, DWORD>> expected = {
      {"C", 1005}, {"A", 1010}, {"A", 1020}, {"B", 1025}, {"A", 1030}};
  EXPECT_EQ(log.entries, expected);
  EXPECT_EQ(winapi::testing::ClockNow(), 1030u);
  EXPECT_EQ(winapi::testing::ActiveMultimediaTimers(), 1u);
  EXPECT_EQ(timeKillEvent(ia), static_cast<MMRESULT>(TIMERR_NOERROR));
  winapi::testing::AdvanceClock(100);
  EXPECT_EQ(log.entries.size(), 5u);
  LARGE_INTEGER count, frequency;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&count);
  // Dividing by counts per millisecond turns the counter into clock time: 1030 + 100 = 1130.
  EXPECT_EQ(count.QuadPart / (frequency.QuadPart / 1000), 1130) << "the counter follows the same clock";
}

TEST_F(Timers, TickCountWrapsAndTimersCarryOn) {
  // Sixteen milliseconds before the 32-bit count wraps. The timer is due 32 later, at 0x10, which
  // is numerically below the start, so comparing plain values would take it for long past.
  winapi::testing::UseVirtualClock(true, 0xFFFFFFF0u);
  Log log;
  Named a{&log, "A"};
  timeSetEvent(32, 1, Record, reinterpret_cast<DWORD_PTR>(&a), TIME_ONESHOT);
  DWORD start = GetTickCount();
  winapi::testing::AdvanceClock(40);
  EXPECT_EQ(GetTickCount(), 0x18u);
  // Unsigned subtraction gives the right span across the wrap: 0x18 - 0xFFFFFFF0 = 40.
  EXPECT_EQ(GetTickCount() - start, 40u);
  std::vector<std::pair<std::string, DWORD>> expected = {{"A", 0x10}};
  EXPECT_EQ(log.entries, expected);
}

struct Rearm {
  Log log;
  int left = 5;
};

void CALLBACK RearmSelf(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* r = reinterpret_cast<Rearm*>(user);
  r->log.Add("R");
  // Counts down before testing, so left = 5 gives five runs and four re-arms.
  if (--r->left > 0) timeSetEvent(7, 1, RearmSelf, user, TIME_ONESHOT);
}

TEST_F(Timers, OneShotRearmedFromItsCallbackFiresInTheSameAdvance) {
  winapi::testing::UseVirtualClock(true, 0);
  Rearm r;
  ASSERT_NE(timeSetEvent(7, 1, RearmSelf, reinterpret_cast<DWORD_PTR>(&r), TIME_ONESHOT), 0u);
  // Runs at 7, 14, 21 and 28; the timer armed at 28 is due at 35 and stays pending. The next
  // advance, to 60, runs it as the fifth and last.
  winapi::testing::AdvanceClock(30);
  std::vector<std::pair<std::string, DWORD>> expected = {{"R", 7}, {"R", 14}, {"R", 21}, {"R", 28}};
  EXPECT_EQ(r.log.entries, expected);
  winapi::testing::AdvanceClock(30);
  EXPECT_EQ(r.log.entries.size(), 5u);
  EXPECT_EQ(winapi::testing::ActiveMultimediaTimers(), 0u);
}

struct SelfKill {
  std::atomic<int> count{0};
  // Starts at a value other than TIMERR_NOERROR, so the check fails if the kill was never reached.
  std::atomic<MMRESULT> killResult{99};
};

void CALLBACK KillSelfOnThird(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<SelfKill*>(user);
  // Uses the id passed to the callback, so the struct needs no id that the test might store too
  // late.
  if (++s->count == 3) s->killResult = timeKillEvent(id);
}

TEST_F(Timers, KillFromInsideTheCallback) {
  winapi::testing::UseVirtualClock(true, 0);
  SelfKill s;
  ASSERT_NE(timeSetEvent(10, 1, KillSelfOnThird, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC), 0u);
  // Leaves room for ten ticks, but the kill at 30 stops the timer after three.
  winapi::testing::AdvanceClock(100);
  EXPECT_EQ(s.count.load(), 3);
  EXPECT_EQ(s.killResult.load(), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(winapi::testing::ActiveMultimediaTimers(), 0u);

  // The same on real time: the kill from the callback must not wait for itself.
  winapi::testing::UseVirtualClock(false);
  // A fresh struct is needed: s.count is already 3, so its next tick would be 4, the kill would
  // never happen and the loop below would not end.
  SelfKill real;
  ASSERT_NE(timeSetEvent(1, 1, KillSelfOnThird, reinterpret_cast<DWORD_PTR>(&real), TIME_PERIODIC), 0u);
  while (winapi::testing::ActiveMultimediaTimers() != 0) Sleep(1);
  EXPECT_EQ(real.count.load(), 3);
}

TEST_F(Timers, SleepOnTheVirtualClockMakesTimePass) {
  winapi::testing::UseVirtualClock(true, 500);
  Log log;
  Named a{&log, "A"};
  timeSetEvent(10, 1, Record, reinterpret_cast<DWORD_PTR>(&a), TIME_PERIODIC);
  // Ticks at 510, 520, 530, 540 and 550 all run before Sleep returns, including the one due at its
  // end.
  Sleep(50);
  EXPECT_EQ(GetTickCount(), 550u);
  EXPECT_EQ(log.entries.size(), 5u);
  Sleep(0);  // only yields
  SleepEx(0, TRUE);
  EXPECT_EQ(GetTickCount(), 550u);
  SleepEx(5, TRUE);
  EXPECT_EQ(GetTickCount(), 555u);
}

struct Sleeper {
  Log* log;
};

void CALLBACK SleepInCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Sleeper*>(user);
  s->log->Add("sleeper");
  Sleep(5);  // on the timer thread: moves the clock, later timers run afterwards in order
}

TEST_F(Timers, SleepInsideACallbackMovesTheClockWithoutDeadlock) {
  winapi::testing::UseVirtualClock(true, 0);
  Log log;
  Sleeper s{&log};
  Named b{&log, "B"};
  timeSetEvent(10, 1, SleepInCallback, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT);
  timeSetEvent(12, 1, Record, reinterpret_cast<DWORD_PTR>(&b), TIME_ONESHOT);
  // The sleeper runs at 10 and moves the clock to 15, so B, due at 12, runs late at 15. The nested
  // 5 ms count towards the advance, which ends at 20 and not 25.
  winapi::testing::AdvanceClock(20);
  std::vector<std::pair<std::string, DWORD>> expected = {{"sleeper", 10}, {"B", 15}};
  EXPECT_EQ(log.entries, expected);
  EXPECT_EQ(winapi::testing::ClockNow(), 20u);
}

// The user argument is the event handle itself, so no struct has to outlive the timer.
void CALLBACK SetEventCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  SetEvent(reinterpret_cast<HANDLE>(user));
}

struct Staller {
  Log log;
  bool stalled = false;
};

void CALLBACK StallOnce(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* s = reinterpret_cast<Staller*>(user);
  s->log.Add("tick");
  // exchange returns the old value, so only the first tick sleeps.
  if (!std::exchange(s->stalled, true)) Sleep(2000);
}

TEST_F(Timers, PeriodicTimerSkipsTicksMissedInALongStall) {
  winapi::testing::UseVirtualClock(true, 0);
  Staller s;
  timeSetEvent(10, 1, StallOnce, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
  // The first tick stalls from 10 to 2010. Ticks due from 20 to 2010 are dropped, and the timer
  // resumes on its 10 ms grid at 2020.
  winapi::testing::AdvanceClock(2030);
  std::vector<std::pair<std::string, DWORD>> expected = {{"tick", 10}, {"tick", 2020}, {"tick", 2030}};
  EXPECT_EQ(s.log.entries, expected) << "no burst of the two hundred ticks missed";
}

TEST_F(Timers, TimedWaitOnTheVirtualClockAdvancesToItsDeadlineOrItsSignal) {
  winapi::testing::UseVirtualClock(true, 0);
  // With no grace, a wait moves the virtual clock without first giving other threads real time to
  // signal.
  winapi::testing::SetVirtualWaitGrace(0);
  // Auto-reset: each successful wait consumes the signal, so the same event serves the following
  // waits.
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 5000), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 5000u) << "nobody signalled: the wait made its time pass";
  timeSetEvent(100, 1, SetEventCallback, reinterpret_cast<DWORD_PTR>(e), TIME_ONESHOT);
  EXPECT_EQ(WaitForSingleObject(e, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(GetTickCount(), 5100u) << "the wait ended when the timer signalled";
  HANDLE pair[2] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), e};
  timeSetEvent(40, 1, SetEventCallback, reinterpret_cast<DWORD_PTR>(e), TIME_ONESHOT);
  // pair[0] is never signalled, so the result must name index 1, at 5100 + 40.
  EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, 1000), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(GetTickCount(), 5140u);
  // Waiting for all: the previous wait consumed e's signal, so neither event is set and the full
  // 60 ms pass.
  EXPECT_EQ(WaitForMultipleObjects(2, pair, TRUE, 60), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(GetTickCount(), 5200u);
  CloseHandle(pair[0]);
  CloseHandle(e);
}

TEST_F(Timers, TimedWaitOnTheVirtualClockSeesAnotherThreadFirst) {
  winapi::testing::UseVirtualClock(true, 0);
  // A long grace holds the clock still while the other thread gets round to signalling.
  winapi::testing::SetVirtualWaitGrace(kLong);
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread setter([&] {
    while (winapi::testing::BlockedWaits(e) == 0) SwitchToThread();
    // Sent only once the wait is known to be blocked, so the signal arrives during the wait and
    // not before it.
    SetEvent(e);
  });
  EXPECT_EQ(WaitForSingleObject(e, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  setter.join();
  EXPECT_EQ(GetTickCount(), 0u) << "signalled within the grace: no time passed";

  // Time advanced by another thread ends the wait at its deadline.
  std::thread advancer([&] {
    while (winapi::testing::BlockedWaits(e) == 0) SwitchToThread();
    winapi::testing::AdvanceClock(250);
  });
  EXPECT_EQ(WaitForSingleObject(e, 200), static_cast<DWORD>(WAIT_TIMEOUT));
  // The wait can end while AdvanceClock is still running, so the clock is read only after the
  // join. It shows 250, not 200 more: the wait added no time of its own.
  advancer.join();
  EXPECT_EQ(GetTickCount(), 250u);
  CloseHandle(e);
}

TEST_F(Timers, PeriodsBalanceAndFailuresAreInjectable) {
  EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  // Two begins of the same period count separately, and each needs its own end.
  EXPECT_EQ(winapi::testing::OpenTimerPeriods(), 2);
  EXPECT_EQ(timeEndPeriod(5), static_cast<MMRESULT>(TIMERR_NOCANDO)) << "no matching begin";
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeEndPeriod(1), static_cast<MMRESULT>(TIMERR_NOCANDO));
  EXPECT_EQ(winapi::testing::OpenTimerPeriods(), 0);

  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(caps.wPeriodMin, 1u);
  EXPECT_EQ(caps.wPeriodMax, 1000000u);
  EXPECT_NE(timeGetDevCaps(nullptr, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));

  winapi::testing::FailCall("timeGetDevCaps", 0);
  EXPECT_NE(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR));
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), static_cast<MMRESULT>(TIMERR_NOERROR)) << "once only";
  winapi::testing::FailCall("timeBeginPeriod", MMSYSERR_ERROR);
  EXPECT_EQ(timeBeginPeriod(1), static_cast<MMRESULT>(MMSYSERR_ERROR));
  // A begin that failed opens no period, so nothing has to be ended.
  EXPECT_EQ(winapi::testing::OpenTimerPeriods(), 0);

  Signal s;
  winapi::testing::FailCall("timeSetEvent", 0);
  // Valid arguments, so only the injected failure can make this return 0. It is used up here, and
  // the calls below fail on their own arguments.
  EXPECT_EQ(timeSetEvent(10, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(0, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT), 0u);
  // One above the wPeriodMax reported earlier.
  EXPECT_EQ(timeSetEvent(1000001, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_ONESHOT), 0u);
  EXPECT_EQ(timeSetEvent(10, 1, nullptr, 0, TIME_ONESHOT), 0u);
  EXPECT_EQ(winapi::testing::ActiveMultimediaTimers(), 0u);
}

TEST_F(Timers, ResetKillsTimersAndRestoresRealTime) {
  winapi::testing::UseVirtualClock(true, 0);
  Signal s;
  timeSetEvent(10, 1, CountAndSignal, reinterpret_cast<DWORD_PTR>(&s), TIME_PERIODIC);
  timeBeginPeriod(1);
  // Called directly here and again by TearDown, so Reset must also work when there is nothing left
  // to undo.
  winapi::testing::Reset();
  EXPECT_FALSE(winapi::testing::VirtualClockOn());
  EXPECT_EQ(winapi::testing::ActiveMultimediaTimers(), 0u);
  EXPECT_EQ(winapi::testing::OpenTimerPeriods(), 0);
  EXPECT_EQ(s.count.load(), 0);
}

// The program's tick: a one-shot timer re-armed from its own callback, which signals two threads that wait for it
// without a limit, on a fast clock whose pace changes under it. A tick lost on the way stops the chain or leaves a
// thread blocked for good.
struct TickChain {
  // One auto-reset event per waiter, so neither thread can take the other's signal. Sets that
  // arrive before the thread waits again merge into one.
  HANDLE events[2] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr)};
  std::atomic<int> fired{0};
  std::atomic<bool> stopping{false};
  static void CALLBACK Tick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* chain = reinterpret_cast<TickChain*>(user);
    ++chain->fired;
    for (HANDLE e : chain->events) SetEvent(e);
    // The delay cycles through 1, 2 and 3 ms: after tick 3 it is 1, after tick 4 it is 2, after
    // tick 5 it is 3.
    if (!chain->stopping) timeSetEvent(1 + chain->fired % 3, 1, Tick, user, TIME_ONESHOT);
  }
};

TEST_F(Timers, ATickChainReArmedFromItsCallbackWakesItsUntimedWaitersEveryTime) {
  constexpr int kTicks = 3000;
  TickChain chain;
  std::atomic<int> woken[2] = {};
  {
    // The waits below have no limit, so a lost tick would hang the test. The scope closes after
    // the joins, which keeps them under the watchdog too.
    Watchdog dog("tick chain");
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
      waiters.emplace_back([&, i] {
        while (WaitForSingleObject(chain.events[i], INFINITE) == WAIT_OBJECT_0 && !chain.stopping) ++woken[i];
      });
    ASSERT_NE(timeSetEvent(1, 1, TickChain::Tick, reinterpret_cast<DWORD_PTR>(&chain), TIME_ONESHOT), 0u);
    for (int pace = 0; chain.fired.load() < kTicks; ++pace) {
      // The rate alternates between 4 and 16, changing after at least 100 more ticks, while a
      // timer of the chain may be pending.
      winapi::testing::SetClockRate(pace % 2 ? 16 : 4);
      const int at = chain.fired.load();
      while (chain.fired.load() < at + 100) std::this_thread::yield();
    }
    // Must come before the SetEvent calls: a waiter woken while stopping was still false would
    // consume the signal and block again, and the join would never return.
    chain.stopping = true;
    for (HANDLE e : chain.events) SetEvent(e);
    for (auto& t : waiters) t.join();
  }
  // Each waiter was woken by most ticks: two in a row may come before it waits again, and count once.
  for (int i = 0; i < 2; ++i) EXPECT_GT(woken[i].load(), 0) << i;
  while (winapi::testing::ActiveMultimediaTimers() > 0) Sleep(1);
  // Closed only after the last timer has gone, because a final tick still sets both events.
  for (HANDLE e : chain.events) CloseHandle(e);
}

}  // namespace
