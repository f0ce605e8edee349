// Where the score server keeps its state: a database, SQLite in a file of its own (or in memory) or a PostgreSQL
// server that several score servers share. Each player's row holds the last card, status and shot count, with the
// card's identity value and its strokes and holes played beside it for the leader board's index; a tally counts the
// golfers at each score of each hole of each identity value, so that neither a post nor a board read goes through
// every card.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace scored {

struct PlayerRow {
  uint32_t player = 0;
  std::string status;
  uint32_t shots = 0;
  std::string card;  // the whole card, or none
};

struct HoleTally {
  uint32_t golfers = 0, strokes = 0, fewest = 0, most = 0;
};

// Golfers to add at (identity value, hole from 0, score); negative to take away.
using TallyChanges = std::map<std::tuple<uint32_t, uint32_t, uint32_t>, int64_t>;

// Each call that fails says why in `error`, naming the database (a PostgreSQL URL by its host, never its password).
class StateStore {
 public:
  virtual ~StateStore() = default;
  // Opens the database, creating its schema or bringing an older one up to date; a newer one is refused.
  virtual bool Open(std::string* error) = 0;
  // The database as it may be told: a file's path, or a URL without its password.
  virtual const std::string& Where() const = 0;

  // Changes are made between Begin and Finish, in one transaction; Abandon drops them.
  virtual bool Begin(std::string* error) = 0;
  virtual bool Finish(std::string* error) = 0;
  virtual void Abandon() = 0;
  // Whether the transaction that failed may be tried again as it is (two servers waited on each other).
  virtual bool MayRetry() const { return false; }
  // The player's card (none when it has none), its row held for this transaction.
  virtual bool CardFor(uint32_t player, std::string* card, std::string* error) = 0;
  virtual bool PutCard(uint32_t player, uint32_t value, uint32_t total, uint32_t played, const std::string& card,
                       std::string* error) = 0;
  virtual bool PutStatus(uint32_t player, const std::string& status, std::string* error) = 0;
  virtual bool AddShot(uint32_t player, std::string* error) = 0;
  virtual bool PutPlayer(const PlayerRow& row, uint32_t value, uint32_t total, uint32_t played,
                         std::string* error) = 0;
  virtual bool Tally(const TallyChanges& changes, std::string* error) = 0;

  // The first `limit` cards of an identity value in the board's order, and its holes' tallies.
  virtual bool Board(uint32_t value, size_t limit, std::vector<PlayerRow>* rows, HoleTally holes[18],
                     std::string* error) = 0;
  // A player's row; false without an error when there is none.
  virtual bool Player(uint32_t player, PlayerRow* row, std::string* error) = 0;
  virtual bool Players(uint64_t* count, std::string* error) = 0;
  // What happened meanwhile that the server should tell ("" when nothing did): a connection lost and made again.
  virtual std::string TakeNews() { return {}; }
};

// Fills a new database with what a file of an earlier form held.
using Importer = std::function<bool(StateStore& into, std::string* error)>;
// A SQLite database in `path` (in memory when empty): WAL, synchronous FULL. A file there that is not a SQLite
// database is handed to `import` with a new database, which is then put in its place, the old file kept as
// `path`.log.
std::unique_ptr<StateStore> SqliteStateStore(const std::string& path, Importer import = {});
// A PostgreSQL database by its URL ("postgresql://…"). Lost, it is reached again with a growing pause between
// tries; meanwhile every call fails with why.
std::unique_ptr<StateStore> PostgresStateStore(const std::string& url);

// Whether the file begins as a SQLite database does.
bool IsSqliteFile(const std::string& path);
// Makes a rename or a new file in the path's folder durable.
bool SyncFolderOf(const std::string& path);

// The version of the schema this program makes and reads; a database of a later one is refused.
constexpr int64_t kSchemaVersion = 1;

}  // namespace scored
