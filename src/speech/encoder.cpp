#include "encoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "speechdsp.h"

namespace speech {
namespace {

constexpr int kBuffer = 322;     // analysis buffer
constexpr int kFrameStart = 10;  // first sample of the frame being coded; the ten before feed the residual
constexpr int kLpcStart = 114;   // LPC window: the newest 208 samples, half a frame ahead
constexpr int kWeightedHistory = 200;
constexpr int kFirTaps = 63;
constexpr int kSmoothTaps = 9;

// Taps 0..31 of the symmetric low-pass, in units of 2^-15 (tap 31 is the centre).
constexpr int kLowPassHalf[32] = {0,    0,    3,   -5,   2,    7,     -26,  49,   -69,  74,    -53,
                                  0,    81,   -175, 257, -294, 258,   -132, -78,  344,  -608,  797,
                                  -832, 647,  -204, -489, 1382, -2379, 3355, -4175, 4723, 27852};
constexpr float kNoiseShape[kOrder] = {0.024375f, -0.034015f, 0.025716f,  -0.001592f, 0.007038f,
                                       -0.012987f, 0.002397f, -0.000938f, -0.003029f, 0.000752f};
constexpr float kSmooth[kSmoothTaps] = {0.0093f, 0.0476f, 0.1224f, 0.2022f, 0.2370f,
                                        0.2022f, 0.1224f, 0.0476f, 0.0093f};

// Four lanes of a vector register.
typedef float Float4 __attribute__((vector_size(16)));

// The encoder is built for registers of W lanes (4, 8 or 16, one build each): a row of sixteen or eight lanes is
// 16 / W or 8 / W registers side by side, every lane making the same additions in the same order whatever W is.
// A vector type wider than the processor's registers is kept in memory, so no build uses one. A scalar in an
// operation with a register stands for itself in every lane: a function that makes such a register would be
// built for the baseline processor and fill a sixteen-lane one lane by lane.
template <int W>
struct Lanes {
  typedef float Float __attribute__((vector_size(4 * W)));
  typedef int Int __attribute__((vector_size(4 * W)));
};
template <int W>
using Vec = typename Lanes<W>::Float;
template <int W>
using IntVec = typename Lanes<W>::Int;

template <int W>
inline Vec<W> Load(const float* p) {
  Vec<W> v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <int W>
inline void Store(float* p, Vec<W> v) {
  std::memcpy(p, &v, sizeof v);
}

// The registers of a row of eight: a build of sixteen lanes takes eight.
constexpr int Narrow8(int w) { return w < 8 ? w : 8; }

// Sixteen shifts of a pulse codebook's correlation are made together from the pulses that reach any of them, in
// template order: each pulse's window of the backward-filtered target (kept reversed, with room around it)
// starts at the pulse's offset, and a negative pulse subtracts it.
constexpr int kShiftBlocks = 256 / 16;
constexpr int kShiftRoom = 16;
constexpr int kReversedSpan = kShiftRoom + kSubframeSamples + kShiftRoom;

// The windows of every block, known when the encoder is built: each block's additions are written out, with
// no loop whose end changes from block to block.
struct PulseBlocks {
  int count[3][kShiftBlocks] = {};
  int offset[3][kShiftBlocks][kPulses] = {};
  bool negative[3][kShiftBlocks][kPulses] = {};
};

constexpr PulseBlocks MakePulseBlocks() {
  PulseBlocks blocks;
  for (int b = 0; b < 3; ++b)
    for (int k = 0; k < kShiftBlocks; ++k)
      for (int i = 0; i < kPulses; ++i) {
        const int pos = kPulsePositions[b][i];
        // Lane l is shift 16k + l, which takes d[pos - 16k - l].
        if (pos < 16 * k || pos - (kSubframeSamples - 1) > 16 * k + 15) continue;
        const int p = blocks.count[b][k]++;
        blocks.offset[b][k][p] = kShiftRoom + 16 * k - pos + (kSubframeSamples - 1);
        blocks.negative[b][k][p] = kPulseSigns[i] < 0;
      }
  return blocks;
}

inline constexpr PulseBlocks kPulseBlocks = MakePulseBlocks();

struct EncoderState {
  float prevLar[kOrder] = {};
  int q = 0;
  float hpIn[3] = {};   // x[n-1..n-3]
  float hpOut[3] = {};  // y[n-1..n-3]
  float fir[kFirTaps - 1] = {};  // newest last
  float weightMem[kOrder] = {};  // open-loop A(z)/A(z/0.8) output, newest first
  float synthMem[kOrder] = {};   // weighted synthesis 1/A(z/0.8) output, newest first
  int subframe = 0;
};

struct Tables {
  float lowPass[kFirTaps];
  float lar[kOrder][64];
  int larSize[kOrder];
  float pitch[8];
  float gain[kGainRows][3];
  float pulseCountF[3][256];  // pulses of each codebook inside the subframe at each shift (one past the last)
  Tables() {
    for (int b = 0; b < 3; ++b)
      for (int j = 0; j < 255; ++j) {
        int count = 0;
        for (int i = 0; i < kPulses; ++i) {
          int pos = kPulsePositions[b][i] - j;
          count += pos >= 0 && pos < kSubframeSamples;
        }
        pulseCountF[b][j] = static_cast<float>(count);
      }
    for (auto& counts : pulseCountF) counts[255] = 1;
    for (int j = 0; j < 32; ++j) lowPass[j] = lowPass[kFirTaps - 1 - j] = static_cast<float>(kLowPassHalf[j]) / 32768.0f;
    for (int i = 0; i < kOrder; ++i) {
      larSize[i] = 1 << kLarBits[i];
      for (int j = 0; j < larSize[i]; ++j) lar[i][j] = static_cast<float>(kLarTables[i][j]);
    }
    for (int i = 0; i < 8; ++i) pitch[i] = static_cast<float>(kPitchGainTable[i]);
    for (int r = 0; r < kGainRows; ++r)
      for (int b = 0; b < 3; ++b) gain[r][b] = static_cast<float>(kCodebookGainTable[r][b]);
  }
};

EncoderState g_state;
const float (*g_trainingTable)[3] = nullptr;
GainObserver g_observer = nullptr;
void* g_observerContext = nullptr;

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// Everything reset at the start of a call.
struct CallState {
  float buffer[kBuffer] = {};
  float excitation[kHistorySamples] = {};
  float weighted[kWeightedHistory] = {};      // smoothed weighted speech for the open-loop lag
  float smoothMem[kSmoothTaps - 1] = {};      // last weighted samples, oldest first
  float energy[kEnergyLevels];
  float weightPow[kOrder];                    // 0.8^i
  alignas(32) float gainColumns[3][kGainRows];  // the gain table searched, column by column
  // The next block's high-pass outputs, made a sample at a time inside the subframes' three all-pole filter loops
  // (their chains of additions wait side by side), from a copy of the filter's state that the block takes when it
  // is read.
  struct {
    const uint8_t* src = nullptr;  // the block's bytes; null when none is being made
    int done = 0;
    float in[3], out[3];      // in: the block's last three inputs, made with inputTerms
    float inputTerms[kFrameSamples];
    float y[kFrameSamples];
  } next;
};

inline float HighPassInput(const uint8_t* sample) {
  int16_t raw = static_cast<int16_t>(static_cast<uint16_t>(sample[0] | sample[1] << 8));
  return static_cast<float>(raw) / 32768.0f;
}

// The high-pass filter's sum of seven terms, in its order: first the four of the input (x and the three before,
// newest first), which no output waits for, then the three of the outputs before (newest first).
inline float HighPassInputTerms(float x, float x1, float x2, float x3) {
  return 0.959696f * x - 2.879088f * x1 + 2.879088f * x2 - 0.959696f * x3;
}

inline float HighPassOutput(float inputTerms, float (&out)[3]) {
  float y = inputTerms + 2.918063f * out[0] - 2.838800f * out[1] + 0.920701f * out[2];
  out[2] = out[1], out[1] = out[0], out[0] = y;
  return y;
}

// One input sample through the high-pass filter; in and out hold the last three, newest first.
inline float HighPass(const uint8_t* sample, float (&in)[3], float (&out)[3]) {
  const float x = HighPassInput(sample);
  const float terms = HighPassInputTerms(x, in[0], in[1], in[2]);
  in[2] = in[1], in[1] = in[0], in[0] = x;
  return HighPassOutput(terms, out);
}

// Starts the next block (its input terms all at once: only the output terms wait from sample to sample).
inline void HighPassStart(CallState& cs, const uint8_t* src, const float (&in)[3], const float (&out)[3]) {
  float x[3 + kFrameSamples];  // oldest first
  x[0] = in[2], x[1] = in[1], x[2] = in[0];
  for (int n = 0; n < kFrameSamples; ++n) x[3 + n] = HighPassInput(src + 2 * n);
  for (int n = 0; n < kFrameSamples; ++n)
    cs.next.inputTerms[n] = HighPassInputTerms(x[3 + n], x[2 + n], x[1 + n], x[n]);
  for (int i = 0; i < 3; ++i) cs.next.in[i] = x[3 + kFrameSamples - 1 - i];
  std::memcpy(cs.next.out, out, sizeof cs.next.out);
  cs.next.src = src;
  cs.next.done = 0;
}

// The next block's next high-pass sample, when a block is being made.
inline void HighPassNext(CallState& cs) {
  if (!cs.next.src || cs.next.done == kFrameSamples) return;
  cs.next.y[cs.next.done] = HighPassOutput(cs.next.inputTerms[cs.next.done], cs.next.out);
  ++cs.next.done;
}

// Sixteen low-pass outputs from out[i] on for each of kBlocks blocks side by side: tap by tap, each output still
// sums its taps in order, and the blocks' chains of additions wait together instead of one after another.
template <int W, int kBlocks>
void LowPassBlocks(const Tables& t, const float* work, int i, int n, float* out) {
  constexpr int kParts = 16 / W * kBlocks;
  Vec<W> sum[kParts] = {};
  for (int j = 0; j < kFirTaps; ++j) {
    const float taps = t.lowPass[j];
    for (int k = 0; k < kParts; ++k) sum[k] += taps * Load<W>(work + kFirTaps - 1 - j + i + W * k);
  }
  for (int k = 0; k < kBlocks; ++k) {
    float all[16];
    for (int q = 0; q < 16 / W; ++q) Store<W>(all + W * q, sum[16 / W * k + q]);
    const int at = i + 16 * k;
    std::memcpy(out + at, all, sizeof(float) * static_cast<size_t>(std::min(16, n - at)));
  }
}

template <int W>
void LowPassBlock(const Tables& t, const float* work, int i, int n, float* out) {
  LowPassBlocks<W, 1>(t, work, i, n, out);
}

template <int W>
void Prefilter(EncoderState& st, CallState& cs, const Tables& t, const uint8_t* src, int n, float* out) {
  float work[kFirTaps - 1 + kFrameSamples + 16];
  std::memcpy(work, st.fir, sizeof st.fir);
  std::fill(work + kFirTaps - 1 + n, work + kFirTaps - 1 + n + 16, 0.0f);  // the last block's spare lanes
  if (cs.next.src == src && cs.next.done == n) {  // high-passed already, during the frame before
    std::memcpy(work + kFirTaps - 1, cs.next.y, sizeof(float) * static_cast<size_t>(n));
    std::memcpy(st.hpIn, cs.next.in, sizeof st.hpIn);
    std::memcpy(st.hpOut, cs.next.out, sizeof st.hpOut);
    cs.next.src = nullptr;
    int i = 0;
    // Four blocks at once where their registers fit beside the taps.
    constexpr int kAtOnce = W == 4 ? 2 : 4;
    for (; i + 16 * kAtOnce <= n; i += 16 * kAtOnce) LowPassBlocks<W, kAtOnce>(t, work, i, n, out);
    for (; i < n; i += 16) LowPassBlock<W>(t, work, i, n, out);
    std::memcpy(st.fir, work + n, sizeof st.fir);
    return;
  }
  cs.next.src = nullptr;
  // The high-pass filter is one chain of additions from sample to sample; the low-pass blocks run inside its
  // loop, each one block behind the samples it needs, so that their work fills the chain's waits.
  int lowPassed = 0;
  for (int i = 0; i < n; ++i) {
    work[kFirTaps - 1 + i] = HighPass(src + 2 * i, st.hpIn, st.hpOut);
    if (i - lowPassed == 31) {
      LowPassBlock<W>(t, work, lowPassed, n, out);
      lowPassed += 16;
    }
  }
  for (; lowPassed < n; lowPassed += 16) LowPassBlock<W>(t, work, lowPassed, n, out);
  std::memcpy(st.fir, work + n, sizeof st.fir);
}

// Reflection coefficients of A(z) from R[0..10]; a failing recursion leaves the remaining ones at zero.
void Levinson(const float r[kOrder + 1], float k[kOrder]) {
  float a[kOrder + 1] = {}, next[kOrder + 1];
  float err = r[0];
  std::fill(k, k + kOrder, 0.0f);
  for (int m = 1; m <= kOrder; ++m) {
    if (!(err > 0)) return;
    float acc = r[m];
    for (int j = 1; j < m; ++j) acc += a[j] * r[m - j];
    float km = -acc / err;
    if (!(std::fabs(km) < 1.0f)) return;
    for (int j = 1; j < m; ++j) next[j] = a[j] + km * a[m - j];
    for (int j = 1; j < m; ++j) a[j] = next[j];
    a[m] = km;
    k[m - 1] = km;
    err *= 1.0f - km * km;
  }
}

// The nearest entry of a rising table, the upper one on a tie. The first entry not below value is found by
// counting the entries below it (what a bisection finds in a rising table, without a branch to foresee).
template <typename Entry>
int NearestLar(float value, Entry entry, int size) {
  int lo = 0;
  for (int i = 0; i < size; ++i) lo += entry(i) < value;
  if (lo == size) return size - 1;
  if (lo > 0 && value - entry(lo - 1) < entry(lo) - value) return lo - 1;
  return lo;
}

// The analysis window 0.54f - 0.46f * cos(2 pi n / 208), n in single precision, with each cosine correctly
// rounded. Written out because the C library's cosf and a compiler folding the cosine at build time differ in
// the last bit at some n, and one bit of the window changed the coded bytes between builds.
constexpr float kAnalysisWindow[kFrameSamples] = {
    0x1.47ae18p-4f, 0x1.488a28p-4f, 0x1.4b1e18p-4f, 0x1.4f6958p-4f, 0x1.556afp-4f, 0x1.5d2168p-4f,
    0x1.668afp-4f, 0x1.71a568p-4f, 0x1.7e6e28p-4f, 0x1.8ce24p-4f, 0x1.9cfe4p-4f, 0x1.aebe78p-4f,
    0x1.c21ebp-4f, 0x1.d71a7p-4f, 0x1.edaccp-4f, 0x1.02e838p-3f, 0x1.0fbfe8p-3f, 0x1.1d5a7p-3f,
    0x1.2bb4a4p-3f, 0x1.3acb28p-3f, 0x1.4a9a78p-3f, 0x1.5b1ee4p-3f, 0x1.6c548cp-3f, 0x1.7e3768p-3f,
    0x1.90c354p-3f, 0x1.a3f3f8p-3f, 0x1.b7c4d4p-3f, 0x1.cc315p-3f, 0x1.e1349cp-3f, 0x1.f6c9dp-3f,
    0x1.0675f4p-2f, 0x1.11cadep-2f, 0x1.1d60fap-2f, 0x1.293598p-2f, 0x1.3545f4p-2f, 0x1.418f3ap-2f,
    0x1.4e0e8cp-2f, 0x1.5ac1p-2f, 0x1.67a3ap-2f, 0x1.74b368p-2f, 0x1.81ed4cp-2f, 0x1.8f4e34p-2f,
    0x1.9cd2fep-2f, 0x1.aa7886p-2f, 0x1.b83b98p-2f, 0x1.c619p-2f, 0x1.d40d7cp-2f, 0x1.e215d4p-2f,
    0x1.f02eb4p-2f, 0x1.fe54dcp-2f, 0x1.06427ap-1f, 0x1.0d5ddcp-1f, 0x1.147ae2p-1f, 0x1.1b97eap-1f,
    0x1.22b34cp-1f, 0x1.29cb58p-1f, 0x1.30de6cp-1f, 0x1.37eadcp-1f, 0x1.3eef06p-1f, 0x1.45e946p-1f,
    0x1.4cd7f8p-1f, 0x1.53b982p-1f, 0x1.5a8c46p-1f, 0x1.614eacp-1f, 0x1.67ff2p-1f, 0x1.6e9c1p-1f,
    0x1.7523f4p-1f, 0x1.7b9544p-1f, 0x1.81ee8p-1f, 0x1.882e2ap-1f, 0x1.8e52ccp-1f, 0x1.945afcp-1f,
    0x1.9a4548p-1f, 0x1.a01058p-1f, 0x1.a5bac8p-1f, 0x1.ab4354p-1f, 0x1.b0a89ep-1f, 0x1.b5e97p-1f,
    0x1.bb049p-1f, 0x1.bff8c6p-1f, 0x1.c4c4fp-1f, 0x1.c967eap-1f, 0x1.cde0a2p-1f, 0x1.d22e0cp-1f,
    0x1.d64f28p-1f, 0x1.da42f8p-1f, 0x1.de089cp-1f, 0x1.e19f28p-1f, 0x1.e505ccp-1f, 0x1.e83bb6p-1f,
    0x1.eb402cp-1f, 0x1.ee1278p-1f, 0x1.f0b1eep-1f, 0x1.f31df4p-1f, 0x1.f555fcp-1f, 0x1.f7597cp-1f,
    0x1.f928p-1f, 0x1.fac118p-1f, 0x1.fc2466p-1f, 0x1.fd5198p-1f, 0x1.fe4866p-1f, 0x1.ff0898p-1f,
    0x1.ff92p-1f, 0x1.ffe48p-1f, 0x1p+0f, 0x1.ffe48p-1f, 0x1.ff92p-1f, 0x1.ff0898p-1f,
    0x1.fe4866p-1f, 0x1.fd5198p-1f, 0x1.fc2466p-1f, 0x1.fac116p-1f, 0x1.f927fep-1f, 0x1.f7597cp-1f,
    0x1.f555fcp-1f, 0x1.f31df4p-1f, 0x1.f0b1eep-1f, 0x1.ee1276p-1f, 0x1.eb402cp-1f, 0x1.e83bb4p-1f,
    0x1.e505cap-1f, 0x1.e19f28p-1f, 0x1.de089cp-1f, 0x1.da42fap-1f, 0x1.d64f24p-1f, 0x1.d22e0cp-1f,
    0x1.cde0ap-1f, 0x1.c967e8p-1f, 0x1.c4c4ecp-1f, 0x1.bff8c4p-1f, 0x1.bb049p-1f, 0x1.b5e97p-1f,
    0x1.b0a89cp-1f, 0x1.ab434cp-1f, 0x1.a5bac8p-1f, 0x1.a01054p-1f, 0x1.9a4544p-1f, 0x1.945afcp-1f,
    0x1.8e52c8p-1f, 0x1.882e24p-1f, 0x1.81ee7ap-1f, 0x1.7b9546p-1f, 0x1.7523fp-1f, 0x1.6e9c0cp-1f,
    0x1.67ff2p-1f, 0x1.614eacp-1f, 0x1.5a8c4p-1f, 0x1.53b97cp-1f, 0x1.4cd7fap-1f, 0x1.45e946p-1f,
    0x1.3eefp-1f, 0x1.37eadcp-1f, 0x1.30de6ap-1f, 0x1.29cb58p-1f, 0x1.22b34ap-1f, 0x1.1b97eap-1f,
    0x1.147ae2p-1f, 0x1.0d5dd8p-1f, 0x1.064278p-1f, 0x1.fe54d8p-2f, 0x1.f02eb2p-2f, 0x1.e215cep-2f,
    0x1.d40d7ap-2f, 0x1.c618fcp-2f, 0x1.b83b94p-2f, 0x1.aa788p-2f, 0x1.9cd2fap-2f, 0x1.8f4e2ep-2f,
    0x1.81ed46p-2f, 0x1.74b364p-2f, 0x1.67a3a8p-2f, 0x1.5ac0fcp-2f, 0x1.4e0e86p-2f, 0x1.418f32p-2f,
    0x1.3545eap-2f, 0x1.29359p-2f, 0x1.1d60f2p-2f, 0x1.11caep-2f, 0x1.0675fap-2f, 0x1.f6c9cp-3f,
    0x1.e13488p-3f, 0x1.cc313cp-3f, 0x1.b7c4c8p-3f, 0x1.a3f3e8p-3f, 0x1.90c35cp-3f, 0x1.7e376cp-3f,
    0x1.6c548cp-3f, 0x1.5b1edp-3f, 0x1.4a9a68p-3f, 0x1.3acb18p-3f, 0x1.2bb494p-3f, 0x1.1d5a7p-3f,
    0x1.0fbfe8p-3f, 0x1.02e838p-3f, 0x1.edaccp-4f, 0x1.d71a5p-4f, 0x1.c21e98p-4f, 0x1.aebe6p-4f,
    0x1.9cfe4p-4f, 0x1.8ce238p-4f, 0x1.7e6e28p-4f, 0x1.71a568p-4f, 0x1.668afp-4f, 0x1.5d2158p-4f,
    0x1.556ae8p-4f, 0x1.4f6958p-4f, 0x1.4b1e18p-4f, 0x1.488a28p-4f,
};

template <int W>
void AnalyseFrame(const float* b, const Tables& t, SpeechFrameParams& params, const float energy[kEnergyLevels]) {
  const float* x = b + kLpcStart;

  float xw[kFrameSamples];
  for (int n = 0; n < kFrameSamples; ++n) xw[n] = x[n] * kAnalysisWindow[n];
  // All lags of a sample at once, each still summed in sample order: the windowed samples newest first, with
  // zeros before the first (a lag past the start adds nothing) and room for the last load's spare lanes.
  constexpr int kPad = 16;
  float newestFirst[kPad + kFrameSamples + kPad];
  std::fill(newestFirst, newestFirst + kPad, 0.0f);
  for (int n = 0; n < kFrameSamples; ++n) newestFirst[kPad + kFrameSamples - 1 - n] = xw[n];
  std::fill(newestFirst + kPad + kFrameSamples, std::end(newestFirst), 0.0f);
  // The frame's energy is summed in the same loop: its chain of additions runs beside the lags' instead of
  // before them.
  constexpr int V = Narrow8(W), kParts = 16 / V;
  Vec<V> lag[kParts] = {};  // lags 0..10 (and five unused)
  float e = 0;
  for (int n = 0; n < kFrameSamples; ++n) {
    e += x[n] * x[n];
    const float* past = newestFirst + kPad + kFrameSamples - 1 - n;  // past[i] = xw[n - i]
    const float now = xw[n];
    for (int q = 0; q < kParts; ++q) lag[q] += now * Load<V>(past + V * q);
  }
  e /= static_cast<float>(kFrameSamples);
  float lags[16];
  for (int q = 0; q < kParts; ++q) Store<V>(lags + V * q, lag[q]);
  float r[kOrder + 1];
  for (int i = 0; i <= kOrder; ++i) r[i] = lags[i];
  float k[kOrder] = {};
  if (r[0] > 0) {
    float r0 = r[0];
    for (int i = 0; i <= kOrder; ++i) r[i] /= r0;
    Levinson(r, k);
    float err = 1;
    for (int i = 0; i < kOrder; ++i) err *= 1.0f - k[i] * k[i];
    for (int i = 0; i < kOrder; ++i) r[i] += 0.08f * err * kNoiseShape[i];
    Levinson(r, k);
    float p[kOrder];
    StepUp(k, p);
    float expand = 1;
    for (int i = 0; i < kOrder; ++i) {
      expand *= 0.998f;
      p[i] *= expand;
    }
    StepDown(p, k);
  }
  for (int i = 0; i < kOrder; ++i)
    params.lar[i] = static_cast<uint32_t>(NearestLar(ReflectionToLar(k[i]), [&t, i](int j) { return t.lar[i][j]; }, t.larSize[i]));
  params.energy = static_cast<uint32_t>(QuantiseEnergy(e, energy));
}

// y = x filtered by the all-pole filter with coefficients a (1/A(z/0.8) here) and memory mem (newest first),
// which is advanced. The oldest terms are summed first, so that only the newest output's term waits for the
// sample before: the samples overlap in the processor instead of queuing behind one long chain of additions.
// step() runs every second sample (26 times), so that two such loops a subframe (the three-lane filter's and the
// excitation's synthesis) carry the 208 high-pass steps of a frame: in one loop alone the high-pass chain, longer
// per step, set the loop's pace. The pitch vector's synthesis takes none: it sums the pitch gain's products instead.
constexpr bool StepAt(int n) { return n % 2 == 0; }
static_assert(2 * kSubframes * ((kSubframeSamples + 1) / 2) >= kFrameSamples);

// output(n, y) sees each output as it is made.
template <typename Step, typename Output = void (*)(int, float)>
void AllPole(const float* x, float* y, const float a[kOrder], float mem[kOrder], Step step,
             Output output = [](int, float) {}) {
  float buf[kOrder + kSubframeSamples];
  for (int i = 0; i < kOrder; ++i) buf[kOrder - 1 - i] = mem[i];
  for (int n = 0; n < kSubframeSamples; ++n) {
    float acc = x[n];
    for (int i = kOrder - 1; i >= 0; --i) acc += a[i] * buf[n + kOrder - 1 - i];
    buf[n + kOrder] = acc;
    y[n] = acc;
    output(n, acc);
    if (StepAt(n)) step();
  }
  for (int i = 0; i < kOrder; ++i) mem[i] = buf[kOrder + kSubframeSamples - 1 - i];
}

// Three filters of the same coefficients at once, one to a vector lane: each lane makes the additions of AllPole in
// its order, and the three chains of additions wait together instead of one after another. step() as in AllPole.
template <typename Step>
void AllPoleThree(const float* const (&x)[3], float* const (&y)[3], const float a[kOrder], float* const (&mem)[3],
                  Step step) {
  Float4 buf[kOrder + kSubframeSamples], coef[kOrder];
  for (int i = 0; i < kOrder; ++i) {
    buf[kOrder - 1 - i] = Float4{mem[0][i], mem[1][i], mem[2][i], 0};
    coef[i] = Float4{a[i], a[i], a[i], a[i]};
  }
  for (int n = 0; n < kSubframeSamples; ++n) {
    Float4 acc = {x[0][n], x[1][n], x[2][n], 0};
    for (int i = kOrder - 1; i >= 0; --i) acc += coef[i] * buf[n + kOrder - 1 - i];
    buf[n + kOrder] = acc;
    for (int k = 0; k < 3; ++k) y[k][n] = acc[k];
    if (StepAt(n)) step();
  }
  for (int i = 0; i < kOrder; ++i)
    for (int k = 0; k < 3; ++k) mem[k][i] = buf[kOrder + kSubframeSamples - 1 - i][k];
}

// Also Gain(target, y), its sums made as the outputs are: the filter's chain of additions sets the pace, and
// nothing waits for y to be read back.
// The gain that best scales y to the target, its two sums made in sample order.
struct GainSums {
  float yy = 0, ty = 0;
  void Add(float t, float y) {
    yy += y * y;
    ty += t * y;
  }
  float Gain() const { return yy == 0.0f ? 0.0f : ty / yy; }
};

inline float ZeroStateSynthesisGain(const float* x, float* y, const float pw[kOrder], const float* target) {
  float mem[kOrder] = {};
  GainSums sums;
  AllPole(x, y, pw, mem, [] {}, [&](int n, float yn) { sums.Add(target[n], yn); });
  return sums.Gain();
}

// d[n] = sum over m >= n of target[m] h[m - n], summed in m order, sixteen outputs to a register. Outputs
// n..n+15 run over m from n against the response reversed with zeros after it: the terms before an output's own
// m = n are zero and come first, where the sum is still +0 and stays so.
constexpr int kBackBlocks = (kSubframeSamples + 15) / 16;

// Steps m of the blocks 0..kTop, then the next sixteen m with one block more.
template <int W, int kTop>
void BackwardSteps(Vec<W> (&sum)[16 / W * kBackBlocks], const float* target, const float* padded) {
  constexpr int kEnd = 16 * kTop + 16 < kSubframeSamples ? 16 * kTop + 16 : kSubframeSamples;
  for (int m = 16 * kTop; m < kEnd; ++m) {
    const float tm = target[m];
    const float* hm = padded + kSubframeSamples - 1 - m;  // hm[n] = h[m - n], 0 past m
    for (int q = 0; q < 16 / W * (kTop + 1); ++q) sum[q] += tm * Load<W>(hm + W * q);
  }
  if constexpr (kTop + 1 < kBackBlocks) BackwardSteps<W, kTop + 1>(sum, target, padded);
}

// d has room for whole registers: the outputs past the subframe are +0 (their terms are all zero).
constexpr int kBackLanes = 16 * kBackBlocks;
// The response reversed with zeros after it, made once for the subframe's four backward filters (the zeros are
// made once a call: a subframe writes only the response).
struct ReversedResponse {
  float values[2 * kSubframeSamples + 16] = {};
  void Set(const float* h) {
    for (int k = 0; k < kSubframeSamples; ++k) values[kSubframeSamples - 1 - k] = h[k];
  }
};

template <int W>
void BackwardFilter(const float* target, const ReversedResponse& h, float (&d)[kBackLanes]) {
  Vec<W> sum[16 / W * kBackBlocks] = {};
  BackwardSteps<W, 0>(sum, target, h.values);
  std::memcpy(d, sum, sizeof d);
}

// Zero-state response of 1/A(z/0.8) to a pulse codevector: signed copies of the impulse response. Each pulse
// inside the subframe adds a whole window of the response with zeros before it, so that no loop's length
// depends on where it falls; y[n] still takes its pulses in template order, and the zeros it takes leave it as
// it is (a sum from +0 is never -0).
constexpr int kResponseLead = kSubframeSamples;  // zeros before the response
constexpr int kResponseLanes = 64;               // four registers of sixteen outputs
struct PaddedResponse {
  float values[kResponseLead + kResponseLanes] = {};
  void Set(const float* h) { std::memcpy(values + kResponseLead, h, sizeof(float) * kSubframeSamples); }
};

template <int W>
void PulseResponse(int b, unsigned shift, const PaddedResponse& h, float* y) {
  Vec<W> sum[kResponseLanes / W] = {};
  if (shift < 255) {
    const ShiftPulses& pulses = kShiftPulses.shift[b][shift];
    for (int p = 0; p < pulses.count; ++p) {
      const float* window = h.values + kResponseLead - pulses.at[p];
      const float signs = static_cast<float>(pulses.sign[p]);
      for (int r = 0; r < kResponseLanes / W; ++r) sum[r] += signs * Load<W>(window + W * r);
    }
  }
  float all[kResponseLanes];
  std::memcpy(all, sum, sizeof all);
  std::memcpy(y, all, sizeof(float) * kSubframeSamples);
}

// Optimal gain of filtered vector y against target. Both sums in one pass: two chains of additions side by side.
float Gain(const float* target, const float* y) {
  GainSums sums;
  for (int n = 0; n < kSubframeSamples; ++n) sums.Add(target[n], y[n]);
  return sums.Gain();
}

// op over every lane of a register of four or eight, in halving steps; the result is in every lane.
template <typename R, typename Op>
inline R AcrossLanes(R v, Op op) {
  static_assert(sizeof(R) == 16 || sizeof(R) == 32);
  if constexpr (sizeof(R) == 32) {
    v = op(v, __builtin_shufflevector(v, v, 4, 5, 6, 7, 0, 1, 2, 3));
    v = op(v, __builtin_shufflevector(v, v, 2, 3, 0, 1, 6, 7, 4, 5));
    return op(v, __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6));
  } else {
    v = op(v, __builtin_shufflevector(v, v, 2, 3, 0, 1));
    return op(v, __builtin_shufflevector(v, v, 1, 0, 3, 2));
  }
}

// Where the largest of v[0..n) above -inf first is (n a multiple of 32), as a running best that takes only a
// larger value would find it, or -1 when there is none (all -inf or NaN): each lane of the registers of a row of
// thirty-two keeps its largest and the step where it first was, thirty-two values a step, then the lanes are
// compared. No branch to foresee per value, and several chains of comparisons side by side instead of one.
template <int W>
int FirstLargest(const float* v, int n) {
  constexpr int V = Narrow8(W), kChains = 32 / V;
  typedef IntVec<V> Ints;
  Vec<V> most[kChains];
  for (auto& m : most) m = Vec<V>{} - HUGE_VALF;
  // Each lane keeps the step where its largest first was; its place is found from that at the end.
  Ints where[kChains] = {};
  Ints at = {};
  for (int j = 0; j < n; j += 32, at += 32) {
    for (int c = 0; c < kChains; ++c) {
      const Vec<V> x = Load<V>(v + j + V * c);
      const auto larger = x > most[c];
      most[c] = larger ? x : most[c];
      where[c] = larger ? at : where[c];
    }
  }
  // A lane holds a place only above -inf (never NaN), so the largest lane is -inf exactly when none has one;
  // otherwise the first place among the lanes equal to the largest. Selects instead of branches.
  // Across the lanes in halving steps: the largest is the same whatever order the lanes are compared in (none is
  // NaN, and which of two zeros wins does not matter to the comparisons below), and so is the first place.
  Vec<V> top = most[0];
  for (int c = 1; c < kChains; ++c) top = most[c] > top ? most[c] : top;
  top = AcrossLanes(top, [](Vec<V> a, Vec<V> b) { return a > b ? a : b; });
  Ints lanes, past;
  for (int l = 0; l < V; ++l) lanes[l] = l, past[l] = n;
  Ints places = past;
  for (int c = 0; c < kChains; ++c) {
    const Ints mine = most[c] == top ? where[c] + lanes + V * c : past;
    places = mine < places ? mine : places;
  }
  places = AcrossLanes(places, [](Ints a, Ints b) { return a < b ? a : b; });
  return top[0] == -HUGE_VALF ? -1 : places[0];
}

// Correlation and energy of the newest subframe (every fourth sample) against 8 * kGroups lags in the vector
// lanes, each summed in sample order: at the subframe's sample 4j, lane l takes the past sample from[l - j * back].
template <int W, int kGroups>
void LagScores(const float h[kWeightedHistory], const float* from, int back, float* x, float* e) {
  constexpr int kNewest = kWeightedHistory - kSubframeSamples;
  constexpr int V = Narrow8(W), kParts = 8 / V * kGroups;
  Vec<V> xs[kParts] = {}, es[kParts] = {};
  for (int j = 0; j < kSubframeSamples / 4; ++j) {
    const float nows = h[kNewest + 4 * j];
    for (int g = 0; g < kParts; ++g) {
      const Vec<V> past = Load<V>(from - j * back + V * g);
      xs[g] += nows * past;
      es[g] += past * past;
    }
  }
  std::memcpy(x, xs, sizeof xs);
  std::memcpy(e, es, sizeof es);
}

template <int W>
int OpenLoopLag(const float h[kWeightedHistory]) {
  // The first lag of the best score; a lag scores only when its correlation is positive (the others score -inf,
  // below any score x^2 / e).
  constexpr int V = Narrow8(W);
  auto choose = [](const int* lags, int count, const float* x, const float* e) {
    alignas(32) float value[32];
    IntVec<V> lane;
    for (int l = 0; l < V; ++l) lane[l] = l;
    for (int l = 0; l < 32; l += V, lane += V) {
      const Vec<V> xs = Load<V>(x + l), es = Load<V>(e + l);
      Store<V>(value + l, ((lane < count) & (xs > 0)) ? xs * xs / es : Vec<V>{} - HUGE_VALF);
    }
    const int l = FirstLargest<W>(value, 32);
    return l < 0 ? 0 : lags[l];
  };
  // The history newest first: h[kNewest + m - lag] is newestFirst[51 - m + lag], consecutive lags side by side.
  float newestFirst[kWeightedHistory + 8];
  for (int t = 0; t < kWeightedHistory; ++t) newestFirst[t] = h[kWeightedHistory - 1 - t];
  std::fill(newestFirst + kWeightedHistory, std::end(newestFirst), 0.0f);
  constexpr int kCoarse = 32;  // every fourth lag from 20 to 144
  int coarse[kCoarse];
  float x[kCoarse] = {}, e[kCoarse] = {};  // the fine search fills eight
  for (int l = 0; l < kCoarse; ++l) coarse[l] = 4 * (l + 5);
  // Every fourth of them, from the one of sample 0 and lag 0 (51 + 20 = 3 + 4 * 17): at sample 4j lag
  // 4 (l + 5) is fourths[17 - j + l].
  constexpr int kFourths = (kWeightedHistory - 3 + 3) / 4;
  float fourths[kFourths + 8];
  for (int u = 0; u < kFourths; ++u) fourths[u] = newestFirst[3 + 4 * u];
  std::fill(fourths + kFourths, std::end(fourths), 0.0f);
  LagScores<W, kCoarse / 8>(h, fourths + 17, 1, x, e);
  const int centre = choose(coarse, kCoarse, x, e);
  if (centre == 0) return 0;
  int fine[8], count = 0;
  const int first = std::max(centre - 3, 20);
  for (int lag = first; lag <= std::min(centre + 3, 146); ++lag) fine[count++] = lag;
  LagScores<W, 1>(h, newestFirst + (kSubframeSamples - 1) + first, 4, x, e);
  return choose(fine, count, x, e);
}

// The correlations of codebook b's shifts 16k..16k+15 from the reversed d: the block's windows in template order.
template <int W, int b, int k>
inline void CorrelateBlock(const float* reversed, float* corr) {
  constexpr PulseBlocks blocks = kPulseBlocks;
  Vec<W> sum[16 / W] = {};
  [&]<int... p>(std::integer_sequence<int, p...>) {
    auto add = [&](int offset, bool negative) {
      for (int q = 0; q < 16 / W; ++q) {
        const Vec<W> window = Load<W>(reversed + offset + W * q);
        sum[q] = negative ? sum[q] - window : sum[q] + window;  // x - y is x + -y
      }
    };
    (add(blocks.offset[b][k][p], blocks.negative[b][k][p]), ...);
  }(std::make_integer_sequence<int, blocks.count[b][k]>{});
  std::memcpy(corr + 16 * k, sum, sizeof sum);
}

// The same from registers, in the build of sixteen lanes: the reversed d is six registers (R[c] lane i is
// reversed[16c + i], zero past the array), and each window is cut from two of them instead of loaded from the
// array just written (a load straddling its stores waits for them to reach the cache).
template <int kOffset, int... I>
inline Vec<16> Window(const Vec<16> (&r)[6], std::integer_sequence<int, I...>) {
  if constexpr (kOffset % 16 == 0)
    return r[kOffset / 16];
  else
    return __builtin_shufflevector(r[kOffset / 16], r[kOffset / 16 + 1], (kOffset % 16 + I)...);
}

template <int b, int k>
inline void CorrelateBlock16(const Vec<16> (&r)[6], float* corr) {
  constexpr PulseBlocks blocks = kPulseBlocks;
  Vec<16> sum = {};
  [&]<int... p>(std::integer_sequence<int, p...>) {
    auto add = [&](Vec<16> window, bool negative) { sum = negative ? sum - window : sum + window; };
    (add(Window<blocks.offset[b][k][p]>(r, std::make_integer_sequence<int, 16>{}), blocks.negative[b][k][p]), ...);
  }(std::make_integer_sequence<int, blocks.count[b][k]>{});
  Store<16>(corr + 16 * k, sum);
}

// All 256 correlations of codebook b (the last past the last shift).
template <int W, int b>
void CorrelateShifts(const float* reversed, const Vec<W> (&r)[6], float* corr) {
  if constexpr (W == 16)
    [&]<int... k>(std::integer_sequence<int, k...>) {
      (CorrelateBlock16<b, k>(r, corr), ...);
    }(std::make_integer_sequence<int, kShiftBlocks>{});
  else
    [&]<int... k>(std::integer_sequence<int, k...>) {
      (CorrelateBlock<W, b, k>(reversed, corr), ...);
    }(std::make_integer_sequence<int, kShiftBlocks>{});
}

// A subframe's buffers whose room around the values must be zero: zeroed once a call, the values written each
// subframe.
struct SubframeBuffers {
  ReversedResponse reversedH;
  PaddedResponse paddedH;
  float reversed[kReversedSpan] = {};  // [kShiftRoom + q] = d[51 - q]
  float newestFirst[kSubframeSamples + kHistorySamples + 8] = {};  // [kSubframeSamples + i] = history[146 - i]
};

template <int W>
void EncodeSubframe(EncoderState& st, CallState& cs, SubframeBuffers& sb, const Tables& t, const float* speech,
                    int s, const float newLar[kOrder], float distance, SpeechSubframeParams& out) {
  SubframeFilter<float> filter = MakeSubframeFilter(st.prevLar, newLar, distance, s, cs.energy, st.q);
  float pw[kOrder];
  for (int i = 0; i < kOrder; ++i) pw[i] = cs.weightPow[i] * filter.p[i];

  // Open-loop path: perceptually weighted speech, then smoothed into the lag-search history.
  float residual[kSubframeSamples], weighted[kSubframeSamples];
  for (int n = 0; n < kSubframeSamples; ++n) {
    float r = speech[n];
    for (int i = 0; i < kOrder; ++i) r -= filter.p[i] * speech[n - 1 - i];
    residual[n] = r;
  }
  // The weighted speech, the ringing of the weighted synthesis filter (its memory, no input) and its impulse
  // response, side by side.
  float zeros[kSubframeSamples] = {}, ring[kSubframeSamples], ringMem[kOrder], noMem[kOrder] = {};
  float impulse[kSubframeSamples] = {1.0f}, h[kSubframeSamples];
  std::memcpy(ringMem, st.synthMem, sizeof ringMem);
  AllPoleThree({residual, zeros, impulse}, {weighted, ring, h}, pw, {st.weightMem, ringMem, noMem},
               [&cs] { HighPassNext(cs); });
  std::memmove(cs.weighted, cs.weighted + kSubframeSamples, sizeof(float) * (kWeightedHistory - kSubframeSamples));
  float* smoothed = cs.weighted + kWeightedHistory - kSubframeSamples;
  float ext[kSmoothTaps - 1 + kSubframeSamples];
  std::memcpy(ext, cs.smoothMem, sizeof cs.smoothMem);
  std::memcpy(ext + kSmoothTaps - 1, weighted, sizeof weighted);
  for (int n = 0; n < kSubframeSamples; ++n) {
    float acc = 0;
    for (int j = 0; j < kSmoothTaps; ++j) acc += kSmooth[j] * ext[n + kSmoothTaps - 1 - j];
    smoothed[n] = acc;
  }
  std::memcpy(cs.smoothMem, ext + kSubframeSamples, sizeof cs.smoothMem);
  int openLag = OpenLoopLag<W>(cs.weighted);

  // Target: weighted speech less the ringing of the weighted synthesis filter.
  float target[kSubframeSamples];
  for (int n = 0; n < kSubframeSamples; ++n) target[n] = weighted[n] - ring[n];
  const ReversedResponse& reversedH = sb.reversedH;
  sb.reversedH.Set(h);
  alignas(64) float d[kBackLanes];
  BackwardFilter<W>(target, reversedH, d);

  // Closed-loop lag on the half-sample grid around the open-loop one.
  int centre = 2 * (openLag == 0 ? 146 : openLag);  // in half samples
  int lo = std::max(centre - 5, 40), hi = std::min(centre + 4, 292);
  // The candidates are the past repeated at integer lags L0 .. L0 + 5 (L0 = lo / 2) and the means of neighbouring
  // ones: u[n][j] is sample n at lag L0 + j, all lags of a sample side by side, from the history newest first.
  // Their correlations and energies run in the vector lanes, integer and half lags apart, each summed in sample
  // order.
  constexpr int kCandidates = 10, kBefore = kSubframeSamples;
  const int candidates = hi - lo + 1;
  static_assert(kCandidates / 2 + 1 < 8);
  const int firstLag = lo / 2;
  float* const newestFirst = sb.newestFirst;
  static_assert(kBefore == kSubframeSamples);
  for (int i = 0; i < kHistorySamples; ++i) newestFirst[kBefore + i] = cs.excitation[kHistorySamples - 1 - i];
  alignas(32) float u[kSubframeSamples + 1][8];  // a spare row for the last half lags' load
  for (int n = 0; n < kSubframeSamples; ++n) std::memcpy(u[n], newestFirst + kBefore + firstLag - 1 - n, sizeof u[n]);
  std::fill(std::begin(u[kSubframeSamples]), std::end(u[kSubframeSamples]), 0.0f);
  for (int j = 0; j < 8; ++j)
    for (int n = firstLag + j; n < kSubframeSamples; ++n) u[n][j] = u[n - firstLag - j][j];
  constexpr int V = Narrow8(W), kParts = 8 / V;
  Vec<V> corrs[2][kParts] = {}, energies[2][kParts] = {};  // integer lags, half lags
  for (int n = 0; n < kSubframeSamples; ++n) {
    const float dn = d[n];
    for (int q = 0; q < kParts; ++q) {
      const Vec<V> whole = Load<V>(u[n] + V * q), next = Load<V>(u[n] + V * q + 1);
      const Vec<V> half = (whole + next) * 0.5f;
      corrs[0][q] += whole * dn;
      energies[0][q] += whole * whole;
      corrs[1][q] += half * dn;
      energies[1][q] += half * half;
    }
  }
  float corrLanes[2][8], energyLanes[2][8];
  std::memcpy(corrLanes, corrs, sizeof corrLanes);
  std::memcpy(energyLanes, energies, sizeof energyLanes);
  float corr[kCandidates], energy[kCandidates];
  for (int k = 0; k < candidates; ++k) {
    const int lane = (lo + k) / 2 - firstLag, odd = (lo + k) & 1;
    corr[k] = corrLanes[odd][lane];
    energy[k] = energyLanes[odd][lane];
  }
  int bestHalves = 0;
  float bestScore = 0;
  for (int k = 0; k < candidates; ++k) {
    if (!(corr[k] > 0)) continue;
    const float score = corr[k] * corr[k] / energy[k];
    if (bestHalves == 0 || score > bestScore) bestHalves = lo + k, bestScore = score;
  }
  float v[kSubframeSamples];
  out.lag = bestHalves == 0 ? 0u : static_cast<uint32_t>(bestHalves - 38);

  // Pitch gain.
  float y[kSubframeSamples];
  AdaptiveVector(cs.excitation, out.lag, v);
  const float gp = ZeroStateSynthesisGain(v, y, pw, target);
  int pitchIndex = 0;
  for (int i = 1; i < 8; ++i)
    if (std::fabs(gp - t.pitch[i]) < std::fabs(gp - t.pitch[pitchIndex])) pitchIndex = i;
  out.pitchGain = static_cast<uint32_t>(pitchIndex);
  for (int n = 0; n < kSubframeSamples; ++n) target[n] -= t.pitch[pitchIndex] * y[n];

  // Three pulse codebooks, each against what the ones before left of the target.
  const PaddedResponse& paddedH = sb.paddedH;
  sb.paddedH.Set(h);
  float gains[3];
  // [kShiftRoom + q] = d[51 - q]; the room around it stays zero.
  float* const reversed = sb.reversed;
  for (int b = 0; b < 3; ++b) {
    BackwardFilter<W>(target, reversedH, d);
    // Correlations of all 255 shifts, pulse by pulse: pulse i adds sign * d[pos - j] to the shifts j from
    // pos - 51 to pos, every shift its pulses in template order. A lane the pulse misses adds a zero from the
    // room. Reversed register by register: the +0 outputs past the subframe land in the room before it.
    constexpr int kReversedAt = kShiftRoom + kSubframeSamples - kBackLanes;
    static_assert(kReversedAt >= 0);
    Vec<W> r[6];  // the build of sixteen lanes reads the reversed d from these, the others from the array
    if constexpr (W == 16) {
      static_assert(kReversedAt == 4 && kBackLanes == 64 && kReversedSpan <= 96);
      // R[c] lane i = d[67 - 16c - i]: lanes 0..3 from register 4 - c of d, the others from register 3 - c.
      Vec<16> dr[7] = {};  // dr[2 + j] = register j of d, zeros around
      for (int j = 0; j < 4; ++j) dr[2 + j] = Load<16>(d + 16 * j);
      [&]<int... c>(std::integer_sequence<int, c...>) {
        ((r[c] = __builtin_shufflevector(dr[5 - c], dr[6 - c], 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6,
                                         5, 4)),
         ...);
      }(std::make_integer_sequence<int, 6>{});
    } else {
      for (int q = 0; q < kBackLanes; ++q) reversed[kReversedAt + kBackLanes - 1 - q] = d[q];
    }
    alignas(64) float corr[256];
    if (b == 0) CorrelateShifts<W, 0>(reversed, r, corr);
    else if (b == 1) CorrelateShifts<W, 1>(reversed, r, corr);
    else CorrelateShifts<W, 2>(reversed, r, corr);
    // The first shift with the largest square over pulse count (every shift holds a pulse of each codebook).
    const float* count = t.pulseCountF[b];
    alignas(32) float value[256];
    for (int j = 0; j < 256; ++j) value[j] = corr[j] * corr[j] / count[j];
    value[255] = -HUGE_VALF;  // past the last shift
    const int best = std::max(FirstLargest<W>(value, 256), 0);
    const float bestCorr = corr[best];
    out.code[b] = bestCorr == 0.0f ? 255u : static_cast<uint32_t>(best);
    PulseResponse<W>(b, out.code[b], paddedH, y);
    gains[b] = Gain(target, y);
    for (int n = 0; n < kSubframeSamples; ++n) target[n] -= gains[b] * y[n];
  }

  // Codebook gains: one row for the triple relative to the expected level.
  float relative[3];
  for (int b = 0; b < 3; ++b) relative[b] = std::fabs(gains[b]) / filter.level;
  if (g_observer) g_observer(relative, g_observerContext);
  const float(*table)[3] = g_trainingTable ? g_trainingTable : t.gain;
  // The first row of the least squared distance (summed b = 0, 1, 2), eight rows at a time: each row's distance
  // negated, the first largest of them.
  alignas(32) float closeness[kGainRows];
  constexpr int kRows = Narrow8(W);
  for (int r = 0; r < kGainRows; r += kRows) {
    Vec<kRows> dist = {};
    for (int b = 0; b < 3; ++b) {
      const Vec<kRows> diff = relative[b] - Load<kRows>(cs.gainColumns[b] + r);
      dist += diff * diff;
    }
    Store<kRows>(closeness + r, dist);
  }
  for (float& c : closeness) c = -c;
  out.gainVector = static_cast<uint32_t>(std::max(FirstLargest<W>(closeness, kGainRows), 0));
  out.signs = 0;
  for (int b = 0; b < 3; ++b)
    if (gains[b] <= 0) out.signs |= 1u << b;

  // Rebuild the excitation the way the decoder will, and move the weighted synthesis filter on with it.
  QuantisedGains<float> q = DequantiseGains(out, filter.level, table, t.pitch);
  float excitation[kSubframeSamples];
  BuildExcitationFrom(out, q, v, cs.excitation, excitation);  // v: the adaptive vector of the lag chosen above
  AllPole(excitation, y, pw, st.synthMem, [&cs] { HighPassNext(cs); });
}

}  // namespace

int QuantiseEnergy(float meanSquare, const float energy[kEnergyLevels]) {
  if (meanSquare < energy[0]) return 0;
  const float threshold = std::pow(10.0f, -0.1f) * meanSquare;
  for (int i = 1; i <= 30; ++i)
    if (energy[2 * i] >= threshold) return i;
  return kMaxEnergyIndex;
}

int QuantiseLar(float value, const double* table, int size) {
  return NearestLar(value, [table](int i) { return static_cast<float>(table[i]); }, size);
}

void ResetEncoder() { g_state = EncoderState{}; }

void SetEncoderGainTable(const float (*table)[3]) { g_trainingTable = table; }

void SetEncoderGainObserver(GainObserver observer, void* context) {
  g_observer = observer;
  g_observerContext = context;
}

namespace {

// Everything the encoder calls is compiled into one function once for the baseline processor, once for AVX2
// and once for AVX-512 (x86-64-v4), the widest the processor has chosen on the first call: the wider registers
// take eight or sixteen samples a step. Every sum keeps its order (no fused multiply-add is enabled), so all give
// the same bytes. (Clang does not inline the whole tree into a function of another target: its builds, the fuzz
// targets', keep the one baseline function.)
template <int W>
uint32_t EncodeAll(const uint8_t* source, uint32_t length, uint8_t* output,
                                            uint32_t capacity) {
  if (!source || !output) return 0;
  const Tables& t = GetTables();
  EncoderState& st = g_state;
  CallState cs;
  SubframeBuffers buffers;
  BuildEnergyTable(cs.energy);
  float power = 1;
  for (int i = 0; i < kOrder; ++i) cs.weightPow[i] = power *= 0.8f;
  const float(*table)[3] = g_trainingTable ? g_trainingTable : t.gain;
  for (int r = 0; r < kGainRows; ++r)
    for (int b = 0; b < 3; ++b) cs.gainColumns[b][r] = table[r][b];

  // A block is read when it fits in the source; the first one only primes the look-ahead.
  uint64_t pos = 0;
  auto readBlock = [&](int n) {
    if (pos + 2u * static_cast<unsigned>(n) > length) return false;
    std::memmove(cs.buffer, cs.buffer + n, sizeof(float) * static_cast<size_t>(kBuffer - n));
    Prefilter<W>(st, cs, t, source + pos, n, cs.buffer + kBuffer - n);
    pos += 2u * static_cast<unsigned>(n);
    return true;
  };
  if (!readBlock(kFrameSamples / 2)) return 0;

  uint32_t written = 0;
  while (written + kFrameBytes <= capacity && readBlock(kFrameSamples)) {
    SpeechFrameParams params;
    AnalyseFrame<W>(cs.buffer, t, params, cs.energy);
    float lar[kOrder];
    for (int i = 0; i < kOrder; ++i) lar[i] = t.lar[i][params.lar[i]];
    float distance = LarDistance(st.prevLar, lar);
    if (pos + 2u * kFrameSamples <= length)  // the next block, high-passed during this frame's subframes
      HighPassStart(cs, source + pos, st.hpIn, st.hpOut);
    int z = 2 * static_cast<int>(params.energy);
    for (int s = 0; s < kSubframes; ++s) {
      st.q = NextEnergyPosition(st.q, z, s);
      EncodeSubframe<W>(st, cs, buffers, t, cs.buffer + kFrameStart + s * kSubframeSamples, s, lar, distance, params.sub[s]);
      st.subframe = (st.subframe + 1) % kSubframes;
    }
    std::copy(std::begin(lar), std::end(lar), st.prevLar);
    PackSpeechFrame(params, output + written);
    written += kFrameBytes;
  }
  return written;
}

using EncodeFunction = uint32_t (*)(const uint8_t*, uint32_t, uint8_t*, uint32_t);

__attribute__((flatten)) uint32_t EncodeBaseline(const uint8_t* source, uint32_t length, uint8_t* output,
                                                 uint32_t capacity) {
  return EncodeAll<4>(source, length, output, capacity);
}

#if defined(__x86_64__) && !defined(__clang__)
#define SPEECH_ENCODER_WIDE 1
__attribute__((target("avx2"), flatten)) uint32_t EncodeAvx2(const uint8_t* source, uint32_t length,
                                                              uint8_t* output, uint32_t capacity) {
  return EncodeAll<8>(source, length, output, capacity);
}

__attribute__((target("arch=x86-64-v4"), flatten)) uint32_t EncodeAvx512(const uint8_t* source, uint32_t length,
                                                                          uint8_t* output, uint32_t capacity) {
  return EncodeAll<16>(source, length, output, capacity);
}
#endif

// The build for the processor, or null when this one cannot run it (or this compiler made none).
EncodeFunction BuildFor(EncoderBuild build) {
#ifdef SPEECH_ENCODER_WIDE
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2");
  // x86-64-v4: the AVX-512 subsets over everything of AVX2's generation the compiler may then use.
  const bool avx512 = avx2 && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f") &&
                      __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
                      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
  switch (build) {
    case EncoderBuild::kWidest: return avx512 ? EncodeAvx512 : avx2 ? EncodeAvx2 : EncodeBaseline;
    case EncoderBuild::kAvx512: return avx512 ? EncodeAvx512 : nullptr;
    case EncoderBuild::kAvx2: return avx2 ? EncodeAvx2 : nullptr;
    case EncoderBuild::kBaseline: return EncodeBaseline;
  }
#else
  if (build == EncoderBuild::kWidest || build == EncoderBuild::kBaseline) return EncodeBaseline;
#endif
  return nullptr;
}

// The build a test or benchmark chose; null until one does (the widest runs).
std::atomic<EncodeFunction> g_encode{nullptr};

}  // namespace

bool SetEncoderBuild(EncoderBuild build) {
  const EncodeFunction chosen = BuildFor(build);
  if (chosen) g_encode.store(chosen, std::memory_order_relaxed);
  return chosen != nullptr;
}

uint32_t EncodeFrames(const uint8_t* source, uint32_t length, uint8_t* output, uint32_t capacity) {
  static const EncodeFunction widest = BuildFor(EncoderBuild::kWidest);
  const EncodeFunction chosen = g_encode.load(std::memory_order_relaxed);
  return (chosen ? chosen : widest)(source, length, output, capacity);
}

}  // namespace speech
