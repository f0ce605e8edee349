/*
 * Speaks with the online game server over one stream socket: it sends the hello, the player's
 * record and the session, chat and join requests, and turns the server's messages into session
 * entries and notifications. Start begins the connection, and OnConnected sends the hello, then a
 * record that SetLocalPlayer had to hold back. Requests go through SendBody, which drops them
 * while there is no connection. HandleServerMessage owns each body it receives and either frees it
 * or passes it on with a notification. The socket's lock and Detach keep callbacks away from a
 * manager that is going.
 */
#include "net/internetsess.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/core/commqueue.h"
#include "framework/core/des.h"
#include "framework/core/services.h"
#include "net/netgolfer.h"
#include "net/onlineidentity.h"
#include "platformlib/core/byteorder.h"
#include "windows.h"

namespace net {

namespace ws = winsock;

namespace {

std::string g_gameServer;  // set by tests; else the program's "/GS" host

// A NUL-terminated copy of `n` characters at `at` (n checked against the message by the caller).
char* TextCopy(const uint8_t* at, uint32_t n) {
  // Allocated as a comm message, because the notification's taker frees it with CommMessageFree.
  auto* text = reinterpret_cast<char*>(CommMessageAlloc(n + 1));
  if (!text) return nullptr;
  std::memcpy(text, at, n);
  text[n] = 0;
  return text;
}

// A counted text of the server: u32 length at `offset`, the characters after it, within the message.
char* CountedText(const uint8_t* body, uint32_t length, uint32_t offset) {
  if (length < offset + 4) return nullptr;
  const uint32_t n = ReadLE32(body + offset);
  // Comparing with what is left, rather than adding to n, cannot overflow: length 20 and offset 4
  // leave 12 characters at most, and 0xFFFFFFFF is refused.
  if (n > length - offset - 4) return nullptr;
  return TextCopy(body + offset + 4, n);
}

void CopyText(char* to, size_t size, const char* text) {
  // The zero fill pads the whole field and ends the text: in a 16-byte field a longer text is cut
  // to 15 characters.
  std::memset(to, 0, size);
  if (text) std::strncpy(to, text, size - 1);
}

}  // namespace

OnlineIdentity& Identity() {
  static OnlineIdentity identity;
  return identity;
}

bool SetGameServerHost(const char* host) {
  if (!host || std::strlen(host) > 128) return false;
  g_gameServer = host;
  return true;
}

const char* GameServerHost() {
  // The pointer is good only until the next SetGameServerHost.
  if (!g_gameServer.empty()) return g_gameServer.c_str();
  if (Facts().gameServer && *Facts().gameServer) return Facts().gameServer;
  return kDefaultGameServer;
}

// ---- the socket ----------------------------------------------------------------------------------------------------

void CGolfServerSock::OnConnect(int error) {
  CMsgSock::OnConnect(error);
  // The lock is held through the owner's callback, so a Detach on another thread waits for it to
  // finish. It is recursive so that a callback which itself leads to Detach on this thread does
  // not deadlock.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (owner_) owner_->OnConnected(error);
}

void CGolfServerSock::OnClose(int) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (owner_) owner_->OnClosed();
}

void CGolfServerSock::OnMessage(uint32_t type, uint8_t* body, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // This handler owns the body, so one that nobody will take, of another frame type or arriving
  // after Detach, is freed here.
  if (type != 0 || !owner_) {
    CommMessageFree(body);
    return;
  }
  owner_->HandleServerMessage(body, length);
}

void CGolfServerSock::Detach() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  owner_ = nullptr;
}

// ---- the manager -------------------------------------------------------------------------------------------------

CInternetSessMgr::~CInternetSessMgr() { Shutdown(); }

int CInternetSessMgr::Start() {
  connected_ = false;
  socket_ = new (std::nothrow) CGolfServerSock(this);
  // Success does not yet mean that requests go out: connected_ stays false until OnConnected
  // reports a connection without error.
  if (!socket_ || !socket_->CreateStream(ws::AF_INET, 0) || !socket_->ConnectByName(GameServerHost(), kGameServerPort)) {
    ReleaseSocket();
    Svc().frontEnd->ShowMessageDialog("Could not create socket to connect to the ZQ Golf Server.", 0);
    return 0;
  }
  return 1;
}

void CInternetSessMgr::ReleaseSocket() {
  CGolfServerSock* s = socket_;
  if (!s) return;
  s->Detach();  // first: a running notification may still send through socket_
  // Cleared only once Detach has shut out the callbacks; it also makes a second release, as from
  // Shutdown and then the destructor, do nothing.
  socket_ = nullptr;
  s->Close();
  s->Release();
}

int CInternetSessMgr::Shutdown() {
  ReleaseSocket();
  connected_ = false;
  return 1;
}

void CInternetSessMgr::SendBody(const uint8_t* body, uint32_t length) {
  // A request made before the connection or after its end is dropped without notice, though its
  // caller may still have moved phase_ on.
  if (socket_ && connected_) socket_->SendMessage(0, length, body);
}

void CInternetSessMgr::OnConnected(int error) {
  // A window minimised while the connection was made comes back.
  if (HWND window = GetActiveWindow()) ShowWindow(window, SW_RESTORE);
  if (error) {
    phase_ = kFailed;
    Notify(NotifySessionStatus, 1);
    return;
  }
  // Set before the hello, which SendBody would otherwise drop.
  connected_ = true;
  uint8_t hello[kServerHelloSize] = {};
  WriteLE32(hello, ServerHello);
  WriteLE32(hello + 4, kServerHelloMagic);
  GolferEntry golfer;
  SetGolferName(golfer, NetGolferName);
  uint16_t identifier = 0;
  if (FindNetGolfer(NetGolferName, &identifier)) golfer.golferId = identifier;
  PutGolfer(hello + 8, golfer);
  SendBody(hello, sizeof hello);
  // The hello has to go first; a record given before the connection was made follows it on the
  // same stream.
  if (phase_ == kRecordWaiting) SendPlayerRecord();
  else phase_ = kConnected;
}

void CInternetSessMgr::OnClosed() {
  if (socket_) socket_->Close();
  connected_ = false;
  phase_ = kClosed;
  Notify(NotifySessionStatus, 3);
}

void CInternetSessMgr::SendPlayerRecord() {
  uint8_t m[kServerPlayerRecordSize] = {};
  WriteLE32(m, ServerPlayerRecord);
  WriteLE32(m + 4, ++requests_);
  // The record starts at byte 10; bytes 8 and 9 stay zero.
  std::memcpy(m + 10, local_.bytes, kPlayerRecordSize);
  SendBody(m, sizeof m);
  phase_ = kRecordSent;
}

void CInternetSessMgr::AnnouncePlayer(const SessionPlayerRecord& record) {
  uint8_t m[kServerAnnounceSize] = {};
  WriteLE32(m, ServerAnnounce);
  std::memcpy(m + 34, record.bytes, kPlayerRecordSize);
  SendBody(m, sizeof m);
}

void CInternetSessMgr::SetLocalPlayer(const SessionPlayerRecord& record) {
  local_ = record;
  // The record's last byte is forced to zero, so text that runs to its end is terminated.
  local_.bytes[kPlayerRecordSize - 1] = 0;
  if (connected_) SendPlayerRecord();
  else phase_ = kRecordWaiting;
}

void CInternetSessMgr::CreateSession(SessionEntry* entry) {
  if (!entry) return;
  phase_ = kSessionCreated;
  uint8_t m[kServerCreateSessionSize] = {};
  WriteLE32(m, ServerCreateSession);
  std::memcpy(m + 4, entry->bytes, kSessionEntrySize);
  SendBody(m, sizeof m);
  // Sent behind the create request on the same stream, so the server receives the two in that
  // order.
  RefreshSessions();
}

void CInternetSessMgr::CloseSession() {
  phase_ = kListComplete;
  uint8_t m[kServerCloseSessionSize] = {};
  WriteLE32(m, ServerCloseSession);
  WriteLE32(m + 4, 0xFFFFFFFFu);
  SendBody(m, sizeof m);
}

void CInternetSessMgr::SendGolfer(uint32_t code, const GolferEntry& golfer) {
  uint8_t m[kServerGolferSize] = {};
  WriteLE32(m, code);
  WriteLE32(m + 4, 0xFFFFFFFFu);
  PutGolfer(m + 8, golfer);
  SendBody(m, sizeof m);
}

void CInternetSessMgr::AddSessionPlayer(const GolferEntry& golfer) { SendGolfer(ServerAddPlayer, golfer); }

void CInternetSessMgr::RemoveSessionPlayer(const GolferEntry& golfer) { SendGolfer(ServerRemovePlayer, golfer); }

void CInternetSessMgr::SendChat(const char* text) {
  const uint32_t n = text ? static_cast<uint32_t>(strnlen(text, kServerChatLimit)) : 0;
  uint8_t m[8 + kServerChatLimit] = {};
  WriteLE32(m, ServerChat);
  WriteLE32(m + 4, n);
  if (n) std::memcpy(m + 8, text, n);
  // Only the characters counted go out, without a terminator: a text of 5 makes a body of 13
  // bytes.
  SendBody(m, 8 + n);
}

void CInternetSessMgr::RefreshSessions() {
  uint8_t m[kServerListRequestSize] = {};
  WriteLE32(m, PlayerAnnounce);
  WriteLE32(m + 4, requests_++);
  SendBody(m, sizeof m);
}

void CInternetSessMgr::JoinSession(const SessionEntry& entry, const char* login, const char* password,
                                   const char* tourCard) {
  // A tour join needs both a card text and an entry whose byte 41 is above 1; otherwise the card
  // is ignored and the plain join is sent.
  const bool tour = tourCard && *tourCard && entry.bytes[41] > 1;
  uint8_t m[kServerTourJoinSize] = {};
  WriteLE32(m, tour ? ServerTourJoin : ServerJoin);
  CopyText(reinterpret_cast<char*>(m + 4), 16, login);
  CopyText(reinterpret_cast<char*>(m + 20), 16, password);
  if (tour) {
    CopyText(reinterpret_cast<char*>(m + 36), 64, tourCard);
    std::memcpy(m + 100, entry.bytes, kSessionEntrySize);
    // Both fields are enciphered whole, padding included; 16 and 64 are multiples of DES's 8-byte
    // block. The key is the caller's card text and not the copy in the message, which the second
    // call overwrites.
    DesEncryptBuffer(tourCard, m + 20, 16);
    DesEncryptBuffer(tourCard, m + 36, 64);
    SendBody(m, kServerTourJoinSize);
  } else {
    std::memcpy(m + 36, entry.bytes, kSessionEntrySize);
    DesEncryptBuffer(password, m + 20, 16);
    SendBody(m, kServerJoinSize);
  }
}

void CInternetSessMgr::HandleServerMessage(uint8_t* body, uint32_t length) {
  if (!body || length < 4) {
    CommMessageFree(body);
    return;
  }
  bool passed = false;  // ownership went with a notification
  switch (ReadLE32(body)) {
    case ServerLoginResult: {
      if (length < 8) break;
      const bool accepted = ReadLE32(body + 4) != 0;
      // The first refusal ends the connection dialog, the second (after the server's reason, when there is one)
      // takes the player out of the lobby, whatever the rest of the message holds.
      Notify(NotifySessionStatus, accepted ? 0 : 5);
      if (char* text = CountedText(body, length, 32)) {
        // The text is a copy of its own, so the body is still freed at the end; an empty one is
        // freed here because no notification takes it.
        if (*text) NotifyText(NotifyStatusText, text);
        else CommMessageFree(reinterpret_cast<uint8_t*>(text));
      }
      if (!accepted) Notify(NotifySessionStatus, 5);
      break;
    }
    case ServerMessage7: {
      // The player list: its count must fit the bytes received.
      if (length < 52) break;
      const uint32_t count = static_cast<uint32_t>(body[50] | body[51] << 8);
      // Dividing the room that is left avoids an overflowing product: 104 bytes hold (104 - 52) /
      // 26 = 2 golfers at most.
      if (count > (length - 52) / kGolferEntrySize) break;
      Notify(NotifyServerMessage7, reinterpret_cast<uintptr_t>(body), length);
      // The taker may already have freed the body, so nothing may read it after Notify.
      passed = true;
      break;
    }
    case ServerSessionList: {
      if (length < 16) break;
      const uint32_t flags = ReadLE32(body + 8);
      const uint32_t count = static_cast<uint32_t>(body[14] | body[15] << 8);
      if (count > (length - 16) / kSessionEntrySize) break;
      // Bit 0 begins a new list and bit 1 ends it, so a list can span messages: flags 1, 0, 2, or
      // 3 when one message holds it all.
      if (flags & 1) sessions.Clear();
      for (uint32_t i = 0; i < count; ++i) {
        SessionEntry e;
        std::memcpy(e.bytes, body + 16 + i * kSessionEntrySize, kSessionEntrySize);
        e.Terminate();
        sessions.Add(e);
      }
      if (flags & 2) {
        Notify(NotifySessionListComplete, 0);
        phase_ = kListComplete;
      }
      break;
    }
    case ServerIdentity: {
      if (length < 80) break;
      playerId_ = ReadLE32(body + 8);
      OnlineIdentity& id = Identity();
      id.playerId = playerId_;
      id.value = ReadLE32(body + 12);
      // A value of zero leaves the texts of an earlier identity as they were, and an empty second
      // text leaves the earlier second one.
      if (id.value) {
        std::memcpy(id.text1, body + 16, sizeof id.text1);
        id.text1[sizeof id.text1 - 1] = 0;
        if (body[48]) {
          std::memcpy(id.text2, body + 48, sizeof id.text2);
          id.text2[sizeof id.text2 - 1] = 0;
        }
      }
      Notify(NotifyLoginAccepted, playerId_);
      break;
    }
    case ServerChat:
      // Unlike the login text, an empty chat text is handed on too, with length 1 for its
      // terminator.
      if (char* text = CountedText(body, length, 4)) NotifyText(NotifySessionChat, text);
      break;
    case ServerOperatorText:
      if (char* text = CountedText(body, length, 4)) NotifyText(NotifyOperatorText, text);
      break;
    case PlayerAnnounce:
      if (length < kPlayerAnnounceSize) break;
      Notify(NotifyPlayerAnnounce, reinterpret_cast<uintptr_t>(body), length);
      passed = true;
      break;
    case SessionAdvert: {
      if (length < 12 + kSessionEntrySize) break;
      SessionEntry e;
      std::memcpy(e.bytes, body + 12, kSessionEntrySize);
      e.Terminate();
      // The terminated entry is written back, so the notification's taker sees the same entry as
      // the session list holds.
      std::memcpy(body + 12, e.bytes, kSessionEntrySize);
      sessions.Add(e);
      Notify(NotifySessionAdvert, reinterpret_cast<uintptr_t>(body), length);
      passed = true;
      break;
    }
    case ServerJoinReply:
    case ServerTourJoinReply: {
      const bool tour = ReadLE32(body) == ServerTourJoinReply;
      if (length < 16) break;
      // Zero in the second word is a refusal, whose text from byte 16 must have its terminator
      // inside the message.
      if (ReadLE32(body + 4) == 0) {
        // The refusal's text ends within the message.
        if (length < 17 || !std::memchr(body + 16, 0, length - 16)) break;
      } else if (tour) {
        if (length < 280) break;
        const uint32_t k = ReadLE32(body + 276);
        // An accepted tour reply counts 4-byte items at 276 that begin at 280: 300 bytes allow 5.
        // An accepted plain reply is only known to have 16 bytes, so its taker must check further
        // fields against the length.
        if (k > (length - 280) / 4) break;
      }
      Notify(tour ? NotifyTourJoinReply : NotifyJoinReply, reinterpret_cast<uintptr_t>(body), length);
      passed = true;
      break;
    }
    default: break;
  }
  // Messages that are too short, malformed, unknown or fully used up here all leave the switch
  // with `passed` false and are freed once.
  if (!passed) CommMessageFree(body);
}

}  // namespace net
