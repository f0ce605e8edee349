// Pack codes 0x30, 0x32 and 0x34: canonical Huffman codes with an escape symbol for runs and raw bytes,
// then none, one or two running-sum passes. The data is one bit stream, most significant bit first.
#include <algorithm>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "platformlib/bigfile/bigfile.h"
#include "platformlib/bigfile/unpackfmt.h"

using namespace unpackfmt;

namespace {

class BitIn {
 public:
  // `exact`: the block's extent is known, so whole words may be read ahead up to it. Otherwise the extent
  // is taken on trust and bytes are read only as the bits asked for need them (two bytes ahead at most).
  BitIn() = default;
  BitIn(const uint8_t* p, size_t n, size_t pos, bool exact) : p_(p), n_(n), pos_(pos), exact_(exact) {}

  // Makes at least `need` (at most 32) bits available; past the end of the block it reads zeros, which
  // `overrun` reports.
  void refill(int need) {
    if (bits_ >= need) return;
    if (exact_ && pos_ + 8 <= n_) {
      uint64_t v;
      std::memcpy(&v, p_ + pos_, 8);
      buf_ |= __builtin_bswap64(v) >> bits_;
      pos_ += (63 - bits_) >> 3;
      bits_ |= 56;
      return;
    }
    while (bits_ < need) {
      const uint64_t b = pos_ < n_ ? p_[pos_] : 0;
      ++pos_;
      buf_ |= b << (56 - bits_);
      bits_ += 8;
    }
  }
  uint32_t peek(int k) const { return static_cast<uint32_t>(buf_ >> (64 - k)); }
  void skip(int k) {
    buf_ <<= k;
    bits_ -= k;
  }
  // Skips the low six bits of `entry` in bits.
  void skipby(uint32_t entry) {
    buf_ <<= (entry & 63);
    bits_ -= static_cast<int>(entry & 63);
  }
  uint32_t get(int k) {
    refill(k);
    const uint32_t v = peek(k);
    skip(k);
    return v;
  }
  // The number code: 1xx gives 4..7; otherwise z zero bits, then a 1 and z + 2 more bits. 0 when the value
  // would not fit 32 bits.
  uint32_t getnum() {
    refill(1);
    if (buf_ >> 63) return get(3);
    int z = 0;
    for (;;) {
      refill(1);
      if (buf_ >> 63) break;
      skip(1);
      if (++z > 29) return 0;
    }
    return get(z + 3);
  }
  // Takes up the reading place of `other`, a copy of this reader, field by field: a copy of the whole would be
  // made of wider moves, which wait for the narrower stores just made to the same fields.
  void moveto(const BitIn& other) {
    pos_ = other.pos_;
    buf_ = other.buf_;
    bits_ = other.bits_;
  }
  // A copy made field by field, for the same reason.
  BitIn copy() const {
    BitIn c(p_, n_, pos_, exact_);
    c.buf_ = buf_;
    c.bits_ = bits_;
    return c;
  }
  // Reads on from bit `bit` of the block, as a reader that took that many would, with at least 25 bits available
  // (a look-up's code and more), also within the block's last word.
  void seek(size_t bit) {
    pos_ = bit / 8;
    buf_ = 0;
    bits_ = 0;
    refill(32);
    skip(static_cast<int>(bit % 8));
  }
  // Bits taken from the start of the block.
  size_t bitpos() const { return pos_ * 8 - static_cast<size_t>(bits_); }
  // True when a refill reads whole words: at least 56 bits are then available.
  bool wide() const { return exact_ && pos_ + 8 <= n_; }
  // True when more bits were taken than the block holds.
  bool overrun() const { return pos_ > n_ && (pos_ - n_) * 8 > static_cast<size_t>(bits_); }
  bool farpast() const { return pos_ > n_ && pos_ - n_ > 16; }

 private:
  const uint8_t* p_ = nullptr;
  size_t n_ = 0;
  size_t pos_ = 0;
  bool exact_ = false;
  uint64_t buf_ = 0;
  int bits_ = 0;
};

struct Decoder {
  struct Short {
    uint8_t symbol;
    uint8_t length;  // 0: the code is longer than 8 bits
  };
  Short lut[256];
  uint8_t symbols[256];
  uint32_t count[17] = {};
  uint32_t first[17] = {};  // first code of each length
  uint32_t base[17] = {};   // index in `symbols` of each length's first code
  uint32_t limit[17] = {};  // next code after each length, left-justified to 16 bits (not wrapped)
  int maxlength = 0;
  int total = 0;

  bool read(BitIn& in) {
    uint32_t code = 0;
    for (int length = 1;; ++length) {
      if (length > 16) return false;
      const uint32_t num = in.getnum();
      if (num < 4 || num - 4 > 256) return false;
      const uint32_t c = num - 4;
      count[length] = c;
      first[length] = code;
      base[length] = static_cast<uint32_t>(total);
      total += static_cast<int>(c);
      if (total > 256) return false;
      code += c;
      if (code > (1u << length)) return false;  // more codes than the length can hold
      limit[length] = c ? code << (16 - length) : 0;
      if (c && code == (1u << length)) {
        maxlength = length;
        break;
      }
      code <<= 1;
    }
    bool used[256] = {};
    unsigned cursor = 0xFF;
    for (int i = 0; i < total; ++i) {
      const uint32_t num = in.getnum();
      if (num < 4) return false;
      // Passing d unused values on a wheel of `free` of them: only d modulo the wheel matters.
      const uint32_t free = static_cast<uint32_t>(256 - i);
      uint32_t d = (num - 4) % free + 1;
      while (d) {
        cursor = (cursor + 1) & 0xFF;
        if (!used[cursor]) --d;
      }
      used[cursor] = true;
      symbols[i] = static_cast<uint8_t>(cursor);
    }
    std::memset(lut, 0, sizeof lut);
    for (int length = 1; length <= maxlength && length <= 8; ++length) {
      for (uint32_t k = 0; k < count[length]; ++k) {
        const uint32_t c = first[length] + k;
        const uint32_t span = 1u << (8 - length);
        for (uint32_t j = 0; j < span; ++j) {
          lut[(c << (8 - length)) + j] = {symbols[base[length] + k], static_cast<uint8_t>(length)};
        }
      }
    }
    return !in.overrun();
  }

  // Up to three symbols of the next kPairBits bits at once. The head byte holds the bits taken (low six) and
  // the symbols' count (top two): count 0 where the first code is longer (bits 0 too), which the
  // symbol-by-symbol path then takes, or is the escape (bits its length).
  static constexpr int kPairBits = 12;
  // The head first: the entry read as a word shifts the bit buffer by itself, as x86 shifts take the count
  // modulo 64, and the word's upper three bytes are the symbols, stored as one word.
  struct Pair {
    uint8_t head;
    uint8_t symbols[3];
  };
  static constexpr uint32_t kCountShift = 6;
  // Bytes a look-up loop may write past its place: five look-ups of three symbols, the last stored as a word.
  static constexpr size_t kRoom = 16;

  void makepairs(uint8_t escape, Pair* pairs) const {
    constexpr uint32_t entries = 1u << kPairBits;
    std::memset(pairs, 0, sizeof(Pair) * entries);
    // Codes of at most kPairBits bits, each over its span of the table.
    Short single[entries];
    std::memset(single, 0, sizeof single);
    for (int length = 1; length <= maxlength && length <= kPairBits; ++length)
      for (uint32_t k = 0; k < count[length]; ++k) {
        const uint32_t c = first[length] + k, span = 1u << (kPairBits - length);
        for (uint32_t j = 0; j < span; ++j)
          single[(c << (kPairBits - length)) + j] = {symbols[base[length] + k], static_cast<uint8_t>(length)};
      }
    for (uint32_t x = 0; x < entries; ++x) {
      const Short a = single[x];
      if (!a.length) continue;
      Pair& p = pairs[x];
      if (a.symbol == escape) {
        p = {a.length, {}};  // no symbols: escapeinplace() takes it
        continue;
      }
      // Each further code whose bits all lie in the entry's, up to three; never the escape.
      int bits = a.length, count = 1;
      p.symbols[0] = a.symbol;
      while (count < 3) {
        const Short b = single[(x << bits) & (entries - 1)];
        if (!b.length || b.length > kPairBits - bits || b.symbol == escape) break;
        p.symbols[count++] = b.symbol;
        bits += b.length;
      }
      p.head = static_cast<uint8_t>(bits | count << kCountShift);
    }
  }

  // One symbol; false when the bits match no code.
  bool decode(BitIn& in, uint8_t* symbol) const {
    in.refill(8);
    const Short s = lut[in.peek(8)];
    if (s.length) {
      in.skip(s.length);
      *symbol = s.symbol;
      return true;
    }
    in.refill(16);
    const uint32_t bits16 = in.peek(16);
    for (int length = 9; length <= maxlength; ++length) {
      if (count[length] && bits16 < limit[length]) {
        *symbol = symbols[base[length] + (bits16 >> (16 - length)) - first[length]];
        in.skip(length);
        return true;
      }
    }
    return false;
  }
};

// Sums within sixteen bytes in four shifted additions.
inline __m128i localsums(__m128i v) {
  v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
  v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
  v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
  return _mm_add_epi8(v, _mm_slli_si128(v, 8));
}

// The last byte spread over all sixteen.
inline __m128i lastbyte(__m128i v) {
  const __m128i top = _mm_srli_si128(v, 15);
  return _mm_shuffle_epi32(_mm_shufflelo_epi16(_mm_unpacklo_epi8(top, top), 0), 0);
}

// One or two running-sum passes, made together sixteen bytes at a time and carried from call to call, so the
// bytes are summed soon after they are decoded, while they are still in the cache. The sum carried from one
// sixteen to the next grows by the last of the sixteen's own sums: the loop waits on one addition per pass.
class RunningSums {
 public:
  explicit RunningSums(int passes) : passes_(passes) {}

  int passes() const { return passes_; }
  size_t done() const { return done_; }

  // One sixteen, for callers that keep the sums beside other work.
  template <int passes>
  __attribute__((always_inline)) void sixteen(uint8_t* out) {
    const __m128i own = localsums(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + done_)));
    __m128i v = _mm_add_epi8(own, first_);
    first_ = _mm_add_epi8(first_, lastbyte(own));
    if (passes == 2) {
      const __m128i own2 = localsums(v);
      v = _mm_add_epi8(own2, second_);
      second_ = _mm_add_epi8(second_, lastbyte(own2));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done_), v);
    done_ += 16;
  }

  // Sums the bytes before `end` in whole sixteens.
  void upto(uint8_t* out, size_t end) {
    if (end <= done_ + 16) return;
    end = done_ + (end - done_) / 16 * 16;
    if (passes_ == 2) sixteens<2>(out, end);
    else sixteens<1>(out, end);
  }

  // Sums the rest of `n` bytes.
  void finish(uint8_t* out, size_t n) {
    upto(out, n);
    auto byteof = [](__m128i v) { return static_cast<uint8_t>(_mm_cvtsi128_si32(v)); };
    uint8_t sum1 = byteof(first_), sum2 = byteof(second_);
    for (size_t i = done_; i < n; ++i) {
      sum1 = static_cast<uint8_t>(sum1 + out[i]);
      sum2 = static_cast<uint8_t>(sum2 + sum1);
      out[i] = passes_ == 2 ? sum2 : sum1;
    }
    done_ = n;
  }

 private:
  // A copy, so that the sums stay in registers beside the stores to `out`.
  template <int passes>
  void sixteens(uint8_t* out, size_t end) {
    RunningSums s = *this;
    while (s.done_ < end) s.sixteen<passes>(out);
    *this = s;
  }

  int passes_;
  size_t done_ = 0;
  __m128i first_ = _mm_setzero_si128(), second_ = _mm_setzero_si128();
};

// The running-sum passes of codes 0x32 and 0x34 over the decoded bytes after `sums` has taken its share;
// byte by byte on the plain path.
uint32_t finish(const PackHeader& h, uint8_t* out, bool fast, RunningSums& sums) {
  if (h.code < 0x32) return h.size;
  if (fast) {
    sums.finish(out, h.size);
    return h.size;
  }
  const bool twice = h.code == 0x34;
  uint8_t sum1 = 0, sum2 = 0;
  for (size_t i = 0; i < h.size; ++i) {
    sum1 = static_cast<uint8_t>(sum1 + out[i]);
    sum2 = static_cast<uint8_t>(sum2 + sum1);
    out[i] = twice ? sum2 : sum1;
  }
  return h.size;
}

// Up to three symbols a look-up while whole words can be read and kRoom bytes written before `end`: up to the
// first entry that is not plain (an escape or a long code), or near the end of block or output. The reader, the
// output place and the running sums are copied in so that they stay in registers beside the byte stores. The
// look-ups wait on one another, which leaves the core idle most of each; a sixteen of the running sums, on
// bytes written a while ago, fills that time.
// An escape at a look-up `entry` that repeats the byte before it or stands for a raw byte, taken in place of
// step() (the look-up loops meet one at every run): true when taken. The end mark, a long code, a damaged count,
// no byte before or no room leave the reader where it was, for step().
__attribute__((always_inline)) inline bool escapeinplace(BitIn& in, uint32_t entry, uint8_t* out, size_t& op,
                                                         size_t end) {
  if (!(entry & 63) || op == 0) return false;
  BitIn r = in.copy();
  r.skipby(entry);
  const uint32_t num = r.getnum();
  if (num < 4) return false;
  const uint32_t repeat = num - 4;
  if (repeat > 0) {
    if (repeat > end - op) return false;
    std::memset(out + op, out[op - 1], repeat);
    op += repeat;
  } else {
    if (r.get(1) || op == end) return false;
    out[op++] = static_cast<uint8_t>(r.get(8));
  }
  in.moveto(r);
  return true;
}

template <int passes>
__attribute__((always_inline)) inline void pairrun(BitIn& bits, size_t& op, uint8_t* out, size_t end,
                                                   const Decoder::Pair* pairs, RunningSums& sums) {
  // Far enough behind that the bytes summed have left the store buffer.
  constexpr size_t kBehind = 128;
  BitIn b = bits.copy();
  RunningSums s = sums;
  size_t o = op;
  while (b.wide() && end - o >= Decoder::kRoom) {
    b.refill(56);
    for (int k = 0; k < 56 / Decoder::kPairBits; ++k) {  // of the 56 bits a refill gives
      uint32_t entry;
      std::memcpy(&entry, &pairs[b.peek(Decoder::kPairBits)], 4);
      if (!(entry >> Decoder::kCountShift & 3)) {
        if (escapeinplace(b, entry, out, o, end)) break;  // on from a refill
        bits.moveto(b), op = o, sums = s;
        return;
      }
      const uint32_t symbols = entry >> 8;
      std::memcpy(out + o, &symbols, 4);
      o += entry >> Decoder::kCountShift & 3;
      b.skipby(entry);
    }
    if (passes && o >= s.done() + kBehind + 16) s.sixteen<passes>(out);
  }
  bits.moveto(b), op = o, sums = s;
}

template <int passes>
void pairrunplain(BitIn& bits, size_t& op, uint8_t* out, size_t end, const Decoder::Pair* pairs, RunningSums& sums) {
  pairrun<passes>(bits, op, out, end, pairs, sums);
}
// With BMI2 the buffer's shifts take one instruction of one cycle, which the look-ups wait on.
template <int passes>
__attribute__((target("bmi2"))) void pairrunbmi2(BitIn& bits, size_t& op, uint8_t* out, size_t end,
                                                 const Decoder::Pair* pairs, RunningSums& sums) {
  pairrun<passes>(bits, op, out, end, pairs, sums);
}

using PairRun = void (*)(BitIn&, size_t&, uint8_t*, size_t, const Decoder::Pair*, RunningSums&);

// The look-up loop for no, one or two running-sum passes, with BMI2 where the processor has it.
PairRun pairrunfor(int passes) {
  static const bool bmi2 = __builtin_cpu_supports("bmi2");
  static const PairRun runs[2][3] = {{pairrunplain<0>, pairrunplain<1>, pairrunplain<2>},
                                     {pairrunbmi2<0>, pairrunbmi2<1>, pairrunbmi2<2>}};
  return runs[bmi2][passes];
}

// One place of the bit stream being decoded: the reader, the output place and the byte before it.
struct Place {
  BitIn bits;
  size_t op = 0;
  uint8_t last = 0;
};

// A boundary between items that a part passed: the bit after it, the output place and the byte before.
struct Boundary {
  size_t bit, op;
  uint8_t last;
};

// One of the parts of a large block decoded side by side: the first writes the output, the others buffers of
// their own. Each runs up to `limit`, a little before the next one's start (the last to the block's end).
struct Part {
  Place at;
  uint8_t* to = nullptr;
  size_t end = 0;
  size_t start = 0;
  size_t limit = SIZE_MAX;
  int state = 0;   // 1 once it read the end mark, -1 once it is of no use
  int starts = 0;  // starts made: a start out of step with the codes is made again further on
  std::vector<Boundary>* boundaries = nullptr;
};

// pairrun for K parts at once, whose look-ups do not wait on one another; the first of `parts` takes the running
// sums when `passes` is not 0. Each part is held as its bit place alone, its word of bits loaded afresh each
// round, so that all stay in registers. Returns which part stopped it: at its limit, near its end of block or
// output, or at an entry that is not plain and that escapeinplace() did not take.
template <int K, int passes>
__attribute__((always_inline)) inline int multirun(Part* const* parts, const uint8_t* in, size_t n,
                                                   const Decoder::Pair* pairs, RunningSums& sums) {
  constexpr size_t kBehind = 128;
  size_t bit[K], o[K], stop[K], room[K];
  uint8_t* to[K];
  // Whole words are read while the word at the place lies in the block.
  const size_t wide = n >= 8 ? (n - 7) * 8 : 0;
  for (int k = 0; k < K; ++k) {
    const Part& q = *parts[k];
    bit[k] = q.at.bits.bitpos();
    o[k] = q.at.op;
    stop[k] = q.end >= Decoder::kRoom ? std::min(q.limit, wide) : 0;
    room[k] = q.end >= Decoder::kRoom ? q.end - Decoder::kRoom : 0;
    to[k] = q.to;
  }
  RunningSums s = sums;
  int who = -1;
  for (;;) {
    for (int k = 0; k < K; ++k)
      if (bit[k] >= stop[k] || o[k] > room[k]) who = k;
    if (who >= 0) break;
    uint64_t w[K];
    for (int k = 0; k < K; ++k) {
      uint64_t v;
      std::memcpy(&v, in + (bit[k] >> 3), 8);
      w[k] = __builtin_bswap64(v) << (bit[k] & 7);  // at least 57 bits
    }
    // An escape ends the round for all (taken in place, its part goes on from a new word).
    for (int r = 0; r < 57 / Decoder::kPairBits; ++r) {
      for (int k = 0; k < K; ++k) {
        uint32_t entry;
        std::memcpy(&entry, &pairs[w[k] >> (64 - Decoder::kPairBits)], 4);
        if (!(entry >> Decoder::kCountShift & 3)) {
          BitIn b(in, n, 0, true);
          b.seek(bit[k]);
          if (escapeinplace(b, entry, to[k], o[k], room[k] + Decoder::kRoom))
            bit[k] = b.bitpos();
          else
            who = k;
          goto round_end;
        }
        const uint32_t symbols = entry >> 8;
        std::memcpy(to[k] + o[k], &symbols, 4);
        o[k] += entry >> Decoder::kCountShift & 3;
        w[k] <<= entry & 63;
        bit[k] += entry & 63;
      }
    }
  round_end:
    if (who >= 0) break;
    if (passes && o[0] >= s.done() + kBehind + 16) s.sixteen<passes>(to[0]);
  }
  for (int k = 0; k < K; ++k) {
    Part& q = *parts[k];
    q.at.bits.seek(bit[k]);
    q.at.op = o[k];
    if (o[k]) q.at.last = to[k][o[k] - 1];
  }
  sums = s;
  return who;
}

using MultiRun = int (*)(Part* const*, const uint8_t*, size_t, const Decoder::Pair*, RunningSums&);
template <int K, int passes>
int multirunplain(Part* const* parts, const uint8_t* in, size_t n, const Decoder::Pair* pairs, RunningSums& sums) {
  return multirun<K, passes>(parts, in, n, pairs, sums);
}
template <int K, int passes>
__attribute__((target("bmi2"))) int multirunbmi2(Part* const* parts, const uint8_t* in, size_t n,
                                                 const Decoder::Pair* pairs, RunningSums& sums) {
  return multirun<K, passes>(parts, in, n, pairs, sums);
}

// The most parts decoded side by side.
constexpr int kMaxParts = 4;

// The loop for K (1 to kMaxParts) parts and no, one or two running-sum passes, with BMI2 where the processor
// has it.
MultiRun multirunfor(int k, int passes) {
  static const bool bmi2 = __builtin_cpu_supports("bmi2");
#define TEEBOX_MULTIRUNS(run) \
  {run<1, 0>, run<1, 1>, run<1, 2>}, {run<2, 0>, run<2, 1>, run<2, 2>}, {run<3, 0>, run<3, 1>, run<3, 2>}, \
      {run<4, 0>, run<4, 1>, run<4, 2>}
  static const MultiRun runs[2][kMaxParts][3] = {{TEEBOX_MULTIRUNS(multirunplain)}, {TEEBOX_MULTIRUNS(multirunbmi2)}};
#undef TEEBOX_MULTIRUNS
  return runs[bmi2][k - 1][passes];
}

// A Huffman code mostly finds its way back to the symbols' boundaries when decoding starts at any bit: a large
// block is cut into up to kMaxParts parts at bits spread evenly, each but the first decoded from its first bit
// alongside the others into a buffer of its own, and taken over where the decoding before it reaches a boundary
// that it passed with the same byte before it. From there on both would decode alike. Blocks from kSplitFrom on,
// one part more for each kPartSize.
constexpr size_t kSplitFrom = size_t{64} << 10;
constexpr size_t kPartSize = size_t{48} << 10;
// Boundaries each part but the first notes, look-up by look-up, before it runs alongside the others: enough for
// codes of nearly equal lengths, which take a thousand items and more to fall in step.
constexpr size_t kBoundaries = 2048;
// Starts a part makes at most, and the bits before the block's end where its end mark may lie.
constexpr int kStarts = 8;
constexpr size_t kEndRoom = 64;
// Bits before a part's start up to which the decoding before it goes in look-ups.
constexpr size_t kApproach = 2048;

}  // namespace

uint32_t huffmanunpack(const uint8_t* in, size_t n, uint8_t* out, size_t outsize) {
  return huffmanunpackwith(in, n, out, outsize, true);
}

uint32_t unpackfmt::huffmanunpackwith(const uint8_t* in, size_t n, uint8_t* out, size_t outsize, bool fast) {
  PackHeader h;
  if (!readpackheader(in, n, &h) || h.size > outsize) return 0;
  if (h.code != 0x30 && h.code != 0x32 && h.code != 0x34) return 0;
  BitIn bits(in, n, h.dataoffset, !extentontrust(n));
  const uint8_t escape = static_cast<uint8_t>(bits.get(8));
  Decoder dec;
  if (!dec.read(bits)) return 0;

  const size_t size = h.size;
  Place a{bits};
  // One symbol with what follows an escape at `p`, writing below `end`: 1 at the end mark, -1 on damaged data.
  auto step = [&](Place& p, uint8_t* to, size_t end) -> int {
    uint8_t s;
    if (!dec.decode(p.bits, &s) || p.bits.farpast()) return -1;
    if (s != escape) {
      if (p.op == end) return -1;
      to[p.op++] = p.last = s;
      return 0;
    }
    const uint32_t num = p.bits.getnum();
    if (num < 4) return -1;
    const uint32_t repeat = num - 4;
    if (repeat > 0) {
      if (repeat > end - p.op) return -1;
      std::memset(to + p.op, p.last, repeat);
      p.op += repeat;
      return 0;
    }
    if (p.bits.get(1)) return 1;
    if (p.op == end) return -1;
    to[p.op++] = p.last = static_cast<uint8_t>(p.bits.get(8));
    return 0;
  };
  // Larger blocks take up to three symbols a look-up (pairrun); step() takes an escape or a long code, and the
  // rest of the block. Every byte either is a symbol or repeats `last`, so `last` is the byte before.
  int state = 0;
  RunningSums sums(h.code == 0x34 ? 2 : 1);
  if (fast && size >= 4096) {
    static thread_local Decoder::Pair pairs[1u << Decoder::kPairBits];
    dec.makepairs(escape, pairs);
    if (size >= kSplitFrom && a.bits.wide()) {
      static thread_local std::vector<uint8_t> buffers[kMaxParts - 1];
      static thread_local std::vector<Boundary> marks[kMaxParts - 1];
      const int count = static_cast<int>(std::min<size_t>(kMaxParts, 2 + (size - kSplitFrom) / kPartSize));
      const int passes = h.code >= 0x32 ? sums.passes() : 0;
      Part parts[kMaxParts];
      parts[0].at = a;
      parts[0].to = out;
      parts[0].end = size;
      // Part k from `bit` on, the boundaries after its first look-ups noted; the part before it then runs up to
      // just before that bit.
      auto startpart = [&](int k, size_t bit) {
        Part& q = parts[k];
        q.start = bit;
        q.at = Place{BitIn(in, n, bit / 8, true)};
        q.at.bits.refill(8);
        q.at.bits.skip(static_cast<int>(bit % 8));
        q.boundaries->clear();
        q.state = 0;
        ++q.starts;
        parts[k - 1].limit = bit > 64 ? bit - 64 : 0;
        // A look-up's items where it gives them (the boundaries after them are a subset of the items', which
        // the decoding before still meets once in step with these), step() elsewhere.
        BitIn& r = q.at.bits;
        while (q.boundaries->size() < kBoundaries && q.state == 0) {
          r.refill(Decoder::kPairBits);
          uint32_t entry;
          std::memcpy(&entry, &pairs[r.peek(Decoder::kPairBits)], 4);
          if (const uint32_t items = entry >> Decoder::kCountShift & 3; items && q.end - q.at.op >= Decoder::kRoom) {
            const uint32_t symbols = entry >> 8;
            std::memcpy(q.to + q.at.op, &symbols, 4);
            q.at.op += items;
            q.at.last = q.to[q.at.op - 1];
            r.skipby(entry);
          } else {
            q.state = step(q.at, q.to, q.end);
            if (q.state < 0) break;
          }
          q.boundaries->push_back({r.bitpos(), q.at.op, q.at.last});
        }
      };
      // An end mark or damage read well before the end of its stretch is what a start out of step with the
      // codes reads (or a block that ends early, which the decoding before reads by itself): such a part starts
      // again just past it.
      auto settle = [&](int k) {
        Part& q = parts[k];
        const size_t stretch = k + 1 < count ? parts[k + 1].start : n * 8 - kEndRoom;
        while (q.state != 0 && q.starts < kStarts && q.at.bits.bitpos() + 1 + kApproach < stretch)
          startpart(k, q.at.bits.bitpos() + 1);
      };
      const size_t first = a.bits.bitpos(), bits = n * 8 - first;
      for (int k = 1; k < count; ++k) {
        if (buffers[k - 1].size() < size) buffers[k - 1].resize(size);
        parts[k].to = buffers[k - 1].data();
        parts[k].end = size;
        parts[k].boundaries = &marks[k - 1];
        startpart(k, first + bits / static_cast<size_t>(count) * static_cast<size_t>(k));
      }
      for (int k = 1; k < count; ++k) settle(k);
      auto runnable = [](const Part& q) {
        return q.state == 0 && q.at.bits.wide() && q.end - q.at.op >= Decoder::kRoom && q.at.bits.bitpos() < q.limit;
      };
      // All parts side by side; the one that stops the loop takes an item by step() unless it is through.
      for (;;) {
        Part* running[kMaxParts];
        int k = 0;
        for (Part& q : parts)
          if (&q - parts < count && runnable(q)) running[k++] = &q;
        if (k == 0 || parts[0].state != 0) break;
        Part& q = *running[multirunfor(k, running[0] == parts ? passes : 0)(running, in, n, pairs, sums)];
        if (!runnable(q)) continue;
        q.state = step(q.at, q.to, q.end);
        if (&q != parts) settle(static_cast<int>(&q - parts));
      }
      // The first part takes over each of the others in turn: in look-ups up to near its start, then item by item
      // through the boundaries it noted until one is shared.
      Part& f = parts[0];
      Part* const alone[1] = {&f};
      for (int k = 1; k < count && f.state == 0; ++k) {
        const Part& q = parts[k];
        const std::vector<Boundary>& noted = *q.boundaries;
        if (q.state < 0 || noted.empty()) continue;
        f.limit = q.start > kApproach ? q.start - kApproach : 0;
        while (runnable(f)) {
          multirunfor(1, passes)(alone, in, n, pairs, sums);
          if (!runnable(f)) break;
          f.state = step(f.at, out, size);
        }
        size_t j = 0;
        while (f.state == 0 && f.at.bits.bitpos() < noted.back().bit) {
          f.state = step(f.at, out, size);
          const size_t at = f.at.bits.bitpos();
          while (j < noted.size() && noted[j].bit < at) ++j;
          if (f.state != 0 || j == noted.size() || noted[j].bit != at || noted[j].last != f.at.last) continue;
          const size_t more = q.at.op - noted[j].op;
          if (more > size - f.at.op) return 0;
          std::memcpy(out + f.at.op, q.to + noted[j].op, more);
          f.at.op += more;
          f.at.bits = q.at.bits;
          f.at.last = q.at.last;
          f.state = q.state;
          break;
        }
      }
      a = f.at;
      state = f.state;
    }
    const bool summed = h.code >= 0x32;
    const PairRun run = pairrunfor(summed ? sums.passes() : 0);
    while (state == 0) {
      // In stretches of 16 KiB, summed up to the last byte (which is `last`) after each.
      run(a.bits, a.op, out, std::min(size, a.op + (size_t{16} << 10)), pairs, sums);
      if (a.op) a.last = out[a.op - 1];
      if (summed && a.op) sums.upto(out, a.op - 1);
      if (!a.bits.wide() || size - a.op < Decoder::kRoom) break;
      state = step(a, out, size);
    }
  }
  while (state == 0) state = step(a, out, size);
  if (state < 0) return 0;
  if (a.bits.overrun() || a.op != size) return 0;
  return finish(h, out, fast, sums);
}
