// The sound driver module over the host's audio output. It plays the library's software mix only: no hardware
// 3D buffers, no recording. Its service runs at a fixed 100 Hz of audio time: for every hundredth of a second
// that falls due, the library's server callback, then the mix callback for that hundredth's frames, handed to
// the host. So the library's fades and envelopes count hundredths of a second of sound.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platformlib/sound/sndmodule.h"
#include "winapi/host/audio.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace sndmodule;

constexpr int kVersion = 0x00100001;
// Every output format; rates 11,025 to 44,100 Hz.
constexpr int kCaps = 0x0F | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000;
// Hundredths kept queued ahead of the device: a timer tick late, and a device's own buffer, without a gap. A loaded
// machine may leave the service unscheduled for a few tenths of a second while the device plays on and runs dry;
// the look-ahead then grows to that stall and half again, up to the most, so that a stall no longer than one already
// heard is heard no more. The sounds asked for start that much later, so long calm takes it back step by step.
constexpr uint64_t kAhead = 8;
constexpr uint64_t kAheadMost = 50;
constexpr uint64_t kTick = 2;         // hundredths: a serve a tick late
constexpr uint64_t kCalmStep = 3000;  // hundredths played without running dry before the look-ahead shrinks by one

MixCallback mix = nullptr;
ServeCallback server = nullptr;

// The device, while started. The library calls start, stop and serve one at a time (the audio lock, or the
// window thread while the audio thread is not running).
int stream = 0;
int rate = 0;
int frameBytes = 0;
uint64_t hundredths = 0;  // made since the start
uint64_t ahead = kAhead;  // hundredths kept queued now (for the life of the process)
uint64_t starvedSeen = 0;  // the device's frames of silence when the last serve looked
uint64_t leftQueued = 0;   // frames the last serve left queued
uint64_t calm = 0;         // frames played since the look-ahead last grew or shrank
std::vector<uint8_t> block;

// Frames of hundredth n: the rate need not divide by 100.
int FramesOf(uint64_t n) {
  return static_cast<int>((n + 1) * static_cast<uint64_t>(rate) / 100 - n * static_cast<uint64_t>(rate) / 100);
}

}  // namespace

// Declared with the types the library calls them by: a definition that differs does not build.
EXPORT sndmodule::VersionEntry iSNDdllversion;
EXPORT sndmodule::SetFunctionsEntry iSNDdirectsetfunctions;
EXPORT sndmodule::CapsEntry iSNDdirectcaps;
EXPORT sndmodule::StartEntry iSNDdirectstart;
EXPORT sndmodule::StopEntry iSNDdirectstop;
EXPORT sndmodule::ServeEntry iSNDdirectserve;
EXPORT sndmodule::RecordStartEntry iSNDdirectrecordstart;
EXPORT sndmodule::RecordPacketEntry iSNDdirectrecordpacket;
EXPORT sndmodule::RecordStopEntry iSNDdirectrecordstop;
EXPORT sndmodule::Create3dBufEntry iSNDdirectcreate3dbuf;
EXPORT sndmodule::RemoveBufEntry iSNDdirectremovebuf;
EXPORT sndmodule::Play3dEntry iSNDdirectplay3d;
EXPORT sndmodule::Pos3dEntry iSNDdirectpos3d;
EXPORT sndmodule::VolEntry iSNDdirectvol;
EXPORT sndmodule::RateEntry iSNDdirectrate;
EXPORT sndmodule::StopBufEntry iSNDdirectstopbuf;

EXPORT int iSNDdllversion() { return kVersion; }

EXPORT int iSNDdirectsetfunctions(MixCallback m, ChannelCallback, PrintCallback, PrintCallback, ServeCallback s,
                                  PrintCallback, PositionCallback, ConvertCallback) {
  mix = m;
  server = s;
  return 0;
}

EXPORT int iSNDdirectcaps(void*) { return kCaps; }

EXPORT int iSNDdirectstart(int mode, void*) {
  if (stream) return 0;
  const int channels = mode & (0x08 | 0x02) ? 2 : 1;
  const int bits = mode & 0x08 ? 16 : mode & 0x02 ? 8 : mode & 0x04 ? 16 : 8;
  rate = sndmodule::moderate(mode);
  if (!rate || !(mode & 0x0F)) return -1;
  stream = winapi::host::AudioOpen(rate, channels, bits);
  if (!stream) return -1;
  frameBytes = channels * bits / 8;
  hundredths = 0;
  // The look-ahead a busy machine called for is kept for the next start (the focus back, the sounds on again).
  starvedSeen = 0;
  leftQueued = 0;
  calm = 0;
  return 0;
}

EXPORT int iSNDdirectstop() {
  if (stream) winapi::host::AudioClose(stream);
  stream = 0;
  return 0;
}

EXPORT int iSNDdirectserve() {
  if (!stream || !mix) return 0;
  const uint64_t starved = winapi::host::AudioStarved(stream);
  uint64_t queued = winapi::host::AudioQueued(stream) / static_cast<uint64_t>(frameBytes);
  if (hundredths > 0) {
    // What the device played since the last serve: what that serve left queued and is gone, and the silence after.
    const uint64_t played = (leftQueued > queued ? leftQueued - queued : 0) + (starved - starvedSeen);
    if (starved > starvedSeen) {
      // Run dry, the device had played all that the last serve left before the silence: that long the service was
      // away.
      const uint64_t away = leftQueued + (starved - starvedSeen);
      const uint64_t stall = (away * 100 + static_cast<uint64_t>(rate) - 1) / static_cast<uint64_t>(rate);
      ahead = std::min(kAheadMost, std::max(ahead, stall + stall / 2 + kTick));
      calm = 0;
    } else if ((calm += played) >= kCalmStep * static_cast<uint64_t>(rate) / 100) {
      if (ahead > kAhead) --ahead;
      calm = 0;
    }
  }
  starvedSeen = starved;
  // Whatever the pace of the calls, at most the look-ahead is made in one.
  uint64_t wanted = 0;
  for (uint64_t n = hundredths; n < hundredths + ahead; ++n) wanted += static_cast<uint64_t>(FramesOf(n));
  for (uint64_t made = 0; made < ahead && queued < wanted; ++made) {
    const int frames = FramesOf(hundredths);
    if (server) server();
    block.assign(static_cast<size_t>(frames * frameBytes), 0);
    mix(block.data(), frames);
    winapi::host::AudioQueue(stream, block.data(), block.size());
    wanted = wanted - static_cast<uint64_t>(frames) + static_cast<uint64_t>(FramesOf(hundredths + ahead));
    ++hundredths;
    queued = winapi::host::AudioQueued(stream) / static_cast<uint64_t>(frameBytes);
  }
  leftQueued = queued;
  return 0;
}

// No recording.
EXPORT int iSNDdirectrecordstart(int, int, int, int) { return -1; }
EXPORT int iSNDdirectrecordpacket(void*) { return -1; }
EXPORT int iSNDdirectrecordstop() { return 0; }

// No hardware 3D buffers: the library plays every voice on its mixer.
EXPORT void* iSNDdirectcreate3dbuf(int, int, int, int, int, int, const void*) { return nullptr; }
EXPORT int iSNDdirectremovebuf(void*) { return 0; }
EXPORT int iSNDdirectplay3d(void*, int, int, int, int, int, int) { return -1; }
EXPORT int iSNDdirectpos3d(int, int, int) { return -1; }
EXPORT int iSNDdirectvol(int, int) { return -1; }
EXPORT int iSNDdirectrate(int, int) { return -1; }
EXPORT int iSNDdirectstopbuf(int) { return -1; }
