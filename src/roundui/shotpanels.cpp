/*
 * Turns the golfer's ball into what two small panels show, and paints them over the view. For each
 * panel Update comes first: it reads the ball, the terrain or the distance texts and keeps strings
 * and icon numbers, drawing nothing. Draw paints from those values and leaves the painted
 * rectangle, grown to cover the text, in the handler's own bounds. Erase gives back just that
 * rectangle, so it depends on the Draw before it. Both panels hang from an anchor point that is
 * set from outside.
 */
#include "roundui/shotpanels.h"

#include <algorithm>

#include "course/terrain.h"
#include "framework/core/services.h"
#include "golf/ballstate.h"
#include "golf/player.h"
#include "roundui/gameui.h"
#include "roundui/holetext.h"
#include "roundui/inroundbutton.h"
#include "roundui/replay.h"
#include "roundui/targeting.h"
#include "roundui/uishapes.h"
#include "roundui/uitext.h"

TShotLieInfoUI* LiePanel = nullptr;
TShotDistInfoUI* DistancePanel = nullptr;

namespace {

constexpr const char* kLieNames[16] = {"None",  "Fairway", "Sand",    "Rough",    "Heavy Rough", "Water",
                                       "Tee",   "Green",   "Bunker",  "OB",       "Cartpath",    "Fringe",
                                       "E.S.H.", "Fairway", "Fairway", "Fairway"};

// Steps back from the anchor by a share of the screen size, cutting the fraction once at the end:
// anchor 639, share 0.09 and size 640 give 639 - 57.6 = 581.4, so 581.
int32_t At(int32_t anchor, double fraction, int32_t size) { return static_cast<int32_t>(anchor - fraction * size); }

MemHandle PanelFont() { return StandardFonts[0]; }

// Erase tests this first: with bounds equal to the whole screen, restoring them would wipe
// everything else drawn over the view.
bool IsWholeScreen(const MA_EventHandler& h) {
  return h.left == 0 && h.top == 0 && h.right == Facts().screenWidth && h.bottom == Facts().screenHeight;
}

// Takes the text extent recorded by the font code into the rectangle, one row further at the
// bottom. An empty extent leaves the rectangle alone, so its coordinates are not read.
void Grow(MARect* r) {
  const FontTextState& s = FontState();
  if (s.extentEmpty) return;
  r->left = std::min(r->left, s.extent.left);
  r->top = std::min(r->top, s.extent.top);
  r->right = std::max(r->right, s.extent.right);
  r->bottom = std::max(r->bottom, s.extent.bottom + 1);
}

}  // namespace

// The mask keeps every int inside the sixteen names: 16 wraps to "None" and -1 to entry 15.
const char* LieName(int surfaceType) { return kLieNames[surfaceType & 15]; }

// Details 2 to 5 are their own icon, while 6 to 9 map to 8, 9, 6 and 7. Anything else gives 1, so
// the result is never 0, the frame Draw uses as the panel's background.
int LieIconForDetail(int detail) {
  switch (detail) {
    case 2: case 3: case 4: case 5: return detail;
    case 6: return 8;
    case 7: return 9;
    case 8: return 6;
    case 9: return 7;
    default: return 1;
  }
}

LieText DescribeLie(int surfaceCode, uint8_t lieFlags, uint8_t lieDetail, bool inCup, int previousIcon) {
  LieText t;
  t.icon = previousIcon;
  // The cup wins over surface and flags: no qualifier is added, and the icon stays as the last lie
  // left it.
  if (inCup) {
    t.name = "Cup";
    return t;
  }
  const int type = (surfaceCode >> 4) & 15;
  t.name = LieName(type);
  if (lieFlags & 1) t.suffix += " (Buried)";
  // One flag bit reads differently by surface: "(Good)" in either rough, "(Tight)" in sand or a
  // bunker, nothing elsewhere. Qualifiers add up in the order of these tests, so code 0x30 with
  // flags 7 gives "Rough" and " (Buried) (Good) (Flyer)".
  if (lieFlags & 4) {
    if (type == 3 || type == 4) t.suffix += " (Good)";
    if (type == 2 || type == 8) t.suffix += " (Tight)";
  }
  if (lieFlags & 2) t.suffix += " (Flyer)";
  t.icon = LieIconForDetail(lieDetail);
  return t;
}

// ---- lie panel ------------------------------------------------------------------------------------------------

TShotLieInfoUI::TShotLieInfoUI() : MA_EventHandler(0, 0, 0, 0, 0) {}

TShotLieInfoUI::~TShotLieInfoUI() {
  // Cleared only when it still points here, so destroying an old panel does not drop a newer one.
  if (LiePanel == this) LiePanel = nullptr;
}

void TShotLieInfoUI::Update(int m) {
  if (m == 1) m = 0;
  // Type 9 in the high four bits, "OB", is the starting value and stays when there is no golfer to
  // read.
  surfaceCode = 0x90;
  inCup = 0;
  TPlayer* p = GolferToPlay();
  uint8_t flagsByte = 0, detail = 0;
  if (p && (m == 0 || m == 2)) {
    flagsByte = p->ball.lieFlags;
    detail = p->ball.lieDetail;
    if (m == 0) {
      surfaceCode = GetTerrainSurface(p->ball.position.x, p->ball.position.y) & 0xFF;
    } else {
      // The ball keeps the bare type, so it is moved to the high four bits where DescribeLie
      // looks: lie 7 becomes 0x70, "Green". Only this mode asks whether the ball is holed.
      surfaceCode = (p->ball.lie * 16) & 0xFF;
      inCup = p->ball.Flag(kBallFlagHoled);
    }
  } else if (m == 0 || m == 2) {
    surfaceCode = 0x90;
  }
  // A mode that reads no ball shows "OB" as it stands.
  const LieText t = (m == 0 || m == 2) ? DescribeLie(surfaceCode, flagsByte, detail, inCup != 0, icon)
                                       : DescribeLie(0x90, 0, 0, false, icon);
  name = t.name;
  suffix = t.suffix;
  icon = t.icon;
}

void TShotLieInfoUI::Draw(int redrawNow) {
  if (!(flags & kHandlerShown)) return;
  const uint8_t* back = GameUIFrame(kShapeLieInfo, 0);
  MARect r = FrameRectAt(back, anchorX, anchorY);
  DrawUIFrame(back, anchorX, anchorY);
  DrawUIFrame(GameUIFrame(kShapeLieInfo, icon), anchorX, anchorY);
  if (!name.empty() && PanelFont()) {
    SelectRoundFont(PanelFont(), DrawnImage(), kAlignCentre, 0xFFFFFF, 1);
    FontRecordExtent(1);
    // Text is placed upwards from the frame's bottom. With bottom 100 and font height 12, a lone
    // name goes at 86; with a suffix the name moves up to 74 and the suffix takes 86.
    const int32_t middle = (r.left + r.right) / 2, h = FontHeight();
    if (!suffix.empty()) {
      FontDrawText(middle, r.bottom - 2 - 2 * h, name.c_str());
      Grow(&r);
      FontDrawText(middle, r.bottom - 2 - h, suffix.c_str());
    } else {
      FontDrawText(middle, r.bottom - 2 - h, name.c_str());
    }
    Grow(&r);
    FontRecordExtent(0);
  }
  // Stored after the last Grow, because Erase restores exactly these bounds and text may reach
  // beyond the frame.
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  AddDirtyRect(r);
  if (redrawNow) UpdateScreen();
}

void TShotLieInfoUI::Erase(int redrawNow) {
  if (!(flags & kHandlerShown) || IsWholeScreen(*this)) return;
  const MARect r{left, top, right, bottom};
  RestoreScreenRect(&r);
  if (redrawNow) UpdateScreen();
}

// ---- distance panel ----------------------------------------------------------------------------------------------

TShotDistInfoUI::TShotDistInfoUI() : MA_EventHandler(0, 0, 0, 0, 0) {}

TShotDistInfoUI::~TShotDistInfoUI() {
  if (DistancePanel == this) DistancePanel = nullptr;
}

// At 640 by 480 with anchor (639, 479) the panel is 581..626 across and 335..354 down. The two
// "Right" values are where a text ends, not where it starts; Draw subtracts the text's width from
// them.
TShotDistInfoUI::Layout TShotDistInfoUI::LayoutFor(int32_t ax, int32_t ay, int32_t w, int32_t h, int m) {
  Layout l{};
  l.panel = MARect{At(ax, 0.09, w), At(ay, 0.3, h), At(ax, 0.02, w), At(ay, 0.26, h)};
  l.firstIconX = At(ax, 0.035, w), l.firstIconY = At(ay, 0.3, h);
  l.secondIconX = m == 2 ? At(ax, 0.042, w) : At(ax, 0.04, w);
  l.secondIconY = m == 2 ? At(ay, 0.264, h) : At(ay, 0.27, h);
  l.firstLineRight = At(ax, 0.035, w) - 5, l.firstLineY = At(ay, 0.3, h);
  l.secondLineRight = (m == 2 ? At(ax, 0.035, w) : At(ax, 0.04, w)) - 5;
  l.secondLineY = At(ay, 0.27, h);
  return l;
}

void TShotDistInfoUI::Update(int m) {
  mode = m == 1 ? 0 : m;
  cupFlag = 0;
  firstIcon = 1;
  firstLine = FormatDistanceText(kDistanceToHole, nullptr);
  if (mode == 2) {
    secondLine = FormatDistanceText(kDistanceLastShot, nullptr);
    secondIcon = 2;
    return;
  }
  // The target line has a value while the arc is laid out; it measures to where the golfer aims, which the arrows
  // and the mouse move. The arc's own landing point is a full shot's when the arc is adjusted for the lie, and a
  // putt's marker stands at its putting scale's length: neither is the aim.
  const TargetingArcEventHandler* arc = CurrentTargetingHandler;
  // Without a ready arc the second line stays empty, which makes Draw leave out the whole second
  // row, icon included.
  const bool value = arc && arc->arcReady;
  secondLine = value ? FormatDistanceText(kDistanceTarget, nullptr) : std::string();
  secondIcon = value ? 3 : 4;
}

namespace {
bool DistancesSuppressed() {
  const TGame* g = CurrentGame();
  return g && g->SuppressesDistanceDisplay();
}
}  // namespace

void TShotDistInfoUI::Draw(int redrawNow) {
  if (!(flags & kHandlerShown)) return;
  int32_t w = 0, h = 0;
  GameUILayoutScreen(&w, &h);
  const Layout l = LayoutFor(anchorX, anchorY, w, h, mode);
  MARect r = l.panel;
  const MemHandle font = PanelFont();
  const auto line = [&](const std::string& text, int32_t rightEnd, int32_t y) {
    if (!font || text.empty()) return;
    // The font is selected before the width is measured, since FontStringWidth works on the
    // selected font. Alignment is left because the start is worked out by hand from the right end.
    SelectRoundFont(font, DrawnImage(), kAlignLeft, 0xFFFFFF, 1);
    FontRecordExtent(1);
    FontDrawText(rightEnd - FontStringWidth(text.c_str(), 0), y, text.c_str());
    Grow(&r);
    FontRecordExtent(0);
  };
  TPlayer* p = GolferToPlay();
  const bool holed = p && p->ball.Flag(kBallFlagHoled);
  const bool suppressed = DistancesSuppressed();
  // The distance to the hole means nothing once the ball is in it, so a holed ball hides this row
  // but not the second.
  if (!suppressed && !holed) {
    DrawUIFrame(GameUIFrame(kShapeDistInfo, firstIcon), l.firstIconX, l.firstIconY);
    line(firstLine, l.firstLineRight, l.firstLineY);
  }
  // A replay shows the second row even in a game that suppresses distances.
  if (!secondLine.empty() && (!suppressed || GetReplayPlaying())) {
    DrawUIFrame(GameUIFrame(kShapeDistInfo, secondIcon), l.secondIconX, l.secondIconY);
    line(secondLine, l.secondLineRight, l.secondLineY);
  }
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
  AddDirtyRect(r);
  if (redrawNow) UpdateScreen();
}

void TShotDistInfoUI::Erase(int redrawNow) {
  if (!(flags & kHandlerShown) || IsWholeScreen(*this) || DistancesSuppressed()) return;
  const MARect r{left, top, right, bottom};
  RestoreScreenRect(&r);
  if (redrawNow) UpdateScreen();
}
