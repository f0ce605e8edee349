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

bool FrameReader::BeginInto(const uint8_t* header, uint8_t* buffer, uint32_t capacity, uint32_t smallest,
                            uint32_t slack) {
  const uint32_t length = ReadLE32(header);
  if (!BetweenFrames() || length < smallest || length > kLargestFrameBody || capacity < length + kFrameHeaderSize ||
      capacity - length > slack)
    return false;
  std::memcpy(header_, header, kFrameHeaderSize);
  length_ = length;
  type_ = ReadLE32(header + 4);
  body_ = buffer;
  have_ = 0;
  inBody_ = true;
  return true;
}

void CMsgSock::Deliver(void* self, uint32_t type, uint8_t* body, uint32_t length) {
  static_cast<CMsgSock*>(self)->OnMessage(type, body, length);
}

namespace {
constexpr size_t kDirectBody = 2048;
constexpr uint32_t kLargeFrame = kScatterAfter;
}  // namespace

bool TakeInPlace(FrameReader& reader, size_t n, size_t room, uint8_t* body, uint8_t* spill, size_t spillSize,
                 FrameReader::Sink sink, void* context) {
  // The bytes behind the body (the next frame's) leave it before it is handed on: its handler owns it from
  // then on.
  const size_t took = std::min(n, room), behind = n - took;
  if (behind > spillSize) return false;
  std::memcpy(spill, body + room, behind);
  reader.Took(took, sink, context);
  return behind ? reader.Feed(spill, behind, sink, context) : true;
}

ScatterRead TakeScatterRead(FrameReader& reader, const uint8_t* header, uint8_t* buffer, uint32_t capacity,
                            size_t got, uint8_t* spill, size_t spillSize, FrameReader::Sink sink, void* context,
                            std::atomic<uint32_t>* inPlace) {
  if (got >= kFrameHeaderSize &&
      reader.BeginInto(header, buffer, capacity, kScatterSmallest, static_cast<uint32_t>(spillSize))) {
    // Counted first: whoever the frame is handed to may look at the count at once.
    if (inPlace) inPlace->fetch_add(1, std::memory_order_relaxed);
    size_t room = 0;
    reader.BodyRoom(&room);
    return TakeInPlace(reader, got - kFrameHeaderSize, room, buffer, spill, spillSize, sink, context)
               ? ScatterRead::kInPlace
               : ScatterRead::kFailedInPlace;
  }
  // Another size (or only part of the header): the bytes go through the reader as any others.
  bool fed = reader.Feed(header, std::min<size_t>(got, kFrameHeaderSize), sink, context);
  if (fed && got > kFrameHeaderSize) fed = reader.Feed(buffer, got - kFrameHeaderSize, sink, context);
  return fed ? ScatterRead::kFed : ScatterRead::kFailed;
}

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
    if (!direct && reader_.BetweenFrames() && reader_.length() >= kLargeFrame) {
      // Between large frames: the next header and a body of the last one's size in one read, the body into a
      // message buffer of that size, where it stays when the header agrees.
      if (!ReadHeaderAndBody(reader_.length() + kFrameHeaderSize)) return;
      continue;
    }
    int asked = static_cast<int>(direct ? room + kFrameHeaderSize : sizeof receive_);
    if (!direct && reader_.length() >= kLargeFrame) asked = static_cast<int>(room + kFrameHeaderSize);
    const int n = Receive(direct ? body : receive_, asked);
    if (!Received(n)) return;
    bool fed = true;
    if (direct) {
      fed = TookInPlace(static_cast<size_t>(n), room, body);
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

bool CMsgSock::Received(int n) {
  if (n < 0) {
    if (lastError_ == winsock::WSAECONNRESET) OnClose(winsock::WSAECONNRESET);
    return false;
  }
  if (n == 0) {
    // Not connected any more (closed here), or the peer closed.
    if (state_ == kSockConnected) OnClose(winsock::WSAESHUTDOWN);
    return false;
  }
  return true;
}

bool CMsgSock::TookInPlace(size_t n, size_t room, uint8_t* body) {
  return TakeInPlace(reader_, n, room, body, receive_, sizeof receive_, &Deliver, this);
}

CMsgSock::~CMsgSock() { FreeMessage(spare_); }

bool CMsgSock::ReadHeaderAndBody(uint32_t capacity) {
  uint8_t* buffer = nullptr;
  if (spare_ && spareSize_ == capacity) {
    buffer = spare_;
    spare_ = nullptr;
  } else {
    buffer = AllocMessage(capacity);
  }
  if (!buffer) {
    OnClose(winsock::WSAENOBUFS);
    return false;
  }
  uint8_t header[kFrameHeaderSize];
  const Part parts[] = {{header, static_cast<int>(kFrameHeaderSize)}, {buffer, static_cast<int>(capacity)}};
  const int n = ReceiveParts(parts, 2);
  if (!Received(n)) {
    KeepSpare(buffer, capacity);
    return false;
  }
  const size_t got = static_cast<size_t>(n);
  const ScatterRead taken = TakeScatterRead(reader_, header, buffer, capacity, got, receive_, sizeof receive_,
                                            &Deliver, this, &bodiesWithHeader_);
  if (taken == ScatterRead::kFed || taken == ScatterRead::kFailed) KeepSpare(buffer, capacity);
  if (taken == ScatterRead::kFailed || taken == ScatterRead::kFailedInPlace) {
    OnClose(winsock::WSAEMSGSIZE);
    return false;
  }
  // A short read shows the socket is drained.
  return got == kFrameHeaderSize + capacity && state_ == kSockConnected;
}

void CMsgSock::KeepSpare(uint8_t* buffer, uint32_t size) {
  // One spare at most: the newer size is the likelier next.
  FreeMessage(spare_);
  spare_ = buffer;
  spareSize_ = size;
}

int CMsgSock::SendMessage(uint32_t type, uint32_t length, const void* body) {
  // Header and body go in one send under the socket's lock, so frames from several threads never interleave
  // and no frame lock is shared between sockets. A small frame is put together on the stack (a plain send costs
  // less than one in parts); a larger body goes from where it is, without a copy.
  // The peer closes on a body longer than any game message: it is not sent.
  if (length > kLargestFrameBody) return 0;
  uint8_t frame[kFrameHeaderSize + kDirectBody];
  WriteLE32(frame, length);
  WriteLE32(frame + 4, type);
  if (length <= kDirectBody) {
    if (length) std::memcpy(frame + kFrameHeaderSize, body, length);
    Send(frame, static_cast<int>(kFrameHeaderSize + length));
    return 1;
  }
  const Part parts[] = {{frame, static_cast<int>(kFrameHeaderSize)}, {body, static_cast<int>(length)}};
  SendParts(parts, 2);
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
