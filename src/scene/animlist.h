// Everything that moves over the drawn hole is a TGolfAnimation driven once a frame through one list of 16
// places: the list asks whether anything is due, erases every animation's last image, lets each advance and
// draw, and drops the finished ones. Entries 0 and 1 are fixed front places, 2-13 the general ones, 14 and 15
// two fixed back places; the entry index is the drawing order.
#pragma once

#include <cstdint>

#include "framework/core/utils.h"
#include "scene/golfview.h"

// Where the animations draw: the picture on the screen, the clean picture it is restored from and the scene's
// depth values (nearer is smaller). A surface without pixels draws and erases nothing.
struct AnimationSurfaces {
  Image16 screen{nullptr, 0, 0, 0};
  Image16 background{nullptr, 0, 0, 0};
  const uint16_t* depth = nullptr;  // screen-sized, rows of screen.pitch
};
AnimationSurfaces& AnimSurfaces();
// Copies `rect` from the background to the screen where the depth holds at least `minimum`, and marks it dirty.
void RestoreAnimationRect(const MARect& rect, uint16_t minimum);

class TGolfAnimation {
 public:
  TGolfAnimation() = default;
  virtual ~TGolfAnimation() = default;
  TGolfAnimation(const TGolfAnimation&) = delete;
  TGolfAnimation& operator=(const TGolfAnimation&) = delete;

  virtual void SetView(TGolfView* v);
  virtual void SetRemoveWhenDone(int flag) { done = flag; }
  virtual void SetSceneMode(int flag) { sceneMode = flag; }
  virtual void SetHidden(int /*flag*/) {}
  virtual void ChangeView(TGolfView* oldView, TGolfView* newView);
  virtual ScreenPixel GetScreenOffset() { return {}; }
  virtual void SetScreenPosition(int32_t /*x*/, int32_t /*y*/) {}
  virtual int IsFrameDue(uint32_t /*now*/) { return 0; }
  virtual int IsFinished() { return 0; }
  virtual void OnRemove() {}
  // An error code (0 = success); `finished` tells the list the animation has played out.
  virtual int Update(int* finished, uint32_t /*now*/) {
    *finished = 0;
    return 0;
  }
  virtual int Erase();
  virtual void Reset() {}
  virtual void Refresh(int /*value*/) {}
  // Scene mode (the hardware path): the pictures the scene draws of this animation in its next frame.
  virtual void QueueSceneSprites() {}

  TGolfView* view = nullptr;
  TGolfAnimation* linked = nullptr;  // must finish before this one's frames are due
  uint32_t lastFrameTime = 0;        // 0: not started
  uint32_t userWord = 0;
  MARect screenRect{-1, -1, -1, -1};
  int drawn = 0, held = 0, drawWhileHeld = 1, looping = 0, hidden = 0, sceneMode = 0, tracking = 0, done = 0;
  // A camera slot's subject that the camera's own pictures draw with the hole: the list leaves its picture out, so
  // it is drawn once.
  int drawnByScene = 0;
};

class TAnimationList {
 public:
  static constexpr int kEntries = 16;
  static constexpr int kListFull = 2;
  struct Entry {
    TGolfAnimation* animation = nullptr;
    int removeWhenFinished = 0, eraseWhenFinished = 0;
  };

  int Add(int place, TGolfAnimation* a, int removeWhenFinished, int eraseWhenFinished, int held);
  void Remove(TGolfAnimation* a, bool notify);
  void RemoveFinished(bool eraseFirst);
  void RemoveAll();
  // One pass at `now`; the first non-zero Update result (0 when none).
  int Update(uint32_t now);
  // While the self-running demo plays: its banner centred on the screen's bottom line, white on black.
  void DrawDemoBanner() const;
  bool AnyRunning() const;
  void SetSceneMode(int flag);

  Entry entries[kEntries];
  uint32_t lastUpdateTime = 0;  // 0 forces the next pass
  int sceneMode = 0, modeJustSwitched = 0;
  int skipRequest = 0;
};

TAnimationList& AnimationList();
// The animation is on the list.
bool ListedAnimation(const TGolfAnimation* a);

// The list's operations as the game, the in-round interface and the cameras call them.
int AddAnimation(int place, TGolfAnimation* a, int removeWhenFinished, int eraseWhenFinished, int held);
void RemoveAnimation(TGolfAnimation* a);
int RemoveFinishedAnimations(bool eraseFirst);
void RemoveAllAnimations();
// At a hole change: every listed animation told and taken off.
void ClearAnimationList();
int AnyAnimationRunning();
// Every listed animation's Update once at `now` (no erase, no removal): a camera ending its shot steps them on the
// clock of its last picture.
void StepAllAnimations(uint32_t now);
void EraseAllAnimations();
void ResetAllAnimations();
void RefreshAllAnimations(int value);
// The value that has every animation placed anew on the screen: the view it is drawn in has moved.
constexpr int kRefreshPlaceAgain = 1;
void SetAnimationsSceneMode(int flag);
void SetAnimationsDrawn(int value);
void SetAnimationsClock(uint32_t time);
void RestartAnimationClock();
void ChangeAllAnimationsView(TGolfView* oldView, TGolfView* newView);
void SetAnimationListMark(int value);
int GetAnimationListMark();
void SetAnimationsPaused(bool paused);
// The listed animations' pictures for the next hardware frame (in scene mode only, and not while a camera's inset is
// drawn: they stand in the main view).
void QueueAnimationSprites();
void SetAnimationSpritesHeld(bool held);
// What a scene-mode pass does after its animations moved: draw the scene with them and show it (the page is
// flipped when none is set).
extern void (*PresentSceneAnimations)();
// The view's ambient effect (its water): whether a step is due, and the step, which a pass runs after erasing the
// animations and before they draw again (set by the scene's glue; none in tests that leave them unset).
extern bool (*AmbientStepDue)(uint32_t now);
extern void (*AmbientStep)(uint32_t now);
// Told at the end of each software pass of every area of the screen the pass painted (the areas the animations
// were erased from and drawn into, and those the ambient step noted), so that what the interface keeps over the
// view goes back on top of them there. Unset: nothing is told.
extern void (*AnimationAreaRepainted)(const MARect& area);
// An area the ambient step painted during the pass.
void NoteRepaintedArea(const MARect& area);
// An area the ambient step painted during the pass, of which it put back only the pixels `putBack` gives (the
// water's own: what stands over the view round them stays as it was).
void NoteRepaintedPixels(const MARect& area, bool (*putBack)(int32_t x, int32_t y));
// While the pass tells of its areas: whether it put pixel (x, y) of the screen back, so that what the interface keeps
// over the view is laid there again, and only there (a translucent part laid again where it still lay would darken).
// True outside the telling.
bool RepaintedPixel(int32_t x, int32_t y);
bool AnimationsPaused();
// The animations paused or running for a scope, and given back as they were found.
class AnimationPauseScope {
 public:
  explicit AnimationPauseScope(bool paused) : was_(AnimationsPaused()) { SetAnimationsPaused(paused); }
  ~AnimationPauseScope() { SetAnimationsPaused(was_); }
  AnimationPauseScope(const AnimationPauseScope&) = delete;
  AnimationPauseScope& operator=(const AnimationPauseScope&) = delete;

 private:
  const bool was_;
};
// The animations held still for a scope.
struct AnimationHold : AnimationPauseScope {
  AnimationHold() : AnimationPauseScope(true) {}
};
// The animations running for a scope whatever paused them (a shot played back must end).
struct AnimationRun : AnimationPauseScope {
  AnimationRun() : AnimationPauseScope(false) {}
};
// The list's pass unless paused: 0, or the failing animation's code.
int UpdateAnimationList(uint32_t now);
