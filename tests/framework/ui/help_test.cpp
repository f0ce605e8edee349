// Help boxes: shown after the rest delay over a focused element, placed inside the screen, removed by a
// press or a lost focus with the background put back, and the shared help font by screen size.
#include <map>
#include <string>
#include <vector>

#include "framework/core/errors.h"
#include "framework/ui/handlergroup.h"
#include "uifixture.h"

namespace {

// Each test makes a THelpTextMixin, passes it to the static ShowHelpText as one paint pass with an
// element rectangle and a focus flag, and reads the result back through BoxOwner, BoxRect and
// BoxText. The box and the shared font are static state, so TearDown must hide and free them while
// the display still exists. The loader set in SetUp writes requested font names to the static list
// here, which outlives a test and is therefore cleared for each one. The back buffer starts as
// uniform 0x0101, so a differing pixel shows where a box was drawn or left behind.
std::vector<std::string>& Asked() {
  static std::vector<std::string> asked;
  return asked;
}

// Hands out the same two-glyph font for every name except missing.ffn, which fails with 0 as an
// absent file would. Each call makes a new handle, so an extra load shows up in the log.
MemHandle LoadHelp(const char*, const char* name, uint32_t) {
  Asked().push_back(name);
  if (std::string(name) == "missing.ffn") return 0;
  static const std::vector<uint8_t> bytes = SolidFont({{'H', 5, 6}, {'i', 5, 6}});
  return HandleWith(bytes);
}

int frames = 0;
MARect framed{};
// Only records the call and draws nothing. The count and rectangle are file statics, so a test has
// to reset the count before it relies on it.
void RecordFrame(const MARect& rect, int32_t width, WindowDesc*) {
  ++frames;
  framed = rect;
  EXPECT_EQ(width, 3);
}

}  // namespace

class HelpTest : public UiTest {
 protected:
  // The base SetUp has to come first: it opens the display manager that Back() reads and resets
  // the input state that the pointer position is written into.
  void SetUp() override {
    UiTest::SetUp();
    ClearDirtyRects();
    Asked().clear();
    frontEnd_.loader = LoadHelp;
    // A non-zero fill is needed because the default box background is 0 and would not show on a
    // black buffer.
    Fill(Back(), 0x0101);
    // The pointer at (50, 60) lies inside element_, and the expected box positions below are
    // worked out from these numbers.
    Input().pointerX = 50;
    Input().pointerY = 60;
  }
  // The box goes before the font it was drawn with, and both go before the base class closes the
  // display manager.
  void TearDown() override {
    THelpTextMixin::HideHelpText();
    THelpTextMixin::FreeSharedFont();
    UiTest::TearDown();
  }
  // Left, top, right, bottom: 30 wide and 20 high.
  const MARect element_{40, 50, 70, 70};
};

TEST_F(HelpTest, DefaultsAndTheSharedFontBySize) {
  THelpTextMixin a(0);
  EXPECT_EQ(a.x, kWidth - 8);
  EXPECT_EQ(a.y, kHeight - 1);
  EXPECT_EQ(a.alignment, 4);
  EXPECT_EQ(a.textColour, 0xFFFFu);
  EXPECT_EQ(a.backgroundColour, 0u);
  EXPECT_NE(a.font, 0);
  THelpTextMixin b(0);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Hal8b.ffn"}));  // loaded once for all
  EXPECT_EQ(b.font, a.font);
  // The changed size setting is noticed by the next constructor, so c adds exactly one load to the
  // log.
  Facts().sizeSetting = 3;
  THelpTextMixin c(0);
  EXPECT_EQ(Asked(), (std::vector<std::string>{"Hal8b.ffn", "Hal12b.ffn"}));
}

// A mixin built with the own-font style but never given a font of its own still holds the shared
// handle. Its destructor must leave that handle alone, because keeper goes on to draw with it.
TEST_F(HelpTest, OwnFontStyleNeverFreesTheSharedFont) {
  THelpTextMixin keeper(0);
  {
    THelpTextMixin owner(kHelpOwnFont);
    EXPECT_EQ(owner.font, keeper.font);
  }
  // A size above zero shows the handle is still allocated after owner has gone.
  EXPECT_GT(MemHandleSize(keeper.font), 0u);
  keeper.text = "Hi";
  THelpTextMixin::ShowHelpText(&keeper, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &keeper);
}

TEST_F(HelpTest, WithNoDelayTheBoxComesOnTheFirstPass) {
  THelpTextMixin help(0);
  help.text = "Hi";
  // With x and y at -1 the box places itself: its left edge is the pointer's x of 50, not the
  // element's left of 40, and its top is 50 - 11 - 5 = 34.
  help.x = -1;
  help.y = -1;
  help.alignment = 2;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  ASSERT_EQ(THelpTextMixin::BoxOwner(), &help);
  const MARect box = THelpTextMixin::BoxRect();
  // 2 characters of 6 + shadow 1 + 4 wide; line 8 + shadow 1 + 2 high; above the element's top.
  EXPECT_EQ(box.right - box.left, 17);
  EXPECT_EQ(box.bottom - box.top, 11);
  EXPECT_EQ(box.left, 50);
  EXPECT_EQ(box.top, 50 - 11 - 5);
  EXPECT_GT(CountNot(Back(), 0x0101), 0);
  // Showing the box also puts it on the dirty list, so that the next screen update copies it to
  // the display.
  EXPECT_GT(zonecount(), 0);
  // A second pass keeps the one box.
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &help);
}

TEST_F(HelpTest, BoxWaitsForThePointerToRest) {
  THelpTextMixin help(0);
  help.text = "Hi";
  // The delay is in seconds and is measured from the last input: nothing at 1499 ms, the box at
  // 1500 ms.
  help.delay = 1.5f;
  Input().LastInputTime = CurrentTick;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), nullptr);
  winapi::testing::AdvanceClock(1499);
  // ShowHelpText sees the new time only once the cached tick has been refreshed from the clock.
  InputUpdateClock();
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), nullptr);
  winapi::testing::AdvanceClock(1);
  InputUpdateClock();
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &help);
}

TEST_F(HelpTest, BoxNearTheRightEdgeIsShiftedToEndThere) {
  THelpTextMixin help(0);
  help.text = "Hi";
  help.alignment = 2;
  // With x at 155 a box 17 wide does not fit before the edge at 160, so it is moved as a whole to
  // run from 143 to 160 and keeps its width.
  help.x = kWidth - 5;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxRect().right, kWidth);
  EXPECT_EQ(THelpTextMixin::BoxRect().left, kWidth - 17);
}

TEST_F(HelpTest, BoxThatWouldLeaveTheTopGoesBelowThePointer) {
  THelpTextMixin help(0);
  help.text = "Hi";
  // An 11-high box does not fit above y = 4, so that position is dropped and the top is worked out
  // from the pointer instead: 60 + 11 - 25 = 46.
  help.y = 4;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxRect().top, 60 + 11 - 25);
}

TEST_F(HelpTest, PressOrLostFocusRemovesTheBoxAndRestoresTheBackground) {
  // Round 0 holds a button, round 1 passes a focus flag of 0, and round 2 leaves the removal to
  // the destructor. The mixin is on the heap so that its end comes before the checks.
  for (int how = 0; how < 3; ++how) {
    Fill(Back(), 0x0101);
    auto* help = new THelpTextMixin(0);
    help->text = "Hi";
    THelpTextMixin::ShowHelpText(help, element_, 1);
    ASSERT_EQ(THelpTextMixin::BoxOwner(), help);
    if (how == 0) {
      Input().buttonHeld = 1;
      THelpTextMixin::ShowHelpText(help, element_, 1);
    } else if (how == 1) {
      THelpTextMixin::ShowHelpText(help, element_, 0);
    }
    delete help;  // how == 2: the owner goes
    EXPECT_EQ(THelpTextMixin::BoxOwner(), nullptr) << how;
    EXPECT_EQ(CountNot(Back(), 0x0101), 0) << how;
    // A button still held would keep the next round's box from staying up.
    Input().buttonHeld = 0;
  }
}

// A toggle's text follows its state: the box up for "Hi" says "i" at the next pass once the text changed, with no
// trace of the old text left in the background.
TEST_F(HelpTest, ABoxWhoseElementChangedItsTextShowsTheNewText) {
  THelpTextMixin help(0);
  help.text = "Hi";
  help.x = -1, help.y = -1;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  ASSERT_EQ(THelpTextMixin::BoxText(), "Hi");
  // "Hi" gives 2 * 6 + 1 + 4 = 17 pixels and "i" gives 6 + 1 + 4 = 11, so the replaced box must be
  // narrower.
  const int32_t wide = THelpTextMixin::BoxRect().right - THelpTextMixin::BoxRect().left;
  help.text = "i";
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &help);
  EXPECT_EQ(THelpTextMixin::BoxText(), "i");
  EXPECT_LT(THelpTextMixin::BoxRect().right - THelpTextMixin::BoxRect().left, wide);
  THelpTextMixin::HideHelpText();
  EXPECT_EQ(THelpTextMixin::BoxText(), "");
  // The first box covered columns the narrower one does not, so a uniform buffer proves that the
  // wider area was restored as well.
  EXPECT_EQ(CountNot(Back(), 0x0101), 0);
}

TEST_F(HelpTest, AnotherElementDoesNotTakeAwayTheBox) {
  THelpTextMixin a(0), b(0);
  a.text = "Hi";
  b.text = "i";
  THelpTextMixin::ShowHelpText(&a, element_, 1);
  // Only the owner's loss of focus removes the box; b reports no focus here and the box of a
  // stays. Nor can b take the box over with focus while a still has it.
  THelpTextMixin::ShowHelpText(&b, element_, 0);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &a);
  THelpTextMixin::ShowHelpText(&b, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), &a);
}

TEST_F(HelpTest, FramedBoxSavesRoomForTheFrame) {
  frontEnd_.shadowDrawer = RecordFrame;
  frames = 0;
  THelpTextMixin help(kHelpFramed);
  help.text = "Hi";
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(frames, 1);
  // The drawer receives the plain box rectangle and the frame width separately, so its left edge
  // equals the box's own.
  EXPECT_EQ(framed.left, THelpTextMixin::BoxRect().left);
  ASSERT_GT(zonecount(), 0);
  // The zone starts 3 pixels further left for the frame and 1 more as a margin.
  EXPECT_EQ(zonelist()[zonecount() - 1].x1, THelpTextMixin::BoxRect().left - 3 - 1);  // saved with the frame
  THelpTextMixin::HideHelpText();
  EXPECT_EQ(CountNot(Back(), 0x0101), 0);
}

// With no shadowDrawer set, the base front end draws the frame, so real pixels have to be restored
// outside the box as well.
TEST_F(HelpTest, StandInFrameIsDrawnAndRemoved) {
  THelpTextMixin help(kHelpFramed | kHelpFilled);
  help.text = "Hi";
  help.fillColour = 0x00F0;
  help.outlineColour = 0x0F00;
  help.x = 100;
  help.y = 100;
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  const MARect box = THelpTextMixin::BoxRect();
  EXPECT_EQ(Pixel(Back(), box.left - 1, box.top), 0);  // the frame
  EXPECT_EQ(Pixel(Back(), box.left, box.top), 0x0F00);  // the outline
  // Right and bottom are exclusive: the outline takes row bottom - 1, so bottom - 2 and left + 1
  // are the first row and column inside it.
  EXPECT_EQ(Pixel(Back(), box.left + 1, box.bottom - 2), 0x00F0);
  THelpTextMixin::HideHelpText();
  EXPECT_EQ(CountNot(Back(), 0x0101), 0);
}

TEST_F(HelpTest, MissingFontIsReportedAndNoBoxIsShown) {
  THelpTextMixin help(0);
  // Earlier message boxes are drained so that the count of one below belongs to this reload alone.
  winapi::testing::TakeMessageBoxes();
  help.ReloadFont("missing.ffn");
  EXPECT_EQ(help.font, 0);
  // The mixin is marked as having its own font even though the load failed.
  EXPECT_EQ(help.style & kHelpOwnFont, kHelpOwnFont);
  const auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find("file was not found"), std::string::npos);
  help.text = "Hi";
  // The delay is zero and the element has focus, so the absent font is the only thing that holds
  // the box back.
  THelpTextMixin::ShowHelpText(&help, element_, 1);
  EXPECT_EQ(THelpTextMixin::BoxOwner(), nullptr);
  help.ReloadFont("Own.ffn");
  EXPECT_NE(help.font, 0);
}

TEST_F(HelpTest, RedrawNowCopiesTheWholeBackBufferAndEmptiesTheDirtyList) {
  // The rectangle covers only a corner, yet the whole display must change from its initial 0 to
  // 0x0101.
  AddDirtyRect(MARect{0, 0, 5, 5});
  RedrawScreenNow();
  EXPECT_EQ(CountNot(Display(), 0x0101), 0);
  EXPECT_EQ(DisplayMgr().dirtyCount, 0);
  EXPECT_EQ(zonecount(), 0);
}
