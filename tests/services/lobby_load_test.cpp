// Our lobby server under load: 128 clients in eight rooms log in and chat at once, alone and beside hostile
// clients (one that asks for lists and never reads them, one that sends a byte every 80 ms, twelve idle sockets).
// Every client is answered, every line reaches exactly its own room, the one that never reads is dropped and the
// server ends with nobody left. Bounded: each wait is at most 10 s (a minute for the room to fill on a loaded machine).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lobby.h"
#include "support/hostileclients.h"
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
    // The client that never reads has filled its queue and been dropped before the others come.
    for (int waited = 0; server.dropped() == 0 && waited < 20000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(server.dropped(), 1u);
  }
  constexpr int kClients = 128, kRooms = 8;
  std::vector<int> answered(kClients), lines(kClients), strangers(kClients);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      lobbytest::LobbyClient c(port);
      const std::string room = "room" + std::to_string(i % kRooms);
      if (!c.ok() || !c.Enter("g" + std::to_string(i), room)) return;
      // The log-in result and the identity come first.
      for (int k = 0; k < 2; ++k) {
        const std::vector<uint8_t> m = c.Next(10000);
        if (!m.empty() && (lobbytest::Get32(m.data()) == 5 || lobbytest::Get32(m.data()) == 9)) ++answered[i];
      }
      // Everyone is in before anyone speaks, so that each line has the whole room to reach.
      ++ready;
      for (int waited = 0; ready.load() < kClients && waited < 60000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
    EXPECT_EQ(lines[i], kClients / kRooms) << i;
    EXPECT_EQ(strangers[i], 0) << i;
  }
  others.reset();
  server.Stop();
  EXPECT_EQ(lobby.Sessions(), 0u);
}

TEST(LobbyLoad, HundredAndTwentyEightClientsChatInTheirOwnRooms) { ChatInRooms(false); }

TEST(LobbyLoad, AClientThatNeverReadsIsDroppedAndSlowOrIdleOnesHoldUpNobody) { ChatInRooms(true); }

// A lobby at its descriptor limit turns newcomers away without spinning: it goes on serving those it has, and
// takes newcomers again once descriptors are free.
TEST(LobbyLoad, AtTheDescriptorLimitNewcomersAreTurnedAwayAndTheLoopRests) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  lobbytest::LobbyClient first(port);
  ASSERT_TRUE(first.Enter("first", "room"));
  ASSERT_FALSE(first.Next(2000).empty());
  // Every descriptor of the process taken (under a lowered limit): the server cannot accept.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit lowered{static_cast<rlim_t>(::dup(0) + 32), limit.rlim_max};
  ::close(static_cast<int>(lowered.rlim_cur) - 32);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> hogs;
  for (int fd; (fd = ::dup(0)) >= 0;) hogs.push_back(fd);
  ASSERT_FALSE(hogs.empty());
  // One freed for the newcomer's own end; the lobby has none left for its end and turns it away.
  ::close(hogs.back());
  hogs.pop_back();
  const int turned = hostile::Connect(port);
  ASSERT_GE(turned, 0);
  for (int waited = 0; server.refused() == 0 && waited < 5000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(server.refused(), 1u);
  // The one already in is still served, and meanwhile the listener was not taken again and again: a loop that spun
  // on it would have counted each try as a refusal.
  ASSERT_TRUE(first.Chat("still here"));
  bool heard = false;
  for (std::vector<uint8_t> m; !heard && !(m = first.Next(2000)).empty();) heard = lobbytest::Get32(m.data()) == 0x0d;
  EXPECT_TRUE(heard);
  EXPECT_LE(server.refused(), 2u);
  for (int fd : hogs) ::close(fd);
  if (turned >= 0) ::close(turned);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  lobbytest::LobbyClient later(port);
  ASSERT_TRUE(later.Enter("later", "room"));
  EXPECT_FALSE(later.Next(2000).empty());
  server.Stop();
}

}  // namespace
