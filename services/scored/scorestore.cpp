#include "scorestore.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/core/des.h"
#include "statelog.h"
#include "platformlib/core/byteorder.h"

namespace scored {
namespace {

constexpr size_t kHeadLimit = 8192, kLineLimit = 1024, kBodyLimit = 65536;
constexpr size_t kEntry = 92, kLeaderHeader = 474, kGroupHeader = 20;

std::string Text(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n)); }

struct Standing {
  uint32_t player, total, played;
  std::string name, status;
  uint32_t shots;
};

void PutEntry(std::string& out, uint32_t position, const Standing& s, uint32_t value) {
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

}  // namespace

int ParseRequest(const std::string& bytes, HttpRequest* out, std::string* why) {
  const auto refuse = [why](const char* text) {
    if (why) *why = text;
    return -1;
  };
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return bytes.size() > kHeadLimit ? refuse("its head is over 8 KB") : 0;
  if (end > kHeadLimit) return refuse("its head is over 8 KB");
  // The head's lines, each ended by its line feed.
  long length = 0;
  bool first = true;
  for (size_t at = 0; at < end + 2;) {
    const size_t feed = std::min(bytes.find('\n', at), end + 2);
    std::string line = bytes.substr(at, feed - at);
    at = feed + 1;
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
      if (stop == v || *stop || length < 0 || length > static_cast<long>(kBodyLimit))
        return refuse("its content length is not a number from 0 to 65,536");
    }
  }
  if (first) return refuse("it has no request line");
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
  return head + body;
}

ScoreStore::ScoreStore(std::string stateFile) {
  if (!stateFile.empty()) log_ = std::make_unique<StateLog>(std::move(stateFile));
}

ScoreStore::~ScoreStore() = default;

size_t ScoreStore::Cards() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return players_.size();
}

uint32_t ScoreStore::ShotsOf(uint32_t player) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = players_.find(player);
  return it == players_.end() ? 0 : it->second.shots;
}

uint64_t ScoreStore::StateBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_ ? log_->size() : 0;
}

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
    if (n < 1208 || ReadLE32(b + 180) > 1024)
      return refuse("a shot shorter than 1,208 bytes or of over 1,024 bytes of data");
    *change = {kRecordShots, ReadLE32(b + 32), {}};
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (r.path == "/isapi/scorlink.dll?GetLeaderBoard2") {
    if (n < 12) return refuse("a leader board request shorter than 12 bytes");
    *answer = {200, LeaderBoard(ReadLE32(b + 8))};
    return true;
  }
  if (r.path == "/isapi/scorlink.dll?GetGroupScores") {
    if (n < 16) return refuse("a group request shorter than 16 bytes");
    *answer = {200, Group(ReadLE32(b + 8), ReadLE32(b + 12))};
    return true;
  }
  // Statistics lines are taken and not kept.
  const bool stats = r.path.rfind("VexStats:", 0) == 0 || r.path.rfind("/VexStats:", 0) == 0;
  *answer = {stats ? 200 : 404, {}};
  if (!stats && why) *why = "no such path";
  return true;
}

bool ScoreStore::DecryptCard(uint8_t* card, const std::vector<std::string>& keys) {
  // The name is a text ended inside its field and zeros after it; with a wrong key its last block would have to
  // come out as such by chance.
  const auto readsAsName = [](const uint8_t* p) {
    size_t end = 0;
    while (end < 32 && p[end] >= 0x20 && p[end] < 0x7F) ++end;
    if (end == 0 || end == 32) return false;
    for (size_t i = end; i < 32; ++i)
      if (p[i]) return false;
    return true;
  };
  for (const std::string& text : keys) {
    uint8_t key[8] = {};
    std::memcpy(key, text.data(), std::min<size_t>(text.size(), 8));
    uint8_t name[32];
    std::memcpy(name, card + 24, 32);
    DesDecrypt(key, name, 32);
    if (!readsAsName(name)) continue;
    std::memcpy(card + 24, name, 32);
    DesDecrypt(key, card + 78, 32);
    DesDecrypt(key, card + 110, 32);
    const uint32_t players = std::min<uint32_t>(ReadLE32(card + 146), 4);
    for (uint32_t i = 0; i < players; ++i) DesDecrypt(key, card + 150 + 42 * i, 42);
    return true;
  }
  return false;
}

bool ScoreStore::Commit(const std::vector<Change>& changes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shots are counted here, so that the record holds the count and not a step.
  std::unordered_map<uint32_t, uint32_t> shots;
  std::string records;
  for (const Change& c : changes) {
    std::string body(4, '\0');
    WriteLE32(reinterpret_cast<uint8_t*>(body.data()), c.player);
    if (c.kind == kRecordShots) {
      auto [at, fresh] = shots.try_emplace(c.player, 0);
      if (fresh) {
        const auto p = players_.find(c.player);
        at->second = p == players_.end() ? 0 : p->second.shots;
      }
      body.resize(8);
      WriteLE32(reinterpret_cast<uint8_t*>(body.data()) + 4, ++at->second);
    } else {
      body += c.bytes;
    }
    StateLog::Frame(&records, c.kind, body);
  }
  if (log_ && !log_->Append(records)) {
    failure_ = log_->error();
    return false;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(records.data());
  for (size_t at = 0; at < records.size(); at += 8 + ReadLE32(p + at)) Apply(p[at + 8], p + at + 9, ReadLE32(p + at) - 1);
  return true;
}

std::pair<int, std::string> ScoreStore::Handle(const HttpRequest& r) {
  std::pair<int, std::string> answer;
  Change change;
  if (Prepare(r, &answer, &change)) return answer;
  return {Commit({change}) ? 200 : 503, {}};
}

ScoreStore::Rank ScoreStore::RankOf(uint32_t id, const Player& p) {
  Rank r{0, 0, id};
  for (int h = 0; h < 18; ++h)
    if (p.card[56 + h]) r.total += p.card[56 + h], --r.played;
  return r;
}

void ScoreStore::Enter(uint32_t id, const Player& p) {
  Board& board = boards_[ReadLE32(p.card.data() + 74)];
  board.order.insert(RankOf(id, p));
  for (int h = 0; h < 18; ++h) {
    const uint8_t s = p.card[56 + h];
    if (!s) continue;
    HoleTally& t = board.holes[h];
    if (!t.golfers++ || s < t.fewest) t.fewest = s, t.atFewest = 0;
    if (t.golfers == 1 || s > t.most) t.most = s, t.atMost = 0;
    t.atFewest += s == t.fewest;
    t.atMost += s == t.most;
    t.strokes += s;
  }
}

void ScoreStore::Leave(uint32_t id, const Player& p) {
  const auto found = boards_.find(ReadLE32(p.card.data() + 74));
  if (found == boards_.end()) return;
  Board& board = found->second;
  board.order.erase(RankOf(id, p));
  if (board.order.empty()) {
    boards_.erase(found);
    return;
  }
  for (int h = 0; h < 18; ++h) {
    const uint8_t s = p.card[56 + h];
    if (!s) continue;
    HoleTally& t = board.holes[h];
    --t.golfers;
    t.strokes -= s;
    if (s == t.fewest && !--t.atFewest) t.stale = true;
    if (s == t.most && !--t.atMost) t.stale = true;
  }
}

size_t ScoreStore::RecordSize(const Player& p) { return 8 + 1 + 4 + 4 + 1 + p.status.size() + 2 + (p.carded ? kCard : 0); }

// A record as the state file holds it; false when it does not fit its kind.
bool ScoreStore::Apply(uint8_t kind, const uint8_t* body, size_t size) {
  if (size < 4) return false;
  const uint32_t id = ReadLE32(body);
  body += 4, size -= 4;
  // A whole player: {shots, status length, status, card length, card}, the card whole or absent.
  const auto playerFits = [&] {
    if (size < 7 || size < 7u + body[4]) return false;
    const size_t card = ReadLE16(body + 5 + body[4]);
    return (card == 0 || card == kCard) && size == 7u + body[4] + card;
  };
  const bool fits = kind == kRecordCard     ? size == kCard
                    : kind == kRecordStatus ? size <= 255
                    : kind == kRecordShots  ? size == 4
                    : kind == kRecordPlayer && playerFits();
  if (!fits) return false;
  Player& p = players_[id];
  live_ -= live_ >= RecordSize(p) ? RecordSize(p) : live_;
  const auto setCard = [&](const uint8_t* card) {
    if (p.carded) Leave(id, p);
    std::memcpy(p.card.data(), card, kCard);
    p.carded = true;
    Enter(id, p);
  };
  switch (kind) {
    case kRecordCard: setCard(body); break;
    case kRecordStatus: p.status.assign(reinterpret_cast<const char*>(body), size); break;
    case kRecordShots: p.shots = ReadLE32(body); break;
    default:
      p.shots = ReadLE32(body);
      p.status.assign(reinterpret_cast<const char*>(body + 5), body[4]);
      if (ReadLE16(body + 5 + body[4])) setCard(body + 7 + body[4]);
      break;
  }
  live_ += RecordSize(p);
  return true;
}

std::string ScoreStore::PlayerRecords(std::map<uint32_t, Player>::const_iterator from, size_t count,
                                      uint64_t* next) const {
  std::string out;
  for (; from != players_.end() && count; ++from, --count) {
    const Player& p = from->second;
    const std::string status = p.status.substr(0, 255);
    std::string body(13, '\0');
    auto* b = reinterpret_cast<uint8_t*>(body.data());
    WriteLE32(b, from->first);
    WriteLE32(b + 4, p.shots);
    b[8] = static_cast<uint8_t>(status.size());
    body.resize(9);
    body += status;
    uint8_t l[2];
    WriteLE16(l, p.carded ? kCard : 0);
    body.append(reinterpret_cast<const char*>(l), 2);
    if (p.carded) body.append(reinterpret_cast<const char*>(p.card.data()), kCard);
    StateLog::Frame(&out, kRecordPlayer, body);
    *next = uint64_t{from->first} + 1;
  }
  if (from == players_.end()) *next = uint64_t{1} << 32;
  return out;
}

bool ScoreStore::RewriteAll() {
  if (!log_->Begin()) return false;
  for (cursor_ = 0; cursor_ <= UINT32_MAX;)
    if (!log_->Write(PlayerRecords(players_.lower_bound(static_cast<uint32_t>(cursor_)), 4096, &cursor_))) return false;
  return log_->Finish();
}

bool ScoreStore::CompactStep(size_t players) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!log_ || log_->fresh()) return false;
  if (!log_->rewriting()) {
    // Rewritten once it holds more than twice what it needs: each byte is rewritten at most once per byte posted.
    if (log_->size() < 2 * live_ + (64u << 10)) return false;
    if (!log_->Begin()) {
      rewriteFailure_ = log_->error();
      return false;
    }
    cursor_ = 0;
  }
  if (cursor_ <= UINT32_MAX &&
      !log_->Write(PlayerRecords(players_.lower_bound(static_cast<uint32_t>(cursor_)), players, &cursor_))) {
    rewriteFailure_ = log_->error();
    return false;
  }
  if (cursor_ > UINT32_MAX && !log_->Finish()) rewriteFailure_ = log_->error();
  return log_->rewriting();
}

std::string ScoreStore::Failure() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_;
}

std::string ScoreStore::TakeRewriteFailure() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(rewriteFailure_, std::string());
}

// The earlier form, the whole state each time: {u32 player; u32 shots; u8 status length; status; u16 card
// length; card} per player.
bool ScoreStore::LoadLegacy(const std::string& all) {
  const auto* p = reinterpret_cast<const uint8_t*>(all.data());
  for (size_t at = 0; at < all.size();) {
    if (all.size() - at < 11) return false;
    const size_t statusLength = p[at + 8];
    if (all.size() - at < 11 + statusLength) return false;
    const size_t cardLength = ReadLE16(p + at + 9 + statusLength);
    const size_t size = 11 + statusLength + cardLength;
    if (all.size() - at < size || !Apply(kRecordPlayer, p + at, size)) return false;
    at += size;
  }
  return true;
}

bool ScoreStore::Load(std::string* error) {
  std::string reason;
  std::lock_guard<std::mutex> lock(mutex_);
  players_.clear();
  boards_.clear();
  live_ = 0;
  bool ok = !log_ || log_->Open([this](uint8_t kind, const uint8_t* b, size_t n) { return Apply(kind, b, n); },
                                [this](const std::string& bytes) { return LoadLegacy(bytes); }, &reason);
  // No file yet, or one in the earlier form: written whole in the log's form before anything is appended.
  if (ok && log_ && log_->fresh() && !RewriteAll()) {
    ok = false;
    reason = "cannot write " + log_->path() + ": " + std::strerror(errno);
  }
  if (!ok) {
    players_.clear();
    boards_.clear();
    if (error) *error = reason;
  }
  return ok;
}

std::string ScoreStore::LeaderBoard(uint32_t value) const {
  uint8_t header[kLeaderHeader] = {};
  WriteLE32(header, value);
  WriteLE32(header + 470, 0);
  std::string out;
  const auto found = boards_.find(value);
  if (found != boards_.end()) {
    Board& board = found->second;
    for (int h = 0; h < 18; ++h) {
      HoleTally& t = board.holes[h];
      if (t.stale) {
        t = HoleTally{};
        for (const Rank& r : board.order) {
          const uint8_t s = players_.at(r.player).card[56 + h];
          if (!s) continue;
          if (!t.golfers++ || s < t.fewest) t.fewest = s, t.atFewest = 0;
          if (t.golfers == 1 || s > t.most) t.most = s, t.atMost = 0;
          t.atFewest += s == t.fewest;
          t.atMost += s == t.most;
          t.strokes += s;
        }
      }
      if (!t.golfers) continue;
      uint8_t* record = header + 110 + 20 * h;
      WriteLE32(record, h + 1);
      WriteLE32(record + 4, t.golfers);
      WriteLE32(record + 8, t.strokes);
      WriteLE32(record + 12, t.fewest);
      WriteLE32(record + 16, t.most);
    }
    uint32_t position = 0;
    for (auto r = board.order.begin(); r != board.order.end() && position < 80; ++r) {
      const Player& p = players_.at(r->player);
      PutEntry(out, ++position,
               {r->player, r->total, static_cast<uint32_t>(-r->played), Text(p.card.data() + 24, 32), p.status, p.shots},
               value);
    }
    WriteLE32(header + 470, position);
  }
  return std::string(reinterpret_cast<const char*>(header), kLeaderHeader) + out;
}

std::string ScoreStore::Group(uint32_t value, uint32_t player) const {
  uint8_t header[kGroupHeader] = {};
  WriteLE32(header, value);
  WriteLE32(header + 4, player);
  std::string entries;
  uint32_t count = 0;
  const auto it = players_.find(player);
  if (it != players_.end() && it->second.carded) {
    const uint8_t* card = it->second.card.data();
    const uint32_t players = std::min<uint32_t>(ReadLE32(card + 146), 4);
    for (uint32_t i = 0; i < players; ++i) {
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
  WriteLE32(header + 16, count);
  return std::string(reinterpret_cast<const char*>(header), kGroupHeader) + entries;
}

}  // namespace scored
