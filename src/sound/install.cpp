// The sound provider: the game's sound layer behind the service seam.
#include "sound/install.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <mutex>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "app/gameapp.h"
#include "course/preferences.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "platformlib/sounddriver/snddriver.h"
#include "scene/random.h"
#include "sound/cdmusic.h"
#include "sound/commentary.h"
#include "sound/effects.h"
#include "sound/menusounds.h"
#include "sound/situation.h"
#include "sound/soundobject.h"

namespace {

// Handles of the provider's answers: 1..9 the click sounds, from 16 the samples of controls with their own.
constexpr uint32_t kSampleHandles = 16;

class SoundLayer : public SoundProvider {
 public:
  const char* Name() const override { return "sound"; }
  void StartSound() override { TSoundADV::StartSoundSystem(); }
  void LoadGameSounds() override { ::LoadGameSounds(); }
  void FreeGameSounds() override {
    ::FreeGameSounds();
    for (TSoundADV*& o : samples_) {
      delete o;
      o = nullptr;
    }
    samples_.clear();
    names_.clear();
  }
  void StopSound() override { TSoundADV::StopSoundSystem(); }
  void ReloadSounds() override {
    TSoundADV::EnsureSoundSystem();
    TSoundADV::MarkAllUnloaded();
    ::LoadGameSounds();
  }
  void Update() override {
    // Every frame of every loop passes here: the device is kept fed even while the audio thread goes unrun.
    SNDtopup();
    const uint32_t now = SoundTakeTime();
    TSoundADV::UpdateAll(true);
    // A line that waits for the golfer's strike is armed as soon as it is the announcer's current line.
    PlayDeferredAnnouncerClip();
    FollowWithHeldClip();
    // In a round the drive is looked at again every 10 s.
    if (Svc().game->RoundInProgress() && now - lastRefresh_ > 10000) {
      lastRefresh_ = now;
      CDMusic().Refresh();
    }
  }
  uint32_t PlaySample(const char* name) override { return PlayEffect(name, 70); }
  uint32_t PlayEffect(const char* name, int volume) override {
    const size_t i = SampleIndex(name);
    if (i == samples_.size()) return 0;
    samples_[i]->SetVolume(volume);
    samples_[i]->Play();
    return kSampleHandles + static_cast<uint32_t>(i);
  }
  // The object of a sample played by name, at the clicks' volume; null when it cannot be made.
  TSoundADV* SharedSample(const char* name) {
    const size_t i = SampleIndex(name);
    if (i == samples_.size()) return nullptr;
    samples_[i]->SetVolume(70);
    return samples_[i];
  }
  bool PlayGameSound(const char* sample) override {
    TSoundADV* o = sample ? GameSound(sample) : nullptr;
    if (!o) return false;
    o->Play();
    return true;
  }
  bool PlayGameSoundAt(const char* sample, int volume, int pan) override {
    TSoundADV* o = sample ? GameSound(sample) : nullptr;
    if (!o || o->IsPlaying()) return false;
    o->PlayPlaced(volume, pan);
    return true;
  }
  uint32_t PlayMenuSound(int index) override {
    TSoundADV* o = GetMenuSound(index);
    if (!o) return 0;
    o->Play();
    return static_cast<uint32_t>(index) + 1;
  }
  bool IsPlaying(uint32_t handle) override {
    TSoundADV* o = nullptr;
    if (handle >= 1 && handle <= 9)
      o = GetMenuSound(static_cast<int>(handle) - 1);
    else if (handle >= kSampleHandles && handle - kSampleHandles < samples_.size())
      o = samples_[handle - kSampleHandles];
    return o && o->IsPlaying();
  }
  void StartMenuSounds() override {
    LoadMenuSounds();
    TCDMusicManager& cd = CDMusic();
    if (cd.needsOpen) cd.Refresh();  // the first look opens the device
    cd.CheckMusicDisc(1);
    cd.ApplyMusicSetting();
  }
  void FadeMenuSounds() override { FadeMenuAmbient(); }
  void PlayGolferFact(const char* name) override {
    ::FadeMenuSounds();
    PlayGolferFactClip(name);
  }
  void StopGolferFact() override { StopGolferFactClip(); }
  void SoundEvent(int a, int b) override { SoundEventStub(a, b); }
  void StartClubhouseSounds() override { LoadClubhouseSounds(); }
  uint32_t StartCourseTheme(const char* location) override {
    EndCourseTheme(kThemeHandle);
    if (!location || !*location) return 0;
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    auto* o = new (std::nothrow) TSoundADV("theme", 0, location);
    if (!o) return 0;
    o->Load();
    if (o->flags & kSoundLoadFailed) {
      delete o;
      return 0;
    }
    o->SetVolume(64);
    o->Play();
    theme_ = o;
    return kThemeHandle;
  }
  // A theme still playing fades out and frees itself once silent.
  void EndCourseTheme(uint32_t handle) override {
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    if (handle != kThemeHandle || !theme_) return;
    if (theme_->IsPlaying()) {
      theme_->flags |= kSoundDeleteWhenDone;
      theme_->SetAutoVolume(50);
    } else {
      delete theme_;
    }
    theme_ = nullptr;
  }
  void GameDiscLocated() override { CDMusic().discLocated = 1; }
  int CheckMusicDisc(int look) override { return CDMusic().CheckMusicDisc(look); }
  void RefreshMusic() override { CDMusic().Refresh(); }
  void StopMusic() override { CDMusic().Stop(); }
  // The announcer's lines, said or waiting, end.
  void StopTipSound() override { StopAnnouncerClips(); }
  // A shot begins: the last shot's crowd fades out and the round's ambience starts again, then the announcer.
  void PreShotCommentary() override {
    if (TSoundADV* crowd = LastCrowdSound()) {
      ForgetCrowdSound();
      crowd->SetAutoVolume(100);
      if (const TPlayer* p = SituationGolfer()) StartAmbientSounds(p->windCondition);
    }
    RunPreShotCommentary();
  }
  void ShotFlown() override {
    TPlayer* p = SituationGolfer();
    if (!p) return;
    // The shot's in-flight line waits for the golfer's strike in the replay that follows.
    p->announcerCue = 0;
    followPending_ = false;
    const Vector3 &from = p->ball.startPosition, &to = p->ball.position;
    PlayShotQualityCommentary(p->ballBeforeShot.lie, std::hypot(to.x - from.x, to.y - from.y), p->ball.club);
    PlayPostShotCommentary();
  }
  void ShotReplayStarts() override { PlayDeferredAnnouncerClip(); }
  void ShotReplayEnded(bool holed, const float* lastBall, bool struckObject) override {
    // The ball has been struck even when no swing was shown; a line still waiting for that is due now.
    if (TPlayer* p = SituationGolfer()) p->announcerCue = 1;
    CrowdReplayView replay;
    if (lastBall) replay.lastBall = Vector3{lastBall[0], lastBall[1], lastBall[2]}, replay.struckObject = struckObject;
    PlayCrowdReaction(holed, lastBall ? &replay : nullptr);
    PlayAnnouncerClip();
    // The after-shot line follows the in-flight line that may still be speaking.
    followPending_ = true;
  }
  void StartRoundSounds(int windSetting) override {
    ResetHoleCommentary();
    ::LoadGameSounds();
    StartAmbientSounds(windSetting);
    CDMusic().Refresh();
  }
  void StopRoundSounds() override { StopAmbientSounds(); }
  void FadeAllSounds(int ms) override { TSoundADV::SetAllAutoVolume(ms); }
  bool ReleaseHardware() override { return TSoundADV::ReleaseHardware() != 0; }
  bool ObtainHardware() override { return TSoundADV::ObtainHardware() != 0; }
  // Voice messages play from their own thread: the objects are made, asked and destroyed under the list's lock,
  // which the idle pass holds while it serves them.
  uint32_t PlayImage(const void* image, uint32_t bytes) override {
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    TSoundADV* o = new (std::nothrow) TSoundADV(image, bytes, 0);
    if (!o) return 0;
    o->Play();
    images_.emplace_back(++lastImage_, o);
    return lastImage_;
  }
  bool ImagePlaying(uint32_t handle) override {
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    TSoundADV* o = Image(handle);
    return o && o->IsPlaying();
  }
  void StopImage(uint32_t handle) override {
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    if (TSoundADV* o = Image(handle)) o->Stop();
  }
  void FreeImage(uint32_t handle) override {
    std::lock_guard<std::recursive_mutex> lock(Sound().lock);
    for (auto i = images_.begin(); i != images_.end(); ++i)
      if (i->first == handle) {
        delete i->second;
        images_.erase(i);
        return;
      }
  }

 private:
  // Once the line before it has ended, the held line of the chain (the shot's after-shot comment) is started.
  void FollowWithHeldClip() {
    if (!followPending_) return;
    const SoundModule& s = Sound();
    if (!s.currentAnnouncerClip) {
      followPending_ = false;
    } else if (!s.announcerStarted) {
      followPending_ = false;
      PlayAnnouncerClip();
    }
  }
  bool followPending_ = false;
  TSoundADV* Image(uint32_t handle) {
    for (auto& [h, o] : images_)
      if (h == handle) return o;
    return nullptr;
  }
  uint32_t lastImage_ = 0;
  std::vector<std::pair<uint32_t, TSoundADV*>> images_;
  static constexpr uint32_t kThemeHandle = 1;
  TSoundADV* theme_ = nullptr;  // the course theme playing under the hole overview
  uint32_t lastRefresh_ = 0;
  std::vector<std::string> names_;
  std::vector<TSoundADV*> samples_;
  // The index of the sample's object, made when missing; the count of objects when it cannot be made.
  size_t SampleIndex(const char* name) {
    if (!name || !*name) return samples_.size();
    size_t i = 0;
    // Sample names are file names without regard to case: "CLICK1" is the object "click1" made.
    while (i < names_.size() && strcasecmp(names_[i].c_str(), name) != 0) ++i;
    if (i == names_.size()) {
      TSoundADV* o = new (std::nothrow) TSoundADV(name, 0);
      if (!o) return samples_.size();
      names_.emplace_back(name);
      samples_.push_back(o);
    }
    return i;
  }
};

SoundLayer& Layer() {
  static SoundLayer layer;
  return layer;
}

// The game's disc in a drive, with the program file at the drive's root.
bool GameDiscHasProgram() {
  if (!LocateGameCd()) return false;
  PathRecord root = Folders().discRoot;
  std::strcpy(root.directory, "\\");
  return FileExists(&root, "Zarvo99.exe") != 0;
}

void ProgramFolders(PathRecord* root, PathRecord* disc, bool* discFound) {
  const DataFolders& f = Folders();
  *root = f.root;
  *disc = f.discRoot;
  *discFound = f.cdFound != 0;
}

}  // namespace

TSoundADV* SharedSampleSound(const char* name) { return Layer().SharedSample(name); }

void InstallSoundServices() {
  SoundLayer& layer = Layer();
  SoundEnvironment& env = SoundEnv();
  env.windowActive = IsAppActive;
  env.soundSettings = [] { return SoundSettings(); };
  env.roundRunning = [] { return Svc().game->RoundInProgress(); };
  env.random31 = [] { return static_cast<uint32_t>(scene::Random31()); };
  env.golferFactPlaying = IsGolferFactClipPlaying;
  ClipRestrictions& restrictions = ClipRestrictionsInForce();
  restrictions.golferListApplies = GolferExclusionsApply;
  restrictions.lineListApplies = LineRestrictionHolds;
  restrictions.courseList = CurrentCourseExclusions;
  env.golferCue = [] {
    const TPlayer* p = SituationGolfer();
    return p && p->announcerCue != 0;
  };
  env.folders = ProgramFolders;
  env.gameDiscHasProgram = GameDiscHasProgram;
  Svc().sound = &layer;
}
