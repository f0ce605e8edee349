// The game's sound object over the real library: names, ranges, variation, the play cycle, chains, the hardware
// lent out and the system's restart.
#include <atomic>
#include <functional>
#include <thread>

#include "framework/core/services.h"
#include "sound/install.h"
#include "soundlayerfixture.h"

extern "C" const char* __lsan_default_suppressions() { return "leak:creatememclass\nleak:initmainthread\n"; }

namespace soundlayertest {
namespace {

TEST_F(SoundLayerTest, NamesGetTheirExtensionAndLowerCase) {
  struct Case {
    const char* given;
    const char* stored;
  } cases[] = {{"click1", "click1.pat"},
               {"CLICK1", "click1.pat"},
               {"Range.WAV", "range.wav"},
               {"abcdefghijklmnopqrstuvwxyz01", ""},  // 28 and ".pat" do not fit 31 characters: silent
               {"abcdefghijklmnopqrstuvwxyz0", "abcdefghijklmnopqrstuvwxyz0.pat"},
               {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvwxyz.pat"}};
  for (const Case& c : cases) {
    TSoundADV o(c.given, kSoundLoadOnPlay);
    EXPECT_STREQ(o.patchFile, c.stored) << c.given;
  }
  const std::string folder(130, 'f');
  TSoundADV far("x", kSoundLoadOnPlay, folder.c_str());
  EXPECT_STREQ(far.folder, "");
  EXPECT_STREQ(far.patchFile, "");
  EXPECT_TRUE(far.flags & kSoundLoadFailed);
}

TEST_F(SoundLayerTest, RangesKeepOrCentreTheValue) {
  struct Case {
    int which;  // 0 volume, 1 pitch, 2 pan
    int before, min, max;
    int after;
    bool on;
  } cases[] = {{0, 127, 90, 90, 90, false}, {0, 127, 30, 127, 127, true}, {0, 10, 30, 127, 78, true},
               {1, 64, 34, 114, 64, true},  {2, 10, 100, 28, 64, true},   {2, 120, 100, 28, 64, true},
               {2, 64, 10, 117, 64, true}};
  for (const Case& c : cases) {
    TSoundADV o("x", kSoundLoadOnPlay);
    int32_t* value = c.which == 0 ? &o.volume : c.which == 1 ? &o.pitch : &o.pan;
    *value = c.before;
    if (c.which == 0) o.SetVolumeRange(c.min, c.max);
    if (c.which == 1) o.SetPitchRange(c.min, c.max);
    if (c.which == 2) o.SetPanRange(c.min, c.max);
    EXPECT_EQ(*value, c.after) << c.which << " " << c.before;
    EXPECT_EQ(o.IsVarying(), c.on);
  }
}

TEST_F(SoundLayerTest, VariationStaysInsideItsRangeAndPeriod) {
  TSoundADV o("x", kSoundLoadOnPlay);
  o.SetVolumeRange(30, 33);
  o.SetPanRange(100, 97);
  bool sawMin = false, sawPanLow = false;
  for (int i = 0; i < 400; ++i) {
    o.StepVariation();
    EXPECT_GE(o.volume, 30);
    EXPECT_LT(o.volume, 33);  // the maximum is never chosen
    EXPECT_GE(o.pan, 97);
    EXPECT_LT(o.pan, 100);
    sawMin |= o.volume == 30;
    sawPanLow |= o.pan == 97;
  }
  EXPECT_TRUE(sawMin && sawPanLow);
  CurrentTick = 1000;
  uint32_t latest = 0;
  for (int i = 0; i < 400; ++i) {
    o.SetVariationPeriod(2300);
    EXPECT_GE(o.nextEvent, 1000u);
    EXPECT_LE(o.nextEvent, 1000u + 4598u);
    latest = std::max(latest, o.nextEvent);
  }
  EXPECT_GT(latest, 1000u + 2300u);
}

TEST_F(SoundLayerTest, DeleteAndUnloadWhenDone) {
  WritePatch("DATA/SOUNDS/beep.pat", TonePatch(100, 440));
  Start();
  auto* gone = new TSoundADV("beep", kSoundDeleteWhenDone);
  TSoundADV kept("beep", kSoundUnloadWhenDone);
  ASSERT_GE(gone->patchId, 0);
  ASSERT_GE(kept.patchId, 0);
  gone->Play();
  kept.Play();
  EXPECT_TRUE(gone->IsPlaying());
  EXPECT_EQ(Played("beep.pat"), 2);
  Run(60);
  EXPECT_TRUE(InList(gone));
  Run(300);
  EXPECT_FALSE(InList(gone));  // destroyed by the idle pass after it ended
  EXPECT_TRUE(InList(&kept));
  EXPECT_EQ(kept.patchId, -1);
  EXPECT_EQ(kept.patchData, nullptr);
  kept.Play();  // loads again
  EXPECT_GE(kept.patchId, 0);
  EXPECT_TRUE(kept.IsPlaying());
  winapi::testing::HostAudioData audio;
  ASSERT_TRUE(winapi::testing::HostAudio(&audio));
  int peak = 0;
  for (int16_t v : audio.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 4000);  // two beeps at once were heard
}

TEST_F(SoundLayerTest, MissingFilesFailOnceUnlessRetriggered) {
  Start();
  TSoundADV missing("nothere", 0);
  EXPECT_EQ(missing.patchId, -1);
  EXPECT_TRUE(missing.flags & kSoundLoadFailed);
  missing.Play();  // ends at once, quietly
  EXPECT_EQ(missing.voice1, -1);
  TSoundADV retried("nothere", kSoundLoadOnPlay);
  retried.SetVariationPeriod(100);
  retried.Play();
  EXPECT_FALSE(retried.flags & kSoundLoadFailed);
  WritePatch("DATA/SOUNDS/nothere.pat", TonePatch(50, 440));
  missing.Play();
  EXPECT_EQ(missing.patchId, -1);  // marked: not tried again
  TSoundADV::MarkAllUnloaded();
  missing.Play();
  EXPECT_GE(missing.patchId, 0);
  Run(400);  // the re-triggered one finds its file at a later play
  EXPECT_GE(retried.patchId, 0);
}

TEST_F(SoundLayerTest, ChainsHeldAndNotHeld) {
  WritePatch("DATA/SOUNDS/TEEHAZ/a.pat", TonePatch(50, 440));
  WritePatch("DATA/SOUNDS/TEEHAZ/b.pat", TonePatch(400, 660));
  Start();
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    ForgetPlayedSounds();
    NewAnnouncerClip("a", "data|sounds|teehaz", 0);
    NewAnnouncerClip("b", "data|sounds|teehaz", held ? kSoundHeldInChain : 0);
    TSoundADV* a = Sound().currentAnnouncerClip;
    ASSERT_NE(a, nullptr);
    TSoundADV* b = a->chainNext;
    ASSERT_NE(b, nullptr);
    PlayAnnouncerClip();
    EXPECT_TRUE(Sound().announcerStarted);
    Run(120);  // a ends
    EXPECT_FALSE(InList(a));
    EXPECT_EQ(Sound().currentAnnouncerClip, b);
    EXPECT_EQ(Sound().announcerStarted, !held);
    EXPECT_EQ(Played("b.pat"), held ? 0 : 1);
    if (held) {
      PlayAnnouncerClip();
      EXPECT_EQ(Played("b.pat"), 1);
    }
    Run(600);
    EXPECT_FALSE(InList(b));
    EXPECT_EQ(Sound().currentAnnouncerClip, nullptr);
    EXPECT_FALSE(Sound().announcerStarted);
  }
}

TEST_F(SoundLayerTest, AStoppedChainLeavesNoDestroyedClipCurrent) {
  WritePatch("DATA/SOUNDS/a.pat", TonePatch(500, 440));
  Start();
  NewAnnouncerClip("a", nullptr, 0);
  NewAnnouncerClip("a", nullptr, kSoundHeldInChain);
  NewAnnouncerClip("a", nullptr, kSoundHeldInChain);
  PlayAnnouncerClip();
  Run(50);
  StopAnnouncerClips();
  Run(20);
  EXPECT_EQ(Sound().currentAnnouncerClip, nullptr);
  for (TSoundADV* o = Sound().soundList; o; o = o->next) EXPECT_FALSE(o->flags & kSoundDeleteWhenDone);
}

TEST_F(SoundLayerTest, HardwareLentOutAndRestart) {
  WritePatch("DATA/SOUNDS/beep.pat", TonePatch(100, 440));
  Start();
  TSoundADV o("beep", 0);
  EXPECT_EQ(TSoundADV::ReleaseHardware(), 1);
  EXPECT_EQ(TSoundADV::ReleaseHardware(), 0);
  o.Play();
  EXPECT_EQ(o.voice1, -1);
  EXPECT_EQ(TSoundADV::ObtainHardware(), 1);
  o.Play();
  EXPECT_GE(o.voice1, 0);
  TSoundADV::StopSoundSystem();
  EXPECT_FALSE(Sound().soundRunning);
  EXPECT_EQ(o.patchId, -1);
  o.Play();
  EXPECT_EQ(o.voice1, -1);
  TSoundADV again("beep", 0);  // a new object starts the system again
  EXPECT_TRUE(Sound().soundRunning);
  setaudiomessagethread(nullptr);
  again.Play();
  EXPECT_GE(again.voice1, 0);
  // While the window is away nothing plays; sounds off: the system does not start.
  active = false;
  again.Play();
  EXPECT_GE(again.voice1, 0);  // untouched
  active = true;
  TSoundADV::StopSoundSystem();
  settings = 0x06;
  TSoundADV::StartSoundSystem();
  EXPECT_FALSE(Sound().soundRunning);
  EXPECT_TRUE(Sound().soundStartFailed);
}

TEST_F(SoundLayerTest, DelayedAndCuedStarts) {
  WritePatch("DATA/SOUNDS/beep.pat", TonePatch(100, 440));
  Start();
  SoundTakeTime();
  TSoundADV delayed("beep", 0);
  delayed.SetStartDelay(300);
  delayed.Play();
  EXPECT_EQ(delayed.voice1, -1);
  Run(250);
  EXPECT_EQ(Played("beep.pat"), 0);
  Run(100);
  EXPECT_EQ(Played("beep.pat"), 1);
  TSoundADV cued("beep", kSoundWaitForCue);
  cued.Play();
  EXPECT_TRUE(cued.flags & kSoundArmed);
  Run(200);
  EXPECT_EQ(Played("beep.pat"), 1);
  cue = true;
  Run(10);
  EXPECT_EQ(Played("beep.pat"), 2);
  // The cue still set once the line has ended does not say it again.
  Run(400);
  EXPECT_EQ(Played("beep.pat"), 2);
  EXPECT_FALSE(cued.flags & kSoundArmed);
}

// Peaks of the left and right channels heard from frame `from` on.
std::pair<int, int> HeardPeaks(size_t from) {
  winapi::testing::HostAudioData a;
  int left = 0, right = 0;
  if (!winapi::testing::HostAudio(&a)) return {0, 0};
  for (size_t f = from; 2 * f + 1 < a.samples.size(); ++f) {
    left = std::max(left, std::abs(static_cast<int>(a.samples[2 * f])));
    right = std::max(right, std::abs(static_cast<int>(a.samples[2 * f + 1])));
  }
  return {left, right};
}
size_t HeardFrames() {
  winapi::testing::HostAudioData a;
  return winapi::testing::HostAudio(&a) ? a.samples.size() / 2 : 0;
}

// Milliseconds from the frame the device was at when a beep was asked for to the first frame it is heard in.
double BeepHeardAfter(SoundLayerTest& test, TSoundADV& beep, const std::function<void(int)>& run) {
  const size_t from = HeardFrames();
  beep.Play();
  run(1000);
  winapi::testing::HostAudioData a;
  if (!winapi::testing::HostAudio(&a) || a.rate <= 0) return -1;
  for (size_t f = from; 2 * f + 1 < a.samples.size(); ++f)
    if (std::abs(static_cast<int>(a.samples[2 * f])) > 1000) return static_cast<double>(f - from) * 1000.0 / a.rate;
  (void)test;
  return -1;
}

// A sound asked for is heard as soon as what the module keeps queued ahead of the device has played: 80 ms while
// the machine keeps up (a tick more as the hundredths' odd frames fall). A service held back so long that the device
// ran dry (its 80 ms played, then 200 ms of silence) has the module keep that stall and half again queued from then
// on, so a stall as long is not heard again; the sounds start that much later, and each half minute of calm takes 10 ms off.
// However long the stall, at most half a second is kept.
TEST_F(SoundLayerTest, TheLookAheadGrowsWithAStallThatRanTheDeviceDryAndShrinksInCalm) {
  WritePatch("DATA/SOUNDS/beep.pat", TonePatch(100, 440));
  Start();
  TSoundADV beep("beep", 0);
  ASSERT_GE(beep.patchId, 0);
  const auto run = [this](int ms) { Run(ms); };
  Run(200);
  const double calm = BeepHeardAfter(*this, beep, run);
  EXPECT_NEAR(calm, 85, 6);
  winapi::testing::HostAudioStarve(22050 / 5);
  Run(200);
  // (the stall the module saw: the 80 ms it had queued and the 200 ms of silence after)
  const double stalled = BeepHeardAfter(*this, beep, run);
  EXPECT_NEAR(stalled, 280 + 140 + 20 + 5, 11);
  Run(61000);
  const double later = BeepHeardAfter(*this, beep, run);
  EXPECT_NEAR(later, stalled - 20, 11);
  EXPECT_LT(later, stalled);
  winapi::testing::HostAudioStarve(22050 * 2);
  Run(200);
  EXPECT_NEAR(BeepHeardAfter(*this, beep, run), 505, 6);
  std::printf("a beep is heard %.0f ms after it is asked for; after a 280 ms stall %.0f ms, a minute later %.0f ms\n",
              calm, stalled, later);
}

// The program's sound provider over the test's environment, for one test.
struct ProgramProvider {
  SoundProvider* const before = Svc().sound;
  ProgramProvider() {
    const SoundEnvironment env = SoundEnv();
    InstallSoundServices();
    SoundEnv() = env;
  }
  ~ProgramProvider() { Svc().sound = before; }
  SoundProvider& operator*() const { return *Svc().sound; }
};

// A ball's sound in the scene: heard from its side, at its distance's volume (over the bank's own variation), and
// not started again while it still plays; the effect's own settings are kept for its other plays.
TEST_F(SoundLayerTest, AGameSoundPlacedInTheSceneHasItsVolumeAndPanAndDoesNotRestart) {
  WritePatch("DATA/SOUNDS/landfway.pat", TonePatch(300, 440));
  Start();
  const ProgramProvider installed;
  SoundProvider& provider = *installed;
  LoadGameSounds();
  TSoundADV* bank = GameSound("landfway");
  ASSERT_NE(bank, nullptr);

  size_t from = HeardFrames();
  ASSERT_TRUE(provider.PlayGameSoundAt("landfway", 127, 0));
  Run(100);
  EXPECT_FALSE(provider.PlayGameSoundAt("landfway", 127, 127)) << "still playing";
  EXPECT_EQ(Played("landfway.pat"), 1);
  Run(300);
  const auto [nearLeft, nearRight] = HeardPeaks(from);
  EXPECT_GT(nearLeft, 1000);
  EXPECT_LT(nearRight, nearLeft / 4) << "panned to the left";
  EXPECT_EQ(bank->pan, 64);

  from = HeardFrames();
  ASSERT_TRUE(provider.PlayGameSoundAt("landfway", 32, 127));
  Run(400);
  const auto [farLeft, farRight] = HeardPeaks(from);
  EXPECT_LT(farLeft, farRight / 4) << "panned to the right";
  // A quarter of the gain: at most 32/90 of the first play whatever the bank's variation chose.
  EXPECT_GT(farRight, 0);
  EXPECT_LT(farRight, nearLeft * 45 / 100);
  EXPECT_EQ(bank->pan, 64);
  EXPECT_EQ(bank->playGain, 127);
}

// The crowd still cheering the last shot fades out when the next shot begins, well before its own end.
TEST_F(SoundLayerTest, TheNextShotFadesTheLastShotsCrowdOut) {
  WritePatch("DATA/SOUNDS/crwdr16.pat", TonePatch(2000, 330));
  Start();
  const ProgramProvider installed;
  LoadGameSounds();
  PlayCrowdGroup(0);
  TSoundADV* crowd = LastCrowdSound();
  ASSERT_NE(crowd, nullptr);
  ASSERT_EQ(crowd, GameSound("crwdr16"));
  Run(100);
  ASSERT_TRUE(crowd->IsPlaying());
  (*installed).PreShotCommentary();
  EXPECT_EQ(LastCrowdSound(), nullptr);
  Run(1500);
  EXPECT_FALSE(crowd->IsPlaying()) << "the two seconds of crowd were not faded";
  EXPECT_EQ(Played("crwdr16.pat"), 1);
}

// A control's click sample named in any case is one sound object: "BUTTON1" after "button1" is the same handle, and
// another name is another object.
TEST_F(SoundLayerTest, ClickSamplesNamedInAnyCaseShareOneObject) {
  WritePatch("DATA/SOUNDS/button1.pat", TonePatch(200, 440));
  WritePatch("DATA/SOUNDS/click1.pat", TonePatch(200, 660));
  Start();
  const ProgramProvider installed;
  SoundProvider& provider = *installed;
  const uint32_t first = provider.PlaySample("button1");
  ASSERT_NE(first, 0u);
  EXPECT_EQ(provider.PlaySample("BUTTON1"), first);
  EXPECT_EQ(provider.PlaySample("Button1"), first);
  const uint32_t other = provider.PlaySample("CLICK1");
  EXPECT_NE(other, 0u);
  EXPECT_NE(other, first);
  EXPECT_EQ(provider.PlaySample("click1"), other);
}

// The voice player's thread makes, asks and destroys its sounds through the provider while the idle pass walks the
// list and makes and destroys sounds of its own: without the list's lock the walk reads freed objects or the list
// loses or keeps an object, which the sanitizer or the count below reports.
TEST_F(SoundLayerTest, TheVoicePlayersThreadAndTheIdlePassShareTheList) {
  WritePatch("DATA/SOUNDS/beep.pat", TonePatch(100, 440));
  Start();
  const ProgramProvider installed;
  SoundProvider& provider = *installed;
  std::vector<TSoundADV*> resident;
  for (int i = 0; i < 24; ++i) resident.push_back(new TSoundADV("beep", kSoundLoadOnPlay));
  int listed = 0;
  for (TSoundADV* o = Sound().soundList; o; o = o->next) ++listed;

  const std::vector<uint8_t> patch = TonePatch(20, 660);
  constexpr int kPlays = 3000, kHeld = 4;
  std::atomic<bool> done{false};
  int played = 0;
  std::thread voice([&] {
    // A few messages in flight, the oldest freed as each new one starts.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> held;
    auto freeOldest = [&] {
      provider.StopImage(held.front().first);
      provider.FreeImage(held.front().first);
      held.erase(held.begin());
    };
    for (int i = 0; i < kPlays; ++i) {
      std::vector<uint8_t> image = patch;  // the library resolves each image in place
      const uint32_t handle = provider.PlayImage(image.data(), static_cast<uint32_t>(image.size()));
      if (handle && provider.ImagePlaying(handle)) ++played;
      held.emplace_back(handle, std::move(image));
      if (held.size() > kHeld) freeOldest();
    }
    while (!held.empty()) freeOldest();
    done = true;
  });
  for (int pass = 0; !done || pass < 10; ++pass) {
    SoundTakeTime();
    TSoundADV::UpdateAll(true);
    if (pass % 16 == 0) {
      TSoundADV* own = new TSoundADV("beep", 0);
      own->Play();
      delete own;
    }
  }
  voice.join();
  EXPECT_EQ(played, kPlays);
  int after = 0;
  for (TSoundADV* o = Sound().soundList; o; o = o->next) ++after;
  EXPECT_EQ(after, listed);
  for (TSoundADV* o : resident) delete o;
}

}  // namespace
}  // namespace soundlayertest
