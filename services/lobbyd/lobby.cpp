#include "lobby.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "framework/core/des.h"
#include "acceptor.h"
#include "loopback.h"

namespace lobbyd {

namespace {

constexpr auto kSilentGivesWay = std::chrono::milliseconds(1000);
constexpr int kSilentReadsPerPass = 64;

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  if (b.size() < at + 4) b.resize(at + 4);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
std::string Field(const uint8_t* p, size_t size) { return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), size)); }

// Client codes, and the server's.
enum : uint32_t {
  kHello = 0, kAnnounce = 1, kPlayerRecord = 2, kCreate = 3, kClose = 4, kLoginResult = 5, kPlayers = 7, kList = 8,
  kIdentity = 9, kAddPlayer = 0x0b, kRemovePlayer = 0x0c, kChat = 0x0d, kListRequest = 0x0e, kAdvert = 0x0f,
  kOperator = 0x10, kJoin = 0x1e, kJoinReply = 0x1f, kTourJoin = 0x20, kTourJoinReply = 0x21,
};
constexpr uint32_t kHelloMagic = 0x0130E207;

std::vector<uint8_t> Counted(uint32_t code, const std::string& text) {
  const std::string t = text.substr(0, 255);
  std::vector<uint8_t> b(8 + t.size());
  Put32(b, 0, code);
  Put32(b, 4, static_cast<uint32_t>(t.size()));
  std::memcpy(b.data() + 8, t.data(), t.size());
  return b;
}

}  // namespace

namespace {

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

}  // namespace

bool ReadAccounts(const std::string& path, std::map<std::string, Account>* out, std::vector<int>* skipped) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string login;
    Account a;
    if (words >> login >> a.password) {
      words >> a.tourCard;
      (*out)[login.substr(0, 15)] = a;
    } else if (skipped && !Blank(line)) {
      skipped->push_back(number);
    }
  }
  return true;
}

bool ReadRounds(const std::string& path, Rounds* out, std::vector<int>* skipped) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    const size_t first = line.find('|'), second = first == std::string::npos ? first : line.find('|', first + 1);
    if (second == std::string::npos) {
      if (skipped && !Blank(line)) skipped->push_back(number);
      continue;
    }
    std::istringstream words(line.substr(second + 1));
    std::vector<uint32_t> scores;
    bool good = true;
    for (std::string w; words >> w;) {
      char* stop = nullptr;
      const unsigned long v = std::strtoul(w.c_str(), &stop, 10);
      if (*stop || w[0] == '-' || v > 0xFFFFFFFFul) good = false;
      else scores.push_back(static_cast<uint32_t>(v));
    }
    if (good) (*out)[line.substr(0, std::min<size_t>(first, 31))][line.substr(first + 1, std::min<size_t>(second - first - 1, 15))] = scores;
    else if (skipped) skipped->push_back(number);
  }
  return true;
}

void Lobby::Connect(int client) { clients_[client] = Client{}; }

size_t Lobby::Sessions() const { return sessions_.size() + tournaments_.size(); }

std::vector<Outgoing> Lobby::ToRoom(const std::string& room, const std::vector<uint8_t>& body, int except) const {
  std::vector<Outgoing> out;
  for (const auto& [id, c] : clients_)
    if (c.hello && c.room == room && id != except) out.push_back({id, body});
  return out;
}

std::vector<uint8_t> Lobby::Advert(const uint8_t* entry, uint32_t open) const {
  std::vector<uint8_t> b(12 + kSessionEntrySize);
  Put32(b, 0, kAdvert);
  Put32(b, 8, open);
  std::memcpy(b.data() + 12, entry, kSessionEntrySize);
  return b;
}

std::vector<uint8_t> Lobby::SessionList(const std::string& room) const {
  // Tournaments first, so that a client finds each group's tournament before the group.
  std::vector<const uint8_t*> listed;
  for (const auto& [id, t] : tournaments_)
    if (t.room == room) listed.push_back(t.entry);
  for (const auto& [id, s] : sessions_)
    if (Field(s.entry + 52, 32) == room) listed.push_back(s.entry);
  std::vector<uint8_t> b(16 + listed.size() * kSessionEntrySize);
  Put32(b, 0, kList);
  Put32(b, 8, 3);  // the whole list, and the last part
  b[14] = static_cast<uint8_t>(listed.size()), b[15] = static_cast<uint8_t>(listed.size() >> 8);
  for (size_t i = 0; i < listed.size(); ++i) std::memcpy(b.data() + 16 + i * kSessionEntrySize, listed[i], kSessionEntrySize);
  return b;
}

std::vector<uint8_t> Lobby::JoinReply(int code, uint32_t tournament, const std::string& login, bool accepted,
                                      const std::string& refusal) const {
  std::vector<uint8_t> b(16);
  Put32(b, 0, static_cast<uint32_t>(code));
  Put32(b, 4, accepted ? 1 : 0);
  if (!accepted) {
    Put32(b, 12, 1);
    b.resize(16 + refusal.size() + 1, 0);
    std::memcpy(b.data() + 16, refusal.data(), refusal.size());
    return b;
  }
  // Without accounts there is no password for the score server to read records by: they stay plain (number 0).
  Put32(b, 8, accounts_.empty() ? 0 : tournament);
  if (code != static_cast<int>(kTourJoinReply)) return b;
  // The login's earlier rounds in a tournament of this name; value B is the round it plays now.
  std::vector<uint32_t> earlier;
  if (const auto t = tournaments_.find(tournament); t != tournaments_.end())
    if (const auto byName = rounds_.find(Field(t->second.entry + 8, 32)); byName != rounds_.end())
      if (const auto mine = byName->second.find(login); mine != byName->second.end()) earlier = mine->second;
  if (earlier.size() > kMostRounds) earlier.resize(kMostRounds);
  b.resize(280 + 4 * earlier.size(), 0);
  Put32(b, 272, static_cast<uint32_t>(earlier.size() + 1));
  Put32(b, 276, static_cast<uint32_t>(earlier.size()));
  for (size_t i = 0; i < earlier.size(); ++i) Put32(b, 280 + 4 * i, earlier[i]);
  return b;
}

std::vector<uint8_t> Lobby::Identity(const Client& c, uint32_t tournament) const {
  std::vector<uint8_t> b(80);
  Put32(b, 0, kIdentity);
  Put32(b, 8, c.playerId);
  Put32(b, 12, tournament);
  if (const auto t = tournaments_.find(tournament); t != tournaments_.end())
    std::memcpy(b.data() + 16, t->second.entry + 8, 31);
  return b;
}

// The password arrives encrypted under the key text (the password itself, or the tour card): the account's is
// encrypted the same way and the two compared.
bool Lobby::CheckLogin(const uint8_t* login, const uint8_t* password, const uint8_t* tourCard) const {
  if (accounts_.empty()) return true;
  const auto it = accounts_.find(Field(login, 16));
  if (it == accounts_.end()) return false;
  uint8_t expected[16] = {}, card[64] = {};
  std::strncpy(reinterpret_cast<char*>(expected), it->second.password.c_str(), 15);
  const char* keyText = it->second.password.c_str();
  if (tourCard) {
    keyText = it->second.tourCard.c_str();
    std::strncpy(reinterpret_cast<char*>(card), keyText, 63);
    DesEncryptBuffer(keyText, card, 64);
    if (std::memcmp(card, tourCard, 64) != 0) return false;
  }
  DesEncryptBuffer(keyText, expected, 16);
  return std::memcmp(expected, password, 16) == 0;
}

std::vector<Outgoing> Lobby::CloseSession(uint32_t id, const std::string& room, int except) {
  std::vector<Outgoing> out;
  const auto s = sessions_.find(id);
  if (s == sessions_.end()) return out;
  out = ToRoom(room, Advert(s->second.entry, 0), except);
  const auto t = tournaments_.find(Le32(s->second.entry + 4));
  sessions_.erase(s);
  if (t != tournaments_.end() && --t->second.groups == 0) {
    for (Outgoing& o : ToRoom(t->second.room, Advert(t->second.entry, 0), except)) out.push_back(std::move(o));
    tournaments_.erase(t);
  }
  return out;
}

std::vector<Outgoing> Lobby::Disconnect(int client) {
  std::vector<Outgoing> out;
  const auto it = clients_.find(client);
  if (it == clients_.end()) return out;
  if (it->second.session) out = CloseSession(it->second.session, it->second.room, client);
  clients_.erase(it);
  return out;
}

std::vector<Outgoing> Lobby::Ignore(const char* why) const {
  if (events_) events_->Note("ignored a message", why);
  return {};
}

std::vector<Outgoing> Lobby::Receive(int client, const uint8_t* body, uint32_t length) {
  std::vector<Outgoing> out;
  const auto found = clients_.find(client);
  if (found == clients_.end()) return out;
  if (length < 4) return Ignore("a message shorter than its code");
  Client& c = found->second;
  const uint32_t code = Le32(body);
  if (!c.hello && code != kHello) return Ignore("a message before the client's hello");
  switch (code) {
    case kHello: {
      if (length < 34 || Le32(body + 4) != kHelloMagic || c.hello)
        return Ignore("a hello cut short, of another kind, or said twice");
      c.hello = true;
      c.playerId = nextPlayer_++;
      std::memcpy(c.golfer, body + 8, kGolferSize);
      c.golfer[kGolferSize - 1] = 0;
      for (int i = 0; i < 4; ++i) c.golfer[i] = static_cast<uint8_t>(c.playerId >> (8 * i));
      std::vector<uint8_t> login = Counted(0, "Welcome to the teebox lobby.");
      std::vector<uint8_t> result(36);
      Put32(result, 0, kLoginResult);
      Put32(result, 4, 1);
      Put32(result, 32, static_cast<uint32_t>(login.size() - 8));
      result.insert(result.end(), login.begin() + 8, login.end());
      out.push_back({client, result});
      // Nobody is in a tournament yet: the identity carries the player id alone.
      out.push_back({client, Identity(c, 0)});
      if (!operatorText_.empty()) out.push_back({client, Counted(kOperator, operatorText_)});
      break;
    }
    case kAnnounce:
    case kPlayerRecord: {
      const uint32_t at = code == kAnnounce ? 34 : 10;
      if (length < at + kRecordSize) return Ignore("a player record cut short");
      c.room = Field(body + at + 8, 32);
      if (code == kPlayerRecord) {
        out.push_back({client, SessionList(c.room)});
        break;
      }
      // Everyone in the room hears of the newcomer; the newcomer gets the room's players.
      std::vector<uint8_t> announce(82);
      Put32(announce, 0, kListRequest);
      Put32(announce, 8, 1);
      std::memcpy(announce.data() + 16, c.golfer, kGolferSize);
      std::memcpy(announce.data() + 42, body + at, kRecordSize);
      for (Outgoing& o : ToRoom(c.room, announce, client)) out.push_back(std::move(o));
      std::vector<uint8_t> players(52);
      Put32(players, 0, kPlayers);
      Put32(players, 4, 1);
      uint16_t count = 0;
      for (const auto& [id, other] : clients_)
        if (other.hello && other.room == c.room) {
          players.insert(players.end(), other.golfer, other.golfer + kGolferSize);
          ++count;
        }
      players[50] = static_cast<uint8_t>(count), players[51] = static_cast<uint8_t>(count >> 8);
      out.push_back({client, players});
      break;
    }
    case kCreate: {
      if (length < 4 + kSessionEntrySize || c.session) return Ignore("a game cut short, or opened while one is hosted");
      Session s;
      std::memcpy(s.entry, body + 4, kSessionEntrySize);
      s.host = client;
      std::memset(s.entry + 52, 0, 32);
      std::memcpy(s.entry + 52, c.room.data(), std::min<size_t>(c.room.size(), 31));
      s.entry[8 + 31] = 0;  // the game's name ends in its field
      uint32_t owner = Le32(s.entry + 4);
      const uint16_t gameType = static_cast<uint16_t>(s.entry[44] | s.entry[45] << 8);
      if (owner != 0) {
        // A group of a tournament open in this room; any other owner is not ours to take.
        const auto t = tournaments_.find(owner);
        if (t == tournaments_.end() || t->second.room != c.room)
          return Ignore("a group of a tournament not open in the client's room");
      } else if (gameType == 0) {
        // A tournament: its entry carries no host and no players.
        owner = nextSession_++;
        Tournament t;
        std::memcpy(t.entry, s.entry, 100);
        for (int i = 0; i < 4; ++i) t.entry[i] = 0, t.entry[4 + i] = static_cast<uint8_t>(owner >> (8 * i));
        std::memset(t.entry + 84, 0, 16);
        // Its players always log in, so that each is told the tournament (without accounts any login will do).
        t.entry[40] = 1;
        // With tour cards among the accounts the tournament is one for card holders, who join with their card.
        bool cards = false;
        for (const auto& [login, a] : accounts_) cards = cards || !a.tourCard.empty();
        t.entry[41] = cards ? 2 : 1;
        t.room = c.room;
        tournaments_[owner] = t;
        out = ToRoom(c.room, Advert(t.entry, 1));
      }
      const uint32_t id = nextSession_++;
      for (int i = 0; i < 4; ++i) s.entry[i] = static_cast<uint8_t>(id >> (8 * i)), s.entry[4 + i] = static_cast<uint8_t>(owner >> (8 * i));
      if (owner != 0) {
        // A group goes by its number in the tournament, and plays as the tournament does.
        Tournament& t = tournaments_[owner];
        ++t.groups;
        char name[32];
        std::snprintf(name, sizeof name, "Group %u", ++t.groupsMade);
        std::memset(s.entry + 8, 0, 32);
        std::memcpy(s.entry + 8, name, std::strlen(name));
        std::memcpy(s.entry + 40, t.entry + 40, 12);
      }
      c.session = id;
      sessions_[id] = s;
      for (Outgoing& o : ToRoom(c.room, Advert(s.entry, 1))) out.push_back(std::move(o));
      // Who opens a tournament or a group of one plays in it.
      if (owner != 0) out.push_back({client, Identity(c, owner)});
      break;
    }
    case kClose: {
      if (!c.session) return Ignore("a close with no game hosted");
      out = CloseSession(c.session, c.room, -1);
      c.session = 0;
      break;
    }
    case kAddPlayer:
    case kRemovePlayer: {
      const auto s = sessions_.find(c.session);
      if (length < 8 + kGolferSize || s == sessions_.end()) return Ignore("a golfer cut short, or of a game not open");
      const uint32_t player = Le32(body + 8);
      bool done = false;
      for (int slot = 0; slot < 4 && !done; ++slot) {
        uint8_t* p = s->second.entry + 100 + slot * kGolferSize;
        const bool used = p[4] & 1;
        if (code == kAddPlayer && !used) {
          std::memcpy(p, body + 8, kGolferSize);
          p[4] = 1;
          p[kGolferSize - 1] = 0;
          done = true;
        } else if (code == kRemovePlayer && used && Le32(p) == player) {
          p[4] = 0;
          done = true;
        }
      }
      // Nothing changed, so the room is not told again.
      if (!done)
        return Ignore(code == kAddPlayer ? "a golfer added to a game whose four places are taken"
                                         : "a golfer removed who is not in the game");
      out = ToRoom(c.room, Advert(s->second.entry, 1));
      break;
    }
    case kChat: {
      if (length < 8) return Ignore("a chat line cut short");
      const uint32_t n = std::min<uint32_t>(Le32(body + 4), length - 8);
      // The game writes its sender's name into the line itself ("name: text"), so the line is relayed as it came.
      const std::string text = Field(body + 8, std::min<uint32_t>(n, 80));
      out = ToRoom(c.room, Counted(kChat, text));
      break;
    }
    case kListRequest:
      out.push_back({client, SessionList(c.room)});
      break;
    case kJoin:
    case kTourJoin: {
      const bool tour = code == kTourJoin;
      const uint32_t entryAt = tour ? 100 : 36;
      if (length < entryAt + kSessionEntrySize) return Ignore("a join cut short");
      // A game or group by its id, a tournament (id 0) by its owner.
      const uint32_t session = Le32(body + entryAt);
      uint32_t tournament = 0;
      bool known = false;
      if (session) {
        const auto s = sessions_.find(session);
        known = s != sessions_.end();
        if (known) tournament = Le32(s->second.entry + 4);
      } else {
        tournament = Le32(body + entryAt + 4);
        known = tournaments_.count(tournament) != 0;
      }
      if (!tournaments_.count(tournament)) tournament = 0;
      const bool ok = CheckLogin(body + 4, body + 20, tour ? body + 36 : nullptr);
      const bool accepted = known && ok;
      if (!accepted && events_)
        events_->Note("refused a join", !ok ? "unknown login name or wrong password" : "the game has closed",
                      std::string("(").append(Field(body + 4, 16)).append(")"));
      out.push_back({client, JoinReply(tour ? kTourJoinReply : kJoinReply, tournament, Field(body + 4, 16), accepted,
                                       !ok ? "Unknown login name or wrong password." : "That game has closed.")});
      // The identity goes first, so that the game has it when it reads the answer.
      if (accepted && tournament) out.insert(out.end() - 1, Outgoing{client, Identity(c, tournament)});
      break;
    }
    default: return Ignore("a message of a code the lobby does not know");
  }
  return out;
}

// ---- the socket side ---------------------------------------------------------------------------------------------

uint16_t LobbyServer::Start(uint16_t port) {
  lobby_->SetEvents(&events_);
  const uint16_t taken = services::ListenLoopback(port, 256, &listener_, wake_);
  if (taken) thread_ = std::thread([this] { Run(); });
  return taken;
}

void LobbyServer::Stop() { services::StopListening(thread_, &listener_, wake_); }

void LobbyServer::Run() {
  // Every socket is non-blocking: what a client does not take waits in its queue, and a client whose queue passes
  // its bound is dropped, so nobody waits on another. While a client's queue holds more than a little, what it
  // asks is left unread in its socket: asking without reading costs the server nothing until it reads.
  using Clock = std::chrono::steady_clock;
  struct Conn {
    Clock::time_point opened;
    bool spoke = false;  // has sent a byte
    std::vector<uint8_t> in;
    std::string out;
    size_t sent = 0;
    bool dropping = false;
    bool held = false;  // counted in held_
    size_t Queued() const { return out.size() - sent; }
  };
  std::map<int, Conn> conns;
  // The connections that have sent nothing yet, oldest first: at the descriptor limit the oldest gives way to a
  // newcomer once it has been silent a second. A member who has spoken is never closed for room.
  services::SilentConnections silent(kSilentGivesWay);
  std::vector<int> doomed;
  services::Acceptor acceptor(listener_);
  auto flush = [&](int fd, Conn& c) {
    if (!services::SendSome(fd, c.out.data(), c.out.size(), &c.sent)) {
      events_.Note("lost a client while sending to it", std::strerror(errno));
      if (!c.dropping) doomed.push_back(fd), c.dropping = true;
      return;
    }
    if (c.sent == c.out.size()) c.out.clear(), c.sent = 0;
    else if (c.sent > c.out.size() / 2) c.out.erase(0, c.sent), c.sent = 0;
  };
  auto send = [&](const std::vector<Outgoing>& out) {
    for (const Outgoing& o : out) {
      const auto it = conns.find(o.client);
      if (it == conns.end() || it->second.dropping) continue;
      Conn& c = it->second;
      if (c.out.size() - c.sent + 8 + o.body.size() > kQueueLimit) {
        events_.Note("dropped a client that does not read",
                     "over " + std::to_string(kQueueLimit / 1024) + " KB waited for it to take");
        doomed.push_back(o.client), c.dropping = true;
        ++dropped_;
        continue;
      }
      uint8_t head[8] = {};
      for (int i = 0; i < 4; ++i) head[i] = static_cast<uint8_t>(o.body.size() >> (8 * i));
      c.out.append(reinterpret_cast<const char*>(head), 8);
      c.out.append(reinterpret_cast<const char*>(o.body.data()), o.body.size());
      flush(o.client, c);
    }
  };
  // The whole requests read from a client, answered while its queue has room for the answers; the rest wait.
  auto consume = [&](int fd, Conn& c) {
    size_t at = 0;
    bool damaged = false;
    while (!c.dropping && c.Queued() <= kReadPause && c.in.size() - at >= 8) {
      const uint32_t length = Le32(c.in.data() + at);
      if (length > kLargestBody) {
        events_.Note("ended a connection",
                     std::string("a message over the ").append(std::to_string(kLargestBody)).append(" bytes any has"),
                     std::string("(").append(std::to_string(length)).append(" bytes)"));
        damaged = true;
        break;
      }
      if (c.in.size() - at < 8 + length) break;
      ++messages_;
      if (const uint32_t kind = Le32(c.in.data() + at + 4); kind == 0)
        send(lobby_->Receive(fd, c.in.data() + at + 8, length));
      else
        events_.Note("ignored a message", "a frame of a kind other than the lobby's",
                     std::string("(kind ").append(std::to_string(kind)).append(")"));
      at += 8 + length;
    }
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(at));
    if (damaged && !c.dropping) doomed.push_back(fd), c.dropping = true;
  };
  // A client leaving may be news to its room, which may in turn leave someone's queue past its bound.
  auto bury = [&] {
    while (!doomed.empty()) {
      const int fd = doomed.back();
      doomed.pop_back();
      const auto it = conns.find(fd);
      if (it == conns.end()) continue;
      if (it->second.held) --held_;
      silent.Remove(it->second.opened, fd);
      conns.erase(it);
      ::close(fd);
      send(lobby_->Disconnect(fd));
    }
  };
  // Room for a newcomer: the connection silent longest goes, when it has been silent long enough (its client sees
  // the connection end, never a reset). False when none may go: the newcomer then waits in the listener's queue.
  auto makeRoom = [&] {
    const int fd = silent.TakeOneThatMayGo(Clock::now());
    if (fd < 0) return false;
    conns.erase(fd);
    ::close(fd);
    ++madeRoom_;
    events_.Note("closed a silent connection to make room", acceptor.Why());
    send(lobby_->Disconnect(fd));
    return true;
  };
  uint64_t waitedFor = 0;
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}};
    const bool listening = acceptor.Listening();
    if (listening) fds.push_back({listener_, POLLIN, 0});
    const size_t first = fds.size();
    // A queue drained by a send made for another's sake: what its client asked meanwhile is answered now.
    for (auto& [fd, c] : conns)
      if (!c.dropping && c.Queued() <= kReadPause && c.in.size() >= 8) consume(fd, c);
    bury();
    for (auto& [fd, c] : conns) {
      const bool held = c.Queued() > kReadPause;
      if (held != c.held) c.held = held, held ? ++held_ : --held_;
      fds.push_back({fd, static_cast<short>((held ? 0 : POLLIN) | (c.Queued() ? POLLOUT : 0)), 0});
    }
    if (::poll(fds.data(), fds.size(), listening ? -1 : acceptor.RestMs()) < 0) continue;
    if (fds[0].revents) break;
    if (listening && (fds[1].revents & POLLIN))
      for (int k = 0, fd; k < 64 && (fd = acceptor.Accept(makeRoom)) >= 0; ++k) {
        // Lobby messages are small and answered at once: no waiting to fill a segment.
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Conn& c = conns[fd];
        c.opened = Clock::now();
        silent.Add(c.opened, fd);
        lobby_->Connect(fd);
      }
    if (acceptor.waited() != waitedFor)
      events_.Note("left newcomers waiting", std::string("no descriptor left for them (") + acceptor.Why() + ")");
    waitedFor = acceptor.waited();
    waited_ = waitedFor;
    int silentSeen = 0;
    for (size_t i = first; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      const int fd = fds[i].fd;
      const auto it = conns.find(fd);
      if (it == conns.end() || it->second.dropping) continue;
      Conn& c = it->second;
      // Drained enough, what it asked meanwhile is answered at the top of the next pass.
      if (fds[i].revents & POLLOUT) flush(fd, c);
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      // A flood of bare connections ending at once would hold the members up for as long as closing them all
      // takes: a pass reads at most so many connections that have never spoken, and the next poll finds the rest.
      if (!c.spoke && ++silentSeen > kSilentReadsPerPass) continue;
      uint8_t buffer[8192];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n > 0) {
        if (!c.spoke) c.spoke = true, silent.Remove(c.opened, fd);
        c.in.insert(c.in.end(), buffer, buffer + n);
        consume(fd, c);
      } else if (!c.dropping) {
        doomed.push_back(fd), c.dropping = true;
      }
      bury();
    }
    bury();
    connections_ = conns.size();
  }
  for (const auto& [fd, c] : conns) ::close(fd);
  held_ = 0;
  connections_ = 0;
  // What was held back is told as the server stops, not left for whenever the server object goes.
  events_.Flush();
}

}  // namespace lobbyd
