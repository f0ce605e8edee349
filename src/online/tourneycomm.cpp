/*
 * Builds the fixed-size little-endian records for the score and shot servers, posts them over HTTP
 * and keeps the fetched tables for reading by index. A score card is built in steps:
 * BeginScoreCard clears it, AddScoreCardPlayer fills the group entries, and PostScoreCard stamps
 * their count and sends it. The status and shot records take the name and one value from the last
 * card, so BeginScoreCard has to run before them. Each exchange passes through Request, which
 * opens the session on demand.
 */
#include "online/tourneycomm.h"

#include <algorithm>
#include <cstring>

#include "framework/core/des.h"
#include "net/commlayer.h"
#include "platformlib/core/byteorder.h"

namespace online {
namespace {

std::string g_serviceHost = kDefaultServiceHost, g_scoreHost = kDefaultServiceHost, g_shotHost = kDefaultServiceHost;

// A refused host, null included, leaves the stored one as it was.
bool SetHost(std::string& into, const char* host) {
  if (!host || std::strlen(host) > 128) return false;
  into = host;
  return true;
}

// Zeroes the whole field, then copies at most size - 1 characters, so the last byte stays zero. A
// 20-character name in a 16-byte field keeps its first 15; a null text leaves the field all zero.
void PutText(uint8_t* at, const char* text, size_t size) {
  std::memset(at, 0, size);
  if (text) std::memcpy(at, text, strnlen(text, size - 1));
}

uint32_t GroupId() { return net::RoundComm ? net::RoundComm->GetLocalId() : 0; }

// The name up to its first '^'.
std::string CutName(const char* name) {
  // "Ann^2" becomes "Ann"; a null name becomes an empty one.
  std::string s = name ? name : "";
  const size_t at = s.find('^');
  return at == std::string::npos ? s : s.substr(0, at);
}

}  // namespace

bool SetServiceHost(const char* host) {
  if (!SetHost(g_serviceHost, host)) return false;
  // This overwrites both server hosts, so SetScoreHost and SetShotHost have to come after it.
  g_scoreHost = g_shotHost = g_serviceHost;
  return true;
}
bool SetScoreHost(const char* host) { return SetHost(g_scoreHost, host); }
bool SetShotHost(const char* host) { return SetHost(g_shotHost, host); }
// Points into the stored string, so it must not be kept across a later change of host.
const char* ScoreHost() { return g_scoreHost.c_str(); }
const char* ShotHost() { return g_shotHost.c_str(); }

CTourneyComm::~CTourneyComm() {
  if (session_) HttpCloseHandle(session_);
}

int CTourneyComm::Open() {
  // The session is kept for later calls; after a failed open it stays 0 and the next call tries
  // again.
  if (!session_) session_ = HttpOpen("VAVODU", 0, nullptr, nullptr, 0);
  return session_ != 0;
}

void CTourneyComm::Encrypt(uint8_t* data, uint32_t n) const {
  const OnlineIdentity& id = Identity();
  // Outside a tournament the bytes stay as they are.
  if (id.tournament == 0) return;
  DesEncryptBuffer(id.password, data, n);
}

void CTourneyComm::BeginScoreCard(const char* name, const uint32_t holes[18], uint32_t value) {
  const OnlineIdentity& id = Identity();
  // Clears the player entries too, so slots that are not filled go out as zeros.
  std::memset(card_, 0, sizeof card_);
  WriteLE32(card_ + 4, 1);
  WriteLE32(card_ + 8, id.tournament);
  WriteLE32(card_ + 12, id.tourValueB);
  WriteLE32(card_ + 16, value);
  WriteLE32(card_ + 20, id.number);
  const std::string cut = CutName(name);
  PutText(card_ + 24, cut.c_str(), 32);
  // The card's copy of the name is encrypted below; PostPlayerShot needs it readable, so it is
  // kept here as well.
  PutText(reinterpret_cast<uint8_t*>(plainName_), cut.c_str(), sizeof plainName_);
  for (int h = 0; h < 18; ++h) card_[56 + h] = static_cast<uint8_t>(holes ? holes[h] : 0);
  WriteLE32(card_ + 74, id.value);
  PutText(card_ + 78, id.text2, 32);
  PutText(card_ + 110, id.text1, 32);
  WriteLE32(card_ + 142, id.playerId);
  // Only the three text fields are encrypted here; the numbers and hole scores around them stay
  // readable.
  Encrypt(card_ + 24, 32);
  Encrypt(card_ + 78, 32);
  Encrypt(card_ + 110, 32);
  count_ = 0;
}

void CTourneyComm::AddScoreCardPlayer(const char* name, const uint32_t scores[18], uint32_t value) {
  // A fifth player is dropped without notice, because the card ends after four entries: 150 + 4 *
  // 42 = 318 bytes.
  if (count_ >= 4) return;
  uint8_t* e = card_ + 150 + 42 * count_;
  PutText(e, name, 16);
  WriteLE32(e + 16, GroupId());
  WriteLE32(e + 20, value);
  for (int h = 0; h < 18; ++h) e[24 + h] = static_cast<uint8_t>(scores ? scores[h] : 0);
  // Must come last, since it covers the whole entry: name, group id, value and scores.
  Encrypt(e, 42);
  ++count_;
}

int CTourneyComm::PostScoreCard() {
  // BeginScoreCard left this field encrypted. Writing the text afresh before encrypting keeps a
  // second post of the same card from encrypting it twice.
  PutText(card_ + 78, Identity().text2, 32);
  Encrypt(card_ + 78, 32);
  WriteLE32(card_ + 146, count_);
  return Request(ScoreHost(), "/isapi/scorlink.dll?UpdateScoreCard", card_, sizeof card_, nullptr, 0);
}

int CTourneyComm::Fetch(const char* path, const uint8_t* body, uint32_t length, uint32_t headerBytes,
                        uint32_t countAt, uint32_t entries, uint8_t* header, uint8_t* table, uint32_t* count) {
  std::string reply;
  // The limit is the largest reply the tables can hold, for the leader board 474 + 80 * 92 = 7834
  // bytes.
  if (!Request(ScoreHost(), path, body, length, &reply, headerBytes + entries * kEntryBytes)) return 0;
  // A result of 1 only says that the server answered. A short reply or a bad count also gives 1
  // and leaves the previous header, table and count in place.
  if (reply.size() < headerBytes) return 1;
  const auto* r = reinterpret_cast<const uint8_t*>(reply.data());
  const uint32_t n = ReadLE32(r + countAt);
  // A count beyond the table, or beyond the bytes that came, keeps nothing.
  if (n > entries || headerBytes + n * kEntryBytes > reply.size()) return 1;
  // Nothing is stored before both checks have passed, so header, table and count change together.
  std::memcpy(header, r, headerBytes);
  std::memcpy(table, r + headerBytes, n * kEntryBytes);
  *count = n;
  return 1;
}

int CTourneyComm::FetchLeaderBoard() {
  uint8_t body[44] = {};
  WriteLE32(body + 4, 1);
  WriteLE32(body + 8, Identity().value);
  // The count is in the header's last four bytes, 470 to 473.
  return Fetch("/isapi/scorlink.dll?GetLeaderBoard2", body, sizeof body, kLeaderHeaderBytes, 470, kLeaderEntries,
               leaderHeader_, leaderEntries_[0], &leaderCount_);
}

void CTourneyComm::GetLeaderBoardEntry(uint32_t n, uint8_t out[48]) {
  // Past the count, out is left untouched.
  if (n >= leaderCount_) return;
  uint8_t* e = leaderEntries_[n];
  // The highlight flag is worked out here by comparing player ids. Offset 60 in the entry is
  // offset 16 in the 48 bytes handed out.
  WriteLE32(e + 60, ReadLE32(e + 4) == Identity().playerId ? 1 : 0);
  std::memcpy(out, e + 44, 48);
}

void CTourneyComm::GetLeaderBoardHole(uint32_t n, uint8_t out[20]) const {
  // The 18 records of 20 bytes fill 110 to 469, right up to the entry count at 470.
  if (n < 18) std::memcpy(out, leaderHeader_ + 110 + 20 * n, 20);
}

int CTourneyComm::FetchGroupScores() {
  uint8_t body[48] = {};
  WriteLE32(body + 4, 1);
  WriteLE32(body + 8, Identity().value);
  WriteLE32(body + 12, Identity().playerId);
  return Fetch("/isapi/scorlink.dll?GetGroupScores", body, sizeof body, kGroupHeaderBytes, 16, kGroupEntries,
               groupHeader_, groupEntries_[0], &groupCount_);
}

void CTourneyComm::GetGroupScoreEntry(uint32_t n, uint8_t out[48]) {
  if (n >= groupCount_) return;
  uint8_t* e = groupEntries_[n];
  // Group entries all get the flag, without the leader board's comparison of ids.
  WriteLE32(e + 60, 1);
  std::memcpy(out, e + 44, 48);
}

int CTourneyComm::PostPlayerStatus(const char* status, uint32_t value) {
  const OnlineIdentity& id = Identity();
  std::memset(status_, 0, sizeof status_);
  WriteLE32(status_ + 4, 1);
  WriteLE32(status_ + 8, id.tournament);
  WriteLE32(status_ + 12, id.tourValueB);
  WriteLE32(status_ + 16, ReadLE32(card_ + 16));
  WriteLE32(status_ + 20, id.number);
  // Copied as it stands in the card, where Encrypt has already been applied, so it must not be
  // encrypted again.
  std::memcpy(status_ + 24, card_ + 24, 32);
  WriteLE32(status_ + 56, id.value);
  PutText(status_ + 60, id.text2, 32);
  PutText(status_ + 92, id.text1, 32);
  WriteLE32(status_ + 124, id.playerId);
  PutText(status_ + 128, status, 16);
  WriteLE32(status_ + 144, GroupId());
  WriteLE32(status_ + 148, value);
  return Request(ScoreHost(), "/isapi/scorlink.dll?UpdatePlayerStatus", status_, sizeof status_, nullptr, 0);
}

int CTourneyComm::PostPlayerShot(const void* data, uint32_t length, uint32_t first, uint32_t second,
                                 const char* text) {
  // A record that cannot carry its data is not sent half-filled.
  if (length > kShotDataLimit || (length && !data)) return 0;
  const OnlineIdentity& id = Identity();
  // The record goes out at full size however short the data is; clearing it keeps the tail of an
  // earlier, longer shot from going along.
  std::memset(shot_, 0, sizeof shot_);
  WriteLE32(shot_ + 4, 1);
  WriteLE32(shot_ + 8, id.tournament);
  WriteLE32(shot_ + 12, id.tourValueB);
  WriteLE32(shot_ + 20, ReadLE32(card_ + 16));
  WriteLE32(shot_ + 24, id.number);
  WriteLE32(shot_ + 28, id.value);
  WriteLE32(shot_ + 32, id.playerId);
  WriteLE32(shot_ + 36, GroupId());
  WriteLE32(shot_ + 44, second);
  PutText(shot_ + 48, plainName_, 32);
  PutText(shot_ + 80, id.text2, 32);
  PutText(shot_ + 112, id.text1, 32);
  PutText(shot_ + 160, text, 16);
  WriteLE32(shot_ + 176, first);
  WriteLE32(shot_ + 180, length);
  // The data area runs from 184 to the record's end, 184 + 1024 = 1208, which is why the length is
  // checked first.
  if (length) std::memcpy(shot_ + 184, data, length);
  return Request(ShotHost(), "/isapi/shotserv.dll?ReceivePlayerShot", shot_, sizeof shot_, nullptr, 0);
}

int CTourneyComm::PostStatsLine(const char* line) {
  if (!line || !*line) return 0;
  // The line itself is the request path; the body is empty.
  return Request(g_serviceHost.c_str(), line, nullptr, 0, nullptr, 0);
}

int CTourneyComm::Request(const char* host, const char* path, const void* body, uint32_t length, std::string* reply,
                          uint32_t limit) {
  if (!Open()) return 0;
  const HttpHandle connection = HttpConnect(session_, host, 80, nullptr, nullptr, kHttpService, 0, 0);
  if (!connection) return 0;
  int ok = 0;
  const HttpHandle request = HttpOpenRequest(connection, "POST", path, "HTTP/1.0", nullptr, nullptr,
                                             kHttpRequestFlags, 0);
  uint32_t status = 0, size = 4;
  if (request && HttpSendRequest(request, nullptr, 0, body, length) &&
      HttpQueryInfo(request, kHttpQueryNumber | kHttpQueryStatus, &status, &size, nullptr) && status == 200) {
    ok = 1;
    if (reply) {
      uint32_t n = 0;
      // The first query was handed this variable to write to, so it is set back to the size of n.
      size = 4;
      // A stated length over the limit is refused before the buffer is allocated.
      ok = HttpQueryInfo(request, kHttpQueryNumber | kHttpQueryLength, &n, &size, nullptr) && n <= limit;
      if (ok) {
        reply->assign(n, '\0');
        uint32_t got = 0;
        // An empty body counts as success without a read.
        ok = n == 0 || HttpReadReply(request, reply->data(), n, &got);
      }
    }
  }
  // Reached on success and failure alike, so the connection does not stay open.
  HttpCloseHandle(connection);
  return ok;
}

}  // namespace online
