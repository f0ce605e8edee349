// One line per screen or dialog: its name, how it opens over the main menu, and what it shows.
#include "screens.h"

#include <cstdio>

#include "app/gameapp.h"
#include "course/savedfiles.h"
#include "frontend/cameradialogs.h"
#include "frontend/clubs.h"
#include "frontend/frontend.h"
#include "frontend/golfereditor.h"
#include "frontend/screens.h"
#include "frontend/highlights.h"
#include "frontend/options3d.h"
#include "frontend/gamemodes.h"
#include "frontend/lobbydlg.h"
#include "frontend/modemplay.h"
#include "frontend/netclub.h"
#include "frontend/netgames.h"
#include "frontend/netscreens.h"
#include "frontend/savedgames.h"
#include "frontend/scorecard.h"
#include "frontend/settingsdlg.h"
#include "frontend/tourneydlg.h"
#include "net/sessmgr.h"

namespace {

// The first demo saved game (a round half way) becomes the current game, so that cards and tables have scores.
void WithSavedGame() { LoadSavedGame(1); }

// A game advertised to the lobby, as the session layer hands it on (owner 0: a game; id 0: a tournament).
void Advertise(uint32_t id, uint32_t owner, const char* name, int type, int level) {
  net::SessionEntry e;
  e.setId(id);
  e.setOwner(owner);
  std::snprintf(e.name(), 32, "%s", name);
  e.bytes[0x2c] = static_cast<uint8_t>(type);
  e.bytes[0x2e] = static_cast<uint8_t>(level);
  if (NetGamesScreen)
    NetGamesScreen->HandleCommMessage(net::NotifySessionAdvert, reinterpret_cast<uintptr_t>(NewSessionAdvertBody(e, true)),
                                      12 + net::kSessionEntrySize);
}

// The lobby with a game and a tournament whose groups (its sub-list) are open.
void LobbyWithATournament() {
  ShowNetGamesScreen();
  Advertise(11, 0, "Ada's round", 3, 1);
  Advertise(0, 40, "Autumn Cup", 0, 2);
  Advertise(41, 40, "Group A", 0, 2);
  Advertise(42, 40, "Group B", 0, 2);
  if (NetGamesScreen) {
    NetGamesScreen->ToggleGroups(40);
    NetGamesScreen->EraseAll(0);
    NetGamesScreen->DrawAll(0);
  }
}

// The game modes screen on the Skins Game row: its badge hangs lower than the others.
void GameModesOnSkins() {
  ShowGameModesScreen(nullptr);
  if (GameModesScreen)
    for (int r = 0; r < GameModesScreen->list->Size(); ++r)
      if (GameModesScreen->list->At(r)->text == "Skins Game") GameModesScreen->list->Select(r, true);
}

// The golfers screen showing a user golfer whose name is longer than the portrait is wide.
void GolfersWithALongName() {
  ShowGolfersScreen(nullptr);
  if (!GolfersScreen) return;
  GolfersScreen->users->Add("Maximilian Featherstonehaugh", 0);
  GolfersScreen->users->Select(GolfersScreen->users->Size() - 1, false);
  GolfersScreen->DrawAll(0);
}

// The golfer editor after its swing type was stepped to "Pro swing": the power guide row greys out in place.
void EditorAfterASwingTypeStep() {
  ShowGolfersScreen(nullptr);
  ShowGolferEditor("Ada Lark", 0);
  if (GolferEditor) GolferEditor->rows[TGolferEditADV::kSwing]->Fire();
}

// The clubs dialog over the golfer editor, for the first demo golfer.
void ClubsOverTheEditor() {
  ShowGolferEditor("Ada Lark", 1);
  static playerInfo_s golfer;
  golfer.MakeDefaultGolfer(0, true);
  ShowClubsDialog(golfer);
}

}  // namespace

const std::vector<ShowableScreen>& ShowableScreens() {
  static const std::vector<ShowableScreen> screens = {
      {"mainmenu", [] {}, "the main menu"},
      {"golfers", [] { ShowGolfersScreen(nullptr); }, "the golfer selection screen"},
      {"courses", [] { ShowCoursesScreen(nullptr); }, "the course selection screen"},
      {"scorecard", [] { WithSavedGame(); ShowScoreCardDialog(kCardInteractive); }, "the score card dialog"},
      {"scorecard-back9", [] { WithSavedGame(); CardFrontNine = 0; ShowScoreCardDialog(kCardShownOnce); }, "the card's back nine, shown once"},
      {"stats", [] { WithSavedGame(); ShowStatsDialog(); }, "the statistics dialog"},
      {"standings", [] { LoadSavedGame(2); ShowTourneyStandings(0, 3, 0); }, "the tournament standings of a round"},
      {"standings-final", [] { LoadSavedGame(2); ShowTourneyStandings(0, 2, 0); }, "the final standings"},
      {"savedgames", [] { ShowSavedGamesScreen(nullptr); }, "the saved games screen"},
      {"highlights", [] { ShowHighlightsScreen(nullptr); }, "the highlights screen on the demo's saved shots"},
      {"options3d", [] { Show3dOptionsDialog(); }, "the 3D options dialog"},
      {"gamemodes", [] { ShowGameModesScreen(nullptr); }, "the game modes screen"},
      {"preferences", [] { ShowPreferencesDialog(); }, "the main menu's Options dialog"},
      {"playersettings", [] { WithSavedGame(); ShowPlayerSettingsDialog(); }, "the golfer's Setup dialog of the round"},
      {"screenlayout", [] { WithSavedGame(); ShowScreenLayoutDialog(); }, "the round's screen layout dialog"},
      {"sound", [] { ShowSoundDialog(); }, "the round's sound options dialog"},
      {"netconnection", [] { ShowNetConnectionScreen(); }, "the net connection screen"},
      {"netconfig", [] { ShowNetConfigScreen(); }, "the net configuration screen (LAN protocol, modem)"},
      {"modem", [] { ShowModemScreen(); }, "the modem play screen with the demo phone book"},
      {"modemhost", [] { ShowModemScreen(); int t = 1, l = 0, c = 0; ShowCreateModemGameDialog(&t, &l, &c); }, "the modem host's game dialog"},
      {"lobby", [] { ShowNetGamesScreen(); }, "the net games lobby (no network: its own room only)"},
      {"newgame", [] { ShowNetGamesScreen(); NewGameChoice c; ShowNewGameDialog(false, &c); }, "the lobby's new game dialog"},
      {"clubhouse", [] { ShowNetHostScreen(); }, "the host's network clubhouse (no network: alone)"},
      {"login", [] { ShowNetGamesScreen(); CLoginDialog d; d.RunModalLoop(); }, "the lobby's tournament login"},
      {"connectstatus", [] { ShowNetGamesScreen(); static CConnectStatusDialog* shown = new CConnectStatusDialog(); shown->DrawAll(0); },
       "the lobby's status while the online server is being reached"},
      {"lobby-tournament", LobbyWithATournament, "the lobby with a tournament's groups open (its sub-list)"},
      {"credits", [] { RunCreditsScreen(); }, "the closing credits"},
      {"mainmenu-help", [] { if (MainMenuScreen) ShowHelpTextDialog(MainMenuScreen->helpText, nullptr); },
       "the main menu's help text (F1)"},
      {"gamemodes-skins", GameModesOnSkins, "the game modes screen on the Skins Game"},
      {"golfers-longname", GolfersWithALongName, "the golfers screen showing a long name under the portrait"},
      {"editor", [] { ShowGolfersScreen(nullptr); ShowGolferEditor("Ada Lark", 0); }, "the golfer editor on a demo golfer"},
      {"neweditor", [] { ShowGolfersScreen(nullptr); ShowGolferEditor(nullptr, 0); }, "the golfer editor for a new golfer"},
      {"neteditor", [] { ShowNetConnectionScreen(); ShowNetGolferEditor(nullptr); }, "the net golfer's editor"},
      {"editor-proswing", EditorAfterASwingTypeStep, "the golfer editor after a step of its swing type"},
      {"clubs", ClubsOverTheEditor, "the clubs dialog over the golfer editor"},
      {"camera", [] { WithSavedGame(); ShowCameraPositionDialog(); }, "the camera position dialog"},
      {"changeview", [] { WithSavedGame(); ShowChangeViewDialog(0); }, "the change view dialog"},
  };
  return screens;
}
