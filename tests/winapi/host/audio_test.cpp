// The host's audio output on the null device under the virtual clock: what streams queue is played at the
// clock's pace, mixed, converted to the device's rate, captured and written as a WAV file.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

#include "host_fixture.h"
#include "support/audiostarvation.h"
#include "winapi/host/audio.h"
#include "winapi/testing.h"
#include "windows.h"

namespace {

namespace host = winapi::host;
using winapi::testing::HostAudioData;

// Every test's first stream runs at the device's rate, which the first stream of the process fixes.
constexpr int kDeviceRate = 22050;

class HostAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    winapi::testing::Reset();
    winapi::testing::UseVirtualClock(true);
    winapi::testing::SetVirtualWaitGrace(0);
    winapi::testing::HostAudioCapture(true);
  }
  void TearDown() override {
    winapi::testing::HostAudioCapture(false);
    winapi::testing::Reset();
  }
  static std::vector<int16_t> Played() {
    HostAudioData data;
    EXPECT_TRUE(winapi::testing::HostAudio(&data));
    EXPECT_EQ(data.rate, kDeviceRate);
    return data.samples;
  }
};

std::vector<int16_t> Ramp(int frames, int channels, int16_t start, int16_t step) {
  std::vector<int16_t> samples;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) samples.push_back(static_cast<int16_t>(start + f * step + c));
  return samples;
}

// A file of this process's own: copies of the tests run side by side do not write each other's.
std::string TempWav(const char* name) {
  return ::testing::TempDir() + name + "_" + std::to_string(getpid()) + ".wav";
}

TEST_F(HostAudio, PlaysAtTheClocksPaceAndWaitsWhenEmpty) {
  const int stream = host::AudioOpen(kDeviceRate, 1, 16);
  ASSERT_NE(stream, 0);
  EXPECT_STREQ(winapi::testing::HostAudioDriver(), "null");
  const std::vector<int16_t> ramp = Ramp(441, 1, -2000, 9);
  EXPECT_EQ(host::AudioQueue(stream, ramp.data(), ramp.size() * 2), 882u);
  EXPECT_EQ(host::AudioQueued(stream), 882u);
  winapi::testing::AdvanceClock(10);  // 220.5 frames of time
  EXPECT_EQ(host::AudioQueued(stream), 2u * (441 - 220));
  winapi::testing::AdvanceClock(100);  // far past the end: the device waits, it does not count silence
  EXPECT_EQ(host::AudioQueued(stream), 0u);
  std::vector<int16_t> played = Played();
  ASSERT_EQ(played.size(), 882u);
  for (size_t f = 0; f < 441; ++f) {
    EXPECT_EQ(played[2 * f], ramp[f]) << f;  // mono goes to both sides
    EXPECT_EQ(played[2 * f + 1], ramp[f]) << f;
  }
  // Queued after the wait, frames play from now on.
  EXPECT_EQ(host::AudioQueue(stream, ramp.data(), 20), 20u);
  winapi::testing::AdvanceClock(1);
  EXPECT_EQ(Played().size(), 882u + 20u);
  host::AudioClose(stream);
  EXPECT_STREQ(winapi::testing::HostAudioDriver(), "");
}

// On the real clock the null device, like a sound card, goes on playing when the streams have queued nothing: the
// silence is counted (the stream sees it) and kept in the capture where it was heard, so that the capture lasts as
// long as the device played. However slow the machine, the sleep only makes more of it.
TEST_F(HostAudio, OnTheRealClockTheSilenceOfARunDryDeviceIsCountedAndCaptured) {
  winapi::testing::UseVirtualClock(false);
  winapi::testing::HostAudioCapture(true);
  const std::vector<int16_t> first = Ramp(441, 1, 1000, 3);  // 20 ms
  const std::vector<int16_t> second = Ramp(441, 1, -5000, 7);
  const int stream = host::AudioOpen(kDeviceRate, 1, 16);
  ASSERT_NE(stream, 0);
  struct Closer {
    int stream;
    ~Closer() { host::AudioClose(stream); }
  } closer{stream};
  // The device plays from its opening: what passed before the first queue (a busy machine) is run-dry silence too.
  ASSERT_EQ(host::AudioQueue(stream, first.data(), first.size() * 2), first.size() * 2);
  Sleep(150);
  // The device's thread counts what it played as it runs: a busy machine may run it late, never count less.
  uint64_t starved = host::AudioStarved(stream);
  for (int waited = 0; starved < kDeviceRate / 10 && waited < 30000; waited += 10) {
    Sleep(10);
    starved = host::AudioStarved(stream);
  }
  EXPECT_GE(starved, static_cast<uint64_t>(kDeviceRate) / 10) << "at least 100 ms ran dry";
  ASSERT_EQ(host::AudioQueue(stream, second.data(), second.size() * 2), second.size() * 2);
  Sleep(50);
  HostAudioData data;
  ASSERT_TRUE(winapi::testing::HostAudio(&data));
  EXPECT_GE(data.starvedFrames, starved);
  const size_t frames = data.samples.size() / 2;
  ASSERT_GE(frames, 441 + starved + 441);
  size_t lead = 0;
  while (lead < frames && data.samples[2 * lead] == 0) ++lead;
  ASSERT_LE(lead + 441, frames);
  for (size_t f = 0; f < 441; ++f) ASSERT_EQ(data.samples[2 * (lead + f)], first[f]) << f;
  // The silence lies between the two ramps, as long as the device went without: the second ramp follows it.
  size_t at = lead + 441;
  while (at < frames && data.samples[2 * at] == 0 && data.samples[2 * at + 1] == 0) ++at;
  EXPECT_GE(at - 441, starved);
  // The record of the run-dry stretches names each silence, whole, where it lies.
  ASSERT_GE(data.dry.size(), lead ? 2u : 1u);
  const auto& gap = data.dry[lead ? 1 : 0];
  if (lead) {
    EXPECT_EQ(data.dry[0].frame, 0u);
    EXPECT_EQ(data.dry[0].frames, lead);
  }
  EXPECT_EQ(gap.frame, lead + 441);
  EXPECT_EQ(gap.frames, at - lead - 441);
  ASSERT_LE(at + 441, frames);
  for (size_t f = 0; f < 441; ++f) ASSERT_EQ(data.samples[2 * (at + f)], second[f]) << f;
}

// A run-dry moment made by the test on the virtual clock: counted for the streams and heard as silence in place.
TEST_F(HostAudio, ASilenceTheDevicePlaysIsHeardWhereItCameAndTheStreamsSeeIt) {
  const int stream = host::AudioOpen(kDeviceRate, 1, 16);
  ASSERT_NE(stream, 0);
  const std::vector<int16_t> ramp = Ramp(100, 1, 500, 1);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  winapi::testing::AdvanceClock(10);
  EXPECT_EQ(host::AudioStarved(stream), 0u);
  winapi::testing::HostAudioStarve(300);
  EXPECT_EQ(host::AudioStarved(stream), 300u);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  winapi::testing::AdvanceClock(10);
  const std::vector<int16_t> played = Played();
  ASSERT_EQ(played.size(), 2u * (100 + 300 + 100));
  for (size_t f = 0; f < 100; ++f) {
    EXPECT_EQ(played[2 * f], ramp[f]);
    EXPECT_EQ(played[2 * (400 + f)], ramp[f]);
  }
  for (size_t f = 100; f < 400; ++f) ASSERT_EQ(played[2 * f], 0) << f;
  HostAudioData data;
  ASSERT_TRUE(winapi::testing::HostAudio(&data));
  ASSERT_EQ(data.dry.size(), 1u);
  EXPECT_EQ(data.dry[0].frame, 100u);
  EXPECT_EQ(data.dry[0].frames, 300u);
  host::AudioClose(stream);
  // A device opened again counts from nothing.
  const int again = host::AudioOpen(kDeviceRate, 1, 16);
  EXPECT_EQ(host::AudioStarved(again), 0u);
  host::AudioClose(again);
}

// WINAPI_AUDIO_GAPS=0 leaves the silence out of what was played (the blocks one after the other), and the streams
// still see it.
TEST_F(HostAudio, WithoutGapsTheCaptureLeavesARunDryDevicesSilenceOut) {
  const int stream = host::AudioOpen(kDeviceRate, 1, 16);
  ASSERT_NE(stream, 0);
  const std::vector<int16_t> ramp = Ramp(100, 1, 500, 1);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  winapi::testing::AdvanceClock(10);
  setenv("WINAPI_AUDIO_GAPS", "0", 1);
  winapi::testing::HostAudioStarve(300);
  unsetenv("WINAPI_AUDIO_GAPS");
  EXPECT_EQ(host::AudioStarved(stream), 300u);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  winapi::testing::AdvanceClock(10);
  const std::vector<int16_t> played = Played();
  ASSERT_EQ(played.size(), 2u * (100 + 100));
  for (size_t f = 0; f < 100; ++f) {
    EXPECT_EQ(played[2 * f], ramp[f]);
    EXPECT_EQ(played[2 * (100 + f)], ramp[f]);
  }
  HostAudioData data;
  ASSERT_TRUE(winapi::testing::HostAudio(&data));
  EXPECT_TRUE(data.dry.empty());
  host::AudioClose(stream);
}

TEST_F(HostAudio, StreamsAreMixedWithSaturationAndRefusedFormatsFail) {
  EXPECT_EQ(host::AudioOpen(4000, 1, 16), 0);
  EXPECT_EQ(host::AudioOpen(22050, 3, 16), 0);
  EXPECT_EQ(host::AudioOpen(22050, 2, 12), 0);
  const int a = host::AudioOpen(kDeviceRate, 2, 16);
  const int b = host::AudioOpen(kDeviceRate, 1, 8);
  ASSERT_TRUE(a && b && a != b);
  const std::vector<int16_t> loud = {30000, -30000, 1000, -1000};
  const std::vector<uint8_t> eight = {255, 0};  // +127 and -128, as 16-bit +32512 and -32768
  EXPECT_EQ(host::AudioQueue(a, loud.data(), 8), 8u);
  EXPECT_EQ(host::AudioQueue(b, eight.data(), 2), 2u);
  EXPECT_EQ(host::AudioQueue(a + b + 7, loud.data(), 8), 0u);
  winapi::testing::AdvanceClock(5);
  EXPECT_EQ(Played(), (std::vector<int16_t>{32767, 2512, -31768, -32768}));
  host::AudioClose(a);
  host::AudioClose(b);
}

TEST_F(HostAudio, OtherRatesAreConvertedKeepingPitch) {
  const int device = host::AudioOpen(kDeviceRate, 1, 16);
  const int slow = host::AudioOpen(11025, 1, 16);
  ASSERT_TRUE(device && slow);
  // 0.2 s of 441 Hz at 11,025 Hz: 22,050 Hz frames twice as many, the same tone.
  std::vector<int16_t> tone(2205);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(std::lround(10000 * std::sin(2 * M_PI * 441 * i / 11025.0)));
  EXPECT_EQ(host::AudioQueue(slow, tone.data(), tone.size() * 2), tone.size() * 2);
  EXPECT_EQ(host::AudioQueued(slow), tone.size() * 2);
  winapi::testing::AdvanceClock(300);
  const std::vector<int16_t> played = Played();
  EXPECT_NEAR(static_cast<double>(played.size()) / 2, 4410.0, 2.0);
  int rising = 0;
  for (size_t f = 1; f < played.size() / 2; ++f) rising += played[2 * f - 2] < 0 && played[2 * f] >= 0;
  EXPECT_NEAR(rising, 88, 1);  // 441 Hz for 0.2 s
  for (size_t f = 0; f < played.size() / 2; ++f) ASSERT_EQ(played[2 * f], played[2 * f + 1]);
  host::AudioClose(slow);
  host::AudioClose(device);
}

TEST_F(HostAudio, TheFileHoldsWhatWasPlayed) {
  const std::string path = TempWav("host_audio_test");
  std::remove(path.c_str());
  ScopedEnv file("WINAPI_AUDIO_FILE", path.c_str());
  winapi::testing::HostAudioCapture(false);  // the file keeps the samples itself
  const int stream = host::AudioOpen(kDeviceRate, 2, 16);
  const std::vector<int16_t> ramp = Ramp(300, 2, 100, 3);
  EXPECT_EQ(host::AudioQueue(stream, ramp.data(), ramp.size() * 2), ramp.size() * 2);
  winapi::testing::AdvanceClock(50);
  host::AudioClose(stream);  // the whole file is written when the device closes
  std::ifstream in(path, std::ios::binary);
  const std::string wav((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(wav[at]) | static_cast<uint8_t>(wav[at + 1]) << 8 |
                                 static_cast<uint8_t>(wav[at + 2]) << 16 | static_cast<uint8_t>(wav[at + 3]) << 24);
  };
  EXPECT_EQ(u32(24), static_cast<uint32_t>(kDeviceRate));
  EXPECT_EQ(wav.substr(36, 4), "data");
  ASSERT_EQ(u32(40), 1200u);
  ASSERT_EQ(wav.size(), 44u + 1200u);
  for (size_t i = 0; i < ramp.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(static_cast<uint8_t>(wav[44 + 2 * i]) | static_cast<uint8_t>(wav[45 + 2 * i]) << 8),
              ramp[i]);
  std::remove(path.c_str());
}

// Beside the file, where the device ran dry ("first-frame frames" a line, in the file's frames): silences heard back
// to back are one stretch, and a silence a stream queued itself is not among them.
TEST_F(HostAudio, TheRunDryStretchesAreWrittenBesideTheFile) {
  const std::string path = TempWav("host_audio_dry_test");
  const std::string dryPath = path + ".dry";
  std::remove(path.c_str());
  std::remove(dryPath.c_str());
  ScopedEnv file("WINAPI_AUDIO_FILE", path.c_str());
  winapi::testing::HostAudioCapture(false);
  const int stream = host::AudioOpen(kDeviceRate, 1, 16);
  const std::vector<int16_t> ramp = Ramp(100, 1, 500, 1);
  const std::vector<int16_t> quiet(150, 0);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  ASSERT_EQ(host::AudioQueue(stream, quiet.data(), 300), 300u);
  winapi::testing::AdvanceClock(20);
  winapi::testing::HostAudioStarve(120);
  winapi::testing::HostAudioStarve(80);
  ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
  winapi::testing::AdvanceClock(10);
  winapi::testing::HostAudioStarve(40);
  host::AudioClose(stream);
  std::ifstream in(dryPath);
  const std::string dry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(dry, "250 200\n550 40\n");
  std::remove(path.c_str());
  std::remove(dryPath.c_str());
}

// Waits (a minute at most) for the device's notes to take a reading of the other feeders' times begun after now.
bool AReadingBegunAfterNow() {
  const uint64_t now = winapi::testing::HostAudioReadings();
  for (int i = 0; i < 6000 && winapi::testing::HostAudioReadings() < now + 2; ++i) usleep(10000);
  return winapi::testing::HostAudioReadings() >= now + 2;
}

// Asked for, the host notes beside the WAV each look and each block of a feeding thread: the capture's frame then,
// and that thread's name and processor times, so that a run-dry stretch can be laid beside the threads' waits.
TEST_F(HostAudio, TheFeedingThreadsTimesAreNotedBesideTheFileWhenAsked) {
  const std::string path = TempWav("host_audio_sched_test");
  const std::string schedPath = path + ".sched";
  ScopedEnv file("WINAPI_AUDIO_FILE", path.c_str());
  winapi::testing::HostAudioCapture(false);
  const std::vector<int16_t> ramp = Ramp(100, 1, 500, 1);
  for (const bool asked : {true, false}) {
    std::remove(schedPath.c_str());
    ScopedEnv sched("WINAPI_AUDIO_SCHED", asked ? "1" : nullptr);
    const int stream = host::AudioOpen(kDeviceRate, 1, 16);
    ASSERT_NE(stream, 0);
    ASSERT_EQ(host::AudioQueue(stream, ramp.data(), 200), 200u);
    if (asked) ASSERT_TRUE(AReadingBegunAfterNow()) << "no thread reads the feeders' times";
    winapi::testing::AdvanceClock(10);
    std::atomic<pid_t> secondId{0};
    std::thread other([&] {
      pthread_setname_np(pthread_self(), "second feeder");
      secondId = gettid();
      host::AudioStarved(stream);
      host::AudioQueue(stream, ramp.data(), 200);
    });
    other.join();
    // A thread that is no feeder runs 50 ms on a processor: the process's time at the last look has it.
    std::thread([] {
      timespec t{};
      do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      while (t.tv_sec == 0 && t.tv_nsec < 50000000);
    }).join();
    // The other feeders' times are read by a thread of their own: the last look is to see a reading begun after the
    // second feeder was gone.
    const std::string secondTask = "/proc/self/task/" + std::to_string(secondId.load());
    for (int i = 0; i < 6000 && std::filesystem::exists(secondTask); ++i) usleep(10000);
    if (asked) ASSERT_TRUE(AReadingBegunAfterNow()) << "no thread reads the feeders' times";
    winapi::testing::AdvanceClock(10);
    host::AudioStarved(stream);
    host::AudioClose(stream);
    std::ifstream in(schedPath);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!asked) {
      EXPECT_FALSE(in.good()) << "noted unasked:\n" << text;
      continue;
    }
    AudioFeed feed;
    std::string error;
    ASSERT_TRUE(ReadAudioFeed(text, &feed, &error)) << error << "\n" << text;
    ASSERT_EQ(feed.threads.size(), 2u) << text;
    const long second = AudioFeeder(feed, "second_feeder");
    ASSERT_NE(second, 0) << text;
    ASSERT_EQ(feed.notes.size(), 4u) << text;
    // The frames the device had played at each note: on the virtual clock all that was queued, 10 ms on.
    const std::vector<uint64_t> frames{0, 100, 100, 200};
    const std::vector<bool> bySecond{false, true, true, false}, blocks{true, false, true, false};
    for (size_t i = 0; i < feed.notes.size(); ++i) {
      EXPECT_EQ(feed.notes[i].frame, frames[i]) << i;
      EXPECT_EQ(feed.notes[i].thread == second, bySecond[i]) << i;
      EXPECT_EQ(feed.notes[i].block, blocks[i]) << i;
    }
    EXPECT_LE(feed.notes[0].runNs, feed.notes[3].runNs);
    EXPECT_GT(feed.notes[3].runNs, 0u);
    // Each look holds the times of every feeder alive then, and the process's time on the processors so far.
    EXPECT_TRUE(feed.notes[1].process.count(second)) << text;
    EXPECT_TRUE(feed.notes[1].process.count(static_cast<long>(gettid()))) << text;
    EXPECT_TRUE(feed.notes[3].process.count(static_cast<long>(gettid()))) << text;
    EXPECT_FALSE(feed.notes[3].process.count(second)) << "a thread gone is still listed:\n" << text;
    EXPECT_TRUE(feed.notes[2].process.empty()) << "a block lists the feeders:\n" << text;
    EXPECT_GE(feed.notes[3].processRunNs, feed.notes[3].process.at(static_cast<long>(gettid())).first) << text;
    EXPECT_GE(feed.notes[3].processRunNs, feed.notes[1].processRunNs + 50000000) << text;
  }
  std::remove(path.c_str());
  std::remove((path + ".dry").c_str());
  std::remove(schedPath.c_str());
}

// The wait for a processor that grew between two of a thread's notes is laid just before the later one, cut to the
// time between them; another thread's waits are its own. At 1000 frames a second a frame is a millisecond.
TEST(AudioFeed, AThreadsWaitForAProcessorLiesBeforeItsNextNote) {
  struct Case {
    const char* what;
    std::string notes;  // thread 1 is the audio thread
    std::vector<std::pair<uint64_t, uint64_t>> starved;
  };
  const std::string threads = "thread 1 audio\nthread 2 program\n";
  const Case cases[] = {
      {"waited 480 ms before its look at 500", "look 0 0 1 5 0\nblock 10 0 1 6 0\nlook 500 0 1 7 480000000\n",
       {{20, 480}}},
      {"a wait longer than the time between the notes is cut to it", "look 0 0 1 5 0\nlook 100 0 1 6 300000000\n",
       {{0, 100}}},
      {"waits back to back make one stretch",
       "look 0 0 1 5 0\nlook 100 0 1 6 100000000\nblock 200 0 1 7 200000000\n", {{0, 200}}},
      {"another feeder's wait before its look is not the feeding's",
       "look 0 0 1 5 0\nlook 10 0 2 1 0\nlook 300 0 2 6 200000000\nlook 400 0 1 7 0\n", {}},
      {"another feeder's wait in the middle of its serve holds the feeding up",
       "look 0 0 1 5 0\nlook 10 0 2 1 0\nblock 300 0 2 6 200000000\nlook 400 0 1 7 0\n", {{100, 200}}},
      {"a thread that never waited", "look 0 0 1 5 0\nlook 300 0 1 9 0\n", {}},
  };
  for (const Case& c : cases) {
    AudioFeed feed;
    std::string error;
    ASSERT_TRUE(ReadAudioFeed(threads + c.notes, &feed, &error)) << c.what << ": " << error;
    EXPECT_EQ(AudioFeedStarved(feed, AudioFeeder(feed, "audio"), 1000), c.starved) << c.what;
  }
  // A run-dry stretch from 100 to 400 lies wholly in the wait of the first case; one from 450 to 700 half in it.
  AudioFeed feed;
  std::string error;
  ASSERT_TRUE(ReadAudioFeed(threads + cases[0].notes, &feed, &error));
  const auto starved = AudioFeedStarved(feed, 1, 1000);
  EXPECT_EQ(FramesWithin(100, 300, starved), 300u);
  EXPECT_EQ(FramesWithin(450, 250, starved), 50u);
}

// Between two looks the feeding was held back by the machine as long as the longest wait of one feeding thread, the
// audio thread's own too, less what the process's other threads ran meanwhile beyond what the feeder's other
// processors held over its wait (a feeder first seen at the later look counts from nothing), cut to the time between,
// and laid where the feeder's own notes show it waited, the rest just before the later look.
TEST(AudioFeed, TheFeedingIsHeldBackAsLongAsTheLongestWaitOfAFeederWhileTheProgramDidNotRun) {
  struct Case {
    const char* what;
    std::string notes;
    std::vector<std::pair<uint64_t, uint64_t>> held;
  };
  const std::string threads = "thread 1 audio\nthread 2 program\nthread 3 other\nthread 4 newcomer\n";
  const Case cases[] = {
      {"the lock's holder waited 300 ms while the audio thread slept",
       "look 0 0 1 5 0\nprocess 100\ntask 1 5 0\ntask 2 9 0\n"
       "look 500 0 1 5 0\nprocess 100\ntask 1 5 0\ntask 2 9 300000000\n",
       {{200, 300}}},
      {"the longest, not the sum, of two feeders' waits side by side",
       "look 0 0 1 5 0\nprocess 0\ntask 2 9 0\ntask 3 9 0\n"
       "look 500 0 1 5 0\nprocess 0\ntask 2 9 100000000\ntask 3 9 150000000\n",
       {{350, 150}}},
      {"a feeder first seen at the later look",
       "look 0 0 1 5 0\nprocess 0\ntask 1 5 0\nlook 100 0 1 5 0\nprocess 0\ntask 1 5 0\ntask 4 0 40000000\n",
       {{60, 40}}},
      {"cut to the time between the looks, and joined with the next",
       "look 0 0 1 5 0\nprocess 0\ntask 2 9 0\nlook 100 0 1 5 0\nprocess 0\ntask 2 9 900000000\n"
       "look 150 0 1 5 0\nprocess 0\ntask 2 9 950000000\n",
       {{0, 150}}},
      {"a wait while the program's own threads ran is the program's: 300 ms waited, 250 ms the others ran",
       "look 0 0 1 5 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\n"
       "look 500 0 1 5 0\nprocess 250000000\ntask 1 0 0\ntask 2 0 300000000\n",
       {{450, 50}}},
      {"on two processors the others ran no more than the second held over the wait: 300 ms waited, 250 ms ran",
       "look 0 0 1 5 0\nprocess 0 2\ntask 1 0 0\ntask 2 0 0\n"
       "look 500 0 1 5 0\nprocess 250000000 2\ntask 1 0 0\ntask 2 0 300000000\n",
       {{200, 300}}},
      {"on two processors the others ran past what the second held: 300 ms waited, 450 ms ran, 150 ms of it crowding",
       "look 0 0 1 5 0\nprocess 0 2\ntask 1 0 0\ntask 2 0 0\n"
       "look 500 0 1 5 0\nprocess 450000000 2\ntask 1 0 0\ntask 2 0 300000000\n",
       {{350, 150}}},
      {"on two processors the others filled both: 300 ms waited, 600 ms they ran",
       "look 0 0 1 5 0\nprocess 0 2\ntask 1 0 0\ntask 2 0 0\n"
       "look 500 0 1 5 0\nprocess 600000000 2\ntask 1 0 0\ntask 2 0 300000000\n",
       {}},
      {"the fewer processors of the two looks: pinned to one at the later",
       "look 0 0 1 5 0\nprocess 0 8\ntask 1 0 0\ntask 2 0 0\n"
       "look 500 0 1 5 0\nprocess 250000000 1\ntask 1 0 0\ntask 2 0 300000000\n",
       {{450, 50}}},
      {"the audio thread's own wait while the others ran is the program's: 200 ms waited, 400 ms the others ran",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\n"
       "look 1000 0 1 1000000 200000000\nprocess 401000000\ntask 1 1000000 200000000\ntask 2 400000000 0\n",
       {}},
      {"the audio thread's own wait while the others hardly ran: 200 ms waited, 50 ms the others ran",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\n"
       "look 1000 0 1 1000000 200000000\nprocess 51000000\ntask 1 1000000 200000000\ntask 2 50000000 0\n",
       {{850, 150}}},
      {"nobody waited: the program slept of its own accord",
       "look 0 0 1 5 0\nprocess 9\ntask 1 5 7\ntask 2 9 7\nblock 10 0 1 6 7\n"
       "look 400 0 1 6 7\nprocess 9\ntask 1 6 7\ntask 2 9 7\n",
       {}},
      {"looks without the feeders' times", "look 0 0 1 5 0\nlook 400 0 1 6 300000000\n", {}},
      {"preempted after its look and before its block: the wait lies before the block",
       "look 0 0 1 5 0\nprocess 5\ntask 1 5 0\nblock 200 0 1 6 150000000\n"
       "look 500 0 1 7 150000000\nprocess 7\ntask 1 7 150000000\n",
       {{50, 150}}},
      {"waits before the block and before the look, less the others' 150 ms, in proportion",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\nblock 200 0 1 0 150000000\n"
       "look 500 0 1 0 300000000\nprocess 150000000\ntask 1 0 300000000\n",
       {{125, 75}, {425, 75}}},
      {"another feeder's wait before the last look, read late, is not laid after it",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\nblock 50 0 2 0 300000000\n"
       "look 100 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\n"
       "look 600 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 300000000\n",
       {{0, 100}}},
      {"the rest beside a piece that ends at the later look",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\nblock 100 0 1 0 100000000\n"
       "look 200 0 2 0 0\nprocess 0\ntask 1 0 0\nblock 300 0 1 0 150000000\n"
       "look 1000 0 1 0 200000000\nprocess 0\ntask 1 0 200000000\n",
       {{0, 100}, {250, 50}, {950, 50}}},
      {"a piece cut to the time between notes leaves the rest before the later look",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\nlook 200 0 2 0 0\nprocess 0\ntask 1 0 0\n"
       "block 210 0 1 0 150000000\nlook 600 0 1 0 150000000\nprocess 0\ntask 1 0 150000000\n",
       {{200, 10}, {460, 140}}},
      {"the sound lock's holder with no note before: its first wait lies before its block",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\nblock 300 0 2 0 200000000\n"
       "look 500 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 200000000\n",
       {{100, 200}}},
      {"the rest before a piece that ends at the later look",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\nblock 500 0 1 0 100000000\n"
       "look 600 0 1 0 300000000\nprocess 0\ntask 1 0 300000000\n",
       {{300, 300}}},
      {"the rest when another feeder's piece ends at the later look",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 0\nblock 500 0 2 0 100000000\n"
       "look 500 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 300000000\n",
       {{200, 300}}},
      {"a late reading lumps 2 s of the lock holder's waits into 1 s while the program ran 1 s: no more than 1 s counts",
       "look 0 0 1 0 0\nprocess 0 1\ntask 1 0 0\ntask 2 0 0\n"
       "look 1000 1000000 1 0 0\nprocess 1000000000 1\ntask 1 0 0\ntask 2 0 2000000000\n",
       {}},
      {"a feeder new since the last look counts from its first own note",
       "look 0 0 1 0 0\nprocess 0\ntask 1 0 0\nblock 300 0 2 0 5000000000\n"
       "look 500 0 1 0 0\nprocess 0\ntask 1 0 0\ntask 2 0 5000000000\n",
       {}},
  };
  for (const Case& c : cases) {
    AudioFeed feed;
    std::string error;
    ASSERT_TRUE(ReadAudioFeed(threads + c.notes, &feed, &error)) << c.what << ": " << error;
    EXPECT_EQ(AudioFeedersHeldBack(feed, 1000), c.held) << c.what;
  }
  // Joined with the feeding's own waits: one list in order, apart.
  EXPECT_EQ(StretchesJoined({{0, 10}, {50, 10}}, {{5, 20}, {100, 1}}),
            (std::vector<std::pair<uint64_t, uint64_t>>{{0, 25}, {50, 10}, {100, 1}}));
}

TEST(AudioFeed, NotesThatAreNotTheHostsAreRefused) {
  const char* const bad[] = {
      "look 0 0 7 1 1\n",                                  // a thread never named
      "thread 1 audio\nlook 10 0 1 1 1\nblock 5 0 1 2 2\n",  // frames going back
      "thread 1 audio\nblock 10 0 1 1\n",                    // a field missing
      "thread 1 audio\nlook 10 0 1 1 1 extra\n",             // more than a note
      "thread 1 audio\nserve 10 0 1 1 1\n",                  // neither a look nor a block
      "thread 1 audio with spaces\n",
      "hold 100 20\n",
      "thread 1 audio\ntask 1 1 1\n",                           // a thread's times before any look
      "thread 1 audio\nlook 10 0 1 1 1\nblock 20 0 1 2 2\ntask 1 1 1\n",  // after a block
      "thread 1 audio\nlook 10 0 1 1 1\ntask 1 1\n",             // a field missing
      "thread 1 audio\nlook 10 0 1 1 1\ntask 2 1 1\n",           // a feeder never named
      "thread 1 audio\nprocess 5\n",                               // the process's time before any look
      "thread 1 audio\nlook 10 0 1 1 1\nprocess\n",
      "thread 1 audio\nlook 10 0 1 1 1\nprocess 5 0\n",  // no processor to run on
      "thread 1 audio\nlook 10 0 1 1 1\nprocess 5 2 3\n",
  };
  for (const char* text : bad) {
    AudioFeed feed;
    std::string error;
    EXPECT_FALSE(ReadAudioFeed(text, &feed, &error)) << text;
    EXPECT_NE(error.find("line "), std::string::npos) << text;
  }
}

}  // namespace
