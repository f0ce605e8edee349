// The list box: rows of texts with a user value in one font, sub-lists that open and close on plus and minus icons,
// a current and a hovered entry, disabled entries, a scroll bar of shape pieces, keys, auto-scrolling while the
// button is held, and the click-sound fire protocol: its click handler gets the current entry.
#pragma once

#include <string>

#include "frontend/control.h"

class CDialogADV;
class TListBoxADV;

// One entry, owned by its list.
struct ListBoxItem {
  int32_t row = -1;  // among the visible rows of the whole list; -1 while a closed parent hides it
  std::string text;
  int32_t value = 0;  // the caller's
  TListBoxADV* owner = nullptr;
  ListBoxItem* next = nullptr;
  ListBoxItem* firstChild = nullptr;
  ListBoxItem* parent = nullptr;
  bool open = false;
  bool enabled = true;
  int32_t textX = 0;     // the text's left edge as last drawn; the plus or minus icon lies just left of it
  bool flagged = false;  // drawn in the current entry's colour

  ListBoxItem* AddChild(const std::string& text, int32_t value);
  void SetCurrent();
  void SetText(const std::string& text);
  void Enable(bool on);
  void Open();
  void Close();
  void Toggle();
  MARect GetRect() const;
};
using ListEntry = ListBoxItem;

// The longest start of the text that is at most `width` pixels wide in the selected font.
std::string FittingPrefix(const std::string& text, int32_t width);

// List styles.
constexpr uint32_t kListBottomAnchored = 0x01, kListSorted = 0x02, kListNoBar = 0x04, kListNoShadow = 0x08,
                   kListFixedHeight = 0x20, kListFixedWidth = 0x40, kListNoFrame = 0x80, kListBarLeft = 0x100,
                   kListDisplayOnly = 0x200, kListHasSubLists = 0x8000;

// Its kind lets the arrow keys reach it before they move the focus.
class TListBoxADV : public TGenericControlADV {
 public:
  using EntryHandler = void (*)(TListBoxADV* list, ListEntry* entry);
  // Called with 0 and the entry the pointer left, then 1 and the one it entered (either may be null).
  using HoverHandler = void (*)(TListBoxADV* list, int entered, ListBoxItem* entry);
  // A width of 0 lets the list take the width of its widest text.
  TListBoxADV(uintptr_t owner, int32_t x, int32_t y, int32_t width, int32_t rows, MemHandle font, uint32_t style);
  ~TListBoxADV() override;
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override;
  int OnChar(uint16_t code) override;
  int OnIdle() override;  // hover, the held button's drags, pages and auto-scroll
  void Trigger(uint16_t code) override;
  void Fire() override;  // the click handler with the current entry
  void Draw(int flag) override;
  void Erase(int flag) override;
  int IsShownAndEnabled() override { return MA_EventHandler::IsShownAndEnabled() && entryHandler; }

  ListBoxItem* AddItem(const std::string& text, int32_t value, ListBoxItem* parent = nullptr);
  ListBoxItem* InsertFirst(const std::string& text, int32_t value);
  void RemoveItem(ListBoxItem* entry);
  void RemoveChildren(ListBoxItem* entry);
  void Clear();
  void SetOrigin(int32_t x, int32_t y);
  void SetWidth(int32_t width);
  void SetRowHeight(int32_t height);  // 0: the font's height
  // 0 for any of them keeps its default (white, grey, yellow, green).
  void SetColors(uint32_t normal, uint32_t disabled, uint32_t hovered, uint32_t current);
  void SetHoverCallback(HoverHandler handler) { hoverHandler_ = handler; }
  // Replaces the list's own erase (the area of the whole control) when set.
  using EraseFunction = void (*)(void* argument, const MARect& rect, int toScreen);
  void SetEraseFunction(EraseFunction function, void* argument) {
    eraseFunction_ = function;
    eraseArgument_ = argument;
  }
  const char* GetCurrentText() const;
  int32_t GetCurrentData() const;
  int GetCurrentIndex() const;
  ListBoxItem* GetHoveredItem() const { return hovered_; }
  // Depth first over the entries and their sub-lists; the first match.
  ListBoxItem* FindItemByIndex(int row) const;
  ListBoxItem* FindItemByData(int32_t value) const;
  ListBoxItem* FindItemByText(const std::string& text) const;
  ListBoxItem* FindItemByTextNoCase(const std::string& text) const;
  // Width, row numbers and height for the entries now in the list.
  void Layout();

  // The flat lists' short forms: rows count the visible entries.
  ListEntry* Add(const std::string& text, int32_t value, bool front = false) {
    return front ? InsertFirst(text, value) : AddItem(text, value);
  }
  ListEntry* Insert(int row, const std::string& text, int32_t value);  // before that top-level row (past the end: added)
  void Remove(ListEntry* entry) { RemoveItem(entry); }
  ListEntry* Current() const { return current_; }
  ListEntry* At(int row) const { return FindItemByIndex(row); }
  ListEntry* Find(const std::string& text) const { return FindItemByText(text); }
  ListEntry* FindValue(int32_t value) const { return FindItemByData(value); }
  int RowOf(const ListEntry* entry) const { return entry && entry->owner == this ? entry->row : -1; }
  int Size() const { return rowCount_; }
  int Count() const { return entryCount_; }  // every entry, sub-lists included
  // Makes the row current (-1 none), scrolled into view; the handler runs when asked.
  void Select(int row, bool fire);
  int TopRow() const { return top_; }
  int32_t RowHeight() const;

  // The rows' rectangle (the control's less its frame and its bar's margin) and the text area in it.
  MARect ListRect() const;
  // A list without the shadow frame may keep a border of its own round its rows (0: none), drawn by the class
  // that asks for it; the rows keep their place and the control's rectangle grows round them.
  void SetBorder(int32_t width);
  int32_t FrameWidth() const;
  int32_t TextLeft() const;
  int32_t TextLimit() const;  // where a row's text is cut
  int32_t UsableRight() const;
  // The scroll bar: 0 outside, kOnThumb, kOnTrack; the thumb's place now (top, bottom).
  static constexpr uint32_t kOnThumb = 0x2000, kOnTrack = 0x4000;
  uint32_t BarPartAt(int16_t x, int16_t y);
  void ThumbSpan(int32_t* thumbTop, int32_t* thumbBottom);
  bool HasBar() const;

  EntryHandler entryHandler = nullptr;
  uint8_t inputBits = 0;  // 8 the last pick was a double click, 0x10 it came with Enter
  uint32_t style;
  int32_t rows;             // the most rows the window shows
  bool fireOnMove = true;   // the arrow keys' moves fire the control
  bool pickOnPress = false;  // a press picks and fires at once, without the click (the round's pop-up lists)

 protected:
  // The whole list from scratch.
  void Redraw() override;

 private:
  friend struct ListBoxItem;
  ListBoxItem* RowUnder(int16_t y) const;
  void FollowPointer(int16_t y);
  void Step(int direction);
  void ScrollIntoView(const ListBoxItem* entry);
  void ClampScroll();
  void FreeChain(ListBoxItem* first);
  bool IconHit(const ListBoxItem* entry, int16_t x) const;
  void DrawEntries(ImageRecord* drawn, ListBoxItem* first, int level, bool usable);
  void Unlink(ListBoxItem* entry);
  void PickNewCurrent(ListBoxItem* removed);

  ListBoxItem* first_ = nullptr;
  ListBoxItem* current_ = nullptr;
  ListBoxItem* hovered_ = nullptr;
  HoverHandler hoverHandler_ = nullptr;
  EraseFunction eraseFunction_ = nullptr;
  void* eraseArgument_ = nullptr;
  int entryCount_ = 0, rowCount_ = 0;
  int top_ = 0;
  int32_t width_ = 0;  // the rows' width when fixed
  int32_t grab_ = 0;
  int32_t rowHeight_ = 0;
  int32_t border_ = 0;
  uint32_t lastScroll_ = 0;
  uint16_t colours_[4];
  MemHandle font_;
};

// A list inside a dialog: it erases by having the dialog repaint its panel under it.
class TDlogListBoxADV : public TListBoxADV {
 public:
  TDlogListBoxADV(CDialogADV* dialog, int32_t x, int32_t y, int32_t width, int32_t rows, MemHandle font, uint32_t style);
  void Erase(int flag) override;
  CDialogADV* dialog;
};

// A list that drops down over its screen: the arrow keys move through it without choosing, a click or Enter
// chooses (its click handler reads `keyed` to tell a move from a choice).
class TOvlListBoxADV : public TListBoxADV {
 public:
  using TListBoxADV::TListBoxADV;
  int OnChar(uint16_t code) override;
  bool keyed = false;  // set while a key is handled: an arrow moves, it does not choose
};

// The practice menu's drop-down list, of the same behaviour. No path of the program opens the practice menu.
class TPracticeOvlListBoxADV : public TOvlListBoxADV {
 public:
  using TOvlListBoxADV::TOvlListBoxADV;
};
