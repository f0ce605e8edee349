// Pack codes 0x30, 0x32 and 0x34: canonical Huffman codes with an escape symbol for runs and raw bytes,
// then none, one or two running-sum passes. The data is one bit stream, most significant bit first.
#include <algorithm>
#include <atomic>
#include <cpuid.h>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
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

  // What the next kPairBits bits give at once: `count` bytes (up to four codes, and the repeats of short runs
  // among them) in `bytes`, taking `bits`. With count 0 and bits 0, so that a look-up that stores and advances
  // unconditionally leaves its place as it was: where the escape comes first and its count lies in the entry too,
  // a run of run() repeats of the byte before (more() the bits of both); else what the table does not resolve
  // (more() the escape's length, or 0 where the first code is longer), which takeitem() or step() take.
  // `bits0` and `count0` are those a look-up that writes a run itself takes: bits and count, or for a run of at
  // most kInlineRun repeats its bits and repeats (else 0).
  // Eight bytes, so that the look-ups read each field as it is and store the bytes as one word.
  static constexpr int kPairBits = 11;
  // The table for large blocks, whose build is worth its time: more bytes a look-up, from the second-level cache
  // in part.
  static constexpr int kWideBits = 13;
  struct Entry {
    uint8_t bits, count, bits0, count0;
    uint8_t bytes[4];
    uint8_t run() const { return bytes[0]; }
    uint8_t more() const { return bytes[1]; }
  };
  // The longest run a look-up writes as one word of the byte before.
  static constexpr uint32_t kInlineRun = 8;
  // Bytes a look-up loop may write past its place: the bytes of an entry, stored as one word.
  static constexpr size_t kRoom = 16;
  // The most repeats a run taken by the look-up loops has (its bytes are written as one 32-byte pattern).
  static constexpr uint32_t kRunMost = 27;

  // True when the runs that a look-up writes itself at the start of an entry cover at least 1/kManyRuns of the
  // table: often enough that a branch to them would be mispredicted often.
  static constexpr uint32_t kManyRuns = 512;
  template <int Bits>
  bool makepairs(uint8_t escape, Entry* table) const {
    constexpr uint32_t entries = 1u << Bits;
    std::memset(table, 0, sizeof(Entry) * entries);
    // Codes of at most Bits bits, each over its span of the table.
    Short single[entries];
    std::memset(single, 0, sizeof single);
    for (int length = 1; length <= maxlength && length <= Bits; ++length)
      for (uint32_t k = 0; k < count[length]; ++k) {
        const uint32_t c = first[length] + k, span = 1u << (Bits - length);
        for (uint32_t j = 0; j < span; ++j)
          single[(c << (Bits - length)) + j] = {symbols[base[length] + k], static_cast<uint8_t>(length)};
      }
    // The length of the number code from bit `at` of entry x on (0 when it does not end within it), and its value.
    auto number = [](uint32_t x, int at, uint32_t* num) -> int {
      const int rest = Bits - at;
      const uint32_t after = x & ((1u << rest) - 1);
      int zeros = 0;
      while (zeros < rest && !(after >> (rest - 1 - zeros) & 1)) ++zeros;
      const int length = 2 * zeros + 3;
      if (length > rest) return 0;
      *num = after >> (rest - length);
      return length;
    };
    uint32_t inlined = 0;
    for (uint32_t x = 0; x < entries; ++x) {
      const Short a = single[x];
      if (!a.length) continue;
      Entry& e = table[x];
      if (a.symbol == escape) {
        e.bytes[1] = a.length;
        uint32_t num;
        if (const int length = number(x, a.length, &num); length && num > 4 && num - 4 <= kRunMost) {
          e.bytes[1] = static_cast<uint8_t>(a.length + length);
          e.bytes[0] = static_cast<uint8_t>(num - 4);
          if (num - 4 <= kInlineRun) e.bits0 = e.bytes[1], e.count0 = e.bytes[0], ++inlined;
        }
        continue;
      }
      // Each further code whose bits all lie in the entry's, and the runs after a byte, up to four bytes.
      uint32_t bits = a.length, count = 1;
      e.bytes[0] = a.symbol;
      while (count < 4) {
        const Short b = single[(x << bits) & (entries - 1)];
        if (!b.length || b.length > Bits - bits) break;
        if (b.symbol != escape) {
          e.bytes[count++] = b.symbol;
          bits += b.length;
          continue;
        }
        uint32_t num;
        const int length = number(x, static_cast<int>(bits + b.length), &num);
        if (!length || num <= 4 || num - 4 > 4 - count) break;
        for (uint32_t r = 0; r < num - 4; ++r, ++count) e.bytes[count] = e.bytes[count - 1];
        bits += b.length + static_cast<uint32_t>(length);
      }
      e.bits = e.bits0 = static_cast<uint8_t>(bits);
      e.count = e.count0 = static_cast<uint8_t>(count);
    }
    return inlined * kManyRuns >= entries;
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

static_assert(sizeof(Decoder::Entry) == 8 && offsetof(Decoder::Entry, bits0) == 2 &&
                  offsetof(Decoder::Entry, count0) == 3 && offsetof(Decoder::Entry, bytes) == 4,
              "an entry's fields lie where the assembly reads them");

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

// One place of the bit stream being decoded: the reader, the output place and the byte before it.
struct Place {
  BitIn bits;
  size_t op = 0;
  uint8_t last = 0;
};

// A round of the look-up loops: kRoundItems look-ups a part, after which its word is loaded afresh. A round takes
// at most kRoundBits bits (items taken in place take up to 28) and writes below kRoundOut bytes past its start
// (each look-up advances at most Decoder::kRunMost and writes 32 bytes at most).
constexpr int kRoundItems = 4;
constexpr size_t kRoundBits = 4 * 28;
constexpr size_t kRoundOut = 128;
static_assert(kRoundItems * Decoder::kWideBits <= 56, "a round's look-ups lie within a loaded word");
static_assert((kRoundItems - 1) * Decoder::kRunMost + 32 <= kRoundOut, "a round writes within its room");
// Bytes of the block past a round's start: the round's bits and the word loaded at its last one.
constexpr size_t kRoundIn = kRoundBits / 8 + 8 + 2;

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

  // The bit before which the look-up loops start their rounds, in a block of n bytes.
  size_t stopbit(size_t n) const { return std::min(limit, n >= kRoundIn ? (n - kRoundIn) * 8 : 0); }
  // True while the look-up loops can take it on.
  bool runnable(size_t n) const {
    return state == 0 && end - at.op >= kRoundOut && at.bits.bitpos() < stopbit(n);
  }
};

// The look-up loops keep each place as a word of the block's bits loaded from byte `p` on, most significant first,
// whose lowest bit is replaced by a mark: the word is shifted as bits are taken, so the mark's distance from the
// bottom is the bits taken since the load plus the bits skipped at it, and the place needs no count of its own.
inline uint64_t markedword(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v) | 1;
}

// The same place from a word loaded afresh: at least 56 bits lie before the mark.
__attribute__((always_inline)) inline void reload(const uint8_t*& p, uint64_t& w) {
  const unsigned taken = static_cast<unsigned>(__builtin_ctzll(w));
  p += taken >> 3;
  w = markedword(p) << (taken & 7);
}

// The bit of the block at which a place (p, w) is.
inline size_t bitat(const uint8_t* in, const uint8_t* p, uint64_t w) {
  return static_cast<size_t>(p - in) * 8 + static_cast<size_t>(__builtin_ctzll(w));
}

// The 32-byte pattern of the byte before `o` as the look-up loops write a run of at most Decoder::kRunMost.
__attribute__((always_inline)) inline void writerun(uint8_t* o) {
  const uint64_t pattern = o[-1] * uint64_t{0x0101010101010101};
  for (int k = 0; k < 4; ++k) std::memcpy(o + 8 * k, &pattern, 8);
}

// An item whose entry has no symbols and no run, taken in place at a place of the look-up loops with a byte before
// `o`: a code longer than the table's, or an escape whose count lies beyond the entry (a raw byte, or a run of at
// most Decoder::kRunMost). At most 28 bits from a reloaded word, at most 32 bytes written. False for the end mark,
// a longer run or bits that match no code, left to step() with the place unchanged.
__attribute__((always_inline)) inline bool takeitem(const Decoder& dec, uint8_t escape, uint32_t bits,
                                                    const uint8_t*& p, uint64_t& w, uint8_t*& o) {
  const uint8_t* q = p;
  uint64_t x = w;
  reload(q, x);
  if (!bits) {
    const uint32_t bits16 = static_cast<uint32_t>(x >> 48);
    int length = Decoder::kPairBits + 1;
    while (length <= dec.maxlength && !(dec.count[length] && bits16 < dec.limit[length])) ++length;
    if (length > dec.maxlength) return false;
    const uint8_t symbol = dec.symbols[dec.base[length] + (bits16 >> (16 - length)) - dec.first[length]];
    x <<= length;
    if (symbol != escape) {
      *o++ = symbol;
      p = q, w = x;
      reload(p, w);
      return true;
    }
  } else {
    x <<= bits;
  }
  // The number code: z zero bits, then z + 3 bits from the 1 on (1xx the shortest).
  const int zeros = __builtin_clzll(x);
  if (zeros > 2) return false;
  const int length = 2 * zeros + 3;
  const uint32_t num = static_cast<uint32_t>(x >> (64 - length));
  x <<= length;
  if (num > 4) {
    writerun(o);
    o += num - 4;
  } else {
    if (x >> 63) return false;
    *o++ = static_cast<uint8_t>(x >> 55);
    x <<= 9;
  }
  p = q, w = x;
  reload(p, w);
  return true;
}

// The places of the look-up loops' parts lie in the kPlaceSlots words before their table.
constexpr int kPlaceSlots = 8;

// Rounds of four or five parts in assembly, so that the words, the output places and the table keep their registers
// whatever the code around them: w0-w4 the parts' marked words, o0-o4 their output places, t the table, sh 64 - Bits,
// n the rounds left; i and b are scratch. A fresh word for each part from the place kept before the table, then
// kRoundItems look-ups each (five from the narrow table, whose look-ups hold fewer bytes). Only the first look-up of a part in a round looks for an entry without bytes (a look-up
// at one leaves the place as it was, and so do the ones after it): a run is written by the code at 5k (part k), which
// goes on with the round; anything else ends the loop with n not 0, the part where it was.
#define TEEBOX_RELOAD(k)                        \
  "tzcnt %[w" #k "], %[i]\n\t"                  \
  "mov %[i], %[b]\n\t"                          \
  "shr $3, %[i]\n\t"                            \
  "add -64+8*" #k "(%[t]), %[i]\n\t"            \
  "mov %[i], -64+8*" #k "(%[t])\n\t"            \
  "movbe (%[i]), %[w" #k "]\n\t"                \
  "and $7, %k[b]\n\t"                           \
  "or $1, %[w" #k "]\n\t"                       \
  "shlx %[b], %[w" #k "], %[w" #k "]\n\t"
// A look-up: the entry's bits shift the word, its four bytes are stored and its count advances the output place.
#define TEEBOX_LOOKUP(k)                        \
  TEEBOX_INDEX(k)                               \
  "movzbl (%[t],%[i],8), %k[b]\n\t"             \
  "shlx %[b], %[w" #k "], %[w" #k "]\n\t"       \
  "movl 4(%[t],%[i],8), %k[b]\n\t"              \
  "movl %k[b], (%[o" #k "])\n\t"                \
  "movzbl 1(%[t],%[i],8), %k[b]\n\t"
#define TEEBOX_LATER(k) TEEBOX_LOOKUP(k) "add %[b], %[o" #k "]\n\t"
#define TEEBOX_FIRST(k) TEEBOX_LOOKUP(k) "test %k[b], %k[b]\n\t" "jz 5" #k "f\n\t" "add %[b], %[o" #k "]\n\t" "6" #k ":\n\t"
// For a code with many runs, whose branch to 5k would often be mispredicted: the first look-up writes a short run at
// the entry itself, without a branch. It stores the entry's bytes, or eight of the byte before where the entry has
// none, and takes bits0 and count0.
#define TEEBOX_FIRSTRUNS(k)                     \
  TEEBOX_INDEX(k)                               \
  "movzbl 2(%[t],%[i],8), %k[b]\n\t"            \
  "shlx %[b], %[w" #k "], %[w" #k "]\n\t"       \
  "movzbl -1(%[o" #k "]), %k[b]\n\t"            \
  "imul %[ones], %[b]\n\t"                      \
  "cmpb $0, 1(%[t],%[i],8)\n\t"                 \
  "cmovne 4(%[t],%[i],8), %[b]\n\t"             \
  "mov %[b], (%[o" #k "])\n\t"                  \
  "movzbl 3(%[t],%[i],8), %k[b]\n\t"            \
  "test %k[b], %k[b]\n\t"                       \
  "jz 5" #k "f\n\t"                             \
  "add %[b], %[o" #k "]\n\t"                    \
  "6" #k ":\n\t"
// A run at the entry (its repeats in byte 4, its bits in byte 5): 32 bytes of the byte before.
#define TEEBOX_RUN(k)                           \
  "5" #k ":\n\t"                                \
  "movzbl 4(%[t],%[i],8), %k[b]\n\t"            \
  "test %k[b], %k[b]\n\t"                       \
  "jz 2f\n\t"                                   \
  "movzbl 5(%[t],%[i],8), %k[i]\n\t"            \
  "shlx %[i], %[w" #k "], %[w" #k "]\n\t"       \
  "movzbl -1(%[o" #k "]), %k[i]\n\t"            \
  "imul %[ones], %[i]\n\t"                      \
  "mov %[i], (%[o" #k "])\n\t"                  \
  "mov %[i], 8(%[o" #k "])\n\t"                 \
  "mov %[i], 16(%[o" #k "])\n\t"                \
  "mov %[i], 24(%[o" #k "])\n\t"                \
  "add %[b], %[o" #k "]\n\t"                    \
  "jmp 6" #k "b\n\t"
#define TEEBOX_LATER4 TEEBOX_LATER(0) TEEBOX_LATER(1) TEEBOX_LATER(2) TEEBOX_LATER(3)
#define TEEBOX_ROUNDS4(first, later)                                                                     \
  "1:\n\t" TEEBOX_RELOAD(0) TEEBOX_RELOAD(1) TEEBOX_RELOAD(2) TEEBOX_RELOAD(3) first(0) first(1) first(2) \
  first(3) later(TEEBOX_LATER4)                                                                          \
  "dec %[n]\n\t"                                                                                         \
  "jnz 1b\n\t"                                                                                           \
  "jmp 2f\n\t" TEEBOX_RUN(0) TEEBOX_RUN(1) TEEBOX_RUN(2) TEEBOX_RUN(3) "2:"
#define TEEBOX_OPERANDS4                                                                                            \
  : [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [o0] "+r"(o[0]), [o1] "+r"(o[1]),          \
    [o2] "+r"(o[2]), [o3] "+r"(o[3]), [n] "+r"(rounds), [i] "=&r"(i), [b] "=&r"(b)                                   \
  : [t] "r"(pairs), [sh] "r"(uint64_t{64 - Bits}), [ones] "m"(kOnes)                                                \
  : "cc", "memory"
#define TEEBOX_LATER5 TEEBOX_LATER4 TEEBOX_LATER(4)
// Five parts leave no register for sh: the index is shifted by an immediate from a copy of the word.
#define TEEBOX_ROUNDS5(first, later)                                                                               \
  "1:\n\t" TEEBOX_RELOAD(0) TEEBOX_RELOAD(1) TEEBOX_RELOAD(2) TEEBOX_RELOAD(3) TEEBOX_RELOAD(4) first(0) first(1) \
  first(2) first(3) first(4) later(TEEBOX_LATER5)                                                                 \
  "dec %[n]\n\t"                                                                                                   \
  "jnz 1b\n\t"                                                                                                     \
  "jmp 2f\n\t" TEEBOX_RUN(0) TEEBOX_RUN(1) TEEBOX_RUN(2) TEEBOX_RUN(3) TEEBOX_RUN(4) "2:"
#define TEEBOX_OPERANDS5                                                                                            \
  : [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]), [o0] "+r"(o[0]),          \
    [o1] "+r"(o[1]), [o2] "+r"(o[2]), [o3] "+r"(o[3]), [o4] "+r"(o[4]), [n] "+r"(rounds), [i] "=&r"(i),              \
    [b] "=&r"(b)                                                                                                    \
  : [t] "r"(pairs), [sh] "i"(64 - Bits), [ones] "m"(kOnes)                                                          \
  : "cc", "memory"
// Four look-ups a part and round, or five from a table of at most 11 bits.
#define TEEBOX_THREE(lookups) lookups lookups lookups
#define TEEBOX_FOUR(lookups) lookups lookups lookups lookups
static_assert(kRoundItems == 4 && 5 * 11 <= 56 && 5 * 11 + 28 <= kRoundBits && 4 * 4 + 27 + 32 <= kRoundOut,
              "the assembly's rounds lie within a loaded word and a round's bounds");

// K parts decoded side by side, their look-ups not waiting on one another, up to three symbols or a short run a
// look-up; the first of `parts` takes the running sums when `passes` is not 0. Each part is held as its output
// place and marked word alone, so that five stay in registers. The rounds that every part can make without
// reaching its limit, the last words of the block or the last kRoundOut bytes of its output are counted first,
// and run without checks. Returns which part stopped it: one at its limit or end, or one at an item that
// takeitem() leaves to step().
template <int K, int passes, int Bits, bool Bmi, bool Runs>
__attribute__((always_inline)) inline int multirun(Part* const* parts, const uint8_t* in, size_t n, const Decoder& dec,
                                                   const Decoder::Entry* pairs, const uint8_t** places, uint8_t escape,
                                                   RunningSums& sums) {
  constexpr size_t kBehind = 128;
  // (The running sums stay with the loop in C++.)
  constexpr bool kAsm = Bmi && K >= 4 && passes == 0;
  static constexpr uint64_t kOnes = 0x0101010101010101;
  // The places' bytes are read once a round: kept in memory, so that the words and output places stay in registers.
  const uint8_t* volatile own[K];
  const uint8_t* volatile* const p = kAsm ? places : own;
  uint64_t w[K];
  uint8_t *o[K], *to[K], *end[K];
  size_t stop[K];
  for (int k = 0; k < K; ++k) {
    const Part& q = *parts[k];
    const size_t bit = q.at.bits.bitpos();
    p[k] = in + bit / 8;
    w[k] = uint64_t{1} << (bit % 8);  // the mark alone: the first round loads the word
    to[k] = q.to;
    o[k] = q.to + q.at.op;
    end[k] = q.to + q.end;
    stop[k] = q.stopbit(n);
  }
  RunningSums s = sums;
  int who = -1;
  for (;;) {
    size_t rounds = SIZE_MAX;
    for (int k = 0; k < K; ++k) {
      const size_t bit = bitat(in, p[k], w[k]);
      if (bit >= stop[k] || static_cast<size_t>(end[k] - o[k]) < kRoundOut || o[k] == to[k]) {
        who = k;
        break;
      }
      rounds = std::min({rounds, (stop[k] - 1 - bit) / kRoundBits + 1,
                         static_cast<size_t>(end[k] - kRoundOut - o[k]) / kRoundOut + 1});
    }
    if (who >= 0) break;
    do {
      if constexpr (kAsm) {
        // Rounds in assembly until `rounds` are made or a part stands at an item that they leave; each part at
        // such an item takes it here from a fresh word, the loop's registers stored but once for it.
        uint64_t i, b;
        // The rounds for the table's width (five look-ups a part from the narrow one) and the way runs are written.
#define TEEBOX_CHOOSE(rounds, operands)                                                      \
  if constexpr (Bits <= 11) {                                                                \
    if constexpr (Runs) asm volatile(rounds(TEEBOX_FIRSTRUNS, TEEBOX_FOUR) operands);        \
    else asm volatile(rounds(TEEBOX_FIRST, TEEBOX_FOUR) operands);                           \
  } else {                                                                                   \
    if constexpr (Runs) asm volatile(rounds(TEEBOX_FIRSTRUNS, TEEBOX_THREE) operands);       \
    else asm volatile(rounds(TEEBOX_FIRST, TEEBOX_THREE) operands);                          \
  }
        if constexpr (K == 4) {
#define TEEBOX_INDEX(k) "shrx %[sh], %[w" #k "], %[i]\n\t"
          TEEBOX_CHOOSE(TEEBOX_ROUNDS4, TEEBOX_OPERANDS4)
#undef TEEBOX_INDEX
        } else {
#define TEEBOX_INDEX(k) "mov %[w" #k "], %[i]\n\t" "shr %[sh], %[i]\n\t"
          TEEBOX_CHOOSE(TEEBOX_ROUNDS5, TEEBOX_OPERANDS5)
#undef TEEBOX_INDEX
        }
#undef TEEBOX_CHOOSE
        if (rounds == 0) break;
        // Unrolled, so that the words and output places need no home in memory.
#pragma GCC unroll 5
        for (int k = 0; k < K; ++k) {
          const uint8_t* at = p[k];
          reload(at, w[k]);
          p[k] = at;
          const Decoder::Entry& e = pairs[w[k] >> (64 - Bits)];
          if (e.count) continue;
          if (e.run()) {
            writerun(o[k]);
            o[k] += e.run();
            w[k] <<= e.more();
          } else {
            if (!takeitem(dec, escape, e.more(), at, w[k], o[k])) {
              who = k;
              goto stopped;
            }
            p[k] = at;
          }
        }
      } else {
#pragma GCC unroll 5
        for (int k = 0; k < K; ++k) {
          const uint8_t* at = p[k];
          reload(at, w[k]);
          p[k] = at;
        }
#pragma GCC unroll 4
        for (int r = 0; r < kRoundItems; ++r) {
#pragma GCC unroll 5
          for (int k = 0; k < K; ++k) {
            uint64_t count, bits, bytes;
            if constexpr (Bmi) {
              // Each field loaded by the index register itself: the compiler computed the entry's address first,
              // an instruction more a look-up, on the path each look-up waits on.
              asm("shrx %[c], %[w], %[i]\n\t"
                  "movzbl (%[t],%[i],8), %k[bits]\n\t"
                  "movzbl 1(%[t],%[i],8), %k[count]\n\t"
                  "movl 4(%[t],%[i],8), %k[i]"
                  : [i] "=&r"(bytes), [bits] "=&r"(bits), [count] "=&r"(count)
                  : [w] "r"(w[k]), [c] "r"(uint64_t{64 - Bits}), [t] "r"(pairs));
            } else {
              // The fields read before the store, which could otherwise be taken to change them.
              const Decoder::Entry& e = pairs[w[k] >> (64 - Bits)];
              count = e.count, bits = e.bits;
              uint32_t four;
              std::memcpy(&four, e.bytes, 4);
              bytes = four;
            }
            // Count and bits are 0 where the entry holds no bytes: the place stays (the four zeros stored lie in the
            // room the rounds leave past it).
            const uint32_t four = static_cast<uint32_t>(bytes);
            std::memcpy(o[k], &four, 4);
            o[k] += count;
            w[k] <<= bits;
            // A look-up at an entry without bytes leaves its place as it was, so the ones after it in the round do
            // the same: only the round's first look-up of each part looks for one.
            if (r != 0 || __builtin_expect(count != 0, 1)) continue;
            const Decoder::Entry& e = pairs[w[k] >> (64 - Bits)];
            if (e.run()) {
              writerun(o[k]);
              o[k] += e.run();
              w[k] <<= e.more();
            } else {
              const uint8_t* at = p[k];
              if (!takeitem(dec, escape, e.more(), at, w[k], o[k])) {
                who = k;
                goto stopped;
              }
              p[k] = at;
            }
          }
        }
      }
      if (passes && static_cast<size_t>(o[0] - to[0]) >= s.done() + kBehind + 16) s.sixteen<passes>(to[0]);
    } while (--rounds);
  }
stopped:
  for (int k = 0; k < K; ++k) {
    Part& q = *parts[k];
    q.at.bits.seek(bitat(in, p[k], w[k]));
    q.at.op = static_cast<size_t>(o[k] - to[k]);
    if (q.at.op) q.at.last = o[k][-1];
  }
  sums = s;
  return who;
}

using MultiRun = int (*)(Part* const*, const uint8_t*, size_t, const Decoder&, const Decoder::Entry*, const uint8_t**, uint8_t,
                         RunningSums&);
template <int K, int passes, int Bits, bool Runs>
int multirunplain(Part* const* parts, const uint8_t* in, size_t n, const Decoder& dec, const Decoder::Entry* pairs,
                  const uint8_t** places, uint8_t escape, RunningSums& sums) {
  return multirun<K, passes, Bits, false, false>(parts, in, n, dec, pairs, places, escape, sums);
}
// With BMI the marks are found and the words shifted in one instruction of one cycle each, which the look-ups
// wait on.
template <int K, int passes, int Bits, bool Runs>
__attribute__((target("bmi,bmi2,movbe"))) int multirunbmi2(Part* const* parts, const uint8_t* in, size_t n,
                                                      const Decoder& dec, const Decoder::Entry* pairs,
                                                      const uint8_t** places, uint8_t escape, RunningSums& sums) {
  return multirun<K, passes, Bits, true, Runs>(parts, in, n, dec, pairs, places, escape, sums);
}

// The loop for any processor even where BMI2 is there (usehuffmanportableloop).
std::atomic<bool> gPortableLoop{false};

// The most parts decoded side by side.
constexpr int kMaxParts = 5;

// The loop for K (1 to kMaxParts) parts, no, one or two running-sum passes and the table of Bits bits, with BMI2
// where the processor has it; `manyruns` for a code whose runs the assembly loop had better write without a branch.
template <int Bits>
MultiRun multirunfor(int k, int passes, bool manyruns) {
  // MOVBE asked of the processor itself: a virtual machine may offer BMI2 without it.
  static const bool bmi2 = __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    return __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & bit_MOVBE) != 0;
  }();
#define TEEBOX_MULTIRUNS(run, R)                                                                                   \
  {run<1, 0, Bits, false>, run<1, 1, Bits, false>, run<1, 2, Bits, false>},                                        \
      {run<2, 0, Bits, false>, run<2, 1, Bits, false>, run<2, 2, Bits, false>},                                    \
      {run<3, 0, Bits, false>, run<3, 1, Bits, false>, run<3, 2, Bits, false>},                                    \
      {run<4, 0, Bits, R>, run<4, 1, Bits, false>, run<4, 2, Bits, false>},                                        \
      {run<5, 0, Bits, R>, run<5, 1, Bits, false>, run<5, 2, Bits, false>}
  static const MultiRun runs[2][2][kMaxParts][3] = {
      {{TEEBOX_MULTIRUNS(multirunplain, false)}, {TEEBOX_MULTIRUNS(multirunplain, false)}},
      {{TEEBOX_MULTIRUNS(multirunbmi2, false)}, {TEEBOX_MULTIRUNS(multirunbmi2, true)}}};
#undef TEEBOX_MULTIRUNS
  return runs[bmi2 && !gPortableLoop.load(std::memory_order_relaxed)][manyruns][k - 1][passes];
}

// A Huffman code mostly finds its way back to the symbols' boundaries when decoding starts at any bit: a large
// block is cut into up to kMaxParts parts at bits spread evenly, each but the first decoded from its first bit
// alongside the others into a buffer of its own, and taken over where the decoding before it reaches a boundary
// between items that the part passed, with the same byte before it. From there on both would decode alike. Blocks
// from kSplitFrom on, one part more for each kPartSize.
constexpr size_t kSplitFrom = size_t{64} << 10;
constexpr size_t kPartSize = size_t{24} << 10;
// Items of a part decoded again from its start, beside the decoding before it, in search of a shared boundary:
// enough for codes of nearly equal lengths, which take a thousand items and more to fall in step.
constexpr size_t kInStep = 8192;
// Starts a part makes at most, and the bits before the block's end where its end mark may lie.
constexpr int kStarts = 8;
constexpr size_t kEndRoom = 64;
// Bits before the end of its stretch past which a part that read an end mark or damage does not start again.
constexpr size_t kApproach = 2048;
// Bits before a part's start up to which the decoding before it goes in look-ups (a round takes at most
// kRoundBits past its limit).
constexpr size_t kNear = 256;
// Blocks from which the look-ups take the larger table.
constexpr size_t kWideFrom = size_t{1} << 20;
static_assert(kNear > kRoundBits, "the look-ups stop before the part's start");

// Each table follows the places of the look-up loops' parts, which the assembly round reaches through the table's
// register.
struct LookupTables {
  const uint8_t* narrowplaces[kPlaceSlots];
  Decoder::Entry narrow[1u << Decoder::kPairBits];
  const uint8_t* broadplaces[kPlaceSlots];
  Decoder::Entry broad[1u << Decoder::kWideBits];
  uint64_t spare;  // read, not used, by a look-up that takes eight bytes from the last entry's fifth on
};
static_assert(offsetof(LookupTables, narrow) - offsetof(LookupTables, narrowplaces) == 8 * kPlaceSlots &&
                  offsetof(LookupTables, broad) - offsetof(LookupTables, broadplaces) == 8 * kPlaceSlots,
              "the places lie just before their table");

// This thread's look-up tables, made on its first large block; null when there is no memory for them (the block then
// takes the plain path). They live on the heap: held in a thread's own storage, which is set aside in every thread's
// stack, they left no room in the small stack the audio device's thread is made with, and that thread never started.
LookupTables* ThreadLookupTables() {
  static thread_local std::unique_ptr<LookupTables> tables;
  if (!tables) tables.reset(new (std::nothrow) LookupTables);
  return tables.get();
}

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
  // Larger blocks take up to four bytes a look-up (multirun); step() takes what it leaves, and the rest of the
  // block. Every byte either is a symbol or repeats `last`, so `last` is the byte before.
  int state = 0;
  RunningSums sums(h.code == 0x34 ? 2 : 1);
  LookupTables* const tables = fast && size >= 4096 ? ThreadLookupTables() : nullptr;
  if (tables && !extentontrust(n)) {
    Decoder::Entry* const narrow = tables->narrow;
    Decoder::Entry* const broad = tables->broad;
    const bool wide = size >= kWideFrom;
    const Decoder::Entry* const pairs = wide ? broad : narrow;
    const uint8_t** const places = wide ? tables->broadplaces : tables->narrowplaces;
    const bool manyruns =
        wide ? dec.makepairs<Decoder::kWideBits>(escape, broad) : dec.makepairs<Decoder::kPairBits>(escape, narrow);
    const auto multirunfor = [wide, manyruns](int k, int passes) {
      return wide ? ::multirunfor<Decoder::kWideBits>(k, passes, manyruns)
                  : ::multirunfor<Decoder::kPairBits>(k, passes, manyruns);
    };
    static thread_local std::vector<uint8_t> buffers[kMaxParts - 1];
    const int count =
        size >= kSplitFrom ? static_cast<int>(std::min<size_t>(kMaxParts, 2 + (size - kSplitFrom) / kPartSize)) : 1;
    // Without the memory for the parts' own buffers the block is decoded in one part, which needs none.
    const auto buffered = [&] {
      try {
        for (int k = 1; k < count; ++k)
          if (buffers[k - 1].size() < size) buffers[k - 1].resize(size);
        return true;
      } catch (const std::bad_alloc&) {
        return false;
      }
    };
    if (count > 1 && a.bits.wide() && buffered()) {
      const int passes = h.code >= 0x32 ? sums.passes() : 0;
      Part parts[kMaxParts];
      parts[0].at = a;
      parts[0].to = out;
      parts[0].end = size;
      // Part k from `bit` on; the part before it then runs up to just before that bit.
      auto startpart = [&](int k, size_t bit) {
        Part& q = parts[k];
        q.start = bit;
        q.at = Place{BitIn(in, n, bit / 8, true)};
        q.at.bits.refill(8);
        q.at.bits.skip(static_cast<int>(bit % 8));
        q.state = 0;
        ++q.starts;
        parts[k - 1].limit = bit > 64 ? bit - 64 : 0;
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
        parts[k].to = buffers[k - 1].data();
        parts[k].end = size;
        startpart(k, first + bits / static_cast<size_t>(count) * static_cast<size_t>(k));
      }
      // All parts side by side; the one that stops the loop takes an item by step() unless it is through.
      for (;;) {
        Part* running[kMaxParts];
        int k = 0;
        for (Part& q : parts)
          if (&q - parts < count && q.runnable(n)) running[k++] = &q;
        if (k == 0 || parts[0].state != 0) break;
        Part& q = *running[multirunfor(k, running[0] == parts ? passes : 0)(running, in, n, dec, pairs, places, escape, sums)];
        if (!q.runnable(n)) continue;
        q.state = step(q.at, q.to, q.end);
        if (&q != parts) settle(static_cast<int>(&q - parts));
      }
      // The first part takes over each of the others in turn: in look-ups up to near its start, then item by item
      // beside a second decoding of that part from its start, the one behind going on, until both stand at the same
      // bit with the same byte before (the second decoding writes the part's own bytes again).
      Part& f = parts[0];
      Part* const alone[1] = {&f};
      for (int k = 1; k < count && f.state == 0; ++k) {
        const Part& q = parts[k];
        if (q.state < 0) continue;
        f.limit = q.start > kNear ? q.start - kNear : 0;
        while (f.runnable(n)) {
          multirunfor(1, passes)(alone, in, n, dec, pairs, places, escape, sums);
          if (!f.runnable(n)) break;
          f.state = step(f.at, out, size);
        }
        Place g{BitIn(in, n, q.start / 8, true)};
        g.bits.refill(8);
        g.bits.skip(static_cast<int>(q.start % 8));
        const size_t reach = q.at.bits.bitpos();
        int again = 0;
        for (size_t items = 0; f.state == 0 && again == 0 && items < kInStep;) {
          const size_t at = f.at.bits.bitpos(), other = g.bits.bitpos();
          if (other > reach) break;
          if (at == other && f.at.last == g.last) {
            const size_t more = q.at.op - g.op;
            if (more > size - f.at.op) return 0;
            std::memcpy(out + f.at.op, q.to + g.op, more);
            f.at.op += more;
            f.at.bits = q.at.bits;
            f.at.last = q.at.last;
            f.state = q.state;
            break;
          }
          if (at < other) {
            f.state = step(f.at, out, size);
          } else {
            again = step(g, q.to, q.end);
            ++items;
          }
        }
      }
      a = f.at;
      state = f.state;
    }
    // The rest in look-ups from one place, step() taking what they leave.
    Part f;
    f.at = a;
    f.to = out;
    f.end = size;
    f.state = state;
    Part* const alone[1] = {&f};
    const MultiRun run = multirunfor(1, h.code >= 0x32 ? sums.passes() : 0);
    while (f.runnable(n)) {
      run(alone, in, n, dec, pairs, places, escape, sums);
      if (!f.runnable(n)) break;
      f.state = step(f.at, out, size);
    }
    a = f.at;
    state = f.state;
  }
  while (state == 0) state = step(a, out, size);
  if (state < 0) return 0;
  if (a.bits.overrun() || a.op != size) return 0;
  return finish(h, out, fast, sums);
}

void unpackfmt::usehuffmanportableloop(bool on) { gPortableLoop.store(on, std::memory_order_relaxed); }
