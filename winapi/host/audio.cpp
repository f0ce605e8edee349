// The host's audio output: streams mixed into one ring of the device's frames, played by an audio driver.
#include "winapi/host/audio.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "winapi/host/driver.h"
#include "winapi/kernel/internal.h"
#include "winapi/testing.h"
#include "winapi_files.h"
#include "windows.h"

namespace winapi::host {

// Plays at the pace of the stand-in's clock, into nothing (or the capture and the WAV file).
const AudioDriver kNullAudio{.name = "null", .available = [] { return true; }};

std::span<const AudioDriver* const> AudioDrivers() {
  static const AudioDriver* const drivers[] = {
#ifdef WINAPI_HAVE_SDL2
      &kSdlAudio,
#endif
      &kNullAudio,
  };
  return drivers;
}

namespace {

constexpr uint64_t kRingFrames = 1u << 16;  // about 1.5 s at 44,100 Hz: far more than anyone queues

struct Stream {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  uint64_t write = 0;   // the device frame its next frame lands on
  uint32_t step = 0;    // source frames per device frame, 16.16
  uint32_t phase = 0;   // position of the next device frame, 16.16 source frames from `previous` (silence at first)
  int32_t previous[2] = {0, 0};
};

struct Audio {
  std::mutex lock;
  const AudioDriver* driver = nullptr;  // while the device is open
  int rate = 0;                         // fixed by the first stream of the process
  std::vector<int32_t> ring = std::vector<int32_t>(kRingFrames * 2);
  uint64_t played = 0;   // frames the device has played
  uint64_t retired = 0;  // frames played and cleared from the ring
  uint64_t high = 0;     // end of what any stream queued
  int64_t clockBase = 0;       // null device: the clock (microseconds) when it opened
  uint64_t clockFrames = 0;    // null device: frames of time passed since then
  std::map<int, Stream> streams;
  int nextId = 1;
  // Frames the open device played with nothing queued (silence the listener hears): since it opened, and in all.
  uint64_t starved = 0;
  uint64_t starvedInAll = 0;
  bool capture = false;
  // What was played, while capturing or writing a file. Held in pieces that never move: a vector's growth would copy
  // the whole capture (minutes of sound) under the lock, and the feeding thread waiting on it would run the device dry.
  std::deque<int16_t> captured;
  // Where the capture holds a run-dry device's silence: its first frame there and its length, one stretch for
  // silences heard back to back. Told apart from a silence the program queued itself.
  std::vector<winapi::testing::HostAudioDry> dry;
  // WINAPI_AUDIO_SCHED=1 beside the WAV file: at each serve's look and each block queued, the capture's frame then
  // and the feeding thread's processor times, so that a run-dry stretch can be told apart as the machine's doing
  // (the thread ready to run and not run) or the program's.
  struct Serve {
    bool block;  // a block queued (else a look at the device, a serve's start)
    uint64_t frame;
    int64_t microseconds;
    long thread;
    uint64_t runNs, waitNs;
    uint64_t processRunNs;    // a look's: the time all threads of the process have run so far
    int processors;           // a look's: how many processors the looking thread may run on
    size_t firstTask, tasks;  // a look's times of every feeding thread, in `processTimes`
  };
  std::deque<Serve> serves;  // in pieces, as the capture is
  // At each look, every feeding thread's times: where the audio thread sleeps on the sound lock, the feeder holding
  // it may be the one the machine left unrun.
  struct TaskTimes {
    long thread;
    uint64_t runNs, waitNs;
  };
  std::deque<TaskTimes> processTimes;
  std::map<long, std::string> feeders;  // thread id: its name
};

Audio& A() {
  static Audio& audio = *new Audio;  // never destroyed: a driver's thread may outlive exit
  return audio;
}

const char* FileName() {
  const char* path = std::getenv("WINAPI_AUDIO_FILE");
  return path && *path ? path : nullptr;
}

// WINAPI_AUDIO_GAPS=0: the capture and the WAV file leave a run-dry device's silence out (what the program played,
// one block after the other, for a test that looks at the sound itself rather than at when it was heard).
bool KeepsGaps() {
  const char* gaps = std::getenv("WINAPI_AUDIO_GAPS");
  return !(gaps && std::string(gaps) == "0");
}

int64_t Microseconds() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int16_t Clamp(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// With the lock held: frames played leave the ring (kept when capturing).
void Retire(Audio& a) {
  const bool keep = a.capture || FileName();
  for (; a.retired < a.played; ++a.retired) {
    int32_t* frame = &a.ring[(a.retired % kRingFrames) * 2];
    if (keep) {
      a.captured.push_back(Clamp(frame[0]));
      a.captured.push_back(Clamp(frame[1]));
    }
    frame[0] = frame[1] = 0;
  }
}

// With the lock held: the device played `frames` of silence after all that was queued (its streams fell behind). The
// capture keeps them where they were heard, so that it lasts as long as the device played and a gap shows in it.
void Starve(Audio& a, uint64_t frames) {
  if (!frames || a.streams.empty()) return;
  a.starved += frames;
  a.starvedInAll += frames;
  Retire(a);
  if (!(a.capture || FileName()) || !KeepsGaps()) return;
  const uint64_t at = a.captured.size() / 2;
  if (!a.dry.empty() && a.dry.back().frame + a.dry.back().frames == at)
    a.dry.back().frames += frames;
  else
    a.dry.push_back({at, frames});
  a.captured.insert(a.captured.end(), static_cast<size_t>(frames) * 2, int16_t{0});
}

// With the lock held: the null device plays the frames its clock says have passed. On a virtual clock an empty queue
// waits (the output follows the clock exactly, however the program is stepped); on the real clock time goes on, and
// what the streams had not queued by then is silence.
void Advance(Audio& a) {
  if (!a.driver || a.driver->open) return;
  const uint64_t now = static_cast<uint64_t>(Microseconds() - a.clockBase) * static_cast<uint64_t>(a.rate) / 1000000;
  const uint64_t passed = now > a.clockFrames ? now - a.clockFrames : 0;
  a.clockFrames = std::max(now, a.clockFrames);
  const uint64_t queued = a.high - a.played;
  a.played += std::min(passed, queued);
  if (passed > queued && !ClockIsVirtual()) {
    Starve(a, passed - queued);
    a.high = a.played;
  }
}

bool SchedRecorded() {
  const char* sched = std::getenv("WINAPI_AUDIO_SCHED");
  return sched && std::string(sched) == "1" && FileName();
}

// A small /proc file, or "" (read with plain calls: this runs on the audio thread each serve).
std::string HostFileText(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char text[128];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// The calling thread's /proc file `name`, or "".
std::string ThreadFile(const char* name) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/thread-self/%s", name);
  return HostFileText(path);
}

// The processors the control group's quota gives the process (cgroup v2's cpu.max "quota period"), rounded up; a
// great many where there is none.
int QuotaProcessors() {
  static const int quota = [] {
    long long max = 0, period = 0;
    if (std::sscanf(HostFileText("/sys/fs/cgroup/cpu.max").c_str(), "%lld %lld", &max, &period) == 2 && max > 0 &&
        period > 0)
      return static_cast<int>(std::max<long long>(1, (max + period - 1) / period));
    return 1 << 20;
  }();
  return quota;
}

// A processor-time clock's reading in nanoseconds, or 0.
uint64_t ClockNs(clockid_t clock) {
  timespec t{};
  return clock_gettime(clock, &t) == 0 ? static_cast<uint64_t>(t.tv_sec) * 1000000000 + static_cast<uint64_t>(t.tv_nsec)
                                       : 0;
}

// A thread's times on a processor and waiting for one, from its /proc schedstat file.
bool SchedTimes(const char* path, uint64_t* runNs, uint64_t* waitNs) {
  unsigned long long run = 0, wait = 0;
  if (std::sscanf(HostFileText(path).c_str(), "%llu %llu", &run, &wait) != 2) return false;
  *runNs = run;
  *waitNs = wait;
  return true;
}

// The other feeders' times, read every few milliseconds by a thread of its own while the notes are asked for. On a
// loaded machine the feeding thread, reading them itself at each look with the device's lock held, was held up in the
// reads for up to a second and a half, the device ran dry meanwhile, and the notes blamed the program. A look takes
// the latest reading without a lock: the sampler may be left unrun for as long, and must not hold it up.
struct Sampler {
  static constexpr int kFeeders = 16;   // more feeding threads than that go unread
  static constexpr int kReadings = 16;  // a look copying one while the sampler fills as many others is retried
  struct Reading {
    std::atomic<uint64_t> number{0};  // which reading the slot holds; 0 while it is filled
    std::atomic<uint64_t> ownRunNs{0};  // the sampler's own time on a processor: the machine's, not the program's
    std::atomic<long> thread[kFeeders] = {};  // 0 where none
    std::atomic<uint64_t> runNs[kFeeders] = {}, waitNs[kFeeders] = {};
  };
  std::atomic<long> feeders[kFeeders] = {};  // the threads to read (0: a free place), added under the device's lock
  std::atomic<uint64_t> latest{0};           // the latest reading's number; it lies in readings[number % kReadings]
  Reading readings[kReadings];
  std::atomic<bool> running{false}, stop{false};
  uint64_t endedRunNs = 0;  // the time ended samplers ran (still the process's), written before a sampler starts
  std::mutex control;  // over starting and ending the thread
  std::thread thread;
};

Sampler& S() {
  static Sampler& sampler = *new Sampler;  // never destroyed, as the device is not
  return sampler;
}

// Reads the feeders' times into the next reading (on the sampler; else an empty one, as it ends).
void Sample(Sampler& s, bool bySampler = true) {
  const uint64_t number = s.latest.load(std::memory_order_relaxed) + 1;
  Sampler::Reading& r = s.readings[number % Sampler::kReadings];
  r.number.store(0, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  for (int i = 0; i < Sampler::kFeeders; ++i) {
    const long feeder = s.feeders[i].load(std::memory_order_acquire);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/schedstat", feeder);
    uint64_t run = 0, wait = 0;
    const bool read = bySampler && feeder && SchedTimes(path, &run, &wait);
    r.thread[i].store(read ? feeder : 0, std::memory_order_relaxed);
    r.runNs[i].store(run, std::memory_order_relaxed);
    r.waitNs[i].store(wait, std::memory_order_relaxed);
  }
  r.ownRunNs.store(s.endedRunNs + (bySampler ? ClockNs(CLOCK_THREAD_CPUTIME_ID) : 0), std::memory_order_relaxed);
  r.number.store(number, std::memory_order_release);
  s.latest.store(number, std::memory_order_release);
}

// The latest reading (run, wait by thread; none before the first) and the sampler's own run then, copied whole: a copy
// that the sampler overwrote meanwhile is taken again from the next.
std::map<long, std::pair<uint64_t, uint64_t>> LatestTimes(Sampler& s, uint64_t* samplerRunNs) {
  for (;;) {
    const uint64_t number = s.latest.load(std::memory_order_acquire);
    const Sampler::Reading& r = s.readings[number % Sampler::kReadings];
    if (r.number.load(std::memory_order_acquire) != number) continue;
    std::map<long, std::pair<uint64_t, uint64_t>> times;
    const uint64_t ownRun = r.ownRunNs.load(std::memory_order_relaxed);
    long thread[Sampler::kFeeders];
    uint64_t run[Sampler::kFeeders], wait[Sampler::kFeeders];
    for (int i = 0; i < Sampler::kFeeders; ++i) {
      thread[i] = r.thread[i].load(std::memory_order_relaxed);
      run[i] = r.runNs[i].load(std::memory_order_relaxed);
      wait[i] = r.waitNs[i].load(std::memory_order_relaxed);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (r.number.load(std::memory_order_relaxed) != number) continue;
    for (int i = 0; i < Sampler::kFeeders; ++i)
      if (thread[i]) times[thread[i]] = {run[i], wait[i]};
    *samplerRunNs = number ? ownRun : 0;
    return times;
  }
}

void SamplerRun() {
  pthread_setname_np(pthread_self(), "audio notes");  // not its starter's: a test finds the audio thread by name
  Sampler& s = S();
  while (!s.stop.load(std::memory_order_acquire)) {
    Sample(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// With the device's lock held, at a note: `thread` feeds the device. The first note starts the sampler (the looks
// before its first reading list only their own thread).
void SamplerWatch(long thread) {
  Sampler& s = S();
  int free = -1;
  for (int i = 0; i < Sampler::kFeeders; ++i) {
    const long feeder = s.feeders[i].load(std::memory_order_relaxed);
    if (feeder == thread) {
      free = -2;
      break;
    }
    if (!feeder && free == -1) free = i;
  }
  if (free >= 0) s.feeders[free].store(thread, std::memory_order_release);
  if (s.running.load(std::memory_order_acquire)) return;
  std::lock_guard guard(s.control);
  s.stop.store(false);
  s.thread = std::thread(SamplerRun);
  s.running.store(true, std::memory_order_release);
}

// Once the device has closed: the sampler ends, and forgets the feeders.
void SamplerStop() {
  Sampler& s = S();
  std::lock_guard guard(s.control);
  if (!s.running.load()) return;
  s.stop.store(true, std::memory_order_release);
  s.thread.join();
  uint64_t ran = 0;
  LatestTimes(s, &ran);
  s.endedRunNs = ran;  // its last reading's: what it ran after that is left with the program's
  for (auto& feeder : s.feeders) feeder.store(0);
  Sample(s, false);  // the next device's first looks are not to list this one's feeders
  s.running.store(false, std::memory_order_release);
}

// With the lock held: the feeding thread is here now; the capture's frame and its times are noted. It reads only what
// needs no other thread's lock: its own times and the process's; the other feeders' are the sampler's latest.
void NoteServe(Audio& a, bool block) {
  if (!SchedRecorded()) return;
  Retire(a);
  const long thread = static_cast<long>(syscall(SYS_gettid));
  uint64_t run = 0, wait = 0;
  if (!SchedTimes("/proc/thread-self/schedstat", &run, &wait)) return;
  if (!a.feeders.count(thread)) {
    std::string name = ThreadFile("comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    for (char& c : name)
      if (c == ' ') c = '_';
    a.feeders[thread] = name.empty() ? "?" : name;
  }
  SamplerWatch(thread);
  const uint64_t frame = a.captured.size() / 2;
  const int64_t microseconds = Microseconds();
  const size_t firstTask = a.processTimes.size();
  uint64_t processRun = 0;
  int processors = 1;
  if (!block) {
    // Other threads of the program running on the processors the feeder may not take did not crowd it out: how many
    // it may take (no more than the share of the machine the process is given).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = std::max(1, CPU_COUNT(&allowed));
    processors = std::min(processors, QuotaProcessors());
    processRun = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    uint64_t samplerRun = 0;
    auto times = LatestTimes(S(), &samplerRun);
    processRun = processRun > samplerRun ? processRun - samplerRun : 0;
    times[thread] = {run, wait};
    for (const auto& [feeder, its] : times)
      if (a.feeders.count(feeder)) a.processTimes.push_back({feeder, its.first, its.second});
  }
  a.serves.push_back({block, frame, microseconds, thread, run, wait, processRun, processors, firstTask,
                      a.processTimes.size() - firstTask});
}

void PutLE(std::string* out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Everything played so far, as a whole WAV file.
void WriteFile(const Audio& a) {
  const char* path = FileName();
  if (!path || !a.rate) return;
  const uint32_t bytes = static_cast<uint32_t>(a.captured.size() * 2);
  std::string wav = "RIFF";
  PutLE(&wav, 36 + bytes, 4);
  wav += "WAVEfmt ";
  PutLE(&wav, 16, 4);
  PutLE(&wav, 1, 2);  // PCM
  PutLE(&wav, 2, 2);
  PutLE(&wav, static_cast<uint32_t>(a.rate), 4);
  PutLE(&wav, static_cast<uint32_t>(a.rate) * 4, 4);
  PutLE(&wav, 4, 2);
  PutLE(&wav, 16, 2);
  wav += "data";
  PutLE(&wav, bytes, 4);
  for (int16_t s : a.captured) PutLE(&wav, static_cast<uint16_t>(s), 2);
  if (SaveHostFileWhole(path, wav.data(), wav.size()) != 0) std::fprintf(stderr, "host: cannot write %s\n", path);
  // Beside it, where the device ran dry: "first-frame frames" a line, in the WAV's frames.
  std::string dry;
  for (const auto& d : a.dry) dry += std::to_string(d.frame) + " " + std::to_string(d.frames) + "\n";
  const std::string dryPath = std::string(path) + ".dry";
  if (SaveHostFileWhole(dryPath.c_str(), dry.data(), dry.size()) != 0)
    std::fprintf(stderr, "host: cannot write %s\n", dryPath.c_str());
  if (!SchedRecorded()) return;
  // "thread id name" for each feeding thread, then "look|block frame microseconds thread run-ns wait-ns" a line,
  // each look followed by "process run-ns processors" (all its threads' time on the processors, and the processors
  // the looking thread may run on) and "task thread run-ns wait-ns" for each feeder.
  std::string sched;
  for (const auto& [thread, name] : a.feeders) sched += "thread " + std::to_string(thread) + " " + name + "\n";
  for (const auto& s : a.serves) {
    sched += std::string(s.block ? "block " : "look ") + std::to_string(s.frame) + " " + std::to_string(s.microseconds) + " " +
             std::to_string(s.thread) + " " + std::to_string(s.runNs) + " " + std::to_string(s.waitNs) + "\n";
    if (!s.block) sched += "process " + std::to_string(s.processRunNs) + " " + std::to_string(s.processors) + "\n";
    for (size_t i = s.firstTask; i < s.firstTask + s.tasks; ++i) {
      const auto& t = a.processTimes[i];
      sched +=
          "task " + std::to_string(t.thread) + " " + std::to_string(t.runNs) + " " + std::to_string(t.waitNs) + "\n";
    }
  }
  const std::string schedPath = std::string(path) + ".sched";
  if (SaveHostFileWhole(schedPath.c_str(), sched.data(), sched.size()) != 0)
    std::fprintf(stderr, "host: cannot write %s\n", schedPath.c_str());
}

// With the lock held, when the first stream opens: a driver of the device's rate (the null device while the clock
// is virtual, so that output follows it exactly).
void OpenDevice(Audio& a) {
  a.played = a.retired = a.high = 0;
  a.starved = 0;
  std::fill(a.ring.begin(), a.ring.end(), 0);
  a.clockBase = Microseconds();
  a.clockFrames = 0;
  const AudioDriver* driver =
      ClockIsVirtual() ? &kNullAudio : ChooseDriver<AudioDriver>(AudioDrivers(), std::getenv("WINAPI_AUDIO"), nullptr);
  while (driver->open && !driver->open(a.rate)) {
    std::fprintf(stderr, "host: audio driver %s unavailable; trying the next\n", driver->name);
    driver = ChooseDriver<AudioDriver>(AudioDrivers(), nullptr, driver);
  }
  a.driver = driver;
}

int32_t SourceSample(const Stream& s, const uint8_t* frame, int channel) {
  const int c = s.channels == 2 ? channel : 0;
  if (s.bits == 8) return (static_cast<int32_t>(frame[c]) - 128) << 8;
  return static_cast<int16_t>(frame[2 * c] | (frame[2 * c + 1] << 8));
}

// Device frames that `frames` source frames make, given where the stream's conversion stands.
uint64_t DeviceFrames(const Stream& s, uint64_t frames, int deviceRate) {
  if (s.rate == deviceRate) return frames;
  const uint64_t end = frames << 16;
  return s.phase >= end ? 0 : (end - s.phase + s.step - 1) / s.step;
}

}  // namespace

void AudioPull(int16_t* out, int frames) {
  Audio& a = A();
  std::lock_guard guard(a.lock);
  const uint64_t have = std::min<uint64_t>(static_cast<uint64_t>(frames), a.high - a.played);
  for (uint64_t i = 0; i < have; ++i) {
    const int32_t* frame = &a.ring[((a.played + i) % kRingFrames) * 2];
    out[2 * i] = Clamp(frame[0]);
    out[2 * i + 1] = Clamp(frame[1]);
  }
  std::memset(out + 2 * have, 0, (static_cast<size_t>(frames) - have) * 4);
  a.played += have;
  Starve(a, static_cast<uint64_t>(frames) - have);
}

int AudioOpen(int rate, int channels, int bits) {
  if (rate < 8000 || rate > 48000 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return 0;
  Audio& a = A();
  std::lock_guard guard(a.lock);
  if (!a.rate) {
    const char* wanted = std::getenv("WINAPI_AUDIO_RATE");
    const int fixed = wanted ? std::atoi(wanted) : 0;
    a.rate = fixed >= 8000 && fixed <= 48000 ? fixed : rate;
  }
  if (a.streams.empty()) OpenDevice(a);
  Stream s;
  s.rate = rate;
  s.channels = channels;
  s.bits = bits;
  s.step = static_cast<uint32_t>((static_cast<uint64_t>(rate) << 16) / static_cast<uint64_t>(a.rate));
  Advance(a);
  s.write = a.played;
  const int id = a.nextId++;
  a.streams[id] = s;
  return id;
}

std::size_t AudioQueue(int stream, const void* data, std::size_t bytes) {
  Audio& a = A();
  std::lock_guard guard(a.lock);
  auto it = a.streams.find(stream);
  if (it == a.streams.end() || !data) return 0;
  Stream& s = it->second;
  const size_t frameBytes = static_cast<size_t>(s.channels * s.bits / 8);
  const size_t frames = bytes / frameBytes;
  Advance(a);
  Retire(a);
  s.write = std::max(s.write, a.played);
  // All or nothing: the ring holds far more than a stream keeps queued.
  if (s.write + DeviceFrames(s, frames, a.rate) > a.retired + kRingFrames) return 0;
  const uint8_t* in = static_cast<const uint8_t*>(data);
  auto add = [&](int32_t left, int32_t right) {
    int32_t* frame = &a.ring[(s.write % kRingFrames) * 2];
    frame[0] += left;
    frame[1] += right;
    ++s.write;
  };
  if (s.rate == a.rate) {
    for (size_t f = 0; f < frames; ++f) add(SourceSample(s, in + f * frameBytes, 0), SourceSample(s, in + f * frameBytes, 1));
  } else {
    // Linear interpolation between the frame before each position and the one after it.
    auto sample = [&](uint32_t index, int channel) {  // 0 is the frame before this call's first
      return index == 0 ? s.previous[channel] : SourceSample(s, in + (index - 1) * frameBytes, channel);
    };
    while ((s.phase >> 16) < frames) {
      const uint32_t whole = s.phase >> 16;
      const int64_t fraction = s.phase & 0xFFFF;
      int32_t out[2];
      for (int c = 0; c < 2; ++c) {
        const int32_t x = sample(whole, c);
        const int32_t y = sample(whole + 1, c);
        out[c] = x + static_cast<int32_t>(((y - x) * fraction) >> 16);
      }
      add(out[0], out[1]);
      s.phase += s.step;
    }
    if (frames) {
      s.phase -= static_cast<uint32_t>(frames << 16);
      for (int c = 0; c < 2; ++c) s.previous[c] = sample(static_cast<uint32_t>(frames), c);
    }
  }
  a.high = std::max(a.high, s.write);
  NoteServe(a, true);
  return frames * frameBytes;
}

uint64_t AudioStarved(int stream) {
  Audio& a = A();
  std::lock_guard guard(a.lock);
  if (!a.streams.count(stream)) return 0;
  Advance(a);
  NoteServe(a, false);
  return a.starved;
}

std::size_t AudioQueued(int stream) {
  Audio& a = A();
  std::lock_guard guard(a.lock);
  auto it = a.streams.find(stream);
  if (it == a.streams.end()) return 0;
  Advance(a);
  const Stream& s = it->second;
  const uint64_t pending = s.write > a.played ? s.write - a.played : 0;
  const uint64_t frames = (pending * static_cast<uint64_t>(s.rate) + static_cast<uint64_t>(a.rate) - 1) /
                          static_cast<uint64_t>(a.rate);
  return frames * static_cast<uint64_t>(s.channels * s.bits / 8);
}

void AudioClose(int stream) {
  Audio& a = A();
  const AudioDriver* closing = nullptr;
  {
    std::lock_guard guard(a.lock);
    if (!a.streams.erase(stream)) return;
    if (!a.streams.empty()) return;
    Advance(a);
    Retire(a);
    WriteFile(a);
    closing = a.driver;
    a.driver = nullptr;
  }
  // Outside the lock: closing a pulling device waits for its callback, which takes it.
  if (closing && closing->close) closing->close();
  SamplerStop();
  std::lock_guard guard(A().lock);
  a.high = a.played;
}

}  // namespace winapi::host

namespace winapi::testing {

void HostAudioCapture(bool on) {
  static const bool registered = [] {
    internal::OnReset([] {
      std::lock_guard guard(host::A().lock);
      host::A().capture = false;
      host::A().captured.clear();
      host::A().dry.clear();
      host::A().serves.clear();
      host::A().processTimes.clear();
    });
    return true;
  }();
  (void)registered;
  host::Audio& a = host::A();
  std::lock_guard guard(a.lock);
  host::Advance(a);
  host::Retire(a);
  a.capture = on;
  a.captured.clear();
  a.dry.clear();
  a.serves.clear();
  a.processTimes.clear();
}

uint64_t HostAudioReadings() { return host::S().latest.load(std::memory_order_acquire); }

void HostAudioStarve(uint64_t frames) {
  host::Audio& a = host::A();
  std::lock_guard guard(a.lock);
  if (!a.driver) return;
  host::Advance(a);
  host::Starve(a, frames);
}

bool HostAudio(HostAudioData* data) {
  host::Audio& a = host::A();
  std::lock_guard guard(a.lock);
  host::Advance(a);
  host::Retire(a);
  if (data) {
    data->rate = a.rate;
    data->samples.assign(a.captured.begin(), a.captured.end());
    data->starvedFrames = a.starvedInAll;
    data->dry = a.dry;
    data->queuedFrames = a.high > a.played ? a.high - a.played : 0;
  }
  return a.rate != 0;
}

HostAudioCounts HostAudioCounted() {
  host::Audio& a = host::A();
  std::lock_guard guard(a.lock);
  host::Advance(a);
  host::Retire(a);
  return {a.captured.size() / 2, a.high > a.played ? a.high - a.played : 0};
}

const char* HostAudioDriver() {
  host::Audio& a = host::A();
  std::lock_guard guard(a.lock);
  return a.driver ? a.driver->name : "";
}

}  // namespace winapi::testing
