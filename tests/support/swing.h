// A person's swing in a running program (see runningprogram.h): whether it is awaited, and the space-bar presses
// that make it on the virtual clock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/core/services.h"
#include "golf/game.h"
#include "mmsystem.h"
#include "roundui/roundturn.h"
#include "roundui/targeting.h"
#include "roundui/windind.h"
#include "support/programthread.h"
#include "winapi/testing.h"
#include "windows.h"

// True once the program waits for the swing with the aim laid out for the ball where it lies.
inline bool AskAwaitingSwing() {
  auto waiting = std::make_shared<std::atomic<bool>>(false);
  OnProgramThread(
      [waiting] { *waiting = AwaitingSwing() && CurrentTargetingHandler && CurrentTargetingHandler->drawn; }, 2000);
  return waiting->load();
}

// Start, power and accuracy presses of the space bar at 0, `powerAt` and `accuracyAt` ms.
inline std::vector<winapi::testing::ScriptedEvent> ThreeClicks(uint32_t powerAt, uint32_t accuracyAt) {
  std::vector<winapi::testing::ScriptedEvent> script;
  for (uint32_t at : {0u, powerAt, accuracyAt}) {
    const auto press = winapi::testing::ScriptPress(at, VK_SPACE, 30);
    script.insert(script.end(), press.begin(), press.end());
  }
  return script;
}

// On the program's thread, the person's swing of the turn on the virtual clock: the game's generator seeded, the
// hole's wind set up again, `placeBall` (when given) run, the aim laid out for the ball where it lies, then the
// three presses of a clean strike and the flight played back.
inline void ScriptedSwing(uint32_t seed, const std::function<void()>& placeBall = {}) {
  namespace wt = winapi::testing;
  if (!wt::VirtualClockOn()) wt::UseVirtualClock(true, timeGetTime());
  wt::SetVirtualWaitGrace(0);
  Svc().scene->SeedRandom15(seed);
  CurrentGame()->SetupWind();
  if (WindIndicator) WindIndicator->nextRedraw = timeGetTime();
  if (placeBall) placeBall();
  if (TargetingArcEventHandler* h = CurrentTargetingHandler) {
    h->FollowShot();
    UpdateTargeting(h, 0, 0, 0, 1);
  }
  // The third press as the needle comes back through the accuracy mark.
  wt::StartInputScript(ThreeClicks(1350, 2200), 1);
  Svc().round->InRoundOnKeyPress(' ');
  wt::StopInputScript();
}
