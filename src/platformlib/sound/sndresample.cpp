// Resampling functions: linear interpolation (integer on the MMX path, float on the plain path) and the plain
// path's nearest-lower-frame members. Frames still needed from the previous block are carried in the object
// and put in front of the new block, which the mixer leaves 16 bytes of room for.
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "platformlib/sound/sndmix.h"

namespace {

constexpr uint32_t kUnit = 0x10000;

enum class Rate { Below, Exact, Above };
inline Rate rateof(uint32_t step) { return step < kUnit ? Rate::Below : step == kUnit ? Rate::Exact : Rate::Above; }

// ---- interpolation of one channel --------------------------------------------------------------------------------

template <typename T>
struct Lerp;

template <>
struct Lerp<int16_t> {
  static int16_t bulk(int32_t x0, int32_t x1, uint32_t f) {
    const int32_t w0 = static_cast<int32_t>((65535 - f) >> 1), w1 = static_cast<int32_t>(f >> 1);
    return static_cast<int16_t>((x0 * w0 + x1 * w1) >> 15);
  }
  static int16_t last(int32_t x0, int32_t x1, uint32_t f) {
    return static_cast<int16_t>(((static_cast<int64_t>(x0) * (65535 - f)) >> 16) +
                                ((static_cast<int64_t>(x1) * f) >> 16));
  }
};

template <>
struct Lerp<int8_t> {
  static int8_t bulk(int32_t x0, int32_t x1, uint32_t f) {
    const int32_t w0 = static_cast<int32_t>((65535 - f) >> 1), w1 = static_cast<int32_t>(f >> 1);
    return static_cast<int8_t>((x0 * 256 * w0 + x1 * 256 * w1) >> 23);
  }
  static int8_t last(int32_t x0, int32_t x1, uint32_t f) {
    return static_cast<int8_t>(Lerp<int16_t>::last(x0 * 256, x1 * 256, f) >> 8);
  }
};

template <>
struct Lerp<float> {
  static float bulk(float x0, float x1, uint32_t f) {
    const float g = static_cast<float>(f) * 1.5258e-5f;
    return x0 * (1.0f - g) + x1 * g;
  }
  static float last(float x0, float x1, uint32_t f) { return bulk(x0, x1, f); }
};

template <typename T, int Channels>
inline void interpolate(const T* ws, uint32_t base, uint32_t f, T* out, bool lastframe) {
  for (int c = 0; c < Channels; ++c) {
    const T x0 = ws[base * Channels + c], x1 = ws[(base + 1) * Channels + c];
    out[c] = lastframe ? Lerp<T>::last(x0, x1, f) : Lerp<T>::bulk(x0, x1, f);
  }
}

// Frames `outputs` from the position `first` frames and `fraction` into `ws`, `step` apart. Each position is worked
// out from the start (not added up from the one before), so the frames do not wait on one another; the last is
// rounded as the end of a block. Returns the whole frame of the last position. interpolaterun is the same, faster
// where it can be.
template <typename T, int Channels>
uint32_t interpolateeach(const T* ws, uint32_t first, uint32_t fraction, uint32_t step, int outputs, T* out) {
  if (outputs <= 0) return first;
  for (int k = 0; k < outputs - 1; ++k) {
    const uint64_t at = fraction + static_cast<uint64_t>(k) * step;
    interpolate<T, Channels>(ws, first + static_cast<uint32_t>(at >> 16), static_cast<uint32_t>(at & 0xFFFF),
                             out + k * Channels, false);
  }
  const uint64_t at = fraction + static_cast<uint64_t>(outputs - 1) * step;
  const uint32_t last = first + static_cast<uint32_t>(at >> 16);
  interpolate<T, Channels>(ws, last, static_cast<uint32_t>(at & 0xFFFF), out + (outputs - 1) * Channels, true);
  return last;
}

template <typename T, int Channels>
uint32_t interpolaterun(const T* ws, uint32_t first, uint32_t fraction, uint32_t step, int outputs, T* out) {
  return interpolateeach<T, Channels>(ws, first, fraction, step, outputs, out);
}

// Mono 16-bit, the voices' common form. Each output is x0*w0 + x1*w1 over a neighbouring pair, which the packed
// multiply-add gives exactly: the pair is one 32-bit load and the weights (w0 low, w1 high) come from the
// position's fraction, so the vector kernels give the scalar results bit for bit. Positions are
// `start` + i * `step` in 32 bits; each kernel returns the outputs it made.
int lerpm16scalar(const int16_t* ws, uint32_t first, uint32_t start, uint32_t step, int n, int16_t* out) {
  constexpr int kStretch = 64;
  // In stretches: the pairs and weights picked out first and then weighed all together.
  for (int k0 = 0; k0 < n; k0 += kStretch) {
    const int m = n - k0 < kStretch ? n - k0 : kStretch;
    uint32_t base[kStretch];
    int16_t x0[kStretch], x1[kStretch], w0[kStretch], w1[kStretch];
    const uint32_t from = start + static_cast<uint32_t>(k0) * step;
    for (int i = 0; i < m; ++i) {
      const uint32_t at = from + static_cast<uint32_t>(i) * step, f = at & 0xFFFF;
      base[i] = first + (at >> 16);
      w0[i] = static_cast<int16_t>((65535 - f) >> 1);
      w1[i] = static_cast<int16_t>(f >> 1);
    }
    for (int i = 0; i < m; ++i) {
      x0[i] = ws[base[i]];
      x1[i] = ws[base[i] + 1];
    }
    for (int i = 0; i < m; ++i) out[k0 + i] = static_cast<int16_t>((x0[i] * w0[i] + x1[i] * w1[i]) >> 15);
  }
  return n;
}

#if defined(__SSE2__)
inline int32_t pairat(const int16_t* ws, uint32_t index) {
  int32_t pair;
  std::memcpy(&pair, ws + index, sizeof pair);
  return pair;
}

int lerpm16sse2(const int16_t* ws, uint32_t first, uint32_t start, uint32_t step, int n, int16_t* out) {
  const __m128i lanes = _mm_setr_epi32(0, static_cast<int>(step), static_cast<int>(2 * step), static_cast<int>(3 * step));
  const __m128i low = _mm_set1_epi32(0x7FFF), high = _mm_set1_epi32(0x7FFF0000), ones = _mm_set1_epi32(-1);
  const auto weights = [&](__m128i at) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(_mm_xor_si128(at, ones), 1), low),
                        _mm_and_si128(_mm_slli_epi32(at, 15), high));
  };
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const uint32_t at = start + static_cast<uint32_t>(k) * step;
    uint32_t b[8];
    for (int i = 0; i < 8; ++i) b[i] = first + ((at + static_cast<uint32_t>(i) * step) >> 16);
    const __m128i a0 = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(at)), lanes);
    const __m128i a1 = _mm_add_epi32(a0, _mm_set1_epi32(static_cast<int>(4 * step)));
    const __m128i p0 = _mm_setr_epi32(pairat(ws, b[0]), pairat(ws, b[1]), pairat(ws, b[2]), pairat(ws, b[3]));
    const __m128i p1 = _mm_setr_epi32(pairat(ws, b[4]), pairat(ws, b[5]), pairat(ws, b[6]), pairat(ws, b[7]));
    const __m128i y0 = _mm_srai_epi32(_mm_madd_epi16(p0, weights(a0)), 15);
    const __m128i y1 = _mm_srai_epi32(_mm_madd_epi16(p1, weights(a1)), 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(y0, y1));
  }
  return k;
}

// Steps up to two: the eight outputs of a group lie within two runs of eight samples (four outputs each), so a
// byte shuffle picks their pairs out of two 16-byte loads. Stops before a load would pass the last pair.
__attribute__((target("avx2"))) int lerpm16shuffle(const int16_t* ws, uint32_t first, uint32_t start, uint32_t step,
                                                    int n, int16_t* out) {
  if (step > 0x20000 || n < 8) return 0;
  const uint32_t end = first + ((start + static_cast<uint32_t>(n - 1) * step) >> 16) + 2;  // past the last pair
  const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(step)));
  const __m256i low = _mm256_set1_epi32(0x7FFF), high = _mm256_set1_epi32(0x7FFF0000), ones = _mm256_set1_epi32(-1);
  const __m256i bytes = _mm256_set1_epi32(0x03020100);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const uint32_t at = start + static_cast<uint32_t>(k) * step;
    const uint32_t b0 = at >> 16, b1 = (at + 4 * step) >> 16;
    if (first + b1 + 8 > end) break;
    const __m256i a = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at)), lanes);
    const __m256i s = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ws + first + b0))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(ws + first + b1)), 1);
    // Each lane's pair is bytes 2d..2d+3 of its half's load, d its base past the half's first.
    const __m256i halves = _mm256_setr_epi32(b0, b0, b0, b0, b1, b1, b1, b1);
    const __m256i d2 = _mm256_slli_epi32(_mm256_sub_epi32(_mm256_srli_epi32(a, 16), halves), 1);
    const __m256i control = _mm256_add_epi32(
        _mm256_or_si256(_mm256_or_si256(d2, _mm256_slli_epi32(d2, 8)),
                        _mm256_or_si256(_mm256_slli_epi32(d2, 16), _mm256_slli_epi32(d2, 24))),
        bytes);
    const __m256i p = _mm256_shuffle_epi8(s, control);
    const __m256i w = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi32(_mm256_xor_si256(a, ones), 1), low),
                                      _mm256_and_si256(_mm256_slli_epi32(a, 15), high));
    const __m256i y = _mm256_srai_epi32(_mm256_madd_epi16(p, w), 15);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                     _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1)));
  }
  return k;
}
#endif

// The packed kernels the processor and `mixscalaronly` allow; the outputs they made.
int lerpm16packed(const int16_t* ws, uint32_t first, uint32_t start, uint32_t step, int n, int16_t* out) {
#if defined(__SSE2__)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  if (mixscalaronly == 1) return 0;
  const int done = avx2 && mixscalaronly != 2 ? lerpm16shuffle(ws, first, start, step, n, out) : 0;
  return done + lerpm16sse2(ws, first, start + static_cast<uint32_t>(done) * step, step, n - done, out + done);
#else
  return 0;
#endif
}

template <>
uint32_t interpolaterun<int16_t, 1>(const int16_t* ws, uint32_t first, uint32_t fraction, uint32_t step, int outputs,
                                    int16_t* out) {
  // Positions in 32 bits while the block's last one fits (always, at the mixer's block sizes and steps).
  if (outputs <= 0 || fraction + static_cast<uint64_t>(outputs) * step >= (uint64_t{1} << 32))
    return interpolateeach<int16_t, 1>(ws, first, fraction, step, outputs, out);
  const int bulk = outputs - 1;
  const int done = lerpm16packed(ws, first, fraction, step, bulk, out);
  lerpm16scalar(ws, first, fraction + static_cast<uint32_t>(done) * step, step, bulk - done, out + done);
  const uint64_t at = fraction + static_cast<uint64_t>(outputs - 1) * step;
  const uint32_t last = first + static_cast<uint32_t>(at >> 16);
  interpolate<int16_t, 1>(ws, last, static_cast<uint32_t>(at & 0xFFFF), out + outputs - 1, true);
  return last;
}

// Mono float, the plain path's voices: four outputs at a time, each worked out with the scalar operations in
// the scalar order (x0 * (1 - g) + x1 * g), so the results are the same bit for bit.
#if defined(__SSE2__)
int lerpmfsse2(const float* ws, uint32_t first, uint32_t start, uint32_t step, int n, float* out) {
  const __m128i lanes = _mm_setr_epi32(0, static_cast<int>(step), static_cast<int>(2 * step), static_cast<int>(3 * step));
  const __m128i fractions = _mm_set1_epi32(0xFFFF);
  const __m128 scale = _mm_set1_ps(1.5258e-5f), one = _mm_set1_ps(1.0f);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const uint32_t at = start + static_cast<uint32_t>(k) * step;
    const float* s[4];
    for (int i = 0; i < 4; ++i) s[i] = ws + first + ((at + static_cast<uint32_t>(i) * step) >> 16);
    const __m128 x0 = _mm_setr_ps(s[0][0], s[1][0], s[2][0], s[3][0]);
    const __m128 x1 = _mm_setr_ps(s[0][1], s[1][1], s[2][1], s[3][1]);
    const __m128i a = _mm_add_epi32(_mm_set1_epi32(static_cast<int>(at)), lanes);
    const __m128 g = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(a, fractions)), scale);
    _mm_storeu_ps(out + k, _mm_add_ps(_mm_mul_ps(x0, _mm_sub_ps(one, g)), _mm_mul_ps(x1, g)));
  }
  return k;
}
#endif

template <>
uint32_t interpolaterun<float, 1>(const float* ws, uint32_t first, uint32_t fraction, uint32_t step, int outputs,
                                  float* out) {
#if defined(__SSE2__)
  if (mixscalaronly != 1 && outputs > 0 && fraction + static_cast<uint64_t>(outputs) * step < (uint64_t{1} << 32)) {
    const int done = lerpmfsse2(ws, first, fraction, step, outputs - 1, out);
    const uint32_t at = fraction + static_cast<uint32_t>(done) * step;
    return interpolateeach<float, 1>(ws, first + (at >> 16), at & 0xFFFF, step, outputs - done, out + done);
  }
#endif
  return interpolateeach<float, 1>(ws, first, fraction, step, outputs, out);
}

// The whole frames and the fraction `outputs` steps on from `fraction`.
inline uint32_t framesafter(uint32_t fraction, uint32_t step, int outputs) {
  return static_cast<uint32_t>((fraction + static_cast<uint64_t>(outputs) * step) >> 16);
}
inline uint32_t fractionafter(uint32_t fraction, uint32_t step, int outputs) {
  return static_cast<uint32_t>((fraction + static_cast<uint64_t>(outputs) * step) & 0xFFFF);
}

template <typename T, int Channels>
constexpr size_t kFrameBytes = sizeof(T) * Channels;

// Puts the carried frames in front of the new ones and gives the working source.
template <typename T, int Channels>
T* worksource(ResampleObject* o, void* source, int carried) {
  T* ws = static_cast<T*>(source) - carried * Channels;
  std::memcpy(ws, o->carried, carried * kFrameBytes<T, Channels>);
  return ws;
}

template <typename T, int Channels>
void carry(ResampleObject* o, const T* frames, int count) {
  std::memcpy(o->carried, frames, count * kFrameBytes<T, Channels>);
}

// ---- linear members ------------------------------------------------------------------------------------------------

int neededexact(ResampleObject*, int outputs) { return outputs; }
int resampleexact(ResampleObject*, int, void* source, void** output) {
  *output = source;
  return 0;
}

int neededbelow(ResampleObject* o, int outputs) {
  int n = static_cast<int>((static_cast<uint32_t>(outputs - 1) * o->step + o->fraction) >> 16) + 1;
  if (!o->heldp) ++n;
  if (o->heldq) --n;
  return n;
}

template <typename T, int Channels>
int resamplebelow(ResampleObject* o, int outputs, void* source, void** output) {
  const int carried = o->heldp + o->heldq;
  const T* ws = worksource<T, Channels>(o, source, carried);
  T* out = static_cast<T*>(*output);
  const uint32_t lastbase = interpolaterun<T, Channels>(ws, 0, o->fraction, o->step, outputs, out);
  const uint32_t base = framesafter(o->fraction, o->step, outputs), f = fractionafter(o->fraction, o->step, outputs);
  // P is the frame after the last base; Q the last base itself when the position stayed on it.
  if (base > lastbase) {
    carry<T, Channels>(o, ws + (lastbase + 1) * Channels, 1);
    o->heldp = 1;
    o->heldq = 0;
  } else {
    carry<T, Channels>(o, ws + lastbase * Channels, 2);
    o->heldp = o->heldq = 1;
  }
  o->position = 0;
  o->fraction = f;
  return 0;
}

int neededabove(ResampleObject* o, int outputs) {
  const uint32_t a = ((static_cast<uint32_t>(outputs - 1) * o->step + o->fraction) >> 16) + 1;
  const int n = static_cast<int>(a) + o->skip + (o->heldp ? 0 : 1);
  o->nextskip = static_cast<int8_t>(((static_cast<uint32_t>(outputs) * o->step + o->fraction) >> 16) - a);
  return n;
}

template <typename T, int Channels>
int resampleabove(ResampleObject* o, int outputs, void* source, void** output) {
  const T* ws = worksource<T, Channels>(o, source, o->heldp);
  T* out = static_cast<T*>(*output);
  const uint32_t lastbase =
      interpolaterun<T, Channels>(ws, static_cast<uint32_t>(o->skip), o->fraction, o->step, outputs, out);
  const uint32_t f = fractionafter(o->fraction, o->step, outputs);
  carry<T, Channels>(o, ws + (lastbase + 1) * Channels, 1);
  o->heldp = 1;
  o->skip = o->nextskip;
  o->position = static_cast<uint32_t>(o->skip);
  o->fraction = f;
  return 0;
}

void clearcarry(ResampleObject* o) {
  o->position = o->fraction = 0;
  o->heldp = o->heldq = 0;
  o->skip = o->nextskip = 0;
  std::memset(o->carried, 0, sizeof o->carried);
}

template <typename T, int Channels>
int setratelinear(ResampleObject* o, uint32_t step) {
  const Rate before = rateof(o->step), after = rateof(step);
  if (o->step != step && !(before == Rate::Below && after == Rate::Below) &&
      !(before == Rate::Above && after == Rate::Above))
    clearcarry(o);
  o->step = step;
  switch (after) {
    case Rate::Below:
      *o->neededslot = neededbelow;
      *o->resampleslot = resamplebelow<T, Channels>;
      break;
    case Rate::Exact:
      *o->neededslot = neededexact;
      *o->resampleslot = resampleexact;
      break;
    case Rate::Above:
      *o->neededslot = neededabove;
      *o->resampleslot = resampleabove<T, Channels>;
      break;
  }
  return 0;
}

template <typename T, int Channels>
int installlinear(ResampleObject* o, ResampleSetRate* setrate, ResampleNeeded* needed, ResampleRun* run) {
  clearcarry(o);
  o->step = 0;
  o->setrateslot = setrate;
  o->neededslot = needed;
  o->resampleslot = run;
  *setrate = setratelinear<T, Channels>;
  return 0;
}

// ---- nearest members -------------------------------------------------------------------------------------------------
// At steps below 1.0 the last frame of a call is held when the position has not yet passed it, so the next call
// repeats it instead of skipping ahead.

int nearestneeded(ResampleObject* o, int outputs) {
  switch (rateof(o->step)) {
    case Rate::Below:
      return static_cast<int>((static_cast<uint32_t>(outputs - 1) * o->step + o->fraction) >> 16) + 1 - o->heldp;
    case Rate::Exact:
      return outputs;
    case Rate::Above:
      break;
  }
  return static_cast<int>((static_cast<uint32_t>(outputs) * o->step + o->fraction) >> 16);
}

template <int Channels>
int nearestresample(ResampleObject* o, int outputs, void* source, void** output) {
  if (o->step == kUnit) {
    *output = source;
    return 0;
  }
  const int held = rateof(o->step) == Rate::Below ? o->heldp : 0;
  const float* ws = worksource<float, Channels>(o, source, held);
  float* out = static_cast<float*>(*output);
  const uint32_t f = o->fraction;
  for (int k = 0; k < outputs; ++k) {
    const uint32_t index = (f + static_cast<uint32_t>(k) * o->step) >> 16;
    for (int c = 0; c < Channels; ++c) out[k * Channels + c] = ws[index * Channels + c];
  }
  const uint32_t t = f + static_cast<uint32_t>(outputs) * o->step;
  const uint32_t last = (f + static_cast<uint32_t>(outputs - 1) * o->step) >> 16;
  o->heldp = 0;
  if (rateof(o->step) == Rate::Below && (t >> 16) == last) {
    carry<float, Channels>(o, ws + last * Channels, 1);
    o->heldp = 1;
  }
  o->fraction = t & 0xFFFF;
  return 0;
}

int nearestsetrate(ResampleObject* o, uint32_t step) {
  if (rateof(o->step) != rateof(step)) clearcarry(o);
  o->step = step;
  return 0;
}

template <int Channels>
int installnearest(ResampleObject* o, ResampleSetRate* setrate, ResampleNeeded* needed, ResampleRun* run) {
  clearcarry(o);
  o->step = 0;
  o->setrateslot = setrate;
  o->neededslot = needed;
  o->resampleslot = run;
  *setrate = nearestsetrate;
  *needed = nearestneeded;
  *run = nearestresample<Channels>;
  return 0;
}

}  // namespace

int resm8(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<int8_t, 1>(o, a, b, c);
}
int ress8(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<int8_t, 2>(o, a, b, c);
}
int resm16(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<int16_t, 1>(o, a, b, c);
}
int ress16(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<int16_t, 2>(o, a, b, c);
}
int resmflin(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<float, 1>(o, a, b, c);
}
int ressflin(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installlinear<float, 2>(o, a, b, c);
}
int resmfnear(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installnearest<1>(o, a, b, c);
}
int ressfnear(ResampleObject* o, ResampleSetRate* a, ResampleNeeded* b, ResampleRun* c) {
  return installnearest<2>(o, a, b, c);
}
