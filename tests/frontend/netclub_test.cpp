// The network clubhouse over a scripted comm object: the group edited on the host and followed on a joining
// machine, the start exchange and its failures, the mesh wait, damaged game set-ups, and the lobby's new-game
// dialog.
#include <cstdlib>
#include <tuple>

#include "framework/core/commqueue.h"
#include "course/courseload.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "frontend/frontend.h"
#include "platformlib/gfx/pixels.h"
#include "frontend/lobbydlg.h"
#include "frontend/modemplay.h"
#include "frontend/netclub.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "screenfixture.h"
#include "net/commlayer.h"
#include "net/golferentry.h"
#include "net/sockcomm.h"
#include "platformlib/core/byteorder.h"
#include "framework/core/utils.h"
#include "winapi_registry.h"

namespace {

constexpr uint32_t kPlayerInfo = 0x71b, kGameSetUp = 0x704;

// The comm object of this machine; the machines it talks to answer as `peer` says.
class ScriptedComm : public net::CCommBase {
 public:
  struct Peer {
    bool sendsGolfer = true;  // answers the golfer request
    uint32_t count = 0;       // the player count its golfer record reports (0: the host's)
    bool acknowledges = true;  // answers the start request
    bool lacksCourse = false;  // answers the start request that it cannot take part
    uint32_t dropsLinkAt = 0;  // the request (0x71a or 0x1414) that the link fails on instead of an answer
    uint32_t leavesAt = 0;     // the request on which machine 2 leaves the group (0x702) instead of answering
  };
  void SendGameData(uint32_t destination, const void* data, uint32_t) override {
    const auto* b = static_cast<const uint8_t*>(data);
    sent.push_back({destination, ReadLE32(b)});
  }
  void BroadcastGameData(uint32_t, const void*, uint32_t) override {}
  void SendGameWords(uint32_t destination, uint32_t a, uint32_t) override {
    sent.push_back({destination, a});
    if (a == peer.dropsLinkAt) {
      GuardedQueuePush(UserMessageQueue, 0x701, 0, 0);
      return;
    }
    if (a == peer.leavesAt && destination == 2) {
      GuardedQueuePush(UserMessageQueue, 0x702, destination, 0);
      return;
    }
    if (a == 0x71a && peer.sendsGolfer) QueuePlayerInfo(destination, peer.count ? peer.count : players);
    if (a == 0x1414 && peer.acknowledges)
      GuardedQueuePush(UserMessageQueue, 0, peer.lacksCourse ? 0x1416 : 0x1415, destination);
  }
  void BroadcastGameWords(uint32_t, uint32_t a, uint32_t) override { sent.push_back({0, a}); }
  void SendToOthers(const void*, uint32_t) override {}
  int SetLocalGolfer(const char*) override { return 1; }
  uint32_t GetLocalId() override { return localId; }
  void BuildPlayerList(int) override {}
  int GetPlayerCount() override { return static_cast<int>(players); }
  const uint8_t* GetPlayerEntry(int) override { return entry_; }
  void DropPlayer(uint32_t) override {}
  void BeginGame() override {}

  // A golfer record from `from`, as the comm thread queues it.
  static void QueuePlayerInfo(uint32_t from, uint32_t count) {
    std::vector<uint8_t> info(2000, 0);
    WriteLE32(info.data(), kPlayerInfo);
    WriteLE32(info.data() + 4, count);
    TPlayer golfer;
    std::snprintf(golfer.name, sizeof golfer.name, "Guest%u", from);
    SerialTarget s = SerialTarget::OverMemory(info.data() + 8, info.size() - 8);
    golfer.WriteToStream(&s);
    const uint32_t n = static_cast<uint32_t>(s.cursor - info.data()) + 1;
    uint8_t* message = CommMessageAlloc(n + 8);
    WriteLE32(message, from);
    WriteLE32(message + 4, n);
    std::memcpy(message + 8, info.data(), n);
    GuardedQueuePush(UserMessageQueue, kPlayerInfo, reinterpret_cast<uintptr_t>(message), 0);
  }
  bool Sent(uint32_t destination, uint32_t code) const {
    for (const auto& [d, c] : sent)
      if (d == destination && c == code) return true;
    return false;
  }

  uint32_t localId = 1, players = 2;
  Peer peer;
  std::vector<std::pair<uint32_t, uint32_t>> sent;  // destination, first word

 private:
  uint8_t entry_[56] = {};
};

// The host's game set-up (0x704 from machine 1) as the comm thread queues it: `gameBytes` of a saved game for the
// golfer of `slot`, the length word as given, the game after its first words overwritten when `damage`.
void QueueGameSetUp(const uint8_t* game, uint32_t gameBytes, uint32_t mode, uint32_t slot, uint32_t length,
                    bool damage = false) {
  const uint32_t n = std::max<uint32_t>(length, 32);
  uint8_t* m = CommMessageAlloc(8 + std::max<uint32_t>(n, 32 + gameBytes));
  WriteLE32(m, 1);
  WriteLE32(m + 4, length);
  WriteLE32(m + 8, kGameSetUp);
  WriteLE32(m + 8 + 24, mode);
  WriteLE32(m + 8 + 28, slot);
  std::memcpy(m + 8 + 32, game, gameBytes);
  if (damage) std::memset(m + 8 + 32 + 6, 0xFF, gameBytes - 6);
  GuardedQueuePush(UserMessageQueue, kGameSetUp, reinterpret_cast<uintptr_t>(m), 0);
}

std::vector<std::string> Rows(TListBoxADV* list) {
  std::vector<std::string> rows;
  for (int r = 0; r < list->Size(); ++r) rows.push_back(list->At(r)->text);
  return rows;
}

uint8_t* Golfer(uint32_t id, const char* name, uint16_t number, uint32_t behind = 0, uint32_t flags = 0) {
  uint8_t* body = CommMessageAlloc(behind + net::kGolferEntrySize);
  net::GolferEntry e;
  e.playerId = id;
  e.golferId = number;
  e.flags = flags;
  net::SetGolferName(e, name);
  net::PutGolfer(body + behind, e);
  return body;
}

uint8_t* Chat(const char* text) {
  const uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  uint8_t* body = CommMessageAlloc(n);
  std::memcpy(body, text, n);
  return body;
}

}  // namespace

class ClubhouseTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    registry_ = (std::filesystem::temp_directory_path() / ("club_registry_" + std::to_string(getpid()) + ".txt")).string();
    winapi::registry::UseFile(registry_);
    RegistryMgr("Network", true).WriteValue("DoHelp", static_cast<DWORD>(0));
    std::snprintf(NetGolferName, sizeof NetGolferName, "Netta");
    UserMessageQueue = GuardedQueueCreate(&queue_);
    net::CommObject = net::RoundComm = &comm_;
    std::memset(CurrentSessionEntry, 0, sizeof CurrentSessionEntry);
    CurrentSessionEntry[0x2c] = 3;
    CurrentSessionEntry[0x2e] = 1;
  }
  void TearDown() override {
    Svc().frontEnd->DeleteCurrentScreen();
    net::CommObject = net::RoundComm = nullptr;
    GuardedQueueDestroy(&queue_);
    UserMessageQueue = nullptr;
    winapi::registry::UseFile("");
    std::filesystem::remove(registry_);
    ScreensTest::TearDown();
  }
  // The host's clubhouse over a game of the mode, with joiners 2, 3, ... in the Pro Shop.
  TNetHostADV* Host(int mode, int joiners) {
    Svc().game->CreateGame(mode);
    ShowNetHostScreen();
    auto* host = dynamic_cast<TNetHostADV*>(ClubhouseScreen);
    static const char* const kNames[] = {"Ada", "Bram", "Cleo", "Dov", "Ezra"};
    for (int j = 0; j < joiners; ++j)
      host->HandleCommMessage(net::NotifyPlayerJoined, reinterpret_cast<uintptr_t>(Golfer(2 + j, kNames[j], 7 + j)));
    return host;
  }
  void Tee(TNetHostADV* host, int count) {
    for (int i = 0; i < count; ++i) {
      host->proShop->Select(0, false);
      host->AddSelected();
    }
  }
  ScriptedComm comm_;
  GuardedQueue queue_{};
  std::string registry_;
};

TEST_F(ClubhouseTest, TheHostEditsTheGroupWithinItsLimits) {
  TNetHostADV* host = Host(kModeStroke, 5);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(Rows(host->onTee), (std::vector<std::string>{"Netta (0)"}));
  EXPECT_FALSE(host->onTee->At(0)->enabled);
  EXPECT_EQ(Rows(host->proShop), (std::vector<std::string>{"Ada (7)", "Bram (8)", "Cleo (9)", "Dov (10)", "Ezra (11)"}));
  // Four on the tee at most: the fifth stays in the Pro Shop and Add is off.
  Tee(host, 4);
  EXPECT_EQ(Rows(host->onTee), (std::vector<std::string>{"Netta (0)", "Ada (7)", "Bram (8)", "Cleo (9)"}));
  EXPECT_EQ(Rows(host->proShop), (std::vector<std::string>{"Dov (10)", "Ezra (11)"}));
  EXPECT_EQ(host->addButton->MA_EventHandler::IsShownAndEnabled(), 0);
  EXPECT_TRUE(comm_.sent.empty()) << "the scripted comm object is not the peer object, which tells the group";
  // The host's own golfer cannot be removed; another can.
  host->onTee->Select(0, false);
  host->RemoveSelected();
  EXPECT_EQ(host->onTee->Size(), 4);
  host->onTee->Select(2, false);
  host->RemoveSelected();
  EXPECT_EQ(Rows(host->onTee), (std::vector<std::string>{"Netta (0)", "Ada (7)", "Cleo (9)"}));
  // A golfer who leaves goes from whichever list holds him.
  host->HandleCommMessage(net::NotifyPlayerLeft, reinterpret_cast<uintptr_t>(Golfer(2, "Ada", 7)));
  host->HandleCommMessage(net::NotifyPlayerLeft, reinterpret_cast<uintptr_t>(Golfer(5, "Dov", 10)));
  EXPECT_EQ(Rows(host->onTee), (std::vector<std::string>{"Netta (0)", "Cleo (9)"}));
  EXPECT_EQ(Rows(host->proShop), (std::vector<std::string>{"Ezra (11)", "Bram (8)"}));
}

// The server operator's word reaches a host whose start was under way: it is shown, the start is off and the
// clubhouse stays.
TEST_F(ClubhouseTest, AnOperatorsWordCallsOffAStartOnTheHost) {
  TNetHostADV* host = Host(kModeStroke, 1);
  ASSERT_NE(host, nullptr);
  NetGameStarting = 1;
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok
  host->HandleCommMessage(net::NotifyOperatorText, reinterpret_cast<uintptr_t>(Chat("Closing in five minutes")));
  EXPECT_EQ(LastMessageText(), "Closing in five minutes");
  EXPECT_EQ(NetGameStarting, 0u);
  EXPECT_EQ(ClubhouseScreen, host);
}

TEST_F(ClubhouseTest, MatchPlayTakesTwoOnTheTeeAlsoByDoubleClick) {
  TNetHostADV* host = Host(kModeMatchPlay, 3);
  Tee(host, 1);
  EXPECT_EQ(host->onTee->Size(), 2);
  host->proShop->Select(0, false);
  EXPECT_EQ(host->addButton->MA_EventHandler::IsShownAndEnabled(), 0);
  host->proShop->inputBits = 8;  // a double click on the row
  host->proShop->entryHandler(host->proShop, host->proShop->Current());
  EXPECT_EQ(host->onTee->Size(), 2);
  EXPECT_EQ(host->proShop->Size(), 2);
}

TEST_F(ClubhouseTest, AJoiningMachineFollowsTheHostsGroup) {
  ShowNetJoinScreen();
  auto* join = dynamic_cast<TNetJoinADV*>(ClubhouseScreen);
  ASSERT_NE(join, nullptr);
  // The group as the host sends it: a name that fills its field is cut inside it.
  uint8_t* list = CommMessageAlloc(8 + 3 * net::kGolferEntrySize);
  WriteLE32(list, net::GolferList);
  WriteLE32(list + 4, 3);
  const struct {
    uint32_t id;
    const char* name;
    uint32_t flags;
  } group[] = {{3, "Cleo", 0}, {1, "Netta", 2}, {2, "Ada", 2}};
  for (int i = 0; i < 3; ++i) {
    net::GolferEntry e;
    e.playerId = group[i].id;
    e.flags = group[i].flags;
    e.golferId = static_cast<uint16_t>(i);
    net::SetGolferName(e, group[i].name);
    net::PutGolfer(list + 8 + net::kGolferEntrySize * i, e);
  }
  join->HandleCommMessage(net::NotifyGolferList, reinterpret_cast<uintptr_t>(list));
  EXPECT_EQ(Rows(join->proShop), (std::vector<std::string>{"Cleo (0)"}));
  EXPECT_EQ(Rows(join->onTee), (std::vector<std::string>{"Netta (1)", "Ada (2)"}));
  join->HandleCommMessage(net::NotifyGolferAdded, reinterpret_cast<uintptr_t>(Golfer(4, "Dov", 5, 4)));
  join->HandleCommMessage(net::NotifyPlayerReady, 4);
  join->HandleCommMessage(net::NotifyPlayerNotReady, 2);
  join->HandleCommMessage(net::NotifyGolferRemoved, reinterpret_cast<uintptr_t>(Golfer(3, "Cleo", 0, 4)));
  EXPECT_EQ(Rows(join->proShop), (std::vector<std::string>{"Ada (2)"}));
  EXPECT_EQ(Rows(join->onTee), (std::vector<std::string>{"Netta (1)", "Dov (5)"}));
  join->HandleCommMessage(net::NotifyChatText, reinterpret_cast<uintptr_t>(Chat("Ada: ready when you are")));
  EXPECT_EQ(Rows(join->chat), (std::vector<std::string>{"Ada: ready when you are"}));
}

TEST_F(ClubhouseTest, TeeOffStartsTheGroupOrSaysWhyNot) {
  const char* const kTooFew = "Not enough players selected for this game type.";
  const char* const kSetUp = "Players not setup correctly. Wait and try again or exit the Clubhouse";
  const struct Case {
    const char* name;
    int mode, onTee;
    ScriptedComm::Peer peer;
    const char* notice;  // "" none
    bool staysInClubhouse, started;
    uint32_t waitedOutMs;  // the wait that ran out on the loop's clock; 0 none
  } cases[] = {
      {"skins alone", kModeSkins, 0, {}, kTooFew, true, false, 0},
      // A golfer record is waited for a minute, the start acknowledgements half that.
      {"no golfer comes", kModeStroke, 1, {false, 0, true}, "Player did not respond to our game startup message", false, false, 60000},
      {"another group seen", kModeStroke, 1, {true, 5, true}, kSetUp, true, false, 0},
      {"no acknowledgement", kModeStroke, 1, {true, 0, false}, "", false, false, 30000},
      {"started", kModeStroke, 1, {}, "", false, true, 0},
      // A machine that leaves ends the start at once. Before it had the game the others got only the golfer
      // request, so the clubhouse stays for another Tee Off; after, they are told the start is off.
      {"a skins pair's member leaves before its golfer", kModeSkins, 1, {.leavesAt = 0x71a}, kTooFew, true, false, 0},
      {"a three-ball's member leaves before its start", kModeStroke, 2, {.leavesAt = 0x1414}, "", false, false, 0},
      {"a three-ball's member leaves before its golfer", kModeStroke, 2, {.leavesAt = 0x71a}, kSetUp, true, false, 0},
      {"a skins pair's member leaves before its start", kModeSkins, 1, {.leavesAt = 0x1414}, kTooFew, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    comm_.sent.clear();
    comm_.peer = c.peer;
    comm_.players = 1 + c.onTee;
    TNetHostADV* host = Host(c.mode, 3);
    Tee(host, c.onTee);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok, when one comes
    const DWORD teedOff = GetTickCount();
    host->TeeOff();
    if (ClubhouseScreen == host && host->meshWait) host->HandleCommMessage(net::NotifyGroupConnected, 0);
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    EXPECT_EQ(ClubhouseScreen != nullptr, c.staysInClubhouse);
    const DWORD waited = GetTickCount() - teedOff;
    if (c.waitedOutMs) {
      EXPECT_GE(waited, c.waitedOutMs);
      EXPECT_LT(waited, c.waitedOutMs + 5000);
    } else {
      EXPECT_LT(waited, 30000u);
    }
    if (c.started) {
      EXPECT_EQ(CurrentScreen, nullptr) << "the round takes the screen";
      EXPECT_TRUE(comm_.Sent(2, kGameSetUp));
      EXPECT_TRUE(comm_.Sent(3, 0x1413)) << "the golfer left in the Pro Shop hears the group has gone";
      EXPECT_TRUE(comm_.Sent(0, 0x705));
      EXPECT_EQ(NetGameStarting, 1u);
      TGame* g = CurrentGame();
      EXPECT_EQ(g->players->GetPlayer(0)->machineId, 1u);
      EXPECT_EQ(std::string(g->players->GetPlayer(1)->name), "Guest2");
    } else if (!c.staysInClubhouse) {
      EXPECT_NE(NetGamesScreen, nullptr) << "back in the lobby";
      EXPECT_FALSE(comm_.Sent(0, 0x705));
    }
    if (c.staysInClubhouse) {
      EXPECT_FALSE(comm_.Sent(2, kGameSetUp));
      EXPECT_FALSE(comm_.Sent(2, 0x1413) || comm_.Sent(3, 0x1413)) << "a start that never reached them is not called off";
    }
    if (c.peer.leavesAt == 0x1414) {
      EXPECT_FALSE(comm_.Sent(2, 0x1413)) << "the machine that left is not told";
      EXPECT_EQ(comm_.Sent(3, 0x1413), c.onTee == 2) << "the one left waiting is told the start is off";
    }
    if (std::string(c.name) == "no acknowledgement") {
      EXPECT_TRUE(comm_.Sent(2, 0x1413));
    }
    NetGameStarting = 0;
    Drain();
    MSG m;
    while (GuardedQueuePop(UserMessageQueue, &m))
      if (m.wParam == kPlayerInfo) CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  }
}

// Three or more on the tee wait for the machines to connect to each other; once they have, the wait is over,
// also when the start that follows keeps the clubhouse open.
TEST_F(ClubhouseTest, TheMeshWaitEndsWhenTheGroupIsConnected) {
  for (const bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "never connected");
    comm_.players = 3;
    comm_.peer = {true, 9, true};  // the start stops at "Players not setup correctly", keeping the clubhouse
    TNetHostADV* host = Host(kModeStroke, 2);
    Tee(host, 2);
    host->TeeOff();
    EXPECT_EQ(host->meshWait, 1u);
    if (connected) {
      PostMessageA(nullptr, WM_CHAR, 13, 0);
      comm_.Notify(net::NotifyGroupConnected, 0);
      host->OnIdle();
      EXPECT_EQ(LastMessageText(), "Players not setup correctly. Wait and try again or exit the Clubhouse");
      ASSERT_EQ(ClubhouseScreen, host);
    }
    winapi::testing::AdvanceClock(61000);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    host->OnIdle();
    Drain();
    if (connected) {
      EXPECT_EQ(ClubhouseScreen, host) << "no time-out after the group connected";
      EXPECT_EQ(LastMessageText(), before);
    } else {
      EXPECT_EQ(LastMessageText(), "Timeout waiting for players to connect to each other.");
      EXPECT_EQ(ClubhouseScreen, nullptr);
      EXPECT_NE(NetGamesScreen, nullptr);
    }
    MSG m;
    while (GuardedQueuePop(UserMessageQueue, &m))
      if (m.wParam == kPlayerInfo) CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  }
}

// A game set-up from the host: a damaged one fails as a lost one does, and nothing of it is trusted. A host
// that goes away while the set-up waits for its start request ends the wait at once.
TEST_F(ClubhouseTest, AJoiningMachineTakesOnlyASoundGameSetUp) {
  Svc().game->CreateGame(kModeSkins);
  CurrentGame()->courseName = "SEDGEFEN";
  CurrentGame()->state.holeCount = 9;
  std::vector<uint8_t> game(7468, 0);
  SerialTarget s = SerialTarget::OverMemory(game.data(), game.size());
  ASSERT_TRUE(CurrentGame()->SaveToStream(&s));
  const uint32_t gameBytes = static_cast<uint32_t>(s.cursor - game.data());
  const auto setUp = [&](uint32_t mode, uint32_t slot, uint32_t length, bool damage = false) {
    QueueGameSetUp(game.data(), gameBytes, mode, slot, length, damage);
  };
  // What the host's machine sends after the set-up: its start request, or its cancel, or the line fails (0x701),
  // or it leaves the group (0x702 with its id).
  enum Then { kRequest, kCancel, kLineFails, kHostLeaves };
  const char* const kFailed = "The Game Setup Failed";
  const char* const kHostGone = "Game host canceled the game.";
  const struct Case {
    const char* name;
    uint32_t mode, slot, length;
    bool damage;
    Then then;
    const char* notice;  // null: the round started
  } cases[] = {
      {"sound", kModeSkins, 2, 32 + gameBytes, false, kRequest, nullptr},
      {"no such mode", 5, 1, 32 + gameBytes, false, kRequest, kFailed},
      {"mode far outside", 0x7fffffff, 1, 32 + gameBytes, false, kRequest, kFailed},
      {"golfer beyond the group", kModeSkins, 4, 32 + gameBytes, false, kRequest, kFailed},
      {"too short", kModeSkins, 1, 30, false, kRequest, kFailed},
      {"longer than a set-up", kModeSkins, 1, 7501, false, kRequest, kFailed},
      {"damaged game", kModeSkins, 1, 32 + gameBytes, true, kRequest, kFailed},
      {"cancelled while waiting", kModeSkins, 1, 32 + gameBytes, false, kCancel, kFailed},
      {"the line fails while waiting", kModeSkins, 1, 32 + gameBytes, false, kLineFails, kHostGone},
      {"the host leaves while waiting", kModeSkins, 1, 32 + gameBytes, false, kHostLeaves, kHostGone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    comm_.sent.clear();
    Svc().game->CreateGame(kModeStroke);
    CurrentGame()->state.holeCount = 18;
    ShowNetJoinScreen();
    auto* join = dynamic_cast<TNetJoinADV*>(ClubhouseScreen);
    ASSERT_NE(join, nullptr);
    // The group on the tee, in the host's order: the machines' golfers take the slots in it.
    for (uint32_t id : {1u, 4u, 2u}) {
      join->HandleCommMessage(net::NotifyGolferAdded, reinterpret_cast<uintptr_t>(Golfer(id, "Guest", 0, 4)));
      join->HandleCommMessage(net::NotifyPlayerReady, id);
    }
    setUp(c.mode, c.slot, c.length, c.damage);
    switch (c.then) {
      case kRequest: GuardedQueuePush(UserMessageQueue, 0, 0x1414, 1); break;
      case kCancel: GuardedQueuePush(UserMessageQueue, 0x1413, 0, 0); break;
      case kLineFails: GuardedQueuePush(UserMessageQueue, 0x701, 0, 0); break;
      case kHostLeaves: GuardedQueuePush(UserMessageQueue, 0x702, 1, 0); break;
    }
    // A start request that would come after the lost host must not be waited for.
    if (c.then == kLineFails || c.then == kHostLeaves) GuardedQueuePush(UserMessageQueue, 0, 0x1414, 1);
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    const DWORD waitFrom = GetTickCount();
    join->OnIdle();
    const DWORD waited = GetTickCount() - waitFrom;
    Drain();
    ASSERT_NE(CurrentGame(), nullptr) << "a bad mode never leaves the machine without a game";
    if (!c.notice) {
      EXPECT_EQ(CurrentScreen, nullptr);
      EXPECT_TRUE(comm_.Sent(1, 0x1415));
      EXPECT_EQ(CurrentGame()->mode, kModeSkins);
      EXPECT_EQ(CurrentGame()->localPlayer, 2u);
      EXPECT_EQ(CurrentGame()->state.holeCount, 9);
      for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(CurrentGame()->players->GetPlayer(slot)->machineId, (std::vector<uint32_t>{1, 4, 2}[slot]));
    } else {
      EXPECT_EQ(LastMessageText(), c.notice);
      EXPECT_NE(NetGamesScreen, nullptr);
      EXPECT_FALSE(comm_.Sent(1, 0x1415));
      EXPECT_LT(waited, 20000u) << "the wait ended when the host was lost, not at its time limit";
    }
    MSG m;
    while (GuardedQueuePop(UserMessageQueue, &m))
      if (m.wParam == kGameSetUp) CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  }
}

TEST_F(ClubhouseTest, TheHostsCancelReachesAWaitingMachine) {
  ShowNetJoinScreen();
  GuardedQueuePush(UserMessageQueue, 0x1413, 0, 0);
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  ClubhouseScreen->OnIdle();
  EXPECT_EQ(LastMessageText(), "The group on the tee has started their round.");
  EXPECT_EQ(ClubhouseScreen, nullptr);
  EXPECT_NE(NetGamesScreen, nullptr);
}

TEST_F(ClubhouseTest, GoldenClubhouseOfFour) {
  TNetHostADV* host = Host(kModeStroke, 4);
  Tee(host, 3);
  CurrentGame()->SetOptionField(0, 1);
  CurrentGame()->SetOptionField(1, 1);
  CurrentGame()->SetOptionField(2, 0);
  WriteLE32(CurrentSessionEntry + 0x30, 30);
  EXPECT_EQ(host->DescriptionLine(1), "Amateur-Stroke all 18, 30s shot clock");
  EXPECT_EQ(host->DescriptionLine(2), "breezy, gusting winds");
  EXPECT_EQ(host->DescriptionLine(3), "dry fairways");
  host->HandleCommMessage(net::NotifyChatText, reinterpret_cast<uintptr_t>(Chat("Ada: four of us today")));
  host->HandleCommMessage(net::NotifyChatText, reinterpret_cast<uintptr_t>(Chat("Netta: tee off in a minute")));
  host->EraseAll(0);
  host->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "clubhouse4", 2, "frontend");
}

// Escape typed in the lobby goes to the chat line first while it has the focus (bringing back its text, the lobby
// staying); with the focus elsewhere, or nothing to bring back, it is the lobby's Cancel, back to the main menu. Keys come through the window
// procedure as the player's do.
TEST_F(ClubhouseTest, EscapeGoesToTheFocusedChatLineBeforeTheLobbysCancel) {
  net::CommObject = net::RoundComm = nullptr;  // the lobby makes its own, which leaving it frees
  const struct {
    const char* name;
    std::vector<WPARAM> keys;
    bool stays;
  } cases[] = {
      {"typed into the chat line", {'h', 'i', 27}, true},
      {"nothing has the focus", {27}, false},
      {"the focus moved on from the chat line", {'h', kKeyTab, 27}, false},
      // Enter on an empty line (the one that answered the server's greeting) leaves the focus on it.
      {"the focus given by Enter on an empty chat line", {13, 27}, false},
      {"a second Escape, the text already brought back", {'h', 'i', 27, 27}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EnterNetGames(1);
    ASSERT_NE(NetGamesScreen, nullptr);
    TClickFocusEditBoxADV* box = NetGamesScreen->chatBox;
    for (const WPARAM key : c.keys) {
      QueueWindowProc(nullptr, WM_CHAR, key, 0);
      Pump();
    }
    if (c.stays) {
      ASSERT_EQ(CurrentScreen, static_cast<TMA_EventHandlerList*>(NetGamesScreen));
      EXPECT_EQ(box->Text(), "") << "the text the line was given";
      EXPECT_EQ(box->CaretIndex(), 0);
      LeaveNetGames();
    } else {
      EXPECT_EQ(NetGamesScreen, nullptr);
      EXPECT_NE(MainMenuScreen, nullptr);
      EXPECT_EQ(CurrentScreen, static_cast<TMA_EventHandlerList*>(MainMenuScreen));
    }
  }
}

// The course button's label "Course: " ends at the button's anchor and goes and comes back with the button.
TEST_F(ClubhouseTest, TheCourseButtonDrawsAndErasesItsLabel) {
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  auto* button = dynamic_cast<TLblTextButtonADV*>(NetGamesScreen->courseButton);
  ASSERT_NE(button, nullptr);
  ASSERT_STREQ(button->label, "Course: ");
  NetGamesScreen->DrawAll(0);
  const MARect r = button->LabelRect();
  EXPECT_EQ(r.right, button->anchorX);
  ASSERT_GT(r.right - r.left, 20);
  // Pixels of the label that differ from the background under them.
  const auto labelPixels = [&r] {
    WindowDesc* drawn = DrawnImage()->window;
    WindowDesc* under = RoleImage(kRoleErase)->window;
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        setwindow(under);
        const uint32_t background = readpixel(x, y);
        releasewindow();
        setwindow(drawn);
        n += readpixel(x, y) != background;
        releasewindow();
      }
    return n;
  };
  EXPECT_GT(labelPixels(), 10);
  button->Erase(0);
  EXPECT_EQ(labelPixels(), 0);
  button->Draw(0);
  EXPECT_GT(labelPixels(), 10);
}

TEST_F(ClubhouseTest, TheNewGameDialogLocksFastPlayForTournamentsAndWantsAName) {
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  CNewGameDialog dialog(false, 3, 1);
  EXPECT_EQ(dialog.choices[CNewGameDialog::kMode]->GetIndex(), 3);
  EXPECT_EQ(dialog.choices[CNewGameDialog::kLevel]->GetIndex(), 1);
  EXPECT_EQ(dialog.choices[CNewGameDialog::kFastPlay]->GetIndex(), 1);
  dialog.choices[CNewGameDialog::kFastPlay]->SetIndex(0);
  dialog.choices[CNewGameDialog::kMode]->SetIndex(0);
  dialog.FollowMode();
  EXPECT_EQ(dialog.choices[CNewGameDialog::kFastPlay]->GetIndex(), 1);
  EXPECT_EQ(dialog.choices[CNewGameDialog::kFastPlay]->MA_EventHandler::IsShownAndEnabled(), 0);
  dialog.choices[CNewGameDialog::kMode]->SetIndex(5);
  dialog.FollowMode();
  EXPECT_NE(dialog.choices[CNewGameDialog::kFastPlay]->MA_EventHandler::IsShownAndEnabled(), 0);
  EXPECT_EQ(dialog.choices[CNewGameDialog::kFastPlay]->GetIndex(), 1);
  dialog.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "newgame", 2, "frontend");
  // The panel darkens the lobby under it by half; its purple values and grey locked row are read on it. Beside the
  // texts it is dark all over: no part of it is the mid grey of the lobby's light field darkened.
  {
    WindowDesc* w = DrawnImage()->window;
    size_t midGrey = 0, all = 0;
    for (int32_t y = dialog.y; y < dialog.y + dialog.height; ++y)
      for (int32_t x = dialog.x; x < dialog.x + dialog.width; ++x) {
        const uint16_t p = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
        const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
        ++all;
        // The lobby's field halved: grey, about 100 of 255.
        midGrey += std::abs(r - g) < 16 && std::abs(g - b) < 16 && r > 80 && r < 125;
      }
    EXPECT_LT(midGrey * 50, all) << midGrey << " of " << all << " pixels of the panel are mid grey";
  }
  // A click's redraw of the whole dialog shows the same panel, not one darkened again over the first.
  const d3dtest::Picture first = Shrunk();
  dialog.choices[CNewGameDialog::kMode]->clickHandler(dialog.choices[CNewGameDialog::kMode]);
  dialog.DrawAll(0);
  const d3dtest::Picture again = Shrunk();
  ASSERT_EQ(again.rgb.size(), first.rgb.size());
  EXPECT_TRUE(again.rgb == first.rgb) << "the panel was drawn over the old one";
  // Enter in the empty name asks for one and keeps the dialog open.
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  dialog.name->clickHandler(dialog.name);
  EXPECT_EQ(LastMessageText(), "Please enter a name for the Game.");
  EXPECT_FALSE(dialog.Done());
  dialog.name->SetText("Sunday four");
  dialog.name->clickHandler(dialog.name);
  EXPECT_TRUE(dialog.Done());
}

// The server's words reach the lobby in a message box each, even one that came without text.
TEST_F(ClubhouseTest, TheLobbyShowsEveryServerTextEvenAnEmptyOne) {
  EnterNetGames(1);
  TNetGamesADV* lobby = NetGamesScreen;
  ASSERT_NE(lobby, nullptr);
  for (const uint32_t code : {net::NotifyStatusText, net::NotifyOperatorText}) {
    SCOPED_TRACE(code);
    PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok
    lobby->HandleCommMessage(code, reinterpret_cast<uintptr_t>(Chat("Closing soon")), 13);
    EXPECT_EQ(LastMessageText(), "Closing soon");
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    lobby->HandleCommMessage(code, reinterpret_cast<uintptr_t>(Chat("")), 1);
    EXPECT_EQ(LastMessageText(), "");
  }
}

// The course drop-down lies over the lobby's lists: while it is open they neither take the focus nor fire and no
// comm message is taken; a chosen course becomes the lobby's room.
TEST_F(ClubhouseTest, TheCourseListOpensOverTheLobbyAndChangesItsRoom) {
  CurrentGame()->SetCurrentCourseByName("SEDGEFEN");
  EnterNetGames(1);
  TNetGamesADV* lobby = NetGamesScreen;
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(Rows(lobby->courseList), (std::vector<std::string>{"Marshdale", "Sedgefen"}));
  EXPECT_EQ(lobby->courseFolder, "SEDGEFEN");
  lobby->chat->Add("Ada: hello", 0);
  lobby->courseButton->clickHandler(lobby->courseButton);
  for (MA_EventHandler* under : std::initializer_list<MA_EventHandler*>{lobby->games, lobby->players, lobby->chat, lobby->chatBox})
    EXPECT_EQ(under->IsShownAndEnabled(), 0);
  ASSERT_NE(lobby->courseList->Current(), nullptr);
  EXPECT_EQ(lobby->courseList->Current()->text, "Sedgefen");
  comm_.Notify(net::NotifySessionStatus, 2);
  lobby->OnIdle();
  // Up moves through the list without choosing; Enter chooses.
  lobby->OnKeyDown(kKeyUp);
  EXPECT_EQ(lobby->courseFolder, "SEDGEFEN");
  lobby->OnKeyDown(kKeyEnter);
  // The list fires from its idle pass once its click has sounded (the lobby itself takes no message meanwhile).
  lobby->courseList->OnIdle();
  MSG fire;
  while (PeekMessageA(&fire, nullptr, kControlFireMessage, kControlFireMessage, PM_REMOVE))
    DispatchControlFire(fire.wParam, fire.lParam);
  EXPECT_EQ(lobby->courseFolder, "MARSHDALE");
  EXPECT_EQ(lobby->courseButton->Text(), "Marshdale");
  EXPECT_TRUE(lobby->chat->Size() == 0) << "another room's chat";
  EXPECT_NE(lobby->games->IsShownAndEnabled(), 0);
  // A press beside the open list closes it and keeps the course.
  lobby->courseButton->clickHandler(lobby->courseButton);
  lobby->OnMouseDown(700, 550, 1);
  EXPECT_NE(lobby->games->IsShownAndEnabled(), 0);
  EXPECT_EQ(lobby->courseFolder, "MARSHDALE");
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  ASSERT_TRUE(net::GetNextCommMessage(&code, &value, &length)) << "the message waited while the list was open";
  EXPECT_EQ(code, net::NotifySessionStatus);
}

// The server's answer to a tournament login, read within its length; at most five earlier rounds are kept.
TEST(TournamentLoginTest, JoinRepliesAreReadWithinTheirLength) {
  const auto reply = [](uint32_t accepted, uint32_t number, uint32_t status, const char* text, uint32_t count,
                        uint32_t scores) {
    std::vector<uint8_t> b(0x118 + 4 * scores, 0);
    WriteLE32(b.data() + 4, accepted);
    WriteLE32(b.data() + 8, number);
    WriteLE32(b.data() + 0xc, status);
    std::snprintf(reinterpret_cast<char*>(b.data() + 0x10), 0x100, "%s", text);
    WriteLE32(b.data() + 0x110, 77);
    WriteLE32(b.data() + 0x114, count);
    for (uint32_t i = 0; i < scores; ++i) WriteLE32(b.data() + 0x118 + 4 * i, 70 + i);
    return b;
  };
  const struct Case {
    const char* name;
    uint32_t code;
    std::vector<uint8_t> body;
    uint32_t length;  // 0: the body's
    int verdict;
    std::vector<uint32_t> scores;
    std::string text;
  } cases[] = {
      {"accepted with three rounds", net::NotifyTourJoinReply, reply(1, 12, 0, "", 3, 3), 0, 1, {70, 71, 72}, ""},
      {"seven rounds keep five", net::NotifyTourJoinReply, reply(1, 12, 0, "", 7, 7), 0, 1, {70, 71, 72, 73, 74}, ""},
      {"a count beyond the bytes", net::NotifyTourJoinReply, reply(1, 12, 0, "", 100, 2), 0, 1, {70, 71}, ""},
      {"a plain join has no rounds", net::NotifyJoinReply, reply(1, 12, 0, "", 3, 3), 0, 1, {}, ""},
      {"refused", net::NotifyJoinReply, reply(0, 0, 0x20, "Unknown login name or wrong password.", 0, 0), 0, 0, {},
       "Unknown login name or wrong password."},
      {"too short", net::NotifyJoinReply, reply(1, 12, 0, "", 0, 0), 8, -1, {}, ""},
      {"another message", net::NotifySessionChat, reply(1, 12, 0, "", 0, 0), 0, -1, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValidationResult r;
    const uint32_t length = c.length ? c.length : static_cast<uint32_t>(c.body.size());
    EXPECT_EQ(ReadJoinReply(c.code, c.body.data(), length, &r), c.verdict);
    if (c.verdict < 0) continue;
    EXPECT_EQ(r.scores, c.scores);
    EXPECT_EQ(r.text, c.text);
    if (c.verdict == 1) {
      EXPECT_EQ(r.tournamentNumber, 12u);
    }
  }
  // After a refusal the status word says whether to ask again.
  const std::pair<uint32_t, bool> statuses[] = {{0x1, true},    {0x10, true},  {0x20, false}, {0x50, false},
                                                {0x60, true},   {0x100, false}, {0x200, false}, {0x300, true},
                                                {0, false},     {0x1000, false}, {0x1100, false},
                                                {0x1300, true}};
  for (const auto& [status, again] : statuses) EXPECT_EQ(LoginAgainAfter(status), again) << std::hex << status;
}

TEST_F(ClubhouseTest, TheLoginAsksForBothFieldsAndHidesThePassword) {
  EnterNetGames(1);  // the login is asked over the lobby, on its screen
  ASSERT_NE(NetGamesScreen, nullptr);
  CLoginDialog login;
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  login.buttons[1]->clickHandler(login.buttons[1]);
  EXPECT_EQ(LastMessageText(), "Please enter your tournament account name.");
  EXPECT_FALSE(login.Done());
  for (const char* c = "Wren"; *c; ++c) login.account->OnChar(static_cast<uint8_t>(*c));
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  login.buttons[1]->clickHandler(login.buttons[1]);
  EXPECT_EQ(LastMessageText(), "Please enter your tournament password.");
  // Enter in the account box moves to the password box; 15 characters at most.
  login.account->clickHandler(login.account);
  EXPECT_TRUE(login.password->HasFocus());
  for (const char* c = "SecretPassWord12345"; *c; ++c) login.password->OnChar(static_cast<uint8_t>(*c));
  EXPECT_EQ(login.password->Text(), "SecretPassWord1");
  login.DrawAll(0);
  EXPECT_EQ(login.password->Text(), "SecretPassWord1") << "drawn as stars, kept as typed";
  login.buttons[1]->clickHandler(login.buttons[1]);
  EXPECT_TRUE(login.Done());
}

// One login box holds the grab at a time: it shows the caret and takes the keys; the other takes none. A key that
// reaches the box holding the grab gives it the focus back.
TEST_F(ClubhouseTest, TheLoginBoxHoldingTheGrabTakesTheKeys) {
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  CLoginDialog login;
  EXPECT_EQ(login.account->grab, 1u);
  EXPECT_EQ(login.password->grab, 0u);
  login.password->OnChar('x');
  EXPECT_EQ(login.password->Text(), "") << "a box without the grab takes no keys";
  login.account->OnChar('W');
  EXPECT_EQ(login.account->Text(), "W");
  login.account->clickHandler(login.account);  // Enter: on to the password box
  EXPECT_EQ(login.account->grab, 0u);
  EXPECT_EQ(login.password->grab, 1u);
  EXPECT_TRUE(login.account->CaretSuspended());
  EXPECT_FALSE(login.password->CaretSuspended());
  login.password->OnChar('p');
  EXPECT_EQ(login.password->Text(), "p");
  // The focus went elsewhere while the password box kept the grab: its next key brings it back.
  login.password->TTextEditBoxADV::SetFocus(0);
  login.buttons[0]->SetFocus(1);
  login.password->OnKeyDown('q');
  EXPECT_TRUE(login.password->HasFocus());
  EXPECT_EQ(login.current, login.password);
  login.account->OnKeyDown('z');
  EXPECT_FALSE(login.account->HasFocus()) << "a box without the grab does not take the focus";
}

// Keys typed after Enter go to the box Enter moved to, however far ahead they were typed: here the whole log-in is
// waiting in the queue before the dialog takes any of it (a busy machine's late dialog), and Escape ends it.
TEST_F(ClubhouseTest, TheLoginsKeysTypedAheadOfEnterGoToThePasswordBox) {
  EnterNetGames(1);
  ASSERT_NE(NetGamesScreen, nullptr);
  CLoginDialog login;
  for (const char c : std::string("ada\rse\x1b")) PostMessageA(nullptr, WM_CHAR, static_cast<uint8_t>(c), 0);
  EXPECT_EQ(login.RunModalLoop(), 0);
  EXPECT_EQ(login.account->Text(), "ada");
  EXPECT_EQ(login.password->Text(), "se");
}

// A dialog over the lobby takes the typing: the caret the lobby's chat line was showing goes, and only the dialog's
// name box blinks; closed, the lobby's line blinks again.
TEST_F(ClubhouseTest, TheLobbysCaretGoesWhileADialogTakesTheTyping) {
  EnterNetGames(1);
  TNetGamesADV* lobby = NetGamesScreen;
  ASSERT_NE(lobby, nullptr);
  TTextEditBoxADV* line = lobby->chatBox;
  ASSERT_NE(line, nullptr);
  for (int pass = 0; pass < 10 && !line->CaretShown(); ++pass) {
    winapi::testing::AdvanceClock(400);
    line->OnIdle();
  }
  ASSERT_TRUE(line->CaretShown());
  {
    CNewGameDialog dialog(false, 3, 1);
    EXPECT_FALSE(line->CaretShown());
    bool blinked = false;
    for (int pass = 0; pass < 4; ++pass) {
      winapi::testing::AdvanceClock(400);
      dialog.OnIdle();
      blinked = blinked || dialog.name->CaretShown();
    }
    EXPECT_TRUE(blinked);
    EXPECT_FALSE(line->CaretShown());
  }
  bool blinked = false;
  for (int pass = 0; pass < 4; ++pass) {
    winapi::testing::AdvanceClock(400);
    line->OnIdle();
    blinked = blinked || line->CaretShown();
  }
  EXPECT_TRUE(blinked);
}

TEST_F(ClubhouseTest, TheNewGameDialogTitleIsInTheLobbyColours) {
  CNewGameDialog dialog(false, 3, 1);
  EXPECT_EQ(dialog.titleColour, Pixel565(0x9D00C0));
  EXPECT_EQ(dialog.titleShadowColour, Pixel565(0x372656));
}

// ---- the modem screen ----------------------------------------------------------------------------------------------

namespace {

std::vector<uint8_t> PhoneFile(uint32_t format, uint32_t count, std::initializer_list<std::pair<std::string, std::string>> rows) {
  std::vector<uint8_t> bytes(8, 0);
  WriteLE32(bytes.data(), format);
  WriteLE32(bytes.data() + 4, count);
  for (const auto& [name, number] : rows) {
    uint8_t r[40] = {};
    std::memcpy(r, name.data(), std::min<size_t>(name.size(), 18));
    std::memcpy(r + 18, number.data(), std::min<size_t>(number.size(), 22));
    bytes.insert(bytes.end(), r, r + 40);
  }
  return bytes;
}

// A comm object the screen may close (and delete); what it sent outlives it.
class ClosableComm : public ScriptedComm {
 public:
  explicit ClosableComm(std::vector<std::pair<uint32_t, uint32_t>>* log) : log_(log) {}
  ~ClosableComm() override { *log_ = sent; }
  static bool Logged(const std::vector<std::pair<uint32_t, uint32_t>>& log, uint32_t destination, uint32_t code) {
    return std::find(log.begin(), log.end(), std::pair{destination, code}) != log.end();
  }

 private:
  std::vector<std::pair<uint32_t, uint32_t>>* log_;
};

// A stroke game on `course` as the modem host's set-up carries it (empty when it does not save).
std::vector<uint8_t> HostsGame(const char* course) {
  Svc().game->CreateGame(kModeStroke);
  CurrentGame()->courseName = course;
  std::vector<uint8_t> game(7468, 0);
  SerialTarget stream = SerialTarget::OverMemory(game.data(), game.size());
  if (!CurrentGame()->SaveToStream(&stream)) return {};
  game.resize(static_cast<size_t>(stream.cursor - game.data()));
  return game;
}

std::vector<std::string> Names(const std::vector<PhoneListEntry>& book) {
  std::vector<std::string> names;
  for (const PhoneListEntry& e : book) names.push_back(e.name);
  return names;
}

}  // namespace

// A phone book file is read for the records it holds and no more, its texts ending within their fields.
TEST(PhoneBookTest, OnlyTheRecordsTheFileHoldsAreRead) {
  const std::string eighteen(18, 'N'), twentyTwo(22, '7');
  const struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<std::string> names;
    const char* why;  // what the player is told of the file
  } cases[] = {
      {"empty file", {}, {}, "it is empty"},
      {"other format", PhoneFile(0x201, 1, {{"Ada", "555"}}), {}, "it is not a phone list"},
      {"count beyond the records", PhoneFile(512, 40, {{"Ada", "555"}, {"Bram", "556"}}), {"Ada", "Bram"},
       "it is cut short: 40 numbers named, 2 whole"},
      {"count below the records", PhoneFile(512, 1, {{"Ada", "555"}, {"Bram", "556"}}), {"Ada"}, ""},
      {"unterminated texts", PhoneFile(512, 1, {{eighteen, twentyTwo}}), {eighteen}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why = "unset";
    const std::vector<PhoneListEntry> book = ReadPhoneBook(c.file.data(), c.file.size(), &why);
    EXPECT_EQ(Names(book), c.names);
    EXPECT_EQ(why, c.why);
    if (std::string(c.name) == "unterminated texts") {
      EXPECT_EQ(book[0].number, twentyTwo);
    }
  }
  // 150 records claimed and held: 99 are kept.
  std::vector<uint8_t> big = PhoneFile(512, 150, {});
  for (int i = 0; i < 150; ++i) {
    const std::vector<uint8_t> one = PhoneFile(512, 1, {{"G" + std::to_string(i), "1"}});
    big.insert(big.end(), one.begin() + 8, one.end());
  }
  std::string why = "unset";
  EXPECT_EQ(ReadPhoneBook(big.data(), big.size(), &why).size(), 99u);
  EXPECT_EQ(why, "");
  // Written texts keep their terminator: a long name reads back cut, not run into the number.
  const std::vector<uint8_t> written = WritePhoneBook({{std::string(30, 'x'), "555-0100"}});
  ASSERT_EQ(written.size(), 48u);
  const std::vector<PhoneListEntry> back = ReadPhoneBook(written.data(), written.size());
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, std::string(17, 'x'));
  EXPECT_EQ(back[0].number, "555-0100");
}

TEST(PhoneBookTest, NewNamesGoInOrderIgnoringCaseAndBeforeTheirTwin) {
  const std::vector<PhoneListEntry> book{{"ada", "1"}, {"Bram", "2"}, {"cleo", "3"}};
  const struct {
    const char* name;
    size_t at;
  } cases[] = {{"Aaron", 0}, {"ADA", 0}, {"Bea", 1}, {"Cab", 2}, {"bram", 1}, {"Zed", 3}};
  for (const auto& c : cases) EXPECT_EQ(PhoneInsertPlace(book, c.name), c.at) << c.name;
  EXPECT_EQ(FormatNameAndCount("Ada", 3), "Ada (3)");
}

class ModemScreenTest : public ClubhouseTest {
 protected:
  void SetUp() override {
    ClubhouseTest::SetUp();
    unsetenv("WINAPI_MODEM_LINES");
    DataFolders& f = Folders();
    f.data = f.root;
    PathAppend(&f.data, "DATA");
    book_ = Installation() + "/DATA/PHONE.LST";
    std::filesystem::remove(book_);
    net::CommObject = net::RoundComm = nullptr;
  }
  void TearDown() override {
    unsetenv("WINAPI_MODEM_LINES");
    std::filesystem::remove(book_);
    ClubhouseTest::TearDown();
  }
  void WriteBook(const std::vector<uint8_t>& bytes) {
    std::ofstream(book_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> ReadBook() {
    std::ifstream file(book_, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  // The screen with its call up: a scripted comm object the screen may close, the queue emptied.
  TModemPlayADV* OpenOverScriptedCall(std::vector<std::pair<uint32_t, uint32_t>>* sent, ClosableComm** comm) {
    ShowModemScreen();
    *comm = new ClosableComm(sent);
    net::CommObject = net::RoundComm = *comm;
    GuardedQueueClear(UserMessageQueue);
    return ModemScreen;
  }
  void Type(TTextEditBoxADV* box, const char* text) {
    for (const char* c = text; *c; ++c) box->OnChar(static_cast<uint8_t>(*c));
  }
  // Enter fires the box from its idle pass, as the screen's loop runs it.
  void Enter(TTextEditBoxADV* box) {
    box->OnChar(kKeyEnter);
    box->OnIdle();
    MSG fire;
    while (PeekMessageA(&fire, nullptr, kControlFireMessage, kControlFireMessage, PM_REMOVE))
      DispatchControlFire(fire.wParam, fire.lParam);
  }
  std::string book_;
};

// Without a usable modem the screen does not open; with several, one must have been chosen.
TEST_F(ModemScreenTest, TheScreenOpensOnlyOverAChosenModem) {
  const struct Case {
    const char* name;
    const char* lines;
    bool chosen;
    const char* notice;
  } cases[] = {
      {"no modem", "none", false, "No modem detected."},
      {"two modems, none chosen", "Modem A,Modem B", false,
       "No modem selected.  Go to the Configuration screen and select a modem to use."},
      {"two modems, one chosen", "Modem A,Modem B", true, ""},
      {"one modem", "Modem A", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("WINAPI_MODEM_LINES", c.lines, 1);
    std::filesystem::remove(registry_);
    winapi::registry::UseFile(registry_);
    if (c.chosen) RegistryMgr("Modem", true).WriteValue("LineDevice", static_cast<DWORD>(1));
    ShowNetConnectionScreen();
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    ShowModemScreen();
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    EXPECT_EQ(ModemScreen != nullptr, *c.notice == 0);
    EXPECT_EQ(NetConnectionScreen != nullptr, *c.notice != 0) << "the connection screen stays under the notice";
    Drain();
  }
}

// The phone book: read at the start, kept in name order, names asked about when twice, written whole at the end.
TEST_F(ModemScreenTest, ThePhoneBookIsEditedAndKept) {
  WriteBook(PhoneFile(512, 2, {{"Bram", "555-0102"}, {"Dov", "555-0104"}}));
  ShowModemScreen();
  TModemPlayADV* s = ModemScreen;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Rows(s->phoneList), (std::vector<std::string>{"Bram", "Dov"}));
  EXPECT_EQ(s->nameBox->Text(), "Bram");
  EXPECT_EQ(s->numberBox->Text(), "555-0102");
  // Letters do not go into a number.
  s->numberBox->ResumeCaret();  // as a click on it does
  s->numberBox->SetText("");
  Type(s->numberBox, "55x5-0a1c");
  EXPECT_EQ(s->numberBox->Text(), "555-01");
  s->nameBox->ResumeCaret();
  s->nameBox->SetText("");
  Type(s->nameBox, "cleo  ");
  s->AddEntry();
  EXPECT_EQ(Rows(s->phoneList), (std::vector<std::string>{"Bram", "cleo", "Dov"}));
  EXPECT_EQ(s->phoneList->Current()->text, "cleo");
  // The same name again is asked about: No keeps the book, Ok adds it in front of the first.
  PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
  s->AddEntry();
  EXPECT_EQ(s->phoneList->Size(), 3);
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  s->AddEntry();
  EXPECT_EQ(Rows(s->phoneList), (std::vector<std::string>{"Bram", "cleo", "cleo", "Dov"}));
  // Blanks only: nothing is added.
  s->nameBox->SetText("   ");
  s->AddEntry();
  EXPECT_EQ(s->phoneList->Size(), 4);
  EXPECT_EQ(s->nameBox->Text(), "");
  // Remove asks first.
  s->phoneList->Select(3, true);
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  s->RemoveEntry();
  EXPECT_EQ(Rows(s->phoneList), (std::vector<std::string>{"Bram", "cleo", "cleo"}));
  EXPECT_EQ(s->nameBox->Text(), "cleo");
  // Dial without a number says so and keeps the screen idle.
  s->numberBox->SetText("");
  PostMessageA(nullptr, WM_CHAR, 13, 0);
  s->Dial();
  EXPECT_EQ(LastMessageText(), "Please enter a phone number.");
  EXPECT_FALSE(s->busy);
  ReplaceCurrentScreen(nullptr);
  const std::vector<uint8_t> kept = ReadBook();
  EXPECT_EQ(Names(ReadPhoneBook(kept.data(), kept.size())), (std::vector<std::string>{"Bram", "cleo", "cleo"}));
  EXPECT_EQ(kept.size(), 8u + 3 * 40);
}

// A damaged phone book is named once the screen is up, what of it reads is listed, and it is kept on the disk as it
// is until the player changes the book.
TEST_F(ModemScreenTest, ADamagedPhoneBookIsNamedAndKeptUntilChanged) {
  std::vector<uint8_t> scrambled = PhoneFile(512, 2, {{"Bram", "555-0102"}, {"Dov", "555-0104"}});
  scrambled[0] = 0x5A;
  const struct Case {
    const char* name;
    std::vector<uint8_t> file;  // empty with `folder`: a folder in its place
    bool folder;
    const char* why;
    std::vector<std::string> rows;
  } cases[] = {
      {"cut short", PhoneFile(512, 3, {{"Bram", "555-0102"}, {"Dov", "555-0104"}}), false,
       "is damaged (it is cut short: 3 numbers named, 2 whole) and the numbers it holds whole are listed.",
       {"Bram", "Dov"}},
      {"head scrambled", scrambled, false, "is damaged (it is not a phone list) and its numbers are not listed.", {}},
      {"empty", {}, false, "is damaged (it is empty) and its numbers are not listed.", {}},
      {"a folder in its place", {}, true, "is damaged (a folder stands in its place) and its numbers are not listed.",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetFileTrouble();
    std::filesystem::remove_all(book_);
    if (c.folder) std::filesystem::create_directory(book_);
    else WriteBook(c.file);
    ShowModemScreen();
    TModemPlayADV* s = ModemScreen;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Rows(s->phoneList), c.rows);
    const std::string told = TakeNotedFiles();
    EXPECT_NE(told.find("The phone book "), std::string::npos) << told;
    EXPECT_NE(told.find("PHONE.LST " + std::string(c.why)), std::string::npos) << told;
    // Left as it was read: the file stays as it is.
    ReplaceCurrentScreen(nullptr);
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(book_));
      continue;
    }
    EXPECT_EQ(ReadBook(), c.file);
    // Changed: the book the player sees is written.
    ShowModemScreen();
    s = ModemScreen;
    ASSERT_NE(s, nullptr);
    s->nameBox->ResumeCaret();
    s->nameBox->SetText("");
    Type(s->nameBox, "Ada");
    s->numberBox->SetText("555-0101");
    s->AddEntry();
    ReplaceCurrentScreen(nullptr);
    std::vector<std::string> now = {"Ada"};
    now.insert(now.end(), c.rows.begin(), c.rows.end());
    const std::vector<uint8_t> kept = ReadBook();
    std::string why = "unset";
    EXPECT_EQ(Names(ReadPhoneBook(kept.data(), kept.size(), &why)), now);
    EXPECT_EQ(why, "");
  }
  std::filesystem::remove_all(book_);
  TakeNotedFiles();
}

// One of the two boxes edits at a time; the number box takes digits, '-' and the keys that move and delete.
TEST_F(ModemScreenTest, OneBoxEditsAtATimeAndTheNumberBoxTakesItsKeys) {
  ShowModemScreen();
  TModemPlayADV* s = ModemScreen;
  ASSERT_NE(s, nullptr);
  // The screen opens editing the name.
  EXPECT_TRUE(s->nameBox->editActive);
  EXPECT_FALSE(s->numberBox->editActive);
  EXPECT_TRUE(s->numberBox->CaretSuspended());
  Type(s->numberBox, "5");
  EXPECT_EQ(s->numberBox->Text(), "");
  // Enter in the name box hands the editing to the number box.
  Enter(s->nameBox);
  EXPECT_FALSE(s->nameBox->editActive);
  EXPECT_TRUE(s->nameBox->CaretSuspended());
  EXPECT_TRUE(s->numberBox->editActive);
  struct Case {
    std::vector<uint16_t> keys;
    const char* text;
    int32_t caret;
  } cases[] = {
      {{'1', '2', '3'}, "123", 3},
      {{'1', '2', '3', kKeyLeft, kKeyLeft, '-'}, "1-23", 2},
      {{'1', '2', '3', kKeyHome, kKeyDelete}, "23", 0},
      {{'1', '2', '3', kKeyHome, kKeyRight, 8}, "23", 0},
      {{'1', '2', kKeyHome, kKeyEnd, '9'}, "129", 3},
      {{'4', 'a', ' ', '+', '(', '5'}, "45", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    s->numberBox->SetText("");
    for (uint16_t key : k.keys) s->numberBox->OnChar(key);
    EXPECT_EQ(s->numberBox->Text(), k.text);
    EXPECT_EQ(s->numberBox->CaretIndex(), k.caret);
  }
  // The name box takes every character once it edits again.
  Enter(s->numberBox);
  EXPECT_TRUE(s->nameBox->editActive);
  EXPECT_FALSE(s->numberBox->editActive);
  s->nameBox->SetText("");
  Type(s->nameBox, "Al 9-+");
  EXPECT_EQ(s->nameBox->Text(), "Al 9-+");
}

// Hosting begins only over a course whose data is here; otherwise the course the screen had stays current.
TEST_F(ModemScreenTest, TheHostWaitsForACallOnlyOverACourseWithItsData) {
  const int sedgefen = FindCourseByName("SEDGEFEN"), marshdale = FindCourseByName("MARSHDALE");
  ASSERT_GE(sedgefen, 0);
  ASSERT_GE(marshdale, 0);
  const std::string practice = Installation() + "/DATA/COURSES/MARSHDALE/practice.dat";
  const struct Case {
    const char* name;
    int chosen;
    bool dataThere;
    const char* notice;  // "" none; the disc prompt starts with "Please insert the "
    bool hosting;
  } cases[] = {
      {"a course with its data", marshdale, true, "", true},
      {"no such course", 99, true, "Unable to set selected course!", false},
      {"a course without its data, the disc refused", marshdale, false, "Please insert the ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.dataThere) std::filesystem::rename(practice, practice + ".away");
    ASSERT_EQ(CurrentGame()->SetCurrentCourse(sedgefen), 1);
    CurrentGame()->state.lead = 3;  // the rounds of a game before
    ShowModemScreen();
    TModemPlayADV* s = ModemScreen;
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->course, sedgefen);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
    s->StartHosting(3, 1, c.chosen);
    if (c.hosting) {
      // One round, over the chosen course's data.
      EXPECT_EQ(CurrentGame()->state.lead, 1);
      EXPECT_TRUE(CurrentCourse().loaded);
      EXPECT_STRCASEEQ(CurrentCourse().record.folder, "MARSHDALE");
    }
    const std::string notice = LastMessageText() == before ? std::string() : LastMessageText();
    EXPECT_EQ(notice.substr(0, std::strlen(c.notice)), c.notice);
    EXPECT_EQ(notice.empty(), *c.notice == 0);
    EXPECT_EQ(s->busy, c.hosting);
    EXPECT_EQ(s->hosting, c.hosting);
    EXPECT_EQ(s->course, c.hosting ? c.chosen : sedgefen);
    EXPECT_EQ(CurrentGame()->courseNumber, c.hosting ? c.chosen : sedgefen);
    EXPECT_EQ(net::CommObject != nullptr, c.hosting) << "no call is awaited over a course that is not here";
    if (!c.dataThere) std::filesystem::rename(practice + ".away", practice);
    ReplaceCurrentScreen(nullptr);
    net::DestroyCommLayer();
    Drain();
    GuardedQueueClear(UserMessageQueue);
  }
}

// With the hosting line open, a call is awaited only for a golfer of this machine's own (slot 0 taking part):
// without one the host is told, the line is closed and Host, Dial and the idle status come back, where it would
// otherwise stay busy with no call awaited and Cancel off.
TEST_F(ModemScreenTest, AHostWithoutAGolferIsToldAndTheScreenIsUsableAgain) {
  for (const bool takesPart : {true, false}) {
    SCOPED_TRACE(takesPart ? "slot 0 takes part" : "slot 0 does not take part");
    ShowModemScreen();
    TModemPlayADV* s = ModemScreen;
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(net::CreateCommLayer(3));
    s->busy = s->hosting = true;
    TPlayer* me = CurrentGame()->players->GetPlayer(0);
    ASSERT_NE(me, nullptr);
    if (takesPart) me->flags |= kGolferTakesPart;
    else me->flags &= ~kGolferTakesPart;
    GuardedQueueClear(UserMessageQueue);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
    s->AwaitCaller();
    s->HandleMessage();
    EXPECT_EQ(s->status, takesPart ? TModemPlayADV::kWaitingForCall : TModemPlayADV::kWaiting);
    EXPECT_EQ(s->busy, takesPart);
    EXPECT_EQ(s->hosting, takesPart);
    EXPECT_EQ(net::CommObject != nullptr, takesPart);
    EXPECT_EQ(s->hostButton->MA_EventHandler::IsShownAndEnabled() != 0, !takesPart);
    EXPECT_EQ(s->cancelButton->MA_EventHandler::IsShownAndEnabled() != 0, takesPart);
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(),
              takesPart ? "" : "No golfer is ready to play. The game cannot be hosted.");
    ReplaceCurrentScreen(nullptr);
    net::DestroyCommLayer();
    Drain();
    GuardedQueueClear(UserMessageQueue);
  }
}

// A course file names its course: that course becomes the game's and is loaded; one not installed changes nothing.
TEST_F(ModemScreenTest, ACourseFileLoadsItsCourseAndAnUnknownOneLeavesTheGameAsItWas) {
  const int sedgefen = FindCourseByName("SEDGEFEN");
  ASSERT_GE(sedgefen, 0);
  const struct Case {
    const char* file;
    int result;
    const char* course;  // the game's and the loaded course afterwards
  } cases[] = {
      {"MARSHDALE.DAT", ERR_NONE, "MARSHDALE"},
      {"marshdale.dat", ERR_NONE, "MARSHDALE"},
      {"SEDGEFEN.DAT", ERR_NONE, "SEDGEFEN"},
      {"NOWHERE.DAT", ERR_FILENOTFOUND, "SEDGEFEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(CurrentGame()->SetCurrentCourse(sedgefen), 1);
    ASSERT_EQ(LoadCurrentCourseData(), ERR_NONE);
    EXPECT_EQ(LoadCourseFile(c.file), c.result);
    EXPECT_STRCASEEQ(CurrentGame()->courseName.c_str(), c.course);
    EXPECT_TRUE(CurrentCourse().loaded);
    EXPECT_STRCASEEQ(CurrentCourse().record.folder, c.course);
  }
}

// The host's side of the start once the caller has said who it is: the golfer asked for, the game handed over and
// started, or the reason it was not.
TEST_F(ModemScreenTest, TheHostStartsTheGameTheCallerAgreedTo) {
  const struct Case {
    const char* name;
    ScriptedComm::Peer peer;
    const char* notice;
    bool started, onScreen;
  } cases[] = {
      {"started", {}, "", true, false},
      {"no golfer comes", {false, 0, true}, "Player Wren the golfer did not respond to our game startup message", false, true},
      {"the link fails awaiting the golfer", {false, 0, true, false, 0x71a}, "Communications Lost! Please try again.",
       false, true},
      {"no acknowledgement", {true, 0, false}, "Your opponent's computer has not responded. Game Canceled!", false, false},
      {"the caller lacks the course", {true, 0, true, true}, "Your opponent does not have the course CD you selected.",
       false, true},
      {"the link fails awaiting the acknowledgement", {true, 0, true, false, 0x1414},
       "Communications Lost! Please try again.", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    ClosableComm* comm = nullptr;
    TModemPlayADV* s = OpenOverScriptedCall(&sent, &comm);
    ASSERT_NE(s, nullptr);
    comm->peer = c.peer;
    s->hosting = s->busy = true;
    ASSERT_TRUE(CreateNetGame(kModeStroke, 3, 1));
    // The caller's greeting, its name longer than a golfer's.
    const char name[] = "Wren the golfer of the long name";
    uint8_t* greeting = CommMessageAlloc(12 + sizeof name);
    WriteLE32(greeting, 2);
    WriteLE32(greeting + 4, 4 + sizeof name);
    WriteLE32(greeting + 8, 0x1412);
    std::memcpy(greeting + 12, name, sizeof name);
    GuardedQueuePush(UserMessageQueue, 0x1412, reinterpret_cast<uintptr_t>(greeting), 0);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    s->HandleMessage();
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    if (net::CommObject == comm) sent = comm->sent;
    EXPECT_TRUE(ClosableComm::Logged(sent, 2, 0x71a));
    EXPECT_EQ(ClosableComm::Logged(sent, 2, kGameSetUp), c.peer.sendsGolfer);
    EXPECT_EQ(ClosableComm::Logged(sent, 0, 0x705), c.started);
    EXPECT_EQ(ClosableComm::Logged(sent, 2, 0x1413), !c.peer.acknowledges) << "only a waiting caller hears the cancel";
    EXPECT_EQ(ModemScreen != nullptr, c.onScreen);
    if (c.started) {
      EXPECT_EQ(CurrentScreen, nullptr) << "the round takes the screen";
      EXPECT_EQ(CurrentGame()->players->GetPlayer(1)->machineId, 2u);
    }
    if (c.onScreen) {
      EXPECT_FALSE(s->busy) << "back to the idle screen";
    }
    if (c.peer.dropsLinkAt) {
      for (int i = 0; i < 2; ++i) s->HandleMessage();  // "Waiting...", then why
      EXPECT_EQ(s->status, TModemPlayADV::kLostConnection);
    }
    ReplaceCurrentScreen(nullptr);
    net::DestroyCommLayer();
    Drain();
    MSG m;
    while (GuardedQueuePop(UserMessageQueue, &m))
      if (m.wParam == kPlayerInfo) CommMessageFree(reinterpret_cast<uint8_t*>(m.lParam));
  }
}

// The caller's side: the host's level answered with the greeting, the golfer request with the golfer; then the
// host's game is awaited for 90 seconds, however the clock stood when the request came.
TEST_F(ModemScreenTest, TheCallerGreetsTheHostAndSendsItsGolfer) {
  for (const uint32_t tickParity : {0u, 1u}) {
    SCOPED_TRACE(tickParity ? "odd tick" : "even tick");
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    ClosableComm* comm = nullptr;
    TModemPlayADV* s = OpenOverScriptedCall(&sent, &comm);
    ASSERT_NE(s, nullptr);
    comm->localId = 2;
    GuardedQueuePush(UserMessageQueue, 0x1411, 2, 0);
    s->HandleMessage();
    EXPECT_TRUE(comm->Sent(1, 0x1412));
    EXPECT_EQ(CurrentGame()->players->GetPlayer(0)->level, 2);
    EXPECT_EQ(s->status, TModemPlayADV::kConnected);
    if (GetTickCount() % 2 != tickParity) Sleep(1);
    GuardedQueuePush(UserMessageQueue, 0x71a, 1, 0);
    s->HandleMessage();
    EXPECT_TRUE(comm->Sent(1, kPlayerInfo));
    EXPECT_TRUE(s->awaitingGame);
    EXPECT_EQ(s->status, TModemPlayADV::kWaitingForStart);
    // Idle steps in the same millisecond and just short of the limit keep waiting. The Enter meant for the
    // notice at the end would close one shown too early.
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    for (const uint32_t wait : {0u, 90000u}) {
      Sleep(wait);
      s->OnIdle();
      EXPECT_EQ(LastMessageText(), before) << "after " << wait << " ms";
      ASSERT_EQ(ModemScreen, s);
    }
    // No game within 90 seconds: the screen is left.
    Sleep(1000);
    s->OnIdle();
    EXPECT_EQ(LastMessageText(), "We were unable to startup your game.");
    EXPECT_EQ(ModemScreen, nullptr);
    EXPECT_EQ(net::CommObject, nullptr) << "the call is closed";
    Drain();
  }
}

// A caller without the host's course is asked for its disc; giving up tells the host and makes the screen idle.
TEST_F(ModemScreenTest, TheCallerWithoutTheHostsCourseGivesUpAndTellsTheHost) {
  const std::vector<uint8_t> game = HostsGame("NOSUCHCOURSE");
  ASSERT_FALSE(game.empty());
  const uint32_t gameBytes = static_cast<uint32_t>(game.size());
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  ClosableComm* comm = nullptr;
  TModemPlayADV* s = OpenOverScriptedCall(&sent, &comm);
  ASSERT_NE(s, nullptr);
  comm->localId = 2;
  s->busy = true;
  QueueGameSetUp(game.data(), gameBytes, kModeStroke, 1, 32 + gameBytes);
  PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
  s->HandleMessage();
  EXPECT_EQ(LastMessageText(), "Please insert the NOSUCHCOURSE Championship Course CD, and THEN press OK...");
  EXPECT_TRUE(ClosableComm::Logged(sent, 1, 0x1416));
  EXPECT_FALSE(ClosableComm::Logged(sent, 1, 0x1415));
  EXPECT_EQ(ModemScreen, s);
  EXPECT_FALSE(s->busy) << "back to the idle screen";
  Drain();
}

// The caller with the host's game awaits the host's start: the request starts the round; a failed line or a host
// that left ends the wait at once and leaves for the main menu; silence makes the screen idle again.
TEST_F(ModemScreenTest, TheCallerAwaitsTheHostsStart) {
  const std::vector<uint8_t> game = HostsGame("SEDGEFEN");
  ASSERT_FALSE(game.empty());
  const uint32_t gameBytes = static_cast<uint32_t>(game.size());
  const struct Case {
    const char* name;
    uint32_t code, value;  // what reaches the caller first while it waits (0: nothing)
    const char* notice;    // "": the round started
    bool onScreen;
  } cases[] = {
      {"the host asks to start", 0, 0, "", false},
      {"the line fails", 0x701, 0, "Communications Lost! Please try again.", false},
      {"the host leaves", 0x702, 1, "The game host canceled the game!", false},
      {"the host says nothing", 0, 0x99, "Your opponent's computer has not responded. Game Canceled!", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    ClosableComm* comm = nullptr;
    TModemPlayADV* s = OpenOverScriptedCall(&sent, &comm);
    ASSERT_NE(s, nullptr);
    comm->localId = 2;
    s->busy = true;
    QueueGameSetUp(game.data(), gameBytes, kModeStroke, 1, 32 + gameBytes);
    if (c.code) GuardedQueuePush(UserMessageQueue, c.code, c.value, 0);
    // The host's request, too late for a caller that lost its host; a caller told nothing hears none.
    if (c.value != 0x99) GuardedQueuePush(UserMessageQueue, 0, 0x1414, 1);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    const DWORD from = GetTickCount();
    s->HandleMessage();
    const DWORD waited = GetTickCount() - from;
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    if (net::CommObject == comm) sent = comm->sent;
    EXPECT_EQ(ClosableComm::Logged(sent, 1, 0x1415), *c.notice == 0);
    EXPECT_EQ(ModemScreen != nullptr, c.onScreen);
    if (*c.notice == 0) {
      EXPECT_EQ(CurrentScreen, nullptr) << "the round takes the screen";
    }
    if (c.code) {
      EXPECT_LT(waited, 15000u) << "a lost host is not waited for";
      EXPECT_EQ(net::CommObject, nullptr) << "the call is closed";
      EXPECT_EQ(CurrentGame()->networked, 0u) << "the local game comes back";
    }
    if (c.onScreen) {
      EXPECT_FALSE(s->busy) << "back to the idle screen";
    }
    ReplaceCurrentScreen(nullptr);
    net::DestroyCommLayer();
    Drain();
    GuardedQueueClear(UserMessageQueue);
  }
}

TEST_F(ModemScreenTest, GoldenModemScreenWithAPhoneBook) {
  WriteBook(PhoneFile(512, 3, {{"Ada Lark", "555-0101"}, {"Bram", "555-0102"}, {"Cleo", "555-0103"}}));
  ShowModemScreen();
  ASSERT_NE(ModemScreen, nullptr);
  ModemScreen->phoneList->Select(1, true);
  Pump();
  ModemScreen->EraseAll(0);
  ModemScreen->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "modem", 2, "frontend");
}

// On the online service the lobby opens under "Connecting...": the session's status ends it, or Cancel does.
TEST_F(ClubhouseTest, TheConnectStatusEndsWithTheSessionsStatusOrCancel) {
  const struct Case {
    const char* name;
    int status;  // -1: Cancel
    const char* notice;
    bool inLobby;
  } cases[] = {
      {"connected", 0, "", true},
      {"server not reached", 1, "Could not connect to Server.", false},
      {"closed", 5, "", true},
      {"cancelled", -1, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    auto* comm = new ClosableComm(&sent);  // leaving the lobby closes it
    net::CommObject = net::RoundComm = comm;
    EnterNetGames(0);
    ASSERT_NE(ConnectStatus, nullptr);
    EXPECT_EQ(CurrentScreen, ConnectStatus) << "it takes the input and the idle pass";
    // A chat line before the connection is made is dropped (its buffer freed), the dialog stays.
    comm->Notify(net::NotifySessionChat, reinterpret_cast<uintptr_t>(Chat("early")));
    ConnectStatus->OnIdle();
    ASSERT_NE(ConnectStatus, nullptr);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    if (c.status < 0) {
      ConnectStatus->cancel->clickHandler(ConnectStatus->cancel);
    } else {
      comm->Notify(net::NotifySessionStatus, static_cast<uintptr_t>(c.status));
      ConnectStatus->OnIdle();
    }
    EXPECT_EQ(ConnectStatus, nullptr);
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    EXPECT_EQ(NetGamesScreen != nullptr, c.inLobby);
    if (c.inLobby) {
      EXPECT_EQ(CurrentScreen, NetGamesScreen);
    }
    ReplaceCurrentScreen(nullptr);
    net::DestroyCommLayer();
    Drain();
  }
  net::CommObject = net::RoundComm = &comm_;
}

// A call that fails says why and leaves the screen idle; a connected call says nothing until the greeting.
TEST_F(ModemScreenTest, CallResultsSayWhyACallFailed) {
  const struct Case {
    uint32_t result;
    const char* notice;
  } cases[] = {
      {0x6a, "Phone number busy. Try again later"},
      {0x6b, "No answer. Try again later."},
      {0x69, "Unable to connect with the other computer."},
      {0x6d, "No dial tone detected."},
      {0x67, ""},
  };
  ShowModemScreen();
  TModemPlayADV* s = ModemScreen;
  ASSERT_NE(s, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    s->busy = true;
    GuardedQueueClear(UserMessageQueue);
    GuardedQueuePush(UserMessageQueue, 0x1417, c.result, 0);
    const std::string before = LastMessageText();
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    s->HandleMessage();
    EXPECT_EQ(LastMessageText() == before ? std::string() : LastMessageText(), c.notice);
    EXPECT_EQ(s->busy, *c.notice == 0) << "a failed call makes the screen idle again";
    Drain();
  }
  // The host's level goes again every 2 s until the caller greets.
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  ClosableComm* comm = nullptr;
  s = OpenOverScriptedCall(&sent, &comm);
  s->hosting = s->busy = true;
  GuardedQueuePush(UserMessageQueue, 0x1417, 0x67, 0);
  s->HandleMessage();
  Sleep(2100);
  s->OnIdle();
  const auto levels = std::count(comm->sent.begin(), comm->sent.end(), std::pair<uint32_t, uint32_t>{2, 0x1411});
  EXPECT_EQ(levels, 2);
  ReplaceCurrentScreen(nullptr);
  net::DestroyCommLayer();
}

// The host's game dialog puts back what lay under it from its own copy when it closes and leaves the rest of the
// screen as it was: nothing behind it is drawn again.
TEST_F(ModemScreenTest, TheHostDialogLeavesTheScreenUnderItAsItWas) {
  ShowModemScreen();
  ASSERT_NE(ModemScreen, nullptr);
  WindowDesc* drawn = DrawnImage()->window;
  ASSERT_EQ(drawn->depth, 16);
  auto pixel = [drawn](int32_t x, int32_t y) -> uint16_t& {
    return reinterpret_cast<uint16_t*>(drawn->pixels + static_cast<ptrdiff_t>(y) * drawn->rowbytes)[x];
  };
  const int32_t w = Facts().screenWidth, h = Facts().screenHeight;
  // Marks no drawing of the screen makes: one under the dialog's panel, one under its frame, one far from it.
  const struct {
    int32_t x, y;
  } marks[] = {{w / 2, h / 2}, {(w - (w / 2 - 80)) / 2 - 3, h / 2}, {w - 30, h - 30}};
  for (const auto& m : marks) pixel(m.x, m.y) = 0x1234;
  int type = 0, level = 0, course = 0;
  PostMessageA(nullptr, WM_CHAR, kKeyEscape, 0);
  EXPECT_EQ(ShowCreateModemGameDialog(&type, &level, &course), 0);
  for (const auto& m : marks) EXPECT_EQ(pixel(m.x, m.y), 0x1234) << m.x << "," << m.y;
  ReplaceCurrentScreen(nullptr);
}
