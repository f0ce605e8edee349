#include "frontend/overview.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "framework/core/bigfileio.h"
#include "app/gameapp.h"
#include "framework/core/paths.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/mousepointer.h"
#include "frontend/cameradialogs.h"
#include "golf/game.h"
#include "golf/overhead.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

constexpr int32_t kAreaW = 384, kAreaH = 288;
constexpr size_t kPathLimit = 256;

int32_t OverviewWidth() { return DialogSizeIndex() == 0 ? 480 : 560; }
int32_t OverviewHeight() { return DialogSizeIndex() == 0 ? 370 : 430; }

// The picture of the hole, put again whenever the dialog's panel is drawn over its area.
void ShowHoleFromAbove(COverviewDlg& dialog) {
  if (dialog.holeView && dialog.holeView->HasMap()) dialog.holeView->Draw(CurrentGame(), 0);
}

// The movie player has no form for overview files: in place of the fly-over the area shows the hole from above
// (its ground, the tee, the pin and the golfers' balls), so that the dialog shows the hole it is named for.
void PlayOverview(COverviewDlg& dialog) {
  ++dialog.plays;
  const MARect a = COverviewDlg::Area();
  if (!dialog.holeView) {
    dialog.holeView = std::make_unique<TOverhead>(a.right - a.left, a.bottom - a.top);
    dialog.holeView->SetRect(a);
    dialog.holeView->SetShown(true);
    dialog.holeView->SetInDialog(true);
    dialog.holeView->BuildMapImage();
  }
  ShowHoleFromAbove(dialog);
}

}  // namespace

std::string FindOverviewFile() {
  TGame* g = CurrentGame();
  if (!g || g->courseName.empty()) return {};
  char name[16];
  std::snprintf(name, sizeof name, "hole%02d.uv", g->state.hole + 1);
  PathRecord folder = Folders().root;
  PathAppend(&folder, "DATA");
  PathAppend(&folder, "COURSES");
  PathAppend(&folder, g->courseName.c_str());
  if (!FileExists(&folder, name)) return {};
  char path[600];
  const int n = std::snprintf(path, sizeof path, R"(%s%s\%s)", folder.drive, folder.directory, name);
  if (n < 0 || static_cast<size_t>(n) >= kPathLimit) return {};
  return path;
}

MARect COverviewDlg::Area() {
  const int32_t l = (Facts().screenWidth - kAreaW) / 2, t = (Facts().screenHeight - kAreaH) / 2;
  return MARect{l, t, l + kAreaW, t + kAreaH};
}

COverviewDlg::COverviewDlg(const std::string& path)
    : CDialogADV((Facts().screenWidth - OverviewWidth()) >> 1, (Facts().screenHeight - OverviewHeight()) >> 1,
                 OverviewWidth(), OverviewHeight(), LoadDialogFile("gamedlog.viv", "bkdialog.fsh"), "Hal10b.ffn"),
      overviewPath(path) {
  SetTitle("Hole Overview");
  const bool small = DialogSizeIndex() == 0;
  const int opened = OpenArchiveChecked("gamedlog.viv", DialogFolder());
  CCameraArrowBtn* buttons[2] = {
      new CCameraArrowBtn(this, 'p', 0, "btnplay.fsh", x + (small ? 278 : 318), y + (small ? 353 : 398), 1.0f, 0),
      new CCameraArrowBtn(this, 'o', 1, "btnok.fsh", x + (small ? 398 : 458), y + (small ? 353 : 398), 1.0f, 0)};
  if (opened == 0) BigFileCloseArchive();
  // The screen under the buttons goes back with the dialog's: their pictures may reach beyond the panel.
  MARect under{x, y, x + width, y + height};
  for (CCameraArrowBtn* b : buttons) {
    b->clickHandler = OverviewButtonClick;
    b->SetMenuSound(1);
    AddHandler(b);
    if (TShellAnimADV* image = b->images[TGraphicButtonADV::kNormal]) {
      int32_t w = 0, h = 0;
      image->FrameSize(&w, &h);
      under = MARect{std::min(under.left, image->x), std::min(under.top, image->y), std::max(under.right, image->x + w),
                     std::max(under.bottom, image->y + h)};
    }
  }
  SaveUnder(under);
  // Ok has the focus as the pointer would give it: without the flag a click on it (made current here, so the
  // pointer's passing never hands it over) would be a release without focus, and nothing.
  SetCurrentHandler(buttons[1]);
  buttons[1]->SetFocus(1);
  if (const TGame* g = CurrentGame(); g && !g->courseName.empty()) {
    char location[300];
    std::snprintf(location, sizeof location, "%s|%s|%s", "DATA", "COURSES", g->courseName.c_str());
    themeSound = Svc().sound->StartCourseTheme(location);
  }
}

COverviewDlg::~COverviewDlg() {
  if (themeSound) Svc().sound->EndCourseTheme(themeSound);
}

void COverviewDlg::DrawAll(int flag) {
  // Until the overview has been shown, every draw is a full one: the overview plays on the screen, over it.
  const bool full = flag || !pictureShown;
  CDialogADV::DrawAll(flag);
  const MARect r{x, y, x + width, y + height};
  if (full) BlitImage(DisplayImage(), r, DrawnImage(), r);
  else AddDirtyRect(r);
  if (pictureShown) {
    ShowHoleFromAbove(*this);
    return;
  }
  // The first draw plays the overview and frames its area.
  PlayOverview(*this);
  if (WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr) {
    const MARect a = Area();
    const auto put = [&](int32_t px, int32_t py) {
      if (px >= 0 && py >= 0 && px < w->width && py < w->height) reinterpret_cast<uint16_t*>(w->pixels + py * w->rowbytes)[px] = 0;
    };
    for (int32_t px = a.left - 1; px <= a.right; ++px) put(px, a.top - 1), put(px, a.bottom);
    for (int32_t py = a.top - 1; py <= a.bottom; ++py) put(a.left - 1, py), put(a.right, py);
    AddDirtyRect(MARect{a.left - 1, a.top - 1, a.right + 1, a.bottom + 1});
  }
  pictureShown = true;
}

void COverviewDlg::OverviewButtonClick(TGenericControlADV* control) {
  auto* d = control ? control->Owner<COverviewDlg>() : nullptr;
  if (!d) return;
  if (control->id == 1) {
    d->EndModal(1);
    return;
  }
  MouseHide();
  UpdateScreen();
  PlayOverview(*d);
  MouseShow();
  UpdateScreen();
  // What the player pressed while it played is not for the dialog.
  FlushInput();
}

int ShowOverviewDialog() {
  const std::string path = FindOverviewFile();
  if (path.empty()) return 0;
  // The scene stands still and the game knows a dialog is up before the dialog (and its theme music) starts.
  DialogRunScope running;
  COverviewDlg dialog(path);
  return dialog.RunModalLoop();
}
