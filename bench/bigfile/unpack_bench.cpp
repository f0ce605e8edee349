// Unpack throughput of the pack codes in MB/s of unpacked data against the libraries a user would pick instead, in
// the same run (zstd level 3, lz4 at its default level and packed at high-compression level 9, libdeflate and zlib
// at level 6), with the copy limit beside (a memcpy of the same output sizes) on real data only:
// - "demo": every packed entry of the demo installation (its archives' entries and its packed loose files) as the
//   generator stored it, under the code that made it smallest; then the entries of each code apart;
// - "text" and "binary": a text and a program of the system (TEEBOX_BENCH_TEXT and TEEBOX_BENCH_BINARY, else the
//   first of a few usual files), each packed by every code. The pair code is measured only where its packer
//   makes the data smaller: a block of mostly escaped bytes would time a copy.
// The Huffman rows also meet zstd's literal decoding alone (its Huffman-coded literals without matches) and
// libdeflate on a Huffman-only deflate stream. Closes with the ratio table of bench/support/versus.h, packed sizes
// beside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "datapack/datapack.h"
#include "platformlib/bigfile/bigfile.h"
#include "smoke.h"
#include "support/demo_installation.h"
#include "versus.h"
#if TEEBOX_HAVE_ZLIB
#include <zlib.h>
#endif
#if TEEBOX_HAVE_PEERS
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_compressSequences: literals without matches
#include <lz4.h>
#include <lz4hc.h>
#include <zstd.h>
#endif
#if TEEBOX_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using datapack::Bytes;
using Inputs = std::vector<Bytes>;

// A workload: the unpacked data, and our packed blocks of it (empty where only the peers run).
struct Workload {
  Inputs data, blocks;
  std::string skip;  // why ours does not run, when it does not
};

size_t totalsize(const Inputs& in) {
  size_t n = 0;
  for (const Bytes& b : in) n += b.size();
  return n;
}

Bytes readfile(const std::string& path, size_t most) {
  std::ifstream in(path, std::ios::binary);
  Bytes b(most);
  in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(most));
  b.resize(static_cast<size_t>(in.gcount()));
  return b;
}

// ---- the demo installation's packed entries ------------------------------------------------------------------

// Every packed entry of the installation: each archive's entries and each loose file that is a packed block.
const Inputs& demoentries() {
  static const Inputs entries = [] {
    Inputs e;
    char pattern[] = "/tmp/teebox_bench_unpack_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return e;
    const std::string root = made;
    std::string error;
    if (!MakeDemoInstallationCached(root, {}, error)) {
      std::fprintf(stderr, "bench_unpack: no demo installation (%s): its rows are skipped\n", error.c_str());
      std::filesystem::remove_all(root);
      return e;
    }
    std::error_code ec;
    std::vector<std::string> files;
    for (std::filesystem::recursive_directory_iterator it(root, ec); !ec && it != std::filesystem::recursive_directory_iterator();
         it.increment(ec))
      if (it->is_regular_file(ec)) files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    for (const std::string& path : files) {
      const Bytes file = readfile(path, std::filesystem::file_size(path, ec));
      const auto packed = [&](const uint8_t* at, size_t n) {
        if (getunpacksizen(at, n)) e.emplace_back(at, at + n);
      };
      const bool big = file.size() >= 4 && ((file[0] == 0xC0 && file[1] == 0xFB) || std::memcmp(file.data(), "BIGF", 4) == 0);
      if (big && typeofbigfilen(file.data(), file.size())) {
        visitbigentries(file.data(), file.size(),
                        [&](const char*, uint32_t offset, uint32_t size) { packed(file.data() + offset, size); });
      } else {
        packed(file.data(), file.size());
      }
    }
    std::filesystem::remove_all(root);
    return e;
  }();
  return entries;
}

// The demo's packed entries of `code` (0: all of them), as stored, and what they unpack to.
Workload demo(int code) {
  Workload w;
  for (const Bytes& block : demoentries()) {
    if (code && block[0] != code) continue;
    Bytes out(getunpacksizen(block.data(), block.size()));
    if (decompressn(block.data(), block.size(), out.data(), out.size()) != out.size()) continue;
    w.blocks.push_back(block);
    w.data.push_back(std::move(out));
  }
  if (w.blocks.empty()) w.skip = "the demo installation has no such entries";
  std::fprintf(stderr, "bench_unpack: demo entries of code %s: %zu, %zu bytes packed, %zu unpacked\n",
               code ? std::to_string(code).c_str() : "any", w.blocks.size(), totalsize(w.blocks), totalsize(w.data));
  return w;
}

// ---- a text and a program of the system ------------------------------------------------------------------------

// The first of the candidates that is there, up to 4 MiB of it (a quarter MiB in the build's smoke run).
Bytes systemfile(const char* variable, std::initializer_list<const char*> candidates, std::string& from) {
  const size_t most = benchsmoke::SmokeRun() ? size_t{256} << 10 : size_t{4} << 20;
  std::vector<std::string> paths;
  if (const char* chosen = std::getenv(variable); chosen && *chosen) paths.emplace_back(chosen);
  for (const char* c : candidates) paths.emplace_back(c);
  for (const std::string& p : paths) {
    Bytes b = readfile(p, most);
    if (b.size() >= (size_t{64} << 10)) {
      from = p;
      return b;
    }
  }
  return {};
}

const Bytes& systeminput(const std::string& label) {
  static std::map<std::string, Bytes> cache;
  auto it = cache.find(label);
  if (it != cache.end()) return it->second;
  std::string from;
  Bytes b = label == "text"
                ? systemfile("TEEBOX_BENCH_TEXT",
                             {"/usr/share/mime/packages/freedesktop.org.xml", "/usr/share/perl/5.36/unicore/Name.pl",
                              "/usr/share/X11/locale/en_US.UTF-8/Compose", "/var/lib/dpkg/status"},
                             from)
                : systemfile("TEEBOX_BENCH_BINARY", {"/usr/bin/cmake", "/usr/bin/gdb", "/usr/bin/perl"}, from);
  if (b.empty())
    std::fprintf(stderr, "bench_unpack: no %s of the system found (set TEEBOX_BENCH_%s): its rows are skipped\n",
                 label.c_str(), label == "text" ? "TEXT" : "BINARY");
  else
    std::fprintf(stderr, "bench_unpack: %s input: %zu bytes of %s\n", label.c_str(), b.size(), from.c_str());
  return cache.emplace(label, std::move(b)).first->second;
}

Workload systemworkload(const std::string& label, uint8_t code) {
  Workload w;
  const Bytes& data = systeminput(label);
  if (data.empty()) {
    w.skip = "no " + label + " of the system";
    return w;
  }
  w.data.push_back(data);
  w.blocks.push_back(datapack::pack(code, data));
  if (code == 0x46 && w.blocks[0].size() >= data.size())
    w.skip = "the pair packer does not make this input smaller: unpacking it would time a copy";
  return w;
}

// A workload's name ("demo", "demo_<code>", "<label>_<code>"), its input ("demo", "text", "binary") and code (0:
// the demo's entries of every code).
struct Key {
  std::string name, label;
  int code;
};

// Each workload made when its first benchmark runs, once however often they are repeated.
const Workload& workload(const Key& key) {
  static std::map<std::string, Workload> cache;
  auto it = cache.find(key.name);
  if (it == cache.end())
    it = cache.emplace(key.name, key.label == "demo" ? demo(key.code)
                                                     : systemworkload(key.label, static_cast<uint8_t>(key.code)))
             .first;
  return it->second;
}

// ---- the runs ------------------------------------------------------------------------------------------------------

// Every input unpacked, one after the other, by `unpackone(block, out)` (false on a failure); the packed bytes
// are recorded under `name`.
template <typename Unpack>
void Run(benchmark::State& state, const std::string& name, const Inputs& data, const Inputs& blocks,
         Unpack unpackone) {
  if (data.empty()) {
    state.SkipWithError("no input");
    return;
  }
  Inputs out;
  for (const Bytes& b : data) out.emplace_back(b.size());
  for (auto _ : state) {
    for (size_t i = 0; i < blocks.size(); ++i)
      if (!unpackone(blocks[i], out[i])) state.SkipWithError("unpack failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  if (out != data) state.SkipWithError("unpacked bytes differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(totalsize(data)));
  benchversus::RecordSize(name, totalsize(blocks));
}

void Ours(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  if (!w->skip.empty()) {
    state.SkipWithError(w->skip.c_str());
    return;
  }
  Run(state, name, w->data, w->blocks, [](const Bytes& block, Bytes& out) {
    return decompressn(block.data(), block.size(), out.data(), out.size()) == out.size();
  });
}

// The copy limit: the same outputs written by memcpy from a copy of each.
void Copy(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Run(state, name, w->data, w->data, [](const Bytes& from, Bytes& out) {
    std::memcpy(out.data(), from.data(), out.size());
    return true;
  });
}

#if TEEBOX_HAVE_PEERS
void Zstd(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Inputs blocks;
  for (const Bytes& d : w->data) {
    Bytes block(ZSTD_compressBound(d.size()));
    block.resize(ZSTD_compress(block.data(), block.size(), d.data(), d.size(), 3));
    blocks.push_back(std::move(block));
  }
  ZSTD_DCtx* context = ZSTD_createDCtx();
  Run(state, name, w->data, blocks, [context](const Bytes& block, Bytes& out) {
    return ZSTD_decompressDCtx(context, out.data(), out.size(), block.data(), block.size()) == out.size();
  });
  ZSTD_freeDCtx(context);
}

// zstd's frames of Huffman-coded literals only: every block one run of literals and no match, so that its
// decoder does what a Huffman pack code does, with its own entropy coder.
void ZstdLiterals(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Inputs blocks;
  ZSTD_CCtx* packer = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(packer, ZSTD_c_blockDelimiters, ZSTD_sf_explicitBlockDelimiters);
  for (const Bytes& d : w->data) {
    std::vector<ZSTD_Sequence> sequences;
    for (size_t at = 0; at < d.size(); at += ZSTD_BLOCKSIZE_MAX)
      sequences.push_back({0, static_cast<unsigned>(std::min<size_t>(ZSTD_BLOCKSIZE_MAX, d.size() - at)), 0, 0});
    Bytes block(ZSTD_compressBound(d.size()));
    const size_t n = ZSTD_compressSequences(packer, block.data(), block.size(), sequences.data(), sequences.size(),
                                            d.data(), d.size());
    if (ZSTD_isError(n)) {
      state.SkipWithError(ZSTD_getErrorName(n));
      ZSTD_freeCCtx(packer);
      return;
    }
    block.resize(n);
    blocks.push_back(std::move(block));
  }
  ZSTD_freeCCtx(packer);
  ZSTD_DCtx* context = ZSTD_createDCtx();
  Run(state, name, w->data, blocks, [context](const Bytes& block, Bytes& out) {
    return ZSTD_decompressDCtx(context, out.data(), out.size(), block.data(), block.size()) == out.size();
  });
  ZSTD_freeDCtx(context);
}

// lz4 at its default level, or packed by its high-compression packer at level `hc` (fewer, longer tokens: its
// blocks unpack faster still).
void Lz4(benchmark::State& state, const std::string& name, Key k, int hc) {
  const Workload* w = &workload(k);
  Inputs blocks;
  for (const Bytes& d : w->data) {
    Bytes block(static_cast<size_t>(LZ4_compressBound(static_cast<int>(d.size()))));
    const auto* from = reinterpret_cast<const char*>(d.data());
    auto* to = reinterpret_cast<char*>(block.data());
    const int n = static_cast<int>(d.size()), room = static_cast<int>(block.size());
    block.resize(static_cast<size_t>(hc ? LZ4_compress_HC(from, to, n, room, hc) : LZ4_compress_default(from, to, n, room)));
    blocks.push_back(std::move(block));
  }
  Run(state, name, w->data, blocks, [](const Bytes& block, Bytes& out) {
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
void Libdeflate(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Inputs blocks;
  libdeflate_compressor* packer = libdeflate_alloc_compressor(6);
  for (const Bytes& d : w->data) {
    Bytes block(libdeflate_deflate_compress_bound(packer, d.size()));
    block.resize(libdeflate_deflate_compress(packer, d.data(), d.size(), block.data(), block.size()));
    blocks.push_back(std::move(block));
  }
  libdeflate_free_compressor(packer);
  RunLibdeflate(state, name, w->data, blocks);
}
#endif

#if TEEBOX_HAVE_ZLIB
void Inflate(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Inputs blocks;
  for (const Bytes& d : w->data) {
    uLongf packedsize = compressBound(static_cast<uLong>(d.size()));
    Bytes block(packedsize);
    compress2(block.data(), &packedsize, d.data(), static_cast<uLong>(d.size()), 6);
    block.resize(packedsize);
    blocks.push_back(std::move(block));
  }
  Run(state, name, w->data, blocks, [](const Bytes& block, Bytes& out) {
    uLongf n = static_cast<uLongf>(out.size());
    return uncompress(out.data(), &n, block.data(), static_cast<uLong>(block.size())) == Z_OK && n == out.size();
  });
}
#endif

#if TEEBOX_HAVE_LIBDEFLATE && TEEBOX_HAVE_ZLIB
// Literal-only raw deflate (zlib's Huffman-only strategy) unpacked by libdeflate: a Huffman code without matches,
// one symbol a look-up, as the Huffman pack codes are.
void LibdeflateHuffmanOnly(benchmark::State& state, const std::string& name, Key k) {
  const Workload* w = &workload(k);
  Inputs blocks;
  for (const Bytes& d : w->data) {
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
  RunLibdeflate(state, name, w->data, blocks);
}
#endif

// A workload's rows: ours, the copy limit and every installed peer, on the same data.
template <typename F, typename... Args>
void Register(const std::string& name, F f, Args... args) {
  benchmark::RegisterBenchmark(name.c_str(), f, name, args...);
}

void RegisterWorkload(const std::string& at, const Key& w, bool huffman) {
  Register(at + "ours", Ours, w);
  Register(at + "memcpy", Copy, w);
#if TEEBOX_HAVE_PEERS
  Register(at + "zstd3", Zstd, w);
  Register(at + "lz4", Lz4, w, 0);
  Register(at + "lz4hc9", Lz4, w, 9);
  if (huffman) Register(at + "zstd_literals", ZstdLiterals, w);
#endif
#if TEEBOX_HAVE_LIBDEFLATE
  Register(at + "libdeflate6", Libdeflate, w);
#endif
#if TEEBOX_HAVE_ZLIB
  Register(at + "zlib6", Inflate, w);
#endif
#if TEEBOX_HAVE_LIBDEFLATE && TEEBOX_HAVE_ZLIB
  if (huffman) Register(at + "libdeflate_huff", LibdeflateHuffmanOnly, w);
#endif
}

const bool kVersus = [] {
  const std::pair<const char*, int> codes[] = {
      {"lz", 0x10}, {"huffman0x30", 0x30}, {"huffman0x32", 0x32}, {"huffman0x34", 0x34}, {"pair", 0x46}};
  RegisterWorkload("unpack_demo/", {"demo", "demo", 0}, false);
  for (const auto& [codename, code] : codes) {
    const std::string name = std::string("demo_") + codename;
    RegisterWorkload("unpack_" + name + "/", {name, "demo", code}, code >= 0x30 && code <= 0x34);
  }
#ifdef NDEBUG  // packing megabytes takes minutes in the sanitized build, whose smoke run only checks the program
  for (const char* label : {"text", "binary"})
    for (const auto& [codename, code] : codes) {
      const std::string name = std::string(label) + "_" + codename;
      RegisterWorkload("unpack_" + name + "/", {name, label, code}, code >= 0x30 && code <= 0x34);
    }
#endif
  return true;
}();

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

}  // namespace

int main(int argc, char** argv) { return benchversus::Main(argc, argv); }
