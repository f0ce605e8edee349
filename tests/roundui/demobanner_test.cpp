// The self-running demo's banner, which the animation list paints at the end of each pass: centred on the screen's
// bottom line, in white over the clean picture, and only while the demo plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "scene/animlist.h"
#include "screen_fixture.h"
#include "mmsystem.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::RoundPictures;

struct DemoFlag : FrontEndProvider {
  bool demo = false;
  bool InDemoState() override { return demo; }
  void ErrorBox(int, const char*, int) override {}
};

// Stays due, so every pass runs.
struct Due : TGolfAnimation {
  int IsFrameDue(uint32_t) override { return 1; }
  int Update(int* finished, uint32_t) override { return *finished = 0, 0; }
};

class DemoBannerTest : public RoundPictures {
 protected:
  void SetUp() override {
    RoundPictures::SetUp();
    ASSERT_EQ(FontLoadStandardSet(Facts().fontFolder), 0);
    Facts().appActive = 1;
    Svc().frontEnd = &flag_;
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    WindowDesc* w = DrawnImage()->window;
    screen_ = Image16{reinterpret_cast<uint16_t*>(w->pixels), kW, kH, w->rowbytes / 2};
    clean_.assign(static_cast<size_t>(kW) * kH, 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) clean_[static_cast<size_t>(y) * kW + x] = Pixel(x, y);
    AnimSurfaces() = AnimationSurfaces{screen_, Image16{clean_.data(), kW, kH, kW}, nullptr};
    AddAnimation(2, &due_, 0, 0, 0);
  }
  void TearDown() override {
    RemoveAllAnimations();
    AnimationList() = TAnimationList{};
    AnimSurfaces() = AnimationSurfaces{};
    FontFreeStandardSet();
    RoundPictures::TearDown();
  }
  uint16_t Pixel(int32_t x, int32_t y) const { return screen_.pixels[static_cast<size_t>(y) * screen_.pitch + x]; }
  // The banner's white pixels on rows [top, kH) in columns [left, right).
  int White(int32_t top, int32_t left, int32_t right) const {
    int n = 0;
    for (int32_t y = top; y < kH; ++y)
      for (int32_t x = left; x < right; ++x) n += Pixel(x, y) == 0xFFFF;
    return n;
  }
  void Pass() {
    AnimationList().lastUpdateTime = 0;
    AnimationList().Update(timeGetTime());
  }
  DemoFlag flag_;
  Due due_;
  Image16 screen_{nullptr, 0, 0, 0};
  std::vector<uint16_t> clean_;
};

TEST_F(DemoBannerTest, TheBannerStandsCentredOnTheBottomLineOnlyWhileTheDemoPlays) {
  ASSERT_TRUE(setwindow(DrawnImage()->window));
  FontSelect(StandardFonts[0], DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
  releasewindow();
  const int32_t height = FontHeight();
  ASSERT_GT(height, 4);
  const int32_t top = kH - height;
  ASSERT_EQ(White(0, 0, kW), 0) << "the stand-in view has no white";
  Pass();
  EXPECT_EQ(White(0, 0, kW), 0) << "no banner outside the demo";

  flag_.demo = true;
  Pass();
  const int left = White(top, 0, kW / 2), right = White(top, kW / 2, kW);
  EXPECT_GT(left, 40);
  EXPECT_GT(right, 40);
  EXPECT_EQ(White(0, 0, kW) - left - right, 0) << "white only on the bottom line";
  // Centred: the text's ends lie as far from either edge.
  int32_t first = kW, last = -1;
  for (int32_t y = top; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      if (Pixel(x, y) == 0xFFFF) first = std::min(first, x), last = std::max(last, x);
  EXPECT_LE(std::abs(first - (kW - 1 - last)), 8) << first << " " << last;

  // The next pass paints it again over the clean picture: the same pixels, nothing piled up.
  const std::vector<uint16_t> once(screen_.pixels + static_cast<size_t>(top) * screen_.pitch,
                                   screen_.pixels + static_cast<size_t>(kH) * screen_.pitch);
  Pass();
  EXPECT_TRUE(std::equal(once.begin(), once.end(), screen_.pixels + static_cast<size_t>(top) * screen_.pitch));
}

// When the game's font changes between passes (another height and width, so another place), the copy drawn with the
// old font is wiped too: one banner stands on the screen, never two.
TEST_F(DemoBannerTest, ACopyDrawnWithAnotherFontIsWipedWhenTheFontChanges) {
  ASSERT_TRUE(setwindow(DrawnImage()->window));
  MemHandle tall = 0, small = 0;
  int32_t tallHeight = 0, smallHeight = 1 << 30;
  for (MemHandle f : StandardFonts) {
    if (!f) continue;
    FontSelect(f, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
    if (FontHeight() > tallHeight) tall = f, tallHeight = FontHeight();
    if (FontHeight() < smallHeight) small = f, smallHeight = FontHeight();
  }
  releasewindow();
  ASSERT_TRUE(tall && small && tallHeight > smallHeight) << "the standard set has fonts of two heights";
  flag_.demo = true;
  for (const auto& [first, second] : {std::pair{tall, small}, std::pair{small, tall}}) {
    ASSERT_TRUE(setwindow(DrawnImage()->window));
    FontSelect(first, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
    releasewindow();
    Pass();
    ASSERT_GT(White(0, 0, kW), 40);
    ASSERT_TRUE(setwindow(DrawnImage()->window));
    FontSelect(second, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
    const int32_t top = kH - FontHeight(), width = FontStringWidth("DEMO MODE - PRESS THE SPACE BAR NOW TO QUIT", 0);
    releasewindow();
    Pass();
    const int32_t left = std::max(0, kW / 2 - width / 2);
    const int all = White(0, 0, kW), banner = White(top, left, kW);
    EXPECT_GT(banner, 40);
    EXPECT_EQ(all - banner, 0) << "white left outside the banner's place after the font changed";
  }
}

}  // namespace
