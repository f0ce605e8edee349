// The hole overview: the current hole in the overview's area (its file has no player here: the hole is shown from
// above), with Play (again) and Ok.
#pragma once

#include <memory>
#include <string>

#include "frontend/dialog.h"
#include "golf/overhead.h"

class COverviewDlg : public CDialogADV {
 public:
  explicit COverviewDlg(const std::string& path);
  ~COverviewDlg() override;  // the theme fades away
  void DrawAll(int flag) override;
  static void OverviewButtonClick(TGenericControlADV* control);
  // The overview's area, centred on the screen.
  static MARect Area();
  std::string overviewPath;
  bool pictureShown = false;
  int plays = 0;  // times the overview was asked to play
  uint32_t themeSound = 0;  // the course's theme music while the dialog is up (0: the course has none)
  std::unique_ptr<TOverhead> holeView;  // the hole from above, shown in the overview's area
};

// The overview file of the current hole ("holeNN.uv" in the course's folder): its full path, or "" when the hole
// has none or the path would not fit its 256 characters.
std::string FindOverviewFile();
// Runs the dialog; 0 without opening anything when the hole has no overview file.
int ShowOverviewDialog();
