/*
 * Tells the golfer how a shot ended, in banners stacked down the view, and saves the last shot
 * with a comment. ShowShotResultText collects the facts from the game, ShotResultTexts turns them
 * into ordered lines, and ShowResultBanner draws each below the one before. The mode's own line
 * follows separately, because it needs the stroke to be counted already. Each drawn banner holds a
 * copy of the pixels it covers, which EraseResultBanners puts back, so the list of banners must
 * match what is on the screen. Saving is independent of the banners: the dialog only asks for the
 * comment and passes it on.
 */
#include "roundui/shotresult.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "course/savedfiles.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "frontend/dialog.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/aftershot.h"
#include "roundui/holetext.h"
#include "roundui/overheadui.h"
#include "roundui/uitext.h"
#include "scene/golfview.h"
#include "windows.h"

// Neither save function reads this; a successful save clears it, and honouring it rests with the
// callers.
bool ShotSavingAllowed = true;

namespace {

// The length is bounded by the array, so a name that fills it without a terminator is not read
// past its end. No player gives an empty name.
std::string golferName(const TPlayer* p) { return p ? std::string(p->name, strnlen(p->name, sizeof p->name)) : std::string(); }

// `under` is the copy of the covered pixels, null when none could be made. There is no destructor:
// copies of a Banner share the pointer, and it is released by hand with removewindow, once.
struct Banner {
  std::string text;
  int32_t left = 0, y = 0, height = 0;
  WindowDesc* under = nullptr;
};

// The columns a banner spans: the view's, within the screen buffer; the margins outside the view stay as they are.
struct BannerSpan {
  int32_t left, width;
};
BannerSpan bannerSpan(const WindowDesc* w) {
  const int32_t screenW = std::min<int32_t>(Facts().screenWidth, w ? w->width : Facts().screenWidth);
  int32_t left = 0, right = screenW;
  if (MainView.viewWidth > 0) {
    left = std::clamp(MainView.viewLeft, 0, screenW);
    right = left + std::clamp(MainView.viewWidth, 0, screenW - left);
  }
  // Beside the overhead view, not under it.
  MARect map;
  if (OverheadViewArea(&map) && map.right > left && map.left < right) left = std::min(map.right + 4, right);
  return {left, right - left};
}
std::vector<Banner> gBanners;
std::vector<std::string> gBannerTexts;
MemHandle gBannerFont = 0;

MemHandle bannerFont() {
  // Loaded at first use and kept; while the handle is still 0, each call tries again.
  if (!gBannerFont) FontLoad(&gBannerFont, Facts().fontFolder, Facts().sizeSetting >= 3 ? "trek36.ffn" : "trek24.ffn", 0);
  return gBannerFont;
}


}  // namespace

std::string ShotScoreName(int strokes, int par) {
  // Tested before the difference to par, otherwise an ace on a par 3 would read "Eagle".
  if (strokes == 1) return "Hole-In-One";
  switch (strokes - par) {
    case -4: return "Hole-In-One";
    case -3: return "Double Eagle";
    case -2: return "Eagle";
    case -1: return "Birdie";
    case 0: return "Par";
    case 1: return "Bogey";
    case 2: return "Double Bogey";
    case 3: return "Triple Bogey";
    default: return {};
  }
}

// At most one line comes from water, out of bounds and distance, in that order of preference. A
// ball in the water at the stroke limit gives the penalty and then "Stroke Limit"; a ball holed in
// 4 on a par 4 gives just "Par". The driving range has no penalties or scores, so it gets the
// distance at most.
std::vector<std::string> ShotResultTexts(const ShotResultInput& in) {
  std::vector<std::string> out;
  std::string line;
  if (in.water && !in.drivingRange) line = "Water Hazard: 1 Stroke Penalty";
  else if (in.outOfBounds && !in.drivingRange) line = "Out of Bounds: 1 Stroke Penalty";
  else if (!in.holed && !in.distanceLeft.empty()) line = in.distanceLeft + " to hole";
  if (!line.empty()) out.push_back(line);
  if (in.drivingRange) return out;
  if (in.strokeLimit && !in.holed) out.push_back("Stroke Limit");
  if (in.holed) {
    const std::string name = ShotScoreName(in.strokes, in.par);
    // Scores without a name, such as four over par, add no banner.
    if (!name.empty()) out.push_back(name);
  }
  if (!in.modeResult.empty()) out.push_back(in.modeResult);
  return out;
}

std::string ModeResultLine(const std::function<bool(const std::string&)>& fits) {
  TGame* g = CurrentGame();
  if (!g || !g->players) return {};
  // Player slots are 0 to 3, so 4 stands for nobody until GetHoleWinner fills it in.
  uint16_t winner = 4;
  char text[160];
  switch (g->mode) {
    case kModeSkins: {
      auto* skins = dynamic_cast<TSkinsGame*>(g);
      if (!skins || g->state.hole >= kHoles) return {};
      // The hole's skin is given when the hole ends: until then its winner is the one the scores make.
      uint8_t w = skins->holeWinner[g->state.hole];
      // A playoff hole not yet settled gives no line. Otherwise the winner is asked of the scores,
      // and an answer that is no slot counts as carried.
      if (w == TSkinsGame::kNotPlayed) {
        if (skins->playoff || !skins->GetHoleWinner(&winner, true)) return {};
        w = winner < 4 ? static_cast<uint8_t>(winner) : TSkinsGame::kCarried;
      }
      if (w >= 4) return "Skin Carry-Over";
      // The stake just won: one skin, or the carried ones with it.
      uint32_t stake = 1;
      // Counts back over the unbroken run of carried holes just before this one. If holes 3 and 4
      // (from 0) were carried and hole 5 is won, the stake is 3; an earlier carry behind a won
      // hole does not count.
      for (int h = g->state.hole - 1; h >= 0 && skins->holeWinner[h] == TSkinsGame::kCarried; --h) ++stake;
      const std::string name = golferName(g->players->GetPlayer(w));
      if (stake == 1) std::snprintf(text, sizeof text, "%s %s ", name.c_str(), "wins");
      else std::snprintf(text, sizeof text, "%s %s %d %s ", name.c_str(), "wins", static_cast<int>(stake), "skins worth");
      return text;
    }
    case kModeMatchPlay:
    case kModeFourBall:
    case kModeFoursome: {
      auto* match = dynamic_cast<TMatchPlayGame*>(g);
      if (!match || !g->GetHoleWinner(&winner, true)) return {};
      if (winner >= 4) return "Push";
      const std::string name = golferName(g->players->GetPlayer(winner));
      if (g->mode == kModeMatchPlay) {
        std::snprintf(text, sizeof text, "%s %s ", name.c_str(), "wins the point");
        return text;
      }
      const int partner = match->PartnerOf(winner);
      const std::string other = golferName(g->players->GetPlayer(partner));
      std::snprintf(text, sizeof text, "%s %s %s %s", name.c_str(), "and", other.c_str(), "win the point");
      // With no measuring function the line with both names stands, whatever its length.
      if (!fits || fits(text)) return text;
      // One name: this machine's golfer when it is on the winning side.
      const int local = static_cast<int>(g->localPlayer);
      const std::string single =
          match->SideOf(local) == match->SideOf(winner) ? golferName(g->players->GetPlayer(local)) : name;
      std::snprintf(text, sizeof text, "%s %s", single.c_str(), "wins the point");
      return text;
    }
    case kModeShootout: {
      // The golfer the hole puts out (the game puts it out once the hole is over).
      auto* shootout = dynamic_cast<TShootoutGame*>(g);
      if (!shootout || !shootout->GetHoleWinner(&winner, true) || winner >= 4) return {};
      std::snprintf(text, sizeof text, "%s %s", golferName(g->players->GetPlayer(winner)).c_str(), "is eliminated");
      return text;
    }
    default: return {};
  }
}

void ShowShotResultText() {
  TGame* g = CurrentGame();
  TPlayer* p = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
  if (!p) return;
  ShotResultInput in;
  in.drivingRange = g->mode == kModeDrivingRange;
  const AfterShotLie lie = ClassifyBallLie(p->ball);
  in.water = lie.water;
  in.outOfBounds = lie.outOfBounds;
  in.holed = p->ball.Flag(kBallFlagHoled) != 0;
  uint32_t strokes = 0;
  p->GetHoleScore(g->state.round, g->state.hole, &strokes, nullptr);
  // The marker bits are taken off the stored score first, then the stroke not yet counted is
  // added: 3 stored and 1 pending is 4, "Par" on a par 4.
  in.strokes = static_cast<int>(strokes & ~kScoreMarker) + AfterShotStrokePending();
  in.par = GetHolePar(g->state.hole);
  in.strokeLimit = g->mode != kModePractice && g->mode != kModeDrivingRange && in.strokes >= 15;
  std::string distance = FormatDistanceText(kDistanceToHole, nullptr);
  // Drops the label up to the first ": ", leaving only the measure, since ShotResultTexts appends
  // " to hole" to it. A text without a label is kept whole.
  if (const size_t colon = distance.find(": "); colon != std::string::npos) distance.erase(0, colon + 2);
  in.distanceLeft = distance;
  for (const std::string& line : ShotResultTexts(in)) ShowResultBanner(line);
  // modeResult was left empty above, so the mode's line is not shown twice.
  if (!in.drivingRange) ShowModeResultLine();
}

std::string ShowModeResultLine() {
  // The mode has its hole's result only once the shot is counted.
  if (AfterShotStrokePending()) return {};
  // The width is measured in the banner's own font, hence the selection first. With no font
  // nothing can be measured, and the long form is accepted.
  const std::string line = ModeResultLine([](const std::string& text) {
    const MemHandle font = bannerFont();
    if (!font) return true;
    FontSelect(font, nullptr, kAlignLeft, 0, 0, 0, 0);
    const ImageRecord* drawn = DrawnImage();
    return FontStringWidth(text.c_str(), 0) < bannerSpan(drawn ? drawn->window : nullptr).width;
  });
  if (line.empty()) return {};
  WriteLogLine(("Hole result: " + line).c_str());
  ShowResultBanner(line);
  // The player reads it before the round goes on.
  UpdateScreen();
  SleepMs(kModeResultPauseMs);
  return line;
}

// Gives two lines at most and does not measure the second. The colon is preferred even if a later
// space would fill the first line better: "Water Hazard: 1 Stroke Penalty" becomes "Water Hazard:"
// and "1 Stroke Penalty".
std::vector<std::string> SplitBannerText(const std::string& text, int maxWidth,
                                         const std::function<int(const std::string&)>& width) {
  if (width(text) <= maxWidth) return {text};
  if (const size_t colon = text.find(':'); colon != std::string::npos) {
    size_t rest = colon + 1;
    while (rest < text.size() && text[rest] == ' ') ++rest;
    return {text.substr(0, colon + 1), text.substr(rest)};
  }
  // Remembers the last space whose text before it still fits. Counting each letter as 1 with a
  // limit of 10, "Bob and Al win the point" splits into "Bob and Al" and "win the point". If even
  // the first word is too wide, the text stays in one piece.
  size_t cut = std::string::npos;
  for (size_t i = text.find(' '); i != std::string::npos; i = text.find(' ', i + 1)) {
    if (width(text.substr(0, i)) > maxWidth) break;
    cut = i;
  }
  if (cut == std::string::npos) return {text};
  size_t rest = cut;
  while (rest < text.size() && text[rest] == ' ') ++rest;
  return {text.substr(0, cut), text.substr(rest)};
}

namespace {

// Draws a banner at its place, taking what it covers first; false when it does not fit the screen.
bool DrawResultBanner(Banner& b) {
  ImageRecord* drawn = DrawnImage();
  const MemHandle font = bannerFont();
  if (!drawn || !drawn->window || !font) return false;
  WindowDesc* w = drawn->window;
  // Must precede the split and the height, as both measure the selected font.
  SelectRoundFont(font, drawn, kAlignCentre, 0xFFFF50, 2);
  const BannerSpan span = bannerSpan(w);
  b.left = span.left;
  const std::vector<std::string> lines =
      SplitBannerText(b.text, span.width - 16, [](const std::string& s) { return FontStringWidth(s.c_str(), 0); });
  const int32_t lineH = FontHeight() + 4;
  // Six pixels are left above and below the lines: a font height of 24 makes lines of 28, so one
  // line needs 40 and two need 68.
  b.height = static_cast<int32_t>(lines.size()) * lineH + 12;
  if (b.y + b.height > w->height || span.width <= 0) return false;
  // On a redraw the old copy is replaced by one of the new view. The view must therefore have been
  // drawn anew without the banner, or the copy would contain the banner itself.
  if (b.under) removewindow(b.under);
  b.under = trycreatewindowadr(span.width, b.height, 16);
  // Taken before the band is darkened. If no window could be made the banner is still drawn, but
  // there is nothing to restore it from.
  if (b.under) CopyWindowArea(b.under, 0, 0, w, span.left, b.y, span.width, b.height);
  // A darkened band across the view, the text centred on it.
  if (w->depth == 16)
    for (int32_t row = b.y; row < b.y + b.height; ++row) {
      auto* px = reinterpret_cast<uint16_t*>(w->pixels + row * w->rowbytes);
      // Quarters each channel of a 5-6-5 pixel: the shift divides by four and the mask clears the
      // bits that slid in from the neighbouring channel. White 0xFFFF becomes 0x39E7.
      for (int32_t x = span.left; x < span.left + span.width; ++x) px[x] = static_cast<uint16_t>((px[x] >> 2) & 0x39E7);
    }
  const int32_t ascent = SelectedFontAscent();
  for (size_t i = 0; i < lines.size(); ++i)
    FontDrawText(span.left + span.width / 2, b.y + 6 + static_cast<int32_t>(i) * lineH + ascent, lines[i].c_str());
  AddDirtyRect(MARect{span.left, b.y, span.left + span.width, b.y + b.height});
  return true;
}

}  // namespace

void ShowResultBanner(const std::string& text) {
  if (text.empty()) return;
  // Recorded before drawing, so the count and the texts include a banner that found no room.
  gBannerTexts.push_back(text);
  Banner b;
  b.text = text;
  // The first banner starts a fifth down the screen and the others leave a gap of 4: on 480 rows a
  // banner 40 high at 96 puts the next at 140.
  b.y = gBanners.empty() ? Facts().screenHeight / 5 : gBanners.back().y + gBanners.back().height + 4;
  if (DrawResultBanner(b)) gBanners.push_back(b);
  else if (b.under) removewindow(b.under);
}

void RedrawResultBanners() {
  // Taken by reference, because drawing replaces the banner's copy of the view and its measures.
  for (Banner& b : gBanners) DrawResultBanner(b);
}

void EraseResultBanners() {
  ImageRecord* drawn = DrawnImage();
  // Last drawn goes first: where two bands overlapped, the later copy would hold pixels of the
  // earlier band.
  for (auto it = gBanners.rbegin(); it != gBanners.rend(); ++it) {
    if (it->under && drawn && drawn->window) {
      // The width comes from the copy, not from bannerSpan, since the view or the map may have
      // changed since it was taken.
      CopyWindowArea(drawn->window, it->left, it->y, it->under, 0, 0, it->under->width, it->height);
      AddDirtyRect(MARect{it->left, it->y, it->left + it->under->width, it->y + it->height});
    }
    // Released even when there is no image to restore to, as the list is cleared right after.
    if (it->under) removewindow(it->under);
  }
  gBanners.clear();
  gBannerTexts.clear();
}

int ResultBannersShown() { return static_cast<int>(gBannerTexts.size()); }
const std::vector<std::string>& ResultBannerTexts() { return gBannerTexts; }

void FreeResultBannerFont() { FontFree(&gBannerFont); }

int SaveShotWithComment(const char* comment) {
  if (!comment) return 0;
  TGame* g = CurrentGame();
  std::string text = comment;
  if (text.find_first_not_of(' ') == std::string::npos) text = "No comment";
  // Room for the file on the saved-shot folder's drive.
  const std::string folder = SavedShotFolder();
  // "D:\shots" gives "D:\"; a folder that does not begin with a drive letter and colon falls back
  // to drive C.
  const std::string root = folder.size() >= 2 && folder[1] == ':' ? folder.substr(0, 2) + "\\" : std::string("C:\\");
  DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
  const bool known = GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &freeClusters, &clusters) != 0;
  // Widened before multiplying: 1048576 free clusters of 8 sectors of 512 bytes are 4294967296
  // bytes, which would wrap to 0 in 32 bits.
  const uint64_t room = static_cast<uint64_t>(freeClusters) * sectors * bytes;
  // A failed query counts as a full disk, so nothing is written without known room.
  if (!known || room <= 1376) {
    Svc().frontEnd->ShowMessageDialog("DISK FULL: Shot not saved.", 0);
    return 0;
  }
  // The game writes the whole shot (the golfer, the ball as launched, the hole, the cup and the wind), so the
  // highlights can fly it again.
  std::string name;
  // Without a game or a last shot the name stays empty and the error message below is shown.
  // SaveLastShot is called only once SaveShot has returned a file name.
  if (g && g->hasLastShot) {
    name = Svc().game->SaveShot(text);
    if (!name.empty()) g->SaveLastShot();
  }
  if (name.empty()) {
    Svc().frontEnd->ShowMessageDialog("ERROR: Unable to save shot.", 0);
    return 0;
  }
  char message[96];
  std::snprintf(message, sizeof message, "%s%s", "File saved as: ", name.c_str());
  Svc().frontEnd->ShowMessageDialog(message, 0);
  ShotSavingAllowed = false;
  return 1;
}

int SaveShotDialog() {
  // Holds 14 characters and the terminator, which limits the comment's length; the preset text
  // needs 10.
  char comment[15];
  std::snprintf(comment, sizeof comment, "%s", "No comment");
  // Any answer but 1 leaves without saving and without a message.
  if (ShowTextInputDialog("Please enter comments to save shot for highlights:", comment, sizeof comment, nullptr) != 1)
    return 0;
  return SaveShotWithComment(comment);
}
