#include "net/cmsgsock.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/core/commqueue.h"
#include "platformlib/core/byteorder.h"

namespace net {

uint8_t* AllocMessage(uint32_t size) { return CommMessageAllocFilled(size); }
void FreeMessage(uint8_t* message) { CommMessageFree(message); }

FrameReader::~FrameReader() { FreeMessage(body_); }

bool FrameReader::Feed(const uint8_t* data, size_t count, Sink sink, void* context) {
  while (count > 0 && !failed_) {
    if (!inBody_) {
      const uint32_t take = static_cast<uint32_t>(std::min<size_t>(kFrameHeaderSize - have_, count));
      std::memcpy(header_ + have_, data, take);
      have_ += take;
      data += take;
      count -= take;
      if (have_ < kFrameHeaderSize) break;
      length_ = ReadLE32(header_);
      type_ = ReadLE32(header_ + 4);
      if (length_ > kLargestFrameBody) {
        failed_ = true;
        break;
      }
      body_ = AllocMessage(length_ + kFrameHeaderSize);
      if (!body_) {
        failed_ = true;
        break;
      }
      have_ = 0;
      inBody_ = true;
    }
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(length_ - have_, count));
    if (take) std::memcpy(body_ + have_, data, take);
    have_ += take;
    data += take;
    count -= take;
    if (have_ == length_) {
      uint8_t* body = body_;
      body_ = nullptr;
      have_ = 0;
      inBody_ = false;
      sink(context, type_, body, length_);
    }
  }
  return !failed_;
}

void FrameReader::Took(size_t count, Sink sink, void* context) {
  have_ += static_cast<uint32_t>(count);
  if (have_ < length_) return;
  uint8_t* body = body_;
  body_ = nullptr;
  have_ = 0;
  inBody_ = false;
  sink(context, type_, body, length_);
}

void CMsgSock::Deliver(void* self, uint32_t type, uint8_t* body, uint32_t length) {
  static_cast<CMsgSock*>(self)->OnMessage(type, body, length);
}

namespace {
constexpr size_t kDirectBody = 2048;
constexpr uint32_t kLargeFrame = 8192;
}  // namespace

void CMsgSock::OnRead(int) {
  // A notification takes what the socket holds, in reads of the receive buffer's size (a bounded number).
  for (int reads = 0; reads < 64; ++reads) {
    // The rest of a body of some size goes straight where the handler gets it: no second copy. After a large
    // frame the next is likely large too: only the rest of this one and the next header are read into the
    // buffer, so that the next body is received in place.
    // A body received in place takes the next header with it, into the room behind the body: one read a frame
    // while large frames follow each other, and a read that comes back short shows the socket is drained.
    size_t room = 0;
    uint8_t* body = reader_.BodyRoom(&room);
    const bool direct = room >= kDirectBody;
    int asked = static_cast<int>(direct ? room + kFrameHeaderSize : sizeof receive_);
    if (!direct && reader_.length() >= kLargeFrame) asked = static_cast<int>(room + kFrameHeaderSize);
    const int n = Receive(direct ? body : receive_, asked);
    if (n < 0) {
      if (lastError_ == winsock::WSAECONNRESET) OnClose(winsock::WSAECONNRESET);
      return;
    }
    if (n == 0) {
      // Not connected any more (closed here), or the peer closed.
      if (state_ == kSockConnected) OnClose(winsock::WSAESHUTDOWN);
      return;
    }
    bool fed = true;
    if (direct) {
      // The header bytes leave the body before it is handed on: its handler owns it from then on.
      const size_t took = std::min(static_cast<size_t>(n), room), behind = static_cast<size_t>(n) - took;
      uint8_t next[kFrameHeaderSize];
      std::memcpy(next, body + room, behind);
      reader_.Took(took, &Deliver, this);
      if (behind) fed = reader_.Feed(next, behind, &Deliver, this);
    } else {
      fed = reader_.Feed(receive_, static_cast<size_t>(n), &Deliver, this);
    }
    if (!fed) {
      // A peer that announces a frame longer than any game message is not trusted with more.
      OnClose(winsock::WSAEMSGSIZE);
      return;
    }
    if (n < asked || state_ != kSockConnected) return;
  }
}

int CMsgSock::SendMessage(uint32_t type, uint32_t length, const void* body) {
  // Header and body go in one send under the socket's lock, so frames from several threads never interleave
  // and no frame lock is shared between sockets.
  // The frame is built in a buffer of the sending thread, kept between sends (no allocation, no clearing).
  thread_local std::vector<uint8_t> frame;
  if (frame.size() < kFrameHeaderSize + length) frame.resize(kFrameHeaderSize + length);
  WriteLE32(frame.data(), length);
  WriteLE32(frame.data() + 4, type);
  if (length) std::memcpy(frame.data() + kFrameHeaderSize, body, length);
  Send(frame.data(), static_cast<int>(kFrameHeaderSize + length));
  return 1;
}

void CDgramMsgSock::OnRead(int) {
  uint8_t from[16] = {};
  const int n = ReceiveFrom(receive_, sizeof receive_, from);
  if (n <= 0) return;
  uint8_t* message = AllocMessage(static_cast<uint32_t>(n));
  if (!message) return;
  std::memcpy(message, receive_, static_cast<size_t>(n));
  OnDatagram(message, static_cast<uint32_t>(n), from);
}

}  // namespace net
