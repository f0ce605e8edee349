// The parts of the in-round interface that the build and the turn reach by name: the targeting handler, the
// after-shot list, the replay buffer's playing flag and the shot information panels. Each answers with what is
// built of it.
#pragma once

#include <cstdint>
#include <functional>

class MA_EventHandler;
class TMA_EventHandlerList;

// The targeting arc handler made and set up; null when it cannot be.
MA_EventHandler* CreateTargetingHandler();
// The after-shot list; null when the interface has no after-shot menu.
TMA_EventHandlerList* CreateAfterShotList();
void DestroyAfterShotList();
void ClearReplayPlaying();
// The lie and distance panels refreshed with the value.
void RefreshShotInfoPanels(int value);
// The shot just flown played back from the recording (returns when it has ended): through the scene's
// animations (the golfer's swing, the ball and its shadow, the flag) when it has them, else as a moving dot.
// `skippable`: a key or a mouse button ends it. `started` runs once the scene's animations stand at the shot's start,
// before the first frame. The frames it presented are counted.
void PlayShotBack(bool skippable = false, const std::function<void()>& started = {});
extern uint32_t ReplayFramesPresented;
// The pace of a shot played back: a frame every 16 ms (the display's sixty pictures a second, a little over), on a
// beat kept from the first frame. A wait that ends late (a busy machine, the clock's whole milliseconds) shortens
// the next one instead of putting every later frame back.
class ShotFrameBeat {
 public:
  static constexpr uint32_t kFrameMs = 16;
  ShotFrameBeat();
  // Waits until the next frame is due.
  void Wait();

 private:
  uint32_t due_;
};
// The play-back's sample `elapsed` ms after its start for the scene's ball: false when no shot is playing back.
bool SampleReplayForScene(uint32_t elapsed, float* position, uint8_t* event, bool* ended);
// The shot is played back, then the after-shot choice opens (without a menu the default choice runs at once);
// the choice's handler ends the shot. True when the choice took over the shot's end.
bool BeginAfterShotChoice();
