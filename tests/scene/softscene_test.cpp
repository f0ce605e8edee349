// The software scene's pieces: heading octants, depth values, the command lists run by handler and length, the
// depth quads, bars, and the walk's level of detail, skyline and object clear zone on a hole built in code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/memmgr.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "golf/player.h"
#include "platformlib/core/memclass.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "scene/softwalk.h"
#include "holeview.h"
#include "moviebytes.h"
#include "scene/cammount.h"
#include "scene/clearzone.h"
#include "scene/animlist.h"
#include "scene/ballanim.h"
#include "scene/golferanim.h"
#include "scene/horizon.h"
#include "scene/holedraw3d.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "scene/render3d.h"
#include "scene/softscene.h"
#include "scene/swtri.h"
#include "scene/water.h"
#include "shapewriter.h"

namespace {

TEST(SoftScene, HeadingOctants) {
  struct Case {
    int32_t heading;
    int octant;
  } const cases[] = {{0, 0}, {4095, 0}, {4096, 1}, {8192, 1}, {12288, 2}, {32768, 4}, {61439, 7}, {61440, 0},
                     {65535, 0}};
  for (const Case& c : cases) EXPECT_EQ(HeadingOctant(c.heading), c.octant) << c.heading;
}

TEST(SoftScene, DepthValues) {
  EXPECT_EQ(SoftDepthValue(0xFFFF, true), 0);  // nearer than 1
  EXPECT_EQ(SoftDepthValue(350 << 16, true), 0xFFFE);
  EXPECT_EQ(SoftDepthValue(350 << 16, false), 0x7FFE);
  EXPECT_EQ(SoftDepthValue(1000 << 16, false), 0x7FFE);
  // d / 700 with the water marker bit left clear.
  EXPECT_EQ(SoftDepthValue(7 << 16, false), ((7 << 16) / 700) & ~1);
  for (int32_t d = 1 << 16; d < (350 << 16); d += 12345) EXPECT_EQ(SoftDepthValue(d, true) & 1, 0) << d;
}

CourseImage Checker(uint16_t w, uint16_t h, uint8_t a, uint8_t b) {
  CourseImage image;
  image.shape.assign(16 + static_cast<size_t>(w) * h, 0);
  image.shape[0] = 0x7B;
  std::memcpy(&image.shape[4], &w, 2);
  std::memcpy(&image.shape[6], &h, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.shape[16 + static_cast<size_t>(y) * w + x] = ((x / 8 + y / 8) & 1) ? a : b;
  return image;
}

struct Target {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(64 * 64, 0);
  Target() {
    SoftCommands().target = Surface16{pixels.data(), 64, 0, 0, 64, 64};
    SoftCommands().graphics.clear();
  }
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * 64 + x]; }
};

QuadSolidCommand Solid(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint16_t colour) {
  QuadSolidCommand q{};
  q.handler = kDrawQuadSolid;
  q.p[0] = {x0, y0}, q.p[1] = {x1, y0}, q.p[2] = {x0, y1}, q.p[3] = {x1, y1};
  q.colour = colour;
  return q;
}

TEST(SoftScene, AListRunsByHandlerAndLength) {
  Target t;
  std::vector<uint8_t> list;
  auto append = [&](const void* r, size_t n) {
    list.insert(list.end(), static_cast<const uint8_t*>(r), static_cast<const uint8_t*>(r) + n);
  };
  const QuadSolidCommand a = Solid(0, 0, 20, 20, 0x1111), b = Solid(30, 30, 50, 50, 0x2222);
  BarCommand bar{kDrawBar, 2, 60, 10, 2, 0xFF0000};
  append(&a, sizeof a);
  append(&bar, sizeof bar);
  append(&b, sizeof b);
  EXPECT_EQ(RunSoftCommand(list.data()), 24u);
  EXPECT_EQ(RunSoftCommand(list.data() + 24), 16u);
  RunSoftCommandList(list.data(), list.data() + list.size());
  EXPECT_EQ(t.at(5, 5), 0x1111);
  EXPECT_EQ(t.at(40, 40), 0x2222);
  EXPECT_EQ(t.at(25, 25), 0);
  // The bar: red 5-6-5, its length plus its thickness wide, thickness rows high.
  EXPECT_EQ(t.at(2, 60), 0xF800);
  EXPECT_EQ(t.at(13, 61), 0xF800);
  EXPECT_EQ(t.at(14, 60), 0);
  EXPECT_EQ(t.at(5, 62), 0);
}

// The pin's pole: the platform's line from just above the foot toward the top (the line leaves out its last point),
// in the pole's colour or the tinted pin's, inside the target's clip; no pole for a pin drawn by its hot spot's
// scale; the window that was current stays so.
TEST(SoftScene, PinPolesAreLinesInsideTheClip) {
  CurrentCourseScene() = CourseSceneData{};  // no pin image: the pole alone
  const uint16_t gold = static_cast<uint16_t>((0xD9 >> 3) << 11 | (0xC1 >> 2) << 5 | (0x11 >> 3));
  const struct {
    const char* name;
    bool tinted;
    uint32_t scale;
    int32_t clipTop;
    int32_t from, to;  // rows of column 10 that must be the pole's (from > to: none) ...
    int32_t top;       // ... and the first row it may reach
    uint16_t colour;
  } cases[] = {{"plain", false, 0, 0, 22, 39, 22, gold},
               {"tinted", true, 0, 0, 22, 39, 22, 0x07E0},
               {"cut by the clip", false, 0, 30, 31, 38, 30, gold},
               {"by its hot spot's scale", false, 0x10000, 0, 1, 0, 64, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    SoftCommands().target.clipTop = c.clipTop;
    const WindowDesc before = CurrentWindow;
    if (c.tinted) {
      const PinTintedCommand pin{kDrawPinTinted, 10, 40, 20, 0, c.colour};
      EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&pin)), 16u);
    } else {
      const PinSpriteCommand pin{kDrawPinSprite, 10, 40, 4, 20, c.scale};
      EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&pin)), 16u);
    }
    for (int y = 0; y < 64; ++y) {
      if (y >= c.from && y <= c.to) EXPECT_EQ(t.at(10, y), c.colour) << "row " << y;
      else if (y < c.top || y >= 40) EXPECT_EQ(t.at(10, y), 0) << "row " << y;
    }
    EXPECT_EQ(t.at(9, 30), 0);
    EXPECT_EQ(t.at(11, 30), 0);
    EXPECT_EQ(CurrentWindow.pixels, before.pixels);
    EXPECT_EQ(CurrentWindow.width, before.width);
  }
}

// The actors' pictures go through the platform's drawing: the ball's and the shadow's blended by their palette's
// alpha at the record's point (its top-left corner), the golfer's scaled into the record's rectangle by the
// framework's graphic draw (the stretch blends neighbouring texels), both inside the target's clip; the window that
// was current stays so.
TEST(SoftScene, ActorPicturesAreDrawnByThePlatformWithTheirAlpha) {
  if (!memstarted()) initmem();  // the scaled blend converts the picture in the platform's memory
  shapetools::Image picture;
  picture.type = 0x7B;
  picture.width = 3, picture.height = 1, picture.centrex = 1;
  picture.pixels = {1, 2, 255};
  shapetools::Clut clut{0x2A, std::vector<uint32_t>(256, 0)};
  clut.entries[1] = 0x80000000u;  // half-clear black: a shadow's
  clut.entries[2] = 0xFFFF0000u;
  picture.records.push_back(clut);
  const std::vector<uint8_t> bytes = shapetools::shapebytes(picture);
  auto blended = [](uint16_t p) { return p != 0xFFFF && p != 0 && (p >> 11) > 4 && (p >> 11) < 28; };
  const struct {
    const char* name;
    bool scaled;
    int32_t clipRight;
  } cases[] = {{"alpha", false, 64}, {"scaled", true, 64}, {"scaled, cut by the clip", true, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    std::fill(t.pixels.begin(), t.pixels.end(), 0xFFFF);
    SoftCommands().target.clipRight = c.clipRight;
    SoftCommands().graphics.push_back({nullptr, bytes.data()});
    const WindowDesc before = CurrentWindow;
    if (!c.scaled) {
      const AlphaShapeCommand a{kDrawAlphaShape, 0, 10, 20};
      EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&a)), 12u);
      EXPECT_TRUE(blended(t.at(10, 20))) << std::hex << t.at(10, 20);
      EXPECT_EQ(t.at(11, 20), 0xF800);
      EXPECT_EQ(t.at(12, 20), 0xFFFF);
      EXPECT_EQ(t.at(9, 20), 0xFFFF);
    } else {
      const ScaledGraphicCommand g{kDrawScaledGraphic, 0, 4, 4, 6, 2};
      EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&g)), 16u);
      // The platform's stretch blends neighbouring texels: the shadow's half-clear black on the left, red in the
      // middle, nothing past the rectangle.
      auto reddish = [](uint16_t p) { return (p >> 11) >= 26 && ((p >> 5) & 63) < 24 && (p & 31) < 12; };
      for (int y : {4, 5}) {
        EXPECT_TRUE(blended(t.at(4, y))) << std::hex << t.at(4, y);
        if (c.clipRight > 7) EXPECT_TRUE(reddish(t.at(7, y))) << std::hex << t.at(7, y);
        else EXPECT_EQ(t.at(7, y), 0xFFFF);
        EXPECT_EQ(t.at(10, y), 0xFFFF);
      }
      EXPECT_EQ(t.at(4, 3), 0xFFFF);
      EXPECT_EQ(t.at(4, 6), 0xFFFF);
    }
    EXPECT_EQ(CurrentWindow.pixels, before.pixels);
    EXPECT_EQ(CurrentWindow.width, before.width);
  }
}

// A figure standing in front of the water (the golfer's scaled picture drawn over it) keeps its pixels through the
// water's steps: its depth record writes its own depth value, without the water's mark, where its picture was drawn;
// the water around it keeps its mark and goes on moving.
TEST(SoftScene, TheWaterStepsLeaveAFigureDrawnInFrontOfTheWaterAsItIs) {
  if (!memstarted()) initmem();
  shapetools::Image figure;
  figure.type = 0x7B;
  figure.width = 4, figure.height = 4;
  figure.pixels = std::vector<uint32_t>(16, 1);
  shapetools::Clut clut{0x2A, std::vector<uint32_t>(256, 0)};
  clut.entries[1] = 0xFF2060C0u;  // the shirt's blue
  figure.records.push_back(clut);
  const std::vector<uint8_t> bytes = shapetools::shapebytes(figure);
  for (const bool redraw : {false, true}) {
    SCOPED_TRACE(redraw ? "the whole redraw" : "the timed steps");
    Target t;
    // Water over the whole picture, striped so the waves' shifts change what they copy.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) t.pixels[static_cast<size_t>(y) * 64 + x] = static_cast<uint16_t>((x * 7 + y * 3) << 5 | 8);
    std::vector<uint16_t> depth(64 * 64, 0x8401);
    SoftCommands().graphics.push_back({nullptr, bytes.data()});
    const uint32_t graphic = static_cast<uint32_t>(SoftCommands().graphics.size() - 1);
    const ScaledGraphicCommand g{kDrawScaledGraphic, graphic, 20, 20, 16, 24};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&g)), 16u);
    const Surface16 colour{t.pixels.data(), 64, 0, 0, 64, 64}, depths{depth.data(), 64, 0, 0, 64, 64};
    // The depth list runs on the depth page.
    SoftCommands().target = depths;
    SoftCommands().depthPass = true;
    const ScaledGraphicDepthCommand d{kDrawScaledGraphicDepth, graphic, 20, 20, 16, 24, 0x8200};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&d)), 20u);
    SoftCommands().depthPass = false;
    SoftCommands().target = colour;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inFigure = x >= 20 && x < 36 && y >= 20 && y < 44;
        ASSERT_EQ(depth[static_cast<size_t>(y) * 64 + x], inFigure ? 0x8200 : 0x8401) << x << "," << y;
      }
    const std::vector<uint16_t> drawn = t.pixels;
    std::vector<uint16_t> background = t.pixels;
    Water() = WaterState{};
    Water().box[0] = 0, Water().box[1] = 0, Water().box[2] = 64, Water().box[3] = 64;
    Water().glint = true;
    const WaterPages pages{colour, depths, Surface16{background.data(), 64, 0, 0, 64, 64}};
    if (redraw) {
      RedrawWaterAnimation(pages, 0);
    } else {
      for (uint32_t now = 1000; now < 1400; now += 33) StepWaterAnimation(now, pages, WaterGate{});
    }
    int figurePixels = 0, waterMoved = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const int x = static_cast<int>(i % 64), y = static_cast<int>(i / 64);
      const bool inFigure = x >= 20 && x < 36 && y >= 20 && y < 44;
      if (inFigure) {
        ++figurePixels;
        EXPECT_EQ(t.pixels[i], drawn[i]) << x << "," << y;
      } else if (t.pixels[i] != drawn[i]) {
        ++waterMoved;
      }
    }
    EXPECT_EQ(figurePixels, 16 * 24);
    EXPECT_GT(waterMoved, 100) << "the water around the figure moves";
    Water() = WaterState{};
  }
}

// A figure's depth record reaches exactly the pixels its scaled picture changed: a picture with clear texels and
// half-clear ones, shrunk, stretched and cut by the clip, leaves the depth under its clear parts as it was.
TEST(SoftScene, AFiguresDepthGoesWhereItsPictureWasDrawn) {
  if (!memstarted()) initmem();
  shapetools::Image figure;
  figure.type = 0x7B;
  figure.width = 6, figure.height = 5;
  // A ring of clear texels round a body, a half-clear shadow at its foot.
  figure.pixels = {0, 0, 0, 0, 0, 0,  //
                   0, 1, 1, 1, 0, 0,  //
                   0, 1, 1, 1, 0, 0,  //
                   0, 0, 2, 2, 2, 0,  //
                   0, 0, 0, 0, 0, 0};
  shapetools::Clut clut{0x2A, std::vector<uint32_t>(256, 0)};
  clut.entries[1] = 0xFF2060C0u;
  clut.entries[2] = 0x80000000u;
  figure.records.push_back(clut);
  const std::vector<uint8_t> bytes = shapetools::shapebytes(figure);
  const struct {
    int16_t x, y, width, height;
    int32_t clipRight;
  } cases[] = {{10, 10, 24, 20, 64}, {3, 7, 5, 4, 64}, {40, 30, 36, 30, 50}, {-6, -4, 18, 15, 64}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.x << "," << c.y);
    Target t;
    std::fill(t.pixels.begin(), t.pixels.end(), 0x07E0);
    std::vector<uint16_t> depth(64 * 64, 0x8401);
    SoftCommands().target.clipRight = c.clipRight;
    SoftCommands().graphics.push_back({nullptr, bytes.data()});
    const ScaledGraphicCommand g{kDrawScaledGraphic, 0, c.x, c.y, c.width, c.height};
    RunSoftCommand(reinterpret_cast<const uint8_t*>(&g));
    SoftCommands().target = Surface16{depth.data(), 64, 0, 0, c.clipRight, 64};
    SoftCommands().depthPass = true;
    const ScaledGraphicDepthCommand d{kDrawScaledGraphicDepth, 0, c.x, c.y, c.width, c.height, 0x8200};
    RunSoftCommand(reinterpret_cast<const uint8_t*>(&d));
    SoftCommands().depthPass = false;
    int drawn = 0;
    for (int i = 0; i < 64 * 64; ++i) {
      const bool changed = t.pixels[static_cast<size_t>(i)] != 0x07E0;
      drawn += changed;
      ASSERT_EQ(depth[static_cast<size_t>(i)], changed ? 0x8200 : 0x8401) << i % 64 << "," << i / 64;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_LT(drawn, c.width * c.height) << "the clear texels leave pixels alone";
  }
}

// A sprite list's objects go through the platform's scaled draws: without a hot-spot scale centred on the hot spot
// scaled to the sprite's size (the palette's colours as they are, entry 255 clear); with one placed by the hot
// spot times that scale and blended by the palette's alpha. A list of none draws nothing and keeps its length.
TEST(SoftScene, SpriteListsAreDrawnByThePlatformsScaledDraws) {
  if (!memstarted()) initmem();  // the blended draw converts the picture in the platform's memory
  shapetools::Image picture;
  picture.type = 0x7B;
  picture.width = 2, picture.height = 1, picture.centrex = 1;
  picture.pixels = {1, 255};
  shapetools::Clut clut{0x2A, std::vector<uint32_t>(256, 0)};
  clut.entries[1] = 0x80FF0000u;  // half-clear red
  picture.records.push_back(clut);
  CourseSceneData& course = CurrentCourseScene();
  const CourseSceneData saved = course;
  course.objectTypes[5].present = true;
  course.objectTypes[5].image.shape = shapetools::shapebytes(picture);
  const SpriteRowEntry rows[2] = {{10, 20, 4, 2, 0, 5}, {40, 20, 4, 2, 0x20000, 5}};
  SoftCommands().spriteRows = reinterpret_cast<const uint8_t*>(rows);
  Target t;
  std::fill(t.pixels.begin(), t.pixels.end(), 0xFFFF);
  const WindowDesc before = CurrentWindow;
  const RenderCommand none{kDrawSpriteList, 0, 0};
  EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&none)), 12u);
  EXPECT_EQ(std::count(t.pixels.begin(), t.pixels.end(), 0xFFFF), 64 * 64);
  const RenderCommand list{kDrawSpriteList, 2, 0};
  EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&list)), 12u);
  // Centred: the hot spot (column 1 of 2) lands on x = 10, so the picture starts at 8; its clear half is not drawn.
  for (int y : {20, 21}) {
    EXPECT_EQ(t.at(7, y), 0xFFFF);
    EXPECT_EQ(t.at(8, y), 0xF800) << std::hex << t.at(8, y);
    EXPECT_EQ(t.at(9, y), 0xF800);
    EXPECT_EQ(t.at(10, y), 0xFFFF);
    EXPECT_EQ(t.at(11, y), 0xFFFF);
  }
  // By the hot spot's scale: 40 - round(2.0 x 1) = 38; half-clear red over white.
  auto blended = [](uint16_t p) { return p != 0xFFFF && p != 0xF800 && (p >> 11) >= 28 && (p & 31) > 4; };
  EXPECT_EQ(t.at(37, 20), 0xFFFF);
  EXPECT_TRUE(blended(t.at(38, 20))) << std::hex << t.at(38, 20);
  EXPECT_EQ(t.at(42, 20), 0xFFFF);
  EXPECT_EQ(t.at(38, 22), 0xFFFF);
  EXPECT_EQ(CurrentWindow.pixels, before.pixels);
  course = saved;
}

// An 8-bit picture of `width` x `height` with clear texels (255) scattered through it and an opaque 32-bit palette.
shapetools::Image Speckled(int32_t width, int32_t height, int32_t cx, int32_t cy, int seed) {
  shapetools::Image picture;
  picture.type = 0x7B;
  picture.width = width, picture.height = height, picture.centrex = cx, picture.centrey = cy;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      picture.pixels.push_back(((x * 7 + y * 3 + seed) % 5 == 0) ? 255 : static_cast<uint8_t>(1 + (x + y) % 9));
  shapetools::Clut clut{0x2A, std::vector<uint32_t>(256, 0)};
  for (uint32_t i = 0; i < 255; ++i) clut.entries[i] = 0xFF000000u | (i * 0x010305u + 0x204060u);
  picture.records.push_back(clut);
  return picture;
}

// The depth pass's tinted sprites and pins are their pictures as the colour pass draws them, every opaque texel in
// the entry's colour: the same texels land on the same pixels (the platform's centred scaled draw, shrunk or
// stretched), clear texels leave the target alone, entries of alternating objects each take their own colour, and
// once the pass puts the palette back the course's pictures are as they were.
TEST(SoftScene, TintedSpritesAndPinsAreTheColourPassesSilhouettesAndThePalettesComeBack) {
  if (!memstarted()) initmem();
  CourseSceneData& course = CurrentCourseScene();
  const CourseSceneData saved = course;
  course.objectTypes[5].present = course.objectTypes[6].present = true;
  course.objectTypes[5].image.shape = shapetools::shapebytes(Speckled(5, 7, 2, 6, 0));
  course.objectTypes[6].image.shape = shapetools::shapebytes(Speckled(6, 9, 3, 8, 2));
  course.objectTypes[kPinObjectType].present = true;
  course.objectTypes[kPinObjectType].image.shape = shapetools::shapebytes(Speckled(4, 11, 1, 10, 1));
  course.objectTypes[kPinObjectType].widthFactor = 0x6000;  // 0.375 of the height
  const std::vector<uint8_t> before5 = course.objectTypes[5].image.shape, before6 = course.objectTypes[6].image.shape,
                             beforePin = course.objectTypes[kPinObjectType].image.shape;
  static constexpr uint16_t kBack = 0x5555;
  // Every pixel the colour pass changed is `colour` in the tinted picture and no other pixel is.
  auto sameSilhouette = [](const Target& plain, const Target& tinted, uint16_t colour) {
    int drawn = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inPlain = plain.at(x, y) != kBack;
        EXPECT_EQ(tinted.at(x, y), inPlain ? colour : kBack) << x << "," << y;
        drawn += inPlain;
      }
    return drawn;
  };
  const struct {
    int16_t width, height;
  } sizes[] = {{5, 7}, {3, 4}, {13, 17}, {9, 5}, {2, 30}};
  for (const auto& z : sizes) {
    SCOPED_TRACE(testing::Message() << z.width << " x " << z.height);
    const SpriteRowEntry plainRows[3] = {{10, 45, z.width, z.height, 0, 5}, {31, 45, z.width, z.height, 0, 6},
                                         {52, 45, z.width, z.height, 0, 5}};
    const TintedSpriteEntry tintedRows[3] = {{10, 45, z.width, z.height, 5, 0x1234},
                                             {31, 45, z.width, z.height, 6, 0x0F0F},
                                             {52, 45, z.width, z.height, 5, 0x7001}};
    Target plain;
    std::fill(plain.pixels.begin(), plain.pixels.end(), kBack);
    SoftCommands().spriteRows = reinterpret_cast<const uint8_t*>(plainRows);
    const RenderCommand list{kDrawSpriteList, 3, 0};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&list)), 12u);
    Target tinted;
    std::fill(tinted.pixels.begin(), tinted.pixels.end(), kBack);
    SoftCommands().spriteRows = reinterpret_cast<const uint8_t*>(tintedRows);
    const RenderCommand tintedList{kDrawSpriteListTinted, 3, 0};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&tintedList)), 12u);
    // Each entry in its own third of the target, compared with its own colour.
    auto third = [&](int x0, int y0, int x1, int y1, uint16_t colour) {
      Target a, b;
      std::fill(a.pixels.begin(), a.pixels.end(), kBack);
      std::fill(b.pixels.begin(), b.pixels.end(), kBack);
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          a.pixels[static_cast<size_t>(y) * 64 + x] = plain.at(x, y);
          b.pixels[static_cast<size_t>(y) * 64 + x] = tinted.at(x, y);
        }
      return sameSilhouette(a, b, colour);
    };
    EXPECT_GT(third(0, 0, 21, 64, 0x1234), 0);
    EXPECT_GT(third(21, 0, 42, 64, 0x0F0F), 0);
    EXPECT_GT(third(42, 0, 64, 64, 0x7001), 0);
    RestoreTintedPalette();
    EXPECT_EQ(course.objectTypes[5].image.shape, before5);
    EXPECT_EQ(course.objectTypes[6].image.shape, before6);
  }
  // The pin: its picture at the height's width by the pin's aspect, its pole, all in the record's colour.
  for (int16_t height : {11, 24, 6}) {
    SCOPED_TRACE(height);
    const int16_t width = static_cast<int16_t>((height * 0x6000 + 0x8000) >> 16);
    Target plain;
    std::fill(plain.pixels.begin(), plain.pixels.end(), kBack);
    const PinSpriteCommand pin{kDrawPinSprite, 30, 50, width, height, 0};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&pin)), 16u);
    Target tinted;
    std::fill(tinted.pixels.begin(), tinted.pixels.end(), kBack);
    const PinTintedCommand tintedPin{kDrawPinTinted, 30, 50, height, 0, 0x2468};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&tintedPin)), 16u);
    EXPECT_GT(sameSilhouette(plain, tinted, 0x2468), height);
    RestoreTintedPalette();
    EXPECT_EQ(course.objectTypes[kPinObjectType].image.shape, beforePin);
  }
  course = saved;
}

// In the alternative pin modes the pin's alternative picture is drawn at the record's height by its own aspect, not
// at the ordinary pin's width the record carries; the ordinary mode keeps the record's width.
TEST(SoftScene, TheAlternativePinKeepsItsOwnAspect) {
  if (!memstarted()) initmem();
  CourseSceneData& course = CurrentCourseScene();
  const CourseSceneData saved = course;
  ObjectType& pin = course.objectTypes[kPinObjectType];
  pin.present = true;
  pin.image.shape = shapetools::shapebytes(Speckled(12, 12, 6, 11, 1));
  pin.alternate.shape = shapetools::shapebytes(Speckled(6, 12, 3, 11, 2));
  const struct {
    uint8_t mode;
    int expected;
  } cases[] = {{0, 30}, {1, 10}, {2, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    Target t;
    SoftCommands().pinMode = c.mode;
    const PinSpriteCommand command{kDrawPinSprite, 32, 40, 30, 20, 0};
    EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&command)), 16u);
    int left = 64, right = -1;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (t.at(x, y) != 0) left = std::min(left, x), right = std::max(right, x);
    ASSERT_GE(right, left) << "the pin is drawn";
    EXPECT_GE(right - left + 1, c.expected - 2);
    EXPECT_LE(right - left + 1, c.expected + 1);
  }
  SoftCommands().pinMode = 0;
  course = saved;
}

TEST(SoftScene, AnUnknownHandlerEndsTheList) {
  Target t;
  std::vector<uint8_t> list(24 + 8 + 24, 0);
  const QuadSolidCommand a = Solid(0, 0, 10, 10, 0x3333), b = Solid(30, 30, 40, 40, 0x4444);
  std::memcpy(list.data(), &a, sizeof a);
  const uint32_t bad = 9999;
  std::memcpy(list.data() + 24, &bad, 4);
  std::memcpy(list.data() + 32, &b, sizeof b);
  EXPECT_EQ(RunSoftCommand(list.data() + 24), 0u);
  RunSoftCommandList(list.data(), list.data() + list.size());
  EXPECT_EQ(t.at(3, 3), 0x3333);
  EXPECT_EQ(t.at(35, 35), 0);
}

// A terrain quad with an overlay: kind 0 and 1 return the command's length, kind 2 the overlay record's too; the
// whole-quad shadow darkens the quad by a quarter.
TEST(SoftScene, QuadCommandsReturnTheirLengthWithTheOverlay) {
  Target t;
  CourseSceneData& course = CurrentCourseScene();
  course = CourseSceneData{};
  for (int l = 0; l < kLightLevels; ++l) course.lightTables[static_cast<size_t>(l)].fill(0xFFFF);
  CourseImage image = Checker(64, 64, 7, 7);
  course.textures[3].image = image;
  struct Case {
    uint32_t kind;
    uint32_t length;
    uint16_t pixel;
  } const cases[] = {{0, 32, 0xFFFF}, {1, 32, 0xC618}};
  for (const Case& c : cases) {
    std::vector<uint8_t> record(32 + 24, 0);
    TerrainCellCommand cmd{};
    cmd.handler = kDrawQuadTexturedFlat;
    cmd.p[0] = {0, 0}, cmd.p[1] = {40, 0}, cmd.p[2] = {0, 40}, cmd.p[3] = {40, 40};
    cmd.overlayKind = c.kind;
    cmd.texture = 3;
    cmd.light[0] = 15;
    std::memcpy(record.data(), &cmd, sizeof cmd);
    EXPECT_EQ(RunSoftCommand(record.data()), c.length);
    EXPECT_EQ(t.at(10, 10), c.pixel);
  }
  // Kind 2 with a mask outside the hole's mask data draws no shadow but still skips its overlay record.
  std::vector<uint8_t> record(32 + 24, 0);
  TerrainCellCommand cmd{};
  cmd.handler = kDrawQuadPatternFlat;
  cmd.overlayKind = 2;
  cmd.texture = 3;
  std::memcpy(record.data(), &cmd, sizeof cmd);
  OverlayRecord overlay{};
  overlay.mask = kNoReference;
  std::memcpy(record.data() + 32, &overlay, sizeof overlay);
  EXPECT_EQ(RunSoftCommand(record.data()), 56u);
}

// ---- the walk on a hole built in code -----------------------------------------------------------------------------

// A 96 x 96 plain sloping hole with an object of `type` every few cells.
void BuildHole(int type) {
  ASSERT_TRUE(InitTerrainGrid(96, 96));
  for (uint32_t j = 0; j < 96; ++j)
    for (uint32_t i = 0; i < 96; ++i) {
      SetTerrainVertexHeight(j * 96 + i, 0.02f * static_cast<float>(j));
      uint8_t* cell = TerrainCell(j * 96 + i);
      cell[2] = static_cast<uint8_t>(0x10 | 8);
      cell[3] = (i % 6 == 3 && j % 6 == 3) ? static_cast<uint8_t>(type) : 0;
    }
  CourseSceneData& course = CurrentCourseScene();
  course = CourseSceneData{};
  course.skyKind = 1;
  for (int l = 0; l < kLightLevels; ++l)
    for (int c = 0; c < 256; ++c)
      course.lightTables[static_cast<size_t>(l)][static_cast<size_t>(c)] = static_cast<uint16_t>(c * 97 + l);
  course.textures[1].image = Checker(64, 64, 30, 90);
  course.textures[16].image = Checker(64, 64, 40, 100);
  ObjectType& o = course.objectTypes[static_cast<size_t>(type)];
  o.present = true;
  o.image = Checker(8, 16, 200, 201);
  o.worldHeight = 1 << 16;
  o.widthFactor = 1 << 15;
  HoleSceneData& hole = CurrentHoleScene();
  hole = HoleSceneData{};
  hole.hole = 1;
  ASSERT_EQ(BuildHolePreprocessing(hole), 0);
}

// A 16-bit picture all red, its hot spot at (cx, cy).
shapetools::Image RedPicture(int32_t width, int32_t height, int32_t cx, int32_t cy) {
  shapetools::Image image;
  image.type = 0x78;
  image.width = width, image.height = height;
  image.centrex = cx, image.centrey = cy;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xF800);
  return image;
}

TGolfView ViewAt(float x, float y, int32_t heading) {
  TGolfView view;
  holeview::SetUpView(view, 320, 240, 0);
  view.focusPoint = {x, y, GetTerrainHeight(x, y)};
  view.SetHeading(heading);
  return view;
}

TEST(SoftScene, TheWalkStartsCoarseFarAwayAndComesNearerInFinerSteps) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  view.detailDistance[0] = 10 << 16, view.detailDistance[1] = 20 << 16, view.detailDistance[2] = 40 << 16;
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  const SoftSceneStats& far = LastSoftSceneStats();
  EXPECT_EQ(far.startStep, 8);
  EXPECT_GE(far.levelChanges, 2);
  EXPECT_GT(far.cells, 50);
  // Every detail distance beyond the hole: one level from the start, never changed.
  view.detailDistance[0] = view.detailDistance[1] = view.detailDistance[2] = 1000 << 16;
  holeview::DrawSoftware(view, picture);
  EXPECT_EQ(LastSoftSceneStats().startStep, 1);
  EXPECT_EQ(LastSoftSceneStats().levelChanges, 0);
}

// The far handler set draws patterns but for the stripes' texture from step 4. Surfaces 2, 6 and 7 are textured
// while a coarse replacement of theirs is in use; a change of level to step 1 makes them and the stripes' texture
// follow their whole-image flags, while a walk that starts at step 1 keeps the patterns.
TEST(SoftScene, TheFarSetsTexturedSurfacesFollowTheLevelChanges) {
  BuildHole(1);
  InitDepthBands();
  CourseSceneData& course = CurrentCourseScene();
  for (const int i : {2, 6, 7, 24}) course.textures[static_cast<size_t>(i)].image = Checker(64, 64, 50, 110);
  course.textures[2].wholeImage = 0;  // a texel stream
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  const struct {
    const char* name;
    int32_t distances[3];
    int32_t startStep, endStep;
    bool stripes, surface2, surface6, surface7;  // textured in the far set at the end of the frame
  } cases[] = {
      {"from step 8 to step 1", {25 << 16, 30 << 16, 40 << 16}, 8, 1, true, false, true, true},
      {"step 4 throughout, 6's replacement only", {0, 1, 1000 << 16}, 4, 4, true, false, true, false},
      {"step 1 throughout", {1000 << 16, 1000 << 16, 1000 << 16}, 1, 1, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) view.detailDistance[i] = c.distances[i];
    holeview::Picture picture;
    holeview::DrawSoftware(view, picture);
    ASSERT_EQ(LastSoftSceneStats().startStep, c.startStep);
    ASSERT_EQ(gWalk.step, c.endStep);
    EXPECT_EQ(gWalk.texturedFar[16], c.stripes);
    EXPECT_EQ(gWalk.texturedFar[2], c.surface2);
    EXPECT_EQ(gWalk.texturedFar[6], c.surface6);
    EXPECT_EQ(gWalk.texturedFar[7], c.surface7);
    // The near set follows the whole-image flags; the stripes' entry as surface 1's.
    EXPECT_FALSE(gWalk.texturedNear[2]);
    EXPECT_TRUE(gWalk.texturedNear[6]);
    EXPECT_EQ(gWalk.texturedNear[16], gWalk.texturedNear[1]);
  }
}

// A ball marker's bars paint its whole rectangle (corners included) and nothing beside it, also a rectangle cut by the
// view's edge to one narrower than tall; a marker wholly outside the view has no bar.
TEST(SoftScene, AMarkersBarsPaintItsRectangleExactly) {
  const struct {
    const char* name;
    MARect r;
    size_t bars;
  } cases[] = {{"wide", {10, 20, 21, 23}, 1},     {"one pixel", {5, 5, 5, 5}, 1},
               {"square", {30, 30, 33, 33}, 1},   {"cut to one column", {0, 40, 0, 43}, 4},
               {"cut narrower than tall", {0, 50, 1, 54}, 3}, {"outside", {-1, -1, -1, -1}, 0}};
  const uint32_t colour = MarkerColourArgb(1) & 0xFFFFFF;
  const uint16_t painted = MarkerColour(1);
  ASSERT_NE(painted, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target t;
    const std::vector<BarCommand> bars = MarkerBars(c.r, colour);
    EXPECT_EQ(bars.size(), c.bars);
    for (const BarCommand& bar : bars) EXPECT_EQ(RunSoftCommand(reinterpret_cast<const uint8_t*>(&bar)), 16u);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const bool inside = x >= c.r.left && x <= c.r.right && y >= c.r.top && y <= c.r.bottom;
        ASSERT_EQ(t.at(x, y), inside ? painted : 0) << x << "," << y;
      }
  }
}

// The skyline is measured from the terrain's far edge on the screen, not put at the screen's centre row, on both paths.
TEST(SoftScene, TheHorizonIsTheFarEdgeOfTheTerrain) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  // The grid's far row (z = 0) projected: its height is 0.
  Vector3 edge;
  GridPointToWorld(48, 0, &edge);
  ScreenPointF p;
  view.ProjectToScreenFloat(edge, &p);
  EXPECT_NEAR(LastSoftSceneStats().horizon, p.y, 3.0f);
  EXPECT_EQ(SoftwareHorizonRow(), LastSoftSceneStats().horizon);
  // The hardware frame's walk measures the same far edge (the highest row, or the mean of the rows); with sky kind
  // 0 it keeps the view's centre row.
  const int32_t software = LastSoftSceneStats().horizon;
  CourseSceneData& course = CurrentCourseScene();
  const int kind = course.skyKind;
  auto hardwareRow = [&](TGolfView& v, int mode) {
    course.skyKind = mode;
    return DrawHardwareSceneFrame(v, 0, 1, 0).horizonRow;
  };
  EXPECT_NEAR(hardwareRow(view, 1), software, 3);
  EXPECT_NEAR(hardwareRow(view, 2), software, 3);
  EXPECT_EQ(hardwareRow(view, 0), view.viewTop + view.centreY);
  // Turned about, the walk begins on the other far edge, the grid's last row a few units behind the eye's feet,
  // low on the screen.
  TGolfView back = ViewAt(0.0f, 40.0f, 0x8000);
  GridPointToWorld(48, static_cast<int32_t>(CurrentTerrain().depth) - 2, &edge);
  back.ProjectToScreenFloat(edge, &p);
  EXPECT_GT(p.y, back.viewTop + back.centreY);
  EXPECT_NEAR(hardwareRow(back, 1), p.y, 3.0f);
  course.skyKind = kind;
}

// A horizon piece 64 wide: its top `sky` rows the colour key, the hills below in entry 7.
CourseImage HorizonPiece(uint16_t height, uint16_t sky) {
  CourseImage image = Checker(64, height, 7, 7);
  std::fill(image.shape.begin() + 16, image.shape.begin() + 16 + 64 * sky, uint8_t{255});
  return image;
}

// Without a sky dome the horizon pieces are drawn opaque: their sky and the rows above a piece lower than the strip
// take the sky's fill colour, as above the strip, so nothing between the sky and the hills keeps the page as it
// was (a black band across the view once), wherever the strip is placed. With a dome the sky of the pieces is left
// clear for the dome behind it, and nothing is filled above them.
TEST(SoftScene, WithoutASkyDomeTheHorizonPiecesAreOpaqueUnderTheSkysColour) {
  if (!memstarted()) initmem();
  BuildHole(1);
  InitDepthBands();
  CancelViewBlend();
  CourseSceneData& course = CurrentCourseScene();
  course.palette[7] = 0xFF308040u;
  course.horizonCount = 2;
  course.horizon[0].image = HorizonPiece(24, 10);
  course.horizon[1].image = HorizonPiece(16, 4);  // lower than the strip by 8 rows
  course.tallestHorizon = 24;
  gHorizon = HorizonTables{};
  PrepareCourseRenderTables(course);
  ASSERT_TRUE(gHorizon.backgroundSet);
  constexpr uint16_t kPage = 0x0821;  // what the page held before the frame
  const struct {
    int skyKind;
    bool dome;
    uint16_t sky;  // above the hills
  } cases[] = {{0, false, gHorizon.background565}, {1, false, gHorizon.background565}, {0, true, kPage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "sky kind " << c.skyKind << (c.dome ? " with a dome" : " without a dome"));
    course.skyKind = static_cast<uint8_t>(c.skyKind);
    course.skyDome = c.dome;
    TGolfView view = ViewAt(0.0f, 40.0f, 0);
    std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight, kPage);
    DrawSoftwareView(view, Surface16{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight}, nullptr, 0, 0);
    const HorizonStripPlacement place = PlaceHorizonStrip(view, c.skyKind != 0, LastSoftSceneStats().horizon);
    ASSERT_EQ(place.stripHeight, 24);
    ASSERT_GT(place.T, 20);
    ASSERT_LT(place.L, view.viewHeight - 20);
    // Every row above the highest hill (14 rows above the skyline), the strip's own rows of sky among them.
    const int32_t hills = place.L - 14;
    size_t other = 0;
    for (int32_t y = 0; y < hills; ++y)
      for (int32_t x = 0; x < view.viewWidth; ++x) other += pixels[static_cast<size_t>(y) * view.viewWidth + x] != c.sky;
    EXPECT_EQ(other, 0u);
    // The hills themselves are drawn in both cases.
    const uint16_t hill = 0x3408;  // 0x308040 in 5-6-5
    EXPECT_EQ(std::count(pixels.begin() + static_cast<ptrdiff_t>((place.L - 1) * view.viewWidth),
                         pixels.begin() + static_cast<ptrdiff_t>(place.L * view.viewWidth), hill),
              view.viewWidth);
  }
  course.skyDome = false;
  gHorizon = HorizonTables{};
}

// Bushes and trees (types 16-31) are hidden within 30 cells of the golfer (squared distance 900 and less) and inside
// the clear zone; every other type stands wherever it is.
TEST(SoftScene, WhichObjectsAreShownNearTheGolferAndInTheClearZone) {
  BuildHole(1);
  ClearObjectClearZone();
  const int32_t golfer[2] = {40, 40};
  const struct {
    int kind;
    int32_t column, row;
    bool withGolfer, shown;
  } cases[] = {{20, 71, 40, true, true},   {20, 64, 58, true, false}, {20, 40, 70, true, false},
               {20, 70, 40, true, false},  {16, 41, 41, true, false}, {31, 41, 41, true, false},
               {15, 41, 41, true, true},   {32, 41, 41, true, true},  {40, 40, 40, true, true},
               {20, 41, 41, false, true}};
  for (const auto& c : cases)
    EXPECT_EQ(IsObjectShown(c.kind, c.column, c.row, c.withGolfer ? golfer : nullptr), c.shown)
        << c.kind << " at " << c.column << "," << c.row;
  // A zone round a ground point: the cell's ground position within the radius hides a tree, not a flag.
  int32_t cell[2];
  Vector3 at;
  GridCellCentreToWorld(10, 10, &at);
  GroundPointCell(at, cell);
  EXPECT_EQ(cell[0], 10);
  EXPECT_EQ(cell[1], 10);
  SetObjectClearZone(at, Vector3{at.x + 3.0f, at.y, 0.0f});
  EXPECT_FALSE(IsObjectShown(20, 10, 10, nullptr));
  EXPECT_FALSE(IsObjectShown(20, 11, 10, nullptr));
  EXPECT_TRUE(IsObjectShown(20, 30, 10, nullptr));
  EXPECT_TRUE(IsObjectShown(80, 10, 10, nullptr));
  ClearObjectClearZone();
  EXPECT_TRUE(IsObjectShown(20, 10, 10, nullptr));
}

// Objects of types 16-31 inside the clear zone of a camera's eye are left out; other types are not.
TEST(SoftScene, TheClearZoneHidesBushesAndTreesOnly) {
  for (int type : {20, 40}) {
    SCOPED_TRACE(type);
    BuildHole(type);
    InitDepthBands();
    TGolfView view = ViewAt(0.0f, 20.0f, 0);
    holeview::Picture picture;
    ClearObjectClearZone();
    holeview::DrawSoftware(view, picture);
    const int32_t all = LastSoftSceneStats().objects;
    ASSERT_GT(all, 5);
    SetObjectClearZone(Vector3{0.0f, 20.0f, 0.0f}, Vector3{0.0f, 0.0f, 0.0f});
    holeview::DrawSoftware(view, picture);
    if (type == 20) EXPECT_LT(LastSoftSceneStats().objects, all);
    else EXPECT_EQ(LastSoftSceneStats().objects, all);
    ClearObjectClearZone();
  }
}

// With a second page every drawn cell also writes its depth value: the depth picture is no longer all far.
TEST(SoftScene, TheDepthListFillsTheSecondPage) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  size_t near = 0;
  for (uint16_t d : picture.depth)
    if ((d & 0x7FFF) != 0x7FFE) ++near;
  EXPECT_GT(near, picture.depth.size() / 3);
  // The view is the live one: bit 15 set on every value.
  for (uint16_t d : picture.depth) ASSERT_NE(d & 0x8000, 0);
}

// A frame with a second page draws the objects' depth through their tinted palettes and leaves every course
// picture as it found it.
TEST(SoftScene, AFrameWithADepthPageLeavesTheCoursePalettesUntinted) {
  BuildHole(40);
  InitDepthBands();
  CourseSceneData& course = CurrentCourseScene();
  course.objectTypes[40].image.shape = shapetools::shapebytes(Speckled(8, 16, 4, 15, 0));
  const std::vector<uint8_t> before = course.objectTypes[40].image.shape;
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  holeview::Picture picture;
  holeview::DrawSoftware(view, picture);
  EXPECT_GT(LastSoftSceneStats().objects, 0);
  EXPECT_EQ(course.objectTypes[40].image.shape, before);
}

// The cloth of the flag animation hangs from the top of the pole the scene drew in the frame (the pole stands at its
// cell's centre, a little off the pin's own point); without a pole drawn it is placed by the point it was given and
// kept off the picture.
TEST(SoftScene, TheFlagClothHangsFromThePoleTheSceneDrew) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  const shapetools::Image cloth = RedPicture(6, 4, 0, 0);
  const std::vector<uint8_t> bytes = shapetools::shapefile({{"fr01", cloth}});
  TShapeMovie movie;
  ASSERT_EQ(OpenMovieFromBytes(movie, bytes), 0);
  Vector3 top;
  GridPointToWorld(48, 20, &top);
  top.z = GetTerrainHeight(top.x, top.y) + 2.0f;
  ScreenPointF own;
  view.ProjectToScreenFloat(top, &own);
  TFlagAnimation flag;
  view.pinScreenPoint = {-2048, -2048};
  ASSERT_EQ(flag.Place(&movie, 0, &view, top.x, top.y, top.z), 0);
  EXPECT_EQ(flag.screenPosition.x, std::lround(own.x));
  EXPECT_EQ(flag.screenPosition.y, std::lround(own.y));
  // No pole drawn: the cloth stays off the picture.
  EXPECT_EQ(flag.behindEye, 1);
  // The cloth's size is the pin's, however far the drawn pole's top lies from the pin's own point (a pole drawn 60
  // pixels off once made the cloth a tall red bar over the sky).
  int32_t ownScale = 0;
  for (const int32_t dy : {-4, -60, 40}) {
    SCOPED_TRACE(dy);
    view.pinScreenPoint = {static_cast<int32_t>(own.x) + 9, static_cast<int32_t>(own.y) + dy};
    view.pinDepthValue = 0x8123;
    flag.SetView(&view);
    EXPECT_EQ(flag.behindEye, 0);
    EXPECT_EQ(flag.screenPosition.x, view.pinScreenPoint.x);
    EXPECT_EQ(flag.screenPosition.y, view.pinScreenPoint.y);
    EXPECT_EQ(flag.depthValue, 0x8123);
    EXPECT_GT(flag.scale, 0);
    if (ownScale == 0) ownScale = flag.scale;
    EXPECT_NEAR(flag.scale, ownScale, ownScale / 100 + 1);
  }
}

// The cloth's size comes from the pin's depth value as each path writes it: the scale goes as one over the distance
// it stands for, the same on the software and the hardware path.
TEST(SoftScene, TheFlagClothIsScaledByThePinsDepthValue) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  const std::vector<uint8_t> bytes = shapetools::shapefile({{"fr01", RedPicture(6, 4, 0, 0)}});
  TShapeMovie movie;
  ASSERT_EQ(OpenMovieFromBytes(movie, bytes), 0);
  TFlagAnimation flag;
  ASSERT_EQ(flag.Place(&movie, 0, &view, 0.0f, 40.0f, 1.0f), 0);
  const uint8_t hardwareBefore = gRenderStart.hardwareActive;
  double first = 0.0;
  for (const bool hardware : {false, true})
    for (const float d : {20.0f, 60.0f, 150.0f}) {
      SCOPED_TRACE(testing::Message() << hardware << " " << d);
      gRenderStart.hardwareActive = hardware ? 1 : 0;
      view.pinScreenPoint = {view.viewLeft + view.viewWidth / 2, view.viewTop + view.viewHeight / 2};
      view.pinDepthValue = hardware ? static_cast<uint16_t>(DepthValueForDistance(d, 3) | 0x8000)
                                    : static_cast<uint16_t>(((static_cast<int32_t>(d * 65536.0f) / 700) & ~1) | 0x8000);
      flag.SetView(&view);
      ASSERT_EQ(flag.behindEye, 0);
      const double product = static_cast<double>(flag.scale) * d;
      if (first == 0.0) first = product;
      EXPECT_NEAR(product, first, first * 0.02);
    }
  gRenderStart.hardwareActive = hardwareBefore;
}

// A divot in the follow view is left out for the golfer whose main view is the standard camera (choice 1); the
// golfer's own view, other choices and the sand and splash movies still start theirs.
TEST(SoftScene, NoDivotInTheFollowViewForTheStandardCamera) {
  BuildHole(1);
  InitDepthBands();
  shapetools::Image frame;
  frame.type = 0x78;
  frame.width = 8, frame.height = 4;
  frame.pixels.assign(32, 0x07E0);
  const std::vector<uint8_t> bytes = shapetools::shapefile({{"fr01", frame}, {"fr02", frame}});
  TShapeMovie divot, sand, splash;
  for (TShapeMovie* m : {&divot, &sand, &splash}) ASSERT_EQ(OpenMovieFromBytes(*m, bytes), 0);
  SetSimpleAnimationMovies(&divot, &sand, &splash);
  const TGolfView savedFollow = FollowView, savedMain = MainView;
  MainView = FollowView = ViewAt(0.0f, 40.0f, 0);
  Vector3 at;
  GridPointToWorld(48, 30, &at);
  at.z = GetTerrainHeight(at.x, at.y);
  const struct {
    int kind;
    bool follow;
    uint32_t choices;
    bool started;
  } cases[] = {{0, true, 0x10000, false}, {0, false, 0x10000, true}, {0, true, 0x20000, true},
               {0, true, 0x00000, true},  {1, true, 0x10000, true},  {2, true, 0x11000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << c.follow << std::hex << c.choices);
    CurrentCameraShot().viewChoices = c.choices;
    TSimpleAnimation* a = nullptr;
    EXPECT_EQ(StartSimpleAnimation(&a, c.kind, c.follow ? &FollowView : &MainView, at, true, 0, 0), 0);
    EXPECT_EQ(a != nullptr, c.started);
    RemoveAllAnimations();
  }
  CurrentCameraShot().viewChoices = 0;
  ResetSimpleAnimations();
  SetSimpleAnimationMovies(nullptr, nullptr, nullptr);
  FollowView = savedFollow;
  MainView = savedMain;
}

// Hole 1 with a game of `mode` whose first golfer, in play and active, has its ball at cell (48, 30) and plays its
// shot from there; null without one.
TPlayer* GolferAtCell48By30(int mode = kModeStroke) {
  BuildHole(1);
  InitDepthBands();
  if (CreateGame(mode) != 1) return nullptr;
  TPlayer* golfer = CurrentGame()->players->GetPlayer(0);
  if (!golfer) return nullptr;
  golfer->flags |= 1;
  Vector3 at;
  GridCellCentreToWorld(48, 30, &at);
  golfer->ball.position = {at.x, at.y, GetTerrainHeight(at.x, at.y)};
  golfer->ballBeforeShot = golfer->ball;  // where a shot of its is played from
  ActiveGolferRecord = golfer;
  return golfer;
}

// The golfer is drawn after the terrain lines in front of its ball: two lines on, three with the putter, five
// while putting (the figure bent over the ball stands furthest into the near ground), none without golfer flags.
TEST(SoftScene, TheGolfersLineLiesFurtherInFrontWithThePutterAndWhilePutting) {
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  const Surface16 colour{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight};
  const struct {
    int club;
    uint32_t shotType;
    uint32_t flags;
    int ahead;  // lines past the ball's; -1: no mark
  } cases[] = {{1, 0, kViewGolferFirst, 2}, {20, 0, kViewGolferFirst, 3}, {20, kShotTypePutt, kViewGolferFirst, 5},
               {1, kShotTypePutt, kViewGolferFirst, 2}, {20, kShotTypePutt, 0, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "club " << c.club << " shot type " << c.shotType);
    golfer->currentClub = static_cast<uint8_t>(c.club);
    golfer->shotType = c.shotType;
    DrawSoftwareView(view, colour, nullptr, 0, c.flags);
    const uint32_t line = gWalk.LineOf(48, 30);
    std::vector<uint32_t> marked;
    for (uint32_t k = 0; k < gSoftBuffers.marks.size(); ++k)
      if (gSoftBuffers.marks[k] & kViewGolferFirst) marked.push_back(k);
    if (c.ahead < 0) EXPECT_TRUE(marked.empty());
    else EXPECT_EQ(marked, std::vector<uint32_t>{line + static_cast<uint32_t>(c.ahead)});
  }
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// Each practice facility draws its pins and places its golfer its own way. Hole 1's pin stands at (45, 21) and hole
// 2's at (51, 15), both ahead of a golfer at (48, 30) putting with the putter. The range and the putting green draw
// their own pin alone, as a plain object, and never another hole's; the chipping green draws its own as a pole and
// hides the other; a round of stroke play draws both. Only on the putting green is the golfer drawn two lines on
// instead of five.
TEST(SoftScene, EachPracticeFacilityDrawsItsOwnPinAndPlacesItsGolferItsOwnWay) {
  const uint32_t kOwnPin = 21 * 96 + 45, kOtherPin = 15 * 96 + 51;
  const struct {
    const char* name;
    int mode;
    uint32_t facility;
    int32_t objects, poles;               // with the hole's own pin in its cell
    int32_t objectsWithout, polesWithout;  // with only the other hole's pin
    uint32_t ahead;                        // the golfer's line past the ball's
  } cases[] = {{"stroke play", kModeStroke, 0, 0, 2, 0, 1, 5},
               {"driving range", kModeDrivingRange, 0, 1, 0, 0, 0, 5},
               {"chipping green", kModeDrivingRange, 1, 0, 1, 0, 0, 5},
               {"putting green", kModeDrivingRange, 2, 1, 0, 0, 0, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPlayer* golfer = GolferAtCell48By30(c.mode);
    ASSERT_NE(golfer, nullptr);
    if (auto* range = dynamic_cast<TDrivingRangeGame*>(CurrentGame())) range->facility = c.facility;
    ASSERT_EQ(CurrentGame()->mode, c.mode);
    golfer->currentClub = 20;
    golfer->shotType = kShotTypePutt;
    CourseSceneData& course = CurrentCourseScene();
    ObjectType& pin = course.objectTypes[kPinObjectType];
    pin.present = true;
    pin.image = Checker(4, 32, 200, 201);
    pin.worldHeight = 8 << 16;
    pin.widthFactor = 1 << 14;
    for (uint32_t cell = 0; cell < 96 * 96; ++cell) TerrainCell(cell)[3] = 0;
    TerrainCell(kOwnPin)[3] = TerrainCell(kOtherPin)[3] = static_cast<uint8_t>(kPinObjectType);
    HoleSceneData& hole = CurrentHoleScene();
    ASSERT_EQ(BuildHolePreprocessing(hole), 0);
    hole.header.pinVertex[1] = kOtherPin;
    TGolfView view = ViewAt(0.0f, 40.0f, 0);
    std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
    const Surface16 colour{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight};
    for (const bool own : {true, false}) {
      SCOPED_TRACE(own ? "its own pin" : "another hole's pin alone");
      hole.header.pinVertex[0] = own ? kOwnPin : 0;
      const SoftSceneStats& drawn = DrawSoftwareView(view, colour, nullptr, 0, kViewGolferFirst);
      EXPECT_EQ(drawn.objects, own ? c.objects : c.objectsWithout);
      EXPECT_EQ(drawn.pins, own ? c.poles : c.polesWithout);
      EXPECT_EQ(view.pinScreenPoint.x == -2048, drawn.pins == 0);
    }
    // The chipping green's pole is its own pin's.
    if (c.mode == kModeDrivingRange && c.facility == 1) {
      hole.header.pinVertex[0] = kOwnPin;
      DrawSoftwareView(view, colour, nullptr, 0, kViewGolferFirst);
      Vector3 foot;
      GridCellCentreToWorld(45, 21, &foot);
      foot.z = GetTerrainHeight(foot.x, foot.y);
      ScreenPointF p;
      view.ProjectToScreenFloat(foot, &p);
      EXPECT_NEAR(view.pinScreenPoint.x, p.x, 3.0f);
    }
    std::vector<uint32_t> marked;
    for (uint32_t k = 0; k < gSoftBuffers.marks.size(); ++k)
      if (gSoftBuffers.marks[k] & kViewGolferFirst) marked.push_back(k);
    EXPECT_EQ(marked, std::vector<uint32_t>{gWalk.LineOf(48, 30) + c.ahead});
    ActiveGolferRecord = nullptr;
    CreateGame(kModeNone);
  }
}

// A ball in flight takes its place in the walk's order at the line where the replay has carried it, not at its rest,
// where the simulation has put the golfer's ball before the replay starts.
TEST(SoftScene, ABallInFlightTakesTheLineWhereTheReplayCarriedIt) {
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  const Surface16 colour{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight};
  Vector3 flying;
  GridCellCentreToWorld(40, 60, &flying);
  flying.z = GetTerrainHeight(flying.x, flying.y) + 5.0f;
  TBallAnimation& ball = GolferBall(*golfer);
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "in flight" : "at rest");
    ball.playing = playing ? 1 : 0;
    ball.ball = golfer->ball;
    ball.ball.position = flying;
    DrawSoftwareView(view, colour, nullptr, 0, kViewBalls);
    std::vector<uint32_t> lines;
    for (uint32_t k = 0; k < gSoftBuffers.marks.size(); ++k)
      if (gSoftBuffers.marks[k] & kViewBalls) lines.push_back(k);
    EXPECT_EQ(lines, std::vector<uint32_t>{playing ? gWalk.LineOf(40, 60) + 1 : gWalk.LineOf(48, 30) + 1});
  }
  ball.playing = 0;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// A golfer putting from a ball on the walk's farthest cell: its figure's line lies past the end of the marks and takes
// the last line, the one the walk closes with, and so does its ball's when that lies past it too.
TEST(SoftScene, MarksPastTheLastLineTakeTheLastLine) {
  // Seen at 45 degrees the lines run across the grid's diagonal: the farthest cell's is the last but one.
  TGolfView view = ViewAt(0.0f, 40.0f, 0x2000);
  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  const auto draw = [&] {
    DrawSoftwareView(view, Surface16{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight}, nullptr,
                     0, kViewGolferFirst | kViewBalls);
  };
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  draw();
  const uint32_t last = static_cast<uint32_t>(gWalk.W + gWalk.D - 1);
  ASSERT_EQ(gSoftBuffers.marks.size(), last + 1);
  // The cell of the farthest line the walk numbers.
  int32_t cellX = 0, cellZ = 0;
  uint32_t far = 0;
  for (int32_t z = 0; z < gWalk.D; ++z)
    for (int32_t x = 0; x < gWalk.W; ++x)
      if (gWalk.LineOf(x, z) > far) far = gWalk.LineOf(x, z), cellX = x, cellZ = z;
  ASSERT_GE(far + 5, last) << "the farthest line " << far << " of " << last;
  Vector3 at;
  GridCellCentreToWorld(cellX, cellZ, &at);
  golfer->ball.position = {at.x, at.y, GetTerrainHeight(at.x, at.y)};
  golfer->currentClub = 20;
  golfer->shotType = kShotTypePutt;
  draw();
  std::vector<uint32_t> figure, ball;
  for (uint32_t k = 0; k < gSoftBuffers.marks.size(); ++k) {
    if (gSoftBuffers.marks[k] & kViewGolferFirst) figure.push_back(k);
    if (gSoftBuffers.marks[k] & kViewBalls) ball.push_back(k);
  }
  EXPECT_EQ(figure, std::vector<uint32_t>{last});
  EXPECT_EQ(ball, std::vector<uint32_t>{std::min(far + 1, last)});
  golfer->currentClub = 1;
  golfer->shotType = 0;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// The golfer's swing and follow movies and a splash that something of the shot plays, in red.
struct ShotFigures {
  TShapeMovie swing, follow, splash;
  bool Open() {
    const shapetools::Image drop = RedPicture(8, 8, 4, 7);
    return OpenMovieFromBytes(swing, shapetools::shapefile({{"sw01", RedPicture(20, 40, 10, 39)}})) == 0 &&
           OpenMovieFromBytes(follow, shapetools::shapefile({{"fo01", RedPicture(12, 24, 6, 23)}})) == 0 &&
           OpenMovieFromBytes(splash, shapetools::shapefile({{"sp01", drop}, {"sp02", drop}, {"sp03", drop}})) == 0;
  }
  // The splash started at `at` and listed: something of the shot plays.
  bool Splash(TSimpleAnimation& a, TGolfView& view, const Vector3& at) {
    return a.Start(&splash, 2, &view, at, false) == 0 && AddAnimation(2, &a, 0, 0, 0) == 0;
  }
  // Opened and given to the golfer's swing and follow animations at their first frames.
  bool Give(TPlayer& golfer) {
    if (!Open()) return false;
    GolferSwing(golfer).frameSource = &swing, GolferSwing(golfer).frameCounter = 1;
    GolferFollow(golfer).frameSource = &follow, GolferFollow(golfer).frameCounter = 1;
    return true;
  }
};

// During a shot the golfer bits pick the figure: 4 the swing, 2 the follow movie, none of them the one shown now,
// which is the follow movie once the swing handed over to it.
TEST(SoftScene, TheGolferBitsPickTheSwingOrTheFollowMovie) {
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  ShotFigures figures;
  ASSERT_TRUE(figures.Give(*golfer));
  TShapeMovie &swingMovie = figures.swing, &followMovie = figures.follow, &splashMovie = figures.splash;
  TGolferAnimation& swing = GolferSwing(*golfer);
  TGolferAnimation& follow = GolferFollow(*golfer);
  // Something of the shot plays.
  TSimpleAnimation splash;
  ASSERT_EQ(splash.Start(&splashMovie, 2, &view, golfer->ball.position, false), 0);
  ASSERT_EQ(AddAnimation(2, &splash, 0, 0, 0), 0);
  Vector3 from;
  ASSERT_TRUE(ShotAnimationsFrom(&from));
  const struct {
    uint32_t bits;
    int handedOver;
    TShapeMovie* shown;
  } cases[] = {{kViewGolferFirst, 0, &swingMovie},  {kViewGolferFirst, 1, &swingMovie},
               {kViewGolferSecond, 0, &followMovie}, {kViewGolferSecond | kViewGolferFirst, 0, &followMovie},
               {kViewGolfer, 0, &swingMovie},       {kViewGolfer, 1, &followMovie}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " handed over " << c.handedOver);
    swing.handedOver = c.handedOver;
    GolferPicture g;
    ASSERT_TRUE(ActiveGolferPicture(view, &g, GolferImageOfBits(c.bits)));
    EXPECT_EQ(g.entry, c.shown->FrameRef(1));
  }
  RemoveAllAnimations();
  swing.frameSource = follow.frameSource = nullptr;
  swing.handedOver = 0;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// Between shots the golfer at address is drawn from the interface's record of the side it is seen from: its frame
// of the swing movie; a record posed for another club than the golfer's, or none, gives the swing's first frame.
TEST(SoftScene, TheGolferAtAddressIsDrawnFromTheInterfacesRecord) {
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  golfer->currentClub = 0;
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  // This golfer has no address movies of its own (a demo golfer's, loaded by an earlier test, would be drawn instead);
  // the movies are read again by whoever needs them next.
  for (TStreamedShapeMove& m : Movies().behind) m.Close();
  for (auto& side : Movies().sides)
    for (TStreamedShapeMove& m : side) m.Close();
  Movies().loadedFrom.clear();
  TStreamedShapeMove& swing = Movies().swing[0];
  const std::vector<uint8_t> bytes = shapetools::shapefile(
      {{"sw01", RedPicture(20, 40, 10, 39)}, {"sw02", RedPicture(22, 40, 11, 39)}, {"sw03", RedPicture(24, 40, 12, 39)}});
  ASSERT_EQ(swing.OpenMemory(bytes.data(), bytes.size()), 0);
  struct Round : RoundInterfaceProvider {
    GolferPose pose, first;
    bool CurrentGolferSprite(GolferPose* out) override {
      *out = pose;
      return pose.movie >= 0;
    }
    bool FirstGolferSprite(GolferPose* out) override {
      *out = first;
      return first.movie >= 0;
    }
  } round;
  RoundInterfaceProvider* const kept = Svc().round;
  Svc().round = &round;
  Vector3 from;
  ASSERT_FALSE(ShotAnimationsFrom(&from));
  const struct {
    int movie, frame, shown;
  } cases[] = {{0, 3, 3}, {0, 2, 2}, {1, 3, 1}, {-1, 0, 1}};
  for (const auto& c : cases) {
    round.pose = GolferPose{c.movie, c.frame, 0x300000};
    GolferPicture g;
    ASSERT_TRUE(ActiveGolferPicture(view, &g)) << c.movie << " " << c.frame;
    EXPECT_EQ(g.entry, swing.FrameRef(c.shown)) << c.movie << " " << c.frame;
  }
  // A record with a picture of its own is drawn from that copy, its colours with it.
  std::vector<uint8_t> copy;
  ASSERT_TRUE(GolferPoseFrame(GolferPose{0, 2, 0x300000}, &copy));
  ASSERT_GE(copy.size(), 16u + 22u * 40u * 2u);
  EXPECT_EQ(shapewidth(copy.data()), 22);
  EXPECT_EQ(std::memcmp(copy.data() + 16, swing.FrameRef(2) + 16, 22 * 40 * 2), 0);
  round.pose = GolferPose{0, 3, 0x300000, copy.data()};
  GolferPicture g;
  ASSERT_TRUE(ActiveGolferPicture(view, &g));
  EXPECT_EQ(g.entry, copy.data());
  EXPECT_EQ(g.file, nullptr);
  // The first image at address is the current record too (the one the interface draws over the view), whatever
  // the first record holds: a golfer seen from its side is not drawn a second time from behind.
  round.first = GolferPose{0, 2, 0x300000};
  round.pose = GolferPose{0, 3, 0x300000};
  ASSERT_TRUE(ActiveGolferPicture(view, &g, GolferImage::First));
  EXPECT_EQ(g.entry, swing.FrameRef(3));
  round.pose = GolferPose{};
  ASSERT_TRUE(ActiveGolferPicture(view, &g, GolferImage::First));
  EXPECT_EQ(g.entry, swing.FrameRef(1));  // no current record: posed at address here
  EXPECT_FALSE(GolferPoseFrame(GolferPose{}, &copy));
  Svc().round = kept;
  swing.Close();
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

// A running camera's slot subject (a splash it films) is drawn with the hole at its place in the painter's order on
// the software path and as a late sprite on the hardware path, and only by the pictures that ask for the camera
// slots; the list then leaves the full camera's subject to them, so it is drawn once.
TEST(SoftScene, TheCameraSlotSubjectIsDrawnWithTheHoleOnce) {
  BuildHole(1);
  InitDepthBands();
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  const shapetools::Image frame = RedPicture(32, 32, 16, 31);
  TShapeMovie movie;
  ASSERT_EQ(OpenMovieFromBytes(movie, shapetools::shapefile({{"fr01", frame}, {"fr02", frame}})), 0);
  Vector3 at;
  GridCellCentreToWorld(48, 26, &at);
  at.z = GetTerrainHeight(at.x, at.y);
  TSimpleAnimation splash;
  ASSERT_EQ(splash.Start(&movie, 2, &view, at, false), 0);
  ASSERT_EQ(splash.behindEye, 0);
  TGolfView* const savedMain = CurrentMainView;
  CurrentMainView = &view;
  TFullMovingCamera& camera = FullMovingCamera();
  ActiveMovingCamera = &camera;
  camera.running = true;
  CameraSlotRecord record;
  std::memcpy(record.words, &at, sizeof record.words);
  camera.SetCameraSlot(2, &splash, record);
  ASSERT_EQ(TGenericMovingCamera::GetSlotView(0), &splash);
  EXPECT_EQ(splash.drawnByScene, 1) << "the full camera's pictures draw its subject";

  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  const Surface16 colour{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight};
  for (uint32_t flags : {0u, kViewCameraSlots}) {
    SCOPED_TRACE(flags);
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawSoftwareView(view, colour, nullptr, 0, flags);
    const uint32_t line = gWalk.LineOf(48, 26) + 1;
    ASSERT_LT(line, gSoftBuffers.marks.size());
    EXPECT_EQ((gSoftBuffers.marks[line] & 0x20) != 0, flags != 0);
    EXPECT_EQ(LastSoftSceneStats().cameraSubjects, flags != 0 ? 1 : 0);
    size_t red = 0;
    for (uint16_t p : pixels) red += p == 0xF800;
    if (flags != 0) EXPECT_GT(red, 20u);
    else EXPECT_EQ(red, 0u);
    EXPECT_EQ(DrawHardwareSceneFrame(view, 0, 1, flags).cameraSprites, flags != 0 ? 1 : 0);
  }
  // The list's own picture of it (scene mode): none while the camera draws it, one again once the camera is done.
  SetAnimationsSceneMode(1);
  ASSERT_EQ(AddAnimation(2, &splash, 0, 0, 0), 0);
  QueueAnimationSprites();
  EXPECT_TRUE(TakeQueuedSceneSprites().empty());
  camera.Finish();
  EXPECT_EQ(TGenericMovingCamera::GetSlotView(0), nullptr);
  EXPECT_EQ(splash.drawnByScene, 0);
  EXPECT_EQ(AnimationList().sceneMode, 0) << "the camera's last pictures are drawn out of scene mode";
  // The golfer's view between shots is a scene-mode picture again (the shot's end sets it on a 3D card).
  SetAnimationsSceneMode(1);
  QueueAnimationSprites();
  EXPECT_EQ(TakeQueuedSceneSprites().size(), 1u);
  RemoveAnimation(&splash);
  SetAnimationsSceneMode(0);
  ActiveMovingCamera = nullptr;
  CurrentMainView = savedMain;
}

// The full camera's picture draws the golfer's side its mount shows with the hole (the swing for flag 4, the follow
// movie for flag 2, the follow movie when both are asked), and that side stays off the list's own drawing until the
// camera is done.
TEST(SoftScene, TheFullCamerasGolferSideIsDrawnWithTheHoleOnce) {
  TPlayer* golfer = GolferAtCell48By30();
  ASSERT_NE(golfer, nullptr);
  TGolfView view = ViewAt(0.0f, 40.0f, 0);
  ShotFigures figures;
  TSimpleAnimation splash;
  // The splash plays away from the golfer, where it does not cover the figure.
  const Vector3 at = golfer->ball.position;
  ASSERT_TRUE(figures.Give(*golfer) && figures.Splash(splash, view, Vector3{at.x - 30.0f, at.y, at.z}));
  TGolferAnimation& swing = GolferSwing(*golfer);
  TGolferAnimation& follow = GolferFollow(*golfer);
  Vector3 from;
  ASSERT_TRUE(ShotAnimationsFrom(&from));
  std::vector<uint16_t> pixels(static_cast<size_t>(view.viewWidth) * view.viewHeight);
  const Surface16 colour{pixels.data(), view.viewWidth, 0, 0, view.viewWidth, view.viewHeight};
  const struct {
    uint32_t flags;
    int swingByScene, followByScene;
  } cases[] = {{0x28, 0, 0}, {0x28 | kViewGolferFirst, 1, 0}, {0x28 | kViewGolferSecond, 0, 1},
               {0x28 | kViewGolferFirst | kViewGolferSecond, 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    SetGolferDrawnByScene(c.flags);
    EXPECT_EQ(swing.drawnByScene, c.swingByScene);
    EXPECT_EQ(follow.drawnByScene, c.followByScene);
    std::fill(pixels.begin(), pixels.end(), 0);
    DrawSoftwareView(view, colour, nullptr, 0, c.flags & (kViewCameraSlots | kViewGolferFirst | kViewGolferSecond));
    size_t red = 0;
    for (uint16_t p : pixels) red += p == 0xF800;
    if (c.swingByScene || c.followByScene) EXPECT_GT(red, 10u);
    else EXPECT_EQ(red, 0u);
  }
  // The camera done, the list draws the golfer again.
  TFullMovingCamera& camera = FullMovingCamera();
  ActiveMovingCamera = &camera;
  camera.running = true;
  camera.Finish();
  EXPECT_EQ(swing.drawnByScene, 0);
  EXPECT_EQ(follow.drawnByScene, 0);
  ActiveMovingCamera = nullptr;
  RemoveAllAnimations();
  swing.frameSource = follow.frameSource = nullptr;
  ActiveGolferRecord = nullptr;
  CreateGame(kModeNone);
}

}  // namespace
