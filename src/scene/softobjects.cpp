// The hole's objects and the actors put between the software walk's rows: objects gathered per row into the
// sprite-row buffer and released into the main list three row ends later; actors written straight into the main
// list when the walk reaches their marked line.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/gfxrecord.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/player.h"
#include "golf/surfaces.h"
#include "mmsystem.h"
#include "platformlib/shapes/shapes.h"
#include "scene/ballanim.h"
#include "scene/clearzone.h"
#include "scene/golferanim.h"
#include "scene/holedraw.h"
#include "scene/movieanim.h"
#include "scene/movingcam.h"
#include "scene/objectlines.h"
#include "scene/shotanim.h"
#include "scene/softscene.h"
#include "scene/softwalk.h"

namespace {

constexpr int kPutterClub = 20;
// The row marks of the two camera slots' subjects.
constexpr uint8_t kSlotMarks[TGenericMovingCamera::kSlots] = {0x20, 0x40};

TPlayer* ActivePlayer() {
  TGame* game = CurrentGame();
  if (!game || !game->players) return nullptr;
  const int slot = ActiveGolferRecord ? game->players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
  return game->players->GetPlayer(slot < TPlayerList::kSlots ? slot : static_cast<int>(game->state.currentPlayer));
}

uint32_t Clamp16(int32_t v) { return static_cast<uint32_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

bool ActiveGolferStand(Vector3* out) {
  TPlayer* p = ActivePlayer();
  if (!p) return false;
  // During a shot the golfer stands where its ball lay when the shot was played: the ball is at its rest by then.
  Vector3 from;
  *out = ShotAnimationsFrom(&from) ? p->ballBeforeShot.position : p->ball.position;
  return true;
}

int AddressMovieFor(const TPlayer& golfer) { return golfer.currentClub == kPutterClub ? 1 : 0; }

int SideOfAnimationIndex(int animationIndex) { return std::clamp(animationIndex / 2, 0, 3); }

namespace {

// The address movie of a side for the golfer's club (null when the installation has none).
TShapeMovie* AddressMovie(int side, int which) {
  SceneMovies& m = Movies();
  TShapeMovie* movie = side == 0 ? &m.behind[which] : side >= 1 && side <= 3 ? &m.sides[side - 1][which] : nullptr;
  return movie && movie->frameCount > 0 ? movie : nullptr;
}

// The golfer stands still this long between two waggles, each of whose pictures shows this long.
constexpr uint32_t kAddressStillMs = 1800, kWaggleFrameMs = 70;

}  // namespace

int AddressFrameCount(const TPlayer& golfer, int side) {
  LoadSceneMovies(Facts().dataFolder);
  const TShapeMovie* movie = AddressMovie(side, AddressMovieFor(golfer));
  return movie ? std::max<int>(movie->frameCount, 1) : 1;
}

int AddressStepAt(int frames, uint32_t elapsedMs) {
  if (frames <= 1) return 0;
  const uint32_t cycle = kAddressStillMs + static_cast<uint32_t>(frames - 1) * kWaggleFrameMs;
  const uint32_t phase = elapsedMs % cycle;
  return phase < kAddressStillMs ? 0 : 1 + static_cast<int>((phase - kAddressStillMs) / kWaggleFrameMs);
}

void StartAddressAnimation(TPlayer& golfer) {
  golfer.addressAnimationStart = timeGetTime() | 1;
  golfer.addressAnimationAt = golfer.ball.position;
}

void KeepAddressAnimationInStep(TPlayer& golfer) {
  const Vector3& at = golfer.addressAnimationAt;
  const Vector3& ball = golfer.ball.position;
  if (!golfer.addressAnimationStart || at.x != ball.x || at.y != ball.y || at.z != ball.z) StartAddressAnimation(golfer);
}

int32_t AddressAnimationValue(const TPlayer& golfer, int32_t animationIndex, double perSecond) {
  if (!golfer.addressAnimationStart || !(perSecond > 0.0)) return GolferAnimValue(animationIndex, 0);
  // A special golfer's own animations (from 10 on) have no address movies.
  const int frames = animationIndex < 10 ? AddressFrameCount(golfer, SideOfAnimationIndex(animationIndex)) : 1;
  const double seconds = static_cast<uint32_t>(timeGetTime() - golfer.addressAnimationStart) / perSecond;
  return GolferAnimValue(animationIndex, AddressStepAt(frames, static_cast<uint32_t>(std::llround(seconds * 1000.0))));
}

GolferPose PoseAtAddress(const TPlayer& golfer, int side, int step) {
  LoadSceneMovies(Facts().dataFolder);
  const SceneMovies& m = Movies();
  const int which = AddressMovieFor(golfer);
  GolferPose pose;
  if (m.swing[which].frameCount <= 0) return pose;
  pose.movie = which;
  pose.frame = 1;
  pose.figureHeight = m.table[which].figureHeight;
  // A side the installation has no movie for shows the behind view's picture.
  if (side >= 1 && side <= 3 && m.sides[side - 1][which].frameCount > 0) pose.side = side;
  if (const TShapeMovie* movie = AddressMovie(pose.side, which))
    pose.frame = 1 + std::clamp(step, 0, std::max<int>(movie->frameCount, 1) - 1);
  return pose;
}

bool ActiveGolferPicture(const TGolfView& view, GolferPicture* out, GolferImage which) {
  TPlayer* active = ActivePlayer();
  if (!active) return false;
  TGolferAnimation& swing = GolferSwing(*active);
  TGolferAnimation& follow = GolferFollow(*active);
  const bool followShown = swing.handedOver && follow.frameSource;
  TGolferAnimation& golfer =
      which == GolferImage::Second || (which == GolferImage::Current && followShown) ? follow : swing;
  // During a shot the animation's current frame; between shots the golfer stands at address: the first frame of the
  // swing (or the putt, with the putter) at the ball, and the follow movie shows nothing.
  TShapeMovie* movie = golfer.frameSource;
  int32_t frame = golfer.frameCounter, size = golfer.figureHeight;
  Vector3 from;
  const bool shot = ShotAnimationsFrom(&from);
  // A figure its owners hide during a shot is not drawn by the scene either.
  if (shot && golfer.hidden) return false;
  const uint8_t* kept = nullptr;
  if (!shot) {
    if (which == GolferImage::Second) return false;
    // Nobody stands in water or out of bounds: the ball waits there for its Drop or Rehit, and the golfer comes back
    // with it.
    const BallState& b = active->ball;
    const int lie = b.lie & 0x0F;
    if (b.Flag(kBallFlagWater) || b.Flag(kBallFlagOutOfBounds) || lie == kLieWater || lie == kLieSpecial ||
        lie == kLieOutOfBounds)
      return false;
    // The interface keeps the golfer's posed record, with its own copy of the picture, for the side it is seen from,
    // and draws that record over the view: the first image and the current one are both that record, or a golfer
    // seen from another side than behind would stand twice. One posed for another club is not the golfer's now, and
    // without one the golfer is posed here.
    GolferPose pose;
    const bool held = Svc().round->CurrentGolferSprite(&pose);
    if (!held || pose.movie != AddressMovieFor(*active)) pose = PoseAtAddress(*active);
    SceneMovies& m = Movies();
    // Without a picture of its own the record is drawn from its movie: the side's address movie when there is one
    // (its frame a step of the waggle), else the swing's.
    movie = pose.movie >= 0 && m.swing[pose.movie].frameCount > 0 ? &m.swing[pose.movie] : nullptr;
    if (TShapeMovie* address = movie ? AddressMovie(pose.side, pose.movie) : nullptr) movie = address;
    frame = pose.frame;
    size = pose.figureHeight;
    kept = pose.picture;
  }
  const uint8_t* entry = kept ? kept : movie ? movie->FrameRef(frame) : nullptr;
  if (!entry) return false;
  // During a shot the figure stands where its swing was placed (the golfer's ball has moved on by then).
  Vector3 stand = active->ball.position;
  ActiveGolferStand(&stand);
  const Vector3 base = shot && golfer.view ? golfer.world : stand;
  ScreenPointF b, t;
  view.ProjectToScreenFloat(base, &b);
  view.ProjectToScreenFloat(Vector3{base.x, base.y, base.z + 2.0f}, &t);
  if (!(b.Z > 0.0f)) return false;
  const double figure = size > 0 ? size / 65536.0 : 48.0;
  const double scale = (b.y - t.y) / (2.0 * figure) * GolferImageScale(golfer);
  *out = GolferPicture{kept ? nullptr : movie->File(), entry, b.x, b.y, b.Z, static_cast<float>(scale),
                       active->currentClub};
  return true;
}

bool GolferPoseFrame(const GolferPose& pose, std::vector<uint8_t>* out) {
  out->clear();
  LoadSceneMovies(Facts().dataFolder);
  SceneMovies& m = Movies();
  if (pose.movie < 0 || pose.movie > 1 || m.swing[pose.movie].frameCount <= 0) return false;
  TShapeMovie* address = AddressMovie(pose.side, pose.movie);
  TShapeMovie& movie = address ? *address : m.swing[pose.movie];
  std::vector<uint8_t> scratch;
  const uint8_t* picture = PictureWithColours(SceneGraphic{movie.File(), movie.FrameRef(pose.frame)}, scratch);
  if (!picture) return false;
  if (picture == scratch.data()) {
    *out = std::move(scratch);
    return true;
  }
  // The frame carries its own colours: the picture and the palette chained behind it.
  const size_t pictureBytes = 16 + static_cast<size_t>(shaperowbytes(picture)) * static_cast<size_t>(shapeheight(picture));
  const uint8_t* palette = getshapeclut(picture);
  const size_t paletteBytes = palette ? static_cast<size_t>(GfxPaletteBytes(palette)) : 0;
  out->resize(pictureBytes + paletteBytes);
  std::memcpy(out->data(), picture, pictureBytes);
  if (palette) std::memcpy(out->data() + pictureBytes, palette, paletteBytes);
  shapesetnext(out->data(), palette ? static_cast<int32_t>(pictureBytes) : 0);
  return true;
}

uint8_t* AppendMain(SoftWalkState& w, uint32_t bytes) {
  if (w.mainAt + bytes > gSoftBuffers.main.size()) return nullptr;
  uint8_t* at = gSoftBuffers.main.data() + w.mainAt;
  w.mainAt += bytes;
  return at;
}

uint8_t* AppendDepth(SoftWalkState& w, uint32_t bytes) {
  if (w.depthAt + bytes > gSoftBuffers.depth.size()) return nullptr;
  uint8_t* at = gSoftBuffers.depth.data() + w.depthAt;
  w.depthAt += bytes;
  return at;
}

uint32_t AddSceneGraphic(const uint8_t* file, const uint8_t* entry) {
  std::vector<SceneGraphic>& g = SoftCommands().graphics;
  g.push_back({file, entry});
  return static_cast<uint32_t>(g.size() - 1);
}

void SoftWalkState::ResetLists() {
  mainAt = depthAt = 0;
  spriteAt = depthSpriteAt = 0;
  std::fill(std::begin(spriteGroups), std::end(spriteGroups), 0u);
  std::fill(std::begin(depthSpriteGroups), std::end(depthSpriteGroups), 0u);
}

// ---- the sprite-row ring ------------------------------------------------------------------------------------------

void ShiftSpriteRows(SoftWalkState& w) {
  // The oldest group runs from its start to the next group's start.
  const uint32_t count = (w.spriteGroups[1] - w.spriteGroups[0]) / sizeof(SpriteRowEntry);
  if (count > 0)
    if (auto* c = reinterpret_cast<RenderCommand*>(AppendMain(w, sizeof(RenderCommand))))
      *c = RenderCommand{kDrawSpriteList, count, w.spriteGroups[0]};
  if (w.second) {
    const uint32_t n = (w.depthSpriteGroups[1] - w.depthSpriteGroups[0]) / sizeof(TintedSpriteEntry);
    if (n > 0)
      if (auto* c = reinterpret_cast<RenderCommand*>(AppendDepth(w, sizeof(RenderCommand))))
        *c = RenderCommand{kDrawSpriteListTinted, n, w.depthSpriteGroups[0]};
  }
  w.spriteGroups[0] = w.spriteGroups[1], w.spriteGroups[1] = w.spriteGroups[2], w.spriteGroups[2] = w.spriteAt;
  w.depthSpriteGroups[0] = w.depthSpriteGroups[1], w.depthSpriteGroups[1] = w.depthSpriteGroups[2];
  w.depthSpriteGroups[2] = w.depthSpriteAt;
}

// ---- objects ------------------------------------------------------------------------------------------------------

namespace {

struct PlacedObject {
  int32_t x = 0, y = 0, width = 0, height = 0;
  uint32_t hotSpotScale = 0;
  int32_t depth = 0;
};

// The object's cell centre projected like a terrain vertex, its height the mean of the cell's corners.
bool PlaceObject(const SoftWalkState& w, int32_t x, int32_t z, const ObjectType& type, PlacedObject* out) {
  if (x < 0 || z < 0 || x >= w.W || z >= w.D) return false;
  const AxisPair& c = gSoftBuffers.columns[static_cast<size_t>(x)];
  const AxisPair& r = gSoftBuffers.rows[static_cast<size_t>(z)];
  const int32_t a = c.a + r.a + w.halfCell.a, d = c.d + r.d + w.halfCell.d;
  const int32_t x1 = std::min(x + 1, w.W - 1);
  int64_t sum = int64_t{w.Height(x, z)} + w.Height(x1, z);
  int32_t h;
  if (z + 1 < w.D) {
    sum += int64_t{w.Height(x, z + 1)} + w.Height(x1, z + 1);
    h = static_cast<int32_t>(sum / 4);
  } else {
    h = static_cast<int32_t>(sum / 2);
  }
  if (!w.farZone && d <= w.nearDistance && h > w.clampHeight) h = w.clampHeight;
  if (d <= 0) return false;
  const float k = w.projection / static_cast<float>(d);
  out->x = static_cast<int32_t>(std::clamp(w.centreX + static_cast<float>(a) * k, -32000.0f, 32000.0f));
  out->y = static_cast<int32_t>(std::clamp(w.centreY - static_cast<float>(h - w.eyeHeight) * k, -32000.0f, 32000.0f));
  out->depth = d;
  const double scale = static_cast<double>(w.projection) / (static_cast<double>(d) / 65536.0) * 65536.0;
  out->height = static_cast<int32_t>(std::lround(static_cast<double>(type.worldHeight) * scale / 65536.0 / 65536.0));
  out->width = static_cast<int32_t>((int64_t{out->height} * type.widthFactor) >> 16);
  // The hot-spot scale multiplies the picture's hot spot, so it is screen pixels per picture pixel: the sprite's
  // height over the picture's (a factor of world units per picture pixel times the screen scale).
  const int32_t imageHeight = type.image.height();
  const int64_t hot = imageHeight > 0 ? (int64_t{out->height} << 16) / imageHeight : 0;
  out->hotSpotScale = (hot < 0x11999 || d > 0x280000) ? 0 : static_cast<uint32_t>(hot);
  return true;
}

bool ObjectShownSoftware(const SoftWalkState& w, int type, int32_t x, int32_t z) {
  const int32_t golfer[2] = {w.golferCellX, w.golferCellZ};
  return IsObjectShown(type, x, z, w.hasGolfer ? golfer : nullptr);
}

bool Accepted(const SoftWalkState& w, const ObjectType& type, const PlacedObject& p) {
  if (p.height < w.minObjectHeight) return false;
  return p.depth > w.nearDistance || type.worldHeight <= (2 << 16) || p.height <= w.view->viewHeight / 4;
}

void WriteSprite(SoftWalkState& w, int typeNumber, const ObjectType& type, const PlacedObject& p) {
  if (w.spriteAt + sizeof(SpriteRowEntry) > gSoftBuffers.sprites.size()) return;
  auto* e = reinterpret_cast<SpriteRowEntry*>(gSoftBuffers.sprites.data() + w.spriteAt);
  w.spriteAt += sizeof(SpriteRowEntry);
  const bool alternate = w.passFlag != 0 && type.useAlternate && type.alternate.present();
  *e = SpriteRowEntry{static_cast<int16_t>(Clamp16(p.x)), static_cast<int16_t>(Clamp16(p.y)),
                      static_cast<int16_t>(Clamp16(p.width)), static_cast<int16_t>(Clamp16(p.height)), p.hotSpotScale,
                      static_cast<uint32_t>(typeNumber) | (alternate ? 0x80000000u : 0u)};
  MutableSoftSceneStats().objects++;
  if (!w.second || w.depthSpriteAt + sizeof(TintedSpriteEntry) > gSoftBuffers.depthSprites.size()) return;
  auto* t = reinterpret_cast<TintedSpriteEntry*>(gSoftBuffers.depthSprites.data() + w.depthSpriteAt);
  w.depthSpriteAt += sizeof(TintedSpriteEntry);
  *t = TintedSpriteEntry{e->x, e->y, e->width, e->height, e->object, SoftDepthValue(p.depth, w.passFlag == 0)};
}

// The hole's pins: the cells of the hole record's pins and the current hole's own.
// A pin object is the pin of a hole of the course whose green lies here: the current hole's, or another hole's
// (the header's pin of each hole number). The pin's type stamped on other cells (the tee) is no pin.
bool IsPinCell(const SoftWalkState& w, uint32_t cell, bool* current) {
  const HoleSceneData& hole = *w.hole;
  const int index = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
  *current = cell == hole.header.pinVertex[static_cast<size_t>(index)];
  if (*current) return true;
  for (uint32_t pin : hole.header.pinVertex)
    if (pin != 0 && pin == cell) return true;
  return false;
}

void DrawPinSoftware(SoftWalkState& w, int32_t x, int32_t z, bool current) {
  TGame* game = CurrentGame();
  const CourseSceneData& course = *w.course;
  const ObjectType& pin = course.objectTypes[kPinObjectType];
  PlacedObject p;
  if (!PlaceObject(w, x, z, pin, &p)) return;
  if (game && game->DrawsOnlyCurrentPin()) {
    if (current && Accepted(w, pin, p)) WriteSprite(w, kPinObjectType, pin, p);
    return;
  }
  if (!current && game && game->HidesOtherPins()) return;
  TPlayer* active = ActivePlayer();
  const bool onGreen = active && active->IsBallOnGreen();
  if (onGreen && (w.sceneKind == 0 || w.sceneKind == 1)) {
    // The waving flag's picture stands in for the pin while the ball lies on the green, during a shot too: no pin
    // point is noted, so the flag animation keeps its cloth off this picture and there is one flag.
    const ObjectType& flag = course.objectTypes[kFlagObjectType];
    if (flag.present) {
      PlacedObject f;
      PlaceObject(w, x, z, flag, &f);
      const int32_t iw = flag.image.width(), ih = flag.image.height();
      const int32_t left = iw > 0 ? f.x - shapecentrex(flag.image.data()) * f.width / iw : f.x;
      const int32_t top = ih > 0 ? f.y - shapecentrey(flag.image.data()) * f.height / ih : f.y - f.height;
      const ScaledGraphicCommand drawn{kDrawScaledGraphic, AddSceneGraphic(nullptr, flag.image.data()),
                                       static_cast<int16_t>(Clamp16(left)), static_cast<int16_t>(Clamp16(top)),
                                       static_cast<int16_t>(Clamp16(std::max(f.width, 1))),
                                       static_cast<int16_t>(Clamp16(f.height))};
      if (auto* c = reinterpret_cast<ScaledGraphicCommand*>(AppendMain(w, sizeof(ScaledGraphicCommand)))) {
        *c = drawn;
        // The cloth hides the water behind it as the figures do.
        if (w.second)
          if (auto* d = reinterpret_cast<ScaledGraphicDepthCommand*>(AppendDepth(w, sizeof(ScaledGraphicDepthCommand))))
            *d = ScaledGraphicDepthCommand{kDrawScaledGraphicDepth, drawn.graphic, drawn.x, drawn.y, drawn.width,
                                           drawn.height, SoftDepthValue(f.depth, w.passFlag == 0)};
      }
    }
    if (TFlagAnimation* a = GameFlagAnimation(w.passFlag != 0)) a->DropIfPending();
    return;
  }
  if (auto* c = reinterpret_cast<PinSpriteCommand*>(AppendMain(w, sizeof(PinSpriteCommand))))
    *c = PinSpriteCommand{kDrawPinSprite, static_cast<int16_t>(Clamp16(p.x)), static_cast<int16_t>(Clamp16(p.y)),
                          static_cast<int16_t>(Clamp16(std::max(p.width, 1))), static_cast<int16_t>(Clamp16(p.height)),
                          p.hotSpotScale};
  MutableSoftSceneStats().pins++;
  w.view->pinScreenPoint = {p.x, p.y - p.height};
  w.view->pinDepthValue = SoftDepthValue(p.depth - 1, w.passFlag == 0);
  if (w.sceneKind == 0) {
    if (TFlagAnimation* a = GameFlagAnimation(w.passFlag != 0)) a->SetView(w.view);
    // The live picture's pole gets its cloth between shots too.
    if (w.passFlag == 0 && w.view == &MainView) WaveFlagBetweenShots(w.view);
  }
  if (w.second)
    if (auto* t = reinterpret_cast<PinTintedCommand*>(AppendDepth(w, sizeof(PinTintedCommand))))
      *t = PinTintedCommand{kDrawPinTinted, static_cast<int16_t>(Clamp16(p.x)), static_cast<int16_t>(Clamp16(p.y)),
                            static_cast<int16_t>(Clamp16(p.height)), 0, SoftDepthValue(p.depth, w.passFlag == 0)};
}

}  // namespace

void DrawObjectSpriteSoftware(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind) {
  const int type = static_cast<int>(kind & 0xFF);
  const ObjectType& t = w.course->objectTypes[static_cast<size_t>(type)];
  if (!t.present || !ObjectShownSoftware(w, type, x, z)) return;
  if (type == kPinObjectType) {
    bool current = false;
    if (IsPinCell(w, static_cast<uint32_t>(z) * static_cast<uint32_t>(w.W) + static_cast<uint32_t>(x), &current))
      DrawPinSoftware(w, x, z, current);
    return;
  }
  PlacedObject p;
  if (PlaceObject(w, x, z, t, &p) && Accepted(w, t, p)) WriteSprite(w, type, t, p);
}

void DrawObjectSpriteBeforeSpan(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind) {
  const int type = static_cast<int>(kind & 0xFF);
  const ObjectType& t = w.course->objectTypes[static_cast<size_t>(type)];
  if (!t.present || type == kPinObjectType || !ObjectShownSoftware(w, type, x, z)) return;
  PlacedObject p;
  if (!PlaceObject(w, x, z, t, &p) || !Accepted(w, t, p)) return;
  const int32_t iw = std::max(1, t.image.width());
  const int32_t hot = shapecentrex(t.image.data());
  if (p.x + (iw - hot) * p.width / iw < w.left) return;
  WriteSprite(w, type, t, p);
}

void DrawObjectSpriteAfterSpan(SoftWalkState& w, int32_t x, int32_t z, uint32_t kind) {
  const int type = static_cast<int>(kind & 0xFF);
  const ObjectType& t = w.course->objectTypes[static_cast<size_t>(type)];
  if (!t.present || type == kPinObjectType || !ObjectShownSoftware(w, type, x, z)) return;
  PlacedObject p;
  if (!PlaceObject(w, x, z, t, &p) || !Accepted(w, t, p)) return;
  const int32_t iw = std::max(1, t.image.width());
  if (p.x - shapecentrex(t.image.data()) * p.width / iw >= w.rightEdge) return;
  WriteSprite(w, type, t, p);
}

namespace {

// One orientation of the row handler: `byZ` compares the entries' z (else x), `up` walks that coordinate upward.
void DrawRowObjectsAlong(SoftWalkState& w, bool byZ, bool up) {
  const uint32_t lineEnd = w.LineOf(w.rowX, w.rowZ) + static_cast<uint32_t>(w.step);
  if (!w.rowHasFirst) {
    w.nextLine = std::max(w.nextLine, lineEnd);
    return;
  }
  if (w.objects) {
    LineSpan span;
    span.from = w.nextLine, span.to = lineEnd;
    span.first = byZ ? w.firstZ : w.firstX, span.end = byZ ? w.endZ : w.endX;
    span.step = w.step, span.byRow = byZ, span.up = up;
    ForEachLineObject(
        *w.objects, *w.course, span, [&](int32_t x, int32_t z, uint32_t k) { DrawObjectSpriteBeforeSpan(w, x, z, k); },
        [&](int32_t x, int32_t z, uint32_t k) { DrawObjectSpriteSoftware(w, x, z, k); },
        [&](int32_t x, int32_t z, uint32_t k) { DrawObjectSpriteAfterSpan(w, x, z, k); });
  }
  w.nextLine = std::max(w.nextLine, lineEnd);
}

}  // namespace

void DrawRowObjectsXUp(SoftWalkState& w) { DrawRowObjectsAlong(w, false, true); }
void DrawRowObjectsXDown(SoftWalkState& w) { DrawRowObjectsAlong(w, false, false); }
void DrawRowObjectsZUp(SoftWalkState& w) { DrawRowObjectsAlong(w, true, true); }
void DrawRowObjectsZDown(SoftWalkState& w) { DrawRowObjectsAlong(w, true, false); }

void DrawRowObjects(SoftWalkState& w) {
  switch (w.octant) {
    case 0: case 1: case 7: DrawRowObjectsXUp(w); break;
    case 3: case 4: case 5: DrawRowObjectsXDown(w); break;
    case 2: DrawRowObjectsZUp(w); break;
    default: DrawRowObjectsZDown(w); break;
  }
}

// ---- actors -------------------------------------------------------------------------------------------------------

namespace {

// Where a golfer's ball is seen: during its shot where the replay has carried it, else where it lies (the
// simulation has put it at its rest before the replay starts).
Vector3 BallShownAt(TPlayer& golfer) {
  const TBallAnimation& ball = GolferBall(golfer);
  return ball.playing ? ball.ball.position : golfer.ball.position;
}

}  // namespace

void SetRowActorMarks(SoftWalkState& w) {
  if (w.viewFlags == 0) return;
  std::vector<uint8_t>& marks = gSoftBuffers.marks;
  const uint32_t lastLine = static_cast<uint32_t>(w.W + w.D - 1);
  auto lineOfPoint = [&](const Vector3& p) {
    const int32_t x = static_cast<int32_t>(w.grid->originX - p.x), z = static_cast<int32_t>(p.y + w.grid->originY);
    return w.LineOf(x, z);
  };
  auto mark = [&](uint32_t line, uint8_t bits) { marks[std::min(line, lastLine)] |= bits; };
  if (w.viewFlags & kViewCameraSlots)
    for (int slot = 0; slot < TGenericMovingCamera::kSlots; ++slot) {
      TGolfAnimation* subject = nullptr;
      Vector3 at;
      if (TGenericMovingCamera::GetSlotSubject(slot, &subject, &at)) mark(lineOfPoint(at) + 1, kSlotMarks[slot]);
    }
  TGame* game = CurrentGame();
  if (!game || !game->players) return;
  Vector3 stand;
  if (TPlayer* active = ActivePlayer(); active && (w.viewFlags & 7) && ActiveGolferStand(&stand)) {
    // Drawn later in the walk with the putter (and later again while putting) so the ground in front of the
    // golfer's feet does not paint over the figure bent over the ball.
    uint32_t line = lineOfPoint(stand) + 2;
    if (!game->SuppressesPutterLineShift() && active->currentClub == kPutterClub)
      line = lineOfPoint(stand) + (active->shotType == kShotTypePutt ? 5 : 3);
    mark(line, static_cast<uint8_t>(w.viewFlags & 7));
  }
  if (w.viewFlags & (kViewBalls | kViewBallLines)) {
    for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
      TPlayer* p = game->players->GetPlayer(slot);
      if (!p || !p->IsInGame()) break;
      mark(lineOfPoint(BallShownAt(*p)) + 1, 8);
    }
  }
}

std::vector<BarCommand> MarkerBars(const MARect& r, uint32_t colour) {
  std::vector<BarCommand> bars;
  const int32_t width = r.right - r.left + 1;
  if (width <= 0 || r.bottom < r.top || (r.left == -1 && r.top == -1 && r.right == -1 && r.bottom == -1)) return bars;
  for (int32_t y = r.top; y <= r.bottom; y += width) {
    const int32_t thickness = std::min(width, r.bottom - y + 1);
    bars.push_back(BarCommand{kDrawBar, static_cast<int16_t>(Clamp16(r.left)), static_cast<int16_t>(Clamp16(y)),
                              static_cast<int16_t>(width - thickness), static_cast<int16_t>(thickness), colour});
  }
  return bars;
}

namespace {

// A figure's picture scaled into the main list and, with a depth page, its depth value where it is drawn: the water
// under it loses its mark there, as under any nearer scenery. `depth`: the software depth value.
void WriteScaledGraphic(SoftWalkState& w, const uint8_t* file, const uint8_t* entry, int32_t x, int32_t y,
                        int32_t width, int32_t height, uint16_t depth) {
  if (!entry || width <= 0 || height <= 0) return;
  auto* c = reinterpret_cast<ScaledGraphicCommand*>(AppendMain(w, sizeof(ScaledGraphicCommand)));
  if (!c) return;
  const uint32_t graphic = AddSceneGraphic(file, entry);
  const int16_t x16 = static_cast<int16_t>(Clamp16(x)), y16 = static_cast<int16_t>(Clamp16(y));
  const int16_t w16 = static_cast<int16_t>(Clamp16(width)), h16 = static_cast<int16_t>(Clamp16(height));
  *c = ScaledGraphicCommand{kDrawScaledGraphic, graphic, x16, y16, w16, h16};
  MutableSoftSceneStats().actors++;
  if (!w.second) return;
  if (auto* d = reinterpret_cast<ScaledGraphicDepthCommand*>(AppendDepth(w, sizeof(ScaledGraphicDepthCommand))))
    *d = ScaledGraphicDepthCommand{kDrawScaledGraphicDepth, graphic, x16, y16, w16, h16, depth};
}

// The software depth value of a camera depth in world units.
uint16_t FigureDepthValue(const SoftWalkState& w, float depth) {
  return SoftDepthValue(static_cast<int32_t>(std::clamp(depth, 0.0f, 30000.0f) * 65536.0f), w.passFlag == 0);
}

bool FarOutside(const SoftWalkState& w, int32_t x, int32_t y) {
  return x < w.left - 400 || x > w.rightEdge + 400 || y < w.top - 400 || y > w.bottom + 400;
}

void DrawGolferActor(SoftWalkState& w, uint8_t bits) {
  TPlayer* active = ActivePlayer();
  if (!active) return;
  if (w.passFlag && (bits & 4)) DrawCaddieAnimation(w, 0);
  GolferPicture g;
  if (ActiveGolferPicture(*w.view, &g, GolferImageOfBits(bits)) && !FarOutside(w, static_cast<int32_t>(g.x), static_cast<int32_t>(g.y))) {
    const int32_t iw = shapewidth(g.entry), ih = shapeheight(g.entry);
    const double height = ih * g.scale, width = iw * g.scale;
    const int32_t left = static_cast<int32_t>(g.x - shapecentrex(g.entry) * width / std::max(1, iw));
    const int32_t top = static_cast<int32_t>(g.y - shapecentrey(g.entry) * height / std::max(1, ih));
    WriteScaledGraphic(w, g.file, g.entry, left, top, static_cast<int32_t>(width), static_cast<int32_t>(height),
                       FigureDepthValue(w, g.depth));
  }
  if (w.passFlag && (bits & 2)) DrawCaddieAnimation(w, 1);
}

void DrawBallActors(SoftWalkState& w, uint32_t line) {
  TGame* game = CurrentGame();
  TPlayer* active = ActivePlayer();
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = game->players->GetPlayer(slot);
    if (!p || !p->IsInGame()) break;
    const Vector3 at = BallShownAt(*p);
    const int32_t x = static_cast<int32_t>(w.grid->originX - at.x), z = static_cast<int32_t>(at.y + w.grid->originY);
    if (std::min(w.LineOf(x, z) + 1, static_cast<uint32_t>(w.W + w.D - 1)) != line) continue;
    TBallAnimation& ball = GolferBall(*p);
    if (!ball.playing) ball.ball = p->ball;
    if (!ball.IsDrawable()) continue;
    ball.golfer = slot;
    const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(*w.view);
    const bool marker = plan.marker && p != active;
    if (marker) {
      for (const BarCommand& bar : MarkerBars(plan.markerRect, MarkerColourArgb(slot) & 0xFFFFFF))
        if (auto* c = reinterpret_cast<BarCommand*>(AppendMain(w, sizeof(BarCommand)))) *c = bar;
      continue;
    }
    if (!ball.LiesInRough() && plan.shadow.entry && !FarOutside(w, plan.shadow.x, plan.shadow.y))
      if (auto* c = reinterpret_cast<AlphaShapeCommand*>(AppendMain(w, sizeof(AlphaShapeCommand))))
        *c = AlphaShapeCommand{kDrawAlphaShape, AddSceneGraphic(plan.shadow.file, plan.shadow.entry),
                               static_cast<int16_t>(plan.shadow.x - shapecentrex(plan.shadow.entry)),
                               static_cast<int16_t>(plan.shadow.y - shapecentrey(plan.shadow.entry))};
    if (plan.ball.entry && !FarOutside(w, plan.ball.x, plan.ball.y))
      if (auto* c = reinterpret_cast<AlphaShapeCommand*>(AppendMain(w, sizeof(AlphaShapeCommand)))) {
        *c = AlphaShapeCommand{kDrawAlphaShape, AddSceneGraphic(plan.ball.file, plan.ball.entry),
                               static_cast<int16_t>(plan.ball.x - shapecentrex(plan.ball.entry)),
                               static_cast<int16_t>(plan.ball.y - shapecentrey(plan.ball.entry))};
        MutableSoftSceneStats().actors++;
      }
  }
}

// A camera slot's subject (a ground movie the camera films) at its place in the painter's order.
void DrawSlotSubject(SoftWalkState& w, int slot) {
  TGolfAnimation* subject = nullptr;
  Vector3 at;
  if (!TGenericMovingCamera::GetSlotSubject(slot, &subject, &at)) return;
  auto* movie = dynamic_cast<TMovieAnimation*>(subject);
  SceneSprite s;
  if (!movie || !movie->FrameInView(w.view, &s)) return;
  const int32_t x = static_cast<int32_t>(s.x), y = static_cast<int32_t>(s.y);
  if (FarOutside(w, x, y)) return;
  const int32_t width = static_cast<int32_t>(shapewidth(s.entry) * s.scale);
  const int32_t height = static_cast<int32_t>(shapeheight(s.entry) * s.scale);
  if (width <= 0 || height <= 0) return;
  WriteScaledGraphic(w, s.file, s.entry, x - static_cast<int32_t>(shapecentrex(s.entry) * s.scale),
                     y - static_cast<int32_t>(shapecentrey(s.entry) * s.scale), width, height,
                     FigureDepthValue(w, s.depth));
  MutableSoftSceneStats().cameraSubjects++;
}

}  // namespace

void DrawCaddieAnimation(SoftWalkState& w, int which) {
  TGreenCaddieAnimation* caddie = GreenCaddie(which == 1, w.passFlag != 0);
  if (!caddie || !caddie->frameSource) return;
  const uint8_t* entry = caddie->frameSource->FrameRef(caddie->frameCounter);
  if (!entry) return;
  const int32_t width = static_cast<int32_t>((int64_t{shapewidth(entry)} * caddie->scale) >> 16);
  const int32_t height = static_cast<int32_t>((int64_t{shapeheight(entry)} * caddie->scale) >> 16);
  const ScreenPixel at = caddie->screenPosition;
  WriteScaledGraphic(w, caddie->frameSource->File(), entry,
                     at.x - static_cast<int32_t>((int64_t{shapecentrex(entry)} * caddie->scale) >> 16),
                     at.y - static_cast<int32_t>((int64_t{shapecentrey(entry)} * caddie->scale) >> 16), width, height,
                     caddie->depthValue);
}

void DrawRowActors(SoftWalkState& w, uint32_t lineEnd) {
  std::vector<uint8_t>& marks = gSoftBuffers.marks;
  lineEnd = std::min<uint32_t>(lineEnd, static_cast<uint32_t>(marks.size()));
  for (uint32_t line = w.nextActorLine; line < lineEnd; ++line) {
    const uint8_t m = marks[line];
    if (m == 0) continue;
    if (m & 7) DrawGolferActor(w, m & 7);
    if (m & 8) DrawBallActors(w, line);
    for (int slot = 0; slot < TGenericMovingCamera::kSlots; ++slot)
      if (m & kSlotMarks[slot]) DrawSlotSubject(w, slot);
  }
  w.nextActorLine = std::max(w.nextActorLine, lineEnd);
}
