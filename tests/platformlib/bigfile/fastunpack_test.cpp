// The fast paths of the LZ, Huffman and pair unpackers (wide copies, up to three symbols a look-up) against their
// plain paths: random inputs, whole and damaged, must give the same result and the same bytes.
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "datapack/datapack.h"
#include "holes.h"
#include "holewriter.h"
#include "packtest.h"
#include "platformlib/bigfile/unpackfmt.h"

using packtest::Bytes;

namespace {

// Text-like, picture-like (small steps, short repeats) and random stretches, long enough for the Huffman look-ups.
Bytes Sample(std::mt19937& rng, size_t least = 3000, size_t spread = 20000) {
  Bytes d;
  const size_t size = least + rng() % spread;
  while (d.size() < size) {
    const size_t run = 16 + rng() % 600;
    switch (rng() % 5) {
      case 0:
        for (size_t i = 0; i < run; ++i) d.push_back(static_cast<uint8_t>("fairway green bunker "[rng() % 21]));
        break;
      case 1: {
        uint8_t v = static_cast<uint8_t>(rng());
        for (size_t i = 0; i < run; ++i) d.push_back(v = static_cast<uint8_t>(v + rng() % 3));
        break;
      }
      case 2: d.insert(d.end(), run, static_cast<uint8_t>(rng())); break;
      case 3: {  // a short pattern repeated, as spans of one 16- or 24-bit colour give: near matches
        const size_t period = 2 + rng() % 14, from = d.size();
        for (size_t i = 0; i < period; ++i) d.push_back(static_cast<uint8_t>(rng()));
        for (size_t i = period; i < run; ++i) d.push_back(d[from + i % period]);
        break;
      }
      default:
        for (size_t i = 0; i < run; ++i) d.push_back(static_cast<uint8_t>(rng()));
        break;
    }
  }
  return d;
}

using Unpacker = uint32_t (*)(const uint8_t*, size_t, uint8_t*, size_t, bool);

struct Code {
  uint8_t code;
  Unpacker unpack;
};

class FastUnpack : public ::testing::TestWithParam<Code> {};

// The block unpacked on the fast and the plain path into buffers with room past the stated size, which shows writes
// there (both start from the same bytes): the same count, the same bytes, and past a failed unpacking the room alike
// on both; a whole block gives the data.
void ExpectThePathsAgree(Unpacker unpack, const Bytes& block, const Bytes& data, bool whole, const std::string& where) {
  Bytes fast(data.size() + 64, 0xA5), plain = fast;
  const uint32_t a = unpack(block.data(), block.size(), fast.data(), data.size(), true);
  const uint32_t b = unpack(block.data(), block.size(), plain.data(), data.size(), false);
  ASSERT_EQ(a, b) << where;
  if (b) ASSERT_EQ(fast, plain) << where;
  else ASSERT_TRUE(std::equal(fast.begin() + static_cast<ptrdiff_t>(data.size()), fast.end(), plain.begin() + static_cast<ptrdiff_t>(data.size()))) << where;
  if (whole) {
    ASSERT_EQ(a, data.size()) << where;
    ASSERT_TRUE(std::equal(data.begin(), data.end(), fast.begin())) << where;
  }
}

struct Sizes {
  const char* what;
  int rounds;
  size_t least, spread;
};

TEST_P(FastUnpack, MatchesThePlainPath) {
  const Code c = GetParam();
  // Small blocks, and large ones whose Huffman codes are decoded from two to four places at once.
  for (const Sizes& sizes : {Sizes{"small", 40, 3000, 20000}, Sizes{"large", 8, 64 << 10, 200 << 10},
                             Sizes{"larger", 4, 240 << 10, 200 << 10}}) {
    for (int round = 0; round < sizes.rounds; ++round) {
      SCOPED_TRACE(sizes.what);
      std::mt19937 rng(c.code + 100u * static_cast<unsigned>(round));
      const Bytes data = Sample(rng, sizes.least, sizes.spread);
      Bytes block = datapack::pack(c.code, data);
      if (round % 2) {  // damaged: a few bytes changed, or the block cut short
        for (int k = 0; k < 3; ++k) block[8 + rng() % (block.size() - 8)] ^= static_cast<uint8_t>(1 + rng() % 255);
        if (rng() % 3 == 0) block.erase(block.end() - static_cast<ptrdiff_t>(rng() % (block.size() / 2)), block.end());
      }
      ASSERT_NO_FATAL_FAILURE(ExpectThePathsAgree(c.unpack, block, data, round % 2 == 0, "round " + std::to_string(round)));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PackCodes, FastUnpack,
                         ::testing::Values(Code{0x10, unpackfmt::lzunpackwith}, Code{0x30, unpackfmt::huffmanunpackwith},
                                           Code{0x32, unpackfmt::huffmanunpackwith},
                                           Code{0x34, unpackfmt::huffmanunpackwith},
                                           Code{0x46, unpackfmt::pairunpackwith}),
                         [](const auto& info) { return "code" + std::to_string(info.param.code); });

// Nearly random bytes give codes of nearly equal lengths, whose decoding started at an arbitrary bit takes long to
// fall in step (and may read an end mark on the way); blocks large enough to be decoded in four parts, whole,
// damaged and cut short, must still match the plain path.
TEST(FastUnpackHuffman, NearlyEvenCodesInManyPartsMatchThePlainPath) {
  for (const uint8_t code : {uint8_t{0x30}, uint8_t{0x32}, uint8_t{0x34}}) {
    for (int round = 0; round < 6; ++round) {
      std::mt19937 rng(code + 7u * static_cast<unsigned>(round));
      Bytes data(200000 + rng() % 150000);
      for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
      for (int k = 0; k < 40; ++k) {  // a few runs, so that the escape is among the codes
        const size_t at = rng() % (data.size() - 64);
        std::fill_n(data.begin() + static_cast<ptrdiff_t>(at), 4 + rng() % 60, data[at]);
      }
      Bytes block = datapack::pack(code, data);
      if (round % 3 == 1) block[block.size() / 2 + rng() % 64] ^= 0x5A;
      if (round % 3 == 2) block.resize(block.size() - 1 - rng() % 4096);
      ASSERT_NO_FATAL_FAILURE(ExpectThePathsAgree(unpackfmt::huffmanunpackwith, block, data, round % 3 == 0,
                                                  "code " + std::to_string(code) + " round " + std::to_string(round)));
    }
  }
}

// Blocks of a megabyte and more take a larger look-up table: text-like, picture-like and random stretches with
// runs, whole, damaged and cut short, must still match the plain path.
TEST(FastUnpackHuffman, LargeBlocksMatchThePlainPath) {
  for (const uint8_t code : {uint8_t{0x30}, uint8_t{0x32}, uint8_t{0x34}}) {
    for (int round = 0; round < 3; ++round) {
      std::mt19937 rng(code * 31u + static_cast<unsigned>(round));
      const Bytes data = Sample(rng, size_t{1} << 20, size_t{1} << 18);
      Bytes block = datapack::pack(code, data);
      if (round == 1)
        for (int k = 0; k < 3; ++k) block[block.size() / 4 * static_cast<size_t>(k + 1) + rng() % 64] ^= 0x5A;
      if (round == 2) block.resize(block.size() - 1 - rng() % 4096);
      ASSERT_NO_FATAL_FAILURE(ExpectThePathsAgree(unpackfmt::huffmanunpackwith, block, data, round == 0,
                                                  "code " + std::to_string(code) + " round " + std::to_string(round)));
    }
  }
}

// Each loop the fast path may take, on blocks of every kind it chooses by (small; in parts; a megabyte and more,
// with many runs and nearly without), whole, damaged and cut short: the loop for any processor as well as the one
// for processors with BMI2, whichever this machine runs by itself.
TEST(FastUnpackHuffman, EveryLoopMatchesThePlainPath) {
  struct Kind {
    const char* what;
    size_t least, spread;
    bool even;  // nearly random bytes: few runs
  };
  const Kind kinds[] = {{"small", 3000, 20000, false},
                        {"in parts", 64 << 10, 300 << 10, false},
                        {"in parts, even", 64 << 10, 300 << 10, true},
                        {"wide", 1 << 20, 1 << 18, false},
                        {"wide, even", 1 << 20, 1 << 18, true}};
  // The loop chosen by the processor again afterwards, whatever fails.
  const struct Chosen {
    ~Chosen() { unpackfmt::usehuffmanportableloop(false); }
  } chosen;
  for (const bool portable : {true, false}) {
    unpackfmt::usehuffmanportableloop(portable);
    for (const Kind& kind : kinds) {
      for (int round = 0; round < 3; ++round) {
        std::mt19937 rng(static_cast<unsigned>(kind.least + kind.even) + 5u * static_cast<unsigned>(round));
        Bytes data;
        if (kind.even) {
          data.resize(kind.least + rng() % kind.spread);
          for (uint8_t& b : data) b = static_cast<uint8_t>(rng() % 200);
          for (int k = 0; k < 20; ++k) {  // the escape among the codes
            const size_t at = rng() % (data.size() - 64);
            std::fill_n(data.begin() + static_cast<ptrdiff_t>(at), 4 + rng() % 40, data[at]);
          }
        } else {
          data = Sample(rng, kind.least, kind.spread);
        }
        Bytes block = datapack::pack(0x30, data);
        if (round == 1)
          for (int k = 0; k < 3; ++k) block[block.size() / 4 * static_cast<size_t>(k + 1) + rng() % 64] ^= 0x5A;
        if (round == 2) block.resize(block.size() - 1 - rng() % std::min<size_t>(4096, block.size() / 2));
        ASSERT_NO_FATAL_FAILURE(ExpectThePathsAgree(unpackfmt::huffmanunpackwith, block, data, round == 0,
                                                    std::string(kind.what) + (portable ? ", portable" : "") +
                                                        ", round " + std::to_string(round)));
      }
    }
  }
}

// A damaged block of 70,400 bytes (decoded from several places at once) whose escape code lies in its last word:
// the reader's look from there had to hold the whole code, not one byte, else it shifted its buffer past its bits
// (caught by the sanitizer) and read on from the wrong ones. As found, and with its last bytes cut or changed.
TEST(FastUnpackHuffman, EscapeInTheLastWordMatchesThePlainPath) {
  std::ifstream file(std::string(TEEBOX_SOURCE_DIR) + "/tests/fuzz/bigfile_fastpaths/corpus/huffman_escape_near_end",
                     std::ios::binary);
  const Bytes found((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(found.size(), 7810u);
  unpackfmt::PackHeader h;
  ASSERT_TRUE(unpackfmt::readpackheader(found.data(), found.size(), &h));
  for (size_t cut = 0; cut < 12; ++cut)
    for (const uint8_t flip : {uint8_t{0}, uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
      Bytes block(found.begin(), found.end() - static_cast<ptrdiff_t>(cut));
      if (flip) block.back() ^= flip;
      Bytes fast(h.size + 64, 0xA5), plain = fast;
      const uint32_t a = unpackfmt::huffmanunpackwith(block.data(), block.size(), fast.data(), h.size, true);
      const uint32_t b = unpackfmt::huffmanunpackwith(block.data(), block.size(), plain.data(), h.size, false);
      ASSERT_EQ(a, b) << "cut " << cut << " flip " << int{flip};
      if (b) ASSERT_EQ(fast, plain) << "cut " << cut << " flip " << int{flip};
    }
}

// Terrain-like data (long runs of a few values, whole stretches repeated) gives the pair code expansions of
// hundreds of bytes, copied from where they were first written: whole, damaged, cut short and with the output's
// end right behind a long expansion, the fast path must match the plain path and write nothing past the size.
TEST(FastUnpackPair, LongExpansionsMatchThePlainPath) {
  for (int round = 0; round < 12; ++round) {
    std::mt19937 rng(900u + static_cast<unsigned>(round));
    Bytes data;
    const uint8_t values[] = {0x10, 0x11, 0x20, 0x7F};
    while (data.size() < 40000 + rng() % 40000) {
      if (data.size() > 4096 && rng() % 4 == 0) {
        const size_t from = rng() % (data.size() - 2048), count = 64 + rng() % 1500;
        for (size_t i = 0; i < count; ++i) data.push_back(data[from + i]);
      } else {
        data.insert(data.end(), 1 + rng() % (rng() % 2 ? 40 : 3000), values[rng() % 4]);
      }
    }
    Bytes block = datapack::pack(0x46, data);
    ASSERT_LT(block.size() * 16, data.size()) << "round " << round;  // long expansions
    if (round % 3 == 1)
      for (int k = 0; k < 2; ++k) block[8 + rng() % (block.size() - 8)] ^= static_cast<uint8_t>(1 + rng() % 255);
    if (round % 3 == 2) block.resize(block.size() - 1 - rng() % 16);
    Bytes fast(data.size() + 300, 0xA5), plain = fast;
    const uint32_t a = unpackfmt::pairunpackwith(block.data(), block.size(), fast.data(), data.size(), true);
    const uint32_t b = unpackfmt::pairunpackwith(block.data(), block.size(), plain.data(), data.size(), false);
    ASSERT_EQ(a, b) << "round " << round;
    ASSERT_TRUE(std::equal(fast.begin() + static_cast<ptrdiff_t>(data.size()), fast.end(),
                           plain.begin() + static_cast<ptrdiff_t>(data.size())))
        << "round " << round;
    if (b) ASSERT_EQ(fast, plain) << "round " << round;
    if (round % 3 == 0) {
      ASSERT_EQ(a, data.size()) << "round " << round;
      ASSERT_TRUE(std::equal(data.begin(), data.end(), fast.begin())) << "round " << round;
    }
  }
}

// An escape met by the look-ups in parts within the block's last word: the reader placed there afresh holds fewer
// bits than the escape's code, and must read on before it takes them. The height grid of the demo's seventh short
// hole, packed as the demo packs it, gives one.
TEST(FastUnpackHuffman, AnEscapeInTheLastWordOfTheBlockIsTaken) {
  Bytes heights;
  for (holewriter::HoleFile& f : holewriter::EncodeHole(mkdemo::GenerateHole(mkdemo::ShortSedgefenPlans()[6]).terrain))
    if (f.extension == ".QZH") heights = f.bytes;
  ASSERT_GE(heights.size(), size_t{64} << 10);
  const Bytes block = datapack::pack(0x30, heights);
  Bytes fast(heights.size() + 64, 0xA5), plain = fast;
  ASSERT_EQ(unpackfmt::huffmanunpackwith(block.data(), block.size(), fast.data(), heights.size(), true), heights.size());
  ASSERT_EQ(unpackfmt::huffmanunpackwith(block.data(), block.size(), plain.data(), heights.size(), false),
            heights.size());
  EXPECT_EQ(fast, plain);
  EXPECT_TRUE(std::equal(heights.begin(), heights.end(), fast.begin()));
}

// A block unpacked into its own buffer, ahead of the output, must not be overrun by the wide copies.
TEST(FastUnpackInPlace, BlockAtTheEndOfItsOutput) {
  for (const Code c : {Code{0x10, unpackfmt::lzunpackwith}, Code{0x46, unpackfmt::pairunpackwith}}) {
    std::mt19937 rng(5);
    const Bytes data = Sample(rng);
    const Bytes block = datapack::pack(c.code, data);
    Bytes buffer(data.size() + block.size());
    std::copy(block.begin(), block.end(), buffer.end() - static_cast<ptrdiff_t>(block.size()));
    const uint8_t* in = buffer.data() + data.size();
    ASSERT_EQ(c.unpack(in, block.size(), buffer.data(), data.size(), true), data.size()) << int{c.code};
    EXPECT_TRUE(std::equal(data.begin(), data.end(), buffer.begin())) << int{c.code};
  }
}

// The look-up tables of large blocks are not held in the threads' own storage, which every thread's stack gives room
// to: a thread made with a small stack, as the audio device's is (64 KiB), still starts once a large block has been
// unpacked.
TEST(FastUnpackHuffman, AThreadWithASmallStackStartsAfterALargeBlock) {
  std::mt19937 rng(5);
  const Bytes data = Sample(rng, size_t{1} << 20, 1);
  const Bytes block = datapack::pack(0x30, data);
  Bytes out(data.size() + 64);
  ASSERT_EQ(unpackfmt::huffmanunpackwith(block.data(), block.size(), out.data(), data.size(), true), data.size());
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  pthread_t thread;
  const int made = pthread_create(&thread, &attributes, [](void*) -> void* { return nullptr; }, nullptr);
  pthread_attr_destroy(&attributes);
  ASSERT_EQ(made, 0) << "a thread of a 64 KiB stack could not start";
  pthread_join(thread, nullptr);
}

}  // namespace
