/*
 * Runs the net games lobby: one screen lists the games on offer, the players in the room and the
 * chat, and from it the player creates, extends or joins a game. Clicks and keys reach the screen
 * through small free handlers and the global screen pointer, while network news comes in through
 * the idle pass, one message at a time, and changes the lists. Hosting and joining both prepare
 * the local game and golfer, start the connection, copy the session entry for the clubhouse and
 * then open it. The chosen course also names the chat room, so a change of course means entering
 * another room. Leaving closes the connection dialog first, then the comm layer, and last brings
 * back the local game.
 */
#include "frontend/netgames.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "course/catalogue.h"
#include "framework/core/commqueue.h"
#include "framework/core/errors.h"
#include "framework/core/registry.h"
#include "framework/core/services.h"
#include "framework/core/tourcard.h"
#include "framework/ui/displaymgr.h"
#include "framework/ui/fontmgr.h"
#include "frontend/dialog.h"
#include "frontend/frontend.h"
#include "frontend/lobbydlg.h"
#include "frontend/netclub.h"
#include "golf/golferfile.h"
#include "app/gameapp.h"
#include "golf/game.h"
#include "net/commlayer.h"
#include "net/netgolfer.h"
#include "net/sessmgr.h"
#include "net/sockcomm.h"
#include "platformlib/core/byteorder.h"

// Set by the lobby's constructor and cleared by its destructor. It is null outside the lobby, so
// the free handlers test it before use.
TNetGamesADV* NetGamesScreen = nullptr;

namespace {

// Raised by EnterNetGames and taken back by the first idle pass, so the help opens over a lobby
// that is already on the screen.
bool gHelpPending = false;
// The kind of connection asked for on entry. ShowNetGamesScreen falls back on it while there is no
// comm object to ask.
int gCommType = 0;

// Loaded once and kept with the front end's fonts.
MemHandle LobbyFont() { return LoadFrontEndFont("arial9.ffn"); }

constexpr uint32_t kTitle = 0x9D00C0, kTitleShadow = 0x372656;
constexpr uint32_t kConnectionLost = 10000;

// The index into this table is what session entries and player records carry as the game type, so
// the order must hold and must agree with ModemGameTypeFromGame. The two numbers are the hole
// count and the zero-based first hole. The -1 of the Shoot-Out means that CreateNetGame leaves the
// holes as the new game set them.
constexpr NetGameType kGameTypes[kNetGameTypes] = {
    {"Tournament", kModeTournament, 18, 0},         {"Stroke front 9", kModeStroke, 9, 0},
    {"Stroke back 9", kModeStroke, 9, 9},           {"Stroke all 18", kModeStroke, 18, 0},
    {"Skins front 9", kModeSkins, 9, 0},            {"Skins back 9", kModeSkins, 9, 9},
    {"Skins all 18", kModeSkins, 18, 0},            {"Shoot-Out", kModeShootout, -1, -1},
    {"Match play front 9", kModeMatchPlay, 9, 0},   {"Match play back 9", kModeMatchPlay, 9, 9},
    {"Match play all 18", kModeMatchPlay, 18, 0},   {"Four Ball front 9", kModeFourBall, 9, 0},
    {"Four Ball back 9", kModeFourBall, 9, 9},      {"Four Ball all 18", kModeFourBall, 18, 0},
    {"Foursomes front 9", kModeFoursome, 9, 0},     {"Foursomes back 9", kModeFoursome, 9, 9},
    {"Foursomes all 18", kModeFoursome, 18, 0},
};

int32_t WidthIn(MemHandle font, const char* text) {
  // The font has to be selected first, since FontStringWidth is given only the text and measures
  // with the current selection.
  FontSelect(font, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
  return FontStringWidth(text, 0);
}

}  // namespace

// Maps the current game back to its index in kGameTypes. A skins game of 9 holes starting at hole
// index 9 has part 1 and gives 4 + 1 = 5, "Skins back 9". Without a game, or with a mode not
// listed here, the answer is 1, "Stroke front 9".
int ModemGameTypeFromGame() {
  const TGame* g = CurrentGame();
  if (!g) return 1;
  // The part is 0 for the front nine, 1 for the back nine and 2 for the full round; a hole count
  // other than 9 is taken as the full round.
  const int part = g->state.holeCount == 9 ? (g->state.firstHole == 0 ? 0 : 1) : 2;
  switch (g->mode) {
    case kModeStroke: return 1 + part;
    case kModeTournament: return 0;
    case kModeSkins: return 4 + part;
    case kModeShootout: return 7;
    case kModeMatchPlay: return 8 + part;
    case kModeFourBall: return 11 + part;
    case kModeFoursome: return 14 + part;
    default: return 1;
  }
}

namespace {

const char* CreateItemText(int commType) { return commType == 0 ? "New Game/Tournament..." : "New Game..."; }

// Rows of the games list other than games carry these values, so that a row tells what it is.
constexpr int32_t kCreateRow = -1;
// The create row's -1 has all bits set, so code that tests these bits must rule that row out
// first. Tournament 5 has the value 0x20000005 and its "New Group" row 0x40000005.
constexpr int32_t kNewGroupBit = 0x40000000;  // a "New Group" row: the tournament id with this bit
constexpr int32_t kTournamentBit = 0x20000000;  // a tournament row: the tournament id with this bit

void ShowNetGamesHelp() {
  const bool online = NetGamesScreen && NetGamesScreen->commType == 0;
  if (online)
    ShowHelpTextDialog(
        "To create a new game/tournament:\n   1. Select \"New Game/Tournament\" from the \"Games\" list.\n   2. Click "
        "\"Create\" at the top of the screen.\n\nTo add a new group to a tournament:\n   1. Expand a tournament from "
        "the \"Games\" list by clicking on \"+\".\n   2. Select \"New Group\".\n   3. Click \"Add\" at the top of the "
        "screen.\n\nTo join a group in a tournament:\n   1. Expand a tournament from the \"Games\" list by clicking on "
        "\"+\".\n   2. Select the group you wish to join.\n   3. Click \"Join\" at the top of the screen.\n\nTo join an "
        "existing game:\n   1. Select a game from the \"Games\" list.\n   2. Click \"Join\" at the top of the "
        "screen.\n\nNote: You can also double-click on items to perform an action.",
        "Internet Games Help");
  else
    ShowHelpTextDialog(
        "To create a new game:\n   1. Select \"New Game\" from the \"Games\" list.\n   2. Click \"Create\" at the top "
        "of the screen.\n\nTo join an existing game:\n   1. Select a game from the \"Games\" list.\n   2. Click "
        "\"Join\" at the top of the screen.\n\nNote: You can also double-click on items to perform an action.",
        "LAN Games Help");
  Svc().frontEnd->RedrawFrontEnd();
}

void OnHelpClicked(TGenericControlADV*) { ShowNetGamesHelp(); }
void OnCancelClicked(TGenericControlADV*) { LeaveNetGames(); }
// While the course list is open the lists and the chat line under it neither take the focus nor fire, and no
// comm message is taken.
bool gCourseListOpen = false;

class TPreventFocusListBoxADV : public TListBoxADV {
 public:
  using TListBoxADV::TListBoxADV;
  // Under the open course list it does nothing, and the list's pass goes on to the course list, which fires from it.
  int OnIdle() override { return gCourseListOpen ? 1 : TListBoxADV::OnIdle(); }
  // Answering no here is what keeps a covered list from taking the focus or a click meant for the
  // course list above it.
  int IsShownAndEnabled() override { return !gCourseListOpen && TListBoxADV::IsShownAndEnabled(); }
};

class TFunkyClickFocusEditBoxADV : public TClickFocusEditBoxADV {
 public:
  using TClickFocusEditBoxADV::TClickFocusEditBoxADV;
  int IsShownAndEnabled() override { return !gCourseListOpen && TClickFocusEditBoxADV::IsShownAndEnabled(); }
};

void OnCourseClicked(TGenericControlADV*) {
  if (!NetGamesScreen) return;
  if (gCourseListOpen) NetGamesScreen->CloseCourseList();
  else NetGamesScreen->OpenCourseList();
}

void OnCourseRow(TListBoxADV* list, ListEntry*) {
  // While the list's keyed flag is set, a row event is not taken as a choice, so the arrow keys
  // can walk the list without changing the course at each step.
  if (static_cast<TOvlListBoxADV*>(list)->keyed) return;
  if (NetGamesScreen) NetGamesScreen->OnCourseChosen();
}
// The players and chat lists only show their rows, so their row events end here.
void NoRowAction(TListBoxADV*, ListEntry*) {}

void OnGameRow(TListBoxADV* list, ListEntry* row) {
  TNetGamesADV* s = list->Owner<TNetGamesADV>();
  if (!s) return;
  s->UpdateActionButton();
  // Bit 8 stands for the double click. A single click ends here, once the action button has been
  // matched to the selected row.
  if (!(list->inputBits & 8) || !row) return;
  // A double click opens or closes a tournament's groups, and acts on any other row.
  if (row->value != kCreateRow && (row->value & kTournamentBit)) s->ToggleGroups(row->value & ~kTournamentBit);
  else s->OnAction();
}

void OnActionButton(TGenericControlADV*) {
  if (NetGamesScreen) NetGamesScreen->OnAction();
}

// Serves both the box's own click handler and the Enter key in OnKeyDown. The line is not put into
// the chat list here; that list grows when a chat message is taken from the comm layer.
void SendLobbyChat(TGenericControlADV* control) {
  auto* box = static_cast<TClickFocusEditBoxADV*>(control);
  if (box->Text().empty()) return;
  char line[84];
  std::snprintf(line, sizeof line, "%s: %s", NetGolferName, box->Text().c_str());
  if (net::SessionManager) net::SessionManager->SendChat(line);
  // The old text is wiped from the screen before it is emptied, then the empty box is drawn.
  box->Erase(0);
  box->SetText("");
  box->Draw(0);
}

// A message box of the lobby: the screen is drawn again under it.
void Notice(const char* text, const char* title) {
  // The title may be null, so it joins the log line only when there is one; building a std::string
  // from a null pointer is undefined.
  WriteLogLine((std::string("Lobby notice: ") + (title ? std::string(title) + " " : "") + text).c_str());
  ShowMessageDialog(text, 1, 1, title, 0, nullptr);
  Svc().frontEnd->RedrawFrontEnd();
}

// A text carried in a notification's body, within its length.
std::string BodyText(const uint8_t* body, uint32_t length) {
  if (!body) return {};
  // The text ends at its first zero byte or at the given length, whichever comes first, so a body
  // without a terminator is not read past its end.
  return std::string(reinterpret_cast<const char*>(body), strnlen(reinterpret_cast<const char*>(body), length));
}

std::string PlayerRow(const net::GolferEntry& g) {
  char row[48];
  std::snprintf(row, sizeof row, "%s (%d)", g.name, g.golferId);
  return row;
}

}  // namespace

const NetGameType& GetNetGameType(int index) {
  // The index often comes from a byte of a session entry, so one outside the table reads as entry
  // 1, "Stroke front 9", and not as the tournament at 0.
  return kGameTypes[index >= 0 && index < kNetGameTypes ? index : 1];
}

const char* NetLevelText(int level) {
  static const char* const kLevels[] = {"Novice", "Amateur", "Pro", "Simulation"};
  // A level outside the four names reads as "Novice" for the same reason: it can come straight
  // from an entry sent by another machine.
  return kLevels[level >= 0 && level < 4 ? level : 0];
}

// Gives "name <level-type-clock>" and shortens only the name until the line is narrower than fit,
// so the game's settings stay readable. "Sunday Match" has 12 characters: the first try keeps 9,
// "Sunday Ma...", the next 8, and so on.
std::string FormatGameLine(MemHandle font, const char* name, int level, int gameType, uint32_t clockSeconds,
                           int32_t fit) {
  // At most 31 characters are read, so a name that fills its 32-byte field without a terminator
  // does no harm.
  std::string shown(name, strnlen(name, 31));
  std::string tail = std::string(" <") + NetLevelText(level) + "-" + GetNetGameType(gameType).text;
  if (clockSeconds > 0) {
    char clock[24];
    // The count is printed as a signed number, so it is capped first; a larger value from the
    // network would otherwise show as negative.
    std::snprintf(clock, sizeof clock, "-%ds clock", static_cast<int>(std::min<uint32_t>(clockSeconds, INT32_MAX)));
    tail += clock;
  }
  tail += ">";
  std::string line = shown + tail;
  // Names of fewer than four characters are never cut. Those of four to six start at the floor of
  // 4 at once.
  if (WidthIn(font, line.c_str()) < fit || shown.size() < 4) return line;
  // Three characters give way to the dots, then one more each pass.
  size_t keep = shown.size() >= 7 ? shown.size() - 3 : 4;
  for (;;) {
    line = shown.substr(0, keep) + "..." + tail;
    // At four kept characters the line is returned even if it is still too wide, which guarantees
    // that the loop ends.
    if (WidthIn(font, line.c_str()) < fit || keep <= 4) return line;
    --keep;
  }
}

// ---- the chat box --------------------------------------------------------------------------------------------------

TClickFocusEditBoxADV::TClickFocusEditBoxADV(int32_t x, int32_t y, int32_t width_, MemHandle font_,
                                             TMA_EventHandlerList* screen, int32_t maxLength_, TListBoxADV* chatList)
    : TTextEditBoxADV(x, y, width_, font_, reinterpret_cast<uintptr_t>(screen), "", maxLength_),
      screen_(screen),
      chat_(chatList) {
  acceptsAllCharacters = 1;  // a chat line is no file name
}

int TClickFocusEditBoxADV::OnChar(uint16_t code) {
  // The qualified call asks the base class directly and passes over the overrides, among them the
  // one that says no while the course list is open.
  if (!MA_EventHandler::IsShownAndEnabled()) return 0;
  // Escape with nothing typed to take back is the screen's (its Cancel): a chat line focused by an Enter on an
  // empty line would otherwise keep the player in the screen for good.
  if (code == kKeyEscape && Unchanged()) return 0;
  if (!HasFocus()) {  // whatever the key: typing anywhere on the screen goes to the chat line
    SetFocus(1);
    if (screen_) screen_->current = this;
  }
  // These codes edit the line or leave it and add no character. They skip the width test below, or
  // a full line could not even be shortened with backspace.
  const bool editing = code == 8 || code == 9 || code == 13 || code == 27 || code == 0x123 || code == 0x124 ||
                       code == 0x125 || code == 0x127 || code == 0x12E;
  if (!editing && chat_) {
    // The width is measured with the player's name in front, as the line will be sent and shown,
    // and not as it stands in the box.
    char line[128];
    std::snprintf(line, sizeof line, "%s: %s", NetGolferName, Text().c_str());
    FontSelect(font, DrawnImage(), kAlignLeft, 0xFFFF, 0, 0, 0);
    const int32_t wide = FontStringWidth(line, 0) + FontCharWidth(static_cast<char>(code));
    // A character that would bring the line up to the chat list's usable width is swallowed: 1
    // reports the key as handled, and the text stays as it was.
    if (wide >= chat_->UsableRight() - left) return 1;
  }
  return TTextEditBoxADV::OnChar(code);
}

// Puts the screen's background back over the text and a 6 pixel border round it, then lets the
// base class erase. The font is selected first because the height of the area comes from
// FontHeight.
void TClickFocusEditBoxADV::Erase(int flag) {
  ImageRecord* background = RoleImage(kRoleErase);
  ImageRecord* drawn = DrawnImage();
  FontSelect(font, drawn, kAlignLeft, 0xFFFF, 0, 0, 0);
  const MARect r{left - 6, top - 6, left + width + 6, top + FontHeight() + 6};
  if (background && drawn) BlitImage(drawn, r, background, r);
  AddDirtyRect(r);
  TTextEditBoxADV::Erase(flag);
}

// ---- the lobby -----------------------------------------------------------------------------------------------------

TNetGamesADV::TNetGamesADV(int commType_) : TMenuADV("bgnetgam.dct", "vex.fsh", 80, 80, MenuArchive()), commType(commType_) {
  // The free handlers find the lobby through this pointer, so it is set before the first control
  // is built.
  NetGamesScreen = this;
  // The lists, the chat box and the width of the course list all need this font, so the lobby
  // cannot be built without it.
  if (!LobbyFont()) FatalErrorBox(7);
  auto button = [&](const char* caption, int32_t x, std::initializer_list<uint16_t> keys, ClickHandler handler,
                    const char* help, int sound) {
    TTextButtonADV* b = AddTextButton(caption, x, 63, keys, handler, help, sound, kTitle);
    b->SetColors(0xE0E0E0, 0xAAAAAA, kTitle, 0xF0F0F0);
    return b;
  };
  button("Help", 650, {'h', 'H'}, OnHelpClicked, "Click here for help using this screen", 1);
  actionButton = button("Create", 575, {'R', 'r'}, OnActionButton, "Create a New Game or Tournament", 1);
  CourseRecord record{};
  const TGame* g = CurrentGame();
  // Without a game, or with a negative course number, the lobby starts on the first course of the
  // catalogue.
  const int course = g && g->courseNumber >= 0 ? g->courseNumber : 0;
  if (GetCourseInfo(course, &record) == 0) {
    courseFolder = record.folder;
    courseName = record.title;
    // Only the part of the title before the caret is shown. The course list and OnCourseChosen cut
    // it the same way, so the three always agree.
    if (const size_t caret = courseName.find('^'); caret != std::string::npos) courseName.resize(caret);
  }
  auto* labelled = new TLblTextButtonADV(365, 63, courseName.c_str(), fonts[2], reinterpret_cast<uintptr_t>(this), 0, 2, 0,
                                       kKindButton, kHandlerShown | kHandlerEnabled, 0, nullptr);
  labelled->label = "Course: ";
  courseButton = AddTextButton(labelled, {}, OnCourseClicked, "Display games on the selected course", 1, kTitle);
  courseButton->SetColors(0xE0E0E0, 0xAAAAAA, kTitle, 0xF0F0F0);
  button("Cancel", 230, {'c', kKeyEscape}, OnCancelClicked, "Return to Main Menu", 2);
  gameType = ModemGameTypeFromGame();
  auto list = [&](int32_t x, int32_t y, int32_t rows, int32_t width, const char* help, TListBoxADV::EntryHandler h) {
    auto* l = new TPreventFocusListBoxADV(reinterpret_cast<uintptr_t>(this), x, y, width, rows, LobbyFont(), 0x1A0);
    l->entryHandler = h;
    l->SetMenuSound(0);
    if (help) SetControlHelp(l, help);
    AddHandler(l);
    return l;
  };
  games = list(340, 180, 7, 330, "Current net games found", OnGameRow);
  players = list(125, 179, 7, 200, nullptr, NoRowAction);
  chat = list(125, 363, 5, 420, nullptr, NoRowAction);
  const int32_t nameLength = static_cast<int32_t>(strnlen(NetGolferName, sizeof NetGolferName));
  // The sent line is "name: text" and may hold 80 characters, so the text gets what the name and
  // the two characters between them leave. A name of 8 allows 70. This also keeps the line within
  // the 84-byte buffer of SendLobbyChat.
  chatBox = new TFunkyClickFocusEditBoxADV(153, 480, 420, LobbyFont(), this, 80 - nameLength - 2, chat);
  chatBox->clickHandler = SendLobbyChat;
  AddHandler(chatBox);
  // The installed courses (not the driving range), over everything else when open.
  gCourseListOpen = false;
  // The titles are gathered first because the list box needs its width when it is built, and that
  // follows from the widest title.
  std::vector<std::pair<std::string, int>> courses;
  int32_t widest = 0;
  for (int n = 0; n < GetCourseCount(); ++n) {
    CourseRecord r{};
    if (GetCourseInfo(n, &r) != 0 || r.kind != 0) continue;
    std::string title = r.title;
    if (const size_t caret = title.find('^'); caret != std::string::npos) title.resize(caret);
    widest = std::max(widest, WidthIn(LobbyFont(), title.c_str()));
    courses.emplace_back(title, n);
  }
  courseList = new TOvlListBoxADV(reinterpret_cast<uintptr_t>(this), 365, 100, widest + 20, 20, LobbyFont(), 0x1A0);
  courseList->entryHandler = OnCourseRow;
  courseList->SetMenuSound(1);
  for (const auto& [title, n] : courses) {
    CourseRecord r{};
    GetCourseInfo(n, &r);
    // The row's value is the catalogue number n and not the row's place, as skipped entries make
    // the two differ. A course that is not on the hard disk is listed but disabled.
    courseList->Add(title, n)->enabled = CourseOnHardDisk(&r) != 0;
  }
  courseIndex = course;
  courseList->Show(0, 0);
  AddHandler(courseList);
  games->Add(CreateItemText(commType), kCreateRow);
  // The create row is selected from the start, so the action button has a row to act on before any
  // game is listed.
  games->Select(0, false);
  UpdateActionButton();
}

TNetGamesADV::~TNetGamesADV() {
  // The test matters if another lobby has been built before this one is destroyed: the pointer
  // then belongs to the newer one and must stay.
  if (NetGamesScreen == this) NetGamesScreen = nullptr;
}

void TNetGamesADV::DrawAll(int flag) {
  TMenuADV::DrawAll(flag);
  DrawLabel(titleFonts[2], titleFonts[2], "Net Games", 160, 105, kTitle, kTitleShadow, nullptr, false, true);
  for (const auto& [text, x, y] : {std::tuple{"Players", 160, 147}, {"Games", 370, 147}, {"Chat Box", 160, 339}})
    DrawLabel(fonts[2], fonts[2], text, x, y, kTitle, kTitleShadow, nullptr, false, true);
}

// Opens the list on the current course and hands it the focus. Rows are matched by catalogue
// number; if the current course is not listed, row 0 is selected.
void TNetGamesADV::OpenCourseList() {
  gCourseListOpen = true;
  int row = 0;
  for (int r = 0; r < courseList->Size(); ++r)
    if (courseList->At(r)->value == courseIndex) row = r;
  courseList->Select(row, false);
  courseList->Show(1, 0);
  courseList->Draw(0);
  // The old control loses the focus before the course list becomes the current handler, so that
  // two controls do not hold it at once.
  if (current) current->SetFocus(0);
  SetCurrentHandler(courseList);
  courseList->SetFocus(1);
}

// The flag falls before the redraw, so the covered lists and the chat line already answer as shown
// when DrawAll runs. The whole screen is marked dirty because the open list lay across several
// controls.
void TNetGamesADV::CloseCourseList() {
  gCourseListOpen = false;
  courseList->SetFocus(0);
  courseList->Show(0, 0);
  EraseAll(0);
  DrawAll(0);
  AddDirtyRect(MARect{0, 0, Facts().screenWidth, Facts().screenHeight});
}

void TNetGamesADV::OnCourseChosen() {
  const ListEntry* row = courseList->Current();
  const int chosen = row ? row->value : courseIndex;
  CloseCourseList();
  TGame* g = CurrentGame();
  // Choosing the course already in use keeps the room, its lists and the chat as they are.
  if (!g || chosen == courseIndex) return;
  // On failure this call has already put the former course back in the game, so the lobby's own
  // index, folder and name are changed only after it succeeds.
  if (!MakeChosenCourseCurrent(chosen, courseIndex)) {
    Svc().frontEnd->RedrawFrontEnd();
    return;
  }
  CourseRecord r{};
  GetCourseInfo(chosen, &r);
  courseIndex = chosen;
  courseFolder = r.folder;
  courseName = r.title;
  if (const size_t caret = courseName.find('^'); caret != std::string::npos) courseName.resize(caret);
  courseButton->Erase(0);
  courseButton->SetText(courseName.c_str());
  courseButton->Draw(0);
  // The chat lines belong to the room of the former course.
  chat->Clear();
  RedrawList(chat);
  // Comes last because the record it sends takes its room from courseFolder, which was set above.
  EnterCourseRoom();
}

int TNetGamesADV::OnMouseDown(int16_t x, int16_t y, uint8_t buttons) {
  // A press beside the open course list closes it, and then counts as usual.
  if (gCourseListOpen) {
    MARect list{}, button{};
    courseList->GetRect(&list);
    courseButton->GetRect(&button);
    const auto inside = [&](const MARect& r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; };
    // The Course button is spared because its own click closes the list. If the press had closed
    // it already, that click would open it again.
    if (!inside(list) && !inside(button)) CloseCourseList();
  }
  return TMenuADV::OnMouseDown(x, y, buttons);
}

void TNetGamesADV::OnKeyDown(uint16_t code) {
  // With the course list open, Enter chooses its row, the up and down keys move in it, and Tab
  // closes it and then goes on as an ordinary Tab.
  if (gCourseListOpen) {
    if (code == kKeyTab || code == kKeyEnter) {
      if (code == kKeyEnter) courseList->Trigger(kKeyEnter);
      else CloseCourseList();
      if (code == kKeyEnter) return;
    } else if (code == kKeyUp || code == kKeyDown) {
      courseList->OnChar(code);
      return;
    }
  }
  // The chat line counts these two codes among its editing keys; the screen itself does nothing
  // with them.
  if (code == 0x125 || code == 0x127) return;
  // With text typed, Enter sends it, whichever control is current. On an empty line it goes on to
  // the menu's usual handling.
  if (code == kKeyEnter && !chatBox->Text().empty()) {
    SendLobbyChat(chatBox);
    return;
  }
  TMenuADV::OnKeyDown(code);
}

int TNetGamesADV::OnIdle() {
  if (gHelpPending) {
    // Lowered before the dialog opens, so the help shows once.
    gHelpPending = false;
    ShowNetGamesHelp();
    return 0;
  }
  const ListEntry* row = games->Current();
  SetControlHelp(games, row && row->value == kCreateRow ? "Create a New Game or Tournament" : "");
  TMenuADV::OnIdle();
  uint32_t code = 0, length = 0;
  uintptr_t value = 0;
  // Takes at most one message per pass, and messages wait in the queue while the course list is
  // open. Nothing of the lobby is touched after the call, since a message may lead to
  // LeaveNetGames.
  if (!gCourseListOpen && net::GetNextCommMessage(&code, &value, &length)) HandleCommMessage(code, value, length);
  return 1;
}

void TNetGamesADV::RedrawList(TListBoxADV* list) {
  list->Erase(0);
  list->Draw(0);
}

// Sets caption, hot key and help from the kind of the selected row: Create, Add or Join. A
// tournament row, or no row at all, leaves the button without a caption and with key 0. The create
// row is tested first, because its -1 would pass the bit tests too.
void TNetGamesADV::UpdateActionButton() {
  const ListEntry* row = games->Current();
  const char* caption = "";
  uint16_t key = 0;
  const char* help = nullptr;
  if (!row) {
  } else if (row->value == kCreateRow) {
    caption = "Create", key = 'r', help = "Create a New Game or Tournament";
  } else if (row->value & kNewGroupBit) {
    caption = "Add", key = 'a', help = "Create a New Group in an existing tournament";
  } else if (!(row->value & kTournamentBit)) {
    caption = "Join", key = 'j', help = "Join a Game or Group being formed";
  }
  actionButton->Erase(0);
  actionButton->SetText(caption);
  actionButton->SetHotKeys({key});
  if (help || (row && row->value & kTournamentBit)) SetControlHelp(actionButton, help ? help : "");
  actionButton->Draw(0);
}

int TNetGamesADV::RowOfValue(int32_t value) {
  const ListEntry* e = games->FindItemByData(value);
  // The -1 for a missing row can go straight to Select, where it means no selection.
  return e ? e->row : -1;
}

void TNetGamesADV::RemoveRowOfValue(int32_t value) {
  if (ListEntry* e = games->FindItemByData(value)) games->RemoveItem(e);
}

// Ids are kept in 29 bits so that the row kinds fit beside them.
int32_t TNetGamesADV::RowValue(uint32_t id) { return static_cast<int32_t>(id & 0x1FFFFFFF); }

// Adds the row for one session entry, by its two ids: no owner is a plain game, an owner with id 0
// is a tournament, and both together are a group inside that tournament. Returns false when
// nothing was added.
bool TNetGamesADV::AddSessionRow(net::SessionEntry& e) {
  e.Terminate();
  // Level, game type and clock seconds sit where HostedEntry writes them, so the two must change
  // together.
  const int level = e.bytes[0x2e];
  const int type = e.bytes[0x2c];
  const uint32_t clock = ReadLE32(e.bytes + 0x30);
  if (e.owner() == 0) {
    const ListEntry* row = games->Add(FormatGameLine(LobbyFont(), e.name(), level, type, clock), RowValue(e.id()));
    if (row) WriteLogLine(("Net game listed: " + row->text).c_str());
    return true;
  }
  const int32_t tour = RowValue(e.owner());
  if (e.id() == 0) {
    // An entry with more than 1 in this byte is listed only when a tour card is present.
    if (e.bytes[0x29] > 1 && !TourCardPresent) return false;
    // A tournament that is listed already keeps its row, and with it the groups below it.
    if (games->FindItemByData(tour | kTournamentBit)) return false;
    // A tournament's groups are its sub-list, behind its "New Group" row; it stays open as the player left it.
    ListEntry* row = games->Add(FormatGameLine(LobbyFont(), e.name(), level, type, clock), tour | kTournamentBit);
    WriteLogLine(("Net tournament listed: " + row->text).c_str());
    row->AddChild("New Group", tour | kNewGroupBit);
    // The player's open tournaments are remembered by id, so a row that is made anew comes back in
    // the state it had.
    if (open_.count(tour)) row->Open();
    return true;
  }
  ListEntry* row = games->FindItemByData(tour | kTournamentBit);
  // A group whose tournament is not listed has no place to go and is dropped. This is why
  // RebuildGamesList adds the tournaments first.
  if (!row) return false;
  row->AddChild(e.name(), RowValue(e.id()));
  WriteLogLine(("Net group listed: " + std::string(e.name())).c_str());
  return true;
}

// Applies one advert to the list and keeps the player's selection. The selection is remembered by
// value, since adding and removing rows shifts the row numbers and may delete the very row that
// was selected.
void TNetGamesADV::ApplyAdvert(net::SessionEntry& e, bool added) {
  const ListEntry* row = games->Current();
  const bool hadRow = row != nullptr;
  const int32_t was = hadRow ? row->value : 0;
  games->Select(-1, false);
  int32_t made = 0;
  bool madeRow = false;
  if (e.owner() == 0 || e.id() != 0) {
    // The old row goes first in either case, so a repeated advert replaces its row instead of
    // listing the game twice.
    RemoveRowOfValue(RowValue(e.id()));
    if (added && AddSessionRow(e)) made = RowValue(e.id()), madeRow = e.owner() == 0;
  } else if (added) {
    AddSessionRow(e);
  } else {
    RemoveRowOfValue(RowValue(e.owner()) | kTournamentBit);
    RemoveRowOfValue(RowValue(e.owner()) | kNewGroupBit);
  }
  if (madeRow) games->Select(RowOfValue(made), false);  // scrolled into view
  // If the selected row has just been removed, RowOfValue gives -1 and nothing stays selected.
  games->Select(hadRow ? RowOfValue(was) : -1, false);
  UpdateActionButton();
  RedrawList(games);
}

void TNetGamesADV::RebuildGamesList() {
  // The tournaments the player opened (by their icon or a double click) stay open.
  open_.clear();
  for (int r = 0; r < games->Size(); ++r)
    if (const ListEntry* e = games->At(r); e && e->value != kCreateRow && (e->value & kTournamentBit) && e->open)
      open_.insert(e->value & ~kTournamentBit);
  games->Clear();
  games->Add(CreateItemText(commType), kCreateRow);
  if (net::SessionManager) {
    net::TSessionList& list = net::SessionManager->sessions;
    const int n = list.Count();
    // Games and tournaments first, so that every group finds its tournament.
    for (const bool groups : {false, true})
      for (int i = 0; i < n; ++i) {
        net::SessionEntry e;
        // The first pass takes games and tournaments, the second only entries with both an owner
        // and an id, which are the groups.
        if (list.GetEntry(i, &e) && (e.owner() != 0 && e.id() != 0) == groups) AddSessionRow(e);
      }
  }
  games->Select(0, false);
  UpdateActionButton();
  RedrawList(games);
}

// Enters the chat room of the current course. The lists are emptied and fill again from the
// messages that follow, and the record tells the others this player's game type, level, clock and
// course folder.
void TNetGamesADV::EnterCourseRoom() {
  players->Clear();
  games->Clear();
  games->Add(CreateItemText(commType), kCreateRow);
  games->Select(0, false);
  UpdateActionButton();
  net::SessionPlayerRecord record;
  record.bytes[0] = static_cast<uint8_t>(gameType);
  record.bytes[2] = static_cast<uint8_t>(level);
  // The clock travels in seconds: choice 0 is no clock, and from there each step adds five, so
  // choice 1 gives (1 + 1) * 5 = 10 and choice 2 gives 15. AddGroup turns the seconds back into a
  // choice.
  WriteLE32(record.bytes + 4, shotClockChoice ? (shotClockChoice + 1) * 5 : 0);
  std::snprintf(record.lobbyName(), 32, "%s", courseFolder.c_str());
  if (net::SessionManager) {
    net::SessionManager->AnnouncePlayer(record);
    net::SessionManager->SetLocalPlayer(record);
  }
  RedrawList(players);
  RedrawList(games);
}

// Acts on one message and frees its body at the end if the code owns it. Bodies come from the
// network, so each case checks the length before reading fields at fixed offsets.
void TNetGamesADV::HandleCommMessage(uint32_t code, uintptr_t value, uint32_t length) {
  auto* body = reinterpret_cast<uint8_t*>(value);
  const bool owned = net::CommMessageOwnsValue(code);
  switch (code) {
    case net::NotifySessionListComplete: RebuildGamesList(); break;
    case net::NotifyServerMessage7:
      if (body && length >= 0x34) {
        // Bit 0 asks for a fresh list. Without it the entries are added to those already shown, so
        // a long list can come in several messages.
        if (ReadLE32(body + 4) & 1) players->Clear();
        const uint32_t count = body[0x32] | body[0x33] << 8;
        // The count in the message is not relied on alone: a message that claims ten entries but
        // has room for three adds three.
        for (uint32_t i = 0; i < count && 0x34 + (i + 1) * net::kGolferEntrySize <= length; ++i) {
          const net::GolferEntry g = net::GetGolfer(body + 0x34 + i * net::kGolferEntrySize);
          players->Add(PlayerRow(g), static_cast<int32_t>(g.playerId));
          // Selecting the new row scrolls it into view; the selection is taken away again after
          // the loop.
          players->Select(players->Size() - 1, false);
        }
        players->Select(-1, false);
        RedrawList(players);
      }
      break;
    // A server's word is always shown under its caption, even when it came without text.
    case net::NotifyOperatorText:
      Notice(BodyText(body, length).c_str(), "Message from Server Operator:");
      break;
    case net::NotifyStatusText:
      Notice(BodyText(body, length).c_str(), "Message from Server:");
      break;
    case net::NotifySessionAdvert:
      // Twelve bytes come before the entry; the word at offset 8 tells whether the session was
      // added or has gone.
      if (body && length >= 0xc + net::kSessionEntrySize) {
        net::SessionEntry e;
        std::memcpy(e.bytes, body + 0xc, net::kSessionEntrySize);
        ApplyAdvert(e, ReadLE32(body + 8) != 0);
      }
      break;
    case net::NotifySessionChat:
      if (body) {
        WriteLogLine(("Lobby chat line: " + BodyText(body, length)).c_str());
        chat->Add(BodyText(body, length), 0);
        // Scrolls the list to the newest line, then clears the selection so that no line stays
        // marked.
        chat->Select(chat->Size() - 1, false);
        chat->Select(-1, false);
        RedrawList(chat);
      }
      break;
    case net::NotifySessionStatus:
      // Here the value is a plain number and not a body, so the early returns leave nothing to
      // free. They return at once because LeaveNetGames has taken down the comm layer.
      switch (value) {
        case 0: EnterCourseRoom(); break;
        case 1: Notice("Could not connect to Server.", nullptr), LeaveNetGames(); return;
        case 3: Notice("Server closed connection.", nullptr), LeaveNetGames(); return;
        case 4:
          Notice("Your game is out of date and may have difficulty communicating with the server.  Please run the "
                 "\"Upgrade Check\" program to get the latest version.",
                 nullptr);
          LeaveNetGames();
          return;
        case 5: LeaveNetGames(); return;
        default: break;
      }
      break;
    case net::NotifyPlayerAnnounce:
      if (body && length >= 0x10 + net::kGolferEntrySize) {
        const net::GolferEntry g = net::GetGolfer(body + 0x10);
        // A player is its machine's id: two golfers of one name are two rows, and one who leaves takes only its own.
        ListEntry* listed = players->FindItemByData(static_cast<int32_t>(g.playerId));
        // A nonzero word means the player has come, zero that the player has gone. One already
        // listed is not added again, so repeated announcements do no harm.
        if (ReadLE32(body + 8)) {
          if (!listed) {
            players->Add(PlayerRow(g), static_cast<int32_t>(g.playerId));
            players->Select(players->Size() - 1, false);
            players->Select(-1, false);
          }
        } else if (listed) {
          players->Remove(listed);
        }
        RedrawList(players);
      }
      break;
    case kConnectionLost: {
      const std::string text = BodyText(body, length);
      // The text has been copied, so the body is freed here, before the notice waits for the
      // player and LeaveNetGames takes down the comm layer. The return then skips the common free
      // below, which would free it twice.
      if (owned) CommMessageFree(body);
      Notice(text.c_str(), nullptr);
      LeaveNetGames();
      return;
    }
    default: break;
  }
  if (owned && body) CommMessageFree(body);
}

void TNetGamesADV::ToggleGroups(int32_t tour) {
  ListEntry* row = games->FindItemByData(tour | kTournamentBit);
  if (!row) return;
  row->Toggle();
  // Kept in step with the row, so that AddSessionRow can open the tournament again if its row is
  // made anew.
  if (row->open) open_.insert(tour);
  else open_.erase(tour);
  UpdateActionButton();
  RedrawList(games);
}

void TNetGamesADV::OnAction() {
  const ListEntry* row = games->Current();
  if (!row || row->value == kCreateRow || (row->value & kTournamentBit)) CreateNewGame();
  else if (row->value & kNewGroupBit) AddGroup(static_cast<uint32_t>(row->value & ~kNewGroupBit));
  else JoinGame(row->value);
}

// Leaves only slot 0 taking part: all players are reset and taken out, then this machine's golfer
// is put in. The network name is written over the name in the golfer's file, and the golfer gets
// that name even when no file could be loaded.
void SetUpNetGolfer(int golferLevel) {
  TGame* g = CurrentGame();
  if (!g) return;
  for (int s = 0; s < TPlayerList::kSlots; ++s)
    if (TPlayer* p = g->players->GetPlayer(s)) {
      p->Reset();
      p->flags &= ~kGolferTakesPart;
    }
  g->ResetPlayOrder();
  TPlayer* me = g->players->GetPlayer(0);
  playerInfo_s record;
  if (LoadGolferFile(net::NetGolferFolder, NetGolferName, record) == 0) me->SetGolfer(0, record);
  // The field is cleared first and one byte is held back from the copy, so the name ends in a zero
  // even when it is cut.
  std::memset(me->name, 0, sizeof me->name);
  std::strncpy(me->name, NetGolferName, sizeof me->name - 1);
  // The golfer at this machine is played by its person, whatever its file said (or when it had none).
  me->flags |= kGolferTakesPart | kGolferFlag5;
  g->SetNetworkGame(1);
  // The level is set after the golfer's record, so the level of the net game has the last word.
  me->SetLevel(golferLevel);
}

// Makes the chosen course current and has its data ready, or puts the former course back and
// returns false, so the game is not left on a course without data.
bool MakeChosenCourseCurrent(int chosen, int previous) {
  TGame* g = CurrentGame();
  if (!g) return false;
  if (g->SetCurrentCourse(chosen) != 1) {
    Notice("Unable to set selected course!", nullptr);
    g->SetCurrentCourse(previous);
    return false;
  }
  if (!EnsureCourseData(1)) {
    g->SetCurrentCourse(previous);
    return false;
  }
  return true;
}

// Creates the game and its local golfer, then sets the holes from the game type. The mode is
// passed separately because an internet tournament uses another mode than the table gives for type
// 0.
bool CreateNetGame(int mode, int gameType, int golferLevel) {
  const NetGameType& type = GetNetGameType(gameType);
  if (!Svc().game->CreateGame(mode)) return false;
  TGame* g = CurrentGame();
  g->SetNetworkGame(1);
  SetUpNetGolfer(golferLevel);
  // One round, whatever the game before it played (a local tournament leaves four).
  g->state.lead = 1;
  g->state.round = 0;
  // Type 5, "Skins back 9", sets first hole and current hole to 9 and the count to 9. The
  // Shoot-Out's -1 skips this block.
  if (type.holes > 0) {
    g->state.firstHole = static_cast<uint16_t>(type.firstHole);
    g->state.hole = static_cast<uint16_t>(type.firstHole);
    g->state.holeCount = static_cast<uint16_t>(type.holes);
  }
  return true;
}

// Adds the earlier tournament rounds to the golfer set up by SetUpNetGolfer. The callers must fill
// or clear validated_ beforehand, or the scores of a former login would come along.
void TNetGamesADV::SetUpLocalNetGolfer(int golferLevel) {
  SetUpNetGolfer(golferLevel);
  TGame* g = CurrentGame();
  if (!g) return;
  // A validated tournament player's scores of the earlier rounds.
  TPlayer* me = g->players->GetPlayer(0);
  // Each earlier round is kept as one number on its first hole: scores of 70 and 68 become 70
  // strokes on hole 0 of round 0 and 68 on hole 0 of round 1.
  for (size_t round = 0; round < validated_.scores.size(); ++round)
    me->SetHoleStrokes(static_cast<int>(round), 0, validated_.scores[round], 0);
  if (validated_.scores.empty()) return;
  std::string kept;
  for (size_t round = 0; round < validated_.scores.size(); ++round) {
    uint32_t strokes = 0;
    me->GetHoleScore(static_cast<int>(round), 0, &strokes, nullptr);
    // The strokes are read back from the player and the marker bits masked out, so the log shows
    // what the game really holds.
    kept += (round ? " " : "") + std::to_string(strokes & ~kScoreMarker);
  }
  WriteLogLine(("Tournament earlier rounds kept: " + kept).c_str());
}

bool TNetGamesADV::PrepareNetGame() {
  const int mode = gameType == 0 ? (commType == 0 ? kModeNetTournament : kModeTournament) : GetNetGameType(gameType).mode;
  if (!CreateNetGame(mode, gameType, level)) return false;
  // CreateNetGame has set up the golfer already; this second pass also brings in the scores of the
  // earlier rounds.
  SetUpLocalNetGolfer(level);
  TGame* g = CurrentGame();
  g->SetShotClock(shotClockChoice > 0);
  if (shotClockChoice > 0) g->shotTimeLimit = (shotClockChoice + 1) * 5;
  g->SetFastPlay(fastPlay != 0);
  if (g->SetCurrentCourseByName(courseFolder.c_str()) != 1) return false;
  if (const int code = LoadCurrentCourseData()) ShowErrorBox(code, true);
  return true;
}

// The session entry of a game or group this machine hosts: its first player is this machine's golfer.
net::SessionEntry TNetGamesADV::HostedEntry(const char* name, uint32_t owner, const uint8_t* address) {
  net::SessionEntry e;
  e.setOwner(owner);
  std::snprintf(e.name(), 32, "%s", name);
  e.bytes[0x2c] = static_cast<uint8_t>(gameType);
  e.bytes[0x2e] = static_cast<uint8_t>(level);
  WriteLE32(e.bytes + 0x30, shotClockChoice ? (shotClockChoice + 1) * 5 : 0);
  // The course folder serves as the lobby name, the same text that EnterCourseRoom announces.
  // HostSession replaces it for a tournament group.
  std::snprintf(e.lobbyName(), 32, "%s", courseFolder.c_str());
  std::memcpy(e.hostAddress(), address, 16);
  net::GolferEntry me;
  // Without a comm object the id is 1.
  me.playerId = net::CommObject ? net::CommObject->GetLocalId() : 1;
  me.flags = 1;
  net::FindNetGolfer(NetGolferName, &me.golferId);
  net::SetGolferName(me, NetGolferName);
  net::PutGolfer(e.slot(0), me);
  return e;
}

// The order matters: the game is prepared first, StartHost then fills in the address, and only
// then can the entry be built, as it carries that address. An owner of 0 hosts a plain game, any
// other a group of that tournament.
void TNetGamesADV::HostSession(const char* name, uint32_t owner, const char* lobbyName) {
  auto* comm = dynamic_cast<net::CSockComm*>(net::CommObject);
  if (!PrepareNetGame() || !comm) {
    Notice("Unable to set selected course!", nullptr);
    return;
  }
  uint8_t address[16] = {};
  comm->StartHost(address);
  net::SessionEntry entry = HostedEntry(name, owner, address);
  if (lobbyName) std::snprintf(entry.lobbyName(), 32, "%s", lobbyName);
  // Copied before the clubhouse opens, because that screen describes the game from this copy.
  std::memcpy(CurrentSessionEntry, entry.bytes, sizeof CurrentSessionEntry);
  if (net::SessionManager) net::SessionManager->CreateSession(&entry);
  ShowNetHostScreen();
}

void TNetGamesADV::CreateNewGame() {
  // Forgets the scores of an earlier tournament login, which would otherwise be put into this
  // game.
  validated_ = ValidationResult{};
  NewGameChoice choice;
  // The dialog opens with the lobby's present settings, and they are changed only after it is
  // accepted.
  choice.gameType = gameType;
  choice.level = level;
  if (ShowNewGameDialog(commType == 0, &choice) != 1) {
    Svc().frontEnd->RedrawFrontEnd();
    return;
  }
  gameName = choice.name;
  gameType = choice.gameType;
  level = choice.level;
  shotClockChoice = static_cast<uint32_t>(choice.shotClock);
  fastPlay = choice.fastPlay;
  HostSession(gameName.c_str(), 0, nullptr);
}

void TNetGamesADV::AddGroup(uint32_t tour) {
  net::SessionEntry tournament;
  if (!net::SessionManager || !net::SessionManager->sessions.FindByOwner(tour, &tournament)) return;
  tournament.Terminate();
  validated_ = ValidationResult{};
  // Bit 0 of this byte marks a tournament that asks for a login; if that does not succeed, the
  // player stays in the lobby.
  if ((tournament.bytes[0x28] & 1) && TournamentLogin(tournament.bytes, &validated_) != 1) {
    Svc().frontEnd->RedrawFrontEnd();
    return;
  }
  // These bytes come from another machine, so an unknown type becomes 1 and an unknown level 0
  // before they are used.
  gameType = tournament.bytes[0x2c] < kNetGameTypes ? tournament.bytes[0x2c] : 1;
  level = tournament.bytes[0x2e] < 4 ? tournament.bytes[0x2e] : 0;
  const uint32_t seconds = ReadLE32(tournament.bytes + 0x30);
  // The reverse of the clock sum in EnterCourseRoom: 45 seconds give 45 / 5 - 1 = 8, and (8 + 1) *
  // 5 is 45 again. Values outside 10 to 60 mean no clock.
  shotClockChoice = seconds >= 10 && seconds <= 60 ? seconds / 5 - 1 : 0;
  WriteLogLine(("Tournament group added to: " + std::string(tournament.name())).c_str());
  // A group has no name of its own here. It takes the tournament's lobby name, so it is listed in
  // the tournament's room whatever course folder this machine uses.
  HostSession("", tour, tournament.lobbyName());
}

// A row keeps 29 bits of its game's id (a LAN game's id is its host's address, which needs all 32): the game is
// found again by them.
bool FindGameOfRow(int32_t rowValue, net::SessionEntry* out) {
  // The caller's entry is also the scratch space of the search, so it holds a match only when the
  // result is true. Entries with id 0 are tournaments and are passed over.
  if (!net::SessionManager) return false;
  net::TSessionList& sessions = net::SessionManager->sessions;
  for (int i = 0; i < sessions.Count(); ++i)
    if (sessions.GetEntry(i, out) && out->id() != 0 && TNetGamesADV::RowValue(out->id()) == rowValue) return true;
  return false;
}

void TNetGamesADV::JoinGame(int32_t rowValue) {
  net::SessionEntry entry;
  if (!FindGameOfRow(rowValue, &entry)) return;
  entry.Terminate();
  net::SessionEntry tournament;
  // Only an entry with an owner whose tournament is still in the session list counts as a group;
  // otherwise it is joined like a plain game, without a login.
  const bool group = entry.owner() != 0 && net::SessionManager->sessions.FindByOwner(entry.owner(), &tournament);
  if (group) tournament.Terminate();
  std::string line = std::string(NetGolferName, strnlen(NetGolferName, sizeof NetGolferName)) + " has joined \"";
  if (group) line += std::string(tournament.name()) + "/";
  line += std::string(entry.name()) + "\"";
  // The line is cut to 83 characters, which with the terminator makes the 84 bytes that
  // SendLobbyChat also keeps to.
  net::SessionManager->SendChat(line.substr(0, 83).c_str());
  validated_ = ValidationResult{};
  if (group && (tournament.bytes[0x28] & 1) && TournamentLogin(tournament.bytes, &validated_) != 1) {
    Svc().frontEnd->RedrawFrontEnd();
    return;
  }
  auto* comm = dynamic_cast<net::CSockComm*>(net::CommObject);
  if (!comm) return;
  comm->JoinHost(entry.hostAddress());
  net::SessionManager->RefreshSessions();
  // The clubhouse shows the game from this copy, so it is filled before the screen opens.
  std::memcpy(CurrentSessionEntry, entry.bytes, sizeof CurrentSessionEntry);
  // The game arrives from the host at Tee Off; until then this machine's golfer waits in slot 0.
  if (!CurrentGame()) Svc().game->CreateGame(kModeStroke);
  // Needs a current game, since SetUpNetGolfer does nothing without one; that is why one is
  // created above when there is none. A level beyond the table counts as 0.
  SetUpLocalNetGolfer(entry.bytes[0x2e] < 4 ? entry.bytes[0x2e] : 0);
  ShowNetJoinScreen();
}

// ---- entry and exit ------------------------------------------------------------------------------------------------

void ShowNetGamesScreen() {
  // The old screen goes before the new lobby is built, so two lobbies do not exist side by side.
  ReplaceCurrentScreen(nullptr);
  if (auto* comm = dynamic_cast<net::CSockComm*>(net::CommObject)) comm->SetLocalGolfer(NetGolferName);
  // A live connection knows its own type. The remembered one serves when there is no comm object.
  auto* lobby = new TNetGamesADV(net::CommObject ? net::GetCommType() : gCommType);
  ReplaceCurrentScreen(lobby);
  if (TGame* g = CurrentGame()) g->SetNetworkGame(1);
  // The room is entered only once the lobby is the current screen, since this call also redraws
  // its lists.
  lobby->EnterCourseRoom();
  WriteLogLine(("Net games lobby opened: " + lobby->courseName).c_str());
}

CConnectStatusDialog* ConnectStatus = nullptr;

// Deleting a null pointer does nothing, so callers need not check whether the dialog is open.
// Clearing the pointer keeps a second call from deleting it twice.
void CloseStatusDialog() {
  delete ConnectStatus;
  ConnectStatus = nullptr;
}

// Ends the wait for the server. The dialog goes first, so it does not stand behind a notice.
// Status 0 enters the room, a failure is announced and a cancel is not, but both of these leave
// the lobby; other values only close the dialog.
void EndConnectStatus(int status) {
  CloseStatusDialog();
  if (status == 0) {
    if (NetGamesScreen) NetGamesScreen->EnterCourseRoom();
  } else if (status == 1 || status == kConnectCancelled) {
    if (status == 1) Notice("Could not connect to Server.", nullptr);
    LeaveNetGames();
  }
}

void EnterNetGames(int commType) {
  gCommType = commType;
  // The help opens by itself on the first visit only.
  {
    RegistryMgr network("Network", true);
    DWORD help = 1;
    // A missing value counts as a first visit. The zero is written at once, so the help does not
    // open by itself the next time.
    if (!network.ReadValue("DoHelp", &help, sizeof help) || help != 0) {
      network.WriteValue("DoHelp", static_cast<DWORD>(0));
      gHelpPending = true;
    }
  }
  ShowNetGamesScreen();
  // Only type 0, the internet lobby, shows the connection dialog. It is made after the lobby so
  // that it is drawn over it.
  if (commType == 0) {
    CloseStatusDialog();
    ConnectStatus = new CConnectStatusDialog();
    ConnectStatus->DrawAll(0);
  }
}

// Cancel, a failed or lost connection and a cancelled connect all end here. The dialog and the
// comm layer are gone before the local game is restored, so no network state reaches into it.
void LeaveNetGames() {
  CloseStatusDialog();
  net::DestroyCommLayer();
  net::NetPlayStage = 0;
  Svc().sound->FadeMenuSounds();
  RestoreLocalGame();
}
