#include "roundui/roundparts.h"

#include <algorithm>

#include "app/gameapp.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "mmsystem.h"
#include "roundui/aftershot.h"
#include "roundui/gameui.h"
#include "roundui/replay.h"
#include "roundui/roundturn.h"
#include "roundui/roundview.h"
#include "roundui/shotpanels.h"
#include "scene/animlist.h"
#include "windows.h"

void DestroyAfterShotList() { DestroyAfterShotHandler(); }

void RefreshShotInfoPanels(int value) {
  // The lie first, then the distances, with the same mode.
  if (LiePanel) LiePanel->Update(value);
  if (DistancePanel) DistancePanel->Update(value);
}

bool SampleReplayForScene(uint32_t elapsed, float* position, uint8_t* event, bool* ended) {
  if (GetReplayFrameCount() < 2 || !GetReplayPlaying()) return false;
  const uint32_t duration = GetReplayDuration();
  const uint32_t start = GetReplayEndTime() - duration;
  SampleReplayAtTime(start + std::min(elapsed, duration));
  const Vector3* at = GetPlaybackBallPos();
  const uint8_t* e = GetPlaybackEvent();
  if (!at || !e) return false;
  position[0] = at->x, position[1] = at->y, position[2] = at->z;
  std::copy(e, e + kBallEventBytes, event);
  *ended = elapsed >= duration;
  return true;
}

ShotFrameBeat::ShotFrameBeat() : due_(timeGetTime() + kFrameMs) {}

void ShotFrameBeat::Wait() {
  const uint32_t now = timeGetTime();
  const int32_t left = static_cast<int32_t>(due_ - now);
  if (left > 0) Sleep(static_cast<DWORD>(left));
  // A frame more behind than a whole frame starts the beat again: the shot is not hurried through to catch up.
  due_ = left < -static_cast<int32_t>(kFrameMs) ? now + kFrameMs : due_ + kFrameMs;
}

namespace {

// A key or a mouse button waiting: an automatic replay ends at it.
bool SkipAsked() {
  MSG m{};
  if (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    // The press's character goes with it: the after-shot menu back after the replay would take a space or a
    // Return as its choice.
    while (PeekMessageA(&m, nullptr, WM_CHAR, WM_CHAR, PM_REMOVE)) {
    }
    return true;
  }
  if (PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE)) return true;
  return PollMouseButtons() != 0;
}

// Serves the window between two frames of a shot played back (kClose: the program is to end). After a time away
// the view the shot started from is drawn again and `began` moves on by that time, so the shot goes on where it
// stood rather than leaping to where the clock would have taken it.
InnerLoopTurn ServeShotFrame(const Vector3& from, uint32_t* began) {
  uint32_t away = 0;
  const InnerLoopTurn turn = ServeInnerLoop(ShotReplayRunning() ? "the replay" : "the shot's flight", {}, &away);
  if (turn == InnerLoopTurn::kResumed) {
    *began += away;
    DrawShotStartView(from);
    // A display made anew on the return lost what was drawn over the view, such as the hole's panel.
    DrawRoundPartsOverView();
  }
  return turn;
}

// Until the animations have run out (or a key asks to skip them), a pass a frame. The animations follow the clock:
// a frame that takes long moves the swing and the ball on by as much, so a slow machine shows fewer pictures of the
// shot rather than a longer shot (a golfer held in the finish long after the ball has come down).
void PlayShotAnimations(bool skippable, const Vector3& from) {
  // The view drawn for the shot is shown with the first pass's figures: through a 3D card its page would otherwise be
  // shown at once, without the golfer, whom the swing's first frame draws.
  struct HeldUntilFirstPass {
    HeldUntilFirstPass() { Svc().scene->HoldGolfViewPresent(true); }
    ~HeldUntilFirstPass() { Release(); }
    void Release() {
      if (held) Svc().scene->HoldGolfViewPresent(false);
      held = false;
    }
    bool held = true;
  } heldView;
  DrawShotStartView(from);
  // The round's parts are drawn again over the view the shot starts from. One drawn before the scene's first picture
  // (the hole panel of the first highlight replay after start-up, built with the round's screen over a blank page)
  // was blended with nothing and marked on no overlay: the replay's pictures were drawn over it.
  DrawRoundPartsOverView();
  uint32_t start = timeGetTime();
  // The animations' clock starts at a second (0 is their "not started"); what stepped on the system's clock while
  // the golfer aimed (the range's cart, the flag) takes it up from there instead of leaping.
  constexpr uint32_t kClockStart = 1000;
  SetAnimationsClock(kClockStart);
  ShotFrameBeat beat;
  for (int passes = 0; passes < 20000; ++passes) {
    if (ServeShotFrame(from, &start) == InnerLoopTurn::kClose) break;
    const uint32_t frameStart = timeGetTime();
    // The animations' clock starts at a second: 0 is their "not started".
    Svc().scene->UpdateSceneAnimations(kClockStart + (frameStart - start));
    heldView.Release();
    UpdateScreen();
    ++ReplayFramesPresented;
    Svc().sound->Update();
    if (!Svc().scene->AnyAnimationRunning()) break;
    if (skippable && SkipAsked()) {
      Svc().scene->SetAnimationListMark(1);
      break;
    }
    beat.Wait();
  }
  Svc().scene->EndShotAnimations();
}

}  // namespace

uint32_t ReplayFramesPresented = 0;

void PlayShotBack(bool skippable, const std::function<void()>& started) {
  // Without the round's screen there is nothing to watch the ball on.
  if (!GameUIBuilt() || GetReplayFrameCount() < 2) return;
  const ReplayFrame* first = GetReplayFrame(0);
  const Vector3 from = first ? first->position : Vector3{};
  // On a paused scene the swing and the ball's animations never end, and the playback would hold the game for its
  // whole count of frames.
  const AnimationRun running;
  SetReplayPlaying(true);
  StartReplayPlayback();
  // The view from where the shot was played; the scene animates the golfer and the ball over it. Drawn once the
  // animations run: the golfer at address and the pin's still flag would otherwise stay in the picture under the
  // swing and the waving cloth.
  const bool animated = Svc().scene->StartShotAnimations();
  if (started) started();
  if (animated) {
    PlayShotAnimations(skippable, from);
  } else {
    DrawShotStartView(from);
    DrawRoundPartsOverView();
    // No swing is shown: the ball leaves at once.
    CueAnnouncer();
    MARect drawn{};
    bool firstFrame = true;
    const uint32_t start = RewindReplayPlayback();
    uint32_t began = timeGetTime();
    ShotFrameBeat beat;
    for (;;) {
      const InnerLoopTurn turn = ServeShotFrame(from, &began);
      if (turn == InnerLoopTurn::kClose) break;
      // Back from a time away: the ball is drawn on the view drawn anew.
      if (turn == InnerLoopTurn::kResumed) firstFrame = true;
      const uint32_t frameStart = timeGetTime(), clock = start + (frameStart - began);
      SampleReplayAtTime(clock);
      if (const Vector3* at = GetPlaybackBallPos()) {
        drawn = DrawReplayBall(*at, from, firstFrame ? nullptr : &drawn);
        firstFrame = false;
      }
      UpdateScreen();
      Svc().sound->Update();
      if (GetReplayEndTime() < clock) break;
      beat.Wait();
    }
  }
  SetReplayPlaying(false);
  InvalidateRoundView();
}
