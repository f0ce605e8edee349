// "/SHOWFPS": the frame rate a camera's run reached, written once into the picture at the camera's lower left
// corner. It is part of that picture only: whatever is drawn there next covers it, so it never stands over the
// after-shot list, the shot panel or a dialog.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scene/movingcam.h"
#include "screen_fixture.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::RoundPictures;

int White(const WindowDesc* w, const MARect& r) {
  int n = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kW); ++x)
      n += reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x] == 0xFFFF;
  return n;
}

class FrameRateNoteTest : public RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    ASSERT_EQ(FontLoadStandardSet(Facts().fontFolder), 0);
    Facts().appActive = 1;
  }
  void TearDown() override {
    HideFrameRate();
    FontFreeStandardSet();
    RoundPictures::TearDown();
  }
};

TEST_F(FrameRateNoteTest, TheFrameRateIsWrittenOnceAndTheNextRedrawCoversIt) {
  TMountedMovingCamera& cam = PipMovingCamera();
  int32_t kept[4];
  std::memcpy(kept, cam.rect, sizeof kept);
  const int32_t inset[4] = {400, 300, 600, 440};
  std::memcpy(cam.rect, inset, sizeof inset);
  AddDirtyRect(MARect{0, 0, kW, kH});
  UpdateScreen();
  const WindowDesc* back = DrawnImage()->window;
  ASSERT_EQ(White(back, MARect{0, 0, kW, kH}), 0) << "the stand-in view has no white";

  cam.ShowFrameRate();
  ASSERT_NE(ShownFrameRate(), nullptr);
  EXPECT_EQ(std::string(ShownFrameRate()).rfind("fps: ", 0), 0u) << ShownFrameRate();
  const MARect area = ShownFrameRateArea();
  EXPECT_GE(area.left, inset[0]);
  EXPECT_LE(area.bottom, inset[3]);
  EXPECT_GT(area.top, inset[3] - 40) << "at the camera's lower left";
  EXPECT_GT(White(back, area), 20) << "written into the picture";
  EXPECT_EQ(CurrentScreenOverlay(), nullptr) << "not laid over every later update";
  UpdateScreen();
  EXPECT_GT(White(display_, area), 20) << "the marked corner reaches the screen";

  // The golfer's view (or a list's row, a dialog) is drawn there next: the text is gone from the screen.
  PaintView();
  AddDirtyRect(area);
  UpdateScreen();
  EXPECT_EQ(White(back, area), 0);
  EXPECT_EQ(White(display_, area), 0) << "the text stands over what was drawn after it";
  std::memcpy(cam.rect, kept, sizeof kept);
}

}  // namespace
