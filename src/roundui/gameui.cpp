#include "roundui/gameui.h"
#include "roundui/targeting.h"

#include <atomic>
#include <algorithm>
#include <new>
#include <vector>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "golf/player.h"
#include "scene/golfview.h"
#include "scene/softwalk.h"
#include "roundui/chatbox.h"
#include "roundui/micbutton.h"
#include "roundui/shotclock.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/holeinfo.h"
#include "roundui/inroundbutton.h"
#include "roundui/input.h"
#include "roundui/menubar.h"
#include "roundui/overheadui.h"
#include "roundui/shotbuttons.h"
#include "roundui/tips.h"
#include "roundui/roundparts.h"
#include "roundui/roundturn.h"
#include "roundui/shotpanels.h"
#include "roundui/shotui.h"
#include "roundui/uishapes.h"

InRoundHandlers& InRound() {
  static InRoundHandlers handlers;
  return handlers;
}

TMA_EventHandlerList*& CurrentHandlerList() {
  static TMA_EventHandlerList* current = nullptr;
  return current;
}

TGameUIManager& GameUIManager() {
  static TGameUIManager manager;
  return manager;
}

TPlayer* GolferToPlay() {
  TGame* g = CurrentGame();
  return g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
}

bool PersonToPlay() {
  TGame* g = CurrentGame();
  TPlayer* p = GolferToPlay();
  // The record's person bit, not the object's class: it travels with the golfer's file and the network exchange.
  return p && (p->flags & kGolferFlag5) && g->IsLocalTurn();
}

int TGameUIManager::CreateControls(TMA_EventHandlerList* list, int tournamentReport, int chat) {
  shotInputAllowed = static_cast<uint32_t>(tournamentReport);
  chatAllowed = static_cast<uint32_t>(chat);
  InRoundHandlers& h = InRound();
  if (!h.shotUI) {
    h.shotUI = new (std::nothrow) TShotUIManager;
    if (!h.shotUI) return ERR_MEMORYFULL;
    if (h.shotUI->CreateControls() != 0) {
      delete h.shotUI;
      h.shotUI = nullptr;
      return ERR_MEMORYFULL;
    }
  }
  if (const int16_t status = list->AddHandler(h.shotUI)) return status;
  int result = 0;
  TGame* g = CurrentGame();
  // Golfers of a network round type to each other.
  if (chat && ChatBoxWanted(g)) {
    if (!h.chat) h.chat = CreateChatBox();
    if (!h.chat) return ERR_MEMORYFULL;
    if (const int16_t status = list->AddHandler(h.chat)) return status;
    // ... and talk, where the network carries voice.
    if (!h.mic && Svc().network->VoiceExists()) {
      auto* mic = new (std::nothrow) TMicButton;
      if (mic && list->AddHandler(mic) == 0) h.mic = mic;
      else delete mic;
    }
  }
  if (g && g->IsShotClockOn()) {
    if (!h.shotClock) h.shotClock = CreateShotClock();
    if (!h.shotClock || list->AddHandler(h.shotClock) != 0) result = ERR_MEMORYFULL;
  }
  return result;
}

// ---- golfer sprites -------------------------------------------------------------------------------------------

GolferEventHandler::GolferEventHandler(uint32_t handlerFlags) : MA_EventHandler(handlerFlags, 0, 0, 0, 0) {}

int SpecialGolferAnimIndex(const TPlayer& golfer, int animationValue) {
  return golfer.SpecialAnimationCount(animationValue);
}

int GetGolferViewSide(const TPlayer& golfer, int animationValue) {
  const int value = animationValue >= 10 ? SpecialGolferAnimIndex(golfer, animationValue) : animationValue;
  switch (value) {
    case 2: return 1;
    case 4: return 2;
    case 6: case 8: return 3;
    default: return 0;
  }
}

uint16_t GolferDepthKey(float d, bool fullWidth) {
  if (d >= 350.0f) return 0xfffe;
  if (d <= 0.0f) return 0x8000;
  uint32_t key = static_cast<uint32_t>(static_cast<int64_t>(d * 65536.0f) / 700) & ~1u;
  if (fullWidth) key |= 0x8000;
  return static_cast<uint16_t>(key);
}

namespace {

bool MainViewFullWidth() { return MainView.viewWidth >= Facts().screenWidth; }

// Where a golfer stands on the screen of the main view, its figure height and its depth key.
void PlaceRecord(GolferSpriteRecord& r, const TPlayer& golfer) {
  ScreenPointF feet, head;
  MainView.ProjectToScreenFloat(golfer.ball.position, &feet);
  MainView.ProjectToScreenFloat(Vector3{golfer.ball.position.x, golfer.ball.position.y, golfer.ball.position.z + 2.0f},
                                &head);
  r.x = static_cast<int32_t>(feet.x);
  r.y = static_cast<int32_t>(feet.y);
  r.screenValue = static_cast<int32_t>(feet.y - head.y);
  r.depthKey = GolferDepthKey(feet.Z, MainViewFullWidth());
  // Software pictures stand a little nearer than the golfer's feet.
  if (!Facts().hardwareDisplay) r.depthKey = r.depthKey > 138 ? static_cast<uint16_t>(r.depthKey - 138) : 1;
}

}  // namespace

namespace {

// The record lets go of its picture: unlocked and freed.
void ReleaseRecordGraphic(GolferSpriteRecord& r) {
  if (r.graphic.lockedHandle) GfxUnlock(&r.graphic);
  if (r.graphic.type) GfxFree(&r.graphic);
  r.graphic = GraphicRecord{};
  r.pose.picture = nullptr;
}

// The record takes a copy of the posed frame of its own, kept locked so the scene can draw from it at any time.
void CopyPoseIntoRecord(GolferSpriteRecord& r) {
  std::vector<uint8_t> frame;
  if (!GolferPoseFrame(r.pose, &frame)) return;
  if (GfxLoadDecodedFrame(&r.graphic, frame.data(), frame.size(), 0) != 0) {
    r.graphic = GraphicRecord{};
    return;
  }
  if (GfxLock(&r.graphic) != 0) {
    GfxFree(&r.graphic);
    r.graphic = GraphicRecord{};
    return;
  }
  // Pixels of value 0 are the ground showing through.
  r.graphic.transparent = 1;
  r.pose.picture = r.graphic.shape;
}

}  // namespace

GolferEventHandler::~GolferEventHandler() {
  for (int slot = 0; slot < 4; ++slot)
    if (setUp[slot])
      for (auto& side : records) ReleaseRecordGraphic(side[slot]);
}

void GolferEventHandler::BuildRecord(TPlayer& golfer, int side, int animationIndex) {
  const TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : 0;
  if (side < 0 || side > 3 || slot < 0 || slot > 3) return;
  golfer.modelWord = 0x30;
  golfer.PlaceGolferModel(animationIndex, golfer.ball.position);
  golfer.LoadGolferAnimation(animationIndex);
  GolferSpriteRecord& r = records[side][slot];
  if (setUp[slot]) ReleaseRecordGraphic(r);
  ReleaseRecordGraphic(r);  // a column half built before stays no longer
  r = GolferSpriteRecord{};
  r.pose = golfer.modelPose;
  r.pose.picture = nullptr;
  CopyPoseIntoRecord(r);
  r.shown = r.drawn = r.live = 1;
  r.word = 0;
  PlaceRecord(r, golfer);
  builtWith[side][slot] = AnimationValue();
}

const GolferSpriteRecord* GolferEventHandler::GetCurrentEntry() const {
  const TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  if (slot < 0 || slot > 3 || !setUp[slot]) return nullptr;
  return &records[currentSide >= 0 && currentSide < 4 ? currentSide : 0][slot];
}

void GolferEventHandler::Update(int golferSlot, int) {
  if (golferSlot < 0 || golferSlot > 3) return;
  TGame* g = CurrentGame();
  TPlayer* golfer = g && g->players ? g->players->GetPlayer(golferSlot) : nullptr;
  if (!golfer) return;
  // With the dynamic camera the sprite is seen from the side the golfer's animation faces.
  const bool dynamicCamera = (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (dynamicCamera) currentSide = GetGolferViewSide(*golfer, AnimationValue());
  if (!setUp[golferSlot]) {
    if (!dynamicCamera) currentSide = -1;
    lastAnimation = -1;
    lastModel = golfer->model;
    for (int side = 0; side < 4; ++side) BuildRecord(*golfer, side, side * 2);
    setUp[golferSlot] = 1;
    return;
  }
  for (int side = 0; side < 4; ++side) {
    GolferSpriteRecord& r = records[side][golferSlot];
    // A record posed for another club is posed again (the putter stands the golfer over the ball differently).
    golfer->LoadGolferAnimation(side * 2);
    if (golfer->modelPose.movie != r.pose.movie) {
      ReleaseRecordGraphic(r);
      r.pose = golfer->modelPose;
      r.pose.picture = nullptr;
      CopyPoseIntoRecord(r);
    }
    PlaceRecord(r, *golfer);
  }
}

void GolferEventHandler::Draw(int redrawNow) {
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  if (slot < 0 || slot > 3 || !setUp[slot] || (userWord != 0 && !redrawNow)) return;
  TPlayer* golfer = g->players ? g->players->GetPlayer(slot) : nullptr;
  if (!golfer) return;
  const bool dynamicCamera = (golfer->viewChoices & kDynamicCameraBit) != 0;
  if (!dynamicCamera && !(flags & kHandlerShown)) return;
  const int32_t value = AnimationValue();
  const int side = dynamicCamera ? GetGolferViewSide(*golfer, value) : currentSide >= 0 && currentSide < 4 ? currentSide : 0;
  // The golfer's animation has moved on since the record was built: the record is built again first.
  if (builtWith[side][slot] != value) {
    const int32_t kept = currentSide;
    BuildRecord(*golfer, side, side * 2);
    currentSide = kept;
  }
  lastAnimation = value;
  GolferSpriteRecord& r = records[side][slot];
  // Placed from the view as it is now: the view may have moved (its camera place changed) since the record was
  // placed, and the scene draws the golfer where the view puts it.
  PlaceRecord(r, *golfer);
  currentSide = dynamicCamera ? side : currentSide;
  ImageRecord* screen = DrawnImage();
  if (!r.graphic.shape || !screen || !screen->window || r.screenValue <= 0 || r.pose.figureHeight <= 0) return;
  // Drawn as the scene draws it: the figure's height on the screen over its height in the movie, the feet on the
  // hot spot, clipped to the main view.
  const double scale = r.screenValue / (2.0 * (r.pose.figureHeight / 65536.0));
  const int32_t w = static_cast<int32_t>(r.graphic.width * scale), h = static_cast<int32_t>(r.graphic.height * scale);
  if (w <= 0 || h <= 0) return;
  const GfxRect clip{MainView.viewLeft, MainView.viewTop, MainView.viewLeft + MainView.viewWidth,
                     MainView.viewTop + MainView.viewHeight};
  // What lies under the sprite is kept: where a part of the interface stands over the view (its overlay bit 15
  // clear) the scene leaves the pixels alone, and so does the golfer.
  WindowDesc* win = screen->window;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  const bool masked = overlay.pixels && win->depth == 16 && win->pixels;
  const MARect box{std::max(clip.left, MainView.viewLeft + r.x - w), std::max(clip.top, MainView.viewTop + r.y - h),
                   std::min(clip.right, MainView.viewLeft + r.x + w), std::min(clip.bottom, MainView.viewTop + r.y + h)};
  std::vector<uint16_t> under;
  const auto row = [win](int32_t y) { return reinterpret_cast<uint16_t*>(win->pixels + y * win->rowbytes); };
  if (masked && box.right > box.left && box.bottom > box.top)
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, win->height); ++y)
      for (int32_t x = std::max(box.left, 0); x < std::min(box.right, win->width); ++x) under.push_back(row(y)[x]);
  GfxRect covered{-1, -1, -1, -1};
  GfxDrawScaledClipped(&r.graphic, win, &covered, w, h, MainView.viewLeft + r.x, MainView.viewTop + r.y, &clip);
  if (covered.left < 0) return;
  if (!under.empty()) {
    size_t i = 0;
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, win->height); ++y)
      for (int32_t x = std::max(box.left, 0); x < std::min(box.right, win->width); ++x, ++i) {
        const bool sceneArea = y < overlay.height && x < overlay.width &&
                               (overlay.pixels[static_cast<size_t>(y) * overlay.pitch + x] & 0x8000) != 0;
        if (!sceneArea) row(y)[x] = under[i];
      }
  }
  drawnRect = MARect{covered.left, covered.top, covered.right, covered.bottom};
  if (redrawNow) BlitImage(DisplayImage(), drawnRect, screen, drawnRect);
  else AddDirtyRect(drawnRect);
}

void GolferEventHandler::Erase(int redrawNow) {
  TGame* g = CurrentGame();
  const int slot = g ? g->state.currentPlayer : -1;
  const TShotUIManager* shot = InRound().shotUI;
  if (!shot || !shot->userWord || slot < 0 || slot > 3 || !setUp[slot] || !(flags & kHandlerShown)) return;
  if (drawnRect.right <= drawnRect.left || drawnRect.bottom <= drawnRect.top) return;
  BlitImage(DrawnImage(), drawnRect, RoleImage(kRoleErase), drawnRect);
  if (redrawNow) BlitImage(DisplayImage(), drawnRect, DrawnImage(), drawnRect);
  else AddDirtyRect(drawnRect);
}

// ---- build, update, destroy -------------------------------------------------------------------------------------

namespace {

void FailBuild(int code) { ShowErrorBox(code, false); }

}  // namespace

bool GameUIBuilt() { return InRound().list != nullptr; }

int ResetInRoundUI() {
  RelayoutHoleAndShotUI();
  if (HolePanel) HolePanel->RefreshNamesAndScores();
  Tips().ClearTipOffer();
  UpdateShotInfoPanels(0);
  RedrawShotInfoPanels();
  return 0;
}

void RelayoutHoleAndShotUI() {
  InRoundHandlers& h = InRound();
  if (h.holeGraphic) {
    h.holeGraphic->SetUserWord(0);
    if (HolePanel) HolePanel->RefreshHoleLabel();
  }
  if (h.shotUI) {
    h.shotUI->SetUserWord(0);
    // The reduced panel's area is not the full one's: the scene has the old one back first.
    h.shotUI->UpdateControls();
    h.shotUI->LayoutControls();
  }
}

namespace {
std::atomic<int> gScreenLayouts{0};
}  // namespace

void ViewUpdateScreenLayout() {
  InRoundHandlers& h = InRound();
  if (!h.list) return;
  // Each part keeps what it shows (the shot group its full or reduced panel); only places change.
  if (h.holeGraphic && HolePanel) HolePanel->RefreshHoleLabel();
  if (h.shotUI) h.shotUI->LayoutControls();
  // The overhead view follows the golfer's choice: shown, or its rectangle handed back to the scene.
  if (h.overhead && (h.overhead->flags & kHandlerShown)) h.overhead->Draw(0);
  if (h.shotClock) {
    h.shotClock->Erase(0);
    h.shotClock->Draw(0);
  }
  InvalidateRoundView();
  ++gScreenLayouts;
}

int ScreenLayoutsDone() { return gScreenLayouts.load(); }

void UpdateShotInfoPanels(int value) { RefreshShotInfoPanels(value); }

void RedrawShotInfoPanels() {
  TShotUIManager* shot = InRound().shotUI;
  if (!shot) return;
  if (!shot->userWord) {
    shot->Draw(0);
    return;
  }
  for (MA_EventHandler* panel : {static_cast<MA_EventHandler*>(LiePanel), static_cast<MA_EventHandler*>(DistancePanel)})
    if (panel) {
      panel->Erase(0);
      panel->Draw(0);
    }
}

void BuildGameUI() {
  InRoundHandlers& h = InRound();
  if (h.list) {
    if (const int status = ResetInRoundUI()) {
      FailBuild(status);
      return;
    }
    if (h.golfer) h.golfer->Show(1, 1);
    ViewUpdateScreenLayout();
    CurrentHandlerList() = h.list;
    h.list->DrawAll(0);
    if (h.chat) h.chat->Redraw();
    return;
  }
  LoadGameUIShapes(GameUIFolder());
  if (!StandardFonts[0] && Facts().fontFolder && *Facts().fontFolder) FontLoadStandardSet(Facts().fontFolder);

  h.list = new (std::nothrow) TGameUIEventHandlerList;
  if (!h.list) return FailBuild(ERR_MEMORYFULL);
  if (const int16_t status = h.list->CreateList(12)) return FailBuild(status);
  h.list->keyboardNavigation = 0;
  h.list->reverseDrawing = 1;

  // A golfer's shot set up before the interface was built made the aiming control already.
  if (!h.targeting) h.targeting = CurrentTargetingHandler ? CurrentTargetingHandler : CreateTargetingHandler();
  h.list->targeting = h.targeting;

  GameUIManager().CreateControls(h.list, 1, 1);

  if (!h.overhead) h.overhead = CreateOverheadHandler();
  if (h.overhead)
    if (const int16_t status = h.list->AddHandler(h.overhead)) return FailBuild(status);

  // A new round: the hole panel, and the tips button with nothing offered yet.
  Tips().Reset();
  if (!h.holeGraphic) h.holeGraphic = CreateHolePanel();
  if (h.holeGraphic)
    if (const int16_t status = h.list->AddHandler(h.holeGraphic)) return FailBuild(status);
  if (MA_EventHandler* tips = Tips().Setup())
    if (const int16_t status = h.list->AddHandler(tips)) return FailBuild(status);

  h.golfer = new (std::nothrow) GolferEventHandler(4);
  if (!h.golfer) return FailBuild(ERR_MEMORYFULL);
  if (const int16_t status = h.list->AddHandler(h.golfer)) return FailBuild(status);

  h.afterShot = CreateAfterShotList();
  // Both lists show the one menu bar.
  if (const int status = InstallMenuBar(h.list)) return FailBuild(status);
  if (h.afterShot)
    if (const int status = InstallMenuBar(h.afterShot)) return FailBuild(status);
  if (const int status = BuildRoundMenuBar()) return FailBuild(status);

  if (h.targeting)
    if (const int16_t status = h.list->AddHandler(h.targeting)) return FailBuild(status);

  TGameUIManager& m = GameUIManager();
  m.inputEnabled = m.shotInputAllowed = m.chatAllowed = 1;

  if (!h.textStrip) {
    int32_t lineHeight = 16;
    if (StandardFonts[0]) {
      FontSelect(StandardFonts[0], DrawnImage(), 0, 0, 0, 0, 0);
      lineHeight = FontHeight();
    }
    h.textStrip = trycreatewindowadr(Facts().screenWidth, static_cast<int32_t>(lineHeight * 1.6f), 16);
  }
  ClearReplayPlaying();

  CurrentHandlerList() = h.list;
  h.list->ShowEach(0);
  h.list->EnableEach(0);
  // The chat box is not a turn's control: it takes lines and ages them in every golfer's turn, as long as the
  // round allows chat (disabled, its lines never went).
  if (h.chat) {
    h.chat->Enable(1, 0);
    h.chat->Redraw();
  }
  if (TGameChat* chat = ChatBox()) chat->Resume();
}

void UpdateGameUI(int redrawNow, int flagA, int flagB, int flagC) {
  InRoundHandlers& h = InRound();
  TGame* g = CurrentGame();
  if (g && g->IsNetworkGame() && h.chat) {
    h.chat->Redraw();
    if (TMA_EventHandlerList* current = CurrentHandlerList()) current->captured = 0;
  }
  if (h.golfer) {
    h.golfer->Update(g ? g->state.currentPlayer : 0, flagC);
    h.golfer->Show(flagB ? 0 : 1, 1);
  }
  (void)flagA;
  // From the first golfer shown the hole panel stays up, and the overhead view while it is chosen; the tips
  // button lives while a person plays.
  if (h.holeGraphic) h.holeGraphic->Show(1, 0);
  if (h.overhead) h.overhead->Show(1, 0);
  if (Tips().button) {
    Tips().button->Show(1, 0);
    Tips().button->Enable(1, 0);
  }
  RedrawShotControls();
  // The self-running demo's notice stands on the menu bar.
  if (DemoRunning()) DrawMenuBar();
  if (redrawNow) UpdateScreen();
}

void DestroyGameUI() {
  InRoundHandlers& h = InRound();
  // A new hole starts without a safe or aggressive plan.
  ResetAggrSafeChoice();
  AggrSafeChoice() = kChoiceNone;
  TMA_EventHandlerList*& current = CurrentHandlerList();
  if (current && current != h.afterShot && current != h.list) delete current;
  current = nullptr;
  // The scene draws over the chat's areas again.
  if (TGameChat* chat = ChatBox()) chat->Unmask();
  if (h.afterShot) {
    if (h.mic) h.afterShot->RemoveHandler(h.mic);
    if (h.chat) h.afterShot->RemoveHandler(h.chat);
    DestroyAfterShotList();
    h.afterShot = nullptr;
  }
  if (h.list) {
    // The list lets go of every handler it holds; the ones nobody else holds go with it.
    delete h.list;
    h.list = nullptr;
  }
  h.overhead = nullptr;
  Overhead().Release();
  h.holeGraphic = nullptr;
  h.targeting = nullptr;
  h.golfer = nullptr;
  // The chat box and the mic button live only in the lists.
  h.chat = nullptr;
  h.mic = nullptr;
  FreeGameUIShapes();
  if (h.textStrip) {
    removewindow(h.textStrip);
    h.textStrip = nullptr;
  }
}
