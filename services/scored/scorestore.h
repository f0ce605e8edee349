// The score server's insides: HTTP/1.0 requests read from bytes, the five requests of the online tournament
// answered from the posted score cards, statuses and shots, and the state kept in a log file (statelog.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "eventlog.h"

namespace scored {

struct HttpRequest {
  std::string method, path, body;
};

// A request from the bytes received so far: 1 complete, 0 incomplete, -1 refused (a head over 8 KB or a line
// over 1024 bytes, a missing or unreadable request line, a content length that is negative, unreadable or above
// 64 KB), with why in `why` when given.
int ParseRequest(const std::string& bytes, HttpRequest* out, std::string* why = nullptr);
// The reply's bytes.
std::string Reply(int status, const std::string& body);

class StateLog;

class ScoreStore {
 public:
  explicit ScoreStore(std::string stateFile = {});
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  // The players' passwords. A card of a tournament with a number comes encrypted under its player's password: it
  // is read with the one under which its name reads as a name, and refused when none does.
  void SetKeys(std::vector<std::string> keys) { keys_ = std::move(keys); }
  // Decrypts such a card in place with the first of `keys` that fits; false when none does.
  static bool DecryptCard(uint8_t* card, const std::vector<std::string>& keys);

  // Status and body of the reply to a request; a post is answered 200 once it is kept (503 when it could not be).
  std::pair<int, std::string> Handle(const HttpRequest& r);

  // What a post changes. The server prepares every post that came, commits them together (one sync of the state
  // file for all) and only then answers them.
  struct Change {
    uint8_t kind = 0;
    uint32_t player = 0;
    std::string bytes;
  };
  // The answer to a request that changes nothing, or to one refused (true, with why a refusal was in `why`); else
  // the change a post makes.
  bool Prepare(const HttpRequest& r, std::pair<int, std::string>* answer, Change* change,
               std::string* why = nullptr) const;
  // Keeps the changes (durably, with a state file) and then applies them; false with none applied when they
  // could not be kept.
  bool Commit(const std::vector<Change>& changes);

  // Reads the state file (a missing one is an empty state). False, with the reason, when it cannot be read: the
  // file is left as it is and nothing may be served from this store.
  bool Load(std::string* error = nullptr);
  // When the state file has grown to well past what it holds, rewrites it a step (`players` of them) at a time;
  // true while a rewrite is under way.
  bool CompactStep(size_t players = 4096);
  // Why the last Commit that failed did (its state file's write, "writing posts in FILE: No space left on
  // device").
  std::string Failure() const;
  // Why a rewrite step failed since the last call ("" when none did); the rewrite is tried again later.
  std::string TakeRewriteFailure();
  size_t Cards() const;
  uint32_t ShotsOf(uint32_t player) const;
  uint64_t StateBytes() const;  // the state file's length

 private:
  static constexpr size_t kCard = 318;
  struct Player {
    std::string status;
    uint32_t shots = 0;
    bool carded = false;
    std::array<uint8_t, kCard> card{};
  };
  // A leader board kept in order as cards come, so reading it does not go through every card.
  struct Rank {
    uint32_t total;
    int32_t played;  // negated: more holes first
    uint32_t player;
    bool operator<(const Rank& o) const { return std::tie(total, played, player) < std::tie(o.total, o.played, o.player); }
  };
  struct HoleTally {
    uint32_t golfers = 0, strokes = 0, atFewest = 0, atMost = 0;
    uint8_t fewest = 0, most = 0;
    bool stale = false;  // the fewest or most left with its last golfer: counted again when read
  };
  struct Board {
    std::set<Rank> order;
    HoleTally holes[18];
  };
  static Rank RankOf(uint32_t id, const Player& p);
  void Enter(uint32_t id, const Player& p);
  void Leave(uint32_t id, const Player& p);
  bool Apply(uint8_t kind, const uint8_t* body, size_t size);
  bool LoadLegacy(const std::string& bytes);
  static size_t RecordSize(const Player& p);
  std::string PlayerRecords(std::map<uint32_t, Player>::const_iterator from, size_t count, uint64_t* next) const;
  bool RewriteAll();
  std::string LeaderBoard(uint32_t value) const;
  std::string Group(uint32_t value, uint32_t player) const;

  mutable std::mutex mutex_;
  std::vector<std::string> keys_;
  std::unique_ptr<StateLog> log_;
  std::map<uint32_t, Player> players_;  // by online player id
  mutable std::unordered_map<uint32_t, Board> boards_;  // by identity value (tallies recounted when read)
  uint64_t live_ = 0;                   // bytes the players would take rewritten
  uint64_t cursor_ = 0;                 // the next player a rewrite under way writes
  std::string failure_, rewriteFailure_;
};

// Serves a store on 127.0.0.1, one request per connection, until stopped: one thread polls every connection, so a
// slow or silent client holds up nobody. A request must come whole within 10 s, with no pause over 5 s. Without room
// for a newcomer (the connections at their bound, or no descriptor left), the connection that has sent nothing for
// longest gives way once it has been silent a second: a flood of bare connections never costs an honest client
// its request, which is never reset.
class ScoreServer {
 public:
  explicit ScoreServer(ScoreStore* store) : store_(store) {}
  ~ScoreServer() { Stop(); }
  // The port taken (0 asks the system for one); 0 on failure.
  uint16_t Start(uint16_t port);
  void Stop();
  uint64_t served() const { return served_.load(); }
  // What the server refused or could not do, told on standard error (tests may take the lines).
  services::EventLog& Events() { return events_; }
  // The limits on a request: its longest pause and its whole time (5 s and 10 s unless set before Start).
  void SetLimits(std::chrono::milliseconds idle, std::chrono::milliseconds whole) { idle_ = idle, whole_ = whole; }
  // The connections held at once (4,096 unless set before Start); newcomers beyond wait in the listener's queue,
  // unless a connection silent for a second gives way.
  void SetConnectionBound(size_t bound) { bound_ = bound; }

 private:
  void Run();
  ScoreStore* store_;
  std::chrono::milliseconds idle_{5000}, whole_{10000};
  size_t bound_ = 4096;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<uint64_t> served_{0};
  services::EventLog events_{"scored"};
};

}  // namespace scored
