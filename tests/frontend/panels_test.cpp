// Pictures of the highlights screen, the 3D options dialog and the round's panels (calibration over the test picture,
// the camera dialogs over a flat view), and a replay that cannot start.
#include "framework/ui/fontmgr.h"
#include "screenfixture.h"

#include <utility>
#include <vector>

#include "frontend/paneldemo.h"
#include "frontend/textbutton.h"
#include "roundui/install.h"

class PanelsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    InstallRoundInterfaceServices();
    SetSavedShotFolder("C:\\");
    SetCursorPos(10, 590);  // no control under the pointer
  }
};

TEST_F(PanelsTest, GoldenHighlightsWithTheFirstShotDescribed) {
  ShowMainMenu();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  HighlightsScreen->DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "highlights", 2, "frontend");
  THighlightsADV::OnMainMenuClicked(nullptr);
}

// Tee off stills frame 1 and animates its highlight; Delete shows frame 2 and frame 3 when highlighted or pressed.
TEST_F(PanelsTest, TheHighlightsButtonsTakeTheirImagesAnimationValues) {
  ShowMainMenu();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  using B = TGraphicButtonADV;
  struct Case {
    const char* name;
    B* button;
    B::Image image;
    bool present;
    int mode, fps, fixed;
  } cases[] = {
      {"tee off normal", HighlightsScreen->teeOffButton, B::kNormal, true, 0, 0, 1},
      {"tee off highlight", HighlightsScreen->teeOffButton, B::kHighlight, true, 1, 15, 0},
      {"tee off pressed", HighlightsScreen->teeOffButton, B::kPressed, false, 0, 0, 0},
      {"tee off disabled", HighlightsScreen->teeOffButton, B::kDisabled, false, 0, 0, 0},
      {"delete normal", HighlightsScreen->deleteButton, B::kNormal, true, 1, 0, 2},
      {"delete highlight", HighlightsScreen->deleteButton, B::kHighlight, true, 1, 0, 3},
      {"delete pressed", HighlightsScreen->deleteButton, B::kPressed, true, 1, 0, 3},
      {"delete disabled", HighlightsScreen->deleteButton, B::kDisabled, false, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.button, nullptr);
    const TShellAnimADV* a = k.button->images[k.image];
    ASSERT_EQ(a != nullptr, k.present);
    if (!a) continue;
    EXPECT_EQ(a->mode, k.mode);
    EXPECT_EQ(a->framesPerSecond, k.fps);
    EXPECT_EQ(a->fixedFrame, k.fixed);
    EXPECT_EQ(a->x, k.button == HighlightsScreen->teeOffButton ? 629 : 219);
    EXPECT_EQ(a->y, k.button == HighlightsScreen->teeOffButton ? 235 : 310);
  }
  // Both highlights are drawn from the shape the normal image loaded.
  EXPECT_EQ(HighlightsScreen->teeOffButton->MovieOf(B::kHighlight), HighlightsScreen->teeOffButton->MovieOf(B::kNormal));
  EXPECT_EQ(HighlightsScreen->deleteButton->MovieOf(B::kPressed), HighlightsScreen->deleteButton->MovieOf(B::kNormal));
  THighlightsADV::OnMainMenuClicked(nullptr);
}

// The highlights' picture buttons take their control values: kind 3, shown and enabled, and the control word 0x100
// for Tee off (0 for Delete). The 0x100 lies outside the byte the flags are read from: a trigger of Tee off does
// not latch, it waits only for its click.
TEST_F(PanelsTest, TheHighlightsButtonsTakeTheirControlValues) {
  ShowMainMenu();
  ShowHighlightsScreen(nullptr);
  ASSERT_NE(HighlightsScreen, nullptr);
  const struct {
    const char* name;
    TGraphicButtonADV* button;
    uint32_t controlFlags;
  } cases[] = {{"tee off", HighlightsScreen->teeOffButton, 0x100}, {"delete", HighlightsScreen->deleteButton, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_NE(k.button, nullptr);
    EXPECT_EQ(k.button->kind, kKindButton);
    EXPECT_EQ(k.button->flags & (kHandlerShown | kHandlerEnabled), kHandlerShown | kHandlerEnabled);
    EXPECT_EQ(k.button->controlFlags, k.controlFlags);
  }
  TGraphicButtonADV* teeOff = HighlightsScreen->teeOffButton;
  teeOff->Trigger(0);
  EXPECT_NE(teeOff->controlFlags & CF_FIRE_PENDING, 0u);
  EXPECT_EQ(teeOff->controlFlags & CF_LATCHED, 0u);
  THighlightsADV::OnMainMenuClicked(nullptr);
}

TEST_F(PanelsTest, GoldenThreeDOptionsWithBothCards) {
  gRenderStart = RenderStart{};
  gRenderStart.glideCardFound = 1;
  gRenderStart.direct3DAvailable = 80;
  ShowMainMenu();
  C3dOptionsDialog d;
  d.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "options3d", 2, "frontend");
  gRenderStart = RenderStart{};
}

TEST_F(PanelsTest, GoldenCalibrationPanelOverTheTestPicture) {
  MouseSwingSensitivity = 60;
  ShowPanelDemo(DemoPanel::kCalibration);
  ASSERT_NE(CalibrationPanel, nullptr);
  ASSERT_TRUE(CalibrationPanel->Shown());
  CalibrationPanel->Step(4);  // the marker moved off its default
  CurrentScreen->DrawAll(0);
  // The eight steps end above the scale's "Slow" and "Fast", whatever the font's height.
  const CAnalogCalibrationDialog& panel = *CalibrationPanel;
  EXPECT_GT(panel.textBottom, panel.top + panel.layout.picture);
  EXPECT_LE(panel.textBottom, panel.bottom - 70 - panel.layout.lift) << "the steps run into the scale";
  d3dtest::ExpectGolden(Shrunk(), "calibration", 2, "frontend");
  // OK and Cancel stand on the scene as it was, not darkened as the panel is: with the panel closed (the scene put
  // back) most of their pixels are the same.
  WindowDesc* const w = DrawnImage()->window;
  std::vector<std::pair<MARect, std::vector<uint16_t>>> buttons;
  for (uint32_t i = 0; MA_EventHandler* e = CalibrationPanel->list.At(i); ++i) {
    auto* b = dynamic_cast<TTextButtonADV*>(e);
    if (!b || b->right <= b->left) continue;
    std::vector<uint16_t> shown;
    for (int32_t y = b->top; y < b->bottom; ++y)
      for (int32_t x = b->left; x < b->right; ++x) shown.push_back(reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x]);
    buttons.emplace_back(MARect{b->left, b->top, b->right, b->bottom}, shown);
  }
  CalibrationPanel->Cancel();
  EXPECT_EQ(MouseSwingSensitivity, 60);
  ASSERT_EQ(buttons.size(), 2u);
  for (const auto& [r, shown] : buttons) {
    size_t same = 0, i = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) same += reinterpret_cast<uint16_t*>(w->pixels + y * w->rowbytes)[x] == shown[i++];
    EXPECT_GT(same * 2, shown.size()) << "a button's area is darkened";
  }
}

// The calibration panel's texts and its two buttons are in the round's interface font (the first standard font of
// the screen size) wherever the eight steps, two blank lines apart, end above the scale in it; else in the dialogs'
// font. The demo's 14-pixel interface font is too tall for that spacing on every panel size.
TEST_F(PanelsTest, TheCalibrationPanelWritesInTheRoundsInterfaceFontWhereItsStepsFit) {
  ShowPanelDemo(DemoPanel::kCalibration);
  ASSERT_NE(CalibrationPanel, nullptr);
  const MemHandle round = StandardFonts[0], dialog = LoadFrontEndFont(DialogFontName());
  ASSERT_NE(round, 0u);
  ASSERT_NE(dialog, 0u);
  const struct {
    int size;
    int32_t width, height;
    MemHandle font;
  } cases[] = {{1, 800, 600, dialog}, {3, 1280, 1024, dialog}, {4, 1600, 1200, dialog}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.size);
    EXPECT_EQ(CalibrationFontFor(CalibrationLayoutFor(k.size, k.width, k.height), round, dialog), k.font);
  }
  // The panel up at 800 x 600 uses that choice for its texts and both its buttons.
  EXPECT_EQ(CalibrationPanel->Font(), CalibrationFontFor(CalibrationPanel->layout, round, dialog));
  int buttons = 0;
  for (uint32_t i = 0; MA_EventHandler* e = CalibrationPanel->list.At(i); ++i)
    if (auto* b = dynamic_cast<TTextButtonADV*>(e)) {
      EXPECT_EQ(b->font, CalibrationPanel->Font()) << b->Text();
      ++buttons;
    }
  EXPECT_EQ(buttons, 2);
  CalibrationPanel->Cancel();
}

TEST_F(PanelsTest, GoldenCameraDialogsOverAFlatView) {
  // No hole loaded: the preview is the flat sky, horizon and ground of an empty course.
  MainView.SetOffsets(0.0f, 0.0f);
  MainView.SetHeading(0);
  DrawPanelTestPicture();
  {
    CCameraPositionDlg camera;
    // The golfer's own place (a new golfer's: centred), four steps right to the limit, where "->" goes grey.
    EXPECT_EQ(camera.view.sideOffset, 0.0f);
    for (int i = 0; i < 4; ++i) CCameraPositionDlg::OnButton(camera.buttons[CCameraPositionDlg::kRight]);
    EXPECT_EQ(camera.view.sideOffset, 2.0f);
    EXPECT_EQ(camera.buttons[CCameraPositionDlg::kRight]->flags & kHandlerEnabled, 0u);
    camera.DrawAll(0);
    d3dtest::ExpectGolden(Shrunk(), "camera", 2, "frontend");
  }
  DrawPanelTestPicture();
  {
    CChangeViewDialog rotate(CChangeViewDialog::kRotateView);
    rotate.DrawAll(0);
    d3dtest::ExpectGolden(Shrunk(), "rotateview", 2, "frontend");
    rotate.EndModal(0);
  }
}

TEST_F(PanelsTest, AShotThatCannotBeReplayedBringsTheScreenBackWithANotice) {
  const std::string path = Installation() + "/SHOT0001.DAT";
  SavedShotRecord head;
  std::vector<uint8_t> body;
  ASSERT_EQ(LoadSavedShot("SHOT0001.DAT", head, body), 0);
  const auto write = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<uint8_t> original = EncodeSavedShot(head, body);
  std::vector<uint8_t> damagedBody = body;
  damagedBody[0] ^= 0xFF;  // sound as a file, its shot not
  struct Case {
    const char* what;
    std::vector<uint8_t> file;  // empty: removed after the screen listed it
  } cases[] = {{"body not a shot", EncodeSavedShot(head, damagedBody)}, {"file gone", {}}};
  ShowMainMenu();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PostMessageA(nullptr, WM_CHAR, 13, 0);
    ShowConfirmDialog("A notice of the test's own", nullptr, nullptr);  // so the one looked for is new
    write(original);
    ShowHighlightsScreen(nullptr);
    ASSERT_NE(HighlightsScreen, nullptr);
    HighlightsScreen->list->Select(0, false);
    if (k.file.empty()) std::filesystem::remove(path);
    else write(k.file);
    PostMessageA(nullptr, WM_CHAR, 13, 0);  // the notice's Ok
    THighlightsADV::ReplaySelectedShot(HighlightsScreen->teeOffButton);
    EXPECT_EQ(LastMessageText(), "This shot cannot be replayed.");
    ASSERT_NE(HighlightsScreen, nullptr);
    EXPECT_EQ(CurrentScreen, HighlightsScreen);
    EXPECT_EQ(HighlightsScreen->list->Size(), 2);
    THighlightsADV::OnMainMenuClicked(nullptr);
    Drain();
  }
  write(original);
}
