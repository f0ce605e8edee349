// Error texts, the mapping of system errors and the error box.
#include "framework/core/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/core/services.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

TEST(ErrorsTest, SystemErrorsMapToCodes) {
  struct {
    DWORD system;
    int code;
  } cases[] = {{0, 0},      {2, 7},     {3, 7},     {6, 4},     {8, 2},         {14, 2},   {15, 8},
               {20, 8},     {53, 8},    {55, 8},    {39, 10},   {112, 10},      {52, 11},  {80, 11},
               {183, 11},   {157, 3},   {5, 1},     {9999, 1},  {0x12340002, 7}, {0x10000, 0}};
  for (const auto& c : cases) EXPECT_EQ(Win32ErrorToCode(c.system), c.code) << c.system;
  EXPECT_STREQ(ErrorText(1), "An Unknown Error Has Occured");
  EXPECT_STREQ(ErrorText(30), "Error seeking file");
  EXPECT_STREQ(ErrorText(31), "An Unknown Error Has Occured");
}

int gDeactivations = 0;

// Counts the times the game leaves the screen for a box.
void CountDeactivation() { ++gDeactivations; }

class ErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::testing::Reset();
    winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
    winapi::testing::TakeMessageBoxes();
    SetErrorBoxOwner(nullptr, nullptr, CountDeactivation);
  }
  void TearDown() override {
    SetErrorBoxOwner(nullptr, nullptr, nullptr);
    winapi::testing::Reset();
  }
};

TEST_F(ErrorBoxTest, CodeZeroAndNullTextShowNothing) {
  ShowErrorBox(0, true);
  ShowErrorText(nullptr, true);
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
}

TEST_F(ErrorBoxTest, RecoverableBoxDeactivatesAndReturns) {
  gDeactivations = 0;
  ShowErrorBox(10, false);
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "disk was full");
  EXPECT_EQ(boxes[0].caption, "Zarvo Velmarth 99");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONHAND | MB_SETFOREGROUND));
  EXPECT_EQ(gDeactivations, 1);
}

TEST_F(ErrorBoxTest, FatalBoxEndsWithNonZeroCode) {
  gDeactivations = 0;
  try {
    ShowErrorText("The data files are damaged.", true);
    FAIL() << "a fatal box returned";
  } catch (const winapi::testing::ExitCalled& e) {
    EXPECT_NE(e.code, 0u);
  }
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "The data files are damaged.");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_SETFOREGROUND));
  EXPECT_EQ(gDeactivations, 0);
}

// The program's two windows: the main window on a thread of its own, which passes its deactivation on to the queue
// window (a message posted to it), and the queue window on this thread, whose repaint gives the game its screen back.
// The main window's thread first waits for this thread to read a note, so it cannot finish taking in its deactivation
// before this thread waits in a send or reads its messages.
constexpr UINT kNote = WM_APP + 1, kPassedOn = WM_APP + 2;
HWND gQueue = nullptr;
HANDLE gNoteRead = nullptr;
std::atomic<bool> gMainDeactivated{false};
std::vector<UINT> gQueueSaw;

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE) {
    SendNotifyMessageA(gQueue, kNote, 0, 0);
    WaitForSingleObject(gNoteRead, INFINITE);
    gMainDeactivated = true;
    PostMessageA(gQueue, kPassedOn, 0, 0);
    return 0;
  }
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK QueueProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kNote) SetEvent(gNoteRead);
  if (message == kPassedOn || message == WM_PAINT) gQueueSaw.push_back(message);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A box shown while the main window is active hands the screen to the queue window, which takes the activation: the
// box returns only once the main window's thread has taken in its deactivation, so the queue window reads it before
// its repaint (read after, it would leave the game paused once back on the screen).
TEST_F(ErrorBoxTest, ARecoverableBoxReturnsOnceTheMainWindowHasPassedOnItsDeactivation) {
  WNDCLASSA main{}, queue{};
  main.lpfnWndProc = MainProc;
  main.lpszClassName = "ErrorBoxTestMain";
  queue.lpfnWndProc = QueueProc;
  queue.lpszClassName = "ErrorBoxTestQueue";
  ASSERT_NE(RegisterClassA(&main), 0);
  ASSERT_NE(RegisterClassA(&queue), 0);
  gQueue = CreateWindowExA(0, "ErrorBoxTestQueue", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(gQueue, nullptr);
  std::atomic<HWND> mainWindow{nullptr};
  std::thread mainThread([&] {
    HWND window = CreateWindowExA(0, "ErrorBoxTestMain", "", WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr, nullptr);
    ShowWindow(window, SW_SHOW);
    mainWindow = window;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  });
  while (!mainWindow) std::this_thread::yield();
  ASSERT_EQ(GetActiveWindow(), mainWindow.load());
  gMainDeactivated = false;
  gQueueSaw.clear();
  gNoteRead = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  SetErrorBoxOwner(mainWindow, gQueue, CountDeactivation);
  ShowErrorText("Disk Full. Settings Not Saved", false);
  EXPECT_TRUE(gMainDeactivated);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  EXPECT_EQ(gQueueSaw, (std::vector<UINT>{kPassedOn, WM_PAINT}));
  PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  mainThread.join();
  DestroyWindow(gQueue);
  CloseHandle(gNoteRead);
  UnregisterClassA("ErrorBoxTestMain", nullptr);
  UnregisterClassA("ErrorBoxTestQueue", nullptr);
}

TEST_F(ErrorBoxTest, WithoutStatisticsTheDiskIsNeverBusy) {
  SampleDiskActivity();
  EXPECT_EQ(DiskActivityRate(), 0u);
  EXPECT_EQ(DiskIsBusy(), 0);
  WaitForDiskIdle(0.0f);  // returns after one pass
}

}  // namespace
