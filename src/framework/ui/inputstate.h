// The framework's input state (pointer, buttons, keys, clock, last input) and the polling routines the modal
// loops use in place of dispatching messages; a one-shot timed callback; sleeps. Main thread only.
#pragma once

#include <cstdint>

struct InputState {
  int32_t pointerX = 0, pointerY = 0;
  int32_t buttonHeld = 0;
  // The button (1 left, 2 right) of the last press the program took whose release it has not taken yet; 0 none.
  int32_t pressOpen = 0;
  int32_t keyHeld = 0;
  uint32_t LastInputTime = 0;  // CurrentTick at the last mouse or keyboard input
  uint32_t lastPressTime = 0;  // time of the last button press
  uint32_t pointerFlags = 0;   // kPointerBlocked: presses and releases are not for the screen's controls now
  uint64_t altKeysDown = 0;    // letters and digits ('0'..'Z') pressed with Alt whose release has not come yet
  uint32_t pressesFlushed = 0;  // key and button presses that FlushInput dropped since the round last looked
  // 1 while the character being handled comes from a key held down (its auto-repeat, or a key held on while the
  // program was in the background): no new press.
  int32_t charRepeat = 0;
};
constexpr uint32_t kPointerBlocked = 0x2;
InputState& Input();
// The multimedia timer's milliseconds as the main loop took them at its pass (modal loops take them too): the one
// time the front end, its input and the sound objects read within a pass.
extern uint32_t CurrentTick;
// The in-round input block: while it is set the round's input entries drop what comes in (the self-running demo
// clears it). A message box lifts it while it runs, so that keys reach the box.
int32_t& InRoundInputBlocked();
// Non-zero while a modal dialog's loop runs: the in-round controls take no presses and the aim takes no input.
int32_t& ModalDialogFlag();
// Refreshes the clock from the multimedia timer (each pass of a message loop).
uint32_t InputUpdateClock();
// A letter or digit key (virtual keys '0'..'Z') pressed with Alt: its release ends that hot key even when Alt was let
// go first and the release comes as a plain key's. `AltKeyReleased` is true for such a release (WM_SYSKEYUP, or
// WM_KEYUP of a key noted down with Alt) and forgets the key.
void NoteAltKeyDown(uint32_t key);
bool AltKeyReleased(uint32_t message, uint32_t key);
// Zero state, no timed callback (tests and start-up).
void InputReset();

// A screen that trades set-up data with a peer blocks the pointer meanwhile; a message box unblocks it first.
bool PointerInputBlocked();
void BlockPointerInput(bool on);

void MouseClampToScreen();
void MouseGetPosition(int16_t* x, int16_t* y);
void MouseSetPosition(int32_t x, int32_t y);
int32_t PollMouseButtons();
int32_t PollKeyMessages();
int FlushInput();

using TimedCallback = void (*)();
void SetTimedCallback(TimedCallback routine, int32_t seconds);
void PollTimedCallback();
void HoldTimedCallback(int hold);
int TimedCallbackHeld();

// The program is asked to end: a quit waits in this thread's queue for the main loop, which ends on it. The waits that
// hold the loop up (a pause, a page waiting for a key) end at once.
bool QuitQueued();
// Ends early when the program is asked to end.
void SleepMs(uint32_t ms);
void SleepSeconds(uint32_t seconds);
