// The score server's insides: HTTP/1.0 requests read from bytes, the five requests of the online tournament
// answered from the posted score cards, statuses and shots, and the state kept in a database (statestore.h).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

class StateStore;

class ScoreStore {
 public:
  // The state in a SQLite database in `stateFile` (in memory when empty), or in the PostgreSQL database of
  // `database` ("postgresql://…") when given, into which a `stateFile` of the earlier forms is imported.
  explicit ScoreStore(std::string stateFile = {}, std::string database = {});
  ~ScoreStore();
  ScoreStore(const ScoreStore&) = delete;
  ScoreStore& operator=(const ScoreStore&) = delete;

  // The players' passwords. A card of a tournament with a number comes encrypted under its player's password: it
  // is read with the one under which its name reads as a name, and refused when none does.
  void SetKeys(std::vector<std::string> keys) { keys_ = std::move(keys); }
  // Decrypts such a card in place with the first of `keys` that fits; false when none does.
  static bool DecryptCard(uint8_t* card, const std::vector<std::string>& keys);

  // Status and body of the reply to a request; a post is answered 200 once it is kept (503 when it could not be).
  // Opens the state first when it is not open.
  std::pair<int, std::string> Handle(const HttpRequest& r);

  // What a post changes. The server prepares every post that came, commits them together (one transaction) and
  // only then answers them.
  struct Change {
    uint8_t kind = 0;  // kRecordCard, kRecordStatus or kRecordShots (legacystate.h)
    uint32_t player = 0;
    std::string bytes;
  };
  // The answer to a request that changes nothing, or to one refused or that could not be read (true, with why a
  // refusal or a 503 was in `why`); else the change a post makes.
  bool Prepare(const HttpRequest& r, std::pair<int, std::string>* answer, Change* change,
               std::string* why = nullptr) const;
  // Keeps the changes, durably, in one transaction; false with none kept when they could not be.
  bool Commit(const std::vector<Change>& changes);

  // Opens the database (a new one when there is none), importing a state file of the earlier forms. False, with
  // the reason, when it cannot: a file is then left as it is and nothing may be served from this store.
  bool Load(std::string* error = nullptr);
  // Why the last Commit that failed did ("writing posts in FILE: database or disk is full").
  std::string Failure() const;
  // What the server should tell that happened meanwhile (an import and what it took, a database reached again);
  // "" when nothing did.
  std::string TakeNews();
  size_t Cards() const;  // players with anything kept
  uint32_t ShotsOf(uint32_t player) const;

 private:
  static constexpr size_t kCard = 318;
  bool Open(std::string* error) const;  // opened when it is not (a store made without Load)
  bool Reopen(std::string* error);
  bool Import(StateStore& into, std::string* error);
  bool Apply(const std::vector<const Change*>& changes, std::string* why);
  bool LeaderBoard(uint32_t value, std::string* out, std::string* why) const;
  bool Group(uint32_t value, uint32_t player, std::string* out, std::string* why) const;

  mutable std::mutex mutex_;
  std::string stateFile_, database_;
  std::vector<std::string> keys_;
  mutable std::unique_ptr<StateStore> db_;
  std::string failure_, news_;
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
