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
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Nanoseconds each thread of a process (0: this one) alive now has spent waiting for a processor, by thread id;
// empty where the kernel keeps no such count.
inline std::map<long, uint64_t> ThreadRunDelaysNs(pid_t pid = 0) {
  std::map<long, uint64_t> delays;
  const std::string tasks = pid > 0 ? "/proc/" + std::to_string(pid) + "/task" : std::string("/proc/self/task");
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return delays;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r")) {
      unsigned long long running = 0, waiting = 0;
      if (std::fscanf(f, "%llu %llu", &running, &waiting) == 2) delays[std::atol(entry->d_name)] = waiting;
      std::fclose(f);
    }
  }
  closedir(dir);
  return delays;
}

// The processes `pid` started that are alive now, and theirs (a display server's keyboard compiler, a program's
// helper): a process waiting on one of them loses the time the machine keeps it waiting.
inline std::vector<pid_t> Descendants(pid_t pid) {
  std::vector<pid_t> found;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return found;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    if (FILE* f = std::fopen((tasks + "/" + entry->d_name + "/children").c_str(), "r")) {
      for (long child; std::fscanf(f, "%ld", &child) == 1;) {
        found.push_back(static_cast<pid_t>(child));
        const std::vector<pid_t> below = Descendants(static_cast<pid_t>(child));
        found.insert(found.end(), below.begin(), below.end());
      }
      std::fclose(f);
    }
  }
  closedir(dir);
  return found;
}

class LoadLimit {
 public:
  using Clock = std::chrono::steady_clock;
  // However long the machine keeps the process waiting, the limit ends after this many times its time, and a long
  // limit no later than kLongestMs (or its own time): a wait that a broken program never ends still fails, with
  // what it saw, before the test's own time runs out.
  static constexpr int kMostStretch = 20;
  static constexpr int kLongestMs = 13 * 60 * 1000;  // within a test's usual 15 minutes

  // `limitMs` of real time the processes given (0: this one; several: any of their threads) were not kept waiting.
  // `mostMs` (when above 0) replaces the longest it may be stretched to, for a test whose own time limit allows it.
  explicit LoadLimit(int limitMs, std::vector<pid_t> pids = {0}, int mostMs = 0)
      : start_(Clock::now()), limit_(std::chrono::milliseconds(std::max(limitMs, 0))), pids_(std::move(pids)),
        most_(mostMs > 0 ? std::max(limit_, std::chrono::milliseconds(mostMs))
                         : std::min(limit_ * kMostStretch, std::max<std::chrono::milliseconds>(
                                                               limit_, std::chrono::milliseconds(kLongestMs)))),
        delayAtStart_(Delays()) {}

  // True once the limit has run out.
  bool Expired() {
    const Clock::time_point now = Clock::now();
    if (now < End()) return false;
    if (now >= start_ + most_) return true;
    // The threads wait side by side: the longest wait of one of them is the time the process lost.
    uint64_t longest = 0;
    for (const auto& [thread, delay] : Delays()) {
      const auto before = delayAtStart_.find(thread);
      const uint64_t base = before == delayAtStart_.end() ? 0 : before->second;
      if (delay > base) longest = std::max(longest, delay - base);
    }
    credit_ = std::max(credit_, std::chrono::nanoseconds(longest));
    return now >= End();
  }
  // When the limit runs out if the machine keeps the process waiting no more from now on.
  Clock::time_point End() const {
    return std::min(start_ + limit_ + std::chrono::duration_cast<Clock::duration>(credit_), start_ + most_);
  }
  // What is left of it in milliseconds, as far as is known now (0 once it may have run out).
  int LeftMs() const {
    return static_cast<int>(std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(End() - Clock::now()).count()));
  }

 private:
  // (keyed by thread id, which is unique across the processes)
  std::map<long, uint64_t> Delays() const {
    std::map<long, uint64_t> all;
    for (pid_t pid : pids_) {
      all.merge(ThreadRunDelaysNs(pid));
      // (not this process's: its children are other tests' programs)
      if (pid > 0)
        for (pid_t child : Descendants(pid)) all.merge(ThreadRunDelaysNs(child));
    }
    return all;
  }

  Clock::time_point start_;
  std::chrono::milliseconds limit_;
  std::vector<pid_t> pids_;
  std::chrono::milliseconds most_;
  std::map<long, uint64_t> delayAtStart_;
  std::chrono::nanoseconds credit_{0};
};
