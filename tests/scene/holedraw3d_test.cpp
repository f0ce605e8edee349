// The hardware frame's calls against the recording module: the background cleared first, one quad call for every
// record and one quad mesh for every batch, one flush of the interface for every flush of the buffers, which the frame's drawing
// cost forces more than once on a whole hole; an animation's picture in scene mode drawn with the hole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "course/courseload.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "demohole.h"
#include "holeview.h"
#include "moviebytes.h"
#include "framework/core/memmgr.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/shapes/shapes.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/courseimages.h"
#include "scene/golferanim.h"
#include "scene/gridoverlay.h"
#include "scene/golfview.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/horizon.h"
#include "scene/install.h"
#include "scene/movieanim.h"
#include "scene/movieplayer.h"
#include "scene/render3d.h"
#include "scene/shotanim.h"
#include "scene/scenesprite.h"
#include "scene/softscene.h"
#include "scene/texcache.h"
#include "shapewriter.h"
#include "support/seethrough.h"
#include "windows.h"

namespace {

// Ends a test that made a texture cache of its own over the recording module: the cache and the module's handles
// are let go and the start-up's choices come back.
struct NoCacheAfter {
  void (*control)(const char*, intptr_t);
  RenderStart saved = gRenderStart;
  ~NoCacheAfter() {
    ResetTextureCache();
    control("textures", 0);
    gRenderStart = saved;
  }
};

class HardwareFrameTest : public DemoHoleTest {
 protected:
  void TearDown() override {
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    TakeQueuedSceneSprites();
    TakeQueuedSceneTriangles();
    ForgetHardwareHoleTextures();
    if (vortellive.module) VORTEL_closedll();
  }
  static TGolfView CameraView(const char* camera) {
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName(camera));
    return view;
  }
  // The open recording module's probes: the number of calls it took, each call as text, and its controls.
  struct Recorder {
    int (*count)() = ModuleProc<int (*)()>(vortellive.module, "recordmodule_count");
    const char* (*call)(int) = ModuleProc<const char* (*)(int)>(vortellive.module, "recordmodule_call");
    void (*control)(const char*, intptr_t) =
        ModuleProc<void (*)(const char*, intptr_t)>(vortellive.module, "recordmodule_control");
  };
  // Each entry of the cache in use that holds a course image: an object's (stamps from 400), a skyline piece's
  // (50-73) or a sky panel's (74-99, neither flag).
  template <typename Visit>
  static void ForEachCourseImageEntry(Visit visit) {
    for (const TextureCachePool* pool : TextureCachePools(1))
      for (const TextureCacheEntry& e : pool->entries) {
        if (!e.inUse) continue;
        const bool object = e.stamp >= 400 && e.stamp < 400 + 2 * kObjectTypes;
        const bool piece = e.stamp >= 50 && e.stamp < 74;
        if (!object && !piece && !(e.stamp >= 74 && e.stamp < 100)) continue;
        SCOPED_TRACE(e.stamp);
        visit(pool, e, object, piece);
      }
  }
  // The same for a test that makes a texture cache of its own.
  struct CachedRecorder : Recorder {
    NoCacheAfter after{control};
  };
};

TEST_F(HardwareFrameTest, CallsOfAFrameAgainstTheRecordingModule) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  for (const char* camera : {"tee", "green"}) {
    SCOPED_TRACE(camera);
    control("reset", 0);
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName(camera));
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    std::vector<std::string> calls;
    for (int i = 0; i < count(); ++i) calls.emplace_back(call(i));
    auto number = [&](const std::string& name) {
      return static_cast<int32_t>(std::count(calls.begin(), calls.end(), name));
    };
    const auto first = [&](const std::string& name) { return std::find(calls.begin(), calls.end(), name); };
    EXPECT_EQ(number("clearwindow"), 1);
    EXPECT_LT(first("clearwindow"), first("drawquad"));
    // Each batch is one quad mesh, and so is the ground below each skyline piece (in texture cells); every sprite,
    // flag and horizon piece one quad. This module keeps no textures, so composed tiles and shadow masks are left out.
    EXPECT_GT(stats.tiles, 50);
    EXPECT_EQ(stats.drawnTiles, 0);
    EXPECT_GE(number("drawquad"), stats.horizonPieces + stats.sprites + stats.flags);
    int32_t meshes = 0, meshQuads = 0;
    for (const std::string& c : calls)
      if (c.rfind("drawquadmesh ", 0) == 0) ++meshes, meshQuads += std::stoi(c.substr(13));
    if (std::string(camera) == "tee") EXPECT_GT(stats.groundRects, 0);  // the green camera looks down, no skyline
    EXPECT_EQ(meshes, stats.batches + stats.groundRects);
    EXPECT_EQ(meshQuads, stats.batchedQuads + stats.groundCells);
    EXPECT_EQ(number("flushwindow"), stats.flushes);
    // The cost budget flushes whenever it is reached once the sky is down: a flush holds at most the budget and one
    // more record (the flag's the dearest), and the end flushes once more.
    const int64_t cost = 144LL * stats.batchedQuads + 128LL * (stats.sprites + stats.flags + stats.loneQuads + 1) +
                         33792LL * stats.flags + (128LL + 256LL) * (stats.tiles + stats.shadows);
    EXPECT_LE(stats.flushes, cost / SceneRecordBuffer::kCostBudget + 2);
    EXPECT_GE(stats.flushes, 1);
    EXPECT_GE(stats.batches * static_cast<int32_t>(kTextureBatchQuads), stats.batchedQuads);
    EXPECT_EQ(stats.loneQuads, 0);
    EXPECT_EQ(HardwareRecordBuffer().position, 0u);  // the last flush emptied the buffer
    if (std::string(camera) == "green") {
      EXPECT_EQ(stats.flags, 1);
    }
  }
  // While the flag animation waves on the pin, the pin keeps its record: its pole stays.
  HoleFlagAnimated = true;
  TGolfView green = CameraView("green");
  const HardwareFrameStats animated = DrawHoleHardware(green, &green.focusPoint);
  HoleFlagAnimated = false;
  EXPECT_EQ(animated.flags, 1);
  EXPECT_GT(animated.sprites, 0);
}

// The frame is finished by the module (its sync) after the last flush and before the picture is read back; a frame
// read back by nobody is not waited for.
TEST_F(HardwareFrameTest, TheModuleFinishesTheFrameBeforeItIsReadBack) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  TGolfView view = CameraView("tee");
  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  for (const bool paged : {true, false}) {
    SCOPED_TRACE(paged);
    recorder.control("reset", 0);
    HardwareReadBack to;
    to.width = view.viewWidth, to.height = view.viewHeight;
    to.pixels = paged ? pixels.data() : nullptr;
    to.live = true;
    DrawHoleHardwarePicture(view, &view.focusPoint, to);
    std::vector<std::string> calls;
    for (int i = 0; i < recorder.count(); ++i) calls.emplace_back(recorder.call(i));
    const auto sync = std::find(calls.begin(), calls.end(), "sync");
    if (!paged) {
      EXPECT_EQ(sync, calls.end());
      continue;
    }
    ASSERT_NE(sync, calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "sync"), 1);
    const auto lastFlush = std::find(calls.rbegin(), calls.rend(), "flushwindow");
    ASSERT_NE(lastFlush, calls.rend());
    EXPECT_LT(lastFlush.base() - calls.begin(), sync - calls.begin());
    const auto read = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
      return c.rfind("readrect", 0) == 0 || c == "lockwindow";
    });
    ASSERT_NE(read, calls.end());
    EXPECT_LT(sync, read);
  }
}

// An object is left out for being low on the screen, never for being narrow: objects made a hundred times thinner
// are still drawn, but for the few beside the view whose thinner sprites no longer reach into it.
TEST_F(HardwareFrameTest, NarrowObjectsAreDrawnAsLongAsTheyAreTallEnough) {
  ASSERT_TRUE(loaded_);
  TGolfView view = CameraView("tee");
  const HardwareFrameStats wide = DrawHoleHardware(view, &view.focusPoint);
  ASSERT_GT(wide.sprites, 20);
  CourseSceneData& course = CurrentCourseScene();
  std::vector<int32_t> saved;
  for (ObjectType& t : course.objectTypes) saved.push_back(t.widthFactor), t.widthFactor /= 100;
  const HardwareFrameStats thin = DrawHoleHardware(view, &view.focusPoint);
  for (size_t i = 0; i < saved.size(); ++i) course.objectTypes[i].widthFactor = saved[i];
  EXPECT_GE(thin.sprites * 10, wide.sprites * 9);
}

// A stroke game's first golfer as the active one, in play, with the render module open at 640x480; all of it
// undone however the test ends (a display left open outlives the fixture).
struct GolferBeforeTheModule {
  GolferBeforeTheModule() {
    if (CreateGame(kModeStroke) != 1 || !(golfer = CurrentGame()->players->GetPlayer(0))) return;
    golfer->flags |= 1;
    ActiveGolferRecord = golfer;
    ready = holeview::OpenDirect3D(640, 480, 0, error);
  }
  ~GolferBeforeTheModule() {
    HoleFlagAnimated = false;
    if (ready) holeview::CloseDirect3D();
    ActiveGolferRecord = nullptr;
    CreateGame(kModeNone);
  }
  TPlayer* golfer = nullptr;
  bool ready = false;
  std::string error;
};

// The red of a still flag's picture in the box right of a pin's top (where the waving flag's picture flies).
int32_t RedBesideTop(const holeview::Picture& p, const TGolfView& view, ScreenPixel top) {
  int32_t red = 0;
  for (int32_t y = top.y - view.viewTop; y < top.y - view.viewTop + 14; ++y)
    for (int32_t x = top.x - view.viewLeft + 1; x < top.x - view.viewLeft + 16; ++x) {
      if (x < 0 || y < 0 || x >= p.width || y >= p.height) continue;
      const uint16_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
      red += (c >> 11) >= 24 && ((c >> 5) & 63) < 24 && (c & 31) < 12;
    }
  return red;
}

// Off the green the pin is the hole's pin picture, a bare pole, between shots and during a shot alike: its top is
// noted for the flag animation, whose cloth is the one flag on it; no still flag's picture stands beside it.
TEST_F(HardwareFrameTest, OffTheGreenThePinIsABarePoleForTheClothBetweenShotsAndDuringAShot) {
  ASSERT_TRUE(loaded_);
  GolferBeforeTheModule setUp;
  ASSERT_TRUE(setUp.ready) << setUp.error;
  TPlayer* golfer = setUp.golfer;
  struct Case {
    uint8_t lie;
    const char* where;
  };
  for (const Case c : {Case{2, "on the fairway"}, Case{1, "in the rough"}}) {
    SCOPED_TRACE(c.where);
    golfer->ball.lie = c.lie;
    ASSERT_EQ(golfer->IsBallOnGreen(), c.lie == 7);
    TGolfView view = CameraView("green");
    holeview::Picture between, during;
    HoleFlagAnimated = false;
    const HardwareFrameStats still = holeview::DrawDirect3D(view, between);
    const ScreenPixel stillTop = view.pinScreenPoint;
    HoleFlagAnimated = true;
    const HardwareFrameStats shot = holeview::DrawDirect3D(view, during);
    HoleFlagAnimated = false;
    const ScreenPixel top = view.pinScreenPoint;
    EXPECT_EQ(still.flags, 1);
    EXPECT_EQ(shot.flags, 1);
    ASSERT_EQ(top.x, stillTop.x);
    ASSERT_EQ(top.y, stillTop.y);
    ASSERT_GT(top.x, 0);
    ASSERT_LT(top.x, between.width - 1);
    ASSERT_GE(top.y, 0);
    // The pole: a light column from the top down, the same in both pictures.
    const int32_t x = top.x - view.viewLeft, y0 = top.y - view.viewTop + 1;
    int32_t pole = 0, moved = 0;
    for (int32_t y = y0; y < std::min(y0 + 12, during.height); ++y) {
      const uint16_t p = during.pixels[static_cast<size_t>(y) * during.width + x];
      pole += (p >> 11) >= 24 && ((p >> 5) & 63) >= 48 && (p & 31) >= 24;
      moved += p != between.pixels[static_cast<size_t>(y) * between.width + x];
    }
    EXPECT_GE(pole, 8);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(RedBesideTop(between, view, top), 0) << "no still flag between shots";
    EXPECT_EQ(RedBesideTop(during, view, top), 0) << "no still flag during the shot";
  }
}

// With the golfer's ball on the green the flag animation takes the pin over in a live view, during a shot as between
// shots: instead of the pin's record the waving flag's picture stands on the pin, the same picture in both, and no
// pin point is noted, so the cloth stays off the picture (one flag). A view of another kind keeps the pin's point.
TEST_F(HardwareFrameTest, OnTheGreenTheWavingFlagsPictureStandsInForThePinAndNoClothIsPlaced) {
  ASSERT_TRUE(loaded_);
  GolferBeforeTheModule setUp;
  ASSERT_TRUE(setUp.ready) << setUp.error;
  setUp.golfer->ball.lie = 7;
  ASSERT_TRUE(setUp.golfer->IsBallOnGreen());
  TGolfView view = CameraView("green");
  holeview::Picture between, during, off;
  // Where the pin's top stands: noted by a draw with the ball off the green.
  setUp.golfer->ball.lie = 2;
  HoleFlagAnimated = false;
  const HardwareFrameStats bare = holeview::DrawDirect3D(view, off);
  const ScreenPixel top = view.pinScreenPoint;
  ASSERT_GT(top.x, 0);
  setUp.golfer->ball.lie = 7;
  const HardwareFrameStats still = holeview::DrawDirect3D(view, between);
  // No pin record: the waving flag's picture is an object sprite on the pin's foot, flying right of its top.
  EXPECT_EQ(still.flags, 0);
  EXPECT_EQ(still.sprites, bare.sprites + 1);
  EXPECT_GT(RedBesideTop(between, view, top), 4);
  EXPECT_EQ(view.pinScreenPoint.x, -2048);
  EXPECT_EQ(view.pinDepthValue, 0);
  HoleFlagAnimated = true;
  const HardwareFrameStats shot = holeview::DrawDirect3D(view, during);
  EXPECT_EQ(shot.flags, 0);
  EXPECT_EQ(view.pinScreenPoint.x, -2048);
  EXPECT_EQ(view.pinDepthValue, 0);
  size_t differ = 0;
  for (size_t i = 0; i < during.pixels.size(); ++i) differ += during.pixels[i] != between.pixels[i];
  EXPECT_EQ(differ, 0u) << "the flag's picture stays on its pole during the shot";
  // The cloth placed in this view finds no pole to hang from.
  LoadSceneMovies("\\DATA");
  TFlagAnimation& flag = *GameFlagAnimation(false);
  HoleFlagAnimated = false;
  WaveFlagBetweenShots(&view);
  ASSERT_NE(flag.frameSource, nullptr) << "the cloth's movie";
  flag.view = &view;
  flag.UpdateScreenPlacement();
  EXPECT_EQ(flag.behindEye, 1);
  RemoveAllAnimations();
}

// With "Object Texture Depth" 1 the object sprites gather by image and are drawn after the main list, each still
// drawn once; with 0 they keep the walk's order on the main list. Either way the frame ends with them drawn.
TEST_F(HardwareFrameTest, ObjectSpritesGoByImageWhenObjectTextureDepthIsOne) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  const int32_t saved = GraphicsPref(kPrefObjectTextureDepth);
  auto frame = [&](int32_t preference) {
    GraphicsPref(kPrefObjectTextureDepth) = preference;
    control("reset", 0);
    TGolfView view = CameraView("green");
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    int32_t quads = 0;
    for (int i = 0; i < count(); ++i) quads += std::string(call(i)) == "drawquad";
    return std::make_pair(stats, quads);
  };
  const auto [walked, walkedQuads] = frame(0);
  const auto [byImage, byImageQuads] = frame(1);
  GraphicsPref(kPrefObjectTextureDepth) = saved;
  EXPECT_GT(walked.sprites, 5);
  EXPECT_EQ(walked.bucketedSprites, 0);
  EXPECT_EQ(byImage.sprites, walked.sprites);
  EXPECT_EQ(byImage.bucketedSprites, byImage.sprites);
  EXPECT_EQ(byImageQuads, walkedQuads);
  EXPECT_EQ(HardwareRecordBuffer().spritePosition, 0u);  // the last flush emptied the buckets
  for (int b = 0; b < SceneRecordBuffer::kSpriteBuckets; ++b) ASSERT_EQ(HardwareRecordBuffer().bucketHead[b], SceneRecordBuffer::kNone);
}

// The frame buffers are made with a hole and let go with it; a frame that finds them gone makes them again.
// Tiles composed into a cache made for the test over the recording module, by their stamps: the band's level
// (stamp bits 5-6) and the tile builder (bits 2-4) of every composed terrain tile the cache holds.
struct ComposedTiles {
  int byLevel[4] = {};
  int byBuilder[8] = {};
};
ComposedTiles TilesInTheCache() {
  ComposedTiles t;
  for (int set : {0, 1})
    for (const TextureCachePool* pool : TextureCachePools(set))
      for (const TextureCacheEntry& e : pool->entries) {
        if (!e.inUse || !(e.stamp & 0x80000000u)) continue;
        ++t.byLevel[(e.stamp >> 5) & 3];
        ++t.byBuilder[(e.stamp >> 2) & 7];
      }
  return t;
}
void CacheOverTheRecorder(void (*control)(const char*, intptr_t)) {
  ResetTextureCache();
  control("textures", 1);
  gRenderStart.backEndKind = 4;
  gRenderStart.format2Supported = false;
  SetUpTextureCache(false, 0, 0);
  InstallSceneServices();
  Svc().scene->PrepareHole(0);
}

// Every band draws its cells' detail tiles: beyond the finest band the tiled cells of the coarse bands are composed
// tiles too (from the coarse bands' tile table, kept under their level), not plain cells of their own surface. In
// a view of projection kind 0 every tile is the 16-texel one.
TEST_F(HardwareFrameTest, EveryBandDrawsItsDetailTilesAndAFlatProjectionTheSmallOnes) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  for (const int projectionKind : {1, 0}) {
    SCOPED_TRACE(projectionKind);
    CacheOverTheRecorder(recorder.control);
    TGolfView view = CameraView("tee");
    view.projectionKind = projectionKind;
    gAdaptive = AdaptiveDetail{};
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    const ComposedTiles tiles = TilesInTheCache();
    EXPECT_GT(stats.coarseTiles, 20);
    EXPECT_GT(stats.tiles, stats.coarseTiles);
    EXPECT_GT(tiles.byLevel[0], 0);
    EXPECT_GT(tiles.byLevel[1] + tiles.byLevel[2] + tiles.byLevel[3], 20) << "no composed tile of a coarse band";
    EXPECT_GT(tiles.byBuilder[5], 0);
    if (projectionKind == 0) {
      EXPECT_EQ(tiles.byBuilder[6] + tiles.byBuilder[7], 0);
    } else {
      EXPECT_GT(tiles.byBuilder[6] + tiles.byBuilder[7], 0);
    }
  }
}

// The pin's record shows the hole's pin picture in live views (kinds 0 and 3 here) and the view's own flag, the
// pin's alternative picture, in views of kinds 1 and 2: each through the cache under its own stamp (type + 400, and
// 256 more for the alternative).
TEST_F(HardwareFrameTest, ViewsOfKindsOneAndTwoShowTheirOwnFlagOnThePin) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const CourseImage savedAlternate = pin.alternate;
  pin.alternate = CurrentCourseScene().objectTypes[92].image;
  ASSERT_TRUE(pin.alternate.present());
  for (const int kind : {0, 1, 2, 3}) {
    SCOPED_TRACE(kind);
    ForgetHardwareHoleTextures();
    CacheOverTheRecorder(recorder.control);
    TGolfView view = CameraView("green");
    const HardwareFrameStats stats = DrawHardwareSceneFrame(view, kind, 1, 0);
    ASSERT_EQ(stats.flags, 1);
    bool own = false, alternative = false;
    for (int set : {0, 1})
      for (const TextureCachePool* p : TextureCachePools(set))
        for (const TextureCacheEntry& e : p->entries) {
          if (!e.inUse) continue;
          own |= e.stamp == 400u + kPinObjectType;
          alternative |= e.stamp == 400u + kPinObjectType + 256u;
        }
    EXPECT_EQ(alternative, kind == 1 || kind == 2);
    EXPECT_EQ(own, !(kind == 1 || kind == 2));
  }
  pin.alternate = savedAlternate;
  ForgetHardwareHoleTextures();
}

// Saves the course's and the hole's sky settings a test changes and puts them back.
struct SkySettings {
  CourseSceneData& course = CurrentCourseScene();
  HoleSceneHeader& header = CurrentHoleScene().header;
  int skyKind = course.skyKind;
  bool skyDome = course.skyDome;
  int32_t horizonHeight = header.horizonHeight;
  ~SkySettings() {
    course.skyKind = skyKind;
    course.skyDome = skyDome;
    header.horizonHeight = horizonHeight;
  }
};

// The Direct3D module open over the course without its dome; the sky settings put back and the module closed after.
struct StripOnDirect3D : SkySettings {
  std::string error;
  bool open = holeview::OpenDirect3D(640, 480, 0, error);
  StripOnDirect3D() { course.skyDome = false; }
  ~StripOnDirect3D() {
    if (open) holeview::CloseDirect3D();
  }
};

// Without a dome the strip stands on the skyline row that the walk measured, less the hole's horizon height: a hole
// whose horizon stands 20 units higher shows its strip 20 rows higher, where the ground's far edge no longer hides
// it; nothing else of the picture changes.
TEST_F(HardwareFrameTest, TheHolesHorizonHeightRaisesTheStripAboveTheMeasuredRow) {
  ASSERT_TRUE(loaded_);
  const StripOnDirect3D saved;
  ASSERT_TRUE(saved.open) << saved.error;
  holeview::Picture pictures[2];
  HardwareFrameStats stats[2];
  for (int k = 0; k < 2; ++k) {
    saved.header.horizonHeight = k * 20 * 65536;
    TGolfView view = CameraView("tee");
    CancelViewBlend();
    stats[k] = holeview::DrawDirect3D(view, pictures[k]);
  }
  const int32_t row = stats[0].horizonRow;
  EXPECT_EQ(stats[1].horizonRow, row) << "the measured row is the ground's";
  const int32_t strip = CurrentCourseScene().tallestHorizon;
  int32_t changed = 0, outside = 0;
  for (size_t i = 0; i < pictures[0].pixels.size(); ++i) {
    if (pictures[0].pixels[i] == pictures[1].pixels[i]) continue;
    ++changed;
    const int32_t y = static_cast<int32_t>(i / 640);
    outside += y < row - 20 - strip || y > row + 1;
  }
  EXPECT_GT(changed, 1000) << "the raised strip's hills";
  EXPECT_LE(outside, 2) << "changed pixels away from the strip (but for a stray one where clipped cells meet)";
}

// A course of sky kind 0 places the strip from the view alone: its skyline is the row at which the view sees its
// own eye height raised by the hole's horizon height (scaled by the screen layout's distance over the projection)
// 500 units away, not the view's centre row; above the strip's top the sky's colour fills the view.
TEST_F(HardwareFrameTest, SkyKindZeroPlacesTheStripAtTheViewsEyeHeight) {
  ASSERT_TRUE(loaded_);
  const StripOnDirect3D saved;
  ASSERT_TRUE(saved.open) << saved.error;
  saved.course.skyKind = 0;
  saved.header.horizonHeight = 10 * 65536;
  for (const char* camera : {"tee", "fairway", "green"}) {
    SCOPED_TRACE(camera);
    TGolfView view = CameraView(camera);
    CancelViewBlend();
    holeview::Picture picture;
    const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
    // The hole's horizon height at the screen layout's distance (1700 at 640 pixels), over the projection.
    const float h = view.eyeHeightOffset + view.focusPoint.z - view.heightTerm + 1700.0f * 10.0f / view.projectionScale;
    const int32_t eyeRow = view.ToScreen(view.Perspective(ViewPoint{0.0f, h, 500.0f})).y;
    ASSERT_GT(std::abs(eyeRow - (view.viewTop + view.centreY)), 20) << "the case tells the rows apart";
    EXPECT_EQ(stats.horizonRow, eyeRow);
    const int32_t top = eyeRow - CurrentCourseScene().tallestHorizon;
    ASSERT_GT(top, 10);
    const uint16_t sky = gHorizon.background565;
    const auto skyPixels = std::count(picture.pixels.begin(), picture.pixels.begin() + top * 640, sky);
    EXPECT_GT(skyPixels, top * 640 * 2 / 3) << "the sky's colour above the strip (the trees' tops rise into it)";
    const auto belowStrip = std::count(picture.pixels.begin() + (eyeRow + 2) * 640,
                                       picture.pixels.begin() + std::min(eyeRow + 12, 480) * 640, sky);
    EXPECT_LT(belowStrip, 640 * 10 / 2) << "below the skyline the ground";
  }
}

// Each horizon piece stands on its own ground: one rectangle a piece across the view (each with the piece's
// surface and shade), not one for the whole width.
TEST_F(HardwareFrameTest, TheGroundBelowTheStripIsOneRectangleAPiece) {
  ASSERT_TRUE(loaded_);
  const StripOnDirect3D saved;
  ASSERT_TRUE(saved.open) << saved.error;
  TGolfView view = CameraView("tee");
  CancelViewBlend();
  holeview::Picture picture;
  const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
  // 640 pixels of pieces 128 wide (two with a second part of 64), the first and last cut by the view's edges.
  EXPECT_GE(stats.groundRects, 5);
  EXPECT_LE(stats.groundRects, 7);
}

// Where the strip goes: with the placement flag in a view across the screen the strip's top is the given row less
// the hole's horizon height and the strip's height; a view half as tall as the screen draws it at half its height,
// its pieces from the view's left edge plus half the first piece's offset; without the flag the skyline is the row
// of the view's eye height at 500 units.
TEST_F(HardwareFrameTest, TheStripsPlacementByFlagHorizonHeightAndViewSize) {
  ASSERT_TRUE(loaded_);
  const SkySettings saved;
  saved.header.horizonHeight = 7 * 65536 + 40000;  // 7.6: rounds to 8
  CancelViewBlend();
  const int32_t strip = CurrentCourseScene().tallestHorizon;
  ASSERT_EQ(strip, 48);
  TGolfView full = CameraView("tee");
  const HorizonStripPlacement a = PlaceHorizonStrip(full, true, 200);
  EXPECT_TRUE(a.full);
  EXPECT_EQ(a.L, 200 - 8);
  EXPECT_EQ(a.T, 200 - 8 - strip);
  EXPECT_EQ(a.stripHeight, strip);
  // The inset: the right half of the screen's lower half.
  TGolfView inset = CameraView("tee");
  const int32_t rect[4] = {320, 240, 640, 480};
  inset.SetViewport(rect, nullptr, 0, 1);
  PlaceHoleCamera(inset, holeview::CameraByName("tee"));
  const HorizonStripPlacement b = PlaceHorizonStrip(inset, true, 300);
  EXPECT_FALSE(b.full);
  EXPECT_FLOAT_EQ(b.f, 0.5f);
  EXPECT_EQ(b.stripHeight, strip / 2);
  EXPECT_EQ(b.L, 300 - 4);  // round(320 x 7.6 / 640)
  EXPECT_EQ(b.T, 300 - 4 - strip / 2);
  const int32_t offset = HorizonOffsetForHeading(inset.heading, 0, 640);
  const int32_t leftEdge = b.firstPanel == 0 ? 0 : gHorizon.offsets[b.firstPanel - 1];
  EXPECT_NEAR(b.startX, 320.0f + static_cast<float>(leftEdge - offset) * 0.5f, 0.5f);
  EXPECT_LE(b.startX, 320.0f);
  // From the view: the eye's height at 500 units, raised by the hole's horizon height over the projection.
  saved.header.horizonHeight = 0;
  const HorizonStripPlacement c = PlaceHorizonStrip(full, false, 0);
  const float h = full.eyeHeightOffset + full.focusPoint.z - full.heightTerm;
  EXPECT_EQ(c.L, full.ToScreen(full.Perspective(ViewPoint{0.0f, h, 500.0f})).y);
  EXPECT_EQ(c.T, c.L - strip);
}

// A movie's frame through the module: each 64 x 64 tile on the screen laid 1:1 over its rectangle, the last column
// and row taking only their share of their texture square; a tile reaching past the screen cut to it, its texture
// range shortened in proportion.
std::vector<VortelVertex> gMovieQuads;
int32_t MovieQuadSpy(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c, const VortelVertex* d) {
  for (const VortelVertex* v : {a, b, c, d}) gMovieQuads.push_back(*v);
  return 1;
}

TEST_F(HardwareFrameTest, AMoviesTilesAreLaidOverTheirRectangles) {
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  ASSERT_TRUE(recorder.control);
  recorder.control("textures", 1);
  const VortelQuadFn drawquad = vortellive.drawquad;
  vortellive.drawquad = MovieQuadSpy;
  std::vector<PixelPair> frame(200 / 2 * 100, 0);
  struct Case {
    int32_t x, y;
    size_t quads;                   // the fourth column lies wholly right of the screen in the second case
    float lastRight, lastU, lastV;  // the last tile drawn: its right edge and its texture range
  } cases[] = {{10, 20, 8, 210.0f, 8.0f / 64.0f, 36.0f / 64.0f}, {500, 400, 6, 640.0f, 12.0f / 64.0f, 16.0f / 64.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    gMovieQuads.clear();
    ForgetMovieTiles();
    ASSERT_TRUE(ShowMovieFrameTiles(frame.data(), c.x, c.y, 200, 100, nullptr, 640, 480));
    ASSERT_EQ(gMovieQuads.size(), c.quads * 4u);
    const VortelVertex* first = &gMovieQuads[0];
    EXPECT_FLOAT_EQ(first[0].x, static_cast<float>(c.x));
    EXPECT_FLOAT_EQ(first[2].x, static_cast<float>(c.x + 64));
    EXPECT_FLOAT_EQ(first[2].u, 1.0f);
    EXPECT_FLOAT_EQ(first[2].v, 1.0f);
    EXPECT_EQ(first[0].colour, 0xFFFFFFFFu);
    const VortelVertex* last = &gMovieQuads[gMovieQuads.size() - 4];
    EXPECT_FLOAT_EQ(last[2].x, c.lastRight);
    EXPECT_NEAR(last[2].u, c.lastU, 1e-5f);
    EXPECT_NEAR(last[2].v, c.lastV, 1e-5f);
  }
  vortellive.drawquad = drawquad;
  ForgetMovieTiles();
  recorder.control("textures", 0);
}

TEST_F(HardwareFrameTest, FrameBuffersLiveFromHoleLoadToRelease) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  ASSERT_EQ(AllocSceneBuffers(), 0);
  EXPECT_EQ(HardwareRecordBuffer().bytes.size(), SceneRecordBuffer::kBytes);
  EXPECT_EQ(HardwareRecordBuffer().sprites.size(), SceneRecordBuffer::kSpriteBytes);
  FreeSceneBuffers();
  EXPECT_TRUE(HardwareRecordBuffer().bytes.empty());
  EXPECT_TRUE(HardwareRecordBuffer().sprites.empty());
  TGolfView view = CameraView("tee");
  const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
  EXPECT_GT(stats.batchedQuads, 100);
  EXPECT_EQ(HardwareRecordBuffer().bytes.size(), SceneRecordBuffer::kBytes);
}

TEST(CellFlat, HeightsOfTheDiagonalBelowThreeTenths) {
  const struct {
    float a, b;
    bool flat;
  } cases[] = {{0.0f, 0.0f, true}, {1.0f, 1.29f, true}, {1.29f, 1.0f, true}, {0.0f, 0.3f, false}, {2.0f, 1.5f, false}};
  for (const auto& c : cases) EXPECT_EQ(IsCellFlat(c.a, c.b), c.flat) << c.a << " " << c.b;
}

// The scene holds the keys (the key filter's scene flag) while a frame is drawn through the module, and only then.
int gDrawsInScene = 0, gDrawsOutside = 0;
VortelQuadFn gRecordedDrawQuad = nullptr;
int32_t DrawQuadSpy(const VortelVertex* a, const VortelVertex* b, const VortelVertex* c, const VortelVertex* d) {
  (HardwareSceneActive() ? gDrawsInScene : gDrawsOutside) += 1;
  return gRecordedDrawQuad(a, b, c, d);
}

TEST_F(HardwareFrameTest, TheSceneHoldsTheKeysWhileTheModuleDraws) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  gRecordedDrawQuad = vortellive.drawquad;
  vortellive.drawquad = DrawQuadSpy;
  gDrawsInScene = gDrawsOutside = 0;
  TGolfView view = CameraView("tee");
  EXPECT_FALSE(HardwareSceneActive());
  DrawHoleHardware(view, &view.focusPoint);
  vortellive.drawquad = gRecordedDrawQuad;
  EXPECT_FALSE(HardwareSceneActive());
  EXPECT_GT(gDrawsInScene, 0);
  EXPECT_EQ(gDrawsOutside, 0);
}

// The display given back (the module let its textures go): the course's textures are made again at once, each once.
TEST_F(HardwareFrameTest, TheCoursesTexturesAreMadeAgainWhenTheDisplayComesBack) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  auto tallocs = [&] {
    int n = 0;
    for (int i = 0; i < count(); ++i) n += std::string(call(i)).rfind("talloc", 0) == 0 ? 1 : 0;
    return n;
  };
  // The module hands out texture handles for this test only: the other tests draw with none.
  struct NoHandlesAfter {
    void (*control)(const char*, intptr_t);
    ~NoHandlesAfter() { control("textures", 0); }
  } after{control};
  ForgetHardwareHoleTextures();
  control("reset", 0);
  control("textures", 1);
  const int made = ReloadHardwareHoleTextures();
  EXPECT_GT(made, 10);  // terrain, objects and horizon pieces
  EXPECT_EQ(tallocs(), made);
  // Made already: a second reload makes nothing new.
  control("reset", 0);
  control("textures", 1);
  EXPECT_EQ(ReloadHardwareHoleTextures(), made);
  EXPECT_EQ(tallocs(), 0);
}

// Loading a hole converts the course's surface textures into the texture cache before any frame: side 64 in the
// configuration's terrain format, each under its surface index with weight 1, owned by the course's table and
// locked, so the first frame draws the terrain with them and uploads none of them again.
TEST_F(HardwareFrameTest, AHoleLoadPutsTheSurfaceTexturesLockedInTheCache) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  const struct {
    int backEnd;
    bool configurationA;
    int format, paletteFlag;
  } cases[] = {{4, false, 4, 0}, {1, true, 2, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ResetTextureCache();
    recorder.control("textures", 1);
    gRenderStart.backEndKind = c.backEnd;
    gRenderStart.format2Supported = c.configurationA;
    SetUpTextureCache(c.configurationA, 0, 0);
    InstallSceneServices();
    Svc().scene->PrepareHole(0);
    CourseSceneData& course = CurrentCourseScene();
    std::vector<const TextureCacheEntry*> held;
    for (int i = 0; i < kTerrainTextures; ++i) {
      const TextureCacheEntry* e = course.textures[static_cast<size_t>(i)].cache;
      if (!course.textures[static_cast<size_t>(i)].image.present()) {
        EXPECT_EQ(e, nullptr) << i;
        continue;
      }
      ASSERT_NE(e, nullptr) << i;
      EXPECT_EQ(e->stamp, static_cast<uint32_t>(i));
      EXPECT_EQ(e->lock, 1u);
      EXPECT_EQ(e->weight, 1);
      EXPECT_EQ(e->owner, &course.textures[static_cast<size_t>(i)].cache);
      EXPECT_EQ(e->pool->widthKey, 63);
      EXPECT_EQ(e->pool->format, c.format);
      EXPECT_EQ(e->pool->paletteFlag, c.paletteFlag);
      held.push_back(e);
    }
    ASSERT_GT(held.size(), 10u);

    recorder.control("reset", 0);
    TGolfView view = CameraView("tee");
    DrawHoleHardware(view, &view.focusPoint);
    std::vector<std::string> calls;
    for (int i = 0; i < recorder.count(); ++i) calls.emplace_back(recorder.call(i));
    int drawnWith = 0;
    for (const TextureCacheEntry* e : held) {
      const std::string handle = std::to_string(e->texture);
      EXPECT_EQ(std::count(calls.begin(), calls.end(), "tupdate " + handle), 0) << handle;
      drawnWith += std::count(calls.begin(), calls.end(), "settexture " + handle) > 0;
      EXPECT_EQ(e->lock, 1u);
    }
    for (int i = 0; i < kTerrainTextures; ++i)
      if (course.textures[static_cast<size_t>(i)].image.present())
        EXPECT_TRUE(TextureHandleIsValid(course.textures[static_cast<size_t>(i)].cache, static_cast<uint32_t>(i))) << i;
    EXPECT_GT(drawnWith, 0);
    // The next hole lets them go and locks its own.
    Svc().scene->PrepareHole(0);
    for (const TextureCacheEntry* e : held) EXPECT_EQ(e->lock, 1u);
  }
}

// The objects, the skyline's pieces and the sky's panels are drawn from the texture cache: each converted once for
// the course into a texture image of its own square, uploaded on demand under its stamp (the object type + 400, the
// skyline's panel ids from 50, the sky's from 74) with its weight (1, 10, 5), and the frame sets those very textures.
TEST_F(HardwareFrameTest, ObjectsAndSkyPiecesAreDrawnFromTheCache) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  ResetTextureCache();
  recorder.control("textures", 1);
  gRenderStart.backEndKind = 4;
  gRenderStart.format2Supported = false;
  SetUpTextureCache(false, 0, 0);
  InstallSceneServices();
  Svc().scene->PrepareHole(0);
  recorder.control("reset", 0);
  TGolfView view = CameraView("tee");
  DrawHoleHardware(view, &view.focusPoint);
  std::vector<std::string> calls;
  for (int i = 0; i < recorder.count(); ++i) calls.emplace_back(recorder.call(i));
  const CourseSceneData& course = CurrentCourseScene();
  // The sizes of the skyline's and the sky's images, as the texture's share of its square shows them.
  auto isImageSize = [&](float w, float h) {
    std::vector<const CourseImage*> images;
    for (const HorizonPanel& p : course.horizon) images.push_back(&p.image), images.push_back(&p.second);
    for (const SkyImage& i : course.skyTop) images.push_back(&i.image);
    for (const SkyImage& i : course.skyBottom) images.push_back(&i.image);
    for (const CourseImage* i : images)
      if (i->present() && static_cast<float>(i->width()) == w && static_cast<float>(i->height()) == h) return true;
    return false;
  };
  int objects = 0, reduced = 0, skyline = 0, sky = 0;
  ForEachCourseImageEntry([&](const TextureCachePool* pool, const TextureCacheEntry& e, bool object, bool piece) {
      const float side = static_cast<float>(pool->widthKey + 1);
      EXPECT_EQ(e.weight, object ? 1 : piece ? 10 : 5);
      EXPECT_GT(std::count(calls.begin(), calls.end(), "settexture " + std::to_string(e.texture)), 0);
      if (object) {
        EXPECT_TRUE(course.objectTypes[(e.stamp - 400) % kObjectTypes].image.present());
        EXPECT_TRUE(pool->format == 7 || pool->format == 3);
        EXPECT_FLOAT_EQ(e.uScale, 1.0f);  // packed into the whole square
        ++objects;
        if (e.stamp >= 400 + kObjectTypes) {
          EXPECT_TRUE(course.objectTypes[e.stamp - 400 - kObjectTypes].alternate.present());
          ++reduced;
        }
      } else {
        // Cut-out skyline pieces keep their alpha; the sky is opaque 5-6-5 where the cache has a pool for it.
        if (piece) EXPECT_TRUE(pool->format == 7 || pool->format == 3);
        EXPECT_TRUE(isImageSize(e.uScale * side, e.vScale * side)) << e.uScale << " " << e.vScale;
        ++(piece ? skyline : sky);
      }
  });
  EXPECT_GT(objects, 0);
  EXPECT_GT(reduced, 0);  // the far trees through their reduced pictures
  EXPECT_GT(skyline, 0);
  EXPECT_GT(sky, 0);
}

// The course's loading cuts a horizon piece wider than the strip's others into the piece and its second part, each
// the columns of the whole image it stands for, and the strip's texture square follows the pieces' sizes; it gives
// the objects taller than wide their reduced pictures, squeezed to the next power of two below their height, where
// that halves their texture square (the trees; not the bushes, nor the pin and the waving flag).
TEST_F(HardwareFrameTest, TheCoursesLoadingCutsWidePiecesAndSqueezesTallObjects) {
  ASSERT_TRUE(loaded_);
  const CourseRecord record = CurrentCourse().record;
  const CourseSceneData made = CurrentCourseScene();
  SetCourseImagesStep(nullptr);
  const int read = LoadCourse(record);
  const CourseSceneData whole = CurrentCourseScene();
  SetCourseImagesStep(PrepareCourseImages);
  std::string error;
  ASSERT_TRUE(holeview::LoadDemoHole(folder_, 2, error)) << error;  // the suite's hole again
  ASSERT_EQ(read, kCourseLoadOk);
  ASSERT_EQ(made.horizonCount, whole.horizonCount);
  const auto row = [](const CourseImage& i, int32_t y) { return i.pixels() + static_cast<size_t>(y) * i.width(); };
  int cut = 0;
  for (int k = 0; k < whole.horizonCount; ++k) {
    SCOPED_TRACE(k);
    const HorizonPanel &from = whole.horizon[static_cast<size_t>(k)], &to = made.horizon[static_cast<size_t>(k)];
    EXPECT_FALSE(from.second.present());
    if (from.image.width() == 128) {
      EXPECT_EQ(to.image.shape, from.image.shape);
      EXPECT_FALSE(to.second.present());
      continue;
    }
    ++cut;
    ASSERT_EQ(to.image.width(), 128);
    ASSERT_EQ(to.second.width(), from.image.width() - 128);
    ASSERT_EQ(to.image.height(), from.image.height());
    ASSERT_EQ(to.second.height(), from.image.height());
    for (int32_t y = 0; y < from.image.height(); ++y) {
      EXPECT_TRUE(std::equal(row(to.image, y), row(to.image, y) + 128, row(from.image, y))) << y;
      EXPECT_TRUE(std::equal(row(to.second, y), row(to.second, y) + to.second.width(), row(from.image, y) + 128)) << y;
    }
    EXPECT_EQ(std::memcmp(getshapeclut(to.second.data()), getshapeclut(from.image.data()), 16 + 1024), 0);
  }
  EXPECT_EQ(cut, 2);
  EXPECT_EQ(whole.horizonTextureSide, 256);
  EXPECT_EQ(made.horizonTextureSide, 128);
  int squeezed = 0, kept = 0;
  for (int t = 0; t < kObjectTypes; ++t) {
    const ObjectType &from = whole.objectTypes[static_cast<size_t>(t)], &to = made.objectTypes[static_cast<size_t>(t)];
    if (!from.present) continue;
    SCOPED_TRACE(t);
    EXPECT_FALSE(from.alternate.present());
    const int32_t w = from.image.width(), h = from.image.height();
    int32_t below = 1;
    while (below * 2 < h) below *= 2;
    const bool halves = RoundTextureSize(std::max(w, below)) < RoundTextureSize(std::max(w, h));
    if (t == kPinObjectType || t == kFlagObjectType || !halves) {
      EXPECT_FALSE(to.alternate.present());
      ++kept;
      continue;
    }
    ++squeezed;
    ASSERT_TRUE(to.alternate.present());
    EXPECT_EQ(to.alternate.width(), w);
    EXPECT_EQ(to.alternate.height(), below);
    EXPECT_EQ(shapecentrex(to.alternate.data()), shapecentrex(from.image.data()));
    // Its top row is the picture's own, the rows below squeezed.
    EXPECT_TRUE(std::equal(row(to.alternate, 0), row(to.alternate, 0) + w, row(from.image, 0)));
  }
  EXPECT_GT(squeezed, 2);
  EXPECT_GT(kept, 2);
}

// Where the scene's textures are palettised, the objects, the skyline's pieces and the sky's panels go to the cache
// as palette indices (format 2 with the palette flag), in one square for the sky's images; the dome's images are
// converted when the hole loads, before its first frame; an object is cut out by the colour key (the frame's key
// as palette entry 255), the course palette and no key coming back after it.
TEST_F(HardwareFrameTest, InThePalettisedConfigurationTheCoursesImagesAreIndexTexturesCutOutByTheKey) {
  const CourseSceneData& course = CurrentCourseScene();
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  recorder.control("setstate", 1);  // the fog states are taken
  ResetTextureCache();
  recorder.control("textures", 1);
  gRenderStart.backEndKind = 1;
  gRenderStart.format2Supported = true;
  ASSERT_TRUE(SceneTexturesPalettised());
  SetUpTextureCache(true, 1, 0);
  InstallSceneServices();
  ASSERT_TRUE(course.skyDome);
  Svc().scene->PrepareHole(0);
  size_t domeImages = 0;
  for (const SkyImage& i : course.skyTop) domeImages += i.image.present();
  for (const SkyImage& i : course.skyBottom) domeImages += i.image.present();
  for (const HorizonPanel& p : course.horizon) domeImages += p.image.present() + p.second.present();
  EXPECT_EQ(ConvertedSkyImages(), domeImages);
  ASSERT_GT(domeImages, 0u);

  recorder.control("reset", 0);
  recorder.control("textures", 1);
  recorder.control("setstate", 1);
  TGolfView view = CameraView("tee");
  DrawHoleHardware(view, &view.focusPoint);
  EXPECT_EQ(ConvertedSkyImages(), domeImages);  // the frame converted none of its own
  std::vector<std::string> calls;
  for (int i = 0; i < recorder.count(); ++i) calls.emplace_back(recorder.call(i));
  int objects = 0, skyline = 0, sky = 0;
  ForEachCourseImageEntry([&](const TextureCachePool* pool, const TextureCacheEntry&, bool object, bool piece) {
    EXPECT_EQ(pool->format, 2);
    EXPECT_EQ(pool->paletteFlag, 4);
    if (!object && !piece) EXPECT_EQ(pool->widthKey + 1, course.skyTextureSide);
    ++(object ? objects : piece ? skyline : sky);
  });
  EXPECT_GT(objects, 0);
  EXPECT_GT(skyline, 0);
  EXPECT_GT(sky, 0);
  // Each keyed object: palette, transparency by key, the key (entry 255), the quad, then all put back.
  const std::string key = "setstate 12 " + std::to_string(static_cast<intptr_t>(course.palette[255]));
  int keyed = 0;
  for (size_t i = 0; i + 2 < calls.size(); ++i) {
    if (calls[i] != "setstate 10 1" || calls[i + 1] != key || i == 0 || calls[i - 1] != "tupdate 0") continue;
    ++keyed;
    const auto back = std::find(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end(), "setstate 12 4278190080");
    ASSERT_NE(back, calls.end());
    EXPECT_EQ(*(back - 1), "tupdate 0");
    EXPECT_EQ(*(back + 1), "setstate 10 0");
  }
  EXPECT_GT(keyed, 0);
}

// The adaptive steps: cells lower than the tile step keep their plain texture; shadows on cells lower than the
// decal step darken the whole cell (drawn here, where the soft mask tiles find no texture).
TEST_F(HardwareFrameTest, AdaptiveStepsKeepLowCellsPlainAndTheirShadowsWhole) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  struct Case {
    int32_t tileStep, decalStep;
    bool tiles, allShadowsWhole;
  };
  const AdaptiveDetail saved = gAdaptive;
  for (const Case& c : {Case{1, 1, true, false}, Case{100000, 1, false, false}, Case{1, 100000, true, true}}) {
    SCOPED_TRACE(std::to_string(c.tileStep) + " " + std::to_string(c.decalStep));
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    gAdaptive.stepWhole[0] = c.tileStep, gAdaptive.stepWhole[1] = c.decalStep;
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    EXPECT_EQ(stats.tiles > 0, c.tiles);
    EXPECT_GT(stats.shadows, 20);
    if (c.allShadowsWhole) {
      EXPECT_EQ(stats.drawnShadows, stats.shadows);
    }
  }
  gAdaptive = saved;
}

// Bands of ground at different levels of detail meet without gaps: the finer band walks back over the last coarse
// lines, so nothing of the far limit is seen below the ground but for a stray pixel where a clipped cell meets its
// neighbour. Objects and the pin's flag are left out, being no ground.
TEST_F(HardwareFrameTest, NothingBehindTheGroundShowsThroughIt) {
  ASSERT_TRUE(loaded_);
  std::string error;
  for (int hole : {1, 2}) {
    ASSERT_TRUE(holeview::LoadDemoHole(folder_, hole, error)) << error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 3, error)) << error;
    vortellive.setstate(15, seethrough::kFogColour);
    vortellive.setstate(105, reinterpret_cast<intptr_t>(seethrough::FarOnlyFogTable()));
    for (const char* camera : {"tee", "fairway", "green"}) {
      SCOPED_TRACE("hole " + std::to_string(hole) + " " + camera);
      TGolfView view = CameraView(camera);
      // Objects of no height are too low to be drawn in any band (the pin's stays, for the flag animation).
      CourseSceneData& course = CurrentCourseScene();
      std::vector<int32_t> heights;
      for (size_t k = 0; k < course.objectTypes.size(); ++k) {
        heights.push_back(course.objectTypes[k].worldHeight);
        if (static_cast<int>(k) != kPinObjectType) course.objectTypes[k].worldHeight = 0;
      }
      holeview::Picture picture;
      HoleFlagAnimated = true;
      const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
      HoleFlagAnimated = false;
      for (size_t k = 0; k < heights.size(); ++k) course.objectTypes[k].worldHeight = heights[k];
      ASSERT_GT(stats.batchedQuads, 500);
      ASSERT_EQ(stats.sprites, 0);
      // Where the module mirrors the sky in the water, the water's cells are left out over the far limit.
      const int32_t to = stats.waterRow >= 0 ? stats.waterRow - view.viewTop : picture.height;
      std::string first;
      EXPECT_LE(seethrough::PixelsUnderGround(picture.pixels.data(), picture.width, picture.width, picture.height,
                                              seethrough::kFogColour565, view.centreY + 1, to, &first),
                3)
          << "first at " << first;
    }
    holeview::CloseDirect3D();
  }
  ASSERT_TRUE(holeview::LoadDemoHole(folder_, 2, error)) << error;
}

// A 16-bit picture w x h, its hot spot at its foot.
std::vector<uint8_t> TallSprite(int32_t w, int32_t h) {
  shapetools::Image image;
  image.type = 0x78;
  image.width = w, image.height = h;
  image.centrex = w / 2, image.centrey = h;
  image.pixels.assign(static_cast<size_t>(w) * h, 0x07E0);
  return shapetools::shapefile({{"fr01", image}});
}

// Each piece goes to the card through the texture cache's 256 x 256 sprite slot and is let go once drawn, so one
// slot serves both pieces and the next sprite.
TEST_F(HardwareFrameTest, AMovieInSceneModeIsDrawnWithTheHoleInTwoPieces) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  // The module hands out texture handles for this test only: the other tests draw with none.
  struct NoCacheAfter {
    void (*control)(const char*, intptr_t);
    ~NoCacheAfter() {
      ResetTextureCache();
      control("textures", 0);
    }
  } after{control};
  control("textures", 1);
  SetUpTextureCache(false, 0, 0);
  // The sprite images' slots: 4-4-4-4 textures of 256 x 256.
  std::vector<std::string> uploads, selects;
  std::vector<const TextureCacheEntry*> slots;
  for (const TextureCachePool* p : TextureCachePools(1)) {
    if (p->widthKey != 255 || p->format != 7) continue;
    for (const TextureCacheEntry& e : p->entries) {
      uploads.push_back("tupdate " + std::to_string(e.texture));
      selects.push_back("settexture " + std::to_string(e.texture));
      slots.push_back(&e);
    }
  }
  ASSERT_FALSE(slots.empty());
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
  const std::vector<uint8_t> bytes = TallSprite(300, 600);
  TShapeMovie movie;
  ASSERT_EQ(OpenMovieFromBytes(movie, bytes), 0);
  TMovieAnimation a;
  Vector3 at = view.focusPoint;
  ASSERT_EQ(a.Place(&movie, 0, &view, at.x, at.y, at.z), 0);
  ASSERT_EQ(AddAnimation(2, &a, 0, 0, 0), 0);

  struct Seen {
    HardwareFrameStats stats;
    int32_t uploads = 0, selects = 0;
  };
  auto frame = [&](int scene) {
    AnimationList().SetSceneMode(scene);
    control("reset", 0);
    Seen seen;
    seen.stats = DrawHoleHardware(view, &view.focusPoint);
    for (int i = 0; i < count(); ++i) {
      const std::string c = call(i);
      seen.uploads += std::count(uploads.begin(), uploads.end(), c) > 0;
      seen.selects += std::count(selects.begin(), selects.end(), c) > 0;
    }
    return seen;
  };
  // Outside scene mode the animation draws itself over the picture, not in the scene.
  const Seen plain = frame(0);
  EXPECT_EQ(plain.stats.animationSprites, 0);
  EXPECT_EQ(plain.uploads, 0);
  // In scene mode its 300 x 600 frame goes through the 256 x 256 sprite slot twice: top rows, then the rest.
  const Seen scene = frame(1);
  EXPECT_EQ(scene.stats.animationSprites, 1);
  EXPECT_EQ(scene.uploads, 2);
  EXPECT_EQ(scene.selects, 2);
  for (const TextureCacheEntry* e : slots) EXPECT_EQ(e->inUse, 0u);
  EXPECT_TRUE(TakeQueuedSceneSprites().empty());
  RemoveAllAnimations();
}

// The frame's colour key lies between the two colours the water uses most and is moved off the course's colours:
// two steps of 2, then steps of 0x100.
TEST(FrameColourKeyTest, BetweenTheWatersColoursAndOffThePalettes) {
  CourseSceneData course;
  CourseImage& water = course.textures[5].image;
  water.shape.assign(16 + 4 * 4, 1);
  std::fill(water.shape.begin(), water.shape.begin() + 16, uint8_t{0});
  water.shape[4] = 4, water.shape[6] = 4;  // 4 x 4
  for (int i = 0; i < 5; ++i) water.shape[16 + i] = 2;  // 11 of index 1, 5 of index 2
  course.palette[1] = 0xFF102030u, course.palette[2] = 0x80305070u;
  const struct {
    std::vector<uint32_t> taken;  // colours the palette has besides the water's
    uint32_t key;
  } cases[] = {{{}, 0xFF203850u},
               {{0xFF203850u}, 0xFF203852u},
               {{0xFF203850u, 0xFF203852u}, 0xFF203854u},
               {{0xFF203850u, 0xFF203852u, 0xFF203854u}, 0xFF203954u}};
  for (const auto& c : cases) {
    for (size_t i = 0; i < c.taken.size(); ++i) course.palette[10 + i] = c.taken[i];
    EXPECT_EQ(FrameColourKey(course), c.key) << c.taken.size();
  }
  // The key kept from the last frame is no clash: the next frame keeps it.
  course.palette[255] = FrameColourKey(course);
  EXPECT_EQ(FrameColourKey(course), course.palette[255]);
  course.textures[5].image = CourseImage{};
  course.palette[255] = 0x12345678u;
  EXPECT_EQ(FrameColourKey(course), 0x12345678u);  // no water texture: the palette's own key stays
}

// Palettised textures take the course palette from the card: each frame sends it once it has cleared, and the frame
// keeps its colour key as the palette's entry 255. Direct-colour textures send no palette.
TEST_F(HardwareFrameTest, APalettisedFrameSendsTheCoursePalette) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  ASSERT_TRUE(recorder.count && recorder.call && recorder.control);
  const RenderStart saved = gRenderStart;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
  for (const bool palettised : {false, true}) {
    SCOPED_TRACE(palettised);
    gRenderStart.backEndKind = palettised ? 1 : 4;
    gRenderStart.format2Supported = palettised;
    EXPECT_EQ(SceneTexturesPalettised(), palettised);
    recorder.control("reset", 0);
    DrawHoleHardware(view, &view.focusPoint);
    std::vector<std::string> calls;
    for (int i = 0; i < recorder.count(); ++i) calls.emplace_back(recorder.call(i));
    const auto clear = std::find(calls.begin(), calls.end(), "clearwindow");
    ASSERT_NE(clear, calls.end());
    const auto palette = std::find(calls.begin(), calls.end(), "tupdate 0");
    if (palettised) {
      EXPECT_LT(clear, palette);
      EXPECT_LT(palette, std::find(calls.begin(), calls.end(), "drawquad"));
    } else {
      EXPECT_EQ(palette, calls.end());
    }
    EXPECT_EQ(CurrentCourseScene().palette[255], FrameColourKey(CurrentCourseScene()));
  }
  gRenderStart = saved;
}

// The green caddie: made from its image set at the target, drawn with the hole on the hardware path, reloaded only
// for another digit, gone when its set is missing and when the hole changes.
TEST_F(HardwareFrameTest, TheGreenCaddieStandsAtTheTargetAndGoesWithTheHole) {
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(TGreenCaddieAnimation::FileName(3, false, false), "c3f.fsh");
  EXPECT_EQ(TGreenCaddieAnimation::FileName(0, true, true), "c0bpip.fsh");
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  Vector3 pin;
  ASSERT_TRUE(PinGroundPoint(&pin));
  TGreenCaddieAnimation* c = CreateGreenCaddie("\\DATA", &view, 0, false, false, pin);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GreenCaddie(false, false), c);
  EXPECT_EQ(c->behindEye, 0);
  EXPECT_GT(c->scale, 0);
  // Placed again with the same digit: the same instance, its movie kept.
  const uint8_t* first = c->movie.FrameRef(1);
  EXPECT_EQ(CreateGreenCaddie("\\DATA", &view, 0, false, false, pin), c);
  EXPECT_EQ(c->movie.FrameRef(1), first);
  ASSERT_EQ(AddAnimation(2, c, 0, 0, 0), 0);
  AnimationList().SetSceneMode(1);
  EXPECT_EQ(DrawHoleHardware(view, &view.focusPoint).animationSprites, 1);
  AnimationList().SetSceneMode(0);
  // A digit without images: no caddie for that view and side.
  EXPECT_EQ(CreateGreenCaddie("\\DATA", &view, 7, false, false, pin), nullptr);
  EXPECT_EQ(GreenCaddie(false, false), nullptr);
  ASSERT_NE(CreateGreenCaddie("\\DATA", &view, 0, true, false, pin), nullptr);
  FreeGreenCaddieAnimations();
  EXPECT_EQ(GreenCaddie(true, false), nullptr);
  for (int i = 0; i < TAnimationList::kEntries; ++i) EXPECT_EQ(AnimationList().entries[i].animation, nullptr);
}

// The inset's green caddies beside the golfer in a secondary picture: the front one with the golfer's first image,
// the one seen from behind with its second; never in the live picture, nor when the side asked for has none.
TEST_F(HardwareFrameTest, ASecondaryPictureDrawsTheInsetsCaddieOfTheSideTheFlagsChoose) {
  ASSERT_TRUE(loaded_);
  namespace fs = std::filesystem;
  const fs::path golfer = fs::path(folder_) / "DATA" / "GOLFER";
  ASSERT_TRUE(fs::exists(golfer / "c0f.fsh"));
  fs::copy_file(golfer / "c0f.fsh", golfer / "c0fpip.fsh", fs::copy_options::overwrite_existing);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  Vector3 pin;
  ASSERT_TRUE(PinGroundPoint(&pin));
  ASSERT_NE(CreateGreenCaddie("\\DATA", &view, 0, false, true, pin), nullptr);
  // A live frame drawn for no page (the overhead view shown in its stead) has the caddie too.
  const struct {
    int passFlag;
    uint32_t viewFlags;
    bool paged;
    int caddies;
  } cases[] = {{1, kViewGolferFirst, true, 1}, {1, kViewGolferSecond, true, 0}, {0, kViewGolferFirst, true, 0},
               {1, kViewBalls, true, 0},       {0, kViewGolferFirst, false, 1}, {0, kViewGolferSecond, false, 0},
               {1, kViewGolferFirst, false, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(DrawHardwareSceneFrame(view, 1, c.passFlag, c.viewFlags, HardwareWater::Auto, c.paged).caddieSprites,
              c.caddies)
        << "pass " << c.passFlag << " flags " << c.viewFlags << " paged " << c.paged;
  FreeGreenCaddieAnimations();
  fs::remove(golfer / "c0fpip.fsh");
}

// The round's share of a ball flying 30 yards a second away from the tee: the recorded flight, the meter's swing and
// the ball textures (image 1 the ball, image 2 its shadow: a grey disc, clear round it).
class FlyingBallRound : public RoundInterfaceProvider {
 public:
  // `indexed`: the images are palette indices with a palette of their own, not direct colour.
  FlyingBallRound(const Vector3& from, const Vector3& direction, bool indexed = false)
      : from_(from), direction_(direction) {
    shapetools::Image image;
    image.type = indexed ? 0x7B : 0x78;
    image.width = image.height = 64;
    image.pixels.assign(64 * 64, indexed ? 1 : 0xFFFF);
    if (indexed) {
      shapetools::Clut clut;
      clut.type = 0x29;
      clut.entries.assign(256, 0x07FF);
      image.records.push_back(clut);
    }
    shapetools::Image shadow = image;
    shadow.width = shadow.height = 16;
    shadow.pixels.assign(16 * 16, indexed ? 255 : 0);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if (std::hypot(x + 0.5f - 8.0f, y + 0.5f - 8.0f) < 8.0f)
          shadow.pixels[static_cast<size_t>(y) * 16 + x] = indexed ? 2 : 0xA514;
    const std::vector<uint8_t> file = shapetools::shapefile({{"none", image}, {"ball", image}, {"shad", shadow}});
    textures_ = MemAllocHandle(file.size(), 0);
    std::memcpy(MemLock(textures_), file.data(), file.size());
    MemUnlock(textures_);
  }
  ~FlyingBallRound() override { MemFreeHandle(textures_); }
  Vector3 At(uint32_t ms) const {
    const float t = static_cast<float>(ms) * 0.03f;
    return Vector3{from_.x + direction_.x * t, from_.y + direction_.y * t, from_.z + 5.0f};
  }
  bool SampleShotReplay(uint32_t elapsed, float* p, uint8_t* event, bool* ended) override {
    const Vector3 at = At(elapsed);
    p[0] = at.x, p[1] = at.y, p[2] = at.z;
    std::memset(event, 0, kBallEventBytes);
    event[kBallFlagMoving] = 1;
    *ended = false;
    return true;
  }
  bool MeterSwing(float* power, float* curve) override {
    *power = power_, *curve = curve_;
    return meter_;
  }
  MemHandle GameUIShape(uint32_t n) override { return n == 4 ? textures_ : 0; }
  bool meter_ = true;
  float power_ = 1.0f, curve_ = 0.0f;

 private:
  Vector3 from_, direction_;
  MemHandle textures_ = 0;
};

// The streak: two blended triangles behind a ball swung past full power, on every render back end but kind 4; the
// charge's longer tail reaches 100 ms back instead of 70.
TEST_F(HardwareFrameTest, TheStreakIsDrawnOnBackEndsOtherThanKindFour) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  TGolfView view = CameraView("tee");
  const Vector3 ahead{-view.backS, -view.backC, 0.0f};
  FlyingBallRound round(view.focusPoint, ahead);
  RoundInterfaceProvider* saved = Svc().round;
  Svc().round = &round;
  const RenderStart savedStart = gRenderStart;
  struct Case {
    const char* name;
    int backEnd;
    bool meter;
    float power, curve;
    uint32_t shotType;
    int grounded, firstContact;
    bool drawn;
  };
  const Case cases[] = {
      {"Glide", 1, true, 1.04f, 0.0f, 0, 0, 0, true},
      {"ATI", 3, true, 1.04f, 0.0f, 1, 0, 0, true},
      {"software module", 7, true, 1.04f, 0.0f, 3, 0, 0, true},
      {"Direct3D", 4, true, 1.04f, 0.0f, 0, 0, 0, false},
      {"full power", 1, true, 1.0f, 0.0f, 0, 0, 0, false},
      {"curved", 1, true, 1.04f, 0.2f, 0, 0, 0, false},
      {"no meter", 1, false, 1.04f, 0.0f, 0, 0, 0, false},
      {"shot type 4", 1, true, 1.04f, 0.0f, 4, 0, 0, false},
      {"on the ground", 1, true, 1.04f, 0.0f, 0, 1, 0, false},
      {"after the first contact", 1, true, 1.04f, 0.0f, 0, 0, 1, false},
  };
  // The hole's own triangles (cells split in two) are the same every frame of the view.
  const auto triangles = [&] {
    int n = 0;
    for (int i = 0; i < count(); ++i) n += std::string(call(i)) == "drawtri";
    return n;
  };
  control("reset", 0);
  DrawHoleHardware(view, &view.focusPoint);
  const int hole = triangles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gRenderStart.backEndKind = static_cast<uint8_t>(c.backEnd);
    round.meter_ = c.meter, round.power_ = c.power, round.curve_ = c.curve;
    TBallAnimation ball;
    ball.view = &view;
    ball.playing = 1;
    ball.shotType = c.shotType;
    ball.replayElapsed = 400;
    ball.ball.position = round.At(400);
    ball.ball.flags[kBallFlagMoving - 1] = 1;
    ball.ball.flags[kBallFlagGrounded - 1] = static_cast<uint8_t>(c.grounded);
    ball.ball.flags[kBallFlagFirstContact - 1] = static_cast<uint8_t>(c.firstContact);
    control("reset", 0);
    ball.QueueSceneSprites();
    DrawHoleHardware(view, &view.focusPoint);
    EXPECT_EQ(triangles() - hole, c.drawn ? 2 : 0);
  }
  // The tail's end: where the replay had the ball 70 ms, or on a charge 100 ms, before.
  gRenderStart.backEndKind = 1;
  round.power_ = 1.04f, round.curve_ = 0.0f;
  for (const auto& [longStreak, back] : {std::pair{0, 70u}, {1, 100u}}) {
    TBallAnimation ball;
    ball.view = &view;
    ball.playing = 1;
    ball.longStreak = longStreak;
    ball.replayElapsed = 400;
    ball.ball.position = round.At(400);
    ball.ball.flags[kBallFlagMoving - 1] = 1;
    ball.ball.flags[kBallFlagGrounded - 1] = 0;
    TakeQueuedSceneSprites();
    ball.QueueSceneSprites();
    const std::vector<SceneTriangle> tail = TakeQueuedSceneTriangles();
    ASSERT_EQ(tail.size(), 2u);
    ScreenPointF earlier;
    view.ProjectToScreenFloat(round.At(400 - back), &earlier);
    EXPECT_NEAR(tail[0].x[0], earlier.x, 0.01f) << longStreak;
    EXPECT_NEAR(tail[0].y[0], earlier.y, 0.01f) << longStreak;
    EXPECT_EQ(tail[0].colour[1], longStreak ? 0xC0FFFFFFu : 0x80FFFFFFu);
  }
  gRenderStart = savedStart;
  Svc().round = saved;
}

// The round's share for a ball on the ground three steps from the view's focus, in place while it lives.
struct BallRoundAhead {
  explicit BallRoundAhead(const TGolfView& view)
      : at(Ground(view.focusPoint.x + view.backS * 3.0f, view.focusPoint.y + view.backC * 3.0f)), round(at, Vector3{}) {
    Svc().round = &round;
  }
  ~BallRoundAhead() { Svc().round = saved; }
  BallRoundAhead(const BallRoundAhead&) = delete;
  BallRoundAhead& operator=(const BallRoundAhead&) = delete;
  static Vector3 Ground(float x, float y) { return Vector3{x, y, GetTerrainHeight(x, y)}; }
  Vector3 at;
  FlyingBallRound round;
  RoundInterfaceProvider* saved = Svc().round;
};

// The pitch mark in scene mode: the shadow's disc in black, drawn with the hole each frame; the ground shows round it.
TEST_F(HardwareFrameTest, ThePitchMarkIsTheShadowsDiscInBlack) {
  ASSERT_TRUE(loaded_);
  TGolfView view = CameraView("green");
  const BallRoundAhead ahead(view);
  const Vector3 at = ahead.at;
  TBallAnimation ball;
  ball.view = &view;
  ball.pitchMarked = 1;
  ball.pitchMarkAt = at;
  ScreenPointF p;
  view.ProjectToScreenFloat(at, &p);
  const MARect r = ShadowSpriteRect(p.x, p.y, BallPixelSize(view, at) + 1.0f, true);
  ASSERT_GE(r.right - r.left, 6);
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  holeview::Picture ground, marked;
  holeview::DrawDirect3D(view, ground);
  ball.QueuePitchMark();
  const HardwareFrameStats stats = holeview::DrawDirect3D(view, marked);
  holeview::CloseDirect3D();
  EXPECT_EQ(stats.animationSprites, 1);
  const auto pixel = [](const holeview::Picture& picture, int32_t x, int32_t y) {
    return picture.pixels[static_cast<size_t>(y) * 640 + x];
  };
  const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  EXPECT_EQ(pixel(marked, cx, cy), 0) << "black at the middle";
  EXPECT_NE(pixel(ground, cx, cy), 0);
  for (const auto& [x, y] : {std::pair{r.left, r.top}, {r.right - 1, r.top}, {r.left, r.bottom - 1}})
    EXPECT_EQ(pixel(marked, x, y), pixel(ground, x, y)) << "the ground at the corner " << x << "," << y;
}

// A ball at rest is drawn over its shadow: the two lie at one depth on the late list, which is drawn last pushed
// first; the shadow's grey disc (down and left of the ball) took half of the white ball when it went down after it.
TEST_F(HardwareFrameTest, ABallAtRestIsDrawnOverItsShadow) {
  ASSERT_TRUE(loaded_);
  TGolfView view = CameraView("green");
  const BallRoundAhead ahead(view);
  const Vector3 at = ahead.at;
  const uint32_t savedFlags = holeview::StillViewFlags;
  holeview::StillViewFlags = kViewBalls;
  const RenderStart savedStart = gRenderStart;
  gRenderStart.hardwareActive = 1;  // the ball's textures go through the cache
  {
    GolferBeforeTheModule setup;
    ASSERT_TRUE(setup.ready) << setup.error;
    setup.golfer->ball.position = at;
    setup.golfer->ball.lie = 1;  // fairway: no marker, and a shadow
    setup.golfer->ball.Flag(kBallFlagGrounded) = 1;
    holeview::Picture picture;
    const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
    EXPECT_EQ(stats.ballSprites, 1);
    const TBallAnimation::SpritePlan plan = GolferBall(*setup.golfer).ComputeBallScreenPlacement(view, true);
    const MARect r = plan.ball.rect;
    ASSERT_GE(r.right - r.left, 4);
    // The shadow reaches into the ball's rectangle, so the order shows.
    ASSERT_LT(plan.shadow.rect.left, r.left + 2);
    int white = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint16_t c = picture.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
        white += (c >> 11) >= 28 && ((c >> 5) & 63) >= 56 && (c & 31) >= 28;
      }
    EXPECT_EQ(white, (r.right - r.left) * (r.bottom - r.top));
  }
  gRenderStart = savedStart;
  holeview::StillViewFlags = savedFlags;
}

// A picture's part laid over a rectangle (the hardware ball): only the part's texels, tinted, through drvd3d.
TEST_F(HardwareFrameTest, APartOfAPictureIsLaidOverItsRectangleTinted) {
  ASSERT_TRUE(loaded_);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  // 64 x 64: the left half red, the right half white.
  shapetools::Image image;
  image.type = 0x78;
  image.width = image.height = 64;
  image.pixels.resize(64 * 64);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = (i % 64) < 32 ? 0xF800 : 0xFFFF;
  const std::vector<uint8_t> file = shapetools::shapefile({{"part", image}});
  SceneSprite sprite;
  sprite.file = file.data(), sprite.entry = locateshapenum(file.data(), 0);
  ASSERT_NE(sprite.entry, nullptr);
  sprite.x = 100.0f, sprite.y = 100.0f, sprite.depth = 0.5f;
  sprite.width = sprite.height = 20.0f;
  sprite.srcLeft = 40, sprite.srcTop = 8, sprite.srcRight = 56, sprite.srcBottom = 24;
  sprite.tint = 0xFF808080u;
  QueueSceneSprite(sprite);
  holeview::Picture picture;
  const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
  holeview::CloseDirect3D();
  EXPECT_EQ(stats.animationSprites, 1);
  ASSERT_EQ(picture.pixels.size(), 640u * 480u);
  // White halved: grey across the whole rectangle, no red of the picture's other half.
  for (const auto& [x, y] : {std::pair{101, 101}, {110, 110}, {118, 118}}) {
    const uint16_t c = picture.pixels[static_cast<size_t>(y) * 640 + x];
    const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
    EXPECT_NEAR(r, 16, 2) << x << "," << y;
    EXPECT_NEAR(g, 32, 4) << x << "," << y;
    EXPECT_NEAR(b, 16, 2) << x << "," << y;
  }
}

// With the texture cache in use the hardware ball and shadow are converted once into the cache under 100 and 101 and
// drawn from there; a cache emptied (the display came back) has them put there again at the next scene-mode switch.
TEST_F(HardwareFrameTest, TheHardwareBallAndShadowAreCachedUnderTheirIdentifiers) {
  ASSERT_TRUE(loaded_);
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  ASSERT_TRUE(TextureCacheActive());
  const RenderStart savedStart = gRenderStart;
  gRenderStart.hardwareActive = 1;
  FlyingBallRound round(Vector3{}, Vector3{0.0f, 1.0f, 0.0f});
  RoundInterfaceProvider* saved = Svc().round;
  Svc().round = &round;
  LoadBallTextures();
  int32_t ballSide = 0, shadowSide = 0;
  TextureCacheEntry* const ball = CachedBallTexture(kBallTextureId, &ballSide);
  TextureCacheEntry* const shadow = CachedBallTexture(kShadowTextureId, &shadowSide);
  ASSERT_NE(ball, nullptr);
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(ballSide, 64);
  EXPECT_EQ(shadowSide, 16);
  EXPECT_TRUE(TextureHandleIsValid(ball, 100));
  EXPECT_TRUE(TextureHandleIsValid(shadow, 101));
  // Looked up again, they are the same cached textures: nothing converted anew.
  LoadBallTextures();
  EXPECT_EQ(CachedBallTexture(kBallTextureId, nullptr), ball);
  EXPECT_EQ(CachedBallTexture(kShadowTextureId, nullptr), shadow);
  ClearTextureCache();
  EXPECT_EQ(CachedBallTexture(kBallTextureId, nullptr), nullptr);
  TBallAnimation animation;
  animation.SetSceneMode(1);
  EXPECT_NE(CachedBallTexture(kBallTextureId, nullptr), nullptr);
  EXPECT_NE(CachedBallTexture(kShadowTextureId, nullptr), nullptr);
  holeview::CloseDirect3D();
  EXPECT_EQ(CachedBallTexture(kBallTextureId, nullptr), nullptr) << "the cache went with the module";
  Svc().round = saved;
  gRenderStart = savedStart;
}

// The palette a palettised board last took, whatever texture it came with.
const void* gBoardPalette = nullptr;
intptr_t (*gPassedTupdate)(intptr_t, const void*, const void*) = nullptr;
intptr_t TakeBoardPalette(intptr_t texture, const void* texels, const void* palette) {
  if (palette) gBoardPalette = palette;
  return gPassedTupdate(texture, texels, palette);
}

// On a palettised board the ball and its shadow go up with their own palette; the course's goes back to the board
// at once, or the hole's first frame would lay the ground in the ball's colours.
TEST_F(HardwareFrameTest, ThePalettisedBallLeavesTheCoursePaletteOnTheBoard) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const CachedRecorder recorder;
  ASSERT_TRUE(recorder.control);
  ResetTextureCache();
  recorder.control("textures", 1);
  gRenderStart.hardwareActive = 1;
  gRenderStart.backEndKind = 1;
  gRenderStart.format2Supported = true;
  ASSERT_TRUE(SceneTexturesPalettised());
  SetUpTextureCache(true, 1, 0);  // no direct-colour slots at the ball's side
  FlyingBallRound round(Vector3{}, Vector3{0.0f, 1.0f, 0.0f}, true);
  RoundInterfaceProvider* saved = Svc().round;
  Svc().round = &round;
  gPassedTupdate = vortellive.tupdate;
  vortellive.tupdate = TakeBoardPalette;
  gBoardPalette = nullptr;
  LoadBallTextures();
  vortellive.tupdate = gPassedTupdate;
  Svc().round = saved;
  ASSERT_NE(CachedBallPalette(kBallTextureId), nullptr) << "the ball went up as palette indices";
  ASSERT_NE(CachedBallPalette(kShadowTextureId), nullptr);
  EXPECT_EQ(gBoardPalette, CurrentCourseScene().palette.data()) << "the board keeps the ball's palette";
}

}  // namespace

namespace {

// Still water's depth: the land's band moved to the upper half's, the same fraction of it and clamped to it, so it
// lies behind all land; read back it gives the depth the land would (within a value's rounding) with the water
// marker, and land none.
TEST(StillWater, DepthMovesBehindTheLandAndReadsBackMarkedAtItsOwnDepth) {
  InitDepthBands();
  const DepthBand &land = DepthBands[3], &water = DepthBands[1];
  const struct {
    float z, expected;
  } cases[] = {{land.near, water.near},
               {land.far, water.far},
               {land.near + land.range * 0.25f, water.near + water.range * 0.25f},
               {0.0f, water.near},
               {0.9f, water.far}};
  for (const auto& c : cases) EXPECT_NEAR(RemapWaterDepth(c.z), c.expected, 1e-6f) << c.z;
  for (const float distance : {2.0f, 40.0f, 180.0f, 330.0f}) {
    SCOPED_TRACE(distance);
    const float z = DepthFractionForDistance(distance, 3);
    EXPECT_GT(RemapWaterDepth(z), land.far);
    std::vector<uint16_t> values = {static_cast<uint16_t>(z * 65535.0f),
                                    static_cast<uint16_t>(RemapWaterDepth(z) * 65535.0f)};
    MarkLiveDepth(values);
    EXPECT_EQ(values[0] & 1, 0);
    EXPECT_EQ(values[1] & 1, 1);
    EXPECT_NEAR(values[1] & 0x7FFE, values[0] & 0x7FFE, 8);
    EXPECT_NEAR(values[0] & 0x7FFE, SoftwareDepthValue(distance, false), 8);
  }
}

TEST(FogTable, LevelsForDirect3DAndOtherBackEnds) {
  struct Case {
    int level;
    bool direct3D;
    std::vector<std::pair<int, int>> entries;  // index, value
  };
  const Case cases[] = {
      {0, true, {{0, 0}, {31, 0}, {63, 0}}},
      {1, true, {{0, 0}, {1, 5}, {19, 95}, {20, 100}, {31, 100}, {32, 0}, {62, 0}, {63, 100}}},
      // Start 20, growing by 1.1 and 20: 20, 40, 62, 86, ... up to the ceiling of 180.
      {2, true, {{0, 20}, {1, 40}, {2, 62}, {3, 86}, {31, 180}, {32, 0}, {63, 180}}},
      {3, true, {{0, 40}, {1, 65}, {31, 240}, {63, 240}}},
      {1, false, {{0, 0}, {31, 0}, {32, 0}, {33, 5}, {63, 155}}},
      {2, false, {{32, 0}, {33, 4}, {34, 8}, {63, 240}}},
      {4, true, {{0, 0}, {63, 0}}},
  };
  for (const Case& c : cases) {
    uint8_t table[64];
    std::memset(table, 0xAA, sizeof table);
    MakeFogTable(c.level, c.direct3D, table);
    for (const auto& [index, value] : c.entries)
      EXPECT_EQ(table[index], value) << "level " << c.level << (c.direct3D ? " Direct3D" : " other") << " entry "
                                     << index;
  }
}

TEST_F(HardwareFrameTest, DefaultStatesSendFogOnlyAboveLevelZero) {
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const Recorder recorder;
  const auto count = recorder.count;
  const auto call = recorder.call;
  const auto control = recorder.control;
  ASSERT_TRUE(count && call && control);
  // Level 2 on a module that turns fog on, and on one that refuses it (the table is then not sent).
  for (const auto& [level, accepted] : {std::pair{0, 1}, {2, 1}, {2, 0}}) {
    control("reset", 0);
    control("setstate", accepted);
    SendDefaultRenderStates(level);
    std::vector<std::string> calls;
    for (int i = 0; i < count(); ++i) calls.emplace_back(call(i));
    ASSERT_GE(calls.size(), 6u);
    const std::vector<std::string> defaults(calls.begin(), calls.begin() + 6);
    EXPECT_EQ(defaults, (std::vector<std::string>{"setstate 7 1", "setstate 5 1", "setstate 6 1", "setstate 11 0",
                                                  "setstate 4 1", "setstate 2 0"}));
    if (level == 0) {
      EXPECT_EQ(calls.size(), 6u);
    } else if (!accepted) {
      ASSERT_EQ(calls.size(), 7u);
      EXPECT_EQ(calls[6], "setstate 21 1");
    } else {
      ASSERT_EQ(calls.size(), 9u);
      EXPECT_EQ(calls[6], "setstate 21 1");
      EXPECT_EQ(calls[7], "setstate 15 " + std::to_string(0xFFD0E0FFu));
      EXPECT_EQ(calls[8].rfind("setstate 105 ", 0), 0u);
    }
  }
}


// The Direct3D fog curve runs near to far over its first half and the module picks an entry by depth: the hole's
// ground must spread over that half, or every pixel takes the same fog.
TEST_F(HardwareFrameTest, TheGroundSpreadsOverTheFogCurveSoDistantGroundIsFoggedMore) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const auto control = Recorder{}.control;
  const auto depths = ModuleProc<void (*)(float*, float*)>(vortellive.module, "recordmodule_depths");
  const auto fogTable = ModuleProc<const uint8_t* (*)()>(vortellive.module, "recordmodule_fogtable");
  ASSERT_TRUE(control && depths && fogTable);
  const uint8_t kind = gRenderStart.backEndKind;
  gRenderStart.backEndKind = 4;
  control("reset", 0);
  control("setstate", 1);
  SendDefaultRenderStates(3);
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
  DrawHoleHardware(view, &view.focusPoint);
  gRenderStart.backEndKind = kind;
  float nearest = 0.0f, farthest = 0.0f;
  depths(&nearest, &farthest);
  // The entry of the 64 that a depth reads (the module expands them over its 256 by depth x 255).
  const auto entry = [](float z) { return static_cast<int>(std::lround(z * 255.0f) * 63 / 255); };
  EXPECT_GE(entry(nearest), 0);
  EXPECT_LT(entry(farthest), 32);  // never into the curve's empty middle
  EXPECT_GE(entry(farthest) - entry(nearest), 8);
  const uint8_t* table = fogTable();
  EXPECT_LT(table[entry(nearest)], table[entry(farthest)]);
  EXPECT_EQ(table[entry(farthest)], 240);  // the far ground as foggy as the sky at the far limit
  EXPECT_EQ(table[63], 240);
}

// The hardware ball and shadow are the texture file's second and third images, looked up again when the file the
// last look-up found goes away, and when an animation is switched into scene mode without them.
TEST(BallTextures, TheBallAndShadowComeFromTheTextureFileAndFollowItsHandle) {
  RoundInterfaceProvider* saved = Svc().round;
  struct NoTextures : RoundInterfaceProvider {
    MemHandle GameUIShape(uint32_t) override { return 0; }
  } none;
  Svc().round = &none;
  EXPECT_EQ(LoadBallTextures().ball, nullptr);
  {
    FlyingBallRound round(Vector3{}, Vector3{0.0f, 1.0f, 0.0f});
    Svc().round = &round;
    EXPECT_EQ(CurrentBallTextures().ball, nullptr);
    TBallAnimation ball;
    ball.SetSceneMode(1);
    const BallTextures t = CurrentBallTextures();
    ASSERT_NE(t.file, nullptr);
    EXPECT_EQ(t.ball, locateshapenum(t.file, 1));
    EXPECT_EQ(t.shadow, locateshapenum(t.file, 2));
    EXPECT_EQ(shapewidth(t.ball), 64);
    EXPECT_EQ(shapewidth(t.shadow), 16);
  }
  Svc().round = &none;
  EXPECT_EQ(CurrentBallTextures().ball, nullptr) << "the file went away";
  Svc().round = saved;
}

}  // namespace

namespace {

// A near object sprite of the demo course is drawn by its hot spot's scale, blended by its palette's alpha: the
// object's clear texels (entry 255, the key colour in the course palette) stay out of the picture, as in the far
// sprites' keyed draw.
class NearSpriteTest : public DemoHoleTest {};

TEST_F(NearSpriteTest, NearObjectSpritesLeaveTheirClearTexelsOut) {
  ASSERT_TRUE(loaded_);
  if (!memstarted()) initmem();
  const CourseSceneData& s = CurrentCourseScene();
  ASSERT_EQ(s.palette[255] & 0xFFFFFFu, 0xFF00FFu);
  for (int type : {1, 5, kPinObjectType}) {
    SCOPED_TRACE(type);
    const ObjectType& o = s.objectTypes[static_cast<size_t>(type)];
    ASSERT_TRUE(o.present);
    std::vector<uint16_t> pixels(128 * 128, 0x1234);
    SoftCommands().target = Surface16{pixels.data(), 128, 0, 0, 128, 128};
    const SpriteRowEntry row{64, 120, static_cast<int16_t>(o.image.width() * 2),
                             static_cast<int16_t>(o.image.height() * 2), 0x20000, static_cast<uint32_t>(type)};
    SoftCommands().spriteRows = reinterpret_cast<const uint8_t*>(&row);
    const RenderCommand list{kDrawSpriteList, 1, 0};
    ASSERT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&list)), 12u);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), uint16_t{0xF81F}), 0) << "key-coloured pixels drawn";
    EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [](uint16_t p) { return p != 0x1234; }), 20);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), uint16_t{0x1234}), 128 * 128 / 4) << "the clear part left alone";
  }
}

}  // namespace

// The objects of the line at which the walk turns to a finer band are placed by the finer lines that go back over
// it, not by the coarse line.
TEST_F(HardwareFrameTest, ObjectsAreLeftToTheFinerLinesAtABandChange) {
  ASSERT_TRUE(loaded_);
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  int32_t onChangedLines = 0;
  for (const char* camera : {"tee", "fairway", "green"}) {
    SCOPED_TRACE(camera);
    TGolfView view = CameraView(camera);
    HardwareWalkRecord walk;
    HardwareWalkTrace = &walk;
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    HardwareWalkTrace = nullptr;
    ASSERT_EQ(static_cast<int32_t>(walk.objects.size()), stats.sprites);
    ASSERT_EQ(static_cast<int32_t>(walk.changes.size()), stats.bandChanges);
    for (const HardwareWalkRecord::Object& o : walk.objects)
      for (const HardwareWalkRecord::Lines& l : walk.changes) {
        if (o.line < l.from || o.line >= l.to) continue;
        ++onChangedLines;
        EXPECT_LT(o.step, l.step) << "object on line " << o.line << " placed at the coarse step " << o.step;
      }
  }
  EXPECT_GT(onChangedLines, 0);  // the demo hole has objects on such lines
}
