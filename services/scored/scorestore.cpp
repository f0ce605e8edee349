/*
 * Turns raw request bytes into database changes or binary replies. A request read whole goes to
 * Prepare, which answers it at once or hands back a change; Commit then writes a batch of changes
 * as one transaction, trying again where the database allows it. The public methods take mutex_
 * before they touch db_, and the private ones count on it being held. The database is opened at
 * first use, which may also import an older state file. Hole tallies are kept beside the cards, so
 * the two must change together.
 */
#include "scorestore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "framework/core/des.h"
#include "legacystate.h"
#include "platformlib/core/byteorder.h"
#include "statestore.h"

namespace scored {
namespace {

constexpr size_t kHeadLimit = 8192, kLineLimit = 1024, kBodyLimit = 65536;
// Each size ends with the last field written: an entry at 88 + 4 = 92, the leader header at 470 +
// 4 = 474, the group header at 16 + 4 = 20.
constexpr size_t kEntry = 92, kLeaderHeader = 474, kGroupHeader = 20;

// Stops at the first zero byte or after n bytes, so a field filled to its end without a zero is
// still read within its bounds.
std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n)); }

struct Standing {
  uint32_t player, total, played;
  std::string name, status;
  uint32_t shots;
};

void PutEntry(std::string& out, uint32_t position, const Standing& s, uint32_t value) {
  // Bytes not written below stay zero. Name and status are cut to 15 bytes, which leaves a zero
  // after them: a long status fills 72 to 86, and 87 stays 0.
  uint8_t e[kEntry] = {};
  WriteLE32(e, position);
  WriteLE32(e + 4, s.player);
  WriteLE32(e + 8, value);
  std::memcpy(e + 44, s.name.data(), std::min<size_t>(s.name.size(), 15));
  WriteLE32(e + 64, s.total);
  WriteLE32(e + 68, s.played);
  std::memcpy(e + 72, s.status.data(), std::min<size_t>(s.status.size(), 15));
  WriteLE32(e + 88, s.shots);
  out.append(reinterpret_cast<const char*>(e), kEntry);
}

// A whole file's bytes.
bool ReadFile(const std::string& path, std::string* out, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  // The size is taken once: bytes appended later are not read, and a file that shrinks meanwhile
  // fails as ended early instead of leaving zeros at the end.
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < out->size()) {
    const ssize_t n = ::pread(fd, out->data() + got, out->size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot read " + path + ": " + (n < 0 ? std::strerror(errno) : "it ended early");
      ::close(fd);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  return true;
}

}  // namespace

// Keeps nothing between calls: the caller passes all bytes received so far and parsing starts
// again from the first. `out` is filled as lines are read, so it counts only when the result is 1.
int ParseRequest(const std::string& bytes, HttpRequest* out, std::string* why) {
  const auto refuse = [why](const char* text) {
    if (why) *why = text;
    return -1;
  };
  const size_t end = bytes.find("\r\n\r\n");
  // Without the blank line the head may still be growing, so what has come is held to the limit;
  // an endless head would otherwise stay incomplete for good.
  if (end == std::string::npos) return bytes.size() > kHeadLimit ? refuse("its head is over 8 KB") : 0;
  if (end > kHeadLimit) return refuse("its head is over 8 KB");
  // The head's lines, each ended by its line feed.
  long length = 0;
  bool first = true;
  // end + 2 is just past the last line's line feed. For "GET / HTTP/1.0" and a blank line, end is
  // 14, the line feed is at 15 and `at` becomes 16, which ends the loop before the blank line.
  for (size_t at = 0; at < end + 2;) {
    const size_t feed = std::min(bytes.find('\n', at), end + 2);
    std::string line = bytes.substr(at, feed - at);
    at = feed + 1;
    // The carriage return still counts at this point, so at most 1,023 bytes may stand before it.
    if (line.size() > kLineLimit) return refuse("a line of its head is over 1,024 bytes");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      // "METHOD PATH HTTP/x": three words apart by blanks.
      std::string words[3];
      size_t w = 0, i = 0;
      for (; w < 3; ++w) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i == from) break;
        words[w] = line.substr(from, i - from);
      }
      if (w < 3 || words[2].rfind("HTTP/", 0) != 0) return refuse("its first line is not a request");
      out->method = words[0];
      out->path = words[1];
      first = false;
    } else if (line.rfind("Content-Length:", 0) == 0) {
      const char* v = line.c_str() + 15;
      while (*v == ' ') ++v;
      char* stop = nullptr;
      length = std::strtol(v, &stop, 10);
      // stop == v catches a value without digits, *stop one with something after them, such as
      // "12x". A number too large for a long comes back as the largest long and fails the upper
      // bound.
      if (stop == v || *stop || length < 0 || length > static_cast<long>(kBodyLimit))
        return refuse("its content length is not a number from 0 to 65,536");
    }
  }
  if (first) return refuse("it has no request line");
  // Bytes beyond the announced length are ignored. With end at 14 and a length of 5, the request
  // is whole from 14 + 4 + 5 = 23 bytes on.
  if (bytes.size() < end + 4 + static_cast<size_t>(length)) return 0;
  out->body = bytes.substr(end + 4, static_cast<size_t>(length));
  return 1;
}

std::string Reply(int status, const std::string& body) {
  const char* reason = status == 200   ? "OK"
                       : status == 404 ? "Not Found"
                       : status == 408 ? "Request Timeout"
                       : status == 503 ? "Service Unavailable"
                                       : "Bad Request";
  char head[160];
  std::snprintf(head, sizeof head, "HTTP/1.0 %d %s\r\nServer: scored\r\nContent-Length: %zu\r\n\r\n", status, reason,
                body.size());
  // The body is appended, not formatted into head, so it may hold zero bytes and outgrow the
  // buffer.
  return head + body;
}

ScoreStore::ScoreStore(std::string stateFile, std::string database)
    : stateFile_(std::move(stateFile)), database_(std::move(database)) {}

ScoreStore::~ScoreStore() = default;

size_t ScoreStore::Cards() const {
  std::lock_guard<std::mutex> lock(mutex_);
  uint64_t count = 0;
  return Open(nullptr) && db_->Players(&count, nullptr) ? static_cast<size_t>(count) : 0;
}

uint32_t ScoreStore::ShotsOf(uint32_t player) const {
  std::lock_guard<std::mutex> lock(mutex_);
  PlayerRow row;
  return Open(nullptr) && db_->Player(player, &row, nullptr) ? row.shots : 0;
}

// True means the answer is final. False means the change must go through Commit, whose outcome
// decides the status; the 400 set at the start is no answer then. Posts return before the lock is
// taken, since they need only the request and keys_.
bool ScoreStore::Prepare(const HttpRequest& r, std::pair<int, std::string>* answer, Change* change,
                         std::string* why) const {
  const auto refuse = [&](const char* text) {
    *answer = {400, {}};
    if (why) *why = text;
    return true;
  };
  *answer = {400, {}};
  if (r.method != "POST") return refuse("not a POST");
  const auto* b = reinterpret_cast<const uint8_t*>(r.body.data());
  const size_t n = r.body.size();
  if (r.path == "/isapi/scorlink.dll?UpdateScoreCard") {
    // 318 is 150 bytes and four golfers' records of 42. A longer body is cut to that, and
    // decryption works on the copy in `change`, so the request keeps its bytes as they came.
    if (n < kCard) return refuse("a score card shorter than 318 bytes");
    *change = {kRecordCard, ReadLE32(b + 142), r.body.substr(0, kCard)};
    // Kept readable: the server reads names and scores from it.
    if (ReadLE32(b + 8) != 0 && !DecryptCard(reinterpret_cast<uint8_t*>(change->bytes.data()), keys_))
      return refuse("a score card encrypted under no player's password");
    return false;
  }
  if (r.path == "/isapi/scorlink.dll?UpdatePlayerStatus") {
    if (n < 152) return refuse("a status shorter than 152 bytes");
    *change = {kRecordStatus, ReadLE32(b + 124), Text(b + 128, 16)};
    return false;
  }
  if (r.path == "/isapi/shotserv.dll?ReceivePlayerShot") {
    // The data length at 180 is held to 1,024, and 184 + 1,024 gives the 1,208. The change carries
    // the player's number alone; the shot's data goes no further.
    if (n < 1208 || ReadLE32(b + 180) > 1024)
      return refuse("a shot shorter than 1,208 bytes or of over 1,024 bytes of data");
    *change = {kRecordShots, ReadLE32(b + 32), {}};
    return false;
  }
  // A read the database could not answer is answered 503, with why.
  const auto read = [&](bool ok, std::string& body, std::string& failed) {
    *answer = ok ? std::pair<int, std::string>{200, std::move(body)} : std::pair<int, std::string>{503, {}};
    if (!ok && why) *why = failed;
    return true;
  };
  std::string body, failed;
  // From here on db_ is used, which another thread may be writing through in Commit or replacing
  // in Reopen.
  std::lock_guard<std::mutex> lock(mutex_);
  if (r.path == "/isapi/scorlink.dll?GetLeaderBoard2") {
    if (n < 12) return refuse("a leader board request shorter than 12 bytes");
    // Arguments are evaluated before the call, so body and failed, passed by reference, are
    // already filled when `read` looks at them.
    return read(Open(&failed) && LeaderBoard(ReadLE32(b + 8), &body, &failed), body, failed);
  }
  if (r.path == "/isapi/scorlink.dll?GetGroupScores") {
    if (n < 16) return refuse("a group request shorter than 16 bytes");
    return read(Open(&failed) && Group(ReadLE32(b + 8), ReadLE32(b + 12), &body, &failed), body, failed);
  }
  // Statistics lines are taken and not kept.
  const bool stats = r.path.rfind("VexStats:", 0) == 0 || r.path.rfind("/VexStats:", 0) == 0;
  *answer = {stats ? 200 : 404, {}};
  if (!stats && why) *why = "no such path";
  return true;
}

// Each password is tried on a copy of the name field. The card is written to only once a name
// reads well, so a card that no key fits is left as it came.
bool ScoreStore::DecryptCard(uint8_t* card, const std::vector<std::string>& keys) {
  // The name is a text ended inside its field and zeros after it; with a wrong key its last block would have to
  // come out as such by chance.
  const auto readsAsName = [](const uint8_t* p) {
    size_t end = 0;
    while (end < 32 && p[end] >= 0x20 && p[end] < 0x7F) ++end;
    // An empty name, or one that fills all 32 bytes, is turned down. "Ann" and 29 zeros gives end
    // = 3 and passes; a non-zero byte among those 29 would fail it.
    if (end == 0 || end == 32) return false;
    for (size_t i = end; i < 32; ++i)
      if (p[i]) return false;
    return true;
  };
  for (const std::string& text : keys) {
    // A password shorter than 8 bytes is filled up with zeros; of a longer one the first 8 count.
    uint8_t key[8] = {};
    std::memcpy(key, text.data(), std::min<size_t>(text.size(), 8));
    uint8_t name[32];
    std::memcpy(name, card + 24, 32);
    DesDecrypt(key, name, 32);
    if (!readsAsName(name)) continue;
    std::memcpy(card + 24, name, 32);
    DesDecrypt(key, card + 78, 32);
    DesDecrypt(key, card + 110, 32);
    // The count is read as it came, not decrypted. The cap of 4 keeps the last record inside the
    // card: 150 + 42 * 3 + 42 = 318.
    const uint32_t players = std::min<uint32_t>(ReadLE32(card + 146), 4);
    for (uint32_t i = 0; i < players; ++i) DesDecrypt(key, card + 150 + 42 * i, 42);
    return true;
  }
  return false;
}

namespace {

// A card's identity value, strokes and holes played: the leader board's order.
struct CardFacts {
  uint32_t value = 0, total = 0, played = 0;
};
CardFacts FactsOf(const std::string& card) {
  CardFacts f;
  // A short or empty card gives three zeros, so callers need not test its size first.
  if (card.size() < 318) return f;
  const auto* c = reinterpret_cast<const uint8_t*>(card.data());
  f.value = ReadLE32(c + 74);
  // Zero strokes mean a hole not played: 4, 5 and then zeros give a total of 9 and 2 holes played.
  for (int h = 0; h < 18; ++h)
    if (c[56 + h]) f.total += c[56 + h], ++f.played;
  return f;
}

// A card's holes counted into (`golfers` 1) or out of (-1) its identity value's tallies.
void Count(const std::string& card, int golfers, TallyChanges* tally) {
  if (card.size() < 318) return;
  const auto* c = reinterpret_cast<const uint8_t*>(card.data());
  for (uint32_t h = 0; h < 18; ++h)
    if (c[56 + h]) (*tally)[{ReadLE32(c + 74), h, c[56 + h]}] += golfers;
}

}  // namespace

// On false the transaction may still be open: the caller must call Abandon before it tries again
// or gives up.
bool ScoreStore::Apply(const std::vector<const Change*>& changes, std::string* why) {
  if (!db_->Begin(why)) return false;
  // Made anew for each attempt, so that an abandoned one leaves no counts behind for the next.
  TallyChanges tally;
  for (const Change* c : changes) {
    bool done = false;
    if (c->kind == kRecordCard) {
      std::string old;
      const CardFacts f = FactsOf(c->bytes);
      // The old card must be read before PutCard replaces it, or its holes could not be counted
      // out.
      done = db_->CardFor(c->player, &old, why) && db_->PutCard(c->player, f.value, f.total, f.played, c->bytes, why);
      // When a 4 on the first hole becomes a 5, {value, 0, 4} gets -1 and {value, 0, 5} gets +1. A
      // hole with the same strokes under the same identity value comes to 0.
      Count(old, -1, &tally);
      Count(c->bytes, 1, &tally);
    } else if (c->kind == kRecordStatus) {
      done = db_->PutStatus(c->player, c->bytes, why);
    } else {
      done = db_->AddShot(c->player, why);
    }
    if (!done) return false;
  }
  // Tallies go in once for the whole batch and before Finish, so that cards and tallies are kept
  // or dropped together.
  return db_->Tally(tally, why) && db_->Finish(why);
}

bool ScoreStore::Commit(const std::vector<Change>& changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string why;
  if (!Open(&why)) {
    failure_ = why;
    return false;
  }
  // Each player's changes in the order they came, the players in order: servers sharing a database take the rows
  // in one order.
  std::vector<const Change*> order;
  for (const Change& c : changes) order.push_back(&c);
  // Players 7, 3, 7 become 3, 7, 7. The sort must be stable, since the later of a player's two
  // cards has to be the one that remains.
  std::stable_sort(order.begin(), order.end(), [](const Change* a, const Change* b) { return a->player < b->player; });
  // At most five attempts. Every failed one is abandoned, the last included, before it is decided
  // whether to go on.
  for (int attempt = 1;; ++attempt) {
    if (Apply(order, &why)) return true;
    db_->Abandon();
    if (!db_->MayRetry() || attempt == 5) break;
  }
  failure_ = why;
  return false;
}

std::pair<int, std::string> ScoreStore::Handle(const HttpRequest& r) {
  std::pair<int, std::string> answer;
  Change change;
  if (Prepare(r, &answer, &change)) return answer;
  // Prepare has released the mutex by now. Commit takes it itself, and a std::mutex cannot be
  // locked twice by one thread.
  return {Commit({change}) ? 200 : 503, {}};
}

std::string ScoreStore::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

std::string ScoreStore::TakeNews() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::string news = std::exchange(news_, std::string());
  const std::string more = db_ ? db_->TakeNews() : std::string();
  return news.empty() ? more : more.empty() ? news : news + "; " + more;
}

// The players of a state file of an earlier form, in one transaction.
bool ScoreStore::Import(StateStore& into, std::string* error) {
  std::string bytes;
  std::map<uint32_t, LegacyPlayer> players;
  size_t records = 0;
  // The file is read and parsed whole before Begin, so a bad one opens no transaction. Once Begin
  // has succeeded, each failure below must go through Abandon.
  if (!ReadFile(stateFile_, &bytes, error) || !ReadLegacyState(stateFile_, bytes, &players, &records, error) ||
      !into.Begin(error))
    return false;
  TallyChanges tally;
  for (const auto& [id, p] : players) {
    const CardFacts f = FactsOf(p.card);
    // Cards are only counted in, never out: a card already tallied in the database would be
    // counted twice.
    Count(p.card, 1, &tally);
    if (!into.PutPlayer({id, p.status, p.shots, p.card}, f.value, f.total, f.played, error)) {
      into.Abandon();
      return false;
    }
  }
  if (!into.Tally(tally, error) || !into.Finish(error)) {
    into.Abandon();
    return false;
  }
  // Set only after Finish, so that an import rolled back is not told as done.
  news_ = "imported " + std::to_string(records) + " records (" + std::to_string(players.size()) + " players) from " +
          stateFile_ + ", which is kept as " + stateFile_ + ".log";
  return true;
}

bool ScoreStore::Load(std::string* error) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Reopen(error);
}

// Call with mutex_ held. Const readers also open the database through this, hence the cast. A
// failed opening leaves db_ null, so the next call tries again.
bool ScoreStore::Open(std::string* error) const { return db_ || const_cast<ScoreStore*>(this)->Reopen(error); }

bool ScoreStore::Reopen(std::string* error) {
  // The old database is let go before another is opened, and db_ stays null until every check
  // below has passed.
  db_.reset();
  std::string why;
  std::unique_ptr<StateStore> db;
  if (database_.empty()) {
    db = SqliteStateStore(stateFile_, [this](StateStore& into, std::string* e) { return Import(into, e); });
    if (!db->Open(&why)) db.reset();
  } else {
    db = PostgresStateStore(database_);
    uint64_t players = 0;
    struct stat st{};
    const bool old = !stateFile_.empty() && ::stat(stateFile_.c_str(), &st) == 0;
    if (!db->Open(&why) || (old && !db->Players(&players, &why))) {
      db.reset();
    } else if (old && IsSqliteFile(stateFile_)) {
      why = stateFile_ + " is a SQLite database: its state is not moved into " + db->Where();
      db.reset();
    } else if (old && players) {
      // Importing over players already there would mix two states and add to their tallies, so the
      // store stays closed instead.
      why = stateFile_ + " is a state of an earlier form, and " + db->Where() + " already holds " +
            std::to_string(players) + " players: it is not imported";
      db.reset();
    } else if (old && !Import(*db, &why)) {
      db.reset();
    } else if (old && (::rename(stateFile_.c_str(), (stateFile_ + ".log").c_str()) != 0 || !SyncFolderOf(stateFile_))) {
      // The rename follows the finished import, so an earlier failure leaves the file to be
      // imported next time. After a failed rename, the next opening finds the file and the
      // imported players together, and the branch above refuses it instead of importing twice.
      why = "imported " + stateFile_ + " but cannot rename it " + stateFile_ + ".log: " + std::strerror(errno);
      db.reset();
    }
  }
  if (!db && error) *error = why;
  db_ = std::move(db);
  return db_ != nullptr;
}

namespace {

// The card must have at least 56 bytes: the name field is bytes 24 to 55, and its length is not
// tested here.
std::string NameOf(const std::string& card) { return Text(reinterpret_cast<const uint8_t*>(card.data()) + 24, 32); }

}  // namespace

bool ScoreStore::LeaderBoard(uint32_t value, std::string* out, std::string* why) const {
  uint8_t header[kLeaderHeader] = {};
  WriteLE32(header, value);
  std::vector<PlayerRow> rows;
  HoleTally holes[18];
  if (!db_->Board(value, 80, &rows, holes, why)) return false;
  for (int h = 0; h < 18; ++h) {
    const HoleTally& t = holes[h];
    // A hole nobody has played keeps a record of zeros, its number included.
    if (!t.golfers) continue;
    // Records of 20 bytes start at 110: the last hole (h = 17) takes 450 to 469, and the number of
    // entries follows at 470.
    uint8_t* record = header + 110 + 20 * h;
    WriteLE32(record, h + 1);
    WriteLE32(record + 4, t.golfers);
    WriteLE32(record + 8, t.strokes);
    WriteLE32(record + 12, t.fewest);
    WriteLE32(record + 16, t.most);
  }
  std::string entries;
  uint32_t position = 0;
  for (const PlayerRow& r : rows) {
    const CardFacts f = FactsOf(r.card);
    // Entries keep the order Board gave and are numbered from 1, so after the loop `position` is
    // also their count.
    PutEntry(entries, ++position, {r.player, f.total, f.played, NameOf(r.card), r.status, r.shots}, value);
  }
  WriteLE32(header + 470, position);
  *out = std::string(reinterpret_cast<const char*>(header), kLeaderHeader) + entries;
  return true;
}

bool ScoreStore::Group(uint32_t value, uint32_t player, std::string* out, std::string* why) const {
  uint8_t header[kGroupHeader] = {};
  WriteLE32(header, value);
  WriteLE32(header + 4, player);
  std::string entries;
  uint32_t count = 0;
  PlayerRow row;
  // False with an empty `why` is taken as a player without a row, which gives a group of no
  // entries rather than a failure. The caller must therefore pass `why` in empty.
  if (!db_->Player(player, &row, why) && !why->empty()) return false;
  if (row.card.size() == kCard) {
    const auto* card = reinterpret_cast<const uint8_t*>(row.card.data());
    const uint32_t players = std::min<uint32_t>(ReadLE32(card + 146), 4);
    for (uint32_t i = 0; i < players; ++i) {
      // The second golfer (i = 1) starts at 150 + 42 = 192: 16 bytes are read as the name, and the
      // strokes are at 216 to 233, one byte a hole.
      const uint8_t* e = card + 150 + 42 * i;
      Standing s{0, 0, 0, Text(e, 16), {}, 0};
      for (int h = 0; h < 18; ++h)
        if (e[24 + h]) {
          s.total += e[24 + h];
          ++s.played;
        }
      PutEntry(entries, ++count, s, value);
    }
  }
  // Bytes 8 to 15 of the header stay zero. With four golfers the whole reply is 20 + 4 * 92 = 388
  // bytes.
  WriteLE32(header + 16, count);
  *out = std::string(reinterpret_cast<const char*>(header), kGroupHeader) + entries;
  return true;
}

}  // namespace scored
