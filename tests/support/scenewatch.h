// The running program's scene, watched pass by pass: a provider that hands every call to the scene the program
// installed and, after each pass of the animation list (and before each shot's animations start), runs a routine
// on the program's thread. A shot's animations
// play in a loop of their own that takes no messages, so this is how a test sees (and may arrange) what happens
// while a ball flies. Installed and taken away on the program's thread (OnProgramThread).
#pragma once

#include <functional>
#include <utility>

#include "framework/core/services.h"

// Stands in front of another scene provider by taking its place in Svc().scene, so that calls made
// through the services reach it first. Two calls carry the hooks: StartShotAnimations runs one
// before forwarding, UpdateSceneAnimations runs the other after. The remaining overrides forward
// arguments and results unchanged. Construction alone changes nothing: Install puts the watcher in
// place, and Remove must come before it is destroyed, since no destructor does it.
class WatchedScene : public SceneProvider {
 public:
  // `inner` must not be null or this object, as every forward goes through it unchecked. Remove
  // puts back this pointer, not whatever Install replaced, so pass the scene that is current at
  // the time.
  WatchedScene(SceneProvider* inner, std::function<void()> afterPass, std::function<void()> beforeShot = {})
      : inner_(inner), afterPass_(std::move(afterPass)), beforeShot_(std::move(beforeShot)) {}
  void Install() { Svc().scene = this; }
  void Remove() {
    // Gives the place back only while still holding it, so a scene installed later is not thrown
    // out. Nested watchers come off last first: with B over A, A.Remove() does nothing and B still
    // forwards to A.
    if (Svc().scene == this) Svc().scene = inner_;
  }

  // Each call needs its forward here: the base class can be used without overriding them, so one
  // left out would get the base's answer and not the inner scene's.
  const char* Name() const override { return inner_->Name(); }
  int StartRenderSystem(int software, int direct3D) override { return inner_->StartRenderSystem(software, direct3D); }
  bool Is3dfx() override { return inner_->Is3dfx(); }
  void PrepareHole(uint32_t seed) override { inner_->PrepareHole(seed); }
  void InitDepthBands() override { inner_->InitDepthBands(); }
  void InitStaticRenderBuffers() override { inner_->InitStaticRenderBuffers(); }
  void InitRenderPointerTables() override { inner_->InitRenderPointerTables(); }
  void SetDefaultRenderStates() override { inner_->SetDefaultRenderStates(); }
  bool TextureCacheActive() override { return inner_->TextureCacheActive(); }
  void ResetTextureCache() override { inner_->ResetTextureCache(); }
  void ReloadPackedTextures() override { inner_->ReloadPackedTextures(); }
  void FreeBreakLineBuffer() override { inner_->FreeBreakLineBuffer(); }
  bool SceneActive() override { return inner_->SceneActive(); }
  int PlayMovie(const char* name) override { return inner_->PlayMovie(name); }
  GolferPose PoseGolferModel(const TPlayer& golfer, int animationIndex) override {
    return inner_->PoseGolferModel(golfer, animationIndex);
  }
  void StartGolferAnimation(TPlayer& golfer) override { inner_->StartGolferAnimation(golfer); }
  void GolferAnimationHook(TPlayer& golfer) override { inner_->GolferAnimationHook(golfer); }
  int32_t GolferAnimationValue(const TPlayer& golfer, int32_t animationIndex, double perSecond) override {
    return inner_->GolferAnimationValue(golfer, animationIndex, perSecond);
  }
  bool StartShotAnimations() override {
    // Runs first so that what it arranges is in place when the shot's animations start. An empty
    // std::function throws when called, hence the test.
    if (beforeShot_) beforeShot_();
    return inner_->StartShotAnimations();
  }
  int UpdateSceneAnimations(uint32_t now) override {
    // The result is kept so that the routine sees the state after the pass and the caller still
    // gets the inner scene's answer. A routine that calls UpdateSceneAnimations through
    // Svc().scene would enter itself again.
    const int result = inner_->UpdateSceneAnimations(now);
    if (afterPass_) afterPass_();
    return result;
  }
  void ReplacePinFlag() override { inner_->ReplacePinFlag(); }
  void ReleaseGolferAnimations(TPlayer& golfer) override { inner_->ReleaseGolferAnimations(golfer); }
  void GolferPlacedAtBall(const TPlayer& golfer) override { inner_->GolferPlacedAtBall(golfer); }
  bool AnyAnimationRunning() override { return inner_->AnyAnimationRunning(); }
  void SetAnimationListMark(int skip) override { inner_->SetAnimationListMark(skip); }
  void EndShotAnimations() override { inner_->EndShotAnimations(); }
  void ReleaseHoleScene() override { inner_->ReleaseHoleScene(); }
  void PlaceGolfView(const GolfViewPlacement& placement) override { inner_->PlaceGolfView(placement); }
  bool DrawGolfView() override { return inner_->DrawGolfView(); }
  void HoldGolfViewPresent(bool hold) override { inner_->HoldGolfViewPresent(hold); }
  bool GolfViewPictureKept() override { return inner_->GolfViewPictureKept(); }
  Image16 GolfViewImage() override { return inner_->GolfViewImage(); }
  Image16 GolfViewOverlay() override { return inner_->GolfViewOverlay(); }
  MemHandle LoadShapeFile(PathRecord* folder, const char* name) override { return inner_->LoadShapeFile(folder, name); }
  ObjectImage* CreateObjectImage(int32_t width, int32_t height, int32_t depth) override {
    return inner_->CreateObjectImage(width, height, depth);
  }
  // Images go back to the scene that made them, so one created before Install may be freed during
  // the watch, and the reverse.
  void FreeObjectImage(ObjectImage* image) override { inner_->FreeObjectImage(image); }
  SoftwareRenderState SoftwareRender() override { return inner_->SoftwareRender(); }
  // Draws come from the inner scene's own generator, one for one, so forwarding them does not
  // shift its sequence.
  int Random15() override { return inner_->Random15(); }
  uint32_t Random31() override { return inner_->Random31(); }
  void SeedRandom15(uint32_t seed) override { inner_->SeedRandom15(seed); }
  uint32_t RandomSeed() override { return inner_->RandomSeed(); }

 private:
  // Not owned: it must outlive the watcher.
  SceneProvider* inner_;
  std::function<void()> afterPass_, beforeShot_;
};
