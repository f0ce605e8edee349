// Synthesised effects, clicks and ambience; spoken announcer lines.
#include "sounds.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "commentary.h"
#include "menus.h"
#include "soundtools.h"

namespace mkdemo {

namespace {

namespace fs = std::filesystem;
// Synthesis, the conversion of speech, the patches and the WAV header all use this one rate.
// Cached speech files hold bare samples and are taken to be at this rate too.
constexpr int kRate = 22050;
using Wave = std::vector<float>;  // -1..1

// A small deterministic generator, so that every run writes the same bytes.
struct Noise {
  uint32_t state;
  // The steps below turn a state of 0 into 0 again, so a zero seed would give a constant instead
  // of noise.
  explicit Noise(uint32_t seed) : state(seed ? seed : 1) {}
  float operator()() {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    // Dividing by 2^31 and taking off 1 maps the 32-bit state onto -1 to 1.
    return static_cast<float>(state) / 2147483648.0f - 1.0f;
  }
};

// The 32-bit FNV-1a hash. It seeds the sounds by name and also forms the speech cache's file
// names, so changing it alters the noise of the effects and leaves earlier cache entries unfound.
uint32_t Seed(const std::string& name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

Wave Silence(double seconds) { return Wave(static_cast<size_t>(seconds * kRate), 0.0f); }

// A tone gliding from f0 to f1 with an attack and an exponential decay.
Wave Tone(double seconds, double f0, double f1, double decay, double level, double attack = 0.003) {
  Wave w = Silence(seconds);
  // The phase is summed sample by sample instead of computed as f * t, so the wave stays
  // continuous while the pitch glides.
  double phase = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = f0 + (f1 - f0) * t / seconds;
    phase += 2 * M_PI * f / kRate;
    // Starting from zero avoids a click at the front. The default attack of 0.003 seconds is about
    // 66 samples; a decay of 25 lets the level fall to about 37% in 0.04 seconds.
    const double env = std::min(1.0, t / attack) * std::exp(-t * decay);
    w[i] = static_cast<float>(level * env * std::sin(phase));
  }
  return w;
}

// Noise through a one-pole low-pass (`smooth` near 1 is darker) with an envelope.
Wave Hiss(double seconds, double smooth, double level, const std::function<double(double)>& envelope, uint32_t seed) {
  Noise n(seed);
  Wave w = Silence(seconds);
  double y = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    y = smooth * y + (1 - smooth) * n();
    // The filter makes dark noise quieter, and the last factor makes up for it: about 1.4 at
    // smooth 0.5 and 8.2 at 0.985. `smooth` must stay below 1. Peaks may pass 1 here; ToPcm clips
    // them.
    w[i] = static_cast<float>(level * envelope(static_cast<double>(i) / kRate) * y * (1.0 / std::sqrt(1 - smooth)));
  }
  return w;
}

void Mix(Wave& into, const Wave& w, double at, double gain = 1.0) {
  // `at` is in seconds and must not be negative: 0.5 starts at sample 11025. `into` grows when
  // needed, so an empty wave can be the target and nothing of `w` is cut off.
  const size_t start = static_cast<size_t>(at * kRate);
  if (into.size() < start + w.size()) into.resize(start + w.size(), 0.0f);
  for (size_t i = 0; i < w.size(); ++i) into[start + i] += static_cast<float>(gain * w[i]);
}

std::function<double(double)> Decay(double rate) {
  // A rise of 2 milliseconds before the fall, for the same soft start as in Tone.
  return [rate](double t) { return std::min(1.0, t / 0.002) * std::exp(-t * rate); };
}
std::function<double(double)> Swell(double seconds) {
  // Half a sine wave, zero at both ends. The clamp holds it at zero after `seconds`, where the
  // sine would turn negative.
  return [seconds](double t) { return std::sin(M_PI * std::clamp(t / seconds, 0.0, 1.0)); };
}
std::function<double(double)> Steady() {
  return [](double) { return 1.0; };
}

// A strike: a low thump under a bright crack.
Wave Strike(double pitch, double bright, uint32_t seed) {
  Wave w = Tone(0.25, pitch, pitch * 0.6, 25, 0.6);
  // `bright` is turned round into the filter's `smooth`: 0.8 gives a lightly filtered 0.2. It must
  // be above 0, or Hiss would divide by zero.
  Mix(w, Hiss(0.12, 1 - bright, 0.5, Decay(60), seed), 0);
  return w;
}

// Footsteps, a rattle or claps: short bursts at intervals.
Wave Bursts(int count, double spacing, double smooth, double level, uint32_t seed) {
  Wave w;
  Noise jitter(seed);
  // Each burst has a seed of its own, so no two are copies. The jitter only delays, by up to 0.3
  // of the spacing, which also keeps the start from being negative: at 0.45 spacing the third
  // burst begins between 0.9 and 1.035 seconds.
  for (int i = 0; i < count; ++i)
    Mix(w, Hiss(0.06, smooth, level, Decay(90), seed + static_cast<uint32_t>(i)),
        i * spacing + 0.3 * spacing * std::abs(jitter()));
  return w;
}

// A bird's call: quick sweeps.
Wave Chirps(int count, double f0, double f1, double length, double gap) {
  Wave w;
  // The step is the length plus the gap, so sweeps do not overlap: 0.06 and 0.05 start them at 0,
  // 0.11 and 0.22 seconds.
  for (int i = 0; i < count; ++i) Mix(w, Tone(length, f0, f1, 8, 0.5), i * (length + gap));
  return w;
}

// Murmuring voices: noise shaped by slow random swells.
Wave Murmur(double seconds, double level, uint32_t seed) {
  Noise n(seed);
  Wave w = Hiss(seconds, 0.93, level, Steady(), seed);
  double swell = 0.5;
  for (size_t i = 0; i < w.size(); ++i) {
    // 2205 samples are a tenth of a second at kRate, and the two must change together. The level
    // jumps to a new value between 0.2 and 1, the first at sample 0.
    if (i % 2205 == 0) swell = 0.6 + 0.4 * n();
    w[i] *= static_cast<float>(swell);
  }
  return w;
}

std::vector<int16_t> ToPcm(const Wave& w) {
  // Mixing may push a wave past full scale, and this is where it is limited: the clamp comes
  // before the cast, which would otherwise overflow. The peak of 26000 leaves some room below
  // 32767.
  std::vector<int16_t> pcm(w.size());
  for (size_t i = 0; i < w.size(); ++i)
    pcm[i] = static_cast<int16_t>(std::lround(std::clamp(w[i], -1.0f, 1.0f) * 26000.0f));
  return pcm;
}

// A one-zone patch of 16-bit PCM (looped whole when asked), or of compression 7.
std::vector<uint8_t> Patch(const std::vector<int16_t>& pcm, bool looped, bool compressed) {
  soundtools::Zone zone;
  zone.rate = kRate;
  zone.length = static_cast<int32_t>(pcm.size());
  // The loop end is the last sample itself, not one past it, so a looped patch needs at least one
  // sample.
  if (looped) zone.loopstart = 0, zone.loopend = zone.length - 1;
  // The length above counts samples, so it is the same for both encodings. Uncompressed data goes
  // out low byte first, whatever the machine's own order.
  if (compressed) {
    zone.compression = 7;
    zone.data = soundtools::encodeadpcm7(pcm.data(), static_cast<int>(pcm.size()), 1);
  } else {
    for (int16_t v : pcm) zone.data.push_back(static_cast<uint8_t>(v & 0xFF)), zone.data.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  return soundtools::writepatch({zone});
}

// A loop whose end joins its start: the last part cross-fades into the first.
Wave Seamless(Wave w, double fade) {
  // At most half the wave is used for the fade, so that head and tail do not overlap. The result
  // is shorter by the fade: 4 seconds with a fade of 0.5 give 3.5.
  const size_t n = std::min(w.size() / 2, static_cast<size_t>(fade * kRate));
  Wave out(w.begin(), w.end() - static_cast<std::ptrdiff_t>(n));
  for (size_t i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(n);
    // At i = 0 this is purely the first sample of the cut-off tail, the one that followed the last
    // sample kept. Jumping from the end of the loop to its start therefore carries on as the
    // original wave did.
    out[i] = out[i] * a + w[w.size() - n + i] * (1 - a);
  }
  return out;
}

struct Synth {
  // Both the file's stem and, through Seed, the source of the sound's noise: renaming a sound that
  // uses its seed also changes how it sounds.
  const char* name;
  bool looped;
  std::function<Wave(uint32_t seed)> make;
};

std::vector<Synth> Synths() {
  // The recipes are only collected here and run later through `make`, so listing the names costs
  // no synthesis. Sounds with the same recipe differ through the seed taken from their names.
  std::vector<Synth> s;
  // Clicks of the controls.
  const double clickPitch[9] = {880, 1175, 523, 988, 784, 660, 1320, 1568, 1047};
  // Paired by position with the pitches above.
  const char* clicks[9] = {"default", "action", "cancel", "next", "prev", "switch", "slide", "camera", "phone"};
  for (int i = 0; i < 9; ++i) {
    const double f = clickPitch[i];
    if (std::string(clicks[i]) == "phone") {
      // Two rings half a second apart, each of two tones sounding together.
      s.push_back({"phone", false, [](uint32_t) {
                     Wave w;
                     for (int r = 0; r < 2; ++r) Mix(w, Tone(0.35, 1200, 1200, 3, 0.35), r * 0.5), Mix(w, Tone(0.35, 1500, 1500, 3, 0.25), r * 0.5);
                     return w;
                   }});
      continue;
    }
    // The pitch is captured by value because the recipe runs long after this loop has ended.
    s.push_back({clicks[i], false, [f](uint32_t seed) {
                   Wave w = Tone(0.07, f, f * 1.05, 60, 0.6);
                   Mix(w, Hiss(0.02, 0.5, 0.2, Decay(200), seed), 0);
                   return w;
                 }});
  }
  // The text buttons' shared click and the picture buttons' one.
  s.push_back({"click1", false, [](uint32_t seed) {
                 Wave w = Tone(0.05, 1400, 1300, 80, 0.55);
                 Mix(w, Hiss(0.015, 0.4, 0.25, Decay(260), seed), 0);
                 return w;
               }});
  s.push_back({"button1", false, [](uint32_t seed) {
                 Wave w = Tone(0.09, 620, 560, 45, 0.6);
                 Mix(w, Hiss(0.02, 0.5, 0.2, Decay(180), seed), 0);
                 return w;
               }});
  // The ambience loops.
  s.push_back({"range", true, [](uint32_t seed) {
                 Wave w = Hiss(4.0, 0.985, 0.25, Steady(), seed);  // a breeze
                 // The birds sing from 1.3 to 1.58 seconds, clear of the half seconds at either
                 // end that Seamless blends together.
                 Mix(w, Chirps(3, 2800, 3400, 0.06, 0.05), 1.3, 0.3);
                 return Seamless(w, 0.5);
               }});
  s.push_back({"clubhous", true, [](uint32_t seed) { return Seamless(Murmur(4.0, 0.35, seed), 0.5); }});
  // The menu ambience's sounds.
  for (const char* d : {"drive01", "drive02", "drive03", "drive04", "drive05", "drive06", "drive07"})
    s.push_back({d, false, [](uint32_t seed) { return Strike(110 + seed % 40, 0.8, seed); }});
  // The bursts last 0.06 seconds at a spacing of 0.05, so they run into a rattle; the cleats below
  // use 0.45 and stay separate steps.
  for (const char* b : {"bucket01", "bucket02", "bucket03"})
    s.push_back({b, false, [](uint32_t seed) { return Bursts(12, 0.05, 0.3, 0.4, seed); }});
  s.push_back({"bird01_m", false, [](uint32_t) { return Chirps(4, 3000, 4200, 0.07, 0.06); }});
  s.push_back({"bird02_m", false, [](uint32_t) { return Chirps(2, 2200, 3600, 0.12, 0.08); }});
  s.push_back({"bird03_m", false, [](uint32_t) { return Chirps(6, 4200, 3600, 0.04, 0.04); }});
  s.push_back({"thrsh1", false, [](uint32_t) { return Chirps(3, 1800, 2600, 0.15, 0.1); }});
  s.push_back({"thrsh3", false, [](uint32_t) { return Chirps(5, 2600, 1900, 0.09, 0.07); }});
  s.push_back({"thrsh4", false, [](uint32_t) { return Chirps(2, 2000, 3100, 0.2, 0.15); }});
  s.push_back({"crows2", false, [](uint32_t seed) {
                 Wave w;
                 for (int i = 0; i < 3; ++i) {
                   Wave caw = Tone(0.25, 520, 430, 4, 0.4);
                   // Rough noise over a falling tone makes the caw hoarse, and the seed differs
                   // for each of the three.
                   Mix(caw, Hiss(0.25, 0.6, 0.25, Swell(0.25), seed + i), 0);
                   Mix(w, caw, i * 0.4);
                 }
                 return w;
               }});
  s.push_back({"cleats", false, [](uint32_t seed) { return Bursts(8, 0.45, 0.7, 0.5, seed); }});
  // The clubhouse's sounds.
  for (const char* m : {"bar1", "bar2", "chatter1", "chatter2", "chatter3"})
    s.push_back({m, false, [](uint32_t seed) { return Murmur(1.5, 0.5, seed); }});
  for (const char* c : {"cashreg1", "cashreg2"})
    s.push_back({c, false, [](uint32_t seed) {
                   Wave w = Bursts(3, 0.08, 0.4, 0.3, seed);
                   // The bell waits for 0.3 seconds; the three bursts are over by 0.244.
                   Mix(w, Tone(0.8, 2093, 2093, 5, 0.4), 0.3);
                   return w;
                 }});
  s.push_back({"clinks", false, [](uint32_t) {
                 Wave w = Tone(0.4, 3520, 3520, 10, 0.3);
                 Mix(w, Tone(0.4, 4186, 4186, 10, 0.25), 0.15);
                 return w;
               }});
  for (const char* d : {"door1", "door2"})
    s.push_back({d, false, [](uint32_t seed) { return Strike(70, 0.3, seed); }});
  // The effect bank.
  s.push_back({"wind-22s", true, [](uint32_t seed) { return Seamless(Hiss(4.0, 0.992, 0.5, Steady(), seed), 0.6); }});
  // The duration is given twice and must match: a shorter swell would leave silence at the end, a
  // longer one would be cut off before it fades.
  s.push_back({"windgust", false, [](uint32_t seed) { return Hiss(2.5, 0.985, 0.6, Swell(2.5), seed); }});
  s.push_back({"forenear", false, [](uint32_t) { return Tone(0.6, 300, 280, 3, 0.3); }});
  s.push_back({"inwater", false, [](uint32_t seed) {
                 Wave w = Hiss(0.5, 0.8, 0.6, Decay(8), seed);
                 // The falling tone comes 20 milliseconds after the splash begins.
                 Mix(w, Tone(0.3, 900, 300, 10, 0.3), 0.02);
                 return w;
               }});
  for (const char* l : {"landtrap", "landfway", "hitrough", "landgren", "hitbush", "hitlevs"})
    s.push_back({l, false, [](uint32_t seed) { return Hiss(0.3, 0.9, 0.5, Decay(18), seed); }});
  for (const char* h : {"hitpath", "hitsign", "hitpin"})
    s.push_back({h, false, [](uint32_t seed) {
                   // The starting pitch lies between 1400 and 1999 Hz, depending on the name.
                   Wave w = Tone(0.3, 1400 + seed % 600, 1300, 15, 0.4);
                   Mix(w, Hiss(0.05, 0.3, 0.4, Decay(120), seed), 0);
                   return w;
                 }});
  // The range's ball cart: its driver's horn once and twice, its motor catching again, the ball on its cage, the
  // blast.
  s.push_back({"cart1", false, [](uint32_t) { return Tone(0.35, 440, 440, 2, 0.4); }});
  s.push_back({"cart2", false, [](uint32_t) {
                 Wave w = Tone(0.2, 440, 440, 2, 0.4);
                 Mix(w, Tone(0.35, 392, 392, 2, 0.4), 0.3);
                 return w;
               }});
  s.push_back({"cart3", false, [](uint32_t seed) {
                 Wave w = Bursts(10, 0.09, 0.6, 0.4, seed);
                 Mix(w, Tone(1.0, 60, 110, 1, 0.3), 0);
                 return w;
               }});
  s.push_back({"carthit", false, [](uint32_t seed) {
                 Wave w = Tone(0.5, 1900, 1850, 9, 0.35);
                 Mix(w, Tone(0.5, 2750, 2700, 11, 0.2), 0);
                 Mix(w, Hiss(0.05, 0.3, 0.4, Decay(120), seed), 0);
                 return w;
               }});
  s.push_back({"cartexpl", false, [](uint32_t seed) {
                 Wave w = Hiss(1.6, 0.97, 0.8, Decay(2.5), seed);
                 Mix(w, Tone(1.2, 70, 35, 3, 0.5), 0);
                 return w;
               }});
  for (const char* c : {"skipcup", "intocup1", "intocup2", "intocup3"})
    s.push_back({c, false, [](uint32_t seed) { return Bursts(4, 0.07, 0.2, 0.5, seed); }});
  for (const char* c : {"sandwedg", "putter", "fullwedg", "mtldrvr", "ironfway", "ironruff", "woodfway", "woodrgh1",
                        "woodrgh2", "3woodchp", "chiprugh", "chipfair", "ironpine"})
    s.push_back({c, false, [](uint32_t seed) {
                   // The club's crack rings on a moment: heard over the round's wind.
                   const double pitch = 150 + seed % 120;
                   // Clubs get a pitch from 150 to 269 and a brightness from 0.5 to 0.89 out of
                   // the seed, so each keeps its own sound from run to run.
                   Wave w = Strike(pitch, 0.5 + (seed % 40) / 100.0, seed);
                   Mix(w, Tone(0.3, pitch * 2.0, pitch * 1.8, 9, 0.35), 0);
                   return w;
                 }});
  // The charge's strike: a low, ringing crack well above the clubs'.
  s.push_back({"bighit2", false, [](uint32_t seed) {
                 Wave w = Strike(110, 0.9, seed);
                 Mix(w, Tone(0.6, 90, 60, 6, 0.5), 0);
                 return w;
               }});
  // The crowd: cheers swell and clap, a groan falls.
  for (const char* c : {"crwdr16", "crwdmed1", "crwdmed2", "clapbogi"})
    s.push_back({c, false, [](uint32_t seed) {
                   Wave w = Murmur(2.5, 0.4, seed);
                   // The swell is applied before the claps are mixed in, so they keep their level.
                   // They end before 2.5 seconds and do not lengthen the sound.
                   for (size_t i = 0; i < w.size(); ++i) w[i] *= static_cast<float>(std::sin(M_PI * i / w.size()));
                   Mix(w, Bursts(20, 0.1, 0.2, 0.25, seed + 7), 0.3);
                   return w;
                 }});
  s.push_back({"crwddspt", false, [](uint32_t) { return Tone(1.2, 220, 140, 2, 0.4); }});
  return s;
}

// The announcer's lines: stem, folder below DATA ('|' separated, "" for SOUNDS itself), the lines of its variants.
struct Spoken {
  const char* stem;
  const char* folder;
  // One entry a variant. Without numbering, the variants would share a file name and overwrite
  // each other, so an unnumbered stem takes a single line.
  std::vector<const char*> lines;
  bool numbered;  // variants are the stem and a number
};

const std::vector<Spoken>& Lines() {
  static const std::vector<Spoken> lines = {
      {"rngannc1", "", {"Would the owner of the blue cart please return to the clubhouse."}, false},
      {"rngannc2", "", {"The range will close in thirty minutes. Please finish your buckets."}, false},
      {"playsafe", "", {"Play it safe."}, false},
      {"goforit", "", {"Go for it!"}, false},
      {"zarshot", "", {"Shot of the day!"}, false},
      {"inzone", "", {"In the zone."}, false},
  };
  return lines;
}

// Where spoken lines are kept between runs: speaking is by far the slowest step, and the same speaker says the
// same words the same way every time. TEEBOX_SPEECH_CACHE names the folder ("" turns the cache off); by default
// it is below the person's cache folder.
fs::path SpeechCacheFolder() {
  // The first variable counts even when it is empty, while the other two must hold something. If
  // none is usable the path is empty, and Speak then neither reads nor writes a cache.
  if (const char* own = std::getenv("TEEBOX_SPEECH_CACHE")) return own;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return fs::path(xdg) / "teebox" / "speech";
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".cache" / "teebox" / "speech";
  return {};
}

// The speaker's own version line, so that another speaker's voice is never taken from the cache.
const std::string& SpeakerVersion(const std::string& speaker) {
  static std::mutex lock;
  static std::map<std::string, std::string> versions;
  // The lock is held while the program runs, so threads asking at the same time wait and it is
  // started once per speaker. The returned reference stays good after unlocking, since a std::map
  // does not move its entries and this one is not written again.
  std::lock_guard<std::mutex> hold(lock);
  auto [at, added] = versions.try_emplace(speaker);
  // A failure is remembered as an empty version, which makes Speak do without the cache.
  if (added) {
    if (FILE* p = ::popen((speaker + " --version 2>/dev/null").c_str(), "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, p)) at->second += line;
      ::pclose(p);
    }
  }
  return at->second;
}

std::vector<int16_t> ReadPcm(const fs::path& file) {
  // Read in one go: a spoken line is hundreds of kilobytes.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // The file was opened at its end, so the position is its size. tellg gives -1 on failure, which
  // the max turns into 0.
  std::vector<char> bytes(in ? static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)) : 0);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Keeps only what was really read; a file that could not be opened ends up as no samples.
  bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  // Two bytes make a sample, low byte first, and an odd last byte is dropped.
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return pcm;
}

// The speaker's words as 16-bit mono samples at our rate, through sox; empty when either cannot be run.
std::vector<int16_t> Speak(const std::string& speaker, const std::string& text, const fs::path& scratch) {
  // Looks in the cache first, then runs the speaker and stores what it said. The files in
  // `scratch` have fixed names, so callers running at the same time each need a folder of their
  // own.
  const fs::path cache = SpeechCacheFolder();
  const std::string& version = SpeakerVersion(speaker);
  fs::path cached;
  if (!cache.empty() && !version.empty()) {
    char key[40];
    // The text is hashed twice, once behind a "#", so two lines would have to collide in both
    // hashes to share a file. The three hashes make 24 hex digits, which fit the buffer with the
    // ending.
    std::snprintf(key, sizeof key, "%08x%08x%08x.raw", Seed(speaker + '\n' + version), Seed(text), Seed("#" + text));
    cached = cache / key;
    // With an error code, a cache that cannot be examined counts as a miss instead of throwing.
    std::error_code ec;
    if (fs::is_regular_file(cached, ec)) return ReadPcm(cached);
  }
  const fs::path wav = scratch / "line.wav", raw = scratch / "line.raw";
  std::string quoted = "'";
  // Inside single quotes the shell takes all but the quote itself literally, so a quote closes the
  // string, adds an escaped one and opens it again: It's becomes 'It'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command = speaker + " -s 150 -w '" + wav.string() + "' " + quoted + " >/dev/null 2>&1 && sox '" +
                              wav.string() + "' -r " + std::to_string(kRate) + " -c 1 -b 16 -e signed-integer -t raw '" +
                              raw.string() + "' >/dev/null 2>&1";
  // The && makes the status non-zero when either program fails. The empty result tells the callers
  // to put a murmur in its place.
  if (std::system(command.c_str()) != 0) return {};
  std::vector<int16_t> pcm = ReadPcm(raw);
  // An empty recording is not stored, so the next run tries that line again.
  if (!cached.empty() && !pcm.empty()) {
    // Other runs may fill the same entry at once: each writes a name of its own and renames it into place.
    std::error_code ec;
    fs::create_directories(cache, ec);
    // The process id keeps separate runs apart, and the scratch folder's name the threads within
    // one run.
    const fs::path own = cached.string() + "." + std::to_string(::getpid()) + "." + scratch.filename().string();
    fs::copy_file(raw, own, fs::copy_options::overwrite_existing, ec);
    // The rename stays within one folder and replaces the entry in a single step, so a reader does
    // not meet a half-written file. If storing fails, only the leftover is removed; the samples
    // are still returned.
    if (!ec) fs::rename(own, cached, ec);
    if (ec) fs::remove(own, ec);
  }
  return pcm;
}

// A tune: notes (semitones from A 220 Hz, -99 a rest) of equal length, a plucked voice over a soft bass on the
// first note of each bar, as 16-bit stereo with the voice a little to the left and the bass to the right.
void Tune(const std::vector<int>& notes, double noteSeconds, int beatsPerBar, Wave& left, Wave& right) {
  for (size_t i = 0; i < notes.size(); ++i) {
    const double at = static_cast<double>(i) * noteSeconds;
    // A rest on the first beat of a bar drops the bass as well. Rests at the end add no samples,
    // so the tune stops when its last note has died away.
    if (notes[i] == -99) continue;
    const double f = 220.0 * std::pow(2.0, notes[i] / 12.0);
    // Each note lasts one and a half steps and rings into the next; the line below adds its octave
    // for colour.
    Wave voice = Tone(noteSeconds * 1.5, f, f, 3.5, 0.35);
    Mix(voice, Tone(noteSeconds * 1.5, 2 * f, 2 * f, 6, 0.1), 0);
    Mix(left, voice, at, 1.0);
    Mix(right, voice, at, 0.6);
    if (i % static_cast<size_t>(beatsPerBar) == 0) {
      // The remainder brings the note down to the octave from 55 Hz: 15 becomes 3, about 65 Hz. A
      // negative note keeps its sign, so -2 lands just below, at 49 Hz.
      const double b = 55.0 * std::pow(2.0, (notes[i] % 12) / 12.0);
      Wave bass = Tone(noteSeconds * beatsPerBar, b, b, 1.2, 0.4, 0.02);
      Mix(left, bass, at, 0.5);
      Mix(right, bass, at, 1.0);
    }
  }
  // Callers walk both channels by the left one's size, so the two must be equally long.
  right.resize(left.size(), 0.0f);
}

std::vector<uint8_t> TuneWav(const std::vector<int>& notes, double noteSeconds, int beatsPerBar) {
  Wave left, right;
  Tune(notes, noteSeconds, beatsPerBar, left, right);
  const std::vector<int16_t> l = ToPcm(left), r = ToPcm(right);
  // The four zeros hold the place of the RIFF size, which is known only once all samples are in.
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  auto put = [&wav](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t data = static_cast<uint32_t>(l.size() * 4);
  // The format chunk: 16 bytes long, PCM, two channels, the rate, bytes a second, 4 bytes a frame,
  // 16 bits a sample.
  put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
  wav.insert(wav.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  for (size_t i = 0; i < l.size(); ++i) put(static_cast<uint16_t>(l[i]), 2), put(static_cast<uint16_t>(r[i]), 2);
  // The size leaves out the "RIFF" tag and the field itself: with a 44-byte header that is 36 plus
  // the sample data.
  const uint32_t riff = static_cast<uint32_t>(wav.size() - 8);
  for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return wav;
}

}  // namespace

void WriteMusicDisc(const fs::path& disc) {
  // Creating the inner folder also creates `disc`, which the files below are written to.
  fs::create_directories(disc / "QV99");
  const std::string program = "teebox demo disc\n";
  writeBytesTo(disc / "Zarvo99.exe", std::vector<uint8_t>(program.begin(), program.end()));
  const std::vector<std::vector<int>> tunes = {
      {3, 7, 10, 15, 14, 10, 7, 10, 8, 12, 15, 20, 19, 15, 12, 15, 10, 14, 17, 22, 20, 17, 14, 10, 3, -99, 3, -99},
      {0, 4, 7, 4, 5, 9, 12, 9, 7, 11, 14, 11, 12, -99, 7, -99, 0, 4, 7, 12, 11, 7, 5, 2, 0, -99, -99, -99},
      {10, 9, 7, 5, 3, 5, 7, 3, 2, 3, 5, 2, -2, -99, -2, -99, 10, 12, 14, 15, 17, 15, 14, 12, 10, -99, -99, -99},
  };
  // One note length per tune, matched by position, so another tune needs another length.
  const double lengths[3] = {0.22, 0.26, 0.3};
  for (size_t t = 0; t < tunes.size(); ++t) {
    char name[16];
    // File numbers begin at 02: the three tunes become TRACK02.WAV to TRACK04.WAV.
    std::snprintf(name, sizeof name, "TRACK%02zu.WAV", t + 2);
    writeBytesTo(disc / name, TuneWav(tunes[t], lengths[t], 4));
  }
}

void WriteCourseTheme(const fs::path& courseFolder) {
  static const std::vector<int> kTheme = {0, 4, 7, 12, 11, 7, 9, 5, 7, 4, 5, 2, 4, -99, 0, -99,
                                          5, 9, 12, 9, 7, 11, 14, 11, 12, 7, 4, 7, 0, -99, -99, -99};
  Wave left, right;
  Tune(kTheme, 0.24, 4, left, right);
  // The theme is mono: the average of both channels replaces the left one in place.
  for (size_t i = 0; i < left.size(); ++i) left[i] = 0.5f * (left[i] + right[i]);
  writeBytesTo(courseFolder / "theme.pat", Patch(ToPcm(left), false, false));
}

std::vector<std::string> DemoSoundNames() {
  std::vector<std::string> names;
  for (const Synth& s : Synths()) names.emplace_back(s.name);
  for (const Spoken& s : Lines())
    if (!*s.folder) names.emplace_back(s.stem);
  return names;
}

void WriteCommentary(const fs::path& data, int holes, const std::string& only, const std::string& speaker) {
  std::vector<SpokenFamily> families = CommentaryFamilies(holes);
  // Keeps the families whose folder begins with `only`; a match further along does not count.
  std::erase_if(families, [&only](const SpokenFamily& f) { return f.folder.rfind(only, 0) != 0; });
  const fs::path root = data.parent_path();
  // Each family is spoken once, by a few speakers at a time; its variants share the recording.
  std::vector<std::vector<uint8_t>> patches(families.size());
  // Taking a number from `next` gives each family to exactly one worker. Each then writes its own
  // element of `patches`, which already has its full size, so no lock is needed.
  std::atomic<size_t> next{0};
  // Once one line fails, families taken up afterwards are not spoken at all but get the murmur
  // directly. Those already being spoken may still succeed.
  std::atomic<bool> failed{false};
  auto work = [&](int worker) {
    const fs::path scratch = data / (".speech" + std::to_string(worker));
    fs::create_directories(scratch);
    for (size_t i; (i = next++) < families.size();) {
      std::vector<int16_t> pcm = failed ? std::vector<int16_t>{} : Speak(speaker, families[i].text, scratch);
      if (pcm.empty()) {
        failed = true;
        // The text is the seed, so different lines murmur differently but the same way in each
        // run.
        pcm = ToPcm(Murmur(1.0, 0.5, Seed(families[i].text)));
      }
      patches[i] = Patch(pcm, false, true);
    }
    fs::remove_all(scratch);
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) workers.emplace_back(work, w);
  // The workers use this function's locals by reference, and the results are read only after all
  // of them have ended.
  for (std::thread& t : workers) t.join();
  if (failed) std::fprintf(stderr, "mkdemo: %s cannot be run; the commentary murmurs instead\n", speaker.c_str());
  for (size_t i = 0; i < families.size(); ++i) {
    std::string rest = families[i].folder;
    for (char& c : rest) c = c == '|' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const fs::path folder = root / rest;
    fs::create_directories(folder);
    const fs::path first = folder / (families[i].files[0] + ".pat");
    writeBytesTo(first, patches[i]);
    for (size_t v = 1; v < families[i].files.size(); ++v) {
      const fs::path other = folder / (families[i].files[v] + ".pat");
      std::error_code ec;
      // A hard link cannot be made over an existing file, so one from an earlier run has to go
      // first.
      fs::remove(other, ec);
      fs::create_hard_link(first, other, ec);
      // Where the link cannot be made, the variant gets a full copy. Linked variants are one file
      // under several names, so changing one in place changes them all.
      if (ec) writeBytesTo(other, patches[i]);
    }
  }
}

void WriteSounds(const fs::path& data, const std::string& speaker) {
  const fs::path sounds = data / "SOUNDS";
  fs::create_directories(sounds);
  for (const Synth& s : Synths())
    writeBytesTo(sounds / (std::string(s.name) + ".pat"), Patch(ToPcm(s.make(Seed(s.name))), s.looped, false));
  const fs::path scratch = data / ".speech";
  fs::create_directories(scratch);
  // The message appears once, but unlike the commentary each further line is still tried.
  bool warned = false;
  for (const Spoken& s : Lines()) {
    // "data|sounds|x" below the root is DATA/SOUNDS/X here.
    std::string rest = s.folder;
    for (char& c : rest) c = c == '|' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const fs::path folder = *s.folder ? data.parent_path() / rest : sounds;
    fs::create_directories(folder);
    for (size_t v = 0; v < s.lines.size(); ++v) {
      std::vector<int16_t> pcm = Speak(speaker, s.lines[v], scratch);
      if (pcm.empty()) {
        if (!warned) std::fprintf(stderr, "mkdemo: %s cannot be run; the announcer murmurs instead\n", speaker.c_str());
        warned = true;
        pcm = ToPcm(Murmur(1.2, 0.5, Seed(s.lines[v])));
      }
      const std::string name = std::string(s.stem) + (s.numbered ? std::to_string(v + 1) : "") + ".pat";
      // Speech is stored compressed, while the synthesised sounds above are plain PCM.
      writeBytesTo(folder / name, Patch(pcm, false, true));
    }
  }
  fs::remove_all(scratch);
}

}  // namespace mkdemo
