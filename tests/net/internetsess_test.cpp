// The online lobby: session managers of the comm layer against our own lobby server on 127.0.0.1 (the port map
// sends the server's port there): log-in, rooms, a game advertised and listed, chat, joins with and without an
// account, and a server that closes or is not there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "eventlog.h"
#include "framework/core/commqueue.h"
#include "framework/core/des.h"
#include "lobby.h"
#include "net/internetsess.h"
#include "net/onlineidentity.h"
#include "net/sockcomm.h"
#include "net_fixture.h"
#include "stub_comm.h"
#include "winsock.h"

namespace {

namespace ws = winsock;
using nettest::WaitUntil;

struct Note {
  uint32_t code;
  uintptr_t value;
};

// A machine in the lobby: its comm object, its session manager and the notifications it has had.
struct Machine {
  net::CSockComm comm{ws::AF_INET, 0};
  net::CInternetSessMgr lobby{&comm};
  std::vector<Note> notes;

  ~Machine() {
    lobby.Shutdown();
    Drain();
    for (const Note& n : notes) Free(n);
  }
  static void Free(const Note& n) {
    if (n.code != net::NotifySessionStatus && n.code != net::NotifyLoginAccepted &&
        n.code != net::NotifySessionListComplete)
      CommMessageFree(reinterpret_cast<uint8_t*>(n.value));
  }
  void Drain() {
    uint32_t code, length;
    uintptr_t value;
    while (comm.TakeNotification(&code, &value, &length)) notes.push_back({code, value});
  }
  // Waits for a notification of the code (and value, when given); true when it came.
  bool Await(uint32_t code, int64_t value = -1) {
    return WaitUntil([&] {
      Drain();
      for (const Note& n : notes)
        if (n.code == code && (value < 0 || n.value == static_cast<uintptr_t>(value))) return true;
      return false;
    });
  }
  size_t Count(uint32_t code) {
    Drain();
    return static_cast<size_t>(std::count_if(notes.begin(), notes.end(), [&](const Note& n) { return n.code == code; }));
  }
  // Waits for a notification of the code beyond the `seen` already had: an answer to a request, not an earlier one.
  bool AwaitAnother(uint32_t code, size_t seen) {
    return WaitUntil([&] { return Count(code) > seen; });
  }
  // Asks for the room's games and waits for the whole list.
  bool Refresh() {
    const size_t lists = Count(net::NotifySessionListComplete);
    lobby.RefreshSessions();
    return AwaitAnother(net::NotifySessionListComplete, lists);
  }
  std::string Text(uint32_t code) {
    Drain();
    for (const Note& n : notes)
      if (n.code == code) return reinterpret_cast<const char*>(n.value);
    return {};
  }
  const uint8_t* Message(uint32_t code) {
    Drain();
    for (const Note& n : notes)
      if (n.code == code) return reinterpret_cast<const uint8_t*>(n.value);
    return nullptr;
  }
  void Enter(const char* room) {
    net::SessionPlayerRecord record;
    std::strcpy(record.lobbyName(), room);
    // The room's list answers the player's record: waited for, so that it is not taken for a later request's.
    const size_t lists = Count(net::NotifySessionListComplete);
    lobby.SetLocalPlayer(record);
    lobby.AnnouncePlayer(record);
    EXPECT_TRUE(AwaitAnother(net::NotifySessionListComplete, lists)) << "no list on entering " << room;
  }
};

class OnlineLobbyTest : public nettest::NetTest {
 protected:
  void StartServer(std::map<std::string, lobbyd::Account> accounts = {}) {
    lobby_ = std::make_unique<lobbyd::Lobby>(std::move(accounts), "Welcome, golfers.");
    server_ = std::make_unique<lobbyd::LobbyServer>(lobby_.get());
    const uint16_t port = server_->Start(0);
    ASSERT_NE(port, 0);
    winapi::winsock::MapPort(net::kGameServerPort, port);
    ASSERT_TRUE(net::SetGameServerHost("127.0.0.1"));
  }
  void TearDown() override {
    if (server_) server_->Stop();
    winapi::winsock::MapPort(net::kGameServerPort, 0);
    net::SetGameServerHost("");
    nettest::NetTest::TearDown();
  }
  static void LogIn(Machine& m) {
    ASSERT_EQ(m.lobby.Start(), 1);
    ASSERT_TRUE(m.Await(net::NotifySessionStatus, 0));
    ASSERT_TRUE(m.Await(net::NotifyLoginAccepted));
  }
  // Logs in, enters a room and creates a game there: the entry as the server lists it.
  static void ListOwnGame(Machine& m, net::SessionEntry* listed) {
    ASSERT_NO_FATAL_FAILURE(LogIn(m));
    m.Enter("SEDGEFEN");
    net::SessionEntry game;
    game.bytes[0x2c] = 1;  // a stroke game (type 0 opens a tournament)
    m.lobby.CreateSession(&game);
    ASSERT_TRUE(WaitUntil([&] { return m.lobby.sessions.Count() == 1; }));
    ASSERT_TRUE(m.lobby.sessions.GetEntry(0, listed));
  }
  std::unique_ptr<lobbyd::Lobby> lobby_;
  std::unique_ptr<lobbyd::LobbyServer> server_;
};

TEST_F(OnlineLobbyTest, TwoMachinesMeetAGameIsListedChatCrossesAndAJoinIsAccepted) {
  StartServer();
  Machine host, guest, elsewhere;
  LogIn(host);
  LogIn(guest);
  LogIn(elsewhere);
  EXPECT_EQ(host.Text(net::NotifyOperatorText), "Welcome, golfers.");
  EXPECT_NE(host.lobby.playerId(), guest.lobby.playerId());
  EXPECT_EQ(net::Identity().playerId, elsewhere.lobby.playerId());  // the last log-in's
  host.Enter("SEDGEFEN");
  guest.Enter("SEDGEFEN");
  elsewhere.Enter("GULLROCK");
  ASSERT_TRUE(host.Await(net::NotifyPlayerAnnounce));  // the guest arrived in the host's room
  // The host opens a game; the guest's list shows it, the other room's does not.
  net::SessionEntry game;
  std::strcpy(game.name(), "Ada's round");
  game.bytes[0x2c] = 1;
  host.lobby.CreateSession(&game);
  ASSERT_TRUE(guest.Await(net::NotifySessionAdvert));
  ASSERT_TRUE(guest.Refresh());
  ASSERT_EQ(guest.lobby.sessions.Count(), 1);
  net::SessionEntry listed;
  ASSERT_TRUE(guest.lobby.sessions.GetEntry(0, &listed));
  EXPECT_STREQ(listed.name(), "Ada's round");
  EXPECT_STREQ(listed.lobbyName(), "SEDGEFEN");
  ASSERT_TRUE(elsewhere.Refresh());
  EXPECT_EQ(elsewhere.lobby.sessions.Count(), 0);
  // Chat stays in its room, cut to 80 characters.
  // The line carries its sender's name once, as the lobby screen writes it.
  guest.lobby.SendChat((std::string("GOLFER: hello ") + std::string(200, 'x')).c_str());
  ASSERT_TRUE(host.Await(net::NotifySessionChat));
  const std::string line = host.Text(net::NotifySessionChat);
  EXPECT_EQ(line.rfind("GOLFER: hello x", 0), 0u) << line;
  EXPECT_EQ(line.size(), 80u);
  Sleep(50);
  EXPECT_TRUE(elsewhere.Text(net::NotifySessionChat).empty());
  // Without accounts every join of a listed game is accepted.
  guest.lobby.JoinSession(listed, "guest", "anything", nullptr);
  ASSERT_TRUE(guest.Await(net::NotifyJoinReply));
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyJoinReply) + 4), 1u);
  // The host leaves: its game goes from the list.
  host.lobby.Shutdown();
  ASSERT_TRUE(WaitUntil([&] { return lobby_ && server_ && server_->messages() > 0 && lobby_->Sessions() == 0; }));
}

// A game of the type "Tournament" opens a tournament: its own entry (id 0, owner the tournament's id, players must
// log in while the server has accounts) and its host's group under it. Another machine logs in to the tournament
// and adds a group of its own; the tournament closes with its last group.
TEST_F(OnlineLobbyTest, ATournamentIsListedWithItsGroupsAndALoggedInPlayerAddsOne) {
  StartServer({{"ada", {"secret", ""}}});
  Machine host, guest;
  LogIn(host);
  LogIn(guest);
  host.Enter("SEDGEFEN");
  guest.Enter("SEDGEFEN");
  net::SessionEntry opened;
  std::strcpy(opened.name(), "Open");
  opened.bytes[0x2e] = 2;                // Pro
  WriteLE32(opened.bytes + 0x30, 20);    // a 20-second clock
  WriteLE32(opened.bytes + 0x64, 7);     // the host's golfer in the first slot
  opened.bytes[0x68] = 1;
  host.lobby.CreateSession(&opened);
  ASSERT_TRUE(host.Await(net::NotifySessionAdvert));
  // The guest's list: the tournament, then the host's group.
  const auto listing = [&](Machine& m) {
    std::vector<net::SessionEntry> entries;
    for (int i = 0; i < m.lobby.sessions.Count(); ++i) {
      net::SessionEntry e;
      m.lobby.sessions.GetEntry(i, &e);
      entries.push_back(e);
    }
    return entries;
  };
  ASSERT_TRUE(guest.Refresh());
  std::vector<net::SessionEntry> listed = listing(guest);
  ASSERT_EQ(listed.size(), 2u);
  net::SessionEntry tour = listed[0];
  EXPECT_EQ(tour.id(), 0u);
  ASSERT_NE(tour.owner(), 0u);
  EXPECT_STREQ(tour.name(), "Open");
  EXPECT_EQ(tour.bytes[0x28] & 1, 1) << "players must log in";
  EXPECT_EQ(tour.bytes[0x29], 1) << "no tour card asked for";
  EXPECT_EQ(tour.bytes[0x2e], 2);
  EXPECT_EQ(ReadLE32(tour.bytes + 0x30), 20u);
  EXPECT_EQ(ReadLE32(tour.bytes + 0x64), 0u) << "a tournament has no players of its own";
  net::SessionEntry found;
  ASSERT_TRUE(guest.lobby.sessions.FindByOwner(tour.owner(), &found));
  EXPECT_NE(listed[1].id(), 0u);
  EXPECT_EQ(listed[1].owner(), tour.owner());
  EXPECT_STREQ(listed[1].name(), "Group 1");
  EXPECT_EQ(ReadLE32(listed[1].bytes + 0x64), 7u) << "the host is the group's first player";
  // The log-in is checked against the tournament entry.
  guest.lobby.JoinSession(tour, "ada", "wrong", nullptr);
  ASSERT_TRUE(guest.Await(net::NotifyJoinReply));
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyJoinReply) + 4), 0u);
  for (const Note& n : guest.notes) Machine::Free(n);
  guest.notes.clear();
  guest.lobby.JoinSession(tour, "ada", "secret", nullptr);
  ASSERT_TRUE(guest.Await(net::NotifyJoinReply));
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyJoinReply) + 4), 1u);
  // A group of a tournament that is not there is not opened.
  net::SessionEntry stray;
  stray.setOwner(tour.owner() + 100);
  guest.lobby.CreateSession(&stray);
  // The guest's own group: named by the server, under the same tournament, on the host's list too.
  net::SessionEntry group;
  group.setOwner(tour.owner());
  guest.lobby.CreateSession(&group);
  ASSERT_TRUE(WaitUntil([&] { return lobby_->Sessions() == 3; }));
  host.lobby.RefreshSessions();
  ASSERT_TRUE(WaitUntil([&] { return host.lobby.sessions.Count() == 3; }));
  listed = listing(host);
  EXPECT_EQ(listed[2].owner(), tour.owner());
  EXPECT_STREQ(listed[2].name(), "Group 2");
  EXPECT_EQ(listed[2].bytes[0x2e], 2) << "a group plays as its tournament does";
  // The host goes: its group closes, the tournament stays with the guest's; then the guest's closes it.
  host.lobby.Shutdown();
  ASSERT_TRUE(WaitUntil([&] { return lobby_->Sessions() == 2; }));
  guest.lobby.CloseSession();
  ASSERT_TRUE(WaitUntil([&] { return lobby_->Sessions() == 0; }));
}

// A tournament has a number of its own, and who plays in it is told it as its identity: the one who opens it at
// once (its number and its title, the tournament's name, for the standings), one who logs in with the answer. A
// tour-card join's answer also carries the login's earlier rounds in a tournament of that name. With tour cards
// among the accounts the tournament is one for card holders.
TEST_F(OnlineLobbyTest, ATournamentsPlayersAreToldItsNumberItsTitleAndTheirEarlierRounds) {
  lobby_ = std::make_unique<lobbyd::Lobby>(std::map<std::string, lobbyd::Account>{{"ada", {"secret", "TOURCARD-0042"}}},
                                           "", lobbyd::Rounds{{"Open", {{"ada", {74, 71}}, {"bob", {80}}}}});
  server_ = std::make_unique<lobbyd::LobbyServer>(lobby_.get());
  const uint16_t port = server_->Start(0);
  ASSERT_NE(port, 0);
  winapi::winsock::MapPort(net::kGameServerPort, port);
  ASSERT_TRUE(net::SetGameServerHost("127.0.0.1"));
  net::Identity() = net::OnlineIdentity{};
  Machine host, guest;
  LogIn(host);
  // Outside a tournament the identity names nobody: no title is taken from it.
  EXPECT_EQ(net::Identity().value, 0u);
  EXPECT_STREQ(net::Identity().text1, "");
  LogIn(guest);
  host.Enter("SEDGEFEN");
  guest.Enter("SEDGEFEN");
  net::SessionEntry opened;
  std::strcpy(opened.name(), "Open");
  host.lobby.CreateSession(&opened);
  guest.lobby.RefreshSessions();
  ASSERT_TRUE(WaitUntil([&] { return guest.lobby.sessions.Count() == 2; }));
  net::SessionEntry tour;
  ASSERT_TRUE(guest.lobby.sessions.GetEntry(0, &tour));
  ASSERT_EQ(tour.id(), 0u);
  const uint32_t number = tour.owner();
  ASSERT_NE(number, 0u);
  EXPECT_EQ(tour.bytes[0x29], 2) << "a tournament for tour-card holders";
  ASSERT_TRUE(WaitUntil([&] { return net::Identity().value == number; }));
  EXPECT_STREQ(net::Identity().text1, "Open");
  EXPECT_EQ(net::Identity().playerId, host.lobby.playerId());
  // A plain join of the host's group: accepted with the tournament's number, no rounds.
  net::SessionEntry group;
  ASSERT_TRUE(guest.lobby.sessions.GetEntry(1, &group));
  net::Identity() = net::OnlineIdentity{};
  guest.lobby.JoinSession(group, "ada", "secret", nullptr);
  ASSERT_TRUE(guest.Await(net::NotifyJoinReply));
  const uint8_t* plain = guest.Message(net::NotifyJoinReply);
  EXPECT_EQ(ReadLE32(plain + 4), 1u);
  EXPECT_EQ(ReadLE32(plain + 8), number);
  EXPECT_EQ(net::Identity().value, number) << "the identity comes before the answer";
  EXPECT_STREQ(net::Identity().text1, "Open");
  EXPECT_EQ(net::Identity().playerId, guest.lobby.playerId());
  // A tour-card join of the tournament: its number, the round played now and the login's earlier rounds.
  guest.lobby.JoinSession(tour, "ada", "secret", "TOURCARD-0042");
  ASSERT_TRUE(guest.Await(net::NotifyTourJoinReply));
  const uint8_t* reply = guest.Message(net::NotifyTourJoinReply);
  EXPECT_EQ(ReadLE32(reply + 4), 1u);
  EXPECT_EQ(ReadLE32(reply + 8), number);
  EXPECT_EQ(ReadLE32(reply + 272), 3u);
  ASSERT_EQ(ReadLE32(reply + 276), 2u);
  EXPECT_EQ(ReadLE32(reply + 280), 74u);
  EXPECT_EQ(ReadLE32(reply + 284), 71u);
  // A refusal names no tournament and changes nobody's identity.
  for (const Note& n : guest.notes) Machine::Free(n);
  guest.notes.clear();
  net::Identity() = net::OnlineIdentity{};
  guest.lobby.JoinSession(tour, "ada", "wrong", "TOURCARD-0042");
  ASSERT_TRUE(guest.Await(net::NotifyTourJoinReply));
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyTourJoinReply) + 4), 0u);
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyTourJoinReply) + 8), 0u);
  EXPECT_EQ(net::Identity().value, 0u);
}

// Without accounts a tournament's players still log in (any login will do), so that each is told the tournament;
// with no password to read records by, its number is not given and the records stay plain.
TEST_F(OnlineLobbyTest, WithoutAccountsATournamentsPlayersLogInWithAnyNameAndAreToldItWithoutANumber) {
  StartServer();
  net::Identity() = net::OnlineIdentity{};
  Machine host, guest;
  LogIn(host);
  LogIn(guest);
  host.Enter("SEDGEFEN");
  guest.Enter("SEDGEFEN");
  net::SessionEntry opened;
  std::strcpy(opened.name(), "Spring Open");
  host.lobby.CreateSession(&opened);
  guest.lobby.RefreshSessions();
  ASSERT_TRUE(WaitUntil([&] { return guest.lobby.sessions.Count() == 2; }));
  net::SessionEntry tour, group;
  ASSERT_TRUE(guest.lobby.sessions.GetEntry(0, &tour));
  ASSERT_TRUE(guest.lobby.sessions.GetEntry(1, &group));
  EXPECT_EQ(tour.bytes[0x28] & 1, 1) << "players log in";
  EXPECT_EQ(tour.bytes[0x29], 1) << "no tour card asked for";
  net::Identity() = net::OnlineIdentity{};
  guest.lobby.JoinSession(group, "anyone", "anything", nullptr);
  ASSERT_TRUE(guest.Await(net::NotifyJoinReply));
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyJoinReply) + 4), 1u);
  EXPECT_EQ(ReadLE32(guest.Message(net::NotifyJoinReply) + 8), 0u);
  EXPECT_EQ(net::Identity().value, tour.owner());
  EXPECT_STREQ(net::Identity().text1, "Spring Open");
}

// A rounds file: one line a login's earlier rounds in a tournament; lines that do not read are skipped.
TEST(LobbyRounds, TheRoundsFileIsReadLineByLine) {
  const std::string path = testing::TempDir() + "/rounds_" + std::to_string(getpid());
  std::ofstream(path) << "# tournament|login|scores\n"
                         "Spring Open|ada|74 71\n"
                         "Spring Open|bob|\n"
                         "Spring Open|eve|72 x\n"
                         "no bars here 70\n"
                         "Autumn|ada|-3\n"
                         "Autumn|cy|68 # a comment\n";
  lobbyd::Rounds rounds;
  std::vector<int> skipped;
  ASSERT_TRUE(lobbyd::ReadRounds(path, &rounds, &skipped));
  const lobbyd::Rounds expected{{"Spring Open", {{"ada", {74, 71}}, {"bob", {}}}}, {"Autumn", {{"cy", {68}}}}};
  EXPECT_EQ(rounds, expected);
  // The operator is told which lines were left out; a comment is not one of them.
  EXPECT_EQ(skipped, (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(services::SkippedLines("lobbyd", "r.txt", skipped), "lobbyd: r.txt: lines 4, 5, 6 do not read and are left out");
  std::remove(path.c_str());
  EXPECT_FALSE(lobbyd::ReadRounds(path, &rounds));
}

// An accounts file: "login password [tour-card]"; a line with a login alone does not read and is named.
TEST(LobbyAccounts, ALineWithoutAPasswordIsLeftOutAndNamed) {
  const std::string path = testing::TempDir() + "/accounts_" + std::to_string(getpid());
  std::ofstream(path) << "# login password card\n"
                         "ada secret T1\n"
                         "bob\n"
                         "   \n"
                         "cy pass\n";
  std::map<std::string, lobbyd::Account> accounts;
  std::vector<int> skipped;
  ASSERT_TRUE(lobbyd::ReadAccounts(path, &accounts, &skipped));
  EXPECT_EQ(accounts.size(), 2u);
  EXPECT_EQ(accounts["ada"].tourCard, "T1");
  EXPECT_EQ(skipped, (std::vector<int>{3}));
  EXPECT_EQ(services::SkippedLines("lobbyd", "a.txt", skipped), "lobbyd: a.txt: line 3 does not read and is left out");
  std::vector<int> many(12);
  for (int i = 0; i < 12; ++i) many[i] = i + 1;
  EXPECT_EQ(services::SkippedLines("scored", "a.txt", many),
            "scored: a.txt: lines 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more do not read and are left out");
  EXPECT_EQ(services::SkippedLines("scored", "a.txt", {}), "");
  std::remove(path.c_str());
}

TEST_F(OnlineLobbyTest, AWrongPasswordGetsTheServersTextAndTheRightOneIsAccepted) {
  StartServer({{"ada", {"secret", ""}}});
  Machine m;
  net::SessionEntry listed;
  ASSERT_NO_FATAL_FAILURE(ListOwnGame(m, &listed));
  m.lobby.JoinSession(listed, "ada", "wrong", nullptr);
  ASSERT_TRUE(m.Await(net::NotifyJoinReply));
  const uint8_t* refused = m.Message(net::NotifyJoinReply);
  EXPECT_EQ(ReadLE32(refused + 4), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(refused + 16), "Unknown login name or wrong password.");
  for (const Note& n : m.notes) Machine::Free(n);
  m.notes.clear();
  m.lobby.JoinSession(listed, "ada", "secret", nullptr);
  ASSERT_TRUE(m.Await(net::NotifyJoinReply));
  EXPECT_EQ(ReadLE32(m.Message(net::NotifyJoinReply) + 4), 1u);
}

TEST_F(OnlineLobbyTest, ATourCardJoinIsCheckedByItsCardAndPassword) {
  StartServer({{"ada", {"secret", "TOURCARD-0042"}}});
  Machine m;
  net::SessionEntry listed;
  ASSERT_NO_FATAL_FAILURE(ListOwnGame(m, &listed));
  listed.bytes[41] = 2;  // a tournament that asks for the tour card
  const struct {
    const char* password;
    const char* card;
    uint32_t accepted;
  } cases[] = {
      {"secret", "TOURCARD-0042", 1},
      {"secret", "TOURCARD-0043", 0},
      {"wrong", "TOURCARD-0042", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.password << " " << c.card);
    for (const Note& n : m.notes) Machine::Free(n);
    m.notes.clear();
    m.lobby.JoinSession(listed, "ada", c.password, c.card);
    ASSERT_TRUE(m.Await(net::NotifyTourJoinReply));
    EXPECT_EQ(ReadLE32(m.Message(net::NotifyTourJoinReply) + 4), c.accepted);
  }
}

TEST_F(OnlineLobbyTest, NoServerAndAClosingServerAreTold) {
  StartServer();
  {
    Machine m;
    LogIn(m);
    server_->Stop();  // the server goes away: the connection closes
    EXPECT_TRUE(m.Await(net::NotifySessionStatus, 3));
    EXPECT_EQ(m.lobby.phase(), net::CInternetSessMgr::kClosed);
  }
  Machine nobody;  // nothing listens on the mapped port any more
  ASSERT_EQ(nobody.lobby.Start(), 1);
  EXPECT_TRUE(nobody.Await(net::NotifySessionStatus, 1));
  EXPECT_EQ(nobody.lobby.phase(), net::CInternetSessMgr::kFailed);
}

// A program that ends in the lobby leaves what the server last sent in the queue of notifications: the player list,
// the greeting, chat, a player arriving. They go with the comm object, none is left allocated.
TEST_F(OnlineLobbyTest, WhatTheLobbyWasSentAndDidNotTakeGoesWithItsCommObject) {
  struct UntakenComm : net::CSockComm {
    UntakenComm() : net::CSockComm(ws::AF_INET, 0) {}
    std::vector<uint32_t> Queued() {
      std::vector<uint32_t> codes;
      WaitForSingleObject(queue_.mutex, INFINITE);
      for (const GuardedQueueEntry* e = queue_.head; e; e = e->next) codes.push_back(static_cast<uint32_t>(e->third));
      ReleaseMutex(queue_.mutex);
      return codes;
    }
    bool Holds(uint32_t code) {
      const std::vector<uint32_t> codes = Queued();
      return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
  };
  StartServer();
  const int32_t before = CommMessagesLive();
  {
    Machine other;
    LogIn(other);
    other.Enter("SEDGEFEN");
    UntakenComm comm;
    net::CInternetSessMgr lobby{&comm};
    ASSERT_EQ(lobby.Start(), 1);
    ASSERT_TRUE(WaitUntil([&] { return comm.Holds(net::NotifyLoginAccepted); }));
    net::SessionPlayerRecord record;
    std::strcpy(record.lobbyName(), "SEDGEFEN");
    lobby.SetLocalPlayer(record);
    lobby.AnnouncePlayer(record);
    ASSERT_TRUE(WaitUntil([&] { return comm.Holds(net::NotifyServerMessage7); }));
    other.lobby.SendChat("OTHER: hello");
    ASSERT_TRUE(WaitUntil([&] { return comm.Holds(net::NotifySessionChat); }));
    EXPECT_TRUE(comm.Holds(net::NotifyOperatorText));
    EXPECT_GT(CommMessagesLive(), before);
    lobby.Shutdown();
  }
  EXPECT_EQ(CommMessagesLive(), before);
}

// Every notification whose value is a buffer is freed with a comm object that was not asked for it; the numbers
// are left alone.
TEST(CommNotifications, EveryBufferLeftInTheQueueIsFreedWithItsCommObject) {
  const int32_t before = CommMessagesLive();
  {
    nettest::StubComm comm;
    for (uint32_t code = net::NotifySessionListComplete; code <= net::NotifyTourJoinReply; ++code)
      comm.Notify(code, net::CommMessageOwnsValue(code) ? reinterpret_cast<uintptr_t>(CommMessageAlloc(16)) : 3, 16);
    for (uint32_t code = net::NotifyPlayerJoined; code <= net::NotifyChatText; ++code)
      comm.Notify(code, net::CommMessageOwnsValue(code) ? reinterpret_cast<uintptr_t>(CommMessageAlloc(16)) : 3, 16);
    comm.Notify(net::NotifyNetworkError, reinterpret_cast<uintptr_t>("the comm layer's own text"));
    EXPECT_EQ(CommMessagesLive(), before + 15);
  }
  EXPECT_EQ(CommMessagesLive(), before);
}

// The lobby may be shut down while the socket window is still inside the socket's notification: the socket stays
// alive until the window has let go of it, and no notification reaches the manager afterwards.
TEST_F(OnlineLobbyTest, ShuttingDownDuringTheSocketsNotificationLeavesTheSocketToTheWindow) {
  struct HeldComm : net::CSockComm {
    HeldComm() : net::CSockComm(ws::AF_INET, 0) {}
    HANDLE QueueLock() const { return queue_.mutex; }
  };
  winapi::winsock::MapPort(net::kGameServerPort, 1);  // nothing listens there: the connect fails
  ASSERT_TRUE(net::SetGameServerHost("127.0.0.1"));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    HeldComm comm;
    auto lobby = std::make_unique<net::CInternetSessMgr>(&comm);
    // The failed connect's notification stops in the queue of notifications while this thread holds its lock.
    ASSERT_EQ(WaitForSingleObject(comm.QueueLock(), INFINITE), WAIT_OBJECT_0);
    ASSERT_EQ(lobby->Start(), 1);
    ASSERT_TRUE(WaitUntil([&] { return lobby->phase() == net::CInternetSessMgr::kFailed; }));
    std::thread closer([&] { lobby.reset(); });
    // Gives the closer time to get ahead of the notification (a closer that frees the socket at once is caught).
    Sleep(100);
    ReleaseMutex(comm.QueueLock());
    closer.join();
    uint32_t code = 0, length = 0;
    uintptr_t value = 0;
    ASSERT_EQ(comm.TakeNotification(&code, &value, &length), 1);
    EXPECT_EQ(code, net::NotifySessionStatus);
    EXPECT_EQ(value, 1u);
  }
  EXPECT_EQ(winapi::winsock::OpenSocketCount(), 0);
}

// Server messages whose counts or lengths run past what was received are dropped, never read.
// Without Winsock started no lobby socket can be made: the player is told through the program's message dialog.
TEST(LobbyStart, ALobbyWithoutItsSocketTellsThePlayerAndFails) {
  nettest::NotingFrontEnd frontEnd;
  Services providers = Svc();
  providers.frontEnd = &frontEnd;
  ScopedServices scoped(providers);
  net::CSockComm comm(ws::AF_INET, 0);
  const struct {
    std::function<std::unique_ptr<net::CSessMgr>()> make;
    const char* text;
  } cases[] = {
      {[&] { return std::make_unique<net::CInternetSessMgr>(&comm); },
       "Could not create socket to connect to the ZQ Golf Server."},
      {[&] { return std::make_unique<net::CUDPSessMgr>(&comm); }, "Could not initialize LAN session manager."},
      {[&] { return std::make_unique<net::CSAPSessMgr>(&comm); }, "Could not initialize LAN session manager."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    frontEnd.shown.clear();
    std::unique_ptr<net::CSessMgr> lobby = c.make();
    EXPECT_EQ(lobby->Start(), 0);
    EXPECT_EQ(frontEnd.shown, std::vector<std::string>{c.text});
  }
}

TEST(OnlineLobbyMessages, ALoginResultIsToldAndARefusalTwiceAroundItsText) {
  constexpr uint32_t kText = net::NotifyStatusText;
  const struct {
    uint32_t accepted;
    const char* text;  // null: the message ends before its text
    uint32_t counted;  // the text length the message claims
    std::vector<uint32_t> told;  // status values, kText for the text
  } cases[] = {
      {1, "Welcome", 7, {0, kText}},
      {1, "", 0, {0}},
      {0, "Bad password", 12, {5, kText, 5}},
      {0, "", 0, {5, 5}},
      {0, nullptr, 0, {5, 5}},
      {0, "short", 1000, {5, 5}},  // a length beyond the message: no text, still refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.accepted << " " << (c.text ? c.text : "(none)") << " " << c.counted);
    net::CSockComm comm(ws::AF_INET, 0);
    net::CInternetSessMgr lobby(&comm);
    std::vector<uint8_t> m(c.text ? 36 + std::strlen(c.text) : 8, 0);
    WriteLE32(m.data(), net::ServerLoginResult);
    WriteLE32(m.data() + 4, c.accepted);
    if (c.text) {
      WriteLE32(m.data() + 32, c.counted);
      std::memcpy(m.data() + 36, c.text, std::strlen(c.text));
    }
    uint8_t* body = CommMessageAlloc(static_cast<uint32_t>(m.size()));
    std::memcpy(body, m.data(), m.size());
    lobby.HandleServerMessage(body, static_cast<uint32_t>(m.size()));
    std::vector<uint32_t> told;
    uint32_t code, length;
    uintptr_t value;
    while (comm.TakeNotification(&code, &value, &length)) {
      if (code == net::NotifyStatusText) {
        EXPECT_STREQ(reinterpret_cast<const char*>(value), c.text);
        CommMessageFree(reinterpret_cast<uint8_t*>(value));
        told.push_back(kText);
      } else {
        EXPECT_EQ(code, net::NotifySessionStatus);
        told.push_back(static_cast<uint32_t>(value));
      }
    }
    EXPECT_EQ(told, c.told);
  }
}

TEST(OnlineLobbyMessages, CountsAndLengthsAreCheckedAgainstTheMessage) {
  net::CSockComm comm(ws::AF_INET, 0);
  net::CInternetSessMgr lobby(&comm);
  auto deliver = [&](std::vector<uint8_t> bytes) {
    uint8_t* m = CommMessageAlloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(m, bytes.data(), bytes.size());
    lobby.HandleServerMessage(m, static_cast<uint32_t>(bytes.size()));
  };
  std::vector<uint8_t> list(16 + 204);
  WriteLE32(list.data(), net::ServerSessionList);
  WriteLE32(list.data() + 8, 3);
  list[14] = 2;  // two entries claimed, one sent
  deliver(list);
  list[14] = 1;
  deliver(list);
  std::vector<uint8_t> chat(12);
  WriteLE32(chat.data(), net::ServerChat);
  WriteLE32(chat.data() + 4, 1000);  // longer than the message
  deliver(chat);
  std::vector<uint8_t> refusal(20, 'x');
  WriteLE32(refusal.data(), net::ServerJoinReply);
  WriteLE32(refusal.data() + 4, 0);  // refused, its text not ended
  deliver(refusal);
  uint32_t code, length;
  uintptr_t value;
  std::vector<uint32_t> codes;
  while (comm.TakeNotification(&code, &value, &length)) {
    codes.push_back(code);
    if (code != net::NotifySessionListComplete) CommMessageFree(reinterpret_cast<uint8_t*>(value));
  }
  EXPECT_EQ(codes, std::vector<uint32_t>{net::NotifySessionListComplete});
  EXPECT_EQ(lobby.sessions.Count(), 1);
}

}  // namespace
