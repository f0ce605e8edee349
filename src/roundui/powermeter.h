// The power meter: the swing's timed needle ("3 clicks") and the mouse swing ("Pro swing"), the holder of the
// shot's set-up values (power, curve, trajectory) and of the swing's results, which become the launch.
#pragma once
#include <cstdint>
#include <functional>

#include "course/vector3.h"
#include "framework/ui/eventhandler.h"
#include "roundui/pixels16.h"

struct BallState;
struct playerInfo_s;

// Meter positions: 16-bit angle units (0x10000 a turn, 182 a degree).
constexpr int32_t kMeterDegree = 182;
constexpr int32_t kMeterStart = 0xC000;
constexpr int32_t kMeterFull = 0x8000;
constexpr int32_t kMeterTop = 0xA000;
constexpr int32_t kMeterSlowdown = 0x9555;
constexpr int32_t kMeterWindow = 0x1999;
constexpr int32_t kMeterBackswingDone = -0xCCC;
constexpr int32_t kMeterNone = 0xC000;
// Needle speeds: 16.16 milliseconds per degree.
constexpr uint32_t kSpeedStart = 0x64000;
constexpr uint32_t kSpeedStop = 0x320000;

enum MeterState : int8_t { kMeterIdle = 0, kMeterBackswing, kMeterRising, kMeterStopping, kMeterReturning, kMeterFollow };

// The Pro swing reads the pointer once in this many milliseconds (about a frame).
constexpr uint32_t kProSampleMs = 33;
// State of the mouse swing, cleared at the start of each swing.
struct ProSwingState {
  int32_t centreX = 0, centreY = 0;  // where the pointer is put back after each sample
  int32_t savedX = 0, savedY = 0;    // the pointer before the swing
  bool started = false, backswingDone = false, forward = false;
  int axis = 0;                      // 1 horizontal, 0 vertical
  bool backswingNegative = false;
  float accumulator = 0.0f;
  int32_t peak = 0;
  bool autoRun = false;
  int32_t remaining = 0, target = 0;
  float autoSpeed = 0.0f;
  uint32_t startTime = 0, reversalTime = 0, autoStartTime = 0;
  // When the pointer was last read: its own clock, since a sample that moves the needle by less than a degree leaves
  // the meter's update time where it was.
  uint32_t lastSample = 0;
  bool earlyPress = false;
};

class TPowerMeterUI : public MA_EventHandler {
 public:
  TPowerMeterUI();
  ~TPowerMeterUI() override;

  // ---- what the golf simulation and the shot controls use -------------------------------------------------------
  void ResetValues();
  void SetPower(float p);        // refused while a swing runs; kept on whole degrees
  void SetCurve(float curve);    // refused while a swing runs; clamped to the club's limits
  bool SetTrajectory(float t);   // clamped to the club's range; true when it changed
  void StoreSwingResult();       // a swing without the meter (computer golfer)
  int32_t PowerToMeterPos(float p) const;
  float MeterPosToPower(int32_t pos) const;
  float Allowance() const;
  bool UpdateShotClass();        // from the golfer's shot type; true when the picture must change

  // ---- the swing ------------------------------------------------------------------------------------------------
  // Runs a whole swing modally: polls the space bar and pointer buttons, times the needle on the clock.
  void RunSwing(bool practice);
  void SwingPress();
  // Escape or a quit ends the swing unplayed: the meter is back at its start and the shot still to be played.
  void AbandonSwing(float savedPower, float savedCurve, float savedTrajectory);
  void SetPowerMark();
  void EndPowerPhase();
  void SetAccuracyMark();
  void FinishSwing();
  // One idle pass at the clock's present (both swing types).
  void Step();
  bool MoveNeedleUp(int32_t step);
  bool MoveNeedleDown(int32_t step);

  // ---- the handler ---------------------------------------------------------------------------------------------
  int OnChar(uint16_t code) override;
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  int IsPointerOver(int16_t x, int16_t y, uint8_t) override { return OnPointerOver(x, y); }
  // The pointer is on the start button of a usable meter.
  int OnPointerOver(int16_t x, int16_t y);
  // The meter is the golfer's to work: shown, and the round's test (this machine's person to play, shot input
  // allowed, no synchronised step waiting) holds. It is drawn only then.
  bool IsUsable() const;
  // A swing may start now: usable, and the round's start test (the turn's pre-shot state) holds.
  bool MayStartSwing() const;
  // The start button's label or the Pro swing's club icon over the painted meter, then the meter marked dirty.
  void DrawMeter();
  // Chooses the Pro swing's icon shape for the icon class (none without the Pro swing).
  void UpdateClubIcons();
  // The icon shape the Pro swing shows (-1 none).
  int32_t ClubIconShape() const { return iconShape_; }
  int OnIdle() override;
  void Draw(int redrawNow) override;
  void Erase(int redrawNow) override;
  void OnFocusChanged() override { Redraw(); }

  // Places the meter: the centre of its start button and the radius of the arc (the rectangle follows).
  void Layout(int32_t centreX, int32_t centreY, int32_t outerRadius);
  // The start button from its shape's first frame with its hot spot on the group's anchor: the meter's centre is the
  // button's centre moved left by the interface size's shift, the needle's inner radius half the button's width and
  // 2 (nothing without the shape); then the body is placed.
  void PlaceStartButton(int32_t anchorX, int32_t anchorY);
  // The body's frame of the body shape: the risk level's when the golfer shows the risk meter (the putting caddie
  // with the putter in hand), else frame 9.
  int32_t BodyFrame() const;
  // The meter's rectangle from the body frame with its hot spot on the anchor, and the outer radius of the needle's
  // wedges: the inner radius and the distance from the centre down to the rectangle's bottom (nothing without the
  // body shape or a placed start button).
  void PlaceBody();
  // Marks the body in the view's overlay from the body shape's first frame at the rectangle's corner: bit 15 cleared
  // while the meter takes a swing (the scene leaves it alone), set again when asked to give it back while shown.
  void MaskBody(bool giveBack);
  // Whether the meter's rectangle is the screen's own (the layout pass then leaves the scene's mask alone).
  bool MeterCoversTheScreen() const;
  bool HitStartButton(int32_t x, int32_t y) const;
  bool HitMeter(int32_t x, int32_t y) const;
  // The whole meter, as Draw puts it on the display buffer.
  void Paint(Pixels16& target);
  // Art frames (8-bit shape frames with a 32-bit colour table, hot spot on the meter's centre) that the plain and
  // the highlighted arc are cut from; null draws the meter's own colours. Draw takes them from the in-round
  // shape set each time, so they never outlive it.
  void UseArt(const uint8_t* plain, const uint8_t* highlight);
  // The Pro swing's club icon frame for the present state (1..last).
  int ProSwingIconFrame() const;

  // ---- values ----------------------------------------------------------------------------------------------------
  int8_t state = kMeterIdle;
  int32_t riskLevel = 1;
  int32_t shotClass = 5;  // 3 Bump, 4 Chip, 5 Full, 6 Pitch, 7 Putt
  int32_t labelCode = 0;  // a shot-type button under the pointer names its shot (0: the shot class)
  int32_t iconClass = 5;
  int32_t centreX = 0, centreY = 0;
  int32_t innerRadius = 14, outerRadius = 48;
  int32_t buttonRadius = 12;
  // The group's anchor the start button's frames stand on; placed: the shape's frames draw the button.
  int32_t anchorX = 0, anchorY = 0;
  bool buttonFromShape = false;
  int32_t buttonX = 0, buttonY = 0;  // the start button's centre
  // The body is drawn from its shape, and the art frames' hot spots stand here (the centre for art of no shape).
  bool bodyFromShape = false;
  int32_t artOriginX = 0, artOriginY = 0;
  uint32_t speed = kSpeedStart, riseTarget = 0, returnTarget = 0;
  uint32_t lastUpdate = 0;
  int32_t needle = kMeterStart;
  int32_t fullPower = kMeterFull;
  int32_t fullPowerCopy = kMeterFull;
  int32_t powerMark = kMeterNone, accuracyMark = kMeterNone;
  float finalPower = 1.0f, finalCurve = 0.0f, accuracyError = 0.0f;
  float power = 1.0f, curve = 0.0f, trajectory = 0.0f;
  float shotFactorA = 1.0f, shotFactorB = 1.0f;
  int32_t powerPreset = 0, curvePreset = 0;
  int32_t mishit = 0;
  int32_t powerGuide = 0;
  bool practice = false;
  bool swingRunning = false;
  bool shotComputed = false;
  float sensitivityFactor = 0.0f;
  ProSwingState pro;

  // ---- who swings ------------------------------------------------------------------------------------------------
  // The active golfer's swing type (its record's word K: 0 "3 clicks", else "Pro swing"), read whenever the meter
  // acts, so a switch made while the shot is set up holds for that shot. A meter with no active golfer uses
  // `proSwing`.
  bool ProSwing() const;
  bool proSwing = false;
  // Whether the start button shows the Pro swing's club icon rather than the shot class's label.
  bool ShowsClubIcon();
  // A computer golfer, golfer model 17 (larger overswing), and the distance setting: set from the active golfer by
  // the interface before each shot.
  bool computer = false;
  bool bigAllowance = false;
  int distanceSetting = 0;
  bool showGuide = false;
  // Whether the meter is usable beyond being shown (the golfer's turn, shot input allowed); none: always.
  std::function<bool()> usable;
  // Whether a swing may start now beyond being usable (the turn's pre-shot state); none: always.
  std::function<bool()> mayStart;
  // The group the meter joins (the shot controls): erased and drawn again as a swing starts. Not owned.
  MA_EventHandler* parent = nullptr;
  // The four shot-shape buttons standing over the meter: drawn again over each needle move. Not owned.
  MA_EventHandler* shapeButtons[4] = {nullptr, nullptr, nullptr, nullptr};
  // The safe and aggressive buttons beside it, offered a press on the bar after the shape buttons. Not owned.
  MA_EventHandler* radioButtons[2] = {nullptr, nullptr};
  // Called as a swing starts, before it reads anything of the shot (the aim, the predicted risk); none: nothing.
  std::function<void()> prepare;
  // What a real swing does once its shot is computed: launches the shot; none: nothing.
  std::function<void()> launch;
  // The ball and golfer the finished swing computes its shot for; none: the active golfer's.
  std::function<void(TPowerMeterUI*)> computeShot;

 private:
  // The art's colour at a screen point: false where the art frame is clear (the pixel is left alone).
  bool ArtAt(int32_t x, int32_t y, int32_t pos, bool highlight, uint16_t* colour) const;
  void TakeArtFromShapeSet();
  const uint8_t* art_[2] = {nullptr, nullptr};
  uint16_t artPalette_[2][256] = {};
  void StepThreeClicks(uint32_t now, uint32_t dt);
  void StepPro(uint32_t now, uint32_t dt);
  void Accelerate(uint32_t dt);
  bool Pressed();
  void PaintWedges(Pixels16& t, int32_t from, int32_t to, bool highlight);
  // Paints a mark; the rectangle it covers is united into `covered` when given.
  void PaintMark(Pixels16& t, int32_t pos, uint16_t colour, MARect* covered = nullptr);
  void PaintButton(Pixels16& t);
  // What lies over the arc: the button, the Pro swing's icon and the marks.
  void PaintOverArc(Pixels16& t);
  void PaintIcon(Pixels16& t);
  // Paints the icon frame centred on the button; false when the frame cannot be painted.
  bool PaintIconFrame(Pixels16& t, const uint8_t* frame);
  // Paints an 8-bit frame with its hot spot at (x, y), index 255 clear, blended by its colours' opacity when asked;
  // false when it cannot be painted.
  static bool PaintFrameAt(Pixels16& t, const uint8_t* frame, int32_t x, int32_t y, bool alpha = false);
  int32_t iconShape_ = -1;
  void MarkDirty();
  void RedrawShapeButtons();
  void RedrawNeedle(int32_t from, int32_t to, bool highlight);
  // The rectangle the marks painted last reach (they may stand beyond the meter's own).
  MARect marksRect_{};
};

// The one meter (null when none is made).
extern TPowerMeterUI* PowerMeter;

// Turns the meter's readings into the ball's launch: curve from the accuracy, mishits, the launch and the
// direction error. `eye` is the main view's eye (for the distance to the target).
// `aimHeading` is the main view's heading (16-bit angle units), whose aim direction the spin is set from.
void ComputeShotFromSwing(TPowerMeterUI* meter, BallState* ball, playerInfo_s* golfer, const Vector3& eye,
                          int32_t aimHeading);
