// Clients that try to hold a server up, for load tests and benchmarks of our servers: one that never reads what
// it asked for, one that sends a byte every 80 ms, and sockets left idle. Each runs on its own thread until
// stopped.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/lobbyclient.h"
#include "support/scoreclient.h"

namespace hostile {

// A connected socket to 127.0.0.1:port, with a small receive buffer when `smallBuffer` (so that not reading
// fills it soon); -1 on failure.
inline int Connect(uint16_t port, bool smallBuffer = false) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (smallBuffer) {
    const int size = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The kinds of hostile client, one bit each: a run may meet them one at a time or all at once.
enum Kind : unsigned { kNeverReads = 1, kByteEvery80Ms = 2, kIdleSockets = 4, kAllKinds = 7 };

struct Plan {
  std::string greeting;  // sent once on each connection of the client that never reads
  std::string ask;       // then a request with a reply: over and over, or once per connection (a new one each 100 ms)
  bool askOnce = false;
  std::string slow;      // what the slow client sends a byte at a time, from the start again when done
  int idle = 12;         // sockets that connect and say nothing
};

class Clients {
 public:
  Clients(uint16_t port, const Plan& plan, unsigned kinds = kAllKinds) {
    for (int i = 0; (kinds & kIdleSockets) && i < plan.idle; ++i) idle_.push_back(Connect(port));
    if (kinds & kNeverReads) threads_.emplace_back([this, port, plan] {
      std::vector<int> held;
      int fd = -1;
      // What is left to send of the request under way: a request is always sent whole, or the server would read
      // the rest of the stream out of step.
      size_t left = 0;
      while (!stop_) {
        if (fd < 0 || plan.askOnce) {
          if (plan.askOnce && held.size() >= 100) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
          }
          // A small receive buffer fills with the one answer each connection asks. The client that asks over and
          // over keeps the usual one: a few kilobytes that it never empties make its own kernel drop what the
          // server sends, its acknowledgements with it, and both ends then back off for minutes before they send
          // again, so its requests stop coming well before the server holds it.
          fd = Connect(port, plan.askOnce);
          if (fd >= 0) held.push_back(fd);
          if (fd >= 0 && !SendAll(fd, plan.greeting + (plan.askOnce ? plan.ask : std::string()))) fd = -1;
          left = 0;
          if (plan.askOnce || fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
          }
        }
        // Sent without waiting: when the server stops taking it, the client only waits; when the server has let it
        // go, it comes back.
        if (left == 0) left = plan.ask.size();
        const ssize_t n = ::send(fd, plan.ask.data() + plan.ask.size() - left, left, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) left -= static_cast<size_t>(n);
        if (n < 0 && errno != EAGAIN) fd = -1;
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      for (int h : held) ::close(h);
    });
    if (kinds & kByteEvery80Ms) threads_.emplace_back([this, port, plan] {
      while (!stop_) {
        const int fd = Connect(port);
        for (size_t i = 0; fd >= 0 && i < plan.slow.size() && !stop_; ++i) {
          if (::send(fd, plan.slow.data() + i, 1, MSG_NOSIGNAL) != 1) break;
          std::this_thread::sleep_for(std::chrono::milliseconds(80));
        }
        if (fd >= 0) ::close(fd);
      }
    });
  }
  ~Clients() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
    for (int fd : idle_)
      if (fd >= 0) ::close(fd);
  }
  Clients(const Clients&) = delete;
  Clients& operator=(const Clients&) = delete;

 private:
  static bool SendAll(int fd, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  std::atomic<bool> stop_{false};
  std::vector<int> idle_;
  std::vector<std::thread> threads_;
};

// A flood of bare connections: `count` of them made as fast as the system takes them (a failed one ends it), held
// silent until the flood ends.
class Flood {
 public:
  Flood(uint16_t port, int count) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        break;
      }
      fds_.push_back(fd);
    }
  }
  ~Flood() { End(); }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  size_t size() const { return fds_.size(); }
  void End() {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

 private:
  std::vector<int> fds_;
};

// The plans our servers' tests meet: a lobby client that asks for lists in room0 and never reads them, and score
// clients that ask for boards and never read them.
inline std::string Bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
inline Plan LobbyPlan() {
  using namespace lobbytest;
  Plan plan;
  plan.greeting = Bytes(Frame(Hello("deaf"))) + Bytes(Frame(Announce("room0")));
  plan.ask = Bytes(Frame(ListRequest()));
  plan.slow = plan.greeting + Bytes(Frame(ListRequest()));
  return plan;
}
inline Plan ScorePlan() {
  Plan plan;
  plan.ask = scoretest::BoardRequest(4);
  plan.askOnce = true;
  plan.slow = scoretest::BoardRequest(4);
  return plan;
}

}  // namespace hostile
