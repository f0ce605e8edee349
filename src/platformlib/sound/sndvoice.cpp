// Voices and voice controls, and the platform layer between a voice and its mixer channel.
#include "platformlib/sound/sndvoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platformlib/core/memclass.h"
#include "platformlib/sound/sndmix.h"
#include "platformlib/core/timer.h"

// While this is null, entering and leaving the audio lock only count the depth.
CRITICAL_SECTION* sndaudiolock = nullptr;
uint32_t serverTicks = 0;
int inServer = 0;
int sndmastervolume = 127;
int voiceCount = 0;
int sndreverblevel = 0;
SndHardware sndhardware{};
void (*sndstreamshutdownhook)() = nullptr;

namespace {

// Counts nested entries of the audio lock. It is changed only after entering and before leaving,
// so the lock itself guards it.
int8_t lockdepth = 0;

// A waiting voice is the leader of a group whose own sound has ended while others of the group go
// on. The server skips it, but its channel stays taken until iSNDfreechan lets it go.
enum : uint8_t { kFree = 0, kPlaying = 1, kWaiting = 2 };
enum : uint8_t { kPlain = 0, kSurround = 1, kSoft3D = 2, kHard3D = 3 };

// A sound may take several channels. The first holds the handle and the settings; the others have
// handle -1 and point back through firstchannel, so loops over sounds test for handle >= 0.
struct Voice {
  // The low five bits are the channel and the rest is a serial number: serial 64 on channel 3
  // gives 67, and 67 & 31 is 3 again.
  int32_t handle;
  uint16_t patchindex;
  uint8_t bank;
  uint8_t timbreclass;
  uint8_t state;
  uint8_t playtype;
  uint8_t priority;
  uint8_t pan;
  int16_t basepitch, finalpitch;
  // The server tick at which the channel was taken or, once it is free, given back. iSNDallocchan
  // uses it to find the oldest.
  uint32_t timestamp;
  // Volumes, fades and envelope levels are 16.16 fixed point, so 127 is held as 8323072 and slow
  // changes keep their fractions between ticks.
  int32_t fadestep, fadetarget, volume;
  int32_t envstep, envlevel, envticks;
  int8_t timbrevolume;
  uint8_t finalvolume;
  uint8_t timbrepan;
  uint8_t bend;
  uint8_t envpoints, envindex;
  uint8_t tag8;
  uint8_t panspread;
  uint8_t effectsend, effectlevel;
  // group 0 means the voice stands alone. Voices that share another number came from one patch,
  // and just one of them has leader set.
  uint8_t leader, group;
  uint8_t tremololength, vibratolength, tremoloindex, vibratoindex;
  int16_t vibratodepth;
  uint16_t bendrange;
  uint8_t firstchannel;
  // The pan as the caller gave it, while pan is the value after the zone's placing. SNDpan
  // compares against this one.
  uint8_t requestpan;
  uint16_t members;  // the first channel's other channels
  const uint8_t* envelope;
  const uint8_t* volumecurve;
  const uint8_t* pancurve;
  const uint8_t* bendcurve;
  const uint8_t* tremolo;
  const uint8_t* vibrato;
};

// What the platform layer must remember of the sample to set volume, pitch and position later,
// when the sample's tags are no longer at hand.
struct PlatformChannel {
  uint16_t rate;
  uint8_t bits, channels, representation, method, panned;
  // Signed because the surround law puts the phase in the sign: equal signs mean in front,
  // opposite signs mean behind.
  int8_t left, right;
  uint16_t azimuth;
  uint32_t length;
};

Voice voices[MIXCHANNELS];
PlatformChannel platform[MIXCHANNELS];
int32_t handleserial = 0;
uint8_t lastgroup = 0;

// The built-in envelope: forever at full level.
const uint8_t kBuiltinEnvelope[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 127};

// The start values are fixed, so a run that makes the same calls in the same order draws the same
// numbers.
uint32_t randomstate[6] = {0xF22D0E56, 0x883126E9, 0xC624DD2F, 0x0702C49C, 0x9E353F7D, 0x6FDF3B64};

inline int32_t be32(const uint8_t* p) { return static_cast<int32_t>(readbeint(p, 4)); }
inline int clampint(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

// A random offset from -amount to just under +amount. With amount 100, a draw of 0 gives -100 and
// a draw of 32767 gives 99. A number is drawn even when amount is 0, so the sequence moves on
// either way.
int32_t spread(int32_t amount) {
  const int64_t a = clampint(amount, 0, 65536);
  return static_cast<int32_t>(((static_cast<int64_t>(iSNDrandom() & 0x7FFF) - 16384) * a) / 16384);
}

// The pan the request asks for, spread and placed around the zone's own pan.
int voicepan(const Voice& v, int pan) {
  // panspread multiplies the distance from the centre: with 2, a pan of 80 becomes 96, and with 0
  // each request lands on 64. The zone's pan then shifts the result, and the clamp keeps the
  // curve's index within 0..127.
  int p = v.panspread == 1 ? pan : v.panspread * (pan - 64) + 64;
  p = clampint(p + v.timbrepan - 64, 0, 127);
  if (v.pancurve) p = clampint(static_cast<int8_t>(v.pancurve[p]), 0, 127);
  return p;
}

void iSNDcalcvoicevol(int channel) {
  Voice& v = voices[channel];
  // volume x timbre volume x envelope level x master / 127^3, the 16.16 values taken whole.
  int64_t n = static_cast<int64_t>(v.volume) * v.timbrevolume;
  // The product needs 64 bits: volume times timbre volume alone can reach about 1.06 thousand
  // million before the envelope level multiplies it. This division removes one 16.16 scale and the
  // next removes the other. With volume 64 and the other factors at 127, the level comes out as
  // 64.
  n = n * v.envlevel / 65536;
  n = n * sndmastervolume / 65536;
  const int64_t level = n / 2048383;
  int vol = clampint(static_cast<int>(level), 0, 127);
  // Tremolo scales the level by its table value over 127, and a negative entry silences it. The
  // curve comes last and is indexed by the clamped result, so it needs 128 entries.
  if (v.tremolo) vol = clampint(static_cast<int8_t>(v.tremolo[v.tremoloindex]) * vol / 127, 0, 127);
  if (v.volumecurve) vol = clampint(v.volumecurve[vol], 0, 127);
  v.finalvolume = static_cast<uint8_t>(vol);
}

void iSNDcalcvoicepitch(int channel) {
  Voice& v = voices[channel];
  int p = v.basepitch;
  // bendrange is in cents and 64 is the bend's rest position. With a range of 200, bend 0 gives
  // -200 and bend 127 gives 63 * 200 / 64, or 196.
  if (v.bendrange) {
    const int b = (v.bendcurve ? v.bendcurve[v.bend & 127] : v.bend) - 64;
    p += (b * v.bendrange) >> 6;
  }
  if (v.vibrato) p += ((v.vibrato[v.vibratoindex] - 64) * v.vibratodepth) / 64;
  // The limit matches the 13 bits that iSNDcentstoratio can turn into a ratio.
  v.finalpitch = static_cast<int16_t>(clampint(p, -8191, 8191));
}

// ---- the platform layer ------------------------------------------------------------------------------------------

void surroundlaw(int channel, int azimuth, int volume) {
  // The law depends on the left and right volumes stored by the last call, since their signs carry
  // the phase. The positions are 1 front left, 2 front right, 3 behind right and 4 behind left.
  PlatformChannel& c = platform[channel];
  int L, R;
  pantovolumes(static_cast<uint16_t>(azimuth), volume, &L, &R);
  const int l = c.left, r = c.right;
  int previous;
  if (l >= 0 && r >= 0)
    previous = r <= l ? 1 : 2;
  else if (l < 0 && r < 0)
    previous = r <= l ? 2 : 1;
  else
    previous = std::abs(l) > std::abs(r) ? 4 : 3;
  // The rear half of the circle is 0x4000 to 0xBFFF. A pan turned into an azimuth lies between
  // -16384 and 16128, so a panned sound stays in front.
  const bool behind = azimuth >= 0x4000 && azimuth < 0xC000;
  const int next = behind ? (L < R ? 3 : 4) : (L < R ? 2 : 1);
  // Each side first keeps the sign it had, so a move within the same half does not flip the phase
  // of a sounding channel.
  if (l < 0) L = -L;
  if (r < 0) R = -R;
  // Crossing between front and rear flips just one side. From 40 and 100 in front to 30 and 90
  // behind, previous is 2 and next is 3, so the result is -30 and 90. Coming back flips the left
  // again.
  if (behind && (previous == 1 || previous == 2)) {
    if (next == 3 && previous == 2)
      L = -L;
    else
      R = -R;
  } else if (!behind && (previous == 3 || previous == 4)) {
    if (next == 2 && previous == 3)
      L = -L;
    else
      R = -R;
  }
  c.left = static_cast<int8_t>(L);
  c.right = static_cast<int8_t>(R);
}

// Left and right volumes of a software channel for a volume and a pan.
void softwarevolumes(int channel, int volume, int pan) {
  // method, panned and azimuth must already be set in the platform record. The result is left
  // there too, for the caller to hand to the mixer.
  PlatformChannel& c = platform[channel];
  int l, r;
  if (c.method == kSurround) {
    surroundlaw(channel, c.panned ? (pan - 64) * 256 : c.azimuth, volume);
    return;
  }
  if (c.panned) {
    iSNDpanvolumes(pan, volume, &l, &r);
  } else {
    pantovolumes(c.azimuth, volume, &l, &r);
  }
  c.left = static_cast<int8_t>(l);
  c.right = static_cast<int8_t>(r);
}

// A channel's volume and pan reach the mixer through the pan, azimuth or surround law, or the module's voice.
int setvolumepan(const char* function, const char* unsupported, int channel, int volume, int pan) {
  // A module's voice is given the volume only. For software channels the pair of left and right is
  // worked out anew, which is why iSNDvol passes the stored pan and iSNDpan the stored volume.
  const int method = platform[channel].method;
  if (method == kHard3D) {
    if (sndhardware.vol) sndhardware.vol(channel, volume);
    return 0;
  }
  if (method > kHard3D) return sndfail(-7, function, "%s", unsupported);
  softwarevolumes(channel, volume, pan);
  iSNDmixsetvolume(channel, platform[channel].left, platform[channel].right);
  return 0;
}

int iSNDvol(int channel, int volume) {
  return setvolumepan("iSNDvol", "iSNDvol - UNSUPPORTED 3D PLAYBACK METHOD.\n", channel, volume,
                      voices[channel].pan);
}

int iSNDpan(int channel, int pan) {
  return setvolumepan("iSNDpan", "iSNDpan - UNSUPPORTED 3D PLAYBACK METHOD.\n", channel,
                      voices[channel].finalvolume, pan);
}

// The module takes a playing rate in samples per second, while the mixer takes a 16.16 step
// relative to its output rate.
int iSNDplatformdetune(int channel, int cents) {
  const int method = platform[channel].method;
  if (method == kHard3D) {
    if (sndhardware.rate)
      sndhardware.rate(channel, static_cast<int>(std::lround(platform[channel].rate * iSNDcentstoratio(cents))));
    return 0;
  }
  if (method > kHard3D)
    return sndfail(-7, "iSNDplatformdetune", "iSNDpitchbend - UNSUPPORTED 3D PLAYBACK METHOD.\n");
  return iSNDmixsetstep(channel, iSNDcalcrate(platform[channel].rate, mixoutputrate(), cents));
}

// The mixer channel's play position; only software voices have one.
int iSNDframe(int channel) {
  const int method = platform[channel].method;
  if (method != kPlain && method != kSurround)
    return sndfail(-7, "iSNDframe", "iSNDframe - CAN'T REPORT FRAME ON THIS TYPE OF BUFFER.\n");
  return iSNDmixposition(channel);
}

int iSNDplatformplay(const PatchRecord& record, uint8_t* sampleblock, int playtype, int channel, int pan, int volume,
                 int pitch, int effectsend, uint16_t azimuth, int16_t elevation, bool panned) {
  SampleValues s;
  if (!readsampletags(sampleblock, record.patch + record.bytes, &s) || !s.dataslot)
    return sndfail(-7, "iSNDplatformplay", "iSNDplatformplay - UNSUPPORTED SAMPLE FORMAT.\n");
  PlatformChannel& c = platform[channel];
  // Written before the checks because the code below reads it. The zeros for left and right give
  // the surround law a fresh start with both signs positive.
  c = PlatformChannel{static_cast<uint16_t>(clampint(s.rate, 1, 65535)), static_cast<uint8_t>(s.bits),
                      static_cast<uint8_t>(s.channels), static_cast<uint8_t>(s.representation),
                      static_cast<uint8_t>(s.method), static_cast<uint8_t>(panned ? 1 : 0), 0, 0, azimuth,
                      static_cast<uint32_t>(std::max(s.length, 0))};
  if ((s.bits != 8 && s.bits != 16) || (s.channels != 1 && s.channels != 2))
    return sndfail(-7, "iSNDplatformplay", "iSNDplatformplay - UNSUPPORTED SAMPLE FORMAT.\n");
  if (c.method == kHard3D) {
    const uint32_t buffer = s.hwslot ? static_cast<uint32_t>(readbeint(s.hwslot, 4)) : 0;
    // One pan step is 256 azimuth units, so pan 64 is straight ahead and pan 96 becomes 0x2000. A
    // panned sound has no elevation.
    const uint16_t az = panned ? static_cast<uint16_t>((pan - 64) * 256) : azimuth;
    const int r = buffer && sndhardware.play3d
                      ? sndhardware.play3d(buffer, channel, s.loopend > 0 ? 1 : 0,
                                           static_cast<int>(std::lround(c.rate * iSNDcentstoratio(pitch))), volume, az,
                                           panned ? 0 : elevation)
                      : -1;
    if (r >= 0) return 0;
    c.method = kPlain;  // the module could not: play it in software
  }
  if (c.method == kSurround && s.channels != 1)
    return sndfail(-7, "iSNDplatformplay", "iSNDplatformplay - DOLBY PRO-LOGIC SOUNDS MUST BE MONO.\n");
  // Method 3 has either returned or become plain by now, so this refuses only values above 3.
  // Method 2 plays in software by the azimuth or pan law.
  if (c.method > kSoft3D)
    return sndfail(-7, "iSNDplatformplay", "iSNDplatformplay - UNSUPPORTED 3D PLAYBACK METHOD.\n");
  softwarevolumes(channel, volume, pan);
  const int format = s.bits == 8 ? (s.channels == 1 ? SNDFMT_M8 : SNDFMT_S8) : (s.channels == 1 ? SNDFMT_M16 : SNDFMT_S16);
  size_t bytes = 0;
  const uint8_t* data = sndsampledata(record, s, &bytes);
  // Loop points below -1 are brought up to -1, the value also passed for a sound without a loop.
  int32_t length = s.length, loopstart = s.loopstart < -1 ? -1 : s.loopstart, loopend = s.loopend < -1 ? -1 : s.loopend;
  // For play type 2 the mixer gets neither the length nor the loop from the tags.
  if (playtype == 2) length = 0, loopstart = loopend = -1;
  return iSNDmixstart(channel, format, s.compression, playtype, data, bytes, length, loopstart, loopend, c.left,
                      c.right, iSNDcalcrate(c.rate, mixoutputrate(), pitch), s.quality, effectsend);
}

int iSNDstop(int channel) {
  const int method = platform[channel].method;
  if (method == kHard3D) {
    if (sndhardware.stopbuf) sndhardware.stopbuf(channel);
    if (voices[channel].state != kFree) iSNDfreechan(channel);
    return 0;
  }
  if (method > kHard3D) return sndfail(-7, "iSNDstop", "iSNDstop - UNSUPPORTED 3D PLAYBACK METHOD.\n");
  // The voice is freed here only when the mixer reports failure. Otherwise its state is left to
  // the mixer's side, so callers must not assume the channel is free on return; iSNDallocchan
  // checks.
  if (iSNDmixstop(channel) < 0 && voices[channel].state != kFree) iSNDfreechan(channel);
  return 0;
}

// Every playing voice of the handle's group, or the handle's own voice.
template <typename Act>
void eachofgroup(int channel, Act act) {
  // Waiting leaders are reached too, as only free channels are passed over. Channels with handle
  // -1 are skipped, since they belong to a sound whose first channel is visited.
  const uint8_t group = voices[channel].group;
  if (group == 0) {
    act(channel);
    return;
  }
  for (int c = 0; c < MIXCHANNELS; ++c)
    if (voices[c].group == group && voices[c].state != kFree && voices[c].handle >= 0) act(c);
}

int stopvoice(int channel) {
  eachofgroup(channel, [](int c) { iSNDstop(c); });
  return 0;
}

int iSNDtimeremaining(int channel) {
  const PlatformChannel& c = platform[channel];
  if (c.method != kPlain && c.method != kSurround)
    return sndfail(-7, "iSNDtimeremaining", "iSNDtimeremaining - CAN'T REPORT TIME ON THIS TYPE OF BUFFER.\n");
  // Packet voices are set up with length 0, so they end here with -7.
  if (c.length == 0) return -7;
  const int position = iSNDframe(channel);
  if (position < 0) return position;
  const int64_t left = static_cast<int64_t>(c.length) - position;
  if (left < 0) return static_cast<int>(std::max<int64_t>(left, INT32_MIN));
  // Time is in hundredths of a second at the sample's own rate: 44100 frames left at 22050 give
  // 200. The rate was clamped to at least 1 when the voice started.
  const int64_t t = 100 * left / c.rate;
  const int p = voices[channel].finalpitch;
  // Pitch is taken as linear between octaves, an approximation that is exact an octave up or down:
  // 200 becomes 100 at +1200 cents and 400 at -1200.
  return static_cast<int>(p >= 0 ? 1200 * t / (1200 + p) : t * (1200 - p) / 1200);
}

// Checks `initialised` and the handle under the lock; -1 for "not initialised" so callers map their code.
template <typename Act>
int control(const char* function, int handle, int notinitialised, Act act) {
  // The caller's own code is returned when the library is not initialised. The handle is looked up
  // inside the lock so that the channel cannot be freed or reused between the lookup and act. A
  // stale handle gives -8.
  if (!sndinitialised) return notinitialised;
  iSNDenteraudio(function);
  const int channel = iSNDresolvehandle(handle);
  const int r = channel < 0 ? -8 : act(channel);
  iSNDleaveaudio();
  return r;
}

}  // namespace

// ---- the lock -------------------------------------------------------------------------------------------------------

void iSNDenteraudio(const char* function) {
  // Refused to the drawing (main) thread while it holds the display surface; another thread (a voice message's
  // player) calling meanwhile does not hold it, and ending the program under it would lose the round.
  if (!inServer && isthread(nullptr) && surfacelockedhook && surfacelockedhook())
    sndfail(0, function, "SND... - DO NOT MAKE CALLS TO THE AUDIO LIBRARY WHILE DIRECTDRAW SURFACES ARE LOCKED.\n");
  // The depth is raised only once the lock is held, so two threads never change it together.
  if (sndaudiolock) entercritical(sndaudiolock);
  ++lockdepth;
}

void iSNDleaveaudio() {
  --lockdepth;
  if (sndaudiolock) leavecritical(sndaudiolock);
}

// A critical section must be left as often as its owner entered it, so this has to run on the
// thread that holds the lock.
void iSNDreleaseaudiofully() {
  while (lockdepth > 0) iSNDleaveaudio();
}

// ---- random numbers, pitch and rate ------------------------------------------------------------------------------

uint32_t iSNDrandom() {
  // Five additions run through the state, each using the word just updated and the carry of the
  // sum before. The last word is then counted up by one, which keeps the state changing even when
  // the sums would not. Callers in this file draw while holding the audio lock.
  uint32_t* s = randomstate;
  uint64_t sum = uint64_t{s[4]} + s[5];
  s[4] = static_cast<uint32_t>(sum);
  sum = uint64_t{s[3]} + s[4] + (sum >> 32);
  s[3] = static_cast<uint32_t>(sum);
  sum = uint64_t{s[2]} + s[3] + (sum >> 32);
  s[2] = static_cast<uint32_t>(sum);
  sum = uint64_t{s[1]} + s[2] + (sum >> 32);
  s[1] = static_cast<uint32_t>(sum);
  sum = uint64_t{s[0]} + s[1] + (sum >> 32);
  uint32_t t = static_cast<uint32_t>(sum);
  // s5 + 1, the carry rippling up through s4 .. s1 and into t.
  uint64_t carry = 1;
  for (int i = 5; i >= 1 && carry; --i) {
    const uint64_t v = uint64_t{s[i]} + carry;
    s[i] = static_cast<uint32_t>(v);
    carry = v >> 32;
  }
  // A carry is left here only if all five lower words wrapped round to zero.
  t += static_cast<uint32_t>(carry);
  s[0] = t;
  return t;
}

// Factor i is the ratio for 2^i cents, and the bits of the amount choose which to multiply. 1200
// is 1024 + 128 + 32 + 16, and those four factors give about 2, an octave. Negative amounts divide
// instead.
double iSNDcentstoratio(int cents) {
  static const double kFactors[13] = {1.000578, 1.001156, 1.002313, 1.004632, 1.009285, 1.018656, 1.037660,
                                      1.076738, 1.159364, 1.344124, 1.806670, 3.264058, 10.654074};
  // Cents beyond the table's reach are held at its ends.
  const int magnitude = std::min(std::abs(cents), 8191);
  double ratio = 1.0;
  for (int i = 0; i < 13; ++i)
    if (magnitude & (1 << i)) ratio = cents < 0 ? ratio / kFactors[i] : ratio * kFactors[i];
  return ratio;
}

// The 16.16 number of sample frames per output frame: 11025 played into 22050 at 0 cents gives
// 0x8000. The cap keeps the step positive if it is read as signed, and without an output rate the
// step is 1.0.
uint32_t iSNDcalcrate(int samplerate, int outputrate, int cents) {
  if (outputrate <= 0) return 0x10000;
  const double step = iSNDcentstoratio(cents) * samplerate / outputrate * 65536.0;
  return static_cast<uint32_t>(std::min(std::llround(step), 0x7FFFFFFFLL));
}

void iSNDpanvolumes(int pan, int volume, int* left, int* right) {
  *left = *right = volume;
  // The near side stays at full volume and only the far side drops, so the centre has both at
  // full. With volume 100, pan 32 gives 100 and 50, and pan 127 gives 0 and 100.
  if (pan < 64)
    *right = (pan * volume) >> 6;
  else if (pan > 64)
    *left = ((127 - pan) * volume) >> 6;
}

// ---- channels and handles ------------------------------------------------------------------------------------------

void iSNDresetvoices() {
  for (int c = 0; c < MIXCHANNELS; ++c) {
    voices[c] = Voice{};
    // A handle of -1 can match no handle a caller passes, because negative ones are refused first.
    voices[c].handle = -1;
    platform[c] = PlatformChannel{};
  }
  handleserial = 0;
  lastgroup = 0;
}

int iSNDresolvehandle(int handle) {
  if (handle < 0) return -8;
  const int channel = handle & 31;
  // Five bits can name a channel beyond the arrays, so this test must come before the lookup.
  // Comparing the whole handle afterwards refuses one whose channel has since gone to another
  // sound.
  if (channel >= MIXCHANNELS) return -8;
  if (voices[channel].state == kFree || voices[channel].handle != handle) return -8;
  return channel;
}

// Takes count channels from those allowed by mask and returns the first, or -9. The caller must
// hold the audio lock, as voices are stopped and rewritten here.
int iSNDallocchan(int mask, int count, int priority) {
  // Steps of 32 leave the low five bits clear for the channel number.
  handleserial += 32;
  if (handleserial < 0) handleserial = 0;
  const int limit = voiceCount > 0 ? std::min(voiceCount, MIXCHANNELS) : MIXCHANNELS;
  count = clampint(count, 1, MIXCHANNELS);
  int chosen[MIXCHANNELS] = {};
  int found = 0;
  auto taken = [&](int c) { return std::find(chosen, chosen + found, c) != chosen + found; };
  while (found < count) {
    int best = -1;
    // Among free channels the one given back longest ago is taken first.
    for (int c = 0; c < limit; ++c)
      if ((mask >> c) & 1 && voices[c].state == kFree && !taken(c) &&
          (best < 0 || voices[c].timestamp < voices[best].timestamp))
        best = c;
    if (best < 0) break;
    chosen[found++] = best;
  }
  while (found < count) {
    int best = -1;
    // With no free channel left, playing ones are taken over, lowest priority first and the oldest
    // among equals. A priority of 102 or more protects a voice from this.
    for (int c = 0; c < limit; ++c) {
      if (!((mask >> c) & 1) || taken(c) || voices[c].priority >= 102) continue;
      if (best < 0 || voices[c].priority < voices[best].priority ||
          (voices[c].priority == voices[best].priority && voices[c].timestamp < voices[best].timestamp))
        best = c;
    }
    if (best < 0) break;
    chosen[found++] = best;
  }
  if (found < count) return -9;
  for (int i = 0; i < count; ++i) {
    const int c = chosen[i];
    // The channel may have become free in an earlier turn, when two chosen channels belonged to
    // one sound.
    if (voices[c].state != kFree) {
      // An extra channel has no handle of its own, so the stop goes to the first channel of its
      // sound.
      const int owner = voices[c].handle >= 0 ? c : voices[c].firstchannel;
      stopvoice(owner);
      // A stop need not free the channel at once. In that case the channels already claimed in
      // this call are given back and the request fails.
      if (voices[c].state != kFree) {
        for (int j = 0; j < i; ++j) voices[chosen[j]].state = kFree;
        return -9;
      }
    }
    voices[c] = Voice{};
    voices[c].state = kPlaying;
    voices[c].timestamp = serverTicks;
    voices[c].priority = static_cast<uint8_t>(priority);
    voices[c].handle = -1;
    voices[c].firstchannel = static_cast<uint8_t>(chosen[0]);
  }
  // Only the first channel gets a handle. The bits in members let iSNDfreechan return the others
  // along with it.
  voices[chosen[0]].handle = handleserial | chosen[0];
  for (int i = 1; i < count; ++i) voices[chosen[0]].members |= static_cast<uint16_t>(1u << chosen[i]);
  return chosen[0];
}

void iSNDfreechan(int channel) {
  if (channel < 0 || channel >= MIXCHANNELS) return;
  Voice& v = voices[channel];
  auto release = [](int c) {
    Voice& x = voices[c];
    // Channels taken with it are given back with it.
    for (int m = 0; m < MIXCHANNELS; ++m)
      if ((x.members >> m) & 1) voices[m].state = kFree, voices[m].timestamp = serverTicks;
    x.members = 0;
    x.state = kFree;
    x.timestamp = serverTicks;
  };
  // A voice outside a group is simply released, while freeing it twice is reported.
  if (v.group == 0) {
    if (v.state == kFree) {
      sndfail(0, "iSNDfreechan", "iSNDfreechan - CHANNEL %i ALREADY FREE.\n", channel);
      return;
    }
    release(channel);
    return;
  }
  int inuse = 0, leader = -1;
  for (int c = 0; c < MIXCHANNELS; ++c) {
    if (voices[c].group != v.group || voices[c].state == kFree || voices[c].handle < 0) continue;
    ++inuse;
    if (voices[c].leader) leader = c;
  }
  // Take a group of A, B and leader L. If L ends first it waits; A is then released alone; when B
  // ends, two are in use and L is waiting, so both go. Without this step L would hold its channel
  // for good.
  if (inuse == 2 && leader >= 0 && leader != channel && voices[leader].state == kWaiting) {
    release(channel);
    release(leader);
  } else if (channel == leader && v.state == kPlaying && inuse > 1) {
    v.state = kWaiting;
  } else {
    release(channel);
  }
}

// ---- playing -----------------------------------------------------------------------------------------------------------

int SNDplaysetdef(SNDPLAYOPTS* o) {
  if (!o) return sndfail(-8, "SNDplaysetdef", "SNDplaysetdef - POINTER PASSED WAS NULL.\n");
  *o = SNDPLAYOPTS{-1, -1, 60, 127, 64, 127, 64, 127, 0, 0, 0};
  return 0;
}

namespace {

int checkplayopts(const SNDPLAYOPTS* o) {
  const char* f = "iSNDcheckplayopts";
  // The cast turns byte values 128..255 negative, so one comparison covers the range.
  if (static_cast<int8_t>(o->key) < 0)
    return sndfail(-8, f, "iSNDcheckplayopts - KEYNUM OF %i OUT OF RANGE 0..127.\n", o->key);
  if (static_cast<int8_t>(o->velocity) < 0)
    return sndfail(-8, f, "iSNDcheckplayopts - VELOCITY OF %i OUT OF RANGE 0..127.\n", o->velocity);
  if (static_cast<int8_t>(o->volume) < 0)
    return sndfail(-8, f, "iSNDcheckplayopts - VOL OF %i OUT OF RANGE 0..127.\n", o->volume);
  if (static_cast<int8_t>(o->bend) < 0)
    return sndfail(-8, f, "iSNDcheckplayopts - BEND OF %i OUT OF RANGE 0..127.\n", o->bend);
  if (static_cast<int8_t>(o->fxlevel0) < 0)
    return sndfail(-8, f, "iSNDcheckplayopts - FXLEVEL0 OF %i OUT OF RANGE 0..127.\n", o->fxlevel0);
  // A positioned sound is not placed by its pan, so its elevation is checked instead.
  if (o->is3d) {
    if (o->elevation < -16384 || o->elevation > 16383)
      return sndfail(-8, f, "iSNDcheckplayopts - ELEVATION OF %i OUT OF RANGE -16384..16383.\n", o->elevation);
  } else if (static_cast<int8_t>(o->pan) < 0) {
    return sndfail(-8, f, "iSNDcheckplayopts - PAN OF %i OUT OF RANGE 0..127.\n", o->pan);
  }
  return 0;
}

// Starts one zone: takes the channels, turns the zone's values and the request into a Voice, then
// hands it to the platform layer. The audio lock must already be held. Returns the new handle or a
// negative code.
int iSNDplaytaggedtimbre(const PatchRecord& record, const ZoneValues& z, int key, int velocity, int detune,
                     const SNDPLAYOPTS* o) {
  const char* f = "iSNDplaytaggedtimbre";
  if (static_cast<int8_t>(o->volume) < 0)
    return sndfail(-8, f, "iSNDplaytaggedtimbre - VOLUME OF %i OUT OF RANGE.\n", o->volume);
  if (static_cast<int8_t>(o->pan) < 0 && !o->is3d)
    return sndfail(-8, f, "iSNDplaytaggedtimbre - PAN OF %i OUT OF RANGE.\n", o->pan);
  if (static_cast<int8_t>(o->fxlevel0) < 0)
    return sndfail(-8, f, "iSNDplaytaggedpatch - FXLEVEL0 OF %i OUT OF RANGE.\n", o->fxlevel0);
  if (static_cast<int8_t>(o->bend) < 0)
    return sndfail(-8, f, "iSNDplaytaggedpatch - PITCH BEND OF %i OUT OF RANGE.\n", o->bend);
  const int channel = iSNDallocchan(z.value[5], clampint(z.value[11], 1, MIXCHANNELS), clampint(z.value[6], 0, 255));
  if (channel < 0) return channel;
  Voice& v = voices[channel];
  // A table's place is given as an offset from the address of its own tag. An offset of 0 or a
  // missing address means the zone has no such table.
  auto table = [&](int tag) -> const uint8_t* { return z.value[tag] && z.addr[tag] ? z.addr[tag] + z.value[tag] : nullptr; };
  v.patchindex = static_cast<uint16_t>(o->patch);
  v.bank = static_cast<uint8_t>(o->bank);
  v.timbreclass = static_cast<uint8_t>(z.value[27]);
  v.playtype = static_cast<uint8_t>(z.value[0]);
  v.tag8 = static_cast<uint8_t>(z.value[8]);
  v.volume = o->volume * 65536;
  // Velocity scales the zone's volume once, at the start: 100 at velocity 64 is stored as 50.
  v.timbrevolume = static_cast<int8_t>(clampint(z.value[14] + spread(z.value[15]), -128, 127) * velocity / 127);
  v.timbrepan = static_cast<uint8_t>(clampint(z.value[12] + spread(z.value[13]), 0, 127));
  v.bend = o->bend;
  v.bendrange = static_cast<uint16_t>(clampint(z.value[10], 0, 127) * 100);
  // Each key away from the zone's base key is 100 cents, so key 72 over a base of 60 adds 1200.
  v.basepitch = static_cast<int16_t>(clampint(z.value[16] + (key - z.value[7]) * 100 + spread(z.value[17]) + detune,
                                              -8191, 8191));
  v.panspread = static_cast<uint8_t>(z.value[37]);
  v.effectsend = static_cast<uint8_t>(z.value[19]);
  v.effectlevel = o->fxlevel0;
  v.volumecurve = table(18);
  v.pancurve = table(21);
  v.bendcurve = table(23);
  v.envelope = table(25) ? table(25) : kBuiltinEnvelope;
  v.envpoints = static_cast<uint8_t>(table(25) ? z.value[9] : 1);
  v.tremolo = table(29);
  v.tremololength = static_cast<uint8_t>(z.value[30]);
  // A random starting place keeps voices begun together from swinging in step.
  if (v.tremolo && z.value[31] && v.tremololength) v.tremoloindex = static_cast<uint8_t>(iSNDrandom() % v.tremololength);
  v.vibrato = table(32);
  v.vibratolength = static_cast<uint8_t>(z.value[33]);
  if (v.vibrato && z.value[35] && v.vibratolength) v.vibratoindex = static_cast<uint8_t>(iSNDrandom() % v.vibratolength);
  v.vibratodepth = static_cast<int16_t>(clampint(z.value[34], -32768, 32767));
  // The envelope starts at its start level, heading for its first point.
  v.envlevel = clampint(z.value[28], 0, 127) * 65536;
  v.envindex = 0;
  // An envelope point is eight bytes, a duration in ticks and a level, both big-endian. A negative
  // duration holds for as good as forever, and 0 becomes 1 so that the division below has a
  // divisor.
  const int32_t duration = be32(v.envelope);
  v.envticks = duration < 0 ? 0x7FFFFFFF : std::max(duration, 1);
  // The step is the 16.16 change per tick: from 0 to 127 in 100 ticks it is 8323072 / 100, or
  // 83230.
  v.envstep = static_cast<int32_t>((static_cast<int64_t>(clampint(be32(v.envelope + 4), 0, 127)) * 65536 - v.envlevel) /
                                   v.envticks);
  v.requestpan = o->pan;
  // voicepan reads panspread, timbrepan and the pan curve, and the two calculations after it read
  // the bend, table and envelope fields, so these calls must follow the assignments above.
  v.pan = static_cast<uint8_t>(voicepan(v, o->pan));
  iSNDcalcvoicepitch(channel);
  iSNDcalcvoicevol(channel);
  // 16129 is 127 squared: with both the zone's and the request's level at 127, the send equals
  // sndreverblevel.
  const int send = v.effectsend * o->fxlevel0 * sndreverblevel / 16129;
  const int r = iSNDplatformplay(record, z.sampleblock, v.playtype, channel, v.pan, v.finalvolume, v.finalpitch, send,
                             o->azimuth, o->elevation, o->is3d == 0);
  if (r < 0) {
    iSNDfreechan(channel);  // never reached the mixer: nothing to fade
    return r;
  }
  return v.handle;
}

}  // namespace

// Starts a voice that has no sample data yet: the mixer gets a null pointer and length 0. No lock
// is taken here, so the caller has to hold it while the shared voices change.
int iSNDstartpacketvoice(const uint8_t zone[12], const SampleValues& s, const SNDPLAYOPTS* o, int32_t* voiceslot) {
  if (checkplayopts(o) < 0) return -8;
  // PCM, compression 7 (packets of whole blocks) or compression 9 (packets of whole frames).
  if (s.representation < 0 || s.representation > 4 || s.representation == 1)
    return sndfail(-15, "iSNDplatformpacketplay", "iSNDplatformpacketplay - UNSUPPORTED SAMPLE REPRESENTATION.\n");
  if ((s.bits != 8 && s.bits != 16) || (s.channels != 1 && s.channels != 2))
    return sndfail(-7, "iSNDplatformpacketplay", "iSNDplatformpacketplay - UNSUPPORTED SAMPLE FORMAT.\n");
  // The mask is stored low byte first. The top byte is widened to unsigned before the shift so
  // that its high bit does not overflow an int.
  const int mask = static_cast<int>(zone[0] | (zone[1] << 8) | (zone[2] << 16) | (uint32_t{zone[3]} << 24));
  const int channel = iSNDallocchan(mask, 1, zone[6]);
  if (channel < 0) return channel;
  Voice& v = voices[channel];
  v.basepitch = static_cast<int16_t>(clampint(static_cast<int16_t>(zone[4] | (zone[5] << 8)), -8191, 8191));
  v.timbrevolume = static_cast<int8_t>(zone[7]);
  v.timbrepan = zone[8];
  v.effectsend = zone[9];
  v.bendrange = static_cast<uint16_t>(zone[10] * 100);
  v.volume = o->volume * 65536;
  v.bend = o->bend;
  v.effectlevel = o->fxlevel0;
  v.panspread = 1;
  v.requestpan = o->pan;
  v.envelope = kBuiltinEnvelope;
  v.envpoints = 1;
  // The built-in envelope is entered at its full level with a step of 0, so the server does not
  // change the volume on its account.
  v.envlevel = 127 * 65536;
  v.envticks = 0x7FFFFFFF;
  // Type 0 also keeps iSNDstopbankvoices away from this voice, which belongs to no bank.
  v.playtype = 0;
  v.pan = static_cast<uint8_t>(voicepan(v, o->pan));
  iSNDcalcvoicepitch(channel);
  iSNDcalcvoicevol(channel);
  PlatformChannel& c = platform[channel];
  c = PlatformChannel{static_cast<uint16_t>(clampint(s.rate, 1, 65535)), static_cast<uint8_t>(s.bits),
                      static_cast<uint8_t>(s.channels), static_cast<uint8_t>(s.representation), kPlain, 1, 0, 0, 0, 0};
  // Needs the platform record just written and fills in its left and right for the mixer.
  softwarevolumes(channel, v.finalvolume, v.pan);
  *voiceslot = v.handle;
  const int format = s.bits == 8 ? (s.channels == 1 ? SNDFMT_M8 : SNDFMT_S8) : (s.channels == 1 ? SNDFMT_M16 : SNDFMT_S16);
  const int send = v.effectsend * o->fxlevel0 * sndreverblevel / 16129;
  const int compression = s.representation == 3 ? 7 : s.representation == 4 ? 9 : 0;
  // The caller's slot already holds the handle when the mixer starts. If the start fails, the slot
  // keeps a handle that no longer resolves, so the return value must be checked.
  const int r = iSNDmixstart(channel, format, compression, 0, nullptr, 0, 0, -1, -1, c.left, c.right,
                             iSNDcalcrate(c.rate, mixoutputrate(), v.finalpitch), s.quality, send);
  if (r < 0) {
    iSNDfreechan(channel);
    return r;
  }
  return v.handle;
}

// Walks the patch's tags, collecting values into zone until a zone ends, and starts each zone
// whose key and velocity ranges fit. The lock is held throughout, so the server cannot see a
// half-built group if it runs under the same lock.
int iSNDplaytaggedpatch(const PatchRecord& record, const SNDPLAYOPTS* o) {
  if (!record.patch) return -8;
  if (static_cast<int8_t>(o->velocity) < 0)
    return sndfail(-8, "iSNDplaytaggedpatch", "iSNDplaytaggedpatch - VELOCITY OF %i OUT OF RANGE.\n", o->velocity);
  if (static_cast<int8_t>(o->key) < 0)
    return sndfail(-8, "iSNDplaytaggedpatch", "iSNDplaytaggedpatch - KEYNUM OF %i OUT OF RANGE.\n", o->key);
  ZoneValues zone;
  zonedefaults(&zone, true);
  iSNDenteraudio("iSNDplaytaggedpatch");
  // A new group number: the next after the last, skipping 0 and numbers still in use.
  uint8_t group = lastgroup;
  for (int tries = 0; tries < 256; ++tries) {
    if (++group == 0) continue;
    bool used = false;
    for (const Voice& v : voices) used |= v.state != kFree && v.group == group;
    if (!used) break;
  }
  lastgroup = group;

  int handles[MIXCHANNELS];
  int started = 0, result = -9, detune = 0;
  // A flag in the fourth byte tells whether the tags begin after 8 bytes or after 4.
  uint8_t* cursor = record.patch + ((record.patch[3] & 2) ? 8 : 4);
  uint8_t* end = record.patch + record.bytes;
  bool open = false;
  // Returns false only when a start failed. A zone that does not fit the key or velocity, has no
  // sample, or comes after the handle array is full is passed over as a success.
  auto playzone = [&]() {
    if (o->velocity < zone.value[1] || o->velocity > zone.value[2] || o->key < zone.value[3] || o->key > zone.value[4] ||
        !zone.sampleblock)
      return true;
    if (started == MIXCHANNELS) return true;
    const int h = iSNDplaytaggedtimbre(record, zone, o->key, o->velocity, detune, o);
    if (h < 0) {
      result = h;
      return false;
    }
    handles[started++] = h;
    return true;
  };
  bool failed = false;
  for (;;) {
    const TagItem item = iSNDnexttag(&cursor, end);
    if (item.kind == TagKind::End || item.kind == TagKind::Broken) {
      // The last zone may stop at the end of the patch without a closing tag. If the tags are
      // broken, the open zone is dropped but zones already started play on.
      if (open && item.kind == TagKind::End) failed = !playzone();
      break;
    }
    if (item.kind == TagKind::SampleBlock) {
      zone.sampleblock = cursor;
      open = true;
    } else if (item.kind == TagKind::ZoneEnd) {
      if (!playzone()) {
        failed = true;
        break;
      }
      zonedefaults(&zone, false);
      open = false;
    } else if (item.id < ZONETAGS) {
      zone.value[item.id] = item.value;
      zone.addr[item.id] = item.valueaddr;
      // The detune is drawn when the tag is read and is not cleared between zones, so it holds for
      // the following ones until another such tag appears.
      if (item.id == 36) detune = spread(item.value);
      open = true;
    }
  }
  if (failed) {
    // A failed zone takes the whole patch down. Groups are not set yet, so each stop touches one
    // voice. The handle is looked up again because a later zone may have taken over an earlier
    // one's channel.
    for (int i = 0; i < started; ++i)
      if (iSNDresolvehandle(handles[i]) >= 0) stopvoice(iSNDresolvehandle(handles[i]));
    iSNDleaveaudio();
    return result;
  }
  // A single voice keeps group 0 and so avoids the group loops. In a group, the last voice started
  // becomes the leader.
  if (started > 1) {
    for (int i = 0; i < started; ++i) {
      Voice& v = voices[handles[i] & 31];
      v.group = group;
      v.leader = i == started - 1 ? 1 : 0;
    }
  }
  iSNDleaveaudio();
  // The first voice's handle stands for the whole group in the controls. With no fitting zone the
  // answer is -9.
  return started ? handles[0] : -9;
}

int SNDplay(SNDPLAYOPTS* o) {
  if (!sndinitialised) return -10;
  if (!o) return sndfail(-8, "SNDplaysetdef", "SNDplaysetdef - POINTER PASSED WAS NULL.\n");
  // The values are checked where the patch and each zone start, with their own texts.
  const PatchRecord* record = sndbankpatch(o->bank, o->patch);
  if (!record) return -8;
  return iSNDplaytaggedpatch(*record, o);
}

// ---- the audio server -------------------------------------------------------------------------------------------------

void iSNDaudioserver() {
  // While this is raised, iSNDenteraudio skips its test for a locked display surface, which the
  // stops below would otherwise run into.
  ++inServer;
  ++serverTicks;
  for (int c = 0; c < MIXCHANNELS; ++c) {
    Voice& v = voices[c];
    if (v.state != kPlaying || v.handle < 0) continue;
    bool volchanged = false;
    if (v.vibrato && v.vibratolength) {
      if (++v.vibratoindex >= v.vibratolength) v.vibratoindex = 0;
      iSNDcalcvoicepitch(c);
      iSNDplatformdetune(c, voices[c].finalpitch);
    }
    if (v.tremolo && v.tremololength) {
      if (++v.tremoloindex >= v.tremololength) v.tremoloindex = 0;
      volchanged = true;
    }
    if (v.fadestep) {
      v.volume += v.fadestep;
      if ((v.fadestep > 0 && v.volume >= v.fadetarget) || (v.fadestep < 0 && v.volume <= v.fadetarget)) {
        v.fadestep = 0;
        v.volume = v.fadetarget;
      }
      // A fade to -1 passes below zero and ends the voice here, whereas a fade to 0 leaves it
      // playing silently.
      if (v.volume < 0) {
        SNDstop(v.handle);
        // After the stop the voice may already be free, so nothing more of it is touched this
        // tick.
        continue;
      }
      volchanged = true;
    }
    if (v.envstep) {
      v.envlevel += v.envstep;
      volchanged = true;
    }
    if (v.envticks == 0) {
      if (++v.envindex < v.envpoints) {
        const uint8_t* point = v.envelope + 8 * v.envindex;
        const int32_t duration = be32(point);
        v.envticks = duration < 0 ? 0x7FFFFFFF : std::max(duration, 1);
        // The step is measured from the level really reached, so rounding in the last segment is
        // not carried into this one.
        v.envstep = static_cast<int32_t>(
            (static_cast<int64_t>(clampint(be32(point + 4), 0, 127)) * 65536 - v.envlevel) / v.envticks);
      } else {
        // Running past the last point ends the sound. The stop goes through the handle and so
        // reaches the voice's whole group.
        SNDstop(v.handle);
        continue;
      }
    }
    --v.envticks;
    // Tremolo, fade and envelope may all have moved, yet the volume is worked out and sent once.
    if (volchanged) {
      iSNDcalcvoicevol(c);
      iSNDvol(c, voices[c].finalvolume);
    }
  }
  --inServer;
}

// ---- controls ---------------------------------------------------------------------------------------------------------

int SNDstop(int handle) {
  return control("SNDstop", handle, -14, [](int channel) { return stopvoice(channel); });
}

int SNDdone(int handle) {
  if (!sndinitialised) return -14;
  iSNDenteraudio("SNDdone");
  // A handle that was never valid also reads as done, since only a match with a taken channel
  // gives 0.
  const int r = iSNDresolvehandle(handle) >= 0 ? 0 : 1;
  iSNDleaveaudio();
  return r;
}

int SNDvol(int handle, int volume) {
  if (!sndinitialised) return -10;
  if (volume < 0 || volume > 127) return sndfail(-8, "SNDvol", "SNDvol - vol OF %i IS OUT OR RANGE.\n", volume);
  return control("SNDvol", handle, -10, [volume](int channel) {
    eachofgroup(channel, [volume](int c) {
      Voice& v = voices[c];
      // The same volume is skipped only when no fade is running, for otherwise the fade would
      // carry on. Setting a volume cancels it.
      if (v.volume == volume * 65536 && v.fadestep == 0) return;
      v.volume = volume * 65536;
      v.fadestep = 0;
      iSNDcalcvoicevol(c);
      iSNDvol(c, voices[c].finalvolume);
    });
    return 0;
  });
}

int SNDpitchbend(int handle, int bend) {
  if (!sndinitialised) return -10;
  if (bend < 0 || bend > 127)
    return sndfail(-8, "SNDpitchbend", "SNDpitchbend - BEND OF %i OUT OR RANGE. VALID RANGE IS 0..127.\n", bend);
  return control("SNDpitchbend", handle, -10, [bend](int channel) {
    eachofgroup(channel, [bend](int c) {
      Voice& v = voices[c];
      // Without a bend range the pitch could not change, so the value is not even stored.
      if (v.bend == bend || v.bendrange == 0) return;
      v.bend = static_cast<uint8_t>(bend);
      iSNDcalcvoicepitch(c);
      iSNDplatformdetune(c, voices[c].finalpitch);
    });
    return 0;
  });
}

int SNDpan(int handle, int pan) {
  if (!sndinitialised) return -10;
  if (pan < 0 || pan > 127) return sndfail(-8, "SNDpan", "SNDpan - pan OF %i OUT OF RANGE.\n", pan);
  return control("SNDpan", handle, -10, [pan](int channel) {
    eachofgroup(channel, [pan](int c) {
      Voice& v = voices[c];
      // The comparison is with the pan last asked for, since different requests can end at the
      // same placed pan.
      if (v.requestpan == pan) return;
      v.requestpan = static_cast<uint8_t>(pan);
      v.pan = static_cast<uint8_t>(voicepan(v, pan));
      iSNDpan(c, v.pan);
    });
    return 0;
  });
}

int SNDautovol(int handle, int ticks, int target) {
  if (!sndinitialised) return -10;
  if (target < -1 || target > 127)
    return sndfail(-8, "SNDautovol", "SNDautovol - targetvol OF %i OUT OF RANGE.\n", target);
  // At least one tick, because the count is a divisor below.
  if (ticks < 1) ticks = 1;
  return control("SNDautovol", handle, -10, [ticks, target](int channel) {
    eachofgroup(channel, [ticks, target](int c) {
      Voice& v = voices[c];
      v.fadetarget = target * 65536;
      // From 127 to 0 in 100 ticks the step is -83230, which leaves 72 units after 100 ticks; the
      // server settles on the target in the next one.
      v.fadestep = (v.fadetarget - v.volume) / ticks;
      // A difference smaller than the number of ticks would round to no step at all, so it moves
      // by one unit each way until it arrives.
      if (v.fadestep == 0 && v.fadetarget != v.volume) v.fadestep = v.fadetarget > v.volume ? 1 : -1;
    });
    return 0;
  });
}

int SNDtimeremaining(int handle) {
  return control("SNDtimeremaining", handle, -14, [](int channel) {
    if (voices[channel].group == 0) return iSNDtimeremaining(channel);
    // The start value lies below the error codes, so a group in which no voice can tell its time
    // still returns such a code.
    int longest = -1024;
    eachofgroup(channel, [&longest](int c) { longest = std::max(longest, iSNDtimeremaining(c)); });
    return longest;
  });
}

int SNDgetvol(int handle) {
  // The level after envelope, tremolo, curve and master volume, not the one given to SNDvol.
  return control("SNDgetvol", handle, -14, [](int channel) { return static_cast<int>(voices[channel].finalvolume); });
}

// Voices playing a patch that leaves its bank stop first: the mixer would read the patch's samples.
void iSNDstopbankvoices(int bank, int index) {
  if (!sndinitialised) return;
  iSNDenteraudio("SNDbankremovepat");
  for (int c = 0; c < MIXCHANNELS; ++c) {
    const Voice& v = voices[c];
    // A negative index means the whole bank. Play type 0, which packet voices use, is left alone.
    if (v.state != kFree && v.handle >= 0 && v.playtype != 0 && v.bank == static_cast<uint8_t>(bank) &&
        (index < 0 || v.patchindex == index))
      stopvoice(c);
  }
  iSNDleaveaudio();
}

namespace {
// The bool exists for its initialiser, which stores the function in the hook during static
// initialisation; the comma then yields true.
const bool kBankHook = (sndstopbankvoiceshook = iSNDstopbankvoices, true);
}  // namespace

// Works out the mixer steps again from the present output rate, using the final pitches already
// held. Needed when that rate changes, as the steps depend on it.
void iSNDredetunevoices() {
  for (int c = 0; c < MIXCHANNELS; ++c)
    if (voices[c].state == kPlaying && voices[c].handle >= 0) iSNDplatformdetune(c, voices[c].finalpitch);
}

// Returns a copy taken without the lock, so fields may come from different moments if the server
// runs meanwhile. The mask folds larger numbers onto the first 16 channels.
VoiceView sndvoiceview(int channel) {
  const Voice& v = voices[channel & 15];
  return VoiceView{v.handle,    v.state,      v.priority,  v.pan,       v.finalvolume, v.group,    v.leader,
                   v.playtype,  v.bank,       v.patchindex, v.basepitch, v.finalpitch,  v.volume, v.envlevel,
                   platform[channel & 15].method};
}

// The buffer must be large enough for what the channel's representation makes of frames; the size
// is not checked here.
int iSNDclearchunk(void* buffer, int frames, int channel) {
  const PlatformChannel& c = platform[channel & (MIXCHANNELS - 1)];
  const size_t width = c.channels == 2 ? 2 : 1;
  auto* out = static_cast<uint8_t*>(buffer);
  switch (c.representation) {
    case 0:
      // Two bytes for each sample, where representation 2 below has one.
      std::memset(out, 0, static_cast<size_t>(frames) * width * 2);
      return 0;
    case 2:
      std::memset(out, 0, static_cast<size_t>(frames) * width);
      return 0;
    case 3:
      // A silent block is all zero bytes after the stream's 8-byte lead.
      std::memset(out, 0, 8 + static_cast<size_t>((frames + 27) / 28) * 15 * width);
      return 0;
    case 4:
      // Succeeds without writing, so the buffer keeps what it held.
      return 0;
    default:
      return sndfail(-7, "iSNDclearchunk", "iSNDclearchunk - UNSUPPORTED COMPRESSION TYPE.\n");
  }
}
