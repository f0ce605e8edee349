// The real program's rounds saved and resumed: saved before quitting, in the middle of a hole and from the settings
// bar (a full disk told), ended from the options list, and the next start that finds the game, its swing type and
// its picture as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "app/gameapp.h"
#include "course/savedfiles.h"
#include "course/scenedata.h"
#include "framework/core/registry.h"
#include "framework/ui/eventhandler.h"
#include "frontend/calibration.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/savedgames.h"
#include "golf/game.h"
#include "golf/player.h"
#include "roundui/clubbar.h"
#include "roundui/gameui.h"
#include "roundui/roundturn.h"
#include "roundui/settingsbar.h"
#include "scene/golfview.h"
#include "support/program_round.h"
#include "support/programthread.h"
#include "support/runningprogram.h"
#include "support/swing.h"
#include "winapi_registry.h"
#include "windows.h"

namespace {

using namespace programround;

// In the round the person opens the settings bar and saves the game: the first save is told as such and written;
// the second, on a disk that is full, asks whether to update the last one, and the person's "No" (a new number)
// finds no room: "Disk Full. Game Not Saved", nothing written, the round goes on. "Exit Game" asks "Save game
// before quitting?" and "No" ends the round and the program.
std::string SaveAndEndFromTheSettingsBar(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("aiming");
  const auto savedGames = [&demo] {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(demo)) {
      const std::string name = e.path().filename().string();
      n += name.size() == 12 && strncasecmp(name.c_str(), "game", 4) == 0 && strcasecmp(name.c_str() + 8, ".dat") == 0;
    }
    return n;
  };
  // A notice is closed with Enter, a question answered with the hot key of "No" (Alt+N).
  int asked = 0;
  const auto answered = [&log, &asked](const char* text, char key) {
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == text; });
    EXPECT_TRUE(shown) << "waited for \"" << text << "\", saw \"" << up << "\"";
    if (!shown) return false;
    KeepShownFrame("asked" + std::to_string(++asked));
    log << "asked " << text << "\n";
    if (key == 'o') PressKey(VK_RETURN, 0x1C);
    else PressAltKey('N', 0x31);
    return WaitUntil([&] { return AskMessageUp() != text; });
  };
  // The installation comes with saved games of its own.
  const int before = savedGames();
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  const std::string told = "Game saved. There are " + std::to_string(before + 1) + " saved games.";
  EXPECT_TRUE(answered(told.c_str(), 'o'));
  EXPECT_EQ(savedGames(), before + 1);
  // The bar closed with the save: its toggle's help, if it shows, offers to open it.
  EXPECT_TRUE(WaitUntil([] { return !SettingsBarOpen(); }));
  KeepShownFrame("after_save");
  std::string help;
  EXPECT_TRUE(OnProgramThread([&] { help = THelpTextMixin::BoxText(); }));
  log << "help after the save: " << help << "\n";
  EXPECT_NE(help, "Close Settings");
  int savedNumber = 0;
  EXPECT_TRUE(OnProgramThread([&] { savedNumber = LastSavedGameNumber(); }));
  EXPECT_GT(savedNumber, 0);

  wt::SetDiskFreeBytes('C', 0);
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  EXPECT_TRUE(answered("Update last saved game?", 'n'));
  EXPECT_TRUE(answered("Disk Full. Game Not Saved", 'o'));
  wt::SetDiskFreeBytes('C', -1);
  EXPECT_EQ(savedGames(), before + 1);
  // The round goes on: the shot still waits for its swing.
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));

  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(answered("Save game before quitting?", 'n'));
  // The player quit the round: the main menu follows it, and the program goes on.
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "saved games " << savedGames() - before << " more\n";

  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// "Exit Game" on the settings bar, "No" to saving the game: the main menu follows the round, and the window is
// closed there.
void EndTheGameWithoutSaving(RunningProgram& program) {
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()) == "Save game before quitting?"; })) << up;
  PressAltKey('N', 0x31);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
}

// Tom Reed, whose golfer file the installation has, takes part alone, and Tee off is pressed.
void TeeOffAsTom(RunningProgram& program) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(OnProgramThread([] {
    TPlayer* p = CurrentGame()->players->GetPlayer(0);
    p->flags |= kGolferTakesPart | kGolferFlag5;
    std::snprintf(p->name, sizeof p->name, "%s", "Tom Reed");
    MARect r{};
    TeeOffButton->GetRect(&r);
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    QueueWindowProc(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, at);
    QueueWindowProc(nullptr, WM_LBUTTONUP, 0, at);
  }));
}

std::string AskOptionsListCurrentText() {
  auto text = std::make_shared<std::string>();
  OnProgramThread([text] { *text = OptionsListCurrentText(); }, 2000);
  return *text;
}

// The swing type in force for the golfer to play and the options list's swing item: "pro <0/1> item <text>".
std::string AskSwingType() {
  auto seen = std::make_shared<std::string>();
  OnProgramThread([seen] { *seen = std::string("pro ") + (ActiveGolferSwingsPro() ? "1" : "0") + " item " + OptionItemText(15); },
                  2000);
  return *seen;
}

// The person opens the options list, goes down its rows with the arrow key to "Pro swing" and takes it with Enter;
// the swing type is then asked of the round, and the person ends the game from the settings bar without saving it.
std::string ChooseProSwingThenEndTheGame(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOffAsTom(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "before " << AskSwingType() << "\n";
  EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
  EXPECT_TRUE(WaitUntil([] {
    return ReadOnProgramThread([] { return OptionsListOpen(); }, false, 2000);
  }));
  for (int step = 0; step < 10 && AskOptionsListCurrentText() != "Pro swing"; ++step) {
    const std::string was = AskOptionsListCurrentText();
    PressKey(VK_DOWN, 0x50);
    WaitUntil([&] { return AskOptionsListCurrentText() != was; }, 5000);
  }
  EXPECT_EQ(AskOptionsListCurrentText(), "Pro swing");
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] {
    const bool open = ReadOnProgramThread([] { return OptionsListOpen(); }, true, 2000);
    return !open;
  }));
  log << "chosen " << AskSwingType() << "\n";
  EndTheGameWithoutSaving(program);
  return log.str();
}

// The next start: Tom tees off again and the swing type in force is asked.
std::string TeeOffAgainAsTom(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOffAsTom(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "next start " << AskSwingType() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// A three-hole round saved in the middle and resumed in the next start. Every stroke is swung with three presses of
// the space bar on the virtual clock; holes 1 and 3 and what is left of hole 2 are putted from the green short of the
// pin, so that the round stays short. The card's state of the golfer: "hole <n> strokes <h1> <h2> <h3> ball <x> <y>
// wind <heading>". (on the program's thread)
std::string CardStateHere() {
  TGame* g = CurrentGame();
  TPlayer* p = g ? g->players->GetPlayer(0) : nullptr;
  if (!p) return std::string();
  std::ostringstream out;
  out << "hole " << g->state.hole + 1 << " of " << g->state.holeCount << " strokes";
  for (int h = 0; h < 3; ++h) {
    uint32_t strokes = 0;
    p->GetHoleScore(g->state.round, h, &strokes, nullptr);
    out << " " << (strokes & ~kScoreMarker);
  }
  char at[64];
  std::snprintf(at, sizeof at, " ball %.2f %.2f", p->ball.position.x, p->ball.position.y);
  out << at << " wind " << g->windHeading;
  return out.str();
}

std::string CardState() {
  // (the usual limit: a loaded machine may take seconds to draw the card the program shows meanwhile)
  return ReadOnProgramThread([] { return CardStateHere(); }, std::string());
}

// The card's state as the program presents the card page after `cards` pages: a card page is modal and runs no task
// of the test's, and on the virtual clock it closes itself at once (its half minute passes in no time), so a read
// asked for once the page is noted is run only after the program has gone on, to the main menu or its demonstration.
// The state is taken by the page's own present, on the program's thread.
class CardStateAtPage {
 public:
  explicit CardStateAtPage(int cards) : seen_(std::make_shared<Seen>()) {
    const DWORD programThread = GetWindowThreadProcessId(Loop().queueWindow, nullptr);
    wt::HostOnEveryPresent([seen = seen_, cards, programThread](const wt::HostPresent&) {
      if (ScoreCardPagesShown() <= cards || GetCurrentThreadId() != programThread) return;
      std::lock_guard<std::mutex> lock(seen->m);
      if (seen->state.empty()) seen->state = CardStateHere();
    });
  }
  ~CardStateAtPage() { wt::HostOnEveryPresent(nullptr); }
  // (the page is noted before it is presented)
  std::string State() const {
    std::string state;
    WaitUntil([&] {
      std::lock_guard<std::mutex> lock(seen_->m);
      state = seen_->state;
      return !state.empty();
    });
    return state;
  }

 private:
  struct Seen {
    std::mutex m;
    std::string state;
  };
  std::shared_ptr<Seen> seen_;
};

// The first start: hole 1 putted out, the drive of hole 2 played, then "Save Game" from the settings bar and "Exit
// Game" without saving again. The card's state as it was saved.
std::string PlayAndSaveInTheMiddle(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  EXPECT_TRUE(OnProgramThread([] {
    AdaPlays();
    CurrentGame()->state.holeCount = 3;
  }));
  int seed = 11;
  EXPECT_TRUE(PuttOut(seed, ScoreCardPagesShown()));
  log << "card " << LastCardGolferRow() << "\n";
  EXPECT_TRUE(NextHole());
  StrokeByScript(seed++, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  const std::string saved = CardState();
  log << "saved " << saved << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()).rfind("Game saved.", 0) == 0; })) << up;
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EndTheGameWithoutSaving(program);
  return log.str();
}

// The program started at the main menu: the person clicks its "Saved Games", then the saved games screen's resume
// button, and the resumed game waits for the swing.
void ResumeTheLastSavedGame(RunningProgram& program) {
  EXPECT_TRUE(program.Started(30000));
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_TRUE(ClickCaptionOnScreen("Saved Games"));
  EXPECT_TRUE(WaitUntil([] {
    return ReadOnProgramThread([] { return SavedGamesScreen && CurrentScreen == SavedGamesScreen; }, false, 2000);
  }));
  EXPECT_TRUE(ClickOnScreen([](MA_EventHandler* e) { return SavedGamesScreen && e == SavedGamesScreen->resumeButton; }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
}

// The drive played, "Exit Game" on the settings bar asks "Save game before quitting?": Cancel leaves the round as it
// was; asked again, Ok saves the game first, tells so and ends the round and the program. The card's state as saved.
std::string SaveWhileQuitting(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  StrokeByScript(11, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "saved " << CardState() << "\n";
  const auto asked = [](const std::string& text) {
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == text; });
    EXPECT_TRUE(shown) << "waited for \"" << text << "\", saw \"" << up << "\"";
    return shown;
  };
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(asked("Save game before quitting?"));
  PressAltKey('C', 0x2E);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  KeepShownFrame("quit_cancelled");
  log << "cancelled, bar open " << SettingsBarOpen() << " card " << CardState() << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsExitGame));
  EXPECT_TRUE(asked("Save game before quitting?"));
  PressAltKey('O', 0x18);
  std::string told;
  EXPECT_TRUE(WaitUntil([&] { return (told = AskMessageUp()).rfind("Game saved. There", 0) == 0; })) << told;
  KeepShownFrame("saved_while_quitting");
  log << "told " << told << "\n";
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// The next start: "Saved Games" on the main menu, the last saved game chosen and resumed; the round goes on from
// where it was saved, hole 2 and hole 3 are putted out and the round ends.
std::string ResumeAndFinish(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  ResumeTheLastSavedGame(program);
  log << "resumed " << CardState() << "\n";
  int seed = 41;
  std::string ended;
  for (int hole = 2; hole <= 3; ++hole) {
    const int cards = ScoreCardPagesShown();
    const CardStateAtPage atCard(cards);
    EXPECT_TRUE(PuttOut(seed, cards)) << "hole " << hole;
    log << "card " << LastCardGolferRow() << "\n";
    ended = atCard.State();
    if (hole == 2) EXPECT_TRUE(NextHole());
  }
  log << "ended " << ended << "\n";
  // The card closed, the round is over: the main menu comes, with the resumed game's mode for the next Tee off.
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "back on the main menu, mode "
      << ReadOnProgramThread([] { return CurrentGame() ? static_cast<int>(CurrentGame()->mode) : -1; }, -1, 2000)
      << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// On the hardware back end: the drive of hole 1 played, the game saved and the program ended; the card's state as
// it was saved.
std::string DriveAndSaveOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  const std::unique_ptr<RunningProgram> running = TeeOffOn(demo, registry, true);
  StrokeByScript(11, false);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  log << "saved " << CardState() << "\n";
  EXPECT_TRUE(ClickSettingsButton(kSettingsSaveGame));
  std::string up;
  EXPECT_TRUE(WaitUntil([&] { return (up = AskMessageUp()).rfind("Game saved.", 0) == 0; })) << up;
  PressKey(VK_RETURN, 0x1C);
  EXPECT_TRUE(WaitUntil([] { return AskMessageUp().empty(); }));
  EndTheGameWithoutSaving(*running);
  return log.str();
}

// The next start on the hardware back end resumes that game mid-hole. In the first frame that waits for the swing,
// each sky row (the top eighth of the view, between the panel at the top left and the button at the top right) is
// summed up by its commonest colour: the sky's picture changes it from row to row, one flat colour does not. The
// findings: "resumed <card> sky rows <n> colours <distinct commonest colours>".
std::string SkyAfterResumingOnTheHardwareBackEnd(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr, {"/NOINTRO", "/D3D"});
  ResumeTheLastSavedGame(program);
  log << "resumed " << CardState();
  const uint64_t count = wt::HostFrameCount();
  EXPECT_TRUE(WaitUntil([count] { return wt::HostFrameCount() > count; }));
  auto view = std::make_shared<std::array<int32_t, 3>>();
  EXPECT_TRUE(OnProgramThread([view] { *view = {MainView.viewTop, MainView.viewHeight, MainView.viewWidth}; }));
  wt::HostFrameData f;
  size_t rows = 0;
  std::set<uint32_t> modes;
  if (wt::HostFrame(&f) && (*view)[1] > 0) {
    const int left = f.width * 44 / 100, right = f.width * 84 / 100;
    for (int y = (*view)[0] + 4; y < (*view)[0] + (*view)[1] / 8 && y < f.height; ++y, ++rows) {
      std::map<uint32_t, int> seen;
      for (int x = left; x < right; ++x) ++seen[f.pixels[static_cast<size_t>(y) * f.width + x] & 0xFFFFFFu];
      modes.insert(std::max_element(seen.begin(), seen.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    }
    if (const char* dir = getenv("ROUNDUI_SHOTS")) KeepFrame(f, std::string(dir) + "/resumed_d3d.ppm");
  }
  log << " sky rows " << rows << " colours " << modes.size() << "\n";
  EXPECT_EQ(program.Close(), 0);
  return log.str();
}

// "End game" from the options list: a "Cancel" keeps the round as it was (the hole not left, the swing still awaited);
// "Ok" ends it, keeps the game in "LastGame.dat" of the saved-game folder, and the main menu follows.
std::string EndFromTheOptionsList(const std::string& demo, const std::string& registry) {
  std::ostringstream log;
  RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
  TeeOff(program);
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing));
  // The game the options list keeps lies in the saved-game folder (the one in the root is the main menu's).
  const auto lastGame = [&demo] {
    for (const auto& e : fs::recursive_directory_iterator(demo))
      if (strcasecmp(e.path().filename().string().c_str(), "LastGame.dat") == 0 && e.path().parent_path() != demo)
        return true;
    return false;
  };
  for (const auto& e : fs::recursive_directory_iterator(demo))
    if (strcasecmp(e.path().filename().string().c_str(), "LastGame.dat") == 0 && e.path().parent_path() != demo)
      fs::remove(e.path());
  const char* question = "Are you sure you want to end the game?";
  const auto askToEnd = [&] {
    EXPECT_TRUE(OnProgramThread([] { EXPECT_TRUE(ClickOptionsList(-1)); }));
    // The row is clicked as the window hands a click on: the question's own loop then runs the program.
    LPARAM row = 0;
    EXPECT_TRUE(OnProgramThread([&row] {
      int32_t x = 0, y = 0;
      if (OptionsListPoint(1, &x, &y)) row = MAKELPARAM(x, y);
    }));
    EXPECT_NE(row, 0);
    PostMessageA(Loop().queueWindow, WM_LBUTTONDOWN, MK_LBUTTON, row);
    PostMessageA(Loop().queueWindow, WM_LBUTTONUP, 0, row);
    std::string up;
    const bool shown = WaitUntil([&] { return (up = AskMessageUp()) == question; });
    EXPECT_TRUE(shown) << "saw \"" << up << "\"";
    return shown;
  };
  uint32_t holedBefore = 0, holedAfter = 0;
  EXPECT_TRUE(OnProgramThread([&] { holedBefore = GolferToPlay() ? GolferToPlay()->holedOut : 99; }));
  if (askToEnd()) {
    KeepShownFrame("end_game_asked");
    PressKey(VK_ESCAPE, 0x01);
    EXPECT_TRUE(WaitUntil([&] { return AskMessageUp() != question; }));
    log << "cancelled\n";
  }
  EXPECT_TRUE(WaitUntil(AskAwaitingSwing)) << "the round goes on";
  EXPECT_TRUE(OnProgramThread([&] { holedAfter = GolferToPlay() ? GolferToPlay()->holedOut : 99; }));
  EXPECT_EQ(holedAfter, holedBefore) << "a Cancel leaves the hole as it was";
  EXPECT_FALSE(lastGame());
  const int cardsBefore = ScoreCardPagesShown();
  if (askToEnd()) {
    PressKey(VK_RETURN, 0x1C);
    log << "confirmed\n";
  }
  // The player quit the round: the main menu follows it.
  EXPECT_TRUE(WaitUntil(MainMenuUp));
  log << "last game kept " << lastGame() << "\n";
  // The golfer left the hole because the game ends: no hole result and no card come between.
  log << "card pages after the end " << ScoreCardPagesShown() - cardsBefore << "\n";
  EXPECT_EQ(program.Close(), 0);
  std::ifstream programLog(demo + "/" + kLogFileName);
  for (std::string line; std::getline(programLog, line);)
    if (line.find("Null service calls") != std::string::npos) log << line << "\n";
  return log.str();
}

TEST_F(ProgramRoundTest, SavedBeforeQuittingTheRoundEndsAndTheNextStartResumesItWhereItWas) {
  const std::string first = RoundInChild("savequit", SaveWhileQuitting);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  EXPECT_NE(first.find("cancelled, bar open 0 card " + saved + "\n"), std::string::npos) << first;
  EXPECT_NE(first.find("told Game saved. There "), std::string::npos) << first;
  // The next start resumes it from the main menu's "Saved Games".
  const std::string second = RoundInChild("saveresume", [](const std::string& demo, const std::string& registry) {
    RunningProgram program(demo, registry, getenv("ROUNDUI_SHOW_HOST") == nullptr);
    ResumeTheLastSavedGame(program);
    const std::string card = CardState();
    EXPECT_EQ(program.Close(), 0);
    return "resumed " + card + "\n";
  });
  std::printf("%s", second.c_str());
  EXPECT_NE(second.find("resumed " + saved + "\n"), std::string::npos) << second;
}

TEST_F(ThreeHoleRoundTest, ARoundSavedInTheMiddleOfHoleTwoIsResumedThereInTheNextStartAndFinished) {
  WriteSoundSettings(0);
  const std::string first = RoundInChild("save", PlayAndSaveInTheMiddle);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  EXPECT_EQ(saved.rfind("hole 2 of 3 strokes ", 0), 0u) << saved;
  const std::string second = RoundInChild("resume", ResumeAndFinish);
  std::printf("%s", second.c_str());
  EXPECT_NE(second.find("resumed " + saved + "\n"), std::string::npos) << "the round goes on where it was saved";
  unsigned h1 = 0, h2 = 0, played2 = 0, h3 = 0, end1 = 0, end2 = 0, end3 = 0;
  ASSERT_EQ(std::sscanf(saved.c_str(), "hole 2 of 3 strokes %u %u", &h1, &played2), 2) << saved;
  EXPECT_GT(h1, 0u);
  EXPECT_EQ(played2, 1u) << "the drive of hole 2";
  const size_t ended = second.find("ended ");
  ASSERT_NE(ended, std::string::npos) << second;
  ASSERT_EQ(std::sscanf(second.c_str() + ended, "ended hole 3 of 3 strokes %u %u %u", &end1, &end2, &end3), 3) << second;
  EXPECT_EQ(end1, h1) << "hole 1 as it was saved";
  EXPECT_GT(end2, played2) << "hole 2 went on from its drive";
  EXPECT_GT(end3, 0u);
  h2 = end2, h3 = end3;
  // The card shown at the end of hole 3 carries the three holes' strokes.
  const std::string card = second.substr(second.rfind("card "));
  EXPECT_NE(card.find(" " + std::to_string(h1) + " " + std::to_string(h2) + " " + std::to_string(h3)), std::string::npos)
      << card;
}

TEST_F(ThreeHoleRoundTest, OnTheHardwareBackEndAGameResumedMidHoleShowsTheSkysPicture) {
  WriteSoundSettings(0);
  const std::string first = RoundInChild("save_d3d", DriveAndSaveOnTheHardwareBackEnd);
  std::printf("%s", first.c_str());
  const size_t at = first.find("saved ");
  ASSERT_NE(at, std::string::npos) << first;
  const std::string saved = first.substr(at + 6, first.find('\n', at) - at - 6);
  unsigned played = 0;
  ASSERT_EQ(std::sscanf(saved.c_str(), "hole 1 of %*u strokes %u", &played), 1) << saved;
  EXPECT_EQ(played, 1u) << "saved after the drive, in the middle of the hole";
  const std::string second = RoundInChild("resume_d3d", SkyAfterResumingOnTheHardwareBackEnd);
  std::printf("%s", second.c_str());
  ASSERT_NE(second.find("resumed " + saved + " sky rows "), std::string::npos) << second;
  size_t rows = 0, colours = 0;
  ASSERT_EQ(std::sscanf(second.c_str() + second.find(" sky rows "), " sky rows %zu colours %zu", &rows, &colours), 2)
      << second;
  EXPECT_GT(rows, 20u);
  EXPECT_GE(colours, 3u) << "the sky rows show the sky's picture, not one flat colour";
}

TEST_F(ProgramRoundTest, TheSettingsBarSavesTheRoundTellsAFullDiskAndEndsIt) {
  const std::string log = RoundInChild("settings", SaveAndEndFromTheSettingsBar);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("asked Disk Full. Game Not Saved"), std::string::npos) << log;
  EXPECT_NE(log.find("saved games 1 more"), std::string::npos) << log;
  EXPECT_EQ(log.find("help after the save: Close Settings"), std::string::npos) << log;
}

// A swing type picked from the options list is in force for the shot at hand, and the next start finds it, though
// the person ended that game without saving it.
TEST_F(ProgramRoundTest, TheSwingTypePickedFromTheOptionsListIsInForceAtOnceAndInTheNextStart) {
  const std::string first = RoundInChild("swingtype", ChooseProSwingThenEndTheGame);
  std::printf("%s", first.c_str());
  EXPECT_NE(first.find("before pro 0 item Pro swing\n"), std::string::npos) << first;
  EXPECT_NE(first.find("chosen pro 1 item 3-Click swing\n"), std::string::npos) << first;
  const std::string next = RoundInChild("swingtype2", TeeOffAgainAsTom);
  std::printf("%s", next.c_str());
  EXPECT_NE(next.find("next start pro 1 item 3-Click swing\n"), std::string::npos) << next;
}

TEST_F(ProgramRoundTest, EndGameFromTheOptionsListAsksKeepsTheLastGameAndEndsTheRound) {
  const std::string log = RoundInChild("endgame", EndFromTheOptionsList);
  std::printf("%s", log.c_str());
  EXPECT_NE(log.find("cancelled"), std::string::npos) << log;
  EXPECT_NE(log.find("last game kept 1"), std::string::npos) << log;
  EXPECT_NE(log.find("card pages after the end 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Null service calls: none"), std::string::npos) << log;
}

}  // namespace
