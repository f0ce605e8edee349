// A flood of bare connections against the score server program at its descriptor limit: no honest request is reset
// or lost, neither one whose client was already connected nor one that comes during the flood; silent connections
// give way to newcomers, and the server says so.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/hostileclients.h"
#include "support/scoreclient.h"
#include "support/serverprogram.h"

namespace {

namespace fs = std::filesystem;

struct Server : servertest::ServerProgram {
  Server(int files, const fs::path& folder) : ServerProgram(SCORED_PATH, files, folder) {}
};

// How one honest request ended.
enum Outcome { kAnswered, kReset, kOther };

int Connect(uint16_t port) {
  const int fd = hostile::Connect(port);
  // Waits of a minute: a newcomer may wait for room.
  const timeval wait{60, 0};
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  return fd;
}

// Sends `request` (what of it is left after `sent` bytes) and reads the reply to its end.
Outcome Finish(int fd, const std::string& request, size_t sent = 0) {
  Outcome outcome = kOther;
  if (::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL) ==
      static_cast<ssize_t>(request.size() - sent)) {
    std::string reply;
    char buffer[4096];
    ssize_t n;
    while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, static_cast<size_t>(n));
    outcome = scoretest::Ok(reply) ? kAnswered : n < 0 && errno == ECONNRESET ? kReset : reply.empty() ? kReset : kOther;
  } else if (errno == ECONNRESET || errno == EPIPE) {
    outcome = kReset;
  }
  ::close(fd);
  return outcome;
}

}  // namespace

TEST(ScoreFlood, NoHonestRequestIsResetByAFloodOfBareConnections) {
  const fs::path folder = fs::temp_directory_path() / ("score_flood_" + std::to_string(getpid()));
  fs::create_directories(folder);
  {
    // Room for some 80 connections: a flood of 400 takes every descriptor.
    Server server(96, folder);
    ASSERT_NE(server.port, 0) << server.Said();
    const std::string request = scoretest::BoardRequest(4);
    // Honest clients already in, each half way through its request.
    std::vector<int> inside;
    for (int i = 0; i < 4; ++i) {
      const int fd = Connect(server.port);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::send(fd, request.data(), 30, MSG_NOSIGNAL), 30);
      inside.push_back(fd);
    }
    hostile::Flood flood(server.port, 400);
    EXPECT_EQ(flood.size(), 400u);
    int answered = 0, reset = 0, other = 0;
    for (int fd : inside) {
      const Outcome o = Finish(fd, request, 30);
      (o == kAnswered ? answered : o == kReset ? reset : other)++;
    }
    // Newcomers during the flood: none turned away; they are served once silent connections give way.
    std::atomic<int> comeAnswered{0}, comeReset{0}, comeOther{0};
    std::vector<std::thread> newcomers;
    for (int t = 0; t < 4; ++t)
      newcomers.emplace_back([&] {
        for (int n = 0; n < 5; ++n) {
          const int fd = Connect(server.port);
          const Outcome o = fd < 0 ? kOther : Finish(fd, request);
          (o == kAnswered ? comeAnswered : o == kReset ? comeReset : comeOther)++;
        }
      });
    for (std::thread& t : newcomers) t.join();
    flood.End();
    EXPECT_EQ(answered, 4) << server.Said();
    EXPECT_EQ(reset, 0);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(comeAnswered.load(), 20);
    EXPECT_EQ(comeReset.load(), 0);
    EXPECT_EQ(comeOther.load(), 0);
    // After the flood, as before it.
    const int fd = Connect(server.port);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Finish(fd, request), kAnswered);
    const std::string said = server.Said();
    EXPECT_NE(said.find("scored: closed a silent connection to make room: the process's descriptors are all taken"),
              std::string::npos)
        << said;
  }
  fs::remove_all(folder);
}
