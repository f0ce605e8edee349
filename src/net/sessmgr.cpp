/*
 * Runs the LAN lobby by broadcast datagrams, with each machine keeping its own list of games. A
 * transport's Start works out the broadcast addresses and this machine's id, then opens the
 * socket; datagrams then reach HandleDatagram, which filters them by size, sender and lobby name
 * and passes the rest on as notifications. The calls that announce, host or chat change the shared
 * state under the manager's recursive mutex and send from a message built on the stack. Shutdown
 * has to send its withdrawals before it gives up the socket.
 */
#include "net/sessmgr.h"

#include <cstring>

#include "framework/core/services.h"
#include "net/netgolfer.h"

namespace net {
namespace ws = winsock;

CSessMgr* SessionManager = nullptr;

namespace {

// The session socket hands datagrams to its manager until the manager lets go of it.
class CSessMsgSock : public CDgramMsgSock {
 public:
  explicit CSessMsgSock(CLanSessMgr* manager) : manager_(manager) {}
  // The mutex stays locked while the manager handles the datagram, so Detach on another thread
  // waits for a running handler. It is not recursive: Detach must not be called from inside the
  // handler on the same thread. Once detached, the message has no other taker and is freed here.
  void OnDatagram(uint8_t* message, uint32_t length, const uint8_t* from) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (manager_)
      manager_->HandleDatagram(message, length, from);
    else
      CommMessageFree(message);
  }
  void Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    manager_ = nullptr;
  }
  // The datagram socket, allowed to broadcast (UDP).
  virtual bool CreateBroadcast() {
    if (!CreateDatagram(ws::AF_INET, 0)) return false;
    const int on = 1;
    SetOption(ws::SOL_SOCKET, ws::SO_BROADCAST, &on, sizeof on);
    return true;
  }

 private:
  std::mutex mutex_;
  CLanSessMgr* manager_;
};

// IPX delivers broadcasts only to a socket that asks for them as well.
class CSAPSessMsgSock : public CSessMsgSock {
 public:
  using CSessMsgSock::CSessMsgSock;
  bool CreateBroadcast() override {
    if (!CreateDatagram(ws::AF_IPX, 0)) return false;
    const int on = 1;
    SetOption(ws::SOL_SOCKET, ws::SO_BROADCAST, &on, sizeof on);
    SetOption(ws::SOL_SOCKET, ws::IPX_RECEIVEBROADCAST, &on, sizeof on);
    return true;
  }
};

// Names compared as the fixed fields hold them.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, 32) == 0; }

// Overwrites the last byte whatever it holds, so a 32-byte field keeps at most 31 characters.
void EndText(uint8_t* field, size_t size) { field[size - 1] = 0; }

uint8_t* Copy(const void* data, uint32_t length) {
  uint8_t* copy = CommMessageAlloc(length);
  if (copy) std::memcpy(copy, data, length);
  return copy;
}

}  // namespace

// The leading bits choose how many host bits are set: 0x0a010203 becomes 0x0affffff, 0xac100504
// becomes 0xac10ffff and 0xc0a80114 becomes 0xc0a801ff. An address that starts with the bits 111
// comes back unchanged.
uint32_t ClassfulBroadcast(uint32_t a) {
  if ((a & 0x80000000u) == 0) return a | 0x00ffffffu;
  if ((a & 0xc0000000u) == 0x80000000u) return a | 0x0000ffffu;
  if ((a & 0xe0000000u) == 0xc0000000u) return a | 0x000000ffu;
  return a;
}

void SessionEntry::Terminate() {
  EndText(bytes + 8, 32);
  EndText(bytes + 52, 32);
  // The name in a slot is 16 bytes at offset 10. For slot 3 the zero goes to 100 + 78 + 10 + 15 =
  // 203, the last byte of the entry.
  for (int i = 0; i < 4; ++i) EndText(slot(i) + 10, 16);
}

// ---- the list -------------------------------------------------------------------------------------------------

int TSessionList::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

void TSessionList::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
}

void TSessionList::Add(const SessionEntry& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i)
    if (entries_[i].id() == entry.id() && entries_[i].owner() == entry.owner()) {
      entries_[i] = entry;
      return;
    }
  if (count_ < kSessionListSize) entries_[count_++] = entry;
}

// Hands out a copy, so the caller holds nothing inside the array while another thread changes it.
// The list may shrink after a call of Count, so the result must be checked.
bool TSessionList::GetEntry(int n, SessionEntry* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (n < 0 || n >= count_) return false;
  *out = entries_[n];
  return true;
}

bool TSessionList::FindById(uint32_t key, SessionEntry* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i)
    if (entries_[i].id() == key) {
      *out = entries_[i];
      return true;
    }
  return false;
}

// Considers only entries whose id is 0; one with an id is passed over even when its owner matches.
bool TSessionList::FindByOwner(uint32_t key, SessionEntry* out) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < count_; ++i)
    if (entries_[i].id() == 0 && entries_[i].owner() == key) {
      *out = entries_[i];
      return true;
    }
  return false;
}

// ---- the LAN lobby --------------------------------------------------------------------------------------------

CLanSessMgr::~CLanSessMgr() {
  // Has work only when Shutdown has not taken the socket already. Unlike Shutdown, it sends no
  // withdrawals.
  if (socket_) {
    static_cast<CSessMsgSock*>(socket_)->Detach();
    socket_->Close();
    socket_->Release();
  }
}

bool CLanSessMgr::OpenSocket(int family, const void* bindAddress) {
  CSessMsgSock* s = family == ws::AF_IPX ? new CSAPSessMsgSock(this) : new CSessMsgSock(this);
  if (!s->CreateBroadcast()) {
    s->Release();
    return false;
  }
  if (!s->BindDatagram(bindAddress)) {
    s->Detach();
    s->Release();
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Published only after the bind succeeds; until then Broadcast and SendTo drop what they are
  // given without an error.
  socket_ = s;
  return true;
}

int CLanSessMgr::Shutdown() {
  // Both withdrawals go out while socket_ is still set, since Broadcast sends nothing without it.
  if (hosting_) CloseSession();
  if (announced_) RefreshSessions();
  CDgramMsgSock* s;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    s = socket_;
    socket_ = nullptr;
  }
  if (s) {
    // Called with the manager's mutex free. OnDatagram holds the socket's mutex while
    // HandleDatagram takes the manager's, so taking them the other way round here could deadlock.
    static_cast<CSessMsgSock*>(s)->Detach();
    s->Close();
    s->Release();
  }
  return 1;
}

void CLanSessMgr::Broadcast(const void* data, uint32_t length) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!socket_) return;
  for (int i = 0; i < broadcasts_; ++i) socket_->SendTo(data, static_cast<int>(length), broadcast_[i]);
}

void CLanSessMgr::SendTo(const void* data, uint32_t length, const uint8_t* to) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (socket_) socket_->SendTo(data, static_cast<int>(length), to);
}

// Sends the hosted entry to one address, or to all broadcast addresses when to is null. Open is 1
// for a running game and 0 for a withdrawn one. The entry follows 12 bytes of header: 12 + 204 =
// 216, kSessionAdvertSize.
void CLanSessMgr::Advertise(uint32_t open, const uint8_t* to) {
  uint8_t m[kSessionAdvertSize] = {};
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WriteLE32(m, SessionAdvert);
    WriteLE32(m + 4, sequence_);
    WriteLE32(m + 8, open);
    std::memcpy(m + 12, hosted_.bytes, kSessionEntrySize);
  }
  if (to)
    SendTo(m, sizeof m, to);
  else
    Broadcast(m, sizeof m);
}

// The message is 16 bytes of header, 26 of golfer and 40 of player record, 82 in all. Present 0
// withdraws the player, and answer 1 asks the receivers to announce themselves in return. The
// player id is not filled in, because the receiver writes the sender's id there.
void CLanSessMgr::Announce(uint32_t present, uint32_t answer, const uint8_t* to) {
  uint8_t m[kPlayerAnnounceSize] = {};
  GolferEntry me;
  SetGolferName(me, NetGolferName);
  FindNetGolfer(NetGolferName, &me.golferId);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WriteLE32(m, PlayerAnnounce);
    WriteLE32(m + 4, sequence_++);
    WriteLE32(m + 8, present);
    WriteLE32(m + 12, answer);
    PutGolfer(m + 16, me);
    std::memcpy(m + 42, local_.bytes, kPlayerRecordSize);
  }
  if (to)
    SendTo(m, sizeof m, to);
  else
    Broadcast(m, sizeof m);
}

void CLanSessMgr::AnnouncePlayer(const SessionPlayerRecord& record) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    local_ = record;
    EndText(local_.bytes + 8, 32);
    // Set before the broadcast, because HandleDatagram drops the answers of other players while it
    // is false.
    announced_ = true;
  }
  Announce(1, 1);
  // The machine lists itself too.
  uint8_t m[kPlayerAnnounceSize] = {};
  GolferEntry me;
  // HandleDatagram ignores this machine's own broadcasts, so its notification is built by hand.
  // The id has the same form that SenderId gives for other machines.
  me.playerId = ownId_[0];
  SetGolferName(me, NetGolferName);
  FindNetGolfer(NetGolferName, &me.golferId);
  WriteLE32(m, PlayerAnnounce);
  WriteLE32(m + 8, 1);
  PutGolfer(m + 16, me);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::memcpy(m + 42, local_.bytes, kPlayerRecordSize);
  }
  Notify(NotifyPlayerAnnounce, reinterpret_cast<uintptr_t>(Copy(m, sizeof m)), sizeof m);
}

// Empties the game list and asks for a fresh one: hosts in the same lobby answer this record with
// a direct advert. The new lobby name has to be in local_ before the broadcast, since incoming
// adverts are compared with it.
void CLanSessMgr::SetLocalPlayer(const SessionPlayerRecord& record) {
  sessions.Clear();
  uint8_t m[kLanPlayerRecordSize] = {};
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    local_ = record;
    EndText(local_.bytes + 8, 32);
    WriteLE32(m, LanPlayerRecord);
    WriteLE32(m + 4, ++sequence_);
    std::memcpy(m + 10, local_.bytes, kPlayerRecordSize);
  }
  Broadcast(m, sizeof m);
}

// The id comes from this machine's address and the owner is 0, so a host has one entry in the
// other machines' lists and a new advert replaces the old. Id and owner are also written to the
// caller's entry; only the hosted copy has its texts terminated.
void CLanSessMgr::CreateSession(SessionEntry* entry) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    entry->setId(ownId_[0]);
    entry->setOwner(0);
    hosted_ = *entry;
    hosted_.Terminate();
    hosting_ = true;
  }
  Advertise(1);
  // Withdraws the player's announcement: someone who hosts is no longer announced in the lobby.
  RefreshSessions();
}

void CLanSessMgr::CloseSession() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Cleared before the advert so that new player records are no longer answered. hosted_ keeps
    // its contents, since the withdrawal still has to say which game it means.
    hosting_ = false;
  }
  Advertise(0);
}

void CLanSessMgr::AddSessionPlayer(const GolferEntry& golfer) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!hosting_) return;
    for (int i = 0; i < 4; ++i) {
      uint8_t* slot = hosted_.slot(i);
      // Bit 0 of byte 4 marks a taken slot, and the golfer goes into the first free one. With all
      // four taken nothing is stored, but the advert is still sent.
      if (slot[4] & 1) continue;
      GolferEntry e = golfer;
      e.flags = 1;
      PutGolfer(slot, e);
      EndText(slot + 10, 16);
      break;
    }
  }
  Advertise(1);
}

void CLanSessMgr::RemoveSessionPlayer(const GolferEntry& golfer) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!hosting_) return;
    for (int i = 0; i < 4; ++i) {
      uint8_t* slot = hosted_.slot(i);
      if ((slot[4] & 1) && ReadLE32(slot) == golfer.playerId) {
        // Only the mark is cleared; the old id and name stay in the slot until another golfer
        // takes it.
        slot[4] &= static_cast<uint8_t>(~1);
        break;
      }
    }
  }
  Advertise(1);
}

// Cuts the text to 80 bytes and sends only the part of the buffer in use: 5 characters make a
// datagram of 48 + 5 = 53 bytes. The local player gets a copy of his own, because HandleDatagram
// ignores chat from this machine.
void CLanSessMgr::SendChat(const char* text) {
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(text)), 80);
  uint8_t m[kLanChatHeader + 80] = {};
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    WriteLE32(m, LanChat);
    std::memcpy(m + 4, local_.bytes, kPlayerRecordSize);
    WriteLE32(m + 44, n);
    std::memcpy(m + 48, text, n);
  }
  Broadcast(m, kLanChatHeader + n);
  uint8_t* copy = CommMessageAlloc(n + 1);
  if (copy) {
    std::memcpy(copy, text, n);
    copy[n] = 0;
  }
  Notify(NotifySessionChat, reinterpret_cast<uintptr_t>(copy), copy ? n + 1 : 0);
}

// Does not touch the session list: it ends the player's announcement and broadcasts his absence,
// asking for no answer.
void CLanSessMgr::RefreshSessions() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    announced_ = false;
  }
  Announce(0, 0);
}

// Owns the message: a branch either passes it on with a notification and sets kept, or leaves it
// to be freed at the end. Checks and edits are made under the lock, which is released before
// notifications and answers. Length is compared with the fixed size for the code before fields are
// read.
void CLanSessMgr::HandleDatagram(uint8_t* m, uint32_t length, const uint8_t* from) {
  bool kept = false;
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  const uint32_t sender = SenderId(from);
  // A second id of 0 means there is no second address, so it must not match a sender.
  const bool own = sender == ownId_[0] || (ownId_[1] && sender == ownId_[1]);
  const uint32_t code = length >= 4 ? ReadLE32(m) : 0;
  switch (code) {
    case PlayerAnnounce: {
      if (length < kPlayerAnnounceSize || !announced_ || own) break;
      EndText(m + 26, 16);      // golfer name
      EndText(m + 42 + 8, 32);  // lobby name
      const bool sameLobby = SameName(reinterpret_cast<char*>(m + 50), local_.lobbyName());
      // Read before Notify, as the message belongs to the receiver afterwards; the source address
      // is copied for the answer too.
      const bool answer = ReadLE32(m + 12) != 0;
      if (sameLobby) {
        WriteLE32(m + 16, sender);
        uint8_t to[16];
        std::memcpy(to, from, 16);
        lock.unlock();
        Notify(NotifyPlayerAnnounce, reinterpret_cast<uintptr_t>(m), length);
        kept = true;
        // The reply carries answer 0; otherwise two machines would go on answering each other.
        if (answer) Announce(1, 0, to);
      } else if (answer) {
        WriteLE32(m + 16, sender);
        // A newcomer to a different lobby is reported with present 0, that is, as not being in
        // this one. Without an answer request, an announcement from another lobby is dropped.
        WriteLE32(m + 8, 0);
        lock.unlock();
        Notify(NotifyPlayerAnnounce, reinterpret_cast<uintptr_t>(m), length);
        kept = true;
      }
      break;
    }
    case SessionAdvert: {
      if (length < kSessionAdvertSize || own) break;
      SessionEntry entry;
      std::memcpy(entry.bytes, m + 12, kSessionEntrySize);
      entry.Terminate();
      if (!SameName(entry.lobbyName(), local_.lobbyName())) break;
      // The sender's address as seen here replaces the one in the entry. The corrected entry is
      // copied back into the message, so the list and the notification agree.
      TakeSourceAddress(entry.hostAddress(), from);
      std::memcpy(m + 12, entry.bytes, kSessionEntrySize);
      lock.unlock();
      sessions.Add(entry);
      Notify(NotifySessionAdvert, reinterpret_cast<uintptr_t>(m), length);
      kept = true;
      break;
    }
    case LanPlayerRecord: {
      if (length < kLanPlayerRecordSize || !hosting_) break;
      EndText(m + 10 + 8, 32);
      if (!SameName(reinterpret_cast<char*>(m + 18), hosted_.lobbyName())) break;
      uint8_t to[16];
      std::memcpy(to, from, 16);
      lock.unlock();
      // Only the machine that asked gets this advert, at the source address of its record.
      Advertise(1, to);
      break;
    }
    case LanChat: {
      if (length < kLanChatHeader || own) break;
      const uint32_t n = ReadLE32(m + 44);
      // The stated length is checked against the limit and against the bytes received: a datagram
      // of 60 bytes can hold at most 60 - 48 = 12 of text.
      if (n > 80 || n > length - kLanChatHeader) break;
      EndText(m + 4 + 8, 32);
      if (!SameName(reinterpret_cast<char*>(m + 12), local_.lobbyName())) break;
      lock.unlock();
      uint8_t* text = CommMessageAlloc(n + 1);
      if (text) {
        std::memcpy(text, m + 48, n);
        text[n] = 0;
      }
      Notify(NotifySessionChat, reinterpret_cast<uintptr_t>(text), text ? n + 1 : 0);
      break;
    }
    default:
      break;
  }
  // Branches that left early still hold the lock here.
  if (lock.owns_lock()) lock.unlock();
  if (!kept) CommMessageFree(m);
}

// ---- TCP/IP -------------------------------------------------------------------------------------------------

int CUDPSessMgr::Start() {
  const auto fail = [] {
    Svc().frontEnd->ShowMessageDialog("Could not initialize LAN session manager.", 0);
    return 0;
  };
  char name[64];
  if (ws::gethostname(name, sizeof name) != 0) return fail();
  const ws::hostent* h = ws::gethostbyname(name);
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) return fail();
  broadcasts_ = 0;
  // At most two addresses of this machine are used, the number that broadcast_ and ownId_ have
  // room for.
  for (int k = 0; k < 2 && h->h_addr_list[k]; ++k) {
    uint32_t net;
    std::memcpy(&net, h->h_addr_list[k], 4);
    const uint32_t own = ws::ntohl(net);
    const uint32_t broadcast = ClassfulBroadcast(own);
    if (k == 1) {
      ws::sockaddr_in first;
      std::memcpy(&first, broadcast_[0], sizeof first);
      // A second address with the same broadcast address is left out, or every peer there would
      // get each message twice. ownId_[1] then keeps its 0.
      if (ws::ntohl(first.sin_addr.s_addr) == broadcast) break;
    }
    ownId_[k] = own;
    ws::sockaddr_in b{};
    b.sin_family = ws::AF_INET;
    b.sin_port = ws::htons(kLanPort);
    b.sin_addr.s_addr = ws::htonl(broadcast);
    std::memcpy(broadcast_[k], &b, sizeof b);
    ++broadcasts_;
  }
  // Bound without an address, so datagrams from any interface arrive, at the same port the
  // broadcasts go to.
  ws::sockaddr_in any{};
  any.sin_family = ws::AF_INET;
  any.sin_port = ws::htons(kLanPort);
  if (!OpenSocket(ws::AF_INET, &any)) return fail();
  Notify(NotifySessionStatus, 0);
  return 1;
}

// Host byte order, to match ownId_.
uint32_t CUDPSessMgr::SenderId(const uint8_t* from) const {
  ws::sockaddr_in a;
  std::memcpy(&a, from, sizeof a);
  return ws::ntohl(a.sin_addr.s_addr);
}

// Replaces just the IPv4 address at bytes 4 to 7. Family and port stay as the host wrote them,
// since the datagram came from the lobby port, not the port of the game.
void CUDPSessMgr::TakeSourceAddress(uint8_t* hostAddress, const uint8_t* from) const {
  std::memcpy(hostAddress + 4, from + 4, 4);
}

// ---- IPX ----------------------------------------------------------------------------------------------------

int CSAPSessMgr::Start() {
  const auto fail = [] {
    Svc().frontEnd->ShowMessageDialog("Could not initialize LAN session manager.", 0);
    return 0;
  };
  ws::sockaddr_ipx b{};
  b.sa_family = ws::AF_IPX;
  // A node of all ones addresses every station, and network number 0 means the local network.
  std::memset(b.sa_nodenum, 0xff, 6);
  b.sa_socket = ws::htons(kIpxLanSocket);
  std::memcpy(broadcast_[0], &b, 14);
  broadcasts_ = 1;
  ws::sockaddr_ipx bind{};
  bind.sa_family = ws::AF_IPX;
  bind.sa_socket = ws::htons(kIpxLanSocket);
  if (!OpenSocket(ws::AF_IPX, &bind)) return fail();
  uint8_t record[24] = {};
  int length = sizeof record;
  if (!socket_->GetOption(ws::NSPROTO_IPX, ws::IPX_ADDRESS, record, &length)) return fail();
  // Bytes 10 to 13 are the last four of the six node bytes in the option's record. They are joined
  // in the same order as in SenderId, so own datagrams can be recognized.
  ownId_[0] = static_cast<uint32_t>(record[10]) << 24 | static_cast<uint32_t>(record[11]) << 16 |
              static_cast<uint32_t>(record[12]) << 8 | record[13];
  Notify(NotifySessionStatus, 0);
  return 1;
}

uint32_t CSAPSessMgr::SenderId(const uint8_t* from) const {
  return static_cast<uint32_t>(from[8]) << 24 | static_cast<uint32_t>(from[9]) << 16 |
         static_cast<uint32_t>(from[10]) << 8 | from[11];
}

// The socket number at bytes 12 and 13 stays as the host wrote it.
void CSAPSessMgr::TakeSourceAddress(uint8_t* hostAddress, const uint8_t* from) const {
  std::memcpy(hostAddress + 2, from + 2, 4);   // network
  std::memcpy(hostAddress + 6, from + 6, 6);   // node
}

// Uses the layout of the LAN advert, with the flag at 8 and the entry at 12, so one receiver can
// read both. Returns null when there is no memory.
uint8_t* NewSessionAdvertBody(const SessionEntry& entry, bool added) {
  uint8_t* body = CommMessageAlloc(12 + kSessionEntrySize);
  if (!body) return nullptr;
  std::memset(body, 0, 12);
  WriteLE32(body + 8, added ? 1 : 0);
  std::memcpy(body + 12, entry.bytes, kSessionEntrySize);
  return body;
}

}  // namespace net
