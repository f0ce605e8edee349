#include "roundui/roundturn.h"
#include "roundui/aftershot.h"
#include "roundui/menubar.h"
#include "roundui/tips.h"
#include "roundui/input.h"
#include "scene/animlist.h"
#include "scene/movingcam.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <cmath>
#include <cstring>

#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "mmsystem.h"
#include "golf/golfmsg.h"
#include "framework/ui/displaymgr.h"
#include "golf/game.h"
#include "golf/gameflow.h"
#include "golf/golferfile.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/chatbox.h"
#include "roundui/clubbar.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/holeinfo.h"
#include "roundui/powermeter.h"
#include "roundui/replay.h"
#include "roundui/roundparts.h"
#include "roundui/roundview.h"
#include "roundui/shotclock.h"
#include "roundui/settingsbar.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "scene/golfview.h"
#include "roundui/shotresult.h"
#include "roundui/shotui.h"

namespace {

struct TurnState {
  bool awaitingSwing = false;
  bool computerHeld = false;  // a computer golfer's shot waits for the person's open settings
  bool viewDirty = true;
  bool partsDirty = false;
};
TurnState gTurn;

// Shows and enables the shot controls (on) or hides and disables them (off).
void OpenShotControls(bool on) {
  InRoundHandlers& h = InRound();
  if (!h.list) return;
  if (h.shotUI) {
    // The scene has the panel's area back before the panel goes.
    if (!on) h.shotUI->UpdateControls();
    h.shotUI->SetUserWord(on ? 1 : 0);
    h.shotUI->Show(on ? 1 : 0, 0);
    h.shotUI->Enable(on ? 1 : 0, 0);
    h.shotUI->list.ShowEach(on ? 1 : 0);
    h.shotUI->list.EnableEach(on ? 1 : 0);
    // The lie list shows only from the options list's "Choose lie" row.
    if (h.shotUI->liePopup) h.shotUI->liePopup->Show(0, 0);
  }
  if (h.targeting) {
    h.targeting->Show(on ? 1 : 0, 0);
    h.targeting->Enable(on ? 1 : 0, 0);
  }
  // "Shot", "Settings" and "Clubs" on the bar go with the shot controls.
  EnableShotItems(on ? 1 : 0);
  // A computer golfer practises on the range for as long as the person lets it: the settings toggle and the options
  // list, the person's ways off the range, stay on its turns.
  if (!on && ComputerPractisesOnRange() && h.shotUI) {
    h.shotUI->flags |= kHandlerShown | kHandlerEnabled;
    for (MA_EventHandler* way : {h.shotUI->settingsBar, h.shotUI->settingsPopup})
      if (way) way->flags |= kHandlerShown | kHandlerEnabled;
    EnableMenuBarItem(4, 1);
  }
  InvalidateRoundView();
}

// The shot starts aimed at the target with the club that reaches it (the putter on the green), the meter set for
// the golfer.
void PrepareShot(TPlayer* p) {
  p->CarryStandardBag();
  // The shot type leads the club choice: on the green a putt, off it no putt kept from the last shot (or the
  // golfer's file), which would make the choice the putter's.
  SetShotTypeForLie(p);
  if (p->IsTeeShot()) PlaceBallForShot(&MainView);
  else SetupShotAtStart(&MainView);
  p->clubChosenByHand = 0;
  // Off the green the shot is a full swing; on it a putt.
  const bool putt = p->currentClub == clubs::kPutter && p->IsBallOnGreen();
  if (!putt && p->shotType == kShotTypePutt) p->SetShotType(0);
  if (putt) p->SetShotType(kShotTypePutt);
  RefreshClubSelection();
  if (TPowerMeterUI* meter = PowerMeter) {
    meter->computer = p->IsComputer();
    meter->bigAllowance = p->model == 17;
    meter->distanceSetting = clubs::DistanceSetting(p);
    // The golfer's power guide: the suggested power marked on the meter.
    meter->showGuide = p->option3 == 1;
    meter->ResetValues();
    // The last swing's marks stay up until its shot is seen; the new shot's meter starts without them.
    meter->powerMark = meter->accuracyMark = kMeterNone;
    meter->UpdateShotClass();
  }
}

// The view set behind the start facing the target, which becomes the aim; the straight distance between them.
float FaceShot(const Vector3& start, const Vector3& target, TGolfView* view) {
  ShotAimPoint = target;
  const float dx = target.x - start.x, dy = target.y - start.y, dz = target.z - start.z;
  AimDistance = std::sqrt(dx * dx + dy * dy);
  if (view) {
    view->focusPoint = start;
    if (target.x != start.x || target.y != start.y) view->FaceGroundPoint(target);
  }
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

void SetShotTypeForLie(TPlayer* p) {
  if (p->IsBallOnGreen()) p->SetShotType(kShotTypePutt);
  else if (p->shotType == kShotTypePutt) p->SetShotType(0);
}

void PlaceBallForShot(TGolfView* view) {
  TPlayer* p = GolferToPlay();
  const TGame* g = CurrentGame();
  if (!p || !g) return;
  // A tee shot starts where the game puts the golfer's tee.
  Vector3 start, target;
  g->GetStartAndTarget(p->teeSetPlaced, &start, &target);
  const float d = FaceShot(start, target, view);
  p->SetBallPosition(d, target);
  p->CreateTargetingArc(target);
}

void SetupShotAtStart(TGolfView* view) {
  TPlayer* p = GolferToPlay();
  const TGame* g = CurrentGame();
  if (!p || !g) return;
  const Vector3 target = g->GetTargetPoint();
  const float d = FaceShot(p->ball.position, target, view);
  // A golfer of the running game gets the club for the distance (the putter for a putt); any other the putter
  // on the green, else the club it has.
  if (p->IsAssignedAndGameRunning())
    p->SetClub(clubs::ChooseClubForDistance(p, d, 0));
  else if ((p->ball.lie & 0x0F) == 7)
    p->SetClub(clubs::kPutter);
  p->ResetBall();
  clubs::PresetShotForClub(&p->ball, target, p);
  p->CreateTargetingArc(target);
}

void TPlayer::SetBallPosition(float distance, const Vector3& target) {
  ResetBall();
  if (!IsAssignedAndGameRunning()) return;
  SetClub(clubs::ChooseClubForDistance(this, distance, 0));
  clubs::PresetShotForClub(&ball, target, this);
}

void TPlayer::CreateTargetingArc(const Vector3& target) {
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  if (!arc) arc = static_cast<TargetingArcEventHandler*>(CreateTargetingHandler());
  if (arc) arc->Layout(&ball, target, this, true);
}

bool AwaitingSwing() { return gTurn.awaitingSwing; }

bool ComputerPractisesOnRange() {
  const TGame* g = CurrentGame();
  return g && g->roundRunning && g->mode == kModeDrivingRange && GolferToPlay() && !PersonToPlay();
}

namespace {

// On the range the person's settings (the bar, the options list, a dialog opened from them) stand still over the
// scene: a computer golfer does not play under them.
bool PersonHasSettingsOpen() {
  const TGame* g = CurrentGame();
  const TSettingsUI* bar = SettingsBar();
  return (bar && bar->Open()) || OptionsListOpen() || (g && g->dialogRunning);
}

}  // namespace

bool HoldComputerTurn() {
  const TGame* g = CurrentGame();
  if (!g || g->mode != kModeDrivingRange || !PersonHasSettingsOpen()) return false;
  gTurn.computerHeld = true;
  return true;
}

void ReleaseComputerTurn() {
  if (!gTurn.computerHeld || PersonHasSettingsOpen()) return;
  gTurn.computerHeld = false;
  // The person who left the range (Exit Game) leaves no shot to play.
  if (const TGame* g = CurrentGame(); g && g->roundRunning && !g->endedByUser) PostGolfMessage(kGolfShotBegins);
}

bool ComputerTurnHeld() { return gTurn.computerHeld; }

bool ActiveGolferSwingsPro() { return ActiveGolferRecord && ActiveGolferRecord->wordK != 0; }

namespace {
// The golfer's file keeps the swing type from the moment it is chosen: the next game reads the golfers back from
// their files, and a round the person ends writes none of them.
void KeepSwingTypeInGolferFile(const playerInfo_s& golfer) {
  const TGame* game = CurrentGame();
  if (!game || game->golferFolder.empty() || (golfer.flags & kGolferNoFile)) return;
  playerInfo_s kept;
  if (LoadGolferFile(game->golferFolder, golfer.name, kept) != kGolferFileOk) return;
  kept.wordK = golfer.wordK;
  kept.swingChanged = golfer.swingChanged;
  if (SaveGolferFile(game->golferFolder, kept) == kGolferFileDiskFull)
    TellDiskFull(std::string("Golfer ") + std::string(golfer.name, strnlen(golfer.name, sizeof golfer.name)));
}
}  // namespace

void SwitchActiveGolferSwingType() {
  playerInfo_s* g = ActiveGolferRecord;
  if (!g) return;
  if (g->wordK != 0) {
    g->wordK = 0;
  } else {
    g->wordK = 1;
    g->swingChanged = 1;
  }
  KeepSwingTypeInGolferFile(*g);
}

void InvalidateRoundView() { gTurn.viewDirty = true; }
void InvalidateRoundParts() { gTurn.partsDirty = true; }

bool TakeRoundViewRequest() {
  const bool asked = gTurn.viewDirty;
  gTurn.viewDirty = false;
  return asked;
}

bool GolferStandsAtAddress() {
  if (gTurn.awaitingSwing) return true;
  const uint32_t status = GetGolfStatus();
  const bool preShot = status == kGolfBeforeShot || status == kGolfShowGolfer || status == kGolfReady ||
                       status == kGolfShotBegins;
  return preShot && !GolfState.shotInProgress;
}

void RestartShotSetUp() {
  TGame* g = CurrentGame();
  TPlayer* p = GolferToPlay();
  if (g && p && gTurn.awaitingSwing) {
    g->PlaceGolferAtBall();
    g->SetUpView(false, false);
    PrepareShot(p);
  }
  ShowGolferToPlay();
}

void LogPanelScores(const char* what) {
  CHoleNumParGfx* panel = HolePanel;
  if (!panel) return;
  panel->RefreshScores();
  std::string shown;
  for (int s = 0; s < 4; ++s)
    if (!panel->names[s].empty()) shown += (shown.empty() ? "" : ", ") + panel->names[s] + " " + panel->scores[s];
  WriteLogLine((what + shown).c_str());
}

void ShowGolferToPlay() {
  if (!GameUIBuilt()) return;
  // A new turn: no shot of the last one waits any more.
  gTurn.computerHeld = false;
  TPlayer* p = GolferToPlay();
  if (p) {
    if (!PersonToPlay()) OpenShotControls(false);
    SetUpShotView(p->ball.position, ShotAimPoint);
    const TGame* g = CurrentGame();
    char line[96];
    std::snprintf(line, sizeof line, "Golfer to play: slot %d on hole %d, %s", g->state.currentPlayer,
                  g->state.hole + 1, p->IsComputer() ? "the computer's" : g->IsLocalTurn() ? "here" : "elsewhere");
    WriteLogLine(line);
  }
  UpdateGameUI(0, 0, 0, 0);
  // What the hole's panel tells of each golfer's score, as every machine of a network round shows it.
  LogPanelScores("Scores shown: ");
  // A line the person was typing when the last shot ended comes back for the next turn.
  if (TGameChat* chat = ChatBox()) chat->Resume();
  InvalidateRoundView();
}

void BeginPersonShot() {
  if (!GameUIBuilt()) return;
  CurrentHandlerList() = InRound().list;
  TGameUIManager& m = GameUIManager();
  m.inputEnabled = m.shotInputAllowed = 1;
  gTurn.awaitingSwing = true;
  if (TPlayer* p = GolferToPlay()) {
    PrepareShot(p);
    SetUpShotView(p->ball.position, ShotAimPoint);
  }
  OpenShotControls(true);
  // The shot starts with its arc up: predicted through the view just set up.
  if (TargetingArcEventHandler* arc = CurrentTargetingHandler) arc->FollowShot();
  // The turn is shown before a network round's step is agreed; only from here does a press start the swing.
  if (const TGame* g = CurrentGame()) {
    char line[64];
    std::snprintf(line, sizeof line, "Swing awaited: slot %d on hole %d", g->state.currentPlayer, g->state.hole + 1);
    WriteLogLine(line);
  }
}

void FinishPersonShot() {
  gTurn.awaitingSwing = false;
  OpenShotControls(false);
  FlyLaunchedShot();
  InvalidateRoundView();
  Svc().round->BeginAfterShot();
}

void EndTurnWithoutShot() {
  if (!gTurn.awaitingSwing) return;
  gTurn.awaitingSwing = false;
  OpenShotControls(false);
  InvalidateRoundView();
}

namespace {

// The crowd answers what the replay showed: where its last frame left the ball, and what its current event says.
void TellShotReplayEnded() {
  const TPlayer* p = GolferToPlay();
  if (!p) return;
  const bool replayed = GetReplayFrameCount() > 0;
  const Vector3* last = GetLastReplayBallPos();
  const float at[3] = {last->x, last->y, last->z};
  const uint8_t* event = GetPlaybackEvent();
  Svc().sound->ShotReplayEnded(p->ball.Flag(kBallFlagHoled) != 0, replayed ? at : nullptr,
                               replayed && event[kBallFlagObjectHit] != 0);
}

// Another machine's shot has come to rest here: the panels tell its lie as its ball state holds it (in the cup
// too) and the length of the shot.
void TellRemoteShotLie() {
  const TGame* g = CurrentGame();
  if (!g || !g->networked || g->IsLocalTurn()) return;
  UpdateShotInfoPanels(2);
  RedrawShotInfoPanels();
  if (const TShotLieInfoUI* lie = LiePanel)
    WriteLogLine(("Lie of a shot from elsewhere: " + lie->name + lie->suffix).c_str());
}

}  // namespace

void EndShotInInterface() {
  if (const TGame* g = CurrentGame()) {
    char line[64];
    std::snprintf(line, sizeof line, "Shot in flight: slot %d on hole %d", g->state.currentPlayer, g->state.hole + 1);
    WriteLogLine(line);
  }
  if (TGameChat* chat = ChatBox()) chat->Suspend();
  Svc().sound->ShotReplayStarts();
  PlayShotBack();
  TellShotReplayEnded();
  TellRemoteShotLie();
  Tips().CountShotForTip();
  // The ball at rest is on the screen before the result and the menu are drawn over it.
  PresentRoundFrame();
  // A shot played after the time had run out is an infraction.
  if (TShotClockUI* clock = ShotClock(); clock && clock->expired) clock->OnTimeExpired();
  if (!BeginAfterShotChoice()) PostGolfMessage(kGolfBallStopped);
}

void PlayHighlightInInterface() {
  Svc().sound->ShotReplayStarts();
  // The saved shot is shown as the after-shot menu's Auto Replay: the pointer hidden, the golfer swings where the shot
  // was played, the ball flies, filmed by the ball camera or the reverse one as the clock falls (with the 3D card);
  // a key or a button ends it.
  if (AfterShotHandler()) OnReplayCameraChoice(kReplayCameraAuto);
  else PlayShotReplayAuto(kReplayCameraAuto);
  TellShotReplayEnded();
  // The highlights screen follows the replay's last frame: the hole drawn again now would show the golfer at address
  // where the ball came to rest, a picture the replay never had.
}

namespace {
// The clean background under the interface's parts over the view (overlay bit 15 clear) becomes the scene just drawn:
// the interface is then erased onto the scene and drawn anew, so a part that blends with what lies under it (a
// translucent frame, a darkened box) or changes its text blends with the scene, not with its own last picture (each
// redraw of the view moved it on a step, and a changed distance was written over the old one).
void SceneUnderInterface() {
  const Image16 scene = Svc().scene->GolfViewImage(), overlay = Svc().scene->GolfViewOverlay();
  ImageRecord* clean = RoleImage(kRoleErase);
  WindowDesc* w = clean ? clean->window : nullptr;
  if (!scene.pixels || !overlay.pixels || !w || w->depth != 16 || !w->pixels) return;
  const int32_t width = std::min({scene.width, overlay.width, w->width}), height = std::min({scene.height, overlay.height, w->height});
  for (int32_t y = 0; y < height; ++y) {
    const uint16_t* from = scene.pixels + static_cast<size_t>(y) * scene.pitch;
    const uint16_t* mask = overlay.pixels + static_cast<size_t>(y) * overlay.pitch;
    auto* to = reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes);
    int32_t x = 0;
    // Most of the view has no part over it: four pixels at a time are passed over while all four are the scene's.
    for (; x + 4 <= width; x += 4) {
      uint64_t four;
      std::memcpy(&four, mask + x, sizeof four);
      if ((four & 0x8000800080008000ull) == 0x8000800080008000ull) continue;
      for (int32_t k = x; k < x + 4; ++k)
        if (!(mask[k] & 0x8000)) to[k] = from[k];
    }
    for (; x < width; ++x)
      if (!(mask[x] & 0x8000)) to[x] = from[x];
  }
}
}  // namespace

void DrawRoundPartsOverView() {
  InRoundHandlers& h = InRound();
  if (!h.list || !DisplayMgr().open) return;
  SceneUnderInterface();
  TMA_EventHandlerList* current = CurrentHandlerList();
  // Erased onto the scene just drawn, the parts need no new one: the view they ask for as they erase is not drawn
  // again (each redraw would otherwise ask for the next, and the view was drawn without end).
  const bool drawAgain = gTurn.viewDirty;
  h.list->EraseAll(0);
  if (current && current != h.list) current->EraseAll(0);
  gTurn.viewDirty = drawAgain;
  // The frame rate the shot's camera wrote at its end stays on the view, under the parts, until the choice is made.
  RedrawFrameRateNote();
  if (current && current != h.list) h.list->DrawAll(0);
  // The result banners lie over the controls, the after-shot menu over them.
  RedrawResultBanners();
  if (current) current->DrawAll(0);
  // The demo's line on the bottom line of every picture of the view, as the animation list's passes draw it: a
  // view drawn afresh between two due passes would otherwise be shown without it.
  if (DemoRunning()) AnimationList().DrawDemoBanner();
}

bool PresentRoundFrame() {
  InRoundHandlers& h = InRound();
  if (!h.list || !DisplayMgr().open) return false;
  // A view drawn through a 3D card is shown once the interface and the scene's step are drawn over it.
  const bool redraw = gTurn.viewDirty || gTurn.partsDirty;
  if (redraw) {
    // Only the parts over the view changed: the view's last picture goes back under them instead of a new one.
    const bool partsOnly = !gTurn.viewDirty;
    gTurn.viewDirty = gTurn.partsDirty = false;
    Svc().scene->HoldGolfViewPresent(true);
    if (!partsOnly || !PutRoundViewBack()) DrawRoundView(true);
    DrawRoundPartsOverView();
    // The golfer's sprite, drawn over the view a step of its waggle later than the view's golfer (drawing takes its
    // time), would be a second golfer: the view is drawn again with it before the frame is shown. A step that comes
    // between them again (twice at most) is left to the next frame, which the sprite has asked for.
    const GolferEventHandler* golfer = h.golfer;
    for (int again = 0; again < 2 && golfer && golfer->DrawnUnlikeView(); ++again) {
      gTurn.viewDirty = false;
      DrawRoundView(true);
      DrawRoundPartsOverView();
    }
  }
  // The scene's step between shots: its water moves while the golfer aims.
  Svc().scene->UpdateSceneAnimations(timeGetTime());
  if (redraw) Svc().scene->HoldGolfViewPresent(false);
  UpdateScreen();
  return true;
}

namespace {
std::atomic<int> gCardPages{0};
std::mutex gCardMutex;
std::string gCardRow;
}  // namespace

int ScoreCardPagesShown() { return gCardPages.load(); }
void NoteScoreCardPage(const std::string& row) {
  std::lock_guard<std::mutex> lock(gCardMutex);
  gCardRow = row;
  ++gCardPages;
}

std::string LastCardGolferRow() {
  std::lock_guard<std::mutex> lock(gCardMutex);
  return gCardRow;
}
