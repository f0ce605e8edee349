// Unpack throughput of the five pack codes in MB/s of unpacked data, and the LZ, Huffman and pair codes against
// the libraries a user would pick instead, in the same run (zstd level 3, lz4 at its default level and packed at
// high-compression level 9, libdeflate and zlib at level 6), on a demo course hole's archive as stored, on that
// hole's files packed by each code and on a mixed 4 MiB block (text, a 16-bit picture, random bytes). Closes
// with the ratio table of bench/support/versus.h, packed sizes beside.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>
#include <random>
#include <string>

#include "datapack/datapack.h"
#include "holes.h"
#include "holewriter.h"
#include "platformlib/bigfile/bigfile.h"
#include "smoke.h"
#include "versus.h"
#if TEEBOX_HAVE_ZLIB
#include <zlib.h>
#endif
#if TEEBOX_HAVE_PEERS
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>
#endif
#if TEEBOX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using datapack::Bytes;

const Bytes& sample() {
  static const Bytes data = [] {
    Bytes d;
    std::mt19937 rng(11);
    const std::string words[] = {"fairway ", "green ", "bunker ", "rough ", "par ", "birdie ", "wind ", "hole ",
                                 "tee ", "putt ", "\n", "slope ", "water ", "drive ", "iron ", "wedge "};
    while (d.size() < 64 * 1024) {
      const std::string& w = words[rng() % 16];
      d.insert(d.end(), w.begin(), w.end());
    }
    for (int y = 0; y < 256; ++y)  // a smooth height grid
      for (int x = 0; x < 256; ++x)
        d.push_back(static_cast<uint8_t>(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.04) + (rng() % 3)));
    for (int i = 0; i < 2000; ++i)  // spans of one colour
      d.insert(d.end(), 8 + rng() % 40, static_cast<uint8_t>(rng() % 16));
    while (d.size() < 256 * 1024) d.push_back(static_cast<uint8_t>(0x40 + rng() % 24));  // noisy pixels
    return d;
  }();
  return data;
}

const Bytes& packed(uint8_t code) {
  static std::map<uint8_t, Bytes> cache;
  auto it = cache.find(code);
  if (it == cache.end()) it = cache.emplace(code, datapack::pack(code, sample())).first;
  return it->second;
}

void BM_Unpack(benchmark::State& state) {
  const auto code = static_cast<uint8_t>(state.range(0));
  const Bytes& block = packed(code);
  Bytes out(sample().size());
  for (auto _ : state) {
    const uint32_t n = decompressn(block.data(), block.size(), out.data(), out.size());
    if (n != out.size()) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
  state.counters["ratio%"] = 100.0 * static_cast<double>(block.size()) / static_cast<double>(out.size());
}
BENCHMARK(BM_Unpack)->Name("unpack_lz_0x10")->Arg(0x10);
BENCHMARK(BM_Unpack)->Name("unpack_huffman_0x30")->Arg(0x30);
BENCHMARK(BM_Unpack)->Name("unpack_huffman_0x32")->Arg(0x32);
BENCHMARK(BM_Unpack)->Name("unpack_huffman_0x34")->Arg(0x34);
BENCHMARK(BM_Unpack)->Name("unpack_pair_0x46")->Arg(0x46);
BENCHMARK(BM_Unpack)->Name("unpack_run_0x4A")->Arg(0x4A);

// Name lookup walks the directory in place: the cost of finding the last of 2000 entries.
void BM_LookupLast(benchmark::State& state) {
  const int form = static_cast<int>(state.range(0));
  std::vector<datapack::BigEntry> entries;
  for (int i = 0; i < 2000; ++i) entries.push_back({"HOLE" + std::to_string(i) + ".SHP", Bytes(16, 1)});
  const Bytes big = datapack::writebigfile(form, entries);
  for (auto _ : state) {
    uint32_t offset = 0, size = 0;
    benchmark::DoNotOptimize(findbigentryn(big.data(), big.size(), "hole1999.shp", 0, &offset, &size));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2000);  // entries passed
}
BENCHMARK(BM_LookupLast)->Name("lookup_last_of_2000_form1")->Arg(1);
BENCHMARK(BM_LookupLast)->Name("lookup_last_of_2000_form2")->Arg(2);


// Text, a 16-bit picture (a smooth gradient with a little noise) and random bytes, a third each.
const Bytes& mixed(size_t size) {
  static std::map<size_t, Bytes> cache;
  auto it = cache.find(size);
  if (it != cache.end()) return it->second;
  Bytes d;
  std::mt19937 rng(static_cast<uint32_t>(size));
  const std::string words[] = {"fairway ", "green ", "bunker ", "rough ", "par ", "birdie ", "wind ", "hole ",
                               "tee ", "putt ", "\n", "slope ", "water ", "drive ", "iron ", "wedge "};
  while (d.size() < size / 3) {
    const std::string& w = words[rng() % 16];
    d.insert(d.end(), w.begin(), w.end());
  }
  const size_t width = 256;
  for (size_t i = 0; d.size() < 2 * size / 3; ++i) {
    const size_t x = i % width, y = i / width;
    const auto r = static_cast<uint16_t>((x / 8 + (rng() % 2)) & 31), g = static_cast<uint16_t>((y / 4) & 63);
    const uint16_t pixel = static_cast<uint16_t>(r << 11 | g << 5 | ((x + y) / 16 & 31));
    d.push_back(static_cast<uint8_t>(pixel)), d.push_back(static_cast<uint8_t>(pixel >> 8));
  }
  while (d.size() < size) d.push_back(static_cast<uint8_t>(rng()));
  return cache.emplace(size, std::move(d)).first->second;
}

// A workload's inputs: one mixed block of 256 KiB or 4 MiB, or the files of a demo course hole ("course"), as the
// generator makes them before it packs them into the hole's archive.
using Inputs = std::vector<Bytes>;

const Inputs& courseholefiles() {
  static const Inputs files = [] {
    Inputs f;
    for (const holewriter::HoleFile& file : holewriter::EncodeHole(mkdemo::GenerateHole(mkdemo::SedgefenPlans()[1]).terrain))
      if (!file.bytes.empty()) f.push_back(file.bytes);
    return f;
  }();
  return files;
}

const Inputs& inputs(const std::string& label) {
  static std::map<std::string, Inputs> cache;
  auto it = cache.find(label);
  if (it != cache.end()) return it->second;
  // Packing 4 MiB by every code is most of the build's smoke run, which takes a quarter MiB for it.
  const size_t big = benchsmoke::SmokeRun() ? size_t{256} << 10 : size_t{4} << 20;
  Inputs in = label == "course" ? courseholefiles() : Inputs{mixed(label == "4M" ? big : size_t{256} << 10)};
  return cache.emplace(label, std::move(in)).first->second;
}

size_t totalsize(const Inputs& in) {
  size_t n = 0;
  for (const Bytes& b : in) n += b.size();
  return n;
}

// Each input packed once, however often its benchmark is repeated.
const Inputs& packedinputs(uint8_t code, const std::string& label) {
  static std::map<std::pair<uint8_t, std::string>, Inputs> cache;
  auto it = cache.find({code, label});
  if (it != cache.end()) return it->second;
  Inputs blocks;
  for (const Bytes& b : inputs(label)) blocks.push_back(datapack::pack(code, b));
  return cache.emplace(std::pair{code, label}, std::move(blocks)).first->second;
}

// Every input unpacked, one after the other, by `unpackone(block, out)` (false on a failure); the packed bytes
// are recorded under `name`.
template <typename Unpack>
void Run(benchmark::State& state, const std::string& name, const Inputs& data, const Inputs& blocks,
         Unpack unpackone) {
  Inputs out;
  for (const Bytes& b : data) out.emplace_back(b.size());
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      if (!unpackone(blocks[i], out[i])) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
  }
  if (out != data) state.SkipWithError("unpacked bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(totalsize(data)));
  benchversus::RecordSize(name, totalsize(blocks));
}

bool OursOne(const Bytes& block, Bytes& out) {
  return decompressn(block.data(), block.size(), out.data(), out.size()) == out.size();
}

void Ours(benchmark::State& state, const std::string& name, uint8_t code, const std::string& label) {
  Run(state, name, inputs(label), packedinputs(code, label), OursOne);
}

// The hole's archive as the generator writes it, every packed entry under the code that made it smallest; the
// peers meet the same entries unpacked.
const std::pair<Inputs, Inputs>& archiveentries() {
  static const std::pair<Inputs, Inputs> entries = [] {
    std::pair<Inputs, Inputs> e;
    const mkdemo::GeneratedHole hole = mkdemo::GenerateHole(mkdemo::SedgefenPlans()[1]);
    for (const datapack::BigEntry& entry : mkdemo::HoleArchiveEntries(2, hole.terrain, "HOLE 2")) {
      if (const uint32_t unpacked = getunpacksizen(entry.data.data(), entry.data.size())) {
        e.first.push_back(entry.data);
        e.second.emplace_back(unpacked);
        decompressn(entry.data.data(), entry.data.size(), e.second.back().data(), unpacked);
      }
    }
    return e;
  }();
  return entries;
}

const Inputs& peerinputs(const std::string& label) {
  return label == "archive" ? archiveentries().second : inputs(label);
}

void OursArchive(benchmark::State& state, const std::string& name) {
  const auto& [blocks, data] = archiveentries();
  if (blocks.empty()) state.SkipWithError("no packed entries");
  Run(state, name, data, blocks, OursOne);
}

#if TEEBOX_HAVE_PEERS
void Zstd(benchmark::State& state, const std::string& name, const std::string& label) {
  const Inputs& data = peerinputs(label);
  Inputs blocks;
  for (const Bytes& d : data) {
    Bytes block(ZSTD_compressBound(d.size()));
    block.resize(ZSTD_compress(block.data(), block.size(), d.data(), d.size(), 3));
    blocks.push_back(std::move(block));
  }
  ZSTD_DCtx* context = ZSTD_createDCtx();
  Run(state, name, data, blocks, [context](const Bytes& block, Bytes& out) {
    return ZSTD_decompressDCtx(context, out.data(), out.size(), block.data(), block.size()) == out.size();
  });
  ZSTD_freeDCtx(context);
}

// lz4 at its default level, or packed by its high-compression packer at level `hc` (fewer, longer tokens: its
// blocks unpack faster still).
void Lz4(benchmark::State& state, const std::string& name, const std::string& label, int hc) {
  const Inputs& data = peerinputs(label);
  Inputs blocks;
  for (const Bytes& d : data) {
    Bytes block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(d.size()))));
    const auto* from = reinterpret_cast<const char*>(d.data());
    auto* to = reinterpret_cast<char*>(block.data());
    const int n = static_cast<int>(d.size()), room = static_cast<int>(block.size());
    block.resize(static_cast<size_t>(hc ? LZ4_compress_HC(from, to, n, room, hc) : LZ4_compress_default(from, to, n, room)));
    blocks.push_back(std::move(block));
  }
  Run(state, name, data, blocks, [](const Bytes& block, Bytes& out) {
    return LZ4_decompress_safe(reinterpret_cast<const char*>(block.data()), reinterpret_cast<char*>(out.data()),
                               static_cast<int>(block.size()), static_cast<int>(out.size())) == static_cast<int>(out.size());
  });
}
#endif

#if TEEBOX_HAVE_LIBDEFLATE
// Raw deflate blocks unpacked by libdeflate's decompressor.
void RunLibdeflate(benchmark::State& state, const std::string& name, const Inputs& data, const Inputs& blocks) {
  libdeflate_decompressor* unpacker = libdeflate_alloc_decompressor();
  Run(state, name, data, blocks, [unpacker](const Bytes& block, Bytes& out) {
    return libdeflate_deflate_decompress(unpacker, block.data(), block.size(), out.data(), out.size(), nullptr) ==
           LIBDEFLATE_SUCCESS;
  });
  libdeflate_free_decompressor(unpacker);
}

// Raw deflate at libdeflate's default level 6, unpacked by its own decompressor.
void Libdeflate(benchmark::State& state, const std::string& name, const std::string& label) {
  const Inputs& data = peerinputs(label);
  Inputs blocks;
  libdeflate_compressor* packer = libdeflate_alloc_compressor(6);
  for (const Bytes& d : data) {
    Bytes block(libdeflate_deflate_compress_bound(packer, d.size()));
    block.resize(libdeflate_deflate_compress(packer, d.data(), d.size(), block.data(), block.size()));
    blocks.push_back(std::move(block));
  }
  libdeflate_free_compressor(packer);
  RunLibdeflate(state, name, data, blocks);
}
#endif

#if TEEBOX_HAVE_ZLIB
void Inflate(benchmark::State& state, const std::string& name, const std::string& label) {
  const Inputs& data = peerinputs(label);
  Inputs blocks;
  for (const Bytes& d : data) {
    uLongf packedsize = compressBound(static_cast<uLong>(d.size()));
    Bytes block(packedsize);
    compress2(block.data(), &packedsize, d.data(), static_cast<uLong>(d.size()), 6);
    block.resize(packedsize);
    blocks.push_back(std::move(block));
  }
  Run(state, name, data, blocks, [](const Bytes& block, Bytes& out) {
    uLongf n = static_cast<uLongf>(out.size());
    return uncompress(out.data(), &n, block.data(), static_cast<uLong>(block.size())) == Z_OK && n == out.size();
  });
}
#endif

#if TEEBOX_HAVE_LIBDEFLATE && TEEBOX_HAVE_ZLIB
// Literal-only raw deflate (zlib's Huffman-only strategy) unpacked by libdeflate: a Huffman code without matches,
// one symbol a look-up, as the Huffman pack codes are.
void LibdeflateHuffmanOnly(benchmark::State& state, const std::string& name, const std::string& label) {
  const Inputs& data = peerinputs(label);
  Inputs blocks;
  for (const Bytes& d : data) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY) != Z_OK) {
      state.SkipWithError("deflateInit2 failed");
      return;
    }
    Bytes block(deflateBound(&z, d.size()));
    z.next_in = const_cast<uint8_t*>(d.data());
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = block.data();
    z.avail_out = static_cast<uInt>(block.size());
    const int result = deflate(&z, Z_FINISH);
    block.resize(z.total_out);
    deflateEnd(&z);
    if (result != Z_STREAM_END) {
      state.SkipWithError("deflate did not finish");
      return;
    }
    blocks.push_back(std::move(block));
  }
  RunLibdeflate(state, name, data, blocks);
}
#endif

// Each workload: our codes ("ours_<code>") and every installed peer, on one input set. "archive" is the hole's
// archive as stored; "course" the same hole's files each packed by every code; "4M" one mixed block.
const bool kVersus = [] {
  std::vector<std::string> labels = {"archive", "course"};
#ifdef NDEBUG  // packing 4 MiB takes minutes in the sanitized build, whose smoke run only checks the program
  labels.emplace_back("4M");
#endif
  const std::pair<const char*, uint8_t> codes[] = {
      {"lz", 0x10}, {"huffman0", 0x30}, {"huffman2", 0x32}, {"huffman4", 0x34}, {"pair", 0x46}};
  for (const std::string& label : labels) {
    const std::string at = "unpack_" + label + "/";
    if (label == "archive") {
      benchmark::RegisterBenchmark((at + "ours").c_str(), OursArchive, at + "ours");
    } else {
      for (const auto& [codename, code] : codes) {
        const std::string name = at + "ours_" + codename;
        benchmark::RegisterBenchmark(name.c_str(), Ours, name, code, label);
      }
    }
#if TEEBOX_HAVE_PEERS
    benchmark::RegisterBenchmark((at + "zstd3").c_str(), Zstd, at + "zstd3", label);
    benchmark::RegisterBenchmark((at + "lz4").c_str(), Lz4, at + "lz4", label, 0);
    benchmark::RegisterBenchmark((at + "lz4hc9").c_str(), Lz4, at + "lz4hc9", label, 9);
#endif
#if TEEBOX_HAVE_LIBDEFLATE
    benchmark::RegisterBenchmark((at + "libdeflate6").c_str(), Libdeflate, at + "libdeflate6", label);
#endif
#if TEEBOX_HAVE_ZLIB
    benchmark::RegisterBenchmark((at + "zlib6").c_str(), Inflate, at + "zlib6", label);
#endif
#if TEEBOX_HAVE_LIBDEFLATE && TEEBOX_HAVE_ZLIB
    benchmark::RegisterBenchmark((at + "libdeflate_huff").c_str(), LibdeflateHuffmanOnly,
                                 at + "libdeflate_huff", label);
#endif
  }
  return true;
}();

}  // namespace

int main(int argc, char** argv) { return benchversus::Main(argc, argv); }
