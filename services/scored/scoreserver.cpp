// The score server's loop: every connection non-blocking and polled together; posts that came in one pass are
// kept together (one sync of the state file) and answered once kept.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>

#include "acceptor.h"
#include "loopback.h"
#include "scorestore.h"

namespace scored {

namespace {

using Clock = std::chrono::steady_clock;
// Connections beyond this wait in the listener's queue.
constexpr size_t kConnections = 4096;

struct Conn {
  std::string in, out;
  size_t sent = 0;
  Clock::time_point opened, heard;
  bool answered = false;
};


int MsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(when - now).count()) + 1;
}

}  // namespace

uint16_t ScoreServer::Start(uint16_t port) {
  const uint16_t taken = services::ListenLoopback(port, 128, &listener_, wake_);
  if (taken) thread_ = std::thread([this] { Run(); });
  return taken;
}

void ScoreServer::Stop() { services::StopListening(thread_, &listener_, wake_); }

void ScoreServer::Run() {
  // A request must come whole in time and without long pauses; an answer must be taken without a long pause.
  const auto Deadline = [this](const Conn& c) {
    return c.answered ? c.heard + idle_ : std::min(c.heard + idle_, c.opened + whole_);
  };
  std::map<int, Conn> conns;
  services::Acceptor acceptor(listener_);
  std::vector<pollfd> fds;
  std::vector<std::pair<int, ScoreStore::Change>> posts;
  auto answer = [&](int fd, Conn& c, int status, const std::string& body) {
    c.out = Reply(status, body);
    c.answered = true;
    c.heard = Clock::now();
    if (!services::SendSome(fd, c.out.data(), c.out.size(), &c.sent)) c.sent = c.out.size();
  };
  bool compacting = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    int wait = compacting ? 0 : -1;
    fds.assign({{wake_[0], POLLIN, 0}});
    const bool listening = acceptor.Listening() && conns.size() < kConnections;
    if (listening) fds.push_back({listener_, POLLIN, 0});
    else if (conns.size() < kConnections) wait = wait < 0 ? acceptor.RestMs() : std::min(wait, acceptor.RestMs());
    const size_t first = fds.size();
    for (const auto& [fd, c] : conns) {
      fds.push_back({fd, static_cast<short>(c.answered ? POLLOUT : POLLIN), 0});
      const int ms = MsUntil(Deadline(c), now);
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) continue;
    if (fds[0].revents) break;
    if (listening && (fds[1].revents & POLLIN))
      for (int k = 0, fd; k < 64 && conns.size() < kConnections && (fd = acceptor.Accept()) >= 0; ++k) {
        Conn& c = conns[fd];
        c.opened = c.heard = Clock::now();
      }
    for (size_t i = first; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      Conn& c = conns[fd];
      if (!fds[i].revents) continue;
      if (c.answered) {
        if (!services::SendSome(fd, c.out.data(), c.out.size(), &c.sent)) c.sent = c.out.size();
        continue;
      }
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) {
        // Gone before its request was whole: nobody to answer.
        c.answered = true;
        c.sent = c.out.size();
        continue;
      }
      c.in.append(buffer, static_cast<size_t>(n));
      c.heard = Clock::now();
      HttpRequest request;
      const int state = ParseRequest(c.in, &request);
      if (state < 0) answer(fd, c, 400, {});
      if (state <= 0) continue;
      std::pair<int, std::string> reply;
      ScoreStore::Change change;
      if (store_->Prepare(request, &reply, &change)) answer(fd, c, reply.first, reply.second);
      else posts.emplace_back(fd, std::move(change)), c.answered = true;  // answered below, once kept
    }
    if (!posts.empty()) {
      std::vector<ScoreStore::Change> changes;
      for (auto& [fd, change] : posts) changes.push_back(std::move(change));
      const int status = store_->Commit(changes) ? 200 : 503;
      for (auto& [fd, change] : posts) answer(fd, conns[fd], status, {});
      posts.clear();
    }
    // Answered and sent, silent too long, or out of time: closed.
    const Clock::time_point later = Clock::now();
    for (auto it = conns.begin(); it != conns.end();) {
      Conn& c = it->second;
      const bool late = later >= Deadline(c);
      if (late && !c.answered) answer(it->first, c, 408, {});
      else if (c.answered && (late || c.sent == c.out.size())) {
        ::close(it->first);
        it = conns.erase(it);
        ++served_;
      } else {
        ++it;
      }
    }
    compacting = store_->CompactStep();
  }
  for (const auto& [fd, c] : conns) ::close(fd);
}

}  // namespace scored
