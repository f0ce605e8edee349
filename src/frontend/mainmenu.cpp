#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

#include "course/catalogue.h"
#include "framework/core/bigfileio.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "app/gameapp.h"
#include "framework/ui/inputstate.h"
#include "framework/core/services.h"
#include "frontend/frontend.h"

#include "framework/core/filetrouble.h"
#include "frontend/gamemodes.h"
#include "frontend/settingsdlg.h"
#include "frontend/highlights.h"
#include "frontend/menuanims.h"
#include "frontend/netscreens.h"
#include "frontend/options3d.h"
#include "frontend/paneldemo.h"
#include "frontend/rangemenu.h"
#include "frontend/savedgames.h"
#include "frontend/screens.h"
#include "golf/game.h"
#include "golf/player.h"
#include "golf/modes.h"
#include "course/preferences.h"
#include "course/roster.h"
#include "course/savedfiles.h"
#include "framework/core/errors.h"
#include "framework/core/registry.h"
#include "mmsystem.h"

TMainMenuADV* MainMenuScreen = nullptr;
TGenericControlADV* TeeOffButton = nullptr;
int32_t QuitAfterGame = 0;
int32_t DemoRound = 0;
int32_t StartInMainMenu = 0;
void (*StartScreenHook)() = nullptr;

namespace {
// Why the last network round ended under the player, to be told over the menu it comes back to.
std::string RoundEndNotice;

MenuCourseDescription gDescription;
int gDemoHole = 0;
// The start-up's practice hole: hole 2 counted from 0, SEDGEFEN's third; the mask also holds the one before it.
constexpr uint16_t kPracticeHole = 2;
// A round has ended: the next idle pass goes on (the game that ended is still handling its message).
enum class AfterRound { kNone, kPlayAgain, kMainMenu };
AfterRound gAfterRound = AfterRound::kNone;

// The hole asked for, or on a course shorter than that the course's last hole with a file: a hole with no file
// ends the round at once.
uint16_t HoleOnCourse(uint16_t hole) {
  while (hole > 0 && Svc().catalogue->HoleFile(0, hole).empty()) --hole;
  return hole;
}

// The demonstration's hole on a practice game: one hole, that one.
void SetUpDemoHole(TGame* game) {
  const uint16_t hole = HoleOnCourse(static_cast<uint16_t>(gDemoHole));
  game->state.holeCount = 1;
  game->state.firstHole = hole;
  game->state.hole = hole;
  if (auto* practice = dynamic_cast<TPracticeGame*>(game)) practice->SetHoleMask(1u << hole);
}

int TakingPart(bool countOut = false) {
  TGame* g = CurrentGame();
  if (!g || !g->players) return 0;
  int n = 0;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (const TPlayer* p = g->players->GetPlayer(s);
        p && (p->flags & kGolferTakesPart) && (countOut || !(p->flags & kGolferOut)))
      ++n;
  return n;
}

void Notice(const char* text) {
  ShowConfirmDialog(text, nullptr, nullptr);
  RedrawMainMenu();
}

std::string PlayersFolder() {
  char path[MAX_PATH];
  return PathJoin(&Folders().players, nullptr, path, sizeof path) ? path : "";
}

// The game's reset for a new game starts its player list afresh; the golfers chosen for it stay, each in play with
// an empty card (the card of an earlier round is kept in the golfer's file).
void ResetKeepingGolfers(TGame* game) {
  struct Kept {
    playerInfo_s record;
    bool computer = false;
  };
  std::vector<Kept> kept(TPlayerList::kSlots);
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = game->players->GetPlayer(s); p && (p->flags & kGolferTakesPart)) {
      kept[s].record.CopyFrom(*p);
      kept[s].computer = p->IsComputer();
    }
  game->ResetState();
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (kept[s].record.flags & kGolferTakesPart) {
      game->players->SetComputer(s, kept[s].computer);
      if (TPlayer* p = game->players->GetPlayer(s)) {
        p->SetGolfer(static_cast<int>(kept[s].record.model), kept[s].record);
        KeepRosterName(p, kept[s].record);
        p->flags = kept[s].record.flags & ~kGolferGameOnly;
        if (p->scores) p->scores->fill(0);
      }
    }
}

constexpr uint32_t kLive = kHandlerShown | kHandlerEnabled;

// The first line of the Today's Game panel; modes 5 and 6 leave it as it was.
void FormatGameTitle(char* buffer, size_t size) {
  TGame* g = CurrentGame();
  if (!g) return;
  const char* holes = g->state.holeCount == 18 ? "All 18" : g->state.firstHole == 0 ? "Front 9" : "Back 9";
  switch (g->mode) {
    case kModeStroke: std::snprintf(buffer, size, "Stroke Play -- %s", holes); break;
    case kModeSkins: std::snprintf(buffer, size, "Skins Game -- %s", holes); break;
    case kModeMatchPlay: std::snprintf(buffer, size, "MatchPlay -- %s", holes); break;
    case kModeFourBall: std::snprintf(buffer, size, "Four Ball -- %s", holes); break;
    case kModeFoursome: std::snprintf(buffer, size, "Foursomes -- %s", holes); break;
    case kModePractice: std::snprintf(buffer, size, "Practice"); break;
    case kModeTournament: {
      const uint16_t rounds = g->state.lead;  // the tournament keeps its round count there
      std::snprintf(buffer, size, "Tournament -- %s", rounds == 1 ? "1 round" : rounds == 2 ? "2 rounds" : "4 rounds");
      break;
    }
    case kModeShootout: std::snprintf(buffer, size, "Shoot-Out -- %s", "3 holes"); break;
    case kModeDrivingRange: std::snprintf(buffer, size, "Driving Range"); break;
    default: break;
  }
}

}  // namespace

void ReplaceCurrentScreen(TMA_EventHandlerList* screen) {
  TMA_EventHandlerList* old = CurrentScreen;
  CurrentScreen = nullptr;
  if (old == MainMenuScreen) MainMenuScreen = nullptr;
  delete old;
  CurrentScreen = screen;
  if (screen) {
    screen->DrawAll(0);
    AddDirtyRect(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
  }
}

int SaveLastGame() {
  // The save goes through a temporary file: a failed save leaves the previous file as it was.
  const int saved = SaveGameFile(&Folders().root, "LastGame.dat");
  if (saved == ERR_DISKFULL) TellDiskFull("Last Game");
  return saved;
}

const std::string& CourseBlurb() { return gDescription.blurb; }
const MenuCourseDescription& CurrentCourseDescription() { return gDescription; }

int LoadCourseFile(const char* fileName) {
  TGame* g = CurrentGame();
  if (!g || !fileName) return ERR_BADHANDLE;
  std::string course(fileName);
  if (const size_t dot = course.rfind('.'); dot != std::string::npos) course.resize(dot);
  if (strcasecmp(course.c_str(), g->courseName.c_str()) != 0 && g->SetCurrentCourseByName(course.c_str()) != 1)
    return ERR_FILENOTFOUND;
  return Svc().catalogue->SetCurrentCourse() ? ERR_NONE : ERR_FILENOTFOUND;
}

int LoadCurrentCourseData() {
  TGame* g = CurrentGame();
  if (!g) return ERR_BADHANDLE;
  char file[MAX_PATH];
  std::snprintf(file, sizeof file, "%s.DAT", g->courseName.substr(0, g->courseName.find('^')).c_str());
  return LoadCourseFile(file);
}

int LoadCourseDescription() {
  gDescription = MenuCourseDescription{};
  TGame* g = CurrentGame();
  if (!g) return 0;
  const int n = FindCourseByName(g->courseName.c_str());
  CourseRecord record{};
  if (GetCourseInfo(n < 0 ? 0 : n, &record) != 0) return 0;
  // The hard disk first, then the game disc; after that the player is asked for the course's disc until the
  // files are found or the prompt is cancelled.
  for (int attempt = 0;; ++attempt) {
    PathRecord folder;
    if (attempt == 0) {
      folder = Folders().root;
    } else {
      if (attempt >= 2) {
        Svc().catalogue->SetCurrentCourse();
        const char* disc = Svc().catalogue->CurrentCourseDisc();
        if (PromptForCourseDisc(disc && disc[0] ? disc : record.title, 1) == ERR_USERABORT) return ERR_USERABORT;
      }
      if (!LocateGameCd()) continue;
      folder = Folders().discRoot;
    }
    PathAppend(&folder, "DATA");
    PathAppend(&folder, "COURSES");
    PathAppend(&folder, record.folder);
    char path[MAX_PATH] = {};
    PathJoin(&folder, "practice.dat", path, sizeof path);
    const std::string title(record.title, strcspn(record.title, "^"));
    const std::string what = std::string("The file ") + path + " of the course \"" + title + "\"";
    // A practice file that is there but cannot be read (a folder in its place) is damage, not one to look for on a
    // disc: the course's own description stands.
    const std::string unreadable = FileExists(&folder, "COURSE.DAT") ? UnreadableFileReason(path) : std::string();
    if (!unreadable.empty()) NoteDamagedFile(what, unreadable, "its values are not used");
    if (!FileExists(&folder, "COURSE.DAT") || (!FileExists(&folder, "practice.dat") && unreadable.empty())) continue;
    std::vector<uint8_t> course, practice;
    if (!BigFileLoadBytes(&folder, "COURSE.DAT", course) ||
        (unreadable.empty() && !BigFileLoadBytes(&folder, "practice.dat", practice)))
      return ERR_FILENOTFOUND;
    // Values no course has are not taken: the course's own description stands.
    if (const std::string bad = unreadable.empty() ? PracticeFileProblem(practice.data(), practice.size()) : "";
        !bad.empty()) {
      NoteDamagedFile(what, bad, "its values are not used");
      practice.clear();
    }
    ParseCourseDescription(course.data(), course.size(), practice.data(), practice.size(), gDescription);
    return 0;
  }
}

int StartFrontEnd() {
  // The start got through: the next start is not a fail-safe one.
  Svc().preferences->Set(kPrefLaunching, 0);
  DemoRound = 0;
  if (TGame* g = CurrentGame()) {
    g->roundRunning = 0;
    // The golfers come back as their files hold them; one whose file was deleted since the last game no longer
    // plays (a professional has no file).
    g->players->ReloadGolferFiles(PlayersFolder());
    PathRecord players = Folders().players;
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (TPlayer* p = g->players->GetPlayer(s);
          p && (p->flags & kGolferTakesPart) && !(p->flags & kGolferNoFile) &&
          !FileExists(&players, (std::string(p->name, strnlen(p->name, sizeof p->name)) + ".amt").c_str())) {
        char line[96];
        std::snprintf(line, sizeof line, "Golfer %.40s left out: the golfer's file is gone", p->name);
        WriteLogLine(line);
        p->flags &= ~kGolferTakesPart;
      }
    g->SetDefaultCourse();
    g->SetUpPlayers();
    ResetKeepingGolfers(g);
    g->state.round = 0;
    g->state.hole = g->state.firstHole;
  }
  SaveLastGame();
  LoadAnimationShapesFromProgramDir("menus.viv", "menuvan.bin", MenuArchive(), 1);
  // The main menu stands behind the start-up's practice (an installation without the menus has none).
  if (Flags().NetStartup) {
    // The network screens are laid out for the game's screen, as the main menu is when it opens them.
    SetScreenLayout(true);
    ShowNetScreens(nullptr);
  } else if (FileExists(MenuArchive(), "menus.viv")) {
    ShowMainMenu();
  } else {
    // A damaged menus' archive (a folder in its place) is said in a box: no menu comes up to say it.
    NoteArchiveNotOpened(MenuArchive(), "menus.viv");
    if (const std::string noted = TakeNotedFiles(); !noted.empty()) ShowErrorText(noted.c_str(), false);
  }
  return 0;
}

void ShowMainMenu() {
  SetScreenLayout(true);
  Svc().sound->StopGolferFact();
  FlushInput();
  Svc().sound->StartMenuSounds();
  Svc().sound->RefreshMusic();
  ReplaceCurrentScreen(nullptr);
  auto* menu = new TMainMenuADV();
  ReplaceCurrentScreen(menu);
  MainMenuScreen = menu;
  // After the flush: input given before this line is dropped.
  WriteLogLine("Main menu opened");
}

void RedrawMainMenu() {
  if (MainMenuScreen) {
    MainMenuScreen->EraseAll(0);
    MainMenuScreen->DrawAll(0);
  } else if (!CurrentScreen) {
    ShowMainMenu();
  }
}

void BeginPlay(TGenericControlADV* control) {
  // A screen the start-up opened over the main menu (the network screens of a /NETWIRE start) stays up.
  if (!control && CurrentScreen && CurrentScreen != MainMenuScreen) return;
  if (!control && StartPanel != DemoPanel::kNone) {
    ShowPanelDemo(StartPanel);
    return;
  }
  if (!control && StartInMainMenu) {
    ShowMainMenu();
    if (StartInMainMenu == 2) ShowGolfersScreen(nullptr);
    if (StartInMainMenu == 3) ShowCoursesScreen(nullptr);
    if (StartScreenHook) StartScreenHook();
    return;
  }
  // The start opens on the main menu, with the last game's mode, course and golfers as Today's Game: Tee off plays
  // it, Saved Games resumes a saved round. Only an installation without the menus plays the practice hole.
  if (!control && FileExists(MenuArchive(), "menus.viv")) {
    if (!MainMenuScreen) ShowMainMenu();
    return;
  }
  TGame* game = CurrentGame();
  if (!game) {
    Svc().game->CreateGame(kModeStroke);
    game = CurrentGame();
  }
  if (!game) return;
  // Play started again begins a new game: a golfer who was out of the last one (a missed cut) plays it.
  const int n = TakingPart(!control);
  const int mode = game->mode;
  const char* notice = nullptr;
  if (mode == kModeSkins && n < 2) notice = "You need at least 2 players for a Skins Game.";
  else if (mode == kModeMatchPlay && n < 2) notice = "You need at least 2 players for match play.";
  else if (mode == kModeMatchPlay && n > 2) notice = "You can only have two players for match play.";
  else if (mode == kModeFourBall && n < 3) notice = "You need at least 3 players for a four ball match.";
  else if (mode == kModeFoursome && n < 3) notice = "You need at least 3 players for a foursomes match.";
  else if (mode == kModeShootout && n < 4) notice = "You need 4 players for a Shoot-Out.";
  else if (n < 1) notice = "You need to have at least 1 player in the Selected Golfers list.";
  if (notice) {
    // At start-up nobody waits for an answer: the main menu opens, where the golfers are chosen (when the
    // installation has the menus).
    if (!control) {
      if (FileExists(MenuArchive(), "menus.viv")) ShowMainMenu();
    } else {
      Notice(notice);
    }
    return;
  }
  StartPlay(control);
}

void StartPlay(TGenericControlADV* control) {
  TGame* game = CurrentGame();
  if (!game) return;
  const int mode = game->mode;
  // The driving range starts from its own menu, on the facility chosen there.
  const bool range = control && mode == kModeDrivingRange;
  if (range && !(DrivingRangeScreen && CurrentScreen == DrivingRangeScreen)) {
    ShowDrivingRangeMenu();
    return;
  }
  // A range game leaves the practice facility's folder as the game's course; any other mode is played on the
  // course that Today's Game shows.
  const CourseRecord* facility = GetDrivingRangeRecord();
  if (mode != kModeDrivingRange && facility && strcasecmp(game->courseName.c_str(), facility->folder) == 0)
    game->SetDefaultCourse();
  // The practice needs its course: without it the main menu stays (when the installation has the menus).
  if (!control && FindCourseByName("SEDGEFEN") < 0) {
    if (FileExists(MenuArchive(), "menus.viv")) ShowMainMenu();
    return;
  }
  if (!(mode == kModePractice && !DemoRound)) Svc().sound->FadeMenuSounds();
  game->players->ReloadGolferFiles(PlayersFolder());
  // The course's data must be here (its disc asked for); a cancelled prompt leaves the menu as it was.
  if (control && !range && !EnsureCourseData(1)) {
    Svc().sound->StartMenuSounds();
    control->Erase(0);
    control->Draw(0);
    return;
  }
  LoadCourseDescription();
  // The menus' music stops for a round unless music is wanted during play too.
  if (!(mode == kModePractice && !DemoRound) && Svc().sound->CheckMusicDisc(1) && !(SoundSettings() & kSoundMusic))
    Svc().sound->StopMusic();
  // What was refused on the way is said before the round takes the screen.
  TellNotedFiles();
  ReplaceCurrentScreen(nullptr);
  MainMenuScreen = nullptr;
  TeeOffButton = nullptr;
  ResetKeepingGolfers(game);
  // A new game has no saved game of its own: saving it must not offer to overwrite the one saved or looked at last.
  SetLastSavedGameNumber(0);
  // The round starts on the game's first hole: the back nine's is the tenth.
  if (mode != kModePractice && mode != kModeDrivingRange) game->state.hole = game->state.firstHole;
  if (!control) {
    // One hole of practice on SEDGEFEN.
    Svc().game->CreateGame(kModePractice);
    game = CurrentGame();
    if (!game) return;
    if (!game->SetCurrentCourseByName("SEDGEFEN")) game->courseName = "SEDGEFEN";
    game->state.holeCount = 1;
    const uint16_t hole = HoleOnCourse(kPracticeHole);
    game->state.firstHole = hole;
    game->state.hole = hole;
    if (auto* practice = dynamic_cast<TPracticeGame*>(game)) practice->SetHoleMask(6);
    game->ownPractice = 1;
  } else {
    // The game the screens set up: its mode, course, golfers and options (wind, shot clock and the rest).
    const std::string course = game->courseName;
    const uint32_t options = game->options, timeLimit = game->shotTimeLimit;
    Svc().game->CreateGame(mode);
    game = CurrentGame();
    if (!game) return;
    game->courseName = course;
    game->options = options;
    game->shotTimeLimit = timeLimit;
    if (DemoRound) {
      SetUpDemoHole(game);
      game->ownPractice = 1;
    }
    if (auto* facility = dynamic_cast<TDrivingRangeGame*>(game)) {
      facility->facility = static_cast<uint32_t>(ChosenRangeFacility());
      if (const CourseRecord* r = GetDrivingRangeRecord()) facility->courseName = r->folder;
    }
  }
  Svc().sound->FadeMenuSounds();
  game->SetCurrentPlayer(0);
  game->SetNetworkGame(0);
  char line[96];
  std::snprintf(line, sizeof line, "Round started: mode %d on %s, %d golfers%s", game->mode, game->courseName.c_str(),
                TakingPart(), DemoRound ? " (demonstration)" : "");
  WriteLogLine(line);
  SetScreenLayout(false);
  game->StartHole();
}

void ContinueAfterGame() {
  // What comes after the round is revealed with the wipe.
  SetPendingTransition(kTransitionWipe);
  TGame* ended = CurrentGame();
  if (ended) RoundEndNotice = std::exchange(ended->endNotice, {});
  const bool quit = QuitAfterGame || (ended && ended->endedByUser && !ended->continueAfterRound && !DemoRound);
  if (!FileExists(MenuArchive(), "menus.viv")) {
    // An installation without the menus has no main menu to come back to: the player's quit ends the program, any
    // other end plays the practice again.
    if (quit) {
      WriteLogLine("Round ended: the program ends");
      Loop().QuitRequest = 1;
    } else {
      WriteLogLine("Round ended: play starts again");
      gAfterRound = AfterRound::kPlayAgain;
    }
    return;
  }
  // Every round ends in the main menu, whether it was played out or left: the practice at start-up, the
  // demonstration, a round the player quit, one whose hole could not be loaded. The program ends from the menu.
  QuitAfterGame = 0;
  DemoRound = 0;
  WriteLogLine("Round ended: back to the main menu");
  gAfterRound = AfterRound::kMainMenu;
}

bool PlayAgainIfDue() {
  switch (std::exchange(gAfterRound, AfterRound::kNone)) {
    case AfterRound::kPlayAgain: BeginPlay(nullptr); return true;
    case AfterRound::kMainMenu: BackToMainMenu(); return true;
    default: return false;
  }
}

void ForgetAfterRound() { gAfterRound = AfterRound::kNone; }

void BackToMainMenu() {
  TGame* g = CurrentGame();
  // After network play the local game comes back, as when the network screens are left.
  if (g && g->IsNetworkGame()) {
    RestoreLocalGame();
    return;
  }
  // A practice the program started by itself was played on a game of its own: the game the player set up comes
  // back from its file (the start-up saved it before the practice began).
  if (g && g->ownPractice && Svc().game->LoadGameFile(&Folders().root, "LastGame.dat") == 0) g = CurrentGame();
  if (g) {
    g->endedByUser = 0;
    g->continueAfterRound = 1;
    g->holeLoadFailed = 0;
    g->ownPractice = 0;
    // The round as it ended stays in the game until the next Tee off sets it up afresh (the golfers kept, their cards
    // empty); a start resets the last game as well.
    g->SetDefaultCourse();
    SaveLastGame();
  }
  LoadCourseDescription();
  ShowMainMenu();
}

void SetQuitAfterGame() {
  // The demonstration's one hole ends in the main menu, not by ending the program.
  if (!DemoRound) QuitAfterGame = 1;
}

void ReturnToMainMenu() {
  Svc().sound->FadeMenuSounds();
  Svc().sound->StartMenuSounds();
  ShowMainMenu();
}

void RestoreLocalGame() {
  Svc().preferences->SaveFile();
  DemoRound = 0;
  TGame* g = CurrentGame();
  if (g) {
    g->players->ReloadGolferFiles(PlayersFolder());
    g->SetDefaultCourse();
    g->SetUpPlayers();
  }
  const int mode = g ? static_cast<int>(g->mode) : static_cast<int>(kModePractice);
  const bool local = mode <= kModeShootout || mode == kModeMatchPlay || mode == kModeFourBall || mode == kModeFoursome;
  if (g && local && !g->IsNetworkGame()) {
    g->SetDefaultCourse();
    if (SaveLastGame() != 0) FileDelete(&Folders().root, "LastGame.dat");
  } else {
    // The network's game goes: the local one comes back from its file, else a fresh practice game.
    if (LoadGameFile(&Folders().root, "LastGame.dat") != 0) {
      DeleteCurrentGame();
      Svc().game->CreateGame(kModePractice);
      if (TGame* fresh = CurrentGame()) {
        fresh->players->ReleaseAllTables();
        fresh->SetUpPlayers();
      }
    }
    if (TGame* restored = CurrentGame()) restored->SetDefaultCourse();
  }
  ShowErrorBox(LoadCourseDescription(), false);
  ShowMainMenu();
  // A round that ended under the player (the other side left) says so over the menu it came back to.
  if (const std::string notice = std::exchange(RoundEndNotice, {}); !notice.empty()) {
    WriteLogLine(("Round end told: " + notice).c_str());
    ShowMessageDialog(notice.c_str(), 1, 1, nullptr, 0, nullptr);
  }
}

void QuitGame() {
  ReplaceCurrentScreen(nullptr);
  MainMenuScreen = nullptr;
  Loop().QuitRequest = 1;
  Svc().preferences->SaveFile();
  GolferDataCleanUp(0);
  // The closing credits, until they have scrolled by or a key or a button ends them.
  RunCreditsScreen();
}

void ConfirmQuit(TGenericControlADV*) { ShowConfirmDialog("Are you sure?", QuitGame, RedrawMainMenu); }

// ---- the main menu ------------------------------------------------------------------------------------------------

TMainMenuADV::TMainMenuADV() : TMenuADV("bgmain.dct", "vex.fsh", 80, 80, MenuArchive()) {
  idleDeadline = CurrentTick + 120000;
  TeeOffButton = AddPictureButton("teeoff.fsh", 629, 235, BeginPlay, "Tee off", 1);
  AddPictureButton("butgolfr.fsh", 576, 297, ShowGolfersScreen, "Select which golfers will be competing", 1);
  AddPictureButton("butcours.fsh", 511, 376, ShowCoursesScreen, "Select which course will be played", 1);
  AddPictureButton("butmodes.fsh", 427, 430, ShowGameModesScreen, "Select between 9 modes of play", 1);
  AddPictureButton("butnet.fsh", 343, 466, ShowNetScreens,
                   "Compete over modem, LAN, or Internet", 1);
  constexpr uint32_t kRed = 0xFF1010;
  AddTextButton("Highlights", 260, 63, {'H', 'h'}, ShowHighlightsScreen, "Select and view any previously recorded shots", 1, kRed);
  AddTextButton("Options", 380, 63, {'O', 'o'}, OnOptions, "Adjust sounds and display settings", 1, kRed);
  AddTextButton("Saved Games", 492, 63, {'V', 'v'}, ShowSavedGamesScreen, "Resume playing any previously saved game", 1, kRed);
  AddTextButton("Quit", 635, 63, {'Q', 'q', kKeyEscape}, ConfirmQuit, "Exit the game", 2, kRed);
  helpText =
      "Main Menu\n\nToday's Game shows the game that Tee off starts: its mode, its course and its golfers. Click the "
      "course to choose another, a golfer to change the group, or one of your own golfers to change it.\n\nGolfers "
      "chooses who plays, Courses where, Game Modes how. Highlights replays recorded shots, Saved Games resumes a "
      "saved game, Options sets sounds and display.\n\nLeft alone for two minutes, the menu plays a hole by itself: "
      "press the space bar to stop it. Quit (or Esc) ends the program.";
  for (int i = 0; i < 7; ++i) {
    panel[i] = new TTextButtonADV(140, i == 0 ? 183 : 0, buffers[i], fonts[1], reinterpret_cast<uintptr_t>(this), 0, 1,
                                  0, kKindButton, kLive, 0, nullptr);
    panel[i]->alignment = 2;
    panel[i]->SetUserWord(static_cast<uint32_t>(i));
    panel[i]->SetMenuSound(0);
    panel[i]->clickHandler = OnMenuButton;
    AddHandler(panel[i]);
  }
}

TMainMenuADV::~TMainMenuADV() {
  if (MainMenuScreen == this) MainMenuScreen = nullptr;
  TeeOffButton = nullptr;
}

bool TMainMenuADV::StartDemonstration() {
  TGame* g = CurrentGame();
  const int pros = GolferRosterSize();
  if (!g || !g->players || pros <= 0 || !TeeOffButton) return false;
  // A professional at random, whose data is here, on a course whose data is here without asking for a disc.
  const RosterSlot* slot = GolferRosterSlot(4 + Svc().scene->Random15() % pros);
  if (!slot || !slot->present || !EnsureCourseData(0)) return false;
  DemoRound = 1;
  // Only a press made during the demo ends it.
  Input().pressesFlushed = 0;
  Svc().sound->FadeMenuSounds();
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = g->players->GetPlayer(s)) p->flags &= ~kGolferTakesPart;
  g->SetCurrentPlayer(0);
  const int pro = FindRosterProfessional(slot->name);
  const std::string course = g->courseName;
  Svc().game->CreateGame(kModePractice);
  g = CurrentGame();
  if (!g) return false;
  g->courseName = course;
  g->players->Reset();
  SeatProfessional(*g->players, 0, pro, slot->name);
  gDemoHole = Svc().scene->Random15() % 18;
  SetUpDemoHole(g);
  // The Tee off button's click, as the fire protocol delivers it.
  TeeOffButton->PostFire();
  return true;
}

int TMainMenuADV::OnIdle() {
  if (Display().VideoSettingsChanged) {
    Display().VideoSettingsChanged = 0;
    ShowMessageDialog("The video settings you selected are not supported by this computer. The settings were changed "
                      "to the best ones available.",
                      1, 1, nullptr, 0, nullptr);
    RedrawMainMenu();
  }
  const uint32_t now = CurrentTick;
  if (!DemoRound && !Flags().NoDemo && static_cast<int32_t>(now - idleDeadline) > 0 && now - Input().LastInputTime > 120000) {
    if (StartDemonstration()) return 1;
    idleDeadline = now + 120000;
  }
  if (DemoRound) return 1;
  return TMenuADV::OnIdle();
}

void TMainMenuADV::OnOptions(TGenericControlADV*) {
  ShowPrefsDialog();
  RedrawMainMenu();
}

void TMainMenuADV::OnMenuButton(TGenericControlADV* control) {
  if (!control) return;
  switch (control->userWord) {
    case 0: ShowGameModesScreen(control); break;
    case 1: ShowCoursesScreen(control); break;
    case 2: ShowGolfersScreen(control); break;
    case 3: case 4: case 5: case 6: {
      // The golfer editor, for a golfer of the player's own.
      auto* menu = control->Owner<TMainMenuADV>();
      if (!menu) break;
      const std::string name = menu->buffers[control->userWord];
      ShowGolferEditor(name.c_str(), 1);
      break;
    }
    default: break;
  }
}

void KeepRosterName(TPlayer* player, const playerInfo_s& record) {
  if (player) std::memcpy(player->name, record.name, sizeof player->name);
}

bool IsEditableGolfer(const char* name) { return !name || FindRosterProfessional(name) < 0; }

void TMainMenuADV::UpdateTodaysGame() {
  DrawLabel(titleFonts[1], titleFonts[1], "Today's Game", 138, 157, 0xFFFFFF, 0x3F3F3F, nullptr, false, true);
  const MARect area{138, 180, 500, 300};
  ImageRecord* background = RoleImage(kRoleErase);
  if (background && DrawnImage()) BlitImage(DrawnImage(), area, background, area);
  FontSelect(fonts[1], nullptr, kAlignLeft, 0, 0, 0, 0);
  const int32_t line = FontHeight() + 2;
  int32_t x = 140, y = 183;
  TGame* g = CurrentGame();
  const int mode = g ? g->mode : 0;
  FormatGameTitle(buffers[0], sizeof buffers[0]);
  panel[0]->SetAnchor(x, y);
  panel[0]->SetText(buffers[0]);
  y += line;
  if (mode != kModeDrivingRange) {
    CourseRecord r{};
    const int n = g ? FindCourseByName(g->courseName.c_str()) : -1;
    GetCourseInfo(n < 0 ? 0 : n, &r);
    std::string title = r.title;
    title = title.substr(0, title.find('^'));
    std::snprintf(buffers[1], sizeof buffers[1], "at %s", title.c_str());
    panel[1]->SetAnchor(x, y);
    panel[1]->SetText(buffers[1]);
    panel[1]->Show(1, 0);
  } else {
    panel[1]->Show(0, 0);
  }
  y += line;
  std::snprintf(buffers[2], sizeof buffers[2], "Golfers: ");
  panel[2]->SetAnchor(x, y);
  panel[2]->SetText(buffers[2]);
  x += FontStringWidth("Golfers: ", 0);
  for (int s = 0; s < 4; ++s) {
    TTextButtonADV* b = panel[3 + s];
    buffers[3 + s][0] = 0;
    const TPlayer* p = g && g->players ? g->players->GetPlayer(s) : nullptr;
    if (p && (p->flags & kGolferTakesPart)) {
      std::snprintf(buffers[3 + s], sizeof buffers[3 + s], "%.15s", p->name);
      b->SetAnchor(x, y);
      b->SetText(buffers[3 + s]);
      b->Show(1, 0);
      b->clickHandler = IsEditableGolfer(p->name) ? OnMenuButton : nullptr;
      y += line;
    } else {
      b->SetText("");
      b->Show(0, 0);
    }
  }
  AddDirtyRect(MARect{138, 150, 500, 300});
}

void TMainMenuADV::DrawAll(int flag) {
  DrawLabel(titleFonts[2], titleFonts[2], "Main Menu", 147, 105, 0xAA0000, 0x3F3F3F, nullptr, false, true);
  UpdateTodaysGame();
  TMenuADV::DrawAll(flag);
}
