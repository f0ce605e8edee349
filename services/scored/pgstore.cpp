// The score server's state in PostgreSQL, which several score servers may share: every change of a post is made in
// one transaction with the rows it reads held, so that two servers posting for one player or one hole's tally do
// not undo each other.
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "statestore.h"

namespace scored {

namespace pgstate {

using Clock = std::chrono::steady_clock;

// How long a statement may take before the database is taken for lost: a database that hangs (stopped, or its
// machine gone without a word) would hold the server, and every client waiting on it, for ever. The server ends
// its own statements, lock waits and forsaken transactions within the same time.
constexpr std::chrono::seconds kAnswerWithin{5};
// The settings travel in the connection's "options", in milliseconds, so each new connection
// carries them without a statement being sent. Raising client_min_messages to warning silences
// notices such as the one CREATE TABLE IF NOT EXISTS gives when the table is already there.
const std::string kLimits = "-c statement_timeout=5000 -c lock_timeout=5000 -c idle_in_transaction_session_timeout=15000 "
                            "-c client_min_messages=warning";

// Entry v takes the schema from version v to v + 1 and may hold several statements. Append new
// steps at the end: a database that has passed an entry does not run it again.
const char* const kMigrations[] = {
    // 0 -> 1: the players and the tallies of the holes.
    "CREATE TABLE players(player BIGINT PRIMARY KEY, status BYTEA NOT NULL DEFAULT ''::bytea, shots BIGINT NOT NULL "
    "DEFAULT 0, card BYTEA, value BIGINT, total BIGINT, played BIGINT);"
    "CREATE INDEX players_board ON players(value, total, played DESC, player);"
    "CREATE TABLE tally(value BIGINT, hole BIGINT, score BIGINT, golfers BIGINT NOT NULL, "
    "PRIMARY KEY(value, hole, score));",
};
// Open indexes the array up to kSchemaVersion - 1, so a new step and a raised version have to come
// together.
static_assert(sizeof kMigrations / sizeof *kMigrations == kSchemaVersion);

constexpr Oid kInt8 = 20, kBytea = 17, kInt8Array = 1016;

// One type for each $n, in order: Run takes the parameter count it prepares with from the length
// of this list.
struct Sql {
  const char* text;
  std::vector<Oid> types;
};
// Each value indexes both kSql and prepared_ and gives the prepared statement its name, so the
// order here must match the order of kSql. kStatements stays last, as the count.
enum Statement { kMakeRow, kCardOf, kPutCard, kPutStatus, kAddShot, kPutPlayer, kTally, kBoard, kHoles, kPlayerOf, kCount, kStatements };
// The ::bigint casts in the hole sums matter: SUM over BIGINT yields numeric, whose binary form
// Number does not read. For a hole where three golfers scored 4 and one scored 5, that statement
// gives 4 golfers, a sum of 17, a lowest of 4 and a highest of 5. The board puts the lowest total
// first, then the most played, then the lowest player number, so ties have a fixed order.
const Sql kSql[kStatements] = {
    {"INSERT INTO players(player) VALUES($1) ON CONFLICT DO NOTHING", {kInt8}},
    {"SELECT card FROM players WHERE player = $1 FOR UPDATE", {kInt8}},
    {"INSERT INTO players(player, card, value, total, played) VALUES($1, $2, $3, $4, $5) ON CONFLICT(player) DO "
     "UPDATE SET card = excluded.card, value = excluded.value, total = excluded.total, played = excluded.played",
     {kInt8, kBytea, kInt8, kInt8, kInt8}},
    {"INSERT INTO players(player, status) VALUES($1, $2) ON CONFLICT(player) DO UPDATE SET status = excluded.status",
     {kInt8, kBytea}},
    {"INSERT INTO players(player, shots) VALUES($1, 1) ON CONFLICT(player) DO UPDATE SET shots = players.shots + 1",
     {kInt8}},
    {"INSERT INTO players(player, status, shots, card, value, total, played) VALUES($1, $2, $3, $4, $5, $6, $7) ON "
     "CONFLICT(player) DO UPDATE SET status = excluded.status, shots = excluded.shots, card = excluded.card, value = "
     "excluded.value, total = excluded.total, played = excluded.played",
     {kInt8, kBytea, kInt8, kBytea, kInt8, kInt8, kInt8}},
    // The keys come in order, so that two servers take the tally's rows in one order and never wait on each other.
    {"INSERT INTO tally(value, hole, score, golfers) SELECT * FROM unnest($1::bigint[], $2::bigint[], $3::bigint[], "
     "$4::bigint[]) ON CONFLICT(value, hole, score) DO UPDATE SET golfers = tally.golfers + excluded.golfers",
     {kInt8Array, kInt8Array, kInt8Array, kInt8Array}},
    {"SELECT player, status, shots, card FROM players WHERE value = $1 ORDER BY total, played DESC, player LIMIT $2",
     {kInt8, kInt8}},
    {"SELECT hole, SUM(golfers)::bigint, SUM(score * golfers)::bigint, MIN(score), MAX(score) FROM tally WHERE value "
     "= $1 AND golfers > 0 GROUP BY hole",
     {kInt8}},
    {"SELECT player, status, shots, card FROM players WHERE player = $1", {kInt8}},
    {"SELECT COUNT(*) FROM players", {}},
};

// A parameter: a number (sent as text) or bytes.
struct Param {
  // Implicit, so that a braced parameter list can mix plain numbers with {bytes, true} pairs.
  Param(int64_t n) : text(std::to_string(n)) {}
  Param(std::string b, bool bytes) : text(std::move(b)), binary(bytes) {}
  std::string text;
  bool binary = false;
};

// A value of a binary result: bigint or bytea.
int64_t Number(const PGresult* r, int row, int column) {
  const auto* p = reinterpret_cast<const uint8_t*>(PQgetvalue(r, row, column));
  // Null counts as 0, and so does a column of any type that is not eight bytes wide; a new query
  // has to cast its numbers to bigint.
  if (PQgetisnull(r, row, column) || PQgetlength(r, row, column) != 8) return 0;
  uint64_t n = 0;
  // Binary results come most significant byte first: six zero bytes, then 0x01 and 0x2C, give 1 <<
  // 8 | 44 = 300.
  for (int i = 0; i < 8; ++i) n = n << 8 | p[i];
  return static_cast<int64_t>(n);
}
// The length comes from the result rather than from a terminator, so zero bytes inside a card
// survive. Null and empty bytes both become an empty string, which is how a player without a card
// is told.
std::string Bytes(const PGresult* r, int row, int column) {
  return PQgetisnull(r, row, column) ? std::string()
                                     : std::string(PQgetvalue(r, row, column), static_cast<size_t>(PQgetlength(r, row, column)));
}
// Expects the columns player, status, shots, card in that order; kBoard and kPlayerOf both select
// them so.
PlayerRow RowOf(const PGresult* r, int row) {
  return {static_cast<uint32_t>(Number(r, row, 0)), Bytes(r, row, 1), static_cast<uint32_t>(Number(r, row, 2)),
          Bytes(r, row, 3)};
}

std::string Trimmed(const char* message) {
  std::string m = message ? message : "";
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  // Messages of several lines are joined into one, so that each failure stays a single line of
  // text.
  for (char& c : m)
    if (c == '\n') c = ' ';
  return m;
}

// Owns one result and frees it at the end of the scope; PQclear accepts null. Ownership passes on
// by swapping r, as Run does, since two holders of one pointer would free it twice.
struct Result {
  PGresult* r = nullptr;
  ~Result() { PQclear(r); }
  operator const PGresult*() const { return r; }
};

// Open comes first, to bring the schema up to date. The writing calls and CardFor belong between
// Begin and Finish, or Abandon after a failure. Only Open, Begin and the plain reads (Board,
// Player, Players) may connect again: a write that reconnected in mid-transaction would run
// outside it, with the earlier changes already lost.
class PostgresStore final : public StateStore {
 public:
  explicit PostgresStore(std::string url) : url_(std::move(url)) {
    // Told by its host, port and database: the URL may hold a password.
    char* why = nullptr;
    PQconninfoOption* options = PQconninfoParse(url_.c_str(), &why);
    PQfreemem(why);
    std::string host = "localhost", port, name;
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
      if (!o->val || !*o->val) continue;
      // A host name wins over hostaddr, which only replaces the default.
      if (!std::strcmp(o->keyword, "host") || (!std::strcmp(o->keyword, "hostaddr") && host == "localhost")) host = o->val;
      if (!std::strcmp(o->keyword, "port")) port = o->val;
      if (!std::strcmp(o->keyword, "dbname")) name = o->val;
    }
    valid_ = options != nullptr;
    PQconninfoFree(options);
    where_ = "postgresql://" + host + (port.empty() ? "" : ":" + port) + "/" + name;
  }
  ~PostgresStore() override { PQfinish(conn_); }

  const std::string& Where() const override { return where_; }

  bool Open(std::string* error) override {
    // The constructor cannot report a bad URL, so it is refused here, before any attempt to
    // connect.
    if (!valid_) return Fail(error, "the database's URL is not one PostgreSQL reads (postgresql://[user[:password]@]host[:port]/name)");
    if (!Reach(error)) return false;
    // Two servers starting at once make the schema once.
    bool ok = Exec("BEGIN", "reading the schema of", error) &&
              Exec("SELECT pg_advisory_xact_lock(7315)", "reading the schema of", error) &&
              Exec("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL)", "making the schema of", error);
    // The version is read only once the advisory lock is held. A second server waits there until
    // the first commits, then finds the new version and runs no migration. The lock belongs to the
    // transaction, so COMMIT or ROLLBACK frees it.
    int64_t found = 0;
    if (ok) {
      // Sent with parameters, though it has none, because this call can ask for a binary result,
      // which Number needs. COALESCE turns the empty table of a new database into version 0.
      Result r{Ask(PQsendQueryParams(conn_, "SELECT COALESCE(MAX(version), 0) FROM schema_version", 0, nullptr,
                                     nullptr, nullptr, nullptr, 1))};
      ok = PQresultStatus(r) == PGRES_TUPLES_OK || Failed(r, "reading the schema of", error);
      if (ok) found = Number(r, 0, 0);
    }
    if (ok && found > kSchemaVersion)
      ok = Fail(error, "the database at " + where_ + " is of schema version " + std::to_string(found) +
                           ", newer than this program's " + std::to_string(kSchemaVersion) + ": it needs a newer scored");
    // PostgreSQL's table changes are transactional: if a step fails, the ROLLBACK in Abandon
    // undoes the earlier ones too, and the recorded version still matches the tables.
    for (int64_t v = found; ok && v < kSchemaVersion; ++v) ok = Exec(kMigrations[v], "bringing the schema up to date in", error);
    if (ok && found < kSchemaVersion)
      ok = Exec("DELETE FROM schema_version; INSERT INTO schema_version VALUES(" + std::to_string(kSchemaVersion) + ")",
                "bringing the schema up to date in", error);
    if (ok) return Exec("COMMIT", "bringing the schema up to date in", error);
    Abandon();
    return false;
  }

  bool Begin(std::string* error) override { return Reach(error) && Exec("BEGIN", "beginning a transaction in", error); }
  bool Finish(std::string* error) override { return Exec("COMMIT", "writing posts in", error); }
  // Nothing is sent when the connection is gone, as the server then rolls back by itself. The
  // ROLLBACK goes through Ask and not Exec, so state_ keeps the code of the statement that failed
  // and MayRetry can still be asked afterwards.
  void Abandon() override {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
      PQclear(Ask(PQsendQuery(conn_, "ROLLBACK")));
  }
  // The codes are PostgreSQL's for a detected deadlock and a serialization failure. Either one
  // undoes the whole transaction, so a retry has to start again from Begin. A later success does
  // not clear state_: ask only after a failure.
  bool MayRetry() const override { return state_ == "40P01" || state_ == "40001"; }

  // The row is made first because FOR UPDATE can hold only a row that exists. Without it, two
  // servers taking a player's first card could both read "no card" and both count it in the tally.
  // The hold lasts until the transaction ends, so this needs Begin before it.
  bool CardFor(uint32_t player, std::string* card, std::string* error) override {
    Result r;
    if (!Run(kMakeRow, {player}, nullptr, "reading a card in", error) || !Run(kCardOf, {player}, &r, "reading a card in", error))
      return false;
    *card = PQntuples(r) ? Bytes(r, 0, 0) : std::string();
    return true;
  }
  // The card and its board columns are written together, since the board is chosen and sorted by
  // those columns alone. The player's status and shots are left as they were.
  bool PutCard(uint32_t player, uint32_t value, uint32_t total, uint32_t played, const std::string& card,
               std::string* error) override {
    return Run(kPutCard, {player, {card, true}, value, total, played}, nullptr, "writing posts in", error);
  }
  bool PutStatus(uint32_t player, const std::string& status, std::string* error) override {
    return Run(kPutStatus, {player, {status, true}}, nullptr, "writing posts in", error);
  }
  // The database does the adding, so shots from two servers both count: two calls at 7 make 9,
  // whichever comes first.
  bool AddShot(uint32_t player, std::string* error) override {
    return Run(kAddShot, {player}, nullptr, "writing posts in", error);
  }
  bool PutPlayer(const PlayerRow& row, uint32_t value, uint32_t total, uint32_t played, std::string* error) override {
    // Without a card its board columns are null: sent as such.
    std::vector<Param> params = {row.player, {row.status, true}, row.shots, {row.card, true}, value, total, played};
    // With an empty card, the parameters from index 3 on (card, value, total, played) go as null,
    // which keeps the player off every board. Run relies on that position, so the order of the
    // list must stay.
    return Run(kPutPlayer, params, nullptr, "writing players in", error, row.card.empty());
  }
  // Turns the changes into four parallel array literals, one row per position. One golfer at (2,
  // 0, 4) and three at (2, 1, 5) give {2,2}, {0,1}, {4,5} and {1,3}. One statement then adds them
  // all, however many there are.
  bool Tally(const TallyChanges& changes, std::string* error) override {
    std::string lists[4];
    for (const auto& [at, golfers] : changes) {
      // A zero change would alter no count but would still make or lock a row.
      if (!golfers) continue;
      const int64_t values[4] = {std::get<0>(at), std::get<1>(at), std::get<2>(at), golfers};
      for (int i = 0; i < 4; ++i) lists[i] += (lists[i].empty() ? "" : ",") + std::to_string(values[i]);
    }
    // unnest of empty arrays would do nothing, so no statement is sent.
    if (lists[0].empty()) return true;
    std::vector<Param> params;
    for (const std::string& l : lists) params.push_back({"{" + l + "}", false});
    return Run(kTally, params, nullptr, "writing posts in", error);
  }

  bool Board(uint32_t value, size_t limit, std::vector<PlayerRow>* rows, HoleTally holes[18],
             std::string* error) override {
    rows->clear();
    Result board, tallies;
    if (!Reach(error) || !Run(kBoard, {value, static_cast<int64_t>(limit)}, &board, "reading the leader board in", error) ||
        !Run(kHoles, {value}, &tallies, "reading the leader board in", error))
      return false;
    for (int i = 0; i < PQntuples(board); ++i) rows->push_back(RowOf(board, i));
    // A hole nobody has played has no row here, and its entry in holes stays as the caller passed
    // it.
    for (int i = 0; i < PQntuples(tallies); ++i) {
      const int64_t hole = Number(tallies, i, 0);
      // The hole number comes from the table and indexes an array of 18.
      if (hole < 0 || hole >= 18) continue;
      holes[hole] = {static_cast<uint32_t>(Number(tallies, i, 1)), static_cast<uint32_t>(Number(tallies, i, 2)),
                     static_cast<uint32_t>(Number(tallies, i, 3)), static_cast<uint32_t>(Number(tallies, i, 4))};
    }
    return true;
  }
  bool Player(uint32_t player, PlayerRow* row, std::string* error) override {
    Result r;
    if (!Reach(error) || !Run(kPlayerOf, {player}, &r, "reading a player in", error)) return false;
    if (!PQntuples(r)) {
      // False with an empty error means there is no such player; false with a text means the read
      // failed. Callers tell the two apart by this.
      if (error) error->clear();
      return false;
    }
    *row = RowOf(r, 0);
    return true;
  }
  bool Players(uint64_t* count, std::string* error) override {
    Result r;
    if (!Reach(error) || !Run(kCount, {}, &r, "counting the players in", error)) return false;
    *count = static_cast<uint64_t>(Number(r, 0, 0));
    return true;
  }
  std::string TakeNews() override { return std::exchange(news_, std::string()); }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }

  // Connected, or connected again once the pause since the last try has passed.
  bool Reach(std::string* error) {
    // This is only what libpq has noticed so far, without asking the server. A connection that
    // died quietly shows up at the next statement, through Failed.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return true;
    const Clock::time_point now = Clock::now();
    // Told the same way all through a pause, so that the server's log says it once and counts the rest.
    if (now < nextTry_)
      return Fail(error, "the database at " + where_ + " is out of reach (" + lastWhy_ + "); trying again after " +
                             std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(paused_).count()) + " ms");
    PQfinish(std::exchange(conn_, nullptr));
    // Prepared statements live in the server's session, so a new connection has none of them and
    // Run must prepare each again.
    prepared_.assign(kStatements, false);
    // A URL's own connect_timeout and options come later and count.
    const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
    const char* values[] = {"5", kLimits.c_str(), url_.c_str(), nullptr};
    // The last argument makes libpq expand the URL given as dbname into its parts. The call blocks
    // until it connects or fails.
    conn_ = PQconnectdbParams(keys, values, 1);
    if (PQstatus(conn_) != CONNECTION_OK) {
      lastWhy_ = Trimmed(PQerrorMessage(conn_));
      // paused_ is the wait now in force, which the message above names; pause_ is the one after
      // it. Repeated failures wait 100, 200, 400, 800, 1600, 3200 and then 5000 ms.
      nextTry_ = Clock::now() + (paused_ = pause_);
      pause_ = std::min<Clock::duration>(pause_ * 2, std::chrono::seconds(5));
      return Fail(error, "cannot reach the database at " + where_ + ": " + lastWhy_);
    }
    // lost_ is set only when a working connection fails, so the first connection makes no news.
    if (lost_) news_ = "reached the database at " + where_ + " again";
    lost_ = false;
    pause_ = std::chrono::milliseconds(100);
    return true;
  }

  // r is null when Ask got no answer. If Ask also dropped the connection, conn_ is null and the
  // reason is already in lastWhy_.
  bool Failed(const PGresult* r, const std::string& doing, std::string* error) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    state_ = state ? state : "";
    const std::string why = !conn_ ? lastWhy_
                            : Trimmed(r && *PQresultErrorMessage(r) ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
      // Reached again at the next call, then with a growing pause while it cannot be.
      lost_ = true;
      lastWhy_ = why;
      // The first try after a loss is not held back; pauses begin only once that try fails.
      nextTry_ = Clock::now();
      // The last word of `doing` is cut here: "writing posts in" reads "writing posts" after the
      // database's name, while the message below needs the "in".
      return Fail(error, "lost the connection to the database at " + where_ + " " + doing.substr(0, doing.rfind(' ')) +
                             ": " + why);
    }
    return Fail(error, doing + " the database at " + where_ + ": " + why);
  }

  // The answer to what was just sent (its first error, else its last result); null when it could not be sent, or
  // when none came in time: the connection is then dropped, to be made again.
  PGresult* Ask(int sent) {
    // One deadline covers all the results of a send, so a string of several statements gets no
    // more time than a single one.
    const Clock::time_point deadline = Clock::now() + kAnswerWithin;
    PGresult* kept = nullptr;
    while (sent) {
      // PQgetResult would block without limit while libpq is busy, so the waiting is done in poll.
      // A poll cut short by a signal returns below zero and goes round again with the time that is
      // left.
      while (PQisBusy(conn_)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd wait{PQsocket(conn_), POLLIN, 0};
        const int ready = left > 0 ? ::poll(&wait, 1, static_cast<int>(left)) : 0;
        if (ready == 0) {
          PQclear(kept);
          PQfinish(std::exchange(conn_, nullptr));
          lastWhy_ = "no answer within " + std::to_string(kAnswerWithin.count()) + " s";
          return nullptr;
        }
        // After a failed read, PQgetResult no longer waits but reports the error as a result.
        if (ready > 0 && !PQconsumeInput(conn_)) break;
      }
      PGresult* r = PQgetResult(conn_);
      // Results have to be read until null before the connection takes another command, which is
      // why the loop does not stop at the first error.
      if (!r) break;
      if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) PQclear(r);
      else PQclear(std::exchange(kept, r));
    }
    return kept;
  }

  bool Exec(const std::string& sql, const std::string& doing, std::string* error) {
    if (!conn_) return Fail(error, doing + " the database at " + where_ + ": not connected");
    Result r{Ask(PQsendQuery(conn_, sql.c_str()))};
    // libpq gives a null result the status of a fatal error, so an unsent or unanswered statement
    // ends in Failed as well.
    return PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK || Failed(r, doing, error);
  }

  // Runs a statement (its bytes parameters null when `nullBytes`), its rows in `out` when given.
  bool Run(Statement which, const std::vector<Param>& params, Result* out, const std::string& doing,
           std::string* error, bool nullBytes = false) {
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) return Fail(error, doing + " the database at " + where_ + ": not connected");
    const std::string name = "s" + std::to_string(which);
    if (!prepared_[which]) {
      const Sql& sql = kSql[which];
      Result made{Ask(PQsendPrepare(conn_, name.c_str(), sql.text, static_cast<int>(sql.types.size()), sql.types.data()))};
      if (PQresultStatus(made) != PGRES_COMMAND_OK) return Failed(made, doing, error);
      // A prepared statement outlives a ROLLBACK, so the mark holds until Reach makes a new
      // connection.
      prepared_[which] = true;
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (size_t i = 0; i < params.size(); ++i) {
      const bool null = nullBytes && i >= 3;
      // These pointers lead into params, which must live until the statement is sent. Numbers go
      // as text, for which libpq ignores the length and reads up to the terminating zero.
      values.push_back(null ? nullptr : params[i].text.data());
      lengths.push_back(static_cast<int>(params[i].text.size()));
      formats.push_back(params[i].binary ? 1 : 0);
    }
    Result r{Ask(PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(),
                                     lengths.data(), formats.data(), 1))};
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) return Failed(r, doing, error);
    // The swap hands the rows to the caller, and whatever `out` held before is freed here with r.
    if (out) std::swap(out->r, r.r);
    return true;
  }

  std::string url_, where_;
  bool valid_ = false;
  PGconn* conn_ = nullptr;
  std::vector<bool> prepared_ = std::vector<bool>(kStatements, false);
  std::string state_, lastWhy_, news_;
  bool lost_ = false;
  // Starts at the clock's epoch, so the first Reach is not held back.
  Clock::time_point nextTry_{};
  Clock::duration pause_ = std::chrono::milliseconds(100), paused_{};
};

}  // namespace pgstate

// Making the store does not connect; that waits for Open.
std::unique_ptr<StateStore> PostgresStateStore(const std::string& url) { return std::make_unique<pgstate::PostgresStore>(url); }

}  // namespace scored
