// SIGTERM asks the program to quit through its main thread's queue, whichever thread the kernel hands the signal to.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "winapi/host/host.h"
#include "windows.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The thread that waits for the signal, once it waits in its read; 0 when it never does.
pid_t SignalThreadWaiting() {
  for (int look = 0; look < 1000; ++look) {
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
      if (ReadFirstLine(task.path() / "comm") != "term-signal") continue;
      const std::string wchan = ReadFirstLine(task.path() / "wchan");
      // Where the kernel does not say, the thread is given a moment to reach its read.
      if (wchan.find("pipe") != std::string::npos || (wchan == "0" && look > 50))
        return static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// Runs in a child of its own (the handler is the process's): exit 0 once the quit reached main's queue.
[[noreturn]] void SignalTheWaitingThreadAndAwaitTheQuit() {
  MSG message;
  PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  winapi::host::InstallTerminationHandler();
  const pid_t waiting = SignalThreadWaiting();
  if (!waiting) _exit(2);
  // The signal lands on the thread that is blocked reading the signal's pipe.
  syscall(SYS_tgkill, getpid(), waiting, SIGTERM);
  for (int look = 0; look < 1000; ++look) {
    if (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) _exit(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(1);
}

TEST(TerminateSignal, HandledOnTheThreadThatWaitsForItStillAsksMainToQuit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalTheWaitingThreadAndAwaitTheQuit(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
