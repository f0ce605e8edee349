// The score server's state file: what was answered is kept across a restart and a kill at any moment; a file that
// was cut or damaged is refused and left as it was; the file is rewritten when it has grown and keeps what came in
// meanwhile; a post that could not be written is refused and changes nothing.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platformlib/core/byteorder.h"
#include "scorestore.h"
#include "statelog.h"
#include "framework/core/des.h"
#include "support/hostbytes.h"
#include "support/scoreclient.h"
#include "support/spawnprogram.h"

namespace {

namespace fs = std::filesystem;

using hostbytes::Read;
using hostbytes::Write;

scored::HttpRequest CardPost(uint32_t player, uint32_t value, int strokes) {
  return {"POST", "/isapi/scorlink.dll?UpdateScoreCard",
          scoretest::Card(player, value, [strokes](int h) { return h < 3 ? strokes : 0; })};
}
std::string StatusBody(uint32_t player, const std::string& text) {
  std::string status(152, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(status.data()) + 124, player);
  text.copy(status.data() + 128, 15);
  return status;
}
scored::HttpRequest StatusPost(uint32_t player, const std::string& text) {
  return {"POST", "/isapi/scorlink.dll?UpdatePlayerStatus", StatusBody(player, text)};
}
scored::HttpRequest ShotPost(uint32_t player) {
  std::string shot(1208, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(shot.data()) + 32, player);
  return {"POST", "/isapi/shotserv.dll?ReceivePlayerShot", shot};
}

// The leader board of identity value `value` as "player:strokes:status:shots" lines.
std::string Board(scored::ScoreStore& store, uint32_t value) {
  std::string body(44, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(body.data()) + 8, value);
  const std::string board = store.Handle({"POST", "/isapi/scorlink.dll?GetLeaderBoard2", body}).second;
  std::ostringstream out;
  const auto* b = reinterpret_cast<const uint8_t*>(board.data());
  for (uint32_t i = 0; board.size() >= 474 && i < ReadLE32(b + 470); ++i) {
    const uint8_t* e = b + 474 + i * 92;
    out << ReadLE32(e + 4) << ":" << ReadLE32(e + 64) << ":" << reinterpret_cast<const char*>(e + 72) << ":"
        << ReadLE32(e + 88) << "\n";
  }
  return out.str();
}

// SCORED_PLAYERS players of another tournament put in the state file first, in large batches (none by default): the
// opt-in run of a server that already holds a million.
void Prefill(const fs::path& file) {
  const char* asked = std::getenv("SCORED_PLAYERS");
  const uint32_t players = asked ? static_cast<uint32_t>(std::strtoul(asked, nullptr, 10)) : 0;
  if (!players) return;
  scored::ScoreStore store(file.string());
  ASSERT_TRUE(store.Load());
  std::vector<scored::ScoreStore::Change> batch;
  for (uint32_t p = 1; p <= players; ++p) {
    const uint32_t id = 100000 + p;
    batch.push_back({scored::kRecordCard, id, scoretest::Card(id, 99, [p](int h) { return h < 18 ? 3 + (p + h) % 4 : 0; })});
    if (batch.size() == 4096 || p == players) {
      ASSERT_TRUE(store.Commit(batch));
      batch.clear();
    }
  }
  while (store.CompactStep()) {
  }
  ASSERT_EQ(store.Cards(), players);
}

class ScoreState : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("score_state_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    file = dir / "scores.dat";
  }
  void TearDown() override { fs::remove_all(dir); }
  // A store of three players with cards, statuses and shots, written and closed.
  std::string Filled() {
    scored::ScoreStore store(file.string());
    EXPECT_TRUE(store.Load());
    for (uint32_t p = 1; p <= 3; ++p) {
      EXPECT_EQ(store.Handle(CardPost(p, 7, 3 + static_cast<int>(p))).first, 200);
      EXPECT_EQ(store.Handle(StatusPost(p, "Thru " + std::to_string(p))).first, 200);
      EXPECT_EQ(store.Handle(ShotPost(p)).first, 200);
    }
    EXPECT_EQ(store.Handle(ShotPost(2)).first, 200);
    return Board(store, 7);
  }
  // The server started on the state file stops at once with status 1; what it said.
  void StartRefused(std::string* said) {
    const fs::path out = dir / "out";
    pid_t pid = SpawnProgram(SCORED_PATH, {"--port", "0", "--state", file.string()}, {}, {out.string(), "", ""});
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    *said = Read(out);
  }
  fs::path dir, file;
};

TEST_F(ScoreState, WhatWasAnsweredIsReadBackAtTheNextStart) {
  const std::string board = Filled();
  EXPECT_EQ(board, "1:12:Thru 1:1\n2:15:Thru 2:2\n3:18:Thru 3:1\n");
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Board(again, 7), board);
  EXPECT_EQ(again.ShotsOf(2), 2u);
}

// What lies past the length the header gives was being written when the server was killed and was never answered:
// it is dropped. A file shorter than its header says, or with a damaged record, is refused and left as it was.
TEST_F(ScoreState, AnUnansweredEndIsDroppedAndACutOrDamagedFileIsRefusedAndKept) {
  const std::string board = Filled();
  const std::string whole = Read(file);
  Write(file, whole + std::string("\x20\0\0\0garbage", 11));
  {
    scored::ScoreStore store(file.string());
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(Board(store, 7), board);
  }
  EXPECT_EQ(Read(file), whole);
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      {whole.substr(0, whole.size() - 1), "was cut short: 1 of its"},
      {whole.substr(0, 20), "was cut short"},
      {whole.substr(0, 12), "header is not whole"},
      {[&] {
         std::string d = whole;
         d[whole.size() - 5] ^= 0x10;
         return d;
       }(),
       "is damaged at byte"},
      {"not a state at all", "is not a score state"},
  };
  for (const auto& c : cases) {
    Write(file, c.bytes);
    scored::ScoreStore store(file.string());
    std::string error;
    EXPECT_FALSE(store.Load(&error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    EXPECT_EQ(Read(file), c.bytes) << c.reason;
    EXPECT_EQ(store.Cards(), 0u);
  }
}

// The earlier form of the file (the whole state, written anew after each post) is read and rewritten as a log.
TEST_F(ScoreState, AFileOfTheEarlierFormIsReadAndRewritten) {
  std::string old;
  const auto player = [&](uint32_t id, uint32_t shots, const std::string& status, const std::string& card) {
    uint8_t w[8];
    WriteLE32(w, id);
    WriteLE32(w + 4, shots);
    old.append(reinterpret_cast<const char*>(w), 8);
    old.push_back(static_cast<char>(status.size()));
    old += status;
    uint8_t l[2];
    WriteLE16(l, static_cast<uint32_t>(card.size()));
    old.append(reinterpret_cast<const char*>(l), 2);
    old += card;
  };
  player(5, 2, "Finished", scoretest::Card(5, 9, [](int h) { return h < 18 ? 4 : 0; }));
  player(6, 0, "Thru 1", {});
  Write(file, old);
  {
    scored::ScoreStore store(file.string());
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(Board(store, 9), "5:72:Finished:2\n");
    EXPECT_EQ(store.Cards(), 2u);
  }
  EXPECT_NE(Read(file), old);
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Board(again, 9), "5:72:Finished:2\n");
  EXPECT_EQ(again.Cards(), 2u);
  // A damaged file of the earlier form is refused too, and kept.
  Write(file, old.substr(0, old.size() - 3));
  scored::ScoreStore damaged(file.string());
  EXPECT_FALSE(damaged.Load());
  EXPECT_EQ(Read(file).size(), old.size() - 3);
}

// A log grown well past what it holds is rewritten a step at a time; posts between the steps are in the new file.
TEST_F(ScoreState, AGrownFileIsRewrittenWithThePostsThatCameMeanwhile) {
  scored::ScoreStore store(file.string());
  ASSERT_TRUE(store.Load());
  for (uint32_t p = 1; p <= 50; ++p) ASSERT_EQ(store.Handle(CardPost(p, 3, 4)).first, 200);
  // The same cards over and over: the log grows, what it holds does not.
  for (int round = 0; store.StateBytes() < 160u << 10; ++round)
    for (uint32_t p = 1; p <= 50; ++p) ASSERT_EQ(store.Handle(CardPost(p, 3, 4 + round % 3)).first, 200);
  const uint64_t grown = store.StateBytes();
  ASSERT_TRUE(store.CompactStep(20));
  EXPECT_TRUE(fs::exists(file.string() + ".tmp"));
  int steps = 1;
  for (uint32_t p = 51; store.CompactStep(20); ++p, ++steps) {
    ASSERT_EQ(store.Handle(CardPost(p, 3, 5)).first, 200);
    ASSERT_EQ(store.Handle(StatusPost(1, "late " + std::to_string(p))).first, 200);
  }
  EXPECT_GE(steps, 2);
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  EXPECT_LT(store.StateBytes(), grown / 4);
  const std::string board = Board(store, 3);
  EXPECT_NE(board.find("late"), std::string::npos);
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Board(again, 3), board);
  EXPECT_EQ(again.Cards(), store.Cards());
}

// A post that cannot be written (the file may not grow) is answered 503 and changes nothing, then or later.
TEST_F(ScoreState, APostThatCannotBeWrittenIsRefusedAndChangesNothing) {
  const std::string board = Filled();
  scored::ScoreStore store(file.string());
  ASSERT_TRUE(store.Load());
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  const rlimit capped{static_cast<rlim_t>(fs::file_size(file) + 100), limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  const int refused = store.Handle(CardPost(1, 7, 9)).first;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(refused, 503);
  EXPECT_EQ(Board(store, 7), board);
  ASSERT_EQ(store.Handle(StatusPost(3, "after")).first, 200);
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(Board(again, 7), "1:12:Thru 1:1\n2:15:Thru 2:2\n3:18:after:1\n");
}

// The server program killed at random moments while posts come in, and started again each time: every post it
// answered is there, and it starts each time. SCORED_KILLS sets how many kills (10 by default), SCORED_PLAYERS how
// many players the state holds besides.
TEST_F(ScoreState, TheServerKilledAtAnyMomentKeepsEveryPostItAnswered) {
  const char* asked = std::getenv("SCORED_KILLS");
  const int kills = asked ? std::atoi(asked) : 10;
  ASSERT_NO_FATAL_FAILURE(Prefill(file));
  constexpr uint32_t kPlayers = 40, kValue = 12;
  std::map<uint32_t, int> answered, sent;  // by player: the last status number answered, the last sent
  std::mt19937 random(12345);
  int posts = 0;
  for (int k = 0; k <= kills; ++k) {
    const fs::path out = dir / ("out" + std::to_string(k));
    pid_t pid = SpawnProgram(SCORED_PATH, {"--port", "0", "--state", file.string()}, {}, {out.string(), "", ""});
    ASSERT_GT(pid, 0);
    // Listening once the state is read (a large state takes a while), or stopped with the reason.
    uint16_t port = 0;
    bool stopped = false;
    for (int waited = 0; !port && !stopped && waited < 300000; waited += 5) {
      const std::string text = Read(out);
      if (text.rfind("port ", 0) == 0 && text.find('\n') != std::string::npos) port = static_cast<uint16_t>(std::stoi(text.substr(5)));
      else if (::waitpid(pid, nullptr, WNOHANG) == pid) stopped = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(port, 0) << "after kill " << k << (stopped ? ", stopped: " : ": ") << Read(out);
    for (uint32_t p = 1; k == 0 && p <= kPlayers; ++p) {
      ASSERT_TRUE(scoretest::Ok(scoretest::Exchange(
          port, scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                scoretest::Card(p, kValue, [](int h) { return h < 2 ? 4 : 0; })))));
    }
    // Every player's status is the last one answered, or one sent after it.
    const std::string board = scoretest::Body(scoretest::Exchange(port, scoretest::BoardRequest(kValue)));
    const auto* b = reinterpret_cast<const uint8_t*>(board.data());
    ASSERT_GE(board.size(), 474u);
    std::map<uint32_t, int> seen;
    for (uint32_t i = 0; i < ReadLE32(b + 470); ++i) {
      const uint8_t* e = b + 474 + i * 92;
      seen[ReadLE32(e + 4)] = std::atoi(reinterpret_cast<const char*>(e + 72));
    }
    for (const auto& [player, number] : answered) {
      EXPECT_GE(seen[player], number) << "player " << player << " after kill " << k;
      EXPECT_LE(seen[player], sent[player]) << "player " << player << " after kill " << k;
    }
    if (k == kills) {
      KillSpawned(pid);
      break;
    }
    std::atomic<bool> stop{false};
    std::thread poster([&] {
      for (uint32_t n = 0; !stop; ++n) {
        const uint32_t player = 1 + (n * 7 + static_cast<uint32_t>(posts)) % kPlayers;
        const int number = ++sent[player];
        const std::string request =
            n % 5 == 0 ? scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                         scoretest::Card(player, kValue, [n](int h) { return h < 2 ? 3 + n % 4 : 0; }))
                       : scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus",
                                         StatusBody(player, std::to_string(number)));
        const bool card = n % 5 == 0;
        if (card) --sent[player];
        if (!scoretest::Ok(scoretest::Exchange(port, request))) break;
        if (!card) answered[player] = number;
        ++posts;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 150)(random)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    stop = true;
    poster.join();
  }
  EXPECT_GT(posts, kills);
}

// A state file the server cannot read stops it with the reason; the file is kept as it was.
TEST_F(ScoreState, TheServerRefusesACutFileAndKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(Prefill(file));
  Filled();
  const std::string whole = Read(file);
  const std::string cut = whole.substr(0, whole.size() - 1);
  Write(file, cut);
  std::string said;
  ASSERT_NO_FATAL_FAILURE(StartRefused(&said));
  EXPECT_NE(said.find("was cut short"), std::string::npos) << said;
  EXPECT_NE(said.find("kept"), std::string::npos) << said;
  EXPECT_EQ(Read(file), cut);
}

// A state file that is there but empty was cut too: refused and kept, where a missing one starts a new state.
TEST_F(ScoreState, AnEmptyFileIsRefusedAndKeptWhereAMissingOneStartsAnew) {
  {
    scored::ScoreStore fresh(file.string());
    ASSERT_TRUE(fresh.Load());
    EXPECT_EQ(fresh.Cards(), 0u);
  }
  EXPECT_GT(Read(file).size(), 0u);
  Write(file, "");
  {
    scored::ScoreStore empty(file.string());
    std::string error;
    ASSERT_FALSE(empty.Load(&error));
    EXPECT_NE(error.find(file.string()), std::string::npos) << error;
  }
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  std::string said;
  ASSERT_NO_FATAL_FAILURE(StartRefused(&said));
  EXPECT_NE(said.find(file.string() + " was cut short"), std::string::npos) << said;
  EXPECT_NE(said.find("kept"), std::string::npos) << said;
  EXPECT_EQ(fs::file_size(file), 0u);
}

}  // namespace

namespace {

// A card of a tournament with a number comes with its name, texts and players encrypted under the player's
// password: the server reads it with the password under which its name reads as one, and refuses it (keeping
// nothing) without such a password.
TEST(ScoreCards, AnEncryptedCardIsReadWithItsPlayersPasswordAndRefusedWithoutIt) {
  std::string plain = scoretest::Card(5, 9, [](int h) { return h < 2 ? 4 : 0; });
  auto* p = reinterpret_cast<uint8_t*>(plain.data());
  WriteLE32(p + 8, 12);  // the tournament's number
  std::snprintf(plain.data() + 110, 32, "Open");
  WriteLE32(p + 146, 1);
  std::snprintf(plain.data() + 150, 16, "Golfer 5");
  p[150 + 24] = p[150 + 25] = 4;
  std::string sent = plain;
  auto* s = reinterpret_cast<uint8_t*>(sent.data());
  for (const uint32_t at : {24u, 78u, 110u}) DesEncryptBuffer("secret", s + at, 32);
  DesEncryptBuffer("secret", s + 150, 42);
  ASSERT_NE(sent.substr(24, 32), plain.substr(24, 32));
  std::string read = sent;
  ASSERT_TRUE(scored::ScoreStore::DecryptCard(reinterpret_cast<uint8_t*>(read.data()), {"wrong", "secret"}));
  EXPECT_EQ(read, plain);
  const struct Case {
    const char* name;
    std::vector<std::string> keys;
    int status;
  } cases[] = {{"no passwords", {}, 400}, {"none of its player", {"wrong", "Secret"}, 400},
               {"its player's among others", {"wrong", "secret"}, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scored::ScoreStore store;
    store.SetKeys(c.keys);
    EXPECT_EQ(store.Handle({"POST", "/isapi/scorlink.dll?UpdateScoreCard", sent}).first, c.status);
    EXPECT_EQ(store.Cards(), c.status == 200 ? 1u : 0u);
    if (c.status != 200) continue;
    EXPECT_EQ(Board(store, 9), "5:8::0\n");
    std::string body(44, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(body.data()) + 8, 9);
    const std::string board = store.Handle({"POST", "/isapi/scorlink.dll?GetLeaderBoard2", body}).second;
    ASSERT_GE(board.size(), 474u + 92u);
    EXPECT_STREQ(board.c_str() + 474 + 44, "Golfer 5");
  }
}

}  // namespace
