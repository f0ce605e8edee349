// The clock's wait routine for condition-variable waits of other parts, and its scheduler.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/watchdog.h"
#include "winapi/kernel/clock.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

class Clock : public ::testing::Test {
 protected:
  void TearDown() override { winapi::testing::Reset(); }
  std::mutex lock;
  std::condition_variable cv;
  bool flag = false;
  void Raise() {
    std::lock_guard guard(lock);
    flag = true;
    cv.notify_all();
  }
};

TEST_F(Clock, WaitForOnTheVirtualClockRunsTimersUntilReady) {
  winapi::testing::UseVirtualClock(true, 0);
  winapi::testing::SetVirtualWaitGrace(0);
  winapi::clock::Schedule(100, [this] { Raise(); });
  std::unique_lock lk(lock);
  EXPECT_TRUE(winapi::clock::WaitFor(lk, cv, 300, [&] { return flag; }));
  EXPECT_EQ(winapi::clock::Now(), 100u) << "stopped at the task that made it ready";
  flag = false;
  EXPECT_FALSE(winapi::clock::WaitFor(lk, cv, 300, [&] { return flag; }));
  EXPECT_EQ(winapi::clock::Now(), 400u);
  EXPECT_FALSE(winapi::clock::WaitFor(lk, cv, 0, [&] { return flag; }));
  EXPECT_EQ(winapi::clock::Now(), 400u);
}

TEST_F(Clock, WaitForOnRealTime) {
  std::unique_lock lk(lock);
  EXPECT_FALSE(winapi::clock::WaitFor(lk, cv, 10, [&] { return flag; }));
  std::thread raiser([this] { Raise(); });
  EXPECT_TRUE(winapi::clock::WaitFor(lk, cv, INFINITE, [&] { return flag; }));
  lk.unlock();
  raiser.join();
}

TEST_F(Clock, CancelledTasksDoNotRun) {
  winapi::testing::UseVirtualClock(true, 0);
  std::atomic<int> ran{0};
  auto a = winapi::clock::Schedule(10, [&] { ran += 1; });
  winapi::clock::Schedule(20, [&] { ran += 10; });
  EXPECT_TRUE(winapi::clock::Cancel(a, true));
  EXPECT_FALSE(winapi::clock::Cancel(a, true)) << "already gone";
  winapi::testing::AdvanceClock(50);
  EXPECT_EQ(ran.load(), 10);
  EXPECT_FALSE(winapi::clock::OnDispatchThread());
  std::atomic<bool> onDispatch{false};
  winapi::clock::Schedule(60, [&] { onDispatch = winapi::clock::OnDispatchThread(); });
  winapi::testing::AdvanceClock(10);
  EXPECT_TRUE(onDispatch.load());
}

TEST_F(Clock, SwitchingClocksKeepsTheTimeLeft) {
  winapi::testing::UseVirtualClock(true, 1000);
  std::atomic<int> ran{0};
  winapi::clock::Schedule(1050, [&] { ++ran; });
  winapi::testing::UseVirtualClock(true, 0);
  winapi::testing::AdvanceClock(49);
  EXPECT_EQ(ran.load(), 0);
  winapi::testing::AdvanceClock(1);
  EXPECT_EQ(ran.load(), 1);
  winapi::testing::AdvanceClock(5000);  // real time is untouched by advances when the clock is real
  winapi::testing::UseVirtualClock(false);
  DWORD before = GetTickCount();
  winapi::testing::AdvanceClock(100000);
  EXPECT_LT(GetTickCount() - before, 100000u);
}

// A fast real clock: waits and timers end on the clock's time, in less real time, and the clock never runs back
// when its pace changes.
TEST_F(Clock, AFastRealClockEndsWaitsAndTimersSoonerInRealTime) {
  winapi::testing::SetClockRate(64);
  EXPECT_EQ(winapi::testing::ClockRate(), 64u);
  std::atomic<DWORD> firedAt{0};
  const DWORD start = GetTickCount();
  const auto realStart = std::chrono::steady_clock::now();
  winapi::clock::Schedule(winapi::clock::Now() + 8000, [&] { firedAt = GetTickCount(); });
  Sleep(16000);
  const auto real = std::chrono::steady_clock::now() - realStart;
  EXPECT_GE(GetTickCount() - start, 16000u);
  EXPECT_GE(firedAt.load() - start, 8000u);
  EXPECT_LT(real, std::chrono::milliseconds(16000)) << "slept on the real clock's own pace";
  std::unique_lock lk(lock);
  const DWORD beforeWait = GetTickCount();
  EXPECT_FALSE(winapi::clock::WaitFor(lk, cv, 6400, [&] { return flag; }));
  EXPECT_GE(GetTickCount() - beforeWait, 6400u);
  lk.unlock();
  LARGE_INTEGER counter{};
  QueryPerformanceCounter(&counter);
  const DWORD beforeSlow = GetTickCount();
  winapi::testing::SetClockRate(1);
  EXPECT_GE(GetTickCount(), beforeSlow);
  LARGE_INTEGER later{};
  QueryPerformanceCounter(&later);
  EXPECT_GE(later.QuadPart, counter.QuadPart);
}

// A wait and a task due on a slow real clock, when the clock is made fast meanwhile, end on the clock's time at the
// new pace: neither sleeps out the real span the old pace gave.
TEST_F(Clock, AWaitAndATaskReckonTheirRealTimeAgainWhenThePaceChanges) {
  winapi::testing::SetClockRate(1);
  const uint64_t start = winapi::clock::Now();
  std::atomic<uint64_t> firedAt{0};
  winapi::clock::Schedule(start + 4000, [&] { firedAt = winapi::clock::Now(); });
  std::atomic<uint64_t> wokeAt{0};
  std::thread waiter([&] {
    std::unique_lock lk(lock);
    EXPECT_FALSE(winapi::clock::WaitFor(lk, cv, 4000, [&] { return flag; }));
    wokeAt = winapi::clock::Now();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  winapi::testing::SetClockRate(8);
  waiter.join();
  while (firedAt.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // At the old pace each would have ended 4 real seconds on, when the clock read 30 seconds on.
  EXPECT_GE(wokeAt.load(), start + 4000);
  EXPECT_LT(wokeAt.load(), start + 12000);
  EXPECT_GE(firedAt.load(), start + 4000);
  EXPECT_LT(firedAt.load(), start + 12000);
}

// With a task ten minutes away at the head of the queue the dispatch thread sleeps until then: each task added
// before it must wake it, whatever the pace of the clock meanwhile, or the test hangs until the watchdog ends it.
TEST_F(Clock, EveryTaskAddedBeforeTheNextDueOneRunsSoonWhateverThePace) {
  const winapi::clock::TaskId far = winapi::clock::Schedule(winapi::clock::Now() + 600000, [] {});
  constexpr int kTasks = 600;
  std::atomic<int> ran{0};
  {
    Watchdog dog("tasks added before the next due one");
    for (int i = 0; i < kTasks; ++i) {
      if (i % 100 == 0) winapi::testing::SetClockRate(i % 200 ? 16 : 1);
      // Alone in front of the far task, or with a few others due at about the same time.
      if (i % 4 == 0)
        while (ran.load() < i) std::this_thread::yield();
      winapi::clock::Schedule(winapi::clock::Now() + 1 + i % 3, [&] { ++ran; });
    }
    while (ran.load() < kTasks) std::this_thread::yield();
  }
  EXPECT_EQ(ran.load(), kTasks);
  EXPECT_TRUE(winapi::clock::Cancel(far, true)) << "the far task is still waiting for its time";
}

TEST_F(Clock, AForkedChildRunsTimersOnItsOwnThread) {
  GTEST_FLAG_SET(death_test_style, "fast");  // fork without exec: the parent's timer thread is not there
  winapi::testing::UseVirtualClock(true, 0);
  std::atomic<int> ran{0};
  winapi::clock::Schedule(5, [&] { ++ran; });
  winapi::testing::AdvanceClock(10);  // the dispatch thread runs in the parent
  ASSERT_EQ(ran.load(), 1);
  EXPECT_EXIT(
      {
        winapi::clock::Schedule(20, [&] { ran = 7; });
        winapi::testing::AdvanceClock(20);
        // No exit routines: the leak check would look for the parent's threads, which the child does not have.
        std::_Exit(ran.load());
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
