#include "scene/ballcart.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "course/preferences.h"
#include "course/terrain.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "golf/player.h"
#include "mmsystem.h"
#include "scene/ballanim.h"
#include "scene/golfdraw.h"
#include "scene/random.h"

namespace {

enum CartSound { kCart1, kCart2, kCart3, kCartHit, kCartExplode };
const char* const kCartSounds[] = {"cart1", "cart2", "cart3", "carthit", "cartexpl"};
constexpr int kCartVolume = 127;
constexpr uint8_t kSoundEffectsBit = 0x01;

// The cart as a shot's animations began.
struct CartState {
  bool valid = false;
  Vector3 world{}, velocity{};
  TShapeMovie* source = nullptr;
  int32_t frameCounter = 1, frameCount = 0, stepInterval = 0;
  int hits = 0, running = 0;
  bool hitBefore = false;
  uint32_t lastHit = 0;
  int replayFrames = 0;  // the shot's recording, whole: a strike cuts it
};

struct CartModule {
  bool loaded = false;
  TShapeMovie right, left;
  std::unique_ptr<TBallCartAnimation> cart;
  CartBallSource source;
  int hits = 0;
  bool hitBefore = false;
  uint32_t lastHit = 0;
  int running = 0;
  int sweptFrame = -1;  // the last recorded frame of the shot that was tested against the cart
  CartState saved;
};
CartModule gCart;

// Its steps and frames are timed afresh from its next update.
void TimeCartAfresh(TBallCartAnimation& c) {
  c.lastStepTime = 0;
  c.lastFrameTime = 0;
}

}  // namespace

void SaveBallCartState() {
  if (!gCart.cart) return;
  const TBallCartAnimation& c = *gCart.cart;
  gCart.saved = CartState{true,          c.world,    c.velocity,    c.frameSource,   c.frameCounter, c.frameCount,
                          c.stepInterval, gCart.hits, gCart.running, gCart.hitBefore, gCart.lastHit,
                          Svc().round ? Svc().round->ShotReplayFrameCount() : 0};
}

bool RestoreBallCartState() {
  if (!gCart.cart || !gCart.saved.valid) return false;
  TBallCartAnimation& c = *gCart.cart;
  const bool wasRunning = gCart.running != 0;
  const CartState& s = gCart.saved;
  c.world = s.world;
  c.velocity = s.velocity;
  c.frameSource = s.source;
  c.frameCounter = s.frameCounter;
  c.frameCount = s.frameCount;
  c.stepInterval = s.stepInterval;
  TimeCartAfresh(c);
  gCart.hits = s.hits;
  gCart.running = s.running;
  gCart.hitBefore = s.hitBefore;
  gCart.lastHit = s.lastHit;
  if (Svc().round) Svc().round->SetShotReplayFrameCount(s.replayFrames);
  // A cart that has blown up before comes back whole, one hit short of going up again.
  if (wasRunning) {
    if (c.Exploding()) {
      c.frameCounter = c.frameCount;
      c.EndExplosion();
    }
    gCart.hits = 2;
    gCart.running = 1;
  }
  return true;
}

namespace {

// Whether a ball at `ball` lies within the reach of a cart standing at `cart`.
bool InCartReach(const Vector3& ball, const Vector3& cart) {
  return ball.z - cart.z <= 2.0f && std::fabs(ball.x - cart.x) <= 2.0f && std::fabs(ball.y - cart.y) <= 2.2f;
}

// Whether the ball in play reaches a cart standing at `cart`, and the recorded frame it does so on (-1: the ball as
// drawn). A flying ball is tested at every recorded frame its play-back has passed since the last test: a busy
// machine updates the cart seldom, and the ball would fly through it between two updates.
bool BallReachesCart(const TBallAnimation& b, const Vector3& cart, int* frame) {
  *frame = -1;
  RoundInterfaceProvider* round = Svc().round;
  uint32_t first = 0, time = 0;
  float p[3];
  uint8_t event[kBallEventBytes];
  if (!b.playing || !round || !round->ShotReplayFrame(0, &first, p, event))
    return !b.ball.Flag(kBallFlagOutOfBounds) && InCartReach(b.ball.position, cart);
  for (int n = gCart.sweptFrame + 1; round->ShotReplayFrame(n, &time, p, event) && time - first <= b.replayElapsed;
       ++n) {
    gCart.sweptFrame = n;
    // The event bytes are the lie and the flags in order: byte n is flag n.
    if (!event[kBallFlagOutOfBounds] && InCartReach(Vector3{p[0], p[1], p[2]}, cart)) {
      *frame = n;
      return true;
    }
  }
  return false;
}

void PlayCartSound(CartSound s) {
  if ((SoundSettings() & kSoundEffectsBit) && Svc().sound) Svc().sound->PlayEffect(kCartSounds[s], kCartVolume);
}

// Grid column and row of the cell under a world point (rounded to the nearest cell).
void CellUnder(const Vector3& p, int64_t* u, int64_t* v) {
  const TerrainGrid& g = CurrentTerrain();
  *u = std::llround(static_cast<double>(g.originX) - p.x);
  *v = std::llround(static_cast<double>(p.y) + g.originY);
}

}  // namespace

// ---- travelling movies ----------------------------------------------------------------------------------------

void TMovingMovieAnimation::StartMove(const Vector3& at, int32_t rate, const Vector3& v, int follow) {
  behindEye = 0;
  tracking = 1;
  start = at;
  stepRate = rate;
  stepInterval = rate > 0 ? FrameTimeForRate(rate) : 0;
  velocity = startVelocity = v;
  followTerrain = follow;
  lastStepTime = 0;
  if (Place(frameSource, userWord, view, at.x, at.y, at.z) == 0) frameCount = std::min(frameCount, loopLength);
}

int TMovingMovieAnimation::IsOnTerrain() {
  const TerrainGrid& g = CurrentTerrain();
  int64_t u, v;
  CellUnder(world, &u, &v);
  return u >= 0 && v >= 0 && u < g.width && v < g.depth;
}

void TMovingMovieAnimation::StopMove(int* finished) {
  if (finished) *finished = 1;
  stepInterval = 0;
}

void TMovingMovieAnimation::WrapLoop(uint32_t now) {
  if (frameCounter < frameCount || frameCount != loopLength) return;
  frameCounter = 1;
  // The first frame shows its full time too.
  if (now != 0) lastFrameTime = now;
}

int TMovingMovieAnimation::IsFrameDue(uint32_t now) {
  if (!IsOnTerrain()) return 0;
  if (stepInterval != 0) {
    if (lastStepTime == 0) return 1;
    const uint32_t elapsed = static_cast<uint32_t>(std::abs(static_cast<int32_t>(now - lastStepTime)));
    if (elapsed >= static_cast<uint32_t>(stepInterval >> 16)) return 1;
  }
  return TMovieAnimation::IsFrameDue(now);
}

int TMovingMovieAnimation::IsFinished() {
  // Within the driving loop it loops; beyond it (the movie's own frames) it plays out.
  if (frameCount == loopLength) return 0;
  return TMovieAnimation::IsFinished();
}

int TMovingMovieAnimation::Update(int* finished, uint32_t now) {
  *finished = 0;
  if (!IsOnTerrain() || stepInterval == 0) {
    StopMove(finished);
    return 0;
  }
  const uint32_t interval = std::max<uint32_t>(1, static_cast<uint32_t>(stepInterval >> 16));
  const uint32_t elapsed = lastStepTime == 0 ? interval
                                             : static_cast<uint32_t>(std::abs(static_cast<int32_t>(now - lastStepTime)));
  const uint32_t steps = elapsed / interval;
  WrapLoop(now);
  if (steps == 0) return TMovieAnimation::Update(finished, now);
  const float n = static_cast<float>(steps);
  world = Vector3{world.x + n * velocity.x, world.y + n * velocity.y, world.z + n * velocity.z};
  if (IsOnTerrain()) {
    const float ground = GetTerrainHeight(world.x, world.y);
    world.z = followTerrain ? ground + 0.1f : std::min(world.z, ground);
  }
  lastStepTime = now - (elapsed - steps * interval);
  tracking = 1;
  return TMovieAnimation::Update(finished, now);
}

void TMovingMovieAnimation::Reset() {
  world = start;
  velocity = startVelocity;
  lastStepTime = 0;
  lastFrameTime = 0;
  TMovieAnimation::Reset();
  held = 0;
  frameCounter = loopLength;
  drawn = 0;
  const int32_t sw = Facts().screenWidth, sh = Facts().screenHeight;
  clip = !view || view->viewWidth == sw ? MARect{0, 0, sw, sh}
                                        : MARect{view->viewLeft, view->viewTop, view->viewLeft + sw * 40 / 100,
                                                 view->viewTop + sh * 40 / 100};
  Refresh(0);
  tracking = 1;
  UpdateScreenPlacement();
}

// ---- the cart -------------------------------------------------------------------------------------------------

int TBallCartAnimation::IsOnRange() {
  const TerrainGrid& g = CurrentTerrain();
  if (g.width < 2 || g.depth < 2) return 0;
  int64_t u, v;
  CellUnder(world, &u, &v);
  const int64_t middle = g.depth / 2;
  return u >= 70 && u <= static_cast<int64_t>(g.width) - 70 && std::llabs(v - middle) <= 30;
}

void TBallCartAnimation::PickRoute(Vector3* from, Vector3* v) {
  const TerrainGrid& g = CurrentTerrain();
  RandomNextByte();
  const bool plus = (RandomNextByte() & 1) == 0;
  const float half = static_cast<float>(g.width) / 2.0f;
  *v = Vector3{plus ? kSpeed : -kSpeed, 0.0f, 0.0f};
  // On the middle line of the range, 71 in from the side it leaves.
  from->x = plus ? 71.0f - half : half - 71.0f;
  from->y = static_cast<float>(g.depth / 2) - g.originY;
  from->z = GetTerrainHeight(from->x, from->y) + 0.1f;
}

TShapeMovie* TBallCartAnimation::ChooseShapeFile() {
  const uint32_t heading = view ? static_cast<uint32_t>(view->heading) & 0xFFFF : 0;
  const bool back = heading >= 0x4001 && heading <= 0xBFFF;
  const bool plus = velocity.x > 0.0f || (velocity.x == 0.0f && startVelocity.x > 0.0f);
  return plus != back ? &gCart.left : &gCart.right;
}

void TBallCartAnimation::TurnToView() {
  if (frameCounter != loopLength || Exploding()) return;
  TShapeMovie* facing = ChooseShapeFile();
  if (facing == frameSource) return;
  frameSource = facing;
  frameCounter = 1;
}

void TBallCartAnimation::NewRoute() {
  Vector3 from, v;
  PickRoute(&from, &v);
  velocity = startVelocity = v;
  frameSource = ChooseShapeFile();
  StartMove(from, kStepRate, v, 1);
}

void TBallCartAnimation::StartMove(const Vector3& at, int32_t rate, const Vector3& v, int follow) {
  TMovingMovieAnimation::StartMove(at, rate, v, follow);
  SetFrameDuration(rate);
}

int TBallCartAnimation::IsFrameDue(uint32_t now) {
  // A cart that drove off the range turns round at once.
  if (!Exploding() && (stepInterval == 0 || !IsOnRange())) return 1;
  return TMovingMovieAnimation::IsFrameDue(now);
}

void TBallCartAnimation::UpdateScreenPlacement() {
  if (!view) {
    TMovieAnimation::UpdateScreenPlacement();
    return;
  }
  // The pictures hang from a point 2.0 above where the cart stands, drawn 32 pixels to the world unit.
  PlaceByPointAbove(2.0f);
  if (!behindEye) scale = WorldUnitScale(*view, world);
  TurnToView();
}

bool TBallCartAnimation::TestBallHit(uint32_t now) {
  const TBallAnimation* b = gCart.source.ball;
  int frame = -1;
  if (!b || !BallReachesCart(*b, world, &frame)) return false;
  if (gCart.hitBefore && now - gCart.lastHit < kHitQuiet) return false;
  gCart.hitBefore = true;
  gCart.lastHit = now;
  PlayCartSound(kCartHit);
  gCart.hits = std::min(gCart.hits + 1, 3);
  if (gCart.hits == 1) PlayCartSound(kCart1);
  if (gCart.hits == 2) PlayCartSound(kCart2);
  if (gCart.hits == 3) {
    velocity = Vector3{};
    // The explosion's frames follow the driving loop in the movie.
    if (frameSource) frameCount = frameSource->frameCount;
    frameCounter = std::min(loopLength + 1, frameCount);
    lastFrameTime = 0;
    PlayCartSound(kCartExplode);
    WriteLogLine("Ball cart: hit three times, it blows up");
  }
  // The cart stops the ball: its flight as recorded ends where it struck.
  if (Svc().round) {
    if (frame >= 0) Svc().round->SetShotReplayFrameCount(frame + 1);
    else Svc().round->MarkShotReplay();
  }
  if (gCart.source.golfer) gCart.source.golfer->hitCart = 1;
  return true;
}

void TBallCartAnimation::EndExplosion() {
  if (!Exploding() || frameCounter < frameCount) return;
  frameCount = loopLength;
  frameCounter = 1;
  if (gCart.source.golfer) gCart.source.golfer->hitCart = 0;
  NewRoute();
}

int TBallCartAnimation::Update(int* finished, uint32_t now) {
  *finished = 0;
  if (AnimationsPaused()) return 0;
  if (gCart.hits == 3 && frameCounter > frameCount - 6) {
    PlayCartSound(kCart3);
    gCart.hits = 0;
    gCart.running = 1;
  }
  TestBallHit(timeGetTime());
  EndExplosion();
  const int result = TMovingMovieAnimation::Update(finished, now);
  if (stepInterval == 0 && !Exploding()) NewRoute();
  *finished = 0;
  return result;
}

void TBallCartAnimation::Reset() {
  if (Exploding()) {
    frameCounter = frameCount;
    EndExplosion();
  }
  // It drives on from where it is.
  start = world;
  startVelocity = velocity;
  TMovingMovieAnimation::Reset();
}

// ---- the module's operations ----------------------------------------------------------------------------------

bool LoadBallCart(const char* dataFolder) {
  FreeBallCart();
  PathRecord folder{};
  // The data folder is the installation's DATA folder: the range lies below it as it lies below the disc's root.
  const char* const rangeFolder = R"(DATA\COURSES\RANGE)";
  PathSetDirectory(&folder, dataFolder && *dataFolder ? dataFolder : "\\DATA");
  PathAppend(&folder, rangeFolder + 5);
  // An installation without the range's movies plays them from the game disc.
  PathRecord disc{};
  if (!FileExists(&folder, "rbalcart.fsh") && Facts().gameDiscFolder && Facts().gameDiscFolder(&disc) &&
      PathAppend(&disc, rangeFolder) == 0)
    folder = disc;
  const bool right = gCart.right.Open(&folder, nullptr, "rbalcart.fsh") == 0;
  const bool left = right && gCart.left.Open(&folder, nullptr, "lbalcart.fsh") == 0;
  if (!left) {
    gCart.right.Close();
    gCart.left.Close();
    WriteLogLine(right ? "Ball cart: \"lbalcart.fsh\" is missing; the range has no cart"
                       : "Ball cart: \"rbalcart.fsh\" is missing; the range has no cart");
    return false;
  }
  gCart.loaded = true;
  gCart.hits = 0;
  gCart.hitBefore = false;
  gCart.running = 0;
  return true;
}

void ClearAnimationsRestartCart() {
  RemoveFinishedAnimations(false);
  if (!gCart.cart) return;
  gCart.cart->Reset();
  AddAnimation(2, gCart.cart.get(), 0, 0, 0);
}

void ForgetBallCartBall(const TBallAnimation* ball) {
  if (gCart.source.ball == ball) gCart.source = CartBallSource{};
}

void FreeBallCartCopy() {
  if (!gCart.cart) return;
  auto& inset = InsetFigures();
  inset.erase(std::remove(inset.begin(), inset.end(), gCart.cart.get()), inset.end());
}

void FreeBallCart() {
  if (gCart.cart) {
    RemoveAnimation(gCart.cart.get());
    FreeBallCartCopy();
    gCart.cart.reset();
  }
  gCart.right.Close();
  gCart.left.Close();
  gCart.loaded = false;
  gCart.source = CartBallSource{};
  gCart.saved = CartState{};
}

void PlaceBallCart(TGolfView* view, bool copy) {
  if (!gCart.loaded) return;
  if (copy) {
    if (!gCart.cart) return;
    auto& inset = InsetFigures();
    if (std::find(inset.begin(), inset.end(), gCart.cart.get()) == inset.end()) inset.push_back(gCart.cart.get());
    return;
  }
  if (!gCart.cart) {
    gCart.cart = std::make_unique<TBallCartAnimation>();
    gCart.cart->ownsSource = 0;
    gCart.cart->looping = 1;  // never keeps a shot's playback waiting
  }
  gCart.cart->view = view;
  gCart.cart->NewRoute();
}

void StartBallCart(TGolfView* view, const CartBallSource& source, bool replay) {
  if (!gCart.cart) return;
  gCart.source = source;
  TBallCartAnimation& c = *gCart.cart;
  gCart.sweptFrame = -1;
  if (!replay || !RestoreBallCartState()) SaveBallCartState();
  if (c.view != view) c.ChangeView(c.view, view);
  c.Reset();
  AddAnimation(2, &c, 0, 0, 0);
  auto& inset = InsetFigures();
  if (std::find(inset.begin(), inset.end(), &c) == inset.end()) inset.push_back(&c);
}

void EndBallCartShot() {
  if (gCart.cart) TimeCartAfresh(*gCart.cart);
}

void ShowBallCartNow(TGolfView* view) {
  if (!gCart.cart) return;
  TBallCartAnimation& c = *gCart.cart;
  if (c.view != view) c.ChangeView(c.view, view);
  c.hidden = 0;
  // The picture under it was just drawn afresh, perhaps from another place: its last image went with the old
  // picture, and erasing it from the clean copy (still the old picture) would paste a piece of that back.
  c.drawn = 0;
  int finished = 0;
  c.Update(&finished, timeGetTime());
}

bool BallStrikesCart(const TBallAnimation& ball) {
  if (!gCart.cart || gCart.source.ball != &ball || AnimationsPaused()) return false;
  return gCart.cart->TestBallHit(timeGetTime());
}

int BallCartExists() { return gCart.cart ? 1 : 0; }
int BallCartActive() { return gCart.cart && gCart.running ? 1 : 0; }
void StopBallCart() { gCart.running = 0; }
TBallCartAnimation* BallCart() { return gCart.cart.get(); }
int BallCartHits() { return gCart.hits; }
bool BallCartLastHit(uint32_t* at) {
  *at = gCart.lastHit;
  return gCart.hitBefore;
}
