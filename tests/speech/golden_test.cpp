// Fixed input, committed output: any change to the coded bytes or the decoded samples shows up here. Set
// TEEBOX_SPEECH_REGENERATE=1 to rewrite the files after a deliberate change (and say why in the commit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder.h"
#include "encoder.h"
#include "speechframe.h"
#include "speechmetrics.h"
#include "speechtestutil.h"

namespace speech {
namespace {

constexpr double kSegSnrFloor = 5.4;
constexpr double kSpectralDistanceCeiling = 9.5;

const std::string kFixtures = std::string(TEEBOX_SOURCE_DIR) + "/tests/fixtures/speech/";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void CheckGolden(const std::string& name, const std::vector<uint8_t>& actual) {
  std::string path = kFixtures + name;
  if (std::getenv("TEEBOX_SPEECH_REGENERATE")) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(actual.data()),
                                                static_cast<std::streamsize>(actual.size()));
    return;
  }
  std::vector<uint8_t> expected = ReadFile(path);
  ASSERT_FALSE(expected.empty()) << "missing " << path;
  ASSERT_EQ(expected.size(), actual.size()) << name;
  for (size_t i = 0; i < actual.size(); ++i) ASSERT_EQ(expected[i], actual[i]) << name << " byte " << i;
}

// Every processor build of the encoder codes the goldens alike; one this processor (or compiler) lacks is skipped.
class SpeechGolden : public ::testing::TestWithParam<EncoderBuild> {
 protected:
  void SetUp() override {
    if (!SetEncoderBuild(GetParam())) GTEST_SKIP() << "no such encoder build here";
  }
  void TearDown() override { SetEncoderBuild(EncoderBuild::kWidest); }
};

std::string BuildName(const ::testing::TestParamInfo<EncoderBuild>& info) {
  static const char* const kNames[] = {"Widest", "Avx512", "Avx2", "Baseline"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Builds, SpeechGolden,
                         ::testing::Values(EncoderBuild::kWidest, EncoderBuild::kAvx512, EncoderBuild::kAvx2,
                                           EncoderBuild::kBaseline),
                         BuildName);

// Two messages in a row, so that the state carried between calls is part of the golden result.
TEST_P(SpeechGolden, FixedInputEncodesAndDecodesToCommittedData) {
  ResetEncoder();
  ResetDecoder();
  auto pcm = testing::VowelPcm(208 + 208 * 6, 12000);
  std::vector<uint8_t> coded(2 * EncodedCapacity(static_cast<uint32_t>(pcm.size())));
  uint32_t a = EncodeFrames(pcm.data(), static_cast<uint32_t>(pcm.size()), coded.data(),
                            static_cast<uint32_t>(coded.size()));
  uint32_t b = EncodeFrames(pcm.data(), static_cast<uint32_t>(pcm.size()), coded.data() + a,
                            static_cast<uint32_t>(coded.size()) - a);
  ASSERT_EQ(6u * kFrameBytes, a);
  ASSERT_EQ(a, b);
  coded.resize(a + b);
  CheckGolden("golden.vox", coded);

  std::vector<uint8_t> decoded(12 * kFramePcmBytes);
  uint32_t da = DecodeFrames(coded.data(), a, decoded.data(), static_cast<uint32_t>(decoded.size()));
  uint32_t db = DecodeFrames(coded.data() + a, b, decoded.data() + da, static_cast<uint32_t>(decoded.size()) - da);
  ASSERT_EQ(decoded.size(), da + db);
  CheckGolden("golden.pcm", decoded);
}

// The spoken clip's coded bytes, the whole recording in one call: a faster encoder must code it bit for bit as
// this one did.
TEST_P(SpeechGolden, SpokenClipEncodesToCommittedBytes) {
  ResetEncoder();
  std::vector<uint8_t> pcm = ReadFile(kFixtures + "clip.raw");
  ASSERT_GT(pcm.size(), 16000u);
  std::vector<uint8_t> coded(EncodedCapacity(static_cast<uint32_t>(pcm.size())));
  coded.resize(EncodeFrames(pcm.data(), static_cast<uint32_t>(pcm.size()), coded.data(),
                            static_cast<uint32_t>(coded.size())));
  ASSERT_EQ(139u * kFrameBytes, coded.size());
  CheckGolden("clip.vox", coded);
}

// Signals that drive the searches to their ends, each little-endian 16-bit: voices at the shortest and longest
// pitch lags and one that glides between them, full-scale noise, clicks in silence and a clipped square wave.
std::vector<uint8_t> SearchLimitSignals() {
  constexpr int kSamples = 104 + 208 * 8;
  std::vector<uint8_t> out;
  auto put = [&](double v) {
    v = std::round(v);
    const auto s = static_cast<uint16_t>(static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v));
    out.push_back(static_cast<uint8_t>(s));
    out.push_back(static_cast<uint8_t>(s >> 8));
  };
  // A pulse train through one resonance near 500 Hz; period(n) gives the samples from the pulse at n to the next.
  auto voice = [&](auto period) {
    double y1 = 0, y2 = 0;
    for (int n = 0, next = 0; n < kSamples; ++n) {
      double x = 0;
      if (n == next) x = 1, next += period(n);
      const double y = x + 1.7 * y1 - 0.92 * y2;
      y2 = y1, y1 = y;
      put(y * 2500);
    }
  };
  voice([](int) { return 20; });
  voice([](int) { return 147; });
  voice([](int n) { return 20 + n * 127 / kSamples; });
  uint32_t seed = 99;
  for (int n = 0; n < kSamples; ++n) {
    seed = seed * 1103515245u + 12345u;
    put(static_cast<double>(static_cast<int>(seed >> 16 & 0xffff) - 32768));
  }
  for (int n = 0; n < kSamples; ++n) put(n % 500 == 7 ? 32767 : 0);
  for (int n = 0; n < kSamples; ++n) put(n % 27 < 13 ? 32767 : -32768);
  return out;
}

// Each signal coded from a fresh encoder: a faster search must choose what this one did at its limits too.
TEST_P(SpeechGolden, SignalsAtTheSearchLimitsEncodeToCommittedBytes) {
  const std::vector<uint8_t> pcm = SearchLimitSignals();
  const uint32_t each = static_cast<uint32_t>(pcm.size() / 6);
  std::vector<uint8_t> coded;
  for (int i = 0; i < 6; ++i) {
    ResetEncoder();
    std::vector<uint8_t> part(EncodedCapacity(each));
    ASSERT_EQ(8u * kFrameBytes,
              EncodeFrames(pcm.data() + i * each, each, part.data(), static_cast<uint32_t>(part.size())));
    coded.insert(coded.end(), part.begin(), part.end());
  }
  CheckGolden("limits.vox", coded);
}

// Lone clicks every 762 and every 972 samples, six frames each from a fresh encoder. The analysis window of
// their frames once came out a bit apart between the release and the sanitized build (a cosine the library made
// in one and the compiler in the other), and so did their coded bytes: every build must code them alike.
TEST_P(SpeechGolden, ClickTrainsEncodeToTheSameBytesInEveryBuild) {
  constexpr int kSamples = 104 + 208 * 6;
  std::vector<uint8_t> coded;
  for (const int period : {762, 972}) {
    std::vector<uint8_t> pcm;
    for (int n = 0; n < kSamples; ++n) {
      const auto s = static_cast<uint16_t>(n % period == 0 ? 30000 : 0);
      pcm.push_back(static_cast<uint8_t>(s));
      pcm.push_back(static_cast<uint8_t>(s >> 8));
    }
    ResetEncoder();
    std::vector<uint8_t> part(EncodedCapacity(static_cast<uint32_t>(pcm.size())));
    ASSERT_EQ(6u * kFrameBytes, EncodeFrames(pcm.data(), static_cast<uint32_t>(pcm.size()), part.data(),
                                             static_cast<uint32_t>(part.size())));
    coded.insert(coded.end(), part.begin(), part.end());
  }
  CheckGolden("clicktrains.vox", coded);
}

// Objective quality on the committed speech clip; the floors sit a little under the measured figures
// (see docs/speech.md) so that a change which makes speech worse fails here.
TEST(SpeechQualityFloor, SpokenClipKeepsItsQuality) {
  ResetEncoder();
  ResetDecoder();
  std::vector<uint8_t> pcm = ReadFile(kFixtures + "clip.raw");
  ASSERT_GT(pcm.size(), 16000u);
  std::vector<uint8_t> coded(EncodedCapacity(static_cast<uint32_t>(pcm.size())));
  uint32_t n = EncodeFrames(pcm.data(), static_cast<uint32_t>(pcm.size()), coded.data(),
                            static_cast<uint32_t>(coded.size()));
  std::vector<uint8_t> decoded(n / kFrameBytes * kFramePcmBytes);
  ASSERT_EQ(decoded.size(), DecodeFrames(coded.data(), n, decoded.data(), static_cast<uint32_t>(decoded.size())));
  SpeechQuality q = MeasureSpeechQuality(testing::ToSamples(pcm), testing::ToSamples(decoded));
  std::printf("delay %d, segmental SNR %.2f dB, spectral distance %.2f dB\n", q.delay, q.segmentalSnrDb,
              q.spectralDistanceDb);
  EXPECT_GT(q.segmentalSnrDb, kSegSnrFloor);
  EXPECT_LT(q.spectralDistanceDb, kSpectralDistanceCeiling);
}

}  // namespace
}  // namespace speech
