#include "roundui/shotui.h"
#include "roundui/shotbuttons.h"

#include <algorithm>
#include <cstdio>

#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/core/registry.h"
#include "frontend/calibration.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "golf/player.h"
#include "golf/golfmsg.h"
#include "golf/playerinfo.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/clubbar.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/shotcontrols.h"
#include "roundui/statusdlg.h"
#include "roundui/uishapes.h"

TShotUIManager::TShotUIManager() { flags = 0; }

TShotUIManager::~TShotUIManager() {
  if (InRound().shotUI == this) InRound().shotUI = nullptr;
}

int TShotUIManager::CreateControls() {
  anchorX = Facts().screenWidth - 1;
  anchorY = Facts().screenHeight - 1;
  if (const int16_t status = CreateList(12)) return status;
  // As in the round's own list, no key moves a focus along the controls: the arrows aim, or step the open list.
  list.keyboardNavigation = 0;
  return CreateShotControlMembers(this);
}

int TShotUIManager::BackgroundFrame() {
  return userWord && PersonToPlay() ? 1 : 2;
}

void TShotUIManager::LayoutControls() {
  const uint8_t* frame = GameUIFrame(kShapePanelBack, BackgroundFrame());
  if (!frame) frame = GameUIFrame(kShapePanelBack, 0);
  const MARect r = FrameRectAt(frame, anchorX, anchorY);
  left = r.left;
  top = r.top;
  right = r.right;
  bottom = r.bottom;
  if ((flags & kHandlerShown) && !(left == 0 && top == 0 && right == Facts().screenWidth && bottom == Facts().screenHeight)) {
    MaskPanel(false);
    if (PowerMeter) PowerMeter->MaskBody(false);
  }
}

int TShotUIManager::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (TEventHandlerGroup::OnMouseDown(x, y, buttons)) return 1;
  if (!(flags & kHandlerShown)) return 0;
  // A press on the panels, or on the safe and aggressive buttons' background beside the meter, is theirs even
  // where no control took it.
  const uint8_t* frame = GameUIFrame(kShapePanelBack, BackgroundFrame());
  return (frame && ShapePixelOpaqueAt(frame, anchorX, anchorY, x, y)) || HitAggrSafeBackground(x, y);
}

int TShotUIManager::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (TEventHandlerGroup::OnMouseUp(x, y, buttons)) return 1;
  if (!(flags & kHandlerShown)) return 0;
  const uint8_t* frame = GameUIFrame(kShapePanelBack, BackgroundFrame());
  return frame && ShapePixelOpaqueAt(frame, anchorX, anchorY, x, y);
}

int TShotUIManager::OnChar(uint16_t code) {
  if (OptionsListOnChar(code)) return 1;
  if (code == kKeyEnter && PopupOpen()) {
    EnterOnPopup();
    return 1;
  }
  // Escape shuts the open club pop-up (and its list) with nothing chosen, as a second click on its handle does.
  if (code == kKeyEscape && ClubPopupOpen()) {
    ToggleClubPopup();
    return 1;
  }
  if (code == ' ') {
    // A space over an open pop-up starts no swing: the group's own dispatch would hand it to the meter all the same.
    if (PopupOpen()) return 1;
    if (powerMeter && powerMeter->IsShownAndEnabled()) return powerMeter->OnChar(code);
  }
  return TEventHandlerGroup::OnChar(code);
}

void TShotUIManager::Draw(int redrawNow) {
  if (!(flags & kHandlerShown)) return;
  LayoutControls();
  if (!userWord) Erase(0);
  DrawUIFrame(GameUIFrame(kShapePanelBack, BackgroundFrame()), anchorX, anchorY);
  // The calibration panel keeps its early place in the list, so its controls take the pointer before those it
  // covers, but is drawn last, over every control of the panel.
  MA_EventHandler* calibration = nullptr;
  for (uint32_t i = 0; MA_EventHandler* e = list.At(i); ++i)
    if (e == CalibrationPanel) calibration = e;
    else e->Draw(redrawNow);
  // The open club pop-up is a box over the view: it lies over the panel's other controls, as its buttons take the
  // pointer before theirs.
  if (clubBar && ClubPopupOpen()) clubBar->Draw(redrawNow);
  if (calibration) calibration->Draw(redrawNow);
}

void TShotUIManager::RedrawBackdropIn(const MARect& r) {
  if (!(flags & kHandlerShown)) return;
  const ScreenClipScope clip(r);
  if (!clip.Empty()) DrawUIFrame(GameUIFrame(kShapePanelBack, BackgroundFrame()), anchorX, anchorY);
}

void TShotUIManager::Erase(int redrawNow) {
  if (!(flags & kHandlerShown)) return;
  if (left == 0 && top == 0 && right == Facts().screenWidth && bottom == Facts().screenHeight) return;
  if (powerMeter) powerMeter->Erase(0);
  const MARect r{left, top, right, bottom};
  RestoreScreenRect(&r);
  if (redrawNow) UpdateScreen();
}

void AdvanceToNextPlayer() {
  TGame* g = CurrentGame();
  if (!g) return;
  if (!g->playoff && !g->tieFlag) {
    g->ContinueAfterShot();
    return;
  }
  // A playoff hole still ends when it is played out; until then the golfers go in the order of the hole before.
  if (g->IsHoleComplete() || !g->players) {
    g->ContinueAfterShot();
    return;
  }
  g->players->OrderForNextHole(g->state.playOrder[0], g->state.round, g->state.hole);
  if (!g->ChooseNextPlayer()) {
    g->ContinueAfterShot();
    return;
  }
  PostGolfMessage(kGolfNextShot);
}

void TShotUIManager::UpdateControls() {
  if (!(flags & kHandlerShown)) return;
  LayoutControls();
  MaskPanel(true);
  if (PowerMeter) PowerMeter->MaskBody(true);
}

void TShotUIManager::RemaskPanel() {
  if (!masked_) return;
  masked_ = false;
  MaskPanel(false);
}

void RemaskShotPanel() {
  if (TShotUIManager* panel = InRound().shotUI) panel->RemaskPanel();
}

void TShotUIManager::MaskPanel(bool giveBack) {
  // The scene leaves the panel's pixels alone while it stands (bit 15 clear) and draws them again once it goes.
  if (masked_ == !giveBack) return;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  // Given back through the frame it was taken with, whatever the panel shows now.
  const uint8_t* frame = giveBack ? maskedFrame_ : GameUIFrame(kShapePanelBack, BackgroundFrame());
  if (!overlay.pixels || !frame) return;
  maskedFrame_ = frame;
  const MARect r = FrameRectAt(frame, anchorX, anchorY);
  for (int32_t y = std::max(0, r.top); y < std::min(overlay.height, r.bottom); ++y)
    for (int32_t x = std::max(0, r.left); x < std::min(overlay.width, r.right); ++x) {
      if (!ShapePixelOpaqueAt(frame, anchorX, anchorY, x, y)) continue;
      uint16_t& p = overlay.pixels[y * overlay.pitch + x];
      p = giveBack ? static_cast<uint16_t>(p | 0x8000) : static_cast<uint16_t>(p & 0x7FFF);
    }
  masked_ = !giveBack;
}

std::string GameMessageText(int index, const std::string& name) {
  static const char* const kTexts[] = {
      "This hole is halved.",
      "Players are tied.  Let's go to a playoff hole.",
      "Players are still tied. Let's go to another playoff hole.",
      "Players are tied.  Let's go to a tie breaker.  Farthest from the pin is eliminated.",
      "Players are still tied.  Let's shoot again!",
      " has won the match!",
      " has won the Shoot-Out!",
      " is out of the match."};
  if (index < 0 || index > 7) return {};
  return index >= 5 ? name + kTexts[index] : std::string(kTexts[index]);
}

void ShowGameMessage(int index, const std::string& name) {
  const std::string text = GameMessageText(index, name);
  if (text.empty()) return;
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->EraseAll(0);
  WriteLogLine(("Round message: " + text).c_str());
  // Nobody may be at the machine: the message goes by itself, soon in a game others wait on.
  const TGame* g = CurrentGame();
  Svc().frontEnd->ShowTimedNotice(text, g && g->IsNetworkGame() ? kGameMessageNetworkMs : kGameMessageMs);
}

namespace {

std::string NameOf(const TGame* g, int slot) {
  const TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  return p ? p->name : "";
}

// A shoot-out's standing may come up more than once after one elimination or shoot-off: each is told once.
const TPlayer* gToldOut = nullptr;
int gToldShootoff = 0;

}  // namespace

void AnnounceMatchResult() {
  auto* m = dynamic_cast<TMatchPlayGame*>(CurrentGame());
  if (!m || m->state.round >= kRounds || m->state.hole >= kHoles) return;
  if (m->holeResults[m->state.round][m->state.hole] == TMatchPlayGame::kHalved) ShowGameMessage(0, "");
  if ((!m->IsMatchOver() && !m->gameOver) || m->winnerTold) return;
  const int leader = m->GetLeader();
  for (int s = 0; leader >= 0 && s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = m->players->GetPlayer(s);
    if (p && (p->flags & kGolferTakesPart) && m->SideOf(s) == leader) {
      ShowGameMessage(5, p->name);
      m->winnerTold = 1;
      break;
    }
  }
}

bool ShowSkinsHoleResult() {
  auto* g = dynamic_cast<TSkinsGame*>(CurrentGame());
  // A game already over has its closing standing still to come: no hole of it is told now.
  if (!g || g->gameOver) return false;
  if (TMA_EventHandlerList* list = CurrentHandlerList()) list->EraseAll(0);
  if (g->halved) {
    ShowGameMessage(0, "");
    g->halved = 0;
  } else if (g->playoff) {
    ShowGameMessage(2, "");
  }
  ShowSkinsStatus();
  return true;
}

void AnnounceShootoutResult(int winner) {
  auto* g = dynamic_cast<TShootoutGame*>(CurrentGame());
  if (!g) return;
  if (winner >= 0) {
    ShowGameMessage(6, NameOf(g, winner));
    return;
  }
  if (!g->shootoffRunning) gToldShootoff = 0;
  if (g->shootoffRunning && g->shootoffCounter != gToldShootoff) {
    // The first shoot-off of a tie, then each one after it.
    gToldShootoff = g->shootoffCounter;
    ShowGameMessage(g->shootoffCounter <= 1 ? 3 : 4, "");
    return;
  }
  if (!g->lastEliminated) gToldOut = nullptr;
  if (g->lastEliminated && g->lastEliminated != gToldOut) {
    gToldOut = g->lastEliminated;
    ShowGameMessage(7, g->lastEliminated->name);
  }
}

std::string FormatMoney(int64_t value) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return (negative ? "-$" : "$") + out;
}
