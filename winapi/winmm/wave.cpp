// Wave input and output and the "waveaudio" device. The microphone is a list of 16-bit mono samples (a WAV file,
// silence, or a test's), converted to the opened format; a thread of the device fills the queued buffers at the
// format's byte rate as the stand-in's clock goes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mmsystem.h"
#include "winapi/host/capture.h"
#include "winapi/kernel/internal.h"
#include "winapi/testing.h"
#include "winapi/winmm/waveaudio.h"
#include "winapi/winmm/wavfile.h"

// Plays the part of a sound card with one input: each open recording owns a worker thread that
// repeatedly calls Fill, and Fill writes the frames now owed into the program's buffers, front of
// the queue first. A full buffer is only flagged and dropped from the queue, so the program learns
// of it by polling dwFlags. The normal order is open, prepare, add, start, then reset before
// close. A global registry under its own lock decides which handles are valid, while each
// recording's state has a separate lock. Outputs can be opened and closed but take no sound, and
// the string commands track just alias names.
struct WaveInDevice {
  WAVEFORMATEX format{};
  std::vector<int16_t> source;  // what the microphone hears, mono
  int sourceRate = 8000;
  std::mutex lock;
  // The headers and their data belong to the program and must stay in place while queued, because
  // the worker writes through these pointers.
  std::vector<WAVEHDR*> queue;
  bool started = false;
  // Also the read position in `source`, so it moves on even for sound that no buffer was there to
  // catch.
  uint64_t frames = 0;        // frames recorded since the first start
  uint64_t clockFrames = 0;   // frames due at `since`
  DWORD since = 0;
  std::thread thread;
  // Atomic because Run reads it without taking `lock`.
  std::atomic<bool> stop{false};
  // Nonzero makes Fill take samples from the host instead of working out from the clock how many
  // are due.
  uint32_t capture = 0;  // the host's microphone, when it records
};

struct WaveOutDevice {
  WAVEFORMATEX format{};
};

namespace {

struct Microphone {
  std::mutex lock;
  // Kept apart from `samples` so that an empty test list still overrides the environment and gives
  // silence.
  bool testSamples = false;
  int rate = 0;
  std::vector<int16_t> samples;
  int devices = -1;  // -1: from the environment; else bit 0 input, bit 1 output
  std::set<WaveInDevice*> inputs;
  std::set<WaveOutDevice*> outputs;
};

Microphone& Mic() {
  static Microphone m;
  return m;
}

bool EnvNone(const char* name) {
  const char* v = std::getenv(name);
  return v && std::strcmp(v, "none") == 0;
}

// A test's setting wins over the environment: devices = 2 means no input but an output. With
// neither set, the device exists.
bool HasInput() {
  Microphone& m = Mic();
  return m.devices >= 0 ? (m.devices & 1) != 0 : !EnvNone("WINAPI_WAVE_IN");
}

bool HasOutput() {
  Microphone& m = Mic();
  return m.devices >= 0 ? (m.devices & 2) != 0 : !EnvNone("WINAPI_WAVE_OUT");
}

// The microphone's samples: the test's, else the host's microphone (WINAPI_WAVE_IN=sdl), else the WAV file of
// WINAPI_WAVE_IN (mixed to mono), else silence.
void LoadSource(WaveInDevice* d) {
  // Runs inside waveInOpen with the registry's lock held, after the format is stored, since the
  // host capture is opened at that rate. Each failure leaves `source` empty, which WriteFrame
  // turns into silence, so opening still succeeds.
  Microphone& m = Mic();
  if (m.testSamples) {
    d->source = m.samples;
    d->sourceRate = m.rate;
    return;
  }
  const char* path = std::getenv("WINAPI_WAVE_IN");
  if (!path || !*path || std::strcmp(path, "silence") == 0) return;
  if (std::strcmp(path, "sdl") == 0) {
#ifdef WINAPI_HAVE_SDL2
    d->capture = winapi::host::CaptureOpen(static_cast<int>(d->format.nSamplesPerSec));
#endif
    if (!d->capture) std::fprintf(stderr, "winapi: no microphone of the host; the microphone is silent\n");
    return;
  }
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  winapi::WavData wav;
  if (!winapi::ParseWav(bytes.data(), bytes.size(), &wav)) {
    std::fprintf(stderr, "winapi: WINAPI_WAVE_IN %s is not a PCM WAV file; the microphone is silent\n", path);
    return;
  }
  const size_t frameBytes = static_cast<size_t>(wav.channels * wav.bits / 8);
  // Whole frames only; a partial frame at the end of the data is dropped.
  const size_t count = wav.samples.size() / frameBytes;
  d->source.resize(count);
  for (size_t i = 0; i < count; ++i) {
    int sum = 0;
    for (int c = 0; c < wav.channels; ++c) {
      const uint8_t* p = wav.samples.data() + i * frameBytes + static_cast<size_t>(c * wav.bits / 8);
      // 8-bit WAV samples are unsigned around 128, so 192 becomes 64 * 256 = 16384. 16-bit ones
      // are little-endian, and the cast brings back the sign: FF FF becomes -1.
      sum += wav.bits == 8 ? (p[0] - 128) * 256 : static_cast<int16_t>(p[0] | p[1] << 8);
    }
    // The average stays within 16 bits where the sum may not: 30000 and 20000 give 25000, not
    // 50000.
    d->source[i] = static_cast<int16_t>(sum / wav.channels);
  }
  d->sourceRate = wav.rate;
}

// Later arithmetic relies on these limits: frames are 1, 2 or 4 bytes, and the sample rate is
// never a zero divisor.
bool FormatOk(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 8000 &&
         f->nSamplesPerSec <= 48000;
}

uint32_t FrameBytes(const WAVEFORMATEX& f) { return static_cast<uint32_t>(f.nChannels * f.wBitsPerSample / 8); }

// One mono sample as a frame of the device's format.
void PutSample(const WaveInDevice* d, int16_t s, uint8_t* out) {
  // Stereo gets the same sample in both channels. For 8 bits the high byte is shifted to unsigned:
  // 0 becomes 128 and -32768 becomes 0.
  for (int c = 0; c < d->format.nChannels; ++c) {
    if (d->format.wBitsPerSample == 8) {
      *out++ = static_cast<uint8_t>((s >> 8) + 128);
    } else {
      *out++ = static_cast<uint8_t>(s);
      *out++ = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
  }
}

// Frame n of the recording in the device's format.
void WriteFrame(WaveInDevice* d, uint64_t n, uint8_t* out) {
  // Picks the source sample at or before the frame's time, without interpolation: from 8000 Hz to
  // 44100 Hz, frame 12 reads sample 96000 / 44100 = 2. Past the end the recording is silent; it
  // does not loop.
  const uint64_t at = n * static_cast<uint64_t>(d->sourceRate) / d->format.nSamplesPerSec;
  PutSample(d, at < d->source.size() ? d->source[static_cast<size_t>(at)] : 0, out);
}

// The buffer at the front is full: it goes back to the program.
void BufferDone(WaveInDevice* d) {
  // Needs the device's lock and a queue that is not empty. The byte count must be final by now, as
  // the program may read the buffer once it sees WHDR_DONE.
  WAVEHDR* h = d->queue.front();
  h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
  d->queue.erase(d->queue.begin());
}

// Under the device's lock: what the host's microphone heard goes into the queued buffers, as it comes.
void FillFromCapture(WaveInDevice* d) {
#ifdef WINAPI_HAVE_SDL2
  const uint32_t frameBytes = FrameBytes(d->format);
  int16_t heard[512];
  while (!d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    const uint32_t room = (h->dwBufferLength - h->dwBytesRecorded) / frameBytes;
    // The capture delivers mono samples, so each one taken becomes one frame, at most 512 a pass.
    // The loop ends when the host has no more or the queue is empty.
    const size_t n = winapi::host::CaptureTake(d->capture, heard, std::min<size_t>(room, std::size(heard)));
    if (n == 0) return;
    for (size_t i = 0; i < n; ++i)
      PutSample(d, heard[i], reinterpret_cast<uint8_t*>(h->lpData) + h->dwBytesRecorded + i * frameBytes);
    d->frames += n;
    h->dwBytesRecorded = h->dwBytesRecorded + static_cast<DWORD>(n * frameBytes);
    if ((h->dwBufferLength - h->dwBytesRecorded) < frameBytes) BufferDone(d);
  }
#else
  (void)d;
#endif
}

// Under the device's lock: what the clock says was heard since the last fill goes into the queued buffers.
void Fill(WaveInDevice* d) {
  if (!d->started) return;
  if (d->capture) return FillFromCapture(d);
  const DWORD now = GetTickCount();
  // Counted from the start rather than added up per pass, so rounding never accumulates: at 11025
  // Hz a 5 ms pass is 55.125 frames. At 8000 Hz, 250 ms after a first start gives 2000. The
  // unsigned subtraction keeps the elapsed time right when the tick count wraps.
  const uint64_t due = d->clockFrames + static_cast<uint64_t>(now - d->since) * d->format.nSamplesPerSec / 1000;
  const uint32_t frameBytes = FrameBytes(d->format);
  // One pass may cover several buffers: with 2000 frames due and buffers of 800, two are completed
  // and the third gets 400.
  while (d->frames < due && !d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    const uint32_t room = (h->dwBufferLength - h->dwBytesRecorded) / frameBytes;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, due - d->frames));
    for (uint32_t i = 0; i < n; ++i)
      WriteFrame(d, d->frames + i, reinterpret_cast<uint8_t*>(h->lpData) + h->dwBytesRecorded + i * frameBytes);
    d->frames += n;
    h->dwBytesRecorded = h->dwBytesRecorded + n * frameBytes;
    // A remainder smaller than a frame counts as full: a 10-byte buffer with 4-byte frames ends at
    // 8 bytes. Waiting for exact equality would leave it at the front for good.
    if ((h->dwBufferLength - h->dwBytesRecorded) < frameBytes) BufferDone(d);
  }
  // Without a buffer the sound is lost, as on a real card.
  if (d->queue.empty()) d->frames = std::max(d->frames, due);
}

void Run(WaveInDevice* d) {
  while (!d->stop) {
    {
      std::lock_guard<std::mutex> hold(d->lock);
      Fill(d);
    }
    // Sleeps with the lock released so that the wave calls can get in. The interval only sets how
    // often buffers are looked at; the tick count decides how much is written.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Compares the pointer without following it, so a null or already closed handle yields an error
// instead of a bad access.
bool Known(WaveInDevice* d) {
  std::lock_guard<std::mutex> hold(Mic().lock);
  return Mic().inputs.count(d) != 0;
}

bool Injected(const char* name, MMRESULT* result) {
  uint32_t error = MMSYSERR_ERROR;
  if (!winapi::testing::ShouldFail(name, &error)) return false;
  *result = error;
  return true;
}

}  // namespace

UINT waveInGetNumDevs() { return HasInput() ? 1 : 0; }
UINT waveOutGetNumDevs() { return HasOutput() ? 1 : 0; }

MMRESULT waveInOpen(LPHWAVEIN device, UINT id, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR, DWORD flags) {
  // Cleared before any check, so a failed open leaves a null handle.
  if (device) *device = nullptr;
  MMRESULT injected;
  if (Injected("waveInOpen", &injected)) return injected;
  if (!HasInput() || (id != 0 && id != WAVE_MAPPER)) return MMSYSERR_BADDEVICEID;
  if (!FormatOk(format)) return WAVERR_BADFORMAT;
  // Callbacks are not offered, so other notification flags are refused rather than ignored.
  if (flags != CALLBACK_NULL || !device) return MMSYSERR_INVALPARAM;
  Microphone& m = Mic();
  std::lock_guard<std::mutex> hold(m.lock);
  // One recording at a time, as on a card with one input.
  if (!m.inputs.empty()) return MMSYSERR_ALLOCATED;
  auto* d = new WaveInDevice;
  d->format = *format;
  LoadSource(d);
  // Started last, because the worker reads the format and source without waiting for the open to
  // finish.
  d->thread = std::thread(Run, d);
  m.inputs.insert(d);
  *device = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR) || !header->lpData) return MMSYSERR_INVALPARAM;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInUnprepareHeader(HWAVEIN device, LPWAVEHDR header, UINT size) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  // A queued buffer is still being written to, so it has to come back first.
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags = header->dwFlags & ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT waveInAddBuffer(HWAVEIN device, LPWAVEHDR header, UINT size) {
  MMRESULT injected;
  if (Injected("waveInAddBuffer", &injected)) return injected;
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  std::lock_guard<std::mutex> hold(device->lock);
  // Settles the time up to now before the buffer joins; otherwise it could receive sound from
  // before it was added.
  Fill(device);
  header->dwBytesRecorded = 0;
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
  device->queue.push_back(header);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInStart(HWAVEIN device) {
  MMRESULT injected;
  if (Injected("waveInStart", &injected)) return injected;
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(device->lock);
  // Starting again would move the time anchor and lose frames due but not yet written.
  if (device->started) return MMSYSERR_NOERROR;
  device->started = true;
#ifdef WINAPI_HAVE_SDL2
  if (device->capture) winapi::host::CapturePause(device->capture, false);
#endif
  device->since = GetTickCount();
  // Resumes the count where it stopped, so a pause adds nothing: with 4000 frames at 8000 Hz, 100
  // ms after the restart 4800 are due.
  device->clockFrames = device->frames;
  return MMSYSERR_NOERROR;
}

namespace {
// The buffer recording now ends with what it holds; with `all` the waiting ones end too (empty).
void EndBuffers(WaveInDevice* d, bool all) {
  // Must come before `started` is cleared, since Fill does nothing once stopped and the last
  // stretch of sound would be missing.
  Fill(d);
  d->started = false;
#ifdef WINAPI_HAVE_SDL2
  if (d->capture) winapi::host::CapturePause(d->capture, true);
#endif
  while (!d->queue.empty()) {
    WAVEHDR* h = d->queue.front();
    // On a plain stop an untouched front buffer stays queued for the next start; a partly filled
    // one is returned and those behind it wait.
    if (!all && h->dwBytesRecorded == 0) break;
    h->dwFlags = (h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
    d->queue.erase(d->queue.begin());
    if (!all) break;
  }
}
}  // namespace

MMRESULT waveInStop(HWAVEIN device) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(device->lock);
  EndBuffers(device, false);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInReset(HWAVEIN device) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  std::lock_guard<std::mutex> hold(device->lock);
  EndBuffers(device, true);
  // The next recording reads the source from its beginning. EndBuffers has to run first, as its
  // last fill still needs the old position.
  device->frames = 0;
#ifdef WINAPI_HAVE_SDL2
  // What the host's microphone heard before the reset is not the next recording's.
  int16_t sink[512];
  if (device->capture)
    while (winapi::host::CaptureTake(device->capture, sink, std::size(sink)) > 0) {
    }
#endif
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN device) {
  if (!Known(device)) return MMSYSERR_INVALHANDLE;
  {
    std::lock_guard<std::mutex> hold(device->lock);
    // A stop can leave empty buffers queued, so waveInReset is the way to make closing possible.
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
  }
  {
    std::lock_guard<std::mutex> hold(Mic().lock);
    // From here other calls reject the handle, and a new input can be opened.
    Mic().inputs.erase(device);
  }
  device->stop = true;
  // Joined without the device's lock, which the worker needs to finish its pass. The capture and
  // the device are released only afterwards, because that pass may still use them.
  device->thread.join();
#ifdef WINAPI_HAVE_SDL2
  if (device->capture) winapi::host::CaptureClose(device->capture);
#endif
  delete device;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutOpen(LPHWAVEOUT device, UINT id, LPCWAVEFORMATEX format, DWORD_PTR, DWORD_PTR, DWORD flags) {
  if (device) *device = nullptr;
  MMRESULT injected;
  if (Injected("waveOutOpen", &injected)) return injected;
  if (!HasOutput() || (id != 0 && id != WAVE_MAPPER)) return MMSYSERR_BADDEVICEID;
  if (!FormatOk(format)) return WAVERR_BADFORMAT;
  if (flags != CALLBACK_NULL || !device) return MMSYSERR_INVALPARAM;
  auto* d = new WaveOutDevice;
  d->format = *format;
  std::lock_guard<std::mutex> hold(Mic().lock);
  // Unlike inputs, several outputs may be open at once.
  Mic().outputs.insert(d);
  *device = d;
  return MMSYSERR_NOERROR;
}

MMRESULT waveOutClose(HWAVEOUT device) {
  std::lock_guard<std::mutex> hold(Mic().lock);
  // Lookup and removal are one step under the lock, so a second close of the same handle gets an
  // error.
  if (!Mic().outputs.erase(device)) return MMSYSERR_INVALHANDLE;
  delete device;
  return MMSYSERR_NOERROR;
}

namespace winapi {

MCIERROR MciAnswer(const std::string& text, LPSTR out, UINT length) {
  if (out && length > 0) {
    // Answers too long are cut to leave room for the terminator: "playing" with length 5 gives
    // "play". This still counts as success, as does having no output buffer.
    const size_t n = std::min<size_t>(text.size(), length - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  }
  return 0;
}

namespace {

std::mutex gAliasLock;
std::set<std::string> gAliases;

}  // namespace

// "open new type waveaudio alias A [buffer N]", "capability A can play|can record", "close A [wait]".
bool WaveAudioCommand(const std::vector<std::string>& w, LPSTR out, UINT length, MCIERROR* result) {
  // False means the command is not for this device and the caller should try another; true means
  // `*result` is set. The caller must pass at least two words.
  std::lock_guard<std::mutex> hold(gAliasLock);
  if (w[0] == "open") {
    const auto type = std::find(w.begin(), w.end(), "type");
    const bool wave = w[1] == "waveaudio" || (type != w.end() && type + 1 != w.end() && type[1] == "waveaudio");
    if (!wave) return false;
    const auto alias = std::find(w.begin(), w.end(), "alias");
    // Without an alias the device goes by "waveaudio", so a second such open reports it as already
    // open.
    const std::string name = alias != w.end() && alias + 1 != w.end() ? alias[1] : "waveaudio";
    if (!HasInput() && !HasOutput()) *result = MCIERR_DEVICE_NOT_READY;
    else *result = gAliases.insert(name).second ? 0 : MCIERR_DEVICE_OPEN;
    return true;
  }
  // Checked after "open", whose alias is not registered yet.
  if (!gAliases.count(w[1])) return false;
  if (w[0] == "close") {
    gAliases.erase(w[1]);
    *result = 0;
    return true;
  }
  if (w[0] == "capability" && w.size() >= 4 && w[2] == "can") {
    if (w[3] == "play") *result = MciAnswer(HasOutput() ? "true" : "false", out, length);
    else if (w[3] == "record") *result = MciAnswer(HasInput() ? "true" : "false", out, length);
    else *result = MciAnswer("false", out, length);
    return true;
  }
  *result = MCIERR_UNRECOGNIZED_COMMAND;
  return true;
}

}  // namespace winapi

namespace winapi::testing {
namespace {
// Recordings already open are unaffected, as they hold their own copy of the samples.
void ResetWave() {
  std::lock_guard<std::mutex> hold(Mic().lock);
  Mic().testSamples = false;
  Mic().samples.clear();
  Mic().devices = -1;
}
void RegisterReset() {
  static const bool registered = (winapi::internal::OnReset(ResetWave), true);
  (void)registered;
}
}  // namespace

void SetWaveInSamples(int rate, std::vector<int16_t> samples) {
  RegisterReset();
  Microphone& m = Mic();
  std::lock_guard<std::mutex> hold(m.lock);
  // A rate of zero or less hands the choice of source back to the environment. The samples take
  // effect at the next open.
  m.testSamples = rate > 0;
  m.rate = rate;
  m.samples = std::move(samples);
}

void SetWaveDevices(bool input, bool output) {
  RegisterReset();
  std::lock_guard<std::mutex> hold(Mic().lock);
  Mic().devices = (input ? 1 : 0) | (output ? 2 : 0);
}

uint64_t WaveInFramesRecorded() {
  std::lock_guard<std::mutex> hold(Mic().lock);
  uint64_t frames = 0;
  for (WaveInDevice* d : Mic().inputs) {
    // Where both locks are held, the registry's comes first; taking them the other way round
    // elsewhere could deadlock.
    std::lock_guard<std::mutex> device(d->lock);
    frames += d->frames;
  }
  return frames;
}

}  // namespace winapi::testing
