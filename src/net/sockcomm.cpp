/*
 * Carries a network game over stream connections: joiners connect to a host, which gives out
 * player ids, and later to one another. Socket events pass through a gate shared by the sockets;
 * control frames end in OnControl, while game data is checked and posted to the notification
 * thread. Slots hold the members of the group, and a connection gets one only through the join or
 * peer greeting. The gate is taken before the object's mutex, so sockets are detached and closed
 * with that mutex released. The order of use is StartHost or JoinHost, then SendPeerAddresses on
 * the host once players are ready, then BeginGame.
 */
#include "net/sockcomm.h"

#include <algorithm>
#include <cstring>

#include "framework/core/services.h"
#include "golf/golfmsg.h"
#include "net/netgolfer.h"
#include "net/sessmgr.h"
#include "net/sockwindow.h"

namespace net {
namespace ws = winsock;

CSockComm* SockCommInstance = nullptr;

namespace {

// Makes a message body of the 26-byte wire form, for the receiver of the notification to free;
// null when there is no memory.
uint8_t* GolferCopy(const GolferEntry& e) {
  uint8_t* copy = CommMessageAlloc(kGolferEntrySize);
  if (copy) PutGolfer(copy, e);
  return copy;
}

// The text needs no terminator of its own: n counts its bytes, and the copy has one more for the
// zero.
uint8_t* TextCopy(const char* text, uint32_t n) {
  uint8_t* copy = CommMessageAlloc(n + 1);
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// The port of an announced listening address: IPv4 at byte 2, IPX socket number at byte 12.
void TakeListenPort(uint8_t* address, const uint8_t* listen, uint32_t family) {
  const int at = family == ws::AF_IPX ? 12 : 2;
  address[at] = listen[at];
  address[at + 1] = listen[at + 1];
}

}  // namespace

// ---- sockets --------------------------------------------------------------------------------------------------

void CGameMsgSock::Detach() {
  // The sockets of one object share this gate, so the call waits for a notification running on
  // another thread. Later ones find comm_ null and skip the object.
  std::lock_guard<std::recursive_mutex> lock(gate_->mutex);
  comm_ = nullptr;
}

void CGameMsgSock::OnRead(int error) {
  WithComm([](CSockComm& c) { c.CountReceive(); });
  CMsgSock::OnRead(error);
}

void CGameMsgSock::OnConnect(int error) {
  CMsgSock::OnConnect(error);
  // Set before the object hears of the connection, so its handler already sees the state.
  if (!error) connected = true;
  WithComm([&](CSockComm& c) { c.OnLinkConnected(this, error); });
}

void CGameMsgSock::OnClose(int) {
  WithComm([&](CSockComm& c) { c.OnLinkClosed(this); });
}

void CGameMsgSock::OnMessage(uint32_t type, uint8_t* body, uint32_t length) {
  // Tells whether the object got the body. After Detach the callback does not run, and the body
  // has to be freed here.
  bool taken = false;
  WithComm([&](CSockComm& c) {
    taken = true;
    c.OnFrame(this, type, body, length);
  });
  if (!taken) CommMessageFree(body);
}

void CGameListenSock::Detach() {
  std::lock_guard<std::recursive_mutex> lock(gate_->mutex);
  comm_ = nullptr;
}

void CGameListenSock::OnAccept(int error) {
  std::lock_guard<std::recursive_mutex> lock(gate_->mutex);
  if (!comm_) return;
  if (error) {
    comm_->NotifyText(NotifyNetworkError, WinsockErrorText(error));
    return;
  }
  comm_->OnAccepted(this);
}

// ---- the object -----------------------------------------------------------------------------------------------

CSockComm::CSockComm(uint32_t family, int type) : family_(family), type_(type) { SockCommInstance = this; }

CSockComm::~CSockComm() {
  {
    // Waits for a running notification; afterwards none reaches this object.
    std::lock_guard<std::recursive_mutex> gate(gate_->mutex);
    // Gate first, then the mutex: socket events take them in this order, and the reverse could
    // deadlock.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (CGameMsgSock* s : sockets_) s->Detach();
    if (listener_) listener_->Detach();
  }
  Disconnect();
  if (SockCommInstance == this) SockCommInstance = nullptr;
}

int CSockComm::Init() {
  if (!StartSocketWindow()) {
    Svc().frontEnd->ShowMessageDialog("Unable to initialize WINSOCK", 0);
    return 0;
  }
  GolfHandshake = HandshakeSettings{3000, 30, 15000, 6};
  return CCommBase::Init();
}

int CSockComm::Shutdown() {
  // Undoes Init in reverse: connections, then the base object, then the socket window.
  Disconnect();
  CCommBase::Shutdown();
  if (type_ == 0) StopPing();
  StopSocketWindow();
  return 1;
}

// The socket is listed at once, and the list holds its first reference until ReleaseSocket drops
// it. It belongs to no slot yet.
CGameMsgSock* CSockComm::NewSocket(bool hostLink) {
  auto* s = new CGameMsgSock(this, gate_, hostLink);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  sockets_.push_back(s);
  return s;
}

// Removal from sockets_ decides who releases: when two threads try, the second finds nothing and
// returns, so the list's reference is dropped once. Slot, pending entry and host link are cleared
// in the same locked step, so later lookups cannot find the socket.
void CSockComm::ReleaseSocket(CGameMsgSock* s) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = std::find(sockets_.begin(), sockets_.end(), s);
    if (it == sockets_.end()) return;
    sockets_.erase(it);
    for (Slot& slot : slots_)
      if (slot.sock == s) slot = Slot{};
    for (Pending& p : pending_)
      if (p.sock == s) p = Pending{};
    if (hostLink_ == s) hostLink_ = nullptr;
  }
  // Detach takes the gate, so it has to wait until the mutex above is released.
  s->Detach();
  s->Close();
  // A notification of this socket that is running holds it until it returns.
  s->Release();
}

bool CSockComm::OpenListener() {
  CloseListener();
  auto* l = new CGameListenSock(this, gate_);
  uint8_t any[16] = {};
  any[0] = static_cast<uint8_t>(family_);
  // The address holds only the family; port 0 lets the system choose a free one. GetLocalAddress
  // then reads the chosen port into boundAddress, which is what other players are told.
  if (!l->CreateStream(static_cast<int>(family_), 0) || !l->Bind(any) || !l->Listen(5) ||
      !l->GetLocalAddress(l->boundAddress)) {
    l->Release();
    return false;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  listener_ = l;
  return true;
}

void CSockComm::CloseListener() {
  CGameListenSock* l;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Taken out under the lock but closed outside it, since Detach needs the gate.
    l = listener_;
    listener_ = nullptr;
  }
  if (l) {
    l->Detach();
    l->Close();
    l->Release();
  }
}

int CSockComm::StartHost(uint8_t* address) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hostFlag = 1;
    joined_ = true;
    // The host is player 1. The counter is raised before use, so the first joiner becomes 2.
    nextPlayerId_ = 1;
    local_.playerId = 1;
  }
  OpenListener();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (address) {
    if (listener_)
      std::memcpy(address, listener_->boundAddress, 16);
    else
      std::memset(address, 0, 16);
  }
  return 1;
}

// Returns 1 even when the connection fails at once. That failure arrives as NotifyHostLinkLost
// with value 0; the loss of an open host link carries 1.
int CSockComm::JoinHost(const uint8_t* address) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hostFlag = 0;
  }
  // Opened first, because the join request sent on connection contains the listener's address.
  OpenListener();
  CGameMsgSock* link = NewSocket(true);
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Set before Connect, as OnLinkConnected compares with it to choose between a join request and
    // a peer greeting.
    hostLink_ = link;
  }
  if (!link->CreateStream(static_cast<int>(family_), 0) || !link->Connect(address)) {
    Notify(NotifyHostLinkLost, 0);
    ReleaseSocket(link);
  }
  return 1;
}

int CSockComm::Disconnect() {
  CloseListener();
  std::vector<CGameMsgSock*> all;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Works on a copy, since ReleaseSocket takes entries out of sockets_.
    all = sockets_;
  }
  for (CGameMsgSock* s : all) ReleaseSocket(s);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  hostFlag = 0;
  joined_ = false;
  return 1;
}

// The caller holds the mutex. Takes the lowest free slot, whose player starts neither ready nor
// meshed, or returns -1 when the table is full.
int CSockComm::PlaceInSlot(CGameMsgSock* s) {
  for (int i = 0; i < kPeerSlots; ++i)
    if (!slots_[i].used) {
      slots_[i] = Slot{true, false, false, s};
      return i;
    }
  return -1;
}

int CSockComm::SlotOf(const CGameMsgSock* s) const {
  for (int i = 0; i < kPeerSlots; ++i)
    if (slots_[i].used && slots_[i].sock == s) return i;
  return -1;
}

// Finds only players in a slot. The caller holds the mutex and gets no reference of its own, so it
// must add one before it unlocks and goes on using the socket.
CGameMsgSock* CSockComm::SocketOf(uint32_t id) const {
  for (const Slot& slot : slots_)
    if (slot.used && slot.sock->remote.playerId == id) return slot.sock;
  return nullptr;
}

// Adds a reference to each socket, so none goes away once the mutex is released. The result must
// go to Send, which drops these references.
std::vector<CGameMsgSock*> CSockComm::Targets(bool readyOnly, const CGameMsgSock* except) {
  std::vector<CGameMsgSock*> to;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const Slot& slot : slots_)
    if (slot.used && (!readyOnly || slot.ready) && slot.sock != except) {
      slot.sock->AddRef();
      to.push_back(slot.sock);
    }
  return to;
}

void CSockComm::Send(const std::vector<CGameMsgSock*>& to, uint32_t type, const void* data, uint32_t length) {
  for (CGameMsgSock* s : to) {
    s->SendMessage(type, length, data);
    s->Release();
  }
}

// A joiner's message goes to the host whatever the destination says. On the host, -1 means every
// occupied slot, and an id that is not in a slot sends nothing.
void CSockComm::SendToPeers(int32_t destination, const void* message, uint32_t length) {
  std::vector<CGameMsgSock*> to;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!hostFlag) {
      if (hostLink_) {
        hostLink_->AddRef();
        to.push_back(hostLink_);
      }
    } else if (destination == -1) {
      to = Targets(false);
    } else if (CGameMsgSock* s = SocketOf(static_cast<uint32_t>(destination))) {
      s->AddRef();
      to.push_back(s);
    }
  }
  Send(to, kFrameControl, message, length);
}

void CSockComm::SendGolferList(int32_t destination, const void* message) {
  // The length follows from the message's own count: 3 golfers make 8 + 26 * 3 = 86 bytes. A count
  // above the number of slots is not sent.
  const uint32_t count = ReadLE32(static_cast<const uint8_t*>(message) + 4);
  if (count > kPeerSlots) return;
  SendToPeers(destination, message, 8 + kGolferEntrySize * count);
}

void CSockComm::SendAddGolfer(const GolferEntry& entry) {
  uint8_t m[30];
  WriteLE32(m, AddGolfer);
  PutGolfer(m + 4, entry);
  SendToPeers(-1, m, sizeof m);
}

void CSockComm::SendRemoveGolfer(const GolferEntry& entry) {
  uint8_t m[30];
  WriteLE32(m, RemoveGolfer);
  PutGolfer(m + 4, entry);
  SendToPeers(-1, m, sizeof m);
}

// Sets the flag in this machine's own table, then tells the others. On the host the flag decides
// who gets peer addresses, broadcast game data and a place in the player list.
void CSockComm::MarkReady(uint32_t id, bool ready) {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (Slot& slot : slots_)
      if (slot.used && slot.sock->remote.playerId == id) slot.ready = ready;
  }
  uint8_t m[8];
  WriteLE32(m, ready ? PlayerReady : PlayerNotReady);
  WriteLE32(m + 4, id);
  SendToPeers(-1, m, sizeof m);
}

void CSockComm::SendPlayerReady(uint32_t id) { MarkReady(id, true); }
void CSockComm::SendPlayerNotReady(uint32_t id) { MarkReady(id, false); }

void CSockComm::SendChatText(const char* text) {
  const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(text)), kChatLimit);
  // Shown here at once, as the host's relay leaves out the sender. A joiner's text goes to the
  // host, which passes it on.
  NotifyText(NotifyChatText, TextCopy(text, n));
  uint8_t m[8 + kChatLimit];
  WriteLE32(m, ChatText);
  WriteLE32(m + 4, n);
  std::memcpy(m + 8, text, n);
  SendToPeers(-1, m, 8 + n);
}

// Gives each ready player the addresses of up to two ready players in lower slots, so a pair is
// connected from one side only. With slots 0, 1 and 2 ready, slot 2 gets the addresses of 1 and 0,
// slot 1 gets that of 0, and slot 0 gets none.
void CSockComm::SendPeerAddresses() {
  struct Out {
    CGameMsgSock* sock;
    uint8_t message[8 + 32];
    uint32_t length;
  };
  std::vector<Out> outs;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!hostFlag) return;
    // Lets NotifyGroupConnected fire once more for this set-up.
    groupConnected_ = false;
    for (int i = kPeerSlots - 1; i >= 0; --i) {
      Slot& slot = slots_[i];
      if (!slot.used || !slot.ready) continue;
      Out out{slot.sock, {}, 0};
      uint32_t count = 0;
      for (int j = i - 1; j >= 0 && count < 2; --j) {
        const Slot& lower = slots_[j];
        if (!lower.used || !lower.ready) continue;
        uint8_t* address = out.message + 8 + 16 * count;
        lower.sock->GetPeerAddress(address);
        // The peer address contains the port of the joiner's outgoing connection. Others must
        // connect to his listener, so its port is put in instead.
        TakeListenPort(address, lower.sock->listenAddress, family_);
        ++count;
      }
      if (count == 0) {
        // The lowest ready player has nobody to connect to and is sent no list to complete, so he
        // counts as finished already.
        slot.meshComplete = true;
        continue;
      }
      WriteLE32(out.message, PeerAddresses);
      WriteLE32(out.message + 4, count);
      out.length = 8 + 16 * count;
      // The reference keeps the socket alive until the sending below, which runs without the
      // mutex.
      slot.sock->AddRef();
      outs.push_back(out);
    }
  }
  for (Out& out : outs) {
    out.sock->SendMessage(kFrameControl, out.length, out.message);
    out.sock->Release();
  }
  // A group of two has nothing to mesh.
  CheckGroupConnected();
}

// Runs after the addresses go out and after each MeshComplete. Players who are not ready do not
// hold the group up, but with nobody ready there is no notification.
void CSockComm::CheckGroupConnected() {
  bool all = true, any = false;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const Slot& slot : slots_)
      if (slot.used && slot.ready) {
        any = true;
        all = all && slot.meshComplete;
      }
    // Once per mesh set-up, whichever thread sees it complete first.
    if (!any || !all || groupConnected_) return;
    groupConnected_ = true;
  }
  Notify(NotifyGroupConnected, 0);
}

// ---- events from the sockets ----------------------------------------------------------------------------------

void CSockComm::OnAccepted(CGameListenSock* listener) {
  // The new connection stays outside the slots until its JoinRequest or PeerHello is accepted.
  CGameMsgSock* s = NewSocket(false);
  if (!listener->Accept(s, nullptr)) ReleaseSocket(s);
}

void CSockComm::OnLinkConnected(CGameMsgSock* s, int error) {
  bool isHostLink;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The socket may have been released while this event was on its way; it must then start
    // nothing.
    if (std::find(sockets_.begin(), sockets_.end(), s) == sockets_.end()) return;
    isHostLink = s == hostLink_;
  }
  if (error) {
    if (isHostLink)
      Notify(NotifyHostLinkLost, 0);
    else
      NotifyText(NotifyNetworkError, WinsockErrorText(error));
    ReleaseSocket(s);
    return;
  }
  if (isHostLink) {
    // Four bytes of code, 26 of golfer and 16 of listening address make 46. No player id is filled
    // in, since the host assigns it; without a listener the address stays zero.
    uint8_t m[46] = {};
    WriteLE32(m, JoinRequest);
    GolferEntry me;
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      me.golferId = local_.golferId;
      std::memcpy(me.name, local_.name, sizeof me.name);
      if (listener_) std::memcpy(m + 30, listener_->boundAddress, 16);
    }
    PutGolfer(m + 4, me);
    s->SendMessage(kFrameControl, sizeof m, m);
  } else {
    uint8_t m[30];
    WriteLE32(m, PeerHello);
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      PutGolfer(m + 4, local_);
    }
    s->SendMessage(kFrameControl, sizeof m, m);
  }
}

// Also called by BreakLink. Whatever is needed about the player is copied before ReleaseSocket,
// which clears his slot. A connection that never got a slot leaves lost at 0, so no player is
// reported as gone.
void CSockComm::OnLinkClosed(CGameMsgSock* s) {
  uint32_t lost = 0;
  bool wasHostLink = false, host = false;
  GolferEntry left;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (std::find(sockets_.begin(), sockets_.end(), s) == sockets_.end()) return;  // already gone
    host = hostFlag != 0;
    wasHostLink = s == hostLink_;
    if (SlotOf(s) >= 0) {
      lost = s->remote.playerId;
      left = s->remote;
    }
  }
  ReleaseSocket(s);
  if (lost) {
    if (host) Notify(NotifyPlayerLeft, reinterpret_cast<uintptr_t>(GolferCopy(left)), kGolferEntrySize);
    // Host and joiner alike tell their own game which player is lost; nothing is sent to the peers
    // from here.
    uint8_t m[8];
    WriteLE32(m, 0x140c);
    WriteLE32(m + 4, lost);
    PostGameData(0, m, sizeof m);
    // The lost player may have been the one pinged; the first remaining slot takes over.
    if (type_ == 0 && gameStarted) MovePingTarget();
  }
  if (wasHostLink) Notify(NotifyHostLinkLost, 1);
}

void CSockComm::OnFrame(CGameMsgSock* s, uint32_t type, uint8_t* body, uint32_t length) {
  if (type == kFrameControl) {
    OnControl(s, body, length);
    return;
  }
  if (type != kFrameGameData || length < 8) {
    CommMessageFree(body);
    return;
  }
  // The data's length must lie inside the frame; the sender is the player of the connection.
  const uint32_t n = ReadLE32(body + 4);
  uint32_t sender = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (SlotOf(s) >= 0) sender = s->remote.playerId;
  }
  // The length is at least 8 here, so the subtraction cannot wrap: a frame of 20 bytes allows up
  // to 12 of data. A connection without a slot has sender 0, and its data is dropped.
  if (n > length - 8 || sender == 0 || !notifyThread_ || !AdmitFromPeer(sender, body + 8, n)) {
    CommMessageFree(body);
    return;
  }
  WriteLE32(body, sender);
  PostCommMessage(notifyThread_, kGameDataFromPeer, n + 8, body);
}

// Owns the body, which is freed at the end unless a notification took it. The state is checked
// under the lock, and the branches release it before they notify, send or release a socket. A
// message that does not fit the role or the state of the connection is dropped without an answer.
void CSockComm::OnControl(CGameMsgSock* s, uint8_t* body, uint32_t length) {
  if (length < 4) {
    CommMessageFree(body);
    return;
  }
  uint32_t code = ReadLE32(body);
  bool keep = false;  // the body went with a notification
  std::unique_lock<std::recursive_mutex> lock(mutex_);
  const bool isHost = hostFlag != 0;
  const int slot = SlotOf(s);
  // Group messages come from members only.
  if (code >= GolferList && slot < 0 && s != hostLink_) code = 0;
  switch (code) {
    case JoinRequest: {
      // Only a host hears join requests, and only on a connection that has not joined yet.
      if (!isHost || slot >= 0 || s == hostLink_ || length < 46) break;
      GolferEntry joiner = GetGolfer(body + 4);
      const int placed = PlaceInSlot(s);
      if (placed < 0) {
        lock.unlock();
        ReleaseSocket(s);  // a full table: no answer
        break;
      }
      // Ids are not given out again when a player leaves; the counter restarts only in StartHost.
      joiner.playerId = ++nextPlayerId_;
      joiner.flags = 0;
      s->remote = joiner;
      std::memcpy(s->listenAddress, body + 30, 16);
      // The host's own entry stands at 8 and the joiner's new one at 34, which ends at 60. The
      // name in the second stays empty.
      uint8_t answer[60] = {};
      WriteLE32(answer, JoinAccepted);
      PutGolfer(answer + 8, local_);
      GolferEntry assigned;
      assigned.playerId = joiner.playerId;
      assigned.golferId = joiner.golferId;
      PutGolfer(answer + 34, assigned);
      // Once the lock is gone another thread may release the socket, so this reference covers the
      // answer.
      s->AddRef();
      lock.unlock();
      Notify(NotifyPlayerJoined, reinterpret_cast<uintptr_t>(GolferCopy(joiner)), kGolferEntrySize);
      s->SendMessage(kFrameControl, sizeof answer, answer);
      s->Release();
      break;
    }
    case JoinAccepted: {
      if (isHost || s != hostLink_ || joined_ || length < 60) break;
      const GolferEntry assigned = GetGolfer(body + 34);
      // Id 1 is the host's and 0 belongs to nobody, so a joiner's id starts at 2.
      if (assigned.playerId < 2) break;
      local_.playerId = assigned.playerId;
      s->remote = GetGolfer(body + 8);
      // The host takes a slot on the joiner's side too, which makes him a target for game data
      // like the other peers.
      if (PlaceInSlot(s) < 0) break;
      joined_ = true;
      break;
    }
    case PeerAddresses: {
      if (isHost || s != hostLink_ || !joined_ || length < 8) break;
      const uint32_t count = ReadLE32(body + 4);
      // Count is limited before it is multiplied: two addresses need 8 + 32 = 40 bytes.
      if (count > 2 || length < 8 + 16 * count) break;
      std::vector<uint8_t> addresses(body + 8, body + 8 + 16 * count);
      for (Pending& p : pending_) p = Pending{};
      lock.unlock();
      for (uint32_t k = 0; k < count; ++k) {
        CGameMsgSock* link = NewSocket(false);
        {
          std::lock_guard<std::recursive_mutex> again(mutex_);
          // Entered before Connect, because PeerHelloReply is accepted only from a socket that is
          // pending.
          pending_[k] = Pending{true, false, link};
        }
        if (!link->CreateStream(static_cast<int>(family_), 0) || !link->Connect(addresses.data() + 16 * k)) {
          NotifyText(NotifyNetworkError, WinsockErrorText(static_cast<int>(link->lastError())));
          ReleaseSocket(link);
        }
      }
      break;
    }
    case MeshComplete: {
      if (!isHost || slot < 0) break;
      slots_[slot].meshComplete = true;
      lock.unlock();
      CheckGroupConnected();
      break;
    }
    case PeerHello: {
      // A later joiner connecting to this one.
      if (isHost || !joined_ || slot >= 0 || s == hostLink_ || length < 30) break;
      const GolferEntry sender = GetGolfer(body + 4);
      // Refuses the ids of nobody and the host, this player's own id, and one already in a slot,
      // so a player cannot hold two slots.
      if (sender.playerId < 2 || sender.playerId == local_.playerId || SocketOf(sender.playerId)) break;
      s->remote = sender;
      if (PlaceInSlot(s) < 0) break;
      uint8_t answer[30];
      WriteLE32(answer, PeerHelloReply);
      PutGolfer(answer + 4, local_);
      s->AddRef();
      lock.unlock();
      s->SendMessage(kFrameControl, sizeof answer, answer);
      s->Release();
      break;
    }
    case PeerHelloReply: {
      if (isHost || slot >= 0 || length < 30) break;
      Pending* mine = nullptr;
      // Only a connection this machine opened itself, from the host's address list, may answer
      // here.
      for (Pending& p : pending_)
        if (p.used && p.sock == s) mine = &p;
      if (!mine) break;
      const GolferEntry answerer = GetGolfer(body + 4);
      if (answerer.playerId < 2 || answerer.playerId == local_.playerId || SocketOf(answerer.playerId)) break;
      s->remote = answerer;
      if (PlaceInSlot(s) < 0) break;
      mine->acknowledged = true;
      bool all = true;
      // With two pending links the first reply stops at this check, and the second one sends
      // MeshComplete to the host.
      for (const Pending& p : pending_)
        if (p.used && !p.acknowledged) all = false;
      CGameMsgSock* host = hostLink_;
      if (!all || !host) break;
      host->AddRef();
      lock.unlock();
      uint8_t m[8] = {};
      WriteLE32(m, MeshComplete);
      host->SendMessage(kFrameControl, sizeof m, m);
      host->Release();
      break;
    }
    case GolferList: {
      if (length < 8) break;
      const uint32_t count = ReadLE32(body + 4);
      if (count > kPeerSlots || length < 8 + kGolferEntrySize * count) break;
      for (uint32_t i = 0; i < count; ++i) body[8 + kGolferEntrySize * i + 25] = 0;  // names end in their field
      lock.unlock();
      Notify(NotifyGolferList, reinterpret_cast<uintptr_t>(body), length);
      keep = true;
      break;
    }
    case AddGolfer:
    case RemoveGolfer: {
      if (length < 30) break;
      // The last byte of the golfer's name, 4 + 25, so that the name ends in its field.
      body[29] = 0;
      lock.unlock();
      Notify(code == AddGolfer ? NotifyGolferAdded : NotifyGolferRemoved, reinterpret_cast<uintptr_t>(body), length);
      keep = true;
      break;
    }
    case PlayerReady:
    case PlayerNotReady: {
      if (length < 8) break;
      const uint32_t id = ReadLE32(body + 4);
      lock.unlock();
      // Only passes the news on; the ready flag of the slot is changed by MarkReady alone.
      Notify(code == PlayerReady ? NotifyPlayerReady : NotifyPlayerNotReady, id);
      break;
    }
    case ChatText: {
      if (length < 8) break;
      const uint32_t n = ReadLE32(body + 4);
      if (n > kChatLimit || n > length - 8) break;
      lock.unlock();
      NotifyText(NotifyChatText, TextCopy(reinterpret_cast<char*>(body + 8), n));
      // Joiners send chat to the host only, so he passes it to everyone but the sender. The body
      // is still valid, as the notification got a copy.
      if (isHost) Send(Targets(false, s), kFrameControl, body, 8 + n);
      break;
    }
    default:
      break;
  }
  if (lock.owns_lock()) lock.unlock();
  if (!keep) CommMessageFree(body);
}

// ---- game data ------------------------------------------------------------------------------------------------

void CSockComm::SendGameData(uint32_t destination, const void* data, uint32_t n) {
  if (n == 0) return;
  if (destination == 0) {
    BroadcastGameData(0, data, n);
    return;
  }
  CGameMsgSock* s;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Data addressed to this player himself is dropped, not delivered locally. Destination 0,
    // handled above, does include him.
    if (destination == local_.playerId) return;
    s = SocketOf(destination);
    if (!s) return;
    s->AddRef();
  }
  // The frame is a sender field left at 0 for the receiver to fill in, the length at 4, the data
  // at 8 and four spare zero bytes: 8 bytes of data make a frame of 20.
  std::vector<uint8_t> body(n + 12, 0);
  WriteLE32(body.data() + 4, n);
  std::memcpy(body.data() + 8, data, n);
  s->SendMessage(kFrameGameData, n + 12, body.data());
  s->Release();
}

void CSockComm::BroadcastGameData(uint32_t origin, const void* data, uint32_t n) {
  uint32_t me;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    me = local_.playerId;
  }
  // Data whose origin is this player is neither posted again nor sent out.
  if (n == 0 || origin == me) return;
  PostGameData(me, data, n);
  SendToOthers(data, n);
}

void CSockComm::SendToOthers(const void* data, uint32_t n) {
  if (n == 0) return;
  bool host;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    host = hostFlag != 0;
  }
  // The host sends to ready players only, a joiner to every occupied slot.
  const std::vector<CGameMsgSock*> to = Targets(host);
  std::vector<uint8_t> body(n + 12, 0);
  WriteLE32(body.data() + 4, n);
  std::memcpy(body.data() + 8, data, n);
  Send(to, kFrameGameData, body.data(), n + 12);
}

void CSockComm::SendGameWords(uint32_t destination, uint32_t a, uint32_t b) {
  if (destination == GetLocalId()) return;
  if (destination == 0) {
    BroadcastGameWords(0, a, b);
    return;
  }
  uint8_t words[8];
  WriteLE32(words, a);
  WriteLE32(words + 4, b);
  SendGameData(destination, words, 8);
}

void CSockComm::BroadcastGameWords(uint32_t origin, uint32_t a, uint32_t b) {
  if (origin == GetLocalId()) return;
  uint8_t words[8];
  WriteLE32(words, a);
  WriteLE32(words + 4, b);
  BroadcastGameData(origin, words, 8);
}

// ---- players --------------------------------------------------------------------------------------------------

int CSockComm::SetLocalGolfer(const char* name) {
  uint16_t identifier = 0;
  const bool found = FindNetGolfer(name, &identifier);
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  SetGolferName(local_, name);
  // A name that is not found still becomes the local name, but the earlier golfer id stays.
  if (found) local_.golferId = identifier;
  return 1;
}

uint32_t CSockComm::GetLocalId() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return local_.playerId;
}

// Builds the snapshot that GetPlayerCount and GetPlayerEntry read; it does not follow later joins
// or losses. It stops at four entries and adds the local player last, so he is the one left out
// when four others fill it.
void CSockComm::BuildPlayerList(int includeSelf) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::memset(playerList_, 0, sizeof playerList_);
  playerCount_ = 0;
  const auto add = [&](const GolferEntry& e) {
    if (playerCount_ >= 4) return;
    WriteLE32(playerList_[playerCount_], e.playerId);
    std::memcpy(playerList_[playerCount_] + 4, e.name, 16);
    ++playerCount_;
  };
  for (const Slot& slot : slots_)
    if (slot.used && (!hostFlag || slot.ready)) add(slot.sock->remote);
  if (includeSelf && joined_) add(local_);
}

int CSockComm::GetPlayerCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return playerCount_;
}

// Points into the snapshot, which the next BuildPlayerList overwrites. Entries past the count are
// zeros, and an index outside 0 to 3 gives null.
const uint8_t* CSockComm::GetPlayerEntry(int n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return n >= 0 && n < 4 ? playerList_[n] : nullptr;
}

void CSockComm::BreakLink(uint32_t id) {
  CGameMsgSock* s;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    s = SocketOf(id);
    if (s) s->AddRef();
  }
  if (!s) return;
  // Takes the same path as a connection closed by the other side, notifications included. The
  // reference added above keeps the socket valid until it returns.
  OnLinkClosed(s);
  s->Release();
}

void CSockComm::DropPlayer(uint32_t id) {
  CGameMsgSock* s;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    s = SocketOf(id);
  }
  // Unlike BreakLink, this reports nothing to the game or the notification thread.
  if (s) ReleaseSocket(s);
  if (type_ == 0 && gameStarted) MovePingTarget();
}

uint32_t CSockComm::FirstPeerIp() {
  uint8_t address[16] = {};
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (const Slot& slot : slots_)
      if (slot.used) {
        slot.sock->GetPeerAddress(address);
        break;
      }
  }
  // Bytes 4 to 7 of an IPv4 address record, in network order as the ping wants them; 0 when no
  // slot is occupied.
  uint32_t ip;
  std::memcpy(&ip, address + 4, 4);
  return ip;
}

void CSockComm::MovePingTarget() { SetPingTarget(FirstPeerIp()); }

void CSockComm::BeginGame() {
  // Closed first, so no new connection is accepted once the game has begun.
  CloseListener();
  gameStarted = 1;
  if (type_ == 0) StartPing(FirstPeerIp());
  EndSessionManager();
}

// For the local id the address is looked up from the host name, and its port is 0. The record
// stays as it was when the lookup fails or the id has no slot.
void CSockComm::GetPeerAddress(uint32_t id, uint8_t* record) {
  if (id == GetLocalId()) {
    char name[64];
    if (ws::gethostname(name, sizeof name) != 0) return;
    const ws::hostent* h = ws::gethostbyname(name);
    if (!h || !h->h_addr_list[0]) return;
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    std::memcpy(&a.sin_addr, h->h_addr_list[0], 4);
    std::memcpy(record, &a, 16);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (CGameMsgSock* s = SocketOf(id)) s->GetPeerAddress(record);
}

int CSockComm::UsedSlots() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  int n = 0;
  for (const Slot& slot : slots_) n += slot.used;
  return n;
}

bool CSockComm::Listening() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return listener_ != nullptr;
}

int CSockComm::SocketCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Counts connections without a slot as well, so it can exceed UsedSlots.
  return static_cast<int>(sockets_.size()) + (listener_ ? 1 : 0);
}

}  // namespace net
