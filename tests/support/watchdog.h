// Ends the program with a message when the threads a test starts have not all finished within a very long bound:
// a lost wake-up leaves a thread blocked for ever in an untimed wait, which no assertion after a join could report.
// The bound is minutes, far past any run however loaded: it tells a hang, never how fast the code is.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class Watchdog {
 public:
  explicit Watchdog(const char* what) : what_(what), thread_([this] { Watch(); }) {}
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  ~Watchdog() {
    {
      std::lock_guard guard(lock_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Watch() {
    std::unique_lock lk(lock_);
    if (wake_.wait_for(lk, std::chrono::minutes(3), [this] { return done_; })) return;
    std::fprintf(stderr, "%s: a thread is still blocked, its wake-up was lost\n", what_);
    std::fflush(stderr);
    std::abort();
  }

  const char* what_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;  // last: started once the members it reads are made
};
