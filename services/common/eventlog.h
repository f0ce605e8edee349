// What a server refused or could not do, said on standard error so that an operator can tell why: each kind of
// event ("refused a request (400)", "did not keep posts (503)") with its cause, at most one line a kind and cause in
// each stretch of time, the ones held back counted in the next such line (and at the end).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace services {

class EventLog {
 public:
  using Clock = std::chrono::steady_clock;
  explicit EventLog(std::string server, std::chrono::milliseconds every = std::chrono::seconds(10))
      : server_(std::move(server)), every_(every) {}
  ~EventLog() { Flush(); }
  EventLog(const EventLog&) = delete;
  EventLog& operator=(const EventLog&) = delete;

  // One event of `kind` for `cause` ("refused a request (400)", "its head is over 8 KB"), with `detail` of this one
  // (the path asked for): a line now, or counted toward the next line of that kind and cause.
  void Note(const std::string& kind, const std::string& cause, const std::string& detail = {});
  // The counts held back, each in a line of its kind.
  void Flush();
  // Where the lines go (standard error unless set) and the stretch of time a kind has one line in.
  void SetSink(std::function<void(const std::string& line)> sink);
  void SetEvery(std::chrono::milliseconds every);
  // Events of a kind (and cause) so far, said or held back.
  uint64_t Count(const std::string& kind, const std::string& cause) const;

 private:
  struct Kind {
    Clock::time_point said{};
    bool ever = false;
    uint64_t held = 0, total = 0;
    std::string last;
  };
  void Say(const std::string& line);

  std::string server_;
  std::chrono::milliseconds every_;
  std::function<void(const std::string&)> sink_;
  mutable std::mutex mutex_;
  std::map<std::string, Kind> kinds_;
};

// A file of the operator's (accounts, earlier rounds) whose lines hold something that does not read: "lobbyd: FILE:
// lines 3, 7 do not read and are left out" (at most ten numbers, then how many more); empty when none.
std::string SkippedLines(const std::string& server, const std::string& path, const std::vector<int>& lines);

}  // namespace services
