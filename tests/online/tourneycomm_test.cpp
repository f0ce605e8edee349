// The score-server client against our own score server on 127.0.0.1 (the port map sends port 80 there), and the
// reply head's edge cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "net/commlayer.h"
#include "net/internetsess.h"
#include "online/install.h"
#include "online/tourneycomm.h"
#include "platformlib/core/byteorder.h"
#include "scorestore.h"
#include "winapi/testing.h"
#include "winapi_registry.h"
#include "winsock.h"

namespace {

using online::HttpReplyHead;

// Each row is a whole reply head and the state, status and length it must end in. A length of -1
// means no usable Content-Length was read. The status survives a later failure: a good status line
// followed by a bad length ends as kFailed with status 200. The two long rows bracket the limit on
// a line: "X: " with 1010 letters (1013 characters) passes, with 1030 (1033) fails.
TEST(HttpReplyHead, ReadsStatusAndLengthAndRefusesWhatCannotBeTrusted) {
  const struct {
    std::string bytes;
    HttpReplyHead::State state;
    int status, length;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 12\r\n\r\n", HttpReplyHead::State::kDone, 200, 12},
      {"HTTP/1.1 404 Not Found\r\nServer: x\r\nOther: y\r\n\r\n", HttpReplyHead::State::kDone, 404, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", HttpReplyHead::State::kFailed, 200, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: lots\r\n\r\n", HttpReplyHead::State::kFailed, 200, -1},
      {"HTTP/x 200\r\n\r\n", HttpReplyHead::State::kFailed, 0, -1},
      {"Server: x\r\n\r\n", HttpReplyHead::State::kFailed, 0, -1},  // no status line
      {"HTTP/1.0 200 OK\r\nX: " + std::string(1030, 'a') + "\r\n\r\n", HttpReplyHead::State::kFailed, 200, -1},
      {"HTTP/1.0 200 OK\r\nX: " + std::string(1010, 'a') + "\r\n\r\n", HttpReplyHead::State::kDone, 200, -1},
      {"HTTP/1.0 200 OK\r\nContent-Length: 7", HttpReplyHead::State::kReading, 200, -1},
  };
  for (const auto& c : cases) {
    HttpReplyHead head;
    // Feeding goes on after a failure, so kFailed has to stick: the closing blank line after a bad
    // header must not turn the head into kDone.
    for (char b : c.bytes) head.Feed(static_cast<uint8_t>(b));
    EXPECT_EQ(head.state(), c.state) << c.bytes.substr(0, 60);
    EXPECT_EQ(head.status(), c.status) << c.bytes.substr(0, 60);
    // The length counts only once the head is complete; in the other rows that column is not
    // compared.
    if (c.state == HttpReplyHead::State::kDone) {
      EXPECT_EQ(head.contentLength(), c.length) << c.bytes.substr(0, 60);
    }
  }
}

// A refused call returns handle 0. The three connects share one valid session, so each is refused
// for its own arguments and not for a bad handle.
TEST(HttpClient, ArgumentsOutsideWhatItSupportsAreRefused) {
  EXPECT_EQ(online::HttpOpen("", 0, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(online::HttpOpen("VAVODU", 1, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(online::HttpOpen("VAVODU", 0, "proxy", nullptr, 0), 0u);
  const online::HttpHandle s = online::HttpOpen("VAVODU", 0, nullptr, nullptr, 0);
  ASSERT_NE(s, 0u);
  EXPECT_EQ(online::HttpConnect(s, "127.0.0.1", 80, nullptr, nullptr, 1, 0, 0), 0u);      // not HTTP
  EXPECT_EQ(online::HttpConnect(s, "127.0.0.1", 80, "user", nullptr, 3, 0, 0), 0u);       // a user
  EXPECT_EQ(online::HttpConnect(s, "example.invalid", 80, nullptr, nullptr, 3, 0, 0), 0u);  // no such host
  EXPECT_TRUE(online::HttpCloseHandle(s));
  // Only the session was closed, so a count of 0 also shows that the refused connects left no
  // handle behind.
  EXPECT_EQ(online::HttpOpenHandles(), 0);
}

class TourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Asked for port 0, the server returns the port it really listens on; the client still asks
    // for port 80 and the map leads it there.
    const uint16_t port = server.Start(0);
    ASSERT_NE(port, 0);
    winapi::winsock::MapPort(80, port);
    ASSERT_TRUE(online::SetServiceHost("127.0.0.1"));
    // The identity is shared by the whole process, so it is cleared first; otherwise the player id
    // a previous test left would carry over.
    online::Identity() = online::OnlineIdentity{};
    online::Identity().value = 77;
    online::Identity().playerId = 1001;
    std::strcpy(online::Identity().text1, "first");
    std::strcpy(online::Identity().text2, "second");
  }
  void TearDown() override {
    server.Stop();
    winapi::winsock::MapPort(80, 0);
    // The comm objects are locals of the test bodies and are gone by now, so a handle still open
    // here was leaked by one of them.
    EXPECT_EQ(online::HttpOpenHandles(), 0);
  }
  // A card for a player: strokes per hole, the others 0.
  static void Post(online::CTourneyComm& comm, uint32_t player, const char* name, std::vector<uint32_t> strokes) {
    // The card is posted under the shared identity, which stays on this player afterwards. A test
    // that posts for several players must set its own player again before it fetches.
    online::Identity().playerId = player;
    // Room for 18 holes: the copy below does not check, so strokes must hold no more than that.
    // {4, 5, 3} fills holes 1 to 3 and leaves 15 zeros.
    uint32_t holes[18] = {};
    std::copy(strokes.begin(), strokes.end(), holes);
    comm.BeginScoreCard(name, holes, 5);
    comm.AddScoreCardPlayer(name, holes, 5);
    ASSERT_EQ(comm.PostScoreCard(), 1);
  }
  // Declared before the server, which keeps its address: members are destroyed in reverse order,
  // so the server goes first.
  scored::ScoreStore store;
  scored::ScoreServer server{&store};
};

TEST_F(TourneyTest, PostedCardsMakeTheLeaderBoardAndTheGroup) {
  online::CTourneyComm comm;
  Post(comm, 1001, "Anne^Smith", {4, 5, 3});
  Post(comm, 1002, "Bert", {4, 4, 3});
  Post(comm, 1003, "Cleo", {6, 5});
  // The last Post left the identity on 1003; the mark in the entries and the group below are
  // expected for 1001.
  online::Identity().playerId = 1001;
  ASSERT_EQ(comm.FetchLeaderBoard(), 1);
  ASSERT_EQ(comm.GetLeaderBoardCount(), 3u);
  // Fewest strokes first (Bert 11 in three holes, Cleo 11 in two: more holes first), then Anne's 12.
  const char* order[] = {"Bert", "Cleo", "Anne"};
  for (uint32_t i = 0; i < 3; ++i) {
    // An entry takes 48 bytes, with the name at 0 and the local player's mark at 16. On the board
    // the name ends before the '^', so "Anne^Smith" reads "Anne".
    uint8_t e[48] = {};
    comm.GetLeaderBoardEntry(i, e);
    EXPECT_STREQ(reinterpret_cast<const char*>(e), order[i]) << i;
    EXPECT_EQ(ReadLE32(e + 16), std::strcmp(order[i], "Anne") == 0 ? 1u : 0u) << i;  // the local player marked
  }
  // Index 3 is one past the last of three entries. The 0xcc fill shows that such a call leaves the
  // caller's buffer alone.
  uint8_t untouched[48];
  std::memset(untouched, 0xcc, sizeof untouched);
  comm.GetLeaderBoardEntry(3, untouched);
  EXPECT_EQ(untouched[0], 0xcc);
  uint8_t hole[20];
  comm.GetLeaderBoardHole(0, hole);
  EXPECT_EQ(ReadLE32(hole + 4), 3u);   // three golfers played hole 1
  EXPECT_EQ(ReadLE32(hole + 8), 14u);  // 4 + 4 + 6 strokes

  ASSERT_EQ(comm.FetchGroupScores(), 1);
  ASSERT_EQ(comm.GetGroupScoreCount(), 1u);
  uint8_t g[48];
  comm.GetGroupScoreEntry(0, g);
  EXPECT_STREQ(reinterpret_cast<const char*>(g), "Anne^Smith");  // machine's entries keep their names
  EXPECT_EQ(ReadLE32(g + 16), 1u);
}

TEST_F(TourneyTest, StatusShotsAndStatisticsReachTheServer) {
  online::CTourneyComm comm;
  Post(comm, 1001, "Anne", {4});
  EXPECT_EQ(comm.PostPlayerStatus("On hole 2", 3), 1);
  const std::vector<uint8_t> shot(1024, 7);
  EXPECT_EQ(comm.PostPlayerShot(shot.data(), 1024, 1, 2, "drive"), 1);
  // The count taken before the oversized shot tells a refusal in the client from one by the
  // server: 1025 bytes must return 0 without another request being served.
  const uint64_t served = server.served();
  const std::vector<uint8_t> tooLong(1025, 7);
  EXPECT_EQ(comm.PostPlayerShot(tooLong.data(), 1025, 1, 2, "drive"), 0);
  EXPECT_EQ(server.served(), served);  // nothing was sent
  EXPECT_EQ(store.ShotsOf(1001), 1u);
  EXPECT_EQ(comm.PostStatsLine("VexStats:session=1&start"), 1);
  // A request the server does not know is answered 404: a failure.
  EXPECT_EQ(comm.PostStatsLine("/nothing/here"), 0);
  // Fetched after the status was posted, so its text comes back in the player's entry at offset
  // 28.
  ASSERT_EQ(comm.FetchLeaderBoard(), 1);
  uint8_t e[48];
  comm.GetLeaderBoardEntry(0, e);
  EXPECT_STREQ(reinterpret_cast<const char*>(e + 28), "On hole 2");
}

// The program's provider keeps its session to the score server open for the program's life.
class TourneyProviderTest : public TourneyTest {
 protected:
  // Replaces the base's TearDown without calling it, since the session kept open would fail its
  // check for zero open handles.
  void TearDown() override {
    server.Stop();
    winapi::winsock::MapPort(80, 0);
  }
};

// On the online connection the program's shot reports go to the shot server; one it cannot hold is not sent, and
// the log tells which shot went missing.
TEST_F(TourneyProviderTest, AShotRecordTooLongForTheServerIsLoggedAndNotSent) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tourney_log_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The registry file, the drive letter and LogPath together lead the log into this folder, where
  // it is read back below as ZQLog.Log.
  winapi::registry::UseFile((dir / "registry.txt").string());
  winapi::testing::MapDrive('L', dir.string());
  RegistryMgr("", true).WriteValue("LogPath", "L:");
  ASSERT_TRUE(net::SetGameServerHost("127.0.0.1"));
  winapi::winsock::MapPort(net::kGameServerPort, 1);
  ASSERT_EQ(net::CreateCommLayer(0), 1);
  ScopedServices scoped(Svc());
  InstallOnlineServices();
  // Shots are stored under the identity's player id, which is what ShotsOf(1001) looks up.
  online::Identity().playerId = 1001;
  const std::vector<uint8_t> fits(1024, 7), tooLong(1025, 7);
  Svc().network->ReportTournamentShot("Anne", 2, 4, fits.data(), fits.size());
  EXPECT_EQ(store.ShotsOf(1001), 1u);
  const uint64_t served = server.served();
  // The hole is passed counted from 0 and logged counted from 1: hole 2, shot 5 appears as "shot 5
  // of hole 3".
  Svc().network->ReportTournamentShot("Anne", 2, 5, tooLong.data(), tooLong.size());
  EXPECT_EQ(server.served(), served);
  net::DestroyCommLayer();
  winapi::winsock::MapPort(net::kGameServerPort, 0);
  std::stringstream log;
  log << std::ifstream(dir / "ZQLog.Log").rdbuf();
  EXPECT_NE(log.str().find("The shot server was not sent shot 5 of hole 3: 1025 bytes, more than 1024"),
            std::string::npos)
      << log.str();
  EXPECT_EQ(log.str().find("shot 4 of hole 3"), std::string::npos) << log.str();
  // The registry lets go of its file before the folder that holds it is removed.
  winapi::registry::UseFile("");
  winapi::testing::Reset();
  std::filesystem::remove_all(dir);
}

TEST(TourneyNoServer, NothingListeningFailsTheRequest) {
  // A port a server left: nobody listens there now.
  scored::ScoreStore store;
  uint16_t port = 0;
  {
    // The inner block ends the server's life but keeps its port number, which gives a port that
    // was free to listen on a moment ago.
    scored::ScoreServer gone(&store);
    port = gone.Start(0);
    ASSERT_NE(port, 0);
  }
  winapi::winsock::MapPort(80, port);
  online::SetServiceHost("127.0.0.1");
  online::CTourneyComm comm;
  EXPECT_EQ(comm.FetchLeaderBoard(), 0);
  EXPECT_EQ(comm.GetLeaderBoardCount(), 0u);
  winapi::winsock::MapPort(80, 0);
}

TEST(ScoreStoreState, PostsAreKeptAndReadBack) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("scored_state_" + std::to_string(getpid()));
  {
    scored::ScoreStore store(file.string());
    // No file exists yet on a first run, and loading must still succeed, with an empty store.
    ASSERT_TRUE(store.Load());
    std::string card(318, '\0');
    card[4] = 1;
    card[24] = 'Z';
    card[56] = 4;
    WriteLE32(reinterpret_cast<uint8_t*>(card.data()) + 142, 9);
    // The request goes straight to the store, without a server or socket; the first part of the
    // answer is the HTTP status.
    EXPECT_EQ(store.Handle({"POST", "/isapi/scorlink.dll?UpdateScoreCard", card}).first, 200);
  }
  // No temporary file may remain beside the state once the post is saved.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
  // A second store on the same path knows only what the first one wrote to disk, so the one card
  // it counts was really saved.
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Cards(), 1u);
  std::filesystem::remove(file);
}

// 1 is a whole request, 0 means more bytes are needed, and -1 is a refusal. With a length of 3,
// "ab" gives 0, while "abc" and a trailing line end gives 1. The 9000 bytes without a line end
// give -1 rather than 0, so a sender cannot make the reader wait and collect without end.
TEST(ScoreRequest, RequestsAreReadOnlyWithinBounds) {
  const struct {
    std::string bytes;
    int result;
  } cases[] = {
      {"POST /a HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc\r\n", 1},
      {"POST /a HTTP/1.0\r\nContent-Length: 3\r\n\r\nab", 0},
      {"POST /a HTTP/1.0\r\nContent-Length: -3\r\n\r\nabc", -1},
      {"POST /a HTTP/1.0\r\nContent-Length: 999999\r\n\r\n", -1},
      {"POST /a\r\n\r\n", -1},
      {"POST /a HTTP/1.0\r\nX: " + std::string(2000, 'x') + "\r\n\r\n", -1},
      {std::string(9000, 'x'), -1},
  };
  for (const auto& c : cases) {
    scored::HttpRequest r;
    EXPECT_EQ(scored::ParseRequest(c.bytes, &r), c.result) << c.bytes.substr(0, 50);
  }
}

}  // namespace
