// Frame reader fuzz entry: the first byte chooses how the rest is cut into reads (its low six bits) and whether
// bodies are taken in place between frames, as a message socket does after a large frame (its top bit): the
// header and the bytes behind it go into a message buffer of the last frame's size (or, after a small frame,
// about the announced size), decided by the socket's own function with its limits. Every frame handed on must be whole; nothing may read past a buffer or leak a body.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/core/commqueue.h"
#include "net/cmsgsock.h"
#include "platformlib/core/byteorder.h"

namespace {
void Sink(void* count, uint32_t, uint8_t* body, uint32_t length) {
  if (length > net::kLargestFrameBody) std::abort();
  // Touch every byte: a short body would be caught by the sanitizer.
  volatile uint8_t sum = 0;
  for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + body[i]);
  CommMessageFree(body);
  ++*static_cast<size_t*>(count);
}

// One scatter read of a header and a body of up to `capacity` bytes into a message buffer, taken by the message
// socket's own decision with its own limits (a 16 KiB spill buffer); the bytes it used.
size_t ReadInPlace(net::FrameReader& reader, const uint8_t* data, size_t left, uint32_t capacity, size_t* frames) {
  static uint8_t spill[16384];
  uint8_t* buffer = net::AllocMessage(capacity);
  if (!buffer) return left;
  const size_t got = std::min<size_t>(left, net::kFrameHeaderSize + capacity);
  uint8_t header[net::kFrameHeaderSize] = {};
  std::memcpy(header, data, std::min<size_t>(got, net::kFrameHeaderSize));
  if (got > net::kFrameHeaderSize) std::memcpy(buffer, data + net::kFrameHeaderSize, got - net::kFrameHeaderSize);
  const net::ScatterRead taken =
      net::TakeScatterRead(reader, header, buffer, capacity, got, spill, sizeof spill, &Sink, frames);
  if (taken == net::ScatterRead::kFed || taken == net::ScatterRead::kFailed) net::FreeMessage(buffer);
  return got;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step = 1 + data[0] % 64;
  const bool inPlace = (data[0] & 0x80) != 0;
  net::FrameReader reader;
  size_t frames = 0;
  for (size_t at = 1; at < size && !reader.failed();) {
    if (inPlace && reader.BetweenFrames()) {
      // As the socket: a buffer of the last frame's size after a large frame; after a smaller one, a buffer a
      // little larger or smaller than the announced body needs, by the cut, so that short inputs reach it too.
      uint32_t capacity = reader.length() + net::kFrameHeaderSize;
      if (reader.length() < net::kScatterAfter && size - at >= net::kFrameHeaderSize) {
        const uint32_t announced = ReadLE32(data + at);
        const int64_t wanted = announced <= net::kLargestFrameBody
                                   ? int64_t{announced} + net::kFrameHeaderSize + static_cast<int64_t>(step) - 32
                                   : static_cast<int64_t>(step);
        capacity = static_cast<uint32_t>(std::max<int64_t>(wanted, 1));
      }
      at += ReadInPlace(reader, data + at, size - at, capacity, &frames);
      continue;
    }
    const size_t n = step < size - at ? step : size - at;
    if (!reader.Feed(data + at, n, &Sink, &frames)) break;
    at += n;
  }
  return 0;
}
