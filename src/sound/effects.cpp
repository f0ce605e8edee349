// The effect bank, crowd groups, wind and ambient loops, the announcer's queue and clip variants.
#include "sound/effects.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "sound/menusounds.h"
#include "sound/soundobject.h"

namespace {

// Holds the effects, crowd sounds and ambient loops in one shared state, chains announcer clips,
// and picks numbered variants of clip names. LoadGameSounds fills the state from tables, GameSound
// finds an object by its sample name, and FreeGameSounds deletes them, so pointers handed out
// earlier end there. The wind code looks its loops up through GameSound and has nothing to play
// before loading. Announcer clips take another path: NewAnnouncerClip adds to a chain kept in the
// sound module, and PlayAnnouncerClip starts its head. Variant choice remembers what it has used
// until ResetClipVariants.
enum Setup { kNone, kForenear, kMedium, kNarrow, kWide, kSafe, kDelay };
// Decides what a second LoadGameSounds does for an object without a patch: only forget the failed
// load, or forget it and load at once.
enum Reload { kClearOnly, kClearAndLoad };

struct EffectRow {
  const char* sample;
  uint32_t flags;
  Setup setup;
  Reload reload;
};

// In the order they are made; the crowd variants come after "ironpine".
const EffectRow kEffectsBefore[] = {
    {"forenear", 0x05, kForenear, kClearOnly}, {"wind-22s", 0, kNone, kClearAndLoad},
    {"windgust", 0, kNone, kClearAndLoad},     {"inwater", 0, kMedium, kClearAndLoad},
    {"landtrap", 0, kMedium, kClearAndLoad},   {"landfway", 0, kNarrow, kClearAndLoad},
    {"hitrough", 0, kNarrow, kClearAndLoad},   {"landgren", 0, kNarrow, kClearAndLoad},
    {"hitpath", 0, kMedium, kClearAndLoad},    {"skipcup", 0, kNarrow, kClearAndLoad},
    {"intocup1", 0, kNarrow, kClearAndLoad},   {"intocup2", 0, kNarrow, kClearAndLoad},
    {"intocup3", 0, kNarrow, kClearAndLoad},   {"hitbush", 0, kWide, kClearAndLoad},
    {"hitsign", 0, kMedium, kClearAndLoad},    {"hitlevs", 0, kWide, kClearAndLoad},
    {"hitpin", 0, kNarrow, kClearAndLoad},     {"sandwedg", 0, kNarrow, kClearAndLoad},
    {"putter", 0, kNarrow, kClearAndLoad},     {"fullwedg", 0, kNarrow, kClearAndLoad},
    {"mtldrvr", 0, kNarrow, kClearAndLoad},    {"ironfway", 0, kNarrow, kClearAndLoad},
    {"ironruff", 0, kNarrow, kClearAndLoad},   {"woodfway", 0, kNarrow, kClearAndLoad},
    {"woodrgh1", 0, kNarrow, kClearAndLoad},   {"woodrgh2", 0, kNarrow, kClearAndLoad},
    {"3woodchp", 0, kNarrow, kClearAndLoad},   {"chiprugh", 0, kNarrow, kClearAndLoad},
    {"chipfair", 0, kNarrow, kClearAndLoad},   {"ironpine", 0, kNarrow, kClearAndLoad},
};
const EffectRow kEffectsAfter[] = {
    {"playsafe", 0, kSafe, kClearOnly},       {"goforit", 0, kSafe, kClearOnly},
    {"bighit2", 0, kNone, kClearAndLoad},     {"zarshot", 0, kDelay, kClearAndLoad},
    {"inzone", 0, kNone, kClearAndLoad},
};
// The object arrays take their sizes from the tables, so a new row gets its slot without further
// change.
constexpr int kBefore = sizeof kEffectsBefore / sizeof kEffectsBefore[0];
constexpr int kAfter = sizeof kEffectsAfter / sizeof kEffectsAfter[0];

// Rows are crowd groups, columns their variants. Unfilled columns are null, and NextSoundVariant
// treats the first null as the end of the row, so names must be packed from the left.
const char* const kCrowd[5][5] = {
    {"crwdr16"}, {"crwdmed1"}, {"crwdmed2"}, {"clapbogi"}, {"crwddspt"}};

// before[i] and after[i] belong to row i of their tables; GameSound relies on the matching index.
// crowdNext holds the column each group plays next.
struct EffectState {
  TSoundADV* before[kBefore] = {};
  TSoundADV* after[kAfter] = {};
  TSoundADV* crowd[5][5] = {};
  int crowdNext[5] = {};
  TSoundADV* lastCrowd = nullptr;
  // Each object is paired with the variation period StartAmbientSounds gives it. The list owns the
  // objects.
  std::vector<std::pair<TSoundADV*, int>> courseAmbient;
};
EffectState gFx;

// Runs only when an object is created; reviving one does not apply the setup again.
void SetUp(TSoundADV* o, Setup setup) {
  switch (setup) {
    case kForenear: o->SetVolumeRange(90, 127), o->SetPitchRange(59, 69); break;
    case kMedium: o->SetMediumVariation(); break;
    case kNarrow: o->SetNarrowVariation(); break;
    case kWide: o->SetWideVariation(); break;
    case kSafe: o->SetVolumeRange(90, 100); break;
    case kDelay: o->SetStartDelay(800); break;
    case kNone: break;
  }
}

void MakeOrRevive(TSoundADV*& slot, const EffectRow& row) {
  if (!slot) {
    slot = new (std::nothrow) TSoundADV(row.sample, row.flags);
    if (slot) SetUp(slot, row.setup);
    return;
  }
  // A patch id of 0 or more means there is nothing to revive, so repeated loading leaves the
  // object alone.
  if (slot->patchId >= 0) return;
  // The failure mark is cleared first, so that the load below, or a later one, starts without it.
  slot->ClearLoadFailed();
  if (row.reload == kClearAndLoad) slot->Load();
}

uint8_t Settings() { return SoundSettingsByte(); }
bool SoundsOn() { return (Settings() & 0x01) != 0; }
bool CommentaryOn() { return (Settings() & 0x05) == 0x05; }

}  // namespace

void LoadGameSounds() {
  LoadClickSounds();
  for (int i = 0; i < kBefore; ++i) MakeOrRevive(gFx.before[i], kEffectsBefore[i]);
  for (int g = 0; g < 5; ++g)
    for (int v = 0; v < 5; ++v)
      if (kCrowd[g][v] && !gFx.crowd[g][v]) {
        // Crowd objects are made only for empty slots and, unlike the table effects, are not
        // revived on a second call.
        TSoundADV* o = new (std::nothrow) TSoundADV(kCrowd[g][v], 0x05);
        if (o) o->SetVolumeRange(90, 110), o->SetPitchRange(56, 74);
        gFx.crowd[g][v] = o;
      }
  for (int i = 0; i < kAfter; ++i) MakeOrRevive(gFx.after[i], kEffectsAfter[i]);
}

void FreeGameSounds() {
  FreeClickSounds();
  auto destroy = [](TSoundADV*& o) {
    delete o;
    o = nullptr;
  };
  for (TSoundADV*& o : gFx.before) destroy(o);
  for (auto& group : gFx.crowd)
    for (TSoundADV*& o : group) destroy(o);
  for (TSoundADV*& o : gFx.after) destroy(o);
  for (auto& [o, period] : gFx.courseAmbient) destroy(o);
  gFx.courseAmbient.clear();
  // This pointer refers to an object just deleted above, so it must not outlive the loop.
  gFx.lastCrowd = nullptr;
  FreeMenuSoundSets();
  // Clips still queued go too.
  SoundModule& s = Sound();
  std::lock_guard<std::recursive_mutex> hold(s.lock);
  for (TSoundADV* o = s.soundList; o;) {
    // The link is read before the delete, since the object holding it may be gone afterwards.
    TSoundADV* after = o->next;
    if (o->flags & kSoundDeleteWhenDone) delete o;
    o = after;
  }
  s.currentAnnouncerClip = nullptr;
  s.announcerStarted = false;
}

// The match is case-sensitive. Null means an unknown name, or a known one whose object has not
// been made.
TSoundADV* GameSound(const char* sample) {
  for (int i = 0; i < kBefore; ++i)
    if (std::strcmp(kEffectsBefore[i].sample, sample) == 0) return gFx.before[i];
  for (int i = 0; i < kAfter; ++i)
    if (std::strcmp(kEffectsAfter[i].sample, sample) == 0) return gFx.after[i];
  for (int g = 0; g < 5; ++g)
    for (int v = 0; v < 5; ++v)
      if (kCrowd[g][v] && std::strcmp(kCrowd[g][v], sample) == 0) return gFx.crowd[g][v];
  return nullptr;
}

TSoundADV* NextSoundVariant(int group) {
  if (group < 0 || group >= 5) return nullptr;
  int& at = gFx.crowdNext[group];
  TSoundADV* o = gFx.crowd[group][at];
  // The test for 5 comes first and keeps the index inside the row. With three clips the calls give
  // columns 0, 1, 2, then 0; with a single clip, column 1 is null and the cursor returns to 0 each
  // time.
  if (++at == 5 || !gFx.crowd[group][at]) at = 0;
  return o;
}

TSoundADV* LastCrowdSound() { return gFx.lastCrowd; }
void ForgetCrowdSound() { gFx.lastCrowd = nullptr; }

void PlayCrowdGroup(int group) {
  // Cleared before choosing, so a bad group or an empty slot leaves no earlier sound remembered as
  // the last one.
  gFx.lastCrowd = nullptr;
  TSoundADV* o = NextSoundVariant(group);
  if (!o) return;
  o->Play();
  gFx.lastCrowd = o;
}

// ---- the announcer's queue ---------------------------------------------------------------------------------------

void NewAnnouncerClip(const char* clip, const char* folder, uint32_t flags) {
  // Needs both bits of 0x05 in the settings; with either one off, nothing is queued.
  if (!CommentaryOn()) return;
  // The added flag marks the clip for deletion when done; FreeGameSounds uses the same flag to
  // find clips left over.
  TSoundADV* o = new (std::nothrow) TSoundADV(clip, flags | kSoundDeleteWhenDone, folder);
  if (!o) return;
  o->SetVolume(127);
  SoundModule& s = Sound();
  {
    std::lock_guard<std::recursive_mutex> hold(s.lock);
    // The list of names is capped at 4096 by dropping the oldest; this does not touch the chain of
    // clips.
    if (s.queued.size() >= 4096) s.queued.erase(s.queued.begin());
    s.queued.push_back(std::string(folder ? folder : "") + "/" + clip);
  }
  // The first clip becomes the head but is not started here, so a caller can queue several before
  // PlayAnnouncerClip.
  if (!s.currentAnnouncerClip) {
    s.currentAnnouncerClip = o;
    return;
  }
  TSoundADV* last = s.currentAnnouncerClip;
  // Walks to the tail so clips keep their queuing order. The step limit ends the walk even if the
  // links form a loop.
  for (int steps = 0; last->chainNext && steps < 4096; ++steps) last = last->chainNext;
  last->SetNext(o);
}

void PlayAnnouncerClip() {
  SoundModule& s = Sound();
  // The started flag makes further calls do nothing while a chain is under way.
  if (!s.currentAnnouncerClip || s.announcerStarted) return;
  s.announcerStarted = true;
  s.currentAnnouncerClip->Play();
}

int PlayDeferredAnnouncerClip() {
  TSoundADV* clip = Sound().currentAnnouncerClip;
  // Only the head's flag is looked at; a waiting clip further down the chain does not count. The
  // result is 1 either way.
  if (clip && (clip->flags & kSoundWaitForCue)) PlayAnnouncerClip();
  return 1;
}

void SoundEventStub(int, int) {}

void StopAnnouncerClips() {
  if (TSoundADV* clip = Sound().currentAnnouncerClip) clip->StopChain();
}

// ---- clip variants -----------------------------------------------------------------------------------------------

namespace {

// One record per stem and count, so the same stem with another count is tracked apart. Bit i of
// used stands for variant i + 1.
struct TCommentaryVariants {
  char stem[16];
  int32_t count;
  uint32_t used;
};
constexpr size_t kVariantRecords = 2000;
std::vector<TCommentaryVariants> gVariants;
ClipRestrictions gRestrictions;

// Stem and mask (hex), an empty stem ending the list.
const char* const kRestrictedGolfer[] = {
    "AG001", "1", "AG099", "6", "AG103", "3", "AG203", "4", "AG299", "1", "AG3102", "1", "AG3110", "2",
    "AG3140", "2", "AG3200", "1", "AG3202", "3", "AG3210", "2", "AG3302", "1", "AG4100", "1", "AG4110", "3",
    "AG4120", "1", "AG4200", "1", "AG4210", "2", "AG4305", "1", "AG4320", "1", "AG4400", "2", "AG4410", "1",
    "AG5215", "5", "AG5305", "1", "AG5315", "1", "AG5335", "3", "AG5415", "2", "AG5502", "1", "APG1GE", "5",
    "APG1PU", "2", "APGBIRD", "2A", "APGBOGD", "5", "APGLONG", "11", "APGPAR", "80", "AT1KEEP", "20",
    "AT1SHT", "1", "AT3GOT", "29", "AT3LOW", "8", "AT3ONE", "14", "AT4FAI5", "A", "AT4FAIR", "8",
    "AT4P280", "22", "ATSBACK", "1D", "ATSNEW", "6", "ATSTIE", "4", "ATSTOP", "1", "BIRDIEG", "2",
    "BIRDIEP", "1", "BIRDIER", "4", "DORMIE", "1", "DOWNHL", "6", "EAGLERA", "6", "FLUB", "A", "FSHOT2", "2",
    "FSHOT3", "2", "FSHOT4", "1", "FSHOT5", "2", "PAPBACK", "2", "PAPFRON", "8", "PBSHOT2", "2",
    "PBSHOT3", "2", "PBSHOT5", "2", "PCRSBRL", "4", "PCRSBRR", "8", "PCRSWIL", "5", "PCRSWIR", "8",
    "PDRO", "40", "PFRINGR", "2", "PFWSHO2", "1", "PFWSHO3", "2", "PFWSHO4", "6", "PFWSHO5", "2",
    "PFWSHO7", "1", "PFWSHO8", "2", "PFWSHO9", "2", "PGPBRD", "2", "PGPBRDR", "1", "PGPBRR", "1",
    "PGPBRU", "1", "PGPBRUL", "2", "PGPBRUR", "4", "PGPCUP", "1", "PHEDBRE", "3", "PHEDWIN", "2",
    "PICKUP", "1", "PMHALF", "6", "PMHF05", "2", "PMHF20", "5", "PMHF30", "6", "PMLOSE", "5", "PMTIEM", "1",
    "PMTM30", "2", "PMWH05", "1", "PMWH20", "5", "PMWINM", "17", "PMWM05", "6", "PRIP", "1", "PRO2", "2",
    "PROF", "84", "PROLEFT", "4", "PRORIGH", "2", "PROS", "12", "PSSPMAN", "4", "PSSPONE", "1",
    "PTALBRE", "4", "PTALWIN", "C", "PTEABL", "2", "PTEBBIR", "3", "PTEBBOG", "3", "PTEBEAG", "3",
    "PTEBHON", "3", "PTEBOB", "3", "PTEBPAR", "3", "PTEBTRE", "3", "PTEBWAT", "2", "PTEE07", "1",
    "PTEE16", "1", "PTSPTIE", "6", "PTSPTOP", "9", "PWTWIN", "12", "SSCWIN", "1", "SSCWINS", "2", "WATER", "4",
    nullptr};
const char* const kRestrictedLine[] = {"windcal", "1", "windhig", "4", "at3got", "1D", "finrgh", "A", "at3low", "1",
                                       "at4fair", "3", "at4fai5", "B", "out", "4", nullptr};

// Masks of repeated stems are combined, and case is ignored. Bit 0 is variant 1: "APGBIRD" with
// "2A" is binary 101010, which leaves out variants 2, 4 and 6.
uint32_t Excluded(const char* const* list, const char* name) {
  uint32_t mask = 0;
  for (int i = 0; list && list[i] && list[i][0]; i += 2)
    if (strcasecmp(list[i], name) == 0) mask |= static_cast<uint32_t>(std::strtoul(list[i + 1], nullptr, 16));
  return mask;
}

}  // namespace

ClipRestrictions& ClipRestrictionsInForce() { return gRestrictions; }
void ResetClipVariants() { gVariants.clear(); }

// Returns a variant from 1 to count, or 0 when the count is outside 1 to 31 or the restrictions
// leave none.
int PickClipVariant(const char* name, int count) {
  if (count < 1 || count > 31) return 0;
  TCommentaryVariants* record = nullptr;
  for (TCommentaryVariants& r : gVariants)
    if (r.count == count && strcasecmp(r.stem, name) == 0) {
      record = &r;
      break;
    }
  // A full table chooses without repeat tracking.
  if (!record && gVariants.size() < kVariantRecords) {
    TCommentaryVariants r{};
    std::strncpy(r.stem, name, sizeof r.stem - 1);
    r.count = count;
    gVariants.push_back(r);
    record = &gVariants.back();
  }
  uint32_t excluded = 0;
  const ClipRestrictions& r = gRestrictions;
  // Either the plain flag or the callback turns the golfer list on, and both course lists depend
  // on that same condition.
  if (r.golferList || (r.golferListApplies && r.golferListApplies())) {
    excluded |= Excluded(kRestrictedGolfer, name) | Excluded(r.courseStems, name);
    if (r.courseList) excluded |= Excluded(r.courseList(), name);
  }
  if (r.lineList || (r.lineListApplies && r.lineListApplies())) excluded |= Excluded(kRestrictedLine, name);
  const uint32_t full = (1u << count) - 1;
  // Mask bits beyond count are dropped; otherwise the comparison with full could miss that every
  // variant is excluded.
  excluded &= full;
  if (excluded == full) return 0;
  if (record) {
    const uint32_t withUsed = excluded | record->used;
    // Once each permitted variant has been used, the memory is wiped and only the restrictions
    // hold. With count 3, excluded 100 and used 011, the union is 111, so used becomes 0 and
    // variants 1 and 2 are open again.
    if ((withUsed & full) == full)
      record->used = 0;
    else
      excluded = withUsed;
  }
  // Starts at a random variant and steps past excluded ones, wrapping at count. The checks above
  // leave at least one bit clear, so the loop ends. The choice is not even: with count 4 and
  // excluded 0110, starts 1, 2 and 3 all end at variant 4.
  int n = static_cast<int>(SoundRandom31() % static_cast<uint32_t>(count));
  while (excluded & (1u << n)) n = (n + 1) % count;
  if (record) record->used |= 1u << n;
  return n + 1;
}

// The whole buffer, including text already in it, is the name looked up; a null stem uses the
// buffer as it stands.
int AppendClipVariant(const char* stem, int count, std::string& buffer) {
  if (stem) buffer += stem;
  const int n = PickClipVariant(buffer.c_str(), count);
  char digits[8];
  // Counts above 9 give two digits: variant 3 of 12 is "03", of 9 is "3". A result of 0 is still
  // appended, so only the return value tells that no variant was chosen.
  std::snprintf(digits, sizeof digits, count > 9 ? "%02d" : "%d", n);
  buffer += digits;
  return n;
}

// ---- wind and ambience -------------------------------------------------------------------------------------------

void UpdateWindSounds(int windSetting) {
  TSoundADV* wind = GameSound("wind-22s");
  TSoundADV* gust = GameSound("windgust");
  if (!SoundsOn() || !wind || !gust) return;
  struct Row {
    int volMin, volMax, pitchMin, pitchMax, glide, period, gustVolMin, gustVolMax, gustPitchMin, gustPitchMax, gustPeriod;
  };
  // One row per wind setting, 0 to 2. Row 0 has -1 in its gust columns: the gust keeps its earlier
  // ranges and gets the period -1, which StopAmbientSounds also uses.
  static const Row kRows[3] = {{15, 37, 54, 70, 1500, 2300, -1, -1, -1, -1, -1},
                               {20, 64, 54, 80, 1100, 1400, 30, 80, 40, 100, 10000},
                               {45, 95, 54, 110, 500, 400, 50, 120, 50, 127, 5000}};
  if (windSetting < 0 || windSetting > 2) return;
  const Row& r = kRows[windSetting];
  wind->SetVolumeRange(r.volMin, r.volMax);
  wind->SetPitchRange(r.pitchMin, r.pitchMax);
  wind->SetRampTime(r.glide);
  wind->SetVariationPeriod(r.period);
  if (r.gustVolMin >= 0) {
    gust->SetVolumeRange(r.gustVolMin, r.gustVolMax);
    gust->SetPitchRange(r.gustPitchMin, r.gustPitchMax);
  }
  gust->SetVariationPeriod(r.gustPeriod);
}

void StartAmbientSounds(int windSetting) {
  if (!SoundsOn()) return;
  // Ranges and periods are set before the wind loop is played, so it begins with this setting's
  // values.
  UpdateWindSounds(windSetting);
  if (TSoundADV* wind = GameSound("wind-22s")) wind->Play();
  // Course sounds are given their period here but no Play call.
  for (auto& [o, period] : gFx.courseAmbient) o->SetVariationPeriod(period);
}

void StopAmbientSounds() {
  if (!SoundsOn()) return;
  for (const char* name : {"wind-22s", "windgust"})
    if (TSoundADV* o = GameSound(name)) o->SetVariationPeriod(-1), o->Stop();
  for (auto& [o, period] : gFx.courseAmbient) o->SetVariationPeriod(-1), o->Stop();
}

// Takes ownership: FreeGameSounds deletes the object. Null is ignored, and the period is applied
// at the next StartAmbientSounds.
void AddCourseAmbientSound(TSoundADV* sound, int period) {
  if (sound) gFx.courseAmbient.emplace_back(sound, period);
}
