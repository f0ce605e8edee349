#include "scene/ballanim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "course/preferences.h"
#include "course/scenedata.h"
#include "course/terrain.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "golf/surfaces.h"
#include "platformlib/shapes/shapes.h"
#include "scene/ballcart.h"
#include "scene/blimpcam.h"
#include "scene/holedraw3d.h"
#include "scene/hwscene.h"
#include "scene/shotanim.h"
#include "scene/movieanim.h"
#include "scene/random.h"
#include "scene/render3d.h"
#include "scene/scenesprite.h"
#include "scene/texcache.h"
#include "scene/water.h"
#include "mmsystem.h"

GroundStarter StartGroundMovieAt = nullptr;

namespace {

constexpr MARect kNoRect{-1, -1, -1, -1};

int32_t Round(float v) { return static_cast<int32_t>(v + 0.5f); }

bool Inside(const MARect& r, const MARect& clip) {
  return r.left > clip.left && r.top > clip.top && r.right < clip.right && r.bottom < clip.bottom;
}

MARect ViewRect(const TGolfView& v) {
  return MARect{v.viewLeft, v.viewTop, v.viewLeft + v.viewWidth, v.viewTop + v.viewHeight};
}

}  // namespace

bool OnPuttingSurface(uint8_t lie) {
  const uint8_t l = lie & 0x0F;
  return l == kLieGreen || l == kLieFringe;
}

float BallPixelSize(const TGolfView& view, const Vector3& point) {
  ScreenPointF a, b;
  view.ProjectToScreenFloat(point, &a);
  view.ProjectToScreenFloat(Vector3{point.x, point.y, point.z + 1.0f}, &b);
  const float size = std::fabs(a.y - b.y) * kBallRadius * 2.0f;
  return std::min(size, 16.0f);
}

int BallSpriteNumber(float size) { return std::clamp(static_cast<int>(size + 0.5f), 1, 16); }

const BallTexelRow& BallTexels(float size, bool inRough) {
  const int k = std::clamp(Round(std::clamp(size, 1.0f, 16.0f)) - 1, 0, 15);
  return inRough ? kBallRoughTexels[k] : kBallTexels[k];
}

MARect BallSpriteRect(float x, float y, float s) {
  s = std::clamp(s, 1.0f, 16.0f);
  return MARect{Round(x - s), Round(y - s), Round(x + s), Round(y + s)};
}

MARect HardwareBallRect(float x, float y, float s, bool inRough, MARect* texels) {
  s = std::clamp(s, 1.0f, 16.0f);
  const BallTexelRow& t = BallTexels(s, inRough);
  const auto left = static_cast<int32_t>(x - s + 0.5f + static_cast<float>(t.dx));
  const auto top = static_cast<int32_t>(y - s + 0.5f + static_cast<float>(t.dy));
  if (texels) *texels = MARect{t.c0, t.r0, t.c1 + 1, t.r1 + 1};
  return MARect{left, top, left + t.c1 - t.c0 + 1, top + t.r1 - t.r0 + 1};
}

BallStreak BuildBallStreak(const TGolfView& view, const Vector3& ball, const Vector3& earlier, float size,
                           bool longTail) {
  BallStreak streak;
  if (ball.x == earlier.x && ball.y == earlier.y && ball.z == earlier.z) return streak;
  view.ProjectToScreenFloat(ball, &streak.s);
  if (!(streak.s.Z > 0.0f)) return streak;
  view.ProjectToScreenFloat(earlier, &streak.p);
  if (!(streak.p.Z > 0.0f)) {
    // Depth is linear along the segment: the tail ends just in front of the eye's plane.
    const float t = streak.s.Z / (streak.s.Z - streak.p.Z + 0.001f) * 0.99f;
    const Vector3 cut{ball.x + (earlier.x - ball.x) * t, ball.y + (earlier.y - ball.y) * t,
                      ball.z + (earlier.z - ball.z) * t};
    view.ProjectToScreenFloat(cut, &streak.p);
  }
  const float dx = streak.s.x - streak.p.x, dy = streak.s.y - streak.p.y;
  const float length = std::hypot(dx, dy);
  const float w = std::max(size * 0.5f, 1.0f);
  // Across the direction of travel on the screen (any across when the tail is seen end on).
  const float nx = length > 0.0f ? -dy / length : 1.0f, ny = length > 0.0f ? dx / length : 0.0f;
  streak.a = ScreenPointF{streak.s.x + w * nx, streak.s.y + w * ny, streak.s.Z};
  streak.b = ScreenPointF{streak.s.x - w * nx, streak.s.y - w * ny, streak.s.Z};
  streak.tailColour = 0x00808080u;
  streak.headColour = longTail ? 0xC0FFFFFFu : 0x80FFFFFFu;
  streak.sideColour = longTail ? 0x10FFFFFFu : 0x20FFFFFFu;
  streak.built = true;
  return streak;
}

MARect ShadowSpriteRect(float x, float y, float s, bool sceneMode) {
  s = std::clamp(s, 1.0f, 16.0f);
  const int32_t left = Round(x - s / 2), top = Round(y - s / 2);
  const int32_t extra = sceneMode ? 1 : 0;
  return MARect{left, top, static_cast<int32_t>(static_cast<float>(left) + s) + extra,
                static_cast<int32_t>(static_cast<float>(top) + s) + extra};
}

MARect MarkerRect(float x, float y, float s, const MARect& bounds) {
  s = std::max(s, 1.0f);
  MARect r{Round(x - 0.375f * s), Round(y - 0.125f * s), Round(x + 0.375f * s), Round(y + 0.125f * s)};
  if (r.right < bounds.left || r.left >= bounds.right || r.bottom < bounds.top || r.top >= bounds.bottom)
    return kNoRect;
  r.left = std::max(r.left, bounds.left);
  r.top = std::max(r.top, bounds.top);
  r.right = std::min(r.right, bounds.right - 1);
  r.bottom = std::min(r.bottom, bounds.bottom - 1);
  return r;
}

uint32_t MarkerColourArgb(int golfer) {
  static const uint32_t kArgb[4] = {0xFFFFFF50, 0xFFAA0000, 0xFF0000AA, 0xFFFFFFFF};
  return kArgb[std::clamp(golfer, 0, 3)];
}

uint16_t MarkerColour(int golfer) {
  const uint32_t c = MarkerColourArgb(golfer);
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F));
}

const uint8_t* BallSpriteFile(int which) {
  // Checked once a file; a handle number can come back for another file, so the memory and size are compared too.
  struct Cached {
    MemHandle handle = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    const uint8_t* file = nullptr;
  };
  static Cached cached[4];
  if (which < 0 || which > 3 || !Svc().round) return nullptr;
  const MemHandle h = Svc().round->GameUIShape(static_cast<uint32_t>(which == 3 ? 4 : which));
  const uint8_t* p = h ? static_cast<const uint8_t*>(MemLock(h)) : nullptr;
  if (p) MemUnlock(h);  // the in-round set keeps its files in memory while the round runs
  const size_t size = p ? MemHandleSize(h) : 0;
  Cached& c = cached[which];
  if (h != c.handle || p != c.bytes || size != c.size) {
    c = Cached{h, p, size, p && checkshapefile(p, size) == 1 ? p : nullptr};
  }
  return c.file;
}

namespace {
BallTextures gBallTextures;

struct CachedBallImage {
  TextureCacheEntry* entry = nullptr;
  int32_t side = 0;
  bool indexed = false;  // palette indices with their alpha, `palette` sent before it is drawn
  std::array<uint32_t, 256> palette{};
};
CachedBallImage gCachedBall[2];  // the ball (100) and its shadow (101)

CachedBallImage& CachedImageOf(uint32_t id) { return gCachedBall[id == kShadowTextureId ? 1 : 0]; }

// Converts an image once into texels of the sprite format and puts it into the cache under `id`.
void CacheBallImage(const uint8_t* file, const uint8_t* image, uint32_t id) {
  CachedBallImage& cached = CachedImageOf(id);
  if (TextureHandleIsValid(cached.entry, id)) return;
  cached = CachedBallImage{};
  if (!image) return;
  const int32_t w = shapewidth(image), h = shapeheight(image);
  if (w < 1 || h < 1 || w > 256 || h > 256) return;
  const int32_t side = RoundTextureSize(std::max(w, h));
  const SpriteFit fit{SpriteClass::kMedium, w, h, side};
  std::vector<uint16_t> texels, unused;
  if (!ConvertSceneSprite(file, image, fit, texels, unused)) return;
  std::vector<uint8_t> staged(16 + texels.size() * 2, 0);
  // The image's own extent, so the cache's texel scale lays the picture and not its padding over a rectangle.
  const uint16_t width = static_cast<uint16_t>(w), height = static_cast<uint16_t>(h);
  std::memcpy(&staged[4], &width, 2);
  std::memcpy(&staged[6], &height, 2);
  std::memcpy(&staged[16], texels.data(), texels.size() * 2);
  constexpr int kSpriteTextureFormat = 3;
  constexpr uint8_t kKeepWeight = 10;
  cached.entry = UploadCachedTexture(staged.data(), side, kSpriteTextureFormat, 0, id, kKeepWeight, nullptr, &cached.entry);
  // A cache without direct-colour slots of the side (a 3dfx board's at the deeper object textures) keeps the
  // picture as palette indices with their alpha, as the board's other sprites go.
  if (!cached.entry && SceneTexturesPalettised() &&
      ConvertSceneSpriteIndexAlpha(file, image, SpriteFit{SpriteClass::kMedium, w, h, side}, texels,
                                   cached.palette.data())) {
    staged.assign(16 + texels.size() * 2, 0);
    std::memcpy(&staged[4], &width, 2);
    std::memcpy(&staged[6], &height, 2);
    std::memcpy(&staged[16], texels.data(), texels.size() * 2);
    constexpr int kIndexAlphaFormat = 9;
    cached.entry = UploadCachedTexture(staged.data(), side, kIndexAlphaFormat, 4, id, kKeepWeight,
                                       cached.palette.data(), &cached.entry);
    cached.indexed = cached.entry != nullptr;
    hw3d::RestoreCoursePalette();
  }
  cached.side = cached.entry ? side : 0;
}
}  // namespace

TextureCacheEntry* CachedBallTexture(uint32_t id, int32_t* side) {
  CachedBallImage& cached = CachedImageOf(id);
  if (!TextureCacheActive() || !TextureHandleIsValid(cached.entry, id)) return nullptr;
  if (side) *side = cached.side;
  return cached.entry;
}

const uint32_t* CachedBallPalette(uint32_t id) {
  const CachedBallImage& cached = CachedImageOf(id);
  return cached.indexed && CachedBallTexture(id, nullptr) ? cached.palette.data() : nullptr;
}

BallTextures CurrentBallTextures() {
  // A texture file let go (the in-round set freed or reloaded) leaves its images stale: they are looked up again.
  if (gBallTextures.file && gBallTextures.file != BallSpriteFile(3)) gBallTextures = BallTextures{};
  return gBallTextures;
}

BallTextures LoadBallTextures() {
  for (int which = 0; which < 3; ++which) BallSpriteFile(which);
  BallTextures t;
  t.file = BallSpriteFile(3);
  if (t.file && shapecount(t.file) >= 3) {
    t.ball = locateshapenum(t.file, 1);
    t.shadow = locateshapenum(t.file, 2);
  }
  gBallTextures = t;
  if (gRenderStart.hardwareActive && TextureCacheActive()) {
    CacheBallImage(t.file, t.ball, kBallTextureId);
    CacheBallImage(t.file, t.shadow, kShadowTextureId);
  }
  return t;
}

namespace {
// The images at hand, looked up again when either is missing.
BallTextures BallTexturesAtHand() {
  const BallTextures t = CurrentBallTextures();
  const bool cached = !gRenderStart.hardwareActive || !TextureCacheActive() ||
                      (CachedBallTexture(kBallTextureId, nullptr) && CachedBallTexture(kShadowTextureId, nullptr));
  return t.ball && t.shadow && cached ? t : LoadBallTextures();
}
}  // namespace

void TBallAnimation::SetView(TGolfView* v) {
  TGame* game = CurrentGame();
  TPlayer* active = nullptr;
  if (game && game->players) {
    for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
      TPlayer* p = game->players->GetPlayer(slot);
      // A golfer out of the hole keeps his ball where it was.
      if (!p || !(p->flags & kGolferTakesPart) || (p->flags & kGolferOut)) continue;
      TBallAnimation& other = GolferBall(*p);
      if (&other != this) other.TGolfAnimation::SetView(v);
    }
    const int slot = ActiveGolferRecord ? game->players->SlotOf(ActiveGolferRecord) : TPlayerList::kSlots;
    active = game->players->GetPlayer(slot < TPlayerList::kSlots ? slot : static_cast<int>(game->state.currentPlayer));
  }
  TGolfAnimation::SetView(v);
  pipView = CurrentPipView;
  // The blimp's ball movies stand at the active golfer's ball as this view shows it.
  const Vector3 at = active ? GolferBall(*active).ball.position : ball.position;
  BlimpCamera().PlaceAnimations(v, at);
  LoadBallTextures();
}

void TBallAnimation::SetPipView(TGolfView* v) {
  pipView = v;
  LoadBallTextures();
}

void TBallAnimation::SetSceneMode(int flag) {
  TGolfAnimation::SetSceneMode(flag);
  if (flag) BallTexturesAtHand();
}

namespace {
const char* BounceSound(int lie) {
  if (IsWaterSurface(static_cast<uint8_t>(lie << 4))) return "inwater";  // the course's own water too
  switch (lie) {
    case kLieSand: case kLieBunker: return "landtrap";
    case kLieRough: case kLieHeavyRough: case kLieOutOfBounds: case kLieSpecial: return "hitrough";
    case kLieWater: return "inwater";
    case kLieGreen: case kLieFringe: return "landgren";
    case kLieCartPath: return "hitpath";
    default: return "landfway";  // none, fairway, tee and the course's own codes
  }
}
const char* ObjectSound(uint8_t code, bool grounded) {
  // Trees and bushes: the leaves rustle when struck in the air, the bush when at its foot.
  if (code >= 0x20 && code <= 0x4F) return grounded ? "hitbush" : "hitlevs";
  if (code == 0x50) return "hitpin";
  if (code >= 0x60 && code <= 0x7E) return "hitsign";
  return nullptr;
}
const char* SecondEventSound(uint8_t code) { return code == kBallEventSkippedCup ? "skipcup" : nullptr; }

// Ball sounds are heard at full volume within this distance of the eye (yards), fainter beyond it.
constexpr float kFullVolumeDistance = 30.0f;
}  // namespace

bool CarrySoundDue(bool lieFlag, const Vector3& eye, const Vector3& finalBall, const Vector3& reference) {
  auto dist = [](const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z); };
  return lieFlag && dist(eye, finalBall) > 0.25f * dist(eye, reference);
}

BallSoundPlace PlaceBallSound(const TGolfView& view, const Vector3& ball) {
  const ViewPoint q = view.WorldToCamera(ball);
  const float d = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z);
  BallSoundPlace place;
  place.volume = d <= kFullVolumeDistance ? 127 : static_cast<int>(127.0f * kFullVolumeDistance / d + 0.5f);
  // Across the view by the projected column; a ball behind the eye is heard from its side.
  float across = q.X >= 0.0f ? 1.0f : -1.0f;
  if (q.Z > 0.0f && view.viewWidth > 0) across = q.X * view.projectionScale / q.Z / (0.5f * view.viewWidth);
  if (!std::isfinite(across)) across = 0.0f;
  place.pan = 64 + static_cast<int>(std::lround(63.0f * std::clamp(across, -1.0f, 1.0f)));
  return place;
}

int BallEventSounds(BallSoundLatches& latches, const BallState& ball, uint32_t random,
                    const char* out[kBallSoundsMax]) {
  int n = 0;
  if (latches.carry == 1) {
    latches.carry = 2;
    out[n++] = "forenear";
  }
  const bool grounded = ball.Flag(kBallFlagGrounded) != 0;
  if (grounded && !latches.grounded) out[n++] = BounceSound(ball.lie & 0x0F);
  latches.grounded = grounded ? 1 : 0;
  // The cup and the run over its lip share one latch: a shot sounds one of them.
  if (ball.Flag(kBallFlagHoled) && !latches.holed) {
    static const char* const kCup[3] = {"intocup1", "intocup2", "intocup3"};
    latches.holed = 1;
    out[n++] = kCup[random % 3];
  } else if (const char* second = SecondEventSound(ball.Flag(kBallFlagSecondEvent)); second && !latches.holed) {
    latches.holed = 1;
    out[n++] = second;
  }
  const uint8_t code = ball.Flag(kBallFlagObjectHit) ? ball.Flag(kBallFlagObjectCode) : 0;
  if (code && code != latches.lastObject) {
    latches.lastObject = code;
    if (const char* s = ObjectSound(code, grounded)) out[n++] = s;
  }
  return n;
}

void TBallAnimation::PlayBallEventSounds(const BallState& frame) {
  const char* names[kBallSoundsMax];
  const bool on = (SoundSettings() & 0x01) && Svc().sound;
  // The random walk is taken only for a cup sound that will play: silent replays draw as before.
  const bool cup = on && frame.Flag(kBallFlagHoled) && !soundLatches.holed;
  const int n = BallEventSounds(soundLatches, frame, cup ? RandomNextByte() : 0, names);
  if (!on || n == 0) return;
  BallSoundPlace place;
  if (view) place = PlaceBallSound(*view, frame.position);
  // The first bounce is always heard, however far away.
  const bool forced = frame.Flag(kBallFlagStepCount) == 1;
  if (place.volume <= kBallSoundQuietest && !forced) return;
  for (int i = 0; i < n; ++i) Svc().sound->PlayGameSoundAt(names[i], place.volume, place.pan);
}

void TBallAnimation::PlayPassedFrameSounds(uint32_t elapsed) {
  RoundInterfaceProvider* round = Svc().round;
  uint32_t first = 0, time = 0;
  float p[3];
  uint8_t event[kBallEventBytes];
  if (!round || !round->ShotReplayFrame(0, &first, p, event)) {
    PlayBallEventSounds(ball);  // only the sampled frame is known
    return;
  }
  // Every recorded frame up to the sampled time: a bounce shorter than a drawn frame sounds too.
  for (int n = soundFrame + 1; round->ShotReplayFrame(n, &time, p, event) && time - first <= elapsed; ++n) {
    soundFrame = n;
    BallState frame;
    BallEventRecord e;
    std::copy(event, event + kBallEventBytes, e.bytes);
    BallSetEventRecord(&frame, e);
    frame.position = Vector3{p[0], p[1], p[2]};
    PlayBallEventSounds(frame);
  }
}

void TBallAnimation::ResetBall() {
  soundLatches = BallSoundLatches{};
  soundFrame = -1;
  playing = 0;
  // The cart's strike test sweeps the recording up to here: a count left from the shot before would sweep a new
  // flight whole at its impact, against where the cart stood then.
  replayStart = replayElapsed = 0;
  landed = pitchMarked = groundStarted = landingSeen = 0;
  wasGrounded = 1;
  for (SpriteRecord& r : sprites) r = SpriteRecord{};
}

void TBallAnimation::StartShot(uint32_t now, const Vector3& from) {
  ResetBall();
  BallStateReset(&ball);
  ball.position = from;
  ball.Flag(kBallFlagGrounded) = 1;
  playing = 1;
  replayStart = now;
  splashStart = 0;
}

void TBallAnimation::OnRemove() {
  if (finalCheck && playing) {
    const Vector3& f = finalPosition;
    const Vector3& a = ball.position;
    if (f.x != a.x || f.y != a.y || f.z != a.z) {
      char line[160];
      std::snprintf(line, sizeof line, "final: x%f y%f z%f   actual: x%f y%f z%f", f.x, f.y, f.z, a.x, a.y, a.z);
      OutputDebugStringA(line);
    }
  }
  // `landed` stays: the shot's ball came to rest (the next shot's start clears it).
  playing = 0;
  replayStart = 0;
  pitchMarked = groundStarted = landingSeen = 0;
}

int TBallAnimation::EraseSprites() {
  if (hidden || sceneMode) return 0;
  static const int kOrder[4] = {kShadow, kBall, kFourth, kMarker};
  for (int i : kOrder) {
    SpriteRecord& r = sprites[i];
    if (!r.saved) continue;
    MARect rect = r.rect;
    if (i == kShadow) ++rect.right, ++rect.bottom;
    RestoreAnimationRect(rect, r.depthValue);
    r.saved = 0;
  }
  drawn = 0;
  return 0;
}

bool TBallAnimation::LiesInRough() const {
  return ball.Flag(kBallFlagGrounded) && ((ball.lie & 0x0F) == kLieRough || (ball.lie & 0x0F) == kLieHeavyRough);
}

const uint8_t* BallSpriteImage(float size, bool rough) {
  const uint8_t* file = BallSpriteFile(rough ? 2 : 0);
  return file ? locateshapenum(file, BallSpriteNumber(size) - 1) : nullptr;
}

const uint8_t* ShadowSpriteImage(float size) {
  const uint8_t* file = BallSpriteFile(1);
  return file ? locateshapenum(file, BallSpriteNumber(size) - 1) : nullptr;
}

namespace {
constexpr float kWalkDepthSlack = 0.05f;

// The step of the software walk's cells at camera depth `depth`: coarser past each of the view's detail distances.
int32_t WalkStepAt(const TGolfView& v, float depth) {
  const float d = depth * 65536.0f;
  int32_t step = 1;
  for (int level = 0; level < 3; ++level)
    if (d >= static_cast<float>(v.detailDistance[level])) step = 2 << level;
  return step;
}

// The depth the software walk writes over the ground at (x, y): a cell's whole quad takes the depth of its first
// grid corner, which, as the view turns, is its nearest corner to the eye. The cell's own step and the finest are
// both tried, as a row near a detail distance may be drawn at either.
float WalkedGroundDepth(const TGolfView& v, float x, float y) {
  const TerrainGrid& g = CurrentTerrain();
  const float u = g.originX - x, w = y + g.originY;
  if (!(u >= 0.0f && w >= 0.0f && u < static_cast<float>(g.width) - 1.0f && w < static_cast<float>(g.depth) - 1.0f))
    return v.WorldToCamera(Vector3{x, y, 0.0f}).Z;
  const int32_t i = static_cast<int32_t>(u), j = static_cast<int32_t>(w);
  float nearest = v.WorldToCamera(Vector3{x, y, 0.0f}).Z;
  for (const int32_t step : {1, WalkStepAt(v, nearest)}) {
    Vector3 corner;
    GridVertexToWorld(i & ~(step - 1), j & ~(step - 1), &corner);
    // A corner at or behind the eye puts its cell off the screen. The walk's fixed-point depths come out up to a
    // depth step or two short.
    const float z = v.WorldToCamera(corner).Z;
    if (z > 0.5f) nearest = std::min(nearest, z - kWalkDepthSlack);
  }
  return nearest;
}

// The nearest depth the software scene holds under a sprite standing on the ground at `foot` and reaching down to
// screen row `bottom`, `halfWidth` world units to either side: the ground at its foot and the ground in front of it
// that its lower rows cover, each as deep as the walk wrote its cell. A sprite tested at its own depth is hidden by
// the ground it lies on.
float GroundDepthUnder(const TGolfView& v, const Vector3& foot, float footDepth, float bottom, float halfWidth) {
  const Vector3 eye = v.OffsetToWorld(ViewPoint{});
  // The ground nearest the eye that the sprite's rows still cover, along the line to the eye.
  float nearT = 0.0f, farT = 1.0f, depth = footDepth;
  for (int step = 0; step < 12; ++step) {
    const float t = (nearT + farT) * 0.5f;
    Vector3 p{foot.x + (eye.x - foot.x) * t, foot.y + (eye.y - foot.y) * t, 0.0f};
    const float ground = GetTerrainHeight(p.x, p.y);
    p.z = ground == kHeightOutside ? foot.z : ground;
    ScreenPointF at;
    v.ProjectToScreenFloat(p, &at);
    if (at.Z > 0.0f && at.y <= bottom) {
      nearT = t;
      depth = at.Z;
    } else {
      farT = t;
    }
  }
  const Vector3 front{foot.x + (eye.x - foot.x) * nearT, foot.y + (eye.y - foot.y) * nearT, 0.0f};
  // The camera's x axis on the ground.
  const float sideX = -v.backC * halfWidth, sideY = v.backS * halfWidth;
  float nearest = std::min(depth, footDepth);
  for (const Vector3& p : {foot, front})
    for (const float k : {-1.0f, 0.0f, 1.0f})
      nearest = std::min(nearest, WalkedGroundDepth(v, p.x + sideX * k, p.y + sideY * k));
  return nearest;
}

// The ground seen behind a ball in the air: where the line from the eye through the ball meets the terrain beyond
// it, searched only as far as one of the walk's cells could reach back toward the ball. False when the ground there
// lies farther, or when the ground between the eye and the ball stands in the way, so that the ball is hidden.
bool GroundSeenJustBehind(const TGolfView& v, const Vector3& ball, float depth, Vector3* ground) {
  const Vector3 eye = v.OffsetToWorld(ViewPoint{});
  const Vector3 d{ball.x - eye.x, ball.y - eye.y, ball.z - eye.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  if (!(length > 0.0f)) return false;
  const Vector3 u{d.x / length, d.y / length, d.z / length};
  const auto along = [&](float s) { return Vector3{ball.x + u.x * s, ball.y + u.y * s, ball.z + u.z * s}; };
  const auto under = [](const Vector3& p) {
    const float h = GetTerrainHeight(p.x, p.y);
    return h != kHeightOutside && h >= p.z;
  };
  // The line before the ball, short of its last stretch, where the sprite's own rows reach the ground.
  constexpr float kSample = 0.5f, kNearBall = 0.25f;
  for (float s = -kNearBall; s > -length; s -= kSample)
    if (under(along(s))) return false;
  const float reach = 2.0f * static_cast<float>(WalkStepAt(v, depth)) + 1.0f;
  float clear = 0.0f, hit = -1.0f;
  for (float s = 0.125f; s <= reach; s += 0.125f) {
    if (under(along(s))) {
      hit = s;
      break;
    }
    clear = s;
  }
  if (hit < 0.0f) return false;
  for (int step = 0; step < 8; ++step) {
    const float s = (clear + hit) * 0.5f;
    (under(along(s)) ? hit : clear) = s;
  }
  *ground = along(hit);
  ground->z = GetTerrainHeight(ground->x, ground->y);
  return true;
}

// World units across `pixels` at camera depth `depth`.
float PixelsToWorld(const TGolfView& v, float pixels, float depth) {
  return v.projectionScale > 0.0f ? pixels * depth / v.projectionScale : 0.0f;
}
}  // namespace

TBallAnimation::SpritePlan TBallAnimation::ComputeBallScreenPlacement(TGolfView& v, bool hardware) const {
  SpritePlan plan;
  if (ball.Flag(kBallFlagHoled)) return plan;
  const MARect clip = ViewRect(v);
  ScreenPointF at;
  v.ProjectToScreenFloat(ball.position, &at);
  if (at.Z <= 0.0f) return plan;
  const bool full = v.viewWidth == Facts().screenWidth;
  const float size = BallPixelSize(v, ball.position);
  uint16_t depthValue = MovieDepthValue(at.Z, full);
  const bool green = OnPuttingSurface(ball.lie);
  if (green) depthValue = depthValue <= 2 ? 1 : static_cast<uint16_t>(depthValue - 2);
  if (green && ball.Flag(kBallFlagGrounded)) {
    const MARect r = MarkerRect(at.x, at.y, size * 2.0f, clip);
    if (r.left < 0 && r.right < 0) return plan;
    plan.marker = true;
    plan.markerRect = r;
    plan.markerColour = MarkerColour(golfer);
    plan.markerDepth = depthValue;
    plan.markerZ = at.Z;
    // The ball and its shadow are placed as well: the scene draws the active golfer's own ball as a ball there.
  }
  // The shadow lies on the ground below a ball in the air.
  Vector3 shadowPoint = ball.position;
  if (!ball.Flag(kBallFlagGrounded)) shadowPoint.z = GetTerrainHeight(ball.position.x, ball.position.y);
  ScreenPointF sp;
  v.ProjectToScreenFloat(shadowPoint, &sp);
  const bool rough = ball.Flag(kBallFlagGrounded) &&
                     ((ball.lie & 0x0F) == kLieRough || (ball.lie & 0x0F) == kLieHeavyRough);
  // The hardware path takes its ball and shadow from the ball texture file when the set has it.
  const BallTextures tex = hardware ? BallTexturesAtHand() : BallTextures{};
  const uint8_t* textures = tex.file;
  const uint8_t* ballTexture = tex.ball;
  const uint8_t* shadowTexture = tex.shadow;
  if (sp.Z > 0.0f) {
    const float ss = BallPixelSize(v, shadowPoint);
    const float sx = sp.x - (ss * 0.25f + 1.0f), sy = sp.y + ss * 0.25f;
    if (ballTexture && shadowTexture) {
      const MARect r = ShadowSpriteRect(sx, sy, ss, true);
      if (Inside(r, clip))
        plan.shadow = {textures, shadowTexture, r.left, r.top, sp.Z, MovieDepthValue(sp.Z, full), r, {}, 0xFF505050u};
    } else {
      const MARect r = ShadowSpriteRect(sx, sy, ss, false);
      const uint8_t* file = BallSpriteFile(1);
      const uint8_t* entry = ShadowSpriteImage(ss);
      if (entry && Inside(r, clip)) {
        // The shadow lies on the ground: it is tested against the ground the scene drew there.
        const float ground =
            GroundDepthUnder(v, shadowPoint, sp.Z, static_cast<float>(r.bottom) + ss * 0.5f,
                             PixelsToWorld(v, static_cast<float>(r.right - r.left) * 0.5f + 1.0f, sp.Z));
        plan.shadow = {file, entry, r.left + shapecentrex(entry), r.top + shapecentrey(entry), sp.Z,
                       MovieDepthValue(ground, full)};
      }
    }
  }
  if (ballTexture && shadowTexture) {
    MARect texels;
    const MARect r = HardwareBallRect(at.x, at.y, size, rough, &texels);
    if (Inside(r, clip)) plan.ball = {textures, ballTexture, r.left, r.top, at.Z, depthValue, r, texels, 0xFFFFFFFFu};
    return plan;
  }
  const MARect r = BallSpriteRect(at.x, at.y, size);
  const uint8_t* file = BallSpriteFile(rough ? 2 : 0);
  const uint8_t* entry = BallSpriteImage(size, rough);
  // A ball on the ground, and its marker on the green, are tested against the ground the scene drew below and in
  // front of them, not against the depth of the ball's middle; its shadow lies there too.
  if (ball.Flag(kBallFlagGrounded)) {
    const float nearest =
        GroundDepthUnder(v, ball.position, at.Z, static_cast<float>(r.bottom) + size * 0.5f,
                         PixelsToWorld(v, static_cast<float>(r.right - r.left) * 0.5f + 1.0f, at.Z));
    depthValue = std::min(depthValue, MovieDepthValue(nearest, full));
    if (plan.marker) {
      const MARect& m = plan.markerRect;
      const float under = GroundDepthUnder(v, ball.position, at.Z, static_cast<float>(m.bottom) + 1.0f,
                                           PixelsToWorld(v, static_cast<float>(m.right - m.left) * 0.5f + 1.0f, at.Z));
      plan.markerDepth = std::min(plan.markerDepth, MovieDepthValue(under, full));
    }
    if (plan.shadow.entry) plan.shadow.depthValue = std::min(plan.shadow.depthValue, depthValue);
  } else if (Vector3 behind; GroundSeenJustBehind(v, ball.position, at.Z, &behind)) {
    // A ball just over the ground, at a bounce, is tested as one lying where its line of sight meets the ground:
    // else the cell drawn behind it, flat at the depth of its nearest corner, hides it.
    ScreenPointF b;
    v.ProjectToScreenFloat(behind, &b);
    if (b.Z > 0.0f) {
      const float nearest = GroundDepthUnder(v, behind, b.Z, static_cast<float>(r.bottom) + size * 0.5f,
                                             PixelsToWorld(v, static_cast<float>(r.right - r.left) * 0.5f + 1.0f, at.Z));
      depthValue = std::min(depthValue, MovieDepthValue(nearest, full));
    }
  }
  if (entry && Inside(r, clip)) {
    // The image is as large as the rectangle, the ball at its middle.
    const int32_t cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    plan.ball = {file, entry, cx - shapewidth(entry) / 2 + shapecentrex(entry),
                 cy - shapeheight(entry) / 2 + shapecentrey(entry), at.Z, depthValue};
  }
  return plan;
}

void TBallAnimation::DrawSprites(TGolfView& v, const Image16* target) {
  AnimationSurfaces s = AnimSurfaces();
  if (target) s.screen = *target;
  if (!s.screen.pixels) return;
  const SpritePlan plan = ComputeBallScreenPlacement(v);
  const MARect clip = ViewRect(v);
  if (plan.marker) {
    const MARect& r = plan.markerRect;
    for (int32_t y = r.top; y <= r.bottom && y < s.screen.height; ++y)
      for (int32_t x = r.left; x <= r.right && x < s.screen.width; ++x) {
        const size_t i = static_cast<size_t>(y) * s.screen.pitch + x;
        if (!s.depth || s.depth[i] >= plan.markerDepth) s.screen.pixels[i] = plan.markerColour;
      }
    sprites[kMarker] = {MARect{r.left, r.top, r.right + 1, r.bottom + 1}, 1, plan.markerDepth};
    AddDirtyRect(sprites[kMarker].rect);
    return;
  }
  const PlacedSprite* placed[2] = {&plan.shadow, &plan.ball};
  const Sprite slots[2] = {kShadow, kBall};
  for (int k = 0; k < 2; ++k) {
    const PlacedSprite& p = *placed[k];
    if (!p.entry) continue;
    const MARect d = DrawShapeSprite16(p.file, p.entry, s, clip, p.x, p.y, 0x10000, p.depthValue, k == 0);
    if (d.right > d.left) {
      sprites[slots[k]] = {d, 1, p.depthValue};
      AddDirtyRect(d);
    }
  }
}

bool StreakWanted(const StreakShot& shot, const BallState& ball) {
  if (shot.backEnd == 4 || shot.shotType >= 4 || !shot.meter || !(shot.power > 1.0f) || shot.curve != 0.0f)
    return false;
  return !ball.Flag(kBallFlagGrounded) && ball.Flag(kBallFlagMoving) && !ball.Flag(kBallFlagFirstContact) &&
         !ball.Flag(kBallFlagObjectHit);
}

void TBallAnimation::QueueStreak(const SpritePlan& plan) {
  if (!playing || !plan.ball.entry || !view) return;
  StreakShot shot;
  shot.backEnd = gRenderStart.backEndKind;
  shot.shotType = shotType;
  shot.meter = Svc().round->MeterSwing(&shot.power, &shot.curve);
  if (!StreakWanted(shot, ball)) return;
  const uint32_t back = longStreak ? kLongStreakBackMs : kStreakBackMs;
  float p[3];
  uint8_t event[kBallEventBytes];
  bool ended = false;
  if (!Svc().round->SampleShotReplay(replayElapsed > back ? replayElapsed - back : 0, p, event, &ended)) return;
  const BallStreak streak =
      BuildBallStreak(*view, ball.position, Vector3{p[0], p[1], p[2]}, BallPixelSize(*view, ball.position), longStreak);
  if (!streak.built) return;
  // Just behind the ball.
  const float depth = streak.s.Z + 0.01f;
  QueueSceneTriangle({{streak.p.x, streak.s.x, streak.a.x}, {streak.p.y, streak.s.y, streak.a.y},
                      {streak.tailColour, streak.headColour, streak.sideColour}, depth});
  QueueSceneTriangle({{streak.p.x, streak.b.x, streak.s.x}, {streak.p.y, streak.b.y, streak.s.y},
                      {streak.tailColour, streak.sideColour, streak.headColour}, depth});
}

void TBallAnimation::QueuePitchMark() {
  if (!pitchMarked || !view) return;
  ScreenPointF at;
  view->ProjectToScreenFloat(pitchMarkAt, &at);
  if (!(at.Z > 0.0f)) return;
  const float size = BallPixelSize(*view, pitchMarkAt) + 1.0f;
  const MARect r = ShadowSpriteRect(at.x, at.y, size, true);
  if (!Inside(r, ViewRect(*view))) return;
  // The ball textures' shadow, else the software shadow of the mark's size.
  const uint8_t* file = BallSpriteFile(3);
  const uint8_t* entry = file ? locateshapenum(file, 2) : nullptr;
  if (!entry) {
    file = BallSpriteFile(1);
    entry = file ? locateshapenum(file, BallSpriteNumber(size) - 1) : nullptr;
  }
  if (!entry) return;
  SceneSprite mark;
  mark.file = file, mark.entry = entry;
  mark.x = static_cast<float>(r.left), mark.y = static_cast<float>(r.top), mark.depth = at.Z;
  mark.width = static_cast<float>(r.right - r.left), mark.height = static_cast<float>(r.bottom - r.top);
  mark.tint = 0xFF000000u;
  QueueSceneSprite(mark);
}

void TBallAnimation::QueueSceneSprites() {
  if (hidden || !view) return;
  QueuePitchMark();
  const SpritePlan plan = ComputeBallScreenPlacement(*view, true);
  if (plan.marker) {
    const MARect& r = plan.markerRect;
    SceneSprite m;
    m.x = static_cast<float>(r.left), m.y = static_cast<float>(r.top), m.depth = plan.markerZ;
    m.width = static_cast<float>(r.right + 1 - r.left), m.height = static_cast<float>(r.bottom + 1 - r.top);
    m.colour = plan.markerColour;
    QueueSceneSprite(m);
    return;
  }
  QueueStreak(plan);
  for (const PlacedSprite* p : {&plan.shadow, &plan.ball}) {
    if (!p->entry) continue;
    SceneSprite sprite;
    sprite.file = p->file, sprite.entry = p->entry;
    sprite.x = static_cast<float>(p->x), sprite.y = static_cast<float>(p->y), sprite.depth = p->depth;
    if (p->rect.right > p->rect.left) {
      sprite.width = static_cast<float>(p->rect.right - p->rect.left);
      sprite.height = static_cast<float>(p->rect.bottom - p->rect.top);
      sprite.srcLeft = p->texels.left, sprite.srcTop = p->texels.top;
      sprite.srcRight = p->texels.right, sprite.srcBottom = p->texels.bottom;
      sprite.tint = p->tint;
    }
    QueueSceneSprite(sprite);
  }
}

bool FindLandingFrame(uint32_t elapsed, BallState* landing) {
  RoundInterfaceProvider* round = Svc().round;
  uint32_t first = 0, time = 0;
  float p[3];
  uint8_t event[kBallEventBytes];
  if (!round || !round->ShotReplayFrame(0, &first, p, event)) return false;
  for (int n = 0; round->ShotReplayFrame(n, &time, p, event) && time - first <= elapsed; ++n) {
    BallState frame;
    BallEventRecord e;
    std::copy(event, event + kBallEventBytes, e.bytes);
    BallSetEventRecord(&frame, e);
    if (!frame.Flag(kBallFlagFirstContact)) continue;
    frame.position = Vector3{p[0], p[1], p[2]};
    *landing = frame;
    return true;
  }
  return false;
}

int SplashRingSize(uint32_t age) {
  const uint32_t size = 52 + 4 * (age / 33);
  return size >= 256 ? 0 : static_cast<int>(size);
}

void BuildSplashRing(const TGolfView& view, const Vector3& at, int size, std::vector<SceneTriangle>* out) {
  if (size <= 0 || size >= 256) return;
  // Up to three yards across as it grows out, fading as it goes; its band a fifth of its radius (a quarter yard
  // at least).
  const float radius = 3.0f * static_cast<float>(size) / 256.0f;
  const float band = std::max(0.25f, radius * 0.2f);
  const uint32_t alpha = static_cast<uint32_t>(0x90 * (256 - size) / 204);
  const uint32_t ring = (std::min<uint32_t>(alpha, 0xFF) << 24) | 0xFFFFFFu, clear = 0x00FFFFFFu;
  constexpr int kPieces = 32;
  constexpr float kTurn = 6.2831853f;
  for (int i = 0; i < kPieces; ++i) {
    const float a0 = kTurn * static_cast<float>(i) / kPieces, a1 = kTurn * static_cast<float>(i + 1) / kPieces;
    const float mid = (a0 + a1) * 0.5f;
    const Vector3 centre{at.x + std::cos(mid) * radius, at.y + std::sin(mid) * radius, at.z};
    if (!IsWaterSurface(static_cast<uint8_t>(GetTerrainSurface(centre.x, centre.y) & 0xF0))) continue;
    ScreenPointF p[4];
    const Vector3 corners[4] = {
        {at.x + std::cos(a0) * (radius - band), at.y + std::sin(a0) * (radius - band), at.z},
        {at.x + std::cos(a1) * (radius - band), at.y + std::sin(a1) * (radius - band), at.z},
        {at.x + std::cos(a1) * radius, at.y + std::sin(a1) * radius, at.z},
        {at.x + std::cos(a0) * radius, at.y + std::sin(a0) * radius, at.z}};
    bool front = true;
    for (int k = 0; k < 4; ++k) {
      view.ProjectToScreenFloat(corners[k], &p[k]);
      front = front && p[k].Z > 0.0f;
    }
    if (!front) continue;
    ScreenPointF c;
    view.ProjectToScreenFloat(centre, &c);
    // Bright on its outer edge, clear on its inner one; just above the water.
    const float depth = c.Z - 0.01f;
    out->push_back({{p[0].x, p[1].x, p[2].x}, {p[0].y, p[1].y, p[2].y}, {clear, clear, ring}, depth});
    out->push_back({{p[0].x, p[2].x, p[3].x}, {p[0].y, p[2].y, p[3].y}, {clear, ring, ring}, depth});
  }
}

SplashRing& CurrentSplashRing() {
  static SplashRing ring;
  return ring;
}

void StartSplashRing(const Vector3& at, uint32_t now) {
  // 0 is "no ring".
  CurrentSplashRing() = SplashRing{at, std::max<uint32_t>(now, 1)};
}

void QueueSplashRing(const TGolfView& view, uint32_t now) {
  SplashRing& ring = CurrentSplashRing();
  if (!ring.tick) return;
  const int size = SplashRingSize(now - ring.tick);
  if (size == 0) {
    ring.tick = 0;
    return;
  }
  if (!Water().ripplesEnabled) return;
  std::vector<SceneTriangle> pieces;
  BuildSplashRing(view, ring.at, size, &pieces);
  for (const SceneTriangle& t : pieces) QueueSceneTriangle(t);
}

void QueueSplashRing(const TGolfView& view) { QueueSplashRing(view, timeGetTime()); }

void TBallAnimation::PassToOverhead() {
  TGame* g = CurrentGame();
  if (!g || golfer != g->state.currentPlayer || !g->IsOverheadShown()) return;
  Overhead().ProjectGolfer(golfer, ball.position);
  Overhead().Draw(g, 1);
}

bool TBallAnimation::SampledPosition(uint32_t now, Vector3* out) const {
  if (!playing || replayStart == 0 || !Svc().round) return false;
  float p[3];
  uint8_t event[kBallEventBytes];
  bool ended = false;
  if (!Svc().round->SampleShotReplay(AnimationList().skipRequest ? 0xFFFFFFFFu : now - replayStart, p, event, &ended))
    return false;
  *out = Vector3{p[0], p[1], p[2]};
  return true;
}

int TBallAnimation::Update(int* finished, uint32_t now) {
  *finished = 0;
  if (hidden) return 0;
  EraseSprites();
  if (playing) {
    if (replayStart == 0) replayStart = now;
    ReplaySample sample;
    bool ended = false;
    const uint32_t elapsed = now - replayStart;
    replayElapsed = elapsed;
    float p[3];
    const auto sampled = [&] {
      if (!Svc().round->SampleShotReplay(AnimationList().skipRequest ? 0xFFFFFFFFu : elapsed, p, sample.event, &ended))
        return false;
      ball.position = Vector3{p[0], p[1], p[2]};
      BallEventRecord e;
      std::copy(sample.event, sample.event + kBallEventBytes, e.bytes);
      BallSetEventRecord(&ball, e);
      return true;
    };
    if (!sampled()) ended = true;
    // A strike on the range's cart cuts the recording: the ball is drawn where it struck.
    else if (BallStrikesCart(*this) && !sampled()) ended = true;
    if (!AnimationList().skipRequest) PlayPassedFrameSounds(elapsed);
    const bool grounded = ball.Flag(kBallFlagGrounded) != 0;
    if (grounded && !wasGrounded && !groundStarted) {
      groundStarted = 1;
      const uint8_t lie = ball.lie & 0x0F;
      if (IsWaterSurface(static_cast<uint8_t>(lie << 4)) || ball.Flag(kBallFlagWater)) {
        if (StartGroundMovieAt) StartGroundMovieAt(2, ball.position);
        // The splash rings out over the water where the ball went in: the software picture's water animation rings
        // it, a hardware picture draws the ring with the hole.
        ScreenPointF at;
        if (view) view->ProjectToScreenFloat(ball.position, &at);
        if (view && at.Z > 0.0f) StartRipple(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
        splashStart = now;
        StartSplashRing(ball.position, timeGetTime());
      } else if (StartGroundMovieAt && lie == kLieSand) StartGroundMovieAt(1, ball.position);
    }
    // The landing is judged once, on the frame in which the recording first has the ball meet the ground (a pass
    // may have sampled past it): a ball that lands short and runs or bounces on onto the green leaves no mark.
    BallState landing = ball;
    bool lands = false;
    if (!landingSeen && ball.Flag(kBallFlagFirstContact)) {
      landingSeen = 1;
      lands = true;
      if (!FindLandingFrame(elapsed, &landing)) landing = ball;
    }
    if (lands && landing.Flag(kBallFlagGrounded) && !pitchMarked && !putter && OnPuttingSurface(landing.lie) && view) {
      // The pitch mark stays on the green: drawn into the picture and into the background it is restored from.
      pitchMarked = 1;
      pitchMarkAt = landing.position;
      CollisionListAdd(pitchMarkAt.x, pitchMarkAt.y, pitchMarkAt.z, 1);
      ScreenPointF at;
      view->ProjectToScreenFloat(pitchMarkAt, &at);
      const float size = BallPixelSize(*view, pitchMarkAt) + 1.0f;
      // In scene mode the hole is drawn afresh each frame: the mark goes with it (QueuePitchMark).
      if (at.Z > 0.0f && !sceneMode) {
        const MARect r = ShadowSpriteRect(at.x, at.y, size, false);
        AnimationSurfaces s = AnimSurfaces();
        for (int pass = 0; pass < 2; ++pass) {
          const Image16& img = pass == 0 ? s.screen : s.background;
          if (!img.pixels) continue;
          for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, img.height); ++y) {
            // Rounded: the first and last rows are a pixel shorter at each end.
            const int32_t edge = (y == r.top || y == r.bottom - 1) ? 1 : 0;
            for (int32_t x = std::max(r.left + edge, 0); x < std::min(r.right - edge, img.width); ++x)
              img.pixels[static_cast<size_t>(y) * img.pitch + x] = 0;
          }
        }
        AddDirtyRect(r);
      }
    }
    wasGrounded = grounded;
    PassToOverhead();
    if (ended) {
      landed = 1;
      OnRemove();
    }
  }
  else if (sceneMode) PassToOverhead();
  // In scene mode the ball is a picture of the scene (QueueSceneSprites), drawn with it.
  if (view && !sceneMode) DrawSprites(*view);
  lastFrameTime = now;
  lastNow = now;
  *finished = IsFinished();
  return 0;
}
