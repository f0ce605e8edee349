// The hole's objects, the pin and the actors as records of the hardware frame: the objects of each line the walk
// finished (a sprite each, or the pin's flag), then the golfer, the green caddie, the balls and markers, the
// running camera's subjects and the animations' pictures on the late list.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "golf/game.h"
#include "platformlib/shapes/shapes.h"
#include "scene/ballanim.h"
#include "scene/clearzone.h"
#include "scene/golferanim.h"
#include "scene/hwscene.h"
#include "scene/movingcam.h"
#include "scene/shotanim.h"
#include "scene/softwalk.h"

namespace hw3d {

namespace {

constexpr int kPutterClub = 20;
constexpr uint32_t kCostSprite = 33792, kCostGolferSprite = 132096;

// A cell centre's screen vertex at the mean height of the cell's corners (two at the grid's last row), nudged
// nearer; the depth.
float ObjectFootVertex(const HardwareFrame& f, int32_t column, int32_t row, VortelVertex* out) {
  const TerrainWalk& w = f.walk;
  const int32_t c = std::clamp(column, 0, w.W - 1), r = std::clamp(row, 0, w.D - 1);
  const CameraPair& a = CameraColumnTable[static_cast<size_t>(c)];
  const CameraPair& b = CameraRowTable[static_cast<size_t>(r)];
  const float x = a.x + b.x + f.halfCell.x, depth = a.z + b.z + f.halfCell.z;
  const int32_t c1 = std::min(c + 1, w.W - 1);
  float h = w.Height(c, r) + w.Height(c1, r);
  if (r + 1 < w.D) h = (h + w.Height(c, r + 1) + w.Height(c1, r + 1)) / 4.0f;
  else h /= 2.0f;
  if (!w.farPhase && depth <= w.lookDistance && h > w.ceiling) h = w.ceiling;
  ProjectVertex(w, x, h, depth, out);
  out->z -= 0.000018f;
  return depth;
}

bool IsCurrentPinCell(const HardwareFrame& f, int32_t column, int32_t row) {
  const HoleSceneData& hole = CurrentHoleScene();
  const int index = hole.hole >= 1 && hole.hole <= kCourseHoles ? hole.hole - 1 : 0;
  return hole.header.pinVertex[static_cast<size_t>(index)] ==
         static_cast<uint32_t>(row) * static_cast<uint32_t>(f.walk.W) + static_cast<uint32_t>(column);
}

}  // namespace

TPlayer* ActiveGolfer() {
  TGame* game = CurrentGame();
  if (!game || !game->players) return nullptr;
  const int slot = ActiveGolferRecord ? game->players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
  return game->players->GetPlayer(slot < TPlayerList::kSlots ? slot : static_cast<int>(game->state.currentPlayer));
}

namespace {

void RouteSprite(HardwareFrame& f, const OverlaySpriteRecord& sprite, int image);

// The picture of the waving flag on its pole (its own height and width), standing on the pin's foot as an object.
void EmitWavingFlag(HardwareFrame& f, const VortelVertex& foot, float depth) {
  const ObjectType& t = CurrentCourseScene().objectTypes[kFlagObjectType];
  if (!t.present) return;
  const float height = static_cast<float>(t.worldHeight) / 65536.0f * f.walk.scale / depth;
  const float width = height * static_cast<float>(t.widthFactor) / 65536.0f;
  const float x0 = std::floor(foot.x - width * static_cast<float>(t.hotSpotFactor) / 65536.0f);
  const float y0 = std::floor(foot.y - height);
  const OverlaySpriteRecord r{{kRecordOverlaySprite, SceneRecordBuffer::kNone}, x0, y0, x0 + std::max(1.0f, std::floor(width)),
                              y0 + std::floor(height), foot.z, foot.q, 0xFFFFFFFFu,
                              static_cast<uint32_t>(kFlagObjectType), 0u, 1.0f, 1.0f, {0, 0}};
  RouteSprite(f, r, kFlagObjectType);
}

// The pin at the current hole's pin cell. With the active golfer's ball on the green in a live view (scene kind 0
// or 1) the flag animation takes the pin over, between shots and during a shot alike: its pending drop happens now,
// and, as in software, the waving flag's picture stands on the pin instead of the pin's record, with no pin point
// noted, so no cloth is placed beside it. Elsewhere the pin's record (its own picture, a bare pole) with its top
// noted; in a live view the flag animation placed there waves the one cloth from that top.
void EmitFlag(HardwareFrame& f, const VortelVertex& foot, float depth, float height) {
  const bool sceneLive = f.sceneKind == 0 || f.sceneKind == 1;
  const TPlayer* active = ActiveGolfer();
  if (sceneLive && active && active->IsBallOnGreen()) {
    if (TFlagAnimation* a = GameFlagAnimation(f.passFlag != 0)) a->DropIfPending();
    EmitWavingFlag(f, foot, depth);
    return;
  }
  const uint32_t at = Take(kFlagRecordBytes, false);
  if (at == SceneRecordBuffer::kNone) return;
  const ObjectType& pin = CurrentCourseScene().objectTypes[kPinObjectType];
  const float width = height * static_cast<float>(pin.widthFactor) / 65536.0f;
  const float imageHeight = static_cast<float>(std::max(1, pin.image.height()));
  const FlagRecord r{{kRecordFlag, SceneRecordBuffer::kNone}, foot, width, height, height / imageHeight};
  std::memcpy(At(at), &r, sizeof r);
  AppendMain(at);
  gBuffer.cost += kCostSprite;
  ++f.stats->flags;
  TGolfView& view = *f.view;
  view.pinScreenPoint = {static_cast<int32_t>(foot.x), static_cast<int32_t>(foot.y - height)};
  view.pinDepthValue = static_cast<uint16_t>(DepthValueForDistance(depth, 3) | (f.passFlag == 0 ? 0x8000 : 0));
  if (f.sceneKind == 0) {
    if (TFlagAnimation* a = GameFlagAnimation(f.passFlag != 0)) a->SetView(f.view);
    // The live picture's pole gets its waving cloth between shots too, as in software.
    if (f.passFlag == 0 && f.view == &MainView) WaveFlagBetweenShots(f.view);
  }
}

// Where an object of the line stands: 0 in the walked span, 1 before its first visible cell, 2 after its end.
enum class ObjectPlace { Inside, Before, After };

// An object's sprite into the sprite buffer: dropped at or in front of the band's near value; else onto the main
// list, or at the tail of its image's bucket when sprites go by image.
void RouteSprite(HardwareFrame& f, const OverlaySpriteRecord& sprite, int image) {
  if (sprite.z <= f.walk.bandNear) return;
  const uint32_t at = Take(kOverlaySpriteBytes, true);
  if (at == SceneRecordBuffer::kNone) return;
  std::memcpy(At(at), &sprite, sizeof sprite);
  ++f.stats->sprites;
  if (!SpritesByImage()) {
    AppendMain(at);
    return;
  }
  const size_t b = static_cast<size_t>(image) & (SceneRecordBuffer::kSpriteBuckets - 1);
  if (gBuffer.bucketTail[b] == SceneRecordBuffer::kNone) {
    gBuffer.bucketHead[b] = at;
  } else {
    DeferredDrawRecord tail;
    std::memcpy(&tail, At(gBuffer.bucketTail[b]), sizeof tail);
    tail.next = at;
    std::memcpy(At(gBuffer.bucketTail[b]), &tail, sizeof tail);
  }
  gBuffer.bucketTail[b] = at;
  ++f.stats->bucketedSprites;
}

void DrawObjectSprite(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind, ObjectPlace place) {
  const int type = static_cast<int>(kind & 0xFF);
  const CourseSceneData& course = CurrentCourseScene();
  const ObjectType& t = course.objectTypes[static_cast<size_t>(type)];
  if (!t.present || !IsObjectShown(type, column, row, f.hasGolfer ? f.golferCell : nullptr)) return;
  if (type == kPinObjectType && (place != ObjectPlace::Inside || !IsCurrentPinCell(f, column, row))) return;
  VortelVertex foot;
  const float depth = ObjectFootVertex(f, column, row, &foot);
  if (depth <= 0.0f) return;
  const float height = static_cast<float>(t.worldHeight) / 65536.0f * f.walk.scale / depth;
  const float width = height * static_cast<float>(t.widthFactor) / 65536.0f;
  if (type == kPinObjectType) {
    EmitFlag(f, foot, depth, height);
    return;
  }
  TGolfView& view = *f.view;
  // Only the height counts: a far thin pole narrower than a pixel still stands in the picture.
  if (height < static_cast<float>(view.minObjectHeight)) return;
  if (ObjectBlocksView(view, t, depth, height)) return;
  const float x0 = std::floor(foot.x - width * static_cast<float>(t.hotSpotFactor) / 65536.0f);
  const float y0 = std::floor(foot.y - height);
  const float x1 = x0 + std::floor(width), y1 = y0 + std::floor(height);
  if (place == ObjectPlace::Before && x1 < f.walk.left) return;
  if (place == ObjectPlace::After && x0 >= f.walk.right) return;
  // The reduced image when it is at least the projected size.
  const bool alternate = t.alternate.present() && t.alternate.width() >= width && t.alternate.height() >= height;
  const OverlaySpriteRecord r{{kRecordOverlaySprite, SceneRecordBuffer::kNone}, x0, y0, x1, y1, foot.z, foot.q,
                              0xFFFFFFFFu, static_cast<uint32_t>(type), alternate ? 1u : 0u, 1.0f, 1.0f, {0, 0}};
  if (HardwareWalkTrace)
    HardwareWalkTrace->objects.push_back({ObjectLineNumber(f.walk.octant, static_cast<uint32_t>(column),
                                                           static_cast<uint32_t>(row), static_cast<uint32_t>(f.walk.W),
                                                           static_cast<uint32_t>(f.walk.D)),
                                          f.walk.s});
  RouteSprite(f, r, type);
}

void DrawObjectSpriteBefore(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind) {
  DrawObjectSprite(f, column, row, kind, ObjectPlace::Before);
}

void DrawObjectSpriteAfter(HardwareFrame& f, int32_t column, int32_t row, uint32_t kind) {
  DrawObjectSprite(f, column, row, kind, ObjectPlace::After);
}

}  // namespace

// The walk order's number of the line after those the walk has just finished.
uint32_t WalkLineEnd(const TerrainWalk& w) {
  return ObjectLineNumber(w.octant, static_cast<uint32_t>(std::clamp(w.startC, 0, w.W - 1)),
                          static_cast<uint32_t>(std::clamp(w.startR, 0, w.D - 1)), static_cast<uint32_t>(w.W),
                          static_cast<uint32_t>(w.D)) +
         static_cast<uint32_t>(w.s);
}

// The objects of the lines the walk has just finished.
void EmitLineObjects(HardwareFrame& f) {
  TerrainWalk& w = f.walk;
  const uint32_t lineEnd = WalkLineEnd(w);
  if (w.lineHasFirst && f.objects) {
    const bool byRow = w.kind == LineKind::Columns;
    LineSpan span;
    span.from = f.nextLine, span.to = lineEnd;
    span.first = byRow ? w.firstR : w.firstC;
    const int32_t endC = w.leftC >= 0 ? w.leftC : w.c, endR = w.leftR >= 0 ? w.leftR : w.r;
    span.end = byRow ? endR : endC;
    // Past the line's last cell when it ran to the grid's edge.
    if (w.leftC < 0) span.end += byRow ? w.rowStep : w.colStep;
    span.step = w.s, span.byRow = byRow;
    span.up = byRow ? w.rowStep > 0 : w.colStep > 0;
    ForEachLineObject(
        *f.objects, CurrentCourseScene(), span,
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSpriteBefore(f, c, r, k); },
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSprite(f, c, r, k, ObjectPlace::Inside); },
        [&](int32_t c, int32_t r, uint32_t k) { DrawObjectSpriteAfter(f, c, r, k); });
  }
  f.nextLine = std::max(f.nextLine, lineEnd);
}

namespace {

TriangleRecord FillTriangleRecord(const VortelVertex& a, const VortelVertex& b, const VortelVertex& c) {
  return TriangleRecord{{kRecordTriangle, SceneRecordBuffer::kNone}, {a, b, c}};
}

void EmitSceneSprite(const HardwareFrame& f, const SceneSprite& sprite, float depth) {
  float q;
  const float z = DepthToZ(f.walk, depth, &q);
  const VortelVertex anchor{sprite.x, sprite.y, z, q, 0xFFFFFFFFu, 0, 0.0f, 0.0f};
  const SceneSpriteRecord r{{kRecordSceneSprite, SceneRecordBuffer::kNone}, sprite.file, sprite.entry, anchor,
                            sprite.scale, sprite.width, sprite.height, sprite.colour,
                            static_cast<uint8_t>(sprite.movieFrame ? 1 : 0), 0, sprite.srcLeft, sprite.srcTop,
                            sprite.srcRight, sprite.srcBottom, sprite.tint, static_cast<uint32_t>(sprite.option)};
  PushLate(&r, kSceneSpriteBytes);
}

}  // namespace

// The green caddie beside the golfer in a secondary picture or one drawn for no page (the live picture shown never
// has one): the front caddie when `front`, else the one seen from behind, of the inset's pair; at its stored screen
// point and scale.
void DrawGreenCaddieSprite(HardwareFrame& f, bool front) {
  if (f.passFlag == 0 && f.paged) return;
  TGreenCaddieAnimation* caddie = GreenCaddie(!front, true);
  if (!caddie || !caddie->frameSource) return;
  const uint8_t* entry = caddie->frameSource->FrameRef(caddie->frameCounter);
  const float x = static_cast<float>(caddie->screenPosition.x), y = static_cast<float>(caddie->screenPosition.y);
  if (!entry || PointFarOffScreen(f.walk, x, y)) return;
  SceneSprite sprite;
  sprite.file = caddie->frameSource->File(), sprite.entry = entry;
  sprite.x = x, sprite.y = y;
  sprite.scale = static_cast<float>(caddie->scale) / 65536.0f;
  sprite.width = static_cast<float>(shapewidth(entry)) * sprite.scale;
  sprite.height = static_cast<float>(shapeheight(entry)) * sprite.scale;
  EmitSceneSprite(f, sprite, std::max(caddie->depth - 2.0f, 0.6f));
  gBuffer.cost += kCostGolferSprite;
  ++f.stats->caddieSprites;
}

void EmitGolferSprite(HardwareFrame& f, uint32_t viewFlags) {
  GolferPicture g;
  if (!ActiveGolferPicture(*f.view, &g, GolferImageOfBits(viewFlags)) || !(g.depth > 1.0f) || PointFarOffScreen(f.walk, g.x, g.y)) return;
  if (static_cast<float>(shapeheight(g.entry)) * g.scale <= 2.0f) return;
  // Brought nearer so the ground at its feet does not cut it: more with the putter, and more again for model 17.
  TGame* game = CurrentGame();
  const TPlayer* golfer = ActiveGolfer();
  float forward = 2.5f;
  if (g.club == kPutterClub) forward += golfer && golfer->IsModel17() ? 6.0f : 2.0f;
  if (game && game->IsNearGolferPlacement()) forward = 0.5f;
  SceneSprite sprite;
  sprite.file = g.file, sprite.entry = g.entry;
  sprite.x = g.x, sprite.y = g.y, sprite.scale = g.scale;
  EmitSceneSprite(f, sprite, std::max(g.depth - forward, 0.6f));
  gBuffer.cost += kCostGolferSprite;
  ++f.stats->golferSprites;
}

// The subjects of the running camera's two slots (the ground movies it films), from this frame's view.
void EmitCameraSlotSprites(HardwareFrame& f) {
  for (int slot = 0; slot < TGenericMovingCamera::kSlots; ++slot) {
    TGolfAnimation* subject = nullptr;
    Vector3 at;
    if (!TGenericMovingCamera::GetSlotSubject(slot, &subject, &at)) continue;
    auto* movie = dynamic_cast<TMovieAnimation*>(subject);
    SceneSprite sprite;
    if (!movie || !movie->FrameInView(f.view, &sprite) || !(sprite.depth > 1.0f) ||
        PointFarOffScreen(f.walk, sprite.x, sprite.y))
      continue;
    EmitSceneSprite(f, sprite, sprite.depth);
    gBuffer.cost += kCostSprite;
    ++f.stats->cameraSprites;
  }
}

void EmitBallSprites(HardwareFrame& f) {
  TGame* game = CurrentGame();
  if (!game || !game->players) return;
  TPlayer* active = ActiveGolfer();
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    TPlayer* p = game->players->GetPlayer(slot);
    if (!p || !p->IsInGame()) break;
    TBallAnimation& ball = GolferBall(*p);
    if (!ball.playing) ball.ball = p->ball;
    if (!ball.IsDrawable()) continue;
    ball.golfer = slot;
    const TBallAnimation::SpritePlan plan = ball.ComputeBallScreenPlacement(*f.view, true);
    // Another golfer's ball on the green is a marker in that golfer's colour; the active golfer's is a ball.
    if (plan.marker && p != active) {
      const MARect& m = plan.markerRect;
      if (m.left == -1 && m.top == -1 && m.right == -1 && m.bottom == -1) continue;
      // At the ball's own depth, a little before the green it lies on.
      const float z = DepthToZ(f.walk, static_cast<float>(f.walk.level) + plan.markerZ - 0.1f) - 0.000018f;
      const ScreenRectRecord r{{kRecordScreenRect, SceneRecordBuffer::kNone}, {m.left, m.top, m.right + 1, m.bottom + 1},
                               z, MarkerColourArgb(slot)};
      PushLate(&r, kScreenRectBytes);
      ++f.stats->ballMarkers;
      continue;
    }
    // The late list is drawn last pushed first and the two lie at one depth: the ball is pushed before its shadow,
    // so the shadow goes down first and the ball over it (the other way the shadow covered half the ball).
    for (const TBallAnimation::PlacedSprite* s : {&plan.ball, &plan.shadow}) {
      if (!s->entry || !(s->depth > 0.5f) || PointFarOffScreen(f.walk, static_cast<float>(s->x), static_cast<float>(s->y)))
        continue;
      if (s == &plan.shadow && ball.LiesInRough()) continue;
      if (s->rect.right <= s->rect.left) {
        // Without the ball textures the picture itself stands on its hot spot.
        SceneSprite picture;
        picture.file = s->file, picture.entry = s->entry;
        picture.x = static_cast<float>(s->x), picture.y = static_cast<float>(s->y);
        EmitSceneSprite(f, picture, s->depth - 0.1f);
        if (s == &plan.ball) ++f.stats->ballSprites;
        continue;
      }
      SceneSprite picture;
      picture.file = s->file, picture.entry = s->entry;
      picture.textureId = s == &plan.ball ? kBallTextureId : kShadowTextureId;
      // A picture kept in the cache is looked up again when it went; one still missing is not drawn this frame.
      if (TextureCacheActive() && !CachedBallTexture(picture.textureId, nullptr) &&
          (LoadBallTextures(), !CachedBallTexture(picture.textureId, nullptr)))
        continue;
      picture.srcLeft = s->texels.left, picture.srcTop = s->texels.top;
      picture.srcRight = s->texels.right, picture.srcBottom = s->texels.bottom;
      gPictures.push_back(picture);
      const float z = DepthToZ(f.walk, static_cast<float>(f.walk.level) + s->depth - 0.1f) - 0.000018f;
      const bool whole = !(picture.srcRight > picture.srcLeft && picture.srcBottom > picture.srcTop);
      const ScreenTextureRecord r{{kRecordScreenTexture, SceneRecordBuffer::kNone},
                                  z,
                                  s->tint,
                                  {s->rect.left, s->rect.top, s->rect.right, s->rect.bottom},
                                  static_cast<uint32_t>(gPictures.size() - 1),
                                  whole ? -1.0f : static_cast<float>(picture.srcLeft),
                                  static_cast<float>(picture.srcTop),
                                  static_cast<float>(picture.srcRight),
                                  static_cast<float>(picture.srcBottom),
                                  picture.textureId};
      PushLate(&r, kScreenTextureBytes);
      if (s == &plan.ball) ++f.stats->ballSprites;
    }
  }
}

// The animations' pictures (scene mode): billboards, the ball's streak and a splash's ring, on the late list.
void EmitAnimationPictures(HardwareFrame& f) {
  QueueAnimationSprites();
  // A splash rings out on the water whether or not its ball is still seen.
  QueueSplashRing(*f.view);
  for (const SceneSprite& sprite : TakeQueuedSceneSprites()) {
    if (!(sprite.depth > 0.0f)) continue;
    EmitSceneSprite(f, sprite, sprite.depth);
    gBuffer.cost += kCostSprite;
    ++f.stats->animationSprites;
  }
  for (const SceneTriangle& t : TakeQueuedSceneTriangles()) {
    if (!(t.depth > 0.0f)) continue;
    float q;
    const float z = DepthToZ(f.walk, t.depth, &q);
    VortelVertex v[3];
    for (int k = 0; k < 3; ++k) v[k] = VortelVertex{t.x[k], t.y[k], z, q, t.colour[k], 0, 0.0f, 0.0f};
    const TriangleRecord r = FillTriangleRecord(v[0], v[1], v[2]);
    PushLate(&r, kTriangleBytes);
  }
}

}  // namespace hw3d
