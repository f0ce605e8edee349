// Socket objects of the comm layer: a Winsock socket that receives its events as virtual calls from the socket
// window, and a stream socket with connects by address or name, listening, accepting and whole sends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "winsock.h"

namespace net {

// Socket states.
enum : uint8_t { kSockNew, kSockCreated, kSockStream, kSockConnecting, kSockConnected, kSockListening, kSockClosed };

// Winsock event codes as the socket window reports them.
constexpr long kEventRead = winsock::FD_READ, kEventWrite = winsock::FD_WRITE, kEventAccept = winsock::FD_ACCEPT,
               kEventConnect = winsock::FD_CONNECT, kEventClose = winsock::FD_CLOSE;

class CSock {
 public:
  CSock();
  CSock(const CSock&) = delete;
  CSock& operator=(const CSock&) = delete;

  // The socket window holds the object while one of these runs; the owner lets go with Release, and the object
  // goes when the last holder has let go (never while its own notification runs).
  virtual void OnRead(int /*error*/) {}
  virtual void OnWrite(int /*error*/) {}
  virtual void OnAccept(int /*error*/) {}
  virtual void OnConnect(int error);
  virtual void OnClose(int /*error*/) {}
  virtual void OnHostResolved(int /*error*/) {}

  void AddRef() { refs_.fetch_add(1); }
  // A hold on an object that may be going: false once its last holder has let go.
  bool TryAddRef() {
    int n = refs_.load();
    while (n > 0)
      if (refs_.compare_exchange_weak(n, n + 1)) return true;
    return false;
  }
  void Release();

  int Create(int family, int kind, int protocol);
  int Close();
  int Bind(const void* address);
  int SetOption(int level, int name, const void* value, int length);
  int GetOption(int level, int name, void* value, int* length);
  int GetLocalAddress(void* record);
  int GetPeerName(void* record);
  int SelectEvents(long mask);

  // Datagram use.
  int CreateDatagram(int family, int protocol);
  int BindDatagram(const void* address);
  int SendTo(const void* data, int length, const void* address);
  int ReceiveFrom(void* buffer, int size, void* address);

  winsock::SOCKET socket() const { return socket_; }
  uint8_t state() const { return state_; }
  uint32_t family() const { return family_; }
  uint32_t lastError() const { return lastError_; }
  int addressLength() const { return static_cast<int>(addressLength_); }

 protected:
  virtual ~CSock();
  int Fail();  // stores the last error, returns 0

  winsock::SOCKET socket_ = winsock::INVALID_SOCKET;
  uint8_t localAddress_[16] = {};
  char* lookupBuffer_ = nullptr;
  uint32_t family_ = 0, kind_ = 0, protocol_ = 0, addressLength_ = 16, lastError_ = 0;
  CRITICAL_SECTION lock_{};
  std::atomic<uint8_t> state_{kSockNew};

 private:
  std::atomic<int> refs_{1};
};

class CStreamSock : public CSock {
 public:
  CStreamSock();
  void OnHostResolved(int error) override;
  // Room again after a send that would have blocked: the bytes that waited go on.
  void OnWrite(int error) override;

  int CreateStream(int family, int protocol);
  int Connect(const void* address);
  int ConnectByName(const char* host, uint16_t port);
  int Listen(int backlog);
  int Accept(CStreamSock* into, void* address);
  void GetPeerAddress(void* record) const;
  // Sends all of it: what the socket cannot take at once waits, in order, and goes as the peer reads, so that no
  // thread waits on a peer that has stopped reading (the round's handshakes tell when a machine is lost, and drop
  // it on every machine alike). A failing send closes, and so does one that would leave more than kMostQueued
  // bytes waiting. The length asked for, or 0 when not connected or the length is negative (nothing is sent).
  int Send(const void* data, int length);
  static constexpr size_t kMostQueued = size_t{4} << 20;
  // A buffer of a send or receive in parts.
  struct Part {
    const void* data;
    int length;
  };
  static constexpr int kMostParts = 4;
  // Sends the parts, in order, as Send sends one buffer (one system call when the window has room); 1 when all
  // went, 0 when not connected or the send failed (and closed). A count outside 1..kMostParts or a negative
  // length sends nothing and gives 0.
  int SendParts(const Part* parts, int count);
  int Receive(void* buffer, int size);
  // One receive into the parts, in order (up to kMostParts): the bytes received, 0 when not connected or at
  // the end, -1 on an error (lastError_).
  int ReceiveParts(const Part* parts, int count);
  // Bytes sent but still waiting for room in the socket.
  size_t Queued();

 protected:
  uint8_t peerAddress_[16] = {};
  uint32_t largestChunk_ = 100000;

 private:
  // Under the socket's lock. Hands the socket what it takes of the parts from part `part`, byte `at` on (moved on
  // past what went): 0 when everything went or the socket is full, else the error.
  int SendSome(const Part* parts, int count, int& part, size_t& at);
  // Sends what waits; 0, or the error.
  int SendQueued();
  std::vector<uint8_t> queued_;
  size_t queuedAt_ = 0;  // bytes of queued_ already sent
};

}  // namespace net
