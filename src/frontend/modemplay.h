// The modem play screen: two golfers over one telephone call. The host picks the game and waits for the call; the
// other dials it from the phone book. Once the call is up the host greets the caller with the level, the caller
// answers with its golfer's name, and the network start exchange hands the host's game to the caller. A failed
// call or a lost link brings the idle screen back; a modem that cannot start leads to the main menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/menu.h"
#include "frontend/textbutton.h"

namespace net {
struct SetUpMessage;
}

// ---- the phone book ("PHONE.LST" of the data folder) ---------------------------------------------------------------

struct PhoneListEntry {
  std::string name, number;
  bool operator==(const PhoneListEntry& o) const { return name == o.name && number == o.number; }
};
constexpr int kPhoneBookMax = 99;
constexpr size_t kPhoneNameField = 18, kPhoneNumberField = 22;

// The records of a phone book file: none unless its format word is right, only those it holds (99 at most), each
// text cut at its field. `why` (when given) says what is wrong with a damaged file, "" for a sound one.
std::vector<PhoneListEntry> ReadPhoneBook(const uint8_t* data, size_t size, std::string* why = nullptr);
std::vector<uint8_t> WritePhoneBook(const std::vector<PhoneListEntry>& book);
// The phone book of the data folder; a damaged one is named to the player, with what of it reads (`damaged` set).
std::vector<PhoneListEntry> LoadPhoneList(bool* damaged = nullptr);
// Written whole through a temporary file: a failed save keeps the previous book. 0 or the error.
int SavePhoneList(const std::vector<PhoneListEntry>& book);
// Where a new name goes: before the first entry whose upper-cased name is not less than it.
size_t PhoneInsertPlace(const std::vector<PhoneListEntry>& book, const std::string& name);

// "text (number)".
std::string FormatNameAndCount(const char* text, int number);

// ---- the screen ----------------------------------------------------------------------------------------------------

// The screen's name and number boxes: one of the two edits at a time (the other shows no caret and takes no
// keys); the number box takes only digits, '-' and the editing keys.
class TFunkyFocusEditBoxADV : public TTextEditBoxADV {
 public:
  using TTextEditBoxADV::TTextEditBoxADV;
  int OnChar(uint16_t code) override;
  void SetFocus(int on) override;  // gaining the focus leaves both boxes inactive
  void SuspendCaret() override;
  void ResumeCaret() override;  // this box edits, the other one stops
  uint32_t editActive = 0;
};

class TModemPlayADV : public TMenuADV {
 public:
  TModemPlayADV();
  ~TModemPlayADV() override;  // keeps the phone book
  int OnIdle() override { return ModemPlayIdle(); }
  int ModemPlayIdle();  // the screen's idle pass: its buttons, the start timer and one message
  void DrawAll(int flag) override;

  enum ModemStatus {
    kNotSet, kWaiting, kDialing, kConnected, kTalkingToHost, kWaitingForStart, kStarting, kCanceling,
    kWaitingForCall, kCallAnswered, kInitializing, kLostConnection
  };
  static const char* StatusText(int status);
  void SetModemStatus(int status, bool update);

  // The phone book's handlers.
  void ShowEntry();
  void AddEntry();
  void RemoveEntry();
  void RebuildList(int current);

  // The call.
  void Host();
  // Hosting the game the dialog chose: its course made current first (and its data found), then the wait.
  void StartHosting(int type, int chosenLevel, int chosenCourse);
  // The hosting line is open: a call is awaited for this machine's golfer (slot 0); without one taking part the
  // line is closed again and the player told.
  void AwaitCaller();
  void Dial();
  void Cancel();
  void ResetModemScreen();  // the comm layer closed, Host and Dial usable again
  void LeaveModemPlay();    // back to the local game and the main menu
  void LinkLost();  // back to the idle screen, saying why
  // One message of the comm queue (call results, status texts, the greeting and the start exchange).
  void HandleMessage();

  int gameType = 1, level = 0, course = 0;
  int status = kNotSet;
  bool busy = false, hosting = false, started = false;
  bool callUp = false;        // the host's call is connected
  uint32_t levelSentAt = 0;   // when the host last sent its level (again every 2 s until the caller greets)
  // The caller's wait for the host's game, from the golfer request. Armed apart from its start time: any tick
  // value may start it, and the time waited is always taken from the tick it was armed at.
  bool awaitingGame = false;
  uint32_t golferAskedAt = 0;
  std::string peerName;
  std::vector<PhoneListEntry> book;
  // A damaged book as it was read: it is written over only once the player has changed it.
  std::vector<PhoneListEntry> damagedBook;
  bool bookDamaged = false;
  TListBoxADV* phoneList = nullptr;
  TFunkyFocusEditBoxADV *nameBox = nullptr, *numberBox = nullptr;
  TTextButtonADV* cancelButton = nullptr;
  TGraphicButtonADV *hostButton = nullptr, *dialButton = nullptr, *addButton = nullptr, *removeButton = nullptr;

 private:
  void ShowBusyButtons(bool calling);
  void CallResult(int result);
  void SendLevel();
  void Greeted(uint8_t* message);
  void StartHostedGame();
  void JoinHostedGame(const net::SetUpMessage& m);
  // A call is being made or waited for on the modem's thread: its result has not been handled yet.
  bool calling_ = false;
};

extern TModemPlayADV* ModemScreen;

// The host's game: type (0-10), level and course. 1 on Ok.
int ShowCreateModemGameDialog(int* gameType, int* level, int* course);

// The net connection screen's Modem button: the modem checked (one usable line is chosen by itself), then the
// screen.
void ShowModemScreen();
