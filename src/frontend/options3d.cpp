/*
 * Shows a centred modal dialog of three buttons and five selectors for the graphics preferences.
 * Opening it reads the stored values into the working ones (GraphicsPref), lets
 * ChooseAutoDetailLevels set them if the driver is automatic, and then sets the selectors. One
 * static click handler serves the controls by identifier: Ok copies the selectors to the working
 * and the stored preferences, while Factory Settings chooses automatically again and refreshes the
 * selectors. The code leans on the order of the Control enum, as selector i stands for preference
 * i - kDriver + 1.
 */
#include "frontend/options3d.h"

#include <cmath>

#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "framework/ui/displaymgr.h"
#include "scene/render3d.h"

namespace {

// Both tables, like kLayouts, are indexed by DialogSizeIndex, which must therefore stay within 0
// to 4.
constexpr int32_t kWidths[5] = {454, 438, 438, 438, 438};
constexpr int32_t kHeights[5] = {290, 280, 280, 280, 280};
// Per screen size: the three buttons' places (before scaling by the panel width over 522) and the selectors' rows.
struct Layout {
  // In the order Cancel, Ok, Factory Settings, each as x then y from the panel's corner.
  int32_t buttons[3][2];
  // Offsets from the panel's top, used as they are; only the button places are scaled.
  int32_t rows[5];
};
constexpr Layout kLayouts[5] = {
    {{{90, 265}, {187, 265}, {138, 235}}, {40, 63, 86, 109, 132}},
    {{{400, 290}, {470, 290}, {270, 290}}, {70, 95, 120, 145, 170}},
    {{{121, 240}, {267, 240}, {194, 210}}, {60, 85, 110, 135, 160}},
    {{{121, 240}, {267, 240}, {194, 210}}, {60, 85, 110, 135, 160}},
    {{{121, 240}, {267, 240}, {194, 210}}, {60, 85, 110, 135, 160}}};

// Free functions, because the base class constructor needs the size before the dialog has any
// members to read.
int32_t PanelWidth() { return kWidths[DialogSizeIndex()]; }
int32_t PanelHeight() { return kHeights[DialogSizeIndex()]; }

}  // namespace

C3dOptionsDialog::C3dOptionsDialog()
    : CDialogADV((Facts().screenWidth - PanelWidth()) / 2, (Facts().screenHeight - PanelHeight()) / 2, PanelWidth(),
                 PanelHeight(), LoadDialogFile("gamedlog.viv", "bkdialog.fsh"),
                 DialogSizeIndex() <= 2 ? "Hal10b.ffn" : "Hal12b.ffn") {
  SetTitle("3D Options");
  SaveUnder();
  const Layout& layout = kLayouts[DialogSizeIndex()];
  // The width's ratio scales both coordinates. At size 0 it is 454 / 522, so Cancel's 90, 265
  // becomes 78, 230 after rounding.
  const double scale = width / 522.0;
  static const char* const kCaptions[3] = {"Cancel", "Ok", "Factory Settings"};
  static const char* const kButtonHelp[3] = {"Return to previous screen without saving changes",
                                             "Return to Main Menu, saving changes", "Restore default factory settings"};
  for (int i = kCancel; i <= kFactory; ++i) {
    const int32_t bx = x + static_cast<int32_t>(std::lround(layout.buttons[i][0] * scale));
    const int32_t by = y + static_cast<int32_t>(std::lround(layout.buttons[i][1] * scale));
    auto* b = new CDialogTxtBtn(bx, by, kCaptions[i], font, reinterpret_cast<uintptr_t>(this), 0, 1,
                                static_cast<uint16_t>(i), kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
    b->SetMenuSound(i == kCancel ? 2 : 1);
    b->clickHandler = On3dOptionsClick;
    SetControlHelp(b, kButtonHelp[i]);
    buttons[i] = b;
    AddHandler(b);
  }
  // The first string of a row is its label; the choices after it count from 0, so driver index 0
  // is 3Dfx and 1 is D3D.
  static const std::vector<std::string> kRows[5] = {{"3D Driver:", "3Dfx", "D3D"},
                                                    {"Fog Density:", "Off", "Low", "Medium", "High"},
                                                    {"Object Textures:", "16-Bit", "8-Bit"},
                                                    {"Object Detail:", "Low", "Medium", "High", "Ultra-High"},
                                                    {"Terrain Detail:", "Low", "Medium", "High", "Ultra-High"}};
  static const char* const kRowHelp[5] = {"Change the current 3D driver", "Adjust fog/haze effect", "Adjust texture color",
                                          "Adjust object detail", "Adjust terrain detail"};
  for (int i = kDriver; i <= kTerrainDetail; ++i) {
    auto* s = new CDialogSelectTxtBtn(x + width / 2 + 20, y + layout.rows[i - kDriver], kRows[i - kDriver], font, this, 0,
                                      static_cast<uint16_t>(i), kHandlerShown | kHandlerEnabled, 0x0F6178, 0xFFFFFF);
    s->clickHandler = On3dOptionsClick;
    SetControlHelp(s, kRowHelp[i - kDriver]);
    // Indexed by control identifier, so the first three slots stay null and loops over the
    // selectors must start at kDriver.
    selectors[i] = s;
    AddHandler(s);
  }
  // Comes last because it uses all five selectors without testing them.
  LoadGraphicsOptions();
}

void C3dOptionsDialog::LoadGraphicsOptions() {
  // The stored settings (the automatic driver, no fog, 8-bit textures, low details when none are stored).
  static const int32_t kDefaults[6] = {3, 0, 1, 0, 0, 1};
  // Six preferences are read but only five have a selector; the sixth is loaded here and not
  // written by Ok.
  for (int id = 1; id <= 6; ++id) {
    int32_t value = kDefaults[id - 1];
    // The default is put back on failure because Get was handed the variable's address and may
    // have changed it.
    if (Svc().preferences->Get(id, &value) != 0) value = kDefaults[id - 1];
    GraphicsPref(id) = value;
  }
  // Automatic: the scene picks the driver and the details from the card and the processor.
  if (GraphicsPref(kPrefDriverEnumeration) == 3) ChooseAutoDetailLevels();
  for (int i = kDriver; i <= kTerrainDetail; ++i) selectors[i]->SetIndex(GraphicsPref(i - kDriver + 1));
  const bool glide = gRenderStart.glideCardFound != 0, d3d = gRenderStart.direct3DAvailable != 0;
  CDialogSelectTxtBtn* driver = selectors[kDriver];
  driver->Show(1, 0);
  driver->Enable(1, 0);
  // With exactly one kind of hardware the selector shows it and is locked; with neither it is
  // hidden and disabled. With both it stays open to choice, as set just above.
  if (glide != d3d) {
    driver->SetIndex(glide ? 0 : 1);
    driver->Enable(0, 0);
  } else if (!glide) {
    driver->Show(0, 0);
    driver->Enable(0, 0);
  }
}

void C3dOptionsDialog::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

void C3dOptionsDialog::On3dOptionsClick(TGenericControlADV* control) {
  auto* d = control ? control->Owner<C3dOptionsDialog>() : nullptr;
  if (!d) return;
  switch (control->id) {
    case kCancel: d->EndModal(0); break;
    case kOk:
      for (int i = kDriver; i <= kTerrainDetail; ++i) {
        const int id = i - kDriver + 1;
        // Takes the selector's index even from a locked or hidden driver row, so a driver forced
        // by the hardware is stored too.
        GraphicsPref(id) = d->selectors[i]->GetIndex();
        Svc().preferences->Set(id, GraphicsPref(id));
      }
      d->EndModal(1);
      break;
    case kFactory:
      // The automatic choice at once; nothing is kept until Ok.
      GraphicsPref(kPrefDriverEnumeration) = 3;
      ChooseAutoDetailLevels();
      for (int i = kDriver; i <= kTerrainDetail; ++i) {
        // A disabled driver selector keeps the index LoadGraphicsOptions gave it, so the automatic
        // choice cannot move it off the only hardware found.
        if (i == kDriver && !(d->selectors[i]->flags & kHandlerEnabled)) continue;
        d->selectors[i]->SetIndex(GraphicsPref(i - kDriver + 1));
      }
      d->DrawAll(0);
      break;
    default: break;
  }
}

int Show3dOptionsDialog() {
  // Built anew for each run, so the selectors start from the stored preferences and not from an
  // earlier dialog's state.
  C3dOptionsDialog dialog;
  return dialog.RunModalLoop();
}
