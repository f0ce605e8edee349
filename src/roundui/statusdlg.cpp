/*
 * Shows where a match, shoot-out or skins game stands in a modal dialog, then posts the message
 * that sends the round on or ends it. Each show function makes the dialog for its kind of game and
 * hands it to one runner, which arms it, runs it, deletes it and posts. The shoot-out's Continue
 * button posts by itself, so the runner must not post a second time after it. Tables are read from
 * the current game at every drawing, and the text helpers supply the names and summary words.
 */
#include "roundui/statusdlg.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "course/roster.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "roundui/inroundbutton.h"
#include "roundui/roundturn.h"
#include "roundui/shotui.h"
#include "roundui/uitext.h"
#include "scene/animlist.h"

namespace {

constexpr uint32_t kNetworkTimeoutMs = 10000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A null golfer gives an empty name, so a slot's golfer can be passed unchecked.
std::string Name(const TPlayer* p) { return p ? std::string(p->name, strnlen(p->name, sizeof p->name)) : ""; }

// A golfer of the player's own that plays in a professional's likeness (a model of the roster's built-in golfers).
bool NamedGolferOfBuiltInModel(const TPlayer* p) {
  return p && !(p->flags & kGolferNoFile) && p->model >= 4 && GolferRosterSlot(static_cast<int>(p->model)) != nullptr;
}

// The name comes separately so that a line can show a status or network name with the golfer's own
// handicap: "Ada (HCP 12)". A handicap of 0 adds nothing.
std::string WithHandicap(const TPlayer* p, const std::string& name) {
  std::string text = name;
  if (const int h = p ? GolferHandicap(*p) : 0; h != 0) {
    char hcp[24];
    std::snprintf(hcp, sizeof hcp, " (HCP %d)", h);
    text += hcp;
  }
  return text;
}

std::string WithHandicap(const TPlayer* p) { return WithHandicap(p, Name(p)); }

bool InPlay(const TPlayer* p) { return p && (p->flags & kGolferTakesPart); }

// Text at fractions of the content area, in the dialog's body font.
struct Table {
  CTourneyDlg& dlg;
  MARect area;
  // Construction selects the font, so a table must exist before any text is drawn or Line() is
  // asked for a height.
  explicit Table(CTourneyDlg& d) : dlg(d), area(d.GetContentRect()) {
    SelectRoundFont(d.bodyFont ? d.bodyFont : d.font, DrawnImage(), kAlignLeft, kWhite, 1);
  }
  // Fractions are truncated to whole pixels: from left 100 to right 500, 0.75 gives 400.
  int32_t X(float f) const { return static_cast<int32_t>(area.left + (area.right - area.left) * f); }
  int32_t Y(float f) const { return static_cast<int32_t>(area.top + (area.bottom - area.top) * f); }
  void Text(float fx, int32_t y, const std::string& text) const { FontDrawText(X(fx), y, text.c_str()); }
  int32_t Line() const { return FontHeight(); }
};

TGame* Game() { return CurrentGame(); }

// The match and skins dialogs end with the button's code; the shoot-out's Continue also sends the round on.
void ShootoutContinue(TGenericControlADV* control) {
  TGame* g = Game();
  // In a network game the round goes on from here, with the standing already gone for the others.
  if (g && g->IsNetworkGame()) g->statusDialogOpen = 0;
  // Posted before the dialog ends; RunStatusDialog sees the nonzero result and leaves its own post
  // out.
  PostGolfMessage(g && g->gameOver ? kGolfEndGame : kGolfAfterStatus);
  CTourneyDlg::EndWithContinue(control);
}

}  // namespace

// The match table does not use this; it writes plain names.
std::string StatusGolferName(const TPlayer* p, StatusKind kind) {
  if (!NamedGolferOfBuiltInModel(p)) return Name(p);
  if (kind == StatusKind::kSkins) return "As " + Name(p);
  char text[64];
  std::snprintf(text, sizeof text, "%s %s", "as", Name(p).c_str());
  return text;
}

std::string ShootoutLineName(const TGame& game, const TPlayer* p) {
  // An empty result tells the caller to leave out the row, and it also covers a null golfer.
  if (!InPlay(p)) return {};
  if (!game.IsNetworkGame()) return StatusGolferName(p, StatusKind::kShootout);
  if (p->flags & kGolferGone) return {};
  std::string name = Svc().network ? Svc().network->PlayerName(p->machineId) : std::string();
  return name.empty() ? StatusGolferName(p, StatusKind::kShootout) : name;
}

std::string MatchStatusWord(int holesUp) {
  if (holesUp == 0) return "even";
  if (holesUp < 0) return "";
  char text[20];
  std::snprintf(text, sizeof text, "%d-%s", holesUp, "up");
  return text;
}

std::string StatusTitle(const char* pattern, const std::string& course) {
  char text[130];
  // Pattern must hold exactly one %s. "Pine Hills^2" becomes "Pine Hills"; a name without "^" is
  // used whole, because substr then runs to the end.
  std::snprintf(text, sizeof text, pattern, course.substr(0, course.find('^')).c_str());
  return text;
}

namespace {

// A side's golfer and, in the team modes, the partner: "Ada & Tom".
std::string SideName(TMatchPlayGame& game, int side) {
  // The first golfer found on the side settles the name. The buffer holds two full names, " & "
  // and the terminator.
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = game.players->GetPlayer(s);
    if (!InPlay(p) || game.SideOf(s) != side) continue;
    const int partner = game.PartnerOf(s);
    if (partner < 0) return Name(p);
    char team[2 * sizeof p->name + 8];
    std::snprintf(team, sizeof team, "%s & %s", Name(p).c_str(), Name(game.players->GetPlayer(partner)).c_str());
    return team;
  }
  return "";
}

}  // namespace

std::string MatchSummary(TMatchPlayGame& game) {
  const int leader = game.GetLeader();
  // Either sign is enough, so a match already decided is worded as won even if gameOver is not
  // set.
  const bool over = game.gameOver != 0 || game.IsMatchOver();
  char text[160];
  // A negative leader means neither side is ahead. Otherwise a leader 2 up with 3 holes left reads
  // "Ada 2-up, with 3 hole(s) to play." and, once over, "Ada wins the match by 2 hole(s), " with
  // the same ending.
  if (leader < 0) {
    if (over) return "Match is tied.";
    std::snprintf(text, sizeof text, "%s", "Match is all square, ");
  } else if (over) {
    std::snprintf(text, sizeof text, "%s wins the match by %d hole(s), ", SideName(game, leader).c_str(),
                  game.GetStanding(leader));
  } else {
    std::snprintf(text, sizeof text, "%s %s, ", SideName(game, leader).c_str(),
                  MatchStatusWord(game.GetStanding(leader)).c_str());
  }
  char rest[48];
  std::snprintf(rest, sizeof rest, "with %d hole(s) to play.", game.HolesRemaining());
  return std::string(text) + rest;
}

CMatchPlayDlg::CMatchPlayDlg(TMatchPlayGame* g) : CTourneyDlg(0, 0), game(g) {}

void CMatchPlayDlg::DrawContents() {
  if (!game || !game->players) return;
  const Table t(*this);
  const int32_t heads = t.Y(0.159f);
  t.Text(0.102f, heads, "Player");
  t.Text(0.579f, heads, "Holes Won");
  t.Text(0.84f, heads, "Holes Up");
  DrawBar(t.X(0.04f), t.Y(0.28f) - 4);
  int32_t y = t.Y(0.28f);
  for (int side = 0; side < 2; ++side) {
    // Remembers the side's first row, so its figures stand beside the first name even when a
    // partner takes a second row.
    const int32_t top = y;
    for (int s = 0; s < TPlayerList::kSlots; ++s) {
      const TPlayer* p = game->players->GetPlayer(s);
      if (!InPlay(p) || game->SideOf(s) != side) continue;
      t.Text(0.04f, y, WithHandicap(p));
      y += t.Line();
      if (const int partner = game->PartnerOf(s); partner >= 0) {
        t.Text(0.04f, y, " and " + WithHandicap(game->players->GetPlayer(partner)));
        y += t.Line();
      }
      // The partner was written with the first golfer; going on would list the pair again from the
      // partner's slot.
      break;
    }
    if (y == top) continue;
    t.Text(0.62f, top, std::to_string(game->holesWon[side]));
    // Only the side ahead gets a word here, so an even match leaves the column blank for both.
    if (game->GetStanding(side) > 0) t.Text(0.86f, top, MatchStatusWord(game->GetStanding(side)));
  }
  DrawBar(t.X(0.04f), t.Y(0.713f) - 4);
  t.Text(0.04f, t.Y(0.713f), MatchSummary(*game));
}

CShootoutDlg::CShootoutDlg(int w) : CTourneyDlg(0, 0), winner(w) {}

void CShootoutDlg::DrawAll(int flag) {
  // Set before the base class draws, so that this drawing already uses the new heading.
  if (const TGame* g = Game()) heading = StatusTitle("Shoot-Out at %s", g->courseName);
  CTourneyDlg::DrawAll(flag);
}

void CShootoutDlg::DrawContents() {
  TGame* g = Game();
  if (!g || !g->players) return;
  const Table t(*this);
  int32_t y = t.Y(0.159f);
  t.Text(0.04f, y, "PLAYER");
  t.Text(0.7f, y, "STATUS");
  DrawBar(t.X(0.04f), y + t.Line() + 2);
  y += 2 * t.Line();
  // One golfer left, or none, ends the contest for this table even before gameOver is set.
  const bool over = g->gameOver != 0 || g->players->CountActivePlayers() <= 1;
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = g->players->GetPlayer(s);
    const std::string name = ShootoutLineName(*g, p);
    // Past this check p is not null, since a null golfer has an empty line name.
    if (name.empty()) continue;
    t.Text(0.04f, y, WithHandicap(p, name));
    // A golfer who is out but also carries kGolferFlag9 is not written as eliminated.
    const bool eliminated = (p->flags & kGolferOut) && !(p->flags & kGolferFlag9);
    if (eliminated) t.Text(0.7f, y, "Eliminated ");
    else if (over && s == winner) t.Text(0.7f, y, "Winner ");
    y += 2 * t.Line();
  }
}

CSkinsDlg::CSkinsDlg() : CTourneyDlg(0, 0) {
  if (const TGame* g = Game()) heading = StatusTitle("Skins Game at %s", g->courseName);
}

void CSkinsDlg::DrawContents() {
  auto* g = dynamic_cast<TSkinsGame*>(Game());
  // The cast gives null for no game or another kind of game, and nothing is drawn.
  if (!g || !g->players) return;
  const Table t(*this);
  int32_t y = t.Y(0.159f);
  // The purse and next-hole lines appear only while the game is undecided; afterwards the table
  // moves up into their place.
  if (!g->gameOver) {
    const uint16_t stake = g->ComputeCarryOver();
    for (const std::string& line :
         {"Total Purse: " + FormatMoney(g->TotalPurse()), "Holes Played: " + std::to_string(g->holesPlayed),
          "Next Hole:  " + std::to_string(stake) + " " + (stake == 1 ? "SKIN  " : "SKINS  ") +
              FormatMoney(g->SumSkinValues())}) {
      t.Text(0.04f, y, line);
      y += t.Line();
    }
    y += t.Line();
  }
  t.Text(0.04f, y, "PLAYER");
  t.Text(0.55f, y, "SKINS  ");
  t.Text(0.75f, y, "AMOUNT");
  DrawBar(t.X(0.04f), y + t.Line() + 2);
  y += 2 * t.Line();
  for (int s = 0; s < TPlayerList::kSlots; ++s) {
    const TPlayer* p = g->players->GetPlayer(s);
    if (!InPlay(p)) continue;
    t.Text(0.04f, y, WithHandicap(p, StatusGolferName(p, StatusKind::kSkins)));
    t.Text(0.58f, y, g->skinsWon[s] ? std::to_string(g->skinsWon[s]) : "-");
    t.Text(0.75f, y, FormatMoney(g->moneyWon[s]));
    y += t.Line() + 2;
  }
  DrawBar(t.X(0.04f), y + 2);
}

CDialogTxtBtn* ArmStatusDialog(CTourneyDlg& dialog, StatusKind kind) {
  const TGame* g = Game();
  // A network round left alone goes on by itself; a decided game waits for the player.
  if (g && g->IsNetworkGame() && !g->gameOver) {
    dialog.timeout = kNetworkTimeoutMs;
    // The shoot-out's time-out must give 0, which makes RunStatusDialog post the message that
    // Continue would have sent. For the other kinds the result is not looked at.
    dialog.timeoutResult = kind == StatusKind::kShootout ? 0 : 3;
  }
  return dialog.AddContinueButton(kind == StatusKind::kShootout ? ShootoutContinue : CTourneyDlg::EndWithContinue);
}

// Takes ownership of the dialog. The game pointer is read once and used again after the modal
// loop, so the game has to outlive the dialog.
void RunStatusDialog(CTourneyDlg* dialog, StatusKind kind) {
  TGame* g = Game();
  Svc().frontEnd->ViewPrepareForDialog();
  RestoreScreenRect(nullptr);
  int result = 0;
  if (dialog) {
    ArmStatusDialog(*dialog, kind);
    // Saved and put back after the loop, because the shoot-out clears the suspension while its
    // dialog runs.
    const int32_t suspended = InRoundInputSuspended();
    if (kind == StatusKind::kShootout) InRoundInputSuspended() = 0;
    const AnimationPauseScope held(true);
    if (g) g->statusDialogOpen = 1;
    result = dialog->RunModalLoop();
    InRoundInputSuspended() = suspended;
    delete dialog;
    if (g) g->statusDialogOpen = 0;
  } else if (kind != StatusKind::kShootout) {
    Svc().frontEnd->ErrorBox(2, kind == StatusKind::kMatchPlay ? "sources\\gameui\\matchui" : "sources\\gameui\\skinsui",
                             __LINE__);
  }
  RestoreScreenRect(nullptr);
  // The shoot-out's Continue has sent the round on already.
  if (dialog && kind == StatusKind::kShootout && result != 0) return;
  // gameOver is read after the loop, so a game decided while the dialog stood open ends here.
  PostGolfMessage(g && g->gameOver ? kGolfEndGame : kGolfAfterStatus);
}

void ShowMatchPlayStatus() {
  auto* match = dynamic_cast<TMatchPlayGame*>(Game());
  if (match) WriteLogLine(("Match status shown: " + MatchSummary(*match)).c_str());
  // The panel beside the hole's standing, as it stands while the standing is up.
  LogPanelScores("Scores at the hole's end: ");
  // If the current game is not match play, null is passed and the round still goes on.
  RunStatusDialog(match ? new (std::nothrow) CMatchPlayDlg(match) : nullptr, StatusKind::kMatchPlay);
}

int ShootoutWinner() {
  const TGame* g = Game();
  // Any count but one gives -1, including nobody left; CShootoutDlg then finds no slot equal to it
  // and marks no winner.
  if (!g || !g->players || g->players->CountActivePlayers() != 1) return -1;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (const TPlayer* p = g->players->GetPlayer(s); InPlay(p) && !(p->flags & kGolferOut)) return s;
  return -1;
}

void ShowShootoutStatus(int winner) {
  RunStatusDialog(new (std::nothrow) CShootoutDlg(winner), StatusKind::kShootout);
}

void ShowSkinsStatus() {
  // The type is checked first, so the dialog is made only for a skins game.
  RunStatusDialog(dynamic_cast<TSkinsGame*>(Game()) ? new (std::nothrow) CSkinsDlg : nullptr, StatusKind::kSkins);
}
