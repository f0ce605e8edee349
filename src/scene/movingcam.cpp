#include "scene/movingcam.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/core/preferencevalues.h"
#include "framework/core/registry.h"
#include "course/terrain.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/textdraw.h"
#include "scene/ballcart.h"
#include "scene/clearzone.h"
#include "scene/golfdraw.h"
#include "scene/golferanim.h"
#include "scene/shotanim.h"
#include "scene/random.h"
#include "scene/render3d.h"

TMountedMovingCamera* ActiveMovingCamera = nullptr;
int ReplayCameraKind = kNullCam;
std::function<void(uint32_t now)> CameraShotSampler;
std::function<void(TMountedMovingCamera&)> CameraViewPainter;
std::function<void()> OnInsetShown;
std::function<int()> SelectSwingAnimation;
std::function<int()> SelectSwingAnimationAlt;
std::function<TGolfAnimation*()> InsetSideGolfer;

namespace {

TFullMovingCamera gFull;
TPipMovingCamera gPip;
FrameStats gStats;

struct CameraSlot {
  TGolfAnimation* item = nullptr;
  CameraSlotRecord record;
  int value = 0;
};
CameraSlot gSlots[TGenericMovingCamera::kSlots];

bool IsFullCameraKind(int kind) {
  switch (kind) {
    case 21: case 22: case 23: case 24: case 26: case 32: case 33: case 34: case 35: case 36: return true;
    default: return false;
  }
}
bool IsPipCameraKind(int kind) {
  switch (kind) {
    case 2: case 3: case 4: case 6: case 12: case 13: case 14: case 15: case 16: case 17: return true;
    default: return false;
  }
}

}  // namespace

TFullMovingCamera& FullMovingCamera() { return gFull; }
TPipMovingCamera& PipMovingCamera() { return gPip; }

TGolfAnimation* TGenericMovingCamera::GetSlotView(int i) {
  return i >= 0 && i < kSlots ? gSlots[i].item : nullptr;
}
const CameraSlotRecord& TGenericMovingCamera::GetSlotRecord(int i) { return gSlots[i >= 0 && i < kSlots ? i : 0].record; }
int TGenericMovingCamera::GetSlotValue(int i) { return i >= 0 && i < kSlots ? gSlots[i].value : 0; }
void TGenericMovingCamera::ClearSlots() {
  for (CameraSlot& s : gSlots) {
    if (s.item) s.item->drawnByScene = 0;
    s.item = nullptr;
  }
}

bool TGenericMovingCamera::GetSlotSubject(int i, TGolfAnimation** subject, Vector3* point) {
  if (!ActiveMovingCamera || !ActiveMovingCamera->running) return false;
  TGolfAnimation* item = GetSlotView(i);
  if (!item) return false;
  // The record holds the ground point the subject was started at.
  static_assert(sizeof(CameraSlotRecord::words) == sizeof(Vector3));
  std::memcpy(point, gSlots[i].record.words, sizeof *point);
  *subject = item;
  return true;
}

void TGenericMovingCamera::SetCameraSlot(int value, TGolfAnimation* item, const CameraSlotRecord& record) {
  if (value < 0 || value >= 3 || !item) return;
  for (CameraSlot& s : gSlots)
    if (!s.item) {
      s.item = item;
      s.record = record;
      s.value = value;
      return;
    }
}

void TFullMovingCamera::SetCameraSlot(int value, TGolfAnimation* item, const CameraSlotRecord& record) {
  if (value >= 3) return;
  TGenericMovingCamera::SetCameraSlot(value, item, record);
  if (!item || (GetSlotView(0) != item && GetSlotView(1) != item)) return;
  // The camera's picture is the round's main view for the flight: the subject stands in it, drawn with the hole.
  if (item->view != CurrentMainView) item->SetView(CurrentMainView);
  item->drawnByScene = 1;
}

bool TGenericMovingCamera::CanFollowBall() const {
  const CameraShot& shot = CurrentCameraShot();
  return shot.launchSpeed >= 6.67f &&
         !shot.IsWaterLike(static_cast<uint8_t>(GetTerrainSurface(shot.final.x, shot.final.y)));
}

bool TGenericMovingCamera::CheckBallCamTarget(float* fraction) { return FindBallCamTarget(fraction); }

bool TMountedMovingCamera::CanFollowBall() const {
  return TGenericMovingCamera::CanFollowBall() || CheckBallCamTarget(nullptr);
}

bool TMountedMovingCamera::Start(int k, bool resume) {
  const CameraShot& shot = CurrentCameraShot();
  kind = k;
  DropFrameRateNote();
  if (pip) {
    int32_t left = 0, top = 0;
    PipWindowCorner(shot.screenWidth, shot.screenHeight, &left, &top);
    rect[0] = left, rect[1] = top;
    rect[2] = left + shot.screenWidth * 40 / 100, rect[3] = top + shot.screenHeight * 40 / 100;
  } else {
    rect[0] = rect[1] = 0, rect[2] = shot.screenWidth, rect[3] = shot.screenHeight;
  }
  running = CanFollowBall();
  finished = false;
  framesDrawn = 0;
  lastNow = 0;
  ClearSlots();
  ResetCameraFrameStats();
  startTime = 0;
  // The camera starts from the golfer's own view.
  camView = MainView;
  camView.eyeHeightOffset = PresetEyeHeight[shot.hardware ? 0 : 1];
  if (resume) run.Restart(&camView);
  else run.SelectMounts(&camView, kind);
  Step();
  // The mounts now say which sides they show: the golfer's swing for them is read before the first picture.
  if (running) LoadSwingAnimations();
  // On a 3D card the list presents the camera's frames itself, page by page, until the camera finishes.
  if (running && shot.hardware) SetAnimationsSceneMode(1);
  return running;
}

bool TFullMovingCamera::Start(int k, bool resume) {
  MainViewTurn = 0;
  return TMountedMovingCamera::Start(k, resume);
}

int TMountedMovingCamera::ShowsPip() const {
  const TCameraMount* m = run.list ? run.list->Current() : nullptr;
  return m && m->WantsPipView() ? 1 : 0;
}
int TMountedMovingCamera::ShowsFull() const {
  const TCameraMount* m = run.list ? run.list->Current() : nullptr;
  return m && m->WantsFullView() ? 1 : 0;
}

int LoadSwingWithRetry(const std::function<int()>& loader) {
  if (!loader) return 0;
  int code = loader();
  if (code != 0) code = loader();
  if (code != 0 && Svc().frontEnd) Svc().frontEnd->ErrorBox(code, "movecam", __LINE__);
  return code;
}

int TFullMovingCamera::LoadSwingAnimations() {
  int code = ShowsFull() ? LoadSwingWithRetry(SelectSwingAnimation) : 0;
  // A picture that shows both sides needs both swings.
  if (code == 0 && ShowsPip()) code = LoadSwingWithRetry(SelectSwingAnimationAlt);
  return code;
}

int TPipMovingCamera::LoadSwingAnimations() {
  if (!ShowsPip()) return 0;
  const int code = LoadSwingWithRetry(SelectSwingAnimationAlt);
  if (code == 0 && running && InsetSideGolfer)
    if (TGolfAnimation* golfer = InsetSideGolfer()) golfer->SetRemoveWhenDone(1);
  return code;
}

namespace {

// Colours are pixel values of the window they are chosen on.
void SelectFont(MemHandle font, ImageRecord* screen, int32_t alignment, uint32_t colour, uint32_t background,
                uint32_t extra, int32_t shadow) {
  WindowDesc saved;
  savecurrentwindow(&saved);
  const bool set = screen && screen->window && setwindow(screen->window);
  FontSelect(font, screen, alignment, colour, background, extra, shadow);
  if (set) releasewindow();
  restorecurrentwindow(&saved);
}
// The text of whoever was drawing goes on as it was.
void RestoreFont(const FontTextState& saved) {
  if (saved.font)
    SelectFont(saved.font, saved.destination, saved.alignment, saved.colour, saved.background, saved.extra,
               saved.shadow);
  FontState().recordExtent = saved.recordExtent;
  FontState().extent = saved.extent;
  FontState().extentEmpty = saved.extentEmpty;
}

struct FrameRateText {
  char text[32] = {};
  MARect area{};
  bool standing = false;  // over the round's pictures until the shot's after-shot choice
} gLastFrameRate;

void WriteFrameRateNote() {
  ImageRecord* page = DrawnImage();
  FrameRateText& note = gLastFrameRate;
  if (!StandardFonts[0] || !page || !note.text[0]) return;
  const FontTextState saved = FontState();
  SelectFont(StandardFonts[0], page, kAlignLeft, 0xFFFF, 0, 0, 1);
  FontDrawText(note.area.left, note.area.top, note.text);
  RestoreFont(saved);
  AddDirtyRect(note.area);
}

}  // namespace

void TGenericMovingCamera::ShowFrameRate() const {
  if (!StandardFonts[0] || !DrawnImage()) return;
  // Written into the drawn page at the camera's rectangle and marked for the screen; it stands over the round's
  // pictures of the shot's end until the after-shot choice is made.
  FrameRateText& note = gLastFrameRate;
  std::snprintf(note.text, sizeof note.text, "fps: %3.2f", gStats.average);
  const FontTextState saved = FontState();
  SelectFont(StandardFonts[0], DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 1);
  note.area = MARect{rect[0], rect[1], rect[0] + FontStringWidth(note.text, 0) + 2, rect[1] + FontHeight() + 2};
  RestoreFont(saved);
  note.standing = true;
  WriteFrameRateNote();
}

const char* LastFrameRateText() { return gLastFrameRate.text[0] ? gLastFrameRate.text : nullptr; }
MARect LastFrameRateArea() { return gLastFrameRate.area; }
bool FrameRateNoteStands() { return gLastFrameRate.standing; }

void RedrawFrameRateNote() {
  if (gLastFrameRate.standing) WriteFrameRateNote();
}

void DropFrameRateNote() { gLastFrameRate.standing = false; }

void TGenericMovingCamera::Finish() {
  ClearSlots();
  // The adaptive detail rests again until the next camera runs.
  if (running) ResetFrameStats();
  if (running && Facts().showFrameRate) ShowFrameRate();
  running = false;
  RemoveAnimation(this);
}

void TMountedMovingCamera::Finish() {
  TGenericMovingCamera::Finish();
  ClearRendererCounters();
}

namespace {
// The figures of the golfer's two sides this shot: the active golfer's swing and its follow movie.
void ForEachGolferSide(const std::function<void(TGolferAnimation&)>& f) {
  TGame* game = CurrentGame();
  if (!game || !game->players) return;
  const int slot = ActiveGolferRecord ? game->players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
  TPlayer* golfer = game->players->GetPlayer(slot < TPlayerList::kSlots ? slot : static_cast<int>(game->state.currentPlayer));
  if (!golfer) return;
  f(GolferSwing(*golfer));
  f(GolferFollow(*golfer));
}

void RefreshCaddies() {
  for (bool back : {false, true})
    if (TGreenCaddieAnimation* caddie = GreenCaddie(back, false)) caddie->Refresh(kRefreshPlaceAgain);
}

// The list's clock starts again from `now` and the list makes one pass: the golfer's view shows its animations at
// once.
void RestartListAt(uint32_t now) {
  SetAnimationsClock(now);
  RestartAnimationClock();
  UpdateAnimationList(now);
}
}  // namespace

void TFullMovingCamera::Finish() {
  if (running) {
    // The golfer's view is drawn by the round again, outside the scene's own frames; the golfer draws itself there.
    SetAnimationsSceneMode(0);
    SetGolferDrawnByScene(0);
    const CameraShot& shot = CurrentCameraShot();
    TGame* game = CurrentGame();
    // The overhead view shows where the flight ended.
    if (shot.hardware && game && game->IsOverheadShown()) Overhead().Draw(game, 1);
    AddDirtyRect(MARect{rect[0], rect[1], rect[2], rect[3]});
  }
  const bool wasRunning = running;
  TMountedMovingCamera::Finish();
  // Every animation left on the list is drawn once more over the golfer's view, on the clock of the camera's last
  // picture.
  if (wasRunning && FilmedThisShot()) StepAllAnimations(lastNow);
}

void TFullMovingCamera::EndOfShot() {
  const CameraShot& shot = CurrentCameraShot();
  if (shot.hardware) {
    SetAnimationsSceneMode(1);
    // A divot may have changed the hole: the picture from above is made again.
    if (Overhead().HasMap()) Overhead().BuildMapImage();
    // The golfer's figures end their movies (bounded by their frames) and are placed again in the golfer's view.
    ForEachGolferSide([](TGolferAnimation& golfer) {
      for (int32_t n = 0; n <= golfer.frameCount && golfer.frameSource && !golfer.IsFinished(); ++n) {
        int finished = 0;
        golfer.Update(&finished, golfer.lastFrameTime + 1000);
        if (finished) break;
      }
      golfer.Refresh(kRefreshPlaceAgain);
    });
    RefreshCaddies();
  }
  // Every animation returns to the golfer's view; the flag hangs on the pin as that view shows it.
  ChangeAllAnimationsView(nullptr, &MainView);
  if (TFlagAnimation* flag = GameFlagAnimation(false)) flag->SetState();
  Step();
  if (FilmedThisShot()) RestartListAt(lastNow);
  galleryShown = IsGalleryKind(kind);
}

void TPipMovingCamera::Finish() {
  // The golfer's view is presented by the round again: the inset's last picture reaches the screen as a changed area.
  if (running && CurrentCameraShot().hardware) SetAnimationsSceneMode(0);
  if (running && drawnOnce) Draw();
  // Its golfer belongs to this shot's inset.
  InsetGolfer() = nullptr;
  // A hardware inset held its rectangle against the golfer's view; the view has it back.
  if (running && CurrentCameraShot().hardware) MarkRect16(GolfViewOverlay(), MARect{rect[0], rect[1], rect[2], rect[3]}, true);
  if (running) {
    if (TFlagAnimation* flag = GameFlagAnimation(true)) flag->DropIfPending();
    FreeBallCartCopy();
  }
  TMountedMovingCamera::Finish();
}

void TPipMovingCamera::EndOfShot() {
  drawnOnce = 0;
  if (!running) return;
  // The range's cart rides on in the inset until the camera's last picture.
  PlaceBallCart(&camView, true);
  RefreshCaddies();
  if (FilmedThisShot()) RestartListAt(lastNow);
}

void TFullMovingCamera::Draw() {
  if (CameraViewPainter) CameraViewPainter(*this);
}

void TPipMovingCamera::Draw() {
  // The inset shows once the ball is on its way.
  if (CurrentCameraShot().fraction <= 0.015f) return;
  if (!drawnOnce) {
    if (OnInsetShown) OnInsetShown();
    drawnOnce = 1;
  }
  if (CameraViewPainter) CameraViewPainter(*this);
}

bool ForcesMiddleTerrainDetail(int kind) {
  switch (kind) {
    case 3: case 4: case 13: case 14: case 23: case 24: case 26: case 32: case 33: return true;
    default: return false;
  }
}

void TMountedMovingCamera::DrawWithKindsDetail() {
  // The tower, gallery and auto cameras look across much of the hole from afar: the terrain is drawn at the middle
  // detail for them, whatever the player chose, and the view's distances are made again for the choice after.
  int32_t& detail = GraphicsPref(kPrefTerrainDetail);
  const int32_t chosen = detail;
  const bool forced = ForcesMiddleTerrainDetail(kind);
  if (forced) detail = 2;
  Draw();
  if (forced) detail = chosen;
  camView.SetProjectionScale(camView.projectionScale, camView.projectionKind);
}

void TMountedMovingCamera::Step() { run.Update(&camView, CurrentCameraShot().fraction); }

int TMountedMovingCamera::Update(int* done, uint32_t now) {
  *done = 0;
  if (!running) {
    *done = 1;
    return 0;
  }
  if (CameraShotSampler) CameraShotSampler(now);
  if (startTime == 0) startTime = now;
  CurrentCameraShot().now = now;
  Step();
  lastEye = ViewLookPoint(camView);
  if (framesDrawn == 0) firstEye = lastEye;
  DrawWithKindsDetail();
  ++framesDrawn;
  lastNow = now;
  UpdateFrameStats(now);
  const CameraShot& shot = CurrentCameraShot();
  if (shot.fraction >= 1.0f && run.IsFinished(shot.fraction)) finished = true;
  *done = finished;
  return 0;
}

bool TGenericMovingCamera::KindAvailable(int kind, int flag) {
  const CameraShot& shot = CurrentCameraShot();
  if (shot.launchSpeed < 6.67f) return false;
  if (IsGalleryKind(kind) && shot.putter) return false;
  if (kind == kFullAutoCam)
    return HoleMinDetailDistance[0] == 0 || GraphicsPref(kPrefTerrainDetail) == 3 || flag == 1;
  return true;
}

bool ReplayKindAvailable(int kind) {
  // The replay's cameras are the interface's own choice: offered on either back end, as the camera can follow the
  // ball (a software picture is drawn for each of its frames).
  if (!KindAvailable(kind, 1)) return false;
  return kind <= 20 ? gPip.CanFollowBall() : gFull.CanFollowBall();
}

namespace {

// `anyBackEnd`: a full-screen kind is started without a 3D card as well (the replay's cameras).
void ChooseKinds(int kind, int flag, bool anyBackEnd) {
  CameraShot& shot = CurrentCameraShot();
  const uint32_t P = (shot.viewChoices >> 12) & 0xF, M = (shot.viewChoices >> 16) & 0xF;
  TMountedMovingCamera* chosen = nullptr;
  if (kind <= 20 || shot.special) {
    if (kind == kPipDefaultCam) {
      if (P == 2) kind = kPipBallCam;
      else if (P == 9) kind = NextReverseBallKind(true, shot.launchSpeed, shot.ballOnGreen);
      else if (P == 1) kind = NextGalleryKind(true, shot.launchSpeed);
      else if (P == 10) kind = kPipQtrGalleryCam;
      else if (P == 11) kind = kPip3QtrGalleryCam;
      else if (P == 4) kind = kPipTowerCam;
      else kind = (M == 6 || P == 3) ? kPipAutoCam : kPipStaticCam;
    }
    if (shot.special) kind = (RandomNextByte() & 1) ? kPipBallCam : kPipStaticCam;
    if (IsPipCameraKind(kind)) chosen = &gPip;
  } else if ((shot.hardware || anyBackEnd) && !(shot.launchSpeed < 6.67f && kind != kFullStaticCam && !shot.ballOnGreen)) {
    if (kind == kFullDefaultCam) {
      if (M == 3) kind = kFullBallCam;
      else if (M == 7) kind = NextReverseBallKind(false, shot.launchSpeed, shot.ballOnGreen);
      else if (M == 4) kind = NextGalleryKind(false, shot.launchSpeed);
      else if (M == 8) kind = kFullQtrGalleryCam;
      else if (M == 9) kind = kFull3QtrGalleryCam;
      else if (M == 5) kind = kFullTowerCam;
      else if (M == 6) kind = kFullAutoCam;
      else kind = kFullStaticCam;
    }
    if (IsFullCameraKind(kind)) chosen = &gFull;
  }
  ActiveMovingCamera = chosen;
  if (!chosen) {
    // A kind that no camera serves runs none; told once.
    static bool told[kCameraKindCount + 1] = {};
    const int k = kind >= 0 && kind < kCameraKindCount ? kind : kCameraKindCount;
    if (kind != kPipBlimpCam && !told[k]) {
      told[k] = true;
      WriteLogLine(("Camera: no moving camera serves " + std::string(CameraKindName(kind))).c_str());
    }
    return;
  }
  if (!KindAvailable(kind, flag)) {
    ActiveMovingCamera = nullptr;
    return;
  }
  if (!chosen->Start(kind, false)) {
    ActiveMovingCamera = nullptr;
    return;
  }
}

}  // namespace

void TGenericMovingCamera::ChooseKindsForShot(int kind, int flag) { ChooseKinds(kind, flag, false); }

void ChooseCameraForShot() {
  ActiveMovingCamera = nullptr;
  // A new shot's views show every object until a camera mount hides those round its eye.
  ClearObjectClearZone();
  if (ReplayCameraKind != kNullCam) {
    ChooseKinds(ReplayCameraKind, 1, true);
    return;
  }
  const CameraShot& shot = CurrentCameraShot();
  // Without 3D hardware a camera for the main view is not kept: the picture-in-picture choice follows the shot.
  const uint32_t M = shot.hardware ? (shot.viewChoices >> 16) & 0xF : 0, P = (shot.viewChoices >> 12) & 0xF;
  if (M >= 3 && M <= 9) ChooseKindsForShot(kFullDefaultCam, 0);
  else if (P != 0) ChooseKindsForShot(kPipDefaultCam, 0);
  else if (TGenericMovingCamera::CheckBallCamTarget(nullptr)) ChooseKindsForShot(kPipStaticCam, 0);
}

bool FullScreenCameraOwnsScreen() {
  // A camera whose flight has played out still holds its last picture until the shot ends: the golfer's view drawn
  // between its pages would flash in without the golfer, whom the camera's frames were drawing.
  return ActiveMovingCamera == &gFull && gFull.running && gFull.framesDrawn > 0;
}

FrameStats& CameraFrameStats() { return gStats; }

namespace {

void RememberLook() {
  if (!ActiveMovingCamera) return;
  const TGolfView& v = ActiveMovingCamera->camView;
  gStats.lookX = v.cameraX, gStats.lookZ = v.cameraZ, gStats.heading = v.heading;
}

}  // namespace

void ResetCameraFrameStats() {
  const uint32_t pause = gStats.pendingPause;
  gStats = FrameStats{};
  gStats.pendingPause = pause;
  RememberLook();
}

void UpdateFrameStats(uint32_t now) {
  FrameStats& s = gStats;
  if (s.startTime == 0) s.startTime = now;
  if (ActiveMovingCamera) {
    const TGolfView& v = ActiveMovingCamera->camView;
    s.moved = (v.cameraX == s.lookX && v.cameraZ == s.lookZ) ? 0 : 1;
    s.headingChange = static_cast<int16_t>(AngleDelta(s.heading, v.heading));
  }
  uint32_t dt = now - s.lastTime;
  s.lastTime = now;
  RememberLook();
  if (now - s.startTime < 2) {
    s.average = s.instant = 25.0f;
    s.ringSum = 750.0f;
    s.ringIndex = 0;
  } else {
    if (s.pendingPause < dt) s.startTime += s.pendingPause, dt -= s.pendingPause;
    s.pendingPause = 0;
    s.average = static_cast<float>(s.frameCount) * 1000.0f / static_cast<float>(now - s.startTime);
    // A frame of no measurable length counts as one millisecond, so the rate stays finite.
    s.instant = 1000.0f / static_cast<float>(dt == 0 ? 1 : dt);
    s.ringSum += s.instant - s.ring[s.ringIndex];
    s.ring[s.ringIndex] = s.instant;
    s.ringIndex = s.ringIndex >= 29 ? 0 : s.ringIndex + 1;
  }
  if (s.frameCount == 1) {
    for (float& r : s.ring) r = s.instant;
    s.ringSum = 30.0f * s.instant;
    s.ringIndex = 0;
    s.moved = 2;
  }
  ++s.frameCount;
  // The adaptive detail step reads these.
  gAdaptive.frameRateSum = s.ringSum;
  gAdaptive.headingChange = s.headingChange;
  gAdaptive.cameraMovedMode = s.moved;
}
