/*
 * Shows the score card and the golfers' statistics as modal dialogs; the card also serves, without
 * a loop of its own, beside the list of saved games. RunScoreCard builds a card, runs it and, when
 * statistics are asked for, shows those and builds a new card. File-wide values carry the chosen
 * half and the strokes or putts view from one card to the next. The layout value decides where the
 * card stands, whether it has buttons and who holds them, while the scores are drawn by the round
 * service for the current game.
 */
#include "frontend/scorecard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "course/catalogue.h"
#include "course/courseload.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/dialog.h"
#include "frontend/savedgames.h"
#include "golf/game.h"
#include "golf/golfmsg.h"
#include "golf/player.h"
#include "platformlib/gfx/windowdesc.h"
#include "platformlib/shapes/shapes.h"

// This and CardShowsPutts outlive the card: its setters copy each change here, and RunScoreCard
// builds the next card from them.
int32_t CardFrontNine = 1;
int32_t CardShowsPutts = 0;
// Where the card's cells begin on the screen. One pair serves whichever card was last built or
// drawn.
int32_t CardOriginX = 0, CardOriginY = 0;
// Nonzero makes GolferHasStatistics accept a golfer whatever the flags say. The statistics panel
// changes it for a moment while it searches.
int32_t StatisticsForAll = 0;

namespace {

constexpr uint32_t kNormal = 0xE0E0E0, kDisabled = 0xAAAAAA, kFocus = 0xFF1010, kPressed = 0xF0F0F0;
constexpr int32_t kSavedCardX = 147, kSavedCardY = 151, kSavedCardDrawY = 153;
// The card picture's frame stands this far outside the card's cells.
constexpr int32_t kCardFrame = 5;

struct ButtonPlace {
  int32_t x, y;
};
// Offsets from the panel's corner, in the order of the button ids: half, scores or putts,
// statistics, exit.
constexpr ButtonPlace kSmallButtons[4] = {{100, 283}, {197, 283}, {293, 283}, {470, 283}};
constexpr ButtonPlace kLargeButtons[4] = {{140, 396}, {275, 396}, {410, 396}, {658, 396}};
constexpr ButtonPlace kSavedButtons[4] = {{488, 3}, {488, 46}, {488, 46}, {488, 46}};
constexpr const char* kFrontHelp = "Display scores for holes one to nine";
constexpr const char* kBackHelp = "Display scores for holes ten to eighteen";
constexpr const char* kScoresHelp = "Show total strokes for each hole";
constexpr const char* kPuttsHelp = "Show putts taken for each hole";

// From size index 3 up, the larger font, the larger button offsets and the 1.4 scale apply
// together.
bool Large() { return DialogSizeIndex() >= 3; }

// Writes `height` only when the picture can be read, so the caller must put its fallback there
// first, as PlaceCard does with 310. The shape lies inside the locked file, so it is measured
// before the unlock.
int32_t PictureWidth(MemHandle h, int32_t fallback, int32_t* height) {
  const uint8_t* file = h ? static_cast<const uint8_t*>(MemLock(h)) : nullptr;
  const uint8_t* shape = file && checkshapefile(file, MemHandleSize(h)) == 1 ? locateshapenum(file, 0) : nullptr;
  int32_t w = fallback;
  if (shape) {
    w = shapewidth(shape);
    *height = shapeheight(shape);
  }
  if (file) MemUnlock(h);
  return w;
}

MemHandle ScoreDialogPanel() { return LoadDialogFile("scoredlg.viv", "bkdialog.fsh"); }

// The panel's size, from its picture (scaled by 1.4 on the large screens); a missing picture gives the card's
// own size with room for the buttons.
struct Placement {
  int32_t x, y, w, h;
  float scale;
};
Placement PlaceCard(MemHandle panel, int layout) {
  int32_t ph = 310;
  const int32_t pw = PictureWidth(panel, 560, &ph);
  if (layout == kCardSavedGame) return {kSavedCardX, kSavedCardY, pw, ph, 1.0f};
  // The scaled panel is centred on the screen: 560 by 310 at scale 1 on a 640 by 480 screen stands
  // at 40, 85.
  const float scale = Large() ? 1.4f : 1.0f;
  const int32_t w = static_cast<int32_t>(pw * scale), h = static_cast<int32_t>(ph * scale);
  return {static_cast<int32_t>(Facts().screenWidth / 2 - (pw / 2) * scale),
          static_cast<int32_t>(Facts().screenHeight / 2 - (ph / 2) * scale), w, h, scale};
}

}  // namespace

// A golfer needs kGolferFlag5 and must not have kGolferNoFile, unless StatisticsForAll is on.
bool GolferHasStatistics(uint32_t flags) {
  return ((flags & kGolferFlag5) && !(flags & kGolferNoFile)) || StatisticsForAll;
}

std::string CardCourseTitle() {
  TGame* g = CurrentGame();
  if (!g) return " ";
  std::string name = g->courseName;
  CourseRecord record{};
  // A course number of 0 or more is trusted over the name; a negative one means looking the course
  // up by name.
  const int n = g->courseNumber >= 0 ? g->courseNumber : FindCourseByName(g->courseName.c_str());
  if (n >= 0 && GetCourseInfo(n, &record) == 0 && record.title[0]) name = record.title;
  return name.substr(0, name.find('^'));
}

// ---- the score card ------------------------------------------------------------------------------------------------

CScoreCardDlg::CScoreCardDlg(int front, int putts, int statistics, int layout_)
    : CDialogADV(Facts().screenHeight / 4, Facts().screenHeight / 4, 0, 0, ScoreDialogPanel(),
                 Large() ? "Hal12b.ffn" : "Hal10b.ffn"),
      layout(layout_) {
  cardPicture = LoadDialogFile("scoredlg.viv", "scorebkg.fsh");
  const Placement p = PlaceCard(picture, layout);
  x = p.x;
  y = p.y;
  width = p.w;
  height = p.h;
  scale = p.scale;
  if (layout == kCardSavedGame) {
    CardOriginX = kSavedCardX;
    CardOriginY = kSavedCardY;
  } else {
    CardOriginX = x + (Large() ? 77 : 55);
    CardOriginY = y + (Large() ? 72 : 52);
    // Comes after the place and size are final, since those decide what the panel covers.
    if (layout == kCardInteractive) SaveUnder();
  }
  frontNine = front;
  showPutts = putts;
  statisticsAllowed = statistics;
  BuildTitle();
  // A card shown once gets no buttons, which is why the methods below test a button for null
  // before using it.
  if (layout != kCardShownOnce) {
    static const char* const captions[4] = {"Front 9", "Scores", "Stats", "Exit"};
    static const int sounds[4] = {5, 5, 1, 2};
    static const char* const helps[4] = {kFrontHelp, kScoresHelp, "See player's statistics", "Exit this screen"};
    const ButtonPlace* places = layout == kCardSavedGame ? kSavedButtons : Large() ? kLargeButtons : kSmallButtons;
    for (int i = 0; i < 4; ++i) {
      auto* b = new CDialogTxtBtn(x + places[i].x, y + places[i].y, captions[i], font, reinterpret_cast<uintptr_t>(this),
                                  0, 1, static_cast<uint16_t>(i), kKindButton, kHandlerShown | kHandlerEnabled, 0,
                                  nullptr);
      b->SetColors(kNormal, kDisabled, kFocus, kPressed);
      b->SetMenuSound(sounds[i]);
      b->text = helps[i];
      b->clickHandler = ScoreCardButtonClicked;
      b->Layout();
      buttons[i] = b;
      // On the saved-games screen the buttons are the screen's, beside its list.
      if (layout == kCardSavedGame && AddToSavedGamesScreen(b)) continue;
      // Reached on the saved games layout too when no such screen is open; the dialog then holds
      // the button itself.
      b->dialog = this;
      AddHandler(b);
    }
  }
  SetFrontNine(frontNine);
  // SetShowPutts takes the view to leave, not the one wanted, so the value goes in reversed:
  // showPutts 1 is passed as 0 and comes out as 1.
  SetShowPutts(showPutts ? 0 : 1);
  SetStatsButton(statisticsAllowed);
  for (CDialogTxtBtn* b : buttons)
    if (b) b->SetFocus(0);
  if (layout == kCardSavedGame) {
    // Beside the saved games list no modal loop runs for the card, so Exit would have nothing to
    // end.
    ShowButton(3, 0);
    EnableButton(3, 0);
  }
}

CScoreCardDlg::~CScoreCardDlg() {
  if (cardPicture) MemFreeHandle(cardPicture);
  // Buttons handed to the saved-games screen are that screen's to free.
  if (layout == kCardSavedGame)
    for (CDialogTxtBtn* b : buttons)
      if (b) RemoveFromSavedGamesScreen(b);
}

void CScoreCardDlg::BuildTitle() {
  titleText = CardCourseTitle();
  if (layout != kCardSavedGame) titleText += std::string(": ") + (showPutts ? "Putts" : "Scores");
  title = layout == kCardSavedGame ? std::string() : titleText;
}

// Skins, shoot-out, four ball and foursomes have no putts view. Without a game it is offered.
bool CScoreCardDlg::PuttsOffered() {
  TGame* g = CurrentGame();
  return !g || (g->mode != kModeSkins && g->mode != kModeShootout && g->mode != kModeFourBall &&
                g->mode != kModeFoursome);
}

void CScoreCardDlg::SetFrontNine(int front) {
  frontNine = front;
  CardFrontNine = front;
  if (buttons[0]) {
    // The caption names the half that a click will bring, not the one on show.
    buttons[0]->SetText(front ? "Back 9" : "Front 9");
    buttons[0]->text = front ? kBackHelp : kFrontHelp;
  }
}

// Switches away from the view given: 0 leads to putts, anything else to strokes. In a mode without
// putts the result is strokes whatever is passed, so the card cannot be left in a view its button
// no longer offers.
void CScoreCardDlg::SetShowPutts(int current) {
  const bool offered = PuttsOffered();
  ShowButton(1, offered);
  EnableButton(1, offered);
  showPutts = current == 0 && offered ? 1 : 0;
  CardShowsPutts = showPutts;
  // The caption offers the other view.
  if (buttons[1]) {
    buttons[1]->SetText(showPutts ? "Scores" : "Putts");
    buttons[1]->text = showPutts ? kScoresHelp : kPuttsHelp;
  }
  // The title names the view, so it is made again after each change.
  BuildTitle();
}

void CScoreCardDlg::SetStatsButton(int on) {
  ShowButton(2, on);
  EnableButton(2, on);
}

// For a change of game under an open card: it updates the button alone and leaves the view as it
// is.
void CScoreCardDlg::RefreshScoresButton() {
  const bool offered = PuttsOffered();
  ShowButton(1, offered);
  EnableButton(1, offered);
}

void CScoreCardDlg::ShowButton(int index, int on) {
  if (index < 0 || index >= 4 || !buttons[index]) return;
  // The button's picture is taken off the screen before the button is marked hidden.
  if (!on) buttons[index]->Erase(0);
  buttons[index]->Show(on ? 1 : 0, 0);
}

void CScoreCardDlg::EnableButton(int index, int on) {
  if (index < 0 || index >= 4 || !buttons[index]) return;
  buttons[index]->Enable(on ? 1 : 0, 0);
}

void CScoreCardDlg::DrawCardBackground() {
  const uint8_t* file = cardPicture ? static_cast<const uint8_t*>(MemLock(cardPicture)) : nullptr;
  const uint8_t* shape =
      file && checkshapefile(file, MemHandleSize(cardPicture)) == 1 ? locateshapenum(file, 0) : nullptr;
  ImageRecord* drawn = DrawnImage();
  WindowDesc* screen = drawn ? drawn->window : nullptr;
  // Without a usable picture only the backdrop is left out; DrawAll still draws the scores.
  if (shape && screen && setwindow(screen)) {
    const int32_t frame = static_cast<int32_t>(kCardFrame * scale);
    if (scale != 1.0f)
      drawshapescaled(shape, CardOriginX - frame, CardOriginY - frame, static_cast<int32_t>(shapewidth(shape) * scale),
                      static_cast<int32_t>(shapeheight(shape) * scale));
    else
      drawshape(shape, CardOriginX - frame, CardOriginY - frame);
    releasewindow();
  }
  // Unlocked only after drawing, because `shape` points into the locked file.
  if (file) MemUnlock(cardPicture);
}

void CScoreCardDlg::DrawAll(int flag) {
  // Set anew at each drawing, as the value is shared by all cards. On the saved games screen the
  // card is drawn at 153, two below the 151 set when it was built.
  CardOriginY = layout == kCardSavedGame ? kSavedCardDrawY : y + (Large() ? 72 : 52);
  if (layout == kCardSavedGame) {
    // Beside the list: no panel of its own, the screen's background shows.
    TMA_EventHandlerList::DrawAll(flag);
  } else {
    CDialogADV::DrawAll(flag);
  }
  // The backdrop goes down before the scores, which it would otherwise cover.
  DrawCardBackground();
  if (CurrentGame()) Svc().round->DrawScoreCard(CardOriginX, CardOriginY, frontNine != 0, showPutts != 0);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

void CScoreCardDlg::EraseAll(int flag) { CDialogADV::EraseAll(flag); }

// Beside the saved games list the card is no modal panel: what it covered is the screen's own background.
void CSavedGameScoreCardDLG::EraseAll(int) {
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  // Reaches 5 further to the left and above, where the backdrop's frame stands out; without that a
  // strip of the old frame would remain.
  const MARect r{x - kCardFrame, y - kCardFrame, x + width, y + height};
  if (background && drawn) BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
}

// Ids 0 and 1 change the view and redraw in place, while 2 and 3 end the modal loop with their own
// id as the result.
void ScoreCardButtonClicked(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CScoreCardDlg>() : nullptr;
  if (!d) return;
  switch (control->id) {
    case 0:
    case 1:
      if (control->id == 0) d->SetFrontNine(d->frontNine ? 0 : 1);
      else d->SetShowPutts(d->showPutts);
      d->EraseAll(0);
      d->DrawAll(0);
      // The card's buttons belong to that screen here, so it has to draw them again after the
      // erase.
      if (d->layout == kCardSavedGame) RedrawSavedGamesScreen();
      break;
    case 2:
      d->redrawOnDestroy = false;  // the statistics follow at once
      d->EndModal(2);
      break;
    case 3: d->EndModal(3); break;
    default: break;
  }
}

namespace {

// A card shown once the game is decided is its last screen: closing it ends the game. A card only drawn and left
// (the round's page of the deciding hole) ends nothing: the game's end comes after it.
struct EndGameAfterCard {
  bool ends = true;
  // Being a destructor, it runs on each way out of RunScoreCard, including the early returns. It
  // looks the game up again at that moment instead of keeping a pointer from the start.
  ~EndGameAfterCard() {
    if (TGame* g = CurrentGame(); ends && g && g->gameOver) PostGolfMessage(kGolfEndGame, 0);
  }
};

}  // namespace

// Returns 3 after Exit or for a card shown once, and 0 when no card could be created. A result of
// 2 never leaves the loop: it shows the statistics and then the card again.
int RunScoreCard(int layout) {
  EndGameAfterCard endAfter;
  endAfter.ends = layout != kCardShownOnce;
  // Declared after it, so the pause is put back before the game is told.
  DialogRunScope scope;
  TGame* g = CurrentGame();
  CardShowsPutts = 0;
  TPlayer* active = g && g->players ? g->players->GetPlayer(g->state.currentPlayer) : nullptr;
  // Statistics are held back only when the current golfer has kGolferNoFile and StatisticsForAll
  // is off; with no golfer known the button stays.
  const int statistics = !active || !(active->flags & kGolferNoFile) || StatisticsForAll ? 1 : 0;
  // Starts on the half being played: holes count from 0, so 0 to 8 give the front nine and 9
  // onward the back.
  CardFrontNine = !g || g->state.hole < 9 ? 1 : 0;
  int result = 0;
  for (;;) {
    // Built from the shared values, so after the statistics the player returns to the half and
    // view left behind.
    auto* d = new (std::nothrow) CScoreCardDlg(CardFrontNine, CardShowsPutts, statistics, layout);
    if (!d) return 0;
    if (layout == kCardShownOnce) {
      d->DrawAll(0);
      UpdateScreen();
      // Nothing was kept under it: the card stays on the screen.
      d->redrawOnDestroy = false;
      d->SetRestoreOnClose(0);
      d->EndModal(0);
      delete d;
      return 3;
    }
    result = d->RunModalLoop();
    delete d;
    if (result != 2) break;
    ShowStatsDialog();
  }
  return result;
}

int ShowScoreCardDialog(int layout) {
  if (CurrentScreen) CurrentScreen->EraseAll(0);
  return RunScoreCard(layout);
}

// ---- statistics ------------------------------------------------------------------------------------------------

namespace {

// An empty slot has none. With `mustTakePart` the golfer must also carry kGolferTakesPart.
bool SlotHasStatistics(TGame* g, int slot, bool mustTakePart) {
  TPlayer* p = g && g->players ? g->players->GetPlayer(slot) : nullptr;
  if (!p) return false;
  if (mustTakePart && !(p->flags & kGolferTakesPart)) return false;
  return GolferHasStatistics(p->flags);
}

}  // namespace

float StatsDlgScale = 1.0f;

CStatsDlg::CStatsDlg(int statisticsSwitch_)
    : CDialogADV((Facts().screenWidth - (Large() ? 730 : 522)) / 2, (Facts().screenHeight - (Large() ? 466 : 333)) / 2,
                 Large() ? 730 : 522, Large() ? 466 : 333, DialogPicture("bkdialog.fsh"),
                 Large() ? "Hal12b.ffn" : "Hal10b.ffn"),
      statisticsSwitch(statisticsSwitch_) {
  redrawOnDestroy = false;
  // 1 on the small panel and 730 / 522, about 1.4, on the large. Positions inside the panel are
  // written for a width of 522 and multiplied by this.
  StatsDlgScale = static_cast<float>(width) / 522.0f;
  scale = StatsDlgScale;
  title = "Statistics";
  SaveUnder();
  TGame* g = CurrentGame();
  const int saved = StatisticsForAll;
  // GolferHasStatistics reads the shared switch, so the panel's own setting is put there for the
  // count and the old value restored after it. An early return in between would leave it changed.
  StatisticsForAll = statisticsSwitch;
  int count = 0;
  golfer = -1;
  for (int s = 0; s < 4; ++s)
    if (SlotHasStatistics(g, s, false)) {
      ++count;
      // The first slot that qualifies is shown first; when none does, slot 0 is used.
      if (golfer < 0) golfer = s;
    }
  StatisticsForAll = saved;
  if (golfer < 0) golfer = 0;
  // `bx` is measured on the small panel: 445 becomes 622 from the panel's left edge on the large
  // one.
  const auto add = [&](int index, int32_t bx, const char* caption) {
    auto* b = new CDialogTxtBtn(x + static_cast<int32_t>(bx * scale), y + static_cast<int32_t>(283 * scale), caption,
                                font, reinterpret_cast<uintptr_t>(this), 0, 1, static_cast<uint16_t>(index),
                                kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(kNormal, kDisabled, kFocus, kPressed);
    b->clickHandler = StatsButtonClicked;
    b->Layout();
    AddHandler(b);
    buttons[index] = b;
  };
  add(0, 445, "Continue");
  // With fewer than two golfers to show there is no Next button, and its entry in `buttons` is not
  // set here.
  if (count >= 2) add(1, 375, "Next");
  buttons[0]->SetFocus(1);
  SetCurrentHandler(buttons[0]);
}

CStatsDlg::~CStatsDlg() = default;

void CStatsDlg::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  FontSelect(font, DrawnImage(), kAlignLeft, Pixel565(0x0F6178), 0, 0, 1);
  Svc().round->DrawPlayerStats(golfer, static_cast<int32_t>(x + 140 * scale), static_cast<int32_t>(y + 40 * scale),
                               static_cast<int32_t>(14 * scale));
  AddDirtyRect(MARect{x, y, x + width, y + height});
  // NextGolfer passes 1, so the new figures reach the screen at once.
  if (flag) UpdateScreen();
}

void CStatsDlg::NextGolfer() {
  TGame* g = CurrentGame();
  const int saved = StatisticsForAll;
  StatisticsForAll = statisticsSwitch;
  int found = -1;
  // Looks through the slots after the one shown, wrapping round. With golfer 2 on show it tries 3,
  // 0, 1 and last 2 itself, so finding the same golfer means there is no other and nothing is
  // redrawn.
  for (int step = 1, s = golfer; step <= 4 && found < 0; ++step) {
    s = NextIndexWrap(s, 4);
    if (SlotHasStatistics(g, s, true)) found = s;
  }
  StatisticsForAll = saved;
  if (found < 0 || found == golfer) return;
  golfer = found;
  EraseAll(0);
  DrawAll(1);
}

void StatsButtonClicked(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CStatsDlg>() : nullptr;
  if (!d) return;
  if (control->id == 0) d->EndModal(0);
  else d->NextGolfer();
}

int ShowStatsDialog() {
  // The panel keeps the switch's value from this moment and uses it for its whole life. A result
  // of 0 comes from Continue as well as from a panel that could not be created.
  auto* d = new (std::nothrow) CStatsDlg(StatisticsForAll);
  if (!d) return 0;
  const int result = d->RunModalLoop();
  delete d;
  return result;
}
