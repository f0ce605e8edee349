/*
 * Turns a tournament's standings into display strings and draws them, with their column heads,
 * into the content area of a dialog. A drawing pass finds out which kind of tournament is running,
 * wraps the matching LeaderRowAt in one function object and then runs the same loops for both
 * kinds. Board maps fractions of the content area to pixels, and the page kind decides which
 * columns appear. The pass also writes rowCount, rowsPerPage and firstRow back into the dialog.
 * Font, colour and alignment are shared font state, so they are selected before text is measured
 * or drawn, and alignment is left at kAlignLeft afterwards.
 */
#include "roundui/leaderboard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "course/roster.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/tourneydlg.h"
#include "golf/game.h"
#include "golf/modes.h"
#include "roundui/shotui.h"
#include "roundui/uitext.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF, kHighlight = 0xFFFF50;
constexpr float kNone = -1.0f;

enum Column { kPosition, kName, kHole, kSummary, kTotal, kWinnings, kColumns };
constexpr const char* kHeads[kColumns] = {" POSITION", "NAME", " HOLE", "SUMMARY", " TOTAL", "WINNINGS"};
// One line per page kind, in the order of Column, as fractions of the content width. An entry of
// kNone means that kind lacks the column.
constexpr float kPlaces[3][kColumns] = {
    {-0.028f, 0.061f, 0.659f, kNone, 0.773f, kNone},
    {-0.028f, 0.061f, kNone, 0.47f, 0.773f, kNone},
    {-0.028f, 0.061f, kNone, 0.47f, 0.599f, 0.743f},
};

int KindOf(const CTourneyDlg& d) { return std::clamp(d.stage, 0, 2); }

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// hold.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ToPar(int32_t toPar) {
  if (toPar == 0) return "E";
  char text[16];
  std::snprintf(text, sizeof text, "%+d", toPar);
  return text;
}

// Sums only the holes this tournament plays, and stops at kHoles if the range would run past the
// course.
int CoursePar(TTournamentGame& g) {
  int par = 0;
  for (int h = g.state.firstHole; h < g.state.firstHole + g.state.holeCount && h < kHoles; ++h)
    par += Svc().catalogue->HolePar(h);
  return par;
}

// Positions of the content area and the text drawn there.
struct Board {
  CTourneyDlg& d;
  MARect area;
  explicit Board(CTourneyDlg& dialog) : d(dialog), area(dialog.GetContentRect()) {}
  int32_t X(float f) const { return static_cast<int32_t>(area.left + (area.right - area.left) * f); }
  int32_t Y(float f) const { return static_cast<int32_t>(area.top + (area.bottom - area.top) * f); }
  // Call this only for a column the kind has: kNone would land a whole content width left of the
  // area. With left 100 and width 500, the position column's -0.028 gives 86, and the fixed 74
  // pixels bring it to 160.
  int32_t Anchor(int kind, Column c) const { return X(kPlaces[kind][c]) + 74; }
  void Select(MemHandle font, int32_t alignment, uint32_t colour) const {
    SelectRoundFont(font, DrawnImage(), alignment, colour, 1);
  }
  void Cell(int32_t x, int32_t y, const std::string& text, int32_t alignment) const {
    FontState().alignment = alignment;
    FontDrawText(x, y, text.c_str());
  }
  void Row(int kind, const LeaderRow& r, int32_t y) const {
    Cell(Anchor(kind, kPosition), y, r.position, kAlignCentre);
    Cell(Anchor(kind, kName), y, r.name, kAlignLeft);
    if (kind == 0) {
      if (r.missedCut) {
        // Drawn from the left so that it ends at the total's anchor and the width of an "E" past it.
        const int32_t end = Anchor(kind, kTotal) + FontStringWidth("E", 0);
        // With the total's anchor at 400, an "E" 8 wide and this text 90 wide, it starts at 318
        // and ends at 408.
        Cell(end - FontStringWidth("MISSED CUT", 0), y, "MISSED CUT", kAlignLeft);
      } else {
        Cell(Anchor(kind, kTotal), y, r.total, kAlignCentre);
        Cell(Anchor(kind, kHole), y, r.hole, kAlignCentre);
      }
      return;
    }
    Cell(Anchor(kind, kSummary), y, r.missedCut ? "MISSED CUT" : r.summary, kAlignCentre);
    Cell(Anchor(kind, kTotal), y, r.total, kAlignCentre);
    // The online tournament has no winnings.
    if (kind == 2 && !r.winnings.empty()) Cell(Anchor(kind, kWinnings), y, r.winnings, kAlignCentre);
  }
};

TTournamentGame* Tournament() { return dynamic_cast<TTournamentGame*>(CurrentGame()); }
CINetTournamentGame* OnlineTournament() { return dynamic_cast<CINetTournamentGame*>(CurrentGame()); }

}  // namespace

std::string LeaderBoardName(const std::string& name) {
  // A roster golfer's short name reads as the roster's full display name.
  const int slot = FindRosterProfessional(name.c_str());
  const RosterSlot* r = slot >= 0 ? GolferRosterSlot(slot) : nullptr;
  // strnlen bounds the copy, so a long name that fills its array without a terminator is not read
  // past its end.
  return r && r->longName[0] ? std::string(r->longName, strnlen(r->longName, sizeof r->longName)) : name;
}

bool LeaderRowAt(TTournamentGame& g, size_t index, LeaderRow* row) {
  if (index >= g.standings.size() || !row) return false;
  const TTournamentGame::Standing& s = g.standings[index];
  // At least 1, so the upper bound of the clamp below cannot fall under its lower bound of 0.
  const int holesPerRound = std::max<int>(g.state.holeCount, 1);
  LeaderRow r;
  r.position = (s.tied ? "T" : "") + std::to_string(s.position);
  r.name = LeaderBoardName(g.EntrantName(s.entrant));
  r.total = ToPar(s.toPar);
  // Holes done count over the whole tournament, so earlier rounds are taken off: 41 done in round
  // index 2 of 18 holes leaves 5. An entrant behind the current round shows 0.
  const int inRound = std::clamp(g.holesDoneFor(s.entrant) - g.state.round * holesPerRound, 0, holesPerRound);
  r.hole = std::to_string(inRound);
  const int par = CoursePar(g);
  for (int round = 0; round < g.RoundsShown(); ++round) {
    // The score is relative to par, so adding the round's par gives strokes: -2 on a par of 72
    // becomes 70.
    const int strokes = g.GetEntrantScore(s.entrant, round, holesPerRound) + par;
    r.summary += (round ? "-" : "") + std::to_string(strokes);
  }
  r.missedCut = g.MissedCut(s.entrant);
  // The single space is not empty, so Row still draws that cell; only a row with no winnings text
  // at all skips it.
  r.winnings = r.missedCut ? " " : FormatMoney(s.prize);
  // Entrant numbers from kFieldComputers upwards are player-list slots, the same mapping
  // OwnGolferRows uses.
  r.highlight = s.entrant >= TTournamentGame::kFieldComputers;
  r.position = Upper(r.position);
  r.summary = Upper(r.summary);
  *row = r;
  return true;
}

std::vector<size_t> OwnGolferRows(TTournamentGame& g) {
  std::vector<size_t> rows;
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    const TPlayer* p = g.players ? g.players->GetPlayer(slot) : nullptr;
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    for (size_t i = 0; i < g.standings.size(); ++i)
      if (g.standings[i].entrant == TTournamentGame::kFieldComputers + slot) rows.push_back(i);
  }
  return rows;
}

// Winnings stays empty and missedCut false here. On failure *row keeps its former content.
bool LeaderRowAt(const CINetTournamentGame& g, size_t index, LeaderRow* row) {
  const CINetTournamentGame::LeaderEntry* e = g.GetLeaderEntry(static_cast<int>(index));
  if (!e || !row) return false;
  LeaderRow r;
  r.position = (e->tied ? "T" : "") + std::to_string(e->position);
  r.name = e->name;
  r.total = ToPar(e->toPar);
  r.hole = std::to_string(e->holes);
  r.summary = std::to_string(e->summary);
  r.highlight = e->highlight != 0;
  *row = r;
  return true;
}

std::vector<size_t> OwnGolferRows(const CINetTournamentGame& g) {
  std::vector<size_t> rows;
  const size_t field = static_cast<size_t>(g.LeaderCount());
  for (int slot = 0; slot < TPlayerList::kSlots; ++slot) {
    const TPlayer* p = g.players ? g.players->GetPlayer(slot) : nullptr;
    if (!p || !(p->flags & kGolferTakesPart)) continue;
    for (size_t i = field; i < field + CINetTournamentGame::kGroupEntries; ++i) {
      const CINetTournamentGame::LeaderEntry* e = g.GetLeaderEntry(static_cast<int>(i));
      // Group entries are matched to golfers by name, and the break keeps it to one row per
      // golfer.
      if (e && e->name == p->name) {
        rows.push_back(i);
        break;
      }
    }
  }
  return rows;
}

void DrawLeaderBoardPage(CTourneyDlg& d) {
  const Board b(d);
  const int kind = KindOf(d);
  for (int c = 0; c < kColumns; ++c) {
    if (kPlaces[kind][c] == kNone) continue;
    b.Select(d.font ? d.font : d.bodyFont, c == kName ? kAlignLeft : kAlignCentre, kWhite);
    FontDrawText(b.Anchor(kind, static_cast<Column>(c)), b.Y(0.122f), kHeads[c]);
  }
  FontState().alignment = kAlignLeft;
}

void DrawLeaderBoard(CTourneyDlg& d) {
  // The field's standings, or in the online tournament the server's board with the group's entries after it.
  std::function<bool(size_t, LeaderRow*)> rowAt;
  std::vector<size_t> own;
  if (TTournamentGame* t = Tournament()) {
    rowAt = [t](size_t i, LeaderRow* r) { return LeaderRowAt(*t, i, r); };
    d.rowCount = static_cast<int>(t->standings.size());
    own = OwnGolferRows(*t);
  } else if (const CINetTournamentGame* online = OnlineTournament()) {
    rowAt = [online](size_t i, LeaderRow* r) { return LeaderRowAt(*online, i, r); };
    // Counts the board alone, so paging never reaches the group's entries; they are drawn only
    // through own.
    d.rowCount = online->LeaderCount();
    own = OwnGolferRows(*online);
  } else {
    return;
  }
  const Board b(d);
  const int kind = KindOf(d);
  const MemHandle font = d.bodyFont ? d.bodyFont : d.font;
  b.Select(font, kAlignLeft, kWhite);
  // The minimum of 3 keeps the divisor line - 1 above zero and the row step line - 2 at least 1.
  // The font must already be selected for FontHeight to measure it.
  const int32_t line = std::max(FontHeight(), 3);
  d.DrawBar(b.X(0.04f), b.Y(0.19f));
  // 0.537 is the distance between the two bars, 0.19 to 0.727. A content height of 400 and a line
  // of 14 give 214.8 / 13, so 16 rows, spaced 12 apart.
  d.rowsPerPage = std::max(1, static_cast<int>((b.area.bottom - b.area.top) * 0.537f / (line - 1)));
  // A board that has shrunk below the page being shown starts again from its first row.
  if (d.firstRow >= d.rowCount) d.firstRow = 0;
  int32_t y = b.Y(0.194f);
  LeaderRow row;
  for (int i = d.firstRow; i < d.firstRow + d.rowsPerPage && i < d.rowCount && rowAt(static_cast<size_t>(i), &row);
       ++i) {
    b.Select(font, kAlignLeft, row.highlight ? kHighlight : kWhite);
    b.Row(kind, row, y);
    y += line - 2;
  }
  d.DrawBar(b.X(0.04f), b.Y(0.727f));
  b.Select(font, kAlignLeft, kHighlight);
  y = b.Y(0.733f);
  std::string shown;
  // These rows are drawn even when the page above already shows them, and each one drawn is added
  // to the text for the log.
  for (size_t i : own)
    if (rowAt(i, &row)) {
      b.Row(kind, row, y);
      y += line - 2;
      shown += (shown.empty() ? "" : ", ") + row.position + " " + row.name + " " + row.total;
    }
  if (!Tournament()) {
    const std::string said = "Online standings drawn: " + std::to_string(d.rowCount) + " on the board; the group's " +
                             (shown.empty() ? std::string("none") : shown);
    WriteLogLine(said.c_str());
  }
  FontState().alignment = kAlignLeft;
}
