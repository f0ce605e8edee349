#include "frontend/tourneydlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "app/gameapp.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/modes.h"
#include "golf/playerinfo.h"
#include "net/onlineidentity.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"

namespace {

constexpr uint32_t kBarColour = 0xA0A0A0;

bool LargeDialog() { return DialogSizeIndex() >= 3; }

// The dialog is still built without its font; the box says which.
void FontMissing(int line) {
  char text[96];
  std::snprintf(text, sizeof text, "Error 7 in %s, line %d", R"(sources\advui\tournadv)", line);
  WriteLogLine(text);
  ShowErrorBox(7, false);
}

}  // namespace

float TourneyDlgScale = 1.0f;

std::string StandingsTitle(const TGame* g, int stage) {
  if (!g) return {};
  // The online tournament is named by the service, without a round.
  if (g->mode == kModeNetTournament) {
    const char* online = net::Identity().text1;
    return std::string(online, strnlen(online, sizeof net::Identity().text1));
  }
  std::string name = g->gameName;
  if (name.empty()) name = g->courseLongName.empty() ? g->courseName : g->courseLongName;
  if (const size_t caret = name.find('^'); caret != std::string::npos) name.resize(caret);
  const auto* t = dynamic_cast<const TTournamentGame*>(g);
  char suffix[48];
  if (stage == 2) std::snprintf(suffix, sizeof suffix, " - FINAL RESULTS");
  else if (stage == 1)
    std::snprintf(suffix, sizeof suffix, " - Round %1d RESULTS", t && t->playoff ? t->state.lead : g->state.round + 1);
  else std::snprintf(suffix, sizeof suffix, " - Round %1d", g->state.round + 1);
  return (name + suffix).substr(0, 129);
}

int32_t TourneyDialogWidth() { return LargeDialog() ? 730 : 522; }
int32_t TourneyDialogHeight() { return LargeDialog() ? 466 : 333; }

CTourneyDlg::CTourneyDlg(int notice_, int stage_)
    : CDialogADV((Facts().screenWidth - TourneyDialogWidth()) / 2, (Facts().screenHeight - TourneyDialogHeight()) / 2,
                 TourneyDialogWidth(), TourneyDialogHeight(), DialogPicture("bkdialog.fsh"),
                 LargeDialog() ? "Hal12b.ffn" : "Hal10b.ffn"),
      notice(notice_),
      stage(stage_) {
  TourneyDlgScale = static_cast<float>(width) / 522.0f;
  scale = TourneyDlgScale;
  headingFont = LoadFrontEndFont(LargeDialog() ? "trek18.ffn" : "trek13.ffn");
  if (!headingFont) FontMissing(__LINE__);
  heading = StandingsTitle(CurrentGame(), stage);
  WriteLogLine(("Standings titled: " + heading).c_str());
  bodyFont = LoadFrontEndFont(LargeDialog() ? "vavodu14.ffn" : "vavodu12.ffn");
  if (!bodyFont) FontMissing(__LINE__);
  bar_ = DialogPicture("bargray.fsh");
  redrawOnDestroy = false;
  SaveUnder();
}

CTourneyDlg::~CTourneyDlg() {
  if (bar_) MemFreeHandle(bar_);
}

void CTourneyDlg::DrawAll(int flag) {
  const std::string keep = title;
  title.clear();  // drawn below in the title font
  CDialogADV::DrawAll(flag);
  title = keep;
  if (!heading.empty() && headingFont) {
    FontSelect(headingFont, DrawnImage(), kAlignCentre, Pixel565(0xFFFFFF), 0, 0, 1);
    FontDrawText(x + width / 2, y + static_cast<int32_t>(8 * scale), heading.c_str());
  }
  DrawContents();
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

void CTourneyDlg::DrawContents() {
  if (CurrentGame()) Svc().round->DrawStandings(*this);
}

MARect CTourneyDlg::GetContentRect() const {
  const int32_t l = static_cast<int32_t>(x + 40 * scale), t = static_cast<int32_t>(y + 20 * scale);
  return MARect{l, t, l + static_cast<int32_t>(width - 40 * scale), t + static_cast<int32_t>(height - 60 * scale)};
}

void CTourneyDlg::DrawBar(int32_t bx, int32_t by) {
  ImageRecord* drawn = DrawnImage();
  WindowDesc* w = drawn ? drawn->window : nullptr;
  if (!w || w->depth != 16 || !w->pixels) return;
  const int32_t length = static_cast<int32_t>(width - 80 * scale);
  // The archive's gray bar stretched across; without it a plain gray line.
  const uint8_t* file = bar_ ? static_cast<const uint8_t*>(MemLock(bar_)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(bar_)) == 1 ? locateshapenum(file, 0) : nullptr;
  if (shape && setwindow(w)) {
    drawshapescaled(shape, bx, by, length, 2);
    releasewindow();
  }
  if (file) MemUnlock(bar_);
  if (shape) return;
  for (int32_t row = std::max(by, 0); row < std::min(by + 2, w->height); ++row) {
    auto* px = reinterpret_cast<uint16_t*>(w->pixels + static_cast<size_t>(row) * w->rowbytes);
    for (int32_t col = std::max(bx, 0); col < std::min(bx + length, w->width); ++col) px[col] = Pixel565(kBarColour);
  }
}

CDialogTxtBtn* CTourneyDlg::AddTextButton(int32_t bx, int32_t by, const char* caption, int alignment,
                                          ClickHandler handler) {
  auto* b = new CDialogTxtBtn(bx, by, caption, font, reinterpret_cast<uintptr_t>(this), 0, 1, 1, kKindButton,
                              kHandlerShown | kHandlerEnabled, 0, nullptr);
  b->dialog = this;
  b->alignment = alignment;
  b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
  b->clickHandler = handler;
  b->Layout();
  AddHandler(b);
  return b;
}

CDialogTxtBtn* CTourneyDlg::AddContinueButton(ClickHandler handler) {
  return AddTextButton(static_cast<int32_t>(x + 450 * scale), static_cast<int32_t>(y + 293 * scale), "Continue", 1,
                       handler);
}

CDialogTxtBtn* CTourneyDlg::AddMoreButton(int32_t bx, int32_t by, ClickHandler handler) {
  return AddTextButton(static_cast<int32_t>(x + bx * scale), static_cast<int32_t>(y + by * scale), "More", 2, handler);
}

void CTourneyDlg::EndWithContinue(TGenericControlADV* control) {
  if (CDialogADV* d = control->Owner<CDialogADV>()) d->EndModal(1);
}

void LeaderBoardNextPage(TGenericControlADV* button) {
  auto* d = button->Owner<CTourneyDlg>();
  if (!d) return;
  // A field playing on with none of the game's people has played its last round.
  if (auto* t = dynamic_cast<TTournamentGame*>(CurrentGame());
      t && t->simulateToEnd && t->players && t->players->IsFlag5ClearForAll())
    t->state.round = static_cast<uint16_t>(std::max(t->state.lead - 1, 0));
  d->firstRow += std::max(d->rowsPerPage, 1);
  if (d->firstRow >= d->rowCount) d->firstRow = 0;
  d->DrawAll(0);
}

namespace {

constexpr uint32_t kNetworkStandingsMs = 15000;

// After the dialog: the tournament's notice, then the round goes on or leaves.
void ShowTournamentNotice(const CTourneyDlg& d) {
  // "Players are tied.  Let's go to a playoff hole." and "Players are still tied. Let's go to another playoff hole."
  if (d.notice == 1 || d.notice == 2) {
    // The round's controls go from the screen first: the notice stands over the view alone.
    Svc().round->EraseRoundControls();
    Svc().round->ShowGameMessage(d.notice, "");
  }
  if (d.notice == 1)
    if (auto* t = dynamic_cast<TTournamentGame*>(CurrentGame())) t->tieFlag = 0;
  // The final results leave the round (the game kept its cards before showing them); other standings go on.
  PostGolfMessage(d.stage == 2 ? kGolfEndGame : kGolfAfterStatus);
}

// A tournament won by a person's golfer of this game ends with the winner's movie, from the disk or the game disc.
void PlayWinnerMovie(TGame* g) {
  auto* t = dynamic_cast<TTournamentGame*>(g);
  if (!t || t->standings.empty() || t->standings.front().position != 1) return;
  const int entrant = t->standings.front().entrant;
  if (entrant < TTournamentGame::kFieldComputers) return;
  TPlayer* p = g->players->GetPlayer(entrant - TTournamentGame::kFieldComputers);
  if (!p || !(p->flags & kGolferFlag5)) return;
  // One that is there but cannot be read (a folder in its place) is found too: the movie player names it.
  const auto videoOf = [](PathRecord base, PathRecord* out) {
    char full[MAX_PATH];
    if (PathAppend(&base, "DATA") || PathAppend(&base, "VIDEO") || !PathJoin(&base, "winner.mad", full, sizeof full) ||
        (!FileExists(&base, "winner.mad") && UnreadableFileReason(full).empty()))
      return false;
    *out = base;
    return true;
  };
  PathRecord where{};
  if (!videoOf(Folders().root, &where) && !(LocateGameCd() && videoOf(Folders().discRoot, &where))) return;
  char path[600];
  std::snprintf(path, sizeof path, R"(%s%s\%s)", where.drive, where.directory, "winner.mad");
  Svc().scene->PlayMovie(path);
}

}  // namespace

uint32_t StandingsCloseAfterMs(const TGame* g, bool quiet) {
  return g && g->IsNetworkGame() && !g->gameOver && !quiet ? kNetworkStandingsMs : 0;
}

void ShowTourneyStandings(int notice, int kind, int delaySeconds) {
  TGame* g = CurrentGame();
  // The scene's animations stay still and the game knows a dialog is up for the whole run: the timed standings, which
  // run no modal loop, and the winner's movie too.
  DialogRunScope running;
  Svc().frontEnd->ViewPrepareForDialog();
  // The dialog comes up over the screen's background alone: what the round drew over it goes.
  if (ImageRecord* background = RoleImage(kRoleErase); background && DrawnImage()) {
    const MARect screen{0, 0, Facts().screenWidth, Facts().screenHeight};
    BlitImage(DrawnImage(), screen, background, screen);
    AddDirtyRect(screen);
  }
  // Stage 3: the standings of a round without a notice and without telling the round.
  const bool quiet = kind == 3;
  auto* d = new (std::nothrow) CTourneyDlg(quiet ? 0 : notice, quiet ? 0 : kind);
  if (!d) return;
  if (delaySeconds == 0) {
    d->AddContinueButton(CTourneyDlg::EndWithContinue);
    d->AddMoreButton(65, 293, LeaderBoardNextPage);
    if (const uint32_t ms = StandingsCloseAfterMs(g, quiet)) {
      d->timeout = ms;
      d->timeoutResult = 0;
    }
    const int result = d->RunModalLoop();
    if (!quiet && (result == 0 || result == 1)) ShowTournamentNotice(*d);
  } else {
    d->DrawAll(0);
    UpdateScreen();
    Sleep(static_cast<DWORD>(delaySeconds) * 1000);
    d->EndModal(0);
    PostGolfMessage(kGolfAfterStatus);
  }
  delete d;
  if (!quiet && kind == 2) PlayWinnerMovie(g);
}
