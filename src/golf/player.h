#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "framework/core/services.h"
#include "golf/playerinfo.h"

// A golfer in play: the golfer record followed by the per-round state of play.
class TPlayer : public playerInfo_s {
 public:
  uint16_t perHoleCounter = 0;  // carried with the golfer
  uint32_t word1 = 0, word2 = 0, word3 = 0, word4 = 0, word5 = 0;
  uint32_t carriedWord1 = 0, carriedWord2 = 0;
  uint16_t short2 = 0;
  uint32_t noTableFlag = 0;
  uint32_t positionChanged = 0;
  uint32_t word6 = 0;
  // Set when the golfer is made and never cleared here; the hole panel counts the shot in hand while it is set.
  uint8_t inPlay = 1;

  // Play on the current hole (cleared when a hole starts) and the network handshake.
  uint32_t holedOut = 0;         // holed out, or picked up at the stroke limit
  uint32_t hitCart = 0;          // its ball struck the range's cart; cleared when the cart drives on
  uint32_t shootoffDone = 0;     // has played its shot of the running shoot-off
  Vector3 stance{};              // where the golfer stands to play
  uint32_t machineId = 0;        // the machine that plays this golfer
  uint32_t ackStatus = 0;        // the status its machine last acknowledged
  uint32_t retries = 0;          // handshake re-sends to its machine
  // The game's tee shots on par 4 and 5 holes, for the statistics at game over.
  struct DriveStats {
    uint32_t longest = 0, yards = 0, measured = 0, fairways = 0, chances = 0;
  } drives;
  // The golfer is on a charge (golfer model 17 playing the aggressive shot): a longer streak behind its ball and a
  // second sound at the impact. Cleared when the choice is and when a hole starts.
  uint8_t animationFlag = 0;
  bool GetAnimationFlag() const { return animationFlag != 0; }
  // The golfer asks for its ball's rest to be checked against where the simulation said it would stop (a
  // difference goes to the debug output). Off unless asked for; play never turns it on.
  uint8_t positionCheck = 0;
  // The scene's animations of this golfer (its ball and swing), made and read by the scene only.
  std::shared_ptr<void> sceneAttachment;
  // The golfer's record as it stood when the last shot was played, and the turn of the view then: a mulligan puts
  // both back.
  std::unique_ptr<playerInfo_s> recordBeforeShot;
  int32_t viewTurnBeforeShot = 0;
  // Keeps the ball (ballBeforeShot) and the whole record as the shot is played.
  void KeepRecordBeforeShot();
  // Puts the record kept by the shot back (the ball too); false when no shot kept one.
  bool RestoreRecordBeforeShot();

  TPlayer() = default;
  virtual ~TPlayer() = default;
  TPlayer(const TPlayer&) = delete;
  TPlayer& operator=(const TPlayer&) = delete;

  virtual bool IsComputer() const { return false; }
  // Copies the golfer record, then the per-hole counter and the carried words.
  virtual int CopyFromPlayer(const TPlayer& other);
  // The computer golfer's turn: chooses and plays the shot. A person's shot comes from the interface.
  virtual void TakeTurn() {}

  // Copies a golfer record into this golfer, taking part and wearing model `slot` (tables copied, name from the
  // built-in table for golfers without a file). kRecordOk, kRecordNoMemory or kRecordNoTable; the record is reset
  // again on failure.
  int SetGolfer(int slot, const playerInfo_s& source);
  // Clears what a hole keeps of the golfer.
  void ClearHoleState();
  // The ball's resting place becomes the stance when it moved.
  void UpdateStance();
  // Strokes on the hole have reached the limit (15) in every mode but practice and the driving range.
  bool ReachedStrokeLimit(int gameMode, int round, int hole);
  // The same on the current game's hole.
  bool HasReachedStrokeLimit();
  // Strokes added to the golfer's score on the current game's hole (penalties).
  void AddStrokes(int32_t strokes);
  int SpecialAnimationCount(int animation) const;
  // Model 17 stands further forward over the putter than the others: the scene brings its picture nearer.
  bool IsModel17() const { return model == 17; }
  // The golfer takes part in the game (its in-play bit).
  bool IsInGame() const { return (flags & 1) != 0; }
  // Model 17 with 9 second in its first pair: the shot cameras place it apart.
  bool IsModel17Special() const { return model == 17 && firstPair[1] == 9; }
  // The ball lies on a putting surface: the green or its fringe.
  bool IsBallOnGreen() const {
    const uint8_t lie = ball.lie & 0x0F;
    return lie == 7 || lie == 11;
  }
  // The ball waits on the tee of the current game's hole for the golfer's first stroke there.
  bool IsTeeShot();
  // Puts the ball on the tee of the current game's loaded hole.
  void PlaceBallOnTee();
  // The tee set of the tee the ball was put on for the loaded hole (-1: the game's own).
  int8_t teeSetPlaced = -1;
  // The golfer holds a slot of the current game, takes part, and the game is not over.
  bool IsAssignedAndGameRunning() const;
  // A new shot from where the ball lies toward `target` (`distance` away): the ball at rest there, and for a
  // golfer in the running game the club for the distance and the launch preset toward the target. The in-round
  // interface provides this and CreateTargetingArc.
  void SetBallPosition(float distance, const Vector3& target);
  // The ball at rest where it lies: nothing of the last launch left in it.
  void ResetBall();
  // The golfer's model as last posed: where it stands, the animation index it was posed for, and the picture the
  // scene renders it with (the graphics record the model keeps).
  Vector3 modelAt{};
  int32_t modelAnimation = -1;
  GolferPose modelPose;
  uint32_t modelWord = 0;
  // When the golfer's address animation was started (timeGetTime; 0 = not started: the golfer stands still).
  uint32_t addressAnimationStart = 0;
  // The ball place the golfer stepped up to when its address animation started.
  Vector3 addressAnimationAt{};
  // Stands the golfer's model at a point for an animation index (its viewing side times 2).
  void PlaceGolferModel(int animationIndex, const Vector3& at);
  // Renders the placed model for the animation index into its graphics record; 0, or 1 when the scene has no
  // picture for it (the record is then empty).
  int LoadGolferAnimation(int animationIndex);
  // Set while a replay of the golfer's shot plays: the views show the recording, not the ball at rest.
  uint8_t replaying = 0;
  // The golfer's shot display made ready for a replay of its last shot: 0, or the framework's error code 4 when the
  // golfer is not one of the running game's; the replay flag is set only on success.
  int RefreshShotViews();
  // Takes the golfer's scene animations (ball, swing, follow movie) off the animation list and frees them; the next
  // shot or replay makes them again.
  void ReleaseAnimations();
  // Hands the target to the aiming control (made when there is none) as the new shot's aim.
  void CreateTargetingArc(const Vector3& target);
  // Brings the course conditions into range before the shot goes out (trace lines for each repair).
  void CheckCourseConditions();
};

// Seats a professional in a player slot as the golfers screen does: a default computer golfer record named `name`,
// wearing roster slot `pro`'s model, without a golfer file, played by the computer and taking part. The golfer in
// the slot afterwards (null when the slot is not one).
class TPlayerList;
TPlayer* SeatProfessional(TPlayerList& players, int slot, int pro, const char* name);

// Unless the bypass is set, folds the Main view camera choice into the second byte of the view options.
extern bool ViewOptionBypass;
uint32_t ConvertViewOptions(uint32_t viewOptions);

// The computer golfer in play; the same record, its own shot choice.
class TAIPlayer : public TPlayer {
 public:
  bool IsComputer() const override { return true; }
  void TakeTurn() override;
};

// The golfers of a round: four slots, each holding a golfer in play. A golfer takes part when flag bit 0
// is set; it is out of the round when bit 6 is set as well.
class TPlayerList {
 public:
  static constexpr int kSlots = 4;

  TPlayerList();
  ~TPlayerList() = default;
  TPlayerList(const TPlayerList&) = delete;
  TPlayerList& operator=(const TPlayerList&) = delete;

  bool valid() const;  // every slot could be made

  // The golfer of slot 0..3, or null for any other slot.
  TPlayer* GetPlayer(int slot) const;
  int SlotOf(const playerInfo_s* record) const;  // 0..3, or kSlots when not in the list

  // Makes every slot a copy of the other list's golfer (records and tables copied, never shared).
  // Result kRecordOk, or kRecordNoMemory with this list unchanged.
  int CopyFrom(const TPlayerList& other);
  // Every golfer back to a cleared record.
  void Reset();
  // Points the active golfer record at the given slot's golfer (after the list has replaced another).
  void Refresh(int currentSlot) const;
  // Turns a slot's golfer into a computer or a person, keeping its record.
  int SetComputer(int slot, bool computer);

  int CountTakingPart() const;
  int CountActivePlayers() const;  // taking part and not out
  bool HasNoActivePlayer() const;
  bool IsFlag5ClearForAll() const;  // no taking-part golfer has bit 5 set
  // Mode 0: the first slot whose golfer does not take part; mode 1: a random such slot. -1 when full.
  int FindFreeSlot(int mode) const;
  void ReleaseAllTables();

  // Play order (a table of four slots): the golfers of the next hole ordered by their strokes on the hole
  // just played, fewest first, keeping the earlier order on ties.
  void OrderForNextHole(uint16_t order[4], int round, int hole);
  // The next golfer to play: among active golfers that have not holed out, the one farthest from the pin;
  // golfers still on the tee follow the play order. kSlots when nobody is left.
  int ChooseNextPlayer(const uint16_t order[4], const Vector3& pin, int round, int hole) const;
  bool AllHoledOut() const;  // every active golfer has holed out

  // Golfer files of the taking-part golfers that have one (flag bit 4 clear). Results: count of failures.
  int SaveGolferFiles(const std::string& folder);
  int ReloadGolferFiles(const std::string& folder);

 private:
  std::unique_ptr<TPlayer> slots_[kSlots];
};
