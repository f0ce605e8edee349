/*
 * Draws and runs the menus' picture buttons: plain, radio, toggle and captioned. A draw picks an
 * image by the button's state, falls back to the normal one, stops the others and takes the drawn
 * rectangle as the button's area. Idle calls advance the animations and hold back a latching
 * button's click until its pressed animation and sound are over. Radio buttons form a linked
 * chain, through which selecting one clears the rest. The captioned button draws its text again
 * whenever an image has drawn a new frame beneath it.
 */
#include "frontend/graphicbutton.h"

#include <strings.h>

#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/menu.h"

// ---- graphic buttons -------------------------------------------------------------------------------------------------

TGraphicButtonADV::TGraphicButtonADV(uintptr_t data_, uint16_t hotKey, uint16_t id_, uint16_t kind_, uint32_t stateFlags,
                                     uint32_t controlFlags_, const char* sampleName)
    : TGenericControlADV(data_, hotKey, id_, kind_, stateFlags, controlFlags_, nullptr) {
  // The name button1, in any letter case, uses the shared sample; another name is set as the
  // button's own click sound.
  if (sampleName && strcasecmp(sampleName, "button1") == 0) SetSharedSample("button1");
  else if (sampleName) SetClickSound(sampleName);
}

TGraphicButtonADV::~TGraphicButtonADV() {
  // Images that reuse another image's movie are destroyed before the one that owns it.
  for (int pass = 0; pass < 2; ++pass)
    for (TShellAnimADV*& image : images)
      if (image && ((image->flags & TShellAnimADV::kOwnsMovie) != 0) == (pass == 1)) {
        // Pass 0 takes the images that do not own their movie, pass 1 the owners. The null below
        // keeps the second pass from meeting an image already deleted.
        delete image;
        image = nullptr;
      }
}

// The slot owns its image, so the old one is deleted here. An image whose movie another one still
// plays must not be replaced first, or the other is left with a deleted movie.
void TGraphicButtonADV::Replace(TShellAnimADV*& slot, TShellAnimADV* image) {
  delete slot;
  slot = image;
}

void TGraphicButtonADV::SetImageFile(Image which, const char* name, int32_t x, int32_t y, uint8_t mode, int32_t fps,
                                     int32_t fixed) {
  Replace(images[which], TShellAnimADV::FromFile(name, x, y, mode, fps, fixed, 0));
  LeaveOutWithoutPicture(which);
}

void TGraphicButtonADV::SetImageInArchive(Image which, PathRecord* archive, const char* name, int32_t x, int32_t y,
                                          uint8_t mode, int32_t fps, int32_t fixed) {
  Replace(images[which], TShellAnimADV::FromArchiveFile(name, archive, x, y, mode, fps, fixed, 0));
  LeaveOutWithoutPicture(which);
}

// A button is clicked on its picture: one whose picture was refused has nothing to click (an element's area is
// otherwise the whole screen until it is drawn).
void TGraphicButtonADV::LeaveOutWithoutPicture(Image which) {
  if (which == kNormal && images[kNormal] && !images[kNormal]->movie) left = top = right = bottom = 0;
}

void TGraphicButtonADV::SetImage(Image which, TShapeMovie* movie, int32_t x, int32_t y, uint8_t mode, int32_t fps,
                                 int32_t fixed) {
  Replace(images[which], new TShellAnimADV(movie, x, y, mode, fps, fixed, 0));
}

void TGraphicButtonADV::SetImageSize(int32_t w, int32_t h) {
  for (TShellAnimADV* image : images)
    if (image) image->SetSize(w, h);
}

void TGraphicButtonADV::ScaleImages(float factor) {
  if (!images[kNormal]) return;
  int32_t w = 0, h = 0;
  // All images get the normal image's size times the factor, with fractions cut off: a width of
  // 101 at 0.5 becomes 50.
  images[kNormal]->FrameSize(&w, &h);
  SetImageSize(static_cast<int32_t>(static_cast<float>(w) * factor), static_cast<int32_t>(static_cast<float>(h) * factor));
}

// A latched button counts as disabled, so it takes no second press while the first is still
// playing.
int TGraphicButtonADV::IsShownAndEnabled() {
  return TGenericControlADV::IsShownAndEnabled() && !(controlFlags & CF_LATCHED);
}

void TGraphicButtonADV::ShowImage(TShellAnimADV* chosen) {
  if (!chosen) return;
  TShellAnimADV* pressedImage = images[kPressed];
  // While a latched press animates, its picture stays.
  if (!((controlFlags & CF_LATCHED) && pressedImage && pressedImage->Running() && chosen != pressedImage)) {
    // The others are stopped before the chosen image starts, so that one animation at a time draws
    // in the button's place.
    for (TShellAnimADV* image : images)
      if (image && image != chosen && image->Running()) image->Stop(1);
    chosen->Start();
  } else {
    chosen = pressedImage;
  }
  chosen->Draw();
  const MARect r = chosen->GetDrawnRect();
  // An empty rectangle means nothing was drawn, and the area then stays as it was.
  if (r.right > r.left) left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

void TGraphicButtonADV::Draw(int) {
  if (!(flags & kHandlerShown)) return;
  TShellAnimADV* chosen = nullptr;
  if (HasFocus()) {
    if ((controlFlags & CF_LATCHED) || (pressed && pointerInside && images[kPressed])) chosen = images[kPressed];
    if (!chosen) chosen = images[kHighlight];
  } else if (!IsShownAndEnabled()) {
    // A latched button without the focus also gets here, since latched counts as disabled;
    // ShowImage still keeps its pressed picture while that runs.
    chosen = images[kDisabled];
  }
  if (!chosen) chosen = images[kNormal];
  ShowImage(chosen);
}

void TGraphicButtonADV::Trigger(uint16_t code) {
  // A press is ignored while an earlier one is waiting to fire, so a quick double click runs the
  // handler once.
  if (controlFlags & (CF_FIRE_PENDING | CF_LATCHED)) return;
  TGenericControlADV::Trigger(code);
  // A latching button needs a pressed image, as OnIdle releases the latch when that image stops
  // running. The redraw starts it.
  if (controlFlags & CF_LATCHING) {
    controlFlags |= CF_LATCHED;
    Erase(0);
    Draw(0);
  }
}

int TGraphicButtonADV::OnIdle() {
  // A result of 0 ends the idle work on this button; the derived classes also return at once on
  // it.
  if (TGenericControlADV::OnIdle() == 0) return 0;
  // Asks the base handler class, because the button's own answer is no while latched. The pressed
  // animation would then stand still and the latch would never be released.
  if (MA_EventHandler::IsShownAndEnabled())
    for (TShellAnimADV* image : images)
      if (image) image->Update();
  if (controlFlags & CF_LATCHED) {
    // A latched press fires once both its click sound and its pressed animation have ended.
    if (images[kPressed] && !images[kPressed]->Running()) controlFlags &= ~CF_LATCHED;
    if (!(controlFlags & (CF_FIRE_PENDING | CF_LATCHED))) {
      PostFire();
      return 0;
    }
  }
  return 1;
}

// ---- radio and toggle buttons -------------------------------------------------------------------------------------

TGraphicRadioButtonADV::TGraphicRadioButtonADV(uintptr_t data_, TGraphicRadioButtonADV* previous_, uint16_t hotKey,
                                               uint16_t id_, uint16_t kind_, uint32_t stateFlags, const char* sampleName)
    : TGraphicButtonADV(data_, hotKey, id_, kind_, stateFlags, 0, sampleName), previous(previous_) {
  // Links the chain forwards as well. Each button should follow a different one: giving the same
  // previous twice would drop the earlier button from the forward walk.
  if (previous) previous->next = this;
}

// Runs before the base destructor frees the other images, so the selected image may borrow a movie
// from one of them, but not lend its own.
TGraphicRadioButtonADV::~TGraphicRadioButtonADV() {
  delete selectedImage;
  selectedImage = nullptr;
}

void TGraphicRadioButtonADV::SetSelectedImageInArchive(PathRecord* archive, const char* name, int32_t x, int32_t y,
                                                       uint8_t mode, int32_t fps, int32_t fixed) {
  Replace(selectedImage, TShellAnimADV::FromArchiveFile(name, archive, x, y, mode, fps, fixed, 0));
}

void TGraphicRadioButtonADV::SetSelectedImageFile(const char* name, int32_t x, int32_t y, uint8_t mode, int32_t fps,
                                                  int32_t fixed) {
  Replace(selectedImage, TShellAnimADV::FromFile(name, x, y, mode, fps, fixed, 0));
}

void TGraphicRadioButtonADV::SetSelectedImage(TShapeMovie* movie, int32_t x, int32_t y, uint8_t mode, int32_t fps,
                                              int32_t fixed) {
  Replace(selectedImage, new TShellAnimADV(movie, x, y, mode, fps, fixed, 0));
}

// With redraw 0 just the state changes, and the caller draws later.
void TGraphicRadioButtonADV::RedrawButton(int redraw) {
  if (!redraw) return;
  Erase(0);
  Draw(0);
}

void TGraphicRadioButtonADV::Select(int redraw) {
  if (Selected()) return;
  controlFlags |= CF_SELECTED;
  RedrawButton(redraw);
  TGraphicRadioButtonADV* b = this;
  while (b->previous) b = b->previous;
  // Starts at the first button of the chain, so any member can be the one selected. With A
  // selected in a chain A, B, C, selecting C marks C, clears A and leaves B undrawn.
  for (; b; b = b->next)
    if (b != this && b->Selected()) {
      b->controlFlags &= ~CF_SELECTED;
      b->RedrawButton(redraw);
    }
}

// Clears this button alone, which can leave the group with none selected.
void TGraphicRadioButtonADV::Deselect(int redraw) {
  if (!Selected()) return;
  controlFlags &= ~CF_SELECTED;
  RedrawButton(redraw);
}

// Flips this button without looking at the chain, as a toggle button needs.
void TGraphicRadioButtonADV::Toggle(int redraw) {
  controlFlags ^= CF_SELECTED;
  RedrawButton(redraw);
}

void TGraphicRadioButtonADV::ShowGroup(int show) {
  TGraphicRadioButtonADV* b = this;
  while (b->previous) b = b->previous;
  // Show is given 0 for its second argument, and the walk covers the whole chain whichever member
  // was asked.
  for (; b; b = b->next) b->Show(show, 0);
}

void TGraphicRadioButtonADV::Draw(int) {
  if (!(flags & kHandlerShown)) return;
  TShellAnimADV* chosen = nullptr;
  // Selected comes before disabled, and disabled before focus, so a selected button keeps its
  // selected picture even when disabled. A missing image falls back to the normal one.
  if (Selected()) chosen = selectedImage;
  else if (!IsShownAndEnabled()) chosen = images[kDisabled];
  else if (HasFocus()) chosen = pressed && pointerInside && images[kPressed] ? images[kPressed] : images[kHighlight];
  if (!chosen) chosen = images[kNormal];
  if (!chosen) return;
  // The selected image is not in the images array, so the loop below would not stop it.
  if (selectedImage && selectedImage != chosen && selectedImage->Running()) selectedImage->Stop(1);
  for (TShellAnimADV* image : images)
    if (image && image != chosen && image->Running()) image->Stop(1);
  chosen->Start();
  chosen->Draw();
  const MARect r = chosen->GetDrawnRect();
  if (r.right > r.left) left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

int TGraphicRadioButtonADV::OnIdle() {
  if (TGraphicButtonADV::OnIdle() == 0) return 0;
  // The base class advances just the images in its array; this one is separate.
  if (selectedImage && MA_EventHandler::IsShownAndEnabled()) selectedImage->Update();
  return 1;
}

void TGraphicRadioButtonADV::Fire() {
  // Clicking the selected button runs its handler again; the group stays as it is.
  if (!clickHandler) return;
  // Done before the handler runs, so the handler already finds the new selection. Without a
  // handler the button is not even selected.
  Select(1);
  TGenericControlADV::Fire();
}

// Has no previous button, so it is a chain of its own.
TGraphicToggleButtonADV::TGraphicToggleButtonADV(uintptr_t data_, uint16_t hotKey, uint16_t id_, uint16_t kind_,
                                                 uint32_t stateFlags)
    : TGraphicRadioButtonADV(data_, nullptr, hotKey, id_, kind_, stateFlags, nullptr) {}

void TGraphicToggleButtonADV::Fire() {
  // Flipped first, so a handler asking Selected() gets the new state.
  Toggle(1);
  TGenericControlADV::Fire();
}

// ---- graphic buttons with a caption -----------------------------------------------------------------------------------

TGraphicTextButtonADV::TGraphicTextButtonADV(const char* caption, MemHandle font_, uintptr_t data_, uint16_t hotKey,
                                             uint8_t alignment_, uint16_t id_, uint16_t kind_, uint32_t stateFlags,
                                             uint32_t controlFlags_)
    : TGraphicButtonADV(data_, hotKey, id_, kind_, stateFlags, controlFlags_, nullptr), font(font_), alignment(alignment_) {
  // With CF_OWNS_TEXT the button keeps its own copy; otherwise the caller's text has to last as
  // long as the button.
  if (controlFlags & CF_OWNS_TEXT) owned_ = caption ? caption : "";
  else caption_ = caption;
  SetColors(0, 0, 0, 0);
}

// A 0 asks for the default colour, so black cannot be chosen this way: it becomes white for the
// normal text.
void TGraphicTextButtonADV::SetColors(uint16_t normal, uint16_t disabled, uint16_t focus, uint16_t pressedC) {
  normalColour = normal ? normal : Pixel565(0xFFFFFF);
  disabledColour = disabled ? disabled : Pixel565(0xAAAAAA);
  focusColour = focus ? focus : Pixel565(0xFFFF50);
  pressedColour = pressedC ? pressedC : Pixel565(0xAA0000);
}

void TGraphicTextButtonADV::DrawCaption() {
  bool drew = false;
  // Text goes on again just when a new frame has covered the old; otherwise it would be drawn over
  // itself at each idle call.
  for (TShellAnimADV* image : images)
    if (image && image->frameDrawn) drew = true;
  const char* text = Caption();
  ImageRecord* drawn = DrawnImage();
  if (!drew || !text || !font || !drawn) return;
  uint16_t colour = normalColour;
  if (!IsShownAndEnabled()) colour = disabledColour;
  else if (HasFocus()) colour = pressed && pointerInside && pressedColour ? pressedColour : focusColour;
  FontSelect(font, drawn, kAlignLeft, colour, 0, 0, 1);
  const int32_t w = FontStringWidth(text, 0), h = FontHeight();
  const int32_t ty = top + (bottom - top - h) / 2;
  // Centred unless alignment is 2 (left) or 4 (right). Between 200 and 300 a text 60 wide starts
  // at 220, or at 240 when right-aligned. One 140 wide starts at 180, and the button's area then
  // grows to 180 to 320.
  int32_t tx = left + (right - left - w) / 2;
  if (alignment == 2) tx = left;
  else if (alignment == 4) tx = right - w;
  // A caption longer than the picture widens the button.
  if (tx < left) left = tx;
  if (tx + w > right) right = tx + w;
  FontDrawText(tx, ty, text);
  AddDirtyRect(MARect{left, top, right, bottom});
}

void TGraphicTextButtonADV::Draw(int flag) {
  // Cleared first, so that the marks DrawCaption reads come from this draw and not an earlier one.
  for (TShellAnimADV* image : images)
    if (image) image->frameDrawn = false;
  TGraphicButtonADV::Draw(flag);
  DrawCaption();
}

int TGraphicTextButtonADV::OnIdle() {
  // The same clearing before the animations advance: an idle call without a new frame leaves the
  // caption alone.
  for (TShellAnimADV* image : images)
    if (image) image->frameDrawn = false;
  if (TGraphicButtonADV::OnIdle() == 0) return 0;
  DrawCaption();
  return 1;
}
