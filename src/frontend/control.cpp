/*
 * Turns mouse and key events on a control into one call of its click handler, delayed until the
 * click sound has ended. Trigger starts the sound and marks a fire as pending; OnIdle waits for
 * silence and posts a message; DispatchControlFire checks that the control still exists and calls
 * Fire. Auto-fire controls skip that path for the mouse: OnIdle calls Fire directly while the
 * button is held over them. The second half darkens 16-bit pixels for panels and drop shadows,
 * with a shared noise counter and seed that make the dither repeatable.
 */
#include "frontend/control.h"

#include <algorithm>
#include <set>

#include "course/preferences.h"
#include "framework/ui/displaymgr.h"
#include "framework/core/errors.h"
#include "framework/ui/inputstate.h"
#include "framework/core/services.h"
#include "platformlib/gfx/windowdesc.h"

namespace {

// Controls alive now: a fire message queued for a control destroyed meanwhile is dropped.
std::set<const TGenericControlADV*>& Live() {
  // Being local, the set is built on first use, so even a control constructed during static
  // initialization finds it ready.
  static std::set<const TGenericControlADV*> live;
  return live;
}

HWND gFireWindow = nullptr;
const ClickSoundHooks* gHooks = nullptr;

uint16_t Folded(uint16_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint16_t>(c - 'a' + 'A') : c; }

}  // namespace

// The pointer is kept, not the table's contents, so the table must outlive its use by the
// controls.
void SetClickSoundHooks(const ClickSoundHooks* hooks) { gHooks = hooks; }

HWND FireWindow() { return gFireWindow ? gFireWindow : Facts().queueWindow; }
void SetFireWindow(HWND window) { gFireWindow = window; }

// The base class takes the data word cut to 32 bits; ownerWord keeps it at full width, which Owner
// needs to turn it back into a pointer.
TGenericControlADV::TGenericControlADV(uintptr_t dataWord, uint16_t hotKey, uint16_t id_, uint16_t kind_,
                                       uint32_t stateFlags, uint32_t flags_, const char* sampleName)
    : MA_EventHandler(stateFlags, id_, kind_, hotKey, static_cast<uint32_t>(dataWord)),
      THelpTextMixin(0),
      controlFlags(flags_),
      ownerWord(dataWord) {
  Live().insert(this);
  if (sampleName) {
    SetClickSound(sampleName);
  } else {
    SetMenuSound(0);
  }
}

TGenericControlADV::~TGenericControlADV() {
  ReleaseClickSound();
  // The help box may belong to another control by now, in which case it is left up.
  if (BoxOwner() == this) HideHelpText();
  Live().erase(this);
}

void TGenericControlADV::SetHotKeys(std::initializer_list<uint16_t> keys) {
  // Clearing all the words first keeps keys of a longer earlier list from surviving behind a
  // shorter new one.
  std::fill(std::begin(codes), std::end(codes), uint16_t{0});
  size_t i = 0;
  // Seven at most, so that the list always ends within its eight words.
  for (uint16_t k : keys)
    if (i < 7) codes[i++] = k;
}

// The name is stored as a pointer, so the string must outlive its use here. If the hooks make no
// object, the control does not own a sound and CurrentClickSound falls back to the shared sample
// of that name.
void TGenericControlADV::SetClickSound(const char* sampleName) {
  ReleaseClickSound();
  if (!sampleName) return;
  sampleName_ = sampleName;
  if (gHooks) {
    clickSound = gHooks->make(sampleName);
    if (clickSound) controlFlags |= CF_OWNS_SOUND;
  } else {
    controlFlags |= CF_OWNS_SOUND;
  }
}

void TGenericControlADV::SetMenuSound(int index) {
  // Releasing resets menuSound_ to -1 and sampleName_ to null, so it has to come before the new
  // source is stored.
  ReleaseClickSound();
  menuSound_ = index;
  clickSound = CurrentClickSound();
}

void TGenericControlADV::SetSharedSample(const char* sampleName) {
  ReleaseClickSound();
  sampleName_ = sampleName;
  clickSound = CurrentClickSound();
}

// An owned object is returned as it is. A shared one is looked up again on each call, the menu
// index before the sample name, and clickSound is refreshed with the result.
TSoundADV* TGenericControlADV::CurrentClickSound() {
  if (!gHooks || (controlFlags & CF_OWNS_SOUND)) return clickSound;
  if (menuSound_ >= 0) return clickSound = gHooks->menuSound(menuSound_);
  if (sampleName_) return clickSound = gHooks->sharedSample(sampleName_);
  return clickSound = nullptr;
}

void TGenericControlADV::PostFire() {
  PostMessageA(FireWindow(), kControlFireMessage, kControlFireCode, reinterpret_cast<LPARAM>(this));
}

void TGenericControlADV::ReleaseClickSound() {
  if ((controlFlags & CF_OWNS_SOUND) && clickSound && gHooks) gHooks->destroy(clickSound);
  clickSound = nullptr;
  sounding_ = false;
  controlFlags &= ~CF_OWNS_SOUND;
  sampleName_ = nullptr;
  menuSound_ = -1;
}

// Both low bits must be set: 0x01 alone gives false, 0x07 gives true.
bool MenuSoundsOn() { return (SoundSettings() & 0x03) == 0x03; }

uint32_t PlayMenuClick(int index) { return MenuSoundsOn() ? Svc().sound->PlayMenuSound(index) : 0; }

void TGenericControlADV::PlayClickSound() {
  SoundProvider& sound = *Svc().sound;
  // Both marks are reset first, so a click that starts no sound looks finished to
  // ClearPendingWhenSilent and the fire is not held up.
  playing_ = 0;
  sounding_ = false;
  if (!MenuSoundsOn()) {
    // Nothing plays: the fire follows on the next idle pass.
  } else if (gHooks) {
    if (TSoundADV* o = CurrentClickSound()) {
      gHooks->play(o);
      sounding_ = true;
    }
  } else if (sampleName_) {
    playing_ = sound.PlaySample(sampleName_);
  } else if (menuSound_ >= 0) {
    playing_ = sound.PlayMenuSound(menuSound_);
  } else {
    playing_ = 0;
  }
}

void TGenericControlADV::ClearPendingWhenSilent() {
  // If the sound object has disappeared since it was started, the lookup gives null and the sound
  // counts as ended, so the pending fire still goes out.
  TSoundADV* o = sounding_ ? CurrentClickSound() : nullptr;
  const bool playing = o ? gHooks->isPlaying(o) : playing_ != 0 && Svc().sound->IsPlaying(playing_);
  if (!playing) {
    playing_ = 0;
    sounding_ = false;
    controlFlags &= ~CF_FIRE_PENDING;
  }
}

int TGenericControlADV::IsPointerOver(int16_t x, int16_t y, uint8_t buttons) {
  if (!(flags & kHandlerShown)) return 0;
  // The right and bottom edges lie outside: with left 10 and right 20, x from 10 to 19 hits.
  if (x < left || x >= right || y < top || y >= bottom) return 0;
  pressX = x - left;
  pressY = y - top;
  // A tracking call leaves hitButton as it was, so the button of the real press is kept.
  if (buttons != kButtonTracking) hitButton = buttons;
  return 1;
}

// This just matches and fires nothing; OnChar and OnKeyUp decide that. The search ends at the
// first zero word, and matchedHotKey is the position counted from 1, with 0 for no match.
int TGenericControlADV::OnKeyDown(uint16_t code) {
  for (int i = 0; i < 8 && codes[i]; ++i)
    if (Folded(codes[i]) == Folded(code)) {
      matchedHotKey = static_cast<uint16_t>(i + 1);
      return 1;
    }
  matchedHotKey = 0;
  return 0;
}

int TGenericControlADV::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  matchedHotKey = 0;
  if (!IsShownAndEnabled() || !IsPointerOver(x, y, buttons)) return 0;
  pressed = 1;
  // Starting outside makes the next OnIdle see the pointer enter, which redraws the control while
  // it is held.
  pointerInside = 0;
  pressedWithRight = buttons & 1;
  if (controlFlags & CF_AUTO_FIRE) PlayClickSound();
  return 1;
}

int TGenericControlADV::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (!HasFocus()) return 0;
  pressed = 0;
  pointerInside = 0;
  if (IsPointerOver(x, y, buttons == 0 ? kButtonTracking : buttons)) {
    // An auto-fire control has already fired while held, so its release adds nothing. A release
    // outside the control cancels the press, gives up the focus and redraws.
    if (!(controlFlags & CF_AUTO_FIRE)) Trigger(0);
    return 1;
  }
  SetFocus(0);
  Erase(0);
  Draw(0);
  return 0;
}

int TGenericControlADV::OnChar(uint16_t code) {
  if (!IsShownAndEnabled() || !OnKeyDown(code)) return 0;
  if (!(controlFlags & CF_FIRE_ON_KEY_UP)) Trigger(code);
  return 1;
}

int TGenericControlADV::OnKeyUp(uint16_t code) {
  const int usable = IsShownAndEnabled();
  // The match runs even for an unusable control, so matchedHotKey is updated either way.
  const int matched = OnKeyDown(code);
  if (!usable || !matched) return 0;
  if (controlFlags & CF_FIRE_ON_KEY_UP) Trigger(code);
  return 1;
}

void TGenericControlADV::Trigger(uint16_t) {
  // While a fire is pending or the control is latched, further triggers are dropped, so a quick
  // double click fires once.
  if (controlFlags & (CF_FIRE_PENDING | CF_LATCHED)) return;
  HideHelpText();
  PlayClickSound();
  controlFlags |= CF_FIRE_PENDING;
}

int TGenericControlADV::OnIdle() {
  int16_t x = 0, y = 0;
  MouseGetPosition(&x, &y);
  const int over = IsPointerOver(x, y, 0);
  const int usable = IsShownAndEnabled();
  // Help shows for the focused control, and also for an unusable one under the pointer.
  ShowHelpText(this, MARect{left, top, right, bottom}, HasFocus() || (over && !usable));
  if (usable && pressed && Input().buttonHeld) {
    // The control is redrawn just when the pointer crosses its edge. Auto-fire starts on the pass
    // after the entry and then fires once per idle pass.
    if (pointerInside && !over) {
      pointerInside = 0;
      Erase(0);
      Draw(0);
    } else if (!pointerInside && over) {
      pointerInside = 1;
      Erase(0);
      Draw(0);
    } else if (over && (controlFlags & CF_AUTO_FIRE)) {
      Fire();
    }
  } else {
    pressed = 0;
  }
  if (controlFlags & CF_FIRE_PENDING) {
    ClearPendingWhenSilent();
    if (!(controlFlags & (CF_FIRE_PENDING | CF_LATCHED))) {
      PostFire();
      return 0;
    }
  }
  return 1;
}

void TGenericControlADV::Erase(int) {
  if (!(flags & kHandlerShown)) return;
  // A control covering the whole screen is not erased.
  if (left == 0 && top == 0 && right == Facts().screenWidth && bottom == Facts().screenHeight) return;
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  if (!background || !drawn) return;
  const MARect r{left, top, right, bottom};
  if (const int error = BlitImage(drawn, r, background, r)) ShowErrorBox(error, false);
  AddDirtyRect(r);
}

void TGenericControlADV::OnFocusChanged() {
  Erase(0);
  Draw(0);
}

// A control without a click handler counts as disabled, so it takes no presses or hot keys.
int TGenericControlADV::IsShownAndEnabled() { return MA_EventHandler::IsShownAndEnabled() && clickHandler; }

void TGenericControlADV::Fire() {
  HideHelpText();
  if (clickHandler) clickHandler(this);
}

bool ControlIsLive(const TGenericControlADV* control) { return Live().count(control) != 0; }

void DispatchControlFire(WPARAM first, LPARAM second) {
  if (first != kControlFireCode) return;
  auto* control = reinterpret_cast<TGenericControlADV*>(second);
  // The address is looked up in the live set before it is dereferenced, because the control may
  // have been deleted while its message was queued.
  if (ControlIsLive(control)) control->Fire();
}

void DiscardQueuedFires() {
  MSG m;
  while (PeekMessageA(&m, FireWindow(), kControlFireMessage, kControlFireMessage, PM_REMOVE)) {
  }
}

// ---- shadows ------------------------------------------------------------------------------------------------------

namespace {

// Any fixed bytes serve as the dither noise.
uint8_t NoiseByte(uint8_t i) { return static_cast<uint8_t>((i * 167u + 13u) ^ (i >> 3) * 29u); }
uint8_t gNoiseCounter = 0;
uint8_t gShadowSeed = 0x5A;

// Gives null outside the window, so a shadow may hang over the edge. The row offset is in bytes
// and is added before the cast to 16-bit pixels.
uint16_t* PixelAt(WindowDesc* w, int32_t x, int32_t y) {
  if (!w || !w->pixels || x < 0 || y < 0 || x >= w->width || y >= w->height) return nullptr;
  return reinterpret_cast<uint16_t*>(w->pixels + static_cast<ptrdiff_t>(y) * w->rowbytes) + x;
}

void Darken(WindowDesc* w, int32_t x, int32_t y, int base, int spread) {
  if (uint16_t* p = PixelAt(w, x, y)) DarkenPixel565(p, base, spread);
}

}  // namespace

// Scales a pixel by about factor / 256, where the factor is base plus noise below spread. With
// base 128 and spread 0, white (31, 63, 31) becomes (15, 31, 15).
void DarkenPixel565(uint16_t* pixel, int base, int spread) {
  const int noise = NoiseByte(gNoiseCounter++);
  const int factor = base + (spread > 0 ? noise % spread : 0);
  const uint32_t p = *pixel;
  const uint32_t r = ((p >> 11) & 0x1F) * static_cast<uint32_t>(factor / 8) / 32;
  const uint32_t g = ((p >> 5) & 0x3F) * static_cast<uint32_t>(factor / 4) / 64;
  const uint32_t b = (p & 0x1F) * static_cast<uint32_t>(factor / 8) / 32;
  *pixel = static_cast<uint16_t>((r & 0x1F) << 11 | (g & 0x3F) << 5 | (b & 0x1F));
}

MARect DrawShadowFrame(const MARect& rect, int32_t n, WindowDesc* image, MARect* out) {
  MARect outer = rect;
  if (image && image->depth == 16 && n >= 1) {
    const uint8_t saved = gNoiseCounter;
    // Starting from the seed gives the same frame the same dither on each redraw; the counter is
    // put back afterwards.
    gNoiseCounter = gShadowSeed;
    const int step = 127 / n;
    outer = MARect{rect.left - n, rect.top - n, rect.right + n, rect.bottom + n};
    for (int i = 0; i < n; ++i) {
      // The rings darken inwards. For n = 4 the step is 31 and the bases are 224, 193, 162 and
      // 131, each with noise of 0 to 30 added.
      const int base = 255 - step * (i + 1);
      const MARect ring{outer.left + i, outer.top + i, outer.right - i, outer.bottom - i};
      for (int32_t x = ring.left; x < ring.right; ++x) {
        Darken(image, x, ring.top, base, step);
        Darken(image, x, ring.bottom - 1, base, step);
      }
      // The columns leave out the top and bottom rows, which would otherwise darken the corners
      // twice.
      for (int32_t y = ring.top + 1; y < ring.bottom - 1; ++y) {
        Darken(image, ring.left, y, base, step);
        Darken(image, ring.right - 1, y, base, step);
      }
    }
    gNoiseCounter = saved;
  }
  AddDirtyRect(outer);
  if (out) *out = outer;
  // Halves the three colour channels at once; the mask drops the bits shifted into a neighbouring
  // channel, so 0xFFFF becomes 0x7BEF. Drawing again over the same pixels darkens them again.
  if (image && image->depth == 16)
    for (int32_t y = rect.top; y < rect.bottom; ++y)
      for (int32_t x = rect.left; x < rect.right; ++x)
        if (uint16_t* p = PixelAt(image, x, y)) *p = static_cast<uint16_t>((*p >> 1) & 0x7BEF);
  return outer;
}

void DrawDropShadow(const MARect& rect, int32_t n, MARect* out, WindowDesc* image) {
  // The frame grows this by n on each side, so the shadow ends up as the rectangle shifted by n.
  // With n = 4, (0, 0, 100, 50) becomes (8, 8, 100, 50) and covers (4, 4, 104, 54).
  const MARect moved{rect.left + 2 * n, rect.top + 2 * n, rect.right, rect.bottom};
  DrawShadowFrame(moved, n, image, nullptr);
  const uint8_t seed = gShadowSeed;
  // The second pass uses another seed so that its noise differs from the first; the inside, halved
  // twice, ends at about a quarter.
  gShadowSeed = 0xB6;
  DrawShadowFrame(moved, n, image, nullptr);
  gShadowSeed = seed;
  if (out) *out = MARect{rect.left + n, rect.top + n, rect.right + n, rect.bottom + n};
}

void RedrawControl(TGenericControlADV* control) {
  if (!control) return;
  control->Erase(0);
  control->Draw(0);
}
