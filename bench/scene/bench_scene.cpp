// The hole scene's frame rate: hole 2 of the demo course drawn by the software path and through the Direct3D module
// (drvd3d, read back from its back buffer) from the three cameras at 640 x 480 and 800 x 600 (one core). Frames a
// second = items_per_second. With animations: the golfer's swing and the flag's cloth over the software frame, a
// frame time each picture, and the same through the Direct3D module; the list's idle pass (nothing due); and the
// .mad player showing 640 x 480 frames on a clock that never runs late (frames a second of decoding and showing,
// none dropped). During a shot: the software frame with the picture-in-picture camera's inset drawn over it, the
// Direct3D frame from the full-screen ball camera, and one step of a shot's mount list; the inset's cost against the
// full frame, paired (software and Direct3D). The lake through the module,
// reflected in software (no fog) or by the module's mirror (fog).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/services.h"
#include "holeview.h"
#include "movieenc.h"
#include "scene/animlist.h"
#include "scene/cammount.h"
#include "scene/swtri.h"
#include "scene/holedraw.h"
#include "platformlib/gfx/vortel.h"
#include "scene/holedraw3d.h"
#include "scene/screendraw.h"
#include "platformlib/shapes/shapes.h"
#include "scene/softscene.h"
#include "scene/texcache.h"
#include "scene/golferanim.h"
#include "scene/movieplayer.h"
#include "scene/shotanim.h"
#include "smoke.h"

namespace {

bool LoadOnce() {
  static const bool loaded = [] {
    const std::string folder = (std::filesystem::temp_directory_path() / "teebox_bench_scene_anim").string();
    std::string error;
    const bool ok = holeview::LoadDemoHole(folder, 2, error);
    if (!ok) std::fprintf(stderr, "bench_scene: %s\n", error.c_str());
    return ok;
  }();
  return loaded;
}

void SoftwareHole(benchmark::State& state) {
  if (!LoadOnce()) {
    state.SkipWithError("no demo hole");
    return;
  }
  const int32_t width = static_cast<int32_t>(state.range(0));
  const int camera = static_cast<int>(state.range(1));
  TGolfView view;
  holeview::SetUpView(view, width, width == 800 ? 600 : 480, camera);
  holeview::Picture picture;
  HoleDrawStats stats{};
  for (auto _ : state) {
    stats = holeview::DrawSoftware(view, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["quads"] = stats.quads;
  state.counters["objects"] = stats.objects;
}
BENCHMARK(SoftwareHole)->ArgsProduct({{640, 800}, {0, 1, 2}})->ArgNames({"width", "camera"})->Unit(benchmark::kMillisecond);

// The demo hole loaded and the Direct3D module opened at the state's width (640 x 480 or 800 x 600); false (the
// benchmark skipped) otherwise.
bool OpenHoleDirect3D(benchmark::State& state, int32_t width) {
  if (!LoadOnce()) {
    state.SkipWithError("no demo hole");
    return false;
  }
  std::string error;
  if (!holeview::OpenDirect3D(width, width == 800 ? 600 : 480, 0, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  return true;
}

// Frames through the open module from one of holeview's cameras; the module is closed after. The last frame's
// figures.
HardwareFrameStats Direct3DFrames(benchmark::State& state, int32_t width, int32_t height, int camera) {
  TGolfView view;
  holeview::SetUpView(view, width, height, camera);
  holeview::Picture picture;
  HardwareFrameStats stats{};
  for (auto _ : state) {
    stats = holeview::DrawDirect3D(view, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  holeview::CloseDirect3D();
  state.SetItemsProcessed(state.iterations());
  return stats;
}

void Direct3DHole(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  const int camera = static_cast<int>(state.range(1));
  if (!OpenHoleDirect3D(state, width)) return;
  const HardwareFrameStats stats = Direct3DFrames(state, width, height, camera);
  state.counters["quads"] = stats.batchedQuads + stats.loneQuads;
  state.counters["sprites"] = stats.sprites;
  state.counters["flushes"] = stats.flushes;
  state.counters["tiles"] = stats.drawnTiles;
  state.counters["composed"] = stats.composedTiles;
  state.counters["stored"] = stats.storedTiles;  // kept composed in memory beyond the pools
}
BENCHMARK(Direct3DHole)->ArgsProduct({{640, 800}, {0, 1, 2}})->ArgNames({"width", "camera"})->Unit(benchmark::kMillisecond);

// What the pin's waving cloth asks of a redraw where the frame drew the pole, the depth values read back and marked
// (depth:1), against a whole live frame of the hole through the open module read back (depth:0).
void Direct3DHoleDepthRead(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  if (!OpenHoleDirect3D(state, width)) return;
  TGolfView view;
  holeview::SetUpView(view, width, height, 0);
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * height), depth(pixels.size());
  HardwareReadBack to;
  to.left = view.viewLeft, to.top = view.viewTop, to.width = width, to.height = height;
  to.pixels = pixels.data(), to.depth = depth.data();
  to.depthAlways = true, to.live = true;
  HardwareFrameStats stats = DrawHoleHardwarePicture(view, &view.focusPoint, to);
  // The frame alone (the hole's water reads the depth values anyway), or only the depth values' read and marking.
  const bool readOnly = state.range(1) != 0;
  for (auto _ : state) {
    if (readOnly && vortellive.window(3) == 1) {
      ReadScreenRect(0, 0, width, height, depth.data(), 1);
      MarkLiveDepth(depth.data(), depth.size());
      vortellive.window(2);
    } else if (!readOnly) {
      stats = DrawHoleHardwarePicture(view, &view.focusPoint, to);
    }
    benchmark::DoNotOptimize(depth.data());
  }
  holeview::CloseDirect3D();
  state.counters["depthRead"] = stats.depthRead;
}
BENCHMARK(Direct3DHoleDepthRead)->ArgsProduct({{640, 800}, {0, 1}})->ArgNames({"width", "depth"})->Unit(benchmark::kMillisecond);

// The lake through the Direct3D module (hole 2 across its water, loaded as for the hardware display so the water has
// its level): without fog still water in its own texture, marked by its depth and reflected over the picture read
// back (hole 2), or the water in the key colour (hole 7), with fog 2 the module's own mirror of the sky below the water
// line. Hole 7's pond lies above low land: the water pass draws each frame twice. Hole 2 is loaded again as before at
// the end.
void Direct3DLake(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  const int fog = static_cast<int>(state.range(1)), hole = static_cast<int>(state.range(2));
  if (!LoadOnce()) return state.SkipWithError("no demo hole");
  const std::string folder = (std::filesystem::temp_directory_path() / "teebox_bench_scene_anim").string();
  std::string error;
  auto load = [&](int hardware) {
    Facts().hardwareDisplay = hardware;
    const bool ok = holeview::LoadDemoHole(folder, hardware ? hole : 2, error);
    Facts().hardwareDisplay = 0;
    return ok;
  };
  if (!load(1) || !holeview::OpenDirect3D(width, height, fog, error)) {
    load(0);
    return state.SkipWithError(error.c_str());
  }
  const HardwareFrameStats stats = Direct3DFrames(state, width, height, holeview::CameraByName("lake"));
  load(0);
  state.counters["keyed"] = stats.waterMarkers;  // water in the key colour, reflected in software
  state.counters["still"] = stats.stillWaterCells;  // water in its own texture, marked by its depth
  state.counters["mirrored"] = stats.mirroredSkyQuads;
  state.counters["pass"] = stats.waterPass;
}
BENCHMARK(Direct3DLake)
    ->ArgsProduct({{640, 800}, {0, 2}, {2, 7}})
    ->ArgNames({"width", "fog", "hole"})
    ->Unit(benchmark::kMillisecond);

// The golfer at the camera's focus point and the flag at the pin, drawing into `picture`.
struct Animated {
  TGolferAnimation golfer;
  TFlagAnimation flag;
  bool Start(TGolfView& view, holeview::Picture& picture) {
    LoadSceneMovies("\\DATA");
    SceneMovies& m = Movies();
    if (m.swing[0].frameCount <= 0) return false;
    RemoveAllAnimations();
    CurrentMainView = &view;
    Point(picture);
    if (golfer.PlaceSwing(&m.swing[0], &view, view.focusPoint, m.table[0].impact, 0, m.table[0].figureHeight) != 0)
      return false;
    TShapeMovie* flags[7];
    for (int i = 0; i < 7; ++i) flags[i] = &m.flags[i];
    const Vector3 pin{view.focusPoint.x + 3.0f, view.focusPoint.y + 25.0f, view.focusPoint.z + 2.3f};
    flag.SetWind(flags, &view, pin, 0x2000, 1);
    AddAnimation(1, &golfer, 0, 0, 0);
    AddAnimation(2, &flag, 0, 0, 0);
    return true;
  }
  // The hole drawn once from the tee at `width`, the animations started over it; false (the run skipped) without.
  bool StartOverHole(benchmark::State& state, int32_t width, TGolfView& view, holeview::Picture& picture) {
    if (!LoadOnce()) {
      state.SkipWithError("no demo hole");
      return false;
    }
    holeview::SetUpView(view, width, width == 800 ? 600 : 480, 0);
    holeview::DrawSoftware(view, picture);
    if (!Start(view, picture)) {
      state.SkipWithError("no swing movie");
      return false;
    }
    return true;
  }
  static void Point(holeview::Picture& picture) {
    AnimSurfaces() = AnimationSurfaces{{picture.pixels.data(), picture.width, picture.height, picture.width},
                                       {picture.background.data(), picture.width, picture.height, picture.width},
                                       picture.depth.data()};
  }
  ~Animated() {
    RemoveAllAnimations();
    AnimSurfaces() = AnimationSurfaces{};
  }
};

void SoftwareHoleAnimated(benchmark::State& state) {
  TGolfView view;
  holeview::Picture picture;
  Animated a;
  if (!a.StartOverHole(state, static_cast<int32_t>(state.range(0)), view, picture)) return;
  uint32_t now = 1000;
  int64_t drawn = 0;
  for (auto _ : state) {
    holeview::DrawSoftware(view, picture);
    Animated::Point(picture);
    AnimationList().lastUpdateTime = 0;
    a.golfer.drawn = a.flag.drawn = 0;  // the picture is new: nothing to erase
    UpdateAnimationList(now += 40);
    drawn += a.golfer.drawn + a.flag.drawn;
    if (a.golfer.IsFinished()) a.golfer.frameCounter = 1;
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["sprites"] = static_cast<double>(drawn) / static_cast<double>(state.iterations());
}
BENCHMARK(SoftwareHoleAnimated)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

// The same through the Direct3D module: the list in scene mode, the golfer's and the flag's pictures drawn with the
// hole each frame as sprites, depth-tested by the card.
void Direct3DHoleAnimated(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  if (!OpenHoleDirect3D(state, width)) return;
  TGolfView view;
  holeview::SetUpView(view, width, height, 0);
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  {
    Animated a;
    if (!a.Start(view, picture)) {
      state.SkipWithError("no swing movie");
    } else {
      AnimationList().SetSceneMode(1);
      PresentSceneAnimations = [] {};  // each frame below draws the scene
      uint32_t now = 1000;
      int64_t sprites = 0;
      for (auto _ : state) {
        UpdateAnimationList(now += 40);
        const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
        sprites += stats.animationSprites;
        if (a.golfer.IsFinished()) a.golfer.frameCounter = 1;
        benchmark::DoNotOptimize(picture.pixels.data());
      }
      state.SetItemsProcessed(state.iterations());
      state.counters["sprites"] = static_cast<double>(sprites) / static_cast<double>(state.iterations());
    }
    AnimationList().SetSceneMode(0);
    PresentSceneAnimations = nullptr;
  }
  holeview::CloseDirect3D();
}
BENCHMARK(Direct3DHoleAnimated)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

void IdleAnimationPass(benchmark::State& state) {
  TGolfView view;
  holeview::Picture picture;
  Animated a;
  if (!a.StartOverHole(state, 640, view, picture)) return;
  UpdateAnimationList(1000);  // the first pass draws; the next ones find nothing due
  for (auto _ : state) benchmark::DoNotOptimize(UpdateAnimationList(1001));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IdleAnimationPass)->Unit(benchmark::kNanosecond);

void MoviePlayer640(benchmark::State& state) {
  // Encoding the movie is most of the build's smoke run: there a few frames (a key frame and changes) do.
  constexpr int kWidth = 640, kHeight = 480;
  const int kFrames = benchsmoke::SmokeRun() ? 4 : 30;
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(f) * 13) >> 4);
    frames.push_back(std::move(rgb));
  }
  const std::vector<uint8_t> movie = movietools::encodemovie(frames, kWidth, kHeight, 2, 1500);
  std::vector<PixelPair> screen(static_cast<size_t>(kWidth / 2) * kHeight);
  MoviePlayStats stats;
  int64_t shown = 0, dropped = 0;
  for (auto _ : state) {
    size_t at = 0;
    MadChunkReader reader([&](uint8_t* to, size_t count) {
      const size_t n = std::min(count, movie.size() - at);
      std::memcpy(to, movie.data() + at, n);
      at += n;
      return n;
    });
    // The clock moves only by the player's waits: every frame is on time, so all are decoded and shown.
    uint32_t clock = 0;
    MovieOutput out;
    out.show = [&](const PixelPair* frame, int32_t, int32_t, int32_t, int32_t) {
      std::memcpy(screen.data(), frame, screen.size() * sizeof(PixelPair));
    };
    out.clock = [&] { return clock; };
    out.wait = [&](uint32_t ms) { clock += ms; };
    out.abort = [] { return false; };
    if (RunMadPlayer(reader, 0, 0, out, &stats) != 0) state.SkipWithError("movie refused");
    shown += stats.shown;
    dropped += stats.skipped + stats.droppedDroppable + stats.droppedOther;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
  state.counters["dropped"] = static_cast<double>(dropped);
}
BENCHMARK(MoviePlayer640)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A shot of hole 2 from its tee view's focus 150 yards down the view, 30 high at the apex.
void SetUpShot(const TGolfView& tee) {
  CameraShot& shot = CurrentCameraShot();
  shot = CameraShot{};
  shot.rest = tee.focusPoint;
  shot.final = {tee.focusPoint.x - 150.0f * tee.backS, tee.focusPoint.y - 150.0f * tee.backC, tee.focusPoint.z};
  shot.aim = shot.goal = shot.final;
  for (int n = 0; n <= 100; ++n) {
    const float f = n / 100.0f;
    shot.frames.push_back({shot.rest.x + (shot.final.x - shot.rest.x) * f, shot.rest.y + (shot.final.y - shot.rest.y) * f,
                           shot.rest.z + 120.0f * f * (1 - f)});
  }
  shot.ball = shot.rest;
  shot.launchSpeed = 70.0f;
}

// The shot half way through its flight, and the picture-in-picture ball camera's view of it.
void SetUpInsetShot(TGolfView& view, TGolfView& pip, int32_t width, int32_t height, bool hardware) {
  holeview::SetUpView(view, width, height, 0);
  SetUpShot(view);
  CameraShot& shot = CurrentCameraShot();
  shot.screenWidth = width, shot.screenHeight = height;
  shot.hardware = hardware;
  shot.fraction = 0.5f;
  shot.ball = shot.frames[50];
  pip = view;
  TBallMount mount;
  mount.SetKind(kPipBallCam);
  mount.Begin(&pip);
  mount.Update(&pip, 0.5f);
}

void SoftwareHoleWithPip(benchmark::State& state) {
  if (!LoadOnce()) {
    state.SkipWithError("no demo hole");
    return;
  }
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  TGolfView view, pip;
  SetUpInsetShot(view, pip, width, height, false);
  holeview::Picture picture;
  for (auto _ : state) {
    holeview::DrawSoftware(view, picture);
    const Surface16 inset{picture.pixels.data(), width, pip.viewLeft, pip.viewTop, pip.viewLeft + pip.viewWidth,
                          pip.viewTop + pip.viewHeight};
    const Surface16 depth{picture.depth.data(), width, inset.clipLeft, inset.clipTop, inset.clipRight, inset.clipBottom};
    DrawSoftwareView(pip, inset, &depth, 1, 0);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SoftwareHoleWithPip)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

// The inset's cost against a full frame, paired: each round draws the full frame and then the picture-in-picture
// camera's inset (40% of the screen a side, its own pass), timed apart, on the software path (arg 0) or through the
// Direct3D module (arg 1). "inset/full" is the inset's share of a full frame.
void InsetAgainstFullFrame(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  const bool hardware = state.range(1) != 0;
  if (hardware ? !OpenHoleDirect3D(state, width) : !LoadOnce()) {
    if (!hardware) state.SkipWithError("no demo hole");
    return;
  }
  TGolfView view, pip;
  SetUpInsetShot(view, pip, width, height, hardware);
  holeview::Picture picture;
  std::vector<uint16_t> inset(static_cast<size_t>(pip.viewWidth) * pip.viewHeight), insetDepth(inset.size());
  double full = 0.0, part = 0.0;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (hardware) holeview::DrawDirect3D(view, picture);
    else holeview::DrawSoftware(view, picture);
    const auto t1 = Clock::now();
    if (hardware) {
      HardwareReadBack to;
      to.left = pip.viewLeft, to.top = pip.viewTop, to.width = pip.viewWidth, to.height = pip.viewHeight;
      to.pixels = inset.data();
      DrawHoleHardwarePicture(pip, nullptr, to);
    } else {
      const Surface16 s{picture.pixels.data(), width, pip.viewLeft, pip.viewTop, pip.viewLeft + pip.viewWidth,
                        pip.viewTop + pip.viewHeight};
      const Surface16 depth{picture.depth.data(), width, s.clipLeft, s.clipTop, s.clipRight, s.clipBottom};
      DrawSoftwareView(pip, s, &depth, 1, 0);
    }
    const auto t2 = Clock::now();
    full += std::chrono::duration<double, std::milli>(t1 - t0).count();
    part += std::chrono::duration<double, std::milli>(t2 - t1).count();
    benchmark::DoNotOptimize(picture.pixels.data());
    benchmark::DoNotOptimize(inset.data());
  }
  if (hardware) holeview::CloseDirect3D();
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["full_ms"] = full / n;
  state.counters["inset_ms"] = part / n;
  state.counters["inset/full"] = full > 0.0 ? part / full : 0.0;
}
BENCHMARK(InsetAgainstFullFrame)
    ->ArgsProduct({{640, 800}, {0, 1}})
    ->ArgNames({"width", "d3d"})
    ->Unit(benchmark::kMillisecond);

// A golfer's scaled figure in a software frame over water, paired in each round (the order alternating): the frame
// itself; the figure as it was kept off the water's steps before (its rectangle copied before the draw and compared
// after, each changed pixel listed, then those still showing cleared of the water's mark); and as it is now (the
// draw, then its depth record writing its own depth where it was drawn). "figure_before/after" compares the two
// figures' costs, "frame_before/after" whole frames with the figure.
void SoftwareFigureOverWater(benchmark::State& state) {
  if (!LoadOnce()) {
    state.SkipWithError("no demo hole");
    return;
  }
  LoadSceneMovies("\\DATA");
  SceneMovies& m = Movies();
  const uint8_t* frame = m.swing[0].frameCount > 0 ? m.swing[0].FrameRef(0) : nullptr;
  if (!frame) {
    state.SkipWithError("no swing movie");
    return;
  }
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  TGolfView view;
  holeview::SetUpView(view, width, height, 0);
  holeview::Picture picture;
  // The figure a quarter of the view high, standing in the middle of its lower half.
  const int32_t fh = height / 4, fw = std::max<int32_t>(1, fh * shapewidth(frame) / std::max(1, shapeheight(frame)));
  const int16_t fx = static_cast<int16_t>(width / 2 - fw / 2), fy = static_cast<int16_t>(height / 2);
  std::vector<uint16_t> colour, depth;
  struct Watched {
    int32_t x, y;
    uint16_t colour;
  };
  std::vector<Watched> watched;
  std::vector<uint16_t> before;
  using Clock = std::chrono::steady_clock;
  double frameMs = 0.0, oldMs = 0.0, newMs = 0.0;
  bool oldFirst = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    holeview::DrawSoftware(view, picture);
    const auto t1 = Clock::now();
    frameMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    for (int k = 0; k < 2; ++k) {
      const bool old = (k == 0) == oldFirst;
      colour = picture.pixels;
      // Water under the whole figure.
      depth.assign(colour.size(), 0x8401);
      SoftCommandContext& ctx = SoftCommands();
      ctx.graphics.assign(1, SceneGraphic{m.swing[0].File(), frame});
      const Surface16 target{colour.data(), width, 0, 0, width, height}, depths{depth.data(), width, 0, 0, width, height};
      ctx.target = target;
      const ScaledGraphicCommand g{kDrawScaledGraphic, 0, fx, fy, static_cast<int16_t>(fw), static_cast<int16_t>(fh)};
      const auto a = Clock::now();
      if (old) {
        const int32_t left = std::max<int32_t>(fx, 0), top = std::max<int32_t>(fy, 0);
        const int32_t right = std::min(fx + fw, width), bottom = std::min(fy + fh, height);
        before.resize(static_cast<size_t>(right - left) * static_cast<size_t>(bottom - top));
        for (int32_t y = top; y < bottom; ++y)
          std::copy_n(colour.data() + static_cast<size_t>(y) * width + left, right - left,
                      before.data() + static_cast<size_t>(y - top) * (right - left));
        RunSoftCommand(reinterpret_cast<const uint8_t*>(&g));
        watched.clear();
        for (int32_t y = top; y < bottom; ++y)
          for (int32_t x = left; x < right; ++x) {
            const uint16_t now = colour[static_cast<size_t>(y) * width + x];
            if (now != before[static_cast<size_t>(y - top) * (right - left) + (x - left)]) watched.push_back({x, y, now});
          }
        for (const Watched& f : watched)
          if (colour[static_cast<size_t>(f.y) * width + f.x] == f.colour)
            depth[static_cast<size_t>(f.y) * width + f.x] &= static_cast<uint16_t>(~1u);
      } else {
        RunSoftCommand(reinterpret_cast<const uint8_t*>(&g));
        ctx.target = depths;
        ctx.depthPass = true;
        const ScaledGraphicDepthCommand d{kDrawScaledGraphicDepth, 0, fx, fy, static_cast<int16_t>(fw),
                                          static_cast<int16_t>(fh), 0x8200};
        RunSoftCommand(reinterpret_cast<const uint8_t*>(&d));
        ctx.depthPass = false;
        ctx.target = target;
      }
      const auto b = Clock::now();
      (old ? oldMs : newMs) += std::chrono::duration<double, std::milli>(b - a).count();
      benchmark::DoNotOptimize(depth.data());
    }
    oldFirst = !oldFirst;
  }
  SoftCommands().graphics.clear();
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["frame_ms"] = frameMs / n;
  state.counters["figure_before_ms"] = oldMs / n;
  state.counters["figure_after_ms"] = newMs / n;
  state.counters["figure_before/after"] = newMs > 0.0 ? oldMs / newMs : 0.0;
  state.counters["frame_before/after"] = frameMs + newMs > 0.0 ? (frameMs + oldMs) / (frameMs + newMs) : 0.0;
}
BENCHMARK(SoftwareFigureOverWater)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

// The full-screen ball camera over hole 2's drive from the tee view: each `Next` moves the shot a step on (the flight
// starting again after its last step) and places the camera's view over it.
struct BallCameraOverDrive {
  TGolfView view, camera;
  TMountRun run;
  int step = 0;
  BallCameraOverDrive(int32_t width, int32_t height) {
    holeview::SetUpView(view, width, height, 0);
    SetUpShot(view);
    CameraShot& shot = CurrentCameraShot();
    shot.screenWidth = width, shot.screenHeight = height;
    shot.hardware = true;
    camera = view;
  }
  TGolfView& Next() {
    CameraShot& shot = CurrentCameraShot();
    if (step == 0) {
      camera = view;
      run.SelectMounts(&camera, kFullBallCam);
      run.endFraction = 1.0f;
    }
    shot.ball = shot.frames[static_cast<size_t>(step)];
    shot.fraction = step / 100.0f;
    shot.now += 40;
    run.Update(&camera, shot.fraction);
    step = step == 100 ? 0 : step + 1;
    return camera;
  }
};

// Through the Direct3D module with the full-screen ball camera: each frame its mount list places the view over the
// flight and the hole is drawn afresh from it.
void Direct3DHoleFullCamera(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  if (!OpenHoleDirect3D(state, width)) return;
  BallCameraOverDrive flight(width, height);
  holeview::Picture picture;
  for (auto _ : state) {
    holeview::DrawDirect3D(flight.Next(), picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
  holeview::CloseDirect3D();
}
BENCHMARK(Direct3DHoleFullCamera)->Arg(640)->Arg(800)->ArgName("width")->Unit(benchmark::kMillisecond);

// How composed terrain tiles reach the card, paired in one run: each round empties the texture cache, draws one frame
// to fill it (not timed), then times 5 frames through the Direct3D module with the video pools holding the tiles
// (arg staging 0 first) and 5 with the cache's staging slots (one 64-texel slot a format in the Direct3D
// configuration, so each 64-texel tile is composed and sent again every frame), alternating. Camera 0-2 stands still
// (tee, fairway, green); camera 3 is the full-screen ball camera over a drive, moving every frame (each round a
// little further along it). "staged/pools" is
// the staging path's frame time against the pools'; "composed" the tiles composed a frame by each.
void TerrainTileStagingPaired(benchmark::State& state) {
  const int32_t width = static_cast<int32_t>(state.range(0)), height = width == 800 ? 600 : 480;
  const int camera = static_cast<int>(state.range(1));
  if (!OpenHoleDirect3D(state, width)) return;
  TGolfView still;
  holeview::SetUpView(still, width, height, camera == 3 ? 0 : camera);
  std::unique_ptr<BallCameraOverDrive> flight;
  if (camera == 3) flight = std::make_unique<BallCameraOverDrive>(width, height);
  // The next frame's view: the still camera, or the ball camera one step on along the flight.
  auto next = [&]() -> TGolfView& { return flight ? flight->Next() : still; };
  holeview::Picture picture;
  constexpr int kFrames = 5;
  double ms[2] = {}, composed[2] = {};
  int64_t frames = 0;
  using Clock = std::chrono::steady_clock;
  int start = 0;  // the flight's step each round starts at, on along the flight round by round
  for (auto _ : state) {
    for (int mode = 0; mode < 2; ++mode) {
      TerrainTileStaging = mode == 0 ? TileStaging::kVideoPools : TileStaging::kStagingSlots;
      // Both ways see the same views: the camera is taken along the flight again from its first step.
      if (flight) {
        flight->step = 0;
        for (int s = 0; s < start; ++s) flight->Next();
      }
      ClearTextureCache();
      holeview::DrawDirect3D(next(), picture);
      for (int f = 0; f < kFrames; ++f) {
        TGolfView& v = next();
        const auto t0 = Clock::now();
        const HardwareFrameStats stats = holeview::DrawDirect3D(v, picture);
        ms[mode] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        composed[mode] += stats.composedTiles;
        benchmark::DoNotOptimize(picture.pixels.data());
      }
    }
    frames += kFrames;
    start = (start + kFrames + 1) % 90;
  }
  TerrainTileStaging = TileStaging::kStagingSlots;
  holeview::CloseDirect3D();
  const double n = static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["pools_ms"] = ms[0] / n;
  state.counters["staged_ms"] = ms[1] / n;
  state.counters["staged/pools"] = ms[0] > 0.0 ? ms[1] / ms[0] : 0.0;
  state.counters["pools_composed"] = composed[0] / n;
  state.counters["staged_composed"] = composed[1] / n;
}
BENCHMARK(TerrainTileStagingPaired)
    ->ArgsProduct({{640, 800}, {0, 1, 2, 3}})
    ->ArgNames({"width", "camera"})
    ->Unit(benchmark::kMillisecond);

// One step of the list (the current mount placing the view, the switch test) over the whole flight, by kind.
void MountListStep(benchmark::State& state) {
  if (!LoadOnce()) {
    state.SkipWithError("no demo hole");
    return;
  }
  TGolfView view;
  holeview::SetUpView(view, 640, 480, 0);
  SetUpShot(view);
  CameraShot& shot = CurrentCameraShot();
  const int kind = static_cast<int>(state.range(0));
  TMountRun run;
  int n = 0;
  for (auto _ : state) {
    if (n == 0) {
      state.PauseTiming();
      run.SelectMounts(&view, kind);
      run.endFraction = 1.0f;
      state.ResumeTiming();
    }
    shot.ball = shot.frames[static_cast<size_t>(n)];
    shot.fraction = n / 100.0f;
    shot.now += 40;
    run.Update(&view, shot.fraction);
    n = n == 100 ? 0 : n + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MountListStep)->Arg(22)->Arg(23)->Arg(24)->Arg(26)->Arg(34)->ArgName("kind")->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
