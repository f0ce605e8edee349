// Camera mounts: for one shot, where one golf view stands and where it looks. A mount is begun when its part of the
// shot starts and tracked every frame with the flight's playback fraction (0 at the strike, 1 at the end). A mount
// list runs up to five mounts one after another over the flight; the mount run is what a moving camera holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "course/vector3.h"
#include "scene/camkinds.h"
#include "scene/golfview.h"

// The shot as the cameras see it: the recorded flight and the points around it, filled when a shot's camera is
// chosen; ball, fraction and now move on every frame.
struct CameraShot {
  std::vector<Vector3> frames;  // recorded ball positions, first to last
  uint8_t lastEventByte4 = 0;   // the last recorded frame's fifth event byte (the ball ended in a hazard)
  Vector3 rest{}, final{}, aim{}, goal{}, ball{};
  float fraction = 0.0f;  // playback fraction of the flight
  uint32_t now = 0;       // the animation clock (ms)
  float launchSpeed = 0.0f;
  int shotState = -1;     // the golfer's shot state (-1 none)
  int golferState = 0;    // low 4 bits 7: the ball is dropping into the hole
  uint32_t viewChoices = 0;  // the local golfer's Display choices: PIP bits 12-15, Main view bits 16-19
  bool ballOnGreen = false, putter = false, special = false, hardware = false, dynamicCamera = false;
  int32_t screenWidth = 640, screenHeight = 480;
  int savedRandom = 255;  // the random index the simulation kept at the shot's start
  uint8_t extraWater[2] = {0xFF, 0xFF};  // the course's water-like surface codes (0xFF none)
  uint8_t extraRough = 0xFF;             // the course's third extra surface code

  // Highest recorded frame (the first of equal heights; 0 without frames).
  int HighestFrame() const;
  double FrameFraction(int n) const;  // 0 with fewer than two frames
  Vector3 LastFrame() const;
  // The greatest height of the flight above the line start + slope x fraction (0 at least).
  float MaxRiseAboveLine(float start, float slope) const;
  bool FrameNear(const Vector3& p, float tolerance, int* frame) const;
  bool IsWaterLike(uint8_t surface) const;
};
CameraShot& CurrentCameraShot();
// Each of the three axes of `a` within `tolerance` of `b`'s.
bool PointsWithinBox(const Vector3& a, const Vector3& b, float tolerance);

// 4550 (about 25 degrees) for the shot states whose views are turned, else 0.
int32_t ViewTurnForShotState(int state);
// The screen layout for a screen width (0: up to 640, 1: up to 800, 2: larger) and its picture-in-picture corner,
// moved so a window 40% of the screen stays on it.
int ScreenLayoutFor(int32_t width);
void PipWindowCorner(int32_t width, int32_t height, int32_t* left, int32_t* top);

// Ground headings in the views' sense: the heading of the ground vector a - b (its back vector (sin, cos) points from
// b toward a); 0 when the two points coincide on the ground.
int32_t HeadingFromTo(const Vector3& a, const Vector3& b);
Vector3 OffsetPointOnHeading(float distance, int32_t heading, const Vector3& p);
// A view's eye point: where its camera stands, at its eye height.
Vector3 ViewLookPoint(const TGolfView& view);

// Values a mount may keep frame by frame: at most 30, with their count, the next index, the length in use and a
// spare word.
struct MountHistory {
  static constexpr int kEntries = 30;
  float values[kEntries] = {};
  int32_t count = 0, index = 0, length = kEntries, spare = 0;
  void Clear(int32_t newLength) {
    *this = MountHistory{};
    length = newLength;
  }
};

// Every operation of a camera mount, in its fixed slot order (slot 0 the destructor, slots 78 and 79 empty). The time
// given to Update and Track is the flight's playback fraction, 0 at the strike and 1 at the end.
class TCameraMountInterface {
 public:
  virtual ~TCameraMountInterface() = default;                                   // 0
  virtual int IsFollowing() const = 0;                                          // 1
  virtual int GetParam40() const = 0;                                           // 2
  virtual int GetParam3c() const = 0;                                           // 3
  virtual int GetParam64() const = 0;                                           // 4
  virtual int IsTrackingKind() = 0;                                             // 5
  virtual int KindTracksBall() const = 0;                                       // 6
  virtual int IsMovingKind() = 0;                                               // 7
  virtual int KindIsTransition() const = 0;                                     // 8
  virtual int IsDone() = 0;                                                     // 9
  virtual int IsEnabled() const = 0;                                            // 10
  virtual int IsFullView() const = 0;                                           // 11
  virtual int IsPipView() const = 0;                                            // 12
  virtual int32_t HeadingBetween(const Vector3& a, const Vector3& b) const = 0; // 13
  virtual float GetValue7c() const = 0;                                         // 14
  virtual uint8_t GetFlagByte() const = 0;                                      // 15
  virtual float GetValue80() const = 0;                                         // 16
  virtual int32_t GetParam58() const = 0;                                       // 17
  virtual int32_t GetFrameCount() const = 0;                                    // 18
  virtual int32_t GetStepValue() const = 0;                                     // 19
  virtual int32_t GetZoomLevel() const = 0;                                     // 20
  virtual float GetTargetHeight() const = 0;                                    // 21
  virtual const Vector3* GetTarget() const = 0;                                 // 22
  virtual const float* GetScreenOffset() const = 0;                             // 23
  virtual ScreenPointF ProjectBall() const = 0;                                 // 24
  virtual const Vector3* GetBallStart() const = 0;                              // 25
  virtual float GetEndFraction() const = 0;                                     // 26
  virtual float GetLimitTop() const = 0;                                        // 27
  virtual float GetLimitBottom() const = 0;                                     // 28
  virtual float GetLimit3() const = 0;                                          // 29
  virtual float GetLimit4() const = 0;                                          // 30
  virtual float GetEyeDistance() const = 0;                                     // 31
  virtual float GetValue84() const = 0;                                         // 32
  virtual float GetValue88() const = 0;                                         // 33
  virtual const Vector3* GetRestVector() const = 0;                             // 34
  virtual const Vector3* GetLookVector() const = 0;                             // 35
  virtual TGolfView* GetView() const = 0;                                       // 36
  virtual float GetScreenCentreX() const = 0;                                   // 37
  virtual float GetScreenCentreY() const = 0;                                   // 38
  virtual void SetValue7c(float value) = 0;                                     // 39
  virtual void SetFlagByte(uint8_t value) = 0;                                  // 40
  virtual void SetValue80(float value) = 0;                                     // 41
  virtual void SetParam64(int32_t value) = 0;                                   // 42
  virtual void SetEnabled(int value) = 0;                                       // 43
  virtual void CountFrame() = 0;                                                // 44
  virtual void SetParam58(int32_t value) = 0;                                   // 45
  virtual void SetStepValue(int32_t value) = 0;                                 // 46
  virtual void SetFrameCount(int32_t value) = 0;                                // 47
  virtual void SetEndFraction(float value) = 0;                                 // 48
  virtual void SetFollowing(int value) = 0;                                     // 49
  virtual void SetParam3c(int32_t value) = 0;                                   // 50
  virtual void SetZoomLevel(int32_t value) = 0;                                 // 51
  virtual void SetParam40(int32_t value) = 0;                                   // 52
  virtual void SetValue34(float value) = 0;                                     // 53
  virtual void SetTarget(const Vector3& value) = 0;                             // 54
  virtual void SetScreenOffset(float x, float y) = 0;                           // 55
  virtual void SetBallStart(const Vector3& value) = 0;                          // 56
  virtual void LookAt(const Vector3& a, const Vector3& b) = 0;                  // 57
  virtual void SetEyeDistance(float value) = 0;                                 // 58
  virtual void SetValue84(float value) = 0;                                     // 59
  virtual void SetValue88(float value) = 0;                                     // 60
  virtual void SetRestVector(const Vector3& value) = 0;                         // 61
  virtual void SetLookVector(const Vector3& value) = 0;                         // 62
  virtual void RecomputeLook() = 0;                                             // 63
  virtual void SetLimitTop(float value) = 0;                                    // 64
  virtual void SetLimitBottom(float value) = 0;                                 // 65
  virtual void SetLimit3(float value) = 0;                                      // 66
  virtual void SetLimit4(float value) = 0;                                      // 67
  virtual void UpdateViewTransform() = 0;                                       // 68
  virtual void SetView(TGolfView* v) = 0;                                       // 69
  virtual void SetViewOffsets(float lateral, float back) = 0;                   // 70
  virtual void SetViewHeading(int32_t heading) = 0;                             // 71
  virtual void SetViewEye(const Vector3& eye) = 0;                              // 72
  virtual void SetScreenCentre(float x, float y) = 0;                           // 73
  virtual void SetScreenCentreX(float x) = 0;                                   // 74
  virtual void SetScreenCentreY(float y) = 0;                                   // 75
  virtual void MoveViewBack(float distance) = 0;                                // 76
  virtual void MoveViewSideways(float distance) = 0;                            // 77
  virtual void Reserved78() = 0;                                                // 78
  virtual void Reserved79() = 0;                                                // 79
  virtual void Update(TGolfView* v, float t) = 0;                               // 80
  virtual void Track(TGolfView* v, float t) = 0;                                // 81
  struct ShotLine {
    Vector3 start{}, end{}, direction{};
    float length = 0.0f;
    int32_t heading = 0;  // from the end toward the start
  };
  virtual ShotLine GetShotLine(float s, float e) const = 0;                     // 82
  virtual void Begin(TGolfView* v) = 0;                                         // 83
  virtual void Clear() = 0;                                                     // 84
  virtual void Reset() = 0;                                                     // 85
  virtual float GetEndGroundHeight() const = 0;                                 // 86
  virtual float GetStartGroundHeight() const = 0;                               // 87
  virtual float GetHeightDrop() const = 0;                                      // 88
  virtual void SetEndGroundHeight(float value) = 0;                             // 89
  virtual void SetStartGroundHeight(float value) = 0;                           // 90
  virtual void SetHeightDrop(float value) = 0;                                  // 91
  virtual int WantsPipView() const = 0;                                         // 92
  virtual int WantsFullView() const = 0;                                        // 93
  virtual void SetCarriedFullFlag(int value) = 0;                               // 94
  virtual void SetCarriedPipFlag(int value) = 0;                                // 95
  virtual int32_t GetViewTurn() const = 0;                                      // 96
  virtual void UpdateShowFlags(TGolfView* v) = 0;                               // 97
};

// The middle layer: the parameters and their accessors, the view driven (not owned) and the helpers every mount
// shares. The kind's answers, the rest vector, the per-frame operations and the set-up are left to the mounts.
class TCameraMountCore : public TCameraMountInterface {
 public:
  TCameraMountCore(const TCameraMountCore&) = delete;
  TCameraMountCore& operator=(const TCameraMountCore&) = delete;

  int IsFollowing() const override { return following; }
  int GetParam40() const override { return param40; }
  int GetParam3c() const override { return param3c; }
  int GetParam64() const override { return param64; }
  // Done once more frames were updated than the step value asks (compared unsigned).
  int IsDone() override { return static_cast<uint32_t>(frameCount) > static_cast<uint32_t>(stepValue) ? 1 : 0; }
  int IsEnabled() const override { return enabled; }
  int32_t HeadingBetween(const Vector3& a, const Vector3& b) const override;
  float GetValue7c() const override { return value7c; }
  uint8_t GetFlagByte() const override { return flagByte; }
  float GetValue80() const override { return value80; }
  int32_t GetParam58() const override { return param58; }
  int32_t GetFrameCount() const override { return frameCount; }
  int32_t GetStepValue() const override { return stepValue; }
  int32_t GetZoomLevel() const override { return zoomLevel; }
  float GetTargetHeight() const override { return target.z; }
  const Vector3* GetTarget() const override { return &target; }
  const float* GetScreenOffset() const override { return screenOffset; }
  ScreenPointF ProjectBall() const override;
  const Vector3* GetBallStart() const override { return &ballStart; }
  float GetEndFraction() const override { return endFraction; }
  float GetLimitTop() const override { return limitTop; }
  float GetLimitBottom() const override { return limitBottom; }
  float GetLimit3() const override { return limit3; }
  float GetLimit4() const override { return limit4; }
  float GetEyeDistance() const override { return eyeDistance; }
  float GetValue84() const override { return value84; }
  float GetValue88() const override { return value88; }
  const Vector3* GetLookVector() const override { return &lookVector; }
  TGolfView* GetView() const override { return view; }
  float GetScreenCentreX() const override;
  float GetScreenCentreY() const override;
  void SetValue7c(float value) override { value7c = value; }
  void SetFlagByte(uint8_t value) override { flagByte = value; }
  void SetValue80(float value) override { value80 = value; }
  void SetParam64(int32_t value) override { param64 = value; }
  void SetEnabled(int value) override { enabled = value; }
  void CountFrame() override { ++frameCount; }
  void SetParam58(int32_t value) override { param58 = value; }
  void SetStepValue(int32_t value) override { stepValue = value; }
  void SetFrameCount(int32_t value) override { frameCount = value; }
  void SetEndFraction(float value) override { endFraction = value; }
  void SetFollowing(int value) override { following = value; }
  void SetParam3c(int32_t value) override { param3c = value; }
  void SetZoomLevel(int32_t value) override { zoomLevel = value; }
  void SetParam40(int32_t value) override { param40 = value; }
  void SetValue34(float value) override { value34 = value; }
  void SetTarget(const Vector3& value) override { target = value; }
  void SetScreenOffset(float x, float y) override { screenOffset[0] = x, screenOffset[1] = y; }
  void SetBallStart(const Vector3& value) override { ballStart = value; }
  // The camera stands at `a` looking toward `b`.
  void LookAt(const Vector3& a, const Vector3& b) override;
  void SetEyeDistance(float value) override { eyeDistance = value; }
  void SetValue84(float value) override { value84 = value; }
  void SetValue88(float value) override { value88 = value; }
  void SetLookVector(const Vector3& value) override { lookVector = value; }
  void RecomputeLook() override;
  void SetLimitTop(float value) override { limitTop = value; }
  void SetLimitBottom(float value) override { limitBottom = value; }
  void SetLimit3(float value) override { limit3 = value; }
  void SetLimit4(float value) override { limit4 = value; }
  void UpdateViewTransform() override;
  void SetView(TGolfView* v) override { view = v; }
  void SetViewOffsets(float lateral, float back) override;
  void SetViewHeading(int32_t heading) override;
  void SetViewEye(const Vector3& eye) override;
  void SetScreenCentre(float x, float y) override;
  void SetScreenCentreX(float x) override;
  void SetScreenCentreY(float y) override;
  void MoveViewBack(float distance) override;
  void MoveViewSideways(float distance) override;
  void Reserved78() override {}
  void Reserved79() override {}
  ShotLine GetShotLine(float s, float e) const override;
  void Clear() override { ClearParameters(); }
  void Reset() override { param64 = 0, frameCount = 0; }
  float GetEndGroundHeight() const override { return endGroundHeight; }
  float GetStartGroundHeight() const override { return startGroundHeight; }
  float GetHeightDrop() const override { return heightDrop; }
  void SetEndGroundHeight(float value) override { endGroundHeight = value; }
  void SetStartGroundHeight(float value) override { startGroundHeight = value; }
  void SetHeightDrop(float value) override { heightDrop = value; }
  int WantsPipView() const override { return showPip; }
  int WantsFullView() const override { return showFull; }
  void SetCarriedFullFlag(int value) override { carriedFull = value; }
  void SetCarriedPipFlag(int value) override { carriedPip = value; }
  int32_t GetViewTurn() const override { return viewTurn; }
  // showPip when the shot runs away from the view's side, showFull when toward it, neither when the golfer is behind
  // the view.
  void UpdateShowFlags(TGolfView* v) override;

  // The kind the factory stored (no slot reads it: the mounts and the lists do).
  int GetKind() const { return kind; }
  void SetKind(int value) { kind = value; }
  // The flags the moving camera asks for, set outright (its stand-ins do).
  void SetShowFlags(int pip, int full) { showPip = pip, showFull = full; }
  int CarriedFullFlag() const { return carriedFull; }
  int CarriedPipFlag() const { return carriedPip; }
  // +1 the shot runs away from the view's side, -1 toward it, 0 the golfer is behind the view.
  int ViewSideOfHole() const;
  const MountHistory& History(int n) const { return histories[n == 0 ? 0 : 1]; }

 protected:
  TCameraMountCore() = default;
  // Every parameter back to 0 (the screen offset kept).
  void ClearParameters();

  int kind = kPipDefaultCam;
  int enabled = 0;
  TGolfView* view = nullptr;
  uint8_t flagByte = 0;
  Vector3 target{};
  float screenOffset[2] = {0.0f, 0.0f};
  Vector3 ballStart{};
  float value34 = 0.0f;
  int following = 0;
  int32_t param3c = 0;
  int32_t param40 = 0;
  int32_t zoomLevel = 0;
  float limitTop = 0.0f, limitBottom = 0.0f, limit3 = 0.0f, limit4 = 0.0f;
  int32_t param58 = 0;  // transitions: the clock of their last tracked frame, 0 before the first
  int32_t stepValue = 0;
  int32_t frameCount = 0;
  int32_t param64 = 0;
  float endFraction = 0.0f;
  Vector3 lookVector{};
  float eyeDistance = 0.0f;
  float value7c = 0.0f, value80 = 0.0f, value84 = 0.0f, value88 = 0.0f;
  MountHistory histories[2];
  float endGroundHeight = 0.0f, startGroundHeight = 0.0f, heightDrop = 0.0f;
  int showPip = 0, showFull = 0;
  int carriedPip = 0, carriedFull = 0;
  int32_t viewTurn = 0;
  int tracksCached = 0, tracksValue = 0;
  Vector3 restVector{};
};

// The mount base: the kind's answers, the rest vector and the per-shot set-up every mount runs first. Update and
// Track are each mount's own.
class TCameraMount : public TCameraMountCore {
 public:
  TCameraMount();
  ~TCameraMount() override;

  // The answer of KindTracksBall for the mount's own kind, computed once.
  int IsTrackingKind() override;
  int KindTracksBall() const override { return ::KindTracksBall(kind) ? 1 : 0; }
  int IsMovingKind() override { return IsTrackingKind() ? 0 : 1; }
  int KindIsTransition() const override { return ::KindIsTransition(kind) ? 1 : 0; }
  int IsDone() override { return IsTrackingKind(); }
  int IsFullView() const override { return KindIsFullView(kind) ? 1 : 0; }
  int IsPipView() const override { return IsFullView() ? 0 : 1; }
  const Vector3* GetRestVector() const override { return &restVector; }
  void SetRestVector(const Vector3& value) override { restVector = value; }
  void Begin(TGolfView* v) override;
  void Clear() override {
    ClearParameters();
    screenOffset[0] = screenOffset[1] = 0.0f;
  }
};
// The vector every mount's look and rest vectors start from.
const Vector3& MountRestVector();

class TBallMount : public TCameraMount {
 public:
  TBallMount();
  void Begin(TGolfView* v) override;
  void Update(TGolfView* v, float t) override {
    Track(v, t);
    CountFrame();
  }
  void Track(TGolfView* v, float t) override;
  float eyeRise = 0.0f;
};
// The reverse-ball variant of the last reverse-ball mount begun: 0 looks back, 1 turns over the flight, 2 turns
// at the apex.
int& ReverseBallVariant();

class TStaticCamera : public TCameraMount {
 public:
  void Begin(TGolfView* v) override;
  void Track(TGolfView* v, float t) override;
  void Update(TGolfView* v, float t) override { Track(v, t); }
  int IsDone() override { return 1; }
};

class TGalleryMount : public TCameraMount {
 public:
  void Begin(TGolfView* v) override;
  void Update(TGolfView* v, float t) override {
    Track(v, t);
    CountFrame();
  }
  void Track(TGolfView* v, float t) override;
  int16_t startCentreY = 0;
  bool rising = false;
};

class TTowerMount : public TCameraMount {
 public:
  TTowerMount() { enabled = 1; }
  void Begin(TGolfView* v) override;
  void Update(TGolfView* v, float t) override {
    Track(v, t);
    CountFrame();
  }
  void Track(TGolfView* v, float t) override;
  float WantedRow(float rise) const;
  float towerRise = 0.0f;
  float backDistance = 30.0f, side = 0.0f;  // as the search left them
};

class THolePopupMount : public TCameraMount {
 public:
  void Begin(TGolfView* v) override;
  void Update(TGolfView* v, float t) override {
    Track(v, t);
    CountFrame();
  }
  void Track(TGolfView* v, float t) override;
  Vector3 ballAtStart{};
  float targetDistance = 0.0f;
  int candidatesTried = 0;
};

class TRotateMount : public TCameraMount {
 public:
  void Begin(TGolfView*) override {}
  void Track(TGolfView*, float) override {}
  void Update(TGolfView*, float) override {}
};

class TTransitionMount : public TCameraMount {
 public:
  void Begin(TGolfView* v) override;
  void Update(TGolfView* v, float t) override {
    Track(v, t);
    CountFrame();
  }
  void Track(TGolfView* v, float t) override;
  int IsDone() override { return IsComplete() ? 1 : 0; }
  bool IsComplete() const { return progress >= 1.0f; }
  // With the orbit on, a turn of more than 45 degrees swings the eye round the orbit target instead of moving it
  // straight across.
  void SetOrbitFlag(bool on) { orbit = on; }
  bool GetOrbitFlag() const { return orbit; }
  void SetOrbitTarget(const Vector3& p) { orbitTarget = p; }
  const Vector3& GetOrbitTarget() const { return orbitTarget; }
  void SetDuration(float seconds);
  void SetEndView(const TGolfView& v);
  static float Ease(float t);

  TGolfView startView, endView, currentView;
  float progress = 0.0f;
  bool orbit = false;
  Vector3 orbitTarget{};
  uint32_t startTick = 0, endTick = 0, elapsed = 0, duration = 2000;
  bool skip = false, checkSkip = false;

 protected:
  // The base set-up on the camera's view, every change to the view undone.
  void BeginKeepingView(TGolfView* v);
  void OrbitStep(float e);
};
class TTransitionBallMount : public TTransitionMount {
 public:
  void Begin(TGolfView* v) override;
};
class TTransitionGallMount : public TTransitionMount {
 public:
  void Begin(TGolfView* v) override;
};
class TTransitionPinMount : public TTransitionMount {
 public:
  void Begin(TGolfView* v) override;
};

// The signed short way round from a to b (both wrapped first).
int32_t AngleDelta(int32_t a, int32_t b);

// A new mount for the kind (auto kinds stored as the ball kinds), enabled; null for kinds that no mount serves.
std::unique_ptr<TCameraMount> CreateMountForKind(int kind);

class TMountList {
 public:
  static constexpr int kMounts = 5;
  // False (and the mount dropped) when the list is full or there is no mount.
  bool Add(std::unique_ptr<TCameraMount> mount);
  void Restart(TGolfView* v);
  void Advance();
  int CheckSwitch(float time);
  void UpdateCurrent(TGolfView* v, float time) {
    if (TCameraMount* m = Current()) m->Update(v, time);
  }
  TCameraMount* Current() const { return current < initialCount ? mounts[current].get() : nullptr; }

  int count = 0, initialCount = 0, current = 0;
  std::unique_ptr<TCameraMount> mounts[kMounts];
};

class TMountRun {
 public:
  bool HasMounts() const { return list && list->count != 0; }
  void SetList(std::unique_ptr<TMountList> l) { list = std::move(l); }
  void SelectMounts(TGolfView* v, int kind);
  void Restart(TGolfView* v) {
    if (list) list->Restart(v);
  }
  void Update(TGolfView* v, float time);
  bool IsFinished(float time) const;
  void AddMount(float end, int kind);

  float endFraction = 0.0f;
  bool pastEnd = false;
  std::unique_ptr<TMountList> list;
};

// The flight fraction at which the recorded flight reaches the hole, when the shot ends there; false otherwise.
bool FindBallCamTarget(float* fraction);
