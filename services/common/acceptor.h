// Taking connections off a listener without spinning at the descriptor limit. When no descriptor is left for a
// new connection, the spare one kept open for the purpose takes it and closes it at once, so the listener does
// not stay ready forever; when even that fails, the listener rests for a moment.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <utility>

namespace services {

class Acceptor {
 public:
  explicit Acceptor(int listener);
  ~Acceptor();
  Acceptor(const Acceptor&) = delete;
  Acceptor& operator=(const Acceptor&) = delete;

  // A new non-blocking connection, or -1 when none is waiting (or one had to be turned away). Without a descriptor
  // for it, `makeRoom` (when given) may close a connection of the server's to free one, and the newcomer is taken;
  // when it cannot, the newcomer is left waiting in the listener's queue while the listener rests (never turned
  // away: an honest client's request is not reset). Without `makeRoom` it is taken on the spare and closed.
  int Accept(const std::function<bool()>& makeRoom = {});
  // Whether the listener is worth polling now; when it is resting, the longest a poll should wait instead.
  bool Listening() const;
  int RestMs() const;
  // Connections turned away for want of a descriptor, times a newcomer was left waiting for one, and why the last
  // was.
  unsigned long refused() const { return refused_; }
  unsigned long waited() const { return waited_; }
  const char* Why() const { return why_; }

 private:
  int listener_;
  int spare_ = -1;
  std::chrono::steady_clock::time_point restUntil_{};
  unsigned long refused_ = 0, waited_ = 0;
  const char* why_ = "";
};

// The connections that have sent nothing yet, oldest first. At the descriptor limit the one silent longest gives
// way to a newcomer once it has been silent `givesWay`; one that has spoken is never closed for room.
class SilentConnections {
 public:
  using Clock = std::chrono::steady_clock;
  explicit SilentConnections(Clock::duration givesWay) : givesWay_(givesWay) {}
  void Add(Clock::time_point opened, int fd) { set_.emplace(opened, fd); }
  void Remove(Clock::time_point opened, int fd) { set_.erase({opened, fd}); }
  bool Empty() const { return set_.empty(); }
  // Whether one may give way now, and when the oldest may (only when not empty).
  bool MayGo(Clock::time_point now) const { return !set_.empty() && now >= GivesWayAt(); }
  Clock::time_point GivesWayAt() const { return set_.begin()->first + givesWay_; }
  // The connection that gives way now, taken off the list; -1 when none may yet.
  int TakeOneThatMayGo(Clock::time_point now) {
    if (!MayGo(now)) return -1;
    const int fd = set_.begin()->second;
    set_.erase(set_.begin());
    return fd;
  }

 private:
  Clock::duration givesWay_;
  std::set<std::pair<Clock::time_point, int>> set_;
};

// Sends what it can of `bytes` from `*sent` on a non-blocking socket without waiting. False when the connection
// is broken.
bool SendSome(int fd, const char* bytes, size_t size, size_t* sent);

}  // namespace services
