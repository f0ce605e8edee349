// Encode and decode speed of the committed speech clip, ours beside GSM 06.10 (libgsm and spandsp's), Speex
// narrowband and Opus (voice mode, 8 kbit/s, its default complexity), each when installed, in alternating rounds; counter "x_realtime" is seconds of speech per second
// of CPU. Before the runs, a table of segmental SNR and spectral distance of each codec on the clip; after them,
// the ratio table of bench/support/versus.h (peer time / our time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "decoder.h"
#include "encoder.h"
#include "speechframe.h"
#include "speechmetrics.h"

#ifdef TEEBOX_HAVE_GSM
#include <gsm.h>
#endif
#ifdef TEEBOX_HAVE_SPANDSP
#include <spandsp.h>
#endif
#ifdef TEEBOX_HAVE_SPEEX
#include <speex/speex.h>
#endif
#ifdef TEEBOX_HAVE_OPUS
#include <opus.h>
#endif

#include "versus.h"

namespace {

// Samples per second of the clip. The bit rate of our codec and the x_realtime counter are both
// worked out from it.
constexpr double kRate = 8000;

// The clip is read on the first call and kept for the whole run, so every codec gets the same
// samples and no file reading falls inside a timed loop after main has checked it.
const std::vector<int16_t>& Clip() {
  static const std::vector<int16_t> clip =
      speech::ReadPcm16((std::string(TEEBOX_SOURCE_DIR) + "/tests/fixtures/speech/clip.raw").c_str());
  return clip;
}

// Lays the samples out low byte first whatever the host's byte order, as our encoder takes bytes:
// 0x1234 becomes 34 12, and -2 becomes FE FF.
std::vector<uint8_t> Bytes(const std::vector<int16_t>& s) {
  std::vector<uint8_t> b(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    b[2 * i] = static_cast<uint8_t>(s[i]);
    b[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s[i]) >> 8);
  }
  return b;
}

// A codec under test: whole-clip encode and decode.
struct Codec {
  // Becomes the part of the benchmark name after the slash. The ratio table splits at the last
  // slash and takes "ours" as our side, so a name must hold no slash.
  const char* name;
  // Nominal bits per second, printed in the quality table only; it isn't measured from the coded
  // bytes.
  double bitRate;
  std::vector<uint8_t> (*encode)(const std::vector<int16_t>&);
  std::vector<int16_t> (*decode)(const std::vector<uint8_t>&);
};

std::vector<uint8_t> VoxEncode(const std::vector<int16_t>& pcm) {
  auto in = Bytes(pcm);
  // The buffer is sized by the codec's own capacity figure, then cut to the byte count that
  // EncodeFrames returns, so the recorded size is that of real output.
  std::vector<uint8_t> out(speech::EncodedCapacity(static_cast<uint32_t>(in.size())));
  out.resize(speech::EncodeFrames(in.data(), static_cast<uint32_t>(in.size()), out.data(),
                                  static_cast<uint32_t>(out.size())));
  return out;
}

std::vector<int16_t> VoxDecode(const std::vector<uint8_t>& coded) {
  // The division drops a trailing part of a frame, so the output has room for whole frames only.
  std::vector<uint8_t> out(coded.size() / speech::kFrameBytes * speech::kFramePcmBytes);
  speech::DecodeFrames(coded.data(), static_cast<uint32_t>(coded.size()), out.data(),
                       static_cast<uint32_t>(out.size()));
  std::vector<int16_t> s(out.size() / 2);
  // Joins the two bytes as unsigned before the cast brings back the sign: FE FF gives 0xFFFE,
  // which is -2.
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(static_cast<uint16_t>(out[2 * i] | out[2 * i + 1] << 8));
  return s;
}

#ifdef TEEBOX_HAVE_GSM
std::vector<uint8_t> GsmEncode(const std::vector<int16_t>& pcm) {
  gsm g = gsm_create();
  std::vector<uint8_t> out;
  std::vector<gsm_signal> frame(160);
  gsm_frame coded;
  // Only whole frames of 160 samples (20 ms) are coded. A clip of 1000 samples would give 6 frames
  // and leave out the last 40 samples. The other peers cut the clip in the same way.
  for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
    for (int j = 0; j < 160; ++j) frame[j] = pcm[i + j];
    gsm_encode(g, frame.data(), coded);
    out.insert(out.end(), coded, coded + sizeof coded);
  }
  gsm_destroy(g);
  return out;
}

std::vector<int16_t> GsmDecode(const std::vector<uint8_t>& coded) {
  gsm g = gsm_create();
  std::vector<int16_t> out;
  gsm_signal frame[160];
  gsm_frame in;
  // Each gsm_frame is 33 bytes and gives back 160 samples. The codec state g lives across the loop
  // because each frame is decoded from what the earlier ones left in it.
  for (size_t i = 0; i + sizeof in <= coded.size(); i += sizeof in) {
    std::copy(coded.begin() + static_cast<long>(i), coded.begin() + static_cast<long>(i + sizeof in), in);
    gsm_decode(g, in, frame);
    out.insert(out.end(), frame, frame + 160);
  }
  gsm_destroy(g);
  return out;
}
#endif

#ifdef TEEBOX_HAVE_SPANDSP
// The same GSM 06.10 frames in spandsp's implementation, 33-byte packing.
std::vector<uint8_t> SpandspEncode(const std::vector<int16_t>& pcm) {
  gsm0610_state_t* g = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
  // Rounds down to whole 160-sample frames, so that 33 bytes a frame is exactly the room needed:
  // 1000 samples become 960, and 198 bytes.
  const int samples = static_cast<int>(pcm.size() / 160 * 160);
  std::vector<uint8_t> out(static_cast<size_t>(samples / 160 * 33));
  out.resize(static_cast<size_t>(gsm0610_encode(g, out.data(), pcm.data(), samples)));
  gsm0610_free(g);
  return out;
}

std::vector<int16_t> SpandspDecode(const std::vector<uint8_t>& coded) {
  gsm0610_state_t* g = gsm0610_init(nullptr, GSM0610_PACKING_VOIP);
  std::vector<int16_t> out(coded.size() / 33 * 160);
  // The return value is the number of samples written, and the vector is cut to it. Trailing bytes
  // short of a 33-byte frame aren't passed in.
  out.resize(static_cast<size_t>(gsm0610_decode(g, out.data(), coded.data(), static_cast<int>(coded.size() / 33 * 33))));
  gsm0610_free(g);
  return out;
}
#endif

#ifdef TEEBOX_HAVE_SPEEX
constexpr int kSpeexQuality = 4;  // the 8000 bit/s mode, the nearest to this codec's 8615

// Frames stored as {length byte, payload}.
std::vector<uint8_t> SpeexEncode(const std::vector<int16_t>& pcm) {
  void* st = speex_encoder_init(&speex_nb_mode);
  int q = kSpeexQuality;
  speex_encoder_ctl(st, SPEEX_SET_QUALITY, &q);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<uint8_t> out;
  std::vector<spx_int16_t> frame(160);
  char buf[200];
  for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
    for (int j = 0; j < 160; ++j) frame[j] = pcm[i + j];
    // The bit packer gathers what is written to it, so without this reset each stored frame would
    // hold the earlier ones too.
    speex_bits_reset(&bits);
    speex_encode_int(st, frame.data(), &bits);
    int n = speex_bits_write(&bits, buf, sizeof buf);
    // Frames carry no length of their own, so the decoder needs this byte to find the next one.
    // The 200-byte buffer keeps n within what a byte can hold.
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), buf, buf + n);
  }
  speex_bits_destroy(&bits);
  speex_encoder_destroy(st);
  return out;
}

std::vector<int16_t> SpeexDecode(const std::vector<uint8_t>& coded) {
  void* st = speex_decoder_init(&speex_nb_mode);
  SpeexBits bits;
  speex_bits_init(&bits);
  std::vector<int16_t> out;
  spx_int16_t frame[160];
  // The index steps over the length byte, then over the payload, so it lands on the next length
  // byte. It relies on the layout that SpeexEncode writes.
  for (size_t i = 0; i < coded.size();) {
    int n = coded[i++];
    speex_bits_read_from(&bits, reinterpret_cast<const char*>(coded.data() + i), n);
    i += static_cast<size_t>(n);
    speex_decode_int(st, &bits, frame);
    out.insert(out.end(), frame, frame + 160);
  }
  speex_bits_destroy(&bits);
  speex_decoder_destroy(st);
  return out;
}
#endif

#ifdef TEEBOX_HAVE_OPUS
constexpr int kOpusBitRate = 8000;

// 20 ms frames of 8000 Hz, stored as {length byte, packet}.
std::vector<uint8_t> OpusEncode(const std::vector<int16_t>& pcm) {
  int error = 0;
  OpusEncoder* st = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(st, OPUS_SET_BITRATE(kOpusBitRate));
  std::vector<uint8_t> out;
  unsigned char packet[256];
  for (size_t i = 0; i + 160 <= pcm.size(); i += 160) {
    const opus_int32 n = opus_encode(st, pcm.data() + i, 160, packet, sizeof packet);
    // A negative result is an Opus error code, not a length. Coding stops there and the packets
    // gathered so far are returned.
    if (n < 0) break;
    // At 8000 bit/s a 20 ms packet averages about 20 bytes, so one byte is enough for its length.
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packet, packet + n);
  }
  opus_encoder_destroy(st);
  return out;
}

std::vector<int16_t> OpusDecode(const std::vector<uint8_t>& coded) {
  int error = 0;
  OpusDecoder* st = opus_decoder_create(8000, 1, &error);
  std::vector<int16_t> out;
  opus_int16 frame[160];
  for (size_t i = 0; i < coded.size();) {
    const int n = coded[i++];
    const int got = opus_decode(st, coded.data() + i, n, frame, 160, 0);
    i += static_cast<size_t>(n);
    // A packet that fails to decode adds no samples, but the index has already moved past it, so
    // the next one is still found.
    if (got > 0) out.insert(out.end(), frame, frame + got);
  }
  opus_decoder_destroy(st);
  return out;
}
#endif

const std::vector<Codec>& Codecs() {
  // Our rate comes from 28 bytes for every 208 samples: 224 bits x 8000 / 208 is about 8615 bit/s.
  // GSM's 13200 is 33 bytes, 50 times a second. The vector is static because the registered
  // benchmarks keep pointers to its elements.
  static const std::vector<Codec> codecs = {
      {"ours", 28 * 8 * kRate / 208, VoxEncode, VoxDecode},
#ifdef TEEBOX_HAVE_GSM
      {"libgsm", 13200, GsmEncode, GsmDecode},
#endif
#ifdef TEEBOX_HAVE_SPANDSP
      {"spandsp_gsm", 13200, SpandspEncode, SpandspDecode},
#endif
#ifdef TEEBOX_HAVE_SPEEX
      {"speex_nb_q4", 8000, SpeexEncode, SpeexDecode},
#endif
#ifdef TEEBOX_HAVE_OPUS
      {"opus_voip_8k", kOpusBitRate, OpusEncode, OpusDecode},
#endif
  };
  return codecs;
}

void SetRealTime(benchmark::State& state, size_t samples) {
  // Seconds of speech handled over all iterations, which kIsRate then divides by the time spent.
  // With a clip of 80000 samples, 100 iterations are 1000 s of speech; done in 0.5 s, they show as
  // 2000.
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(samples) / kRate * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_Encode(benchmark::State& state, const Codec* codec) {
  const auto& clip = Clip();
  size_t bytes = 0;
  for (auto _ : state) {
    const auto coded = codec->encode(clip);
    bytes = coded.size();
    benchmark::DoNotOptimize(coded.data());
  }
  // The key has to match the name registered in main, or the ratio table finds no size for this
  // row.
  benchversus::RecordSize(std::string("encode_clip/") + codec->name, bytes);
  SetRealTime(state, clip.size());
}

// Our encoder's narrower processor builds, which the widest one hides on a processor that has it: each codes
// alike, and a build that the processor or the compiler lacks is left out.
struct VoxBuild {
  const char* name;
  speech::EncoderBuild build;
};
// The "ours_" prefix makes the table treat these as further ways of ours: each gets its own rows
// against the peers, labelled "encode_clip avx2" and "encode_clip baseline".
constexpr VoxBuild kVoxBuilds[] = {{"ours_avx2", speech::EncoderBuild::kAvx2},
                                   {"ours_baseline", speech::EncoderBuild::kBaseline}};

void BM_EncodeBuild(benchmark::State& state, const VoxBuild* build) {
  const auto& clip = Clip();
  // The build is a setting of the whole process, made before timing starts. A run skipped here
  // counts as an error, which the reporter leaves out, so the build gets no row in the table.
  if (!speech::SetEncoderBuild(build->build)) {
    state.SkipWithError("no such build here (the processor or the compiler lacks it)");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    const auto coded = VoxEncode(clip);
    bytes = coded.size();
    benchmark::DoNotOptimize(coded.data());
  }
  // Repetitions are interleaved at random, so the next benchmark may be the plain "ours"; without
  // this it would be timed on the narrower build.
  speech::SetEncoderBuild(speech::EncoderBuild::kWidest);
  benchversus::RecordSize(std::string("encode_clip/") + build->name, bytes);
  SetRealTime(state, clip.size());
}

void BM_Decode(benchmark::State& state, const Codec* codec) {
  const auto coded = codec->encode(Clip());
  // Counted from the decoded output, not the clip, since the framing can make the two lengths
  // differ. This first decode also stays outside the timing.
  size_t samples = codec->decode(coded).size();
  for (auto _ : state) benchmark::DoNotOptimize(codec->decode(coded));
  SetRealTime(state, samples);
}

void PrintQuality() {
  std::printf("%-14s %9s %10s %11s %6s\n", "codec", "bit/s", "segSNR dB", "spectral dB", "delay");
  for (const Codec& c : Codecs()) {
    // Our encoder and decoder keep their state between calls, while the peers make a new one in
    // each call. The resets let the clip start from a fresh state here as well.
    speech::ResetEncoder();
    speech::ResetDecoder();
    auto decoded = c.decode(c.encode(Clip()));
    speech::SpeechQuality q = speech::MeasureSpeechQuality(Clip(), decoded, 400);
    std::printf("%-14s %9.0f %10.2f %11.2f %6d\n", c.name, c.bitRate, q.segmentalSnrDb, q.spectralDistanceDb,
                q.delay);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // Checked first, because the quality table and all the benchmarks work on the clip.
  if (Clip().empty()) {
    std::fprintf(stderr, "speech clip missing\n");
    return 1;
  }
  PrintQuality();
  for (const Codec& c : Codecs()) {
    // The benchmark gets a pointer to the codec and runs only inside Main below, so the element
    // must outlive this loop.
    benchmark::RegisterBenchmark((std::string("encode_clip/") + c.name).c_str(), BM_Encode, &c);
    benchmark::RegisterBenchmark((std::string("decode_clip/") + c.name).c_str(), BM_Decode, &c);
  }
  for (const VoxBuild& b : kVoxBuilds)
    benchmark::RegisterBenchmark((std::string("encode_clip/") + b.name).c_str(), BM_EncodeBuild, &b);
  return benchversus::Main(argc, argv);
}
