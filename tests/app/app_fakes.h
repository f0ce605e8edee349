// The providers the start-up, the window procedure and the data folders call, as fakes whose routines a test
// sets; a routine left empty behaves as the null provider.
#pragma once

#include <functional>

#include "app/gameapp.h"
#include "framework/core/services.h"

// Lets a test stand in for seven providers with one object, by assigning a callable to the member
// behind each call it cares about. Each override looks at its member when called, so routines may
// be set or replaced after Installed has handed the object out. With an empty member, some
// overrides run the base class's version and the others do nothing or return a fixed false, 0 or
// empty string. The object keeps no game state of its own, so related answers agree only if the
// test's routines share captured variables.
class AppFakes : public GameProvider,
                 public SceneProvider,
                 public RoundInterfaceProvider,
                 public FrontEndProvider,
                 public NetworkProvider,
                 public PreferencesProvider,
                 public CourseCatalogueProvider {
 public:
  // The game object.
  std::function<int(int mode)> createGame;
  // Running this does not change what gameExists answers; a test that needs the game gone
  // afterwards must have both routines use the same variable.
  std::function<void()> deleteGame;
  std::function<bool()> gameExists;
  std::function<bool()> gamePaused;
  std::function<void(uint32_t message, uintptr_t wParam, intptr_t lParam)> gameHandleMessage;
  std::function<bool()> roundInProgress;
  std::function<void(PathRecord* root)> endRoundAndSave;
  std::function<int(PathRecord* root, const char* name)> loadGameFile;
  std::function<const char*()> currentCourseFolder;
  // The routine receives max as the caller gave it and must itself write no more than that many
  // entries to out.
  std::function<int(GolferInPlay* out, int max)> golfersInPlay;
  // The scene.
  std::function<bool()> sceneActive;
  std::function<int(const char* name)> playMovie;
  std::function<void()> assignGolferModels;
  // The interface's routers.
  std::function<void(uint32_t code)> onKeyPress;
  std::function<void(uint32_t code)> onKeyUp;
  std::function<void(int32_t x, int32_t y, uint32_t flags)> onPointerPress;
  std::function<void(int32_t x, int32_t y, uint32_t button)> onPointerRelease;
  // The front end.
  std::function<int(int how)> startFrontEnd;
  std::function<void(uintptr_t wParam, intptr_t lParam)> dispatchControlFire;
  std::function<int(const char* text, int twoButtons)> showMessageDialog;
  // Network, preferences, catalogue.
  std::function<void()> closeCommLayer;
  std::function<void()> savePreferencesFile;
  std::function<const char*()> currentCourseDisc;

  const char* Name() const override { return "start-up fakes"; }

  // The qualified call runs the base version directly; an unqualified CreateGame(mode) would
  // dispatch back here and recurse without end.
  int CreateGame(int mode) override { return createGame ? createGame(mode) : GameProvider::CreateGame(mode); }
  void DeleteGame() override {
    if (deleteGame) deleteGame();
  }
  // The first operand tests whether a routine is set, the second calls it. Without that test an
  // empty std::function would throw std::bad_function_call.
  bool GameExists() override { return gameExists && gameExists(); }
  // Not tied to GameExists: with only gamePaused set to return true, the game is paused yet does
  // not exist.
  bool GamePaused() override { return gamePaused && gamePaused(); }
  void HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
    if (gameHandleMessage) gameHandleMessage(message, wParam, lParam);
  }
  bool RoundInProgress() override { return roundInProgress && roundInProgress(); }
  void EndRoundAndSave(PathRecord* root) override {
    if (endRoundAndSave) endRoundAndSave(root);
  }
  int LoadGameFile(PathRecord* root, const char* name) override {
    return loadGameFile ? loadGameFile(root, name) : GameProvider::LoadGameFile(root, name);
  }
  // Empty gives "", not null. A set routine must return a pointer that outlives the call, so not
  // the c_str() of a local string.
  const char* CurrentCourseFolder() override { return currentCourseFolder ? currentCourseFolder() : ""; }
  int GolfersInPlay(GolferInPlay* out, int max) override { return golfersInPlay ? golfersInPlay(out, max) : 0; }

  bool SceneActive() override { return sceneActive && sceneActive(); }
  int PlayMovie(const char* name) override { return playMovie ? playMovie(name) : 0; }
  void AssignGolferModels() override {
    if (assignGolferModels) assignGolferModels();
  }

  void InRoundOnKeyPress(uint32_t code) override {
    if (onKeyPress) onKeyPress(code);
  }
  // The routine returns nothing, so having one set is what counts as handling the key: true for
  // every code then, false when empty. A test can't use onKeyUp to refuse a single key.
  bool InRoundOnKeyUp(uint32_t code) override {
    if (!onKeyUp) return false;
    onKeyUp(code);
    return true;
  }
  void InRoundOnPointerPress(int32_t x, int32_t y, uint32_t flags) override {
    if (onPointerPress) onPointerPress(x, y, flags);
  }
  void InRoundOnPointerRelease(int32_t x, int32_t y, uint32_t button) override {
    if (onPointerRelease) onPointerRelease(x, y, button);
  }

  int StartFrontEnd(int how) override {
    return startFrontEnd ? startFrontEnd(how) : FrontEndProvider::StartFrontEnd(how);
  }
  void DispatchControlFire(uintptr_t wParam, intptr_t lParam) override {
    if (dispatchControlFire) dispatchControlFire(wParam, lParam);
  }
  int ShowMessageDialog(const char* text, int twoButtons) override {
    return showMessageDialog ? showMessageDialog(text, twoButtons)
                             : FrontEndProvider::ShowMessageDialog(text, twoButtons);
  }

  void CloseComm() override {
    if (closeCommLayer) closeCommLayer();
  }
  void SaveFile() override {
    if (savePreferencesFile) savePreferencesFile();
  }
  // Unlike CurrentCourseFolder, an empty routine here leaves the answer to the base class.
  const char* CurrentCourseDisc() override {
    return currentCourseDisc ? currentCourseDisc() : CourseCatalogueProvider::CurrentCourseDisc();
  }

  // These fakes for every provider they stand for (sound stays null).
  Services Installed() {
    // The services refer to this object and do not copy it, so it must outlive their use. A copy
    // of the fakes needs its own Installed call, since services made earlier still reach the first
    // object.
    Services s;
    s.game = this;
    s.scene = this;
    s.round = this;
    s.frontEnd = this;
    s.network = this;
    s.preferences = this;
    s.catalogue = this;
    return s;
  }
};
