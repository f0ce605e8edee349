// Hole 2 of the demo course drawn by the software path from the three cameras, against golden pictures. The
// pictures are kept at a quarter of the size (every fourth pixel of every fourth row) and must match exactly; a
// mismatch writes the whole picture beside the golden one as a TGA to look at. TEEBOX_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/core/memmgr.h"
#include "framework/core/services.h"
#include "golden.h"
#include "golf/game.h"
#include "golf/gridmode.h"
#include "golf/player.h"
#include "demohole.h"
#include "holeview.h"
#include "scene/install.h"
#include "scene/horizon.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/water.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/glide/glide.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/texcache.h"
#include "scene/skydome.h"
#include "scene/softscene.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/golferanim.h"
#include "scene/movieanim.h"
#include "scene/shotanim.h"
#include "shapewriter.h"
#include "support/tempfolder.h"

namespace {

holeview::Picture Quarter(const holeview::Picture& p) {
  holeview::Picture q;
  q.width = p.width / 4;
  q.height = p.height / 4;
  for (int32_t y = 0; y < q.height; ++y)
    for (int32_t x = 0; x < q.width; ++x) q.pixels.push_back(p.pixels[static_cast<size_t>(y) * 4 * p.width + x * 4]);
  return q;
}

class HoleGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The platform's memory, which the program's memory manager starts: the scaled blends convert pictures in it.
    if (!memstarted()) initmem();
    std::string pattern = TempFolderPattern("teebox_holegolden");
    folder_ = mkdtemp(pattern.data());
    std::string error;
    // As on the hardware display, the hole's water level is worked out at load (the software path has no use for it).
    Facts().hardwareDisplay = 1;
    loaded_ = LoadCachedDemoHole(folder_, 2, error);
    Facts().hardwareDisplay = 0;
    error_ = error;
    // The goldens show still water shades, whatever an automatic detail choice of another test left.
    GraphicsPref(kPrefAnimateWater) = 1;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  static std::string folder_, error_;
  static bool loaded_;
};
std::string HoleGoldenTest::folder_, HoleGoldenTest::error_;
bool HoleGoldenTest::loaded_ = false;

void ExpectGolden(const holeview::Picture& picture, const std::string& name, const std::string& scratch) {
  scenetest::ExpectGolden(Quarter(picture), picture, name, scratch);
}

// A full-screen view from the named camera, with what a golden picture must not take from the tests before it: the
// water's reflection reads both indices of the random table from where they stand, the sky follows the running
// average, and (`fullDetail`) the hardware path's adaptive steps give every tall enough cell its tile.
void PrepareCamera(TGolfView& view, const char* camera, bool fullDetail) {
  holeview::SetUpView(view, 640, 480, holeview::CameraByName(camera));
  RandomUp = RandomDown = 0;
  CancelViewBlend();
  Water() = WaterState{};
  if (fullDetail) gAdaptive = AdaptiveDetail{};
  ResetWaterForHole(CurrentHoleScene().header.glint);
}

TEST_F(HoleGoldenTest, HoleTwoFromTheThreeCamerasInSoftware) {
  ASSERT_TRUE(loaded_) << error_;
  for (const char* camera : {"tee", "fairway", "green"}) {
    SCOPED_TRACE(camera);
    TGolfView view;
    PrepareCamera(view, camera, false);
    holeview::Picture picture;
    const HoleDrawStats stats = holeview::DrawSoftware(view, picture);
    // Far ground at the coarse steps: hundreds of cells, not thousands.
    EXPECT_GT(stats.quads, 500);
    EXPECT_GT(stats.objects, 5);
    // Hole 2's borders are drawn with detail tiles and its trees cast shadows.
    EXPECT_GT(stats.tiles, 50);
    EXPECT_GT(stats.shadows, 5);
    ExpectGolden(picture, std::string("hole2_software_") + camera, folder_);
  }
  // The green camera sees the pin: the draw noted where.
  TGolfView view;
  holeview::SetUpView(view, 640, 480, 2);
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  EXPECT_GT(view.pinScreenPoint.x, 0);
  EXPECT_LT(view.pinScreenPoint.x, 640);
  EXPECT_NE(view.pinDepthValue, 0);
  // Seen this close the pin is drawn larger than its picture, placed by its hot spot: its light pole stands on the
  // rows from the noted top down to the green (before, it was drawn a picture's height too high, off the view).
  const int32_t top = std::max(view.pinScreenPoint.y, 0);
  ASSERT_LT(top + 40, picture.height);
  int whiteRows = 0;
  for (int32_t y = top + 2; y < top + 40; ++y)
    for (int32_t x = std::max(view.pinScreenPoint.x - 3, 0); x <= std::min(view.pinScreenPoint.x + 3, 639); ++x) {
      const uint16_t p = picture.pixels[static_cast<size_t>(y) * picture.width + x];
      if ((p >> 11) >= 22 && ((p >> 5) & 63) >= 44 && (p & 31) >= 22) {
        ++whiteRows;
        break;
      }
    }
  EXPECT_GE(whiteRows, 34);
}

// With the ball on the green the picture of the waving flag stands in for the pin, between shots and during a shot
// alike: no pin is drawn, no pin point noted, and the flag animation placed in that view keeps its cloth off the
// picture (one flag, not the picture and a cloth beside it).
TEST_F(HoleGoldenTest, OnTheGreenTheWavingFlagsPictureStandsInForThePinDuringAShotToo) {
  ASSERT_TRUE(loaded_) << error_;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TPlayer* golfer = CurrentGame()->players->GetPlayer(0);
  ASSERT_NE(golfer, nullptr);
  golfer->flags |= 1;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  holeview::Picture picture;
  TFlagAnimation& flag = *GameFlagAnimation(false);
  LoadSceneMovies("\\DATA");
  HoleFlagAnimated = false;
  RemoveAllAnimations();
  WaveFlagBetweenShots(&view);
  ASSERT_NE(flag.frameSource, nullptr) << "the cloth's movie";
  const struct {
    int lie;
    bool shot;
    int pins;
  } cases[] = {{7, false, 0}, {7, true, 0}, {1, false, 1}, {1, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "lie " << c.lie << (c.shot ? " during a shot" : ""));
    golfer->ball.lie = c.lie;
    ActiveGolferRecord = golfer;
    HoleFlagAnimated = c.shot;
    holeview::DrawSoftware(view, picture);
    const SoftSceneStats stats = LastSoftSceneStats();
    EXPECT_EQ(stats.pins, c.pins);
    if (c.pins == 0) {
      EXPECT_EQ(view.pinScreenPoint.x, -2048);
      EXPECT_EQ(view.pinDepthValue, 0);
    } else {
      EXPECT_GT(view.pinScreenPoint.x, 0);
      EXPECT_LT(view.pinScreenPoint.x, 640);
    }
    // The cloth placed in this view after the draw: behind the eye exactly when no pole was drawn.
    flag.view = &view;
    flag.behindEye = 0;
    flag.SetState();
    EXPECT_EQ(flag.behindEye != 0, c.pins == 0);
  }
  RemoveAllAnimations();
  flag.view = nullptr;
  HoleFlagAnimated = false;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// Another golfer's ball on the green is a flat marker in that golfer's colour, the same on both paths: the second
// golfer's is dark red. The active golfer's own ball there is a ball.
TEST_F(HoleGoldenTest, AnotherGolfersMarkerIsDrawnInItsColourOnBothPaths) {
  ASSERT_TRUE(loaded_) << error_;
  ASSERT_EQ(CreateGame(kModeStroke), 1);
  TPlayer* active = CurrentGame()->players->GetPlayer(0);
  TPlayer* other = CurrentGame()->players->GetPlayer(1);
  ASSERT_TRUE(active && other);
  active->flags |= 1, other->flags |= 1;
  ActiveGolferRecord = active;
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
  // Beside the pin, in the middle of the picture.
  const Vector3 at{view.focusPoint.x + 2.0f, view.focusPoint.y - 3.0f, 0.0f};
  other->ball.position = Vector3{at.x, at.y, GetTerrainHeight(at.x, at.y)};
  other->ball.lie = 7;
  other->ball.Flag(kBallFlagGrounded) = 1;
  const uint32_t savedFlags = holeview::StillViewFlags;
  holeview::StillViewFlags = kViewBalls;
  const uint16_t colour = MarkerColour(1);
  ASSERT_EQ(colour, 0xA800);
  const auto near = [](uint16_t a, uint16_t b) {
    return std::abs((a >> 11) - (b >> 11)) <= 1 && std::abs(((a >> 5) & 63) - ((b >> 5) & 63)) <= 2 &&
           std::abs((a & 31) - (b & 31)) <= 1;
  };
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "through Direct3D" : "in software");
    std::string error;
    if (hardware) ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    TBallAnimation& ball = GolferBall(*other);
    ball.ball = other->ball;
    const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(view, hardware);
    ASSERT_TRUE(plan.marker);
    const MARect r = plan.markerRect;
    ASSERT_GT(r.right - r.left, 2);
    ASSERT_GT(r.left, 0);
    ASSERT_LT(r.right, 639);
    holeview::Picture picture;
    if (hardware) holeview::DrawDirect3D(view, picture);
    else holeview::DrawSoftware(view, picture);
    if (hardware) holeview::CloseDirect3D();
    for (int32_t y = r.top; y <= r.bottom; ++y)
      for (int32_t x = r.left; x <= r.right; ++x) {
        const uint16_t p = picture.pixels[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)];
        EXPECT_TRUE(near(p, colour)) << x << "," << y << ": " << std::hex << p;
      }
    // Nothing of the marker beside its rectangle.
    const uint16_t right = picture.pixels[static_cast<size_t>(r.top) * 640 + static_cast<size_t>(r.right + 1)];
    EXPECT_FALSE(near(right, colour)) << std::hex << right;
  }
  holeview::StillViewFlags = savedFlags;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// The round's ball pictures for the software path: ball image n (1-16) an opaque white square as large as its
// rectangle (2n across), shadow image n a grey square n across.
class SquareBallRound : public RoundInterfaceProvider {
 public:
  SquareBallRound() {
    std::vector<std::pair<std::string, shapetools::Image>> balls, shadows;
    for (int n = 1; n <= 16; ++n) {
      shapetools::Image ball;
      ball.type = 0x78;
      ball.width = ball.height = 2 * n;
      ball.pixels.assign(static_cast<size_t>(4 * n * n), 0xFFFF);
      balls.push_back({"ball", ball});
      shapetools::Image shadow = ball;
      shadow.width = shadow.height = n;
      shadow.pixels.assign(static_cast<size_t>(n * n), 0x4208);
      shadows.push_back({"shad", shadow});
    }
    files_[0] = Handle(shapetools::shapefile(balls));
    files_[1] = Handle(shapetools::shapefile(shadows));
  }
  ~SquareBallRound() override {
    for (MemHandle h : files_) MemFreeHandle(h);
  }
  MemHandle GameUIShape(uint32_t n) override { return n < 2 ? files_[n] : 0; }

 private:
  static MemHandle Handle(const std::vector<uint8_t>& file) {
    const MemHandle h = MemAllocHandle(file.size(), 0);
    std::memcpy(MemLock(h), file.data(), file.size());
    MemUnlock(h);
    return h;
  }
  MemHandle files_[2] = {0, 0};
};

// A ball on the fairway (lying on it, or `above` units over it, as at the small bounces of a roll), filmed in
// software by a camera low behind it (as the replay's ball camera stands), from every side and at every place within
// a ground cell: the ball is drawn whole over the ground, its shadow with it. The scene gives each cell's ground one
// depth, its first grid corner's, which from half the sides is the corner nearest the eye. The ball is still hidden
// by what stands well in front of it: its depth is never taken nearer than the ground a cell away. A negative
// `above` sinks the ball under the ground, which must hide it. Answers the cases tried and the cases that went wrong.
std::pair<int, int> BallOverTheFairwayFromEverySide(float above) {
  int cases = 0, failed = 0;
  EXPECT_EQ(CreateGame(kModeStroke), 1);
  TPlayer* golfer = CurrentGame()->players->GetPlayer(0);
  if (!golfer) {
    ADD_FAILURE() << "no golfer";
    return {cases, failed};
  }
  golfer->flags |= 1;
  ActiveGolferRecord = golfer;
  SquareBallRound round;
  // What the test changes comes back however it ends.
  struct Restore {
    RoundInterfaceProvider* round = Svc().round;
    uint32_t flags = holeview::StillViewFlags;
    AnimationSurfaces surfaces = AnimSurfaces();
    ~Restore() {
      AnimSurfaces() = surfaces;
      holeview::StillViewFlags = flags;
      Svc().round = round;
      ActiveGolferRecord = nullptr;
      CreateGame(kModeNone);
    }
  } restore;
  Svc().round = &round;
  holeview::StillViewFlags = 0;  // the hole alone; the ball is drawn over it as during a shot
  TGolfView fairway;
  holeview::SetUpView(fairway, 640, 480, holeview::CameraByName("fairway"));
  const TerrainGrid& g = CurrentTerrain();
  // The grid point nearest the fairway camera's focus.
  const float gridX = std::floor(g.originX - fairway.focusPoint.x), gridY = std::floor(fairway.focusPoint.y + g.originY);
  for (int32_t heading = 0; heading < 65536; heading += 4096)
    for (const auto& [fu, fv] : {std::pair{0.15f, 0.15f}, {0.85f, 0.15f}, {0.15f, 0.85f}, {0.85f, 0.85f}, {0.5f, 0.5f}}) {
      SCOPED_TRACE(testing::Message() << "heading " << heading << " in the cell at " << fu << "," << fv);
      const float x = g.originX - (gridX + fu), y = gridY + fv - g.originY;
      TBallAnimation& ball = GolferBall(*golfer);
      ball.ball = BallState{};
      ball.ball.position = Vector3{x, y, GetTerrainHeight(x, y) + above};
      ball.ball.lie = 1;  // fairway
      ball.ball.Flag(kBallFlagGrounded) = above == 0.0f;
      TGolfView view = fairway;
      view.focusPoint = ball.ball.position;
      view.SetHeading(heading);
      holeview::Picture picture;
      holeview::DrawSoftware(view, picture);
      const std::vector<uint16_t> scene = picture.pixels;
      AnimSurfaces() = AnimationSurfaces{{picture.pixels.data(), 640, 480, 640}, {picture.background.data(), 640, 480, 640},
                                         picture.depth.data()};
      const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(view, false);
      ++cases;
      if (!plan.ball.entry || !plan.shadow.entry) {
        ADD_FAILURE() << "the ball or its shadow is not placed";
        ++failed;
        continue;
      }
      ball.DrawSprites(view, nullptr);
      const auto at = [&](const std::vector<uint16_t>& p, int32_t px, int32_t py) {
        return p[static_cast<size_t>(py) * 640 + static_cast<size_t>(px)];
      };
      if (above < 0.0f) {
        // Sunk under the ground in front of it: none of the ball's white shows through.
        ScreenPointF c;
        view.ProjectToScreenFloat(ball.ball.position, &c);
        int white = 0, before = 0;
        for (int32_t py = std::max(0, static_cast<int32_t>(c.y) - 16); py < std::min(480, static_cast<int32_t>(c.y) + 16); ++py)
          for (int32_t px = std::max(0, static_cast<int32_t>(c.x) - 16); px < std::min(640, static_cast<int32_t>(c.x) + 16); ++px)
            white += at(picture.pixels, px, py) == 0xFFFF, before += at(scene, px, py) == 0xFFFF;
        EXPECT_EQ(before, 0) << "the ground itself is drawn white there";
        EXPECT_EQ(white, 0) << "pixels of the ball shown through the ground in front of it";
        failed += white > 0;
        ball.EraseSprites();
        continue;
      }
      const MARect b = ball.sprites[TBallAnimation::kBall].rect, sh = ball.sprites[TBallAnimation::kShadow].rect;
      EXPECT_GE(b.right - b.left, 4);
      EXPECT_GE(sh.right - sh.left, 2);
      int ballMissing = 0, shadowMissing = 0;
      for (int32_t py = b.top; py < b.bottom; ++py)
        for (int32_t px = b.left; px < b.right; ++px) ballMissing += at(picture.pixels, px, py) != 0xFFFF;
      for (int32_t py = sh.top; py < sh.bottom; ++py)
        for (int32_t px = sh.left; px < sh.right; ++px)
          if (px < b.left || px >= b.right || py < b.top || py >= b.bottom)
            shadowMissing += at(picture.pixels, px, py) != ((at(scene, px, py) >> 1) & 0x7BEF);
      EXPECT_EQ(ballMissing, 0) << "pixels of the ball the ground hid";
      EXPECT_EQ(shadowMissing, 0) << "pixels of the shadow the ground hid";
      // Not drawn over everything: no nearer than the ground a step or two in front of it.
      ScreenPointF centre;
      view.ProjectToScreenFloat(ball.ball.position, &centre);
      EXPECT_GE(plan.ball.depthValue, MovieDepthValue(centre.Z - 2.0f, true));
      failed += ballMissing > 0 || shadowMissing > 0;
      ball.EraseSprites();
    }
  return {cases, failed};
}

TEST_F(HoleGoldenTest, AGroundedBallFilmedLowFromBehindIsDrawnWholeFromEverySide) {
  ASSERT_TRUE(loaded_) << error_;
  const auto [cases, failed] = BallOverTheFairwayFromEverySide(0.0f);
  std::printf("cases %d hidden in %d\n", cases, failed);
  EXPECT_EQ(cases, 80);
}

// The small bounces of a roll: a ball a few hundredths to a few tenths of a unit over its ground is in view and is
// drawn whole, as when it lies there. A ball with the ground between it and the eye (here sunk under it) stays
// hidden.
TEST_F(HoleGoldenTest, ABallJustAboveTheGroundFilmedLowFromBehindIsDrawnWholeFromEverySide) {
  ASSERT_TRUE(loaded_) << error_;
  for (const float above : {0.02f, 0.08f, 0.2f, 0.5f, -1.0f}) {
    SCOPED_TRACE(testing::Message() << above << " above the ground");
    const auto [cases, failed] = BallOverTheFairwayFromEverySide(above);
    std::printf("%.2f above: cases %d wrong in %d\n", above, cases, failed);
    EXPECT_EQ(cases, 80);
  }
}

// The same hole through the software render module, whose textures are palettised (terrain tiles as palette
// indices keyed by the frame's colour, shadow masks as alpha-intensity, objects keyed by their entry 255): it
// looks as through the Direct3D module, and no key colour is left in it.
// A still picture from the named camera through the open back end, with nothing of the tests before it in it, for
// two back ends' pictures to be compared.
HardwareFrameStats DrawForComparison(const char* camera, holeview::Picture& picture) {
  TGolfView view;
  holeview::SetUpView(view, 640, 480, holeview::CameraByName(camera));
  RandomUp = RandomDown = 0;
  CancelViewBlend();
  Water() = WaterState{};
  gAdaptive = AdaptiveDetail{};
  ResetWaterForHole(CurrentHoleScene().header.glint);
  return holeview::DrawDirect3D(view, picture);
}

std::array<int, 3> Channels565(uint16_t p) {
  return std::array<int, 3>{(p >> 11) * 255 / 31, ((p >> 5) & 63) * 255 / 63, (p & 31) * 255 / 31};
}

TEST_F(HoleGoldenTest, HoleTwoThroughThePalettisedModuleLooksAsThroughDirect3D) {
  ASSERT_TRUE(loaded_) << error_;
  const auto draw = DrawForComparison;
  const auto channels = Channels565;
  for (const char* camera : {"tee", "fairway", "green"}) {
    SCOPED_TRACE(camera);
    std::string error;
    holeview::Picture direct, palettised;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    draw(camera, direct);
    ASSERT_TRUE(holeview::OpenSoftwareModule(640, 480, error)) << error;
    ASSERT_TRUE(SceneTexturesPalettised());
    const HardwareFrameStats stats = draw(camera, palettised);
    const uint32_t key = CurrentCourseScene().palette[255];
    holeview::CloseDirect3D();
    EXPECT_GT(stats.drawnTiles, 5);
    EXPECT_GT(stats.drawnShadows, 5);
    if (std::string(camera) == "fairway") {
      EXPECT_GT(stats.keyedTiles, 0);
    }
    ASSERT_EQ(direct.pixels.size(), palettised.pixels.size());
    const uint16_t key565 =
        static_cast<uint16_t>(((key >> 19) & 31) << 11 | ((key >> 10) & 63) << 5 | ((key >> 3) & 31));
    size_t differing = 0, keyed = 0;
    for (size_t k = 0; k < direct.pixels.size(); ++k) {
      const auto a = channels(direct.pixels[k]), b = channels(palettised.pixels[k]);
      differing += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48 ? 1 : 0;
      keyed += palettised.pixels[k] == key565 || palettised.pixels[k] == kWaterKey ? 1 : 0;
    }
    EXPECT_LT(differing * 1000, direct.pixels.size()) << differing << " pixels differ";
    EXPECT_EQ(keyed, 0u);
  }
}

// Hole 2 through the built-in 3dfx back end (driver slot 1, no module) and the platform's Glide library looks as it
// does through the Direct3D module: the two differ only in the palettised textures' filtering and rounding, a
// shade or two, nowhere by more than a sixteenth of the range in more than a pixel in a thousand. The depth values
// read back agree as closely, and nothing shows in a key colour.
TEST_F(HoleGoldenTest, HoleTwoThroughThe3dfxBackEndLooksAsThroughDirect3D) {
  ASSERT_TRUE(loaded_) << error_;
  const auto draw = DrawForComparison;
  const auto channels = Channels565;
  for (const char* camera : {"tee", "fairway", "green"}) {
    SCOPED_TRACE(camera);
    std::string error;
    holeview::Picture direct, glide;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    draw(camera, direct);
    ASSERT_TRUE(holeview::OpenGlide(640, 480, 0, error)) << error;
    EXPECT_EQ(vortelslot, 1);
    EXPECT_EQ(vortellive.module, nullptr);
    const auto* about = reinterpret_cast<const int32_t*>(vortellive.about());
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about[0], kGlideTag);
    ASSERT_TRUE(SceneTexturesPalettised());
    const HardwareFrameStats stats = draw(camera, glide);
    const uint32_t key = CurrentCourseScene().palette[255];
    holeview::CloseDirect3D();
    EXPECT_GT(stats.drawnTiles, 5);
    EXPECT_GT(stats.drawnShadows, 5);
    EXPECT_EQ(stats.depthRead, 1);
    ASSERT_EQ(direct.pixels.size(), glide.pixels.size());
    ASSERT_EQ(direct.depth.size(), glide.depth.size());
    const uint16_t key565 =
        static_cast<uint16_t>(((key >> 19) & 31) << 11 | ((key >> 10) & 63) << 5 | ((key >> 3) & 31));
    size_t differing = 0, keyed = 0, depthsApart = 0;
    int64_t total = 0;
    for (size_t k = 0; k < direct.pixels.size(); ++k) {
      const auto a = channels(direct.pixels[k]), b = channels(glide.pixels[k]);
      const int d = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
      total += d;
      differing += d > 48 ? 1 : 0;
      keyed += glide.pixels[k] == key565 || glide.pixels[k] == kWaterKey ? 1 : 0;
      depthsApart += std::abs(static_cast<int>(direct.depth[k]) - static_cast<int>(glide.depth[k])) > 64 ? 1 : 0;
    }
    EXPECT_LT(differing * 1000, direct.pixels.size()) << differing << " pixels differ";
    // On average less than two steps of each channel.
    EXPECT_LT(total, static_cast<int64_t>(direct.pixels.size()) * 3 * 8) << total / static_cast<int64_t>(direct.pixels.size());
    EXPECT_LT(depthsApart * 1000, direct.depth.size()) << depthsApart << " depth values apart";
    EXPECT_EQ(keyed, 0u);
  }
}

// The same hole through the Direct3D module: its back buffer read back after the hardware draw, with detail tiles
// and shadows, without fog and at fog density 2.
TEST_F(HoleGoldenTest, HoleTwoFromTheThreeCamerasThroughDirect3D) {
  ASSERT_TRUE(loaded_) << error_;
  for (int fog : {0, 2}) {
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, fog, error)) << error;
    for (const char* camera : {"tee", "fairway", "green", "lake"}) {
      SCOPED_TRACE(std::string(camera) + " fog " + std::to_string(fog));
      TGolfView view;
      holeview::SetUpView(view, 640, 480, holeview::CameraByName(camera));
      holeview::Picture picture;
      RandomUp = RandomDown = 0;  // the reflection takes both indices of the random table
      CancelViewBlend();
      Water() = WaterState{};
      gAdaptive = AdaptiveDetail{};  // full detail: every tall enough cell gets its tile
      ResetWaterForHole(CurrentHoleScene().header.glint);
      const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
      // What the view sees of the hole: the walk builds no cell outside it.
      EXPECT_GT(stats.batchedQuads, 500);
      EXPECT_GT(stats.sprites, 4);
      EXPECT_GT(stats.tiles, 5);
      EXPECT_GT(stats.shadows, 5);
      EXPECT_GT(stats.skyQuads, 4);  // the dome's bands
      if (std::string(camera) == "fairway" || std::string(camera) == "lake") {
        // The shore cells: water only where their tiles are, clear over its marker behind them; with fog the tiles
        // are drawn whole (the module leaves only the plain water cells out for its mirror).
        if (std::string(camera) == "fairway") {
          if (fog == 0) EXPECT_GT(stats.keyedTiles, 0);
          else EXPECT_EQ(stats.keyedTiles, 0);
        }
        if (fog == 0) {
          // The lake in its own texture behind the land in depth, marked by its depth read back and reflected.
          EXPECT_GT(stats.stillWaterCells, 10);
          EXPECT_EQ(stats.waterRow, -1);
        } else {
          // The module mirrors the sky below the lake's far edge; the lake itself is left out.
          EXPECT_EQ(stats.waterMarkers, 0);
          EXPECT_GT(stats.waterCellsLeftOut, 10);
          EXPECT_GT(stats.mirroredSkyQuads, 4);
          EXPECT_GT(stats.waterRow, 0);
          EXPECT_LT(stats.waterRow, 480);
        }
      }
      ExpectGolden(picture, std::string("hole2_d3d_") + camera + (fog ? "_fog" + std::to_string(fog) : ""), folder_);
      if (fog == 0 && std::string(camera) == "green") {
        // The putting lines over the picture read back, against the depth buffer read back: drawn over the green.
        const std::vector<uint16_t> plain = picture.pixels;
        holeview::DrawGrid(view, picture, kGridPuttingLines);
        int32_t changed = 0;
        for (size_t k = 0; k < plain.size(); ++k) changed += plain[k] != picture.pixels[k];
        EXPECT_GT(changed, 1000);
        ExpectGolden(picture, "hole2_d3d_green_lines", folder_);
      }
    }
    holeview::CloseDirect3D();
  }
}

// Holes 1 and 7 (a par 4 and a par 3 of other shapes and water) from the three cameras in both paths, each picture
// against its golden one.
class OtherHolesGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The platform's memory, which the program's memory manager starts: the scaled blends convert pictures in it.
    if (!memstarted()) initmem();
    std::string pattern = TempFolderPattern("teebox_holegolden");
    folder_ = mkdtemp(pattern.data());
    std::string error;
    made_ = MakeDemoInstallationCached(folder_, {}, error);
    error_ = error;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder_); }
  static inline std::string folder_, error_;
  static inline bool made_ = false;
};

TEST_F(OtherHolesGoldenTest, HolesOneAndSevenFromTheThreeCamerasInBothPaths) {
  ASSERT_TRUE(made_) << error_;
  GraphicsPref(kPrefAnimateWater) = 1;
  for (int hole : {1, 7}) {
    std::string error;
    Facts().hardwareDisplay = 1;  // the water level is worked out at load, as on the hardware display
    const bool loaded = holeview::LoadDemoHole(folder_, hole, error);
    Facts().hardwareDisplay = 0;
    ASSERT_TRUE(loaded) << error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    int32_t skyline[2][3] = {};
    for (const bool hardware : {false, true})
      for (int k = 0; k < 3; ++k) {
        const char* camera = std::array{"tee", "fairway", "green"}[static_cast<size_t>(k)];
        const std::string name =
            "hole" + std::to_string(hole) + (hardware ? "_d3d_" : "_software_") + camera;
        SCOPED_TRACE(name);
        TGolfView view;
        PrepareCamera(view, camera, true);
        holeview::Picture picture;
        if (hardware) {
          const HardwareFrameStats stats = holeview::DrawDirect3D(view, picture);
          EXPECT_GT(stats.batchedQuads, 300);
          EXPECT_GT(stats.skyQuads, 4);
          skyline[1][k] = stats.horizonRow;
        } else {
          const HoleDrawStats stats = holeview::DrawSoftware(view, picture);
          EXPECT_GT(stats.quads, 300);
          skyline[0][k] = LastSoftSceneStats().horizon;
        }
        // The green camera looks at the pin: the scene noted where it drew it.
        if (std::string(camera) == "green") {
          EXPECT_GT(view.pinScreenPoint.x, 0);
          EXPECT_LT(view.pinScreenPoint.x, 640);
        }
        ExpectGolden(picture, name, folder_);
      }
    // Both paths measure the skyline on the land's far edge. Hole 7's pond lies on a terrace above the rest of the
    // hole: the card's path counted every far cell at the pond's level and put the skyline high above the land.
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(skyline[1][k], skyline[0][k], 12) << "hole " << hole << " camera " << k;
    holeview::CloseDirect3D();
  }
}

// On a 3D card the holes of a round are drawn one after another by the same module and the same frame state: hole 1
// drawn after hole 2 (its lake, whose water the frame measures its water line against) and hole 7 measures its own
// skyline, the one the software path measures for it, and shows the very picture it showed before them.
TEST_F(OtherHolesGoldenTest, AHoleAfterOtherHolesOnTheCardMeasuresItsOwnSkyline) {
  ASSERT_TRUE(made_) << error_;
  GraphicsPref(kPrefAnimateWater) = 1;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  // The game's hole change: the scene lets the hole go, the next is loaded and the scene prepares it.
  InstallSceneServices();
  const bool hardware = gRenderStart.hardwareActive;
  gRenderStart.hardwareActive = true;
  auto load = [&](int hole) {
    Svc().scene->ReleaseHoleScene();
    Facts().hardwareDisplay = 1;
    const bool loaded = holeview::LoadDemoHole(folder_, hole, error);
    Facts().hardwareDisplay = 0;
    if (loaded) Svc().scene->PrepareHole(0);
    return loaded;
  };
  struct Seen {
    int32_t software = 0;
    int32_t rows[2] = {};
    std::vector<uint16_t> pictures[2];
  };
  // Hole 1 from its tee with the skyline taken as the highest row (sky kind 1) and as the mean (kind 2).
  auto holeOne = [&]() {
    Seen seen;
    TGolfView view;
    PrepareCamera(view, "tee", true);
    holeview::Picture picture;
    holeview::DrawSoftware(view, picture);
    seen.software = LastSoftSceneStats().horizon;
    CourseSceneData& course = CurrentCourseScene();
    const uint8_t kind = course.skyKind;
    for (int k = 0; k < 2; ++k) {
      course.skyKind = static_cast<uint8_t>(k + 1);
      PrepareCamera(view, "tee", true);
      seen.rows[k] = holeview::DrawDirect3D(view, picture).horizonRow;
      seen.pictures[k] = picture.pixels;
    }
    course.skyKind = kind;
    return seen;
  };
  ASSERT_TRUE(load(1)) << error;
  const Seen before = holeOne();
  for (int k = 0; k < 2; ++k) EXPECT_NEAR(before.rows[k], before.software, 3) << "sky kind " << k + 1;
  for (const int other : {2, 7}) {
    ASSERT_TRUE(load(other)) << error;
    for (const char* camera : {"tee", "green", "lake"}) {
      if (holeview::CameraByName(camera) < 0) continue;
      TGolfView view;
      PrepareCamera(view, camera, true);
      holeview::Picture picture;
      holeview::DrawDirect3D(view, picture);
    }
  }
  ASSERT_TRUE(load(1)) << error;
  const Seen after = holeOne();
  EXPECT_EQ(after.software, before.software);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(testing::Message() << "sky kind " << k + 1);
    EXPECT_EQ(after.rows[k], before.rows[k]);
    EXPECT_NEAR(after.rows[k], after.software, 3);
    EXPECT_TRUE(after.pictures[k] == before.pictures[k]) << "hole 1's picture changed after holes 2 and 7";
  }
  Svc().scene->ReleaseHoleScene();
  gRenderStart.hardwareActive = hardware;
  holeview::CloseDirect3D();
}

// With fog the module reflects the sky itself, in the course's reflection colour: the rows above the mirror line
// do not depend on the colour, the lake's do, and no pixel is left in the key colour. With the dome the mirror line
// is the lake's far edge (or the horizon row, the lower of the two); without it the horizon strip's pieces are
// mirrored below the horizon row, the sky's colour through the water's below them.
TEST_F(HoleGoldenTest, WithFogTheSkyIsMirroredBelowTheWaterLine) {
  ASSERT_TRUE(loaded_) << error_;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 2, error)) << error;
  CourseSceneData& course = CurrentCourseScene();
  const uint32_t saved = course.waterReflection;
  const bool savedDome = course.skyDome;
  for (const bool dome : {true, false}) {
    SCOPED_TRACE(dome ? "dome" : "horizon strip");
    course.skyDome = dome;
    std::vector<uint16_t> pictures[2];
    HardwareFrameStats stats[2];
    int32_t horizonRow = 0;
    for (int k = 0; k < 2; ++k) {
      course.waterReflection = k ? 0xFFFFFFFFu : 0xFF000000u;
      TGolfView view;
      holeview::SetUpView(view, 640, 480, holeview::CameraByName("lake"));
      gAdaptive = AdaptiveDetail{};
      CancelViewBlend();
      vortellive.window(2);
      stats[k] = DrawHoleHardware(view, &view.focusPoint);
      horizonRow = view.viewTop + view.centreY;
      pictures[k].resize(640 * 480);
      vortellive.readrect(0, 0, 640, 480, pictures[k].data());
    }
    ASSERT_GT(stats[0].waterRow, 0);
    ASSERT_LT(stats[0].waterRow, 480);
    EXPECT_EQ(stats[1].waterRow, stats[0].waterRow);
    EXPECT_GT(stats[0].mirroredSkyQuads, 4);
    EXPECT_EQ(std::count(pictures[1].begin(), pictures[1].end(), kWaterKey), 0);
    const int32_t mirrorLine = dome ? stats[0].waterRow : horizonRow + 1;
    const size_t split = static_cast<size_t>(std::min(stats[0].waterRow, mirrorLine)) * 640;
    EXPECT_TRUE(std::equal(pictures[0].begin(), pictures[0].begin() + static_cast<ptrdiff_t>(split), pictures[1].begin()));
    size_t changed = 0;
    for (size_t i = split; i < pictures[0].size(); ++i) changed += pictures[0][i] != pictures[1][i];
    EXPECT_GT(changed, 2000u);  // the lake's pixels
  }
  course.waterReflection = saved;
  course.skyDome = savedDome;
  holeview::CloseDirect3D();
}

// The dome through the module while the frame measures the water line: under fog every direct panel of the three
// bands is drawn before any mirrored one, and each mirrored one without the depth buffer; without fog no panel
// turns the depth buffer off.
TEST_F(HoleGoldenTest, UnderFogEveryDirectSkyPanelComesBeforeAnyMirroredOne) {
  ASSERT_TRUE(loaded_) << error_;
  ASSERT_EQ(VORTEL_opendll("recordmodule"), 1);
  const auto count = ModuleProc<int (*)()>(vortellive.module, "recordmodule_count");
  const auto call = ModuleProc<const char* (*)(int)>(vortellive.module, "recordmodule_call");
  const auto control = ModuleProc<void (*)(const char*, intptr_t)>(vortellive.module, "recordmodule_control");
  ASSERT_TRUE(count && call && control);
  for (const int fog : {2, 0}) {
    SCOPED_TRACE(fog);
    control("setstate", 1);  // the fog states are taken
    SendDefaultRenderStates(fog);
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("lake"));
    gAdaptive = AdaptiveDetail{};
    CancelViewBlend();
    const HardwareFrameStats stats = DrawHoleHardware(view, &view.focusPoint);
    EXPECT_EQ(HardwareFogOn(), fog != 0);
    if (fog) ASSERT_GE(stats.waterRow, 0);  // fog has the module mirror the sky in the lake
    control("reset", 0);
    control("setstate", 1);
    control("textures", 1);
    ForgetHardwareHoleTextures();  // the panels' textures are made in this module
    const int32_t rect[4] = {view.viewLeft, view.viewTop, view.viewLeft + view.viewWidth, view.viewTop + view.viewHeight};
    DrawSkyDome(view, nullptr, nullptr, rect, stats.horizonRow, 1, std::max(stats.horizonRow, stats.waterRow));
    std::vector<std::string> calls;
    for (int i = 0; i < count(); ++i) calls.emplace_back(call(i));
    const auto off = std::find(calls.begin(), calls.end(), "setstate 4 0");
    if (!fog) {
      EXPECT_EQ(off, calls.end());
      continue;
    }
    ASSERT_NE(off, calls.end());
    auto isDraw = [](const std::string& c) { return c.rfind("drawquad", 0) == 0 || c.rfind("drawtri", 0) == 0; };
    // Before the first mirrored panel: the direct ones of all three bands, the skyline's last (its transparency
    // opened and closed).
    EXPECT_GT(std::count_if(calls.begin(), off, isDraw), 10);
    const auto skylineEnd = std::find(calls.begin(), calls.end(), "setstate 10 0");
    EXPECT_LT(skylineEnd, off);
    // After it: every draw inside the depth buffer's off and on.
    bool depthOff = false;
    int mirrored = 0;
    for (auto c = off; c != calls.end(); ++c) {
      if (*c == "setstate 4 0") depthOff = true;
      if (*c == "setstate 4 1") depthOff = false;
      if (!isDraw(*c)) continue;
      EXPECT_TRUE(depthOff) << (c - calls.begin());
      ++mirrored;
    }
    EXPECT_GT(mirrored, 4);
  }
  SendDefaultRenderStates(0);
  ForgetHardwareHoleTextures();
  VORTEL_closedll();
}

// With "Animate Water" at 0 the water cells' shades move with the water animation's clock: between two of its steps
// the lake's pixels change (its texture shows through the reflection) and the land's stay, in both paths. The
// hardware's still water is marked by its depth read back and leaves no key colour.
TEST_F(HoleGoldenTest, AnimatedWaterShadesMoveTheLakeAndLeaveTheLand) {
  ASSERT_TRUE(loaded_) << error_;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "Direct3D" : "software");
    holeview::Picture pictures[3];
    const struct {
      int32_t animate;
      uint32_t clock;
    } frames[3] = {{0, 0}, {0, 700}, {1, 700}};
    for (int k = 0; k < 3; ++k) {
      GraphicsPref(kPrefAnimateWater) = frames[k].animate;
      TGolfView view;
      holeview::SetUpView(view, 640, 480, holeview::CameraByName("lake"));
      RandomUp = RandomDown = 0;
      CancelViewBlend();
      Water() = WaterState{};
      gAdaptive = AdaptiveDetail{};
      ResetWaterForHole(CurrentHoleScene().header.glint);
      Water().shadeClock = frames[k].clock;
      if (hardware) {
        const HardwareFrameStats stats = holeview::DrawDirect3D(view, pictures[k]);
        EXPECT_GT(stats.stillWaterCells, 10);
      } else {
        holeview::DrawSoftware(view, pictures[k]);
      }
    }
    GraphicsPref(kPrefAnimateWater) = 1;
    // Land that moved may only be a pixel of the lake's edge, where the picture's and the depth's rasterising of a
    // water cell part by a pixel.
    const holeview::Picture& p = pictures[0];
    const auto wetAt = [&p](int32_t x, int32_t y) {
      return x >= 0 && y >= 0 && x < p.width && y < p.height &&
             IsWaterMarked(p.depth[static_cast<size_t>(y) * p.width + x]);
    };
    size_t water = 0, moved = 0, landMoved = 0;
    for (int32_t y = 0; y < p.height; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const size_t i = static_cast<size_t>(y) * p.width + x;
        const bool wet = wetAt(x, y);
        EXPECT_EQ(wet, IsWaterMarked(pictures[1].depth[i]));
        water += wet;
        if (p.pixels[i] == pictures[1].pixels[i]) continue;
        if (wet) {
          ++moved;
        } else {
          ++landMoved;
          EXPECT_TRUE(wetAt(x - 1, y) || wetAt(x + 1, y) || wetAt(x, y - 1) || wetAt(x, y + 1)) << x << "," << y;
        }
      }
    EXPECT_GT(water, 3000u);
    EXPECT_GT(moved, water / 4);
    EXPECT_LT(landMoved, water / 100);
    // Still shades ("Animate Water" 1) do not follow the clock: the frame at 700 ms is not the moving one's.
    EXPECT_NE(pictures[2].pixels, pictures[1].pixels);
  }
  holeview::CloseDirect3D();
}

// Fog rising from level 0 to 3 brings the distant ground ever nearer the fog colour, and at the highest level it
// lies nearer it than the ground at the golfer's feet (without fog the distant ground is the farther from it).
TEST_F(HoleGoldenTest, FogFadesDistantGroundMoreThanNearGround) {
  ASSERT_TRUE(loaded_) << error_;
  // Mean distance of a band of rows from the fog colour (0xD0E0FF), 8 bits a channel.
  const auto fromFog = [](const holeview::Picture& p, int32_t top, int32_t bottom) {
    double sum = 0.0;
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        const uint16_t c = p.pixels[static_cast<size_t>(y) * p.width + x];
        sum += std::abs(((c >> 11) << 3) - 0xD0) + std::abs((((c >> 5) & 63) << 2) - 0xE0) + std::abs(((c & 31) << 3) - 0xFF);
      }
    return sum / ((bottom - top) * p.width);
  };
  double lastFar = 1e9;
  for (int fog = 0; fog <= 3; ++fog) {
    SCOPED_TRACE(fog);
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, fog, error)) << error;
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    gAdaptive = AdaptiveDetail{};
    holeview::Picture picture;
    holeview::DrawDirect3D(view, picture);
    holeview::CloseDirect3D();
    const int32_t horizon = view.viewTop + view.centreY;
    const double far = fromFog(picture, horizon + 2, horizon + 20), nearby = fromFog(picture, 440, 480);
    EXPECT_LT(far, lastFar - 20.0);
    lastFar = far;
    if (fog == 3) {
      EXPECT_LT(far, nearby * 0.8);
    }
  }
}

// The tiles a frame composed near the tee are kept (in the cache's pools, or in memory beyond a full pool), so the
// frames after compose nothing and draw the same picture, frame after frame. Through the staging slots (the
// program's way) a tile is composed into a staging slot and copied to the video slot linked to it: the 16-texel
// tiles stay staged, the 64-texel ones (one slot a format) are composed again each frame, and every frame draws the
// same picture as the pools do.
TEST_F(HoleGoldenTest, TheNextFramesComposeNoTileAgain) {
  ASSERT_TRUE(loaded_) << error_;
  const TileStaging kept = TerrainTileStaging;
  holeview::Picture pools;
  for (const TileStaging staging : {TileStaging::kVideoPools, TileStaging::kStagingSlots}) {
    const bool staged = staging == TileStaging::kStagingSlots;
    SCOPED_TRACE(staged ? "staging slots" : "video pools");
    TerrainTileStaging = staging;
    std::string error;
    ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 0, error)) << error;
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("tee"));
    gAdaptive = AdaptiveDetail{};
    holeview::Picture pictures[3];
    HardwareFrameStats stats[3];
    for (int k = 0; k < 3; ++k) {
      RandomUp = RandomDown = 0;
      CancelViewBlend();
      Water() = WaterState{};
      stats[k] = holeview::DrawDirect3D(view, pictures[k]);
    }
    uint32_t stagedSlots = 0;
    for (const TextureCachePool* p : TextureCachePools(0))
      for (const TextureCacheEntry& e : p->entries) stagedSlots += e.inUse && e.partner ? 1u : 0u;
    holeview::CloseDirect3D();
    EXPECT_GT(stats[0].composedTiles, 50);
    EXPECT_EQ(stats[0].storedTiles, 0);
    if (staged) {
      EXPECT_GT(stagedSlots, 50u) << "staged tiles linked to their video copies";
    } else {
      EXPECT_EQ(stagedSlots, 0u);
      pools = pictures[0];
    }
    for (int k = 1; k < 3; ++k) {
      SCOPED_TRACE(k);
      if (staged) {
        EXPECT_LT(stats[k].composedTiles, stats[0].composedTiles / 2) << "the staged tiles are not composed again";
      } else {
        EXPECT_EQ(stats[k].composedTiles, 0);
      }
      EXPECT_EQ(stats[k].drawnTiles, stats[0].drawnTiles);
      EXPECT_EQ(pictures[k].pixels, pictures[0].pixels);
    }
    if (staged) {
      EXPECT_EQ(pictures[0].pixels, pools.pixels) << "both ways draw the same picture";
    }
  }
  TerrainTileStaging = kept;
}

// Ground below the skyline whose surface is water is drawn in the key colour (fog or not), so the reflection takes
// it for the lake's; other ground keeps its own colour.
TEST_F(HoleGoldenTest, WaterBelowTheSkylineIsDrawnInTheKeyColour) {
  ASSERT_TRUE(loaded_) << error_;
  std::string error;
  ASSERT_TRUE(holeview::OpenDirect3D(640, 480, 2, error)) << error;
  CourseSceneData& course = CurrentCourseScene();
  std::vector<uint8_t> saved;
  for (const HorizonPanel& p : course.horizon) saved.push_back(p.surface);
  // The skyline at the view's centre row (sky kind 0): the terrain's far edge, where it is measured, leaves no
  // ground showing below it from the green.
  const uint8_t skyKind = course.skyKind;
  course.skyKind = 0;
  for (const bool water : {false, true}) {
    SCOPED_TRACE(water);
    for (HorizonPanel& p : course.horizon) p.surface = water ? kSurfaceWater : 0;
    TGolfView view;
    holeview::SetUpView(view, 640, 480, holeview::CameraByName("green"));
    gAdaptive = AdaptiveDetail{};
    vortellive.window(2);
    DrawHoleHardware(view, &view.focusPoint);
    std::vector<uint16_t> pixels(640 * 480);
    vortellive.readrect(0, 0, 640, 480, pixels.data());
    const auto keyed = std::count(pixels.begin(), pixels.end(), kWaterKey);
    if (water) EXPECT_GT(keyed, 640 * 10);  // rows of it across the view
    else EXPECT_EQ(keyed, 0);
  }
  for (size_t k = 0; k < saved.size(); ++k) course.horizon[k].surface = saved[k];
  course.skyKind = skyKind;
  holeview::CloseDirect3D();
}

}  // namespace
