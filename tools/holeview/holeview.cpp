/*
 * Loads a hole of a demo installation, draws it in software from a chosen camera into a 16-bit
 * picture, and can then animate its water, lay a grid over it or write it out. Loading comes
 * first, because the camera, the ground heights and the scene tables belong to the hole loaded
 * last, which is held globally. SetUpView then fixes the size that DrawSoftware gives the
 * picture's planes. Pixels, depth and background share one size and row order, and the water and
 * grid steps rely on this when they pair a pixel with its depth.
 */
#include "holeview.h"

#include "framework/core/objectimage.h"
#include "scene/softscene.h"

#include <filesystem>
#include <fstream>

#include "course/catalogue.h"
#include "course/courseload.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "demo.h"
#include "framework/core/memmgr.h"
#include "framework/core/services.h"
#include "golf/ballstate.h"
#include "golf/gridmode.h"
#include "golf/playerinfo.h"
#include "platformlib/core/memclass.h"
#include "scene/courseimages.h"
#include "scene/gridoverlay.h"
#include "scene/horizon.h"
#include "scene/skydome.h"
#include "scene/water.h"
#include "winapi/testing.h"

namespace holeview {

uint32_t StillViewFlags = 0;


namespace {

// An installation that already has the SEDGEFEN folder is used as it stands; otherwise a demo one
// is made. The drive must be mapped before the list is built, since the list's root is given as a
// path on C.
bool OpenCourseList(const std::string& folder, std::string& error) {
  if (!std::filesystem::exists(folder + "/DATA/COURSES/SEDGEFEN")) {
    if (!mkdemo::MakeDemoInstallation(folder, {}, error)) return false;
  }
  winapi::testing::MapDrive('C', folder);
  SetCourseListRoots("C:\\", "");
  if (CreateCourseList() != kCourseListOk || BuildCourseList() != kCourseListOk) {
    error = "no course list in " + folder;
    return false;
  }
  return true;
}

// `hole` counts from 1, while LoadCourseHole counts from 0, so hole 2 is loaded as index 1. The
// tables below are built from the current scene and must follow both loads.
bool LoadHoleOf(const CourseRecord& record, int hole, std::string& error) {
  // As the program: the scene makes its pictures of the course's images.
  SetCourseImagesStep(PrepareCourseImages);
  if (LoadCourse(record, &error) != kCourseLoadOk) return false;
  if (LoadCourseHole(hole - 1) != 0) {
    error = "hole " + std::to_string(hole) + " did not load";
    return false;
  }
  // Starts from empty tables, so nothing of a previously loaded hole's horizon stays behind.
  gHorizon = HorizonTables{};
  PrepareCourseRenderTables(CurrentCourseScene());
  InitDepthBands();
  ResetWaterForHole(CurrentHoleScene().header.glint);
  // As a round's hole: its movies' scaled frames are drawn through the cache.
  OpenSharedUnpackCache();
  return true;
}

}  // namespace

bool LoadDemoHole(const std::string& folder, int hole, std::string& error) {
  if (!OpenCourseList(folder, error)) return false;
  CourseRecord record{};
  if (GetCourseInfo(FindCourseByName("SEDGEFEN"), &record) != 0) {
    error = "SEDGEFEN is not installed in " + folder;
    return false;
  }
  return LoadHoleOf(record, hole, error);
}

bool LoadDemoRange(const std::string& folder, std::string& error) {
  if (!OpenCourseList(folder, error)) return false;
  const CourseRecord* range = GetDrivingRangeRecord();
  if (!range) {
    error = "no driving range is installed in " + folder;
    return false;
  }
  return LoadHoleOf(*range, 1, error);
}

int CameraByName(const std::string& name) {
  if (name == "tee") return 0;
  if (name == "fairway") return 1;
  if (name == "green") return 2;
  if (name == "lake") return 3;
  return -1;
}

void SetUpView(TGolfView& view, int32_t width, int32_t height, int camera) {
  Facts().screenWidth = width;
  Facts().screenHeight = height;
  Facts().sizeSetting = width >= 800 ? 1 : 0;
  const int32_t rect[4] = {0, 0, width, height};
  view.SetViewport(rect, nullptr, 0, 1);
  PlaceHoleCamera(view, camera);
  // The dome's panels follow the screen's width.
  BuildSkyDome();
}

// Both planes are sized anew and cleared to 0 on each call. The surfaces point into the vectors'
// own storage, so the vectors must not be resized until the drawing is done.
HoleDrawStats DrawSoftware(TGolfView& view, Picture& picture) {
  // Near objects are blended by the platform, which converts their pictures in its memory (the game starts it).
  if (!memstarted()) initmem();
  picture.width = view.viewWidth;
  picture.height = view.viewHeight;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  picture.depth.assign(picture.pixels.size(), 0);
  Surface16 s{picture.pixels.data(), picture.width, 0, 0, picture.width, picture.height};
  Surface16 depth{picture.depth.data(), picture.width, 0, 0, picture.width, picture.height};
  const SoftSceneStats& drawn = DrawSoftwareView(view, s, &depth, 0, StillViewFlags);
  HoleDrawStats stats;
  stats.quads = drawn.cells;
  stats.objects = drawn.objects + drawn.pins;
  stats.tiles = drawn.tiles;
  stats.shadows = drawn.shadows;
  DrawWaterReflection(s, depth, 2);
  // Copied only after the reflection is in the pixels; StepWater refuses a picture without a
  // background of the same size.
  picture.background = picture.pixels;
  return stats;
}

// A picture whose depth or background was not filled is turned away here, before surfaces are made
// over planes of the wrong size.
bool StepWater(Picture& p, uint32_t now) {
  if (p.depth.size() != p.pixels.size() || p.background.size() != p.pixels.size()) return false;
  const WaterPages pages{{p.pixels.data(), p.width, 0, 0, p.width, p.height},
                         {p.depth.data(), p.width, 0, 0, p.width, p.height},
                         {p.background.data(), p.width, 0, 0, p.width, p.height}};
  return StepWaterAnimation(now, pages, {});
}

int GridModeByName(const std::string& name) {
  if (name == "off") return static_cast<int>(kGridOff);
  if (name == "square") return static_cast<int>(kGridSquare);
  if (name == "circle") return static_cast<int>(kGridCircular);
  if (name == "lines") return static_cast<int>(kGridPuttingLines);
  if (name == "gradient") return static_cast<int>(kGridGradient);
  return -1;
}

void DrawGrid(const TGolfView& view, Picture& p, uint32_t mode) {
  if (p.depth.size() != p.pixels.size()) return;
  // Static because ActiveGolferRecord still points at this record after the function returns.
  static playerInfo_s golfer;
  golfer.SetClub(kPutter);
  // The lines' breaks on the game's default ground (Normal greens), as a round would give it.
  golfer.fairwayCondition = golfer.greenCondition = 1;
  Vector3 ball = view.focusPoint;
  ball.z = GetTerrainHeight(ball.x, ball.y);
  BallPlaceAt(&golfer.ball, ball);
  ActiveGolferRecord = &golfer;
  Vector3 pin;
  if (!PinGroundPoint(&pin)) return;
  const GridPictures pictures{{p.pixels.data(), p.width, 0, 0, p.width, p.height},
                              {p.depth.data(), p.width, 0, 0, p.width, p.height}};
  DrawGridOverlay(view, pictures, mode, pin, &pin, false);
}

// Writes an 18-byte header, then three bytes a pixel in the order blue, green, red. Sizes go low
// byte first: 640 is 0x280, stored as 0x80, 0x02.
bool WriteTga(const Picture& p, const std::string& path) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = static_cast<uint8_t>(p.width), out[13] = static_cast<uint8_t>(p.width >> 8);
  out[14] = static_cast<uint8_t>(p.height), out[15] = static_cast<uint8_t>(p.height >> 8);
  out[16] = 24;
  out[17] = 0x20;  // top row first
  out.reserve(out.size() + p.pixels.size() * 3);
  for (uint16_t c : p.pixels) {
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // Adding the top bits again stretches each channel to the full range: 31 gives 248 + 7 = 255,
    // green's 63 gives 252 + 3 = 255, and 0 stays 0.
    out.push_back(static_cast<uint8_t>(b * 8 + b / 4));
    out.push_back(static_cast<uint8_t>(g * 4 + g / 16));
    out.push_back(static_cast<uint8_t>(r * 8 + r / 4));
  }
  // Written under a temporary name and renamed when complete, so `path` does not show a
  // half-written picture. The inner block closes the stream before the rename.
  const std::string temporary = path + ".part";
  {
    std::ofstream f(temporary, std::ios::binary);
    if (!f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()))) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

}  // namespace holeview
