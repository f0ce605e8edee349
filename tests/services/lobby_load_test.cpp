// Our lobby server under load: 128 clients in eight rooms log in and chat at once, alone and beside hostile
// clients (one that asks for lists and never reads them, one that sends a byte every 80 ms, twelve idle sockets).
// Every client is answered, every line reaches exactly its own room, the one that never reads is no longer read and
// the server ends with nobody left. Bounded: each wait is at most 10 s (two minutes for the hostile client to be
// held, on a loaded machine), and the rooms are full once every client is in or has given up.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lobby.h"
#include "support/hostileclients.h"
#include "support/loadlimit.h"
#include "support/lobbyclient.h"

namespace {

void ChatInRooms(bool hostiles) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  std::unique_ptr<hostile::Clients> others;
  if (hostiles) {
    others = std::make_unique<hostile::Clients>(port, hostile::LobbyPlan());
    // The client that never reads has filled its queue and is no longer read before the others come. Its requests
    // go out as fast as a loaded machine lets them: the deadline is generous, the wait ends as soon as it is held.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (server.held() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(server.held(), 1u);
  }
  constexpr int kClients = 128, kRooms = 8;
  std::vector<int> answered(kClients), entered(kClients), lines(kClients), strangers(kClients);
  // Clients that are in their room, or will never be: nobody speaks before all are.
  std::atomic<int> settled{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      lobbytest::LobbyClient c(port);
      const std::string room = "room" + std::to_string(i % kRooms);
      if (!c.ok() || !c.Enter("g" + std::to_string(i), room)) {
        ++settled;
        return;
      }
      // The log-in result and the identity come first.
      for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> m = c.Next(10000);
        if (!m.empty() && (lobbytest::Get32(m.data()) == 5 || lobbytest::Get32(m.data()) == 9)) ++answered[i];
      }
      // In the room once the room's players come back. The answers to the log-in do not say so: on a busy machine
      // the announcement may still wait in its socket while the lobby relays lines that came in on others.
      for (std::vector<uint8_t> m; !entered[i] && !(m = c.Next(10000)).empty();)
        entered[i] = lobbytest::Get32(m.data()) == 7;
      // Everyone is in before anyone speaks, so that each line has the whole room to reach. Every client settles
      // within its bounded waits, so this wait ends however slow the machine.
      ++settled;
      while (settled.load() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      c.Chat("g" + std::to_string(i) + ": " + room);
      // Chat lines arrive as "gN: roomR"; the other messages of the room (announcements, lists) are passed over.
      while (lines[i] < kClients / kRooms) {
        const std::vector<uint8_t> m = c.Next(10000);
        if (m.empty()) break;
        if (lobbytest::Get32(m.data()) != 0x0d) continue;
        const std::string text(m.begin() + 8, m.end());
        ++lines[i];
        if (text.substr(text.find(": ") + 2) != room) ++strangers[i];
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(answered[i], 2) << i;
    EXPECT_TRUE(entered[i]) << i;
    EXPECT_EQ(lines[i], kClients / kRooms) << i;
    EXPECT_EQ(strangers[i], 0) << i;
  }
  others.reset();
  server.Stop();
  EXPECT_EQ(lobby.Sessions(), 0u);
}

TEST(LobbyLoad, HundredAndTwentyEightClientsChatInTheirOwnRooms) { ChatInRooms(false); }

TEST(LobbyLoad, AClientThatNeverReadsIsHeldAndSlowOrIdleOnesHoldUpNobody) { ChatInRooms(true); }

// A client that asks for lists and never reads them is not read while its queue is full: not one more of its
// requests is handled while the others chat, every line of theirs arrives, and it is dropped only when what its
// room sends it passes the queue's bound.
TEST(LobbyLoad, AClientThatNeverReadsIsNotReadWhileItsQueueIsFull) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  hostile::Clients deaf(port, hostile::LobbyPlan(), hostile::kNeverReads);
  // Filling the socket's buffers and then the queue takes a loaded machine a while: the limit is generous, and the
  // time the server's and the client's threads waited for a processor does not count against it.
  for (LoadLimit limit(120000); server.held() == 0 && !limit.Expired();)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(server.held(), 1u);
  const uint64_t before = server.messages();
  constexpr int kClients = 4, kLines = 50;
  std::vector<std::unique_ptr<lobbytest::LobbyClient>> others;
  for (int i = 0; i < kClients; ++i) {
    others.push_back(std::make_unique<lobbytest::LobbyClient>(port));
    ASSERT_TRUE(others.back()->Enter("o" + std::to_string(i), "room1"));
    // In the room once the room's players come back.
    bool in = false;
    for (std::vector<uint8_t> m; !in && !(m = others.back()->Next(10000)).empty();) in = lobbytest::Get32(m.data()) == 7;
    ASSERT_TRUE(in);
  }
  // Each line goes to the whole room, its speaker too; the speakers take turns.
  std::vector<int> lines(kClients);
  for (int k = 0; k < kLines; ++k)
    for (int i = 0; i < kClients; ++i) {
      ASSERT_TRUE(others[i]->Chat("o" + std::to_string(i) + ": " + std::to_string(k)));
      for (int j = 0; j < kClients; ++j)
        for (std::vector<uint8_t> m; lines[j] < (k * kClients + i + 1) && !(m = others[j]->Next(10000)).empty();)
          lines[j] += lobbytest::Get32(m.data()) == 0x0d;
    }
  for (int j = 0; j < kClients; ++j) EXPECT_EQ(lines[j], kLines * kClients) << j;
  // Only the others' messages were handled: two to come in and their lines.
  EXPECT_EQ(server.messages() - before, static_cast<uint64_t>(kClients * (2 + kLines)));
  EXPECT_EQ(server.held(), 1u);
  EXPECT_EQ(server.dropped(), 0u);
  // Its room's lines still reach its queue, up to the bound.
  lobbytest::LobbyClient speaker(port);
  ASSERT_TRUE(speaker.Enter("speaker", "room0"));
  const std::string line = "speaker: " + std::string(70, 'x');
  for (int k = 0; server.dropped() == 0 && k < 10000; ++k) {
    ASSERT_TRUE(speaker.Chat(line));
    for (std::vector<uint8_t> m; (m = speaker.Next(10000)).size() >= 4 && lobbytest::Get32(m.data()) != 0x0d;) {
    }
  }
  EXPECT_EQ(server.dropped(), 1u);
  server.Stop();
}

// A lobby at its descriptor limit leaves a newcomer waiting in the listener's queue without spinning, never turning
// it away: it goes on serving those it has, and serves the newcomer once a descriptor is free.
TEST(LobbyLoad, AtTheDescriptorLimitNewcomersWaitAndTheLoopRests) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  lobbytest::LobbyClient first(port);
  ASSERT_TRUE(first.Enter("first", "room"));
  ASSERT_FALSE(first.Next(10000).empty());
  // Every descriptor of the process taken (under a lowered limit): the server cannot accept.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{static_cast<rlim_t>(::dup(0) + 32), limit.rlim_max};
  ::close(static_cast<int>(lowered.rlim_cur) - 32);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> hogs;
  for (int fd; (fd = ::dup(0)) >= 0;) hogs.push_back(fd);
  ASSERT_FALSE(hogs.empty());
  // One freed for the newcomer's own end; the lobby has none left for its end, and nobody silent to give way.
  ::close(hogs.back());
  hogs.pop_back();
  lobbytest::LobbyClient newcomer(port);
  ASSERT_TRUE(newcomer.ok());
  ASSERT_TRUE(newcomer.Enter("newcomer", "room"));
  for (int waited = 0; server.waited() == 0 && waited < 10000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(server.waited(), 1u);
  // The one already in is still served, and meanwhile the listener was looked at again only after each rest: a
  // loop that spun on it would have counted a wait at each try.
  const auto from = std::chrono::steady_clock::now();
  const uint64_t before = server.waited();
  ASSERT_TRUE(first.Chat("still here"));
  bool heard = false;
  for (std::vector<uint8_t> m; !heard && !(m = first.Next(10000)).empty();) heard = lobbytest::Get32(m.data()) == 0x0d;
  EXPECT_TRUE(heard);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto rests = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count() / 100;
  EXPECT_LE(server.waited() - before, static_cast<uint64_t>(rests) + 2);
  EXPECT_EQ(server.madeRoom(), 0u);
  // Descriptors free again: the newcomer, still in the queue, is taken and answered.
  for (int fd : hogs) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_FALSE(newcomer.Next(10000).empty());
  lobbytest::LobbyClient later(port);
  ASSERT_TRUE(later.Enter("later", "room"));
  EXPECT_FALSE(later.Next(10000).empty());
  server.Stop();
}

// At the descriptor limit a connection that has sent nothing for a second gives way to a newcomer: its client sees
// the connection end, the newcomer is served, and the members who have spoken are left alone.
TEST(LobbyLoad, AtTheDescriptorLimitASilentConnectionGivesWay) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  lobbytest::LobbyClient first(port);
  ASSERT_TRUE(first.Enter("first", "room"));
  ASSERT_FALSE(first.Next(10000).empty());
  const int bare = hostile::Connect(port);
  ASSERT_GE(bare, 0);
  // A round trip after it: the server looks at its listener before the members' messages in each pass, so the bare
  // connection is taken by the time the line comes back.
  ASSERT_TRUE(first.Chat("before"));
  bool back = false;
  for (std::vector<uint8_t> m; !back && !(m = first.Next(10000)).empty();) back = lobbytest::Get32(m.data()) == 0x0d;
  ASSERT_TRUE(back);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{static_cast<rlim_t>(::dup(0) + 32), limit.rlim_max};
  ::close(static_cast<int>(lowered.rlim_cur) - 32);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> hogs;
  for (int fd; (fd = ::dup(0)) >= 0;) hogs.push_back(fd);
  ::close(hogs.back());
  hogs.pop_back();
  // The bare connection is silent past its second by the time the newcomer is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  lobbytest::LobbyClient newcomer(port);
  ASSERT_TRUE(newcomer.Enter("newcomer", "room"));
  EXPECT_FALSE(newcomer.Next(10000).empty());
  EXPECT_EQ(server.madeRoom(), 1u);
  char c;
  const timeval wait{10, 0};
  ::setsockopt(bare, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  EXPECT_EQ(::recv(bare, &c, 1, 0), 0) << std::strerror(errno);
  ASSERT_TRUE(first.Chat("still here"));
  bool heard = false;
  for (std::vector<uint8_t> m; !heard && !(m = first.Next(10000)).empty();) heard = lobbytest::Get32(m.data()) == 0x0d;
  EXPECT_TRUE(heard);
  for (int fd : hogs) ::close(fd);
  ::close(bare);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  server.Stop();
}

}  // namespace
