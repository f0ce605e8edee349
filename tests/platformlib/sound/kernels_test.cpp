// Mixing kernels, output converters, the pan law and tag values.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <functional>

#include "soundfixture.h"

namespace {

// Runs the mixing kernels and output converters on small buffers and compares them with figures
// worked out by hand or by a plain reference loop. A kernel adds samples into an accumulator of
// interleaved left and right values, and a converter turns that into device samples. The MMX path
// accumulates 16-bit words at half scale and makes up for it on output; the plain path accumulates
// full-scale floats and clamps on output. The wrapper here installs a kernel and sets its volumes
// before anything is mixed. Some tests change global tables, a switch or a shared random seed.
struct Kernel {
  MixObject object{};
  MixKernel kernel = nullptr;
  MixVolumeSetter setter = nullptr;
  Kernel(MixInstall install, int left, int right) {
    // Install comes first because it fills in the setter called next. The kernel is later handed
    // the same object, the only argument that can carry the volumes.
    install(&object, &kernel, &setter);
    setter(&object, left, right);
  }
  void Mix(int frames, const void* source, void* destination) { kernel(&object, frames, source, destination); }
};

TEST(MixKernels, HalfScaleSixteenBitEdges) {
  const int16_t loud[1] = {32767};
  int16_t acc[2] = {0, 0};
  Kernel k(mixm16, 127, 127);
  k.Mix(1, loud, acc);
  // Volume 127 becomes a gain of 127 * 256 = 32512, and 32512 * 32767 >> 16 gives 16255, about
  // half the sample.
  EXPECT_EQ(acc[0], 16255);
  k.Mix(1, loud, acc);
  EXPECT_EQ(acc[0], 32510);
  int16_t out[2];
  // Two loud voices leave 32510 in the word; doubled that is 65020, which the converter clamps to
  // 32767.
  mmxpath::mixouts16(1, acc, out);
  EXPECT_EQ(out[0], 32767);
  k.Mix(1, loud, acc);
  EXPECT_EQ(acc[1], 32767);  // the accumulator word itself saturates
  const int8_t low[1] = {-128};
  int16_t acc8[2] = {0, 0};
  Kernel k8(mixm8, 127, 127);
  k8.Mix(1, low, acc8);
  // The 8-bit sample is raised to 16 bits first: -128 * 256 = -32768, and 32512 * -32768 >> 16 is
  // exactly -16256.
  EXPECT_EQ(acc8[0], -16256);
  EXPECT_EQ(acc8[1], -16256);
}

TEST(MixKernels, FloatPathClampsOnlyAtOutput) {
  const float loud[1] = {32767.0f};
  float acc[2] = {0, 0};
  Kernel k(mixmf, 127, 127);
  k.Mix(1, loud, acc);
  k.Mix(1, loud, acc);
  // Volume 127 adds the sample unscaled here, and the sum may pass the 16-bit range until the
  // converter clamps it.
  EXPECT_EQ(acc[0], 65534.0f);
  int16_t out[2];
  plainpath::mixouts16(1, acc, out);
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[1], 32767);
  const float low[1] = {-32768.0f};
  float acc2[2] = {0, 0};
  Kernel k2(mixmf, 127, 127);
  k2.Mix(1, low, acc2);
  EXPECT_EQ(acc2[0], -32768.0f);
}

TEST(MixKernels, FloatKernelPerVolumePair) {
  const float source[4] = {1000.0f, -2000.0f, 3000.0f, -4000.0f};  // two stereo frames
  struct Case {
    int left, right;
    float l0, r0;
  };
  const float g = 1.0f / 127.0f;
  // The pairs mix three kinds of volume: 0 leaves a side alone, 127 adds the sample as it is, and
  // a value between scales it by volume / 127. With {0, 64} the left stays 5 and the right becomes
  // 7 - 2000 * 64 / 127, about -1000.9.
  for (Case c : {Case{0, 0, 5.0f, 7.0f}, Case{0, 64, 5.0f, 7.0f + -2000.0f * (64 * g)},
                 Case{64, 0, 5.0f + 1000.0f * (64 * g), 7.0f}, Case{127, 127, 1005.0f, -1993.0f},
                 Case{127, 10, 1005.0f, 7.0f + -2000.0f * (10 * g)},
                 Case{10, 127, 5.0f + 1000.0f * (10 * g), -1993.0f},
                 Case{10, 20, 5.0f + 1000.0f * (10 * g), 7.0f + -2000.0f * (20 * g)}}) {
    // Starting values other than 0 show that the kernel adds to the accumulator and does not
    // overwrite it.
    float acc[4] = {5.0f, 7.0f, 0.0f, 0.0f};
    Kernel k(mixsf, c.left, c.right);
    k.Mix(2, source, acc);
    EXPECT_EQ(acc[0], c.l0) << c.left << "," << c.right;
    EXPECT_EQ(acc[1], c.r0) << c.left << "," << c.right;
  }
}

TEST(MixKernels, StereoMmxSidesStayApart) {
  const int16_t source[2] = {20000, -20000};
  int16_t acc[2] = {0, 0};
  Kernel k(mixs16, 127, 64);
  k.Mix(1, source, acc);
  // The shift rounds down: 650240000 / 65536 = 9921.875 gives 9921. The right side comes to
  // exactly -5000, so gains swapped between the sides would show.
  EXPECT_EQ(acc[0], (32512 * 20000) >> 16);
  EXPECT_EQ(acc[1], (16384 * -20000) >> 16);
}

TEST(OutputConverters, EightBit) {
  // Float path, mono: the pair's sum / 512, rounded, clamped.
  const float floats[6] = {0.0f, 0.0f, 40000.0f, 25535.0f, -70000.0f, 0.0f};
  uint8_t out[3];
  // The middle pair sums to 65535, which over 512 rounds to 128 and is clamped to 127, giving 255
  // once 128 is added. The last pair gives -137, clamped to -128, so 0.
  plainpath::mixoutm8(3, const_cast<float*>(floats), out);
  EXPECT_EQ(out[0], 128);
  EXPECT_EQ(out[1], 255);
  EXPECT_EQ(out[2], 0);
  // MMX path, stereo: doubled with saturation, top byte with its sign bit inverted.
  const int16_t words[4] = {0, 20000, -20000, 256};
  uint8_t stereo[4];
  mmxpath::mixouts8(2, const_cast<int16_t*>(words), stereo);
  EXPECT_EQ(stereo[0], 128);
  EXPECT_EQ(stereo[1], 255);
  EXPECT_EQ(stereo[2], 0);
  // 256 doubles to 512, whose top byte is 2; inverting the sign bit makes that 130.
  EXPECT_EQ(stereo[3], 130);
  uint8_t mono[2];
  mmxpath::mixoutm8(2, const_cast<int16_t*>(words), mono);
  // Mono adds the pair without doubling, because two half-scale values already sum to the
  // full-scale average. In the second frame -19744 >> 8 rounds down to -78, giving 50.
  EXPECT_EQ(mono[0], (20000 >> 8) + 128);
  EXPECT_EQ(mono[1], ((-20000 + 256) >> 8) + 128);
}

TEST(OutputConverters, FloatRoundsToEven) {
  const float acc[6] = {0.5f, 1.5f, 2.5f, -0.5f, 32767.6f, -40000.0f};
  int16_t out[6];
  plainpath::mixouts16(3, const_cast<float*>(acc), out);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(out[2], 2);
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 32767);
  EXPECT_EQ(out[5], -32768);
  // Eight at a time as well, where NaN goes to the low end as it does one at a time.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float eight[8] = {nan, 0.5f, 1.5f, -40000.0f, 40000.0f, -2.5f, 3.5f, nan};
  int16_t outeight[8];
  plainpath::mixouts16(4, const_cast<float*>(eight), outeight);
  EXPECT_EQ(std::vector<int16_t>(outeight, outeight + 8),
            (std::vector<int16_t>{-32768, 0, 2, -32768, 32767, -2, 4, -32768}));
  int16_t mono[3];
  plainpath::mixoutm16(3, const_cast<float*>(acc), mono);
  EXPECT_EQ(mono[0], 1);   // (0.5 + 1.5) / 2
  EXPECT_EQ(mono[1], 1);   // (2.5 - 0.5) / 2
  // The pair is averaged before it is clamped: (32767.6 - 40000) / 2 = -3616.2. Clamping each side
  // first would give a result near 0.
  EXPECT_EQ(mono[2], -3616);
  int16_t words[2] = {30000, 10000};
  int16_t m16[1];
  mmxpath::mixoutm16(1, words, m16);
  EXPECT_EQ(m16[0], 32767);
}

TEST(PanLaw, VolumePairs) {
  struct Case {
    uint16_t angle;
    int volume, left, right;
  };
  // A full turn is 65536 steps, with 16384 hard right and 49152 hard left. The expected values fit
  // volume * (1 - sin) on the left and volume * (1 + sin) on the right, capped at 127. At 8192
  // with volume 100 that is 29 and 170, hence 29 and 127. Angles 0 and 32768 both give the plain
  // volume.
  for (Case c : {Case{0, 100, 100, 100}, Case{16384, 100, 0, 127}, Case{8192, 100, 29, 127},
                 Case{49152, 100, 127, 0}, Case{32768, 100, 100, 100}, Case{16384, 50, 0, 100},
                 Case{57344, 100, 127, 29}, Case{0, 0, 0, 0}}) {
    int left = -1, right = -1;
    pantovolumes(c.angle, c.volume, &left, &right);
    EXPECT_EQ(left, c.left) << c.angle << " " << c.volume;
    EXPECT_EQ(right, c.right) << c.angle << " " << c.volume;
  }
}

TEST(TagValues, BigEndianSignExtended) {
  const uint8_t fffe[2] = {0xFF, 0xFE}, max[2] = {0x7F, 0xFF}, b80[1] = {0x80};
  const uint8_t three[3] = {0xFF, 0xFF, 0xFE}, four[4] = {0xFF, 0xFF, 0xFF, 0xFE}, big[4] = {0x12, 0x34, 0x56, 0x78};
  // The top bit of the first byte sets the sign at every length tried, so FF FE is -2 and not
  // 65534. A length of 0 gives 0.
  EXPECT_EQ(readbeint(fffe, 2), -2);
  EXPECT_EQ(readbeint(max, 2), 32767);
  EXPECT_EQ(readbeint(b80, 1), -128);
  EXPECT_EQ(readbeint(b80, 0), 0);
  EXPECT_EQ(readbeint(three, 3), -2);
  EXPECT_EQ(readbeint(four, 4), -2);
  EXPECT_EQ(readbeint(big, 4), 0x12345678);
}

TEST(MixTables, PathsFillTheirColumns) {
  // Both fills write the same global tables, so the checks must directly follow their own fill.
  // The plain path's entries are what this test leaves behind.
  mixfilltables(1);
  EXPECT_EQ(mixfunctable.frameshift, 0);
  EXPECT_EQ(mixfunctable.mixing[2], &mixm16);
  EXPECT_EQ(mixfunctable.resample[4], mixfunctable.resample[5]);  // MMX ignores quality
  EXPECT_EQ(codectable[25], nullptr);                                 // compression 9 never loops
  mixfilltables(0);
  EXPECT_EQ(mixfunctable.frameshift, 1);
  EXPECT_EQ(mixfunctable.mixing[2], &mixmf);
  EXPECT_EQ(mixfunctable.resample[4], &resmfnear);
  EXPECT_EQ(mixfunctable.resample[5], &resmflin);
  EXPECT_EQ(codectable[25], nullptr);
  EXPECT_NE(codectable[24], nullptr);
}

}  // namespace

namespace {

TEST(MixKernels, PackedAndScalarAgreeBitForBit) {
  // 203 is not a multiple of 8, so a tail is left after groups of that size. The buffer is sized
  // for stereo; a mono kernel needs only the first half.
  std::vector<int16_t> source(2 * 203);
  uint32_t r = 7;
  for (int16_t& v : source) v = static_cast<int16_t>((r = r * 1103515245u + 12345u) >> 16);
  source[0] = 32767, source[1] = -32768;
  for (MixInstall install : {mixm16, mixs16}) {
    for (auto [left, right] : {std::pair{127, 127}, std::pair{0, 64}, std::pair{-127, 127}, std::pair{33, 101}}) {
      std::vector<int16_t> packed(2 * 203), scalar(2 * 203);
      // The cast wraps, so the starting accumulators spread over the whole 16-bit range and sums
      // can saturate.
      for (size_t i = 0; i < packed.size(); ++i) packed[i] = scalar[i] = static_cast<int16_t>(i * 331 - 30000);
      for (int pass = 0; pass < 2; ++pass) {
        // Set before the kernel is installed, so the switch holds whether it is read at install or
        // while mixing. Pass 0 is packed, pass 1 scalar.
        mixscalaronly = pass;
        Kernel k(install, left, right);
        k.Mix(203, source.data(), pass ? scalar.data() : packed.data());
      }
      mixscalaronly = 0;
      EXPECT_EQ(packed, scalar) << left << "," << right;
    }
  }
}

}  // namespace

namespace {

// Every mixing function and output converter against the arithmetic worked out one sample at a time, over
// random blocks whose lengths leave tails after the packed groups.
uint32_t gSeed = 99;
// Takes the high half of the generator's state, since the low bits of such a generator repeat
// quickly. The seed is shared, so a test's values depend on what ran before it; expectations are
// computed from the same values and hold either way.
int32_t Random16() { return static_cast<int16_t>((gSeed = gSeed * 1103515245u + 12345u) >> 16); }

int16_t Sat16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

TEST(MixKernels, EachMmxKernelMatchesItsReference) {
  struct Case {
    const char* name;
    MixInstall install;
    int channels, bytes;
  };
  for (Case c : {Case{"mixm8", mixm8, 1, 1}, Case{"mixs8", mixs8, 2, 1}, Case{"mixm16", mixm16, 1, 2},
                 Case{"mixs16", mixs16, 2, 2}}) {
    for (auto [left, right] : {std::pair{127, 127}, std::pair{0, 127}, std::pair{90, 0}, std::pair{33, 101}}) {
      for (int frames : {1, 5, 8, 203}) {
        std::vector<int32_t> wide(static_cast<size_t>(frames) * c.channels);
        // Samples stay widened for the reference, apart from the bytes the kernel reads. The shift
        // brings an 8-bit sample into -128..127.
        for (int32_t& v : wide) v = c.bytes == 1 ? Random16() >> 8 : Random16();
        wide[0] = c.bytes == 1 ? -128 : -32768;
        std::vector<uint8_t> source(wide.size() * c.bytes);
        for (size_t i = 0; i < wide.size(); ++i) {
          const int16_t v = static_cast<int16_t>(wide[i]);
          if (c.bytes == 1) source[i] = static_cast<uint8_t>(v);
          else std::memcpy(&source[2 * i], &v, 2);
        }
        std::vector<int16_t> acc(2 * static_cast<size_t>(frames)), want(acc.size());
        for (size_t i = 0; i < acc.size(); ++i) acc[i] = want[i] = static_cast<int16_t>(Random16());
        for (int k = 0; k < frames; ++k)
          for (int side = 0; side < 2; ++side) {
            // Scaling 8-bit samples by 256 lets one formula serve both widths. A mono frame feeds
            // the same sample to both sides.
            const int32_t x = wide[static_cast<size_t>(k) * c.channels + (c.channels == 2 ? side : 0)] *
                              (c.bytes == 1 ? 256 : 1);
            const int32_t gain = (side ? right : left) * 256;
            // Floor matches an arithmetic shift by 16, which rounds negative products down: with
            // volume 33 and x = -1, -8448 / 65536 gives -1, where integer division would give 0.
            const int32_t add = static_cast<int32_t>(std::floor(gain * static_cast<double>(x) / 65536.0));
            want[2 * k + side] = Sat16(want[2 * k + side] + add);
          }
        Kernel k(c.install, left, right);
        k.Mix(frames, source.data(), acc.data());
        EXPECT_EQ(acc, want) << c.name << " " << left << "," << right << " frames " << frames;
      }
    }
  }
}

TEST(MixKernels, EachFloatKernelMatchesItsReference) {
  for (auto [install, channels] : {std::pair<MixInstall, int>{mixmf, 1}, std::pair<MixInstall, int>{mixsf, 2}}) {
    for (auto [left, right] : {std::pair{127, 127}, std::pair{0, 0}, std::pair{0, 50}, std::pair{127, 3},
                               std::pair{64, 127}, std::pair{20, 110}}) {
      const int frames = 37;
      std::vector<float> source(static_cast<size_t>(frames) * channels), acc(2 * frames), want;
      for (float& v : source) v = static_cast<float>(Random16());
      // Doubling lets the accumulator start beyond the 16-bit range, where a float kernel must not
      // clamp.
      for (float& v : acc) v = static_cast<float>(Random16()) * 2.0f;
      want = acc;
      for (int k = 0; k < frames; ++k)
        for (int side = 0; side < 2; ++side) {
          const float x = source[static_cast<size_t>(k) * channels + (channels == 2 ? side : 0)];
          const int volume = side ? right : left;
          if (volume == 127) want[2 * k + side] += x;
          else if (volume != 0) want[2 * k + side] += x * (static_cast<float>(volume) * (1.0f / 127.0f));
        }
      Kernel k(install, left, right);
      k.Mix(frames, source.data(), acc.data());
      EXPECT_EQ(acc, want) << channels << " channels " << left << "," << right;
    }
  }
}

TEST(OutputConverters, EachMatchesItsReference) {
  const int frames = 53;  // not a multiple of the 16-frame groups
  std::vector<int16_t> words(2 * frames);
  std::vector<float> floats(2 * frames);
  for (size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<int16_t>(Random16());
    // An even random value lands on an exact half, such as 2 * 1.5 + 0.5 = 3.5, so ties are
    // common. The range of about 49152 either way also reaches both clamps.
    floats[i] = static_cast<float>(Random16()) * 1.5f + 0.5f;
  }
  words[0] = 32767, words[1] = -32768, floats[0] = 70000.0f, floats[1] = -70000.0f, floats[2] = 2.5f;
  // Clamping first keeps the value within what the integer conversion can hold; nearbyint sends
  // halves to even in the default rounding mode.
  auto rnd = [](float v, float lo, float hi) { return static_cast<int32_t>(std::nearbyint(std::clamp(v, lo, hi))); };
  struct Case {
    const char* name;
    MixOutput convert;
    bool mmx;
    int channels, bytes;
    // A case fills in the function for its own path and leaves the other empty. Calling an empty
    // one would throw, so the mmx flag must agree with the one given.
    std::function<int32_t(int32_t, int32_t)> word;  // from an MMX pair (or one element: right unused)
    std::function<int32_t(float, float)> plain;
  };
  // The plain 8-bit converters work in different orders: stereo rounds and then shifts down by 8,
  // mono divides the sum by 512 and then rounds. With 400 on both sides stereo gives 129 and mono
  // 130.
  const std::vector<Case> cases = {
      {"mmx s16", mmxpath::mixouts16, true, 2, 2, [](int32_t a, int32_t) { return Sat16(2 * a); }, nullptr},
      {"mmx m16", mmxpath::mixoutm16, true, 1, 2, [](int32_t l, int32_t r) { return Sat16(l + r); }, nullptr},
      {"mmx s8", mmxpath::mixouts8, true, 2, 1,
       [](int32_t a, int32_t) { return (static_cast<uint16_t>(Sat16(2 * a)) >> 8) ^ 0x80; }, nullptr},
      {"mmx m8", mmxpath::mixoutm8, true, 1, 1, [](int32_t l, int32_t r) { return (Sat16(l + r) >> 8) + 128; },
       nullptr},
      {"plain s16", plainpath::mixouts16, false, 2, 2, nullptr,
       [&](float a, float) { return rnd(a, -32768.0f, 32767.0f); }},
      {"plain m16", plainpath::mixoutm16, false, 1, 2, nullptr,
       [&](float l, float r) { return rnd((l + r) * 0.5f, -32768.0f, 32767.0f); }},
      {"plain s8", plainpath::mixouts8, false, 2, 1, nullptr,
       [&](float a, float) { return (rnd(a, -32768.0f, 32767.0f) >> 8) + 128; }},
      {"plain m8", plainpath::mixoutm8, false, 1, 1, nullptr,
       [&](float l, float r) { return rnd((l + r) / 512.0f, -128.0f, 127.0f) + 128; }},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> accw = words;
    std::vector<float> accf = floats;
    // Eight guard bytes of 0xAA follow the block and must survive the conversion.
    std::vector<uint8_t> device(static_cast<size_t>(frames) * c.channels * c.bytes + 8, 0xAA);
    c.convert(frames, c.mmx ? static_cast<void*>(accw.data()) : static_cast<void*>(accf.data()), device.data());
    for (int i = 0; i < frames * c.channels; ++i) {
      // A stereo device takes each element; a mono one the frame's pair.
      const int a = c.channels == 2 ? i : 2 * i, b = c.channels == 2 ? i : 2 * i + 1;
      const int32_t want = c.mmx ? c.word(words[a], words[b]) : c.plain(floats[a], floats[b]);
      int32_t got;
      if (c.bytes == 1) {
        got = device[i];
      } else {
        int16_t v;
        std::memcpy(&v, &device[2 * static_cast<size_t>(i)], 2);
        got = v;
      }
      ASSERT_EQ(got, c.bytes == 1 ? want & 0xFF : want) << c.name << " sample " << i;
    }
    for (size_t i = static_cast<size_t>(frames) * c.channels * c.bytes; i < device.size(); ++i)
      ASSERT_EQ(device[i], 0xAA) << c.name << " wrote past the block";
  }
}

}  // namespace
