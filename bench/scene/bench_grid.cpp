// Like for like: a 64 x 64 and a 128 x 128 grid of textured, Gouraud-shaded quads (heights 0.08 sin 7x cos 5z,
// a 256 x 256 texture repeated 8 times, bilinear, depth test) at 640 x 480, drawn by the Direct3D stand-in's
// rasteriser (what drvd3d's quad meshes are drawn with), by drvd3d itself (one quad mesh a frame through the
// loaded module: its batching, the device and the rasteriser; the frame's clear clears colour too) and by Mesa's
// llvmpipe through OSMesa on one thread (LP_NUM_THREADS=0). All get the same screen vertices. Quads a second =
// items_per_second; run them interleaved (--benchmark_repetitions, --benchmark_enable_random_interleaving) to
// compare under the same load.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "holeview.h"
#include "scene/softscene.h"
#include "platformlib/gfx/vortel.h"
#include "winapi/d3d/raster.h"

#ifdef BENCH_OSMESA
#include <GL/gl.h>
#include <GL/osmesa.h>
#endif

namespace {

constexpr int kWidth = 640, kHeight = 480;

struct GridVertex {
  float x, y, z, rhw, u, v;
  uint32_t colour;
};

// The grid in view: x and z over [-1, 1], seen from above and behind, projected to the screen.
std::vector<GridVertex> MakeGrid(int n) {
  std::vector<GridVertex> out;
  out.reserve(static_cast<size_t>(n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const float gx = -1.0f + 2.0f * i / n, gz = -1.0f + 2.0f * j / n;
      const float h = 0.08f * std::sin(7.0f * gx) * std::cos(5.0f * gz);
      // Camera at (0, 1.2, -2.6) looking down 25 degrees.
      const float cx = gx, cy = h - 1.2f, cz = gz + 2.6f;
      const float c = std::cos(0.436f), s = std::sin(0.436f);
      const float vy = cy * c + cz * s, vz = -cy * s + cz * c;
      const float w = vz;
      const float px = kWidth / 2 + cx / w * 420.0f, py = kHeight / 2 - vy / w * 420.0f;
      const uint32_t shade = static_cast<uint32_t>(160 + 90 * (0.5f + 0.5f * std::sin(3.0f * gx + 2.0f * gz)));
      out.push_back({px, py, (w - 1.0f) / 4.0f, 1.0f / w, 8.0f * i / n, 8.0f * j / n,
                     0xFF000000u | shade << 16 | shade << 8 | shade});
    }
  return out;
}

std::vector<uint32_t> MakeTexture() {
  std::vector<uint32_t> t(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      t[static_cast<size_t>(y) * 256 + x] =
          0xFF000000u | static_cast<uint32_t>((x ^ y) & 0xFF) << 16 | static_cast<uint32_t>(x) << 8 |
          static_cast<uint32_t>(y);
  return t;
}

void D3DGrid(benchmark::State& state) {
  using namespace winapi::d3d;
  const int n = static_cast<int>(state.range(0));
  const auto grid = MakeGrid(n);
  std::vector<uint16_t> colour(kWidth * kHeight), depth(kWidth * kHeight);
  RasterTarget target{reinterpret_cast<uint8_t*>(colour.data()), kWidth * 2, kWidth, kHeight, TargetFormat::Rgb565};
  RasterDepth z{reinterpret_cast<uint8_t*>(depth.data()), kWidth * 2, 16};
  TextureImage texture{256, 256, false, MakeTexture()};
  RasterState s;
  s.texture = &texture;
  s.bilinear = true;
  s.wrap = true;
  s.cull = D3DCULL_NONE;
  s.zFunc = D3DCMP_LESSEQUAL;
  auto tl = [&](int i, int j) {
    const GridVertex& g = grid[static_cast<size_t>(j) * (n + 1) + i];
    return D3DTLVERTEX{g.x, g.y, g.z, g.rhw, g.colour, 0xFF000000u, g.u, g.v};
  };
  for (auto _ : state) {
    std::fill(depth.begin(), depth.end(), 0xFFFF);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const D3DTLVERTEX a = tl(i, j), b = tl(i + 1, j), c = tl(i + 1, j + 1), d = tl(i, j + 1);
        DrawTriangle(target, z, s, a, b, c);
        DrawTriangle(target, z, s, a, c, d);
      }
    benchmark::DoNotOptimize(colour.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(D3DGrid)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void ModuleGrid(benchmark::State& state) {
  std::string error;
  if (!holeview::OpenDirect3D(kWidth, kHeight, 0, error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const int n = static_cast<int>(state.range(0));
  const auto grid = MakeGrid(n);
  std::vector<VortelVertex> vertices;
  for (const GridVertex& g : grid) vertices.push_back({g.x, g.y, g.z, g.rhw, g.colour, 0xFF000000u, g.u, g.v});
  std::vector<uint32_t> indices;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const uint32_t a = static_cast<uint32_t>(j * (n + 1) + i), row = static_cast<uint32_t>(n) + 1;
      indices.insert(indices.end(), {a, a + 1, a + row + 1, a + row});
    }
  std::vector<uint16_t> texels;
  for (uint32_t t : MakeTexture())
    texels.push_back(static_cast<uint16_t>(((t >> 19) & 31) << 11 | ((t >> 10) & 63) << 5 | ((t >> 3) & 31)));
  const intptr_t texture = vortellive.talloc(256, 256, 4, 0, 0);  // 5-6-5
  if (!texture || !vortellive.tupdate(texture, texels.data(), nullptr)) {
    state.SkipWithError("no module texture");
    holeview::CloseDirect3D();
    return;
  }
  for (auto _ : state) {
    // A frame's states, as the hole's frame sends them after its clear.
    vortellive.clearwindow();
    for (const auto& [which, value] : {std::pair{7, 1}, {13, 1}, {4, 1}, {2, 0}, {6, 1}}) vortellive.setstate(which, value);
    vortellive.settexture(texture);
    vortellive.drawquadmesh(n * n, vertices.data(), indices.data());
    vortellive.flushwindow();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
  holeview::CloseDirect3D();
}
BENCHMARK(ModuleGrid)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

#ifdef BENCH_OSMESA
// A square texture of `side` (ARGB texels), modulated by the vertex colours, with a less-or-equal depth test, and a
// projection that takes screen pixels as they are; bilinear and repeating, or point sampled.
GLuint SetUpTexturedDepthTest(int width, int height, const uint32_t* texels, int side, bool bilinear) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, side, side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  const GLint filter = bilinear ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glShadeModel(GL_SMOOTH);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, width, height, 0, 0, -1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  return texture;
}

// Positions (x, y, z), texture coordinates of `coordSize` and RGBA colours as the arrays glDrawElements reads.
void BindVertexArrays(const float* positions, int coordSize, const float* coords, const uint8_t* colours) {
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glTexCoordPointer(coordSize, GL_FLOAT, 0, coords);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
}

void LlvmpipeGrid(benchmark::State& state) {
  setenv("LP_NUM_THREADS", "0", 1);
  setenv("GALLIUM_DRIVER", "llvmpipe", 1);
  const int n = static_cast<int>(state.range(0));
  const auto grid = MakeGrid(n);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
  std::vector<uint16_t> buffer(kWidth * kHeight);
  if (!context || !OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  const auto texels = MakeTexture();
  const GLuint texture = SetUpTexturedDepthTest(kWidth, kHeight, texels.data(), 256, true);
  // The same screen vertices; texture coordinates carry 1/w for perspective-correct mapping.
  std::vector<float> positions, coords;
  std::vector<uint8_t> colours;
  std::vector<GLuint> indices;
  for (const GridVertex& g : grid) {
    positions.insert(positions.end(), {g.x, g.y, g.z});
    coords.insert(coords.end(), {g.u * g.rhw, g.v * g.rhw, 0.0f, g.rhw});
    colours.insert(colours.end(), {static_cast<uint8_t>(g.colour >> 16), static_cast<uint8_t>(g.colour >> 8),
                                   static_cast<uint8_t>(g.colour), 255});
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const GLuint a = static_cast<GLuint>(j * (n + 1) + i);
      indices.insert(indices.end(), {a, a + 1, a + static_cast<GLuint>(n) + 2, a, a + static_cast<GLuint>(n) + 2,
                                     a + static_cast<GLuint>(n) + 1});
    }
  BindVertexArrays(positions.data(), 4, coords.data(), colours.data());
  for (auto _ : state) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, indices.data());
    glFinish();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
  glDeleteTextures(1, &texture);
  OSMesaDestroyContext(context);
}
BENCHMARK(LlvmpipeGrid)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
#endif

// ---- the hole scene against llvmpipe ------------------------------------------------------------------------------
// Hole 2 of the demo course from the tee drawn by the software path (640 x 480 and 800 x 600): the whole frame, sky,
// terrain, objects and its depth values. Against it llvmpipe draws the same terrain quads (the corners of every cell
// command of that frame) as textured, depth-tested quads on one thread: a 64 x 64 texture each, no sky, no objects.
// Quads a second = items_per_second; the ratio of the two is the measure (docs/scene.md).

bool LoadHoleOnce() {
  static const bool loaded = [] {
    const std::string folder = (std::filesystem::temp_directory_path() / "teebox_bench_grid_hole").string();
    std::string error;
    const bool ok = holeview::LoadDemoHole(folder, 2, error);
    if (!ok) std::fprintf(stderr, "bench_grid: %s\n", error.c_str());
    return ok;
  }();
  return loaded;
}

// Hole 2 from the tee at the benchmark's width (640 x 480 or 800 x 600), drawn once in software, with the terrain
// quads of that frame.
struct TeeFrame {
  explicit TeeFrame(int64_t w) : width(static_cast<int32_t>(w)), height(width == 800 ? 600 : 480) {
    holeview::SetUpView(view, width, height, 0);
    holeview::DrawSoftware(view, picture);
    LastSoftwareTerrainQuads(quads);
  }
  int32_t width, height;
  TGolfView view;
  holeview::Picture picture;
  std::vector<ScreenPoint16> quads;
};

void SoftwareHoleScene(benchmark::State& state) {
  if (!LoadHoleOnce()) return state.SkipWithError("no demo hole");
  TeeFrame frame(state.range(0));
  for (auto _ : state) {
    holeview::DrawSoftware(frame.view, frame.picture);
    benchmark::DoNotOptimize(frame.picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.quads.size() / 4));
  state.counters["quads"] = static_cast<double>(frame.quads.size() / 4);
}
BENCHMARK(SoftwareHoleScene)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

#ifdef BENCH_OSMESA
// The software frame's terrain quads as llvmpipe draws them on one thread: each cell a 64 x 64 point-sampled
// texture, far quads first and each a little nearer than the one before, so every quad passes the depth test as the
// software path's painter's order draws it.
class LlvmpipeQuads {
 public:
  LlvmpipeQuads(int32_t width, int32_t height, const std::vector<ScreenPoint16>& quads)
      : count_(quads.size() / 4), buffer_(static_cast<size_t>(width) * height) {
    setenv("LP_NUM_THREADS", "0", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    context_ = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    if (!context_ || !OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_SHORT_5_6_5, width, height)) return;
    std::vector<uint32_t> texels(64 * 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        texels[static_cast<size_t>(y) * 64 + x] = 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 |
                                                   static_cast<uint32_t>(y * 4) << 8 |
                                                   static_cast<uint32_t>((x ^ y) * 4);
    texture_ = SetUpTexturedDepthTest(width, height, texels.data(), 64, false);
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (size_t q = 0; q < count_; ++q) {
      const float z = 1.0f - static_cast<float>(q) / static_cast<float>(count_ + 1);
      for (int k = 0; k < 4; ++k) {
        const ScreenPoint16& p = quads[q * 4 + static_cast<size_t>(k)];
        positions_.insert(positions_.end(), {static_cast<float>(p.x), static_cast<float>(p.y), z});
        coords_.insert(coords_.end(), {uv[k][0], uv[k][1]});
        colours_.insert(colours_.end(), {200, 200, 200, 255});
      }
      const GLuint a = static_cast<GLuint>(q * 4);
      indices_.insert(indices_.end(), {a, a + 1, a + 2, a + 1, a + 2, a + 3});
    }
    BindVertexArrays(positions_.data(), 2, coords_.data(), colours_.data());
    ready_ = true;
  }
  ~LlvmpipeQuads() {
    if (texture_) glDeleteTextures(1, &texture_);
    if (context_) OSMesaDestroyContext(context_);
  }
  LlvmpipeQuads(const LlvmpipeQuads&) = delete;
  LlvmpipeQuads& operator=(const LlvmpipeQuads&) = delete;
  bool ready() const { return ready_; }
  size_t count() const { return count_; }
  void Draw() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_INT, indices_.data());
    glFinish();
    benchmark::DoNotOptimize(buffer_.data());
  }

 private:
  size_t count_;
  std::vector<uint16_t> buffer_;
  OSMesaContext context_ = nullptr;
  GLuint texture_ = 0;
  bool ready_ = false;
  std::vector<float> positions_, coords_;
  std::vector<uint8_t> colours_;
  std::vector<GLuint> indices_;
};

void LlvmpipeHoleQuads(benchmark::State& state) {
  if (!LoadHoleOnce()) return state.SkipWithError("no demo hole");
  TeeFrame frame(state.range(0));
  LlvmpipeQuads peer(frame.width, frame.height, frame.quads);
  if (!peer.ready()) return state.SkipWithError("no OSMesa context");
  for (auto _ : state) peer.Draw();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(peer.count()));
  state.counters["quads"] = static_cast<double>(peer.count());
}
BENCHMARK(LlvmpipeHoleQuads)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

// The two in one run, in alternating rounds of five frames each, so both see the same load: `ratio` is the software
// frame's quads a second over llvmpipe's (at least 1.0 wanted). Run it on one core (taskset -c N).
void SoftwareHoleAgainstLlvmpipe(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  if (!LoadHoleOnce()) return state.SkipWithError("no demo hole");
  TeeFrame frame(state.range(0));
  LlvmpipeQuads peer(frame.width, frame.height, frame.quads);
  if (!peer.ready()) return state.SkipWithError("no OSMesa context");
  constexpr int kRound = 5;
  double softwareMs = 0, peerMs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kRound; ++i) {
      holeview::DrawSoftware(frame.view, frame.picture);
      benchmark::DoNotOptimize(frame.picture.pixels.data());
    }
    const auto t1 = Clock::now();
    for (int i = 0; i < kRound; ++i) peer.Draw();
    const auto t2 = Clock::now();
    softwareMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    peerMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations()) * kRound;
  state.counters["quads"] = static_cast<double>(peer.count());
  state.counters["software_ms"] = softwareMs / frames;
  state.counters["llvmpipe_ms"] = peerMs / frames;
  state.counters["ratio"] = softwareMs > 0 ? peerMs / softwareMs : 0;
}
BENCHMARK(SoftwareHoleAgainstLlvmpipe)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
