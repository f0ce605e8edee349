// The score server's loop: every connection non-blocking and polled together; posts that came in one pass are
// kept together (one transaction) and answered once kept.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "acceptor.h"
#include "loopback.h"
#include "scorestore.h"

namespace scored {

namespace {

using Clock = std::chrono::steady_clock;
// A connection that has sent nothing for this long may be closed to make room for a newcomer: honest clients send
// their request as soon as they connect, a flood of bare connections does not.
constexpr auto kSilentGivesWay = std::chrono::milliseconds(1000);

struct Conn {
  std::string in, out;
  size_t sent = 0;
  Clock::time_point opened, heard;
  bool answered = false;
};


// A path as it may be told: printable bytes, at most 80 of them.
std::string Printable(const std::string& text) {
  std::string out;
  for (const char c : text.substr(0, 80)) out += c >= 0x20 && c < 0x7F ? c : '?';
  return out;
}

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
  const size_t bound = bound_;
  std::map<int, Conn> conns;
  // The connections that have sent nothing yet, oldest first.
  services::SilentConnections silent(kSilentGivesWay);
  services::Acceptor acceptor(listener_);
  std::vector<pollfd> fds;
  std::vector<std::pair<int, ScoreStore::Change>> posts;
  // A client gone before it took its answer is told of once in a while, not each time.
  auto sendSome = [&](int fd, Conn& c) {
    if (services::SendSome(fd, c.out.data(), c.out.size(), &c.sent)) return;
    events_.Note("lost a client before it took its answer", std::strerror(errno));
    c.sent = c.out.size();
  };
  auto answer = [&](int fd, Conn& c, int status, const std::string& body) {
    silent.Remove(c.opened, fd);
    c.out = Reply(status, body);
    c.answered = true;
    c.heard = Clock::now();
    sendSome(fd, c);
  };
  // Room for a newcomer: the connection silent longest goes, when it has been silent long enough (its client sees
  // the connection end, never a reset). False when none may go.
  auto makeRoom = [&](const char* why) {
    const int fd = silent.TakeOneThatMayGo(Clock::now());
    if (fd < 0) return false;
    conns.erase(fd);
    ::close(fd);
    events_.Note("closed a silent connection to make room", why);
    return true;
  };
  // A request refused or given up on, with why.
  auto refuse = [&](int fd, Conn& c, int status, const std::string& why, const std::string& detail = {}) {
    const char* kind = status == 404   ? "refused a request for an unknown path (404)"
                       : status == 408 ? "gave up on a request (408)"
                                       : "refused a request (400)";
    events_.Note(kind, why, detail);
    answer(fd, c, status, {});
  };
  unsigned long waitedFor = 0;
  bool full = false;
  for (;;) {
    const Clock::time_point now = Clock::now();
    int wait = -1;
    fds.assign({{wake_[0], POLLIN, 0}});
    // At the bound, newcomers wait in the listener's queue until a connection closes or a silent one may go.
    const bool mayGo = silent.MayGo(now);
    const bool listening = acceptor.Listening() && (conns.size() < bound || mayGo);
    if (conns.size() >= bound && !mayGo && !full)
      events_.Note("held newcomers back", std::to_string(bound) + " connections are open");
    full = conns.size() >= bound && !mayGo;
    // A silent connection that may give way later: the wait ends then, so that the listener is looked at again.
    if (conns.size() >= bound && !mayGo && !silent.Empty()) {
      const int ms = MsUntil(silent.GivesWayAt(), now);
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    if (listening) fds.push_back({listener_, POLLIN, 0});
    else if (conns.size() < bound) wait = wait < 0 ? acceptor.RestMs() : std::min(wait, acceptor.RestMs());
    const size_t first = fds.size();
    for (const auto& [fd, c] : conns) {
      fds.push_back({fd, static_cast<short>(c.answered ? POLLOUT : POLLIN), 0});
      const int ms = MsUntil(Deadline(c), now);
      wait = wait < 0 ? ms : std::min(wait, ms);
    }
    if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR) continue;
    if (fds[0].revents) break;
    if (listening && (fds[1].revents & POLLIN))
      for (int k = 0; k < 64; ++k) {
        if (conns.size() >= bound && !makeRoom("the connections are at their bound")) break;
        const int fd = acceptor.Accept([&] { return makeRoom(acceptor.Why()); });
        if (fd < 0) break;
        Conn& c = conns[fd];
        c.opened = c.heard = Clock::now();
        silent.Add(c.opened, fd);
      }
    if (acceptor.waited() != waitedFor)
      events_.Note("left newcomers waiting", std::string("no descriptor left for them (") + acceptor.Why() + ")");
    waitedFor = acceptor.waited();
    for (size_t i = first; i < fds.size(); ++i) {
      const int fd = fds[i].fd;
      // One closed to make room this pass is passed over (its number may be a newcomer's now, which is looked at
      // as ever: a read finds nothing yet).
      const auto found = conns.find(fd);
      if (!fds[i].revents || found == conns.end()) continue;
      Conn& c = found->second;
      if (c.answered) {
        sendSome(fd, c);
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
      if (c.in.empty()) silent.Remove(c.opened, fd);
      c.in.append(buffer, static_cast<size_t>(n));
      c.heard = Clock::now();
      HttpRequest request;
      std::string why;
      const int state = ParseRequest(c.in, &request, &why);
      if (state < 0) refuse(fd, c, 400, why);
      if (state <= 0) continue;
      std::pair<int, std::string> reply;
      ScoreStore::Change change;
      if (!store_->Prepare(request, &reply, &change, &why)) {
        posts.emplace_back(fd, std::move(change)), c.answered = true;  // answered below, once kept
      } else if (reply.first == 400 || reply.first == 404) {
        refuse(fd, c, reply.first, why, "(" + request.method + " " + Printable(request.path) + ")");
      } else if (reply.first == 503) {
        events_.Note("could not read the state (503)", why);
        answer(fd, c, reply.first, reply.second);
      } else {
        answer(fd, c, reply.first, reply.second);
      }
    }
    if (!posts.empty()) {
      std::vector<ScoreStore::Change> changes;
      for (auto& [fd, change] : posts) changes.push_back(std::move(change));
      const int status = store_->Commit(changes) ? 200 : 503;
      if (status == 503)
        events_.Note("did not keep posts (503)", store_->Failure(), "(" + std::to_string(posts.size()) + " posts)");
      for (auto& [fd, change] : posts) answer(fd, conns[fd], status, {});
      posts.clear();
    }
    // Answered and sent, silent too long, or out of time: closed.
    const Clock::time_point later = Clock::now();
    for (auto it = conns.begin(); it != conns.end();) {
      Conn& c = it->second;
      const bool late = later >= Deadline(c);
      if (late && !c.answered)
        refuse(it->first, c, 408,
               later >= c.opened + whole_ ? "it did not come whole in time" : "it paused too long",
               "(" + std::to_string((later >= c.opened + whole_ ? whole_ : idle_).count()) + " ms)");
      else if (c.answered && (late || c.sent == c.out.size())) {
        ::close(it->first);
        silent.Remove(c.opened, it->first);
        it = conns.erase(it);
        ++served_;
      } else {
        ++it;
      }
    }
    if (const std::string news = store_->TakeNews(); !news.empty()) events_.Note("the state", news);
  }
  for (const auto& [fd, c] : conns) ::close(fd);
  events_.Flush();
}

}  // namespace scored
