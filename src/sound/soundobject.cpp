// The game's sound object and the module that starts and serves the sound library for the game.
#include "sound/soundobject.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/core/filetrouble.h"
#include "framework/core/bigfileio.h"
#include "platformlib/sound/sndbank.h"
#include "platformlib/sound/sndvoice.h"
#include "platformlib/sounddriver/snddriver.h"
#include "mmsystem.h"
#include "windows.h"

namespace {

constexpr int kBankEntries = 1000;
// Upper limit of the record of played sounds; Play drops the oldest entry once it is reached.
constexpr size_t kPlayedKept = 4096;

SoundModule gSound;
// Callbacks supplied by the game. Each may be unset, so every use tests it first and has a
// fallback.
SoundEnvironment gEnv;

// Copies `name` into a field of `size` bytes; false (and the field left empty) when it does not fit.
bool CopyName(char* field, size_t size, const char* name) {
  field[0] = 0;
  // A missing name is not a failure: the field stays empty and the copy counts as done.
  if (!name) return true;
  const size_t length = std::strlen(name);
  if (length >= size) return false;
  std::memcpy(field, name, length + 1);
  return true;
}

}  // namespace

SoundModule& Sound() { return gSound; }
SoundEnvironment& SoundEnv() { return gEnv; }

bool SoundWindowActive() { return !gEnv.windowActive || gEnv.windowActive() != 0; }
// Without a callback the settings read 0x07, which has bit 0 set. Play and StartSoundSystem both
// refuse to work when that bit is off.
uint8_t SoundSettingsByte() { return gEnv.soundSettings ? gEnv.soundSettings() : 0x07; }

void ForgetPlayedSounds() {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  // played and playedAt run side by side, one entry each per sound, so they must be cleared
  // together under the lock.
  gSound.played.clear();
  gSound.playedAt.clear();
  gSound.queued.clear();
}

uint32_t SoundRandom31() {
  if (gEnv.random31) return gEnv.random31() & 0x7FFFFFFF;
  // The fallback generator starts from a fixed seed, so without a callback each run draws the same
  // series. The shift drops the lowest bit, which in this kind of generator merely alternates.
  static uint32_t state = 0x2545F491;
  state = state * 1103515245u + 12345u;
  return (state >> 1) & 0x7FFFFFFF;
}

// Schedules and ramps in this code read CurrentTick and not the clock itself, so their time stands
// still until this is called again.
uint32_t SoundTakeTime() { return CurrentTick = gEnv.clock ? gEnv.clock() : timeGetTime(); }

// ---- construction ------------------------------------------------------------------------------------------------

TSoundADV::TSoundADV(const char* name, uint32_t creatorFlags, const char* folderName) {
  Init(name, creatorFlags, nullptr, folderName);
}

TSoundADV::TSoundADV(const void* data, uint32_t bytes, uint32_t creatorFlags) {
  // Has to be set before Init, which may load the patch straight away and needs its size.
  patchBytes = bytes;
  Init(nullptr, creatorFlags, data, nullptr);
}

void TSoundADV::Init(const char* name, uint32_t creatorFlags, const void* data, const char* folderName) {
  SoundModule& s = gSound;
  // The first sound made starts the system. After a failed start later objects do not try again;
  // EnsureSoundSystem does.
  if (!s.soundRunning && !s.soundStartFailed) StartSoundSystem();
  // The library's banks have no lock of their own, and the voice player's thread makes and plays sounds too: every
  // load, unload, play and stop holds the list's lock.
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  flags = creatorFlags;
  patchData = data;
  // A name or folder too long for its field leaves the object silent.
  bool fits = CopyName(folder, sizeof folder, folderName);
  if (name && *name) {
    char lower[32];
    // CopyName stands before the && so that it runs even when the folder did not fit; the loop
    // below needs lower to be terminated.
    fits = CopyName(lower, sizeof lower, name) && fits;
    for (char* c = lower; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // A name without a dot gets the extension, so "Click1" becomes "click1.pat". With the four
    // extra characters and the terminator, at most 27 characters fit in the 32 bytes.
    if (fits && !std::strchr(lower, '.')) fits = std::strlen(lower) + 4 < sizeof lower && (std::strcat(lower, ".pat"), true);
    if (fits) std::memcpy(patchFile, lower, sizeof patchFile);
  }
  if (!fits) {
    patchFile[0] = 0;
    patchData = nullptr;
    flags |= kSoundLoadFailed;
  }
  // With kSoundLoadOnPlay the patch id stays -1, and the first Play does the loading.
  if (!(flags & kSoundLoadOnPlay)) Load();
  next = s.soundList;
  s.soundList = this;
}

TSoundADV::~TSoundADV() {
  SoundModule& s = gSound;
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // Taken off the list before anything else, so that no walk over the list can meet a
  // half-destroyed object.
  for (TSoundADV** link = &s.soundList; *link; link = &(*link)->next)
    if (*link == this) {
      *link = next;
      break;
    }
  Unload();
  // A destroyed clip never stays the announcer's current clip, nor anyone's successor.
  if (s.currentAnnouncerClip == this) {
    // The clip's place passes to its successor, and its predecessors are joined to that successor
    // below: destroying B in A, B, C leaves A followed by C.
    s.currentAnnouncerClip = chainNext;
    if (!chainNext) s.announcerStarted = false;
  }
  for (TSoundADV* o = s.soundList; o; o = o->next)
    if (o->chainNext == this) o->chainNext = chainNext;
}

bool TSoundADV::Active() const { return gSound.soundRunning && SoundWindowActive(); }

// ---- values ------------------------------------------------------------------------------------------------------

void TSoundADV::SetVolume(int v) {
  // Stored before the test, so a value set while the sound is silent or the window inactive is
  // used at the next Play.
  volume = v;
  if (!Active() || voice1 < 0) return;
  SNDvol(voice1, v);
  if (voice2 >= 0) SNDvol(voice2, v);
}

void TSoundADV::SetPitch(int p) {
  pitch = p;
  if (!Active() || voice1 < 0) return;
  SNDpitchbend(voice1, p);
  if (voice2 >= 0) SNDpitchbend(voice2, p);
}

void TSoundADV::SetPan(int p) {
  pan = p;
  if (!Active() || voice1 < 0) return;
  SNDpan(voice1, p);
  // A pan sweep has a second voice at the far end of the range. One fixed pan replaces the sweep,
  // so only the first voice goes on.
  if (voice2 >= 0) SNDstop(voice2);
}

namespace {
// A range switched on keeps a value inside it and moves one outside to its middle.
void SetRange(uint32_t* flags, uint32_t bit, int min, int max, int32_t* lo, int32_t* hi, int32_t* value) {
  *lo = min, *hi = max;
  // Equal ends switch the range off and fix the value. This also keeps StepVariation from taking a
  // remainder by zero.
  if (min == max) {
    *flags &= ~bit;
    *value = min;
    return;
  }
  *flags |= bit;
  // The ends may come in either order. For 40 to 80, or 80 to 40, a value of 50 stays and 100
  // moves to 60.
  if (*value < std::min(min, max) || *value > std::max(min, max)) *value = min + (max - min) / 2;
}
}  // namespace

void TSoundADV::SetVolumeRange(int min, int max) { SetRange(&flags, kSoundVolumeRange, min, max, &volMin, &volMax, &volume); }
void TSoundADV::SetPitchRange(int min, int max) { SetRange(&flags, kSoundPitchRange, min, max, &pitchMin, &pitchMax, &pitch); }
// Kept apart from SetRange because a range given backwards has a meaning of its own here: Play
// sweeps from panMin to panMax in the order given.
void TSoundADV::SetPanRange(int min, int max) {
  panMin = min, panMax = max;
  if (min == max) {
    flags &= ~kSoundPanRange;
    pan = min;
    return;
  }
  flags |= kSoundPanRange;
  // Given either way round; one given the wrong way round always lands in its middle.
  if (pan < min || pan > max) pan = min + (max - min) / 2;
}

void TSoundADV::SetVariationPeriod(int ms) {
  variationPeriod = ms;
  // -1 means the sound is not re-triggered; any other period gets its first time at once.
  if (ms != -1) ScheduleNextVariation();
}

void TSoundADV::SetAutoVolume(int time) {
  if (gSound.hardwareReleased || !Active()) return;
  if (voice1 >= 0) {
    SNDautovol(voice1, time, 0);
    // The mark makes Update stop the sound once its volume has reached 0, and makes OnFinished
    // cancel the re-triggering so that it does not come back.
    flags |= kSoundFading;
  }
  if (voice2 >= 0) SNDautovol(voice2, time, 0);
}

int TSoundADV::IsPlaying() const { return Active() && voice1 >= 0 && SNDdone(voice1) == 0 ? 1 : 0; }

// While playing, the voice is asked, because a fade changes its level without touching the stored
// volume.
int TSoundADV::GetVolume() const { return Active() && voice1 >= 0 ? SNDgetvol(voice1) : volume; }

// ---- variation ---------------------------------------------------------------------------------------------------

void TSoundADV::ScheduleNextVariation() {
  if (variationPeriod <= 0) {
    nextEvent = CurrentTick;
    return;
  }
  const uint32_t period = static_cast<uint32_t>(variationPeriod);
  const uint32_t r1 = SoundRandom31(), r2 = SoundRandom31();
  // The sum of two draws gathers the waits around the period instead of spreading them evenly. A
  // period of 1000 gives 0 to 1998, most often near 1000.
  nextEvent = CurrentTick + r1 % period + r2 % period;
}

void TSoundADV::StepVariation() {
  auto step = [](int32_t current, int32_t min, int32_t max, int32_t* from, int32_t* to) {
    *from = current;
    if (max > min)
      *to = min + static_cast<int32_t>(SoundRandom31() % static_cast<uint32_t>(max - min));
    else
      *to = max + static_cast<int32_t>(SoundRandom31() % static_cast<uint32_t>(min - max));
  };
  if (flags & kSoundVolumeRange) {
    step(volume, volMin, volMax, &volFrom, &volTo);
    // Without a ramp the value jumps to its target now. With one it stays where it is, and Update
    // moves it from volFrom to volTo.
    if (rampTime < 1) volume = volTo;
  }
  if (flags & kSoundPitchRange) {
    step(pitch, pitchMin, pitchMax, &pitchFrom, &pitchTo);
    if (rampTime < 1) pitch = pitchTo;
  }
  if (flags & kSoundPanRange) {
    step(pan, panMin, panMax, &panFrom, &panTo);
    if (rampTime < 1) pan = panTo;
  }
  rampStart = CurrentTick;
  if (variationPeriod != -1) ScheduleNextVariation();
}

// ---- loading -----------------------------------------------------------------------------------------------------

void TSoundADV::Load() {
  SoundModule& s = gSound;
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  if (!s.soundRunning || s.soundStartFailed || !SoundWindowActive()) {
    // The system is not ready, which is no fault of the file. The sound is left for Play to load
    // instead of being marked as failed.
    flags |= kSoundLoadOnPlay;
    return;
  }
  if (flags & kSoundLoadFailed) return;
  if (!patchFile[0]) {
    if (patchData) {
      // A patch from memory goes into the bank where it lies, without a handle, so there is
      // nothing for Unload to free.
      int index = -1;
      patchId = SNDbankaddpat(s.soundBank, &index, const_cast<void*>(patchData), patchBytes) < 0 ? -1 : index;
    }
    return;
  }
  if (!s.soundFilesAllowed) {
    patchId = -1, patchHandle = 0, patchData = nullptr;
    if (variationPeriod != -1) ScheduleNextVariation();
    return;
  }
  // A sound with a folder of its own is looked up under the base folder, any other in the common
  // sounds folder. The same rule serves the hard disk and the disc.
  auto folderOf = [&](const PathRecord& base, const PathRecord& sounds, PathRecord* out) {
    if (!folder[0]) {
      *out = sounds;
      return true;
    }
    *out = base;
    return PathAppend(out, folder) == 0;
  };
  PathRecord where{};
  char path[MAX_PATH] = {};
  if (folderOf(s.rootFolder, s.soundsFolder, &where) && PathJoin(&where, patchFile, path, sizeof path)) {
    if (FileExists(&where, patchFile)) patchHandle = BigFileLoadToHandle(&where, patchFile, 0);
    // A sound that is there but cannot be read at all (empty, a folder in its place) is damaged, not missing.
    if (!patchHandle)
      if (const std::string why = UnreadableFileReason(path); !why.empty())
        NoteDamagedFile(std::string("The sound ") + path, why, "it is not heard");
  }
  // The disc is tried only when the first folder gave nothing. path is overwritten here, so a
  // damage note names the file last tried.
  if (!patchHandle && s.discFound && folderOf(s.discFolder, s.cdSoundsFolder, &where) &&
      PathJoin(&where, patchFile, path, sizeof path))
    patchHandle = BigFileLoadToHandle(&where, patchFile, 0);
  void* image = patchHandle ? MemLock(patchHandle) : nullptr;
  if (image) {
    patchData = image;
    patchBytes = static_cast<uint32_t>(MemHandleSize(patchHandle));
    int index = -1;
    const int added = SNDbankaddpat(s.soundBank, &index, image, patchBytes);
    if (added >= 0) {
      // The handle stays locked for as long as the patch is in the bank, since the bank was given
      // a pointer into it. Unload releases both.
      patchId = index;
      return;
    }
    if (added == SNDDAMAGED) {
      const auto* bytes = static_cast<const uint8_t*>(image);
      const bool patch = patchBytes >= 2 && bytes[0] == 'P' && bytes[1] == 'T';
      NoteDamagedFile(std::string("The sound ") + path,
                      patch ? "its patch does not hold together" : "it is not a sound patch", "it is not heard");
    }
  }
  if (patchHandle) {
    MemUnlock(patchHandle);
    MemFreeHandle(patchHandle);
  }
  patchHandle = 0, patchData = nullptr, patchId = -1, patchBytes = 0;
  // A re-triggered sound keeps trying at each play; any other is not tried again until marked.
  if (variationPeriod != -1)
    ScheduleNextVariation();
  else
    flags |= kSoundLoadFailed;
}

void TSoundADV::Unload() {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  // The order matters: first the voice stops, then the patch leaves the bank, and only then is the
  // memory given back. A sound from a file can be loaded again later; one from memory loses its
  // pointer here and cannot.
  if (voice1 >= 0) Stop();
  // Stop can come back into Unload through OnFinished when kSoundUnloadWhenDone is set. The inner
  // call has then done the work, and the outer one ends here.
  if (patchId == -1) return;
  if (gSound.soundRunning) SNDbankremovepat(gSound.soundBank, patchId);
  if (patchHandle) {
    MemUnlock(patchHandle);
    MemFreeHandle(patchHandle);
    patchData = nullptr;
  } else if (patchFile[0]) {
    patchData = nullptr;
  } else {
    patchData = nullptr;  // a patch from memory: its holder learns that play has ended
  }
  patchId = -1, patchHandle = 0;
}

// ---- playing -----------------------------------------------------------------------------------------------------

void TSoundADV::Play() {
  SoundModule& s = gSound;
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  if (!SoundWindowActive()) return;
  if (voice1 >= 0) Stop();
  if (s.hardwareReleased || s.soundStartFailed || !s.soundRunning || !(SoundSettingsByte() & 0x01)) return;
  // With a delay, the first Play only notes the time. Update calls Play again when it has passed,
  // with the flag still set, and that second call gets beyond this test.
  if (startDelay != 0 && !(flags & kSoundDelayedStart)) {
    flags |= kSoundDelayedStart;
    nextEvent = CurrentTick + static_cast<uint32_t>(startDelay);
    return;
  }
  if (patchId == -1) Load();
  if (patchId < 0) {
    // A sound that cannot be loaded counts as finished at once, so the clip chained after it still
    // gets its turn.
    OnFinished();
    return;
  }
  if (flags & kSoundWaitForCue) {
    // The wait becomes an armed state, and Update starts the sound when the golfer's cue comes.
    // With the wait flag gone, that second Play goes through.
    flags = (flags & ~kSoundWaitForCue) | kSoundArmed;
    return;
  }
  if (IsVarying() || variationPeriod != -1) StepVariation();
  SNDPLAYOPTS o{};
  SNDplaysetdef(&o);
  o.patch = patchId;
  o.bank = static_cast<int8_t>(s.soundBank);
  // playGain scales the volume in parts of 127 and leaves the stored volume alone: volume 100 with
  // gain 64 is heard at 50.
  const int32_t heard = volume * std::clamp(playGain, 0, 127) / 127;
  o.volume = static_cast<uint8_t>(std::clamp(heard, 0, 127));
  o.bend = static_cast<uint8_t>(std::clamp(pitch, 0, 127));
  if (!(flags & kSoundPanSweep)) {
    o.pan = static_cast<uint8_t>(std::clamp(pan, 0, 127));
    voice1 = SNDplay(&o);
    voice2 = -1;
  } else {
    // The sweep is a crossfade of two copies. The one at panMin fades to nothing over the time the
    // sound has left, while the one at panMax starts silent and rises to the full level over the
    // same time.
    o.pan = static_cast<uint8_t>(std::clamp(panMin, 0, 127));
    voice1 = SNDplay(&o);
    const int t = voice1 >= 0 ? SNDtimeremaining(voice1) : 0;
    if (voice1 >= 0) SNDautovol(voice1, t, 0);
    o.pan = static_cast<uint8_t>(std::clamp(panMax, 0, 127));
    o.volume = 0;
    voice2 = SNDplay(&o);
    if (voice2 >= 0) SNDautovol(voice2, t, heard);
  }
  if (voice1 >= 0) {
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    if (s.played.size() >= kPlayedKept) {
      s.played.erase(s.played.begin());
      s.playedAt.erase(s.playedAt.begin());
    }
    s.played.emplace_back(patchFile[0] ? patchFile : "(memory)");
    const int32_t firstPan = (flags & kSoundPanSweep) ? panMin : pan;
    s.playedAt.push_back({serverTicks, SNDtimeremaining(voice1), static_cast<uint8_t>(std::clamp(heard, 0, 127)),
                          static_cast<uint8_t>(std::clamp(firstPan, 0, 127))});
    const std::string line = "sound: play " + s.played.back() + "\n";
    OutputDebugStringA(line.c_str());
  }
}

void TSoundADV::PlayPlaced(int gain, int placedPan) {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  // The gain and pan hold for this one call of Play; the sound's own pan and the full gain of 127
  // are back afterwards.
  const int32_t ownPan = pan;
  playGain = gain;
  pan = placedPan;
  Play();
  playGain = 127;
  pan = ownPan;
}

void TSoundADV::Stop() {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  if (voice1 >= 0 && Active()) {
    SNDstop(voice1);
    if (voice2 >= 0) SNDstop(voice2);
  }
  // Runs even if no voice was playing, so stopping a silent clip also moves its chain on.
  OnFinished();
}

void TSoundADV::OnFinished() {
  SoundModule& s = gSound;
  // Cleared first, because Unload and the successor's Play below may lead back to this object,
  // which must no longer look as if it were playing.
  voice1 = voice2 = -1;
  if (flags & kSoundFading) {
    variationPeriod = -1;
    flags &= ~kSoundFading;
  }
  if (s.currentAnnouncerClip == this) {
    s.currentAnnouncerClip = chainNext;
    if (!chainNext || (chainNext->flags & kSoundHeldInChain)) s.announcerStarted = false;
  }
  // A successor starts unless the announcer's current clip is held; with no current clip it starts too.
  if (chainNext && chainNext != this &&
      !(s.currentAnnouncerClip && (s.currentAnnouncerClip->flags & kSoundHeldInChain)))
    chainNext->Play();
  if (flags & kSoundDeleteWhenDone) {
    variationPeriod = -1;
    // Only marked here, since the callers still use the object after this returns. UpdateAll
    // deletes it.
    flags |= kSoundDeletePending;
  } else if (flags & kSoundUnloadWhenDone) {
    Unload();
  }
}

void TSoundADV::StopChain() {
  // From the last clip back to this one.
  TSoundADV* stopped = nullptr;
  for (int guard = 0; guard < 4096 && stopped != this; ++guard) {
    TSoundADV* clip = this;
    // Finds the last clip not yet stopped: A, B, C are stopped as C, B, A. The limit of 4096 steps
    // ends the walk if the clips are linked in a ring.
    for (int steps = 0; clip->chainNext && clip->chainNext != stopped && steps < 4096; ++steps) clip = clip->chainNext;
    // Stopping must not start the clip after it: it was stopped a moment ago, or is about to be.
    TSoundADV* successor = clip->chainNext;
    clip->chainNext = nullptr;
    clip->Stop();
    clip->chainNext = successor;
    stopped = clip;
  }
}

void TSoundADV::Update(bool allowRetrigger) {
  if (!Active()) return;
  bool playing = IsPlaying() != 0;
  if (playing && (flags & kSoundStopRequest)) {
    Stop();
    flags &= ~kSoundStopRequest;
    playing = false;
  }
  const uint32_t now = CurrentTick;
  // A fade that has reached silence is treated like a sound that has ended, although its voice may
  // still be running.
  if (!playing || ((flags & kSoundFading) && SNDgetvol(voice1) == 0)) {
    if ((flags & kSoundArmed) && gEnv.golferCue && gEnv.golferCue()) {
      flags &= ~kSoundArmed;
      Play();
      return;
    }
    if ((flags & kSoundDelayedStart) && now > nextEvent) {
      // The flag is cleared after Play, not before; otherwise Play would see a fresh start and
      // begin the delay again.
      Play();
      flags &= ~kSoundDelayedStart;
      return;
    }
    if (voice1 >= 0) Stop();
    // variationPeriod is read after Stop, which may just have set it to -1. The signed difference
    // stays right when the tick counter wraps: due at 0xFFFFFFF0 and now at 0x10 gives 32, so it
    // is time.
    if (variationPeriod != -1 && static_cast<int32_t>(now - nextEvent) >= 0) {
      const bool factPlaying = gEnv.golferFactPlaying && gEnv.golferFactPlaying();
      if (allowRetrigger && !factPlaying)
        Play();
      else
        ScheduleNextVariation();
    }
    return;
  }
  if (!IsVarying() || variationPeriod == -1 || rampTime == -1 || (flags & kSoundFading)) return;
  if (static_cast<int32_t>(now - nextEvent) >= 0) StepVariation();
  if (rampTime <= 0) return;
  // Held at rampTime, so a value rests at its target once the ramp is over. The 64-bit type keeps
  // the product in glide from overflowing.
  const int64_t e = std::min<int64_t>(now - rampStart, rampTime);
  auto glide = [&](uint32_t bit, int32_t from, int32_t to, int32_t* value, int (*send)(int, int)) {
    if (!(flags & bit)) return;
    // A straight line between the ends: from 40 to 100 over 600, after 150, gives 55. The voice is
    // told only when the whole number changes.
    const int32_t v = static_cast<int32_t>(from + (to - from) * e / rampTime);
    if (v != *value) {
      *value = v;
      send(voice1, v);
    }
  };
  glide(kSoundVolumeRange, volFrom, volTo, &volume, SNDvol);
  glide(kSoundPitchRange, pitchFrom, pitchTo, &pitch, SNDpitchbend);
  glide(kSoundPanRange, panFrom, panTo, &pan, SNDpan);
}

// ---- the module --------------------------------------------------------------------------------------------------

void TSoundADV::StartSoundSystem() {
  SoundModule& s = gSound;
  if (s.soundRunning && SoundWindowActive()) {
    UnloadAll();
    SNDrestore();
  }
  // Counted as failed until the last step succeeds, so each early return below leaves the right
  // state behind.
  s.soundStartFailed = true;
  s.soundRunning = false;
  s.hardwareReleased = false;
  s.soundFilesAllowed = true;
  s.rootFolder = PathRecord{}, s.discFolder = PathRecord{};
  s.discFound = false;
  if (gEnv.folders) gEnv.folders(&s.rootFolder, &s.discFolder, &s.discFound);
  s.soundsFolder = s.rootFolder;
  PathAppend(&s.soundsFolder, "DATA");
  PathAppend(&s.soundsFolder, "SOUNDS");
  s.cdSoundsFolder = s.discFolder;
  PathAppend(&s.cdSoundsFolder, "DATA");
  PathAppend(&s.cdSoundsFolder, "SOUNDS");
  if (!(SoundSettingsByte() & 0x01) || !SoundWindowActive()) return;
  const int caps = SNDcaps(0);
  if (caps < 0) return;
  int rate = 0, format = 0;
  // The order of the list is the order of preference: the first value the driver offers is taken,
  // so caps of 0x1400 choose 0x1000. The formats are chosen in the same way.
  for (int r : {0x800, 0x1000, 0x2000, 0x400, 0x200, 0x100})
    if (caps & r) {
      rate = r;
      break;
    }
  for (int f : {0x08, 0x02, 0x04, 0x01})
    if (caps & f) {
      format = f;
      break;
    }
  if (!rate || !format) return;  // a rate without a format: the game stays silent
  // The server does not run until the system has started.
  s.startTick = serverTicks;
  if (SNDinit(rate | format, 0) < 0) return;
  const int size = SNDbankmemsize(kBankEntries);
  if (size < 0) {
    SNDrestore();
    return;
  }
  // The bank lives in this buffer, which must be neither resized nor freed until the library has
  // been shut down.
  s.soundBankMemory.assign(static_cast<size_t>(size), 0);
  s.soundBank = SNDbankcreate(kBankEntries, s.soundBankMemory.data());
  if (s.soundBank < 0) {
    SNDrestore();
    s.soundBankMemory.clear();
    return;
  }
  s.soundRunning = true;
  s.soundStartFailed = false;
  OutputDebugStringA("sound: started\n");
}

void TSoundADV::EnsureSoundSystem() {
  // Does not look at soundStartFailed, so a start that failed earlier, for instance with the sound
  // setting off, is tried again.
  if (!gSound.soundRunning && SoundWindowActive()) StartSoundSystem();
}

void TSoundADV::StopSoundSystem() {
  SoundModule& s = gSound;
  if (!s.soundRunning || !SoundWindowActive()) return;
  // Patches must leave the bank while the library still runs, and the bank's memory may go only
  // after SNDrestore.
  UnloadAll();
  SNDrestore();
  s.soundBankMemory.clear();
  s.soundBankMemory.shrink_to_fit();
  s.soundBank = -1;
  s.soundRunning = false;
}

void TSoundADV::UpdateAll(bool allowRetrigger) {
  SoundModule& s = gSound;
  if (!s.soundRunning || s.soundStartFailed || !SoundWindowActive()) return;
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  // Destroying an object unlinks only that object, so the successor taken before it stays in the list.
  for (TSoundADV* o = s.soundList; o;) {
    TSoundADV* after = o->next;
    o->Update(allowRetrigger);
    // An object with kSoundDeleteWhenDone belongs to this loop once it has finished. It must have
    // been made with new, and its maker must not delete it as well.
    if (o->flags & kSoundDeletePending) delete o;
    o = after;
  }
}

void TSoundADV::MarkAllUnloaded() {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  for (TSoundADV* o = gSound.soundList; o; o = o->next) o->ClearLoadFailed();
}

void TSoundADV::SetAllAutoVolume(int time) {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  // Only sounding objects are faded. One waiting between two plays has no voice, is not marked as
  // fading and keeps its re-triggering.
  for (TSoundADV* o = gSound.soundList; o; o = o->next) o->SetAutoVolume(time);
}

void TSoundADV::UnloadAll() {
  std::lock_guard<std::recursive_mutex> hold(gSound.lock);
  for (TSoundADV* o = gSound.soundList; o; o = o->next) o->Unload();
}

int TSoundADV::ReleaseHardware() {
  SoundModule& s = gSound;
  if (!s.soundRunning || !SoundWindowActive() || s.hardwareReleased) return 0;
  SNDreleasehardware();
  // While this is set Play starts nothing and SetAutoVolume does nothing. The result is 1 only
  // when the state really changed, so a caller can tell whether it has to call ObtainHardware
  // later.
  s.hardwareReleased = true;
  return 1;
}

int TSoundADV::ObtainHardware() {
  SoundModule& s = gSound;
  if (!s.soundRunning || !SoundWindowActive() || !s.hardwareReleased) return 0;
  SNDobtainhardware();
  s.hardwareReleased = false;
  return 1;
}
