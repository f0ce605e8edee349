// The one seam through which a lower layer calls a higher one: one small interface per provider, each with a null
// implementation that keeps the framework's own minimal behaviour, all held by one `Services` object whose members are
// never null. Each layer installs its real providers through one install function in its own folder (called in order by
// the program's entry point); tests build a `Services` of fakes. The facts several layers read (screen size, active
// flag, ...) live in `Facts()` below. See docs/services.md.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/memmgr.h"
#include "framework/core/utils.h"
#include "windows.h"

struct PathRecord;
struct GolferInPlay;
struct ObjectImage;
struct WindowDesc;
struct PositionBlock;
struct GolfViewPlacement;
class CTourneyDlg;
struct playerInfo_s;
class TPlayer;
struct Vector3;

// A golfer animation value: the animation index of the side the golfer is seen from (its low 16 bits: the side
// times 2, or a special golfer's own animation from 10 on) and the step of the golfer's address animation above them
// (0 the still stance, then the waggle's pictures).
constexpr int32_t GolferAnimIndex(int32_t value) { return value & 0xFFFF; }
constexpr int32_t GolferAnimStep(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) >> 16); }
constexpr int32_t GolferAnimValue(int32_t index, int32_t step) {
  return static_cast<int32_t>((static_cast<uint32_t>(step) << 16) | (static_cast<uint32_t>(index) & 0xFFFFu));
}

// A golfer posed for the scene's picture: which of the swing movies stands for it (0 the full swing, 1 the putt; -1
// none), the frame of that movie, and the figure's height in the movie's pixels (16.16).
struct GolferPose {
  int32_t movie = -1;
  int32_t frame = 0;
  int32_t figureHeight = 0;
  // A sprite record's own copy of the posed frame, its colours chained behind it (null: drawn from the movie).
  const uint8_t* picture = nullptr;
  // The side the golfer is seen from (0 behind the ball, 1 to 3 the others): its own movie when there is one.
  int32_t side = 0;
};

// Every provider names itself for the start-up log; the null ones say "null".
class Provider {
 public:
  virtual ~Provider() = default;
  virtual const char* Name() const { return "null"; }
};

// A call that ended in a null method: the interface and method, and whether the provider called was a real one (which
// then does not override the method, so the call does nothing).
struct NullServiceCall {
  std::string method;  // "SceneProvider::PlaceGolfView"
  bool realProvider = false;
};
// Notes the first call of a null method since the last reset (each method once for real providers, once for the null
// ones); `seen` is the method's own mark. Any thread may call it.
void NoteNullCall(const Provider* provider, const char* role, const char* method, std::atomic<uint32_t>* seen);
// The null methods called since the start (or the last reset), in the order of their first calls.
std::vector<NullServiceCall> NullServiceCalls();
void ResetNullServiceCalls();
// "Null service calls: none", or the names (those of a provider no layer installed marked "(no provider)").
void LogNullServiceCalls();

// The body of every null method: notes the call.
#define NULL_CALL()                                           \
  do {                                                        \
    static std::atomic<uint32_t> nullCallSeen{0};             \
    NoteNullCall(this, kNullRole, __func__, &nullCallSeen);   \
  } while (0)

// The game object (golf).
class GameProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "GameProvider";
  virtual int CreateGame(int mode);  // 1 when a game exists afterwards
  virtual void DeleteGame() { NULL_CALL(); }
  virtual bool GameExists() { NULL_CALL(); return false; }
  virtual bool GamePaused() { NULL_CALL(); return false; }
  virtual void HandleMessage(uint32_t /*message*/, uintptr_t /*wParam*/, intptr_t /*lParam*/) { NULL_CALL(); }
  virtual bool RoundInProgress() { NULL_CALL(); return false; }
  virtual void SetRoundPaused(bool /*paused*/) { NULL_CALL(); }
  // Ends the round, saves golfers and "LastGame.dat".
  virtual void EndRoundAndSave(PathRecord* /*root*/) { NULL_CALL(); }
  virtual void SetInstallRoot(const PathRecord& /*root*/) { NULL_CALL(); }  // golfer files live in its "Players" folder
  virtual bool GameFileWritten() { NULL_CALL(); return false; }
  // 0 loaded, 5 older format.
  virtual int LoadGameFile(PathRecord* /*root*/, const char* /*name*/) { NULL_CALL(); return 0; }
  virtual const char* CurrentCourseFolder() { NULL_CALL(); return ""; }  // never null
  // Makes the remembered course the game's course when it is still installed, else the first installed one.
  virtual void SetDefaultCourse() { NULL_CALL(); }
  // Saves the last shot as a saved-shot file with the comment: the file's name, "" when none was saved.
  virtual std::string SaveShot(const std::string& /*comment*/) { NULL_CALL(); return {}; }
  // Plays a saved-shot file back in a highlight game made current: 0, 2 no game could be made, 8 the shot cannot be
  // played. The front end's highlights screen opens when it ends.
  virtual int PlayHighlightShot(const std::string& /*fileName*/) { NULL_CALL(); return 2; }
  // The current game's saved state as bytes (0, else an error code: no game) and a saved state made current
  // (0 loaded, 5 older format, 2 damaged: the current game stays). The saved-game files hold these bytes.
  virtual int SaveGameState(std::vector<uint8_t>& /*out*/) { NULL_CALL(); return 1; }
  virtual int LoadGameState(const uint8_t* /*data*/, size_t /*size*/) { NULL_CALL(); return 2; }
  // Why the last state given to LoadGameState was refused as damaged.
  virtual std::string GameStateRefusal() { NULL_CALL(); return "damaged"; }
  // The golfers of the game's player slots that are in play, at most `max`.
  virtual int GolfersInPlay(GolferInPlay* /*out*/, int /*max*/) { NULL_CALL(); return 0; }
  // The fallback to substitute animations: a golfer whose model the roster does not hold swings as the first one it
  // does.
  virtual void AssignGolferModels() { NULL_CALL(); }
  // The argument of the golf message posted for a peer's message: `body` follows the message's code, `plain` is what
  // goes without the game's records (the message's own address or the sender id). kPeerRefused: not posted.
  static constexpr intptr_t kPeerRefused = -1;
  virtual intptr_t PeerArgument(uint32_t id, uint32_t sender, const uint8_t* body, size_t bytes, intptr_t plain);
  // Gives back an argument made by PeerArgument that could not be posted.
  virtual void ReleasePeerArgument(intptr_t /*argument*/) { NULL_CALL(); }
  virtual void FreeComputerGolferTables() { NULL_CALL(); }  // at shutdown
};

// The software renderer's state as the graphic records' scratch images read it.
struct SoftwareRenderState {
  uint8_t renderer = 0;
  uint8_t mode = 0;
  int32_t count = 0;
};

// The 3D scene: render start-up, movies, object images, golfer models and the scene's random numbers.
class SceneProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "SceneProvider";
  // 1 when hardware came up.
  virtual int StartRenderSystem(int /*software*/, int /*preferDirect3D*/) { NULL_CALL(); return 0; }
  virtual bool Is3dfx() { NULL_CALL(); return false; }  // the back end that came up is the 3dfx one
  virtual void PrepareHole(uint32_t /*seed*/) { NULL_CALL(); }  // the hole's seed and textures, before its first shot
  // Set-up once the window is open: depth bands, then the hardware back end's static buffers or the software
  // renderer's row and span pointer tables.
  virtual void InitDepthBands() { NULL_CALL(); }
  virtual void InitStaticRenderBuffers() { NULL_CALL(); }
  virtual void InitRenderPointerTables() { NULL_CALL(); }
  // After the display was given back or its mode changed (hardware back end).
  virtual void SetDefaultRenderStates() { NULL_CALL(); }
  virtual bool TextureCacheActive() { NULL_CALL(); return false; }
  virtual void ResetTextureCache() { NULL_CALL(); }
  virtual void ReloadPackedTextures() { NULL_CALL(); }
  virtual void FreeBreakLineBuffer() { NULL_CALL(); }  // at shutdown
  virtual bool SceneActive() { NULL_CALL(); return false; }  // the game shows its 3D scene (key filter)
  virtual int PlayMovie(const char* /*name*/) { NULL_CALL(); return 0; }  // 1 when played to its end
  virtual void ReplacePinFlag() { NULL_CALL(); }  // the pin's flag placed again in the views as they now stand
  // The golfer's model posed for an animation value (its viewing side times 2 and its address step): the picture the
  // scene draws it with.
  virtual GolferPose PoseGolferModel(const TPlayer& /*golfer*/, int /*animationIndex*/) { NULL_CALL(); return {}; }
  // The golfer's address animation (the still stance and, now and then, the waggle) starts its clock now; its value
  // for an animation index, on a clock of `perSecond` ticks a second (timeGetTime's: 1000.0). Not started, the
  // golfer stands still (step 0).
  virtual void StartGolferAnimation(TPlayer& /*golfer*/) { NULL_CALL(); }
  // The game's golfer animation hook, called each time the interface has placed the golfer's sprites anew: a golfer
  // that has come to another ball (its next shot) steps up to it, standing still before it waggles again.
  virtual void GolferAnimationHook(TPlayer& /*golfer*/) { NULL_CALL(); }
  virtual int32_t GolferAnimationValue(const TPlayer& /*golfer*/, int32_t animationIndex, double /*perSecond*/) {
    NULL_CALL();
    return animationIndex;
  }
  // The shot just recorded, as the scene animates it over the view drawn from where it was played: the golfer's
  // swing, then at impact the ball and its shadow along the recording; the flag waves meanwhile. False when the
  // scene has nothing to animate (the caller plays the shot back itself).
  virtual bool StartShotAnimations() { NULL_CALL(); return false; }
  // The golfer's own animations (ball, swing, follow movie) taken off the list and freed.
  virtual void ReleaseGolferAnimations(TPlayer& /*golfer*/) { NULL_CALL(); }
  // The golfer was put at its ball: what follows the active golfer's ball stands there again.
  virtual void GolferPlacedAtBall(const TPlayer& /*golfer*/) { NULL_CALL(); }
  // One pass of the animation list at `now` (ms): 0, or the code of an animation that failed.
  virtual int UpdateSceneAnimations(uint32_t /*now*/) { NULL_CALL(); return 0; }
  virtual bool AnyAnimationRunning() { NULL_CALL(); return false; }
  virtual void SetAnimationListMark(int /*skip*/) { NULL_CALL(); }  // the player asks to skip what is running
  virtual void EndShotAnimations() { NULL_CALL(); }
  virtual void ReleaseHoleScene() { NULL_CALL(); }
  // The game placed the main golf view for a shot (where it stands, what it faces, the camera offsets).
  virtual void PlaceGolfView(const GolfViewPlacement& /*placement*/) { NULL_CALL(); }
  // Draws the game's main golf view into the view image and onto the display buffer, leaving alone the pixels whose
  // overlay bit 15 is clear; false when nothing was drawn (no hole loaded, or no scene).
  virtual bool DrawGolfView() { NULL_CALL(); return false; }
  // While held, a golfer's view drawn through a 3D card waits to be shown: the interface and the animations drawn on
  // the display buffer meanwhile are on the page shown when the hold is let go (no page with half of them).
  virtual void HoldGolfViewPresent(bool /*hold*/) { NULL_CALL(); }
  // Whether the view's last picture, kept in the animations' clean copy, is what DrawGolfView would draw again while
  // nothing in the scene moved: a picture drawn in software with no grid that follows the aim. False: draw it.
  virtual bool GolfViewPictureKept() { NULL_CALL(); return false; }
  // The scene's picture and the overlay image, both of the display buffer's size (empty before the first draw); the
  // in-round interface clears bit 15 of the overlay where it draws over the view and sets it again when it goes.
  virtual Image16 GolfViewImage() { NULL_CALL(); return Image16{nullptr, 0, 0, 0}; }
  virtual Image16 GolfViewOverlay() { NULL_CALL(); return Image16{nullptr, 0, 0, 0}; }
  // A whole shape file in a memory handle, 0 when it cannot be read (null: through the archive-or-disk access).
  virtual MemHandle LoadShapeFile(PathRecord* folder, const char* name);
  // `depth` 16 or 32; width and height 0 make an empty image that draws resize (null: plain memory images).
  virtual ObjectImage* CreateObjectImage(int32_t width, int32_t height, int32_t depth);
  virtual void FreeObjectImage(ObjectImage* image);
  virtual SoftwareRenderState SoftwareRender() { NULL_CALL(); return {}; }
  // A pseudo-random number from 0 to 32767 and its seed.
  virtual int Random15();
  // A pseudo-random number from 0 to 2^31 - 1 (null: built from three Random15 values).
  virtual uint32_t Random31();
  virtual void SeedRandom15(uint32_t seed) { random_ = seed; }
  // Where the generator stands, as a seed: SeedRandom15 of it goes on from there.
  virtual uint32_t RandomSeed() { return random_; }

 private:
  uint32_t random_ = 1;
};

// The in-round interface.
class RoundInterfaceProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "RoundInterfaceProvider";
  virtual void SetHoleScreen(int /*gameMode*/) { NULL_CALL(); }  // a hole has loaded: the round's screen for the mode
  virtual void UpdateInterface() { NULL_CALL(); }  // the golfer to play is shown (0x70b)
  // The golfer's settings changed under a dialog: a shot waiting for its swing is set up again (ball, aim, club,
  // meter, view), then the golfer to play is shown.
  virtual void RestartShotSetUp() { NULL_CALL(); }
  virtual void ShowTip() { NULL_CALL(); }  // after a shot's result (0x720)
  // Input routers. InRoundOnKeyUp is true when the interface took the key (else Escape ends the program);
  // InRoundOnIdle is true when it drew the pass (else the framework refreshes the empty screen).
  virtual void InRoundOnKeyPress(uint32_t /*code*/) { NULL_CALL(); }
  virtual bool InRoundOnKeyUp(uint32_t /*code*/) { NULL_CALL(); return false; }
  virtual void InRoundOnPointerPress(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/) { NULL_CALL(); }
  virtual void InRoundOnPointerRelease(int32_t /*x*/, int32_t /*y*/, uint32_t /*button*/) { NULL_CALL(); }
  virtual bool InRoundOnIdle() { NULL_CALL(); return false; }
  // The display's buffers were made anew (the screen came back to a hardware back end): the round's view and what
  // lies over it are drawn again on the next pass.
  virtual void RedrawRoundView() { NULL_CALL(); }
  // The recorded shot `elapsed` ms into its play-back: the ball's position and its event bytes (lie and flags);
  // `ended` once the recording's time has passed. False when no shot is recorded.
  virtual bool SampleShotReplay(uint32_t /*elapsed*/, float* /*position3*/, uint8_t* /*event25*/, bool* /*ended*/) {
    NULL_CALL();
    return false;
  }
  // Frame n of the recorded shot (its time in ms from the recording's start, the ball's position and event bytes);
  // false past the last frame or when no shot is recorded.
  virtual bool ShotReplayFrame(int /*n*/, uint32_t* /*time*/, float* /*position3*/, uint8_t* /*event25*/) {
    NULL_CALL();
    return false;
  }
  // The recorded shot's frame count, read and put back (the range's cart keeps it with its state, as a strike cuts
  // the recording).
  virtual int ShotReplayFrameCount() { NULL_CALL(); return 0; }
  virtual void SetShotReplayFrameCount(int /*count*/) { NULL_CALL(); }
  // The ball has struck something that stops it (the range's cart): the recording ends at the frame its play-back
  // stands on, so the flight is shown ending there.
  virtual void MarkShotReplay() { NULL_CALL(); }
  // The recorded shot's play-back stands on its first frame again (the swing has not reached the ball).
  virtual void RewindShotReplay() { NULL_CALL(); }
  // The in-round shape file n (0 ball sprites, 1 shadow sprites, 2 ball sprites in rough, 4 the hardware ball
  // texture), 0 when not loaded.
  virtual MemHandle GameUIShape(uint32_t /*n*/) { NULL_CALL(); return 0; }
  // The shot's animations play again after it (the after-shot replay), not as the shot is played.
  virtual bool ReplayingShot() { NULL_CALL(); return false; }
  virtual void ShowMessage(const std::string& /*text*/, uint32_t /*ms*/) { NULL_CALL(); }
  // One of the round's standard messages by its number (the halved hole, the playoffs and tie breakers, the winners),
  // `name` leading the winners' lines; it closes by itself.
  virtual void ShowGameMessage(int /*index*/, const std::string& /*name*/) { NULL_CALL(); }
  // Every handler of the current in-round list erased from the screen (a notice comes up over the view alone).
  virtual void EraseRoundControls() { NULL_CALL(); }
  // After a shot's choice: the next golfer by the interface's tie rule; false when no interface took it (the game
  // then goes on by itself).
  virtual bool AdvanceToNextPlayer() { NULL_CALL(); return false; }
  virtual void ShowScoreCard(int /*flag*/) { NULL_CALL(); }
  // The shoot-out's standing after a hole; true when the interface showed it and sent the round on itself (0x723,
  // or 0x715 once the game is decided), false when the game must.
  virtual bool ShowShootoutStatus() { NULL_CALL(); return false; }
  // The same for the match (match play, four-ball, foursomes) and the skins game, between holes and at the end.
  virtual bool ShowMatchPlayStatus() { NULL_CALL(); return false; }
  virtual bool ShowSkinsStatus() { NULL_CALL(); return false; }
  // Between the holes of a skins game: the hole's result told, then its standing; false when nothing was shown.
  virtual bool ShowSkinsHoleResult() { NULL_CALL(); return false; }
  // The tournament's leader board in the front end's standings dialog: column heads and a page of rows.
  virtual void DrawStandings(CTourneyDlg& /*dialog*/) { NULL_CALL(); }
  // The round's score card with its top left at (x, y): a nine, strokes or putts (the front end's card dialog).
  virtual void DrawScoreCard(int32_t /*x*/, int32_t /*y*/, bool /*frontNine*/, bool /*putts*/) { NULL_CALL(); }
  // The statistics page of the golfer in a player slot, in the selected font (the front end's statistics dialog).
  virtual void DrawPlayerStats(int /*slot*/, int32_t /*x*/, int32_t /*y*/, int32_t /*lineHeight*/) { NULL_CALL(); }
  // A golfer's career statistics as the statistics page's lines of text, into the caller's buffer (terminated).
  virtual void DrawStatisticsPage(playerInfo_s& /*golfer*/, char* text, size_t /*size*/) {
    NULL_CALL();
    if (text) *text = 0;
  }
  virtual void RestartShotClock() { NULL_CALL(); }
  // The shot is set up: the shot clock takes the view it stands over at this shot.
  virtual void ShotClockBackdrop() { NULL_CALL(); }
  virtual void ShotClockIdle() { NULL_CALL(); }  // a dialog's loop keeps the shot clock's idle call going
  virtual void RemoteMessage(uint32_t /*id*/, void* /*block*/) { NULL_CALL(); }  // 0x711, 0x71d-0x720, 0x730
  virtual void ChatLine(const std::string& /*text*/) { NULL_CALL(); }
  virtual void PersonShot() { NULL_CALL(); }  // a person's shot begins: the interface takes the swing
  // A computer golfer's shot is about to begin: true when the interface keeps it until the person is done with what
  // they opened (the interface then posts the shot's beginning again).
  virtual bool HoldComputerTurn() { NULL_CALL(); return false; }
  virtual void ResetTips() { NULL_CALL(); }
  virtual void HoleReleased() { NULL_CALL(); }  // the hole's resources are released: the interface is torn down
  // True when the interface ends every shot: once the ball is at rest BeginAfterShot asks what happens next, and
  // the golfer's choice counts the stroke and any penalty and posts 0x71c. False: the golf library counts the shot
  // and goes on at once.
  virtual bool CountsShots() { NULL_CALL(); return false; }
  // The golfer sprite record the interface keeps for the golfer to play as seen now (its viewing side): the pose the
  // scene draws between shots; false when the interface keeps none.
  virtual bool CurrentGolferSprite(GolferPose* /*out*/) { NULL_CALL(); return false; }
  // Asked by the scene as it draws the round's view between shots: true when the interface draws the golfer at address
  // over this picture itself (and steps his waggle over the picture kept without him), so the scene leaves him out.
  virtual bool LeaveGolferToInterface() { NULL_CALL(); return false; }
  // The first record the interface keeps (the first golfer slot seen from behind): the scene's first golfer image.
  virtual bool FirstGolferSprite(GolferPose* /*out*/) { NULL_CALL(); return false; }
  // Another machine's shot is about to be played here: the interface sets aside what would stand over it.
  virtual void RemoteShotBegins() { NULL_CALL(); }
  virtual void BeginAfterShot() { NULL_CALL(); }
  // The golfer whose shot it was has left the round: its after-shot stage here (menu, result, stroke pending) ends
  // with no choice, and nothing more of it is waited for. Called only where CountsShots is true.
  virtual void CloseLeaversShot() { NULL_CALL(); }
  // Asked once a shot has been counted: off the network the mode's tests and follow-up after a shot; always 0.
  virtual int AfterShotCheck() { NULL_CALL(); return 0; }
  // A saved shot was flown and recorded: it is played back on the round's screen, with no choice after it.
  virtual void ReplayHighlightShot() { NULL_CALL(); }
  // What the announcer reads of the shot in hand: the targeting arc's landing point (false: no arc), the meter's
  // power (1 full) and whether the last swing was a mishit.
  virtual bool ArcLandingPoint(float* /*x*/, float* /*y*/, float* /*height*/) { NULL_CALL(); return false; }
  virtual float MeterPower() { NULL_CALL(); return 1.0f; }
  // The meter's swing of the shot in hand: its final power (1 full) and final curve; false without a meter.
  virtual bool MeterSwing(float* /*power*/, float* /*curve*/) { NULL_CALL(); return false; }
  virtual bool SwingMishit() { NULL_CALL(); return false; }
  // A computer golfer's swing: the meter takes the power, curve and trajectory chosen for the current golfer's shot
  // as a swing's readings and turns them into the ball's launch; false when there is no meter to swing it (the golf
  // library then launches the shot itself).
  virtual bool ComputerSwing(float /*power*/, float /*curve*/, float /*trajectory*/) { NULL_CALL(); return false; }
  // The aiming animation of a computer golfer's decision: the view swings from where it looks to the aim point chosen,
  // frame by frame, and the shot's predicted flight (empty: none) is shown (nothing without a round's screen).
  virtual void AnimateAim(const Vector3& /*aimPoint*/, const std::vector<Vector3>& /*flight*/) { NULL_CALL(); }
  // The interface's shape n (0-29) as loaded, 0 when it is not; the front end's swing calibration panel draws
  // from shapes 25 and 26.
  virtual MemHandle InterfaceShape(uint32_t /*n*/) { NULL_CALL(); return 0; }
  // The in-round view exists while a round's screen is built; a dialog closing over it has the round's screen laid
  // out again for the options now chosen.
  virtual bool InRoundViewExists() { NULL_CALL(); return false; }
  virtual void ViewUpdateScreenLayout() { NULL_CALL(); }
};

// The front end's shell animation, as far as the pointer uses it.
class ShellAnim {
 public:
  virtual ~ShellAnim() = default;
  virtual void Start() = 0;
  virtual void Stop(int erase) = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;  // y unchanged when -1
  virtual void Draw() = 0;                             // into the current drawing window
};

// The front end: menus, dialogs, the busy pointer and what the framework's UI borrows from it.
class FrontEndProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "FrontEndProvider";
  virtual int StartFrontEnd(int how);  // 0 when it opened
  virtual void BeginPlay(int /*how*/) { NULL_CALL(); }
  virtual void DispatchControlFire(uintptr_t /*wParam*/, intptr_t /*lParam*/) { NULL_CALL(); }
  // A modal message with one or two buttons; 0 confirmed, 27 cancelled.
  virtual int ShowMessageDialog(const char* text, int twoButtons);
  // A question with the buttons "No", "Cancel" and "Ok": 1 Ok, 2 No, 0 Cancel or Escape (null: Cancel).
  virtual int AskThreeWay(const char* /*text*/) { NULL_CALL(); return 0; }
  // A dialog the round's settings open (RoundDialog): non-zero when its change needs the round's screen built
  // again (null: none is shown, nothing changes).
  virtual int ShowRoundDialog(int /*which*/) { NULL_CALL(); return 0; }
  // A modal notice with one OK button, not shown while dialogs are suppressed; the button chosen (1).
  virtual int ShowNotice(const std::string& text);
  // The same notice, closing by itself after `timeoutMs` (null: as ShowNotice).
  virtual int ShowTimedNotice(const std::string& text, uint32_t /*timeoutMs*/) { return ShowNotice(text); }
  virtual bool DialogsSuppressed() { return suppressed_; }
  virtual void SuppressDialogs(bool on) { suppressed_ = on; }
  virtual void SetBusy(bool on) { busy_ = on; }
  virtual bool IsBusy() { return busy_; }
  virtual void RedrawFrontEnd() { NULL_CALL(); }
  // The current screen drawn again whole with the screens it stands over (a dialog's), bottom first: the display
  // was made anew and holds nothing.
  virtual void RedrawFrontEndWhole() { NULL_CALL(); }
  // A hole is about to load: the screen at the round's size and its video mode set up (with a hardware back end
  // the texture cache and the default render states, fog at the stored level).
  virtual void SetRoundScreen() { NULL_CALL(); }
  virtual bool InDemoState() { NULL_CALL(); return false; }
  virtual void LoadDctBackground(PathRecord* /*folder*/, const char* /*name*/) { NULL_CALL(); }
  virtual void ReturnToFrontEnd() { NULL_CALL(); }
  // No play follows this round (the practice game has no hole left, the player quit the round): the main menu does.
  virtual void SetQuitAfterGame() { NULL_CALL(); }
  virtual void ShowHighlightsScreen() { NULL_CALL(); }  // a highlight replay has ended
  // The tournament standings dialog: notice (0 none, 1 playoff, 2 another playoff hole), page kind (0 round in progress,
  // 1 round results, 2 final results) and the seconds after which it closes by itself (0 never).
  virtual void ShowTourneyStandings(int /*notice*/, int /*kind*/, int /*delaySeconds*/) { NULL_CALL(); }
  // The score card dialog: layout 0 until "Exit" (3) or Escape (0), 1 drawn once and left on the screen (3).
  virtual int ShowScoreCardDialog(int /*layout*/) { NULL_CALL(); return 0; }
  static constexpr int kScoreCardShownOnce = 1, kScoreCardShownOnceResult = 3;
  // The error box of a game routine (code, source name, line) and the screen made ready for a dialog.
  virtual void ErrorBox(int /*code*/, const char* /*source*/, int /*line*/) { NULL_CALL(); }
  // The same box for a routine that cannot go on: the program ends after it.
  virtual void FatalErrorBox(int /*code*/, const char* /*source*/, int /*line*/) { NULL_CALL(); }
  virtual void ViewPrepareForDialog() { NULL_CALL(); }
  virtual void DeleteCurrentScreen() { NULL_CALL(); }  // at shutdown
  // Runs on every open, read and line of the framework's file reading: the busy-pointer animation.
  virtual void AnimatePointer() { NULL_CALL(); }
  // A whole file into a new movable handle; 0 when it cannot be found or read (null: read from disk).
  virtual MemHandle LoadFileToHandle(const char* folder, const char* name, uint32_t flags);
  // The animation of a shape file in the front-end archive, or one over the frames another animation owns (file null,
  // `frames` that animation). Null on failure (null provider: a plain built-in arrow).
  virtual ShellAnim* MakeShellAnim(const char* file, ShellAnim* frames, int a, int b, int c, int d);
  // The darkened frame round a rectangle in `target`; gives the area drawn, which the caller marks for the screen (null
  // provider: a plain black frame).
  virtual MARect DrawShadowFrame(const MARect& rect, int32_t width, WindowDesc* target);
  // Input and the idle pass of the front end's current screen or dialog: true when one is up and took it (else the
  // round interface is offered it).
  virtual bool ScreenKeyPress(uint32_t /*code*/) { NULL_CALL(); return false; }
  virtual bool ScreenKeyUp(uint32_t /*code*/) { NULL_CALL(); return false; }
  virtual bool ScreenPointerPress(int32_t /*x*/, int32_t /*y*/, uint32_t /*flags*/) { NULL_CALL(); return false; }
  virtual bool ScreenPointerRelease(int32_t /*x*/, int32_t /*y*/, uint32_t /*button*/) { NULL_CALL(); return false; }
  virtual bool ScreenIdle() { NULL_CALL(); return false; }

 private:
  bool suppressed_ = false;
  bool busy_ = false;
};

// The dialogs of the round's settings, as ShowRoundDialog names them.
enum RoundDialog : int {
  kDialogHoleOverview = 1,
  kDialogRotateView,
  kDialogCameraPosition,
  kDialogPlayerSettings,
  kDialogScreenLayout,
  kDialogCalibration,
  kDialogSoundOptions,
};

// The game's sound layer.
class SoundProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "SoundProvider";
  virtual void PreShotCommentary() { NULL_CALL(); }  // a turn's shot begins (0x70d)
  // The shot has been flown to rest (its lines are queued), its replay begins (the golfer's cue) and has ended
  // (the crowd answers and the queued lines are spoken).
  virtual void ShotFlown() { NULL_CALL(); }
  virtual void ShotReplayStarts() { NULL_CALL(); }
  // `lastBall` (x, y, z): the ball in the replay's last frame; `struckObject`: the replay's current event has the
  // ball striking an object.
  virtual void ShotReplayEnded(bool /*holed*/, const float* /*lastBall*/, bool /*struckObject*/) { NULL_CALL(); }
  virtual void StartSound() { NULL_CALL(); }
  virtual void LoadGameSounds() { NULL_CALL(); }
  virtual void FreeGameSounds() { NULL_CALL(); }
  virtual void StopSound() { NULL_CALL(); }
  virtual void ReloadSounds() { NULL_CALL(); }  // on regaining the screen: running again, every sound reloaded
  virtual void Update() { NULL_CALL(); }  // runs on each pass of a wait for the disk
  // Click and menu sounds: a handle to ask about, 0 when nothing plays (null: silent).
  virtual uint32_t PlaySample(const char* /*name*/) { NULL_CALL(); return 0; }
  virtual uint32_t PlayMenuSound(int /*index*/) { NULL_CALL(); return 0; }
  // An effect sample by name at a volume (0-127): its handle, 0 when nothing plays.
  virtual uint32_t PlayEffect(const char* /*name*/, int /*volume*/) { NULL_CALL(); return 0; }
  // An effect of the game's bank by its sample name, with the bank's own variation: false when there is none.
  virtual bool PlayGameSound(const char* /*sample*/) { NULL_CALL(); return false; }
  // The same, placed in the scene: at a volume (0-127, scaling the bank's own) and pan (0 left, 64 middle, 127
  // right), and only while that effect is not already playing: false when it did not start.
  virtual bool PlayGameSoundAt(const char* /*sample*/, int /*volume*/, int /*pan*/) { NULL_CALL(); return false; }
  virtual bool IsPlaying(uint32_t /*handle*/) { NULL_CALL(); return false; }
  virtual void StartMenuSounds() { NULL_CALL(); }
  virtual void FadeMenuSounds() { NULL_CALL(); }
  // The golfer screens' fact clip about a professional, the menu ambience fading under it, and its end.
  virtual void PlayGolferFact(const char* /*name*/) { NULL_CALL(); }
  virtual void StopGolferFact() { NULL_CALL(); }
  // An event of the round that the sound layer is told of (it makes nothing of it).
  virtual void SoundEvent(int /*a*/, int /*b*/) { NULL_CALL(); }
  virtual void StartClubhouseSounds() { NULL_CALL(); }  // the network screens' ambience
  // A course's theme music (the sample "theme" in a '|' separated folder below the root, "DATA|COURSES|<course>")
  // at volume 64: its handle, 0 when the course has none; and its end, faded away.
  virtual uint32_t StartCourseTheme(const char* /*location*/) { NULL_CALL(); return 0; }
  virtual void EndCourseTheme(uint32_t /*handle*/) { NULL_CALL(); }
  // A hole has loaded: the round's wind (by the golfer's wind setting, 0 to 2) and ambience; the game ends.
  virtual void StartRoundSounds(int /*windSetting*/) { NULL_CALL(); }
  virtual void StopRoundSounds() { NULL_CALL(); }
  // Every sound fades to silence over `ms` milliseconds (the game is ending or leaving its hole).
  virtual void FadeAllSounds(int /*ms*/) { NULL_CALL(); }
  virtual void GameDiscLocated() { NULL_CALL(); }  // the game-disc search found the disc
  // CD music: whether the game's own music disc is in the drive (1 looks again, 0 gives the last answer), music
  // started or stopped by the sound settings, and stopped.
  virtual int CheckMusicDisc(int /*look*/) { NULL_CALL(); return 0; }
  virtual void RefreshMusic() { NULL_CALL(); }
  virtual void StopMusic() { NULL_CALL(); }
  // A tip's movie is about to play with its own sound track: nothing of the game's may talk over it.
  virtual void StopTipSound() { NULL_CALL(); }
  // Voice chat borrows the sound hardware for the wave devices: true when it was given up (taken back) now.
  virtual bool ReleaseHardware() { NULL_CALL(); return false; }
  virtual bool ObtainHardware() { NULL_CALL(); return false; }
  // A sound over a sample image in memory (the 36-byte sample header, then the samples) that the caller keeps
  // until the sound is freed: its handle, 0 when it cannot play. Any thread may call these.
  virtual uint32_t PlayImage(const void* /*image*/, uint32_t /*bytes*/) { NULL_CALL(); return 0; }
  virtual bool ImagePlaying(uint32_t /*handle*/) { NULL_CALL(); return false; }
  virtual void StopImage(uint32_t /*handle*/) { NULL_CALL(); }
  virtual void FreeImage(uint32_t /*handle*/) { NULL_CALL(); }
};

// Network play: the comm layer, the session and the voice object.
class NetworkProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "NetworkProvider";
  virtual void Send(int /*machine*/, uint32_t /*id*/, uint32_t /*argument*/) { NULL_CALL(); }  // machine -1: every peer
  virtual void SendPosition(int /*machine*/, const PositionBlock& /*position*/) { NULL_CALL(); }
  virtual void SendBlock(int /*machine*/, uint32_t /*id*/, const void* /*data*/, size_t /*bytes*/) { NULL_CALL(); }
  virtual void DropPeer(uint32_t /*machine*/) { NULL_CALL(); }
  virtual uint32_t LocalMachineId() { NULL_CALL(); return 0; }
  virtual void SetCourseName(const std::string& /*name*/) { NULL_CALL(); }
  virtual void CloseComm() { NULL_CALL(); }
  virtual int CommType() { NULL_CALL(); return -1; }  // 0 online server, 1 TCP/IP, 2 IPX, 3 and 4 modem; -1 none
  // The session manager's send (receiver id, message code, second code).
  virtual void SessionSend(uint32_t /*receiver*/, uint32_t /*code*/, uint32_t /*second*/) { NULL_CALL(); }
  virtual bool VoiceExists() { NULL_CALL(); return false; }
  virtual void VoiceStoreReceived(const uint8_t* /*message*/, uint32_t /*length*/, int32_t /*count*/) { NULL_CALL(); }
  virtual void SetVoiceSuspended(bool /*suspended*/) { NULL_CALL(); }
  // The ids of the other players of the network game, at most `max` (the recipients of a voice message).
  virtual int PeerIds(uint32_t* /*out*/, int /*max*/) { NULL_CALL(); return 0; }
  // The name under which a machine's player joined the network game (this machine's too); empty when unknown.
  virtual std::string PlayerName(uint32_t /*machine*/) { NULL_CALL(); return {}; }
  // A voice recording for 1 to 8 players: false when none starts (no voice, suspended, one already recording, a
  // bad count). The recorder calls `progress` from its own thread: 0 twice at the start, 0 about once a second,
  // 1 when the recording stops.
  using VoiceProgress = void (*)(int finished);
  virtual bool VoiceStartRecording(const uint32_t* /*ids*/, int /*count*/, VoiceProgress /*progress*/) {
    NULL_CALL();
    return false;
  }
  // The recording stops and is sent; a cancelled one sends nothing (returns once the recorder has seen it).
  virtual void VoiceFinishRecording() { NULL_CALL(); }
  virtual void VoiceCancelRecording() { NULL_CALL(); }
  // The online tournament's reports to the score server (only on the online connection): a golfer's hole once
  // every golfer has holed out, a shot of this machine's golfer (its own record, docs/online.md), and the
  // statistics lines that open and close a game.
  virtual void ReportTournamentHole(const std::string& /*golfer*/, int /*round*/, int /*hole*/, int /*strokes*/) {
    NULL_CALL();
  }
  virtual void ReportTournamentShot(const std::string& /*golfer*/, int /*hole*/, int /*stroke*/, const void* /*data*/,
                                    size_t /*bytes*/) {
    NULL_CALL();
  }
  virtual void PostStatsLine(const std::string& /*line*/) { NULL_CALL(); }
};

// Preference ids used by the start-up.
constexpr int kPref3DEnable = 0;
constexpr int kPrefResolution = 7;
constexpr int kPrefLaunchTime = 9;
constexpr int kPrefLaunching = 10;

// The preference store: 0 when read or written (null: the start-up's own values in the registry).
class PreferencesProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "PreferencesProvider";
  virtual int Get(int id, int32_t* value);
  virtual int Set(int id, int32_t value);
  // The preferences file lives in the installation's root folder.
  virtual void InitFile(const PathRecord& /*root*/) { NULL_CALL(); }
  virtual void SaveFile() { NULL_CALL(); }
};

// The course catalogue and golfer roster.
class CourseCatalogueProvider : public Provider {
 public:
  static constexpr const char* kNullRole = "CourseCatalogueProvider";
  virtual void InitGolferRoster() { NULL_CALL(); }
  virtual int CreateCourseList() { NULL_CALL(); return 0; }  // 0 on success, else an error code
  // Scans the courses below the installation's root, then below the game disc's root (null: no disc).
  virtual void BuildCourseList(const PathRecord& /*root*/, const PathRecord* /*disc*/) { NULL_CALL(); }
  virtual int CourseCount() { NULL_CALL(); return -1; }  // -1 without a catalogue: the framework counts course folders
  virtual void FreeCourseList() { NULL_CALL(); }
  virtual void FreeShotList() { NULL_CALL(); }  // the saved shots, at shutdown
  virtual bool SetCurrentCourse() { NULL_CALL(); return true; }  // true when the current course could be made current
  // True once after SetCurrentCourse refused the course's files: the player was told, the course is left out of
  // the list and the game has another course.
  virtual bool CourseLeftOut() { NULL_CALL(); return false; }
  virtual const char* CurrentCourseDataFile() { NULL_CALL(); return nullptr; }  // null: none beyond COURSE.DAT
  virtual const char* CurrentCourseDisc() { NULL_CALL(); return ""; }           // disc name from the catalogue entry
  virtual int HolePar(int /*hole*/) { NULL_CALL(); return 4; }
  virtual int HoleStrokeIndex(int hole) { NULL_CALL(); return hole + 1; }  // 1 the hardest hole
  // The hole's file name for round and hole; "" when unknown.
  virtual std::string HoleFile(int /*round*/, int /*hole*/) { NULL_CALL(); return {}; }
};

// The installed providers; no member is ever null.
struct Services {
  GameProvider* game;
  SceneProvider* scene;
  RoundInterfaceProvider* round;
  FrontEndProvider* frontEnd;
  SoundProvider* sound;
  NetworkProvider* network;
  PreferencesProvider* preferences;
  CourseCatalogueProvider* catalogue;

  // Every member the null provider.
  Services();
};

// The installed set. Layers' install functions set their own members; tests install a whole set of fakes.
Services& Svc();
// Installs the whole set; a member left null gets the null provider.
void InstallServices(const Services& providers);
// Puts the null providers back (tests).
void ResetServices();

// Installs `providers` for a scope and puts the previous ones back after it (tests).
class ScopedServices {
 public:
  explicit ScopedServices(const Services& providers);
  ~ScopedServices();
  ScopedServices(const ScopedServices&) = delete;
  ScopedServices& operator=(const ScopedServices&) = delete;

 private:
  Services saved_;
};

// One log line per provider: its name, "null" when none is installed.
void LogServices();

// The facts several layers read, kept by the layer that knows them.
struct SharedFacts {
  int32_t screenWidth = 640, screenHeight = 480;
  int32_t sizeSetting = 0;      // 0 = 640 x 480 ... 4 = 1600 x 1200
  int32_t appActive = 1;        // the application has the screen
  int32_t hardwareDisplay = 0;  // the display runs through a hardware render module (3D hardware)
  HWND mainWindow = nullptr;    // window whose input the polling routines remove (null: any of the thread)
  HWND queueWindow = nullptr;   // owner of the framework's own message boxes
  const char* fontFolder = "";  // where the standard and help fonts are read from
  const char* dataFolder = "";  // the installation's DATA folder (the scene's animation files)
  const char* gameServer = "";  // the online lobby server's host ("/GS"; "" the service's own)
  const char* scoreServer = "";  // the score server's host ("/TS"; "" the service's own)
  const char* shotServer = "";   // the shot server's host ("/SS"; "" the service's own)
  int32_t showFrameRate = 0;     // "/SHOWFPS": a moving camera's average frame rate shown as it ends
  int32_t noMovies = 0;          // movies switched off: the player opens none
  // The "Game Screen Resolution" index (0..4) as start-up chose it; the render start-up may lower it.
  int32_t resolutionIndex = 1;
  // Set when start-up changed the video settings asked for: the main menu says so.
  int32_t videoSettingsNotice = 0;
  // The game disc's root folder when the disc is in a drive (null: never a disc).
  bool (*gameDiscFolder)(PathRecord* root) = nullptr;
  // The game's video mode set again (the program's mode set-up: keep the mode, loading screen); 1 when the hardware
  // back end refused it. Null without the program's display.
  int (*setGameVideoMode)(int keepMode, int loadingScreen) = nullptr;
};
SharedFacts& Facts();
