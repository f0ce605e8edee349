// A small hole built in code, drawn in software from a camera in each heading octant, with mowing stripes and a
// near view whose detail distances put the far ground on the coarse levels; objects next to the golfer are left
// out. The eight pictures are tiled into one golden picture that must match exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "course/holedata.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "holeview.h"
#include "scene/holedraw.h"
#include "scene/softscene.h"
#include "scene/horizon.h"

namespace {

CourseImage Image(uint16_t w, uint16_t h, uint8_t a, uint8_t b) {
  CourseImage image;
  image.shape.assign(16 + static_cast<size_t>(w) * h, 0);
  image.shape[0] = 0x7B;
  std::memcpy(&image.shape[4], &w, 2);
  std::memcpy(&image.shape[6], &h, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.shape[16 + static_cast<size_t>(y) * w + x] = ((x / 8 + y / 8) & 1) ? a : b;
  return image;
}

void BuildSmallHole() {
  ASSERT_TRUE(InitTerrainGrid(48, 48));
  TerrainGrid& g = CurrentTerrain();
  for (uint32_t j = 0; j < 48; ++j)
    for (uint32_t i = 0; i < 48; ++i) {
      SetTerrainVertexHeight(j * 48 + i, 1.5f * std::sin(i * 0.3f) * std::cos(j * 0.2f));
      uint8_t* cell = TerrainCell(j * 48 + i);
      const uint8_t surface = i < 12 ? 0x30 : (i < 24 ? 0x10 : (j < 24 ? 0x70 : 0x20));
      cell[2] = static_cast<uint8_t>(surface | ((i + j) % 16));
      cell[3] = (i % 9 == 4 && j % 7 == 3) ? 1 : 0;
    }
  (void)g;
  CourseSceneData& course = CurrentCourseScene();
  course = CourseSceneData{};
  for (int c = 0; c < 256; ++c)
    course.palette[static_cast<size_t>(c)] = 0xFF000000u | static_cast<uint32_t>(c) << 16 |
                                             static_cast<uint32_t>(255 - c) << 8 | static_cast<uint32_t>(c / 2);
  for (int l = 0; l < kLightLevels; ++l)
    for (int c = 0; c < 256; ++c)
      course.lightTables[static_cast<size_t>(l)][static_cast<size_t>(c)] =
          static_cast<uint16_t>(((c >> 3) << 11) | ((l * 4) << 5) | ((255 - c) >> 3));
  for (int t : {1, 2, 3, 7, 16, 17, 18, 26, 27, 28})
    course.textures[static_cast<size_t>(t)].image = Image(64, 64, static_cast<uint8_t>(t * 9), static_cast<uint8_t>(t * 9 + 60));
  course.objectTypes[1].present = true;
  course.objectTypes[1].image = Image(8, 16, 200, 255);
  course.objectTypes[1].worldHeight = 4 << 16;
  course.objectTypes[1].widthFactor = 1 << 15;
  course.objectTypes[1].hotSpotFactor = 1 << 15;
  HoleSceneData& hole = CurrentHoleScene();
  hole = HoleSceneData{};
  hole.hole = 1;
  hole.header.flags = 1;  // mowing stripes
  hole.header.defaultSurface = 0x30;
  gHorizon = HorizonTables{};
  ASSERT_EQ(BuildHolePreprocessing(hole), 0);
}

TEST(SmallHole, EveryOctantEachDetailLevelStripesAndObjects) {
  BuildSmallHole();
  InitDepthBands();
  holeview::Picture tiled;
  tiled.width = 4 * 80;
  tiled.height = 2 * 60;
  tiled.pixels.assign(static_cast<size_t>(tiled.width) * tiled.height, 0);
  for (int octant = 0; octant < 8; ++octant) {
    SCOPED_TRACE(octant);
    TGolfView view;
    holeview::SetUpView(view, 320, 240, 0);
    view.focusPoint = {0.0f, 0.0f, 0.0f};
    view.focusPoint.z = GetTerrainHeight(0.0f, 0.0f);
    view.SetHeading(octant * 8192 + 4096);
    holeview::Picture picture;
    const HoleDrawStats stats = holeview::DrawSoftware(view, picture);
    EXPECT_GT(stats.quads, 50);
    EXPECT_GT(stats.objects, 0);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 80; ++x)
        tiled.pixels[static_cast<size_t>((octant / 4) * 60 + y) * tiled.width + (octant % 4) * 80 + x] =
            picture.pixels[static_cast<size_t>(y * 4) * 320 + x * 4];
  }
  const std::string golden = std::string(TEEBOX_GOLDEN) + "/smallhole_octants.tga";
  const std::string written = (std::filesystem::temp_directory_path() / "smallhole_octants.tga").string();
  ASSERT_TRUE(holeview::WriteTga(tiled, written));
  if (std::getenv("TEEBOX_UPDATE_GOLDEN")) {
    std::filesystem::copy_file(written, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  std::ifstream a(written, std::ios::binary), b(golden, std::ios::binary);
  const std::string wa((std::istreambuf_iterator<char>(a)), {}), wb((std::istreambuf_iterator<char>(b)), {});
  EXPECT_TRUE(!wb.empty() && wa == wb) << "see " << written;
}

// Tee, pin and scenery markers stay in the cells: without an object type of their own they draw nothing.
TEST(SmallHole, CellMarkersDrawNothing) {
  BuildSmallHole();
  InitDepthBands();
  TGolfView view;
  holeview::SetUpView(view, 320, 240, 0);
  view.SetHeading(0);
  holeview::Picture picture;
  const int objects = holeview::DrawSoftware(view, picture).objects;
  for (uint8_t marker : {70, 72, 81, 82, 83, 84, 86, 91, 112, 119, 120}) {
    TerrainCell(20 * 48 + 30)[3] = marker;
    ASSERT_EQ(BuildHolePreprocessing(CurrentHoleScene()), 0);
    EXPECT_EQ(holeview::DrawSoftware(view, picture).objects, objects) << int{marker};
  }
}

// The pin's object type on a cell that is not the hole's pin (the loader stamps the tee with it) draws no pole; at
// the pin the pole is drawn and the view learns where the flag's top stands.
TEST(SmallHole, ThePinIsDrawnAtTheHolesPinOnly) {
  BuildSmallHole();
  InitDepthBands();
  CourseSceneData& course = CurrentCourseScene();
  course.objectTypes[kPinObjectType] = course.objectTypes[1];
  for (uint32_t cell = 0; cell < 48 * 48; ++cell) TerrainCell(cell)[3] = 0;
  const uint32_t pinCell = 30 * 48 + 24;
  TerrainCell(pinCell)[3] = static_cast<uint8_t>(kPinObjectType);
  ASSERT_EQ(BuildHolePreprocessing(CurrentHoleScene()), 0);
  TGolfView view;
  holeview::SetUpView(view, 320, 240, 0);
  Vector3 pin;
  GridCellCentreToWorld(24, 30, &pin);
  view.focusPoint = {pin.x, pin.y - 12.0f, GetTerrainHeight(pin.x, pin.y - 12.0f)};
  view.SetHeading(ViewHeadingToward(view.focusPoint, pin));
  holeview::Picture picture;
  CurrentHoleScene().header.pinVertex[0] = 0;
  holeview::DrawSoftware(view, picture);
  EXPECT_EQ(LastSoftSceneStats().pins, 0);
  EXPECT_EQ(view.pinScreenPoint.x, -2048);
  EXPECT_EQ(view.pinScreenPoint.y, -2048);
  CurrentHoleScene().header.pinVertex[0] = pinCell;
  holeview::DrawSoftware(view, picture);
  EXPECT_EQ(LastSoftSceneStats().pins, 1);
  ScreenPointF foot;
  view.ProjectToScreenFloat(pin, &foot);
  EXPECT_NEAR(view.pinScreenPoint.x, foot.x, 3.0f);
  EXPECT_LT(view.pinScreenPoint.y, foot.y - 10.0f);
  EXPECT_NE(view.pinDepthValue, 0);
}

// A tall object close in front of the eye that would fill more than a quarter of the view is left out (a camera
// standing beside a tree sees past it); short objects, and tall ones beyond the look distance, are drawn.
TEST(SmallHole, ATallObjectRightInFrontOfTheEyeIsLeftOut) {
  BuildSmallHole();
  InitDepthBands();
  for (uint32_t cell = 0; cell < 48 * 48; ++cell) TerrainCell(cell)[3] = 0;
  TerrainCell(24 * 48 + 22)[3] = 1;
  ASSERT_EQ(BuildHolePreprocessing(CurrentHoleScene()), 0);
  Vector3 foot;
  GridCellCentreToWorld(22, 24, &foot);
  struct Case {
    float height;  // world units
    float nearer;  // how much nearer than the look distance the object stands
    bool drawn;
  } const cases[] = {{4.0f, 0.5f, false}, {4.0f, 3.0f, false}, {2.0f, 3.0f, true}, {1.5f, 3.0f, true},
                     {4.0f, -4.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.nearer);
    CurrentCourseScene().objectTypes[1].worldHeight = static_cast<int32_t>(c.height * 65536.0f);
    TGolfView view;
    holeview::SetUpView(view, 320, 240, 0);
    view.SetHeading(0);
    // The eye low enough that the ground under a near object is still in the picture: the walk ends at the first
    // near row wholly below the view, and the objects of later rows are not drawn.
    view.eyeHeightOffset = 0.6f;
    // The object stands on the line of view, `nearer` short of the focus.
    view.focusPoint = {foot.x - c.nearer * view.backS, foot.y - c.nearer * view.backC, foot.z};
    view.UpdateTransform();
    const float depth = view.WorldToCamera(foot).Z;
    ASSERT_NEAR(depth, view.lookDistance - c.nearer, 0.05f);
    holeview::Picture picture;
    EXPECT_EQ(holeview::DrawSoftware(view, picture).objects, c.drawn ? 1 : 0);
  }
}

}  // namespace
