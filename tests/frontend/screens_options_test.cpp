// The 3D options, the calibration, the camera position and the change-view dialogs.
// The front end as the program runs it: the installed providers, the demo installation's art and fonts, an
// 800 x 600 display, and mouse and keys sent through the program's window procedure.
#include <unistd.h>

#include <array>
#include <cmath>

#include "framework/core/commqueue.h"
#include "framework/core/registry.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/displaymgr.h"
#include "platformlib/gfx/windowdesc.h"
#include "frontend/confirmdlg.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "net/sessmgr.h"
#include "platformlib/shapes/shapes.h"
#include "scene/random.h"
#include "screenfixture.h"

#include "course/preferences.h"
#include "winapi_registry.h"

TEST_F(ScreensTest, ThreeDOptionsFollowTheHardwareAndFactorySettingsWaitForOk) {
  struct Case {
    uint8_t glide, d3d;
    bool shown, enabled;
    int shows;
  } cases[] = {{1, 0, true, false, 0}, {0, 80, true, false, 1}, {0, 0, false, false, -1}, {1, 80, true, true, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.glide) * 2 + (k.d3d != 0));
    gRenderStart.glideCardFound = k.glide;
    gRenderStart.direct3DAvailable = k.d3d;
    C3dOptionsDialog d;
    CDialogSelectTxtBtn* driver = d.selectors[C3dOptionsDialog::kDriver];
    EXPECT_EQ((driver->flags & kHandlerShown) != 0, k.shown);
    EXPECT_EQ((driver->flags & kHandlerEnabled) != 0, k.enabled);
    if (k.shows >= 0) {
      EXPECT_EQ(driver->GetIndex(), k.shows);
    }
  }
  // Factory Settings then Cancel: the running settings are the automatic ones, the preferences as they were.
  gRenderStart = RenderStart{};
  Svc().preferences->Set(kPrefFogDensity, 3);
  Svc().preferences->Set(kPrefDriverEnumeration, 1);
  C3dOptionsDialog d;
  EXPECT_EQ(d.selectors[C3dOptionsDialog::kFog]->GetIndex(), 3);
  C3dOptionsDialog::On3dOptionsClick(d.buttons[C3dOptionsDialog::kFactory]);
  EXPECT_EQ(GraphicsPref(kPrefFogDensity), 0);
  EXPECT_EQ(d.selectors[C3dOptionsDialog::kFog]->GetIndex(), 0);
  C3dOptionsDialog::On3dOptionsClick(d.buttons[C3dOptionsDialog::kCancel]);
  int32_t stored = -1;
  ASSERT_EQ(Svc().preferences->Get(kPrefFogDensity, &stored), 0);
  EXPECT_EQ(stored, 3);
}

TEST_F(ScreensTest, CalibrationStepsByFourWithinItsEndsAndEscapeRestores) {
  struct Prefs : PreferencesProvider {
    int Get(int id, int32_t* v) override {
      if (id != kPrefSwingSensitivity || !has) return 2;
      *v = value;
      return 0;
    }
    int Set(int id, int32_t v) override {
      if (id == kPrefSwingSensitivity) has = true, value = v;
      return 0;
    }
    bool has = false;
    int32_t value = 0;
  } prefs;
  Svc().preferences = &prefs;
  MouseSwingSensitivity = 60;
  ShowCalibrationPanel();
  CAnalogCalibrationDialog* panel = CalibrationPanel;
  ASSERT_NE(panel, nullptr);
  for (int i = 0; i < 20; ++i) panel->Step(4);
  EXPECT_EQ(MouseSwingSensitivity, 110);
  panel->Step(-4);
  EXPECT_EQ(MouseSwingSensitivity, 106);
  for (int i = 0; i < 40; ++i) panel->Step(-4);
  EXPECT_EQ(MouseSwingSensitivity, 10);
  panel->OnChar(kKeyEscape);  // nothing stored: the default
  EXPECT_FALSE(panel->Shown());
  EXPECT_EQ(MouseSwingSensitivity, 60);
  ShowCalibrationPanel();
  panel->Step(4);
  panel->OnChar(kKeyEnter);
  EXPECT_EQ(prefs.value, 64);
  // The pictures: every 500 ms on frames 1 and 2, every 100 ms from 3 to 15, then 1 again.
  ShowCalibrationPanel();
  EXPECT_EQ(panel->Frame(), 1);
  const auto after = [&](uint32_t ms) {
    winapi::testing::AdvanceClock(ms);
    panel->OnIdle();
    return panel->Frame();
  };
  EXPECT_EQ(after(499), 1);
  EXPECT_EQ(after(2), 2);
  EXPECT_EQ(after(501), 3);
  EXPECT_EQ(after(101), 4);
  for (int f = 5; f <= 15; ++f) EXPECT_EQ(after(101), f);
  EXPECT_EQ(after(101), 1);
  panel->Cancel();
  delete panel;
  // The panel keeps its distances from the screen's bottom-right corner at each size.
  const int32_t sizes[5][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
  const int32_t fromRight[5] = {470 - 285, 520 - 290, 570 - 340, 810 - 430, 830 - 450};
  const int32_t fromBottom[5] = {420 - 410, 410 - 395, 410 - 390, 630 - 540, 630 - 540};
  for (int s = 0; s < 5; ++s) {
    const CalibrationLayout l = CalibrationLayoutFor(s, sizes[s][0], sizes[s][1]);
    EXPECT_EQ(sizes[s][0] - l.right, fromRight[s]) << s;
    EXPECT_EQ(sizes[s][1] - l.bottom, fromBottom[s]) << s;
  }
}

TEST_F(ScreensTest, CameraPositionLimitsResetAndOk) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  MainView.SetOffsets(0.0f, 0.0f);
  CCameraPositionDlg d;
  using B = CCameraPositionDlg;
  for (int i = 0; i < 4; ++i) B::OnButton(d.buttons[B::kRight]);
  EXPECT_FLOAT_EQ(d.view.sideOffset, 2.0f);
  EXPECT_FALSE(d.buttons[B::kRight]->flags & kHandlerEnabled);
  B::OnButton(d.buttons[B::kForward]);
  EXPECT_TRUE(d.buttons[B::kForward]->flags & kHandlerEnabled);  // 1.0 is still below 1.5
  B::OnButton(d.buttons[B::kForward]);
  EXPECT_FLOAT_EQ(d.view.backOffset, 2.0f);  // not clamped
  EXPECT_FALSE(d.buttons[B::kForward]->flags & kHandlerEnabled);
  B::OnButton(d.buttons[B::kReset]);
  EXPECT_FLOAT_EQ(d.view.sideOffset, 0.0f);
  EXPECT_FLOAT_EQ(d.view.backOffset, 0.0f);
  EXPECT_TRUE(d.buttons[B::kRight]->flags & kHandlerEnabled);
  for (int i = 0; i < 7; ++i) B::OnButton(d.buttons[B::kBack]);
  EXPECT_FLOAT_EQ(d.view.backOffset, -7.0f);
  EXPECT_FALSE(d.buttons[B::kBack]->flags & kHandlerEnabled);
  EXPECT_FLOAT_EQ(MainView.backOffset, 0.0f);  // the round's camera waits for Ok
  B::OnButton(d.buttons[B::kOk]);
  EXPECT_FLOAT_EQ(MainView.backOffset, -7.0f);
  EXPECT_FLOAT_EQ(CurrentGame()->GetCameraValueB(), -7.0f);
  EXPECT_TRUE(d.Done());
}

// The dialogs' previews are the working view drawn by its own drawing straight into the preview rectangle of the
// drawn page: the view's viewport is that rectangle, the picture lies inside it and its outline, and nothing of the
// panel around it changes.
TEST_F(ScreensTest, TheCameraDialogsPreviewIsTheViewDrawnIntoItsRectangle) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  MainView.SetOffsets(0.0f, 0.0f);
  CCameraPositionDlg d;
  WindowDesc* w = DrawnImage() ? DrawnImage()->window : nullptr;
  ASSERT_TRUE(w && w->depth == 16 && w->pixels);
  const auto at = [w](int32_t x, int32_t y) -> uint16_t& {
    return reinterpret_cast<uint16_t*>(w->pixels + static_cast<ptrdiff_t>(y) * w->rowbytes)[x];
  };
  const MARect p = d.preview;
  ASSERT_GT(p.left, 2);
  ASSERT_GT(p.top, 2);
  for (int32_t y = 0; y < w->height; ++y)
    for (int32_t x = 0; x < w->width; ++x) at(x, y) = 0x1234;
  d.DrawPreview();
  EXPECT_EQ(d.view.viewLeft, p.left);
  EXPECT_EQ(d.view.viewTop, p.top);
  EXPECT_EQ(d.view.viewWidth, p.right - p.left);
  EXPECT_EQ(d.view.viewHeight, p.bottom - p.top);
  size_t drawnInside = 0, changedOutside = 0;
  for (int32_t y = 0; y < w->height; ++y)
    for (int32_t x = 0; x < w->width; ++x) {
      const bool inside = x >= p.left - 1 && x < p.right + 1 && y >= p.top - 1 && y < p.bottom + 1;
      if (at(x, y) == 0x1234) continue;
      if (inside) ++drawnInside;
      else ++changedOutside;
    }
  EXPECT_GT(drawnInside, static_cast<size_t>((p.right - p.left) * (p.bottom - p.top)) / 2);
  EXPECT_EQ(changedOutside, 0u);
}

// Ok gives the round the dialog's camera place but not the preview's rectangle: what the interface places from the
// round's view before its next frame (the golfer's sprite) stands in the round, not at the preview's size.
TEST_F(ScreensTest, TheCameraPositionsOkKeepsTheRoundsOwnViewport) {
  CurrentGame()->SetCameraValueA(0.0f);
  CurrentGame()->SetCameraValueB(0.0f);
  const int32_t whole[4] = {0, 0, Facts().screenWidth, Facts().screenHeight};
  MainView.SetViewport(whole, nullptr, 0, 1);
  MainView.SetOffsets(0.0f, 0.0f);
  const TGolfView round = MainView;
  CCameraPositionDlg d;
  d.DrawPreview();
  ASSERT_LT(d.view.viewWidth, round.viewWidth);
  d.view.SetOffsets(1.5f, 0.0f);
  ASSERT_NE(d.buttons[CCameraPositionDlg::kOk], nullptr);
  CCameraPositionDlg::OnButton(d.buttons[CCameraPositionDlg::kOk]);
  EXPECT_EQ(MainView.viewLeft, round.viewLeft);
  EXPECT_EQ(MainView.viewTop, round.viewTop);
  EXPECT_EQ(MainView.viewWidth, round.viewWidth);
  EXPECT_EQ(MainView.viewHeight, round.viewHeight);
  EXPECT_FLOAT_EQ(MainView.sideOffset, 1.5f);
  EXPECT_FLOAT_EQ(CurrentGame()->GetCameraValueA(), 1.5f);
  MainView = round;
}

TEST_F(ScreensTest, ChangeViewTurnsAndZoomsWithinItsBounds) {
  MainView.SetHeading(1000);
  {
    CChangeViewDialog rotate(CChangeViewDialog::kRotateView);
    for (int i = 0; i < 120; ++i) rotate.Rotate(CChangeViewDialog::kRotationStep);
    EXPECT_EQ(rotate.chosenHeading, (1000 + 65520) % 65536);
    rotate.Reset();
    EXPECT_EQ(rotate.chosenHeading, 1000);
  }
  CurrentGame()->viewPlacement.viewPoint = Vector3{0.0f, 0.0f, 0.0f};
  CurrentGame()->viewPlacement.target = Vector3{0.0f, 8.0f, 0.0f};
  MainView.focusPoint = Vector3{0.0f, -2.0f, 0.0f};
  CChangeViewDialog analyzer(CChangeViewDialog::kPuttingAnalyzer);
  for (int i = 0; i < 200; ++i) analyzer.Zoom(0.25f);
  EXPECT_LT(analyzer.OrbitDistance(), 1.0f);
  EXPECT_GE(analyzer.OrbitDistance(), 0.75f);
  for (int i = 0; i < 400; ++i) analyzer.Zoom(-0.25f);
  EXPECT_GT(analyzer.OrbitDistance(), 30.0f);
  EXPECT_LE(analyzer.OrbitDistance(), 30.25f);
  analyzer.Rotate(CChangeViewDialog::kRotationStep);
  analyzer.EndModal(0);
  EXPECT_EQ(MainView.heading, 1000);  // the analyzer leaves the round's view alone
  EXPECT_FLOAT_EQ(MainView.focusPoint.y, -2.0f);
}
