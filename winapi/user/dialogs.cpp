// Modal dialogs built from templates registered in code, their buttons and texts, and string tables.
//
// A dialog is a real window of the class "#32770" with one child window per control, so that window calls
// (GetWindowRect, SetWindowPos, SetWindowTextA, SetFocus) work on it as on any other. It is answered by the test
// hook; else it is shown by the host, drawn here, and taken by mouse and keys (a headless run with an input
// script plays its clicks and keys on it); else by a person on the terminal, or by pressing its default button
// (see winapi/README.md).
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "winapi/host/host.h"
#include "winapi/kernel/internal.h"
#include "winapi/kernel/statusfile.h"
#include "winapi/testing.h"

namespace {

using winapi::dialogs::ControlTemplate;
using winapi::dialogs::DialogTemplate;

// One child window of a dialog, with what the window itself does not hold. `style` is the
// template's: button type, WS_GROUP and WS_TABSTOP are read from it, while WS_DISABLED and
// WS_VISIBLE are asked of the live window, which may have changed since.
struct Control {
  int id = 0;
  HWND window = nullptr;
  std::string className;
  DWORD style = 0;
  UINT check = BST_UNCHECKED;
};

// Lives on the stack of DialogBoxParamA; Running() points to it from the moment its controls are
// complete until it has been driven. `controls` must not grow in that time, since FindControl and
// FindControlWindow hand out pointers into it.
struct Dialog {
  HWND window = nullptr;
  int templateId = 0;
  DLGPROC procedure = nullptr;
  std::vector<Control> controls;  // in template order
  // Set by EndDialog and watched by the loops that drive the dialog; the window itself stays until
  // DialogBoxParamA destroys it.
  bool ended = false;
  INT_PTR result = 0;
  int pressed = 0;  // the control the pointer went down on, while it is held
};

// Guards the templates, strings, running list and hook. It is not recursive and FindDialog and
// FindControlWindow take it, so it must be free whenever a dialog procedure or the hook is called.
std::mutex g_lock;
// Built on first use, so a template registered by another file's static initializer finds the map
// ready whatever the order of initialization.
std::map<int, DialogTemplate>& Templates() {
  static std::map<int, DialogTemplate> templates;
  return templates;
}
std::map<UINT, std::string>& Strings() {
  static std::map<UINT, std::string> strings;
  return strings;
}
// Dialogs running now, innermost last. Only the thread that runs a dialog touches its record.
std::vector<Dialog*>& Running() {
  static std::vector<Dialog*> running;
  return running;
}
winapi::testing::DialogHook& Hook() {
  static winapi::testing::DialogHook hook;
  return hook;
}

// Forgets the hook only: templates and strings stay registered across a reset.
void ResetDialogs() {
  std::lock_guard<std::mutex> guard(g_lock);
  Hook() = nullptr;
}
void RegisterReset() {
  // A static's initializer runs once, so ResetDialogs is registered a single time however often
  // this is called; the comma expression merely supplies a value to keep.
  static const bool registered = (winapi::internal::OnReset(ResetDialogs), true);
  (void)registered;
}

// Null for a window whose dialog is not in Running(), which includes a dialog still being created
// or already being destroyed. The lock is released on return, so the pointer is good only while
// that dialog runs.
Dialog* FindDialog(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (Dialog* d : Running())
    if (d->window == window) return d;
  return nullptr;
}

// Takes a null dialog so that callers can pass FindDialog's result straight in. Where several
// controls share an id, the first in template order is found.
Control* FindControl(Dialog* dialog, int id) {
  if (!dialog) return nullptr;
  for (Control& c : dialog->controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Searches the controls of all running dialogs; `owner` is written only when the window is found.
Control* FindControlWindow(HWND window, Dialog** owner) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (Dialog* d : Running())
    for (Control& c : d->controls)
      if (c.window == window) {
        if (owner) *owner = d;
        return &c;
      }
  return nullptr;
}

// BS_PUSHBUTTON is 0, so a control that is no button needs a value outside the type mask, or a
// static text would pass for a push button.
DWORD ButtonType(const Control& c) { return c.className == "BUTTON" ? (c.style & BS_TYPEMASK) : 0xFFFFFFFF; }
bool IsPushButton(const Control& c) {
  DWORD type = ButtonType(c);
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}
bool IsRadio(const Control& c) {
  DWORD type = ButtonType(c);
  return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// The dialog's procedure sees a message first, and a nonzero answer ends the matter, for WM_CLOSE
// too. WM_INITDIALOG is kept from it here because DialogBoxParamA calls the procedure with that
// message directly.
LRESULT CALLBACK DialogWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Dialog* dialog = FindDialog(window);
  if (dialog && dialog->procedure && message != WM_INITDIALOG) {
    INT_PTR handled = dialog->procedure(window, message, wParam, lParam);
    if (handled) return handled;
  }
  if (message == WM_CLOSE) {
    // Closing is the dialog's Cancel: a procedure that handles no Cancel keeps its dialog up.
    if (dialog && dialog->procedure) dialog->procedure(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return 0;
  }
  if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
    // Activation leaves the focus on the control that has it (the one the dialog's start chose).
    Dialog* owner = nullptr;
    if (FindControlWindow(GetFocus(), &owner) && owner == dialog) return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterClasses() {
  // Runs once and keeps its answer, a failure included. BUTTON and STATIC get only the default
  // window procedure: their drawing and clicks are done by DrawControl and Click.
  static const bool ok = [] {
    for (const char* name : {"#32770", "BUTTON", "STATIC"}) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = std::strcmp(name, "#32770") == 0 ? DialogWindowProc : DefWindowProcA;
      wc.lpszClassName = name;
      // A class that is registered already serves as well, so that error does not count as a
      // failure.
      if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    return true;
  }();
  return ok;
}

// Dialog units of an 8-point sans-serif font: 6 x 13 pixels a character.
int UnitsToPixelsX(int units) { return units * 6 / 4; }
// Integer division drops the fraction: a button of 50 x 14 units is 50 * 6 / 4 = 75 pixels wide
// and 14 * 13 / 8 = 22 high.
int UnitsToPixelsY(int units) { return units * 13 / 8; }

// Accepts an integer resource (a pointer value up to 0xFFFF) or a string such as "#101". The small
// values must be sorted out first, since they are not addresses that can be read. Null and other
// names give -1.
int TemplateId(LPCSTR name) {
  uintptr_t value = reinterpret_cast<uintptr_t>(name);
  if (value > 0 && value <= 0xFFFF) return static_cast<int>(value);
  if (name && name[0] == '#') return std::atoi(name + 1);
  return -1;
}

// A click as the user makes it: automatic buttons change their own state, then the dialog hears of it.
bool Click(Dialog* dialog, int id) {
  Control* c = FindControl(dialog, id);
  if (!c || c->className != "BUTTON" || !IsWindow(c->window)) return false;
  // The live style is asked, so a control the procedure has disabled since the start refuses
  // clicks.
  if (GetWindowLongA(c->window, GWL_STYLE) & WS_DISABLED) return false;
  DWORD type = ButtonType(*c);
  // Only the automatic types change here; a plain BS_CHECKBOX or BS_RADIOBUTTON keeps its state
  // until the procedure sets it. A check box in any state but checked becomes checked.
  if (type == BS_AUTOCHECKBOX) {
    c->check = c->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  } else if (type == BS_AUTORADIOBUTTON) {
    // The group runs from the control that starts it to the next one that starts another.
    auto self = static_cast<size_t>(c - dialog->controls.data());
    // With WS_GROUP on controls 2 and 5, a click on 4 walks `first` back to 2 and stops `last` at
    // 5, so the radio buttons among 2 to 4 are cleared. A clicked button that carries WS_GROUP
    // itself is already the start.
    size_t first = self;
    while (first > 0 && !(dialog->controls[first].style & WS_GROUP)) --first;
    size_t last = self + 1;
    while (last < dialog->controls.size() && !(dialog->controls[last].style & WS_GROUP)) ++last;
    for (size_t i = first; i < last; ++i)
      if (IsRadio(dialog->controls[i])) dialog->controls[i].check = BST_UNCHECKED;
    c->check = BST_CHECKED;
  }
  // The focus moves before the procedure is told, so a focus the procedure sets in answer is the
  // one that stays.
  SetFocus(c->window);
  if (dialog->procedure)
    dialog->procedure(dialog->window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c->window));
  // True means the click was delivered, not that the dialog has ended.
  return true;
}

// The first default push button, else the first push button of any kind, else 0. It goes by the
// template's style, so a disabled button can be returned; Click then refuses it.
int DefaultButton(Dialog* dialog) {
  for (const Control& c : dialog->controls)
    if (ButtonType(c) == BS_DEFPUSHBUTTON) return c.id;
  for (const Control& c : dialog->controls)
    if (IsPushButton(c)) return c.id;
  return 0;
}

// The text without its mnemonic marks, for the terminal: "&Yes" becomes "Yes". Text beyond 1023
// characters is cut.
std::string ControlText(const Control& c) {
  char text[1024] = {};
  GetWindowTextA(c.window, text, sizeof text);
  std::string s = text;
  s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
  return s;
}

// A person answers on the terminal: the dialog is listed and a control id is read per line.
void AnswerOnTerminal(Dialog* dialog) {
  // The whole dialog is listed again each round, because a click may have changed checks, texts or
  // the caption.
  while (!dialog->ended) {
    char caption[256] = {};
    GetWindowTextA(dialog->window, caption, sizeof caption);
    std::fprintf(stderr, "\n== %s ==\n", caption);
    for (const Control& c : dialog->controls) {
      if (c.className == "STATIC") {
        std::fprintf(stderr, "  %s\n", ControlText(c).c_str());
      } else if (IsPushButton(c)) {
        std::fprintf(stderr, "  [%d] <%s>\n", c.id, ControlText(c).c_str());
      } else {
        const char* mark = c.check == BST_CHECKED ? (IsRadio(c) ? "(*)" : "[x]") : (IsRadio(c) ? "( )" : "[ ]");
        std::fprintf(stderr, "  [%d] %s %s\n", c.id, mark, ControlText(c).c_str());
      }
    }
    int fallback = DefaultButton(dialog);
    std::fprintf(stderr, "Control number (Enter: %d): ", fallback);
    std::fflush(stderr);
    char line[64];
    if (!std::fgets(line, sizeof line, stdin)) {
      // At the end of input the default button is pressed in the person's stead. When there is
      // none, or it cannot be pressed, the dialog is left unended and DialogBoxParamA reports it
      // as cancelled.
      if (!fallback || !Click(dialog, fallback)) return;
      continue;
    }
    int id = std::atoi(line);
    // atoi gives 0 for a line that starts with no number, so such a line counts as Enter, and a
    // control whose id is 0 cannot be chosen here.
    if (line[0] == '\n' || id == 0) id = fallback;
    if (!Click(dialog, id)) std::fprintf(stderr, "No control %d can be pressed.\n", id);
  }
}


// ---- shown by the host ------------------------------------------------------------------------------------------

constexpr int kGlyphWidth = 6, kGlyphHeight = 12;
// Twelve bytes a character, one per row from the top, for codes 32 to 126; the highest bit is the
// leftmost pixel. 'A' (65) therefore starts at (65 - 32) * 12 = 396.
const uint8_t kGlyphs[] = {
#include "dialogfont.inc"
};
constexpr uint32_t kFace = 0xC0C0C0, kLight = 0xFFFFFF, kShadow = 0x808080, kDark = 0x000000, kText = 0x000000,
                   kGreyText = 0x808080;

struct Canvas {
  winapi::host::Frame* frame;
  // Each pixel is clipped here, and the other drawing calls all end here, so controls partly or
  // wholly outside the frame need no checks of their own. The frame's pixels must already be sized
  // to width * height.
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < frame->width && y < frame->height) frame->pixels[y * frame->width + x] = c;
  }
  void Fill(int x, int y, int w, int h, uint32_t c) {
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) Put(x + i, y + j, c);
  }
  void HLine(int x, int y, int w, uint32_t c) { Fill(x, y, w, 1, c); }
  void VLine(int x, int y, int h, uint32_t c) { Fill(x, y, 1, h, c); }
  void Dotted(int x, int y, int w, int h) {
    for (int i = 0; i < w; i += 2) Put(x + i, y, kDark), Put(x + i, y + h - 1, kDark);
    for (int j = 0; j < h; j += 2) Put(x, y + j, kDark), Put(x + w - 1, y + j, kDark);
  }
  // One line of text at (x, y) cut at `right`; '&' underlines the next character.
  void Text(int x, int y, const std::string& text, int right, uint32_t c) {
    bool underline = false;
    for (char ch : text) {
      if (ch == '&' && !underline) {
        underline = true;
        continue;
      }
      // A character is drawn whole or not at all: with `right` at 100, one at x = 90 ends at 96
      // and fits, the next would end at 102 and stops the line.
      if (x + kGlyphWidth > right) break;
      const unsigned code = static_cast<unsigned char>(ch);
      // Bytes without a glyph still take up a cell, which keeps the drawn width equal to what
      // TextWidth counted.
      if (code >= 32 && code < 127) {
        const uint8_t* g = kGlyphs + (code - 32) * kGlyphHeight;
        for (int row = 0; row < kGlyphHeight; ++row)
          for (int col = 0; col < kGlyphWidth; ++col)
            if (g[row] & (0x80 >> col)) Put(x + col, y + row, c);
      }
      if (underline) HLine(x, y + kGlyphHeight - 1, kGlyphWidth, c);
      underline = false;
      x += kGlyphWidth;
    }
  }
};

int TextWidth(const std::string& text) {
  return kGlyphWidth * static_cast<int>(text.size() - static_cast<size_t>(std::count(text.begin(), text.end(), '&')));
}

// Lines of a static text broken at blanks within `width` pixels.
std::vector<std::string> Wrap(const std::string& text, int width) {
  std::vector<std::string> lines;
  std::string line, word;
  // Adds the pending word to the line, or starts a new line with it. At 60 pixels (10 characters)
  // "Save the file now" gives "Save the" and "file now", since "Save the file" would need 78. A
  // word wider than the limit gets a line of its own and is cut when drawn.
  const auto flushWord = [&] {
    if (word.empty()) return;
    if (!line.empty() && TextWidth(line + " " + word) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  // Runs of blanks count as one, since an empty word adds nothing. A newline ends the line even
  // when it is empty, so blank lines in the text are kept.
  for (char c : text) {
    if (c == ' ') flushWord();
    else if (c == '\n') flushWord(), lines.push_back(line), line.clear();
    else word += c;
  }
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The control's rectangle in the dialog's client coordinates, which are also the frame's.
// DrawControl and ControlAt both use it, so a control is hit exactly where it is drawn.
RECT ControlRect(HWND dialog, const Control& c) {
  RECT r{};
  GetWindowRect(c.window, &r);
  POINT at{r.left, r.top};
  ScreenToClient(dialog, &at);
  return RECT{at.x, at.y, at.x + (r.right - r.left), at.y + (r.bottom - r.top)};
}

void DrawControl(Canvas& canvas, const Dialog& dialog, const Control& c) {
  if (!(GetWindowLongA(c.window, GWL_STYLE) & WS_VISIBLE)) return;
  const RECT r = ControlRect(dialog.window, c);
  const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  const bool disabled = (GetWindowLongA(c.window, GWL_STYLE) & WS_DISABLED) != 0;
  const bool focused = GetFocus() == c.window;
  const uint32_t ink = disabled ? kGreyText : kText;
  char buffer[1024] = {};
  GetWindowTextA(c.window, buffer, sizeof buffer);
  const std::string text = buffer;
  if (c.className == "STATIC") {
    int line = 0;
    // A line is drawn when at least half of it fits the control: with h = 30 the third line needs
    // 36 <= 30 + 6 and is drawn, a fourth would need 48 and is not.
    for (const std::string& s : Wrap(text, w))
      if ((line + 1) * kGlyphHeight <= h + kGlyphHeight / 2) canvas.Text(x, y + kGlyphHeight * line++, s, r.right, ink);
    return;
  }
  if (IsPushButton(c)) {
    const bool down = dialog.pressed == c.id;
    // The focused button also wears the default button's dark frame, since Enter presses it.
    const bool isDefault = ButtonType(c) == BS_DEFPUSHBUTTON || focused;
    canvas.Fill(x, y, w, h, kFace);
    const int in = isDefault ? 1 : 0;
    if (isDefault) {
      canvas.HLine(x, y, w, kDark), canvas.HLine(x, y + h - 1, w, kDark);
      canvas.VLine(x, y, h, kDark), canvas.VLine(x + w - 1, y, h, kDark);
    }
    const int bx = x + in, by = y + in, bw = w - 2 * in, bh = h - 2 * in;
    // While held down the button loses its light edges and its text moves by one pixel, which
    // makes it look sunken.
    canvas.HLine(bx, by, bw, down ? kShadow : kLight), canvas.VLine(bx, by, bh, down ? kShadow : kLight);
    canvas.HLine(bx, by + bh - 1, bw, down ? kShadow : kDark), canvas.VLine(bx + bw - 1, by, bh, down ? kShadow : kDark);
    const int shift = down ? 1 : 0;
    const int tx = x + (w - TextWidth(text)) / 2 + shift, ty = y + (h - kGlyphHeight) / 2 + shift;
    canvas.Text(tx, ty, text, r.right - 2, ink);
    if (focused) canvas.Dotted(x + 3, y + 3, w - 6, h - 6);
    return;
  }
  // Check boxes and radio buttons: the mark, then the label beside it.
  const int box = 12, by = y + (h - box) / 2;
  const bool checked = c.check == BST_CHECKED;
  if (IsRadio(c)) {
    for (int j = 0; j < box; ++j)
      for (int i = 0; i < box; ++i) {
        // Offsets are doubled because the centre of a 12-pixel box lies between pixels: they run
        // over the odd numbers from -11 to 11. Up to 100 is the white inside, up to 144 the rim,
        // darker at the lower right. The dot (up to 16) is a 4 x 4 square without its corners, as
        // 3 * 3 + 3 * 3 = 18.
        const int dx = 2 * i - (box - 1), dy = 2 * j - (box - 1), d = dx * dx + dy * dy;
        if (d <= (box - 2) * (box - 2)) canvas.Put(x + i, by + j, kLight);
        else if (d <= box * box) canvas.Put(x + i, by + j, dy + dx < 0 ? kShadow : kDark);
        if (checked && d <= 16) canvas.Put(x + i, by + j, kDark);
      }
  } else {
    canvas.Fill(x, by, box, box, kLight);
    canvas.HLine(x, by, box, kShadow), canvas.VLine(x, by, box, kShadow);
    canvas.HLine(x, by + box - 1, box, kDark), canvas.VLine(x + box - 1, by, box, kDark);
    if (checked)
      for (int i = 0; i < 7; ++i) {
        // The tick falls from by + 5 to by + 8 over the first four columns, then climbs back to by
        // + 5 in the seventh; each column is three pixels high.
        const int cy = i < 3 ? by + 5 + i : by + 9 - (i - 2);
        canvas.Fill(x + 3 + i, cy - 1, 1, 3, kDark);
      }
  }
  const int tx = x + box + 4, ty = y + (h - kGlyphHeight) / 2;
  canvas.Text(tx, ty, text, r.right, ink);
  if (focused) canvas.Dotted(tx - 1, ty - 1, std::min(TextWidth(text), static_cast<int>(r.right) - tx) + 2, kGlyphHeight + 2);
}

// Called by the host whenever it wants a frame. The dialog is looked up anew by its handle, so a
// request that finds it no longer running gets false. Controls are drawn in template order, later
// ones over earlier ones.
bool RenderDialog(HWND window, winapi::host::Frame* frame) {
  Dialog* dialog = FindDialog(window);
  RECT client{};
  if (!dialog || !GetClientRect(window, &client)) return false;
  frame->width = client.right - client.left;
  frame->height = client.bottom - client.top;
  if (frame->width <= 0 || frame->height <= 0) return false;
  frame->pixels.assign(static_cast<size_t>(frame->width) * static_cast<size_t>(frame->height), kFace);
  Canvas canvas{frame};
  for (const Control& c : dialog->controls) DrawControl(canvas, *dialog, c);
  return true;
}

// The first visible button under the point, or 0. Right and bottom edges are exclusive, so a point
// on the border of two adjoining buttons belongs to one. Disabled buttons are returned as well and
// left for Click to refuse.
int ControlAt(Dialog* dialog, int x, int y) {
  for (const Control& c : dialog->controls) {
    if (c.className != "BUTTON" || !(GetWindowLongA(c.window, GWL_STYLE) & WS_VISIBLE)) continue;
    const RECT r = ControlRect(dialog->window, c);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return c.id;
  }
  return 0;
}

// The next control that takes the focus by Tab (or the previous one), from the focused one.
void MoveFocus(Dialog* dialog, bool back) {
  std::vector<const Control*> stops;
  for (const Control& c : dialog->controls)
    if ((c.style & WS_TABSTOP) && !(GetWindowLongA(c.window, GWL_STYLE) & WS_DISABLED)) stops.push_back(&c);
  // A radio group is one stop, at its checked button.
  for (size_t i = 0; i < dialog->controls.size(); ++i) {
    const Control& c = dialog->controls[i];
    // Radio buttons that have WS_TABSTOP were gathered above; leaving them out here keeps a button
    // from being a stop twice.
    if (IsRadio(c) && c.check == BST_CHECKED && !(c.style & WS_TABSTOP)) stops.push_back(&c);
  }
  // The checked radio buttons were added at the end. All pointers lead into the one `controls`
  // vector, so sorting by address restores template order.
  std::sort(stops.begin(), stops.end());
  if (stops.empty()) return;
  const HWND focus = GetFocus();
  size_t at = stops.size();
  for (size_t i = 0; i < stops.size(); ++i)
    if (stops[i]->window == focus) at = i;
  // With no stop focused the first one is taken, in either direction. Going back adds size - 1
  // instead of subtracting 1, which would wrap the unsigned index: from 0 of 3 stops, (0 + 2) % 3
  // = 2.
  const size_t next = at == stops.size() ? 0 : (back ? (at + stops.size() - 1) % stops.size() : (at + 1) % stops.size());
  SetFocus(stops[next]->window);
}

// Arrow keys move within a radio group, checking as they go.
void MoveInGroup(Dialog* dialog, bool back) {
  Control* focused = FindControlWindow(GetFocus(), nullptr);
  if (!focused || !IsRadio(*focused)) return;
  const auto self = static_cast<size_t>(focused - dialog->controls.data());
  size_t first = self;
  while (first > 0 && !(dialog->controls[first].style & WS_GROUP) && IsRadio(dialog->controls[first - 1])) --first;
  // Unlike in Click, the group also ends at a control that is no radio button, since the arrows
  // must land on one.
  size_t last = self + 1;
  while (last < dialog->controls.size() && !(dialog->controls[last].style & WS_GROUP) && IsRadio(dialog->controls[last]))
    ++last;
  const size_t count = last - first;
  // Wraps round at both ends: in a group of controls 2 to 4, back from 2 gives 2 + (0 + 2) % 3 =
  // 4, and forward from 4 gives 2 + (2 + 1) % 3 = 2.
  const size_t next = first + (self - first + (back ? count - 1 : 1)) % count;
  // Going through Click moves the focus and tells the procedure, just as a mouse click would.
  Click(dialog, dialog->controls[next].id);
}

// What the dialog itself does with input, as the system's dialog manager does; true when it took the message.
bool DialogInput(Dialog* dialog, const MSG& m) {
  Dialog* owner = nullptr;
  // Messages for windows outside this dialog are left to the ordinary dispatch.
  if (m.hwnd != dialog->window && (!FindControlWindow(m.hwnd, &owner) || owner != dialog)) return false;
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: {
      // The cast to SHORT keeps the sign: a pointer left of or above the window gives negative
      // coordinates.
      POINT at{static_cast<SHORT>(LOWORD(m.lParam)), static_cast<SHORT>(HIWORD(m.lParam))};
      // A control's mouse position is relative to the control, so it is carried over the screen to
      // the dialog's client area, where ControlAt looks.
      if (m.hwnd != dialog->window) {
        ClientToScreen(m.hwnd, &at);
        ScreenToClient(dialog->window, &at);
      }
      const int id = ControlAt(dialog, at.x, at.y);
      // A double click's second press arrives as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN;
      // treated as a press, it lets two quick clicks count as two.
      if (m.message != WM_LBUTTONUP) {
        dialog->pressed = id;
      } else {
        const int pressed = dialog->pressed;
        // Cleared before the click, so the button is drawn released if the procedure keeps the
        // dialog up or opens another. Releasing the pointer over a different control than it went
        // down on clicks nothing.
        dialog->pressed = 0;
        if (id && id == pressed) Click(dialog, id);
      }
      winapi::host::FrameChanged();
      return true;
    }
    case WM_KEYDOWN: {
      Control* focused = FindControlWindow(GetFocus(), nullptr);
      switch (m.wParam) {
        case VK_TAB: MoveFocus(dialog, GetKeyState(VK_SHIFT) < 0); break;
        case VK_LEFT:
        case VK_UP: MoveInGroup(dialog, true); break;
        case VK_RIGHT:
        case VK_DOWN: MoveInGroup(dialog, false); break;
        case VK_SPACE:
          if (focused) Click(dialog, focused->id);
          break;
        case VK_RETURN: {
          // Enter presses the focused push button; with the focus on a check box or radio button
          // it presses the default button instead.
          const int id = focused && IsPushButton(*focused) ? focused->id : DefaultButton(dialog);
          if (id) Click(dialog, id);
          break;
        }
        // Cancel is sent straight to the procedure, so Escape works in a dialog that has no button
        // with that id.
        case VK_ESCAPE:
          if (dialog->procedure)
            dialog->procedure(dialog->window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          break;
        default: return false;
      }
      winapi::host::FrameChanged();
      return true;
    }
    case WM_CHAR:
    case WM_KEYUP: return true;
    default: return false;
  }
}

// Shown to the player (or played by the input script) until the procedure ends it or the window is closed.
void RunOnHost(Dialog* dialog) {
  HWND window = dialog->window;
  // The handle is captured rather than the Dialog pointer, so each frame goes through FindDialog's
  // check that the dialog still runs.
  winapi::host::SetFrameSource([window](winapi::host::Frame* frame) { return RenderDialog(window, frame); });
  ShowWindow(window, SW_SHOW);
  winapi::host::Bind(window);
  winapi::host::FrameChanged();
  MSG m{};
  while (!dialog->ended && IsWindow(window)) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT belongs to the program's own message loop: it is posted again for that loop, and
      // this dialog is left as cancelled. An error (-1) ends the loop without that.
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // This catches a posted WM_CLOSE; one that is sent goes to DialogWindowProc, which treats it
    // the same way once the procedure has declined it.
    if (m.message == WM_CLOSE && m.hwnd == window) {
      // Closing the window is the dialog's Cancel: a procedure that handles no Cancel keeps its dialog up.
      if (dialog->procedure) dialog->procedure(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      continue;
    }
    if (DialogInput(dialog, m)) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    winapi::host::FrameChanged();
  }
  // The source refers to a window that DialogBoxParamA is about to destroy.
  winapi::host::SetFrameSource(nullptr);
}

// A headless run counts as shown only when WINAPI_INPUT_SCRIPT is set and not empty; otherwise
// nothing would ever send the dialog input.
bool ShownOnHost() {
  if (!winapi::host::Headless()) return true;
  const char* script = std::getenv("WINAPI_INPUT_SCRIPT");
  return script && *script;
}

void Drive(Dialog* dialog) {
  winapi::testing::DialogHook hook;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Copied out so that it runs without the lock: a hook that calls PressDialogButton takes the
    // lock again through FindDialog.
    hook = Hook();
  }
  if (hook) {
    hook(dialog->window, dialog->templateId);
    return;
  }
  if (ShownOnHost()) {
    RunOnHost(dialog);
    return;
  }
  if (isatty(STDIN_FILENO)) {
    AnswerOnTerminal(dialog);
    return;
  }
  // One press only: a procedure that does not end the dialog on it leaves it to be reported as
  // cancelled.
  if (int id = DefaultButton(dialog)) Click(dialog, id);
}

}  // namespace

namespace winapi::dialogs {
void RegisterDialog(int id, const DialogTemplate& dialogTemplate) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Registering an id again replaces its template; dialogs already running work on their own copy.
  Templates()[id] = dialogTemplate;
}
void RegisterString(UINT id, const std::string& text) {
  std::lock_guard<std::mutex> guard(g_lock);
  Strings()[id] = text;
}
}  // namespace winapi::dialogs

namespace winapi::testing {
void SetDialogHook(DialogHook hook) {
  // Makes sure the hook set here is forgotten at the next reset, even if no dialog has run yet.
  RegisterReset();
  std::lock_guard<std::mutex> guard(g_lock);
  Hook() = std::move(hook);
}
bool PressDialogButton(HWND dialog, int id) { return Click(FindDialog(dialog), id); }
}  // namespace winapi::testing

// Builds the windows, lets the procedure initialize them, drives the dialog until it ends, and
// only then returns EndDialog's result. A return of -1 also stands for failure or cancellation,
// with the last error telling a missing template, a bad argument and a cancelled dialog apart.
INT_PTR DialogBoxParamA(HINSTANCE, LPCSTR templateName, HWND owner, DLGPROC procedure, LPARAM param) {
  RegisterReset();
  DialogTemplate layout;
  int id = TemplateId(templateName);
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Templates().find(id);
    if (it == Templates().end()) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return -1;
    }
    layout = it->second;
  }
  if (!procedure || !RegisterClasses()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  // WS_VISIBLE is held back so that the window does not appear before the procedure has filled it
  // in; RunOnHost shows it later.
  DWORD style = (layout.style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
  // The template gives the client area. AdjustWindowRectEx grows the rectangle outwards, possibly
  // to a negative left and top, hence the differences taken for the window's size.
  RECT frame{0, 0, UnitsToPixelsX(layout.cx), UnitsToPixelsY(layout.cy)};
  AdjustWindowRectEx(&frame, style, FALSE, WS_EX_DLGMODALFRAME);
  // Not shown to the host: nothing of the dialog would be drawn there.
  HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, "#32770", layout.caption.c_str(), style, 0, 0,
                                frame.right - frame.left, frame.bottom - frame.top, owner, nullptr, nullptr, nullptr);
  if (!window) return -1;

  Dialog dialog;
  dialog.window = window;
  dialog.templateId = id;
  dialog.procedure = procedure;
  for (const ControlTemplate& t : layout.controls) {
    HWND child = CreateWindowExA(0, t.className.c_str(), t.text.c_str(), (t.style & ~WS_POPUP) | WS_CHILD,
                                 UnitsToPixelsX(t.x), UnitsToPixelsY(t.y), UnitsToPixelsX(t.cx),
                                 UnitsToPixelsY(t.cy), window, nullptr, nullptr, nullptr);
    if (!child) {
      // Destroying the dialog takes the controls made so far with it; the dialog is not in
      // Running() yet, so nothing else needs undoing.
      DestroyWindow(window);
      return -1;
    }
    // The id is kept only here, as the child window is created without one; GetDlgItem and
    // GetDlgCtrlID depend on this list.
    dialog.controls.push_back(Control{t.id, child, t.className, t.style, BST_UNCHECKED});
  }
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // Must come before WM_INITDIALOG, whose handler uses GetDlgItem, CheckDlgButton and the like,
    // and after the last push_back, which could move the controls.
    Running().push_back(&dialog);
  }

  HWND firstStop = nullptr;
  for (const Control& c : dialog.controls)
    if (c.style & WS_TABSTOP) {
      firstStop = c.window;
      break;
    }
  // A procedure that returns zero has set the focus itself, and its choice is left alone.
  if (procedure(window, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstStop), param) && firstStop)
    SetFocus(firstStop);
  winapi::statusfile::Add(&winapi::status::Record::dialogs);
  winapi::statusfile::Set(&winapi::status::Record::dialogsOpen, static_cast<int32_t>(Running().size()));
  // The procedure may call EndDialog while initializing; the dialog is then never shown or
  // answered.
  if (!dialog.ended) Drive(&dialog);

  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto& running = Running();
    // Taken out before the window is destroyed, so the messages of destruction find no dialog and
    // do not reach the procedure, and no pointer outlives the local `dialog`.
    running.erase(std::remove(running.begin(), running.end(), &dialog), running.end());
    winapi::statusfile::Set(&winapi::status::Record::dialogsOpen, static_cast<int32_t>(running.size()));
  }
  DestroyWindow(window);
  if (!dialog.ended) {
    // Set after DestroyWindow, which could otherwise leave an error of its own in its place.
    SetLastError(ERROR_CANCELLED);
    return -1;
  }
  return dialog.result;
}

// Only records the result; the procedure goes on, and the driving loop stops once it has returned.
// When called more than once, the last result counts.
BOOL EndDialog(HWND window, INT_PTR result) {
  Dialog* dialog = FindDialog(window);
  if (!dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  dialog->ended = true;
  dialog->result = result;
  return TRUE;
}

HWND GetDlgItem(HWND window, int id) {
  Control* c = FindControl(FindDialog(window), id);
  if (!c) {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  return c->window;
}

int GetDlgCtrlID(HWND control) {
  Control* c = FindControlWindow(control, nullptr);
  return c ? c->id : 0;
}

// Null clears the text, like an empty string.
BOOL SetDlgItemTextA(HWND window, int id, LPCSTR text) {
  HWND control = GetDlgItem(window, id);
  return control ? SetWindowTextA(control, text ? text : "") : FALSE;
}

UINT GetDlgItemTextA(HWND window, int id, LPSTR text, int maxCount) {
  HWND control = GetDlgItem(window, id);
  if (!control) {
    // A missing control leaves an empty string, so a caller that ignores the return value does not
    // read an unset buffer.
    if (text && maxCount > 0) text[0] = '\0';
    return 0;
  }
  int n = GetWindowTextA(control, text, maxCount);
  return n > 0 ? static_cast<UINT>(n) : 0;
}

// Stores the state without telling the procedure or clearing other radio buttons; CheckRadioButton
// does the latter.
BOOL CheckDlgButton(HWND window, int id, UINT check) {
  Control* c = FindControl(FindDialog(window), id);
  if (!c || c->className != "BUTTON") {
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return FALSE;
  }
  c->check = check;
  return TRUE;
}

UINT IsDlgButtonChecked(HWND window, int id) {
  Control* c = FindControl(FindDialog(window), id);
  return c && c->className == "BUTTON" ? c->check : BST_UNCHECKED;
}

// Goes by the range of ids, not by WS_GROUP as Click does. A `check` outside the range leaves
// every button in it unchecked.
BOOL CheckRadioButton(HWND window, int first, int last, int check) {
  Dialog* dialog = FindDialog(window);
  if (!dialog) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  for (Control& c : dialog->controls)
    if (c.className == "BUTTON" && c.id >= first && c.id <= last)
      c.check = c.id == check ? BST_CHECKED : BST_UNCHECKED;
  return TRUE;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = Strings().find(id);
    if (it == Strings().end()) {
      buffer[0] = '\0';
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return 0;
    }
    text = it->second;
  }
  // maxCount includes the terminator: "Hello" with a maxCount of 4 is stored as "Hel", and 3 is
  // returned.
  size_t n = std::min(text.size(), static_cast<size_t>(maxCount - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}
