/*
 * Two modal dialogs show the hole live through a copy of the round's main view. Their shared base
 * centres the panel, works out the preview rectangle, builds buttons on a 522-wide grid and draws
 * the copy onto the drawn page. Each button reaches its dialog through a static click handler that
 * looks up the owner, changes the copied view and redraws the preview. The round's view changes on
 * acceptance: the position dialog writes it back inside its Ok handler, while the change view
 * dialog leaves that to the function that ran it. That function reads the headings before deleting
 * the dialog.
 */
#include "frontend/cameradialogs.h"

#include <cmath>
#include <vector>

#include "framework/core/bigfileio.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "frontend/settingsdlg.h"
#include "golf/game.h"
#include "platformlib/gfx/windowdesc.h"
#include "scene/animlist.h"
#include "scene/golfdraw.h"
#include "scene/holedraw.h"
#include "scene/horizon.h"
#include "scene/softscene.h"
#include "scene/render3d.h"

namespace {

int32_t DialogWidth() { return DialogSizeIndex() <= 2 ? 522 : 730; }
int32_t DialogHeight() { return DialogSizeIndex() <= 2 ? 333 : 466; }

// The data pointer is registered by the arrow's constructor as a CDialogADV*, the same type it is
// cast back to here.
void RestorePanelArea(void* data, const MARect& rect, int) {
  if (auto* dialog = static_cast<CDialogADV*>(data)) dialog->RestoreRect(rect);
}

// The rectangle is half-open, so the lines run along right - 1 and bottom - 1. Every pixel is
// tested against the page, so an edge that falls outside it is skipped and not written out of
// bounds. Pixels are taken as 16-bit.
void Outline(WindowDesc* w, const MARect& r, uint16_t colour) {
  const auto put = [&](int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < w->width && y < w->height) reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] = colour;
  };
  for (int32_t x = r.left; x < r.right; ++x) put(x, r.top), put(x, r.bottom - 1);
  for (int32_t y = r.top; y < r.bottom; ++y) put(r.left, y), put(r.right - 1, y);
}

}  // namespace

// ---- the arrows ----------------------------------------------------------------------------------------------------

CCameraArrowBtn::CCameraArrowBtn(CDialogADV* owner, uint16_t hotKey, uint16_t id_, const char* shape, int32_t x, int32_t y,
                                 float scale, uint32_t flags_)
    : TGraphicButtonADV(reinterpret_cast<uintptr_t>(owner), hotKey, id_, kKindButton, kHandlerShown | kHandlerEnabled,
                        flags_, nullptr),
      dialog(owner) {
  SetImageInArchive(kNormal, DialogFolder(), shape, x, y, TShellAnimADV::kLoop, 0, 2);
  // The highlighted and pressed states reuse the movie loaded for the normal one, so the archive
  // is read once per arrow. Where the load gave no movie, those two states are left unset.
  if (TShapeMovie* m = MovieOf(kNormal)) {
    SetImage(kHighlight, m, x, y, TShellAnimADV::kLoop, 0, 3);
    SetImage(kPressed, m, x, y, TShellAnimADV::kLoop, 0, 3);
  }
  for (TShellAnimADV* image : images)
    if (image) image->SetRestoreCallback(RestorePanelArea, owner);
  ScaleImages(scale);
}

// The base class decides first whether the key belongs to this button. A key it does not take
// leaves the focus where it was.
int CCameraArrowBtn::OnChar(uint16_t code) {
  const int taken = TGraphicButtonADV::OnChar(code);
  if (taken && dialog) {
    dialog->SetCurrentHandler(this);
    SetFocus(1);
  }
  return taken;
}

// ---- the common part -----------------------------------------------------------------------------------------------

CCameraDialogBase::CCameraDialogBase(const char* title, const char* archive)
    : CDialogADV((Facts().screenWidth - DialogWidth()) / 2, (Facts().screenHeight - DialogHeight()) / 2, DialogWidth(),
                 DialogHeight(), LoadDialogFile(archive, "bkdialog.fsh"),
                 DialogFontName()),
      archive_(archive) {
  SetTitle(title);
  SaveUnder();
  // Button places are written for a 522-wide panel; at 730 the factor is about 1.398. It is taken
  // from the width alone and also used for heights.
  scale = static_cast<float>(width) / 522.0f;
  view = MainView;
  // The preview takes three fifths of the panel each way and sits a little above the middle,
  // leaving room for the buttons. For 522 by 333 it is 313 by 199, starting at x + 104 and y + 48
  // (67 to centre it, less 19).
  const int32_t pw = 3 * width / 5, ph = 3 * height / 5;
  preview.left = x + (width - pw) / 2;
  preview.top = y + (height - ph) / 2 - 3 * height / 50;
  preview.right = preview.left + pw;
  preview.bottom = preview.top + ph;
  // The arrow keys are hot keys of the buttons in these dialogs, so moving the focus with them is
  // turned off.
  upDownMoveFocus = 0;
  leftRightMoveFocus = 0;
}

// The lift is taken off after scaling, so it must already be in screen pixels. With the position
// dialog's lift, a button at 308 lands at y + 289 on the small panel (308 - 19) and at y + 403 on
// the large one (430.7 - 27, cut to a whole number). The button is handed to the dialog's handler
// list.
CDialogTxtBtn* CCameraDialogBase::AddTextButton(const char* caption, uint16_t hotKey, uint16_t id_, int32_t bx, int32_t by,
                                                int32_t lift, ClickHandler handler) {
  auto* b = new CDialogTxtBtn(x + static_cast<int32_t>(scale * bx), y + static_cast<int32_t>(scale * by - lift), caption,
                              font, reinterpret_cast<uintptr_t>(this), hotKey, 1, id_, kKindButton,
                              kHandlerShown | kHandlerEnabled, 0, nullptr);
  b->dialog = this;
  b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
  b->clickHandler = handler;
  AddHandler(b);
  return b;
}

CCameraArrowBtn* CCameraDialogBase::AddArrow(const char* shape, uint16_t hotKey, uint16_t id_, int32_t bx, int32_t by,
                                             int32_t lift, uint32_t controlFlags, ClickHandler handler) {
  // The pictures are in the screen size's archive of the dialog, current only while they are read.
  const int opened = OpenArchiveChecked(archive_, DialogFolder());
  auto* b = new CCameraArrowBtn(this, hotKey, id_, shape, x + static_cast<int32_t>(scale * bx),
                                y + static_cast<int32_t>(scale * by - lift), scale, controlFlags);
  // Closed only if the open returned 0, so that a failed open is not paired with a close.
  if (opened == 0) BigFileCloseArchive();
  b->clickHandler = handler;
  AddHandler(b);
  return b;
}

// The order is back to front: the controls and title come after the preview and so lie over it.
// PreviewDrawn runs here and not in DrawPreview, so a step that redraws only the preview does not
// trigger it.
void CCameraDialogBase::DrawAll(int flag) {
  DrawPanel();
  DrawPreview();
  PreviewDrawn();
  TMA_EventHandlerList::DrawAll(flag);
  DrawTitle();
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

void CCameraDialogBase::DrawPreview() {
  ImageRecord* drawn = DrawnImage();
  WindowDesc* w = drawn ? drawn->window : nullptr;
  // The drawing below writes 16-bit pixels, so a page of another depth, or one without pixels,
  // gets no preview.
  if (!w || w->depth != 16 || !w->pixels) return;
  // A preview that is empty or reaches past the page is left out whole; it is not clipped.
  if (preview.left < 0 || preview.top < 0 || preview.right > w->width || preview.bottom > w->height ||
      preview.right <= preview.left || preview.bottom <= preview.top)
    return;
  // The hole is drawn straight onto the drawn page through the view's own drawing; its depth values go to a buffer
  // of the page's size that nothing else reads.
  const int32_t pitch = w->rowbytes / 2;
  // Static so that the memory is kept between redraws; the assign below still refills every cell
  // with 0xFFFF, so no depth from an earlier preview survives.
  static std::vector<uint16_t> depth;
  depth.assign(static_cast<size_t>(pitch) * static_cast<size_t>(w->height), 0xFFFF);
  const int32_t rect[4] = {preview.left, preview.top, preview.right, preview.bottom};
  const int32_t toWidth = 1;
  view.SetViewport(rect, &toWidth, previewPreset, gRenderStart.hardwareActive ? 0 : 1);
  view.UpdateTransformWithOffsets();
  GolfViewPage page;
  page.colour = Surface16{reinterpret_cast<uint16_t*>(w->pixels), pitch, 0, 0, w->width, w->height};
  page.depth = Surface16{depth.data(), pitch, 0, 0, w->width, w->height};
  page.displayPage = DisplayMgr().roles[kRoleDrawn];
  // Draw takes these by pointer, so it is given copies and the dialog's own settings cannot be
  // altered by it.
  int kind = sceneKind, pass = passFlag;
  uint32_t flags = viewFlags;
  // The round's figures are placed in the round's view, not in this one.
  SetAnimationSpritesHeld(true);
  view.Draw(&page, &page, rect, &kind, &pass, &flags);
  SetAnimationSpritesHeld(false);
  // The frame lies one pixel outside the preview on each side, so it covers none of the picture,
  // and the dirty rectangle is widened to match.
  Outline(w, MARect{preview.left - 1, preview.top - 1, preview.right + 1, preview.bottom + 1}, 0xFFFF);
  AddDirtyRect(MARect{preview.left - 1, preview.top - 1, preview.right + 1, preview.bottom + 1});
}

// ---- camera position -----------------------------------------------------------------------------------------------

CCameraPositionDlg::CCameraPositionDlg() : CCameraDialogBase("Camera Position", "campos.viv") {
  const int32_t lift = 3 * height / 50;
  buttons[kCancel] = AddTextButton("Cancel", 'c', kCancel, 425, 308, lift, OnButton);
  buttons[kOk] = AddTextButton("Ok", 'o', kOk, 485, 308, lift, OnButton);
  buttons[kRandom] = AddTextButton("Random", 'r', kRandom, 200, 308, lift, OnButton);
  buttons[kLeft] = AddArrow("btncalef.fsh", kKeyLeft, kLeft, 148, 271, lift, 0, OnButton);
  buttons[kForward] = AddArrow("btncafor.fsh", kKeyUp, kForward, 219, 271, lift, 0, OnButton);
  buttons[kBack] = AddArrow("btncabac.fsh", kKeyDown, kBack, 275, 273, lift, 0, OnButton);
  buttons[kRight] = AddArrow("btncarig.fsh", kKeyRight, kRight, 341, 271, lift, 0, OnButton);
  buttons[kReset] = AddTextButton("Reset", 't', kReset, 330, 308, lift, OnButton);
  // When the game holds the random marker in both camera values, the working view is given the
  // marker too, in place of the offsets copied from the main view.
  const TGame* g = CurrentGame();
  if (g && g->GetCameraValueA() == RandomOffsetMarker && g->GetCameraValueB() == RandomOffsetMarker)
    view.SetOffsets(RandomOffsetMarker, RandomOffsetMarker);
  // Must follow the creation of the four arrows, since it reads their flags through the buttons
  // array.
  UpdateButtons();
}

void CCameraPositionDlg::MoveSide(float delta) {
  view.SetSideOffset(view.sideOffset + delta);
  DrawPreview();
  UpdateButtons();
}

void CCameraPositionDlg::MoveBack(float delta) {
  view.SetBackOffset(view.backOffset + delta);
  DrawPreview();
  UpdateButtons();
}

// The list below is indexed by button id. With steps of 0.5 from 0, the left arrow goes dead after
// five clicks, at -2.5, and the right one after four, at 2.0. The limit is tested after a step and
// not before it, so a forward step of 1.0 from 1.0 is still taken although it passes 1.5.
void CCameraPositionDlg::UpdateButtons() {
  // The limits disable the arrows; the offsets themselves are not clamped.
  const bool usable[kButtons] = {true, true, true, view.sideOffset > kSideMin, view.backOffset < kBackMax,
                                 view.backOffset > kBackMin, view.sideOffset < kSideMax, true};
  for (int i = kLeft; i <= kRight; ++i) {
    TGenericControlADV* b = buttons[i];
    const bool enabled = (b->flags & kHandlerEnabled) != 0;
    // Only a change of state is acted on. A button being disabled first gives up the focus, and
    // the dialog's current handler is cleared so that keys are not left directed at it.
    if (enabled && !usable[i]) {
      b->SetFocus(0);
      b->Enable(0, 1);
      SetCurrentHandler(nullptr);
    } else if (!enabled && usable[i]) {
      b->Enable(1, 0);
    }
  }
}

void CCameraPositionDlg::OnButton(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CCameraPositionDlg>() : nullptr;
  if (!d) return;
  switch (control->id) {
    case kCancel: d->EndModal(0); break;
    case kOk: {
      // The working view was last set up for the preview's rectangle: the round's view takes its place and offsets
      // but keeps its own viewport, so what the interface places from it before the next frame stands in the round.
      const int32_t rect[4] = {MainView.viewLeft, MainView.viewTop, MainView.viewLeft + MainView.viewWidth,
                               MainView.viewTop + MainView.viewHeight};
      // The rectangle above had to be read first, because this assignment overwrites the main
      // view's viewport with the preview's.
      MainView = d->view;
      MainView.SetViewport(rect, nullptr, 0, gRenderStart.hardwareActive ? 0 : 1);
      MainView.UpdateTransformWithOffsets();
      // The offsets are also stored in the game, and the constructor looks there for the random
      // marker when the dialog is next opened.
      if (TGame* g = CurrentGame()) {
        g->SetCameraValueA(d->view.sideOffset);
        g->SetCameraValueB(d->view.backOffset);
      }
      d->EndModal(1);
      break;
    }
    case kRandom:
    case kReset:
      if (control->id == kRandom) d->view.SetOffsets(RandomOffsetMarker, RandomOffsetMarker);
      else d->view.SetOffsets(0.0f, 0.0f);
      // The arrows' states are settled before the full redraw, so the controls are painted as they
      // now stand.
      d->UpdateButtons();
      d->DrawAll(0);
      break;
    case kLeft: d->MoveSide(-0.5f); break;
    case kRight: d->MoveSide(0.5f); break;
    case kForward: d->MoveBack(1.0f); break;
    case kBack: d->MoveBack(-1.0f); break;
    default: break;
  }
}

// The result is taken before the dialog is deleted, and the run scope outlives the deletion.
int ShowCameraPositionDialog() {
  DialogRunScope scope;
  auto* dialog = new CCameraPositionDlg;
  const int result = dialog->RunModalLoop();
  HidePointerWhile([](void* d) { delete static_cast<CCameraPositionDlg*>(d); }, dialog);
  return result;
}

// ---- change view ---------------------------------------------------------------------------------------------------

CChangeViewDialog::CChangeViewDialog(int mode_)
    : CCameraDialogBase(mode_ == kPuttingAnalyzer ? "Putting Analyzer" : "Rotate View", "rotatevw.viv"), mode(mode_) {
  previewPreset = 1;
  // The analyzer replaces the base's view flags outright, so its preview asks for the balls and
  // the grid alone.
  if (mode == kPuttingAnalyzer) passFlag = 2, viewFlags = kViewBalls | kViewGrid;
  constexpr uint32_t kRepeat = CF_AUTO_FIRE;
  // The ids mean different things in the two modes, and OnButton has a matching switch for each.
  // In Rotate View, ids 0 and 1 double as the dialog's result.
  if (mode == kRotateView) {
    AddTextButton("Cancel", 'c', 0, 425, 283, 0, OnButton);
    AddTextButton("Ok", 'o', 1, 485, 283, 0, OnButton);
    AddArrow("btncarol.fsh", kKeyLeft, 2, 147, 270, 0, kRepeat, OnButton);
    AddTextButton("Reset", 'r', 3, 261, 277, 0, OnButton);
    AddArrow("btncaror.fsh", kKeyRight, 4, 332, 270, 0, kRepeat, OnButton);
  } else {
    AddTextButton("Ok", 'o', 0, 22, 273, 0, OnButton);
    AddTextButton("<-", kKeyLeft, 1, 147, 270, 0, OnButton);
    AddArrow("btncabac.fsh", kKeyDown, 2, 223, 298, 0, kRepeat, OnButton);
    AddArrow("btncafor.fsh", kKeyUp, 3, 298, 298, 0, kRepeat, OnButton);
    AddArrow("btncaror.fsh", kKeyRight, 4, 332, 270, 0, kRepeat, OnButton);
    AddTextButton("Reset", 'r', 5, 261, 270, 0, OnButton);
  }
  // Recorded before the analyzer turns the view below, so these hold the heading and eye point the
  // round's view had on opening.
  openingHeading = chosenHeading = view.heading;
  savedEye = view.focusPoint;
  // The middle of the putt: the ball and the point the shot aims at.
  if (const TGame* g = CurrentGame()) {
    const Vector3 a = g->viewPlacement.viewPoint, b = g->viewPlacement.target;
    orbit = Vector3{0.5f * (a.x + b.x), 0.5f * (a.y + b.y), 0.5f * (a.z + b.z)};
  }
  // The analyzer opens facing the middle of the putt from the present eye point, whatever way the
  // main view was heading.
  if (mode == kPuttingAnalyzer) {
    view.SetHeadingAngle(ViewHeadingToward(view.focusPoint, orbit));
    view.UpdateTransform();
  }
}

// Ends the blend begun by PreviewDrawn, so that it does not outlast the dialog.
CChangeViewDialog::~CChangeViewDialog() { CancelViewBlend(); }

void CChangeViewDialog::DrawAll(int flag) {
  ViewBlendNoOp();
  CCameraDialogBase::DrawAll(flag);
}

// Later previews (the view turned or moved) blend the horizon in from this one.
void CChangeViewDialog::PreviewDrawn() { BeginViewBlend(); }

float CChangeViewDialog::OrbitDistance() const {
  const float dx = view.focusPoint.x - orbit.x, dy = view.focusPoint.y - orbit.y, dz = view.focusPoint.z - orbit.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Rotate View passes the step to TurnTo, while the analyzer aims at the orbit point with it.
// Headings wrap at 65536, so a step of 546 is about 1/120 of a circle, or three degrees. The mask
// brings a negative heading back into range: -446 becomes 65090.
void CChangeViewDialog::Rotate(int32_t step) {
  if (mode == kRotateView) view.TurnTo(step);
  else view.AimAtPoint(orbit, step);
  view.heading &= 0xFFFF;
  chosenHeading = view.heading;
  DrawPreview();
}

// The distance is tested before the move, so a step from exactly 1.0 or 30.0 is still taken. Past
// a limit only one sign of step is refused; the other stays open, so the view cannot get stuck
// there.
void CChangeViewDialog::Zoom(float step) {
  const float d = OrbitDistance();
  if ((d < kZoomNearest && step > 0) || (d > kZoomFarthest && step < 0)) return;
  view.MoveBack(step);
  DrawPreview();
}

void CChangeViewDialog::Reset() {
  if (mode == kRotateView) {
    view.SetHeading(openingHeading);
    chosenHeading = openingHeading;
  } else {
    // The eye point goes back first, because the heading is worked out from it.
    view.focusPoint = savedEye;
    view.SetHeadingAngle(ViewHeadingToward(view.focusPoint, orbit));
    view.UpdateTransform();
  }
  DrawPreview();
}

void CChangeViewDialog::OnButton(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CChangeViewDialog>() : nullptr;
  if (!d) return;
  const int id = control->id;
  if (d->mode == kRotateView) {
    switch (id) {
      case 0: case 1: d->EndModal(id); break;
      case 2: d->Rotate(kRotationStep); break;
      case 4: d->Rotate(-kRotationStep); break;
      case 3: d->Reset(); break;
      default: break;
    }
    return;
  }
  switch (id) {
    // The analyzer's Ok ends with 0, so ShowChangeViewDialog leaves the round's view alone.
    case 0: d->EndModal(0); break;
    case 1: d->Rotate(kRotationStep); break;
    case 4: d->Rotate(-kRotationStep); break;
    case 2: d->Zoom(0.25f); break;
    case 3: d->Zoom(-0.25f); break;
    case 5: d->Reset(); break;
    default: break;
  }
}

int ShowChangeViewDialog(int mode) {
  DialogRunScope scope;
  auto* dialog = new CChangeViewDialog(mode);
  const int result = dialog->RunModalLoop();
  // Both are copied out before the deletion. The difference may be off by a whole circle, which
  // the mask below removes: turning from 200 by -546 gives 65190, a difference of 64990, and that
  // equals -546 modulo 65536.
  const int32_t heading = dialog->chosenHeading, turn = dialog->chosenHeading - dialog->openingHeading;
  HidePointerWhile([](void* d) { delete static_cast<CChangeViewDialog*>(d); }, dialog);
  if (result == 1) {
    MainView.SetHeading(heading);
    // The round's view keeps the turn until the next shot's view is set up.
    MainViewTurn = (MainViewTurn + turn) & 0xFFFF;
  }
  return result;
}
