/*
 * Keeps a tree of text entries and shows it as a scrolling list with optional sub-lists and a
 * scroll bar. Changes to the tree's shape or texts end in Layout, which numbers the visible rows,
 * sizes the control and clamps the scroll position; drawing, hit tests and key steps then work
 * from those row numbers. A mouse press records what was grabbed, OnIdle carries on the drag,
 * paging or hover while time passes, and the release picks a row or toggles a sub-list. Lists
 * share one counted set of bar and icon shapes, loaded with the first list and freed with the
 * last.
 */
#include "frontend/listbox.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "frontend/dialog.h"
#include "frontend/menu.h"
#include "mmsystem.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/shapes/textdraw.h"

namespace {

// Also how far a cut text may run past the rows when no bar stands at the right.
constexpr int32_t kFrame = 6;        // the shadow frame round the rows
constexpr int32_t kLevelIndent = 12;  // each sub-list level
constexpr int32_t kBarMargin = 10;
// Both bits live in the list's style only while the bar is being pressed; the constructor strips
// them from what the caller passes.
constexpr uint32_t kBarStates = TListBoxADV::kOnThumb | TListBoxADV::kOnTrack;
constexpr uint32_t kScrollStep = 250;  // ms between steps while the button is held
constexpr int kOpenSound = 6, kCloseSound = 4;

// The shape pieces every list shares: track top, middle, bottom, thumb top, middle, bottom, plus, minus.
enum Piece { kTrackTop, kTrackMiddle, kTrackBottom, kThumbTop, kThumbMiddle, kThumbBottom, kPlus, kMinus, kPieces };
const char* const kPieceNames[kPieces] = {"track-t.fsh", "track-m.fsh", "track-b.fsh", "thumb-t.fsh",
                                          "thumb-m.fsh", "thumb-b.fsh", "plus.fsh",    "minus.fsh"};
// The count goes up in each list's constructor and down in its destructor, so the handles stay
// valid as long as one list exists.
struct Pieces {
  int users = 0;
  MemHandle files[kPieces] = {};
};
Pieces& SharedPieces() {
  static Pieces pieces;
  return pieces;
}

void AcquirePieces() {
  Pieces& p = SharedPieces();
  if (p.users++ > 0) return;
  for (int i = 0; i < kPieces; ++i) p.files[i] = LoadMenuFile(kPieceNames[i]);
}

void ReleasePieces() {
  Pieces& p = SharedPieces();
  // A release without a matching acquire is ignored, which keeps the count from going below zero.
  if (p.users <= 0 || --p.users > 0) return;
  for (MemHandle& h : p.files) {
    if (h) MemFreeHandle(h);
    h = 0;
  }
}

// The first shape of a piece, locked for the call.
template <typename Use>
auto WithPiece(int index, Use use) {
  // The callback gets null when the file is absent or fails the shape check, so each caller needs
  // its own fallback. The shape pointer holds only until the unlock and must not be kept.
  const MemHandle h = SharedPieces().files[index];
  const uint8_t* file = h ? static_cast<const uint8_t*>(MemLock(h)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(h)) == 1 ? locateshapenum(file, 0) : nullptr;
  auto result = use(shape);
  if (file) MemUnlock(h);
  return result;
}

// The fallback width keeps the layout usable when the shape cannot be read: 12 for the track and
// 10 for an icon, see below.
int32_t PieceWidth(int index, int32_t missing) {
  return WithPiece(index, [&](const uint8_t* s) { return s ? static_cast<int32_t>(shapewidth(s)) : missing; });
}
int32_t PieceHeight(int index) {
  return WithPiece(index, [](const uint8_t* s) { return s ? static_cast<int32_t>(shapeheight(s)) : 4; });
}

// Draws a piece with its top-left at (x, y), stretched to the height when one is given.
void DrawPiece(int index, int32_t x, int32_t y, int32_t height) {
  WithPiece(index, [&](const uint8_t* s) {
    // The value is a dummy: WithPiece stores its callback's result in a variable, so the callback
    // cannot return void.
    if (!s) return 0;
    if (height > 0) drawshapescaled(s, x, y, shapewidth(s), height);
    else drawshapetrans(s, x + shapecentrex(s), y + shapecentrey(s));
    return 0;
  });
}

int32_t TrackWidth() { return PieceWidth(kTrackMiddle, 12); }
int32_t IconWidth() { return PieceWidth(kPlus, 10); }

ListBoxItem* Last(ListBoxItem* first) {
  while (first && first->next) first = first->next;
  return first;
}

// Depth first, a parent before its children, and closed sub-lists are searched too. It stops at
// the first entry for which visit returns true; a visitor that always returns false sees the whole
// tree. The visitor must not free entries, since the links are read after it returns.
template <typename Visit>
ListBoxItem* Walk(ListBoxItem* first, Visit visit) {
  for (ListBoxItem* e = first; e; e = e->next) {
    if (visit(e)) return e;
    if (ListBoxItem* found = Walk(e->firstChild, visit)) return found;
  }
  return nullptr;
}

// Visible rows get the next number depth first; entries under a closed parent get -1.
void Number(ListBoxItem* first, bool visible, int* next, int* count) {
  for (ListBoxItem* e = first; e; e = e->next) {
    ++*count;
    e->row = visible ? (*next)++ : -1;
    // An open entry under a closed one stays hidden as well, because visibility is handed down
    // through each level.
    Number(e->firstChild, visible && e->open, next, count);
  }
}

// Closed sub-lists are measured too, so opening one does not change the list's width. A text 50
// wide at level 2 counts as 50 + 2 * 12 = 74.
int32_t Widest(ListBoxItem* first, int level) {
  int32_t widest = 0;
  for (ListBoxItem* e = first; e; e = e->next) {
    widest = std::max(widest, FontStringWidth(e->text.c_str(), 0) + level * kLevelIndent);
    widest = std::max(widest, Widest(e->firstChild, level + 1));
  }
  return widest;
}

}  // namespace

// ---- entries ---------------------------------------------------------------------------------------------------------

ListBoxItem* ListBoxItem::AddChild(const std::string& text_, int32_t value_) {
  return owner ? owner->AddItem(text_, value_, this) : nullptr;
}

// Neither redraws nor calls the entry handler. An entry under a closed parent becomes current but
// causes no scrolling, having no row.
void ListBoxItem::SetCurrent() {
  if (!owner) return;
  owner->current_ = this;
  owner->ScrollIntoView(this);
}

// A new text can change the automatic width, hence the layout. The entry keeps its place even in a
// sorted list.
void ListBoxItem::SetText(const std::string& text_) {
  text = text_;
  if (owner) owner->Layout();
}

// Enabling an entry again does not make it current again.
void ListBoxItem::Enable(bool on) {
  enabled = on;
  // A disabled entry is never current.
  if (!on && owner && owner->current_ == this) owner->current_ = nullptr;
}

void ListBoxItem::Open() {
  if (!firstChild || open) return;
  open = true;
  if (owner) owner->Layout();
}

void ListBoxItem::Close() {
  if (!firstChild || !open) return;
  open = false;
  if (!owner) return;
  // The current entry hidden under it gives way to its parent.
  for (ListBoxItem* p = owner->current_ ? owner->current_->parent : nullptr; p; p = p->parent)
    if (p == this) owner->current_ = this;
  // Comes after the current entry has been moved, and gives the hidden entries row -1.
  owner->Layout();
}

void ListBoxItem::Toggle() {
  if (!firstChild) return;
  if (open) {
    Close();
    return;
  }
  Open();
  if (!owner || row < 0) return;
  // The whole opened sub-list comes into view, without the entry itself scrolling out at the top.
  int lastRow = row;
  // Entries in sub-lists that are still closed have row -1 and so never raise the maximum.
  Walk(firstChild, [&](ListBoxItem* e) {
    lastRow = std::max(lastRow, e->row);
    return false;
  });
  TListBoxADV& l = *owner;
  // With 8 rows, the entry at row 5 and its last child at 9, the top becomes min(5, 2) = 2 and all
  // of it shows. With the last child at 14 it becomes min(5, 7) = 5: the entry sits at the top and
  // the tail stays below.
  if (lastRow >= l.top_ + l.rows) l.top_ = std::min(row, lastRow - l.rows + 1);
  l.ClampScroll();
}

// An entry under a closed parent gives an empty rectangle. One that is merely scrolled out gives a
// rectangle above or below the list, so a caller must not take the result as being on screen.
MARect ListBoxItem::GetRect() const {
  if (!owner || row < 0) return MARect{};
  const MARect list = owner->ListRect();
  const int32_t top = list.top + owner->RowHeight() * (row - owner->top_);
  return MARect{list.left, top, list.right, top + owner->RowHeight()};
}

// ---- the list --------------------------------------------------------------------------------------------------------

TListBoxADV::TListBoxADV(uintptr_t owner, int32_t x, int32_t y, int32_t width, int32_t rows_, MemHandle font,
                         uint32_t style_)
    : TGenericControlADV(owner, 0, 0, kKindTextEntry, kHandlerShown | kHandlerEnabled, 0, nullptr),
      style(style_ & ~(kBarStates | kListHasSubLists)),
      rows(std::max(rows_, 1)),
      colours_{Pixel565(0xFFFFFF), Pixel565(0xAAAAAA), Pixel565(0xFFFF50), Pixel565(0x0DE922)},
      font_(font) {
  AcquirePieces();
  // The box starts with no height or width. Layout works outward from its left and top, or its
  // bottom when anchored there, so these must be set before it is called.
  const int32_t f = FrameWidth();
  left = x - f;
  top = y - f;
  right = left;
  // A list anchored at the bottom grows upward from y.
  bottom = (style & kListBottomAnchored) ? y + f : top;
  // A width of zero or less leaves the list sizing itself to its widest entry.
  if (width > 0) {
    width_ = width;
    style |= kListFixedWidth;
  }
  Layout();
}

TListBoxADV::~TListBoxADV() {
  FreeChain(first_);
  ReleasePieces();
}

// Frees a chain of siblings with everything below them, and drops the hovered and current pointers
// if they point into it. The pointer that led to the chain is left as it was, so the caller must
// reset it or free its holder.
void TListBoxADV::FreeChain(ListBoxItem* first) {
  while (first) {
    ListBoxItem* next = first->next;
    FreeChain(first->firstChild);
    if (hovered_ == first) hovered_ = nullptr;
    if (current_ == first) current_ = nullptr;
    delete first;
    first = next;
  }
}

// The settable border counts only for a list without a frame; a framed one always uses the fixed
// frame width.
int32_t TListBoxADV::FrameWidth() const { return (style & kListNoFrame) ? border_ : kFrame; }

void TListBoxADV::SetBorder(int32_t width) {
  // The rows stay where they are; the control grows round them.
  const MARect rows = ListRect();
  border_ = std::max(width, 0);
  left = rows.left - border_;
  top = rows.top - border_;
  bottom = rows.bottom + border_;
  // The right edge was not set above because Layout derives it from the row area's left and the
  // width.
  Layout();
}

MARect TListBoxADV::ListRect() const {
  const int32_t f = FrameWidth();
  // A bar at the left adds this margin at the right, outside the row area. Layout adds the same
  // amount back, and the two must agree or the list would change size with each layout.
  const int32_t bar = (style & kListBarLeft) && !(style & kListNoBar) ? kBarMargin : 0;
  return MARect{left + f, top + f, right - f - bar, bottom - f};
}

// An explicit height wins, then the font's own, then 14 without a font. Asking the font also
// selects it, so code that draws must make its own selection after this call.
int32_t TListBoxADV::RowHeight() const {
  if (rowHeight_ > 0) return rowHeight_;
  if (!font_) return 14;
  FontSelect(font_, nullptr, kAlignLeft, 0, 0, 0, 0);
  return FontHeight();
}

// The bar also shows when all rows fit, with a thumb that fills the track, but not on an empty
// list.
bool TListBoxADV::HasBar() const { return !(style & kListNoBar) && first_; }

int32_t TListBoxADV::TextLeft() const {
  const MARect list = ListRect();
  return list.left + (HasBar() && (style & kListBarLeft) ? TrackWidth() + kBarMargin : 0);
}

int32_t TListBoxADV::UsableRight() const {
  const MARect list = ListRect();
  return list.right - (HasBar() && !(style & kListBarLeft) ? TrackWidth() : 0);
}

// For a framed list whose rows end at 194, text may run to 200 without a bar; with a bar 12 wide
// at the right it stops at 182.
int32_t TListBoxADV::TextLimit() const {
  const bool barRight = HasBar() && !(style & kListBarLeft);
  return UsableRight() + ((style & kListNoFrame) || barRight ? 0 : kFrame);
}

// Must run after each change to the entries, their open state or the metrics, since rows, the
// sub-list flag, the box and the scroll position are all derived here. It does not draw.
void TListBoxADV::Layout() {
  style &= ~kListHasSubLists;
  int next = 0, count = 0;
  Number(first_, true, &next, &count);
  entryCount_ = count;
  rowCount_ = next;
  if (Walk(first_, [](ListBoxItem* e) { return e->firstChild != nullptr; })) style |= kListHasSubLists;
  const int32_t f = FrameWidth();
  // Read before the edges are rewritten below: the new box keeps this one's left and top, or its
  // bottom when anchored there.
  const MARect old = ListRect();
  int32_t width = width_;
  if (!(style & kListFixedWidth)) {
    if (font_) FontSelect(font_, nullptr, kAlignLeft, 0, 0, 0, 0);
    width = font_ ? Widest(first_, 0) : 0;
    if (style & kListHasSubLists) width += IconWidth() + 2;
    if (!(style & kListNoBar)) width += TrackWidth() + 5;
  }
  // For a list of 8 rows holding 3 visible entries, the height is 3 rows, or 8 with the fixed
  // height style. More than 8 entries give 8 either way, and the rest is reached by scrolling.
  int shown = (style & kListFixedHeight) ? std::max(rowCount_, rows) : rowCount_;
  shown = std::min(shown, rows);
  const int32_t height = RowHeight() * shown;
  MARect list{old.left, old.top, old.left + width, old.top + height};
  if (style & kListBottomAnchored) list.top = old.bottom - height, list.bottom = old.bottom;
  const int32_t bar = (style & kListBarLeft) && !(style & kListNoBar) ? kBarMargin : 0;
  left = list.left - f;
  top = list.top - f;
  right = list.right + bar + f;
  bottom = list.bottom + f;
  ClampScroll();
}

void TListBoxADV::SetOrigin(int32_t x, int32_t y) {
  const int32_t f = FrameWidth();
  // The present size is kept through the move, so that a bottom-anchored list still has its proper
  // bottom edge when Layout reads it.
  const int32_t h = bottom - top, w = right - left;
  left = x - f;
  top = y - f;
  right = left + w;
  bottom = top + h;
  Layout();
}

void TListBoxADV::SetWidth(int32_t width) {
  width_ = std::max(width, 0);
  style |= kListFixedWidth;
  Layout();
}

void TListBoxADV::SetRowHeight(int32_t height) {
  rowHeight_ = height;
  Layout();
}

void TListBoxADV::SetColors(uint32_t normal, uint32_t disabled, uint32_t hovered, uint32_t current) {
  const uint32_t given[4] = {normal, disabled, hovered, current};
  const uint32_t defaults[4] = {0xFFFFFF, 0xAAAAAA, 0xFFFF50, 0x0DE922};
  // Zero stands for the default, so a colour given as zero cannot be chosen here.
  for (int i = 0; i < 4; ++i) colours_[i] = Pixel565(given[i] ? given[i] : defaults[i]);
}

void TListBoxADV::ClampScroll() {
  // With 12 visible rows and room for 8 the top ranges from 0 to 4; when all rows fit it is forced
  // to 0.
  top_ = std::clamp(top_, 0, std::max(0, rowCount_ - rows));
}

// Scrolls as little as possible: an entry above the view becomes its first row, one below becomes
// its last. Hidden entries change nothing.
void TListBoxADV::ScrollIntoView(const ListBoxItem* entry) {
  if (!entry || entry->row < 0) return;
  if (entry->row < top_) top_ = entry->row;
  if (entry->row >= top_ + rows) top_ = entry->row - rows + 1;
  ClampScroll();
}

// The list owns the new entry; the returned pointer holds until the entry is removed or the list
// is cleared or destroyed. A child added under a closed parent gets no row until the parent opens.
ListBoxItem* TListBoxADV::AddItem(const std::string& text, int32_t value, ListBoxItem* parent) {
  auto* e = new ListBoxItem;
  e->text = text;
  e->value = value;
  e->owner = this;
  e->parent = parent;
  e->enabled = !(style & kListDisplayOnly);
  ListBoxItem*& head = parent ? parent->firstChild : first_;
  // Only the top level is sorted; children keep the order in which they were added.
  if ((style & kListSorted) && !parent) {
    // Ascending byte order, an equal text after those already there.
    ListBoxItem** at = &head;
    while (*at && std::strcmp((*at)->text.c_str(), text.c_str()) <= 0) at = &(*at)->next;
    e->next = *at;
    *at = e;
  } else if (ListBoxItem* last = Last(head)) {
    last->next = e;
  } else {
    head = e;
  }
  Layout();
  return e;
}

// Goes to the front even in a sorted list.
ListBoxItem* TListBoxADV::InsertFirst(const std::string& text, int32_t value) {
  auto* e = new ListBoxItem;
  e->text = text;
  e->value = value;
  e->owner = this;
  e->enabled = !(style & kListDisplayOnly);
  e->next = first_;
  first_ = e;
  Layout();
  return e;
}

ListEntry* TListBoxADV::Insert(int row, const std::string& text, int32_t value) {
  ListBoxItem* before = FindItemByIndex(row);
  // A row that does not exist, or that belongs to a sub-list, falls back to AddItem, which puts
  // the entry at the end or at its sorted place.
  if (!before || before->parent) return AddItem(text, value);
  if (before == first_) return InsertFirst(text, value);
  auto* e = new ListBoxItem;
  e->text = text;
  e->value = value;
  e->owner = this;
  e->enabled = !(style & kListDisplayOnly);
  // The search needs no end test: before has no parent and is not the first entry, so it must lie
  // further along this chain.
  ListBoxItem* prev = first_;
  while (prev->next != before) prev = prev->next;
  e->next = before;
  prev->next = e;
  Layout();
  return e;
}

// Takes the entry out of its chain without freeing it; its children stay attached.
void TListBoxADV::Unlink(ListBoxItem* entry) {
  ListBoxItem** at = entry->parent ? &entry->parent->firstChild : &first_;
  while (*at && *at != entry) at = &(*at)->next;
  if (*at) *at = entry->next;
  entry->next = nullptr;
}

void TListBoxADV::PickNewCurrent(ListBoxItem* removed) {
  // The next enabled sibling, else the nearest enabled one before it, else none.
  ListBoxItem* pick = nullptr;
  // With siblings A, B and C, B being removed and C disabled, the choice falls on A. Hidden
  // siblings count as well.
  for (ListBoxItem* e = removed->next; e && !pick; e = e->next)
    if (e->enabled) pick = e;
  ListBoxItem* before = nullptr;
  for (ListBoxItem* e = removed->parent ? removed->parent->firstChild : first_; e && e != removed; e = e->next)
    if (e->enabled) before = e;
  current_ = pick ? pick : before;
}

void TListBoxADV::RemoveItem(ListBoxItem* entry) {
  if (!entry || entry->owner != this) return;
  // Only the list's own entries: a stale pointer is looked for first.
  if (!Walk(first_, [&](ListBoxItem* e) { return e == entry; })) return;
  // The replacement has to be chosen before Unlink, which clears the next pointer that the search
  // starts from.
  if (current_ == entry) PickNewCurrent(entry);
  else if (current_ && Walk(entry->firstChild, [&](ListBoxItem* e) { return e == current_; })) current_ = nullptr;
  Unlink(entry);
  FreeChain(entry->firstChild);
  if (hovered_ == entry) hovered_ = nullptr;
  delete entry;
  if (!first_) top_ = 0;
  Layout();
}

void TListBoxADV::RemoveChildren(ListBoxItem* entry) {
  if (!entry || entry->owner != this) return;
  // A current direct child hands over to the entry itself. If the current entry lies deeper,
  // FreeChain clears it and the list is left without one.
  for (ListBoxItem* c = entry->firstChild; c; c = c->next)
    if (c == current_) current_ = entry;
  FreeChain(entry->firstChild);
  entry->firstChild = nullptr;
  // Left open, the entry would show later children at once instead of starting closed.
  entry->open = false;
  Layout();
}

void TListBoxADV::Clear() {
  FreeChain(first_);
  first_ = current_ = hovered_ = nullptr;
  top_ = 0;
  Layout();
}

const char* TListBoxADV::GetCurrentText() const { return current_ ? current_->text.c_str() : nullptr; }
// Zero is also a legal value of an entry, so it does not prove that nothing is current.
int32_t TListBoxADV::GetCurrentData() const { return current_ ? current_->value : 0; }
// Gives -1 without a current entry, and also when the current one lies under a closed parent.
int TListBoxADV::GetCurrentIndex() const { return current_ ? current_->row : -1; }

ListBoxItem* TListBoxADV::FindItemByIndex(int row) const {
  // Hidden entries all carry -1, so without this test a search for -1 would return one of them.
  if (row < 0) return nullptr;
  return Walk(first_, [&](ListBoxItem* e) { return e->row == row; });
}
// The searches by value and text also look into closed sub-lists and return the first match, a
// parent before its children.
ListBoxItem* TListBoxADV::FindItemByData(int32_t value) const {
  return Walk(first_, [&](ListBoxItem* e) { return e->value == value; });
}
ListBoxItem* TListBoxADV::FindItemByText(const std::string& text) const {
  return Walk(first_, [&](ListBoxItem* e) { return e->text == text; });
}
ListBoxItem* TListBoxADV::FindItemByTextNoCase(const std::string& text) const {
  return Walk(first_, [&](ListBoxItem* e) { return strcasecmp(e->text.c_str(), text.c_str()) == 0; });
}

// A row that is not found leaves the list without a current entry, and the handler is still
// called, with null. Handlers must therefore accept a null entry.
void TListBoxADV::Select(int row, bool fire) {
  ListBoxItem* e = FindItemByIndex(row);
  current_ = e;
  ScrollIntoView(e);
  if (fire && entryHandler) entryHandler(this, current_);
}

// ---- the scroll bar --------------------------------------------------------------------------------------------------

void TListBoxADV::ThumbSpan(int32_t* thumbTop, int32_t* thumbBottom) {
  const MARect list = ListRect();
  const int32_t track = list.bottom - list.top;
  const int n = rowCount_;
  int32_t length = n > 0 ? (track - 10) * std::min(n, rows) / n : track - 10;
  // The minimum keeps the thumb large enough to grab in a very long list.
  length = std::max<int32_t>(length, 21);
  int32_t at = list.top + 5;
  if (n > rows) at = list.top + (track - length) * top_ / (n - rows);
  if (n <= rows) length = track - 10;
  // Kept 5 pixels inside both ends of the track.
  at = std::clamp(at, list.top + 5, std::max(list.top + 5, list.bottom - 5 - length));
  if (thumbTop) *thumbTop = at;
  if (thumbBottom) *thumbBottom = std::min(at + length, list.bottom - 5);
}

// Gives zero off the bar, else the style bit for the part hit, ready to be merged into the style.
uint32_t TListBoxADV::BarPartAt(int16_t x, int16_t y) {
  if (!HasBar()) return 0;
  const MARect list = ListRect();
  const int32_t w = TrackWidth();
  const int32_t barLeft = (style & kListBarLeft) ? list.left : list.right - w;
  if (x < barLeft || x >= barLeft + w || y < list.top || y >= list.bottom) return 0;
  int32_t t = 0, b = 0;
  ThumbSpan(&t, &b);
  return y >= t && y < b ? kOnThumb : kOnTrack;
}

// ---- pointer, keys and idle ------------------------------------------------------------------------------------------

void TListBoxADV::Redraw() {
  Erase(0);
  Draw(0);
}

ListBoxItem* TListBoxADV::RowUnder(int16_t y) const {
  const MARect list = ListRect();
  // Needed because the division rounds toward zero: a point just above the list would otherwise
  // count as its first row.
  if (y < list.top) return nullptr;
  return FindItemByIndex(static_cast<int>((y - list.top) / RowHeight()) + top_);
}

// Relies on textX, which DrawEntries sets, so the list must have been drawn since its last layout.
// With an icon 10 wide and the text at 112, x from 101 to 111 hits.
bool TListBoxADV::IconHit(const ListBoxItem* entry, int16_t x) const {
  return entry->firstChild && x > entry->textX - IconWidth() - 2 && x < entry->textX;
}

// While the button is held in the rows the current entry follows the pointer; above or below them the list scrolls
// a row at a time and the edge row becomes current.
void TListBoxADV::FollowPointer(int16_t y) {
  const MARect list = ListRect();
  const uint32_t now = timeGetTime();
  ListBoxItem* pick = nullptr;
  if (y < list.top || y >= list.bottom) {
    // Limits scrolling outside the rows to one step per interval, however often the idle call
    // comes.
    if (now - lastScroll_ < kScrollStep) return;
    lastScroll_ = now;
    const int before = top_;
    top_ += y < list.top ? -1 : 1;
    ClampScroll();
    // At either end of the list there is nothing more to scroll, and the current entry stays.
    if (top_ == before && current_) return;
    // The bottom edge row is the last one shown: with 5 rows from top 2 that is row 6, but with
    // only 3 entries in all it is row 2.
    pick = FindItemByIndex(y < list.top ? top_ : std::min(top_ + rows, rowCount_) - 1);
  } else {
    pick = RowUnder(y);
  }
  if (!pick || !pick->enabled || pick == current_) return;
  current_ = pick;
  lastScroll_ = now;
  Redraw();
}

int TListBoxADV::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (!IsShownAndEnabled() || !IsPointerOver(x, y, buttons)) return 0;
  // A list its screen made current without the focus (by keys) takes it with the press that its release needs.
  if (!HasFocus()) SetFocus(1);
  pressed = 1;
  pointerInside = 0;
  pressedWithRight = buttons & kButtonRight;
  inputBits = (buttons & kButtonDouble) ? 8 : 0;
  if (const uint32_t part = BarPartAt(x, y)) {
    // The part grabbed at the press decides what OnIdle does until the button is up, even if the
    // pointer leaves that part.
    style = (style & ~kBarStates) | part;
    if (part == kOnThumb) {
      int32_t t = 0;
      ThumbSpan(&t, nullptr);
      // The distance from the thumb's top to the pointer, kept so that the thumb does not jump
      // when the drag starts.
      grab_ = y - t;
    } else {
      lastScroll_ = timeGetTime() - kScrollStep;  // the first page at once
    }
    return 1;
  }
  // Other lists choose nothing yet: OnIdle lets the current entry follow the pointer, and the
  // release makes the choice.
  if (pickOnPress) {
    ListBoxItem* e = RowUnder(y);
    if (e && e->enabled) {
      Erase(0);
      current_ = e;
      ScrollIntoView(e);
      if (entryHandler) entryHandler(this, current_);
      Draw(0);
    }
  }
  return 1;
}

int TListBoxADV::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (!HasFocus()) return 0;
  pressed = 0;
  pointerInside = 0;
  // Saved before the bits are cleared, because the release still has to know that it ends a bar
  // press.
  const uint32_t barState = style & kBarStates;
  style &= ~kBarStates;
  if (!IsPointerOver(x, y, buttons == 0 ? kButtonTracking : buttons)) {
    SetFocus(0);
    return 0;
  }
  // A pop-up list has already acted on the press, and letting go of the bar is not a choice of a
  // row.
  if (pickOnPress || barState) return 1;
  ListBoxItem* e = RowUnder(y);
  // A release on the control but on no entry drops the current one without calling the handler.
  if (!e) {
    current_ = nullptr;
  } else if (!e->enabled) {
    return 1;
  } else if (IconHit(e, x)) {
    // Taken before Toggle flips the state, so that the sound matches the action.
    const bool opening = !e->open;
    e->Toggle();
    PlayMenuClick(opening ? kOpenSound : kCloseSound);
  } else {
    current_ = e;
    // Calls the base directly; the list's own Trigger differs only for pop-up lists, which have
    // returned above, and for the Enter key.
    TGenericControlADV::Trigger(0);
  }
  Redraw();
  return 1;
}

void TListBoxADV::Step(int direction) {
  // The rows before or after the current (or hovered) entry, never landing on a disabled one.
  ListBoxItem* from = current_ ? current_ : hovered_;
  // From no row at all either key starts at the first row.
  int row = from ? from->row + direction : 0;
  // Disabled rows are skipped in the direction of travel; if no enabled row is left that way,
  // nothing changes.
  for (; row >= 0 && row < rowCount_; row += direction) {
    ListBoxItem* e = FindItemByIndex(row);
    if (e && e->enabled) {
      Erase(0);
      current_ = e;
      ScrollIntoView(e);
      // Ends a held press, or OnIdle would pull the current entry back to the pointer.
      pressed = 0;
      // The handler runs between erasing and drawing, so what it changes is shown at once. The
      // list must still exist when it returns.
      if (fireOnMove && entryHandler) entryHandler(this, current_);
      Draw(0);
      return;
    }
  }
}

int TListBoxADV::OnChar(uint16_t code) {
  if (!IsShownAndEnabled() || !HasFocus()) return 0;
  if (code == kKeyUp || code == kKeyDown) {
    Step(code == kKeyUp ? -1 : 1);
    return 1;
  }
  // Enter is ignored while the bar is held. The key is reported as not taken even when it has
  // triggered.
  if (code == kKeyEnter && !(style & kBarStates)) {
    inputBits = 0x10;
    Trigger(code);
  }
  return 0;
}

void TListBoxADV::Trigger(uint16_t code) {
  if (code == kKeyEnter) inputBits = 0x10;
  if (pickOnPress) {
    // The round's pop-up lists act at once.
    if (entryHandler) entryHandler(this, current_);
    return;
  }
  TGenericControlADV::Trigger(code);
}

void TListBoxADV::Fire() {
  HideHelpText();
  if (entryHandler) entryHandler(this, current_);
}

int TListBoxADV::OnIdle() {
  const int result = TGenericControlADV::OnIdle();
  int16_t px = 0, py = 0;
  MouseGetPosition(&px, &py);
  // Hover: the entry under the pointer while the list has the focus.
  if (HasFocus() && hoverHandler_ != nullptr) {
    const MARect list = ListRect();
    ListBoxItem* under = PointInRect(&list, px, py) ? RowUnder(py) : nullptr;
    if (under != hovered_) {
      hoverHandler_(this, 0, hovered_);
      hovered_ = under;
      hoverHandler_(this, 1, hovered_);
      Redraw();
    }
  } else if (HasFocus()) {
    const MARect list = ListRect();
    ListBoxItem* under = PointInRect(&list, px, py) ? RowUnder(py) : nullptr;
    if (under != hovered_) {
      hovered_ = under;
      // A display-only list does not colour its hovered row, so a redraw would change nothing.
      if (!(style & kListDisplayOnly)) Redraw();
    }
  }
  const uint32_t states = style & kBarStates;
  // Ends a bar drag even if no release event has reached the list.
  if (!Input().buttonHeld) {
    style &= ~kBarStates;
    return result;
  }
  if (!states) {
    // The press was in the rows, not on the bar.
    if (pressed && !pickOnPress) FollowPointer(py);
    return result;
  }
  if (rowCount_ <= rows) return result;
  int32_t t = 0, b = 0;
  ThumbSpan(&t, &b);
  const MARect list = ListRect();
  if (states & kOnThumb) {
    // The first row follows the thumb.
    const int32_t span = std::max<int32_t>(1, (list.bottom - list.top) - (b - t));
    const int32_t offset = std::clamp<int32_t>(py - list.top - grab_, 0, span);
    // Reverses ThumbSpan, rounding to the nearest row: with a span of 108, 40 entries and 10 rows,
    // an offset of 54 gives (54 * 30 + 54) / 108 = 15.
    const int first = std::clamp(static_cast<int>((offset * (rowCount_ - rows) + span / 2) / span), 0, rowCount_ - rows);
    if (first != top_) {
      top_ = first;
      Redraw();
    }
  } else {
    const uint32_t now = timeGetTime();
    // Paging stops by itself once the thumb has come under the pointer, as the part there is then
    // no longer the track.
    if (now - lastScroll_ >= kScrollStep && BarPartAt(px, py) == kOnTrack) {
      // A page toward the pointer.
      const int page = std::max(1, rows - 1);
      const int before = top_;
      top_ += py >= b ? page : py < t ? -page : 0;
      ClampScroll();
      lastScroll_ = now;
      if (top_ != before) Redraw();
    }
  }
  return result;
}

// ---- drawing ---------------------------------------------------------------------------------------------------------

void TListBoxADV::Erase(int flag) {
  // A screen can supply its own way to restore the background; it gets the whole box, frame
  // included.
  if (eraseFunction_) {
    eraseFunction_(eraseArgument_, MARect{left, top, right, bottom}, flag);
    return;
  }
  TGenericControlADV::Erase(flag);
}

// Cuts by bytes, adding one at a time until the next would pass the width. If not even the first
// fits, the result is empty.
std::string FittingPrefix(const std::string& text, int32_t width) {
  const int32_t n = static_cast<int32_t>(text.size());
  if (FontStringWidth(text.c_str(), n) <= width) return text;
  int32_t fits = 0;
  while (fits < n && FontStringWidth(text.c_str(), fits + 1) <= width) ++fits;
  return text.substr(0, static_cast<size_t>(fits));
}

void TListBoxADV::DrawEntries(ImageRecord* drawn, ListBoxItem* first, int level, bool usable) {
  const MARect list = ListRect();
  const int32_t h = RowHeight();
  const int32_t icon = (style & kListHasSubLists) ? IconWidth() + 2 : 0;
  for (ListBoxItem* e = first; e; e = e->next) {
    if (e->row < 0) continue;
    // Set for rows scrolled out of view as well. The icon's space is kept on all rows once one
    // entry has children, so texts of a level line up.
    e->textX = TextLeft() + level * kLevelIndent + icon;
    if (e->row >= top_ && e->row < top_ + rows) {
      const int32_t y = list.top + (e->row - top_) * h;
      if (e->firstChild && drawn->window && setwindow(drawn->window)) {
        const int piece = e->open ? kMinus : kPlus;
        const int32_t iconTop = y + (h - PieceHeight(piece)) / 2;
        DrawPiece(piece, e->textX - icon, iconTop, 0);
        releasewindow();
      }
      const bool displayOnly = (style & kListDisplayOnly) != 0;
      uint16_t colour = colours_[0];
      // An unusable list or a disabled entry outranks flagged and current, which outrank hovered.
      // Entries of a display-only list are created disabled, yet are drawn in the normal colour.
      if ((!e->enabled && !displayOnly) || !usable) colour = colours_[1];
      else if (e->flagged || e == current_) colour = colours_[3];
      else if (e == hovered_ && !displayOnly) colour = colours_[2];
      FontSelect(font_, drawn, kAlignLeft, colour, 0, 0, (style & kListNoShadow) ? 0 : 1);
      // A text wider than the rows is cut at the list's edge (its frame's outer edge, or the bar), so that it never
      // runs over what lies beside the list.
      const std::string shown = FittingPrefix(e->text, TextLimit() - e->textX);
      // The row's text hangs from its top: a font whose pen does not itself step down to its base line is moved.
      FontDrawText(e->textX, y + textstate.above - textstate.fonty, shown.c_str());
      AddDirtyRect(MARect{list.left, y, list.right, y + h});
    }
    // Done even when the entry itself is scrolled out above, since its children may still be in
    // view.
    if (e->open) DrawEntries(drawn, e->firstChild, level + 1, usable);
  }
}

void TListBoxADV::Draw(int flag) {
  if (!(flags & kHandlerShown)) return;
  Erase(0);
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !drawn->window || !font_) return;
  // An empty list shows its frame only when both its height and width are fixed.
  if (!first_ && (style & (kListFixedHeight | kListFixedWidth)) != (kListFixedHeight | kListFixedWidth)) return;
  const MARect list = ListRect();
  if (!(style & kListNoFrame)) DrawShadowFrame(list, kFrame, drawn->window, nullptr);
  if (HasBar() && setwindow(drawn->window)) {
    // The track (top, stretched middle, bottom), then the thumb over it the same way.
    const int32_t x = (style & kListBarLeft) ? list.left : list.right - TrackWidth();
    const int32_t trackTop = PieceHeight(kTrackTop), trackBottom = PieceHeight(kTrackBottom);
    DrawPiece(kTrackTop, x, list.top, 0);
    // At least 1, because DrawPiece takes a height of zero as a request for the natural size. The
    // same holds for the thumb's middle.
    DrawPiece(kTrackMiddle, x, list.top + trackTop, std::max<int32_t>(1, list.bottom - list.top - trackTop - trackBottom));
    DrawPiece(kTrackBottom, x, list.bottom - trackBottom, 0);
    int32_t t = 0, b = 0;
    ThumbSpan(&t, &b);
    const int32_t thumbTop = PieceHeight(kThumbTop), thumbBottom = PieceHeight(kThumbBottom);
    DrawPiece(kThumbTop, x, t, 0);
    DrawPiece(kThumbMiddle, x, t + thumbTop, std::max<int32_t>(1, b - t - thumbTop - thumbBottom));
    DrawPiece(kThumbBottom, x, b - thumbBottom, 0);
    releasewindow();
  }
  DrawEntries(drawn, first_, 0, IsShownAndEnabled() != 0);
  AddDirtyRect(MARect{left, top, right, bottom});
  // With a zero flag the area is only marked as changed, and the caller brings it to the screen.
  if (flag && DisplayMgr().open) UpdateScreen();
}

// ---- in a dialog -----------------------------------------------------------------------------------------------------

TDlogListBoxADV::TDlogListBoxADV(CDialogADV* dialog_, int32_t x, int32_t y, int32_t width, int32_t rows_,
                                 MemHandle font, uint32_t style_)
    : TListBoxADV(reinterpret_cast<uintptr_t>(dialog_), x, y, width, rows_, font, style_), dialog(dialog_) {}

void TDlogListBoxADV::Erase(int flag) {
  if (!dialog) {
    TListBoxADV::Erase(flag);
    return;
  }
  // Inside a dialog the dialog restores what lies under the list, and an erase function set on the
  // list is not used.
  dialog->RestoreRect(MARect{left, top, right, bottom});
  if (flag && DisplayMgr().open) UpdateScreen();
}

int TOvlListBoxADV::OnChar(uint16_t code) {
  // Set only for the length of this call, so a handler run from it can tell a key from the
  // pointer.
  keyed = true;
  const int taken = TListBoxADV::OnChar(code);
  keyed = false;
  return taken;
}
