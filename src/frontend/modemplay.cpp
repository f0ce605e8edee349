/*
 * Runs the screen on which two players arrange a golf game over a modem, from the phone book to
 * the handover to the round. The call runs on the modem's thread and reports by pushing
 * kCallResult to the message queue, from which the idle step takes one message at a time. Once
 * connected, the host sends its level, the caller answers with its golfer's name, and the host
 * then starts the set-up that leads both machines into the round. The flags busy, hosting, callUp,
 * started and awaitingGame record how far this has come. Resetting closes the connection and keeps
 * the screen; leaving closes it and brings back the local game.
 */
#include "frontend/modemplay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "app/gameapp.h"
#include "course/catalogue.h"
#include "framework/core/commqueue.h"
#include "framework/core/errors.h"
#include "framework/core/filetrouble.h"
#include "framework/core/paths.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/clubs.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/netclub.h"
#include "frontend/netgames.h"
#include "golf/game.h"
#include "golf/golferfile.h"
#include "net/commlayer.h"
#include "net/modemmgr.h"
#include "net/netgolfer.h"
#include "net/netstart.h"
#include "net/tapimgr.h"
#include "platformlib/core/byteorder.h"
#include "winapi/tapi/modemline.h"

// Set by the screen's constructor and cleared by its destructor; the plain functions used as click
// handlers find the screen through it.
TModemPlayADV* ModemScreen = nullptr;

namespace {

constexpr char kPhoneFile[] = "PHONE.LST";
constexpr uint32_t kPhoneFormat = 512;
constexpr size_t kPhoneRecord = kPhoneNameField + kPhoneNumberField;
constexpr uint32_t kTitle = 0x9D00C0, kTitleShadow = 0x372656;
constexpr int32_t kStatusLeft = 138, kStatusTop = 442, kStatusRight = 338, kStatusBottom = 492;
// Messages of this screen's own, through the comm queue: a call's outcome and a status text to show.
constexpr uint32_t kCallResult = 0x1417, kShowStatus = 0x1419;
// 0x1404: what the dispatcher queues for a system message 3, which a modem game never carries.
constexpr uint32_t kUnexpectedSystem = 0x1404;
constexpr uint32_t kHostLevel = 0x1411, kGreeting = 0x1412, kClosed = 0x1413, kNoCourse = 0x1416;
// Used as addresses for messages on the line and, once the game starts, as the machineId of each
// golfer.
constexpr uint32_t kHostId = 1, kCallerId = 2;
// In milliseconds. kCallerWaitMs runs from the host's request for the caller's golfer,
// kCallerStartWaitMs only from the point where the caller has applied the set-up and prepared the
// golfers.
constexpr uint32_t kCallerWaitMs = 90000, kHostStartWaitMs = 60000, kCallerStartWaitMs = 15000,
                   kStartRequestEveryMs = 2000;

constexpr char kNoHostGolfer[] = "No golfer is ready to play. The game cannot be hosted.";

void Notice(const char* text, const char* title = nullptr) { ShowMessageDialog(text, 1, 1, title, 0, nullptr); }

// Also reached from the modem's thread through RunCall, so nothing but the queue is touched here.
// Without a queue the message is dropped.
void Push(uint32_t code, uintptr_t value) {
  if (UserMessageQueue) GuardedQueuePush(UserMessageQueue, code, value, 0);
}

// strnlen stops at the field's end, so a text that fills its field without a terminator is still
// read within bounds.
std::string Field(const uint8_t* at, size_t size) {
  return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), size));
}

std::string Upper(std::string s) {
  // toupper needs the value of an unsigned char; a plain char above 0x7F can be negative, which it
  // does not accept.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string TrimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The box gets the focus and the editing.
void Focus(TMA_EventHandlerList* screen, TTextEditBoxADV* box) {
  // The control that had the focus gives it up before the box takes it.
  if (screen->current && screen->current != box) screen->current->SetFocus(0);
  screen->SetCurrentHandler(box);
  box->SetFocus(1);
  box->ResumeCaret();
}

// Null while no modem screen exists; the handlers below then do nothing.
TModemPlayADV* Screen() { return ModemScreen; }

void ReturnToMainMenu(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->LeaveModemPlay();
}
void CancelConnection(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->Cancel();
}
void HostModemGame(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->Host();
}
void DialGameHost(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->Dial();
}
void AddPhoneEntry(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->AddEntry();
}
void RemovePhoneEntry(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) s->RemoveEntry();
}
void ShowPhoneEntry(TListBoxADV*, ListEntry*) {
  if (TModemPlayADV* s = Screen()) s->ShowEntry();
}
// The two boxes hand the focus to each other: this one to the number, the next one back to the
// name.
void NameBoxEntered(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) Focus(s, s->numberBox);
}
void NumberBoxEntered(TGenericControlADV*) {
  if (TModemPlayADV* s = Screen()) Focus(s, s->nameBox);
}

// Null both when there is no connection and when the connection is of another kind than a modem.
net::ModemMgr* Modem() { return dynamic_cast<net::ModemMgr*>(net::CommObject); }

// Waits for the call, in the line's terms: connected, a failure, or 0 when the wait was given up here.
int AwaitCall(net::ModemMgr* modem) {
  const int result = modem->WaitForConnection();
  if (result == net::ModemMgr::kLinkUp) return winapi::tapi::kCallConnected;
  // The 0 falls into the default case of CallResult, which resets the screen without a notice.
  // Other failure codes pass through unchanged.
  return result == net::ModemMgr::kStopped ? 0 : result;
}

// The host's side of the call: the wait for a caller.
int AnswerThread(net::ModemMgr* modem) { return AwaitCall(modem); }

// The caller's side: the dial, then the wait for the host to answer.
int DialThread(net::ModemMgr* modem, const std::string& number) {
  // The wait is entered only after a dial that succeeded. A refused dial is reported as
  // kCallFailed, the result that brings up the dial tone notice.
  return modem->Dial(number.c_str()) ? AwaitCall(modem) : winapi::tapi::kCallFailed;
}

// The call runs on the modem's thread, which the modem's tear-down joins; it tells the screen the result. Without
// a modem to make it the call has failed at once.
void RunCall(std::function<int(net::ModemMgr*)> call) {
  net::ModemMgr* modem = Modem();
  // The lambda holds copies of the modem pointer and the callable, because this function may have
  // returned by the time the modem's thread uses them.
  if (!modem || !modem->RunCall([modem, call] { Push(kCallResult, static_cast<uintptr_t>(call(modem))); }))
    Push(kCallResult, winapi::tapi::kCallFailed);
}

}  // namespace

// ---- the phone book ------------------------------------------------------------------------------------------------

std::vector<PhoneListEntry> ReadPhoneBook(const uint8_t* data, size_t size, std::string* why) {
  // The file is two little-endian 32-bit words, the format mark and the number of entries,
  // followed by fixed-size records of a name field and a number field. Whole records are returned
  // even when `why` reports that the file is cut short.
  std::vector<PhoneListEntry> book;
  if (why) why->clear();
  // The size is tested first, so `data` is not read for an empty file and may then be null.
  if (size < 8 || ReadLE32(data) != kPhoneFormat) {
    if (why) *why = size ? "it is not a phone list" : "it is empty";
    return book;
  }
  // The subtraction cannot wrap, as anything shorter than 8 bytes has left above. The division
  // drops a partial last record.
  const size_t named = ReadLE32(data + 4), whole = (size - 8) / kPhoneRecord;
  // With kPhoneBookMax whole records present nothing that could be listed is lost, so a larger
  // named count is not reported then.
  if (why && named > whole && whole < kPhoneBookMax)
    *why = "it is cut short: " + std::to_string(std::min<size_t>(named, kPhoneBookMax)) + " numbers named, " +
           std::to_string(whole) + " whole";
  // The smallest of the three limits keeps the reads inside the data: 12 named but 7 whole gives
  // 7, provided the maximum is no lower.
  const size_t held = std::min<size_t>({named, whole, kPhoneBookMax});
  for (size_t i = 0; i < held; ++i) {
    const uint8_t* r = data + 8 + i * kPhoneRecord;
    book.push_back({Field(r, kPhoneNameField), Field(r + kPhoneNameField, kPhoneNumberField)});
  }
  return book;
}

std::vector<uint8_t> WritePhoneBook(const std::vector<PhoneListEntry>& book) {
  // Entries past the maximum are neither written nor counted.
  const size_t n = std::min<size_t>(book.size(), kPhoneBookMax);
  // The zeroed buffer supplies the terminators and the padding, so the copies below write only the
  // characters themselves.
  std::vector<uint8_t> bytes(8 + n * kPhoneRecord, 0);
  WriteLE32(bytes.data(), kPhoneFormat);
  WriteLE32(bytes.data() + 4, static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) {
    uint8_t* r = bytes.data() + 8 + i * kPhoneRecord;
    // Each text keeps its terminator inside the field.
    std::memcpy(r, book[i].name.data(), std::min(book[i].name.size(), kPhoneNameField - 1));
    std::memcpy(r + kPhoneNameField, book[i].number.data(), std::min(book[i].number.size(), kPhoneNumberField - 1));
  }
  return bytes;
}

// An absent book gives an empty list with no damage flagged. A damaged one can still give its
// whole records, so the caller has to look at the flag as well as the list.
std::vector<PhoneListEntry> LoadPhoneList(bool* isDamaged) {
  if (isDamaged) *isDamaged = false;
  char path[MAX_PATH] = {};
  PathJoin(&Folders().data, kPhoneFile, path, sizeof path);
  const auto damaged = [&path, isDamaged](const std::string& why, const char* outcome) {
    NoteDamagedFile(std::string("The phone book ") + path, why, outcome);
    if (isDamaged) *isDamaged = true;
  };
  HANDLE h = nullptr;
  if (FileOpen(&Folders().data, kPhoneFile, 0, &h) != 0 || !h || h == INVALID_HANDLE_VALUE) {
    // Missing is a book not yet written; one that is there and cannot be read is damaged.
    if (const std::string why = UnreadableFileReason(path); !why.empty()) damaged(why, "its numbers are not listed");
    return {};
  }
  DWORD size = 0;
  std::vector<uint8_t> bytes;
  const bool sized = FileSize(h, &size) == 0;
  // The ceiling is the header, a full book and 4096 bytes to spare; a larger file is turned away
  // before memory is taken for it.
  if (sized && size <= 8 + kPhoneBookMax * kPhoneRecord + 4096) {
    bytes.resize(size);
    // Shrunk to what FileRead returned, so that a short read shows up in ReadPhoneBook as a cut or
    // empty file and not as records of zeros.
    bytes.resize(FileRead(h, bytes.data(), size));
  }
  FileClose(h);
  if (sized && size > 8 + kPhoneBookMax * kPhoneRecord + 4096) {
    damaged("it is larger than a phone book can be", "its numbers are not listed");
    return {};
  }
  std::string why;
  std::vector<PhoneListEntry> book = ReadPhoneBook(bytes.data(), bytes.size(), &why);
  if (!why.empty()) damaged(why, book.empty() ? "its numbers are not listed" : "the numbers it holds whole are listed");
  return book;
}

int SavePhoneList(const std::vector<PhoneListEntry>& book) {
  const std::vector<uint8_t> bytes = WritePhoneBook(book);
  return FileSaveWhole(&Folders().data, kPhoneFile, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Finds the first entry not below the name, ignoring case: in Adams, Brown, Clark the name "brown"
// gets place 1, in front of the equal one. The book stays in order only if it was in order before;
// loading does not sort it.
size_t PhoneInsertPlace(const std::vector<PhoneListEntry>& book, const std::string& name) {
  const std::string key = Upper(name);
  for (size_t i = 0; i < book.size(); ++i)
    if (!(Upper(book[i].name) < key)) return i;
  return book.size();
}

// A null text counts as empty, and the result is cut to 127 characters. "Pro" with 3 gives "Pro
// (3)".
std::string FormatNameAndCount(const char* text, int number) {
  char line[128];
  std::snprintf(line, sizeof line, "%s (%d)", text ? text : "", number);
  return line;
}

// ---- the controls --------------------------------------------------------------------------------------------------

int TFunkyFocusEditBoxADV::OnChar(uint16_t code) {
  // The filter is for the number box alone; the name box passes its characters straight to the
  // base class.
  const TModemPlayADV* s = Owner<TModemPlayADV>();
  if (s && this == s->numberBox) {
    // Besides the hyphen, the keys for moving, confirming, leaving and deleting have to pass, with
    // 8 as the ASCII backspace, or the number could not be edited from the keyboard.
    static constexpr uint16_t kPassing[] = {'-', kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyTab, kKeyEscape,
                                            kKeyEnter, kKeyDelete, 8};
    const bool passes = (code >= '0' && code <= '9') || std::find(std::begin(kPassing), std::end(kPassing), code) !=
                                                             std::end(kPassing);
    if (!passes) return 1;  // swallowed
  }
  return TTextEditBoxADV::OnChar(code);
}

namespace {

// Skips a box that does not exist and one that is already inactive. SuspendCaret clears
// editActive, so a second call finds nothing to do.
void BothBoxesInactive(TModemPlayADV* s) {
  for (TFunkyFocusEditBoxADV* box : {s->nameBox, s->numberBox})
    if (box && box->editActive) box->SuspendCaret();
}

}  // namespace

void TFunkyFocusEditBoxADV::SetFocus(int on) {
  // Only a fresh gain of focus stops the editing in both boxes; giving the focus to the box that
  // has it, or taking it away, skips this step.
  if (on && !HasFocus())
    if (TModemPlayADV* s = Owner<TModemPlayADV>()) BothBoxesInactive(s);
  TTextEditBoxADV::SetFocus(on);
}

void TFunkyFocusEditBoxADV::SuspendCaret() {
  editActive = 0;
  TTextEditBoxADV::SuspendCaret();
}

void TFunkyFocusEditBoxADV::ResumeCaret() {
  // Both boxes are suspended before this one's flag is set. The other way round, the sweep would
  // find this box active and switch it off as well.
  if (!editActive)
    if (TModemPlayADV* s = Owner<TModemPlayADV>()) BothBoxesInactive(s);
  editActive = 1;
  TTextEditBoxADV::ResumeCaret();
}

// ---- the host's dialog ---------------------------------------------------------------------------------------------

namespace {

// Modal dialog in which the host picks mode, level and course. The ids of the two buttons double
// as the modal result, so kCancel must stay 0 and kOk must stay 1, the value the callers compare
// with.
class CCreateModemGameDialog : public CDialogADV {
 public:
  enum Row { kCancel, kOk, kMode, kLevel, kCourse };
  CCreateModemGameDialog(int gameType, int level, int course);
  void DrawAll(int flag) override;
  // The number of the chosen course (0 when no installed course has its name).
  int GetSelectedCourse() const;

  // Indexed by Row; the entries for kCancel and kOk stay null, since those are plain buttons.
  CDialogSelectTxtBtn* rows[5] = {};
  // The catalogue number for each position in the course row. The two part as soon as a course is
  // left out: with courses 0, 2 and 3 listed, position 1 is course 2.
  std::vector<int> courseNumbers;
};

// Shared by the buttons and the choice rows. A button ends the modal loop with its own id; the
// mode row only writes to the log. Level and course need nothing here, because the rows are read
// after the dialog has closed.
void OnDialogRow(TGenericControlADV* control) {
  auto* d = control ? control->Owner<CCreateModemGameDialog>() : nullptr;
  if (d && (control->id == CCreateModemGameDialog::kCancel || control->id == CCreateModemGameDialog::kOk)) {
    d->EndModal(control->id);
  } else if (d && control->id == CCreateModemGameDialog::kMode) {
    const int type = d->rows[CCreateModemGameDialog::kMode]->GetIndex();
    WriteLogLine((std::string("Modem game type chosen: ") + GetNetGameType(type).text).c_str());
  }
}

// The dialog measures half the screen less 80 each way and is centred: on an 800 by 600 screen it
// is 320 by 220 at (240, 190).
CCreateModemGameDialog::CCreateModemGameDialog(int gameType, int level, int course)
    : CDialogADV((Facts().screenWidth - (Facts().screenWidth / 2 - 80)) / 2,
                 (Facts().screenHeight - (Facts().screenHeight / 2 - 80)) / 2, Facts().screenWidth / 2 - 80,
                 Facts().screenHeight / 2 - 80, 0, "Hal10b.ffn") {
  SetTitle("Host Modem Game");
  // What lay under the dialog comes back from its own saved copy when it goes: the screen is not redrawn.
  SetRestoreOnClose(0);
  SetRedrawOnDestroy(0);
  SaveUnder();
  // The loop below uses its index both here and as the control id, so the order must follow
  // kCancel, kOk.
  const struct {
    const char* caption;
    int32_t bx;
  } kButtons[2] = {{"Cancel", width - width / 3}, {"Ok", 60}};
  for (int i = kCancel; i <= kOk; ++i) {
    auto* b = new CDialogTxtBtn(x + kButtons[i].bx, y + height - 36, kButtons[i].caption, font,
                                reinterpret_cast<uintptr_t>(this), 0, 1, static_cast<uint16_t>(i), kKindButton,
                                kHandlerShown | kHandlerEnabled, 0, nullptr);
    b->dialog = this;
    b->SetColors(0xE0E0E0, 0xAAAAAA, 0xFF1010, 0xF0F0F0);
    b->SetMenuSound(i == kCancel ? 2 : 1);
    b->clickHandler = OnDialogRow;
    AddHandler(b);
  }
  // Four-ball and foursomes need four golfers: a call has two.
  std::vector<std::string> modes{"Mode: "};
  // Types are added in order from 0, so the row's index is the game type itself and needs no
  // table. The string before them is the row's label and does not count as a choice.
  for (int t = 0; t <= 10; ++t) modes.emplace_back(GetNetGameType(t).text);
  std::vector<std::string> courses{"Course: "};
  int chosen = 0;
  for (int n = 0; n < GetCourseCount(); ++n) {
    CourseRecord r{};
    if (GetCourseInfo(n, &r) != 0 || r.kind != 0) continue;
    std::string title = r.title;
    // Only the part before a '^' is shown: "Links^West" is listed as "Links".
    if (const size_t caret = title.find('^'); caret != std::string::npos) title.resize(caret);
    // Taken before the push, so it is the position this course is about to get. If the wanted
    // course is not listed, the first one stays chosen.
    if (n == course) chosen = static_cast<int>(courseNumbers.size());
    courses.push_back(title);
    courseNumbers.push_back(n);
  }
  const std::vector<std::string> levels{"Level: ", "Novice", "Amateur", "Pro"};
  const std::vector<std::string>* choices[3] = {&modes, &levels, &courses};
  // row - kMode turns the ids 2, 3 and 4 into 0, 1 and 2, for the list of choices and for the
  // height: 50, 80 and 110 below the dialog's top.
  for (int row = kMode; row <= kCourse; ++row) {
    auto* s = new CDialogSelectTxtBtn(x + width / 2 - 40, y + 50 + 30 * (row - kMode), *choices[row - kMode], font,
                                      this, 0, static_cast<uint16_t>(row), kHandlerShown | kHandlerEnabled, 0xFFFFFF,
                                      0xFFFFFF);
    s->SetShadowColour(0x0F6178);
    s->clickHandler = OnDialogRow;
    rows[row] = s;
    AddHandler(s);
  }
  // A type or level outside its row falls back to type 1 and level 0.
  rows[kMode]->SetIndex(gameType >= 0 && gameType <= 10 ? gameType : 1);
  rows[kLevel]->SetIndex(level >= 0 && level < 3 ? level : 0);
  rows[kCourse]->SetIndex(chosen);
}

void CCreateModemGameDialog::DrawAll(int flag) {
  CDialogADV::DrawAll(flag);
  AddDirtyRect(MARect{x, y, x + width, y + height});
}

// 0 is also the number of a real catalogue entry, so the result alone does not tell a failed
// lookup from course 0.
int CCreateModemGameDialog::GetSelectedCourse() const {
  const int i = rows[kCourse]->GetIndex();
  return i >= 0 && i < static_cast<int>(courseNumbers.size()) ? courseNumbers[static_cast<size_t>(i)] : 0;
}

}  // namespace

// The three values go in as the preset choices and are overwritten only when Ok ends the dialog
// with result 1; otherwise the caller's values stand.
int ShowCreateModemGameDialog(int* gameType, int* level, int* course) {
  CCreateModemGameDialog dialog(*gameType, *level, *course);
  WriteLogLine("Modem game dialog opened");
  const int result = dialog.RunModalLoop();
  if (result == 1) {
    *gameType = dialog.rows[CCreateModemGameDialog::kMode]->GetIndex();
    *level = dialog.rows[CCreateModemGameDialog::kLevel]->GetIndex();
    *course = dialog.GetSelectedCourse();
  }
  return result;
}

// ---- the screen ----------------------------------------------------------------------------------------------------

const char* TModemPlayADV::StatusText(int s) {
  // Indexed by the status constants, so the order must follow theirs and kLostConnection must be
  // the last. A value out of range gives the first text.
  static const char* const kTexts[] = {"not set...",          "Waiting...",         "Dialing...",
                                       "Connected.",          "Talking to host.",   "Waiting for game to start...",
                                       "Game starting...",    "Canceling Game...",  "Waiting for call...",
                                       "Call answered.",      "Initializing modem...", "Lost connection..."};
  return s >= 0 && s <= kLostConnection ? kTexts[s] : kTexts[0];
}

TModemPlayADV::TModemPlayADV() : TMenuADV("bgmodem.dct", "vex.fsh", 80, 80, MenuArchive()) {
  ModemScreen = this;
  // Messages still queued from before would otherwise be handled as if they belonged to this
  // screen.
  if (UserMessageQueue) GuardedQueueClear(UserMessageQueue);
  auto* mainMenu = AddTextButton("Main Menu", 540, 63, {'m', kKeyEscape}, ReturnToMainMenu, "Return to Main Menu", 1, kTitle);
  mainMenu->SetColors(0xE0E0E0, 0xAAAAAA, kTitle, 0xF0F0F0);
  cancelButton = AddTextButton("Cancel Connection", 340, 320, {}, CancelConnection, "Cancel the connection.", 2, kTitle);
  cancelButton->SetColors(0xE0E0E0, 0x505050, kTitle, 0xF0F0F0);
  // There is nothing to cancel yet; ShowBusyButtons turns this on when a call is under way.
  cancelButton->Enable(0, 0);
  hostButton = AddPictureButton("buthost.fsh", 596, 241, HostModemGame, "Host a modem game", 1);
  dialButton = AddPictureButton("butdial.fsh", 537, 327, DialGameHost, "Dial a game host", 8);
  phoneList = AddListBox(137, 203, 150, 12, fonts[2], 0x1A0, ShowPhoneEntry);
  phoneList->SetMenuSound(0);
  nameBox = new TFunkyFocusEditBoxADV(354, 200, 175, fonts[2], reinterpret_cast<uintptr_t>(this), "", 16);
  nameBox->clickHandler = NameBoxEntered;
  SetControlHelp(nameBox, "Enter a name here.");
  AddHandler(nameBox);
  numberBox = new TFunkyFocusEditBoxADV(354, 265, 175, fonts[2], reinterpret_cast<uintptr_t>(this), "", 20);
  numberBox->clickHandler = NumberBoxEntered;
  SetControlHelp(numberBox, "Enter the phone number here");
  AddHandler(numberBox);
  // Both boxes start without a caret; ShowModemScreen gives the name box the focus once the screen
  // is current.
  nameBox->SuspendCaret();
  numberBox->SuspendCaret();
  addButton = AddPictureButton("butadd.fsh", 366, 444, AddPhoneEntry, "Click here to add a number to the phone book", 1);
  removeButton =
      AddPictureButton("butminus.fsh", 456, 398, RemovePhoneEntry, "Click here to remove a number from the phone book", 2);
  book = LoadPhoneList(&bookDamaged);
  // The book as read is kept so that the destructor can tell whether the player changed it.
  if (bookDamaged) damagedBook = book;
  // Needs the list and both boxes, which it fills, so it comes after they are made.
  RebuildList(0);
  playerInfo_s golfer;
  // Capped at 2, the last level the host's dialog offers: a golfer of level 3 is entered as Pro.
  // If the golfer file does not load, the level keeps its default.
  if (LoadGolferFile(net::NetGolferFolder, NetGolferName, golfer) == 0) level = std::min<int>(golfer.level, 2);
  gameType = ModemGameTypeFromGame();
  if (const TGame* g = CurrentGame(); g && g->courseNumber >= 0) course = g->courseNumber;
  Push(kShowStatus, kWaiting);
  helpText =
      "Modem\n\nHost waits for the other golfer's call with the game you choose. Dial calls the number shown; the "
      "Phone Book keeps the names and numbers you add.\n\nCancel Connection hangs up.";
}

// Entries added or removed live in memory until here, where the book is written. Once `started` is
// set the connection is left alone, because the round that follows is played over it.
TModemPlayADV::~TModemPlayADV() {
  // A call still being made or waited for ends with the modem's connection.
  if (calling_ && !started) net::DestroyCommLayer();
  // A damaged book the player left as it was read stays on the disk as it is: nothing of it is lost.
  if (!bookDamaged || book != damagedBook) SavePhoneList(book);
  // A newer screen may have entered itself already; its pointer must not be wiped.
  if (ModemScreen == this) ModemScreen = nullptr;
}

void TModemPlayADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  SetModemStatus(status, false);
  DrawLabel(titleFonts[2], titleFonts[2], "Modem", 167, 105, kTitle, kTitleShadow, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Phone Book", 163, 172, kTitle, kTitleShadow, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Name:", 340, 170, kTitle, kTitleShadow, nullptr, false, true);
  DrawLabel(fonts[2], fonts[2], "Number:", 340, 234, kTitle, kTitleShadow, nullptr, false, true);
}

// The status is stored before the images are looked for, so it holds even when nothing can be
// drawn, and DrawAll can show it later.
void TModemPlayADV::SetModemStatus(int s, bool update) {
  status = s;
  // Ten pixels more on each side than the box, the same 10 that is passed to the frame: 128 to 348
  // across and 432 to 502 down.
  const MARect panel{kStatusLeft - 10, kStatusTop - 10, kStatusRight + 10, kStatusBottom + 10};
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  if (!background || !drawn) return;
  // The background goes back first, or the new text would be drawn over the old one.
  BlitImage(drawn, panel, background, panel);
  ::DrawShadowFrame(MARect{kStatusLeft, kStatusTop, kStatusRight, kStatusBottom}, 10, drawn->window, nullptr);
  // Selects the font that FontStringWidth measures with. A text 100 wide then starts at (138 + 338
  // - 100) / 2 = 188, which centres it in the box.
  FontSelect(fonts[2], drawn, kAlignLeft, 0xFFFF, 0, 0, 0);
  const int32_t w = FontStringWidth(StatusText(s), 0);
  DrawLabel(fonts[2], fonts[2], StatusText(s), (kStatusLeft + kStatusRight - w) / 2, kStatusTop + 12, 0xFFFFFF, 0,
            nullptr, false, true);
  AddDirtyRect(panel);
  // Callers that go straight on to a long step pass true, so the text is on the screen before that
  // step holds up the idle loop.
  if (update) UpdateScreen();
}

// ---- the phone book's handlers ---------------------------------------------------------------------------------------

void TModemPlayADV::RebuildList(int current) {
  phoneList->Clear();
  // Each row carries its index in the book as its value. An insertion or removal shifts those
  // indices, which is why the whole list is filled again.
  for (size_t i = 0; i < book.size(); ++i) phoneList->Add(book[i].name, static_cast<int32_t>(i));
  // Clamping keeps a selection after the last entry goes: with five entries, removing index 4
  // selects index 3. An empty book selects no row.
  phoneList->Select(book.empty() ? -1 : std::clamp(current, 0, static_cast<int>(book.size()) - 1), false);
  ShowEntry();
  phoneList->Erase(0);
  phoneList->Draw(0);
}

void TModemPlayADV::ShowEntry() {
  const ListEntry* row = phoneList->Current();
  // Without a valid row both boxes are emptied, as happens when the last entry is removed.
  const bool shown = row && row->value >= 0 && row->value < static_cast<int32_t>(book.size());
  for (auto [box, text] : {std::pair{nameBox, shown ? book[static_cast<size_t>(row->value)].name : std::string()},
                           {numberBox, shown ? book[static_cast<size_t>(row->value)].number : std::string()}}) {
    box->Erase(0);
    box->SetText(text.c_str());
    box->Draw(0);
  }
}

void TModemPlayADV::AddEntry() {
  Focus(this, nameBox);
  // Trailing blanks go before the test below, so a text of nothing but blanks counts as empty.
  const std::string name = TrimmedRight(nameBox->Text()), number = TrimmedRight(numberBox->Text());
  nameBox->SetText(name.c_str());
  numberBox->SetText(number.c_str());
  if (name.empty() || number.empty()) {
    DrawAll(0);
    return;
  }
  // A full book takes no more entries, since WritePhoneBook would leave out what lies past the
  // maximum.
  if (static_cast<int>(book.size()) >= kPhoneBookMax) {
    Notice("To many phone numbers.");
    DrawAll(0);
    return;
  }
  // This comparison minds case, whereas the place for the entry ignores it: "bob" is added beside
  // "Bob" without a question.
  if (std::any_of(book.begin(), book.end(), [&](const PhoneListEntry& e) { return e.name == name; })) {
    char question[96];
    std::snprintf(question, sizeof question, "\"%s\" is already in the phone list.  Add it again?", name.c_str());
    const int answer = ShowMessageDialog(question, 2, 1, nullptr, 0, nullptr);
    DrawAll(0);
    if (answer != 1) return;
  }
  // The place is also the new entry's index after the insertion, so RebuildList selects the entry
  // just added.
  const size_t at = PhoneInsertPlace(book, name);
  book.insert(book.begin() + static_cast<std::ptrdiff_t>(at), PhoneListEntry{name, number});
  RebuildList(static_cast<int>(at));
}

void TModemPlayADV::RemoveEntry() {
  const ListEntry* row = phoneList->Current();
  if (!row || row->value < 0 || row->value >= static_cast<int32_t>(book.size())) return;
  char question[96];
  std::snprintf(question, sizeof question, "Remove \"%s\" from the phone list.  Are you sure?", nameBox->Text().c_str());
  const int answer = ShowMessageDialog(question, 2, 1, nullptr, 0, nullptr);
  DrawAll(0);
  if (answer != 1) return;
  // Copied out because RebuildList clears the list that `row` points into. The same index then
  // selects the entry that moved up into the gap.
  const int at = row->value;
  book.erase(book.begin() + at);
  RebuildList(at);
}

// ---- the call ------------------------------------------------------------------------------------------------------

void TModemPlayADV::ShowBusyButtons(bool calling) {
  // Swaps the two sets of buttons: during a call only Cancel is on, otherwise only Host and Dial.
  for (auto [button, on] : {std::pair<TGenericControlADV*, bool>{hostButton, !calling}, {dialButton, !calling},
                            {cancelButton, calling}}) {
    button->Erase(0);
    button->Enable(on ? 1 : 0, 0);
    button->Draw(0);
  }
}

void TModemPlayADV::Host() {
  if (busy) return;
  // Copies, so that a cancelled dialog leaves the screen's own choices as they were.
  int type = gameType, chosenLevel = level, chosenCourse = course;
  const int answer = ShowCreateModemGameDialog(&type, &chosenLevel, &chosenCourse);
  DrawAll(0);
  if (answer != 1) return;
  StartHosting(type, chosenLevel, chosenCourse);
}

// Works in a fixed order: the course is made current, the modem taken, the net game created, the
// course data loaded, and only then a caller awaited.
void TModemPlayADV::StartHosting(int type, int chosenLevel, int chosenCourse) {
  if (busy) return;
  // A course whose data cannot be had is not offered to a caller: the previous one stays.
  const bool courseReady = MakeChosenCourseCurrent(chosenCourse, course);
  DrawAll(0);
  if (!courseReady) return;
  // Type and level are taken over now, but `course` only after the game has accepted the new one,
  // so a failed start still has the earlier course to go back to.
  gameType = type;
  level = chosenLevel;
  SetModemStatus(kInitializing, true);
  // `busy` keeps Host and Dial from beginning a second call; `hosting` decides which side of the
  // exchange this machine plays when messages arrive.
  hosting = busy = true;
  started = false;
  // The modem is taken first: a line that cannot be had leaves before any game is made or course loaded.
  if (!net::CreateCommLayer(3)) {
    Notice("Unable to startup modem communications.");
    LeaveModemPlay();
    return;
  }
  // The order of the operands matters: CurrentGame is used only after CreateNetGame has succeeded.
  if (!CreateNetGame(GetNetGameType(gameType).mode, gameType, level) ||
      CurrentGame()->SetCurrentCourse(chosenCourse) != 1) {
    Notice("Unable to set selected course!");
    ResetModemScreen();
    DrawAll(0);
    return;
  }
  // The chosen course's data is loaded before a caller is awaited.
  if (const int code = LoadCurrentCourseData()) ShowErrorBox(code, true);
  course = chosenCourse;
  net::NetPlayStage = 4;
  AwaitCaller();
}

void TModemPlayADV::AwaitCaller() {
  const TGame* g = CurrentGame();
  // Slot 0 is the host's own golfer; StartHostedGame later marks it with the host's machine id.
  const TPlayer* me = g && g->players ? g->players->GetPlayer(0) : nullptr;
  if (!me || !(me->flags & kGolferTakesPart)) {
    // Without a golfer of its own the host has nobody to play: the line is closed and the screen usable again,
    // rather than left busy with no call awaited and Cancel off.
    Notice(kNoHostGolfer);
    ResetModemScreen();
    DrawAll(0);
    WriteLogLine("Modem host without a golfer: no call awaited");
    return;
  }
  Push(kShowStatus, kWaitingForCall);
  // The answer waits until a call comes or the connection is closed (which wakes it).
  calling_ = true;
  // Does not wait here: the answer is awaited on the modem's thread, and the result arrives later
  // as kCallResult.
  RunCall(AnswerThread);
  ShowBusyButtons(true);
  WriteLogLine("Modem waiting for a call");
}

// The caller's counterpart to StartHosting. No game is made here, because level, game and course
// come from the host once the call is up.
void TModemPlayADV::Dial() {
  if (busy) return;
  const std::string number = TrimmedRight(numberBox->Text());
  if (number.empty()) {
    Notice("Please enter a phone number.", "Empty Phone Book");
    DrawAll(0);
    return;
  }
  busy = true;
  hosting = started = false;
  SetModemStatus(kInitializing, true);
  if (!net::CreateCommLayer(4)) {
    Notice("Unable to startup modem communications.");
    LeaveModemPlay();
    return;
  }
  net::NetPlayStage = 5;
  Push(kShowStatus, kDialing);
  calling_ = true;
  // The number is captured by copy, since the local string is gone by the time the modem's thread
  // dials.
  RunCall([number](net::ModemMgr* modem) { return DialThread(modem, number); });
  ShowBusyButtons(true);
}

void TModemPlayADV::Cancel() {
  // Ignored while a cancel is already showing, and also once the host has asked for this golfer;
  // from then on the wait ends through the set-up, the timeout or a lost line.
  if (status == kCanceling || awaitingGame) return;
  SetModemStatus(kCanceling, true);
  ResetModemScreen();
}

// Makes the screen ready for another call. The connection goes first: its tear-down joins the
// modem's thread, so no call is still running when the flags are cleared.
void TModemPlayADV::ResetModemScreen() {
  net::DestroyCommLayer();
  calling_ = false;
  net::NetPlayStage = 5;
  busy = hosting = started = callUp = awaitingGame = false;
  ShowBusyButtons(false);
  Push(kShowStatus, kWaiting);
}

// Unlike ResetModemScreen this gives up the screen itself. Callers return without touching members
// afterwards, as the screen may no longer be the current one.
void TModemPlayADV::LeaveModemPlay() {
  net::DestroyCommLayer();
  calling_ = false;
  net::NetPlayStage = 0;
  Svc().sound->FadeMenuSounds();
  RestoreLocalGame();
}

void TModemPlayADV::LinkLost() {
  Notice("Communications Lost! Please try again.");
  ResetModemScreen();
  // Queued behind the kWaiting that the reset has just pushed. Messages are handled in turn, so
  // this is the text that stays.
  Push(kShowStatus, kLostConnection);
  DrawAll(0);
}

// Runs on the screen's side, from HandleMessage, and not on the modem's thread, so it may draw and
// show notices.
void TModemPlayADV::CallResult(int result) {
  calling_ = false;
  const char* text = nullptr;
  switch (result) {
    case winapi::tapi::kCallConnected:
      // A connected caller does nothing more here; its next step comes with the host's kHostLevel.
      if (hosting) {
        // The host speaks first: the caller learns the level and answers with its golfer.
        SetModemStatus(kCallAnswered, true);
        WriteLogLine("Modem call answered");
        callUp = true;
        SendLevel();
      }
      return;
    case winapi::tapi::kCallFailed: text = "No dial tone detected."; break;
    case winapi::tapi::kCallDisconnected: text = "Unable to connect with the other computer."; break;
    case winapi::tapi::kCallBusy: text = "Phone number busy. Try again later"; break;
    case winapi::tapi::kCallNoAnswer: text = "No answer. Try again later."; break;
    default: break;  // the call was given up here
  }
  if (text) Notice(text);
  ResetModemScreen();
  DrawAll(0);
}

void TModemPlayADV::SendLevel() {
  // ModemPlayIdle counts the 2000 ms to the next repeat from this moment.
  levelSentAt = GetTickCount();
  if (net::CommObject) net::CommObject->SendGameWords(kCallerId, kHostLevel, static_cast<uint32_t>(level));
}

void TModemPlayADV::Greeted(uint8_t* message) {
  // The caller's golfer name, cut to a golfer name's field and to what the message holds.
  const uint32_t length = message ? ReadLE32(message + 4) : 0;
  // The length counts the 4-byte code as well. A five-letter name is sent as 4 + 5 + 1 = 10 bytes,
  // so 6 are held here, and Field stops at the zero among them. A length of 4 or less gives an
  // empty name.
  const size_t held = length > 4 ? std::min<size_t>(length - 4, 15) : 0;
  peerName = held ? Field(message + 12, held) : std::string();
  // The level is repeated, so the greeting can arrive more than once; only the first one starts
  // the game.
  if (hosting && !started) StartHostedGame();
}

void TModemPlayADV::StartHostedGame() {
  // Set before the long exchange, because it ends the repeats of the level and blocks a second
  // start.
  started = true;
  Svc().frontEnd->SetBusy(true);
  SetModemStatus(kStarting, true);
  TGame* g = CurrentGame();
  // Slot 0 keeps its flag and the others lose theirs, so that golfers already in the list do not
  // count beside the caller's.
  for (int s = 1; g && s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = g->players->GetPlayer(s)) p->flags &= ~kGolferTakesPart;
  // The caller's golfer came with its model: both are made ready before the hole starts on either machine.
  const net::StartOutcome outcome =
      g ? net::HostStartNetGame({kHostId, kCallerId}, kHostStartWaitMs, kHostStartWaitMs, kStartRequestEveryMs,
                                [g] { return PrepareNetGolfers(g); })
        : net::StartOutcome::kNoGame;
  Svc().frontEnd->SetBusy(false);
  // Failures end in one of two ways: a reset keeps the player on this screen, ready for another
  // call, while leaving closes modem play and restores the local game.
  switch (outcome) {
    case net::StartOutcome::kStarted:
      // JoinHostedGame uses the same rule, slot 0 for the host and slot 1 for the caller, so both
      // machines agree on whose golfer is whose.
      for (int s = 0; s < 2; ++s) g->players->GetPlayer(s)->machineId = s == 0 ? kHostId : kCallerId;
      Svc().sound->FadeMenuSounds();
      HandOverToNetRound();
      return;
    case net::StartOutcome::kNotReady:
      Notice("Your opponent's computer has not responded. Game Canceled!");
      LeaveModemPlay();
      return;
    case net::StartOutcome::kNoCourse:
      Notice("Your opponent does not have the course CD you selected.");
      ResetModemScreen();
      DrawAll(0);
      return;
    case net::StartOutcome::kLinkLost: LinkLost(); return;
    case net::StartOutcome::kNotPrepared: LeaveModemPlay(); return;
    default: {
      char text[96];
      std::snprintf(text, sizeof text, "Player %s did not respond to our game startup message", peerName.c_str());
      Notice(text);
      ResetModemScreen();
      DrawAll(0);
      return;
    }
  }
}

// The caller's half of the start: applies the host's set-up, finds the course, prepares the
// golfers and then waits for the host's start request.
void TModemPlayADV::JoinHostedGame(const net::SetUpMessage& m) {
  SetModemStatus(kStarting, true);
  TGame* g = nullptr;
  // CurrentGame is asked only after the set-up has been applied, so `g` is the game the host
  // described.
  if (!net::ApplyGameSetUp(m) || !(g = CurrentGame())) {
    Notice("The Game Setup Failed");
    ResetModemScreen();
    DrawAll(0);
    return;
  }
  // Tries again after each OK, which gives the player time to insert the disc; any other answer
  // ends the attempt.
  while (g->SetCurrentCourseByName(g->courseName.c_str()) != 1) {
    std::string name = g->courseLongName.empty() ? g->courseName : g->courseLongName;
    if (const size_t caret = name.find('^'); caret != std::string::npos) name.resize(caret);
    char text[200];
    std::snprintf(text, sizeof text, "Please insert the %s Championship Course CD, and THEN press OK...", name.c_str());
    if (ShowMessageDialog(text, 2, 1, "Host Course Not Installed", 0, nullptr) != 1) {
      // Has to go out before the reset, which closes the line it travels on.
      if (net::CommObject) net::CommObject->SendGameWords(kHostId, kNoCourse, 0);
      ResetModemScreen();
      DrawAll(0);
      return;
    }
  }
  if (!PrepareNetGolfers(g)) {
    LeaveModemPlay();
    return;
  }
  Svc().frontEnd->SetBusy(true);
  // The host is set to repeat its request every 2000 ms, so a wait of 15000 ms leaves room for
  // several of them.
  const net::StartWait wait = net::AwaitStartRequest(m.sender, kCallerStartWaitMs);
  Svc().frontEnd->SetBusy(false);
  switch (wait) {
    case net::StartWait::kRequested: break;
    case net::StartWait::kLinkLost:
      // The game is set up already: with the line gone the local game comes back with the main menu.
      Notice("Communications Lost! Please try again.");
      LeaveModemPlay();
      return;
    case net::StartWait::kHostGone:
      Notice("The game host canceled the game!");
      LeaveModemPlay();
      return;
    default:
      Notice("Your opponent's computer has not responded. Game Canceled!");
      ResetModemScreen();
      DrawAll(0);
      return;
  }
  started = true;
  // Ends the kCallerWaitMs timeout that ModemPlayIdle keeps while this flag is set.
  awaitingGame = false;
  for (int s = 0; s < 2; ++s) g->players->GetPlayer(s)->machineId = s == 0 ? kHostId : kCallerId;
  Svc().sound->FadeMenuSounds();
  HandOverToNetRound();
}

// Handles at most one message per call. Each case breaks instead of returning, so the release at
// the end is reached; `m` is a local, which makes that possible even when a case has left the
// screen.
void TModemPlayADV::HandleMessage() {
  net::SetUpMessage m;
  if (!net::TakeSetUpMessage(&m)) return;
  switch (m.code) {
    case 0x701: LinkLost(); break;
    case 0x702:
      // Any other value with this code is passed over.
      if (m.value == 1) {
        Notice("The game host canceled the game!");
        LeaveModemPlay();
      }
      break;
    case kClosed: LeaveModemPlay(); break;
    case kUnexpectedSystem: Notice("Buh! This shouldn't happen."); break;
    case kCallResult: CallResult(static_cast<int>(m.value)); break;
    case kShowStatus: SetModemStatus(static_cast<int>(m.value), false); break;
    case kHostLevel:
      // The caller: its golfer at the host's level, named to the host.
      if (!hosting && !awaitingGame && net::CommObject) {
        // Repeated for each further copy of the level until the host asks for the golfer, which
        // sets awaitingGame.
        SetUpNetGolfer(static_cast<int>(m.value));
        uint8_t greeting[4 + 16] = {};
        WriteLE32(greeting, kGreeting);
        std::snprintf(reinterpret_cast<char*>(greeting + 4), 16, "%s", NetGolferName);
        // Sends the code, the name cut to 15 characters and its zero: at most 4 + 15 + 1 = 20
        // bytes, the size of the buffer.
        net::CommObject->SendGameData(kHostId, greeting, static_cast<uint32_t>(5 + strnlen(NetGolferName, 15)));
        SetModemStatus(kConnected, false);
      }
      break;
    case kGreeting: Greeted(m.message); break;
    case 0x71a:
      if (!hosting) {
        // From here Cancel is refused, repeats of the level are ignored and the kCallerWaitMs
        // clock runs.
        awaitingGame = true;
        golferAskedAt = GetTickCount();
        SetModemStatus(kWaitingForStart, false);
        net::AnswerPlayerInfoRequest(m.sender);
      }
      break;
    case 0x704:
      if (!hosting) JoinHostedGame(m);
      break;
    default: break;
  }
  net::ReleaseSetUpMessage(&m);
}

int TModemPlayADV::ModemPlayIdle() {
  // Trims as AddEntry does, so the button is on exactly when AddEntry would find both texts
  // filled.
  EnableWhile(addButton, !TrimmedRight(nameBox->Text()).empty() && !TrimmedRight(numberBox->Text()).empty());
  EnableWhile(removeButton, phoneList->Size() > 0 && phoneList->Current());
  TMenuADV::OnIdle();
  // Unsigned subtraction stays right when the tick counter wraps: asked at 0xFFFFFF00 and now
  // 0x100 gives 512 ms.
  if (awaitingGame && GetTickCount() - golferAskedAt > kCallerWaitMs) {
    awaitingGame = false;
    Notice("We were unable to startup your game.");
    LeaveModemPlay();
    return 0;
  }
  // The level may reach a caller whose line is not yet listening: it goes again until the caller answers.
  if (hosting && callUp && !started && GetTickCount() - levelSentAt >= 2000) SendLevel();
  HandleMessage();
  // The message just handled may have replaced the screen, so ModemScreen is compared instead of
  // reading a member; 0 tells the caller that this screen is no longer the one in use.
  return ModemScreen == this ? 1 : 0;
}

// ---- entry ---------------------------------------------------------------------------------------------------------

void ShowModemScreen() {
  {
    // Lives only for this check: it is destroyed at the end of the block, before the game is
    // changed or the screen made.
    net::TapiMgr tapi;
    const int started = tapi.Initialize(nullptr, false);
    // Versions are not negotiated when there is no device or no telephony. The count then decides:
    // none ends here, a single line is stored without asking, and several need a choice made
    // earlier.
    const int usable = started == net::TapiMgr::kNoDevices || started == net::TapiMgr::kNoTelephony
                           ? 0
                           : tapi.NegotiateVersions();
    if (usable == 0) {
      Notice("No modem detected.");
      return;
    }
    // The value is not used here; what counts is that a line has been stored.
    DWORD chosen = 0;
    if (usable == 1) {
      WriteSetting(kModemLineSetting, static_cast<DWORD>(tapi.GetDevice(0)->id));
    } else if (!ReadSetting(kModemLineSetting, &chosen)) {
      Notice("No modem selected.  Go to the Configuration screen and select a modem to use.");
      return;
    }
  }
  // A practice round, the range or a finished game gives way to a round of stroke play.
  const TGame* g = CurrentGame();
  // Reached only with a modem line settled, so the early returns above leave the current game
  // untouched.
  if (!g || g->ending || g->mode == kModePractice || g->mode == 5) {
    Svc().game->CreateGame(kModeStroke);
    if (TGame* fresh = CurrentGame()) {
      fresh->state.lead = 1;  // one round
      fresh->state.round = 0;
      fresh->state.firstHole = fresh->state.hole = 0;
      fresh->state.holeCount = 18;
    }
  }
  // Fetched again, because CreateGame may have replaced the game that `g` points to.
  if (TGame* game = CurrentGame()) {
    // A tournament over the line is one round.
    if (game->mode == kModeTournament) game->state.lead = 1;
    game->SetNetworkGame(1);
  }
  ReplaceCurrentScreen(nullptr);
  auto* screen = new TModemPlayADV();
  ReplaceCurrentScreen(screen);
  Focus(screen, screen->nameBox);
  net::NetPlayStage = 5;
  WriteLogLine("Modem play opened");
}
