// Moving cameras: animations that own a camera view and, for one shot, drive it through the mounts of one camera
// kind. The full-screen camera replaces the main view; the picture-in-picture camera draws an inset over it. The
// kind for a shot follows the golfer's Main view and PIP choices, the launch speed and the club.
#pragma once

#include <cstdint>
#include <functional>

#include "scene/animlist.h"
#include "scene/cammount.h"

// What a camera slot keeps beside its subject: three words the subject's starter gave (a ground movie's point).
struct CameraSlotRecord {
  int32_t words[3] = {0, 0, 0};
};

class TGenericMovingCamera : public TGolfAnimation {
 public:
  static constexpr int kSlots = 2;
  explicit TGenericMovingCamera(bool pipCamera) : pip(pipCamera) {}

  // Chooses the camera for the shot's kind (20 PIP default, 39 full default, or an explicit kind) and starts it.
  static void ChooseKindsForShot(int kind, int flag);
  static bool KindAvailable(int kind, int flag);
  // The shot goes in: its end lies by the pin and a recorded frame passes it (`fraction` gets that frame's place).
  static bool CheckBallCamTarget(float* fraction);
  // The subjects the running camera shows besides the ball (a ground movie started at it): slot i's animation
  // (null when none is registered), its record and its value.
  static TGolfAnimation* GetSlotView(int i);
  static const CameraSlotRecord& GetSlotRecord(int i);
  static int GetSlotValue(int i);
  static void ClearSlots();
  // Slot i's subject and the ground point it stands at, while a camera runs: what a picture drawn with the camera
  // slots' view flag puts into the hole.
  static bool GetSlotSubject(int i, TGolfAnimation** subject, Vector3* point);

  // Registers a subject in the first free slot; values of 3 and more, or no free slot, change nothing.
  virtual void SetCameraSlot(int value, TGolfAnimation* item, const CameraSlotRecord& record);
  virtual bool CanFollowBall() const;
  // Ends the camera's run: the slots are cleared, "/SHOWFPS" writes the run's frame rate, the list lets it go.
  virtual void Finish();
  // The shot is over and the golfer's view returns.
  virtual void EndOfShot() {}
  // Slot 15 of the cameras: whether the camera's picture has been drawn at all.
  virtual int HasDrawn() const { return 1; }
  // The average frame rate of the camera's run, "fps: %3.2f", written once at its rectangle's corner.
  void ShowFrameRate() const;
  // The camera's rectangle with the frame and the shadow drawn round an inset.
  MARect GetFrameRect() const { return MARect{rect[0] - 1, rect[1] - 1, rect[2] + 11, rect[3] + 11}; }
  int IsFrameDue(uint32_t /*now*/) override { return running; }
  int Erase() override { return 0; }

  TGolfView camView;
  bool pip;
  bool running = false;
  int32_t rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
};

class TMountedMovingCamera : public TGenericMovingCamera {
 public:
  explicit TMountedMovingCamera(bool pipCamera) : TGenericMovingCamera(pipCamera) {}

  // Starts the shot's camera (a fresh mount list, or the same list again when resuming); false when it cannot
  // follow the ball.
  virtual bool Start(int kind, bool resume);
  bool CanFollowBall() const override;
  // The generic end, then the renderer's detail steps cleared: the views drawn after the flight are drawn whole
  // until the frame rate is measured again.
  void Finish() override;
  int IsFinished() override { return !running || finished; }
  int Update(int* done, uint32_t now) override;
  // One step of the mount run at the shot's present fraction.
  void Step();
  // Draws the step's picture; the tower, gallery and auto kinds draw the terrain at the middle detail.
  void DrawWithKindsDetail();
  // Draws the camera's picture of this step.
  virtual void Draw() = 0;
  // Loads the golfer's swing for the sides this camera shows: 0, or the loader's error after one retry (told to
  // the player in a box).
  virtual int LoadSwingAnimations() = 0;
  // The current mount shows the inset's side (the golfer's swing seen in the inset) or the full view's side.
  int ShowsPip() const;
  int ShowsFull() const;
  // The flags its pictures are drawn with: the full view 0x28, the inset 0xA8, each with 0x02 while the mount shows
  // the inset's side and 0x04 while it shows the full view's.
  uint32_t DrawFlags() const { return (pip ? 0xA8u : 0x28u) | (ShowsPip() ? 0x02u : 0u) | (ShowsFull() ? 0x04u : 0u); }

  bool finished = false;
  int kind = 0;
  TMountRun run;
  uint32_t startTime = 0;
  uint32_t lastNow = 0;  // the list's clock at the latest step
  int framesDrawn = 0;
  // Only a camera that drew a picture of this shot has the list's clock of it (stepped at 0, an animation starts over).
  bool FilmedThisShot() const { return framesDrawn > 0 && lastNow != 0; }
  Vector3 firstEye{}, lastEye{};  // where the camera stood at its first and its latest step
};

// The full-screen camera: its view is the round's main view for the flight.
class TFullMovingCamera final : public TMountedMovingCamera {
 public:
  TFullMovingCamera() : TMountedMovingCamera(false) {}
  // The flight takes the screen: a turn the player gave the golfer's view (Rotate View) is forgotten, and the view
  // after the shot faces the target again. The golfer's Camera Position offsets stay.
  bool Start(int kind, bool resume) override;
  // The subject is moved into the camera's view.
  void SetCameraSlot(int value, TGolfAnimation* item, const CameraSlotRecord& record) override;
  void Finish() override;
  void EndOfShot() override;
  void Draw() override;
  int LoadSwingAnimations() override;
  bool galleryShown = false;
};

// The picture-in-picture camera: an inset over the golfer's view once the ball is on its way.
class TPipMovingCamera final : public TMountedMovingCamera {
 public:
  TPipMovingCamera() : TMountedMovingCamera(true) {}
  void Finish() override;
  void EndOfShot() override;
  void Draw() override;
  int LoadSwingAnimations() override;
  int HasDrawn() const override { return drawnOnce; }
  int drawnOnce = 0;
};

TFullMovingCamera& FullMovingCamera();
TPipMovingCamera& PipMovingCamera();
extern TMountedMovingCamera* ActiveMovingCamera;

// The swing loaders the cameras use (the round's glue sets them; unset: nothing to load, 0). Each answers 0 when the
// shot's golfer's swing is ready for the side it serves, else an error code.
extern std::function<int()> SelectSwingAnimation;
extern std::function<int()> SelectSwingAnimationAlt;
// The golfer animation of the inset's side (set by the round's glue; null: none): a running inset camera that
// loaded the swing for it marks it to be dropped when done, so only the inset's picture shows it.
extern std::function<TGolfAnimation*()> InsetSideGolfer;
// Runs a loader, once more when it fails; a second failure is shown in the framework's error box.
int LoadSwingWithRetry(const std::function<int()>& loader);

// The last frame rate text a camera wrote, or null; and where it was written.
const char* LastFrameRateText();
MARect LastFrameRateArea();
// Whether the last camera's frame rate stands over the round's pictures (from its end to the after-shot choice);
// writes it again over a picture drawn since; its end.
bool FrameRateNoteStands();
void RedrawFrameRateNote();
void DropFrameRateNote();

// Refreshes the shot's ball, fraction and clock before each camera step (set by the round's glue).
extern std::function<void(uint32_t now)> CameraShotSampler;
// Draws a camera's view after each step (set by the round's glue; null in tests).
extern std::function<void(TMountedMovingCamera&)> CameraViewPainter;
// Before the inset's first picture: the game's view hears of it (set by the round's glue).
extern std::function<void()> OnInsetShown;

// The kinds whose pictures are drawn with the terrain at the middle detail (2).
bool ForcesMiddleTerrainDetail(int kind);
inline bool KindAvailable(int kind, int flag) { return TGenericMovingCamera::KindAvailable(kind, flag); }
inline void ChooseKindsForShot(int kind, int flag) { TGenericMovingCamera::ChooseKindsForShot(kind, flag); }
// Whether the last shot filmed can be replayed through a camera of this kind: the camera can follow its ball.
bool ReplayKindAvailable(int kind);
// The game's choice at the start of a shot from the local golfer's view options, or the replay's camera.
void ChooseCameraForShot();
// The camera a replay is filmed with: kNullCam while no replay asks for one (the golfer's own choice films it). It
// flies on either back end; a shot's own full-screen camera needs a 3D card.
extern int ReplayCameraKind;
// True while the full-screen camera runs and has drawn a frame, its flight played out or not, until the shot ends: the
// screen is its, not the golfer's view.
bool FullScreenCameraOwnsScreen();

struct FrameStats {
  uint32_t startTime = 0, lastTime = 0, frameCount = 0;
  float lookX = 0, lookZ = 0;
  int32_t heading = 0;
  float average = 25.0f, instant = 25.0f;
  float ring[30] = {};
  int ringIndex = 0;
  float ringSum = 750.0f;
  uint8_t moved = 1;
  int16_t headingChange = 0;
  uint32_t pendingPause = 0;
};
FrameStats& CameraFrameStats();
void ResetCameraFrameStats();
void UpdateFrameStats(uint32_t now);
