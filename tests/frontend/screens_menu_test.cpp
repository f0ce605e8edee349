// The main menu: its buttons and menu bar, the notices and questions it asks, the start, the help, the pointer and
// the scroll bars, quitting, and a scene routine's fatal error.
// The front end as the program runs it: the installed providers, the demo installation's art and fonts, an
// 800 x 600 display, and mouse and keys sent through the program's window procedure.
#include <unistd.h>

#include <array>
#include <functional>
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

namespace {

uint16_t Packed(uint32_t c) {
  return static_cast<uint16_t>(((c & 0xF80000) >> 8) + ((c & 0xFC00) >> 5) + ((c >> 3) & 0x1F));
}

// The pixels of a rectangle between a title's upright stroke and its shadow: neither, with the stroke just left of
// them and the shadow just right of them. Along such gaps the shadow reads as a second title beside the first.
size_t GapPixels(const MARect& r, uint16_t text, uint16_t shadow, size_t* shadowPixels) {
  WindowDesc* w = DrawnImage()->window;
  const auto at = [w](int32_t x, int32_t y) { return reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  size_t gaps = 0;
  *shadowPixels = 0;
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y)
    for (int32_t x = r.left + 1; x < r.right - 1; ++x) {
      const uint16_t p = at(x, y);
      *shadowPixels += p == shadow;
      if (p == text || p == shadow) continue;
      gaps += at(x - 1, y) == text && at(x + 1, y) == shadow;
    }
  return gaps;
}

}  // namespace

// The screens' titles stand on their shadows (the same text, an eighth of the font's height right and down): as the
// person sees them, the shadow joins its letters and forms no letters of its own, which would read as the title
// drawn twice.
TEST_F(ScreensTest, TitlesStandOnTheirShadowsInsteadOfBeingDrawnTwice) {
  const struct {
    const char* title;
    std::function<void()> open;
    MARect area;
    uint32_t colour, shadow;
  } screens[] = {
      {"Main Menu", [] { ShowMainMenu(); }, {140, 100, 420, 138}, 0xAA0000, 0x3F3F3F},
      {"Golfers", [] { ShowGolfersScreen(nullptr); }, {170, 103, 400, 141}, 0x005DCE, 0x3F3F3F},
      {"Create Golfer", [] { ShowGolferEditor(nullptr, 1); }, {133, 103, 460, 141}, 0x005DCE, 0x2E3759},
  };
  for (const auto& s : screens) {
    SCOPED_TRACE(s.title);
    s.open();
    const uint16_t text = Packed(s.colour), shadow = Packed(s.shadow);
    size_t shadowPixels = 0;
    const size_t gaps = GapPixels(s.area, text, shadow, &shadowPixels);
    EXPECT_GT(shadowPixels, 100u) << "the shadow is drawn";
    EXPECT_LT(gaps * 20, shadowPixels) << gaps << " of " << shadowPixels << " pixels part the title from its shadow";
    ReplaceCurrentScreen(nullptr);
  }
}

// Unless the program starts with /NOINTRO it shows the title and then the legal screen: pictures of the
// installation's own, each filling the screen.
TEST_F(ScreensTest, TheStartsTitleAndLegalScreensArePicturesOfTheirOwn) {
  WindowDesc* w = DrawnImage()->window;
  ASSERT_NE(w, nullptr);
  std::vector<uint16_t> shown[2];
  const char* const names[2] = {"title.dct", "legal.dct"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    for (int32_t y = 0; y < kH; ++y) std::memset(w->pixels + y * w->rowbytes, 0, kW * 2);
    LoadDctBackground(&Folders().menus, names[i]);
    size_t black = 0;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x) {
        const uint16_t p = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
        shown[i].push_back(p);
        black += p == 0;
      }
    EXPECT_LT(black, static_cast<size_t>(kW) * kH / 100);
  }
  EXPECT_NE(shown[0], shown[1]);
}

TEST_F(ScreensTest, MainMenuShowsItsButtons) {
  ShowMainMenu();
  ASSERT_NE(MainMenuScreen, nullptr);
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  ASSERT_NE(TeeOffButton, nullptr);
  MARect r{};
  TeeOffButton->GetRect(&r);
  // The button took the rectangle of its picture.
  EXPECT_LT(r.right - r.left, kW);
  EXPECT_GT(r.right - r.left, 0);
}

// A person clicks a menu-bar caption where it is drawn: all its drawn pixels lie in the button's hit rectangle.
TEST_F(ScreensTest, MenuBarCaptionsActWhereTheyAreDrawn) {
  for (const char* caption : {"Main Menu", "Cancel"}) {
    SCOPED_TRACE(caption);
    ShowMainMenu();
    ShowGolfersScreen(nullptr);
    ASSERT_NE(GolfersScreen, nullptr);
    Pump(2);
    TTextButtonADV* button = nullptr;
    for (uint32_t i = 0; MA_EventHandler* e = GolfersScreen->At(i); ++i)
      if (auto* b = dynamic_cast<TTextButtonADV*>(e); b && b->Text() == caption) button = b;
    ASSERT_NE(button, nullptr);
    WindowDesc* w = DrawnImage()->window;
    const uint16_t ink = button->colours[0];
    int32_t minY = kH, maxY = -1;
    for (int32_t y = std::max(0, button->top - 20); y < std::min(kH, button->bottom + 20); ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      for (int32_t x = button->left; x < button->right; ++x)
        if (row[x] == ink) {
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
    }
    ASSERT_GE(maxY, 0) << "caption not drawn";
    EXPECT_GE(minY, button->top);
    EXPECT_LT(maxY, button->bottom);
  }
}

TEST_F(ScreensTest, GoldenMainMenuMessageBoxesAndTextInput) {
  TakePart(0, "Ada");
  TakePart(1, "Brook");
  ShowMainMenu();
  SetCursorPos(10, 590);  // away from every button
  Pump(2);
  d3dtest::ExpectGolden(Shrunk(), "mainmenu", 2, "frontend");
  for (int set = 1; set <= 4; ++set) {
    {
      CModalDialogADV box("A question for the player,\nover two lines.", set, 1, 0, 0, nullptr, 0);
      box.SetTitle("Title");
      box.DrawAll(0);
      d3dtest::ExpectGolden(Shrunk(), "msgbox" + std::to_string(set), 2, "frontend");
    }
    // The box puts back what was under it.
    CurrentScreen->EraseAll(0);
    CurrentScreen->DrawAll(0);
  }
  CTextInputDialogADV input("Name of the golfer:", 16, "Ada", nullptr);
  input.DrawAll(0);
  d3dtest::ExpectGolden(Shrunk(), "textinput", 2, "frontend");
}

TEST_F(ScreensTest, GolferCountNoticesKeepTheMainMenu) {
  struct Case {
    int mode, golfers;
    const char* notice;
  } cases[] = {{kModeSkins, 1, "You need at least 2 players for a Skins Game."},
               {kModeMatchPlay, 1, "You need at least 2 players for match play."},
               {kModeMatchPlay, 3, "You can only have two players for match play."},
               {kModeStroke, 0, "You need to have at least 1 player in the Selected Golfers list."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.notice);
    ASSERT_EQ(Svc().game->CreateGame(k.mode), 1);
    for (int s = 0; s < 4; ++s) CurrentGame()->players->GetPlayer(s)->flags &= ~kGolferTakesPart;
    for (int s = 0; s < k.golfers; ++s) TakePart(s, "Golfer");
    ShowMainMenu();
    MARect r{};
    TeeOffButton->GetRect(&r);
    Answer(13);
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    Pump(4);
    EXPECT_EQ(LastMessageText(), k.notice);
    EXPECT_NE(MainMenuScreen, nullptr);
    EXPECT_TRUE(golf_.empty());
    Drain();
  }
}

// The start opens the main menu, with or without golfers in the last game: with none, no notice waits for an
// answer there and the screen is not left empty; with the last game's golfers no practice hole starts over it, and
// Today's Game is the last game.
TEST_F(ScreensTest, TheStartOpensTheMainMenuWithOrWithoutGolfers) {
  const int32_t startInMenu = StartInMainMenu;
  StartInMainMenu = 0;
  for (const bool golfers : {false, true}) {
    SCOPED_TRACE(golfers ? "the last game's golfer" : "no golfer");
    ASSERT_EQ(Svc().game->CreateGame(kModeSkins), 1);
    CurrentGame()->courseName = "SEDGEFEN";
    for (int s = 0; s < 4; ++s) CurrentGame()->players->GetPlayer(s)->flags &= ~kGolferTakesPart;
    if (golfers) {
      TakePart(0, "Ada Lark");
      TakePart(1, "Tom Reed");
    }
    ASSERT_EQ(StartFrontEnd(), 0);
    ReplaceCurrentScreen(nullptr);
    MainMenuScreen = nullptr;
    golf_.clear();
    const std::string before = LastMessageText();
    BeginPlay(nullptr);
    Pump(4);
    EXPECT_NE(MainMenuScreen, nullptr);
    EXPECT_EQ(CurrentScreen, MainMenuScreen);
    EXPECT_EQ(LastMessageText(), before);
    EXPECT_TRUE(golf_.empty());
    ASSERT_NE(CurrentGame(), nullptr);
    EXPECT_EQ(CurrentGame()->mode, kModeSkins);
    EXPECT_EQ(CurrentGame()->roundRunning, 0u);
    if (golfers) EXPECT_STREQ(CurrentGame()->players->GetPlayer(1)->name, "Tom Reed");
    Drain();
  }
  StartInMainMenu = startInMenu;
}

// A golfer of the last game whose file was deleted since does not come back at the start; the others do, a
// professional (who has no file) among them.
TEST_F(ScreensTest, TheStartLeavesOutAGolferWhoseFileIsGone) {
  TakePart(0, "Ada Lark");
  TakePart(1, "Nobody Here");
  TakePart(2, "Orla Fenwick");
  CurrentGame()->players->GetPlayer(2)->flags |= kGolferNoFile;
  ASSERT_EQ(StartFrontEnd(), 0);
  TPlayerList& list = *CurrentGame()->players;
  EXPECT_TRUE(list.GetPlayer(0)->flags & kGolferTakesPart);
  EXPECT_FALSE(list.GetPlayer(1)->flags & kGolferTakesPart);
  EXPECT_TRUE(list.GetPlayer(2)->flags & kGolferTakesPart);
  EXPECT_STREQ(list.GetPlayer(0)->name, "Ada Lark");
}

// The question as a screen of its own: it takes the input over the main menu, its answer's action runs once it is
// gone, and the menu comes back as it was drawn.
TEST_F(ScreensTest, TheConfirmScreenAnswersAndPutsTheScreenBack) {
  static int yes = 0, no = 0;
  yes = no = 0;
  ShowMainMenu();
  ASSERT_NE(MainMenuScreen, nullptr);
  SetCursorPos(10, 590);
  MainMenuScreen->DrawAll(0);
  WindowDesc* w = DrawnImage()->window;
  const auto pixels = [&](const MARect& r) {
    std::vector<uint16_t> px;
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const auto* row = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes);
      px.insert(px.end(), row + r.left, row + r.right);
    }
    return px;
  };
  for (const bool answerYes : {false, true}) {
    SCOPED_TRACE(answerYes);
    const std::vector<uint16_t> menu = pixels(MARect{0, 0, kW, kH});
    TConfirmDialogADV* d = ShowConfirmScreen("Leave the course?", [] { ++yes; }, [] { ++no; });
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(CurrentScreen, d);
    // Its panel ("confirm.fsh") sits centred, its two buttons on it.
    EXPECT_EQ(d->panel.left + d->panel.right, kW);
    const std::vector<uint16_t> shown = pixels(MARect{0, 0, kW, kH});
    int changed = 0;
    for (int32_t y = d->panel.top; y < d->panel.bottom; ++y)
      for (int32_t x = d->panel.left; x < d->panel.right; ++x) changed += shown[y * kW + x] != menu[y * kW + x];
    EXPECT_GT(changed, (d->panel.right - d->panel.left) * (d->panel.bottom - d->panel.top) / 2);
    ASSERT_NE(d->ok, nullptr);
    ASSERT_NE(d->cancel, nullptr);
    // Both buttons lie wholly on the panel: what the panel saved covers them when the question goes.
    for (const TGenericControlADV* b : {static_cast<TGenericControlADV*>(d->ok), static_cast<TGenericControlADV*>(d->cancel)}) {
      EXPECT_GE(b->left, d->panel.left);
      EXPECT_GE(b->top, d->panel.top);
      EXPECT_LE(b->right, d->panel.right);
      EXPECT_LE(b->bottom, d->panel.bottom);
    }
    if (answerYes) TConfirmDialogADV::OnOk(d->ok);
    else TConfirmDialogADV::OnCancel(d->cancel);
    EXPECT_EQ(CurrentScreen, MainMenuScreen);
    EXPECT_EQ(yes, answerYes ? 1 : 0);
    EXPECT_EQ(no, 1);
    EXPECT_EQ(pixels(MARect{0, 0, kW, kH}), menu);
  }
}

TEST_F(ScreensTest, EscapeAsksAreYouSure) {
  ShowMainMenu();
  Pump(1);
  Answer(27);  // "No"
  Key(27);
  Pump(4);
  EXPECT_EQ(LastMessageText(), "Are you sure?");
  EXPECT_EQ(Loop().QuitRequest.load(), 0);
  EXPECT_NE(MainMenuScreen, nullptr);
  Answer(13);  // "Yes"
  AltKey('q');
  Pump(4);
  EXPECT_EQ(Loop().QuitRequest.load(), 1);
  EXPECT_EQ(CurrentScreen, nullptr);
}

TEST_F(ScreensTest, QuittingShowsTheCreditsOverTheirOwnFieldWithoutTheMenusTitleBar) {
  ShowMainMenu();
  Pump(1);
  QuitGame();
  EXPECT_EQ(Loop().QuitRequest.load(), 1);
  EXPECT_EQ(CurrentScreen, nullptr);
  // The credits scrolled by (the clock is virtual) over their background: no light frame line of the menu's title
  // bar runs across the top.
  WindowDesc* w = DrawnImage()->window;
  ASSERT_NE(w, nullptr);
  const auto brightness = [w](int x, int y) {
    const uint16_t px = reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x];
    return ((px >> 11) & 31) * 8 + ((px >> 5) & 63) * 4 + (px & 31) * 8;
  };
  for (int x : {4, 120, 790})
    for (int y : {40, 41, 98, 99})
      EXPECT_LT(brightness(x, y), 3 * 100) << "a light line across the credits at " << x << "," << y;
}

TEST_F(ScreensTest, TheProgramEndingWithTheEditorOpenTakesDownTheGolfersScreenUnderIt) {
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Wren", 0);
  ASSERT_NE(GolferEditor, nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  Svc().frontEnd->DeleteCurrentScreen();
  EXPECT_EQ(GolferEditor, nullptr);
  EXPECT_EQ(GolfersScreen, nullptr) << "the screen under the editor (with its buttons) is left behind";
}

TEST_F(ScreensTest, ListKeysSkipDisabledEntries) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TListBoxADV* list = GolfersScreen->pros;
  list->At(1)->enabled = false;
  list->At(2)->enabled = false;
  list->Select(0, false);
  CurrentScreen->SetCurrentHandler(list);
  list->SetFocus(1);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 3);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 0);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(list->RowOf(list->Current()), 0);
}

TEST_F(ScreensTest, AFailedSaveOfTheLastGameKeepsThePreviousFile) {
  const std::string path = Installation() + "/LastGame.dat";
  std::ofstream(path) << "previous";
  winapi::testing::SetDiskFreeBytes('C', 16);
  ShowMainMenu();
  ShowCoursesScreen(nullptr);
  AltKey('m');  // Main Menu saves the game
  Pump(4);
  winapi::testing::SetDiskFreeBytes('C', -1);
  EXPECT_NE(MainMenuScreen, nullptr);
  std::ifstream in(path);
  std::string kept;
  std::getline(in, kept);
  EXPECT_EQ(kept, "previous");
  std::filesystem::remove(path);
}

TEST_F(ScreensTest, F1ShowsTheScreensHelpTextUntilOk) {
  ShowMainMenu();
  Pump(1);
  PostMessageA(nullptr, WM_CHAR, 13, 0);  // read by the help dialog's loop
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(LastMessageText().rfind("Main Menu\n", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentScreen, MainMenuScreen);
  // Over the golfers screen, its own text.
  ShowGolfersScreen(nullptr);
  PostMessageA(nullptr, WM_CHAR, 27, 0);
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  EXPECT_EQ(LastMessageText().rfind("Golfers\n", 0), 0u) << LastMessageText();
  EXPECT_EQ(CurrentScreen, GolfersScreen);
}

// The help line of the control under the pointer does not stay over the screen's help text: it is gone on the
// help dialog's first idle pass.
TEST_F(ScreensTest, F1TakesAwayTheHelpLineOfTheControlUnderThePointer) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  ASSERT_NE(GolfersScreen, nullptr);
  TGraphicButtonADV* setup = GolfersScreen->setupButton;
  ASSERT_NE(setup, nullptr);
  THelpTextMixin::ShowHelpText(setup, MARect{setup->left, setup->top, setup->right, setup->bottom}, 1);
  ASSERT_EQ(THelpTextMixin::BoxOwner(), setup);
  // Each idle pass of the help dialog's loop serves the sounds: there the line is looked for, then Escape closes.
  struct Probe : SoundProvider {
    void Update() override {
      if (passes++ == 0) PostMessageA(nullptr, WM_CHAR, 27, 0);
      if (THelpTextMixin::BoxOwner()) ++withLine;
    }
    int passes = 0, withLine = 0;
  } probe;
  SoundProvider* const kept = Svc().sound;
  Svc().sound = &probe;
  QueueWindowProc(nullptr, WM_KEYDOWN, VK_F1, 0);
  Svc().sound = kept;
  EXPECT_EQ(LastMessageText().rfind("Golfers\n", 0), 0u) << LastMessageText();
  EXPECT_GT(probe.passes, 0);
  EXPECT_EQ(probe.withLine, 0);
}

TEST_F(ScreensTest, TheScrollBarsThumbDragsAndItsTrackPages) {
  ShowMainMenu();
  ShowGolfersScreen(nullptr);
  TListBoxADV* pros = GolfersScreen->pros;
  ASSERT_GT(pros->Size(), pros->rows);
  int32_t t = 0, b = 0;
  pros->ThumbSpan(&t, &b);
  EXPECT_EQ(pros->TopRow(), 0);
  // Dragging the thumb to the bottom shows the last rows.
  const int x = pros->left + 5;
  SetCursorPos(x, (t + b) / 2);
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, (t + b) / 2));
  SetCursorPos(x, pros->bottom + 40);
  Pump(2);
  EXPECT_EQ(pros->TopRow(), pros->Size() - pros->rows);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, pros->bottom + 40));
  Pump(1);
  // A press on the track above the thumb goes a page up.
  const int before = pros->TopRow();
  SetCursorPos(x, pros->top + 6);
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, pros->top + 6));
  Pump(1);
  QueueWindowProc(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(x, pros->top + 6));
  EXPECT_EQ(pros->TopRow(), std::max(0, before - (pros->rows - 1)));
}

TEST_F(ScreensTest, ThePointerIsDrawnFromTheMenusArt) {
  ShellAnim* arrow = Svc().frontEnd->MakeShellAnim("mouseptr.fsh", nullptr, 1, 15, 0, 0);
  ShellAnim* busy = Svc().frontEnd->MakeShellAnim("animwait.fsh", nullptr, 1, 7, 0, 1);
  ShellAnim* busy2 = Svc().frontEnd->MakeShellAnim(nullptr, busy, 1, 7, 0, 0);
  ShellAnim* missing = Svc().frontEnd->MakeShellAnim("nosuch.fsh", nullptr, 1, 15, 0, 0);
  ASSERT_NE(arrow, nullptr);
  ASSERT_NE(busy2, nullptr);
  ASSERT_NE(missing, nullptr);  // the built-in arrow
  WindowDesc* w = createwindowadra(32, 32, 16, 1);
  ASSERT_NE(w, nullptr);
  const auto pixel = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(w->pixels + y * w->rowbytes)[x]; };
  for (ShellAnim* a : {arrow, busy2}) {
    std::memset(w->pixels, 0, static_cast<size_t>(w->rowbytes) * w->height);
    ASSERT_TRUE(setwindow(w));
    a->Start();
    a->SetPosition(2, 2);
    a->Draw();
    releasewindow();
    int lit = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) lit += pixel(x, y) != 0;
    EXPECT_GT(lit, 20);
  }
  // The arrow's tip, white, at its place (the built-in arrow's tip is black).
  std::memset(w->pixels, 0, static_cast<size_t>(w->rowbytes) * w->height);
  ASSERT_TRUE(setwindow(w));
  arrow->Draw();
  releasewindow();
  EXPECT_GT(pixel(2, 2), 0xF000);
  removewindow(w);
  delete missing;
  delete busy2;
  delete busy;
  delete arrow;
}

namespace {

// A scene routine that cannot go on (the animation list's failed update) ends the program after its box, and the
// log names the routine; a routine's ordinary error box returns.
TEST_F(ScreensTest, ASceneRoutinesFatalErrorShowsItsBoxAndEndsTheProgram) {
  winapi::testing::SetExitHook([](unsigned code) { throw winapi::testing::ExitCalled{code}; });
  winapi::testing::TakeMessageBoxes();
  Svc().frontEnd->ErrorBox(10, "sources\\gamecode\\game", 1);
  auto boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "disk was full");
  bool ended = false;
  try {
    Svc().frontEnd->FatalErrorBox(4, "animlist", 145);
  } catch (const winapi::testing::ExitCalled& e) {
    ended = true;
    EXPECT_NE(e.code, 0u);
  }
  winapi::testing::SetExitHook(nullptr);
  EXPECT_TRUE(ended);
  boxes = winapi::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "operated on an invalid handle");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_SETFOREGROUND));
}

}  // namespace
