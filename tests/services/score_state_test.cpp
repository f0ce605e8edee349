// The score server's state, in SQLite and in PostgreSQL: what was answered is kept across a restart, a kill at any
// moment and a database restarted under load; a state file of the earlier forms is imported once, and one that was
// cut or damaged is refused and left as it was; a post that could not be kept is refused and changes nothing; two
// servers on one database serve one board.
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
#include <sqlite3.h>
#include <zlib.h>

#include "framework/core/des.h"
#include "legacystate.h"
#include "scorestore.h"
#include "statestore.h"
#include "support/hostbytes.h"
#include "support/pgserver.h"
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

// A leader board's body as "player:strokes:status:shots" lines, and "hole N: golfers strokes fewest most" lines
// for the holes played when `holes`.
std::string BoardLines(const std::string& board, bool holes = false) {
  std::ostringstream out;
  const auto* b = reinterpret_cast<const uint8_t*>(board.data());
  for (uint32_t i = 0; board.size() >= 474 && i < ReadLE32(b + 470); ++i) {
    const uint8_t* e = b + 474 + i * 92;
    out << ReadLE32(e + 4) << ":" << ReadLE32(e + 64) << ":" << reinterpret_cast<const char*>(e + 72) << ":"
        << ReadLE32(e + 88) << "\n";
  }
  for (int h = 0; holes && board.size() >= 474 && h < 18; ++h) {
    const uint8_t* t = b + 110 + 20 * h;
    if (ReadLE32(t))
      out << "hole " << ReadLE32(t) << ": " << ReadLE32(t + 4) << " " << ReadLE32(t + 8) << " " << ReadLE32(t + 12) << " "
          << ReadLE32(t + 16) << "\n";
  }
  return out.str();
}

// The leader board of identity value `value` as "player:strokes:status:shots" lines (and the holes' tallies).
std::string Board(scored::ScoreStore& store, uint32_t value, bool holes = false) {
  std::string body(44, '\0');
  WriteLE32(reinterpret_cast<uint8_t*>(body.data()) + 8, value);
  const auto reply = store.Handle({"POST", "/isapi/scorlink.dll?GetLeaderBoard2", body});
  return reply.first == 200 ? BoardLines(reply.second, holes) : "status " + std::to_string(reply.first);
}

// A state file of the log form: the header, then {u32 size, u32 CRC-32, kind, body} records.
class OldLog {
 public:
  void Card(uint32_t player, const std::string& card) { Add(scored::kRecordCard, Le(player) + card); }
  void Status(uint32_t player, const std::string& text) { Add(scored::kRecordStatus, Le(player) + text); }
  void Shots(uint32_t player, uint32_t shots) { Add(scored::kRecordShots, Le(player) + Le(shots)); }
  std::string Bytes() const {
    std::string head = "TBSCORE1" + Le(static_cast<uint32_t>(16 + records_.size())) + Le(0);
    return head + records_;
  }
  int count = 0;

 private:
  static std::string Le(uint32_t v) {
    std::string b(4, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(b.data()), v);
    return b;
  }
  void Add(uint8_t kind, const std::string& body) {
    const std::string record = std::string(1, static_cast<char>(kind)) + body;
    const auto* p = reinterpret_cast<const Bytef*>(record.data());
    records_ += Le(static_cast<uint32_t>(record.size())) +
                Le(static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), p, static_cast<uInt>(record.size())))) + record;
    ++count;
  }
  std::string records_;
};

// A state file of the whole-state form: {u32 player, u32 shots, u8 status length, status, u16 card length, card}.
std::string OldWhole() {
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
  return old;
}

enum class Kind { kSqlite, kPostgres };

// The process's PostgreSQL server, started by the first test that needs it; null with why when it cannot be.
pgtest::Server* Postgres(std::string* why) {
  static pgtest::Server server;
  static std::string failed;
  static bool tried = false;
  if (!tried) {
    tried = true;
    server.Start(&failed);
  }
  *why = failed;
  return failed.empty() ? &server : nullptr;
}

// Waits for a spawned server to say its port (a large state may take a while); 0 when it stopped or did not in
// time, with what it said in `said`.
uint16_t PortOf(pid_t pid, const fs::path& out, std::string* said, int limitMs = 300000) {
  for (int waited = 0; waited < limitMs; waited += 5) {
    const std::string text = Read(out);
    const size_t at = text.rfind("port ", 0) == 0 ? 0 : text.find("\nport ");
    if (at != std::string::npos && text.find('\n', at + 1) != std::string::npos)
      return static_cast<uint16_t>(std::stoi(text.substr(at + (at ? 6 : 5))));
    if (::waitpid(pid, nullptr, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *said = Read(out);
  return 0;
}

// Every player's status on the server's board (statuses are numbers counted up) is the last one answered, or one
// sent after it.
void ExpectAnsweredKept(uint16_t port, uint32_t value, const std::map<uint32_t, int>& answered,
                        const std::map<uint32_t, int>& sent, const std::string& when) {
  const std::string board = scoretest::Body(scoretest::Exchange(port, scoretest::BoardRequest(value)));
  const auto* b = reinterpret_cast<const uint8_t*>(board.data());
  ASSERT_GE(board.size(), 474u) << when;
  std::map<uint32_t, int> seen;
  for (uint32_t i = 0; i < ReadLE32(b + 470); ++i) {
    const uint8_t* e = b + 474 + i * 92;
    seen[ReadLE32(e + 4)] = std::atoi(reinterpret_cast<const char*>(e + 72));
  }
  for (const auto& [player, number] : answered) {
    EXPECT_GE(seen[player], number) << "player " << player << " " << when;
    EXPECT_LE(seen[player], sent.at(player)) << "player " << player << " " << when;
  }
}

// The state's tests, each on SQLite and on PostgreSQL (a server of the test's own).
class ScoreState : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir = fs::temp_directory_path() / ("score_state_" + std::to_string(getpid()) + "_" + name);
    fs::create_directories(dir);
    file = dir / "scores.dat";
    if (GetParam() == Kind::kPostgres) {
      std::string why;
      if (pgtest::Server::Programs().empty()) GTEST_SKIP() << "PostgreSQL is not installed: scripts/deps.sh installs it";
      pg = Postgres(&why);
      ASSERT_NE(pg, nullptr) << why;
      ASSERT_NO_FATAL_FAILURE(Fresh());
    }
  }
  void TearDown() override { fs::remove_all(dir); }
  // A new, empty database (PostgreSQL), or none yet (SQLite).
  void Fresh() {
    if (!pg) {
      for (const char* end : {"", "-wal", "-shm", ".log"}) fs::remove(file.string() + end);
      return;
    }
    static int made = 0;
    std::string why;
    url = pg->Database("state" + std::to_string(++made), &why);
    ASSERT_FALSE(url.empty()) << why;
  }
  // The store of this test's database; with PostgreSQL, `file` is a state of an earlier form to import when given.
  std::unique_ptr<scored::ScoreStore> Store(bool withFile = false) const {
    return pg ? std::make_unique<scored::ScoreStore>(withFile ? file.string() : "", url)
              : std::make_unique<scored::ScoreStore>(file.string());
  }
  std::vector<std::string> Args() const {
    if (pg) return {"--port", "0", "--database", url};
    return {"--port", "0", "--state", file.string()};
  }
  // A store of three players with cards, statuses and shots, written and closed; its board.
  std::string Filled() {
    auto store = Store();
    EXPECT_TRUE(store->Load());
    for (uint32_t p = 1; p <= 3; ++p) {
      EXPECT_EQ(store->Handle(CardPost(p, 7, 3 + static_cast<int>(p))).first, 200);
      EXPECT_EQ(store->Handle(StatusPost(p, "Thru " + std::to_string(p))).first, 200);
      EXPECT_EQ(store->Handle(ShotPost(p)).first, 200);
    }
    EXPECT_EQ(store->Handle(ShotPost(2)).first, 200);
    return Board(*store, 7);
  }
  // The server program started on this test's state; its id and port (0 when it stopped, `said` telling why).
  pid_t StartServer(const std::string& name, uint16_t* port, std::string* said) {
    const fs::path out = dir / name;
    const pid_t pid = SpawnProgram(SCORED_PATH, Args(), {}, {out.string(), "", ""});
    *port = pid > 0 ? PortOf(pid, out, said) : 0;
    return pid;
  }
  // The server started on the state stops at once with status 1; what it said.
  void StartRefused(std::string* said) {
    const fs::path out = dir / "out";
    pid_t pid = SpawnProgram(SCORED_PATH, Args(), {}, {out.string(), "", ""});
    ASSERT_GT(pid, 0);
    int status = 0;
    bool ended = false;
    for (int waited = 0; !ended && waited < 60000; waited += 5) {
      ended = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    *said = Read(out);
    if (!ended) KillSpawned(pid);
    ASSERT_TRUE(ended) << "the server did not stop within 60 s: " << *said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  }
  // Sets the schema's version as if a newer program had written the database.
  void SetSchemaVersion(int version) {
    const std::string sql = "UPDATE schema_version SET version = " + std::to_string(version);
    if (pg) {
      ASSERT_EQ(pgtest::Server::Query(url, sql), "");
      return;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  fs::path dir, file;
  pgtest::Server* pg = nullptr;
  std::string url;
};

INSTANTIATE_TEST_SUITE_P(Stores, ScoreState, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const auto& info) { return info.param == Kind::kSqlite ? "SQLite" : "PostgreSQL"; });

TEST_P(ScoreState, WhatWasAnsweredIsReadBackAtTheNextStart) {
  const std::string board = Filled();
  EXPECT_EQ(board, "1:12:Thru 1:1\n2:15:Thru 2:2\n3:18:Thru 3:1\n");
  auto again = Store();
  ASSERT_TRUE(again->Load());
  EXPECT_EQ(Board(*again, 7), board);
  EXPECT_EQ(again->ShotsOf(2), 2u);
  EXPECT_EQ(again->Cards(), 3u);
  // A card that moves to another identity value leaves its old board and the old board's tallies.
  EXPECT_EQ(Board(*again, 7, true), board + "hole 1: 3 15 4 6\nhole 2: 3 15 4 6\nhole 3: 3 15 4 6\n");
  ASSERT_EQ(again->Handle(CardPost(3, 8, 2)).first, 200);
  ASSERT_EQ(again->Handle(CardPost(2, 7, 9)).first, 200);
  EXPECT_EQ(Board(*again, 7, true), "1:12:Thru 1:1\n2:27:Thru 2:2\nhole 1: 2 13 4 9\nhole 2: 2 13 4 9\nhole 3: 2 13 4 9\n");
  EXPECT_EQ(Board(*again, 8), "3:6:Thru 3:1\n");
}

// A state file of the earlier forms (the log, and before it the whole state) is imported once into an empty
// database: every record taken, the file kept under another name, and the next start serves the database alone.
TEST_P(ScoreState, AFileOfAnEarlierFormIsImportedOnce) {
  OldLog log;
  log.Card(5, scoretest::Card(5, 9, [](int h) { return h < 18 ? 3 : 0; }));
  log.Status(5, "Thru 3");
  log.Shots(5, 7);
  log.Card(5, scoretest::Card(5, 9, [](int h) { return h < 18 ? 4 : 0; }));
  log.Status(5, "Finished");
  log.Shots(5, 2);
  log.Status(6, "Thru 1");
  const struct {
    const char* name;
    std::string bytes;
    int records;
  } forms[] = {{"log", log.Bytes(), log.count},
               {"log with an end that was never answered", log.Bytes() + std::string("\x20\0\0\0garbage", 11), log.count},
               {"whole state", OldWhole(), 2}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.name);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    Write(file, form.bytes);
    {
      auto store = Store(true);
      std::string error;
      ASSERT_TRUE(store->Load(&error)) << error;
      EXPECT_EQ(store->TakeNews(), "imported " + std::to_string(form.records) + " records (2 players) from " +
                                       file.string() + ", which is kept as " + file.string() + ".log");
      EXPECT_EQ(Board(*store, 9, true), "5:72:Finished:2\n" + [] {
        std::string holes;
        for (int h = 1; h <= 18; ++h) holes += "hole " + std::to_string(h) + ": 1 4 4 4\n";
        return holes;
      }());
      EXPECT_EQ(store->Cards(), 2u);
    }
    EXPECT_EQ(Read(file.string() + ".log"), form.bytes);
    EXPECT_EQ(fs::exists(file), !pg);
    auto again = Store(true);
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(again->TakeNews(), "");
    EXPECT_EQ(Board(*again, 9), "5:72:Finished:2\n");
    EXPECT_EQ(again->Cards(), 2u);
  }
  // The program tells the import and then serves what it took.
  ASSERT_NO_FATAL_FAILURE(Fresh());
  Write(file, log.Bytes());
  std::vector<std::string> args = Args();
  if (pg) args.insert(args.end(), {"--state", file.string()});
  const fs::path out = dir / "out";
  pid_t pid = SpawnProgram(SCORED_PATH, args, {}, {out.string(), "", ""});
  ASSERT_GT(pid, 0);
  std::string said;
  const uint16_t port = PortOf(pid, out, &said);
  ASSERT_NE(port, 0) << said;
  EXPECT_EQ(BoardLines(scoretest::Body(scoretest::Exchange(port, scoretest::BoardRequest(9)))), "5:72:Finished:2\n");
  KillSpawned(pid);
  EXPECT_NE(Read(out).find("scored: imported 7 records (2 players) from " + file.string()), std::string::npos)
      << Read(out);
}

// A state file of the earlier forms that was cut or damaged is refused, with why, and left as it was; nothing is
// imported.
TEST_P(ScoreState, ACutOrDamagedFileOfAnEarlierFormIsRefusedAndKept) {
  OldLog log;
  for (uint32_t p = 1; p <= 3; ++p) log.Card(p, scoretest::Card(p, 7, [](int h) { return h < 3 ? 4 : 0; }));
  log.Status(2, "Thru 3");
  const std::string whole = log.Bytes();
  const std::string old = OldWhole();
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
      {old.substr(0, old.size() - 3), "is not a score state, or is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    ASSERT_NO_FATAL_FAILURE(Fresh());
    Write(file, c.bytes);
    {
      auto store = Store(true);
      std::string error;
      EXPECT_FALSE(store->Load(&error));
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    EXPECT_EQ(Read(file), c.bytes);
    EXPECT_FALSE(fs::exists(file.string() + ".log"));
    if (pg) EXPECT_EQ(pgtest::Server::Query(url, "SELECT COUNT(*) FROM players"), "0");
  }
}

// A database of a later schema than the program's is refused with why, and left as it is.
TEST_P(ScoreState, ADatabaseOfALaterSchemaIsRefusedAndKept) {
  const std::string board = Filled();
  ASSERT_NO_FATAL_FAILURE(SetSchemaVersion(scored::kSchemaVersion + 1));
  const std::string before = pg ? "" : Read(file);
  std::string error;
  EXPECT_FALSE(Store()->Load(&error));
  EXPECT_NE(error.find("is of schema version 2, newer than this program's 1"), std::string::npos) << error;
  if (!pg) EXPECT_EQ(Read(file), before);
  std::string said;
  ASSERT_NO_FATAL_FAILURE(StartRefused(&said));
  EXPECT_NE(said.find("newer than this program's"), std::string::npos) << said;
  ASSERT_NO_FATAL_FAILURE(SetSchemaVersion(scored::kSchemaVersion));
  auto again = Store();
  ASSERT_TRUE(again->Load());
  EXPECT_EQ(Board(*again, 7), board);
}

// A post that cannot be kept (SQLite: the file may not grow; PostgreSQL: the server is down) is answered 503, says
// why, and changes nothing, then or later; once the database is back, posts are kept again.
TEST_P(ScoreState, APostThatCannotBeKeptIsRefusedAndChangesNothing) {
  const std::string board = Filled();
  auto store = Store();
  ASSERT_TRUE(store->Load());
  int refused = 0;
  if (pg) {
    ASSERT_TRUE(pg->Stop(true));
    refused = store->Handle(CardPost(1, 7, 9)).first;
    EXPECT_EQ(Board(*store, 7), "status 503");
    std::string why;
    ASSERT_TRUE(pg->Begin(&why)) << why;
  } else {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const fs::path log = file.string() + "-wal";
    const rlimit capped{static_cast<rlim_t>(fs::exists(log) ? fs::file_size(log) : 0) + 100, limit.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
    refused = store->Handle(CardPost(1, 7, 9)).first;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    std::signal(SIGXFSZ, previous);
  }
  EXPECT_EQ(refused, 503);
  const std::string failure = store->Failure();
  EXPECT_NE(failure.find(pg ? "the database at postgresql://" : "writing posts in " + file.string()), std::string::npos)
      << failure;
  // PostgreSQL is reached again at the next request.
  EXPECT_EQ(Board(*store, 7), board);
  ASSERT_EQ(store->Handle(StatusPost(3, "after")).first, 200);
  auto again = Store();
  ASSERT_TRUE(again->Load());
  EXPECT_EQ(Board(*again, 7), "1:12:Thru 1:1\n2:15:Thru 2:2\n3:18:after:1\n");
}

// SCORED_PLAYERS players of another tournament put in the state first, in large batches (none by default): the
// opt-in run of a server that already holds a million.
void Prefill(scored::ScoreStore& store) {
  const char* asked = std::getenv("SCORED_PLAYERS");
  const uint32_t players = asked ? static_cast<uint32_t>(std::strtoul(asked, nullptr, 10)) : 0;
  if (!players) return;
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
  ASSERT_EQ(store.Cards(), players);
}

// The tests of the SQLite file alone.
class SqliteState : public ScoreState {};
INSTANTIATE_TEST_SUITE_P(Stores, SqliteState, ::testing::Values(Kind::kSqlite),
                         [](const auto&) { return std::string("SQLite"); });

// The server program killed at random moments while posts come in, and started again each time: every post it
// answered is there, and it starts each time. SCORED_KILLS sets how many kills (10 by default), SCORED_PLAYERS how
// many players the state holds besides.
TEST_P(SqliteState, TheServerKilledAtAnyMomentKeepsEveryPostItAnswered) {
  const char* asked = std::getenv("SCORED_KILLS");
  const int kills = asked ? std::atoi(asked) : 10;
  ASSERT_NO_FATAL_FAILURE(Prefill(*Store()));
  constexpr uint32_t kPlayers = 40, kValue = 12;
  std::map<uint32_t, int> answered, sent;  // by player: the last status number answered, the last sent
  std::mt19937 random(12345);
  int posts = 0;
  for (int k = 0; k <= kills; ++k) {
    uint16_t port = 0;
    std::string said;
    pid_t pid = StartServer("out" + std::to_string(k), &port, &said);
    ASSERT_GT(pid, 0);
    ASSERT_NE(port, 0) << "after kill " << k << ": " << said;
    for (uint32_t p = 1; k == 0 && p <= kPlayers; ++p) {
      ASSERT_TRUE(scoretest::Ok(scoretest::Exchange(
          port, scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                scoretest::Card(p, kValue, [](int h) { return h < 2 ? 4 : 0; })))));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectAnsweredKept(port, kValue, answered, sent, "after kill " + std::to_string(k)));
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
TEST_P(SqliteState, TheServerRefusesACutFileAndKeepsIt) {
  ASSERT_NO_FATAL_FAILURE(Prefill(*Store()));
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

// A database file that was cut or damaged, or another program's, is refused with why, and it and its log are left
// as they were.
TEST_P(SqliteState, ACutOrDamagedDatabaseIsRefusedAndKept) {
  Filled();
  const std::string whole = Read(file);
  ASSERT_GE(whole.size(), 4096u * 2);
  const auto flipped = [&](size_t at, uint8_t bits) {
    std::string d = whole;
    d[at] = static_cast<char>(d[at] ^ bits);
    return d;
  };
  const uint32_t page = ReadBE16(reinterpret_cast<const uint8_t*>(whole.data()) + 16);
  const std::string another = [&] {
    const fs::path path = dir / "another.db";
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return Read(path);
  }();
  const struct {
    std::string bytes;
    std::string reason;
  } cases[] = {
      {whole.substr(0, whole.size() - 1), "was cut short: it ends"},
      {whole.substr(0, whole.size() - page), "was cut short: " + std::to_string(page) + " of its"},
      {whole.substr(0, 60), "was cut short: its header is not whole"},
      {flipped(3, 0x20), "is not a score state"},
      {flipped(16, 0x01), "is damaged: its page size"},
      {flipped(page, 0xFF), "is damaged"},  // the schema's second page: not a b-tree page
      {"", "was cut short: it is empty"},
      {another, "is a SQLite database of something else"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Write(file, c.bytes);
    {
      scored::ScoreStore store(file.string());
      std::string error;
      EXPECT_FALSE(store.Load(&error));
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
      EXPECT_NE(error.find(file.string()), std::string::npos) << error;
    }
    EXPECT_EQ(Read(file), c.bytes);
    EXPECT_FALSE(fs::exists(file.string() + ".log"));
  }
  Write(file, whole);
  scored::ScoreStore again(file.string());
  ASSERT_TRUE(again.Load());
  EXPECT_EQ(again.Cards(), 3u);
}

// A state file that is there but empty was cut: refused and kept, where a missing one starts a new state.
TEST_P(SqliteState, AnEmptyFileIsRefusedAndKeptWhereAMissingOneStartsAnew) {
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

// The same cards posted over and over: the database (its file and its log) stays within a bound, where a log of
// every post would grow without one.
TEST_P(SqliteState, PostsOverAndOverDoNotGrowTheState) {
  auto store = Store();
  ASSERT_TRUE(store->Load());
  const auto size = [&] {
    uint64_t all = 0;
    for (const char* end : {"", "-wal"})
      if (fs::exists(file.string() + end)) all += fs::file_size(file.string() + end);
    return all;
  };
  // A post writes a few pages to the log, which is folded into the file and begun again every thousand pages.
  for (int round = 0; round < 20; ++round)
    for (uint32_t p = 1; p <= 50; ++p) ASSERT_EQ(store->Handle(CardPost(p, 3, 4 + round % 3)).first, 200);
  const uint64_t grown = size();
  for (int round = 0; round < 40; ++round)
    for (uint32_t p = 1; p <= 50; ++p) ASSERT_EQ(store->Handle(CardPost(p, 3, 4 + round % 3)).first, 200);
  EXPECT_LE(size(), grown + (64u << 10)) << "after " << 40 * 50 << " more posts";
}

// The tests of PostgreSQL alone.
class PostgresState : public ScoreState {};
INSTANTIATE_TEST_SUITE_P(Stores, PostgresState, ::testing::Values(Kind::kPostgres),
                         [](const auto&) { return std::string("PostgreSQL"); });

// A database that cannot be reached stops the server with why, naming the database by its host and never by its
// password.
TEST_P(PostgresState, AnUnreachableDatabaseIsToldByItsHostNeverItsPassword) {
  url = "postgresql://golfer:sekrit99@127.0.0.1:1/tour";
  std::string said;
  ASSERT_NO_FATAL_FAILURE(StartRefused(&said));
  EXPECT_NE(said.find("cannot reach the database at postgresql://127.0.0.1:1/tour"), std::string::npos) << said;
  EXPECT_EQ(said.find("sekrit99"), std::string::npos) << said;
}

// Two servers on one database: each posts its own players' cards and statuses, and both post cards for the same
// players at once; each serves the other's, and the board and its tallies are the same from both.
TEST_P(PostgresState, TwoServersOnOneDatabaseServeOneBoard) {
  uint16_t ports[2] = {};
  pid_t pids[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::string said;
    pids[i] = StartServer("out" + std::to_string(i), &ports[i], &said);
    ASSERT_NE(ports[i], 0) << said;
  }
  constexpr uint32_t kPlayers = 40, kValue = 21;
  std::atomic<int> failed{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < 2; ++i)
    posters.emplace_back([&, i] {
      for (uint32_t p = 1 + i * kPlayers / 2; p <= (i + 1) * kPlayers / 2; ++p) {
        const std::string card = scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                                 scoretest::Card(p, kValue, [p](int h) { return h < 3 ? 2 + p % 5 : 0; }));
        const std::string status =
            scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus", StatusBody(p, "by " + std::to_string(i)));
        if (!scoretest::Ok(scoretest::Exchange(ports[i], card)) || !scoretest::Ok(scoretest::Exchange(ports[i], status)))
          ++failed;
      }
      // Both at the same players with other scores: each card replaces the last, the tallies counting it once.
      for (uint32_t round = 0; round < 100; ++round) {
        const uint32_t p = 1 + round % 4, strokes = 2 + (round + i) % 5;
        const std::string card = scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                                 scoretest::Card(p, kValue, [=](int h) { return h < 3 ? strokes : 0; }));
        if (!scoretest::Ok(scoretest::Exchange(ports[i], card))) ++failed;
      }
    });
  for (std::thread& t : posters) t.join();
  EXPECT_EQ(failed, 0);
  std::string boards[2];
  for (int i = 0; i < 2; ++i) boards[i] = BoardLines(scoretest::Body(scoretest::Exchange(ports[i], scoretest::BoardRequest(kValue))), true);
  EXPECT_EQ(boards[0], boards[1]);
  EXPECT_NE(boards[0].find("40:"), std::string::npos) << boards[0];
  EXPECT_NE(boards[0].find(":by 1:"), std::string::npos) << boards[0];
  EXPECT_NE(boards[0].find(":by 0:"), std::string::npos) << boards[0];
  // The tallies are those of the cards on the board: 40 golfers, and their strokes on each of the three holes.
  std::istringstream lines(boards[0]);
  uint32_t strokes = 0;
  for (std::string line; std::getline(lines, line) && line.rfind("hole", 0) != 0;)
    strokes += static_cast<uint32_t>(std::stoul(line.substr(line.find(':') + 1))) / 3;
  for (int h = 1; h <= 3; ++h)
    EXPECT_NE(boards[0].find("hole " + std::to_string(h) + ": 40 " + std::to_string(strokes) + " 2 6\n"),
              std::string::npos)
        << boards[0];
  for (pid_t& pid : pids) KillSpawned(pid);
}

// The database stopped at once and started again, then hung (its processes stopped) and let go, while posts come
// in: posts meanwhile are answered 503, the hung database given up within the server's limit instead of waited on
// for ever; the server says it lost the database and reached it again, and every post answered 200 is there.
TEST_P(PostgresState, ADatabaseRestartedOrHungUnderLoadLosesNoAnsweredPost) {
  uint16_t port = 0;
  std::string said;
  pid_t pid = StartServer("out", &port, &said);
  ASSERT_NE(port, 0) << said;
  constexpr uint32_t kPlayers = 20, kValue = 12;
  for (uint32_t p = 1; p <= kPlayers; ++p)
    ASSERT_TRUE(scoretest::Ok(scoretest::Exchange(
        port, scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard", scoretest::Card(p, kValue, [](int h) { return h < 2 ? 4 : 0; })))));
  std::map<uint32_t, int> answered, sent;
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0}, kept{0};
  std::thread poster([&] {
    for (uint32_t n = 0; !stop; ++n) {
      const uint32_t player = 1 + n % kPlayers;
      const int number = ++sent[player];
      const std::string reply = scoretest::Exchange(
          port, scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus", StatusBody(player, std::to_string(number))));
      if (scoretest::Ok(reply)) {
        answered[player] = number;
        ++kept;
      } else if (reply.rfind("HTTP/1.0 503", 0) == 0) {
        ++refused;
      }
    }
  });
  // Waits until `count` has grown by `more`.
  const auto grows = [](const std::atomic<int>& count, int more, int seconds, const std::string& what) {
    const int from = count;
    for (int waited = 0; count < from + more && waited < seconds * 1000; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(count, from + more) << what << " within " << seconds << " s";
  };
  grows(kept, 20, 30, "20 posts kept before the database stops");
  std::string why;
  const bool stopped = pg->Stop(true);
  EXPECT_TRUE(stopped);
  if (stopped) grows(refused, 1, 30, "a post refused while the database is stopped");
  ASSERT_TRUE(pg->Begin(&why)) << why;
  grows(kept, 50, 60, "50 posts kept after the database's restart");
  const bool frozen = pg->Freeze(true);
  EXPECT_TRUE(frozen);
  if (frozen) grows(refused, 1, 40, "a post refused while the database hangs");
  ASSERT_TRUE(pg->Freeze(false));
  grows(kept, 50, 60, "50 posts kept once the database answers again");
  stop = true;
  poster.join();
  ASSERT_NO_FATAL_FAILURE(ExpectAnsweredKept(port, kValue, answered, sent, "after the database's restart and hang"));
  KillSpawned(pid);
  const std::string told = Read(dir / "out");
  for (const char* line : {"did not keep posts (503): lost the connection to the database at postgresql://",
                           "reached the database at postgresql://", "no answer within 5 s"})
    EXPECT_NE(told.find(line), std::string::npos) << line << " in:\n" << told;
  // Said once for each cause in a stretch of time, the rest counted: not a line a refused post.
  size_t lines = 0;
  for (size_t at = 0; (at = told.find("did not keep posts", at)) != std::string::npos; ++at) ++lines;
  EXPECT_LT(lines, 60u) << told.substr(0, 4000);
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
