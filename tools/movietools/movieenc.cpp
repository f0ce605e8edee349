/*
 * Encodes RGB pictures into the DCT code streams of movies, still pictures and shape frames.
 * encodepicture and encodeshapeframe both load the quality's quantiser table, cut the image into
 * 16 x 16 macroblocks of two colour and four luma blocks, and send blocks through forwarddct and
 * putcoefficients into a BitWriter. encodemovie wraps the encodepicture output in chunks, with
 * sound chunks between the frames when there is sound. The quality has to be set before the table
 * is read, and the writer has to be flushed before its words are copied out.
 */
#include "movieenc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platformlib/movie/movie.h"
#include "platformlib/movie/moviecodes.inc"

namespace movietools {
namespace {

// Packs codes into 16-bit words, first bit in the highest place. A code may straddle two words;
// current holds the bits of the unfinished word and used, 0 to 15 between calls, tells how many
// there are.
struct BitWriter {
  std::vector<uint16_t> words;
  uint32_t current = 0;
  int used = 0;
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      current = (current << 1) | ((bits >> i) & 1u);
      if (++used == 16) {
        words.push_back(static_cast<uint16_t>(current));
        current = 0;
        used = 0;
      }
    }
  }
  // Fills the last word with zero bits. Without this its bits would stay in current and be lost;
  // on a word boundary nothing is added.
  void flush() {
    if (used) put(0, 16 - used);
  }
};

// The per-axis factor of a frequency that putcoefficients applies before quantising; k = 0 is the
// exception to the cosine formula.
double scale(int k) { return k ? std::sqrt(2.0) * std::cos(k * M_PI / 16) : 1.0; }

// scale(k) for k 0-7, made once.
const std::array<double, 8>& scales() {
  static const auto table = [] {
    std::array<double, 8> t{};
    for (int k = 0; k < 8; ++k) t[k] = scale(k);
    return t;
  }();
  return table;
}

// The orthonormal DCT of one 8 x 8 block; index u * 8 + v, u the horizontal and v the vertical frequency.
void forwarddct(const double* samples, double* coefficient) {
  // The cosines of every (position, frequency) pair, made once: the sums use the very same values.
  static const auto basis = [] {
    std::array<std::array<double, 8>, 8> b{};
    for (int k = 0; k < 8; ++k)
      for (int f = 0; f < 8; ++f) b[k][f] = std::cos((2 * k + 1) * f * M_PI / 16);
    return b;
  }();
  // The eight vertical frequencies are summed side by side, each term for term in the same order as alone.
  for (int u = 0; u < 8; ++u) {
    double sum[8] = {};
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        // The horizontal cosine is shared by the eight vertical frequencies, so it is multiplied
        // in once per sample.
        const double term = samples[y * 8 + x] * basis[x][u];
        for (int v = 0; v < 8; ++v) sum[v] += term * basis[y][v];
      }
    for (int v = 0; v < 8; ++v) {
      // The root-half factors for frequency 0 make the transform orthonormal. A flat block of
      // value s sums to 64 * s and gives 0.25 * 0.5 * 64 * s = 8 * s, so the DC value is eight
      // times the mean sample.
      const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
      coefficient[u * 8 + v] = 0.25 * cu * cv * sum[v];
    }
  }
}

// The AC coefficients' codes in scan order and the end code; escape holds run and level as the decoder reads them.
void putcoefficients(const double* coefficient, const int32_t* quant, BitWriter& out, bool framestyle) {
  int run = 0;
  for (int p = 1; p < 64; ++p) {
    const int index = kDctScan[p];
    // The upper three bits of index are the horizontal frequency and the lower three the vertical
    // one, hence a factor for each axis.
    const double wanted = coefficient[index] * 8192.0 * scales()[index >> 3] * scales()[index & 7];
    // The limit of 511 either way keeps the level within the ten signed bits of an escape. A table
    // entry of 0 or less drops the coefficient instead of dividing by it.
    const int level = quant[index] > 0 ? std::clamp(static_cast<int>(std::lround(wanted / quant[index])), -511, 511) : 0;
    // Zeros are only counted. A run that reaches the end of the block is never written, as the end
    // code stands for it.
    if (level == 0) {
      ++run;
      continue;
    }
    const MovieCode* code = nullptr;
    // The table is searched by run and absolute level; the sign follows the code as a bit of its
    // own.
    for (const MovieCode& c : kMovieCodes)
      if (c.run == run && c.level == std::abs(level)) code = &c;
    if (code) {
      out.put(code->bits, code->length);
      out.put(level < 0 ? 1 : 0, 1);
    } else {
      out.put(1, 6);  // escape
      // The two forms order the 16 bits differently: shape frames put the level above the run,
      // pictures the run above the level. Run 3 with level -5 (1019 in ten bits) gives 1019 * 64 +
      // 3 = 65219 in the first and 3 * 1024 + 1019 = 4091 in the second. The run is at most 62 and
      // fits its six bits.
      out.put(framestyle ? static_cast<uint32_t>((level & 0x3FF) << 6 | run) : static_cast<uint32_t>(run * 1024 + (level & 0x3FF)), 16);
    }
    run = 0;
  }
  out.put(2, 2);  // end of block
}

// Samples of one 8 x 8 block (signed, in the 7-bit domain) to code words.
void encodeblock(const double* samples, const int32_t* quant, BitWriter& out) {
  double coefficient[64];
  forwarddct(samples, coefficient);
  // The upper limit keeps a real DC value from reading as kDctEndDc, which ends the picture when
  // it stands in this place.
  const int dc = std::clamp(static_cast<int>(std::lround(coefficient[0])), -512, kDctEndDc - 1);
  out.put(static_cast<uint32_t>(dc) & 0x3FF, 10);
  putcoefficients(coefficient, quant, out, false);
}

// Appends the value low byte first, whatever the host's byte order.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

// Width and height must be multiples of 16, since a partial macroblock at the edge is not coded.
// The result begins with the quality as four bytes, which encodedct and encodemovie skip because
// they store it in headers of their own.
std::vector<uint8_t> encodepicture(const uint8_t* rgb, int width, int height, int quality, bool columns) {
  dctsetquality(quality);
  int32_t quant[64];
  std::memcpy(quant, dctquanttable(), sizeof quant);
  // Each pixel's luma and colour differences are worked out where a block reads them, rather than kept in planes.
  const auto luma = [&](size_t i) { return 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2]; };
  const auto cb = [&](size_t i) { return (rgb[3 * i + 2] - luma(i)) / 1.772; };
  const auto cr = [&](size_t i) { return (rgb[3 * i] - luma(i)) / 1.402; };
  BitWriter out;
  double block[64];
  const int blocks = (width / 16) * (height / 16);
  for (int k = 0; k < blocks; ++k) {
      const int across = width / 16, down = height / 16;
      // Macroblocks run down the columns or along the rows. In a 64 x 48 picture (4 across, 3
      // down) k = 5 lies at x 16, y 32 by columns and at x 16, y 16 by rows.
      const int mx = 16 * (columns ? k / down : k % across), my = 16 * (columns ? k % down : k / across);
      // The two colour blocks come first, Cb and then Cr, each covering the whole macroblock at
      // half resolution.
      for (int plane = 0; plane < 2; ++plane) {
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) {
            double sum = 0;
            for (int dy = 0; dy < 2; ++dy)
              for (int dx = 0; dx < 2; ++dx) {
                const size_t i = static_cast<size_t>(my + 2 * y + dy) * width + mx + 2 * x + dx;
                sum += plane ? cr(i) : cb(i);
              }
            block[y * 8 + x] = sum / 8.0;  // mean / 2; the colour tables add the half back
          }
        encodeblock(block, quant, out);
      }
      for (int b = 0; b < 4; ++b) {
        // Bit 0 of b picks the right half and bit 1 the lower half, so the order is top left, top
        // right, bottom left, bottom right.
        const int bx = mx + (b & 1) * 8, by = my + (b >> 1) * 8;
        for (int y = 0; y < 8; ++y)
          for (int x = 0; x < 8; ++x) block[y * 8 + x] = luma(static_cast<size_t>(by + y) * width + bx + x) / 2.0 - 63.5;  // rows keep bits 16-23, so round here
        encodeblock(block, quant, out);
      }
    }
  // The end mark takes the place of a next block's DC value, so it must be ten bits wide like one.
  out.put(kDctEndDc, 10);
  out.flush();
  std::vector<uint8_t> data;
  put32(data, static_cast<uint32_t>(quality));
  for (uint16_t w : out.words) {
    // The words are stored low byte first, although their bits were filled from the top.
    data.push_back(static_cast<uint8_t>(w));
    data.push_back(static_cast<uint8_t>(w >> 8));
  }
  return data;
}

void appendchunk(std::vector<uint8_t>& out, uint32_t id, const std::vector<uint8_t>& data) {
  put32(out, id);
  // The stored size counts the eight bytes of id and size, so an empty chunk says 8.
  put32(out, static_cast<uint32_t>(data.size() + 8));
  out.insert(out.end(), data.begin(), data.end());
}

// Indexes 0 to 8 give key, drop, frame, drop, frame, drop, frame, drop, key.
uint32_t madchunkid(size_t index) {
  // A key frame every eighth; between them every other frame may be dropped.
  if (index % 8 == 0) return kMadKeyId;
  return index % 2 ? kMadDropId : kMadFrameId;
}

namespace {
// Shared body of the two public overloads; a null sound makes a silent movie. The order is sound
// header, then each frame followed by its samples, then the sound's end and the movie's end.
std::vector<uint8_t> encodemovie(const std::vector<std::vector<uint8_t>>& rgbframes, int width, int height,
                                 int quality, uint32_t rate, const MovieSound* sound) {
  std::vector<uint8_t> out;
  // The frame time in milliseconds as 16.16 fixed point. A rate of 1500 gives 66.667 ms, stored as
  // 4369067. The lower bound of 1 avoids a division by zero.
  const uint32_t duration = static_cast<uint32_t>(100000.0 * 65536.0 / std::max<uint32_t>(rate, 1) + 0.5);
  if (sound) {
    std::vector<uint8_t> header = sound->header;
    while (header.size() % 4) header.push_back(0xFC);  // a pad the tag reader passes over
    appendchunk(out, 0x6C484353, header);  // "SCHl"
  }
  size_t played = 0;
  for (size_t i = 0; i < rgbframes.size(); ++i) {
    const std::vector<uint8_t> coded = encodepicture(rgbframes[i].data(), width, height, quality);
    std::vector<uint8_t> data;
    put32(data, static_cast<uint32_t>(quality));
    put32(data, duration);
    // Width in the low 16 bits, height in the high 16.
    put32(data, static_cast<uint32_t>(width) | static_cast<uint32_t>(height) << 16);
    put32(data, 0);
    data.insert(data.end(), coded.begin() + 4, coded.end());
    while (data.size() % 4) data.push_back(0);  // chunks stay 32-bit aligned
    appendchunk(out, madchunkid(i), data);
    if (!sound) continue;
    // The samples up to the end of this frame's time (rate is frames a second x 100), an even count of them so
    // that the chunk stays 32-bit aligned; the last frame takes the rest.
    const size_t end = static_cast<size_t>(static_cast<double>(i + 1) * 100.0 * sound->samplerate / std::max<uint32_t>(rate, 1));
    // The end is counted from the start of the movie, not from the last chunk, so rounding does
    // not add up. At 22050 samples a second and rate 1200 the first frame ends at 1837.5, cut to
    // 1836, and the second at 3675, cut to 3674.
    const size_t until = i + 1 == rgbframes.size() ? sound->samples.size() : std::min(end & ~size_t{1}, sound->samples.size());
    // Once the samples have run out, the remaining frames get no sound chunk.
    if (until <= played) continue;
    std::vector<uint8_t> pcm;
    for (size_t k = played; k < until; ++k) {
      pcm.push_back(static_cast<uint8_t>(sound->samples[k]));
      pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sound->samples[k]) >> 8));
    }
    while (pcm.size() % 4) pcm.push_back(0);
    appendchunk(out, 0x6C444353, pcm);  // "SCDl"
    played = until;
  }
  if (sound) appendchunk(out, 0x6C454353, {});  // "SCEl"
  appendchunk(out, kMadEndId, {});
  return out;
}
}  // namespace

std::vector<uint8_t> encodemovie(const std::vector<std::vector<uint8_t>>& rgbframes, int width, int height,
                                 int quality, uint32_t rate) {
  return encodemovie(rgbframes, width, height, quality, rate, nullptr);
}

std::vector<uint8_t> encodemovie(const std::vector<std::vector<uint8_t>>& rgbframes, int width, int height,
                                 int quality, uint32_t rate, const MovieSound& sound) {
  return encodemovie(rgbframes, width, height, quality, rate, &sound);
}

// Writes each 8 x 8 block in the first form that fits: same as before, copied with a bias,
// constant, or DCT coded, told apart by a two-bit code. previous must have the plane layout of
// target below; when it is null the first two forms are not tried.
std::vector<uint8_t> encodeshapeframe(const uint8_t* rgb, int width, int height, int quality, const uint8_t* previous) {
  dctsetquality(quality);
  int32_t quant[64];
  std::memcpy(quant, dctquanttable(), sizeof quant);
  // Target samples, 0..127: luminance, then Cb, then Cr at half size, as the decoder keeps them.
  const size_t lumas = static_cast<size_t>(width) * height, chromas = lumas / 4;
  std::vector<int> target(lumas + 2 * chromas);
  std::vector<double> cb(lumas), cr(lumas);
  for (size_t i = 0; i < lumas; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    target[i] = std::clamp(static_cast<int>(std::lround(y / 2)), 0, 127);
    cb[i] = (b - y) / 1.772;
    cr[i] = (r - y) / 1.402;
  }
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width / 2; ++x) {
      const size_t i = static_cast<size_t>(2 * y) * width + 2 * x;
      const double mb = (cb[i] + cb[i + 1] + cb[i + width] + cb[i + width + 1]) / 4;
      const double mr = (cr[i] + cr[i + 1] + cr[i + width] + cr[i + width + 1]) / 4;
      // Rounding down gives each value a range two wide in colour difference, and yuvtorgb puts
      // back its middle by adding a half.
      target[lumas + static_cast<size_t>(y) * (width / 2) + x] = std::clamp(static_cast<int>(std::floor(mb / 2)) + 64, 0, 127);
      target[lumas + chromas + static_cast<size_t>(y) * (width / 2) + x] = std::clamp(static_cast<int>(std::floor(mr / 2)) + 64, 0, 127);
    }
  BitWriter out;
  for (int my = 0; my < height; my += 16)
    for (int mx = 0; mx < width; mx += 16)
      for (int b = 0; b < 6; ++b) {
        // Blocks 0 and 1 are Cb and Cr, blocks 2 to 5 the four luma blocks; base is where the
        // plane begins in target and previous.
        const size_t base = b == 0 ? lumas : b == 1 ? lumas + chromas : 0;
        const int stride = b < 2 ? width / 2 : width, planeheight = b < 2 ? height / 2 : height;
        const int bx = b < 2 ? mx / 2 : mx + ((b - 2) & 1) * 8, by = b < 2 ? my / 2 : my + ((b - 2) >> 1) * 8;
        int block[64];
        double mean = 0;
        for (int r = 0; r < 8; ++r)
          for (int k = 0; k < 8; ++k) mean += block[r * 8 + k] = target[base + static_cast<size_t>(by + r) * stride + bx + k];
        mean /= 64;
        if (previous) {
          // The previous frame, read in each pattern with the bias that fits best.
          int bestpattern = -1, bestbias = 0, besterror = 3;
          // Pattern 0 takes the old sample itself, 1 averages it with its right neighbour and 2
          // with the one below. besterror starts at 3, so a pattern counts only if no sample is
          // off by more than 2.
          for (int pattern = 0; pattern < 3; ++pattern) {
            int predicted[64];
            double diff = 0;
            for (int r = 0; r < 8; ++r)
              for (int k = 0; k < 8; ++k) {
                const int x = bx + k, y = by + r;
                // At the plane's last column or row the neighbour is the sample itself, which
                // keeps the read inside the plane.
                const int x2 = std::min(x + (pattern == 1), stride - 1), y2 = std::min(y + (pattern == 2), planeheight - 1);
                const int a = previous[base + static_cast<size_t>(y) * stride + x], c = previous[base + static_cast<size_t>(y2) * stride + x2];
                predicted[r * 8 + k] = (a + c + 1) >> 1;
                diff += block[r * 8 + k] - predicted[r * 8 + k];
              }
            const int bias = std::clamp(static_cast<int>(std::lround(diff / 64)), -128, 127);
            int error = 0;
            for (int i = 0; i < 64; ++i) error = std::max(error, std::abs(std::clamp(predicted[i] + bias, 0, 127) - block[i]));
            // A tie keeps the earlier pattern, which favours pattern 0, the only one that can take
            // the two-bit form below.
            if (error < besterror) besterror = error, bestpattern = pattern, bestbias = bias;
          }
          if (bestpattern == 0 && bestbias == 0) {
            out.put(kFrameBlockSame, 2);
            continue;
          }
          if (bestpattern >= 0) {
            // Twelve bits in all: form, pattern and the bias as a signed byte.
            out.put(kFrameBlockCopy, 2);
            out.put(static_cast<uint32_t>(bestpattern), 2);
            out.put(static_cast<uint32_t>(bestbias) & 0xFF, 8);
            continue;
          }
        }
        const int constant = static_cast<int>(std::lround(mean));
        if (std::all_of(block, block + 64, [&](int v) { return std::abs(v - constant) <= 1; })) {
          out.put(kFrameBlockConstant, 2);
          // Stored relative to the middle value 64 as a signed byte: a constant of 50 is -14,
          // written as 0xF2.
          out.put(static_cast<uint32_t>(constant - 64) & 0xFF, 8);
          continue;
        }
        out.put(kFrameBlockCoded, 2);
        double samples[64], coefficient[64];
        for (int i = 0; i < 64; ++i) samples[i] = block[i] - 64 + 0.5;  // rows keep bits 16-23: round here
        forwarddct(samples, coefficient);
        // The DC value is twice the mean sample in this form.
        out.put(static_cast<uint32_t>(std::clamp(static_cast<int>(std::lround(coefficient[0] / 4)), -128, 127)) & 0xFF, 8);
        putcoefficients(coefficient, quant, out, true);
      }
  // No end mark is written here, unlike in encodepicture; the size in the header below fixes the
  // number of blocks.
  out.flush();
  std::vector<uint8_t> data;
  for (int v : {width, height, quality, 0}) {
    data.push_back(static_cast<uint8_t>(v));
    data.push_back(static_cast<uint8_t>(v >> 8));
  }
  for (uint16_t w : out.words) {
    data.push_back(static_cast<uint8_t>(w));
    data.push_back(static_cast<uint8_t>(w >> 8));
  }
  return data;
}

// Undoes the halving and the offset of 64. The clamp is needed even for white: 127, 64, 64 gives
// 255.4, 252.9 and 255.8, and the blue would round to 256 and wrap to 0.
void yuvtorgb(int y7, int cb7, int cr7, uint8_t rgb[3]) {
  const double y = y7 * 2.0, cb = (cb7 - 64 + 0.5) * 2.0, cr = (cr7 - 64 + 0.5) * 2.0;
  const double c[3] = {y + 1.402 * cr, y - 0.3441 * cb - 0.7141 * cr, y + 1.772 * cb};
  for (int i = 0; i < 3; ++i) rgb[i] = static_cast<uint8_t>(std::clamp(std::lround(c[i]), 0L, 255L));
}

}  // namespace movietools
