// A golfer's ball as the player sees it: during a shot it replays the recording frame by frame (position and
// event bytes), starts the splash or sand spray at the first ground contact, leaves a pitch mark on the green,
// and draws the ball and its shadow as small sprites sized by their distance, depth-tested against the scene;
// on the green or the fringe it is a flat marker in the golfer's colour.
#pragma once

#include <cstdint>

#include "golf/ballstate.h"
#include "scene/animlist.h"
#include "scene/balltexels.h"
#include "scene/scenesprite.h"

#include <vector>

// A lie byte on the green or the fringe.
bool OnPuttingSurface(uint8_t lie);

// The ball's diameter in pixels at a screen depth: the screen height of one world unit there x the ball's
// diameter, at most 16. The sprite image number is trunc(size + 0.5) within 1..16.
float BallPixelSize(const TGolfView& view, const Vector3& point);
int BallSpriteNumber(float size);

const BallTexelRow& BallTexels(float size, bool inRough);

// Sprite rectangles for a ball at (x, y) of pixel size s.
MARect BallSpriteRect(float x, float y, float s);
// The hardware ball's rectangle for a ball at (x, y) of pixel size s, placed by its texel row, and that row's
// texels in the ball texture (right and bottom one past the last).
MARect HardwareBallRect(float x, float y, float s, bool inRough, MARect* texels);
MARect ShadowSpriteRect(float x, float y, float s, bool sceneMode);
// The flat marker of a ball on the green, clipped to `bounds` (wholly outside: all -1; an edge beyond the bound
// moves onto it, right and bottom onto the bound - 1).
MARect MarkerRect(float x, float y, float s, const MARect& bounds);
// The golfer's colour for its ball's marker (golfers 0..3, the later ones as 3): ARGB, and in 5-6-5.
uint32_t MarkerColourArgb(int golfer);
uint16_t MarkerColour(int golfer);

// The comet tail of a ball in flight on the hardware path: triangles P, S, A and P, B, S from where the ball was a
// moment before (P) to the ball (S), A and B beside S at half the ball's size (at least a pixel). None when the
// ball has not moved or lies behind the eye; an earlier point behind the eye is cut at the eye's plane.
struct BallStreak {
  bool built = false;
  ScreenPointF p, s, a, b;
  uint32_t tailColour = 0, headColour = 0, sideColour = 0;  // ARGB
};
BallStreak BuildBallStreak(const TGolfView& view, const Vector3& ball, const Vector3& earlier, float size,
                           bool longTail);
// How far back the tail reaches: 70 ms, or 100 ms for the long tail.
constexpr uint32_t kStreakBackMs = 70, kLongStreakBackMs = 100;

// The shot behind a streak: only a shot of type below 4 swung past full power without curve, on a render back end
// other than kind 4 (which draws no blended, untextured triangles), and only while the ball flies clear, before it
// first meets the ground or strikes an object.
struct StreakShot {
  int backEnd = 0;
  uint32_t shotType = 0;
  bool meter = false;  // the meter's swing is known
  float power = 0.0f, curve = 0.0f;
};
bool StreakWanted(const StreakShot& shot, const BallState& ball);

// The recorded shot as the ball replays it (the in-round interface's replay buffer behind the service seam).
struct ReplaySample {
  Vector3 position{};
  uint8_t event[kBallEventBytes] = {};
};

// What a shot's replay has already sounded: cleared at the shot's start.
struct BallSoundLatches {
  uint8_t grounded = 1;    // on the ground at the last frame: a bounce sounds when this turns set
  uint8_t holed = 0;       // the cup's sound, or the run over its lip, was played
  uint8_t lastObject = 0;  // the object code last sounded
  uint8_t carry = 0;       // the carry sound: 1 due (set by whoever starts the shot), 2 played
};
constexpr int kBallSoundsMax = 4;
// The bank samples a replay frame's ball sounds: the carry sound once when due, the bounce by the surface under the
// ball (the loaded course's own water splashes too), the cup (one of three by `random`) or the run over its lip, an
// object struck. Updates the latches; returns how many were written.
int BallEventSounds(BallSoundLatches& latches, const BallState& ball, uint32_t random,
                    const char* out[kBallSoundsMax]);
// A shot played from out of bounds (or the course's own out-of-bounds codes) sounds its carry when it ends farther
// from the eye than a quarter of the way from the eye to the shot's reference point.
bool CarrySoundDue(bool lieFlag, const Vector3& eye, const Vector3& finalBall, const Vector3& reference);
// How a ball's sound is heard from a view: volume 0-127 by its distance from the eye, pan 0-127 by where it lies
// across the picture. Sounds at or below the quietest volume are not played, but for the first bounce.
struct BallSoundPlace {
  int volume = 127, pan = 64;
};
BallSoundPlace PlaceBallSound(const TGolfView& view, const Vector3& ball);
constexpr int kBallSoundQuietest = 8;

class TBallAnimation : public TGolfAnimation {
 public:
  enum Sprite { kBall = 0, kMarker = 1, kShadow = 2, kFourth = 3 };
  struct SpriteRecord {
    MARect rect{-1, -1, -1, -1};
    int saved = 0;
    uint16_t depthValue = 0;
  };

  // Every golfer's ball that is in play and not out takes the view, then this one; the second view becomes the
  // round's present inset view, the blimp's ball movies are placed in the view and the ball's pictures looked up.
  void SetView(TGolfView* v) override;
  // The second view in which the ball is drawn (an inset's); the ball's pictures are looked up for it.
  void SetPipView(TGolfView* v);
  void SetHidden(int flag) override { hidden = flag; }
  // Whether the ball has a picture now: not hidden and not in the hole.
  bool IsDrawable() const { return !hidden && !ball.Flag(kBallFlagHoled); }
  // The ball lies at rest in the rough, which hides its shadow.
  bool LiesInRough() const;
  int IsFrameDue(uint32_t /*now*/) override { return playing && !(held && !drawWhileHeld); }
  int IsFinished() override { return !playing; }
  void OnRemove() override;
  int Update(int* finished, uint32_t now) override;
  // The Erase slot: the sprites' saved backgrounds put back.
  int Erase() override { return EraseSprites(); }
  int EraseSprites();

  // Where a pass at `now` draws the flying ball: the recording sampled as Update samples it. False before the
  // first pass of the replay (the ball still at its rest position) or without a recording.
  bool SampledPosition(uint32_t now, Vector3* out) const;
  // Starts replaying the recorded shot at `now` from a ball at rest at `from`.
  void StartShot(uint32_t now, const Vector3& from);
  void ResetBall();
  // The drawing step: the ball and its shadow (or the marker on the green) at the ball state in view `v`, into
  // `target` (the animation surfaces' screen when null), depth-tested, each sprite's rectangle kept for Erase.
  void DrawSprites(TGolfView& v, const Image16* target = nullptr);
  // Ball and shadow into a further buffer (the screen when null), in the ball's own view; nothing without one.
  void DrawBallAndShadow(const Image16* target = nullptr) {
    if (view) DrawSprites(*view, target);
  }
  // Turned on, the ball's pictures are looked up again unless both hardware images are still at hand.
  void SetSceneMode(int flag) override;
  void QueueSceneSprites() override;

  // Where the ball's pictures go in a view: a shape entry's hot spot, its camera depth and depth value.
  struct PlacedSprite {
    const uint8_t* file = nullptr;
    const uint8_t* entry = nullptr;
    int32_t x = 0, y = 0;
    float depth = 0.0f;
    uint16_t depthValue = 0;
    // Set on the hardware path: the screen rectangle the texture's texels are laid over, tinted.
    MARect rect{0, 0, 0, 0}, texels{0, 0, 0, 0};
    uint32_t tint = 0xFFFFFFFFu;
  };
  struct SpritePlan {
    bool marker = false;  // on the green: a flat marker for ball and shadow (both still placed)
    MARect markerRect{-1, -1, -1, -1};
    uint16_t markerColour = 0, markerDepth = 0;
    float markerZ = 0.0f;
    PlacedSprite shadow, ball;
  };
  // `hardware`: ball and shadow from the ball texture file ("hwballs.fsh") when it is there.
  SpritePlan ComputeBallScreenPlacement(TGolfView& v, bool hardware = false) const;
  // The streak's two triangles for the hardware frame, while the ball flies.
  void QueueStreak(const SpritePlan& plan);
  // In scene mode the pitch mark is drawn with the hole each frame: the shadow's picture in black over the mark's
  // rectangle, clear where the picture is.
  void QueuePitchMark();
  // A replay frame's event sounds through the sound provider, while game sounds are on, placed by the frame's ball.
  void PlayBallEventSounds(const BallState& frame);
  // The sounds of every recorded frame from the last one sounded up to `elapsed` into the replay.
  void PlayPassedFrameSounds(uint32_t elapsed);
  // The current golfer's ball to the overhead view, when it is shown: its place and the flight's track.
  void PassToOverhead();

  TGolfView* pipView = nullptr;  // the second view the ball is drawn in
  int golfer = 0;           // the golfer's slot, for the marker colour
  int longStreak = 0;       // the golfer is on a charge: the longer tail
  uint32_t shotType = 0;    // the golfer's shot type for this shot
  int putter = 0;           // the shot is a putt: no pitch mark
  // Where the simulation said the ball stops; with the check on, a ball that ends elsewhere is reported in the
  // debug output as the shot ends.
  int finalCheck = 0;
  Vector3 finalPosition{};
  BallState ball{};         // where the ball is drawn
  int playing = 0;
  uint32_t replayStart = 0, replayElapsed = 0;
  int landed = 0, pitchMarked = 0, groundStarted = 0, wasGrounded = 1;
  // The pass in which the recording first shows the ball on the ground has been seen: the landing was judged.
  int landingSeen = 0;
  // The ball splashed into water this shot: its time on the list's clock, 0 when not.
  uint32_t splashStart = 0;
  uint32_t lastNow = 0;
  Vector3 pitchMarkAt{};  // where the pitch mark was made
  SpriteRecord sprites[4];
  BallSoundLatches soundLatches;
  int soundFrame = -1;  // the last recorded frame sounded
};

// The frame of the recording in which the ball first meets the ground (its landing), from the frames the ball
// passed up to `elapsed`; false when the frames cannot be listed or none has landed yet.
bool FindLandingFrame(uint32_t elapsed, BallState* landing);

// The splash ring drawn with a hardware picture: it grows as the software ripple does, a step every 33 ms from
// size 52 by 4, and is gone at 256. The size at `age` ms, 0 when over.
int SplashRingSize(uint32_t age);
// The ring's pieces at `size` round `at` in `view`: translucent quads (two triangles each) on the water plane at the
// splash's height, only where the ground under them is water and they stand in front of the eye.
void BuildSplashRing(const TGolfView& view, const Vector3& at, int size, std::vector<SceneTriangle>* out);
// The last splash's ring (the software picture's water animation rings it out itself): where, and its start on the
// system's clock (0: none). A hardware picture of `view` at `now` takes its pieces until it has grown out.
struct SplashRing {
  Vector3 at{};
  uint32_t tick = 0;
};
SplashRing& CurrentSplashRing();
void StartSplashRing(const Vector3& at, uint32_t now);
void QueueSplashRing(const TGolfView& view, uint32_t now);
void QueueSplashRing(const TGolfView& view);

// The ground movie at the ball's first contact in water or sand, and the pitch mark (set by the scene's glue).
using GroundStarter = void (*)(int kind, const Vector3& at);
extern GroundStarter StartGroundMovieAt;
// Sprite files of the in-round set: 0 ball, 1 shadow, 2 ball in rough, 3 the hardware ball textures (locked shape
// files; null when missing).
const uint8_t* BallSpriteFile(int which);
// The hardware ball's pictures: the ball texture file with its ball (second image) and shadow (third image).
struct BallTextures {
  const uint8_t* file = nullptr;
  const uint8_t* ball = nullptr;
  const uint8_t* shadow = nullptr;
};
// The texture cache's identifiers of the two images: converted once when the images are looked up, drawn from the
// cache every frame after.
constexpr uint32_t kBallTextureId = 100, kShadowTextureId = 101;
// Looks up the three software sprite files and the ball texture file's two images anew; the images are null when
// the file is missing or holds fewer than three. With the texture cache in use, the two images are put into it
// under their identifiers unless they are there still.
BallTextures LoadBallTextures();
// The cached texture of an identifier (null when it is not in the cache, or the cache is not in use) and its side.
struct TextureCacheEntry;
TextureCacheEntry* CachedBallTexture(uint32_t id, int32_t* side);
// The palette to send before the cached picture of an identifier is drawn (null for a direct-colour one).
const uint32_t* CachedBallPalette(uint32_t id);
// The images the last look-up found (cleared when their file went away).
BallTextures CurrentBallTextures();
// The software ball's image (the rough's set for a ball lying in rough) and its shadow's for a ball of `size` pixels
// (`BallPixelSize`); null without the set.
const uint8_t* BallSpriteImage(float size, bool rough);
const uint8_t* ShadowSpriteImage(float size);
