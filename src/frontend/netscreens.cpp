/*
 * Leads the player from the main menu into network play. EnterNetPlay goes to the connection
 * screen when a net golfer is found and to the golfer editor otherwise; the editor's closing
 * callback then picks the connection screen or the main menu. The connection screen's buttons open
 * the modem screen, create a comm layer and enter the lobby, or bring up the configuration screen,
 * which keeps its choices as registry settings. Button handlers are plain functions, so they reach
 * the open screen through global pointers that the constructors set and the destructors clear.
 */
#include "frontend/netscreens.h"

#include <cstring>

#include "app/gameapp.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/golfereditor.h"
#include "frontend/modemplay.h"
#include "frontend/netgames.h"
#include "frontend/textbutton.h"
#include "net/commlayer.h"
#include "net/netgolfer.h"
#include "net/tapimgr.h"

TNetConnADV* NetConnectionScreen = nullptr;
TNetConfigADV* NetConfigScreen = nullptr;
int32_t ModemChosen = 0;

// Where the screens keep the LAN protocol and the chosen modem, below the product key.
constexpr const char* kProtocolSetting = R"(Network\Protocol)";
constexpr const char* kLineDeviceSetting = R"(Modem\LineDevice)";

namespace {

// Set on every entry to network play and cleared when the connection screen opens, so it is still
// true only while the golfer editor runs ahead of that screen.
bool gFirstEntry = false;  // no net golfer existed when network play was entered
bool gAutoConnect = true;  // a /NETWIRE start goes on to the online service once

constexpr uint32_t kTitle = 0x9D00C0, kTitleShadow = 0x372656;

void SetScreenButtonColours(TTextButtonADV* b) { b->SetColors(0xE0E0E0, 0xAAAAAA, kTitle, 0xF0F0F0); }

void BackToMainMenu(TGenericControlADV*) { ReturnToMainMenu(); }

void ConfigCancelClicked(TGenericControlADV*) { ShowNetConnectionScreen(); }
void OpenConfig(TGenericControlADV*) { ShowNetConfigScreen(); }
void EditNetGolfer(TGenericControlADV*) { ShowNetGolferSetup(1); }
void ModemClicked(TGenericControlADV*) {
  ModemChosen = 1;
  ShowModemScreen();
  // Without a usable modem the connection screen stays, under the notice.
  if (NetConnectionScreen) {
    // Reached only while the screen object still exists, since its destructor nulls the pointer;
    // that is why the pointer is tested again after ShowModemScreen returns.
    NetConnectionScreen->EraseAll(0);
    NetConnectionScreen->DrawAll(0);
  }
}

// Needs a comm layer already created, because CommObject is used without a test. ModemChosen is
// reset here since an earlier press of Modem may have left it at 1.
void EnterLobby(int type) {
  ModemChosen = 0;
  net::CommObject->SetNotifyQueue();
  EnterNetGames(type);
}

void InternetClicked(TGenericControlADV*) {
  if (!net::CreateCommLayer(0)) return;
  EnterLobby(0);
}

// The stored protocol number doubles as the comm type: a stored 2 creates layer 2 and enters the
// lobby as type 2. Type 0 is left to the Internet button.
void LanClicked(TGenericControlADV*) {
  if (!net::CreateCommLayer(StoredLanProtocol())) {
    ShowConfirmDialog("Failed to initialize network.", nullptr, nullptr);
    if (NetConnectionScreen) {
      NetConnectionScreen->EraseAll(0);
      NetConnectionScreen->DrawAll(0);
    }
    return;
  }
  EnterLobby(StoredLanProtocol());
}

void ConfigSaveClicked(TGenericControlADV*) {
  TNetConfigADV* s = NetConfigScreen;
  if (!s) return;
  const ListEntry* protocol = s->protocols->Current();
  // The row values are the protocol numbers themselves, 1 or 2; with no current row, 1 is written.
  WriteSetting(kProtocolSetting, static_cast<DWORD>(protocol ? protocol->value : 1));
  const ListEntry* modem = s->modems->Current();
  if (!modem) {
    ShowConfirmDialog("Select a modem to use.", nullptr, nullptr);
    s->EraseAll(0);
    s->DrawAll(0);
    return;
  }
  // The placeholder row is not a device, so the device id stored earlier survives a save made
  // while no modem was detected.
  if (modem->value != kNoModemValue) WriteSetting(kLineDeviceSetting, static_cast<DWORD>(modem->value));
  ShowNetConnectionScreen();
}

// Frees the pictures that ShowNetGolferSetup loaded, whichever way the editor closed. Leaving
// without saving returns to the main menu only on the way in; a cancelled edit begun from the
// connection screen goes back to that screen.
void NetGolferSetupClosed(bool saved) {
  FreeGolferPictures();
  if (!saved && gFirstEntry) {
    ReturnToMainMenu();
    return;
  }
  ShowNetConnectionScreen();
}

// Choosing a row has no effect of its own; ConfigSaveClicked reads the current rows when the
// player saves.
void NoRowAction(TListBoxADV*, ListEntry*) {}

}  // namespace

// The result is 1 or 2 even when the setting is missing or holds, say, 5. Callers rely on this
// range, using it as a comm type and, less one, as a row of the protocol list.
int StoredLanProtocol() {
  DWORD value = 0;
  if (!ReadSetting(kProtocolSetting, &value) || (value != 1 && value != 2)) return 1;
  return static_cast<int>(value);
}

// ---- the connection screen --------------------------------------------------------------------------------------

TNetConnADV::TNetConnADV() : TMenuADV("bgnetcon.dct", "vex.fsh", 80, 80, MenuArchive()) {
  NetConnectionScreen = this;
  struct Row {
    const char* caption;
    int32_t x, y;
    uint16_t key;
    const char* help;
    int sound;
    ClickHandler handler;
  };
  static const Row kChoices[] = {
      {"Modem", 329, 225, 'd', "Host or join a modem game", 1, ModemClicked},
      {"LAN", 329, 289, 'l', "Host or join a game on a Local Area Network", 1, LanClicked},
      {"Internet", 329, 353, 'i', "Host or join an Internet game", 1, InternetClicked},
  };
  for (const Row& r : kChoices) {
    // The choices keep the button's own colours but for the pressed one.
    TTextButtonADV* b = AddTextButton(r.caption, r.x, r.y, {r.key}, r.handler, r.help, r.sound, 0);
    b->SetColors(0, 0, 0, 0xF0F0F0);
    // Kept so that DrawAll can fire this button itself on a network start; the handler identifies
    // the row.
    if (r.handler == InternetClicked) internetButton = b;
  }
  SetScreenButtonColours(
      AddTextButton("Cancel", 230, 63, {'c', kKeyEscape}, BackToMainMenu, "Return to Main Menu", 2, kTitle));
  SetScreenButtonColours(AddTextButton("Configuration", 370, 63, {'o'}, OpenConfig,
                                       "Set preferences for modem and network", 1, kTitle));
  SetScreenButtonColours(
      AddTextButton("Golfer Setup", 550, 63, {'g'}, EditNetGolfer, "Setup the net golfer", 1, kTitle));
  helpText =
      "Net Connection\n\nModem plays one other golfer over the telephone line. LAN finds the games of your local "
      "network, Internet those of the online golf service.\n\nConfiguration chooses the LAN protocol and the modem; "
      "Golfer Setup edits the golfer you play with on the network.";
}

TNetConnADV::~TNetConnADV() {
  // Cleared only if it still names this object, so a newer screen that has registered itself is
  // not lost.
  if (NetConnectionScreen == this) NetConnectionScreen = nullptr;
}

void TNetConnADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  DrawLabel(titleFonts[2], titleFonts[2], "Net Connection", 137, 105, kTitle, kTitleShadow, nullptr, false, true);
  if (Flags().NetStartup && gAutoConnect) {
    // Cleared before the button fires, so neither a redraw nor a later return to this screen
    // connects a second time.
    gAutoConnect = false;
    internetButton->PostFire();
  }
}

// ---- the configuration screen -----------------------------------------------------------------------------------

TNetConfigADV::TNetConfigADV() : TMenuADV("bgconfig.dct", "vex.fsh", 80, 80, MenuArchive()) {
  NetConfigScreen = this;
  auto list = [&](int32_t x, int32_t y, int32_t width, const char* help) {
    auto* l = new TListBoxADV(reinterpret_cast<uintptr_t>(this), x, y, width, 4, fonts[2], 0x1A0);
    l->entryHandler = NoRowAction;
    l->SetMenuSound(0);
    SetControlHelp(l, help);
    AddHandler(l);
    return l;
  };
  protocols = list(274, 204, 200, "Select the protocol you want to use for LAN connections");
  modems = list(274, 358, 526, "Select the modem you want to use");
  SetScreenButtonColours(AddTextButton("Cancel", 230, 63, {'c', kKeyEscape}, ConfigCancelClicked,
                                       "Return to previous screen without saving changes", 2, kTitle));
  SetScreenButtonColours(
      AddTextButton("Save Changes", 370, 63, {'s'}, ConfigSaveClicked, "Save your configuration.", 1, kTitle));
  // Must follow the creation of both lists, which it fills through the member pointers.
  FillLists();
  helpText =
      "Configuration\n\nLAN Protocol is the protocol LAN games use. Modem is the modem that modem games dial and "
      "answer with.\n\nSave Changes keeps both; Cancel returns without changing them.";
}

TNetConfigADV::~TNetConfigADV() {
  if (NetConfigScreen == this) NetConfigScreen = nullptr;
}

void TNetConfigADV::FillLists() {
  protocols->Add("TCP/IP", 1);
  protocols->Add("IPX/SPX", 2);
  // Rows were added in protocol order, so the row is the number less one: IPX/SPX, stored as 2, is
  // row 1.
  protocols->Select(StoredLanProtocol() - 1, false);
  // Used only to list the devices; the object lives no longer than this call.
  net::TapiMgr tapi;
  const int started = tapi.Initialize(nullptr, false);
  // Versions are negotiated only when Initialize reports neither of the two failures. Either
  // failure, or a count of zero, leaves the placeholder as the single row.
  if (started == net::TapiMgr::kNoDevices || started == net::TapiMgr::kNoTelephony || tapi.NegotiateVersions() == 0) {
    modems->Add("<no modem detected>", kNoModemValue);
    modems->Select(0, false);
    return;
  }
  DWORD chosen = 0;
  const bool stored = ReadSetting(kLineDeviceSetting, &chosen);
  for (int i = 0; i < tapi.DeviceCount(); ++i) {
    const net::TapiMgr::Device* d = tapi.GetDevice(i);
    modems->Add(d->name, static_cast<int32_t>(d->id));
    // Each device adds one row in order, so its index is also its row. The match is by device id,
    // not position; if the stored id is not among the devices, no row is selected here.
    if (stored && d->id == chosen) modems->Select(i, false);
  }
}

void TNetConfigADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  DrawLabel(titleFonts[2], titleFonts[2], "Configuration", 142, 105, kTitle, kTitleShadow, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "LAN Protocol", 310, 161, kTitle, kTitleShadow, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Modem", 312, 317, kTitle, kTitleShadow, nullptr, false, true);
}

// ---- entry ---------------------------------------------------------------------------------------------------------

void ShowNetScreens(TGenericControlADV*) { EnterNetPlay(); }

void EnterNetPlay() {
  Svc().sound->FadeMenuSounds();
  Svc().sound->StartClubhouseSounds();
  gFirstEntry = true;
  // A start made ready for the online service (by its launcher) is told in the log, for whoever looks into a failure.
  WriteLogLine(Flags().onlineReady ? "Network play entered: internet-ready start" : "Network play entered");
  char players[MAX_PATH];
  // Set before the golfer search below; if the path cannot be built, the folder keeps its earlier
  // value.
  if (PathJoin(&Folders().players, nullptr, players, sizeof players)) net::NetGolferFolder = players;
  if (net::FindAnyNetGolfer(NetGolferName)) ShowNetConnectionScreen();
  else ShowNetGolferSetup(0);
}

void ShowNetConnectionScreen() {
  ReplaceCurrentScreen(nullptr);
  // From here on, leaving the golfer editor without saving comes back to this screen instead of
  // the main menu.
  gFirstEntry = false;
  ReplaceCurrentScreen(new TNetConnADV());
  WriteLogLine("Net connection screen opened");
}

void ShowNetConfigScreen() {
  ReplaceCurrentScreen(nullptr);
  ReplaceCurrentScreen(new TNetConfigADV());
}

void ShowNetGolferSetup(int editing) {
  // The roster's pictures stay loaded from here until the editor has closed and said how.
  LoadGolferPictures();
  // Registered before the editor opens, so the callback is in place however soon the editor
  // closes.
  SetNetGolferEditorClosed(NetGolferSetupClosed);
  ShowNetGolferEditor(editing ? NetGolferName : nullptr);
}
