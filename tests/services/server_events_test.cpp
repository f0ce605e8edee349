// What our servers refused or could not do is told with its cause: each kind and cause once in a stretch of time,
// the rest counted; the score server on a full disk says why the posts it answers 503 were not kept.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "eventlog.h"
#include "lobby.h"
#include "scorestore.h"
#include "support/hostileclients.h"
#include "support/lobbyclient.h"
#include "support/scoreclient.h"

namespace {

namespace fs = std::filesystem;

// The lines a server's log gave, kept as they come.
class Lines {
 public:
  explicit Lines(services::EventLog& log, std::chrono::milliseconds every = std::chrono::hours(1)) {
    log.SetEvery(every);
    log.SetSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex_);
      lines_.push_back(line);
    });
  }
  std::vector<std::string> All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // The lines that begin with `start`.
  std::vector<std::string> Starting(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& l : All())
      if (l.rfind(start, 0) == 0) found.push_back(l);
    return found;
  }
  std::string Text() const {
    std::string t;
    for (const std::string& l : All()) t += l + "\n";
    return t;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace

TEST(EventLog, EachKindAndCauseIsToldOnceAStretchAndTheRestAreCounted) {
  services::EventLog log("server");
  Lines lines(log, std::chrono::hours(1));
  for (int i = 0; i < 3; ++i) log.Note("refused a request (400)", "not a POST", "(GET /x" + std::to_string(i) + ")");
  log.Note("refused a request (400)", "its head is over 8 KB");
  log.Note("ended a connection", "noise\x01\xff");
  EXPECT_EQ(log.Count("refused a request (400)", "not a POST"), 3u);
  log.Flush();
  EXPECT_EQ(lines.All(), (std::vector<std::string>{
                             "server: refused a request (400): not a POST (GET /x0)",
                             "server: refused a request (400): its head is over 8 KB",
                             "server: ended a connection: noise??",
                             "server: refused a request (400): not a POST (GET /x2) (the last of 2 since the last such line)",
                         }));
  // A stretch that has passed: the next one is told at once, with the count held back.
  log.SetEvery(std::chrono::milliseconds(0));
  log.Note("refused a request (400)", "not a POST", "(GET /y)");
  EXPECT_EQ(lines.All().back(), "server: refused a request (400): not a POST (GET /y)");
}

// Every kind of refused request is told once with its cause, however many come; requests still served.
TEST(ScoreEvents, EveryRefusedRequestIsToldWithItsCause) {
  scored::ScoreStore store;
  scored::ScoreServer server(&store);
  Lines lines(server.Events());
  // A pause is given up on after 300 ms; a whole request has all the time a loaded machine needs.
  server.SetLimits(std::chrono::milliseconds(300), std::chrono::minutes(10));
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  const struct {
    std::string request;
    const char* status;
    const char* told;
  } cases[] = {
      {"\r\n\r\n", "HTTP/1.0 400", "scored: refused a request (400): its first line is not a request"},
      {"POST /x HTTP/1.0\r\nContent-Length: -4\r\n\r\n", "HTTP/1.0 400",
       "scored: refused a request (400): its content length is not a number from 0 to 65,536"},
      {"GET /isapi/scorlink.dll?GetLeaderBoard2 HTTP/1.0\r\n\r\n", "HTTP/1.0 400",
       "scored: refused a request (400): not a POST (GET /isapi/scorlink.dll?GetLeaderBoard2)"},
      {scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard", std::string(40, 'c')), "HTTP/1.0 400",
       "scored: refused a request (400): a score card shorter than 318 bytes (POST /isapi/scorlink.dll?UpdateScoreCard)"},
      {scoretest::Post("/nowhere\x01", "x"), "HTTP/1.0 404",
       "scored: refused a request for an unknown path (404): no such path (POST /nowhere?)"},
      {std::string(9000, 'h'), "HTTP/1.0 400", "scored: refused a request (400): its head is over 8 KB"},
  };
  // Answers are waited for as long as a loaded machine takes.
  for (const auto& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(scoretest::Exchange(port, c.request, 60).rfind(c.status, 0), 0u) << c.told;
  // A request that stops half way is given up on once its pause is too long.
  const int fd = hostile::Connect(port);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::send(fd, "POST /isapi", 11, 0), 11);
  char reply[64] = {};
  const timeval wait{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  EXPECT_GT(::recv(fd, reply, sizeof reply - 1, 0), 0);
  EXPECT_EQ(std::string(reply).rfind("HTTP/1.0 408", 0), 0u);
  ::close(fd);
  EXPECT_TRUE(scoretest::Ok(scoretest::Exchange(port, scoretest::BoardRequest(4), 60)));
  server.Stop();
  for (const auto& c : cases) {
    const std::vector<std::string> told = lines.Starting(c.told);
    ASSERT_EQ(told.size(), 2u) << c.told << "\n" << lines.Text();
    EXPECT_NE(told[1].find("(the last of 2 since the last such line)"), std::string::npos) << told[1];
  }
  EXPECT_EQ(lines.Starting("scored: gave up on a request (408): it paused too long (300 ms)").size(), 1u)
      << lines.Text();
}

// A full disk: the posts are answered 503 and the server says why they were not kept, once however many come;
// with room again they are kept.
TEST(ScoreEvents, AFullDiskIsToldWithItsCause) {
  const fs::path dir = fs::temp_directory_path() / ("score_events_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "scores.dat").string();
  {
    scored::ScoreStore store(file);
    ASSERT_TRUE(store.Load());
    scored::ScoreServer server(&store);
    Lines lines(server.Events());
    const uint16_t port = server.Start(0);
    ASSERT_NE(port, 0);
    // Each answer is waited for as long as a loaded machine takes: a post still being written when the disk fills
    // would be failed with the next, and the count told would not be this test's.
    constexpr long kPatience = 60;
    // A first post with room; then the database's log may not grow (as on a full disk).
    const std::string status = scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus", std::string(152, '\0'));
    EXPECT_TRUE(scoretest::Ok(scoretest::Exchange(port, status, kPatience)));
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit capped{static_cast<rlim_t>(fs::file_size(file + "-wal")), limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    // Each post a new status: one that changes nothing has nothing to write.
    for (int i = 0; i < 4; ++i) {
      std::string changed(152, '\0');
      changed[128] = static_cast<char>('a' + i);
      EXPECT_EQ(scoretest::Exchange(port, scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus", changed), kPatience)
                    .rfind("HTTP/1.0 503", 0),
                0u);
    }
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(scoretest::Ok(scoretest::Exchange(port, status, kPatience)));
    server.Stop();
    const std::vector<std::string> told =
        lines.Starting("scored: did not keep posts (503): writing posts in " + file + ": disk I/O error");
    ASSERT_EQ(told.size(), 2u) << lines.Text();
    EXPECT_NE(told[0].find("(1 posts)"), std::string::npos) << told[0];
    EXPECT_NE(told[1].find("(the last of 3 since the last such line)"), std::string::npos) << told[1];
  }
  fs::remove_all(dir);
}

// The lobby tells what it ignored or refused, and why it ended a connection; what it held back is counted by the
// time it stops.
TEST(LobbyEvents, IgnoredAndRefusedMessagesAreToldWithTheirCause) {
  lobbyd::Lobby lobby({{"ada", {"secret", ""}}});
  lobbyd::LobbyServer server(&lobby);
  Lines lines(server.Events());
  const uint16_t port = server.Start(0);
  ASSERT_NE(port, 0);
  {
    const int early = hostile::Connect(port);
    ASSERT_GE(early, 0);
    const std::vector<uint8_t> list = lobbytest::Frame(lobbytest::ListRequest());  // before its hello
    ASSERT_EQ(::send(early, list.data(), list.size(), MSG_NOSIGNAL), static_cast<ssize_t>(list.size()));
    lobbytest::LobbyClient c(port);
    ASSERT_TRUE(c.Enter("ada", "room0"));
    // No such code, three times: told once, the other two counted when the server stops.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.Send({0x77, 0, 0, 0}));
    // A game hosted, five golfers added to its four places, and one removed who never was in it.
    std::vector<uint8_t> create(4 + lobbyd::kSessionEntrySize);
    lobbytest::Put32(create, 0, 3);
    ASSERT_TRUE(c.Send(create));
    for (uint32_t id = 1; id <= 5; ++id) {
      std::vector<uint8_t> add(8 + lobbyd::kGolferSize);
      lobbytest::Put32(add, 0, 0x0b);
      lobbytest::Put32(add, 8, id);
      ASSERT_TRUE(c.Send(add));
    }
    std::vector<uint8_t> remove(8 + lobbyd::kGolferSize);
    lobbytest::Put32(remove, 0, 0x0c);
    lobbytest::Put32(remove, 8, 99);
    ASSERT_TRUE(c.Send(remove));
    // A join whose password is not the account's.
    std::vector<uint8_t> join(36 + lobbyd::kSessionEntrySize);
    lobbytest::Put32(join, 0, 0x1e);
    std::memcpy(join.data() + 4, "ada", 3);
    std::memcpy(join.data() + 20, "wrong", 5);
    ASSERT_TRUE(c.Send(join));
    // A frame of another kind than the lobby's messages.
    std::vector<uint8_t> other(12);
    lobbytest::Put32(other, 0, 4);
    lobbytest::Put32(other, 4, 5);
    ASSERT_EQ(::send(early, other.data(), other.size(), MSG_NOSIGNAL), 12);
    // And a frame over the bound: that connection ends.
    std::vector<uint8_t> huge(8);
    lobbytest::Put32(huge, 0, 100000);
    ASSERT_EQ(::send(early, huge.data(), huge.size(), MSG_NOSIGNAL), 8);
    const timeval wait{30, 0};
    ::setsockopt(early, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte = 0;
    EXPECT_EQ(::recv(early, &byte, 1, 0), 0);
    ::close(early);
    // The join's refusal comes back: the server read everything sent before it.
    bool refused = false;
    for (std::vector<uint8_t> m; !refused && !(m = c.Next(10000)).empty();) refused = lobbytest::Get32(m.data()) == 0x1f;
    EXPECT_TRUE(refused);
  }
  server.Stop();
  const std::string text = lines.Text();
  for (const char* told : {"lobbyd: ignored a message: a message before the client's hello",
                           "lobbyd: ignored a message: a message of a code the lobby does not know",
                           "lobbyd: ignored a message: a golfer added to a game whose four places are taken",
                           "lobbyd: ignored a message: a golfer removed who is not in the game",
                           "lobbyd: refused a join: unknown login name or wrong password (ada)",
                           "lobbyd: ignored a message: a frame of a kind other than the lobby's (kind 5)",
                           "lobbyd: ended a connection: a message over the 4096 bytes any has (100000 bytes)"})
    EXPECT_NE(text.find(told), std::string::npos) << told << "\n" << text;
  const std::vector<std::string> unknown =
      lines.Starting("lobbyd: ignored a message: a message of a code the lobby does not know");
  ASSERT_EQ(unknown.size(), 2u) << text;
  EXPECT_NE(unknown[1].find("(the last of 2 since the last such line)"), std::string::npos) << unknown[1];
}
