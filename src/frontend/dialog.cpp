#include "frontend/dialog.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "framework/core/bigfileio.h"
#include "framework/ui/displaymgr.h"
#include "framework/core/errors.h"
#include "framework/core/registry.h"
#include "framework/ui/fontmgr.h"
#include "app/gameapp.h"
#include "framework/ui/inputstate.h"
#include "framework/core/services.h"
#include "golf/game.h"
#include "scene/animlist.h"
#include "mmsystem.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

TMA_EventHandlerList* CurrentScreen = nullptr;
int32_t DialogOpen = 0;

namespace {

WindowDesc* DrawnWindow() {
  ImageRecord* drawn = DrawnImage();
  return drawn ? drawn->window : nullptr;
}

// A copy of a screen area into a new window, null when it cannot be made.
WindowDesc* SaveArea(int32_t x, int32_t y, int32_t w, int32_t h) {
  WindowDesc* screen = DrawnWindow();
  if (!screen || w <= 0 || h <= 0) return nullptr;
  WindowDesc* saved = trycreatewindowadr(w, h, screen->depth);
  if (saved) CopyWindowArea(saved, 0, 0, screen, x, y, w, h);
  return saved;
}

void RestoreArea(WindowDesc* saved, int32_t x, int32_t y) {
  WindowDesc* screen = DrawnWindow();
  if (!saved || !screen) return;
  CopyWindowArea(screen, x, y, saved, 0, 0, saved->width, saved->height);
  AddDirtyRect(MARect{x, y, x + saved->width, y + saved->height});
}

// The picture is drawn at the panel's width and height, so it fills the panel, keeps its frame on every side and
// stays inside it (only the panel's area is put back when the dialog closes).
void DrawPictureInPanel(const uint8_t* shape, const MARect& r, WindowDesc* screen) {
  const int32_t sw = shapewidth(shape), sh = shapeheight(shape);
  const int32_t pw = r.right - r.left, ph = r.bottom - r.top;
  const int32_t bytes = screen->depth >= 8 ? windowrowbytes(1, screen->depth) : 0;
  WindowDesc* own = (sw == pw && sh == ph) || bytes == 0 || sw <= 0 || sh <= 0
                        ? nullptr
                        : trycreatewindowadr(sw, sh, screen->depth);
  if (!own) {
    if (!setwindow(screen)) return;
    CurrentWindow.minx = std::max(CurrentWindow.minx, r.left), CurrentWindow.miny = std::max(CurrentWindow.miny, r.top);
    CurrentWindow.maxx = std::min(CurrentWindow.maxx, r.right), CurrentWindow.maxy = std::min(CurrentWindow.maxy, r.bottom);
    drawshape(shape, r.left, r.top);
    releasewindow();
    return;
  }
  // Drawn aside at its own size (over what lies under it, for its see-through pixels), then each pixel of the panel
  // takes the picture's nearest one, shrunk or stretched along each side.
  CopyWindowArea(own, 0, 0, screen, r.left, r.top, sw, sh);
  if (setwindow(own)) {
    drawshape(shape, 0, 0);
    releasewindow();
  }
  // Written while the screen is the drawing window (a display surface has its pixels only while locked).
  if (setwindow(screen)) {
    const WindowDesc& to = CurrentWindow;
    for (int32_t py = std::max(r.top, 0); py < std::min(r.bottom, to.height); ++py) {
      const uint8_t* from = own->pixels + static_cast<int64_t>(py - r.top) * sh / ph * own->rowbytes;
      uint8_t* row = to.pixels + static_cast<int64_t>(py) * to.rowbytes;
      for (int32_t px = std::max(r.left, 0); px < std::min(r.right, to.width); ++px)
        std::memcpy(row + px * bytes, from + static_cast<int64_t>(px - r.left) * sw / pw * bytes, static_cast<size_t>(bytes));
    }
    releasewindow();
  }
  removewindow(own);
}

}  // namespace

int DialogSizeIndex() { return std::clamp(Facts().sizeSetting, 0, 4); }
const char* DialogFontName() { return DialogSizeIndex() <= 2 ? "Hal10b.ffn" : "Hal12b.ffn"; }

namespace {
// Fonts are loaded once and shared by every screen and dialog; a font that cannot be loaded is reported once.
std::map<std::string, MemHandle>& FontCache() {
  static std::map<std::string, MemHandle> fonts;
  return fonts;
}
}  // namespace

MemHandle LoadFrontEndFont(const char* name) {
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto found = FontCache().find(key);
  if (found != FontCache().end()) return found->second;
  MemHandle font = 0;
  if (FontLoad(&font, Facts().fontFolder, name, 0) == ERR_FILENOTFOUND) ShowErrorBox(ERR_FILENOTFOUND, false);
  // Only a loaded font is kept: a failed load is tried again next time rather than handing out no font for good.
  if (font) FontCache()[key] = font;
  return font;
}

void FreeFrontEndFonts() {
  for (auto& [name, font] : FontCache()) FontFree(&font);
  FontCache().clear();
}

// ---- dialog base ----------------------------------------------------------------------------------------------

CDialogADV::CDialogADV(int32_t x_, int32_t y_, int32_t w, int32_t h, MemHandle picture_, const char* fontFile)
    : x(x_),
      y(y_),
      width(w),
      height(h),
      picture(picture_),
      titleColour(Pixel565(0xEB0000)),
      titleShadowColour(Pixel565(0x544040)) {
  // A dialog over another (or over a sequence that holds it already) leaves the hold as it found it.
  heldBefore_ = TimedCallbackHeld();
  HoldTimedCallback(1);
  openBefore_ = DialogOpen;
  DialogOpen = 1;
  previous_ = CurrentScreen;
  CurrentScreen = this;
  // The screen behind blinks no more while the dialog runs: a caret of its left on the screen would show a box
  // that takes no typing.
  if (previous_)
    for (uint32_t i = 0; MA_EventHandler* h = previous_->At(i); ++i)
      if (auto* box = dynamic_cast<TTextEditBoxADV*>(h)) box->HideCaret();
  // A panel without sizes of its own takes its picture's, and without a place of its own is centred on the screen.
  if (const uint8_t* file = picture ? static_cast<const uint8_t*>(MemLock(picture)) : nullptr) {
    const uint8_t* shape = checkshapefile(file, MemHandleSize(picture)) == 1 ? locateshapenum(file, 0) : nullptr;
    hasPicture_ = shape != nullptr;
    if (shape && width == 0) {
      width = static_cast<int32_t>(shapewidth(shape));
      if (x == 0) x = (Facts().screenWidth - width) / 2;
    }
    if (shape && height == 0) {
      height = static_cast<int32_t>(shapeheight(shape));
      if (y == 0) y = (Facts().screenHeight - height) / 2;
    }
    MemUnlock(picture);
  }
  if (fontFile) font = LoadFrontEndFont(fontFile);
  const bool large = DialogSizeIndex() > 2;
  buttonFont = LoadFrontEndFont(large ? "Hal18i.ffn" : "Hal13i.ffn");
  titleShadowFont = titleFont = LoadFrontEndFont(large ? "trek24.ffn" : "trek18.ffn");
  helpFont = LoadFrontEndFont("hal10b.ffn");
  frameShapes = LoadDialogFile("gamedlog.viv", "butblue.fsh");
  const MARect outer = OuterRect();
  placeholder = new CDialogTxtBtn(outer.left, outer.top, "Default button. This should not even appear!", font,
                                  reinterpret_cast<uintptr_t>(this), 0, 1, 0, kKindButton, 0, 0, nullptr);
  placeholder->dialog = this;
  AddHandler(placeholder);
}

void CDialogADV::SetControlHelp(TGenericControlADV* control, const char* text) {
  SetHelpInStyle(control, text, helpFont);
}

void SetHelpInStyle(TGenericControlADV* control, const char* text, MemHandle font) {
  if (!control) return;
  if (control->text != text && THelpTextMixin::BoxOwner() == control) THelpTextMixin::HideHelpText();
  control->text = text;
  control->x = 700;
  control->y = 560;
  control->textColour = Pixel565(0xFFFFFF);
  control->backgroundColour = 0;
  control->font = font;
  control->alignment = 4;
}

void CDialogADV::SetTitle(const char* text) {
  const bool shadowFollows = titleShadow.empty() || titleShadow == title;
  title = text ? text : "";
  if (shadowFollows) titleShadow = title;
}

void CDialogADV::DrawTitle() {
  if (title.empty()) return;
  ImageRecord* image = DrawnImage();
  if (!titleShadow.empty() && titleShadowFont) {
    FontSelect(titleShadowFont, image, kAlignCentre, titleShadowColour, 0, 0, 1);
    const int32_t w = FontStringWidth(titleShadow.c_str(), 0), h = FontHeight();
    const int32_t tx = centreTitle ? x + (width - w) / 2
                                   : static_cast<int32_t>(x + titleXOffset * titleScale + static_cast<float>(h / 8));
    const int32_t ty = centreTitle ? y + 15 : static_cast<int32_t>(y + titleYOffset * titleScale);
    FontDrawText(tx + w / 2, ty + h / 8, titleShadow.c_str());
    AddDirtyRect(MARect{tx, ty, tx + w + h / 8 + 1, ty + h + h / 8 + 1});
  }
  if (!titleFont) return;
  FontSelect(titleFont, image, kAlignCentre, titleColour, 0, 0, 1);
  const int32_t w = FontStringWidth(title.c_str(), 0), h = FontHeight();
  const int32_t tx = centreTitle ? x + (width - w) / 2 : static_cast<int32_t>(x + titleXOffset * titleScale);
  const int32_t ty = centreTitle ? y + 15 : static_cast<int32_t>(y + titleYOffset * titleScale);
  FontDrawText(tx + w / 2, ty, title.c_str());
  AddDirtyRect(MARect{tx, ty, tx + w + 1, ty + h + 1});
}

void CDialogADV::SaveUnder() { SaveUnder(MARect{x - 6, y - 6, x + width + 6, y + height + 6}); }

void CDialogADV::SaveUnder(const MARect& also) {
  if (under_) removewindow(under_);
  const int32_t l = std::min(x - 6, also.left), t = std::min(y - 6, also.top);
  const int32_t r = std::max(x + width + 6, also.right), b = std::max(y + height + 6, also.bottom);
  under_ = SaveArea(l, t, r - l, b - t);
  underX_ = l;
  underY_ = t;
}

CDialogADV::~CDialogADV() {
  // What lay under the dialog goes back first.
  if (under_) {
    RestoreArea(under_, underX_, underY_);
    removewindow(under_);
    under_ = nullptr;
  }
  THelpTextMixin::HideHelpText();
  DialogOpen = openBefore_;
  if (CurrentScreen == this) CurrentScreen = previous_;
  if (panel_) removewindow(panel_);
  if (picture) MemFreeHandle(picture);
  if (frameShapes) MemFreeHandle(frameShapes);
  // Over a round the options may have changed under the dialog: the round's screen is laid out for them (a round's
  // dialog has no screen of the front end's under it).
  if (redrawOnDestroy && Svc().round->InRoundViewExists()) Svc().round->ViewUpdateScreenLayout();
  if (redrawOnDestroy && CurrentScreen && CurrentScreen != this) {
    CurrentScreen->EraseAll(0);
    CurrentScreen->DrawAll(0);
  }
  if (!heldBefore_) HoldTimedCallback(0);
}

void CDialogADV::DrawPanel() {
  WindowDesc* screen = DrawnWindow();
  if (!screen) return;
  const MARect r{x, y, x + width, y + height};
  const uint8_t* file = picture ? static_cast<const uint8_t*>(MemLock(picture)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(picture)) == 1 ? locateshapenum(file, 0) : nullptr;
  // A redraw starts from the screen under the dialog: a darkened panel darkened again would end up black.
  if (under_) RestoreArea(under_, underX_, underY_);
  if (shape) {
    DrawPictureInPanel(shape, r, screen);
  } else {
    // No picture: what lies behind at half brightness, in a 6-pixel gradient frame.
    DrawShadowFrame(r, 6, screen, nullptr);
  }
  if (file) MemUnlock(picture);
  if (panel_) removewindow(panel_);
  panel_ = SaveArea(x, y, width, height);
  AddDirtyRect(OuterRect());
}

void CDialogADV::RestoreRect(const MARect& rect) {
  WindowDesc* screen = DrawnWindow();
  if (!panel_ || !screen) return;
  const int32_t l = std::max(rect.left, x), t = std::max(rect.top, y);
  const int32_t r = std::min(rect.right, x + width), b = std::min(rect.bottom, y + height);
  if (l >= r || t >= b) return;
  CopyWindowArea(screen, l, t, panel_, l - x, t - y, r - l, b - t);
  AddDirtyRect(MARect{l, t, r, b});
}

void CDialogADV::DrawPanelRect(const MARect& rect, int toScreen) {
  RestoreRect(rect);
  if (toScreen && DisplayMgr().open) UpdateScreen();
}

void CDialogADV::DrawAll(int flag) {
  // What lay under the panel first: a panel without a picture darkens what is beneath it, and drawn again over
  // itself it would darken again.
  EraseAll(0);
  DrawPanel();
  TMA_EventHandlerList::DrawAll(flag);
  DrawTitle();
}

MARect CDialogADV::OuterRect() const {
  const int32_t m = hasPicture_ ? 0 : 6;
  return MARect{x - m, y - m, x + width + m, y + height + m};
}

void CDialogADV::EraseAll(int toScreen) {
  const MARect r = OuterRect();
  if (under_) {
    // A dialog that kept what lay under it (over a round or any screen) puts that back.
    RestoreArea(under_, underX_, underY_);
  } else {
    ImageRecord* background = RoleImage(kRoleErase);
    ImageRecord* drawn = DrawnImage();
    if (background && drawn) BlitImage(drawn, r, background, r);
    AddDirtyRect(r);
  }
  if (toScreen && DisplayMgr().open) UpdateScreen();
}

int CDialogADV::OnChar(uint16_t code) { return TMA_EventHandlerList::OnChar(code); }

int CDialogADV::OnIdle() { return TMA_EventHandlerList::OnIdle(); }

void CDialogADV::EndModal(int result) {
  // The panel goes at once; the screen behind is drawn again when the dialog is destroyed.
  if (eraseOnClose) EraseAll(1);
  result_ = result;
  done_ = true;
}

DialogRunScope::DialogRunScope() : modal_(ModalDialogFlag()) {
  ModalDialogFlag() = 1;
  if (TGame* g = CurrentGame()) running_ = g->dialogRunning, g->dialogRunning = 1;
}

DialogRunScope::~DialogRunScope() {
  ModalDialogFlag() = modal_;
  if (TGame* g = CurrentGame()) g->dialogRunning = running_;
}

namespace {

bool IsPress(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDOWN ||
         message == WM_RBUTTONDBLCLK;
}

}  // namespace

int CDialogADV::RunModalLoop() {
  // Each modal dialog is told in the log as it opens (by its title: a message's text is told in lines of its own)
  // and closes: a driver from outside sees what holds the program and whether it let go.
  std::string told = title.substr(0, 80);
  std::replace(told.begin(), told.end(), '\n', ' ');
  WriteLogLine(told.empty() ? "Dialog opened" : ("Dialog opened: " + told).c_str());
  DrawAll(0);
  // The round's shot clock keeps running under a dialog.
  Svc().round->ShotClockIdle();
  // Every modal dialog holds the scene's animations still and tells the game that one runs (nested loops keep both).
  DialogRunScope running;
  uint32_t lastActivity = timeGetTime();
  // A dialog opened by a press (the in-round options list acts on one) is not clicked by that press's release: it
  // would change whichever of our rows lies under the pointer. Only a release of the same button, before any press
  // of our own, is the opener's.
  const int opener = Input().pressOpen;
  UINT openerRelease = opener == 1 ? WM_LBUTTONUP : opener == 2 ? WM_RBUTTONUP : 0;
  while (!done_) {
    // The program is ending (its window closed): no answer is coming.
    if (Loop().quitNow || Loop().QuitRequest) {
      EndModal(0);
      break;
    }
    Svc().round->ShotClockIdle();
    InputUpdateClock();
    const uint32_t now = timeGetTime();
    if (timeout && now - lastActivity > timeout) {
      EndModal(timeoutResult);
      break;
    }
    MSG m{};
    if (PeekMessageA(&m, nullptr, 0, 0x3FF, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));  // for the main loop
        // The program is ending: a dialog its caller opens next does not wait for an answer either.
        Loop().QuitRequest = 1;
        EndModal(0);
        break;
      }
      if (activityRenewsTimeout) lastActivity = now;
      if (m.message == WM_CHAR) {
        if (m.wParam == kKeyEscape) {
          EndModal(0);
        } else {
          OnChar(static_cast<uint16_t>(m.wParam & 0xFF));
        }
        continue;
      }
      // Alt + a letter or digit: the hot key of one of our text buttons, taken here as the keys typed are. Its
      // release may come as a plain key's when Alt was let go first.
      const bool altRelease = (m.message == WM_SYSKEYUP || m.message == WM_KEYUP) &&
                              AltKeyReleased(m.message, static_cast<uint32_t>(m.wParam));
      if ((m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP || altRelease) && m.wParam >= '0' &&
          m.wParam <= 'Z') {
        const uint16_t code = SpecialKeyCode(static_cast<uint32_t>(m.wParam), true);
        if (m.message == WM_SYSKEYDOWN) {
          NoteAltKeyDown(static_cast<uint32_t>(m.wParam));
          OnChar(code);
        } else {
          OnKeyUp(code);
        }
        continue;
      }
      if (IsPress(m.message)) openerRelease = 0;
      if (openerRelease && m.message == openerRelease) {
        openerRelease = 0;
        Input().pressOpen = 0;
        Input().buttonHeld = 0;
        Loop().buttonHeld = 0;
        continue;
      }
      if (!m.hwnd) m.hwnd = Facts().queueWindow;
      DispatchMessageA(&m);
    } else if (PeekMessageA(&m, nullptr, kControlFireMessage, kControlFireMessage, PM_REMOVE)) {
      DispatchControlFire(m.wParam, m.lParam);
    } else if (IsAppActive()) {
      // The idle pass: this dialog's controls (the current screen), then the screen update.
      Svc().sound->Update();
      if (CurrentScreen) CurrentScreen->OnIdle();
      if (DisplayMgr().open) UpdateScreen();
      Sleep(1);
    } else {
      // While the program is in the background its idle pass serves nothing and draws nothing.
      Sleep(10);
    }
  }
  // A fire posted by one of the dialog's controls never reaches the screen behind.
  DiscardQueuedFires();
  WriteLogLine("Dialog closed");
  return result_;
}

// ---- message box ----------------------------------------------------------------------------------------------

namespace {

float gButtonScale = 1.0f;
std::string gLastMessage;

void EndWithIdentifier(TGenericControlADV* control) {
  if (CDialogADV* dialog = control->Owner<CDialogADV>()) dialog->EndModal(control->id);
}

}  // namespace

MemHandle DialogPicture(const char* name) { return LoadDialogFile("gamedlog.viv", name); }

PathRecord* DialogFolder() {
  DataFolders& f = Folders();
  PathRecord* folders[] = {&f.ui640, &f.ui640, &f.ui800, &f.ui1024, &f.ui1024};
  return folders[DialogSizeIndex()];
}

MemHandle LoadDialogFile(const char* archive, const char* name) {
  PathRecord* folder = DialogFolder();
  // A damaged archive is named: every dialog's frame and buttons come from it.
  const int opened = OpenArchiveChecked(archive, folder);
  const MemHandle h = LoadPictureFile(folder, name);
  if (opened == 0) BigFileCloseArchive();
  return h;
}

const std::string& LastMessageText() { return gLastMessage; }

CModalDialogADV::CModalDialogADV(const char* text_, int set, int defaultResult, int32_t w, int32_t h,
                                 const char* fontFile, MemHandle picture_)
    : CDialogADV(0, 0, w ? w : (DialogSizeIndex() <= 2 ? 522 : 730), h ? h : (DialogSizeIndex() <= 2 ? 333 : 466),
                 picture_ ? picture_ : DialogPicture("bkdialog.fsh"),
                 fontFile ? fontFile : (DialogSizeIndex() <= 2 ? "hal13i.ffn" : "hal18i.ffn")),
      text(text_ ? text_ : ""),
      buttonSet(set) {
  gLastMessage = text;
  x = (Facts().screenWidth - width) / 2;
  y = (Facts().screenHeight - height) / 2;
  gButtonScale = static_cast<float>(height) / 333.0f;
  // What lay under the box is put back by the box itself when it goes.
  eraseOnClose = false;
  upDownMoveFocus = 0;
  leftRightMoveFocus = 1;
  SaveUnder();
  struct Spec {
    const char* caption;
    int id;
    int32_t px;
    int sound;  // menu sound, -1 the button's own
  };
  std::vector<Spec> specs;
  switch (set) {
    case 1: specs = {{"Ok", 1, 470, 1}}; break;
    case 2: specs = {{"Cancel", 0, 400, 2}, {"Ok", 1, 470, 1}}; break;
    case 3: specs = {{"No", 2, 330, -1}, {"Cancel", 0, 400, 2}, {"Ok", 1, 470, 1}}; break;
    case 4: specs = {{"No", 0, 400, 2}, {"Yes", 1, 470, 1}}; break;
    default: break;
  }
  const MemHandle captions = buttonFont ? buttonFont : font;
  for (size_t i = 0; i < specs.size(); ++i) {
    const Spec& s = specs[i];
    auto* b = new CDialogTxtBtn(x + static_cast<int32_t>(s.px * gButtonScale), y + static_cast<int32_t>(290 * gButtonScale),
                                s.caption, captions, reinterpret_cast<uintptr_t>(this), static_cast<uint16_t>(s.caption[0]),
                                1, static_cast<uint16_t>(s.id), kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
    if (s.sound >= 0) b->SetMenuSound(s.sound);
    b->clickHandler = EndWithIdentifier;
    buttons[i] = b;
    AddHandler(b);
    if (s.id == 1 && defaultResult == 1) {
      SetCurrentHandler(b);
      b->SetFocus(1);
    }
  }
}

CModalDialogADV::~CModalDialogADV() = default;

int CModalDialogADV::OnChar(uint16_t code) {
  if (code == kKeyEnter && buttonSet == 1) {
    EndModal(1);
    return 1;
  }
  return CDialogADV::OnChar(code);
}

void CModalDialogADV::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  if (!font) return;
  const int32_t l = x + 25 + static_cast<int32_t>(50 * width / 522.0), r = x + width - 25;
  int32_t margin = 30;
  // Under a title the text starts below the title font's line.
  if (!title.empty() && titleFont) {
    FontSelect(titleFont, DrawnImage(), kAlignCentre, titleColour, 0, 0, 1);
    margin = FontHeight() + 30;
  }
  FontSelect(font, DrawnImage(), kAlignCentre, Pixel565(0xFFFFFF), 0, 0, 1);
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (lines >= 2) margin = std::max(5, (height + 12 - (lines - 1) * FontHeight()) / 2);
  const MARect box{l, y + margin, r, y + height - margin};
  FontDrawTextWrapped(0, text.c_str(), box, FontHeight() + 2);
  AddDirtyRect(box);
}

namespace {
// Keys reach a message box over the round: the round's input block is lifted while it runs and put back after.
class InputBlockLifted {
 public:
  InputBlockLifted() : blocked_(InRoundInputBlocked()) { InRoundInputBlocked() = 0; }
  ~InputBlockLifted() { InRoundInputBlocked() = blocked_; }
  InputBlockLifted(const InputBlockLifted&) = delete;
  InputBlockLifted& operator=(const InputBlockLifted&) = delete;

 private:
  int32_t blocked_;
};
}  // namespace

int ShowMessageDialog(const char* text, int buttonSet, int defaultResult, const char* title, uint32_t timeoutMs,
                      const char* fontFile) {
  DialogRunScope scope;
  const InputBlockLifted lifted;
  CModalDialogADV box(text, buttonSet, defaultResult, 0, 0, fontFile, 0);
  if (title) box.SetTitle(title);
  if (timeoutMs) {
    box.timeout = timeoutMs;
    box.timeoutResult = defaultResult;
  }
  return box.RunModalLoop();
}

// ---- help text --------------------------------------------------------------------------------------------------

namespace {
// The panel's place is fixed by the screen size the program starts with.
MARect HelpPanel() {
  static const MARect panel = [] {
    const int32_t sw = Facts().screenWidth, sh = Facts().screenHeight;
    const int32_t w = sw - 240, h = sh - 100;
    const int32_t x = (sw - w + 10) / 2, y = (sh - h) / 2;
    return MARect{x, y, x + w, y + h};
  }();
  return panel;
}
}  // namespace

CHelpTextDialogADV::CHelpTextDialogADV(const char* text_)
    : CDialogADV(HelpPanel().left, HelpPanel().top, HelpPanel().right - HelpPanel().left,
                 HelpPanel().bottom - HelpPanel().top, 0, "arial9.ffn"),
      text(text_ ? text_ : "") {
  gLastMessage = text;
  upDownMoveFocus = 0;
  leftRightMoveFocus = 1;
  eraseOnClose = false;
  redrawOnDestroy = false;
  SaveUnder();
  ok = new CDialogTxtBtn(x + width / 2, y + height - 40, "Ok", font, reinterpret_cast<uintptr_t>(this), 'O', 1, 1,
                         kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
  ok->dialog = this;
  ok->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
  ok->SetMenuSound(1);
  ok->clickHandler = EndWithIdentifier;
  AddHandler(ok);
}

CHelpTextDialogADV::~CHelpTextDialogADV() = default;

int CHelpTextDialogADV::OnChar(uint16_t code) {
  if (code == kKeyEnter) {
    EndModal(1);
    return 1;
  }
  return CDialogADV::OnChar(code);
}

void CHelpTextDialogADV::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  if (!font) return;
  int32_t margin = 30;
  if (!title.empty() && titleFont) {
    FontSelect(titleFont, DrawnImage(), kAlignLeft, titleColour, 0, 0, 1);
    margin = FontHeight() + 30;
  }
  FontSelect(font, DrawnImage(), kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 1);
  const MARect box{x + 25, y + margin, x + width - 25, y + height - margin};
  FontDrawTextWrapped(0, text.c_str(), box, FontHeight() + 2);
  AddDirtyRect(box);
}

int ShowHelpTextDialog(const char* text, const char* title) {
  // F1 may come while the pointer rests on a control: its help line goes before the help text covers the screen.
  THelpTextMixin::HideHelpText();
  DialogRunScope scope;
  const InputBlockLifted lifted;
  CHelpTextDialogADV box(text);
  if (title) box.SetTitle(title);
  return box.RunModalLoop();
}

// ---- text input -------------------------------------------------------------------------------------------------

CDialogTextEditBox::CDialogTextEditBox(CDialogADV* owner, int32_t x_, int32_t y_, int32_t w, MemHandle font_,
                                       const char* initial, int32_t maxLength_)
    : TTextEditBoxADV(x_, y_, w, font_, reinterpret_cast<uintptr_t>(owner), initial, maxLength_) {
  dialog = owner;
}

int CDialogTextEditBox::OnChar(uint16_t code) {
  if (!HasFocus() && dialog) {
    if (dialog->current) dialog->current->SetFocus(0);
    dialog->SetCurrentHandler(this);
    SetFocus(1);
  }
  return TTextEditBoxADV::OnChar(code);
}

CTextInputDialogADV::CTextInputDialogADV(const char* prompt, int32_t bufferSize, const char* initial, const char* help)
    : CModalDialogADV(prompt, 2, 1, 0, 0, nullptr, 0) {
  static const int32_t kX[] = {80, 100, 128, 160, 200}, kY[] = {166, 166, 166, 233, 233},
                       kW[] = {462, 450, 432, 620, 596};
  const int i = DialogSizeIndex();
  // Room for the terminator the buffer needs.
  edit = new CDialogTextEditBox(this, x + kX[i], y + kY[i], std::min(kW[i], width - kX[i] - 10), font, initial,
                                std::max(bufferSize - 1, 0));
  edit->clickHandler = EndWithIdentifier;
  edit->id = 1;
  if (help) edit->text = help;
  for (CDialogTxtBtn* b : buttons)
    if (b) std::fill(b->codes, b->codes + 3, uint16_t{0});
  leftRightMoveFocus = 0;
  upDownMoveFocus = 1;
  AddHandler(edit);
  if (current) current->SetFocus(0);
  SetCurrentHandler(edit);
  edit->SetFocus(1);
}

int CTextInputDialogADV::OnChar(uint16_t code) {
  if (firstKeyClears && code >= 32 && code < 127) {
    firstKeyClears = false;
    edit->SetText("");
  }
  return CModalDialogADV::OnChar(code);
}

int ShowTextInputDialog(const char* prompt, char* buffer, int32_t size, const char* help) {
  if (!buffer || size <= 0) return 0;
  DialogRunScope scope;
  const InputBlockLifted lifted;
  CTextInputDialogADV box(prompt, size, buffer, help);
  const int result = box.RunModalLoop();
  if (result == 1) {
    const std::string& t = box.edit->Text();
    const size_t n = std::min(t.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
  }
  return result;
}

// ---- confirm ------------------------------------------------------------------------------------------------------

void ShowConfirmDialog(const char* text, ConfirmAction yes, ConfirmAction no) {
  int result = 0;
  {
    DialogRunScope scope;
    const InputBlockLifted lifted;
    CModalDialogADV box(text, yes != no ? 2 : 1, 1, 438, 280, nullptr, 0);
    result = box.RunModalLoop();
  }
  if (result == 1) {
    if (yes) yes();
  } else if (no) {
    no();
  }
}
