/*
 * Loads menu art from the menu folder's archive or from loose files, decodes ".dct" pictures, and
 * gives menu screens their shared drawing and control-building helpers. A background is painted
 * into both the erase image and the drawn image; screens later repair an area by copying the same
 * rectangle from the first to the second and marking it dirty. The TMenuADV constructor loads the
 * label plate, background, animation and fonts that its other methods draw on. Golfer pictures sit
 * in one table shared through a user count, so each load must be matched by one free.
 */
#include "frontend/menu.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/core/bigfileio.h"
#include "framework/core/filetrouble.h"
#include "framework/ui/displaymgr.h"
#include "framework/core/errors.h"
#include "framework/ui/fontmgr.h"
#include "app/gameapp.h"
#include "course/roster.h"
#include "framework/ui/inputstate.h"
#include "framework/core/services.h"
#include "frontend/dialog.h"
#include "frontend/textbutton.h"
#include "mmsystem.h"
#include "platformlib/core/byteorder.h"
#include "platformlib/movie/movie.h"
#include "platformlib/shapes/shapes.h"
#include "platformlib/gfx/windowdesc.h"

PathRecord* MenuArchive() { return &Folders().menus; }

namespace {

// A whole file of an archive in the folder (the archive is current only while the file is read), else of the
// folder itself.
MemHandle LoadFromArchive(PathRecord* folder, const char* archive, const char* name, bool picture = false) {
  // Only 0 counts as opened. The -1 used when no archive is asked for skips the close below, and
  // the null archive skips the report.
  const int opened = archive ? BigFileOpenArchive(folder, archive, nullptr) : -1;
  if (opened == 0) NoteArchiveDamage();
  const MemHandle h = picture ? LoadPictureFile(folder, name) : BigFileLoadToHandle(folder, name, 0);
  if (opened == 0) BigFileCloseArchive();
  // Reported even if the folder itself supplied the file, since the load above is tried whether or
  // not the archive opened.
  if (archive && opened != 0) NoteArchiveNotOpened(folder, archive);
  return h;
}

// Compares the address of the record, not the path in it: another record naming the same directory
// is treated as an ordinary folder.
bool IsMenuFolder(PathRecord* folder) { return folder == MenuArchive(); }

}  // namespace

// The caller owns the returned handle and gives it back with MemFreeHandle.
MemHandle LoadMenuFile(const char* name) { return LoadFromArchive(MenuArchive(), "menus.viv", name, true); }

// Draws the first shape of a loaded file into the given image, or into DrawnImage() when image is
// null. The file stays the caller's. False means nothing was drawn: no file, a file that fails its
// check, or no window to draw in.
bool DrawShapeFileScaled(MemHandle file, int32_t x, int32_t y, int32_t width, int32_t height, bool atHotSpot,
                         ImageRecord* image) {
  if (!file) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(MemLock(file));
  // The check gets the handle's real size and must pass before the shape is looked up, because the
  // lookup itself is given no size.
  const uint8_t* shape = bytes && checkshapefile(bytes, MemHandleSize(file)) == 1 ? locateshapenum(bytes, 0) : nullptr;
  ImageRecord* drawn = image ? image : DrawnImage();
  const bool ok = shape && drawn && drawn->window && setwindow(drawn->window);
  if (ok) {
    if (atHotSpot)
      drawshapescaledcentred(shape, x, y, width, height);
    else
      drawshapescaled(shape, x, y, width, height);
    releasewindow();
  }
  if (bytes) MemUnlock(file);
  return ok;
}

namespace {
// Indexed by roster slot; 0 marks a slot with no picture held.
MemHandle golferPictures[kRosterSlots] = {};
int golferPictureUsers = 0;
}  // namespace

void LoadGolferPictures() {
  // The old count is tested: the first user sees 0 and loads, a second sees 1 and shares what is
  // there.
  if (golferPictureUsers++ > 0) return;
  for (int i = 0; i < kRosterSlots; ++i)
    if (const RosterSlot* slot = GolferRosterSlot(i)) golferPictures[i] = LoadMenuFile(slot->picture);
}

void FreeGolferPictures() {
  // A free without a matching load is ignored, so the count cannot go below zero. With two users
  // the first free goes from 2 to 1 and returns; the second reaches 0 and releases the pictures.
  if (golferPictureUsers == 0 || --golferPictureUsers > 0) return;
  for (MemHandle& h : golferPictures) {
    if (h) MemFreeHandle(h);
    // Cleared so that GolferPicture answers 0 instead of a freed handle until the next load.
    h = 0;
  }
}

int GolferPicturesHeld() { return golferPictureUsers; }

// The handle still belongs to the table: callers must not free it, and it is good only until the
// last user calls FreeGolferPictures. A slot out of range gives 0.
MemHandle GolferPicture(int slot) { return slot >= 0 && slot < kRosterSlots ? golferPictures[slot] : 0; }

namespace {

WindowDesc* RoleWindow(BufferRole role) {
  ImageRecord* r = RoleImage(role);
  return r ? r->window : nullptr;
}

}  // namespace

// ---- ".dct" pictures --------------------------------------------------------------------------------------------

bool DecodeDctPicture(const uint8_t* data, size_t bytes, DctPicture& out, const char** why) {
  // Emptied first, so a refusal never leaves an earlier picture in out.
  out = DctPicture{};
  // The reason is written only on refusal and why may be null; on success the caller's value is
  // left alone, which LoadDctBackground relies on to tell the two apart.
  const auto refuse = [why](const char* what) {
    if (why) *why = what;
    return false;
  };
  if (!data || bytes < kDctHeaderBytes) return refuse("it is shorter than a picture's head");
  if (std::memcmp(data, "mTCD", 4) != 0) return refuse("no picture signature");
  // Read as signed 16-bit values, so a stored size above 32767 turns negative and is refused. The
  // width must be even because each entry of pairs holds two pixels side by side.
  const int32_t width = static_cast<int16_t>(ReadLE16(data + 12)), height = static_cast<int16_t>(ReadLE16(data + 14));
  if (width <= 0 || height <= 0 || width > kDctMaxSide || height > kDctMaxSide || (width & 1))
    return refuse("its size is out of range");
  const int32_t quality = static_cast<int16_t>(ReadLE16(data + 20));
  // Macroblocks cover the picture in whole 16 x 16 squares; the part past the stored size is decoded and not shown.
  const int32_t paddedW = (width + 15) & ~15, paddedH = (height + 15) & ~15;
  // Every decoded word takes at least a bit of the data, and each of a macroblock's six blocks at least its 10-bit
  // DC word and a 1-bit end code: the data's size bounds the picture before anything is allocated for it.
  const uint64_t bits = static_cast<uint64_t>(bytes - kDctHeaderBytes) * 8;
  // A 320 x 240 picture has 20 x 15 = 300 macroblocks and so needs at least 300 * 66 = 19800 bits,
  // or 2475 bytes, after the head.
  const uint64_t macroblocks = static_cast<uint64_t>(paddedW / 16) * static_cast<uint64_t>(paddedH / 16);
  if (macroblocks * 6 * 11 > bits) return refuse("it is cut short");
  std::vector<uint16_t> words(std::min<uint64_t>(static_cast<uint64_t>(paddedW) * paddedH, bits + 1));
  // The decode calls below take no quality argument, so it has to be set before them.
  dctsetquality(quality);
  const int64_t count = dctbegin(data + kDctHeaderBytes, bytes - kDctHeaderBytes, words.data(), words.size());
  if (count <= 0) return refuse("its coded data cannot be read");
  out.width = width;
  out.height = height;
  // Counted in two-pixel entries: a width of 40 is padded to 48 and gives a stride of 24.
  out.stride = paddedW / 2;
  // Room for the padded height too, since the bottom macroblocks write whole 16-row squares even
  // when the picture ends partway through them.
  out.pairs.assign(static_cast<size_t>(out.stride) * paddedH, 0);
  size_t used = 0;
  // Column by column: each column of macroblocks from the top down.
  for (int32_t x = 0; x < width; x += 16)
    for (int32_t y = 0; y < height; y += 16) {
      // The target is found in entries, the pitch is given in pixels. With a width of 40, the
      // macroblock at x = 16, y = 16 starts at 16 * 24 + 8 = 392, and the pitch passed is 48.
      const int n = dctdecodemacroblock(words.data() + used, static_cast<size_t>(count) - used,
                                        out.pairs.data() + static_cast<size_t>(y) * out.stride + x / 2, paddedW);
      // Each macroblock must use up at least one word. On failure the columns already decoded are
      // dropped, so no half picture is returned.
      if (n <= 0) {
        out = DctPicture{};
        return refuse("its coded data cannot be read");
      }
      used += static_cast<size_t>(n);
    }
  return true;
}

namespace {

void CopyPicture(const DctPicture& picture, WindowDesc* window) {
  if (!window || !setwindow(window)) return;
  // The copy reads rows of the padded frame; only the stored size is shown, clipped to the window.
  std::vector<uint32_t> rows(static_cast<size_t>(picture.width / 2) * picture.height);
  // Packs the rows together without their padding: at width 40, 20 entries are taken from each row
  // of 24.
  for (int32_t r = 0; r < picture.height; ++r)
    std::memcpy(rows.data() + static_cast<size_t>(r) * (picture.width / 2),
                picture.pairs.data() + static_cast<size_t>(r) * picture.stride, static_cast<size_t>(picture.width / 2) * 4);
  setvideoframe(rows.data());
  blitvideoframe(0, 0, picture.width, picture.height, 0);
  // The frame pointer refers to the local rows, so it is withdrawn before they are destroyed.
  setvideoframe(nullptr);
  releasewindow();
}

}  // namespace

void LoadDctBackground(PathRecord* folder, const char* name) {
  if (!name) return;
  // The extension runs from the first dot, so "a.b.dct" yields ".b.dct" and is not taken for a
  // ".dct" picture. A name with no dot loads nothing.
  const char* dot = std::strchr(name, '.');
  if (!dot) return;
  std::string ext(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const bool inArchive = IsMenuFolder(folder);
  const MemHandle h = inArchive ? LoadFromArchive(folder, "menus.viv", name) : BigFileLoadToHandle(folder, name, 0);
  if (!h) {
    // Missing is no picture; there and unreadable (empty, a folder in its place) is damage.
    char path[MAX_PATH];
    if (!inArchive && PathJoin(folder, name, path, sizeof path))
      if (const std::string why = UnreadableFileReason(path); !why.empty())
        NoteDamagedFile(std::string("The picture ") + path, why, "it is not shown");
    return;
  }
  const auto* bytes = static_cast<const uint8_t*>(MemLock(h));
  const size_t size = MemHandleSize(h);
  // Both images get the picture: the drawn one to show it now, the erase one so that later erasing
  // brings it back. Either window may be null and is then skipped.
  WindowDesc* targets[] = {RoleWindow(kRoleErase), RoleWindow(kRoleDrawn)};
  // Read after the file is freed below, so a reason must not point into the file's own memory.
  const char* why = nullptr;
  // A ".uv" name matches neither branch: nothing is drawn and no damage is noted.
  if (ext == ".dct") {
    DctPicture picture;
    if (DecodeDctPicture(bytes, size, picture, &why))
      for (WindowDesc* w : targets) CopyPicture(picture, w);
  } else if (ext != ".uv" && checkshapefile(bytes, size, &why) == 1) {
    if (const uint8_t* shape = locateshapenum(bytes, 0))
      for (WindowDesc* w : targets)
        if (w && setwindow(w)) {
          // A picture is placed by its hot spot (its centre values), not its corner.
          drawshapecentred(shape, 0, 0);
          releasewindow();
        }
  }
  MemUnlock(h);
  MemFreeHandle(h);
  if (why) {
    char path[MAX_PATH] = {};
    PathJoin(folder, inArchive ? "menus.viv" : name, path, sizeof path);
    NoteDamagedFile(std::string("The picture ") + (inArchive ? std::string(name) + " in " : "") + path, why,
                    "it is not shown");
  }
  // Reached whenever the file was loaded, even if it was refused; a failed load has already
  // returned without marking anything.
  if (WindowDesc* w = RoleWindow(kRoleDrawn)) AddDirtyRect(MARect{0, 0, w->width, w->height});
}

// ---- menu screens --------------------------------------------------------------------------------------------------

TMenuADV::TMenuADV(const char* background, const char* anim, int32_t animX, int32_t animY, PathRecord* archive) {
  // Kept so that ReloadBackground can repeat this load, so both must stay valid as long as the
  // screen does.
  backgroundName = background;
  backgroundArchive = archive;
  plate = LoadMenuFile("blueswat.fsh");
  if (background) LoadDctBackground(archive, background);
  if (anim) {
    animation = TShellAnimADV::FromFile(anim, animX, animY, TShellAnimADV::kLoop, 15, 0, 0);
    animation->Start();
  }
  keyboardNavigation = 1;
  // The lambda captures nothing and finds its screen through the list argument; the cast holds
  // because a TMenuADV installs it on itself.
  SetHelpCallback([](TMA_EventHandlerList* list, MA_EventHandler*, uint16_t) {
    auto* menu = static_cast<TMenuADV*>(list);
    if (!menu->helpText) return 0;
    ShowHelpTextDialog(menu->helpText, nullptr);
    // The current screen may have changed while the dialog was up. Only the pointer is compared,
    // and the menu is not touched unless it is still current.
    if (CurrentScreen == menu) {
      menu->EraseAll(0);
      menu->DrawAll(0);
    }
    return 1;
  });
  // The order matters: fonts[0] is used for help text in SetControlHelp and fonts[2] for captions
  // in AddTextButton.
  static const char* const kFonts[] = {"hal10b.ffn", "hal12b.ffn", "hal13i.ffn", "hal18i.ffn", "hal24i.ffn"};
  static const char* const kTitleFonts[] = {"trek13.ffn", "trek18.ffn", "trek24.ffn"};
  for (int i = 0; i < 5; ++i) fonts[i] = LoadFrontEndFont(kFonts[i]);
  for (int i = 0; i < 3; ++i) titleFonts[i] = LoadFrontEndFont(kTitleFonts[i]);
}

TMenuADV::~TMenuADV() {
  THelpTextMixin::HideHelpText();
  delete animation;
  if (plate) MemFreeHandle(plate);
}

void TMenuADV::DrawLabelPlate(int32_t x, int32_t y, const char* text, ImageRecord* image) {
  ImageRecord* target = image ? image : DrawnImage();
  if (!target || !target->window || !text) return;
  // The text's measures in the current font (the caller chose it and its colour).
  const int32_t w = FontStringWidth(text, 0), h = FontHeight();
  // The plate reaches 40 pixels past the text on each side and 8 above and below. Text 60 wide and
  // 20 high at (100, 50) gives {60, 42, 200, 78}.
  const MARect r{x - 40, y - 8, x + w + 40, y + h + 8};
  const uint8_t* file = plate ? static_cast<const uint8_t*>(MemLock(plate)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(plate)) == 1 ? locateshapenum(file, 0) : nullptr;
  if (shape && setwindow(target->window)) {
    drawshapescaled(shape, r.left, r.top, r.right - r.left, r.bottom - r.top);
    releasewindow();
  }
  if (file) MemUnlock(plate);
  // Only the destination is changed, which keeps the caller's font and colour; FontSelect would
  // replace them. The text is drawn even when the plate could not be.
  FontState().destination = target;
  FontDrawText(x, y, text);
  AddDirtyRect(r);
}

void TMenuADV::EraseLabelPlate(const char* text, int32_t x, int32_t y) {
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  if (!text || !background || !drawn) return;
  // Must come out equal to the rectangle in DrawLabelPlate, so the same text, position and current
  // font are needed; a different font would leave edges of the plate behind or erase too much.
  const MARect r{x - 40, y - 8, x + FontStringWidth(text, 0) + 40, y + FontHeight() + 8};
  BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
}

// Leaves backgroundName alone, so ReloadBackground still returns to the picture given to the
// constructor.
void TMenuADV::LoadScreenBackground(const char* name) { LoadDctBackground(MenuArchive(), name); }

int TMenuADV::OnIdle() {
  TMA_EventHandlerList::OnIdle();
  if (animation) animation->Update();
  return 1;
}

void TMenuADV::EnableWhile(TGenericControlADV* button, bool condition) {
  // Returns when the state already matches, so frequent calls cause no needless redraws.
  if (condition == ((button->flags & kHandlerEnabled) != 0)) return;
  button->Enable(condition ? 1 : 0, 0);
  RedrawControl(button);
}

// The animation goes last and therefore lies over the controls.
void TMenuADV::DrawAll(int flag) {
  TMA_EventHandlerList::DrawAll(flag);
  if (animation) animation->Draw();
}

// Wipes the controls from the drawn image as well, so a caller that wants them back follows with
// DrawAll, as the help callback does.
void TMenuADV::EraseAll(int) {
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  const MARect r{0, 0, Facts().screenWidth, Facts().screenHeight};
  if (background && drawn) BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
}

void TMenuADV::ReloadBackground() {
  if (backgroundName) LoadDctBackground(backgroundArchive, backgroundName);
}

void TMenuADV::SetControlHelp(TGenericControlADV* control, const char* text) {
  SetHelpInStyle(control, text, fonts[0]);
}

TTextButtonADV* TMenuADV::AddTextButton(const char* caption, int32_t x, int32_t y, std::initializer_list<uint16_t> keys,
                                        ClickHandler handler, const char* help, int sound, uint32_t focus) {
  // Goes through the other overload, so buttons built here and buttons built by a caller get the
  // same setup.
  return AddTextButton(new TTextButtonADV(x, y, caption, fonts[2], reinterpret_cast<uintptr_t>(this), 0, 2, 0,
                                         kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr),
                       keys, handler, help, sound, focus);
}

TTextButtonADV* TMenuADV::AddTextButton(TTextButtonADV* b, std::initializer_list<uint16_t> keys, ClickHandler handler,
                                        const char* help, int sound, uint32_t focus) {
  // A screen's text buttons hang from their left edge: the menu bar's captions, the choices in a column.
  b->alignment = 2;
  // Comes after the alignment is set, so that the layout takes it into account.
  b->Layout();
  b->SetHotKeys(keys);
  b->SetColors(0xE0E0E0, 0xAAAAAA, focus, 0xF0F0F0);
  b->clickHandler = handler;
  // A negative sound leaves the button with the one it was built with.
  if (sound >= 0) b->SetMenuSound(sound);
  SetControlHelp(b, help);
  AddHandler(b);
  return b;
}

// The button has no picture yet; the caller sets its images, as AddGroupButtons and
// AddPictureButton do.
TGraphicButtonADV* TMenuADV::AddGraphicButton(ClickHandler handler, const char* help, int sound,
                                              uint32_t controlFlags) {
  auto* b = new TGraphicButtonADV(reinterpret_cast<uintptr_t>(this), 0, 0, kKindButton, kHandlerShown | kHandlerEnabled,
                                  controlFlags, nullptr);
  b->clickHandler = handler;
  b->SetMenuSound(sound);
  SetControlHelp(b, help);
  AddHandler(b);
  return b;
}

TListBoxADV* TMenuADV::AddListBox(int32_t x, int32_t y, int32_t width, int32_t rows, MemHandle font, uint32_t style,
                                  TListBoxADV::EntryHandler handler) {
  auto* l = new TListBoxADV(reinterpret_cast<uintptr_t>(this), x, y, width, rows, font, style);
  l->entryHandler = handler;
  AddHandler(l);
  return l;
}

void TMenuADV::AddGroupButtons(ClickHandler add, ClickHandler remove, int32_t x, int32_t y,
                               TGraphicButtonADV** addButton, TGraphicButtonADV** removeButton) {
  using Img = TGraphicButtonADV::Image;
  constexpr uint8_t kLoop = TShellAnimADV::kLoop;
  PathRecord* menus = MenuArchive();
  // Both output pointers are written without a test, so neither may be null. The add button is
  // filled first because the remove button borrows its loaded movies.
  TGraphicButtonADV* a = *addButton = AddGraphicButton(add, "Add the selected golfer to the group", 6);
  a->SetImageInArchive(Img::kDisabled, menus, "golfrs-b.fsh", x, y, kLoop, 0, 1);
  a->SetImageInArchive(Img::kNormal, menus, "addbanim.fsh", x, y, kLoop, 15, 0);
  a->SetImageInArchive(Img::kPressed, menus, "golfrs-e.fsh", x, y, kLoop, 0, 1);
  TGraphicButtonADV* r = *removeButton = AddGraphicButton(remove, "Remove the selected golfer from the group", 6);
  // The remove button shares the add button's sheets.
  if (TShapeMovie* m = a->MovieOf(Img::kDisabled)) r->SetImage(Img::kDisabled, m, x + 4, y + 40, kLoop, 0, 2);
  // Only the normal state has a sheet of its own; the borrowed ones use picture 2 where the add
  // button uses picture 1.
  r->SetImageInArchive(Img::kNormal, menus, "rembanim.fsh", x + 4, y + 40, kLoop, 15, 0);
  if (TShapeMovie* m = a->MovieOf(Img::kPressed)) r->SetImage(Img::kPressed, m, x + 4, y + 40, kLoop, 0, 2);
}

TGraphicButtonADV* TMenuADV::AddPictureButton(const char* shape, int32_t x, int32_t y, ClickHandler handler,
                                              const char* help, int sound) {
  TGraphicButtonADV* b = AddGraphicButton(handler, help, sound);
  // One loaded file serves the four pictures.
  b->SetImageInArchive(TGraphicButtonADV::kNormal, MenuArchive(), shape, x, y, TShellAnimADV::kLoop, 0, 1);
  // If the normal picture did not load, the other states are left unset. Pressed and disabled
  // share picture 3.
  if (TShapeMovie* movie = b->MovieOf(TGraphicButtonADV::kNormal)) {
    b->SetImage(TGraphicButtonADV::kHighlight, movie, x, y, TShellAnimADV::kLoop, 0, 2);
    b->SetImage(TGraphicButtonADV::kPressed, movie, x, y, TShellAnimADV::kLoop, 0, 3);
    b->SetImage(TGraphicButtonADV::kDisabled, movie, x, y, TShellAnimADV::kLoop, 0, 3);
  }
  return b;
}

// Draws text with an optional shadow and reports its rectangle. It marks nothing dirty, unlike
// DrawLabelPlate, so that is left to the caller. With no image, font or text it returns early and
// out keeps its old value.
void DrawLabel(MemHandle font, MemHandle shadowFont, const char* text, int32_t x, int32_t y, uint32_t colour,
               uint32_t shadowColour, MARect* out, bool centre, bool withShadow, ImageRecord* image) {
  ImageRecord* drawn = image ? image : DrawnImage();
  if (!drawn || !font || !text) return;
  // Selected before measuring, because the width and height come from the current font.
  FontSelect(font, drawn, kAlignLeft, Pixel565(colour), 0, 0, 0);
  const int32_t w = FontStringWidth(text, 0), h = FontHeight();
  // When centred, x is an offset from the middle: on a 640-wide screen, text 200 wide with x = 0
  // starts at 220, and y moves down by 15.
  const int32_t lx = centre ? x + (Facts().screenWidth - w) / 2 : x, ly = centre ? y + 15 : y;
  if (withShadow && shadowFont) {
    // A text height of 24 puts the shadow 3 pixels right and down; centred text has its shadow at
    // the same spot, so only a differing shadow font shows around it.
    const int32_t d = centre ? 0 : h / 8;
    FontSelect(shadowFont, drawn, kAlignLeft, Pixel565(shadowColour), 0, 0, 0);
    FontDrawText(lx + d, ly + d, text);
    // The shadow replaced the current font and colour, so the main ones are selected again; the
    // text is drawn second to lie on top.
    FontSelect(font, drawn, kAlignLeft, Pixel565(colour), 0, 0, 0);
  }
  FontDrawText(lx, ly, text);
  // Covers the main text only, without the shadow's offset.
  if (out) *out = MARect{lx, ly, lx + w, ly + h};
}
