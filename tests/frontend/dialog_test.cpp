// Dialogs: Esc, Enter and time-out end the modal loop; fires posted in it never outlive it; golf messages wait for
// it; the text input's buffer stays terminated.
#include "fefixture.h"

#include "app/gameapp.h"
#include "framework/ui/inputstate.h"
#include "framework/ui/displaymgr.h"
#include "frontend/clubs.h"
#include "shapewriter.h"

namespace {

void Post(UINT message, WPARAM w, LPARAM l = 0) { PostMessageA(nullptr, message, w, l); }

}  // namespace

class DialogTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    SetAppActive();
  }
};

TEST_F(DialogTest, MessageBoxAnswers) {
  struct Case {
    const char* name;
    int set, defaultResult;
    std::vector<std::pair<UINT, WPARAM>> input;
    uint32_t timeout;
    int expected;
  } cases[] = {
      {"Esc on set 4", 4, 1, {{WM_CHAR, 27}}, 0, 0},
      {"Esc on set 1", 1, 1, {{WM_CHAR, 27}}, 0, 0},
      {"Enter on set 1", 1, 0, {{WM_CHAR, 13}}, 0, 1},
      {"Enter on the focused Ok", 2, 1, {{WM_CHAR, 13}}, 0, 1},
      {"time-out gives the default", 4, 1, {}, 500, 1},
      {"Alt+N of set 3", 3, 1, {{WM_SYSKEYDOWN, 'N'}}, 0, 2},
      {"Alt+Y of set 4", 4, 0, {{WM_SYSKEYDOWN, 'Y'}}, 0, 1},
      // A plain letter is typed text, not a button's hot key: the box runs to its time-out.
      {"a plain n on set 3", 3, 1, {{WM_CHAR, 'n'}}, 500, 1},
      {"a plain y on set 4", 4, 0, {{WM_CHAR, 'y'}}, 500, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (const auto& [m, w] : k.input) Post(m, w);
    // A dialog with no answer ends at its time-out; the cases with input get a long one as a guard.
    const int r = ShowMessageDialog("Question", k.set, k.defaultResult, nullptr, k.timeout ? k.timeout : 60000, nullptr);
    EXPECT_EQ(r, k.expected);
    EXPECT_EQ(CurrentScreen, nullptr);
    Drain();
  }
}

TEST_F(DialogTest, GolfMessagesWaitAndFiresAreDiscardedWhenTheDialogEnds) {
  Post(0x700, 5, 6);
  Post(kControlFireMessage, kControlFireCode, 0);  // a stale fire of no live control
  Post(WM_CHAR, 27);
  EXPECT_EQ(ShowMessageDialog("Wait", 1, 1, nullptr, 60000, nullptr), 0);
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, kControlFireMessage, kControlFireMessage, PM_NOREMOVE));
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0x700, 0x700, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5u);
}

TEST_F(DialogTest, ConfirmRunsTheActionOfTheAnswer) {
  static int yes = 0, no = 0;
  yes = no = 0;
  Post(WM_CHAR, 13);
  ShowConfirmDialog("Are you sure?", [] { ++yes; }, [] { ++no; });
  Post(WM_CHAR, 27);
  ShowConfirmDialog("Are you sure?", [] { ++yes; }, [] { ++no; });
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 1);
}

TEST_F(DialogTest, MessageBoxesLiftTheRoundsInputBlockWhileTheyRunAndPutItBack) {
  // The round's shot clock is kept going by the dialog's loop: it sees the block as the loop runs.
  struct Round : RoundInterfaceProvider {
    void ShotClockIdle() override { seen.push_back(InRoundInputBlocked()); }
    std::vector<int32_t> seen;
  } round;
  RoundInterfaceProvider* const was = Svc().round;
  Svc().round = &round;
  InRoundInputBlocked() = 1;
  Post(WM_CHAR, 27);
  const int answer = ShowMessageDialog("Question", 1, 1, nullptr, 60000, nullptr);
  const int32_t afterBox = InRoundInputBlocked();
  Post(WM_CHAR, 27);
  ShowConfirmDialog("Are you sure?", nullptr, nullptr);
  const int32_t afterConfirm = InRoundInputBlocked();
  // The help text and the text input are run the same way (the round's chat line types into the latter).
  Post(WM_CHAR, 27);
  ShowHelpTextDialog("Help", nullptr);
  const int32_t afterHelp = InRoundInputBlocked();
  char line[8] = "";
  Post(WM_CHAR, 27);
  ShowTextInputDialog("Say", line, sizeof line, nullptr);
  const int32_t afterInput = InRoundInputBlocked();
  InRoundInputBlocked() = 0;
  Svc().round = was;
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(afterBox, 1);
  EXPECT_EQ(afterConfirm, 1);
  EXPECT_EQ(afterHelp, 1);
  EXPECT_EQ(afterInput, 1);
  ASSERT_GE(round.seen.size(), 4u);
  for (int32_t blocked : round.seen) EXPECT_EQ(blocked, 0);
}

TEST_F(DialogTest, TextInputKeepsTheTerminatorAndFirstKeyReplacesTheText) {
  char buffer[5] = "abc";
  for (char c : std::string("vwxyz")) Post(WM_CHAR, static_cast<WPARAM>(c));
  Post(WM_CHAR, 13);
  EXPECT_EQ(ShowTextInputDialog("Name", buffer, sizeof buffer, nullptr), 1);
  EXPECT_STREQ(buffer, "vwxy");
  Post(WM_CHAR, 'q');
  Post(WM_CHAR, 27);
  EXPECT_EQ(ShowTextInputDialog("Name", buffer, sizeof buffer, nullptr), 0);
  EXPECT_STREQ(buffer, "vwxy");
}

namespace {

// A panel picture of one colour.
MemHandle PanelPicture(int32_t w, int32_t h) {
  shapetools::Image image;
  image.type = 0x78;
  image.width = w;
  image.height = h;
  image.pixels.assign(static_cast<size_t>(w) * h, 0x3);
  return HandleWith(shapetools::shapefile({{"panl", image}}));
}

}  // namespace

// A panel without sizes takes its picture's and, without a place, is centred; without a picture it keeps what it
// was given, and its frame reaches 6 pixels round it.
TEST_F(DialogTest, APanelTakesItsPicturesSizeAndIsCentredWhenGivenNone) {
  struct Case {
    const char* name;
    bool picture;
    int32_t x, y, w, h;
    MARect panel, outer;
  } cases[] = {
      {"picture, nothing given", true, 0, 0, 0, 0, {(kWidth - 40) / 2, (kHeight - 30) / 2, (kWidth + 40) / 2, (kHeight + 30) / 2},
       {(kWidth - 40) / 2, (kHeight - 30) / 2, (kWidth + 40) / 2, (kHeight + 30) / 2}},
      {"picture, width and place given", true, 5, 0, 70, 0, {5, (kHeight - 30) / 2, 75, (kHeight + 30) / 2},
       {5, (kHeight - 30) / 2, 75, (kHeight + 30) / 2}},
      {"picture, a place without sizes", true, 7, 9, 0, 0, {7, 9, 47, 39}, {7, 9, 47, 39}},
      {"no picture, nothing given", false, 0, 0, 0, 0, {0, 0, 0, 0}, {-6, -6, 6, 6}},
      {"no picture, sizes given", false, 10, 20, 30, 40, {10, 20, 40, 60}, {4, 14, 46, 66}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CDialogADV d(k.x, k.y, k.w, k.h, k.picture ? PanelPicture(40, 30) : 0, nullptr);
    EXPECT_EQ(d.HasPicture(), k.picture);
    EXPECT_EQ(d.x, k.panel.left);
    EXPECT_EQ(d.y, k.panel.top);
    EXPECT_EQ(d.x + d.width, k.panel.right);
    EXPECT_EQ(d.y + d.height, k.panel.bottom);
    const MARect outer = d.OuterRect();
    EXPECT_EQ(outer.left, k.outer.left);
    EXPECT_EQ(outer.top, k.outer.top);
    EXPECT_EQ(outer.right, k.outer.right);
    EXPECT_EQ(outer.bottom, k.outer.bottom);
    // The hidden placeholder stands at the outer rectangle's corner.
    ASSERT_NE(d.placeholder, nullptr);
    EXPECT_EQ(d.placeholder->flags & (kHandlerShown | kHandlerEnabled), 0u);
  }
}

// Ending a dialog takes its panel off the screen at once when it erases on close; the message box leaves that to
// its own saved area.
TEST_F(DialogTest, EndingADialogErasesItsPanelAtOnceUnlessItKeepsTheAreaUnderIt) {
  WindowDesc* background = RoleImage(kRoleErase)->window;
  Fill(background, 0x1234);
  Fill(Back(), 0x4321);
  {
    CDialogADV d(20, 20, 40, 30, 0, nullptr);
    d.DrawAll(0);
    EXPECT_NE(Pixel(Back(), 30, 30), 0x1234);
    d.EndModal(5);
    EXPECT_TRUE(d.Done());
    EXPECT_EQ(Pixel(Back(), 30, 30), 0x1234) << "the panel gives the background back";
    EXPECT_EQ(Pixel(Back(), 15, 15), 0x1234) << "and its frame";
    EXPECT_EQ(Pixel(Back(), 10, 10), 0x4321) << "nothing past the frame";
  }
  Fill(Back(), 0x4321);
  {
    CDialogADV d(20, 20, 40, 30, 0, nullptr);
    d.SetRestoreOnClose(0);
    d.DrawAll(0);
    const uint16_t drawn = Pixel(Back(), 30, 30);
    d.EndModal(1);
    EXPECT_EQ(Pixel(Back(), 30, 30), drawn) << "kept until the dialog goes";
  }
  Fill(Back(), 0x4321);
  Post(WM_CHAR, 27);
  ShowMessageDialog("Box", 1, 1, nullptr, 60000, nullptr);
  EXPECT_EQ(Pixel(Back(), kWidth / 2, kHeight / 2), 0x4321) << "the box puts back what lay under it";
}

// While the program is in the background the loop's idle pass serves nothing: no control of the dialog is idled
// (its animations and click fires wait), though the time-out still ends the dialog.
TEST_F(DialogTest, TheLoopsIdlePassServesNothingWhileTheProgramIsInTheBackground) {
  struct Counting : CDialogTxtBtn {
    using CDialogTxtBtn::CDialogTxtBtn;
    int OnIdle() override {
      ++idles;
      return CDialogTxtBtn::OnIdle();
    }
    int idles = 0;
  };
  for (const bool active : {false, true}) {
    SCOPED_TRACE(active ? "active" : "in the background");
    if (active) SetAppActive();
    else ClearAppActive();
    CDialogADV d(10, 10, 50, 40, 0, nullptr);
    auto* c = new Counting(20, 20, "Ok", 0, reinterpret_cast<uintptr_t>(&d), 0, 1, 1, kKindButton,
                           kHandlerShown | kHandlerEnabled, 0, nullptr);
    d.AddHandler(c);
    d.timeout = 150;
    d.timeoutResult = 7;
    EXPECT_EQ(d.RunModalLoop(), 7);
    if (active) EXPECT_GT(c->idles, 0);
    else EXPECT_EQ(c->idles, 0);
  }
  SetAppActive();
}

// A panel without a picture darkens what lies beneath it; drawn again (a row stepped, a notice closed over it) it
// shows the same picture, not a darker one.
TEST_F(DialogTest, APanelWithoutAPictureIsHalfAsBrightAndNoDarkerDrawnAgain) {
  Fill(RoleImage(kRoleErase)->window, Pixel565(0xC0C0C0));
  for (const bool keepsUnder : {false, true}) {
    SCOPED_TRACE(keepsUnder ? "a message box, which keeps the area under it" : "a dialog over the background");
    Fill(Back(), Pixel565(0xC0C0C0));
    std::unique_ptr<CDialogADV> d;
    if (keepsUnder) d = std::make_unique<CModalDialogADV>("", 0, 0, 60, 40, nullptr, 0);
    else d = std::make_unique<CDialogADV>(40, 30, 60, 40, 0, nullptr);
    ASSERT_FALSE(d->HasPicture());
    const int32_t px = d->x + 30, py = d->y + 20;
    d->DrawAll(0);
    const uint16_t once = Pixel(Back(), px, py);
    // Halved once: each of red, green and blue at half.
    EXPECT_EQ(once, Pixel565(0x606060)) << "the panel darkens to half brightness";
    d->DrawAll(0);
    EXPECT_EQ(Pixel(Back(), px, py), once);
  }
}

// A selector split between two bounds puts its value just right of their middle in the text button's own colours,
// keeping the value colour aside; one placed at a point puts its value 3 right of it in the value colour.
TEST_F(DialogTest, ASelectorSplitBetweenTwoBoundsPutsItsValueRightOfTheMiddle) {
  CDialogADV d(0, 0, 160, 120, 0, nullptr);
  const MemHandle font = LoadFrontEndFont("hal10b.ffn");
  auto* split = new CDialogSelectTxtBtn(100, 30, 201, 40, {"Label:", "One", "Two"}, font, &d, 0, 1,
                                        kHandlerShown | kHandlerEnabled, 0x30A000, 0x123456);
  d.AddHandler(split);
  EXPECT_EQ(split->anchorX, 152);  // the middle of 100 and 201, truncated, and 2
  EXPECT_EQ(split->anchorY, 40);
  EXPECT_EQ(split->Text(), "One");
  EXPECT_EQ(split->GetIndex(), 0);
  EXPECT_EQ(split->colours[0], Pixel565(0xFFFFFF));
  EXPECT_EQ(split->ValueColour(), Pixel565(0x123456));
  auto* placed = new CDialogSelectTxtBtn(150, 40, {"Label:", "One", "Two"}, font, &d, 0, 2,
                                         kHandlerShown | kHandlerEnabled, 0x30A000, 0x123456);
  d.AddHandler(placed);
  EXPECT_EQ(placed->anchorX, 153);
  EXPECT_EQ(placed->colours[0], Pixel565(0x123456));
}

// A font that could not be loaded is not remembered as missing: once it can be read, the next caller gets it.
TEST_F(DialogTest, AFontThatFailedToLoadIsReadAgainByTheNextCaller) {
  const auto solid = frontEnd_.loader;
  frontEnd_.loader = [](const char*, const char*, uint32_t) -> MemHandle { return 0; };
  EXPECT_EQ(LoadFrontEndFont("Hal10b.ffn"), 0u);
  winapi::testing::TakeMessageBoxes();
  frontEnd_.loader = solid;
  const MemHandle font = LoadFrontEndFont("hal10b.ffn");
  EXPECT_NE(font, 0u);
  EXPECT_EQ(LoadFrontEndFont("HAL10B.FFN"), font) << "a loaded font is kept";
}
