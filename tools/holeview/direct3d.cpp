// The hardware path for holeview, the tests and the measures: the Direct3D module opened through the library's
// loader on a module display window of its own, drawing into its back buffer; the picture is read back from there.
#include <memory>

#include "holeview.h"
#include "platformlib/gfx/moduledisplay.h"
#include "platformlib/gfx/vortel.h"
#include "platformlib/glide/glide.h"
#include "scene/holedraw3d.h"
#include "scene/render3d.h"
#include "scene/texcache.h"
#include "scene/water.h"

namespace holeview {
namespace {

std::unique_ptr<ModuleDisplayWindow> gDisplay;
int32_t gWidth = 0, gHeight = 0;

}  // namespace

namespace {
// `module` null: the built-in 3dfx back end of driver slot 1 over the platform's Glide library.
bool OpenModule(const char* module, int kind, int32_t width, int32_t height, int fogLevel, std::string& error,
                int terrainDetail) {
  CloseDirect3D();
  gDisplay = std::make_unique<ModuleDisplayWindow>(0, 0, width, height);
  const int32_t mode = vortelmodefor(width, height);
  const std::string name = module ? std::string(module + 1) : std::string("the 3dfx back end");
  if (!module) {
    installglidedriver();
    selectvorteldriver(1);
  }
  // On the desktop: the module draws into a back buffer of its own and needs no exclusive display.
  if ((module && setvorteldriver(module) != 1) || openhal(0) != 1) {
    error = name + " did not open";
    CloseDirect3D();
    return false;
  }
  vortellive.setstate(18, 1);
  if (vortellive.selectdisplay(0) != 1 || vortellive.setvideomode(mode, 2, 0) != 1 || vortellive.window(2) != 1) {
    error = name + " set no display mode";
    CloseDirect3D();
    return false;
  }
  gWidth = width, gHeight = height;
  // As the game's hardware display: the back end, its texture pools and its default states.
  gRenderStart.backEndKind = static_cast<uint8_t>(kind);
  const bool configurationA = kind == 1 || kind == 7;
  SetUpTextureCache(configurationA, 0, terrainDetail);
  SendDefaultRenderStates(fogLevel);
  return true;
}
}  // namespace

bool OpenDirect3D(int32_t width, int32_t height, int fogLevel, std::string& error, int terrainDetail) {
  return OpenModule("!drvd3d", 4, width, height, fogLevel, error, terrainDetail);
}

bool OpenSoftwareModule(int32_t width, int32_t height, std::string& error) {
  return OpenModule("!drvsoft", 7, width, height, 0, error, 0);
}

bool OpenGlide(int32_t width, int32_t height, int fogLevel, std::string& error) {
  return OpenModule(nullptr, 1, width, height, fogLevel, error, 0);
}

void CloseDirect3D() {
  ForgetHardwareHoleTextures();
  // The cache's textures are the module's: they go with it.
  const bool bound = vortelbound();
  if (bound) ResetTextureCache();
  if (bound) {
    if (vortellive.restore) vortellive.restore();
    closehal(0);
  }
  gDisplay.reset();
  if (vortellive.module) VORTEL_closedll();
  else if (bound) selectvorteldriver(0);
  gWidth = gHeight = 0;
}

HardwareFrameStats DrawDirect3D(TGolfView& view, Picture& picture) {
  picture.width = view.viewWidth;
  picture.height = view.viewHeight;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  if (!vortelbound() || view.viewWidth > gWidth || view.viewHeight > gHeight) return {};
  picture.depth.assign(picture.pixels.size(), 0);
  HardwareReadBack to;
  to.left = view.viewLeft, to.top = view.viewTop, to.width = picture.width, to.height = picture.height;
  to.pixels = picture.pixels.data(), to.depth = picture.depth.data();
  to.depthAlways = true, to.live = true;
  to.viewFlags = StillViewFlags;
  const HardwareFrameStats stats = DrawHoleHardwarePicture(view, &view.focusPoint, to);
  // The water (still water, or drawn in the key colour or found so by the water pass) reflects what stands above it, as in
  // software.
  if (LeftWaterToReflect(stats) && stats.depthRead) {
    const Surface16 s{picture.pixels.data(), picture.width, 0, 0, picture.width, picture.height};
    const Surface16 depth{picture.depth.data(), picture.width, 0, 0, picture.width, picture.height};
    DrawWaterReflection(s, depth, 2);
  }
  picture.background = picture.pixels;
  return stats;
}

}  // namespace holeview
