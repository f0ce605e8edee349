/*
 * Builds and runs the Options, Display settings and Setup dialogs on a shared panel made of
 * caption buttons and multiple-choice rows. Constructors read the preferences, the golfer's view
 * word or the golfer's record into row indices, click handlers keep dependent rows consistent, and
 * Ok writes the indices back. Handlers are static or free functions that recover their dialog
 * through the control's owner. A row's index is its stored meaning, directly or through a lookup
 * table, so the order of the choice strings must match those tables and the control ids. Options
 * may finish by asking for a restart, and Setup by setting the shot up again.
 */
#include "frontend/settingsdlg.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/gameapp.h"
#include "framework/core/filetrouble.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/frontend.h"
#include "frontend/options3d.h"
#include "golf/game.h"
#include "golf/golferfile.h"
#include "scene/render3d.h"

namespace {

// The round's dialogs take the screen size's panel: 522 x 333, or 730 x 466 on the two largest screens.
int32_t LayoutWidth() { return DialogSizeIndex() <= 2 ? 522 : 730; }
int32_t LayoutHeight() { return DialogSizeIndex() <= 2 ? 333 : 466; }
MemHandle DialogPanel() { return LoadDialogFile("gamedlog.viv", "bkdialog.fsh"); }
void NoStep(TGenericControlADV*) {}

// Either record may report active hardware. The result describes the display as it runs now, not
// the stored 3D preference, which may differ until a restart.
bool HardwareRunning() { return gRenderStart.hardwareActive != 0 || Display().hardwareActive != 0; }

}  // namespace

// Creates a caption button, ties it to the dialog twice (as the owner value given to the
// constructor and as its dialog field) and registers it with the dialog. Coordinates are screen
// positions, so callers add the dialog's own x and y.
CDialogTxtBtn* AddSettingsButton(CDialogADV* d, const char* caption, int32_t x, int32_t y, uint16_t id, int sound,
                                 ClickHandler handler) {
  auto* b = new CDialogTxtBtn(x, y, caption, d->font, reinterpret_cast<uintptr_t>(d), 0, 1, id, kKindButton,
                              kHandlerShown | kHandlerEnabled, 0, nullptr);
  b->dialog = d;
  b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
  b->SetMenuSound(sound);
  b->clickHandler = handler;
  d->AddHandler(b);
  return b;
}

// The first string in choices is the row's caption and the rest are its values, so index 0 means
// the second string: with {"Music:", "On", "Off"}, 0 is On and 1 is Off.
CDialogSelectTxtBtn* AddSettingsRow(CDialogADV* d, int32_t x, int32_t y, std::vector<std::string> choices, uint16_t id,
                                    ClickHandler handler, const char* help) {
  auto* s = new CDialogSelectTxtBtn(x, y, std::move(choices), d->font, d, 0, id, kHandlerShown | kHandlerEnabled,
                                    0x0F6178, 0xFFFFFF);
  // A row without a handler gets the empty NoStep, so clickHandler is set to a function in either
  // case.
  s->clickHandler = handler ? handler : NoStep;
  if (help) d->SetControlHelp(s, help);
  d->AddHandler(s);
  return s;
}

// Accepts null, so callers may pass a control that was not created.
void EnableControl(TGenericControlADV* c, bool on) {
  if (c) c->Enable(on ? 1 : 0, 0);
}

// Showing and enabling go together here, so that a hidden control does not stay enabled.
void ShowControl(TGenericControlADV* c, bool on) {
  if (!c) return;
  c->Show(on ? 1 : 0, 0);
  c->Enable(on ? 1 : 0, 0);
}

// Centres the panel on the screen: at 640 x 480 a 438 x 280 dialog starts at 101, 100. SaveUnder
// belongs in construction, while the screen beneath has not yet been covered by the panel.
SettingsPanel::SettingsPanel(const char* titleText, int32_t w, int32_t h)
    : CDialogADV((Facts().screenWidth - w) / 2, (Facts().screenHeight - h) / 2, w, h, DialogPanel(), DialogFontName()) {
  SetTitle(titleText);
  SaveUnder();
}

SettingsPanel::SettingsPanel(const char* titleText) : SettingsPanel(titleText, LayoutWidth(), LayoutHeight()) {}

std::vector<std::string> MusicChoices(bool musicDisc) { return {musicDisc ? "ZarvoTunes:" : "Music:", "On", "Off"}; }

// The whole panel is marked dirty after drawing, since handlers call DrawAll to show changes that
// may touch several rows at once.
void SettingsPanel::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

// ---- Options ------------------------------------------------------------------------------------------------------

namespace {

TPrefsDialogADV* gPrefs = nullptr;
const std::vector<std::string> kDisplayChoices = {"Display:", "640x480", "800x600", "1024x768", "1280x1024",
                                                  "1600x1200"};
// Options passes this fixed size instead of the layout size the other two dialogs use, so its
// control offsets are plain pixels without scaling.
constexpr int32_t kPrefsWidth = 438, kPrefsHeight = 280;
constexpr int kPrefs3DEnable = 0, kPrefsResolution = 7;

}  // namespace

const char* const kRestartQuestion =
    "You must restart the game for the new settings to take effect. Do you want to restart now?";

// Loads the current settings into rows and remembers the starting resolution and graphics
// preferences, against which Ok later decides whether a restart is needed. The rows must exist
// before the loading calls in the second half.
TPrefsDialogADV::TPrefsDialogADV() : SettingsPanel("Options", kPrefsWidth, kPrefsHeight) {
  gPrefs = this;
  SetControlHelp(AddSettingsButton(this, "Ok", x + 394, y + 243, 1, 1, OnPrefsOk), "Keep these settings");
  SetControlHelp(AddSettingsButton(this, "Cancel", x + 335, y + 243, 0, 2, OnPrefsCancel), "Return without saving changes");
  options3d = AddSettingsButton(this, "3D Options", x + 105, y + 243, 2, 1, OnPrefs3DOptions);
  SetControlHelp(options3d, "Adjust the 3D settings");
  const int32_t rowX = x + width / 2 + 20;
  const bool disc = Svc().sound->CheckMusicDisc(1) != 0;
  rows[kSounds] = AddSettingsRow(this, rowX, y + 70, {"Sounds:", "On", "Off"}, kSounds, nullptr, "Toggle all sounds on or off.");
  rows[kMusic] = AddSettingsRow(this, rowX, y + 95, MusicChoices(disc), kMusic, nullptr,
                        disc ? "Toggle ZarvoTunes music -- or insert an audio CD for your own music." : "Toggle Music.");
  rows[kMenuSound] = AddSettingsRow(this, rowX, y + 120, {"Menu sound:", "On", "Off"}, kMenuSound, nullptr, "Toggle menu sounds.");
  rows[kCommentary] =
      AddSettingsRow(this, rowX, y + 145, {"Commentary:", "On", "Off"}, kCommentary, nullptr, "Toggle in-game commentary.");
  rows[kDisplay] = AddSettingsRow(this, rowX, y + 170, kDisplayChoices, kDisplay, OnDisplayChanged, "Select display resolution.");
  rows[kAccelerator] = AddSettingsRow(this, rowX, y + 195, {"3D Accelerator:", "Off", "On"}, kAccelerator, OnAcceleratorChanged,
                              "Toggle 3d acceleration.");
  LoadSoundRows(rows[kSounds], rows[kMusic], rows[kMenuSound], rows[kCommentary]);
  // Two copies of one value: workingResolution follows the row while the dialog is open,
  // startingResolution stays put for the comparison on Ok.
  startingResolution = workingResolution = Display().resolution;
  const bool running = HardwareRunning();
  int32_t value = 0;
  // A nonzero return from Get means no stored value was read, so the present hardware state stands
  // in for it. The next line reduces whatever was stored to 0 or 1, because the value doubles as
  // the row index.
  if (Svc().preferences->Get(kPrefs3DEnable, &value) != 0) value = running ? 1 : 0;
  value = value ? 1 : 0;
  // With neither a Glide card nor Direct3D the row is forced to Off and locked, whatever the
  // preference says.
  if (!gRenderStart.glideCardFound && !gRenderStart.direct3DAvailable) {
    value = 0;
    EnableControl(rows[kAccelerator], false);
  }
  // The labels depend on what is running: the state that differs from it carries "after restart".
  // The order stays Off, On in both lists, so index 1 means 3D on either way.
  rows[kAccelerator]->SetChoices(running ? std::vector<std::string>{"3D Accelerator:", "Off after restart", "On"}
                                         : std::vector<std::string>{"3D Accelerator:", "Off", "On after restart"});
  working3D = value;
  ShowControl(options3d, value == 1);
  rows[kAccelerator]->SetIndex(value);
  UpdateDisplayChoices(working3D);
  // A result above 1 for mode 0 pins the display to 640x480: the row goes to index 0 and is
  // locked. UpdateDisplayChoices makes this test just for the running accelerator state, so it is
  // repeated here for the other one.
  if (GetVideoModeAvailable(0) > 1) {
    workingResolution = 0;
    rows[kDisplay]->SetIndex(0);
    SetDisplayRowEnabled(false);
  } else {
    rows[kDisplay]->SetIndex(workingResolution);
    EnableControl(rows[kDisplay], true);
  }
  // Preferences 1 to 6 are kept at positions 0 to 5. The ids compared in OnPrefsOk must lie in
  // that range, or renderSnapshot is read out of bounds.
  for (int id = 1; id <= 6; ++id) renderSnapshot[id - 1] = GraphicsPref(id);
  WriteLogLine("Options dialog opened");
}

TPrefsDialogADV::~TPrefsDialogADV() {
  if (gPrefs == this) gPrefs = nullptr;
}

// Rebuilds the resolution list for an accelerator choice. If the choice matches what is running,
// the list is cut to the modes the display reports; otherwise the full list is offered, because
// the display would have to restart in the other state first.
void TPrefsDialogADV::UpdateDisplayChoices(int accelerator) {
  std::vector<std::string> choices = kDisplayChoices;
  if (accelerator == (HardwareRunning() ? 1 : 0)) {
    // The running display offers the modes up to its first missing one.
    size_t n = 1;
    while (n < choices.size() && GetVideoModeAvailable(static_cast<int>(n) - 1) != 0) ++n;
    // The caption takes position 0, so n counts it too. If modes 0, 1 and 2 are available and 3 is
    // not, n ends at 4: the caption and three resolutions. The minimum of 2 keeps 640x480 on the
    // list even when mode 0 is reported missing.
    choices.resize(std::max<size_t>(n, 2));
    rows[kDisplay]->SetChoices(choices);
    if (GetVideoModeAvailable(0) > 1) {
      rows[kDisplay]->SetIndex(0);
      workingResolution = 0;
      SetDisplayRowEnabled(false);
    } else {
      rows[kDisplay]->SetIndex(workingResolution);
      SetDisplayRowEnabled(true);
    }
  } else {
    rows[kDisplay]->SetChoices(choices);
    rows[kDisplay]->SetIndex(workingResolution);
    EnableControl(rows[kDisplay], true);
  }
  // A resolution beyond the offered ones falls to the last offered.
  if (workingResolution >= rows[kDisplay]->Count()) workingResolution = rows[kDisplay]->Count() - 1;
  rows[kDisplay]->SetIndex(workingResolution);
}

// Locking swaps in NoStep as well as disabling the row, so a click cannot reach OnDisplayChanged
// and overwrite workingResolution. The row is redrawn at once.
void TPrefsDialogADV::SetDisplayRowEnabled(bool enabled) {
  CDialogSelectTxtBtn* row = rows[kDisplay];
  row->clickHandler = enabled ? OnDisplayChanged : NoStep;
  EnableControl(row, enabled);
  row->SetIndex(workingResolution);
  row->Draw(0);
}

void TPrefsDialogADV::OnDisplayChanged(TGenericControlADV* control) {
  auto* d = control ? control->Owner<TPrefsDialogADV>() : nullptr;
  if (d) d->workingResolution = d->rows[kDisplay]->GetIndex();
}

// Copies the new choice into working3D and refreshes what depends on it: the resolution list and
// the 3D Options button, which is shown just while 3D is chosen. Nothing is stored until Ok.
void TPrefsDialogADV::OnAcceleratorChanged(TGenericControlADV* control) {
  auto* d = control ? control->Owner<TPrefsDialogADV>() : nullptr;
  if (!d) return;
  d->working3D = d->rows[kAccelerator]->GetIndex();
  // Turning 3D on starts at 640 x 480, which every card offers.
  if (d->working3D) {
    d->workingResolution = 0;
    d->rows[kDisplay]->SetIndex(0);
  }
  // Must follow the reset of workingResolution above, since the update puts that value into the
  // row and limits it to the rebuilt list.
  d->UpdateDisplayChoices(d->working3D);
  ShowControl(d->options3d, d->working3D == 1);
  d->rows[kDisplay]->SetIndex(d->workingResolution);
  d->DrawAll(0);
}

void TPrefsDialogADV::OnPrefs3DOptions(TGenericControlADV* control) {
  auto* d = control ? control->Owner<TPrefsDialogADV>() : nullptr;
  Show3dOptionsDialog();
  // Redraws the dialog once the 3D options dialog has returned.
  if (d) d->DrawAll(0);
}

void TPrefsDialogADV::OnPrefsCancel(TGenericControlADV* control) {
  if (auto* d = control ? control->Owner<TPrefsDialogADV>() : nullptr) d->EndModal(0);
}

// Stores the choices, closes the dialog and then decides whether to offer a restart. The dialog's
// fields are still read after EndModal, so the object has to outlive that call.
void TPrefsDialogADV::OnPrefsOk(TGenericControlADV* control) {
  auto* d = control ? control->Owner<TPrefsDialogADV>() : nullptr;
  if (!d) return;
  Display().resolution = static_cast<int8_t>(d->workingResolution);
  Svc().preferences->Set(kPrefs3DEnable, d->working3D);
  Svc().preferences->Set(kPrefsResolution, Display().resolution);
  ApplySoundRows(d->rows[kSounds]->GetIndex(), d->rows[kMusic]->GetIndex(), d->rows[kMenuSound]->GetIndex(),
                 d->rows[kCommentary]->GetIndex(), true);
  d->EndModal(control->id);
  const int newResolution = Display().resolution;
  // Three things call for a restart: a 3D choice unlike the running state, a higher resolution
  // above index 1, or a change in one of four graphics preferences. Going from 640x480 to 800x600
  // (0 to 1) does not, 800x600 to 1024x768 (1 to 2) does, and going down from 3 to 2 does not.
  bool restart = d->working3D != (HardwareRunning() ? 1 : 0);
  restart = restart || (newResolution > d->startingResolution && newResolution > 1);
  for (int id : {kPrefDriverEnumeration, kPrefObjectTextureDepth, kPrefObjectDetail, kPrefTerrainDetail})
    restart = restart || d->renderSnapshot[id - 1] != GraphicsPref(id);
  if (!restart) return;
  WriteLogLine("Options changed: restart asked");
  const int answer = ShowMessageDialog(kRestartQuestion, 4, 0, nullptr, 0, nullptr);
  // This run keeps the resolution it started with when it went up; the stored preference keeps the new one.
  if (newResolution > d->startingResolution) Display().resolution = static_cast<int8_t>(d->startingResolution);
  // Answer 1 relaunches the game; with another answer it runs on, and the stored preferences are
  // left for a later start.
  if (answer == 1) RelaunchGame();
}

void ShowPreferencesDialog() { RunSettingsDialog<TPrefsDialogADV>(); }

// ---- Screen layout ------------------------------------------------------------------------------------------------

uint32_t& ViewWord(playerInfo_s& golfer) { return golfer.viewChoices; }
// One word holds several view settings: 0x10 is the fairway grid, 0x60 the target PIP, 0xF00 the
// green grid, 0xF000 the PIP view and 0xF0000 the main view, with the overhead view and dynamic
// camera as named bits. Setters must leave the other fields alone.
void SetViewBits(playerInfo_s& golfer, uint32_t mask) { ViewWord(golfer) |= mask; }
void ClearViewBits(playerInfo_s& golfer, uint32_t mask) { ViewWord(golfer) &= ~mask; }
uint32_t GetTargetPip(playerInfo_s& golfer) { return ViewWord(golfer) & 0x60; }
// Clears the two-bit field, then inserts the value masked to it, so stray bits cannot spill into
// neighbours. Word 0x10345 with value 0x20 becomes 0x10325. The other multi-bit setters work the
// same way.
void SetTargetPip(playerInfo_s& golfer, uint32_t value) { ViewWord(golfer) = (ViewWord(golfer) & ~0x60u) | (value & 0x60); }
uint32_t GetPipView(playerInfo_s& golfer) { return ViewWord(golfer) & 0xF000; }
uint32_t GetGreenGrid(playerInfo_s& golfer) { return ViewWord(golfer) & 0xF00; }
bool IsFairwayGrid(playerInfo_s& golfer) { return (ViewWord(golfer) & 0x10) != 0; }
void SetFairwayGrid(playerInfo_s& golfer, bool on) { on ? SetViewBits(golfer, 0x10) : ClearViewBits(golfer, 0x10); }
bool IsDynamicCamera(playerInfo_s& golfer) { return (ViewWord(golfer) & kDynamicCameraBit) != 0; }
void SetDynamicCamera(playerInfo_s& golfer, bool on) {
  on ? SetViewBits(golfer, kDynamicCameraBit) : ClearViewBits(golfer, kDynamicCameraBit);
}
void SetGreenGrid(playerInfo_s& golfer, uint32_t value) {
  ViewWord(golfer) = (ViewWord(golfer) & ~0xF00u) | (value & 0xF00);
}
void SetPipView(playerInfo_s& golfer, uint32_t value) {
  ViewWord(golfer) = (ViewWord(golfer) & ~0xF000u) | (value & 0xF000);
}
uint32_t GetMainViewChoice(playerInfo_s& golfer) { return ViewWord(golfer) & 0xF0000; }
void SetMainViewChoice(playerInfo_s& golfer, uint32_t value) {
  ViewWord(golfer) = (ViewWord(golfer) & ~0xF0000u) | (value & 0xF0000);
}

namespace {

constexpr uint32_t kOverheadBit = kViewOverheadBit;
constexpr uint32_t kPuttingLinesAllowed = 0x8000;  // a golfer's flag word
// Position is the row index, value is the field in the view word, and the two do not run in step:
// row 4, "Rev. Ball-cam", is 0x70000, while row 7, "Auto", is 0x60000. A new choice must be added
// here and to the dialog's strings at the same position.
constexpr uint32_t kMainViews[8] = {0, 0x10000, 0x20000, 0x30000, 0x70000, 0x40000, 0x50000, 0x60000};
// In the order of the PIP row's strings, so "Auto" at index 1 is 0x3000 and "Ball-cam" at index 4
// is 0x2000.
constexpr uint32_t kPipViews[6] = {0, 0x3000, 0x4000, 0x1000, 0x2000, 0x9000};
constexpr uint32_t kGreenGrids[5] = {0, 0x100, 0x200, 0x400, 0x800};

// The reverse of the tables above: finds the row index for a stored field value. A value not in
// the table gives 0, the first choice.
template <size_t N>
int IndexOf(const uint32_t (&table)[N], uint32_t value) {
  // Starts at 1 because position 0 is also the result when nothing matches.
  for (size_t i = 1; i < N; ++i)
    if (table[i] == value) return static_cast<int>(i);
  return 0;
}

// The golfer whose view settings the display dialog edits, which need not be the one whose turn it
// is. Null without a game.
TPlayer* LocalGolfer() {
  TGame* g = CurrentGame();
  return g ? g->GetLocalPlayer() : nullptr;
}

// The golfer whose turn it is.
TPlayer* ActiveGolfer() {
  TGame* g = CurrentGame();
  return g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
}

// Asks about the golfer whose turn it is, not the local one, and says no when there is none.
bool MayUsePuttingLines() {
  const TPlayer* p = ActiveGolfer();
  return p && (p->flags & kPuttingLinesAllowed);
}

}  // namespace

float ScreenLayoutScale = 1.0f;

// Positions are written for a 522-wide panel and multiplied by the scale. On the 730-wide panel
// that is about 1.398, so the Cancel button's 400 becomes 559.
CScreenLayoutDialog::CScreenLayoutDialog() : SettingsPanel("Display settings") {
  ScreenLayoutScale = static_cast<float>(width / 522.0);
  const double scale = ScreenLayoutScale;
  buttons[kCancel] = AddSettingsButton(this, "Cancel", x + static_cast<int32_t>(400 * scale),
                               y + static_cast<int32_t>(290 * scale), kCancel, 2, ScreenLayoutControlClicked);
  buttons[kOk] =
      AddSettingsButton(this, "Ok", x + static_cast<int32_t>(470 * scale), y + static_cast<int32_t>(290 * scale), kOk, 1, ScreenLayoutControlClicked);
  // Indexed by control id: the two empty entries stand for Cancel and Ok, which have no choices.
  // Adding or moving an id means moving its strings too.
  static const std::vector<std::string> kTables[kControls] = {
      {},
      {},
      {"Overhead:", "Off", "On"},
      {"Main view:", "Fixed", "Snap to lie", "Snap to pin", "Ball-cam", "Rev. Ball-cam", "Gallery-cam", "Tower-cam", "Auto"},
      {"PIP:", "Off", "Auto", "Tower-cam", "Gallery-cam", "Ball-cam", "Rev. Ball-cam"},
      {"Target PIP:", "Off", "Forward", "Reverse"},
      {"Fairway grid:", "Off", "Square"},
      {"Green grid:", "Off", "Square", "Circular", "Putting lines", "Gradient"},
      {"Dynamic Camera:", "Off", "On"},
      {"Fast Play: ", "Off", "On"}};
  for (int k = kOverhead; k <= kFastPlay; ++k)
    rows[k] = AddSettingsRow(this, x + width / 2, static_cast<int32_t>(y + (27 * k + 1) * scale), kTables[k],
                     static_cast<uint16_t>(k), ScreenLayoutControlClicked, nullptr);
  if (TGame* g = CurrentGame()) {
    // Fast play can be seen but not changed in a network game; on the driving range the row is
    // hidden as well.
    if (g->IsNetworkGame()) EnableControl(rows[kFastPlay], false);
    if (g->mode == kModeDrivingRange) ShowControl(rows[kFastPlay], false);
  }
  LoadSettings();
}

// Turns the local golfer's view word into row indices. Without a game or a local golfer the rows
// are left as they were built.
void CScreenLayoutDialog::LoadSettings() {
  TGame* g = CurrentGame();
  TPlayer* p = LocalGolfer();
  if (!g || !p) return;
  const uint32_t view = ViewWord(*p);
  rows[kOverhead]->SetIndex(view & kOverheadBit ? 1 : 0);
  rows[kMainView]->SetIndex(IndexOf(kMainViews, GetMainViewChoice(*p)));
  rows[kPip]->SetIndex(IndexOf(kPipViews, GetPipView(*p)));
  rows[kDynamic]->SetIndex(IsDynamicCamera(*p) ? 1 : 0);
  if (!HardwareRunning()) EnableControl(rows[kDynamic], false);
  const uint32_t target = GetTargetPip(*p);
  // Just the two single-bit values have a row; 0 and 0x60 both show as Off.
  rows[kTargetPip]->SetIndex(target == 0x20 ? 1 : target == 0x40 ? 2 : 0);
  rows[kFairwayGrid]->SetIndex(IsFairwayGrid(*p) ? 1 : 0);
  int green = IndexOf(kGreenGrids, GetGreenGrid(*p));
  // Putting lines are shown as Off when the golfer at turn may not use them, and Ok then stores
  // Off.
  if (green == 3 && !MayUsePuttingLines()) green = 0;
  rows[kGreenGrid]->SetIndex(green);
  rows[kFastPlay]->SetIndex(g->IsFastPlay() ? 1 : 0);
}

// The inverse of LoadSettings, run on Ok. Indices are masked or range-checked before they reach
// the tables, and an index outside the PIP or green grid table stores Off.
void CScreenLayoutDialog::ApplySettings() {
  TGame* g = CurrentGame();
  TPlayer* p = LocalGolfer();
  if (!g || !p) return;
  if (rows[kOverhead]->GetIndex()) SetViewBits(*p, kOverheadBit);
  else ClearViewBits(*p, kOverheadBit);
  SetMainViewChoice(*p, kMainViews[rows[kMainView]->GetIndex() & 7]);
  const int pip = rows[kPip]->GetIndex();
  SetPipView(*p, kPipViews[pip >= 0 && pip < 6 ? pip : 0]);
  // Without hardware the row is disabled, so the golfer's stored camera choice is kept rather than
  // rewritten.
  if (HardwareRunning()) SetDynamicCamera(*p, rows[kDynamic]->GetIndex() != 0);
  g->SetFastPlay(rows[kFastPlay]->GetIndex() != 0);
  const int target = rows[kTargetPip]->GetIndex();
  SetTargetPip(*p, target == 1 ? 0x20 : target == 2 ? 0x40 : 0);
  SetFairwayGrid(*p, rows[kFairwayGrid]->GetIndex() == 1);
  const int green = rows[kGreenGrid]->GetIndex();
  SetGreenGrid(*p, kGreenGrids[green >= 0 && green < 5 ? green : 0]);
}

// Handles the buttons and the rows that restrict one another. A row has already stepped to its new
// index when this runs, so a choice that is not allowed is corrected afterwards and the dialog
// redrawn.
void ScreenLayoutControlClicked(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CScreenLayoutDialog>() : nullptr;
  if (!d) return;
  const bool hardware = HardwareRunning();
  using D = CScreenLayoutDialog;
  switch (control->id) {
    case D::kCancel: d->EndModal(0); break;
    case D::kOk:
      d->ApplySettings();
      d->EndModal(1);
      break;
    case D::kMainView: {
      CDialogSelectTxtBtn* row = d->rows[D::kMainView];
      // Indices 0 to 2 are the fixed and snap views; from 3 on they are camera views. With
      // hardware, choosing one turns the PIP off. Without it, stepping forward from 2 to 3 goes on
      // to 0, and stepping back from 0 to 7 goes on to 2.
      if (row->GetIndex() < 3) break;
      // The camera views need 3D hardware; without it the step passes over them.
      if (hardware) d->rows[D::kPip]->SetIndex(0);
      else row->SetIndex(row->SteppedBack() ? 2 : 0);
      d->DrawAll(0);
      break;
    }
    case D::kPip:
      // The other side of the same rule: while the main view is a camera view, the PIP is put back
      // to Off.
      if (hardware && d->rows[D::kMainView]->GetIndex() > 2) {
        d->rows[D::kPip]->SetIndex(0);
        d->DrawAll(0);
      }
      break;
    case D::kGreenGrid: {
      CDialogSelectTxtBtn* row = d->rows[D::kGreenGrid];
      // Putting lines sit at index 3. When they are not allowed the step skips them in its own
      // direction: forward from Circular goes to Gradient (4), back from Gradient goes to Circular
      // (2).
      if (row->GetIndex() != 3 || MayUsePuttingLines()) break;
      row->SetIndex(row->SteppedBack() ? 2 : 4);
      d->DrawAll(0);
      if (TPlayer* p = LocalGolfer()) SetGreenGrid(*p, 0);
      break;
    }
    default: break;
  }
}

int ShowScreenLayoutDialog() { return RunSettingsDialog<CScreenLayoutDialog>(); }

// ---- Setup ----------------------------------------------------------------------------------------------------------

namespace {

// Shaft rows: Regular, Flex, Stiff; the record's numbers 1, 2, 0.
constexpr uint8_t kShaftNumbers[3] = {1, 2, 0};
// Reverses kShaftNumbers for display; a number other than 1 or 2 shows as Stiff.
int ShaftRow(uint8_t number) { return number == 1 ? 0 : number == 2 ? 1 : 2; }

// Masks for the record's viewOptions, a different word from the viewChoices that hold the grid and
// camera fields.
constexpr uint32_t kTapInsBit = 0x1000, kCaddieBit = 0x4000, kLinesBit = 0x8000, kRiskBit = 0x10000;
constexpr uint32_t kGreenGridLines = 0x400;

// Per level (Novice to Simulation): rows in the order they are preset, and their values.
struct Preset {
  int row, value;
};
// The outer position is the level's row index. Values are row indices, not stored numbers:
// Novice's shaft 1 is the Flex row, which is stored as 2. Rows missing from the table are not
// preset by it.
constexpr Preset kPresets[4][7] = {
    {{CPlayerSettingsDialog::kShaft, 1}, {CPlayerSettingsDialog::kTee, 0}, {CPlayerSettingsDialog::kMulligans, 1},
     {CPlayerSettingsDialog::kPowerGuide, 1}, {CPlayerSettingsDialog::kPuttCaddie, 1},
     {CPlayerSettingsDialog::kPuttLines, 1}, {CPlayerSettingsDialog::kArc, 0}},
    {{CPlayerSettingsDialog::kShaft, 0}, {CPlayerSettingsDialog::kTee, 1}, {CPlayerSettingsDialog::kMulligans, 1},
     {CPlayerSettingsDialog::kPowerGuide, 0}, {CPlayerSettingsDialog::kPuttCaddie, 1},
     {CPlayerSettingsDialog::kPuttLines, 1}, {CPlayerSettingsDialog::kArc, 0}},
    {{CPlayerSettingsDialog::kShaft, 2}, {CPlayerSettingsDialog::kTee, 3}, {CPlayerSettingsDialog::kMulligans, 0},
     {CPlayerSettingsDialog::kPowerGuide, 0}, {CPlayerSettingsDialog::kPuttCaddie, 0},
     {CPlayerSettingsDialog::kPuttLines, 0}, {CPlayerSettingsDialog::kArc, 1}},
    {{CPlayerSettingsDialog::kShaft, 2}, {CPlayerSettingsDialog::kTee, 3}, {CPlayerSettingsDialog::kMulligans, 0},
     {CPlayerSettingsDialog::kPowerGuide, 0}, {CPlayerSettingsDialog::kPuttCaddie, 0},
     {CPlayerSettingsDialog::kPuttLines, 1}, {CPlayerSettingsDialog::kArc, 0}},
};
constexpr int kCustom = 4, kSimulation = 3, kPro = 2, kNovice = 0;
constexpr int kProSwing = 1;

bool GameAllowsTapIns(const TGame& g) { return g.tapInsAllowed != 0; }
bool GameAllowsMulligans(const TGame& g) { return g.mulligansAllowed != 0; }

// Starting at 0 makes the row index equal to the handicap, which is how it is loaded and stored
// without conversion.
std::vector<std::string> HandicapChoices() {
  std::vector<std::string> choices{"Handicap:"};
  for (int h = 0; h <= 18; ++h) choices.push_back(std::to_string(h));
  return choices;
}

}  // namespace

// Edits the record through a reference, but the rows hold the changes until StorePlayerSettings
// runs, so Cancel leaves the record as it was.
CPlayerSettingsDialog::CPlayerSettingsDialog(playerInfo_s& record) : SettingsPanel("Setup"), golfer(record) {
  const double s = width / 522.0;
  buttons[kCancel] =
      AddSettingsButton(this, "Cancel", x + static_cast<int32_t>(400 * s), y + static_cast<int32_t>(290 * s), kCancel, 2, OnPlayerSettingControl);
  buttons[kOk] = AddSettingsButton(this, "Ok", x + static_cast<int32_t>(470 * s), y + static_cast<int32_t>(290 * s), kOk, 1,
                                   OnPlayerSettingControl);
  static const std::vector<std::string> kTables[kControls] = {
      {},
      {},
      {"Level:", "Novice", "Amateur", "Pro", "Simulation", "Custom"},
      {"Shaft:", "Regular", "Flex", "Stiff"},
      {"Tee:", "Red", "White", "Blue", "Tournament"},
      {"Tap-ins:", "Off", "On"},
      {"Risk meter:", "Off", "On"},
      {"Targeting Arc:", "Adjusted for lie", "Unadjusted"},
      {"Power Guide:", "Off", "On"},
      {"Putting lines:", "Off", "On"},
      {"Putting caddie:", "Off", "On"},
      {"Mulligans:", "Off", "On", "1 per 9"},
      HandicapChoices(),
      {"Zarvo vision:", "Off", "On"},
      {"Swing type:", "3 clicks", "Pro swing"}};
  for (int id = kLevel; id <= kSwing; ++id) {
    int32_t ax, ay;
    // Level stands alone at the top, with two columns below. Both columns begin at the same
    // height: Shaft, id 3, gets 27 * 3 - 26 = 55, and Putting lines, id 9, gets 27 * 9 - 188 = 55.
    // The horizontal offsets come from the real width, so just the vertical ones are scaled.
    if (id == kLevel) ax = width * 43 / 80, ay = 28;
    else if (id <= kPowerGuide) ax = width / 3, ay = 27 * id - 26;
    else ax = width * 3 / 4, ay = 27 * id - 188;
    rows[id] = AddSettingsRow(this, x + ax, y + static_cast<int32_t>(s * ay), kTables[id], static_cast<uint16_t>(id),
                              OnPlayerSettingControl, nullptr);
  }
  TGame* g = CurrentGame();
  const bool networked = g && g->IsNetworkGame();
  const int mode = g ? static_cast<int>(g->mode) : 0;
  // A first pass that the lines below refine, so their order matters. It shuts the level and its
  // aids in network and tournament play and leaves out the swing type.
  for (int id = kLevel; id < kSwing; ++id) EnableControl(rows[id], !networked && mode != kModeTournament);
  if (!networked) {
    EnableControl(rows[kTee], mode == kModeStroke || mode == kModePractice || mode == kModeNone);
    if (mode == kModeDrivingRange) EnableControl(rows[kVision], false);
  }
  // This reopens the risk meter in tournament play, where the loop above had disabled it.
  EnableControl(rows[kRisk], !networked);
  // The handicap is shown for information and cannot be changed here.
  EnableControl(rows[kHandicap], false);
  EnableControl(rows[kTapIns], !networked && g && GameAllowsTapIns(*g));
  EnableControl(rows[kMulligans], !networked && g && GameAllowsMulligans(*g) &&
                                   (mode == kModeStroke || mode == kModePractice));
  // Comes after the general enabling because it sets the power guide and swing rows according to
  // the golfer's level and swing type.
  LoadPlayerSettings();
}

// Converts the record into row indices, bringing values outside a row's range back into it: a
// level above 4 shows as Custom and a tee above 3 as Red.
void CPlayerSettingsDialog::LoadPlayerSettings() {
  TGame* g = CurrentGame();
  rows[kLevel]->SetIndex(golfer.level <= kCustom ? golfer.level : kCustom);
  rows[kShaft]->SetIndex(ShaftRow(golfer.levelPreset));
  rows[kTee]->SetIndex(golfer.option4 <= 3 ? golfer.option4 : 0);
  rows[kTapIns]->SetIndex((golfer.viewOptions & kTapInsBit) && g && GameAllowsTapIns(*g) ? 1 : 0);
  const int rule = golfer.GetMulliganRule();
  rows[kMulligans]->SetIndex(rule != 0 && g && GameAllowsMulligans(*g) && rule <= 2 ? rule : 0);
  rows[kHandicap]->SetIndex(GolferHandicap(golfer));
  rows[kVision]->SetIndex(golfer.wordJ ? 1 : 0);
  // Simulation locks the swing to three clicks and leaves the power guide open. At other levels
  // Pro swing holds the power guide on and locks it.
  if (golfer.level == kSimulation) {
    rows[kSwing]->SetIndex(0);
    EnableControl(rows[kSwing], false);
    EnableControl(rows[kPowerGuide], true);
  } else {
    rows[kSwing]->SetIndex(golfer.wordK == kProSwing ? 1 : 0);
    if (golfer.wordK == kProSwing) {
      rows[kPowerGuide]->SetIndex(1);
      EnableControl(rows[kPowerGuide], false);
    }
  }
  // The stored power guide setting counts just for the three-click swing; for Pro swing the row
  // was set above.
  if (golfer.wordK == 0) rows[kPowerGuide]->SetIndex(golfer.option3 ? 1 : 0);
  rows[kArc]->SetIndex(golfer.option2 == 1 ? 0 : 1);
  rows[kPuttCaddie]->SetIndex(golfer.viewOptions & kCaddieBit ? 1 : 0);
  rows[kRisk]->SetIndex(golfer.viewOptions & kRiskBit ? 1 : 0);
  // Remembered so that storing can tell lines newly switched on from lines that were on already.
  linesAtOpen = (golfer.viewOptions & kLinesBit) != 0;
  rows[kPuttLines]->SetIndex(linesAtOpen ? 1 : 0);
}

// Writes the rows into the record, then saves the golfer's file if one is kept. The record changes
// even when the save fails.
void CPlayerSettingsDialog::StorePlayerSettings() {
  TGame* g = CurrentGame();
  golfer.levelPreset = kShaftNumbers[rows[kShaft]->GetIndex() % 3];
  golfer.option4 = static_cast<uint8_t>(rows[kTee]->GetIndex());
  // The handicap replaces the rest of the word, while the no-handicap flag is carried over.
  golfer.wordA = (golfer.wordA & kGolferNoHandicap) | static_cast<uint32_t>(rows[kHandicap]->GetIndex());
  golfer.wordJ = static_cast<uint32_t>(rows[kVision]->GetIndex());
  golfer.wordK = static_cast<uint32_t>(rows[kSwing]->GetIndex());
  const auto bit = [&](uint32_t mask, bool on) { golfer.viewOptions = on ? golfer.viewOptions | mask : golfer.viewOptions & ~mask; };
  bit(kTapInsBit, rows[kTapIns]->GetIndex() == 1);
  golfer.option2 = rows[kArc]->GetIndex() == 0 ? 1 : 2;
  golfer.option3 = static_cast<uint8_t>(rows[kPowerGuide]->GetIndex());
  bit(kCaddieBit, rows[kPuttCaddie]->GetIndex() == 1);
  bit(kRiskBit, rows[kRisk]->GetIndex() == 1);
  golfer.SetLevel(rows[kLevel]->GetIndex());
  // A disabled row may show Off because the game forbids mulligans, so the golfer's own rule is
  // left alone in that case.
  if (rows[kMulligans]->flags & kHandlerEnabled) golfer.SetMulliganRule(rows[kMulligans]->GetIndex());
  // Putting lines go with the green grid that shows them.
  if (rows[kPuttLines]->GetIndex() == 0) {
    bit(kLinesBit, false);
    if (GetGreenGrid(golfer) == kGreenGridLines) SetGreenGrid(golfer, 0);
  } else {
    bit(kLinesBit, true);
    // Switching the lines on also selects their green grid. If they were on at opening, the
    // golfer's present grid is kept.
    if (!linesAtOpen) SetGreenGrid(golfer, kGreenGridLines);
  }
  if (!(golfer.flags & kGolferNoFile) && g && !g->golferFolder.empty()) {
    // Only the settings go to the golfer's file; its leading tags (the scores and statistics among them) keep what
    // the file holds until the round ends. A file without them, or none, is written whole.
    int saved = UpdateGolferFile(g->golferFolder, golfer);
    // A full disk is not retried with the larger write; other failures fall back to saving the
    // whole file. Disk-full from either attempt is reported to the player.
    if (saved != kGolferFileOk && saved != kGolferFileDiskFull) saved = SaveGolferFile(g->golferFolder, golfer);
    if (saved == kGolferFileDiskFull)
      TellDiskFull(std::string("Golfer ") + std::string(golfer.name, strnlen(golfer.name, sizeof golfer.name)));
  }
}

void CPlayerSettingsDialog::OnPlayerSettingControl(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CPlayerSettingsDialog>() : nullptr;
  if (!d) return;
  CDialogSelectTxtBtn** rows = d->rows;
  // Changing an aid by hand means the settings no longer match a preset. The swing row is opened
  // as well, since Simulation may have locked it.
  const auto makeCustom = [&] {
    if (rows[kLevel]->GetIndex() == kCustom) return;
    rows[kLevel]->SetIndex(kCustom);
    EnableControl(rows[kSwing], true);
    d->DrawAll(0);
  };
  const int mode = CurrentGame() ? static_cast<int>(CurrentGame()->mode) : 0;
  switch (control->id) {
    case kOk:
      d->StorePlayerSettings();
      d->EndModal(1);
      break;
    case kCancel: d->EndModal(0); break;
    case kSwing:
      if (rows[kSwing]->GetIndex() == kProSwing) {
        rows[kPowerGuide]->SetIndex(1);
        EnableControl(rows[kPowerGuide], false);
      } else {
        // Leaving Pro swing turns the power guide off, except at Novice, whose preset has it on.
        if (rows[kLevel]->GetIndex() != kNovice) rows[kPowerGuide]->SetIndex(0);
        EnableControl(rows[kPowerGuide], true);
      }
      rows[kPowerGuide]->Draw(0);
      break;
    case kLevel: {
      // Custom is reached only by changing an aid.
      int level = rows[kLevel]->GetIndex();
      // Stepping onto Custom passes over it: forward from Simulation (3 to 4) lands on Novice, and
      // back from Novice (0 to 4) lands on Simulation.
      if (level == kCustom) level = rows[kLevel]->SteppedBack() ? kSimulation : kNovice;
      rows[kLevel]->SetIndex(level);
      // Set before proSwing is read, so that Simulation's power guide value is applied. At other
      // levels a golfer on Pro swing keeps the guide on, and the preset skips that row.
      if (level == kSimulation) rows[kSwing]->SetIndex(0);
      const bool proSwing = rows[kSwing]->GetIndex() == kProSwing;
      for (const Preset& p : kPresets[level])
        if (!(p.row == kPowerGuide && proSwing)) rows[p.row]->SetIndex(p.value);
      if (level == kPro) rows[kVision]->SetIndex(0);
      if (level == kSimulation) {
        EnableControl(rows[kSwing], false);
        EnableControl(rows[kPowerGuide], true);
      } else {
        EnableControl(rows[kSwing], true);
      }
      d->DrawAll(0);
      break;
    }
    case kMulligans:
      // In stroke and practice play the mulligan choice does not turn the level into Custom.
      if (mode == kModeStroke || mode == kModePractice) break;
      makeCustom();
      break;
    case kShaft:
    case kTee:
    case kArc:
    case kPowerGuide:
    case kPuttLines:
    case kPuttCaddie:
    case kHandicap:
    case kVision: makeCustom(); break;
    // Tap-ins and the risk meter end here: they can change without affecting the level.
    default: break;
  }
}

// Edits the golfer whose turn it is and brings the round up to date after Ok. Returns 0 when there
// is no such golfer, the same result as Cancel.
int ShowPlayerSettingsDialog() {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
  if (!p) return 0;
  // Taken before the dialog runs, because Ok writes straight into this record and the old values
  // would be gone.
  const uint8_t teeBefore = p->option4, shaftBefore = p->levelPreset;
  const int result = RunSettingsDialog<CPlayerSettingsDialog>(*p);
  if (result != 1) return result;
  Svc().scene->ReplacePinFlag();
  if (g->mode == kModeDrivingRange) {
    // A new shaft changes the clubs' reach: the bar and the arc are made again with the shot.
    if (p->levelPreset != shaftBefore) Svc().round->RestartShotSetUp();
    else Svc().round->UpdateInterface();
    return result;
  }
  // Before the first stroke a new tee takes the golfer's ball there; the shot is set up again for the changed aids.
  if (p->option4 != teeBefore && g->MoveTeeTo(p, p->option4)) {
    char line[64];
    std::snprintf(line, sizeof line, "Setup: tee set %d, the ball moved to the new tee", p->option4);
    WriteLogLine(line);
  }
  // Done after the tee move, so that the shot is set up from the ball's new place, and also when
  // the tee stayed the same.
  Svc().round->RestartShotSetUp();
  return result;
}
