// The software mixer's frame: the function tables, the 16 mixer channels, the block loop with its volume ramps,
// the reverb send and the conversion to the device format.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platformlib/core/cpu.h"
#include "platformlib/core/memclass.h"
#include "platformlib/sound/sndmix.h"

// Mixes the active channels into one accumulator and converts the sum to the device format, a
// block at a time. iSNDmixinit must run first: it fills mixfunctable for the integer or the float
// path and picks the output converter. iSNDmixstart then wires a codec, a resampler and two mixing
// kernels, dry and reverb send, into a channel. For each block iSNDmixframe takes the channels
// through decode, resample and mix, adds the reverb and converts. The decode and resample buffers
// are shared, so one channel's run must finish before the next begins.
MixFuncTable mixfunctable;
void (*sndreleaselockhook)() = nullptr;

int sndfail(int code, const char* function, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (sndreleaselockhook) sndreleaselockhook();
  abortfile = "smixer";
  abortfunction = function;
  abortline = 0;
  abortmessage("%s", text);
  return code;
}

namespace {

// The resampler keeps pointers to this channel's own `needed` and `resample` fields and may
// rewrite them when the rate changes, so a started channel must not be copied or moved.
struct MixChannel {
  int8_t active;
  int8_t left, right;  // current volumes
  uint8_t fxlevel;
  int8_t targetleft, targetright;
  int8_t rampleft, rampright;
  uint8_t sendlevel;
  CodecRead read;
  CodecPosition position;
  ResampleSetRate setrate;
  ResampleNeeded needed;
  ResampleRun resample;
  MixKernel drykernel, sendkernel;
  MixVolumeSetter dryset, sendset;
  ResampleObject resampler;
  MixObject dry, send;
  int32_t length;
  uint32_t step;
  alignas(16) uint8_t codecstate[CODECSTATEBYTES];
};

MixChannel channels[MIXCHANNELS];
alignas(16) uint8_t mixaccum[MIXBLOCKFRAMES * 8];
alignas(16) uint8_t reverbsend[MIXBLOCKFRAMES * 8];
// Codec frames start 16 bytes in, so the resampler can put the carried frames in front of them.
constexpr int kDecodeFrames = MIXBLOCKFRAMES * 8 + 16;
alignas(16) uint8_t decodebuffer[16 + kDecodeFrames * 8];
alignas(16) uint8_t resampled[MIXBLOCKFRAMES * 8];
float reverbmono[MIXBLOCKFRAMES];

MixOutput outputconverter = nullptr;
int outputrate = 0;
int blockbytes = 0;
// Blocks since the last one with a send, stopping at 500. Starting there keeps the reverb idle
// until a channel sends to it.
int reverbidle = 500;
MixFreeCallback freecallback = nullptr;

inline uint8_t* frameat(uint8_t* block, int frame) { return block + (frame << (2 + mixfunctable.frameshift)); }

// One run of a channel: `frames` outputs mixed in at frame `at`. Returns the codec's result.
int mixrun(MixChannel& ch, int at, int frames, bool* sent) {
  // Must come before each resample: at steps above 1.0 this call also works out the skip that the
  // linear resampler takes over for its next run.
  const int needed = ch.needed(&ch.resampler, frames);
  uint8_t* source = decodebuffer + 16;
  const int r = ch.read(ch.codecstate, needed, source);
  if (r < 1) return r;
  // Passed by address because at a step of exactly 1.0 the resampler copies nothing and points it
  // at the decoded source instead.
  void* out = resampled;
  ch.resample(&ch.resampler, frames, source, &out);
  ch.drykernel(&ch.dry, frames, out, frameat(mixaccum, at));
  if (ch.sendlevel) {
    ch.sendkernel(&ch.send, frames, out, frameat(reverbsend, at));
    *sent = true;
  }
  return r;
}

// Moves the volumes one step a frame toward their targets; returns the frames mixed that way.
int ramp(MixChannel& ch, int frames, bool* sent) {
  // Each ramped frame is a run of its own with fresh dry volumes. The sides move by 1 and stop
  // separately: 100/100 toward 97/99 takes three frames, the right side resting after the first. A
  // codec that gives nothing ends the ramp before its targets are reached.
  int k = 0;
  while (k < frames && (ch.left != ch.targetleft || ch.right != ch.targetright)) {
    if (ch.left != ch.targetleft) ch.left = static_cast<int8_t>(ch.left + ch.rampleft);
    if (ch.right != ch.targetright) ch.right = static_cast<int8_t>(ch.right + ch.rampright);
    ch.dryset(&ch.dry, ch.left, ch.right);
    if (mixrun(ch, k, 1, sent) < 1) break;
    ++k;
  }
  return k;
}

void renewsend(MixChannel& ch) {
  // Effect level times the mean of the current volumes, over 128: level 64 at volumes 100 and 80
  // gives 64 * 90 >> 7 = 45.
  ch.sendlevel = ch.fxlevel == 0 ? 0 : static_cast<uint8_t>((ch.fxlevel * ((ch.left + ch.right) >> 1)) >> 7);
  ch.sendset(&ch.send, ch.sendlevel, ch.sendlevel);
}

// The first matching bit wins, in the order tested, so 0x2800 asks for 44100 and not 22050. The
// converter comes from mixfunctable, which must be filled by then. blockbytes is already written
// when a missing rate bit fails the call.
int setformat(int mode) {
  int index;
  if (mode & 0x08)
    index = 3, blockbytes = 1024;
  else if (mode & 0x02)
    index = 1, blockbytes = 512;
  else if (mode & 0x04)
    index = 2, blockbytes = 512;
  else if (mode & 0x01)
    index = 0, blockbytes = 256;
  else
    return -8;
  int rate;
  if (mode & 0x2000)
    rate = 44100;
  else if (mode & 0x1000)
    rate = 32000;
  else if (mode & 0x800)
    rate = 22050;
  else if (mode & 0x400)
    rate = 16000;
  else if (mode & 0x200)
    rate = 11025;
  else if (mode & 0x100)
    rate = 8000;
  else
    return -8;
  outputconverter = mixfunctable.output[index];
  outputrate = rate;
  return 0;
}

bool validchannel(int channel) { return channel >= 0 && channel < MIXCHANNELS; }

void runreverb(int frames) {
  if (mixfunctable.mmx) {
    const int16_t* send = reinterpret_cast<const int16_t*>(reverbsend);
    for (int k = 0; k < frames; ++k) reverbmono[k] = static_cast<float>(send[2 * k] + send[2 * k + 1]);
    reverbprocess(frames, reverbmono);
    int16_t* acc = reinterpret_cast<int16_t*>(mixaccum);
    for (int k = 0; k < frames; ++k) {
      // Clamped before the conversion to integer, and again after the addition so that a loud sum
      // saturates: 32000 + 1000 is stored as 32767.
      const float y = std::clamp(reverbmono[k], -32768.0f, 32767.0f);
      const int32_t v = static_cast<int32_t>(std::nearbyint(y));
      acc[2 * k] = static_cast<int16_t>(std::clamp(acc[2 * k] + v, -32768, 32767));
      acc[2 * k + 1] = static_cast<int16_t>(std::clamp(acc[2 * k + 1] + v, -32768, 32767));
    }
  } else {
    reverbsendmono(frames, reinterpret_cast<const float*>(reverbsend), reverbmono);
    reverbprocess(frames, reverbmono);
    MixObject full{};
    MixKernel kernel = nullptr;
    MixVolumeSetter setter = nullptr;
    mixmf(&full, &kernel, &setter);
    setter(&full, 127, 127);
    kernel(&full, frames, reverbmono, mixaccum);
  }
  mixfunctable.clear(reverbsend, 2 * frames);
}

}  // namespace

int mixformatindex(int format) {
  switch (format) {
    case SNDFMT_M8: return 0;
    case SNDFMT_S8: return 1;
    case SNDFMT_M16: return 2;
    case SNDFMT_S16: return 3;
    default: return -1;
  }
}

// Resampling entries come in pairs per format, the second for quality above 25. The integer path
// puts the same function in both, so quality changes nothing there; the float path has nearest
// first and linear second.
void mixfilltables(int mmx) {
  MixFuncTable& t = mixfunctable;
  if (mmx) {
    t.mixing[0] = mixm8, t.mixing[1] = mixs8;
    t.mixing[2] = mixm16, t.mixing[3] = mixs16;
    t.resample[0] = t.resample[1] = resm8;
    t.resample[2] = t.resample[3] = ress8;
    t.resample[4] = t.resample[5] = resm16;
    t.resample[6] = t.resample[7] = ress16;
    t.output[0] = mmxpath::mixoutm8, t.output[1] = mmxpath::mixouts8, t.output[2] = mmxpath::mixoutm16, t.output[3] = mmxpath::mixouts16;
    t.clear = mmxpath::mixclear;
    t.done = mmxpath::mixdone;  // no packed state to leave in C++
    t.frameshift = 0;
    t.mmx = mmx;
  } else {
    t.mixing[0] = t.mixing[2] = mixmf;
    t.mixing[1] = t.mixing[3] = mixsf;
    t.resample[0] = t.resample[4] = resmfnear;
    t.resample[1] = t.resample[5] = resmflin;
    t.resample[2] = t.resample[6] = ressfnear;
    t.resample[3] = t.resample[7] = ressflin;
    t.output[0] = plainpath::mixoutm8, t.output[1] = plainpath::mixouts8;
    t.output[2] = plainpath::mixoutm16, t.output[3] = plainpath::mixouts16;
    t.clear = plainpath::mixclear;
    t.done = plainpath::mixdone;
    t.frameshift = 1;
    t.mmx = 0;
  }
  mixfillcodecs(mmx);
}

int iSNDmixinit(int mode, MixFreeCallback callback) {
  mixfilltables(cpuhasmmx);
  if (setformat(mode) < 0) return -8;
  for (MixChannel& ch : channels) ch.active = 0;
  std::memset(mixaccum, 0, sizeof mixaccum);
  std::memset(reverbsend, 0, sizeof reverbsend);
  reverbidle = 500;
  freecallback = callback;
  return 0;
}

int iSNDmixreconfig(int mode) {
  // Kept because setformat can fail halfway: mode 0x08 without a rate bit sets blockbytes to 1024
  // and then returns -8.
  const MixOutput oldconverter = outputconverter;
  const int oldrate = outputrate, oldblock = blockbytes;
  if (setformat(mode) < 0) {
    outputconverter = oldconverter;
    outputrate = oldrate;
    blockbytes = oldblock;
    return -8;
  }
  return 0;
}

int mixoutputrate() { return outputrate; }
int mixblockbytes() { return blockbytes; }
int reverbidleblocks() { return reverbidle; }

void iSNDmixframe(uint8_t* output, int frames) {
  bool sent = false;
  for (int c = 0; c < MIXCHANNELS; ++c) {
    MixChannel& ch = channels[c];
    if (!ch.active) continue;
    const int k = ramp(ch, frames, &sent);
    // The ramp filled the whole block. A run of zero frames must not follow, since the resamplers
    // count with `outputs - 1`.
    if (k == frames) continue;
    const int r = mixrun(ch, k, frames - k, &sent);
    if (r < 0) iSNDmixstop(c);
  }
  // A send restarts the count, so the reverb runs for that block and for 499 more without a send
  // before it is skipped.
  if (sent)
    reverbidle = 0;
  else if (reverbidle < 500)
    ++reverbidle;
  if (reverbidle < 500 && reverbinited) runreverb(frames);
  mixfunctable.done();
  outputconverter(frames, mixaccum, output);
  // Cleared after the output and not before the mixing, because iSNDmixstop can mix a fade into
  // the accumulator between blocks, and the next block has to play it.
  mixfunctable.clear(mixaccum, 2 * frames);
}

void iSNDdllmix(void* buffer, int frames) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (frames > 0) {
    const int n = std::min(frames, MIXBLOCKFRAMES);
    iSNDmixframe(out, n);
    out += blockbytes;
    frames -= n;
  }
}

int iSNDmixstart(int channel, int format, int compression, int playtype, const void* data, size_t databytes,
                 int32_t length, int32_t loopstart, int32_t loopend, int left, int right, uint32_t step,
                 int quality, int fxlevel) {
  if (!validchannel(channel)) return -8;
  MixChannel& ch = channels[channel];
  // Cleared first, so a refused start leaves the channel silent. A voice still playing here is
  // dropped without a fade and without the free callback.
  ch.active = 0;
  const int fmt = mixformatindex(format);
  if (fmt < 0) return sndfail(-15, "iSNDmixstart", "iSNDmixstart - UNSUPPORTED SAMPLE FORMAT.\n");
  // Codec table layout: four entries per uncompressed format, then 16 and 20 for compression 7 in
  // mono and stereo and 24 for compression 9, each plus an offset of 0 to 3 from the play type.
  // Uncompressed stereo 16-bit with play type 2 is 3 * 4 + 2 = 14.
  int base = fmt * 4;
  if (compression == 7) {
    if (format != SNDFMT_M16 && format != SNDFMT_S16)
      return sndfail(-7, "iSNDmixstart", "iSNDmixstart - MALFORMED SAMPLE.\n");
    base = format == SNDFMT_M16 ? 16 : 20;
  } else if (compression == 9) {
    if (format != SNDFMT_M16) return sndfail(-7, "iSNDmixstart", "iSNDmixstart - MALFORMED SAMPLE.\n");
    base = 24;
  } else if (compression != 0) {
    return sndfail(-15, "iSNDmixstart", "iSNDmixstart - UNSUPPORTED COMPRESSION TYPE.\n");
  }
  int offset;
  if (playtype == 1)
    offset = loopend > 0 ? 1 : 0;
  else if (playtype == 2)
    offset = 2;
  else if (playtype == 0)
    offset = 3;
  else
    return sndfail(-14, "iSNDmixstart", "iSNDmixstart - UNSUPPORTED PLAY TYPE.\n");
  // A buffer-callback voice with nothing to call back is refused quietly: patches from files can ask for one.
  if (playtype == 2 && !sndbuffercallback) return -14;
  const CodecInit init = codectable[base + offset];
  if (!init) return sndfail(-14, "iSNDmixstart", "iSNDmixstart - CODEC NOT INITED.\n");
  const MixInstall install = mixfunctable.mixing[fmt];
  if (!install) return sndfail(-14, "iSNDmixstart", "iSNDmixstart - MIXING FUNCTION NOT INITED.\n");
  const ResampleInstall resinstall = mixfunctable.resample[fmt * 2 + (quality > 25 ? 1 : 0)];
  if (!resinstall) return sndfail(-14, "iSNDmixstart", "iSNDmixstart - RESAMPLING FUNCTION NOT INITED.\n");

  init(channel, ch.codecstate, static_cast<const uint8_t*>(data), databytes, length, loopstart, loopend, &ch.read,
       &ch.position);
  install(&ch.dry, &ch.drykernel, &ch.dryset);
  install(&ch.send, &ch.sendkernel, &ch.sendset);
  // The linear installers leave `needed` and `resample` unset until setrate is called, so that
  // call has to follow before the channel is mixed.
  resinstall(&ch.resampler, &ch.setrate, &ch.needed, &ch.resample);
  ch.step = std::clamp<uint32_t>(step, 1, MIXMAXSTEP);
  ch.setrate(&ch.resampler, ch.step);
  ch.length = length;
  ch.left = ch.targetleft = static_cast<int8_t>(std::clamp(left, -127, 127));
  ch.right = ch.targetright = static_cast<int8_t>(std::clamp(right, -127, 127));
  ch.rampleft = ch.rampright = 0;
  ch.fxlevel = static_cast<uint8_t>(std::clamp(fxlevel, 0, 127));
  renewsend(ch);
  ch.dryset(&ch.dry, ch.left, ch.right);
  ch.active = 1;
  return 0;
}

int iSNDmixsetvolume(int channel, int left, int right) {
  if (!validchannel(channel) || !channels[channel].active) return -1;
  MixChannel& ch = channels[channel];
  ch.targetleft = static_cast<int8_t>(std::clamp(left, -127, 127));
  ch.targetright = static_cast<int8_t>(std::clamp(right, -127, 127));
  // A side already at its target gets -1 too, but ramp does not apply it, as it moves only sides
  // that differ.
  ch.rampleft = ch.left < ch.targetleft ? 1 : -1;
  ch.rampright = ch.right < ch.targetright ? 1 : -1;
  renewsend(ch);
  return 0;
}

int iSNDmixstop(int channel) {
  if (!validchannel(channel) || !channels[channel].active) return -1;
  MixChannel& ch = channels[channel];
  // Has to come while the channel is still active, or it would be refused and nothing would fade.
  // From volume 127 the ramp then takes 127 frames.
  iSNDmixsetvolume(channel, 0, 0);
  // The fade to silence sounds at the start of the next block.
  bool sent = false;
  ramp(ch, MIXBLOCKFRAMES, &sent);
  if (sent) reverbidle = 0;
  mixfunctable.done();
  // Inactive before the callback, so the channel already counts as free when the callback runs.
  ch.active = 0;
  if (freecallback) freecallback(channel);
  return 0;
}

int iSNDmixsetstep(int channel, uint32_t step) {
  if (!validchannel(channel) || !channels[channel].active) return -1;
  MixChannel& ch = channels[channel];
  ch.step = std::clamp<uint32_t>(step, 1, MIXMAXSTEP);
  // Reaching or crossing 1.0 drops the frames carried from the last run: 0x8000 to 0xC000 keeps
  // them, 0x8000 to 0x18000 does not.
  ch.setrate(&ch.resampler, ch.step);
  return 0;
}

int iSNDmixsetfxlevel(int channel, int level) {
  if (!validchannel(channel) || !channels[channel].active) return -1;
  MixChannel& ch = channels[channel];
  ch.fxlevel = static_cast<uint8_t>(std::clamp(level, 0, 127));
  renewsend(ch);
  return 0;
}

int iSNDmixposition(int channel) {
  if (!validchannel(channel) || !channels[channel].active || !channels[channel].position) return -1;
  return channels[channel].position(channels[channel].codecstate);
}

int iSNDmixactive(int channel) { return validchannel(channel) && channels[channel].active; }
