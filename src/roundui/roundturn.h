// A person's turn in the interface: the golfer to play is shown, the shot controls open for the shot, the swing's
// launched ball flies, the recording plays back, the after-shot choice is made and the game goes on (0x71c).
#pragma once

#include <string>

// The golfer to play is shown (0x70b): the controls are laid out for the golfer, closed until the shot begins.
void ShowGolferToPlay();
// A person's shot begins (0x70d): the shot controls are shown and take input.
void BeginPersonShot();
// The swing is done and the golfer's ball launched: the shot flies, plays back, and the after-shot choice follows.
void FinishPersonShot();
// The turn ends with no shot (the hole conceded while aiming): the shot controls go.
void EndTurnWithoutShot();
// A shot's ball is at rest: the recording plays back and the after-shot choice ends the shot (0x71c).
void EndShotInInterface();
// A highlight's recorded shot plays back on the round's screen; nothing is asked after it.
void PlayHighlightInInterface();
// The active golfer's swing type: the mouse "Pro swing" (true) or the "3 clicks" meter.
bool ActiveGolferSwingsPro();
// The options list's swing switch: the Pro swing is cleared, or set with the golfer's swing-changed byte.
void SwitchActiveGolferSwingType();
// True while the shot controls wait for the person's swing.
bool AwaitingSwing();
// A computer golfer is up on the driving range, where it practises until the person leaves: the settings bar and
// the options list stay the person's on its turns.
bool ComputerPractisesOnRange();
// Asked as a computer golfer's shot begins: true (and the shot kept) while the person has the settings bar or the
// options list open (on the range); ReleaseComputerTurn, on the round's idle pass, lets the kept shot begin once
// they are closed.
bool HoldComputerTurn();
void ReleaseComputerTurn();
bool ComputerTurnHeld();
// True while the golfer to play stands at its ball before its shot: the person's swing awaited here, or a turn's
// pre-shot step with no shot under way on this machine (another machine's golfer aiming, a computer golfer about to
// play).
bool GolferStandsAtAddress();
class TPlayer;
// The shot type the ball's lie calls for: a putt on the green; off it, no putt kept from the shot before.
void SetShotTypeForLie(TPlayer* p);
class TGolfView;
// The current golfer's shot set up, the view behind the ball facing the target: from the tee (the ball waits there
// for the hole's first stroke) or from where the ball lies (the club for the distance, the putter on the green).
void PlaceBallForShot(TGolfView* view);
void SetupShotAtStart(TGolfView* view);
// The golfer's settings changed: a shot waiting for its swing is set up again, then the golfer to play is shown.
void RestartShotSetUp();

// One pass of the round's screen: the view when it changed, the controls over it, the screen brought up to date.
// False when the interface is not built (the framework then keeps the empty screen).
bool PresentRoundFrame();
// The round's parts that are shown (the hole's panel, the controls, a menu) drawn again over the view just drawn.
void DrawRoundPartsOverView();
// The view must be drawn again on the next pass (the camera, the aim or the ball moved).
void InvalidateRoundView();
// Only the parts over the view changed (the arc, a panel's text): the next pass composes them again over the view's
// last picture, which is drawn again only when the scene cannot keep it.
void InvalidateRoundParts();
// Whether a redraw of the view was asked for since the last one, the request taken.
bool TakeRoundViewRequest();
// Writes the hole panel's score texts to the log after `what`, as the panel reads them now.
void LogPanelScores(const char* what);
// Card pages shown since the program started, and the texts of the first golfer's row on the last one (read from
// other threads by tests).
int ScoreCardPagesShown();
void NoteScoreCardPage(const std::string& firstGolferRow);
std::string LastCardGolferRow();
