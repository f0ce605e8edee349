/*
 * Supplies the club names, a text button that cycles through a list of choices, and the dialog
 * where a golfer's bag, club powers and trajectories are set. The dialog copies the golfer's
 * record into arrays indexed by club and edits those, so the record changes only when Store runs
 * after a result of 1. Its rows of controls are a window on the clubs: a control's id is its row,
 * and topClub + row gives the club. The static click handlers find the dialog through gClubs,
 * which the constructor sets and ShowClubsDialog clears, so one such dialog can be open at a time.
 */
#include "frontend/clubs.h"

#include <algorithm>
#include <cstdio>

#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/menu.h"
#include "golf/launch.h"
#include "golf/playerinfo.h"

namespace {
// A club's number is its place in this table, from 0 for the driver to 20 for the putter. The same
// number selects its bit in the golfer's bag, so the order must not change.
constexpr const char* kClubNames[21] = {"driver",  "driver 2", "strong 3 wood", "3 wood", "1 iron", "2 iron", "5 wood",
                                        "3 iron",  "4 iron",   "7 wood",        "5 iron", "9 wood", "6 iron", "7 iron",
                                        "8 iron",  "9 iron",   "p wedge",       "a wedge", "s wedge", "l wedge", "putter"};
}  // namespace

// A number outside the table gives an empty string, not a null pointer.
const char* ClubName(int club) { return club >= 0 && club < 21 ? kClubNames[club] : ""; }

// ---- the select button ---------------------------------------------------------------------------------------------

CDialogSelectTxtBtn::CDialogSelectTxtBtn(int32_t x_, int32_t y_, std::vector<std::string> choices, MemHandle font_,
                                         CDialogADV* owner, uint16_t hotKey, uint16_t id_, uint32_t stateFlags,
                                         uint32_t labelColour, uint32_t valueColour)
    : CDialogTxtBtn(x_ + 3, y_, choices.size() > 1 ? choices[1].c_str() : "", font_, reinterpret_cast<uintptr_t>(owner),
                    hotKey, 1, id_, kKindButton, stateFlags, 0, nullptr),
      choices_(std::move(choices)),
      labelRight_(x_ - 2),
      labelY_(y_),
      labelColour_(Pixel565(labelColour)) {
  dialog = owner;
  alignment = 2;
  SetColors(valueColour, 0, 0, 0);
  // Entry 0 is the label and the choices follow it. Erase and Draw read entry 0 without a check,
  // so the list must hold at least that one.
  if (choices_.empty()) choices_.push_back("");
  Layout();
}

// Label and value meet at the middle of the two bounds, each with its own height. For bounds 100
// and 300 the middle is 200: the label ends at 198 and the value is anchored at 202. The places
// set by the first constructor are overwritten here.
CDialogSelectTxtBtn::CDialogSelectTxtBtn(int32_t leftBound, int32_t labelY, int32_t rightBound, int32_t valueY,
                                         std::vector<std::string> choices, MemHandle font_, CDialogADV* owner,
                                         uint16_t hotKey, uint16_t id_, uint32_t stateFlags, uint32_t labelColour,
                                         uint32_t valueColour)
    : CDialogSelectTxtBtn((leftBound + rightBound) / 2 - 1, valueY, std::move(choices), font_, owner, hotKey, id_,
                          stateFlags, labelColour, valueColour) {
  const int32_t m = (leftBound + rightBound) / 2;
  labelRight_ = m - 2;
  labelY_ = labelY;
  valueColour_ = Pixel565(valueColour);
  SetColors(0, 0, 0, 0);
  SetAnchor(m + 2, valueY);
}

// Left and right step through the choices only while the button has the focus; any other key goes
// to the base class. The direction is set before Trigger so that Fire finds it.
int CDialogSelectTxtBtn::OnChar(uint16_t code) {
  if (HasFocus() && (code == kKeyLeft || code == kKeyRight)) {
    backwards_ = code == kKeyLeft;
    Trigger(code);
    SetFocus(1);
    return 1;
  }
  return CDialogTxtBtn::OnChar(code);
}

int CDialogSelectTxtBtn::OnMouseDown(int16_t x_, int16_t y_, uint8_t buttons) {
  const int taken = CDialogTxtBtn::OnMouseDown(x_, y_, buttons);
  // A press with the right button makes the next Fire step back. A press the base did not take
  // leaves the direction alone.
  if (taken) backwards_ = (buttons & kButtonRight) != 0;
  return taken;
}

// Steps one choice, going round at the ends: with 19 choices, forward from 18 gives 0 and back
// from 0 gives 18. The direction is used up here, and steppedBack_ keeps it for later readers. The
// click handler is called last, so it finds the new index already set.
void CDialogSelectTxtBtn::Fire() {
  const int n = Count();
  if (n <= 0) return;
  const int next = backwards_ ? PrevIndexWrap(index_, n) : NextIndexWrap(index_, n);
  PlayMenuClick(backwards_ ? 4 : 3);
  steppedBack_ = backwards_;
  backwards_ = false;
  SetIndex(next);
  Draw(0);
  TGenericControlADV::Fire();
}

// An index out of range becomes 0, not the nearest valid one. The old text is erased before it is
// replaced, and nothing is drawn, so the caller must draw.
void CDialogSelectTxtBtn::SetIndex(int index) {
  if (index >= Count() || index < 0) index = 0;
  index_ = index;
  Erase(0);
  SetText(Count() > 0 ? choices_[static_cast<size_t>(index_) + 1].c_str() : "");
}

void CDialogSelectTxtBtn::SetChoices(std::vector<std::string> choices) {
  choices_ = std::move(choices);
  if (choices_.empty()) choices_.push_back("");
  CountChoices();
  SetIndex(index_);
}

// The list ends at the first empty entry after the label: a label, "a", "b", "" and "c" are cut to
// the label and two choices. Here the index is clamped, so 4 becomes 1, the last choice left, and
// SetIndex then keeps it.
int CDialogSelectTxtBtn::CountChoices() {
  size_t n = 1;
  while (n < choices_.size() && !choices_[n].empty()) ++n;
  choices_.resize(n);
  index_ = std::clamp(index_, 0, std::max(Count() - 1, 0));
  return Count();
}

// The same gaps as in the first constructor: the label ends 2 to the left of x_ and the value is
// anchored 3 to the right.
void CDialogSelectTxtBtn::SetPlace(int32_t x_, int32_t y_) {
  labelRight_ = x_ - 2;
  labelY_ = y_;
  SetAnchor(x_ + 3, y_);
}

void CDialogSelectTxtBtn::Erase(int flag) {
  CDialogTxtBtn::Erase(flag);
  if (font && !choices_[0].empty()) {
    // Where Draw puts the label: right-aligned at its end, from its y down, its shadow one pixel further.
    FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 1);
    // The width depends on the font selected just above. With a label end of 198 and a width of
    // 40, the restored strip runs from 158 to 200.
    const int32_t w = FontStringWidth(choices_[0].c_str(), 0);
    const MARect label{labelRight_ - w, labelY_, labelRight_ + 2, labelY_ + FontHeight() + 3};
    if (dialog) {
      // The dialog repaints its own panel there; a button without a dialog copies the strip from
      // the erase page instead.
      dialog->RestoreRect(label);
    } else if (ImageRecord* background = RoleImage(kRoleErase); background && DrawnImage()) {
      BlitImage(DrawnImage(), label, background, label);
      AddDirtyRect(label);
    }
  }
}

void CDialogSelectTxtBtn::Draw(int flag) {
  // The label is drawn here and not by the base class, so a hidden button has to return before it.
  if (!(flags & kHandlerShown)) return;
  if (font && !choices_[0].empty()) {
    FontSelect(font, DrawnImage(), kAlignRight, labelColour_, shadowColour, 0, 1);
    FontDrawText(labelRight_, labelY_, choices_[0].c_str());
  }
  CDialogTxtBtn::Draw(flag);
}

// ---- the clubs dialog -----------------------------------------------------------------------------------------------

namespace {

// Set by the dialog's constructor and null when none is open; the handlers return early on null.
TClubsDialogADV* gClubs = nullptr;

void RestorePanelArea(void* data, const MARect& rect, int) {
  if (auto* dialog = static_cast<CDialogADV*>(data)) dialog->RestoreRect(rect);
}

// The trajectory choice the golfer record stores for an adjustment of -2..+2.
uint32_t TrajectoryChoice(int adjustment) {
  // The stored code is not the adjustment plus 2: the two negative steps come first. Path index 0
  // means -2 and is stored as 2, while index 4 means +2 and is stored as 4.
  switch (adjustment) {
    case -1: return 1;
    case -2: return 2;
    case 1: return 3;
    case 2: return 4;
    default: return 0;
  }
}

}  // namespace

TClubsDialogADV::TClubsDialogADV(const playerInfo_s& golfer)
    : CModalDialogADV("", 2, 1, 0, 0, nullptr, LoadMenuFile("bgclubs.fsh")) {
  gClubs = this;
  textFont = LoadFrontEndFont("hal10b.ffn");
  for (int n = 0; n < kClubs; ++n) {
    // The count is kept beside the flags from here on, and OnClubPicked must change both together.
    inBag[n] = (golfer.bag >> n) & 1;
    bagCount += inBag[n];
    // Powers go in 5 % steps: 100 % is step 0, 10 % step 18.
    const int percent = static_cast<int>(golfer.GetClubPercent(n));
    // Division drops the remainder, so 85 gives step 3 and 87 gives step 2, which stands for 90 %.
    // The clamp turns anything above 100 into step 0 and 0 % into step 18.
    step[n] = std::clamp((100 - percent) / 5, 0, 18);
    // The trajectory comes as -2 to +2 and is kept as 0 to 4, so that it can be cycled and used to
    // pick a picture.
    pathIndex[n] = std::clamp(golfer.GetClubTrajectory(n) + 2, 0, 4);
  }
  list = new TDlogListBoxADV(this, x + 30, y + 58, 90, kRows, textFont, 0x1A0);
  // The row height must agree with the 26 used for the power buttons, the path buttons and the
  // distances, or the columns no longer line up with the list.
  list->SetRowHeight(26);
  list->entryHandler = OnClubPicked;
  list->SetMenuSound(0);
  for (int n = 0; n < kClubs; ++n) {
    ListEntry* e = list->Add(n == 2 ? "s3 wood" : ClubName(n), 0);
    e->flagged = inBag[n] != 0;
    // The putter cannot be picked, so its place in the bag stays as the record had it.
    e->enabled = n != kPutter;
  }
  AddHandler(list);
  // The place in this list is the step itself: entry i reads 100 - 5 * i, so its order and length
  // must match the clamp above and the sum in Store.
  static const char* const kPowers[] = {"100%", "95%", "90%", "85%", "80%", "75%", "70%", "65%", "60%", "55%",
                                        "50%",  "45%", "40%", "35%", "30%", "25%", "20%", "15%", "10%"};
  for (int r = 0; r < kRows; ++r) {
    // An empty first entry, so the button draws no label.
    std::vector<std::string> choices{""};
    for (const char* p : kPowers) choices.push_back(p);
    auto* b = new CDialogSelectTxtBtn(x + 221, y + 58 + 26 * r, choices, textFont, this, 0, static_cast<uint16_t>(r),
                                      kHandlerShown | kHandlerEnabled, 0x0F6178, 0xFFFFFF);
    // The constructor anchored the value 3 further right with another alignment; both are replaced
    // here.
    b->alignment = 1;
    b->SetAnchor(x + 221, y + 58 + 26 * r);
    b->clickHandler = OnPowerClicked;
    SetControlHelp(b, "Set the maximum distance for the club");
    power[r] = b;
    AddHandler(b);
    auto* p = new TGraphicRadioButtonADV(reinterpret_cast<uintptr_t>(this), nullptr, 0, static_cast<uint16_t>(r), kKindButton,
                                         kHandlerShown | kHandlerEnabled, nullptr);
    p->clickHandler = OnPathClicked;
    SetControlHelp(p, "Set the trajectory for the club");
    path[r] = p;
    AddHandler(p);
  }
  // Both updates walk all the rows, so they must wait until every row has its two controls.
  UpdatePowerButtons();
  UpdatePathButtons();
}

void TClubsDialogADV::UpdatePowerButtons() {
  for (int r = 0; r < kRows; ++r) {
    const int n = topClub + r;
    // The range test comes first because the arrays are read only for usable rows. With topClub 5,
    // row 2 shows club 7. The putter's row and rows past the last club are hidden and disabled.
    const bool usable = n < kClubs && n != kPutter;
    power[r]->SetIndex(usable && step[n] < 19 ? step[n] : 0);
    power[r]->Show(usable ? 1 : 0, 0);
    power[r]->Enable(usable ? 1 : 0, 0);
  }
}

void TClubsDialogADV::UpdatePathButtons() {
  for (int r = 0; r < kRows; ++r) {
    const int n = topClub + r;
    const bool usable = n < kClubs && n != kPutter;
    TGraphicRadioButtonADV* b = path[r];
    // Frames count from 1, so path index 0 to 4 picks frame 1 to 5, the same in all three
    // pictures.
    const int frame = usable ? pathIndex[n] + 1 : 1;
    const int32_t px = x + 160, py = y + 54 + 26 * r;
    b->SetImageFile(TGraphicButtonADV::kNormal, "traj-b.fsh", px, py, TShellAnimADV::kLoop, 0, frame);
    b->SetImageFile(TGraphicButtonADV::kHighlight, "traj-c.fsh", px, py, TShellAnimADV::kLoop, 0, frame);
    b->SetImageFile(TGraphicButtonADV::kPressed, "traj-e.fsh", px, py, TShellAnimADV::kLoop, 0, frame);
    // The images have just been set again, so the callback that repaints the panel under them is
    // given again too.
    for (TShellAnimADV* image : b->images)
      if (image) image->SetRestoreCallback(RestorePanelArea, this);
    b->Show(usable ? 1 : 0, 0);
    b->Enable(usable ? 1 : 0, 0);
  }
}

void TClubsDialogADV::UpdateClubList() {
  for (int n = 0; n < kClubs; ++n)
    if (ListEntry* e = list->At(n)) {
      e->text = n == 2 ? "s3 wood" : ClubName(n);
      e->flagged = inBag[n] != 0;
    }
}

std::string TClubsDialogADV::FormatDistance(int club, int flex) const {
  return DistanceText(GetClubRecord(club, 0, true).reach, step[club], flex, club == kPutter);
}

// Each step takes a twentieth off the reach, and the result is cut to whole yards: a reach of 250
// at step 3 gives 212 before flex and rounding. The putter's distance is tripled into feet and
// ignores flex. A distance that comes out as 0 is shown as "< 5yd".
std::string TClubsDialogADV::DistanceText(int reach, int step, int flex, bool putter) {
  int d = static_cast<int>((1.0 - step / 20.0) * reach);
  char text[16];
  if (putter) {
    std::snprintf(text, sizeof text, "%dft", RoundYardage(3 * d));
    return text;
  }
  d = RoundYardage(ScaleClubDistance(d, flex));
  if (d) std::snprintf(text, sizeof text, "%dyd", d);
  else std::snprintf(text, sizeof text, "< 5yd");
  return text;
}

void TClubsDialogADV::OnClubPicked(TListBoxADV* list, ListEntry* entry) {
  TClubsDialogADV* d = gClubs;
  if (!d || !entry) return;
  const int n = list->RowOf(entry);
  // The list's selection is cleared at once, since the carried clubs are shown by the entries'
  // flags.
  list->Select(-1, false);
  if (n < 0 || n == kPutter) return;
  // Carried or not; the limit of 14 is checked when the dialog closes.
  d->inBag[n] = !d->inBag[n];
  d->bagCount += d->inBag[n] ? 1 : -1;
  d->UpdateClubList();
  d->EraseAll(0);
  d->DrawAll(0);
}

// Called from the button's Fire once the index has moved, so GetIndex gives the new step. The
// whole dialog is redrawn because the three distances in the row depend on it.
void TClubsDialogADV::OnPowerClicked(TGenericControlADV* control) {
  TClubsDialogADV* d = gClubs;
  auto* b = static_cast<CDialogSelectTxtBtn*>(control);
  if (!d || !b) return;
  const int n = d->topClub + b->id;
  if (n < kClubs) d->step[n] = b->GetIndex();
  d->DrawAll(0);
}

void TClubsDialogADV::OnPathClicked(TGenericControlADV* control) {
  TClubsDialogADV* d = gClubs;
  if (!d) return;
  // Clears the selected state the click left on the radio button, as it serves here as a plain
  // cycling button.
  control->controlFlags &= ~CF_SELECTED;
  const int n = d->topClub + control->id;
  if (n >= kClubs) return;
  // A left click steps on; a right click or a key steps back.
  const bool forward = !control->pressedWithRight && control->matchedHotKey == 0;
  // Adding 4 modulo 5 steps back without going negative: 0 becomes 4 and 3 becomes 2.
  d->pathIndex[n] = forward ? (d->pathIndex[n] + 1) % 5 : (d->pathIndex[n] + 4) % 5;
  d->UpdatePathButtons();
  d->DrawAll(0);
}

// Scrolling is noticed by comparing the list's top row on each idle call. topClub must change
// first, because both updates and the redraw work from it.
int TClubsDialogADV::OnIdle() {
  if (list->TopRow() != topClub) {
    topClub = list->TopRow();
    UpdatePowerButtons();
    UpdatePathButtons();
    DrawAll(0);
  }
  return CModalDialogADV::OnIdle();
}

void TClubsDialogADV::DrawAll(int flag) {
  CModalDialogADV::DrawAll(flag);
  ImageRecord* drawn = DrawnImage();
  if (!drawn) return;
  if (titleFont) {
    // The title is drawn twice, grey first and then red 10 pixels up and left, so the grey shows
    // as a shadow behind it.
    FontSelect(titleFont, drawn, kAlignLeft, Pixel565(0x3F3F3F), 0, 0, 0);
    FontDrawText(x + 45, y + 290, "Model Your Game");
    FontSelect(titleFont, drawn, kAlignLeft, Pixel565(0xAA0000), 0, 0, 0);
    FontDrawText(x + 35, y + 280, "Model Your Game");
  }
  if (font) {
    FontSelect(font, drawn, kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 1);
    const std::pair<int, const char*> heads[] = {{66, "Club"}, {145, "Path"}, {220, "Power"},
                                                 {300, "Flex"}, {375, "Reg"}, {450, "Stiff"}};
    for (const auto& [hx, head] : heads) FontDrawText(x + hx, y + 16, head);
  }
  if (textFont) {
    FontSelect(textFont, drawn, kAlignLeft, Pixel565(0xAAAAAA), 0, 0, 1);
    for (int r = 0; r < kRows && topClub + r < kClubs; ++r) {
      const int n = topClub + r, ry = y + 58 + 26 * r;
      // The last argument is the flex, and it falls from 2 to 0 across the Flex, Reg and Stiff
      // columns.
      FontDrawText(x + 297, ry, FormatDistance(n, 2).c_str());
      FontDrawText(x + 373, ry, FormatDistance(n, 1).c_str());
      FontDrawText(x + 453, ry, FormatDistance(n, 0).c_str());
    }
    char total[32];
    static_assert(kMaxClubs == 14, "the total line names the bag's limit");
    std::snprintf(total, sizeof total, "Total Clubs: %d/14", bagCount);
    FontDrawText(x + 245, y + 290, total);
  }
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

// Acceptance with more than 14 clubs is refused: after the message the dialog is repainted and
// stays open. Other results pass straight through, however full the bag is.
void TClubsDialogADV::EndModal(int result) {
  if (result == 1 && bagCount > kMaxClubs) {
    ShowConfirmDialog("You are allowed only 14 clubs in your bag.", nullptr, nullptr);
    EraseAll(0);
    DrawAll(0);
    return;
  }
  CModalDialogADV::EndModal(result);
}

// The reverse of the constructor: step 3 becomes 85 %, and the power written is a multiple of
// five. Each club's bag bit is set or cleared on its own, so other bits of the field are kept.
void TClubsDialogADV::Store(playerInfo_s& golfer) const {
  for (int n = 0; n < kClubs; ++n) {
    golfer.SetClubTrajectory(n, TrajectoryChoice(pathIndex[n] - 2));
    golfer.SetClubPercent(n, static_cast<uint32_t>(100 - 5 * step[n]));
    if (inBag[n]) golfer.bag |= 1u << n;
    else golfer.bag &= ~(1u << n);
  }
}

int ShowClubsDialog(playerInfo_s& golfer) {
  int result = 0;
  {
    TClubsDialogADV dialog(golfer);
    result = dialog.RunModalLoop();
    // Store reads the dialog's arrays, so it has to run inside the block, before the dialog is
    // destroyed.
    if (result == 1) dialog.Store(golfer);
  }
  gClubs = nullptr;
  return result;
}
