#include "roundui/scorecard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "course/catalogue.h"
#include "course/courseload.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "framework/ui/inputstate.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "mmsystem.h"
#include "platformlib/gfx/pixels.h"
#include "platformlib/gfx/windowdesc.h"
#include "roundui/holetext.h"
#include "roundui/statusdlg.h"
#include "roundui/uitext.h"

namespace {

constexpr uint32_t kCourseColour = 0xFFFFFF;
constexpr uint32_t kTitleColour = 0xFFFF50;
constexpr uint32_t kCardLine = 0x5A7A5A;
constexpr int kRowTourn = 1, kRowPar = 5, kRowFirstGolfer = 6, kRowHandicap = 10, kRowRating = 11;
constexpr int kColOut = 9, kColTot = 10, kColHdp = 11, kColNet = 12;

std::string number(int32_t n, const char* format = "%d") {
  char text[32];
  std::snprintf(text, sizeof text, format, n);
  return text;
}


bool usesHandicaps(int mode) {
  return mode != kModePractice && mode != kModeTournament && mode != kModeNetTournament && mode != kModeDrivingRange;
}
bool marksHoles(int mode) {
  return mode == kModeSkins || mode == kModeMatchPlay || mode == kModeFourBall || mode == kModeFoursome;
}

uint32_t strokesOf(uint32_t v) { return v & ~kScoreMarker; }

MemHandle gCardFont = 0;

MemHandle cardFont(int sizeIndex) {
  if (!gCardFont) FontLoad(&gCardFont, Facts().fontFolder, sizeIndex >= 3 ? "Hal18i.ffn" : "HAL12b.ffn", 0);
  return gCardFont;
}

}  // namespace

int32_t SumValues(const int32_t* values, int count) {
  int32_t sum = 0;
  for (int i = 0; i < count; ++i) sum += values[i];
  return sum;
}

std::vector<CardText> BuildScoreCard(const CardInput& in, const std::function<bool(const std::string&)>& fits) {
  std::vector<CardText> out;
  auto put = [&out](int row, int column, std::string text, uint32_t colour = kCourseColour, bool star = false) {
    out.push_back(CardText{row, column, std::move(text), colour, star});
  };
  const CourseCard& c = in.course;
  const int nine = in.frontNine ? 0 : 9;
  const bool tourn = c.yards[0][0] != 0;

  static const char* const kTitles[] = {"Hole", "Tourn.", "Blue", "White", "Red", "Par"};
  for (int row = 0; row <= kRowPar; ++row)
    if (row != kRowTourn || tourn) put(row, -1, kTitles[row], kTitleColour);
  put(kRowHandicap, -1, "Handicap", kTitleColour);
  put(kRowRating, -1, "Rating", kTitleColour);
  put(0, kColOut, in.frontNine ? "OUT" : "IN", kTitleColour);
  put(0, kColTot, "TOT", kTitleColour);
  put(0, kColHdp, "HDP", kTitleColour);
  put(0, kColNet, "NET", kTitleColour);

  // Ratings: 16.16 fixed point, from the first hole column on.
  static const char* const kRatingFormats[] = {"Tournament %-4.1f", "Blue %-4.1f", "White %-4.1f", "Red %-4.1f"};
  for (int t = tourn ? 0 : 1, slot = 0; t < 4; ++t, ++slot) {
    char text[48];
    std::snprintf(text, sizeof text, kRatingFormats[t], c.ratings[t] / 65536.0);
    put(kRowRating, 100 + slot, text);
  }

  int32_t nineSums[5] = {}, roundSums[5] = {};
  for (int k = 0; k < 9; ++k) {
    const int h = nine + k;
    put(0, k, number(h + 1), kTitleColour);
    if (tourn && c.yards[0][h]) put(kRowTourn, k, number(c.yards[0][h]));
    for (int t = 1; t < 4; ++t) put(kRowTourn + t, k, number(c.yards[t][h]));
    put(kRowPar, k, number(c.par[h]));
    put(kRowHandicap, k, number(c.strokeIndex[h], "%d "));
  }
  for (int h = 0; h < 18; ++h)
    for (int t = 0; t < 5; ++t) {
      const int32_t v = t < 4 ? c.yards[t][h] : c.par[h];
      roundSums[t] += v;
      if (h >= nine && h < nine + 9) nineSums[t] += v;
    }
  for (int t = 0; t < 5; ++t) {
    if (t == 0 && !tourn) continue;
    const int row = t < 4 ? kRowTourn + t : kRowPar;
    put(row, kColOut, number(nineSums[t]));
    if (!in.frontNine) put(row, kColTot, number(roundSums[t]));
  }

  const char* mark = in.mode == kModeSkins ? "$" : "^";
  const bool teams = in.mode == kModeFourBall || in.mode == kModeFoursome;
  const bool handicaps = usesHandicaps(in.mode);
  for (int s = 0; s < 4; ++s) {
    const CardGolfer& g = in.golfers[s];
    if (!g.present) continue;
    const int row = kRowFirstGolfer + s;
    const uint32_t colour = teams ? (s < 2 ? 0xFFFF50 : 0x00AA00) : 0xFFFFFF;
    std::string name = g.name;
    while (!name.empty() && fits && !fits(name)) name.pop_back();
    put(row, -1, name, colour);
    const bool receives = handicaps && g.handicap > 0;
    int32_t nineSum = 0, roundSum = 0;
    for (int h = 0; h < 18; ++h) {
      const uint32_t v = strokesOf(in.puttsView ? g.putts[h] : g.strokes[h]);
      roundSum += static_cast<int32_t>(v);
      if (h >= nine && h < nine + 9) nineSum += static_cast<int32_t>(v);
    }
    for (int k = 0; k < 9; ++k) {
      const int h = nine + k;
      if (receives && g.handicap >= c.strokeIndex[h]) put(row, k, "*", colour, true);
      if (marksHoles(in.mode)) {
        if (h < in.firstHole || h > in.lastHole || g.holeWon[h] < 0) continue;
        put(row, k, g.holeWon[h] ? mark : "-", colour);
        continue;
      }
      const uint32_t raw = in.puttsView ? g.putts[h] : g.strokes[h];
      if (raw & kScoreMarker) put(row, k, "-", colour);
      else if (raw > 0) put(row, k, number(static_cast<int32_t>(raw), "%d "), colour);
    }
    const bool showHandicap = handicaps && g.handicap != 0;
    switch (in.mode) {
      case kModeShootout:
        if (g.handicap) put(row, kColHdp, number(g.handicap), colour);
        break;
      case kModeMatchPlay:
      case kModeFourBall:
      case kModeFoursome:
        put(row, kColOut, g.standing, colour);
        if (showHandicap) put(row, kColHdp, number(g.handicap), colour);
        break;
      case kModeSkins:
        if (g.skins) put(row, kColOut, number(static_cast<int32_t>(g.skins), "%d $s"), colour);
        if (showHandicap) put(row, kColHdp, number(g.handicap), colour);
        break;
      case kModePractice:
        break;
      default: {
        if (nineSum) put(row, kColOut, number(nineSum), colour);
        if (!in.frontNine && roundSum) put(row, kColTot, number(roundSum), colour);
        if (showHandicap) put(row, kColHdp, number(g.handicap), colour);
        if ((g.flags & 0xC0) || in.puttsView) break;
        // Net to par over the holes of the range that were played out: the strokes so far on a hole not yet
        // finished are no score against its par.
        int32_t pars = 0, strokes = 0;
        for (int h = std::max(0, in.firstHole); h <= in.lastHole && h < 18; ++h) {
          const uint32_t v = strokesOf(g.strokes[h]);
          if (!v || (h == in.lastHole && !g.lastHoleDone)) continue;
          pars += c.par[h];
          strokes += static_cast<int32_t>(v) - (receives && g.handicap >= c.strokeIndex[h] ? 1 : 0);
        }
        if (pars) put(row, kColNet, strokes == pars ? std::string("E") : number(strokes - pars, "%+d"), colour);
        break;
      }
    }
  }
  return out;
}

int32_t CardColumnX(int column, int sizeIndex) {
  constexpr int32_t first = 90, width = 26, total = 34;
  int32_t x;
  if (column < 0) x = 4;
  else if (column < 9) x = first + column * width;
  else x = first + 8 * width + width / 2 + total / 2 + (column - 9) * total;
  return sizeIndex >= 3 ? static_cast<int32_t>(x * 1.4) : x;
}

int32_t CardRowHeight(int sizeIndex) { return sizeIndex >= 3 ? 24 : 17; }
int32_t GetScorecardRowY(int sizeIndex) { return 6 * CardRowHeight(sizeIndex); }
int32_t CardWidth(int sizeIndex) { return CardColumnX(12, sizeIndex) + (sizeIndex >= 3 ? 24 : 17) + 4; }
int32_t CardHeight(int sizeIndex) { return 12 * CardRowHeight(sizeIndex) + 4; }

int GetCardHoleWinner(const TGame& game, int round, int hole) {
  const auto* skins = dynamic_cast<const TSkinsGame*>(&game);
  if (!game.players || hole < 0 || hole >= kHoles || (skins && skins->holeWinner[hole] == TSkinsGame::kCarried))
    return 4;
  uint32_t best = 0x7FFFF;
  int winner = 4;
  for (int s = 0; s < 4; ++s) {
    TPlayer* p = game.players->GetPlayer(s);
    uint32_t strokes = 0;
    if (!p || !(p->flags & kGolferTakesPart) || p->GetHoleScore(round, hole, &strokes, nullptr) != kRecordOk ||
        strokes == 0)
      continue;
    // Unplayed is told by the strokes taken: an ace with a handicap stroke still wins.
    if (!(strokes & kScoreMarker) && game.HasHandicapStroke(s, hole)) --strokes;
    if (strokes == best) {
      winner = 4;
    } else if (strokes < best) {
      best = strokes;
      winner = s;
    }
  }
  return winner;
}

std::string CardGolferName(const TGame& game, const TPlayer* p) {
  if (!p || !(p->flags & kGolferTakesPart)) return {};
  // A network game's rows are its connected players, by their players' names.
  if (game.IsNetworkGame()) {
    if (p->flags & kGolferGone) return {};
    const std::string name = Svc().network ? Svc().network->PlayerName(p->machineId) : std::string();
    if (!name.empty()) return name;
  }
  return StatusGolferName(p, StatusKind::kShootout);
}

CardInput CurrentScoreCard(bool frontNine, bool puttsView) {
  CardInput in;
  in.frontNine = frontNine;
  in.puttsView = puttsView;
  TGame* g = CurrentGame();
  // The game's course, loaded unless it already is (the pars below would load it anyway).
  Svc().catalogue->SetCurrentCourse();
  const LoadedCourse& course = CurrentCourse();
  CourseRecord record{};
  const int n = g ? FindCourseByName(g->courseName.c_str()) : -1;
  const bool listed = n >= 0 && GetCourseInfo(n, &record) == kCourseListOk;
  if (course.loaded && (!listed || strcasecmp(course.record.location, record.location) == 0)) {
    in.course = course.card;
  } else if (listed) {
    // A course that did not load (a saved game's, its data away) still shows its own card, not another's.
    ReadCourseCard(record, &in.course);
  }
  for (int h = 0; h < 18; ++h) {
    in.course.par[h] = Svc().catalogue->HolePar(h);
    in.course.strokeIndex[h] = Svc().catalogue->HoleStrokeIndex(h);
  }
  if (!g || !g->players) return in;
  in.mode = g->mode;
  int round = g->state.round;
  in.firstHole = g->state.firstHole;
  in.lastHole = g->state.hole;
  if (TournamentBetweenRounds(g)) {
    // The round just ended, all its holes.
    round = g->state.round - 1;
    in.firstHole = 0;
    in.lastHole = kHoles - 1;
  }
  auto* match = dynamic_cast<TMatchPlayGame*>(g);
  auto* skins = dynamic_cast<TSkinsGame*>(g);
  // Skins: the winners of the holes played, read from the scores (a saved game's too); the current hole once
  // every golfer has holed out.
  int skinsWinner[kHoles];
  uint16_t decided = 4;
  const int marked = !skins ? 0 : skins->GetHoleWinner(&decided, true) ? in.lastHole + 1 : in.lastHole;
  for (int h = 0; h < kHoles; ++h) skinsWinner[h] = h < marked ? GetCardHoleWinner(*g, round, h) : -1;
  for (int s = 0; s < 4; ++s) {
    TPlayer* p = g->players->GetPlayer(s);
    CardGolfer& out = in.golfers[s];
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    out.name = CardGolferName(*g, p);
    if (out.name.empty()) continue;
    out.present = true;
    // Between a tournament's rounds the card shows the round just ended, every hole of it played out.
    out.lastHoleDone = p->holedOut != 0 || in.lastHole != g->state.hole || round != g->state.round;
    out.handicap = g->UsesHandicaps() || g->mode == kModeShootout ? GolferHandicap(*p) : 0;
    out.flags = p->flags;
    for (int h = 0; h < 18; ++h) {
      p->GetHoleScore(round, h, &out.strokes[h], &out.putts[h]);
      out.holeWon[h] = -1;
      if (match && round < kRounds) {
        // A decided hole is marked on the ball that won it for its side; its partner's cell reads "-" like the rest.
        if (match->holeResults[round][h] != TMatchPlayGame::kUnplayed) out.holeWon[h] = match->GetPlayerState(h) == s ? 1 : 0;
      } else if (skinsWinner[h] >= 0) {
        out.holeWon[h] = skinsWinner[h] == s ? 1 : 0;
      }
    }
    if (match) {
      const int standing = match->GetStanding(match->SideOf(s));
      char text[16];
      if (standing == 0) std::snprintf(text, sizeof text, "E");
      else std::snprintf(text, sizeof text, "%d-%s", standing > 0 ? standing : -standing, standing > 0 ? "UP" : "DN");
      out.standing = text;
    }
    if (skins) out.skins = skins->skinsWon[s];
  }
  return in;
}

void DrawScorecard(const CardInput& in, int32_t x, int32_t y) {
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !drawn->window) return;
  const int size = std::clamp(Facts().sizeSetting, 0, 4);
  const int32_t w = CardWidth(size), h = CardHeight(size), rowH = CardRowHeight(size);
  if (setwindow(drawn->window)) {
    fillrect(x, y, w, h, RoundPixel565(kScoreCardFill));
    for (int row = 1; row < 12; ++row) fillrect(x + 2, y + row * rowH, w - 4, 1, RoundPixel565(kCardLine));
    // The ratings run across the card in one line: the column lines stop above their row.
    const int32_t column = CardColumnX(1, size) - CardColumnX(0, size), lineH = kRowRating * rowH - 2;
    fillrect(x + CardColumnX(0, size) - column / 2, y + 2, 1, lineH, RoundPixel565(kCardLine));
    fillrect(x + CardColumnX(kColOut, size) - (CardColumnX(kColTot, size) - CardColumnX(kColOut, size)) / 2, y + 2, 1,
             lineH, RoundPixel565(kCardLine));
    releasewindow();
  }
  const MemHandle font = cardFont(size);
  if (font) {
    SelectRoundFont(font, drawn, kAlignLeft, 0xFFFFFF, 1);
    const int32_t nameRoom = CardColumnX(0, size) - (CardColumnX(1, size) - CardColumnX(0, size)) / 2 - 8;
    const std::vector<CardText> texts =
        BuildScoreCard(in, [nameRoom](const std::string& name) { return FontStringWidth(name.c_str(), 0) <= nameRoom; });
    const int32_t lineH = FontHeight(), ascent = SelectedFontAscent();
    const int32_t colW = CardColumnX(1, size) - CardColumnX(0, size);
    const auto printedWidth = [](const std::string& text) {
      return FontStringWidth(text.substr(0, text.find_last_not_of(' ') + 1).c_str(), 0);
    };
    int32_t ratingX = x;
    for (const CardText& t : texts) {
      const int32_t baseline = y + t.row * rowH + (rowH - lineH) / 2 + ascent;
      int32_t tx;
      int32_t align = kAlignCentre;
      if (t.column < 0) {
        tx = x + CardColumnX(-1, size);
        align = kAlignLeft;
      } else if (t.column >= 100) {
        // Ratings one after the other from the first hole column's left edge.
        if (t.column == 100) ratingX = x + CardColumnX(0, size) - colW / 2;
        tx = ratingX;
        ratingX += FontStringWidth(t.text.c_str(), 0) + colW;
        align = kAlignLeft;
      } else {
        tx = x + CardColumnX(t.column, size);
      }
      if (t.star) {
        // At the cell's upper left: 8 pixels left of the column (13 on the large screens), 2 above the text. The
        // card font's star and figures are as wide as its cells, so where they would meet (every double figure,
        // and the star's shadow on a single one) it stands just left of the figures instead.
        tx -= size >= 3 ? 13 : 8;
        for (const CardText& n : texts)
          if (!n.star && n.row == t.row && n.column == t.column)
            tx = std::min(tx, x + CardColumnX(t.column, size) - printedWidth(n.text) / 2 - FontStringWidth("*", 0));
        align = kAlignLeft;
      } else if (align == kAlignCentre) {
        // Centred on its printed characters: the card font's blank is as wide as a digit, so a trailing blank
        // ("%d ") would move the number half a digit left, onto the star.
        SelectRoundFont(font, drawn, kAlignLeft, t.colour, 1);
        FontDrawText(tx - printedWidth(t.text) / 2, baseline, t.text.c_str());
        continue;
      }
      SelectRoundFont(font, drawn, align, t.colour, 1);
      FontDrawText(tx, t.star ? baseline - 2 : baseline, t.text.c_str());
    }
  }
  AddDirtyRect(MARect{x, y, x + w, y + h});
}

void FreeScoreCardFont() { FontFree(&gCardFont); }

void ShowScoreCardPage(int frontNine) {
  ImageRecord* drawn = DrawnImage();
  if (!drawn || !drawn->window || Svc().frontEnd->DialogsSuppressed()) return;
  const int32_t sw = Facts().screenWidth, sh = Facts().screenHeight;
  // The screen under the card comes back when it closes.
  WindowDesc* under = trycreatewindowadr(sw, sh, 16);
  if (under) CopyWindowArea(under, 0, 0, drawn->window, 0, 0, sw, sh);
  // The card in its dialog's frame, drawn once and left on the screen (the dialog's shown-once form: no buttons); the
  // page's own drawing where the dialog cannot be made.
  if (Svc().frontEnd->ShowScoreCardDialog(FrontEndProvider::kScoreCardShownOnce) != FrontEndProvider::kScoreCardShownOnceResult) {
    TGame* g = CurrentGame();
    const bool front = frontNine >= 0 ? frontNine != 0 : !g || g->state.hole < 9;
    const int size = std::clamp(Facts().sizeSetting, 0, 4);
    const int32_t w = CardWidth(size), h = CardHeight(size);
    DrawScorecard(CurrentScoreCard(front, false), (sw - w) / 2, (sh - h) / 2);
  }
  UpdateScreen();
  WriteLogLine("Score card page shown");
  FlushInput();
  // Closed by a key or a button, or by itself after half a minute (at once when the program is asked to end).
  const uint32_t opened = timeGetTime();
  while (timeGetTime() - opened < 30000) {
    if (PollKeyMessages() || PollMouseButtons() || !Facts().appActive || QuitQueued()) break;
    SleepMs(10);
  }
  FlushInput();
  if (under) {
    CopyWindowArea(drawn->window, 0, 0, under, 0, 0, sw, sh);
    removewindow(under);
    AddDirtyRect(MARect{0, 0, sw, sh});
    UpdateScreen();
  }
}
