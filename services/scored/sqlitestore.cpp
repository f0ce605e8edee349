// The score server's state in SQLite: WAL, synchronous FULL, so that a transaction is durable once committed with
// one sync of the log.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platformlib/core/byteorder.h"
#include "statestore.h"

namespace scored {

bool IsSqliteFile(const std::string& path);

namespace sqlitestate {

constexpr char kHeaderText[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};

// Each version's step from the one before, made in one transaction.
const char* const kMigrations[] = {
    // 0 -> 1: the players and the tallies of the holes.
    "CREATE TABLE players(player INTEGER PRIMARY KEY, status BLOB NOT NULL DEFAULT x'', shots INTEGER NOT NULL "
    "DEFAULT 0, card BLOB, value INTEGER, total INTEGER, played INTEGER);"
    "CREATE INDEX players_board ON players(value, total, played DESC, player);"
    "CREATE TABLE tally(value INTEGER, hole INTEGER, score INTEGER, golfers INTEGER NOT NULL, "
    "PRIMARY KEY(value, hole, score)) WITHOUT ROWID;",
};
// Migrate indexes kMigrations by version, so a step added without raising kSchemaVersion, or the
// reverse, does not compile.
static_assert(sizeof kMigrations / sizeof *kMigrations == kSchemaVersion);

// The order is shared with kSql and statements_, so a new statement goes to the same place in both
// lists. kCount is the query that counts players; kStatements, kept last, is the number of
// statements.
enum Statement {
  kBegin, kCommit, kRollback, kCardOf, kPutCard, kPutStatus, kAddShot, kPutPlayer, kTally, kBoard, kHoles,
  kPlayerOf, kCount, kStatements
};
// The upserts name only the columns they change, so a new card leaves status and shots alone,
// while kPutPlayer replaces the whole row. The board's ORDER BY follows the columns of
// players_board after value, so the index already holds the rows in that order and LIMIT can stop
// the scan early.
const char* const kSql[kStatements] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT card FROM players WHERE player = ?1",
    "INSERT INTO players(player, card, value, total, played) VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(player) DO "
    "UPDATE SET card = excluded.card, value = excluded.value, total = excluded.total, played = excluded.played",
    "INSERT INTO players(player, status) VALUES(?1, ?2) ON CONFLICT(player) DO UPDATE SET status = excluded.status",
    "INSERT INTO players(player, shots) VALUES(?1, 1) ON CONFLICT(player) DO UPDATE SET shots = shots + 1",
    "INSERT OR REPLACE INTO players(player, status, shots, card, value, total, played) VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
    "?7)",
    "INSERT INTO tally(value, hole, score, golfers) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(value, hole, score) DO "
    "UPDATE SET golfers = golfers + excluded.golfers",
    "SELECT player, status, shots, card FROM players WHERE value = ?1 ORDER BY total, played DESC, player LIMIT ?2",
    "SELECT hole, SUM(golfers), SUM(score * golfers), MIN(score), MAX(score) FROM tally WHERE value = ?1 AND "
    "golfers > 0 GROUP BY hole",
    "SELECT player, status, shots, card FROM players WHERE player = ?1",
    "SELECT COUNT(*) FROM players",
};

std::string Blob(sqlite3_stmt* s, int column) {
  const void* bytes = sqlite3_column_blob(s, column);
  return bytes ? std::string(static_cast<const char*>(bytes), static_cast<size_t>(sqlite3_column_bytes(s, column)))
               : std::string();
}

// SQLITE_TRANSIENT makes SQLite take its own copy, so the string may go away before the step. An
// empty string is bound as a zero-length blob and not as NULL, which the NOT NULL status column
// needs.
void BindBlob(sqlite3_stmt* s, int at, const std::string& bytes) {
  sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// Columns are read by position, in the order kBoard and kPlayerOf select them, and only while the
// statement stands on a row, before Done resets it.
PlayerRow RowOf(sqlite3_stmt* s) {
  return {static_cast<uint32_t>(sqlite3_column_int64(s, 0)), Blob(s, 1), static_cast<uint32_t>(sqlite3_column_int64(s, 2)),
          Blob(s, 3)};
}

// Holds one connection and the statements prepared on it. A data method fetches its statement with
// Prepared, binds, steps and ends in Done, which turns the result code into true or an error and
// readies the statement for reuse. Without a connection Prepared gives null and the method fails
// with "it is not open".
class SqliteStore final : public StateStore {
 public:
  SqliteStore(std::string path, Importer import) : path_(std::move(path)), import_(std::move(import)) {}
  ~SqliteStore() override { Close(); }

  const std::string& Where() const override { return path_; }

  // Closing first lets Open be called again on the same store. A missing file is created, one that
  // is not SQLite is converted when there is an importer, and any other must pass Whole. What
  // Create made is then opened and checked like an old file, without SQLITE_OPEN_CREATE, so a file
  // that has vanished is an error and not a new empty database.
  bool Open(std::string* error) override {
    Close();
    if (path_.empty()) return Connect(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error) &&
                              Migrate(error);
    struct stat st{};
    if (::stat(path_.c_str(), &st) != 0) {
      if (errno != ENOENT) return Fail(error, "cannot open " + path_ + ": " + std::strerror(errno));
      if (!Create(false, error)) return false;
    } else if (import_ && !IsSqliteFile(path_)) {
      if (!Create(true, error)) return false;
    } else if (!Whole(st, error)) {
      return false;
    }
    // Until the database is known whole, closing it leaves the file as it is.
    if (!Connect(path_, SQLITE_OPEN_READWRITE, error)) return false;
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string mode, check;
    // The order matters: quick_check gives "ok" or its first complaint, and Migrate, which may
    // change tables, runs only after "ok". Text succeeds even when it has read a complaint, hence
    // the separate comparison.
    if (!Text("PRAGMA journal_mode", &mode, error) || !Text("PRAGMA quick_check", &check, error) ||
        (check != "ok" && Fail(error, path_ + " is damaged: " + check)) || !Migrate(error)) {
      Close();
      return false;
    }
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return true;
  }

  // BEGIN IMMEDIATE takes the write lock at once, so a card read by CardFor cannot be changed by
  // another connection before Finish, and waiting for another writer happens here.
  bool Begin(std::string* error) override { return Step(kBegin, "beginning a transaction in", error); }
  bool Finish(std::string* error) override { return Step(kCommit, "writing posts in", error); }
  void Abandon() override {
    // After some errors, such as a full disk, SQLite may have rolled back by itself and be in
    // autocommit mode again, where a ROLLBACK would only fail. The test also makes this a no-op
    // when nothing was begun.
    if (db_ && !sqlite3_get_autocommit(db_)) Step(kRollback, "", nullptr);
  }

  bool CardFor(uint32_t player, std::string* card, std::string* error) override {
    sqlite3_stmt* s = Prepared(kCardOf);
    if (!s) return Failed("reading a card in", error);
    sqlite3_bind_int64(s, 1, player);
    const int rc = sqlite3_step(s);
    *card = rc == SQLITE_ROW ? Blob(s, 0) : std::string();
    return Done(s, rc, "reading a card in", error);
  }

  // A player without a row gets one, with an empty status and 0 shots from the column defaults.
  // The hole counts are not touched here: the caller passes the matching changes to Tally in the
  // same transaction.
  bool PutCard(uint32_t player, uint32_t value, uint32_t total, uint32_t played, const std::string& card,
               std::string* error) override {
    sqlite3_stmt* s = Prepared(kPutCard);
    if (!s) return Failed("writing posts in", error);
    sqlite3_bind_int64(s, 1, player);
    BindBlob(s, 2, card);
    sqlite3_bind_int64(s, 3, value);
    sqlite3_bind_int64(s, 4, total);
    sqlite3_bind_int64(s, 5, played);
    return Done(s, sqlite3_step(s), "writing posts in", error);
  }

  bool PutStatus(uint32_t player, const std::string& status, std::string* error) override {
    sqlite3_stmt* s = Prepared(kPutStatus);
    if (!s) return Failed("writing posts in", error);
    sqlite3_bind_int64(s, 1, player);
    BindBlob(s, 2, status);
    return Done(s, sqlite3_step(s), "writing posts in", error);
  }

  bool AddShot(uint32_t player, std::string* error) override {
    sqlite3_stmt* s = Prepared(kAddShot);
    if (!s) return Failed("writing posts in", error);
    sqlite3_bind_int64(s, 1, player);
    return Done(s, sqlite3_step(s), "writing posts in", error);
  }

  bool PutPlayer(const PlayerRow& row, uint32_t value, uint32_t total, uint32_t played, std::string* error) override {
    sqlite3_stmt* s = Prepared(kPutPlayer);
    if (!s) return Failed("writing players in", error);
    sqlite3_bind_int64(s, 1, row.player);
    BindBlob(s, 2, row.status);
    sqlite3_bind_int64(s, 3, row.shots);
    // Without a card all four card columns are NULL. NULL never equals ?1 in kBoard, so such a
    // player stays off the leader board but is still found by Player and counted by Players.
    if (row.card.empty()) {
      for (int at = 4; at <= 7; ++at) sqlite3_bind_null(s, at);
    } else {
      BindBlob(s, 4, row.card);
      sqlite3_bind_int64(s, 5, value);
      sqlite3_bind_int64(s, 6, total);
      sqlite3_bind_int64(s, 7, played);
    }
    return Done(s, sqlite3_step(s), "writing players in", error);
  }

  // Changes are added to the stored counts. A golfer going from 4 to 5 on hole 2 comes as -1 at
  // (value, 2, 4) and +1 at (value, 2, 5), so counts of 10 and 3 become 9 and 4. A failure part
  // way leaves the earlier changes in the open transaction, which the caller then has to abandon.
  bool Tally(const TallyChanges& changes, std::string* error) override {
    for (const auto& [at, golfers] : changes) {
      if (!golfers) continue;
      sqlite3_stmt* s = Prepared(kTally);
      if (!s) return Failed("writing posts in", error);
      sqlite3_bind_int64(s, 1, std::get<0>(at));
      sqlite3_bind_int64(s, 2, std::get<1>(at));
      sqlite3_bind_int64(s, 3, std::get<2>(at));
      sqlite3_bind_int64(s, 4, golfers);
      if (!Done(s, sqlite3_step(s), "writing posts in", error)) return false;
    }
    return true;
  }

  // The hole totals cover all golfers of the value, not just the `limit` listed. The rows are
  // cleared first, but a hole without golfers gets no result, so its entry in `holes` keeps what
  // the caller put there.
  bool Board(uint32_t value, size_t limit, std::vector<PlayerRow>* rows, HoleTally holes[18],
             std::string* error) override {
    rows->clear();
    sqlite3_stmt* s = Prepared(kBoard);
    if (!s) return Failed("reading the leader board in", error);
    sqlite3_bind_int64(s, 1, value);
    sqlite3_bind_int64(s, 2, static_cast<int64_t>(limit));
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) rows->push_back(RowOf(s));
    if (!Done(s, rc, "reading the leader board in", error)) return false;
    s = Prepared(kHoles);
    if (!s) return Failed("reading the leader board in", error);
    sqlite3_bind_int64(s, 1, value);
    // With 3 golfers at 4 and 2 at 5, a hole gives 5 golfers, 3 * 4 + 2 * 5 = 22 strokes, fewest 4
    // and most 5. A score whose count went back to 0 is filtered out, so it cannot pass for the
    // fewest or the most.
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const int64_t hole = sqlite3_column_int64(s, 0);
      if (hole < 0 || hole >= 18) continue;
      holes[hole] = {static_cast<uint32_t>(sqlite3_column_int64(s, 1)), static_cast<uint32_t>(sqlite3_column_int64(s, 2)),
                     static_cast<uint32_t>(sqlite3_column_int64(s, 3)), static_cast<uint32_t>(sqlite3_column_int64(s, 4))};
    }
    return Done(s, rc, "reading the leader board in", error);
  }

  bool Player(uint32_t player, PlayerRow* row, std::string* error) override {
    sqlite3_stmt* s = Prepared(kPlayerOf);
    if (!s) return Failed("reading a player in", error);
    sqlite3_bind_int64(s, 1, player);
    const int rc = sqlite3_step(s);
    const bool found = rc == SQLITE_ROW;
    if (found) *row = RowOf(s);
    if (!Done(s, rc, "reading a player in", error)) return false;
    // An empty error tells the caller that false means no such player and not a failed read.
    if (!found && error) error->clear();
    return found;
  }

  bool Players(uint64_t* count, std::string* error) override {
    sqlite3_stmt* s = Prepared(kCount);
    if (!s) return Failed("counting the players in", error);
    const int rc = sqlite3_step(s);
    *count = rc == SQLITE_ROW ? static_cast<uint64_t>(sqlite3_column_int64(s, 0)) : 0;
    return Done(s, rc, "counting the players in", error);
  }

 private:
  static bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
  }
  // The database's message, with the system's cause where there was one ("disk I/O error (File too large)").
  bool Failed(const std::string& doing, std::string* error) const {
    std::string why = db_ ? sqlite3_errmsg(db_) : "it is not open";
    if (db_ && sqlite3_system_errno(db_)) why += std::string(" (") + std::strerror(sqlite3_system_errno(db_)) + ")";
    return Fail(error, doing + " " + (path_.empty() ? "memory" : path_) + ": " + why);
  }
  // SQLITE_ROW counts as success because the one-row queries stop at their row. The reset is
  // needed after a failure too: a statement left in mid-run would keep its read transaction open.
  // Clearing the bindings frees the copied blobs.
  bool Done(sqlite3_stmt* s, int rc, const std::string& doing, std::string* error) {
    const bool ok = rc == SQLITE_DONE || rc == SQLITE_ROW;
    if (!ok) Failed(doing, error);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return ok;
  }
  bool Step(Statement which, const std::string& doing, std::string* error) {
    sqlite3_stmt* s = Prepared(which);
    return s ? Done(s, sqlite3_step(s), doing, error) : Failed(doing, error);
  }
  // A statement is compiled at its first use and kept until Close. A failed prepare leaves the
  // slot null, so the next call tries again.
  sqlite3_stmt* Prepared(Statement which) {
    if (!db_) return nullptr;
    if (!statements_[which]) sqlite3_prepare_v3(db_, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &statements_[which], nullptr);
    return statements_[which];
  }
  // A pragma's or query's first value as text.
  bool Text(const char* sql, std::string* out, std::string* error) {
    sqlite3_stmt* s = nullptr;
    const auto damaged = [&] { return Fail(error, (path_.empty() ? "memory" : path_) + " is damaged: " + sqlite3_errmsg(db_)); };
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) return damaged();
    const int rc = sqlite3_step(s);
    // A NULL value leaves *out as the caller set it. Migrate counts on this: max(version) of an
    // empty schema_version is NULL, and the version stays "0".
    if (rc == SQLITE_ROW && sqlite3_column_text(s, 0)) *out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return rc == SQLITE_ROW || rc == SQLITE_DONE || damaged();
  }
  bool Exec(const std::string& sql, const std::string& doing, std::string* error) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK || Failed(doing, error);
  }

  bool Connect(const std::string& where, int flags, std::string* error) {
    // SQLITE_OPEN_NOMUTEX leaves out the connection's own lock, so two threads must not use one
    // store at the same time.
    if (sqlite3_open_v2(where.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
      Close();
      return Fail(error, "cannot open " + where + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    return Exec("PRAGMA synchronous=FULL", "setting up", error);
  }

  // A file that SQLite would take for an empty database, or read past its end as zeros, was cut.
  bool Whole(const struct stat& st, std::string* error) {
    uint8_t head[100] = {};
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(error, "cannot open " + path_ + ": " + std::strerror(errno));
    const ssize_t got = ::pread(fd, head, sizeof head, 0);
    ::close(fd);
    if (st.st_size == 0) return Fail(error, path_ + " was cut short: it is empty");
    if (got < 16 || std::memcmp(head, kHeaderText, 16) != 0) return Fail(error, path_ + " is not a score state, or is damaged");
    if (got < 100) return Fail(error, path_ + " was cut short: its header is not whole");
    // The 16-bit field cannot hold 65536, so 1 stands for it; the bytes 0x10 0x00 give 4096. The
    // check for a power of two from 512 up also keeps zero out of the divisions below.
    const uint32_t page = ReadBE16(head + 16) == 1 ? 65536 : ReadBE16(head + 16);
    if (page < 512 || (page & (page - 1)) != 0) return Fail(error, path_ + " is damaged: its page size is " + std::to_string(page));
    if (st.st_size % page)
      return Fail(error, path_ + " was cut short: it ends " + std::to_string(st.st_size % page) + " bytes into a page");
    // Without a log to finish it, the file holds every page its header counts.
    struct stat wal{};
    const bool logged = ::stat((path_ + "-wal").c_str(), &wal) == 0 && wal.st_size > 0;
    const uint64_t pages = ReadBE32(head + 28);
    // The page count at byte 28 is current only when the change counter at 24 equals its copy at
    // 92, so otherwise the size is not judged. With a count of 5 and 4096-byte pages, a file of
    // 16384 bytes lacks 20480 - 16384 = 4096.
    if (!logged && pages && ReadBE32(head + 24) == ReadBE32(head + 92) && uint64_t(st.st_size) < pages * page)
      return Fail(error, path_ + " was cut short: " + std::to_string(pages * page - st.st_size) + " of its " +
                             std::to_string(pages * page) + " bytes are missing");
    return true;
  }

  // A new database is made whole beside the file's place (filled from the file there when `importing`) and then
  // put there: a file found there was never a database cut while it was being made. It is written with a rollback
  // journal, so that all of it is in its file when closed, and turned to WAL last.
  bool Create(bool importing, std::string* error) {
    const std::string fresh = path_ + ".new";
    // Remains of an unfinished attempt go first: an old journal or log beside the new file could
    // be taken for its own.
    for (const char* end : {"", "-wal", "-shm", "-journal"}) ::unlink((fresh + end).c_str());
    if (!Connect(fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error)) return false;
    // While the new file is filled, path_ names it, so that error messages and the importer's
    // calls to Where speak of the right file.
    const std::string place = std::exchange(path_, fresh);
    // Migrate has committed the schema before the importer runs, so the importer finds the tables
    // there and can begin transactions of its own.
    bool made = Migrate(error) && (!importing || import_(*this, error)) && Exec("PRAGMA journal_mode=WAL", "making", error);
    Close();
    path_ = place;
    // The old file is kept beside, under a name of its own (one kept by a start that stopped short is the same file).
    const std::string kept = path_ + ".log";
    struct stat old{}, there{};
    // The link gives the old file a second name, so path_ never goes missing before the rename
    // replaces it. A .log already there is accepted only if its inode and device match those of
    // path_, as when an earlier start linked it and stopped before renaming; a different file is
    // not overwritten, and the conversion fails.
    if (made && importing && ::link(path_.c_str(), kept.c_str()) != 0 &&
        !(errno == EEXIST && ::stat(path_.c_str(), &old) == 0 && ::stat(kept.c_str(), &there) == 0 &&
          old.st_ino == there.st_ino && old.st_dev == there.st_dev))
      made = Fail(error, "cannot keep " + path_ + " as " + kept + ": " + std::strerror(errno));
    if (!made) {
      for (const char* end : {"", "-wal", "-shm", "-journal"}) ::unlink((fresh + end).c_str());
      return false;
    }
    if (::rename(fresh.c_str(), path_.c_str()) != 0 || !SyncFolderOf(path_))
      return Fail(error, "cannot put the new database " + fresh + " in place: " + std::strerror(errno));
    return true;
  }

  // The version is read and raised in one write transaction, so of two processes starting together
  // the second waits, then finds the work done. A database already up to date just commits an
  // empty transaction.
  bool Migrate(std::string* error) {
    if (!Exec("BEGIN IMMEDIATE", "reading the schema of", error)) return false;
    std::string version = "0", tables;
    bool ok = Text("SELECT count(*) FROM sqlite_schema WHERE name = 'schema_version'", &tables, error);
    if (ok && tables != "0") ok = Text("SELECT max(version) FROM schema_version", &version, error);
    // Another program's database (a path mistaken for the state's) is not written into.
    std::string others = "0";
    if (ok && tables == "0") ok = Text("SELECT count(*) FROM sqlite_schema", &others, error);
    if (ok && others != "0")
      ok = Fail(error, path_ + " is a SQLite database of something else: it holds " + others +
                           " tables or indexes and no score state's schema version");
    const int64_t found = std::strtoll(version.c_str(), nullptr, 10);
    if (ok && found > kSchemaVersion)
      ok = Fail(error, path_ + " is of schema version " + version + ", newer than this program's " +
                           std::to_string(kSchemaVersion) + ": it needs a newer scored");
    // The version found is also the index of the next step: from 0, kMigrations[0] runs and the
    // table is then left with the single row 1. A failing step ends the loop, and the rollback
    // undoes those before it.
    if (ok && found < kSchemaVersion) {
      if (tables == "0") ok = Exec("CREATE TABLE schema_version(version INTEGER NOT NULL)", "making the schema of", error);
      for (int64_t v = found; ok && v < kSchemaVersion; ++v)
        ok = Exec(kMigrations[v], "bringing the schema up to date in", error);
      ok = ok && Exec("DELETE FROM schema_version; INSERT INTO schema_version VALUES(" + std::to_string(kSchemaVersion) + ")",
                      "bringing the schema up to date in", error);
    }
    if (ok) return Exec("COMMIT", "bringing the schema up to date in", error);
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }

  // Statements go first, as sqlite3_close refuses a connection that still has some. The pointers
  // are left null, so closing twice does nothing.
  void Close() {
    for (sqlite3_stmt*& s : statements_) sqlite3_finalize(std::exchange(s, nullptr));
    if (db_) sqlite3_close(std::exchange(db_, nullptr));
  }

  std::string path_;
  Importer import_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statements_[kStatements] = {};
};

}  // namespace sqlitestate

// "a/b.db" gives the folder "a", "/b.db" gives "/", and a bare "b.db" gives the current folder.
bool SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return false;
  const bool synced = ::fsync(d) == 0;
  ::close(d);
  return synced;
}

std::unique_ptr<StateStore> SqliteStateStore(const std::string& path, Importer import) {
  return std::make_unique<sqlitestate::SqliteStore>(path, std::move(import));
}

bool IsSqliteFile(const std::string& path) {
  char head[16] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  ::close(fd);
  return got == 16 && std::memcmp(head, sqlitestate::kHeaderText, 16) == 0;
}

}  // namespace scored
