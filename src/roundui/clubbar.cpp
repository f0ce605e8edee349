#include "roundui/clubbar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "framework/core/bigfileio.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/launch.h"
#include "golf/player.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"
#include "roundui/clubs.h"
#include "roundui/gameui.h"
#include "roundui/menubar.h"
#include "roundui/roundturn.h"
#include "roundui/shotui.h"
#include "roundui/targeting.h"
#include "roundui/uishapes.h"
#include "roundui/uitext.h"
#include "scene/animlist.h"

namespace {

constexpr const char* kNames[21] = {"D",  "D2", "s3w", "3w", "1i", "2i", "5w", "3i", "4i", "7w", "5i",
                                    "9w", "6i", "7i",  "8i", "9i", "pw", "aw", "sw", "lw", "P"};
const std::vector<int> kGroups[kClubGroups] = {
    {20}, {16, 17, 18, 19}, {4, 5, 7, 8, 10, 12, 13, 14, 15}, {0, 1, 2, 3, 6, 9, 11}};
constexpr int kPuttScale[5] = {4, 8, 20, 40, 80};
// Group buttons by frame of the bar's shape: 18 putter, 19 wedges, 20 irons, 21 woods; 14-17 their lit faces.
constexpr int kGroupFrame = 18, kGroupLitFrame = 14;
constexpr int kStepBack = 8, kStepOn = 11;
// The pop-up box's requested size by screen size.
constexpr int32_t kBoxSize[5][2] = {{54, 150}, {67, 190}, {67, 190}, {97, 290}, {97, 290}};

const uint8_t* BarFrame(int n) { return GameUIFrame(kShapeClubSelect, n); }


playerInfo_s* Golfer() { return ActiveGolferRecord; }

// The box of nine pieces: corners 0-3, top 4, right 5, left 6, bottom 7, centre 8.
struct CCustBox {
  std::vector<uint8_t> file;
  MARect rect{};
  const uint8_t* Piece(int n) const { return file.empty() ? nullptr : locateshapenum(file.data(), n); }
  bool Load() {
    if (!file.empty()) return true;
    std::vector<uint8_t> bytes;
    if (!LoadGameUIPicture("gridwind.fsh", bytes)) return false;
    if (shapecount(bytes.data()) < 9) return false;
    file = std::move(bytes);
    return true;
  }
  // The requested rectangle rounded to whole tiles, keeping its right and bottom edges.
  void Layout(int32_t right, int32_t bottom, int32_t width, int32_t height) {
    if (!Load()) return;
    const int32_t l = shapewidth(Piece(6)), r = shapewidth(Piece(5)), t = shapeheight(Piece(4)), b = shapeheight(Piece(7));
    const int32_t tw = std::max(1, shapewidth(Piece(4))), th = std::max(1, shapeheight(Piece(6)));
    const int32_t nx = std::max(0, (width - l - r) / tw), ny = std::max(0, (height - t - b) / th);
    rect = MARect{right - (l + r + nx * tw), bottom - (t + b + ny * th), right, bottom};
  }
  void Draw() const {
    if (file.empty() || rect.right <= rect.left) return;
    const int32_t l = shapewidth(Piece(6)), r = shapewidth(Piece(5)), t = shapeheight(Piece(4)), b = shapeheight(Piece(7));
    const int32_t tw = std::max(1, shapewidth(Piece(4))), th = std::max(1, shapeheight(Piece(6)));
    for (int32_t y = rect.top + t; y < rect.bottom - b; y += th)
      for (int32_t x = rect.left + l; x < rect.right - r; x += tw) DrawUIFrame(Piece(8), x, y);
    for (int32_t x = rect.left + l; x < rect.right - r; x += tw) {
      DrawUIFrame(Piece(4), x, rect.top);
      DrawUIFrame(Piece(7), x, rect.bottom - b);
    }
    for (int32_t y = rect.top + t; y < rect.bottom - b; y += th) {
      DrawUIFrame(Piece(6), rect.left, y);
      DrawUIFrame(Piece(5), rect.right - r, y);
    }
    DrawUIFrame(Piece(0), rect.left, rect.top);
    DrawUIFrame(Piece(1), rect.right - r, rect.top);
    DrawUIFrame(Piece(2), rect.left, rect.bottom - b);
    DrawUIFrame(Piece(3), rect.right - r, rect.bottom - b);
  }
};

class TClubUI;
TClubUI* gBar = nullptr;

std::vector<TListBoxADV*>& RetiredLists() {
  static std::vector<TListBoxADV*> lists;
  return lists;
}

// A club button: a group button (18-21) of the open pop-up or a step arrow (8, 11) at the caption's edge.
class TClubBtn : public TInRoundButton {
 public:
  explicit TClubBtn(int code_) : TInRoundButton(0), code(code_) {}
  bool AcceptsInput() override;
  const uint8_t* GetHitShape(int) override { return BarFrame(Face()); }
  int HitTest(int16_t x, int16_t y) override;
  void Draw(int) override {
    if (!(flags & kHandlerShown) || (IsGroup() && !ClubPopupOpen())) return;
    const uint8_t* f = BarFrame(Face());
    SetMaskShape(f);
    DrawUIFrame(f, IsGroup() ? left : placeX, IsGroup() ? top : placeY);
  }
  void OnClick() override;
  bool IsGroup() const { return code >= 18 && code <= 21; }
  int Group() const { return code - 18; }
  int Face() const {
    if (!IsGroup()) return code + (pointerOver && Input().buttonHeld ? 1 : 0);
    return (lit ? kGroupLitFrame : kGroupFrame) + Group();
  }
  // Places the button: a group button at the top-left corner given, a step arrow with its hot spot on the anchor.
  void Place(int32_t x, int32_t y) {
    const uint8_t* f = BarFrame(Face());
    const MARect r = IsGroup() ? MARect{x, y, x + (f ? shapewidth(f) : 0), y + (f ? shapeheight(f) : 0)} : FrameRectAt(f, x, y);
    placeX = x, placeY = y;
    left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  }
  int code;
  bool lit = false;
  int32_t placeX = 0, placeY = 0;
};

// The handle: faces 2-4 closed, 5-7 open, by focus.
class TClubPopup : public TPopupButton {
 public:
  TClubPopup() : TPopupButton(2) { SetHelpForState(); }
  bool AcceptsInput() override;
  const uint8_t* GetHitShape(int) override {
    faceState = HasFocus() ? (Input().buttonHeld && pointerOver ? 2 : 1) : 0;
    SetHelpForState();
    return BarFrame((open ? 5 : 2) + faceState);
  }
  // The help names what a click does now (faces 2-4 open, 5-7 close); a shown help of the other state goes first.
  void SetHelpForState() {
    static const char* const kOpenHelp = "Open Club Selection";
    static const char* const kCloseHelp = "Close Club Selection";
    const char* wanted = open ? kCloseHelp : kOpenHelp;
    if (text == wanted) return;
    if (BoxOwner() == this) HideHelpText();
    text = wanted;
  }
  void Draw(int) override {}
  void Erase(int) override {}
  void OnClick() override { ToggleClubPopup(); }
};

// The caption buffer the bar's caption button shows: the club's name and its distance.
char gCaption[32] = "";

// The caption of the bar: the club and its distance centred on the field between the step arrows. A click opens or
// closes the pop-up at once, as the round's buttons act.
class TClubTextButton : public TTextButtonADV {
 public:
  TClubTextButton(int32_t l, int32_t t, int32_t r, int32_t b, MemHandle f)
      : TTextButtonADV((l + r) / 2, t, gCaption, f, 0, 0, 0, 0, 0, kHandlerShown | kHandlerEnabled, 0, nullptr),
        fieldLeft(l),
        fieldRight(r),
        fieldTop(t),
        fieldBottom(b) {
    // Front-end colours, pressed in green.
    SetColors(0, 0, 0, 0x0DE922);
    Layout();
  }
  void Layout() override {
    TTextButtonADV::Layout();
    left = fieldLeft, right = fieldRight, top = fieldTop, bottom = fieldBottom;
  }
  int OnMouseDown(int16_t x, int16_t y, uint8_t) override;
  int OnMouseUp(int16_t x, int16_t y, uint8_t) override;
  int OnChar(uint16_t) override { return 0; }
  int OnKeyDown(uint16_t) override { return 0; }
  int OnKeyUp(uint16_t) override { return 0; }
  int OnIdle() override { return 0; }
  void Draw(int) override;
  // The field lies on the bar's own art, which only the bar can paint again.
  void Erase(int) override;
  int32_t fieldLeft, fieldRight, fieldTop, fieldBottom;
};

// An invisible handle over the bar's background: a click anywhere on the bar that no arrow or the caption takes
// opens or closes the pop-up.
class TTabButton : public TInRoundButton {
 public:
  TTabButton() : TInRoundButton(1) {}
  bool AcceptsInput() override;
  const uint8_t* GetHitShape(int) override { return BarFrame(1); }
  int HitTest(int16_t x, int16_t y) override;
  void Draw(int) override {}
  void Erase(int) override {}
  void OnClick() override { ToggleClubPopup(); }
};
TTabButton* gTab = nullptr;

class TClubUI : public TEventHandlerGroup {
 public:
  TClubUI(int32_t ax, int32_t ay) : anchorX(ax), anchorY(ay) {}
  ~TClubUI() override {
    if (gBar == this) gBar = nullptr;
    gTab = nullptr;
    delete captionButton;
    CloseList();
    DeleteRetiredLists();
  }
  int OnIdle() override {
    DeleteRetiredLists();
    if (list_) list_->OnIdle();
    return TEventHandlerGroup::OnIdle();
  }
  int Build();
  int OnMouseDown(int16_t x, int16_t y, uint8_t buttons) override {
    if (list_ && MA_EventHandler::IsShownAndEnabled() && PointInRect(&ListRect(), x, y)) return list_->OnMouseDown(x, y, buttons);
    if (captionButton && captionButton->OnMouseDown(x, y, buttons)) return 1;
    if (TEventHandlerGroup::OnMouseDown(x, y, buttons)) return 1;
    // Anywhere no member takes, the open box's own margins too, closes the pop-up.
    if (Usable() && handle->open && !(gTab && gTab->HitTest(x, y))) {
      ToggleClubPopup();
      return 1;
    }
    return 0;
  }
  int OnMouseUp(int16_t x, int16_t y, uint8_t buttons) override {
    if (list_ && PointInRect(&ListRect(), x, y)) return list_->OnMouseUp(x, y, buttons);
    if (captionButton && captionButton->OnMouseUp(x, y, buttons)) return 1;
    return TEventHandlerGroup::OnMouseUp(x, y, buttons);
  }
  int OnChar(uint16_t code) override {
    if (list_ && list_->OnChar(code)) return 1;
    return TEventHandlerGroup::OnChar(code);
  }
  void Draw(int redrawNow) override {
    if (!(flags & kHandlerShown)) return;
    if (handle->open) box.Draw();
    DrawUIFrame(BarFrame(1), anchorX, anchorY);
    list.DrawAll(redrawNow);
    DrawUIFrame(handle->GetHitShape(0), anchorX, anchorY);
    if (captionButton) captionButton->Draw(0);
    if (list_) list_->Draw(redrawNow);
  }
  bool Usable() {
    TGameUIManager& m = GameUIManager();
    return (flags & kHandlerShown) && m.shotInputAllowed && m.inputEnabled && PersonToPlay() && AwaitingSwing();
  }
  const MARect& ListRect() {
    listRect = list_ ? list_->ListRect() : MARect{};
    return listRect;
  }
  // A list closes from inside its own handler (a pick): it is hidden now and deleted at the next idle pass.
  void CloseList() {
    if (!list_) return;
    list_->Show(0, 0);
    RetireList(list_);
    list_ = nullptr;
    for (TClubBtn* b : groups)
      if (b) b->lit = false;
  }

  int32_t anchorX, anchorY;
  TClubPopup* handle = nullptr;
  TClubBtn* groups[kClubGroups] = {};
  TClubBtn* steps[2] = {};
  CCustBox box;
  TClubTextButton* captionButton = nullptr;
  int32_t fieldLeft = 0, fieldTop = 0, fieldRight = 0, fieldBottom = 0;
  TGameListBoxADV* list_ = nullptr;
  int listGroup = -1;
  MARect listRect{};
};

int TClubUI::Build() {
  if (CreateList(23)) return 2;
  list.keyboardNavigation = 0;
  const uint8_t* bar = BarFrame(1);
  const MARect r = FrameRectAt(bar, anchorX, anchorY);
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  handle = new (std::nothrow) TClubPopup;
  if (!handle) return 2;
  // The members follow the bar's own state (Usable); they stand shown and enabled inside it.
  handle->flags = kHandlerShown | kHandlerEnabled;
  handle->anchorX = anchorX, handle->anchorY = anchorY;
  const MARect face = FrameRectAt(BarFrame(2), anchorX, anchorY);
  handle->left = face.left, handle->top = face.top, handle->right = face.right, handle->bottom = face.bottom;
  // The box holds the bar's own art: its size goes with the art's, not the screen's.
  const int size = GameUILayoutSize();
  box.Layout(r.right, r.top, kBoxSize[size][0], kBoxSize[size][1]);
  handle->popupRect = box.rect;
  // The group buttons stand in a column in the box, wood first, 10 pixels apart.
  int32_t y = box.rect.top + 10;
  for (int code : {8, 11, 21, 20, 19, 18}) {
    auto* b = new (std::nothrow) TClubBtn(code);
    if (!b) return 2;
    b->flags = kHandlerShown | kHandlerEnabled;
    if (b->IsGroup()) {
      const uint8_t* f = BarFrame(b->Face());
      const int32_t w = f ? shapewidth(f) : 0;
      b->Place((box.rect.left + box.rect.right) / 2 - w / 2, y);
      y += (f ? shapeheight(f) : 0) + 10;
      groups[b->Group()] = b;
    } else {
      b->Place(anchorX, anchorY);
      steps[b->code == kStepBack ? 0 : 1] = b;
    }
    if (const int16_t status = AddHandler(b)) return status;
  }
  if (const int16_t status = AddHandler(handle)) return status;
  const MARect leftEdge = FrameRectAt(BarFrame(kStepBack), anchorX, anchorY);
  const MARect rightEdge = FrameRectAt(BarFrame(kStepOn), anchorX, anchorY);
  // The caption's text stands 4 pixels above the top of its edges, centred between them.
  fieldLeft = leftEdge.right, fieldRight = rightEdge.left, fieldTop = leftEdge.top - 4, fieldBottom = leftEdge.bottom;
  captionButton = new (std::nothrow) TClubTextButton(fieldLeft, fieldTop, fieldRight, fieldBottom,
                                                     StandardFonts[0] ? StandardFonts[0] : ListFont());
  if (!captionButton) return 2;
  // Drawn by the bar after the handle's face, which its field borders; the bar routes its presses first.
  auto* tab = new (std::nothrow) TTabButton;
  if (!tab) return 2;
  tab->flags = kHandlerShown | kHandlerEnabled;
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  tab->left = r.left, tab->top = r.top, tab->right = r.right, tab->bottom = r.bottom;
  if (const int16_t status = AddHandler(tab)) return status;
  gTab = tab;
  return 0;
}

void TClubTextButton::Draw(int) {
  if (!gBar || !font) return;
  ImageRecord* screen = DrawnImage();
  if (!screen) return;
  // Lit while the pop-up is open.
  FontSelect(font, screen, kAlignCentre, gBar->highlight[0] ? colours[2] : colours[0], 0, 0, 1);
  FontDrawText((fieldLeft + fieldRight) / 2, fieldTop, text_.c_str());
  AddDirtyRect(MARect{fieldLeft, fieldTop, fieldRight, fieldBottom});
}

void TClubTextButton::Erase(int) {
  if (gBar) gBar->Draw(0);
}

int TClubTextButton::OnMouseDown(int16_t x, int16_t y, uint8_t) {
  const MARect r{fieldLeft, fieldTop, fieldRight, fieldBottom};
  return gBar && gBar->Usable() && PointInRect(&r, x, y) ? 1 : 0;
}

int TClubTextButton::OnMouseUp(int16_t x, int16_t y, uint8_t) {
  const MARect r{fieldLeft, fieldTop, fieldRight, fieldBottom};
  if (!gBar || !gBar->Usable() || !PointInRect(&r, x, y)) return 0;
  ToggleClubPopup();
  return 1;
}

bool TTabButton::AcceptsInput() { return TInRoundButton::AcceptsInput() && gBar && gBar->Usable(); }

int TTabButton::HitTest(int16_t x, int16_t y) {
  pointerOver = 0;
  if (!gBar || !AcceptsInput()) return 0;
  // The step arrows and the caption take their own points first.
  for (MA_EventHandler* h : {static_cast<MA_EventHandler*>(gBar->steps[0]), static_cast<MA_EventHandler*>(gBar->steps[1])})
    if (auto* b = dynamic_cast<TInRoundButton*>(h); b && b->HitTest(x, y)) return 0;
  const MARect field{gBar->fieldLeft, gBar->fieldTop, gBar->fieldRight, gBar->fieldBottom};
  if (PointInRect(&field, x, y)) return 0;
  return TInRoundButton::HitTest(x, y);
}

bool TClubBtn::AcceptsInput() {
  return TInRoundButton::AcceptsInput() && gBar && gBar->Usable() && (!IsGroup() || ClubPopupOpen());
}

int TClubBtn::HitTest(int16_t x, int16_t y) {
  if (IsGroup() && AcceptsInput() && gBar) {
    // A group button answers across the whole box and five pixels above and below.
    const MARect r{gBar->box.rect.left, top - 5, gBar->box.rect.right, bottom + 5};
    pointerOver = PointInRect(&r, x, y) ? 1 : 0;
    return pointerOver;
  }
  return TInRoundButton::HitTest(x, y);
}

void TClubBtn::OnClick() {
  if (!IsGroup()) {
    StepClubByGroup(code == kStepBack);
    return;
  }
  if (Group() == 0) {
    SelectClub(clubs::kPutter);
    return;
  }
  OpenGroupList(Group(), MARect{left, top, right, bottom});
}

bool TClubPopup::AcceptsInput() { return TPopupButton::AcceptsInput() && PersonToPlay(); }

}  // namespace

void RetireList(TListBoxADV* list) {
  if (list) RetiredLists().push_back(list);
}

void DeleteRetiredLists() {
  std::vector<TListBoxADV*> lists;
  lists.swap(RetiredLists());
  for (TListBoxADV* l : lists) delete l;
}

MemHandle ListFont() {
  static MemHandle font = 0;
  static const char* const kNames[5] = {"HAL8b.ffn", "HAL10b.ffn", "HAL10b.ffn", "HAL12b.ffn", "HAL12b.ffn"};
  if (!font && Facts().fontFolder && *Facts().fontFolder)
    FontLoad(&font, Facts().fontFolder, kNames[std::clamp(Facts().sizeSetting, 0, 4)], 0);
  return font ? font : StandardFonts[0];
}

// ---- club tables -------------------------------------------------------------------------------------------------

int ClubGroupSize(int group) { return group >= 0 && group < kClubGroups ? static_cast<int>(kGroups[group].size()) : 0; }
int ClubGroupClub(int group, int index) {
  return index >= 0 && index < ClubGroupSize(group) ? kGroups[group][static_cast<size_t>(index)] : -1;
}

bool FindClubInGroups(int club, int* group, int* index) {
  for (int g = 0; g < kClubGroups; ++g)
    for (int i = 0; i < ClubGroupSize(g); ++i)
      if (kGroups[g][static_cast<size_t>(i)] == club) {
        *group = g;
        *index = i;
        return true;
      }
  return false;
}

const char* ClubNameField(int club) {
  static char fields[21][16];
  if (club < 0 || club > 20) return "";
  std::snprintf(fields[club], sizeof fields[club], "%-15s", kNames[club]);
  return fields[club];
}

std::string ClubDistanceText(int club, const playerInfo_s* golfer) {
  char text[16];
  if (club == clubs::kPutter) {
    float feet = 0.0f;
    if (golfer) {
      TGame* g = CurrentGame();
      const Vector3 pin = g ? g->pinPosition : Vector3{};
      const Vector3 b = golfer->ball.position;
      feet = std::sqrt((pin.x - b.x) * (pin.x - b.x) + (pin.y - b.y) * (pin.y - b.y) + (pin.z - b.z) * (pin.z - b.z)) * 3.0f;
    }
    int scale = 160;
    for (int s : kPuttScale)
      if (static_cast<float>(s) >= feet) {
        scale = s;
        break;
      }
    std::snprintf(text, sizeof text, "%d'", scale);
    return text;
  }
  const int type = golfer ? static_cast<int>(golfer->shotType) : 0;
  int d = clubs::GetClubDistance(club, golfer ? clubs::DistanceSetting(golfer) : 0, type);
  if (type < 4 || type > 6) d = RoundYardage(d);
  std::snprintf(text, sizeof text, "%dy", d);
  return text;
}

std::string ClubCaption(int club, const playerInfo_s* golfer) {
  if (club < 0 || club > 20) return {};
  return std::string(kNames[club]) + " " + ClubDistanceText(club, golfer);
}

int NextClubByGroup(int club, uint32_t bag, bool backwards) {
  int group = 0, index = 0;
  if (!FindClubInGroups(club, &group, &index)) return -1;
  for (;;) {
    if (!backwards) {
      if (++index >= ClubGroupSize(group)) {
        if (--group < 0) return -1;
        index = 0;
      }
    } else {
      if (--index < 0) {
        if (++group >= kClubGroups) return -1;
        index = ClubGroupSize(group) - 1;
      }
    }
    const int c = ClubGroupClub(group, index);
    if (bag & (1u << c)) return c;
  }
}

// ---- the list of the in-round screen ------------------------------------------------------------------------------

TGameListBoxADV::TGameListBoxADV(int32_t x, int32_t y, int32_t width, int32_t rows, MemHandle font)
    : TListBoxADV(0, x, y, width, rows, font, kListNoBar | kListFixedHeight | kListNoFrame) {
  flags &= ~kHandlerShown;
  // The panel's one-pixel edge and two pixels of its fill lie round the rows, so neither the text nor its
  // shadow (a pixel down and right) touches the edge.
  SetBorder(kPopupListBorder);
  // The round's pop-up lists pick on the press, as their buttons act; the arrow keys only move the current row,
  // which Enter then chooses.
  pickOnPress = true;
  fireOnMove = false;
}

void TGameListBoxADV::Draw(int flag) {
  if (!(flags & kHandlerShown)) return;
  // The list's own drawing clears its area first: that clearing paints the panel (see Erase).
  painting_ = true;
  TListBoxADV::Draw(flag);
  painting_ = false;
}

int TGameListBoxADV::IsPointerOver(int16_t x, int16_t y, uint8_t buttons) {
  const MARect rows = ListRect();
  if (!PointInRect(&rows, x, y)) return 0;
  return TListBoxADV::IsPointerOver(x, y, buttons);
}

void TGameListBoxADV::PaintPanel() {
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !drawn->window || !setwindow(drawn->window)) return;
  fillrect(left, top, right - left, bottom - top, RoundPixel565(kPopupListFrame));
  fillrect(left + 1, top + 1, right - left - 2, bottom - top - 2, RoundPixel565(kPopupListFill));
  releasewindow();
  AddDirtyRect(MARect{left, top, right, bottom});
}

TGameListBoxADV::~TGameListBoxADV() {
  if (under_) removewindow(under_);
}

void TGameListBoxADV::KeepUnder() {
  ImageRecord* clean = RoleImage(kRoleErase);
  if (!clean || !clean->window || clean->window->depth != 16) return;
  const int32_t l = std::max(left, 0), t = std::max(top, 0);
  const int32_t r = std::min(right, clean->window->width), b = std::min(bottom, clean->window->height);
  if (r <= l || b <= t) return;
  if (under_) removewindow(under_);
  under_ = trycreatewindowadr(r - l, b - t, 16);
  if (!under_) return;
  underRect_ = MARect{l, t, r, b};
  CopyWindowArea(under_, 0, 0, clean->window, l, t, r - l, b - t);
}

void TGameListBoxADV::GiveBackUnder() {
  if (!under_) return;
  if (ImageRecord* clean = RoleImage(kRoleErase); clean && clean->window)
    CopyWindowArea(clean->window, underRect_.left, underRect_.top, under_, 0, 0, underRect_.right - underRect_.left,
                   underRect_.bottom - underRect_.top);
  removewindow(under_);
  under_ = nullptr;
}

void TGameListBoxADV::Show(int on, int redraw) {
  const bool was = (flags & kHandlerShown) != 0;
  if (on && !was) {
    KeepUnder();
    MarkRect16(Svc().scene->GolfViewOverlay(), MARect{left, top, right, bottom}, false);
  }
  if (!on && was) {
    GiveBackUnder();
    MarkRect16(Svc().scene->GolfViewOverlay(), MARect{left, top, right, bottom}, true);
    // A list opened over the shot panel gives back only the view's pixels.
    RemaskShotPanel();
  }
  TListBoxADV::Show(on, redraw);
  // What lay under it is on the screen again: the panel under it blends over that, not over the list's rows.
  if (!on && was) {
    const MARect r{left, top, right, bottom};
    RestoreScreenRect(&r);
  }
}

void TGameListBoxADV::Erase(int redrawNow) {
  if (painting_) return PaintPanel();
  const MARect r{left, top, right, bottom};
  RestoreScreenRect(&r);
  if (redrawNow) UpdateScreen();
}

// ---- the pop-up button ------------------------------------------------------------------------------------------

TPopupButton::TPopupButton(uint32_t frameData_) : TInRoundButton(frameData_) {}

bool TPopupButton::AcceptsInput() {
  TGameUIManager& m = GameUIManager();
  return (flags & kHandlerShown) && m.shotInputAllowed && m.inputEnabled && !NetworkStepWaiting();
}

int TPopupButton::HitTest(int16_t x, int16_t y) {
  const MARect r{left, top, right, bottom};
  pointerOver = AcceptsInput() && PointInRect(&r, x, y) ? 1 : 0;
  return pointerOver;
}

int TPopupButton::OnMouseUp(int16_t x, int16_t y, uint8_t buttons) {
  if (!open) return TInRoundButton::OnMouseUp(x, y, buttons);
  if (!PointInRect(&popupRect, x, y)) {
    const MARect own{left, top, right, bottom};
    if (PointInRect(&own, x, y)) return TInRoundButton::OnMouseUp(x, y, buttons);
    OnClick();
    return 1;
  }
  return 1;
}

void TPopupButton::Draw(int) {
  if (!AcceptsInput()) return;
  const uint8_t* face = GetHitShape(pointerOver);
  SetMaskShape(face);
  DrawUIFrame(face, anchorX, anchorY);
}

// ---- the bar's operations -----------------------------------------------------------------------------------------

bool ClubPopupOpen() { return gBar && gBar->handle && gBar->handle->open; }

TGameListBoxADV* OpenClubList() { return gBar ? gBar->list_ : nullptr; }

void SetClubBarText(int club, const playerInfo_s* golfer, char* out, size_t size) {
  if (!out || !size) return;
  std::snprintf(out, size, "%s", ClubCaption(club, golfer).c_str());
  // The open list's rows follow the bag.
  if (gBar && gBar->list_ && golfer)
    for (int i = 0; i < gBar->list_->Size(); ++i)
      if (ListEntry* e = gBar->list_->At(i)) e->enabled = (golfer->bag & (1u << ClubGroupClub(gBar->listGroup, i))) != 0;
}

const char* ClubBarText() { return gCaption; }

void RefreshClubSelection() {
  if (!gBar || !Golfer()) return;
  const std::string before = gCaption;
  SetClubBarText(Golfer()->currentClub, Golfer(), gCaption, sizeof gCaption);
  if (gBar->captionButton) gBar->captionButton->SetText(gCaption);
  // An aiming step that kept the club changes nothing here; another club in hand is drawn with the view.
  if (!ArcStepKeepsView || before != gCaption) InvalidateRoundView();
}

void RefreshClubUI() {
  if (!gBar || !gBar->captionButton) return;
  gBar->captionButton->SetText(gCaption);
  // Shown at once: the bar's art under the old caption, then the new one.
  if (gBar->flags & kHandlerShown) {
    gBar->captionButton->Erase(0);
    gBar->captionButton->Draw(0);
  }
}

const char* ClubPopupHelpText() { return gBar && gBar->handle && gBar->handle->text ? gBar->handle->text : ""; }

void ToggleClubPopup() {
  if (!gBar || !gBar->handle) return;
  gBar->CloseList();
  // One pop-up at a time.
  if (!gBar->handle->open) CloseOptionsList();
  gBar->handle->open = gBar->handle->open ? 0 : 1;
  gBar->handle->SetHelpForState();
  // The scene stands still while the pop-up is open.
  SetAnimationsPaused(gBar->handle->open != 0);
  gBar->SetHighlightColours(gBar->handle->open);
  // The view comes back under the whole screen and the shot controls over it: nothing of a closed box stays.
  InvalidateRoundView();
  RedrawShotControls();
}

void SelectClub(int club) {
  if (playerInfo_s* g = Golfer()) g->SetClub(club);
  RefreshClubSelection();
  if (gBar) {
    gBar->CloseList();
    if (gBar->handle && gBar->handle->open) {
      gBar->handle->open = 0;
      gBar->handle->SetHelpForState();
      SetAnimationsPaused(false);
    }
    gBar->SetHighlightColours(0);
  }
  // The closed list's rows leave the shot panel they lay over now, not at the arc's delayed redraw.
  InvalidateRoundView();
  RedrawShotControls();
}

void UpdateTargetingArc() {
  TargetingArcEventHandler* arc = CurrentTargetingHandler;
  if (!arc || !PersonToPlay()) return;
  UpdateTargeting(arc, 0, 0, 0, 1);
  RefreshClubUI();
  InvalidateRoundView();
}

bool ChooseFromOpenClubPopup() {
  if (!gBar || !gBar->handle || !gBar->handle->open) return false;
  if (TGameListBoxADV* list = gBar->list_) {
    // The list's current row is chosen as a click on it would.
    ListEntry* e = list->Current();
    if (e && list->entryHandler) list->entryHandler(list, e);
    return true;
  }
  ToggleClubPopup();
  return true;
}

void StepClubByGroup(bool backwards) {
  playerInfo_s* g = Golfer();
  if (!g) return;
  const int next = NextClubByGroup(g->currentClub, g->bag, backwards);
  if (next >= 0) SelectClub(next);
  RefreshClubUI();
}

void OpenGroupList(int group, const MARect& under) {
  if (!gBar || group < 1 || group > 3) return;
  gBar->CloseList();
  const MemHandle font = ListFont();
  FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
  const int rows = ClubGroupSize(group);
  const playerInfo_s* golfer = Golfer();
  std::vector<std::string> texts;
  // As wide as six of the widest letter, or as its widest row where a face's letters are all alike.
  int32_t width = FontStringWidth("WWWWWW", 0) + 8;
  for (int i = 0; i < rows; ++i) {
    const int club = ClubGroupClub(group, i);
    char text[32];
    const int type = golfer ? static_cast<int>(golfer->shotType) : 0;
    std::snprintf(text, sizeof text, "%s %3dy", kNames[club], clubs::GetClubRecord(club, type, false).shown);
    texts.emplace_back(text);
    width = std::max(width, FontStringWidth(text, 0) + 8);
  }
  auto* list = new (std::nothrow) TGameListBoxADV(under.left, under.bottom, width, rows, font);
  if (!list) return;
  // A list that would run off the screen opens upwards from the button.
  if (list->bottom > Facts().screenHeight) {
    const int32_t h = list->bottom - list->top;
    list->top = under.top - h;
    list->bottom = under.top;
  }
  for (int i = 0; i < rows; ++i) {
    const int club = ClubGroupClub(group, i);
    ListEntry* e = list->Add(texts[static_cast<size_t>(i)], i);
    e->enabled = golfer && (golfer->bag & (1u << club));
  }
  list->entryHandler = [](TListBoxADV*, ListEntry* e) {
    if (!e || !e->enabled || !gBar) return;
    SelectClub(ClubGroupClub(gBar->listGroup, e->value));
    UpdateTargetingArc();
    // Aiming keeps the club the person picked.
    if (playerInfo_s* g = Golfer()) g->clubChosenByHand = 1;
  };
  // The row the pointer comes onto becomes the current one: one row is lit, and Enter takes the row lit, whether
  // the pointer or the arrows put it there.
  list->SetHoverCallback([](TListBoxADV*, int entered, ListBoxItem* e) {
    if (entered && e && e->enabled) e->SetCurrent();
  });
  // The club in hand, when it is of this group, is the current row: Enter keeps it.
  int hand = 0, handIndex = -1;
  if (golfer && FindClubInGroups(golfer->currentClub, &hand, &handIndex) && hand == group) list->Select(handIndex, false);
  gBar->list_ = list;
  gBar->listGroup = group;
  if (gBar->groups[group]) gBar->groups[group]->lit = true;
  list->Show(1, 0);
  list->SetFocus(1);
  InvalidateRoundView();
}

void CloseShotPopups() {
  if (ClubPopupOpen()) ToggleClubPopup();
  CloseOptionsList();
}

MA_EventHandler* CreateClubBar(int32_t anchorX, int32_t anchorY) {
  // The menu bar's "Clubs" and "Shot".
  MenuBarItemTable()[5].command = ToggleClubPopup;
  MenuBarItemTable()[3].command = CloseShotPopups;
  auto* bar = new (std::nothrow) TClubUI(anchorX, anchorY);
  if (!bar) return nullptr;
  if (bar->Build() != 0) {
    delete bar;
    return nullptr;
  }
  gBar = bar;
  return bar;
}

MARect ClubCaptionField() {
  return gBar ? MARect{gBar->fieldLeft, gBar->fieldTop, gBar->fieldRight, gBar->fieldBottom} : MARect{};
}

MARect ClubBarBackground() { return gBar ? MARect{gBar->left, gBar->top, gBar->right, gBar->bottom} : MARect{}; }

bool ClubBarPoint(int part, int32_t* x, int32_t* y) {
  if (!gBar || !gBar->handle) return false;
  if (part == kClubPartHandle) {
    *x = (gBar->handle->left + gBar->handle->right) / 2;
    *y = (gBar->handle->top + gBar->handle->bottom) / 2;
    return true;
  }
  if (part == kClubPartCaption) {
    *x = (gBar->fieldLeft + gBar->fieldRight) / 2;
    *y = (gBar->fieldTop + gBar->fieldBottom) / 2;
    return true;
  }
  if (part == kClubPartBox) {
    // Inside the box's top left corner, above and beside its buttons.
    *x = gBar->box.rect.left + 2;
    *y = gBar->box.rect.top + 2;
    return gBar->box.rect.right > gBar->box.rect.left;
  }
  if (part == kClubPartTab) {
    // The first point of the bar, row by row, that the tab itself claims.
    if (!gTab) return false;
    for (int32_t py = gTab->top; py < gTab->bottom; ++py)
      for (int32_t px = gTab->left; px < gTab->right; ++px) {
        if (!gTab->HitTest(static_cast<int16_t>(px), static_cast<int16_t>(py))) continue;
        *x = px, *y = py;
        return true;
      }
    return false;
  }
  if (part >= 0 && part < kClubGroups && gBar->groups[part]) {
    const TClubBtn* b = gBar->groups[part];
    *x = (b->left + b->right) / 2;
    *y = (b->top + b->bottom) / 2;
    return ClubPopupOpen();
  }
  if (part >= 100 && gBar->list_) {
    const int row = part - 100;
    if (row >= gBar->list_->Size()) return false;
    *x = (gBar->list_->left + gBar->list_->right) / 2;
    *y = gBar->list_->ListRect().top + row * gBar->list_->RowHeight() + gBar->list_->RowHeight() / 2;
    return true;
  }
  return false;
}
