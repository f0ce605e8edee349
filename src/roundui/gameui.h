// The in-round interface's root: the in-round handler list with the permanent in-round handlers, the manager
// whose three flags gate input during a turn, the golfer sprite handler, and the build, update and tear-down
// entry points that the golf messages drive.
#pragma once

#include <cstdint>
#include <vector>

#include "course/vector3.h"
#include "framework/core/gfxrecord.h"
#include "framework/core/services.h"
#include "framework/ui/eventhandler.h"
#include "framework/ui/handlergroup.h"

class TShotUIManager;
class GolferEventHandler;
class TPowerMeterUI;
struct WindowDesc;

// The in-round list: draws its entries from the last added to the first and moves no focus with the keys.
class TGameUIEventHandlerList : public TMA_EventHandlerList {
 public:
  TGameUIEventHandlerList() = default;
  ~TGameUIEventHandlerList() override = default;
  MA_EventHandler* targeting = nullptr;  // the targeting arc handler, not owned
};

// The program-wide pointers of the in-round interface, null when absent.
struct InRoundHandlers {
  TGameUIEventHandlerList* list = nullptr;
  MA_EventHandler* targeting = nullptr;
  MA_EventHandler* overhead = nullptr;
  GolferEventHandler* golfer = nullptr;
  TMA_EventHandlerList* afterShot = nullptr;
  TShotUIManager* shotUI = nullptr;
  MA_EventHandler* chat = nullptr;
  MA_EventHandler* mic = nullptr;
  MA_EventHandler* shotClock = nullptr;
  MA_EventHandler* holeGraphic = nullptr;
  WindowDesc* textStrip = nullptr;
};
InRoundHandlers& InRound();

// The framework's current handler list: the one that receives in-round input (null when none).
TMA_EventHandlerList*& CurrentHandlerList();
// The round's own screen is on top: the current list is the in-round list or the after-shot list.
bool RoundListCurrent();

// The single manager; its flags start at 0 and BuildGameUI sets all three.
class TGameUIManager {
 public:
  virtual ~TGameUIManager() = default;
  // Creates the shot UI manager (and the optional controls) and adds them to the list; 0 or the first error code.
  int CreateControls(TMA_EventHandlerList* list, int tournamentReport, int chat);

  uint32_t inputEnabled = 0;       // cleared for the duration of a swing
  uint32_t shotInputAllowed = 0;   // the meter and the shot controls take input
  uint32_t chatAllowed = 0;        // the chat box takes input
};
TGameUIManager& GameUIManager();

// One golfer's sprite as seen from one side: the pose, the posed picture as a graphic with pixels of its own (locked
// while the record holds it), where it stands on the screen (the golfer's feet), the projected figure height, and
// the depth key the software renderer sorts it by.
struct GolferSpriteRecord {
  GolferPose pose;
  GraphicRecord graphic{};
  int32_t x = 0, y = 0;
  int32_t screenValue = 0;
  uint16_t depthKey = 0;
  uint8_t shown = 0, drawn = 0, live = 0;  // the record's three flags, set when it is built
  uint32_t word = 0;
};

// Keeps the golfers' sprites in step with the view: per golfer slot and viewing side a record posed from the golfer's
// model, whose screen place and depth key follow each view change; the scene draws the golfer to play between
// shots from the record of the side it is seen from.
class GolferEventHandler : public MA_EventHandler {
 public:
  explicit GolferEventHandler(uint32_t handlerFlags);
  ~GolferEventHandler() override;
  GolferEventHandler(const GolferEventHandler&) = delete;
  GolferEventHandler& operator=(const GolferEventHandler&) = delete;
  // Draws the golfer to play from its record over the view (and marks or shows it), rebuilding the record first when
  // the golfer's animation has moved on; Erase puts the view's background back over it.
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
  void Update(int golferSlot, int flag);
  // Poses the golfer for a side and keeps the picture as that side's record of the current golfer slot.
  void BuildRecord(TPlayer& golfer, int side, int animationIndex);
  // The record of the current side and the game's current golfer slot (null when that column is not set up), and
  // the first record.
  const GolferSpriteRecord* GetCurrentEntry() const;
  // Settles the side the golfer to play is seen from now (its record posed again when its animation has moved on)
  // and makes it the current side; -1 when the golfer is not drawn. Asked before the scene draws the view, so the
  // scene's figure and the handler's sprite are the same side's picture.
  int ChooseSide();
  // ChooseSide before the scene draws the view, the record it settles kept as the one the view's figure shows.
  void ChooseSideForView();
  // The sprite last drawn is not the picture the view under it shows (a step of the waggle came between them, or
  // the record was posed again): it would stand a second golfer beside the first until the view is drawn again.
  bool DrawnUnlikeView() const;
  const GolferSpriteRecord* GetFirstEntry() const { return setUp[0] ? &records[0][0] : nullptr; }
  // Where the current record was last drawn on the screen with its shadow (empty before), and the figure alone.
  MARect drawnRect{};
  MARect figureRect{};

  // The golfer animation's value for the golfer to play: the animation index (0, 2, 4, 6) of the side the main view
  // sees it from, with the step its address animation has reached (`GolferAnimIndex`, `GolferAnimStep`).
  int32_t AnimationValue() const;
  // A step of the address animation while the golfer waits for its swing: drawn over the view kept without him
  // (`DrawStepOverView`), or, when the view shows a figure of its own, the view drawn again.
  int OnIdle() override;
  // Whether Draw would draw the golfer to play now (its record set up with a picture, over the golfer's own view).
  bool DrawsFigure() const;
  // The golfer's area of the last picture goes back to the view kept without him and the golfer's picture for the
  // step his address animation has reached is drawn over it (the arc drawn again over the area); false when there is
  // no kept view to draw over.
  bool DrawStepOverView();
  // The view under the sprite was drawn without a figure of its own: the handler draws the only golfer there.
  bool viewWithoutFigure = false;
  // Steps of the address animation drawn over the kept view.
  uint32_t stepsOverView = 0;
  // Where the golfer's shadow was last darkened on the screen (empty when none).
  MARect shadowRect{};

  GolferSpriteRecord records[4][4];  // [side][golfer slot]
  int32_t builtWith[4][4] = {};      // the animation value each record was built with
  int32_t currentSide = -1;
  uint32_t lastModel = 0;
  int32_t lastAnimation = -1;
  // The side and the count of record pictures made when the view was last drawn (-1: not drawn since).
  int32_t viewSide = -1;
  uint64_t viewPictures = 0;
  int32_t setUp[4] = {0, 0, 0, 0};

 private:
  // The figure stands in the view's depth values as the scene's own figure would, so what is drawn over the view
  // after it (the pin's cloth, the arc) stays behind him; the values under him go back before he is drawn again.
  void StampFigureDepth(GolferSpriteRecord& r, int32_t w, int32_t h, int32_t hotX, int32_t hotY, const MARect& clip);
  void PutDepthBack();
  std::vector<uint16_t> depthUnder_;
  MARect depthRect_{};
};

// The golfer's depth key of a camera-space depth. The hardware renderer's is the scene's depth value for it; the
// software renderer's is 0xfffe from 350 on, 0x8000 at 0 or less, else trunc(d x 65536) / 700 with bit 0 cleared and
// bit 15 set when the main view covers the screen's width.
uint16_t GolferDepthKey(float depth, bool fullWidth, bool hardware = false);
// The animation index of the side a view sees a golfer from, the golfer facing its target: 0 from behind, 2 with the
// view turned a quarter turn one way, 4 from the target, 6 the quarter turn the other way.
class TGolfView;
int32_t GolferAnimationValueInView(const TGolfView& view, const Vector3& golfer, const Vector3& target);

// The side (0 to 3) from which a golfer's sprite is seen for an animation value: the special golfer's own animations
// (values from 10 on) count as the value its special animation count gives.
class TPlayer;
int GetGolferViewSide(const TPlayer& golfer, int animationValue);
// The animation a golfer's own animation value (10 and more) stands for.
int SpecialGolferAnimIndex(const TPlayer& golfer, int animationValue);

// Builds the in-round interface on the first call of a round, resets and redraws it on later calls.
void BuildGameUI();
int ResetInRoundUI();
// flagA keeps the dynamic camera where it is and the golfer shown, flagB hides the golfer, flagC goes to its update.
void UpdateGameUI(int redrawNow, int flagA, int flagB, int flagC);
// The active golfer's dynamic camera option.
bool GameDynamicCamera();
void DestroyGameUI();
bool GameUIBuilt();
// The height of the in-round text strip: 1.6 lines of the standard font, or of 146 and 182 pixels at the interface
// sizes 3 and 4.
int32_t TextStripHeight(int sizeSetting, int32_t lineHeight);

// The golfer to play is a person at this machine: the in-round controls take input only then.
bool PersonToPlay();
// The golfer to play (null when there is no game).
class TPlayer;
TPlayer* GolferToPlay();

// Passes the value to the lie and distance panels' refresh when they exist.
void UpdateShotInfoPanels(int value);
// The lie and distance panels drawn again (the whole shot group while it shows its reduced panel).
void RedrawShotInfoPanels();
// The hole graphic shows its hole again and the shot group is laid out again from its reduced panel.
void RelayoutHoleAndShotUI();
// The round's screen laid out again for the options now chosen: the hole panel and the shot controls placed anew,
// the overhead view and the shot clock at their places, and the view drawn whole on the next frame. Returns how
// many times it has run (read by tests).
void ViewUpdateScreenLayout();
int ScreenLayoutsDone();
