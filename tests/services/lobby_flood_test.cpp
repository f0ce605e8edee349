// A flood of bare connections against the lobby server program at its descriptor limit: the members already in
// go on talking unharmed, and newcomers who come during the flood are let in, none turned away or reset; silent
// connections give way to them, and the server says so. Below the limit, a flood that ends all at once is closed
// to the last connection while the members go on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lobby.h"
#include "support/hostileclients.h"
#include "support/loadlimit.h"
#include "support/lobbyclient.h"
#include "support/serverprogram.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kChat = 0x0d;

// Waits of a minute: a newcomer may wait for room, on a loaded machine.
constexpr int kWaitMs = 60000;

// The chat lines `client` hears until it has `count` of them (or none comes within the wait).
int HearLines(lobbytest::LobbyClient& client, int count) {
  int heard = 0;
  for (std::vector<uint8_t> m; heard < count && !(m = client.Next(kWaitMs)).empty();)
    if (lobbytest::Get32(m.data()) == kChat) ++heard;
  return heard;
}

}  // namespace

TEST(LobbyFlood, MembersAreUnharmedAndNewcomersAreLetInDuringAFloodOfBareConnections) {
  const fs::path folder = fs::temp_directory_path() / ("lobby_flood_" + std::to_string(getpid()));
  fs::create_directories(folder);
  {
    // Room for some 80 connections: a flood of 400 takes every descriptor.
    servertest::ServerProgram server(LOBBYD_PATH, 96, folder);
    ASSERT_NE(server.port, 0) << server.Said();
    constexpr int kMembers = 4;
    std::vector<std::unique_ptr<lobbytest::LobbyClient>> members;
    for (int i = 0; i < kMembers; ++i) {
      members.push_back(std::make_unique<lobbytest::LobbyClient>(server.port));
      ASSERT_TRUE(members.back()->Enter("member" + std::to_string(i), "room"));
      ASSERT_FALSE(members.back()->Next(kWaitMs).empty());
    }
    hostile::Flood flood(server.port, 400);
    EXPECT_EQ(flood.size(), 400u);
    // Newcomers during the flood: each is let in and answered.
    std::atomic<int> answered{0};
    std::vector<std::thread> newcomers;
    for (int t = 0; t < 4; ++t)
      newcomers.emplace_back([&, t] {
        for (int n = 0; n < 5; ++n) {
          lobbytest::LobbyClient c(server.port);
          if (c.ok() && c.Enter("new" + std::to_string(t * 5 + n), "hall") && !c.Next(kWaitMs).empty()) ++answered;
        }
      });
    // Meanwhile the members talk: each hears every member's line.
    for (int i = 0; i < kMembers; ++i) EXPECT_TRUE(members[i]->Chat("member" + std::to_string(i)));
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(HearLines(*members[i], kMembers), kMembers) << i;
    for (std::thread& t : newcomers) t.join();
    EXPECT_EQ(answered.load(), 20) << server.Said();
    flood.End();
    // After the flood, as before it.
    lobbytest::LobbyClient later(server.port);
    ASSERT_TRUE(later.Enter("later", "room"));
    EXPECT_FALSE(later.Next(kWaitMs).empty());
    for (int i = 0; i < kMembers; ++i) EXPECT_TRUE(members[i]->Chat("again"));
    for (int i = 0; i < kMembers; ++i) EXPECT_EQ(HearLines(*members[i], kMembers), kMembers) << i;
    const std::string said = server.Said();
    EXPECT_NE(said.find("lobbyd: closed a silent connection to make room: the process's descriptors are all taken"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("turned"), std::string::npos) << said;
  }
  fs::remove_all(folder);
}

// Far more bare connections end together than the server reads of them in one pass: it closes every one of them in
// the passes that follow, and the members' lines go round meanwhile.
TEST(LobbyFlood, AFloodThatEndsAllAtOnceIsClosedToTheLastConnection) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  constexpr size_t kMembers = 4, kFlood = 300;
  std::vector<std::unique_ptr<lobbytest::LobbyClient>> members;
  for (size_t i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<lobbytest::LobbyClient>(port));
    ASSERT_TRUE(members.back()->Enter("member" + std::to_string(i), "room"));
    ASSERT_FALSE(members.back()->Next(kWaitMs).empty());
  }
  const auto waitFor = [&](size_t open) {
    for (LoadLimit limit(kWaitMs); server.connections() != open && !limit.Expired();)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return server.connections();
  };
  {
    hostile::Flood flood(port, kFlood);
    ASSERT_EQ(flood.size(), kFlood);
    ASSERT_EQ(waitFor(kMembers + kFlood), kMembers + kFlood);
  }
  for (size_t i = 0; i < kMembers; ++i) EXPECT_TRUE(members[i]->Chat("member" + std::to_string(i)));
  for (size_t i = 0; i < kMembers; ++i) EXPECT_EQ(HearLines(*members[i], kMembers), static_cast<int>(kMembers)) << i;
  EXPECT_EQ(waitFor(kMembers), kMembers);
  server.Stop();
  EXPECT_EQ(lobby.Clients(), kMembers);  // the flood's connections are gone from the lobby too
}
