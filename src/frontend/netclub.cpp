/*
 * Runs the room where networked golfers gather before a round: one screen for the hosting machine
 * and one for a joining machine, over a base that holds the chat and the description of the game.
 * An idle pass takes at most one message from the comm queue, and its code decides what the two
 * golfer lists show or whether the clubhouse is left. The host changes the group and sends out
 * each change, and the joiners' lists follow those messages. Tee Off leads to a start exchange
 * that a joiner answers from its set-up messages. When it succeeds, both sides finish through
 * HandOverToNetRound.
 */
#include "frontend/netclub.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "app/gameapp.h"
#include "course/preferences.h"
#include "framework/core/commqueue.h"
#include "framework/core/errors.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/graphicbutton.h"
#include "frontend/shellanim.h"
#include "frontend/netgames.h"
#include "frontend/textbutton.h"
#include "golf/game.h"
#include "net/commlayer.h"
#include "net/netgolfer.h"
#include "net/netstart.h"
#include "net/sessmgr.h"
#include "net/sockcomm.h"
#include "net/sockwindow.h"
#include "platformlib/core/byteorder.h"
#include "framework/core/utils.h"

TNetClubADV* ClubhouseScreen = nullptr;
// Becomes 1 when a joiner answers the host's request for its golfer, or when the host prepares the
// round. A cancel, a closed server, a lost host link or operator text at the host sets it back to
// 0. A start that succeeds leaves it at 1 here.
uint32_t NetGameStarting = 0;
// Kept as raw bytes and read at fixed offsets by DescriptionLine: owner id at 4, a 32-byte name at
// 8, game type at 0x2c, level at 0x2e and shot clock at 0x30, the numbers of four bytes being
// little-endian.
uint8_t CurrentSessionEntry[204] = {};

namespace {

constexpr uint32_t kTitle = 0x9D00C0, kTitleShadow = 0x372656;
// All in milliseconds: a minute each for the machines to connect to each other and for the golfer
// records, then 30 seconds for the host's start and 20 for a joiner's wait.
constexpr uint32_t kMeshWaitMs = 60000, kRecordWaitMs = 60000, kStartWaitMs = 30000, kJoinStartWaitMs = 20000;
// Both sides must agree on this word: the host sends it to the golfers left in the Pro Shop, and
// the joiner's HandleSetUpMessage takes it as the sign to leave.
constexpr uint32_t kCancelStart = 0x1413;

// Host: a start under way, and the clubhouse already left.
bool gStarting = false, gLeft = false;
// Join: the round started from this clubhouse.
bool gRoundStarted = false;

MemHandle ClubFont() { return LoadFrontEndFont("arial9.ffn"); }

// Null when there is no comm object or it is of another kind, so callers test the result before
// they send.
net::CSockComm* SockComm() { return dynamic_cast<net::CSockComm*>(net::CommObject); }

uint32_t LocalId() { return net::CommObject ? net::CommObject->GetLocalId() : 0; }

// Logged too, so that a run of the program shows how a start or a stay in the clubhouse ended.
void Notice(const char* text, const char* title = nullptr) {
  WriteLogLine((std::string("Clubhouse notice: ") + text).c_str());
  ShowMessageDialog(text, 1, 1, title, 0, nullptr);
}

// Builds "Ann (7)" from the name Ann and number 7. EntryOfRow takes the same form apart again, so
// the two must change together.
std::string GolferRow(const char* name, unsigned number) {
  char row[48];
  std::snprintf(row, sizeof row, "%s (%u)", name, number);
  return row;
}

// The entry back from a row: the name before " (", the number in the brackets.
net::GolferEntry EntryOfRow(const ListEntry& row, bool onTee) {
  // The list rows are the host's only record of the group here, so an entry is rebuilt from the
  // row's text and value. Flag 2 marks a golfer on the tee, and the joiner sorts the entries into
  // its lists by that bit.
  net::GolferEntry e;
  e.playerId = static_cast<uint32_t>(row.value);
  e.flags = onTee ? 2 : 0;
  // The last bracket is the one that counts, so a name may hold brackets itself: "Al (Jr) (12)"
  // gives the name "Al (Jr)" and the number 12.
  const size_t open = row.text.rfind('(');
  std::string name = row.text.substr(0, open == std::string::npos ? row.text.size() : open);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  net::SetGolferName(e, name.c_str());
  unsigned number = 0;
  if (open != std::string::npos && std::sscanf(row.text.c_str() + open + 1, "%u", &number) == 1)
    e.golferId = static_cast<uint16_t>(number);
  return e;
}

// Rows hold the player id as a signed value, so it is cast back before the comparison; an id with
// its top bit set still matches. Gives -1 when no row has the id.
int RowOfPlayer(TListBoxADV* list, uint32_t id) {
  for (int r = 0; r < list->Size(); ++r)
    if (static_cast<uint32_t>(list->At(r)->value) == id) return r;
  return -1;
}

void Redraw(TListBoxADV* list) {
  list->Erase(0);
  list->Draw(0);
}

// Moves a golfer's row between the lists, keeping its text and player id.
void MoveRow(TListBoxADV* from, TListBoxADV* to, uint32_t id) {
  const int r = RowOfPlayer(from, id);
  // An id that is not in the source list changes nothing, so a repeated ready or not-ready message
  // has no effect.
  if (r < 0) return;
  from->Erase(0);
  to->Erase(0);
  // The row is added before the old one is removed, because its text and value are read from the
  // old row.
  to->Add(from->At(r)->text, from->At(r)->value);
  from->Remove(from->At(r));
  from->Draw(0);
  to->Draw(0);
}

// Serves the Cancel button and also the failed starts, timeouts and lost links, which call it
// without a control. The virtual LeaveClubhouse then does the host's or the joiner's own way out.
void ClubhouseCancelClicked(TGenericControlADV* = nullptr) {
  NetGameStarting = 0;
  if (ClubhouseScreen) ClubhouseScreen->LeaveClubhouse();
}

void ChatSendClicked(TGenericControlADV* control) {
  auto* box = static_cast<TClickFocusEditBoxADV*>(control);
  if (box->Text().empty()) return;
  char line[84];
  std::snprintf(line, sizeof line, "%s: %s", NetGolferName, box->Text().c_str());
  if (net::CSockComm* comm = SockComm()) comm->SendChatText(line);
  // The box is emptied even when there was no socket link to send the line over.
  box->Erase(0);
  box->SetText("");
  box->Draw(0);
}

void NoRowAction(TListBoxADV*, ListEntry*) {}

// The host asks for this machine's golfer: the start is under way, and voice waits until it is over.
void SendPlayerInfo(uint32_t host) {
  Svc().network->SetVoiceSuspended(true);
  NetGameStarting = 1;
  net::AnswerPlayerInfoRequest(host);
}


// The game's own music stops with the menus unless the player keeps music on for the round.
void StopMenuMusic() {
  if (Svc().sound->CheckMusicDisc(0) && !(SoundSettings() & kSoundMusic)) Svc().sound->StopMusic();
}

// Null when no clubhouse is open or when the open one is the joiner's, which is why the handlers
// below check it.
TNetHostADV* Host() { return dynamic_cast<TNetHostADV*>(ClubhouseScreen); }

void ProShopListClicked(TListBoxADV* list, ListEntry*) {
  TNetHostADV* host = Host();
  if (!host) return;
  // A click in one list drops the selection in the other, so the buttons follow the list that was
  // clicked last.
  host->onTee->Select(-1, false);
  Redraw(host->onTee);
  // With this input bit set the click moves the golfer at once; otherwise it only selects the row
  // and refreshes the buttons. AddSelected checks the group limits itself, since this way in does
  // not pass through the Add button.
  if (list->inputBits & 8) host->AddSelected();
  else host->UpdateGroupButtons();
}

void TeeListClicked(TListBoxADV* list, ListEntry*) {
  TNetHostADV* host = Host();
  if (!host) return;
  host->proShop->Select(-1, false);
  Redraw(host->proShop);
  if (list->inputBits & 8) host->RemoveSelected();
  else host->UpdateGroupButtons();
}

void AddGolferClicked(TGenericControlADV*) {
  if (TNetHostADV* host = Host()) host->AddSelected();
}
void RemoveGolferClicked(TGenericControlADV*) {
  if (TNetHostADV* host = Host()) host->RemoveSelected();
}
void TeeOffClicked(TGenericControlADV*) {
  if (TNetHostADV* host = Host()) host->TeeOff();
}

}  // namespace

// Models are settled before the data is prepared, so that the data belongs to the golfers that
// will really be shown. Both sides call this before the round starts, and a false result stops
// their start.
bool PrepareNetGolfers(TGame* game) {
  if (!game) return false;
  // A golfer of another machine may wear a model this installation lacks: it plays in one this machine has.
  if (game->AssignGolferModels())
    Notice("Another player has selected a golfer not included on this CD. Substitute animations will be used.");
  return PrepareGolferData() != 0;
}

// The last step of a successful start on either side. The screen that called it has been replaced
// when it returns, so its callers return at once without using their members.
void HandOverToNetRound() {
  if (const TGame* g = CurrentGame()) {
    std::string golfers;
    // Only golfers marked as taking part are listed. The name is read with a length limit because
    // it may fill its field without a terminator.
    for (int s = 0; s < TPlayerList::kSlots; ++s)
      if (const TPlayer* p = g->players->GetPlayer(s); p && (p->flags & kGolferTakesPart))
        golfers += (golfers.empty() ? "" : ", ") + std::string(p->name, strnlen(p->name, sizeof p->name));
    char line[200];
    // Holes are counted from 0 inside the game, so a firstHole of 0 is logged as hole 1.
    std::snprintf(line, sizeof line, "Net round started: mode %d on %s, %d holes from hole %d, golfers %s; slot %u plays here",
                  g->mode, g->courseName.c_str(), g->state.holeCount, g->state.firstHole + 1, golfers.c_str(),
                  g->localPlayer);
    WriteLogLine(line);
  }
  // Voice waited while the machines exchanged the game; in the round the golfers talk.
  Svc().network->SetVoiceSuspended(false);
  // Cleared before the screen is replaced, so that nothing run by the replacement reaches the old
  // clubhouse through it.
  ClubhouseScreen = nullptr;
  ReplaceCurrentScreen(nullptr);
  // Nobody else joins a group that plays: its listener closes, the lobby's manager goes, the online link is pinged.
  if (net::CommObject) net::CommObject->BeginGame();
  if (net::CSockComm* comm = SockComm()) {
    // Built after BeginGame, so the line records what that call left open: the listener, the lobby
    // manager and the ping.
    std::string line = std::string("Net group closed: ") + (comm->Listening() ? "still listening" : "no listener") +
                       (net::SessionManager ? ", lobby kept, " : ", lobby left, ");
    if (net::PingRunning()) {
      const uint32_t t = net::PingTarget();  // as it goes on the wire
      char target[40];
      // The lowest byte is printed first: a value of 0x04030201 has its bytes written in the order
      // 1, 2, 3, 4.
      std::snprintf(target, sizeof target, "keep-alive ping to %u.%u.%u.%u", t & 0xFF, (t >> 8) & 0xFF,
                    (t >> 16) & 0xFF, t >> 24);
      line += target;
    } else {
      line += "no keep-alive ping";
    }
    WriteLogLine(line.c_str());
  }
  Svc().frontEnd->SetBusy(false);
}

// ---- the common base -----------------------------------------------------------------------------------------------

TNetClubADV::TNetClubADV() : TMenuADV("bgclubho.dct", "vex.fsh", 80, 80, MenuArchive()) {
  ClubhouseScreen = this;
  if (!ClubFont()) FatalErrorBox(7);
  chat = AddListBox(125, 363, 350, 5, ClubFont(), 0x3A0, NoRowAction);
  chat->SetRowHeight(12);
  chat->SetMenuSound(0);
  const int32_t nameLength = static_cast<int32_t>(strnlen(NetGolferName, sizeof NetGolferName));
  // The allowance for typed text shrinks with the golfer's name, which ChatSendClicked puts in
  // front. A name of 8 leaves 70, and 8 + 2 for the ": " + 70 makes 80 characters, which fit its
  // 84-byte line with the terminator.
  chatBox = new TClickFocusEditBoxADV(157, 477, 350, ClubFont(), this, 78 - nameLength, chat);
  chatBox->clickHandler = ChatSendClicked;
  AddHandler(chatBox);
}

TNetClubADV::~TNetClubADV() {
  // The ways out clear the pointer themselves; the comparison keeps a screen destroyed later from
  // clearing a pointer that already belongs to another one.
  if (ClubhouseScreen == this) ClubhouseScreen = nullptr;
}

void TNetClubADV::OnKeyDown(uint16_t code) {
  // Enter sends the chat only when something is typed. With an empty box the key goes on to the
  // menu's own handling.
  if (code == kKeyEnter && !chatBox->Text().empty()) {
    ChatSendClicked(chatBox);
    return;
  }
  TMenuADV::OnKeyDown(code);
}

std::string TNetClubADV::DescriptionLine(int line) const {
  const uint8_t* e = CurrentSessionEntry;
  const TGame* game = CurrentGame();
  std::string text;
  switch (line) {
    case 0: {
      net::SessionEntry tour;
      // An owner id of 0, no session manager or an owner that is not found leaves the line empty;
      // otherwise it reads "owner's name/session's name".
      if (ReadLE32(e + 4) != 0 && net::SessionManager && net::SessionManager->sessions.FindByOwner(ReadLE32(e + 4), &tour)) {
        tour.Terminate();
        text = std::string(tour.name()) + "/" +
               std::string(reinterpret_cast<const char*>(e + 8), strnlen(reinterpret_cast<const char*>(e + 8), 32));
      }
      break;
    }
    case 1: {
      text = std::string(NetLevelText(e[0x2e])) + "-" + GetNetGameType(e[0x2c]).text;
      // Read as a signed number, so zero and values with the top bit set show no clock. A value of
      // 30 adds ", 30s shot clock".
      if (const int clock = static_cast<int>(ReadLE32(e + 0x30)); clock > 0) {
        char shotClock[24];
        std::snprintf(shotClock, sizeof shotClock, "%ds shot clock", clock);
        text += std::string(", ") + shotClock;
      }
      break;
    }
    case 2: {
      if (!game) break;
      // The words build up in order: wind 0 gives "calm skies", wind 1 with gusts gives "breezy,
      // gusting winds", and wind 2 without them gives "strong winds".
      const uint32_t wind = game->GetOptionField(0);
      text = wind == 1 ? "breezy" : wind == 2 ? "strong" : "calm skies";
      if (wind != 0 && game->GetOptionField(1) == 1) text += ", gusting";
      if (wind != 0) text += " winds";
      break;
    }
    case 3: {
      if (!game) break;
      // Values without a text here are left unsaid. Fairways 0, rough 1 and greens 2 give "dry
      // fairways, heavy rough, slow greens".
      const uint32_t fairways = game->GetOptionField(2), rough = game->GetOptionField(3),
                     greens = game->GetOptionField(4);
      if (fairways == 0) text += "dry fairways, ";
      if (fairways == 2) text += "damp fairways, ";
      if (rough == 1) text += "heavy rough, ";
      if (greens == 0) text += "fast greens, ";
      if (greens == 2) text += "slow greens, ";
      // Each part ends in a comma and a space, so the last two characters are cut. The test
      // matters: on an empty text the subtraction would wrap round to a huge size.
      if (!text.empty()) text.resize(text.size() - 2);
      break;
    }
    default: break;
  }
  return text;
}

void TNetClubADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  if (ImageRecord* drawn = DrawnImage()) {
    FontSelect(fonts[0], drawn, kAlignLeft, Pixel565(kTitle), 0, 0, 0);
    // The lines start at 290, 306, 322 and 338. An empty one keeps its place, so the others do not
    // move up.
    for (int line = 0; line < 4; ++line) {
      const std::string text = DescriptionLine(line);
      if (!text.empty()) FontDrawText(415, 290 + 16 * line, text.c_str());
    }
  }
  AddDirtyRect(MARect{415, 290, 800, 360});
  DrawLabel(titleFonts[2], titleFonts[2], "Clubhouse", 162, 105, kTitle, kTitleShadow, nullptr, false, true);
  for (const auto& [text, x, y] : {std::tuple{"Pro Shop", 154, 155}, {"On The Tee", 415, 155}, {"Chatbox", 155, 338}})
    DrawLabel(fonts[2], fonts[2], text, x, y, kTitle, kTitleShadow, nullptr, false, true);
}

void TNetClubADV::AddChatLine(const char* text) {
  chat->Erase(0);
  chat->Add(text, 0);
  // The newest row is selected and the selection then dropped, so the list is drawn with no row
  // marked.
  chat->Select(chat->Size() - 1, false);
  chat->Select(-1, false);
  chat->Draw(0);
}

// Messages both sides take the same way; true when `code` was one of them (its body then freed).
bool TNetClubADV::HandleSharedMessage(uint32_t code, uintptr_t value) {
  // Depending on the code, the value is either the address of a message body or a plain number.
  // The session status below is a number and must not be freed.
  auto* body = reinterpret_cast<uint8_t*>(value);
  switch (code) {
    case net::NotifyChatText:
      if (body) AddChatLine(reinterpret_cast<const char*>(body));
      CommMessageFree(body);
      return true;
    case net::NotifyOperatorText:
      // The text is the session manager's copy, within its notification.
      Notice(body ? reinterpret_cast<const char*>(body) : "", "Message from Server Operator:");
      CommMessageFree(body);
      return true;
    case net::NotifyServerMessage7:
    case net::NotifySessionAdvert:
    case net::NotifyPlayerAnnounce:
    case net::NotifySessionChat:
    case net::NotifyStatusText:
      // These need no action in the clubhouse, but they carry bodies that still have to be freed.
      CommMessageFree(body);
      return true;
    case net::NotifySessionStatus:
      // Of the status values only 3 ends the stay. ClubhouseScreen is null after that, which the
      // joiner's OnIdle checks before it goes on.
      if (value == 3) ServerClosed();
      return true;
    default:
      return false;
  }
}

// Serves both sides; the cast picks out the host, which alone has a session of its own to close.
// Unlike a cancel, this leaves the net games altogether instead of returning to their screen.
void TNetClubADV::ServerClosed() {
  Notice("Server closed connection.");
  NetGameStarting = 0;
  if (dynamic_cast<TNetHostADV*>(this) && net::SessionManager) net::SessionManager->CloseSession();
  if (net::CSockComm* comm = SockComm()) comm->Disconnect();
  ClubhouseScreen = nullptr;
  LeaveNetGames();
}

// ---- the host ------------------------------------------------------------------------------------------------------

TNetHostADV::TNetHostADV() {
  TTextButtonADV* cancel = AddTextButton("Cancel", 230, 63, {'c', kKeyEscape}, ClubhouseCancelClicked,
                                         "Return to the Net Games screen.", 2, kTitle);
  cancel->SetColors(0xE0E0E0, 0xAAAAAA, kTitle, 0xF0F0F0);
  proShop = AddListBox(125, 184, 200, 6, ClubFont(), 0x1A0, ProShopListClicked);
  onTee = AddListBox(418, 182, 200, 4, ClubFont(), 0xA4, TeeListClicked);
  onTee->SetMenuSound(0);
  // Stays 0, and is shown as "(0)", when the lookup does not fill it in.
  uint16_t number = 0;
  net::FindNetGolfer(NetGolferName, &number);
  const std::string name(NetGolferName, strnlen(NetGolferName, sizeof NetGolferName));
  // The host's own golfer is always on the tee.
  onTee->Add(GolferRow(name.c_str(), number), static_cast<int32_t>(LocalId()))->enabled = false;
  onTee->Select(-1, false);
  teeOffButton = AddPictureButton("teeoff.fsh", 511, 391, TeeOffClicked, "Tee Off.", 1);
  AddGroupButtons(AddGolferClicked, RemoveGolferClicked, 333, 200, &addButton, &removeButton);
  UpdateGroupButtons();
}

// Must run after each change of a list or a selection. Add needs a selected Pro Shop golfer and
// room on the tee: four places, or two in match play, so a match play group of two turns it off.
// Remove needs more than one golfer on the tee and a selected row that is not disabled.
void TNetHostADV::UpdateGroupButtons() {
  const TGame* game = CurrentGame();
  const bool matchPlay = game && game->mode == kModeMatchPlay;
  const int teed = onTee->Size();
  const bool add = proShop->Size() > 0 && proShop->Current() && teed < 4 && !(matchPlay && teed >= 2);
  const bool remove = teed > 1 && onTee->Current() && onTee->Current()->enabled;
  for (const auto& [button, on] : {std::pair{addButton, add}, {removeButton, remove}}) {
    button->Erase(0);
    button->Enable(on ? 1 : 0, 0);
    button->Draw(0);
  }
}

void TNetHostADV::AddSelected() {
  const ListEntry* row = proShop->Current();
  const TGame* game = CurrentGame();
  if (!row || onTee->Size() >= 4 || (game && game->mode == kModeMatchPlay && onTee->Size() >= 2)) {
    UpdateGroupButtons();
    return;
  }
  // The id is copied first, because MoveRow removes the row that the pointer refers to.
  const uint32_t id = static_cast<uint32_t>(row->value);
  if (net::CSockComm* comm = SockComm()) comm->SendPlayerReady(id);
  MoveRow(proShop, onTee, id);
  UpdateGroupButtons();
  WriteLogLine(("Clubhouse tee: a group of " + std::to_string(onTee->Size())).c_str());
}

void TNetHostADV::RemoveSelected() {
  const ListEntry* row = onTee->Current();
  // The host is refused twice over, by its disabled row and by its own player id.
  if (!row || !row->enabled || static_cast<uint32_t>(row->value) == LocalId()) {
    UpdateGroupButtons();
    return;
  }
  const uint32_t id = static_cast<uint32_t>(row->value);
  if (net::CSockComm* comm = SockComm()) comm->SendPlayerNotReady(id);
  MoveRow(onTee, proShop, id);
  UpdateGroupButtons();
}

void TNetHostADV::TeeOff() {
  // With two golfers the link between host and joiner is all that is needed, so the start can go
  // ahead at once.
  if (onTee->Size() <= 2) {
    StartNetGame();
    return;
  }
  // Three or four: the machines connect to each other first; the group's report starts the game.
  meshWait = 1;
  // Only OnIdle watches this deadline. The group's report clears meshWait first, so a start that
  // takes long cannot be ended by the timeout afterwards.
  meshDeadline = GetTickCount() + kMeshWaitMs;
  if (net::CSockComm* comm = SockComm()) comm->SendPeerAddresses();
}

// Checks the group, puts the host's golfer in its slot, then runs the start exchange and acts on
// its outcome. gStarting makes a second call return while one is under way. Each failure goes
// through `stop`, which clears it again; success clears it just before the hand-over.
void TNetHostADV::StartNetGame() {
  if (gStarting) return;
  gStarting = true;
  TGame* game = CurrentGame();
  // The common end of a failed start. With `cancel` the clubhouse is left and voice comes back;
  // without it the host stays and Tee Off is redrawn on the next idle pass. In that second case a
  // caller that has already suspended voice must resume it before calling.
  const auto stop = [&](const char* text, bool cancel) {
    Svc().frontEnd->SetBusy(false);
    if (text) Notice(text);
    gStarting = false;
    if (cancel) {
      Svc().network->SetVoiceSuspended(false);
      ClubhouseCancelClicked();
    } else {
      teeOffRedraw = 1;
    }
  };
  if (!game) return stop(nullptr, true);
  Svc().frontEnd->SetBusy(true);
  // This check and the one for the host's own row come before voice is suspended, so they have
  // nothing to resume.
  if (onTee->Size() < game->MinimumPlayers()) return stop("Not enough players selected for this game type.", false);
  std::vector<uint32_t> ids;
  int local = -1;
  for (int r = 0; r < onTee->Size(); ++r) {
    // The row number on the tee doubles as the player slot. If the host stands in the third row,
    // `local` is 2 and its golfer is copied from slot 0 to slot 2.
    ids.push_back(static_cast<uint32_t>(onTee->At(r)->value));
    if (ids.back() == LocalId()) local = r;
  }
  if (local < 0) return stop("You have not included yourself in the game list.", false);
  Svc().network->SetVoiceSuspended(true);
  // The host's golfer (slot 0) plays in its place on the tee; the other slots wait for their machines' golfers.
  TPlayerList& players = *game->players;
  std::strncpy(players.GetPlayer(0)->name, NetGolferName, sizeof players.GetPlayer(0)->name - 1);
  if (local != 0) {
    // The golfer is copied by writing it to a buffer and reading it back into the other slot. Two
    // targets over the same memory are used so that reading starts at the beginning instead of
    // where writing stopped.
    std::vector<uint8_t> record(2000, 0);
    SerialTarget out = SerialTarget::OverMemory(record.data(), record.size());
    SerialTarget in = SerialTarget::OverMemory(record.data(), record.size());
    if (!players.GetPlayer(0)->WriteToStream(&out) || !players.GetPlayer(local)->ReadFromStream(&in))
      return stop("Player did not respond to our game startup message", true);
  }
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = players.GetPlayer(s)) {
      if (s == local) p->flags |= kGolferTakesPart;
      else p->flags &= ~kGolferTakesPart;
    }
  WriteLogLine(("Clubhouse start: a group of " + std::to_string(ids.size())).c_str());
  // Once every machine is ready: golfers left in the Pro Shop are told the group has gone, and this machine's
  // golfers get their models and data before the hole starts anywhere.
  const auto prepare = [&] {
    NetGameStarting = 1;
    if (net::CommObject)
      for (int r = 0; r < proShop->Size(); ++r)
        net::CommObject->SendGameWords(static_cast<uint32_t>(proShop->At(r)->value), kCancelStart, 0);
    return PrepareNetGolfers(game);
  };
  const net::StartOutcome outcome = net::HostStartNetGame(ids, kRecordWaitMs, kStartWaitMs, 0, prepare);
  // Outcomes that leave the group able to try again pass false to `stop` and resume voice first;
  // the others leave the clubhouse.
  switch (outcome) {
    case net::StartOutcome::kStarted: break;
    case net::StartOutcome::kNotPrepared: return stop(nullptr, true);
    case net::StartOutcome::kMiscounted:
      Svc().network->SetVoiceSuspended(false);
      return stop("Players not setup correctly. Wait and try again or exit the Clubhouse", false);
    case net::StartOutcome::kNotReady: return stop(nullptr, true);
    case net::StartOutcome::kPlayerLeft:
    case net::StartOutcome::kLeftAfterSetUp: {
      // A golfer whose machine left is out of the group: without it the group may be too small for the game.
      // Before the game went out the group may tee off again once the Pro Shop shows who is left.
      const bool tooFew = static_cast<int>(ids.size()) - 1 < game->MinimumPlayers();
      // Once the game has gone out the group cannot simply tee off again, so that case cancels,
      // with a message only when too few golfers remain.
      const bool again = outcome == net::StartOutcome::kPlayerLeft;
      if (again) Svc().network->SetVoiceSuspended(false);
      return stop(tooFew ? "Not enough players selected for this game type."
                  : again ? "Players not setup correctly. Wait and try again or exit the Clubhouse"
                          : nullptr,
                  !again);
    }
    default: return stop("Player did not respond to our game startup message", true);
  }
  if (net::SessionManager) net::SessionManager->CloseSession();
  Svc().sound->FadeMenuSounds();
  StopMenuMusic();
  gStarting = false;
  HandOverToNetRound();
}

int TNetHostADV::OnIdle() {
  TMenuADV::OnIdle();
  // The signed difference keeps the test right when the tick counter wraps: a deadline of 0x10
  // seen from 0xFFFFFFF0 gives -32, which is not yet over.
  if (meshWait && static_cast<int32_t>(GetTickCount() - meshDeadline) > 0) {
    meshWait = 0;
    Notice("Timeout waiting for players to connect to each other.");
    ClubhouseCancelClicked();
    return 0;
  }
  // Set by a failed start that stays in the clubhouse, so that the button is redrawn here.
  if (teeOffRedraw) {
    teeOffRedraw = 0;
    teeOffButton->Erase(0);
    teeOffButton->Draw(0);
  }
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  // Comes last in the pass because handling a message can start the round or leave the clubhouse,
  // after which the members must not be used.
  if (net::GetNextCommMessage(&code, &value, &length)) HandleCommMessage(code, value);
  return 1;
}

void TNetHostADV::HostPlayerJoined(const net::GolferEntry& joiner) {
  net::CSockComm* comm = SockComm();
  // The golfers already present hear of the newcomer by this one entry; the newcomer itself gets
  // the full list further down.
  if (comm) comm->SendAddGolfer(joiner);
  proShop->Erase(0);
  proShop->Add(GolferRow(joiner.name, joiner.golferId), static_cast<int32_t>(joiner.playerId));
  // The newcomer is selected, so the Add button can take it straight away when the tee has room.
  proShop->Select(proShop->Size() - 1, false);
  proShop->Draw(0);
  UpdateGroupButtons();
  WriteLogLine(("Clubhouse player joined: " + std::string(joiner.name, strnlen(joiner.name, sizeof joiner.name))).c_str());
  // The newcomer hears of the whole group, the Pro Shop first.
  std::vector<uint8_t> list(8 + net::kGolferEntrySize * static_cast<size_t>(proShop->Size() + onTee->Size()));
  WriteLE32(list.data(), net::GolferList);
  uint32_t n = 0;
  for (TListBoxADV* from : {proShop, onTee})
    for (int r = 0; r < from->Size(); ++r)
      net::PutGolfer(list.data() + 8 + net::kGolferEntrySize * n++, EntryOfRow(*from->At(r), from == onTee));
  WriteLE32(list.data() + 4, n);
  if (comm) comm->SendGolferList(static_cast<int32_t>(joiner.playerId), list.data());
}

void TNetHostADV::HostPlayerLeft(const net::GolferEntry& left) {
  if (net::CSockComm* comm = SockComm()) comm->SendRemoveGolfer(left);
  // The golfer may be in either list, so both are searched. A list without the row is not redrawn.
  for (TListBoxADV* list : {onTee, proShop})
    if (const int r = RowOfPlayer(list, left.playerId); r >= 0) {
      list->Erase(0);
      list->Remove(list->At(r));
      list->Draw(0);
    }
  UpdateGroupButtons();
  WriteLogLine(("Clubhouse player left: " + std::string(left.name, strnlen(left.name, sizeof left.name))).c_str());
}

void TNetHostADV::HandleCommMessage(uint32_t code, uintptr_t value) {
  auto* body = reinterpret_cast<uint8_t*>(value);
  switch (code) {
    case net::NotifyPlayerJoined:
      if (!body) return;
      // The entry starts at the front of the body here, while the joiner's added and removed
      // messages have it 4 bytes in. The body is freed only after the call is done with it.
      HostPlayerJoined(net::GetGolfer(body));
      CommMessageFree(body);
      return;
    case net::NotifyPlayerLeft:
      if (!body) return;
      HostPlayerLeft(net::GetGolfer(body));
      CommMessageFree(body);
      return;
    case net::NotifyGroupConnected:
      // The group is connected: the wait for it is over, whatever the start then does.
      meshWait = 0;
      StartNetGame();
      return;
    case net::NotifyHostLinkLost: NetGameStarting = 0; return;
    case net::NotifyNetworkError: Notice(body ? reinterpret_cast<const char*>(body) : ""); return;
    case net::NotifyOperatorText:
      // The server's operator speaks to a group that may be about to start: it starts again from Tee Off.
      NetGameStarting = 0;
      HandleSharedMessage(code, value);
      return;
    default: HandleSharedMessage(code, value); return;
  }
}

void TNetHostADV::LeaveClubhouse() {
  // A cancel, a timeout and a failed start can each lead here, so a second call does nothing.
  // ShowNetHostScreen resets the flag for the next stay.
  if (gLeft) return;
  gLeft = true;
  if (net::SessionManager) net::SessionManager->CloseSession();
  if (net::CSockComm* comm = SockComm()) comm->Disconnect();
  ClubhouseScreen = nullptr;
  ShowNetGamesScreen();
}

// ---- the joining side ----------------------------------------------------------------------------------------------

TNetJoinADV::TNetJoinADV() {
  TTextButtonADV* cancel = AddTextButton("Cancel", 230, 63, {'c', kKeyEscape}, ClubhouseCancelClicked,
                                         "Return to the Net Games screen.", 2, kTitle);
  cancel->SetColors(0xFFFFFF, 0xAAAAAA, kTitle, 0xF0F0F0);
  // The joiner's lists only show the group: their rows have a handler that does nothing, and there
  // are no Add, Remove or Tee Off buttons.
  proShop = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 125, 184, 200, 6, ClubFont(), 0x3A0);
  proShop->entryHandler = NoRowAction;
  AddHandler(proShop);
  onTee = new TListBoxADV(reinterpret_cast<uintptr_t>(this), 418, 182, 200, 4, ClubFont(), 0x2A4);
  onTee->entryHandler = NoRowAction;
  AddHandler(onTee);
}

int TNetJoinADV::OnIdle() {
  TMenuADV::OnIdle();
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  if (net::GetNextCommMessage(&code, &value, &length)) {
    HandleCommMessage(code, value);
    // The message may have closed the clubhouse. The pointer then no longer names this screen, and
    // the pass must end before the set-up messages use its lists.
    if (ClubhouseScreen != this) return 1;
  }
  HandleSetUpMessage();
  return 1;
}

void TNetJoinADV::HandleCommMessage(uint32_t code, uintptr_t value) {
  auto* body = reinterpret_cast<uint8_t*>(value);
  switch (code) {
    case net::NotifyHostLinkLost:
      // Here the value is a number, not a body: 0 means the link to the host never came up,
      // anything else that the host ended it.
      Notice(value == 0 ? "Could not connect to game host." : "Game host canceled the game.");
      ClubhouseCancelClicked();
      return;
    case net::NotifyGolferList: {
      if (!body) return;
      // The comm layer has checked the count against the frame and ended every name inside its field.
      const uint32_t count = ReadLE32(body + 4);
      // The message replaces both lists whole, so rows from before do not linger. At most 32
      // entries are taken.
      proShop->Erase(0);
      onTee->Erase(0);
      proShop->Clear();
      onTee->Clear();
      for (uint32_t i = 0; i < count && i < 32; ++i) {
        const net::GolferEntry e = net::GetGolfer(body + 8 + net::kGolferEntrySize * i);
        ((e.flags & 2) ? onTee : proShop)->Add(GolferRow(e.name, e.golferId), static_cast<int32_t>(e.playerId));
      }
      CommMessageFree(body);
      proShop->Draw(0);
      onTee->Draw(0);
      return;
    }
    case net::NotifyGolferAdded: {
      if (!body) return;
      const net::GolferEntry e = net::GetGolfer(body + 4);
      CommMessageFree(body);
      // A golfer already in either list is not added again, so an announcement that repeats an
      // entry of the full list makes no second row.
      if (RowOfPlayer(proShop, e.playerId) < 0 && RowOfPlayer(onTee, e.playerId) < 0) {
        proShop->Add(GolferRow(e.name, e.golferId), static_cast<int32_t>(e.playerId));
        Redraw(proShop);
      }
      return;
    }
    case net::NotifyGolferRemoved: {
      if (!body) return;
      const net::GolferEntry e = net::GetGolfer(body + 4);
      CommMessageFree(body);
      for (TListBoxADV* list : {proShop, onTee})
        if (const int r = RowOfPlayer(list, e.playerId); r >= 0) {
          list->Erase(0);
          list->Remove(list->At(r));
          list->Draw(0);
        }
      return;
    }
    // The host's Add and Remove arrive here, and the row moves just as it did on the host's
    // screen.
    case net::NotifyPlayerReady: MoveRow(proShop, onTee, static_cast<uint32_t>(value)); return;
    case net::NotifyPlayerNotReady: MoveRow(onTee, proShop, static_cast<uint32_t>(value)); return;
    case net::NotifyNetworkError:
      Notice(body ? reinterpret_cast<const char*>(body) : "");
      ClubhouseCancelClicked();
      return;
    default: HandleSharedMessage(code, value); return;
  }
}

// Takes at most one set-up message a pass and acts on three codes: the request for this machine's
// golfer, the host's game, and the word that the group has left without this player. Each path
// releases the message once, and those that leave the clubhouse return directly without using the
// screen again.
void TNetJoinADV::HandleSetUpMessage() {
  net::SetUpMessage m;
  if (!net::TakeSetUpMessage(&m)) return;
  switch (m.code) {
    case 0x71a:
      SendPlayerInfo(m.sender);
      break;
    case 0x704: {
      Svc().network->SetVoiceSuspended(true);
      TGame* game = nullptr;
      // Starts as a failure, so that a game that cannot be applied, a course that cannot be set or
      // golfers that cannot be prepared end in the failure branch without waiting for the host.
      net::StartWait wait = net::StartWait::kCalledOff;
      bool told = false;  // the golfers' data could not be prepared, and the player was told why
      // The current game is looked up only after the set-up has been applied, and the course must
      // then be found on this machany by its name.
      if (net::ApplyGameSetUp(m) && (game = CurrentGame()) != nullptr &&
          game->SetCurrentCourseByName(game->courseName.c_str()) == 1) {
        // The machines play in the order of the group on the tee, as the host lists it.
        for (int r = 0; r < onTee->Size() && r < TPlayerList::kSlots; ++r)
          game->players->GetPlayer(r)->machineId = static_cast<uint32_t>(onTee->At(r)->value);
        game->SetCurrentPlayer(0);
        // The golfers' models and data are ready before this machine tells the host it is.
        told = !PrepareNetGolfers(game);
        if (!told) {
          Svc().frontEnd->SetBusy(true);
          wait = net::AwaitStartRequest(m.sender, kJoinStartWaitMs);
        }
      }
      // The sender is needed for the wait above, so the message is released only now, ahead of
      // both the failure and the success path.
      net::ReleaseSetUpMessage(&m);
      Svc().frontEnd->SetBusy(false);
      if (wait != net::StartWait::kRequested) {
        // A host that went away is said as the clubhouse says it, not after the whole wait as a failed set-up.
        const bool hostLost = wait == net::StartWait::kLinkLost || wait == net::StartWait::kHostGone;
        if (!told) Notice(hostLost ? "Game host canceled the game." : "The Game Setup Failed");
        // Voice was suspended when the set-up arrived; on success HandOverToNetRound resumes it
        // instead.
        Svc().network->SetVoiceSuspended(false);
        ClubhouseCancelClicked();
        return;
      }
      // Remembered for LeaveClubhouse, which starts the clubhouse sounds again only if a round's
      // start had faded them.
      gRoundStarted = true;
      Svc().sound->FadeMenuSounds();
      StopMenuMusic();
      HandOverToNetRound();
      return;
    }
    case kCancelStart:
      Notice("The group on the tee has started their round.");
      net::ReleaseSetUpMessage(&m);
      ClubhouseCancelClicked();
      return;
    default: break;
  }
  net::ReleaseSetUpMessage(&m);
}

void TNetJoinADV::LeaveClubhouse() {
  if (net::CSockComm* comm = SockComm()) comm->Disconnect();
  if (gRoundStarted) Svc().sound->StartClubhouseSounds();
  ClubhouseScreen = nullptr;
  ShowNetGamesScreen();
}

// ---- entry ---------------------------------------------------------------------------------------------------------

void ShowNetHostScreen() {
  // The old screen goes first, so its destructor has run before the new constructor sets
  // ClubhouseScreen. The flags are reset in between because they outlive the screens.
  ReplaceCurrentScreen(nullptr);
  gStarting = gLeft = false;
  ReplaceCurrentScreen(new TNetHostADV());
  net::NetPlayStage = 2;
  WriteLogLine("Clubhouse opened: hosting");
}

void ShowNetJoinScreen() {
  ReplaceCurrentScreen(nullptr);
  gRoundStarted = false;
  ReplaceCurrentScreen(new TNetJoinADV());
  // The joining side is stage 3, the hosting side stage 2.
  net::NetPlayStage = 3;
  WriteLogLine("Clubhouse opened: joined");
}
