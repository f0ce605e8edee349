// Taking connections off a listener without spinning at the descriptor limit. When no descriptor is left for a
// new connection, the spare one kept open for the purpose takes it and closes it at once, so the listener does
// not stay ready forever; when even that fails, the listener rests for a moment.
#pragma once

#include <chrono>
#include <functional>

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

// Sends what it can of `bytes` from `*sent` on a non-blocking socket without waiting. False when the connection
// is broken.
bool SendSome(int fd, const char* bytes, size_t size, size_t* sent);

}  // namespace services
