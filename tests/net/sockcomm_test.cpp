/*
 * Runs groups of peers over loopback connections and checks who receives what: game data, chat,
 * ready marks, player lists and the loss of a link. Form builds a host at index 0 and the given
 * number of joiners, so that index i is player i + 1. Raw connects to a host without a peer object
 * and sends frames by hand, damaged ones included. Arrival takes time, so tests wait for what must
 * come and sleep briefly before checking that something did not. The limiter test needs no sockets
 * and passes in its own times.
 */
#include <algorithm>
#include <cstring>

#include "group_fixture.h"

using namespace nettest;
namespace ws = winsock;

namespace {

// Keeps the messages of two words, without those of code 0x140c, which tell the game that a player
// has left. Reading does not empty the inbox: counts grow over a test, and it can be called again
// and again while waiting.
std::vector<Data> GameData(Peer& p) {
  std::vector<Data> out;
  for (Data& d : p.inbox.Take())
    if (d.bytes.size() == 8 && ReadLE32(d.bytes.data()) != 0x140c) out.push_back(d);
  return out;
}

TEST_F(GroupTest, AGroupOfFourMeshesAndEveryBroadcastReachesEveryone) {
  Form(3);
  // The host sends game data to ready players only, so the joiners are marked before the addresses
  // go out and the mesh is built.
  for (uint32_t id = 2; id <= 4; ++id) comm(0).SendPlayerReady(id);
  comm(0).SendPeerAddresses();
  ASSERT_NE(peers[0]->Wait(net::NotifyGroupConnected), nullptr);
  EXPECT_EQ(peers[0]->Count(net::NotifyGroupConnected), 1u);
  // Every machine has a connection to each of the three others.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitUntil([&] { return comm(i).UsedSlots() == 3; }));
  }
  comm(2).BroadcastGameWords(0, 0x703, 77);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(WaitUntil([&] { return GameData(*peers[i]).size() == 1; }));
    const Data d = GameData(*peers[i])[0];
    EXPECT_EQ(d.sender, 3u);  // the broadcaster's own copy too
    EXPECT_EQ(d.message, net::kGameDataFromPeer);
    EXPECT_EQ(ReadLE32(d.bytes.data()), 0x703u);
    EXPECT_EQ(ReadLE32(d.bytes.data() + 4), 77u);
  }
  // Player lists: the host lists its ready players and itself.
  comm(0).BuildPlayerList(1);
  ASSERT_EQ(comm(0).GetPlayerCount(), 4);
  // Entries start with the player id and have the name at byte 4; the host, id 1, comes last,
  // after the joiners.
  EXPECT_EQ(ReadLE32(comm(0).GetPlayerEntry(3)), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(comm(0).GetPlayerEntry(0) + 4), "Joiner2");
  // Words to oneself and empty data go nowhere.
  comm(1).SendGameWords(2, 0x703, 1);
  comm(1).BroadcastGameData(0, "x", 0);
  comm(1).SendGameWords(4, 0x704, 9);
  // The earlier broadcast is still counted, so the second message is the one just sent by player
  // 2.
  ASSERT_TRUE(WaitUntil([&] { return GameData(*peers[3]).size() == 2; }));
  Sleep(20);
  EXPECT_EQ(GameData(*peers[1]).size(), 1u);
  EXPECT_EQ(GameData(*peers[3])[1].sender, 2u);
}

TEST_F(GroupTest, ChatIsCutToEightyShownLocallyAndRelayedByTheHost) {
  Form(2);
  const std::string text(100, 'c');
  // Player 2 speaks: its own machine shows the text, the host receives it and passes it on to
  // player 3.
  comm(1).SendChatText(text.c_str());
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Note* n = peers[i]->Wait(net::NotifyChatText);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(n->value)), std::string(80, 'c'));
  }
  Sleep(20);
  EXPECT_EQ(peers[1]->Count(net::NotifyChatText), 1u);  // not relayed back to its sender
}

// Player 3 alone is marked ready. The mark itself is a lobby message and reaches both joiners,
// while the game words that follow reach just the ready one.
TEST_F(GroupTest, TheHostSendsGameDataToReadyPlayersOnlyAndLobbyMessagesToAll) {
  Form(2);
  comm(0).SendPlayerReady(3);
  ASSERT_NE(peers[1]->Wait(net::NotifyPlayerReady), nullptr);
  ASSERT_NE(peers[2]->Wait(net::NotifyPlayerReady), nullptr);
  EXPECT_EQ(peers[2]->Wait(net::NotifyPlayerReady)->value, 3u);
  comm(0).BroadcastGameWords(0, 0x707, 5);
  ASSERT_TRUE(WaitUntil([&] { return GameData(*peers[2]).size() == 1; }));
  Sleep(30);
  EXPECT_TRUE(GameData(*peers[1]).empty());
}

TEST_F(GroupTest, ALeavingJoinerIsReportedAndAClosedHostEndsTheLink) {
  Form(2);
  peers[2].reset();  // player 3 goes
  const Note* left = peers[0]->Wait(net::NotifyPlayerLeft);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(net::GetGolfer(reinterpret_cast<const uint8_t*>(left->value)).playerId, 3u);
  // The departure arrives twice at the host: as a notification with the golfer's record, and as
  // game data 0x140c with the player id.
  ASSERT_TRUE(WaitUntil([&] {
    for (const Data& d : peers[0]->inbox.Take())
      if (d.bytes.size() == 8 && ReadLE32(d.bytes.data()) == 0x140c && ReadLE32(d.bytes.data() + 4) == 3) return true;
    return false;
  }));
  EXPECT_EQ(comm(0).UsedSlots(), 1);
  peers[0].reset();
  const Note* lost = peers[1]->Wait(net::NotifyHostLinkLost);
  ASSERT_NE(lost, nullptr);
  // The value tells a link that was up and broke, 1, from a host that could not be reached, 0.
  EXPECT_EQ(lost->value, 1u);
  EXPECT_EQ(comm(1).SocketCount(), 1);  // its own listener only
}

TEST_F(GroupTest, AHostThatIsNotThereIsReported) {
  peers.push_back(std::make_unique<Peer>("Lonely"));
  uint8_t nowhere[16] = {};
  ws::sockaddr_in a{};
  a.sin_family = ws::AF_INET;
  a.sin_port = ws::htons(1);
  a.sin_addr.s_addr = ws::htonl(0x7f000001u);
  std::memcpy(nowhere, &a, sizeof a);
  // Joining reports success because the connection is still being made; the refusal comes later as
  // a notification. This counts on nothing listening on port 1.
  ASSERT_EQ(comm(0).JoinHost(nowhere), 1);
  const Note* lost = peers[0]->Wait(net::NotifyHostLinkLost);
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->value, 0u);
}

// A raw connection to a host, speaking the frames by hand.
struct Raw {
  // Reference counted, so the destructor calls Release and does not delete it.
  RecordingMsgSock* sock = new RecordingMsgSock;
  explicit Raw(const uint8_t* address) {
    EXPECT_EQ(sock->CreateStream(ws::AF_INET, 0), 1);
    EXPECT_EQ(sock->Connect(address), 1);
    EXPECT_TRUE(WaitUntil([&] { return sock->ConnectCount() == 1; }));
  }
  ~Raw() { sock->Release(); }
  void Control(std::vector<uint8_t> m) { sock->SendMessage(net::kFrameControl, static_cast<uint32_t>(m.size()), m.data()); }
  // A join request has 46 bytes with the name from byte 14, so a name may fill at most 32. A
  // shorter one is ended by the zeros behind it.
  void Join(const char* name) {
    std::vector<uint8_t> m(46, 0);
    WriteLE32(m.data(), net::JoinRequest);
    std::memcpy(m.data() + 14, name, std::strlen(name));
    Control(m);
  }
};

// The size only pads with zeros and does not cut: one word with size 45 gives 45 bytes, two words
// with size 4 still give 8.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t size = 0) {
  std::vector<uint8_t> m(std::max(size, words.size() * 4), 0);
  size_t at = 0;
  for (uint32_t w : words) {
    WriteLE32(m.data() + at, w);
    at += 4;
  }
  return m;
}

TEST_F(GroupTest, TheThirtyThirdJoinerIsClosedWithoutAnAnswer) {
  Form(0);
  std::vector<std::unique_ptr<Raw>> raws;
  for (int i = 0; i < net::kPeerSlots; ++i) {
    SCOPED_TRACE(i);
    raws.push_back(std::make_unique<Raw>(hostAddress));
    raws.back()->Join("R");
    // Waits for the join note of this very index, so the slots fill one at a time.
    ASSERT_NE(peers[0]->Wait(net::NotifyPlayerJoined, static_cast<size_t>(i)), nullptr);
  }
  // The last admitted joiner has its answer before the late one tries, so the table is full by
  // then.
  ASSERT_TRUE(WaitUntil([&] { return raws.back()->sock->FrameCount() == 1; }));
  Raw late(hostAddress);
  late.Join("Late");
  ASSERT_TRUE(WaitUntil([&] { return late.sock->CloseCount() == 1; }));
  EXPECT_EQ(late.sock->FrameCount(), 0u);
  EXPECT_EQ(peers[0]->Count(net::NotifyPlayerJoined), static_cast<size_t>(net::kPeerSlots));
  EXPECT_EQ(comm(0).UsedSlots(), net::kPeerSlots);
}

TEST_F(GroupTest, DamagedAndMisplacedMessagesAreDropped) {
  Form(0);
  Raw raw(hostAddress);
  // Before joining, nothing but a join request counts.
  raw.Control(Words({net::PlayerReady, 2}, 4));
  raw.Control(Words({net::JoinRequest}, 45));  // one byte short
  raw.Join("Raw");
  ASSERT_NE(peers[0]->Wait(net::NotifyPlayerJoined), nullptr);
  ASSERT_TRUE(WaitUntil([&] { return raw.sock->FrameCount() == 1; }));
  // Lengths are wrong by what they claim: a chat of 50 in a frame with 12 bytes after its two
  // words, or two golfers of 26 bytes where one fits, 34 bytes instead of 60.
  const struct {
    const char* what;
    std::vector<uint8_t> message;
  } hostile[] = {
      {"a second join request", Words({net::JoinRequest}, 46)},
      {"join accepted sent to a host", Words({net::JoinAccepted, 0}, 60)},
      {"peer addresses sent to a host", Words({net::PeerAddresses, 1}, 24)},
      {"short ready mark", Words({net::PlayerReady})},
      {"chat longer than its frame", Words({net::ChatText, 50}, 20)},
      {"chat longer than eighty", Words({net::ChatText, 81}, 8 + 81)},
      {"golfer list longer than its frame", Words({net::GolferList, 2}, 8 + 26)},
      {"short golfer added", Words({net::AddGolfer}, 29)},
      {"unknown code", Words({0x55, 1, 2})},
      {"code cut short", std::vector<uint8_t>{0x1a, 0}},
  };
  for (const auto& h : hostile) raw.Control(h.message);
  // Game data whose length runs past its frame.
  const auto bad = Words({0, 100, 0x703, 1}, 20);
  raw.sock->SendMessage(net::kFrameGameData, static_cast<uint32_t>(bad.size()), bad.data());
  // A well-formed message afterwards still arrives, so the connection stayed and the above were dropped.
  raw.Control(Words({net::PlayerReady, 7}));
  // One connection keeps its order, so once this mark is in, the messages before it have been
  // dealt with.
  const Note* ready = peers[0]->Wait(net::NotifyPlayerReady);
  ASSERT_NE(ready, nullptr);
  EXPECT_EQ(ready->value, 7u);
  Sleep(20);
  EXPECT_EQ(peers[0]->Count(net::NotifyPlayerReady), 1u);
  EXPECT_EQ(peers[0]->Count(net::NotifyChatText), 0u);
  EXPECT_EQ(peers[0]->Count(net::NotifyGolferList), 0u);
  EXPECT_EQ(peers[0]->Count(net::NotifyGolferAdded), 0u);
  EXPECT_EQ(peers[0]->Count(net::NotifyPlayerJoined), 1u);
  EXPECT_TRUE(peers[0]->inbox.Take().empty());
  EXPECT_EQ(raw.sock->CloseCount(), 0u);
}

// A member's flood of polls reaches the comm-message thread only as a few, while another member's messages and
// the same member's other messages all arrive.
TEST_F(GroupTest, AFloodOfPollsFromOneMemberIsCutWhereItArrives) {
  Form(2);
  for (uint32_t id = 2; id <= 3; ++id) comm(0).SendPlayerReady(id);
  // Taken before the first poll, so the time measured covers the whole flood and the upper bound
  // below holds on a slow machine.
  const DWORD began = GetTickCount();
  for (int i = 0; i < 300; ++i) comm(1).SendGameWords(1, 0x72D, 0);
  // Sent after the polls on the same connection, so its arrival shows that the flood has been
  // worked through.
  comm(1).SendGameWords(1, 0x703, 5);
  comm(2).SendGameWords(1, 0x703, 6);
  std::vector<Data> got;
  ASSERT_TRUE(WaitUntil([&] {
    got = GameData(*peers[0]);  // all that came so far
    return std::count_if(got.begin(), got.end(), [](const Data& d) { return ReadLE32(d.bytes.data()) == 0x703; }) == 2;
  }));
  const auto polls = std::count_if(got.begin(), got.end(), [](const Data& d) { return ReadLE32(d.bytes.data()) == 0x72D; });
  // However slowly the flood came in, each two seconds of it earned one more.
  EXPECT_GE(polls, 1);
  // With a burst of 4 and five seconds gone this allows 4 + 2 + 1 = 7 of the 300; the one added
  // covers a share earned in a begun interval.
  EXPECT_LE(polls, static_cast<long>(net::RequestLimiter::kBurst + (GetTickCount() - began) / 2000 + 1));
}

TEST(RequestLimiter, AFewAtOnceThenOneEachTwoSecondsPerMember) {
  net::RequestLimiter limiter;
  // Offers the same request several times at one given moment and returns how many were let
  // through.
  const auto taken = [&](uint32_t sender, int tries, uint32_t now) {
    int n = 0;
    for (int i = 0; i < tries; ++i) n += limiter.Admit(sender, 0x72D, now);
    return n;
  };
  EXPECT_EQ(taken(2, 10, 1000), 4);
  EXPECT_EQ(taken(3, 10, 1000), 4);  // another member's own share
  // At 2999 only 1999 ms have passed since the burst, one short of a new share; at 3000 one is
  // earned.
  EXPECT_EQ(taken(2, 10, 2999), 0);
  EXPECT_EQ(taken(2, 10, 3000), 1);
  // Twenty seconds would earn ten, but the share is capped at four.
  EXPECT_EQ(taken(2, 10, 3000 + 10 * 2000), 4);  // a long quiet spell earns the burst back, no more
  EXPECT_TRUE(limiter.Admit(2, 0x703, 3000 + 10 * 2000));  // only requests are counted
  for (uint32_t code : {0x717u, 0x1407u}) EXPECT_TRUE(net::RequestLimiter::IsRequest(code));
}

TEST_F(GroupTest, ANameThatFillsItsFieldArrivesTerminated) {
  Form(0);
  Raw raw(hostAddress);
  raw.Join("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  const Note* joined = peers[0]->Wait(net::NotifyPlayerJoined);
  ASSERT_NE(joined, nullptr);
  // The field has 16 bytes, so 15 of the 26 letters stay and the last byte ends the name.
  EXPECT_STREQ(net::GetGolfer(reinterpret_cast<const uint8_t*>(joined->value)).name, "ABCDEFGHIJKLMNO");
  auto list = Words({net::GolferList, 1}, 8 + 26);
  // Fills the name, 10 bytes into the 26-byte entry, without a terminator. The host's copy has it
  // at 8 + 10 = 18, and a length of 15 shows that the last byte was made zero.
  std::memset(list.data() + 8 + 10, 'Z', 16);
  raw.Control(list);
  const Note* got = peers[0]->Wait(net::NotifyGolferList);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(got->value) + 18), 15u);
}

}  // namespace
