/*
 * Carries whole messages over a serial line with one unacknowledged packet at a time in each
 * direction. Send queues a copy of a message; the writer thread cuts it into packets and repeats
 * each until the far end acknowledges it. The reader thread reassembles and answers what arrives,
 * and hands the far end's answers to the writer through answers_. A failure on either thread goes
 * through Fail, which clears up_ so that the other thread leaves at its next CarrierUp. Stop ends
 * both through the event stop_, without reporting a failure.
 */
#include "net/modemlink.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "framework/core/registry.h"

namespace net {
namespace {

void Debug(const char* text) { OutputDebugStringA(text); }
void Debug(const char* format, int value) {
  char text[96];
  std::snprintf(text, sizeof text, format, value);
  OutputDebugStringA(text);
}

}  // namespace

ModemLink::ModemLink(ModemPort* port, uint32_t baud, uint32_t localId, Events events)
    : port_(port), localId_(localId), events_(std::move(events)) {
  // One full packet's time on the line, but at least a second.
  const double f = baud ? 4096.0 / (baud / 10.0) : 1.0;
  // Ten bits on the line per byte: at 14400 baud 4096 bytes take 4096 / 1440 = 2.84 s, so 2844 ms;
  // at 57600 the 0.71 s is raised to 1000 ms.
  packetMs_ = static_cast<uint32_t>(std::max(1.0, f) * 1000.0);
  // Manual reset, so one SetEvent is seen by both threads and by every later check until Start
  // resets it.
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

ModemLink::~ModemLink() {
  Stop();
  CloseHandle(stop_);
}

void ModemLink::Start() {
  if (reader_.joinable()) return;
  ResetEvent(stop_);
  reader_ = std::thread([this] { Reader(); });
  writer_ = std::thread([this] { Writer(); });
}

// Must not be called from the deliver or linkFailure callback: these run on the link's own
// threads, and a thread cannot join itself.
void ModemLink::Stop() {
  SetEvent(stop_);
  if (reader_.joinable()) reader_.join();
  if (writer_.joinable()) writer_.join();
}

// True means queued, not delivered; the bytes are copied, so the caller may reuse its buffer at
// once.
bool ModemLink::Send(const void* data, uint32_t n) {
  if (n == 0 || n > kModemLargestMessage || !data) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  std::lock_guard<std::mutex> lock(queueLock_);
  queue_.emplace_back(p, p + n);
  return true;
}

bool ModemLink::Stopping(uint32_t ms) { return WaitForSingleObject(stop_, ms) == WAIT_OBJECT_0; }

void ModemLink::Fail(const char* why) {
  if (why) WriteLogLine(why);
  up_ = false;
  // Both threads may fail at about the same time; the exchange lets only the first of them make
  // the callback.
  if (!failed_.exchange(true) && events_.linkFailure) events_.linkFailure();
}

bool ModemLink::CarrierUp() {
  if (!up_) return false;
  if (port_->Carrier()) return true;
  // A short drop of the carrier is forgiven.
  if (Stopping(1500)) return false;
  if (port_->Carrier()) return true;
  Fail(nullptr);
  return false;
}

// The reader's answers and the writer's packets share the port, and the lock keeps an answer from
// landing in the middle of a packet. On false, failed_ tells the callers whether the failure has
// been reported here already.
bool ModemLink::WriteLocked(const uint8_t* data, uint32_t n) {
  std::lock_guard<std::mutex> lock(writeLock_);
  // A line that reports errors has lost bytes already: the link gives up rather than talk over it.
  if (const uint32_t errors = port_->LineErrors()) {
    if (Stopping(0)) return false;
    char text[48];
    std::snprintf(text, sizeof text, "Too many communications errors: %d", static_cast<int>(errors));
    Fail(text);
    return false;
  }
  return port_->Write(data, n);
}

void ModemLink::Answer(bool positive) {
  if (!up_) return;
  uint8_t packet[kModemPacketOverhead];
  BuildModemAnswer(positive, localId_, packet);
  if (!WriteLocked(packet, sizeof packet) && !failed_ && !Stopping(0)) {
    const int error = static_cast<int>(port_->LastError());
    if (error) Debug("Data transmission error while writing ACK or NAK: %d\n", error);
    else Debug("Data transmission timeout error while writing ACK or NAK: %d\n", error);
    Fail(nullptr);
  }
}

// Lasts three packet times, while Writer waits five for an answer: with 1000 ms at both ends, the
// refusal sent after these 3 s still comes before the sender's 5 s run out.
void ModemLink::Resynchronise() {
  assembler_.Abandon();
  // Whatever arrives meanwhile is thrown away, so that the far end's next try starts on a clean line.
  for (uint32_t waited = 0; waited < packetMs_ * 3; waited += 100) {
    port_->PurgeInput();
    if (!up_ || Stopping(100)) return;
  }
  port_->PurgeInput();
}

bool ModemLink::ReadExactly(uint8_t* into, uint32_t n) {
  uint32_t have = 0, polls = 0;
  while (have < n) {
    const uint32_t got = port_->Read(into + have, n - have);
    have += got;
    if (have == n) break;
    if (got == 0) {
      // With SerialPort this can block until the line has an event, which is why
      // ModemMgr::StopLink clears the port's event mask before it calls Stop.
      if (port_->AwaitEvent()) {
        // Woken with nothing to read: the carrier changed.
        if (port_->Waiting() == 0 && !CarrierUp()) return false;
        if (Stopping(0)) return false;
        continue;
      }
      // Without this pause a port that has no event wait would spin the thread.
      if (Stopping(5)) return false;
      // The carrier is looked at every quarter second while waiting.
      if (++polls % 50 == 0 && !CarrierUp()) return false;
    }
  }
  return true;
}

void ModemLink::Reader() {
  std::vector<uint8_t> packet(kModemLargestPacket);
  std::vector<uint8_t> message;
  while (!Stopping(0)) {
    if (!CarrierUp()) return;
    // An answer is exactly this long, so the first read takes either a whole answer or the start
    // of a data packet, whose size is then known.
    if (!ReadExactly(packet.data(), kModemPacketOverhead)) return;
    const ModemHeader h = ReadModemHeader(packet.data());
    if (h.marker == ModemMarker::kAck || h.marker == ModemMarker::kNak) {
      std::lock_guard<std::mutex> lock(answerLock_);
      answers_.push_back(h.marker == ModemMarker::kAck);
      continue;
    }
    // With an unusable header the packet's end is unknown, so the input is discarded instead of
    // searched for the next packet.
    if (!ModemAssembler::HeaderUsable(h)) {
      Resynchronise();
      Answer(false);
      continue;
    }
    if (h.packetSize > kModemPacketOverhead &&
        !ReadExactly(packet.data() + kModemPacketOverhead, h.packetSize - kModemPacketOverhead))
      return;
    switch (assembler_.Take(packet.data(), h.packetSize, &message)) {
      case ModemAssembler::Answer::kAck:
        Answer(true);
        break;
      case ModemAssembler::Answer::kNak: {
        switch (assembler_.refusal()) {
          case ModemAssembler::Refusal::kBadCrc: {
            char line[64];
            std::snprintf(line, sizeof line, "CRC Error - packet: %d message: %d\n", static_cast<int>(h.packetNumber),
                          static_cast<int>(h.message));
            Debug(line);
            break;
          }
          case ModemAssembler::Refusal::kOtherMessage: Debug("Invalid msg no\n"); break;
          case ModemAssembler::Refusal::kNoRoom: WriteLogLine("Out of memory in modem receive"); break;
          case ModemAssembler::Refusal::kDamaged: break;
        }
        Resynchronise();
        Answer(false);
        break;
      }
      case ModemAssembler::Answer::kDeliver:
        // Acknowledged before the callback runs, so a slow receiver does not drive the far end
        // into a time-out.
        Answer(true);
        if (events_.deliver) events_.deliver(h.sender, std::move(message));
        // A moved-from vector has no specified content; the next message must start empty.
        message.clear();
        break;
    }
  }
}

void ModemLink::Writer() {
  std::vector<uint8_t> packet;
  try {
    packet.reserve(kModemLargestPacket);
  } catch (const std::bad_alloc&) {
    WriteLogLine("Unable to allocate communications send buffer");
    return;
  }
  for (;;) {
    std::vector<uint8_t> message;
    {
      // Held only to take the message out, so Send does not wait for the transmission.
      std::lock_guard<std::mutex> lock(queueLock_);
      if (!queue_.empty()) {
        message = std::move(queue_.front());
        queue_.pop_front();
      }
    }
    // An empty queue is looked at again every 50 ms; queued messages go out one after the other.
    if (message.empty()) {
      if (Stopping(50)) return;
      continue;
    }
    if (Stopping(0)) return;
    if (!CarrierUp()) return;
    {
      std::lock_guard<std::mutex> lock(answerLock_);
      // A late answer to an earlier message would otherwise be counted for this message's first
      // packet.
      answers_.clear();
    }
    const uint32_t length = static_cast<uint32_t>(message.size());
    const uint32_t count = ModemPacketCount(length);
    for (uint32_t number = 1; number <= count; ++number) {
      packet.clear();
      BuildModemPacket(message.data(), length, messageNumber_, number, localId_, packet);
      // Both counts start afresh for each packet. A waited of 0 is also the signal to send: a
      // refusal or a time-out sets it back to 0, and the next round repeats the same bytes under
      // the same numbers.
      uint32_t naks = 0, timeouts = 0, limit = packetMs_ * 5, waited = 0;
      bool acknowledged = false;
      bool again = false;  // the packet goes out once more
      while (!acknowledged) {
        if (waited == 0) {
          if (!CarrierUp()) return;
          if (!WriteLocked(packet.data(), static_cast<uint32_t>(packet.size()))) {
            if (!failed_ && !Stopping(0)) {
              if (const int error = static_cast<int>(port_->LastError())) Debug("Data transmission error: %d\n", error);
              else Debug(again ? "Transmission failed - timeout\n" : "Transmission failed to send all data\n");
              Fail(nullptr);
            }
            return;
          }
          again = true;
        }
        if (Stopping(25)) return;
        waited += 25;
        int answer = -1;  // none
        {
          std::lock_guard<std::mutex> lock(answerLock_);
          if (!answers_.empty()) {
            answer = answers_.front() ? 1 : 0;
            answers_.pop_front();
          }
        }
        if (answer == 1) {
          acknowledged = true;
        } else if (answer == 0) {
          // The count is tested before it is raised: eleven refusals each bring a repeat, the
          // twelfth ends the link.
          if (naks > 10) {
            Fail("Shutting down due to excessive communications errors");
            return;
          }
          ++naks;
          waited = 0;
        } else if (waited >= limit) {
          // Six time-outs bring a repeat, the seventh ends the link. With packetMs_ at 1000 that
          // is four waits of 5 s and three of 8 s, about 44 s of silence.
          if (timeouts > 5) {
            Fail("Shutting down because the remote computer has not responded");
            return;
          }
          ++timeouts;
          if (timeouts >= 4) limit = std::max<uint32_t>(limit, 8000);
          waited = 0;
        }
      }
      // The reader may have failed the link while this packet was being acknowledged.
      if (!up_) return;
    }
    ++messageNumber_;
  }
}

}  // namespace net
