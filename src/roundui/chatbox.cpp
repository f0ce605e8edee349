/*
 * Shows chat lines over the golf view in a network round and lets the player type new ones. A
 * printable key opens the edit strip through OnChar, and Send packs the typed text into a record
 * for the network. AddLine puts text into the history panel, where OnIdle ages it out from the
 * oldest line on. Both panels darken the screen beneath them, so each is erased before it is drawn
 * again. Measuring and wrapping work with the currently selected font, which must therefore be
 * chosen first. One box exists at a time, reached through ChatBox.
 */
#include "roundui/chatbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/golferfile.h"
#include "golf/golfmsg.h"
#include "mmsystem.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/gameui.h"
#include "roundui/inroundbutton.h"
#include "roundui/shotclock.h"
#include "roundui/targeting.h"
#include "roundui/uitext.h"

namespace {

TGameChat* gChat = nullptr;

int32_t Margin() {
  static constexpr int32_t kMargins[5] = {8, 10, 10, 15, 15};
  return kMargins[std::clamp(static_cast<int>(Facts().sizeSetting), 0, 4)];
}

// Selects the standard font as a side effect; without that font, 10 pixels stand in so the layout
// still has a height.
int32_t LineHeight() {
  if (!StandardFonts[0]) return 10;
  FontSelect(StandardFonts[0], DrawnImage(), 0, 0, 0, 0, 0);
  return FontHeight();
}

// Darkens a rectangle of the screen under a panel of text.
void Darken(const MARect& r) {
  ImageRecord* screen = DrawnImage();
  if (!screen || !screen->window || screen->window->depth != 16) return;
  WindowDesc* w = screen->window;
  for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, w->height); ++y) {
    auto* px = reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(y) * w->rowbytes);
    // Halves the three colour channels of a 5-6-5 pixel in one step. The mask clears the bits that
    // the shift pushes into the neighbouring channel: 0xFFFF becomes 0x7FFF, then 0x7BEF.
    for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w->width); ++x)
      px[x] = static_cast<uint16_t>((px[x] >> 1) & 0x7BEF);
  }
}

// Lines of `text` that fit `width` pixels in the selected font, broken at blanks where one is near.
std::vector<std::string> Wrap(const std::string& text, int32_t width) {
  std::vector<std::string> rows;
  std::string rest = text;
  while (!rest.empty()) {
    // A row takes at least one character, so the loop ends even when `width` is narrower than a
    // letter. The search for a blank includes position `fit` itself, so a word that just fits
    // stays whole. With "hello world" and room for 8 characters, the blank at 5 gives "hello",
    // then "world". Empty text gives no rows.
    size_t fit = rest.size();
    while (fit > 1 && FontStringWidth(rest.c_str(), static_cast<int32_t>(fit)) > width) --fit;
    if (fit < rest.size()) {
      const size_t blank = rest.rfind(' ', fit);
      if (blank != std::string::npos && blank > 0) fit = blank;
    }
    rows.push_back(rest.substr(0, fit));
    rest.erase(0, fit);
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  }
  return rows;
}

}  // namespace

TGameChat* ChatBox() { return gChat; }

bool ChatBoxWanted(const TGame* g) { return g && g->IsNetworkGame() && g->players && g->players->CountActivePlayers() > 1; }

namespace {

// The targeting arc, when it is shown, goes while the box first appears or last goes, and comes back after.
TargetingArcEventHandler* ShownArc() {
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  return arc && arc->drawn ? arc : nullptr;
}

}  // namespace

// The 53% is cut to whole pixels, so a 640-wide screen gives 339 unless the shot clock reaches
// further right.
int32_t ChatHistoryLeft(int32_t screenWidth) { return std::max(static_cast<int32_t>(screenWidth * 0.53), ShotClockReach()); }

// Returns the existing box if there is one, and null when memory runs out. The constructor itself
// records the new box in gChat.
TGameChat* CreateChatBox() {
  if (gChat) return gChat;
  return new (std::nothrow) TGameChat;
}

TGameChat::TGameChat() : MA_EventHandler(kHandlerShown | kHandlerEnabled, 0, 0, 0, 0) {
  gChat = this;
  const int32_t w = Facts().screenWidth, h = Facts().screenHeight, m = Margin(), line = LineHeight();
  history = MARect{ChatHistoryLeft(w), m, w - m, line * 5 + m + 5};
  // The strip is one text line plus 7 pixels high and sits on the bottom margin. Its editor may
  // fail to allocate, so the methods here test editLine before using it.
  editBox = MARect{m + 100, h - m - line - 7, m + 100 + static_cast<int32_t>(std::lround(w * 0.45)), h - m};
  expiry = timeGetTime() + kLineLife;
  editLine = new (std::nothrow) TGameChatEdit(editBox, StandardFonts[0]);
}

// Clears the two shared pointers only where they still name this box, so a different box
// registered there is left alone.
TGameChat::~TGameChat() {
  delete editLine;
  if (gChat == this) gChat = nullptr;
  if (InRound().chat == this) InRound().chat = nullptr;
}

// Must wrap at the same width as DrawHistory, the panel less 5 pixels on each side, or the row
// limit would not match what is drawn.
int TGameChat::WrappedRows() const {
  if (!StandardFonts[0]) return static_cast<int>(lines.size());
  FontSelect(StandardFonts[0], DrawnImage(), 0, 0, 0, 0, 0);
  int rows = 0;
  for (const std::string& l : lines) rows += static_cast<int>(Wrap(l, history.right - history.left - 10).size());
  return rows;
}

void TGameChat::AddLine(const std::string& line) {
  if (lines.size() >= kLines) DropOldest("pushed out");
  // Looked up before the line is added, because the arc has to step aside only when the panel
  // first appears.
  TargetingArcEventHandler* arc = lines.empty() ? ShownArc() : nullptr;
  if (arc) arc->Erase(0);
  lines.push_back(line.substr(0, kChatLineLimit));
  WriteLogLine(("Chat line: " + lines.back()).c_str());
  DrawHistory();
  // The ageing clock restarts when one line stands alone after the draw. A line that joins others
  // leaves the clock running, so the oldest keeps its remaining time.
  if (lines.size() == 1) {
    if (arc) arc->Draw(0);
    expiry = timeGetTime() + kLineLife;
  }
}

// Needs at least one line; the callers check this first.
void TGameChat::DropOldest(const char* why) {
  WriteLogLine(("Chat line " + std::string(why) + ": " + lines.front()).c_str());
  lines.erase(lines.begin());
}

void TGameChat::DrawHistory() {
  // Has to come before the left edge is recomputed, since erasing restores the rectangle that was
  // drawn. It also keeps Darken from halving pixels that are already dark.
  if (historyDrawn) EraseHistory();
  // A shot clock made after the box moves the column right of it.
  history.left = ChatHistoryLeft(Facts().screenWidth);
  // Long lines wrap: the oldest go until the text fits four rows.
  while (lines.size() > 1 && WrappedRows() > static_cast<int>(kLines)) DropOldest("pushed out");
  if (lines.empty() || !StandardFonts[0]) return;
  ImageRecord* screen = DrawnImage();
  if (!screen || !screen->window) return;
  Darken(history);
  SelectRoundFont(StandardFonts[0], screen, kAlignLeft, 0xFFFFFF, 0);
  const int32_t line = FontHeight(), ascent = SelectedFontAscent();
  int32_t y = history.top + 5;
  // The four places as one block, a line each; the places not held are empty and take no row.
  const std::string held[kLines] = {lines.size() > 0 ? lines[0] : "", lines.size() > 1 ? lines[1] : "",
                                    lines.size() > 2 ? lines[2] : "", lines.size() > 3 ? lines[3] : ""};
  char block[4 * (kChatLineLimit + 2) + 1];
  std::snprintf(block, sizeof block, "%s\n%s\n%s\n%s\n", held[0].c_str(), held[1].c_str(), held[2].c_str(),
                held[3].c_str());
  // Splits the block at its newlines; an empty place yields no rows from Wrap, so `y` does not
  // move for it.
  for (const char* at = block; *at;) {
    const char* end = std::strchr(at, '\n');
    const std::string l(at, end ? static_cast<size_t>(end - at) : std::strlen(at));
    at = end ? end + 1 : at + l.size();
    for (const std::string& row : Wrap(l, history.right - history.left - 10)) {
      FontDrawText(history.left + 5, y + ascent, row.c_str());
      y += line;
    }
  }
  MarkRect16(Svc().scene->GolfViewOverlay(), history, false);
  AddDirtyRect(history);
  historyDrawn = true;
}

// Sets the overlay marks back to true, the reverse of what drawing does, without touching the
// drawn flags or the screen.
void TGameChat::Unmask() {
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  if (!overlay.pixels) return;
  MarkRect16(overlay, history, true);
  if (editLine) editLine->Unmask();
}

void TGameChat::EraseHistory() {
  if (!historyDrawn) return;
  RestoreViewRect(history);
  historyDrawn = false;
}

TGameChatEdit::TGameChatEdit(const MARect& r, MemHandle f)
    // Only the length limits the line: it may run past its strip's width, and any character is chat.
    : TTextEditBoxADV(r.left + 4, r.top + 3, 0x3FFFFFFF, f, 0, "", static_cast<int32_t>(TGameChat::kEditLimit)),
      box(r) {
  acceptsAllCharacters = 1;
  // Shown only while the person types.
  flags &= ~(kHandlerShown | kHandlerEnabled);
  SetColors(0xFFFF50, 0, 0xFFFF50, 0x00AA00);
}

void TGameChatEdit::Draw(int) {
  // `shown` records that the strip is on the screen, while kHandlerShown says that it may be
  // drawn.
  if (!(flags & kHandlerShown) || !GameUIManager().chatAllowed || !font) return;
  if (shown) Erase(0);
  ImageRecord* screen = DrawnImage();
  if (!screen || !screen->window) return;
  Darken(box);
  SelectRoundFont(font, screen, kAlignLeft, 0xFFFF50, 0);
  const std::string line = Text() + "_";
  FontDrawText(box.left + 4, box.top + 3 + SelectedFontAscent(), line.c_str());
  MarkRect16(Svc().scene->GolfViewOverlay(), box, false);
  AddDirtyRect(box);
  shown = 1;
}

void TGameChatEdit::Erase(int) {
  if (!shown) return;
  RestoreViewRect(box);
  shown = 0;
}

// A press outside drops the focus and is returned as not taken, so it can go on to other handlers.
int TGameChatEdit::OnMouseDown(int16_t x, int16_t y, uint8_t) {
  const bool inside = shown && x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  SetFocus(inside ? 1 : 0);
  return inside ? 1 : 0;
}

void TGameChatEdit::Unmask() {
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  if (overlay.pixels) MarkRect16(overlay, box, true);
}

void TGameChat::DrawEdit() {
  if (!editLine) return;
  editLine->Draw(0);
}

void TGameChat::EraseEdit() {
  if (editLine) editLine->Erase(0);
}

void TGameChat::StartEditing() {
  editing = true;
  if (!editLine) return;
  // The list's keys go to the edit line while the person types.
  if (RoundListCurrent()) CurrentHandlerList()->SetResult(0);
  editLine->Erase(0);
  // Activation precedes drawing because Draw returns at once unless kHandlerShown is set.
  editLine->Activate(1, 0);
  editLine->SetFocus(1);
  editLine->Draw(0);
}

// Leaves the typed text in place, which lets Resume carry on with it after Suspend.
void TGameChat::StopEditing() {
  editing = false;
  if (!editLine) return;
  editLine->Erase(0);
  editLine->Activate(0, 0);
}

// An empty line just closes the strip. Nothing is added to the history here.
void TGameChat::Send() {
  const std::string text = EditText();
  StopEditing();
  if (text.empty()) return;
  uint8_t record[kChatRecordBytes];
  // Signed with this machine's network golfer, as its lines in the lobby are: a fixed name would show every line
  // as the same golfer's.
  WriteChatRecord(text, std::string(NetGolferName, strnlen(NetGolferName, sizeof NetGolferName)), record);
  Svc().network->SendBlock(-1, kGolfChat, record, sizeof record);
  if (editLine) editLine->SetText("");
}

int TGameChat::OnChar(uint16_t code) {
  if (!GameUIManager().chatAllowed) return 0;
  if (editing) {
    // Code 27 and Enter both lead to Send; while editing, every key counts as taken, even when no
    // edit line exists.
    if (code == 27 || code == kKeyEnter) Send();
    else if (editLine) editLine->OnChar(code);
    return 1;
  }
  // A blank (32) does not open the strip, though it can be typed once editing has begun.
  if (code < 33 || code > 126) {
    // Not chat: the edit line lets go of the keyboard, and the key goes on to the round.
    if (editLine) editLine->SetFocus(0);
    return 0;
  }
  // The key that opens the strip is also its first character, so the strip must be open before the
  // key is passed on.
  StartEditing();
  if (editLine) editLine->OnChar(code);
  return 1;
}

int TGameChat::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  if (!GameUIManager().chatAllowed || !editLine) return 0;
  return editLine->OnMouseDown(x, y, buttons);
}

int TGameChat::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (!editing) return 0;
  if (editLine && editLine->HasFocus()) editLine->OnMouseUp(x, y, buttons);
  return 1;
}

// Takes key releases during typing so that the round does not act on them.
int TGameChat::OnKeyUp(uint16_t) { return editing && GameUIManager().chatAllowed ? 1 : 0; }

int TGameChat::OnIdle() {
  const uint32_t now = timeGetTime();
  // Pushing the expiry forward here stops lines from ageing while the box is disabled or chat is
  // off.
  if (!(flags & kHandlerEnabled) || !GameUIManager().chatAllowed) {
    expiry = now + kLineLife;
    return 1;
  }
  // The signed difference survives the millisecond clock's wrap: with expiry 0xFFFFFFF0 and now 5
  // it is 21, so the line has expired.
  if (static_cast<int32_t>(now - expiry) > 0) {
    expiry = now + kLineLife;
    if (!lines.empty()) {
      DropOldest("aged");
      if (lines.empty()) {
        TargetingArcEventHandler* arc = ShownArc();
        if (arc) arc->Erase(0);
        EraseHistory();
        if (arc) arc->Draw(0);
      } else {
        DrawHistory();
      }
    }
  }
  // The handlers after it in the round's list (the shot clock, the targeting arc) get their pass too.
  return 1;
}

void TGameChat::Draw(int) {
  if (!GameUIManager().chatAllowed) return;
  if (!lines.empty()) DrawHistory();
  if (editing) DrawEdit();
}

// Keeps the lines and the editing state, so a later Draw brings both panels back.
void TGameChat::Erase(int) {
  EraseHistory();
  EraseEdit();
}

// wasEditing is set but never cleared here, so a second Suspend before Resume does not forget the
// open edit line.
void TGameChat::Suspend() {
  if (editing) {
    wasEditing = true;
    WriteLogLine(("Chat edit line set aside: " + EditText()).c_str());
  }
  StopEditing();
  EraseHistory();
}

// Reopens the edit strip only; the history returns with the next Draw or added line.
void TGameChat::Resume() {
  if (!wasEditing) return;
  wasEditing = false;
  StartEditing();
  WriteLogLine(("Chat edit line taken up again: " + EditText()).c_str());
}
