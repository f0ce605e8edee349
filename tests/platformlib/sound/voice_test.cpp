// Voices: playing patches from banks, zones, groups, stealing, handles, fades, envelopes and the controls.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "platformlib/core/timer.h"
#include "platformlib/sound/sndpacket.h"
#include "voicefixture.h"

namespace {

using soundtest::PatchWriter;

using soundtest::Constant;

// Tests the voice layer from a patch's bytes to mixed samples. A test builds a patch with
// PatchWriter, Add puts it in the fixture's 32-entry bank, Play starts it, and the returned handle
// then drives the controls or, masked with 31, picks the channel to look at. Time moves in two
// separate ways: Mix produces output frames and uses up samples, while a call to iSNDaudioserver
// is one tick for fades, envelopes and voice age. The packet tests go round the bank and feed a
// packet player, whose callback records returned ids in the shared handedback list.
class Voices : public soundtest::VoiceTest {
 protected:
  void SetUp() override {
    soundtest::VoiceTest::SetUp();
    bankmemory.resize(static_cast<size_t>(SNDbankmemsize(32)));
    bank = SNDbankcreate(32, bankmemory.data());
    ASSERT_GE(bank, 0);
  }
  // The bytes are moved into `patches` before the bank is given their address, so that address
  // stays valid for the rest of the test, however many patches follow. The result is the index the
  // bank wrote, or -1 if it wrote none.
  int Add(std::vector<uint8_t> patch) {
    std::vector<uint8_t>& kept = patches.emplace_back(std::move(patch));
    int index = -1;
    EXPECT_EQ(SNDbankaddpat(bank, &index, kept.data(), kept.size()), 8);
    return index;
  }
  // Starts from the library's defaults and overrides five fields. The arguments are narrowed to 8
  // bits without a check, so 256 would arrive as 0. The result is a handle, or a negative code
  // when the play is refused.
  int Play(int index, int velocity = 127, int key = 60, int pan = 64) {
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    o.bank = static_cast<int8_t>(bank);
    o.patch = index;
    o.velocity = static_cast<uint8_t>(velocity);
    o.key = static_cast<uint8_t>(key);
    o.pan = static_cast<uint8_t>(pan);
    return SNDplay(&o);
  }
  // A one-zone patch of a constant at 22,050 Hz with extra zone tags in front.
  std::vector<uint8_t> Tone(const std::function<void(PatchWriter&)>& zone = nullptr, int frames = 4000) {
    PatchWriter w;
    // A null std::function tests false, so the default argument adds no tags. Extra tags must be
    // written before Sample to stand in front of the sample's own.
    if (zone) zone(w);
    w.Sample(16, 1, 22050, frames).Data(Constant(frames, 10000));
    return w.bytes;
  }
  // The bank is built inside this memory, so it must not be resized once SetUp has called
  // SNDbankcreate. The base TearDown resets the voices and removes the banks before the members
  // are destroyed.
  std::vector<uint8_t> bankmemory;
  std::deque<std::vector<uint8_t>> patches;
  int bank = -1;
};

TEST_F(Voices, PlayMixStop) {
  const int index = Add(Tone());
  const int h = Play(index);
  ASSERT_GE(h, 0);
  // The low five bits of a handle are the channel and the serial sits above them, so serial 1
  // reads as 32 whatever channel was taken.
  EXPECT_EQ(h & ~31, 32);  // the first handle's serial
  EXPECT_EQ(SNDdone(h), 0);
  EXPECT_EQ(SNDgetvol(h), 127);
  const std::vector<int16_t> out = Mix(4);
  // 32512 is 127 * 256. The product 325,120,000 shifted down by 16 is 4960, doubled 9920. The
  // shift comes before the doubling; the other way round would give 9921.
  EXPECT_EQ(out[0], 2 * ((32512 * 10000) >> 16));
  EXPECT_EQ(out[1], out[0]);
  EXPECT_EQ(SNDstop(h), 0);
  EXPECT_EQ(SNDdone(h), 1);
  // Once the voice has stopped its handle is stale: the controls answer -8, while SNDdone reports
  // 1, as it does for the invalid handle -1.
  EXPECT_EQ(SNDvol(h, 10), -8);
  EXPECT_EQ(SNDstop(h), -8);
  EXPECT_EQ(SNDdone(-1), 1);
}

TEST_F(Voices, RemovingAPatchOrBankStopsItsVoices) {
  const int a = Add(Tone()), b = Add(Tone());
  const int ha = Play(a), hb = Play(b);
  ASSERT_GE(ha, 0);
  ASSERT_GE(hb, 0);
  EXPECT_EQ(SNDbankremovepat(bank, a), 0);
  EXPECT_EQ(SNDdone(ha), 1);
  EXPECT_EQ(SNDdone(hb), 0);
  EXPECT_EQ(cSNDbankremove(bank), 0);
  EXPECT_EQ(SNDdone(hb), 1);
  const std::vector<int16_t> out = Mix(512);  // past the stop fades: silence
  // The output is interleaved stereo, so index 2 * 127 is frame 127. The 127 frames before it may
  // still carry the fades of the two stopped voices.
  for (size_t i = 2 * 127; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
}

// While the drawing thread holds the display surface, its own calls to the audio library are refused (the program
// ends with the message), but another thread's go through: a voice message played on its own thread while a frame
// is drawn ended the whole program.
TEST_F(Voices, ALockedSurfaceRefusesTheDrawingThreadsAudioCallsButNotAnotherThreads) {
  const int h = Play(Add(Tone()));
  ASSERT_GE(h, 0);
  initmainthread();
  surfacelockedhook = [] { return 1; };
  // Clears the hook on any way out of the test, so that later tests do not run with the surface
  // reported as locked.
  struct Unhook {
    ~Unhook() { surfacelockedhook = nullptr; }
  } unhook;
  // A value that neither outcome of SNDdone gives, so a call that did not finish can be told from
  // one that returned 0 or 1.
  int done = -99;
  bool ended = false;
  // The exception has to be caught inside the thread, because one that leaves a std::thread's
  // function ends the process. The join comes before `done` and `ended` are read, so the two
  // threads do not race on them.
  std::thread([&] {
    try {
      done = SNDdone(h);
    } catch (const winapi::testing::ExitCalled&) {
      ended = true;
    }
  }).join();
  EXPECT_FALSE(ended) << winapi::testing::TakeMessageBoxes().size() << " message boxes";
  EXPECT_EQ(done, 0);
  const platformtest::Abort a = platformtest::CatchAbort([&] { SNDdone(h); });
  EXPECT_TRUE(a.ended);
  EXPECT_NE(a.text.find("WHILE DIRECTDRAW SURFACES ARE LOCKED"), std::string::npos) << a.text;
}

TEST_F(Voices, PlayRefusals) {
  const int index = Add(Tone());
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);
  EXPECT_EQ(o.patch, -1);
  EXPECT_EQ(o.bank, -1);
  EXPECT_EQ(o.key, 60);
  EXPECT_EQ(o.pan, 64);
  EXPECT_EQ(SNDplay(&o), -8);  // bank -1
  o.bank = static_cast<int8_t>(bank);
  o.patch = 32;
  EXPECT_EQ(SNDplay(&o), -8);  // index equal to the count
  o.patch = index + 1;
  EXPECT_EQ(SNDplay(&o), -8);  // an empty entry
  o.patch = index;
  // Volume ends at 127. A value past it is treated as a programming error and ends the program
  // with a message, unlike the bad bank and patch numbers above, which return -8.
  o.volume = 128;
  const platformtest::Abort a = platformtest::CatchAbort([&] { SNDplay(&o); });
  EXPECT_NE(a.text.find("iSNDplaytaggedtimbre - VOLUME OF 128 OUT OF RANGE.\n"), std::string::npos) << a.text;
  // With the library marked as not started the calls return codes instead of aborting, even though
  // o.volume is still 128: the started check comes before the range check. The flag is set back so
  // that TearDown runs with the library marked started.
  sndinitialised = 0;
  EXPECT_EQ(SNDplay(&o), -10);
  EXPECT_EQ(SNDstop(0), -14);
  EXPECT_EQ(SNDvol(0, 1), -10);
  sndinitialised = 1;
}

// A play request has its values checked where its patch and each zone start, before a channel is taken.
TEST_F(Voices, ZoneStartRefusesValuesOutOfRange) {
  const int index = Add(Tone());
  const PatchRecord* record = sndbankpatch(bank, index);
  ASSERT_NE(record, nullptr);
  struct Case {
    // A pointer to member lets one loop body spoil a different byte field in each case while the
    // others keep their defaults.
    uint8_t SNDPLAYOPTS::*field;
    const char* text;
  };
  for (Case c : {Case{&SNDPLAYOPTS::volume, "iSNDplaytaggedtimbre - VOLUME OF 200 OUT OF RANGE.\n"},
                 Case{&SNDPLAYOPTS::pan, "iSNDplaytaggedtimbre - PAN OF 200 OUT OF RANGE.\n"},
                 Case{&SNDPLAYOPTS::fxlevel0, "iSNDplaytaggedpatch - FXLEVEL0 OF 200 OUT OF RANGE.\n"},
                 Case{&SNDPLAYOPTS::bend, "iSNDplaytaggedpatch - PITCH BEND OF 200 OUT OF RANGE.\n"}}) {
    SNDPLAYOPTS o;
    SNDplaysetdef(&o);
    o.bank = static_cast<int8_t>(bank);
    o.patch = index;
    o.*c.field = 200;
    const platformtest::Abort a = platformtest::CatchAbort([&] { SNDplay(&o); });
    EXPECT_NE(a.text.find(c.text), std::string::npos) << a.text;
    // State 0 marks a free channel. A refusal that came after a channel was taken would leave a
    // voice behind here.
    for (int channel = 0; channel < 16; ++channel) EXPECT_EQ(sndvoiceview(channel).state, 0) << c.text;
  }
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);
  o.bank = static_cast<int8_t>(bank);
  o.patch = index;
  o.is3d = 1;
  o.pan = 200;  // a positioned voice has no pan to check
  EXPECT_GE(iSNDplaytaggedpatch(*record, &o), 0);
}

// Silence for a chunk of a channel is written in the channel's own sample form and no further.
TEST_F(Voices, ClearChunkWritesSilenceInTheChannelsForm) {
  struct Case {
    int bits, channels, compression;
    size_t bytes;  // for 30 frames
  };
  // 30 frames of 16-bit mono are 60 bytes, and stereo or 8-bit scale from that. Compression 7
  // packs 28 frames in a 15-byte block per channel, so 30 frames need two blocks, plus 8 bytes: 38
  // for mono and 68 for stereo. For compression 9 nothing is written.
  for (Case c : {Case{16, 1, 0, 60}, Case{16, 2, 0, 120}, Case{8, 1, 0, 30}, Case{8, 2, 0, 60},
                 Case{16, 1, 7, 8 + 2 * 15}, Case{16, 2, 7, 8 + 2 * 30}, Case{16, 1, 9, 0}}) {
    PatchWriter w;
    w.Sample(c.bits, c.channels, 22050, 4000, -1, -1, c.compression).Data(std::vector<uint8_t>(16000, 0));
    const int h = Play(Add(w.bytes));
    ASSERT_GE(h, 0) << c.bits << "/" << c.channels << "/" << c.compression;
    // The 0xAA fill marks untouched bytes, so the position of the first one left is the number of
    // bytes cleared. 256 leaves room past the largest case, 120.
    std::vector<uint8_t> buffer(256, 0xAA);
    EXPECT_EQ(iSNDclearchunk(buffer.data(), 30, h & 31), 0);
    const auto cleared = static_cast<size_t>(std::find(buffer.begin(), buffer.end(), 0xAA) - buffer.begin());
    EXPECT_EQ(cleared, c.bytes) << c.bits << "/" << c.channels << "/" << c.compression;
    SNDstop(h);
  }
}

TEST_F(Voices, ZonesByVelocityAndKey) {
  PatchWriter w;
  // Tags 1 and 2 bound the velocity, 3 and 4 the key, and 12 sets the pan. The first zone takes
  // velocities 100 to 127 on any key; the second takes 0 to 99 on key 60 alone.
  w.Tag(1, 100, 1).Tag(2, 127, 1).Tag(12, 10, 1).Sample(16, 1, 22050, 100).Mark(0xFE);
  w.Tag(1, 0, 1).Tag(2, 99, 1).Tag(3, 60, 1).Tag(4, 60, 1).Tag(12, 120, 1).Sample(16, 1, 22050, 100);
  w.Data(Constant(100, 5));
  // The first zone's data offset was never filled: point it at the same data.
  std::vector<uint8_t> bytes = w.bytes;
  const size_t second = w.dataoffsettag;
  size_t first = 0;
  // Looks for the bytes 0x88, 4 that open a data offset tag and keeps the position of the four
  // bytes after them. The bound keeps those four bytes wholly before the second zone's offset, so
  // the second tag cannot be found in place of the first.
  for (size_t i = 4; i + 6 < second; ++i)
    if (bytes[i] == 0x88 && bytes[i + 1] == 4) first = i + 2;
  ASSERT_GT(first, 0u);
  std::copy(bytes.begin() + second, bytes.begin() + second + 4, bytes.begin() + first);
  const int index = Add(bytes);
  struct Case {
    int velocity, key;
    int pan;  // the zone's pan tells which played; -1: none
  };
  // Velocity 99 on key 61 fits neither zone and is refused with -9. Velocity 100 on key 0 sits on
  // the first zone's lower bound, which shows that the bounds are inclusive.
  for (Case c : {Case{99, 60, 120}, Case{99, 61, -1}, Case{110, 61, 10}, Case{100, 0, 10}}) {
    const int h = Play(index, c.velocity, c.key);
    if (c.pan < 0) {
      EXPECT_EQ(h, -9) << c.velocity << " " << c.key;
      continue;
    }
    ASSERT_GE(h, 0);
    EXPECT_EQ(sndvoiceview(h & 31).pan, c.pan);
    EXPECT_EQ(sndvoiceview(h & 31).group, 0);
    SNDstop(h);
  }
}

TEST_F(Voices, GroupsActTogether) {
  PatchWriter w;
  // Neither zone limits velocity or key, so one play starts both, and the two voices form a group.
  w.Tag(0, 1, 1).Sample(16, 1, 22050, 3000).Mark(0xFE).Sample(16, 1, 22050, 3000);
  w.Data(Constant(3000, 100));
  std::vector<uint8_t> bytes = w.bytes;
  size_t first = 0;
  for (size_t i = 4; i + 6 < w.dataoffsettag; ++i)
    if (bytes[i] == 0x88 && bytes[i + 1] == 4) first = i + 2;
  // Data filled in the last zone's offset alone, so the same four bytes are copied into the first
  // zone to give it the samples too.
  std::copy(bytes.begin() + w.dataoffsettag, bytes.begin() + w.dataoffsettag + 4, bytes.begin() + first);
  const int index = Add(bytes);
  const int h = Play(index);
  ASSERT_GE(h, 0);
  int members = 0, leaders = 0, group = sndvoiceview(h & 31).group;
  EXPECT_NE(group, 0);
  for (int c = 0; c < MIXCHANNELS; ++c) {
    const VoiceView v = sndvoiceview(c);
    if (v.state == 0) continue;
    ++members;
    leaders += v.leader;
    EXPECT_EQ(v.group, group);
    EXPECT_EQ(v.playtype, 1);
  }
  EXPECT_EQ(members, 2);
  EXPECT_EQ(leaders, 1);
  // One handle controls the whole group: the volume set through it must show on both channels, and
  // the stop further down must free both.
  EXPECT_EQ(SNDvol(h, 64), 0);
  for (int c = 0; c < MIXCHANNELS; ++c) {
    if (sndvoiceview(c).state) {
      EXPECT_EQ(sndvoiceview(c).finalvolume, 64) << c;
    }
  }
  // The time left is in hundredths of a second, rounded down: 300,000 / 22,050 gives 13.
  EXPECT_EQ(SNDtimeremaining(h), 100 * 3000 / 22050);
  EXPECT_EQ(SNDstop(h), 0);
  for (int c = 0; c < MIXCHANNELS; ++c) EXPECT_EQ(sndvoiceview(c).state, 0) << c;
}

TEST_F(Voices, StealingTheOldestOrNone) {
  // The newcomer comes from the same patch as the voices already playing, so their priorities are
  // equal. At 50 the oldest gives way; at 110 none does and the play returns -9.
  for (int priority : {50, 110}) {
    const int index = Add(Tone([priority](PatchWriter& w) { w.Tag(6, priority, 1); }));
    int handles[MIXCHANNELS];
    for (int i = 0; i < MIXCHANNELS; ++i) {
      handles[i] = Play(index);
      ASSERT_GE(handles[i], 0);
      iSNDaudioserver();  // later voices are younger
    }
    const int h = Play(index);
    if (priority == 50) {
      ASSERT_GE(h, 0);
      EXPECT_EQ(h & 31, handles[0] & 31);  // the oldest went
      EXPECT_EQ(SNDdone(handles[0]), 1);   // its handle is stale now
      EXPECT_EQ(SNDdone(h), 0);
    } else {
      EXPECT_EQ(h, -9);
    }
    // The channels are full at this point in both rounds, so each view holds a live handle. They
    // are emptied here so that the second round starts with free channels.
    for (int c = 0; c < MIXCHANNELS; ++c) SNDstop(sndvoiceview(c).handle);
  }
}

TEST_F(Voices, FadeToMinusOneStopsAtTheNextTick) {
  const int h = Play(Add(Tone()));
  // Even with a length of 0 ticks the fade is not carried out inside the call. The voice lives
  // until the next server tick sees the -1 target.
  EXPECT_EQ(SNDautovol(h, 0, -1), 0);
  EXPECT_EQ(SNDdone(h), 0);
  iSNDaudioserver();
  EXPECT_EQ(SNDdone(h), 1);
  // The handle is already stale here, yet the call still aborts: the target's range is checked
  // before the handle.
  const platformtest::Abort a = platformtest::CatchAbort([&] { SNDautovol(h, 1, 128); });
  EXPECT_NE(a.text.find("SNDautovol - targetvol OF 128 OUT OF RANGE.\n"), std::string::npos);
}

TEST_F(Voices, FadeReachesItsTarget) {
  const int h = Play(Add(Tone()));
  EXPECT_EQ(SNDautovol(h, 4, 27), 0);
  for (int t = 0; t < 4; ++t) iSNDaudioserver();
  // The voice keeps its volume in 16.16 fixed point. From 127 to 27 in 4 ticks is 25 a tick, and
  // the further tick below must not carry it past the target.
  EXPECT_EQ(sndvoiceview(h & 31).volume, 27 * 65536);
  EXPECT_EQ(SNDgetvol(h), 27);
  iSNDaudioserver();
  EXPECT_EQ(SNDgetvol(h), 27);
}

TEST_F(Voices, EnvelopePointsThenStop) {
  PatchWriter w;
  // Start level 0; 4 ticks up to 100, then 2 ticks toward 50; the table sits after the sample data.
  w.Tag(28, 0, 1).Tag(9, 2, 1);
  // The four-byte value of tag 25 starts after the tag's number and length bytes, hence the 2. The
  // position is noted now because the value is filled in once the table's place is known.
  const size_t envtag = w.bytes.size() + 2;
  w.Tag(25, 0).Sample(16, 1, 22050, 4000).Data(Constant(4000, 1000));
  const size_t table = w.bytes.size();
  // Each point is two big-endian 32-bit numbers, the ticks to take and the level to reach: 4 and
  // 100, then 2 and 50.
  const uint8_t points[16] = {0, 0, 0, 4, 0, 0, 0, 100, 0, 0, 0, 2, 0, 0, 0, 50};
  w.bytes.insert(w.bytes.end(), points, points + 16);
  // The offset counts from the tag's own value, not from the start of the patch. It is stored high
  // byte first, and before Add, which works on its own copy of the bytes.
  const uint32_t offset = static_cast<uint32_t>(table - envtag);
  for (int i = 0; i < 4; ++i) w.bytes[envtag + i] = static_cast<uint8_t>(offset >> (24 - 8 * i));
  const int h = Play(Add(w.bytes));
  ASSERT_GE(h, 0);
  EXPECT_EQ(SNDgetvol(h), 0);
  for (int t = 0; t < 4; ++t) iSNDaudioserver();
  EXPECT_EQ(sndvoiceview(h & 31).envelopelevel, 100 * 65536);
  EXPECT_EQ(SNDgetvol(h), 100);
  // Ticks 5 and 6 use up the second point. The voice is still alive on reaching it and ends on
  // tick 7, when there is no point left.
  iSNDaudioserver();
  iSNDaudioserver();
  EXPECT_EQ(SNDdone(h), 0);
  iSNDaudioserver();
  EXPECT_EQ(SNDdone(h), 1);  // past the last point
}

TEST_F(Voices, PanAroundTheZonePan) {
  for (int zonepan : {64, 100}) {
    const int h = Play(Add(Tone([zonepan](PatchWriter& w) { w.Tag(12, zonepan, 1); })));
    EXPECT_EQ(SNDpan(h, 0), 0);
    // The pan asked for is shifted by the zone's distance from the centre, 64: 0 + (64 - 64) is 0,
    // and 0 + (100 - 64) is 36.
    EXPECT_EQ(sndvoiceview(h & 31).pan, zonepan == 64 ? 0 : 36);
    SNDstop(h);
  }
  int left, right;
  iSNDpanvolumes(0, 100, &left, &right);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(right, 0);
  // Halfway between hard left and the centre the right side has half its volume: 100 * 32 / 64 is
  // 50.
  iSNDpanvolumes(32, 100, &left, &right);
  EXPECT_EQ(right, 50);
  iSNDpanvolumes(127, 100, &left, &right);
  EXPECT_EQ(left, 0);
  EXPECT_EQ(right, 100);
}

TEST_F(Voices, VolumeAndItsLimits) {
  const int h = Play(Add(Tone()));
  EXPECT_EQ(SNDvol(h, 64), 0);
  EXPECT_EQ(SNDgetvol(h), 64);
  const platformtest::Abort a = platformtest::CatchAbort([&] { SNDvol(h, 128); });
  EXPECT_TRUE(a.ended);
  EXPECT_NE(a.text.find("SNDvol - vol OF 128 IS OUT OR RANGE.\n"), std::string::npos);
}

TEST_F(Voices, TimeRemainingFollowsPitch) {
  // Tag 16 raises the pitch by 1200 cents, an octave, so the one second of samples is used up in
  // half the time: 50 hundredths instead of 100.
  const int up = Add(Tone([](PatchWriter& w) { w.Tag(16, 1200, 2); }, 22050));
  const int plain = Add(Tone(nullptr, 22050));
  const int h = Play(plain);
  EXPECT_EQ(SNDtimeremaining(h), 100);
  const int octave = Play(up);
  EXPECT_EQ(SNDtimeremaining(octave), 50);
  // 2205 frames are a tenth of a second, which takes 10 hundredths off the voice at its normal
  // pitch.
  Mix(2205);
  EXPECT_EQ(SNDtimeremaining(h), 90);
}

TEST_F(Voices, PitchArithmetic) {
  EXPECT_NEAR(iSNDcentstoratio(1200), 2.0, 1e-5);
  EXPECT_NEAR(iSNDcentstoratio(-1200), 0.5, 1e-5);
  EXPECT_EQ(iSNDcentstoratio(0), 1.0);
  // Cents past the table's reach stay at its end instead of wrapping.
  EXPECT_EQ(iSNDcentstoratio(9000), iSNDcentstoratio(8191));
  EXPECT_EQ(iSNDcentstoratio(-20000), iSNDcentstoratio(-8191));
  // The rate is a 16.16 step through the samples: 11,025 / 22,050 is 0.5, or 32768. An octave up
  // at equal rates is 2.0, or 131072.
  EXPECT_EQ(iSNDcalcrate(11025, 22050, 0), 32768u);
  EXPECT_EQ(iSNDcalcrate(22050, 22050, 1200), 131072u);
}

// The players' callback captures nothing, so the ids it receives go into this shared list. It must
// be cleared before each use, or ids from an earlier player would remain in it.
std::vector<int32_t> handedback;

// Plays packets of one sample form (22,050 Hz 16-bit mono, compression as given) on a packet player and returns
// `frames` of output; every packet must come back, in order, within ten frames more.
std::vector<int16_t> PlayPackets(int compression,
                                 const std::vector<std::pair<const uint8_t*, size_t>>& packets, int frames,
                                 std::function<std::vector<int16_t>(int)> mix) {
  handedback.clear();
  // A player made for 4 packets holds three at a time, since one slot stays free, so callers may
  // pass at most three packets.
  std::vector<uint8_t> memory(static_cast<size_t>(SNDPKTPLAY_memsize(4)));
  const int player = SNDPKTPLAY_create(memory.data(), memory.size(), [](int, int32_t id) { handedback.push_back(id); });
  PatchWriter header;
  header.Sample(16, 1, 22050, 0, -1, -1, compression).Mark(0xFE);
  const uint8_t zone[12] = {0xFF, 0xFF, 0, 0, 0, 0, 50, 127, 64, 0, 0, 0};
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);
  EXPECT_GE(SNDPKTPLAY_start(player, header.bytes.data() + 5, header.bytes.size() - 5, zone, &o), 0);
  std::vector<int32_t> ids;
  for (size_t p = 0; p < packets.size(); ++p) {
    // The packet record is gone after each turn of the loop, but the bytes it points to must stay
    // valid until the player hands the packet back.
    SNDPACKET packet{0, static_cast<int32_t>(packets[p].second), 0, packets[p].first};
    EXPECT_EQ(SNDPKTPLAY_submit(player, &packet), static_cast<int32_t>(p));
    ids.push_back(static_cast<int32_t>(p));
  }
  std::vector<int16_t> out = mix(frames);
  mix(10);
  // Checked before the stop, because stopping hands back whatever is still queued and would hide a
  // packet that the mixer had not finished.
  EXPECT_EQ(handedback, ids);
  SNDPKTPLAY_stop(player);
  SNDPKTPLAY_destroy(player);
  return out;
}

TEST_F(Voices, PacketPlayerFeedsItsVoice) {
  handedback.clear();
  std::vector<uint8_t> memory(static_cast<size_t>(SNDPKTPLAY_memsize(4)));
  const int player = SNDPKTPLAY_create(memory.data(), memory.size(), [](int, int32_t id) { handedback.push_back(id); });
  ASSERT_GE(player, 0);
  PatchWriter header;
  header.Sample(16, 1, 22050, 0).Mark(0xFE);
  const uint8_t zone[12] = {0xFF, 0xFF, 0, 0, 0, 0, 50, 127, 64, 0, 0, 0};
  SNDPLAYOPTS o;
  SNDplaysetdef(&o);
  const std::vector<uint8_t> first = Constant(100, 10000), second = Constant(100, 20000);
  SNDPACKET a{0, 200, 0, first.data()}, b{0, 200, 0, second.data()};
  // The refused submit uses up no number: the same packet gets id 0 once the player has been
  // started.
  const platformtest::Abort early = platformtest::CatchAbort([&] { SNDPKTPLAY_submit(player, &a); });
  EXPECT_NE(early.text.find("SNDPKTPLAY_submit - DO NOT SUBMIT PACKETS BEFORE STARTING.\n"), std::string::npos);

  const int h = SNDPKTPLAY_start(player, header.bytes.data() + 5, header.bytes.size() - 5, zone, &o);
  ASSERT_GE(h, 0);
  for (int16_t v : Mix(64)) ASSERT_EQ(v, 0);  // nothing queued: the voice waits
  EXPECT_EQ(SNDdone(h), 0);
  EXPECT_EQ(SNDPKTPLAY_submit(player, &a), 0);
  EXPECT_EQ(SNDPKTPLAY_submit(player, &b), 1);
  EXPECT_EQ(b.id, 1);
  SNDPACKET c{0, 200, 0, first.data()}, d = c;
  EXPECT_EQ(SNDPKTPLAY_submit(player, &c), 2);
  EXPECT_EQ(SNDPKTPLAY_submit(player, &d), -13);  // one slot stays free
  const int16_t low = 2 * ((32512 * 10000) >> 16), high = 2 * ((32512 * 20000) >> 16);
  // The first packet covers frames 0 to 99 and the second 100 to 199, so the change from 9920 to
  // 19842 falls exactly on frame 100.
  std::vector<int16_t> out = Mix(150);
  EXPECT_EQ(out[2 * 99], low);
  EXPECT_EQ(out[2 * 100], high);
  // The mixer has gone 50 frames into the second packet, but the first is handed back no earlier
  // than the next mix.
  EXPECT_TRUE(handedback.empty());
  // These are frames 150 to 249: 50 more of the second packet, then the third, whose data is the
  // low value again.
  out = Mix(100);
  EXPECT_EQ(handedback, std::vector<int32_t>{0});  // the first packet, once the mixer was past it
  EXPECT_EQ(out[2 * 49], high);
  EXPECT_EQ(out[2 * 50], low);
  EXPECT_EQ(SNDPKTPLAY_queued(player), 2);
  EXPECT_EQ(SNDPKTPLAY_stop(player), 0);
  // Stopping hands back the two packets still queued, in order, so the caller gets back every
  // packet it submitted.
  EXPECT_EQ(handedback, (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(SNDdone(h), 1);
  EXPECT_EQ(SNDPKTPLAY_stop(player), -16);
  EXPECT_EQ(SNDPKTPLAY_destroy(player), 0);
}

// Compression-7 packets sound as their decoded samples would from PCM packets: the decoder's history runs on
// across packets, and bytes past a packet's last whole block are not read.
TEST_F(Voices, CompressionSevenPacketsPlayAsTheirDecodedSamples) {
  std::vector<uint8_t> blocks(45 + 3);
  for (int b = 0; b < 3; ++b) {
    // The first byte of a block holds the filter in its high half and the shift in its low half:
    // 0x14, 0x25 and 0x36. Three different filters make the result depend on the history carried
    // between blocks.
    blocks[15 * b] = static_cast<uint8_t>(((b + 1) << 4) | (4 + b));  // filter, shift
    for (int i = 1; i < 15; ++i) blocks[15 * b + i] = static_cast<uint8_t>(i * 37 + b * 101);
  }
  blocks[45] = blocks[46] = blocks[47] = 0x77;  // not a whole block
  Adpcm7Channel history[2] = {};
  std::vector<int16_t> decoded(84);
  for (int b = 0; b < 3; ++b) adpcm7blockint(blocks.data() + 15 * b, 1, history, decoded.data() + 28 * b);
  std::vector<uint8_t> pcm(decoded.size() * 2);
  std::memcpy(pcm.data(), decoded.data(), pcm.size());

  // Two packets: two blocks, then one block and the stray bytes (or the same frames as PCM).
  auto play = [&](bool compressed) {
    const uint8_t* data = compressed ? blocks.data() : pcm.data();
    // Two blocks are 30 bytes or 56 frames, which is 112 bytes of PCM. The second packet is 15 + 3
    // bytes against 28 frames, or 56 bytes.
    const size_t first = compressed ? 30 : 112, second = compressed ? 18 : 56;
    return PlayPackets(compressed ? 7 : 0, {{data, first}, {data + first, second}}, 100,
                       [this](int n) { return Mix(n); });
  };
  const std::vector<int16_t> fromcompressed = play(true);
  EXPECT_EQ(fromcompressed, play(false));
  int loud = 0;
  for (int16_t v : fromcompressed) loud = std::max(loud, std::abs(static_cast<int>(v)));
  // Guards the comparison above, which two silent outputs would also pass.
  EXPECT_GT(loud, 1000);
}

// Compression-9 packets sound as their decoded samples would from PCM packets: a packet opening with 0 carries
// on the decoder's state, one opening with 1 starts it afresh on its header.
TEST_F(Voices, CompressionNinePacketsPlayAsTheirDecodedSamples) {
  soundtest::C9Buffers coded;
  coded.Add(true, 2, 0).Add(false, 1, 2).Add(true, 1, 3);
  const std::vector<int16_t> decoded = coded.Decoded();
  ASSERT_EQ(decoded.size(), 4u * C9FRAME);
  soundtest::C9Buffers restarted;
  restarted.Add(true, 2, 0).Add(true, 1, 2);
  const std::vector<int16_t> fresh = restarted.Decoded();
  // The third frame must differ when its packet starts the decoder afresh. Otherwise the carried
  // state would not matter and the test could not tell the two kinds of packet apart.
  EXPECT_FALSE(std::equal(fresh.begin() + 2 * C9FRAME, fresh.end(), decoded.begin() + 2 * C9FRAME));
  std::vector<uint8_t> pcm(decoded.size() * 2);
  std::memcpy(pcm.data(), decoded.data(), pcm.size());
  // Byte positions of the packets in the PCM data: 2, 1 and 1 coded frames of C9FRAME samples, two
  // bytes a sample.
  const size_t split[4] = {0, 2 * C9FRAME * 2, 3 * C9FRAME * 2, pcm.size()};

  auto play = [&](bool compressed) {
    std::vector<std::pair<const uint8_t*, size_t>> packets;
    for (size_t p = 0; p < 3; ++p)
      packets.emplace_back(compressed ? coded.buffers[p].data() : pcm.data() + split[p],
                           compressed ? coded.buffers[p].size() : split[p + 1] - split[p]);
    return PlayPackets(compressed ? 9 : 0, packets, 4 * C9FRAME + 50, [this](int n) { return Mix(n); });
  };
  const std::vector<int16_t> fromcompressed = play(true);
  EXPECT_EQ(fromcompressed, play(false));
  int loud = 0;
  for (int16_t v : fromcompressed) loud = std::max(loud, std::abs(static_cast<int>(v)));
  EXPECT_GT(loud, 50);
}

}  // namespace
