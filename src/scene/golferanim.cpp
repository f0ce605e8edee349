#include "scene/golferanim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "course/preferences.h"
#include "course/scenedata.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "golf/playerinfo.h"
#include "golf/surfaces.h"
#include "scene/ballanim.h"
#include "scene/golfview.h"
#include "scene/movingcam.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/water.h"

// ---- the golfer -------------------------------------------------------------------------------------------------

// By number; the sound layer makes them in its own order.
const char* const kImpactSounds[kImpactSoundCount] = {
    "sandwedg", "putter",   "fullwedg", "mtldrvr",  "ironfway", "ironruff", "woodfway",
    "woodrgh1", "3woodchp", "chiprugh", "chipfair", "woodrgh2", "ironpine", "bighit2"};
const char* const kChargeSecondSound = "zarshot";

namespace {
enum ImpactSound {
  kSandSound = 0, kPutterSound = 1, kWoodTeeSound = 3, kIronGoodSound = 4, kIronRoughSound = 5, kWoodGoodSound = 6,
  kWoodRoughSound = 7, kWoodChipSound = 8, kChipRoughSound = 9, kChipSound = 10, kWoodHeavySound = 11,
  kPineSound = 12, kChargeSound = 13
};

bool IsWood(int club) { return (club >= 1 && club <= 3) || club == 6 || club == 9 || club == 11; }
bool IsChipType(uint32_t shotType) { return shotType == 5 || shotType == 6; }
bool IsShortGrass(int lie) { return lie == kLieFairway || lie == kLieGreen || lie == kLieFringe; }
}  // namespace

int ImpactSoundIndex(const ImpactSoundShot& shot) {
  const int lie = shot.lie;
  if (shot.onCharge) return kChargeSound;
  if (shot.club == kPutter) return kPutterSound;
  if (shot.pineStraw) return kPineSound;
  if (lie == kLieSand || lie == kLieBunker) return kSandSound;
  if (IsChipType(shot.shotType)) {
    if (lie == kLieRough || lie == kLieHeavyRough) return kChipRoughSound;
    return IsWood(shot.club) ? kWoodChipSound : kChipSound;
  }
  if (IsWood(shot.club)) {
    if (IsShortGrass(lie)) return kWoodGoodSound;
    if (lie == kLieRough) return kWoodRoughSound;
    if (lie == kLieHeavyRough) return kWoodHeavySound;
    return kWoodTeeSound;
  }
  return IsShortGrass(lie) || lie == kLieTee ? kIronGoodSound : kIronRoughSound;
}

namespace {
void PlayImpactSounds(int index, bool charge) {
  if (index < 0 || index >= kImpactSoundCount || !(SoundSettings() & 0x01) || !Svc().sound) return;
  Svc().sound->PlayGameSound(kImpactSounds[index]);
  if (charge) Svc().sound->PlayGameSound(kChargeSecondSound);
}
}  // namespace

int TGolferAnimation::PlaceSwing(TShapeMovie* movie, TGolfView* v, const Vector3& ball, int32_t impact, int32_t hold,
                                 int32_t height, bool replay) {
  impactFrame = impact;
  holdFrame = hold;
  figureHeight = height > 0 ? height : 0x300000;
  impactFired = 0;
  released = handedOver = 0;
  done = 0;
  lastBallDistance = -1.0f;
  // A replay keeps the table where the shot left it.
  if (!replay) randomDelay = RandomNextByte();
  const int result = Place(movie, 0, v, ball.x, ball.y, ball.z);
  if (result == 0 && quickGolfer) frameCount = 1;
  return result;
}

void TGolferAnimation::SetRemoveWhenDone(int flag) {
  if (flag) {
    if (++hideCount == 0) hideCount = 1;
    if (hideCount > 0) done = 1;
  } else {
    if (--hideCount == 0) hideCount = -1;
    if (hideCount < 0) done = 0;
  }
}

void TGolferAnimation::Reset() {
  TMovieAnimation::Reset();
  impactFired = 0;
  handedOver = 0;
  released = 0;
  lastBallDistance = -1.0f;
}

void TGolferAnimation::WatchBall(uint32_t now, bool force) {
  if (holdFrame <= 0 || released) return;
  if (!held && !force && frameCounter >= holdFrame) {
    held = 1;
    frameCounter = std::min(holdFrame, std::max(frameCount, 1));
  }
  if (!held && !force) return;
  bool release = force || AnimationList().skipRequest != 0 || model17Special || !ballAnimation;
  if (!release) {
    const BallState& b = ballAnimation->ball;
    release = !ballAnimation->playing || b.Flag(kBallFlagWater) || b.Flag(kBallFlagOutOfBounds);
  }
  if (!release) {
    const float dx = ballAnimation->ball.position.x - watchTarget.x, dy = ballAnimation->ball.position.y - watchTarget.y,
                dz = ballAnimation->ball.position.z - watchTarget.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The first look starts the watch; then it lasts while the ball keeps coming nearer (a frame sampled twice
    // counts as nearer still).
    if (lastBallDistance >= 0.0f && !(d >= nearestDistance && d <= lastBallDistance)) release = true;
    lastBallDistance = d;
  }
  if (!release) return;
  held = 0;
  released = 1;
  holdFrame = 0;
  lastFrameTime = now;
  if (otherAnimation && otherAnimation != this) otherAnimation->WatchBall(now, true);
}

int TGolferAnimation::Erase() {
  if (followAnimation && drawn) {
    int32_t* area = Water().redrawArea;
    area[0] = screenRect.left, area[1] = screenRect.top, area[2] = screenRect.right, area[3] = screenRect.bottom;
  }
  return TMovieAnimation::Erase();
}

int TGolferAnimation::IsFrameDue(uint32_t now) {
  WatchBall(now, false);
  return TMovieAnimation::IsFrameDue(now);
}

void TGolferAnimation::StartFollowMovie() {
  impactFired = 0;
  handedOver = 0;
  if (!followAnimation) return;
  followAnimation->SetView(CurrentMainView);
  AddAnimation(1, followAnimation, 0, 0, 0);
}

int TGolferAnimation::Update(int* finished, uint32_t now) {
  WatchBall(now, false);
  // Until the club meets the ball the shot's play-back stands at its start.
  if (!impactFired && Svc().round) Svc().round->RewindShotReplay();
  if (hidden) {
    *finished = IsFinished();
    return 0;
  }
  const int result = TMovieAnimation::Update(finished, now);
  if (result) return result;
  if (!impactFired && (quickGolfer || frameCounter >= impactFrame)) {
    impactFired = 1;
    if (groundAnimation) groundAnimation->held = 0;
    if (onImpact) onImpact(now);
    PlayImpactSounds(impactSound, chargeSound != 0);
  }
  if (followMovieSwitch && followAnimation && !handedOver && impactFired && prepareFollowView) {
    const bool watch = model17Special && (holdFrame > 0 || released);
    const bool due = watch ? frameCounter >= impactFrame + randomDelay / 3
                           : ballAnimation && ballAnimation->landed && !ballAnimation->playing;
    if (due) HandOver(now, watch);
  }
  return 0;
}

void TGolferAnimation::HandOver(uint32_t now, bool watch) {
  RemoveGroundAnimation();
  TGolferAnimation& follow = *followAnimation;
  const int prepared = prepareFollowView(follow);
  handedOver = 1;
  // The announcer's line that waited for the figure is heard now.
  if (Svc().sound) Svc().sound->ShotReplayStarts();
  if (prepared != 0) {
    if (Svc().frontEnd) Svc().frontEnd->ErrorBox(prepared, "golfanim", __LINE__);
    return;
  }
  TGolfView* const old = CurrentMainView;
  CurrentMainView = &FollowView;
  // The swing's last picture goes before the swing is done (a done animation erases nothing): where the view is not
  // drawn again at the hand-over, as on the hardware back end, it would stay behind the follow movie's figure.
  Erase();
  done = 1;
  follow.holdFrame = 0;
  follow.linked = linked;
  follow.otherAnimation = this;
  StartFollowMovie();
  impactFired = handedOver = 1;
  follow.impactFired = follow.handedOver = 1;
  ChangeAllAnimationsView(old, &FollowView);
  if (watch) {
    // The follow movie starts where the swing had got to.
    const int32_t back = follow.frameCounter - (randomDelay / 10 + 5);
    follow.frameCounter = std::clamp(back, std::min(30, follow.frameCount), std::min(100, std::max(follow.frameCount, 1)));
    follow.lastFrameTime = now;
  }
  if (ActiveMovingCamera) ActiveMovingCamera->lastFrameTime = now;
  if (onHandedOver) onHandedOver(old, &FollowView);
}

void TGolferAnimation::UpdateScreenPlacement() {
  TMovieAnimation::UpdateScreenPlacement();
  // Placed anew, the figure's last rectangle is no water to redraw.
  std::fill(Water().redrawArea, Water().redrawArea + 4, -1);
  if (behindEye || !view) return;
  const float expected = static_cast<float>(figureHeight) / 65536.0f * 2.0f;
  ScreenPointF top;
  view->ProjectToScreenFloat(Vector3{world.x, world.y, world.z + 2.0f}, &top);
  const float pixels = std::fabs(top.y - screenY);
  // The figure stands on the ground under it: drawn as if a little nearer, so the turf at its feet stays behind.
  const float nearer = std::max(1.0f, depth - DepthBringForward());
  if (pixels < 4.0f || expected <= 0.0f) {
    behindEye = 1;
    return;
  }
  const bool full = view->viewWidth == Facts().screenWidth;
  depthValue = MovieDepthValue(nearer, full);
  sceneDepth = nearer;
  float ratio = std::min(pixels / expected, 64.0f);
  // An inset's figures are drawn at half its scale, unless this one keeps its size there.
  if (!full && !inPip) ratio *= 0.5f;
  scale = static_cast<int32_t>(ratio * 65536.0f);
}

float TGolferAnimation::DepthBringForward() const {
  if (nearPlacement) return 0.5f;
  float by = 2.5f;
  if (putter) by += 1.0f;
  if (putter && model17) by += 2.0f;
  return by;
}

// ---- the flag ---------------------------------------------------------------------------------------------------

int FlagDirectionForWind(uint16_t windDirection, int32_t viewHeading, int windClass) {
  if (windClass == 0) return 0;
  const uint16_t a = static_cast<uint16_t>(windDirection - static_cast<uint16_t>(viewHeading));
  if (a < 0x1000 || a >= 0xF000) return 1;
  if (a < 0x3000) return 5;
  if (a < 0x5000) return 2;
  if (a < 0x7000) return 5;
  if (a < 0x9000) return 3;
  if (a < 0xB000) return 6;
  if (a < 0xD000) return 4;
  return 6;
}

int32_t FlagFrameRate(int windClass) { return windClass == 0 ? 0x20000 : windClass == 2 ? 0xC0000 : 0xA0000; }

int TFlagAnimation::SetWind(TShapeMovie* const movies[7], TGolfView* v, const Vector3& pinTop, uint16_t windDirection,
                            int windClass) {
  previousDirection = direction;
  direction = FlagDirectionForWind(windDirection, v ? v->heading : 0, windClass);
  TShapeMovie* movie = movies[direction];
  if (!movie || movie->frameCount <= 0) movie = movies[0];
  const int result = Place(movie, 0, v, pinTop.x, pinTop.y, pinTop.z);
  if (result) return result;
  SetFrameDuration(FlagFrameRate(windClass));
  return 0;
}

void TFlagAnimation::SetView(TGolfView* v) {
  if (!v || v->pinScreenPoint.x == -2048) return;
  view = v;
  UpdateScreenPlacement();
}

void TFlagAnimation::SetState() {
  if (!view || !frameSource) return;
  UpdateScreenPlacement();
}

void TFlagAnimation::DropIfPending() {
  if (!dropPending) return;
  dropPending = 0;
  held = 1;
}

int TFlagAnimation::IsFrameDue(uint32_t now) {
  if (held || frameCount <= 0) return 0;
  // The cloth loops: at its last frame it starts again.
  if (frameCounter >= frameCount) {
    frameCounter = 1;
    lastFrameTime = now;
    return 0;
  }
  return TMovieAnimation::IsFrameDue(now);
}

int TFlagAnimation::Update(int* finished, uint32_t now) {
  if (frameCounter >= frameCount && frameCount > 1) {
    const uint32_t ms = static_cast<uint32_t>(std::max(frameTime >> 16, 1));
    if (now - lastFrameTime >= ms) {
      frameCounter = 1;
      lastFrameTime = now;
    }
  }
  // In the follow view the finished follow movie stands still: a figure the flag's pass may have cut into is drawn
  // again before the cloth.
  if (followFigure && view == &FollowView && CurrentMainView == &FollowView)
    if (TMovieAnimation* figure = followFigure(); figure && figure->IsFinished()) figure->RedrawFrame();
  // With the ball on the green the hole stands the waving flag's picture on the pin: a cloth kept from an earlier
  // placement would wave beside it as a second flag.
  if (ballOnGreen && ballOnGreen()) {
    screenRect = MARect{-1, -1, -1, -1};
    drawn = 0;
    *finished = 0;
    return 0;
  }
  const int result = TMovieAnimation::Update(finished, now);
  *finished = 0;
  return result;
}

void TFlagAnimation::UpdateScreenPlacement() {
  TMovieAnimation::UpdateScreenPlacement();
  if (!view || !frameSource) return;
  // The cloth hangs at the top of the pole the scene drew this frame: the pole stands at its cell's centre, which the
  // pin's own point need not be. A frame that drew no pole (the waving flag's picture stood in for it) has no cloth.
  if (view->pinScreenPoint.x == -2048 || view->pinDepthValue == 0) {
    behindEye = 1;
    return;
  }
  behindEye = 0;
  screenX = static_cast<float>(view->pinScreenPoint.x);
  screenY = static_cast<float>(view->pinScreenPoint.y);
  screenPosition = view->pinScreenPoint;
  depthValue = view->pinDepthValue;
  if (behindEye) return;
  const MARect r{view->viewLeft, view->viewTop, view->viewLeft + view->viewWidth, view->viewTop + view->viewHeight};
  if (!PointInRect(&r, screenPosition.x, screenPosition.y)) {
    behindEye = 1;
    return;
  }
  // Pixels per unit of height at the pin, from the pin's depth value as the scene wrote it with the pole (the
  // hardware rule keeps the distance less 0.75).
  const bool hardware = gRenderStart.hardwareActive != 0;
  const float distance = PinDepthDistance(view->pinDepthValue, hardware) + (hardware ? 0.75f : 0.0f);
  if (!(distance > 0.0f)) {
    behindEye = 1;
    return;
  }
  const float perUnit = view->projectionScale / distance;
  // The cloths are drawn to the pin picture's pixel size: the movie goes at the scale the scene drew the pole at.
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const int32_t poleRows = pin.present ? pin.image.height() : 0;
  if (poleRows > 0 && pin.worldHeight > 0) {
    const float rowsPerUnit = static_cast<float>(poleRows) / (static_cast<float>(pin.worldHeight) / 65536.0f);
    scale = std::max(1, static_cast<int32_t>(perUnit / rowsPerUnit * 65536.0f));
    return;
  }
  const uint8_t* first = frameSource->FrameRef(1);
  const int32_t h = first ? (first[6] | first[7] << 8) : 0;
  scale = h > 0 ? std::max(1, static_cast<int32_t>(perUnit * clothHeight / static_cast<float>(h) * 65536.0f)) : 0x10000;
}

// ---- divots, sand and splashes ----------------------------------------------------------------------------------

int TSimpleAnimation::Start(TShapeMovie* movie, int k, TGolfView* v, const Vector3& at, bool startHeld) {
  kind = k;
  const int result = Place(movie, 0, v, at.x, at.y, at.z + kHeightOffset[std::clamp(k % 3, 0, 2)]);
  if (result) return result;
  held = startHeld;
  return 0;
}

void TSimpleAnimation::UpdateScreenPlacement() {
  TMovieAnimation::UpdateScreenPlacement();
  if (behindEye || !view) return;
  ScreenPointF up;
  view->ProjectToScreenFloat(Vector3{world.x, world.y, world.z + 1.0f}, &up);
  const float perUnit = std::fabs(up.y - screenY);
  // Too small to see counts as out of sight; the movies are drawn 32 pixels to the world unit.
  if (perUnit < 2.0f) {
    behindEye = 1;
    return;
  }
  scale = static_cast<int32_t>(std::min(perUnit / 32.0f, 16.0f) * 65536.0f);
}

namespace {
TSimpleAnimation gSimple[kSimpleKinds];
TShapeMovie* gSimpleMovies[3] = {nullptr, nullptr, nullptr};
int32_t gMaxFrameSize[3] = {0, 0, 0};
}  // namespace

TSimpleAnimation& SimpleAnimation(int kind) { return gSimple[std::clamp(kind, 0, kSimpleKinds - 1)]; }

void SetSimpleAnimationMovies(TShapeMovie* divot, TShapeMovie* sand, TShapeMovie* splash) {
  gSimpleMovies[0] = divot, gSimpleMovies[1] = sand, gSimpleMovies[2] = splash;
  ComputeMaxFrameSizes();
}

void ComputeMaxFrameSizes() {
  for (int m = 0; m < 3; ++m) {
    gMaxFrameSize[m] = 0;
    TShapeMovie* movie = gSimpleMovies[m];
    if (!movie) continue;
    for (int32_t n = 1; n < movie->frameCount; ++n)
      if (const uint8_t* e = movie->FrameRef(n)) {
        const int32_t w = e[4] | e[5] << 8, h = e[6] | e[7] << 8;
        gMaxFrameSize[m] = std::max(gMaxFrameSize[m], w * h);
      }
  }
}

int32_t SimpleAnimationMaxFrameSize(int movie) { return movie >= 0 && movie < 3 ? gMaxFrameSize[movie] : 0; }

void ResetSimpleAnimations() {
  for (TSimpleAnimation& a : gSimple) {
    RemoveAnimation(&a);
    a.ReleaseFrames();
  }
}

int StartSimpleAnimation(TSimpleAnimation** out, int kind, TGolfView* v, const Vector3& at, bool held,
                         int removeWhenFinished, int eraseWhenFinished) {
  if (out) *out = nullptr;
  if (kind < 0 || kind >= kSimpleKinds) return TShapeMovie::kNoFile;
  TShapeMovie* movie = gSimpleMovies[kind % 3];
  if (!movie || movie->frameCount <= 0) return TShapeMovie::kNoFile;
  // The golfer who films the swing from the standard camera sees no divot in the follow view.
  if (kind == 0 && v == &FollowView && (CurrentCameraShot().viewChoices & 0xF0000) == 0x10000) return 0;
  TSimpleAnimation& a = gSimple[kind];
  RemoveAnimation(&a);
  const int result = a.Start(movie, kind, v, at, held);
  if (result) return result;
  a.linked = nullptr;
  a.drawWhileHeld = 0;
  a.drawnByScene = 0;
  // The inset's instances are drawn with the inset's picture, not from the list.
  if (kind < 3 && AddAnimation(2, &a, removeWhenFinished, eraseWhenFinished, held ? 1 : 0) != 0) return TAnimationList::kListFull;
  if (out) *out = &a;
  return 0;
}

TSimpleAnimation* TGolferAnimation::StartGroundAnimationAtBall(int kind, TGolfView* v, const Vector3& ball) {
  TSimpleAnimation* a = nullptr;
  if (StartSimpleAnimation(&a, kind, v, ball, true, 0, 0) != 0 || !a) return nullptr;
  groundAnimation = a;
  if (ActiveMovingCamera && ActiveMovingCamera->running) {
    CameraSlotRecord record;
    std::memcpy(record.words, &ball, sizeof record.words);
    ActiveMovingCamera->SetCameraSlot(kind, a, record);
  }
  return a;
}

void TGolferAnimation::RemoveGroundAnimation() {
  if (groundAnimation) RemoveAnimation(groundAnimation);
  groundAnimation = nullptr;
}

// ---- the green caddie ---------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TGreenCaddieAnimation> gCaddies[4];

int CaddieSlot(bool back, bool pip) { return (pip ? 2 : 0) + (back ? 1 : 0); }

}  // namespace

std::string TGreenCaddieAnimation::FileName(int digit, bool back, bool pip) {
  char name[24];
  std::snprintf(name, sizeof name, back ? "c%1db.fsh" : "c%1df.fsh", std::clamp(digit, 0, 9));
  std::string file = name;
  // The inset's set: "pip" before the extension.
  if (pip) file.insert(file.size() - 4, "pip");
  return file;
}

void TGreenCaddieAnimation::UpdateScreenPlacement() {
  if (!view) {
    TMovieAnimation::UpdateScreenPlacement();
    return;
  }
  // Placed by a point 2.0 above where it stands, its depth value 2.0 nearer.
  PlaceByPointAbove(2.0f);
  const bool full = view->viewWidth == Facts().screenWidth;
  depthValue = MovieDepthValue(std::max(0.0f, depth - 2.0f), full);
  if (behindEye) return;
  // Twice as large in the inset.
  scale = WorldUnitScale(*view, world, pip ? 2.0f : 1.0f);
}

TGreenCaddieAnimation* GreenCaddie(bool back, bool pip) { return gCaddies[CaddieSlot(back, pip)].get(); }

TGreenCaddieAnimation* CreateGreenCaddie(const char* dataFolder, TGolfView* v, int digit, bool back, bool pip,
                                         const Vector3& target) {
  std::unique_ptr<TGreenCaddieAnimation>& slot = gCaddies[CaddieSlot(back, pip)];
  if (!slot) {
    slot.reset(new (std::nothrow) TGreenCaddieAnimation());
    if (!slot) {
      WriteLogLine("Scene: no memory for caddanim");
      return nullptr;
    }
  }
  TGreenCaddieAnimation& c = *slot;
  if (c.digit != digit) {
    RemoveAnimation(&c);
    c.movie.Close();
    const std::string name = TGreenCaddieAnimation::FileName(digit, back, pip);
    PathRecord folder{};
    PathSetDirectory(&folder, dataFolder ? dataFolder : "");
    PathAppend(&folder, "GOLFER");
    int opened = c.movie.Open(&folder, nullptr, name.c_str());
    // A set missing from the installation is looked for in the same folder on the game's disc.
    PathRecord disc{};
    if (opened != 0 && Facts().gameDiscFolder && Facts().gameDiscFolder(&disc) && PathAppend(&disc, "DATA") == 0 &&
        PathAppend(&disc, "GOLFER") == 0)
      opened = c.movie.Open(&disc, nullptr, name.c_str());
    if (opened != 0) {
      RemoveAnimation(&c);
      slot.reset();
      return nullptr;
    }
    c.digit = digit;
  }
  c.back = back, c.pip = pip;
  if (c.Place(&c.movie, 0, v, target.x, target.y, target.z) != 0) {
    RemoveAnimation(&c);
    slot.reset();
    return nullptr;
  }
  c.UpdateScreenPlacement();
  return &c;
}

void FreeGreenCaddieAnimations() {
  for (std::unique_ptr<TGreenCaddieAnimation>& c : gCaddies) {
    if (c) RemoveAnimation(c.get());
    c.reset();
  }
}
