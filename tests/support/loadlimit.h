// Limits of real time that a loaded machine stretches. A test's limit only keeps a broken program from holding the
// run for ever; on a busy machine the program may be kept off the processors for most of that time, so the time its
// threads spent ready to run but waiting for a processor (the kernel's run delay) does not count against it. A
// program that waits (a modal page, a hang) is not kept waiting by the machine, and its limit runs as set.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Nanoseconds the threads of a process (0: this one) have spent waiting for a processor, summed over the threads
// alive now; 0 where the kernel keeps no such count.
inline uint64_t ProcessRunDelayNs(pid_t pid = 0) {
  const std::string tasks = pid > 0 ? "/proc/" + std::to_string(pid) + "/task" : std::string("/proc/self/task");
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return 0;
  uint64_t sum = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
      unsigned long long running = 0, waiting = 0;
      if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2) sum += waiting;
      std::fclose(f);
    }
  }
  closedir(dir);
  return sum;
}

class LoadLimit {
 public:
  using Clock = std::chrono::steady_clock;
  // However long the machine keeps the process waiting, the limit ends after this many times its time.
  static constexpr int kMostStretch = 20;

  // `limitMs` of real time the processes given (0: this one; several: the sum of their waits) were not kept waiting.
  explicit LoadLimit(int limitMs, std::vector<pid_t> pids = {0})
      : start_(Clock::now()), limit_(std::chrono::milliseconds(std::max(limitMs, 0))), pids_(std::move(pids)),
        delayAtStart_(Delay()) {}

  // True once the limit has run out.
  bool Expired() {
    const Clock::time_point now = Clock::now();
    if (now < End()) return false;
    if (now >= start_ + limit_ * kMostStretch) return true;
    const uint64_t delay = Delay();
    if (delay > delayAtStart_) credit_ = std::max(credit_, std::chrono::nanoseconds(delay - delayAtStart_));
    return now >= End();
  }
  // When the limit runs out if the machine keeps the process waiting no more from now on.
  Clock::time_point End() const {
    return std::min(start_ + limit_ + std::chrono::duration_cast<Clock::duration>(credit_), start_ + limit_ * kMostStretch);
  }
  // What is left of it in milliseconds, as far as is known now (0 once it may have run out).
  int LeftMs() const {
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(End() - Clock::now()).count()));
  }

 private:
  uint64_t Delay() const {
    uint64_t sum = 0;
    for (pid_t pid : pids_) sum += ProcessRunDelayNs(pid);
    return sum;
  }

  Clock::time_point start_;
  std::chrono::milliseconds limit_;
  std::vector<pid_t> pids_;
  uint64_t delayAtStart_;
  std::chrono::nanoseconds credit_{0};
};
