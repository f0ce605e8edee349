#include "roundui/install.h"

#include <algorithm>

#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "frontend/tourneydlg.h"
#include "golf/modes.h"
#include "roundui/aftershot.h"
#include "roundui/chatbox.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/roundview.h"
#include "roundui/input.h"
#include "roundui/leaderboard.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "roundui/roundturn.h"
#include "roundui/uishapes.h"
#include "roundui/scorecard.h"
#include "roundui/shotbuttons.h"
#include "roundui/shotclock.h"
#include "roundui/shotcontrols.h"
#include "roundui/shotui.h"
#include "roundui/statspage.h"
#include "roundui/statusdlg.h"
#include "roundui/targeting.h"
#include "scene/animlist.h"
#include "scene/golfdraw.h"
#include "roundui/tips.h"
#include "roundui/windind.h"
#include "roundui/uishapes.h"

namespace {

constexpr int kCardFirstGolferRow = 6;  // below the hole, yardage and par rows

class RoundInterface : public RoundInterfaceProvider {
  // A status dialog shows only over a round's screen; it then sends the round on itself.
  template <class Show>
  static bool StatusShown(Show show) {
    if (!GameUIBuilt() || Svc().frontEnd->DialogsSuppressed()) return false;
    show();
    return true;
  }

 public:
  const char* Name() const override { return "in-round interface"; }
  // Asked for outside a round (the calibration panel over the menus), the shapes are loaded first.
  MemHandle InterfaceShape(uint32_t n) override {
    if (!GetGameUIShape(n) && n < kGameUIShapeCount && n != kGameUIWorkShape) LoadGameUIShapes(GameUIFolder());
    return GetGameUIShape(n);
  }
  void SetHoleScreen(int) override {
    BuildGameUI();
    if (WindIndicator) WindIndicatorStub(WindIndicator);
  }
  bool InRoundViewExists() override { return GameUIBuilt(); }
  void ViewUpdateScreenLayout() override { ::ViewUpdateScreenLayout(); }
  void UpdateInterface() override { ShowGolferToPlay(); }
  void RestartShotSetUp() override { ::RestartShotSetUp(); }
  // Another machine's shot has its result: the tips count it as a shot of this round.
  void ShowTip() override { Tips().CountShotForTip(); }
  void ResetTips() override { Tips().ResetForGame(); }
  void InRoundOnKeyPress(uint32_t code) override { InRoundOnCommand(static_cast<uint16_t>(code)); }
  bool InRoundOnKeyUp(uint32_t code) override {
    ::InRoundOnKeyUp(static_cast<uint16_t>(code));
    return GameUIBuilt();
  }
  void InRoundOnPointerPress(int32_t x, int32_t y, uint32_t flags) override {
    InRoundOnButtonDown(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(flags));
  }
  void InRoundOnPointerRelease(int32_t x, int32_t y, uint32_t button) override {
    InRoundOnButtonUp(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<uint8_t>(button));
  }
  void RedrawRoundView() override { InvalidateRoundView(); }
  bool InRoundOnIdle() override {
    ::InRoundOnIdle();
    const bool presented = PresentRoundFrame();
    // Files refused as the round drew its first frames (the golfer's movies) are told once the round waits for a
    // swing: a dialog then takes nothing from a shot in flight.
    if (presented && AwaitingSwing() && NotedFilesWaiting()) TellNotedFiles();
    return presented;
  }
  void PersonShot() override { BeginPersonShot(); }
  bool HoldComputerTurn() override { return ::HoldComputerTurn(); }
  bool SampleShotReplay(uint32_t elapsed, float* position, uint8_t* event, bool* ended) override {
    return SampleReplayForScene(elapsed, position, event, ended);
  }
  bool ReplayingShot() override { return ShotReplayRunning(); }
  bool ShotReplayFrame(int n, uint32_t* time, float* position, uint8_t* event) override {
    if (n < 0 || n >= GetReplayFrameCount()) return false;
    const ReplayFrame* f = GetReplayFrame(n);
    if (!f) return false;
    *time = f->time;
    position[0] = f->position.x, position[1] = f->position.y, position[2] = f->position.z;
    std::copy(f->event, f->event + kBallEventBytes, event);
    return true;
  }
  int ShotReplayFrameCount() override { return GetReplayFrameCount(); }
  void SetShotReplayFrameCount(int count) override { SetReplayFrameCount(count); }
  void MarkShotReplay() override { EndReplayAtCurrent(); }
  void RewindShotReplay() override {
    const int first = 0;
    SetReplayCurrentFrame(&first);
  }
  MemHandle GameUIShape(uint32_t n) override { return GetGameUIShape(n); }
  // Every shot ends in the interface: played back, then the golfer's choice counts it and goes on.
  bool CountsShots() override { return true; }
  void ChatLine(const std::string& text) override {
    if (TGameChat* chat = ChatBox()) chat->AddLine(text);
  }
  void RestartShotClock() override {
    if (TShotClockUI* clock = ShotClock()) clock->Restart();
  }
  void ShotClockBackdrop() override {
    if (TShotClockUI* clock = ShotClock()) clock->SetBackdrop(Svc().scene->GolfViewImage(), 0);
  }
  void ShotClockIdle() override {
    if (TShotClockUI* clock = ShotClock()) clock->OnIdle();
  }
  // The game's notices during a round (a peer's infraction, a concession, a lost peer) close by themselves.
  void ShowMessage(const std::string& text, uint32_t ms) override {
    WriteLogLine(("Round message: " + text).c_str());
    Svc().frontEnd->ShowTimedNotice(text, ms);
  }
  void ShowGameMessage(int index, const std::string& name) override { ::ShowGameMessage(index, name); }
  void EraseRoundControls() override {
    if (TMA_EventHandlerList* list = CurrentHandlerList()) list->EraseAll(0);
  }
  bool AdvanceToNextPlayer() override {
    ::AdvanceToNextPlayer();
    return true;
  }
  bool ArcLandingPoint(float* x, float* y, float* height) override {
    const TargetingArcEventHandler* arc = CurrentTargetingHandler;
    if (!arc || !arc->arcReady) return false;
    *x = arc->landing.x, *y = arc->landing.y, *height = arc->landing.z;
    return true;
  }
  float MeterPower() override { return PowerMeter ? PowerMeter->power : 1.0f; }
  bool MeterSwing(float* power, float* curve) override {
    if (!PowerMeter) return false;
    *power = PowerMeter->finalPower, *curve = PowerMeter->finalCurve;
    return true;
  }
  // The meter's mishit is the last swing of the person at this machine: a computer golfer's or another machine's
  // shot is never it.
  bool SwingMishit() override { return PowerMeter && PowerMeter->mishit != 0 && PersonToPlay(); }
  bool ComputerSwing(float power, float curve, float trajectory) override {
    return ComputerGolferSwing(power, curve, trajectory);
  }
  void AnimateAim(const Vector3& aimPoint, const std::vector<Vector3>& flight) override {
    AnimateAimTo(aimPoint, flight);
    // The aim change ends as a person's does: the arc's redraw put off, the panels refreshed, input queued during
    // the animation dropped.
    if (TargetingArcEventHandler* arc = CurrentTargetingHandler) arc->Restart();
  }
  void RemoteShotBegins() override {
    // The other machine's shot takes the screen: a chat line being typed is set aside until the next turn.
    if (TGameChat* chat = ChatBox()) chat->Suspend();
  }
  void BeginAfterShot() override { EndShotInInterface(); }
  void CloseLeaversShot() override { CloseAfterShotWithoutChoice(); }
  int AfterShotCheck() override { return ::AfterShotCheck(); }
  bool CurrentGolferSprite(GolferPose* out) override {
    const GolferEventHandler* golfer = InRound().golfer;
    return PoseOf(golfer ? golfer->GetCurrentEntry() : nullptr, out);
  }
  bool LeaveGolferToInterface() override { return LeaveGolferOutOfRoundView(); }
  bool FirstGolferSprite(GolferPose* out) override {
    const GolferEventHandler* golfer = InRound().golfer;
    return PoseOf(golfer ? golfer->GetFirstEntry() : nullptr, out);
  }
  static bool PoseOf(const GolferSpriteRecord* r, GolferPose* out) {
    if (!r || r->pose.movie < 0) return false;
    if (out) *out = r->pose;
    return true;
  }
  void ReplayHighlightShot() override { PlayHighlightInInterface(); }
  void RemoteMessage(uint32_t id, void*) override {
    AfterShotMessage(id);
    // The other machine's golfer has a result: a safe or aggressive plan of this machine's stands for nothing now.
    if (id == kGolfRemoteResult) ResetAggrSafeChoice();
  }
  void HoleReleased() override { DestroyGameUI(); }
  void DrawStandings(CTourneyDlg& dialog) override {
    DrawLeaderBoardPage(dialog);
    DrawLeaderBoard(dialog);
  }
  void DrawStatisticsPage(playerInfo_s& golfer, char* text, size_t size) override {
    FormatPlayerStatsText(golfer, text, size);
  }
  // Each standing comes after the result it follows is told.
  bool ShowShootoutStatus() override {
    return StatusShown([] {
      AnnounceShootoutResult(ShootoutWinner());
      ::ShowShootoutStatus(ShootoutWinner());
    });
  }
  bool ShowMatchPlayStatus() override {
    return StatusShown([] {
      AnnounceMatchResult();
      ::ShowMatchPlayStatus();
    });
  }
  bool ShowSkinsStatus() override { return StatusShown([] { ::ShowSkinsStatus(); }); }
  bool ShowSkinsHoleResult() override {
    bool shown = false;
    return StatusShown([&shown] { shown = ::ShowSkinsHoleResult(); }) && shown;
  }
  void ShowScoreCard(int flag) override {
    if (!GameUIBuilt()) return;
    // The hole that decided the game: its card is drawn and left on the screen, the game's own end (its result and
    // final card) following at once instead of waiting behind it for a key.
    if (const TGame* g = CurrentGame(); flag == 1 && g && g->gameOver) {
      if (!Svc().frontEnd->DialogsSuppressed()) {
        Svc().frontEnd->ShowScoreCardDialog(FrontEndProvider::kScoreCardShownOnce);
        UpdateScreen();
      }
      return;
    }
    // The card's first golfer row as the page shows it: the name, then each hole's text.
    const CardInput card = CurrentScoreCard(true, false);
    std::string row;
    for (const CardText& t : BuildScoreCard(card)) {
      if (t.row == kCardFirstGolferRow) row += t.text + " ";
    }
    NoteScoreCardPage(row);
    // The panel beside the card, as it stands while the card is up.
    LogPanelScores("Scores at the hole's end: ");
    // The round's own card page waits for the person at the end of a hole; the dialog is the menu bar's.
    (void)flag;
    ShowScoreCardPage(-1);
  }
  void DrawScoreCard(int32_t x, int32_t y, bool frontNine, bool putts) override {
    DrawScorecard(CurrentScoreCard(frontNine, putts), x, y);
  }
  void DrawPlayerStats(int slot, int32_t x, int32_t y, int32_t lineHeight) override {
    FillPlayerStats(slot, x, y, lineHeight);
  }
};

}  // namespace

RoundInterfaceProvider& InRoundProvider() {
  static RoundInterface provider;
  return provider;
}

void InstallRoundInterfaceServices() {
  Svc().round = &InRoundProvider();
  // The club records feed the launch, and the ball physics records every live shot for the replays.
  clubs::InstallClubRecords();
  InstallReplayBuffer();
  AfterShotScreenShown = [] { return AfterShotMenuShown(); };
  WaterWindSector = [] { return GetWindDirectionSector(); };
  // The arc stays over the flag, the water and every figure that moves under it.
  AnimationAreaRepainted = [](const MARect& area) { RedrawArcOverArea(area); };
  // The arc and its markers are hidden by the scenery in front of them through the live view's depth values.
  LiveViewDepthTested = [] { return CurrentTargetingHandler && CurrentTargetingHandler->ShownOverView(); };
}
