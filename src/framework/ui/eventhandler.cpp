/*
 * Hands keyboard, mouse and idle events to the elements of a list and keeps track of which one has
 * the focus. The list stores its elements as pointers in a growable array behind a memory handle,
 * and each stored pointer stands for one reference to its element. Keys go through the slots in
 * order until an element returns nonzero, while mouse buttons and focus changes follow a walk that
 * can also step into containers. The walk's position is a single field of the list, so a handler
 * that starts a walk of the same list disturbs the one in progress.
 */
#include "framework/ui/eventhandler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "framework/ui/inputstate.h"
#include "framework/core/services.h"
#include "windows.h"

namespace {

void WholeScreen(MA_EventHandler* element) {
  element->left = 0;
  element->top = 0;
  element->right = Facts().screenWidth;
  element->bottom = Facts().screenHeight;
}

// The array passes the address of a slot's bytes, not the element, so the pointer is copied out
// first; memcpy does this without assuming the bytes are aligned.
void ReleaseSlot(void* slot) {
  MA_EventHandler* element = nullptr;
  std::memcpy(&element, slot, sizeof element);
  ReleaseHandler(element);
}

}  // namespace

// Alt is tested before the character keys, so Alt with A gives kKeyAlt + 0x41, while A alone gives
// 0 because it arrives as a character. F1 (0x70) lies outside the listed ranges and gives
// kKeySpecial + 0x70.
uint16_t SpecialKeyCode(uint32_t virtualKey, bool alt) {
  if (virtualKey > 0xFF) return 0;
  if (alt) return static_cast<uint16_t>(kKeyAlt + virtualKey);
  // Keys that type a character reach the elements as that character.
  const bool typesCharacter = virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_RETURN ||
                              virtualKey == VK_ESCAPE || virtualKey == VK_SPACE ||
                              (virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z') ||
                              (virtualKey >= 0x60 && virtualKey <= 0x6F) || virtualKey >= 0xBA;
  return typesCharacter ? 0 : static_cast<uint16_t>(kKeySpecial + virtualKey);
}

// ---- element ------------------------------------------------------------------------------------------------

// Every field is set, so that an element made with plain new behaves like one from the zeroing allocator.
MA_EventHandler::MA_EventHandler()
    : left(0), top(0), right(0), bottom(0), flags(0), id(0), kind(0), codes{}, spareCode(0), data(0), refCount(0),
      userWord(0) {
  // Until its rectangle is set, an element covers the screen at the size it had at construction; a
  // later change of size is not followed.
  WholeScreen(this);
}

MA_EventHandler::MA_EventHandler(uint32_t flags_, uint16_t id_, uint16_t kind_, uint16_t firstCode, uint32_t data_)
    : MA_EventHandler() {
  flags = flags_;
  id = id_;
  kind = kind_;
  codes[0] = firstCode;
  data = data_;
}

// A result of 0 means not handled, and the list then offers the event to the next element.
int MA_EventHandler::OnMouseDown(int16_t, int16_t, uint8_t) { return 0; }
int MA_EventHandler::OnMouseUp(int16_t, int16_t, uint8_t) { return 0; }
int MA_EventHandler::OnChar(uint16_t) { return 0; }
int MA_EventHandler::OnKeyUp(uint16_t) { return 0; }
int MA_EventHandler::IsPointerOver(int16_t, int16_t, uint8_t) { return 0; }
int MA_EventHandler::OnKeyDown(uint16_t) { return 0; }
// Here 0 has another meaning: it ends the list's idle round. The default must be 1 for the
// elements behind this one to get their turn.
int MA_EventHandler::OnIdle() { return 1; }
void MA_EventHandler::Trigger(uint16_t) {}
// The list's walk uses these four results directly. Null from Next or Prev sends it on to the
// neighbouring slot, but null from First or Last ends a loop over the walk, so overrides must keep
// to that.
MA_EventHandler* MA_EventHandler::FirstFocusable() { return DoNothing(); }
MA_EventHandler* MA_EventHandler::NextFocusable() { return IgnoreEvent(); }
MA_EventHandler* MA_EventHandler::LastFocusable() { return DoNothing(); }
MA_EventHandler* MA_EventHandler::PrevFocusable() { return IgnoreEvent(); }
void MA_EventHandler::Draw(int) {}
void MA_EventHandler::Erase(int) {}
void MA_EventHandler::OnFocusChanged() {}
void MA_EventHandler::Redraw() {
  Erase(0);
  Draw(0);
}
// Disabling clears the focus mark directly, without OnFocusChanged, and a list may still hold the
// element as current. FocusPointAt restores the mark if the element is enabled again under the
// pointer.
void MA_EventHandler::Enable(int on, int redraw) {
  if (on)
    flags |= kHandlerEnabled;
  else
    flags &= ~(kHandlerEnabled | kHandlerFocus);
  if (redraw) Draw(0);
}
void MA_EventHandler::SetFocus(int on) {
  // Leaving when nothing changes keeps OnFocusChanged to real gains and losses of the focus.
  if ((on != 0) == (HasFocus() != 0)) return;
  SetFlags(kHandlerFocus, on);
  OnFocusChanged();
}
void MA_EventHandler::SetUserWord(uint32_t word) { userWord = word; }
// Without redraw only the shown mark changes, and the focus mark stays as it was. With redraw the
// mark is set before Draw and cleared after Erase, so both run while the element counts as shown.
void MA_EventHandler::Show(int on, int redraw) {
  if (!redraw) {
    SetFlags(kHandlerShown, on);
    return;
  }
  if (on) {
    flags |= kHandlerShown;
    Draw(0);
  } else {
    Erase(0);
    flags &= ~(kHandlerShown | kHandlerFocus);
  }
}
void MA_EventHandler::Activate(int on, int redraw) {
  Show(on, redraw);
  Enable(on, redraw);
}
void MA_EventHandler::SetNoArrowFocus(int on) { SetFlags(kHandlerNoArrowFocus, on); }
void MA_EventHandler::SetUserFlag(int on) { SetFlags(kHandlerUserFlag, on); }
MARect* MA_EventHandler::GetRect(MARect* out) {
  if (out) *out = MARect{left, top, right, bottom};
  return out;
}
void MA_EventHandler::DrawToBuffer(int, ImageRecord*) {}
int MA_EventHandler::HasFocus() { return (flags & kHandlerFocus) ? 1 : 0; }
int MA_EventHandler::IsShownAndEnabled() {
  return (flags & (kHandlerEnabled | kHandlerShown)) == (kHandlerEnabled | kHandlerShown) ? 1 : 0;
}
void MA_EventHandler::SetFlags(uint32_t mask, int on) {
  if (on)
    flags |= mask;
  else
    flags &= ~mask;
}
void MA_EventHandler::CopyRect(MARect* destination, const MARect* source) {
  if (destination && source) *destination = *source;
}

// The count starts at 0 and AddHandler raises it. An element in two lists (2) survives the first
// release and goes at the second; one that was never added (0) is deleted by its first release.
void ReleaseHandler(MA_EventHandler* element) {
  if (element && --element->refCount <= 0) delete element;
}

// ---- growable array -------------------------------------------------------------------------------------------

MemHandle ArrayCreate(uint32_t capacity, uint32_t elementSize, ArrayElementDestructor destructor) {
  if (elementSize == 0) return 0;
  // Room for one element more than the capacity is reserved, so capacity 20 with 4-byte elements
  // takes 84 bytes plus the header. The sum is done in 64 bits because a 32-bit product could wrap
  // and pass the limit below.
  const uint64_t bytes = (static_cast<uint64_t>(capacity) + 1) * elementSize + kArrayHeaderBytes;
  if (bytes > std::numeric_limits<int32_t>::max()) return 0;
  const MemHandle handle = MemAllocHandle(static_cast<size_t>(bytes), 0x110);
  if (!handle) return 0;
  auto* header = static_cast<ArrayHeader*>(MemLock(handle));
  if (!header) {
    MemFreeHandle(handle);
    return 0;
  }
  std::memset(header, 0, static_cast<size_t>(bytes));
  header->capacity = capacity;
  header->count = 0;
  header->elementSize = elementSize;
  header->destructor = destructor;
  MemUnlock(handle);
  return handle;
}

int ArrayAppend(MemHandle handle, const void* source, uint32_t n) {
  auto* header = static_cast<ArrayHeader*>(MemLock(handle));
  if (!header) return MEM_BADHANDLE;
  // Subtracting avoids the wrap that count + n could have, given that count never exceeds
  // capacity. A full array of 20 asked for 1 more grows to 40; with 15 of 20 used and 30 more
  // wanted it grows to 45.
  if (header->capacity - header->count < n) {
    // Grow to twice the capacity or to what is needed, whichever is larger; sizes are checked before use.
    const uint64_t wanted = std::max<uint64_t>(static_cast<uint64_t>(header->capacity) * 2,
                                               static_cast<uint64_t>(header->count) + n);
    const uint64_t bytes = wanted * header->elementSize + kArrayHeaderBytes;
    // The block may move when resized, so the lock is given up first and the header fetched again
    // afterwards. Earlier pointers into the array must not be used after an append.
    MemUnlock(handle);
    if (wanted > std::numeric_limits<uint32_t>::max() || bytes > std::numeric_limits<int32_t>::max()) return MEM_FULL;
    const int result = MemResizeHandle(handle, static_cast<size_t>(bytes), 0);
    if (result != MEM_OK) return result;
    header = static_cast<ArrayHeader*>(MemLock(handle));
    if (!header) return MEM_BADHANDLE;
    // The capacity is raised only once the larger block exists, so a failed resize leaves the
    // header describing the old one.
    header->capacity = static_cast<uint32_t>(wanted);
  }
  std::memcpy(ArrayElements(header) + static_cast<size_t>(header->count) * header->elementSize, source,
              static_cast<size_t>(n) * header->elementSize);
  header->count += n;
  MemUnlock(handle);
  return MEM_OK;
}

void ArrayRemoveAt(ArrayHeader* array, uint32_t index, uint32_t n) {
  if (!array || index >= array->count) return;
  // A run that reaches past the end is cut to what is there: with 4 elements, index 2 and n 5
  // remove two.
  n = std::min(n, array->count - index);
  uint8_t* base = ArrayElements(array);
  const size_t size = array->elementSize;
  // Take the elements out first, so that a destructor that looks at the array sees it consistent.
  std::vector<uint8_t> removed(base + index * size, base + (index + n) * size);
  std::memmove(base + index * size, base + (index + n) * size, (array->count - index - n) * size);
  array->count -= n;
  if (array->destructor)
    for (uint32_t i = 0; i < n; ++i) array->destructor(removed.data() + i * size);
}

// Compares raw bytes and removes the first match only. The destructor is not run, so what the slot
// owned passes to the caller.
int ArrayRemoveValue(ArrayHeader* array, const void* value) {
  if (!array) return 0;
  uint8_t* base = ArrayElements(array);
  const size_t size = array->elementSize;
  for (uint32_t i = 0; i < array->count; ++i) {
    if (std::memcmp(base + i * size, value, size) != 0) continue;
    std::memmove(base + i * size, base + (i + 1) * size, (array->count - i - 1) * size);
    --array->count;
    return 1;
  }
  return 0;
}

// Outstanding locks are all dropped first, so pointers obtained through them are dead after this
// call.
void ArrayDestroy(MemHandle handle, int runDestructors) {
  if (!handle) return;
  while (MemLockCount(handle) > 0) MemUnlock(handle);
  auto* header = static_cast<ArrayHeader*>(MemLock(handle));
  if (header && runDestructors && header->destructor) {
    // Copy the elements out: a destructor may destroy objects that touch other arrays.
    const size_t size = header->elementSize;
    std::vector<uint8_t> elements(ArrayElements(header), ArrayElements(header) + header->count * size);
    const ArrayElementDestructor destructor = header->destructor;
    // Emptied before the destructors run, so one that reaches this array again finds no elements
    // to release twice.
    header->count = 0;
    MemUnlock(handle);
    // Null records that the lock is already given back, which keeps the unlock below from running
    // a second time.
    header = nullptr;
    for (size_t i = 0; i < elements.size() / size; ++i) destructor(elements.data() + i * size);
  }
  if (header) MemUnlock(handle);
  MemFreeHandle(handle);
}

// ---- list -------------------------------------------------------------------------------------------------------

int32_t TMA_EventHandlerList::rememberedX = -1;
int32_t TMA_EventHandlerList::rememberedY = -1;

TMA_EventHandlerList::TMA_EventHandlerList() = default;

// The fields are cleared before the elements are released, so an element whose destructor calls
// back into the list finds it empty. Each slot gives up one reference; elements held elsewhere
// live on.
TMA_EventHandlerList::~TMA_EventHandlerList() {
  if (locked) MemUnlock(array);
  locked = nullptr;
  current = nullptr;
  const MemHandle handle = array;
  array = 0;
  ArrayDestroy(handle, 1);
}

int16_t TMA_EventHandlerList::CreateList(uint32_t capacity) {
  // Forgetting the position makes the next OnIdle treat a resting pointer as moved, so the element
  // under it can take the focus. The position is shared by all lists, and it is reset even when
  // the array already exists.
  rememberedX = rememberedY = -1;
  if (array) return 0;  // a second call keeps the elements it has
  array = ArrayCreate(capacity, sizeof(MA_EventHandler*), ReleaseSlot);
  return array ? 0 : MEM_FULL;
}

// The lock is taken once and kept, so repeated calls do not pile up locks. The pointer holds only
// until the next AddHandler, which gives the lock back.
ArrayHeader* TMA_EventHandlerList::LockList() {
  if (!locked && array) locked = static_cast<ArrayHeader*>(MemLock(array));
  return locked;
}

uint32_t TMA_EventHandlerList::Count() {
  ArrayHeader* a = LockList();
  return a ? a->count : 0;
}

// Null past the end is what stops the loops that count upwards with At(i), so they need no
// separate count.
MA_EventHandler* TMA_EventHandlerList::At(uint32_t index) {
  ArrayHeader* a = LockList();
  if (!a || index >= a->count) return nullptr;
  MA_EventHandler* element = nullptr;
  std::memcpy(&element, ArrayElements(a) + index * sizeof element, sizeof element);
  return element;
}

int16_t TMA_EventHandlerList::AddHandler(MA_EventHandler* element) {
  if (!element) return 0;
  if (!array) {
    const int16_t result = CreateList(20);
    if (result) return result;
  }
  // The append may have to move the block, which would leave the kept pointer stale; the next
  // LockList fetches a new one.
  if (locked) {
    MemUnlock(array);
    locked = nullptr;
  }
  const int result = ArrayAppend(array, &element, 1);
  // Counted only when stored, so after a failure the element still belongs to the caller.
  if (result == MEM_OK) ++element->refCount;
  return static_cast<int16_t>(result);
}

// The list's reference is not given up but passes to the caller, who must release the returned
// element or add it elsewhere. Null means it was not in the list.
MA_EventHandler* TMA_EventHandlerList::RemoveHandler(MA_EventHandler* element) {
  ArrayHeader* a = LockList();
  if (!a || !ArrayRemoveValue(a, &element)) return nullptr;
  if (current == element) current = nullptr;
  return element;
}

MA_EventHandler* TMA_EventHandlerList::FirstHandler() {
  walkIndex = 0;
  MA_EventHandler* e = At(0);
  return e ? e->FirstFocusable() : nullptr;
}

// The current slot is asked for a further inner element first, and only when it has none does the
// walk go on. A container in slot 1 that yields A and then B is thus visited twice before slot 2.
MA_EventHandler* TMA_EventHandlerList::NextHandler() {
  MA_EventHandler* e = walkIndex >= 0 ? At(static_cast<uint32_t>(walkIndex)) : nullptr;
  if (e)
    if (MA_EventHandler* inner = e->NextFocusable()) return inner;
  // The index stops at the count, one past the last slot, so more calls keep returning null and
  // PrevHandler from there finds the last slot. PrevHandler stops at -1 in the same way.
  if (walkIndex < static_cast<int32_t>(Count())) ++walkIndex;
  e = At(static_cast<uint32_t>(walkIndex));
  return e ? e->FirstFocusable() : nullptr;
}

MA_EventHandler* TMA_EventHandlerList::LastHandler() {
  walkIndex = static_cast<int32_t>(Count()) - 1;
  MA_EventHandler* e = walkIndex >= 0 ? At(static_cast<uint32_t>(walkIndex)) : nullptr;
  return e ? e->LastFocusable() : nullptr;
}

MA_EventHandler* TMA_EventHandlerList::PrevHandler() {
  MA_EventHandler* e = walkIndex >= 0 ? At(static_cast<uint32_t>(walkIndex)) : nullptr;
  if (e)
    if (MA_EventHandler* inner = e->PrevFocusable()) return inner;
  if (walkIndex >= 0) --walkIndex;
  e = walkIndex >= 0 ? At(static_cast<uint32_t>(walkIndex)) : nullptr;
  return e ? e->LastFocusable() : nullptr;
}

bool TMA_EventHandlerList::IsFocusKey(uint16_t code) const {
  return (code == kKeyTab && tabMovesFocus) || ((code == kKeyUp || code == kKeyDown) && upDownMoveFocus) ||
         ((code == kKeyLeft || code == kKeyRight) && leftRightMoveFocus);
}

// The order decides who gets a key: the focused text box, then focus movement, then Enter for the
// current element, then every slot in turn, and the help callback for an F1 nobody took.
int TMA_EventHandlerList::OnChar(uint16_t code) {
  if (keyboardNavigation) {
    // The focused box being typed in has the keys first, Escape among them (it brings back the box's text); a
    // screen's Cancel answers Escape when no box has the focus or the box refuses it.
    if (code != kKeyTab && current && current->kind == kKindTextEntry && current->OnChar(code)) return 1;
    if (IsFocusKey(code)) {
      if (Captured()) return 0;
      // The key counts as used even when no other element could take the focus.
      OnKeyDown(code);
      return 1;
    }
    if (code == kKeyEnter && current) {
      // Pointer and key movement pass over this kind, but SetCurrentHandler accepts any element,
      // so one can be current here. It gets Enter as a character instead of being triggered.
      if (current->kind == kKindNoFocus) return current->OnChar(kKeyEnter);
      current->Trigger(kKeyEnter);
      return 1;
    }
  }
  // The count is read again on each round: an element may remove itself while it handles the key.
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i)
    if (e->OnChar(code)) return 1;
  if (code == kKeyF1) return OnHelpKey(kKeyF1);
  return 0;
}

// Noting the pointer's position along with the result keeps the next OnIdle, of whichever list,
// from taking a resting pointer for a move.
void TMA_EventHandlerList::SetResult(int32_t code) {
  result = code;
  int16_t x = 0, y = 0;
  MouseGetPosition(&x, &y);
  rememberedX = x, rememberedY = y;
}

int TMA_EventHandlerList::OnKeyUp(uint16_t code) {
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i)
    if (e->OnKeyUp(code)) return 1;
  return 0;
}

int TMA_EventHandlerList::OnHelpKey(uint16_t code) { return helpCallback ? helpCallback(this, current, code) : 0; }

int TMA_EventHandlerList::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (Captured()) return 0;
  // The press's own place takes the focus, held though its button now is: a pointer that rested where the last
  // moves left it (no move came since the focus went elsewhere) presses the element under it.
  FocusPointAt(x, y, kButtonTracking);
  // Stored before the elements are asked, so their handlers can already read where the press
  // began.
  pressX = x;
  pressY = y;
  for (MA_EventHandler* e = FirstHandler(); e; e = NextHandler())
    if (e->OnMouseDown(x, y, buttons)) return 1;
  return 0;
}

int TMA_EventHandlerList::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (Captured()) return 0;
  // This goes through the held-button test, so the focus follows the release point only if Input()
  // no longer reports the button as held.
  OnPointerMove(x, y, kButtonTracking);
  for (MA_EventHandler* e = FirstHandler(); e; e = NextHandler())
    if (e->OnMouseUp(x, y, buttons)) return 1;
  return 0;
}

void TMA_EventHandlerList::OnPointerMove(int16_t x, int16_t y, uint8_t buttons) {
  // During a drag the focus stays with the element that was pressed.
  if (Input().buttonHeld) return;
  FocusPointAt(x, y, buttons);
}

void TMA_EventHandlerList::FocusPointAt(int16_t x, int16_t y, uint8_t buttons) {
  if (current && current->IsShownAndEnabled() && current->IsPointerOver(x, y, buttons)) {
    // Still the element under the pointer: one that lost its focus mark meanwhile (hidden or disabled, then shown
    // again) takes it back, as it would coming to it afresh.
    if (!current->HasFocus()) current->SetFocus(1);
    return;
  }
  // The old element loses the focus before a new one is sought, so a pointer over empty space
  // leaves no current element. Where elements overlap, the first in the walk wins.
  if (current) current->SetFocus(0);
  current = nullptr;
  for (MA_EventHandler* e = FirstHandler(); e; e = NextHandler()) {
    if (e->kind == kKindNoFocus || !e->IsShownAndEnabled() || !e->IsPointerOver(x, y, buttons)) continue;
    current = e;
    e->SetFocus(1);
    return;
  }
}

int TMA_EventHandlerList::OnIdle() {
  // Under capture only the current element gets idle time; SetCapture clears it, so none does
  // until SetCurrentHandler names one.
  if (Captured()) {
    if (current) current->OnIdle();
    return 1;
  }
  int16_t x = 0, y = 0;
  MouseGetPosition(&x, &y);
  // Only a real move may change the focus. If the pointer rests on one element and Tab moves on to
  // another, the second keeps the focus until the mouse moves.
  if (x != rememberedX || y != rememberedY) {
    OnPointerMove(x, y, 0);
    rememberedX = x;
    rememberedY = y;
  }
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i)
    if (!e->OnIdle()) return 0;
  return 1;
}

// Reversed, three elements are drawn 2, 1, 0, which puts the first on top, in line with the
// pointer search that also prefers the first. The count is taken once; null from At covers slots
// that vanish meanwhile.
void TMA_EventHandlerList::DrawAll(int flag) {
  const uint32_t n = Count();
  for (uint32_t k = 0; k < n; ++k)
    if (MA_EventHandler* e = At(reverseDrawing ? n - 1 - k : k)) e->Draw(flag);
}

void TMA_EventHandlerList::EraseAll(int flag) {
  const uint32_t n = Count();
  for (uint32_t k = 0; k < n; ++k)
    if (MA_EventHandler* e = At(reverseDrawing ? n - 1 - k : k)) e->Erase(flag);
}

// Down and Right go forwards, Up and Left backwards; Tab goes forwards unless Shift is down, which
// GetKeyState reports in its high bit. Other keys do nothing.
void TMA_EventHandlerList::OnKeyDown(uint16_t code) {
  bool forwards;
  const bool arrow = code != kKeyTab;
  if (code == kKeyDown || code == kKeyRight)
    forwards = true;
  else if (code == kKeyUp || code == kKeyLeft)
    forwards = false;
  else if (code == kKeyTab)
    forwards = !(GetKeyState(VK_SHIFT) & 0x8000);
  else
    return;
  // The walk in order; inner elements of containers take their places in it.
  std::vector<MA_EventHandler*> walk;
  for (MA_EventHandler* e = FirstHandler(); e; e = NextHandler()) walk.push_back(e);
  const int32_t n = static_cast<int32_t>(walk.size());
  if (n == 0) return;
  int32_t at = -1;
  for (int32_t i = 0; i < n; ++i)
    if (walk[i] == current) at = i;
  std::vector<MA_EventHandler*> candidates;
  if (at >= 0) {
    // Goes round the walk from the current element and leaves that one out. With n 4 and at 1,
    // forwards gives 2, 3, 0 and backwards 0, 3, 2; adding n keeps the remainder from going
    // negative. If none qualifies, the focus stays put.
    for (int32_t k = 1; k < n; ++k) candidates.push_back(walk[(forwards ? at + k : at - k + n) % n]);
  } else {
    // Without a current element the far end of the walk is where the search stops, unvisited.
    for (int32_t k = 0; k < n - 1; ++k) candidates.push_back(walk[forwards ? k : n - 1 - k]);
  }
  for (MA_EventHandler* e : candidates) {
    if (!e->IsShownAndEnabled() || e->kind == kKindNoFocus) continue;
    // Such elements are closed to the arrows only; Tab still reaches them.
    if (arrow && (e->flags & kHandlerNoArrowFocus)) continue;
    if (current) current->SetFocus(0);
    current = e;
    e->SetFocus(1);
    return;
  }
}

void TMA_EventHandlerList::SetHelpCallback(HelpCallback callback) { helpCallback = callback; }

// Sets only the pointer: no focus mark changes and no reference is taken. Remembering the position
// stops the next idle round from handing the focus to whatever lies under a resting pointer.
void TMA_EventHandlerList::SetCurrentHandler(MA_EventHandler* element) {
  current = element;
  int16_t x = 0, y = 0;
  MouseGetPosition(&x, &y);
  rememberedX = x;
  rememberedY = y;
}

// The current element is dropped whether capture goes on or off, and its focus mark is left alone.
// Call SetCurrentHandler after this, not before. ReleaseCapture keeps the current element.
void TMA_EventHandlerList::SetCapture(int on) {
  captured = on;
  current = nullptr;
}
void TMA_EventHandlerList::ReleaseCapture() { captured = 0; }

// The routine must not remove elements: the next one would slide into the slot just visited and be
// passed over.
void TMA_EventHandlerList::ForEach(void (*routine)(MA_EventHandler*)) {
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i) routine(e);
}
void TMA_EventHandlerList::ForEachWithArg(void (*routine)(MA_EventHandler*, void*), void* argument) {
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i) routine(e, argument);
}
// Each element draws or erases itself at once, in slot order whatever reverseDrawing says; hiding
// also clears the focus marks.
void TMA_EventHandlerList::ShowEach(int on) {
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i) e->Show(on, 1);
}
// Changes only the marks, so a new look appears at the next drawing. Disabling takes the focus
// mark away too.
void TMA_EventHandlerList::EnableEach(int on) {
  for (uint32_t i = 0; MA_EventHandler* e = At(i); ++i) e->Enable(on, 0);
}
