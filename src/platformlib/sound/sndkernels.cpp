// Mixing functions, output converters, clearing and the pan law of the software mixer, on both paths.
#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platformlib/gfx/fixtrig.h"
#include "platformlib/sound/sndmix.h"

// Adds voices into an interleaved left/right accumulator and turns the sum into device samples,
// once with 16-bit integers at half scale and once with floats at full scale. An install function
// fills a channel's slots, the volume setter it leaves there prepares the gains, and the kernel
// then adds the voice on top of what the accumulator already holds. So a block has to be cleared
// before the first voice, and a volume has to be set before a kernel runs. A converter of the same
// path must read the block, since the two accumulator layouts differ.
int mixscalaronly = 0;

namespace {

inline int16_t sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
// The high half of the signed product, as the packed multiply gives it.
inline int32_t mulhigh(int32_t gain, int32_t x) { return (gain * x) >> 16; }

// ---- MMX path: half-scale 16-bit accumulator, saturating adds -------------------------------------------------

template <typename T, int Channels>
void mixmmx(MixObject* object, int frames, const void* source, void* destination) {
  // A mono voice feeds one sample to both sides, while a stereo one reads interleaved pairs; the
  // accumulator is stereo either way.
  const T* in = static_cast<const T*>(source);
  int16_t* acc = static_cast<int16_t*>(destination);
  const int32_t gl = object->gains[0], gr = object->gains[1];
  // Bytes are brought to 16-bit range first, so both widths share the same gains: -128 becomes
  // -32768. The multiplication avoids shifting a negative value left.
  constexpr int widen = sizeof(T) == 1 ? 8 : 0;
  for (int k = 0; k < frames; ++k) {
    const int32_t xl = static_cast<int32_t>(in[k * Channels]) * (1 << widen);
    const int32_t xr = Channels == 2 ? static_cast<int32_t>(in[k * Channels + 1]) * (1 << widen) : xl;
    // A gain is volume x 256 and the product loses 16 bits, which gives the half scale: volume 127
    // is 32512, and sample 32767 adds 16255. Clamping happens at each add, so the order of voices
    // matters once a sum clips: 32000 + 2000 stops at 32767, and a following -2000 leaves 30767,
    // not 32000.
    acc[2 * k] = sat16(acc[2 * k] + mulhigh(gl, xl));
    acc[2 * k + 1] = sat16(acc[2 * k + 1] + mulhigh(gr, xr));
  }
}

#ifdef __SSE2__
// The 16-bit kernels eight words at a time: the packed high-half multiply and saturating add are the very
// operations of the scalar loop, so the results are the same bit for bit.
void mixm16sse2(MixObject* object, int frames, const void* source, void* destination) {
  const int16_t* in = static_cast<const int16_t*>(source);
  int16_t* acc = static_cast<int16_t*>(destination);
  // The left gain sits in the low word of each pair, matching the accumulator's left-first order.
  // The casts to unsigned keep a negative left gain from spreading its sign bits over the right
  // one.
  const __m128i gains = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(object->gains[1])) << 16) |
                                                            static_cast<uint16_t>(object->gains[0])));
  int k = 0;
  for (; k + 8 <= frames; k += 8) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    __m128i* a = reinterpret_cast<__m128i*>(acc + 2 * k);
    // Unpacking the register with itself doubles each mono sample into a left/right pair, so eight
    // input words become sixteen accumulator words in two registers.
    const __m128i lo = _mm_mulhi_epi16(_mm_unpacklo_epi16(x, x), gains);
    const __m128i hi = _mm_mulhi_epi16(_mm_unpackhi_epi16(x, x), gains);
    _mm_storeu_si128(a, _mm_adds_epi16(_mm_loadu_si128(a), lo));
    _mm_storeu_si128(a + 1, _mm_adds_epi16(_mm_loadu_si128(a + 1), hi));
  }
  // The last one to seven frames go through the scalar loop, so nothing is read or written past
  // the given frames.
  if (k < frames) mixmmx<int16_t, 1>(object, frames - k, in + k, acc + 2 * k);
}

void mixs16sse2(MixObject* object, int frames, const void* source, void* destination) {
  const int16_t* in = static_cast<const int16_t*>(source);
  int16_t* acc = static_cast<int16_t*>(destination);
  const __m128i gains = _mm_set1_epi32(static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(object->gains[1])) << 16) |
                                                            static_cast<uint16_t>(object->gains[0])));
  int k = 0;
  for (; k + 4 <= frames; k += 4) {
    // Stereo input already alternates left and right like the gains, so no unpacking is needed and
    // one register holds four frames.
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * k));
    __m128i* a = reinterpret_cast<__m128i*>(acc + 2 * k);
    _mm_storeu_si128(a, _mm_adds_epi16(_mm_loadu_si128(a), _mm_mulhi_epi16(x, gains)));
  }
  if (k < frames) mixmmx<int16_t, 2>(object, frames - k, in + 2 * k, acc + 2 * k);
}
#endif

// Only the gains change here, as the same kernel serves every volume. A volume of 127 gives 32512;
// 128 would no longer fit the signed 16-bit gain.
void setvolumesmmx(MixObject* object, int left, int right) {
  object->gains[0] = static_cast<int16_t>(left * 256);
  object->gains[1] = static_cast<int16_t>(right * 256);
}

template <typename T, int Channels>
void installmmx(MixObject* object, MixKernel* kernelslot, MixVolumeSetter* setterslot) {
  *kernelslot = mixmmx<T, Channels>;
  *setterslot = setvolumesmmx;
  object->kernelslot = kernelslot;
  object->setterslot = setterslot;
}

// ---- plain path: float accumulator at full scale; one kernel per kind of volume pair ----------------------------

enum class Side { Off, Unscaled, Scaled };

// The volume case is fixed at compile time, so the loop has no tests: a side that is off leaves
// its accumulator words untouched, and an unscaled one is added without a multiplication.
template <int Channels, Side L, Side R>
void mixfloat(MixObject* object, int frames, const void* source, void* destination) {
  const float* in = static_cast<const float*>(source);
  float* acc = static_cast<float*>(destination);
  const float gl = object->gainleft, gr = object->gainright;
  for (int k = 0; k < frames; ++k) {
    const float xl = in[k * Channels];
    const float xr = Channels == 2 ? in[k * Channels + 1] : xl;
    if constexpr (L == Side::Unscaled) acc[2 * k] += xl;
    if constexpr (L == Side::Scaled) acc[2 * k] += xl * gl;
    if constexpr (R == Side::Unscaled) acc[2 * k + 1] += xr;
    if constexpr (R == Side::Scaled) acc[2 * k + 1] += xr * gr;
  }
}

void mixnothing(MixObject*, int, const void*, void*) {}

// Besides storing the gains, this picks the kernel and writes it through the slot remembered at
// install, so a volume change can swap the kernel. It must therefore not run before the install.
template <int Channels>
void setvolumesfloat(MixObject* object, int left, int right) {
  const float unit = 1.0f / 127.0f;
  object->gainleft = static_cast<float>(left) * unit;
  object->gainright = static_cast<float>(right) * unit;
  MixKernel kernel;
  // Silence on both sides is tested first, so the next two cases know the other side is audible.
  // Volumes 127 and 64 reach the unscaled/scaled kernel with a right gain of about 0.504.
  if (left == 0 && right == 0)
    kernel = mixnothing;
  else if (left == 0)
    kernel = mixfloat<Channels, Side::Off, Side::Scaled>;
  else if (right == 0)
    kernel = mixfloat<Channels, Side::Scaled, Side::Off>;
  else if (left == 127 && right == 127)
    kernel = mixfloat<Channels, Side::Unscaled, Side::Unscaled>;
  else if (left == 127)
    kernel = mixfloat<Channels, Side::Unscaled, Side::Scaled>;
  else if (right == 127)
    kernel = mixfloat<Channels, Side::Scaled, Side::Unscaled>;
  else
    kernel = mixfloat<Channels, Side::Scaled, Side::Scaled>;
  *object->kernelslot = kernel;
}

// The kernel slot is only remembered, not filled: the first volume call puts a kernel there.
template <int Channels>
void installfloat(MixObject* object, MixKernel* kernelslot, MixVolumeSetter* setterslot) {
  *setterslot = setvolumesfloat<Channels>;
  object->kernelslot = kernelslot;
  object->setterslot = setterslot;
}

// Clamping comes before the conversion because casting an out-of-range float to an integer is
// undefined. The limits passed in are whole numbers, so rounding cannot step over them.
inline int32_t roundclamp(float v, float low, float high) {
  if (!(v >= low)) v = low;  // NaN goes low too
  if (v > high) v = high;
  return static_cast<int32_t>(std::nearbyint(v));
}

}  // namespace

void mixm8(MixObject* o, MixKernel* k, MixVolumeSetter* s) { installmmx<int8_t, 1>(o, k, s); }
void mixs8(MixObject* o, MixKernel* k, MixVolumeSetter* s) { installmmx<int8_t, 2>(o, k, s); }
void mixm16(MixObject* o, MixKernel* k, MixVolumeSetter* s) {
  installmmx<int16_t, 1>(o, k, s);
#ifdef __SSE2__
  // Replaces the scalar kernel just installed; the volume setter stays, since both kernels read
  // the same gains. The switch is read at install, so changing it later does not affect a channel
  // already set up.
  if (!mixscalaronly) *k = mixm16sse2;
#endif
}
void mixs16(MixObject* o, MixKernel* k, MixVolumeSetter* s) {
  installmmx<int16_t, 2>(o, k, s);
#ifdef __SSE2__
  if (!mixscalaronly) *k = mixs16sse2;
#endif
}
void mixmf(MixObject* o, MixKernel* k, MixVolumeSetter* s) { installfloat<1>(o, k, s); }
void mixsf(MixObject* o, MixKernel* k, MixVolumeSetter* s) { installfloat<2>(o, k, s); }

// ---- output converters ------------------------------------------------------------------------------------------

void mmxpath::mixouts16(int frames, void* accumulator, void* device) {
  const int16_t* acc = static_cast<const int16_t*>(accumulator);
  int16_t* out = static_cast<int16_t*>(device);
  // Doubling undoes the half scale: 16255 becomes 32510, while 20000 would be 40000 and clamps to
  // 32767.
  for (int i = 0; i < 2 * frames; ++i) out[i] = sat16(2 * acc[i]);
}

void mmxpath::mixoutm16(int frames, void* accumulator, void* device) {
  const int16_t* acc = static_cast<const int16_t*>(accumulator);
  int16_t* out = static_cast<int16_t*>(device);
  // The sum of two half-scale sides is already their full-scale average, so nothing is doubled:
  // 10000 and 6000 stand for 20000 and 12000 and give 16000.
  for (int k = 0; k < frames; ++k) out[k] = sat16(acc[2 * k] + acc[2 * k + 1]);
}

void mmxpath::mixouts8(int frames, void* accumulator, void* device) {
  const int16_t* acc = static_cast<const int16_t*>(accumulator);
  uint8_t* out = static_cast<uint8_t*>(device);
  // The high byte is kept and its top bit flipped, turning signed samples into unsigned ones
  // centred on 128: 0 gives 128, and -16384 doubles to -32768 and gives 0.
  for (int i = 0; i < 2 * frames; ++i)
    out[i] = static_cast<uint8_t>((static_cast<uint16_t>(sat16(2 * acc[i])) >> 8) ^ 0x80);
}

void mmxpath::mixoutm8(int frames, void* accumulator, void* device) {
  const int16_t* acc = static_cast<const int16_t*>(accumulator);
  uint8_t* out = static_cast<uint8_t*>(device);
  // Adding 128 to the signed high byte has the same effect as flipping the top bit in the stereo
  // converter.
  for (int k = 0; k < frames; ++k) out[k] = static_cast<uint8_t>((sat16(acc[2 * k] + acc[2 * k + 1]) >> 8) + 128);
}

void plainpath::mixouts16(int frames, void* accumulator, void* device) {
  const float* acc = static_cast<const float*>(accumulator);
  int16_t* out = static_cast<int16_t*>(device);
  int i = 0;
#ifdef __SSE2__
  // roundclamp eight at a time: the max takes NaN to the low end as the scalar test does, and the conversion
  // rounds in the current mode, as nearbyint does.
  if (!mixscalaronly) {
    const __m128 low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    // The limit must be the second operand of the max, which is the one returned for NaN. Without
    // the clamp, a too large positive value would convert to the most negative integer and come
    // out as -32768.
    const auto clamped = [&](const float* at) {
      return _mm_cvtps_epi32(_mm_min_ps(_mm_max_ps(_mm_loadu_ps(at), low), high));
    };
    for (; i + 8 <= 2 * frames; i += 8)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(clamped(acc + i), clamped(acc + i + 4)));
  }
#endif
  for (; i < 2 * frames; ++i) out[i] = static_cast<int16_t>(roundclamp(acc[i], -32768.0f, 32767.0f));
}

void plainpath::mixoutm16(int frames, void* accumulator, void* device) {
  const float* acc = static_cast<const float*>(accumulator);
  int16_t* out = static_cast<int16_t*>(device);
  for (int k = 0; k < frames; ++k)
    out[k] = static_cast<int16_t>(roundclamp((acc[2 * k] + acc[2 * k + 1]) * 0.5f, -32768.0f, 32767.0f));
}

// Rounds to 16 bits first and then drops the low byte, so 200 gives 128 + 0.
void plainpath::mixouts8(int frames, void* accumulator, void* device) {
  const float* acc = static_cast<const float*>(accumulator);
  uint8_t* out = static_cast<uint8_t*>(device);
  for (int i = 0; i < 2 * frames; ++i)
    out[i] = static_cast<uint8_t>((roundclamp(acc[i], -32768.0f, 32767.0f) >> 8) + 128);
}

void plainpath::mixoutm8(int frames, void* accumulator, void* device) {
  const float* acc = static_cast<const float*>(accumulator);
  uint8_t* out = static_cast<uint8_t*>(device);
  // One division averages the sides and scales to 8 bits, and rounding happens once, to the
  // nearest value: 200 on both sides is 0.78 and gives 129, where the stereo converter gives 128.
  for (int k = 0; k < frames; ++k)
    out[k] = static_cast<uint8_t>(roundclamp((acc[2 * k] + acc[2 * k + 1]) / 512.0f, -128.0f, 127.0f) + 128);
}

// The count is in 4-byte words, not frames: one per frame on this path, two on the float path,
// where zero bytes also read as 0.0.
void mmxpath::mixclear(void* buffer, int words) { std::memset(buffer, 0, static_cast<size_t>(words) * 4); }
void plainpath::mixclear(void* buffer, int words) { std::memset(buffer, 0, static_cast<size_t>(words) * 4); }
// C++ leaves no packed state behind, and the plain path never had any.
void mmxpath::mixdone() {}
void plainpath::mixdone() {}

// ---- pan law and tag values ----------------------------------------------------------------------------------------

void pantovolumes(uint16_t angle, int volume, int* left, int* right) {
  // The top two bits of the angle choose the quarter turn and the next eight the table entry; the
  // low six are dropped. Odd quarters run backwards from 256, so the table needs an entry 256 as
  // well.
  int index = (angle >> 6) & 255;
  if (angle & 0x4000) index = 256 - index;
  int32_t s = quartersine[index];
  if (angle & 0x8000) s = -s;
  // The sine moves level from one side to the other in 16.16. With s = 32768 and volume 100, left
  // is 50 and right 150, which is then capped at 127. The product is formed in 64 bits so it
  // cannot overflow.
  int32_t l = static_cast<int32_t>((static_cast<int64_t>(65536 - s) * volume) >> 16);
  int32_t r = static_cast<int32_t>((static_cast<int64_t>(65536 + s) * volume) >> 16);
  *left = l > 127 ? 127 : l;
  *right = r > 127 ? 127 : r;
}

int32_t readbeint(const uint8_t* bytes, int count) {
  if (count <= 0) return 0;
  if (count > 4) count = 4;
  // Starting with all ones sign-extends a short value as the bytes shift in: FF FE gives -2. Four
  // bytes would push the start value out entirely, so it is left at 0.
  uint32_t v = bytes[0] & 0x80 && count < 4 ? 0xFFFFFFFFu : 0;
  for (int i = 0; i < count; ++i) v = (v << 8) | bytes[i];
  return static_cast<int32_t>(v);
}
