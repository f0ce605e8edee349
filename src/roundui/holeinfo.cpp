/*
 * Draws the round's corner panel and keeps its texts, art and overlay marking in step with the
 * current game. Construction gathers names and scores, then loads the art and the font; a piece of
 * art that does not load stays empty and the rest goes on. A draw puts back the view under the
 * last picture, draws the art, works out labels and scores from the game again, and grows one
 * rectangle around what it drew. Erase and the next draw rely on that rectangle and on the overlay
 * areas remembered when their bit was cleared.
 */
#include "roundui/holeinfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/gameapp.h"
#include "course/roster.h"
#include "framework/core/errors.h"
#include "framework/core/services.h"
#include "framework/core/utils.h"
#include "golf/game.h"
#include "golf/player.h"
#include "platformlib/shapes/shapes.h"
#include "frontend/textbutton.h"
#include "roundui/gameui.h"
#include "roundui/holetext.h"
#include "roundui/inroundbutton.h"
#include "roundui/powermeter.h"
#include "roundui/uishapes.h"
#include "roundui/uitext.h"

CHoleNumParGfx* HolePanel = nullptr;

namespace {

// The origin places the panel on the screen and the other values are offsets from it, except the
// picture's, which count from the top piece. In the first layout the picture lands at x = 4 + 1 +
// 47 = 52 and y = 3 + 3 + 57 = 63. The step is the distance between golfer lines.
struct PanelLayout {
  int32_t originX, originY, topX, topY, backX, backY, lineX, lineY, scoreX, pictureX, pictureY, step;
};
// Indexed by GameUILayoutSize(), as kFonts is, so both tables need an entry for each value it
// returns.
constexpr PanelLayout kLayouts[5] = {{4, 3, 1, 3, 19, 5, 44, 20, 222, 47, 57, 12},
                                     {8, 4, 2, 4, 21, 6, 59, 26, 275, 59, 72, 15},
                                     {8, 4, 2, 4, 21, 6, 59, 26, 275, 59, 72, 15},
                                     {12, 17, 3, 6, 34, 10, 91, 45, 436, 94, 115, 24},
                                     {12, 17, 3, 6, 34, 10, 91, 45, 436, 94, 115, 24}};
constexpr const char* kFonts[5] = {"Hal8b.ffn", "Hal8b.ffn", "Hal8b.ffn", "Hal12b.ffn", "Hal12b.ffn"};

// The panel is the art of the in-round folder: its texts go where that art's layout puts them.
const PanelLayout& Layout() { return kLayouts[GameUILayoutSize()]; }

// Null covers a missing game, player list or player, so callers test the result. The slot's range
// is not checked here.
TPlayer* Golfer(int slot) {
  TGame* g = CurrentGame();
  return g && g->players ? g->players->GetPlayer(slot) : nullptr;
}
constexpr const char* kBackgrounds[4] = {"scorebga.fsh", "scorebgb.fsh", "scorebgc.fsh", "scorebgd.fsh"};
constexpr const char* kPictureVariants[3] = {"01.fsh", "02.fsh", "03.fsh"};

}  // namespace

bool IsGolferTakingPart(int slot) {
  const TPlayer* p = Golfer(slot);
  return p && (p->flags & kGolferTakesPart);
}

// The two fixed names are settled before the roster is asked. A roster name starting with "ab" and
// variant 2 give "AB02.fsh"; without a roster slot only "02.fsh" is left. A variant outside 1 to 3
// is moved to the nearer end.
std::string CHoleNumParGfx::GetGolferPictureNameOfModel(uint32_t model, int variant) {
  if (model >= 19 && model <= 25) return "senior.fsh";
  if (model < 4) return "sbea.fsh";
  std::string prefix;
  if (const RosterSlot* r = GolferRosterSlot(static_cast<int>(model)))
    for (int i = 0; i < 2 && r->name[i]; ++i) {
      const char c = r->name[i];
      prefix += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  return prefix + kPictureVariants[std::clamp(variant, 1, 3) - 1];
}

std::string CHoleNumParGfx::GetGolferPictureName(int slot, int variant) {
  const TPlayer* p = Golfer(slot);
  return p ? GetGolferPictureNameOfModel(p->model, variant) : std::string();
}

namespace {

// A label of the panel: an inactive text button whose caption is drawn as the panel's other lines are, white on a
// black shadow, and whose extent the panel takes into its rectangle.
class THolePanelLabel : public TTextButtonADV {
 public:
  THolePanelLabel()
      : TTextButtonADV(0, 0, "", 0, 0, 0, 0, 0, kKindButton, kHandlerShown, 0, nullptr) {
    alignment = 2;
  }
  void Draw(int) override {
    if (text_.empty() || !font) return;
    // Extent recording is on for this one text only, and the result is copied before recording is
    // switched off.
    SelectRoundFont(font, DrawnImage(), kAlignLeft, 0xFFFFFF, 1);
    FontRecordExtent(1);
    FontDrawText(anchorX, anchorY, text_.c_str());
    const FontTextState& st = FontState();
    drawn = st.extentEmpty ? MARect{} : st.extent;
    FontRecordExtent(0);
  }
  // Empty because the panel's rectangle takes in the label's extent, so the panel's own Erase
  // restores the view here too.
  void Erase(int) override {}
  MARect drawn{};
};

}  // namespace

CHoleNumParGfx::CHoleNumParGfx() : MA_EventHandler(0, 0, 0, 0, 0) {
  // Counted before the art is loaded, since the number picks the background; Draw also uses it to
  // decide whether to highlight the current golfer.
  for (int s = 0; s < 4; ++s)
    if (IsGolferTakingPart(s)) ++golfers;
  RefreshNamesAndScores();
  const TGame* g = CurrentGame();
  for (TTextButtonADV** child : {&holeButton, &shotButton, &parButton}) {
    // The par pointer stays null in the driving range, and Draw passes over a null label.
    if (child == &parButton && g && g->mode == kModeDrivingRange) continue;
    *child = new (std::nothrow) THolePanelLabel;
    if (!*child) {
      ShowErrorBox(ERR_MEMORYFULL, true);
      return;
    }
  }
  // The background for the number of golfers taking part, from the in-round folder of the screen size.
  PathRecord* ui = GameUIFolder();
  if (ui) {
    // Three golfers give index 2, "scorebgc.fsh"; the clamp keeps a count of 0 on the first
    // background.
    LoadPiece(&background_, ui, kBackgrounds[std::clamp<int>(golfers, 1, 4) - 1]);
    LoadPiece(&top_, ui, "top.fsh");
    LoadPiece(&charge_, ui, "charge.fsh");
  }
  LoadGolferPictures();
  // Without the font, Draw leaves out the texts but still draws the art.
  if (FontLoad(&font, Facts().fontFolder, kFonts[GameUILayoutSize()], 0) != 0 || !font) {
    font = 0;
    fontError = 1;
    ShowErrorBox(7, false);
  }
  for (TTextButtonADV* child : {holeButton, shotButton, parButton})
    if (child) child->font = font;
  // Runs last, so the game's score texts replace the scores to par that RefreshNamesAndScores put
  // in.
  RefreshScores();
}

CHoleNumParGfx::~CHoleNumParGfx() {
  delete holeButton;
  delete shotButton;
  delete parButton;
  // Otherwise the overlay bit would stay cleared under a panel that no longer exists.
  if (masked_) MarkScreenArea(0);
  FreePiece(&background_);
  FreePiece(&top_);
  FreePiece(&charge_);
  for (Piece& p : pictures_) FreePiece(&p);
  if (font) FontFree(&font);
  // The shared pointers are cleared only when they name this panel, so deleting a different one
  // leaves them alone.
  if (HolePanel == this) HolePanel = nullptr;
  if (InRound().holeGraphic == this) InRound().holeGraphic = nullptr;
}

// The old content is released first, so a failed load leaves the piece empty. After a good load
// the file stays locked while the piece holds it, because the frame points into its memory.
void CHoleNumParGfx::LoadPiece(Piece* piece, PathRecord* folder, const char* name) {
  FreePiece(piece);
  if (!folder) return;
  const MemHandle h = Svc().scene->LoadShapeFile(folder, name);
  if (!h) return;
  const auto* bytes = static_cast<const uint8_t*>(MemLock(h));
  if (!bytes || checkshapefile(bytes, MemHandleSize(h)) != 1 || shapecount(bytes) < 1) {
    if (bytes) MemUnlock(h);
    MemFreeHandle(h);
    return;
  }
  piece->file = h;
  piece->frame = locateshapenum(bytes, 0);
}

// Undoes the lock LoadPiece left, then frees. Resetting the piece drops the frame pointer along
// with its memory and makes a second call do nothing.
void CHoleNumParGfx::FreePiece(Piece* piece) {
  if (piece->file) {
    MemUnlock(piece->file);
    MemFreeHandle(piece->file);
  }
  *piece = Piece{};
}

void CHoleNumParGfx::LoadGolferPicture(int slot, int variant) {
  if (slot < 0 || slot > 3) return;
  FreePiece(&pictures_[slot]);
  const std::string name = GetGolferPictureName(slot, variant);
  if (name.empty()) return;
  // A copy, so appending to it leaves the shared data folder path unchanged.
  PathRecord pics = Folders().data;
  if (PathAppend(&pics, "PICS") != 0) return;
  LoadPiece(&pictures_[slot], &pics, name.c_str());
}

void CHoleNumParGfx::LoadGolferPictures() {
  for (int s = 0; s < 4; ++s) {
    if (!IsGolferTakingPart(s)) continue;
    LoadGolferPicture(s, 1);
    // A picture that does not load ends the loading without an error.
    if (!pictures_[s].file) break;
  }
}

// Only stores the value: the badge changes at the next Draw, which uses the same art for 1 and 2.
void CHoleNumParGfx::SetCharge(int slot, int style) {
  if (slot >= 0 && slot < 4) charge[slot] = std::clamp(style, 0, 2);
}

void CHoleNumParGfx::RefreshHoleLabel() {
  TGame* g = CurrentGame();
  // The game counts holes from 0, so hole 0 is labelled 1.
  holeLabel = g ? FormatHoleLabel(g->state.hole + 1, true, g->mode) : std::string();
}

void CHoleNumParGfx::RefreshParText() {
  TGame* g = CurrentGame();
  if (!g || g->mode == kModeDrivingRange) {
    parText.clear();
    return;
  }
  // Room for "Par ", the longest 32-bit number with its sign, and the terminator: 4 + 11 + 1 = 16.
  char text[16];
  std::snprintf(text, sizeof text, "Par %d", GetHolePar(g->state.hole));
  parText = text;
}


void CHoleNumParGfx::RefreshShotLabel() {
  TGame* g = CurrentGame();
  TPlayer* p = Golfer(g ? g->state.currentPlayer : 0);
  uint32_t strokes = 0;
  if (g && p) p->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
  // The marker must not be counted as strokes.
  strokes &= ~kScoreMarker;
  // While another screen is on top the panel shows the stroke just played, unless the shot controls stand with
  // their swing made: the next stroke is then the one to come.
  const bool swung = InRound().shotUI && PowerMeter && PowerMeter->shotComputed;
  // A golfer who has holed out has no stroke to come: the label stays on the one that holed, as the card reads.
  const bool holed = p && p->holedOut && strokes > 0;
  // With 2 strokes recorded the label shows 3 while the round's screen is on top, and 2 when
  // another screen covers it and no swing is made. A golfer who holed out in 4 stays at 4; no
  // strokes gives 1 in either case.
  int n = static_cast<int>(strokes) + (!holed && (strokes == 0 || swung || RoundListCurrent()) ? 1 : 0);
  // A positive StrokeShown overrides the count above, even for a golfer who has holed out.
  if (g && g->StrokeShown() > 0) n = g->StrokeShown();
  shotLabel = FormatHoleLabel(n, false, g ? g->mode : 0);
}

void CHoleNumParGfx::RefreshNames() {
  RefreshHoleLabel();
  RefreshParText();
  TGame* g = CurrentGame();
  for (int s = 0; s < 4; ++s) {
    // An empty name means the slot has no line; Draw and RefreshNamesAndScores skip it.
    names[s].clear();
    TPlayer* p = Golfer(s);
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    names[s] = std::string(p->name, strnlen(p->name, sizeof p->name));
    if (g && g->HasHandicapStroke(s, g->state.hole)) names[s] += "*";
  }
}

void CHoleNumParGfx::RefreshNamesAndScores() {
  RefreshNames();
  // Each line's score to par over the round so far ("(E)" when level); the game's own score texts replace them at
  // the next draw. A text that cannot be worked out stays as it was.
  const TGame* g = CurrentGame();
  for (int s = 0; s < 4; ++s) {
    if (names[s].empty()) continue;
    if (g && !g->ShowsScoreToPar()) {
      scores[s].clear();
      continue;
    }
    const std::string toPar = FormatScoreToPar(s);
    if (!toPar.empty()) scores[s] = toPar;
  }
}

void CHoleNumParGfx::RefreshScores() {
  TGame* g = CurrentGame();
  for (int s = 0; s < 4; ++s) {
    TPlayer* p = Golfer(s);
    if (!g || !p) {
      scores[s].clear();
      continue;
    }
    // The active golfer's score counts the shot in hand while the round's screen is up; a golfer who has holed
    // out has none, and its card already holds every stroke of the hole.
    const bool inHand = s == g->state.currentPlayer && (p->flags & kGolferTakesPart) && p->inPlay && !p->holedOut &&
                        RoundListCurrent() &&
                        p->AddHoleScore(g->state.round, g->state.hole, 1, 0) == kRecordOk;
    // The stroke is added as the last test of inHand, so the flag is true only when the card was
    // really changed. With 3 strokes on the card the text is made for 4, and the next line takes
    // the card back to 3. Nothing may return between the two calls, or the extra stroke would
    // stay.
    scores[s] = g->GetScoreText(s);
    if (inHand) p->AddHoleScore(g->state.round, g->state.hole, -1, 0);
  }
}

void CHoleNumParGfx::RefreshShotAndScores() {
  RefreshShotLabel();
  RefreshScores();
}

void CHoleNumParGfx::Draw(int redrawNow) {
  if (!(flags & kHandlerShown)) return;
  const PanelLayout& l = Layout();
  TGame* g = CurrentGame();
  const int current = g ? g->state.currentPlayer : 0;
  const int32_t ox = l.originX, oy = l.originY;
  MARect r{ox, oy, ox, oy};
  const auto add = [&](const MARect& a) {
    if (a.right <= a.left) return;
    r.left = std::min(r.left, a.left), r.top = std::min(r.top, a.top);
    r.right = std::max(r.right, a.right), r.bottom = std::max(r.bottom, a.bottom);
  };
  // With userWord set, only the texts are drawn: no erase, no art and no change to the overlay.
  if (!userWord) {
    // Must run before the stored rectangle is replaced below, because it restores the area of the
    // previous picture.
    Erase(0);
    add(DrawUIFrame(background_.frame, ox + l.backX, oy + l.backY));
    const int32_t tx = ox + l.topX, ty = oy + l.topY;
    add(DrawUIFrame(top_.frame, tx, ty));
    if (current >= 0 && current < 4) add(DrawUIFrame(pictures_[current].frame, tx + l.pictureX, ty + l.pictureY));
    if (current >= 0 && current < 4 && charge[current]) add(DrawUIFrame(charge_.frame, tx, ty));
  }
  // Names and par text are not refreshed here, so RefreshNames has to be called when the hole or
  // the golfers change.
  RefreshShotLabel();
  RefreshHoleLabel();
  RefreshScores();
  if (font) {
    const auto text = [&](int32_t x, int32_t y, const std::string& s, uint32_t rgb) {
      if (s.empty()) return;
      SelectRoundFont(font, DrawnImage(), kAlignLeft, rgb, 1);
      FontRecordExtent(1);
      FontDrawText(x, y, s.c_str());
      const FontTextState& st = FontState();
      if (!st.extentEmpty) add(st.extent);
      FontRecordExtent(0);
    };
    // The three labels are the panel's children.
    const int32_t labelY = oy + l.backY + 2;
    // In the first layout the hole label starts at x = 4 + 44 = 48, the par at 48 + 89 - 20 = 117
    // and the shot label at 4 + 222 - 10 = 216, all at y = 3 + 5 + 2 = 10.
    const struct {
      TTextButtonADV* button;
      const std::string& text;
      int32_t x;
    } labels[] = {{holeButton, holeLabel, ox + l.lineX},
                  {parButton, parText, ox + l.lineX + (l.scoreX - l.lineX) / 2 - 20},
                  {shotButton, shotLabel, ox + l.scoreX - 10}};
    for (const auto& label : labels) {
      // Valid because the constructor fills these pointers with THolePanelLabel objects; no other
      // kind of button may be put there.
      auto* child = static_cast<THolePanelLabel*>(label.button);
      if (!child) continue;
      child->font = font;
      child->SetText(label.text.c_str());
      child->SetAnchor(label.x, labelY);
      child->Draw(0);
      add(child->drawn);
    }
    int line = 0;
    for (int s = 0; s < 4; ++s) {
      if (names[s].empty()) continue;
      // The current golfer stands out only among several. Grey is for a name still held for a
      // golfer who no longer takes part.
      const uint32_t colour = s == current && golfers > 1 ? 0xFFFF50 : IsGolferTakingPart(s) ? 0xFFFFFF : 0xAAAAAA;
      // Lines are counted by names drawn, not by slot, so an empty slot leaves no gap. The first
      // layout gives y = 23, 35, 47 and 59.
      const int32_t y = oy + l.lineY + line * l.step;
      text(ox + l.lineX, y, names[s], colour);
      if (!g || g->ShowsScoreToPar()) text(ox + l.scoreX, y, scores[s], colour);
      ++line;
    }
  }
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  if (!userWord) MarkScreenArea(1);
  AddDirtyRect(r);
  if (redrawNow) UpdateScreen();
}

std::array<MARect, 3> CHoleNumParGfx::MarkedAreas() const {
  const PanelLayout& l = Layout();
  const int32_t ox = l.originX, oy = l.originY, tx = ox + l.topX, ty = oy + l.topY;
  TGame* g = CurrentGame();
  // Without a game this is -1, which selects no picture.
  const int current = g ? g->state.currentPlayer : -1;
  const uint8_t* picture = current >= 0 && current < 4 ? pictures_[current].frame : nullptr;
  return {FrameRectAt(background_.frame, ox + l.backX, oy + l.backY), FrameRectAt(top_.frame, tx, ty),
          FrameRectAt(picture, tx + l.pictureX, ty + l.pictureY)};
}

void CHoleNumParGfx::MarkScreenArea(int clear) {
  // Setting the bit again covers what was cleared, even when the current golfer changed in between.
  const std::array<MARect, 3> areas = clear || !masked_ ? MarkedAreas() : maskedAreas_;
  const Image16 overlay = Svc().scene->GolfViewOverlay();
  for (const MARect& r : areas)
    if (r.right > r.left && r.bottom > r.top) MarkRect16(overlay, r, clear == 0);
  // These two belong together: Erase and the destructor test the flag to learn whether the
  // remembered areas still have to be set back.
  masked_ = clear != 0;
  maskedAreas_ = areas;
}

int32_t CHoleNumParGfx::RightEdge() const {
  const PanelLayout& l = Layout();
  const int32_t ox = l.originX, oy = l.originY;
  // While the stored rectangle is empty the art alone decides; after a draw, a long text can push
  // the edge farther right.
  int32_t edge = right > left ? right : 0;
  for (const MARect& r : {FrameRectAt(background_.frame, ox + l.backX, oy + l.backY),
                          FrameRectAt(top_.frame, ox + l.topX, oy + l.topY)})
    if (r.right > r.left) edge = std::max(edge, r.right);
  return edge;
}

void CHoleNumParGfx::Erase(int redrawNow) {
  // Call this while kHandlerShown is still set: without it neither the view nor the overlay bit is
  // put back.
  if (!(flags & kHandlerShown) || right <= left) return;
  if (masked_) MarkScreenArea(0);
  RestoreViewRect(MARect{left, top, right, bottom});
  if (redrawNow) UpdateScreen();
}

CHoleNumParGfx* CreateHolePanel() {
  // A second call returns the existing panel. The pointer is still null while the constructor
  // runs, and stays null when memory runs out.
  if (!HolePanel) HolePanel = new (std::nothrow) CHoleNumParGfx;
  return HolePanel;
}
