// Message queues: order, filters, WM_QUIT, sending across threads, waits and timers.
#include <atomic>
#include <chrono>
#include <thread>

#include "user_fixture.h"

namespace {

using Messages = std::vector<MSG>;

// Reduces messages to their numbers in queue order, so one comparison checks kind, order and count
// together.
std::vector<UINT> Kinds(const Messages& list) {
  std::vector<UINT> kinds;
  for (const MSG& m : list) kinds.push_back(m.message);
  return kinds;
}

// A thread that owns one window and pumps its messages until WM_QUIT.
class WindowThread {
 public:
  // The window is created inside the thread because its messages go to the queue of the thread
  // that made it. The constructor returns only when the window exists, so a test can send to it at
  // once.
  WindowThread() {
    thread_ = std::thread([this] {
      HWND window = CreateWindowExA(0, "RecordingClass", "other", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                    nullptr, nullptr);
      // Stored before window_, which the constructor spins on. Once that loop ends, id() is valid
      // too; in the other order a caller could read 0.
      threadId_ = GetCurrentThreadId();
      window_ = window;
      MSG msg;
      while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
      // A window can be destroyed only by the thread that created it, so this stands after the
      // loop and not in the destructor.
      DestroyWindow(window);
    });
    while (!window_) std::this_thread::yield();
  }
  ~WindowThread() {
    // Must come before the join: GetMessageA returns 0 only for WM_QUIT, and without it the thread
    // would pump for ever and the join never return.
    PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_; }
  DWORD id() const { return threadId_; }

 private:
  // Declared before the two atomics but started in the constructor's body, when they are already
  // initialised. Starting it in the member initialiser would let the thread write to them too
  // early.
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<DWORD> threadId_{0};
};

class MessagesTest : public UserTest {};

TEST_F(MessagesTest, PostedMessagesComeOutInOrder) {
  HWND window = Make();
  Drain();
  for (UINT i = 1; i <= 3; ++i) ASSERT_TRUE(PostMessageA(window, WM_USER + i, i, 10 * i));
  Messages got = Drain();
  // Number, wParam and lParam differ in each message (1, 1, 10, then 2, 2, 20 and so on), so a
  // swap or mixed-up fields would show.
  ASSERT_EQ(got.size(), 3u);
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].message, WM_USER + i + 1);
    EXPECT_EQ(got[i].wParam, i + 1);
    EXPECT_EQ(got[i].lParam, static_cast<LPARAM>(10 * (i + 1)));
    EXPECT_EQ(got[i].hwnd, window);
  }
}

TEST_F(MessagesTest, RangesWindowsAndThreadMessagesFilter) {
  HWND a = Make("a");
  HWND b = Make("b");
  Drain();
  PostMessageA(a, WM_USER + 1, 0, 0);
  PostMessageA(b, WM_USER + 5, 0, 0);
  PostThreadMessageA(GetCurrentThreadId(), WM_APP + 1, 0, 0);
  PostMessageA(a, WM_APP + 2, 0, 0);
  MSG msg;
  // A range takes the first message inside it and leaves those before it.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 2, WM_USER + 10, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  // (HWND)-1 means thread messages only.
  ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP + 1u);
  EXPECT_EQ(msg.hwnd, nullptr);
  // WM_APP + 2 is still queued but belongs to window a, so the thread filter does not match it.
  EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
  // A window filter skips the other window's messages.
  PostMessageA(b, WM_USER + 6, 0, 0);
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 6u);
  EXPECT_FALSE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  // PM_NOREMOVE leaves the message where it was.
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 1u);
  // Just the two messages of window a are left, in posting order, and the peek above took neither.
  EXPECT_EQ(Kinds(Drain()), (std::vector<UINT>{WM_USER + 1, WM_APP + 2}));
}

TEST_F(MessagesTest, QuitComesAfterPostedMessagesAndEndsGetMessage) {
  HWND window = Make();
  Drain();
  // Posted first but seen last: the quit is held back until no posted message is left, so WM_USER
  // still gets through.
  PostQuitMessage(7);
  PostMessageA(window, WM_USER, 0, 0);
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  // The quit was used up by GetMessageA and is not reported twice.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessagesTest, BadWindowsAndThreadsAreRefused) {
  HWND window = Make();
  DestroyWindow(window);
  // Clears the error, so the code checked below must come from the failed post.
  SetLastError(0);
  EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
  MSG msg;
  // An error gives -1, not 0, which is why the pumping loops test for > 0 and not just for
  // non-zero.
  EXPECT_EQ(GetMessageA(&msg, window, 0, 0), -1);
}

TEST_F(MessagesTest, MessagesOfADestroyedWindowAreDropped) {
  HWND window = Make();
  HWND other = Make("other");
  Drain();
  PostMessageA(window, WM_USER, 0, 0);
  PostMessageA(other, WM_USER + 1, 0, 0);
  DestroyWindow(window);
  // Destroying a window takes its waiting messages with it and leaves those of other windows in
  // place.
  EXPECT_EQ(Kinds(Drain()), (std::vector<UINT>{WM_USER + 1}));
}

TEST_F(MessagesTest, SendOnTheSameThreadIsADirectCall) {
  HWND window = Make();
  Drain();
  // Empties the record of what creating the window sent, so that only the send below is found.
  Recorder::Get().Take();
  Recorder::Get().answered = WM_USER + 9;
  Recorder::Get().answer = 1234;
  EXPECT_EQ(SendMessageA(window, WM_USER + 9, 1, 2), 1234);
  auto seen = Recorder::Get().Take(WM_USER + 9);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, GetCurrentThreadId());
  // The send went straight to the procedure and left nothing in the queue.
  EXPECT_TRUE(Drain().empty());
}

TEST_F(MessagesTest, SendAcrossThreadsRunsOnTheWindowsThreadAndReturnsItsAnswer) {
  WindowThread other;
  Recorder::Get().Take();
  Recorder::Get().answered = WM_USER + 3;
  Recorder::Get().answer = 77;
  // This thread waits until the other one, inside GetMessageA, has run the procedure. The recorded
  // thread id shows where it ran.
  EXPECT_EQ(SendMessageA(other.window(), WM_USER + 3, 5, 6), 77);
  auto seen = Recorder::Get().Take(WM_USER + 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].thread, other.id());
  EXPECT_EQ(seen[0].wParam, 5u);
}

// The window thread's procedure sends back to a window of the waiting thread: the sender serves it.
LRESULT EchoProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The added 1 shows that the answer came through this outer call and not directly from the inner
  // one.
  if (message == WM_USER + 20) return SendMessageA(reinterpret_cast<HWND>(lParam), WM_USER + 21, wParam, 0) + 1;
  if (message == WM_USER + 21) return static_cast<LRESULT>(wParam) * 10;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(MessagesTest, ThreadsSendingToEachOtherDoNotLockUp) {
  WNDCLASSA cls{};
  cls.lpfnWndProc = EchoProc;
  cls.lpszClassName = "EchoClass";
  RegisterClassA(&cls);
  HWND mine = CreateWindowExA(0, "EchoClass", "mine", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  made_.push_back(mine);
  std::atomic<HWND> theirs{nullptr};
  std::atomic<DWORD> theirId{0};
  std::thread thread([&] {
    HWND window = CreateWindowExA(0, "EchoClass", "theirs", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    theirId = GetCurrentThreadId();
    theirs = window;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    DestroyWindow(window);
  });
  while (!theirs) std::this_thread::yield();
  // Traced: wParam 4 reaches the other thread, which sends WM_USER + 21 back to mine and gets 4 *
  // 10 = 40, then answers 41. This thread is itself waiting in SendMessageA, so it must serve sent
  // messages while it waits, or both threads would wait for ever.
  EXPECT_EQ(SendMessageA(theirs, WM_USER + 20, 4, reinterpret_cast<LPARAM>(mine)), 41);
  PostThreadMessageA(theirId, WM_QUIT, 0, 0);
  thread.join();
}

TEST_F(MessagesTest, NotifyAcrossThreadsDoesNotWait) {
  WindowThread other;
  Recorder::Get().Take();
  EXPECT_TRUE(SendNotifyMessageA(other.window(), WM_USER + 4, 0, 0));
  // The call returns before delivery, so the test polls for the record. It gives up after 2000
  // rounds of at least about a millisecond each, so a lost notification cannot hang it.
  for (int i = 0; i < 2000 && Recorder::Get().Take(WM_USER + 4).empty(); ++i) Sleep(1);
  // Delivered on the window's thread: a send afterwards finds it served already.
  Recorder::Get().answered = WM_USER + 5;
  Recorder::Get().answer = 1;
  EXPECT_EQ(SendMessageA(other.window(), WM_USER + 5, 0, 0), 1);
}

TEST_F(MessagesTest, AThreadThatEndsFailsItsPendingSends) {
  std::atomic<HWND> window{nullptr};
  std::atomic<bool> stop{false};
  std::thread thread([&] {
    window = CreateWindowExA(0, "RecordingClass", "quiet", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    while (!stop) std::this_thread::yield();  // never pumps
  });
  while (!window) std::this_thread::yield();
  // The main thread is about to block in SendMessageA and cannot set the flag itself. The 20 ms
  // give that send time to be waiting before the window's thread ends.
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
  });
  // Nobody ever runs the procedure. The end of the thread has to release the sender with 0.
  EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
  stopper.join();
  thread.join();
  // The thread never called DestroyWindow; its windows go when it ends.
  EXPECT_FALSE(IsWindow(window));
}

// What a thread does after its queue went (the main thread's atexit handlers, a thread_local object made before its
// first message) reaches the windows of other threads from a queue of its own, not the one freed with the thread's.
struct AtThreadsEnd {
  HWND window = nullptr;
  std::vector<BOOL>* results = nullptr;
  ~AtThreadsEnd() {
    // Each thread that uses the object has its own copy. Where no window was set, nothing is sent
    // at its end.
    if (!window) return;
    results->push_back(SendNotifyMessageA(window, WM_USER + 30, 0, 0));
    results->push_back(PostMessageA(window, WM_USER + 31, 0, 0));
    MSG msg;
    // Has to come out FALSE: the fresh queue of the ending thread holds nothing.
    results->push_back(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  }
};
thread_local AtThreadsEnd tAtThreadsEnd;

TEST_F(MessagesTest, CallsAfterTheThreadsQueueWentStillReachOtherThreadsWindows) {
  HWND window = Make();
  Drain();
  std::vector<BOOL> results;
  std::thread thread([&] {
    tAtThreadsEnd.results = &results;  // made before the thread's queue: it goes after it
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    // Set last, so the destructor acts only after the queue has been made. Thread-local objects go
    // in reverse order of their making, which puts this one after the queue.
    tAtThreadsEnd.window = window;
  });
  thread.join();
  // Reading here is free of races, as join returns only after the thread's local objects are
  // destroyed.
  EXPECT_EQ(results, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
  Recorder::Get().Take();
  // Only the posted message is retrieved. The notification goes straight to the procedure while
  // the queue is pumped, so it shows up in the Recorder instead.
  EXPECT_EQ(Kinds(Drain()), (std::vector<UINT>{WM_USER + 31}));
  EXPECT_EQ(Recorder::Get().Take(WM_USER + 30).size(), 1u) << "the notification is handed to the procedure";
}

TEST_F(MessagesTest, WaitMessageWakesForAPostFromAnotherThread) {
  HWND window = Make();
  Drain();
  std::thread poster([window] {
    // Gives the main thread time to be asleep in WaitMessage, so that the post has to wake it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    PostMessageA(window, WM_USER + 2, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  poster.join();
  EXPECT_EQ(Kinds(Drain()), (std::vector<UINT>{WM_USER + 2}));
}

TEST_F(MessagesTest, MsgWaitReturnsForObjectsForInputOfItsMaskAndTimesOut) {
  HWND window = Make();
  SetFocus(window);
  Drain();
  // Manual reset: the event stays signalled after a wait that succeeded, until ResetEvent.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
  SetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0));
  ResetEvent(event);
  // A posted message is not keyboard input.
  PostMessageA(window, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
  // Input is reported as WAIT_OBJECT_0 plus the number of handles, here 1. With no handles, as in
  // the QS_KEY call further down, it is WAIT_OBJECT_0 itself.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_POSTMESSAGE), WAIT_OBJECT_0 + 1);
  Drain();
  winapi::testing::HostMouse(5, 5, 0, false);  // no window is shown: nothing arrives
  keybd_event('K', 0, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_MOUSEMOVE), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_KEY), WAIT_OBJECT_0);
  keybd_event('K', 0, KEYEVENTF_KEYUP, 0);
  CloseHandle(event);
}

TEST_F(MessagesTest, TimersFireOnTheVirtualClockOncePerDueTime) {
  winapi::testing::UseVirtualClock(true, 1000);
  HWND window = Make();
  Drain();
  EXPECT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
  MSG msg;
  // Set at 1000 with a period of 100, the timer is due at 1100. At 1099 there is nothing yet, and
  // one more millisecond brings the message.
  winapi::testing::AdvanceClock(99);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  winapi::testing::AdvanceClock(1);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, window);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // Missed due times make one message, not a burst.
  winapi::testing::AdvanceClock(350);
  // The clock is now at 1450 and has passed 1200, 1300 and 1400, but a single message stands for
  // all three.
  EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_FALSE(KillTimer(window, 7));
  winapi::testing::AdvanceClock(500);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

std::atomic<int> gTimerCalls{0};
void CountingTimer(HWND, UINT message, UINT_PTR, DWORD) {
  if (message == WM_TIMER) ++gTimerCalls;
}

TEST_F(MessagesTest, ThreadTimersCallTheirProcedureThroughDispatch) {
  winapi::testing::UseVirtualClock(true, 0);
  gTimerCalls = 0;
  // Without a window the id passed in is not used. The system picks one, which KillTimer needs
  // later.
  const UINT_PTR id = SetTimer(nullptr, 0, 50, CountingTimer);
  ASSERT_NE(id, 0u);
  winapi::testing::AdvanceClock(50);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, id);
  // The message has no window, so dispatching it is what calls CountingTimer. Taking it from the
  // queue does not.
  DispatchMessageA(&msg);
  EXPECT_EQ(gTimerCalls, 1);
  KillTimer(nullptr, id);
}

TEST_F(MessagesTest, GetMessageWakesWhenAnotherThreadMovesTheVirtualClock) {
  winapi::testing::UseVirtualClock(true, 0);
  HWND window = Make();
  Drain();
  SetTimer(window, 1, 30, nullptr);
  std::thread mover([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Moving the clock must also wake threads that wait on it; otherwise GetMessageA would sleep
    // on past the due time.
    winapi::testing::AdvanceClock(30);
  });
  MSG msg;
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  mover.join();
  KillTimer(window, 1);
}

// A loop that polls an empty queue on the real clock gives the processor up between its polls (a game idling in a
// menu took a whole one), yet a message posted from another thread while it waits is taken by its next poll.
TEST_F(MessagesTest, AnIdlePollingLoopWaitsBetweenPollsAndTakesWhatArrives) {
  Drain();
  MSG msg{};
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) ASSERT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  // Each poll after the first waits its 4 ms: at least most of them have passed.
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(150));
  // Read here and captured, because inside the lambda the call would give the id of the poster
  // thread.
  const DWORD self = GetCurrentThreadId();
  std::thread poster([self] { PostThreadMessageA(self, WM_APP + 3, 7, 0); });
  bool got = false;
  // The loop is bounded, so a lost message fails the test and does not hang it.
  for (int i = 0; i < 100000 && !got; ++i) got = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  // Joined before the ASSERT, which returns from the test on failure. Destroying a thread that is
  // still joinable would end the whole program.
  poster.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP + 3));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(MessagesTest, PaintComesAfterPostedMessagesUntilTheWindowIsValidated) {
  HWND window = Make();
  Drain();
  ShowWindow(window, SW_SHOW);
  // Posted after ShowWindow made a paint necessary, yet it comes out first: WM_PAINT is made only
  // when nothing posted is waiting.
  PostMessageA(window, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  Recorder::Get().Take();
  DispatchMessageA(&msg);  // DefWindowProcA paints: BeginPaint erases first
  EXPECT_EQ(Recorder::Get().Take(WM_ERASEBKGND).size(), 1u);
  // Painting validated the window, so no further WM_PAINT is made.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
}

TEST_F(MessagesTest, PostedKeyDownCarriesItsCharacterOnce) {
  HWND window = Make();
  Drain();
  // Repeat count 1 in the low bits and scan code 0x1E, the A key, from bit 16.
  const LPARAM flags = 1 | (0x1E << 16);
  PostMessageA(window, WM_KEYDOWN, 'A', flags);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
  TranslateMessage(&msg);  // the character is already queued; no second one
  Messages rest = Drain();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_CHAR));
  EXPECT_EQ(rest[0].wParam, static_cast<WPARAM>('a'));
  // Keys without a character travel alone.
  PostMessageA(window, WM_KEYDOWN, VK_LEFT, 1 | (0x4B << 16) | (1 << 24));
  EXPECT_EQ(Kinds(Drain()), (std::vector<UINT>{WM_KEYDOWN}));
}

// A window thread translates a key and hands both messages on with PostMessageA, as a forwarding
// procedure does: the receiver gets exactly one character.
HWND gForwardTo = nullptr;
LRESULT ForwardProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN || message == WM_CHAR) {
    // A posted WM_KEYDOWN can bring its own character, as the test above shows, and here the
    // WM_CHAR is posted as well. The receiver must still end up with one, not two.
    PostMessageA(gForwardTo, message, wParam, lParam);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(MessagesTest, ForwardingATranslatedKeyGivesOneCharacter) {
  HWND receiver = Make("receiver");
  Drain();
  // Set before the thread starts, so ForwardProc never sees it null or half changed.
  gForwardTo = receiver;
  WNDCLASSA cls{};
  cls.lpfnWndProc = ForwardProc;
  cls.lpszClassName = "ForwardClass";
  RegisterClassA(&cls);
  std::atomic<bool> done{false};
  std::atomic<DWORD> id{0};
  std::thread thread([&] {
    HWND window = CreateWindowExA(0, "ForwardClass", "fwd", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Gives this thread's window the focus, so that the two keybd_event calls below reach it and
    // not the receiver.
    SetFocus(window);
    id = GetCurrentThreadId();
    keybd_event(VK_ESCAPE, 0, 0, 0);
    keybd_event(VK_ESCAPE, 0, KEYEVENTF_KEYUP, 0);
    MSG msg;
    // The WM_CHAR made by TranslateMessage is queued before the next peek, so the loop does not
    // end until it has been forwarded too.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    DestroyWindow(window);
    done = true;
  });
  thread.join();
  Messages got = Drain(receiver);
  // The release of Escape was not forwarded, so it must not appear here.
  EXPECT_EQ(Kinds(got), (std::vector<UINT>{WM_KEYDOWN, WM_CHAR}));
  // The EXPECT above does not stop the test, so the size is checked before the second element is
  // read.
  if (got.size() == 2) {
    EXPECT_EQ(got[1].wParam, 0x1Bu);
  }
}

}  // namespace

namespace {

class VirtualWaitTest : public UserTest {};

TEST_F(VirtualWaitTest, AThreadWaitingForItsTimerMakesVirtualTimePass) {
  // Starting at 0 makes ClockNow read as the time passed.
  winapi::testing::UseVirtualClock(true, 0);
  winapi::testing::SetVirtualWaitGrace(1);
  HWND window = Make();
  Drain();
  SetTimer(window, 3, 250, nullptr);
  MSG msg;
  // No thread calls AdvanceClock here. The wait itself must carry the clock to the timer's due
  // time, and no further than 250.
  ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(winapi::testing::ClockNow(), 250u);
  KillTimer(window, 3);
  // A timed wait for input ends at its deadline on the virtual clock.
  EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_KEY), static_cast<DWORD>(WAIT_TIMEOUT));
  // The wait began at 250 and lasts 1000, so it ends at exactly 1250.
  EXPECT_EQ(winapi::testing::ClockNow(), 1250u);
}

}  // namespace
