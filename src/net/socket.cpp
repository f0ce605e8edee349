/*
 * Wraps Winsock sockets in reference-counted objects that learn of their events through a
 * registration with the socket window instead of blocking. The base class owns the handle, its
 * options, its closing and the datagram calls; the stream class adds connecting, accepting and
 * ordered sending. Outgoing data goes straight to the socket as far as it takes it, the rest is
 * queued, and the write notification drains the queue. A lock shared by sending and closing guards
 * the handle and the queue, and the state decides whether stream data may flow. A socket has to be
 * created, or filled in by accepting, before its other calls are of use.
 */
#include "net/socket.h"

#include <algorithm>
#include <cstring>

#include "net/sockwindow.h"

namespace net {
namespace ws = winsock;

namespace {
// Room for four of the largest frames sent in one piece (8 + 16384 bytes): a buffer of 16000 bytes could not
// take even one, and every such frame would wait on the peer's reads.
constexpr int kBufferSize = 4 * (8 + 16384);

// The socket buffers of every socket; a stream sends each frame at once, instead of holding a small one back
// until the peer acknowledges the one before (which it may delay by tens of milliseconds).
void SetSocketOptions(ws::SOCKET s, int kind) {
  // Results are not looked at: a socket that refuses an option goes on with its default. The size
  // works out at 4 * 16392 = 65568 bytes.
  const int size = kBufferSize;
  ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
  ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  if (kind == ws::SOCK_STREAM) {
    const int on = 1;
    ws::setsockopt(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  }
}
}  // namespace

CSock::CSock() { InitializeCriticalSection(&lock_); }

CSock::~CSock() {
  Close();
  delete[] lookupBuffer_;
  DeleteCriticalSection(&lock_);
}

void CSock::Release() {
  // fetch_sub returns the count from before, so 1 means this was the last hold. The object may be
  // gone after this call.
  if (refs_.fetch_sub(1) == 1) delete this;
}

int CSock::Fail() {
  // Winsock keeps one last error per thread, so this has to run before another Winsock call
  // replaces it. The 0 lets callers fail with a single return.
  lastError_ = static_cast<uint32_t>(ws::WSAGetLastError());
  return 0;
}

void CSock::OnConnect(int error) {
  // On an error the state stays as it was; a derived class that wants to react has to override
  // this.
  if (error == 0) state_ = kSockConnected;
}

// Call it on an object that holds no socket, since the old handle would be overwritten, not
// closed. On failure the fields keep their values.
int CSock::Create(int family, int kind, int protocol) {
  const ws::SOCKET s = ws::socket(family, kind, protocol);
  if (s == ws::INVALID_SOCKET) return Fail();
  SetSocketOptions(s, kind);
  family_ = static_cast<uint32_t>(family);
  kind_ = static_cast<uint32_t>(kind);
  protocol_ = static_cast<uint32_t>(protocol);
  // The size of the address record the system expects: 14 bytes for IPX, 16 for IPv4. Bind,
  // connect and send pass it on.
  addressLength_ = family == ws::AF_IPX ? 14 : 16;
  socket_ = s;
  state_ = kSockCreated;
  return 1;
}

int CSock::Close() {
  // Taking the handle out under the lock means only one caller gets to close it, and that a send
  // in progress ends first. A second call finds no socket and still returns 1.
  EnterCriticalSection(&lock_);
  const ws::SOCKET s = socket_;
  socket_ = ws::INVALID_SOCKET;
  LeaveCriticalSection(&lock_);
  if (s != ws::INVALID_SOCKET) {
    // Unregistered before the handle is closed, because Windows may give the same value to the
    // next socket created.
    UnregisterSocket(s);
    // Reset rather than drain.
    ws::linger abort{1, 0};
    ws::setsockopt(s, ws::SOL_SOCKET, ws::SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ws::closesocket(s);
    state_ = kSockClosed;
  }
  return 1;
}

int CSock::Bind(const void* address) {
  if (ws::bind(socket_, static_cast<const ws::sockaddr*>(address), static_cast<int>(addressLength_)) != 0)
    return Fail();
  return 1;
}

int CSock::SetOption(int level, int name, const void* value, int length) {
  if (ws::setsockopt(socket_, level, name, static_cast<const char*>(value), length) != 0) return Fail();
  return 1;
}

int CSock::GetOption(int level, int name, void* value, int* length) {
  if (ws::getsockopt(socket_, level, name, static_cast<char*>(value), length) != 0) return Fail();
  return 1;
}

int CSock::GetLocalAddress(void* record) {
  int length = sizeof localAddress_;
  if (ws::getsockname(socket_, reinterpret_cast<ws::sockaddr*>(localAddress_), &length) != 0) return Fail();
  // Copies 14 or 16 bytes, depending on the family, so the end of a 16-byte record stays untouched
  // for IPX.
  std::memcpy(record, localAddress_, addressLength_);
  return 1;
}

int CSock::GetPeerName(void* record) {
  int length = 16;
  if (ws::getpeername(socket_, static_cast<ws::sockaddr*>(record), &length) != 0) return Fail();
  return 1;
}

int CSock::SelectEvents(long mask) { return RegisterSocket(socket_, mask, this); }

int CSock::CreateDatagram(int family, int protocol) {
  if (protocol == 0) protocol = family == ws::AF_IPX ? ws::NSPROTO_IPX : ws::IPPROTO_UDP;
  return Create(family, ws::SOCK_DGRAM, protocol);
}

int CSock::BindDatagram(const void* address) {
  if (!Bind(address)) return 0;
  return SelectEvents(kEventRead);
}

int CSock::SendTo(const void* data, int length, const void* address) {
  // Held during the call so that Close, which needs this lock to take the handle, cannot close it
  // meanwhile.
  EnterCriticalSection(&lock_);
  ws::sendto(socket_, static_cast<const char*>(data), length, 0, static_cast<const ws::sockaddr*>(address),
             static_cast<int>(addressLength_));
  LeaveCriticalSection(&lock_);
  return length;
}

int CSock::ReceiveFrom(void* buffer, int size, void* address) {
  int length = 16;
  return ws::recvfrom(socket_, static_cast<char*>(buffer), size, 0, static_cast<ws::sockaddr*>(address), &length);
}

CStreamSock::CStreamSock() { state_ = kSockStream; }

int CStreamSock::CreateStream(int family, int protocol) {
  if (protocol == 0) protocol = family == ws::AF_IPX ? ws::NSPROTO_SPX : ws::IPPROTO_TCP;
  largestChunk_ = family == ws::AF_IPX ? 20000 : 100000;
  return Create(family, ws::SOCK_STREAM, protocol);
}

int CStreamSock::Connect(const void* address) {
  // Copies 16 bytes whatever the family, so even a 14-byte IPX address has to come in a 16-byte
  // record.
  std::memcpy(peerAddress_, address, 16);
  // Connecting before the call: its notification may arrive on the socket window's thread before it returns.
  const uint8_t before = state_.exchange(kSockConnecting);
  SelectEvents(kEventRead | kEventWrite | kEventConnect | kEventClose);
  // WSAEWOULDBLOCK means the attempt is under way; its outcome arrives later through OnConnect.
  // Only other errors count as failure and bring back the earlier state.
  if (ws::connect(socket_, static_cast<const ws::sockaddr*>(address), static_cast<int>(addressLength_)) != 0 &&
      ws::WSAGetLastError() != ws::WSAEWOULDBLOCK) {
    state_ = before;
    return Fail();
  }
  return 1;
}

// Returning 1 only says that the lookup has started. Family and port wait in peerAddress_ until
// OnHostResolved adds the IP address and connects.
int CStreamSock::ConnectByName(const char* host, uint16_t port) {
  ws::sockaddr_in peer{};
  peer.sin_family = ws::AF_INET;
  peer.sin_port = ws::htons(port);
  std::memcpy(peerAddress_, &peer, sizeof peer);
  if (!lookupBuffer_) lookupBuffer_ = new char[ws::MAXGETHOSTSTRUCT];
  const uint8_t before = state_.exchange(kSockConnecting);
  if (!LookupHostAsync(host, lookupBuffer_, ws::MAXGETHOSTSTRUCT, this)) {
    state_ = before;
    return 0;
  }
  return 1;
}

// Every failure from here on ends in OnConnect with a nonzero error, so the user of ConnectByName
// learns of it in the same place as a refused connection.
void CStreamSock::OnHostResolved(int error) {
  if (error) {
    OnConnect(error);
    return;
  }
  const auto* h = reinterpret_cast<const ws::hostent*>(lookupBuffer_);
  if (!h || !h->h_addr_list || !h->h_addr_list[0]) {
    OnConnect(ws::WSAHOST_NOT_FOUND);
    return;
  }
  ws::sockaddr_in peer;
  std::memcpy(&peer, peerAddress_, sizeof peer);
  std::memcpy(&peer.sin_addr, h->h_addr_list[0], 4);
  // A connect that fails at once brings no notification, so it is reported by hand.
  if (!Connect(&peer)) OnConnect(static_cast<int>(lastError_));
}

int CStreamSock::Listen(int backlog) {
  // Selected before listening starts, so that a connection arriving right away is reported.
  SelectEvents(kEventAccept);
  if (ws::listen(socket_, backlog) != 0) return Fail();
  state_ = kSockListening;
  return 1;
}

// `into` must hold no socket yet: it is not created but takes the new handle and copies the
// listener's family, protocol and chunk size. `address` may be null.
int CStreamSock::Accept(CStreamSock* into, void* address) {
  uint8_t peer[16] = {};
  int length = sizeof peer;
  const ws::SOCKET s = ws::accept(socket_, reinterpret_cast<ws::sockaddr*>(peer), &length);
  if (s == ws::INVALID_SOCKET) return Fail();
  SetSocketOptions(s, ws::SOCK_STREAM);
  if (address) std::memcpy(address, peer, 16);
  std::memcpy(into->peerAddress_, peer, 16);
  into->socket_ = s;
  into->family_ = family_;
  into->kind_ = kind_;
  into->protocol_ = protocol_;
  into->addressLength_ = addressLength_;
  into->largestChunk_ = largestChunk_;
  // Set before events are selected, because Receive and OnWrite do nothing unless the state is
  // connected. The registration is needed since an accepted socket starts with the listener's
  // event selection.
  into->state_ = kSockConnected;
  into->SelectEvents(kEventRead | kEventWrite | kEventClose);
  return 1;
}

void CStreamSock::GetPeerAddress(void* record) const { std::memcpy(record, peerAddress_, 16); }

int CStreamSock::Send(const void* data, int length) {
  if (state_ != kSockConnected || length < 0) return 0;
  const Part part{data, length};
  SendParts(&part, 1);
  return length;
}

// Sends from byte `at` of `part` onward and moves both past what went, so a caller can resume
// there. Returns 0 both when all went and when the socket is full; `part < count` tells them
// apart. Anything else is a Winsock error. The caller holds the lock.
int CStreamSock::SendSome(const Part* parts, int count, int& part, size_t& at) {
  while (part < count) {
    if (at == static_cast<size_t>(parts[part].length)) {
      ++part;
      at = 0;
      continue;
    }
    ws::WSABUF buffers[kMostParts];
    DWORD used = 0;
    size_t chunk = 0;
    // Gathers parts up to largestChunk_ for one call. With a limit of 20000 and parts of 8 and
    // 30000 bytes, the first call offers 8 + 19992 and, if all of it goes, the next the last
    // 10008.
    for (int i = part; i < count && chunk < largestChunk_; ++i) {
      const size_t from = i == part ? at : 0;
      const size_t take = std::min(static_cast<size_t>(parts[i].length) - from, largestChunk_ - chunk);
      if (!take) continue;
      buffers[used++] = {static_cast<ws::u_long>(take), const_cast<char*>(static_cast<const char*>(parts[i].data) + from)};
      chunk += take;
    }
    DWORD sent = 0;
    if (ws::WSASend(socket_, buffers, used, &sent, 0, nullptr, nullptr) == 0 && sent > 0) {
      // Past what went: whole parts, then into the one it ended in.
      for (size_t left = sent; left > 0;) {
        const size_t rest = static_cast<size_t>(parts[part].length) - at;
        if (left < rest) {
          at += left;
          break;
        }
        left -= rest;
        ++part;
        at = 0;
      }
      continue;
    }
    const int error = ws::WSAGetLastError();
    // Full: the socket window reports when there is room again.
    return error == ws::WSAEWOULDBLOCK || error == ws::WSAENOBUFS ? 0 : error;
  }
  return 0;
}

// Called with the lock held. The bytes before queuedAt_ have already gone; the queue is empty when
// queuedAt_ equals its size.
int CStreamSock::SendQueued() {
  if (queuedAt_ == queued_.size()) return 0;
  const Part rest{queued_.data() + queuedAt_, static_cast<int>(queued_.size() - queuedAt_)};
  int part = 0;
  size_t at = 0;
  const int error = SendSome(&rest, 1, part, at);
  if (part == 1) {
    queued_.clear();
    queued_.shrink_to_fit();
    queuedAt_ = 0;
  } else {
    // With 100 bytes queued, sending 30 only moves the offset to 30, while sending 60 passes the
    // half and erases them, leaving 40 at offset 0.
    queuedAt_ += at;
    // What went leaves the buffer once it is most of it: a peer that reads slowly but always does not make it grow.
    if (queuedAt_ > queued_.size() / 2) {
      queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(queuedAt_));
      queuedAt_ = 0;
    }
  }
  return error;
}

// Returns 1 once the whole frame is sent or queued, which does not mean it has arrived. The parts
// are copied when queued, so the caller may reuse its buffers afterwards.
int CStreamSock::SendParts(const Part* parts, int count) {
  if (state_ != kSockConnected || count < 1 || count > kMostParts) return 0;
  for (int i = 0; i < count; ++i)
    if (parts[i].length < 0) return 0;
  AddRef();  // a failing send closes, which may let go of the last hold
  EnterCriticalSection(&lock_);
  // What waits goes first: the frames keep their order.
  int failure = SendQueued();
  int part = 0;
  size_t at = 0;
  // Tried only when nothing waits any more; otherwise the whole frame joins the end of the queue.
  if (!failure && queuedAt_ == queued_.size()) failure = SendSome(parts, count, part, at);
  if (!failure && part < count) {
    size_t rest = 0;
    // Counts what did not go: for parts of 8 and 100 bytes of which 50 went, `part` is 1, `at` is
    // 42 and the rest is 58.
    for (int i = part; i < count; ++i) rest += static_cast<size_t>(parts[i].length) - (i == part ? at : 0);
    // A peer that lets so much pile up reads nothing any more: it is given up rather than the memory.
    if (queued_.size() - queuedAt_ + rest > kMostQueued) failure = ws::WSAENOBUFS;
    for (; !failure && part < count; ++part, at = 0) {
      const auto* data = static_cast<const uint8_t*>(parts[part].data);
      queued_.insert(queued_.end(), data + at, data + parts[part].length);
    }
  }
  if (failure) lastError_ = static_cast<uint32_t>(failure);
  LeaveCriticalSection(&lock_);
  // Called after the lock is left, so that a handler taking other locks does not do so while
  // holding this one.
  if (failure) OnClose(failure);
  Release();
  return failure ? 0 : 1;
}

void CStreamSock::OnWrite(int error) {
  if (state_ != kSockConnected) return;
  EnterCriticalSection(&lock_);
  // An empty queue sends nothing and gives 0, so a notification with nothing waiting has no
  // effect.
  const int failure = error ? error : SendQueued();
  if (failure) lastError_ = static_cast<uint32_t>(failure);
  LeaveCriticalSection(&lock_);
  if (failure) OnClose(failure);
}

size_t CStreamSock::Queued() {
  EnterCriticalSection(&lock_);
  const size_t n = queued_.size() - queuedAt_;
  LeaveCriticalSection(&lock_);
  return n;
}

// Gives 0 when not connected as well as when the peer has ended the stream. A negative result
// includes the case of no data yet, told by WSAEWOULDBLOCK in lastError_.
int CStreamSock::Receive(void* buffer, int size) {
  if (state_ != kSockConnected) return 0;
  const int n = ws::recv(socket_, static_cast<char*>(buffer), size, 0);
  if (n < 0) Fail();
  return n;
}

// One read fills the parts in order and may stop anywhere: with parts of 8 and 100 bytes, 60
// received means 8 in the first and 52 in the second. The caller carries on from there.
int CStreamSock::ReceiveParts(const Part* parts, int count) {
  if (state_ != kSockConnected) return 0;
  ws::WSABUF buffers[kMostParts];
  if (count < 1 || count > kMostParts) return 0;
  for (int i = 0; i < count; ++i)
    buffers[i] = {static_cast<ws::u_long>(parts[i].length), static_cast<char*>(const_cast<void*>(parts[i].data))};
  DWORD received = 0, flags = 0;
  if (ws::WSARecv(socket_, buffers, static_cast<DWORD>(count), &received, &flags, nullptr, nullptr) != 0) {
    Fail();
    return -1;
  }
  return static_cast<int>(received);
}

}  // namespace net
