// The wind indicator over the full and the reduced panel, the panels when a golfer picture or a font is missing,
// their labels and the live tips button.
// The shot set-up as drawn over a stand-in view of a 640 x 480 screen in the demo installation's art, compared with
// golden pictures; the settings bar and the menu bar's pop-up lists as components of that screen.
#include <gtest/gtest.h>

#include "mmsystem.h"

#include "support/setup_pictures.h"

namespace {

using roundtest::kH;
using roundtest::kW;
using roundtest::OverlayScene;
using roundtest::SetUpPictures;

// A file of the installation put out of the program's reach while it lives (names are matched in any case, as the
// drive does).
class HiddenFile {
 public:
  HiddenFile(const std::string& folder, const std::string& name) {
    for (const auto& e : std::filesystem::directory_iterator(roundtest::Installation() + "/" + folder))
      if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) path_ = e.path();
    EXPECT_FALSE(path_.empty()) << folder << "/" << name;
    if (!path_.empty()) std::filesystem::rename(path_, path_.string() + ".away");
  }
  ~HiddenFile() { Restore(); }
  void Restore() {
    if (!path_.empty() && std::filesystem::exists(path_.string() + ".away"))
      std::filesystem::rename(path_.string() + ".away", path_);
  }
  void Hide() {
    if (!path_.empty() && std::filesystem::exists(path_)) std::filesystem::rename(path_, path_.string() + ".away");
  }

 private:
  std::filesystem::path path_;
};

// White pixels (the speed line's colour) in a rectangle of the drawn screen.
int WhitePixels(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  int white = 0;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, kH); ++y)
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, kW); ++x)
      white += reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x] == 0xFFFF;
  return white;
}

// Without the arrows' file the wind indicator still tells the speed; nothing is reported.
TEST_F(SetUpPictures, NoWindArrowsDrawTheSpeedAlone) {
  HiddenFile arrows("DATA/UI640", "wind.fsh");
  StartRound(kModeStroke, 1);
  ASSERT_NE(WindIndicator, nullptr);
  for (const uint8_t* a : WindIndicator->arrows) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(WindIndicator->speedLine, WindSpeedLine(g_->windSpeed));
  EXPECT_GT(WhitePixels(WindIndicator->dirty), 20) << "the speed line";
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
}

// The indicator is shown again at every re-show, even when it could not be built (nothing happens then), and its
// erase in any sector, the first too, puts the view back and marks the area for the screen, so no arrow stays.
TEST_F(SetUpPictures, TheWindIndicatorShowsWhenItCanAndErasesInEverySector) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* built = WindIndicator;
  ASSERT_NE(built, nullptr);
  WindIndicator = nullptr;
  SetWindIndicatorVisible(0);
  SetWindIndicatorVisible(1);
  WindIndicator = built;
  const MARect r = built->dirty;
  const auto differing = [&r] {
    const WindowDesc* drawn = DrawnImage()->window;
    const WindowDesc* back = RoleImage(kRoleErase)->window;
    int n = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        n += reinterpret_cast<const uint16_t*>(drawn->pixels + y * drawn->rowbytes)[x] !=
             reinterpret_cast<const uint16_t*>(back->pixels + y * back->rowbytes)[x];
    return n;
  };
  for (int sector : {0, 5}) {
    built->sector = sector;
    built->Draw(0);
    EXPECT_GT(differing(), 0) << sector;
    ClearDirtyRects();
    built->Erase(0);
    EXPECT_EQ(differing(), 0) << sector;
    EXPECT_GT(DisplayMgr().dirtyCount, 0) << sector;
  }
}

// The drawn screen's pixels over a rectangle.
std::vector<uint16_t> ScreenPixels(const MARect& r) {
  const WindowDesc* w = DrawnImage()->window;
  std::vector<uint16_t> out;
  for (int32_t y = r.top; y < r.bottom; ++y)
    for (int32_t x = r.left; x < r.right; ++x) out.push_back(reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]);
  return out;
}

// Over the full panel (a person to play) the indicator takes its last arrow and speed away before it draws: drawn
// with another sector and speed it shows exactly what it shows drawn on the clean view, nothing of the last picture.
TEST_F(SetUpPictures, OverTheFullPanelTheWindIndicatorErasesItsLastPictureFirst) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  ASSERT_TRUE(InRound().shotUI && InRound().shotUI->userWord);
  wind->sector = 3;
  g_->windSpeed = 7;
  wind->Draw(0);
  const std::vector<uint16_t> first = ScreenPixels(wind->dirty);
  wind->sector = 12;
  g_->windSpeed = 23;
  wind->Draw(0);
  const std::vector<uint16_t> over = ScreenPixels(wind->dirty);
  wind->Erase(0);
  wind->Draw(0);
  EXPECT_EQ(over, ScreenPixels(wind->dirty));
  EXPECT_NE(over, first);
}

// Over the full panel the periodic update draws the arrow of the new sector and the new speed at once, as a fresh
// drawing shows them, without waiting for the whole screen's next drawing.
TEST_F(SetUpPictures, AtItsRedrawTimeTheWindIndicatorDrawsItsNewPictureAtOnce) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  ASSERT_TRUE(InRound().shotUI && InRound().shotUI->userWord);
  wind->Draw(0);
  const std::vector<uint16_t> before = ScreenPixels(wind->dirty);
  // The view now looks the other way: the arrow turns half a turn.
  g_->windHeading = static_cast<uint16_t>(g_->windHeading + 0x8000);
  wind->nextRedraw = timeGetTime();
  wind->OnIdle();
  const std::vector<uint16_t> updated = ScreenPixels(wind->dirty);
  EXPECT_NE(updated, before);
  wind->Erase(0);
  wind->Draw(0);
  EXPECT_EQ(ScreenPixels(wind->dirty), updated);
}

// Over the reduced panel the periodic update draws the whole shot group: the panel's picture comes back around the
// indicator, not only the indicator's own area.
TEST_F(SetUpPictures, AtItsRedrawTimeOverTheReducedPanelTheWindIndicatorDrawsTheWholeGroup) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  TShotUIManager* shot = InRound().shotUI;
  ASSERT_TRUE(wind && shot);
  shot->SetUserWord(0);
  shot->LayoutControls();
  ASSERT_TRUE(shot->flags & kHandlerShown);
  ASSERT_TRUE(wind->flags & kHandlerShown);
  // The group's area below the indicator, the view put back there.
  const MARect below{shot->left, std::max(shot->top, wind->dirty.bottom), shot->right, shot->bottom};
  ASSERT_LT(below.top, below.bottom);
  BlitImage(DrawnImage(), below, RoleImage(kRoleErase), below);
  const std::vector<uint16_t> wiped = ScreenPixels(below);
  wind->nextRedraw = timeGetTime();
  wind->OnIdle();
  EXPECT_NE(ScreenPixels(below), wiped) << "the panel drawn again";
}

// A new showing of the interface (a later build) shows the indicator, and redrawing the shot controls redraws it even
// while their panel is away (a computer golfer plays): the arrow and speed are on the screen.
TEST_F(SetUpPictures, TheInterfacesReShowingShowsTheWindAndTheShotControlsRedrawDrawsIt) {
  StartRound(kModeStroke, 1);
  WindIndicatorEventHandler* wind = WindIndicator;
  ASSERT_NE(wind, nullptr);
  EndTurnWithoutShot();
  Present();
  ASSERT_FALSE(wind->flags & kHandlerShown) << "hidden with the shot controls";
  BuildGameUI();
  EXPECT_TRUE(wind->flags & kHandlerShown);
  ASSERT_FALSE(InRound().shotUI->flags & kHandlerShown);
  // The view without the indicator, then the shot controls redrawn over it.
  BlitImage(DrawnImage(), wind->dirty, RoleImage(kRoleErase), wind->dirty);
  ASSERT_EQ(WhitePixels(wind->dirty), 0);
  RedrawShotControls();
  EXPECT_GT(WhitePixels(wind->dirty), 20) << "the speed line";
}

// A golfer picture that does not load ends the loading of the pictures there, quietly: the golfers after it have
// none although theirs are on the disk, and the panel draws without them.
TEST_F(SetUpPictures, AMissingGolferPictureStopsThePicturesQuietly) {
  HiddenFile senior("DATA/PICS", "senior.fsh");
  StartRound(kModeStroke, 3, [this] { g_->players->GetPlayer(1)->model = 19; });  // a senior's picture
  ASSERT_NE(HolePanel, nullptr);
  EXPECT_TRUE(HolePanel->HasGolferPicture(0));
  EXPECT_FALSE(HolePanel->HasGolferPicture(1));
  EXPECT_FALSE(HolePanel->HasGolferPicture(2));
  EXPECT_TRUE(winapi::testing::TakeMessageBoxes().empty());
  EXPECT_EQ(HolePanel->names[2], "Kim");
}

// A panel font that does not load is told as error 7, once, and the round goes on: the panel keeps its pieces and
// its texts, and the shot controls take the swing.
TEST_F(SetUpPictures, APanelFontThatDoesNotLoadIsToldAndTheRoundGoesOn) {
  HiddenFile font("DATA/FONTS", "Hal8b.ffn");
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  EXPECT_EQ(HolePanel->fontError, 1);
  EXPECT_TRUE(HolePanel->HasGolferPicture(0));
  EXPECT_EQ(HolePanel->shotLabel, "Shot 1");
  EXPECT_TRUE(AwaitingSwing());
  Present();
  // The standard fonts and the help texts share that font and tell of it too; a panel alone tells it once. The
  // help texts' shared font is loaded as the front end leaves it (before the file went), whatever ran before.
  font.Restore();
  { const THelpTextMixin warm(0); }
  font.Hide();
  winapi::testing::TakeMessageBoxes();
  {
    CHoleNumParGfx panel;
    EXPECT_EQ(panel.fontError, 1);
    EXPECT_EQ(panel.names[0], "Ada");
  }
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, ErrorText(7));
}

// The panel's hole label, shot label and par are its three text-button children, which carry the texts it draws;
// the driving range has no par button.
TEST_F(SetUpPictures, TheHolePanelsLabelsAreItsTextButtons) {
  StartRound(kModeStroke, 1);
  ASSERT_NE(HolePanel, nullptr);
  Present();
  ASSERT_NE(HolePanel->holeButton, nullptr);
  ASSERT_NE(HolePanel->shotButton, nullptr);
  ASSERT_NE(HolePanel->parButton, nullptr);
  EXPECT_EQ(HolePanel->holeButton->Text(), HolePanel->holeLabel);
  EXPECT_EQ(HolePanel->shotButton->Text(), "Shot 1");
  EXPECT_EQ(HolePanel->parButton->Text().rfind("Par ", 0), 0u) << HolePanel->parButton->Text();
  // Each label stands inside the panel's rectangle.
  for (const TTextButtonADV* b : {HolePanel->holeButton, HolePanel->shotButton, HolePanel->parButton}) {
    EXPECT_GE(b->anchorX, HolePanel->left);
    EXPECT_LT(b->anchorX, HolePanel->right);
  }
  CHoleNumParGfx range;
  EXPECT_NE(range.holeButton, nullptr);
  g_->mode = kModeDrivingRange;
  CHoleNumParGfx rangePanel;
  EXPECT_NE(rangePanel.holeButton, nullptr);
  EXPECT_NE(rangePanel.shotButton, nullptr);
  EXPECT_EQ(rangePanel.parButton, nullptr);
  g_->mode = kModeStroke;
}

// The tips button comes alive when a draw is offered: its animation steps through its frames on the clock while it
// lives, and stops when the offer goes.
TEST_F(SetUpPictures, TheLiveTipsButtonAnimates) {
  StartRound(kModeStroke, 1);
  TZarvotipBtn* button = Tips().button;
  ASSERT_NE(button, nullptr);
  const auto framesSeen = [button](int passes) {
    std::vector<int> frames{button->animation.Frame()};
    for (int i = 0; i < passes; ++i) {
      Sleep(60);
      button->OnIdle();
      if (frames.back() != button->animation.Frame()) frames.push_back(button->animation.Frame());
    }
    return frames;
  };
  EXPECT_EQ(Tips().inactive, 1);
  EXPECT_EQ(framesSeen(10).size(), 1u) << "still while nothing is offered";
  Tips().randomPick = 2;
  Tips().OnDrawChosen();
  ASSERT_EQ(Tips().inactive, 0);
  // A frame every 120 ms, 1 to 7 and round again.
  EXPECT_EQ(framesSeen(20), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4}));
  Tips().ClearTipOffer();
  Tips().UpdateTipButton();
  EXPECT_EQ(Tips().inactive, 1);
  EXPECT_EQ(framesSeen(10).size(), 1u) << "stopped with the offer";
}

}  // namespace
