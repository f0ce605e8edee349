// The members of the shot set-up group and the in-round pop-ups they open.
#pragma once

class TShotUIManager;
class TPowerMeterUI;
class TPlayer;

// Creates the group's members in their order and adds them to it; 0 or an error code.
int CreateShotControlMembers(TShotUIManager* group);
// The round's settings bar (its toggle beside the panel), made a member of the group; 0 or an error code.
int CreateSettingsBar(TShotUIManager* group);
// A pop-up of the shot controls (club or settings) is open.
bool PopupOpen();
// Enter while a pop-up is open: the pop-up's own action.
void EnterOnPopup();
// The finished swing's readings on the meter become the golfer's launch, seen from the main view.
void ComputeGolferShot(TPowerMeterUI* meter, TPlayer* golfer);
// A computer golfer's swing without the needle: the meter takes its power, curve and trajectory, marks them as the
// swing's (power on its whole degree, accuracy perfect) and launches the golfer to play's ball; false without a meter
// or golfer, or while a swing runs.
bool ComputerGolferSwing(float power, float curve, float trajectory);
