// The list box: sub-lists and their icons, the styles that place, order and colour the rows, hover, auto-scroll and
// the fire protocol that hands the click handler the current entry once the click has sounded.
#include "fefixture.h"
#include "frontend/listbox.h"
#include "framework/ui/displaymgr.h"

namespace {

struct ListFired {
  int count = 0;
  ListEntry* entry = nullptr;
};
ListFired gListFired;
void Record(TListBoxADV*, ListEntry* e) {
  ++gListFired.count;
  gListFired.entry = e;
}

struct ListHover {
  int entered = -1;
  ListBoxItem* entry = nullptr;
};
std::vector<ListHover> gListHovers;

}  // namespace

class ListBoxTest : public FrontEndTest {
 protected:
  void SetUp() override {
    FrontEndTest::SetUp();
    gListFired = ListFired{};
    gListHovers.clear();
    font_ = LoadFrontEndFont("hal10b.ffn");
  }
  // A list at (20, 10), 4 rows, without frame and bar unless the style asks for them.
  std::unique_ptr<TListBoxADV> MakeList(uint32_t style, int32_t width = 80) {
    auto l = std::make_unique<TListBoxADV>(0, 20, 10, width, 4, font_, style);
    l->entryHandler = Record;
    return l;
  }
  // The middle of a row on the screen.
  static int16_t RowY(TListBoxADV& l, int row) {
    return static_cast<int16_t>(l.ListRect().top + (row - l.TopRow()) * l.RowHeight() + l.RowHeight() / 2);
  }
  void Click(TListBoxADV& l, int16_t x, int16_t y) {
    SetCursorPos(x, y);
    l.SetFocus(1);
    Input().buttonHeld = 1;
    ASSERT_EQ(l.OnMouseDown(x, y, 0), 1);
    Input().buttonHeld = 0;
    l.OnMouseUp(x, y, 0);
  }
  void Idle(TListBoxADV& l, int passes = 1) {
    for (int i = 0; i < passes; ++i) l.OnIdle();
  }
  MemHandle font_ = 0;
};

TEST_F(ListBoxTest, SubListsNumberTheirRowsOnlyWhileOpenAndTheIconTogglesThemWithTheirSounds) {
  auto l = MakeList(kListNoBar | kListNoFrame);
  ListBoxItem* clubs = l->AddItem("Clubs", 1);
  ListBoxItem* driver = clubs->AddChild("Driver", 11);
  clubs->AddChild("Putter", 12);
  ListBoxItem* balls = l->AddItem("Balls", 2);
  EXPECT_EQ(l->Count(), 4);
  EXPECT_EQ(l->Size(), 2);
  EXPECT_EQ(driver->row, -1);
  EXPECT_EQ(balls->row, 1);
  EXPECT_TRUE(l->style & kListHasSubLists);
  l->Draw(0);
  // The icon lies just left of the text: a release on it opens the sub-list with the open sound.
  sound_.menuSounds.clear();
  Click(*l, static_cast<int16_t>(clubs->textX - 4), RowY(*l, 0));
  EXPECT_TRUE(clubs->open);
  EXPECT_EQ(driver->row, 1);
  EXPECT_EQ(balls->row, 3);
  EXPECT_EQ(l->Size(), 4);
  EXPECT_EQ(l->FindItemByIndex(2)->text, "Putter");
  ASSERT_EQ(sound_.menuSounds.size(), 1u);
  EXPECT_EQ(sound_.menuSounds[0], 6);
  // Nothing fired: the icon only opens and closes.
  Idle(*l, 2);
  EXPECT_EQ(RunFires(), 0);
  Click(*l, static_cast<int16_t>(clubs->textX - 4), RowY(*l, 0));
  EXPECT_FALSE(clubs->open);
  EXPECT_EQ(sound_.menuSounds.back(), 4);
  EXPECT_EQ(driver->row, -1);
  // With menu sound off the icons are silent.
  SoundSettings() &= static_cast<uint8_t>(~kSoundMenu);
  Click(*l, static_cast<int16_t>(clubs->textX - 4), RowY(*l, 0));
  EXPECT_TRUE(clubs->open);
  EXPECT_EQ(sound_.menuSounds.size(), 2u);
  SoundSettings() |= kSoundMenu;
}

TEST_F(ListBoxTest, AReleaseOnARowClicksAndFiresTheHandlerWithThatEntryOnlyOnceTheClickHasEnded) {
  auto l = MakeList(kListNoBar | kListNoFrame);
  for (const char* t : {"Ada", "Bo", "Cy"}) l->AddItem(t, 0);
  sound_.audible = true;
  Click(*l, 30, RowY(*l, 1));
  EXPECT_EQ(l->Current(), l->At(1));
  EXPECT_EQ(sound_.started, 1);
  Idle(*l);
  EXPECT_EQ(RunFires(), 0) << "the click is still sounding";
  sound_.playing = false;
  Idle(*l);
  EXPECT_EQ(RunFires(), 1);
  EXPECT_EQ(gListFired.count, 1);
  EXPECT_EQ(gListFired.entry, l->At(1));
  // Enter with no current entry fires with none.
  l->Select(-1, false);
  sound_.audible = false;
  l->Trigger(kKeyEnter);
  Idle(*l);
  RunFires();
  EXPECT_EQ(gListFired.count, 2);
  EXPECT_EQ(gListFired.entry, nullptr);
  EXPECT_EQ(l->inputBits, 0x10);
}

TEST_F(ListBoxTest, StylesOrderPlaceAndFrameTheRows) {
  // Sorted: byte order, capitals first.
  auto sorted = MakeList(kListSorted | kListNoBar | kListNoFrame);
  for (const char* t : {"pear", "Fig", "apple", "fig"}) sorted->AddItem(t, 0);
  std::string order;
  for (int r = 0; r < sorted->Size(); ++r) order += sorted->At(r)->text + " ";
  EXPECT_EQ(order, "Fig apple fig pear ");
  sorted->InsertFirst("zz", 0);
  EXPECT_EQ(sorted->At(0)->text, "zz");

  // Bottom-anchored: the rows grow upward from the given y.
  auto up = MakeList(kListBottomAnchored | kListNoBar | kListNoFrame);
  const int32_t bottom = up->ListRect().bottom;
  up->AddItem("one", 0);
  up->AddItem("two", 0);
  EXPECT_EQ(up->ListRect().bottom, bottom);
  EXPECT_EQ(up->ListRect().top, bottom - 2 * up->RowHeight());

  // Fixed height keeps the window at its maximum rows; without it the list is as tall as its rows.
  auto tall = MakeList(kListFixedHeight | kListNoBar | kListNoFrame);
  tall->AddItem("one", 0);
  EXPECT_EQ(tall->ListRect().bottom - tall->ListRect().top, 4 * tall->RowHeight());
  auto shortList = MakeList(kListNoBar | kListNoFrame);
  shortList->AddItem("one", 0);
  EXPECT_EQ(shortList->ListRect().bottom - shortList->ListRect().top, shortList->RowHeight());

  // The width: fixed when given, else the widest text; the frame adds 6 pixels on every side.
  auto free = MakeList(kListNoBar, 0);
  free->AddItem("ab", 0);
  const int32_t narrow = free->ListRect().right - free->ListRect().left;
  free->AddItem("abcdefgh", 0);
  EXPECT_GT(free->ListRect().right - free->ListRect().left, narrow);
  EXPECT_EQ(free->left, free->ListRect().left - 6);
  EXPECT_EQ(free->bottom, free->ListRect().bottom + 6);
  EXPECT_EQ(free->ListRect().left, 20);

  // Display-only: entries come disabled, are not picked, and read in the normal colour.
  auto shown = MakeList(kListDisplayOnly | kListNoBar | kListNoFrame);
  ListBoxItem* e = shown->AddItem("W", 0);
  EXPECT_FALSE(e->enabled);
  Click(*shown, 30, RowY(*shown, 0));
  EXPECT_EQ(shown->Current(), nullptr);
  shown->Draw(0);
  bool white = false;
  for (int32_t y = shown->ListRect().top; y < shown->ListRect().bottom; ++y)
    for (int32_t x = e->textX; x < e->textX + 4; ++x) white |= Pixel(Back(), x, y) == Pixel565(0xFFFFFF);
  EXPECT_TRUE(white);
}

TEST_F(ListBoxTest, TheHoverCallbackHearsTheEntryLeftThenTheOneEnteredAndTheRowTurnsYellow) {
  auto l = MakeList(kListNoBar | kListNoFrame);
  for (const char* t : {"W", "W", "W"}) l->AddItem(t, 0);
  l->SetHoverCallback([](TListBoxADV*, int entered, ListBoxItem* e) { gListHovers.push_back({entered, e}); });
  l->SetFocus(1);
  SetCursorPos(30, RowY(*l, 0));
  Idle(*l);
  SetCursorPos(30, RowY(*l, 2));
  Idle(*l);
  ASSERT_EQ(gListHovers.size(), 4u);
  EXPECT_EQ(gListHovers[0].entered, 0);
  EXPECT_EQ(gListHovers[0].entry, nullptr);
  EXPECT_EQ(gListHovers[1].entry, l->At(0));
  EXPECT_EQ(gListHovers[2].entered, 0);
  EXPECT_EQ(gListHovers[2].entry, l->At(0));
  EXPECT_EQ(gListHovers[3].entered, 1);
  EXPECT_EQ(gListHovers[3].entry, l->At(2));
  EXPECT_EQ(l->GetHoveredItem(), l->At(2));
  l->Draw(0);
  const MARect row = l->At(2)->GetRect();
  bool yellow = false;
  for (int32_t y = row.top; y < row.bottom; ++y)
    for (int32_t x = l->At(2)->textX; x < l->At(2)->textX + 4; ++x) yellow |= Pixel(Back(), x, y) == Pixel565(0xFFFF50);
  EXPECT_TRUE(yellow);
}

TEST_F(ListBoxTest, HoldingTheButtonBelowTheRowsScrollsARowEveryQuarterSecondAndPicksTheEdgeRow) {
  auto l = MakeList(kListNoBar | kListNoFrame);
  for (int i = 0; i < 8; ++i) l->AddItem("row", i);
  l->At(5)->enabled = false;
  SetCursorPos(30, RowY(*l, 1));
  l->SetFocus(1);
  Input().buttonHeld = 1;
  ASSERT_EQ(l->OnMouseDown(30, RowY(*l, 1), 0), 1);
  Idle(*l);
  EXPECT_EQ(l->Current(), l->At(1)) << "the current entry follows the pointer in the rows";
  const int16_t below = static_cast<int16_t>(l->ListRect().bottom + 5);
  SetCursorPos(30, below);
  std::vector<int> tops, currents;
  for (int step = 0; step < 5; ++step) {
    winapi::testing::AdvanceClock(250);
    InputUpdateClock();
    Idle(*l);
    tops.push_back(l->TopRow());
    currents.push_back(l->GetCurrentIndex());
  }
  EXPECT_EQ(tops, (std::vector<int>{1, 2, 3, 4, 4}));
  // The edge row becomes current, except the disabled one, which the list passes over.
  EXPECT_EQ(currents, (std::vector<int>{4, 4, 6, 7, 7}));
  Input().buttonHeld = 0;
  EXPECT_EQ(RunFires(), 0) << "holding fires nothing";
}

TEST_F(ListBoxTest, KeysSkipDisabledEntriesAndRemovingTheCurrentLastEntryPicksTheEnabledOneBefore) {
  auto l = MakeList(kListNoBar | kListNoFrame);
  for (const char* t : {"a", "b", "c", "d"}) l->AddItem(t, 0);
  l->At(1)->enabled = false;
  l->SetFocus(1);
  l->Select(0, false);
  EXPECT_EQ(l->OnChar(kKeyDown), 1);
  EXPECT_EQ(l->Current(), l->At(2));
  EXPECT_EQ(gListFired.count, 1) << "a move fires the list";
  EXPECT_EQ(l->OnChar(kKeyUp), 1);
  EXPECT_EQ(l->Current(), l->At(0));
  l->Select(3, false);
  l->At(2)->enabled = false;
  l->RemoveItem(l->At(3));
  EXPECT_EQ(l->Current(), l->At(0));
  EXPECT_EQ(l->FindItemByTextNoCase("A"), l->At(0));
  EXPECT_EQ(l->FindItemByText("A"), nullptr);
}

// A row's text wider than the list stops at the rows' right edge instead of running over what lies beside.
TEST_F(ListBoxTest, ATextWiderThanTheListIsCutAtTheRowsRightEdge) {
  // Below where the other tests draw their lists.
  auto l = std::make_unique<TListBoxADV>(0, 20, 80, 60, 4, font_, kListNoBar | kListNoFrame);
  l->entryHandler = Record;
  ListBoxItem* e = l->AddItem("WWWWWWWWWWWWWWWWWWWWWWWW", 0);
  l->Draw(0);
  const MARect list = l->ListRect();
  ASSERT_EQ(list.right - list.left, 60);
  int inside = 0, beyond = 0;
  for (int32_t y = list.top; y < list.bottom; ++y)
    for (int32_t x = e->textX; x < Back()->width; ++x)
      if (Pixel(Back(), x, y) == Pixel565(0xFFFFFF)) (x < list.right ? inside : beyond)++;
  EXPECT_GT(inside, 0);
  EXPECT_EQ(beyond, 0);
}

// Without a current or hovered entry either arrow key starts at the first row, and Up finds nothing above a
// disabled first row.
TEST_F(ListBoxTest, EitherArrowKeyFromNoEntryStartsAtTheFirstRow) {
  struct Case {
    const char* name;
    uint16_t key;
    bool firstDisabled;
    int expected;  // row, -1 none
  } cases[] = {
      {"down", kKeyDown, false, 0},
      {"up", kKeyUp, false, 0},
      {"down past a disabled first row", kKeyDown, true, 1},
      {"up from a disabled first row", kKeyUp, true, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto l = MakeList(kListNoBar | kListNoFrame);
    for (const char* t : {"a", "b", "c"}) l->AddItem(t, 0);
    l->At(0)->enabled = !k.firstDisabled;
    l->SetFocus(1);
    EXPECT_EQ(l->OnChar(k.key), 1);
    EXPECT_EQ(l->GetCurrentIndex(), k.expected);
  }
}

// An erase function, when set, is what erases the list: it gets the control's whole area.
TEST_F(ListBoxTest, AnEraseFunctionReplacesTheListsOwnErase) {
  auto l = MakeList(0);
  l->AddItem("a", 0);
  struct Seen {
    int calls = 0;
    MARect rect{};
  } seen;
  l->SetEraseFunction(
      [](void* argument, const MARect& rect, int) {
        auto* s = static_cast<Seen*>(argument);
        ++s->calls;
        s->rect = rect;
      },
      &seen);
  WindowDesc* background = RoleImage(kRoleErase)->window;
  Fill(background, 0x1111);
  Fill(Back(), 0x2222);
  l->Erase(0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.rect.left, l->left);
  EXPECT_EQ(seen.rect.top, l->top);
  EXPECT_EQ(seen.rect.right, l->right);
  EXPECT_EQ(seen.rect.bottom, l->bottom);
  EXPECT_EQ(Pixel(Back(), l->left + 1, l->top + 1), 0x2222) << "the list's own erase did not run";
  l->SetEraseFunction(nullptr, nullptr);
  l->Erase(0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(Pixel(Back(), l->left + 1, l->top + 1), 0x1111);
}

// A row is as tall as the list's font, and its text starts at the rows' left edge, or right of a bar on the left.
TEST_F(ListBoxTest, ARowIsTheFontsHeightAndItsTextStartsAtTheListsLeftEdge) {
  struct Case {
    const char* name;
    uint32_t style;
    bool barLeft;
  } cases[] = {
      {"no bar", kListNoBar | kListNoFrame, false},
      {"bar on the right", kListNoFrame, false},
      {"framed, bar on the left", kListBarLeft, true},
  };
  FontSelect(font_, nullptr, kAlignLeft, 0, 0, 0, 0);
  const int32_t fontHeight = FontHeight();
  ASSERT_GT(fontHeight, 0);
  // The track's width, from a list with its bar on the right.
  auto barred = MakeList(kListNoFrame);
  barred->AddItem("W", 0);
  const int32_t track = barred->ListRect().right - barred->UsableRight();
  ASSERT_GT(track, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto l = MakeList(k.style);
    ListBoxItem* first = l->AddItem("W", 0);
    l->AddItem("W", 1);
    l->Draw(0);
    EXPECT_EQ(l->RowHeight(), fontHeight);
    EXPECT_EQ(l->ListRect().bottom - l->ListRect().top, 2 * fontHeight);
    const int32_t expected = l->ListRect().left + (k.barLeft ? track + 10 : 0);
    EXPECT_EQ(first->textX, expected);
    EXPECT_EQ(first->GetRect().bottom - first->GetRect().top, fontHeight);
  }
}
