// Our servers beside hostile clients, and the score server's state as the players grow.
//
// - BM_LobbyBesideHostiles/K, BM_ScoreBesideHostiles/K: 128 clients (chat lines in eight rooms, each timed until it
//   comes back to its sender; status posts and board reads, a connection each), in rounds that alternate between
//   the server alone and the server beside hostile clients of the kinds K (1: one that never reads, 2: one that
//   sends a byte every 80 ms, 4: twelve idle sockets, 7: all three; 0: none, the server alone twice, whose ratio is the
//   machine's noise and the floor for the others). The 99th-percentile latency of each and their ratio.
// - BM_ScoreAfterFlood: the score server's 99th-percentile latency alone and once a burst of 1,000 bare connections
//   (held past the second a silent connection needs to give way) has ended, with the honest requests that were not
//   answered during and after it; in alternating rounds.
// - BM_LobbyFlood/K: the lobby's honest clients before, during and after a flood of bare connections (K 0: the
//   server in this process, 1,000 of them below its descriptor limit; K 1: the server program at a limit of 96
//   descriptors, 400 of them taking every one): members already in a room, each line timed until it comes back to
//   its sender, and newcomers, each timed from its connection to the lobby's first answer. The 50th and 99th
//   percentiles of each in each phase, the lines and newcomers not answered, and the ratio of the members' and the
//   newcomers' p99 after the flood to before it.
// - BM_PostAsPlayersGrow/N: with N players posted, the time a card post takes until it is durable (committed),
//   ours (our store on SQLite, and on PostgreSQL with TEEBOX_BENCH_POSTGRES=1, a server the benchmark starts) and
//   plain SQLite's (WAL, synchronous FULL, a transaction a post, one table without the leader board's index and
//   tallies), in alternating rounds. A million players with TEEBOX_BENCH_HEAVY=1.
// - BM_RestartWithPlayers/N: with N players kept, the time from opening the state to the first leader board (on
//   SQLite, and on PostgreSQL as above).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lobby.h"
#include "platformlib/core/byteorder.h"
#include "scorestore.h"
#include "smoke.h"
#include "support/hostileclients.h"
#include "support/lobbyclient.h"
#include "support/pgserver.h"
#include "support/scoreclient.h"
#include "support/serverprogram.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, size_t percent) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, v.size() * percent / 100)];
}
double P99(const std::vector<double>& v) { return Percentile(v, 99); }

fs::path Scratch(const std::string& name) {
  return fs::temp_directory_path() / ("hostile_bench_" + std::to_string(getpid()) + "_" + name);
}

// One round of 128 clients saying `lines` lines each; the latency of every line, and the lines lost.
std::vector<double> LobbyRound(unsigned hostiles, int lines, int64_t* lost) {
  lobbyd::Lobby lobby;
  lobbyd::LobbyServer server(&lobby);
  const uint16_t port = server.Start(0);
  std::unique_ptr<hostile::Clients> others;
  if (hostiles) others = std::make_unique<hostile::Clients>(port, hostile::LobbyPlan(), hostiles);
  constexpr int kClients = 128, kRooms = 8;
  std::vector<std::vector<double>> each(kClients);
  std::atomic<int> ready{0};
  std::atomic<int64_t> missing{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      lobbytest::LobbyClient c(port);
      const std::string name = "g" + std::to_string(i);
      c.Enter(name, "room" + std::to_string(i % kRooms));
      ++ready;
      while (ready.load() < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int n = 0; n < lines; ++n) {
        const std::string text = name + "-" + std::to_string(n);
        const Clock::time_point sent = Clock::now();
        c.Chat(name + ": " + text);  // as the game sends it: the line names its sender
        bool back = false;
        for (std::vector<uint8_t> m; !back && !(m = c.Next(5000)).empty();)
          back = lobbytest::Get32(m.data()) == 0x0d && std::string(m.begin() + 8, m.end()) == name + ": " + text;
        if (back) each[static_cast<size_t>(i)].push_back(Ms(Clock::now() - sent));
        else ++missing;
      }
    });
  for (std::thread& t : threads) t.join();
  others.reset();
  server.Stop();
  *lost += missing;
  std::vector<double> all;
  for (const auto& v : each) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// Rounds alone and beside the hostile clients of the benchmark's kinds, alternating; `round(kinds, &lost)` gives a
// round's latencies (kinds 0: alone).
template <typename Round>
void BesideHostiles(benchmark::State& state, Round round) {
  std::vector<double> alone, beside;
  int64_t lost = 0;
  for (auto _ : state) {
    const std::vector<double> a = round(0u, &lost), b = round(static_cast<unsigned>(state.range(0)), &lost);
    alone.insert(alone.end(), a.begin(), a.end());
    beside.insert(beside.end(), b.begin(), b.end());
  }
  state.counters["p99 alone ms"] = P99(alone);
  state.counters["p99 hostile ms"] = P99(beside);
  state.counters["ratio"] = P99(alone) > 0 ? P99(beside) / P99(alone) : 0;
  state.counters["lost"] = static_cast<double>(lost);
}

// A round's lines (requests) a client; the build's smoke run sends a few, enough for every kind of request.
int RoundLength(int measured) { return benchsmoke::SmokeRun() ? 3 : measured; }

void BM_LobbyBesideHostiles(benchmark::State& state) {
  const int lines = RoundLength(20);
  BesideHostiles(state, [lines](unsigned hostiles, int64_t* lost) { return LobbyRound(hostiles, lines, lost); });
}
// The smoke run takes alone and all kinds at once: each row sets up a crowd of clients, minutes on a loaded machine.
void HostileKinds(benchmark::internal::Benchmark* b) {
  for (unsigned kinds : std::initializer_list<unsigned>{0, hostile::kNeverReads, hostile::kByteEvery80Ms,
                                                       hostile::kIdleSockets, hostile::kAllKinds})
    if (!benchsmoke::SmokeRun() || kinds == 0 || kinds == hostile::kAllKinds) b->Arg(kinds);
}
BENCHMARK(BM_LobbyBesideHostiles)->Apply(HostileKinds)->UseRealTime()->Unit(benchmark::kMillisecond);

std::vector<double> ScoreRound(unsigned hostiles, int requests, int64_t* failed) {
  const fs::path file = Scratch("round.dat");
  fs::remove(file);
  std::vector<double> all;
  {
    scored::ScoreStore store(file.string());
    store.Load();
    scored::ScoreServer server(&store);
    const uint16_t port = server.Start(0);
    std::unique_ptr<hostile::Clients> others;
    if (hostiles) others = std::make_unique<hostile::Clients>(port, hostile::ScorePlan(), hostiles);
    constexpr uint32_t kPlayers = 128;
    std::vector<std::vector<double>> each(kPlayers);
    std::atomic<int64_t> bad{0};
    std::vector<std::thread> threads;
    for (uint32_t p = 0; p < kPlayers; ++p)
      threads.emplace_back([&, p] {
        std::string status(152, '\0');
        WriteLE32(reinterpret_cast<uint8_t*>(status.data()) + 124, p + 1);
        const std::string post = scoretest::Post("/isapi/scorlink.dll?UpdatePlayerStatus", status);
        const std::string card = scoretest::Post("/isapi/scorlink.dll?UpdateScoreCard",
                                                 scoretest::Card(p + 1, 4, [](int h) { return h < 9 ? 4 : 0; }));
        for (int n = 0; n < requests; ++n) {
          const Clock::time_point sent = Clock::now();
          const bool ok = scoretest::Ok(scoretest::Exchange(port, n % 3 == 0 ? card : n % 3 == 1 ? post : scoretest::BoardRequest(4)));
          if (ok) each[p].push_back(Ms(Clock::now() - sent));
          else ++bad;
        }
      });
    for (std::thread& t : threads) t.join();
    others.reset();
    server.Stop();
    *failed += bad;
    for (const auto& v : each) all.insert(all.end(), v.begin(), v.end());
  }
  fs::remove(file);
  return all;
}

void BM_ScoreBesideHostiles(benchmark::State& state) {
  const int requests = RoundLength(12);
  BesideHostiles(state, [requests](unsigned hostiles, int64_t* failed) { return ScoreRound(hostiles, requests, failed); });
}
BENCHMARK(BM_ScoreBesideHostiles)->Apply(HostileKinds)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- a flood of bare connections -----------------------------------------------------------------------------------

// 32 clients asking for the board, `requests` each, a connection per request (each wait at most `seconds`): their
// latencies.
std::vector<double> BoardRequests(uint16_t port, int requests, int64_t* failed, long seconds = 2) {
  constexpr int kClients = 32;
  std::vector<std::vector<double>> each(kClients);
  std::atomic<int64_t> bad{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i)
    threads.emplace_back([&, i] {
      for (int n = 0; n < requests; ++n) {
        const Clock::time_point sent = Clock::now();
        if (scoretest::Ok(scoretest::Exchange(port, scoretest::BoardRequest(4), seconds)))
          each[i].push_back(Ms(Clock::now() - sent));
        else ++bad;
      }
    });
  for (std::thread& t : threads) t.join();
  *failed += bad;
  std::vector<double> all;
  for (const auto& v : each) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// A round of the score server (its connections bound to 256): the board asked for alone, or once a burst of 1,000
// bare connections held for 1.5 s (longer than a silent connection needs to give way, with honest requests coming
// all through it) has ended. The latencies after; the requests that failed, during the burst and after it.
std::vector<double> FloodRound(bool flood, int requests, int64_t* failed) {
  scored::ScoreStore store;
  scored::ScoreServer server(&store);
  server.SetConnectionBound(256);
  const uint16_t port = server.Start(0);
  if (flood) {
    hostile::Flood burst(port, 1000);
    std::atomic<bool> over{false};
    // Honest requests all through the burst, waiting as long as it takes: each that is not answered is lost.
    std::thread during([&] {
      while (!over) BoardRequests(port, 1, failed, 60);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    burst.End();
    over = true;
    during.join();
  }
  std::vector<double> after = BoardRequests(port, requests, failed);
  server.Stop();
  return after;
}

// The honest clients' 99th-percentile latency alone and once a flood of bare connections has ended, in alternating
// rounds ("p99 hostile ms" is the one after the flood): the ratio should stay within 2; `lost` counts honest requests
// not answered 200, during the flood too.
void BM_ScoreAfterFlood(benchmark::State& state) {
  const int requests = RoundLength(20);
  BesideHostiles(state, [requests](unsigned flood, int64_t* failed) { return FloodRound(flood != 0, requests, failed); });
}
BENCHMARK(BM_ScoreAfterFlood)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- the lobby before, during and after a flood ------------------------------------------------------------------

// What the honest clients of a phase saw: the members' lines and the newcomers' entries, timed, and those that got
// no answer.
struct LobbyPhase {
  std::vector<double> members, newcomers;
  int64_t lost = 0;
};

constexpr int kLobbyWaitMs = 60000;  // a newcomer may wait for room at the descriptor limit

// Each member says `lines` lines, each timed until it hears it back; meanwhile four newcomers in turn enter
// `entries` times each on new connections, each timed until the lobby's first answer.
void HonestLobbyTraffic(uint16_t port, std::vector<std::unique_ptr<lobbytest::LobbyClient>>& members,
                        const std::string& phase, int lines, int entries, LobbyPhase* seen) {
  std::vector<std::vector<double>> memberMs(members.size()), newcomerMs(4);
  std::atomic<int64_t> lost{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < members.size(); ++i)
    threads.emplace_back([&, i] {
      const std::string name = "m" + std::to_string(i);
      for (int n = 0; n < lines; ++n) {
        const std::string line = name + ": " + phase + std::to_string(n);
        const Clock::time_point sent = Clock::now();
        if (!members[i]->Chat(line)) {
          ++lost;
          continue;
        }
        bool back = false;
        for (std::vector<uint8_t> m; !back && !(m = members[i]->Next(kLobbyWaitMs)).empty();)
          back = lobbytest::Get32(m.data()) == 0x0d && std::string(m.begin() + 8, m.end()) == line;
        if (back) memberMs[i].push_back(Ms(Clock::now() - sent));
        else ++lost;
      }
    });
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int n = 0; n < entries; ++n) {
        const Clock::time_point began = Clock::now();
        lobbytest::LobbyClient c(port);
        if (c.ok() && c.Enter(phase + std::to_string(t * entries + n), "hall") && !c.Next(kLobbyWaitMs).empty())
          newcomerMs[static_cast<size_t>(t)].push_back(Ms(Clock::now() - began));
        else ++lost;
      }
    });
  for (std::thread& th : threads) th.join();
  for (const auto& v : memberMs) seen->members.insert(seen->members.end(), v.begin(), v.end());
  for (const auto& v : newcomerMs) seen->newcomers.insert(seen->newcomers.end(), v.begin(), v.end());
  seen->lost += lost;
}

// One round against the lobby at `port`: eight members enter a room, then the honest traffic before a flood of
// `flood` bare connections, while it is held, and once it has ended.
void LobbyFloodRound(uint16_t port, int flood, int lines, int entries, LobbyPhase phases[3]) {
  constexpr int kMembers = 8;
  std::vector<std::unique_ptr<lobbytest::LobbyClient>> members;
  for (int i = 0; i < kMembers; ++i) {
    members.push_back(std::make_unique<lobbytest::LobbyClient>(port));
    if (!members.back()->Enter("m" + std::to_string(i), "room") || members.back()->Next(kLobbyWaitMs).empty())
      ++phases[0].lost;
  }
  // What the entries sent is read until 50 ms pass without a message to any member.
  for (bool any = true; any;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    any = false;
    for (auto& m : members)
      while (!m->Next(0).empty()) any = true;
  }
  HonestLobbyTraffic(port, members, "b", lines, entries, &phases[0]);
  {
    hostile::Flood burst(port, flood);
    HonestLobbyTraffic(port, members, "d", lines, entries, &phases[1]);
  }
  HonestLobbyTraffic(port, members, "a", lines, entries, &phases[2]);
}

void BM_LobbyFlood(benchmark::State& state) {
  const bool atLimit = state.range(0) != 0;
  const int lines = RoundLength(40), entries = benchsmoke::SmokeRun() ? 2 : 25;
  LobbyPhase phases[3];
  for (auto _ : state) {
    if (atLimit) {
      const fs::path folder = Scratch("lobbyd");
      fs::create_directories(folder);
      {
        servertest::ServerProgram server(LOBBYD_PATH, 96, folder);
        if (server.port == 0) {
          state.SkipWithError("lobbyd did not start");
          break;
        }
        LobbyFloodRound(server.port, 400, lines, entries, phases);
      }
      fs::remove_all(folder);
    } else {
      lobbyd::Lobby lobby;
      lobbyd::LobbyServer server(&lobby);
      LobbyFloodRound(server.Start(0), 1000, lines, entries, phases);
      server.Stop();
    }
  }
  const char* names[3] = {"before", "during", "after"};
  int64_t lost = 0;
  for (int p = 0; p < 3; ++p) {
    const std::string at = std::string(" ") + names[p];
    state.counters["members p50" + at] = Percentile(phases[p].members, 50);
    state.counters["members p99" + at] = Percentile(phases[p].members, 99);
    state.counters["newcomers p50" + at] = Percentile(phases[p].newcomers, 50);
    state.counters["newcomers p99" + at] = Percentile(phases[p].newcomers, 99);
    lost += phases[p].lost;
  }
  const auto ratio = [](double after, double before) { return before > 0 ? after / before : 0; };
  state.counters["members ratio"] = ratio(P99(phases[2].members), P99(phases[0].members));
  state.counters["newcomers ratio"] = ratio(P99(phases[2].newcomers), P99(phases[0].newcomers));
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(BM_LobbyFlood)->Arg(0)->Arg(1)->Iterations(benchsmoke::SmokeRun() ? 1 : 5)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- posts as the players grow ------------------------------------------------------------------------------------

std::string CardOf(uint32_t player, uint32_t round) {
  return scoretest::Card(player, 4, [player, round](int h) { return h < 18 ? 3 + (player + round + h) % 4 : 0; });
}

struct Sqlite {
  explicit Sqlite(const fs::path& file) {
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                     "CREATE TABLE IF NOT EXISTS cards(player INTEGER PRIMARY KEY, value INTEGER, card BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO cards VALUES(?, ?, ?)", -1, &put, nullptr);
  }
  ~Sqlite() {
    sqlite3_finalize(put);
    sqlite3_close(db);
  }
  bool Post(uint32_t player, const std::string& card) {
    sqlite3_bind_int64(put, 1, player);
    sqlite3_bind_int64(put, 2, 4);
    sqlite3_bind_blob(put, 3, card.data(), static_cast<int>(card.size()), SQLITE_STATIC);
    const bool ok = sqlite3_step(put) == SQLITE_DONE;
    sqlite3_reset(put);
    return ok;
  }
  sqlite3* db = nullptr;
  sqlite3_stmt* put = nullptr;
};

// Our store's database at PostgreSQL, in a server of the benchmark's own (with TEEBOX_BENCH_POSTGRES=1): a new
// database each time; "" when it is not asked for or cannot be had.
std::string PostgresDatabase(benchmark::State& state) {
  const char* asked = std::getenv("TEEBOX_BENCH_POSTGRES");
  if (!asked || std::string(asked) != "1") return {};
  static pgtest::Server server;
  static std::string failed;
  static const bool started = server.Start(&failed);
  static int made = 0;
  if (!started && failed.empty()) failed = "it did not start";
  std::string url = failed.empty() ? server.Database("bench" + std::to_string(++made), &failed) : std::string();
  if (url.empty()) state.SkipWithError(("PostgreSQL: " + failed).c_str());
  return url;
}

// The state's bytes: the SQLite file and its log.
double StateMB(const fs::path& file) {
  uint64_t bytes = 0;
  for (const char* end : {"", "-wal"})
    if (fs::exists(file.string() + end)) bytes += fs::file_size(file.string() + end);
  return static_cast<double>(bytes) / (1 << 20);
}

void RemoveDatabase(const fs::path& file) {
  for (const char* end : {"", "-wal", "-shm"}) fs::remove(file.string() + end);
}

// Our store filled with `players` cards (and statuses when `statuses`) in large batches: one transaction each.
void Fill(scored::ScoreStore& store, uint32_t players, bool statuses) {
  std::vector<scored::ScoreStore::Change> batch;
  for (uint32_t p = 1; p <= players; ++p) {
    batch.push_back({1, p, CardOf(p, 0)});
    if (statuses) batch.push_back({2, p, "Thru 9"});
    if (batch.size() >= 4096 || p == players) {
      store.Commit(batch);
      batch.clear();
    }
  }
}

void BM_PostAsPlayersGrow(benchmark::State& state) {
  const auto players = static_cast<uint32_t>(state.range(0));
  const fs::path ourFile = Scratch("grow.dat"), theirFile = Scratch("grow.sqlite");
  RemoveDatabase(ourFile);
  RemoveDatabase(theirFile);
  const std::string database = PostgresDatabase(state);
  {
    scored::ScoreStore ours(ourFile.string());
    ours.Load();
    Fill(ours, players, false);
    std::unique_ptr<scored::ScoreStore> shared;
    if (!database.empty()) {
      shared = std::make_unique<scored::ScoreStore>("", database);
      shared->Load();
      Fill(*shared, players, false);
    }
    Sqlite theirs(theirFile);
    sqlite3_exec(theirs.db, "BEGIN", nullptr, nullptr, nullptr);
    for (uint32_t p = 1; p <= players; ++p) theirs.Post(p, CardOf(p, 0));
    sqlite3_exec(theirs.db, "COMMIT", nullptr, nullptr, nullptr);
    std::vector<double> ms[3];  // ours on SQLite, ours on PostgreSQL, plain SQLite
    uint32_t round = 1, next = 1;
    for (auto _ : state) {
      // Alternating rounds of 20 posts, each to a player spread over the whole range.
      for (int side = 0; side < 3; ++side) {
        if (side == 1 && !shared) continue;
        const Clock::time_point began = Clock::now();
        for (int k = 0; k < 20; ++k) {
          next = next * 1103515245u + 12345u;
          const uint32_t player = 1 + next % players;
          const std::string card = CardOf(player, round);
          if (side == 2) theirs.Post(player, card);
          else (side == 0 ? ours : *shared).Handle({"POST", "/isapi/scorlink.dll?UpdateScoreCard", card});
        }
        ms[side].push_back(Ms(Clock::now() - began) / 20);
      }
      ++round;
    }
    const auto mean = [](const std::vector<double>& v) {
      double sum = 0;
      for (double x : v) sum += x;
      return v.empty() ? 0 : sum / static_cast<double>(v.size());
    };
    state.counters["ours ms/post"] = mean(ms[0]);
    if (shared) state.counters["postgres ms/post"] = mean(ms[1]);
    state.counters["sqlite ms/post"] = mean(ms[2]);
    // As every table of the project gives it: the peer's time over ours (above 1 we are faster).
    state.counters["ratio"] = mean(ms[0]) > 0 ? mean(ms[2]) / mean(ms[0]) : 0;
    if (shared) state.counters["postgres ratio"] = mean(ms[1]) > 0 ? mean(ms[2]) / mean(ms[1]) : 0;
    state.counters["state MB"] = StateMB(ourFile);
  }
  RemoveDatabase(ourFile);
  RemoveDatabase(theirFile);
}

void PlayerCounts(benchmark::internal::Benchmark* b) {
  for (int64_t n : {1000, 10000, 100000})
    if (!benchsmoke::SmokeRun() || n == 1000) b->Arg(n);
  if (const char* heavy = std::getenv("TEEBOX_BENCH_HEAVY"); heavy && *heavy == '1') b->Arg(1000000);
}
BENCHMARK(BM_PostAsPlayersGrow)->Apply(PlayerCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- a restart -------------------------------------------------------------------------------------------------

// With N players (a card and a status each) kept, the time from the store's opening to its first leader board.
void BM_RestartWithPlayers(benchmark::State& state) {
  const auto players = static_cast<uint32_t>(state.range(0));
  const fs::path file = Scratch("restart.dat");
  RemoveDatabase(file);
  const std::string database = PostgresDatabase(state);
  const auto make = [&](bool shared) {
    return shared ? std::make_unique<scored::ScoreStore>("", database) : std::make_unique<scored::ScoreStore>(file.string());
  };
  for (const bool shared : {false, true}) {
    if (shared && database.empty()) continue;
    auto store = make(shared);
    store->Load();
    Fill(*store, players, true);
  }
  std::vector<double> ms[2];
  for (auto _ : state) {
    for (const bool shared : {false, true}) {
      if (shared && database.empty()) continue;
      const Clock::time_point began = Clock::now();
      auto store = make(shared);
      if (!store->Load()) {
        state.SkipWithError("the state did not open");
        break;
      }
      std::string body(44, '\0');
      WriteLE32(reinterpret_cast<uint8_t*>(body.data()) + 8, 4);
      const auto board = store->Handle({"POST", "/isapi/scorlink.dll?GetLeaderBoard2", body});
      if (board.first != 200 || board.second.size() != 474 + 80 * 92) {
        state.SkipWithError("the first leader board was not whole");
        break;
      }
      ms[shared].push_back(Ms(Clock::now() - began));
    }
  }
  const auto least = [](const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); };
  state.counters["ms to serve"] = least(ms[0]);
  if (!database.empty()) state.counters["postgres ms to serve"] = least(ms[1]);
  state.counters["state MB"] = StateMB(file);
  RemoveDatabase(file);
}
BENCHMARK(BM_RestartWithPlayers)->Apply(PlayerCounts)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
