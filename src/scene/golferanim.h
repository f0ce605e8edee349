// The movie animations that stand in the hole: the golfer's swing, which times the impact at which the ball
// starts flying; the pin flag, whose cloth movie follows the wind; and the ground movies (divot, sand spray,
// splash) where the club or the ball meets the ground.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "scene/movieanim.h"

class TBallAnimation;

// What the club meets the ball with: the club (0-20), the shot type, the lie class under the ball, whether the
// course names that lie pine straw, and whether the golfer is on a charge (its animation flag).
struct ImpactSoundShot {
  int club = 0;
  uint32_t shotType = 0;
  int lie = 0;
  bool pineStraw = false;
  bool onCharge = false;
};
// The swing's fourteen effects by their number; a charge adds the second sound to the thirteenth.
constexpr int kImpactSoundCount = 14;
extern const char* const kImpactSounds[kImpactSoundCount];
extern const char* const kChargeSecondSound;
// Which of the fourteen the shot makes.
int ImpactSoundIndex(const ImpactSoundShot& shot);

class TSimpleAnimation;

class TGolferAnimation : public TMovieAnimation {
 public:
  int IsFrameDue(uint32_t now) override;
  int Update(int* finished, uint32_t now) override;
  void UpdateScreenPlacement() override;
  void Reset() override;
  // Counted: marks done while more sets than clears are outstanding (a count never rests on 0), so two owners that
  // each hide the figure must both let it go.
  void SetRemoveWhenDone(int flag) override;
  int hideCount = 0;
  // With a follow movie attached the water under the figure is redrawn whole once it is erased.
  int Erase() override;
  // Places the swing movie for a shot: the golfer stands at the ball, the movie's hot spot on it.
  int PlaceSwing(TShapeMovie* movie, TGolfView* v, const Vector3& ball, int32_t impact, int32_t hold,
                 int32_t figureHeight, bool replay = false);
  // How much nearer the figure is drawn than where it stands.
  float DepthBringForward() const;

  int32_t holdFrame = 0, impactFrame = 0;
  int32_t figureHeight = 0x300000;  // 16.16: the movie's pixels for 2.0 world units, halved
  // How much nearer than its feet the figure is drawn: the putter stands it nearer, model 17 with the putter nearer
  // still; the game's near placement (the range) replaces both.
  bool putter = false, model17 = false, nearPlacement = false;
  // Keeps full size in an inset (other golfers are drawn at half the inset's scale).
  int inPip = 0;
  // A byte of the random table read at placement (not during a replay): the follow movie's delay.
  uint16_t randomDelay = 0;
  int impactFired = 0;
  // The golfer's record asks for its images drawn at twice their size (images made at half size).
  bool doubleSize = false;
  TBallAnimation* ballAnimation = nullptr;  // started at impact
  TSimpleAnimation* groundAnimation = nullptr;  // the divot, released at impact
  int quickGolfer = 0;
  // The effect the impact plays (-1: none) and whether the charge's second sound follows it; heard only while the
  // sound settings have the game's effects on.
  int impactSound = -1;
  int chargeSound = 0;
  // Runs once when the club meets the ball (tests watch it).
  std::function<void(uint32_t now)> onImpact;

  // The ball watch: the figure stops on its hold frame while the ball flies on toward `watchTarget`, and plays on
  // once the ball stops coming nearer, comes to rest or leaves play (the other golfer animation is released too).
  // `force` releases at once.
  void WatchBall(uint32_t now, bool force);
  Vector3 watchTarget{};
  float lastBallDistance = -1.0f, nearestDistance = 0.0f;
  int released = 0;
  // The special model 17 golfer: no watch, and the follow movie takes over a moment after the impact.
  bool model17Special = false;
  // The golfer's other animation (the swing's follow movie, the follow movie's swing).
  TGolferAnimation* otherAnimation = nullptr;

  // The follow movie: once the flight has played out, the golfer's second movie takes over in the follow view. The
  // game prepares that view and places the movie in it (0, or an error shown in the error box) and redraws the
  // screen for it; null hooks or no movie attached: no hand-over.
  TGolferAnimation* followAnimation = nullptr;
  bool followMovieSwitch = false;
  int handedOver = 0;
  std::function<int(TGolferAnimation& follow)> prepareFollowView;
  std::function<void(TGolfView* oldView, TGolfView* newView)> onHandedOver;
  // The follow movie listed in the swing's place (entry 1) in the present main view.
  void StartFollowMovie();

 private:
  // The main view becomes the follow view and the follow movie replaces the swing.
  void HandOver(uint32_t now, bool watch);

 public:
  // The divot of this swing at the golfer's ball, held until the impact; the running camera is told of it.
  TSimpleAnimation* StartGroundAnimationAtBall(int kind, TGolfView* v, const Vector3& ball);
  void RemoveGroundAnimation();
};

// How many screen pixels a picture pixel of the golfer's images covers beyond the view's own scale: 2.0 for a golfer
// whose images are drawn double size, else 1.0.
inline float GolferImageScale(const TGolferAnimation& golfer) { return golfer.doubleSize ? 2.0f : 1.0f; }

// The flag's direction (0 calm, 1-6 the six cloth movies) from the wind relative to the view.
int FlagDirectionForWind(uint16_t windDirection, int32_t viewHeading, int windClass);
// The cloth's frame rate (16.16 frames a second) by wind class.
int32_t FlagFrameRate(int windClass);

class TFlagAnimation : public TMovieAnimation {
 public:
  TFlagAnimation() { looping = 1; }
  int IsFrameDue(uint32_t now) override;
  int IsFinished() override { return 0; }
  int Update(int* finished, uint32_t now) override;
  void UpdateScreenPlacement() override;
  // Chooses the cloth for the wind and places it on the pin of the view; `movies` are the seven flag movies.
  int SetWind(TShapeMovie* const movies[7], TGolfView* v, const Vector3& pinTop, uint16_t windDirection,
              int windClass);

  // The cloth follows the view in which the scene drew the pin this frame (its pinScreenPoint).
  void SetView(TGolfView* v) override;
  // Places the cloth again on the pin as its view now shows it (the golfer's view moved with a new tee).
  void SetState();
  // A drop asked for while the waving flag stood in for the pin runs now.
  void DropIfPending();
  int IsPending() const { return dropPending; }
  void SetPending(int pending) { dropPending = pending; }

  int direction = 0, previousDirection = 0;
  int dropPending = 0;
  // The current golfer's follow movie, looked up each pass (the golfer records that hold it come and go with the
  // game); null when there is none.
  TMovieAnimation* (*followFigure)() = nullptr;
  // Whether the current golfer's ball lies on a putting surface: the hole then draws its waving flag's picture in
  // the pin's place, and the cloth is not drawn beside it. Null: never.
  bool (*ballOnGreen)() = nullptr;
  float clothHeight = 0.45f;  // world height of the cloth
};

// A divot, sand spray or splash (kinds 0-2) at a ground point; the movie is shared, not owned.
class TSimpleAnimation : public TMovieAnimation {
 public:
  static constexpr float kHeightOffset[3] = {0.5f, 1.0f, 0.5f};
  int Start(TShapeMovie* movie, int kind, TGolfView* v, const Vector3& at, bool startHeld);
  void UpdateScreenPlacement() override;
  int kind = 0;
};

// The six ground-movie instances: kinds 0-2 (divot, sand, splash) stand in the golfer's view, kinds 3-5 play the
// same three movies in the inset.
constexpr int kSimpleKinds = 6;
TSimpleAnimation& SimpleAnimation(int kind);
// The three movies the kinds play (null: none loaded); their largest frames are measured again.
void SetSimpleAnimationMovies(TShapeMovie* divot, TShapeMovie* sand, TShapeMovie* splash);
// Starts the kind's instance at a ground point (taken off the list first): listed at place 2, held until released
// when asked (the simulation has put a divot's point in the collision list already). 0, or the placement's code
// (`out` stays empty).
int StartSimpleAnimation(TSimpleAnimation** out, int kind, TGolfView* v, const Vector3& at, bool held,
                         int removeWhenFinished, int eraseWhenFinished);
// At hole load: the instances let their frames go.
void ResetSimpleAnimations();
// The largest frame (width x height) of each of the three movies, over frames 1 to count - 1.
void ComputeMaxFrameSizes();
int32_t SimpleAnimationMaxFrameSize(int movie);

// The green caddie: a figure standing at the game's target. Its image set is "c<digit>f.fsh" (front) or
// "c<digit>b.fsh" (back) in the data folder's GOLFER folder ("pip" before the extension for the picture in
// picture), loaded again only when the digit changes. Up to four exist: full view or PIP, front or back.
class TGreenCaddieAnimation : public TMovieAnimation {
 public:
  TGreenCaddieAnimation() { looping = 1; }
  int IsFinished() override { return 0; }
  void UpdateScreenPlacement() override;
  // The set's file name for a digit, side and view.
  static std::string FileName(int digit, bool back, bool pip);
  int digit = -1;
  bool back = false, pip = false;
  TShapeMovie movie;
};

// Makes (or reuses) the caddie of the view kind and side, with the digit's images from `dataFolder`, standing at
// `target` in `v`; null when its images cannot be loaded (the instance is then gone).
TGreenCaddieAnimation* CreateGreenCaddie(const char* dataFolder, TGolfView* v, int digit, bool back, bool pip,
                                         const Vector3& target);
TGreenCaddieAnimation* GreenCaddie(bool back, bool pip);
// Takes the caddies off the list and destroys them (hole change).
void FreeGreenCaddieAnimations();
