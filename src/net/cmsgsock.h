// Message sockets: a stream cut into frames {u32 body length, u32 frame type, body} (little-endian), and a
// datagram socket that hands on each datagram.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/socket.h"

namespace net {

// The largest frame body a peer may send: a voice message of seven seconds of coded speech with its game-data
// header (112,016 bytes) fits; a longer announced length closes the connection.
constexpr uint32_t kLargestFrameBody = 128 * 1024;
constexpr uint32_t kFrameHeaderSize = 8;

// A message buffer of the message sockets, for the caller to fill (null when memory runs out). It comes from the
// comm messages' allocator, so whoever a message is handed to frees it with CommMessageFree as every other.
uint8_t* AllocMessage(uint32_t size);
void FreeMessage(uint8_t* message);

// Cuts received bytes into frames. Each complete body is a new buffer (AllocMessage) handed to `sink`, which
// owns it. Feed returns false, and takes nothing more, once a header announces more than kLargestFrameBody.
class FrameReader {
 public:
  using Sink = void (*)(void* context, uint32_t type, uint8_t* body, uint32_t length);
  FrameReader() = default;
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;
  bool Feed(const uint8_t* data, size_t count, Sink sink, void* context);
  bool failed() const { return failed_; }
  // The rest of the body being read, for a caller that receives into it directly (then Took); 0 bytes when no
  // body is under way. The buffer has kFrameHeaderSize bytes of room past the body, so the next frame's header
  // can be received in the same read (and fed once the body is taken).
  uint8_t* BodyRoom(size_t* room) const {
    *room = inBody_ && body_ ? length_ - have_ : 0;
    return *room ? body_ + have_ : nullptr;
  }
  void Took(size_t count, Sink sink, void* context);
  // Between frames (no header byte and no body under way).
  bool BetweenFrames() const { return !inBody_ && have_ == 0 && !failed_; }
  // Starts the frame of a whole header (BetweenFrames) with its body in `buffer`, a message buffer of `capacity`
  // bytes that already holds the body's first bytes (Took counts them): true when the body fits with the room
  // for a header behind it, is at least `smallest` bytes and leaves at most `slack` bytes of the buffer unused.
  // Otherwise nothing changes and the buffer stays the caller's.
  bool BeginInto(const uint8_t* header, uint8_t* buffer, uint32_t capacity, uint32_t smallest, uint32_t slack);
  // The length of the body being read, else of the last one.
  uint32_t length() const { return length_; }

 private:
  uint8_t header_[kFrameHeaderSize] = {};
  uint32_t have_ = 0;  // bytes of the header or body so far
  uint8_t* body_ = nullptr;
  uint32_t length_ = 0, type_ = 0;
  bool inBody_ = false, failed_ = false;
};

// A scatter read after a large frame: the smallest body it keeps in its buffer, and the previous frame's size from
// which it is made.
constexpr uint32_t kScatterSmallest = 2048;
constexpr uint32_t kScatterAfter = 8192;

// Hands on `n` bytes received into the reader's body under way at `body` (`room` bytes of it were missing); those
// behind it, the next frame's, are copied to `spill` (`spillSize` bytes) before the body is handed on, then fed.
// False when the reader fails or more than `spillSize` bytes are behind the body.
bool TakeInPlace(FrameReader& reader, size_t n, size_t room, uint8_t* body, uint8_t* spill, size_t spillSize,
                 FrameReader::Sink sink, void* context);

enum class ScatterRead { kInPlace, kFed, kFailedInPlace, kFailed };
// The `got` bytes of one scatter read, a header into `header` and the rest into `buffer` (a message buffer of
// `capacity` bytes): the buffer becomes the frame's when the header agrees with it (kInPlace: at least
// kScatterSmallest bytes and at most `spillSize` of it unused), else the bytes go through the reader and the
// buffer stays the caller's (kFed). The reader failed: kFailedInPlace (the buffer is the reader's) or kFailed.
// `inPlace`, when given, counts a body left in the buffer before any frame is handed on.
ScatterRead TakeScatterRead(FrameReader& reader, const uint8_t* header, uint8_t* buffer, uint32_t capacity,
                            size_t got, uint8_t* spill, size_t spillSize, FrameReader::Sink sink, void* context,
                            std::atomic<uint32_t>* inPlace = nullptr);

class CMsgSock : public CStreamSock {
 public:
  CMsgSock() = default;
  ~CMsgSock() override;
  void OnRead(int error) override;
  void OnClose(int /*error*/) override {}
  // The handler owns `body` (free with CommMessageFree).
  virtual void OnMessage(uint32_t type, uint8_t* body, uint32_t length) = 0;
  // 1 when sent (the frame goes out whole even when several threads send); 0, sending nothing, for a body over
  // kLargestFrameBody.
  int SendMessage(uint32_t type, uint32_t length, const void* body);
  // Bodies that stayed in the buffer their header's read was given (the read after a large frame guessed the
  // size): shows that guess holds where it should. A body is counted before it is handed on.
  uint32_t BodiesReadWithTheirHeader() const { return bodiesWithHeader_.load(std::memory_order_relaxed); }

 private:
  static void Deliver(void* self, uint32_t type, uint8_t* body, uint32_t length);
  // False, after closing when the connection ended, when a receive brought nothing.
  bool Received(int n);
  // Hands on `n` bytes received into the body under way at `body` (`room` bytes of it were missing); those
  // behind it are the next frame's. False when the reader fails.
  bool TookInPlace(size_t n, size_t room, uint8_t* body);
  // One read of a header and a body of up to `capacity` bytes; true to read on (the read filled both).
  bool ReadHeaderAndBody(uint32_t capacity);
  // Keeps a scatter read's unused buffer of `size` bytes for the next one (freeing the one kept before).
  void KeepSpare(uint8_t* buffer, uint32_t size);
  FrameReader reader_;
  std::atomic<uint32_t> bodiesWithHeader_{0};
  // The last scatter read's buffer when its frame had another size: the next such read of that size takes it.
  uint8_t* spare_ = nullptr;
  uint32_t spareSize_ = 0;
  // Headers and small frames, many to a read; the rest of a larger body is received into the body itself.
  uint8_t receive_[16384];
};

class CDgramMsgSock : public CSock {
 public:
  void OnRead(int error) override;
  // The handler owns `message` (free with CommMessageFree); `from` is the sender's address record.
  virtual void OnDatagram(uint8_t* message, uint32_t length, const uint8_t* from) = 0;

 private:
  uint8_t receive_[512];
};

}  // namespace net
