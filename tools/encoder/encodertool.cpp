/*
 * Codes a sample file into speech frames, decodes those frames again and writes both results.
 * RunEncoder holds the whole file in memory and takes it through each stage in turn: read, encode,
 * decode, optional filtering, optional printing, write. The filter works on the decoded samples
 * alone, so the coded frames and the printed parameters are the same with or without it.
 * PostFilterFrame gets its coefficients from Predictor and relies on its caller to hand over the
 * frames in order with the same memory array.
 */
#include "encodertool.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "decoder.h"
#include "encoder.h"
#include "speechframe.h"

namespace encodertool {

namespace {

constexpr double kPostFilterWeight = 0.6;

int Usage(FILE* err) {
  std::fprintf(err,
               "Usage : encoder [options] infile\n"
               "  -s file  synthesis (decoded samples) to this file, default Voxmiran.85K\n"
               "  -e file  coded frames to this file, default infile.vox\n"
               "  -b       print each subframe's parameters: lag, pitch gain, codes 1-3, signs, gain vector\n"
               "  -p       post-filter the synthesis\n");
  return 2;
}

bool ReadFile(const std::string& name, std::vector<uint8_t>* bytes) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Order-10 predictor of a frame by autocorrelation and the Levinson recursion; false for a silent frame.
bool Predictor(const double* x, int n, double a[11]) {
  double r[11] = {};
  // r[k] sums the products of samples k apart; r[0] is the frame's energy, zero only when every
  // sample is zero.
  for (int k = 0; k <= 10; ++k)
    for (int i = k; i < n; ++i) r[k] += x[i] * x[i - k];
  if (r[0] <= 0) return false;
  r[0] *= 1.0001;  // a little white noise keeps the recursion stable
  double e = r[0];
  a[0] = 1;
  for (int i = 1; i <= 10; ++i) a[i] = 0;
  // Each round raises the order by one. acc is what the present predictor leaves unexplained at
  // lag i, k the new last coefficient, and e the remaining error energy. With r[0] = 1 and r[1] =
  // 0.5 the first round gives k = -0.5 and e = 0.75. The coefficients are those of the error
  // filter, so a prediction is minus their weighted sum.
  for (int i = 1; i <= 10; ++i) {
    double acc = r[i];
    for (int j = 1; j < i; ++j) acc += a[j] * r[i - j];
    const double k = -acc / e;
    // The update reads a[i - j] from the previous order, so it must not overwrite a while it runs.
    double next[11];
    std::memcpy(next, a, sizeof next);
    for (int j = 1; j < i; ++j) next[j] = a[j] + k * a[i - j];
    next[i] = k;
    std::memcpy(a, next, sizeof next);
    e *= 1 - k * k;
    if (e <= 0) return false;
  }
  return true;
}

}  // namespace

void PostFilterFrame(int16_t* samples, int count, double memory[10]) {
  std::vector<double> x(samples, samples + count), y(count);
  double a[11];
  // A frame that is too short or has no predictor leaves both the samples and the memory as they
  // were.
  if (count <= 10 || !Predictor(x.data(), count, a)) return;
  double weight = 1;
  // The weight is multiplied before it is used: a[1] is scaled by 0.6, a[2] by 0.36, and a[0]
  // stays 1.
  for (int i = 1; i <= 10; ++i) a[i] *= (weight *= kPostFilterWeight);
  double inEnergy = 0, outEnergy = 0;
  for (int n = 0; n < count; ++n) {
    double v = x[n];
    // Outputs from before the frame come from memory, newest first: at n = 2, i = 5 the output
    // three places before the frame is memory[2].
    for (int i = 1; i <= 10; ++i) v -= a[i] * (n - i >= 0 ? y[n - i] : memory[i - n - 1]);
    y[n] = v;
    inEnergy += x[n] * x[n];
    outEnergy += v * v;
  }
  // Saved before the gain is applied, so the next frame continues from the filter's unscaled
  // outputs. The count check above guarantees ten of them.
  for (int i = 0; i < 10; ++i) memory[i] = y[count - 1 - i];
  // Energy goes with the square of amplitude, hence the root: 900 in and 3600 out give a gain of
  // 0.5.
  const double gain = outEnergy > 0 ? std::sqrt(inEnergy / outEnergy) : 1;
  for (int n = 0; n < count; ++n)
    samples[n] = static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, y[n] * gain))));
}

void PrintSubframe(FILE* out, const uint8_t frame[28], int subframe) {
  const speech::SpeechSubframeParams s = speech::UnpackSpeechFrame(frame).sub[subframe & 3];
  const short v[7] = {static_cast<short>(s.lag),     static_cast<short>(s.pitchGain), static_cast<short>(s.code[0]),
                      static_cast<short>(s.code[1]), static_cast<short>(s.code[2]),   static_cast<short>(s.signs),
                      static_cast<short>(s.gainVector)};
  std::fprintf(out, " %3hd %3hd %3hd %3hd %3hd %3hd %3hd\n", v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
}

int RunEncoder(int argc, const char* const* argv, FILE* out, FILE* err) {
  std::string input, synthesis = "Voxmiran.85K", coded;
  bool print = false, postFilter = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // As the last argument, -s or -e has no file name to take and falls through to the usage
    // message.
    if ((arg == "-s" || arg == "-e") && i + 1 < argc) {
      (arg == "-s" ? synthesis : coded) = argv[++i];
    } else if (arg == "-b") {
      print = true;
    } else if (arg == "-p") {
      postFilter = true;
    } else if (arg.empty() || arg[0] == '-' || !input.empty()) {
      return Usage(err);
    } else {
      input = arg;
    }
  }
  if (input.empty()) return Usage(err);
  // The ending is added, not exchanged: "a.wav" gives "a.wav.vox".
  if (coded.empty()) coded = input + ".vox";
  std::vector<uint8_t> source;
  if (!ReadFile(input, &source)) {
    std::fprintf(err, "encoder: cannot read %s\n", input.c_str());
    return 1;
  }
  // A wave file's head is passed over; anything else is taken as bare samples.
  if (source.size() >= 44 && std::memcmp(source.data(), "RIFF", 4) == 0 && std::memcmp(source.data() + 8, "WAVE", 4) == 0)
    source.erase(source.begin(), source.begin() + 44);
  speech::ResetEncoder();
  speech::ResetDecoder();
  const uint32_t length = static_cast<uint32_t>(source.size());
  std::vector<uint8_t> frames(speech::EncodedCapacity(length));
  // The buffer starts at full capacity and is cut to the byte count the encoder returns, from
  // which the frame count follows.
  frames.resize(speech::EncodeFrames(source.data(), length, frames.data(), static_cast<uint32_t>(frames.size())));
  const uint32_t count = static_cast<uint32_t>(frames.size()) / speech::kFrameBytes;
  std::vector<uint8_t> decoded(count * speech::kFramePcmBytes);
  decoded.resize(speech::DecodeFrames(frames.data(), static_cast<uint32_t>(frames.size()), decoded.data(),
                                      static_cast<uint32_t>(decoded.size())));
  if (postFilter) {
    // Declared outside the loop so that the filter runs on across frame borders; it starts from
    // silence.
    double memory[10] = {};
    std::vector<int16_t> frame(speech::kFrameSamples);
    for (size_t at = 0; at + speech::kFramePcmBytes <= decoded.size(); at += speech::kFramePcmBytes) {
      for (int n = 0; n < speech::kFrameSamples; ++n)
        frame[n] = static_cast<int16_t>(decoded[at + 2 * n] | decoded[at + 2 * n + 1] << 8);
      PostFilterFrame(frame.data(), speech::kFrameSamples, memory);
      for (int n = 0; n < speech::kFrameSamples; ++n) {
        decoded[at + 2 * n] = static_cast<uint8_t>(frame[n] & 0xFF);
        decoded[at + 2 * n + 1] = static_cast<uint8_t>((frame[n] >> 8) & 0xFF);
      }
    }
  }
  if (print)
    for (uint32_t f = 0; f < count; ++f)
      for (int s = 0; s < speech::kSubframes; ++s) PrintSubframe(out, frames.data() + f * speech::kFrameBytes, s);
  // The coded file goes first, so it stays on disk if the synthesis can't be written.
  if (!WriteFile(coded, frames)) {
    std::fprintf(err, "encoder: cannot write %s\n", coded.c_str());
    return 1;
  }
  if (!WriteFile(synthesis, decoded)) {
    std::fprintf(err, "encoder: cannot write %s\n", synthesis.c_str());
    return 1;
  }
  std::fprintf(out, "%u frames: %s, %s\n", count, coded.c_str(), synthesis.c_str());
  return 0;
}

}  // namespace encodertool
