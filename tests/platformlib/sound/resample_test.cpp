// Resamplers: outputs across block borders agree with one pass over the whole signal, at every step.
#include <cstring>

#include "soundfixture.h"

namespace {

// Drives each resampler through its installed functions in calls of uneven length and compares the
// joined output with values worked out from the output's index alone, so a frame lost or repeated
// at a border shows up. Steps are 16.16 fixed point: 0x10000 moves one source frame per output,
// 0x8000 half a frame. Feed carries the signal through, Expected gives the linear result, and
// golden files pin the same numbers between runs. The order for every object is install, setrate,
// then needed and run in pairs.
const uint32_t kSteps[] = {0x8000, 0x10000, 0x18000, 0x20000, 0x80000};
// Output counts of successive calls; the borders fall at odd places.
const std::vector<int> kCalls = {1, 7, 3, 64, 13, 2, 40};

template <typename T>
std::vector<T> Signal(int frames, int channels) {
  std::vector<T> s(static_cast<size_t>(frames) * channels);
  // A fixed seed makes the signal the same on each run, which the golden files depend on.
  uint32_t r = 12345;
  for (T& v : s) {
    r = r * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after short periods.
    const int32_t x = static_cast<int16_t>(r >> 16);
    if constexpr (sizeof(T) == 1)
      v = static_cast<T>(x >> 8);
    else
      v = static_cast<T>(x);
  }
  // The extremes take part too.
  if (s.size() > 4) {
    s[1] = sizeof(T) == 1 ? T(127) : T(32767);
    s[2] = sizeof(T) == 1 ? T(-128) : T(-32768);
  }
  return s;
}

struct Resampler {
  ResampleObject object{};
  ResampleSetRate setrate = nullptr;
  ResampleNeeded needed = nullptr;
  ResampleRun run = nullptr;
  explicit Resampler(ResampleInstall install) { install(&object, &setrate, &needed, &run); }
};

// Feeds `signal` through the resampler in the calls given; `lastofcall` marks each call's last output.
template <typename T>
std::vector<T> Feed(Resampler& r, int channels, const std::vector<T>& signal, const std::vector<int>& calls,
                   std::vector<bool>* lastofcall = nullptr) {
  std::vector<T> out;
  size_t next = 0;
  for (int n : calls) {
    // Asked anew before each run, since the answer depends on the position the previous run left
    // behind as well as on n.
    const int need = r.needed(&r.object, n);
    EXPECT_GE(need, 0);
    // The zeroed bytes on both sides and the extra frame keep small reads around the source inside
    // the buffer.
    std::vector<uint8_t> buffer(16 + static_cast<size_t>(need + 1) * channels * sizeof(T) + 16);
    T* source = reinterpret_cast<T*>(buffer.data() + 16);
    // Once the signal runs out, silence is fed in its place.
    for (int i = 0; i < need * channels; ++i) source[i] = next + i < signal.size() ? signal[next + i] : T{};
    next += static_cast<size_t>(need) * channels;
    std::vector<T> block(static_cast<size_t>(n) * channels);
    void* output = block.data();
    r.run(&r.object, n, source, &output);
    // Read through output and not block, because run may point it at the source instead, as it
    // does at the unit step.
    const T* produced = static_cast<const T*>(output);
    out.insert(out.end(), produced, produced + n * channels);
    if (lastofcall)
      for (int k = 0; k < n; ++k) lastofcall->push_back(k == n - 1);
  }
  return out;
}

// Blends x0 and x1 at fraction f, 0 to 65535. The integer weights add up to slightly less than
// one, so f = 0 turns 1000 into (1000 * 32767) >> 15 = 999.
template <typename T>
T Expected(T x0, T x1, uint32_t f, bool last) {
  if constexpr (std::is_same_v<T, float>) {
    // The constant is a little under 1/65536. Results are compared exactly, so a more precise one
    // could fail in the last bits.
    const float g = static_cast<float>(f) * 1.5258e-5f;
    return x0 * (1.0f - g) + x1 * g;
  } else {
    const int32_t scale = sizeof(T) == 1 ? 256 : 1;
    const int32_t a = x0 * scale, b = x1 * scale;
    int32_t y;
    // The last output of a call uses full 16-bit weights and rounds each product down by itself.
    // The others halve the weights, which then add up to 32767, so the sum of both products fits
    // in 32 bits before the one shift.
    if (last)
      y = static_cast<int32_t>(((static_cast<int64_t>(a) * (65535 - f)) >> 16) + ((static_cast<int64_t>(b) * f) >> 16));
    else
      y = (a * static_cast<int32_t>((65535 - f) >> 1) + b * static_cast<int32_t>(f >> 1)) >> 15;
    // Division rounds towards zero, so a negative value with a remainder goes one lower to match a
    // shift: -257 / 256 gives -1, then -2. With scale 1 nothing changes.
    return static_cast<T>(y / scale - (y % scale < 0 ? 1 : 0));
  }
}

// Feeds `frames` of the test signal through a linear member at `step` in the calls given, and checks every output
// against the interpolation worked out alone; the outputs go to `out`.
template <typename T>
void CheckLinearRun(ResampleInstall install, int channels, uint32_t step, const std::vector<int>& calls, int frames,
                    std::vector<T>* out) {
  const std::vector<T> signal = Signal<T>(frames, channels);
  Resampler r(install);
  r.setrate(&r.object, step);
  std::vector<bool> last;
  *out = Feed(r, channels, signal, calls, &last);
  for (size_t k = 0; k < last.size(); ++k) {
    // Position in the source: output 3 at step 0x18000 stands at 0x48000, frame 4 with fraction
    // 0x8000.
    const uint64_t p = k * static_cast<uint64_t>(step);
    const size_t b = p >> 16;
    const uint32_t f = p & 0xFFFF;
    for (int c = 0; c < channels; ++c) {
      const T x0 = signal[b * channels + c], x1 = signal[(b + 1) * channels + c];
      // At the unit step the source frame itself is expected, so neither rounding rule applies.
      const bool lastrule = last[k] && step != 0x10000;
      ASSERT_EQ((*out)[k * channels + c], step == 0x10000 ? x0 : Expected<T>(x0, x1, f, lastrule))
          << "step " << step << " output " << k << " channel " << c;
    }
  }
}

template <typename T>
void CheckLinear(ResampleInstall install, int channels, const char* golden) {
  std::vector<T> all;
  for (uint32_t step : kSteps) {
    std::vector<T> out;
    // The calls ask for 130 outputs. At step 8 the last one blends frames 1032 and 1033, within
    // the 1200; longer calls or larger steps need a longer signal, as the check indexes it without
    // a bound.
    CheckLinearRun<T>(install, channels, step, kCalls, 1200, &out);
    // The golden list holds the steps one after another, so a change to kSteps or kCalls changes
    // the files too.
    all.insert(all.end(), out.begin(), out.end());
  }
  soundtest::ExpectGolden(golden, all);
}

TEST(Resample, LinearMembersAcrossBlockBorders) {
  CheckLinear<int8_t>(resm8, 1, "resm8");
  CheckLinear<int8_t>(ress8, 2, "ress8");
  CheckLinear<int16_t>(resm16, 1, "resm16");
  CheckLinear<int16_t>(ress16, 2, "ress16");
  CheckLinear<float>(resmflin, 1, "resmflin");
  CheckLinear<float>(ressflin, 2, "ressflin");
}

// The mixer's blocks of a thousand frames and more through a mono member on each of its kernels (the best the
// processor has, scalar, SSE2 alone; steps to two and above take different ones): every output as worked out
// alone, and every kernel the same.
template <typename T>
void CheckKernels(ResampleInstall install) {
  // 0x1FFFF and 0x20001 lie just either side of two, where the kernel changes. 0xC123 is odd, so
  // its fractions do not repeat within a run.
  for (uint32_t step : {0x8000u, 0xC123u, 0x10000u, 0x18000u, 0x1FFFFu, 0x20000u, 0x20001u, 0x7FFFFu}) {
    std::vector<T> first;
    for (int kernels : {0, 1, 2}) {
      mixscalaronly = kernels;
      std::vector<T> out;
      CheckLinearRun<T>(install, 1, step, {1024, 700, 333, 1, 9, 15, 17}, 17000, &out);
      if (kernels == 0)
        first = out;
      else
        EXPECT_EQ(out, first) << "step " << step << " kernels " << kernels;
    }
    // The setting is global and would carry over into later tests. A failed ASSERT in
    // CheckLinearRun leaves only that helper, so this line is still reached.
    mixscalaronly = 0;
  }
}

TEST(Resample, MixerSizedBlocksAgreeFrameByFrame) {
  CheckKernels<int16_t>(resm16);
  CheckKernels<float>(resmflin);
}

TEST(Resample, NearestMembersAcrossBlockBorders) {
  for (int channels : {1, 2}) {
    std::vector<float> all;
    for (uint32_t step : kSteps) {
      const std::vector<float> signal = Signal<float>(1200, channels);
      Resampler r(channels == 1 ? resmfnear : ressfnear);
      r.setrate(&r.object, step);
      const std::vector<float> out = Feed(r, channels, signal, kCalls);
      for (size_t k = 0; k < out.size() / channels; ++k)
        for (int c = 0; c < channels; ++c)
          ASSERT_EQ(out[k * channels + c], signal[((k * static_cast<uint64_t>(step)) >> 16) * channels + c])
              << "step " << step << " output " << k;
      all.insert(all.end(), out.begin(), out.end());
    }
    soundtest::ExpectGolden(channels == 1 ? "resmfnear" : "ressfnear", all);
  }
}

TEST(Resample, HalfSpeedOnAFreshObject) {
  Resampler r(resm16);
  r.setrate(&r.object, 0x8000);
  // The outputs stand at 0, 0.5, 1 and 1.5; the last blends frames 1 and 2, hence three frames.
  EXPECT_EQ(r.needed(&r.object, 4), 3);
  alignas(16) int16_t buffer[8 + 3] = {};
  int16_t* source = buffer + 8;
  source[0] = 1000, source[1] = 3000, source[2] = -2000;
  int16_t out[4];
  void* output = out;
  r.run(&r.object, 4, source, &output);
  EXPECT_EQ(out[0], (1000 * 32767) >> 15);  // fraction 0 does not give x0 itself
  // Fraction 0x8000 gives the weights 16383 and 16384, and the result 1999.
  EXPECT_EQ(out[1], (1000 * 16383 + 3000 * 16384) >> 15);
  EXPECT_EQ(out[2], (3000 * 32767) >> 15);
  EXPECT_EQ(out[3], ((3000 * 32767) >> 16) + ((-2000 * 32768) >> 16));  // the last frame's rule
}

TEST(Resample, UnitStepHandsBackTheSource) {
  for (ResampleInstall install : {resm8, ress16, resmflin, ressfnear}) {
    Resampler r(install);
    r.setrate(&r.object, 0x10000);
    EXPECT_EQ(r.needed(&r.object, 77), 77);
    alignas(16) uint8_t buffer[64] = {};
    // Null is enough here, because run only sets the pointer to the source.
    void* output = nullptr;
    r.run(&r.object, 5, buffer + 16, &output);
    EXPECT_EQ(output, buffer + 16);
  }
}

TEST(Resample, StepChangesClearOrKeepTheCarriedFrames) {
  Resampler r(resm16);
  r.setrate(&r.object, 0x8000);
  const std::vector<int16_t> signal = Signal<int16_t>(100, 1);
  Feed(r, 1, signal, {5});
  EXPECT_TRUE(r.object.heldp);
  // Moving to the unit step drops the held frames and the fraction.
  r.setrate(&r.object, 0x10000);
  EXPECT_FALSE(r.object.heldp);
  EXPECT_EQ(r.object.fraction, 0u);

  r.setrate(&r.object, 0x20000);
  Feed(r, 1, signal, {5});
  ASSERT_TRUE(r.object.heldp);
  const uint32_t fraction = r.object.fraction;
  const int8_t skip = r.object.skip;
  // Between two steps that both interpolate, the state stays, so the sound goes on from the same
  // position at the new speed.
  r.setrate(&r.object, 0x30000);
  EXPECT_TRUE(r.object.heldp);
  EXPECT_EQ(r.object.fraction, fraction);
  EXPECT_EQ(r.object.skip, skip);
}

}  // namespace
