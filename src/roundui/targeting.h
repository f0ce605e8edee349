// Aiming and the targeting arc: the aim point the golfer moves with keys and mouse, the prediction of the
// shot's flight from a copy of the ball, and the ribbon, landing markers, tag and putting target drawn over
// the main view.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "course/vector3.h"
#include "framework/ui/eventhandler.h"
#include "roundui/pixels16.h"

class TGolfView;
struct BallState;
struct ScreenPixel;
struct playerInfo_s;

struct tagArrowStruct {
  int32_t x = 0, y = 0;  // screen position of the landing point
  Vector3 point{};
  uint32_t depth = 0;
  uint8_t kind = 0;      // 0 not shown, else the colour index
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct ArcSegment {
  int32_t x[4], y[4];  // corners 0, 1 at the start, 2, 3 at the end
  uint32_t depth;
  uint8_t kind;
};

// Colour indices of arc and markers.
enum ArcKind : uint8_t { kArcNone = 0, kArcFlight = 1, kArcHazard = 2, kArcReplay = 4, kArcSecond = 5, kArcProvisional = 99 };
constexpr int kArcSegmentCapacity = 500;
constexpr int kArcStepLimit = 501;      // a flight that has not landed by then flew away
constexpr uint32_t kAimStepMs = 30;      // a held aiming key steps this often, whatever the loop's speed
constexpr uint32_t kAimInputWaitMs = 500;  // after an aiming key is let go, the next input is waited for this long
constexpr float kArcStepSeconds = 0.025f;

extern Vector3 AimPoint;
// Where the golfer's ball lay when the aim was laid out for its shot: once the ball has moved on (the shot played,
// its after-shot stage up) the aim is the last shot's.
extern Vector3 AimBall;
extern tagArrowStruct LandingMarkers[2];
extern uint8_t LastLandingState[25];

class TargetingArcEventHandler : public MA_EventHandler {
 public:
  TargetingArcEventHandler();
  ~TargetingArcEventHandler() override;
  bool Init();
  // A new shot: the aim point, and with resetShape the meter's curve and trajectory back to 0.
  void Layout(BallState* ball, const Vector3& aim, playerInfo_s* golfer, bool resetShape);
  // Ends an aim gesture: the full redraw a second later.
  void Restart();

  // Arrow keys (with Shift: shot shape; with Ctrl: turn the view).
  int OnKey(uint16_t code);
  // One pass of a held arrow key: the aim (or with Shift the shot's shape, with Ctrl the view) moved a step, the
  // flight predicted again and the frame presented. False when the key makes no further step (Ctrl).
  bool AimKeyStep(uint16_t code, bool ctrl, bool shift);
  // Takes the four arrows; the first of them saves the view as it stood.
  int WantsKey(uint16_t code);
  // Left button: aim at the ground point pressed, then drag the aim; right button: drag the shot's shape.
  int OnPointerButton(int16_t x, int16_t y, uint8_t buttons);
  void SaveView();
  int OnChar(uint16_t code) override { return OnKey(code); }
  int OnKeyDown(uint16_t code) override { return WantsKey(code); }
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override { return OnPointerButton(x, y, buttons); }
  int OnIdle() override;
  void Draw(int mode) override;
  void Erase(int mode) override;
  int HasFocus() override { return 0; }
  int IsShownAndEnabled() override { return 0; }

  // Draws segments, markers, the tag's box and the putting target as they stand.
  // The markers and segments go only where the scene's depth values (of the target's size; null: no test) are not
  // nearer than their own, so terrain and objects standing in front of the flight hide it.
  void Paint(Pixels16& target, const uint16_t* sceneDepth = nullptr);
  // Puts the clean scene back where the last paint drew the markers, the ribbon and the putting target, each only
  // where the scene is not nearer than what was drawn there (so nearer scenery drawn over the view since stays).
  // The area put back; empty when nothing was.
  MARect RestoreUnder(Pixels16& target, const Pixels16& clean, const uint16_t* sceneDepth);
  // The tag's box beside the marker in use (while the aim is changing), and the screen under it put back.
  void DrawArcTag(Pixels16& target);
  // The screen under the tag put back (the clean scene, or the view and controls drawn again where the tag lay over
  // a control); the area put back at once, empty when none was.
  MARect EraseArcTag();
  // Aiming is over (a second after the last change, or a real swing started): the tag goes and the arc is drawn
  // again where it lay, without drawing the rest again.
  void DropArcTag();
  // The arc, its markers and the putting target are drawn (prediction made, control shown, a person plays).
  bool ShownOverView() const;
  // The putting target: the target picture laid on the green under the aim, the small pin stood on it.
  // The target laid on the green and the pin on it; with the scene's depth values, the patch shows only where no
  // nearer scenery stands.
  void DrawPuttTarget(Pixels16& target, const uint16_t* depth = nullptr);
  void DrawPuttPatch(Pixels16& target, const Vector3& at, const uint16_t* depth = nullptr);
  void ErasePuttTarget();
  // The landing area seen from near by, in a window on the side of the screen away from the marker; false when
  // the golfer asked for none, putts, or the landing lies off the course.
  bool DrawTargetPip();
  void CloseTargetPip();
  void PlacePipWindow(int side);
  void DrawPipWindow();
  // The tag's lines: club, distance, height (left out on a hazard), lie.
  std::vector<std::string> TagLines() const;

  bool arcReady = false;
  Vector3 landing{};
  bool drawn = false;
  bool viewSaved = false;
  int32_t savedHeading = 0;
  Vector3 savedEye{}, savedMid{};
  uint32_t lastFollowTime = 0;
  // The aim the person turned the view away from on purpose (Rotate View): while the aim stays there the view
  // follow leaves the view where the person put it.
  bool viewHeld = false;
  Vector3 heldAim{};
  void HoldViewForAim();
  bool mousePlaced = false;
  bool UseMeterPower = false;
  uint32_t ArcDelayedRedrawTime = 0;
  bool hazardWarning = false;
  bool flewAway = false;       // the last prediction did not come down
  bool plannedFlightShown = false;  // a computer golfer's planned flight is shown (ShowPlannedFlight)
  bool shownBeforeFlight = false;   // whether the control was shown before it
  bool puttTargetDrawn = false;
  int32_t tagLeft = 0, tagTop = 0, tagRight = 0, tagBottom = 0;
  int32_t tagLineHeight = 10;
  std::vector<ArcSegment> ArcSegmentBuffer;
  bool layoutPending = true;
  // The target picture-in-picture: its side (0 none, 1 left, 2 right), its window and what it last covered.
  int pipSide = 0;
  int32_t pipLeft = 0, pipTop = 0, pipRight = 0, pipBottom = 0;
  int32_t pipCovered[4] = {0, 0, 0, 0};
  bool pipShown = false;
  uint32_t pipWindowsShown = 0;  // windows opened so far
  // The putting patch's screen rectangle and its nearest depth key.
  int32_t puttLeft = 0, puttTop = 0, puttRight = 0, puttBottom = 0;
  uint32_t puttDepth = 0xFFFF;
  // The ribbon's last drawn area (the union of its segments' boxes) and its nearest depth key.
  int32_t ribbonLeft = 0, ribbonTop = 0, ribbonRight = 0, ribbonBottom = 0;
  uint32_t ribbonDepth = 0xFFFF;

  // Settings of the shot: the golfer's "Unadjusted" targeting arc (only the aimed shot is predicted; taken from
  // the golfer at each update), the hole's two hazard codes (its own water and out-of-bounds codes, read from the
  // loaded course at each update; 0xFF none).
  bool unadjusted = false;
  uint8_t hazardCodes[2] = {0xFF, 0xFF};
  // The view the arc is drawn over (the main view when none is given), and the screen size.
  TGolfView* view = nullptr;
  int32_t screenWidth = 640, screenHeight = 480;
  // Whether the golfer may aim now (round running, no dialog, this machine's turn); none: always.
  std::function<bool()> mayAim;
  // A press inside this rectangle (the meter and shot panels, 15 pixels more to the left and above, and on to the
  // view's right and bottom edges) is theirs; taken from `shotControlsArea` at each press when one is given.
  int32_t keepOutLeft = 0, keepOutTop = 0, keepOutRight = 0, keepOutBottom = 0;
  std::function<bool(int32_t* left, int32_t* top)> shotControlsArea;
  // Told when a predicted flight did not come down ("The ball is outta here!").
  std::function<void()> onFlewAway;
  // Told when the arc changed and the screen under it must be drawn again; none: the arc draws at once.
  std::function<void()> onChanged;
  // The shot the arc was laid out for: a new ball position or aim starts a new one (see FollowShot).
  Vector3 laidBall{1e30f, 0.0f, 0.0f};
  Vector3 laidAim{};
  // Lays the arc out afresh when the golfer's ball or the shot's aim moved since the last shot. True when it did.
  bool FollowShot();

  TGolfView& View() const;
  bool Aiming() const;
};

extern TargetingArcEventHandler* CurrentTargetingHandler;

// While set (right > left), the arc is drawn again only inside this rectangle: an area of the view that the scene's
// animations have just painted over.
extern MARect ArcRedrawClip;
// The animations painted over the area: the current arc, when it was drawn, goes back on top of them there.
void RedrawArcOverArea(const MARect& area);
// The key the putting target's pin is tested at: the software rule's key of the main view's nearest depth.
constexpr uint16_t kPinDepthKey = 0x8000;

// A landing marker: a down-pointing arrow of the template scaled, its tip on the marker's screen place.
void DrawLandingMarker(Pixels16& target, tagArrowStruct& marker, float scale, const uint16_t* sceneDepth = nullptr);
// The golf view is drawn again under the rectangle.
void ViewInvalidateRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
// The game's view set up again as it stands (camera kept, drawn), under the busy pointer.
void SetUpViewWithBusyPointer();
// The golf view set up again as it is turned, the interface brought up to date and the arc predicted afresh.
void RedrawTargetingArc(TargetingArcEventHandler* h);

// Recomputes the prediction (and draws it when redraw is set). Result 0.
int UpdateTargeting(TargetingArcEventHandler* h, int autoClub, int pip, int fromReplay, int redraw);
// One frame of an aiming gesture (a held key, a drag): the scene's animations, the indicator's and the arc's idle
// work and the sounds, then the view and the controls drawn and presented. The frames presented so far are counted.
void AimFrameServices(bool viewMoved = true);
extern uint32_t AimFramesPresented;
// Set while an aiming key's step changes the arc and the panels over the view but not the view itself.
extern bool ArcStepKeepsView;
// The prediction for one marker (it only computes).
void DrawTargetingArc(TargetingArcEventHandler* h, int autoClub, int marker);
// The flight a computer golfer's aiming animation shows: the ribbon along `flight` (a point a prediction round, the
// last where the ball first lands) with its landing marker, or with the putter the putting target at `aim`; drawn
// over the view until EndPlannedFlight, although no person plays.
void ShowPlannedFlight(TargetingArcEventHandler* h, const std::vector<Vector3>& flight, const Vector3& aim);
void EndPlannedFlight(TargetingArcEventHandler* h);
// Widens the ribbon's segments from 17 pixels at the start to 3 over the first `tapered` of them (the rest keep the
// narrow width) and gives the parts held over a hazard the flight's final kind. The segments tapered.
size_t TaperArc(std::vector<ArcSegment>& segments, size_t tapered, uint8_t finalKind);
// Appends the ribbon's segment from the screen point `from` to the world point `to` (the start's depth key given;
// a flight or replay part over a hazard surface provisional) while the buffer has room; `from` moves on to the
// end's screen point, whose depth key is returned.
uint32_t AppendArcSegment(TargetingArcEventHandler* h, ScreenPixel* from, const Vector3& to, uint32_t depth, uint8_t kind);

// Aim steps about the ball: by an angle (radians, positive turns left), and to a new ground length (at
// least 1). The height of the aim never changes.
Vector3 TurnAim(const Vector3& ball, const Vector3& aim, float radians);
Vector3 StretchAim(const Vector3& ball, const Vector3& aim, float length);
void RotateAimByPixels(TargetingArcEventHandler* h, int32_t dx);
void StretchAimByPixels(TargetingArcEventHandler* h, int32_t dy);
void TurnViewLeft(TargetingArcEventHandler* h, TGolfView* view, int steps);
void TurnViewRight(TargetingArcEventHandler* h, TGolfView* view, int steps);
bool ReaimAlongView(TargetingArcEventHandler* h, TGolfView* view);
// The ground under a pixel of the view, found along the pixel's ray (the plane at `height` where the course has no
// ground); a pixel whose ray meets no ground within the depth the view draws (kFarthestClickDepth), the sky's or
// the horizon's, gives the ground at that depth.
constexpr float kFarthestClickDepth = 350.0f;
bool ScreenToGround(const TGolfView& view, int32_t x, int32_t y, float height, Vector3* out);
// Whether a pixel of the view falls on the pin standing at `pin` (its pole or its flag): a click there aims at the
// hole, not at the ground far behind the flag that the pixel's ray meets.
bool PixelOnPin(const TGolfView& view, int32_t x, int32_t y, const Vector3& pin);
// The aim a left click on a pixel of the view places: the pin when the pixel is the pin's (none given: no pin),
// else the ground under it at the terrain's height (the ball's where the course has none).
bool ClickedAim(const TGolfView& view, int32_t x, int32_t y, const Vector3& ball, const Vector3* pin, Vector3* out);
// Turns the view about its focus so that the point lies straight ahead.
void LookToward(TGolfView& view, const Vector3& point);
// The depth key of a camera depth (software rule).
uint32_t ArcDepthKey(float cameraDepth);
// The depth key of the ribbon's first part, from the ball at camera depth `cameraDepth`: just behind the ball as the
// scene draws it, so the ribbon does not tint the ball it starts from.
uint32_t BallStartDepthKey(float cameraDepth);
