/*
 * Tests the timer and what hangs on it: tick counts, callbacks, system tasks, tick waits, the
 * audio and secondary timers, threads and events. The fixture switches to a virtual clock, so a
 * test decides when time passes, usually through StepTick. Callbacks run on other threads in real
 * time, so their effects are awaited with Eventually before they are compared. Abort messages are
 * either caught by CatchAbort or collected in filtered by a filter hook that lets the call return.
 * The fixture's teardown stops the timers and clears callbacks and hooks, because that state is
 * global.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fixture.h"
#include "platformlib/core/queue.h"
#include "platformlib/core/timer.h"

using platformtest::CatchAbort;

namespace {

// Waits in real time (bounded) for a condition that another thread makes true.
template <typename Condition>
bool Eventually(Condition condition) {
  // The steady clock is independent of the virtual one, so this limit still runs out when virtual
  // time stands still.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

// Moves the virtual clock until the timer fires once, then waits for the timer thread to count the tick.
void StepTick() {
  // Both values must be read before the clock moves; otherwise a tick that arrives quickly would
  // be missed and the waits below would fail.
  const uint32_t due = timerduetime();
  const uint32_t ticks = gettimerticks();
  // Goes one millisecond at a time and stops at the first change of the due time, so that two
  // ticks never pass in one step. The bound of 1000 keeps a stopped timer from looping forever.
  for (int ms = 0; ms < 1000 && timerduetime() == due; ++ms) winapi::testing::AdvanceClock(1);
  ASSERT_NE(timerduetime(), due) << "the timer did not fire";
  // Firing and counting happen on different threads, so a new due time does not yet mean a new
  // tick count.
  ASSERT_TRUE(Eventually([&] { return gettimerticks() != ticks; })) << "the timer thread did not count the tick";
}

std::string filtered;
// Returning 0 lets the failing function carry on and return, so a test can check both its message
// and its result.
int keeptext(const char* text) {
  filtered += text;
  return 0;
}

class TimerTest : public platformtest::PlatformTest {
 protected:
  void SetUp() override {
    platformtest::PlatformTest::SetUp();
    winapi::testing::UseVirtualClock(true, 5000);
    filtered.clear();
  }
  void TearDown() override {
    // Tests may end early on a failed assertion with timers or callbacks still active, so all of
    // them are shut down here and not only in the tests.
    stoptimer();
    setaudiomessagethread(nullptr);
    stopsecondarytimer();
    cleartimers();
    surfacelockedhook = nullptr;
    platformtest::PlatformTest::TearDown();
  }
};

// A period at 60 per second is 16 2/3 ms. The accumulator carries the fraction between calls,
// giving due times 16, 33, 50, 66, 83 and 100, so whole milliseconds never drift from the true
// rate.
TEST(TimerSchedule, SixtyPerSecondAdvancesSixteenSeventeenSeventeen) {
  uint32_t accumulator = 0, due = 0;
  std::vector<uint32_t> steps;
  for (int i = 0; i < 6; ++i) {
    uint32_t next = timerschedulestep(&accumulator, timerperiod(60), due);
    steps.push_back(next - due);
    due = next;
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{16, 17, 17, 16, 17, 17}));
  // Rates that divide a second keep whole periods; the average holds over a second for the others.
  struct Case {
    int rate;
    uint32_t firststep;
  };
  for (Case c : {Case{100, 10}, Case{120, 8}, Case{70, 14}, Case{1, 1000}}) {
    accumulator = 0;
    due = 0;
    EXPECT_EQ(timerschedulestep(&accumulator, timerperiod(c.rate), 0), c.firststep) << c.rate;
    accumulator = 0;
    // Ten seconds' worth of steps must end within 1 ms of 10000. At 70 per second, 14 ms each
    // without the carried fraction would reach only 9800.
    for (int i = 0; i < c.rate * 10; ++i) due = timerschedulestep(&accumulator, timerperiod(c.rate), due);
    EXPECT_NEAR(due, 10000.0, 1.0) << c.rate;
  }
}

TEST_F(TimerTest, RateZeroRunsAtOneHundred) {
  EXPECT_EQ(timerrateordefault(), 100);
  EXPECT_EQ(inittimer(0), 100);
  EXPECT_EQ(timerrate(), 100);
  EXPECT_EQ(timerrunning, 100);
  // The abort hook is set only while the timer runs, so that an abort can empty the callback
  // slots.
  EXPECT_EQ(aborttimerhook, cleartimers);
  stoptimer();
  EXPECT_EQ(timerrate(), 0);
  EXPECT_EQ(timerrunning, 0);
  EXPECT_EQ(aborttimerhook, nullptr);
}

TEST_F(TimerTest, BadRateAbortsAndFallsBackToOneHundred) {
  abortfilterhook = keeptext;
  // Two kinds of bad rate: 20000 is reported and replaced by 100, while 2000 is reported and
  // leaves no timer running.
  EXPECT_EQ(inittimer(20000), 100);
  EXPECT_EQ(filtered, "inittimer - BAD TIMER FREQUENCY SPECIFIED 20000\n");
  filtered.clear();
  EXPECT_EQ(inittimer(2000), 0);  // below a millisecond per tick
  EXPECT_EQ(filtered, "inittimer - MULTIMEDIA TIMER CANNOT SUPPORT THIS FREQUENCY.\n");
}

TEST_F(TimerTest, PlatformFailuresStopTheTimer) {
  struct Case {
    const char* call;
    const char* text;
  };
  const Case cases[] = {
      {"timeGetDevCaps", "inittimer - MULTIMEDIA TIMER NOT FOUND.\n"},
      {"CreateThread", "inittimer - FAILED TO CREATE TIMER THREAD.\n"},
      {"timeBeginPeriod", "inittimer - FAILED TO INITIALIZE MULTIMEDIA TIMER.\n"},
      {"timeSetEvent", "inittimer - FAILED TO INITIALIZE WINDOWS MULTIMEDIA TIMER, TRY RE-RUNNING.\n"},
  };
  abortfilterhook = keeptext;
  for (const Case& c : cases) {
    filtered.clear();
    // Makes one platform call fail per round. Whatever inittimer had set up by then must be
    // undone, as the rate has to read 0 and the final start must succeed.
    winapi::testing::FailCall(c.call, 1);
    EXPECT_EQ(inittimer(100), 0) << c.call;
    EXPECT_EQ(filtered, c.text) << c.call;
    EXPECT_EQ(timerrate(), 0) << c.call;
    winapi::testing::ClearFailures();
  }
  EXPECT_EQ(inittimer(100), 100);  // and it starts again afterwards
}

std::atomic<int> callbackcalls{0};
void countcall() { ++callbackcalls; }
// Each N makes a separate function. Adding the same function twice takes no second slot, so
// filling the list needs distinct ones.
template <int N>
void slotcall() {}

// Guards seenticks, which the callback appends to on another thread while the test reads it;
// SeenTicks() therefore returns a copy.
std::mutex seenmutex;
std::vector<uint32_t> seenticks;
void recordtick() {
  std::lock_guard<std::mutex> guard(seenmutex);
  seenticks.push_back(gettimerticks());
}
std::vector<uint32_t> SeenTicks() {
  std::lock_guard<std::mutex> guard(seenmutex);
  return seenticks;
}

TEST_F(TimerTest, TicksAndCallbacksFollowTheClock) {
  ASSERT_EQ(inittimer(100), 100);
  seenticks.clear();
  addtimer(recordtick);
  addtimer(recordtick);  // already listed: no second slot
  const uint32_t ticks = gettimerticks(), waitcount = gettick();
  for (int i = 0; i < 5; ++i) StepTick();
  EXPECT_EQ(gettimerticks() - ticks, 5u);
  EXPECT_EQ(gettick() - waitcount, 5u);
  // Each tick calls the callback once, in tick order (the first tick may have been counted before it was added).
  std::vector<uint32_t> expected{ticks + 1, ticks + 2, ticks + 3, ticks + 4, ticks + 5};
  // The size is tested first so that back() is never called on an empty list.
  ASSERT_TRUE(Eventually([&] { return SeenTicks().size() >= 5 && SeenTicks().back() == ticks + 5; }));
  std::vector<uint32_t> seen = SeenTicks();
  // A sixth entry means the callback was added while the starting tick was still being handled, so
  // that entry must carry the starting count.
  if (seen.size() == 6) {
    EXPECT_EQ(seen.front(), ticks);
    seen.erase(seen.begin());
  }
  EXPECT_EQ(seen, expected);
  removetimer(recordtick);
  StepTick();
  StepTick();
  // Two ticks passed after the removal, so a callback still listed would have recorded ticks + 6
  // or later.
  EXPECT_EQ(SeenTicks().back(), ticks + 5);
  EXPECT_EQ(timerslips(), 0u);
}

TEST_F(TimerTest, NinthTimerCallbackAborts) {
  void (*calls[])() = {slotcall<0>, slotcall<1>, slotcall<2>, slotcall<3>, slotcall<4>,
                       slotcall<5>, slotcall<6>, slotcall<7>, slotcall<8>};
  // Fills all eight slots without an abort, which leaves the ninth as the one refused.
  for (int i = 0; i < 8; ++i) addtimer(calls[i]);
  auto abort = CatchAbort([&] { addtimer(calls[8]); });
  EXPECT_TRUE(abort.ended);
  EXPECT_EQ(abort.text.rfind("addtimer - LIST FULL\n", 0), 0u);
  cleartimers();
  addtimer(calls[8]);  // room again
}

TEST_F(TimerTest, DueTimesAdvanceSixteenSeventeenSeventeenAtSixty) {
  const uint32_t start = winapi::testing::ClockNow();
  ASSERT_EQ(inittimer(60), 60);
  // inittimer schedules once itself and waits for the first tick: two steps are behind us.
  std::vector<uint32_t> steps{16, 17};
  // 16 + 17 = 33 ms after the start, the due time following the first tick.
  EXPECT_EQ(timerduetime(), start + 33);
  for (int i = 0; i < 4; ++i) {
    uint32_t due = timerduetime();
    StepTick();
    steps.push_back(timerduetime() - due);
  }
  EXPECT_EQ(steps, (std::vector<uint32_t>{16, 17, 17, 16, 17, 17}));
}

TEST_F(TimerTest, EighteenPointTwoCountFollowsElapsedTime) {
  ASSERT_EQ(inittimer(100), 100);
  const uint32_t before = get182count();
  const uint32_t start = winapi::testing::ClockNow();
  for (int i = 0; i < 100; ++i) StepTick();
  const uint32_t elapsed = winapi::testing::ClockNow() - start;
  const uint32_t counted = get182count() - before;
  // 1193 / 65536 per millisecond: about 18.2 a second.
  EXPECT_GE(elapsed, 990u);
  // The margins allow for one 10 ms tick either way and for rounding. With 1000 ms elapsed, 1010 *
  // 1193 / 65536 gives 18, so at most 19 is accepted, and the line below accepts no less than 17.
  EXPECT_LE(counted, (elapsed + 10) * 1193 / 65536 + 1);
  EXPECT_GE(counted + 1, (elapsed - 10) * 1193 / 65536);
}

TEST_F(TimerTest, AbortEmptiesTheTimerSlots) {
  ASSERT_EQ(inittimer(100), 100);
  seenticks.clear();
  addtimer(recordtick);
  StepTick();
  const uint32_t before = gettimerticks();
  // Waits until the callback has recorded the latest tick; otherwise the abort could empty the
  // slots first and the final comparison would fail.
  ASSERT_TRUE(Eventually([&] { return !SeenTicks().empty() && SeenTicks().back() == before; }));
  auto abort = CatchAbort([] { abortmessage("stop\n"); });
  EXPECT_TRUE(abort.ended);
  // StepTick still succeeds after the abort, so the timer goes on counting and only the callbacks
  // are gone.
  StepTick();
  StepTick();
  EXPECT_EQ(SeenTicks().back(), before);
}

std::atomic<int> taskruns{0};
int countingtask() {
  ++taskruns;
  return 4;
}
// Removes its own entry while runsystemtasks is in the middle of calling it.
int selfremovingtask() {
  removesystemtask(selfremovingtask);
  return 1;
}
template <int N>
int slottask() {
  return 0;
}

TEST_F(TimerTest, SystemTasksRunByPeriod) {
  ASSERT_EQ(inittimer(100), 100);
  taskruns = 0;
  runsystemtasks();
  // Period 10 with delay 0: it runs at the next tick, stays idle for nine ticks and runs again on
  // the tenth.
  ASSERT_EQ(addsystemtask(countingtask, 10, 0), 1);
  StepTick();
  EXPECT_EQ(runsystemtasks(), 4);
  EXPECT_EQ(taskruns, 1);
  EXPECT_EQ(runsystemtasks(), 0);  // same tick: nothing runs
  EXPECT_EQ(taskruns, 1);
  for (int i = 0; i < 9; ++i) {
    StepTick();
    runsystemtasks();
  }
  EXPECT_EQ(taskruns, 1);
  StepTick();
  runsystemtasks();
  EXPECT_EQ(taskruns, 2);
  // Adding it again changes its period and next due tick in the same slot.
  addsystemtask(countingtask, 1, 2);
  // With the new delay of 2 the first tick passes without a run, the second runs the task, and
  // period 1 then runs it on the tick after.
  StepTick();
  runsystemtasks();
  EXPECT_EQ(taskruns, 2);
  StepTick();
  runsystemtasks();
  EXPECT_EQ(taskruns, 3);
  StepTick();
  runsystemtasks();
  EXPECT_EQ(taskruns, 4);
  EXPECT_EQ(removesystemtask(countingtask), 1);
  EXPECT_EQ(removesystemtask(countingtask), 0);
}

TEST_F(TimerTest, TaskMayRemoveItselfAndTheSeventeenthAborts) {
  ASSERT_EQ(inittimer(100), 100);
  addsystemtask(selfremovingtask, 1, 0);
  StepTick();
  // The task's return value still arrives although it removed itself; on the next tick nothing is
  // left to run.
  EXPECT_EQ(runsystemtasks(), 1);
  StepTick();
  EXPECT_EQ(runsystemtasks(), 0);

  SystemTaskCallback tasks[] = {slottask<0>,  slottask<1>,  slottask<2>,  slottask<3>,  slottask<4>,  slottask<5>,
                                slottask<6>,  slottask<7>,  slottask<8>,  slottask<9>,  slottask<10>, slottask<11>,
                                slottask<12>, slottask<13>, slottask<14>, slottask<15>, slottask<16>};
  for (int i = 0; i < 16; ++i) ASSERT_EQ(addsystemtask(tasks[i], 5), 1);
  auto abort = CatchAbort([&] { addsystemtask(tasks[16], 5); });
  EXPECT_TRUE(abort.ended);
  EXPECT_EQ(abort.text.rfind("addsystemtask - LIST FULL\n", 0), 0u);
  // Frees the sixteen slots for later tests. The seventeenth was never added, so removing it has
  // no effect.
  for (auto task : tasks) removesystemtask(task);
}

TEST_F(TimerTest, TickWaitsRunUntilTheirTicksHavePassed) {
  ASSERT_EQ(inittimer(100), 100);
  const uint32_t start = gettick();
  // The test does not step the clock here, so ticks have to come while the wait itself is running.
  waitticks(3);
  EXPECT_GE(gettick() - start, 3u);
  settickdeadline(2);
  EXPECT_EQ(tickdeadlinereached(), 0);
  waittickdeadline();
  EXPECT_EQ(tickdeadlinereached(), 1);
  resetticks();
  // One tick may be counted between the reset and the read, so 1 is accepted as well as 0.
  EXPECT_LE(gettick(), 1u);
}

TEST_F(TimerTest, AudioThreadRunsOncePerTickUntilStopped) {
  ASSERT_EQ(inittimer(100), 100);
  callbackcalls = 0;
  setaudiomessagethread(countcall);
  // The first pass comes without any StepTick, so the thread does not need a new tick to begin.
  ASSERT_TRUE(Eventually([] { return callbackcalls.load() >= 1; }));
  StepTick();
  StepTick();
  // Only one more pass is required for two ticks, since the thread may cover both in a single
  // pass.
  EXPECT_TRUE(Eventually([] { return callbackcalls.load() >= 2; }));
  setaudiomessagethread(nullptr);
  // Read after the stop call has returned, so the comparison below holds only if no pass is still
  // under way by then.
  const int stopped = callbackcalls;
  StepTick();
  EXPECT_EQ(callbackcalls, stopped);
}

// On the real clock the audio thread does not hang on the timer's ticks alone: ticks that do not come (the timer
// stopped here; held up elsewhere) still leave it a pass every few hundredths of a second.
TEST_F(TimerTest, OnTheRealClockTheAudioThreadRunsWithoutTicks) {
  // No inittimer call is made here, so any pass the thread makes comes from its own waiting and
  // not from a tick.
  winapi::testing::UseVirtualClock(false);
  callbackcalls = 0;
  setaudiomessagethread(countcall);
  EXPECT_TRUE(Eventually([] { return callbackcalls.load() >= 5; })) << callbackcalls.load() << " passes";
  setaudiomessagethread(nullptr);
}

TEST_F(TimerTest, SecondaryTimerRunsWhileItHasCallbacks) {
  ASSERT_EQ(inittimer(100), 100);
  callbackcalls = 0;
  EXPECT_EQ(addsecondarytimer(countcall), 1);
  StepTick();
  EXPECT_TRUE(Eventually([] { return callbackcalls.load() >= 1; }));
  EXPECT_EQ(removesecondarytimer(countcall), 1);
  EXPECT_EQ(removesecondarytimer(countcall), 0);
  // The count is taken once the callback is removed; a later tick must not raise it.
  const int stopped = callbackcalls;
  StepTick();
  EXPECT_EQ(callbackcalls, stopped);
}

std::atomic<int> threadran{0};
std::atomic<int> threadsawitself{0};
// Global so that the thread's body can compare itself with its own record.
ThreadRecord worker{};
void workerbody() {
  // A null record stands for the main thread, so the worker must match its own record and not
  // null.
  threadsawitself = isthread(&worker) && !isthread(nullptr);
  swapthreadslot(77);
  threadran = 1;
}

TEST_F(TimerTest, ThreadsRecordsAndSlots) {
  initmainthread();
  EXPECT_TRUE(isthread(nullptr));
  EXPECT_TRUE(isthread(THREAD_SELF));
  threadran = 0;
  swapthreadslot(5);
  ASSERT_EQ(createthread(workerbody, 0, THREADLEVEL_ABOVENORMAL, &worker), 1);
  EXPECT_NE(worker.handle, nullptr);
  EXPECT_EQ(worker.priority, THREADLEVEL_ABOVENORMAL);
  EXPECT_NE(worker.threadid, 0u);
  EXPECT_FALSE(isthread(&worker));
  // The body sets its flags before it ends, so waiting for the thread makes them ready to check.
  EXPECT_EQ(WaitForSingleObject(worker.handle, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(threadran, 1);
  EXPECT_EQ(threadsawitself, 1);
  // The swap returns the previous value. It is still 5 although the worker stored 77, because each
  // thread has its own slot.
  EXPECT_EQ(swapthreadslot(0), 5u);  // the worker's slot was its own
  CloseHandle(worker.handle);
  EXPECT_EQ(setthreadpriority(nullptr, THREADLEVEL_NORMAL), 1);
}

TEST_F(TimerTest, EventsWithoutWaiting) {
  HANDLE manual = createmanualevent();
  HANDLE automatic = createautoevent();
  // Testing does not wait. A manual event stays set through repeated tests until it is reset,
  // while an automatic one is used up by the first successful test.
  EXPECT_EQ(testevent(manual), 0);
  setevent(manual);
  EXPECT_EQ(testevent(manual), 1);
  EXPECT_EQ(testevent(manual), 1);
  resetevent(manual);
  EXPECT_EQ(testevent(manual), 0);
  setevent(automatic);
  EXPECT_EQ(testevent(automatic), 1);
  EXPECT_EQ(testevent(automatic), 0);
  HANDLE both[] = {manual, automatic};
  setevent(automatic);
  // The result is the handle that was set, not an index. The wait also uses up the automatic
  // event, so the same call then finds nothing and returns null.
  EXPECT_EQ(waitanyevent(2, both, 0), automatic);
  EXPECT_EQ(waitanyevent(2, both, 0), nullptr);
  EXPECT_EQ(waitevent(nullptr), 0);
  closeevent(manual);
  setandcloseevent(automatic);
}

TEST_F(TimerTest, LockedSurfaceRefusesThreadsAndLockSensitiveCalls) {
  initmainthread();
  // The hook tells the library whether a surface is locked. With 1, both creating a thread and the
  // lock check must abort.
  surfacelockedhook = [] { return 1; };
  auto abort = CatchAbort([] { createthread(workerbody, 0, 0, nullptr); });
  EXPECT_EQ(abort.text.rfind("createthread - UNLOCK DDRAW SURFACE BEFORE CALLING.\n", 0), 0u);
  abort = CatchAbort([] { checknotlocked("keyticks"); });
  EXPECT_EQ(abort.text.rfind("keyticks - DO NOT CALL WITH SURFACE LOCKED\n", 0), 0u);
  // The caller's name appears twice, at the start of the message and again in this later part.
  EXPECT_NE(abort.text.find("FUNCTION keyticks"), std::string::npos);
  surfacelockedhook = [] { return 0; };
  EXPECT_EQ(checknotlocked("keyticks"), 1);
}

TEST_F(TimerTest, ExitProgramEndsWithSuccess) {
  auto result = CatchAbort([] { exitprogram(); });
  EXPECT_TRUE(result.ended);
  // CatchAbort also catches an ordinary exit; code 0 with no boxes sets it apart from an error.
  EXPECT_EQ(result.exitcode, 0u);
  EXPECT_EQ(result.boxes, 0);
}

}  // namespace
