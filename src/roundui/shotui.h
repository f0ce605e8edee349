// The shot set-up controls in the lower right corner: one group with the club bar, the power meter, the lie and
// settings pop-up lists and the panels, drawn over one background panel laid out from the screen's bottom-right
// pixel; it routes Enter and the space bar. Beside it the turn-flow services: the next golfer, the round's
// standard messages and money texts.
#pragma once

#include <cstdint>
#include <string>

#include "framework/ui/handlergroup.h"

class TShotUIManager : public TEventHandlerGroup {
 public:
  TShotUIManager();
  ~TShotUIManager() override;

  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override;
  int OnChar(uint16_t code) override;
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;

  // Sets the anchor, creates the group's list and the members; 0 or an error code.
  int CreateControls();
  // The background frame for the current turn: 1 full panel, 2 reduced panel.
  int BackgroundFrame();
  // The panel's backdrop drawn again inside the rectangle only (a member erased there stands on it).
  void RedrawBackdropIn(const MARect& r);
  // Places the group's rectangle from the current background frame; while shown the scene leaves the panel alone.
  void LayoutControls();
  // The panel's pixels given back to the scene (the controls going, or laid out again).
  void UpdateControls();
  bool PanelMasked() const { return masked_; }
  // Something over the panel gave its rectangle back to the scene: the panel's own pixels are kept from it again.
  void RemaskPanel();

  int32_t anchorX = 0, anchorY = 0;
  MA_EventHandler* clubBar = nullptr;
  MA_EventHandler* powerMeter = nullptr;  // space starts the swing
  MA_EventHandler* liePopup = nullptr;
  MA_EventHandler* settingsPopup = nullptr;
  MA_EventHandler* settingsBar = nullptr;  // the toggle and the row of settings buttons

 private:
  void MaskPanel(bool giveBack);
  bool masked_ = false;
  const uint8_t* maskedFrame_ = nullptr;
};

// The shot panel, when it stands, keeps its pixels from the scene again (after a list or a button over it went).
void RemaskShotPanel();

// The game's tie flags clear: the game goes on after the shot; otherwise the next golfer of the playoff is made
// current and 0x713 is posted.
void AdvanceToNextPlayer();
// Text number `index` of the round's standard messages (5 to 7 follow the given name).
std::string GameMessageText(int index, const std::string& name);
// Shows that message in the message dialog, which closes by itself (sooner in a network game).
constexpr uint32_t kGameMessageMs = 25000, kGameMessageNetworkMs = 6000;
void ShowGameMessage(int index, const std::string& name);
// The round's results told as the standings come up, each once: a halved hole and the match's winner; a skins hole
// carried over; the shoot-out's winner, its tie breakers and the golfer who went out.
void AnnounceMatchResult();
// Between the holes of a skins game, while the game is not over: the halved hole or the playoff told, then the
// standing. True when the standing was shown (its close sends the round on).
bool ShowSkinsHoleResult();
void AnnounceShootoutResult(int winner);
// "$" and the value with a comma before every group of three digits from the right.
std::string FormatMoney(int64_t value);
