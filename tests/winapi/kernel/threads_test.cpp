// Threads, events, mutexes, semaphores and waits of the stand-in kernel.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/watchdog.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

// Generous real-time limit for waits that must succeed; never a timing assertion.
constexpr DWORD kLong = 10000;

// Checks threads, events, mutexes, semaphores and waits, first call by call and then under
// contention, where a lost or doubled signal would show as a wrong count or a hang. Threads made
// by CreateThread get their data through a pointer to a local of the test, so a test waits for
// them before that local goes away. Where a thread must already be blocked before the next step,
// the test polls BlockedWaits instead of guessing with a sleep. Waits that must succeed are
// limited by kLong or watched by a Watchdog, and TearDown resets the kernel's test state.
class KernelThreads : public ::testing::Test {
 protected:
  void TearDown() override { winapi::testing::Reset(); }
};

// Handed to CountAndReturn by address, so it must outlive the thread. runs is atomic because the
// test looks at it while the thread may be alive; code is set before the thread is created.
struct Shared {
  std::atomic<int> runs{0};
  HANDLE event = nullptr;
  DWORD code = 0;
};

// The returned value becomes the thread's exit code, which GetExitCodeThread reports once the
// thread has ended.
DWORD CountAndReturn(LPVOID p) {
  auto* s = static_cast<Shared*>(p);
  ++s->runs;
  return s->code;
}

// A loop that spins on Sleep(0) until another thread is done gives way at first, then rests between its turns: in
// a twentieth of a second it turns at most some hundreds of times however idle the machine (a bare yield returns at
// once on an idle processor, thousands of times a millisecond).
TEST_F(KernelThreads, SpinningOnSleepZeroRestsBetweenTurnsOnceItHasSpunAWhile) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    done = true;
  });
  int turns = 0;
  while (!done) {
    Sleep(0);
    ++turns;
  }
  worker.join();
  EXPECT_LT(turns, 1000);
  // With no turn at all the upper limit would hold without Sleep(0) ever being tried.
  EXPECT_GT(turns, 0);
}

TEST_F(KernelThreads, SuspendedThreadRunsOnlyAfterResume) {
  Shared s;
  s.code = 42;
  DWORD id = 0;
  // The thread is created with a suspend count of 1. Suspend and resume return the count from
  // before the call: suspend gives 1 and makes it 2, the first resume gives 2 and leaves 1, the
  // second gives 1 and lets the thread run.
  HANDLE t = CreateThread(nullptr, 0, CountAndReturn, &s, CREATE_SUSPENDED, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(WaitForSingleObject(t, 50), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(s.runs.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(SuspendThread(t), 1u);
  EXPECT_EQ(ResumeThread(t), 2u);
  EXPECT_EQ(s.runs.load(), 0) << "still suspended once";
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(s.runs.load(), 1);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // An ended thread is no longer suspended, so the count reported is 0, not an error.
  EXPECT_EQ(ResumeThread(t), 0u);
  EXPECT_EQ(WaitForSingleObject(t, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "an ended thread stays signalled";
  EXPECT_TRUE(CloseHandle(t));
}

// Writes through the pointer without a lock; the test reads the value only after waiting for the
// thread to end.
DWORD ReportId(LPVOID p) {
  *static_cast<DWORD*>(p) = GetCurrentThreadId();
  return 0;
}

TEST_F(KernelThreads, ThreadIdsAreSmallStableAndDistinct) {
  DWORD self = GetCurrentThreadId();
  EXPECT_NE(self, 0u);
  EXPECT_EQ(GetCurrentThreadId(), self);
  DWORD reported = 0, handedOut = 0;
  HANDLE t = CreateThread(nullptr, 0, ReportId, &reported, 0, &handedOut);
  ASSERT_EQ(WaitForSingleObject(t, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  // The id handed out by CreateThread must be the one the thread sees for itself.
  EXPECT_EQ(reported, handedOut);
  EXPECT_NE(reported, self);
  EXPECT_LT(reported, 1000000u);
  CloseHandle(t);
}

TEST_F(KernelThreads, InvalidHandlesFail) {
  HANDLE bogus = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFC));
  // Clears the error first, so the code checked below must come from the failed wait.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(bogus, 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(bogus));
  EXPECT_FALSE(CloseHandle(bogus));
  EXPECT_FALSE(CloseHandle(nullptr));
  // ResumeThread returns a count, so it signals failure by -1, which as a DWORD is 0xFFFFFFFF, and
  // not by 0.
  EXPECT_EQ(ResumeThread(nullptr), static_cast<DWORD>(-1));
  EXPECT_EQ(GetThreadPriority(bogus), THREAD_PRIORITY_ERROR_RETURN);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(bogus, &code));
  EXPECT_FALSE(TerminateThread(bogus, 1));
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_TRUE(CloseHandle(e));
  EXPECT_FALSE(CloseHandle(e)) << "a handle closes once";
  // The value in e is unchanged after the close but no longer names an object.
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(m)) << "a mutex is not an event";
  CloseHandle(m);
}

TEST_F(KernelThreads, AutoAndManualEvents) {
  // The second argument picks manual reset and the third the initial state, so this one starts set
  // and the next starts clear and resets itself.
  HANDLE manual = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "manual stays set";
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(automatic);
  // The successful wait uses up the signal, so one SetEvent satisfies one wait and the next times
  // out.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "auto clears on release";
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST_F(KernelThreads, SetEventWakesAWaitingThread) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<DWORD> result{0xDEAD};
  std::thread waiter([&] { result = WaitForSingleObject(e, INFINITE); });
  // The waiter may or may not be blocked by now. Either order works, because an auto-reset event
  // stays set until a wait takes it.
  SetEvent(e);
  waiter.join();
  EXPECT_EQ(result.load(), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(e);
}

// Waits woken after the event's lock is let go: a wait that ends by its time-out just as the event releases it
// still returns, and each signal of an auto-reset event is taken by exactly one wait.
TEST_F(KernelThreads, SignalsRacingShortWaitsAreEachTakenOnce) {
  HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  constexpr int kWaiters = 4, kSignals = 3000;
  std::atomic<int> taken{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i)
    waiters.emplace_back([&] {
      while (!stop)
        if (WaitForSingleObject(e, 1) == WAIT_OBJECT_0) ++taken;
    });
  int given = 0;
  for (int i = 0; i < kSignals; ++i) {
    // An auto-reset event holds one signal: a second before it is taken is lost, so each waits for the last.
    while (WaitForSingleObject(e, 0) == WAIT_OBJECT_0) ++taken;
    // The loop above ends on a time-out, which shows the event is clear, so this set can't merge
    // with an earlier one. What main took there is counted as well.
    SetEvent(e);
    ++given;
    if (i % 64 == 0) std::this_thread::yield();
  }
  // A signal lost on the way would keep the count short for ever: the look gives up after kLong.
  for (const DWORD start = GetTickCount(); taken.load() < given && GetTickCount() - start < kLong;) {
    if (WaitForSingleObject(e, 0) == WAIT_OBJECT_0) ++taken;
    std::this_thread::yield();
  }
  // Set only after the look above, so the waiters keep taking signals until the count is full or
  // the time is up.
  stop = true;
  for (auto& t : waiters) t.join();
  // Equality catches both faults: a lost signal leaves the count short, one taken by two waits
  // makes it too high.
  EXPECT_EQ(taken.load(), given);
  CloseHandle(e);
}

// Two threads hand a turn back and forth through two auto-reset events, each blocking without a limit: one signal
// lost between a SetEvent and the other's wait stops both for good.
TEST_F(KernelThreads, AutoResetTurnsHandedBackAndForthAreNeverLost) {
  constexpr int kRounds = 20000;
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> answered{0};
  {
    // Declared before the thread and kept until after the join, so a hang in either loop or in the
    // join falls within its watch.
    Watchdog dog("ping-pong");
    std::thread other([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (WaitForSingleObject(ping, INFINITE) != WAIT_OBJECT_0) return;
        ++answered;
        SetEvent(pong);
      }
    });
    for (int i = 0; i < kRounds; ++i) {
      SetEvent(ping);
      // The next ping is given only after this pong, so at most one signal is pending on either
      // event, which is as many as an auto-reset event can hold.
      ASSERT_EQ(WaitForSingleObject(pong, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    }
    other.join();
  }
  EXPECT_EQ(answered.load(), kRounds);
  CloseHandle(ping);
  CloseHandle(pong);
}

// Rounds of a crowd blocked on one event: a manual-reset event set and reset, a manual-reset pulse, and
// auto-reset pulses and sets that each release exactly one. Every round waits until all its waiters are blocked, so
// each release is owed to a known number of them and none may be missed or doubled.
TEST_F(KernelThreads, EveryWaiterBlockedOnAnEventIsReleasedAsOftenAsItsKindSays) {
  constexpr int kWaiters = 4, kRounds = 300;
  enum Kind { kManualSet, kManualPulse, kAutoSet, kAutoPulse };
  for (Kind kind : {kManualSet, kManualPulse, kAutoSet, kAutoPulse}) {
    SCOPED_TRACE(kind);
    const bool manual = kind == kManualSet || kind == kManualPulse;
    HANDLE event = CreateEventA(nullptr, manual, FALSE, nullptr);
    // Counts the waiters that have recorded their release. No round owes more than kWaiters, so
    // that serves as its maximum.
    HANDLE done = CreateSemaphoreA(nullptr, 0, kWaiters, nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> released{0}, ended{0};
    {
      Watchdog dog("crowd on one event");
      std::vector<std::thread> waiters;
      for (int w = 0; w < kWaiters; ++w)
        waiters.emplace_back([&] {
          while (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 && !stop) {
            // Counted before the semaphore is released, so once main has taken its units from
            // done, the count already includes them.
            ++released;
            ReleaseSemaphore(done, 1, nullptr);
            // Out of the crowd until the round is over: a set manual event would release it again at once.
            while (manual && WaitForSingleObject(event, 0) == WAIT_OBJECT_0 && !stop) SwitchToThread();
          }
          ++ended;
        });
      for (int round = 0; round < kRounds; ++round) {
        while (winapi::testing::BlockedWaits(event) < static_cast<size_t>(kWaiters)) SwitchToThread();
        // A manual-reset event lets the whole crowd through, an auto-reset event one waiter: 4 or
        // 1 a round.
        const int owed = manual ? kWaiters : 1;
        // Read while all the waiters are blocked, so none can be raising the count at this moment.
        const int before = released.load();
        if (kind == kManualPulse || kind == kAutoPulse) {
          PulseEvent(event);
        } else {
          SetEvent(event);
        }
        for (int i = 0; i < owed; ++i) ASSERT_EQ(WaitForSingleObject(done, INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
        // Reset only after all four have reported: an earlier reset could shut out a waiter, and
        // without it the waiters would stay in their inner loop and never block for the next
        // round.
        if (kind == kManualSet) ResetEvent(event);
        // More than owed would mean that a signal released a second waiter.
        ASSERT_EQ(released.load(), before + owed) << "round " << round;
      }
      stop = true;
      // One set of an auto-reset event ends one waiter, and sets that come before it is taken
      // merge, so the set is repeated until all have counted themselves out. These releases are
      // not added to released, because stop is already true.
      while (ended.load() < kWaiters) {
        SetEvent(event);
        SwitchToThread();
      }
      for (auto& t : waiters) t.join();
    }
    // 300 rounds give 1200 releases for the manual kinds and 300 for the automatic ones.
    EXPECT_EQ(released.load(), (manual ? kWaiters : 1) * kRounds);
    CloseHandle(event);
    CloseHandle(done);
  }
}

// Producers signal two auto-reset events and a semaphore that consumers wait for together, without a limit and with
// limits short enough to end while they are being released: every signal given is taken exactly once.
TEST_F(KernelThreads, SignalsSpreadOverSeveralObjectsAreEachTakenOnceByWaitsForAny) {
  constexpr int kPerProducer = 3000;
  HANDLE objects[3] = {CreateEventA(nullptr, FALSE, FALSE, nullptr), CreateEventA(nullptr, FALSE, FALSE, nullptr),
                       CreateSemaphoreA(nullptr, 0, 1 << 20, nullptr)};
  // Manual reset, so a single set ends all four consumers.
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> taken[3] = {};
  {
    Watchdog dog("waits for any");
    std::vector<std::thread> consumers;
    // Two consumers wait without a limit, two give up after 1 or 2 ms and start over, which makes
    // time-outs and releases overlap.
    for (DWORD limit : {DWORD{INFINITE}, DWORD{INFINITE}, DWORD{1}, DWORD{2}})
      consumers.emplace_back([&, limit] {
        // stop comes last because the lowest signalled index wins: signals still pending are taken
        // before a consumer leaves.
        HANDLE all[4] = {objects[0], objects[1], objects[2], stop};
        for (;;) {
          const DWORD r = WaitForMultipleObjects(4, all, FALSE, limit);
          if (r == WAIT_OBJECT_0 + 3) return;
          // Results 0 to 2 name the object that was taken. A time-out is a larger value, matches
          // neither test and leads to another wait.
          if (r < WAIT_OBJECT_0 + 3) ++taken[r - WAIT_OBJECT_0];
        }
      });
    // An auto-reset event holds one signal: its producer gives the next only once the last is taken. The producers
    // rest rather than spin while they wait: on a loaded machine spinning threads kept the consumers from running
    // for minutes.
    const auto rest = [] { std::this_thread::sleep_for(std::chrono::microseconds(100)); };
    std::vector<std::thread> producers;
    for (int p = 0; p < 2; ++p)
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPerProducer; ++i) {
          while (taken[p].load() < i) rest();
          // Signal number i goes out once i signals have been counted, so the previous one is gone
          // from the event.
          SetEvent(objects[p]);
        }
      });
    producers.emplace_back([&] {
      // A semaphore adds its releases up, so this producer needn't wait; 3000 units stay far below
      // the maximum of 1048576.
      for (int i = 0; i < kPerProducer; ++i) ReleaseSemaphore(objects[2], 1, nullptr);
    });
    for (auto& t : producers) t.join();
    for (int p = 0; p < 3; ++p)
      while (taken[p].load() < kPerProducer) rest();
    // Joined producers mean that all signals were given, not that they were taken, so the stop
    // waits for the three counts to be full.
    SetEvent(stop);
    for (auto& t : consumers) t.join();
  }
  for (int p = 0; p < 3; ++p) EXPECT_EQ(taken[p].load(), kPerProducer) << p;
  // Nothing may be left over: a remaining signal would mean a count was raised without one being
  // used up.
  for (HANDLE h : objects) EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  for (HANDLE h : objects) CloseHandle(h);
  CloseHandle(stop);
}

// Starts `n` threads that each block on `event` and count their release; returns once all are blocked.
struct Blockers {
  // Borrowed, not owned: the test closes it, and only after Join. event and released stand before
  // threads, so they are initialised before the first thread uses them.
  HANDLE event;
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  // The threads hold a pointer to this object, so it must stay where it is until they have ended.
  Blockers(HANDLE e, int n) : event(e) {
    for (int i = 0; i < n; ++i)
      threads.emplace_back([this] {
        // The wait is limited, so a missed release shows as a count that is too low and not as a
        // thread that never ends.
        if (WaitForSingleObject(event, kLong) == WAIT_OBJECT_0) ++released;
      });
    while (winapi::testing::BlockedWaits(event) < static_cast<size_t>(n)) SwitchToThread();
  }
  // Must be called before the object is destroyed, since destroying a std::thread that is still
  // joinable ends the program.
  void Join() {
    for (auto& t : threads) t.join();
  }
};

TEST_F(KernelThreads, PulseEventReleasesCurrentWaitersOnly) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  {
    Blockers b(manual, 3);
    PulseEvent(manual);
    b.Join();
    EXPECT_EQ(b.released.load(), 3) << "a manual pulse releases every waiter";
  }
  EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "and leaves the event clear";

  HANDLE automatic = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  {
    Blockers b(automatic, 2);
    // Releases one of the two. The probe below then finds the event clear, so the pulse left no
    // signal behind for the other.
    PulseEvent(automatic);
    while (b.released.load() < 1) Sleep(1);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(automatic);  // releases the other
    b.Join();
    EXPECT_EQ(b.released.load(), 2);
  }
  PulseEvent(automatic);  // nobody waits: nothing stays signalled
  EXPECT_EQ(WaitForSingleObject(automatic, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(manual);
  CloseHandle(automatic);
}

TEST_F(KernelThreads, WaitForMultipleAnyAndAll) {
  HANDLE e[3];
  for (auto& h : e) h = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // Set in descending order, so that the result 1 shows that the index decides and not the order
  // of signalling.
  SetEvent(e[2]);
  SetEvent(e[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1) << "the lowest signalled index";
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(e[0]);
  SetEvent(e[1]);
  // e[2] is clear, so the wait for all fails. It must leave e[0] and e[1] set, which the next wait
  // checks on e[0].
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(WaitForSingleObject(e[0], 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "a failed wait for all takes nothing";
  // The check just above used up e[0], so it is set again; e[1] is still set from before, and only
  // e[2] is wanting.
  SetEvent(e[0]);
  // May set the event before the wait begins or during it, and the result must be the same.
  std::thread late([&] { SetEvent(e[2]); });
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  late.join();
  // The successful wait for all took the signal of all three.
  for (auto& h : e) EXPECT_EQ(WaitForSingleObject(h, 0), static_cast<DWORD>(WAIT_TIMEOUT));

  // The same object twice can't be waited for as a set, so the call is refused and doesn't time
  // out.
  HANDLE twice[2] = {e[0], e[0]};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE withBad[2] = {e[0], reinterpret_cast<HANDLE>(0x7FF0)};
  EXPECT_EQ(WaitForMultipleObjects(2, withBad, FALSE, 0), static_cast<DWORD>(WAIT_FAILED));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (auto& h : e) CloseHandle(h);
}

TEST_F(KernelThreads, RealTimeWaitTimesOut) {
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 20), static_cast<DWORD>(WAIT_TIMEOUT));
  CloseHandle(e);
}

// Returns without releasing the mutex, which is what makes it abandoned.
DWORD HoldMutexAndEnd(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 0;
}

TEST_F(KernelThreads, MutexIsRecursiveAndAbandonedWhenItsOwnerEnds) {
  // Created already owned by this thread. The wait below is therefore a second acquisition, and it
  // takes two releases before the mutex is free.
  HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  std::atomic<DWORD> other{0};
  // Has to be another thread, as the owner's own wait would succeed. other is read after the join.
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_TRUE(ReleaseMutex(m));
  std::thread([&] { other = WaitForSingleObject(m, 0); }).join();
  EXPECT_EQ(other.load(), static_cast<DWORD>(WAIT_TIMEOUT)) << "two acquisitions need two releases";
  EXPECT_TRUE(ReleaseMutex(m));
  // The two releases have used up both acquisitions, so this thread is no longer the owner.
  EXPECT_FALSE(ReleaseMutex(m));

  HANDLE t = CreateThread(nullptr, 0, HoldMutexAndEnd, m, 0, nullptr);
  // Waits for the owner to end first, so that the mutex is abandoned when it is asked for.
  ASSERT_EQ(WaitForSingleObject(t, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(m, kLong), static_cast<DWORD>(WAIT_ABANDONED)) << "its owner ended holding it";
  // WAIT_ABANDONED still hands over ownership, so a release is due as after a normal wait.
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "abandonment is reported once";
  ReleaseMutex(m);

  // A foreign thread that ends holding the mutex abandons it too.
  std::thread([&] { WaitForSingleObject(m, 0); }).join();
  HANDLE pair[2] = {CreateEventA(nullptr, TRUE, TRUE, nullptr), m};
  EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, kLong), WAIT_OBJECT_0) << "lowest index first";
  // The wait above took the event at index 0 and left the mutex alone. With the event cleared, the
  // abandonment is reported for index 1.
  ResetEvent(pair[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, kLong), WAIT_ABANDONED_0 + 1);
  ReleaseMutex(m);
  CloseHandle(pair[0]);
  CloseHandle(t);
  CloseHandle(m);
}

TEST_F(KernelThreads, SemaphoreCounts) {
  // The count starts at 2 of at most 3: two waits bring it to 0 and the third times out. Releasing
  // 3 reports the earlier count 0 and fills it up, so one more would make 4 and is refused.
  HANDLE s = CreateSemaphoreA(nullptr, 2, 3, nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(WaitForSingleObject(s, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  LONG previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous)) << "past the maximum";
  EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
  // A starting count above the maximum is refused, and no object is made.
  EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
  CloseHandle(s);
}

TEST_F(KernelThreads, NamedObjectsAreShared) {
  HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "teebox-test-event");
  EXPECT_EQ(GetLastError(), 0u);
  // Opens the event that already has this name: a second handle with a value of its own, but the
  // same state, so a set through a is seen through b.
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, "teebox-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(a, b);
  SetEvent(a);
  EXPECT_EQ(WaitForSingleObject(b, 0), static_cast<DWORD>(WAIT_OBJECT_0));
  // Events and mutexes share one set of names, so a name in use by one kind can't be taken by the
  // other.
  EXPECT_EQ(CreateMutexA(nullptr, FALSE, "teebox-test-event"), nullptr) << "the name holds an event";
  CloseHandle(a);
  CloseHandle(b);
  // Both handles are closed, which ended the old event and its set state; the new one starts
  // clear.
  HANDLE c = CreateEventA(nullptr, TRUE, FALSE, "teebox-test-event");
  EXPECT_EQ(WaitForSingleObject(c, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "a closed name starts afresh";
  CloseHandle(c);
}

// The 1 would be returned if the wait ever ended, so an exit code of 7 or 9 must come from
// TerminateThread.
DWORD WaitForever(LPVOID p) {
  WaitForSingleObject(static_cast<HANDLE>(p), INFINITE);
  return 1;
}

// Has no way out of its loop, so it ends by TerminateThread alone, at one of its sleeps.
DWORD SleepForever(LPVOID) {
  for (;;) Sleep(5);
}

TEST_F(KernelThreads, TerminateEndsTheThreadAtItsNextWait) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE blocked = CreateThread(nullptr, 0, WaitForever, never, 0, nullptr);
  HANDLE sleeper = CreateThread(nullptr, 0, SleepForever, nullptr, 0, nullptr);
  // Never gets to run its function: it is ended while still suspended and must become signalled
  // all the same.
  HANDLE unstarted = CreateThread(nullptr, 0, WaitForever, never, CREATE_SUSPENDED, nullptr);
  EXPECT_TRUE(TerminateThread(blocked, 7));
  EXPECT_TRUE(TerminateThread(sleeper, 8));
  EXPECT_TRUE(TerminateThread(unstarted, 9));
  HANDLE all[3] = {blocked, sleeper, unstarted};
  // Being told to end is not yet having ended, so the exit codes are read after this wait for all
  // three.
  ASSERT_EQ(WaitForMultipleObjects(3, all, TRUE, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD codes[3];
  for (int i = 0; i < 3; ++i) GetExitCodeThread(all[i], &codes[i]);
  EXPECT_EQ(codes[0], 7u);
  EXPECT_EQ(codes[1], 8u);
  EXPECT_EQ(codes[2], 9u);
  for (HANDLE h : all) CloseHandle(h);
  CloseHandle(never);
}

// Needs no return statement, because ExitThread does not come back; the 5 becomes the exit code.
DWORD ExitEarly(LPVOID) {
  ExitThread(5);
}

TEST_F(KernelThreads, ExitThreadSetsTheCode) {
  HANDLE t = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 5u);
  CloseHandle(t);
}

TEST_F(KernelThreads, PseudoHandleDuplicatesToARealHandle) {
  HANDLE pseudo = GetCurrentThread();
  EXPECT_TRUE(SetThreadPriority(pseudo, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(pseudo), THREAD_PRIORITY_HIGHEST);
  // 7 is not one of the defined priority levels, so it is refused.
  EXPECT_FALSE(SetThreadPriority(pseudo, 7));
  HANDLE real = nullptr;
  // A pseudo handle means whichever thread uses it. The duplicate is bound to this thread, so
  // another thread can use it to ask for this one's priority.
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), pseudo, GetCurrentProcess(), &real, 0, FALSE,
                              DUPLICATE_SAME_ACCESS));
  EXPECT_NE(real, pseudo);
  std::atomic<int> seen{0};
  std::thread([&] { seen = GetThreadPriority(real); }).join();
  EXPECT_EQ(seen.load(), THREAD_PRIORITY_HIGHEST) << "the real handle names this thread from anywhere";
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(real, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  // The test runner's own thread was changed, so its priority is put back for the tests that
  // follow.
  EXPECT_TRUE(SetThreadPriority(real, THREAD_PRIORITY_NORMAL));
  EXPECT_TRUE(CloseHandle(real));
  EXPECT_TRUE(CloseHandle(pseudo)) << "closing a pseudo handle does nothing";
  EXPECT_NE(GetCurrentProcessId(), 0u);
}

TEST_F(KernelThreads, CreateThreadFailureIsInjectable) {
  // Without a count the failure applies to one call: the second CreateThread below goes through.
  winapi::testing::FailCall("CreateThread", ERROR_NOT_ENOUGH_MEMORY);
  Shared s;
  EXPECT_EQ(CreateThread(nullptr, 0, CountAndReturn, &s, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  winapi::testing::FailCall("CreateEventA", ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, nullptr), nullptr);
  HANDLE t = CreateThread(nullptr, 1 << 20, CountAndReturn, &s, 0, nullptr);
  ASSERT_NE(t, nullptr);
  WaitForSingleObject(t, kLong);
  // One run, from the second call: the failed one must not have started a thread.
  EXPECT_EQ(s.runs.load(), 1);
  CloseHandle(t);
}

}  // namespace

namespace {

// Shared by address with WaitThenMark. after tells whether the thread has got past its wait.
struct Parked {
  HANDLE event;
  std::atomic<bool> after{false};
};

DWORD WaitThenMark(LPVOID p) {
  auto* s = static_cast<Parked*>(p);
  WaitForSingleObject(s->event, INFINITE);
  s->after = true;
  return 0;
}

TEST_F(KernelThreads, SuspendedThreadLeavesItsWaitOnlyWhenResumed) {
  Parked s;
  // Manual reset, so the signal given during the suspension is still there when the thread goes
  // on.
  s.event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE t = CreateThread(nullptr, 0, WaitThenMark, &s, 0, nullptr);
  while (winapi::testing::BlockedWaits(s.event) == 0) SwitchToThread();
  // Returns the count from before, 0, as the thread was running. It is already blocked in its
  // wait, which the loop above made sure of.
  EXPECT_EQ(SuspendThread(t), 0u);
  SetEvent(s.event);
  // The event is set, yet the thread must neither end nor get past its wait while it is suspended.
  EXPECT_EQ(WaitForSingleObject(t, 30), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_FALSE(s.after.load());
  EXPECT_EQ(ResumeThread(t), 1u);
  ASSERT_EQ(WaitForSingleObject(t, kLong), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_TRUE(s.after.load());
  CloseHandle(t);
  CloseHandle(s.event);
}

TEST_F(KernelThreads, MutexAndSemaphoreExcludeUnderContention) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  // Two units for six threads, so at most two may be between the wait and the release at any time.
  HANDLE sem = CreateSemaphoreA(nullptr, 2, 2, nullptr);
  int counter = 0;
  std::atomic<int> inside{0}, most{0}, failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        if (WaitForSingleObject(m, kLong) != WAIT_OBJECT_0) ++failures;
        // A plain int that the mutex alone protects: 6 threads of 300 turns must give 1800.
        ++counter;
        ReleaseMutex(m);
        if (WaitForSingleObject(sem, kLong) != WAIT_OBJECT_0) ++failures;
        int now = ++inside;
        // Raises most to now unless it is already as high. When another thread changed it first,
        // the failed exchange reloads seen and the comparison is made again, so a higher value is
        // never overwritten.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Gives up the processor while inside, so that other threads get a chance to crowd in if
        // the semaphore let them.
        SwitchToThread();
        --inside;
        ReleaseSemaphore(sem, 1, nullptr);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(counter, 1800);
  EXPECT_LE(most.load(), 2);
  CloseHandle(m);
  CloseHandle(sem);
}

TEST_F(KernelThreads, WaitForAllTakesEverythingOrNothing) {
  // Four threads each need two neighbouring mutexes: taking one and waiting for the other would deadlock.
  HANDLE forks[4];
  for (auto& f : forks) f = CreateMutexA(nullptr, FALSE, nullptr);
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < 4; ++p)
    threads.emplace_back([&, p] {
      // The pairs form a ring: thread 0 needs mutexes 0 and 1, and thread 3 needs 3 and 0.
      HANDLE pair[2] = {forks[p], forks[(p + 1) % 4]};
      for (int i = 0; i < 200; ++i) {
        // Gets both mutexes at once or holds neither while it waits. A deadlock would run into
        // kLong and be counted as a failure.
        if (WaitForMultipleObjects(2, pair, TRUE, kLong) != WAIT_OBJECT_0) ++failures;
        ReleaseMutex(pair[0]);
        ReleaseMutex(pair[1]);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  for (auto& f : forks) CloseHandle(f);
}

}  // namespace
