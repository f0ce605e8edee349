/*
 * Runs the modal dialogs of the net games lobby and reads the server's answer to a tournament
 * join. ShowNewGameDialog runs one dialog to its end and copies the choices out only on Ok.
 * TournamentLogin loops: a login dialog collects name and password, the join is sent, and a status
 * dialog polls the comm queue until ReadJoinReply recognises a reply or the wait ends;
 * LoginAgainAfter then decides whether a refusal starts another pass. The click handlers of the
 * new-game and login dialogs find their dialog through Owner and either end it with a result or
 * repaint it and let it run on.
 */
#include "frontend/lobbydlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/commqueue.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/core/tourcard.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/menu.h"
#include "frontend/netgames.h"
#include "golf/golferfile.h"
#include "net/commlayer.h"
#include "net/onlineidentity.h"
#include "net/sessmgr.h"
#include "platformlib/core/byteorder.h"

namespace {

constexpr uint32_t kTitle = 0x9D00C0;

// The caption takes the first place, so game type i is string i + 1, while the selector's GetIndex
// counts without the caption and can be handed straight to GetNetGameType.
std::vector<std::string> ModeChoices() {
  std::vector<std::string> rows{"Mode: "};
  for (int i = 0; i < kNetGameTypes; ++i) rows.emplace_back(GetNetGameType(i).text);
  return rows;
}

// The lists are function statics, built on the first call and kept until the program ends, so the
// returned reference outlives the dialog that asked for it.
const std::vector<std::string>& RowChoices(int row) {
  static const std::vector<std::string> kMode = ModeChoices();
  static const std::vector<std::string> kLevel{"Level: ", "Novice", "Amateur", "Pro"};
  // Index 0 is Off; from 1 on, index n stands for 5 + 5n seconds, so 1 is 10 sec. and 11 is 60
  // sec. The caller gets this index, not the seconds.
  static const std::vector<std::string> kClock{"Shot Clock:", "Off",     "10 sec.", "15 sec.", "20 sec.",
                                               "25 sec.",     "30 sec.", "35 sec.", "40 sec.", "45 sec.",
                                               "50 sec.",     "55 sec.", "60 sec."};
  static const std::vector<std::string> kFast{"Fast Play:", "Off", "On"};
  switch (row) {
    case CNewGameDialog::kMode: return kMode;
    case CNewGameDialog::kLevel: return kLevel;
    case CNewGameDialog::kShotClock: return kClock;
    default: return kFast;
  }
}

void OnRow(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CNewGameDialog>() : nullptr;
  if (!d) return;
  switch (control->id) {
    case CNewGameDialog::kCancel: d->EndModal(0); break;
    case CNewGameDialog::kOk:
      // An empty name keeps the dialog open: the notice is shown, the panel is drawn again after
      // it, and EndModal is not reached.
      if (d->name->Text().empty()) {
        ShowMessageDialog(d->online ? "Please enter a name for the Game/Tournament." : "Please enter a name for the Game.",
                          1, 1, "No name specified", 0, nullptr);
        d->DrawAll(0);
        return;
      }
      d->EndModal(1);
      break;
    case CNewGameDialog::kMode:
      d->FollowMode();
      d->DrawAll(0);
      WriteLogLine(
          (std::string("New game type chosen: ") + GetNetGameType(d->choices[CNewGameDialog::kMode]->GetIndex()).text)
              .c_str());
      break;
    default: break;
  }
}

}  // namespace

// The panel is centred. On an 800 by 600 screen it is 340 wide (800 / 2 - 60) and 250 high (600 /
// 2 - 50), with its corner at 230, 175.
CNewGameDialog::CNewGameDialog(bool online_, int gameType, int level)
    : CDialogADV((Facts().screenWidth - (Facts().screenWidth / 2 - 60)) / 2,
                 (Facts().screenHeight - (Facts().screenHeight / 2 - 50)) / 2, Facts().screenWidth / 2 - 60,
                 Facts().screenHeight / 2 - 50, 0, "Hal13i.ffn"),
      online(online_) {
  SetTitle(online ? "New Game/Tournament..." : "New Game...");
  titleColour = Pixel565(0x9D00C0);
  titleShadowColour = Pixel565(0x372656);
  SaveUnder();
  const int32_t sw = Facts().screenWidth;
  const struct {
    const char* caption;
    int32_t bx;
  } kButtons[2] = {{"Cancel", width - width / 3}, {"Ok", 109}};
  // The loop value is at once the index into kButtons, the slot in `buttons` and the control's id
  // that OnRow switches on, so the table must keep the order of the Row enum.
  for (int i = kCancel; i <= kOk; ++i) {
    auto* b = new CDialogTxtBtn(x + kButtons[i].bx, y + height - 40, kButtons[i].caption, font,
                                reinterpret_cast<uintptr_t>(this), 0, 1, static_cast<uint16_t>(i), kKindButton,
                                kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(kTitle, 0x505050, 0xFFFF50, 0xFFFFFF);
    b->SetMenuSound(i == kCancel ? 2 : 1);
    b->clickHandler = OnRow;
    buttons[i] = b;
    AddHandler(b);
  }
  // This is the panel's middle: with a screen width of 800 it gives x + 60 + 110 = x + 170, half
  // of the 340 wide panel.
  const int32_t cx = x + 60 + (sw / 2 - 180) / 2;
  for (int row = kMode; row <= kFastPlay; ++row) {
    auto* s = new CDialogSelectTxtBtn(cx, y + 60 + 25 * (row - kMode), RowChoices(row), font, this, 0,
                                      static_cast<uint16_t>(row), kHandlerShown | kHandlerEnabled, 0xFFFFFF, kTitle);
    s->clickHandler = OnRow;
    // Indexed by Row, so the slots of kCancel and kOk stay null; use only kMode to kFastPlay here.
    choices[row] = s;
    AddHandler(s);
  }
  name = new TTextEditBoxADV(x + 80, y + 160, sw / 2 - 160, font, reinterpret_cast<uintptr_t>(this), "", 31);
  name->dialog = this;
  name->id = kOk;
  // Enter in the name acts as Ok, the empty-name notice included.
  name->clickHandler = OnRow;
  AddHandler(name);
  // A game type or level out of range falls back to a valid index (1 and 0), since the mode's
  // index is later used to look up its game type.
  choices[kMode]->SetIndex(gameType >= 0 && gameType < kNetGameTypes ? gameType : 1);
  choices[kLevel]->SetIndex(level >= 0 && level < 3 ? level : 0);
  choices[kShotClock]->SetIndex(0);
  choices[kFastPlay]->SetIndex(1);
  // Must follow the SetIndex calls: it reads the mode just set and may override and lock Fast
  // Play.
  FollowMode();
  if (current) current->SetFocus(0);
  SetCurrentHandler(name);
  name->SetFocus(1);
}

// The value from before a tournament is not remembered. With Fast Play Off, choosing mode 0 and
// then mode 2 leaves it unlocked but On.
void CNewGameDialog::FollowMode() {
  CDialogSelectTxtBtn* fast = choices[kFastPlay];
  if (choices[kMode]->GetIndex() == 0) {
    fast->SetIndex(1);
    fast->Enable(0, 0);
  } else {
    fast->Enable(1, 0);
  }
}

void CNewGameDialog::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  // The label is no control of the dialog, so it has to be drawn here on each full draw, after the
  // base class has drawn the panel.
  DrawLabel(font, font, "Name:", x + 20, y + 160, 0xFFFFFF, 0, nullptr, false, true);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

// Only the game type and level of `choice` preset the dialog; shot clock and Fast Play start at
// Off and On whatever it holds. On any result but 1 `choice` is left as it was.
int ShowNewGameDialog(bool online, NewGameChoice* choice) {
  CNewGameDialog dialog(online, choice->gameType, choice->level);
  // What is typed from now on goes to the game's name.
  WriteLogLine("New game dialog opened");
  const int result = dialog.RunModalLoop();
  if (result == 1) {
    choice->name = dialog.name->Text().substr(0, 31);
    choice->gameType = dialog.choices[CNewGameDialog::kMode]->GetIndex();
    choice->level = dialog.choices[CNewGameDialog::kLevel]->GetIndex();
    choice->shotClock = dialog.choices[CNewGameDialog::kShotClock]->GetIndex();
    choice->fastPlay = dialog.choices[CNewGameDialog::kFastPlay]->GetIndex() == 1 ? 1 : 0;
  }
  return result;
}

// ---- the tournament login ------------------------------------------------------------------------------------------

TGrabFocusEditBox::TGrabFocusEditBox(int32_t x_, int32_t y_, int32_t width_, MemHandle font_, CDialogADV* owner,
                                     bool hidden_)
    : TTextEditBoxADV(x_, y_, width_, font_, reinterpret_cast<uintptr_t>(owner), "", 15), hidden(hidden_) {
  dialog = owner;
  SetPassword(hidden ? 1 : 0);  // drawn as stars, kept as typed
  editFlags |= kEditSuspended;  // no caret until the box holds the grab
}

void TGrabFocusEditBox::SetGrab(uint32_t on) {
  // Compared as truth values, so asking for the state the box already has neither redraws it nor
  // touches the caret.
  if ((grab != 0) == (on != 0)) return;
  grab = on;
  Erase(0);
  if (on) ResumeCaret();
  else SuspendCaret();
  Draw(0);
}

// Losing the focus leaves the grab where it is; only gaining it moves the grab. Both login boxes
// are released first, this one too, so at most one of them holds it and this one is redrawn with
// its caret.
void TGrabFocusEditBox::SetFocus(int on) {
  TTextEditBoxADV::SetFocus(on);
  if (!on) return;
  if (auto* login = dynamic_cast<CLoginDialog*>(dialog))
    for (TGrabFocusEditBox* box : {login->account, login->password})
      if (box) box->SetGrab(0);
  SetGrab(1);
  if (dialog) dialog->SetCurrentHandler(this);
}

int TGrabFocusEditBox::OnKeyDown(uint16_t code) {
  if (!HasFocus() && grab) {
    // The base class's SetFocus is called on purpose: this class's own would drop and retake the
    // grab that the box already has.
    TTextEditBoxADV::SetFocus(1);
    if (dialog) dialog->SetCurrentHandler(this);
  }
  return TTextEditBoxADV::OnKeyDown(code);
}

int TGrabFocusEditBox::OnChar(uint16_t code) {
  // Enter is handled here only while the caret is live, that is in the box with the grab; a
  // suspended box leaves it to the base class.
  if (code != kKeyEnter || !IsShownAndEnabled() || (editFlags & kEditSuspended))
    return TTextEditBoxADV::OnChar(code);
  Fire();
  return 1;
}

namespace {

void OnLoginButton(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CLoginDialog>() : nullptr;
  if (!d) return;
  // The login buttons are numbered 0 and 1 by their constructor's loop, which matches kCancel and
  // kOk of the other dialog's enum.
  if (control->id == CNewGameDialog::kCancel) {
    d->EndModal(0);
    return;
  }
  if (d->account->Text().empty()) {
    ShowMessageDialog("Please enter your tournament account name.", 1, 1, "No name specified", 0, nullptr);
  } else if (d->password->Text().empty()) {
    ShowMessageDialog("Please enter your tournament password.", 1, 1, "No password specified", 0, nullptr);
  } else {
    d->EndModal(1);
    return;
  }
  d->DrawAll(0);
}

// Enter in one box moves to the other.
void OnLoginBox(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CLoginDialog>() : nullptr;
  if (!d) return;
  // Enter only swaps between the two boxes and never submits the login; that takes the Ok button.
  TGrabFocusEditBox* next = control == d->account ? d->password : d->account;
  // The cast holds because this handler is set only on the two login boxes. The old box keeps its
  // grab through this call and loses it when the other box gets the focus below.
  static_cast<TGrabFocusEditBox*>(control)->SetFocus(0);
  control->Erase(0);
  control->Draw(0);
  next->SetFocus(1);
  next->Erase(0);
  next->Draw(0);
}

}  // namespace

CLoginDialog::CLoginDialog()
    : CDialogADV((Facts().screenWidth - (Facts().screenWidth / 2 - 60)) / 2,
                 (Facts().screenHeight - (Facts().screenHeight / 2 - 50)) / 2, Facts().screenWidth / 2 - 60,
                 Facts().screenHeight / 2 - 50, 0, "Hal13i.ffn") {
  SetTitle("Tournament Login:");
  SaveUnder();
  const int32_t bx[2] = {width - width / 3, 109};
  const char* const captions[2] = {"Cancel", "Ok"};
  for (int i = 0; i < 2; ++i) {
    auto* b = new CDialogTxtBtn(x + bx[i], y + height - 40, captions[i], font, reinterpret_cast<uintptr_t>(this), 0, 1,
                                static_cast<uint16_t>(i), kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(kTitle, 0x505050, 0xFFFF50, 0xFFFFFF);
    b->SetMenuSound(i == 0 ? 2 : 1);
    b->clickHandler = OnLoginButton;
    buttons[i] = b;
    AddHandler(b);
  }
  const int32_t boxWidth = Facts().screenWidth / 2 - 210;
  account = new TGrabFocusEditBox(x + 105, y + 70, boxWidth, font, this, false);
  password = new TGrabFocusEditBox(x + 105, y + 110, boxWidth, font, this, true);
  for (TGrabFocusEditBox* box : {account, password}) {
    box->clickHandler = OnLoginBox;
    AddHandler(box);
  }
  if (current) current->SetFocus(0);
  // Comes after both boxes exist, because SetFocus goes through both pointers of the dialog to
  // release the grab.
  account->SetFocus(1);
}

void CLoginDialog::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  DrawLabel(font, font, "Username:", x + 20, y + 70, 0xFFFFFF, 0, nullptr, false, true);
  DrawLabel(font, font, "Password:", x + 20, y + 110, 0xFFFFFF, 0, nullptr, false, true);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

int ReadJoinReply(uint32_t code, const uint8_t* body, uint32_t length, ValidationResult* out) {
  // The first 16 bytes hold the fixed words read below. Any message that fails this test returns
  // with `out` untouched.
  if ((code != net::NotifyJoinReply && code != net::NotifyTourJoinReply) || !body || length < 0x10) return -1;
  *out = ValidationResult{};
  out->accepted = ReadLE32(body + 4) != 0;
  if (!out->accepted) {
    out->status = ReadLE32(body + 0xc);
    // The text runs to the end of the message, at most 255 bytes, and needs no terminator. A
    // length of exactly 0x10 gives an empty text.
    const uint32_t room = std::min<uint32_t>(length - 0x10, 255);
    out->text.assign(reinterpret_cast<const char*>(body + 0x10), strnlen(reinterpret_cast<const char*>(body + 0x10), room));
    return 0;
  }
  out->tournamentNumber = ReadLE32(body + 8);
  // A plain join reply, or a tournament reply too short for these fields, still counts as
  // accepted, with value 0 and no scores. The length test also keeps the subtraction below from
  // wrapping.
  if (code == net::NotifyTourJoinReply && length >= 0x118) {
    out->value = ReadLE32(body + 0x110);
    // Only the scores the reply holds, and at most the five rounds kept.
    const uint32_t count = ReadLE32(body + 0x114);
    // For example, a length of 0x120 holds (0x120 - 0x118) / 4 = 2 scores, so a count of 4 still
    // yields two.
    const uint32_t held = (length - 0x118) / 4;
    for (uint32_t i = 0; i < count && i < held && i < 5; ++i) out->scores.push_back(ReadLE32(body + 0x118 + 4 * i));
  }
  return 1;
}

// The lowest non-zero group of four bits decides: 0x101 gives true by its low digit, 0x120 gives
// false by its 0x20, and 0x300 gives true by bits 8-11. A status of 0 gives false.
bool LoginAgainAfter(uint32_t status) {
  if (status & 0xF) return true;
  const uint32_t kind = status & 0xF0;
  if (kind == 0x10) return true;
  if (kind >= 0x20 && kind <= 0x50) return false;
  if (kind != 0) return true;
  // Only bits 8-11 decide now; the bits above them do not.
  const uint32_t reason = status & 0xF00;
  return !(reason == 0 || reason == 0x100 || reason == 0x200);
}

namespace {

// "Validating player...": ends with the server's answer (1 accepted, 0 refused), 2 after 45 s, 0 on Escape.
class CValidatePlayerStatusDialog : public CStatusDialog {
 public:
  CValidatePlayerStatusDialog() : CStatusDialog("Validating player...") {
    timeout = 45000;
    timeoutResult = 2;
  }
  // Takes one message per idle pass. Messages that are not a join reply are removed from the queue
  // and dropped, and the wait goes on.
  int OnIdle() override {
    CDialogADV::OnIdle();
    uint32_t code = 0, length = 0;
    uintptr_t value = 0;
    if (!net::GetNextCommMessage(&code, &value, &length)) return 1;
    auto* body = reinterpret_cast<uint8_t*>(value);
    const int verdict = ReadJoinReply(code, body, length, &result);
    // Freed only after ReadJoinReply has copied what it needs into `result`, which keeps no
    // pointer into the body.
    if (net::CommMessageOwnsValue(code)) CommMessageFree(body);
    if (verdict >= 0) EndModal(verdict);
    return 1;
  }
  ValidationResult result;
};

// Ends the wait by the same call that OnIdle makes for a session status, with kConnectCancelled in
// place of the status number.
void ConnectCancelClicked(TGenericControlADV*) { EndConnectStatus(kConnectCancelled); }

}  // namespace

// On an 800 by 600 screen the panel is 400 by 120 at 200, 240, which centres it. A null text
// becomes an empty one.
CStatusDialog::CStatusDialog(const char* text_)
    : CDialogADV(Facts().screenWidth / 4, 2 * Facts().screenHeight / 5, Facts().screenWidth / 2,
                 Facts().screenHeight / 5, 0, "Hal13i.ffn"),
      text(text_ ? text_ : "") {
  SaveUnder();
  // What lay under comes back when it goes; the screen is not drawn again.
  redrawOnDestroy = false;
}

void CStatusDialog::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  if (ImageRecord* drawn = DrawnImage()) {
    FontSelect(font, drawn, kAlignLeft, Pixel565(0xFFFFFF), 0, 0, 0);
    const MARect box{x + 25, y + 30, x + width - 25, y + height - 30};
    FontDrawTextWrapped(0, text.c_str(), box, FontHeight() + 2);
  }
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

CConnectStatusDialog::CConnectStatusDialog()
    : CStatusDialog("Connecting to the Zarvo Velmarth 99 Vex TOUR Golf server...") {
  cancel = new CDialogTxtBtn(x + width - 40, y + height - 25, "Cancel", font, reinterpret_cast<uintptr_t>(this), 0, 1,
                             0, kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
  cancel->dialog = this;
  cancel->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
  cancel->SetMenuSound(2);
  cancel->clickHandler = ConnectCancelClicked;
  AddHandler(cancel);
}

int CConnectStatusDialog::OnIdle() {
  CDialogADV::OnIdle();
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  if (!net::GetNextCommMessage(&code, &value, &length)) return 1;
  // For this code the value is a plain number, not a message body. Statuses other than 0, 1 and 5
  // are dropped and the wait continues.
  if (code == net::NotifySessionStatus && (value == 0 || value == 1 || value == 5)) {
    EndConnectStatus(static_cast<int>(value));  // this dialog is gone
    return 1;
  }
  // Anything else before the connection is made is of no use.
  if (net::CommMessageOwnsValue(code)) CommMessageFree(reinterpret_cast<uint8_t*>(value));
  return 1;
}

int TournamentLogin(const uint8_t* tournamentEntry, ValidationResult* result) {
  for (;;) {
    // Declared outside the block so that they outlive the login dialog, which is destroyed at the
    // block's end, before the validating panel opens.
    std::string account, password;
    {
      CLoginDialog login;
      WriteLogLine("Tournament login dialog opened");
      const int answer = login.RunModalLoop();
      if (answer != 1) return answer;
      account = login.account->Text();
      password = login.password->Text();
    }
    // Room for the 15 characters the box allows and a terminator. The letters A to Z are lowered
    // next, so "Birdie7" is sent and kept as "birdie7".
    char secret[16] = {};
    std::snprintf(secret, sizeof secret, "%s", password.c_str());
    for (char& c : secret)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    net::SessionEntry entry;
    std::memcpy(entry.bytes, tournamentEntry, net::kSessionEntrySize);
    if (net::SessionManager)
      net::SessionManager->JoinSession(entry, account.c_str(), secret, TourCardPresent ? TourCardBuffer : nullptr);
    // Set on each attempt before the answer is known; another attempt overwrites it.
    std::memset(NetGolferName, 0, sizeof NetGolferName);
    std::snprintf(NetGolferName, sizeof NetGolferName, "%s", account.c_str());
    if (net::CommObject) net::CommObject->SetLocalGolfer(NetGolferName);
    WriteLogLine(("Tournament login: validating " + account).c_str());
    CValidatePlayerStatusDialog status;
    const int answer = status.RunModalLoop();
    *result = status.result;
    if (answer == 1) {
      // The score server's records of this tournament are kept (and encrypted under the password) by these.
      net::OnlineIdentity& id = net::Identity();
      id.tournament = result->tournamentNumber;
      id.tourValueB = result->value;
      std::memset(id.password, 0, sizeof id.password);
      // The field was zeroed and its last byte is never written, so the stored password stays
      // terminated even when cut.
      std::memcpy(id.password, secret, std::min(sizeof id.password - 1, strnlen(secret, sizeof secret)));
      char line[96];
      std::snprintf(line, sizeof line, "Tournament login accepted: number %u, %zu earlier rounds", result->tournamentNumber,
                    result->scores.size());
      WriteLogLine(line);
      return 1;
    }
    if (answer == 2) {
      WriteLogLine("Tournament login: no answer");
      ShowMessageDialog("Timeout waiting for response.", 1, 1, "Error", 0, nullptr);
      return 2;
    }
    WriteLogLine(("Tournament login refused: " + result->text).c_str());
    ShowMessageDialog(result->text.c_str(), 1, 1, "Message from Server:", 0, nullptr);
    // Escape during validation leaves the default status 0, for which LoginAgainAfter gives false,
    // so the login ends here with 0. Otherwise the loop opens a new login dialog with empty boxes.
    if (!LoginAgainAfter(result->status)) return 0;
  }
}
