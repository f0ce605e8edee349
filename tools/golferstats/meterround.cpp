#include "meterround.h"

#include "framework/core/services.h"
#include "golf/game.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "roundui/clubs.h"
#include "roundui/install.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/windind.h"

namespace golferstats {
namespace {

std::vector<MeterShot> g_shots;

// The program's round interface for the computer's swing; the rest of a round goes on without a screen: no aiming
// frames, no after-shot menu (the golf library counts each shot at once).
class MeterRound : public RoundInterfaceProvider {
 public:
  const char* Name() const override { return "golferstats round"; }
  bool ComputerSwing(float power, float curve, float trajectory) override {
    MeterShot shot;
    shot.plannedPower = power;
    if (!InRoundProvider().ComputerSwing(power, curve, trajectory)) return false;
    const TPowerMeterUI* m = PowerMeter;
    shot.powerMark = m->powerMark;
    shot.markPower = m->MeterPosToPower(m->powerMark);
    shot.finalPower = m->finalPower;
    g_shots.push_back(shot);
    return true;
  }
  void AnimateAim(const Vector3&, const std::vector<Vector3>&) override {}
  bool CountsShots() override { return false; }
};

MeterRound g_round;
TPowerMeterUI* g_meter = nullptr;
// The round's wind indicator, never drawn: the swing turns its arrow to the shot's view, which takes a number from the
// generator between the stroke and the launch as it does in the program.
WindIndicatorEventHandler* g_windIndicator = nullptr;
RoundInterfaceProvider* g_kept = nullptr;

}  // namespace

void InstallMeterRound() {
  g_kept = Svc().round;
  Svc().round = &g_round;
  clubs::InstallClubRecords();
  if (!g_meter) g_meter = new TPowerMeterUI;
  PowerMeter = g_meter;
  if (!g_windIndicator) g_windIndicator = new WindIndicatorEventHandler;
  WindIndicator = g_windIndicator;
}

void RemoveMeterRound() {
  if (PowerMeter == g_meter) PowerMeter = nullptr;
  delete g_meter;
  g_meter = nullptr;
  // Its tear-down lets go of the indicator.
  delete g_windIndicator;
  g_windIndicator = nullptr;
  Svc().round = g_kept;
  SetClubLaunchSource(nullptr);
  SetClubChooser(nullptr);
}

const std::vector<MeterShot>& MeterShots() { return g_shots; }
void ClearMeterShots() { g_shots.clear(); }

}  // namespace golferstats
