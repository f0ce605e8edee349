#include "scene/install.h"

#include "scene/holedraw3d.h"

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "scene/animlist.h"
#include "golf/game.h"
#include "golf/gridmode.h"
#include "golf/viewplacement.h"
#include "scene/ballcart.h"
#include "scene/blimpcam.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/holedraw.h"
#include "scene/holedraw3d.h"
#include "scene/movieplayer.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "scene/golfview.h"
#include "scene/gridoverlay.h"
#include "scene/random.h"
#include "course/courseload.h"
#include "course/scenedata.h"
#include "scene/courseimages.h"
#include "scene/render3d.h"
#include "scene/skydome.h"
#include "scene/softwalk.h"
#include "scene/water.h"
#include "scene/texcache.h"
#include "scene/texconv.h"
#include "platformlib/gfx/vortel.h"
#include "mmsystem.h"

namespace {

// The coarse levels' textures a course does not give are made from their surface's own: its pattern repeated 2, 4
// and 8 times a side for steps 2, 4 and 8, so a coarse cell keeps the texels' size on the ground.
void MakeMissingCoarseTextures() {
  struct Group {
    int base;
    int levels[3];  // the replacement at steps 2, 4 and 8 (-1: none)
  };
  static constexpr Group kGroups[] = {{16, {-1, 17, 18}}, {7, {20, 21, 22}}, {6, {23, 24, 25}}, {2, {26, 27, 28}}};
  CourseSceneData& course = CurrentCourseScene();
  for (const Group& g : kGroups) {
    const struct TerrainTexture& base = course.textures[static_cast<size_t>(g.base)];
    bool missing = false;
    for (int index : g.levels) missing = missing || (index >= 0 && !course.textures[static_cast<size_t>(index)].image.present());
    if (!missing || !base.image.present() || base.wholeImage == 0) continue;
    std::vector<uint8_t> shapes[3];
    const int made = MakeCourseTextureShapes(base.image.data(), base.image.shape.size(), shapes);
    for (int k = 0; k < made; ++k) {
      if (g.levels[k] < 0) continue;
      struct TerrainTexture& t = course.textures[static_cast<size_t>(g.levels[k])];
      if (t.image.present()) continue;
      t.image.shape = std::move(shapes[k]);
      t.wholeImage = 1;
    }
  }
}

class Scene : public SceneProvider {
 public:
  const char* Name() const override { return "3D scene"; }
  int StartRenderSystem(int software, int direct3D) override {
    ::InitDepthBands();
    return ::StartRenderSystem(software, direct3D);
  }
  bool Is3dfx() override { return gRenderStart.backEndKind == 1; }
  void InitDepthBands() override { ::InitDepthBands(); }
  // Once the window is open: the tile images the back end composes terrain tiles in, made and cleared.
  void InitStaticRenderBuffers() override { InitTileImages(true); }
  void InitRenderPointerTables() override { InitTileImages(false); }
  // The display came back (a mode change or the game regaining the screen): the course's textures are made again
  // in the module at once, so the first frame does not wait for them.
  void ReloadPackedTextures() override { ReloadHardwareHoleTextures(); }
  bool SceneActive() override { return HardwareSceneActive(); }
  // One software renderer, of one mode: the blended draws get both scratch images.
  SoftwareRenderState SoftwareRender() override {
    SoftwareRenderState state;
    state.renderer = gRenderStart.hardwareActive ? 0 : 1;
    state.mode = gRenderStart.backEndKind;
    return state;
  }
  // The blended draws' scratch images: the scene's object images, plain blocks without a palette.
  ObjectImage* CreateObjectImage(int32_t width, int32_t height, int32_t depth) override {
    return ::CreateObjectImage(width, height, depth, 0, 0, nullptr);
  }
  void FreeObjectImage(ObjectImage* image) override { ::FreeObjectImage(image); }
  // The hardware display's mode was set: its texture pools are allocated once per mode.
  void SetDefaultRenderStates() override {
    if (!gRenderStart.hardwareActive) return;
    const bool configurationA = gRenderStart.backEndKind == 1 || gRenderStart.backEndKind == 7;
    SetUpTextureCache(configurationA, GraphicsPref(kPrefObjectTextureDepth), GraphicsPref(kPrefTerrainDetail));
    SendDefaultRenderStates(GraphicsPref(kPrefFogDensity));
  }
  void FreeBreakLineBuffer() override { ::FreeBreakLineBuffer(); }
  bool TextureCacheActive() override { return ::TextureCacheActive(); }
  // The module lets every texture go with it: the course's are made again when next drawn.
  void ResetTextureCache() override {
    if (!::TextureCacheActive() && vortellive.treset) vortellive.treset();
    ::ResetTextureCache();
    ForgetHardwareHoleTextures();
  }
  bool DrawGolfView() override {
    if (holeReleased_) return false;
    // The flying camera's frames are the screen's; the golfer's view drawn between them would flicker through.
    if (gRenderStart.hardwareActive && FullScreenCameraOwnsScreen()) return true;
    if (!DrawMainGolfView()) return false;
    // Between shots no animation runs, and the range's cart would be missing from the picture.
    if (!AnyAnimationRunning() && BallCartExists()) {
      UpdateAnimationSurfaces();
      ShowBallCartNow(&MainView);
    }
    return true;
  }
  void HoldGolfViewPresent(bool hold) override { ::HoldGolfViewPresent(hold); }
  bool GolfViewPictureKept() override {
    return !holeReleased_ && !gRenderStart.hardwareActive && GetGridModeForLie() == kGridOff;
  }
  // The first shot of a hole is placed before the hole is prepared: only a drawing waits for that.
  void PlaceGolfView(const GolfViewPlacement& placement) override {
    GolfViewPlacement p = placement;
    p.redraw = p.redraw && !holeReleased_;
    PlaceMainGolfView(p);
  }
  Image16 GolfViewImage() override { return ::GolfViewImage(); }
  Image16 GolfViewOverlay() override { return ::GolfViewOverlay(); }
  void PrepareHole(uint32_t /*seed*/) override {
    holeReleased_ = false;
    // Tiles are kept under their cells' stamps, the same on every hole: another hole's must not be found.
    ClearTextureCache();
    if (AllocSceneBuffers() != 0) WriteLogLine("Hole scene: not enough memory for the scene buffers");
    MakeMissingCoarseTextures();
    UploadHoleTextures();
    ResetHardwareHorizonRow();
    BuildSkyDome();
    ResetWaterForHole(CurrentHoleScene().header.glint);
    ResetSimpleAnimations();
    FreeBallCart();
    if (TGame* game = CurrentGame(); game && game->HasBallCart() && LoadBallCart(Facts().dataFolder))
      PlaceBallCart(&MainView);
  }
  void ReleaseHoleScene() override {
    holeReleased_ = true;
    EndShotAnimations();
    ClearAnimationList();
    FreeGreenCaddieAnimations();
    FreeBallCart();
    FreeSkyDome();
    FreeSceneBuffers();
  }
  // Through a 3D card the game's textures are made again after the movie's pictures.
  int PlayMovie(const char* name) override { return PlayMovieFile(name, gRenderStart.hardwareActive ? 1 : 0) == 0 ? 1 : 0; }
  bool StartShotAnimations() override { return !holeReleased_ && StartShotAnimationsNow(); }
  void ReleaseGolferAnimations(TPlayer& golfer) override { ::ReleaseGolferAnimations(golfer); }
  void GolferPlacedAtBall(const TPlayer& golfer) override { PlaceBlimpAtGolfer(golfer); }
  // The golfer at address as seen from the side the animation value stands for, at its address step.
  GolferPose PoseGolferModel(const TPlayer& golfer, int animationValue) override {
    return PoseAtAddress(golfer, SideOfAnimationIndex(GolferAnimIndex(animationValue)), GolferAnimStep(animationValue));
  }
  void StartGolferAnimation(TPlayer& golfer) override { StartAddressAnimation(golfer); }
  void GolferAnimationHook(TPlayer& golfer) override { KeepAddressAnimationInStep(golfer); }
  int32_t GolferAnimationValue(const TPlayer& golfer, int32_t animationIndex, double perSecond) override {
    return AddressAnimationValue(golfer, animationIndex, perSecond);
  }
  void ReplacePinFlag() override {
    for (bool second : {false, true})
      if (TFlagAnimation* flag = GameFlagAnimation(second)) flag->SetState();
  }
  int UpdateSceneAnimations(uint32_t now) override {
    UpdateAnimationSurfaces();
    return UpdateAnimationList(now);
  }
  bool AnyAnimationRunning() override { return ::AnyAnimationRunning() != 0; }
  void SetAnimationListMark(int skip) override { ::SetAnimationListMark(skip); }
  void EndShotAnimations() override {
    // The shot's camera ends the shot while it still runs (its last pass over the list), then finishes.
    if (TMountedMovingCamera* camera = ActiveMovingCamera) camera->EndOfShot();
    FullMovingCamera().Finish();
    PipMovingCamera().Finish();
    ActiveMovingCamera = nullptr;
    RemoveAllAnimations();
    EndBallCartShot();
    // The follow view gives the screen back to the golfer's.
    CurrentMainView = &MainView;
    HoleFlagAnimated = false;
  }
  int Random15() override { return scene::Random15(); }
  uint32_t Random31() override { return static_cast<uint32_t>(scene::Random31()); }
  void SeedRandom15(uint32_t seed) override { SeedRandomIndices(seed); }
  uint32_t RandomSeed() override { return RandomIndicesSeed(); }

 private:
  bool holeReleased_ = false;  // the game released its hole; the next one is prepared before its first shot
};

Scene gScene;

}  // namespace

void InstallSceneServices() {
  Svc().scene = &gScene;
  SetCourseImagesStep(PrepareCourseImages);
  PresentSceneAnimations = [] { gScene.DrawGolfView(); };
  // The water keeps the system's clock: a shot's play-back runs the list on a clock of its own.
  AmbientStepDue = [](uint32_t) { return MainViewWaterDue(timeGetTime()); };
  AmbientStep = [](uint32_t) { NoteRepaintedPixels(StepMainViewWater(timeGetTime()), MainViewWaterPixel); };
}
