// The real program started in the test's process: its providers installed and ProgramMain on a thread of its own,
// over a data root mapped as drive C and a registry file of the test's.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/gameapp.h"
#include "framework/core/services.h"
#include "support/loadlimit.h"
#include "support/nullcalls.h"
#include "teebox/providers.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "windows.h"

class RunningProgram {
 public:
  // `headless` false leaves the host to the environment (a window when there is a display). The program's
  // arguments are `arguments` (by default the start-up pictures and movies are skipped).
  // `ends`, when given, is a scenario in which the program ends the process itself (a start that cannot go on): it
  // is called with the exit code, before the process ends, in place of failing the test.
  RunningProgram(const std::string& root, const std::string& registry, bool headless = true,
                 std::vector<std::string> arguments = {"/NOINTRO"}, std::function<void(unsigned)> ends = {})
      : arguments_(std::move(arguments)), log_(root + "/ZQLog.Log"), logLinesBefore_(NullCallLines()) {
    if (headless) setenv("WINAPI_HOST", "headless", 1);
    winapi::testing::MapDrive('C', root);
    winapi::testing::SetModuleFileName("C:\\teebox.exe");
    winapi::registry::UseFile(registry);
    ResetGameApp();
    Folders() = DataFolders{};
    ResetServices();
    ResetNullServiceCalls();
    InstallProviders();
    if (ends) winapi::testing::SetExitHook(std::move(ends));
    else FailWhenTheProgramEndsTheProcess();
    thread_ = std::thread([this] {
      std::string name = "teebox";
      std::vector<char*> argv{name.data()};
      for (std::string& a : arguments_) argv.push_back(a.data());
      argv.push_back(nullptr);
      exitCode_ = ProgramMain(static_cast<int>(argv.size()) - 1, argv.data());
    });
  }
  // A scenario that stopped early (a failed assertion) still ends the program instead of waiting for it forever.
  ~RunningProgram() {
    if (thread_.joinable()) {
      winapi::testing::HostCloseWindow();
      thread_.join();
      winapi::testing::SetExitHook({});
      ExpectNoNullServiceCalls();
      ExpectTheLogsNullCallLine();
    }
  }
  // The loop runs and has shown a frame, within `limitMs` (of real time a loaded machine did not keep it waiting).
  bool Started(int limitMs) {
    for (LoadLimit limit(limitMs);;) {
      if (Loop().queueWindow && IsAppActive() && winapi::testing::HostFrameCount() > 0) return true;
      if (limit.Expired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The program ends by itself (its quit request), within `limitMs` of real time (as above).
  bool EndsByItself(int limitMs) {
    for (LoadLimit limit(limitMs);;) {
      if (exitCode_ != -1) return true;
      if (limit.Expired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The user closes the window; the program's exit code.
  // Every call the program made reached a real provider's own method (else the test fails).
  int Close() {
    winapi::testing::HostCloseWindow();
    thread_.join();
    winapi::testing::SetExitHook({});
    ExpectNoNullServiceCalls();
    ExpectTheLogsNullCallLine();
    return exitCode_;
  }

 private:
  // The program's own end returns from ProgramMain. One that ends the whole process instead (a start refused as
  // a second copy, a processor it does not run on) would end the test's process with success and the test would
  // pass without having run: it fails instead, naming the boxes the program showed.
  static void FailWhenTheProgramEndsTheProcess() {
    winapi::testing::SetExitHook([](unsigned code) {
      std::string boxes;
      for (const auto& box : winapi::testing::TakeMessageBoxes()) boxes += " \"" + box.text + "\"";
      ADD_FAILURE() << "the program ended the test's process (code " << code << ") instead of running; boxes shown:"
                    << (boxes.empty() ? " none" : boxes);
      std::fflush(nullptr);
      _exit(1);
    });
  }
  std::string Log() const {
    std::ifstream in(log_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  int NullCallLines() const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find("Null service calls:"); at != std::string::npos; at = log.find("Null service calls:", at + 1))
      ++n;
    return n;
  }
  // The program's shutdown wrote what ended in nothing to its log, and that names no call of a real provider.
  void ExpectTheLogsNullCallLine() const {
    EXPECT_GT(NullCallLines(), logLinesBefore_) << "no \"Null service calls:\" line at shutdown";
    for (const std::string& method : UnexpectedNullCallsInLog(Log()))
      ADD_FAILURE() << "the log lists " << method << ", which its provider does not override";
  }


  std::vector<std::string> arguments_;
  std::string log_;
  int logLinesBefore_ = 0;
  std::thread thread_;
  std::atomic<int> exitCode_{-1};
};
